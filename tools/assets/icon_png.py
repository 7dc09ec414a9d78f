#!/usr/bin/python3
"""icon_png.py ICON.bmp SIZE OUT.png [BACKGROUND [SHARE]]: the window icon as
a square PNG of SIZE pixels for the builds without the desktop's libpng tools
(the page's icons, the Windows executable's): every pixel enlarged as a block,
picked as make-icons picks it, deflated at zlib's best so that the blocks
shrink to almost nothing.

Without BACKGROUND black is transparent. With it (#rrggbb) the icon is opaque,
black drawn in that colour: an installed page's icon on the page's own theme,
where a launcher would otherwise put a white square behind it. SHARE (0.1 to
1, default 1) is how much of the side the icon takes, centred: a maskable
icon keeps its picture inside the circle a launcher may cut out of it."""
import sys

from PIL import Image


def main(source, size, out, background=None, share="1"):
    size = int(size)
    share = float(share)
    if not 0 < size <= 1024:
        sys.exit(f"icon_png.py: bad size {size}")
    if not 0.1 <= share <= 1:
        sys.exit(f"icon_png.py: bad share {share}")
    fill = (0, 0, 0)
    if background is not None:
        if len(background) != 7 or background[0] != "#":
            sys.exit(f"icon_png.py: bad colour {background}")
        fill = tuple(int(background[i : i + 2], 16) for i in (1, 3, 5))
    icon = Image.open(source).convert("RGB")
    w, h = icon.size
    src = icon.load()
    inner = max(1, round(size * share))
    at = (size - inner) // 2
    png = Image.new("RGB", (size, size), fill)
    dst = png.load()
    for y in range(inner):
        for x in range(inner):
            pixel = src[x * w // inner, y * h // inner]
            dst[at + x, at + y] = fill if pixel == (0, 0, 0) else pixel
    if background is None:
        png.save(out, optimize=True, transparency=(0, 0, 0))
    else:
        png.save(out, optimize=True)


if __name__ == "__main__":
    if not 4 <= len(sys.argv) <= 6:
        sys.exit("usage: icon_png.py ICON.bmp SIZE OUT.png [BACKGROUND [SHARE]]")
    main(*sys.argv[1:])
