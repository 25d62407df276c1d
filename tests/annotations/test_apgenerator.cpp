// The appearance generator: number formatting, text layout and automatic size, font choice.
#include <gtest/gtest.h>

#include <string>

#include "../pdf/creator/creator_test_util.h"
#include "annot_doc_util.h"
#include "annotations/apgenerator.h"
#include "fonts/installed/fontcollection.h"
#include "pdf/objects/library.h"
#include "pdf/objects/dictionary.h"
#include "streams/memorystream.h"
#include "text/encodings/standard14.h"
#include "text/fonts/font.h"

namespace {

// Widens byte by byte, so the input counts as Latin-1, not UTF-8. The step through unsigned char
// matters: where char is signed, 0xE9 would otherwise become 0xFFE9 instead of 0x00E9.
std::u16string U(const char* sz) {
    std::u16string s;
    for (; *sz != 0; ++sz)
        s.push_back(static_cast<char16_t>(static_cast<unsigned char>(*sz)));
    return s;
}

// The pointer refers into s and is zero-terminated. It holds only while s lives unchanged; a
// temporary, as in P(U(c.value)), lasts until the end of the full expression, which covers the
// call it is passed to.
const unsigned short* P(const std::u16string& s) { return reinterpret_cast<const unsigned short*>(s.c_str()); }

// Turns each non-ASCII character into a question mark to keep failure messages printable.
// Different characters can thus look equal, so an exact comparison is needed beside it.
std::string Narrow(const std::u16string& s) {
    std::string out;
    for (char16_t c : s)
        out += c < 0x80 ? static_cast<char>(c) : '?';
    return out;
}

TEST(NumberFormat, Cases) {
    // The rows also fix how strict the parser is: a trailing semicolon, spaces between arguments,
    // an empty first argument and a bare t for true are accepted, while a leading space, an
    // unclosed string or an unknown word is refused.
    const struct {
        const char* script;
        const char* value;
        // For example, 1234,5 with sepStyle 2 and two decimals gives 1.234,50, and 9.6 with the
        // decimals left out is rounded to 10. A null output marks a row where only the result is
        // checked.
        const char* output;
        // -1 means failure. In the rows that succeed, a negative value gives 1 when the third
        // argument is 1 or 3, a positive one gives 2 when it is 1, and the others give 0.
        int result;
    } cases[] = {
        {"AFNumber_Format(2, 0, 0, 0, \"$\", true)", "-1234.5", "-$1,234.50", 0},
        {"AFNumber_Format(2, 0, 3, 0, \"$\", true)", "-1234.5", "($1,234.50)", 1},
        {"AFNumber_Format(2, 0, 2, 0, \"$\", true);", "-1234.5", "($1,234.50)", 0},
        {"AFNumber_Format(2, 2, 0, 0, \"\", true)", "1234,5", "1.234,50", 0},
        {"AFNumber_Format(0, 1, 0, 0, \"\", true)", "0.4", "0", 0},
        {"AFNumber_Format(2, 1, 1, 0, \"\", true)", "1234567", "1234567.00", 2},
        {"AFNumber_Format(2, 3, 1, 0, \"\", false)", "-0,05", "0,05", 1},
        // The decimal mark follows sepStyle: a full stop is then just ignored.
        {"AFNumber_Format(2, 3, 0, 0, \"\", true)", "-0.05", "-5,00", 0},
        {"AFNumber_Format( 3 ,0,0,0,\"\\u20AC\",true )", "12.3456", "\xE2\x82\xAC" "12.346", 0},
        {"AFNumber_Format(1, 0, 0, 0, \"\\044\", t)", "7", "$7.0", 0},
        {"AFNumber_Format(, 0, 0, 0, \"\", true)", "9.6", "10", 0},
        // The value is rounded in 64 bits: no wrap beyond 32 bits.
        {"AFNumber_Format(0, 0, 0, 0, \"\", true)", "3000000000", "3,000,000,000", 0},
        // A huge nDec is capped at 15 decimals.
        {"AFNumber_Format(100000000, 1, 0, 0, \"\", true)", "1", "1.000000000000000", 0},
        // Failures.
        {"AFNumber_Format(2, 0, 0, 0, \"\", true)", "99999999999999999999", nullptr, -1},
        {"AFNumber_Format(2, 4, 0, 0, \"\", true)", "1", nullptr, -1},
        {"AFNumber_Format(2, 0, 0, 0, \"$, true)", "1", nullptr, -1},
        {"AFNumber_Format(2, 0, 0, 0, \"\\x\", true)", "1", nullptr, -1},
        {"AFNumber_Format(2, 0, 0, 0, \"\", maybe)", "1", nullptr, -1},
        {" AFNumber_Format(2, 0, 0, 0, \"\", true)", "1", nullptr, -1},
        {"AFDate_Format(2)", "1", nullptr, -1},
        {"AFNumber_Format(2, 0, 0, 0, \"\", true)", "", nullptr, -1},
        {"", "1", nullptr, -1},
    };
    for (const auto& c : cases) {
        std::u16string out;
        std::u16string script;
        // The script as UTF-8 into UTF-16 (the euro sign is the only non-ASCII character).
        const std::string s = c.script;
        // Each byte becomes one UTF-16 unit. The euro sign stands in the script as a backslash
        // escape in plain ASCII, so decoding it is left to the parser under test.
        for (size_t i = 0; i < s.size(); ++i)
            script.push_back(static_cast<char16_t>(static_cast<unsigned char>(s[i])));
        const int n = PDF::ApplyNumberFormatScript(out, P(U(c.value)), P(script));
        EXPECT_EQ(n, c.result) << c.script << " " << c.value;
        if (c.output != nullptr) {
            std::u16string expected;
            const std::string o = c.output;
            for (size_t i = 0; i < o.size(); ++i) {
                // 0xE2 starts the three-byte UTF-8 form of the euro sign. Adding 2 here and 1 in
                // the loop header steps over all three bytes; another character with this lead
                // byte would be misread.
                if (static_cast<unsigned char>(o[i]) == 0xE2) {
                    expected.push_back(u'\u20AC');
                    i += 2;
                } else {
                    expected.push_back(static_cast<char16_t>(o[i]));
                }
            }
            // The narrowed strings give a readable message; the exact comparison after it catches
            // what the question marks hide.
            EXPECT_EQ(Narrow(out), Narrow(expected)) << c.script << " " << c.value;
            EXPECT_TRUE(out == expected) << c.script;
        }
    }
}

// The order of the members matters: g is built last from raw pointers to the document, the
// resources and the stream, and is destroyed first, while they still exist.
struct SGenerator {
    annottest::SAnnotated doc{annottest::AnnotatedPdf({})};
    BSE::CObjectPtr<BSE::CMemoryStream> pData{new BSE::CMemoryStream(0, 8192)};
    PDF::CObjectPtr pResources{new PDF::CDictionaryObject()};
    PDF::CAPGenerator g{doc.m_pDocument.get(), pResources.Get(), pData.Get(), true};
    // Layout needs a font for its widths, so Helvetica is selected up front. A test that wants
    // another one calls SelectFont again.
    SGenerator() { g.SelectFont(&PDF::g_standardFonts[PDF::eHelvetica], nullptr, 0); }
    // Closes the generator before reading, so that the content is complete, then rewinds the
    // stream to read it from the start. Call it last, once all drawing is done.
    std::string Content() {
        g.Close();
        std::string s(static_cast<size_t>(pData->GetLength()), '\0');
        pData->Reset();
        pData->Read(reinterpret_cast<unsigned char*>(s.data()), s.size());
        return s;
    }
};

TEST(APGenerator, EmptyTextIsAnEmptyTextObject) {
    SGenerator s;
    s.g.SetFontSize(12);
    // A null text of length 0 counts as success and still writes the text object, with nothing
    // between BT and ET.
    EXPECT_TRUE(s.g.DrawTextBox(BSE::CRect(0, 0, 100, 20), nullptr, 0, false, 0));
    EXPECT_NE(s.Content().find("BT\nET"), std::string::npos);
}

TEST(APGenerator, NoFontDrawsNothing) {
    annottest::SAnnotated doc(annottest::AnnotatedPdf({}));
    BSE::CObjectPtr<BSE::CMemoryStream> pData(new BSE::CMemoryStream(0, 8192));
    PDF::CObjectPtr pResources(new PDF::CDictionaryObject());
    PDF::CAPGenerator g(doc.m_pDocument.get(), pResources.Get(), pData.Get(), true);
    const std::u16string text = U("x");
    // SelectFont has not been called on this generator, so there is nothing to draw with and the
    // call reports false.
    EXPECT_FALSE(g.DrawTextBox(BSE::CRect(0, 0, 100, 20), P(text), 1, false, 0));
    EXPECT_EQ(g.SelectFont(nullptr, nullptr, 0), nullptr);
}

TEST(APGenerator, Layout) {
    // A word wider than the box is broken between characters; each piece fits or is one
    // character.
    {
        SGenerator s;
        s.g.SetFontSize(12);
        const std::u16string text = U("Supercalifragilistic");
        const BSE::CRect box(0, 0, 40, 200);
        s.g.LayoutText(box, P(text), static_cast<int>(text.size()), true, true);
        ASSERT_GT(s.g.GetLines().size(), 2u);
        int nChars = 0;
        for (const auto& line : s.g.GetLines()) {
            // The usable width is the box less a margin on both sides: 40 - 2 * (0.3 + 1.7) = 36.
            // A single character may exceed it, since a line must take at least one for the layout
            // to advance.
            EXPECT_TRUE(line.m_dWidth <= 40 - 2 * (0.025 * 12 + 1.7) || line.m_nCount == 1);
            EXPECT_GE(line.m_nCount, 1);
            nChars += line.m_nCount;
        }
        // The word has 20 letters and no spaces, so the pieces must add up to 20: none lost or
        // repeated at the breaks.
        EXPECT_EQ(nChars, 20);
    }
    // Words wrap at spaces; one space at the break is skipped.
    {
        SGenerator s;
        s.g.SetFontSize(10);
        const std::u16string text = U("aaa bbb ccc");
        // A Helvetica a or b is 556 thousandths of the font size wide, so three of them take 16.68
        // at size 10. The box below adds the margins and 1 to spare, which is too little for a
        // space and another word.
        const double w3 = 3 * 556 * 10 / 1000.0;
        s.g.LayoutText(BSE::CRect(0, 0, w3 + 2 * (0.25 + 1.7) + 1, 100), P(text), 11, true, false);
        ASSERT_EQ(s.g.GetLines().size(), 3u);
        // The first word takes indexes 0 to 2 and the skipped space is 3, so the second line
        // starts at 4.
        EXPECT_EQ(s.g.GetLines()[1].m_nFirst, 4);
        EXPECT_EQ(s.g.GetLines()[1].m_nCount, 3);
        EXPECT_NEAR(s.g.GetLines()[0].m_dWidth, w3, 1e-6);
    }
    // CR LF in a single-line field gives two lines; LF CR gives three.
    {
        SGenerator s;
        s.g.SetFontSize(12);
        const std::u16string text = U("One\r\nTwo");
        s.g.LayoutText(BSE::CRect(0, 0, 200, 40), P(text), static_cast<int>(text.size()), false, true);
        ASSERT_EQ(s.g.GetLines().size(), 2u);
        // One, CR and LF take indexes 0 to 4, so Two starts at 5. In the reverse order LF and CR
        // are two separate breaks with an empty line between them.
        EXPECT_EQ(s.g.GetLines()[1].m_nFirst, 5);
        const std::u16string three = U("One\n\rTwo");
        s.g.LayoutText(BSE::CRect(0, 0, 200, 40), P(three), static_cast<int>(three.size()), false, true);
        EXPECT_EQ(s.g.GetLines().size(), 3u);
    }
}

TEST(APGenerator, AutomaticSizeNeverBelowFour) {
    for (bool bMultiLine : {false, true}) {
        SGenerator s;
        // Size 0 asks for the automatic size. The size chosen is read back from the requested
        // state after DrawTextBox.
        s.g.SetFontSize(0);
        const std::u16string text = U("Wide text in a tiny box");
        s.g.DrawTextBox(BSE::CRect(0, 0, 3, 2), P(text), static_cast<int>(text.size()), bMultiLine, 1);
        // No readable size fits a 3 by 2 box, so the search has to stop at the lower limit of 4,
        // with and without line wrapping.
        EXPECT_EQ(s.g.GetRequestedState().m_dFontSize, 4) << bMultiLine;
    }
    // A single line that fits grows to fill the height.
    SGenerator s;
    s.g.SetFontSize(0);
    const std::u16string text = U("ab");
    s.g.DrawTextBox(BSE::CRect(0, 0, 400, 30), P(text), 2, false, 0);
    // The box is 400 wide, so the height decides: 29.999 / 1.42 is about 21.13, at which the two
    // letters take only about 23.5 across.
    EXPECT_NEAR(s.g.GetRequestedState().m_dFontSize, (30 - 0.001) / (1.15 + 0.27), 1e-6);
}

TEST(APGenerator, StandardFontsUsePDFDocEncoding) {
    SGenerator s;
    const std::u16string text = U("Caf\xE9");
    // With -1 no length is given, so the text must be zero-terminated, as P provides. The accented
    // letter exists in PDFDocEncoding, so a simple font is enough.
    PDF::CFont* pFont = s.g.SelectFont(&PDF::g_standardFonts[PDF::eTimesRoman], P(text), -1);
    ASSERT_NE(pFont, nullptr);
    EXPECT_FALSE(pFont->IsComposite());
    PDF::CObjectPtr pEncoding = (*pFont->GetDictionary())["Encoding"];
    ASSERT_FALSE(pEncoding.IsNull());
    // PDF has no predefined name for PDFDocEncoding as a font encoding, so it has to be written
    // out as a dictionary.
    EXPECT_TRUE(pEncoding->IsDictionary());
    // ZapfDingbats keeps its built-in encoding.
    PDF::CFont* pDingbats = s.g.SelectFont(&PDF::g_standardFonts[PDF::eZapfDingbats], nullptr, 0);
    ASSERT_NE(pDingbats, nullptr);
    EXPECT_TRUE((*pDingbats->GetDictionary())["Encoding"].IsNull());
    // The answer follows the font selected last, which is now the symbolic ZapfDingbats and no
    // longer Times.
    EXPECT_FALSE(s.g.IsFontNonSymbolic());
}

// Copes with a missing collection as well as one without a substitute for Helvetica. It gives a
// useful answer only after InstallInstalledFonts has run.
bool HasInstalledFonts() {
    PDF::CInstalledFontCollection* p = PDF::CLibrary::GetInstance()->GetInstalledFontCollection();
    return p != nullptr && p->FindStandardFont(PDF::eHelvetica) != nullptr;
}

TEST(APGenerator, InstalledFonts) {
    PDF::InstallInstalledFonts();
    if (!HasInstalledFonts())
        GTEST_SKIP() << "no installed substitute of Helvetica (fonts-liberation2)";
    // Text that PDFDocEncoding cannot hold takes an installed font even with standard fonts.
    {
        SGenerator s;
        const std::u16string cyrillic = u"\u041F\u0440\u0438\u0432\u0435\u0442";
        PDF::CFont* pFont = s.g.SelectFont(&PDF::g_standardFonts[PDF::eHelvetica], P(cyrillic), -1);
        ASSERT_NE(pFont, nullptr);
        // A simple font is limited to 256 codes in its encoding, so the Cyrillic text is expected
        // in a composite font.
        EXPECT_TRUE(pFont->IsComposite());
    }
    // A PDF/A creator document without standard fonts: installed fonts with Identity-H.
    creatortest::SCreator creator(0x1701);
    ASSERT_TRUE(creator.m_bCreated);
    BSE::CObjectPtr<BSE::CMemoryStream> pData(new BSE::CMemoryStream(0, 8192));
    PDF::CObjectPtr pResources(new PDF::CDictionaryObject());
    // The last argument is false here, so even Hello, which PDFDocEncoding could hold, must come
    // out in an installed composite font.
    PDF::CAPGenerator g(creator.m_pDocument.get(), pResources.Get(), pData.Get(), false);
    const std::u16string text = U("Hello");
    PDF::CFont* pFont = g.SelectFont(&PDF::g_standardFonts[PDF::eHelvetica], P(text), -1);
    ASSERT_NE(pFont, nullptr);
    EXPECT_TRUE(pFont->IsComposite());
    // Japanese text finds a CJK font (fonts-noto-cjk).
    const std::u16string japanese = u"\u65E5\u672C\u8A9E";
    PDF::CFont* pCJK = g.SelectFont(&PDF::g_standardFonts[PDF::eHelvetica], P(japanese), -1);
    ASSERT_NE(pCJK, nullptr);
    EXPECT_TRUE(pCJK->IsComposite());
    double widths[3] = {0, 0, 0};
    g.SetFontSize(10);
    // The widths are those of the font selected last, the CJK one. Each of the three characters is
    // a single UTF-16 unit, so the count matches the array, and the zeros set before show that a
    // width was really written.
    EXPECT_TRUE(g.GetCharWidths(P(japanese), widths, 3, true));
    EXPECT_GT(widths[0], 0);
}

} // namespace
