#!/usr/bin/python3
"""Draws the five screen pictures of the scale: MENU, FRUTAS1, FRUTAS2, VERDURAS1, VERDURAS2.

Needs Debian's python3-pil and fonts-dejavu-core (DejaVu Sans and DejaVu Sans Bold, under
the Bitstream Vera / DejaVu licence, see README.md):
    apt-get install python3-pil fonts-dejavu-core
Run from the repository root:
    /usr/bin/python3 firmware/assets/make_pictures.py [--preview docs/screen-pictures.png]
It overwrites the five .bmp files beside this script and checks them with
check_pictures.py. With --preview it also writes one PNG with the five pictures as the
panel shows them, scaled 2x.

Every picture is drawn here from shapes (ellipses, polygons, strokes, dots); the only
outside source is the font for the words. Drawing happens at 4x the screen's resolution
and is averaged down, so edges are smooth; words are rendered at screen size; the result
is reduced to the panel's 16 grey levels.

Each picture is a 4x4 grid laid out like the keypad: the key with scancode 0 is the top
left cell, 3 the top right, 12 the bottom left and 15 the bottom right. The BMP files are
written by hand (not by Pillow) so that the format is exactly the one lcd_putWallpaper
reads: 320x240, 4 bits per pixel, uncompressed, rows bottom-up, left pixel in the high
nibble, palette index 0 black to index 15 white.
"""
import math
import os
import random
import struct
import sys

from PIL import Image, ImageDraw, ImageFont

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import check_pictures  # noqa: E402  (stdlib-only checker beside this script)

W, H = 320, 240
S = 4                                   # supersampling factor of the drawing
FONT_DIR = "/usr/share/fonts/truetype/dejavu"
BOLD = os.path.join(FONT_DIR, "DejaVuSans-Bold.ttf")
REGULAR = os.path.join(FONT_DIR, "DejaVuSans.ttf")

# Grey levels are palette indices: 0 black ... 15 white (the panel shows index i as its
# grey level 15 - i, so the picture looks as drawn).
BLACK, INK, WHITE = 0, 1, 15

FRUTAS = ["LIMONES", "KIWI", "PAPAYA", "MANZANAS", "PI\u00d1A", "UVAS", "NARANJAS",
          "CEREZAS", "MANDARINA", "MELON", "PLATANOS", "PERAS", "AGUACATES"]
VERDURAS = ["CEBOLLAS", "PIMIENTO", "BERENJENA", "AJO", "YUCA", "LECHUGA", "ZANAHORIA",
            "CALABACIN", "PUERRO", "REPOLLO", "BRECOL", "TOMATE", "PEPINO", "PATATA"]

# Keys of the product pages: scancode -> slot; the page adds 10 to the slot.
SLOT_OF_KEY = {0: 0, 1: 1, 2: 2, 3: 3, 4: 4, 5: 5, 6: 6, 7: 7, 9: 8, 10: 9}
BACK_KEYS = (8, 12, 13)
NEXT_KEYS = (11, 14, 15)

# Product pages: the top 60 rows are kept white for the firmware's instruction box
# (x 5..204, y 5..54) and the clock (x 215..303, y 7..22); the four key rows below are
# 45 pixels high.
BAND = 60
ROW_H = 45


def g(index):
    """Palette index -> 8-bit grey of the drawing canvas."""
    return index * 17


def font(path, size):
    return ImageFont.truetype(path, size)


# ----------------------------------------------------------------------------------------
# Canvas and pen
# ----------------------------------------------------------------------------------------

class Canvas:
    """A 320x240 picture drawn at S times the size; words are added at screen size."""

    def __init__(self, background=WHITE):
        self.hi = Image.new("L", (W * S, H * S), g(background))
        self.draw = ImageDraw.Draw(self.hi)
        self.words = []

    def rect(self, x0, y0, x1, y1, c):
        """Fills screen pixels x0..x1-1, y0..y1-1."""
        self.draw.rectangle([x0 * S, y0 * S, x1 * S - 1, y1 * S - 1], fill=g(c))

    def rrect(self, x0, y0, x1, y1, r, fill, outline=None, width=1):
        self.draw.rounded_rectangle(
            [x0 * S, y0 * S, x1 * S - 1, y1 * S - 1], radius=r * S, fill=g(fill),
            outline=None if outline is None else g(outline), width=width * S)

    def dashed_hline(self, x0, x1, y, c, dash=3, gap=3):
        x = x0
        while x < x1:
            self.rect(x, y, min(x + dash, x1), y + 1, c)
            x += dash + gap

    def dashed_vline(self, y0, y1, x, c, dash=3, gap=3):
        y = y0
        while y < y1:
            self.rect(x, y, x + 1, min(y + dash, y1), c)
            y += dash + gap

    def dashed_frame(self, x0, y0, x1, y1, c):
        self.dashed_hline(x0, x1, y0, c)
        self.dashed_hline(x0, x1, y1 - 1, c)
        self.dashed_vline(y0, y1, x0, c)
        self.dashed_vline(y0, y1, x1 - 1, c)

    def word(self, cx, top, text, fnt, c=INK):
        """A word centred on x = cx whose capitals start at screen row `top`."""
        self.words.append((cx, top, text, fnt, c))

    def indices(self):
        """The finished picture as rows (top first) of palette indices 0..15."""
        lo = self.hi.resize((W, H), Image.BOX)
        d = ImageDraw.Draw(lo)
        for cx, top, text, fnt, c in self.words:
            x0, _, x1, _ = fnt.getbbox(text)
            cap_top = fnt.getbbox("H")[1]
            d.text((round(cx - (x1 - x0) / 2 - x0), top - cap_top), text, font=fnt,
                   fill=g(c))
        px = lo.load()
        return [[min(15, (px[x, y] + 8) // 17) for x in range(W)] for y in range(H)]


class Pen:
    """Draws shapes in local coordinates: (u, v) -> screen (ox + k*u, oy + k*v)."""

    def __init__(self, canvas, ox, oy, k=1.0, draw=None):
        self.cv, self.ox, self.oy, self.k = canvas, ox, oy, k
        self.d = draw or canvas.draw

    def at(self, dx, dy, scale=1.0):
        return Pen(self.cv, self.ox + self.k * dx, self.oy + self.k * dy,
                   self.k * scale, self.d)

    def P(self, pts):
        return [((self.ox + self.k * u) * S, (self.oy + self.k * v) * S) for u, v in pts]

    def w(self, width):
        return max(1, round(width * self.k * S))

    def shape(self, pts, fill, oc=INK, ow=1.0):
        self.d.polygon(self.P(pts), fill=g(fill))
        if ow:
            self.d.line(self.P(pts + pts[:1]), fill=g(oc), width=self.w(ow), joint="curve")

    def blob(self, shapes, fill, oc=INK, ow=1.0):
        """Several overlapping shapes filled as one, outlined only along their union."""
        for pts in shapes:
            self.d.polygon(self.P(pts), fill=g(oc))
            self.d.line(self.P(pts + pts[:1]), fill=g(oc), width=self.w(2 * ow),
                        joint="curve")
        for pts in shapes:
            self.d.polygon(self.P(pts), fill=g(fill))

    def line(self, pts, c, width=1.0):
        self.d.line(self.P(pts), fill=g(c), width=self.w(width), joint="curve")
        for u, v in (pts[0], pts[-1]):
            self.dot(u, v, width / 2, c)

    def stroke(self, pts, fill, width, oc=INK, ow=0.7):
        """A stalk or stem: a line of `fill` with an outline."""
        self.line(pts, oc, width + 2 * ow)
        self.line(pts, fill, width)

    def outline(self, pts, oc=INK, ow=1.0):
        self.d.line(self.P(pts + pts[:1]), fill=g(oc), width=self.w(ow), joint="curve")

    def dot(self, u, v, r, c):
        (x, y), = self.P([(u, v)])
        rr = r * self.k * S
        self.d.ellipse([x - rr, y - rr, x + rr, y + rr], fill=g(c))

    def clipped(self, mask_pts, paint):
        """Runs paint(pen) on a copy of the picture and keeps it only inside mask_pts."""
        layer = self.cv.hi.copy()
        paint(Pen(self.cv, self.ox, self.oy, self.k, ImageDraw.Draw(layer)))
        mask = Image.new("L", self.cv.hi.size, 0)
        ImageDraw.Draw(mask).polygon(self.P(mask_pts), fill=255)
        self.cv.hi.paste(layer, (0, 0), mask)


# Shape helpers, in local coordinates -----------------------------------------------------

def ell(cx, cy, rx, ry, ang=0.0, n=72):
    pts = [(cx + rx * math.cos(2 * math.pi * i / n), cy + ry * math.sin(2 * math.pi * i / n))
           for i in range(n)]
    return rot(pts, ang, cx, cy) if ang else pts


def circ(cx, cy, r, n=64):
    return ell(cx, cy, r, r, 0, n)


def polar(cx, cy, rfun, n=120, sx=1.0, sy=1.0):
    """rfun(phi): radius at angle phi, phi = 0 straight up, growing clockwise."""
    pts = []
    for i in range(n):
        phi = 2 * math.pi * i / n
        r = rfun(phi if phi <= math.pi else phi - 2 * math.pi)
        pts.append((cx + sx * r * math.sin(phi), cy - sy * r * math.cos(phi)))
    return pts


def rot(pts, ang, cx=0.0, cy=0.0):
    a = math.radians(ang)
    ca, sa = math.cos(a), math.sin(a)
    return [(cx + (u - cx) * ca - (v - cy) * sa, cy + (u - cx) * sa + (v - cy) * ca)
            for u, v in pts]


def shift(pts, dx, dy):
    return [(u + dx, v + dy) for u, v in pts]


def scale(pts, f, cx=0.0, cy=0.0):
    return [(cx + (u - cx) * f, cy + (v - cy) * f) for u, v in pts]


def bez(p0, p1, p2, n=24):
    return [((1 - t) ** 2 * p0[0] + 2 * (1 - t) * t * p1[0] + t * t * p2[0],
             (1 - t) ** 2 * p0[1] + 2 * (1 - t) * t * p1[1] + t * t * p2[1])
            for t in (i / n for i in range(n + 1))]


def tube(center, hw):
    """A closed outline around the polyline `center`, half width hw(s), s = 0..1 along it."""
    n = len(center)
    left, right = [], []
    for i, (u, v) in enumerate(center):
        a, b = center[max(0, i - 1)], center[min(n - 1, i + 1)]
        du, dv = b[0] - a[0], b[1] - a[1]
        ln = math.hypot(du, dv) or 1.0
        nu, nv = -dv / ln, du / ln
        h = hw(i / (n - 1))
        left.append((u + nu * h, v + nv * h))
        right.append((u - nu * h, v - nv * h))
    return left + right[::-1]


def leaf(cx, cy, length, width, ang):
    """A pointed leaf from (cx, cy) in direction ang (degrees, 0 = right)."""
    pts = []
    for i in range(21):
        t = i / 20
        pts.append((t * length, -width * math.sin(math.pi * t) ** 0.8))
    for i in range(19, 0, -1):
        t = i / 20
        pts.append((t * length, width * math.sin(math.pi * t) ** 0.8))
    return shift(rot(pts, ang), cx, cy)


def leaf_with_vein(p, cx, cy, length, width, ang, fill, vein):
    p.shape(leaf(cx, cy, length, width, ang), fill, ow=0.7)
    a = math.radians(ang)
    p.line([(cx, cy), (cx + 0.8 * length * math.cos(a), cy + 0.8 * length * math.sin(a))],
           vein, 0.5)


def speckle(p, seed, inside, n, r, c, box):
    """n dots of radius r at reproducible random places of `box` that pass inside(u, v)."""
    rnd = random.Random(seed)
    x0, y0, x1, y1 = box
    placed = 0
    for _ in range(n * 20):
        u, v = rnd.uniform(x0, x1), rnd.uniform(y0, y1)
        if inside(u, v):
            p.dot(u, v, r, c)
            placed += 1
            if placed == n:
                break


def in_ell(cx, cy, rx, ry):
    return lambda u, v: ((u - cx) / rx) ** 2 + ((v - cy) / ry) ** 2 < 1


# ----------------------------------------------------------------------------------------
# Fruit and vegetables. Each item is drawn around its own origin; a product's picture
# fills a box of about 64x30 around the origin of its pen.
# ----------------------------------------------------------------------------------------

def apple(p, tone=6):
    def r(phi):
        a = abs(phi)
        return 10 * (1 - 0.2 * math.exp(-(a / 0.42) ** 2)) * \
            (1 - 0.07 * math.exp(-((a - math.pi) / 0.55) ** 2))
    body = polar(0, 0, r, sy=0.95)
    p.line(bez((0, -7), (0.3, -10), (2, -12.5)), INK, 2.0)
    p.line(bez((0, -7), (0.3, -10), (2, -12.5)), 5, 0.8)
    p.shape(body, tone)
    p.shape(ell(-4.2, -2.5, 1.8, 3.4, 20), min(15, tone + 6), ow=0)
    leaf_with_vein(p, 1.5, -10.5, 7, 2.2, -20, 8, 11)


def lemon(p, tone=12, ang=-15):
    pts = []
    for i in range(96):
        t = 2 * math.pi * i / 96
        c, s = math.cos(t), math.sin(t)
        f = 1 + 0.2 * abs(c) ** 14
        pts.append((12.5 * c * f, 8.2 * s))
    pts = rot(pts, ang)
    p.shape(pts, tone)
    speckle(p, 11, in_ell(0, 0, 10, 6.5), 18, 0.35, tone - 2, (-11, -8, 11, 8))
    p.shape(rot(ell(-3, -3.8, 4.5, 1.6), ang), 15, ow=0)


def kiwi_whole(p):
    body = ell(0, 0, 12.5, 9.5)
    p.shape(body, 6)
    rnd = random.Random(3)
    for i in range(44):
        a = 2 * math.pi * i / 44
        u, v = 12.5 * math.cos(a), 9.5 * math.sin(a)
        p.line([(u, v), (u * 1.09 + rnd.uniform(-0.4, 0.4), v * 1.1)], 4, 0.45)
    speckle(p, 5, in_ell(0, 0, 11, 8), 40, 0.35, 4, (-12, -9, 12, 9))
    speckle(p, 6, in_ell(0, 0, 11, 8), 14, 0.35, 8, (-12, -9, 12, 9))
    p.shape(ell(-4, -4.5, 4, 1.5, -10), 8, ow=0)


def kiwi_slice(p, r=9.5):
    p.shape(circ(0, 0, r), 5)
    p.shape(circ(0, 0, r * 0.86), 9, ow=0)
    for i in range(18):
        a = 2 * math.pi * i / 18
        p.line([(r * 0.3 * math.cos(a), r * 0.3 * math.sin(a)),
                (r * 0.78 * math.cos(a), r * 0.78 * math.sin(a))], 11, 0.45)
    p.shape(ell(0, 0, r * 0.28, r * 0.22), 14, ow=0)
    for i in range(16):
        a = 2 * math.pi * (i + 0.5) / 16
        p.dot(r * 0.42 * math.cos(a), r * 0.42 * math.sin(a), 0.55, BLACK)


def papaya_half(p):
    def egg(rx, ry, dx=0.0, bulge=0.3):
        return [(dx + rx * math.cos(t), ry * math.sin(t) * (1 + bulge * math.cos(t)))
                for t in (2 * math.pi * i / 96 for i in range(96))]
    p.line([(-24, 0), (-27, -0.8)], 4, 1.8)
    p.shape(egg(24, 10.5), 7)
    p.shape(scale(egg(24, 10.5), 0.88, 0.5, 0), 10, ow=0)
    cavity = egg(14, 5.6, 3.5, 0.35)
    p.shape(cavity, 5, oc=4, ow=0.5)
    for i in range(-6, 7):
        for j in range(-2, 3):
            u = 3.5 + i * 2.1 + (j % 2) * 1.05
            v = j * 2.0
            t = (u - 3.5) / 14
            if t * t + (v / (5.6 * (1 + 0.35 * t))) ** 2 < 0.78:
                p.dot(u, v, 0.95, INK)
                p.dot(u - 0.3, v - 0.35, 0.3, 8)


def pineapple(p):
    body = ell(0, 5.5, 8.5, 10)
    for a, ln in ((-62, 9), (62, 9), (-38, 12), (38, 12), (-14, 14), (14, 14), (0, 15)):
        p.shape(leaf(0, -3.5, ln, 2.2, -90 + a), 5, ow=0.7)

    def hatch(q):
        for c in range(-40, 41, 4):
            q.line([(c - 20, -20), (c + 20, 20)], 4, 0.7)
            q.line([(c + 20, -20), (c - 20, 20)], 4, 0.7)
        for i in range(-6, 7):
            for j in range(-6, 7):
                q.dot(i * 4, 7.5 + j * 4, 0.5, 12)
    p.shape(body, 9, ow=0)
    p.clipped(body, hatch)
    p.outline(body)


def grapes(p, tone=5):
    p.line(bez((0, -9), (0.5, -13), (3, -15)), 3, 1.4)
    leaf_pts = [ell(6.5, -12, 3.2, 2.6), ell(9.5, -14, 2.6, 2.3), ell(9.5, -10, 2.6, 2.3)]
    p.blob(leaf_pts, 8, ow=0.6)
    p.line([(4, -12), (10, -13)], 11, 0.4)
    rows = [(-8.5, 4), (-3.2, 3), (2.1, 3), (7.2, 2), (12, 1)]
    widths = {4: [-9, -3, 3, 9], 3: [-6, 0, 6], 2: [-3, 3], 1: [0]}
    for ri, (v, n) in enumerate(rows):
        for u in widths[n]:
            uu = u + (1.5 if ri == 2 else 0)
            p.shape(circ(uu, v, 3.5, 32), tone, ow=0.8)
            p.dot(uu - 1.1, v - 1.2, 0.8, tone + 6)


def orange(p, tone=9, r=10.5):
    p.shape(circ(0, 0, r), tone)
    speckle(p, 21, lambda u, v: u * u + v * v < (r - 1) ** 2, 30, 0.35, tone - 2,
            (-r, -r, r, r))
    p.shape(ell(-r * 0.4, -r * 0.38, r * 0.22, r * 0.14, -35), tone + 4, ow=0)
    p.dot(0, -r + 0.6, 0.9, 4)
    leaf_with_vein(p, 0.5, -r + 0.5, 7, 2.1, -35, 5, 9)


def orange_half(p, r=9.5):
    p.shape(circ(0, 0, r), 8)
    p.shape(circ(0, 0, r * 0.88), 14, ow=0)
    p.shape(circ(0, 0, r * 0.8), 10, ow=0)
    for i in range(10):
        a = 2 * math.pi * i / 10
        p.line([(0, 0), (r * 0.8 * math.cos(a), r * 0.8 * math.sin(a))], 14, 0.6)
    p.dot(0, 0, 1.2, 14)


def cherries(p):
    p.line(bez((-5, 0), (-3.5, -8), (2, -13)), 2, 1.1)
    p.line(bez((5, 1), (4.5, -6), (2, -13)), 2, 1.1)
    leaf_with_vein(p, 2, -13, 10, 2.8, -12, 8, 11)
    for cx, cy in ((-5.5, 5.5), (5.5, 6.5)):
        p.shape(circ(cx, cy, 6.3), 3)
        p.shape(ell(cx - 2.3, cy - 2, 1.4, 1.0, -30), 11, ow=0)
        p.dot(cx, cy - 5.7, 0.7, INK)


def mandarin(p, tone=8):
    p.shape(ell(0, 0, 11, 8), tone)
    speckle(p, 31, in_ell(0, 0, 10, 7), 24, 0.35, tone - 2, (-11, -8, 11, 8))
    p.shape(ell(-4.5, -3.5, 2.5, 1.2, -15), tone + 4, ow=0)
    p.dot(0, -7.4, 0.9, 3)
    leaf_with_vein(p, 0, -7.5, 8, 2.3, -155, 5, 9)
    leaf_with_vein(p, 0, -7.5, 7, 2.1, -35, 5, 9)


def melon(p):
    body = ell(0, 0, 16, 11)
    p.shape(body, 11)

    def stripes(q):
        rnd = random.Random(41)
        for _ in range(26):
            u, v = rnd.uniform(-15, 15), rnd.uniform(-10, 10)
            q.shape(ell(u, v, rnd.uniform(1.4, 3), rnd.uniform(0.6, 1.3), rnd.uniform(-20, 20)),
                    8, ow=0)
        for o in (-0.66, -0.33, 0, 0.33, 0.66):
            q.line([(16 * math.cos(t), o * 11 * math.sin(t))
                    for t in (math.pi * i / 40 for i in range(41))], 6, 0.6)
    p.clipped(body, stripes)
    p.outline(body)
    p.line([(16, 0), (18.5, -1)], 4, 1.5)


def melon_wedge(p):
    outer = [(14 * math.cos(math.radians(a)), -5 + 14 * math.sin(math.radians(a)))
             for a in range(15, 166, 5)]
    inner = [(11.5 * math.cos(math.radians(a)), -5 + 11.5 * math.sin(math.radians(a)))
             for a in range(18, 163, 5)]
    p.shape(outer, 8)
    p.shape([(inner[0][0], outer[0][1])] + inner + [(inner[-1][0], outer[-1][1])], 13,
            ow=0)
    p.line([(outer[0][0], outer[0][1]), (outer[-1][0], outer[-1][1])], INK, 1.0)
    for u in range(-8, 9, 2):
        p.shape(ell(u, outer[0][1] + 1.6, 0.9, 0.5, 90), 5, ow=0)


def bananas(p):
    """A bunch of three, hanging from the stalk at the origin."""
    for ang, length in ((-24, 30), (-8, 32), (8, 31)):
        center = rot(bez((0, 0), (length * 0.45, length * 0.45), (length, length * 0.05), 40),
                     ang)
        p.shape(tube(center, lambda s: 0.9 + 4.2 * math.sin(math.pi * min(1.0, s * 1.05)) ** 0.6),
                12)
        p.line(shift(center[5:-5], 0, -0.8), 9, 0.5)
        p.dot(center[-1][0], center[-1][1], 1.2, 3)
    p.stroke([(-4.5, -3.5), (0.5, 0.5)], 6, 2.6)


def pear(p, tone=11):
    shapes = [circ(0, -5, 5, 48), circ(0, 4.5, 8.5, 64),
              [(-4.6, -5.5), (4.6, -5.5), (8, 2.5), (-8, 2.5)]]
    p.line(bez((0, -9.5), (0.5, -12), (2, -14)), 2, 1.2)
    leaf_with_vein(p, 1.2, -12.5, 6.5, 2.0, -25, 7, 10)
    p.blob(shapes, tone)
    p.shape(ell(-3.6, 3.5, 1.7, 3.4, 10), 14, ow=0)
    speckle(p, 51, in_ell(0, 4, 7, 7), 10, 0.35, tone - 3, (-8, -3, 8, 12))


def avocado_shapes(f=1.0):
    return [scale(circ(0, -5, 6, 48), f), scale(circ(0, 5, 9.5, 64), f),
            scale([(-5.6, -5.5), (5.6, -5.5), (9.2, 3), (-9.2, 3)], f)]


def avocado_whole(p):
    p.blob(avocado_shapes(), 3)
    speckle(p, 61, in_ell(0, 3, 8, 9), 30, 0.45, 5, (-9, -10, 9, 14))
    p.shape(ell(-4, 2, 1.5, 4, 10), 6, ow=0)


def avocado_half(p):
    p.blob(avocado_shapes(), 3)
    for s in avocado_shapes(0.85):
        p.shape(shift(s, 0, 0.3), 10, ow=0)
    for s in avocado_shapes(0.62):
        p.shape(shift(s, 0, 1.4), 12, ow=0)
    p.shape(circ(0, 4.5, 5.2), 5)
    p.shape(ell(-1.8, 2.8, 1.6, 1.1, -30), 9, ow=0)


def onion(p, tone=9):
    r = lambda phi: 10 * (1 + 0.55 * max(0.0, math.cos(phi)) ** 7)
    body = polar(0, 1, r, sy=0.92)
    top = body[0]
    p.line([top, (top[0] + 0.5, top[1] - 3.5)], 6, 1.5)
    for u in (-3, -1, 1, 3):
        p.line([(u * 0.6, 10.2), (u * 1.1, 12.6)], 5, 0.5)
    p.shape(body, tone)
    for o in (-0.7, -0.35, 0, 0.35, 0.7):
        p.line(bez((o * 4, 10.2), (o * 17, 2), (0, top[1] + 0.5)), tone - 3, 0.55)
    p.shape(ell(-4.5, 1, 1.3, 3.5, 15), tone + 4, ow=0)


def onion_half(p):
    r = lambda phi: 9 * (1 + 0.45 * max(0.0, math.cos(phi)) ** 7)
    body = polar(0, 1, r, sy=0.9)
    p.shape(body, 8)
    p.shape(scale(body, 0.9, 0, 1.2), 14, ow=0)
    for f in (0.72, 0.52, 0.32):
        inner = scale(body, f, 0, 2)
        p.d.line(p.P(inner + inner[:1]), fill=g(10), width=p.w(0.6), joint="curve")
    p.dot(0, 2.5, 0.8, 10)


def garlic(p):
    def r(phi):
        return 10.5 * (1 + 0.38 * max(0.0, math.cos(phi)) ** 5) * (1 + 0.05 * abs(math.sin(3 * phi)))
    body = [(u, min(v, 8.5)) for u, v in polar(0, 1, r, sy=0.95)]
    top = body[0]
    p.line([top, (top[0] + 0.4, top[1] - 3.5)], 9, 1.6)
    p.line([top, (top[0] + 0.4, top[1] - 3.5)], 12, 0.7)
    for u in (-4, -2, 0, 2, 4):
        p.line([(u, 8.8), (u * 1.2, 11)], 7, 0.5)
    p.shape(body, 14)
    for o in (-0.75, -0.38, 0, 0.38, 0.75):
        p.line(bez((o * 8, 8.5), (o * 19, 0), (0, top[1] + 0.8)), 9, 0.65)
    p.line([(-8.5, 8.5), (8.5, 8.5)], 10, 0.6)


def garlic_clove(p):
    pts = []
    for i in range(64):
        t = 2 * math.pi * i / 64
        c, s = math.cos(t), math.sin(t)
        v = 6 * s * (1 + 0.3 * abs(s) ** 6 * (1 if s < 0 else 0))
        u = 3.5 * c + 1.2 * (1 - (v / 6) ** 2)
        pts.append((u, v))
    p.shape(pts, 14)
    p.line([(1.2, -5.5), (2, 5)], 11, 0.5)


def pepper(p, tone=5):
    lobes = [ell(-5.2, 2, 5.6, 9.5), ell(0, 3, 5, 10), ell(5.2, 2, 5.6, 9.5),
             ell(0, -4.5, 10.2, 4.5)]
    p.blob(lobes, tone)
    for u in (-2.6, 2.6):
        p.line(bez((u, 0), (u * 1.2, 7), (u * 0.9, 12.2)), tone - 2, 0.6)
    p.shape(ell(-6, -0.5, 1.2, 4.5, 8), tone + 5, ow=0)
    p.shape(ell(3.4, 0.5, 0.8, 3, -5), tone + 4, ow=0)
    p.shape(ell(0, -8.3, 5, 2.1), 8, ow=0.8)
    p.stroke(bez((0, -9), (0.5, -13), (3.5, -14.5), 12), 8, 2.2)


def eggplant(p):
    p.blob([ell(6, 1, 13.5, 8.8, 8), ell(-9.5, -2.2, 8.5, 5.6, 14)], 3)
    p.shape(ell(3, -4.2, 8, 1.5, 6), 8, ow=0)
    p.shape(ell(-10, -5, 3, 1, 14), 7, ow=0)
    cal = []
    for i in range(10):
        a = math.pi * 2 * i / 10
        rr = 6.5 if i % 2 == 0 else 2.5
        cal.append((-16 + rr * 0.8 * math.cos(a), -4.2 + rr * 0.75 * math.sin(a)))
    p.shape(cal, 8, ow=0.7)
    p.stroke(bez((-17, -4.5), (-21, -5.5), (-24, -8.5), 10), 8, 2.2)


def cassava_root(p, seed, length=50, thick=5.5, tone=6):
    center = bez((-length / 2, 0), (0, -4), (length / 2, 3), 40)
    body = tube(center, lambda s: 0.5 + thick * (1 - s) ** 0.55)
    p.shape(body, tone)
    rnd = random.Random(seed)
    for i in range(3, 38, 4):
        u, v = center[i]
        h = 0.5 + thick * (1 - i / 40) ** 0.55
        p.line([(u - 0.6, v - h * 0.8), (u + 0.4 + rnd.uniform(-0.5, 0.5), v + h * 0.8)],
               tone - 2, 0.6)
    u0, v0 = center[0]
    p.shape(ell(u0, v0, 2.2, thick + 0.3, 8), 14, ow=0.9)
    p.shape(ell(u0, v0, 1.3, thick * 0.65, 8), 12, ow=0)
    p.dot(u0, v0, 0.7, 9)


def cassava(p):
    cassava_root(p.at(4, -5, 0.9), 71, tone=7)
    cassava_root(p.at(-2, 4), 72)


def wavy(cx, cy, rx, ry, lobes, amp, phase=0.0, n=180):
    pts = []
    for i in range(n):
        t = 2 * math.pi * i / n
        f = 1 + amp * abs(math.sin(lobes * t / 2 + phase)) - amp / 2
        pts.append((cx + rx * f * math.cos(t), cy + ry * f * math.sin(t)))
    return pts


def lettuce(p):
    p.shape(wavy(0, 3, 21, 11.5, 14, 0.16), 7)
    for a in (-60, -25, 25, 60):
        p.line([(0, 12), (19 * math.sin(math.radians(a)), 3 - 8 * math.cos(math.radians(a)))],
               9, 0.6)
    p.shape(wavy(0, 1, 15, 10.5, 12, 0.14, 0.7), 10)
    for a in (-45, 0, 45):
        p.line([(0, 11), (12 * math.sin(math.radians(a)), 1 - 8 * math.cos(math.radians(a)))],
               12, 0.6)
    p.shape(wavy(0, 0, 9, 7.5, 9, 0.16, 0.2), 12)
    p.line(bez((-4, 5), (0, -1), (4, 5)), 10, 0.6)


def carrot(p):
    center = [(-18 + 40 * t, -6 + 13 * t + 1.5 * math.sin(math.pi * t)) for t in
              (i / 40 for i in range(41))]
    body = tube(center, lambda s: 0.4 + 5.2 * (1 - s) ** 0.75)
    for ang, ln in ((-165, 11), (-140, 13), (-115, 11)):
        a = math.radians(ang)
        x1, y1 = -18 + ln * math.cos(a), -6 + ln * math.sin(a)
        p.line([(-18, -6), (x1, y1)], 3, 0.9)
        for t in (0.45, 0.7, 0.95):
            lx, ly = -18 + t * ln * math.cos(a), -6 + t * ln * math.sin(a)
            p.shape(ell(lx, ly, 2.2, 1.1, ang + 60), 6, ow=0.5)
            p.shape(ell(lx, ly, 2.2, 1.1, ang - 60), 6, ow=0.5)
    p.shape(body, 8)
    for i in range(5, 36, 5):
        u, v = center[i]
        h = 0.4 + 5.2 * (1 - i / 40) ** 0.75
        side = 1 if (i // 5) % 2 else -1
        p.line([(u - 0.8, v + side * h * 0.15), (u + 0.6, v + side * h * 0.75)], 5, 0.55)
    p.shape(ell(-9, -5.5, 5, 0.8, 18), 11, ow=0)


def zucchini(p):
    center = bez((-22, -3), (0, 1), (18, 5), 30)
    body = tube(center, lambda s: 5.2 * min(1.0, (s / 0.06) ** 0.5, ((1 - s) / 0.1) ** 0.5) + 0.3)
    p.stroke([(-22, -3), (-27, -5.5)], 10, 3.2)
    p.shape(body, 4)

    def marks(q):
        rnd = random.Random(81)
        for o in (-2.8, 0, 2.8):
            q.line(shift(center, 0, o), 6, 0.6)
        for _ in range(40):
            i = rnd.randrange(2, 28)
            u, v = center[i]
            q.shape(ell(u + rnd.uniform(-1, 1), v + rnd.uniform(-4, 4), 0.9, 0.35, 8), 10, ow=0)
    p.clipped(body, marks)
    p.outline(body)
    p.shape(circ(20, -5, 6.2), 4)
    p.shape(circ(20, -5, 5.3), 13, ow=0)
    for i in range(12):
        a = 2 * math.pi * i / 12
        p.dot(20 + 2.6 * math.cos(a), -5 + 2.6 * math.sin(a), 0.45, 9)


def leek(p):
    for tip, ang_w in (((28, -12), 3.6), ((30, -3), 3.8), ((27, 7), 3.4)):
        c = bez((4, 0), ((4 + tip[0]) / 2, tip[1] * 0.3), tip, 20)
        p.shape(tube(c, lambda s, w=ang_w: 0.3 + w * (1 - s ** 2)), 5, ow=0.8)
        p.line(c[2:-3], 8, 0.5)
    shaft = tube([(-27 + 36 * t, 2.5 - 2.5 * t) for t in (i / 20 for i in range(21))],
                 lambda s: 3.8 + 0.4 * s)
    p.shape(shaft, 14)

    def tint(q):
        q.shape([(-4, -8), (12, -8), (12, 8), (-4, 8)], 11, ow=0)
        q.shape([(-10, -8), (-4, -8), (-4, 8), (-10, 8)], 12, ow=0)
        for o in (-1.5, 1.2):
            q.line([(-26, 2.5 + o), (5, 0.3 + o)], 12, 0.4)
    p.clipped(shaft, tint)
    p.outline(shaft)
    for v in (-1.5, 0.5, 2.5, 4.5, 6.5):
        p.line([(-27.5, 2.5 + (v - 2.5) * 0.5), (-31, v)], 7, 0.5)


def cabbage(p):
    head = circ(0, 0, 12.5)
    p.shape(wavy(0, 3, 15.5, 11, 10, 0.12), 8)
    p.shape(head, 11)

    def leaves(q):
        for cx, cy, ang, side in ((0, -6.5, 0, 0), (-6, 3, 25, -1), (6, 3, -25, 1)):
            q.shape(ell(cx, cy, 8.5, 11, ang), 12, oc=7, ow=0.6)
            top = rot([(0, -10)], ang)[0]
            q.line(bez((cx, cy + 10), (cx + side * 1.5, cy), (cx + top[0], cy + top[1])), 15,
                   0.9)
            for t in (0.35, 0.6):
                u = cx + top[0] * (t - 0.5) * 1.6
                v = cy + 10 - 20 * t
                for d in (-1, 1):
                    q.line(bez((u, v), (u + d * 3, v - 1), (u + d * 5.5, v - 4)), 14, 0.5)
    p.clipped(head, leaves)
    p.outline(head)


def broccoli(p):
    stalk = [(-3.5, 14), (3.5, 14), (4.5, 3), (9, -1), (6, -1), (1, 2), (-1, 2),
             (-6, -1), (-9, -1), (-4.5, 3)]
    p.shape(stalk, 11)
    florets = [(-11, -1, 5.5), (-6, -7, 6.3), (1, -9.5, 6.5), (8, -6.5, 6.2), (12.5, 0, 5),
               (-0.5, -1.5, 6.5)]
    p.blob([circ(u, v, r, 40) for u, v, r in florets], 6)
    rnd = random.Random(91)
    for u, v, r in florets:
        for _ in range(14):
            a, rr = rnd.uniform(0, 2 * math.pi), r * math.sqrt(rnd.uniform(0, 0.8))
            p.dot(u + rr * math.cos(a), v + rr * math.sin(a), 0.75, 4)
        p.dot(u - r * 0.35, v - r * 0.35, 0.9, 9)
    for u, v, r in florets[1:5]:
        p.line([(u - r * 0.6, v + r * 0.75), (u + r * 0.6, v + r * 0.75)], 4, 0.4)


def tomato(p, tone=5, f=1.0):
    body = polar(0, 0, lambda phi: 11.5 * f * (1 + 0.035 * math.cos(5 * phi)), sy=0.88)
    p.shape(body, tone)
    p.shape(ell(-5 * f, -3 * f, 2.6 * f, 1.5 * f, -30), tone + 6, ow=0)
    star = []
    for i in range(10):
        a = 2 * math.pi * i / 10 - math.pi / 2
        rr = (6 if i % 2 == 0 else 1.8) * f
        star.append((rr * math.cos(a), -8.5 * f + 0.6 * rr * math.sin(a)))
    p.shape(star, 4, ow=0.6)
    p.stroke([(0, -8.8 * f), (0.6, -12 * f)], 6, 1.4 * f)


def cucumber(p, seed=101):
    center = bez((-26, 2), (0, -3), (26, 0), 40)
    body = tube(center, lambda s: 0.3 + 4.6 * min(1.0, (s / 0.08) ** 0.5, ((1 - s) / 0.08) ** 0.5))
    p.shape(body, 6)

    def marks(q):
        for o in (-2.2, 0.6):
            q.line(shift(center, 0, o), 8, 0.7)
        rnd = random.Random(seed)
        for _ in range(34):
            u, v = center[rnd.randrange(3, 38)]
            vv = v + rnd.uniform(-3.8, 3.8)
            q.dot(u, vv, 0.45, 3)
            q.dot(u + 0.3, vv - 0.3, 0.2, 11)
    p.clipped(body, marks)
    p.outline(body)
    p.stroke([center[-1], (center[-1][0] + 2, center[-1][1] - 0.5)], 8, 1.2)


def potato(p, seed, rx=12, ry=8.5, ang=0):
    rnd = random.Random(seed)
    a1, a2 = rnd.uniform(0, 6), rnd.uniform(0, 6)
    pts = []
    for i in range(90):
        t = 2 * math.pi * i / 90
        f = 1 + 0.06 * math.sin(3 * t + a1) + 0.04 * math.sin(5 * t + a2)
        pts.append((rx * f * math.cos(t), ry * f * math.sin(t)))
    pts = rot(pts, ang)
    p.shape(pts, 9)
    speckle(p, seed + 1, in_ell(0, 0, rx * 0.85, ry * 0.8), 16, 0.35, 7, (-rx, -ry, rx, ry))
    for _ in range(4):
        u, v = rnd.uniform(-rx * 0.6, rx * 0.6), rnd.uniform(-ry * 0.5, ry * 0.5)
        p.line([(u - 1, v), (u, v + 0.5), (u + 1, v)], 4, 0.55)
    p.shape(rot(ell(-rx * 0.35, -ry * 0.45, rx * 0.3, ry * 0.12), ang), 11, ow=0)


# The products' pictures, each filling a 64x30 box around the pen's origin ---------------

def pic_limones(p):
    lemon(p.at(9, 2), tone=11, ang=20)
    lemon(p.at(-8, -1), ang=-12)
    leaf_with_vein(p, 1, -11, 10, 2.6, -5, 7, 10)


def pic_kiwi(p):
    kiwi_whole(p.at(-9, -1))
    kiwi_slice(p.at(11, 3))


def pic_papaya(p):
    papaya_half(p.at(1, 0))


def pic_manzanas(p):
    apple(p.at(10, 1.5), tone=9)
    apple(p.at(-9, 2), tone=5)


def pineapple_slice(p, r=8):
    p.shape(circ(0, 0, r), 8)
    p.shape(circ(0, 0, r * 0.84), 12, ow=0)
    for i in range(12):
        a = 2 * math.pi * i / 12
        p.line([(r * 0.3 * math.cos(a), r * 0.3 * math.sin(a)),
                (r * 0.75 * math.cos(a), r * 0.75 * math.sin(a))], 10, 0.5)
    p.shape(circ(0, 0, r * 0.28), 14, ow=0.6)


def pic_pina(p):
    pineapple(p.at(-5, -0.5))
    pineapple_slice(p.at(11, 7.5))


def pic_uvas(p):
    grapes(p.at(9, 0.5, 0.9), tone=9)
    grapes(p.at(-7, 1.5))


def pic_naranjas(p):
    orange(p.at(-9, 2))
    orange_half(p.at(12, 4))


def pic_cerezas(p):
    cherries(p.at(8, 0, 0.9))
    cherries(p.at(-7, 1.5))


def pic_mandarina(p):
    mandarin(p.at(10, 3.5, 0.9), tone=7)
    mandarin(p.at(-8, 4))


def pic_melon(p):
    melon(p.at(-10, 1))
    melon_wedge(p.at(17, 3, 0.85))


def pic_platanos(p):
    bananas(p.at(-15, -7))


def pic_peras(p):
    pear(p.at(10, 1.5, 0.9), tone=9)
    pear(p.at(-8, 0.5))


def pic_aguacates(p):
    avocado_whole(p.at(-9, -0.5, 0.95))
    avocado_half(p.at(9, 0.5, 0.95))


def pic_cebollas(p):
    onion(p.at(-8, 0))
    onion_half(p.at(12, 2, 0.95))


def pic_pimiento(p):
    pepper(p.at(10, 2, 0.85), tone=9)
    pepper(p.at(-7, 1.5))


def pic_berenjena(p):
    eggplant(p.at(2, 0.5))


def pic_ajo(p):
    garlic(p.at(-5, 1))
    garlic_clove(p.at(14, 4, 1.1))


def pic_yuca(p):
    cassava(p.at(0, 1))


def pic_lechuga(p):
    lettuce(p.at(0, 0.5))


def pic_zanahoria(p):
    carrot(p.at(3, 1))


def pic_calabacin(p):
    zucchini(p.at(-1, 2))


def pic_puerro(p):
    leek(p.at(-1, 1.5))


def pic_repollo(p):
    cabbage(p.at(0, 1))


def pic_brecol(p):
    broccoli(p.at(0, 0.5, 0.95))


def pic_tomate(p):
    tomato(p.at(9, 3.5, 0.85), tone=6)
    tomato(p.at(-7, 2.5))


def pic_pepino(p):
    cucumber(p.at(2, -3.5, 0.9), seed=102)
    cucumber(p.at(-2, 3.5))


def pic_patata(p):
    potato(p.at(10, -1), 111, 10, 7.5, -20)
    potato(p.at(-8, 2), 113, 12, 8.5, 12)


FRUIT_PICTURES = [pic_limones, pic_kiwi, pic_papaya, pic_manzanas, pic_pina, pic_uvas,
                  pic_naranjas, pic_cerezas, pic_mandarina, pic_melon, pic_platanos,
                  pic_peras, pic_aguacates]
VEGETABLE_PICTURES = [pic_cebollas, pic_pimiento, pic_berenjena, pic_ajo, pic_yuca,
                      pic_lechuga, pic_zanahoria, pic_calabacin, pic_puerro, pic_repollo,
                      pic_brecol, pic_tomate, pic_pepino, pic_patata]


# ----------------------------------------------------------------------------------------
# Signs: arrows and the gear
# ----------------------------------------------------------------------------------------

def arrow(p, direction=-1, tone=3):
    pts = [(-12, 0), (-2, -9), (-2, -4), (12, -4), (12, 4), (-2, 4), (-2, 9)]
    if direction > 0:
        pts = [(-u, v) for u, v in pts]
    p.shape(pts, tone)


def gear(p, r_out=12.0, teeth=8, tone=6, ang0=0.0):
    r_in = r_out * 0.76
    pts = []
    pitch = 2 * math.pi / teeth
    for i in range(teeth):
        a = ang0 + i * pitch
        for da, rr in ((-0.5, r_in), (-0.3, r_in), (-0.2, r_out), (0.2, r_out),
                       (0.3, r_in), (0.5, r_in)):
            t = a + da * pitch
            pts.append((rr * math.cos(t), rr * math.sin(t)))
    p.shape(pts, tone)
    p.shape(circ(0, 0, r_out * 0.52), tone + 3, ow=0.8)
    p.shape(circ(0, 0, r_out * 0.24), WHITE, ow=0.8)


# ----------------------------------------------------------------------------------------
# The pictures
# ----------------------------------------------------------------------------------------

def menu():
    cv = Canvas(WHITE)
    word_font = font(BOLD, 20)
    # Three areas: fruit (keys 0 1 4 5 8 9 12 13) on the left half, vegetables
    # (2 3 6 7 10 11) top right, configuration (14 15) bottom right.
    for (x0, y0, x1, y1), fill in (((1, 1, 159, 239), 14), ((161, 1, 319, 179), WHITE),
                                   ((161, 181, 319, 239), 12)):
        cv.rrect(x0, y0, x1, y1, 7, fill, outline=2, width=2)
    # light dividers between the keys inside each area
    cv.dashed_vline(4, 236, 80, 11)
    for y in (60, 120, 180):
        cv.dashed_hline(4, 157, y, 11)
    cv.dashed_vline(26, 177, 240, 12)
    for y in (60, 120):
        cv.dashed_hline(164, 317, y, 12)
    for y0 in (184, 229):
        cv.dashed_vline(y0, y0 + 7, 240, 9)

    def item(picture, key, box_w=66, box_h=50):
        r, c = divmod(key, 4)
        draw_fitted(cv, picture, 80 * c + 40, 60 * r + 30, box_w, box_h, largest=2.4)

    # fruit: the word on the top row, a fruit on each key below
    cv.rrect(18, 24, 142, 54, 6, WHITE, outline=3, width=1)
    cv.word(80, 32, "FRUTAS", word_font)
    item(apple, 4)
    item(bananas, 5)
    item(orange, 8)
    item(grapes, 9)
    item(pear, 12)
    item(pineapple, 13, box_h=44)

    # vegetables: the word under the clock line (x 215..303, y 7..22), which stays white
    cv.rrect(170, 26, 310, 55, 6, WHITE, outline=3, width=1)
    cv.word(240, 33, "VERDURAS", word_font)
    item(broccoli, 6)
    item(tomato, 7)
    item(carrot, 10)
    item(pepper, 11)

    # configuration
    p = Pen(cv, 0, 0, 1)
    gear(p.at(184, 204, 1.3), tone=6)
    gear(p.at(204, 224, 0.75), teeth=6, tone=9, ang0=0.3)
    cv.word(265, 206, "CONFIGURACION", font(BOLD, 10))
    return cv


def fit(picture, box_w, box_h, largest=1.15):
    """Scale and centre that make picture(pen) fill a box_w x box_h box: (k, du, dv)."""
    scratch = Canvas(WHITE)
    picture(Pen(scratch, W / 2, H / 2, 1))
    ink = scratch.hi.point(lambda v: 255 if v < 250 else 0)
    x0, y0, x1, y1 = (c / S for c in ink.getbbox())
    k = min(box_w / (x1 - x0), box_h / (y1 - y0), largest)
    return k, (x0 + x1) / 2 - W / 2, (y0 + y1) / 2 - H / 2


def draw_fitted(cv, picture, cx, cy, box_w, box_h, largest=1.15):
    k, du, dv = fit(picture, box_w, box_h, largest)
    picture(Pen(cv, cx - k * du, cy - k * dv, k))


def l_plate(cv, rects, fill, outline):
    """Rounded rectangles filled as one plate, outlined along their union."""
    for x0, y0, x1, y1 in rects:
        cv.rrect(x0, y0, x1, y1, 6, outline)
    for x0, y0, x1, y1 in rects:
        cv.rrect(x0 + 1, y0 + 1, x1 - 1, y1 - 1, 5, fill)


def product_page(names, pictures, page, category):
    cv = Canvas(WHITE)
    name_font = font(BOLD, 10)
    nav_small = font(BOLD, 10)
    nav_big = font(BOLD, 12)
    first = 10 * page

    def cell(key):
        r, c = divmod(key, 4)
        return 80 * c, BAND + ROW_H * r, 80 * c + 80, BAND + ROW_H * (r + 1)

    ym = BAND + 2 * ROW_H          # row of keys 8..11
    yb = BAND + 3 * ROW_H          # row of keys 12..15
    p = Pen(cv, 0, 0, 1)

    # back to the menu: keys 8, 12, 13 as one L-shaped plate
    l_plate(cv, [(2, ym + 2, 78, 238), (2, yb + 2, 158, 238)], 12, 3)
    cv.dashed_hline(6, 75, yb, 10)
    for y0 in (yb + 4, yb + 33):
        cv.dashed_vline(y0, y0 + 7, 80, 10)
    arrow(p.at(40, ym + 11, 0.7), -1)
    cv.word(40, ym + 22, "VOLVER", nav_small)
    cv.word(40, ym + 33, "AL MENU", nav_small)
    arrow(p.at(22, yb + 22, 0.95), -1)
    cv.word(94, yb + 10, "VOLVER", nav_big)
    cv.word(94, yb + 25, "AL MENU", nav_big)

    # next page: keys 11, 14, 15
    l_plate(cv, [(242, ym + 2, 318, 238), (162, yb + 2, 318, 238)], 12, 3)
    cv.dashed_hline(245, 315, yb, 10)
    for y0 in (yb + 4, yb + 33):
        cv.dashed_vline(y0, y0 + 7, 240, 10)
    arrow(p.at(280, ym + 11, 0.7), +1)
    cv.word(280, ym + 22, "PAGINA", nav_small)
    cv.word(280, ym + 33, "SIGUIENTE", nav_small)
    arrow(p.at(298, yb + 22, 0.95), +1)
    cv.word(226, yb + 10, "PAGINA", nav_big)
    cv.word(226, yb + 25, "SIGUIENTE", nav_big)

    # light dividers of the product cells, and the line under the white band
    for key in range(16):
        if key in BACK_KEYS or key in NEXT_KEYS:
            continue
        x0, y0, x1, y1 = cell(key)
        if x0 > 0:
            cv.rect(x0, y0 + 3, x0 + 1, y1 - 3, 11)
        if key >= 4:
            cv.rect(x0 + 3, y0, x1 - 3, y0 + 1, 11)
    cv.rect(3, BAND - 1, 317, BAND, 9)

    for key, slot in SLOT_OF_KEY.items():
        x0, y0, x1, y1 = cell(key)
        index = first + slot
        if index < len(names):
            draw_fitted(cv, pictures[index], x0 + 40, y0 + 16, 64, 27)
            cv.word(x0 + 40, y0 + 34, names[index], name_font)
        else:
            cv.rect(x0 + 4, y0 + 4, x1 - 4, y1 - 4, 14)
            cv.dashed_frame(x0 + 4, y0 + 4, x1 - 4, y1 - 4, 9)

    # which page this is, under the clock line
    cv.word(264, 30, category, font(BOLD, 12))
    cv.word(264, 45, f"PAGINA {page + 1}/2", font(REGULAR, 9), 3)
    return cv


def pictures():
    return {
        "MENU": menu(),
        "FRUTAS1": product_page(FRUTAS, FRUIT_PICTURES, 0, "FRUTAS"),
        "FRUTAS2": product_page(FRUTAS, FRUIT_PICTURES, 1, "FRUTAS"),
        "VERDURAS1": product_page(VERDURAS, VEGETABLE_PICTURES, 0, "VERDURAS"),
        "VERDURAS2": product_page(VERDURAS, VEGETABLE_PICTURES, 1, "VERDURAS"),
    }


# ----------------------------------------------------------------------------------------
# BMP output
# ----------------------------------------------------------------------------------------

def bmp_bytes(rows):
    """A 4-bit BMP file image of rows (top first) of palette indices 0..15."""
    image_size = W // 2 * H
    offset = 14 + 40 + 16 * 4
    out = bytearray()
    out += struct.pack("<2sIHHI", b"BM", offset + image_size, 0, 0, offset)
    out += struct.pack("<IiiHHIIiiII", 40, W, H, 1, 4, 0, image_size, 2835, 2835, 16, 16)
    for i in range(16):
        out += bytes((17 * i, 17 * i, 17 * i, 0))           # blue, green, red, 0
    for row in reversed(rows):                              # bottom row first
        out += bytes((row[x] << 4) | row[x + 1] for x in range(0, W, 2))
    assert len(out) == offset + image_size
    return bytes(out)


def preview_sheet(made, path, zoom=2):
    """One PNG with the five pictures as the panel shows them, scaled up, with their names."""
    label = font(BOLD, 14)
    cols, gap, caption = 2, 16, 22
    cw, ch = W * zoom, H * zoom
    rows_n = (len(made) + cols - 1) // cols
    sheet = Image.new("L", (cols * (cw + gap) + gap, rows_n * (ch + caption + gap) + gap), 200)
    d = ImageDraw.Draw(sheet)
    for i, (name, rows) in enumerate(made.items()):
        img = Image.new("L", (W, H))
        img.putdata([17 * v for row in rows for v in row])
        x = gap + (i % cols) * (cw + gap)
        y = gap + (i // cols) * (ch + caption + gap)
        d.text((x, y), name + ".bmp", font=label, fill=0)
        sheet.paste(img.resize((cw, ch), Image.NEAREST), (x, y + caption))
    sheet.save(path, optimize=True)


def main(argv):
    preview = None
    if len(argv) == 3 and argv[1] == "--preview":
        preview = argv[2]
    elif len(argv) != 1:
        print(__doc__)
        return 2
    made = {}
    for name, cv in pictures().items():
        rows = cv.indices()
        path = os.path.join(HERE, name + ".bmp")
        with open(path, "wb") as f:
            f.write(bmp_bytes(rows))
        # read back with the independent checker: same pixels, exact format, plain areas
        assert check_pictures.read_picture(path) == rows, path
        check_pictures.check(path)
        print(f"wrote {os.path.relpath(path)}")
        made[name] = rows
    if preview:
        preview_sheet(made, preview)
        print(f"wrote {os.path.relpath(preview)}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
