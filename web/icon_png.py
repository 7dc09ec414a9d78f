#!/usr/bin/python3
"""icon_png.py IN.rgb SIZE OUT.png: a square icon of raw 8-bit RGB rows (what
make-icons writes where it has no PNG writer, as in the wasm build) as an
RGB PNG whose black is transparent, deflated at zlib's best: the block-
enlarged pixels of a page's icons shrink to almost nothing.
"""
import struct
import sys
import zlib


def chunk(kind, body):
    return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))


def main(source, size, out):
    size = int(size)
    with open(source, "rb") as f:
        pixels = f.read()
    stride = size * 3
    if size <= 0 or len(pixels) != stride * size:
        sys.exit(f"icon_png.py: {source} does not hold {size} x {size} RGB pixels")
    rows = b"".join(b"\0" + pixels[y * stride:(y + 1) * stride] for y in range(size))
    png = (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 2, 0, 0, 0)) +
           chunk(b"tRNS", struct.pack(">HHH", 0, 0, 0)) + chunk(b"IDAT", zlib.compress(rows, 9)) +
           chunk(b"IEND", b""))
    with open(out, "wb") as f:
        f.write(png)


if __name__ == "__main__":
    if len(sys.argv) != 4:
        sys.exit("usage: icon_png.py IN.rgb SIZE OUT.png")
    main(*sys.argv[1:])
