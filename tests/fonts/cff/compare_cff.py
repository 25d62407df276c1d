#!/usr/bin/python3
"""Compares CFF font sets written by our writer with their originals through fontTools.

Usage: compare_cff.py [--jobs N] [--stride S] ORIGINAL:FACE:COPY ...

ORIGINAL is an OpenType font, a collection (face FACE) or a bare CFF file; COPY is the
bare CFF our writer made of it. For every pair the names, charset (or CIDs),
encoding, FDSelect, Top, Font and Private DICT values (reals within 1e-6 relative)
and, for every S-th glyph, the advance width and the outline (RecordingPen, with
the subroutines resolved) must agree; a glyph whose charstring is byte for byte the
original's, with the same subroutines, agrees without being drawn. Prints one line per pair, "OK ..." or
"FAIL ...: reason", and exits 1 when any pair fails.
"""
import io
import math
import multiprocessing
import sys

from fontTools.cffLib import CFFFontSet
from fontTools.pens.recordingPen import RecordingPen
from fontTools.ttLib import TTFont

# Offsets and entries the comparison does not see as values.
SKIPPED_KEYS = {"CharStrings", "charset", "Encoding", "Private", "FDArray", "FDSelect", "Subrs"}
# Entries the writer never puts out.
NOT_WRITTEN = {"XUID", "BaseFontName", "BaseFontBlend"}


def load(path, face):
    if path.endswith((".otf", ".ttf", ".ttc", ".otc")):
        font = TTFont(path, fontNumber=face, lazy=True)
        return font["CFF "].cff
    cff = CFFFontSet()
    with open(path, "rb") as f:
        cff.decompile(io.BytesIO(f.read()), None)
    return cff


def same_value(a, b):
    # The model holds an absent value as 0 (StdHW, StdVW, ... have no default).
    if a is None and b == 0 or b is None and a == 0:
        return True
    if isinstance(a, (list, tuple)) and isinstance(b, (list, tuple)):
        return len(a) == len(b) and all(same_value(x, y) for x, y in zip(a, b))
    if isinstance(a, (int, float)) and isinstance(b, (int, float)):
        return a == b or abs(a - b) <= 1e-6 * max(abs(a), abs(b))
    return a == b


def compare_dicts(what, original, copy):
    keys = (set(original.rawDict) | set(copy.rawDict)) - SKIPPED_KEYS
    for key in sorted(keys):
        if key in NOT_WRITTEN and key not in copy.rawDict:
            continue
        # The writer puts a FontName into every name-keyed Top DICT (SID 0 when none).
        if key == "FontName" and key not in original.rawDict and copy.rawDict.get(key) == ".notdef":
            continue
        a = getattr(original, key, None)
        b = getattr(copy, key, None)
        if not same_value(a, b):
            return "%s %s: %r != %r" % (what, key, a, b)
    return None


def compare_sets(original, copy):
    if list(original.fontNames) != list(copy.fontNames):
        return "names %r != %r" % (original.fontNames, copy.fontNames)
    for i, name in enumerate(original.fontNames):
        a, b = original.topDictIndex[i], copy.topDictIndex[i]
        for problem in (
            compare_dicts("Top DICT", a, b),
            None if a.charset == b.charset else "charset differs",
            None if getattr(a, "Encoding", None) == getattr(b, "Encoding", None) else "encoding differs",
        ):
            if problem:
                return "%s: %s" % (name, problem)
        if hasattr(a, "FDArray"):
            if list(a.FDSelect) != list(b.FDSelect):
                return "%s: FDSelect differs" % name
            if len(a.FDArray) != len(b.FDArray):
                return "%s: Font DICT count differs" % name
            for k, (fa, fb) in enumerate(zip(a.FDArray, b.FDArray)):
                problem = compare_dicts("Font DICT %d" % k, fa, fb) or compare_dicts(
                    "Font DICT %d Private" % k, fa.Private, fb.Private)
                if problem:
                    return "%s: %s" % (name, problem)
        else:
            problem = compare_dicts("Private", a.Private, b.Private)
            if problem:
                return "%s: %s" % (name, problem)
    return None


def subroutine_code(cff, top):
    """The byte code of the global subroutines and of every local set of the font, read before
    any glyph is drawn (drawing decompiles subroutines and drops their byte code)."""
    local = [fd.Private for fd in top.FDArray] if hasattr(top, "FDArray") else [top.Private]
    sets = [cff.GlobalSubrs] + [getattr(p, "Subrs", None) for p in local]
    return [None if index is None else [s.bytecode for s in index] for index in sets]


def compare_glyphs(args):
    original_path, face, copy_path, start, stride = args
    original, copy = load(original_path, face), load(copy_path, 0)
    for i in range(len(original.fontNames)):
        a, b = original.topDictIndex[i], copy.topDictIndex[i]
        # With equal subroutines (and the DICTs compared before), a charstring of equal byte
        # code draws the same outline with the same width: only the others are drawn.
        code_a, code_b = subroutine_code(original, a), subroutine_code(copy, b)
        same_subroutines = code_a == code_b and all(c is None or None not in c for c in code_a)
        for gid in range(start, len(a.charset), stride):
            name = a.charset[gid]
            ca, cb = a.CharStrings[name], b.CharStrings[name]
            if same_subroutines and ca.bytecode is not None and ca.bytecode == cb.bytecode:
                continue
            pa, pb = RecordingPen(), RecordingPen()
            ca.draw(pa)
            cb.draw(pb)
            if not same_value(ca.width, cb.width):
                return "glyph %s: width %r != %r" % (name, ca.width, cb.width)
            if pa.value != pb.value:
                return "glyph %s: outline differs" % name
    return None


def main(argv):
    jobs, stride, pairs = 4, 1, []
    i = 0
    while i < len(argv):
        if argv[i] == "--jobs":
            jobs = int(argv[i + 1])
            i += 2
        elif argv[i] == "--stride":
            stride = int(argv[i + 1])
            i += 2
        else:
            original, face, copy = argv[i].rsplit(":", 2)
            pairs.append((original, int(face), copy))
            i += 1
    failures = {}
    tasks = []
    for original, face, copy in pairs:
        try:
            problem = compare_sets(load(original, face), load(copy, 0))
        except Exception as e:  # a copy fontTools cannot read fails the pair
            problem = "cannot compare: %s" % e
        if problem:
            failures[(original, face)] = problem
            continue
        glyphs = sum(len(t.charset) for t in load(original, face).topDictIndex)
        # Large fonts are split into interleaved glyph sets, one task each.
        parts = max(1, min(jobs, glyphs // 4000))
        for p in range(parts):
            tasks.append(((original, face), (original, face, copy, p * stride, parts * stride)))
    with multiprocessing.Pool(max(1, jobs)) as pool:
        for key, problem in zip([t[0] for t in tasks], pool.map(compare_glyphs, [t[1] for t in tasks])):
            if problem and key not in failures:
                failures[key] = problem
    for original, face, copy in pairs:
        problem = failures.get((original, face))
        print("%s %s:%d%s" % ("FAIL" if problem else "OK", original, face, ": " + problem if problem else ""))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
