// Preparation for embedding: the cmap choices, name records, head and hhea, OS/2 and post.
#include <gtest/gtest.h>

#include "../../base/trace_capture.h"
#include "fonts/truetype/ttf.h"
#include "ttf_test_util.h"

namespace {

using namespace ttftest;

// A font of n glyphs read from a file without cmap, OS/2 and post, unless the caller adds them.
void MakeFont(TTF::CTTF& font, unsigned n, std::vector<std::pair<std::string, Bytes>> more = {}) {
    std::vector<Bytes> glyphs(n, Square());
    auto tables = BasicTables(glyphs);
    tables.insert(tables.end(), more.begin(), more.end());
    // ASSERT_TRUE returns from its function on failure and so needs a void one, which is why the
    // font comes back through a reference. It ends only this helper; the calling test runs on.
    ASSERT_TRUE(ReadFont(font, Sfnt(tables)));
}

// The glyph of a code in the (only or first) Windows record.
std::uint16_t GlyphOf(const TTF::CTTF& font, std::uint32_t code) {
    for (const auto& r : font.m_cmap.m_aRecords)
        if (r.m_nPlatformID == 3)
            return r.GetGlyph(code);
    // No Windows record at all gives 0xFFFF, which stays apart from 0, the glyph of a code that
    // the record does not map.
    return 0xFFFF;
}

TEST(TrueTypePrepare, FallbackCMap) {
    struct SCase {
        unsigned glyphs;
        bool composite;
        // The codes follow the glyph indexes, so last is first plus the glyph count minus one:
        // 0xE000 + 99 = 0xE063 for 100 glyphs. With 6400 glyphs the composite font starts at code
        // 0 instead.
        std::uint16_t first, last;
    } cases[] = {
        {100, true, 0xE000, 0xE063},
        {6400, true, 0x0000, 6399},
        {100, false, 0xF000, 0xF063},
        // A simple font reaches 256 glyphs: the segment ends at U+F0FF.
        {4096, false, 0xF000, 0xF0FF},
        {5000, false, 0xF000, 0xF0FF},
    };
    for (const SCase& c : cases) {
        TTF::CTTF font;
        MakeFont(font, c.glyphs);
        // The symbolic argument is false, yet the record checked below is (3,0): a subtable made
        // from nothing is a symbol one all the same.
        ASSERT_TRUE(font.PrepareForEmbedding(c.composite, false));
        ASSERT_EQ(font.m_cmap.m_aRecords.size(), 1u);
        const auto& r = font.m_cmap.m_aRecords[0];
        EXPECT_EQ(r.m_nPlatformID, 3);
        EXPECT_EQ(r.m_nEncodingID, 0);
        // One segment holds the codes, the other is the closing 0xFFFF segment that format 4
        // needs.
        ASSERT_EQ(r.GetSegCount(), 2u) << c.glyphs;
        EXPECT_EQ(r.m_aStartCode[0], c.first) << c.glyphs;
        EXPECT_EQ(r.m_aEndCode[0], c.last) << c.glyphs;
        EXPECT_EQ(r.m_aEndCode[1], 0xFFFF);
        EXPECT_EQ(r.GetGlyph(c.first), 0);
        EXPECT_EQ(r.GetGlyph(c.last), c.last - c.first);
        EXPECT_NE(font.GetTable(TTF::MakeTag("cmap")), nullptr);
        Bytes out;
        ASSERT_TRUE(WriteFont(font, out));
        TTF::CTTF again;
        ASSERT_TRUE(ReadFont(again, out));
        EXPECT_EQ(GlyphOf(again, c.last), c.last - c.first);
    }
}

TEST(TrueTypePrepare, TablesRemovedAndMade) {
    TTF::CTTF font;
    MakeFont(font, 3, {{"GSUB", Bytes(8, 1)}, {"GPOS", Bytes(8, 1)}, {"DSIG", Bytes(8, 1)}, {"kern", Bytes(8, 1)}});
    ASSERT_TRUE(font.PrepareForEmbedding(false, true));
    for (std::uint32_t tag : {TTF::MakeTag("GSUB"), TTF::MakeTag("GPOS"), TTF::MakeTag("DSIG")})
        EXPECT_EQ(font.GetTable(tag), nullptr);
    EXPECT_NE(font.GetTable(TTF::MakeTag("kern")), nullptr);
    Bytes out;
    ASSERT_TRUE(WriteFont(font, out));
    TTF::CTTF again;
    ASSERT_TRUE(ReadFont(again, out));
    EXPECT_EQ(again.m_post.m_nVersion, TTF::CPost::kVersion30);
    EXPECT_EQ(again.m_post.m_nSize, 32u);
    EXPECT_EQ(again.m_post.m_nUnderlinePosition, -100);
    EXPECT_EQ(again.m_post.m_nUnderlineThickness, 50);
    // OS/2 made from head (unitsPerEm 1000) and hhea (800, -200).
    const TTF::COS_2& os2 = again.m_os2;
    EXPECT_EQ(os2.m_nSize, 96u);
    EXPECT_EQ(os2.m_nVersion, 3);
    EXPECT_EQ(os2.m_nXAvgCharWidth, 600);
    EXPECT_EQ(os2.m_nYStrikeoutSize, 50);
    // Integer division drops the rest: 460000 / 2048 gives 224. The x-height below is cut the same
    // way, 800 * 2 / 3 = 533.
    EXPECT_EQ(os2.m_nYStrikeoutPosition, 1000 * 460 / 2048);
    EXPECT_EQ(os2.m_nYSuperscriptYOffset, 500);
    EXPECT_EQ(os2.m_nSxHeight, 533);
    EXPECT_EQ(os2.m_nSCapHeight, 800);
    EXPECT_EQ(os2.m_nUsWinAscent, 800);
    EXPECT_EQ(os2.m_nUsWinDescent, 200);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(os2.m_aAchVendID), 4), "crvn");
    // The symbolic fallback: symbol code page, family class and break character.
    EXPECT_EQ(os2.m_nUlCodePageRange1, 0x80000000u);
    EXPECT_EQ(os2.m_nSFamilyClass, 0x0C00);
    EXPECT_EQ(os2.m_aPanose[0], 5);
    EXPECT_EQ(os2.m_nUsBreakChar, 0xF020);
    EXPECT_EQ(os2.m_nUsFirstCharIndex, 0xF000);
    EXPECT_EQ(os2.m_nUsLastCharIndex, 0xF002);
}

TEST(TrueTypePrepare, StrikeoutOf2048Units) {
    TTF::CTTF font;
    MakeFont(font, 2);
    // The fields are changed after reading, so the results below have to come from the parsed
    // values and not from the bytes of head.
    font.m_head.m_nUnitsPerEm = 2048;
    font.m_head.m_nMacStyle = 3;
    ASSERT_TRUE(font.PrepareForEmbedding(false, false));
    EXPECT_EQ(font.m_os2.m_nYStrikeoutSize, 102);
    EXPECT_EQ(font.m_os2.m_nYStrikeoutPosition, 460);
    // macStyle 3 is bold (bit 0) and italic (bit 1); fsSelection has italic in bit 0 and bold in
    // bit 5, which gives 0x01 + 0x20 = 0x21.
    EXPECT_EQ(font.m_os2.m_nFsSelection, 0x21);
}

TEST(TrueTypePrepare, MacRomanFormat0) {
    // 'A' (code 65) maps to glyph 36.
    CBE cmap;
    // One Mac record (1,0) whose subtable starts at 12, after 4 bytes of header and 8 of record.
    // Format 0 takes 262 bytes, 6 of header and 256 glyph indexes.
    cmap.U16(0).U16(1).U16(1).U16(0).U32(12).U16(0).U16(262).U16(0);
    for (unsigned c = 0; c < 256; ++c)
        cmap.U8(c == 'A' ? 36 : c == 0xCA ? 2 : 0);
    for (bool symbolic : {true, false}) {
        TTF::CTTF font;
        MakeFont(font, 40, {{"cmap", cmap.b}});
        ASSERT_TRUE(font.PrepareForEmbedding(false, symbolic));
        ASSERT_EQ(font.m_cmap.m_aRecords.size(), 1u);
        const auto& r = font.m_cmap.m_aRecords[0];
        EXPECT_EQ(r.m_nPlatformID, 3);
        EXPECT_EQ(r.m_nEncodingID, symbolic ? 0 : 1);
        if (symbolic) {
            // A symbolic font keeps the byte codes and moves them up by 0xF000: 65 becomes 0xF041.
            EXPECT_EQ(r.GetGlyph(0xF041), 36);
            EXPECT_EQ(r.m_aStartCode[0], 0xF000);
            EXPECT_EQ(r.m_aEndCode[0], 0xF0FF);
        } else {
            EXPECT_EQ(r.GetGlyph(0x0041), 36);
            // Code 0x20 itself has glyph 0 in the table, so glyph 2 can only have come from 0xCA.
            EXPECT_EQ(r.GetGlyph(0x0020), 2); // Mac Roman 0xCA is named "space"
        }
    }
}

TEST(TrueTypePrepare, SymbolSubtableGainsLowRange) {
    // (3,0) with F020-F0FF mapped through idDelta to glyphs 1 to 224.
    CBE cmap;
    cmap.U16(0).U16(1).U16(3).U16(0).U32(12);
    cmap.U16(4).U16(32).U16(0).U16(4).U16(4).U16(1).U16(0);
    cmap.U16(0xF0FF).U16(0xFFFF).U16(0).U16(0xF020).U16(0xFFFF);
    // idDelta is added modulo 65536: 0xF020 - 0xF01F = 1 and 0xF0FF - 0xF01F = 224.
    cmap.S16(-(0xF020 - 1)).S16(1).U16(0).U16(0);
    TTF::CTTF font;
    MakeFont(font, 230, {{"cmap", cmap.b}});
    ASSERT_TRUE(font.PrepareForEmbedding(false, true));
    const auto& r = font.m_cmap.m_aRecords[0];
    // The copy at U+0020 to U+00FF, the given range and the closing segment make three.
    ASSERT_EQ(r.GetSegCount(), 3u);
    EXPECT_EQ(r.GetGlyph(0x0020), 1);
    EXPECT_EQ(r.GetGlyph(0x00FF), 224);
    EXPECT_EQ(r.GetGlyph(0xF020), 1);
    EXPECT_EQ(r.GetGlyph(0xF0FF), 224);
    EXPECT_EQ(r.GetGlyph(0x001F), 0);
    Bytes out;
    ASSERT_TRUE(WriteFont(font, out));
    TTF::CTTF again;
    ASSERT_TRUE(ReadFont(again, out));
    EXPECT_EQ(GlyphOf(again, 0x41), 0x41 - 0x1F);
}

TEST(TrueTypePrepare, NameRecordsFollowTheCMap) {
    // A Unicode (3,1) cmap; name records (3,0) and (0,3) become (3,1); a Mac record stays.
    CBE cmap;
    cmap.U16(0).U16(1).U16(3).U16(1).U32(12);
    cmap.U16(4).U16(32).U16(0).U16(4).U16(4).U16(1).U16(0);
    cmap.U16(0x42).U16(0xFFFF).U16(0).U16(0x41).U16(0xFFFF);
    cmap.S16(-0x40).S16(1).U16(0).U16(0);
    CBE name;
    // The strings start at 42, after 6 bytes of header and three records of 12. All three records
    // point at offset 0 and share the one character; the Mac record takes just its first byte.
    name.U16(0).U16(3).U16(42);
    name.U16(3).U16(0).U16(0x409).U16(1).U16(2).U16(0);
    name.U16(0).U16(3).U16(0).U16(4).U16(2).U16(0);
    name.U16(1).U16(0).U16(0).U16(1).U16(1).U16(0);
    name.U16('F');
    TTF::CTTF font;
    MakeFont(font, 3, {{"cmap", cmap.b}, {"name", name.b}});
    ASSERT_TRUE(font.PrepareForEmbedding(false, false));
    const auto& records = font.m_name.m_aRecords;
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].m_nEncodingID, 1);
    EXPECT_EQ(records[1].m_nPlatformID, 3);
    EXPECT_EQ(records[1].m_nEncodingID, 1);
    EXPECT_EQ(records[2].m_nPlatformID, 1);
    // No raw bytes are left after the change; the records alone hold the names.
    EXPECT_EQ(font.m_name.m_nSize, 0u);
    // The code pages: A and B are in 1252 first.
    EXPECT_EQ(font.m_os2.m_nUlCodePageRange1, 1u);
    EXPECT_EQ(font.m_os2.m_nUsFirstCharIndex, 0x41);
    EXPECT_EQ(font.m_os2.m_nUsLastCharIndex, 0x42);
}

TEST(TrueTypePrepare, MacNameBecomesWindows) {
    CBE name;
    name.U16(0).U16(1).U16(18).U16(1).U16(0).U16(0).U16(4).U16(3).U16(0);
    name.U8('C').U8(0x8E).U8('z');
    TTF::CTTF font;
    MakeFont(font, 2, {{"name", name.b}});
    ASSERT_TRUE(font.PrepareForEmbedding(false, true));
    // The Mac record is the only one here and becomes a Windows one, while the test above keeps a
    // Mac record that has others beside it. Encoding 0 goes with the (3,0) fallback cmap.
    const auto& r = font.m_name.m_aRecords[0];
    EXPECT_EQ(r.m_nPlatformID, 3);
    EXPECT_EQ(r.m_nEncodingID, 0);
    EXPECT_EQ(r.m_nLanguageID, 0x409);
    EXPECT_EQ(r.m_nLength, 6);
    EXPECT_EQ(r.m_text[1], 0xE9);
}

TEST(TrueTypePrepare, HeadAndOS2Agree) {
    // An OS/2 of version 1 (86 bytes) with small typo values.
    CBE os2;
    os2.U16(1).Zeros(66).S16(700).S16(-100).S16(0).U16(0).U16(0).U32(0xFFFFFFFF).U32(0);
    TTF::CTTF font;
    MakeFont(font, 2, {{"OS/2", os2.b}});
    // hhea is set beyond the typo values of OS/2 and its own values from the file, so 900 and -300
    // below can only come from these two lines.
    font.m_hhea.m_nAscender = 900;
    font.m_hhea.m_nDescender = -300;
    ASSERT_TRUE(font.PrepareForEmbedding(false, false));
    EXPECT_EQ(font.m_head.m_nYMin, -300);
    EXPECT_EQ(font.m_head.m_nYMax, 900);
    EXPECT_EQ(font.m_os2.m_nSTypoAscender, 900);
    EXPECT_EQ(font.m_os2.m_nSTypoDescender, -300);
    EXPECT_EQ(font.m_os2.m_nUsWinAscent, 900);
    EXPECT_EQ(font.m_os2.m_nUsWinDescent, 300);
    EXPECT_EQ(font.m_os2.m_nVersion, 3);
    EXPECT_EQ(font.m_os2.m_nSxHeight, 600);
    EXPECT_EQ(font.m_os2.m_nUsBreakChar, 0xF020); // the fallback subtable is symbolic
    // The input had all 32 bits set. What remains is the mask 0x603F01FF and the symbol bit 31;
    // the other bits are cleared.
    EXPECT_EQ(font.m_os2.m_nUlCodePageRange1, 0x603F01FFu | 0x80000000u);
    Bytes out;
    ASSERT_TRUE(WriteFont(font, out));
    TTF::CTTF again;
    ASSERT_TRUE(ReadFont(again, out));
    EXPECT_EQ(again.m_os2.m_nSize, 96u);
}

TEST(TrueTypePrepare, NoGlyphs) {
    TTF::CTTF font;
    EXPECT_FALSE(font.PrepareForEmbedding(false, false));
    // With the OpenType version and the composite flag the same empty font is accepted, so having
    // no TrueType glyphs is not a failure in itself.
    font.m_nSfntVersion = TTF::CTTF::kVersionOpenType;
    EXPECT_TRUE(font.PrepareForEmbedding(true, false));
}

} // namespace
