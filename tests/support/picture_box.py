#!/usr/bin/env python3
"""Prints the box around the green text of a picture as `left top right bottom`
(right and bottom exclusive), or `none` when there is none.

    picture_box.py xwd FILE ROWS          a screen dump of `xwd -root`
    picture_box.py rgb FILE WIDTH ROWS    raw 8-bit RGB rows (pikotama-sim --rgb)

Only the first ROWS rows are looked at. The game's title is green text on
black over the sprites it shows below, so the box of its text tells where the
picture lies on the screen and how large it is drawn.
"""
import struct
import sys

LIT = 48  # above the blend of a scaler's edge into black, below the text


def green(r, g, b):
    return g > LIT and 2 * r < g and 2 * b < g


def box(width, height, lit):
    height = min(height, int(sys.argv[-1]))
    left, top, right, bottom = width, height, -1, -1
    for y in range(height):
        for x in lit(y):
            left, right = min(left, x), max(right, x)
            top, bottom = min(top, y), max(bottom, y)
    return None if right < 0 else (left, top, right + 1, bottom + 1)


def xwd_pixels(data):
    """The width and height of a dump of `xwd` and its pixel at (x, y) as (r, g, b)."""
    fields = struct.unpack(">25I", data[:100])
    header_size, depth, width, height = fields[0], fields[3], fields[4], fields[5]
    byte_order, bits_per_pixel, bytes_per_line, ncolors = fields[7], fields[11], fields[12], fields[19]
    # Xvfb hands out 32-bit pixels, or packed 24-bit ones once a window of
    # its own visual is mapped.
    if bits_per_pixel not in (24, 32) or depth != 24:
        sys.exit(f"picture_box: a {depth}-bit screen in {bits_per_pixel}-bit pixels is not handled")
    pixels = header_size + 12 * ncolors
    size = bits_per_pixel // 8
    order = "little" if byte_order == 0 else "big"

    def at(x, y):
        start = pixels + y * bytes_per_line + size * x
        p = int.from_bytes(data[start:start + size], order)
        return p >> 16 & 255, p >> 8 & 255, p & 255

    return width, height, at


def from_xwd(data):
    width, height, at = xwd_pixels(data)
    return box(width, height, lambda y: (x for x in range(width) if green(*at(x, y))))


def from_rgb(data, width):
    height = len(data) // (3 * width)

    def lit(y):
        row = data[y * 3 * width:(y + 1) * 3 * width]
        return (x for x in range(width) if green(*row[3 * x:3 * x + 3]))

    return box(width, height, lit)


def main():
    kind, path = sys.argv[1], sys.argv[2]
    with open(path, "rb") as f:
        data = f.read()
    found = from_xwd(data) if kind == "xwd" else from_rgb(data, int(sys.argv[3]))
    print("none" if found is None else " ".join(map(str, found)))


if __name__ == "__main__":
    main()
