// The cmap table: formats 0, 2, 4 and 6, 12 and 13 read as 4, record checks, sorting and encoding.
#include <gtest/gtest.h>

#include <algorithm>

#include "../../base/trace_capture.h"
#include "fonts/truetype/ttf.h"
#include "ttf_test_util.h"

namespace {

using namespace ttftest;

// A cmap of subtables (platform, encoding, bytes).
struct SSub {
    unsigned platform, encoding;
    Bytes data;
};
// Writes the header, the records and then the subtables in the order given, without sorting, so
// that a test can hand over records in the wrong order.
Bytes CMap(const std::vector<SSub>& subs) {
    CBE w;
    w.U16(0).U16(static_cast<unsigned>(subs.size()));
    // Offsets count from the start of the table. With two records the first subtable lies at 4 + 8
    // * 2 = 20, and after a format 0 of 262 bytes the second lies at 282.
    std::uint32_t offset = 4 + 8 * static_cast<std::uint32_t>(subs.size());
    for (const SSub& s : subs) {
        w.U16(s.platform).U16(s.encoding).U32(offset);
        offset += static_cast<std::uint32_t>(s.data.size());
    }
    for (const SSub& s : subs)
        w.Raw(s.data);
    return w.b;
}

// Maps a single code and leaves the other 255 at glyph 0. The length is 6 bytes of header and 256
// glyph bytes, 262; a glyph has to fit a byte.
Bytes Format0(unsigned code, unsigned glyph) {
    CBE w;
    w.U16(0).U16(262).U16(0);
    for (unsigned c = 0; c < 256; ++c)
        w.U8(c == code ? glyph : 0);
    return w.b;
}

// Format 4 of segments (start, end, delta) without a glyph array; terminated unless told.
Bytes Format4(std::vector<std::array<int, 3>> segments, bool terminate = true) {
    // The last segment of a format 4 subtable has to end at 0xFFFF. Its delta of 1 takes code
    // 0xFFFF to 0x10000, which is glyph 0 in 16 bits.
    if (terminate)
        segments.push_back({0xFFFF, 0xFFFF, 1});
    const unsigned n = static_cast<unsigned>(segments.size());
    std::uint16_t searchRange, entrySelector, rangeShift;
    TTF::ComputeSearchValues(n, 2, searchRange, entrySelector, rangeShift);
    CBE w;
    // 14 bytes of header, 2 of padding and four words for each segment: two segments make 16 + 8 *
    // 2 = 32 bytes.
    w.U16(4).U16(16 + 8 * n).U16(0).U16(2 * n).U16(searchRange).U16(entrySelector).U16(rangeShift);
    for (const auto& s : segments)
        w.U16(static_cast<unsigned>(s[1]));
    // The padding word that stands between the end codes and the start codes.
    w.U16(0);
    for (const auto& s : segments)
        w.U16(static_cast<unsigned>(s[0]));
    for (const auto& s : segments)
        w.S16(s[2]);
    // A range offset of 0 means that the glyph is the code plus the delta, modulo 65536, with no
    // glyph array.
    for (std::size_t i = 0; i < n; ++i)
        w.U16(0);
    return w.b;
}

// Code first + i gets glyphs[i]; a 0 in the list leaves a gap inside the range.
Bytes Format6(unsigned first, const std::vector<unsigned>& glyphs) {
    CBE w;
    w.U16(6).U16(10 + 2 * static_cast<unsigned>(glyphs.size())).U16(0).U16(first).U16(static_cast<unsigned>(glyphs.size()));
    for (unsigned g : glyphs)
        w.U16(g);
    return w.b;
}

// Format 2: one-byte codes through subheader 0, lead byte 0x81 through subheader 1 with
// trail bytes 0x40..0x41.
Bytes Format2() {
    CBE w;
    w.U16(2).U16(0).U16(0);
    // A key is the subheader's index times 8, so 8 sends lead byte 0x81 to subheader 1 and 0 marks
    // a one-byte code.
    for (unsigned k = 0; k < 256; ++k)
        w.U16(k == 0x81 ? 8 : 0);
    // Subheader 0: codes 0..255 from the array start; subheader 1: 2 entries after them.
    // idRangeOffset counts from the field itself (at 6 and 14 in the subheaders).
    w.U16(0).U16(256).S16(0).U16(16 - 6);
    // From this field it is 2 bytes to the glyph array, then 512 bytes over the 256 entries of
    // subheader 0: 514.
    w.U16(0x40).U16(2).S16(0).U16(2 * 256 + 16 - 14);
    for (unsigned c = 0; c < 256; ++c)
        w.U16(c == 'A' ? 5 : 0);
    // Glyphs of the codes 0x8140 and 0x8141.
    w.U16(9).U16(10);
    Bytes b = w.b;
    // The length is filled in once the size is known, high byte first: 6 + 512 + 16 + 512 + 4 =
    // 1050, or 0x041A.
    b[2] = static_cast<unsigned char>(b.size() >> 8);
    b[3] = static_cast<unsigned char>(b.size());
    return b;
}

TEST(TrueTypeCMap, FormatsDecodeAndEncode) {
    // The records are already in order of platform and encoding and the search values are right,
    // so writing the table again can give the same bytes.
    const Bytes table = CMap({{1, 0, Format0('A', 7)}, {1, 1, Format2()}, {3, 1, Format4({{0x41, 0x43, -0x40}})},
                              {3, 10, Format6(0x2000, {3, 0, 4})}});
    TTF::CTTF font;
    Fill(font.m_cmap, table);
    ASSERT_TRUE(font.m_cmap.Parse(font));
    ASSERT_EQ(font.m_cmap.m_nNumTables, 4);
    const auto& r = font.m_cmap.m_aRecords;
    EXPECT_EQ(r[0].GetGlyph('A'), 7);
    EXPECT_EQ(r[1].m_aSubHeaders.size(), 2u);
    // 256 entries of subheader 0 and the 2 of subheader 1.
    EXPECT_EQ(r[1].m_aGlyphs.size(), 258u);
    // 0x42 - 0x40 = 2; the next check, 0x44, lies one past the segment's end and has no glyph.
    EXPECT_EQ(r[2].GetGlyph(0x42), 2);
    EXPECT_EQ(r[2].GetGlyph(0x44), 0);
    EXPECT_EQ(r[3].GetGlyph(0x2002), 4);
    EXPECT_EQ(r[3].GetGlyph(0x2003), 0);
    font.m_cmap.Serialize(font);
    const Bytes written(font.m_cmap.m_pData, font.m_cmap.m_pData + font.m_cmap.m_nSize);
    // Stops the test on a different size, since the loop below indexes both arrays by the table's
    // length.
    ASSERT_EQ(written.size(), table.size());
    for (std::size_t i = 0; i < table.size(); ++i)
        ASSERT_EQ(written[i], table[i]) << i;
}

TEST(TrueTypeCMap, MissingTerminatingSegment) {
    TTF::CTTF font;
    const Bytes table = CMap({{3, 1, Format4({{0x41, 0x5A, -0x40}}, false)}});
    Fill(font.m_cmap, table);
    ASSERT_TRUE(font.m_cmap.Parse(font));
    const auto& r = font.m_cmap.m_aRecords[0];
    // Twice the segment count: the one given and the terminating one that Parse adds.
    EXPECT_EQ(r.m_nSegCountX2, 4);
    EXPECT_EQ(r.m_aEndCode.back(), 0xFFFF);
    font.m_cmap.Serialize(font);
    // The added segment costs four words: end code, start code, delta and range offset.
    EXPECT_EQ(font.m_cmap.m_nSize, table.size() + 8);
}

TEST(TrueTypeCMap, Format0ByteOverflow) {
    pdfa_test::CTraceCapture trace;
    TTF::CTTF font;
    Fill(font.m_cmap, CMap({{1, 0, Format0('A', 1)}}));
    ASSERT_TRUE(font.m_cmap.Parse(font));
    // 300 does not fit the byte that format 0 has for a glyph; cut to a byte it would be 300 - 256
    // = 44.
    font.m_cmap.m_aRecords[0].m_aGlyphs['A'] = 300;
    font.m_cmap.Serialize(font);
    // A glyph beyond a byte: the record is written as format 6 over the same 256 codes (not cut
    // to glyph 44), and reads back with the glyph and the other codes as they were.
    const Bytes written(font.m_cmap.m_pData, font.m_cmap.m_pData + font.m_cmap.m_nSize);
    // With one record the subtable starts at 4 + 8 = 12, and its first word is the format.
    EXPECT_EQ(U16At(written, 12), 6u);
    EXPECT_FALSE(trace.Has("E", "TTF", "Byte overflow in format 0 cmap (CID 65, GID 300)."));
    TTF::CTTF reread;
    Fill(reread.m_cmap, written);
    ASSERT_TRUE(reread.m_cmap.Parse(reread));
    ASSERT_EQ(reread.m_cmap.m_aRecords.size(), 1u);
    EXPECT_EQ(reread.m_cmap.m_aRecords[0].m_nPlatformID, 1);
    EXPECT_EQ(reread.m_cmap.m_aRecords[0].GetGlyph('A'), 300);
    EXPECT_EQ(reread.m_cmap.m_aRecords[0].GetGlyph('B'), 0);
}

TEST(TrueTypeCMap, UnwritableFormatLeftOut) {
    pdfa_test::CTraceCapture trace;
    // Format 10: one code, 0x10000, to glyph 5.
    CBE f10;
    // The length of 22 is 20 bytes of header and one glyph word.
    f10.U16(10).U16(0).U32(22).U32(0).U32(0x10000).U32(1).U16(5);
    TTF::CTTF font;
    Fill(font.m_cmap, CMap({{3, 1, Format4({{0x41, 0x41, 0}})}, {3, 10, f10.b}}));
    ASSERT_TRUE(font.m_cmap.Parse(font));
    // Parse keeps the record of format 10; only Serialize leaves it out.
    ASSERT_EQ(font.m_cmap.m_nNumTables, 2);
    font.m_cmap.Serialize(font);
    EXPECT_EQ(font.m_cmap.m_nNumTables, 1);
    // The count in the written header has to agree with the member, or a reader would look for a
    // second record.
    EXPECT_EQ(U16At(Bytes(font.m_cmap.m_pData, font.m_cmap.m_pData + 4), 2), 1u);
    int lines = 0;
    // Adds 1 for each trace line of seven fields whose last is exactly this message, so a message
    // traced twice fails the test too.
    for (const auto& f : trace.Lines())
        lines += f.size() == 7 && f[6] == "Unable to serialize format 10 cmap.";
    EXPECT_EQ(lines, 1);
}

// Groups (start, end, glyph) of format 12 or 13.
Bytes GroupFormat(unsigned format, const std::vector<std::array<std::uint32_t, 3>>& groups) {
    CBE w;
    // 16 bytes of header and 12 for each group; unlike in formats 0 to 6, the length is a 32-bit
    // value.
    w.U16(format).U16(0).U32(16 + 12 * static_cast<std::uint32_t>(groups.size())).U32(0);
    w.U32(static_cast<std::uint32_t>(groups.size()));
    for (const auto& g : groups)
        w.U32(g[0]).U32(g[1]).U32(g[2]);
    return w.b;
}

// Formats 12 and 13 are read as format 4 over the basic plane: every code of it reaches the glyph
// its group gives, before and after the table is written again; a (3,10) subtable is the (3,1)
// one where there is no other.
TEST(TrueTypeCMap, GroupFormatsReadAsFormat4) {
    // In format 12 the glyph rises with the code, so 0x42 gets 6; in format 13 a whole group
    // shares one glyph. The last group here lies wholly beyond the basic plane.
    const Bytes f12 = GroupFormat(12, {{0x41, 0x43, 5}, {0xFFF0, 0x10002, 20}, {0x1F600, 0x1F601, 9}});
    const Bytes f13 = GroupFormat(13, {{0x20, 0x22, 2}, {0x30, 0x30, 3}});
    struct SCase {
        const char* szWhat;
        std::vector<SSub> subs;
        unsigned nPlatform, nEncoding; // of the format-12 subtable as read
    };
    const SCase cases[] = {
        {"alone", {{3, 10, f12}, {1, 0, f13}}, 3, 1},
        {"beside (3,1)", {{3, 1, Format4({{0x61, 0x61, 0}})}, {3, 10, f12}, {1, 0, f13}}, 3, 10},
        {"Unicode platform", {{0, 4, f12}, {1, 0, f13}}, 0, 4},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.szWhat);
        TTF::CTTF font;
        Fill(font.m_cmap, CMap(c.subs));
        ASSERT_TRUE(font.m_cmap.Parse(font));
        // The end of the body writes the table and parses it again, so the second pass makes the
        // same checks on what Serialize wrote.
        for (int pass = 0; pass < 2; ++pass) {
            SCOPED_TRACE(pass == 0 ? "read" : "written and read again");
            const auto& records = font.m_cmap.m_aRecords;
            ASSERT_EQ(records.size(), c.subs.size());
            const auto r12 = std::find_if(records.begin(), records.end(), [&](const auto& r) {
                return r.m_nPlatformID == c.nPlatform && r.m_nEncodingID == c.nEncoding;
            });
            ASSERT_NE(r12, records.end());
            // Each case lists the format 13 subtable last, so this relies on Parse and Serialize
            // keeping the order of the records.
            const auto& r13 = records.back();
            EXPECT_EQ(r12->m_nFormat, 4);
            EXPECT_EQ(r13.m_nFormat, 4);
            for (unsigned code = 0x41; code <= 0x43; ++code)
                EXPECT_EQ(r12->GetGlyph(code), 5 + code - 0x41) << code;
            EXPECT_EQ(r12->GetGlyph(0x40), 0);
            EXPECT_EQ(r12->GetGlyph(0x44), 0);
            // The group that crosses into the next plane keeps its codes of the basic one.
            EXPECT_EQ(r12->GetGlyph(0xFFF0), 20);
            // 20 + (0xFFFE - 0xFFF0) = 34. 0xFFFE is the last code before 0xFFFF, which the
            // terminating segment of format 4 uses.
            EXPECT_EQ(r12->GetGlyph(0xFFFE), 34);
            for (unsigned code : {0x20u, 0x21u, 0x22u})
                EXPECT_EQ(r13.GetGlyph(code), 2) << code;
            EXPECT_EQ(r13.GetGlyph(0x30), 3);
            EXPECT_EQ(r13.GetGlyph(0x23), 0);
            font.m_cmap.Serialize(font);
            ASSERT_TRUE(font.m_cmap.Parse(font));
        }
    }
}

TEST(TrueTypeCMap, SearchValuesOf13Segments) {
    std::vector<std::array<int, 3>> segments;
    // Twelve segments, to which Format4 adds the terminating one. 13 is no power of two, so the
    // range shift is not 0.
    for (int i = 0; i < 12; ++i)
        segments.push_back({0x100 * i, 0x100 * i + 5, 0});
    TTF::CTTF font;
    Fill(font.m_cmap, CMap({{3, 1, Format4(segments)}}));
    ASSERT_TRUE(font.m_cmap.Parse(font));
    font.m_cmap.Serialize(font);
    const Bytes b(font.m_cmap.m_pData, font.m_cmap.m_pData + font.m_cmap.m_nSize);
    // The search fields follow from 13 segments: 13 * 2 = 26; the largest power of two within 13
    // is 8, giving a range of 16 and a selector of 3; the shift is 26 - 16 = 10.
    EXPECT_EQ(U16At(b, 12 + 6), 26u);
    EXPECT_EQ(U16At(b, 12 + 8), 16u);
    EXPECT_EQ(U16At(b, 12 + 10), 3u);
    EXPECT_EQ(U16At(b, 12 + 12), 10u);
}

TEST(TrueTypeCMap, BrokenHeaders) {
    {
        pdfa_test::CTraceCapture trace;
        TTF::CTTF font;
        CBE w;
        w.U16(0).U16(1).U16(3).U16(1).U32(12); // the record ends the table
        Fill(font.m_cmap, w.b);
        // A bad record does not make Parse fail: the record is dropped, the message is traced and
        // the answer is still true.
        EXPECT_TRUE(font.m_cmap.Parse(font));
        EXPECT_TRUE(font.m_cmap.m_aRecords.empty());
        EXPECT_TRUE(trace.Has("E", "TTF", "Invalid cmap table, no cmaps."));
    }
    {
        pdfa_test::CTraceCapture trace;
        TTF::CTTF font;
        Bytes b = CMap({{1, 0, Format0('A', 1)}, {3, 1, Format4({})}});
        // Byte 16 is the high byte of the second record's offset, after the header, the first
        // record and the second one's platform and encoding.
        b[4 + 8 + 4] = 0x70; // the second offset points outside
        Fill(font.m_cmap, b);
        EXPECT_TRUE(font.m_cmap.Parse(font));
        EXPECT_EQ(font.m_cmap.m_nNumTables, 1);
        EXPECT_TRUE(trace.Has("E", "TTF", "Encoding offset points outside of cmap table."));
    }
    TTF::CTTF font;
    // A table that was never filled is the case in which Parse answers false.
    EXPECT_FALSE(font.m_cmap.Parse(font));
}

TEST(TrueTypeCMap, SharedSubtablesStayBounded) {
    // 4000 records on one format 4 subtable of 64 KB of glyph ids, then one format 6 that
    // claims 65535 entries in 20 bytes.
    CBE f4;
    // The single segment is the terminating one, and these twelve words take 24 bytes. The rest of
    // the claimed length is glyph array: (65535 - 24) / 2 gives 32755 whole entries.
    f4.U16(4).U16(0xFFFF).U16(0).U16(2).U16(2).U16(0).U16(0).U16(0xFFFF).U16(0).U16(0xFFFF).S16(1).U16(0);
    // 24 + 65523 = 65547 bytes, so the claimed length of 65535 lies inside the table.
    f4.Zeros(0xFFFF - 16 + 4);
    const unsigned records = 4000;
    CBE w;
    w.U16(0).U16(records + 1);
    // The first byte after the 4001 records, 32012, to which 4000 of them point.
    const std::uint32_t start = 4 + 8 * (records + 1);
    for (unsigned i = 0; i < records; ++i)
        w.U16(3).U16(1).U32(start);
    w.U16(3).U16(10).U32(start + static_cast<std::uint32_t>(f4.b.size()));
    w.Raw(f4.b);
    w.U16(6).U16(20).U16(0).U16(0).U16(0xFFFF).U16(7);
    pdfa_test::CTraceCapture trace;
    TTF::CTTF font;
    Fill(font.m_cmap, w.b);
    ASSERT_TRUE(font.m_cmap.Parse(font));
    std::size_t entries = 0;
    for (const auto& r : font.m_cmap.m_aRecords)
        entries += r.m_aGlyphs.size();
    // Decoding the shared subtable for every record would give about 131 million entries; the
    // bound for this table of 97571 bytes is 846104.
    EXPECT_LE(entries, 8u * w.b.size() + 65536);
    EXPECT_LT(font.m_cmap.m_aRecords.size(), records);
    EXPECT_TRUE(trace.HasPrefix("TTF", "cmap subtables decode to more than the table holds"));
    // A format 6 subtable keeps only the entries inside the table.
    TTF::CTTF small;
    Fill(small.m_cmap, CMap({{3, 10, Bytes{0, 6, 0, 20, 0, 0, 0, 0, 0xFF, 0xFF, 0, 7}}}));
    ASSERT_TRUE(small.m_cmap.Parse(small));
    // The subtable has 12 bytes, 10 of them header, so one entry fits whatever its count of 0xFFFF
    // says.
    EXPECT_EQ(small.m_cmap.m_aRecords[0].m_aGlyphs.size(), 1u);
}

// The record checks of the font check, through Read.
Bytes FontWithCMap(const Bytes& cmap) {
    auto tables = BasicTables({Square(), Square()});
    tables.push_back({"cmap", cmap});
    return Sfnt(tables);
}

TEST(TrueTypeCMap, RecordChecks) {
    CBE emptyFormat4;
    // A segment count of 0: eight words, 16 bytes, without even a terminating segment.
    emptyFormat4.U16(4).U16(16).U16(0).U16(0).U16(0).U16(0).U16(0).U16(0);
    Bytes unknownFormat;
    {
        CBE w;
        w.U16(15).U16(8).U32(0);
        unknownFormat = w.b;
    }
    struct SCase {
        Bytes cmap;
        const char* message;
        // Platform and encoding of the records expected after the font is written and read again,
        // in that order. An unknown platform is reported but kept, and an empty list means that
        // the font still has to be written and read without any cmap record.
        std::vector<std::pair<unsigned, unsigned>> kept;
    } cases[] = {
        {CMap({{3, 1, Format4({{0x41, 0x41, 0}})}, {1, 0, Format0('A', 1)}}), "cmap records not sorted.", {{1, 0}, {3, 1}}},
        {CMap({{1, 0, Format0('A', 1)}, {3, 1, emptyFormat4.b}}), "empty format 4 cmap.", {{1, 0}}},
        {CMap({{3, 1, Format4({{0x50, 0x41, 0}, {0x60, 0x61, 0}})}, {3, 0, Format4({{0xF041, 0xF041, 0}})}}),
         "invalid startCount and endCount in format 4 cmap.", {{3, 0}}},
        {CMap({{3, 1, unknownFormat}, {3, 1, Format4({})}}), "invalid cmap format 15.", {{3, 1}}},
        {CMap({{3, 1, emptyFormat4.b}}), "cmap doesn't contain a known format.", {}},
        {CMap({{7, 1, Format0('A', 1)}}), "Unknown cmap platform 7 / encoding 1.", {{7, 1}}},
    };
    for (const SCase& c : cases) {
        // A new capture for each case, so that a message from an earlier one cannot satisfy the
        // check.
        pdfa_test::CTraceCapture trace;
        TTF::CTTF font;
        ASSERT_TRUE(ReadFont(font, FontWithCMap(c.cmap))) << c.message;
        EXPECT_TRUE(trace.Has("I", "TTF", c.message) || trace.Has("D", "TTF", c.message)) << c.message;
        Bytes out;
        ASSERT_TRUE(WriteFont(font, out));
        TTF::CTTF again;
        // The records are compared after a round trip, so the sorting and dropping must show in
        // the written font and not just in memory.
        ASSERT_TRUE(ReadFont(again, out)) << c.message;
        std::vector<std::pair<unsigned, unsigned>> kept;
        for (const auto& r : again.m_cmap.m_aRecords)
            kept.push_back({r.m_nPlatformID, r.m_nEncodingID});
        EXPECT_EQ(kept, c.kept) << c.message;
    }
}

} // namespace
