#!/usr/bin/env python3
"""Generates the constant tables of the simple encodings.

    gen_tables.py AGL_DIR [OUT_DIR]

AGL_DIR holds glyphlist.txt (Adobe Glyph List 2.0) and zapfdingbats.txt (ITC Zapf
Dingbats glyph list). OUT_DIR (default: the folder of this script) receives

  glyphlist.inc      the glyph list: {name, Unicode} rows sorted by name in byte order,
                     the empty name and ".notdef" first;
  encodingtables.inc the 14 blocks of 256 glyph-list indexes of the encodings.

Both outputs are committed, so the build does not need AGL_DIR; run the script again
only when a source changes. It needs nothing beyond the Python standard library (the
Windows code pages come from its codecs).
"""

import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))

GLYPH_COUNT = 4484

# The 24 glyphs of the symbol block, at codes 0x20 to 0x37.
SYMBOL_BLOCK = [
    "space", "blacksquare", "H22073", "H18543", "H18551", "blackrectangle",
    "blackuppointingtriangle", "blackrightpointingpointer", "blackdownpointingtriangle",
    "blackleftpointingpointer", "lozenge", "circle", "dottedcircle", "H18533",
    "bulletinverse", "invcircle", "openbullet", "club", "diamond", "heart", "spade",
    "arrowright", "arrowboth", "arrowupdn",
]

# Columns of encodings.txt, after the code.
PREDEFINED_COLUMNS = ["Standard", "MacRoman", "WinAnsi", "PDFDoc", "MacExpert", "Symbol",
                      "ZapfDingbats"]

# The blocks in table order: (comment, kind, argument).
BLOCKS = [
    ("Windows code page 1256 (Arabic)", "cp", 1256),
    ("Windows code page 1255 (Hebrew)", "cp", 1255),
    ("Windows code page 1254 (Turkish)", "cp", 1254),
    ("Windows code page 1253 (Greek)", "cp", 1253),
    ("Windows code page 1251 (Cyrillic)", "cp", 1251),
    ("Windows code page 1250 (Central European)", "cp", 1250),
    ("Symbol glyphs at 0x20 to 0x37", "symbols", None),
    ("ZapfDingbats built-in encoding", "predefined", "ZapfDingbats"),
    ("Symbol built-in encoding", "predefined", "Symbol"),
    ("MacExpertEncoding", "predefined", "MacExpert"),
    ("PDFDocEncoding", "predefined", "PDFDoc"),
    ("WinAnsiEncoding", "predefined", "WinAnsi"),
    ("MacRomanEncoding", "predefined", "MacRoman"),
    ("StandardEncoding", "predefined", "Standard"),
]


def fail(message):
    sys.stderr.write("gen_tables.py: %s\n" % message)
    sys.exit(1)


def read_licence(path):
    """The comment block at the top of a glyph list file, up to the format notes."""
    lines = []
    with open(path, encoding="ascii") as f:
        for line in f:
            if not line.startswith("#"):
                break
            text = line[1:].rstrip()
            if text.startswith(" Format:"):
                break
            lines.append(text)
    return lines


def read_glyph_file(path):
    """(name, value) rows; a sequence of code points gives its last one."""
    rows = []
    with open(path, encoding="ascii") as f:
        for number, line in enumerate(f, 1):
            line = line.strip()
            if not line or line.startswith("#"):
                continue
            name, sep, values = line.partition(";")
            if not sep or not name or not values:
                fail("%s:%d: malformed line" % (path, number))
            value = int(values.split()[-1], 16)
            if value > 0xFFFF:
                fail("%s:%d: value beyond 16 bits" % (path, number))
            rows.append((name, value))
    return rows


def build_glyph_list(agl_dir):
    names = {}
    for file in ("glyphlist.txt", "zapfdingbats.txt"):
        for name, value in read_glyph_file(os.path.join(agl_dir, file)):
            if name in names:
                fail("glyph name %s occurs twice" % name)
            names[name] = value
    for special in ("", ".notdef"):
        if special in names:
            fail("the glyph lists already name %r" % special)
        names[special] = 0
    # Byte order: the names are ASCII, so code-point order is byte order.
    glyphs = sorted(names.items(), key=lambda item: item[0].encode("ascii"))
    if glyphs[0][0] != "" or glyphs[1][0] != ".notdef":
        fail("the empty name and .notdef must come first")
    if len(glyphs) != GLYPH_COUNT:
        fail("%d glyph names, expected %d" % (len(glyphs), GLYPH_COUNT))
    return glyphs


def read_predefined(path):
    table = {column: [None] * 256 for column in PREDEFINED_COLUMNS}
    seen = set()
    with open(path, encoding="ascii") as f:
        for number, line in enumerate(f, 1):
            line = line.strip()
            if not line or line.startswith("#"):
                continue
            fields = line.split()
            if len(fields) != 1 + len(PREDEFINED_COLUMNS):
                fail("%s:%d: expected %d fields" % (path, number, 1 + len(PREDEFINED_COLUMNS)))
            code = int(fields[0], 16)
            if code in seen or not 0 <= code <= 255:
                fail("%s:%d: bad or repeated code" % (path, number))
            seen.add(code)
            for column, name in zip(PREDEFINED_COLUMNS, fields[1:]):
                table[column][code] = None if name == "-" else name
    if len(seen) != 256:
        fail("%s: %d codes, expected 256" % (path, len(seen)))
    return table


def build_blocks(glyphs, predefined):
    index_of = {name: i for i, (name, _) in enumerate(glyphs)}
    # The first (lowest) glyph index of every Unicode value.
    first_of_value = {}
    for i, (_, value) in enumerate(glyphs):
        if i > 1:
            first_of_value.setdefault(value, i)

    def index(name, where):
        if name not in index_of:
            fail("%s: glyph %s is not in the glyph list" % (where, name))
        return index_of[name]

    blocks = []
    for comment, kind, arg in BLOCKS:
        block = [0] * 256
        if kind == "cp":
            codec = "cp%d" % arg
            for code in range(0x20, 0x100):
                if code == 0x7F:
                    continue
                try:
                    text = bytes([code]).decode(codec)
                except UnicodeDecodeError:
                    continue
                if len(text) == 1:
                    block[code] = first_of_value.get(ord(text), 0)
        elif kind == "symbols":
            for offset, name in enumerate(SYMBOL_BLOCK):
                block[0x20 + offset] = index(name, comment)
        else:
            for code, name in enumerate(predefined[arg]):
                if name is not None:
                    block[code] = index(name, comment)
        blocks.append((comment, block))
    return blocks


def write_glyph_list(path, glyphs, licence):
    with open(path, "w", encoding="ascii", newline="\n") as out:
        out.write("// Generated by gen_tables.py from the Adobe Glyph List 2.0 (glyphlist.txt) and\n")
        out.write("// the ITC Zapf Dingbats Glyph List (zapfdingbats.txt); do not edit.\n")
        out.write("// The source files carry this notice (see also LICENSE in this folder):\n")
        out.write("//\n")
        for line in licence:
            out.write(("//" + line).rstrip() + "\n")
        out.write("//\n")
        out.write("// %d rows {glyph name, Unicode value}, sorted by name in byte order.\n" % len(glyphs))
        for name, value in glyphs:
            out.write('{"%s", 0x%04X},\n' % (name, value))


def write_blocks(path, blocks):
    with open(path, "w", encoding="ascii", newline="\n") as out:
        out.write("// Generated by gen_tables.py from encodings.txt, the Windows code pages and\n")
        out.write("// the glyph list; do not edit. %d blocks of 256 glyph-list indexes.\n" % len(blocks))
        for number, (comment, block) in enumerate(blocks):
            out.write("// Block %d: %s\n{\n" % (number, comment))
            for row in range(0, 256, 16):
                out.write("    " + ", ".join("%4d" % i for i in block[row:row + 16]) + ",\n")
            out.write("},\n")


def main():
    if len(sys.argv) not in (2, 3):
        fail("usage: gen_tables.py AGL_DIR [OUT_DIR]")
    agl_dir = sys.argv[1]
    out_dir = sys.argv[2] if len(sys.argv) == 3 else HERE
    glyphs = build_glyph_list(agl_dir)
    licence = read_licence(os.path.join(agl_dir, "glyphlist.txt"))
    predefined = read_predefined(os.path.join(HERE, "encodings.txt"))
    blocks = build_blocks(glyphs, predefined)
    write_glyph_list(os.path.join(out_dir, "glyphlist.inc"), glyphs, licence)
    write_blocks(os.path.join(out_dir, "encodingtables.inc"), blocks)
    distinct = len(set(value for _, value in glyphs))
    print("%d glyph names, %d distinct Unicode values" % (len(glyphs), distinct))


if __name__ == "__main__":
    main()
