#!/usr/bin/python3
"""subset_font.py FONT OUT TEXT: FONT cut down to printable ASCII and the
characters of TEXT, hinting kept, renamed "Pikotama Gothic".

The font's licence lets a changed font be passed on only under a name that
is not the original's; the licence itself goes with it (the site's
licences/). Hinting instructions, their tables and the gasp table stay, so
FreeType draws every kept glyph exactly as from the whole font.
"""
import sys

from fontTools import subset
from fontTools.ttLib import TTFont

FAMILY = "Pikotama Gothic"
POSTSCRIPT = "PikotamaGothic"


def main(source, out, text):
    options = subset.Options()
    options.hinting = True
    options.layout_features = []  # the canvas lays text out glyph by glyph
    options.notdef_outline = True  # a character left out still draws a box
    options.name_IDs = ["*"]
    options.name_languages = ["*"]
    options.drop_tables = [t for t in options.drop_tables if t != "gasp"]
    font = TTFont(source)
    subsetter = subset.Subsetter(options)
    subsetter.populate(text="".join(chr(c) for c in range(0x20, 0x7F)) + text)
    subsetter.subset(font)

    # Every name the font goes by (family, full, unique and PostScript names,
    # in every language) becomes the new one; copyright, licence and
    # vendor records stay.
    renamed = {1: FAMILY, 3: FAMILY + " subset", 4: FAMILY, 6: POSTSCRIPT, 16: FAMILY, 18: FAMILY}
    for record in font["name"].names:
        if record.nameID in renamed:
            record.string = renamed[record.nameID]
    font.save(out)


if __name__ == "__main__":
    if len(sys.argv) != 4:
        sys.exit("usage: subset_font.py FONT OUT TEXT")
    main(*sys.argv[1:])
