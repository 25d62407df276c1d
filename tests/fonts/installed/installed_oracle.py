#!/usr/bin/python3
"""Oracle of the installed-font test: for every font file under the folder (extensions ttf,
ttc, otf, otc, pfb, pfa in any case), one line per face:

    PATH <tab> POSTSCRIPTNAME <tab> SFNT <tab> WEIGHT <tab> ITALIC <tab> FIXED <tab>
    ASCENT <tab> DESCENT <tab> XHEIGHT <tab> CAPHEIGHT <tab> AVGWIDTH

The PostScript name is what fc-query reports; the rest is read with fontTools (SFNT 1) and
scaled to 1/1000 em with truncation toward zero; Type 1 files give SFNT 0 and no values. Files
are read in parallel.
"""

import multiprocessing
import os
import subprocess
import sys

from fontTools.ttLib import TTFont

EXTENSIONS = {"ttf", "ttc", "otf", "otc", "pfb", "pfa"}


def scale(value, upm):
    return int(value * 1000 / upm)


def faces(path):
    out = subprocess.run(["fc-query", "-f", "%{index}\t%{postscriptname}\n", path],
                         capture_output=True, text=True).stdout
    rows = []
    for line in out.splitlines():
        index, _, name = line.partition("\t")
        if not name:
            continue
        index = int(index)
        if index >= 0x10000:  # named instances of variable fonts
            continue
        ext = path.rsplit(".", 1)[-1].lower()
        if ext in ("pfb", "pfa"):
            rows.append("\t".join([path, name, "0"] + ["-"] * 8))
            continue
        font = TTFont(path, fontNumber=index if ext in ("ttc", "otc") else -1, lazy=True)
        upm = font["head"].unitsPerEm
        os2 = font["OS/2"]
        size = len(font.reader["OS/2"])
        italic = (os2.fsSelection & 1) != 0 or (font["head"].macStyle & 2) != 0
        ascent = scale(os2.sTypoAscender, upm) if size >= 78 else 0
        descent = scale(os2.sTypoDescender, upm) if size >= 78 else 0
        xheight = scale(os2.sxHeight, upm) if size >= 96 else 0
        capheight = scale(os2.sCapHeight, upm) if size >= 96 else 0
        rows.append("\t".join(str(v) for v in [
            path, name, 1, os2.usWeightClass, int(italic), int(font["post"].isFixedPitch != 0),
            ascent, descent, xheight, capheight, scale(os2.xAvgCharWidth, upm)]))
    return rows


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else "/usr/share/fonts"
    paths = []
    for folder, _, files in os.walk(root, followlinks=True):
        for f in files:
            if f.rsplit(".", 1)[-1].lower() in EXTENSIONS and "." in f:
                paths.append(os.path.join(folder, f))
    with multiprocessing.Pool(4) as pool:
        for rows in pool.map(faces, sorted(paths)):
            for row in rows:
                print(row)


if __name__ == "__main__":
    main()
