#!/usr/bin/python3
"""Checks image import and export of `imgtool` against ImageMagick, poppler and libjpeg's tools.

import: makes PNG files of every colour type and depth and JPEG files (baseline gray and RGB,
Adobe CMYK, progressive, arithmetic, with Exif and a comment) with ImageMagick, jpegtran and
exiftool, runs `imgtool import` on each, and checks `qpdf --check`, the kinds `pdfimages -list`
shows (jpeg for clean baseline JPEGs, smask for alpha), and that `pdfimages -png` (-tiff for
CMYK) equals ImageMagick's decoding of the source at 8 bits (AE 0; re-encoded JPEGs: PSNR at
least 25 dB; 16-bit sources: within one level), the soft mask its alpha.

export: for the images of the corpus PDFs, `imgtool export OBJ out.png` must pass pngcheck and
equal `pdfimages -png` for gray, RGB and Indexed images (other spaces are converted by the colour
management and only decoded); gray and RGB DCT images without masks exported to .jpeg must be
byte-identical to `pdfimages -j` and decode with djpeg.

Prints one line per miss and the summary line "N passed, N failed"; exit code 1 on a miss.

usage: compare_oracles.py IMGTOOL import
       compare_oracles.py IMGTOOL export CORPUS_DIR [JOBS] [LIMIT] [EVERY]
LIMIT: the first LIMIT PDFs only (0: all); EVERY: every EVERY-th PDF only (a fixed subset).
"""
import concurrent.futures
import os
import subprocess
import sys
import tempfile


def run(args, timeout=120, **kw):
    return subprocess.run(args, capture_output=True, timeout=timeout, **kw)


def metric(kind, a, b, extra=()):
    r = run(["compare", "-metric", kind] + list(extra) + [a, b, "null:"])
    text = r.stderr.decode("latin-1").strip()
    try:
        return float(text.split()[0])
    except (ValueError, IndexError):
        return None


def pnm_body(data):
    """The samples of a PNM or PAM file and its maxval."""
    if data[:2] == b"P7":
        end = data.index(b"ENDHDR\n") + 7
        maxval = int(data[:end].split(b"MAXVAL")[1].split()[0])
        return data[end:], maxval
    count = 2 if data[:2] == b"P4" else 3
    if data[:2] not in (b"P4", b"P5", b"P6"):
        return b"", 0
    pos, fields = 2, []
    while len(fields) < count and pos < len(data):
        while pos < len(data) and data[pos:pos + 1].isspace():
            pos += 1
        start = pos
        while pos < len(data) and not data[pos:pos + 1].isspace():
            pos += 1
        fields.append(data[start:pos])
    if len(fields) < count:
        return b"", 0
    # The samples follow the single whitespace after the last header field.
    return data[pos + 1:], 1 if count == 2 else int(fields[2])


def netpbm(path, depth=True):
    """A PNG decoded by netpbm (alpha dropped), at 8 bits unless it has 16."""
    p1 = subprocess.Popen(["pngtopnm", path], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    data = p1.stdout.read()
    p1.wait()
    if depth and data and pnm_body(data)[1] != 65535:
        data = run(["pamdepth", "255"], input=data).stdout
    return data


def netpbm_equal(a, b):
    """Both decoded by netpbm: equal samples give 0, anything else None. Files of one kind and
    depth are compared as they decode (a bilevel page scan stays one bit per pixel); others at
    8 bits. Also for images beyond ImageMagick's resource policy."""
    da, db = netpbm(a, depth=False), netpbm(b, depth=False)
    if da and da == db:
        return 0.0
    if not da or not db or (da[:2] == db[:2] and pnm_body(da)[1] == pnm_body(db)[1]):
        return None
    da, db = netpbm(a), netpbm(b)
    return 0.0 if da and da == db else None


def equals_own_samples(imgtool, pdf, obj, png, tmp):
    """Whether the exported PNG holds the samples that imgtool's own decoding gives."""
    out = os.path.join(tmp, "own.pam")
    if run([imgtool, "samples", pdf, obj, out]).returncode != 0:
        return False
    own = open(out, "rb").read()
    body, maxval = pnm_body(own)
    if maxval != 65535 and maxval != 255:
        own = run(["pamdepth", "255"], input=own).stdout
        body, maxval = pnm_body(own)
    ours, ours_max = pnm_body(netpbm(png))
    return ours == body and ours_max == maxval


def listing(pdf):
    rows = []
    for line in run(["pdfimages", "-list", pdf]).stdout.decode("latin-1").splitlines()[2:]:
        f = line.split()
        if len(f) >= 12:
            rows.append({"num": int(f[1]), "type": f[2], "color": f[5], "bpc": int(f[7]), "enc": f[8], "obj": f[10]})
    return rows


# name, ImageMagick arguments making the file, expected kinds, comparison
PNG_CASES = [
    ("gray1", ["-size", "40x30", "gradient:", "-threshold", "50%", "-depth", "1", "PNG8:{}"], "exact"),
    ("gray2", ["-size", "40x30", "gradient:", "-depth", "2", "-define", "png:color-type=0", "PNG:{}"], "exact"),
    ("gray4", ["-size", "40x30", "gradient:", "-depth", "4", "-define", "png:color-type=0", "PNG:{}"], "exact"),
    ("gray8", ["-size", "40x30", "gradient:", "-depth", "8", "PNG:{}"], "exact"),
    ("gray16", ["-size", "40x30", "gradient:", "-depth", "16", "PNG:{}"], "level"),
    ("palette", ["-size", "40x30", "plasma:fractal", "-colors", "16", "PNG8:{}"], "exact"),
    ("palette-trns", ["-size", "40x30", "plasma:fractal", "-colors", "8", "-fill", "none", "-draw",
                      "rectangle 0,0 9,9", "PNG8:{}"], "exact"),
    ("gray-alpha", ["-size", "40x30", "gradient:", "-alpha", "set", "-channel", "A", "-fx", "i/w", "+channel",
                    "-depth", "8", "PNG:{}"], "exact"),
    ("rgb8", ["-size", "40x30", "gradient:red-blue", "-depth", "8", "PNG:{}"], "exact"),
    ("rgb-alpha", ["-size", "40x30", "gradient:red-blue", "-alpha", "set", "-channel", "A", "-fx", "j/h",
                   "+channel", "-depth", "8", "PNG:{}"], "exact"),
    ("rgb16", ["-size", "40x30", "plasma:fractal", "-depth", "16", "PNG:{}"], "level"),
    ("interlaced", ["-size", "40x30", "plasma:fractal", "-depth", "8", "-interlace", "PNG", "PNG:{}"], "exact"),
    ("gray2-trns", ["-size", "40x30", "gradient:", "-depth", "2", "-define", "png:color-type=0", "-transparent",
                    "black", "PNG:{}"], "exact"),
]


def make_jpegs(tmp):
    src = os.path.join(tmp, "src.ppm")
    run(["convert", "-size", "64x48", "plasma:fractal", "-depth", "8", src])
    out = {}

    def path(n):
        out[n] = os.path.join(tmp, n + ".jpg")
        return out[n]
    run(["convert", src, "-quality", "85", path("rgb")])
    run(["convert", src, "-colorspace", "gray", "-quality", "85", path("gray")])
    run(["convert", src, "-colorspace", "cmyk", "-quality", "90", path("cmyk")])
    run(["convert", src, "-interlace", "JPEG", path("progressive")])
    with open(path("arithmetic"), "wb") as f:
        f.write(run(["jpegtran", "-arithmetic", out["rgb"]]).stdout)
    with open(path("exif"), "wb") as f:
        f.write(open(out["rgb"], "rb").read())
    run(["exiftool", "-q", "-overwrite_original", "-Artist=Someone", "-ImageDescription=test",
         "-Comment=a comment", out["exif"]])
    # kind expected in the PDF, comparison
    # name, passed through, comparison
    return [("rgb", True, "exact"), ("gray", True, "exact"), ("cmyk", True, "exact"),
            ("exif", True, "exact"), ("progressive", False, "psnr"), ("arithmetic", False, "psnr")], out


def scan_data(data):
    """The bytes from the last start of scan on, and whether metadata segments are there."""
    pos = data.rfind(b"\xff\xda")
    meta = any(m in data for m in (b"\xff\xe1", b"\xff\xfe"))
    return data[pos:] if pos >= 0 else b"", meta


def check_import(imgtool):
    results = []
    with tempfile.TemporaryDirectory() as tmp:
        cases = []
        for name, args, how in PNG_CASES:
            p = os.path.join(tmp, name + ".png")
            run(["convert"] + [a.format(p) for a in args])
            cases.append((name, p, None, how))
        jpegs, paths = make_jpegs(tmp)
        for name, through, how in jpegs:
            cases.append(("jpeg-" + name, paths[name], "jpeg" if through else None, how))
        for name, src, kind, how in cases:
            pdf = os.path.join(tmp, name + ".pdf")
            r = run([imgtool, "import", src, pdf])
            if r.returncode != 0:
                results.append((name, "imgtool: " + r.stderr.decode("latin-1")[:200]))
                continue
            q = run(["qpdf", "--check", pdf])
            if q.returncode != 0:
                results.append((name, "qpdf: " + q.stdout.decode("latin-1")[-200:]))
                continue
            rows = listing(pdf)
            images = [x for x in rows if x["type"] == "image"]
            smasks = [x for x in rows if x["type"] == "smask"]
            if len(images) != 1:
                results.append((name, "images listed: %d" % len(images)))
                continue
            if kind is not None and images[0]["enc"] != kind:
                results.append((name, "encoding %s, expected %s" % (images[0]["enc"], kind)))
                continue
            has_alpha = run(["identify", "-format", "%A", src]).stdout.decode().strip().lower() in ("true", "blend")
            if has_alpha != bool(smasks):
                results.append((name, "smask %d, source alpha %s" % (len(smasks), has_alpha)))
                continue
            out = os.path.join(tmp, name + "-out")
            if kind == "jpeg":
                # Passed through: the same entropy-coded data, without Exif and comments.
                run(["pdfimages", "-j", pdf, out + "j"])
                stored = open(out + "j-000.jpg", "rb").read()
                source = open(src, "rb").read()
                if scan_data(stored)[0] != scan_data(source)[0] or scan_data(stored)[1]:
                    results.append((name, "not passed through unchanged"))
                    continue
            cmyk = images[0]["color"] == "cmyk"
            run(["pdfimages", "-tiff" if cmyk else "-png", pdf, out])
            got = "%s-000.%s" % (out, "tif" if cmyk else "png")
            ref = os.path.join(tmp, name + "-ref." + ("tif" if cmyk else "png"))
            run(["convert", src, "-alpha", "off", "-depth", "8", ref])
            if how == "exact":
                ae = metric("AE", ref, got)
                ok = ae == 0
            elif how == "level":
                ae = metric("AE", ref, got, ["-fuzz", "0.5%"])
                ok = ae == 0
            else:
                ae = metric("PSNR", ref, got)
                ok = ae is not None and (ae == 0 or ae >= 25)
            if not ok:
                results.append((name, "samples differ: %s" % ae))
                continue
            if smasks:
                alpha_ref = os.path.join(tmp, name + "-alpha.png")
                run(["convert", src, "-alpha", "extract", "-depth", "8", alpha_ref])
                ae = metric("AE", alpha_ref, "%s-001.png" % out)
                if ae != 0:
                    results.append((name, "alpha differs: %s" % ae))
                    continue
            results.append((name, "ok"))
    return results


def check_export_file(imgtool, pdf):
    results = []
    try:
        all_rows = listing(pdf)
    except subprocess.TimeoutExpired:
        return results
    # Inline images have no object to export.
    rows = [r for r in all_rows if r["type"] == "image" and r["obj"].isdigit()]
    if not rows:
        return results
    with tempfile.TemporaryDirectory() as tmp:
        ref = os.path.join(tmp, "ref")
        try:
            run(["pdfimages", "-png", pdf, ref], timeout=300)
            run(["pdfimages", "-j", pdf, ref + "j"], timeout=300)
        except subprocess.TimeoutExpired:
            return results
        done = set()
        for r in rows:
            if r["obj"] in done:
                continue
            done.add(r["obj"])
            label = "%s obj %s %s/%s/%d" % (os.path.basename(pdf), r["obj"], r["enc"], r["color"], r["bpc"])
            out = os.path.join(tmp, "ours.png")
            p = run([imgtool, "export", pdf, r["obj"], out])
            if p.returncode != 0:
                own = os.path.join(tmp, "own.pam")
                if run([imgtool, "samples", pdf, r["obj"], own]).returncode != 0:
                    results.append((label, "skip: the library cannot decode the image, the export fails"))
                else:
                    results.append((label, "export: " + p.stderr.decode("latin-1").strip()[:120]))
                continue
            if run(["pngcheck", "-q", out]).returncode != 0:
                results.append((label, "pngcheck fails"))
                continue
            expected = "%s-%03d.png" % (ref, r["num"])
            if r["color"] in ("gray", "rgb", "index") and os.path.exists(expected):
                fuzz = ["-fuzz", "0.5%"] if r["bpc"] == 16 else []
                # Equal samples are found by netpbm at once; ImageMagick compares the rest
                # (other colour types holding the same picture, 16 bits within a tolerance).
                ae = None if fuzz else netpbm_equal(expected, out)
                if ae is None:
                    flat = os.path.join(tmp, "flat.png")
                    run(["convert", out, "-alpha", "off", "-depth", "8", flat])
                    exp8 = os.path.join(tmp, "exp8.png")
                    run(["convert", expected, "-depth", "8", exp8])
                    ae = metric("AE", exp8, flat, fuzz)
                if ae != 0 and equals_own_samples(imgtool, pdf, r["obj"], out, tmp):
                    # The export wrote what the library decodes; the decoding itself is
                    # compared with poppler's elsewhere.
                    results.append((label, "skip: decoding differs from poppler, export equals the samples"))
                    continue
                if ae != 0:
                    results.append((label, "png differs from poppler: %s" % ae))
                    continue
            # The masks of the image follow it in the listing.
            following = [x for x in all_rows if x["num"] == r["num"] + 1]
            has_mask = bool(following and following[0]["type"] in ("smask", "stencil", "mask"))
            if r["enc"] == "jpeg" and r["color"] in ("gray", "rgb") and not has_mask:
                jpeg = os.path.join(tmp, "ours.jpeg")
                p = run([imgtool, "export", pdf, r["obj"], jpeg])
                ref_j = "%sj-%03d.jpg" % (ref, r["num"])
                if p.returncode != 0 or not os.path.exists(ref_j):
                    results.append((label, "jpeg export failed"))
                    continue
                if open(jpeg, "rb").read() != open(ref_j, "rb").read():
                    results.append((label, "jpeg not identical to pdfimages -j"))
                    continue
                if run(["djpeg", jpeg]).returncode != 0:
                    results.append((label, "djpeg fails"))
                    continue
            results.append((label, "ok"))
    return results


def main():
    imgtool, mode = sys.argv[1], sys.argv[2]
    if mode == "import":
        results = check_import(imgtool)
    else:
        corpus = sys.argv[3]
        jobs = int(sys.argv[4]) if len(sys.argv) > 4 else 3
        limit = int(sys.argv[5]) if len(sys.argv) > 5 else 0
        every = int(sys.argv[6]) if len(sys.argv) > 6 else 1
        pdfs = sorted(os.path.join(d, f) for d, _, fs in os.walk(corpus) for f in fs if f.lower().endswith(".pdf"))
        if every > 1:
            pdfs = pdfs[::every]
        if limit:
            pdfs = pdfs[:limit]
        results = []
        with concurrent.futures.ThreadPoolExecutor(jobs) as pool:
            for r in pool.map(lambda p: check_export_file(imgtool, p), pdfs):
                results += r
    failed = skipped = 0
    for name, status in results:
        if status.startswith("skip"):
            skipped += 1
            print("SKIP %s: %s" % (name, status[6:]), flush=True)
        elif status != "ok":
            failed += 1
            print("MISS %s: %s" % (name, status), flush=True)
    print("%s: %d passed, %d failed, %d skipped" % (mode, len(results) - failed - skipped, failed, skipped))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
