// Printer font metrics: the sizes and offsets written, the example of 673 bytes, reading
// back, texts longer than their buffers, data cut off, and write errors.
#include <gtest/gtest.h>

#include <cstring>

#include "../../base/trace_capture.h"
#include "fonts/type1/pfm.h"
#include "type1_test_util.h"

namespace {

using namespace t1test;

// Writes font metrics into memory, checks single fields at fixed byte offsets and reads the bytes
// back into a second object. Written returns the bytes of one Write, ReadBack feeds bytes to Read,
// and U16 and U32 pick little-endian values out of them. The same bytes, lengthened, shortened or
// overwritten, then serve as damaged input. Written takes the length after the inner block has
// released the buffered stream, so it does not measure while bytes may still wait in that buffer.
Bytes Written(PFM::CPFM& pfm, bool* ok = nullptr) {
    BSE::CObjectPtr<BSE::CMemoryStream> memory(new BSE::CMemoryStream());
    bool result;
    {
        BSE::CObjectPtr<BSE::CBufferedOutputStream> out(new BSE::CBufferedOutputStream(memory.Get()));
        result = pfm.Write(out.Get());
    }
    if (ok != nullptr)
        *ok = result;
    Bytes b(static_cast<size_t>(memory->GetLength()));
    memory->Reset();
    memory->ReadAll(b.data(), b.size());
    return b;
}

bool ReadBack(PFM::CPFM& pfm, const Bytes& b) {
    BSE::CObjectPtr<BSE::CMemoryStream> memory(new BSE::CMemoryStream(b.data(), b.size()));
    BSE::CObjectPtr<BSE::CBufferedInputStream> in(new BSE::CBufferedInputStream(memory.Get()));
    return pfm.Read(in.Get());
}

int U16(const Bytes& b, size_t at) {
    return b[at] | b[at + 1] << 8;
}

int32_t U32(const Bytes& b, size_t at) {
    // The top byte is widened to unsigned first, because a byte of 0x80 or more shifted by 24 does
    // not fit a signed int. Four bytes 0xFF give -1.
    return static_cast<int32_t>(b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24);
}

TEST(Type1Pfm, ExampleOf673Bytes) {
    PFM::CPFM pfm;
    std::strcpy(pfm.m_szFaceName, "Face");
    std::strcpy(pfm.m_szDriverInfo, "Font-Bold");
    for (int c = 0; c < 256; ++c)
        pfm.m_aWidths[c] = 200 + c;
    bool ok = false;
    const Bytes b = Written(pfm, &ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(pfm.dfDriverInfo, 215);
    EXPECT_EQ(pfm.dfExtentTable, 225);
    // The texts start at 199: 11 bytes for "PostScript" with its zero lead to 210, 5 for "Face" to
    // 215 and 10 for "Font-Bold" to 225. The 224 widths of codes 32 to 255 take 448 bytes, and 225
    // + 448 = 673.
    EXPECT_EQ(pfm.dfSize, 673);
    ASSERT_EQ(b.size(), 673u);
    EXPECT_EQ(U16(b, 0), 256);
    EXPECT_EQ(U32(b, 2), 673);
    EXPECT_EQ(U16(b, 66), 129); // dfType after the 60 bytes of copyright
    EXPECT_EQ(U32(b, 101), 199); // dfDevice
    EXPECT_EQ(U32(b, 105), 210); // dfFace
    EXPECT_EQ(U16(b, 117), 30);  // dfSizeFields starts the extension
    EXPECT_EQ(U32(b, 119), 147); // dfExtMetricsOffset
    EXPECT_EQ(U16(b, 147), 52);  // etmSize starts the extended metrics
    EXPECT_EQ(std::string(b.begin() + 199, b.begin() + 210), std::string("PostScript\0", 11));
    EXPECT_EQ(std::string(b.begin() + 210, b.begin() + 215), std::string("Face\0", 5));
    EXPECT_EQ(std::string(b.begin() + 215, b.begin() + 225), std::string("Font-Bold\0", 10));
    EXPECT_EQ(U16(b, 225), 232); // the width of code 32
    EXPECT_EQ(U16(b, 671), 455); // the width of code 255

    PFM::CPFM back;
    // Cleared so that a width the data does not hold shows as 0: the table starts at code 32, so
    // code 31 must stay 0 below.
    std::memset(back.m_aWidths, 0, sizeof back.m_aWidths);
    ASSERT_TRUE(ReadBack(back, b));
    EXPECT_EQ(back.dfSize, 673);
    EXPECT_EQ(back.dfWeight, 400);
    EXPECT_EQ(back.etmStrikeOutOffset, 405);
    EXPECT_EQ(back.etmKernPairs, 0);
    EXPECT_STREQ(back.m_szDeviceName, "PostScript");
    EXPECT_STREQ(back.m_szFaceName, "Face");
    EXPECT_STREQ(back.m_szDriverInfo, "Font-Bold");
    EXPECT_EQ(back.m_aWidths[32], 232);
    EXPECT_EQ(back.m_aWidths[255], 455);
    EXPECT_EQ(back.m_aWidths[31], 0);
}

TEST(Type1Pfm, OneWidth) {
    PFM::CPFM pfm;
    pfm.dfFirstChar = 32;
    pfm.dfLastChar = 32;
    const Bytes b = Written(pfm);
    // 199 bytes before the texts, 11 for the device name, one zero for each of the two empty texts
    // and 2 for the single width: 214.
    EXPECT_EQ(pfm.dfSize, 214);
    EXPECT_EQ(b.size(), 214u);
}

TEST(Type1Pfm, HostileTextsAndCutData) {
    pdfa_test::CTraceCapture trace;
    PFM::CPFM pfm;
    std::strcpy(pfm.m_szFaceName, "F");
    Bytes b = Written(pfm);
    // The device name runs on for 300 bytes without a zero: cut at its buffer, and the
    // texts after it take what follows.
    Bytes longer(b.begin(), b.begin() + 199);
    longer.insert(longer.end(), 300, 'x');
    longer.push_back(0);
    longer.insert(longer.end(), 400, 'y');
    PFM::CPFM back;
    ASSERT_TRUE(ReadBack(back, longer));
    EXPECT_EQ(std::strlen(back.m_szDeviceName), 59u);
    // These 255 bytes must be y: after a cut at 59 just 241 x would be left. So the rest of a long
    // text is skipped up to its zero, and the driver text finds the data used up.
    EXPECT_EQ(std::strlen(back.m_szFaceName), 255u);
    EXPECT_EQ(back.m_szDriverInfo[0], 0);
    EXPECT_TRUE(trace.Has("E", "PFB", "PFM device name longer than 59 bytes is cut."));
    EXPECT_TRUE(trace.Has("E", "PFB", "PFM face name longer than 255 bytes is cut."));
    // Cut off inside the header: the missing values read -1 (a byte 0xFF).
    PFM::CPFM cut;
    // The third byte is the low byte of dfSize, yet the whole value is expected as -1 and not as a
    // mix of read and missing bytes.
    ASSERT_TRUE(ReadBack(cut, Bytes(b.begin(), b.begin() + 3)));
    EXPECT_EQ(cut.dfVersion, 256);
    EXPECT_EQ(cut.dfSize, -1);
    EXPECT_EQ(cut.dfWeight, -1);
    EXPECT_EQ(cut.dfItalic, 0xFF);
    EXPECT_EQ(cut.m_szDeviceName[0], 0);
    // Offsets that point nowhere do not hurt.
    Bytes bad = b;
    for (size_t at : {size_t(101), size_t(119), size_t(123)})
        for (int i = 0; i < 4; ++i)
            bad[at + i] = 0xFF;
    PFM::CPFM odd;
    EXPECT_TRUE(ReadBack(odd, bad));
    EXPECT_FALSE(pfm.Read(nullptr));
}

TEST(Type1Pfm, WriteErrorsAnswerFalse) {
    PFM::CPFM pfm;
    EXPECT_FALSE(pfm.Write(nullptr));
    BSE::CObjectPtr<BSE::CBufferedOutputStream> none(new BSE::CBufferedOutputStream(nullptr));
    EXPECT_FALSE(pfm.Write(none.Get()));
    const size_t size = Written(pfm).size();
    // With size - 1 just the last byte fails. The answer is taken while the buffered stream still
    // lives, so Write itself has to notice the error and cannot leave it to a later flush.
    for (size_t room : {size_t(0), size_t(150), size - 1}) {
        BSE::CObjectPtr<CFailingStream> sink(new CFailingStream(room));
        BSE::CObjectPtr<BSE::CBufferedOutputStream> out(new BSE::CBufferedOutputStream(sink.Get()));
        EXPECT_FALSE(pfm.Write(out.Get())) << room;
    }
    BSE::CObjectPtr<CFailingStream> roomy(new CFailingStream(size));
    BSE::CObjectPtr<BSE::CBufferedOutputStream> out(new BSE::CBufferedOutputStream(roomy.Get()));
    EXPECT_TRUE(pfm.Write(out.Get()));
}

} // namespace
