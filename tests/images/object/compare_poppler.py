#!/usr/bin/python3
"""Compares the decoded samples of every image of the corpus (XObjects and inline images) with
poppler's.

For each PDF, `pdfimages -list` names the images and their object numbers; `imgtool samples`
writes each image XObject's samples (Indexed expanded, depths below 8 widened) and `pdfimages -png`
(-tiff for CMYK) writes poppler's. Inline images ("[inline]" in the list) are numbered per page
in content order, page content and the forms it draws, and named "pPAGE-iINDEX"; `imgtool inline`
writes their samples the same way. ImageMagick's `compare -metric AE` must give 0 (DCT and JPX:
within one level). The images listed in KNOWN differ from poppler for the reason given there; where
another oracle decodes them, they are compared with that one instead. A KNOWN key "inline" stands
for every inline image of the PDF: those that differ from poppler are compared with the oracle, and
the entry is out of date when none differs. Inline images are decoded by qpdf once it has turned
them into XObjects (--externalize-inline-images). Prints one line per miss,
a summary and "N passed, N failed"; exits 1 on any miss that KNOWN does not explain, and on a
known miss that no longer differs (KNOWN is then out of date).

usage: compare_poppler.py IMGTOOL CORPUS_DIR [JOBS] [EVERY [sampled]]
  EVERY: take every EVERY-th PDF only (a fixed subset); the PDFs of KNOWN are always taken,
  unless "sampled" follows (the sanitizer build, which looks for memory faults, not for
  entries of KNOWN that are out of date).
"""
import collections
import concurrent.futures
import operator
import os
import subprocess
import sys
import tempfile
import threading


CORRUPT_FLATE = ("differs", "the Flate data are corrupt after 534 bytes: ours stop there and pad white, "
                 "poppler decodes on past the fault")
POPPLER_INLINE_FLATE = ("qpdf-inline", "poppler misreads the Flate data of these inline images (it reports an "
                        "unknown compression method or a bad check and draws them white); ours equal qpdf's decoded "
                        "data, compared with it")
DJPEG = ("djpeg", "poppler's colours differ up to 13 levels; ours equal libjpeg's djpeg, compared with it")
KNOWN = {
    ("bad-jpeg.pdf", "6"): ("refused", "the DCT stream holds no JPEG data (poppler writes a blank image)"),
    ("bad-jpeg-out.pdf", "6"): ("refused", "the DCT stream holds no JPEG data (poppler writes a blank image)"),
    ("damaged-inline-image-out.pdf", "7"): CORRUPT_FLATE,
    ("damaged-inline-image.pdf", "p1-i0"): CORRUPT_FLATE,
    ("inline-images.pdf", "inline"): POPPLER_INLINE_FLATE,
    ("coalesce-out.pdf", "p1-i0"): POPPLER_INLINE_FLATE,
    ("split-tokens.pdf", "p1-i0"): (
        "differs", "the inline image's Flate data fail their check: ours keep the 30 rows decoded before the "
        "fault and pad the other 17 black, qpdf keeps 42 more bytes there, poppler draws them white"),
    ("veraPDF test suite 6-2-4-3-t01-pass-d.pdf", "p1-i0"): (
        "qpdf-inline", "poppler writes this ICCBased inline image through its profile; ours are the samples, "
        "equal qpdf's decoded data, compared with it"),
    ("png-filters.pdf", "4"): (
        "qpdf", "pdfimages -png writes this 16-bit predictor image wrongly (pdftoppm draws it as ours); "
        "ours equal qpdf's decoded stream, compared with it"),
    ("veraPDF test suite 6-2-10-t07-fail-c.pdf", "10"): DJPEG,
    ("veraPDF test suite 6-2-10-t07-fail-d.pdf", "12"): DJPEG,
    ("veraPDF test suite 6-2-10-t07-fail-g.pdf", "14"): DJPEG,
    ("veraPDF test suite 6-8-t02-fail-d.pdf", "24"): DJPEG,
}


# Bounds the programs running at once (files and their images are both worked on in parallel).
SLOTS = threading.BoundedSemaphore(4)


def run(args, timeout=120):
    with SLOTS:
        return subprocess.run(args, capture_output=True, timeout=timeout)


def list_images(pdf):
    r = run(["pdfimages", "-list", pdf])
    rows = []
    for line in r.stdout.decode("latin-1").splitlines()[2:]:
        f = line.split()
        if len(f) < 12:
            continue
        rows.append({"page": int(f[0]), "num": int(f[1]), "type": f[2], "color": f[5], "bpc": f[7], "enc": f[8],
                     "obj": f[10]})
    # Inline images: their index on the page in content order.
    on_page = collections.Counter()
    for r in rows:
        if r["obj"] == "[inline]":
            r["obj"] = "p%d-i%d" % (r["page"], on_page[r["page"]])
            r["inline"] = on_page[r["page"]]
            on_page[r["page"]] += 1
    return rows


# A 1-bit row byte widened to eight gray bytes (1 = white).
WIDEN = [bytes(255 if (b >> (7 - i)) & 1 else 0 for i in range(8)) for b in range(256)]


def read_png_gray(path, max_pixels=None):
    """Samples of a non-interlaced gray (1 or 8 bits) or 8-bit RGB PNG, 1-bit samples widened to
    bytes; None for other kinds, or when the image has more than max_pixels pixels. The fallback
    for images larger than ImageMagick's resource policy admits, and the quick test for small ones."""
    import struct
    import zlib
    data = open(path, "rb").read()
    pos, idat, w, bpp = 8, [], 0, 1
    while pos < len(data):
        n, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + n]
        if kind == b"IHDR":
            w, h, depth, ctype, _, _, interlace = struct.unpack(">IIBBBBB", body)
            if interlace or (ctype, depth) not in ((0, 1), (0, 8), (2, 8)):
                return None
            if max_pixels is not None and w * h > max_pixels:
                return None
            bpp = 3 if ctype == 2 else 1
        elif kind == b"IDAT":
            idat.append(body)
        pos += 12 + n
    raw = zlib.decompress(b"".join(idat))
    stride = (w * bpp * depth + 7) // 8
    out = []
    prev = bytes(stride)
    for y in range(h):
        f = raw[y * (stride + 1)]
        line = raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)]
        if f == 2:
            line = bytes((a + b) & 255 for a, b in zip(line, prev))
        elif f != 0:
            line = bytearray(line)
            for i in range(stride):
                a = line[i - bpp] if i >= bpp else 0
                b = prev[i]
                c = prev[i - bpp] if i >= bpp else 0
                if f == 1:
                    line[i] = (line[i] + a) & 255
                elif f == 3:
                    line[i] = (line[i] + (a + b) // 2) & 255
                elif f == 4:
                    p = a + b - c
                    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                    line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
            line = bytes(line)
        prev = line
        out.append(line if depth == 8 else b"".join(WIDEN[b] for b in line)[:w])
    return b"".join(out)


def compare_large(ours, png):
    ref = read_png_gray(png)
    if ref is None:
        return "too large for ImageMagick, not a gray PNG"
    body = netpbm_body(ours)
    if len(body) != len(ref):
        return "size %d vs %d" % (len(body), len(ref))
    return 0 if body == ref else sum(1 for x, y in zip(body, ref) if x != y)


# Images up to this many pixels are first compared in this process (a file can hold thousands
# of small inline images, and starting ImageMagick for each is what costs).
QUICK_PIXELS = 65536


def compare(a, b, fuzz):
    if b.endswith(".png") and a.endswith((".pgm", ".pam")):
        ref = read_png_gray(b, QUICK_PIXELS)
        ours = None if ref is None else netpbm_body(a)
        if ours is not None and ours == ref:
            return 0
        if ours is not None and len(ours) == len(ref):
            # The pixels ImageMagick's AE counts: those that differ, under the 0.5 % fuzz those
            # with a sample more than one level apart (checked against ImageMagick for gray;
            # RGB beyond one level is left to it).
            gray = open(a, "rb").read(2) == b"P5"
            if fuzz:
                far = [abs(x - y) > 1 for x, y in zip(ours, ref)]
                if not any(far):
                    return 0
                if gray:
                    return sum(far)
            elif gray:
                return sum(map(operator.ne, ours, ref))
            else:
                return sum(1 for i in range(0, len(ours), 3) if ours[i:i + 3] != ref[i:i + 3])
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


def netpbm_body(path):
    """The samples of a PGM, PPM or PAM file that imgtool wrote."""
    data = open(path, "rb").read()
    if data.startswith(b"P7"):
        return data[data.index(b"ENDHDR\n") + 7:]
    end = 0
    for _ in range(3):  # magic, size, maxval
        end = data.index(b"\n", end) + 1
    return data[end:]


def compare_other(how, imgtool, pdf, key, out, tmp, externalized=None):
    """Compares our samples (already in out) with the oracle named by how: 0 when equal.
    externalized: (the PDF with the inline images as XObjects, its object of each image)."""
    if how == "qpdf-inline":
        copy, objects = externalized
        if key not in objects:
            return "qpdf did not externalize it"
        decoded = os.path.join(os.path.dirname(copy), "streams", "s-" + objects[key])
        if os.path.exists(decoded):
            data = open(decoded, "rb").read()
        else:
            data = run(["qpdf", "--show-object=" + objects[key], "--filtered-stream-data", copy]).stdout
        # The samples are the bytes the dimensions need; data past them are no part of the image.
        body = netpbm_body(out)
        return 0 if data[:len(body)] == body else "differs from qpdf's decoded data"
    if how == "qpdf":
        r = run(["qpdf", "--show-object=" + key, "--filtered-stream-data", pdf])
        return 0 if r.stdout == netpbm_body(out) else "differs from qpdf's decoded stream"
    if how == "djpeg":
        jpeg, ref = os.path.join(tmp, "raw.jpg"), os.path.join(tmp, "djpeg.pnm")
        with open(jpeg, "wb") as f:
            f.write(run(["qpdf", "--show-object=" + key, "--raw-stream-data", pdf]).stdout)
        with open(ref, "wb") as f:
            f.write(run(["djpeg", "-pnm", jpeg]).stdout)
        return 0 if netpbm_body(ref) == netpbm_body(out) else "differs from djpeg's"
    return None


def write_inline(imgtool, pdf, page, tmp):
    """Writes every inline image of the page (one parse of its content) as tmp/inline-PAGE-INDEX.pam:
    {index: exit code} and imgtool's messages."""
    p = run([imgtool, "inline", pdf, str(page), "all", os.path.join(tmp, "inline-%d-%%d.pam" % page)], timeout=300)
    codes = {}
    for line in p.stdout.decode("latin-1").splitlines():
        f = line.split()
        if len(f) == 4:
            codes[int(f[0])] = int(f[3])
    return codes, p.stderr.decode("latin-1").strip()[:120]


def take_inline(r, inline, tmp, out):
    """Moves the inline image's samples imgtool wrote to out: None, or why there are none."""
    codes, messages = inline[r["page"]]
    code = codes.get(r["inline"])
    if code is None:
        return "the content parse did not reach this image " + messages
    if code != 0:
        return messages or "exit code %d" % code
    os.rename(os.path.join(tmp, "inline-%d-%d.pam" % (r["page"], r["inline"])), out)
    return None


def known(pdf, r):
    """(oracle, reason) of an image from KNOWN, (None, None) for none."""
    name = os.path.basename(pdf)
    entry = KNOWN.get((name, r["obj"]))
    if entry is None and "inline" in r:
        entry = KNOWN.get((name, "inline"))
    return entry or (None, None)


def externalize(pdf, rows, tmp):
    """The PDF with qpdf's XObjects for its inline images, and the object of each inline image
    (poppler lists the copy's images in the same order)."""
    copy = os.path.join(tmp, "externalized.pdf")
    run(["qpdf", "--externalize-inline-images", "--ii-min-bytes=0", pdf, copy])
    objects = {}
    if os.path.exists(copy):
        by_num = {c["num"]: c["obj"] for c in list_images(copy)}
        objects = {r["obj"]: by_num[r["num"]] for r in rows if "inline" in r and r["num"] in by_num}
        # qpdf's decoded data of every stream of the copy at once (one run, not one per image).
        os.mkdir(os.path.join(tmp, "streams"))
        run(["qpdf", "--json=2", "--json-key=qpdf", "--json-stream-data=file",
             "--json-stream-prefix=" + os.path.join(tmp, "streams", "s"), copy, os.path.join(tmp, "streams.json")])
    return copy, objects


def check_image(imgtool, pdf, r, ref, tmp, inline, externalized, ref_failure=""):
    """(pdf, object, kind, status) of one image; ref is the prefix of poppler's files in tmp, inline
    what write_inline answered for each page with inline images, externalized what externalize
    answered (None when no oracle needs it), ref_failure what pdfimages said when it failed."""
    key = r["obj"]
    kind = "%s/%s/%s/%s" % (r["type"], r["enc"], r["color"], r["bpc"])
    how, reason = known(pdf, r)
    if r["color"] == "cmyk":
        expected = "%st-%03d.tif" % (ref, r["num"])
    else:
        expected = "%s-%03d.png" % (ref, r["num"])
    if not os.path.exists(expected):
        return (pdf, key, kind, "poppler wrote nothing" + (" (%s)" % ref_failure if ref_failure else ""))
    mine = os.path.join(tmp, "ours-%s" % key)
    os.mkdir(mine)
    out = os.path.join(mine, "ours.pgm" if r["color"] == "gray" else "ours.pam")
    try:
        if "inline" in r:
            failure = take_inline(r, inline, tmp, out)
        else:
            p = run([imgtool, "samples", pdf, key, out])
            failure = None if p.returncode == 0 else p.stderr.decode("latin-1").strip()[:120]
    except subprocess.TimeoutExpired:
        return (pdf, key, kind, "imgtool timeout")
    if failure is not None:
        status = "imgtool: " + failure
        return (pdf, key, kind, "known: " + reason if how == "refused" else status)
    ae = compare(out, expected, r["enc"] in ("jpeg", "jpx"))
    if how is None:
        status = "ok" if ae == 0 else "differs: %s" % ae
    elif ae == 0:
        status = "ok" if "inline" in r and key not in r["known"] else "stale: equals poppler now, remove it from KNOWN"
    elif how in ("refused", "differs"):
        status = "known: " + reason if how == "differs" else "differs: %s" % ae
    else:
        other = compare_other(how, imgtool, pdf, key, out, mine, externalized)
        status = "known: " + reason if other == 0 else "%s (poppler: %s)" % (other, ae)
    os.remove(out)
    return (pdf, key, kind, status)


def check_file(imgtool, pdf):
    """(pdf, object, kind, status) of each image: status "ok", "known: reason" or the miss."""
    try:
        rows = list_images(pdf)
    except subprocess.TimeoutExpired:
        return [(pdf, None, "list", "pdfimages timeout")]
    if not rows:
        return []
    with tempfile.TemporaryDirectory() as tmp:
        ref = os.path.join(tmp, "ref")
        cmyk = any(r["color"] == "cmyk" for r in rows)
        try:
            # What pdfimages said when it failed, for the images it then did not write.
            extracted = [run(["pdfimages", "-png", pdf, ref], timeout=300)]
            if cmyk:
                extracted.append(run(["pdfimages", "-tiff", pdf, ref + "t"], timeout=300))
            ref_failure = "; ".join("pdfimages exit %d: %s" % (p.returncode, p.stderr.decode("latin-1").strip()[:120])
                                    for p in extracted if p.returncode != 0)
        except subprocess.TimeoutExpired:
            return [(pdf, None, "extract", "pdfimages timeout")]
        done, todo = set(), []
        for r in rows:
            if r["obj"] not in done and r["type"] in ("image", "smask", "mask"):
                done.add(r["obj"])
                todo.append(r)
        pages = sorted({r["page"] for r in todo if "inline" in r})
        name = os.path.basename(pdf)
        for r in todo:
            # The keys KNOWN names one by one (the others fall under "inline").
            r["known"] = {k for n, k in KNOWN if n == name}
        externalized = None
        if any(known(pdf, r)[0] == "qpdf-inline" for r in todo):
            externalized = externalize(pdf, todo, tmp)
        with concurrent.futures.ThreadPoolExecutor(4) as pool:
            try:
                inline = dict(zip(pages, pool.map(lambda page: write_inline(imgtool, pdf, page, tmp), pages)))
            except subprocess.TimeoutExpired:
                return [(pdf, None, "inline", "imgtool timeout")]
            results = list(pool.map(lambda r: check_image(imgtool, pdf, r, ref, tmp, inline, externalized, ref_failure),
                                    todo))
        if (name, "inline") in KNOWN and not any(s.startswith("known:") for _, k, _, s in results
                                                 if k not in todo[0]["known"] and k.startswith("p")):
            results.append((pdf, "inline", "file", "stale: no inline image differs from poppler now, remove it "
                                                   "from KNOWN"))
    return results


def main():
    imgtool, corpus = sys.argv[1], sys.argv[2]
    jobs = int(sys.argv[3]) if len(sys.argv) > 3 else 4
    global SLOTS
    SLOTS = threading.BoundedSemaphore(jobs)
    every = int(sys.argv[4]) if len(sys.argv) > 4 else 1
    pdfs = sorted(os.path.join(d, f) for d, _, fs in os.walk(corpus) for f in fs if f.lower().endswith(".pdf"))
    known_files = {name for name, _ in KNOWN}
    if len(sys.argv) > 5 and sys.argv[5] == "sampled":
        known_files = set()
    if every > 1:
        pdfs = [p for i, p in enumerate(pdfs) if i % every == 0 or os.path.basename(p) in known_files]
    counts = collections.Counter()
    misses = collections.Counter()
    with concurrent.futures.ThreadPoolExecutor(jobs) as pool:
        for results in pool.map(lambda p: check_file(imgtool, p), pdfs):
            for pdf, key, kind, status in results:
                verdict = "ok" if status == "ok" else "known" if status.startswith("known:") else "miss"
                counts[verdict] += 1
                if verdict != "ok":
                    misses[(verdict, kind, status.split(":")[0] if verdict == "miss" else status[7:60])] += 1
                    print("%s %s obj %s %s: %s" % (verdict.upper(), pdf, key, kind, status), flush=True)
    total = sum(counts.values())
    print("images %d, equal %d, known misses %d, misses %d" % (total, counts["ok"], counts["known"], counts["miss"]))
    for (verdict, kind, why), n in misses.most_common():
        print("  %5d %s %s %s" % (n, verdict, kind, why))
    print("%d passed, %d failed" % (counts["ok"] + counts["known"], counts["miss"]))
    return 1 if counts["miss"] or total == 0 else 0


if __name__ == "__main__":
    sys.exit(main())
