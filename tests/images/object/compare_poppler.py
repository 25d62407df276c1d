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


def read_png_gray(path):
    """Samples of a non-interlaced gray PNG (1 or 8 bits) widened to bytes: the fallback for
    images larger than ImageMagick's resource policy admits."""
    import struct
    import zlib
    data = open(path, "rb").read()
    pos, idat, w = 8, b"", 0
    while pos < len(data):
        n, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + n]
        if kind == b"IHDR":
            w, h, depth, ctype, _, _, interlace = struct.unpack(">IIBBBBB", body)
            if ctype != 0 or depth not in (1, 8) or interlace:
                return None
        elif kind == b"IDAT":
            idat += body
        pos += 12 + n
    raw = zlib.decompress(idat)
    stride = (w * depth + 7) // 8
    bpp = 1
    out = bytearray()
    prev = bytearray(stride)
    for y in range(h):
        f = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - bpp] if i >= bpp else 0
            b = prev[i]
            c = prev[i - bpp] if i >= bpp else 0
            if f == 1:
                line[i] = (line[i] + a) & 255
            elif f == 2:
                line[i] = (line[i] + b) & 255
            elif f == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif f == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        prev = line
        if depth == 8:
            out += line
        else:
            out += bytes(255 if (line[x >> 3] >> (7 - (x & 7))) & 1 else 0 for x in range(w))
    return bytes(out)


def compare_large(ours, png):
    ref = read_png_gray(png)
    if ref is None:
        return "too large for ImageMagick, not a gray PNG"
    data = open(ours, "rb").read()
    header_end = 0
    for _ in range(4):  # P5, size, maxval
        header_end = data.index(b"\n", header_end) + 1 if _ < 3 else header_end
    body = data[header_end:]
    if len(body) != len(ref):
        return "size %d vs %d" % (len(body), len(ref))
    return sum(1 for x, y in zip(body, ref) if x != y)


def compare(a, b, fuzz):
    args = ["compare", "-metric", "AE"]
    if fuzz:
        args += ["-fuzz", "0.5%"]
    r = run(args + [a, b, "null:"])
    text = r.stderr.decode("latin-1").strip()
    if "cache resources exhausted" in text and b.endswith(".png") and a.endswith(".pgm"):
        return compare_large(a, b)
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
            out = os.path.join(tmp, "ours.pgm" if r["color"] in ("gray",) else "ours.pam")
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
