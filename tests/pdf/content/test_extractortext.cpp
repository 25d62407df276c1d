// Text runs of the content extractor: continuation over operators and positions, gaps and
// their spaces, blanks, backward jumps, overprinting, colour changes, ligatures and codes that
// map to several characters, with each glyph's width and advance.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "content_test_util.h"
#include "pdf/content/contentextractor.h"

namespace {

using contenttest::Stream;

// A font whose glyphs are all 250 units wide (the space too, so that the representative width
// is 250): at size 10 each glyph is 2.5 wide.
std::string Widths250() {
    std::string s = "[";
    for (int i = 32; i <= 126; ++i)
        s += " 250";
    return s + " ]";
}

const std::string kFont = "/Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding "
                          "/FirstChar 32 /LastChar 126 /Widths " +
                          Widths250() + " >> /F2 6 0 R >>";

// Font F2: the code A maps to "abc", B to the ligature U+FB03.
const std::string kMappedFont =
    "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding /FirstChar 32 /LastChar 126 "
    "/Widths " +
    Widths250() + " /ToUnicode 7 0 R >>";
const std::string kToUnicode = Stream(
    "", "/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CMapName /T def /CMapType 2 def\n"
        "1 begincodespacerange <00> <FF> endcodespacerange\n"
        "2 beginbfchar <41> <006100620063> <42> <FB03> endbfchar\nendcmap CMapName currentdict /CMap defineresource "
        "pop end end");

struct SRun {
    std::string m_text;
    std::vector<double> m_widths;
    std::vector<double> m_advances;
    double m_x = 0, m_y = 0;
};

using TConfigure = std::function<void(PDF::CContentExtractor&)>;

std::vector<SRun> Runs(const std::string& content, const TConfigure& configure = {}) {
    PDF::InstallContentServices();
    doctest::SOpened opened(contenttest::PagePdf(content, kFont, {kMappedFont, kToUnicode}));
    contenttest::SPageExtractor page(opened.m_pDocument.get());
    PDF::CContentExtractor& extractor = page.m_extractor;
    if (configure)
        configure(extractor);
    std::vector<SRun> runs;
    for (int n = 0; n < 1000; ++n) {
        std::unique_ptr<PDF::CText> pRun(extractor.GetNextText(true));
        if (!pRun)
            break;
        SRun r;
        for (int i = 0; i < pRun->GetCount(); ++i) {
            const unsigned short c = pRun->GetText()[i];
            r.m_text += c < 128 ? std::string(1, static_cast<char>(c)) : "<" + std::to_string(c) + ">";
            r.m_widths.push_back(pRun->GetMetrics()[i].m_dWidth);
            r.m_advances.push_back(pRun->GetMetrics()[i].m_dAdvance);
        }
        r.m_x = pRun->m_aTextMatrix[4];
        r.m_y = pRun->m_aTextMatrix[5];
        runs.push_back(r);
    }
    return runs;
}

std::string Texts(const std::vector<SRun>& runs) {
    std::string s;
    for (const SRun& r : runs)
        s += (s.empty() ? "" : "|") + r.m_text;
    return s;
}

TConfigure Options(uint32_t n) {
    return [n](PDF::CContentExtractor& e) { e.SetTextOptions(n); };
}

struct SCase {
    const char* m_szName;
    std::string m_content;
    uint32_t m_nOptions;
    std::string m_expected;
};

class TextRuns : public ::testing::TestWithParam<SCase> {};

TEST_P(TextRuns, SplitAndJoined) {
    const SCase& c = GetParam();
    EXPECT_EQ(Texts(Runs(c.m_content, Options(c.m_nOptions))), c.m_expected) << c.m_szName;
}

INSTANTIATE_TEST_SUITE_P(
    Extractor, TextRuns,
    ::testing::Values(
        // Td moving exactly to the end of "Hel" continues the run.
        SCase{"continued", "BT /F1 10 Tf (Hel) Tj 7.5 0 Td (lo) Tj ET", 7, "Hello"},
        // One unit further right: above 0.3 of the representative width, a new run.
        SCase{"gap", "BT /F1 10 Tf (Hel) Tj 8.5 0 Td (lo) Tj ET", 7, "Hel|lo"},
        // With option 8 the gap is filled with one space.
        SCase{"gap filled", "BT /F1 10 Tf (Hel) Tj 8.5 0 Td (lo) Tj ET", 15, "Hel lo"},
        // Kerning below the gap adds nothing.
        SCase{"kerning", "BT /F1 10 Tf [(A) 50 (V)] TJ ET", 7, "AV"},
        // Overprinting: the glyph drawn again at the same place is one unit.
        SCase{"overprint", "BT /F1 10 Tf [(A) 250 (A)] TJ ET", 7, "A"},
        // A space that only undoes a step back is dropped (blanks kept: option 4 off).
        SCase{"space undoing a step back", "BT /F1 10 Tf [(a) 250 ( ) (b)] TJ ET", 3, "ab"},
        // Option 4: a blank ends the run and is not stored, several runs from one string.
        SCase{"blanks", "BT /F1 10 Tf (a b c d e) Tj ET", 7, "a|b|c|d|e"},
        SCase{"blanks kept", "BT /F1 10 Tf (a b) Tj ET", 3, "a b"},
        // A backward jump starts a new run.
        SCase{"backward", "BT /F1 10 Tf (ab) Tj -10 0 Td (c) Tj ET", 7, "ab|c"},
        // Text on a line rotated by 90 degrees continues along the line.
        SCase{"rotated", "BT /F1 10 Tf 0 1 -1 0 100 100 Tm (Hel) Tj 7.5 0 Td (lo) Tj ET", 7, "Hello"},
        SCase{"next line", "BT /F1 10 Tf (Hel) Tj 0 -12 Td (lo) Tj ET", 7, "Hel|lo"},
        // A colour change splits with option 2 only.
        SCase{"colour", "BT /F1 10 Tf (a) Tj 1 0 0 rg (b) Tj ET", 7, "a|b"},
        SCase{"colour ignored", "BT /F1 10 Tf (a) Tj 1 0 0 rg (b) Tj ET", 5, "ab"},
        // A rise splits; a new font of another size splits with option 1 only.
        SCase{"rise", "BT /F1 10 Tf (a) Tj 3 Ts (b) Tj ET", 7, "a|b"},
        SCase{"size strict", "BT /F1 10 Tf (a) Tj /F1 10.0001 Tf (b) Tj ET", 7, "a|b"},
        SCase{"size loose", "BT /F1 10 Tf (a) Tj /F1 10.0001 Tf (b) Tj ET", 6, "ab"},
        // A new matrix splits.
        SCase{"matrix", "BT /F1 10 Tf (a) Tj ET 1 0 0 1 0 0 cm 2 0 0 2 0 0 cm BT /F1 10 Tf (b) Tj ET", 7, "a|b"}));

TEST(TextRuns, GlyphWidthsAndAdvancesInTextSpace) {
    // Size 10, Tc 1, Tw 2, Tz 50: width 2.5 x 0.5, advance (2.5 + 1) x 0.5, the space (2.5 + 3) x 0.5.
    const std::vector<SRun> runs = Runs("BT /F1 10 Tf 1 Tc 2 Tw 50 Tz 10 20 Td (a b) Tj ET", Options(3));
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].m_text, "a b");
    EXPECT_DOUBLE_EQ(runs[0].m_x, 10);
    EXPECT_DOUBLE_EQ(runs[0].m_y, 20);
    const std::vector<double> widths = {1.25, 1.25, 1.25}, advances = {1.75, 2.75, 1.75};
    EXPECT_EQ(runs[0].m_widths, widths);
    EXPECT_EQ(runs[0].m_advances, advances);
}

TEST(TextRuns, ContinuationGrowsTheLastAdvanceByTheMove) {
    const std::vector<SRun> runs = Runs("BT /F1 10 Tf (Hel) Tj 7.6 0 Td (lo) Tj ET");
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].m_text, "Hello");
    EXPECT_NEAR(runs[0].m_advances[2], 2.6, 1e-9);
}

TEST(TextRuns, EveryGapFilledIsBoundedAtTenThousandSpaces) {
    const std::vector<SRun> runs = Runs("BT /F1 10 Tf [(a) -100000000 (b)] TJ ET", Options(16 | 3));
    ASSERT_EQ(runs.size(), 1u);
    ASSERT_EQ(runs[0].m_text.size(), 10002u);
    EXPECT_EQ(runs[0].m_text.front(), 'a');
    EXPECT_EQ(runs[0].m_text.back(), 'b');
    EXPECT_EQ(runs[0].m_text.find_first_not_of(' ', 1), 10001u);
    // The positions stay where the page puts them: the advances add up to the distance.
    double sum = 0;
    for (size_t i = 0; i + 1 < runs[0].m_advances.size(); ++i)
        sum += runs[0].m_advances[i];
    EXPECT_NEAR(sum, 2.5 + 1000000, 1e-3);
}

TEST(TextRuns, SpacesFilledInAreBoundedOverTheWholeContent) {
    // 500 gaps of 10,000 spaces each would pass the bound: past it, gaps start new runs.
    std::string content = "BT /F1 10 Tf [(a)";
    for (int i = 0; i < 500; ++i)
        content += " -100000000 (a)";
    PDF::InstallContentServices();
    doctest::SOpened opened(contenttest::PagePdf(content + "] TJ ET", kFont, {kMappedFont, kToUnicode}));
    contenttest::SPageExtractor page(opened.m_pDocument.get());
    page.m_extractor.SetTextOptions(16 | 3);
    size_t nUnits = 0, nRuns = 0;
    for (PDF::CText* p; (p = page.m_extractor.GetNextText(false)) != nullptr && nRuns < 1000; ++nRuns)
        nUnits += static_cast<size_t>(p->GetCount());
    const size_t nSpaces = nUnits - 501;
    EXPECT_LE(nSpaces, static_cast<size_t>(PDF::kMaxInsertedSpaces));
    EXPECT_GT(nSpaces, static_cast<size_t>(PDF::kMaxInsertedSpaces) - 10000);
    EXPECT_GT(nRuns, 50u);
}

TEST(TextRuns, CodeMappingToSeveralCharactersSharesItsWidth) {
    const std::vector<SRun> runs = Runs("BT /F2 10 Tf (A) Tj ET");
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].m_text, "abc");
    for (double w : runs[0].m_widths)
        EXPECT_NEAR(w, 2.5 / 3, 1e-12);
    EXPECT_NEAR(runs[0].m_advances[0] + runs[0].m_advances[1] + runs[0].m_advances[2], 2.5, 1e-12);
}

TEST(TextRuns, LigaturesExpandOnlyWhenAsked) {
    EXPECT_EQ(Texts(Runs("BT /F2 10 Tf (B) Tj ET")), "<64259>");
    const std::vector<SRun> runs =
        Runs("BT /F2 10 Tf (B) Tj ET", [](PDF::CContentExtractor& e) { e.SetExpandLigatures(true); });
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].m_text, "ffi");
    EXPECT_NEAR(runs[0].m_advances[2], 2.5 / 3, 1e-12);
}

} // namespace
