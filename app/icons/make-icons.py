#!/usr/bin/env python3
"""Draws the client's icon into hicolor/<n>x<n>/apps/wek.png.

Run it after changing the drawing and commit the PNGs. The picture: a blue
rounded tile holding a form window (title bar, three fields, a button).
Shapes are given on a 0..1 square and sampled 4x4 per pixel for smooth edges.
"""
import os
import struct
import zlib

SIZES = [16, 22, 24, 32, 48, 64, 128, 256]


def rounded(x, y, x0, y0, x1, y1, r):
    if x < x0 or x > x1 or y < y0 or y > y1:
        return False
    cx = min(max(x, x0 + r), x1 - r)
    cy = min(max(y, y0 + r), y1 - r)
    return (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def colour_at(x, y):
    """RGBA of the picture at (x, y), or None outside it."""
    if not rounded(x, y, 0.03, 0.03, 0.97, 0.97, 0.18):
        return None
    if rounded(x, y, 0.16, 0.20, 0.84, 0.82, 0.05):
        if y < 0.33:
            return (232, 120, 32, 255)  # title bar
        for top in (0.40, 0.52, 0.64):
            if rounded(x, y, 0.24, top, 0.76 if top != 0.64 else 0.58, top + 0.07, 0.015):
                return (190, 204, 222, 255)  # fields
        if rounded(x, y, 0.62, 0.64, 0.76, 0.74, 0.02):
            return (31, 95, 168, 255)  # button
        return (250, 250, 252, 255)
    t = y
    return (int(40 - 18 * t), int(110 - 45 * t), int(190 - 70 * t), 255)


def draw(n):
    ss = 4
    rows = []
    for py in range(n):
        row = bytearray([0])
        for px in range(n):
            acc = [0, 0, 0, 0]
            for sy in range(ss):
                for sx in range(ss):
                    c = colour_at((px + (sx + 0.5) / ss) / n, (py + (sy + 0.5) / ss) / n)
                    if c:
                        for i in range(3):
                            acc[i] += c[i] * c[3]
                        acc[3] += c[3]
            a = acc[3]
            if a:
                row += bytes([acc[0] // a, acc[1] // a, acc[2] // a, a // (ss * ss)])
            else:
                row += bytes(4)
        rows.append(bytes(row))
    return b"".join(rows)


def png(n, pixels):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", n, n, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
            chunk(b"IDAT", zlib.compress(pixels, 9)) + chunk(b"IEND", b""))


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    for n in SIZES:
        folder = os.path.join(here, "hicolor", f"{n}x{n}", "apps")
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, "wek.png"), "wb") as f:
            f.write(png(n, draw(n)))


if __name__ == "__main__":
    main()
