#!/usr/bin/env python3
"""Prints which of the game's screens a dump of its window (`xwd -id`) shows:
`title`, `over` (the game-over screen), `play` or `none`.

    screen_shown.py FILE

The title's texts are pure green (lime); the head-up display of a game and
the game-over texts share one colour with no red in it and a blue at least
100 / 254 of its green, the display at the picture's top, the game-over
texts a quarter of the way down, where the title's texts stand. Positions
are taken as parts of the window's height, so any scale will do.
"""
import sys

from picture_box import LIT, xwd_pixels


def lime(r, g, b):
    return g > LIT and 8 * r < g and 8 * b < g


def bluish(r, g, b):
    return g > LIT and b > LIT and 3 * b > g and 2 * r < min(g, b)


def shown(width, height, at):
    def seen(kind, top, bottom):
        return any(kind(*at(x, y)) for y in range(int(top * height), int(bottom * height), 2)
                   for x in range(0, width, 2))

    if seen(bluish, 0, 0.1):
        return "play"
    # The texts of both screens lie between 100 and about 170 of 403 rows.
    if seen(lime, 0.2, 0.45):
        return "title"
    if seen(bluish, 0.2, 0.45):
        return "over"
    return "none"


def main():
    with open(sys.argv[1], "rb") as f:
        print(shown(*xwd_pixels(f.read())))


if __name__ == "__main__":
    main()
