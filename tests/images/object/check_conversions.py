#!/usr/bin/python3
"""Converts images of the corpus in place and checks the copies with poppler and qpdf.

For each case `imgtool convert FILE NUM OP OUT.pdf` writes the copy; then `qpdf --check` must pass,
`pdfimages -list` must show the colour, depth and encoding that the default compression chose, and
`pdftoppm -r 72` of the page must differ from the original's rendering only as the conversion must:
  same       equal (AE 0)
  psnr T     within the loss of a lossy re-encoding or of resampling: PSNR at least T dB
  gray T     against the original rendering turned gray by ImageMagick: PSNR at least T dB
  bitonal T  only black and white where the copy differs from the original rendering turned
             gray and thresholded at 50% by ImageMagick; PSNR against that at least T dB
  inverted T the copy's decoded samples are the original's inverted, PSNR at least T dB; the
             rendering must differ
Prints one line per case and "N passed, N failed"; exits 1 when a case fails.

With EVERY, every image XObject of every EVERY-th PDF of the corpus (and of the PDFs in KNOWN)
is inverted twice
(OP "invert+invert": each step a copy of the one before) and must come back as the original
rendering: equal where the default compression is lossless, within DCT2 where it is DCT.

usage: check_conversions.py IMGTOOL CORPUS_DIR [JOBS [EVERY]]
"""
import concurrent.futures
import math
import os
import subprocess
import sys
import tempfile
import threading

FAX = "qpdf/qtest/fax-decode-parms.pdf"
SMALL = "qpdf/qtest/image-streams-small.pdf"
GRAY50 = "qpdf/qtest/shared-font-xobject-split-3.pdf"
NUMERIC = "qpdf/qtest/numeric-and-string-1.pdf"
JPX = "verapdf/PDF_A-2b/6.2 Graphics/6.2.8 Images/6.2.8.3 JPEG2000/veraPDF test suite 6-2-8-3-t01-pass-b.pdf"
DCT_GRAY = ("verapdf/PDF_A-2b/6.2 Graphics/6.2.4.3 Uncalibrated -Device colour spaces/"
            "veraPDF test suite 6-2-4-3-t03-fail-b.pdf")

# The set tolerances: a DCT re-encoding at the encoder's default quality keeps a 72 dpi
# rendering at DCT dB or more, two of them at DCT2; a resample by 0.5 (then DCT) at RESAMPLE; a bitonal copy is within
# BITONAL of the 50% threshold of the gray original (dithering and the gray formula differ).
DCT = 30
DCT2 = 28
DCT2_SMALL = 22  # below 64 x 64 pixels the 8 x 8 blocks of noisy images show
RESAMPLE = 28
BITONAL = 15

# file, object, page, operation, what pdfimages -list shows (colour/bits/encoding), check
CASES = [
    (FAX, 13, 5, "gray", "gray/8/jpeg", ("gray", DCT)),
    (FAX, 13, 5, "cmyk", "cmyk/8/jpeg", ("psnr", DCT)),
    (FAX, 13, 5, "bitonal", "gray/1/ccitt", ("bitonal", BITONAL)),
    (FAX, 13, 5, "resample:0.5", "rgb/8/jpeg", ("psnr", RESAMPLE)),
    (FAX, 13, 5, "invert", "rgb/8/jpeg", ("inverted", DCT)),
    (FAX, 14, 6, "gray", "gray/8/jpeg", ("gray", DCT)),
    (FAX, 14, 6, "resample:0.5", "rgb/8/jpeg", ("psnr", RESAMPLE)),
    (FAX, 14, 6, "invert", "rgb/8/jpeg", ("inverted", DCT)),
    (FAX, 14, 6, "bitonal", "gray/1/ccitt", ("bitonal", BITONAL)),
    (FAX, 18, 9, "expand", "rgb/8/jpeg", ("psnr", DCT)),
    (FAX, 18, 9, "indexed-rgb", "index/8/image", ("same",)),
    (FAX, 12, 4, "rgb", "rgb/8/jpeg", ("psnr", DCT)),
    (FAX, 15, 7, "antialias:2", "gray/8/jpeg", ("psnr", DCT)),
    (GRAY50, 8, 1, "rgb", "rgb/8/jpeg", ("psnr", DCT)),
    (GRAY50, 8, 1, "bitonal", "gray/1/ccitt", ("bitonal", BITONAL)),
    (GRAY50, 8, 1, "invert", "gray/8/jpeg", ("inverted", DCT)),
    (SMALL, 14, 1, "rgb", "rgb/8/jpeg", ("psnr", DCT)),
    # a 40 x 48 DCT image encoded a second time: the 8 x 8 blocks show at this size
    (SMALL, 16, 2, "gray", "gray/8/jpeg", ("gray", 25)),
    (SMALL, 26, 7, "resample:0.5", "gray/8/jpeg", ("psnr", RESAMPLE)),
    (NUMERIC, 8, 2, "rgb", "rgb/8/jpeg", ("psnr", DCT)),
    (DCT_GRAY, 10, 1, "bitonal", "gray/1/ccitt", ("bitonal", BITONAL)),
    (JPX, 13, 1, "gray", "gray/8/jpeg", ("gray", DCT)),
]


def run(args, timeout=120):
    return subprocess.run(args, capture_output=True, timeout=timeout)



def metric(kind, a, b):
    r = run(["compare", "-metric", kind, a, b, "null:"])
    text = r.stderr.decode("latin-1").strip().split()
    if not text:
        return None
    return math.inf if text[0] == "inf" else float(text[0])


def render(pdf, page, out):
    run(["pdftoppm", "-r", "72", "-f", str(page), "-l", str(page), "-singlefile", pdf, out])
    return out + ".ppm"


def listed(pdf, page, obj):
    r = run(["pdfimages", "-f", str(page), "-l", str(page), "-list", pdf])
    for line in r.stdout.decode("latin-1").splitlines()[2:]:
        f = line.split()
        if len(f) >= 12 and f[10] == str(obj):
            return "%s/%s/%s" % (f[5], f[7], f[8])
    return "not listed"


CHECKED = {}
CHECKED_LOCK = threading.Lock()


def input_passes_qpdf(pdf):
    """Whether qpdf --check accepts the input (asked once per file: its images share it)."""
    with CHECKED_LOCK:
        if pdf in CHECKED:
            return CHECKED[pdf]
    result = run(["qpdf", "--check", pdf]).returncode == 0
    with CHECKED_LOCK:
        CHECKED[pdf] = result
    return result


def check(imgtool, corpus, case):
    rel, obj, page, op, expect, how = case
    pdf = os.path.join(corpus, rel)
    with tempfile.TemporaryDirectory() as tmp:
        out, source = None, pdf
        for step, one in enumerate(op.split("+")):
            out = os.path.join(tmp, "out%d.pdf" % step)
            p = run([imgtool, "convert", source, str(obj), one, out])
            if p.returncode != 0:
                return "imgtool: " + p.stderr.decode("latin-1").strip()[:160]
            if run(["qpdf", "--check", out]).returncode != 0 and input_passes_qpdf(pdf):
                return "qpdf --check fails"  # (a copy of a damaged file keeps its faults)
            source = out
        shown = listed(out, page, obj)
        if shown != expect:
            return "pdfimages lists %s, not %s" % (shown, expect)
        before, after = render(pdf, page, os.path.join(tmp, "a")), render(out, page, os.path.join(tmp, "b"))
        kind = how[0]
        if kind == "same":
            ae = metric("AE", before, after)
            return None if ae == 0 else "rendering differs in %s pixels" % ae
        if kind == "gray":
            ref = os.path.join(tmp, "g.ppm")
            run(["convert", before, "-colorspace", "Gray", "-type", "TrueColor", ref])
            before = ref
        elif kind == "bitonal":
            ref = os.path.join(tmp, "t.ppm")
            run(["convert", before, "-colorspace", "Gray", "-threshold", "50%", "-type", "TrueColor", ref])
            before = ref
        elif kind == "inverted":
            if metric("AE", before, after) == 0:
                return "the rendering did not change"
            a, b = os.path.join(tmp, "a.pam"), os.path.join(tmp, "b.pam")
            for src, dst in ((pdf, a), (out, b)):
                if run([imgtool, "samples", src, str(obj), dst]).returncode != 0:
                    return "imgtool samples failed"
            neg = os.path.join(tmp, "n.pam")
            run(["convert", a, "-negate", neg])
            before, after = neg, b
        psnr = metric("PSNR", before, after)
        if psnr is None or psnr < how[1]:
            return "PSNR %s dB below %s" % (psnr, how[1])
        return "ok %s dB" % psnr if os.environ.get("SHOW_PSNR") else None


# Round trips that do not come back, and why: "refused" ones must fail in imgtool, "differs" ones
# must differ (a known miss that passes is reported, so that the list stays true). Damaged or
# short sample data are converted as they are drawn (the sample-length guard pads them and
# reports the fault), so only data that cannot be decoded at all are refused.
KNOWN = {
    ("bad-jpeg.pdf", 6): ("refused", "the DCT stream holds no JPEG data"),
    ("bad-jpeg-out.pdf", 6): ("refused", "the DCT stream holds no JPEG data"),
}


def judge(case, why):
    """The verdict on a case: None when it passes, else why not."""
    known = KNOWN.get((os.path.basename(case[0]), case[1])) if case[3] == "invert+invert" else None
    if known is None:
        return why
    if known[0] == "refused":
        return None if why is not None and why.startswith("imgtool:") else "not refused: %s" % why
    return None if why is not None else "known to differ (%s) but does not" % known[1]


def default_encoding(color, comps, bpc, w, h):
    """What the default compression gives a converted image, as pdfimages -list names it."""
    if color == "gray" and bpc == 1:
        return "ccitt"
    if color == "index" or bpc != 8 or w < 16 or h < 16 or comps > 4:
        return "image"
    return "jpeg"


def round_trip_cases(corpus, every, jobs):
    """An inversion done twice of every image XObject of every EVERY-th PDF: the picture comes
    back, within the loss of two DCT encodings where the default compression is DCT."""
    pdfs = sorted(os.path.relpath(os.path.join(d, f), corpus) for d, _, fs in os.walk(corpus)
                  for f in fs if f.lower().endswith(".pdf"))
    known = {name for name, _ in KNOWN}
    pdfs = [rel for i, rel in enumerate(pdfs) if i % every == 0 or os.path.basename(rel) in known]

    def listing_of(rel):
        try:
            return run(["pdfimages", "-list", os.path.join(corpus, rel)], timeout=30).stdout
        except subprocess.TimeoutExpired:
            return b""

    with concurrent.futures.ThreadPoolExecutor(jobs) as pool:
        listings = list(pool.map(listing_of, pdfs))
    cases = []
    for rel, listing in zip(pdfs, listings):
        seen = set()
        for line in listing.decode("latin-1").splitlines()[2:]:
            f = line.split()
            if len(f) < 12 or f[2] != "image" or not f[10].isdigit() or f[10] in seen:
                continue
            seen.add(f[10])
            color, comps, bpc, w, h = f[5], int(f[6]), int(f[7]), int(f[3]), int(f[4])
            enc = default_encoding(color, comps, bpc, w, h)
            expect = "%s/%d/%s" % (color, bpc, enc)
            small = w < 64 or h < 64
            how = ("psnr", DCT2_SMALL if small else DCT2) if enc == "jpeg" else ("same",)
            cases.append((rel, int(f[10]), int(f[0]), "invert+invert", expect, how))
    return cases


def main():
    imgtool, corpus = sys.argv[1], sys.argv[2]
    jobs = int(sys.argv[3]) if len(sys.argv) > 3 else 4
    every = int(sys.argv[4]) if len(sys.argv) > 4 else 0
    cases = CASES + (round_trip_cases(corpus, every, jobs) if every > 0 else [])
    passed = failed = 0
    with concurrent.futures.ThreadPoolExecutor(jobs) as pool:
        for case, why in zip(cases, pool.map(lambda c: judge(c, check(imgtool, corpus, c)), cases)):
            name = "%s obj %d %s" % (os.path.basename(case[0]), case[1], case[3])
            if why is None:
                passed += 1
                print("ok   " + name)
            else:
                failed += 1
                print("FAIL %s: %s" % (name, why))
    print("%d passed, %d failed" % (passed, failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
