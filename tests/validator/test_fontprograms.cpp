// The font checks against real font programs of the system (DejaVu and Liberation TrueType, the
// URW Type 1 and CFF OpenType fonts): widths equal to the advances fontTools reads from the
// program draw no finding, widths changed by 2 units draw the width finding for exactly those
// codes; a subset font's CharSet against the glyphs of its program.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "../base/trace_capture.h"
#include "../common/corpus_files.h"
#include "check_util.h"
#include "fonts/programs/fontprogram.h"
#include "text/fonts/font.h"
#include "corpus_util.h"

namespace {

using checkutil::Check;
using checkutil::SDoc;
using checkutil::SResult;
using checkutil::Stream;

// The nine characters differ from each other and are plain letters, and the code counts on that in
// several places. A width map is complete when it has as many entries as this text has characters,
// the Type 1 script takes each character as its own glyph name, and the text goes unescaped into a
// quoted shell argument and a PDF string. Its lowest and highest codes, A (65) and z (122), are
// also the FirstChar and LastChar written into the fonts.
const char* const kText = "ABCDEFxyz";

// A file that cannot be opened gives an empty string, and the tests take an empty program to mean
// that the font is not installed. Binary mode matters because the bytes go into a PDF stream and
// the lengths are counted on them.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The advance widths (1000 units per em) fontTools reads for the characters of kText.
std::map<int, double> FontToolsWidths(const std::string& path, bool bType1) {
    // Both scripts print one line per character, the code and the width. For Type 1 the glyph has
    // to be drawn first, into a pen that discards the outline, since fontTools knows the width
    // only after it has run the charstring; the font matrix then scales it to 1000 units. For
    // TrueType the advance is divided by the units per em, so 1024 in a font of 2048 units per em
    // becomes 500.
    const std::string script =
        bType1 ? "import sys\n"
                 "from fontTools.t1Lib import T1Font\n"
                 "from fontTools.pens.basePen import NullPen\n"
                 "f = T1Font(sys.argv[1]); gs = f.getGlyphSet(); s = f.font['FontMatrix'][0] * 1000\n"
                 "for c in sys.argv[2]:\n"
                 "    n = {'x': 'x', 'y': 'y', 'z': 'z'}.get(c, c)\n"
                 "    g = gs[n]; g.draw(NullPen()); print(ord(c), g.width * s)\n"
               : "import sys\n"
                 "from fontTools.ttLib import TTFont\n"
                 "f = TTFont(sys.argv[1]); cmap = f.getBestCmap(); upem = f['head'].unitsPerEm\n"
                 "for c in sys.argv[2]:\n"
                 "    print(ord(c), f['hmtx'][cmap[ord(c)]][0] * 1000.0 / upem)\n";
    const std::string scriptPath = pdftest::WriteFile(script, "widths-script");
    std::map<int, double> widths;
    // The error output is dropped because a missing Python, fontTools or font is no failure here:
    // it just leaves the pipe without lines and the map short.
    const std::string command = "/usr/bin/python3 '" + scriptPath + "' '" + path + "' '" + kText + "' 2>/dev/null";
    if (FILE* p = ::popen(command.c_str(), "r")) {
        int nCode;
        double dWidth;
        // Reading stops at the end of the output or at the first line that is not a number pair.
        // Whatever was read so far is returned, so callers have to compare the size of the map
        // with the length of kText before they use it.
        while (std::fscanf(p, "%d %lf", &nCode, &dWidth) == 2)
            widths[nCode] = dWidth;
        ::pclose(p);
    }
    std::remove(scriptPath.c_str());
    return widths;
}

// Builds the Widths array for every code from the lowest to the highest key, which for kText is 65
// to 122 and so 58 entries. The map must not be empty, since its first and last elements are read
// at once; the tests check its size before they call this. It is taken by value because the index
// operator does not work on a const map.
std::string WidthsArray(std::map<int, double> widths, const std::set<int>& changed) {
    std::string s = "[";
    const int nFirst = widths.begin()->first, nLast = widths.rbegin()->first;
    for (int c = nFirst; c <= nLast; ++c) {
        // Codes between the shown ones, such as G to w, get a width of 0. The text does not show
        // them, but the array needs an entry for them to keep the later codes in their places.
        double w = widths.count(c) != 0 ? widths[c] : 0;
        // The shift applies to whatever entry the code has, so a changed code should be one of
        // kText: for a code in the gap it would turn a 0 into a 2 that no shown character uses.
        if (changed.count(c) != 0)
            w += 2;
        char sz[32];
        // Four decimals keep the fraction that scaling to 1000 units leaves, for example 684.0820
        // for an advance of 1401 in 2048 units per em. Rounding to whole units would add a
        // difference of its own to the comparison with the program.
        std::snprintf(sz, sizeof sz, " %.4f", w);
        s += sz;
    }
    return s + " ]";
}

// The lengths of a Type 1 file's clear part and encrypted part (Length1, Length2).
void Type1Lengths(const std::string& data, size_t& n1, size_t& n2) {
    // The clear part reaches past the word eexec and the line ends or blanks after it. With eexec
    // at offset 1000 and one CR behind it, n1 becomes 1005 and then 1006. Without the word n1
    // starts from 0.
    n1 = data.find("eexec");
    n1 = n1 == std::string::npos ? 0 : n1 + 5;
    while (n1 < data.size() && (data[n1] == '\r' || data[n1] == '\n' || data[n1] == ' '))
        ++n1;
    // The search runs from the end because the trailer is the last part of the file. A program
    // without the trailer word is measured up to its last byte.
    size_t nEnd = data.rfind("cleartomark");
    if (nEnd == std::string::npos)
        nEnd = data.size();
    // Steps back over the zeros and line ends that stand before cleartomark, and not below n1.
    // What lies between n1 and this point is the encrypted part; callers give the rest of the file
    // to Length3, so the three lengths add up to the size of the program.
    size_t nZeros = nEnd;
    while (nZeros > n1 && (data[nZeros - 1] == '0' || data[nZeros - 1] == '\r' || data[nZeros - 1] == '\n'))
        --nZeros;
    n2 = nZeros - n1;
}

// The kind decides three things in ProgramDoc that have to fit together: the Subtype of the font,
// the descriptor's key for the font file, and the entries of the stream's dictionary.
enum EKind { eTrueType, eType1, eOpenType };

// A page showing kText in one font with the program embedded.
SDoc ProgramDoc(EKind nKind, const std::string& program, const std::string& widths, const std::string& baseFont,
                const std::string& charSet = "") {
    // The added objects are numbered from 6 in the order they are pushed: the font is 6, its
    // descriptor 7 and the program 8. The references in the strings below are written out with
    // these numbers, so the order of the three pushes must not change.
    SDoc d;
    d.m_pageResources = "<< /Font << /F1 6 0 R >> >>";
    d.m_content = std::string("BT /F1 12 Tf (") + kText + ") Tj ET";
    // An OpenType program is embedded for a Type1 font here, because the one in the table has CFF
    // outlines. A glyf based OpenType file would need the TrueType subtype.
    const char* szSubtype = nKind == eTrueType ? "TrueType" : "Type1";
    // FirstChar and LastChar are fixed, so the widths passed in must have 58 entries, which is
    // what WidthsArray gives for the full map of kText.
    d.m_extra.push_back("<< /Type /Font /Subtype /" + std::string(szSubtype) + " /BaseFont /" + baseFont +
                        " /FirstChar 65 /LastChar 122 /Widths " + widths +
                        " /Encoding /WinAnsiEncoding /FontDescriptor 7 0 R >>");
    const char* szFile = nKind == eTrueType ? "FontFile2" : nKind == eType1 ? "FontFile" : "FontFile3";
    // The charSet text is put in as it is, between the reference to the program and the end of the
    // dictionary. It therefore has to start with a blank and hold both key and value, as in "
    // /CharSet (/A/B)".
    d.m_extra.push_back("<< /Type /FontDescriptor /FontName /" + baseFont +
                        " /Flags 32 /FontBBox [-200 -300 1200 1000] /ItalicAngle 0 /Ascent 900 /Descent -200 "
                        "/CapHeight 700 /StemV 80 /" + szFile + " 8 0 R" + charSet + " >>");
    std::string dict;
    if (nKind == eTrueType) {
        dict = "/Length1 " + std::to_string(program.size());
    } else if (nKind == eType1) {
        size_t n1 = 0, n2 = 0;
        Type1Lengths(program, n1, n2);
        // Length3 is what the first two parts leave over, so the zeros and cleartomark are counted
        // there and no byte of the program is left out.
        dict = "/Length1 " + std::to_string(n1) + " /Length2 " + std::to_string(n2) + " /Length3 " +
               std::to_string(program.size() - n1 - n2);
    } else {
        dict = "/Subtype /OpenType";
    }
    d.m_extra.push_back(Stream(dict, program));
    return d;
}

// One installed font: where its program lies, how it is embedded, and the name that goes into both
// BaseFont and FontName.
struct SProgram {
    const char* m_szPath;
    EKind m_nKind;
    const char* m_szName;
};

// Other tests take the Type 1 program by its index, kPrograms[2], and measure it with the Type 1
// script. A new row belongs at the end, or those indexes have to move with it.
const SProgram kPrograms[] = {
    {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", eTrueType, "DejaVuSans"},
    {"/usr/share/fonts/truetype/liberation2/LiberationSerif-Regular.ttf", eTrueType, "LiberationSerif"},
    {"/usr/share/fonts/type1/urw-base35/NimbusSans-Regular.t1", eType1, "NimbusSans-Regular"},
    {"/usr/share/fonts/opentype/urw-base35/NimbusRoman-Regular.otf", eOpenType, "NimbusRoman-Regular"},
};

// The codes of the width findings.
std::set<int> WidthCodes(const SResult& r) {
    // The character code is read back from the wording of the finding, so a changed message would
    // leave this set empty. That would pass the check that expects no codes, but not the one that
    // expects changed codes. Repeated findings for one code fall together in the set.
    std::set<int> codes;
    for (const checkutil::SFinding& f : r.m_findings) {
        if (f.m_nCode != 0x03418531)
            continue;
        int n = 0;
        if (std::sscanf(f.m_text.c_str(), "The width for character %d", &n) == 1)
            codes.insert(n);
    }
    return codes;
}

TEST(FontPrograms, WidthsAgainstTheProgramsAdvances) {
    int nRun = 0;
    for (const SProgram& p : kPrograms) {
        const std::string program = ReadFile(p.m_szPath);
        // A missing font skips this row alone, and the others are still tested. The test as a
        // whole is skipped further down when no row could be run.
        if (program.empty())
            continue;
        const std::map<int, double> widths = FontToolsWidths(p.m_szPath, p.m_nKind == eType1);
        if (widths.size() != std::string(kText).size())
            continue; // fontTools is not installed
        ++nRun;
        const SResult same = Check(ProgramDoc(p.m_nKind, program, WidthsArray(widths, {}), p.m_szName).Build(),
                                   PDF::kCompliancePDFA2b);
        ASSERT_TRUE(same.m_bValidated) << p.m_szPath;
        EXPECT_TRUE(WidthCodes(same).empty()) << p.m_szPath << "\n" << same.Codes();
        EXPECT_FALSE(same.Has(0x80410701)) << p.m_szPath << "\n" << same.Codes();
        EXPECT_FALSE(same.Has(0x00418704)) << p.m_szPath << "\n" << same.Codes();
        // The codes are 66, 69 and 121, all of them shown by the page. Capital and small letters
        // are mixed, so the changed entries lie on both sides of the gap of zero widths.
        const std::set<int> changed = {'B', 'E', 'y'};
        const SResult off = Check(ProgramDoc(p.m_nKind, program, WidthsArray(widths, changed), p.m_szName).Build(),
                                  PDF::kCompliancePDFA2b);
        // Comparing whole sets tests both directions at once: a changed width that draws no
        // finding fails, and so does a finding for one of the six widths left as they were.
        EXPECT_EQ(WidthCodes(off), changed) << p.m_szPath << "\n" << off.Codes();
    }
    if (nRun == 0)
        GTEST_SKIP() << "neither the fonts nor fontTools are installed";
}

TEST(FontPrograms, SubsetCharSetAgainstTheProgram) {
    const SProgram& p = kPrograms[2];
    const std::string program = ReadFile(p.m_szPath);
    const std::map<int, double> widths = FontToolsWidths(p.m_szPath, true);
    if (program.empty() || widths.size() != std::string(kText).size())
        GTEST_SKIP() << "the Type 1 font or fontTools is not installed";
    // The whole program under a subset name: a CharSet naming only the shown glyphs misses every
    // other glyph of the program that is shown... and none that is not; a name the program lacks
    // must not be listed.
    const std::string name = "ABCDEF+NimbusSans-Regular";
    // Compared with the shown text the CharSet lacks F and has one name more, nosuchglyph. The
    // program holds many other glyphs that are not listed either, and these must draw nothing
    // because the page does not show them.
    const SResult r = Check(ProgramDoc(eType1, program, WidthsArray(widths, {}), name, " /CharSet (/A/B/C/D/E/x/y/z/nosuchglyph)").Build(),
                            PDF::kCompliancePDFA1b);
    ASSERT_TRUE(r.m_bValidated);
    std::set<std::string> missing, extra;
    for (const checkutil::SFinding& f : r.m_findings) {
        // The glyph name is the end of the message. The last occurrence of the phrase is used and
        // its nine characters are skipped; the final full stop is then cut off so that the name
        // can be compared as it is.
        const size_t n = f.m_text.rfind("the name ");
        if (n == std::string::npos)
            continue;
        std::string glyph = f.m_text.substr(n + 9);
        if (!glyph.empty() && glyph.back() == '.')
            glyph.pop_back();
        if (f.m_nCode == 0x03418619)
            missing.insert(glyph);
        if (f.m_nCode == 0x0341861A)
            extra.insert(glyph);
    }
    // The sets must match exactly: F is shown but not listed, while eight of the nine shown glyphs
    // are listed and must not turn up here.
    EXPECT_EQ(missing, std::set<std::string>({"F"})) << r.Codes();
    EXPECT_EQ(extra, std::set<std::string>({"nosuchglyph"})) << r.Codes();
}

// Two fonts of one descriptor: the CharSet is held against the program once, and a glyph it
// lacks is told for the font that shows it (here the second font, after the first font's read).
TEST(FontPrograms, SubsetCharSetOfADescriptorTwoFontsShare) {
    const SProgram& p = kPrograms[2];
    const std::string program = ReadFile(p.m_szPath);
    const std::map<int, double> widths = FontToolsWidths(p.m_szPath, true);
    if (program.empty() || widths.size() != std::string(kText).size())
        GTEST_SKIP() << "the Type 1 font or fontTools is not installed";
    // Font one will show A and B, which are both listed. Font two will show A, x and y, of which x
    // is not listed. The name nosuchglyph has no glyph in the program, and the second A is a
    // repetition that must not add a finding.
    SDoc d = ProgramDoc(eType1, program, WidthsArray(widths, {}), "ABCDEF+NimbusSans-Regular",
                        " /CharSet (/A/B/y/z/nosuchglyph/A)");
    // The number is asked for before the push, since it is the one the next added object receives
    // and the resources below refer to it.
    const int nSecond = d.Next();
    d.m_extra.push_back("<< /Type /Font /Subtype /Type1 /BaseFont /GHIJKL+NimbusSans-Regular /FirstChar 65 "
                        "/LastChar 122 /Widths " + WidthsArray(widths, {}) +
                        " /Encoding /WinAnsiEncoding /FontDescriptor 7 0 R >>");
    // Resources and content replace those ProgramDoc has set. The first font now shows just AB, so
    // no other glyph missing from the CharSet can be blamed on it.
    d.m_pageResources = "<< /Font << /F1 6 0 R /F2 " + std::to_string(nSecond) + " 0 R >> >>";
    d.m_content = "BT /F1 12 Tf (AB) Tj /F2 12 Tf (Axy) Tj ET";
    const SResult r = Check(d.Build(), PDF::kCompliancePDFA1b);
    ASSERT_TRUE(r.m_bValidated);
    // Vectors keep findings of equal text apart where a set would merge them. The test needs that,
    // as it is about each finding being reported once although two fonts use the descriptor.
    std::vector<std::string> missing, extra;
    for (const checkutil::SFinding& f : r.m_findings) {
        if (f.m_nCode == 0x03418619)
            missing.push_back(f.m_text);
        if (f.m_nCode == 0x0341861A)
            extra.push_back(f.m_text);
    }
    ASSERT_EQ(missing.size(), 1u) << r.Codes();
    EXPECT_NE(missing[0].find("GHIJKL+NimbusSans-Regular"), std::string::npos) << missing[0];
    EXPECT_NE(missing[0].find("the name x"), std::string::npos) << missing[0];
    // The surplus name belongs to the shared descriptor and not to one font's text, hence one
    // finding and not one per font.
    ASSERT_EQ(extra.size(), 1u) << r.Codes();
    EXPECT_NE(extra[0].find("the name nosuchglyph"), std::string::npos) << extra[0];
}

} // namespace

namespace {

// The object numbers of the fonts pdffonts lists as not embedded (Type 3 aside).
std::set<int> NotEmbeddedByPdffonts(const std::string& path) {
    std::set<int> objects;
    const std::string command = "pdffonts '" + path + "' 2>/dev/null";
    FILE* p = ::popen(command.c_str(), "r");
    if (p == nullptr)
        return objects;
    char line[1024];
    int nLine = 0;
    while (std::fgets(line, sizeof line, p) != nullptr) {
        // The first two lines are the column titles and the dashes under them.
        if (++nLine <= 2)
            continue;
        std::istringstream in(line);
        std::vector<std::string> fields;
        for (std::string f; in >> f;)
            fields.push_back(f);
        // ... type ... encoding emb sub uni object generation
        if (fields.size() < 6 || std::string(line).find("Type 3") != std::string::npos)
            continue;
        // Fields are counted from the end, because the type and sometimes other columns consist of
        // several words. For a line "Foo Type 1 WinAnsi no no no 12 0" there are nine fields: the
        // fifth from the end is the embedded column, "no", and the second from the end is the
        // object number, 12.
        const std::string& emb = fields[fields.size() - 5];
        if (emb == "no")
            objects.insert(std::atoi(fields[fields.size() - 2].c_str()));
    }
    ::pclose(p);
    return objects;
}

// Compares the checker with an independent tool. The set of fonts reported with 0x00418704 must
// equal the fonts pdffonts calls not embedded, cut down to those that the checker's own font lines
// mark with the usage bit tested below.
TEST(FontPrograms, SamplesReportEmbeddingForTheFontsPdffontsFindsNotEmbedded) {
    if (std::system("pdffonts -v > /dev/null 2>&1") != 0)
        GTEST_SKIP() << "pdffonts is not installed";
    const std::vector<std::string> files = corpustest::CorpusFiles({"/corpus/samples"}, true, ".pdf");
    ASSERT_FALSE(files.empty());
    for (const std::string& file : files) {
        // One run supplies both kinds of lines the loop reads: findings, which start with a
        // hexadecimal code, and the lines that start with the word font and carry the problem and
        // usage bits.
        const tooltest::SProcess run = checktest::RunCheck({file, "--level", "pdfa-2b", "--pre-analysis"});
        ASSERT_TRUE(checktest::Problem(run).empty()) << file << ": " << checktest::Problem(run);
        std::set<int> reported, visible;
        std::istringstream out(run.m_out);
        for (std::string line; std::getline(out, line);) {
            unsigned nCode = 0, nCategory = 0;
            int nPage = 0, nObject = 0;
            // All four numbers have to be read before the code is looked at. A font line fails at
            // the first literal characters and falls through to the second pattern.
            if (std::sscanf(line.c_str(), "0x%x 0x%x %d %d", &nCode, &nCategory, &nPage, &nObject) == 4 &&
                nCode == 0x00418704)
                reported.insert(nObject);
            unsigned nProblems = 0, nUsage = 0;
            char szName[256];
            // The width 255 leaves room for the closing null in the 256 byte buffer. A font enters
            // the set when the bit 0x40000000 of its usage is set.
            if (std::sscanf(line.c_str(), "font %d %255s problems 0x%x usage 0x%x", &nObject, szName, &nProblems, &nUsage) == 4 &&
                (nUsage & 0x40000000u))
                visible.insert(nObject);
        }
        // A font that pdffonts lists but whose usage lacks the bit is left out here, so the test
        // does not ask for a finding on it.
        std::set<int> expected;
        for (int n : NotEmbeddedByPdffonts(file))
            if (visible.count(n) != 0)
                expected.insert(n);
        EXPECT_EQ(reported, expected) << file << "\n" << run.m_out.substr(0, 2000);
    }
}

} // namespace

namespace {

// A font of the given Subtype with the program in the font file entry of the descriptor.
SDoc FileDoc(const std::string& subtype, const std::string& fileKey, const std::string& fileDict, const std::string& program) {
    // Unlike ProgramDoc this takes subtype, font file key and stream dictionary separately, so a
    // test can join parts that do not belong together. The numbering is the same, 6 for the font,
    // 7 for the descriptor and 8 for the program. The widths are a fixed 600 and not those of the
    // program, so the tests built on this look at other findings than the width ones.
    SDoc d;
    d.m_pageResources = "<< /Font << /F1 6 0 R >> >>";
    d.m_content = "BT /F1 12 Tf (AB) Tj ET";
    d.m_extra.push_back("<< /Type /Font /Subtype /" + subtype +
                        " /BaseFont /Foo /FirstChar 65 /LastChar 66 /Widths [600 600] /Encoding /WinAnsiEncoding "
                        "/FontDescriptor 7 0 R >>");
    d.m_extra.push_back("<< /Type /FontDescriptor /FontName /Foo /Flags 32 /FontBBox [-200 -300 1200 1000] "
                        "/ItalicAngle 0 /Ascent 900 /Descent -200 /CapHeight 700 /StemV 80 /" + fileKey + " 8 0 R >>");
    d.m_extra.push_back(Stream(fileDict, program));
    return d;
}

TEST(FontPrograms, FontFile3SubtypesAgainstProgramKinds) {
    const std::string otf = ReadFile("/usr/share/fonts/opentype/urw-base35/NimbusRoman-Regular.otf");
    const std::string ttf = ReadFile("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
    if (otf.empty() || ttf.empty())
        GTEST_SKIP() << "the fonts are not installed";
    // One combination of font dictionary and program. The codes in m_present must all be found and
    // those in m_absent must not; other findings are ignored. The text, if there is one, must
    // occur somewhere in the list of findings.
    struct SFileCase {
        const char* m_szName;
        SDoc m_doc;
        PDF::TPDFCompliance m_nLevel;
        std::vector<uint32_t> m_present, m_absent;
        const char* m_szText;
    };
    // Several rows differ in one thing only. The same CFF document draws nothing listed in PDF/A-2
    // but 0x0041880A in PDF/A-1, and the glyf document likewise draws 0x00418609 in PDF/A-1 alone.
    // Two others keep the CFF program and the level and change the stream's Subtype or the font's.
    const std::vector<SFileCase> cases = {
        {"CFF OpenType for Type 1 in PDF/A-2", FileDoc("Type1", "FontFile3", "/Subtype /OpenType", otf),
         PDF::kCompliancePDFA2b, {}, {0x80410607, 0x0041880A, 0x00418609, 0x80410701}, nullptr},
        {"CFF OpenType in PDF/A-1 raises the upgrade", FileDoc("Type1", "FontFile3", "/Subtype /OpenType", otf),
         PDF::kCompliancePDFA1b, {0x0041880A}, {}, "OpenType"},
        {"CFF OpenType under Type1C", FileDoc("Type1", "FontFile3", "/Subtype /Type1C", otf), PDF::kCompliancePDFA2b,
         {0x80410607}, {}, "OpenType"},
        {"CFF OpenType for a TrueType font", FileDoc("TrueType", "FontFile3", "/Subtype /OpenType", otf),
         PDF::kCompliancePDFA2b, {0x80410607}, {}, "glyf table"},
        {"glyf OpenType for a TrueType font in PDF/A-2", FileDoc("TrueType", "FontFile3", "/Subtype /OpenType", ttf),
         PDF::kCompliancePDFA2b, {}, {0x00418609, 0x80410607}, nullptr},
        {"glyf OpenType in PDF/A-1", FileDoc("TrueType", "FontFile3", "/Subtype /OpenType", ttf),
         PDF::kCompliancePDFA1b, {0x00418609}, {}, "Subtype"},
        {"a TrueType program as FontFile of a TrueType font", FileDoc("TrueType", "FontFile", "/Length1 0 /Length2 0 /Length3 0", ttf),
         PDF::kCompliancePDFA2b, {0x80410702, 0x80410701}, {}, nullptr},
    };
    for (const SFileCase& c : cases) {
        const SResult r = Check(c.m_doc.Build(), c.m_nLevel);
        ASSERT_TRUE(r.m_bValidated) << c.m_szName;
        for (uint32_t n : c.m_present)
            EXPECT_TRUE(r.Has(n)) << c.m_szName << ": 0x" << std::hex << n << " missing\n" << r.Codes();
        for (uint32_t n : c.m_absent)
            EXPECT_FALSE(r.Has(n)) << c.m_szName << ": 0x" << std::hex << n << " found\n" << r.Codes();
        // A row without expected codes has no message to look for, so the text is tested just for
        // rows that expect a finding.
        if (c.m_szText != nullptr && !c.m_present.empty()) {
            EXPECT_NE(r.Codes().find(c.m_szText), std::string::npos) << c.m_szName << "\n" << r.Codes();
        }
    }
}

TEST(FontPrograms, Type1LengthsWithConversionHints) {
    const std::string t1 = ReadFile("/usr/share/fonts/type1/urw-base35/NimbusSans-Regular.t1");
    if (t1.empty())
        GTEST_SKIP() << "the Type 1 font is not installed";
    // The clear part ends with "eexec" and a CR LF before the binary part.
    size_t nEexec = t1.find("eexec");
    ASSERT_NE(nEexec, std::string::npos);
    // Whatever line ends or blanks the installed file has after eexec are passed over, and the
    // program is put together again with exactly CR LF there. The test thereby knows that Length1
    // has two bytes of play, whatever the file looked like.
    size_t nBinary = nEexec + 5;
    while (nBinary < t1.size() && (t1[nBinary] == '\r' || t1[nBinary] == '\n' || t1[nBinary] == ' '))
        ++nBinary;
    const std::string program = t1.substr(0, nEexec + 5) + "\r\n" + t1.substr(nBinary);
    size_t n1 = 0, n2 = 0;
    // Measured on the rebuilt program, so n1 counts the five letters of eexec and the CR LF.
    Type1Lengths(program, n1, n2);
    // Moves Length1 alone and leaves the other two lengths exact, so a finding can be traced to
    // Length1. The sum is signed, which lets d1 be negative.
    auto lengths = [&](long long d1) {
        return "/Length1 " + std::to_string(static_cast<long long>(n1) + d1) + " /Length2 " + std::to_string(n2) +
               " /Length3 " + std::to_string(program.size() - n1 - n2);
    };
    // The code alone is not enough: the text has to name Length1 as well, so that a finding of the
    // same code about something else does not count.
    auto length1Finding = [](const SResult& r) {
        for (const checkutil::SFinding& f : r.m_findings)
            if (f.m_nCode == 0x83420607 && f.m_text.find("Length1") != std::string::npos)
                return true;
        return false;
    };
    // Four runs over the same program. Two bytes less end Length1 right behind eexec, before the
    // CR LF, and that is accepted. One byte more reaches into the binary part and is reported, but
    // only with the last argument true; the fourth run repeats the long value without it and
    // expects silence.
    const SResult exact = Check(FileDoc("Type1", "FontFile", lengths(0), program).Build(), PDF::kCompliancePDFA2b, true);
    const SResult shorter = Check(FileDoc("Type1", "FontFile", lengths(-2), program).Build(), PDF::kCompliancePDFA2b, true);
    const SResult longer = Check(FileDoc("Type1", "FontFile", lengths(1), program).Build(), PDF::kCompliancePDFA2b, true);
    const SResult plain = Check(FileDoc("Type1", "FontFile", lengths(1), program).Build(), PDF::kCompliancePDFA2b, false);
    EXPECT_FALSE(exact.Has(0x80410701)) << exact.Codes();
    EXPECT_FALSE(length1Finding(exact)) << exact.Codes();
    EXPECT_FALSE(length1Finding(shorter)) << shorter.Codes();
    EXPECT_TRUE(length1Finding(longer)) << longer.Codes();
    EXPECT_FALSE(length1Finding(plain)) << plain.Codes();
    // Hostile lengths: arithmetic in 64 bits, the scans within the stream.
    const SResult huge = Check(FileDoc("Type1", "FontFile", "/Length1 9223372036854775000 /Length2 9223372036854775000 /Length3 0",
                                       program).Build(),
                               PDF::kCompliancePDFA2b, true);
    // Either length fits a signed 64-bit integer, whose largest value is 9223372036854775807, but
    // the sum of the two does not. The test asks for no particular finding, just that the
    // validation comes to its end.
    EXPECT_TRUE(huge.m_bValidated);
}

} // namespace

namespace {

// The glyph indexes fontTools finds for the characters of a text.
std::vector<int> FontToolsGlyphIds(const std::string& path, const std::string& text) {
    // The ids come back in the order of the text, one per character. A character the font does not
    // map ends the script early, so a short result means that something was missing, and the
    // caller compares the count.
    const std::string script = "import sys\n"
                               "from fontTools.ttLib import TTFont\n"
                               "f = TTFont(sys.argv[1]); cmap = f.getBestCmap()\n"
                               "for c in sys.argv[2]:\n"
                               "    print(f.getGlyphID(cmap[ord(c)]))\n";
    const std::string scriptPath = pdftest::WriteFile(script, "gids-script");
    std::vector<int> ids;
    const std::string command = "/usr/bin/python3 '" + scriptPath + "' '" + path + "' '" + text + "' 2>/dev/null";
    if (FILE* p = ::popen(command.c_str(), "r")) {
        int n;
        while (std::fscanf(p, "%d", &n) == 1)
            ids.push_back(n);
        ::pclose(p);
    }
    std::remove(scriptPath.c_str());
    return ids;
}

// A subset CIDFontType2 font over the program showing the glyphs, with a CIDSet of the bits.
SDoc CIDSetDoc(const std::string& program, const std::vector<int>& shown, const std::set<int>& bits) {
    // The bit string is as long as the highest CID needs: for 36 that is 36 / 8 + 1 = 5 bytes. An
    // empty set gives one zero byte.
    int nMax = 0;
    for (int b : bits)
        nMax = std::max(nMax, b);
    std::string set(static_cast<size_t>(nMax / 8 + 1), '\0');
    // The highest bit of a byte stands for its lowest CID. CID 36 lies in byte 4 at position 4,
    // which is 0x80 >> 4 = 0x08; with the shift the other way round the set would name other
    // glyphs.
    for (int b : bits)
        set[static_cast<size_t>(b / 8)] = static_cast<char>(set[static_cast<size_t>(b / 8)] | (0x80 >> (b % 8)));
    std::string codes;
    char sz[8];
    for (int g : shown) {
        // Identity-H reads two bytes per code, so each glyph needs four hexadecimal digits: 36 is
        // written as 0024. Fewer digits would shift the borders between the codes that follow.
        std::snprintf(sz, sizeof sz, "%04X", g);
        codes += sz;
    }
    SDoc d;
    d.m_pageResources = "<< /Font << /F1 6 0 R >> >>";
    d.m_content = "BT /F1 12 Tf <" + codes + "> Tj ET";
    d.m_extra.push_back("<< /Type /Font /Subtype /Type0 /BaseFont /ABCDEF+DejaVuSans /Encoding /Identity-H "
                        "/DescendantFonts [7 0 R] >>");
    // With Identity-H above and an identity CIDToGIDMap here, code, CID and glyph index are one
    // number. That is why the ids from fontTools can be used unchanged in the text and in the
    // CIDSet.
    d.m_extra.push_back("<< /Type /Font /Subtype /CIDFontType2 /BaseFont /ABCDEF+DejaVuSans /CIDSystemInfo << "
                        "/Registry (Adobe) /Ordering (Identity) /Supplement 0 >> /CIDToGIDMap /Identity "
                        "/FontDescriptor 8 0 R >>");
    d.m_extra.push_back("<< /Type /FontDescriptor /FontName /ABCDEF+DejaVuSans /Flags 4 /FontBBox [-1021 -463 1793 1232] "
                        "/ItalicAngle 0 /Ascent 928 /Descent -236 /CapHeight 729 /StemV 80 /FontFile2 9 0 R /CIDSet 10 0 R >>");
    // The program becomes object 9 and the set object 10, the numbers the descriptor has already
    // named, so these two pushes have to stay in this order.
    d.m_extra.push_back(Stream("", program));
    d.m_extra.push_back(Stream("", set));
    return d;
}

TEST(FontPrograms, SubsetCIDSetAgainstTheShownGlyphs) {
    const char* szPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    const std::string program = ReadFile(szPath);
    const std::vector<int> ids = FontToolsGlyphIds(szPath, "AKz");
    if (program.empty() || ids.size() != 3)
        GTEST_SKIP() << "DejaVu Sans or fontTools is not installed";
    auto cidSetFindings = [](const SResult& r) {
        std::vector<std::string> texts;
        for (const checkutil::SFinding& f : r.m_findings)
            if (f.m_nCode == 0x03418618)
                texts.push_back(f.m_text);
        return texts;
    };
    // Three documents follow with the same text and differ in the set alone: exactly the shown
    // glyphs, one shown glyph taken out, and one unshown glyph added. The second of them must draw
    // a finding.
    const std::set<int> exact(ids.begin(), ids.end());
    const SResult ok = Check(CIDSetDoc(program, ids, exact).Build(), PDF::kCompliancePDFA1b);
    EXPECT_TRUE(cidSetFindings(ok).empty()) << ok.Codes();
    std::set<int> lacking = exact;
    lacking.erase(ids[1]);
    const SResult missing = Check(CIDSetDoc(program, ids, lacking).Build(), PDF::kCompliancePDFA1b);
    const std::vector<std::string> texts = cidSetFindings(missing);
    ASSERT_EQ(texts.size(), 1u) << missing.Codes();
    // The index in the message has to be that of the removed glyph, which shows that the bits are
    // read in the order in which they were written.
    EXPECT_NE(texts[0].find("CIDSet[" + std::to_string(ids[1]) + "]"), std::string::npos) << texts[0];
    std::set<int> extra = exact;
    extra.insert(5); // a glyph of the program nobody shows: backed by the program
    const SResult backed = Check(CIDSetDoc(program, ids, extra).Build(), PDF::kCompliancePDFA1b);
    EXPECT_TRUE(cidSetFindings(backed).empty()) << backed.Codes();
}

} // namespace

namespace {

// A subset of DejaVu Sans with the given cmap subtables ("platform.encoding.format,..."), made by
// fontTools; empty when it cannot be made.
std::string TrueTypeWithCmaps(const std::string& spec) {
    // The font is first reduced to A and B, then its cmap tables are replaced. Each item of the
    // spec is platform, encoding and format, so "1.0.0,3.1.4" makes a (1,0) table of format 0 and
    // a (3,1) table of format 4. A (3,0) table maps from 0xF000 upward, so A (0x41) is found at
    // 0xF041. The best cmap is read before the tables are replaced, as it is the source of the new
    // ones.
    static const std::string script =
        "import sys\n"
        "from fontTools.ttLib import TTFont\n"
        "from fontTools.ttLib.tables._c_m_a_p import cmap_classes\n"
        "from fontTools import subset\n"
        "src, out, spec = sys.argv[1], sys.argv[2], sys.argv[3]\n"
        "opts = subset.Options(); opts.notdef_outline = True; opts.recalc_bounds = True\n"
        "f = TTFont(src)\n"
        "s = subset.Subsetter(opts); s.populate(text=\"AB\"); s.subset(f)\n"
        "best = f.getBestCmap()\n"
        "tables = []\n"
        "for item in spec.split(\",\"):\n"
        "    pid, eid, fmt = (int(x) for x in item.split(\".\"))\n"
        "    t = cmap_classes[fmt](fmt)\n"
        "    t.platformID, t.platEncID, t.language = pid, eid, 0\n"
        "    if pid == 3 and eid == 0:\n"
        "        t.cmap = {0xF000 + c: g for c, g in best.items() if c < 256}\n"
        "    else:\n"
        "        t.cmap = {c: g for c, g in best.items() if c < 256}\n"
        "    tables.append(t)\n"
        "f[\"cmap\"].tables = tables\n"
        "f.save(out)\n";
    const std::string scriptPath = pdftest::WriteFile(script, "cmap-script");
    // An empty file is written first to get a path, which the script then overwrites.
    const std::string out = pdftest::WriteFile("", "cmap-font-" + spec);
    const std::string command = "/usr/bin/python3 '" + scriptPath + "' /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf '" +
                                out + "' '" + spec + "' > /dev/null 2>&1";
    // The exit status decides, not the presence of the file, which exists even when the script
    // fails. The data has to be read before both files are removed below.
    const bool bMade = std::system(command.c_str()) == 0;
    const std::string data = bMade ? ReadFile(out) : std::string();
    std::remove(scriptPath.c_str());
    std::remove(out.c_str());
    return data;
}

// The encoding is inserted as text and has to start with a blank, or be empty for a font without
// an Encoding entry. In the flags 4 marks a symbolic font and 32 a nonsymbolic one, which decides
// the cmap rules that apply.
SDoc CmapDoc(const std::string& program, int nFlags, const std::string& encoding) {
    SDoc d;
    d.m_pageResources = "<< /Font << /F1 6 0 R >> >>";
    d.m_content = "BT /F1 12 Tf (AB) Tj ET";
    d.m_extra.push_back("<< /Type /Font /Subtype /TrueType /BaseFont /DejaVuSans /FirstChar 65 /LastChar 66 "
                        "/Widths [684 686] /FontDescriptor 7 0 R" + encoding + " >>");
    d.m_extra.push_back("<< /Type /FontDescriptor /FontName /DejaVuSans /Flags " + std::to_string(nFlags) +
                        " /FontBBox [-1021 -463 1793 1232] /ItalicAngle 0 /Ascent 928 /Descent -236 /CapHeight 729 "
                        "/StemV 80 /FontFile2 8 0 R >>");
    d.m_extra.push_back(Stream("/Length1 " + std::to_string(program.size()), program));
    return d;
}

TEST(FontPrograms, CmapSubtableRulesPerPart) {
    // One font is made as a trial. If that works, the tools are there, and a later spec that
    // yields nothing is a failure of the test and no reason to skip it.
    if (TrueTypeWithCmaps("3.1.4").empty())
        GTEST_SKIP() << "DejaVu Sans or fontTools is not installed";
    struct SCmapCase {
        const char* m_szName;
        const char* m_szSpec;
        int m_nFlags;
        const char* m_szEncoding;
        PDF::TPDFCompliance m_nLevel;
        bool m_bHints;
        uint32_t m_nCode; // 0: no cmap finding
        const char* m_szText;
    };
    const char* kWinAnsi = " /Encoding /WinAnsiEncoding";
    const char* kDifferences = " /Encoding << /BaseEncoding /WinAnsiEncoding /Differences [65 /A /B] >>";
    // Neighbouring rows change one condition each: Differences present or not, PDF/A-1 or PDF/A-2,
    // hints off or on. A row with a code needs a text too, because it is searched for without a
    // null check.
    const SCmapCase cases[] = {
        {"(1,0) and (3,1)", "1.0.0,3.1.4", 32, kWinAnsi, PDF::kCompliancePDFA2b, false, 0, nullptr},
        {"only (1,0) with Differences", "1.0.0", 32, kDifferences, PDF::kCompliancePDFA2b, false, 0x03418527, "no (3, 1)"},
        {"only (1,0) without Differences", "1.0.0", 32, kWinAnsi, PDF::kCompliancePDFA2b, false, 0, nullptr},
        {"(3,1) of format 0", "3.1.0,1.0.0", 32, kWinAnsi, PDF::kCompliancePDFA2b, false, 0x03418529, "format 0"},
        {"symbolic (1,0) and (3,0) in PDF/A-1", "1.0.0,3.0.4", 4, "", PDF::kCompliancePDFA1b, false, 0x03418527, "more than one"},
        {"symbolic (1,0) and (3,0) in PDF/A-2", "1.0.0,3.0.4", 4, "", PDF::kCompliancePDFA2b, false, 0, nullptr},
        {"symbolic without (3,0) in PDF/A-2", "1.0.0,3.1.4", 4, "", PDF::kCompliancePDFA2b, false, 0x03418527, "no (3, 0)"},
        {"two (3,1) in PDF/A", "3.1.4,3.1.4", 32, kWinAnsi, PDF::kCompliancePDFA2b, false, 0, nullptr},
        {"two (3,1) with hints", "3.1.4,3.1.4", 32, kWinAnsi, PDF::kCompliancePDFA2b, true, 0x03428527, "more than one (3,1)"},
    };
    for (const SCmapCase& c : cases) {
        const std::string program = TrueTypeWithCmaps(c.m_szSpec);
        ASSERT_FALSE(program.empty()) << c.m_szName;
        const SResult r = Check(CmapDoc(program, c.m_nFlags, c.m_szEncoding).Build(), c.m_nLevel, c.m_bHints);
        ASSERT_TRUE(r.m_bValidated) << c.m_szName;
        // Collects the texts of all three cmap codes. A row that expects nothing thus fails on any
        // of them, and a row that expects one looks for its text among the cmap findings and not
        // in the whole list.
        std::string cmapFindings;
        for (const checkutil::SFinding& f : r.m_findings)
            if (f.m_nCode == 0x03418527 || f.m_nCode == 0x03418529 || f.m_nCode == 0x03428527)
                cmapFindings += f.m_text + "\n";
        if (c.m_nCode == 0) {
            EXPECT_TRUE(cmapFindings.empty()) << c.m_szName << "\n" << cmapFindings;
        } else {
            EXPECT_TRUE(r.Has(c.m_nCode)) << c.m_szName << "\n" << r.Codes();
            EXPECT_NE(cmapFindings.find(c.m_szText), std::string::npos) << c.m_szName << "\n" << cmapFindings;
        }
    }
}

} // namespace

namespace {

TEST(FontPrograms, ShownCodesBeyondTheCodeCountGrowTheRecord) {
    const std::string program = TrueTypeWithCmaps("3.1.4");
    if (program.empty())
        GTEST_SKIP() << "DejaVu Sans or fontTools is not installed";
    // A CIDFont over a program of a few glyphs shows CID 200.
    SDoc d;
    d.m_pageResources = "<< /Font << /F1 6 0 R >> >>";
    // 00C8 is one two-byte code, 200, which the identity encoding and map carry through as CID and
    // glyph index.
    d.m_content = "BT /F1 12 Tf <00C8> Tj ET";
    d.m_extra.push_back("<< /Type /Font /Subtype /Type0 /BaseFont /Foo /Encoding /Identity-H /DescendantFonts [7 0 R] >>");
    d.m_extra.push_back("<< /Type /Font /Subtype /CIDFontType2 /BaseFont /Foo /CIDSystemInfo << /Registry (Adobe) "
                        "/Ordering (Identity) /Supplement 0 >> /CIDToGIDMap /Identity /FontDescriptor 8 0 R >>");
    d.m_extra.push_back("<< /Type /FontDescriptor /FontName /Foo /Flags 4 /FontBBox [0 0 1000 1000] /ItalicAngle 0 "
                        "/Ascent 900 /Descent -200 /CapHeight 700 /StemV 80 /FontFile2 9 0 R >>");
    d.m_extra.push_back(Stream("", program));
    const std::string path = pdftest::WriteFile(d.Build(), "grow");
    // The validator is driven by hand and not through Check, because the test has to look into the
    // font objects after the validation while the document is still open.
    PDF::InstallContentServices();
    checkutil::CQuietHandler handler;
    {
        // The block ends the life of the stream, document and validator before the file is
        // removed. The validator is declared after the document it points to and is therefore
        // destroyed before it.
        BSE::CObjectPtr<BSE::CFileStream> pInput(new BSE::CFileStream(path.c_str(), BSE::CFileStream::eRead, &handler));
        PDF::CDocument document(&handler);
        PDF::CValidator v(&document);
        ASSERT_TRUE(v.Open(pInput.Get(), PDF::CTextString(), PDF::kCompliancePDFA2b));
        ASSERT_TRUE(v.Validate());
        PDF::CValidator::CFontPropsMap props;
        v.GetFontProps(props);
        ASSERT_EQ(props.size(), 1u);
        // The pointer is the key of the map and belongs to the document's fonts, so everything
        // asked of it comes before document.Close().
        PDF::CFont* pFont = props.begin()->first;
        const CCodeSet& shown = props.begin()->second;
        // The count is asserted first so that bit 200 lies within the set when it is tested. Bit 0
        // then shows that the growth did not mark codes nobody used.
        ASSERT_GT(shown.GetCount(), 200);
        EXPECT_TRUE(shown.Test(200));
        EXPECT_FALSE(shown.Test(0));
        ASSERT_NE(pFont->GetFontProgram(), nullptr);
        EXPECT_LT(pFont->GetFontProgram()->GetGlyphCount(), 200); // the code count grew past the program
        ASSERT_GT(pFont->GetCodeCount(), 200);
        EXPECT_TRUE(pFont->GetUsedCodes().Test(200));
        EXPECT_FALSE(pFont->GetUsedCodes().Test(0));
        document.Close();
    }
    std::remove(path.c_str());
}

} // namespace

namespace {

// The eexec cipher of Type 1 programs over a part of the bytes, in place.
void Eexec(std::string& data, size_t nBegin, size_t nEnd, bool bEncrypt) {
    // The start value and the two constants further down are those of the Type 1 eexec encryption.
    // The range is half open, from nBegin up to but not including nEnd.
    uint16_t r = 55665;
    for (size_t i = nBegin; i < nEnd; ++i) {
        const auto c = static_cast<unsigned char>(data[i]);
        // One XOR serves both directions, with the high byte of the running key. For the first
        // byte that is 55665 >> 8 = 217, so a plain 0 becomes 217 and 217 becomes 0 again.
        const auto p = static_cast<unsigned char>(c ^ (r >> 8));
        // The key advances with the encrypted byte in either direction: that is the result when
        // encrypting and the input when decrypting. Feeding it the plain byte would garble
        // everything after the first byte.
        const unsigned char cipher = bEncrypt ? p : c;
        data[i] = static_cast<char>(p);
        // The cast keeps the low 16 bits, which the cipher requires, and the unsigned constants
        // keep the product free of signed overflow.
        r = static_cast<uint16_t>((cipher + r) * 52845u + 22719u);
    }
}

// A program the reader has to correct (its CharStrings lack .notdef) is reported for repair
// in a PDF/A validation and in the converter's pre analysis; the intact one is not.
TEST(FontPrograms, CorrectedType1ProgramIsCorrupt) {
    const std::string t1 = ReadFile("/usr/share/fonts/type1/urw-base35/NimbusSans-Regular.t1");
    if (t1.empty())
        GTEST_SKIP() << "the Type 1 font is not installed";
    size_t n1 = 0, n2 = 0;
    Type1Lengths(t1, n1, n2);
    std::string broken = t1;
    // The glyph names of the CharStrings lie in the encrypted part, so it has to be opened before
    // they can be searched for.
    Eexec(broken, n1, n1 + n2, false);
    const size_t nCharStrings = broken.find("/CharStrings", n1);
    ASSERT_NE(nCharStrings, std::string::npos);
    // Searched from CharStrings onward, so an earlier mention of the name is not taken, and with
    // the blank behind it, so that the name is matched to its end.
    const size_t nNotdef = broken.find("/.notdef ", nCharStrings);
    ASSERT_NE(nNotdef, std::string::npos);
    broken[nNotdef + 7] = 'X'; // "/.notdeX": same length, the glyph is gone
    // Covers the same range as the decryption, which still fits because one byte was replaced and
    // none added. From the changed byte on the encrypted data differs, since each byte feeds the
    // key of the next.
    Eexec(broken, n1, n1 + n2, true);
    // Measured on the intact program but right for both, as they have the same size. A finding for
    // the broken one therefore cannot come from wrong lengths.
    const std::string lengths = "/Length1 " + std::to_string(n1) + " /Length2 " + std::to_string(n2) + " /Length3 " +
                                std::to_string(t1.size() - n1 - n2);
    struct SCase {
        const char* szName;
        const std::string* pProgram;
        PDF::TPDFCompliance nLevel;
        bool bHints;
        bool bCorrupt;
    };
    const SCase cases[] = {
        {"intact, PDF/A-2b", &t1, PDF::kCompliancePDFA2b, false, false},
        {"intact, pre analysis", &t1, PDF::kCompliancePDFA2b, true, false},
        {"without .notdef, PDF/A-2b", &broken, PDF::kCompliancePDFA2b, false, true},
        {"without .notdef, pre analysis", &broken, PDF::kCompliancePDFA1b, true, true},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.szName);
        const SResult r = Check(FileDoc("Type1", "FontFile", lengths, *c.pProgram).Build(), c.nLevel, c.bHints);
        ASSERT_TRUE(r.m_bValidated);
        // Comparing with the expected flag tests both ways: the intact program must not draw the
        // code and the broken one must, with and without the hints.
        EXPECT_EQ(r.Has(0x0341852A), c.bCorrupt) << r.Codes();
        EXPECT_FALSE(r.Has(0x80410701)) << r.Codes();
    }
}

// A file with more Type 1 fonts than the document keeps parsed (the analysis keeps 128): every
// program is read once in the run, the pass after the walk and the later pages take what the
// first read noted, and the findings are those of a run that keeps every program.
TEST(FontPrograms, EachProgramIsReadOncePerRunBeyondTheBound) {
    const std::string program = ReadFile("/usr/share/fonts/type1/urw-base35/StandardSymbolsPS.t1");
    if (program.empty())
        GTEST_SKIP() << "the Type 1 font is not installed";
    size_t n1 = 0, n2 = 0;
    Type1Lengths(program, n1, n2);
    const std::string lengths = "/Length1 " + std::to_string(n1) + " /Length2 " + std::to_string(n2) +
                                " /Length3 " + std::to_string(program.size() - n1 - n2);
    // Twelve fonts more than the bound, so at least 140 - 128 = 12 programs have to be let go
    // during the run.
    constexpr int kFonts = 140, kBound = 128;
    SDoc d;
    d.m_nPages = 2; // both pages show every font
    std::string fonts;
    for (int k = 0; k < kFonts; ++k) {
        // Each font adds three objects, itself, its descriptor and its program, so font k has
        // number 6 + 3k and the others the two after it. The number has to be taken before the
        // first of the three pushes.
        const int nFont = 6 + static_cast<int>(d.m_extra.size()); // the added pages come after
        // Every other font a subset with a CharSet; widths that the program's differ from.
        const bool bSubset = k % 2 == 0;
        // The fonts at even k get a tag of six capitals, for example ABCDEA+Symbol0 and
        // ABCDEC+Symbol2. The letter repeats after a while, but the number at the end keeps the
        // names distinct.
        const std::string name = (bSubset ? "ABCDE" + std::string(1, static_cast<char>('A' + k % 26)) + "+" : "") +
                                 "Symbol" + std::to_string(k);
        d.m_extra.push_back("<< /Type /Font /Subtype /Type1 /BaseFont /" + name +
                            " /FirstChar 97 /LastChar 99 /Widths [631 549 600] /FontDescriptor " +
                            std::to_string(nFont + 1) + " 0 R >>");
        // In the Symbol encoding a, b and c are alpha, beta and chi. The CharSet names alpha and
        // gamma, so every subset font shows two glyphs its CharSet lacks.
        d.m_extra.push_back("<< /Type /FontDescriptor /FontName /" + name +
                            " /Flags 4 /FontBBox [-180 -293 1090 1010] /ItalicAngle 0 /Ascent 1010 /Descent -293 "
                            "/CapHeight 700 /StemV 80 /FontFile " + std::to_string(nFont + 2) + " 0 R" +
                            (bSubset ? " /CharSet (/alpha/gamma)" : "") + " >>");
        d.m_extra.push_back(Stream(lengths, program));
        fonts += " /F" + std::to_string(k) + " " + std::to_string(nFont) + " 0 R";
        d.m_content += "BT /F" + std::to_string(k) + " 12 Tf (abc) Tj ET ";
    }
    d.m_pageResources = "<< /Font <<" + fonts + " >> >>";
    const std::string bytes = d.Build();
    for (PDF::TPDFCompliance nLevel : {PDF::kCompliancePDFA1b, PDF::kCompliancePDFA2b}) {
        SCOPED_TRACE(nLevel == PDF::kCompliancePDFA1b ? "PDF/A-1b" : "PDF/A-2b");
        // The start values match no expected result, so a trace without the line fails the test
        // and does not pass unnoticed.
        long nReleased = -1, nReadAgain = -1;
        SResult bounded;
        {
            // The capture lives in a block of its own, so the second run below is not recorded
            // with the first. Fields of other trace lines fail at the pattern's first words and
            // leave the two numbers alone.
            pdfa_test::CTraceCapture trace;
            bounded = Check(bytes, nLevel, false, kBound);
            for (const auto& fields : trace.Lines())
                for (const std::string& field : fields)
                    std::sscanf(field.c_str(), "Font programs released: %ld, read again: %ld.", &nReleased, &nReadAgain);
        }
        ASSERT_TRUE(bounded.m_bValidated);
        EXPECT_GE(nReleased, kFonts - kBound);
        EXPECT_EQ(nReadAgain, 0);
        // The reference run: a bound of 0 keeps every program, and its list of findings has to
        // equal that of the bounded run.
        const SResult kept = Check(bytes, nLevel, false, 0);
        ASSERT_TRUE(kept.m_bValidated);
        EXPECT_EQ(bounded.Codes(), kept.Codes());
        // The findings that need the noted facts are there: widths against the program's, the
        // CharSet against the shown glyphs.
        EXPECT_TRUE(kept.Has(0x03418531)) << kept.Codes();
        EXPECT_TRUE(kept.Has(0x03418619)) << kept.Codes();
        EXPECT_FALSE(kept.Has(0x80410701)) << kept.Codes();
    }
}

// Fonts whose descriptors embed byte-identical Type 1 programs (separate streams): the program
// is parsed once in the run, and every font draws its own findings, those of a run that parses
// each program alone (widths right for one font and off for another, CharSets of their own).
// A different program is parsed for itself.
TEST(FontPrograms, ByteIdenticalProgramsAreParsedOnceWithFindingsPerFont) {
    const SProgram& p = kPrograms[2];
    const std::string sans = ReadFile(p.m_szPath);
    const std::string symbol = ReadFile("/usr/share/fonts/type1/urw-base35/StandardSymbolsPS.t1");
    const std::map<int, double> widths = FontToolsWidths(p.m_szPath, true);
    if (sans.empty() || symbol.empty() || widths.size() != std::string(kText).size())
        GTEST_SKIP() << "the Type 1 fonts or fontTools are not installed";
    auto Lengths = [](const std::string& program) {
        size_t n1 = 0, n2 = 0;
        Type1Lengths(program, n1, n2);
        return "/Length1 " + std::to_string(n1) + " /Length2 " + std::to_string(n2) + " /Length3 " +
               std::to_string(program.size() - n1 - n2);
    };
    // Several rows point at the same string, but each gets a stream of its own in the file, so the
    // programs are equal in bytes and not shared as objects.
    struct SFont {
        const std::string* m_pProgram;
        std::string m_name;
        std::string m_widths;
        std::string m_charSet;
    };
    const std::set<int> changed = {'B', 'E', 'y'};
    // Three fonts hold the one program and the fourth another. Of the first three, one has neither
    // changed widths nor a CharSet, one has three widths off and a complete CharSet, and one has
    // right widths and a CharSet of three names. A finding that wandered from one font to another
    // through the shared program would show.
    const SFont fonts[] = {
        {&sans, "NimbusSans-Regular", WidthsArray(widths, {}), ""},
        {&sans, "ABCDEF+NimbusSans-Regular", WidthsArray(widths, changed), " /CharSet (/A/B/C/D/E/F/x/y/z)"},
        {&sans, "GHIJKL+NimbusSans-Regular", WidthsArray(widths, {}), " /CharSet (/A/B/C)"},
        {&symbol, "Symbol", WidthsArray(widths, {}), ""},
    };
    SDoc d;
    std::string resources;
    for (const SFont& f : fonts) {
        const int nFont = 6 + static_cast<int>(d.m_extra.size());
        const std::string key = "F" + std::to_string(nFont);
        d.m_extra.push_back("<< /Type /Font /Subtype /Type1 /BaseFont /" + f.m_name +
                            " /FirstChar 65 /LastChar 122 /Widths " + f.m_widths +
                            " /Encoding /WinAnsiEncoding /FontDescriptor " + std::to_string(nFont + 1) + " 0 R >>");
        d.m_extra.push_back("<< /Type /FontDescriptor /FontName /" + f.m_name +
                            " /Flags 32 /FontBBox [-200 -300 1200 1000] /ItalicAngle 0 /Ascent 900 /Descent -200 "
                            "/CapHeight 700 /StemV 80 /FontFile " + std::to_string(nFont + 2) + " 0 R" + f.m_charSet +
                            " >>");
        d.m_extra.push_back(Stream(Lengths(*f.m_pProgram), *f.m_pProgram));
        resources += " /" + key + " " + std::to_string(nFont) + " 0 R";
        d.m_content += "BT /" + key + " 12 Tf (" + kText + ") Tj ET ";
    }
    d.m_pageResources = "<< /Font <<" + resources + " >> >>";
    const std::string bytes = d.Build();
    // Puts everything a finding carries into one string, with count, page, object and context, so
    // that comparing the vectors also catches a finding attached to the wrong font or a changed
    // order.
    auto Findings = [](const SResult& r) {
        std::vector<std::string> v;
        for (const checkutil::SFinding& f : r.m_findings)
            v.push_back(std::to_string(f.m_nCode) + " x" + std::to_string(f.m_nCount) + " p" + std::to_string(f.m_nPage) +
                        " o" + std::to_string(f.m_nObject) + " " + f.m_context + ": " + f.m_text);
        return v;
    };
    for (PDF::TPDFCompliance nLevel : {PDF::kCompliancePDFA1b, PDF::kCompliancePDFA2b}) {
        SCOPED_TRACE(nLevel == PDF::kCompliancePDFA1b ? "PDF/A-1b" : "PDF/A-2b");
        for (bool bHints : {false, true}) {
            SCOPED_TRACE(bHints ? "pre analysis" : "validation");
            long nParsed = -1, nShared = -1;
            SResult cached;
            {
                pdfa_test::CTraceCapture trace;
                cached = Check(bytes, nLevel, bHints, 128);
                for (const auto& fields : trace.Lines())
                    for (const std::string& field : fields)
                        std::sscanf(field.c_str(), "Type 1 programs parsed: %ld, sharing a model read before: %ld.",
                                    &nParsed, &nShared);
            }
            ASSERT_TRUE(cached.m_bValidated);
            // Four programs are embedded but two differ in their bytes, so two are parsed; the
            // second and third font take the model read for the first, which makes two shared.
            EXPECT_EQ(nParsed, 2);
            EXPECT_EQ(nShared, 2);
            // Without a bound every program is read alone.
            const SResult alone = Check(bytes, nLevel, bHints, 0);
            ASSERT_TRUE(alone.m_bValidated);
            EXPECT_EQ(Findings(cached), Findings(alone));
            // The width findings are the changed codes of the font with the changed widths; the
            // CharSet findings those of the font whose CharSet misses shown glyphs.
            EXPECT_EQ(WidthCodes(cached), changed) << cached.Codes();
            // Nine glyphs are shown and the CharSet of the third font names A, B and C, which
            // leaves six. The second font lists all nine and must add none.
            int nCharSet = 0;
            for (const checkutil::SFinding& f : cached.m_findings) {
                if (f.m_nCode == 0x03418531)
                    EXPECT_NE(f.m_text.find("'ABCDEF+NimbusSans-Regular'"), std::string::npos) << f.m_text;
                if (f.m_nCode == 0x03418619) {
                    ++nCharSet;
                    EXPECT_NE(f.m_text.find("GHIJKL+NimbusSans-Regular"), std::string::npos) << f.m_text;
                }
            }
            EXPECT_EQ(nCharSet, 6) << "D E F x y z\n" << cached.Codes();
            EXPECT_FALSE(cached.Has(0x80410701)) << cached.Codes();
        }
    }
}

} // namespace
