#!/usr/bin/env python3
"""Draws docs/sample.png: a colour wheel over a ramp from blue to yellow,
checkered in 16-pixel squares, with an opaque left half and a right half
whose alpha falls from opaque to transparent, so that both the plain and
the premultiplied behaviour of the filters show.

Uses only the standard library; the pixels are the same on every run."""

import colorsys
import math
import os
import struct
import zlib

WIDTH, HEIGHT = 256, 160


def pixel(x, y):
    cx, cy = WIDTH / 2, HEIGHT / 2
    dx, dy = x - cx, y - cy
    radius = math.hypot(dx, dy)
    if radius < 70:
        hue = (math.atan2(dy, dx) / (2 * math.pi)) % 1.0
        r, g, b = colorsys.hsv_to_rgb(hue, min(1.0, radius / 70 + 0.15), 1.0)
        rgb = [round(255 * c) for c in (r, g, b)]
    else:
        shade = round(255 * y / (HEIGHT - 1))
        stripe = 40 if (x // 16 + y // 16) % 2 else 0
        rgb = [shade, max(0, shade - stripe), 255 - shade]
    alpha = 255 if x < WIDTH // 2 else round(255 * (WIDTH - 1 - x) / (WIDTH // 2 - 1))
    return bytes(rgb + [alpha])


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))


def main():
    rows = b"".join(b"\0" + b"".join(pixel(x, y) for x in range(WIDTH)) for y in range(HEIGHT))
    png = (b"\x89PNG\r\n\x1a\n"
           + chunk(b"IHDR", struct.pack(">IIBBBBB", WIDTH, HEIGHT, 8, 6, 0, 0, 0))
           + chunk(b"IDAT", zlib.compress(rows, 9))
           + chunk(b"IEND", b""))
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "sample.png")
    with open(path, "wb") as out:
        out.write(png)


if __name__ == "__main__":
    main()
