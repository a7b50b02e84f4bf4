"""A tiny anti-aliased raster for the bitmap generator (standard library only).

Images hold straight (not premultiplied) RGBA with colour channels 0..255 as
floats and alpha 0..1. Shapes are painted through signed distance functions:
a pixel's coverage is taken from the distance of its centre to the shape's
edge, which gives one pixel of anti-aliasing without supersampling. Every
noise source is a fixed integer hash, so the output never changes between
runs.
"""

import math
import struct
import zlib


def clamp(v, lo=0.0, hi=1.0):
    return lo if v < lo else hi if v > hi else v


def mix(a, b, t):
    """Colour between a and b (t = 0 gives a)."""
    return tuple(a[i] + (b[i] - a[i]) * t for i in range(len(a)))


def shade(c, amount):
    """Lighter (amount > 0) or darker (amount < 0) by a number of levels."""
    return tuple(clamp(c[i] + amount, 0.0, 255.0) for i in range(3))


def scale(c, f):
    return tuple(clamp(c[i] * f, 0.0, 255.0) for i in range(3))


def hash01(*ints):
    """Deterministic pseudo-random value in [0, 1) from integers."""
    h = 0x811C9DC5
    for v in ints:
        h ^= v & 0xFFFFFFFF
        h = (h * 0x01000193) & 0xFFFFFFFF
        h ^= h >> 15
        h = (h * 0x2C1B3C6D) & 0xFFFFFFFF
        h ^= h >> 12
    return (h & 0xFFFFFF) / float(0x1000000)


def smooth_noise1(t, seed, period=None):
    """1-D value noise with cosine interpolation; periodic when period is given."""
    i = math.floor(t)
    f = t - i
    a, b = i, i + 1
    if period:
        a %= period
        b %= period
    u = (1.0 - math.cos(f * math.pi)) * 0.5
    return hash01(seed, a) * (1.0 - u) + hash01(seed, b) * u


# ---------------------------------------------------------------- distances

def sd_circle(cx, cy, r):
    return lambda x, y: math.hypot(x - cx, y - cy) - r


def sd_ellipse(cx, cy, rx, ry):
    # Scaled circle: exact enough for the small, nearly round shapes drawn here.
    k = min(rx, ry)
    return lambda x, y: (math.hypot((x - cx) / rx, (y - cy) / ry) - 1.0) * k


def sd_rbox(x0, y0, x1, y1, r=0.0):
    cx, cy = (x0 + x1) * 0.5, (y0 + y1) * 0.5
    hx, hy = (x1 - x0) * 0.5 - r, (y1 - y0) * 0.5 - r

    def f(x, y):
        qx = abs(x - cx) - hx
        qy = abs(y - cy) - hy
        outside = math.hypot(max(qx, 0.0), max(qy, 0.0))
        return outside + min(max(qx, qy), 0.0) - r
    return f


def sd_segment(ax, ay, bx, by, r):
    dx, dy = bx - ax, by - ay
    ll = dx * dx + dy * dy or 1e-9

    def f(x, y):
        t = clamp(((x - ax) * dx + (y - ay) * dy) / ll)
        return math.hypot(x - ax - dx * t, y - ay - dy * t) - r
    return f


def sd_polygon(pts):
    n = len(pts)

    def f(x, y):
        d = float("inf")
        inside = False
        j = n - 1
        for i in range(n):
            xi, yi = pts[i]
            xj, yj = pts[j]
            ex, ey = xj - xi, yj - yi
            wx, wy = x - xi, y - yi
            ll = ex * ex + ey * ey or 1e-9
            t = clamp((wx * ex + wy * ey) / ll)
            bx, by = wx - ex * t, wy - ey * t
            d = min(d, bx * bx + by * by)
            if (yi > y) != (yj > y) and x < (xj - xi) * (y - yi) / (yj - yi) + xi:
                inside = not inside
            j = i
        d = math.sqrt(d)
        return -d if inside else d
    return f


def sd_union(*fs):
    return lambda x, y: min(f(x, y) for f in fs)


def sd_intersect(*fs):
    return lambda x, y: max(f(x, y) for f in fs)


def sd_subtract(a, b):
    return lambda x, y: max(a(x, y), -b(x, y))


def sd_ring(f, width):
    """The outline band of a shape, width pixels wide, centred on its edge."""
    return lambda x, y: abs(f(x, y)) - width * 0.5


# ---------------------------------------------------------------- images

class Image:
    def __init__(self, w, h, fill=(0, 0, 0, 0.0)):
        self.w, self.h = w, h
        self.px = [[fill[0], fill[1], fill[2], fill[3]] for _ in range(w * h)]

    def get(self, x, y):
        return self.px[y * self.w + x]

    def blend(self, x, y, c, a):
        if a <= 0.0 or x < 0 or y < 0 or x >= self.w or y >= self.h:
            return
        p = self.px[y * self.w + x]
        if len(c) > 3:
            a *= c[3]
            if a <= 0.0:
                return
        da = p[3]
        oa = a + da * (1.0 - a)
        k = da * (1.0 - a)
        p[0] = (c[0] * a + p[0] * k) / oa
        p[1] = (c[1] * a + p[1] * k) / oa
        p[2] = (c[2] * a + p[2] * k) / oa
        p[3] = oa

    def set(self, x, y, c, a=1.0):
        if 0 <= x < self.w and 0 <= y < self.h:
            self.px[y * self.w + x] = [c[0], c[1], c[2], a]

    def fill_fn(self, fn, box=None, alpha=1.0):
        """Paints fn(x, y) -> colour over every pixel of box (x0, y0, x1, y1)."""
        x0, y0, x1, y1 = box or (0, 0, self.w, self.h)
        for y in range(max(0, y0), min(self.h, y1)):
            for x in range(max(0, x0), min(self.w, x1)):
                self.blend(x, y, fn(x, y), alpha)

    def rect(self, x0, y0, x1, y1, c, alpha=1.0):
        """Pixel-exact rectangle [x0, x1) x [y0, y1)."""
        for y in range(max(0, y0), min(self.h, y1)):
            for x in range(max(0, x0), min(self.w, x1)):
                self.blend(x, y, c, alpha)

    def shape(self, sd, colour, alpha=1.0, soft=0.5, box=None):
        """Paints the shape whose distance function is sd; colour may be a
        function of (x, y). soft is the half-width of the edge ramp."""
        x0, y0, x1, y1 = box or (0, 0, self.w, self.h)
        fn = colour if callable(colour) else None
        for y in range(max(0, int(y0)), min(self.h, int(math.ceil(y1)))):
            cy = y + 0.5
            for x in range(max(0, int(x0)), min(self.w, int(math.ceil(x1)))):
                d = sd(x + 0.5, cy)
                if d >= soft:
                    continue
                cov = 1.0 if d <= -soft else (soft - d) / (2.0 * soft)
                self.blend(x, y, fn(x + 0.5, cy) if fn else colour, cov * alpha)

    def paste(self, src, ox, oy, alpha=1.0):
        for y in range(src.h):
            for x in range(src.w):
                p = src.px[y * src.w + x]
                self.blend(ox + x, oy + y, p, p[3] * alpha)

    def crop(self, x0, y0, w, h):
        out = Image(w, h)
        for y in range(h):
            for x in range(w):
                if 0 <= x0 + x < self.w and 0 <= y0 + y < self.h:
                    out.px[y * w + x] = list(self.px[(y0 + y) * self.w + x0 + x])
        return out

    def scaled(self, k):
        out = Image(self.w * k, self.h * k)
        for y in range(out.h):
            for x in range(out.w):
                out.px[y * out.w + x] = list(self.px[(y // k) * self.w + x // k])
        return out

    def multiply_alpha(self, fn):
        """Multiplies each pixel's alpha by fn(x, y) (a mask)."""
        for y in range(self.h):
            for x in range(self.w):
                self.px[y * self.w + x][3] *= fn(x + 0.5, y + 0.5)

    # ------------------------------------------------------------ PNG

    def png_bytes(self):
        """8-bit PNG: RGB when fully opaque, else RGBA; fully transparent
        pixels are written black so that their colour never varies."""
        opaque = all(p[3] >= 1.0 - 1e-9 for p in self.px)
        ch = 3 if opaque else 4
        rows = []
        for y in range(self.h):
            row = bytearray()
            for x in range(self.w):
                p = self.px[y * self.w + x]
                a = int(round(clamp(p[3]) * 255.0))
                if a == 0 and not opaque:
                    row += b"\0\0\0\0"
                    continue
                row.append(int(round(clamp(p[0], 0.0, 255.0))))
                row.append(int(round(clamp(p[1], 0.0, 255.0))))
                row.append(int(round(clamp(p[2], 0.0, 255.0))))
                if not opaque:
                    row.append(a)
            rows.append(bytes(row))
        raw = _filter_rows(rows, ch)
        ihdr = struct.pack(">IIBBBBB", self.w, self.h, 8, 2 if opaque else 6, 0, 0, 0)
        return (b"\x89PNG\r\n\x1a\n" + _chunk(b"IHDR", ihdr)
                + _chunk(b"IDAT", zlib.compress(raw, 9)) + _chunk(b"IEND", b""))


def _chunk(kind, data):
    return (struct.pack(">I", len(data)) + kind + data
            + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))


def _paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    if pa <= pb and pa <= pc:
        return a
    return b if pb <= pc else c


def _filter_rows(rows, bpp):
    """Per row the filter with the smallest sum of absolute residuals, as
    libpng's heuristic does; the choice depends only on the pixels."""
    out = bytearray()
    prev = bytes(len(rows[0])) if rows else b""
    for row in rows:
        n = len(row)
        cands = []
        cands.append((0, row))
        sub = bytes((row[i] - (row[i - bpp] if i >= bpp else 0)) & 255 for i in range(n))
        cands.append((1, sub))
        up = bytes((row[i] - prev[i]) & 255 for i in range(n))
        cands.append((2, up))
        avg = bytes((row[i] - (((row[i - bpp] if i >= bpp else 0) + prev[i]) >> 1)) & 255
                    for i in range(n))
        cands.append((3, avg))
        pae = bytes((row[i] - _paeth(row[i - bpp] if i >= bpp else 0, prev[i],
                                     prev[i - bpp] if i >= bpp else 0)) & 255 for i in range(n))
        cands.append((4, pae))
        best = min(cands, key=lambda c: (sum(b if b < 128 else 256 - b for b in c[1]), c[0]))
        out.append(best[0])
        out += best[1]
        prev = row
    return bytes(out)
