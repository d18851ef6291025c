#!/usr/bin/env python3
"""Writes MENUITEMCHECKED.bmp: the 16 x 16, 24-bit check-mark glyph of the styled menus.

A navy tick with a white halo, so it reads on light gradients and on dark gutters alike.
Magenta fills the rest; the bottom-left pixel carries it and marks the transparent colour.
Deterministic: run it again and the bytes are the same.
"""
import math
import struct
import sys

SIZE = 16
NAVY = (0x1F, 0x3A, 0x5F)
WHITE = (0xFF, 0xFF, 0xFF)
KEY = (0xFF, 0x00, 0xFF)
TICK = [(3.5, 8.0), (6.5, 11.0), (12.5, 4.0)]


def distance(px, py, a, b):
    ax, ay = a
    bx, by = b
    dx, dy = bx - ax, by - ay
    t = max(0.0, min(1.0, ((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy)))
    return math.hypot(px - (ax + t * dx), py - (ay + t * dy))


def pixel(x, y):
    d = min(distance(x + 0.5, y + 0.5, TICK[i], TICK[i + 1]) for i in range(len(TICK) - 1))
    if d <= 1.05:
        return NAVY
    if d <= 2.1:
        return WHITE
    return KEY


def main(path):
    rows = []
    for y in reversed(range(SIZE)):  # bottom-up, as the format stores rows
        row = bytearray()
        for x in range(SIZE):
            r, g, b = pixel(x, y)
            row += bytes((b, g, r))
        rows.append(bytes(row))
    pixels = b"".join(rows)
    info = struct.pack("<IiiHHIIiiII", 40, SIZE, SIZE, 1, 24, 0, len(pixels), 2835, 2835, 0, 0)
    header = struct.pack("<2sIHHI", b"BM", 14 + len(info) + len(pixels), 0, 0, 14 + len(info))
    with open(path, "wb") as f:
        f.write(header + info + pixels)


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "MENUITEMCHECKED.bmp")
