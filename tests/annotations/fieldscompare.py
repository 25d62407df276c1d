#!/usr/bin/python3
"""Compares `pdfdoc fields FILE` with the "acroform" part of `qpdf --json` for each file:
full name, field type, flags, value (text and choice fields; buttons where qpdf names a state)
and the pages of the widgets. Signature fields are left out (the field tree never loads them).

usage: fieldscompare.py PDFDOC [-j N] FILE...   (or --list LISTFILE)
Prints one line per difference and exits 1 when there is any."""
import concurrent.futures
import json
import subprocess
import sys

# Files where the field tree departs from qpdf on purpose, with the reason.
EXPECTED = {
    # The radio widget in an on state has no normal appearance (its AP is misspelt XP), so it
    # gives no button: the group loads off.
    "button-set-broken.pdf": "'r1' value",
    # The page shows a widget in the on state that is not among the field's Kids (which names
    # a widget on no page): the field's own widgets are all off.
    "button-set-out.pdf": "'r1' value",
}

KIND_TYPE = {"text": "/Tx", "comb": "/Tx", "pushbutton": "/Btn", "checkbox": "/Btn", "radio": "/Btn",
             "listbox": "/Ch", "combobox": "/Ch"}


def unescape(s):
    out, i = [], 0
    while i < len(s):
        if s[i] == "\\" and i + 1 < len(s):
            out.append({"n": "\n", "r": "\r", "t": "\t", "\\": "\\"}.get(s[i + 1], s[i + 1]))
            i += 2
        else:
            out.append(s[i])
            i += 1
    return "".join(out)


def ours(pdfdoc, path):
    run = subprocess.run([pdfdoc, "fields", path], capture_output=True, timeout=120)
    fields = {}
    current = None
    for line in run.stdout.decode("utf-8", "replace").split("\n"):
        if line.startswith("field "):
            parts = line[6:].split("\t")
            name = unescape(parts[0])
            current = {"kind": parts[1][5:], "flags": int(parts[2][6:]), "value": unescape(parts[3][6:]), "pages": set()}
            fields[name] = current
        elif line.startswith("\twidget page ") and current is not None:
            current["pages"].add(int(line.split()[2]))
    return fields, run.returncode


def theirs(path):
    run = subprocess.run(["qpdf", "--json", "--json-key=acroform", path], capture_output=True, timeout=120)
    if run.returncode not in (0, 3):
        return None
    data = json.loads(run.stdout.decode("utf-8", "replace"))
    fields = {}
    for f in data.get("acroform", {}).get("fields", []):
        if f.get("fieldtype") == "/Sig":
            continue
        entry = fields.setdefault(f["fullname"], {"type": f.get("fieldtype"), "flags": f.get("fieldflags", 0),
                                                  "value": f.get("value"), "pages": set(), "states": [],
                                                  "objects": []})
        entry["pages"].add(f.get("pageposfrom1"))
        annotation = f.get("annotation", {})
        entry["states"].append(annotation.get("appearancestate", ""))
        entry["objects"].append(annotation.get("object"))
    return fields


def qpdf_text(value):
    if isinstance(value, str) and value.startswith("u:"):
        return value[2:]
    if isinstance(value, str) and value.startswith("b:"):
        return None
    return value


def compare(pdfdoc, path):
    problems = []
    mine, rc = ours(pdfdoc, path)
    other = theirs(path)
    if other is None:
        return problems
    for name, f in other.items():
        # A field without T is never loaded (qpdf names it by its parents).
        if f["type"] is None or name == "" or name.endswith("."):
            continue
        m = mine.get(name)
        if m is None:
            problems.append("%s: field %r missing" % (path, name))
            continue
        if KIND_TYPE.get(m["kind"]) != f["type"]:
            problems.append("%s: %r type %s, qpdf %s" % (path, name, m["kind"], f["type"]))
        if m["flags"] != f["flags"]:
            problems.append("%s: %r flags %d, qpdf %d" % (path, name, m["flags"], f["flags"]))
        shared = len(set(f["objects"])) < len(f["objects"])
        # A widget listed by several pages keeps the page its P names.
        if (m["pages"] != f["pages"]) and not (shared and m["pages"] and m["pages"] <= f["pages"]):
            problems.append("%s: %r pages %s, qpdf %s" % (path, name, sorted(m["pages"]), sorted(f["pages"])))
        value = qpdf_text(f["value"])
        if f["type"] == "/Tx" or (m["kind"] == "combobox" and isinstance(value, str)):
            if (value or "") != m["value"]:
                problems.append("%s: %r value %r, qpdf %r" % (path, name, m["value"][:80], (value or "")[:80]))
        elif f["type"] == "/Btn" and m["kind"] != "pushbutton":
            # The state comes from the widgets' appearance states; V follows them.
            on = [s[1:] for s in f["states"] if s not in ("", "/Off")]
            expected = on[0] if on else (value[1:] if isinstance(value, str) and value.startswith("/") and
                                         not [s for s in f["states"] if s == ""] else None)
            if expected is not None and m["value"] != expected:
                problems.append("%s: %r value %r, qpdf %r" % (path, name, m["value"], value))
    for name in mine:
        if name not in other:
            problems.append("%s: field %r not in qpdf" % (path, name))
    base = path.rsplit("/", 1)[-1]
    return [p for p in problems if not (base in EXPECTED and EXPECTED[base] in p)]


def main():
    args = sys.argv[1:]
    pdfdoc = args.pop(0)
    jobs = 3
    files = []
    while args:
        a = args.pop(0)
        if a == "-j":
            jobs = int(args.pop(0))
        elif a == "--list":
            with open(args.pop(0)) as f:
                files += [l.strip() for l in f if l.strip()]
        else:
            files.append(a)
    problems = []
    with concurrent.futures.ThreadPoolExecutor(jobs) as pool:
        for result in pool.map(lambda p: compare(pdfdoc, p), files):
            problems += result
    for p in problems:
        print(p)
    print("%d files, %d differences" % (len(files), len(problems)))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
