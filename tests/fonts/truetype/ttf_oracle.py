#!/usr/bin/python3
"""Checks fonts written by `fonttool ttf` with fontTools.

    ttf_oracle.py roundtrip FONTTOOL WORKDIR JOBS INPUT...
    ttf_oracle.py collection FONTTOOL WORKDIR TTC
    ttf_oracle.py prepare FONTTOOL WORKDIR

roundtrip: every input (a font file; for a collection every member, chosen by its
PostScript name) is written by fonttool and must open in fontTools with checkChecksums=2,
sum to 0xB1B0AFBA over its 32-bit words, keep every table of the known-tag list, and
decompile to the same glyf, cmap, hmtx and name content, apart from the repairs listed in
`expected_glyph` and `expected_cmap`. One line per font; exit 1 on any failure.
collection: member selection by name in a collection.
prepare: fonts built with fontTools.fontBuilder, prepared for embedding.
"""

import concurrent.futures
import io
import os
import struct
import subprocess
import sys

from fontTools.ttLib import TTFont, TTCollection

KNOWN_TAGS = {
    "acnt", "avar", "bdat", "bhed", "bloc", "bsln", "cmap", "cvar", "cvt ", "EBSC", "fdsc", "feat",
    "fmtx", "fpgm", "fvar", "gasp", "glyf", "gvar", "hdmx", "head", "hhea", "hmtx", "hsty", "just",
    "kern", "lcar", "loca", "maxp", "mort", "morx", "name", "opbd", "OS/2", "post", "prep", "prop",
    "trak", "vhea", "vmtx", "Zapf", "CFF ", "VORG", "EBDT", "EBLC", "BASE", "GDEF", "GPOS",
    "GSUB", "JSTF", "DSIG", "LTSH", "PCLT", "VDMX",
}
WRITABLE_CMAP_FORMATS = (0, 2, 4, 6)


def word_sum(data):
    data = data + b"\0" * (-len(data) % 4)
    return sum(struct.unpack(">%dI" % (len(data) // 4), data)) & 0xFFFFFFFF


def run_fonttool(fonttool, args):
    proc = subprocess.run([fonttool, "ttf"] + args, capture_output=True, text=True, timeout=600)
    return proc.returncode, proc.stderr


def traced(stderr, message):
    return any(line.endswith("," + message) or line.endswith(',"' + message + '"') or message in line
               for line in stderr.splitlines())


def glyph_record(glyf, name):
    g = glyf[name]
    if g.numberOfContours == 0:
        return ("empty",)
    if g.isComposite():
        comps = []
        for c in g.components:
            comps.append((c.glyphName, c.flags & ~0x0001 & ~0x0020 & ~0x0100, getattr(c, "x", None), getattr(c, "y", None),
                          getattr(c, "firstPt", None), getattr(c, "secondPt", None),
                          tuple(map(tuple, c.transform)) if hasattr(c, "transform") else None))
        program = g.program.getBytecode() if hasattr(g, "program") else b""
        return ("composite", g.xMin, g.yMin, g.xMax, g.yMax, tuple(comps), program)
    return ("simple", g.xMin, g.yMin, g.xMax, g.yMax, tuple(g.coordinates), tuple(g.flags), tuple(g.endPtsOfContours),
            g.program.getBytecode())


def raw_glyphs(font):
    """The raw bytes of every glyph of the input, from loca."""
    loca = font.reader["loca"]
    glyf = font.reader["glyf"]
    fmt = font["head"].indexToLocFormat
    n = font["maxp"].numGlyphs
    if fmt == 0:
        offsets = [2 * v for v in struct.unpack(">%dH" % (len(loca) // 2), loca[:len(loca) // 2 * 2])]
    else:
        offsets = list(struct.unpack(">%dI" % (len(loca) // 4), loca[:len(loca) // 4 * 4]))
    return [glyf[offsets[i]:offsets[i + 1]] if i + 1 < len(offsets) else b"" for i in range(n)]


def expected_glyph(raw, i):
    """What the font check leaves of glyph i: a glyph of zero contours with bytes is emptied."""
    data = raw[i]
    if len(data) >= 2 and struct.unpack(">h", data[:2])[0] == 0:
        if not (i == 0 and len(data) == 16 and len(b"".join(raw)) == 16):
            return ("empty",)
    return None


def cmap_content(font):
    out = {}
    for t in font["cmap"].tables:
        key = (t.platformID, t.platEncID, t.format, getattr(t, "language", 0))
        if t.format == 14:
            out[key] = repr(sorted((k, sorted(v, key=repr)) for k, v in t.uvsDict.items()))
        else:
            out[key] = tuple(sorted(t.cmap.items()))
    return out


def name_content(font):
    return sorted((r.nameID, r.platformID, r.platEncID, r.langID, r.string) for r in font["name"].names)


def check_one(fonttool, workdir, source, member, index):
    try:
        return check_font(fonttool, workdir, source, member, index)
    except Exception:  # noqa: BLE001
        import traceback
        return source if member is None else "%s#%s" % (source, member), [traceback.format_exc()], []


def check_font(fonttool, workdir, source, member, index):
    label = source if member is None else "%s#%s" % (source, member)
    out = os.path.join(workdir, "%d.out" % index)
    args = [source, out] + (["--member", member] if member is not None else [])
    code, stderr = run_fonttool(fonttool, args)
    problems = []
    if code != 0:
        return label, ["fonttool exit %d: %s" % (code, stderr.strip().splitlines()[-1:] )], []
    with open(out, "rb") as f:
        data = f.read()
    if word_sum(data) != 0xB1B0AFBA:
        problems.append("word sum 0x%08X" % word_sum(data))
    try:
        written = TTFont(io.BytesIO(data), checkChecksums=2)
        # Reading a table's bytes checks its checksum.
        for tag in written.reader.keys():
            written.reader[tag]
    except Exception as e:  # noqa: BLE001
        return label, ["fontTools cannot open the output: %r" % e], []
    if member is None:
        original = TTFont(source, lazy=True)
    else:
        collection = TTCollection(source, lazy=True)
        original = [f for f in collection.fonts if f["name"].getDebugName(6) == member][0]
    repairs = []
    in_tags = set(original.reader.keys())
    out_tags = set(written.reader.keys())
    # Entries of length 0 hold no table: the writer has nothing to write for them.
    empty = {t for t in in_tags if original.reader.tables[t].length == 0}
    if empty:
        repairs.append("empty entries %s dropped" % sorted(empty))
    expected_tags = (in_tags - empty) & KNOWN_TAGS
    if traced(stderr, "vmtx table missing."):
        expected_tags -= {"vhea", "vmtx", "VORG", "vrt2"}
        repairs.append("vertical metrics removed")
    if out_tags != expected_tags:
        problems.append("tables %s, expected %s" % (sorted(out_tags), sorted(expected_tags)))
    for tag in sorted(out_tags & {"head", "hhea", "maxp", "OS/2", "post", "vhea", "vmtx", "loca"}):
        try:
            written[tag]
        except Exception as e:  # noqa: BLE001
            problems.append("table %s does not decompile: %r" % (tag, e))
    # glyf
    if "glyf" in out_tags:
        raw = raw_glyphs(original)
        raw_out = raw_glyphs(written)
        order = original.getGlyphOrder()
        emptied = 0
        for i, name in enumerate(order):
            want = expected_glyph(raw, i)
            if want is not None:
                emptied += 1
            else:
                # The same bytes (up to zero padding) need no decompiling.
                if i < len(raw_out) and raw_out[i][:len(raw[i])] == raw[i] and not raw_out[i][len(raw[i]):].strip(b"\0"):
                    continue
                want = glyph_record(original["glyf"], name)
            got = glyph_record(written["glyf"], name)
            if got != want:
                problems.append("glyph %d (%s) differs" % (i, name))
                if len(problems) > 10:
                    break
        if emptied:
            repairs.append("%d zero-contour glyphs emptied" % emptied)
    def same_bytes(tag):
        # Equal bytes decompile to equal content (hmtx may have been cut to its size); a table
        # the input lacks is not compared.
        if tag not in in_tags:
            return True
        if tag not in out_tags:
            return False
        a, b = original.reader[tag], written.reader[tag]
        return a == b or (tag == "hmtx" and a[:len(b)] == b)

    # cmap
    want = None if same_bytes("cmap") else cmap_content(original)
    got = None if want is None else cmap_content(written)
    if want is not None and traced(stderr, "cmap records not sorted."):
        dropped = {k for k in want if k[2] not in WRITABLE_CMAP_FORMATS}
        if dropped:
            repairs.append("cmap rebuilt without formats %s" % sorted({k[2] for k in dropped}))
        want = {k: v for k, v in want.items() if k not in dropped}
    if got != want:
        problems.append("cmap differs: %s vs %s" % (sorted(got), sorted(want)))
    if not same_bytes("hmtx") and written["hmtx"].metrics != original["hmtx"].metrics:
        problems.append("hmtx differs")
    if not same_bytes("name") and name_content(written) != name_content(original):
        problems.append("name differs")
    return label, problems, repairs


def inputs_of(paths):
    """(source, member) pairs: collections give one pair per member."""
    pairs = []
    for p in paths:
        with open(p, "rb") as f:
            head = f.read(4)
        if head == b"ttcf":
            collection = TTCollection(p, lazy=True)
            for font in collection.fonts:
                pairs.append((p, font["name"].getDebugName(6)))
        else:
            pairs.append((p, None))
    return pairs


def roundtrip(fonttool, workdir, jobs, paths):
    pairs = inputs_of(paths)
    failed = 0
    with concurrent.futures.ProcessPoolExecutor(max_workers=jobs, initializer=quiet_fonttools) as pool:
        futures = [pool.submit(check_one, fonttool, workdir, s, m, i) for i, (s, m) in enumerate(pairs)]
        for future in futures:
            label, problems, repairs = future.result()
            status = "FAIL" if problems else "ok"
            print("%s %s%s" % (status, label, (" (repaired: %s)" % "; ".join(repairs)) if repairs else ""))
            for p in problems:
                print("    " + p)
            failed += bool(problems)
    print("%d fonts, %d failed" % (len(pairs), failed))
    return 1 if failed else 0


class Checks:
    """ok/FAIL lines and the closing count that the test looks for."""

    def __init__(self):
        self.count = 0
        self.failed = 0

    def check(self, label, condition, detail=""):
        self.count += 1
        if not condition:
            self.failed += 1
        print("%s %s%s" % ("ok" if condition else "FAIL", label, "" if condition else ": " + str(detail)))

    def finish(self):
        print("%d checks, %d failed" % (self.count, self.failed))
        return 1 if self.failed else 0


def collection(fonttool, workdir, ttc):
    checks = Checks()
    members = [f["name"].getDebugName(6) for f in TTCollection(ttc, lazy=True).fonts]
    cases = [("NotoSansCJKkr-Regular", "NotoSansCJKkr-Regular", False),
             ("Noto Sans CJKkr-Regular", "NotoSansCJKkr-Regular", False),
             ("Noto Sans CJK KR", "NotoSansCJKkr-Regular", False),
             ("No Such Font", members[0], True)]
    for i, (asked, want, fallback) in enumerate(cases):
        out = os.path.join(workdir, "member%d.otf" % i)
        code, stderr = run_fonttool(fonttool, [ttc, out, "--member", asked])
        checks.check("exit of --member %r" % asked, code == 0, stderr)
        if code != 0:
            continue
        got = TTFont(out, checkChecksums=2)["name"].getDebugName(6)
        checks.check("--member %r selects %s" % (asked, want), got == want, got)
        message = 'Font ""%s"" not found in collection.' % asked
        checks.check("--member %r traces the fallback: %s" % (asked, fallback), (message in stderr) == fallback, stderr)
    return checks.finish()


def build_font(path, cmap=None, mac_cmap=None, glyph_count=4, os2_version=None, extra_tables=(), upm=2048,
               symbol_cmap=None, unicode_only=None):
    """A TrueType font from fontBuilder: glyphs .notdef, A, B, ... with square outlines."""
    from fontTools.fontBuilder import FontBuilder
    from fontTools.pens.ttGlyphPen import TTGlyphPen
    from fontTools.ttLib.tables._c_m_a_p import cmap_format_0, cmap_format_4
    from fontTools.ttLib.tables.DefaultTable import DefaultTable

    names = [".notdef"] + ["g%d" % i for i in range(1, glyph_count)]
    if glyph_count > 36:
        names[36] = "A"
    fb = FontBuilder(upm, isTTF=True)
    fb.setupGlyphOrder(names)
    fb.setupCharacterMap({code: names[g] for code, g in (cmap or {}).items()})
    glyphs = {}
    for n in names:
        pen = TTGlyphPen(None)
        pen.moveTo((100, 0))
        pen.lineTo((100, 700))
        pen.lineTo((500, 700))
        pen.closePath()
        glyphs[n] = pen.glyph()
    fb.setupGlyf(glyphs)
    fb.setupHorizontalMetrics({n: (600, 100) for n in names})
    fb.setupHorizontalHeader(ascent=1800, descent=-400)
    fb.setupNameTable({"familyName": "Fixture", "styleName": "Regular"})
    fb.setupOS2(version=os2_version if os2_version is not None else 4)
    fb.setupPost()
    font = fb.font
    tables = font["cmap"].tables
    if mac_cmap is not None or symbol_cmap is not None or unicode_only is not None or cmap is None:
        tables.clear()
    if mac_cmap is not None:
        t = cmap_format_0(0)
        t.platformID, t.platEncID, t.language = 1, 0, 0
        t.cmap = {code: names[g] for code, g in mac_cmap.items()}
        tables.append(t)
    if symbol_cmap is not None:
        t = cmap_format_4(4)
        t.platformID, t.platEncID, t.language = 3, 0, 0
        t.cmap = {code: names[g] for code, g in symbol_cmap.items()}
        tables.append(t)
    if unicode_only is not None:
        t = cmap_format_4(4)
        t.platformID, t.platEncID, t.language = 0, 3, 0
        t.cmap = {code: names[g] for code, g in unicode_only.items()}
        tables.append(t)
    if not tables:
        del font["cmap"]
    if os2_version == -1:
        del font["OS/2"]
    for tag in extra_tables:
        t = DefaultTable(tag)
        t.data = b"\0" * 16
        font[tag] = t
    font.save(path)
    return names


class Subtable:
    """A cmap subtable with its mapping as glyph ids (post 3.0 keeps no glyph names)."""

    def __init__(self, font, table):
        self.cmap = {code: font.getGlyphID(name) for code, name in table.cmap.items()}


def subtables(font):
    return {(t.platformID, t.platEncID): Subtable(font, t) for t in font["cmap"].tables}


def prepare(fonttool, workdir):
    checks = Checks()
    layout = ("BASE", "GDEF", "GPOS", "GSUB", "JSTF", "DSIG", "LTSH", "PCLT", "VDMX")

    def run(name, mode, **kwargs):
        src = os.path.join(workdir, name + ".ttf")
        out = os.path.join(workdir, name + "-" + mode + ".ttf")
        names = build_font(src, **kwargs)
        code, stderr = run_fonttool(fonttool, [src, out, "--prepare", mode])
        checks.check("%s --prepare %s exit" % (name, mode), code == 0, stderr)
        if code != 0:
            return None, names
        with open(out, "rb") as f:
            checks.check("%s %s word sum" % (name, mode), word_sum(f.read()) == 0xB1B0AFBA)
        font = TTFont(out, checkChecksums=2)
        for tag in font.reader.keys():
            font.reader[tag]
        checks.check("%s %s: no layout or signature tables" % (name, mode),
                     not set(font.reader.keys()) & set(layout), sorted(font.reader.keys()))
        checks.check("%s %s: post 3.0 of 32 bytes" % (name, mode),
                     font["post"].formatType == 3.0 and font.reader.tables["post"].length == 32)
        checks.check("%s %s: OS/2 version 3 of 96 bytes" % (name, mode),
                     font["OS/2"].version == 3 and font.reader.tables["OS/2"].length == 96)
        return font, names

    # A Unicode font with the layout and signature tables: the (3,1) subtable is kept.
    font, _ = run("unicode", "simple", cmap={0x41: 1, 0x42: 2, 0x410: 3}, extra_tables=layout)
    if font:
        subs = subtables(font)
        checks.check("unicode: (3,1) kept with its mapping", (3, 1) in subs and subs[(3, 1)].cmap.get(0x41) == 1,
                     sorted(subs))
        os2 = font["OS/2"]
        checks.check("unicode: code pages 1252 and 1251", os2.ulCodePageRange1 & 0x5 == 0x5, hex(os2.ulCodePageRange1))
        checks.check("unicode: first and last char", (os2.usFirstCharIndex, os2.usLastCharIndex) == (0x41, 0x410),
                     (os2.usFirstCharIndex, os2.usLastCharIndex))
        # A table of 96 bytes or more keeps its last five values.
        checks.check("unicode: step 12 fields", (os2.sTypoAscender, os2.usWinAscent, os2.usWinDescent) == (1800, 1800, 400),
                     (os2.sTypoAscender, os2.usWinAscent, os2.usWinDescent))
    # A version 0 OS/2 (78 bytes) is completed to version 3.
    font, _ = run("os2v0", "simple", cmap={0x41: 1}, os2_version=0)
    if font:
        os2 = font["OS/2"]
        values = (os2.sTypoAscender, os2.sTypoDescender, os2.sxHeight, os2.sCapHeight, os2.usBreakChar,
                  os2.usDefaultChar, os2.usWinAscent, os2.usWinDescent)
        checks.check("os2v0: step 12 fields", values == (1800, -400, 1200, 1800, 32, 0, 1800, 400), values)
    # No OS/2: one is made (step 13).
    font, _ = run("noos2", "simple", cmap={0x41: 1}, os2_version=-1)
    if font:
        os2 = font["OS/2"]
        checks.check("noos2: made fields", (os2.usWeightClass, os2.usWidthClass, os2.achVendID, os2.yStrikeoutSize,
                                            os2.yStrikeoutPosition, os2.xAvgCharWidth, os2.ySubscriptYOffset) ==
                     (400, 5, "crvn", 102, 460, 600, 512),
                     (os2.usWeightClass, os2.usWidthClass, os2.achVendID, os2.yStrikeoutSize, os2.yStrikeoutPosition,
                      os2.xAvgCharWidth, os2.ySubscriptYOffset))
    # Only a (1,0) format 0 subtable.
    mac = {0x41: 1, 0x42: 2, 0xC0: 3}
    font, _ = run("mac", "symbolic", mac_cmap=mac)
    if font:
        subs = subtables(font)
        checks.check("mac symbolic: one (3,0) subtable over F000-F0FF", list(subs) == [(3, 0)] and
                     subs[(3, 0)].cmap.get(0xF041) == 1 and subs[(3, 0)].cmap.get(0xF0C0) == 3, sorted(subs))
        checks.check("mac symbolic: symbol code page", font["OS/2"].ulCodePageRange1 & 0x80000000 != 0)
    font, _ = run("mac", "simple", mac_cmap=mac)
    if font:
        subs = subtables(font)
        checks.check("mac simple: one (3,1) subtable from glyph names (Mac 0xC0 is U+00BF)", list(subs) == [(3, 1)] and
                     subs[(3, 1)].cmap == {0x41: 1, 0x42: 2, 0xBF: 3}, subs.get((3, 1)) and subs[(3, 1)].cmap)
    # A symbolic (3,0) subtable over F020-F0FF gains 0020-00FF.
    font, _ = run("symbol", "symbolic", symbol_cmap={0xF020: 1, 0xF041: 2, 0xF0FF: 3})
    if font:
        cmap = subtables(font)[(3, 0)].cmap
        checks.check("symbol: 0x20-0xFF added", cmap.get(0x20) == 1 and cmap.get(0x41) == 2 and
                     cmap.get(0xFF) == 3 and cmap.get(0xF041) == 2 and cmap.get(0xF020) == 1, sorted(cmap.items())[:6])
    # Only a Unicode-platform subtable.
    for mode, want in (("simple", (3, 1)), ("symbolic", (3, 0))):
        font, _ = run("platform0", mode, unicode_only={0x41: 1})
        if font:
            subs = subtables(font)
            checks.check("platform0 %s: becomes %s" % (mode, want), list(subs) == [want] and
                         subs[want].cmap.get(0x41) == 1, sorted(subs))
    # No cmap at all: the fallback.
    font, names = run("nocmap", "composite", glyph_count=100)
    if font:
        cmap = subtables(font)[(3, 0)].cmap
        # fontTools leaves out the code of glyph 0.
        checks.check("nocmap composite: E000-E063", min(cmap) == 0xE001 and max(cmap) == 0xE063 and
                     all(cmap[0xE000 + g] == g for g in range(1, 100)), (hex(min(cmap)), hex(max(cmap))))
    font, names = run("nocmap5000", "simple", glyph_count=5000)
    if font:
        cmap = subtables(font)[(3, 0)].cmap
        checks.check("nocmap simple, 5000 glyphs: F000-F0FF only", min(cmap) == 0xF001 and max(cmap) == 0xF0FF and
                     cmap[0xF0FF] == 255, (hex(min(cmap)), hex(max(cmap))))
    return checks.finish()


def quiet_fonttools():
    import logging
    logging.getLogger("fontTools").setLevel(logging.ERROR)


def main():
    quiet_fonttools()
    if len(sys.argv) < 4:
        sys.stderr.write(__doc__)
        return 2
    mode, fonttool, workdir = sys.argv[1:4]
    if mode == "roundtrip":
        return roundtrip(fonttool, workdir, int(sys.argv[4]), sys.argv[5:])
    if mode == "collection":
        return collection(fonttool, workdir, sys.argv[4])
    if mode == "prepare":
        return prepare(fonttool, workdir)
    sys.stderr.write(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main())
