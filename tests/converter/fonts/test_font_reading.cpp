// The text that a reader extracts from a converted font: kept where the conversion can keep it,
// and reported as a repair where a change of the font or of the shown codes alters it.
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "../../pdf/objects/reader_test_util.h"
#include "../../pdf/objects/tool_test_util.h"
#include "conversion_run.h"

namespace fontreading {

const char kLiberationSans[] = "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf";

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string Stream(const std::string& data, const std::string& extra = "") {
    return "<< /Length " + std::to_string(data.size()) + extra + " >>\nstream\n" + data + "\nendstream";
}

// One page with the content and one font /F1 (object 5); further bodies from object 6 on.
std::string PagePdf(const std::string& content, const std::string& font, const std::vector<std::string>& more = {}) {
    std::vector<std::string> bodies = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 200] /Resources << /Font << /F1 5 0 R >> >> "
        "/Contents 4 0 R >>",
        Stream(content),
        font,
    };
    bodies.insert(bodies.end(), more.begin(), more.end());
    return readertest::MakePdf(bodies);
}

// The descriptor of the embedded LiberationSans (its program in object nFile) and that program.
std::vector<std::string> LiberationSansParts(const std::string& program, int nFlags, int nFile) {
    return {"<< /Type /FontDescriptor /FontName /LiberationSans /Flags " + std::to_string(nFlags) +
                " /FontBBox [-544 -303 1302 980] /ItalicAngle 0 /Ascent 905 /Descent -212 /CapHeight 700 /StemV 80 "
                "/FontFile2 " + std::to_string(nFile) + " 0 R >>",
            Stream(program, " /Length1 " + std::to_string(program.size()))};
}

struct SConversion {
    int m_nExit = -1;
    std::string m_log;
    std::string m_inputText, m_outputText;
};

// Converts the file at PDF/A-2b and reads both files with pdftotext.
SConversion Convert(const std::string& pdf, const std::string& name) {
    SConversion result;
    const fontconvtest::SConverted run = fontconvtest::ConvertAt2b(pdf, "font-reading", name,
        [&result](const std::string& input, const std::string& output) {
            result.m_inputText = tooltest::RunProcess({"/usr/bin/pdftotext", "-q", input, "-"}).m_out;
            result.m_outputText = tooltest::RunProcess({"/usr/bin/pdftotext", "-q", output, "-"}).m_out;
        });
    result.m_nExit = run.m_nExit;
    result.m_log = run.m_log;
    return result;
}

std::vector<std::string> Words(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> words;
    for (std::string w; in >> w;)
        words.push_back(w);
    return words;
}

// A Type 3 font whose shown codes 65 to 69 have two-letter glyph names; code 70 is unused and
// keeps the base encoding's single letter "F" with the input width 600. Text extraction takes
// a Type 3 font's scale from the first code with a one-letter name, used or not: with that
// width the gap of 1 unit between B and C is no word break; with a width of 0 it would take
// code 65's narrower width, a scale half as large, and read "AB C DE".
TEST(FontReading, Type3UnusedCodeKeepsTheWidthThatDecidesTheWordBreaks) {
    std::string content = "BT /F1 12 Tf";
    const double x[] = {10, 13.6, 18.2, 26.4, 30.0};
    const char* codes[] = {"A", "B", "C", "D", "E"};
    for (int i = 0; i < 5; ++i)
        content += " 1 0 0 1 " + std::to_string(x[i]) + " 100 Tm (" + codes[i] + ") Tj";
    content += " ET";
    const std::string glyph = "300 0 d0 0 0 250 500 re f";
    const std::string toUnicode =
        "/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CMapName /T3 def "
        "1 begincodespacerange <00> <FF> endcodespacerange "
        "1 beginbfrange <41> <45> <0041> endbfrange endcmap CMapName currentdict /CMap defineresource pop end end";
    const std::string font =
        "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 300 500] /FontMatrix [0.001 0 0 0.001 0 0] /FirstChar 65 "
        "/LastChar 70 /Widths [300 300 300 300 300 600] /Encoding << /Type /Encoding /Differences "
        "[65 /gA /gB /gC /gD /gE] >> /CharProcs << /gA 6 0 R /gB 6 0 R /gC 6 0 R /gD 6 0 R /gE 6 0 R >> "
        "/Resources << >> /ToUnicode 7 0 R >>";
    const SConversion r = Convert(PagePdf(content, font, {Stream(glyph), Stream(toUnicode)}), "type3");
    EXPECT_EQ(r.m_nExit, 0) << r.m_log;
    EXPECT_EQ(Words(r.m_inputText), (std::vector<std::string>{"ABC", "DE"})) << r.m_inputText;
    EXPECT_EQ(Words(r.m_outputText), Words(r.m_inputText)) << r.m_outputText;
}

// "Hello" in an embedded LiberationSans whose /Widths for H, e, l, o are off by the given
// amount: the program takes the widths as its advances, nothing moves and nothing is reported.
// With "H" shown a second time under code 200 at the program's width, one glyph has two widths:
// the second is a correction that keeps the look but moves the glyph back with an adjustment a
// reader sees, so the run reports the repair; rounding is no repair.
TEST(FontReading, WidthCorrectionBeyondRoundingIsReported) {
    const std::string program = ReadFile(kLiberationSans);
    if (program.empty())
        GTEST_SKIP() << "font not installed";
    struct SCase {
        int nOff;
        bool bTwice;
        bool bReported;
    };
    for (const SCase c : {SCase{0, false, false}, SCase{1, false, false}, SCase{300, false, false},
                          SCase{1, true, false}, SCase{300, true, true}}) {
        std::string widths;
        for (int code = 72; code <= 200; ++code) {
            const int w = code == 72 ? 722 : code == 101 || code == 111 ? 556 : code == 108 ? 222 : 0;
            widths += " " + std::to_string(code == 200 ? 722 : w == 0 ? 0 : w + c.nOff);
        }
        const std::string font = "<< /Type /Font /Subtype /TrueType /BaseFont /LiberationSans /FirstChar 72 "
                                 "/LastChar 200 /Widths [" + widths + "] /Encoding << /BaseEncoding "
                                 "/WinAnsiEncoding /Differences [200 /H] >> /FontDescriptor 6 0 R >>";
        const SConversion r = Convert(PagePdf(std::string("BT /F1 24 Tf 10 100 Td (Hello") + (c.bTwice ? " \\310" : "") +
                                                  ") Tj ET",
                                              font, LiberationSansParts(program, 32, 7)),
                                      "widths" + std::to_string(c.nOff) + (c.bTwice ? "twice" : ""));
        const bool bReported = r.m_log.find("Corrupt: The glyph widths of font 'LiberationSans'") != std::string::npos;
        EXPECT_EQ(bReported, c.bReported) << c.nOff << "\n" << r.m_log;
        EXPECT_EQ(r.m_nExit, c.bReported ? 5 : 0) << c.nOff << "\n" << r.m_log;
        if (!c.bReported) {
            EXPECT_EQ(Words(r.m_outputText), Words(r.m_inputText)) << r.m_outputText;
        }
    }
}

// An Identity-H font showing CID 0 (.notdef, text U+FFFD) between two glyphs: the shown
// .notdef is not written, the text loses a character, and the run reports it.
TEST(FontReading, DroppedNotdefIsReported) {
    const std::string program = ReadFile(kLiberationSans);
    if (program.empty())
        GTEST_SKIP() << "font not installed";
    const std::string toUnicode =
        "/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CMapName /U def "
        "1 begincodespacerange <0000> <FFFF> endcodespacerange "
        "2 beginbfchar <0000> <FFFD> <002B> <0048> endbfchar endcmap CMapName currentdict /CMap defineresource pop end end";
    for (const bool bNotdef : {false, true}) {
        const std::string shown = bNotdef ? "<002B0000002B>" : "<002B002B>";
        const std::string font = "<< /Type /Font /Subtype /Type0 /BaseFont /LiberationSans /Encoding /Identity-H "
                                 "/DescendantFonts [6 0 R] /ToUnicode 9 0 R >>";
        const std::string descendant =
            "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /LiberationSans /CIDSystemInfo << /Registry (Adobe) "
            "/Ordering (Identity) /Supplement 0 >> /FontDescriptor 7 0 R /DW 722 /CIDToGIDMap /Identity >>";
        std::vector<std::string> more = LiberationSansParts(program, 32, 8);
        more.insert(more.begin(), descendant);
        more.push_back(Stream(toUnicode));
        const SConversion r =
            Convert(PagePdf("BT /F1 24 Tf 10 100 Td " + shown + " Tj ET", font, more), bNotdef ? "notdef" : "plain");
        const bool bReported =
            r.m_log.find("Corrupt: Remove glyphs without text or without a usable glyph from the text of font") !=
            std::string::npos;
        EXPECT_EQ(bReported, bNotdef) << r.m_log;
        EXPECT_EQ(r.m_nExit, bNotdef ? 5 : 0) << r.m_log;
        if (!bNotdef) {
            EXPECT_EQ(Words(r.m_outputText), Words(r.m_inputText)) << r.m_outputText;
        }
    }
}

// A font whose embedded CMap sends a code of text to CID 0: by a cidchar, as the first code of a
// cidrange, by a notdef range, or by a CID beyond the limit (read as CID 0). From PDF/A-2 on a
// shown CID 0 is a missing glyph; the copy left it (ended 6: "The glyph for character 0 in font
// 'LiberationSans' is missing."), as the code of CID 0 is no longer 0 as under Identity. The
// CMap's codes of CID 0 now take a free CID drawing the same glyph, and keep their text; at
// PDF/A-1 the notdef range's code lost its text in the ToUnicode (no code was found for its
// CID).
TEST(FontReading, CMapCodeOfCIDZeroKeepsItsGlyphAndText) {
    const std::string program = ReadFile(kLiberationSans);
    if (program.empty())
        GTEST_SKIP() << "font not installed";
    const std::string toUnicode =
        "/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CMapName /U def "
        "1 begincodespacerange <00> <FF> endcodespacerange "
        "1 beginbfrange <20> <7E> <0020> endbfrange endcmap CMapName currentdict /CMap defineresource pop end end";
    // (A CID beyond the limit is one poppler and MuPDF draw nothing for, where the copy draws the
    // .notdef glyph: reported.)
    const struct {
        const char* szName;
        const char* szRanges; // 'C' at CID 38, 'b' at 69, 'a' at CID 0
        bool bReported;
    } kinds[] = {
        {"cidchar", "3 begincidchar <43> 38 <61> 0 <62> 69 endcidchar", false},
        {"cidrange", "1 begincidchar <43> 38 endcidchar 1 begincidrange <61> <62> 0 endcidrange", false},
        {"notdefrange", "2 begincidchar <43> 38 <62> 69 endcidchar 1 beginnotdefrange <61> <61> 0 endnotdefrange",
         false},
        {"beyond", "3 begincidchar <43> 38 <61> 99999999 <62> 69 endcidchar", true},
    };
    for (const auto& kind : kinds) {
        const std::string cmap =
            "/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CIDSystemInfo << /Registry (Adobe) "
            "/Ordering (Identity) /Supplement 0 >> def /CMapName /Test-H def /CMapType 1 def "
            "1 begincodespacerange <00> <FF> endcodespacerange " + std::string(kind.szRanges) +
            " endcmap CMapName currentdict /CMap defineresource pop end end";
        const std::string font = "<< /Type /Font /Subtype /Type0 /BaseFont /LiberationSans /Encoding 10 0 R "
                                 "/DescendantFonts [6 0 R] /ToUnicode 9 0 R >>";
        const std::string descendant =
            "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /LiberationSans /CIDSystemInfo << /Registry (Adobe) "
            "/Ordering (Identity) /Supplement 0 >> /FontDescriptor 7 0 R /DW 600 /CIDToGIDMap /Identity >>";
        std::vector<std::string> more = LiberationSansParts(program, 32, 8);
        more.insert(more.begin(), descendant);
        more.push_back(Stream(toUnicode));
        more.push_back(Stream(cmap, " /Type /CMap /CMapName /Test-H /CIDSystemInfo << /Registry (Adobe) /Ordering "
                                    "(Identity) /Supplement 0 >>"));
        const std::string pdf = PagePdf("BT /F1 24 Tf 10 100 Td (Cab) Tj ET", font, more);
        for (const char* szLevel : {"pdfa-2b", "pdfa-2u", "pdfa-1b"}) {
            SCOPED_TRACE(std::string(kind.szName) + " at " + szLevel);
            std::string inputText, outputText;
            const fontconvtest::SConverted r = fontconvtest::ConvertAtLevel(
                pdf, "font-reading", std::string("cid-zero-") + kind.szName, szLevel,
                [&](const std::string& input, const std::string& output) {
                    inputText = tooltest::RunProcess({"/usr/bin/pdftotext", "-q", input, "-"}).m_out;
                    outputText = tooltest::RunProcess({"/usr/bin/pdftotext", "-q", output, "-"}).m_out;
                });
            EXPECT_EQ(r.m_nExit, kind.bReported ? 5 : 0) << r.m_log;
            EXPECT_EQ(r.m_log.find("Post analysis errors"), std::string::npos) << r.m_log;
            EXPECT_EQ(Words(inputText), std::vector<std::string>{"Cab"});
            EXPECT_EQ(Words(outputText), Words(inputText)) << outputText;
        }
    }
}

// A glyph without text or usable glyph name (code 0 of a MacRoman TrueType font) is drawn as its
// outline. Placed beyond the numbers the level takes (far off the page), it was drawn there, and
// the path's numbers ended 6 ("A number value's absolute value is larger than 2^31-1."): such a
// glyph is not drawn. One on the page still is.
TEST(FontReading, GlyphOutlineBeyondTheNumberLimitIsNotDrawn) {
    const std::string program = ReadFile(kLiberationSans);
    if (program.empty())
        GTEST_SKIP() << "font not installed";
    std::string widths = "600";
    for (int c = 1; c < 65; ++c)
        widths += " 0";
    const std::string font = "<< /Type /Font /Subtype /TrueType /BaseFont /LiberationSans /FirstChar 0 /LastChar 66 "
                             "/Widths [" + widths + " 667 667] /Encoding /MacRomanEncoding /FontDescriptor 6 0 R >>";
    const struct {
        const char* szLevel;
        const char* szX;
        bool bDrawn;
    } cases[] = {{"pdfa-2b", "99999999999", false}, {"pdfa-1b", "40000", false}, {"pdfa-2b", "150", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.szLevel) + " at " + c.szX);
        std::string drawn;
        const fontconvtest::SConverted r = fontconvtest::ConvertAtLevel(
            PagePdf(std::string("BT 1 0 0 1 ") + c.szX + " 50 Tm /F1 20 Tf <00> Tj ET BT /F1 20 Tf 10 100 Td (AB) Tj ET",
                    font, LiberationSansParts(program, 32, 7)),
            "font-reading", std::string("outline-") + c.szX, c.szLevel,
            [&drawn](const std::string&, const std::string& output) {
                drawn = tooltest::RunProcess({"/usr/bin/qpdf", "--qdf", "--object-streams=disable", output, "-"}).m_out;
            });
        EXPECT_EQ(r.m_nExit, 5) << r.m_log;
        EXPECT_EQ(r.m_log.find("Post analysis errors"), std::string::npos) << r.m_log;
        // (The outline's path is filled with f after its contours: the page's other text is text.)
        EXPECT_EQ(drawn.find(" l\nh\n") != std::string::npos, c.bDrawn) << drawn.substr(0, 2000);
    }
}

// A symbolic TrueType font loses its /Encoding; with glyph names that give no text it gets no
// ToUnicode either, so readers fall back to their own guesses, and the run reports it. With
// names of the glyph list a ToUnicode keeps the text and nothing is reported.
TEST(FontReading, SymbolicTrueTypeEncodingWithoutTextIsReported) {
    const std::string program = ReadFile(kLiberationSans);
    if (program.empty())
        GTEST_SKIP() << "font not installed";
    struct SCase {
        const char* szNames;
        bool bReported;
    };
    for (const SCase c : {SCase{"/H /e", false}, SCase{"/g002b /g0048", true}}) {
        const std::string font =
            "<< /Type /Font /Subtype /TrueType /BaseFont /LiberationSans /FirstChar 159 /LastChar 160 "
            "/Widths [722 556] /Encoding << /Type /Encoding /BaseEncoding /WinAnsiEncoding /Differences [159 " +
            std::string(c.szNames) + "] >> /FontDescriptor 6 0 R >>";
        const SConversion r = Convert(PagePdf("BT /F1 24 Tf 10 100 Td <9fa0> Tj ET", font,
                                              LiberationSansParts(program, 4, 7)),
                                      c.bReported ? "symbolic-unnamed" : "symbolic-named");
        const bool bReported =
            r.m_log.find("Corrupt: The encoding of symbolic font 'LiberationSans' is removed") != std::string::npos;
        EXPECT_EQ(bReported, c.bReported) << c.szNames << "\n" << r.m_log;
        if (!c.bReported) {
            EXPECT_EQ(Words(r.m_outputText), Words(r.m_inputText)) << r.m_inputText << " / " << r.m_outputText;
        }
    }
}

} // namespace fontreading
