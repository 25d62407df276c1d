// The CALS raster reader: the header records (size, density, orientations), the Group 4
// data handed out unchanged, decoded rows, short data read as white, short headers and
// sizes beyond the limits.
#include <gtest/gtest.h>

#include <cstring>

#include "file_codec_util.h"
#include "images/codecs/codeccals.h"
#include "streams/ccittfax.h"
#include "base/limits.h"

using namespace codectest;
using PDF::CCodecCALS;

namespace {

// Rows of 0 = black pixels: a diagonal pattern.
std::vector<Bytes> Pattern(int w, int h) {
    // Rows are packed one bit per pixel and rounded up to whole bytes: a width of 77 gives 10
    // bytes.
    const size_t n = (static_cast<size_t>(w) + 7) / 8;
    std::vector<Bytes> rows;
    for (int y = 0; y < h; ++y) {
        // Each row starts all white (1 bits), so the loop only has to clear the black pixels,
        // counting from the top bit of each byte. In row 0 the pixels 0 to 2 are black, which
        // makes the first byte 0x1F; each further row moves the stripe two pixels to the left.
        Bytes r(n, 0xFF);
        for (int x = 0; x < w; ++x)
            if ((x + 2 * y) % 9 < 3)
                r[static_cast<size_t>(x) / 8] &= static_cast<unsigned char>(~(0x80u >> (x % 8)));
        // The unused low bits of the last byte become 0, because the tests compare whole rows,
        // padding included. For w = 77 five bits are in use, so the mask is 0xF8.
        if (w % 8 != 0)
            r.back() &= static_cast<unsigned char>(0xFF << (8 - w % 8));
        rows.push_back(r);
    }
    return rows;
}

// The rows coded as CCITT Group 4 by our encoder.
Bytes Group4(int w, const std::vector<Bytes>& rows) {
    BSE::CCCITTFaxParameters params;
    // A negative K selects pure two-dimensional coding, which is Group 4.
    params.m_iK = -1;
    params.m_iColumns = w;
    BSE::CObjectPtr<BSE::CMemoryStream> pOut(new BSE::CMemoryStream());
    {
        // The inner block closes and releases the encoder before the stream is read below.
        BSE::CObjectPtr<BSE::CCCITTFaxEncodeFilter> pEncoder(new BSE::CCCITTFaxEncodeFilter(pOut.Get(), params, nullptr));
        EXPECT_TRUE(pEncoder->IsValid());
        for (const Bytes& r : rows)
            pEncoder->WriteAll(r.data(), r.size());
        pEncoder->Close();
    }
    return Contents(pOut.Get());
}

// A 2048-byte header of 128-byte records (blank-padded) followed by the data.
Bytes CALS(const std::vector<std::pair<int, std::string>>& records, const Bytes& data) {
    Bytes b(2048, ' ');
    // Record i starts at byte 128 * i, so i must stay within 0 to 15 to fit the 2048 bytes. Longer
    // text is cut at 128 so that it can't run into the next record.
    for (const auto& [i, text] : records)
        std::memcpy(b.data() + 128 * i, text.data(), std::min<size_t>(text.size(), 128));
    b.insert(b.end(), data.begin(), data.end());
    return b;
}

Bytes File(int w, int h, const std::string& orient, const std::string& density, const Bytes& data) {
    // Records 2 to 6 are left out and stay blank.
    return CALS({{0, "srcdocid: TEST-1"},
                 {1, "dstdocid: NONE"},
                 {7, "rorient: " + orient},
                 {8, "rpelcnt: " + std::to_string(w) + "," + std::to_string(h)},
                 {9, "rdensty: " + density},
                 {10, "notes: NONE"}},
                data);
}

TEST(CALSReader, HeaderDataAndRows) {
    const int w = 77, h = 31;
    const std::vector<Bytes> rows = Pattern(w, h);
    const Bytes g4 = Group4(w, rows);
    const Bytes file = File(w, h, "0,270", "300", g4);
    // This stream only serves to choose the codec. The codec still has to be opened, which is done
    // below on a second stream over the same bytes.
    std::unique_ptr<PDF::CCodec> pCodec(PDF::CreateCodecForStream(nullptr, Input(file).Get()));
    ASSERT_NE(pCodec, nullptr);
    EXPECT_STREQ(pCodec->GetFormatName(), "CALS");
    auto pInput = Input(file);
    ASSERT_TRUE(pCodec->Open(pInput.Get()));
    EXPECT_EQ(pCodec->GetImageCount(), 1);
    ASSERT_TRUE(pCodec->ReadImage(1));
    // Image numbers start at 1. The refused read leaves the fields of image 1 in place, as the
    // checks below rely on.
    EXPECT_FALSE(pCodec->ReadImage(2));
    EXPECT_EQ(pCodec->GetWidth(), w);
    EXPECT_EQ(pCodec->GetHeight(), h);
    EXPECT_EQ(pCodec->GetBitsPerComponent(), 1);
    EXPECT_EQ(pCodec->GetComponents(), 1);
    EXPECT_EQ(pCodec->GetColorType(), PDF::eCodecGray);
    EXPECT_EQ(pCodec->GetCompression(), 6);
    // The single density value applies to both axes.
    EXPECT_EQ(pCodec->GetResolutionX(), 300.0);
    EXPECT_EQ(pCodec->GetResolutionY(), 300.0);
    EXPECT_EQ(pCodec->GetOrientation(), 1);
    EXPECT_FALSE(pCodec->GetDecode());
    // The Group 4 data unchanged, whatever the decode flag.
    EXPECT_EQ(ReadStream(pCodec->GetEncodedStream()), g4);
    pCodec->SetDecode(true);
    EXPECT_EQ(ReadStream(pCodec->GetEncodedStream()), g4);
    for (int y = 0; y < h; ++y) {
        Bytes row(pCodec->GetRowBytes());
        // Unlike images, rows count from 0.
        ASSERT_TRUE(pCodec->ReadRow(y, row.data()));
        EXPECT_EQ(row, rows[static_cast<size_t>(y)]) << y;
    }
    // Writing is refused.
    BSE::CObjectPtr<BSE::CMemoryStream> pOut(new BSE::CMemoryStream());
    CCodecCALS writer(nullptr);
    // Create succeeds and the image fields are filled in, so the refusal in BeginImage isn't due
    // to a missing size or format.
    ASSERT_TRUE(writer.Create(pOut.Get()));
    writer.SetWidth(8);
    writer.SetHeight(1);
    writer.SetBitsPerComponent(1);
    writer.SetComponents(1);
    EXPECT_FALSE(writer.BeginImage());
}

TEST(CALSReader, Orientations) {
    // The record holds two angles, and the result is an orientation from 1 to 8. An unlisted first
    // angle is treated like 0 when the second is 90, so "45,90" gives 2 as "0,90" does; "45,0"
    // falls back to 1.
    struct Case {
        const char* record;
        int orientation;
    } cases[] = {
        {"0,270", 1}, {"90,270", 6}, {"180,270", 3}, {"270,270", 8}, {"0,90", 2},
        {"90,90", 7}, {"180,90", 4}, {"270,90", 5},  {"45,90", 2},   {"45,0", 1},
    };
    for (const Case& c : cases) {
        CCodecCALS codec(nullptr);
        auto pInput = Input(File(8, 1, c.record, "200", Group4(8, Pattern(8, 1))));
        ASSERT_TRUE(codec.Open(pInput.Get()));
        EXPECT_EQ(codec.GetOrientation(), c.orientation) << c.record;
        EXPECT_EQ(CCodecCALS::OrientationOf(0, 0), 1);
    }
    // Missing records leave zeros.
    CCodecCALS codec(nullptr);
    // The header is complete at 2048 bytes but has no size record and no data. Open accepts it,
    // and only reading a row fails.
    auto pInput = Input(CALS({{0, "srcdocid: X"}}, {}));
    ASSERT_TRUE(codec.Open(pInput.Get()));
    EXPECT_EQ(codec.GetWidth(), 0);
    EXPECT_EQ(codec.GetResolutionX(), 0.0);
    EXPECT_EQ(codec.GetOrientation(), 1);
    Bytes row(4);
    EXPECT_FALSE(codec.ReadRow(0, row.data()));
}

TEST(CALSReader, ShortHeadersAndForeignFiles) {
    Bytes file = File(8, 1, "0,270", "300", {});
    // One byte less than a full header: the probe still recognises the start of the file, but Open
    // needs all 2048 bytes.
    Bytes shorter(file.begin(), file.begin() + 2047);
    CCodecCALS codec(nullptr);
    EXPECT_TRUE(codec.ProbeStream(Input(shorter).Get()));
    auto pInput = Input(shorter);
    EXPECT_FALSE(codec.Open(pInput.Get()));
    Bytes foreign = file;
    // This spoils the leading "srcdocid", which both the probe and Open check.
    foreign[3] = 'X';
    EXPECT_FALSE(codec.ProbeStream(Input(foreign).Get()));
    auto pForeign = Input(foreign);
    EXPECT_FALSE(codec.Open(pForeign.Get()));
}

TEST(CALSReader, RowsTheDecoderCannotDeliverReadWhite) {
    const int w = 64, h = 40;
    const std::vector<Bytes> rows = Pattern(w, h);
    const Bytes g4 = Group4(w, rows);
    // Half the data: the first rows decode, the rest is white.
    const Bytes file = File(w, h, "0,270", "300", Bytes(g4.begin(), g4.begin() + static_cast<std::ptrdiff_t>(g4.size() / 2)));
    CRecorder recorder;
    CCodecCALS codec(&recorder);
    auto pInput = Input(file);
    ASSERT_TRUE(codec.Open(pInput.Get()));
    Bytes row(codec.GetRowBytes());
    ASSERT_TRUE(codec.ReadRow(0, row.data()));
    EXPECT_EQ(row, rows[0]);
    // Going straight from row 0 to the last row makes the codec pass over the point where the data
    // ends. The read still succeeds.
    ASSERT_TRUE(codec.ReadRow(h - 1, row.data()));
    EXPECT_EQ(row, Bytes(8, 0xFF));
}

TEST(CALSReader, SizesBeyondTheLimitsAreRefusedBeforeDecoding) {
    BSE::CLimitGuard guard(BSE::ELimit::ImagePixels, 1 << 20);
    // The sizes cover a product far above the limit, a negative width, and a product of
    // 4,000,000,000, which doesn't fit a signed 32-bit integer.
    for (const char* szSize : {"100000,100000", "-5,10", "2000000000,2"}) {
        CRecorder recorder;
        CCodecCALS codec(&recorder);
        auto pInput = Input(CALS({{0, "srcdocid: X"}, {8, std::string("rpelcnt: ") + szSize}}, Bytes(64, 0)));
        // Open only takes in the header, so even these sizes pass here; the check comes with the
        // first row.
        ASSERT_TRUE(codec.Open(pInput.Get()));
        // A row 100000 pixels wide would need 12500 bytes, so the refusal has to come before
        // anything is written to this buffer.
        unsigned char row[16];
        EXPECT_FALSE(codec.ReadRow(0, row)) << szSize;
    }
}

} // namespace
