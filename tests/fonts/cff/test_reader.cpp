// Reading: DICT operands and operators, INDEXes, charsets, encodings, FDSelect and the
// bounds that refuse hostile font sets.
#include <gtest/gtest.h>

#include <malloc.h>

#include <cfloat>
#include <climits>

#include "cff_test_util.h"
#include "fonts/cff/charstring.h"
#include "base/limits.h"

namespace {

using cfftest::Bytes;

// Parses DICT bytes into d; answers the integer error thrown, or -1, and the count left.
int ParseDict(const Bytes& bytes, CFF::CDictionary& d, int* left = nullptr, bool* repaired = nullptr) {
    CFF::CData block;
    cfftest::SetData(block, bytes);
    CFF::CDictParser parser(&d);
    try {
        const int n = parser.Parse(&block, true);
        if (left)
            *left = n;
    } catch (int e) {
        return e;
    }
    if (repaired)
        *repaired = parser.repaired;
    return -1;
}

TEST(CFFReader, ScalarOperatorsLeaveLowerOperands) {
    CFF::CDictionary d;
    int left = 0;
    EXPECT_EQ(ParseDict({140, 141, 0}, d, &left), -1); // 1 2 version
    EXPECT_EQ(d.version, 2);
    EXPECT_EQ(left, 1);
}

TEST(CFFReader, OperandForms) {
    struct Case {
        Bytes bytes;
        int ival;
        double value;
    } cases[] = {
        {{28, 0x80, 0x00}, -32768, -32768},
        {{29, 0x00, 0x01, 0x86, 0xa0}, 100000, 100000},
        {{247, 0}, 108, 108},
        {{254, 255}, -1131, -1131},
        {{255, 0x00, 0x01, 0x80, 0x00}, 1, 1.5}, // 16.16 in a DICT
        {{30, 0xe1, 0x2a, 0x5f}, -12, -12.5},    // -12.5
        {{30, 0x2a, 0x5c, 0x3f}, 0, 2.5e-3},     // 2.5E-3
        {{30, 0x1b, 0x20, 0xff}, INT_MAX, 1e20}, // saturated integer view
        {{30, 0xe1, 0xb2, 0x0f}, INT_MIN, -1e20},
        {{30, 0x1b, 0x99, 0x99, 0x9f}, INT_MAX, DBL_MAX}, // no infinity
        {{30, 0x0b, 0x99, 0x99, 0x9f}, 0, 0},             // 0e9999 is 0, not NaN
        {{30, 0x1c, 0x99, 0x99, 0x9f}, 0, 0},
        {{30, 0xa0, 0x00, 0x48, 0x82, 0x81, 0x25, 0xff}, 0, 1.0 / 2048},
    };
    for (const Case& c : cases) {
        CFF::CDictionary d;
        Bytes bytes = c.bytes;
        bytes.push_back(13); // UniqueID takes ival
        EXPECT_EQ(ParseDict(bytes, d), -1);
        EXPECT_EQ(d.UniqueID, c.ival) << c.value;
        bytes.back() = 10; // StdHW takes the value
        EXPECT_EQ(ParseDict(bytes, d), -1);
        EXPECT_EQ(d.StdHW, c.value);
    }
}

TEST(CFFReader, ScanErrors) {
    CFF::CDictionary d;
    EXPECT_EQ(ParseDict({0}, d), CFF::eStackUnderflow);          // version without an operand
    EXPECT_EQ(ParseDict({139, 18}, d), CFF::eStackUnderflow);    // Private with one
    EXPECT_EQ(ParseDict({139, 12, 7}, d), CFF::eStackUnderflow); // FontMatrix with one
    EXPECT_EQ(ParseDict({28, 1}, d), CFF::eEndOfData);
    EXPECT_EQ(ParseDict({30, 0x12}, d), CFF::eEndOfData);
    EXPECT_EQ(ParseDict({22}, d), CFF::eBadOperand);
    EXPECT_EQ(ParseDict(Bytes(49, 139), d), CFF::eStackOverflow);
}

TEST(CFFReader, ArrayRepairs) {
    struct Case {
        int operands;
        int op, escape;
        int count;
        bool repaired;
    } cases[] = {
        {15, 6, -1, 14, true},                         // BlueValues overflow
        {5, 6, -1, 4, true},                           // odd BlueValues
        {4, 6, -1, 4, false},   {11, 7, -1, 10, true}, // OtherBlues overflow (then odd? 10 is even)
        {13, 12, 12, 12, true},                        // StemSnapH overflow
        {0, 12, 13, 0, true},                          // empty StemSnapV
        {17, 14, -1, 16, true},                        // XUID overflow
    };
    for (const Case& c : cases) {
        CFF::CDictionary d;
        Bytes bytes(static_cast<std::size_t>(c.operands), 140); // each operand 1
        bytes.push_back(static_cast<unsigned char>(c.op));
        if (c.escape >= 0)
            bytes.push_back(static_cast<unsigned char>(c.escape));
        bool repaired = false;
        int left = -1;
        EXPECT_EQ(ParseDict(bytes, d, &left, &repaired), -1);
        EXPECT_EQ(repaired, c.repaired) << c.op << " " << c.operands;
        EXPECT_EQ(left, 0);
        const int count = c.op == 6        ? d.nBlueValues
                          : c.op == 7      ? d.nOtherBlues
                          : c.op == 14     ? d.nXUID
                          : c.escape == 12 ? d.nStemSnapH
                                           : d.nStemSnapV;
        EXPECT_EQ(count, c.count) << c.op;
    }
    CFF::CDictionary d;
    EXPECT_EQ(ParseDict({0x7c, 139, 154, 6}, d), -1); // BlueValues -15 0 15: running sums
    EXPECT_EQ(d.BlueValues[0], -15);
    EXPECT_EQ(d.BlueValues[1], -15);
    EXPECT_EQ(d.nBlueValues, 2);
}

bool ReadIndex(const Bytes& bytes, CFF::CIndex& index) {
    BSE::CObjectPtr<BSE::CMemoryStream> memory(new BSE::CMemoryStream(bytes.data(), bytes.size()));
    BSE::CObjectPtr<BSE::CBufferedInputStream> in(new BSE::CBufferedInputStream(memory.Get(), true));
    return index.Read(in.Get());
}

TEST(CFFReader, Indexes) {
    CFF::CIndex index;
    EXPECT_TRUE(ReadIndex({0, 0}, index));
    EXPECT_EQ(index.count, 0);
    EXPECT_TRUE(ReadIndex(cfftest::IndexBytes({{1, 2}, {}, {3}}), index));
    ASSERT_EQ(index.count, 3);
    EXPECT_EQ(cfftest::ToBytes(index[0]), (Bytes{1, 2}));
    EXPECT_EQ(index[1].len, 0u);
    EXPECT_FALSE(ReadIndex({0}, index));                      // no count
    EXPECT_FALSE(ReadIndex({0, 1, 5, 1, 1}, index));          // offset size 5
    EXPECT_FALSE(ReadIndex({0, 2, 1, 1, 3, 2, 9, 9}, index)); // decreasing offsets
    EXPECT_FALSE(ReadIndex({0, 1, 1, 1, 9, 1}, index));       // entry past the end
    Bytes big = cfftest::IndexBytes({Bytes(65537, 7)});       // over 65536 bytes
    EXPECT_FALSE(ReadIndex(big, index));
    big = cfftest::IndexBytes({Bytes(65536, 7)});
    EXPECT_TRUE(ReadIndex(big, index));
}

// A font set written by our writer, with the model given.
Bytes Written(CFF::CCFF& cff) {
    Bytes bytes = cfftest::WriteBytes(cff);
    EXPECT_FALSE(bytes.empty());
    return bytes;
}

TEST(CFFReader, CharsetFormatOneStopsAtTheLastGlyph) {
    auto cff = cfftest::MakeFontSet({{14}, {14}, {14}, {14}});
    Bytes bytes = Written(*cff);
    const auto at = static_cast<std::size_t>(cff->fonts[0]->charsetOffset);
    const Bytes range = {1, 0, 50, 20}; // format 1: SIDs 50 to 70 for three glyphs
    std::copy(range.begin(), range.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
    CFF::CCFF read;
    ASSERT_TRUE(cfftest::ReadBytes(read, bytes, false));
    EXPECT_EQ(read.fonts[0]->charset, (std::vector<std::uint16_t>{0, 50, 51, 52}));
    bytes[at] = 2;
    bytes[at + 3] = 0; // format 2: a 16-bit nLeft
    bytes[at + 4] = 9;
    ASSERT_TRUE(cfftest::ReadBytes(read, bytes, false));
    EXPECT_EQ(read.fonts[0]->charset, (std::vector<std::uint16_t>{0, 50, 51, 52}));
    bytes[at] = 3;
    EXPECT_FALSE(cfftest::ReadBytes(read, bytes, false)); // "Charset format not supported"
}

TEST(CFFReader, CheckRepairsUndefinedStrings) {
    auto cff = cfftest::MakeFontSet({{14}});
    cff->fonts[0]->Notice = 500; // past the String INDEX
    cff->fonts[0]->version = 391;
    cff->GetSID("1.0");
    const Bytes bytes = Written(*cff);
    CFF::CCFF read;
    ASSERT_TRUE(cfftest::ReadBytes(read, bytes, false));
    EXPECT_EQ(read.fonts[0]->Notice, 500);
    EXPECT_FALSE(read.repaired);
    ASSERT_TRUE(cfftest::ReadBytes(read, bytes, true));
    EXPECT_EQ(read.fonts[0]->Notice, 0);
    EXPECT_EQ(read.fonts[0]->version, 391);
    EXPECT_TRUE(read.repaired);
}

// A CID-keyed font of four glyphs with three Font DICTs.
std::unique_ptr<CFF::CCFF> MakeCIDFont(int fdCount) {
    auto cff = cfftest::MakeFontSet({{14}, {14}, {14}, {14}});
    CFF::CDictionary& font = *cff->fonts[0];
    font.Registry = cff->GetSID("Adobe");
    font.Ordering = cff->GetSID("Identity");
    for (int k = 0; k < fdCount; ++k) {
        font.fdArray.push_back(std::make_unique<CFF::CDictionary>(cff.get()));
        font.fdArray.back()->defaultWidthX = 100 * k;
    }
    font.fdSelect = {0, 1, 2, 1};
    return cff;
}

TEST(CFFReader, FDSelectEntriesAreChecked) {
    auto cff = MakeCIDFont(3);
    Bytes bytes = Written(*cff);
    CFF::CCFF read;
    ASSERT_TRUE(cfftest::ReadBytes(read, bytes, true));
    EXPECT_EQ(read.fonts[0]->fdSelect, (std::vector<std::uint8_t>{0, 1, 2, 1}));
    EXPECT_EQ(read.fonts[0]->GetGlyphDictionary(2).defaultWidthX, 200);
    const auto at = static_cast<std::size_t>(cff->fonts[0]->fdSelectOffset);
    bytes[at + 3] = 5; // Font DICT 5 of 3
    ASSERT_TRUE(cfftest::ReadBytes(read, bytes, true));
    EXPECT_EQ(read.fonts[0]->fdSelect, (std::vector<std::uint8_t>{0, 1, 0, 1}));
    bytes[at] = 7; // an unknown format: every entry 0
    ASSERT_TRUE(cfftest::ReadBytes(read, bytes, true));
    EXPECT_EQ(read.fonts[0]->fdSelect, (std::vector<std::uint8_t>{0, 0, 0, 0}));
}

TEST(CFFReader, FDSelectFormatThree) {
    auto cff = MakeCIDFont(1);
    const Bytes bytes = Written(*cff);
    CFF::CCFF read;
    ASSERT_TRUE(cfftest::ReadBytes(read, bytes, true)); // one Font DICT: written as format 3
    EXPECT_EQ(read.fonts[0]->fdSelect, (std::vector<std::uint8_t>{0, 0, 0, 0}));
    EXPECT_EQ(read.fonts[0]->GetFDCount(), 1);
}

TEST(CFFReader, EmptyFontDictArrayIsRefused) {
    auto cff = MakeCIDFont(1);
    Bytes bytes = Written(*cff);
    const auto at = static_cast<std::size_t>(cff->fonts[0]->fdArrayOffset);
    bytes[at] = 0;
    bytes[at + 1] = 0;
    CFF::CCFF read;
    EXPECT_FALSE(cfftest::ReadBytes(read, bytes, false));
}

// A font set of n names and n Top DICTs (the refusal comes before any font is read).
Bytes ManyFonts(int names, int topDicts) {
    std::vector<Bytes> nameEntries(static_cast<std::size_t>(names), Bytes{'F'});
    std::vector<Bytes> dictEntries(static_cast<std::size_t>(topDicts), Bytes{});
    return cfftest::Concat(
        {{1, 0, 4, 1}, cfftest::IndexBytes(nameEntries), cfftest::IndexBytes(dictEntries), {0, 0}, {0, 0}});
}

TEST(CFFReader, FontCountIsBounded) {
    CFF::CCFF read;
    EXPECT_FALSE(cfftest::ReadBytes(read, ManyFonts(17, 17), false));
    EXPECT_FALSE(cfftest::ReadBytes(read, ManyFonts(2, 17), false));
    EXPECT_FALSE(cfftest::ReadBytes(read, ManyFonts(2, 1), false)); // fewer Top DICTs than names
    EXPECT_FALSE(cfftest::ReadBytes(read, ManyFonts(0, 0), false)); // "Empty Names Index"
    EXPECT_FALSE(cfftest::ReadBytes(read, ManyFonts(1, 1), false)); // "No charstrings."
    EXPECT_FALSE(cfftest::ReadBytes(read, {1, 0, 3, 1}, false));    // header size 3
}

TEST(CFFReader, SharedDataIsReadWithinTheMemoryLimit) {
    auto cff = MakeCIDFont(3);
    for (auto& fd : cff->fonts[0]->fdArray) {
        fd->subrs.SetCount(1);
        fd->subrs[0].Resize(20000);
    }
    const Bytes bytes = Written(*cff);
    CFF::CCFF read;
    ASSERT_TRUE(cfftest::ReadBytes(read, bytes, true));
    BSE::CLimitGuard guard(BSE::ELimit::DecoderMemory, 50000);
    EXPECT_FALSE(cfftest::ReadBytes(read, bytes, true));
}

TEST(CFFReader, CheckAcceptsAnEmptyRepeatOfTheLastLine) {
    // The glyphs of a font set as some producers write them: the last hlineto or
    // rrcurveto once more without operands before endchar.
    auto cff = cfftest::MakeFontSet({{14},
                                     {139, 139, 21, 227, 6, 6, 14},
                                     {139, 139, 21, 140, 141, 142, 143, 144, 145, 8, 8, 14}});
    const Bytes bytes = Written(*cff);
    CFF::CCFF read;
    ASSERT_TRUE(cfftest::ReadBytes(read, bytes, true));
    EXPECT_EQ(read.fonts[0]->charStrings.count, 3);
}

TEST(CFFReader, CheckRunsEveryGlyph) {
    auto cff =
        cfftest::MakeFontSet({{14}, {139, 139, 21, 14}, {10, 14}}); // glyph 2: callsubr without a number
    const Bytes bytes = Written(*cff);
    CFF::CCFF read;
    EXPECT_TRUE(cfftest::ReadBytes(read, bytes, false));
    EXPECT_FALSE(cfftest::ReadBytes(read, bytes, true));
}

} // namespace

namespace {

// Reads the bytes as an INDEX whose entries stay in the stream (which the INDEX keeps).
bool ReadDeferred(const Bytes& bytes, CFF::CIndex& index) {
    BSE::CObjectPtr<BSE::CMemoryStream> memory(new BSE::CMemoryStream(bytes.data(), bytes.size()));
    BSE::CObjectPtr<BSE::CBufferedInputStream> in(new BSE::CBufferedInputStream(memory.Get(), true));
    return index.Read(in.Get(), true);
}

Bytes WrittenIndex(const CFF::CIndex& index) {
    BSE::CObjectPtr<BSE::CMemoryStream> memory(new BSE::CMemoryStream());
    {
        BSE::CObjectPtr<BSE::CBufferedOutputStream> out(new BSE::CBufferedOutputStream(memory.Get(), true));
        EXPECT_TRUE(index.Write(out.Get()) && out->Flush());
    }
    return cfftest::StreamBytes(memory.Get());
}

bool ReadFontSet(CFF::CCFF& cff, const Bytes& bytes, bool check, bool deferred) {
    BSE::CObjectPtr<BSE::CMemoryStream> memory(new BSE::CMemoryStream(bytes.data(), bytes.size()));
    BSE::CObjectPtr<BSE::CBufferedInputStream> in(new BSE::CBufferedInputStream(memory.Get(), true));
    return cff.Read(in.Get(), check, deferred);
}

} // namespace

TEST(CFFReader, DeferredIndexReadsEachEntryWhenAskedFor) {
    const Bytes bytes = cfftest::IndexBytes({{1, 2}, {}, {3}, {4, 5, 6}});
    CFF::CIndex index;
    ASSERT_TRUE(ReadDeferred(bytes, index));
    ASSERT_EQ(index.count, 4);
    EXPECT_EQ(index.GetReadCount(), 0);
    EXPECT_EQ(index.GetSize(), static_cast<std::int64_t>(bytes.size())) << "the size comes from the offsets";
    EXPECT_EQ(cfftest::ToBytes(index[2]), Bytes{3});
    EXPECT_EQ(index.GetReadCount(), 1);
    // A copy reads from the same stream on its own.
    CFF::CIndex copy = index;
    EXPECT_EQ(cfftest::ToBytes(copy[0]), (Bytes{1, 2}));
    EXPECT_EQ(copy.GetReadCount(), 2);
    EXPECT_EQ(index.GetReadCount(), 1);
    index.Drop(3);
    EXPECT_EQ(index.GetReadCount(), 2) << "a dropped entry counts as read";
    EXPECT_EQ(index[3].len, 0u);
    // The entries not read are read for a write, and not kept.
    EXPECT_EQ(WrittenIndex(index), cfftest::IndexBytes({{1, 2}, {}, {3}, {}}));
    EXPECT_EQ(index.GetReadCount(), 2);
    EXPECT_FALSE(index == copy);
    copy.Drop(3);
    EXPECT_TRUE(index == copy);
    EXPECT_EQ(index.GetReadCount(), 4) << "a comparison reads what it compares";
    index.SetCount(6);
    EXPECT_EQ(index.GetReadCount(), 6);
    // What a whole read refuses, a deferred one refuses too.
    EXPECT_FALSE(ReadDeferred({0, 1, 1, 1, 9, 1}, index));                       // entry past the end
    EXPECT_FALSE(ReadDeferred({0, 2, 1, 1, 3, 2, 9, 9}, index));                 // decreasing offsets
    EXPECT_FALSE(ReadDeferred(cfftest::IndexBytes({Bytes(65537, 7)}), index)); // over 65536 bytes
}

TEST(CFFReader, DeferredGlyphsAreNeitherReadNorRun) {
    // Glyph 2 does not run (callsubr without a number): a checked whole read refuses the set.
    auto cff = cfftest::MakeFontSet({{14}, {139, 139, 21, 14}, {10, 14}, {139, 139, 21, 14}});
    const Bytes bytes = Written(*cff);
    CFF::CCFF whole, deferred;
    EXPECT_FALSE(ReadFontSet(whole, bytes, true, false));
    ASSERT_TRUE(ReadFontSet(whole, bytes, false, false));
    ASSERT_TRUE(ReadFontSet(deferred, bytes, true, true));
    const CFF::CIndex& glyphs = deferred.GetFont(0)->charStrings;
    EXPECT_EQ(glyphs.GetReadCount(), 0);
    EXPECT_EQ(cfftest::ToBytes(glyphs[1]), (Bytes{139, 139, 21, 14}));
    EXPECT_EQ(glyphs.GetReadCount(), 1);
    // A copy, and the set itself, write what the whole read writes.
    CFF::CCFF copy;
    copy.CopyFrom(deferred);
    EXPECT_EQ(copy.GetFont(0)->charStrings.GetReadCount(), 1);
    EXPECT_EQ(Written(copy), Written(whole));
    EXPECT_EQ(Written(deferred), Written(whole));
    EXPECT_EQ(deferred.GetFont(0)->charStrings.GetReadCount(), 1) << "a write keeps no entry it read";
}

namespace {

// The bytes the heap holds in use.
std::int64_t HeapInUse() {
    return static_cast<std::int64_t>(mallinfo2().uordblks);
}

} // namespace

// An installed font's CharStrings INDEX may have 65535 entries: read deferred, it and a copy of it
// hold their offsets (4 bytes an entry) and no entry until one is asked for, then that entry's
// share of the index.
TEST(CFFReader, ADeferredIndexAndItsCopiesHoldOnlyTheEntriesRead) {
    constexpr int kEntries = 60000;
    const Bytes bytes = cfftest::IndexBytes(std::vector<Bytes>(kEntries, Bytes{1, 2, 3}));
    const std::int64_t before = HeapInUse();
    CFF::CIndex index;
    ASSERT_TRUE(ReadDeferred(bytes, index));
    const std::int64_t read = HeapInUse() - before;
    CFF::CIndex copy = index;
    const std::int64_t copied = HeapInUse() - before - read;
    // The stream (the test's own bytes, held by the index) and the offsets; an entry of its own
    // would cost at least 16 bytes more each.
    EXPECT_LT(read, static_cast<std::int64_t>(bytes.size()) + 6 * kEntries);
    EXPECT_LT(copied, kEntries / 2) << "the copy shares the offsets";
    for (int i = 0; i < kEntries; i += kEntries / 10)
        EXPECT_EQ(cfftest::ToBytes(copy[i]), (Bytes{1, 2, 3}));
    EXPECT_LT(HeapInUse() - before - read - copied, 10 * 4096) << "ten entries read";
    EXPECT_EQ(copy.GetReadCount(), 10);
    EXPECT_EQ(index.GetReadCount(), 0);
    // Emptied and filled again, the entries are there and empty.
    copy.SetCount(1);
    copy.SetCount(kEntries);
    EXPECT_EQ(copy.GetDataLength(), 3);
    EXPECT_EQ(copy[kEntries / 10].len, 0u);
    CFF::CIndex whole;
    BSE::CObjectPtr<BSE::CMemoryStream> memory(new BSE::CMemoryStream(bytes.data(), bytes.size()));
    BSE::CObjectPtr<BSE::CBufferedInputStream> in(new BSE::CBufferedInputStream(memory.Get(), true));
    ASSERT_TRUE(whole.Read(in.Get()));
    EXPECT_EQ(WrittenIndex(index), WrittenIndex(whole));
}

// With the glyphs deferred, the global and local subroutines stay in the stream too, read as a
// glyph calls them; the set writes what a whole read's writes.
TEST(CFFReader, DeferredGlyphsLeaveTheirSubroutinesInTheStream) {
    // Glyph 1 calls local subroutine 0, glyph 2 global subroutine 1 (the bias of few is 107).
    auto cff = cfftest::MakeFontSet({{14}, {32, 10, 14}, {33, 29, 14}}, {{11}, {11}}, {{11}, {11}});
    const Bytes bytes = Written(*cff);
    CFF::CCFF whole, deferred;
    ASSERT_TRUE(ReadFontSet(whole, bytes, true, false));
    ASSERT_TRUE(ReadFontSet(deferred, bytes, true, true));
    CFF::CDictionary* font = deferred.GetFont(0);
    ASSERT_NE(font, nullptr);
    ASSERT_EQ(font->subrs.count, 2);
    ASSERT_EQ(deferred.globalSubrs.count, 2);
    EXPECT_EQ(font->subrs.GetReadCount(), 0);
    EXPECT_EQ(deferred.globalSubrs.GetReadCount(), 0);
    EXPECT_EQ(whole.GetFont(0)->subrs.GetReadCount(), 2);
    CFF::CType2Parser local(font);
    EXPECT_EQ(local.Parse(1), 0);
    EXPECT_EQ(local.error, 0);
    EXPECT_EQ(font->subrs.GetReadCount(), 1);
    EXPECT_EQ(deferred.globalSubrs.GetReadCount(), 0);
    CFF::CCFF copy;
    copy.CopyFrom(deferred);
    CFF::CType2Parser global(copy.GetFont(0));
    EXPECT_EQ(global.Parse(2), 0);
    EXPECT_EQ(global.error, 0);
    EXPECT_EQ(copy.globalSubrs.GetReadCount(), 1);
    EXPECT_EQ(deferred.globalSubrs.GetReadCount(), 0) << "the copy's reads are its own";
    EXPECT_EQ(Written(deferred), Written(whole));
    EXPECT_EQ(Written(copy), Written(whole));
}
