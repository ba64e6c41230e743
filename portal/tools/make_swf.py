#!/usr/bin/env python3
"""Writes the demo portal's little game files: four SWF movies and one .dcr placeholder.

    python3 portal/tools/make_swf.py [--out PORTAL_DIR]

The movies are uncompressed ("FWS") and use only a handful of tags: a stage with a background
colour, solid shapes with straight edges, PlaceObject2 to move them frame by frame, a sprite
with its own timeline, and a little AVM1 code that spins a named clip. So two screenshots taken
a moment apart always differ, which is what the client's tests look for. The output depends on
nothing but this file: running it twice gives the same bytes, and the files it wrote are
committed next to the pages that embed them.
"""

import argparse
import math
import os
import struct

TWIPS = 20  # units per pixel in a SWF file

# Tag codes.
END, SHOW_FRAME, DEFINE_SHAPE, SET_BACKGROUND_COLOR, DO_ACTION = 0, 1, 2, 9, 12
PLACE_OBJECT2, REMOVE_OBJECT2, DEFINE_SPRITE, FILE_ATTRIBUTES = 26, 28, 39, 69

# AVM1 action codes and the clip property index used here.
ACTION_PUSH, ACTION_GET_PROPERTY, ACTION_SET_PROPERTY, ACTION_ADD2 = 0x96, 0x22, 0x23, 0x47
PROPERTY_ROTATION = 10


class BitWriter:
    """Packs fields most significant bit first, as SWF records are laid out."""

    def __init__(self):
        self.bits = []

    def u(self, value, n):
        if value < 0 or value >= (1 << n):
            raise ValueError("%d does not fit in %d unsigned bits" % (value, n))
        self.bits.extend((value >> (n - 1 - i)) & 1 for i in range(n))

    def s(self, value, n):
        if not -(1 << (n - 1)) <= value < (1 << (n - 1)):
            raise ValueError("%d does not fit in %d signed bits" % (value, n))
        self.u(value & ((1 << n) - 1), n)

    def data(self):
        bits = self.bits + [0] * (-len(self.bits) % 8)
        return bytes(int("".join(map(str, bits[i:i + 8])), 2) for i in range(0, len(bits), 8))


def signed_bits(*values):
    """The smallest signed field width that holds every value (at least 1)."""
    return max([1] + [(v if v >= 0 else ~v).bit_length() + 1 for v in values])


def rect(xmin, xmax, ymin, ymax):
    n = signed_bits(xmin, xmax, ymin, ymax)
    w = BitWriter()
    w.u(n, 5)
    for v in (xmin, xmax, ymin, ymax):
        w.s(v, n)
    return w.data()


def matrix(x, y):
    """A translation to pixel position (x, y)."""
    tx, ty = round(x * TWIPS), round(y * TWIPS)
    n = signed_bits(tx, ty)
    w = BitWriter()
    w.u(0, 1)  # no scale
    w.u(0, 1)  # no rotation
    w.u(n, 5)
    w.s(tx, n)
    w.s(ty, n)
    return w.data()


def tag(code, body=b""):
    # Long form for anything that does not fit in six bits of length.
    if len(body) < 0x3F:
        return struct.pack("<H", (code << 6) | len(body)) + body
    return struct.pack("<HI", (code << 6) | 0x3F, len(body)) + body


def define_shape(shape_id, points, rgb):
    """A closed polygon (pixel coordinates around the clip's origin) filled with one colour."""
    pts = [(round(x * TWIPS), round(y * TWIPS)) for x, y in points]
    xs, ys = [p[0] for p in pts], [p[1] for p in pts]
    body = struct.pack("<H", shape_id) + rect(min(xs), max(xs), min(ys), max(ys))
    body += bytes([1, 0x00]) + bytes(rgb)  # one solid fill style
    body += bytes([0])  # no line styles
    w = BitWriter()
    w.u(1, 4)  # fill style index bits
    w.u(0, 4)  # line style index bits
    # Style change: move to the first point and fill the side to the right of the path,
    # which is the inside for a polygon listed clockwise on screen.
    x0, y0 = pts[0]
    n = signed_bits(x0, y0)
    w.u(0, 1)
    w.u(0b00101, 5)
    w.u(n, 5)
    w.s(x0, n)
    w.s(y0, n)
    w.u(1, 1)  # fill style 1
    for (ax, ay), (bx, by) in zip(pts, pts[1:] + pts[:1]):
        dx, dy = bx - ax, by - ay
        n = max(2, signed_bits(dx, dy))
        w.u(1, 1)  # edge record
        w.u(1, 1)  # straight
        w.u(n - 2, 4)
        if dx and dy:
            w.u(1, 1)
            w.s(dx, n)
            w.s(dy, n)
        else:
            w.u(0, 1)
            w.u(1 if dy else 0, 1)
            w.s(dy if dy else dx, n)
    w.u(0, 6)  # end of shape
    return tag(DEFINE_SHAPE, body + w.data())


def place(depth, x, y, char_id=None, name=None):
    """PlaceObject2: a new character at a depth, or (char_id None) a move of what is there."""
    flags = 0x04 | (0x02 if char_id is not None else 0x01) | (0x20 if name else 0)
    body = bytes([flags]) + struct.pack("<H", depth)
    if char_id is not None:
        body += struct.pack("<H", char_id)
    body += matrix(x, y)
    if name:
        body += name.encode("ascii") + b"\0"
    return tag(PLACE_OBJECT2, body)


def remove(depth):
    return tag(REMOVE_OBJECT2, struct.pack("<H", depth))


def push(*items):
    data = b""
    for item in items:
        if isinstance(item, str):
            data += b"\x00" + item.encode("ascii") + b"\0"
        else:
            data += b"\x07" + struct.pack("<i", item)
    return bytes([ACTION_PUSH]) + struct.pack("<H", len(data)) + data


def spin_action(clip, step):
    """AVM1 for  clip._rotation = clip._rotation + step;  run every time the frame is entered.

    The clip must be a sprite (see wrap): a plain shape has no script object, and a player
    then applies the property to the timeline that runs the code, turning the whole stage."""
    code = (push(clip, PROPERTY_ROTATION)
            + push(clip, PROPERTY_ROTATION) + bytes([ACTION_GET_PROPERTY])
            + push(step) + bytes([ACTION_ADD2])
            + bytes([ACTION_SET_PROPERTY]) + b"\0")
    return tag(DO_ACTION, code)


def define_sprite(sprite_id, frames):
    """A clip with its own timeline; frames is a list of tag lists, one per frame."""
    body = struct.pack("<HH", sprite_id, len(frames))
    for frame in frames:
        body += b"".join(frame) + tag(SHOW_FRAME)
    return tag(DEFINE_SPRITE, body + tag(END))


def wrap(sprite_id, shape_id):
    """A one-frame sprite holding a shape, so that code can address it by its instance name."""
    return define_sprite(sprite_id, [[place(1, 0, 0, shape_id)]])


def movie(version, width, height, fps, background, definitions, frames):
    """The whole file: header, background, definitions, then one tag list per frame."""
    tags = b""
    if version >= 8:
        tags += tag(FILE_ATTRIBUTES, struct.pack("<I", 0))  # AVM1, no network access
    tags += tag(SET_BACKGROUND_COLOR, bytes(background))
    tags += b"".join(definitions)
    for frame in frames:
        tags += b"".join(frame) + tag(SHOW_FRAME)
    tags += tag(END)
    after_header = rect(0, width * TWIPS, 0, height * TWIPS) + struct.pack("<HH", fps << 8, len(frames))
    length = 8 + len(after_header) + len(tags)
    return b"FWS" + bytes([version]) + struct.pack("<I", length) + after_header + tags


# --- shapes ------------------------------------------------------------------------------

def box(w, h):
    return [(-w / 2, -h / 2), (w / 2, -h / 2), (w / 2, h / 2), (-w / 2, h / 2)]


def polygon(r, sides, start=-90.0):
    """A regular polygon of radius r, clockwise on screen."""
    return [(r * math.cos(math.radians(start + 360.0 * i / sides)),
             r * math.sin(math.radians(start + 360.0 * i / sides))) for i in range(sides)]


def balloon(r):
    # An octagon with a short knot underneath.
    round_part = polygon(r, 8, -67.5)
    return round_part[:4] + [(r * 0.15, r * 1.25), (-r * 0.15, r * 1.25)] + round_part[4:]


def ping_pong(a, b, i, n):
    """Position i of n on a path from a to b and back."""
    t = (i % n) / n
    t = 2 * t if t < 0.5 else 2 - 2 * t
    return a + (b - a) * t


# --- the games ---------------------------------------------------------------------------

def qiqiu():
    """Colourful balloons float up past a spinning sun."""
    w, h, n = 480, 360, 24
    defs = [define_shape(1, balloon(22), (0xF4, 0x43, 0x36)),
            define_shape(2, balloon(18), (0xFF, 0xC1, 0x07)),
            define_shape(3, balloon(26), (0x4C, 0xAF, 0x50)),
            define_shape(4, polygon(30, 8), (0xFF, 0xD5, 0x4F)),
            define_shape(5, [(0, 330), (480, 330), (480, 360), (0, 360)], (0x8B, 0xC3, 0x4A)),
            wrap(6, 4)]
    frames = []
    for i in range(n):
        f = []
        ys = [(380 - (i * 18 + off) % 420) for off in (0, 140, 280)]
        if i == 0:
            f += [place(1, 0, 0, 5), place(2, 400, 60, 6, "sun"),
                  place(3, 110, ys[0], 1), place(4, 240, ys[1], 2), place(5, 360, ys[2], 3)]
        else:
            f += [place(3, 110, ys[0]), place(4, 240, ys[1]), place(5, 360, ys[2])]
        f.append(spin_action("sun", 15))
        frames.append(f)
    return movie(6, w, h, 12, (0xBF, 0xE6, 0xFF), defs, frames)


def fangkuai():
    """A blue block dashes along a track and back over fixed hurdles."""
    w, h, n = 550, 400, 30
    defs = [define_shape(1, box(44, 44), (0x42, 0xA5, 0xF5)),
            define_shape(2, [(0, 300), (550, 300), (550, 320), (0, 320)], (0x90, 0xA4, 0xAE)),
            define_shape(3, box(16, 40), (0xFF, 0x70, 0x43))]
    frames = []
    for i in range(n):
        x = ping_pong(40, 510, i, n)
        y = 278 - 60 * abs(math.sin(math.pi * i / 5))
        if i == 0:
            frames.append([place(1, 0, 0, 2), place(2, 200, 280, 3), place(3, 380, 280, 3),
                           place(4, x, y, 1, "runner")])
        else:
            frames.append([place(4, x, y)])
    return movie(7, w, h, 15, (0x1A, 0x23, 0x7E), defs, frames)


def pintu():
    """Tangram pieces at rest while one piece slides into place; a lamp blinks in its own clip."""
    w, h, n = 400, 400, 20
    defs = [define_shape(1, [(0, 0), (200, 0), (100, 100)], (0xE5, 0x39, 0x35)),
            define_shape(2, [(0, 0), (100, 100), (0, 200)], (0x1E, 0x88, 0xE5)),
            define_shape(3, [(200, 0), (200, 100), (150, 50)], (0xFD, 0xD8, 0x35)),
            define_shape(4, [(100, 100), (150, 50), (200, 100), (150, 150)], (0x43, 0xA0, 0x47)),
            define_shape(5, box(100, 100), (0x8E, 0x24, 0xAA)),
            define_shape(6, polygon(10, 6), (0xFF, 0xEB, 0x3B)),
            define_sprite(7, [[place(1, 0, 0, 6)]] + [[]] * 4 + [[remove(1)]] + [[]] * 4)]
    frames = []
    for i in range(n):
        t = ping_pong(0.0, 1.0, i, n)
        x, y = 330 - 180 * t, 330 - 180 * t
        if i == 0:
            frames.append([place(1, 50, 50, 1), place(2, 50, 50, 2), place(3, 50, 50, 3),
                           place(4, 50, 50, 4), place(5, x, y, 5, "piece"), place(6, 370, 30, 7, "lamp")])
        else:
            frames.append([place(5, x, y)])
    return movie(8, w, h, 10, (0xFF, 0xF8, 0xE1), defs, frames)


def wuziqi():
    """Stones appear on a board one by one while the cursor moves and a marker spins."""
    w, h, n = 500, 375, 16
    grid = 8
    cell = 40
    left, top = 90, 27
    defs = [define_shape(1, [(0, 0), (grid * cell, 0), (grid * cell, 2), (0, 2)], (0x5D, 0x40, 0x37)),
            define_shape(2, [(0, 0), (2, 0), (2, grid * cell), (0, grid * cell)], (0x5D, 0x40, 0x37)),
            define_shape(3, polygon(15, 10), (0x21, 0x21, 0x21)),
            define_shape(4, polygon(15, 10), (0xFA, 0xFA, 0xFA)),
            define_shape(5, box(34, 34), (0xE5, 0x39, 0x35)),
            define_shape(6, box(22, 22), (0xFF, 0x98, 0x00)),
            wrap(7, 6)]
    moves = [(3, 3), (4, 4), (3, 4), (4, 3), (2, 5), (5, 2), (3, 5), (5, 5),
             (3, 2), (2, 2), (3, 6), (6, 6), (4, 5), (1, 1), (5, 6), (6, 5)]
    frames = []
    for i in range(n):
        f = []
        if i == 0:
            f += [place(1 + k, left, top + k * cell, 1) for k in range(grid + 1)]
            f += [place(20 + k, left + k * cell, top, 2) for k in range(grid + 1)]
            f.append(place(90, 50, 340, 7, "marker"))
        cx, cy = moves[i]
        f.append(place(40 + i, left + cx * cell + 1, top + cy * cell + 1, 3 if i % 2 == 0 else 4))
        # The cursor frame sits between the grid and the stones in depth order.
        if i == 0:
            f.append(place(30, left + cx * cell + 1, top + cy * cell + 1, 5, "cursor"))
        else:
            f.append(place(30, left + cx * cell + 1, top + cy * cell + 1))
        f.append(spin_action("marker", 30))
        frames.append(f)
    return movie(10, w, h, 6, (0xE8, 0xC2, 0x7A), defs, frames)


def dcr_placeholder():
    """Bytes only: no player for this kind of game exists here, the file just has to download."""
    head = b"VELMORANT DEMO .DCR GAME - NOT PLAYABLE\n"
    body = bytes((i * 73 + 41) % 256 for i in range(4096 - len(head)))
    return head + body


GAMES = {
    "d/12/qiqiu.swf": qiqiu,
    "d/fangkuai.swf": fangkuai,
    "games/yizhi/pintu/pintu.swf": pintu,
    "d/wuziqi.swf": wuziqi,
    "d/qipai/xiangqi.dcr": dcr_placeholder,
}


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    here = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    parser.add_argument("--out", default=here, help="portal folder to write into")
    args = parser.parse_args()
    for rel, make in GAMES.items():
        path = os.path.join(args.out, rel)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as out:
            out.write(make())
        print(rel)


if __name__ == "__main__":
    main()
