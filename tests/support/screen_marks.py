#!/usr/bin/env python3
"""Prints which of the marks a desktop window draws over the game's picture a
dump of that window (`xwd -id`) shows: `replay` (a watched replay's, in the
top right corner), `today` (today's game's, its word and day in the same
corner, reaching further left), `notice` (a brief line three quarters down),
one of the first two with the last, or `none`.

    screen_marks.py FILE

Both are letters in one pale grey (e0e0e0) that the game's own pictures never
draw that many pixels of. Positions are parts of the window's size, so any
scale will do.
"""
import sys

from picture_box import xwd_pixels

PALE = (224, 224, 224)


def marks(width, height, at):
    def pale(left, top, right, bottom):
        return sum(at(x, y) == PALE for y in range(int(top * height), int(bottom * height))
                   for x in range(int(left * width), int(right * width))) > 40

    # The replay's mark stands right of 0.8 of the width; "TODAY" left of it.
    today = pale(0.65, 0, 0.8, 0.1)
    corner = "today" if today else "replay"
    found = [name for name, seen in ((corner, pale(0.8, 0, 1, 0.1)), ("notice", pale(0, 0.65, 1, 0.85))) if seen]
    return " ".join(found) or "none"


def main():
    with open(sys.argv[1], "rb") as f:
        print(marks(*xwd_pixels(f.read())))


if __name__ == "__main__":
    main()
