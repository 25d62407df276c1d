// Glyph-name table, glyph lists and the simple encodings of the PD layer.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "linearizer/pdencoding.h"
#include "linearizer/pdfontdata.h"
#include "linearizer/pdglyphs.h"
#include "pd_test_util.h"

namespace {

// Shows a string of two-byte units, high byte first, as hex words that each end in a space: the
// bytes 20 AC give 0x20 * 256 + 0xAC, printed as "20AC ". A single byte left at the end is
// ignored.
std::string Units(const PDString& s) {
    std::string out;
    char b[8];
    for (int i = 0; i + 1 < s.Length(); i += 2) {
        std::snprintf(b, sizeof b, "%04X ", s[i] * 256 + s[i + 1]);
        out += b;
    }
    return out;
}

// The order is that of strcmp, so capitals come before small letters. Equal names are allowed and
// stand next to each other, which is why comparing neighbours is enough to count the distinct
// ones: 1371 rows less 14 repeats are 1357.
TEST(PDGlyphs, TableHoldsTheRowsInNameOrder) {
    ASSERT_EQ(PDUnicodeGlyphs::RowCount(), 1371);
    for (int i = 1; i < PDUnicodeGlyphs::RowCount(); ++i)
        EXPECT_LE(std::strcmp(PDUnicodeGlyphs::Row(i - 1).m_name, PDUnicodeGlyphs::Row(i).m_name), 0) << i;
    int distinct = 1;
    for (int i = 1; i < PDUnicodeGlyphs::RowCount(); ++i)
        distinct += std::strcmp(PDUnicodeGlyphs::Row(i - 1).m_name, PDUnicodeGlyphs::Row(i).m_name) != 0;
    EXPECT_EQ(distinct, 1357);
}

// The leading slash is optional. A name with several rows answers with its first one, so "emdash"
// gives 0x0097 and not 0x2014, and "minus" gives 0x002D and not 0x2212. Unknown, empty and null
// names all give -1, as does a lone slash.
TEST(PDGlyphs, NameLookups) {
    const struct {
        const char* name;
        int unicode;
    } cases[] = {{"/Delta", 0x2206}, {"Delta", 0x2206}, {"emdash", 0x0097}, {"minus", 0x002D},
                 {"space", 0x0020},  {"a1", 0x2701},    {"Zzz", -1},        {"Omega", 0x2126},
                 {"hyphen", 0x002D}, {"mu", 0x00B5},    {"a89", 0xF8D7},    {"a96", 0xF8E4},
                 {"afii10017", 0x0410}, {"kokaithai", 0x0E01}, {"luthai", -1}, {"afii08941", -1},
                 {"/", -1},          {"", -1}};
    for (const auto& c : cases)
        EXPECT_EQ(PDUnicodeGlyphs::UnicodeOf(c.name), c.unicode) << c.name;
    EXPECT_EQ(PDUnicodeGlyphs::UnicodeOf(nullptr), -1);
    // The member GetCode must agree with the static lookup, slash included.
    PDUnicodeGlyphs table;
    EXPECT_EQ(table.GetCode("/a1"), 0x2701);
}

// Pins which name wins when several rows hold one code: 0x002D belongs to both "hyphen" and
// "minus", and "hyphen" is the answer. Two codes may also share a name, so going back need not
// return the same code: 0x2014 gives "emdash", which gives 0x0097.
TEST(PDGlyphs, UnicodeLookupsWithDuplicateRows) {
    const struct {
        int unicode;
        const char* name;
    } cases[] = {{0x2014, "emdash"},        {0x0097, "emdash"},       {0x2212, "minus"},        {0x00A0, "space"},
                 {0x002D, "hyphen"},        {0x0110, "Dslash"},       {0x0150, "Odblacute"},    {0x0151, "ohungarumlaut"},
                 {0x0162, "Tcommaaccent"},  {0x0163, "tcommaaccent"}, {0x0170, "Uhungarumlaut"}, {0x0171, "udblacute"},
                 {0x017B, "Zdot"},          {0x017C, "zdot"},         {0x2192, "a161"},         {0x2194, "a163"},
                 {0x2195, "a164"},          {0x25A0, "a73"},          {0x25B2, "triagup"},      {0x25BC, "triagdn"},
                 {0x25CF, "a71"},           {0x2660, "a109"},         {0x2663, "club"},         {0x2665, "a110"},
                 {0x2666, "a111"},          {0x0394, "Delta"},        {0x021A, "Tcommaaccent"}};
    for (const auto& c : cases) {
        const char* n = PDUnicodeGlyphs::NameOf(c.unicode);
        ASSERT_NE(n, nullptr) << std::hex << c.unicode;
        EXPECT_STREQ(n, c.name) << std::hex << c.unicode;
    }
    // Zero, a code without a row and a negative code all give null, so callers must test the
    // result before using it as a string.
    EXPECT_EQ(PDUnicodeGlyphs::NameOf(0), nullptr);
    EXPECT_EQ(PDUnicodeGlyphs::NameOf(0x4E00), nullptr);
    EXPECT_EQ(PDUnicodeGlyphs::NameOf(-5), nullptr);
}

// The code is found by way of the glyph name: 0x2014 is "emdash", which the list holds at 132. A
// character without a glyph name, such as 0x4E00, gives -1.
TEST(PDGlyphs, PasswordCharactersInPDFDocEncoding) {
    const PDPDFEncodingGlyphs pdfDoc;
    const struct {
        int unicode;
        int code;
    } cases[] = {{0x002D, 45}, {0x2014, 132}, {0x20AC, 160}, {0x4E00, -1}, {0x0041, 65}, {0x02D8, 24}};
    for (const auto& c : cases)
        EXPECT_EQ(PDUnicodeGlyphs::CodeInList(c.unicode, pdfDoc), c.code) << std::hex << c.unicode;
    // And back through the name: "emdash" resolves to its first row, U+0097.
    EXPECT_EQ(PDUnicodeGlyphs::UnicodeOf(pdfDoc.GetName(132)), 0x0097);
    EXPECT_EQ(PDUnicodeGlyphs::UnicodeOf(pdfDoc.GetName(160)), 0x20AC);
}

TEST(PDGlyphs, GlyphLists) {
    const PDWinAnsiGlyphs winAnsi;
    const PDMacRomanGlyphs macRoman;
    const PDPDFEncodingGlyphs pdfDoc;
    const PDStandardGlyphs standard;
    const PDSymbolGlyphs symbol;
    const PDZapfGlyphs zapf;
    EXPECT_EQ(winAnsi.GetCode("minus"), 45);
    // The slash is not simply dropped in this lookup: "/space" is found, while "/minus" is not,
    // although "minus" without it gives 45.
    EXPECT_EQ(winAnsi.GetCode("/minus"), -1);
    EXPECT_EQ(winAnsi.GetCode("space"), 32);
    EXPECT_EQ(winAnsi.GetCode("/space"), 32);
    EXPECT_STREQ(winAnsi.GetName(22), "ffi");
    EXPECT_EQ(winAnsi.GetName(173), nullptr);
    EXPECT_EQ(winAnsi.GetName(127), nullptr);
    // "space" stands at 32 and at 160 in this list; the lookup by name answers with 32.
    EXPECT_STREQ(winAnsi.GetName(160), "space");
    EXPECT_EQ(macRoman.GetCode("space"), 32);
    EXPECT_STREQ(macRoman.GetName(202), "space");
    EXPECT_EQ(pdfDoc.GetName(23), nullptr);
    EXPECT_STREQ(pdfDoc.GetName(24), "breve");
    EXPECT_STREQ(pdfDoc.GetName(255), "ydieresis");
    // One past the last code must give null and not read beyond the table.
    EXPECT_EQ(pdfDoc.GetName(256), nullptr);
    EXPECT_STREQ(symbol.GetName(160), "Euro");
    EXPECT_STREQ(zapf.GetName(128), "a89");
    EXPECT_STREQ(zapf.GetName(141), "a96");
    EXPECT_EQ(standard.GetCode(nullptr), -1);
    EXPECT_EQ(standard.GetCode("nosuchglyph"), -1);
    // Every name of every list is found again at a code with that name.
    for (const PDGlyphList* list : {static_cast<const PDGlyphList*>(&winAnsi), static_cast<const PDGlyphList*>(&macRoman),
                                    static_cast<const PDGlyphList*>(&pdfDoc), static_cast<const PDGlyphList*>(&standard),
                                    static_cast<const PDGlyphList*>(&symbol), static_cast<const PDGlyphList*>(&zapf)}) {
        // The way back is checked by name, not by code, because a name can stand at two codes: in
        // WinAnsi 160 gives "space", "space" gives 32, and 32 gives "space" again. For the same
        // reason Count() is the number of codes with a name, not of different names.
        int count = 0;
        for (int c = 0; c < 256; ++c) {
            const char* n = list->GetName(c);
            if (n == nullptr)
                continue;
            ++count;
            const int back = list->GetCode(n);
            ASSERT_GE(back, 0) << n;
            EXPECT_STREQ(list->GetName(back), n);
        }
        EXPECT_EQ(count, list->Count());
    }
}

// The angle brackets are optional and small hex digits are accepted. Text that is no hex number
// and null both give 0, which a caller cannot tell from a real "<00>".
TEST(PDGlyphs, HexValue) {
    EXPECT_EQ(PDHexValue("<00>"), 0u);
    EXPECT_EQ(PDHexValue("8140"), 0x8140u);
    EXPECT_EQ(PDHexValue("<fffc>"), 0xFFFCu);
    EXPECT_EQ(PDHexValue("xyz"), 0u);
    EXPECT_EQ(PDHexValue(nullptr), 0u);
}

// GetUnicode appends to the string and returns how many units it added, so two calls leave "00C4
// 0041 " and the string has to be cleared between groups.
TEST(PDEncodings, StandardFamilyGetUnicode) {
    PDMacRomanEncoding macRoman;
    PDString out;
    EXPECT_EQ(macRoman.GetUnicode(128, out), 1); // Adieresis
    EXPECT_EQ(macRoman.GetUnicode(65, out), 1);
    EXPECT_EQ(Units(out), "00C4 0041 ");
    PDStandardEncoding standard(new PDStandardGlyphs());
    out.Clear();
    EXPECT_EQ(standard.GetUnicode(39, out), 1); // quoteright
    // A code without a glyph returns 0 and adds nothing, as the single unit in the next check
    // shows.
    EXPECT_EQ(standard.GetUnicode(5, out), 0);
    EXPECT_EQ(Units(out), "2019 ");
    EXPECT_EQ(standard.GetCode("A"), 0);
    // Both calls ask for Adieresis, once by its WinAnsi code 196 and once by its Unicode value
    // 0xC4; MacRoman has it at 128.
    EXPECT_EQ(macRoman.FromWinAnsi(196), 128);
    EXPECT_EQ(macRoman.FromUnicode(0xC4), 128);
}

// Code 160 is named "space" and therefore gives 0020, not 00A0. Code 7 has no name and passes
// through as 0007, unlike code 10 of the symbol encoding below, which adds nothing.
TEST(PDEncodings, WinAnsiSymbolZapf) {
    PDWinAnsiEncoding winAnsi;
    PDString out;
    EXPECT_EQ(winAnsi.GetUnicode(0x80, out), 1);
    EXPECT_EQ(winAnsi.GetUnicode(160, out), 1);
    EXPECT_EQ(winAnsi.GetUnicode(7, out), 1);
    EXPECT_EQ(Units(out), "20AC 0020 0007 ");
    EXPECT_EQ(winAnsi.FromUnicode(0x20AC), 128);
    EXPECT_EQ(winAnsi.FromUnicode(0x4E00), 0);
    EXPECT_EQ(winAnsi.GetCode("minus"), 45);
    EXPECT_EQ(winAnsi.GetName(19), nullptr);
    PDSymbolEncoding symbol;
    PDZapfEncoding zapf;
    out.Clear();
    EXPECT_EQ(symbol.GetUnicode(97, out), 1);  // alpha
    EXPECT_EQ(zapf.GetUnicode(33, out), 1);    // a1
    EXPECT_EQ(zapf.GetUnicode(128, out), 1);   // a89, private use
    EXPECT_EQ(symbol.GetUnicode(10, out), 0);
    EXPECT_EQ(Units(out), "03B1 2701 F8D7 ");
    // The symbol encoding returns the Unicode value unchanged here, although it knows "alpha" at
    // 97; WinAnsi in contrast converts 0x20AC to 128.
    EXPECT_EQ(symbol.FromUnicode(0x3B1), 0x3B1);
    EXPECT_EQ(symbol.GetCode("alpha"), 97);
}

// The glyph table comes before reading digits: "/a12" is a known glyph and gives 0x261E, while
// "/a999" is not and gives 999. "/G65" is read as decimal 65 and "/C0A" as hex, 10. The slash
// matters too, as "/minus" gives 0x2212 but "minus" gives 45.
TEST(PDEncodings, DifferencesNames) {
    PDWinAnsiEncoding base;
    const struct {
        const char* name;
        int entry; // 0: nothing stored
    } cases[] = {{"/minus", 0x2212}, {"minus", 45},   {"/hyphen", 0x2D}, {"/G65", 65},    {"/a12", 0x261E},
                 {"/Cdotaccent", 0x10A}, {"/C0A", 10}, {"/Cdot", 0},     {"/xyz", 0},     {"/a999", 999},
                 {"/g12", 0}};
    for (const auto& c : cases) {
        // A new object for each name, so that an entry of 0 means this name stored nothing.
        PDDifferenceEncoding diff(&base);
        diff.SetDifference(65, c.name);
        EXPECT_EQ(diff.Entry(65), c.entry) << c.name;
    }
}

// Storing at code 200 grows the list to 201 entries and fills the 200 before it with 0, which
// means "ask the base encoding".
TEST(PDEncodings, DifferencesStorage) {
    PDWinAnsiEncoding base;
    PDDifferenceEncoding diff(&base);
    EXPECT_TRUE(diff.SetDifference(200, "/Euro"));
    EXPECT_EQ(diff.EntryCount(), 201);
    for (int c = 0; c < 200; ++c)
        ASSERT_EQ(diff.Entry(c), 0);
    PDString out;
    EXPECT_EQ(diff.GetUnicode(200, out), 1);
    EXPECT_EQ(diff.GetUnicode(150, out), 1); // through the base: endash
    EXPECT_EQ(Units(out), "20AC 2013 ");
    EXPECT_STREQ(diff.GetName(200), "Euro");
    EXPECT_STREQ(diff.GetName(65), "A");
    // The base has Euro at 128; the difference at 200 must win over it, here and in FromUnicode.
    EXPECT_EQ(diff.GetCode("Euro"), 200);
    EXPECT_EQ(diff.GetCode("B"), 66);
    EXPECT_EQ(diff.GetCode(nullptr), -1);
    EXPECT_EQ(diff.FromUnicode(0x20AC), 200);
    EXPECT_EQ(diff.FromUnicode(0x41), 0x41);
    EXPECT_EQ(diff.FromWinAnsi(0x41), 0x41);

    // Hostile codes store nothing and write nothing out of bounds.
    pdtest::CDiagnostics diag;
    // Codes outside 0 to 255 are refused before the list grows, so the count stays at 201 even for
    // 1 << 30.
    EXPECT_FALSE(diff.SetDifference(-1, "/A"));
    EXPECT_FALSE(diff.SetDifference(256, "/A"));
    EXPECT_FALSE(diff.SetDifference(1 << 30, "/A"));
    EXPECT_EQ(diff.EntryCount(), 201);
    EXPECT_NE(diag.Text().find("outside 0 to 255"), std::string::npos);

    // Without a base a code stands for itself: 66 gives 0042, and FromUnicode returns its
    // argument.
    PDDifferenceEncoding bare(nullptr);
    out.Clear();
    EXPECT_EQ(bare.GetUnicode(66, out), 1);
    EXPECT_EQ(Units(out), "0042 ");
    EXPECT_EQ(bare.FromUnicode(0x263A), 0x263A);
}

// The shared encodings belong to the whole process. A Release() from one user must leave them
// usable for the others, which the lookup after it confirms.
TEST(PDEncodings, SharedEncodingsExistAndIgnoreRelease) {
    ASSERT_NE(PDSharedEncodings::s_winAnsi, nullptr);
    ASSERT_NE(PDSharedEncodings::s_macRoman, nullptr);
    PDSharedEncodings::s_winAnsi->Release();
    PDSharedEncodings::s_macRoman->Release();
    PDString out;
    EXPECT_EQ(PDSharedEncodings::s_macRoman->GetUnicode(128, out), 1);
    // Init a second time changes nothing.
    PDEncoding* before = PDSharedEncodings::s_winAnsi;
    PDStandardFonts::Init();
    EXPECT_EQ(PDSharedEncodings::s_winAnsi, before);
}

} // namespace

namespace {

// This takes down state that other tests in the same process use, so the fonts have to be
// installed again before it ends. Shutdown must also set the pointers to null, or they would go on
// pointing to freed objects.
TEST(PDStandardFontsLifetime, ShutdownFreesAndInitRebuilds) {
    PDStandardFonts::Shutdown();
    EXPECT_EQ(PDSharedEncodings::s_winAnsi, nullptr);
    EXPECT_EQ(PDSharedEncodings::s_macRoman, nullptr);
    for (PDFontData* f : PDStandardFonts::s_fonts)
        EXPECT_EQ(f, nullptr);
    for (PDAsciiFont* f : PDStandardFonts::s_metrics)
        EXPECT_EQ(f, nullptr);
    PDStandardFonts::Shutdown(); // twice is harmless
    PDInstallStandardFonts();
    ASSERT_NE(PDSharedEncodings::s_winAnsi, nullptr);
    for (PDFontData* f : PDStandardFonts::s_fonts)
        ASSERT_NE(f, nullptr);
    // The rebuilt fonts must hold real metrics, and their encoding pointers must be the new shared
    // objects, not the ones freed by Shutdown().
    EXPECT_EQ(PDStandardFonts::s_fonts[11]->GetWidth(65), 610);
    EXPECT_EQ(PDStandardFonts::s_fonts[0]->GetEncoding(), PDSharedEncodings::s_winAnsi);
    EXPECT_EQ(PDStandardFonts::s_fonts[13]->GetEncoding(), PDSharedEncodings::s_symbol);
}

} // namespace
