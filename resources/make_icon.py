#!/usr/bin/env python3
"""Draws the program's icon: three diskettes fanned out, in the 16 colours of
the standard VGA palette.

Writes vantrel-16.png, vantrel-32.png and vantrel-48.png, and vantrel.ico with
the 32 x 32 and 16 x 16 images as 4-bit pictures with a transparency mask.
Standard library only, so the icon can be rebuilt anywhere:

    python3 resources/make_icon.py [output directory]
"""

import math
import os
import struct
import sys
import zlib

# The standard VGA palette, in its usual order.
VGA = [
    (0, 0, 0), (0, 0, 128), (0, 128, 0), (0, 128, 128),
    (128, 0, 0), (128, 0, 128), (128, 128, 0), (192, 192, 192),
    (128, 128, 128), (0, 0, 255), (0, 255, 0), (0, 255, 255),
    (255, 0, 0), (255, 0, 255), (255, 255, 0), (255, 255, 255),
]
BLACK, NAVY, TEAL, MAROON, SILVER, GREY, BLUE, RED, YELLOW, WHITE = 0, 1, 3, 4, 7, 8, 9, 12, 14, 15
CLEAR = None  # transparent pixel

# One diskette in its own unit square (x right, y down, 0..1), as the parts
# that are painted over each other, last on top. Each part is a test on a
# point of the square.
def diskette_parts(body, shutter, detailed):
    def in_body(x, y):
        # A square with its top-right corner cut off.
        return 0 <= x <= 1 and 0 <= y <= 1 and not (x > 0.88 and y < x - 0.88)

    def in_outline(x, y):
        edge = 0.07
        inner = in_body((x - edge) / (1 - 2 * edge), (y - edge) / (1 - 2 * edge))
        return in_body(x, y) and not inner

    def in_shutter(x, y):
        return 0.25 <= x <= 0.75 and 0.0 <= y <= 0.34

    def in_window(x, y):
        return 0.52 <= x <= 0.66 and 0.06 <= y <= 0.28

    def in_label(x, y):
        return 0.16 <= x <= 0.84 and 0.50 <= y <= 1.0

    def in_label_line(x, y):
        return 0.24 <= x <= 0.76 and (0.62 <= y <= 0.68 or 0.78 <= y <= 0.84)

    if not detailed:  # too few pixels for the shutter's window and the writing
        return [(in_body, body), (in_shutter, shutter), (in_label, WHITE), (in_outline, BLACK)]
    return [
        (in_body, body),
        (in_shutter, shutter),
        (in_window, body),
        (in_label, WHITE),
        (in_label_line, BLUE),
        (in_outline, BLACK),
    ]


# The fan: colour, shutter colour, turn in degrees, and where the diskette's
# centre lies, in parts of the picture. The back diskette comes first.
FAN = [
    (MAROON, SILVER, -22, (0.33, 0.52)),
    (TEAL, SILVER, 0, (0.50, 0.45)),
    (NAVY, SILVER, 22, (0.67, 0.52)),
]
DISKETTE_SIZE = 0.6  # side of a diskette, in parts of the picture


def draw(size):
    """The picture as rows of palette indexes (None where transparent)."""
    pixels = [[CLEAR] * size for _ in range(size)]
    samples = 4  # per axis: a pixel takes the colour most of its points show
    for colour, shutter, turn, (cx, cy) in FAN:
        parts = diskette_parts(colour, shutter, size >= 32)
        angle = math.radians(turn)
        cos_a, sin_a = math.cos(angle), math.sin(angle)
        for py in range(size):
            for px in range(size):
                votes = {}
                for sy in range(samples):
                    for sx in range(samples):
                        # Picture point, then back into the diskette's square.
                        x = (px + (sx + 0.5) / samples) / size - cx
                        y = (py + (sy + 0.5) / samples) / size - cy
                        u = (cos_a * x + sin_a * y) / DISKETTE_SIZE + 0.5
                        v = (-sin_a * x + cos_a * y) / DISKETTE_SIZE + 0.5
                        hit = CLEAR
                        for test, part_colour in parts:
                            if test(u, v):
                                hit = part_colour
                        votes[hit] = votes.get(hit, 0) + 1
                covered = samples * samples - votes.get(CLEAR, 0)
                if covered * 2 < samples * samples:
                    continue
                votes.pop(CLEAR, None)
                # Outline wins a tie, so that small sizes keep their edges.
                best = max(votes.items(), key=lambda kv: (kv[1], kv[0] == BLACK))
                pixels[py][px] = best[0]
    return pixels


def png_chunk(kind, data):
    return (struct.pack(">I", len(data)) + kind + data
            + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))


def write_png(path, pixels):
    """8-bit palette PNG: the 16 VGA colours, plus entry 16 for transparency."""
    size = len(pixels)
    transparent = len(VGA)
    raw = b"".join(
        b"\x00" + bytes(transparent if p is CLEAR else p for p in row) for row in pixels)
    palette = b"".join(bytes(c) for c in VGA) + b"\x00\x00\x00"
    alpha = b"\xff" * len(VGA) + b"\x00"
    data = (b"\x89PNG\r\n\x1a\n"
            + png_chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 3, 0, 0, 0))
            + png_chunk(b"PLTE", palette)
            + png_chunk(b"tRNS", alpha)
            + png_chunk(b"IDAT", zlib.compress(raw, 9))
            + png_chunk(b"IEND", b""))
    with open(path, "wb") as out:
        out.write(data)


def ico_image(pixels):
    """One icon image: a 4-bit bitmap of the VGA palette and its mask."""
    size = len(pixels)
    colour_row = ((size * 4 + 31) // 32) * 4
    mask_row = ((size + 31) // 32) * 4
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 4, 0,
                         (colour_row + mask_row) * size, 0, 0, 16, 0)
    palette = b"".join(bytes((b, g, r, 0)) for r, g, b in VGA)
    colours = b""
    mask = b""
    for row in reversed(pixels):  # bitmaps run bottom-up
        line = bytearray(colour_row)
        bits = bytearray(mask_row)
        for x, p in enumerate(row):
            index = 0 if p is CLEAR else p
            line[x // 2] |= index << (4 if x % 2 == 0 else 0)
            if p is CLEAR:
                bits[x // 8] |= 0x80 >> (x % 8)
        colours += bytes(line)
        mask += bytes(bits)
    return header + palette + colours + mask


def write_ico(path, pictures):
    images = [ico_image(p) for p in pictures]
    offset = 6 + 16 * len(images)
    directory = b""
    for pixels, image in zip(pictures, images):
        size = len(pixels)
        directory += struct.pack("<BBBBHHII", size, size, 16, 0, 1, 4, len(image), offset)
        offset += len(image)
    with open(path, "wb") as out:
        out.write(struct.pack("<HHH", 0, 1, len(images)) + directory + b"".join(images))


def main():
    out_dir = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__))
    pictures = {size: draw(size) for size in (16, 32, 48)}
    for size, pixels in pictures.items():
        write_png(os.path.join(out_dir, "vantrel-%d.png" % size), pixels)
    write_ico(os.path.join(out_dir, "vantrel.ico"), [pictures[32], pictures[16]])


if __name__ == "__main__":
    main()
