// The TIFF tag dictionary: reading and writing directories and the value convention.
#include <gtest/gtest.h>

#include "base/date.h"
#include "errorcounter.h"
#include "images/tiff/dictionary.h"
#include "streams/bufferedstream.h"
#include "streams/memorystream.h"
#include "tiffbuilder.h"

namespace {

using tifftest::Bytes;
using tifftest::CTiffBuilder;
using tifftest::SField;

// Directories are laid out byte by byte with CTiffBuilder, and SReader opens those bytes in the
// builder's byte order for CDictionary::Read. Reading fills and sorts the entries, but values that
// do not fit in an entry stay in the file, so the value getters need the same stream again. The
// writing tests go the other way: setters may write long values to the output first, and Write
// then adds the directory. What was written is checked by reading it back or by comparing bytes at
// known offsets.
struct SReader {
    BSE::CObjectPtr<BSE::CMemoryStream> mem;
    BSE::CObjectPtr<BSE::CBufferedInputStream> in;
    explicit SReader(const CTiffBuilder& b) {
        mem = new BSE::CMemoryStream(b.GetBytes().data(), b.GetBytes().size());
        in = new BSE::CBufferedInputStream(mem, b.BigEndian(), 64);
    }
};

// A directory is accepted with 1 to 500 entries, so both ends and their outer neighbours are
// tried.
TEST(TiffDictionary, EntryCountBounds) {
    for (int n : {0, 1, 500, 501}) {
        CTiffBuilder b;
        std::vector<SField> fields;
        for (int i = 0; i < n; ++i)
            fields.push_back(b.Short(static_cast<std::uint16_t>(1000 + i), static_cast<std::uint32_t>(i)));
        const std::uint32_t at = b.AddIFD(fields);
        SReader r(b);
        TIFF::CDictionary d;
        EXPECT_EQ(d.Read(r.in, at), n >= 1 && n <= 500) << n;
        if (n == 500) {
            EXPECT_EQ(d.GetCount(), 500);
            std::int32_t v = -1;
            // Tags count up from 1000 and values from 0, so the last entry, 1000 + 499, holds 499.
            // Finding it shows that the whole table was read.
            ASSERT_NE(d.Find(1499), nullptr);
            EXPECT_TRUE(d.Find(1499)->GetIntegers(r.in, 1, &v));
            EXPECT_EQ(v, 499);
        }
    }
}

TEST(TiffDictionary, WrittenWithMoreThan500EntriesIsNotReadBack) {
    BSE::CObjectPtr<BSE::CMemoryStream> mem(new BSE::CMemoryStream());
    {
        BSE::CObjectPtr<BSE::CBufferedOutputStream> out(new BSE::CBufferedOutputStream(mem, false));
        // A single byte puts the writer at the odd offset 1. The directory has to start on an even
        // one, so it is moved to 2.
        out->WriteByte(0);
        TIFF::CDictionary d;
        for (int i = 0; i < 501; ++i)
            d.Add(static_cast<std::uint16_t>(600 - i), TIFF::eTypeShort)->m_nValue = 1;
        // Write has no upper bound of its own: 501 entries go out without an error, and only Read
        // applies the limit.
        ASSERT_TRUE(d.Write(out));
        EXPECT_EQ(d.GetOffset(), 2u);
        EXPECT_EQ(d.GetEntry(0).m_nTag, 100);  // sorted before writing
        // The bytes may still sit in the writer's buffer and have to reach mem before the second
        // stream reads it.
        out->Flush();
    }
    BSE::CObjectPtr<BSE::CBufferedInputStream> in(new BSE::CBufferedInputStream(mem, false));
    TIFF::CDictionary back;
    EXPECT_FALSE(back.Read(in, 2));
}

TEST(TiffDictionary, RationalWithCountZeroKeepsTwelveBytes) {
    CTiffBuilder b;
    // With a count of 0 the offset field means nothing and the value is stored as 0. All twelve
    // bytes of the entry must still be consumed, or tag 283 would be read from the wrong position.
    const std::uint32_t at = b.AddIFD({b.At(282, TIFF::eTypeRational, 0, 0x12345678), b.Short(283, 77)});
    SReader r(b);
    TIFF::CDictionary d;
    ASSERT_TRUE(d.Read(r.in, at));
    EXPECT_EQ(d.Find(282)->m_nValue, 0u);
    std::int32_t v = 0;
    ASSERT_TRUE(d.Find(283)->GetIntegers(r.in, 1, &v));
    EXPECT_EQ(v, 77);
}

TEST(TiffDictionary, PackedValuesInBothByteOrders) {
    for (bool be : {false, true}) {
        CTiffBuilder b(be);
        const std::uint32_t at = b.AddIFD({b.Shorts(300, {1, 2}), b.Bytes4(301, TIFF::eTypeByte, 3, {7, 8, 9}),
                                           b.Bytes4(302, TIFF::eTypeSByte, 2, {0xFE, 0x05})});
        SReader r(b);
        TIFF::CDictionary d;
        ASSERT_TRUE(d.Read(r.in, at));
        // Inline values are packed from the high end of m_nValue, whatever the byte order of the
        // file. The shorts 1 and 2 give 0x00010002, and the bytes 7, 8, 9 give 0x07080900 with the
        // unused low byte zero.
        EXPECT_EQ(d.Find(300)->m_nValue, 0x00010002u) << be;
        std::int32_t v[4] = {};
        // Asking for four values from an entry that has two is allowed; the first two elements are
        // filled.
        ASSERT_TRUE(d.Find(300)->GetIntegers(r.in, 4, v));
        EXPECT_EQ(v[0], 1);
        EXPECT_EQ(v[1], 2);
        EXPECT_EQ(d.Find(301)->m_nValue, 0x07080900u);
        ASSERT_TRUE(d.Find(302)->GetIntegers(r.in, 2, v));
        // 0xFE is read as a signed byte, so the sign has to be extended: 254 - 256 = -2.
        EXPECT_EQ(v[0], -2);
        EXPECT_EQ(v[1], 5);
    }
    // Written back: the bytes 07 08 09 00 and the two shorts in the output's order.
    for (bool be : {false, true}) {
        BSE::CObjectPtr<BSE::CMemoryStream> mem(new BSE::CMemoryStream());
        {
            BSE::CObjectPtr<BSE::CBufferedOutputStream> out(new BSE::CBufferedOutputStream(mem, be));
            TIFF::CDictionary d;
            TIFF::SEntry* e = d.Add(301, TIFF::eTypeByte);
            const std::int32_t bytes[3] = {7, 8, 9};
            ASSERT_TRUE(e->SetIntegers(out, 3, bytes));
            TIFF::SEntry* s = d.Add(300, TIFF::eTypeShort);
            const std::int32_t shorts[2] = {1, 2};
            ASSERT_TRUE(s->SetIntegers(out, 2, shorts));
            ASSERT_TRUE(d.Write(out));
        }
        Bytes data(static_cast<std::size_t>(mem->GetLength()));
        mem->Reset();
        mem->Read(data.data(), data.size());
        // Two bytes of entry count, two entries of twelve bytes and four bytes for the link to the
        // next directory. Both values fit in their entries, so nothing else is written.
        ASSERT_EQ(data.size(), 2u + 24u + 4u);
        const Bytes shorts = be ? Bytes{0, 1, 0, 2} : Bytes{1, 0, 2, 0};
        // Tag 300 was added last but is sorted to the front. Its entry starts at 2 and its value 8
        // bytes later, at 10; the second entry starts at 14, so its value is at 22.
        EXPECT_EQ(Bytes(data.begin() + 10, data.begin() + 14), shorts);
        EXPECT_EQ(Bytes(data.begin() + 22, data.begin() + 26), (Bytes{7, 8, 9, 0}));
    }
}

TEST(TiffDictionary, SignedAndUnsignedShorts) {
    CTiffBuilder b;
    // Both entries hold the same 16 bits and differ only in type. As a signed short 0xFFFE is -2,
    // as an unsigned one 65534.
    SField ss = b.Short(400, 0xFFFE);
    ss.type = TIFF::eTypeSShort;
    const std::uint32_t at = b.AddIFD({ss, b.Short(401, 0xFFFE)});
    SReader r(b);
    TIFF::CDictionary d;
    ASSERT_TRUE(d.Read(r.in, at));
    std::int32_t v = 0;
    ASSERT_TRUE(d.Find(400)->GetIntegers(r.in, 1, &v));
    EXPECT_EQ(v, -2);
    ASSERT_TRUE(d.Find(401)->GetIntegers(r.in, 1, &v));
    EXPECT_EQ(v, 65534);
}

TEST(TiffDictionary, OutOfLineValuesAndUnsortedTable) {
    for (bool be : {false, true}) {
        CTiffBuilder b(be);
        // Three longs take 12 bytes and three shorts take 6, more than the four in an entry, so
        // each entry holds an offset to its values. The tags are given in descending order on
        // purpose.
        const std::uint32_t at = b.AddIFD({b.Longs(500, {100000, 7, 0xFFFFFFFF}), b.Shorts(273, {3, 4, 5})});
        SReader r(b);
        TIFF::CDictionary d;
        ASSERT_TRUE(d.Read(r.in, at));
        EXPECT_EQ(d.GetEntry(0).m_nTag, 273);  // sorted after reading
        std::int32_t v[3] = {};
        ASSERT_TRUE(d.Find(500)->GetIntegers(r.in, 3, v));
        EXPECT_EQ(v[0], 100000);
        // Values are returned as signed 32-bit integers, so an unsigned long above 0x7FFFFFFF
        // comes back negative with its bits unchanged.
        EXPECT_EQ(v[2], -1);
        ASSERT_TRUE(d.Find(273)->GetIntegers(r.in, 3, v));
        EXPECT_EQ(v[2], 5);
    }
}

TEST(TiffDictionary, SetRealPadsToAnEvenOffset) {
    BSE::CObjectPtr<BSE::CMemoryStream> mem(new BSE::CMemoryStream());
    TIFF::SEntry e;
    {
        BSE::CObjectPtr<BSE::CBufferedOutputStream> out(new BSE::CBufferedOutputStream(mem, false));
        // One byte makes the next free offset odd, so SetReal has to insert a padding byte and
        // place the eight bytes of the rational at offset 2.
        out->WriteByte(0xAA);
        ASSERT_TRUE(e.SetReal(out, 0.25));
    }
    EXPECT_EQ(e.m_nType, TIFF::eTypeRational);
    EXPECT_EQ(e.m_nCount, 1);
    EXPECT_EQ(e.m_nValue, 2u);
    BSE::CObjectPtr<BSE::CBufferedInputStream> in(new BSE::CBufferedInputStream(mem, false));
    std::uint32_t pair[2] = {};
    ASSERT_TRUE(e.GetRational(in, pair));
    EXPECT_EQ(pair[0], 2500000u);
    EXPECT_EQ(pair[1], 10000000u);
    EXPECT_DOUBLE_EQ(e.GetReal(in), 0.25);
    // Starts out non-zero, so the 0 expected below can only come from the file.
    std::uint32_t pad = 0xFF;
    in->Seek(1);
    pad = static_cast<std::uint32_t>(in->ReadByte());
    EXPECT_EQ(pad, 0u);
}

// In these cases the denominator is the smallest power of ten that lifts the numerator to a
// million or more, at most 10^9: 72 * 10^4 is still too small, so 72 becomes 7200000 / 100000. At
// the cap 1e-6 keeps a numerator of 1000 and 1e-12 drops to 0. Negative numbers become 0 / 1, and
// numbers too large for 32 bits stop at 0xFFFFFFFF / 1.
TEST(TiffDictionary, RationalEncoding) {
    struct {
        double x;
        std::uint32_t num, den;
    } const cases[] = {
        {72.0, 7200000, 100000},     {1500000.0, 1500000, 1}, {0.25, 2500000, 10000000},
        {0.0, 0, 1},                 {-3.0, 0, 1},            {5e9, 0xFFFFFFFFu, 1},
        {1e-6, 1000, 1000000000},    {1e-12, 0, 1000000000},  {4294967295.0, 0xFFFFFFFFu, 1},
    };
    for (const auto& c : cases) {
        std::uint32_t num, den;
        TIFF::SEntry::EncodeRational(c.x, num, den);
        EXPECT_EQ(num, c.num) << c.x;
        EXPECT_EQ(den, c.den) << c.x;
    }
}

TEST(TiffDictionary, FloatEntryReportsOnceAndIsStillRead) {
    CTiffBuilder b;
    tifftest::CErrorCounter errors;
    SField f = b.Long(600, 0x3F800000);
    f.type = TIFF::eTypeFloat;
    const std::uint32_t at = b.AddIFD({b.Short(599, 1), f, b.Short(601, 2)});
    SReader r(b);
    TIFF::CDictionary d(&errors);
    ASSERT_TRUE(d.Read(r.in, at));
    // The unsupported type is reported while reading, but the directory is still accepted and the
    // four value bytes are kept undecoded.
    EXPECT_EQ(errors.Count(TIFF::kInvalidEntryType), 1);
    EXPECT_EQ(d.Find(600)->m_nValue, 0x3F800000u);
    double real = 0;
    EXPECT_FALSE(d.Find(601)->GetReals(r.in, 1, &real));  // inline SHORT: positioned at its value 2, not RATIONAL
    // Asking a SHORT for reals reports the same code, so the count goes from 1 to 2.
    EXPECT_EQ(errors.Count(TIFF::kInvalidEntryType), 2);
}

TEST(TiffDictionary, NextIFDOffsetAtTheEndReadsAsNone) {
    CTiffBuilder b;
    const std::uint32_t at = b.AddIFD({b.Short(256, 1)});
    // The link points just behind the last byte, where no directory can start. It is turned into
    // 0, the mark for the last directory, so a caller following the links stops there.
    b.Patch32(b.LastLink(), static_cast<std::uint32_t>(b.GetBytes().size()));
    SReader r(b);
    TIFF::CDictionary d;
    ASSERT_TRUE(d.Read(r.in, at));
    EXPECT_EQ(d.GetNextIFDOffset(), 0u);
}

TEST(TiffDictionary, TruncatedDirectoryReadsFillerValues) {
    CTiffBuilder b;
    const std::uint32_t at = b.AddIFD({b.Short(256, 1), b.Short(257, 2)});
    // Keeps the entry count, the first entry and 6 bytes of the second: its tag, its type and half
    // of its value count. Reading still succeeds with both entries, and the lost link reads as 0.
    b.MutableBytes().resize(at + 2 + 12 + 6);
    SReader r(b);
    TIFF::CDictionary d;
    ASSERT_TRUE(d.Read(r.in, at));
    EXPECT_EQ(d.GetCount(), 2);
    EXPECT_EQ(d.GetNextIFDOffset(), 0u);
}

TEST(TiffDictionary, Strings) {
    CTiffBuilder b;
    // The date text takes 20 bytes with its NUL, too long for an entry, so it is stored apart and
    // entry 306 refers to it by offset. February 29 is valid here because 2024 is a leap year.
    const std::uint32_t text = b.AddData({'2', '0', '2', '4', ':', '0', '2', ':', '2', '9', ' ', '1', '2', ':',
                                          '3', '4', ':', '5', '6', 0});
    const std::uint32_t at = b.AddIFD({b.Bytes4(270, TIFF::eTypeASCII, 3, {'a', 'b', 0}),
                                       b.At(306, TIFF::eTypeASCII, 20, text),
                                       b.Bytes4(307, TIFF::eTypeASCII, 0, {}),
                                       b.Bytes4(308, TIFF::eTypeASCII, 2, {'x', 'y'}), b.Short(309, 5)});
    SReader r(b);
    TIFF::CDictionary d;
    ASSERT_TRUE(d.Read(r.in, at));
    char buf[32];
    // Without a buffer the result is the size to allocate: the count of 3 plus one in case a NUL
    // has to be appended. The real call returns 3, as this text already ends in one. Sizes include
    // the NUL, so 0 is free to mean failure.
    EXPECT_EQ(d.Find(270)->GetString(r.in, nullptr, 0), 4u);
    EXPECT_EQ(d.Find(270)->GetString(r.in, buf, sizeof buf), 3u);
    EXPECT_STREQ(buf, "ab");
    EXPECT_EQ(d.Find(270)->GetString(r.in, buf, 2), 0u);   // smaller than the count
    EXPECT_EQ(d.Find(307)->GetString(r.in, buf, sizeof buf), 1u);  // empty string
    EXPECT_STREQ(buf, "");
    EXPECT_EQ(d.Find(308)->GetString(r.in, buf, 3), 3u);   // NUL appended
    EXPECT_STREQ(buf, "xy");
    EXPECT_EQ(d.Find(308)->GetString(r.in, buf, 2), 0u);   // no room for the NUL
    EXPECT_EQ(d.Find(309)->GetString(r.in, buf, sizeof buf), 0u);  // not text
    BSE::CDate date;
    ASSERT_TRUE(d.Find(306)->GetDate(r.in, date));
}

// A stream that refuses every byte: each flush of the writer fails.
class CRefusingStream : public BSE::CObject, public BSE::IBasicStream<unsigned char> {
public:
    bool IsValid() const override { return true; }
    bool Reset() override { return true; }
    std::size_t Read(unsigned char*, std::size_t) override { return 0; }
    // Accepting 0 bytes is the only sign of failure, since IsValid still returns true.
    std::size_t Write(const unsigned char*, std::size_t) override { return 0; }
    std::int64_t Tell() override { return 0; }
    std::size_t GetBlockSize() override { return 16; }
};

TEST(TiffDictionary, WriteFailsWhenAnyFlushFails) {
    BSE::CObjectPtr<CRefusingStream> sink(new CRefusingStream());
    BSE::CObjectPtr<BSE::CBufferedOutputStream> out(new BSE::CBufferedOutputStream(sink, false));
    // The first failed flush comes while entries are still being written, so Write has to remember
    // it and not judge by its last step alone.
    TIFF::CDictionary d;
    for (int i = 0; i < 4; ++i)
        d.Add(static_cast<std::uint16_t>(256 + i), TIFF::eTypeShort);
    // 2 + 48 + 4 bytes: the buffer of 16 bytes is flushed in the middle of the entries.
    EXPECT_FALSE(d.Write(out));
    TIFF::CDictionary none;
    // An empty dictionary is refused even with a null stream, and its offset stays 0 because
    // nothing was placed in a file.
    EXPECT_FALSE(none.Write(nullptr));
    EXPECT_EQ(none.GetOffset(), 0u);
}

} // namespace
