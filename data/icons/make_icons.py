#!/usr/bin/env python3
# Draws the program's own tool-bar pictures (16 x 16 PNG, one file per image
# index: buttons/<index>.png) from the simple shapes below; run it again
# after a change: python3 data/icons/make_icons.py. The pictures stand in
# where the desktop's icon theme has no icon of the name the program asks
# for. Free to use, see LICENSE beside this file.
import math
import os
import struct
import zlib

S = 16   # size in pixels
K = 4    # samples per pixel in each direction


class Canvas:
    def __init__(self):
        self.px = [[(0, 0, 0, 0)] * (S * K) for _ in range(S * K)]

    def _blend(self, x, y, c):
        if 0 <= x < S * K and 0 <= y < S * K:
            self.px[y][x] = c

    def fill(self, inside, c):
        for y in range(S * K):
            for x in range(S * K):
                if inside((x + 0.5) / K, (y + 0.5) / K):
                    self._blend(x, y, c)

    def rect(self, x0, y0, x1, y1, fill=None, line=None, w=1.0):
        if line:
            self.fill(lambda x, y: x0 - w / 2 <= x <= x1 + w / 2 and y0 - w / 2 <= y <= y1 + w / 2, line)
        if fill:
            self.fill(lambda x, y: x0 + w / 2 <= x <= x1 - w / 2 and y0 + w / 2 <= y <= y1 - w / 2, fill)

    def poly(self, pts, fill=None, line=None, w=1.0):
        def inside(x, y):
            n, c = len(pts), False
            for i in range(n):
                (ax, ay), (bx, by) = pts[i], pts[(i + 1) % n]
                if (ay > y) != (by > y) and x < (bx - ax) * (y - ay) / (by - ay) + ax:
                    c = not c
            return c
        if fill:
            self.fill(inside, fill)
        if line:
            for i in range(len(pts)):
                self.line(pts[i], pts[(i + 1) % len(pts)], line, w)

    def line(self, a, b, c, w=1.5):
        (ax, ay), (bx, by) = a, b
        dx, dy = bx - ax, by - ay
        ll = dx * dx + dy * dy or 1e-9

        def inside(x, y):
            t = max(0.0, min(1.0, ((x - ax) * dx + (y - ay) * dy) / ll))
            return math.hypot(x - ax - t * dx, y - ay - t * dy) <= w / 2
        self.fill(inside, c)

    def circle(self, cx, cy, r, fill=None, line=None, w=1.0):
        if line:
            self.fill(lambda x, y: math.hypot(x - cx, y - cy) <= r + w / 2, line)
        if fill:
            self.fill(lambda x, y: math.hypot(x - cx, y - cy) <= r - (w / 2 if line else 0), fill)

    def arrow(self, a, b, c, w=2.0, head=3.5):
        (ax, ay), (bx, by) = a, b
        d = math.hypot(bx - ax, by - ay) or 1
        ux, uy = (bx - ax) / d, (by - ay) / d
        nx, ny = -uy, ux
        self.line(a, (bx - ux * head, by - uy * head), c, w)
        self.poly([(bx + ux, by + uy), (bx - ux * head + nx * head, by - uy * head + ny * head),
                   (bx - ux * head - nx * head, by - uy * head - ny * head)], fill=c)

    def png(self):
        rows = []
        for y in range(S):
            row = b"\0"
            for x in range(S):
                acc = [0, 0, 0, 0]
                for sy in range(K):
                    for sx in range(K):
                        r, g, b, a = self.px[y * K + sy][x * K + sx]
                        acc[0] += r * a
                        acc[1] += g * a
                        acc[2] += b * a
                        acc[3] += a
                a = acc[3]
                px = (0, 0, 0, 0) if a == 0 else (acc[0] // a, acc[1] // a, acc[2] // a, a // (K * K))
                row += bytes(px)
            rows.append(row)

        def chunk(t, d):
            return struct.pack(">I", len(d)) + t + d + struct.pack(">I", zlib.crc32(t + d) & 0xFFFFFFFF)
        return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", S, S, 8, 6, 0, 0, 0)) +
                chunk(b"IDAT", zlib.compress(b"".join(rows), 9)) + chunk(b"IEND", b""))


def C(r, g, b):
    return (r, g, b, 255)


INK, WHITE = C(60, 60, 60), C(255, 255, 255)
BLUE, GREEN, RED, GOLD = C(40, 80, 180), C(30, 130, 50), C(200, 40, 40), C(235, 190, 70)
GREY = C(150, 150, 150)


def page(g, fold=True):
    g.poly([(3, 1), (10, 1), (13, 4), (13, 15), (3, 15)], fill=WHITE, line=INK, w=1)
    if fold:
        g.poly([(10, 1), (10, 4), (13, 4)], fill=GREY)


def folder(g):
    g.poly([(1, 4), (6, 4), (7, 6), (15, 6), (15, 14), (1, 14)], fill=GOLD, line=C(150, 110, 20), w=1)


def disk(g, dx=0, dy=0):
    g.rect(1 + dx, 1 + dy, 13 + dx, 13 + dy, fill=BLUE, line=C(20, 40, 110))
    g.rect(4 + dx, 2 + dy, 10 + dx, 6 + dy, fill=WHITE)


def lines(g, x0=5, x1=11):
    for y in (5, 8, 11):
        g.line((x0, y), (x1, y), INK, 1)


def cross(g, dx=0, c=RED):
    g.line((4 + dx, 4), (12 + dx, 12), c, 2.2)
    g.line((12 + dx, 4), (4 + dx, 12), c, 2.2)


def play(g, c=GREEN):
    g.poly([(4, 2), (14, 8), (4, 14)], fill=c)


def gear(g):
    for k in range(8):
        a = k * math.pi / 4
        g.line((8 + 4 * math.cos(a), 8 + 4 * math.sin(a)), (8 + 7 * math.cos(a), 8 + 7 * math.sin(a)), INK, 2.4)
    g.circle(8, 8, 4.5, fill=GREY, line=INK, w=1)
    g.circle(8, 8, 1.8, fill=WHITE)


def code_lines(g):
    page(g)
    for y, x1 in ((5, 10), (8, 11), (11, 9)):
        g.line((5, y), (x1, y), BLUE, 1)


def undo(g, redo=False):
    f = (lambda x: 16 - x) if redo else (lambda x: x)
    pts = [(13, 13), (13.5, 9), (11, 6), (6, 6)]
    for a, b in zip(pts, pts[1:]):
        g.line((f(a[0]), a[1]), (f(b[0]), b[1]), GREEN, 2)
    g.poly([(f(1), 6), (f(6), 2), (f(6), 10)], fill=GREEN)


def step_marks(g):
    for y in (3, 8, 13):
        g.line((11, y), (15, y), INK, 1.2)


def clipboard(g):
    g.rect(2, 2, 13, 15, fill=C(190, 140, 80), line=C(110, 70, 30))
    g.rect(4, 4, 11, 13, fill=WHITE)
    g.rect(5, 1, 10, 4, fill=GREY, line=INK)
    for y in (7.5, 10.5):
        g.line((5.5, y), (9.5, y), BLUE, 1)


def picture(g, x0=1, y0=3, x1=12, y1=12):
    g.rect(x0, y0, x1, y1, fill=C(190, 220, 250), line=INK)
    g.poly([(x0 + 1, y1 - 1), (x0 + 4, y0 + 4), (x0 + 7, y1 - 1)], fill=GREEN)
    g.circle(x1 - 3, y0 + 3, 1.5, fill=GOLD)


def magnifier(g, sign):
    g.line((10, 10), (15, 15), INK, 2.6)
    g.circle(6.5, 6.5, 5, fill=WHITE, line=INK, w=1.4)
    g.line((4, 6.5), (9, 6.5), BLUE, 1.6)
    if sign == "+":
        g.line((6.5, 4), (6.5, 9), BLUE, 1.6)


def fit_window(g):
    g.rect(1, 1, 15, 15, fill=WHITE, line=INK)
    for a, b in (((8, 8), (3, 3)), ((8, 8), (13, 3)), ((8, 8), (3, 13)), ((8, 8), (13, 13))):
        g.arrow(a, b, BLUE, w=1.3, head=2.5)


def one_to_one(g):
    g.rect(1, 3, 15, 13, fill=WHITE, line=INK)
    for x in (4.5, 11.5):
        g.line((x, 5.5), (x, 10.5), BLUE, 1.6)
    g.circle(8, 6.5, 0.9, fill=BLUE)
    g.circle(8, 9.5, 0.9, fill=BLUE)


def bug(g, n):
    # a beetle with 1, 2 or 3 spots: the debugging buttons
    for y in (6, 9, 12):
        g.line((2, y - 1), (14, y + 1), INK, 1)
    g.circle(8, 3.5, 2.2, fill=INK)
    g.poly([(4, 6), (12, 6), (13, 10), (8, 15), (3, 10)], fill=RED, line=INK, w=0.8)
    for (x, y) in ((8, 9.5), (5.5, 8.5), (10.5, 8.5))[3 - n:] if n > 1 else ((8, 9.5),):
        g.circle(x, y, 1.4, fill=WHITE)


def sliders(g):
    for y, x in ((4, 10), (8, 5), (12, 8)):
        g.line((2, y), (14, y), INK, 1)
        g.rect(x - 1.5, y - 2, x + 1.5, y + 2, fill=BLUE, line=C(20, 40, 110), w=0.8)


def redraw(g):
    for k in range(26):
        a0, a1 = math.radians(40 + k * 10), math.radians(40 + (k + 1) * 10)
        g.line((8 + 5.5 * math.cos(a0), 8 + 5.5 * math.sin(a0)), (8 + 5.5 * math.cos(a1), 8 + 5.5 * math.sin(a1)),
               GREEN, 2)
    g.poly([(15, 2), (15, 8.5), (9, 5)], fill=GREEN)


def dashed_rect(g, x0, y0, x1, y1, c):
    for x in range(int(x0), int(x1), 3):
        g.line((x, y0), (min(x + 1.5, x1), y0), c, 1)
        g.line((x, y1), (min(x + 1.5, x1), y1), c, 1)
    for y in range(int(y0), int(y1), 3):
        g.line((x0, y), (x0, min(y + 1.5, y1)), c, 1)
        g.line((x1, y), (x1, min(y + 1.5, y1)), c, 1)


ICONS = {
    0: page,                                                                  # new
    1: folder,                                                                # open
    2: lambda g: disk(g, 1, 1),                                               # save
    3: lambda g: (disk(g), g.line((10, 14), (15, 9), RED, 2)),                # save as
    4: lambda g: (page(g), g.arrow((15, 8), (6, 8), GREEN)),                  # import
    5: lambda g: (page(g), g.arrow((6, 8), (15, 8), BLUE)),                   # export
    6: lambda g: (disk(g, 2, 2), disk(g)),                                    # save all
    18: lambda g: (page(g), cross(g, 2)),                                     # close page
    23: lambda g: (lines(g, 7, 14), g.line((1, 8), (3, 11), GREEN, 2), g.line((3, 11), (6, 4), GREEN, 2)),  # select
    24: lambda g: (cross(g, -2), cross(g, 2, C(150, 30, 30))),                # close all
    25: cross,                                                                # close
    26: lambda g: (g.arrow((2, 2), (8, 9), BLUE), g.arrow((2, 14), (8, 9), BLUE), g.arrow((8, 9), (15, 9), BLUE)),  # merge
    30: gear,                                                                 # settings
    33: lambda g: (g.rect(1, 3, 15, 13, fill=WHITE, line=INK), g.circle(8, 8, 3, fill=BLUE)),  # view
    40: lambda g: (code_lines(g), g.poly([(9, 9), (15, 12), (9, 15)], fill=GREEN)),  # script environment
    44: lambda g: (g.rect(1, 4, 15, 12, fill=WHITE, line=INK), g.line((10, 2), (10, 14), BLUE, 1.5)),  # rename
    45: lambda g: (g.line((4, 4), (4, 13), INK, 1), g.line((4, 8), (10, 8), INK, 1), g.line((4, 13), (10, 13), INK, 1),
                   g.circle(4, 3, 2, fill=GREEN), g.circle(11, 8, 2, fill=GREEN), g.circle(11, 13, 2, fill=GREEN)),  # tree
    93: lambda g: g.arrow((8, 15), (8, 3), BLUE),                              # move up
    94: lambda g: g.arrow((8, 1), (8, 13), BLUE),                              # move down
    101: lambda g: (code_lines(g), g.line((8, 12), (10, 14), GREEN, 2), g.line((10, 14), (15, 8), GREEN, 2)),  # compile
    102: lambda g: (step_marks(g), g.arrow((2, 3), (8, 8), BLUE), g.arrow((8, 8), (8, 14), BLUE, head=3)),  # step into
    103: lambda g: (step_marks(g), g.arrow((8, 13), (8, 6), BLUE), g.arrow((8, 6), (2, 2), BLUE, head=3)),  # step out
    104: lambda g: (step_marks(g), g.arrow((2, 12), (5, 4), BLUE, head=2.5), g.arrow((5, 4), (9, 12), BLUE)),  # step over
    106: lambda g: (folder(g), g.line((5, 9), (12, 9), BLUE, 1.2), g.line((5, 11), (10, 11), BLUE, 1.2)),  # open unit
    107: lambda g: g.rect(3, 3, 13, 13, fill=RED, line=C(120, 20, 20)),      # reset the run
    108: play,                                                               # run
    115: lambda g: (folder(g), g.arrow((8, 13), (8, 3), GREEN)),              # up the tree
    116: lambda g: (folder(g), g.arrow((8, 1), (8, 12), GREEN)),              # the current object as root
    12: clipboard,                                                            # copy to the clipboard
    62: lambda g: magnifier(g, "-"),                                          # zoom out
    63: lambda g: magnifier(g, "+"),                                          # zoom in
    210: lambda g: magnifier(g, "+"),                                         # zoom in (view windows)
    211: lambda g: magnifier(g, "-"),                                         # zoom out (view windows)
    212: fit_window,                                                          # fit in the window
    213: one_to_one,                                                          # the picture's own resolution
    214: lambda g: (picture(g), g.rect(9, 9, 15, 15, fill=GOLD, line=C(150, 110, 20))),  # keep the picture
    215: lambda g: (clipboard(g), picture(g, 6, 7, 15, 15)),                   # the picture to the clipboard
    19: sliders,                                                              # options
    38: redraw,                                                               # redraw
    52: lambda g: (picture(g, 3, 4, 13, 12), dashed_rect(g, 1, 1, 15, 15, BLUE)),  # the full picture
    55: lambda g: (dashed_rect(g, 1, 2, 9, 9, RED), dashed_rect(g, 6, 6, 15, 14, BLUE)),  # component borders
    222: one_to_one,                                                          # view 1:1
    231: lambda g: bug(g, 1),                                                 # debugging buttons 1..3
    232: lambda g: bug(g, 2),
    233: lambda g: bug(g, 3),
    150: undo,
    151: lambda g: undo(g, True),
}

if __name__ == "__main__":
    out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "buttons")
    os.makedirs(out, exist_ok=True)
    for index, draw in sorted(ICONS.items()):
        g = Canvas()
        draw(g)
        with open(os.path.join(out, "%d.png" % index), "wb") as f:
            f.write(g.png())
