#!/usr/bin/env python3
"""Draws the pictures of the message dialog, the help window and the About
window as PNG files beside this script, and the help pages' picture. Run it again after changing a picture;
the build only reads the PNG files.

The pictures are made of a few filled shapes, each sampled 4 x 4 times per
pixel for smooth edges, so the script needs nothing beyond the standard library.
"""
import math
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
HELP_PICTURES = os.path.join(HERE, "..", "..", "..", "help", "imagens")
SUB = 4


def png(path, width, height, pixels):
    raw = b"".join(b"\x00" + bytes(pixels[y * width * 4:(y + 1) * width * 4]) for y in range(height))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)))
        f.write(chunk(b"IDAT", zlib.compress(raw, 9)))
        f.write(chunk(b"IEND", b""))


def hexcolor(text, alpha=255):
    text = text.lstrip("#")
    return (int(text[0:2], 16), int(text[2:4], 16), int(text[4:6], 16), alpha)


# Shapes: (inside(x, y) -> bool, bounding box (x0, y0, x1, y1)).
def circle(cx, cy, r):
    return (lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= r * r, (cx - r, cy - r, cx + r, cy + r))


def ring(cx, cy, r_out, r_in):
    return (lambda x, y: r_in * r_in <= (x - cx) ** 2 + (y - cy) ** 2 <= r_out * r_out,
            (cx - r_out, cy - r_out, cx + r_out, cy + r_out))


def rect(x0, y0, x1, y1, radius=0.0):
    def inside(x, y):
        if not (x0 <= x <= x1 and y0 <= y <= y1):
            return False
        if radius <= 0:
            return True
        dx = max(x0 + radius - x, 0, x - (x1 - radius))
        dy = max(y0 + radius - y, 0, y - (y1 - radius))
        return dx * dx + dy * dy <= radius * radius
    return (inside, (x0, y0, x1, y1))


def polygon(points):
    def inside(x, y):
        result = False
        j = len(points) - 1
        for i in range(len(points)):
            xi, yi = points[i]
            xj, yj = points[j]
            if (yi > y) != (yj > y) and x < (xj - xi) * (y - yi) / (yj - yi) + xi:
                result = not result
            j = i
        return result
    xs = [p[0] for p in points]
    ys = [p[1] for p in points]
    return (inside, (min(xs), min(ys), max(xs), max(ys)))


def line(points, width):
    """A polyline of the given width with round ends and joints."""
    r = width / 2.0
    segments = list(zip(points, points[1:]))

    def inside(x, y):
        for (ax, ay), (bx, by) in segments:
            dx, dy = bx - ax, by - ay
            length = dx * dx + dy * dy
            t = 0.0 if length == 0 else max(0.0, min(1.0, ((x - ax) * dx + (y - ay) * dy) / length))
            px, py = ax + t * dx - x, ay + t * dy - y
            if px * px + py * py <= r * r:
                return True
        return False
    xs = [p[0] for p in points]
    ys = [p[1] for p in points]
    return (inside, (min(xs) - r, min(ys) - r, max(xs) + r, max(ys) + r))


def arc(cx, cy, r, start, end, steps=24):
    """Points on an arc, angles in degrees, clockwise on screen from the right."""
    return [(cx + r * math.cos(math.radians(start + (end - start) * i / steps)),
             cy + r * math.sin(math.radians(start + (end - start) * i / steps))) for i in range(steps + 1)]


# Paints: a colour or a function of (x, y) giving a colour.
def vertical(top, bottom, y0, y1):
    a, b = hexcolor(top), hexcolor(bottom)

    def paint(x, y):
        t = max(0.0, min(1.0, (y - y0) / float(y1 - y0)))
        return tuple(int(a[i] + (b[i] - a[i]) * t) for i in range(4))
    return paint


def radial(inner, outer, cx, cy, r):
    a, b = hexcolor(inner), hexcolor(outer)

    def paint(x, y):
        t = max(0.0, min(1.0, math.hypot(x - cx, y - cy) / r))
        return tuple(int(a[i] + (b[i] - a[i]) * t) for i in range(4))
    return paint


def render(width, height, layers):
    pixels = [0] * (width * height * 4)
    for shape, paint in layers:
        inside, (bx0, by0, bx1, by1) = shape
        if isinstance(paint, str):
            paint = (lambda c: (lambda x, y: c))(hexcolor(paint))
        elif isinstance(paint, tuple):
            paint = (lambda c: (lambda x, y: c))(paint)
        for py in range(max(0, int(by0) - 1), min(height, int(math.ceil(by1)) + 1)):
            for px in range(max(0, int(bx0) - 1), min(width, int(math.ceil(bx1)) + 1)):
                hits = 0
                for sy in range(SUB):
                    for sx in range(SUB):
                        if inside(px + (sx + 0.5) / SUB, py + (sy + 0.5) / SUB):
                            hits += 1
                if not hits:
                    continue
                r, g, b, a = paint(px + 0.5, py + 0.5)
                alpha = a / 255.0 * hits / (SUB * SUB)
                i = (py * width + px) * 4
                dst_a = pixels[i + 3] / 255.0
                out_a = alpha + dst_a * (1 - alpha)
                for k, c in enumerate((r, g, b)):
                    pixels[i + k] = int(round((c * alpha + pixels[i + k] * dst_a * (1 - alpha)) / out_a)) if out_a else 0
                pixels[i + 3] = int(round(out_a * 255))
    return pixels


def disabled(pixels):
    """The greyed form of a picture: grey levels, lighter, fainter."""
    out = list(pixels)
    for i in range(0, len(out), 4):
        grey = int(0.3 * out[i] + 0.59 * out[i + 1] + 0.11 * out[i + 2])
        grey = 128 + grey // 2
        out[i:i + 3] = [grey, grey, grey]
        out[i + 3] = out[i + 3] * 3 // 4
    return out


def strip(pictures, width, height):
    """Pictures of one size side by side."""
    out = [0] * (width * len(pictures) * height * 4)
    for n, picture in enumerate(pictures):
        for y in range(height):
            for x in range(width):
                src = (y * width + x) * 4
                dst = (y * width * len(pictures) + n * width + x) * 4
                out[dst:dst + 4] = picture[src:src + 4]
    return out


def save(name, width, height, pixels):
    png(os.path.join(HERE, name), width, height, pixels)


# --- Message dialog icons, 32 x 32, in the order of the dialog types.
def question_mark(cx, cy, scale, colour):
    return [(line(arc(cx, cy - 3.5 * scale, 4.2 * scale, 200, 400, 20) +
                  [(cx, cy + 1.5 * scale), (cx, cy + 3.5 * scale)], 3.0 * scale), colour),
            (circle(cx, cy + 8.0 * scale, 1.8 * scale), colour)]


ICONS = {
    "icon-warning.png": [
        (polygon([(16, 1.5), (31, 29), (1, 29)]), "#7a5a00"),
        (polygon([(16, 4), (28.6, 27.6), (3.4, 27.6)]), vertical("#fff27a", "#f2b800", 4, 28)),
        (line([(16, 11), (16, 19.5)], 3.6), "#1a1a1a"),
        (circle(16, 24, 2.0), "#1a1a1a"),
    ],
    "icon-error.png": [
        (circle(16, 16, 15), "#7a0a0a"),
        (circle(16, 16, 14), radial("#ff7a6a", "#c01010", 12, 11, 16)),
        (line([(10.5, 10.5), (21.5, 21.5)], 3.6), "#ffffff"),
        (line([(21.5, 10.5), (10.5, 21.5)], 3.6), "#ffffff"),
    ],
    "icon-information.png": [
        (circle(16, 16, 15), "#0d3a80"),
        (circle(16, 16, 14), radial("#8cc0ff", "#1c5fc8", 12, 11, 16)),
        (circle(16, 9, 2.3), "#ffffff"),
        (line([(16, 14.5), (16, 24)], 3.8), "#ffffff"),
    ],
    "icon-confirmation.png": [
        (circle(16, 16, 15), "#0d5a3a"),
        (circle(16, 16, 14), radial("#9ce8b8", "#1f8f55", 12, 11, 16)),
    ] + question_mark(16, 13.5, 1.0, "#ffffff"),
}

# --- Button glyphs, 18 x 18, normal and greyed side by side (36 x 18), in the order of the button kinds.
CHECK = [(3.5, 9.5), (7.5, 13.5), (14.5, 4.5)]


def check(dx=0.0, dy=0.0, width=2.8, colour="#1f8f3a"):
    return (line([(x + dx, y + dy) for x, y in CHECK], width), colour)


def cross(dx=0.0, dy=0.0, size=5.5, width=2.8, colour="#c01818"):
    c = 9
    return [(line([(c - size + dx, c - size + dy), (c + size + dx, c + size + dy)], width), colour),
            (line([(c + size + dx, c - size + dy), (c - size + dx, c + size + dy)], width), colour)]


GLYPHS = [
    ("Yes", [check()]),
    ("No", cross()),
    ("OK", [check(colour="#1f6fbf")]),
    ("Cancel", cross(colour="#b03030", size=4.5)),
    ("Abort", [(ring(9, 9, 7.5, 5.3), "#c01818"), (line([(4.2, 13.8), (13.8, 4.2)], 2.2), "#c01818")]),
    ("Retry", [(line(arc(9, 9.5, 5.5, -60, 220, 20), 2.4), "#1f6fbf"),
               (polygon([(12.2, 1.0), (16.5, 5.6), (10.4, 7.2)]), "#1f6fbf")]),
    ("Ignore", [(polygon([(3, 4), (9, 9), (3, 14)]), "#7a7a20"), (polygon([(9, 4), (15, 9), (9, 14)]), "#7a7a20")]),
    ("All", [check(-2.0, 1.5, 2.2, "#1f8f3a"), check(2.0, -1.5, 2.2, "#1f8f3a")]),
    ("NoToAll", cross(-2.0, 1.0, 4.0, 2.2) + cross(2.0, -1.0, 4.0, 2.2)),
    ("YesToAll", [check(-2.0, 1.5, 2.2, "#1f6fbf"), check(2.0, -1.5, 2.2, "#1f8f3a")]),
    ("Help", [(circle(9, 9, 8), "#1c5fc8")] + question_mark(9, 7.6, 0.55, "#ffffff")),
]

# --- Help window: the Topics picture, Back and Forward (enabled, disabled), 32 x 32.
BOOK = [
    (polygon([(4, 7), (15.5, 9.5), (15.5, 28), (4, 25.5)]), vertical("#3f7fd8", "#1d4fa0", 7, 28)),
    (polygon([(28, 7), (16.5, 9.5), (16.5, 28), (28, 25.5)]), vertical("#3f7fd8", "#1d4fa0", 7, 28)),
    (polygon([(6, 6), (15.5, 8.2), (15.5, 25.5), (6, 23.3)]), "#fbfbf2"),
    (polygon([(26, 6), (16.5, 8.2), (16.5, 25.5), (26, 23.3)]), "#fbfbf2"),
    (line([(8, 11), (13.5, 12.2)], 1.0), "#8fa3c0"),
    (line([(8, 14), (13.5, 15.2)], 1.0), "#8fa3c0"),
    (line([(8, 17), (13.5, 18.2)], 1.0), "#8fa3c0"),
    (line([(18.5, 12.2), (24, 11)], 1.0), "#8fa3c0"),
    (line([(18.5, 15.2), (24, 14)], 1.0), "#8fa3c0"),
    (line([(18.5, 18.2), (24, 17)], 1.0), "#8fa3c0"),
]


def arrow(pointing_left, colour_top, colour_bottom):
    pts = [(27, 12), (15, 12), (15, 5), (4, 16), (15, 27), (15, 20), (27, 20)]
    if not pointing_left:
        pts = [(32 - x, y) for x, y in pts]
    return [(polygon([(x + 0.8, y + 0.8) for x, y in pts]), (0, 0, 0, 70)),
            (polygon(pts), vertical(colour_top, colour_bottom, 5, 27))]


HELP = {
    "help-topics.png": BOOK,
    "help-back.png": arrow(True, "#6fd07a", "#1f8f3a"),
    "help-forward.png": arrow(False, "#6fd07a", "#1f8f3a"),
}


# --- About window: a tall banner (180 x 296) and a small seal (66 x 35).
def about_banner():
    w, h = 180, 296
    layers = [(rect(0, 0, w, h), vertical("#0f2f66", "#3b78c9", 0, h))]
    for i, (cx, cy, r, a) in enumerate([(150, 40, 70, 28), (30, 250, 90, 22), (120, 190, 50, 18)]):
        layers.append((circle(cx, cy, r), (255, 255, 255, a)))
    # A certificate sheet with a seal and a ribbon.
    layers += [
        (rect(38, 70, 142, 200, 4), (0, 0, 0, 60)),
        (rect(34, 66, 138, 196, 4), vertical("#ffffff", "#e9eef7", 66, 196)),
        (rect(42, 76, 130, 84), "#1d4fa0"),
    ]
    for y in range(96, 150, 11):
        layers.append((line([(46, y), (126, y)], 2.0), "#b8c6dd"))
    layers += [
        (polygon([(96, 172), (92, 214), (102, 206), (110, 216), (112, 172)]), "#c01818"),
        (polygon([(112, 172), (118, 212), (124, 202), (134, 208), (126, 170)]), "#a01010"),
        (circle(112, 168, 17), "#8a6a00"),
        (circle(112, 168, 15), radial("#ffe680", "#d9a400", 14, 8, 18)),
        (ring(112, 168, 11, 9.5), "#8a6a00"),
    ]
    # A key below the sheet.
    layers += [
        (ring(60, 248, 13, 6.5), "#f2c230"),
        (rect(72, 245, 150, 251, 2), "#f2c230"),
        (rect(128, 251, 134, 262), "#f2c230"),
        (rect(140, 251, 146, 259), "#f2c230"),
    ]
    return w, h, layers


def about_seal():
    w, h = 66, 35
    layers = [
        (rect(0.5, 0.5, 65.5, 34.5, 6), "#1d4fa0"),
        (rect(2.5, 2.5, 63.5, 32.5, 5), vertical("#4f8fe0", "#1d4fa0", 2, 33)),
        (circle(17.5, 17.5, 12), "#8a6a00"),
        (circle(17.5, 17.5, 10.5), radial("#ffe680", "#d9a400", 14, 13, 13)),
        (line([(12.5, 17.5), (16.5, 21.5), (23, 13)], 2.4), "#ffffff"),
    ]
    for y in (11, 17.5, 24):
        layers.append((line([(35, y), (57, y)], 2.2), (255, 255, 255, 200)))
    return w, h, layers


def main():
    for name, layers in ICONS.items():
        save(name, 32, 32, render(32, 32, layers))
    pictures = []
    for _, layers in GLYPHS:
        normal = render(18, 18, layers)
        pictures.append(strip([normal, disabled(normal)], 18, 18))
    for (name, _), picture in zip(GLYPHS, pictures):
        save("glyph-%s.png" % name.lower(), 36, 18, picture)
    for name, layers in HELP.items():
        picture = render(32, 32, layers)
        save(name, 32, 32, picture)
        if name != "help-topics.png":
            save(name.replace(".png", "-disabled.png"), 32, 32, disabled(picture))
    # The help pages' own picture, packed into HELP.DAT with them.
    png(os.path.join(HELP_PICTURES, "livro.png"), 32, 32, render(32, 32, BOOK))
    for name, (w, h, layers) in (("about-banner.png", about_banner()), ("about-seal.png", about_seal())):
        save(name, w, h, render(w, h, layers))


if __name__ == "__main__":
    main()
