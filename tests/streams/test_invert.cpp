/*
 * Checks that the invert decode filter complements each byte and keeps the length, passes on a
 * source's failure after the bytes before it, and refuses a null source.
 */
#include "streams/invert.h"

#include "codec_test_util.h"

using namespace codectest;

namespace {

TEST(InvertDecode, FlipsEveryBitAndKeepsTheLength) {
    Bytes all(256);
    for (int i = 0; i < 256; ++i)
        all[static_cast<std::size_t>(i)] = static_cast<unsigned char>(i);
    // 100000 is 24 * 4096 + 1696, so the larger chunk size ends on a partial block.
    const Bytes big = RandomBytes(100000, 1);
    for (const Bytes* data : std::initializer_list<const Bytes*>{&all, &big}) {
        auto input = MakeInput(*data);
        BSE::CObjectPtr<BSE::CInvertDecodeFilter> f(new BSE::CInvertDecodeFilter(input));
        ASSERT_TRUE(f->IsValid());
        EXPECT_EQ(f->GetLength(), static_cast<std::int64_t>(data->size()));
        for (std::size_t chunk : {1, 4096}) {
            ASSERT_TRUE(f->Reset());
            const ReadResult r = ReadToEnd(f, chunk);
            ASSERT_EQ(r.data.size(), data->size());
            // ~ works on a promoted int, so ~0x0F is negative; the cast brings it back to 0xF0 for
            // the comparison.
            for (std::size_t i = 0; i < data->size(); ++i)
                ASSERT_EQ(r.data[i], static_cast<unsigned char>(~(*data)[i])) << i;
        }
    }
}

// A source whose reads fail after some bytes.
class CFailingStream : public BSE::CObject, public BSE::IBasicStream<unsigned char> {
public:
    bool IsValid() const override { return true; }
    bool Reset() override { return true; }
    // Turns the -1 of ReadEx into 0, so only ReadEx lets a caller tell failure from the end of
    // data.
    std::size_t Read(unsigned char* buffer, std::size_t n) override {
        const std::ptrdiff_t got = ReadEx(buffer, n);
        return got < 0 ? 0 : static_cast<std::size_t>(got);
    }
    std::ptrdiff_t ReadEx(unsigned char* buffer, std::size_t n) override {
        if (m_bDone)
            return -1;
        // Reset leaves this flag set, so the bytes come once: with n = 10 the first call gives 3,
        // the next -1.
        m_bDone = true;
        std::memset(buffer, 0x0F, std::min<std::size_t>(n, 3));
        return static_cast<std::ptrdiff_t>(std::min<std::size_t>(n, 3));
    }
    bool m_bDone = false;
};

TEST(InvertDecode, AFailingSourceMakesItFailToo) {
    BSE::CObjectPtr<CFailingStream> source(new CFailingStream());
    BSE::CObjectPtr<BSE::CInvertDecodeFilter> f(new BSE::CInvertDecodeFilter(source));
    const ReadResult r = ReadToEnd(f, 10);
    EXPECT_EQ(r.data, (Bytes{0xF0, 0xF0, 0xF0}));
    EXPECT_TRUE(r.failed);
}

TEST(InvertDecode, IsInvalidWithoutAValidSource) {
    BSE::CObjectPtr<BSE::CInvertDecodeFilter> f(new BSE::CInvertDecodeFilter(nullptr));
    EXPECT_FALSE(f->IsValid());
    unsigned char b;
    EXPECT_EQ(f->Read(&b, 1), 0u);
}

} // namespace
