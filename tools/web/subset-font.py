#!/usr/bin/python3
"""Makes the web package's label font: Liberation Sans Bold cut to the Latin letters and the
punctuation of European text (every text the game draws is among them), hinting and the kerning
table SDL_ttf reads kept, so each kept glyph draws as before.
    subset-font.py IN.ttf OUT.ttf
The font's licence (SIL Open Font License 1.1) reserves the name "Liberation" for the unchanged
fonts: the cut is renamed, with its copyright and licence notices kept."""
import sys

from fontTools import subset
from fontTools.ttLib import TTFont

# Basic Latin, Latin-1, Latin Extended-A; dashes, quotes, daggers, bullet, ellipsis, per
# mille, angle quotes, euro, trade mark, minus.
UNICODES = [*range(0x20, 0x7F), *range(0xA0, 0x180), 0x2013, 0x2014, *range(0x2018, 0x201F),
            0x2020, 0x2021, 0x2022, 0x2026, 0x2030, 0x2039, 0x203A, 0x20AC, 0x2122, 0x2212]
RENAMED = [("Liberation Sans", "Gemwood Labels"), ("LiberationSans", "GemwoodLabels")]
# Family, unique id, full name, PostScript name, typographic family: the names shown to users.
NAME_IDS = {1, 3, 4, 6, 16, 21}


def main(source, target):
    options = subset.Options()
    options.legacy_kern = True      # SDL_ttf kerns from 'kern' (FreeType's FT_Get_Kerning)
    options.notdef_outline = True
    options.name_IDs = ["*"]
    options.name_languages = ["*"]
    options.drop_tables += ["FFTM"]
    font = TTFont(source)
    subsetter = subset.Subsetter(options)
    subsetter.populate(unicodes=UNICODES)
    subsetter.subset(font)
    for record in font["name"].names:
        if record.nameID in NAME_IDS:
            text = record.toUnicode()
            for old, new in RENAMED:
                text = text.replace(old, new)
            record.string = text
    font.save(target)


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit("usage: subset-font.py IN.ttf OUT.ttf")
    main(sys.argv[1], sys.argv[2])
