#!/usr/bin/env python3
"""Writes the pan-scrolling resources of the rich-text engine under res/richtext/: the direction
cursors 112-122 (32 x 32 monochrome: a small ring for the pointer at rest, arrows for the directions)
and the origin marks 125-127 (24 x 24 bitmaps, black on white, drawn inverted over the text: a ring
with arrow heads for the directions the view can pan). Run from the repository root; the outputs
are committed."""
import math
import struct
import sys

CUR = 32
BMP = 24


def ring(cx, cy, r_out, r_in):
    return {(x, y) for x in range(CUR) for y in range(CUR)
            if r_in * r_in <= (x + 0.5 - cx) ** 2 + (y + 0.5 - cy) ** 2 <= r_out * r_out}


def arrow_head(cx, cy, dx, dy, length, half_width, size):
    """Filled triangle whose tip is `length` from (cx, cy) along (dx, dy)."""
    n = math.hypot(dx, dy)
    ux, uy = dx / n, dy / n
    tip = (cx + ux * length, cy + uy * length)
    base = (cx + ux * (length - half_width * 1.6), cy + uy * (length - half_width * 1.6))
    a = (base[0] - uy * half_width, base[1] + ux * half_width)
    b = (base[0] + uy * half_width, base[1] - ux * half_width)
    tri = [tip, a, b]
    cells = set()
    for x in range(size):
        for y in range(size):
            px, py = x + 0.5, y + 0.5
            s = []
            for i in range(3):
                (x1, y1), (x2, y2) = tri[i], tri[(i + 1) % 3]
                s.append((x2 - x1) * (py - y1) - (y2 - y1) * (px - x1))
            if all(v >= 0 for v in s) or all(v <= 0 for v in s):
                cells.add((x, y))
    return cells


def write_cursor(path, cells):
    def is_outline(x, y):
        return any((x + dx, y + dy) not in cells for dx in (-1, 0, 1) for dy in (-1, 0, 1))
    xor_rows, and_rows = [], []
    for y in range(CUR - 1, -1, -1):
        xor_bits = and_bits = 0
        for x in range(CUR):
            bit = 1 << (31 - x)
            if (x, y) in cells:
                if not is_outline(x, y):
                    xor_bits |= bit
            else:
                and_bits |= bit
        xor_rows.append(struct.pack('>I', xor_bits))
        and_rows.append(struct.pack('>I', and_bits))
    header = struct.pack('<IiiHHIIiiII', 40, CUR, CUR * 2, 1, 1, 0, CUR * CUR // 4, 0, 0, 2, 2)
    palette = struct.pack('<BBBBBBBB', 0, 0, 0, 0, 255, 255, 255, 0)
    image = header + palette + b''.join(xor_rows) + b''.join(and_rows)
    entry = struct.pack('<BBBBHHII', CUR, CUR, 2, 0, CUR // 2, CUR // 2, len(image), 6 + 16)
    with open(path, 'wb') as f:
        f.write(struct.pack('<HHH', 0, 2, 1) + entry + image)


def write_bmp(path, cells):
    row = (BMP * 3 + 3) & ~3
    data = bytearray()
    for y in range(BMP - 1, -1, -1):
        line = bytearray()
        for x in range(BMP):
            line += b'\x00\x00\x00' if (x, y) in cells else b'\xff\xff\xff'
        line += b'\x00' * (row - BMP * 3)
        data += line
    header = struct.pack('<IiiHHIIiiII', 40, BMP, BMP, 1, 24, 0, len(data), 2835, 2835, 0, 0)
    with open(path, 'wb') as f:
        f.write(struct.pack('<2sIHHI', b'BM', 14 + 40 + len(data), 0, 0, 14 + 40) + header + data)


UP, DOWN, LEFT, RIGHT = (0, -1), (0, 1), (-1, 0), (1, 0)


def cursor_cells(dirs, neutral):
    c = CUR / 2
    cells = ring(c, c, 4.5, 2.5) if neutral else ring(c, c, 3, 0)
    for d in dirs:
        cells |= arrow_head(c, c, d[0], d[1], 13 if neutral else 15, 4 if neutral else 5, CUR)
    return cells


def main(out):
    cursors = {
        112: ([LEFT, RIGHT], True), 113: ([UP, DOWN], True), 114: ([UP, DOWN, LEFT, RIGHT], True),
        115: ([RIGHT], False), 116: ([(1, -1)], False), 117: ([UP], False), 118: ([(-1, -1)], False),
        119: ([(1, 1)], False), 120: ([DOWN], False), 121: ([(-1, 1)], False), 122: ([LEFT], False),
    }
    for cid, (dirs, neutral) in cursors.items():
        write_cursor(f'{out}/pan_{cid}.cur', cursor_cells(dirs, neutral))
    marks = {125: [UP, DOWN], 126: [UP, DOWN, LEFT, RIGHT], 127: [LEFT, RIGHT]}
    for bid, dirs in marks.items():
        c = BMP / 2
        cells = ring(c, c, 3.5, 1.5)
        for d in dirs:
            cells |= arrow_head(c, c, d[0], d[1], 11, 3.5, BMP)
        write_bmp(f'{out}/pan_{bid}.bmp', cells)


if __name__ == '__main__':
    main(sys.argv[1] if len(sys.argv) > 1 else 'res/richtext')
