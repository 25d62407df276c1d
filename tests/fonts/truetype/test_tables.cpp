// The table model and the fixed tables: head, hhea, maxp, OS/2, post, name, hmtx.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "../../base/trace_capture.h"
#include "fonts/truetype/ttf.h"
#include "ttf_test_util.h"

namespace {

using namespace ttftest;

// Stops at the first zero and takes null as empty, so missing and empty names compare alike.
std::u16string Text(const unsigned short* t) {
    std::u16string s;
    for (; t != nullptr && *t != 0; ++t)
        s += static_cast<char16_t>(*t);
    return s;
}
std::u16string Text(const BSE::CBasicString<unsigned short>& t) { return Text(t.GetData()); }

TEST(TrueTypeTable, PaddingAndResizing) {
    TTF::CTable t;
    t.SetSize(3);
    t.PutByte(1);
    t.PutByte(2);
    t.PutByte(3);
    // The checksum adds big-endian 32-bit words, and the missing fourth byte counts as zero: 01 02
    // 03 00.
    EXPECT_EQ(TTF::CTTF::CalcTableChecksum(t), 0x01020300u);
    t.SetSize(7);
    EXPECT_EQ(t.m_pData[0], 1);
    EXPECT_EQ(t.m_pData[2], 3);
    for (int i = 3; i < 8; ++i)
        EXPECT_EQ(t.m_pData[i], 0) << i;
    // Shrinking has to clear what it leaves in the padding: the old 3 at index 2 would otherwise
    // still count in the checksum.
    t.SetSize(2);
    EXPECT_EQ(t.m_pData[2], 0);
    EXPECT_EQ(t.m_pData[3], 0);
    t.SetSize(0);
    EXPECT_EQ(t.m_pData, nullptr);
}

// Tables reading one shared block: each change gives the changed table its own bytes
// first; the other table keeps the bytes as shared, and the block lives while one reads it.
TEST(TrueTypeTable, SharedBytesAreCopiedBeforeAChange) {
    struct SCase {
        const char* name;
        std::function<void(TTF::CTable&)> change;
        std::vector<unsigned char> after; // the changed table's bytes (padded)
    };
    // The block holds five bytes padded to eight. PutULong at position 4 has room for its first
    // byte only, 0x0A; the other three are dropped and the padding stays zero.
    const std::vector<SCase> cases = {
        {"PutByte", [](TTF::CTable& t) { t.m_nPosition = 1; t.PutByte(9); }, {1, 9, 3, 4, 5, 0, 0, 0}},
        {"PutULong", [](TTF::CTable& t) { t.m_nPosition = 4; t.PutULong(0x0A0B0C0D); }, {1, 2, 3, 4, 0x0A, 0, 0, 0}},
        {"SetSize longer", [](TTF::CTable& t) { t.SetSize(9); t.m_pData[8] = 7; }, {1, 2, 3, 4, 5, 0, 0, 0, 7, 0, 0, 0}},
        {"SetSize shorter", [](TTF::CTable& t) { t.SetSize(2); }, {1, 2, 0, 0}},
        {"SetSize 0", [](TTF::CTable& t) { t.SetSize(0); }, {}},
        {"Free", [](TTF::CTable& t) { t.Free(); }, {}},
        {"Assign", [](TTF::CTable& t) { const unsigned char b[] = {6, 6}; t.Assign(b, 2); }, {6, 6, 0, 0}},
        {"Own, then a write", [](TTF::CTable& t) { t.Own(); t.m_pData[0] = 8; }, {8, 2, 3, 4, 5, 0, 0, 0}},
    };
    const unsigned char bytes[] = {1, 2, 3, 4, 5};
    for (const SCase& c : cases) {
        auto first = std::make_unique<TTF::CTable>();
        first->Assign(bytes, 5);
        TTF::CTable second;
        second.Assign(bytes, 5);
        // The second table has equal bytes of its own and now switches to the block of the first,
        // so the content stays the same while the pointers become equal.
        second.Share(first->GetShared());
        ASSERT_TRUE(first->IsShared() && second.IsShared()) << c.name;
        ASSERT_EQ(first->m_pData, second.m_pData) << c.name;
        c.change(second);
        EXPECT_FALSE(second.IsShared()) << c.name;
        // After SetSize(0) and Free the pointer is null and the padded size 0, which gives the
        // empty range expected.
        EXPECT_EQ(std::vector<unsigned char>(second.m_pData, second.m_pData + TTF::CTable::Padded(second.m_nSize)), c.after)
            << c.name;
        EXPECT_EQ(std::vector<unsigned char>(first->m_pData, first->m_pData + 8),
                  (std::vector<unsigned char>{1, 2, 3, 4, 5, 0, 0, 0}))
            << c.name;
    }
}

TEST(TrueTypeTable, SharedBytesOutliveTheirFirstTable) {
    const unsigned char bytes[] = {1, 2, 3, 4, 5};
    TTF::CTable second;
    {
        // The inner scope destroys the table the block came from, so the second one has to keep
        // the block alive by itself.
        TTF::CTable first;
        first.Assign(bytes, 5);
        second.Assign(bytes, 5);
        second.Share(first.GetShared());
    }
    EXPECT_EQ(std::vector<unsigned char>(second.m_pData, second.m_pData + 8),
              (std::vector<unsigned char>{1, 2, 3, 4, 5, 0, 0, 0}));
    // Two words are added: 0x01020304 + 0x05000000.
    EXPECT_EQ(TTF::CTTF::CalcTableChecksum(second), 0x06020304u);
}

TEST(TrueTypeTable, ReadingPastTheEndTracesOnce) {
    pdfa_test::CTraceCapture trace;
    TTF::CTable t;
    Fill(t, {0xAB, 0xCD, 0xEF});
    t.m_nPosition = 2;
    // The byte at 2 is the last one and the next counts as zero, which gives 0xEF00. The position
    // then becomes kOverrun, and later reads return zero without another trace line.
    EXPECT_EQ(t.GetUShort(), 0xEF00);
    EXPECT_EQ(t.m_nPosition, TTF::CTable::kOverrun);
    EXPECT_EQ(t.GetULong(), 0u);
    int lines = 0;
    // The message is the seventh field of a trace line; the size is tested first so that a shorter
    // line is not read past its end. Each match adds 1.
    for (const auto& f : trace.Lines())
        lines += f.size() == 7 && f[6] == "GetByte() beyond table length";
    EXPECT_EQ(lines, 1);
}

TEST(TrueTypeTable, WritingPastTheEndDropsAndTracesEachByte) {
    pdfa_test::CTraceCapture trace;
    TTF::CTable t;
    t.SetSize(2);
    t.PutULong(0x11223344);
    EXPECT_EQ(t.m_pData[0], 0x11);
    EXPECT_EQ(t.m_pData[1], 0x22);
    // Unlike a read, a failed write leaves the position at the end and sets no mark, so 0x33 and
    // 0x44 give a line each.
    EXPECT_EQ(t.m_nPosition, 2u);
    int lines = 0;
    for (const auto& f : trace.Lines())
        lines += f.size() == 7 && f[6] == "PutByte() beyond table length";
    EXPECT_EQ(lines, 2);
}

TEST(TrueTypeTables, MaxpVersions) {
    // Versions 0.5 and 1.0 are taken as they are. The others are reported and replaced: 2.0 by 1.0
    // whatever the size, and 0x4000 according to the size, 6 bytes giving 0.5 and 32 giving 1.0.
    // The written size follows the version chosen, so a table of 6 bytes can grow to 32.
    struct SCase {
        std::uint32_t version;
        std::size_t size;
        std::uint32_t parsed;
        bool traced;
        std::uint32_t written;
    } cases[] = {
        {0x00005000, 6, 0x00005000, false, 6},
        {0x00010000, 32, 0x00010000, false, 32},
        {0x00020000, 32, 0x00010000, true, 32},
        {0x00020000, 6, 0x00010000, true, 32},  // above 1.0: 1.0 although short
        {0x00004000, 6, 0x00005000, true, 6},
        {0x00004000, 32, 0x00010000, true, 32},
    };
    for (const SCase& c : cases) {
        pdfa_test::CTraceCapture trace;
        TTF::CTTF font;
        CBE w;
        w.U32(c.version).U16(7);
        // Pads with running numbers up to the wanted size; version and glyph count already take 6
        // bytes, so the short cases add nothing.
        while (w.b.size() < c.size)
            w.U16(static_cast<unsigned>(w.b.size()));
        Fill(font.m_maxp, w.b);
        EXPECT_TRUE(font.m_maxp.Parse(font));
        EXPECT_EQ(font.m_maxp.m_nVersion, c.parsed) << std::hex << c.version;
        EXPECT_EQ(font.m_maxp.m_nNumGlyphs, 7);
        EXPECT_EQ(font.m_bRepaired, c.traced);
        char message[64];
        std::snprintf(message, sizeof message, "Invalid maxp version 0x%08X.", c.version);
        EXPECT_EQ(trace.Has("E", "TTF", message), c.traced);
        font.m_maxp.Serialize(font);
        EXPECT_EQ(font.m_maxp.m_nSize, c.written);
    }
    TTF::CTTF font;
    // An empty table is refused, not replaced by a default.
    EXPECT_FALSE(font.m_maxp.Parse(font));
}

TEST(TrueTypeTables, OS2Sizes) {
    // Each size ends after a group of fields: 68 before the typo values, 78 before the code pages,
    // 86 before the fields of version 2.
    struct SCase {
        std::size_t size;
        bool typo, codePages, last;
    } cases[] = {{68, false, false, false}, {78, true, false, false}, {86, true, true, false}, {96, true, true, true}};
    for (const SCase& c : cases) {
        TTF::CTTF font;
        Bytes b(c.size, 0);
        // No byte but those of the version is zero, so a field that was read cannot be zero and
        // one left out shows as zero. The version is 0 for each size, which shows that the size
        // decides what is read.
        for (std::size_t i = 0; i < b.size(); ++i)
            b[i] = static_cast<unsigned char>(i + 1);
        b[0] = 0;
        b[1] = 0; // version 0
        Fill(font.m_os2, b);
        ASSERT_TRUE(font.m_os2.Parse(font));
        EXPECT_EQ(font.m_os2.m_nUsLastCharIndex, (67 << 8) | 68);
        EXPECT_EQ(font.m_os2.m_nSTypoAscender != 0, c.typo) << c.size;
        EXPECT_EQ(font.m_os2.m_nUlCodePageRange1 != 0, c.codePages) << c.size;
        EXPECT_EQ(font.m_os2.m_nUsMaxContext != 0, c.last) << c.size;
    }
    // Writing goes by the version instead: 78 bytes for 0, 86 for 1 and 96 for the versions from 2
    // on tried here.
    const std::pair<int, std::uint32_t> written[] = {{0, 78}, {1, 86}, {2, 96}, {3, 96}, {5, 96}};
    for (const auto& v : written) {
        TTF::CTTF font;
        font.m_os2.m_nVersion = static_cast<std::uint16_t>(v.first);
        font.m_os2.m_nUsWinDescent = 0x1234;
        font.m_os2.Serialize(font);
        EXPECT_EQ(font.m_os2.m_nSize, v.second);
        // usWinDescent at offset 76 is the last field of the shortest form, so a wrong width in a
        // field before it would move it.
        EXPECT_EQ(U16At(Bytes(font.m_os2.m_pData, font.m_os2.m_pData + font.m_os2.m_nSize), 76), 0x1234u);
    }
}

// The 32 bytes that the versions share: underline position -100 and thickness 50, with the rest
// zero after the version.
Bytes PostHeader(std::uint32_t version) {
    CBE w;
    w.U32(version).U32(0).S16(-100).S16(50).U32(0).U32(0).U32(0).U32(0).U32(0);
    return w.b;
}

TEST(TrueTypeTables, PostVersions) {
    TTF::CTTF font;
    // 2.5: glyph i has name index i + offset.
    CBE w25;
    // The offsets are signed bytes: 0xFF is -1, so glyph 5 takes standard name 5 - 1 = 4, while
    // offset 0 gives glyph 3 name 3, "space".
    w25.Raw(PostHeader(0x00025000)).U16(8);
    for (int i = 0; i < 8; ++i)
        w25.U8(i == 5 ? 0xFF : 0);
    Fill(font.m_post, w25.b);
    ASSERT_TRUE(font.m_post.Parse(font));
    EXPECT_STREQ(font.m_post.GetGlyphName(5), TTF::CPost::GetStandardName(4));
    EXPECT_STREQ(font.m_post.GetGlyphName(3), "space");
    EXPECT_EQ(font.m_post.GetGlyphName(8), nullptr);
    font.m_post.Serialize(font);
    // 32 bytes of header, 2 of count and one offset for each of the 8 glyphs.
    EXPECT_EQ(font.m_post.m_nSize, 34u + 8);
    EXPECT_EQ(font.m_post.m_pData[34 + 5], 0xFF);

    // 2.0 with own names, one of them empty in the middle: indexes stay right on writing.
    CBE w20;
    // Indexes from 258 on point into the table's own names: 259 is the empty one and 260 is
    // "three". If writing dropped the empty name, 260 would point past the end.
    w20.Raw(PostHeader(0x00020000)).U16(4).U16(0).U16(258).U16(259).U16(260);
    w20.U8(3).Raw({'o', 'n', 'e'}).U8(0).U8(5).Raw({'t', 'h', 'r', 'e', 'e'});
    // The same font object is filled again, so parsing has to replace what version 2.5 left
    // behind.
    Fill(font.m_post, w20.b);
    ASSERT_TRUE(font.m_post.Parse(font));
    EXPECT_STREQ(font.m_post.GetGlyphName(1), "one");
    EXPECT_STREQ(font.m_post.GetGlyphName(3), "three");
    font.m_post.Serialize(font);
    TTF::CTTF again;
    again.m_post.Assign(font.m_post.m_pData, font.m_post.m_nSize);
    ASSERT_TRUE(again.m_post.Parse(again));
    EXPECT_STREQ(again.m_post.GetGlyphName(1), "one");
    EXPECT_STREQ(again.m_post.GetGlyphName(2), "");
    EXPECT_STREQ(again.m_post.GetGlyphName(3), "three");

    // 3.0 and others: the header only.
    Fill(font.m_post, PostHeader(0x00030000));
    ASSERT_TRUE(font.m_post.Parse(font));
    EXPECT_EQ(font.m_post.GetGlyphName(0), nullptr);
    font.m_post.Serialize(font);
    EXPECT_EQ(font.m_post.m_nSize, 32u);
}

TEST(TrueTypeTables, PostNamesKeepTheirBytes) {
    // A name holding a zero byte keeps its length through a write; a name cut by the table's
    // end keeps what is there; empty names at the end are dropped.
    TTF::CTTF font;
    CBE w;
    w.Raw(PostHeader(0x00020000)).U16(3).U16(258).U16(259).U16(260);
    w.U8(3).Raw({'a', 0, 'b'}).U8(0).U8(9).Raw({'c', 'u', 't'});
    Fill(font.m_post, w.b);
    ASSERT_TRUE(font.m_post.Parse(font));
    ASSERT_EQ(font.m_post.m_aNames.size(), 3u);
    // The length is kept apart from the text, since GetGlyphName returns a C string that seems to
    // end at the zero byte.
    EXPECT_EQ(font.m_post.m_aNames.Length(0), 3u);
    EXPECT_STREQ(font.m_post.GetGlyphName(0), "a");
    EXPECT_STREQ(font.m_post.GetGlyphName(1), "");
    EXPECT_STREQ(font.m_post.GetGlyphName(2), "cut");
    font.m_post.Serialize(font);
    const Bytes written(font.m_post.m_pData, font.m_post.m_pData + font.m_post.m_nSize);
    // Skips 34 bytes of header and count and three 2-byte indexes. The cut name claimed 9 bytes
    // but is written with its real length, 3.
    const Bytes names(written.begin() + 34 + 6, written.end());
    EXPECT_EQ(names, (Bytes{3, 'a', 0, 'b', 0, 3, 'c', 'u', 't'}));

    CBE trailing;
    trailing.Raw(PostHeader(0x00020000)).U16(2).U16(258).U16(259).U8(1).Raw({'x'}).U8(0);
    Fill(font.m_post, trailing.b);
    ASSERT_TRUE(font.m_post.Parse(font));
    EXPECT_EQ(font.m_post.m_aNames.size(), 1u);
    // Index 259 now points past the names that were kept and gives null, while an empty name in
    // the middle gives an empty string.
    EXPECT_EQ(font.m_post.GetGlyphName(1), nullptr);
}

TEST(TrueTypeTables, PostSetGlyphName) {
    TTF::CTTF font;
    font.m_maxp.m_nNumGlyphs = 5;
    Fill(font.m_post, PostHeader(0x00010000));
    ASSERT_TRUE(font.m_post.Parse(font));
    // Glyph 3 is "space" in version 1.0 already, so the name needs no storage and the version can
    // stay.
    font.m_post.SetGlyphName(font, 3, "space");
    EXPECT_EQ(font.m_post.m_nVersion, TTF::CPost::kVersion10);
    // A name outside the standard set needs version 2.0. The glyph count comes from maxp, glyph 3
    // gets 258 as the first own name, and glyph 4 keeps its standard name.
    font.m_post.SetGlyphName(font, 3, "myglyph");
    EXPECT_EQ(font.m_post.m_nVersion, TTF::CPost::kVersion20);
    EXPECT_EQ(font.m_post.m_nGlyphCount, 5);
    EXPECT_EQ(font.m_post.m_aNameIndex[3], 258);
    EXPECT_STREQ(font.m_post.GetGlyphName(3), "myglyph");
    EXPECT_STREQ(font.m_post.GetGlyphName(4), TTF::CPost::GetStandardName(4));
    // A standard name takes its index; a glyph beyond the count grows the array.
    font.m_post.SetGlyphName(font, 7, "A");
    EXPECT_EQ(font.m_post.m_nGlyphCount, 8);
    EXPECT_EQ(font.m_post.m_aNameIndex[7], 36);
    // The name is in the list already, so its index is used again and the list stays at one entry.
    font.m_post.SetGlyphName(font, 6, "myglyph");
    EXPECT_EQ(font.m_post.m_aNameIndex[6], 258);
    EXPECT_EQ(font.m_post.m_aNames.size(), 1u);
    // Version 2.5 takes standard names; a name of its own makes it 2.0.
    CBE w25;
    w25.Raw(PostHeader(0x00025000)).U16(3).U8(0).U8(0).U8(0);
    Fill(font.m_post, w25.b);
    ASSERT_TRUE(font.m_post.Parse(font));
    // "A" is standard name 36, so glyph 1 needs the offset 36 - 1 = 35, which fits in a signed
    // byte.
    font.m_post.SetGlyphName(font, 1, "A");
    EXPECT_EQ(font.m_post.m_nVersion, TTF::CPost::kVersion25);
    EXPECT_STREQ(font.m_post.GetGlyphName(1), "A");
    // Going to 2.0 has to turn the offsets into indexes, or glyph 1 would lose the name just
    // given.
    font.m_post.SetGlyphName(font, 2, "own");
    EXPECT_EQ(font.m_post.m_nVersion, TTF::CPost::kVersion20);
    EXPECT_STREQ(font.m_post.GetGlyphName(1), "A");
    EXPECT_STREQ(font.m_post.GetGlyphName(2), "own");
}

// A name table from records (platform, encoding, language, nameID, text).
struct SName {
    unsigned platform, encoding, language, id;
    std::string text;
};
Bytes NameTable(const std::vector<SName>& names) {
    CBE strings;
    CBE w;
    // The strings start after 6 bytes of header and 12 for each record, at 42 for three names.
    w.U16(0).U16(static_cast<unsigned>(names.size())).U16(static_cast<unsigned>(6 + 12 * names.size()));
    for (const SName& n : names) {
        const std::size_t start = strings.b.size();
        for (char c : n.text) {
            // Mac text has one byte for each character, the other platforms two; this simple
            // widening is right for ASCII text only.
            if (n.platform == 1)
                strings.U8(static_cast<unsigned char>(c));
            else
                strings.U16(static_cast<unsigned char>(c));
        }
        w.U16(n.platform).U16(n.encoding).U16(n.language).U16(n.id);
        w.U16(static_cast<unsigned>(strings.b.size() - start)).U16(static_cast<unsigned>(start));
    }
    w.Raw(strings.b);
    return w.b;
}

TEST(TrueTypeTables, NameParsing) {
    {
        pdfa_test::CTraceCapture trace;
        TTF::CTTF font;
        // Records that end exactly at the end of the table: no names.
        CBE w;
        w.U16(0).U16(1).U16(18).U16(3).U16(1).U16(0x409).U16(1).U16(0).U16(0);
        Fill(font.m_name, w.b);
        EXPECT_TRUE(font.m_name.Parse(font));
        EXPECT_EQ(font.m_name.m_nCount, 0);
        EXPECT_TRUE(trace.Has("E", "TTF", "Invalid name table, no names."));
    }
    {
        pdfa_test::CTraceCapture trace;
        TTF::CTTF font;
        Bytes b = NameTable({{3, 1, 0x409, 1, "Fam"}, {3, 1, 0x409, 2, "Bold"}, {1, 0, 0, 1, "Mac"}});
        // The second record starts at 6 + 12 and its offset field is 10 bytes in; the new high
        // byte turns offset 6 into 0x7F06.
        b[6 + 12 + 10] = 0x7F; // the second record's offset points outside
        Fill(font.m_name, b);
        EXPECT_TRUE(font.m_name.Parse(font));
        // The bad record alone is left out, so the Mac one moves up to index 1 and Parse still
        // succeeds.
        EXPECT_EQ(font.m_name.m_nCount, 2);
        EXPECT_TRUE(trace.Has("E", "TTF", "Name record offset points outside of name table."));
        // GetString takes the name ID first and then the platform, the other way round from
        // AddName.
        EXPECT_EQ(Text(font.m_name.GetString(1, 3)), u"Fam");
        EXPECT_EQ(Text(font.m_name.m_aRecords[1].m_text), u"Mac");
        // Written and read again.
        font.m_name.Serialize(font);
        TTF::CTTF again;
        again.m_name.Assign(font.m_name.m_pData, font.m_name.m_nSize);
        ASSERT_TRUE(again.m_name.Parse(again));
        ASSERT_EQ(again.m_name.m_nCount, 2);
        EXPECT_EQ(Text(again.m_name.m_aRecords[1].m_text), u"Mac");
        EXPECT_EQ(again.m_name.m_aRecords[1].m_nLength, 3);
    }
}

TEST(TrueTypeTables, NameAddAndDecode) {
    TTF::CTTF font;
    const unsigned short text[] = {'C', 0xE9, 'z', 0};
    // For the Mac platform the text is stored as Mac Roman, one byte a character, so the length is
    // 3; for Windows it is 2 * 3 = 6.
    font.m_name.AddName(1, 4, text);
    font.m_name.AddName(3, 4, text);
    ASSERT_EQ(font.m_name.m_aRecords.size(), 2u);
    const auto& mac = font.m_name.m_aRecords[0];
    EXPECT_EQ(mac.m_nLength, 3);
    EXPECT_EQ(mac.m_text[1], 0x8E); // e acute in Mac Roman
    BSE::CBasicString<unsigned short> decoded;
    EXPECT_TRUE(TTF::CName::DecodeRecord(mac, decoded));
    EXPECT_EQ(Text(decoded), Text(text));
    const auto& win = font.m_name.m_aRecords[1];
    EXPECT_EQ(win.m_nLanguageID, 0x409);
    EXPECT_EQ(win.m_nLength, 6);
    TTF::CName::SRecord other = win;
    // A Windows record with encoding 10 is not decoded, and the false result is how a caller
    // learns it.
    other.m_nPlatformID = 3;
    other.m_nEncodingID = 10;
    EXPECT_FALSE(TTF::CName::DecodeRecord(other, decoded));
}

TEST(TrueTypeTables, FontNames) {
    struct SCase {
        // In these cases family and style come from IDs 1 and 2 in language 0x409. ID 6 is the
        // primary name if present, otherwise family and style joined by a comma, with "Regular"
        // left out. A name that occurs twice is listed once.
        std::vector<SName> names;
        std::u16string family, style, primary;
        std::vector<std::u16string> others;
    } cases[] = {
        {{{3, 1, 0x409, 1, "Arial"}, {3, 1, 0x409, 2, "Bold"}}, u"Arial", u"Bold", u"Arial,Bold", {}},
        {{{3, 1, 0x409, 1, "Arial"}, {3, 1, 0x409, 2, "Regular"}}, u"Arial", u"Regular", u"Arial", {}},
        {{{3, 1, 0x409, 1, "Arial"}, {3, 1, 0x409, 2, "Bold"}, {3, 1, 0x409, 6, "Arial-BoldMT"},
          {3, 1, 0x409, 4, "Arial Bold"}, {1, 0, 0, 6, "Arial-BoldMT"}},
         u"Arial", u"Bold", u"Arial-BoldMT", {u"Arial,Bold", u"Arial Bold"}},
        // Without a preferred record, the first of the list.
        {{{3, 1, 0x407, 1, "Zeta"}, {3, 1, 0x407, 4, "Alpha"}}, u"", u"", u"Alpha", {u"Zeta"}},
    };
    for (const SCase& c : cases) {
        TTF::CTTF font;
        Fill(font.m_name, NameTable(c.names));
        ASSERT_TRUE(font.m_name.Parse(font));
        BSE::CBasicString<unsigned short> family, style, primary;
        BSE::CBasicArray<unsigned short*> others;
        EXPECT_TRUE(font.m_name.GetFontNames(family, style, primary, others));
        EXPECT_EQ(Text(family), c.family);
        EXPECT_EQ(Text(style), c.style);
        EXPECT_EQ(Text(primary), c.primary);
        std::vector<std::u16string> got;
        for (int i = 0; i < others.GetCount(); ++i)
            got.push_back(Text(others.GetAt(i)));
        EXPECT_EQ(got, c.others);
    }
}

TEST(TrueTypeTables, HorizontalMetrics) {
    TTF::CTTF font;
    // Both counts have to be set before Parse: hmtx itself does not say how many pairs it holds or
    // how many glyphs there are.
    font.m_maxp.m_nNumGlyphs = 4;
    font.m_hhea.m_nNumberOfLongMetrics = 2;
    CBE w;
    // Two pairs of advance and side bearing, then two bare bearings; glyphs 2 and 3 take the last
    // advance, 700.
    w.U16(500).S16(1).U16(700).S16(2).S16(3).S16(4);
    Fill(font.m_hmtx, w.b);
    ASSERT_TRUE(font.m_hmtx.Parse(font));
    ASSERT_EQ(font.m_hmtx.GetCount(), 4u);
    EXPECT_EQ(font.m_hmtx.m_aMetrics[2].m_nAdvance, 700);
    EXPECT_EQ(font.m_hmtx.m_aMetrics[3].m_nAdvance, 700);
    EXPECT_EQ(font.m_hmtx.m_aMetrics[3].m_nSideBearing, 4);
    font.m_hmtx.Serialize(font);
    // The same 12 bytes come out, so the repeated advances are not written as pairs of their own.
    EXPECT_EQ(Bytes(font.m_hmtx.m_pData, font.m_hmtx.m_pData + font.m_hmtx.m_nSize), w.b);
    // A table ending early repeats the last side bearing.
    Fill(font.m_hmtx, Bytes(w.b.begin(), w.b.begin() + 10));
    ASSERT_TRUE(font.m_hmtx.Parse(font));
    EXPECT_EQ(font.m_hmtx.m_aMetrics[3].m_nSideBearing, 3);
}

TEST(TrueTypeTables, HeadAndHeaders) {
    TTF::CTTF font;
    Fill(font.m_head, Head(1));
    ASSERT_TRUE(font.m_head.Parse(font));
    EXPECT_EQ(font.m_head.m_nUnitsPerEm, 1000);
    EXPECT_EQ(font.m_head.m_nIndexToLocFormat, 1);
    const Bytes before(font.m_head.m_pData, font.m_head.m_pData + 54);
    font.m_head.Serialize(font);
    EXPECT_EQ(Bytes(font.m_head.m_pData, font.m_head.m_pData + 54), before);
    font.m_head.Free();
    EXPECT_FALSE(font.m_head.Parse(font));
    // A failed parse must not leave the 1000 from the earlier one behind.
    EXPECT_EQ(font.m_head.m_nUnitsPerEm, 0);
    // An empty vhea is not written.
    font.m_vhea.m_nNumberOfLongMetrics = 0;
    // False tells that there is no table to write, while hhea below gets its 36 bytes even without
    // long metrics.
    EXPECT_FALSE(font.m_vhea.Serialize(font));
    EXPECT_EQ(font.m_vhea.m_nSize, 0u);
    font.m_hhea.m_nNumberOfLongMetrics = 0;
    EXPECT_TRUE(font.m_hhea.Serialize(font));
    EXPECT_EQ(font.m_hhea.m_nSize, 36u);
}

} // namespace
