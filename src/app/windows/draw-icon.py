#!/usr/bin/env python3
"""Draws the program's icon, a white cloud with an upward arrow on the program green, and writes
it as a Windows .ico file (PNG images of 16 to 256 pixels): draw-icon.py <output.ico>.
The same picture as the window icon and the banner's icon box, drawn on the same 24-unit grid."""
import math
import struct
import sys
import zlib

GREEN = (0x1E, 0x6B, 0x52)
WHITE = (255, 255, 255)
PEN = 1.8  # the glyphs' pen width on the 24-unit grid
SIZES = (16, 24, 32, 48, 64, 128, 256)


def circle(cx, cy, r):
    return lambda x, y: math.hypot(x - cx, y - cy) - r


def box(left, top, right, bottom):
    def distance(x, y):
        dx = max(left - x, 0, x - right)
        dy = max(top - y, 0, y - bottom)
        inside = min(x - left, right - x, y - top, bottom - y)
        return math.hypot(dx, dy) if dx or dy else -inside
    return distance


def segment(ax, ay, bx, by):
    def distance(x, y):
        vx, vy = bx - ax, by - ay
        t = max(0.0, min(1.0, ((x - ax) * vx + (y - ay) * vy) / (vx * vx + vy * vy)))
        return math.hypot(x - ax - t * vx, y - ay - t * vy)
    return distance


# The cloud's outline: the edge of the union of three circles and a base.
CLOUD = (circle(6.5, 14, 4), circle(11.5, 9.5, 5), circle(17.5, 13, 4), box(6.5, 12, 17.5, 18))
ARROW = (segment(12, 16, 12, 9.5), segment(9.5, 12, 12, 9.5), segment(14.5, 12, 12, 9.5))


def on_glyph(x, y):
    if abs(min(part(x, y) for part in CLOUD)) <= PEN / 2:
        return True
    return any(part(x, y) <= PEN / 2 for part in ARROW)


def in_rounded_square(x, y, size, radius):
    cx = min(max(x, radius), size - radius)
    cy = min(max(y, radius), size - radius)
    return 0 <= x <= size and 0 <= y <= size and math.hypot(x - cx, y - cy) <= radius


def pixels(size):
    samples = 4 if size <= 64 else 2
    radius = size * 0.16
    glyph_scale = size * 0.78 / 24  # the glyph fills most of the square, centred
    offset = (size - 24 * glyph_scale) / 2
    rows = []
    for py in range(size):
        row = bytearray([0])  # PNG filter: none
        for px in range(size):
            square = glyph = 0
            for sy in range(samples):
                for sx in range(samples):
                    x = px + (sx + 0.5) / samples
                    y = py + (sy + 0.5) / samples
                    if in_rounded_square(x, y, size, radius):
                        square += 1
                        if on_glyph((x - offset) / glyph_scale, (y - offset) / glyph_scale):
                            glyph += 1
            total = samples * samples
            alpha = round(255 * square / total)
            mix = glyph / square if square else 0
            colour = [round(g + (w - g) * mix) for g, w in zip(GREEN, WHITE)]
            row += bytes(colour + [alpha])
        rows.append(bytes(row))
    return b"".join(rows)


def png(size):
    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data +
                struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))
    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)  # 8-bit RGBA
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
            chunk(b"IDAT", zlib.compress(pixels(size), 9)) + chunk(b"IEND", b""))


def ico(images):
    directory = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    entries = b""
    for size, data in images:
        side = 0 if size >= 256 else size  # 0 stands for 256
        entries += struct.pack("<BBBBHHII", side, side, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    return directory + entries + b"".join(data for _, data in images)


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit("usage: draw-icon.py <output.ico>")
    with open(sys.argv[1], "wb") as out:
        out.write(ico([(size, png(size)) for size in SIZES]))
