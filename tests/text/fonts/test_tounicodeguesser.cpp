// Guessed Unicode values: numbered glyph names (decimal and hexadecimal), uniXXXX names, names of
// the glyph list, two-character names, the private-use fill of Identity-H fonts and simple
// fonts, the font's own mapping answering first (a value that is no text giving way to a
// composite font's program map), and GetUnicodeMap building its guess once.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

#include "../../fonts/installed/installed_test_util.h"
#include "../../pdf/document/document_test_util.h"
#include "fonts/programs/fontprogram.h"
#include "text/cmaps/cmapencoding.h"
#include "text/cmaps/tounicode.h"
#include "text/fonts/font.h"
#include "text/fonts/fontencodings.h"
#include "text/fonts/tounicodeguesser.h"

namespace {

using doctest::SOpened;
using readertest::MakePdf;

struct CFontDoc {
    explicit CFontDoc(const std::string& font, const std::vector<std::string>& extra = {})
        : home(), env("HOME", home.path.c_str()), opened((PDF::InstallFontObjects(), PDF::InstallCMapEncodings(), Pdf(font, extra))) {
        pFont = opened->GetFont(opened->GetFile()->GetObject(3, 0));
    }
    static std::string Pdf(const std::string& font, const std::vector<std::string>& extra) {
        std::vector<std::string> bodies = {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [] /Count 0 >>",
                                           font};
        bodies.insert(bodies.end(), extra.begin(), extra.end());
        return MakePdf(bodies);
    }
    installedtest::CTempDir home;
    installedtest::CEnv env;
    SOpened opened;
    PDF::CFont* pFont = nullptr;
};

unsigned Unicode(const PDF::IToUnicode* map, int code) {
    unsigned short out[32];
    return map != nullptr && map->GetUnicode(static_cast<unsigned short>(code), out, 32) == 1 ? out[0] : 0;
}

std::string Differences(const std::string& names, const std::string& base = "") {
    return "<< /Type /Font /Subtype /Type1 /BaseFont /NoSuchInstalledFont /Encoding << " + base +
           " /Differences [65 " + names + "] >> >>";
}

TEST(ToUnicodeGuesser, GlyphNames) {
    struct Case {
        const char* what;
        std::string font;
        std::vector<std::pair<int, unsigned>> expected; // code, Unicode (0: anything but the wrong guess)
    };
    const Case cases[] = {
        {"decimal numbers", Differences("/C65 /C66"), {{65, 0x41}, {66, 0x42}}},
        {"hexadecimal numbers", Differences("/G41 /G42 /G4A"), {{65, 0x41}, {66, 0x42}, {67, 0x4A}}},
        {"uni names in any case", Differences("/uni20AC /UNI20AC"), {{65, 0x20AC}, {66, 0x20AC}}},
        {"a name of the glyph list", Differences("/Euro"), {{65, 0x20AC}}},
        {"a numbered name ending in ._", Differences("/g65 /g66._"), {{65, 0x41}, {66, 0x42}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CFontDoc doc(c.font);
        ASSERT_NE(doc.pFont, nullptr);
        // The guess, or the font's own mapping where that knows every name.
        std::unique_ptr<PDF::CToUnicodeGuesser> g(doc.pFont->GuessToUnicode(true, false, true, false));
        const PDF::IToUnicode* map = g != nullptr ? g.get() : doc.pFont->GetToUnicode();
        for (const auto& e : c.expected)
            EXPECT_EQ(Unicode(map, e.first), e.second) << e.first;
        EXPECT_TRUE(map->HasMappings());
    }
    CFontDoc longName(Differences("/uni20AC1"));
    std::unique_ptr<PDF::CToUnicodeGuesser> g(longName.pFont->GuessToUnicode(true, false, true, false));
    EXPECT_TRUE(g == nullptr || Unicode(g.get(), 65) != 0x20AC) << "eight characters are no uni name";
}

// A symbolic font's names with a suffix ("one.oldstyle") take the value of the name before
// the first period; a suffix on a name the glyph list lacks, or on nothing, gives none.
TEST(ToUnicodeGuesser, SuffixedNamesOfASymbolicFont) {
    CFontDoc doc("<< /Type /Font /Subtype /Type1 /BaseFont /NoSuchInstalledFont /FontDescriptor 4 0 R "
                 "/Encoding << /Differences [128 /one.oldstyle /zero.sc.alt /adieresis.cap /Euro.x "
                 "/nosuchname.sc /.alt /A] >> >>",
                 {"<< /Type /FontDescriptor /FontName /NoSuchInstalledFont /Flags 4 /FontBBox [0 0 1000 1000] "
                  "/ItalicAngle 0 /Ascent 800 /Descent -200 /CapHeight 700 /StemV 80 >>"});
    ASSERT_NE(doc.pFont, nullptr);
    std::unique_ptr<PDF::CToUnicodeGuesser> g(doc.pFont->GuessToUnicode(true, false, true, false));
    ASSERT_NE(g, nullptr);
    // (Codes where StandardEncoding has no character.)
    const std::pair<int, unsigned> expected[] = {{128, 0x31}, {129, 0x30}, {130, 0xE4}, {131, 0x20AC},
                                                 {132, 0},    {133, 0},    {134, 0x41}};
    for (const auto& [code, value] : expected)
        EXPECT_EQ(Unicode(g.get(), code), value) << code;
}

// Names the glyph list lacks but its naming rules read: ligatures become their texts and a
// suffixed name takes its base name's value rather than the base encoding's value of its code
// ("percent.oldstyle" at the code of "dollar"). A font whose only guesses are texts has a guess.
TEST(ToUnicodeGuesser, ComposedNamesGiveTheirText) {
    CFontDoc doc(Differences("/f_f_i /T_h /f_t", "/BaseEncoding /WinAnsiEncoding"));
    ASSERT_NE(doc.pFont, nullptr);
    std::unique_ptr<PDF::CToUnicodeGuesser> g(doc.pFont->GuessToUnicode(true, false, true, false));
    ASSERT_NE(g, nullptr);
    EXPECT_TRUE(g->HasMappings());
    const std::pair<int, std::u16string> expected[] = {{65, u"\uFB03"}, {66, u"Th"}, {67, u"ft"}};
    for (const auto& [code, text] : expected) {
        unsigned short out[32];
        const int n = g->GetUnicode(static_cast<unsigned short>(code), out, 32);
        EXPECT_EQ(std::u16string(out, out + (n > 0 ? n : 0)), text) << code;
    }
    CFontDoc suffixed("<< /Type /Font /Subtype /Type1 /BaseFont /NoSuchInstalledFont /Encoding << /BaseEncoding "
                      "/WinAnsiEncoding /Differences [36 /percent.oldstyle 48 /zero.taboldstyle] >> >>");
    ASSERT_NE(suffixed.pFont, nullptr);
    std::unique_ptr<PDF::CToUnicodeGuesser> s(suffixed.pFont->GuessToUnicode(true, false, true, false));
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(Unicode(s.get(), 36), 0x25u) << "not the dollar of code 36";
    EXPECT_EQ(Unicode(s.get(), 48), 0x30u);
}

TEST(ToUnicodeGuesser, TwoCharacterNamesTakeTheirCandidate) {
    // Without a mapping of the font's own every named code needs a guess.
    for (const bool same : {true, false}) {
        PDF::CDifferenceEncoding encoding("WinAnsiEncoding");
        for (int c = 0; c < 256; ++c)
            encoding.SetGlyphName(c, ".notdef");
        encoding.SetGlyphName(65, "ff");
        encoding.SetGlyphName(66, same ? "fi" : "fix");
        encoding.Update();
        PDF::CToUnicodeGuesser g(nullptr, nullptr);
        ASSERT_TRUE(g.GuessFromGlyphNames(&encoding, false));
        if (same)
            EXPECT_EQ(Unicode(&g, 65), 0x41u) << "the base encoding's value, not the glyph list's";
        else
            EXPECT_EQ(Unicode(&g, 65), 0xFB00u) << "names of different lengths: the glyph list";
    }
}

TEST(ToUnicodeGuesser, IdentityFontGetsPrivateUseValues) {
    CFontDoc doc("<< /Type /Font /Subtype /Type0 /BaseFont /NoSuchInstalledFont /Encoding /Identity-H "
                 "/DescendantFonts [4 0 R] >>",
                 {"<< /Type /Font /Subtype /CIDFontType2 /BaseFont /NoSuchInstalledFont >>"});
    ASSERT_NE(doc.pFont, nullptr);
    const PDF::IToUnicode* map = doc.pFont->GetUnicodeMap();
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(doc.pFont->GetUnicodeMap(), map) << "built once";
    EXPECT_NE(dynamic_cast<const PDF::CToUnicodeGuesser*>(map), nullptr);
    for (int cid : {0, 1, 1000, 6399})
        EXPECT_EQ(Unicode(map, cid), 0xE000u + cid) << cid;
    EXPECT_EQ(Unicode(map, 6400), 0u);
    EXPECT_FALSE(map->HasMappings()) << "a private-use fill maps nothing";
}

TEST(ToUnicodeGuesser, OwnMappingAnswersFirst) {
    std::string cmap = "/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CMapName /X def "
                       "1 begincodespacerange <00> <FF> endcodespacerange 1 beginbfrange <00> <FF> <0100> "
                       "endbfrange endcmap CMapName currentdict /CMap defineresource pop end end";
    CFontDoc doc("<< /Type /Font /Subtype /Type1 /BaseFont /NoSuchInstalledFont /ToUnicode 4 0 R "
                 "/Encoding << /Differences [65 /C65] >> >>",
                 {"<< /Length " + std::to_string(cmap.size()) + " >>\nstream\n" + cmap + "\nendstream"});
    ASSERT_NE(doc.pFont, nullptr);
    std::unique_ptr<PDF::CToUnicodeGuesser> g(doc.pFont->GuessToUnicode(true, false, true, true));
    ASSERT_NE(g, nullptr);
    int privateUse = 0;
    const auto& ranges = g->GetRangeList();
    for (int i = 0; i < ranges.GetCount(); ++i)
        privateUse += ranges[i].m_nValue == ranges[i].m_nFirst + 0xF000 ? ranges[i].m_nLast - ranges[i].m_nFirst + 1 : 0;
    EXPECT_EQ(privateUse, 256) << "no guesses from names; the fill covers every code";
    EXPECT_EQ(Unicode(g.get(), 65), 0x141u) << "the font's own mapping answers";
    EXPECT_TRUE(g->HasMappings());
    int table[256] = {};
    ASSERT_TRUE(g->GetUnicodeTable(table, 256));
    EXPECT_EQ(table[65], 0x141);
}

// A symbolic TrueType font without ToUnicode, encoding or installed namesake: its own
// program's Unicode map, read backwards from the glyph each code shows, gives the values
// (the embedded program is the built-in dingbat font).
TEST(ToUnicodeGuesser, SymbolicTrueTypeReadsItsProgramsUnicodeMap) {
    const installedtest::Bytes program = installedtest::BuiltInFont();
    const std::string data(program.begin(), program.end());
    CFontDoc doc("<< /Type /Font /Subtype /TrueType /BaseFont /ABCDEF+NoSuchInstalledFont /FirstChar 32 "
                 "/LastChar 122 /FontDescriptor 4 0 R >>",
                 {"<< /Type /FontDescriptor /FontName /ABCDEF+NoSuchInstalledFont /Flags 4 /FontBBox [0 0 1000 1000] "
                  "/ItalicAngle 0 /Ascent 800 /Descent -200 /CapHeight 700 /StemV 80 /FontFile2 5 0 R >>",
                  "<< /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream"});
    ASSERT_NE(doc.pFont, nullptr);
    ASSERT_NE(doc.pFont->GetFontProgram(), nullptr);
    std::unique_ptr<PDF::CToUnicodeGuesser> g(doc.pFont->GuessToUnicode(true, false, true, false));
    ASSERT_NE(g, nullptr);
    // The built-in program is a dingbat font: its glyphs carry the dingbats' values.
    const std::pair<int, unsigned> expected[] = {{0x20, 0x20},     {0x21, 0x2701}, {0x41, 0x2721},
                                                 {0x5A, 0x273A},   {0x61, 0x2741}, {0x7A, 0x275A}};
    for (const auto& [code, value] : expected)
        EXPECT_EQ(Unicode(g.get(), code), value) << code;
    for (int code : {0, 1, 31})
        EXPECT_EQ(Unicode(g.get(), code), 0u) << "no control value: " << code;
}

// An Identity-H font whose ToUnicode gives some CIDs values that are no text: the embedded
// program's Unicode map (read through glyph = CID) stands for them, a real value of the
// ToUnicode stays, and where the program has nothing either the ToUnicode's value stays rather
// than a private-use fill.
TEST(ToUnicodeGuesser, CompositeFontTakesItsProgramsValueForAnUnusableOne) {
    const installedtest::Bytes program = installedtest::BuiltInFont();
    const std::string data(program.begin(), program.end());
    const std::string fontObjects[] = {
        "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /ABCDEF+NoSuchInstalledFont /CIDSystemInfo << /Registry "
        "(Adobe) /Ordering (Identity) /Supplement 0 >> /FontDescriptor 6 0 R /CIDToGIDMap /Identity >>",
        "<< /Type /FontDescriptor /FontName /ABCDEF+NoSuchInstalledFont /Flags 4 /FontBBox [0 0 1000 1000] "
        "/ItalicAngle 0 /Ascent 800 /Descent -200 /CapHeight 700 /StemV 80 /FontFile2 7 0 R >>",
        "<< /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream"};
    // Two glyphs of the program with a value, one without (the first glyph, .notdef, has none).
    int withValue[2] = {-1, -1};
    {
        CFontDoc probe("<< /Type /Font /Subtype /Type0 /BaseFont /ABCDEF+NoSuchInstalledFont /Encoding /Identity-H "
                       "/DescendantFonts [5 0 R] >>",
                       {"<< >>", fontObjects[0], fontObjects[1], fontObjects[2]});
        ASSERT_NE(probe.pFont, nullptr);
        PDF::CFontProgram* pProgram = probe.pFont->GetFontProgram();
        ASSERT_NE(pProgram, nullptr);
        const unsigned short* unicodes = pProgram->GetUnicodes();
        ASSERT_NE(unicodes, nullptr);
        for (int g = 1, k = 0; g < pProgram->GetGlyphCount() && k < 2; ++g)
            if (unicodes[g] > 0x20 && !(unicodes[g] >= 0xE000 && unicodes[g] <= 0xF8FF))
                withValue[k++] = g;
        ASSERT_GE(withValue[1], 0);
    }
    char entries[128];
    std::snprintf(entries, sizeof entries, "3 beginbfchar <%04X> <FFFF> <%04X> <0058> <0000> <FEFF> endbfchar",
                  withValue[0], withValue[1]);
    const std::string cmap = "/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CMapName /X def "
                             "1 begincodespacerange <0000> <FFFF> endcodespacerange " + std::string(entries) +
                             " endcmap CMapName currentdict /CMap defineresource pop end end";
    CFontDoc doc("<< /Type /Font /Subtype /Type0 /BaseFont /ABCDEF+NoSuchInstalledFont /Encoding /Identity-H "
                 "/DescendantFonts [5 0 R] /ToUnicode 4 0 R >>",
                 {"<< /Length " + std::to_string(cmap.size()) + " >>\nstream\n" + cmap + "\nendstream", fontObjects[0],
                  fontObjects[1], fontObjects[2]});
    ASSERT_NE(doc.pFont, nullptr);
    const unsigned short* unicodes = doc.pFont->GetFontProgram()->GetUnicodes();
    for (bool bPrivateUse : {false, true}) {
        std::unique_ptr<PDF::CToUnicodeGuesser> g(doc.pFont->GuessToUnicode(true, false, true, bPrivateUse));
        ASSERT_NE(g, nullptr);
        EXPECT_EQ(Unicode(doc.pFont->GetToUnicode(), withValue[0]), 0xFFFFu);
        EXPECT_EQ(Unicode(g.get(), withValue[0]), unicodes[withValue[0]]) << bPrivateUse;
        EXPECT_EQ(Unicode(g.get(), withValue[1]), 0x58u) << bPrivateUse;
        EXPECT_EQ(Unicode(g.get(), 0), 0xFEFFu) << bPrivateUse;
    }
}

TEST(ToUnicodeGuesser, NothingToGuess) {
    CFontDoc doc("<< /Type /Font /Subtype /Type1 /BaseFont /NoSuchInstalledFont /Encoding /WinAnsiEncoding >>");
    ASSERT_NE(doc.pFont, nullptr);
    EXPECT_EQ(doc.pFont->GuessToUnicode(true, false, true, false), nullptr);
    EXPECT_EQ(doc.pFont->GetUnicodeMap(), doc.pFont->GetUnicodeMap());
}

} // namespace
