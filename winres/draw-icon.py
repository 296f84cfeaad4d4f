#!/usr/bin/env python3
"""Draws the programs' icon, a database drum with an upward arrow, into a Windows .ico file.

Usage: draw-icon.py OUTPUT.ico

Each size is drawn on its own (no scaling of a bigger picture), with 4 x 4 samples per pixel for smooth
edges. 16, 32 and 48 pixels are stored as 32-bit bitmaps, 256 pixels as PNG, as Windows keeps them.
Only the standard library is used, so the build needs nothing beyond Python 3.
"""
import struct
import sys
import zlib

SIZES = (16, 32, 48, 256)
SAMPLES = 4

DRUM_SIDE = (31, 95, 168)
DRUM_SIDE_LIGHT = (74, 140, 214)
DRUM_TOP = (138, 190, 240)
DRUM_BAND = (18, 58, 110)
ARROW = (40, 160, 64)
OUTLINE = (255, 255, 255)

# The drum, in the unit square with y downwards.
CX, RX, RY = 0.42, 0.32, 0.10
TOP_Y, BOTTOM_Y = 0.20, 0.80
BANDS = (0.40, 0.60)


def in_ellipse(x, y, cy):
    return ((x - CX) / RX) ** 2 + ((y - cy) / RY) ** 2 <= 1.0


def drum(x, y, band_width):
    """The drum's colour at (x, y), or None outside it."""
    if in_ellipse(x, y, TOP_Y):
        return DRUM_TOP
    inside_side = abs(x - CX) <= RX and TOP_Y <= y
    if not (inside_side and (y <= BOTTOM_Y or in_ellipse(x, y, BOTTOM_Y))):
        return None
    # The lower arc of an ellipse at each band's height draws a ring round the drum.
    for band in BANDS:
        arc = band + RY * (1.0 - ((x - CX) / RX) ** 2) ** 0.5
        if abs(y - arc) <= band_width / 2:
            return DRUM_BAND
    shade = max(0.0, 1.0 - abs(x - (CX - RX * 0.35)) / RX)
    return tuple(round(s + (l - s) * shade) for s, l in zip(DRUM_SIDE, DRUM_SIDE_LIGHT))


def in_arrow(x, y, grow):
    """The upward arrow in the lower right, grown by `grow` on every side for its outline."""
    shaft = 0.70 - grow <= x <= 0.86 + grow and 0.58 - grow <= y <= 0.96 + grow
    apex_y, base_y, half = 0.36 - grow * 2, 0.62 + grow, 0.22 + grow * 2
    head = apex_y <= y <= base_y and abs(x - 0.78) <= half * (y - apex_y) / (base_y - apex_y)
    return shaft or head


def colour(x, y, size):
    # Lines at least one pixel wide at every size.
    line = max(1.0 / size, 0.03)
    if in_arrow(x, y, 0.0):
        return ARROW + (255,)
    if in_arrow(x, y, line * 1.5):
        return OUTLINE + (255,)
    c = drum(x, y, line)
    return None if c is None else c + (255,)


def render(size):
    """Rows top to bottom of (r, g, b, a)."""
    rows = []
    for py in range(size):
        row = []
        for px in range(size):
            acc = [0, 0, 0, 0]
            for sy in range(SAMPLES):
                for sx in range(SAMPLES):
                    c = colour((px + (sx + 0.5) / SAMPLES) / size, (py + (sy + 0.5) / SAMPLES) / size, size)
                    if c is not None:
                        for i in range(3):
                            acc[i] += c[i]
                        acc[3] += 1
            n = SAMPLES * SAMPLES
            if acc[3] == 0:
                row.append((0, 0, 0, 0))
            else:
                row.append(tuple(round(acc[i] / acc[3]) for i in range(3)) + (round(255 * acc[3] / n),))
        rows.append(row)
    return rows


def bitmap(rows):
    """A DIB as icons hold it: header with doubled height, BGRA rows bottom up, then the AND mask."""
    size = len(rows)
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    pixels = b"".join(bytes((b, g, r, a)) for row in reversed(rows) for (r, g, b, a) in row)
    mask_row = ((size + 31) // 32) * 4
    mask = bytearray()
    for row in reversed(rows):
        bits = bytearray(mask_row)
        for x, (_, _, _, a) in enumerate(row):
            if a == 0:
                bits[x // 8] |= 0x80 >> (x % 8)
        mask += bits
    return header + pixels + bytes(mask)


def png(rows):
    size = len(rows)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    raw = b"".join(b"\0" + bytes(v for pixel in row for v in pixel) for row in rows)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: draw-icon.py OUTPUT.ico")
    images = [png(render(s)) if s >= 256 else bitmap(render(s)) for s in SIZES]
    directory = struct.pack("<HHH", 0, 1, len(images))
    offset = len(directory) + 16 * len(images)
    entries = b""
    for size, image in zip(SIZES, images):
        # A width or height of 256 is written as 0.
        entries += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 32, len(image), offset)
        offset += len(image)
    with open(sys.argv[1], "wb") as out:
        out.write(directory + entries + b"".join(images))


if __name__ == "__main__":
    main()
