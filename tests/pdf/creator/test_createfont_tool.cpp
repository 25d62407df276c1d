// Fonts of "pdfdoc font" through the oracles: qpdf --check, pdffonts (type, emb, sub, uni and the
// subset tag), pdftotext, and the extracted program (mutool extract) read by fontTools or
// t1disasm with its used glyphs and .notdef, the widths checked against the program's advances.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

#include "../../common/testregex.h"
#include "../objects/tool_test_util.h"
#include "../../validator/preflight_util.h"
#include "symbolic_font.h"

namespace {

using tooltest::Quoted;
using tooltest::Shell;

// A test passes over a case whose program cannot be read. The CJK file is a collection of several
// faces, so its cases also have to name a face.
const char* const kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const char* const kType1 = "/usr/share/fonts/type1/urw-base35/NimbusSans-Regular.t1";
const char* const kOpenType = "/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf";
const char* const kCJK = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc";
// Not a path but a marker for the font that the script makes at run time. The loop compares
// pointers, so a table row has to use this constant and not a literal with the same text.
const char* const kSymbolic = "@symbolic";

// Runs the command and looks at its exit status, so the caller passes a harmless argument such as
// --version. A tool that is present but cannot start counts as missing too.
bool Has(const char* szCommand) { return Shell(std::string(szCommand) + " >/dev/null 2>&1").m_nExit == 0; }

class CTempDir {
public:
    CTempDir() {
        // mkdtemp puts the real name into the array, so it has to be writable.
        char sz[] = "/tmp/pdfa_createfont_tool_XXXXXX";
        m_path = mkdtemp(sz) != nullptr ? sz : "/tmp";
    }
    ~CTempDir() { Shell("rm -rf " + Quoted(m_path)); }
    // Gives the bare path. Callers put it through Quoted before it goes into a shell command.
    std::string operator/(const std::string& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

// The oracle script: widths of the font dictionary against the source program's advances
// (x 1000 / unitsPerEm, rounded half up), the extracted program's glyphs. Prints "OK" or the
// differences.
const char* const kOracle = R"PY(import sys, json, subprocess, os, glob, io
from fontTools.ttLib import TTFont
pdf, src, face, text = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4]
out = []
j = json.loads(subprocess.run(["qpdf", "--json=2", "--json-key=qpdf", pdf], capture_output=True).stdout)
objs = j["qpdf"][1]
def val(o):
    if isinstance(o, str) and o.endswith(" R"):
        e = objs.get("obj:" + o, {})
        return e.get("value", e.get("stream", {}).get("dict"))
    return o
top = None
for k, v in objs.items():
    d = v.get("value")
    if isinstance(d, dict) and d.get("/Type") == "/Font" and not str(d.get("/Subtype", "")).startswith("/CIDFont"):
        top = d
if top is None:
    print("no font"); sys.exit(0)
srcfont = None
if not src.endswith(".t1"):
    if src.endswith(".ttc"):
        from fontTools.ttLib import TTCollection
        for f in TTCollection(src, lazy=False).fonts:
            if f["name"].getDebugName(6) == face:
                srcfont = f
    else:
        srcfont = TTFont(src)
upem = srcfont["head"].unitsPerEm if srcfont else 1000
order = srcfont.getGlyphOrder() if srcfont else []
cmap = (srcfont.getBestCmap() if srcfont else None) or {}
if srcfont and not cmap and srcfont["cmap"].getcmap(3, 0) is not None:
    # A symbolic font: its codes are the low bytes of U+F000..U+F0FF.
    cmap = dict(srcfont["cmap"].getcmap(3, 0).cmap)
    cmap.update({u - 0xF000: g for u, g in list(cmap.items()) if 0xF000 <= u <= 0xF0FF})
def rounded(name):
    return int(srcfont["hmtx"][name][0] * 1000.0 / upem + 0.5)
cidkeyed = srcfont is not None and "CFF " in srcfont and hasattr(srcfont["CFF "].cff[0], "ROS")
used = [ord(c) for c in text]
if val(top["/Subtype"]) == "/Type0":
    cid = val(val(top["/DescendantFonts"])[0])
    w = val(cid.get("/W", []))
    dw = cid.get("/DW", 1000)
    widths = {}
    i = 0
    while i + 1 < len(w):
        start = w[i]; arr = val(w[i + 1]); i += 2
        for k, x in enumerate(arr):
            widths[start + k] = x
    if srcfont and str(top.get("/Encoding", "")).startswith("/Identity"):
        if dw != rounded(order[0]):
            out.append("DW %s != %s" % (dw, rounded(order[0])))
        for u in used:
            g = cmap.get(u)
            if g is not None and widths.get(order.index(g), dw) != rounded(g):
                out.append("W[%d] %s != %s" % (order.index(g), widths.get(order.index(g), dw), rounded(g)))
else:
    first = top["/FirstChar"]; ws = val(top["/Widths"])
    if srcfont:
        for u in used:
            code = u if u < 128 else bytes(chr(u), "cp1252")[0]
            g = cmap.get(u)
            if g is not None and 0 <= code - first < len(ws) and ws[code - first] != rounded(g):
                out.append("Widths[%d] %s != %s" % (code, ws[code - first], rounded(g)))
d = os.path.dirname(os.path.abspath(pdf)) + "/extract"
os.makedirs(d, exist_ok=True)
for f in glob.glob(d + "/*"):
    os.remove(f)
subprocess.run(["mutool", "extract", os.path.abspath(pdf)], cwd=d, capture_output=True)
files = glob.glob(d + "/font-*")
if files:
    p = files[0]
    if p.endswith(".ttf"):
        t = TTFont(p)
        eo = t.getGlyphOrder()
        for u in used:
            g = cmap.get(u)
            if g is None or u == 32:
                continue
            gid = order.index(g)
            if gid >= len(eo) or t["glyf"][eo[gid]].numberOfContours == 0:
                out.append("glyph %d missing" % gid)
    elif p.endswith(".cff") or p.endswith(".cid"):
        from fontTools.cffLib import CFFFontSet
        cs = CFFFontSet()
        cs.decompile(io.BytesIO(open(p, "rb").read()), None)
        have = set(cs[cs.fontNames[0]].charset)
        if ".notdef" not in have:
            out.append("no .notdef")
        for u in used:
            g = cmap.get(u)
            if g is None:
                continue
            want = g if (p.endswith(".cff") or cidkeyed) else "cid%05d" % order.index(g)
            if want not in have:
                out.append("glyph %s missing" % want)
    else:
        r = subprocess.run(["t1disasm", p], capture_output=True, text=True)
        if r.returncode != 0 or "/.notdef" not in r.stdout:
            out.append("t1disasm")
        for ch in text:
            if ch.isalpha() and ch.isascii() and ("/%s " % ch) not in r.stdout:
                out.append("glyph %s missing" % ch)
print("OK" if not out else "; ".join(out))
)PY";

// One run of the tool: the arguments it gets and what pdffonts and pdftotext have to say about its
// file.
struct SCase {
    const char* szProgram;
    const char* szFace;  // "" none
    const char* szArgs;
    const char* szText;
    const char* szType;  // pdffonts type column
    // Three words in the order of the pdffonts columns: embedded, subset, ToUnicode. The test also
    // reads the second word out of this string.
    const char* szEmbSubUni;
    bool bText;  // pdftotext gives the text
};

// The rows repeat the rules of the creator from outside. An identity encoding without flags gives
// an embedded subset, as does the symbolic font without flags, which turns into a CID font. The
// Type 1 program stays a simple font even when Identity-H is asked for. Simple fonts show no
// ToUnicode; the embedded identity fonts do.
const SCase kCases[] = {
    {kDejaVu, "", "--embed --subset", "Hello World", "TrueType", "yes yes no", true},
    {kDejaVu, "", "--embed", "Hello World", "TrueType", "yes no no", true},
    {kDejaVu, "", "", "Hello World", "TrueType", "no no no", true},
    {kDejaVu, "", "--encoding Identity-H --embed --subset", "Hello World", "CID TrueType", "yes yes yes", true},
    {kDejaVu, "", "--encoding Identity-H --embed", "Hello World", "CID TrueType", "yes no yes", true},
    {kDejaVu, "", "--encoding Identity-V", "Hello", "CID TrueType", "yes yes yes", true},
    {kDejaVu, "", "--encoding UniJIS-UCS2-H", "Hello", "CID TrueType", "no no no", true},
    // The font layer gives a symbolic program no Unicode values: no ToUnicode CMap is written.
    {kSymbolic, "", "--embed --subset", "ABC", "TrueType", "yes yes no", true},
    {kSymbolic, "", "", "\xEF\x81\x81\xEF\x81\x82", "CID TrueType", "yes yes yes", false},
    {kCJK, "NotoSansCJKjp-Regular", "--encoding Identity-H --embed --subset",
     "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E", "CID Type 0C", "yes yes yes", true},
    {kCJK, "NotoSansCJKjp-Regular", "--encoding UniJIS-UCS2-H", "\xE6\x97\xA5\xE6\x9C\xAC", "CID Type 0",
     "no no no", true},
    {kType1, "", "--embed --subset", "Hello World", "Type 1", "yes yes no", true},
    {kType1, "", "--encoding Identity-H --embed", "Hello World", "Type 1", "yes no no", true},
    {kOpenType, "", "--embed --subset", "Hello World", "Type 1C", "yes yes no", true},
    {kOpenType, "", "--encoding Identity-H --embed --subset", "Hello World", "CID Type 0C", "yes yes yes", true},
    {kOpenType, "", "--encoding Identity-H --embed", "Hello World", "CID Type 0C", "yes no yes", true},
};

// pdftotext ends a page with a form feed and the oracle's print adds a newline, so both outputs
// need this before they are compared. Only the end is cut; a blank at the start would still show
// as a difference.
std::string Trim(std::string s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == '\f' || s.back() == ' '))
        s.pop_back();
    return s;
}

TEST(CreateFontTool, OraclesAgreeOverProgramsAndEncodings) {
    // The oracles are used together for each case, so one missing tool skips the whole test.
    for (const char* szTool : {"qpdf --version", "pdffonts -v", "pdftotext -v", "mutool -v", "/usr/bin/python3 -c 'import fontTools'"})
        if (!Has(szTool))
            GTEST_SKIP() << szTool;
    CTempDir dir;
    // Both scripts are complete on disk after their statements, because the temporary streams are
    // closed there.
    std::ofstream(dir / "oracle.py") << kOracle;
    std::ofstream(dir / "sym.py") << creatortest::kSymbolicFontScript;
    const std::string symbolic = dir / "sym.ttf";
    // When the symbolic font cannot be made, only its own cases are left out.
    const bool bSymbolic = Shell("/usr/bin/python3 " + Quoted(dir / "sym.py") + " " + Quoted(symbolic)).m_nExit == 0;
    int n = 0;
    for (const SCase& c : kCases) {
        // Compares addresses, not text, to find the rows of the generated font.
        const std::string program = c.szProgram == kSymbolic ? symbolic : c.szProgram;
        if ((c.szProgram == kSymbolic && !bSymbolic) || access(program.c_str(), R_OK) != 0)
            continue;
        // The counter goes up only for cases that run and gives each one its own file.
        const std::string out = dir / ("f" + std::to_string(n++) + ".pdf");
        SCOPED_TRACE(program + " " + c.szArgs);
        // The time limit turns a hanging tool into a failed exit status. The arguments from the
        // table are not quoted as one, since the shell has to split them into words.
        std::string cmd = "timeout 60 " + Quoted(tooltest::ToolPath("pdfdoc")) + " font " + Quoted(out) + " " +
                          Quoted(program) + " " + Quoted(c.szText) + " " + c.szArgs;
        if (*c.szFace != 0)
            cmd += std::string(" --face ") + c.szFace;
        // Ends the test on failure, as there would be no file for the oracles to read.
        ASSERT_EQ(Shell(cmd + " >/dev/null 2>&1").m_nExit, 0);
        const tooltest::SRun check = Shell("qpdf --check " + Quoted(out) + " 2>&1");
        EXPECT_EQ(check.m_nExit, 0) << check.m_out;
        const std::string fonts = Shell("pdffonts " + Quoted(out) + " 2>&1").m_out;
        // Finds the font's row: the newline puts the match at the start of a line, the first group
        // takes the name, and \S+ stands for the encoding column, which is not checked. The blanks
        // between the three words become " +", so "yes yes no" turns into "yes +yes +no" and fits
        // columns of any width.
        const std::string line(std::string("\\n(\\S+) +") + c.szType + " +\\S+ +" +
                               testregex::Replace(c.szEmbSubUni, " ", " +") + " ");
        testregex::Groups m;
        EXPECT_TRUE(testregex::Search(fonts, line, &m)) << fonts;
        // Without a match there is no name to look at. The failure is already recorded, so the
        // loop goes on with the next case.
        if (m.empty())
            continue;
        // Characters 4 to 6 are the second word when the first is "yes". For "no no no" they are
        // "o n", which is not "yes" either, so an unembedded font counts as no subset.
        const bool bSubset = std::string(c.szEmbSubUni).compare(4, 3, "yes") == 0;
        // Checked both ways: a subset must have the six-letter tag, and a font that is not a
        // subset must not have one.
        EXPECT_EQ(testregex::Match(m[1], "[A-Z]{6}\\+.*"), bSubset) << m[1];
        if (c.bText) {
            EXPECT_EQ(Trim(Shell("pdftotext " + Quoted(out) + " - 2>/dev/null").m_out), c.szText);
        }
        // The script compares the widths with the source program and then looks for the used
        // glyphs in the program that mutool extracts. An unembedded font has nothing to extract,
        // so only its widths are checked; for a Type 1 source there are no reference widths, so
        // only the glyphs are. The face is needed to pick the font out of a collection, and "-"
        // holds its place in the argument list. Error output is joined in, so a Python traceback
        // shows up in the failed comparison.
        const std::string oracle =
            Shell("timeout 120 /usr/bin/python3 " + Quoted(dir / "oracle.py") + " " + Quoted(out) + " " +
                  Quoted(program) + " " + Quoted(*c.szFace != 0 ? c.szFace : "-") + " " + Quoted(c.szText) + " 2>&1")
                .m_out;
        EXPECT_EQ(Trim(oracle), "OK");
    }
}

} // namespace

namespace {

// PDFBox Preflight's PDF/A-1b validator as a shell command; empty when it is not there.
std::string PreflightCommand() {
    // The caller takes an empty string as the sign to skip.
    if (!preflighttest::Installed())
        return std::string();
    std::string command = "timeout 120";
    // Quoted one by one, so an argument with blanks stays one word for the shell.
    for (const std::string& arg : preflighttest::Command())
        command += " " + Quoted(arg);
    // Ends in a blank so that the caller can append the quoted file name directly.
    return command + " ";
}

// Each embedded kind in a PDF/A-1b file passes Preflight; a PDF/A-1 file has CIDSet (Type0) or
// CharSet (simple CFF and Type 1), a PDF/A-2 file neither.
TEST(CreateFontTool, PdfA1bFilesOfEachEmbeddedKindPassPreflight) {
    const std::string preflight = PreflightCommand();
    if (preflight.empty() || !Has("qpdf --version"))
        GTEST_SKIP() << "Preflight or qpdf not available";
    // The kinds of embedded subset the creator can make, each with the glyph set that a PDF/A-1
    // file must have for it.
    struct SKind {
        const char* szProgram;
        const char* szArgs;
        const char* szText;
        // The name of the key without its slash. A "-" equals neither key, so a simple TrueType
        // font must have neither at both levels.
        const char* szGlyphSet;
    } kinds[] = {
        {kDejaVu, "--embed --subset", "Hello", "-"},
        {kDejaVu, "--encoding Identity-H --embed --subset", "Hello", "CIDSet"},
        {kOpenType, "--embed --subset", "Hello", "CharSet"},
        {kOpenType, "--encoding Identity-H --embed --subset", "Hello", "CIDSet"},
        {kType1, "--embed --subset", "Hello", "CharSet"},
        {kCJK, "--face NotoSansCJKjp-Regular --encoding Identity-H --embed --subset", "\xE6\x97\xA5\xE6\x9C\xAC",
         "CIDSet"},
    };
    CTempDir dir;
    int n = 0;
    for (const SKind& k : kinds) {
        if (access(k.szProgram, R_OK) != 0)
            continue;
        // The same font at both levels shows that the glyph set depends on the level and not on
        // the font alone. The counter goes up per level, so the two files do not overwrite each
        // other.
        for (const char* szLevel : {"pdfa-1b", "pdfa-2b"}) {
            SCOPED_TRACE(std::string(k.szProgram) + " " + k.szArgs + " " + szLevel);
            const std::string out = dir / ("a" + std::to_string(n++) + ".pdf");
            ASSERT_EQ(Shell("timeout 60 " + Quoted(tooltest::ToolPath("pdfdoc")) + " font " + Quoted(out) + " " +
                            Quoted(k.szProgram) + " " + Quoted(k.szText) + " " + k.szArgs + " --pdfa " + szLevel +
                            " >/dev/null 2>&1")
                          .m_nExit,
                      0);
            // The QDF form without object streams writes the dictionaries as plain text, so a key
            // can be found by a simple search. In the file itself it could sit inside a compressed
            // stream.
            const std::string qdf = Shell("qpdf --qdf --object-streams=disable " + Quoted(out) + " - 2>/dev/null").m_out;
            const bool bA1 = std::string(szLevel) == "pdfa-1b";
            // The step past the slash makes the key comparable with szGlyphSet. For the simple
            // OpenType font, /CharSet must be there at pdfa-1b and /CIDSet must not; at pdfa-2b
            // both must be absent.
            for (const char* szKey : {"/CIDSet", "/CharSet"})
                EXPECT_EQ(qdf.find(szKey) != std::string::npos, bA1 && std::string(szKey + 1) == k.szGlyphSet)
                    << szKey;
            // The validator checks PDF/A-1b, so the PDF/A-2 files are tested for their keys only.
            if (bA1) {
                const tooltest::SRun r = Shell(preflight + Quoted(out) + " 2>&1");
                // The verdict is read from the text of the output, which is also printed on
                // failure so that the validator's complaints can be seen.
                EXPECT_NE(r.m_out.find("is a valid PDF/A-1b file"), std::string::npos) << r.m_out;
            }
        }
    }
}

} // namespace
