#!/usr/bin/env python3
"""The executable's icon (pikotama.ico) from dat/icon.bmp, a 32 x 32 bitmap
of 24 bits, bottom row first: one 32-bit image whose black pixels are
transparent, as the window's icon is drawn on every desktop."""
import struct
import sys

src, dst = sys.argv[1], sys.argv[2]
data = open(src, "rb").read()
offset = struct.unpack_from("<I", data, 10)[0]
size, width, height, _, bits = struct.unpack_from("<IiiHH", data, 14)
if bits != 24 or width <= 0 or height <= 0 or width > 256 or height > 256:
    sys.exit(f"{src}: expected a bottom-up 24-bit bitmap of at most 256 x 256")
stride = (width * 3 + 3) & ~3
pixels = bytearray()
mask = bytearray()
mask_stride = ((width + 31) // 32) * 4
for y in range(height):  # bottom row first, as in the bitmap
    row = data[offset + y * stride: offset + y * stride + width * 3]
    mask_row = bytearray(mask_stride)
    for x in range(width):
        b, g, r = row[3 * x: 3 * x + 3]
        clear = (b, g, r) == (0, 0, 0)
        pixels += bytes((b, g, r, 0 if clear else 255))
        if clear:
            mask_row[x // 8] |= 0x80 >> (x % 8)
    mask += mask_row
header = struct.pack("<IiiHHIIiiII", 40, width, 2 * height, 1, 32, 0, len(pixels) + len(mask), 0, 0, 0, 0)
image = header + pixels + mask
entry = struct.pack("<BBBBHHII", width % 256, height % 256, 0, 0, 1, 32, len(image), 6 + 16)
open(dst, "wb").write(struct.pack("<HHH", 0, 1, 1) + entry + image)
