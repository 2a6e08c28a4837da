"""Makes the program's font folder: Liberation Sans as Debian's fonts-liberation2 installs it
(links to its files for the Linux program, copies for the Windows one), and the Noto Sans CJK faces
cut down to the characters the program can draw, with the fonts' licence.

The framework sizes a font by its line extent: on Linux from the hhea table's ascender to its
descender, on Windows from the OS/2 table's Windows ascent to its Windows descent. Noto Sans
CJK's reach far beyond the em box of its ideographs (1.448 em), so at the screens' 13 pixels
they would be drawn on a 9-pixel em, a third smaller than Latin text and hard to read in bold.
The cut-down faces take the fonts' own typographic extent instead, the em box, in both tables.

usage: make_fonts.py [--copy] --list
       make_fonts.py [--copy] OUT_DIR LATIN_DIR CJK_DIR LANGUAGE_FILE...

--copy copies the Latin faces instead of linking to them. --list prints the names of the files
it makes, one a line, the links left out: the build tool sees the dates of the font package's
files through them, older than this script, and would run it on every build."""
import os
import shutil
import sys

LICENCE = "OFL.txt"
# Liberation Sans reserves its name: a cut-down copy would have to be renamed. It is used whole:
# on Linux through links to the files of the font package, which the program's package depends
# on; on Windows, which has no such package, as copies of them.
LATIN = ("LiberationSans-Regular.ttf", "LiberationSans-Bold.ttf")
# The faces of Debian's Noto Sans CJK collections, by number, and the collection of each weight.
CJK_FACES = {"jp": 0, "kr": 1, "sc": 2, "tc": 3}
CJK_COLLECTIONS = {"Regular": "NotoSansCJK-Regular.ttc", "Bold": "NotoSansCJK-Bold.ttc"}
# Versions and model names are printable ASCII; the language files' other characters are their
# texts and the languages' own names. The byte-order mark and line ends are never drawn.
PRINTABLE_ASCII = {chr(c) for c in range(0x20, 0x7F)}
BYTE_ORDER_MARK = "\ufeff"


def cjk_files():
    return {f"NotoSansCJK{region}-{weight}.otf": (collection, number)
            for region, number in CJK_FACES.items() for weight, collection in CJK_COLLECTIONS.items()}


def drawn_characters(language_files):
    characters = set(PRINTABLE_ASCII)
    for path in language_files:
        with open(path, encoding="utf-8") as f:
            characters.update(c for c in f.read() if c >= " " and c != BYTE_ORDER_MARK)
    return "".join(sorted(characters))


def cut_down(collection, number, text, out):
    from fontTools import subset

    # The missing-glyph box stays, so that a character left out shows as one.
    options = subset.Options(font_number=number, notdef_outline=True, name_IDs=["*"])
    font = subset.load_font(collection, options)
    subsetter = subset.Subsetter(options)
    subsetter.populate(text=text)
    subsetter.subset(font)
    font["hhea"].ascent = font["OS/2"].sTypoAscender
    font["hhea"].descent = font["OS/2"].sTypoDescender
    font["OS/2"].usWinAscent = font["OS/2"].sTypoAscender
    font["OS/2"].usWinDescent = -font["OS/2"].sTypoDescender
    subset.save_font(font, out, options)


def made_files(copy):
    return [*(LATIN if copy else ()), *cjk_files(), LICENCE]


def main(copy, out_dir, latin_dir, cjk_dir, language_files):
    os.makedirs(out_dir, exist_ok=True)
    for name in LATIN:
        target = os.path.join(out_dir, name)
        if os.path.lexists(target):
            os.remove(target)
        source = os.path.join(os.path.abspath(latin_dir), name)
        if copy:
            shutil.copyfile(source, target)
        else:
            os.symlink(source, target)
    text = drawn_characters(language_files)
    for name, (collection, number) in cjk_files().items():
        cut_down(os.path.join(cjk_dir, collection), number, text, os.path.join(out_dir, name))
    shutil.copyfile(os.path.join(os.path.dirname(os.path.abspath(__file__)), LICENCE),
                    os.path.join(out_dir, LICENCE))


if __name__ == "__main__":
    arguments = sys.argv[1:]
    copy = arguments[:1] == ["--copy"]
    arguments = arguments[1:] if copy else arguments
    if arguments == ["--list"]:
        print("\n".join(made_files(copy)))
    elif len(arguments) >= 4:
        main(copy, arguments[0], arguments[1], arguments[2], arguments[3:])
    else:
        sys.exit(__doc__)
