// The widths and glyphs of a copied CID TrueType font: each shown CID reaches the glyph the input
// drew for it (a /CIDToGIDMap stream kept), and where /W disagrees with the program, the program
// takes the widths of /W as its advances, which the copy writes as they are, not rounded. The font is made with fontTools
// (cid_widths_fixture.py); the output is read back with qpdf and fontTools. And a composite font
// without a program (or with one that cannot be read), for which an installed program stands in:
// each CID reaches the glyph of its character, and /W gives that glyph's advance; and a CID-keyed CFF program without glyphs for
// some shown CIDs, each of which gets a glyph (cid_cff_fixture.py). And simple fonts of each kind
// of program whose /Widths disagree with the program (simple_widths_fixture.py).
#include <unistd.h>

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "../render_util.h"
#include "../../pdf/objects/reader_test_util.h"
#include "../../pdf/objects/tool_test_util.h"
#include "../../validator/preflight_util.h"
#include "../../common/testregex.h"

namespace fontwidths {

namespace fs = std::filesystem;

const std::string kFixture = PDFA_TEST_SOURCE_DIR "/cid_widths_fixture.py";

// The conversion tool's run at the level given (post analysis on).
tooltest::SProcess Convert(const std::string& input, const std::string& output, const std::string& level) {
    tooltest::SProcessLimits limits;
    limits.m_nSeconds = 120;
    return tooltest::RunProcess({tooltest::ToolPath("pdfconvert"), input, output, "--level", level}, limits);
}

// PDFBox Preflight accepts each of the PDF/A-1b files (when it is installed).
void ExpectPreflightAccepts(const std::vector<std::string>& files) {
    if (!preflighttest::Installed())
        return;
    const std::map<std::string, bool> verdicts = preflighttest::PreflightVerdicts(files);
    for (const std::string& file : files) {
        const auto it = verdicts.find(file);
        ASSERT_NE(it, verdicts.end()) << file;
        EXPECT_TRUE(it->second) << "Preflight rejects " << file;
    }
}

struct SShown {
    int m_nCid = 0;
    int m_nHeight = 0;       // the box height of the glyph reached: 100 + the CID for the right one
    double m_dWidth = 0;     // of /W or /DW
    double m_dAdvance = 0;   // the program's advance * 1000 / unitsPerEm
};

std::vector<SShown> ReadShown(const std::string& pdf) {
    const tooltest::SRun run = tooltest::Shell("/usr/bin/python3 " + tooltest::Quoted(kFixture) + " read " +
                                               tooltest::Quoted(pdf) + " 2>&1");
    std::vector<SShown> shown;
    std::istringstream lines(run.m_out);
    SShown s;
    while (lines >> s.m_nCid >> s.m_nHeight >> s.m_dWidth >> s.m_dAdvance)
        shown.push_back(s);
    return shown;
}

struct SWidthsCase {
    const char* szName;
    const char* szLevel;
    const char* szMap;     // "identity" or "stream" (glyphs in reverse order, sent back by the map)
    int nUpem;
    const char* szAdvances;
    const char* szWidths;  // the input's /W; null: the advances scaled and rounded (within 1 of them)
    bool bAdvanced;        // the input's widths are off by more than 1: they become the program's advances
    const char* szOptions = ""; // more options of the fixture's make
};

TEST(FontWidths, CopiedCIDTrueTypeFontDrawsAndMeasuresLikeItsProgram) {
    if (tooltest::Shell("/usr/bin/python3 -c 'import fontTools' 2>/dev/null && qpdf --version >/dev/null 2>&1")
            .m_nExit != 0)
        GTEST_SKIP() << "fontTools or qpdf not installed";
    const SWidthsCase cases[] = {
        {"map stream, 2b", "pdfa-2b", "stream", 2048, "1249,1100,1139,455,2047", nullptr, false},
        {"map stream, 1b", "pdfa-1b", "stream", 2048, "1249,1100,1139,455,2047", nullptr, false},
        {"wrong widths, 2048 units, 1b", "pdfa-1b", "identity", 2048, "1249,1100,1139,455,2047",
         "700,700,700,700,700", true},
        {"wrong widths, 2048 units, 2b", "pdfa-2b", "identity", 2048, "1249,1100,1139,455,2047",
         "700,700,700,700,700", true},
        {"wrong widths and map stream, 1b", "pdfa-1b", "stream", 2048, "1249,1100,1139,455,2047",
         "300,300,300,300,300", true},
        {"wrong widths, 1000 units, 1b", "pdfa-1b", "identity", 1000, "610,537,556,222,1000", "700,700,700,700,700",
         true},
        // The descendant font is also a marked-content property list met before the text (a
        // damaged reference): copied as that list first, it was the copy the composite font took,
        // written before the font's repair gave the program the widths (ended 6: "The width for
        // character 1 in font '...' does not match."), and in PDF/A-1 its descriptor the CIDSet
        // (ended 6 with widths that match: "The key CIDSet is required but missing.").
        {"wrong widths, descendant an optional content list, 2b", "pdfa-2b", "identity", 2048,
         "1249,1100,1139,455,2047", "700,700,700,700,700", true, "marked=OC"},
        {"wrong widths and map stream, descendant a span's list, 1b", "pdfa-1b", "stream", 2048,
         "1249,1100,1139,455,2047", "300,300,300,300,300", true, "marked=Span"},
        {"map stream, descendant a span's list, 1b", "pdfa-1b", "stream", 2048, "1249,1100,1139,455,2047", nullptr,
         false, "marked=Span"},
    };
    const fs::path folder = fs::temp_directory_path() / ("font-widths-" + std::to_string(getpid()));
    fs::create_directories(folder);
    int nCase = 0;
    std::vector<std::string> basic;
    for (const SWidthsCase& c : cases) {
        SCOPED_TRACE(c.szName);
        const std::string input = (folder / ("in" + std::to_string(nCase) + ".pdf")).string();
        const std::string output = (folder / ("out" + std::to_string(nCase) + ".pdf")).string();
        ++nCase;
        std::string make = "/usr/bin/python3 " + tooltest::Quoted(kFixture) + " make " + tooltest::Quoted(input) +
                           " upem=" + std::to_string(c.nUpem) + " advances=" + c.szAdvances + " map=" + c.szMap;
        if (c.szWidths != nullptr)
            make += std::string(" widths=") + c.szWidths;
        if (*c.szOptions != 0)
            make += std::string(" ") + c.szOptions;
        ASSERT_EQ(tooltest::Shell(make + " 2>&1").m_nExit, 0);
        const std::vector<SShown> before = ReadShown(input);
        ASSERT_EQ(before.size(), 5u);
        for (const SShown& s : before)
            ASSERT_EQ(s.m_nHeight, 100 + s.m_nCid) << "the fixture itself";
        const tooltest::SProcess run = Convert(input, output, c.szLevel);
        // The post analysis finds nothing, and nothing the page shows moves: the run ends 0 and
        // reports no width correction.
        EXPECT_EQ(run.m_nExit, 0) << run.m_out;
        EXPECT_EQ(run.m_out.find("do not match its font program"), std::string::npos) << run.m_out;
        if (std::string(c.szLevel) == "pdfa-1b")
            basic.push_back(output);
        const std::vector<SShown> after = ReadShown(output);
        ASSERT_EQ(after.size(), before.size()) << run.m_out;
        for (size_t i = 0; i < after.size(); ++i) {
            const SShown& s = after[i];
            EXPECT_EQ(s.m_nCid, before[i].m_nCid);
            EXPECT_EQ(s.m_nHeight, 100 + s.m_nCid) << "CID " << s.m_nCid << " draws another glyph";
            if (c.bAdvanced) {
                // The advance in whole units of the program: within half a unit of the width.
                EXPECT_NEAR(s.m_dWidth, before[i].m_dWidth, 500.0 / c.nUpem) << "CID " << s.m_nCid;
                EXPECT_NEAR(s.m_dWidth, s.m_dAdvance, 1e-6) << "CID " << s.m_nCid;
            } else {
                EXPECT_EQ(s.m_dAdvance, before[i].m_dAdvance) << "CID " << s.m_nCid;
                EXPECT_EQ(s.m_dWidth, before[i].m_dWidth) << "CID " << s.m_nCid << ": the input's width is kept";
            }
        }
    }
    // PDFBox Preflight's second opinion on the PDF/A-1b outputs.
    ExpectPreflightAccepts(basic);
    std::error_code ec;
    fs::remove_all(folder, ec);
}

// A descendant font that breaks PDF/A-1 rules the copy can mend without changing what it draws:
// a /W array beyond the PDF/A-1 array limit (one run of more widths than the limit, and more runs
// than it), no /Type. The PDF/A-1b copy passes the post analysis (the run ends 0) and gives every
// CID the width the input gave it.
TEST(FontWidths, DescendantFontMendedForPdfA1) {
    if (tooltest::Shell("/usr/bin/python3 -c 'import fontTools' 2>/dev/null && qpdf --version >/dev/null 2>&1")
            .m_nExit != 0)
        GTEST_SKIP() << "fontTools or qpdf not installed";
    struct SCase {
        const char* szName;
        int nCids;
        const char* szOptions;
    };
    const SCase cases[] = {{"one long run", 9000, "runs=single"},
                           {"many runs", 4200, "runs=each"},
                           {"no Type", 5, "type=none"}};
    const fs::path folder = fs::temp_directory_path() / ("font-widths-limit-" + std::to_string(getpid()));
    fs::create_directories(folder);
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.szName);
        std::string advances;
        for (int k = 1; k <= c.nCids; ++k)
            advances += (k > 1 ? "," : "") + std::to_string(300 + (k * 37) % 700);
        const std::string input = (folder / "in.pdf").string(), output = (folder / "out.pdf").string();
        ASSERT_EQ(tooltest::Shell("/usr/bin/python3 " + tooltest::Quoted(kFixture) + " make " + tooltest::Quoted(input) +
                                  " upem=1000 map=identity " + c.szOptions + " advances=" + advances + " 2>&1")
                      .m_nExit,
                  0);
        const std::vector<SShown> before = ReadShown(input);
        ASSERT_EQ(before.size(), static_cast<size_t>(c.nCids));
        const tooltest::SProcess run = Convert(input, output, "pdfa-1b");
        EXPECT_EQ(run.m_nExit, 0) << run.m_out;
        const std::vector<SShown> after = ReadShown(output);
        ASSERT_EQ(after.size(), before.size()) << run.m_out;
        int nWrong = 0;
        for (size_t i = 0; i < after.size(); ++i)
            if (after[i].m_nCid != before[i].m_nCid || after[i].m_dWidth != before[i].m_dWidth)
                ++nWrong;
        EXPECT_EQ(nWrong, 0);
    }
    std::error_code ec;
    fs::remove_all(folder, ec);
}

// An installed font's file found by its PostScript name ("" when there is none).
std::string InstalledFontFile(const std::string& psname) {
    std::string file = tooltest::Shell("fc-list -f '%{file}\\n' ':postscriptname=" + psname + "' | head -1").m_out;
    if (!file.empty() && file.back() == '\n')
        file.pop_back();
    return file;
}

// A page showing "(57)" and "AP" in a Japanese font that is not embedded (90ms-RKSJ-H: the
// one-byte codes are the CIDs 231 and up of the Adobe-Japan1 collection, for U+0020 and up),
// with the widths of another design in /W.
std::string StandInPdf() {
    const std::string content = "BT /F1 24 Tf 20 700 Td <28353729> Tj <4150> Tj ET";
    std::string widths;
    for (int c = 0x20; c <= 0x7E; ++c)
        widths += std::to_string(c % 3 == 0 ? 500 : 333) + " ";
    return readertest::MakePdf({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 5 0 R >> >> "
        "/Contents 4 0 R >>",
        "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream",
        "<< /Type /Font /Subtype /Type0 /BaseFont /Ryumin-Light-90ms-RKSJ-H /Encoding /90ms-RKSJ-H "
        "/DescendantFonts [6 0 R] >>",
        "<< /Type /Font /Subtype /CIDFontType0 /BaseFont /Ryumin-Light /CIDSystemInfo << /Registry (Adobe) "
        "/Ordering (Japan1) /Supplement 2 >> /FontDescriptor 7 0 R /DW 1000 /W [231 [" + widths + "]] >>",
        "<< /Type /FontDescriptor /FontName /Ryumin-Light /Flags 6 /FontBBox [-170 -331 1024 903] /ItalicAngle 0 "
        "/Ascent 723 /Descent -241 /CapHeight 709 /StemV 69 >>",
    });
}

// A page showing "Name" in an Identity font whose CID-keyed CFF program cannot be read (its
// Flate data are damaged), with a ToUnicode stream that gives its CIDs their characters: the CIDs
// name no character of their own, and poppler and MuPDF draw the glyphs of the characters.
std::string DamagedIdentityProgramPdf() {
    const std::string content = "BT /F1 24 Tf 20 700 Td <002F0042004E0046> Tj ET";
    const std::string toUnicode =
        "/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CMapName /T def 1 begincodespacerange "
        "<0000> <FFFF> endcodespacerange 4 beginbfchar <002F> <004E> <0042> <0061> <0046> <0065> <004E> <006D> "
        "endbfchar endcmap CMapName currentdict /CMap defineresource pop end end";
    std::string damaged("\x78\x9c", 2);
    for (int i = 0; i < 200; ++i)
        damaged += static_cast<char>(i);
    return readertest::MakePdf({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 5 0 R >> >> "
        "/Contents 4 0 R >>",
        "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream",
        "<< /Type /Font /Subtype /Type0 /BaseFont /VIWMYX+MinionPro-Regular /Encoding /Identity-H "
        "/DescendantFonts [6 0 R] /ToUnicode 9 0 R >>",
        "<< /Type /Font /Subtype /CIDFontType0 /BaseFont /VIWMYX+MinionPro-Regular /CIDSystemInfo << /Registry "
        "(Adobe) /Ordering (Identity) /Supplement 0 >> /FontDescriptor 7 0 R /DW 1000 "
        "/W [47 [743] 66 [439] 70 [425] 78 [819]] >>",
        "<< /Type /FontDescriptor /FontName /VIWMYX+MinionPro-Regular /Flags 6 /FontBBox [-290 -360 1684 989] "
        "/ItalicAngle 0 /Ascent 989 /Descent -360 /CapHeight 651 /StemV 80 /FontFile3 8 0 R >>",
        "<< /Subtype /CIDFontType0C /Filter /FlateDecode /Length " + std::to_string(damaged.size()) +
            " >>\nstream\n" + damaged + "\nendstream",
        "<< /Length " + std::to_string(toUnicode.size()) + " >>\nstream\n" + toUnicode + "\nendstream",
    });
}

// Each input's font is drawn by an installed program that stands in for it (a CFF program for the
// Japan1 font, a TrueType one for the Identity font, written as a CIDFontType2 with a
// /CIDToGIDMap): every shown CID reaches the stand-in's glyph of its character. Before, the
// stand-in for the Identity font drew the glyphs of the CIDs' numbers (reported as unclear text).
TEST(FontWidths, StandInOfACompositeFontDrawsTheGlyphsOfItsCharacters) {
    const fs::path folder = fs::temp_directory_path() / ("font-widths-standin-" + std::to_string(getpid()));
    fs::create_directories(folder);
    const std::string oracle = PDFA_TEST_SOURCE_DIR "/cid_cff_fixture.py";
    const struct {
        const char* szName;
        std::string pdf;
        const char* szFont; // the name the run substitutes
        int nExit;
        std::vector<const char*> shown; // the CIDs shown and their characters
    } kCases[] = {
        {"Japan1 font without a program", StandInPdf(), "Ryumin-Light", 0,
         {"239=U+0028", "252=U+0035", "254=U+0037", "240=U+0029", "264=U+0041", "279=U+0050"}},
        {"Identity font whose program cannot be read", DamagedIdentityProgramPdf(), "MinionPro-Regular", 5,
         {"47=U+004E", "66=U+0061", "78=U+006D", "70=U+0065"}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.szName);
        const std::string input = (folder / "in.pdf").string();
        {
            std::ofstream out(input, std::ios::binary);
            out << c.pdf;
        }
        for (const char* szLevel : {"pdfa-2b", "pdfa-1b"}) {
            SCOPED_TRACE(szLevel);
            const std::string output = (folder / (std::string(szLevel) + ".pdf")).string();
            const tooltest::SProcess run = Convert(input, output, szLevel);
            // The substitute the run names, and its file.
            testregex::Groups g;
            if (!testregex::Search(run.m_out, std::string("Substitute font '") + c.szFont + "' with '([^']+)'", &g))
                GTEST_SKIP() << "no installed font stands in for " << c.szFont << "\n" << run.m_out;
            const std::string file = InstalledFontFile(g[1]);
            if (file.empty())
                GTEST_SKIP() << "the file of " << g[1] << " is not found";
            EXPECT_EQ(run.m_nExit, c.nExit) << run.m_out;
            EXPECT_EQ(run.m_out.find("unclear"), std::string::npos) << run.m_out;
            std::string command = "/usr/bin/python3 " + tooltest::Quoted(oracle) + " read " + tooltest::Quoted(output) +
                                  " " + tooltest::Quoted(file) + " " + tooltest::Quoted(g[1]);
            for (const char* sz : c.shown)
                command += std::string(" ") + sz;
            const tooltest::SRun read = tooltest::Shell(command + " 2>&1");
            std::istringstream lines(read.m_out);
            int nCid = 0, nSame = 0, nLines = 0;
            double dWidth = 0, dAdvance = 0;
            while (lines >> nCid >> nSame >> dWidth >> dAdvance) {
                ++nLines;
                EXPECT_EQ(nSame, 1) << "CID " << nCid << " does not draw the glyph of its character";
                EXPECT_NEAR(dWidth, dAdvance, 1e-3) << "CID " << nCid;
            }
            EXPECT_EQ(nLines, static_cast<int>(c.shown.size())) << read.m_out;
        }
    }
    std::error_code ec;
    fs::remove_all(folder, ec);
}

// A bare CID-keyed CFF program (a subset of an installed font) that has no glyph for two of the
// CIDs shown: in the copy each of them reaches a glyph of its own (a copy of .notdef), since the
// program's charset gives every glyph one CID, and the run ends 0.
TEST(FontWidths, EveryShownCIDOfACidKeyedCffProgramGetsAGlyph) {
    const std::string psname = "NotoSansCJKjp-Regular";
    const std::string file = InstalledFontFile(psname);
    if (file.empty())
        GTEST_SKIP() << psname << " not installed";
    const std::string fixture = PDFA_TEST_SOURCE_DIR "/cid_cff_fixture.py";
    const fs::path folder = fs::temp_directory_path() / ("font-widths-cidcff-" + std::to_string(getpid()));
    fs::create_directories(folder);
    const std::string input = (folder / "in.pdf").string();
    const tooltest::SRun made = tooltest::Shell("/usr/bin/python3 " + tooltest::Quoted(fixture) + " missing " +
                                                tooltest::Quoted(input) + " " + tooltest::Quoted(file) + " " +
                                                psname + " 2>/dev/null");
    std::vector<int> shown;
    std::istringstream cids(made.m_out);
    for (int c = 0; cids >> c;)
        shown.push_back(c);
    ASSERT_GE(shown.size(), 4u) << made.m_out;
    for (const char* szLevel : {"pdfa-2b", "pdfa-1b"}) {
        SCOPED_TRACE(szLevel);
        const std::string output = (folder / (std::string(szLevel) + ".pdf")).string();
        const tooltest::SProcess run = Convert(input, output, szLevel);
        // The fixture's /DW of 1000 is not every glyph's advance: the program takes it as theirs,
        // nothing moves and the run ends 0; the post analysis finds nothing.
        EXPECT_EQ(run.m_nExit, 0) << run.m_out;
        EXPECT_EQ(run.m_out.find("Post analysis errors"), std::string::npos) << run.m_out;
        std::string command = "/usr/bin/python3 " + tooltest::Quoted(fixture) + " read " + tooltest::Quoted(output) +
                              " " + tooltest::Quoted(file) + " " + psname;
        for (int c : shown)
            command += " " + std::to_string(c) + "=-";
        const tooltest::SRun read = tooltest::Shell(command + " 2>&1");
        std::istringstream lines(read.m_out);
        int nCid = 0, nGlyph = 0, nLines = 0;
        double dWidth = 0, dAdvance = 0;
        while (lines >> nCid >> nGlyph >> dWidth >> dAdvance) {
            EXPECT_EQ(nCid, shown[static_cast<size_t>(nLines)]);
            ++nLines;
            EXPECT_EQ(nGlyph, 1) << "CID " << nCid << " reaches no glyph";
            EXPECT_NEAR(dWidth, dAdvance, 1e-3) << "CID " << nCid;
            EXPECT_NEAR(dWidth, 1000, 1e-3) << "CID " << nCid << ": the input's width";
        }
        EXPECT_EQ(static_cast<size_t>(nLines), shown.size()) << read.m_out;
    }
    std::error_code ec;
    fs::remove_all(folder, ec);
}

// The words pdftotext reads in a file.
std::vector<std::string> Words(const std::string& pdf) {
    std::istringstream in(tooltest::RunProcess({"/usr/bin/pdftotext", "-q", pdf, "-"}).m_out);
    std::vector<std::string> words;
    for (std::string w; in >> w;)
        words.push_back(w);
    return words;
}

// A simple font of each kind of program whose /Widths disagree with the program's advances: the
// program takes the widths as its advances (its own reading and fontTools' agree), so the copy
// needs no position corrections: the page looks and reads as before and the run ends 0. Two fonts
// of one descriptor that read a program each write one program with the advances of both. Where
// one glyph is shown under two codes of different widths, the second code keeps a correction,
// which the run reports (5); the page still looks as before. A TrueType program whose glyphs past
// its last long metric share that metric's advance ("monospaced") keeps the advances of the
// glyphs after the one given another: before, they all took the new advance ("l"'s), which the
// copy's widths did not say (the run ended 6).
TEST(FontWidths, SimpleFontProgramTakesTheDeclaredWidths) {
    if (tooltest::Shell("/usr/bin/python3 -c 'import fontTools' 2>/dev/null && qpdf --version >/dev/null 2>&1")
            .m_nExit != 0)
        GTEST_SKIP() << "fontTools or qpdf not installed";
    const std::string fixture = PDFA_TEST_SOURCE_DIR "/simple_widths_fixture.py";
    struct SCase {
        const char* szKind;
        const char* szLevel;
        const char* szOption; // "", "twice" (one glyph under two widths), "shared" (a second font) or
                              // "monospaced" (glyphs sharing the last long metric)
    };
    const SCase cases[] = {
        {"truetype", "pdfa-2b", ""},      {"cff", "pdfa-2b", ""},         {"opentype", "pdfa-2b", ""},
        {"type1", "pdfa-2b", ""},         {"truetype", "pdfa-1b", ""},    {"type1", "pdfa-1b", ""},
        {"cff", "pdfa-1b", ""},           {"cff", "pdfa-2b", "twice"},    {"truetype", "pdfa-2b", "twice"},
        {"type1", "pdfa-2b", "shared"},   {"cff", "pdfa-2b", "shared"},   {"truetype", "pdfa-2b", "shared"},
        {"truetype", "pdfa-2b", "monospaced"},
    };
    const fs::path folder = fs::temp_directory_path() / ("font-widths-simple-" + std::to_string(getpid()));
    fs::create_directories(folder);
    const auto read = [&](const std::string& pdf, const char* szFont) {
        std::map<int, std::vector<double>> shown; // code: width, advance, other advance
        std::istringstream lines(tooltest::Shell("/usr/bin/python3 " + tooltest::Quoted(fixture) + " read " +
                                                 tooltest::Quoted(pdf) + " " + szFont + " 2>&1")
                                     .m_out);
        int nCode = 0;
        double w = 0, a = 0, o = 0;
        while (lines >> nCode >> w >> a >> o)
            shown[nCode] = {w, a, o};
        return shown;
    };
    std::vector<std::string> basic;
    int nCase = 0;
    for (const SCase& c : cases) {
        const bool bTwice = std::string(c.szOption) == "twice", bShared = std::string(c.szOption) == "shared";
        const std::string name = std::string(c.szKind) + " " + c.szOption + ", " + c.szLevel;
        SCOPED_TRACE(name);
        const std::string stem = (folder / ("case" + std::to_string(nCase++))).string();
        const std::string input = stem + "-in.pdf", output = stem + "-out.pdf";
        if (std::string(c.szKind) == "type1" && !fs::exists("/usr/share/fonts/type1/urw-base35/NimbusSans-Regular.t1"))
            continue;
        ASSERT_EQ(tooltest::Shell("/usr/bin/python3 " + tooltest::Quoted(fixture) + " make " + tooltest::Quoted(input) +
                                  " " + c.szKind + " " + c.szOption + " 2>&1")
                      .m_nExit,
                  0);
        const tooltest::SProcess run = Convert(input, output, c.szLevel);
        EXPECT_EQ(run.m_nExit, bTwice ? 5 : 0) << run.m_out;
        EXPECT_EQ(run.m_out.find("do not match its font program") != std::string::npos, bTwice) << run.m_out;
        // The program's change is told, as information that makes no conversion error.
        EXPECT_NE(run.m_out.find("- The font program of font '"), std::string::npos) << run.m_out;
        if (std::string(c.szLevel) == "pdfa-1b")
            basic.push_back(output);
        for (const char* szFont : {"F1", "F2"}) {
            if (!bShared && std::string(szFont) == "F2")
                continue;
            SCOPED_TRACE(szFont);
            const auto before = read(input, szFont);
            ASSERT_EQ(before.size(), bShared ? (szFont[1] == '1' ? 4u : 3u) : bTwice ? 9u : 8u);
            // The fixture itself: the widths are not the advances.
            ASSERT_NE(before.begin()->second[0], before.begin()->second[1]);
            const auto after = read(output, szFont);
            ASSERT_EQ(after.size(), before.size()) << run.m_out;
            for (const auto& [nCode, v] : after) {
                SCOPED_TRACE(nCode);
                EXPECT_NEAR(v[1], v[0], 1e-3) << "the written width is the program's advance";
                EXPECT_NEAR(v[2], v[0], 1e-3) << "the program's two advances differ";
                // Code 200, the second code of "H", has the advance of the first.
                if (nCode != 200)
                    EXPECT_NEAR(v[0], before.at(nCode)[0], 0.25) << "the input's width";
            }
        }
        if (!bTwice)
            EXPECT_EQ(Words(output), Words(input));
        const convtest::SRgbPage pageBefore = convtest::RenderRgb(input, stem + "-in");
        const convtest::SRgbPage pageAfter = convtest::RenderRgb(output, stem + "-out");
        ASSERT_FALSE(pageBefore.pixels.empty());
        EXPECT_EQ(convtest::DifferingBlockShare(pageBefore, pageAfter), 0.0) << "the page looks different";
    }
    // PDFBox Preflight's second opinion on the PDF/A-1b outputs, which checks widths against programs.
    ExpectPreflightAccepts(basic);
    std::error_code ec;
    fs::remove_all(folder, ec);
}

// Widths beyond what any glyph or a 32-bit integer holds (a damaged font: 5e20 and -3e12) are
// compared and corrected as widths of a million units: the run reports the correction (5), the
// copy is valid, and the text before the damaged glyph stays where it was.
TEST(FontWidths, DamagedWidthsBeyondIntegersAreCorrected) {
    if (tooltest::Shell("/usr/bin/python3 -c 'import fontTools' 2>/dev/null").m_nExit != 0)
        GTEST_SKIP() << "fontTools not installed";
    const std::string fixture = PDFA_TEST_SOURCE_DIR "/simple_widths_fixture.py";
    const fs::path folder = fs::temp_directory_path() / ("font-widths-damaged-" + std::to_string(getpid()));
    fs::create_directories(folder);
    tooltest::SProcessLimits limits;
    limits.m_nSeconds = 120;
    const std::string converter = tooltest::ToolPath("pdfa-converter");
    for (const char* szKind : {"truetype", "cff"}) {
        SCOPED_TRACE(szKind);
        const std::string input = (folder / (std::string(szKind) + "-in.pdf")).string();
        const std::string output = (folder / (std::string(szKind) + "-out.pdf")).string();
        ASSERT_EQ(tooltest::Shell("/usr/bin/python3 " + tooltest::Quoted(fixture) + " make " + tooltest::Quoted(input) +
                                  " " + szKind + " damaged 2>&1")
                      .m_nExit,
                  0);
        const tooltest::SProcess run = tooltest::RunProcess({converter, input, output}, limits);
        std::ifstream logFile(output.substr(0, output.size() - 4) + "-log.txt");
        const std::string log((std::istreambuf_iterator<char>(logFile)), std::istreambuf_iterator<char>());
        EXPECT_EQ(run.m_nExit, 5) << log;
        EXPECT_NE(log.find("do not match its font program"), std::string::npos) << log;
        EXPECT_EQ(tooltest::RunProcess({converter, "-ma", output, (folder / "ma.pdf").string()}, limits).m_nExit, 0);
        const std::vector<std::string> words = Words(output);
        ASSERT_FALSE(words.empty());
        EXPECT_EQ(words.front(), Words(input).front());
    }
    std::error_code ec;
    fs::remove_all(folder, ec);
}

} // namespace fontwidths
