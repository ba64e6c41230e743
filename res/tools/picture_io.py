"""A small drawing surface and the three file writers the pictures need (PNG, BMP, GIF).

Pure Python on purpose: the pictures must come out byte for byte the same on every machine,
whatever imaging library happens to be installed, so nothing here depends on one.
"""

import math
import struct
import zlib

SUB = 4  # samples per pixel edge for anti-aliased coverage


class Canvas:
    """RGBA pixels with components 0..1, drawn by coverage functions f(x, y) -> bool."""

    def __init__(self, w, h, rgba=(0, 0, 0, 0)):
        self.w, self.h = w, h
        self.px = [[tuple(rgba) for _ in range(w)] for _ in range(h)]

    def blend(self, x, y, rgba, cover=1.0):
        r, g, b, a = rgba
        a *= cover
        if a <= 0:
            return
        dr, dg, db, da = self.px[y][x]
        out_a = a + da * (1 - a)
        if out_a <= 0:
            self.px[y][x] = (0, 0, 0, 0)
            return
        mix = lambda s, d: (s * a + d * da * (1 - a)) / out_a
        self.px[y][x] = (mix(r, dr), mix(g, dg), mix(b, db), out_a)

    def shape(self, inside, rgba, aa=True, box=None):
        """Paints every pixel by the share of its samples for which inside(x, y) holds."""
        x0, y0, x1, y1 = box or (0, 0, self.w, self.h)
        colour = rgba if callable(rgba) else (lambda x, y: rgba)
        for py in range(max(0, y0), min(self.h, y1)):
            for px in range(max(0, x0), min(self.w, x1)):
                if aa:
                    hits = sum(inside(px + (i + 0.5) / SUB, py + (j + 0.5) / SUB)
                               for i in range(SUB) for j in range(SUB))
                    cover = hits / (SUB * SUB)
                else:
                    cover = 1.0 if inside(px + 0.5, py + 0.5) else 0.0
                if cover:
                    self.blend(px, py, colour(px + 0.5, py + 0.5), cover)

    def fill(self, rgba):
        self.shape(lambda x, y: True, rgba, aa=False)

    def set(self, x, y, rgba):
        self.px[y][x] = tuple(rgba)

    def rgb_over(self, matte):
        """Pixels flattened onto an opaque matte colour (0..255 components), as 0..255 triples."""
        out = []
        for row in self.px:
            line = []
            for r, g, b, a in row:
                line.append(tuple(int(round(255 * c * a + m * (1 - a))) for c, m in zip((r, g, b), matte)))
            out.append(line)
        return out


# --- coverage helpers -------------------------------------------------------------------

def rgb(r, g, b, a=1.0):
    return (r / 255.0, g / 255.0, b / 255.0, a)


def mix(c1, c2, t):
    return tuple(a + (b - a) * t for a, b in zip(c1, c2))


def vgradient(top, bottom, y0, y1):
    return lambda x, y: mix(top, bottom, min(1.0, max(0.0, (y - y0) / max(1e-9, y1 - y0))))


def rounded_rect(x0, y0, x1, y1, r):
    def inside(x, y):
        if not (x0 <= x < x1 and y0 <= y < y1):
            return False
        cx = min(max(x, x0 + r), x1 - r)
        cy = min(max(y, y0 + r), y1 - r)
        return (x - cx) ** 2 + (y - cy) ** 2 <= r * r
    return inside


def circle(cx, cy, r):
    return lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def segment(ax, ay, bx, by, width):
    """A thick line with round ends."""
    dx, dy = bx - ax, by - ay
    length2 = dx * dx + dy * dy or 1e-9

    def inside(x, y):
        t = max(0.0, min(1.0, ((x - ax) * dx + (y - ay) * dy) / length2))
        return (x - ax - t * dx) ** 2 + (y - ay - t * dy) ** 2 <= (width / 2) ** 2
    return inside


def polygon(points):
    """Even-odd fill of a polygon."""
    def inside(x, y):
        result = False
        for (ax, ay), (bx, by) in zip(points, points[1:] + points[:1]):
            if (ay > y) != (by > y) and x < ax + (y - ay) * (bx - ax) / (by - ay):
                result = not result
        return result
    return inside


def arc(cx, cy, r, width, start_deg, end_deg):
    """A ring between two angles (degrees, clockwise on screen from the +x axis)."""
    def inside(x, y):
        d = math.hypot(x - cx, y - cy)
        if abs(d - r) > width / 2:
            return False
        ang = math.degrees(math.atan2(y - cy, x - cx)) % 360
        return (ang - start_deg) % 360 <= (end_deg - start_deg) % 360
    return inside


def union(*fs):
    return lambda x, y: any(f(x, y) for f in fs)


def minus(f, g):
    return lambda x, y: f(x, y) and not g(x, y)


# --- writers ----------------------------------------------------------------------------

def write_png(path, canvas):
    raw = b""
    for row in canvas.px:
        raw += b"\0" + b"".join(bytes(int(round(255 * c)) for c in (r, g, b, a)) for r, g, b, a in row)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    ihdr = struct.pack(">IIBBBBB", canvas.w, canvas.h, 8, 6, 0, 0, 0)
    data = (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) + chunk(b"IDAT", zlib.compress(raw, 9))
            + chunk(b"IEND", b""))
    with open(path, "wb") as out:
        out.write(data)


def write_bmp(path, pixels):
    """24-bit Windows bitmap from rows of (r, g, b); rows are stored bottom-up, padded to 4."""
    h, w = len(pixels), len(pixels[0])
    stride = (w * 3 + 3) & ~3
    body = b""
    for row in reversed(pixels):
        line = b"".join(bytes((b, g, r)) for r, g, b in row)
        body += line + b"\0" * (stride - len(line))
    info = struct.pack("<IiiHHIIiiII", 40, w, h, 1, 24, 0, len(body), 2835, 2835, 0, 0)
    head = struct.pack("<2sIHHI", b"BM", 14 + len(info) + len(body), 0, 0, 14 + len(info))
    with open(path, "wb") as out:
        out.write(head + info + body)


def write_gif(path, canvas, matte, transparent_below=0.5):
    """GIF89a with up to 255 colours; pixels less opaque than the threshold become transparent.

    Other pixels are flattened onto the matte, the colour of the page the picture sits on.
    """
    flat = canvas.rgb_over(matte)
    colours = []
    index = {}
    indices = []
    for y in range(canvas.h):
        for x in range(canvas.w):
            if canvas.px[y][x][3] < transparent_below:
                indices.append(0)
                continue
            c = flat[y][x]
            if c not in index:
                if len(colours) == 255:  # fall back to the nearest colour already used
                    c = min(colours, key=lambda k: sum((a - b) ** 2 for a, b in zip(k, c)))
                else:
                    index[c] = len(colours) + 1
                    colours.append(c)
            indices.append(index[c])
    bits = max(1, (len(colours)).bit_length())  # index 0 is the transparent slot
    size = 1 << bits
    palette = [tuple(matte)] + colours + [(0, 0, 0)] * (size - 1 - len(colours))
    min_code = max(2, bits)
    data = (b"GIF89a" + struct.pack("<HHBBB", canvas.w, canvas.h, 0x80 | (bits - 1), 0, 0)
            + b"".join(bytes(c) for c in palette)
            + b"\x21\xf9\x04\x01\x00\x00\x00\x00"  # graphic control: index 0 is transparent
            + b"\x2c" + struct.pack("<HHHHB", 0, 0, canvas.w, canvas.h, 0)
            + bytes([min_code]) + _sub_blocks(_lzw(indices, min_code)) + b"\x3b")
    with open(path, "wb") as out:
        out.write(data)


def _lzw(indices, min_code):
    clear, stop = 1 << min_code, (1 << min_code) + 1
    table = {(i,): i for i in range(clear)}
    next_code, width = stop + 1, min_code + 1
    acc, nacc, out = 0, 0, bytearray()

    def emit(code):
        nonlocal acc, nacc
        acc |= code << nacc
        nacc += width
        while nacc >= 8:
            out.append(acc & 0xFF)
            acc >>= 8
            nacc -= 8

    emit(clear)
    prefix = ()
    for k in indices:
        word = prefix + (k,)
        if word in table:
            prefix = word
            continue
        emit(table[prefix])
        if next_code < 4096:
            table[word] = next_code
            next_code += 1
            if next_code > (1 << width) and width < 12:
                width += 1
        else:
            emit(clear)
            table = {(i,): i for i in range(clear)}
            next_code, width = stop + 1, min_code + 1
        prefix = (k,)
    if prefix:
        emit(table[prefix])
    emit(stop)
    if nacc:
        out.append(acc & 0xFF)
    return bytes(out)


def _sub_blocks(data):
    return b"".join(bytes([len(data[i:i + 255])]) + data[i:i + 255] for i in range(0, len(data), 255)) + b"\0"
