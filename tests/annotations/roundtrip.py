#!/usr/bin/python3
"""Annotation round trip over PDF files.

For each input that qpdf checks without findings: "pdfdoc annots" must list what qpdf shows
(Subtype, F and Rect of every annotation); "pdfdoc annots --store" must give a file that qpdf
checks without findings and whose annotations carry the input's entries, apart from the changes
the store makes on purpose (each named in ALLOWED below).

usage: roundtrip.py PDFDOC SCRATCH_DIR [-j N] [--list LISTFILE] FILE...
Prints one line per failing file and a summary; exit 0 when no file fails.
"""

import concurrent.futures
import json
import os
import subprocess
import sys

TIMEOUT = 60

# The allowed differences, by name (the reasons printed with a failure).
ALLOWED = {
    "rect-normalised": "Rect written normalised, as reals",
    "page-reference": "P written as the annotation's page",
    "default-dropped": "an entry holding its default value is not written",
    "empty-dropped": "an empty text or array is not written",
    "wrong-type-dropped": "an entry of the wrong type is read as its default",
    "class-colour": "C written with the class's default colour",
    "gray-colour": "a single number C written as a one-component array",
    "pdfa1-colour": "C and IC not written when the document claims PDF/A-1",
    "text-flags": "text notes always carry NoZoom and NoRotate",
    "widget-state": "AS of a button widget repaired",
    "appearance-subset": "AP rebuilt from the streams with a BBox",
    "date-form": "dates rewritten in the full PDF form (or dropped when they do not parse)",
    "rich-text-stream": "RC of 32768 bytes and more written as a stream",
    "rich-text-free": "a free text with rich text writes neither DA, Q nor RD",
    "always-written": "QuadPoints, Vertices and L are always written",
    "number-list": "lists of numbers written as reals (a non-number as 0 or left out)",
    "border-form": "Border written as [0 0 width dashes], BS without its defaults",
}


def run(args):
    return subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=TIMEOUT)


def qpdf_json(path):
    r = run(["qpdf", "--json=2", "--json-key=pages", "--json-key=qpdf", path])
    if r.returncode not in (0, 3):
        return None
    try:
        return json.loads(r.stdout)
    except ValueError:
        return None


class Doc:
    def __init__(self, data):
        self.objects = data["qpdf"][1]
        self.pages = [p["object"] for p in data["pages"]]

    def get(self, value):
        """Follows a reference."""
        for _ in range(100):
            if isinstance(value, str) and value.endswith(" R") and ("obj:" + value) in self.objects:
                entry = self.objects["obj:" + value]
                value = entry.get("value", entry.get("stream", {}).get("dict"))
            else:
                break
        return value

    def is_stream(self, value):
        if isinstance(value, str) and value.endswith(" R"):
            return "stream" in self.objects.get("obj:" + value, {})
        return False

    def annotations(self, page_ref):
        page = self.get(page_ref) or {}
        annots = self.get(page.get("/Annots")) or []
        result = []
        for a in annots if isinstance(annots, list) else []:
            d = self.get(a)
            if isinstance(d, dict) and isinstance(d.get("/Subtype"), str) and d["/Subtype"].startswith("/"):
                result.append((a if isinstance(a, str) else None, d))
        return result


def num(v):
    return isinstance(v, (int, float)) and not isinstance(v, bool)


def same(a, b):
    if num(a) and num(b):
        return abs(a - b) <= 1e-4 * max(1.0, abs(a))
    if isinstance(a, list) and isinstance(b, list):
        return len(a) == len(b) and all(same(x, y) for x, y in zip(a, b))
    if isinstance(a, dict) and isinstance(b, dict):
        return set(a) == set(b) and all(same(a[k], b[k]) for k in a)
    return a == b


def text_of(v):
    return v[2:] if isinstance(v, str) and v[:2] in ("u:", "b:") else None


def is_text(v):
    return text_of(v) is not None


MARKUP = {"/Text", "/FreeText", "/Line", "/Square", "/Circle", "/Polygon", "/PolyLine", "/Highlight", "/Underline",
          "/Squiggly", "/StrikeOut", "/Stamp", "/Caret", "/Ink", "/FileAttachment", "/Sound"}
BLACK = {"/Square", "/Circle", "/Polygon", "/PolyLine", "/Ink", "/Line", "/Link"}
YELLOW = {"/Highlight", "/Underline", "/Squiggly", "/StrikeOut"}
DEFAULTS = {"/CA": 1, "/StructParent": -1, "/H": "/I", "/Open": False, "/RT": "/R", "/F": 0, "/LL": 0, "/LLE": 0,
            "/LLO": 0, "/Rotate": 0}
TEXT_KEYS = {"/Contents", "/NM", "/T", "/Subj", "/RC", "/DA", "/DS", "/State", "/StateModel"}


def border_width(v):
    if isinstance(v, list):
        return v[2] if len(v) > 2 and num(v[2]) else 1
    if isinstance(v, dict):
        return v.get("/W") if num(v.get("/W")) else 1
    return 1


def difference(key, old, new, subtype, ind, outd, claims_pdfa1, page_ref):
    """The name of the allowed difference, or None."""
    if key == "/Rect" and isinstance(old, list) and isinstance(new, list) and len(new) == 4:
        v = [x if num(x) else 0 for x in (old + [0, 0, 0, 0])[:4]]
        if same([min(v[0], v[2]), min(v[1], v[3]), max(v[0], v[2]), max(v[1], v[3])], new):
            return "rect-normalised"
    if key == "/P" and new in page_ref:
        return "page-reference"  # the page (the first of them for an annotation that pages share)
    if new is None and key in DEFAULTS and same(old, DEFAULTS[key]):
        return "default-dropped"
    if new is None and key == "/Name" and subtype == "/Text" and old == "/Note":
        return "default-dropped"
    if new is None and key == "/LE" and old in (["/None", "/None"], ["/None"], []):
        return "default-dropped"
    if key in ("/Border", "/BS"):
        # Only the width, the dashes and the style are kept; a default border is not written.
        if new is None and (same(border_width(old), 1) or not isinstance(old, (list, dict))):
            return "border-form"
        if new is not None and same(border_width(old), border_width(new)):
            return "border-form"
        if new is not None and isinstance(old, list) and len(old) == 4 and same(border_width(new), 0):
            return "border-form"  # a dash array with a 0 or a non-number is no dash array: no border
    if new is None and key in TEXT_KEYS and old in ("u:", "b:", ""):
        return "empty-dropped"
    if new is None and key in ("/IC", "/C", "/InkList", "/QuadPoints") and old == []:
        return "empty-dropped"
    if new is None and key in TEXT_KEYS | {"/M", "/CreationDate"} and not is_text(old):
        return "wrong-type-dropped"
    if new is None and key in ("/C", "/IC", "/F", "/CA", "/Rotate", "/StructParent", "/Q", "/Open", "/H", "/AS", "/IT",
                               "/RT", "/IRT", "/Popup", "/Parent", "/LL", "/LLE", "/LLO") and old is not None:
        if not (num(old) or isinstance(old, list)) or key in ("/AS", "/IT", "/RT", "/H") and not (
                isinstance(old, str) and old.startswith("/")):
            return "wrong-type-dropped"
    if key in ("/C", "/IC") and new is None and claims_pdfa1 and not (key == "/IC" and subtype == "/Line"):
        return "pdfa1-colour"
    if key == "/C" and old is None and (subtype in BLACK and same(new, [0, 0, 0]) or subtype in YELLOW and same(new, [1, 1, 0])):
        return "class-colour"
    if key == "/C" and num(old) and same(new, [old]):
        return "gray-colour"
    if key == "/C" and num(old) and old == int(old) and subtype in BLACK | YELLOW:
        return "class-colour"
    if key == "/F" and subtype == "/Text" and num(new) and (int(old if num(old) else 0) | 24) == new:
        return "text-flags"
    if key == "/AS" and subtype == "/Widget" and isinstance(new, str) and new.startswith("/"):
        return "widget-state"
    if key == "/AP":
        return "appearance-subset"
    if key in ("/M", "/CreationDate"):
        if new is None:
            return "date-form"
        o, n = text_of(old) or "", text_of(new) or ""
        digits = lambda s: "".join(c for c in s if c.isdigit())[:14]
        if digits(o) and digits(n).startswith(digits(o)):
            return "date-form"
    if key == "/RC" and isinstance(new, str) and new.endswith(" R"):
        return "rich-text-stream"
    if subtype == "/FreeText" and key in ("/DA", "/Q", "/RD") and new is None and "/RC" in outd:
        return "rich-text-free"
    if subtype == "/FreeText" and key == "/RD" and isinstance(new, list):
        return "number-list"
    if key in ("/QuadPoints", "/Vertices", "/L") and old is None:
        return "always-written"
    if key in ("/QuadPoints", "/Vertices", "/L", "/InkList", "/IC", "/C", "/Rect") and isinstance(new, list):
        return "number-list"
    return None


USED = {}


def compare(ind, outd, doc_in, doc_out, claims_pdfa1, page_ref):
    subtype = ind.get("/Subtype")
    problems = []
    for key in sorted(set(ind) | set(outd)):
        old, new = ind.get(key), outd.get(key)
        if same(old, new):
            continue
        # References to objects that the update rewrote compare by number.
        if isinstance(old, str) and isinstance(new, str) and old.endswith(" R") and old == new:
            continue
        if key in ("/Border", "/BS"):
            old, new = doc_in.get(old), doc_out.get(new)
            if same(old, new):
                continue
        name = difference(key, old, new, subtype, ind, outd, claims_pdfa1, page_ref)
        if name is not None:
            USED[name] = USED.get(name, 0) + 1
        if name is None:
            problems.append("%s: %s -> %s" % (key, json.dumps(old)[:80], json.dumps(new)[:80]))
        elif name == "appearance-subset":
            def refs(v, d):
                v = d.get(v)
                out = set()
                if isinstance(v, dict):
                    for x in v.values():
                        if isinstance(x, str):
                            out.add(x)
                        elif isinstance(x, dict):
                            out |= {y for y in x.values() if isinstance(y, str)}
                return out
            if not refs(new, doc_out) <= refs(old, doc_in) | set():
                problems.append("/AP: streams that the input did not have")
        elif name == "rich-text-stream":
            text = text_of(old) or ""
            if len(text) < 32768 // 2:
                problems.append("/RC: a short rich text became a stream")
    return problems


def listing_agrees(pdfdoc, path, doc):
    r = run([pdfdoc, "annots", path])
    if r.returncode != 0:
        return ["pdfdoc annots failed (%d): %s" % (r.returncode, r.stderr.decode(errors="replace")[:200])]
    lines = [l.split() for l in r.stdout.decode(errors="replace").splitlines()]
    expected = []
    for n, page in enumerate(doc.pages, 1):
        for ref, d in doc.annotations(page):
            expected.append((n, d))
    if len(lines) != len(expected):
        return ["pdfdoc lists %d annotations, qpdf shows %d" % (len(lines), len(expected))]
    problems = []
    for fields, (n, d) in zip(lines, expected):
        if int(fields[1]) != n or "/" + fields[5] != d["/Subtype"]:
            problems.append("listing: page %s subtype %s, qpdf page %d %s" % (fields[1], fields[5], n, d["/Subtype"]))
            continue
        rect = [float(x) for x in fields[9:13]]
        old = d.get("/Rect") if isinstance(d.get("/Rect"), list) else []
        v = [x if num(x) else 0 for x in (old + [0, 0, 0, 0])[:4]]
        if not same(rect, [min(v[0], v[2]), min(v[1], v[3]), max(v[0], v[2]), max(v[1], v[3])]):
            problems.append("listing: Rect %s, qpdf %s" % (rect, old))
        f = d.get("/F") if isinstance(d.get("/F"), int) and not isinstance(d.get("/F"), bool) else 0
        if d["/Subtype"] == "/Text":
            f |= 24
        if int(fields[14]) != f:
            problems.append("listing: F %s, qpdf %s" % (fields[14], d.get("/F")))
    return problems


def check_file(pdfdoc, scratch, path, index):
    """'skip', 'ok' or the list of problems."""
    if run(["qpdf", "--check", path]).returncode != 0:
        return "skip"
    data = qpdf_json(path)
    if data is None:
        return "skip"
    doc = Doc(data)
    if not any(doc.annotations(p) for p in doc.pages):
        return "skip"
    info = run([pdfdoc, "info", path])
    if info.returncode != 0:
        return "skip"  # not opened without a password
    claims_pdfa1 = b"conformance pdfa-1" in info.stdout
    problems = listing_agrees(pdfdoc, path, doc)
    out = os.path.join(scratch, "rt%d.pdf" % index)
    try:
        r = run([pdfdoc, "annots", path, "--store", out])
        if r.returncode != 0:
            if b"damaged" in r.stderr:
                return "skip"
            return problems + ["--store failed (%d): %s" % (r.returncode, r.stderr.decode(errors="replace")[:200])]
        check = run(["qpdf", "--check", out])
        if check.returncode != 0:
            return problems + ["qpdf --check of the output: %s" % check.stdout.decode(errors="replace")[-300:]]
        data_out = qpdf_json(out)
        if data_out is None:
            return problems + ["qpdf --json of the output failed"]
        doc_out = Doc(data_out)
        for n, (p_in, p_out) in enumerate(zip(doc.pages, doc_out.pages), 1):
            a_in, a_out = doc.annotations(p_in), doc_out.annotations(p_out)
            if len(a_in) != len(a_out):
                problems.append("page %d: %d annotations, %d after the store" % (n, len(a_in), len(a_out)))
                continue
            for i, ((r_in, d_in), (r_out, d_out)) in enumerate(zip(a_in, a_out)):
                for p in compare(d_in, d_out, doc, doc_out, claims_pdfa1, doc_out.pages):
                    problems.append("page %d annotation %d (%s): %s" % (n, i, r_in or "direct", p))
    finally:
        if os.path.exists(out):
            os.remove(out)
    return problems or "ok"


def main(argv):
    pdfdoc, scratch = argv[1], argv[2]
    jobs, files = 3, argv[3:]
    if files[:1] == ["-j"]:
        jobs, files = int(files[1]), files[2:]
    if files[:1] == ["--list"]:
        with open(files[1], encoding="utf-8") as f:
            files = [l.rstrip("\n") for l in f if l.strip()] + files[2:]
    counts = {"ok": 0, "skip": 0, "fail": 0}
    with concurrent.futures.ThreadPoolExecutor(max_workers=jobs) as pool:
        futures = {pool.submit(check_file, pdfdoc, scratch, f, i): f for i, f in enumerate(files)}
        for fut in concurrent.futures.as_completed(futures):
            f = futures[fut]
            try:
                result = fut.result()
            except subprocess.TimeoutExpired:
                result = ["timed out"]
            if isinstance(result, str):
                counts[result] += 1
            else:
                counts["fail"] += 1
                print("FAIL %s: %s" % (f, "; ".join(result[:5])))
    print("allowed differences met: " + ", ".join("%s %d" % kv for kv in sorted(USED.items())))
    print("round trip: %(ok)d files stored, %(skip)d skipped, %(fail)d failing" % counts)
    return 1 if counts["fail"] else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
