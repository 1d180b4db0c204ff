#!/usr/bin/env python3
"""Writes res/richtext/selection_bar.cur: the cursor the engine shows over the selection bar left of
the text, a white arrow with a black outline pointing up and to the right (32 x 32, monochrome, hot
spot at the tip). Run from the repository root; the output is committed."""
import struct
import sys

SIZE = 32

POLYGON = [(0, 0), (0, 17), (4, 13), (7, 20), (10, 19), (7, 12), (12, 12)]  # pointing up-left


def inside_polygon(px, py):
    # Even-odd test at the pixel centre.
    x, y = px + 0.5, py + 0.5
    hit = False
    n = len(POLYGON)
    for i in range(n):
        (x1, y1), (x2, y2) = POLYGON[i], POLYGON[(i + 1) % n]
        if (y1 > y) != (y2 > y) and x < x1 + (y - y1) * (x2 - x1) / (y2 - y1):
            hit = not hit
    return hit


def shape():
    cells = {(x, y) for x in range(SIZE) for y in range(SIZE) if inside_polygon(x, y)}
    cells.add((0, 0))
    return {(SIZE - 1 - x, y) for (x, y) in cells}  # mirrored: pointing up-right


def main(path):
    cells = shape()
    def is_outline(x, y):
        return any((x + dx, y + dy) not in cells for dx in (-1, 0, 1) for dy in (-1, 0, 1))
    xor_rows, and_rows = [], []
    for y in range(SIZE - 1, -1, -1):  # bottom-up rows
        xor_bits = and_bits = 0
        for x in range(SIZE):
            bit = 1 << (31 - x)
            if (x, y) in cells:
                if not is_outline(x, y):
                    xor_bits |= bit  # white fill
            else:
                and_bits |= bit  # transparent
        xor_rows.append(struct.pack('>I', xor_bits))
        and_rows.append(struct.pack('>I', and_bits))
    header = struct.pack('<IiiHHIIiiII', 40, SIZE, SIZE * 2, 1, 1, 0, SIZE * SIZE // 4, 0, 0, 2, 2)
    palette = struct.pack('<BBBBBBBB', 0, 0, 0, 0, 255, 255, 255, 0)
    image = header + palette + b''.join(xor_rows) + b''.join(and_rows)
    tip = max(x for (x, y) in cells if y == 0)
    entry = struct.pack('<BBBBHHII', SIZE, SIZE, 2, 0, tip, 0, len(image), 6 + 16)
    with open(path, 'wb') as f:
        f.write(struct.pack('<HHH', 0, 2, 1) + entry + image)

if __name__ == '__main__':
    main(sys.argv[1] if len(sys.argv) > 1 else 'res/richtext/selection_bar.cur')
