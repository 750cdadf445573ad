"""The client's emblem and wordmark, drawn procedurally.

Shapes are signed distance functions evaluated once per pixel; the distance
at the pixel centre gives an anti-aliased coverage, so no supersampling is
needed. Only the Python standard library is used.
"""

import math
import struct
import zlib

# Palette shared with the recovery screen's style sheet.
NIGHT = (0x17, 0x1E, 0x27)
DEEP_TEAL = (0x27, 0x3E, 0x43)
GOLD = (0xE1, 0xBB, 0x69)
GOLD_DARK = (0xC7, 0xA3, 0x58)
GOLD_LIGHT = (0xF0, 0xCD, 0x83)
MINT = (0xA2, 0xE7, 0xCB)


def _clamp(x, lo=0.0, hi=1.0):
    return lo if x < lo else hi if x > hi else x


def _mix(a, b, t):
    return tuple(a[i] + (b[i] - a[i]) * t for i in range(3))


def _segment_distance(px, py, ax, ay, bx, by):
    dx, dy = bx - ax, by - ay
    length2 = dx * dx + dy * dy
    t = 0.0 if length2 == 0 else _clamp(((px - ax) * dx + (py - ay) * dy) / length2)
    qx, qy = ax + dx * t - px, ay + dy * t - py
    return math.sqrt(qx * qx + qy * qy)


def _convex_polygon_sdf(px, py, points):
    """Signed distance to a convex polygon given counter-clockwise or clockwise."""
    distance = min(_segment_distance(px, py, *points[i], *points[(i + 1) % len(points)])
                   for i in range(len(points)))
    signs = set()
    for i in range(len(points)):
        ax, ay = points[i]
        bx, by = points[(i + 1) % len(points)]
        signs.add((bx - ax) * (py - ay) - (by - ay) * (px - ax) > 0)
    return -distance if len(signs) == 1 else distance


def _tangent_points(tip, centre, radius):
    """The two points where lines from `tip` touch the circle."""
    dx, dy = tip[0] - centre[0], tip[1] - centre[1]
    d = math.hypot(dx, dy)
    base = math.atan2(dy, dx)
    spread = math.acos(radius / d)
    return [(centre[0] + radius * math.cos(base + s), centre[1] + radius * math.sin(base + s))
            for s in (spread, -spread)]


class _Teardrop:
    """A drop: a circle drawn out to a point."""

    def __init__(self, centre, radius, tip):
        self.centre, self.radius = centre, radius
        self.triangle = [tip] + _tangent_points(tip, centre, radius)

    def sdf(self, x, y):
        circle = math.hypot(x - self.centre[0], y - self.centre[1]) - self.radius
        return min(circle, _convex_polygon_sdf(x, y, self.triangle))


def _diamond_sdf(x, y, cx, cy, half_w, half_h):
    return _convex_polygon_sdf(x, y, [(cx, cy - half_h), (cx + half_w, cy),
                                      (cx, cy + half_h), (cx - half_w, cy)])


class Canvas:
    """Straight-alpha RGBA pixels with source-over painting."""

    def __init__(self, width, height):
        self.width, self.height = width, height
        # premultiplied r, g, b and alpha, as floats in 0..1
        self.pixels = [[0.0, 0.0, 0.0, 0.0] for _ in range(width * height)]

    def paint(self, x, y, colour, alpha):
        if alpha <= 0.0:
            return
        p = self.pixels[y * self.width + x]
        keep = 1.0 - alpha
        for i in range(3):
            p[i] = colour[i] / 255.0 * alpha + p[i] * keep
        p[3] = alpha + p[3] * keep

    def rgba(self):
        out = bytearray()
        for r, g, b, a in self.pixels:
            if a <= 0.0:
                out += b"\0\0\0\0"
                continue
            out += bytes(int(round(_clamp(c / a) * 255)) for c in (r, g, b))
            out.append(int(round(_clamp(a) * 255)))
        return bytes(out)


def _coverage(distance, pixel):
    """Share of a pixel covered by the shape, from the signed distance at its centre."""
    return _clamp(0.5 - distance / pixel)


# The emblem, in units where the badge has radius 1 around the origin (y down):
# a dark disc with a gold ring and four gold points, holding a mint spirit flame
# with a dark heart and a gold spark.
_FLAME = _Teardrop((0.0, 0.20), 0.38, (0.06, -0.66))
_HEART = _Teardrop((0.0, 0.28), 0.17, (0.02, -0.10))
_CURL_CENTRE, _CURL_RADIUS = (0.30, -0.40), 0.20


def draw_emblem(canvas, cx, cy, radius, glow=True):
    pixel = 1.0 / radius
    # Below this size the inner ring and its points blur into the rim.
    small = radius < 24
    reach = 1.25 if glow else 1.0
    x0, x1 = max(0, int(cx - radius * reach) - 1), min(canvas.width, int(cx + radius * reach) + 2)
    y0, y1 = max(0, int(cy - radius * reach) - 1), min(canvas.height, int(cy + radius * reach) + 2)
    for py in range(y0, y1):
        for px in range(x0, x1):
            x, y = (px + 0.5 - cx) / radius, (py + 0.5 - cy) / radius
            r = math.hypot(x, y)
            if glow and r > 0.95:
                fade = _clamp((1.25 - r) / 0.30)
                canvas.paint(px, py, MINT, 0.22 * fade * fade)
            disc = _coverage(r - 1.0, pixel)
            if disc <= 0.0:
                continue
            shade = _clamp(math.hypot(x, y + 0.35) / 1.35)
            canvas.paint(px, py, _mix(DEEP_TEAL, NIGHT, shade), disc)
            rim = 0.06 if small else 0.035
            canvas.paint(px, py, GOLD if small else GOLD_DARK,
                         _coverage(abs(r - (1.0 - rim)) - rim, pixel) * disc)
            if not small:
                canvas.paint(px, py, GOLD, _coverage(abs(r - 0.86) - 0.035, pixel))
                points = min(_diamond_sdf(x, y, 0.0, -0.86, 0.07, 0.14),
                             _diamond_sdf(x, y, 0.0, 0.86, 0.07, 0.14),
                             _diamond_sdf(x, y, -0.86, 0.0, 0.14, 0.07),
                             _diamond_sdf(x, y, 0.86, 0.0, 0.14, 0.07))
                canvas.paint(px, py, GOLD_LIGHT, _coverage(points, pixel))
            curl = math.hypot(x - _CURL_CENTRE[0], y - _CURL_CENTRE[1]) - _CURL_RADIUS
            flame = max(_FLAME.sdf(x, y), -curl)
            if flame < pixel:
                glow_mix = _clamp((y + 0.66) / 1.24)
                canvas.paint(px, py, _mix((0xD6, 0xF7, 0xE9), MINT, glow_mix), _coverage(flame, pixel))
                canvas.paint(px, py, DEEP_TEAL, _coverage(_HEART.sdf(x, y), pixel))
                spark = math.hypot(x, y - 0.30) - 0.065
                canvas.paint(px, py, GOLD_LIGHT, _coverage(spark, pixel))


# Stroke letters on a cap height of 1 (y down, 0 at the cap line, 1 at the
# baseline): a width and a list of polylines.
def _arc(cx, cy, rx, ry, start_deg, end_deg, steps=24):
    return [(cx + rx * math.cos(math.radians(start_deg + (end_deg - start_deg) * i / steps)),
             cy + ry * math.sin(math.radians(start_deg + (end_deg - start_deg) * i / steps)))
            for i in range(steps + 1)]


def _letter_strokes():
    o = _arc(0.45, 0.5, 0.45, 0.5, 0, 360, 40)
    return {
        "V": (0.78, [[(0.0, 0.0), (0.39, 1.0), (0.78, 0.0)]]),
        "O": (0.90, [o]),
        "Q": (0.90, [o, [(0.55, 0.72), (0.93, 1.06)]]),
        "R": (0.72, [[(0.0, 1.0), (0.0, 0.0), (0.45, 0.0)] + _arc(0.45, 0.26, 0.27, 0.26, -90, 90)
                     + [(0.0, 0.52)], [(0.36, 0.52), (0.72, 1.0)]]),
        "N": (0.76, [[(0.0, 1.0), (0.0, 0.0), (0.76, 1.0), (0.76, 0.0)]]),
        "E": (0.64, [[(0.64, 0.0), (0.0, 0.0), (0.0, 1.0), (0.64, 1.0)], [(0.0, 0.5), (0.5, 0.5)]]),
        "L": (0.60, [[(0.0, 0.0), (0.0, 1.0), (0.60, 1.0)]]),
        "U": (0.76, [[(0.0, 0.0), (0.0, 0.62)] + _arc(0.38, 0.62, 0.38, 0.38, 180, 0) + [(0.76, 0.0)]]),
        "I": (0.0, [[(0.0, 0.0), (0.0, 1.0)]]),
        "S": (0.68, [_arc(0.34, 0.25, 0.32, 0.25, -25, -270) + _arc(0.34, 0.75, 0.34, 0.25, -90, 155)]),
        "K": (0.70, [[(0.0, 0.0), (0.0, 1.0)], [(0.70, 0.0), (0.0, 0.62)], [(0.25, 0.42), (0.72, 1.0)]]),
        " ": (0.45, []),
    }


def draw_wordmark(canvas, text, centre_x, cap_top, cap_height, weight=0.16, tracking=0.34):
    letters = _letter_strokes()
    half = weight / 2
    advance = [letters[c][0] for c in text]
    total = sum(advance) + tracking * (len(text) - 1)
    left = centre_x / cap_height - total / 2
    pixel = 1.0 / cap_height
    for char in text:
        width, strokes = letters[char]
        segments = [(s[i], s[i + 1]) for s in strokes for i in range(len(s) - 1)]
        if segments:
            px0 = max(0, int((left - 0.3) * cap_height))
            px1 = min(canvas.width, int((left + width + 0.3) * cap_height) + 1)
            py0 = max(0, int(cap_top - 0.3 * cap_height))
            py1 = min(canvas.height, int(cap_top + 1.3 * cap_height) + 1)
            for py in range(py0, py1):
                y = (py + 0.5 - cap_top) / cap_height
                colour = _mix(GOLD_LIGHT, GOLD_DARK, _clamp(y))
                for px in range(px0, px1):
                    x = (px + 0.5) / cap_height - left
                    d = min(_segment_distance(x, y, a[0], a[1], b[0], b[1]) for a, b in segments) - half
                    canvas.paint(px, py, colour, _coverage(d, pixel))
        left += width + tracking


def render_emblem(size, glow=False):
    canvas = Canvas(size, size)
    draw_emblem(canvas, size / 2, size / 2, size / 2 * (0.8 if glow else 0.97), glow=glow)
    return canvas.rgba()


def render_logo(width=480, height=299):
    canvas = Canvas(width, height)
    draw_emblem(canvas, width / 2, 110, 86)
    draw_wordmark(canvas, "VORNEL QUISK", width / 2, 230, 36)
    return canvas.rgba()


def encode_png(width, height, rgba):
    """A PNG of 8-bit RGBA, every row with filter type 0."""
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    stride = width * 4
    raw = b"".join(b"\0" + rgba[y * stride:(y + 1) * stride] for y in range(height))
    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9))
            + chunk(b"IEND", b""))
