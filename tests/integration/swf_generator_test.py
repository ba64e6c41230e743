#!/usr/bin/env python3
"""The demo games: the committed files are what the generator writes today, and each movie is
well formed for a player. Usage: swf_generator_test.py BUILD_DIR"""

import os
import struct
import subprocess
import sys
import tempfile
import unittest

SOURCE = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
PORTAL = os.path.join(SOURCE, "portal")
GENERATOR = os.path.join(PORTAL, "tools", "make_swf.py")

END, SHOW_FRAME, DEFINE_SHAPE, DO_ACTION = 0, 1, 2, 12
PLACE_OBJECT2, DEFINE_SPRITE, FILE_ATTRIBUTES = 26, 39, 69


def tags(data, pos, end):
    """(code, body) of each tag from pos up to and including End; fails on a cut tag."""
    out = []
    while True:
        if pos + 2 > end:
            raise ValueError("tag header past the end at %d" % pos)
        head, = struct.unpack_from("<H", data, pos)
        code, length = head >> 6, head & 0x3F
        pos += 2
        if length == 0x3F:
            length, = struct.unpack_from("<I", data, pos)
            pos += 4
        if pos + length > end:
            raise ValueError("tag %d runs past the end" % code)
        out.append((code, data[pos:pos + length]))
        pos += length
        if code == END:
            return out, pos


class Bits:
    def __init__(self, data, pos=0):
        self.data, self.bit = data, pos * 8

    def u(self, n):
        v = 0
        for _ in range(n):
            v = (v << 1) | ((self.data[self.bit // 8] >> (7 - self.bit % 8)) & 1)
            self.bit += 1
        return v

    def skip_matrix(self):
        for _ in range(2):  # scale, then rotate/skew
            if self.u(1):
                n = self.u(5)
                self.u(2 * n)
        self.u(2 * self.u(5))
        return (self.bit + 7) // 8


def placed_names(tag_list):
    """Instance name -> character id, for PlaceObject2 tags that name a new character."""
    names = {}
    for code, body in tag_list:
        if code != PLACE_OBJECT2 or not body[0] & 0x20 or not body[0] & 0x02:
            continue
        char_id, = struct.unpack_from("<H", body, 3)
        pos = Bits(body, 5).skip_matrix() if body[0] & 0x04 else 5
        names[body[pos:body.index(b"\0", pos)].decode("ascii")] = char_id
    return names


def pushed_strings(action_body):
    out, pos = [], 0
    while action_body[pos]:
        code = action_body[pos]
        length = struct.unpack_from("<H", action_body, pos + 1)[0] if code >= 0x80 else 0
        if code == 0x96:
            p = pos + 3
            while p < pos + 3 + length:
                kind = action_body[p]
                if kind == 0:
                    zero = action_body.index(b"\0", p + 1)
                    out.append(action_body[p + 1:zero].decode("ascii"))
                    p = zero + 1
                else:
                    p += 1 + {1: 4, 5: 1, 6: 8, 7: 4, 8: 1, 9: 2, 4: 1}.get(kind, 0)
        pos += 1 + (2 + length if code >= 0x80 else 0)
    return out


def committed_games():
    games = []
    for folder, _, files in os.walk(PORTAL):
        games += [os.path.relpath(os.path.join(folder, f), PORTAL) for f in files if f.endswith((".swf", ".dcr"))]
    return sorted(games)


class GeneratorTest(unittest.TestCase):
    def test_committed_files_match_a_fresh_run(self):
        with tempfile.TemporaryDirectory() as out:
            subprocess.run([sys.executable, GENERATOR, "--out", out], check=True, stdout=subprocess.DEVNULL)
            fresh = sorted(os.path.relpath(os.path.join(d, f), out) for d, _, fs in os.walk(out) for f in fs)
            self.assertEqual(fresh, committed_games())
            for rel in fresh:
                with self.subTest(file=rel), open(os.path.join(out, rel), "rb") as a, \
                        open(os.path.join(PORTAL, rel), "rb") as b:
                    self.assertEqual(a.read(), b.read(), "run portal/tools/make_swf.py and commit")

    def test_movies_are_well_formed_and_animated(self):
        movies = [g for g in committed_games() if g.endswith(".swf")]
        self.assertGreaterEqual(len(movies), 3)
        for rel in movies:
            with self.subTest(movie=rel):
                with open(os.path.join(PORTAL, rel), "rb") as f:
                    data = f.read()
                self.assertEqual(data[:3], b"FWS")
                version = data[3]
                self.assertTrue(6 <= version <= 10)
                self.assertEqual(struct.unpack_from("<I", data, 4)[0], len(data))
                nbits = data[8] >> 3
                header_end = 8 + (5 + 4 * nbits + 7) // 8
                rate, frame_count = struct.unpack_from("<HH", data, header_end)
                self.assertGreater(rate, 0)
                tag_list, end = tags(data, header_end + 4, len(data))
                self.assertEqual(end, len(data), "bytes after the End tag")
                codes = [c for c, _ in tag_list]
                self.assertEqual(codes.count(SHOW_FRAME), frame_count)
                self.assertGreater(frame_count, 1)
                # FileAttributes is required first from version 8 on, and only there.
                self.assertEqual(codes[0] == FILE_ATTRIBUTES, version >= 8)
                self.assertIn(DEFINE_SHAPE, codes)
                # Something moves after the first frame, so two screenshots differ.
                first_show = codes.index(SHOW_FRAME)
                self.assertTrue(any(c == PLACE_OBJECT2 and body[0] & 0x01
                                    for c, body in tag_list[first_show:]))
                # Code can only address sprites: a name it uses must be a placed sprite.
                sprites = {struct.unpack_from("<H", b)[0] for c, b in tag_list if c == DEFINE_SPRITE}
                for c, b in tag_list:
                    if c == DEFINE_SPRITE:
                        tags(b, 4, len(b))  # the sprite's own tag list is complete too
                names = placed_names(tag_list)
                for c, body in tag_list:
                    if c != DO_ACTION:
                        continue
                    for word in pushed_strings(body):
                        if word.startswith("_"):
                            continue
                        self.assertIn(word, names, "code names an instance that is never placed")
                        self.assertIn(names[word], sprites, "%s is a shape, not a sprite" % word)


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0]], verbosity=1)
