#!/usr/bin/env python3
"""Draws the shell's pictures (certificate icons, menu images, the window
icon) and writes them as PNG files next to this script, and the key beside
the password prompt into the password dialog's resources. Run it again after changing a drawing; the PNG files
are kept in the repository so that the build needs no Python."""

import math
import os
import struct
import zlib

SS = 4  # supersampling per axis


class Canvas:
    def __init__(self, size):
        self.size = size
        self.n = size * SS
        self.px = [[(0, 0, 0, 0)] * self.n for _ in range(self.n)]

    def _blend(self, x, y, rgba):
        if 0 <= x < self.n and 0 <= y < self.n:
            r, g, b, a = rgba
            R, G, B, A = self.px[y][x]
            na = a + A * (255 - a) / 255
            if na == 0:
                return
            f = a / na
            self.px[y][x] = (r * f + R * (1 - f), g * f + G * (1 - f), b * f + B * (1 - f), na)

    def shape(self, inside, rgba, box=None):
        x0, y0, x1, y1 = box if box else (0, 0, self.size, self.size)
        for y in range(max(0, int(y0 * SS) - 1), min(self.n, int(math.ceil(y1 * SS)) + 1)):
            for x in range(max(0, int(x0 * SS) - 1), min(self.n, int(math.ceil(x1 * SS)) + 1)):
                if inside((x + 0.5) / SS, (y + 0.5) / SS):
                    self._blend(x, y, rgba)

    def rect(self, x0, y0, x1, y1, rgba):
        self.shape(lambda x, y: x0 <= x < x1 and y0 <= y < y1, rgba, (x0, y0, x1, y1))

    def frame(self, x0, y0, x1, y1, w, rgba):
        self.rect(x0, y0, x1, y0 + w, rgba)
        self.rect(x0, y1 - w, x1, y1, rgba)
        self.rect(x0, y0 + w, x0 + w, y1 - w, rgba)
        self.rect(x1 - w, y0 + w, x1, y1 - w, rgba)

    def circle(self, cx, cy, r, rgba):
        self.shape(lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= r * r, rgba, (cx - r, cy - r, cx + r, cy + r))

    def ring(self, cx, cy, r, w, rgba):
        self.shape(lambda x, y: (r - w) ** 2 <= (x - cx) ** 2 + (y - cy) ** 2 <= r * r, rgba,
                   (cx - r, cy - r, cx + r, cy + r))

    def line(self, ax, ay, bx, by, w, rgba):
        dx, dy = bx - ax, by - ay
        ll = dx * dx + dy * dy

        def inside(x, y):
            t = max(0.0, min(1.0, ((x - ax) * dx + (y - ay) * dy) / ll))
            px, py = ax + t * dx, ay + t * dy
            return (x - px) ** 2 + (y - py) ** 2 <= (w / 2) ** 2

        self.shape(inside, rgba, (min(ax, bx) - w, min(ay, by) - w, max(ax, bx) + w, max(ay, by) + w))

    def polygon(self, pts, rgba):
        def inside(x, y):
            c = False
            j = len(pts) - 1
            for i in range(len(pts)):
                xi, yi = pts[i]
                xj, yj = pts[j]
                if (yi > y) != (yj > y) and x < (xj - xi) * (y - yi) / (yj - yi) + xi:
                    c = not c
                j = i
            return c

        xs = [p[0] for p in pts]
        ys = [p[1] for p in pts]
        self.shape(inside, rgba, (min(xs), min(ys), max(xs), max(ys)))

    def save(self, name):
        rows = []
        for y in range(self.size):
            row = bytearray([0])
            for x in range(self.size):
                acc = [0.0, 0.0, 0.0, 0.0]
                for sy in range(SS):
                    for sx in range(SS):
                        r, g, b, a = self.px[y * SS + sy][x * SS + sx]
                        acc[0] += r * a
                        acc[1] += g * a
                        acc[2] += b * a
                        acc[3] += a
                a = acc[3] / (SS * SS)
                if acc[3] > 0:
                    row += bytes([round(acc[0] / acc[3]), round(acc[1] / acc[3]), round(acc[2] / acc[3]), round(a)])
                else:
                    row += bytes(4)
            rows.append(bytes(row))
        raw = b"".join(rows)

        def chunk(kind, data):
            c = kind + data
            return struct.pack(">I", len(data)) + c + struct.pack(">I", zlib.crc32(c) & 0xFFFFFFFF)

        png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", self.size, self.size, 8, 6, 0, 0, 0))
        png += chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")
        with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), name), "wb") as f:
            f.write(png)


INK = (40, 48, 64, 255)
PAPER = (252, 250, 240, 255)
LINE = (150, 160, 180, 255)
BLUE = (40, 90, 170, 255)
RED = (190, 40, 40, 255)
GREEN = (30, 140, 60, 255)
GOLD = (220, 170, 40, 255)
GREY = (150, 150, 150, 255)


def certificate(signed):
    c = Canvas(32)
    c.rect(3, 5, 29, 25, PAPER)
    c.frame(3, 5, 29, 25, 1, INK)
    c.frame(5, 7, 27, 23, 0.6, LINE)
    for i, w in enumerate((16, 12, 14)):
        c.rect(8, 10 + i * 3, 8 + w, 11 + i * 3, LINE)
    seal = RED if signed else GREY
    c.polygon([(20, 22), (18, 31), (21, 29), (23, 31), (23, 22)], seal)
    c.polygon([(24, 22), (24, 31), (26, 29), (29, 31), (27, 22)], seal)
    c.circle(23.5, 20.5, 5, seal)
    c.ring(23.5, 20.5, 3.5, 0.8, GOLD if signed else (225, 225, 225, 255))
    if signed:
        c.line(20.5, 20.5, 22.7, 22.8, 1.6, (255, 255, 255, 255))
        c.line(22.7, 22.8, 26.5, 18, 1.6, (255, 255, 255, 255))
    c.save("cert-signed.png" if signed else "cert-unsigned.png")


def sheet(c):
    c.polygon([(3, 1), (10, 1), (13, 4), (13, 15), (3, 15)], PAPER)
    c.polygon([(3, 1), (10, 1), (13, 4), (13, 15), (3, 15)], (0, 0, 0, 0))
    c.frame(3, 1, 13, 15, 1, INK)
    c.polygon([(10, 1), (13, 4), (10, 4)], LINE)


def menu_images():
    c = Canvas(16)  # 0: new certificate
    sheet(c)
    c.polygon([(11, 8), (12.2, 10.8), (15, 11), (12.8, 12.8), (13.6, 15.6), (11, 14), (8.4, 15.6), (9.2, 12.8),
               (7, 11), (9.8, 10.8)], GOLD)
    c.save("menu-0-new.png")

    c = Canvas(16)  # 1: remove
    c.line(3, 3, 13, 13, 2.6, RED)
    c.line(13, 3, 3, 13, 2.6, RED)
    c.save("menu-1-remove.png")

    c = Canvas(16)  # 2: diskette
    c.polygon([(1, 1), (13, 1), (15, 3), (15, 15), (1, 15)], BLUE)
    c.rect(4, 1, 11, 6, (210, 215, 225, 255))
    c.rect(8, 2, 10, 5, BLUE)
    c.rect(3, 9, 13, 15, PAPER)
    c.rect(4, 11, 12, 12, LINE)
    c.save("menu-2-disk.png")

    c = Canvas(16)  # 3: import (arrow into a tray)
    c.rect(1, 11, 15, 15, LINE)
    c.frame(1, 11, 15, 15, 1, INK)
    c.rect(7, 1, 9, 7, GREEN)
    c.polygon([(4, 6), (12, 6), (8, 10.5)], GREEN)
    c.save("menu-3-import.png")

    c = Canvas(16)  # 4: export (arrow out of a tray)
    c.rect(1, 11, 15, 15, LINE)
    c.frame(1, 11, 15, 15, 1, INK)
    c.rect(7, 5, 9, 10, BLUE)
    c.polygon([(4, 5.5), (12, 5.5), (8, 1)], BLUE)
    c.save("menu-4-export.png")

    c = Canvas(16)  # 5: fill in (sheet and pencil)
    sheet(c)
    c.line(6, 13, 14, 5, 2.6, GOLD)
    c.polygon([(4.5, 14.5), (5, 11.8), (7.2, 14)], INK)
    c.save("menu-5-fill.png")

    c = Canvas(16)  # 6: send (envelope)
    c.rect(1, 3, 15, 13, PAPER)
    c.frame(1, 3, 15, 13, 1, INK)
    c.line(1.5, 3.5, 8, 9, 1, INK)
    c.line(8, 9, 14.5, 3.5, 1, INK)
    c.save("menu-6-send.png")

    c = Canvas(16)  # 7: receive (diskette with an arrow)
    c.polygon([(1, 5), (11, 5), (13, 7), (13, 15), (1, 15)], BLUE)
    c.rect(3, 10, 11, 15, PAPER)
    c.rect(11, 0, 13, 4, GREEN)
    c.polygon([(9.5, 3.5), (14.5, 3.5), (12, 7)], GREEN)
    c.save("menu-7-receive.png")

    c = Canvas(16)  # 8: help topics (book)
    c.rect(2, 1, 14, 15, BLUE)
    c.rect(4, 2, 13, 14, PAPER)
    c.rect(2, 1, 4, 15, (20, 60, 130, 255))
    c.ring(8.5, 6, 2.6, 1.2, BLUE)
    c.rect(5, 6, 8.5, 8, PAPER)
    c.rect(7.9, 7.8, 9.1, 10, BLUE)
    c.rect(7.9, 11, 9.1, 12.2, BLUE)
    c.save("menu-8-topics.png")

    c = Canvas(16)  # 9: how to (light bulb)
    c.circle(8, 6, 5, GOLD)
    c.rect(5.5, 9, 10.5, 12, GOLD)
    c.rect(5.5, 12, 10.5, 15, GREY)
    c.rect(5.5, 13, 10.5, 13.6, INK)
    c.save("menu-9-how.png")


def key_picture(name, size=32):
    c = Canvas(size)
    c.circle(10, 16, 8, GOLD)
    c.circle(10, 16, 3, (0, 0, 0, 0))
    c.shape(lambda x, y: (x - 10) ** 2 + (y - 16) ** 2 <= 9, (255, 255, 255, 0))
    c.rect(17, 14, 30, 18, GOLD)
    c.rect(24, 18, 26, 23, GOLD)
    c.rect(28, 18, 30, 22, GOLD)
    c.ring(10, 16, 8, 1, (150, 110, 20, 255))
    c.circle(10, 16, 3, PAPER)
    c.save(name)


def window_icon():
    c = Canvas(32)
    c.rect(2, 3, 30, 29, (230, 236, 246, 255))
    c.frame(2, 3, 30, 29, 1.5, BLUE)
    c.rect(2, 3, 30, 8, BLUE)
    c.rect(6, 12, 20, 13.5, LINE)
    c.rect(6, 16, 17, 17.5, LINE)
    c.rect(6, 20, 19, 21.5, LINE)
    c.circle(23, 21, 5.5, RED)
    c.ring(23, 21, 4, 0.9, GOLD)
    c.save("window.png")


certificate(False)
certificate(True)
menu_images()
# The key belongs to the password dialog, whose pictures live with it.
key_picture(os.path.join("..", "..", "password", "resources", "key.png"))
window_icon()
