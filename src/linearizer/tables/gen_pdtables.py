#!/usr/bin/env python3
"""Generates the constant tables of the PD layer's glyph lists and standard fonts.

    gen_pdtables.py AGL_DIR REPORTLAB_PDFBASE_DIR [OUT_DIR]

AGL_DIR holds glyphlist.txt (Adobe Glyph List 2.0) and zapfdingbats.txt (ITC Zapf
Dingbats glyph list). REPORTLAB_PDFBASE_DIR is the reportlab/pdfbase folder of the
python3-reportlab package, whose _fontdata_widths_*.py files carry the widths of the
standard 14 fonts (read as data, never run); their notice comes from the package's
usr/share/doc/python3-reportlab/copyright. The code tables of the encodings come
from ../../text/encodings/encodings.txt. OUT_DIR (default: the folder of this
script) receives

  pdglyphtables.inc  the glyph-name table (rows sorted by name, duplicate rows in
                     their fixed order), its Unicode index, the six glyph lists (names
                     by code and codes sorted by name) and the glyph-name code table of
                     the font dictionary;
  pdmetrics.inc      the ten metric tables of the standard fonts.

Both outputs are committed, so the build needs neither source; run the script again
only when a source changes. It needs nothing beyond the Python standard library.
"""

import ast
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ENCODINGS = os.path.join(HERE, "..", "..", "text", "encodings", "encodings.txt")

# ZapfDingbats names that carry private-use values, in the order of their codes 128 to 141.
ZAPF_PRIVATE = [("a89", 0xF8D7), ("a90", 0xF8D8), ("a93", 0xF8D9), ("a94", 0xF8DA), ("a91", 0xF8DB),
                ("a92", 0xF8DC), ("a205", 0xF8DD), ("a85", 0xF8DE), ("a206", 0xF8DF), ("a86", 0xF8E0),
                ("a87", 0xF8E1), ("a88", 0xF8E2), ("a95", 0xF8E3), ("a96", 0xF8E4)]

# Second rows, placed after the row with the glyph list's value.
SECOND_ROWS = [("Delta", 0x0394), ("Omega", 0x03A9), ("Scedilla", 0xF6C1), ("Tcommaaccent", 0x021A),
               ("fraction", 0x2215), ("hyphen", 0x00AD), ("macron", 0x02C9), ("mu", 0x03BC),
               ("periodcentered", 0x2219), ("scedilla", 0xF6C2), ("space", 0x00A0),
               ("tcommaaccent", 0x021B)]
# Extra rows, placed before the row with the glyph list's value.
FIRST_ROWS = [("emdash", 0x0097), ("minus", 0x002D)]

# The name a Unicode value with several names resolves to.
PREFERRED = {0x002D: "hyphen", 0x0110: "Dslash", 0x0150: "Odblacute", 0x0151: "ohungarumlaut",
             0x0162: "Tcommaaccent", 0x0163: "tcommaaccent", 0x0170: "Uhungarumlaut",
             0x0171: "udblacute", 0x017B: "Zdot", 0x017C: "zdot", 0x2192: "a161", 0x2194: "a163",
             0x2195: "a164", 0x25A0: "a73", 0x25B2: "triagup", 0x25BC: "triagdn", 0x25CF: "a71",
             0x2660: "a109", 0x2663: "club", 0x2665: "a110", 0x2666: "a111"}

# Rows of the font dictionary's glyph-name code table besides the WinAnsi names.
NAME_CODE_EXTRA = [
    ("Alpha", 65), ("Beta", 66), ("Chi", 67), ("Delta", 68), ("Epsilon", 69), ("Eta", 72), ("Gamma", 71),
    ("Iota", 73), ("Kappa", 75), ("Lambda", 76), ("Lslash", 149), ("Mu", 77), ("Nu", 78), ("Omega", 189),
    ("Omicron", 79), ("Phi", 70), ("Psi", 89), ("Rho", 82), ("Sigma", 83), ("Tau", 84), ("Theta", 81),
    ("Upsilon", 85), ("Xi", 88), ("Zeta", 90), ("alpha", 97), ("approxequal", 197), ("beta", 98),
    ("breve", 24), ("caron", 25), ("chi", 99), ("delta", 100), ("dotaccent", 27), ("dotlessi", 154),
    ("epsilon", 101), ("fl", 19), ("fraction", 135), ("gamma", 103), ("greaterequal", 179),
    ("hungarumlaut", 28), ("infinity", 160), ("integral", 186), ("lessequal", 178), ("lozenge", 215),
    ("lslash", 248), ("minus", 45), ("notequal", 173), ("ogonek", 206), ("partialdiff", 182), ("phi", 102),
    ("pi", 185), ("product", 184), ("radical", 195), ("ring", 176), ("summation", 229), ("theta", 113)]

# The glyph lists: (C++ name, column, first code, expected count).
LISTS = [("Standard", "Standard", 32, 149), ("MacRoman", "MacRoman", 32, 208), ("WinAnsi", "WinAnsi", 20, 222),
         ("Symbol", "Symbol", 32, 189), ("Zapf", "ZapfDingbats", 32, 202), ("PDFEncoding", "PDFDoc", 24, 229)]

# The metric tables: (C++ name, reportlab file, encoding list, fill width).
METRICS = [("Courier", "courier", "WinAnsi", 600), ("Symbol", "symbol", "Symbol", 600),
           ("Helvetica", "helvetica", "WinAnsi", 750), ("HelveticaBold", "helveticabold", "WinAnsi", 750),
           ("HelveticaItalic", "helveticaoblique", "WinAnsi", 742), ("Times", "timesroman", "WinAnsi", 778),
           ("TimesItalic", "timesitalic", "WinAnsi", 746), ("TimesBold", "timesbold", "WinAnsi", 746),
           ("TimesBoldItalic", "timesbolditalic", "WinAnsi", 746),
           ("ZapfDingbats", "zapfdingbats", "Zapf", 750)]
# Widths this layer keeps in place of the published ones.
METRIC_OVERRIDES = {"Helvetica": {"Euro": 750, "macron": 552}, "HelveticaItalic": {"space": 275}}


def fail(message):
    sys.stderr.write("gen_pdtables.py: %s\n" % message)
    sys.exit(1)


def read_licence(path, stop):
    lines = []
    with open(path, encoding="ascii") as f:
        for line in f:
            if not line.startswith("#"):
                break
            text = line[1:].rstrip()
            if text.startswith(stop):
                break
            lines.append(text)
    return lines


def read_glyph_file(path):
    values = {}
    with open(path, encoding="ascii") as f:
        for line in f:
            line = line.strip()
            if not line or line.startswith("#"):
                continue
            name, codes = line.split(";")
            parts = codes.split()
            if len(parts) == 1 and name not in values:
                values[name] = int(parts[0], 16)
    return values


def read_encodings():
    columns = {}
    names = None
    with open(ENCODINGS, encoding="ascii") as f:
        for line in f:
            if line.startswith("# code "):
                names = line.split()[2:]
                columns = {n: [None] * 256 for n in names}
                continue
            if line.startswith("#") or not line.strip():
                continue
            fields = line.split()
            code = int(fields[0], 16)
            for n, g in zip(names, fields[1:]):
                columns[n][code] = None if g == "-" else g
    return columns


def build_lists(columns):
    lists = {}
    for cname, column, first, count in LISTS:
        names = list(columns[column])
        if cname == "WinAnsi":
            for c in (0x7F, 0x81, 0x8D, 0x8F, 0x90, 0x9D, 0xAD):
                names[c] = None
            for c, g in zip(range(20, 25), ["fi", "ffl", "ffi", "ff", "fl"]):
                names[c] = g
        if cname == "Zapf":
            for i, (g, _) in enumerate(ZAPF_PRIVATE):
                names[128 + i] = g
        for c in range(first):
            if names[c] is not None:
                fail("%s: a name below the first code" % cname)
        n = sum(1 for c in range(first, 256) if names[c] is not None)
        if n != count:
            fail("%s: %d names, expected %d" % (cname, n, count))
        # Sorted by name in byte order; a name at two codes: MacRoman puts the higher code
        # first, the others the lower.
        codes = [c for c in range(first, 256) if names[c] is not None]
        reverse = cname == "MacRoman"
        codes.sort(key=lambda c: (names[c].encode(), -c if reverse else c))
        lists[cname] = (first, names, codes)
    return lists


def build_table(agl, zapf, extra_names):
    rows = []
    for name in sorted(zapf):
        if name == "space":
            continue
        rows.append((name, zapf[name]))
    private = dict(ZAPF_PRIVATE)
    rows = [(n, private.get(n, v)) for n, v in rows]
    if len(rows) != 201:
        fail("%d ZapfDingbats names" % len(rows))
    afii = [n for n in agl if n.startswith("afii") and n != "afii08941"]
    thai = [n for n in agl if n.endswith("thai") and n != "luthai"]
    if len(afii) != 245 or len(thai) != 108:
        fail("%d afii names, %d Thai names" % (len(afii), len(thai)))
    for n in extra_names + afii + thai:
        if n not in agl:
            fail("%s is not in the glyph list" % n)
        rows.append((n, agl[n]))
    if len(set(n for n, _ in rows)) != 1357:
        fail("%d distinct names" % len(set(n for n, _ in rows)))
    rows.sort(key=lambda r: r[0].encode())
    out = []
    second = dict(SECOND_ROWS)
    first = dict(FIRST_ROWS)
    for n, v in rows:
        if n in first:
            out.append((n, first[n]))
        out.append((n, v))
        if n in second:
            out.append((n, second[n]))
    if len(out) != 1371:
        fail("%d rows" % len(out))
    # The Unicode index: by value; a value with several names has the name it resolves to
    # first, the others after it in row order.
    by_value = {}
    for i, (n, v) in enumerate(out):
        by_value.setdefault(v, []).append(i)
    index = []
    for v in sorted(by_value):
        rs = by_value[v]
        if len(rs) > 1:
            pref = PREFERRED.get(v)
            if pref is None:
                fail("U+%04X has several names: %s" % (v, [out[r][0] for r in rs]))
            rs.sort(key=lambda r: 0 if out[r][0] == pref else 1)
        for r in rs:
            index.append((v, r))
    return out, index


def read_widths(folder, stem):
    path = os.path.join(folder, "_fontdata_widths_%s.py" % stem)
    with open(path, encoding="latin-1") as f:
        text = f.read()
    start = text.index("{")
    end = text.rindex("}") + 1
    return ast.literal_eval(text[start:end])


def c_string(s):
    return '"%s"' % s


def main():
    if len(sys.argv) < 3:
        fail("usage: gen_pdtables.py AGL_DIR REPORTLAB_PDFBASE_DIR [OUT_DIR]")
    agl_dir, rl_dir = sys.argv[1], sys.argv[2]
    out_dir = sys.argv[3] if len(sys.argv) > 3 else HERE
    agl = read_glyph_file(os.path.join(agl_dir, "glyphlist.txt"))
    zapf = read_glyph_file(os.path.join(agl_dir, "zapfdingbats.txt"))
    with open(os.path.join(HERE, "pdglyphnames.txt"), encoding="ascii") as f:
        extra = [l.strip() for l in f if l.strip() and not l.startswith("#")]
    if len(extra) != 803:
        fail("%d names in pdglyphnames.txt" % len(extra))
    columns = read_encodings()
    lists = build_lists(columns)
    rows, index = build_table(agl, zapf, extra)

    licence = read_licence(os.path.join(agl_dir, "glyphlist.txt"), " Name:")
    o = ["// Generated by gen_pdtables.py from the Adobe Glyph List, the ITC Zapf Dingbats glyph",
         "// list and encodings.txt; do not edit. The glyph lists carry this notice:", "//"]
    o += [("//" + l) if l else "//" for l in licence]
    o.append("")
    o.append("constexpr int kPDGlyphRowCount = %d;" % len(rows))
    o.append("const SPDGlyphRow kPDGlyphRows[kPDGlyphRowCount] = {")
    for n, v in rows:
        o.append("    {%s, 0x%04X}," % (c_string(n), v))
    o.append("};")
    o.append("const SPDUnicodeEntry kPDUnicodeIndex[kPDGlyphRowCount] = {")
    for i in range(0, len(index), 6):
        o.append("    " + " ".join("{0x%04X, %d}," % e for e in index[i:i + 6]))
    o.append("};")
    for cname, _, first, count in LISTS:
        f, names, codes = lists[cname]
        o.append("const char* const kPD%sNames[%d] = {" % (cname, 256 - first))
        items = [c_string(names[c]) if names[c] else "nullptr" for c in range(first, 256)]
        for i in range(0, len(items), 8):
            o.append("    " + " ".join(x + "," for x in items[i:i + 8]))
        o.append("};")
        o.append("const unsigned char kPD%sSorted[%d] = {" % (cname, count))
        for i in range(0, len(codes), 16):
            o.append("    " + " ".join("%d," % c for c in codes[i:i + 16]))
        o.append("};")
    # The glyph-name code table.
    wf, wnames, _ = lists["WinAnsi"]
    name_codes = {}
    for c in range(wf, 256):
        g = wnames[c]
        if g and len(g) > 1 and g != "fl" and g not in name_codes:
            name_codes[g] = c
    for g, c in NAME_CODE_EXTRA:
        if g in name_codes:
            fail("%s twice in the name code table" % g)
        name_codes[g] = c
    if len(name_codes) != 223:
        fail("%d rows in the name code table" % len(name_codes))
    o.append("constexpr int kPDNameCodeCount = %d;" % len(name_codes))
    o.append("const SPDNameCode kPDNameCodes[kPDNameCodeCount + 1] = {")
    for g in sorted(name_codes, key=lambda s: s.encode()):
        o.append("    {%s, %d}," % (c_string(g), name_codes[g]))
    o.append("    {nullptr, 0},")
    o.append("};")
    with open(os.path.join(out_dir, "pdglyphtables.inc"), "w", encoding="ascii", newline="\n") as f:
        f.write("\n".join(o) + "\n")

    # Metric tables.
    with open(os.path.join(rl_dir, "..", "..", "..", "..", "..", "share", "doc", "python3-reportlab", "copyright"),
              encoding="utf-8", errors="replace") as f:
        text = f.read()
    start = text.index("#\tCopyright (c) 2000-2008, ReportLab Inc.")
    end = text.index("#####", start)
    notice = [l.lstrip("#").strip() for l in text[start:end].splitlines()]
    m = ["// Generated by gen_pdtables.py from the standard-font widths of ReportLab",
         "// (python3-reportlab) and encodings.txt; do not edit. The widths carry this notice:", "//"]
    m += [("// " + l) if l else "//" for l in notice]
    m.append("")
    for cname, stem, enc, fill in METRICS:
        widths = read_widths(rl_dir, stem)
        widths.update(METRIC_OVERRIDES.get(cname, {}))
        _, names, _ = lists[enc]
        names = list(names)
        if enc == "WinAnsi":
            names[0xAD] = "hyphen"
        table = []
        for c in range(256):
            g = names[c]
            table.append(widths[g] if g is not None and g in widths else fill)
        m.append("const std::uint32_t kPDMetrics%s[256] = {" % cname)
        for i in range(0, 256, 16):
            m.append("    " + " ".join("%d," % w for w in table[i:i + 16]))
        m.append("};")
    with open(os.path.join(out_dir, "pdmetrics.inc"), "w", encoding="ascii", newline="\n") as f:
        f.write("\n".join(m) + "\n")


if __name__ == "__main__":
    main()
