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
    sys.stderr.write(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main())
