#!/usr/bin/env python3
"""Draws dbupdate.ico: a database drum with an arrow pointing up.

    python3 make-icon.py dbupdate.ico

Shapes are sampled 4x4 per pixel at each size, so small sizes stay smooth.
"""
import struct
import sys
import zlib

SIZES = (16, 24, 32, 48, 256)
DRUM = (0x2f, 0x6d, 0xb5)
DRUM_DARK = (0x1d, 0x4a, 0x80)
DRUM_TOP = (0x7f, 0xb2, 0xe8)
ARROW = (0x2e, 0xa0, 0x43)
ARROW_EDGE = (0xff, 0xff, 0xff)


def in_ellipse(x, y, cx, cy, rx, ry):
    return ((x - cx) / rx) ** 2 + ((y - cy) / ry) ** 2 <= 1.0


def colour_at(x, y):
    """The colour at a point of the unit square, or None for transparent."""
    # The arrow, in front, with a white rim.
    for grow, colour in ((0.0, ARROW), (0.04, ARROW_EDGE)):
        ax, apex, base, half = 0.72, 0.38 - grow * 1.6, 0.66 + grow, 0.22 + grow
        head = apex <= y <= base and abs(x - ax) <= (y - apex) / (base - apex) * half
        shaft = base - 0.01 <= y <= 0.97 + grow and abs(x - ax) <= 0.08 + grow
        if head or shaft:
            return colour
    # The drum: a body between two ellipses, its top face lighter.
    cx, rx, ry, top, bottom = 0.42, 0.36, 0.11, 0.16, 0.84
    if in_ellipse(x, y, cx, top, rx, ry):
        return DRUM_TOP
    if abs(x - cx) <= rx and top <= y <= bottom or in_ellipse(x, y, cx, bottom, rx, ry):
        for band in (0.39, 0.62):
            if in_ellipse(x, y, cx, band, rx, ry) and not in_ellipse(x, y, cx, band - 0.035, rx, ry):
                return DRUM_DARK
        return DRUM
    return None


def image(size):
    rows = []
    n = 4
    for py in range(size):
        row = bytearray([0])
        for px in range(size):
            acc = [0, 0, 0, 0]
            for sy in range(n):
                for sx in range(n):
                    c = colour_at((px + (sx + 0.5) / n) / size, (py + (sy + 0.5) / n) / size)
                    if c:
                        acc[0] += c[0]
                        acc[1] += c[1]
                        acc[2] += c[2]
                        acc[3] += 1
            if acc[3]:
                row += bytes([acc[0] // acc[3], acc[1] // acc[3], acc[2] // acc[3], 255 * acc[3] // (n * n)])
            else:
                row += bytes(4)
        rows.append(bytes(row))
    return b"".join(rows)


def png(size):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header)
            + chunk(b"IDAT", zlib.compress(image(size), 9)) + chunk(b"IEND", b""))


def main(path):
    images = [png(s) for s in SIZES]
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for size, data in zip(SIZES, images):
        out += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    with open(path, "wb") as f:
        f.write(out + b"".join(images))


if __name__ == "__main__":
    main(sys.argv[1])
