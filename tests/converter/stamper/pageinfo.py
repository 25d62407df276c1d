# Prints what the stamper tests check of a PDF file, from qpdf's JSON on standard input: per
# page its annotations (subtype, NM, F, OC) and content streams, then the catalog's private
# stamp data, the optional content groups and the XMP history actions and parameters.
import json
import re
import sys

d = json.load(sys.stdin)
objects = d["qpdf"][1]


def value(ref):
    if isinstance(ref, str) and ref.endswith(" R"):
        o = objects.get("obj:" + ref, {})
        return o.get("value", o.get("stream", {}).get("dict"))
    return ref


for n, page in enumerate(d["pages"], 1):
    p = value(page["object"])
    annots = value(p.get("/Annots")) or []
    for a in annots:
        a = value(a)
        nm = a.get("/NM", "")
        print("page %d annot %s %s F%s%s%s" % (n, a.get("/Subtype"), nm[2:] if nm.startswith("u:") else nm,
                                               a.get("/F"), " OC" if "/OC" in a else "",
                                               " Q%d" % len(a["/QuadPoints"]) if "/QuadPoints" in a else ""))
    print("page %d contents %d" % (n, len(page["contents"])))
    if "/Group" in p:
        print("page %d group" % n)
root = value(d["qpdf"][1]["trailer"]["value"]["/Root"])
piece = value(root.get("/PieceInfo")) or {}
corvane = value(piece.get("/Corvane AG")) or {}
private = value(corvane.get("/Private")) or {}
stamps = value(private.get("/Stamps")) or {}
for name, entry in sorted(stamps.items()):
    print("stamp %s %s" % (name, " ".join(sorted(k for k in (value(entry) or {}).keys()))))
for key in sorted((value(private.get("/Fonts")) or {}).keys()):
    print("font %s" % key)
props = value(root.get("/OCProperties")) or {}
for g in value(props.get("/OCGs")) or []:
    g = value(g)
    print("layer %s" % g.get("/Name"))
default = value(props.get("/D")) or {}
if default:
    print("default %s %s %s order %d" % (default.get("/Name"), default.get("/BaseState"), default.get("/Intent"),
                                         len(value(default.get("/Order")) or [])))
if "/ON" in default:
    print("layers on %d" % len(value(default["/ON"]) or []))
meta = value(root.get("/Metadata"))
if meta is not None:
    ref = root["/Metadata"]
    data = objects.get("obj:" + ref, {}).get("stream", {}).get("data")
    if data:
        import base64
        text = base64.b64decode(data).decode("utf-8", "replace")
        for m in re.finditer(r"<stEvt:action>([^<]*)</stEvt:action>.*?<stEvt:parameters>([^<]*)</stEvt:parameters>", text, re.S):
            print("history %s %s" % (m.group(1), m.group(2).replace("\n", "|")))
