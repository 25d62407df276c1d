// Installed fonts standing in for fonts the input does not embed, end to end: small PDFs the
// tests write are converted by the conversion tool, and poppler reads the output's text, fonts
// and pages.
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "../../common/testregex.h"
#include "../../pdf/objects/reader_test_util.h"
#include "../../pdf/objects/tool_test_util.h"
#include "../render_util.h"
#include "text/encodings/encoding.h"

namespace fontsubst {

namespace fs = std::filesystem;

std::string Stream(const std::string& dict, const std::string& data) {
    return "<< " + dict + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
}

// One page with the resources and the content; further objects from 5 on.
std::string OnePage(const std::string& resources, const std::string& content,
                    const std::vector<std::string>& extra) {
    std::vector<std::string> bodies = {"<< /Type /Catalog /Pages 2 0 R >>",
                                       "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                       "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources " +
                                           resources + " /Contents 4 0 R >>",
                                       Stream("", content)};
    bodies.insert(bodies.end(), extra.begin(), extra.end());
    return readertest::MakePdf(bodies);
}

class FontSubstitution : public ::testing::Test {
protected:
    void SetUp() override {
        m_dir = fs::temp_directory_path() / ("fontsubst-" + std::to_string(::getpid()) + "-" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(m_dir);
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(m_dir, ec);
    }

    // Converts the PDF to PDF/A-2b: the tool's output lines.
    std::string Convert(const std::string& pdf) {
        std::ofstream(In(), std::ios::binary) << pdf;
        return ConvertIn({}).m_out;
    }
    // Converts In() to PDF/A-2b with the further arguments.
    tooltest::SProcess ConvertIn(const std::vector<std::string>& extra) {
        std::error_code ec;
        fs::remove(Out(), ec);
        tooltest::SProcessLimits limits;
        limits.m_nSeconds = 120;
        std::vector<std::string> args = {tooltest::ToolPath("pdfconvert"), In(), Out(), "--level", "pdfa-2b"};
        args.insert(args.end(), extra.begin(), extra.end());
        return tooltest::RunProcess(args, limits);
    }
    std::string In() const { return (m_dir / "in.pdf").string(); }
    std::string Out() const { return (m_dir / "out.pdf").string(); }
    std::string Text(const std::string& pdf) const {
        return tooltest::RunProcess({"/usr/bin/pdftotext", "-q", pdf, "-"}).m_out;
    }
    // The text without white space.
    static std::string Compact(std::string text) {
        std::erase_if(text, [](char c) { return c == ' ' || c == '\n' || c == '\f'; });
        return text;
    }
    // pdffonts' rows (after the two heading lines).
    std::vector<std::string> FontRows(const std::string& pdf) const {
        const std::string list = tooltest::Shell("pdffonts " + tooltest::Quoted(pdf) + " 2>/dev/null").m_out;
        std::vector<std::string> rows;
        size_t nPos = 0;
        for (int nLine = 0; nPos < list.size(); ++nLine) {
            const size_t nEnd = std::min(list.find('\n', nPos), list.size());
            if (nLine >= 2)
                rows.push_back(list.substr(nPos, nEnd - nPos));
            nPos = nEnd + 1;
        }
        return rows;
    }
    // The words and where they stand (their left edges), as poppler reads them.
    static std::vector<std::pair<std::string, double>> WordPositions(const std::string& pdf) {
        std::vector<std::pair<std::string, double>> list;
        const std::string bbox = tooltest::Shell("pdftotext -q -bbox " + tooltest::Quoted(pdf) + " -").m_out;
        for (const testregex::Groups& g : testregex::All(bbox, "xMin=\"([0-9.]+)\"[^>]*>([^<]*)</word>"))
            list.emplace_back(g[2], std::stod(g[1]));
        return list;
    }
    // The output's one font, a bare CFF program (pdffonts: Type 1C), read by fontTools: what the
    // script lines print with top, the program's Top DICT; empty, a failure added, when the
    // output has no such one font.
    std::string ReadCffProgram(const std::string& script) const {
        const std::vector<std::string> rows = FontRows(Out());
        testregex::Groups g;
        if (rows.size() != 1 || rows[0].find("Type 1C") == std::string::npos ||
            !testregex::Search(rows[0], "([0-9]+) +[0-9]+ *$", &g)) {
            ADD_FAILURE() << "not one bare CFF font: " << (rows.empty() ? std::string("none") : rows[0]);
            return "";
        }
        const std::string program = (m_dir / "font.cff").string();
        tooltest::Shell("mutool show -b " + tooltest::Quoted(Out()) + " " + g[1] + "/FontDescriptor/FontFile3 > " +
                        tooltest::Quoted(program) + " 2>/dev/null");
        return tooltest::Shell("/usr/bin/python3 -c '\n"
                               "import io, sys\n"
                               "from fontTools.cffLib import CFFFontSet\n"
                               "from fontTools.pens.boundsPen import BoundsPen\n"
                               "cff = CFFFontSet()\n"
                               "cff.decompile(io.BytesIO(open(sys.argv[1], \"rb\").read()), None)\n"
                               "top = cff.topDictIndex[0]\n" +
                               script + "' " + tooltest::Quoted(program) + " 2>&1")
            .m_out;
    }
    // Dark pixels of the first page at 72 dpi.
    size_t DarkPixels(const std::string& pdf, const char* szBase) const {
        const std::vector<unsigned char> pixels = convtest::RenderGray(pdf, (m_dir / szBase).string());
        size_t n = 0;
        for (unsigned char p : pixels)
            n += p < 128 ? 1 : 0;
        return n;
    }

    fs::path m_dir;
};

// A font set by a graphics state (gs with a /Font entry) and no Tf: the text is drawn with the
// font, which is embedded, also when the graphics state is set again and inside a form.
TEST_F(FontSubstitution, FontOfAGraphicsStateIsCarriedAndEmbedded) {
    const std::string courier =
        "<< /Type /Font /Subtype /Type1 /BaseFont /Courier /Encoding /WinAnsiEncoding >>";
    const std::string form = "/GS1 gs BT 72 600 Td (Set in a form) Tj ET";
    const std::string pdf = OnePage("<< /ExtGState << /GS1 6 0 R >> /XObject << /X1 7 0 R >> >>",
                                    "/GS1 gs BT 72 700 Td (Courier from a state) Tj ET\n"
                                    "q /GS1 gs BT 72 650 Td (Set again) Tj ET Q /X1 Do",
                                    {courier, "<< /Type /ExtGState /Font [5 0 R 24] /LW 2 >>",
                                     Stream("/Type /XObject /Subtype /Form /BBox [0 0 612 792] /Resources << "
                                            "/ExtGState << /GS1 6 0 R >> >>",
                                            form)});
    const std::string log = Convert(pdf);
    ASSERT_NE(log.find("converted successfully"), std::string::npos) << log;
    const std::string text = Text(Out());
    for (const char* szLine : {"Courier from a state", "Set again", "Set in a form"})
        EXPECT_NE(text.find(szLine), std::string::npos) << szLine << "\n" << text;
    const std::vector<std::string> rows = FontRows(Out());
    ASSERT_FALSE(rows.empty());
    for (const std::string& row : rows)
        EXPECT_NE(row.find(" yes "), std::string::npos) << "not embedded: " << row;
    // The glyphs are drawn at the state's size: about as many dark pixels as the input has (the
    // substitute is a heavier design).
    const size_t nIn = DarkPixels(In(), "in"), nOut = DarkPixels(Out(), "out");
    EXPECT_GT(nIn, 500u);
    EXPECT_GT(nOut, nIn / 2);
    EXPECT_LT(nOut, nIn * 2);
}

// Simple fonts the input does not embed (Type 1, with differences that name glyphs outside the
// glyph list and no base encoding), drawn by installed TrueType programs: written as
// non-symbolic TrueType fonts, their encodings take that kind's rules, so the run passes its
// post analysis. Small made-up fonts of this kind reach a WinAnsi encoding on another path;
// this real file's fonts had their differences copied as they were.
TEST_F(FontSubstitution, TrueTypeSubstituteGetsAnEncodingSuchFontsMayHave) {
    const std::string file = std::string(PDFA_SHARED_DIR) + "/realworld/pdfjs/issue6127.pdf";
    if (!fs::exists(file))
        GTEST_SKIP() << file << " not found";
    std::error_code ec;
    fs::copy_file(file, In(), fs::copy_options::overwrite_existing, ec);
    ASSERT_FALSE(ec) << ec.message();
    tooltest::SProcessLimits limits;
    limits.m_nSeconds = 120;
    const tooltest::SProcess run =
        tooltest::RunProcess({tooltest::ToolPath("pdfconvert"), In(), Out(), "--level", "pdfa-2b"}, limits);
    EXPECT_EQ(run.m_out.find("Post analysis errors"), std::string::npos) << run.m_out;
    EXPECT_NE(run.m_out.find("Post analysis for"), std::string::npos) << run.m_out;
    bool bSwiss = false;
    for (const std::string& row : FontRows(Out()))
        if (row.find("SWISS_742") != std::string::npos) {
            bSwiss = true;
            EXPECT_NE(row.find("TrueType"), std::string::npos) << row;
        }
    EXPECT_TRUE(bSwiss);
}

// A composite font over Japanese CIDs that is not embedded, drawn by a substitute.
std::string JapaneseFont(const std::string& baseFont, int nDescendant) {
    return "<< /Type /Font /Subtype /Type0 /BaseFont /" + baseFont +
           " /Encoding /90ms-RKSJ-H /DescendantFonts [" + std::to_string(nDescendant) + " 0 R] >>";
}
std::string JapaneseDescendant(const std::string& baseFont, int nDescriptor) {
    return "<< /Type /Font /Subtype /CIDFontType0 /BaseFont /" + baseFont +
           " /CIDSystemInfo << /Registry (Adobe) /Ordering (Japan1) /Supplement 2 >> /DW 1180 "
           "/FontDescriptor " +
           std::to_string(nDescriptor) + " 0 R >>";
}
std::string JapaneseDescriptor(const std::string& baseFont) {
    return "<< /Type /FontDescriptor /FontName /" + baseFont +
           " /Flags 6 /FontBBox [0 -141 1000 859] /ItalicAngle 0 /Ascent 859 /Descent -141 /CapHeight 709 "
           "/StemV 80 >>";
}

// Two composite fonts over one descriptor that a Japanese installed font stands in for, each
// showing a few characters (Shift-JIS codes) at a width wider than the substitute's glyphs: the
// output is small, each font's program holds .notdef and the glyphs its text shows, no more, at
// the font's width (no corrections in the text split its words), and the text reads and draws
// as in the input.
TEST_F(FontSubstitution, SubstitutedJapaneseFontsKeepTheirShownGlyphs) {
    if (!fs::exists("/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc"))
        GTEST_SKIP() << "fonts not installed";
    // 日本語 and テスト, then 本 again in the second font.
    const std::string pdf =
        OnePage("<< /Font << /F1 5 0 R /F2 8 0 R >> >>",
                "BT /F1 24 Tf 72 700 Td <93FA967B8CEA> Tj ET BT /F2 24 Tf 72 650 Td <836583588367967B> Tj ET",
                {JapaneseFont("HeiseiMin-W3", 6), JapaneseDescendant("HeiseiMin-W3", 7),
                 JapaneseDescriptor("HeiseiMin-W3"), JapaneseFont("HeiseiMin-W3", 9),
                 JapaneseDescendant("HeiseiMin-W3", 7)});
    const std::string log = Convert(pdf);
    ASSERT_NE(log.find("converted successfully"), std::string::npos) << log;
    EXPECT_LT(fs::file_size(Out()), 100u * 1024u);
    const std::string text = Text(Out());
    EXPECT_NE(text.find("日本語"), std::string::npos) << text;
    EXPECT_NE(text.find("テスト本"), std::string::npos) << text;
    EXPECT_EQ(Compact(text), Compact(Text(In())));
    const std::string qdf =
        tooltest::Shell("qpdf --qdf --object-streams=disable " + tooltest::Quoted(Out()) + " - 2>/dev/null")
            .m_out;
    EXPECT_FALSE(testregex::Search(qdf, "<[0-9a-f]+> *-?[0-9.]+ *<[0-9a-f]+>", nullptr))
        << "positions corrected in the text";
    EXPECT_NE(qdf.find("<93fa967b8cea>"), std::string::npos);
    // The glyphs of each program, read by fontTools: .notdef and one per shown character.
    const fs::path extract = m_dir / "extract";
    fs::create_directories(extract);
    tooltest::Shell("cd " + tooltest::Quoted(extract.string()) + " && mutool extract " +
                    tooltest::Quoted(Out()) + " >/dev/null 2>&1");
    const std::string counts = tooltest::Shell("/usr/bin/python3 -c '\n"
                                               "import sys, glob\n"
                                               "from fontTools.cffLib import CFFFontSet\n"
                                               "from fontTools.ttLib import TTFont\n"
                                               "for path in sorted(glob.glob(sys.argv[1] + \"/*\")):\n"
                                               "    if path.endswith(\".cff\") or path.endswith(\".cid\"):\n"
                                               "        cff = CFFFontSet()\n"
                                               "        cff.decompile(open(path, \"rb\"), None)\n"
                                               "        print(len(cff[cff.fontNames[0]].CharStrings))\n"
                                               "    elif path.endswith(\".otf\"):\n"
                                               "        print(len(TTFont(path).getGlyphOrder()))\n"
                                               "' " +
                                               tooltest::Quoted(extract.string()) + " 2>&1")
                                   .m_out;
    EXPECT_EQ(counts, "4\n5\n") << counts;
    const size_t nIn = DarkPixels(In(), "in"), nOut = DarkPixels(Out(), "out");
    EXPECT_GT(nIn, 500u);
    EXPECT_GT(nOut, nIn / 2);
    EXPECT_LT(nOut, nIn * 2);
}

const std::string kSupplementaryFixture = PDFA_TEST_SOURCE_DIR "/supplementary_fixture.py";
const std::string kDrawnScript = PDFA_TEST_SOURCE_DIR "/truetype_codes.py";

// A composite font the input does not embed shows a character above the basic plane (U+2555B),
// whose Unicode is a surrogate pair, and a Latin one. The only installed font (made by the
// fixture) has a glyph for it in its format 12 character map alone: the font stands in, and
// the pair's character reaches that glyph. Through a CNS1 encoding (no ToUnicode stream) the
// glyphs follow the characters, and so they do through Identity-H with a ToUnicode stream, whose
// CIDs name no character of their own (as poppler and MuPDF draw the input; before, the stand-in
// drew the glyphs of the CIDs' numbers, reported as unclear text).
TEST_F(FontSubstitution, CharactersAboveTheBasicPlaneFindTheirGlyphInTheStandIn) {
    const fs::path fonts = m_dir / "fonts";
    fs::create_directories(fonts);
    const std::string fixture = "/usr/bin/python3 " + tooltest::Quoted(kSupplementaryFixture);
    ASSERT_EQ(tooltest::Shell(fixture + " font " + tooltest::Quoted(fonts.string()) + " 2>&1").m_nExit, 0);
    struct SCase {
        const char* szCase;
        int nExit;
        const char* szDrawn;  // the box numbers of the glyphs drawn, in order (null: not asked)
        const char* szReport; // a line the run reports
    };
    const SCase kCases[] = {
        {"utf16", 0, "5\n1\n", nullptr},
        {"tounicode", 0, "5\n1\n", nullptr},
    };
    for (const SCase& c : kCases) {
        SCOPED_TRACE(c.szCase);
        ASSERT_EQ(tooltest::Shell(fixture + " pdf " + c.szCase + " " + tooltest::Quoted(In()) + " 2>&1").m_nExit, 0);
        const tooltest::SProcess run = ConvertIn({"--font-dir", fonts.string()});
        ASSERT_EQ(run.m_nExit, c.nExit) << run.m_out << run.m_err;
        EXPECT_NE(run.m_out.find("Substitute font 'PMingLiU' with 'SupplementaryBoxes'"), std::string::npos)
            << run.m_out;
        if (c.szReport != nullptr)
            EXPECT_NE(run.m_out.find(c.szReport), std::string::npos) << run.m_out;
        EXPECT_EQ(Compact(Text(Out())), "\xF0\xA5\x95\x9B" "A");
        if (c.szDrawn != nullptr)
            EXPECT_EQ(tooltest::Shell("/usr/bin/python3 " + tooltest::Quoted(kDrawnScript) + " drawn " +
                                      tooltest::Quoted(Out()) + " 2>&1")
                          .m_out,
                      c.szDrawn);
    }
}

const char* const kOpenSymbol = "/usr/share/fonts/truetype/libreoffice/opens___.ttf";

// The codes of a table ("code unicode meaning" a line) whose name's Unicode the (3,1) map of
// the output's program (the font of the pdffonts row) gives no glyph, or a glyph other than
// OpenSymbol's for the code's meaning, or .notdef; empty when each code is drawn so.
std::string FontSubstitutionOpenSymbolMismatches(const fs::path& dir, const std::string& out, const std::string& row,
                                                 const std::string& table) {
    testregex::Groups g;
    if (!testregex::Search(row, "([0-9]+) +[0-9]+ *$", &g))
        return "no object number in " + row;
    const std::string number = g[1];
    tooltest::Shell("mutool show -b " + tooltest::Quoted(out) + " " + number +
                    "/FontDescriptor/FontFile2 > " + tooltest::Quoted((dir / "out.ttf").string()) +
                    " 2>/dev/null");
    const std::string encoding =
        tooltest::Shell("mutool show " + tooltest::Quoted(out) + " " + number + "/Encoding 2>/dev/null").m_out;
    if (encoding.find("/Differences") == std::string::npos)
        return "no differences in " + encoding;
    std::ofstream((dir / "table.txt").string()) << table;
    return tooltest::Shell("/usr/bin/python3 -c '\n"
                           "import sys\n"
                           "from fontTools.ttLib import TTFont\n"
                           "from fontTools.pens.recordingPen import RecordingPen\n"
                           "out, ref = TTFont(sys.argv[1]), TTFont(sys.argv[2])\n"
                           "outMap = out[\"cmap\"].getcmap(3, 1).cmap\n"
                           "refMap = ref.getBestCmap()\n"
                           "def outline(font, name):\n"
                           "    pen = RecordingPen()\n"
                           "    font.getGlyphSet()[name].draw(pen)\n"
                           "    return pen.value\n"
                           "notdef = outline(ref, \".notdef\")\n"
                           "for line in open(sys.argv[3]):\n"
                           "    code, unicode, meaning = map(int, line.split())\n"
                           "    glyph = outMap.get(unicode)\n"
                           "    drawn = outline(out, glyph) if glyph else None\n"
                           "    if glyph is None:\n"
                           "        print(code, \"without a glyph\")\n"
                           "    elif meaning in refMap:\n"
                           "        if drawn != outline(ref, refMap[meaning]):\n"
                           "            print(code, \"drawn with another glyph than\", refMap[meaning])\n"
                           "    elif not drawn or drawn == notdef:\n"
                           "        print(code, \"not drawn\")\n"
                           "' " +
                           tooltest::Quoted((dir / "out.ttf").string()) + " " + kOpenSymbol + " " +
                           tooltest::Quoted((dir / "table.txt").string()) + " 2>&1")
        .m_out;
}

// A Symbol font that is not embedded shows every code of its encoding: the installed font that
// stands in for it (OpenSymbol, laid out by Unicode) draws each code with the glyph of the
// code's character, which viewers find by the code's glyph name; where OpenSymbol lacks the
// character (the private-use pieces of Symbol, the fraction slash) the code is still drawn.
// The text and the look stay as in the input.
TEST_F(FontSubstitution, SymbolCodesReachTheirGlyphsInTheSubstitute) {
    if (!fs::exists(kOpenSymbol))
        GTEST_SKIP() << "OpenSymbol not installed";
    // Per code with a name: the Unicode of its name and the character the code stands for
    // (Symbol's Delta, Omega and mu are the Greek letters, not the math signs of their names).
    std::string content, table;
    for (int nRow = 2; nRow < 16; ++nRow) {
        std::string hex;
        for (int c = 16 * nRow; c < 16 * nRow + 16; ++c) {
            const char* szName = PDF::g_symbolEncoding.GetGlyphName(c);
            unsigned short units[2] = {0, 0};
            // (Poppler's own Symbol encoding, which reads the input, lacks the later Euro at 0xA0.)
            if (c == 0xA0 || szName == nullptr || *szName == 0 ||
                PDF::g_symbolEncoding.GetUnicode(static_cast<unsigned short>(c), units, 2) != 1)
                continue;
            const std::string name = szName;
            const unsigned nMeaning = name == "Delta"   ? 0x394
                                      : name == "Omega" ? 0x3A9
                                      : name == "mu"    ? 0x3BC
                                                        : units[0];
            char sz[64];
            std::snprintf(sz, sizeof sz, "%02X", c);
            hex += sz;
            std::snprintf(sz, sizeof sz, "%d %u %u\n", c, static_cast<unsigned>(units[0]), nMeaning);
            table += sz;
        }
        if (!hex.empty())
            content += "BT /F1 14 Tf 40 " + std::to_string(760 - 40 * nRow) + " Td <" + hex + "> Tj ET\n";
    }
    ASSERT_GT(std::count(table.begin(), table.end(), '\n'), 180);
    const std::string pdf = OnePage("<< /Font << /F1 5 0 R >> >>", content,
                                    {"<< /Type /Font /Subtype /Type1 /BaseFont /Symbol >>"});
    const std::string log = Convert(pdf);
    ASSERT_NE(log.find("converted successfully"), std::string::npos) << log;
    const std::vector<std::string> rows = FontRows(Out());
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_NE(rows[0].find("OpenSymbol"), std::string::npos) << rows[0];
    EXPECT_NE(rows[0].find(" yes "), std::string::npos) << rows[0];
    // The output's program and encoding, read by fontTools: each code's name (the differences
    // over WinAnsiEncoding, as the output gives them) leads by its Unicode through the (3,1)
    // character map to a glyph whose outline is OpenSymbol's for the code's character.
    const std::string mismatches = FontSubstitutionOpenSymbolMismatches(m_dir, Out(), rows[0], table);
    EXPECT_EQ(mismatches, "");
    // The text reads as the input's (poppler reads both by the glyph names).
    EXPECT_EQ(Compact(Text(Out())), Compact(Text(In())));
    EXPECT_LT(convtest::DifferingBlockShare(convtest::RenderRgb(In(), (m_dir / "in").string()),
                                            convtest::RenderRgb(Out(), (m_dir / "out").string())),
              0.02);
}

// Names that stand for two characters (the micro sign and the Greek mu, the ohm sign and Omega,
// the increment and Delta, the fraction slash and the division slash) in a Symbol font that is
// not embedded, whose substitute OpenSymbol has only the second of each: every code is drawn
// with OpenSymbol's glyph of the second, which the output's character map gives the name's
// glyph-list character, also where the output's encoding names it twice (the Differences' mu
// and WinAnsiEncoding's at 0xB5, whose second copy of the glyph took the character from the
// first: a .notdef box and a post analysis error).
TEST_F(FontSubstitution, DoubledNamesReachTheSubstitutesGlyphOfTheirOtherCharacter) {
    if (!fs::exists(kOpenSymbol))
        GTEST_SKIP() << "OpenSymbol not installed";
    struct SRow {
        const char* szName;
        unsigned nListed;  // the glyph list's character
        unsigned nMeaning; // the one OpenSymbol has
    };
    const SRow kRows[] = {{"mu", 0xB5, 0x3BC}, {"Omega", 0x2126, 0x3A9}, {"Delta", 0x2206, 0x394},
                          {"fraction", 0x2044, 0x2215}, {"degree", 0xB0, 0xB0}};
    std::string differences = "1", hex, table;
    for (std::size_t k = 0; k < std::size(kRows); ++k) {
        differences += std::string(" /") + kRows[k].szName;
        char sz[64];
        std::snprintf(sz, sizeof sz, "%02zX", k + 1);
        hex += sz;
        std::snprintf(sz, sizeof sz, "%zu %u %u\n", k + 1, kRows[k].nListed, kRows[k].nMeaning);
        table += sz;
    }
    const std::string pdf =
        OnePage("<< /Font << /F1 5 0 R >> >>", "BT /F1 30 Tf 10 700 Td <" + hex + "> Tj ET\n",
                {"<< /Type /Font /Subtype /Type1 /BaseFont /Symbol /Encoding 6 0 R >>",
                 "<< /Type /Encoding /Differences [" + differences + "] >>"});
    const std::string log = Convert(pdf);
    ASSERT_NE(log.find("converted successfully"), std::string::npos) << log;
    const std::vector<std::string> rows = FontRows(Out());
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_NE(rows[0].find("OpenSymbol"), std::string::npos) << rows[0];
    EXPECT_EQ(FontSubstitutionOpenSymbolMismatches(m_dir, Out(), rows[0], table), "");
    EXPECT_EQ(Compact(Text(Out())), Compact(Text(In())));
}

// The widths of an installed program that stands in for fonts the input does not embed: one
// page shows text in fonts whose widths are far from the substitute's (two simple fonts over one
// descriptor with widths of their own, a composite font with its /W). Each font's embedded
// program advances the glyph of each shown character by the width the input gives, so the text
// needs no position corrections: the words read and stand as in the input.
struct SWidthCase {
    const char* m_szName;
    std::string m_resources;
    std::string m_content;
    std::vector<std::string> m_objects;
    // Per output font, its shown characters (the CIDs of a composite font) with the widths the
    // input gives them.
    std::vector<std::vector<std::pair<unsigned, int>>> m_advances;
};

std::string SimpleArial(int nFrom, int nTo, int nWidth, int nDescriptor) {
    std::string widths;
    for (int c = nFrom; c <= nTo; ++c)
        widths += std::to_string(nWidth) + " ";
    return "<< /Type /Font /Subtype /TrueType /BaseFont /Arial /Encoding /WinAnsiEncoding /FirstChar " +
           std::to_string(nFrom) + " /LastChar " + std::to_string(nTo) + " /Widths [" + widths +
           "] /FontDescriptor " + std::to_string(nDescriptor) + " 0 R >>";
}

const char* const kArialDescriptor = "<< /Type /FontDescriptor /FontName /Arial /Flags 32 /FontBBox [-665 -325 2000 "
                                     "1040] /ItalicAngle 0 /Ascent 905 /Descent -212 /CapHeight 716 /StemV 80 >>";

std::vector<std::pair<unsigned, int>> Advances(const std::string& text, int nWidth) {
    std::vector<std::pair<unsigned, int>> advances;
    for (char c : text)
        if (std::find(advances.begin(), advances.end(), std::make_pair(static_cast<unsigned>(c), nWidth)) ==
            advances.end())
            advances.emplace_back(static_cast<unsigned>(c), nWidth);
    return advances;
}

std::vector<SWidthCase> WidthCases() {
    std::vector<SWidthCase> cases;
    cases.push_back({"simple fonts of one descriptor",
                     "<< /Font << /F1 5 0 R /F2 6 0 R >> >>",
                     "BT /F1 12 Tf 72 700 Td (Hello World 57) Tj ET BT /F2 12 Tf 72 650 Td [(tilt text103)] TJ ET",
                     {SimpleArial(32, 126, 600, 7), SimpleArial(32, 126, 480, 7), kArialDescriptor},
                     {Advances("Hello World57", 600), Advances("tilt ext103", 480)}});
    // CIDs 43, 72, 79, 82 show H, e, l, o (by the ToUnicode map and Arial's glyph numbers), each
    // at a width of its own.
    const std::string toUnicode =
        "/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CMapName /T def /CIDSystemInfo << "
        "/Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def 1 begincodespacerange <0000> <FFFF> "
        "endcodespacerange 4 beginbfchar <002B> <0048> <0048> <0065> <004F> <006C> <0052> <006F> endbfchar "
        "endcmap CMapName currentdict /CMap defineresource pop end end";
    cases.push_back({"composite font",
                     "<< /Font << /F1 5 0 R >> >>",
                     "BT /F1 12 Tf 72 700 Td <002B0048004F004F0052> Tj 0 -20 Td [<004F0052002B0048>] TJ ET",
                     {"<< /Type /Font /Subtype /Type0 /BaseFont /Arial /Encoding /Identity-H /DescendantFonts [6 0 R] "
                      "/ToUnicode 8 0 R >>",
                      "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /Arial /CIDSystemInfo << /Registry (Adobe) "
                      "/Ordering (Identity) /Supplement 0 >> /FontDescriptor 7 0 R /W [43 [700] 72 [650] 79 [300] 82 [640]] >>",
                      kArialDescriptor, Stream("", toUnicode)},
                     {{{43, 700}, {72, 650}, {79, 300}, {82, 640}}}});
    // Every CID at the default width of a fixed-pitch font: its substitute's advance (1229/2048 em)
    // is no whole number, yet the default width must read as the input's, or the second word
    // stands where an advance of 1000 puts it.
    const std::string spaced =
        "/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CMapName /T def /CIDSystemInfo << "
        "/Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def 1 begincodespacerange <0000> <FFFF> "
        "endcodespacerange 5 beginbfchar <0003> <0020> <002B> <0048> <0048> <0065> <004F> <006C> <0052> <006F> "
        "endbfchar endcmap CMapName currentdict /CMap defineresource pop end end";
    cases.push_back({"composite font of the default width only",
                     "<< /Font << /F1 5 0 R >> >>",
                     "BT /F1 12 Tf 72 700 Td <002B0048004F004F00520003002B00480003004F0052> Tj ET",
                     {"<< /Type /Font /Subtype /Type0 /BaseFont /CourierNewPSMT /Encoding /Identity-H "
                      "/DescendantFonts [6 0 R] /ToUnicode 8 0 R >>",
                      "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /CourierNewPSMT /CIDSystemInfo << /Registry "
                      "(Adobe) /Ordering (Identity) /Supplement 0 >> /FontDescriptor 7 0 R /DW 600 >>",
                      "<< /Type /FontDescriptor /FontName /CourierNewPSMT /Flags 33 /FontBBox [-122 -680 623 1021] "
                      "/ItalicAngle 0 /Ascent 833 /Descent -300 /CapHeight 571 /StemV 80 >>",
                      Stream("", spaced)},
                     {{{3, 600}, {43, 600}, {72, 600}, {79, 600}, {82, 600}}}});
    return cases;
}

TEST_F(FontSubstitution, SubstitutesAdvanceByTheInputWidths) {
    if (tooltest::Shell("/usr/bin/python3 -c 'import fontTools' 2>&1").m_nExit != 0)
        GTEST_SKIP() << "fontTools not installed";
    for (const SWidthCase& test : WidthCases()) {
        SCOPED_TRACE(test.m_szName);
        const std::string log = Convert(OnePage(test.m_resources, test.m_content, test.m_objects));
        ASSERT_NE(log.find("converted successfully"), std::string::npos) << log;
        const std::string qdf =
            tooltest::Shell("qpdf --qdf --object-streams=disable " + tooltest::Quoted(Out()) + " - 2>/dev/null")
                .m_out;
        EXPECT_FALSE(testregex::Search(qdf, "[)>] *-?[0-9.]+ *[(<][^\\]\\n]*\\] *TJ", nullptr))
            << "positions corrected in the text";
        const auto in = WordPositions(In()), out = WordPositions(Out());
        ASSERT_EQ(out.size(), in.size());
        for (size_t i = 0; i < in.size(); ++i) {
            EXPECT_EQ(out[i].first, in[i].first);
            EXPECT_NEAR(out[i].second, in[i].second, 0.1) << in[i].first;
        }
        // Each output font's program, read by fontTools: the glyph of each shown character
        // advances by the input's width. Every expected font is met by one output font.
        const std::vector<std::string> rows = FontRows(Out());
        ASSERT_EQ(rows.size(), test.m_advances.size());
        std::string expected;
        for (const auto& font : test.m_advances) {
            for (const auto& [nUnicode, nWidth] : font)
                expected += std::to_string(nUnicode) + ":" + std::to_string(nWidth) + " ";
            expected += "\n";
        }
        std::ofstream((m_dir / "expected.txt").string()) << expected;
        std::vector<int> matched;
        for (size_t i = 0; i < rows.size(); ++i) {
            testregex::Groups g;
            ASSERT_TRUE(testregex::Search(rows[i], "([0-9]+) +[0-9]+ *$", &g)) << rows[i];
            const bool bComposite = rows[i].find("CID TrueType") != std::string::npos;
            const std::string program = (m_dir / ("font" + std::to_string(i) + ".ttf")).string();
            const std::string font = g[1] + (bComposite ? "/DescendantFonts/1" : "");
            tooltest::Shell("mutool show -b " + tooltest::Quoted(Out()) + " " + font + "/FontDescriptor/FontFile2 > " +
                            tooltest::Quoted(program) + " 2>/dev/null");
            // A composite font's glyphs by CID: its CIDToGIDMap stream, else the identity.
            const std::string cidMap = (m_dir / ("map" + std::to_string(i))).string();
            tooltest::Shell(bComposite ? "mutool show -b " + tooltest::Quoted(Out()) + " " + font + "/CIDToGIDMap > " +
                                             tooltest::Quoted(cidMap) + " 2>/dev/null"
                                       : "printf unicode > " + tooltest::Quoted(cidMap));
            const std::string match =
                tooltest::Shell("/usr/bin/python3 -c '\n"
                                "import sys\n"
                                "from fontTools.ttLib import TTFont\n"
                                "font = TTFont(sys.argv[1])\n"
                                "order, hmtx = font.getGlyphOrder(), font[\"hmtx\"]\n"
                                "upem = font[\"head\"].unitsPerEm\n"
                                "data = open(sys.argv[3], \"rb\").read()\n"
                                "if data == b\"unicode\":\n"
                                "    glyph = font.getBestCmap().get\n"
                                "elif data.startswith(b\"/Identity\"):\n"
                                "    glyph = lambda cid: order[cid] if cid < len(order) else None\n"
                                "else:\n"
                                "    glyph = lambda cid: order[data[2 * cid] * 256 + data[2 * cid + 1]]\n"
                                "for n, line in enumerate(open(sys.argv[2])):\n"
                                "    pairs = [tuple(map(int, p.split(\":\"))) for p in line.split()]\n"
                                "    if all(glyph(k) and abs(hmtx[glyph(k)][0] * 1000 / upem - w) < 0.5 "
                                "for k, w in pairs):\n"
                                "        print(n)\n"
                                "' " +
                                tooltest::Quoted(program) + " " + tooltest::Quoted((m_dir / "expected.txt").string()) +
                                " " + tooltest::Quoted(cidMap) + " 2>&1")
                    .m_out;
            EXPECT_TRUE(testregex::Match(match, "[0-9]+\n")) << rows[i] << "\n" << match;
            matched.push_back(std::atoi(match.c_str()));
        }
        std::sort(matched.begin(), matched.end());
        for (size_t i = 0; i < matched.size(); ++i)
            EXPECT_EQ(matched[i], static_cast<int>(i));
    }
}

// Simple fonts the input does not embed whose installed font of the same name has CFF outlines
// (subroutines give most of their glyphs' widths): the embedded program advances each shown
// glyph by the width the input gives, as a TrueType stand-in does, so the text needs no position
// corrections and its words read and stand as in the input.
TEST_F(FontSubstitution, CffProgramsOfTheFontsNameAdvanceByTheInputWidths) {
    if (tooltest::Shell("/usr/bin/python3 -c 'import fontTools' 2>&1").m_nExit != 0)
        GTEST_SKIP() << "fontTools not installed";
    int nRun = 0;
    for (const char* szName : {"NimbusSans-Regular", "P052-Roman", "Z003-MediumItalic"}) {
        SCOPED_TRACE(szName);
        const std::string file =
            tooltest::Shell(std::string("fc-list -f '%{file}\\n' ':postscriptname=") + szName + "' | grep '[.]otf$'").m_out;
        if (file.empty())
            continue;
        ++nRun;
        std::string widths;
        for (int c = 32; c <= 126; ++c)
            widths += c == 'l' ? "300 " : "600 ";
        const std::string name = szName;
        const std::string log = Convert(OnePage(
            "<< /Font << /F1 5 0 R >> >>", "BT /F1 24 Tf 72 700 Td (Hello world) Tj ET",
            {"<< /Type /Font /Subtype /Type1 /BaseFont /" + name +
                 " /Encoding /WinAnsiEncoding /FirstChar 32 /LastChar 126 /Widths [" + widths +
                 "] /FontDescriptor 6 0 R >>",
             "<< /Type /FontDescriptor /FontName /" + name +
                 " /Flags 32 /FontBBox [-200 -300 1200 1000] /ItalicAngle 0 /Ascent 900 /Descent -200 /CapHeight 700 "
                 "/StemV 80 >>"}));
        ASSERT_NE(log.find("converted successfully"), std::string::npos) << log;
        EXPECT_EQ(log.find("Corrupt"), std::string::npos) << log;
        const std::string qdf =
            tooltest::Shell("qpdf --qdf --object-streams=disable " + tooltest::Quoted(Out()) + " - 2>/dev/null").m_out;
        EXPECT_FALSE(testregex::Search(qdf, "[)>] *-?[0-9.]+ *[(<][^\\]\\n]*\\] *TJ", nullptr))
            << "positions corrected in the text";
        const auto in = WordPositions(In()), out = WordPositions(Out());
        ASSERT_EQ(out.size(), 2u);
        ASSERT_EQ(out.size(), in.size());
        for (size_t i = 0; i < in.size(); ++i) {
            EXPECT_EQ(out[i].first, in[i].first);
            EXPECT_NEAR(out[i].second, in[i].second, 0.1) << in[i].first;
        }
        // The embedded CFF program, read by fontTools: the advance of each shown glyph.
        const std::string advances = ReadCffProgram("for n in \"H e l o space w r d\".split():\n"
                                                    "    cs = top.CharStrings[n]\n"
                                                    "    cs.draw(BoundsPen(None))\n"
                                                    "    print(n, cs.width)\n");
        EXPECT_EQ(advances, "H 600\ne 600\nl 300\no 600\nspace 600\nw 600\nr 600\nd 600\n");
    }
    if (nRun == 0)
        GTEST_SKIP() << "the URW OpenType fonts are not installed";
}

// Simple fonts the input does not embed and gives no /Widths (nor standard metrics) keep their
// text: viewers draw them with the advances of the font that stands in, and so does the output,
// whose widths are the substitute's; a symbolic TrueType font among them is drawn through the
// standard encoding, as viewers draw it. One that nothing stands in for loses its text, and the
// run says so, but the output is still made.
TEST_F(FontSubstitution, FontsWithoutWidthsKeepTheirText) {
    const std::string toUnicode =
        "/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CMapName /T def /CMapType 2 def 1 "
        "begincodespacerange <00> <FF> endcodespacerange 1 beginbfrange <20> <7E> <0020> endbfrange endcmap "
        "CMapName currentdict /CMap defineresource pop end end";
    const struct {
        const char* szName;
        std::string font;
        bool bKept;
    } cases[] = {
        {"Type 1 without metrics or descriptor", "<< /Type /Font /Subtype /Type1 /BaseFont /Monaco >>", true},
        {"symbolic TrueType with a first code, no widths",
         "<< /Type /Font /Subtype /TrueType /BaseFont /Tahoma /FirstChar 32 /LastChar 255 /ToUnicode 6 0 R >>", true},
        {"TrueType with an encoding", "<< /Type /Font /Subtype /TrueType /BaseFont /Verdana /Encoding /WinAnsiEncoding >>",
         true},
        {"symbolic TrueType without encoding", "<< /Type /Font /Subtype /TrueType /BaseFont /Wingdings >>", true},
        {"symbolic TrueType whose glyph names nothing knows",
         "<< /Type /Font /Subtype /TrueType /BaseFont /Wingdings /Encoding << /Differences [32 /q1 /q2 72 /q3 100 /q4 "
         "/q5 108 /q6 111 /q7 114 /q8 119 /q9] >> >>",
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.szName);
        const std::string log = Convert(OnePage("<< /Font << /F1 5 0 R >> >>",
                                                "BT /F1 20 Tf 72 700 Td (Hello world!) Tj ET",
                                                {c.font, Stream("", toUnicode)}));
        const std::vector<std::pair<std::string, double>> words = WordPositions(Out());
        if (!c.bKept) {
            EXPECT_NE(log.find("is not written, because the font cannot be converted"), std::string::npos) << log;
            EXPECT_NE(log.find("Post analysis for"), std::string::npos) << log;
            EXPECT_TRUE(words.empty());
            continue;
        }
        ASSERT_NE(log.find("converted successfully"), std::string::npos) << log;
        ASSERT_EQ(words.size(), 2u) << Text(Out());
        EXPECT_EQ(words[0].first, "Hello");
        EXPECT_EQ(words[1].first, "world!");
        // "Hello " in the sans that stands in, at 20 points: 51 points (glyphs without advances
        // pile up, a fixed-pitch stand-in makes it 72).
        EXPECT_NEAR(words[1].second - words[0].second, 51.1, 1);
        for (const std::string& row : FontRows(Out()))
            EXPECT_NE(row.find(" yes "), std::string::npos) << "not embedded: " << row;
        EXPECT_EQ(tooltest::RunProcess({tooltest::ToolPath("pdfcheck"), Out(), "--level", "pdfa-2b"}).m_nExit, 0);
    }
}

} // namespace fontsubst

namespace fontsubst {

// A symbolic TrueType font the input does not embed, whose widths cover only the space, is drawn
// by viewers with a text font through the standard encoding, each code outside the widths
// advancing by the descriptor's /MissingWidth (none: zero). The output draws the same line and
// keeps its text, instead of codes that reach no glyph of the text font that stands in.
TEST_F(FontSubstitution, SymbolicFontsWithoutProgramDrawTheirTextThroughTheStandardEncoding) {
    const struct {
        const char* szName;
        const char* szEncoding;
        const char* szMissingWidth;
        const char* szLine;
    } cases[] = {
        {"no encoding, no missing width", "", "", "Hello vanishing world"},
        {"no encoding, a missing width", "", "/MissingWidth 500", "Hello vanishing world"},
        {"differences without a base", "/Encoding << /Differences [39 /quotesingle] >>", "/MissingWidth 500",
         "It's a `quote'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.szName);
        const std::string font = std::string("<< /Type /Font /Subtype /TrueType /BaseFont /Arial,Italic ") + c.szEncoding +
                                 " /FirstChar 32 /LastChar 32 /Widths [278] /FontDescriptor 6 0 R >>";
        const std::string descriptor =
            std::string("<< /Type /FontDescriptor /FontName /Arial,Italic /Flags 4 /FontBBox [-517 -325 1082 998] "
                        "/ItalicAngle -12 /Ascent 905 /Descent -212 /CapHeight 716 /StemV 80 ") +
            c.szMissingWidth + " >>";
        const std::string log = Convert(OnePage("<< /Font << /F1 5 0 R >> >>",
                                                std::string("BT /F1 24 Tf 72 700 Td (") + c.szLine + ") Tj ET",
                                                {font, descriptor}));
        ASSERT_NE(log.find("converted successfully"), std::string::npos) << log;
        EXPECT_NE(Compact(Text(In())), "");
        EXPECT_EQ(Compact(Text(Out())), Compact(Text(In())));
        const auto in = WordPositions(In()), out = WordPositions(Out());
        ASSERT_EQ(out.size(), in.size());
        for (size_t i = 0; i < in.size(); ++i)
            EXPECT_NEAR(out[i].second, in[i].second, 0.5) << in[i].first;
        const size_t nIn = DarkPixels(In(), "in"), nOut = DarkPixels(Out(), "out");
        EXPECT_GT(nIn, 300u);
        EXPECT_GT(nOut, nIn * 3 / 4);
        EXPECT_LT(nOut, nIn * 4 / 3);
    }
}

} // namespace fontsubst

namespace fontsubst {

// A simple font the input does not embed, named after an installed OpenType font whose CFF is
// CID-keyed (Noto Sans CJK): a simple font may not carry CIDFont operators, so the output embeds
// a bare name-keyed CFF program with .notdef and the glyphs of the shown codes, named as the
// encoding names them and advancing by the output's widths, at every part. The text reads as in
// the input and the output passes the analysis (before, the CID-keyed program went in as is,
// and the analysis refused it).
TEST_F(FontSubstitution, SimpleFontsNamedAfterCidKeyedOpenTypeFontsCarryANameKeyedCff) {
    if (!fs::exists("/usr/share/fonts/opentype/noto/NotoSansCJK-Bold.ttc") ||
        !fs::exists("/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc"))
        GTEST_SKIP() << "fonts not installed";
    if (tooltest::Shell("/usr/bin/python3 -c 'import fontTools' 2>&1").m_nExit != 0)
        GTEST_SKIP() << "fontTools not installed";
    std::string widths;
    for (int c = 32; c <= 126; ++c)
        widths += c == 'i' ? "300 " : "600 ";
    const std::string descriptor = "<< /Type /FontDescriptor /FontName /NotoSansCJKjp-Bold /Flags 32 /FontBBox [-1000 "
                                   "-300 3000 1100] /ItalicAngle 0 /Ascent 880 /Descent -120 /CapHeight 733 /StemV 120 >>";
    const struct {
        const char* szWhat;
        std::string font;
        std::vector<std::string> extra;
        const char* szAdvances; // of "L i space" (glyph units), empty: any
    } cases[] = {
        {"bold", "<< /Type /Font /Subtype /Type1 /BaseFont /NotoSansCJKjp-Bold /Encoding /WinAnsiEncoding >>", {}, ""},
        {"regular", "<< /Type /Font /Subtype /Type1 /BaseFont /NotoSansCJKjp-Regular /Encoding /WinAnsiEncoding >>", {},
         ""},
        {"a descriptor without a program, widths",
         "<< /Type /Font /Subtype /Type1 /BaseFont /NotoSansCJKjp-Bold /Encoding /WinAnsiEncoding /FirstChar 32 "
         "/LastChar 126 /Widths [" + widths + "] /FontDescriptor 6 0 R >>",
         {descriptor}, "L 600\ni 300\nspace 600\n"},
        {"symbolic, no encoding",
         "<< /Type /Font /Subtype /Type1 /BaseFont /NotoSansCJKjp-Bold /FirstChar 32 /LastChar 126 /Widths [" + widths +
             "] /FontDescriptor 6 0 R >>",
         {"<< /Type /FontDescriptor /FontName /NotoSansCJKjp-Bold /Flags 4 /FontBBox [-1000 -300 3000 1100] "
          "/ItalicAngle 0 /Ascent 880 /Descent -120 /CapHeight 733 /StemV 120 >>"},
         "L 600\ni 300\nspace 600\n"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> objects = {c.font};
        objects.insert(objects.end(), c.extra.begin(), c.extra.end());
        std::ofstream(In(), std::ios::binary)
            << OnePage("<< /Font << /F1 5 0 R >> >>", "BT /F1 24 Tf 72 700 Td (Latin text 123) Tj ET", objects);
        for (const char* szLevel : {"pdfa-1b", "pdfa-2b"}) {
            SCOPED_TRACE(std::string(c.szWhat) + ", " + szLevel);
            const tooltest::SProcess run = ConvertIn({"--level", szLevel});
            ASSERT_NE(run.m_out.find("converted successfully"), std::string::npos) << run.m_out;
            EXPECT_EQ(tooltest::RunProcess({tooltest::ToolPath("pdfcheck"), Out(), "--level", szLevel}).m_nExit, 0);
            EXPECT_EQ(Compact(Text(Out())), "Latintext123");
            const std::vector<std::string> rows = FontRows(Out());
            ASSERT_FALSE(rows.empty());
            EXPECT_NE(rows[0].find(" yes "), std::string::npos) << rows[0];
            // The program read by fontTools: name-keyed, its glyphs and their advances.
            const std::string read = ReadCffProgram("print(\"ROS\" in top.rawDict, \" \".join(sorted(top.charset)))\n"
                                                    "for n in \"L i space\".split():\n"
                                                    "    pen = BoundsPen(None)\n"
                                                    "    top.CharStrings[n].draw(pen)\n"
                                                    "    print(n, top.CharStrings[n].width)\n"
                                                    "    drawn = pen.bounds is not None if n == \"L\" else drawn\n"
                                                    "print(\"drawn\", drawn)\n");
            EXPECT_EQ(read.substr(0, read.find('\n') + 1), "False .notdef L a e i n one space t three two x\n") << read;
            if (*c.szAdvances != 0)
                EXPECT_NE(read.find(c.szAdvances), std::string::npos) << read;
            EXPECT_NE(read.find("drawn True\n"), std::string::npos) << read;
        }
    }
}

} // namespace fontsubst
