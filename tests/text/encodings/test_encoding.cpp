// The encoding tables, the standard 8-bit encodings, the factory and the operations
// every code-to-Unicode object shares.
#include <gtest/gtest.h>
#include <iconv.h>

#include <cstring>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "../../base/trace_capture.h"
#include "text/encodings/encoding.h"
#include "text/encodings/glyphlist.h"

using namespace PDF;

namespace {

// Read from static initialisers of this file: the program-wide encodings must be
// complete before any initialiser runs, in whatever order the files are initialised.
const int g_earlyEuroCode = g_pdfDocEncoding.GetCode(0x20AC);
// Code 0x7F also decodes to a bullet, so the answer 0x95 needs the finished index with its WinAnsi
// adjustment, not just the loaded table.
const int g_earlyBulletCode = CEncoding::GetCodeFromUnicode(&g_winAnsiEncoding, 0x2022);
const char* g_earlyMacName = g_macRomanEncoding.GetGlyphName(0xCA);

// The values were captured before main and are only compared here. An encoding that was filled by
// a run-time initialiser of another file could still have been all zeros at that moment.
TEST(ProgramWideEncodings, ReadyBeforeStaticInitialisers) {
    EXPECT_EQ(g_earlyEuroCode, 0xA0);
    EXPECT_EQ(g_earlyBulletCode, 0x95);
    EXPECT_STREQ(g_earlyMacName, "space");
}

// The characters of a single-byte code page through the C library's iconv; -1 where
// the code page leaves a code undefined.
std::vector<long> DecodeCodePage(const char* codePage) {
    // -1 marks an undefined code because 0 is a real answer, the character U+0000.
    std::vector<long> result(256, -1);
    // Naming the byte order keeps a byte-order mark out of the output and lets the four bytes be
    // put together the same way on any host.
    iconv_t cd = iconv_open("UTF-32LE", codePage);
    // An empty vector means that iconv does not know the code page. Callers test for it before
    // they index the result.
    if (cd == reinterpret_cast<iconv_t>(-1))
        return {};
    for (int c = 0; c < 256; ++c) {
        char in[1] = {static_cast<char>(c)};
        unsigned char out[16] = {};
        char* pin = in;
        char* pout = reinterpret_cast<char*>(out);
        // iconv counts outLeft down from 16, so sizeof(out) - outLeft is the number of bytes
        // produced. Exactly 4 means one character; any other amount leaves the code at -1.
        std::size_t inLeft = 1, outLeft = sizeof(out);
        // Returns the converter to its initial state, so that a byte which failed or was held back
        // cannot affect the next code.
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        // Some converters hold a letter back for a following combining mark: flush.
        if (iconv(cd, &pin, &inLeft, &pout, &outLeft) != static_cast<std::size_t>(-1) && inLeft == 0 &&
            iconv(cd, nullptr, nullptr, &pout, &outLeft) != static_cast<std::size_t>(-1) &&
            sizeof(out) - outLeft == 4)
            result[c] = out[0] | out[1] << 8 | out[2] << 16 | static_cast<long>(out[3]) << 24;
    }
    iconv_close(cd);
    return result;
}

// The first glyph-list index with a value (index 0 when none has it).
int FirstGlyphOfValue(long unicode) {
    // The search starts at 2 because 0 is the answer for "no glyph" and the first two entries are
    // never wanted as a match. Where several names share a value, the lowest index wins, and the
    // encoding tables are expected to hold that same index.
    for (int i = 2; i < kGlyphListCount; ++i) {
        if (g_glyphList[i].m_nUnicode == unicode)
            return i;
    }
    return 0;
}

// Rebuilds each block from iconv and the glyph list and compares all 256 entries, so a wrong index
// shows up with its code page and code.
TEST(EncodingTables, CodePageBlocksFollowTheCodePages) {
    const struct {
        EEncodingBlock block;
        const char* codePage;
    } pages[] = {
        {eEncodingBlockCP1256, "CP1256"}, {eEncodingBlockCP1255, "CP1255"}, {eEncodingBlockCP1254, "CP1254"},
        {eEncodingBlockCP1253, "CP1253"}, {eEncodingBlockCP1251, "CP1251"}, {eEncodingBlockCP1250, "CP1250"},
    };
    for (const auto& page : pages) {
        const std::vector<long> chars = DecodeCodePage(page.codePage);
        // A missing converter counts as a failure, but the loop goes on so that the other pages
        // are still compared.
        if (chars.empty()) {
            ADD_FAILURE() << "iconv lacks " << page.codePage;
            continue;
        }
        int defined = 0;
        for (int c = 0; c < 256; ++c) {
            int expected = 0;
            // iconv decodes codes below 0x20 and 0x7F as control characters, while the blocks
            // leave them empty. The test for a value above 0 also drops the undefined codes, which
            // are -1.
            if (c >= 0x20 && c != 0x7F && chars[c] > 0)
                expected = FirstGlyphOfValue(chars[c]);
            EXPECT_EQ(g_encodingTables[page.block][c], expected) << page.codePage << " code " << c;
            defined += expected != 0;
        }
        // Without a minimum, a page for which nearly every expected index came out as 0 could
        // match a nearly empty block and pass.
        EXPECT_GT(defined, 180) << page.codePage;
    }
}

// Picks codes on which the blocks differ or have gaps; an empty name means no glyph. Code 0x27 is
// quotesingle in PDFDoc but quoteright in Standard, and 0xA0 is Euro in PDFDoc and Symbol but
// space in WinAnsi.
TEST(EncodingTables, TellingRows) {
    const struct {
        EEncodingBlock block;
        int code;
        const char* name;
    } rows[] = {
        {eEncodingBlockCP1251, 0xC1, "Becyrillic"}, {eEncodingBlockCP1251, 0xB9, "afii61352"},
        {eEncodingBlockCP1255, 0xE0, "afii57664"},  {eEncodingBlockCP1250, 0x8A, "Scaron"},
        {eEncodingBlockCP1253, 0xC1, "Alpha"},      {eEncodingBlockCP1254, 0xF0, "gbreve"},
        {eEncodingBlockCP1256, 0xC7, "afii57415"},  {eEncodingBlockCP1250, 0x1F, ""},
        {eEncodingBlockCP1250, 0x7F, ""},           {eEncodingBlockCP1250, 0x41, "A"},
        {eEncodingBlockSymbolGlyphs, 0x20, "space"}, {eEncodingBlockSymbolGlyphs, 0x22, "H22073"},
        {eEncodingBlockSymbolGlyphs, 0x37, "arrowupdn"}, {eEncodingBlockSymbolGlyphs, 0x38, ""},
        {eEncodingBlockSymbolGlyphs, 0x41, ""},
        {eEncodingBlockZapfDingbats, 0x21, "a1"},   {eEncodingBlockZapfDingbats, 0x25, "a4"},
        {eEncodingBlockZapfDingbats, 0x80, "a89"},  {eEncodingBlockZapfDingbats, 0xFE, "a191"},
        {eEncodingBlockZapfDingbats, 0xFF, ""},
        {eEncodingBlockSymbol, 0x41, "Alpha"},      {eEncodingBlockSymbol, 0x61, "alpha"},
        {eEncodingBlockSymbol, 0xA0, "Euro"},       {eEncodingBlockSymbol, 0x7F, ""},
        {eEncodingBlockMacExpert, 0x21, "exclamsmall"}, {eEncodingBlockMacExpert, 0x56, "ff"},
        {eEncodingBlockPDFDoc, 0x18, "breve"},      {eEncodingBlockPDFDoc, 0x1F, "tilde"},
        {eEncodingBlockPDFDoc, 0x17, ""},           {eEncodingBlockPDFDoc, 0x7F, ""},
        {eEncodingBlockPDFDoc, 0x9F, ""},           {eEncodingBlockPDFDoc, 0xA0, "Euro"},
        {eEncodingBlockPDFDoc, 0xAD, ""},           {eEncodingBlockPDFDoc, 0x27, "quotesingle"},
        {eEncodingBlockWinAnsi, 0x7F, "bullet"},    {eEncodingBlockWinAnsi, 0x81, "bullet"},
        {eEncodingBlockWinAnsi, 0x9D, "bullet"},    {eEncodingBlockWinAnsi, 0xA0, "space"},
        {eEncodingBlockWinAnsi, 0xAD, "hyphen"},    {eEncodingBlockWinAnsi, 0x80, "Euro"},
        {eEncodingBlockWinAnsi, 0x1F, ""},          {eEncodingBlockMacRoman, 0xCA, "space"},
        {eEncodingBlockMacRoman, 0xDB, "currency"}, {eEncodingBlockMacRoman, 0xF0, ""},
        {eEncodingBlockMacRoman, 0x80, "Adieresis"}, {eEncodingBlockStandard, 0x27, "quoteright"},
        {eEncodingBlockStandard, 0x60, "quoteleft"}, {eEncodingBlockStandard, 0xE1, "AE"},
        {eEncodingBlockStandard, 0xA4, "fraction"}, {eEncodingBlockStandard, 0x80, ""},
    };
    // The tables hold glyph-list indexes, not names, so a code takes two steps: block and code
    // give an index, and the index gives the entry with its name.
    for (const auto& r : rows)
        EXPECT_STREQ(g_glyphList[g_encodingTables[r.block][r.code]].m_szName, r.name)
            << "block " << r.block << " code " << r.code;
}

struct SEncodingCase {
    const char* name;
    // A factory rather than an object, so each test works on a fresh encoding and a call such as
    // SetUnicodeTable cannot carry over into another test.
    std::unique_ptr<CEncoding> (*make)();
    EEncodingBlock block;
};

// Gives every concrete class a maker with the same signature, returning the base type, so that the
// makers fit into one table.
template <class T> std::unique_ptr<CEncoding> Make() { return std::make_unique<T>(); }

const SEncodingCase kEncodings[] = {
    {"StandardEncoding", Make<CStandardEncoding>, eEncodingBlockStandard},
    {"MacRomanEncoding", Make<CMacRomanEncoding>, eEncodingBlockMacRoman},
    {"WinAnsiEncoding", Make<CWinAnsiEncoding>, eEncodingBlockWinAnsi},
    {"PDFDocEncoding", Make<CPDFDocEncoding>, eEncodingBlockPDFDoc},
    {"MacExpertEncoding", Make<CMacExpertEncoding>, eEncodingBlockMacExpert},
    {"SymbolEncoding", Make<CSymbolEncoding>, eEncodingBlockSymbol},
    {"ZapfDingbatsEncoding", Make<CZapfDingbatsEncoding>, eEncodingBlockZapfDingbats},
};

// The standard encodings hold their block, apart from the documented adjustments, and
// both indexes answer the lowest code of each name and value.
TEST(SimpleEncodings, HoldTheirBlockAndIndexTheLowestCodes) {
    for (const SEncodingCase& e : kEncodings) {
        SCOPED_TRACE(e.name);
        const std::unique_ptr<CEncoding> enc = e.make();
        // WinAnsi and MacRoman depart from their blocks in the Unicode values of a few codes, and
        // WinAnsi also in which code answers for the bullet.
        const bool winAnsi = std::strcmp(e.name, "WinAnsiEncoding") == 0;
        const bool macRoman = std::strcmp(e.name, "MacRomanEncoding") == 0;
        EXPECT_STREQ(enc->GetName(), e.name);
        const char* const* names = enc->GetGlyphNames();
        for (int c = 0; c < 256; ++c) {
            const SGlyphListEntry& glyph = g_glyphList[g_encodingTables[e.block][c]];
            // Names point into the glyph list.
            ASSERT_EQ(names[c], glyph.m_szName) << c;
            // ASSERT_EQ on char pointers compares addresses, so both ways of asking must return
            // the very same string, not just equal text.
            ASSERT_EQ(enc->GetGlyphName(c), names[c]);
            // The glyph list gives "space" U+0020 and "hyphen" U+002D. For these codes the name
            // stays but the value becomes the no-break space U+00A0 or the soft hyphen U+00AD.
            unsigned short expected = glyph.m_nUnicode;
            if ((winAnsi && (c == 0xA0 || c == 0xAD)) || (macRoman && c == 0xCA))
                expected = static_cast<unsigned short>(c == 0xAD ? 0x00AD : 0x00A0);
            // 0xFFFF is a marker that shows whether GetUnicode touched the output; for a code
            // without a value it must return 0 and leave the marker in place.
            unsigned short out = 0xFFFF;
            const int n = enc->GetUnicode(static_cast<unsigned short>(c), &out, 1);
            ASSERT_EQ(n, expected != 0 ? 1 : 0) << c;
            if (n == 1)
                ASSERT_EQ(out, expected) << c;
            else
                ASSERT_EQ(out, 0xFFFF) << "nothing written for code " << c;
        }
        for (int c = 0; c < 256; ++c) {
            const char* name = names[c];
            if (name[0] == 0)
                continue;
            // The scan needs no upper bound, because names[c] itself matches and stops it at c at
            // the latest.
            int lowest = 0;
            while (std::strcmp(names[lowest], name) != 0)
                ++lowest;
            // The scan would find the bullet at 0x7F, the lowest of its seven codes, but WinAnsi
            // answers 0x95.
            if (winAnsi && std::strcmp(name, "bullet") == 0)
                lowest = 0x95;
            EXPECT_EQ(enc->GetCodeFromGlyphName(name), lowest) << name;
            unsigned short u = 0;
            enc->GetUnicode(static_cast<unsigned short>(c), &u, 1);
            // A code without a value leaves u at 0. Value 0 is checked once, after the loop.
            if (u == 0)
                continue;
            int lowestOfValue = 0;
            while (enc->GetUnicodeChar(static_cast<unsigned short>(lowestOfValue)) != u)
                ++lowestOfValue;
            if (winAnsi && u == 0x2022)
                lowestOfValue = 0x95;
            EXPECT_EQ(enc->GetCode(u), lowestOfValue) << std::hex << u;
        }
        EXPECT_EQ(enc->GetCode(0), 0) << "value 0 is indexed like any other";
    }
}

TEST(SimpleEncodings, FixedAnswersOfEightBitEncodings) {
    for (const SEncodingCase& e : kEncodings) {
        SCOPED_TRACE(e.name);
        std::unique_ptr<CEncoding> enc = e.make();
        EXPECT_TRUE(enc->HasMappings());
        EXPECT_TRUE(enc->IsIdentity());
        EXPECT_EQ(enc->GetWMode(), 0);
        // An 8-bit encoding uses the code itself as the CID, and the two-byte form passes 0x1234
        // through without cutting it to 8 bits.
        EXPECT_EQ(enc->GetCIDFromCode1(0x41), 0x41);
        EXPECT_EQ(enc->GetCIDFromCode2(0x1234), 0x1234);
        // The 0x77 shows that GetCodeFromCID writes one byte only. CID 0x1241 is cut to its low
        // byte, 0x41, and code[1] stays as it was.
        unsigned char code[2] = {0, 0x77};
        EXPECT_EQ(enc->GetCodeFromCID(0x1241, code), 1);
        EXPECT_EQ(code[0], 0x41);
        EXPECT_EQ(code[1], 0x77);
        // Choosing a character collection has no effect on these encodings; the ordering remains
        // "Identity".
        enc->SetUnicodeTable("Japan1");
        EXPECT_STREQ(enc->GetOrdering(), "Identity");
        EXPECT_EQ(enc->GetCodeLength(), 1);
        EXPECT_EQ(enc->GetCIDCount(), 256);
        // Only the low 8 bits of a code count.
        EXPECT_EQ(enc->GetGlyphName(0x141), enc->GetGlyphName(0x41));
        // -1 keeps its low 8 bits, 0xFF, so a negative code still indexes within the table.
        EXPECT_EQ(enc->GetGlyphName(-1), enc->GetGlyphName(0xFF));
        unsigned short a = 0, b = 0;
        EXPECT_EQ(enc->GetUnicode(0x120, &a, 1), enc->GetUnicode(0x20, &b, 1));
        EXPECT_EQ(a, b);
        // A null name answers 0, but an unknown or empty one answers -1. A result of 0 therefore
        // does not prove that a glyph was found.
        EXPECT_EQ(enc->GetCodeFromGlyphName(nullptr), 0);
        EXPECT_EQ(enc->GetCodeFromGlyphName("nosuchglyph"), -1);
        EXPECT_EQ(enc->GetCodeFromGlyphName(""), -1);
    }
}

// The two adjusted encodings answer 0 for ".notdef" while the other five answer -1. In WinAnsi the
// name of code 0 is empty, so this 0 is not the code of a glyph carrying that name.
TEST(SimpleEncodings, NotdefIsKnownOnlyToWinAnsiAndMacRoman) {
    for (const SEncodingCase& e : kEncodings) {
        const bool adjusted = std::strcmp(e.name, "WinAnsiEncoding") == 0 || std::strcmp(e.name, "MacRomanEncoding") == 0;
        EXPECT_EQ(e.make()->GetCodeFromGlyphName(".notdef"), adjusted ? 0 : -1) << e.name;
    }
}

TEST(SimpleEncodings, WinAnsiBulletsSpacesAndHyphens) {
    const CWinAnsiEncoding enc;
    unsigned short u = 0;
    // All seven codes decode to U+2022, but the way back gives only 0x95, so decoding and encoding
    // again turns 0x81 into 0x95.
    const int bulletCodes[] = {0x7F, 0x81, 0x8D, 0x8F, 0x90, 0x95, 0x9D};
    for (int c : bulletCodes) {
        EXPECT_EQ(enc.GetUnicode(static_cast<unsigned short>(c), &u, 1), 1) << c;
        EXPECT_EQ(u, 0x2022) << c;
        EXPECT_STREQ(enc.GetGlyphName(c), "bullet") << c;
    }
    EXPECT_EQ(enc.GetCode(0x2022), 0x95);
    EXPECT_EQ(enc.GetCodeFromGlyphName("bullet"), 0x95);
    // Values and names lead to different codes here. U+00A0 finds 0xA0, but that code's name,
    // "space", finds 0x20; the same holds for 0xAD and "hyphen", which finds 0x2D.
    EXPECT_EQ(enc.GetCode(0x00A0), 0xA0);
    EXPECT_EQ(enc.GetCode(0x00AD), 0xAD);
    EXPECT_EQ(enc.GetCode(0x0020), 0x20);
    EXPECT_EQ(enc.GetCode(0x002D), 0x2D);
    EXPECT_EQ(enc.GetCodeFromGlyphName("space"), 0x20);
    EXPECT_EQ(enc.GetCodeFromGlyphName("hyphen"), 0x2D);
    EXPECT_STREQ(enc.GetGlyphName(0xAD), "hyphen");
    EXPECT_EQ(enc.GetUnicodeChar(0xAD), 0x00ADu);
    EXPECT_STREQ(enc.GetGlyphName(0xA0), "space");
    EXPECT_EQ(enc.GetUnicodeChar(0xA0), 0x00A0u);
    for (int c = 0; c < 0x20; ++c) {
        EXPECT_STREQ(enc.GetGlyphName(c), "") << c;
        EXPECT_EQ(enc.GetUnicode(static_cast<unsigned short>(c), &u, 1), 0) << c;
    }
    // Every other code decodes as code page 1252 does.
    const std::vector<long> cp1252 = DecodeCodePage("CP1252");
    ASSERT_FALSE(cp1252.empty());
    for (int c = 0x20; c < 256; ++c) {
        // iconv gives 0x7F as a control character and leaves the other bullet codes undefined, so
        // these are skipped; their bullets were checked above.
        if (c == 0x7F || cp1252[c] < 0)
            continue;
        EXPECT_EQ(enc.GetUnicodeChar(static_cast<unsigned short>(c)), static_cast<unsigned long>(cp1252[c])) << c;
    }
}

TEST(SimpleEncodings, MacRomanNoBreakSpace) {
    const CMacRomanEncoding enc;
    EXPECT_EQ(enc.GetUnicodeChar(0xCA), 0x00A0u);
    EXPECT_STREQ(enc.GetGlyphName(0xCA), "space");
    // As in WinAnsi, the value U+00A0 leads to the no-break space code, while the name "space"
    // leads to the lower code 0x20.
    EXPECT_EQ(enc.GetCode(0x00A0), 0xCA);
    EXPECT_EQ(enc.GetCode(0x0020), 0x20);
    EXPECT_EQ(enc.GetCodeFromGlyphName("space"), 0x20);
    EXPECT_EQ(enc.GetCode(0x00A4), 0xDB);
    // The other codes decode as the Macintosh character set does, apart from the
    // symbols the PDF encoding leaves out and "currency" in place of the euro sign.
    const std::vector<long> mac = DecodeCodePage("MACINTOSH");
    ASSERT_FALSE(mac.empty());
    // Codes that must answer 0 here, whatever the Macintosh character set holds at them.
    const std::set<int> undefined = {0x7F, 0xAD, 0xB0, 0xB2, 0xB3, 0xB6, 0xB7, 0xB8,
                                      0xB9, 0xBA, 0xBD, 0xC3, 0xC5, 0xC6, 0xD7, 0xF0};
    for (int c = 0x20; c < 256; ++c) {
        const unsigned int u = enc.GetUnicodeChar(static_cast<unsigned short>(c));
        if (undefined.count(c)) {
            EXPECT_EQ(u, 0u) << c;
        } else if (c != 0xCA && c != 0xDB) {
            // 0xCA and 0xDB are left out because their values were checked one by one above.
            EXPECT_EQ(u, static_cast<unsigned long>(mac[c])) << c;
        }
    }
}

TEST(SimpleEncodings, PDFDocUnicodeValues) {
    const CPDFDocEncoding enc;
    // Indexed by code - 0x80. The 33 entries run to 0xA0, where the euro sign stands; the 0x0000
    // before it is the undefined code 0x9F.
    const unsigned short high[] = {
        0x2022, 0x2020, 0x2021, 0x2026, 0x2014, 0x2013, 0x0192, 0x2044, 0x2039, 0x203A, 0x2212,
        0x2030, 0x201E, 0x201C, 0x201D, 0x2018, 0x2019, 0x201A, 0x2122, 0xFB01, 0xFB02, 0x0141,
        0x0152, 0x0160, 0x0178, 0x017D, 0x0131, 0x0142, 0x0153, 0x0161, 0x017E, 0x0000, 0x20AC,
    };
    const unsigned short low[] = {0x02D8, 0x02C7, 0x02C6, 0x02D9, 0x02DD, 0x02DB, 0x02DA, 0x02DC};
    for (int c = 0; c < 256; ++c) {
        // Outside the two tables a code is its own value, as in Latin-1. Codes below 0x18, tab and
        // line feed among them, as well as 0x7F and 0xAD have no value.
        unsigned int expected = static_cast<unsigned int>(c);
        if (c < 0x18 || c == 0x7F || c == 0xAD)
            expected = 0;
        else if (c < 0x20)
            expected = low[c - 0x18];
        else if (c >= 0x80 && c <= 0xA0)
            expected = high[c - 0x80];
        EXPECT_EQ(enc.GetUnicodeChar(static_cast<unsigned short>(c)), expected) << c;
    }
}

TEST(SimpleEncodings, ProgramWideEncodingsEqualNewOnes) {
    const struct {
        const CSimpleEncoding* global;
        const char* name;
    } globals[] = {
        {&g_winAnsiEncoding, "WinAnsiEncoding"},
        {&g_macRomanEncoding, "MacRomanEncoding"},
        {&g_pdfDocEncoding, "PDFDocEncoding"},
    };
    for (const auto& g : globals) {
        std::unique_ptr<CEncoding> fresh(CEncoding::Create(g.name, false));
        ASSERT_NE(fresh, nullptr);
        EXPECT_STREQ(g.global->GetName(), g.name);
        for (int c = 0; c < 256; ++c) {
            // Addresses are compared. They agree between two separate objects because the names of
            // both point into the shared glyph list.
            ASSERT_EQ(g.global->GetGlyphName(c), fresh->GetGlyphName(c));
            ASSERT_EQ(g.global->GetUnicodeChar(static_cast<unsigned short>(c)),
                      fresh->GetUnicodeChar(static_cast<unsigned short>(c)));
            ASSERT_EQ(g.global->GetCodeFromGlyphName(fresh->GetGlyphName(c)),
                      fresh->GetCodeFromGlyphName(fresh->GetGlyphName(c)));
        }
        // Covers every 16-bit value, so values found in neither encoding must agree too. The
        // counter is wider than 16 bits because an unsigned short would wrap from 0xFFFF to 0 and
        // the loop would never end.
        for (unsigned int u = 0; u <= 0xFFFF; ++u)
            ASSERT_EQ(g.global->GetCode(static_cast<unsigned short>(u)), fresh->GetCode(static_cast<unsigned short>(u))) << u;
    }
}

// The overload taking a reference returns a bool and sets the output to 0 when a code has no
// value, unlike the virtual GetUnicode, which then leaves the output alone. Here u goes from the
// euro sign to 0.
TEST(SimpleEncodings, NonVirtualLookups) {
    unsigned short u = 0xFFFF;
    EXPECT_TRUE(g_pdfDocEncoding.GetUnicode(0xA0, u));
    EXPECT_EQ(u, 0x20AC);
    EXPECT_FALSE(g_pdfDocEncoding.GetUnicode(0x7F, u));
    EXPECT_EQ(u, 0);
    EXPECT_TRUE(g_winAnsiEncoding.GetUnicode(0x180, u)); // low 8 bits: 0x80
    EXPECT_EQ(u, 0x20AC);
    EXPECT_EQ(g_pdfDocEncoding.FindCode(0x2022), 0x80);
    // PDFDoc has no code for the no-break space, since its code 0xA0 is the euro sign. FindCode
    // reports that as -1 and does not fall back to the ordinary space.
    EXPECT_EQ(g_pdfDocEncoding.FindCode(0x00A0), -1);
}

TEST(SimpleEncodings, GetUnicodeTableCopiesAtMost256) {
    const CWinAnsiEncoding enc;
    // The -7 fill shows how far each call writes: up to the requested count of 10 first, then up
    // to 256 although 300 entries were asked for.
    std::vector<int> table(300, -7);
    EXPECT_TRUE(enc.GetUnicodeTable(table.data(), 10));
    EXPECT_EQ(table[0], 0);
    EXPECT_EQ(table[9], 0);
    EXPECT_EQ(table[10], -7);
    EXPECT_TRUE(enc.GetUnicodeTable(table.data(), 300));
    EXPECT_EQ(table[0x41], 0x41);
    EXPECT_EQ(table[0x80], 0x20AC);
    EXPECT_EQ(table[0x81], 0x2022);
    EXPECT_EQ(table[0xFF], 0xFF);
    EXPECT_EQ(table[256], -7);
    std::vector<int> untouched(4, -7);
    // A count of zero or less writes nothing and still returns true.
    EXPECT_TRUE(enc.GetUnicodeTable(untouched.data(), 0));
    EXPECT_TRUE(enc.GetUnicodeTable(untouched.data(), -5));
    EXPECT_EQ(untouched[0], -7);
}

// The return value is the length of the text, not the number of units written. A caller can pass
// capacity 0, even with a null pointer, to ask whether a code has a value.
TEST(SimpleEncodings, GetUnicodeWithoutRoomWritesNothing) {
    unsigned short out = 0x1234;
    EXPECT_EQ(g_winAnsiEncoding.GetUnicode(0x41, &out, 0), 1);
    EXPECT_EQ(out, 0x1234);
    EXPECT_EQ(g_winAnsiEncoding.GetUnicode(0x41, nullptr, 0), 1);
    EXPECT_EQ(g_winAnsiEncoding.GetUnicode(0x05, &out, 1), 0);
    EXPECT_EQ(out, 0x1234);
}

// Names are compared whole and with case, so "WinAnsi", "WinAnsiEncodingX" and "winansiencoding"
// do not match. With false as second argument, unknown, empty and null names all give the Standard
// encoding, never null.
TEST(EncodingFactory, CreatesByWholeNameAndFallsBackToStandard) {
    const struct {
        const char* name;
        const char* result;
    } cases[] = {
        {"MacRomanEncoding", "MacRomanEncoding"},       {"WinAnsiEncoding", "WinAnsiEncoding"},
        {"MacExpertEncoding", "MacExpertEncoding"},     {"SymbolEncoding", "SymbolEncoding"},
        {"ZapfDingbatsEncoding", "ZapfDingbatsEncoding"}, {"PDFDocEncoding", "PDFDocEncoding"},
        {"StandardEncoding", "StandardEncoding"},       {nullptr, "StandardEncoding"},
        {"Foo", "StandardEncoding"},                    {"", "StandardEncoding"},
        {"winansiencoding", "StandardEncoding"},        {"WinAnsiEncodingX", "StandardEncoding"},
        {"WinAnsi", "StandardEncoding"},
    };
    for (const auto& c : cases) {
        std::unique_ptr<CEncoding> enc(CEncoding::Create(c.name, false));
        ASSERT_NE(enc, nullptr) << (c.name ? c.name : "(null)");
        EXPECT_STREQ(enc->GetName(), c.result) << (c.name ? c.name : "(null)");
    }
    std::unique_ptr<CEncoding> standard(CEncoding::Create("Foo", false));
    // The dynamic_cast checks the class itself, and code 0x27 checks its content: the Standard
    // encoding has quoteright there, where WinAnsi and PDFDoc do not.
    EXPECT_NE(dynamic_cast<CStandardEncoding*>(standard.get()), nullptr);
    EXPECT_STREQ(standard->GetGlyphName(0x27), "quoteright");
}

TEST(EncodingFactory, CMapEncodingsAreNotAvailableYet) {
    // The capture has to exist before Create is called, or the error message would be missed.
    pdfa_test::CTraceCapture trace;
    // With true, a name that cannot be served gives null and an error in the trace; there is no
    // fall back to the Standard encoding as with false.
    EXPECT_EQ(CEncoding::Create("Identity-H", true), nullptr);
    EXPECT_EQ(CEncoding::Create(nullptr, true), nullptr);
    EXPECT_TRUE(trace.Has("E", "Font Encoding", "CMap encoding Identity-H is not available."));
}

// A code-to-Unicode object answering fixed texts, for the shared operations.
class CFixedToUnicode : public IToUnicode {
public:
    // The text is a list of UTF-16 units, so one code can stand for several characters or for a
    // surrogate pair.
    struct SMapping {
        unsigned short code;
        std::vector<unsigned short> text;
    };
    explicit CFixedToUnicode(std::vector<SMapping> mappings) : m_mappings(std::move(mappings)) {}
    bool HasMappings() const override { return true; }
    // Copies as many units as fit and returns the number copied, not the full length. A four-unit
    // text with room for three therefore returns 3, and a code without a mapping returns 0.
    int GetUnicode(unsigned short code, unsigned short* out, int capacity) const override {
        for (const SMapping& m : m_mappings) {
            if (m.code != code)
                continue;
            const int n = static_cast<int>(m.text.size()) < capacity ? static_cast<int>(m.text.size()) : capacity;
            for (int i = 0; i < n; ++i)
                out[i] = m.text[static_cast<std::size_t>(i)];
            return n;
        }
        return 0;
    }
    bool GetUnicodeTable(int*, int) const override { return false; }
    void GetUnicodeRangeBits(unsigned int bits[4]) const override { bits[0] = bits[1] = bits[2] = bits[3] = 0; }
    // Only texts of one unit can be looked up backwards, and the first mapping with the value
    // wins. Ligatures and surrogate pairs have no code here.
    int GetCode(unsigned short unicode) const override {
        for (const SMapping& m : m_mappings) {
            if (m.text.size() == 1 && m.text[0] == unicode)
                return m.code;
        }
        return -1;
    }

private:
    std::vector<SMapping> m_mappings;
};

TEST(ToUnicode, GetUnicodeCharCombinesOnePairOnly) {
    const CFixedToUnicode map({
        {1, {0x0041}},
        {2, {0xD83D, 0xDE00}},
        {3, {0x0066, 0x0069}},
        {4, {0x0066, 0x0066, 0x0069}},
        {5, {0xDE00, 0xD83D}},
        {6, {0xD800}},
        {7, {0x0041, 0x0042, 0x0043, 0x0044}},
    });
    // Code 2 holds the pair D83D DE00: 0x10000 + 0x3D * 0x400 + 0x200 = 0x1F600. Two ordinary
    // letters, a pair in the wrong order and longer texts give 0, as does the unmapped code 9, but
    // a lone surrogate comes back as it is, 0xD800.
    const struct {
        unsigned short code;
        unsigned int expected;
    } cases[] = {{1, 0x41}, {2, 0x1F600}, {3, 0}, {4, 0}, {5, 0}, {6, 0xD800}, {7, 0}, {9, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(map.GetUnicodeChar(c.code), c.expected) << c.code;
}

TEST(ToUnicode, GetCodeFromUnicodeFallBacks) {
    // Symbol has neither U+0041 nor U+F041.
    EXPECT_EQ(CEncoding::GetCodeFromUnicode(std::unique_ptr<CEncoding>(CEncoding::Create("SymbolEncoding", false)).get(), 0x41), -1);
    // Standard lacks U+00A0 and U+00AD, so the lookup falls back to its space, 0x20, and hyphen,
    // 0x2D. U+00E9 has no such substitute and gives -1. WinAnsi has U+00A0 itself, so there the
    // direct code 0xA0 is the answer.
    const CStandardEncoding standard;
    EXPECT_EQ(CEncoding::GetCodeFromUnicode(&standard, 0x00A0), 0x20);
    EXPECT_EQ(CEncoding::GetCodeFromUnicode(&standard, 0x00AD), 0x2D);
    EXPECT_EQ(CEncoding::GetCodeFromUnicode(&standard, 0x0041), 0x41);
    EXPECT_EQ(CEncoding::GetCodeFromUnicode(&standard, 0x00E9), -1);
    EXPECT_EQ(CEncoding::GetCodeFromUnicode(&g_winAnsiEncoding, 0x00A0), 0xA0);

    // A symbol font's private-use values serve U+0020 to U+00FF, U+00A0 and U+00AD too.
    const CFixedToUnicode symbolFont({{0x41, {0xF041}}, {0xA0, {0xF0A0}}, {0x20, {0xF020}}, {0x30, {0xF100}}});
    // U+0041 is retried as U+F041 and finds 0x41. U+00A0 finds U+F0A0 at 0xA0, not the space at
    // 0x20. U+0100 is outside the retried range, so U+F100 at code 0x30 is not used. 0x10041 and
    // 0x1F041 must not be cut to 16 bits, where they would match.
    const struct {
        unsigned int unicode;
        int code;
    } cases[] = {{0x41, 0x41}, {0xA0, 0xA0}, {0x20, 0x20}, {0xF041, 0x41}, {0x42, -1},
                 {0x100, -1},  {0x1F, -1},   {0x10041, -1}, {0x1F041, -1}};
    for (const auto& c : cases)
        EXPECT_EQ(CEncoding::GetCodeFromUnicode(&symbolFont, c.unicode), c.code) << std::hex << c.unicode;
    EXPECT_EQ(CEncoding::GetCodeFromUnicode(nullptr, 0x41), -1);
}

// Unpacks 128 flags from four 32-bit words, so that a failure prints bit numbers. Bit 33, for
// instance, is bit 1 of bits[1].
std::set<unsigned int> BitsOf(const unsigned int bits[4]) {
    std::set<unsigned int> set;
    for (unsigned int b = 0; b < 128; ++b) {
        if (bits[b / 32] & (1u << (b % 32)))
            set.insert(b);
    }
    return set;
}

TEST(UnicodeRanges, EitherEndOfARangeSetsTheRowsItFallsIn) {
    // Only the two ends are looked up, not what lies between. U+0040 to U+0100 gives bits 0 and 2
    // but not bit 1, although it spans U+00E9. One end can fall into two rows, as U+2980 does with
    // bits 37 and 38, and the ends may come in reverse order.
    const struct {
        unsigned int first, last;
        std::set<unsigned int> bits;
    } cases[] = {
        {0x0041, 0x0041, {0}},      {0x0020, 0x003F, {}},        {0x007B, 0x007F, {}},
        {0x00E9, 0x00E9, {1}},      {0x2980, 0x2980, {37, 38}},  {0x2900, 0x2900, {37}},
        {0x27D0, 0x27EF, {}},       {0x27C5, 0x27C5, {38}},      {0xD7A3, 0xD7A3, {56}},
        {0xD7A4, 0xD7A4, {}},       {0xFEFF, 0xFEFF, {}},        {0xFFFF, 0xFFFF, {69}},
        {0x0030, 0x0100, {2}},      {0x0040, 0x0100, {0, 2}},    {0x0700, 0x0780, {71, 72}},
        {0x19E0, 0x1780, {80}},     {0x4E00, 0x3400, {59}},
    };
    for (const auto& c : cases) {
        unsigned int bits[4] = {0, 0, 0, 0};
        AddUnicodeRangeBits(c.first, c.last, bits);
        EXPECT_EQ(BitsOf(bits), c.bits) << std::hex << c.first << "-" << c.last;
    }
    // Bit 31 is set beforehand and must survive the call.
    unsigned int bits[4] = {0x80000000u, 0, 0, 0};
    AddUnicodeRangeBits(0x41, 0x41, bits);
    EXPECT_EQ(BitsOf(bits), (std::set<unsigned int>{0, 31})) << "bits are added, not replaced";
}

TEST(UnicodeRanges, SimpleEncodingsOfferEachValue) {
    // Starting with every bit set shows that GetUnicodeRangeBits replaces the contents: bits 4 and
    // 7 must come out clear. AddUnicodeRangeBits, by contrast, only adds.
    unsigned int bits[4] = {~0u, ~0u, ~0u, ~0u};
    g_winAnsiEncoding.GetUnicodeRangeBits(bits);
    const std::set<unsigned int> win = BitsOf(bits);
    for (unsigned int b : {0u, 1u, 2u, 3u, 5u, 31u})
        EXPECT_EQ(win.count(b), 1u) << b;
    EXPECT_EQ(win.count(7), 0u) << "no Greek in WinAnsi";
    EXPECT_EQ(win.count(33), 1u) << "Euro sign";
    EXPECT_EQ(win.count(35), 1u) << "trademark";
    EXPECT_EQ(win.count(4), 0u);
    // Exactly the bits of its values.
    unsigned int expected[4] = {0, 0, 0, 0};
    // Each value is passed as both ends of its own range, since a wider range would miss the
    // values between its ends. Value 0 means no character and is left out.
    for (int c = 0; c < 256; ++c) {
        const unsigned int u = g_winAnsiEncoding.GetUnicodeChar(static_cast<unsigned short>(c));
        if (u != 0)
            AddUnicodeRangeBits(u, u, expected);
    }
    EXPECT_EQ(win, BitsOf(expected));

    const CSymbolEncoding symbol;
    // The array still holds the WinAnsi bits, which the call overwrites.
    symbol.GetUnicodeRangeBits(bits);
    EXPECT_EQ(BitsOf(bits).count(7), 1u) << "Greek in Symbol";
    EXPECT_EQ(BitsOf(bits).count(38), 1u) << "mathematical operators in Symbol";
}

// The indexes hold codes, keyed by the names and values of those codes. An encoding filled by
// hand from a table of (code, name, value) rows, over a standard block or an empty one.
class CTableEncoding : public CSimpleEncoding {
public:
    struct SRow {
        int code;
        const char* name;
        unsigned short unicode;
    };
    // The order matters: the block is loaded first, the rows then replace single codes, and the
    // indexes are built last from the final names and values. Row names are kept as pointers, so
    // the strings must outlive the encoding; the tests pass literals.
    CTableEncoding(bool standard, const std::vector<SRow>& rows, const bool* preferred = nullptr) {
        if (standard)
            LoadBlock(eEncodingBlockStandard);
        for (const SRow& r : rows) {
            m_aGlyphNames[r.code] = r.name;
            m_aUnicodes[r.code] = r.unicode;
        }
        BuildIndexes(preferred);
    }
    // After the build: a code the Unicode index does not hold takes a value and is added.
    void AddValue(int code, unsigned short unicode) {
        // The value is stored before the entry is added, because the index holds only the code and
        // finds its key through m_aUnicodes.
        m_aUnicodes[code] = unicode;
        AddUnicodeIndexEntry(static_cast<unsigned char>(code));
    }
    const char* GetName() const override { return "TableEncoding"; }
};

// What the indexes must answer, found by scanning all 256 codes: the lowest preferred code of
// a name or value, else its lowest code; ".notdef" anywhere answers 0, the empty name nothing.
int ModelCodeOfName(const CSimpleEncoding& e, const char* name, const bool* preferred) {
    // The special answers mirror those of GetCodeFromGlyphName: null gives 0 and a name not found
    // gives -1.
    if (name == nullptr)
        return 0;
    int lowest = -1, lowestPreferred = -1;
    for (int c = 0; c < 256; ++c) {
        const char* n = e.GetGlyphName(c);
        // An empty name never matches, and a code whose name is null counts as having an empty
        // one.
        if (name[0] == 0 || std::strcmp(n != nullptr ? n : "", name) != 0)
            continue;
        if (lowest < 0)
            lowest = c;
        if (lowestPreferred < 0 && preferred != nullptr && preferred[c])
            lowestPreferred = c;
    }
    // ".notdef" has to be present at some code to give 0; if no code has it, the answer stays -1.
    // The rule comes before the preferred codes and so overrides them.
    if (lowest >= 0 && std::strcmp(name, ".notdef") == 0)
        return 0;
    return lowestPreferred >= 0 ? lowestPreferred : lowest;
}

int ModelCodeOfValue(const CSimpleEncoding& e, unsigned short u, const bool* preferred) {
    int lowest = -1, lowestPreferred = -1;
    for (int c = 0; c < 256; ++c) {
        unsigned short v = 0;
        // This overload sets v to 0 for a code without a value, so all such codes count as holders
        // of value 0.
        e.GetUnicode(c, v);
        if (v != u)
            continue;
        if (lowest < 0)
            lowest = c;
        if (lowestPreferred < 0 && preferred != nullptr && preferred[c])
            lowestPreferred = c;
    }
    return lowestPreferred >= 0 ? lowestPreferred : lowest;
}

// Compares the real lookups with the scans for the given names, for the name and value of each
// code, and for a few values that may be absent. A failing ASSERT leaves only this helper, so the
// calling test carries on.
void ExpectModelAnswers(const CSimpleEncoding& e, const bool* preferred, const std::vector<const char*>& names) {
    for (const char* name : names)
        ASSERT_EQ(e.GetCodeFromGlyphName(name), ModelCodeOfName(e, name, preferred)) << (name ? name : "(null)");
    for (int c = 0; c < 256; ++c) {
        const char* name = e.GetGlyphName(c);
        ASSERT_EQ(e.GetCodeFromGlyphName(name), ModelCodeOfName(e, name, preferred)) << "name of code " << c;
        unsigned short v = 0;
        e.GetUnicode(c, v);
        ASSERT_EQ(e.GetCode(v), ModelCodeOfValue(e, v, preferred)) << "value of code " << c;
    }
    for (unsigned int u : {0x0u, 0x1u, 0x40u, 0x7Au, 0xFFFFu, 0xE000u})
        ASSERT_EQ(e.GetCode(static_cast<unsigned short>(u)), ModelCodeOfValue(e, static_cast<unsigned short>(u), preferred));
}

TEST(SimpleEncodingIndexes, TableCases) {
    // Each case gives the rows to fill in and the codes expected for names and values. With
    // "Alpha" and "uni0041" both at value 'A' over the Standard block, each name finds its own
    // code, 0x80 and 0x81, while the value finds the lower 0x41. "g6" and "g650" check that "g65"
    // matches only as a whole.
    const struct {
        const char* what;
        bool standard;
        std::vector<CTableEncoding::SRow> rows;
        std::vector<std::pair<const char*, int>> names;
        std::vector<std::pair<unsigned short, int>> values;
    } cases[] = {
        {"duplicate names keep the lowest code", true,
         {{0x10, "A", 'A'}, {0xF0, "A", 'A'}},
         {{"A", 0x10}, {"B", 'B'}},
         {{'A', 0x10}}},
        {".notdef at a code other than 0 answers 0", false,
         {{0x33, ".notdef", 0}, {0x34, "x", 'x'}},
         {{".notdef", 0}, {"x", 0x34}, {"", -1}},
         {{'x', 0x34}, {0, 0}}},
        {"no .notdef anywhere", true, {}, {{".notdef", -1}}, {}},
        {"names outside the glyph list", false,
         {{0x05, "g65", 0xE041}, {0x06, "zz.top", 0xE042}, {0x07, "g65", 0xE043}},
         {{"g65", 0x05}, {"zz.top", 0x06}, {"g6", -1}, {"g650", -1}},
         {{0xE043, 0x07}, {0xE042, 0x06}}},
        {"equal values under different names", true,
         {{0x80, "Alpha", 'A'}, {0x81, "uni0041", 'A'}},
         {{"Alpha", 0x80}, {"uni0041", 0x81}, {"A", 'A'}},
         {{'A', 'A'}}},
        {"null and empty names are left out", false,
         {{0x01, nullptr, 0}, {0x02, "", 0}, {0x03, "a", 'a'}},
         {{"a", 0x03}, {"", -1}, {nullptr, 0}},
         {{0, 0}, {'a', 0x03}}},
        {"the name order is byte order", false,
         {{0x01, "a", 1}, {0x02, "B", 2}, {0x03, "\xC3\xA9", 3}, {0x04, "ab", 4}, {0x05, "A", 5}},
         {{"a", 1}, {"B", 2}, {"\xC3\xA9", 3}, {"ab", 4}, {"A", 5}, {"b", -1}},
         {{1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}}},
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(t.what);
        const CTableEncoding e(t.standard, t.rows);
        for (const auto& [name, code] : t.names)
            EXPECT_EQ(e.GetCodeFromGlyphName(name), code) << (name ? name : "(null)");
        for (const auto& [value, code] : t.values)
            EXPECT_EQ(e.GetCode(value), code) << std::hex << value;
        // Beyond the expected answers listed in the case, every code is also checked against the
        // scan.
        ExpectModelAnswers(e, nullptr, {"A", ".notdef", "", nullptr, "g65", "space"});
    }
}

// Codes a caller prefers (the codes a differences array names) win over lower codes of the same
// name or value; without a preferred code of a name its lowest code answers.
TEST(SimpleEncodingIndexes, PreferredCodes) {
    bool preferred[256] = {};
    // "A" stands at 0x41 from the Standard block and at 0xC8 and 0xC9. The lowest preferred code,
    // 0xC8, wins over the lower 0x41. "B" at 0x07 and 0x42 has no preferred code, so the lowest,
    // 0x07, answers.
    preferred[0xC8] = preferred[0xC9] = preferred[0x05] = true;
    const CTableEncoding e(true, {{0xC8, "A", 'A'}, {0xC9, "A", 'A'}, {0x05, ".notdef", 0}, {0x07, "B", 'B'}},
                           preferred);
    EXPECT_EQ(e.GetCodeFromGlyphName("A"), 0xC8);
    EXPECT_EQ(e.GetCode('A'), 0xC8);
    EXPECT_EQ(e.GetCodeFromGlyphName("B"), 0x07) << "no preferred code has B";
    // Code 0x05 is preferred and named ".notdef", but the fixed answer 0 still applies to the
    // name. Only the lookup of value 0 gives 0x05.
    EXPECT_EQ(e.GetCodeFromGlyphName(".notdef"), 0);
    EXPECT_EQ(e.GetCode(0), 0x05) << "the preferred code of value 0";
    ExpectModelAnswers(e, preferred, {"A", "B", ".notdef"});
}

// Random tables over a small set of names (list names, other names, ".notdef", empty) and
// values with many repeats: every lookup answers what the scan answers.
TEST(SimpleEncodingIndexes, RandomTablesAnswerLikeAScan) {
    // Eleven entries shared by up to 256 codes force many repeats, and the null entry tests codes
    // without any name.
    const char* const pool[] = {"", ".notdef", "A", "a", "space", "g1", "g2", "uniE000", "Aacute", "zz", nullptr};
    // The fixed seed makes mt19937 give the same sequence on every run, so a failing round can be
    // repeated.
    std::mt19937 random(67);
    for (int round = 0; round < 60; ++round) {
        std::vector<CTableEncoding::SRow> rows;
        bool preferred[256] = {};
        for (int c = 0; c < 256; ++c) {
            // About a third of the codes get no row and keep what the base has there: the Standard
            // block or nothing.
            if (random() % 3 == 0)
                continue;
            // Values 0 to 11 make many codes share each value, 0 included. The draws inside the
            // braces are evaluated from left to right, so the name is always drawn before the
            // value.
            rows.push_back({c, pool[random() % std::size(pool)], static_cast<unsigned short>(random() % 12)});
            preferred[c] = random() % 5 == 0;
        }
        // Odd rounds use the preferred codes and every third round starts from the Standard block,
        // so six rounds cover all four combinations.
        const bool usePreferred = round % 2 == 1;
        const CTableEncoding e(round % 3 == 0, rows, usePreferred ? preferred : nullptr);
        SCOPED_TRACE(round);
        ExpectModelAnswers(e, usePreferred ? preferred : nullptr, std::vector<const char*>(std::begin(pool), std::end(pool)));
    }
}

// Entries added after the build: the code answers for its new value, and every other value
// is still found (the index is sorted again).
TEST(SimpleEncodingIndexes, AddedUnicodeEntries) {
    // Both codes lose their letters and values here, because AddValue needs codes that the Unicode
    // index does not yet hold.
    CTableEncoding e(true, {{0x41, ".notdef", 0}, {0x42, ".notdef", 0}});
    EXPECT_EQ(e.GetCode(0x00A0), -1);
    e.AddValue(0x41, 0x00A0);
    // 0x0001 is added after 0x00A0 but sorts before it and before the printable characters, so
    // simply appending the entry would leave the index out of order.
    e.AddValue(0x42, 0x0001);
    EXPECT_EQ(e.GetCode(0x00A0), 0x41);
    EXPECT_EQ(e.GetCode(0x0001), 0x42);
    // Two codes have left value 0, yet it must still answer its lowest code.
    EXPECT_EQ(e.GetCode(0), 0);
    for (int c = 0x20; c < 0x7F; ++c) {
        unsigned short v = 0;
        if (e.GetUnicode(c, v) && c != 0x41 && c != 0x42) {
            EXPECT_EQ(e.GetCode(v), c) << c;
        }
    }
    EXPECT_EQ(e.GetCodeFromGlyphName(".notdef"), 0);
}

// Per instance the encoding keeps its names, values and two code indexes: about 3 KB.
TEST(SimpleEncodingIndexes, InstanceSize) {
    // With 8-byte pointers the limit is 8 + 2048 + 512 + 512 + 16 = 3096 bytes: the virtual table
    // pointer, the names, the values, two indexes and some room for counters. An index entry fits
    // in one byte because codes end at 255.
    EXPECT_LE(sizeof(CSimpleEncoding), 8 + 256 * sizeof(const char*) + 256 * 2 + 2 * 256 + 16);
}

// Deleting through IToUnicode and CEncoding pointers needs virtual destructors in both; without
// them the behaviour would be undefined.
TEST(SimpleEncodings, DeleteThroughTheBaseInterfaces) {
    IToUnicode* a = CEncoding::Create("ZapfDingbatsEncoding", false);
    EXPECT_EQ(a->GetCode(0x2701), 0x21);
    delete a;
    CEncoding* b = new CMacExpertEncoding();
    EXPECT_STREQ(b->GetGlyphName(0x21), "exclamsmall");
    delete b;
}

} // namespace
