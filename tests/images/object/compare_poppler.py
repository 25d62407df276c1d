#!/usr/bin/python3
"""Compares the decoded samples of every image XObject of the corpus with poppler's.

For each PDF, `pdfimages -list` names the images and their object numbers; `imgtool samples`
writes each image's samples (Indexed expanded, depths below 8 widened) and `pdfimages -png`
(-tiff for CMYK) writes poppler's. ImageMagick's `compare -metric AE` must give 0 (DCT and JPX:
within one level). Prints one line per miss and a summary; exit code 0.

usage: compare_poppler.py IMGTOOL CORPUS_DIR [JOBS] [LIMIT]
"""
import collections
import concurrent.futures
import os
import subprocess
import sys
import tempfile


def run(args, timeout=120):
    return subprocess.run(args, capture_output=True, timeout=timeout)


def list_images(pdf):
    r = run(["pdfimages", "-list", pdf])
    rows = []
    for line in r.stdout.decode("latin-1").splitlines()[2:]:
        f = line.split()
        if len(f) < 12:
            continue
        rows.append({"num": int(f[1]), "type": f[2], "color": f[5], "bpc": f[7], "enc": f[8], "obj": f[10]})
    return rows


def compare(a, b, fuzz):
    args = ["compare", "-metric", "AE"]
    if fuzz:
        args += ["-fuzz", "0.5%"]
    r = run(args + [a, b, "null:"])
    text = r.stderr.decode("latin-1").strip()
    try:
        return int(float(text.split()[0]))
    except (ValueError, IndexError):
        return text or "compare failed"


def check_file(imgtool, pdf):
    results = []
    try:
        rows = list_images(pdf)
    except subprocess.TimeoutExpired:
        return [(pdf, None, "list", "pdfimages timeout")]
    if not rows:
        return results
    with tempfile.TemporaryDirectory() as tmp:
        ref = os.path.join(tmp, "ref")
        cmyk = any(r["color"] == "cmyk" for r in rows)
        try:
            run(["pdfimages", "-png", pdf, ref], timeout=300)
            if cmyk:
                run(["pdfimages", "-tiff", pdf, ref + "t"], timeout=300)
        except subprocess.TimeoutExpired:
            return [(pdf, None, "extract", "pdfimages timeout")]
        done = set()
        for r in rows:
            key = r["obj"]
            kind = "%s/%s/%s/%s" % (r["type"], r["enc"], r["color"], r["bpc"])
            if key in done or r["type"] not in ("image", "smask", "mask"):
                continue
            done.add(key)
            if r["color"] == "cmyk":
                expected = "%st-%03d.tif" % (ref, r["num"])
            else:
                expected = "%s-%03d.png" % (ref, r["num"])
            if not os.path.exists(expected):
                results.append((pdf, key, kind, "poppler wrote nothing"))
                continue
            out = os.path.join(tmp, "ours.pam")
            try:
                p = run([imgtool, "samples", pdf, key, out])
            except subprocess.TimeoutExpired:
                results.append((pdf, key, kind, "imgtool timeout"))
                continue
            if p.returncode != 0:
                results.append((pdf, key, kind, "imgtool: " + p.stderr.decode("latin-1").strip()[:120]))
                continue
            ae = compare(out, expected, r["enc"] in ("jpeg", "jpx"))
            results.append((pdf, key, kind, "ok" if ae == 0 else "differs: %s" % ae))
    return results


def main():
    imgtool, corpus = sys.argv[1], sys.argv[2]
    jobs = int(sys.argv[3]) if len(sys.argv) > 3 else 4
    limit = int(sys.argv[4]) if len(sys.argv) > 4 else 0
    pdfs = sorted(os.path.join(d, f) for d, _, fs in os.walk(corpus) for f in fs if f.lower().endswith(".pdf"))
    if limit:
        pdfs = pdfs[:limit]
    counts = collections.Counter()
    misses = collections.Counter()
    with concurrent.futures.ThreadPoolExecutor(jobs) as pool:
        for results in pool.map(lambda p: check_file(imgtool, p), pdfs):
            for pdf, key, kind, status in results:
                counts["ok" if status == "ok" else "miss"] += 1
                if status != "ok":
                    misses[(kind, status.split(":")[0])] += 1
                    print("MISS %s obj %s %s: %s" % (pdf, key, kind, status), flush=True)
    print("images %d, equal %d, misses %d" % (counts["ok"] + counts["miss"], counts["ok"], counts["miss"]))
    for (kind, why), n in misses.most_common():
        print("  %5d %s %s" % (n, kind, why))


if __name__ == "__main__":
    main()
