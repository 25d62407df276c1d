#!/usr/bin/python3
"""Peer checks of the Type 1 tests.

  t1peer.py compare IN OUT...
                             for each OUT: t1disasm shows the same glyph names with the same charstring
                             lines and the same Subrs for both fonts, and fontTools reads the
                             same charstrings and Subrs in both, or else draws every glyph of
                             both with the same points and width.
  t1peer.py draws FONT       t1disasm reads the font without error and fontTools draws every
                             glyph; prints the glyph names.
  t1peer.py count FONT       the number of glyphs fontTools reads (-1: it cannot read the font)
  t1peer.py blend INST M0 M1 W0 W1
                             every glyph of INST is drawn at W0 x (its points in M0) + W1 x
                             (its points in M1), within 1 unit, and so is its width.
Exit code 0 when the check holds; the differences are printed.
"""
import re
import subprocess
import sys
import tempfile

from fontTools.pens.recordingPen import RecordingPen
from fontTools.t1Lib import T1Error, T1Font


def disasm(path):
    r = subprocess.run(["t1disasm", path], capture_output=True, timeout=60)
    text = r.stdout.decode("latin-1")
    glyphs, subrs = {}, {}
    current, lines, inside = None, [], False
    in_charstrings = False
    for line in text.splitlines():
        s = line.strip()
        if not inside:
            if "/CharStrings" in s:
                in_charstrings = True
                continue
            m = re.match(r"^dup (\d+) \{(.*)$", s)
            if m and not in_charstrings:
                current, lines, inside = ("subr", int(m.group(1))), [], True
                rest = m.group(2).strip()
                if rest:
                    lines.append(rest)
                continue
            m = re.match(r"^/(\S*) \{(.*)$", s)
            if m and in_charstrings:
                current, lines, inside = ("glyph", m.group(1)), [], True
                rest = m.group(2).strip()
                if rest:
                    lines.append(rest)
            continue
        if s.startswith("}"):
            (subrs if current[0] == "subr" else glyphs)[current[1]] = lines
            inside = False
            continue
        if s:
            lines.append(" ".join(s.split()))
    return r.returncode, r.stderr.decode("latin-1"), glyphs, subrs


TRAILER = b"\n" + (b"0" * 64 + b"\n") * 8 + b"cleartomark\n"


def segments_joined(data):
    """The data of a PFB file's segments, joined; other data as they are."""
    if not data.startswith(b"\x80"):
        return data
    out, i = [], 0
    while i + 2 <= len(data) and data[i] == 0x80 and data[i + 1] in (1, 2):
        n = int.from_bytes(data[i + 2:i + 6], "little")
        out.append(data[i + 6:i + 6 + n])
        i += 6 + n
    return b"".join(out)


def load(path):
    try:
        font = T1Font(path)
        font.parse()
    except T1Error:
        # A font file of a PDF (and a PFB made of one) may lack the zeros after the
        # encrypted part, which fontTools needs to find its end: they are added for
        # fontTools only.
        with open(path, "rb") as f:
            data = segments_joined(f.read())
        with tempfile.NamedTemporaryFile(suffix=".t1") as t:
            t.write(data + TRAILER)
            t.flush()
            font = T1Font(t.name)
            font.parse()
    return font


def charstring_code(font):
    """The decrypted charstrings by glyph name and the Subrs as fontTools reads them (taken
    before any glyph is drawn: drawing decompiles them and drops the byte code)."""
    f = font.font
    subrs = f.get("Private", {}).get("Subrs", [])
    return {n: c.bytecode for n, c in f["CharStrings"].items()}, [s.bytecode for s in subrs]


def draw(path):
    return draw_font(load(path))


def draw_font(font):
    glyph_set = font.getGlyphSet()
    out = {}
    for name in glyph_set.keys():
        pen = RecordingPen()
        glyph = glyph_set[name]
        try:
            glyph.draw(pen)
            out[name] = (glyph.width, pen.value)
        except Exception as e:  # the same failure on both sides counts as agreement
            out[name] = ("error", type(e).__name__)
    return out


def compare(a, outputs):
    """The differences of each output font from the input a (the input read once)."""
    bad = []
    ca, ea, ga, sa = disasm(a)
    fa = load(a)
    input_glyphs = len(fa.getGlyphSet().keys())
    code_a = charstring_code(fa)
    drawn_a = None
    for b in outputs:
        prefix = b + ": " if len(outputs) > 1 else ""
        cb, eb, gb, sb = disasm(b)
        if cb != 0 or "error" in eb:
            bad.append(prefix + "t1disasm fails on the output: " + eb.strip()[:300])
        # t1utils take a line that starts with "0" inside the binary encrypted part for the
        # trailer and stop there; then only what t1disasm shows of the input is compared, and
        # fontTools, which reads the whole input, checks every glyph.
        fb = load(b)
        if len(ga) < input_glyphs:
            print("note: t1disasm reads %d glyphs of the input" % len(ga))
            gb = {k: v for k, v in gb.items() if k in ga}
            sb = {k: v for k, v in sb.items() if k in sa}
        if set(ga) != set(gb):
            bad.append(prefix + "glyph names differ: only in input %s, only in output %s"
                       % (sorted(set(ga) - set(gb))[:10], sorted(set(gb) - set(ga))[:10]))
        for name in ga:
            if name in gb and ga[name] != gb[name]:
                bad.append(prefix + "charstring of %s differs: %s / %s" % (name, ga[name][:8], gb[name][:8]))
                break
        if sa != sb:
            bad.append(prefix + "Subrs differ: %s / %s" % (sorted(sa)[:10], sorted(sb)[:10]))
        # fontTools reading byte for byte the same charstrings and Subrs in both fonts draws
        # them the same: only fonts that differ there are drawn.
        code_b = charstring_code(fb)
        if code_a == code_b and None not in code_a[0].values() and None not in code_a[1]:
            if not code_a[0]:
                bad.append(prefix + "fontTools finds no glyph")
            continue
        if drawn_a is None:
            drawn_a = draw_font(fa)
        da, db = drawn_a, draw_font(fb)
        if set(da) != set(db):
            bad.append(prefix + "fontTools glyph sets differ")
        for name in da:
            if name in db and da[name] != db[name]:
                bad.append(prefix + "fontTools draws %s differently" % name)
                break
        if not da:
            bad.append(prefix + "fontTools finds no glyph")
    return bad


def points(value):
    out = []
    for op, args in value:
        for p in args:
            out.append((op, p))
    return out


def blend(inst, m0, m1, w0, w1):
    bad = []
    di, d0, d1 = draw(inst), draw(m0), draw(m1)
    for name, (width, value) in di.items():
        if name not in d0 or name not in d1:
            bad.append("glyph %s missing in a master" % name)
            continue
        (wa, va), (wb, vb) = d0[name], d1[name]
        if "error" in (width, wa, wb):
            bad.append("glyph %s cannot be drawn: %s %s %s" % (name, value, va, vb))
            continue
        if abs(width - (w0 * wa + w1 * wb)) > 1:
            bad.append("width of %s: %s, expected %s" % (name, width, w0 * wa + w1 * wb))
        pi, pa, pb = points(value), points(va), points(vb)
        if len(pi) != len(pa) or len(pi) != len(pb):
            bad.append("glyph %s: %d points, masters %d and %d" % (name, len(pi), len(pa), len(pb)))
            continue
        for (op, p), (opa, qa), (opb, qb) in zip(pi, pa, pb):
            ex = w0 * qa[0] + w1 * qb[0]
            ey = w0 * qa[1] + w1 * qb[1]
            if op != opa or abs(p[0] - ex) > 1 or abs(p[1] - ey) > 1:
                bad.append("glyph %s: %s %s, expected %s (%s, %s)" % (name, op, p, opa, ex, ey))
                break
    if not di:
        bad.append("no glyph in the instance")
    return bad


def main():
    cmd = sys.argv[1]
    if cmd == "compare":
        bad = compare(sys.argv[2], sys.argv[3:])
    elif cmd == "draws":
        code, err, glyphs, _ = disasm(sys.argv[2])
        bad = []
        if code != 0 or "error" in err:
            bad.append("t1disasm: " + err.strip()[:300])
        drawn = draw(sys.argv[2])
        errors = [n for n, v in drawn.items() if v[0] == "error"]
        if errors:
            bad.append("fontTools cannot draw %s" % errors[:5])
        print(" ".join(sorted(glyphs)))
        print(" ".join(sorted(drawn)))
    elif cmd == "count":
        try:
            print(len(load(sys.argv[2]).getGlyphSet().keys()))
        except Exception:
            print(-1)
        bad = []
    elif cmd == "blend":
        bad = blend(sys.argv[2], sys.argv[3], sys.argv[4], float(sys.argv[5]), float(sys.argv[6]))
    else:
        bad = ["unknown command"]
    for line in bad:
        print(line)
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
