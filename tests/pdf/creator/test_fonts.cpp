// Standard fonts, Type 3 fonts and ToUnicode CMaps of the creator.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "creator_test_util.h"
#include "pdf/objects/values.h"
#include "text/encodings/standard14.h"

namespace {

using creatortest::SCreator;
using creatortest::U16;

// Builds fonts and ToUnicode CMaps through the creator and compares the dictionary entries or
// decoded text that result. A test makes its own SCreator, so fonts cached by one test do not
// reach another. Keys returns dictionary keys in iteration order, which lets a test pin both the
// set of entries and their sequence. For the CMap tests, CMap turns a code-to-Unicode table into
// decoded text, and Body cuts that text down to its bfrange blocks. In those tables the index is
// the character code, and the value 0 means the code has no mapping.
std::vector<std::string> Keys(PDF::CObject* p) {
    std::vector<std::string> keys;
    for (int pos = p->GetBegin(); pos != p->GetEnd(); pos = p->GetNext(pos))
        keys.push_back(p->GetKey(pos));
    return keys;
}

// Comparing pointers shows that the creator hands back the font it already made. Name and encoding
// are both matched without regard to case, while another encoding makes another font.
TEST(StandardFonts, OnePerNameAndEncodingCaseInsensitive) {
    SCreator doc;
    PDF::CFont* a = doc->GetStandardFont(U16(u"Helvetica"), "WinAnsiEncoding");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(doc->GetStandardFont(U16(u"Helvetica"), "WinAnsiEncoding"), a);
    EXPECT_EQ(doc->GetStandardFont(U16(u"helvetica"), "winansiencoding"), a);
    EXPECT_EQ(doc->GetHelvetica(), a);
    EXPECT_NE(doc->GetStandardFont(U16(u"Helvetica"), "MacRomanEncoding"), a);
    // At the default level a standard font carries no Widths and no FontDescriptor; the exact key
    // list would catch either one.
    EXPECT_EQ(Keys(a->GetObject()), (std::vector<std::string>{"Type", "Subtype", "BaseFont", "Encoding"}));
    EXPECT_STREQ((*a->GetObject())["Encoding"]->GetName(), "WinAnsiEncoding");
    // A null encoding is accepted and leaves the Encoding entry out.
    PDF::CFont* none = doc->GetStandardFont(U16(u"Courier"), nullptr);
    ASSERT_NE(none, nullptr);
    EXPECT_TRUE((*none->GetObject())["Encoding"].IsNull());
}

TEST(StandardFonts, SpecialEncodingSharesOneDictionary) {
    SCreator doc;
    PDF::CFont* a = doc->GetStandardFont(U16(u"Symbol"), "SymbolEncoding");
    PDF::CFont* b = doc->GetStandardFont(U16(u"SymbolMT"), "SymbolEncoding");
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    PDF::CObjectPtr ea = (*a->GetObject())["Encoding"], eb = (*b->GetObject())["Encoding"];
    ASSERT_FALSE(ea.IsNull());
    // Equal object numbers mean both fonts refer to the same encoding dictionary, although their
    // names differ.
    EXPECT_EQ(ea->GetObjNumber(), eb->GetObjNumber());
    EXPECT_STREQ(ea["BaseEncoding"]->GetName(), "WinAnsiEncoding");
    PDF::CObjectPtr d = ea["Differences"];
    ASSERT_FALSE(d.IsNull());
    // Symbol's "alpha" sits at 0x61, where WinAnsi has "a"; the first run begins at 0x20 or later.
    bool bAlpha = false;
    // A number in Differences sets the current code, and a name takes that code and moves it on by
    // one. Starting at -1 lets the first number be 0 or more.
    int64_t code = -1;
    for (int i = 0; i < d->GetSize(); ++i) {
        PDF::CObjectPtr e = d[i];
        if (e->IsInteger()) {
            // After a run, code stands one past its last name. Demanding a strictly greater number
            // therefore refuses falling or overlapping runs, and also a run that starts right
            // where the last one ended, since that belongs to the previous run.
            EXPECT_GT(e->GetIntegerValue(), code);
            code = e->GetIntegerValue();
        } else {
            // The flag changes just when a name lands on 0x61, so it stays false if that code is
            // missing from Differences.
            if (code == 0x61)
                bAlpha = std::string(e->GetName()) == "alpha";
            ++code;
        }
    }
    EXPECT_TRUE(bAlpha);
}

// With 0x2000 the standard font gets metrics. Arial,Bold takes its numbers from the Helvetica-Bold
// table but keeps the requested name in FontName.
TEST(StandardFonts, Pdf20WritesMetrics) {
    SCreator doc(0x2000);
    PDF::CFont* p = doc->GetStandardFont(U16(u"Arial,Bold"), "WinAnsiEncoding");
    ASSERT_NE(p, nullptr);
    PDF::CObjectPtr f(p->GetObject());
    const PDF::SStandardFontMetrics& m = PDF::g_standardFonts[PDF::eHelveticaBold];
    ASSERT_FALSE(f["Widths"].IsNull());
    const int first = static_cast<int>(f["FirstChar"]->GetIntegerValue());
    const int last = static_cast<int>(f["LastChar"]->GetIntegerValue());
    // Widths has one entry for each code from FirstChar to LastChar, so the entry for a code is at
    // code - first; for "A" that is 65 - 32 = 33.
    EXPECT_EQ(f["Widths"]->GetSize(), last - first + 1);
    EXPECT_EQ(first, 32);
    // "A" at 65 and "space" at 32 in the metrics of Helvetica-Bold.
    EXPECT_DOUBLE_EQ(f["Widths"][65 - first]->GetRealValue(), m.FindWidth("A"));
    EXPECT_DOUBLE_EQ(f["Widths"][0]->GetRealValue(), m.FindWidth("space"));
    PDF::CObjectPtr d = f["FontDescriptor"];
    ASSERT_FALSE(d.IsNull());
    EXPECT_STREQ(d["FontName"]->GetName(), "Arial,Bold");
    EXPECT_EQ(d["Flags"]->GetIntegerValue(), m.m_nFlags);
    EXPECT_DOUBLE_EQ(d["Ascent"]->GetRealValue(), m.m_dAscent);
    EXPECT_EQ(d["FontWeight"]->GetIntegerValue(), 700);
    // A name outside the standard table gets no metrics.
    PDF::CFont* q = doc->GetStandardFont(U16(u"Frutiger"), "WinAnsiEncoding");
    ASSERT_NE(q, nullptr);
    EXPECT_TRUE((*q->GetObject())["FontDescriptor"].IsNull());
}

// Glyphs go in one by one, and Differences must come out as sorted runs whatever the order of the
// calls. A run opens with its code, and neighbouring codes follow without a new number.
TEST(Type3Fonts, DifferencesRunsAndWidths) {
    struct SCase {
        std::vector<int> codes;
        std::string differences;
    };
    // The fourth case adds 70, 65, 66, 0, 255: 65 and 66 join into one run, while 0, 70 and 255
    // stand alone. The fifth adds 65 twice and must list it once.
    const SCase cases[] = {{{65}, "65 /g65"},
                           {{65, 66}, "65 /g65 /g66"},
                           {{65, 70}, "65 /g65 70 /g70"},
                           {{70, 65, 66, 0, 255}, "0 /g0 65 /g65 /g66 70 /g70 255 /g255"},
                           {{65, 65}, "65 /g65"}};
    for (const SCase& c : cases) {
        SCreator doc;
        PDF::CObjectPtr pFont =
            doc->CreateType3Font(U16(u"T3"), BSE::CRect(0, 0, 1000, 1000), BSE::CTransformMatrix(0.001, 0, 0, 0.001, 0, 0));
        ASSERT_FALSE(pFont.IsNull());
        for (int code : c.codes) {
            const std::string digits = std::to_string(code);
            // The digits are ASCII, so widening them one by one gives valid UTF-16; code 65 yields
            // the name g65.
            const std::u16string name = u"g" + std::u16string(digits.begin(), digits.end());
            doc->AddType3Glyph(pFont, code, U16(name.c_str()), PDF::CObjectPtr(new PDF::CIntegerObject(code)), code * 2.0);
        }
        PDF::CObjectPtr d = pFont["Encoding"]["Differences"];
        std::string text;
        for (int i = 0; i < d->GetSize(); ++i)
            text += (i ? " " : "") + (d[i]->IsInteger() ? std::to_string(d[i]->GetIntegerValue()) : "/" + std::string(d[i]->GetName()));
        EXPECT_EQ(text, c.differences);
        // The range spans all byte values, even with a single glyph, so a code can index Widths
        // directly without subtracting FirstChar.
        EXPECT_EQ(pFont["FirstChar"]->GetIntegerValue(), 0);
        EXPECT_EQ(pFont["LastChar"]->GetIntegerValue(), 255);
        ASSERT_EQ(pFont["Widths"]->GetSize(), 256);
        // The width is twice the code, so a value stored at the wrong index shows up: code 70 must
        // hold 140.
        for (int code : c.codes)
            EXPECT_DOUBLE_EQ(pFont["Widths"][code]->GetRealValue(), code * 2.0);
        // Code 1 occurs in none of the cases, so its slot shows the width of a code without a
        // glyph.
        EXPECT_DOUBLE_EQ(pFont["Widths"][1]->GetRealValue(), 0);
        // The set drops repeated codes: {65, 65} must leave one procedure, not two.
        EXPECT_EQ(pFont["CharProcs"]->GetSize(), static_cast<int>(std::set<int>(c.codes.begin(), c.codes.end()).size()));
    }
}

// A Type 3 code must lie in 0 to 255. The values -1 and 256 probe both edges, and a refused glyph
// must leave the font untouched.
TEST(Type3Fonts, CodesOutsideTheByteAreRefused) {
    SCreator doc;
    PDF::CObjectPtr pFont = doc->CreateType3Font(U16(u"T3"), BSE::CRect(0, 0, 1, 1), BSE::CTransformMatrix());
    for (int code : {-1, 256, 100000})
        doc->AddType3Glyph(pFont, code, U16(u"x"), PDF::CObjectPtr(new PDF::CIntegerObject(1)), 5);
    EXPECT_EQ(pFont["CharProcs"]->GetSize(), 0);
    EXPECT_EQ(pFont["Encoding"]["Differences"]->GetSize(), 0);
    // Widths is still empty here, whereas it has 256 entries once a glyph has been accepted, so a
    // refused call must return before filling the array.
    EXPECT_EQ(pFont["Widths"]->GetSize(), 0);
}

// The table's size gives the number of codes. A null result becomes the text "null", so a test can
// compare it like any other output. pUsed holds one flag per code and must be as long as the table
// when it is given.
std::string CMap(PDF::CDocument* pDocument, const std::vector<unsigned short>& unicode, bool bTwoByte,
                 const char16_t* szRegistry = u"Adobe", const unsigned char* pUsed = nullptr, bool bUsedOnly = false) {
    PDF::CObjectPtr p = PDF::CCreator::CreateToUnicodeCMap(pDocument, pUsed, static_cast<int>(unicode.size()),
                                                           unicode.data(), bTwoByte, bUsedOnly, U16(szRegistry));
    return p.IsNull() ? std::string("null") : creatortest::Decoded(p);
}

// Leaves out the header, which one test checks in full. The 18 skipped is the length of
// "endcodespacerange" plus its newline. If a marker is missing the whole input comes back, so a
// failed comparison shows what was really produced.
std::string Body(const std::string& cmap) {
    const size_t a = cmap.find("endcodespacerange\n");
    const size_t b = cmap.find("endcmap");
    return a == std::string::npos || b == std::string::npos ? cmap : cmap.substr(a + 18, b - a - 18);
}

// Pins the complete output. Codes 0x41 to 0x43 map to consecutive values and share one range; 0x44
// maps to 0xE9, which breaks the sequence and opens a second. The table's 256 entries give the
// code space end 00FF.
TEST(ToUnicode, WholeTextByteForByte) {
    SCreator doc;
    std::vector<unsigned short> u(256, 0);
    u[0x41] = 0x41;
    u[0x42] = 0x42;
    u[0x43] = 0x43;
    u[0x44] = 0xE9;
    EXPECT_EQ(CMap(doc.m_pDocument.get(), u, true),
              "/CIDInit /ProcSet findresource begin\n"
              "12 dict begin\n"
              "begincmap\n"
              "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
              "/CMapName /Adobe def\n"
              "/CMapType 2 def\n"
              "1 begincodespacerange\n"
              "<0000> <00FF>\n"
              "endcodespacerange\n"
              "2 beginbfrange\n"
              "<0041> <0043> <0041>\n"
              "<0044> <0044> <00E9>\n"
              "endbfrange\n"
              "endcmap CMapName\n"
              "currentdict /CMap defineresource pop\n"
              "end\n"
              "end\n");
    // With one-byte codes the source side shrinks to two hex digits, while the Unicode side keeps
    // four.
    EXPECT_EQ(Body(CMap(doc.m_pDocument.get(), u, false)), "2 beginbfrange\n<41> <43> <0041>\n<44> <44> <00E9>\nendbfrange\n");
}

// A range ends where the high byte changes, on the code side or the value side, even if both run
// on consecutively.
TEST(ToUnicode, RangesEndAtBlockAndValueByteBoundaries) {
    SCreator doc;
    std::vector<unsigned short> u(0x200, 0);
    // Codes 0xFF and 0x100 lie in different 256-code blocks, so they get separate ranges and also
    // separate bfrange sections.
    u[0xFF] = 0xFF;
    u[0x100] = 0x100;
    EXPECT_EQ(Body(CMap(doc.m_pDocument.get(), u, true)),
              "1 beginbfrange\n<00FF> <00FF> <00FF>\nendbfrange\n1 beginbfrange\n<0100> <0100> <0100>\nendbfrange\n");
    // Codes 0x10 to 0x13 map to 0xFE, 0xFF, 0x100 and 0x101. The value's high byte changes at code
    // 0x12, so the range splits there, but both halves stay in one section because their codes
    // share a high byte.
    std::vector<unsigned short> v(256, 0);
    for (int c = 0x10; c <= 0x13; ++c)
        v[c] = static_cast<unsigned short>(0xFE + (c - 0x10));
    EXPECT_EQ(Body(CMap(doc.m_pDocument.get(), v, true)), "2 beginbfrange\n<0010> <0011> <00FE>\n<0012> <0013> <0100>\nendbfrange\n");
}

// The values rise by two, so no neighbours can merge and 150 codes give 150 ranges, written as
// sections of 100 and 50.
TEST(ToUnicode, BlocksOfAtMostHundred) {
    SCreator doc;
    std::vector<unsigned short> u(256, 0);
    for (int i = 0; i < 150; ++i)
        u[i] = static_cast<unsigned short>(0x1000 + i * 2); // never consecutive
    const std::string body = Body(CMap(doc.m_pDocument.get(), u, true));
    EXPECT_EQ(body.find("100 beginbfrange\n"), 0u);
    EXPECT_NE(body.find("endbfrange\n50 beginbfrange\n"), std::string::npos);
}

// The same table is written under two levels. With 0x1702 the values 0xFFFE and 0xFEFF are
// replaced by 0xE000 plus the code, giving E005 and E006, which then merge into one range. With
// 0x1701 both are written as they are.
TEST(ToUnicode, NoncharactersInUnicodeLevels) {
    std::vector<unsigned short> u(16, 0);
    u[5] = 0xFFFE;
    u[6] = 0xFEFF;
    SCreator u2(0x1702);
    EXPECT_EQ(Body(CMap(u2.m_pDocument.get(), u, true)), "1 beginbfrange\n<0005> <0006> <E005>\nendbfrange\n");
    SCreator b2(0x1701);
    EXPECT_EQ(Body(CMap(b2.m_pDocument.get(), u, true)), "2 beginbfrange\n<0005> <0005> <FFFE>\n<0006> <0006> <FEFF>\nendbfrange\n");
}

TEST(ToUnicode, UsedOnlyAndEmpty) {
    SCreator doc;
    std::vector<unsigned short> u(8, 0x41);
    for (size_t i = 0; i < u.size(); ++i)
        u[i] = static_cast<unsigned short>(0x41 + i);
    // Codes 2, 6 and 7 are unused although the table maps them. The gap at 2 splits what would be
    // one range, and the second starts at code 3 with 0x41 + 3 = 0x44.
    const unsigned char used[8] = {1, 1, 0, 1, 1, 1, 0, 0};
    EXPECT_EQ(Body(CMap(doc.m_pDocument.get(), u, false, u"Adobe", used, true)),
              "2 beginbfrange\n<00> <01> <0041>\n<03> <05> <0044>\nendbfrange\n");
    // A table without mappings gives no CMap at all rather than one with an empty body.
    EXPECT_EQ(CMap(doc.m_pDocument.get(), std::vector<unsigned short>(8, 0), false), "null");
    // Called directly because the helper passes a vector's data and a registry; here both pointers
    // are null.
    EXPECT_TRUE(PDF::CCreator::CreateToUnicodeCMap(doc.m_pDocument.get(), nullptr, 8, nullptr, false, false, nullptr).IsNull());
}

// The registry text appears twice under different escaping rules, and unescaped delimiters would
// end the string or the name early.
TEST(ToUnicode, RegistryIsAStringAndAName) {
    SCreator doc;
    std::vector<unsigned short> u(2, 0x41);
    const std::string cmap = CMap(doc.m_pDocument.get(), u, false, u"a) def (b\\c \u00E9");
    // In the string, parentheses and the backslash take a backslash, and 0xE9 becomes octal 351 (3
    // * 64 + 5 * 8 + 1 = 233).
    EXPECT_NE(cmap.find("/Registry (a\\) def \\(b\\\\c \\351) /Ordering"), std::string::npos) << cmap;
    // In the name, parentheses, spaces and 0xE9 become # with two hex digits, while the backslash
    // stays as it is.
    EXPECT_NE(cmap.find("/CMapName /a#29#20def#20#28b\\c#20#E9 def\n"), std::string::npos) << cmap;
    // A long registry is cut after 127 characters, and the name is written whole.
    std::u16string longName(300, u'(');
    const std::string cut = CMap(doc.m_pDocument.get(), u, false, longName.c_str());
    std::string registry = "/Registry (";
    // The limit counts characters before escaping: 127 parentheses take 254 bytes in the string
    // and 381 in the name, and no escape is cut in half.
    for (int i = 0; i < 127; ++i)
        registry += "\\(";
    EXPECT_NE(cut.find(registry + ") /Ordering"), std::string::npos);
    std::string name = "/CMapName /";
    for (int i = 0; i < 127; ++i)
        name += "#28";
    EXPECT_NE(cut.find(name + " def\n"), std::string::npos);
}

// The ohm and angstrom signs map to the Greek omega and the letter A with ring. The result 0 means
// the character has no such replacement.
TEST(CanonicalSingleton, Table) {
    EXPECT_EQ(PDF::GetCanonicalSingleton(0x2126), 0x03A9u);
    EXPECT_EQ(PDF::GetCanonicalSingleton(0x212B), 0x00C5u);
    EXPECT_EQ(PDF::GetCanonicalSingleton(0x0041), 0u);
}

} // namespace
