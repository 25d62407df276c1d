// Font objects through the document's font hook: kind, encoding, widths, glyph scale, space and
// average widths.
#include <gtest/gtest.h>

#include "../../pdf/document/document_test_util.h"
#include "pdf/objects/dictionary.h"
#include "text/cmaps/cmapencoding.h"
#include "text/encodings/encoding.h"
#include "text/fonts/font.h"

namespace {

using doctest::SOpened;
using readertest::MakePdf;

// Object numbers follow the order of the bodies: the catalog is 1, the page tree 2, the font 3,
// and extra starts at 4, so "4 0 R" in a font means the first entry of extra. The page tree can
// stay empty because the fonts are fetched by object number, not through a page.
std::string FontPdf(const std::string& font, const std::vector<std::string>& extra = {}) {
    std::vector<std::string> bodies = {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [] /Count 0 >>",
                                       font};
    bodies.insert(bodies.end(), extra.begin(), extra.end());
    return MakePdf(bodies);
}

// The 3 must match the place FontPdf gives the font. The tests do not delete the returned font.
PDF::CFont* FontOf(SOpened& opened) {
    PDF::CObjectPtr p = opened->GetFile()->GetObject(3, 0);
    return opened->GetFont(p);
}

TEST(Font, SimpleWidthsAndSpace) {
    PDF::InstallFontObjects();
    SOpened opened(FontPdf("<< /Type /Font /Subtype /TrueType /BaseFont /Arial /FirstChar 32 /LastChar 34 "
                           "/Widths [250 333 408] /Encoding /WinAnsiEncoding >>"));
    ASSERT_TRUE(opened.m_bOpened);
    PDF::CFont* pFont = FontOf(opened);
    ASSERT_NE(pFont, nullptr);
    EXPECT_EQ(pFont, FontOf(opened)) << "one font per dictionary";
    EXPECT_FALSE(pFont->IsComposite());
    ASSERT_NE(pFont->GetEncoding(), nullptr);
    EXPECT_STREQ(pFont->GetEncoding()->GetName(), "WinAnsiEncoding");
    // /Widths starts at /FirstChar, so code 33 is the second entry, 333. Code 35 lies past
    // /LastChar 34, and without a descriptor there is no /MissingWidth to use, which leaves 0.
    EXPECT_EQ(pFont->GetWidths()[33], 333);
    EXPECT_EQ(pFont->GetWidths()[35], 0);
    EXPECT_EQ(pFont->GetGlyphScale(), 0.001);
    EXPECT_EQ(pFont->GetSpaceWidth(), 250);
    // The expected average is the width of the space, not the mean of the three widths, which
    // would be about 330.
    EXPECT_EQ(pFont->GetAverageWidth(), 250);
}

TEST(Font, DifferencesAndFallbacks) {
    PDF::InstallFontObjects();
    // Space is code 65 through Differences; no width for it: the fall-back of a fixed-pitch font.
    SOpened opened(FontPdf("<< /Type /Font /Subtype /Type1 /FirstChar 66 /Widths [600 400] "
                           "/Encoding << /Differences [65 /space /B] >> /FontDescriptor << /Flags 1 >> >>"));
    PDF::CFont* pFont = FontOf(opened);
    ASSERT_NE(pFont, nullptr);
    // A number in /Differences sets the code of the next name and each further name takes the next
    // code: /space is 65, /B is 66.
    EXPECT_STREQ(pFont->GetEncoding()->GetGlyphName(65), "space");
    EXPECT_STREQ(pFont->GetEncoding()->GetGlyphName(66), "B");
    // /Widths begins at code 66, so the space at 65 has no width of its own. Bit 1 of /Flags marks
    // a fixed-pitch font, whose space takes a width from the table: 600, not the mean of 500.
    EXPECT_DOUBLE_EQ(pFont->GetSpaceWidth(), 600);
    EXPECT_DOUBLE_EQ(pFont->GetAverageWidth(), 500) << "the average of the non-zero widths";
}

TEST(Font, Type3Matrix) {
    PDF::InstallFontObjects();
    SOpened opened(FontPdf("<< /Type /Font /Subtype /Type3 /FontMatrix [0.01 0 0 0.01 0 0] /FirstChar 32 "
                           "/Widths [50] /CharProcs << >> /Encoding << /Differences [32 /space] >> >>"));
    PDF::CFont* pFont = FontOf(opened);
    ASSERT_NE(pFont, nullptr);
    EXPECT_TRUE(pFont->IsType3());
    // A Type 3 font takes its scale from /FontMatrix instead of the usual 0.001. The space width
    // below stays in glyph units: 50, not 50 * 0.01.
    EXPECT_EQ(pFont->GetGlyphScale(), 0.01);
    EXPECT_EQ(pFont->GetSpaceWidth(), 50);
}

TEST(Font, CompositeWidths) {
    PDF::InstallFontObjects();
    // Identity-H is a CMap and not a simple encoding, hence this second call.
    PDF::InstallCMapEncodings();
    SOpened opened(FontPdf("<< /Type /Font /Subtype /Type0 /BaseFont /X /Encoding /Identity-H "
                           "/DescendantFonts [4 0 R] >>",
                           {"<< /Type /Font /Subtype /CIDFontType2 /DW 500 /W [1 [100 200] 10 20 300] "
                            "/W2 [5 [-900 250 880]] /DW2 [880 -1100] >>"}));
    PDF::CFont* pFont = FontOf(opened);
    ASSERT_NE(pFont, nullptr);
    EXPECT_TRUE(pFont->IsComposite());
    EXPECT_FALSE(pFont->IsCIDFont()) << "the Type 0 font itself is no CIDFont";
    ASSERT_NE(dynamic_cast<PDF::CType0Font*>(pFont), nullptr);
    PDF::CCIDFont* pDescendant = static_cast<PDF::CType0Font*>(pFont)->GetDescendantFont();
    ASSERT_NE(pDescendant, nullptr);
    EXPECT_TRUE(pDescendant->IsCIDFont());
    EXPECT_EQ(pDescendant->GetFontType(), 2);
    ASSERT_NE(pFont->GetEncoding(), nullptr);
    EXPECT_EQ(pFont->GetEncoding()->GetWMode(), 0);
    // Identity-H makes each code its own CID. In /W, "1 [100 200]" lists the widths of CIDs 1 and
    // 2, while "10 20 300" gives 300 to 10 through 20 inclusive. CIDs 0 and 21 are in neither and
    // take /DW.
    EXPECT_EQ(pFont->GetWidth(0), 500);
    EXPECT_EQ(pFont->GetWidth(1), 100);
    EXPECT_EQ(pFont->GetWidth(2), 200);
    EXPECT_EQ(pFont->GetWidth(15), 300);
    EXPECT_EQ(pFont->GetWidth(21), 500);
    // The first number of a /W2 triple is the vertical advance, so CID 5 has -900. CID 6 has no
    // entry and takes the second number of /DW2.
    EXPECT_EQ(pFont->GetVerticalWidth(5), -900);
    EXPECT_EQ(pFont->GetVerticalWidth(6), -1100);
}

TEST(Font, HelveticaAndHostileArrays) {
    PDF::InstallFontObjects();
    SOpened opened(FontPdf("<< /Type /Font /Subtype /Type0 /Encoding /Identity-H /DescendantFonts [4 0 R] >>",
                           {"<< /Type /Font /Subtype /CIDFontType2 /W [0 4000000000 7 -5 [1 2] /x 3] >>"}));
    PDF::CFont* pFont = FontOf(opened);
    ASSERT_NE(pFont, nullptr);
    // The range from 0 to 4000000000 ends far beyond the 16-bit CIDs and a signed 32-bit integer.
    // It still has to give CID 100 its 7, whatever malformed items follow, but must not reach
    // 70000, which gets the default of 1000 as there is no /DW.
    EXPECT_EQ(pFont->GetWidth(100), 7);
    EXPECT_EQ(pFont->GetWidth(70000), 1000);
    PDF::CFont* pHelvetica = opened->GetHelvetica();
    ASSERT_NE(pHelvetica, nullptr);
    EXPECT_STREQ(pHelvetica->GetEncoding()->GetName(), "WinAnsiEncoding");
    EXPECT_EQ(opened->GetFont(nullptr), nullptr);
}

} // namespace
