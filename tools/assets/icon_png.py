#!/usr/bin/python3
"""icon_png.py ICON.bmp SIZE OUT.png: the window icon as a square PNG of SIZE
pixels for the builds without the desktop's libpng tools (the page's icons,
the Windows executable's): every pixel enlarged as a block, picked as
make-icons picks it, black transparent, deflated at zlib's best so that the
blocks shrink to almost nothing."""
import sys

from PIL import Image


def main(source, size, out):
    size = int(size)
    if not 0 < size <= 1024:
        sys.exit(f"icon_png.py: bad size {size}")
    icon = Image.open(source).convert("RGB")
    w, h = icon.size
    src = icon.load()
    png = Image.new("RGB", (size, size))
    dst = png.load()
    for y in range(size):
        for x in range(size):
            dst[x, y] = src[x * w // size, y * h // size]
    png.save(out, optimize=True, transparency=(0, 0, 0))


if __name__ == "__main__":
    if len(sys.argv) != 4:
        sys.exit("usage: icon_png.py ICON.bmp SIZE OUT.png")
    main(*sys.argv[1:])
