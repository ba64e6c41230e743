#!/usr/bin/env python3
"""Draws every picture of the client: the icons and bitmaps compiled into the program
(res/pictures), the skin bitmaps (data/skin) and the images of the local pages
(data/local/images).

    python3 res/tools/make_pictures.py

Deterministic: the same bytes on every run. The colours follow the window: a light blue
background RGB(176,226,243), a deeper blue title bar with white text, and magenta
RGB(255,0,255) wherever a bitmap is drawn with a mask colour.
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from picture_io import (Canvas, arc, circle, minus, mix, polygon, rgb, rounded_rect, segment,  # noqa: E402
                        union, vgradient, write_bmp, write_gif, write_png)

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
PICTURES = os.path.join(ROOT, "res", "pictures")
DATA = os.path.join(ROOT, "data")
SKIN = os.path.join(ROOT, "data", "skin")
IMAGES = os.path.join(ROOT, "data", "local", "images")

WINDOW_BG = rgb(176, 226, 243)
TITLE_TOP = rgb(96, 178, 232)
TITLE_BOTTOM = rgb(38, 120, 190)
TITLE_DARK = rgb(24, 86, 146)
WHITE = rgb(255, 255, 255)
ORANGE = rgb(255, 145, 60)
BORDER = (86, 156, 206)  # the line under the tab row, also written into skin.ini
TOOLBAR_BG = (176, 226, 243)  # what the toolbar and left pane images sit on
MAGENTA = (255, 0, 255)


def flat(canvas):
    return canvas.rgb_over((255, 255, 255))


# --- the application icon ---------------------------------------------------------------

def app_icon(size):
    """A blue rounded tile with a white play mark and an orange spark."""
    c = Canvas(size, size)
    s = size / 32.0
    tile = rounded_rect(1 * s, 1 * s, 31 * s, 31 * s, 7 * s)
    c.shape(tile, vgradient(rgb(90, 182, 240), rgb(26, 104, 178), 1 * s, 31 * s))
    c.shape(minus(tile, rounded_rect(2 * s, 2 * s, 30 * s, 30 * s, 6 * s)), rgb(16, 76, 136, 0.6))
    c.shape(polygon([(11 * s, 8 * s), (24 * s, 16 * s), (11 * s, 24 * s)]), WHITE)
    c.shape(circle(24.5 * s, 8 * s, 3.6 * s), ORANGE)
    return c


# --- title-bar buttons (36 x 21) ----------------------------------------------------------

def title_button(glyph, active, close=False):
    c = Canvas(36, 21)
    if active:
        plate = rounded_rect(3, 1, 33, 20, 4)
        if close:
            c.shape(plate, vgradient(rgb(240, 110, 96), rgb(196, 40, 36), 1, 20))
        else:
            c.shape(plate, rgb(255, 255, 255, 0.28))
        c.shape(minus(plate, rounded_rect(4, 2, 32, 19, 3)), rgb(255, 255, 255, 0.55))
    ink = WHITE if active else rgb(255, 255, 255, 0.92)
    shadow = rgb(10, 60, 110, 0.35)
    for dx, dy, colour in ((0.6, 0.8, shadow), (0, 0, ink)):
        c.shape(glyph(dx, dy), colour)
    return c


def glyph_close(dx, dy):
    return union(segment(13.5 + dx, 6 + dy, 22.5 + dx, 15 + dy, 2.2),
                 segment(22.5 + dx, 6 + dy, 13.5 + dx, 15 + dy, 2.2))


def glyph_maximise(dx, dy):
    outer = rounded_rect(12.5 + dx, 5.5 + dy, 23.5 + dx, 15.5 + dy, 1)
    return minus(outer, rounded_rect(14 + dx, 8.5 + dy, 22 + dx, 14 + dy, 0.5))


def glyph_minimise(dx, dy):
    return rounded_rect(12.5 + dx, 12.5 + dy, 23.5 + dx, 15 + dy, 1)


def glyph_restore(dx, dy):
    back = minus(rounded_rect(15.5 + dx, 4.5 + dy, 24 + dx, 12 + dy, 1),
                 rounded_rect(17 + dx, 7 + dy, 22.5 + dx, 10.5 + dy, 0.5))
    front = minus(rounded_rect(12 + dx, 8.5 + dy, 20.5 + dx, 16.5 + dy, 1),
                  rounded_rect(13.5 + dx, 11 + dy, 19 + dx, 15 + dy, 0.5))
    hole = rounded_rect(12 + dx, 8.5 + dy, 20.5 + dx, 16.5 + dy, 1)
    return union(minus(back, hole), front)


# --- left-column toggle (8 x 82) --------------------------------------------------------------

def left_toggle(point_left):
    c = Canvas(8, 82)
    body = rounded_rect(0, 0, 8, 82, 3)
    c.shape(body, lambda x, y: mix(rgb(120, 196, 236), rgb(64, 148, 208), x / 8.0))
    c.shape(minus(body, rounded_rect(1, 1, 7, 81, 2)), rgb(40, 110, 170, 0.8))
    if point_left:
        tri = polygon([(5.6, 35), (2.2, 41), (5.6, 47)])
    else:
        tri = polygon([(2.4, 35), (5.8, 41), (2.4, 47)])
    c.shape(tri, WHITE)
    for y in (24, 27, 55, 58):  # grip marks above and below the arrow
        c.shape(rounded_rect(2.5, y, 5.5, y + 1.2, 0.5), rgb(255, 255, 255, 0.7))
    return c


# --- frame bitmaps ----------------------------------------------------------------------------

def title_piece(w, h, edge):
    """A slice of the title bar: a vertical gradient with a light top line and a dark bottom line.

    edge -1 is the left end (a lighter outer column), +1 the right end (a darker one)."""
    c = Canvas(w, h)
    c.fill(WINDOW_BG)
    c.shape(lambda x, y: True, vgradient(TITLE_TOP, TITLE_BOTTOM, 0, h))
    c.shape(lambda x, y: y < 1, rgb(255, 255, 255, 0.55), aa=False)
    c.shape(lambda x, y: y >= h - 1, TITLE_DARK, aa=False)
    if edge < 0:
        c.shape(lambda x, y: x < 1, TITLE_DARK, aa=False)
        c.shape(lambda x, y: 1 <= x < 2 and 0 < y < h - 1, rgb(255, 255, 255, 0.35), aa=False)
    elif edge > 0:
        c.shape(lambda x, y: x >= w - 1, TITLE_DARK, aa=False)
        c.shape(lambda x, y: w - 2 <= x < w - 1 and 0 < y < h - 1, rgb(0, 40, 90, 0.25), aa=False)
    return c


def side_piece(columns, h):
    c = Canvas(len(columns), h)
    for x, colour in enumerate(columns):
        c.shape(lambda px, py, x=x: x <= px < x + 1, colour, aa=False)
    return c


def bottom_band(w, h):
    c = Canvas(w, h)
    c.shape(lambda x, y: True, vgradient(WINDOW_BG, rgb(120, 190, 230), 0, h - 2))
    c.shape(lambda x, y: y >= h - 2, TITLE_BOTTOM, aa=False)
    c.shape(lambda x, y: y >= h - 1, TITLE_DARK, aa=False)
    return c


def close_boxes():
    """Two 16 x 16 cells on magenta: the selected tab's red box and the others' grey one.
    Hard edges only: a soft edge would mix with the mask colour and leave a pink rim."""
    c = Canvas(32, 16, rgb(*MAGENTA))
    for cell, (plate, cross) in enumerate(((rgb(214, 58, 48), WHITE),
                                           (rgb(196, 204, 212), rgb(238, 242, 246)))):
        ox = 16 * cell
        c.shape(rounded_rect(ox + 2, 2, ox + 14, 14, 3), plate, aa=False)
        c.shape(union(segment(ox + 5.5, 5.5, ox + 10.5, 10.5, 1.9),
                      segment(ox + 10.5, 5.5, ox + 5.5, 10.5, 1.9)), cross, aa=False)
    return c


# --- skin of the tab strip ------------------------------------------------------------------

STRIP_TOP, STRIP_BOTTOM = rgb(190, 232, 247), rgb(164, 214, 238)


def tab_piece(w, h, part, selected):
    """One piece of a tab: part is 'head', 'mid' or 'end'. The selected tab is pale and open at
    the bottom; the others are a shade darker and sit lower in the strip."""
    c = Canvas(w, h)
    c.fill(STRIP_BOTTOM)
    top, bottom = ((rgb(255, 255, 255), rgb(226, 244, 252)) if selected
                   else (rgb(222, 241, 250), rgb(186, 224, 242)))
    x0 = 0 if part == "head" else -10
    x1 = w if part == "end" else w + 10
    body = rounded_rect(x0, 0, x1, h + 6, 4)
    c.shape(body, vgradient(top, bottom, 0, h))
    c.shape(minus(body, rounded_rect(x0 + 1, 1, x1 - 1, h + 6, 3)), rgb(*BORDER))
    return c


def skin_ini():
    # The colour is found only on a line after the first, so the file starts with a section line.
    return ("[skin]\r\n; line under the tab row: red, green, blue\r\nBorderColor=(%d,%d,%d)\r\n" % BORDER).encode("ascii")


# --- pictures of the local pages -----------------------------------------------------------------

def manage_icon():
    """14 x 14: a little list with a pencil, the manage link of the left pane."""
    c = Canvas(14, 14)
    c.shape(rounded_rect(0.5, 0.5, 11.5, 13.5, 2), rgb(255, 255, 255))
    c.shape(minus(rounded_rect(0.5, 0.5, 11.5, 13.5, 2), rounded_rect(1.5, 1.5, 10.5, 12.5, 1)), rgb(56, 132, 196))
    for y in (4, 7, 10):
        c.shape(rounded_rect(3, y - 0.6, 9, y + 0.6, 0.5), rgb(56, 132, 196))
    c.shape(segment(7.5, 12, 13, 6.5, 2.4), ORANGE)
    return c


def menu_header(w, h, open_):
    """Section header of the left pane, repeated across; a lighter variant under the pointer."""
    c = Canvas(w, h)
    top, bottom = (rgb(112, 190, 238), rgb(46, 132, 200)) if open_ else (rgb(96, 178, 232), rgb(38, 120, 190))
    c.shape(lambda x, y: True, vgradient(top, bottom, 0, h))
    c.shape(lambda x, y: y < 1, rgb(255, 255, 255, 0.5), aa=False)
    c.shape(lambda x, y: y >= h - 1, TITLE_DARK, aa=False)
    return c


def menu_arrow():
    c = Canvas(9, 9)
    c.shape(polygon([(2, 1.5), (7, 4.5), (2, 7.5)]), WHITE)
    return c


def tool_icon(name):
    """16 x 16 glyphs of the toolbar, blue on the toolbar's light background."""
    c = Canvas(16, 16)
    ink = rgb(28, 104, 170)
    if name == "leftbar":
        c.shape(minus(rounded_rect(1, 2, 15, 14, 2), rounded_rect(2.2, 3.2, 13.8, 12.8, 1)), ink)
        c.shape(rounded_rect(2.2, 3.2, 6, 12.8, 0.5), rgb(120, 186, 230))
        c.shape(polygon([(12, 5.5), (8.5, 8), (12, 10.5)]), ink)
    elif name == "refresh":
        c.shape(arc(8, 8, 5.2, 2.2, 300, 230), ink)
        c.shape(polygon([(8.5, 0.6), (13, 3.4), (8.5, 6.2)]), ink)
    elif name == "collect":
        import math
        pts = []
        for i in range(10):
            r = 7 if i % 2 == 0 else 3
            a = math.radians(-90 + 36 * i)
            pts.append((8 + r * math.cos(a), 8.4 + r * math.sin(a)))
        c.shape(polygon(pts), ORANGE)
    elif name == "comment":
        c.shape(union(rounded_rect(1, 2, 15, 11.5, 3), polygon([(4, 10), (8, 10), (3.5, 14.5)])), ink)
        for x in (5, 8, 11):
            c.shape(circle(x, 6.8, 1.1), WHITE)
    elif name == "minimize":
        c.shape(minus(rounded_rect(1, 2, 15, 14, 2), rounded_rect(2.2, 5, 13.8, 12.8, 1)), ink)
        c.shape(rounded_rect(4.5, 9.6, 11.5, 11.4, 0.6), ORANGE)
    elif name == "down":
        c.shape(polygon([(6.5, 1), (9.5, 1), (9.5, 6.5), (12.5, 6.5), (8, 11), (3.5, 6.5), (6.5, 6.5)]), rgb(46, 160, 80))
        c.shape(rounded_rect(1.5, 12.5, 14.5, 15, 1), ink)
    return c


TOOLS = ("leftbar", "refresh", "collect", "comment", "minimize", "down")


def main():
    for folder in (PICTURES, SKIN, IMAGES):
        os.makedirs(folder, exist_ok=True)
    pic = lambda name: os.path.join(PICTURES, name)

    write_png(pic("icon128.png"), app_icon(32))
    write_png(pic("icon128_16.png"), app_icon(16))
    write_png(pic("icon128_48.png"), app_icon(48))
    write_png(pic("icon160.png"), app_icon(16))
    # The application icon for desktop menus, in the sizes desktops look for.
    for size in (16, 24, 32, 48, 64, 128, 256):
        folder = os.path.join(DATA, "icons", "hicolor", "%dx%d" % (size, size), "apps")
        os.makedirs(folder, exist_ok=True)
        write_png(os.path.join(folder, "velmorant.png"), app_icon(size))
    write_png(pic("icon132.png"), left_toggle(point_left=True))
    write_png(pic("icon133.png"), left_toggle(point_left=False))
    buttons = {146: (glyph_close, False, True), 147: (glyph_close, True, True),
               148: (glyph_maximise, False, False), 149: (glyph_maximise, True, False),
               150: (glyph_minimise, False, False), 151: (glyph_minimise, True, False),
               152: (glyph_restore, False, False), 153: (glyph_restore, True, False)}
    for number, (glyph, active, close) in buttons.items():
        write_png(pic("icon%d.png" % number), title_button(glyph, active, close))

    write_bmp(pic("bitmap144.bmp"), flat(title_piece(5, 26, -1)))
    write_bmp(pic("bitmap143.bmp"), flat(title_piece(12, 26, 0)))
    write_bmp(pic("bitmap145.bmp"), flat(title_piece(5, 26, +1)))
    write_bmp(pic("bitmap135.bmp"), flat(side_piece([TITLE_BOTTOM, rgb(110, 184, 228), WINDOW_BG], 14)))
    write_bmp(pic("bitmap137.bmp"), flat(side_piece([WINDOW_BG, rgb(140, 204, 236), rgb(90, 166, 216), TITLE_BOTTOM], 13)))
    write_bmp(pic("bitmap134.bmp"), flat(bottom_band(31, 16)))
    write_bmp(pic("bitmap131.bmp"), flat(close_boxes()))

    strip = Canvas(4, 29)
    strip.shape(lambda x, y: True, vgradient(STRIP_TOP, STRIP_BOTTOM, 0, 29))
    write_bmp(os.path.join(SKIN, "tabbk.bmp"), flat(strip))
    for selected, h, prefix in ((True, 25, "TabSel"), (False, 21, "TabUnsel")):
        for part, w, suffix in (("head", 5, "Header"), ("mid", 8, "Mid"), ("end", 5, "End")):
            write_bmp(os.path.join(SKIN, prefix + suffix + ".bmp"), flat(tab_piece(w, h, part, selected)))
    with open(os.path.join(SKIN, "skin.ini"), "wb") as out:
        out.write(skin_ini())

    write_gif(os.path.join(IMAGES, "left_box2.gif"), manage_icon(), TOOLBAR_BG)
    write_gif(os.path.join(IMAGES, "menu_bg.gif"), menu_header(4, 26, False), TOOLBAR_BG)
    write_gif(os.path.join(IMAGES, "menu_bg_on.gif"), menu_header(4, 26, True), TOOLBAR_BG)
    write_gif(os.path.join(IMAGES, "menu_arrow.gif"), menu_arrow(), (46, 132, 200))
    for name in TOOLS:
        write_gif(os.path.join(IMAGES, "tool_%s.gif" % name), tool_icon(name), TOOLBAR_BG)


if __name__ == "__main__":
    main()
