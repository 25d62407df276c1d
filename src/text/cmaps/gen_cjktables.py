#!/usr/bin/env python3
"""Generates the constant tables of the predefined CJK CMaps.

    gen_cjktables.py [CMAP_DIR [OUT_FILE]]

CMAP_DIR is the folder of Adobe's CMap resources as Debian's poppler-data installs
them (default /usr/share/poppler/cMap, one sub-folder per character collection).
OUT_FILE (default: cjktables.inc beside this script) receives, as compact
delta-coded data (described at the top of the output),

  - the code ranges of the 73 predefined CMaps of the Adobe-Japan1, -CNS1, -GB1 and
    -Korea1 collections that PDF lists (Identity-H and Identity-V are fixed records in
    the code): one-byte and two-byte CID ranges and notdef ranges, each list sorted by
    first code, adjacent ranges merged; codes of other lengths (the four-byte codes of
    the UTF-16 CMaps) are left out;
  - the CID-to-Unicode mappings of the four collections, from Adobe's
    Adobe-<collection>-UCS2 CMaps: ranges of single UTF-16 units and string entries
    for CIDs whose text is longer (surrogate pairs, sequences), CID 0 mapping to
    U+FFFD.

The output is committed, so the build does not need poppler-data; run the script
again only when the CMap resources change. The resources are Adobe's, under the
BSD-3-Clause licence quoted in LICENSE beside this script. Only the Python standard
library is needed.
"""

import base64
import os
import re
import sys

HERE = os.path.dirname(os.path.abspath(__file__))

# The predefined CMaps (Identity-H and Identity-V are fixed records in the code).
CMAP_NAMES = [
    "83pv-RKSJ-H", "90ms-RKSJ-H", "90ms-RKSJ-V", "90msp-RKSJ-H", "90msp-RKSJ-V",
    "90pv-RKSJ-H", "Add-RKSJ-H", "Add-RKSJ-V", "B5pc-H", "B5pc-V", "CNS-EUC-H", "CNS-EUC-V",
    "ETen-B5-H", "ETen-B5-V", "ETenms-B5-H", "ETenms-B5-V", "ETHK-B5-H", "ETHK-B5-V",
    "EUC-H", "EUC-V", "Ext-RKSJ-H", "Ext-RKSJ-V", "GB-EUC-H", "GB-EUC-V", "GBK-EUC-H",
    "GBK-EUC-V", "GBK2K-H", "GBK2K-V", "GBKp-EUC-H", "GBKp-EUC-V", "GBT-EUC-H", "GBT-EUC-V",
    "GBpc-EUC-H", "GBpc-EUC-V", "H", "HKdla-B5-H", "HKdla-B5-V", "HKdlb-B5-H", "HKdlb-B5-V",
    "HKgccs-B5-H", "HKgccs-B5-V", "HKm314-B5-H", "HKm314-B5-V", "HKm471-B5-H", "HKm471-B5-V",
    "HKscs-B5-H", "HKscs-B5-V", "KSC-EUC-H", "KSC-EUC-V", "KSCms-UHC-H", "KSCms-UHC-HW-H",
    "KSCms-UHC-HW-V", "KSCms-UHC-V", "KSCpc-EUC-H", "UniCNS-UCS2-H", "UniCNS-UCS2-V",
    "UniCNS-UTF16-H", "UniCNS-UTF16-V", "UniGB-UCS2-H", "UniGB-UCS2-V", "UniGB-UTF16-H",
    "UniGB-UTF16-V", "UniJIS-UCS2-H", "UniJIS-UCS2-HW-H", "UniJIS-UCS2-HW-V",
    "UniJIS-UCS2-V", "UniJIS-UTF16-H", "UniJIS-UTF16-V", "UniKS-UCS2-H", "UniKS-UCS2-V",
    "UniKS-UTF16-H", "UniKS-UTF16-V", "V",
]

COLLECTIONS = ["CNS1", "GB1", "Japan1", "Korea1"]

TOKEN = re.compile(rb"%[^\r\n]*|<[0-9A-Fa-f\s]*>|\(([^()\\]|\\.)*\)|\[|\]|\{|\}|<<|>>|/?[^\s<>\[\]{}/()%]+")


def tokens(path):
    with open(path, "rb") as f:
        data = f.read()
    for m in TOKEN.finditer(data):
        t = m.group(0)
        if t.startswith(b"%"):
            continue
        yield t.decode("latin-1")


def hexbytes(token):
    digits = re.sub(r"\s", "", token[1:-1])
    if len(digits) % 2:
        digits += "0"
    return bytes.fromhex(digits)


def number(b):
    return int.from_bytes(b, "big")


class CMap:
    def __init__(self, name):
        self.name = name
        self.ordering = None
        self.parent = None
        self.wmode = 0
        # lists by (kind, length): kind "cid" or "notdef", length 1 or 2
        self.lists = {("cid", 1): [], ("cid", 2): [], ("notdef", 1): [], ("notdef", 2): []}


def read_sections(path, on_range, on_char):
    """Calls on_range(kind, lo, hi, value) and on_char(kind, code, value) for the
    entries of the cid/notdef/bf sections, and answers the other definitions."""
    toks = list(tokens(path))
    defs = {}
    i = 0
    last_literal = None
    while i < len(toks):
        t = toks[i]
        if t.startswith("/"):
            if i + 2 < len(toks) and toks[i + 2] == "def":
                defs[t[1:]] = toks[i + 1]
            last_literal = t[1:]
        elif t == "usecmap":
            defs["usecmap"] = last_literal
        elif t in ("begincidrange", "beginnotdefrange", "beginbfrange"):
            kind = t[5:-5]
            i += 1
            while toks[i].startswith("<"):
                on_range(kind, hexbytes(toks[i]), hexbytes(toks[i + 1]), toks[i + 2])
                i += 3
            continue
        elif t in ("begincidchar", "beginnotdefchar", "beginbfchar"):
            kind = t[5:-4]
            i += 1
            while toks[i].startswith("<"):
                on_char(kind, hexbytes(toks[i]), toks[i + 1])
                i += 2
            continue
        i += 1
    return defs


def merge(entries, what):
    """Sorts {first, last, value} triples, checks that they do not overlap and merges
    adjacent ones that continue each other."""
    entries.sort()
    out = []
    for first, last, value in entries:
        if out:
            pf, pl, pv = out[-1]
            if first <= pl:
                raise SystemExit("%s: overlapping ranges %04X-%04X and %04X-%04X" % (what, pf, pl, first, last))
            if first == pl + 1 and value == pv + (pl - pf) + 1:
                out[-1] = (pf, last, pv)
                continue
        out.append((first, last, value))
    return out


def find(cmap_dir, name):
    for sub in sorted(os.listdir(cmap_dir)):
        path = os.path.join(cmap_dir, sub, name)
        if os.path.isfile(path):
            return path
    raise SystemExit("CMap %s not found in %s" % (name, cmap_dir))


def read_cmap(cmap_dir, name):
    cmap = CMap(name)
    path = find(cmap_dir, name)

    def add(kind, lo, hi, value):
        if len(lo) != len(hi) or len(lo) not in (1, 2):
            return
        first, last, cid = number(lo), number(hi), int(value)
        if last < first or cid + (last - first) > 0xFFFF:
            raise SystemExit("%s: bad range %s %s %d" % (name, lo.hex(), hi.hex(), cid))
        cmap.lists[(kind, len(lo))].append((first, last, cid))

    defs = read_sections(path, add, lambda kind, code, value: add(kind, code, code, value))
    cmap.ordering = defs["Ordering"].strip("()")
    cmap.wmode = int(defs.get("WMode", "0"))
    cmap.parent = defs.get("usecmap")
    for key in cmap.lists:
        cmap.lists[key] = merge(cmap.lists[key], "%s %s%d" % (name, key[0], key[1]))
    return cmap


def read_cid_to_unicode(cmap_dir, collection):
    path = find(cmap_dir, "Adobe-%s-UCS2" % collection)
    ranges = []
    strings = []  # (first, last, units)

    def units(token):
        b = hexbytes(token)
        return [number(b[i:i + 2]) for i in range(0, len(b) - 1, 2)]

    def add(kind, lo, hi, value):
        first, last, text = number(lo), number(hi), units(value)
        if len(text) == 1:
            ranges.append((first, last, text[0]))
        else:
            strings.append((first, last, text))

    read_sections(path, add, lambda kind, code, value: add(kind, code, code, value))
    # CID 0 stands for U+FFFD.
    ranges = [r for r in ranges if r[0] != 0] + [(0, 0, 0xFFFD)]
    ranges = merge(ranges, collection + " ranges")
    strings.sort()
    for a, b in zip(strings, strings[1:]):
        if b[0] <= a[1]:
            raise SystemExit("%s: overlapping string entries" % collection)
    covered = [(r[0], r[1]) for r in ranges] + [(s[0], s[1]) for s in strings]
    covered.sort()
    for a, b in zip(covered, covered[1:]):
        if b[0] <= a[1]:
            raise SystemExit("%s: a CID is both in a range and a string entry" % collection)
    return ranges, strings


def varint(out, n):
    while True:
        b = n & 0x7F
        n >>= 7
        if n:
            out.append(b | 0x80)
        else:
            out.append(b)
            return


def zigzag(n):
    return 2 * n if n >= 0 else -2 * n - 1


def encode_list(out, triples):
    """A count, then per triple the gap after the previous last code, the length
    minus one and the zigzag difference of the value from the continued one."""
    varint(out, len(triples))
    prev_last, prev_end = -1, 0
    for first, last, value in triples:
        varint(out, first - prev_last - 1)
        varint(out, last - first)
        varint(out, zigzag(value - prev_end))
        prev_last, prev_end = last, value + (last - first) + 1


def emit_base64(out, data, indent="     "):
    text = base64.b64encode(bytes(data)).decode()
    for i in range(0, len(text), 88):
        out.append('%s"%s"' % (indent, text[i:i + 88]))


def main():
    cmap_dir = sys.argv[1] if len(sys.argv) > 1 else "/usr/share/poppler/cMap"
    out_file = sys.argv[2] if len(sys.argv) > 2 else os.path.join(HERE, "cjktables.inc")

    names = sorted(CMAP_NAMES, key=lambda n: n.encode())
    cmaps = [read_cmap(cmap_dir, n) for n in names]
    known = set(names)
    for c in cmaps:
        if c.parent is not None and c.parent not in known:
            raise SystemExit("%s: unknown parent %s" % (c.name, c.parent))

    out = [
        "// Generated by gen_cjktables.py from Adobe's CMap resources (poppler-data);",
        "// do not edit. Adobe's licence: see LICENSE in this folder.",
        "//",
        "// Each data text is base64 of a byte sequence of unsigned LEB128 numbers. A range",
        "// list is its count, then per range {first, last, value}: first minus the previous",
        "// last minus 1 (the previous last starting at -1), last minus first, and the",
        "// zigzag-coded difference of the value from the previous value continued past the",
        "// previous range (starting at 0). A pool is its count, then its units.",
        "",
        "// The %d predefined CMaps sorted by name in byte order: name, ordering, parent," % len(cmaps),
        "// writing mode, and the one-byte, two-byte, one-byte notdef and two-byte notdef",
        "// range lists.",
        "const SEncodedCMap kEncodedCMaps[] = {",
    ]
    total = 0
    for c in cmaps:
        data = []
        for key in (("cid", 1), ("cid", 2), ("notdef", 1), ("notdef", 2)):
            encode_list(data, c.lists[key])
            total += len(c.lists[key])
        parent = '"%s"' % c.parent if c.parent else "nullptr"
        out.append('    {"%s", "%s", %s, %d,' % (c.name, c.ordering, parent, c.wmode))
        emit_base64(out, data)
        out[-1] += "},"
    out.append("};")
    out.append("")

    stats = []
    out.append("// The CID-to-Unicode mappings: ordering, then the ranges {first CID, last CID,")
    out.append("// first Unicode}, the string entries {first CID, last CID, pool index} and the")
    out.append("// pool of zero-terminated UTF-16 texts.")
    out.append("const SEncodedCIDToUnicode kEncodedCIDToUnicode[] = {")
    for coll in COLLECTIONS:
        ranges, strings = read_cid_to_unicode(cmap_dir, coll)
        pool = []
        entries = []
        for first, last, text in strings:
            entries.append((first, last, len(pool)))
            pool.extend(text + [0])
        stats.append((coll, len(ranges), len(strings), len(pool)))
        data = []
        encode_list(data, ranges)
        encode_list(data, entries)
        varint(data, len(pool))
        for u in pool:
            varint(data, u)
        out.append('    {"%s",' % coll)
        emit_base64(out, data)
        out[-1] += "},"
    out.append("};")
    with open(out_file, "w") as f:
        f.write("\n".join(out) + "\n")
    sys.stderr.write("%d CMaps with %d ranges; %s\n" % (len(cmaps), total, stats))


if __name__ == "__main__":
    main()
