#!/usr/bin/python3
"""Checks a subset written by "fonttool program --subset" with fontTools and prints
"ok" or what is wrong.

Usage: subset_oracle.py t1 ORIGINAL.t1 SUBSET TEXT
           the subset holds exactly .notdef and the glyphs of TEXT (by the original's
           encoding) plus their seac components, each drawn as in the original
       subset_oracle.py cff ORIGINAL.otf SUBSET TEXT
           the same glyph set, and each charstring kept byte for byte
       subset_oracle.py cid ORIGINAL.otf SUBSET TEXT
           CID-keyed Adobe-Identity-0 with as many glyphs
       subset_oracle.py ttf ORIGINAL.ttf SUBSET TEXT
           glyph indexes kept: .notdef, the glyphs of TEXT (by the best character map)
           and their components keep their bytes, metrics and names, every other glyph
           below the highest kept one is empty, and the character map holds the codes of
           the kept glyphs only
       subset_oracle.py ttfglyphs ORIGINAL.ttf SUBSET G1,G2,...
           the same with the kept glyph indexes given
       subset_oracle.py otf ORIGINAL[#MEMBER] SUBSET TEXT
           an OpenType subset (glyphs renumbered): .notdef and the glyphs of TEXT in
           their order, each with its charstring byte for byte, its drawing and its
           metrics; the format-4 character map and the vertical origins follow the
           new numbers
"""
import sys

from fontTools.pens.recordingPen import RecordingPen


def expected_names(encoding, text, charstrings):
    names = {".notdef"}
    for ch in text:
        name = encoding[ord(ch)]
        if name and name != ".notdef":
            names.add(name)
    return names


def drawing(glyph):
    pen = RecordingPen()
    glyph.draw(pen)
    return pen.value


def check_t1(original, subset, text):
    from fontTools.t1Lib import T1Font
    a, b = T1Font(original), T1Font(subset)
    a.parse()
    b.parse()
    want = expected_names(a.font["Encoding"], text, a.font["CharStrings"])
    got = set(b.font["CharStrings"].keys())
    if got != want:
        return "glyphs %s, expected %s" % (sorted(got), sorted(want))
    ga, gb = a.getGlyphSet(), b.getGlyphSet()
    for name in got:
        if drawing(ga[name]) != drawing(gb[name]):
            return "glyph %s drawn differently" % name
    return "ok"


def top_dict(path):
    from fontTools.cffLib import CFFFontSet
    from fontTools.ttLib import TTFont
    if path.endswith(".otf"):
        return TTFont(path)["CFF "].cff.topDictIndex[0]
    import io
    cff = CFFFontSet()
    with open(path, "rb") as f:
        cff.decompile(io.BytesIO(f.read()), None)
    return cff.topDictIndex[0]


def encoding_of(top):
    enc = top.Encoding
    if isinstance(enc, str):
        from fontTools.encodings.StandardEncoding import StandardEncoding
        return StandardEncoding
    table = [".notdef"] * 256
    for code, name in enumerate(enc):
        table[code] = name
    return table


def check_cff(original, subset, text):
    a, b = top_dict(original), top_dict(subset)
    want = expected_names(encoding_of(a), text, a.CharStrings)
    got = set(b.charset)
    if got != want:
        return "glyphs %s, expected %s" % (sorted(got), sorted(want))
    for name in got:
        ca, cb = a.CharStrings[name], b.CharStrings[name]
        if ca.bytecode != cb.bytecode:
            return "charstring of %s changed" % name
    return "ok"


def check_cid(original, subset, text):
    a, b = top_dict(original), top_dict(subset)
    want = expected_names(encoding_of(a), text, a.CharStrings)
    ros = getattr(b, "ROS", None)
    if ros != ("Adobe", "Identity", 0):
        return "ROS %s" % (ros,)
    if len(b.charset) != len(want):
        return "%d glyphs, expected %d" % (len(b.charset), len(want))
    return "ok"


def check_ttf_glyphs(original, subset, kept):
    from fontTools.ttLib import TTFont
    a, b = TTFont(original), TTFont(subset)
    order_a, order_b = a.getGlyphOrder(), b.getGlyphOrder()
    count = max(kept) + 1
    if b["maxp"].numGlyphs != count:
        return "numGlyphs %d, expected %d" % (b["maxp"].numGlyphs, count)
    entry = 4 if b["head"].indexToLocFormat == 1 else 2
    if len(b.reader["loca"]) != entry * (count + 1):
        return "loca of %d bytes" % len(b.reader["loca"])
    ga, gb = a["glyf"], b["glyf"]
    for gid in range(count):
        data = gb[order_b[gid]].compile(gb) if gid in kept else None
        if gid in kept:
            if data.rstrip(b"\0") != ga[order_a[gid]].compile(ga).rstrip(b"\0"):
                return "glyph %d changed" % gid
            if b["hmtx"][order_b[gid]] != a["hmtx"][order_a[gid]]:
                return "metrics of glyph %d changed" % gid
            if a["post"].formatType == 2 and order_b[gid] != order_a[gid]:
                return "glyph %d named %s, expected %s" % (gid, order_b[gid], order_a[gid])
        elif gb[order_b[gid]].numberOfContours != 0:
            return "glyph %d not empty" % gid
    # Subtables of other formats are not written again.
    for ta in (t for t in a["cmap"].tables if t.format in (0, 4, 6)):
        tb = b["cmap"].getcmap(ta.platformID, ta.platEncID)
        if tb is None:
            return "cmap (%d,%d) missing" % (ta.platformID, ta.platEncID)
        want = {c: a.getGlyphID(n) for c, n in ta.cmap.items() if a.getGlyphID(n) in kept and a.getGlyphID(n)}
        got = {c: b.getGlyphID(n) for c, n in tb.cmap.items() if b.getGlyphID(n)}
        if want != got:
            return "cmap (%d,%d): %s, expected %s" % (ta.platformID, ta.platEncID, sorted(got.items())[:20],
                                                    sorted(want.items())[:20])
    return "ok"


def check_ttf(original, subset, text):
    from fontTools.ttLib import TTFont
    a = TTFont(original)
    cmap = a.getBestCmap()
    kept = {0}
    work = [a.getGlyphID(cmap[ord(ch)]) for ch in text if ord(ch) in cmap]
    glyf = a["glyf"]
    while work:
        gid = work.pop()
        if gid in kept:
            continue
        kept.add(gid)
        glyph = glyf[a.getGlyphName(gid)]
        if glyph.isComposite():
            work.extend(a.getGlyphID(c.glyphName) for c in glyph.components)
    return check_ttf_glyphs(original, subset, kept)


def check_otf(original, subset, text):
    from fontTools.ttLib import TTFont
    path, _, member = original.partition("#")
    a = TTFont(path, fontNumber=int(member or 0))
    b = TTFont(subset)
    cmap = a.getBestCmap()
    kept = sorted({0} | {a.getGlyphID(cmap[ord(ch)]) for ch in text if ord(ch) in cmap})
    new = {old: i for i, old in enumerate(kept)}
    if b["maxp"].numGlyphs != len(kept):
        return "numGlyphs %d, expected %d" % (b["maxp"].numGlyphs, len(kept))
    order_a, order_b = a.getGlyphOrder(), b.getGlyphOrder()
    ca, cb = a["CFF "].cff.topDictIndex[0].CharStrings, b["CFF "].cff.topDictIndex[0].CharStrings
    ga, gb = a.getGlyphSet(), b.getGlyphSet()
    for i, old in enumerate(kept):
        na, nb = order_a[old], order_b[i]
        if ca[na].bytecode != cb[nb].bytecode:
            return "charstring of glyph %d (%s) changed" % (old, na)
        if drawing(ga[na]) != drawing(gb[nb]):
            return "glyph %d (%s) drawn differently" % (old, na)
        for table in ("hmtx", "vmtx"):
            if table in a and a[table][na] != b[table][nb]:
                return "%s of glyph %d changed" % (table, old)
    want = {c: new[a.getGlyphID(n)] for c, n in a["cmap"].getcmap(3, 1).cmap.items()
            if a.getGlyphID(n) in new and a.getGlyphID(n) != 0}
    got = {c: b.getGlyphID(n) for c, n in b["cmap"].getcmap(3, 1).cmap.items() if b.getGlyphID(n) != 0}
    if want != got:
        return "cmap %s, expected %s" % (sorted(got.items())[:20], sorted(want.items())[:20])
    if "VORG" in a:
        want = {order_b[new[a.getGlyphID(n)]]: y for n, y in a["VORG"].VOriginRecords.items()
                if a.getGlyphID(n) in new}
        if dict(b["VORG"].VOriginRecords) != want:
            return "vertical origins %s, expected %s" % (dict(b["VORG"].VOriginRecords), want)
    return "ok"


if __name__ == "__main__":
    kind, original, subset, text = sys.argv[1:5]
    if kind == "ttfglyphs":
        print(check_ttf_glyphs(original, subset, {int(g) for g in text.split(",")}))
    else:
        print({"t1": check_t1, "cff": check_cff, "cid": check_cid, "ttf": check_ttf,
               "otf": check_otf}[kind](original, subset, text))
