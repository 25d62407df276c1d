// The codec framework: lifecycle, the whole-image streams, the factories and the histogram test.
#include <gtest/gtest.h>

#include <string>

#include "codec_test_util.h"
#include "images/codecs/codecjpeg.h"
#include "images/codecs/codecpng.h"
#include "images/codecs/histogram.h"
#include "base/limits.h"

using namespace codectest;
using PDF::CCodec;

namespace {

// Builds an in-memory image. Bit depth, resolution and palette keep the defaults of SImage; type
// and components can be overridden, so the alpha and palette tests use it too.
CMemoryCodec::SImage Gray(int w, int h, std::vector<Bytes> rows, int type = PDF::eCodecGray, int components = 1) {
    CMemoryCodec::SImage s;
    s.w = w, s.h = h, s.type = type, s.components = components, s.rows = std::move(rows);
    return s;
}

// A stream that cannot be rewound.
class COnceStream : public BSE::CObject, public BSE::IBasicStream<unsigned char> {
public:
    // The stream reports itself valid, so a failing Open can be put down to Reset.
    bool IsValid() const override { return true; }
    bool Reset() override { return false; }
    size_t Read(unsigned char*, size_t) override { return 0; }
};

TEST(CodecFramework, ReadImageOutsideTheCountFailsWithoutCallingTheCodec) {
    CMemoryCodec codec(nullptr, {Gray(1, 1, {{1}}), Gray(1, 1, {{2}})});
    // The single byte only stands in for a file; the pixels come from the list given to the
    // constructor.
    ASSERT_TRUE(codec.Open(Input({'M'}).Get()));
    EXPECT_EQ(codec.GetImageCount(), 2);
    EXPECT_EQ(codec.GetCurrentImage(), -1);
    EXPECT_FALSE(codec.ReadImage(0));
    EXPECT_FALSE(codec.ReadImage(3));
    // The counter shows that the numbers 0 and 3 were turned away before the codec's own read
    // function ran. Valid numbers are 1 to the image count.
    EXPECT_EQ(codec.m_nReadImage, 0);
    EXPECT_EQ(codec.GetCurrentImage(), -1);
    EXPECT_TRUE(codec.ReadImage(2));
    EXPECT_EQ(codec.GetCurrentImage(), 2);
    EXPECT_TRUE(codec.Close());
    // Closing returns the codec to its idle state: no images and no current one.
    EXPECT_EQ(codec.GetImageCount(), 0);
    EXPECT_EQ(codec.GetCurrentImage(), -1);
}

TEST(CodecFramework, OpenOnAStreamThatCannotRewindStaysIdle) {
    CMemoryCodec codec(nullptr, {Gray(1, 1, {{1}})});
    BSE::CObjectPtr<COnceStream> pOnce(new COnceStream());
    BSE::CObjectPtr<BSE::CBufferedInputStream> pInput(new BSE::CBufferedInputStream(pOnce.Get()));
    // Open has to rewind its input first. When that fails no image becomes available, so the calls
    // below fail cleanly instead of working on a half-open codec.
    EXPECT_FALSE(codec.Open(pInput.Get()));
    EXPECT_FALSE(codec.ReadImage(1));
    EXPECT_EQ(codec.GetSampleStream(), nullptr);
}

TEST(CodecFramework, BeginImageOfAPaletteImageNeedsAPalette) {
    CMemoryCodec codec;
    BSE::CObjectPtr<BSE::CMemoryStream> pOut(new BSE::CMemoryStream());
    ASSERT_TRUE(codec.Create(pOut.Get()));
    codec.SetWidth(2), codec.SetHeight(1), codec.SetBitsPerComponent(8), codec.SetComponents(1);
    codec.SetColorType(PDF::eCodecPalette);
    // The type is set but there is no palette yet, so the image is refused.
    EXPECT_FALSE(codec.BeginImage());
    codec.SetPalette(new unsigned char[3]{1, 2, 3});
    // A palette with no entries is refused just like a missing one. The size counts colours, not
    // bytes: the three bytes above are one RGB entry.
    codec.SetPaletteSize(0);
    EXPECT_FALSE(codec.BeginImage());
    // Both refusals happened before the codec's own begin function was reached.
    EXPECT_EQ(codec.m_nBeginImage, 0);
    codec.SetPaletteSize(1);
    EXPECT_TRUE(codec.BeginImage());
    // Both pixels use index 0, the one entry the palette has.
    EXPECT_TRUE(codec.WriteRow(0, Bytes{0, 0}.data()));
    EXPECT_TRUE(codec.EndImage());
    // The fields are cleared and the image counted.
    EXPECT_EQ(codec.GetWidth(), 0);
    EXPECT_EQ(codec.GetHeight(), 0);
    EXPECT_EQ(codec.GetPalette(), nullptr);
    EXPECT_EQ(codec.GetColorType(), 0);
    EXPECT_EQ(codec.GetImageCount(), 1);
}

TEST(CodecFramework, AlphaIsSplitAndDroppedWhenOpaque) {
    // Each case gives one interleaved row of two pixels, the colour samples expected once alpha is
    // taken out, and whether an alpha stream should remain. A single value of 254 is enough to
    // keep it; when every value is 255 the stream is null.
    struct Case {
        int type, components;
        Bytes row;
        Bytes colour;
        bool alpha;
    } cases[] = {
        {PDF::eCodecGrayAlpha, 2, {10, 255, 20, 255}, {10, 20}, false},
        {PDF::eCodecGrayAlpha, 2, {10, 255, 20, 254}, {10, 20}, true},
        {PDF::eCodecRGBAlpha, 4, {1, 2, 3, 255, 4, 5, 6, 0}, {1, 2, 3, 4, 5, 6}, true},
        {PDF::eCodecRGBAlpha, 4, {1, 2, 3, 255, 4, 5, 6, 255}, {1, 2, 3, 4, 5, 6}, false},
    };
    for (const Case& c : cases) {
        CMemoryCodec codec(nullptr, {Gray(2, 1, {c.row}, c.type, c.components)});
        ASSERT_TRUE(codec.Open(Input({'M'}).Get()));
        ASSERT_TRUE(codec.ReadImage(1));
        // Asking for the alpha first makes the samples on the way.
        BSE::IBasicStream<unsigned char>* pAlpha = codec.GetAlphaStream();
        EXPECT_EQ(pAlpha != nullptr, c.alpha);
        // The colour samples come without the alpha bytes even when the alpha was opaque and
        // dropped.
        EXPECT_EQ(ReadStream(codec.GetSampleStream()), c.colour);
        if (pAlpha != nullptr) {
            // One alpha byte per pixel.
            EXPECT_EQ(ReadStream(pAlpha).size(), 2u);
        }
        EXPECT_EQ(codec.GetMaskStream(), nullptr);
        // The data size still counts the interleaved alpha: 2 pixels of 2 components make 4 bytes,
        // and 2 of 4 make 8.
        EXPECT_EQ(codec.GetDataSize(), c.row.size());
    }
}

TEST(CodecFramework, TransparentIndexGivesAStencilMask) {
    CMemoryCodec::SImage s = Gray(3, 2, {{3, 0, 3}, {0, 0, 0}}, PDF::eCodecPalette);
    // The palette below has 12 bytes, so 4 entries, and index 3 is the last valid one.
    s.transparent = 3;
    s.palette = Bytes(12, 0);
    CMemoryCodec codec(nullptr, {s});
    ASSERT_TRUE(codec.Open(Input({'M'}).Get()));
    ASSERT_TRUE(codec.ReadImage(1));
    // A mask bit is 1 where the pixel has the transparent index, and each row is padded to a whole
    // byte. Row 0 with 3, 0, 3 gives the bits 101, so 0xA0; row 1 has no such pixel and gives
    // 0x00.
    EXPECT_EQ(ReadStream(codec.GetMaskStream()), (Bytes{0xA0, 0x00}));
    EXPECT_EQ(ReadStream(codec.GetSampleStream()), (Bytes{3, 0, 3, 0, 0, 0}));
}

TEST(CodecFramework, AFailedRowIsFilledWithZerosAndReportedOnce) {
    CMemoryCodec::SImage s = Gray(2, 4, {{1, 2}, {3, 4}, {5, 6}, {7, 8}});
    // Rows count from 0 here, so the two middle rows fail. Reading goes on after them: row 3 still
    // arrives, and the two failures together give one warning.
    s.failingRows = {1, 2};
    CRecorder record;
    CMemoryCodec codec(&record, {s});
    ASSERT_TRUE(codec.Open(Input({'M'}).Get()));
    ASSERT_TRUE(codec.ReadImage(1));
    EXPECT_EQ(ReadStream(codec.GetSampleStream()), (Bytes{1, 2, 0, 0, 0, 0, 7, 8}));
    EXPECT_TRUE(codec.GetRowError());
    EXPECT_EQ(record.Count(PDF::kCodecRowWarning), 1);
}

TEST(CodecFramework, SizesBeyondTheImageLimitsAreRefusedBeforeAllocating) {
    CRecorder record;
    CMemoryCodec codec(&record, {Gray(1000, 1000, {})});
    // 1000 x 1000 is 1,000,000 pixels, exactly one more than this limit.
    BSE::CLimitGuard guard(BSE::ELimit::ImagePixels, 999999);
    ASSERT_TRUE(codec.Open(Input({'M'}).Get()));
    // Reading the image header still succeeds; the limit is applied when the samples are asked
    // for, before any row is read.
    ASSERT_TRUE(codec.ReadImage(1));
    EXPECT_EQ(codec.GetSampleStream(), nullptr);
    EXPECT_EQ(codec.m_nReadRows, 0);
    EXPECT_TRUE(record.Has(BSE::kLimitExceededCode));
}

TEST(CodecFramework, SetDecodeReadsTheCurrentImageAgainOnlyOnAChange) {
    CMemoryCodec codec(nullptr, {Gray(1, 1, {{1}}), Gray(1, 1, {{2}})});
    ASSERT_TRUE(codec.Open(Input({'M'}).Get()));
    ASSERT_TRUE(codec.ReadImage(2));
    EXPECT_EQ(codec.m_nReadImage, 1);
    // Decoding is already on by default, so this changes nothing and the image isn't read again.
    codec.SetDecode(true);
    EXPECT_EQ(codec.m_nReadImage, 1);
    codec.SetDecode(false);
    EXPECT_EQ(codec.m_nReadImage, 2);
    // The second read is for image 2, the current one, and not for the first image.
    EXPECT_EQ(codec.m_iLastRead, 2);
    EXPECT_FALSE(codec.GetDecode());
}

// Factories ------------------------------------------------------------------------------

CCodec* NewMemory(BSE::IErrorContext* p) {
    // Has the signature of a codec creator so it can be registered below. The caller owns the
    // codec; the tests take it into a unique_ptr.
    auto* c = new CMemoryCodec(p);
    c->m_szName = "PBM";
    return c;
}

TEST(CodecFactory, ByContentsInProbeOrder) {
    struct Case {
        Bytes data;
        const char* format;
    } cases[] = {
        {{0xFF, 0xD8, 0}, "JPEG"},
        {{0x89, 'P', 'N', 'G', 0x0D, 0x0A}, "PNG"},
        {{'M', 'M', 0, 42}, "TIFF"},
        {{'x'}, nullptr},
        {{}, nullptr},
    };
    for (const Case& c : cases) {
        auto pInput = Input(c.data);
        // Moves the position off 0, so a probe that didn't start from a rewound stream would miss
        // the signature.
        pInput->ReadByte(); // the factory rewinds before each probe
        std::unique_ptr<CCodec> p(PDF::CreateCodecForStream(nullptr, pInput.Get()));
        if (c.format == nullptr) {
            EXPECT_EQ(p, nullptr);
        } else {
            ASSERT_NE(p, nullptr);
            EXPECT_STREQ(p->GetFormatName(), c.format);
            // A successful match leaves the stream at its start, ready for Open.
            EXPECT_EQ(pInput->Tell(), 0);
        }
    }
    EXPECT_EQ(PDF::CreateCodecForStream(nullptr, nullptr), nullptr);
}

TEST(CodecFactory, ByFileNameSearchesTheWholeName) {
    // Matching ignores case and looks for each known extension anywhere in the name, in list
    // order. That is why a directory called "dir.jpg" wins over the real ending ".png". The names
    // of 5004 and 1034 characters check that the search reaches the end of long names.
    struct Case {
        std::string name;
        const char* format;
    } cases[] = {
        {"photo.JPG", "JPEG"},
        {"photo.jpeg", "JPEG"},
        {"x.jpe", "JPEG"},
        {"a.png", "PNG"},
        {"dir.jpg/picture.png", "JPEG"}, // .jpg comes first in the list
        {"scan.tif", "TIFF"},
        {"noextension", nullptr},
        {std::string(5000, 'a') + ".png", "PNG"},
        {std::string(1030, 'b') + ".Png", "PNG"},
    };
    for (const Case& c : cases) {
        std::unique_ptr<CCodec> p(PDF::CreateCodecForFileName(nullptr, c.name.c_str()));
        if (c.format == nullptr) {
            EXPECT_EQ(p, nullptr) << c.name;
        } else {
            // Prints the length and not the name, which can be thousands of characters long.
            ASSERT_NE(p, nullptr) << c.name.size();
            EXPECT_STREQ(p->GetFormatName(), c.format);
        }
    }
    EXPECT_EQ(PDF::CreateCodecForFileName(nullptr, nullptr), nullptr);
    std::unique_ptr<CCodec> p(PDF::CreateImageCodecForFileName(nullptr, "b.png"));
    EXPECT_NE(p, nullptr);
}

TEST(CodecFactory, ARegisteredCodecIsChosenByNameAndContents) {
    // The creator table outlives this test, so the entry found here is kept for the last line to
    // put back.
    const PDF::TCodecCreator pfnBuiltIn = PDF::GetCodecCreator(PDF::eCodecKindPBM);
    PDF::SetCodecCreator(PDF::eCodecKindPBM, &NewMemory);
    std::unique_ptr<CCodec> byName(PDF::CreateCodecForFileName(nullptr, "x.pgm"));
    auto pInput = Input({'M'});
    std::unique_ptr<CCodec> byContents(PDF::CreateImageCodecForStream(nullptr, pInput.Get()));
    // A null creator takes the kind out of the choice, which the lookup of "x.pgm" below confirms.
    // The two codecs made before are unaffected.
    PDF::SetCodecCreator(PDF::eCodecKindPBM, nullptr);
    ASSERT_NE(byName, nullptr);
    ASSERT_NE(byContents, nullptr);
    EXPECT_STREQ(byContents->GetFormatName(), "PBM");
    EXPECT_EQ(PDF::CreateCodecForFileName(nullptr, "x.pgm"), nullptr);
    PDF::SetCodecCreator(PDF::eCodecKindPBM, pfnBuiltIn);
}

// Histogram ------------------------------------------------------------------------------

TEST(CodecHistogram, GivenTableEntries) {
    EXPECT_DOUBLE_EQ(PDF::ReferenceHistogramMean(0), 2742.263158);
    EXPECT_DOUBLE_EQ(PDF::ReferenceHistogramMean(1), 83.0);
    EXPECT_DOUBLE_EQ(PDF::ReferenceHistogramMean(10), 139.368421);
    EXPECT_NEAR(PDF::ReferenceHistogramMean(254), 95.473684, 1e-9);
    EXPECT_DOUBLE_EQ(PDF::ReferenceHistogramMean(255), 2096.157895);
    EXPECT_DOUBLE_EQ(PDF::ReferenceHistogramDivisor(10), 0.692021);
    EXPECT_NEAR(PDF::ReferenceHistogramDivisor(254), 1.189809, 1e-9);
    double sum = 0, lo = 1e9, hi = 0;
    for (int i = 0; i < 256; ++i)
        sum += PDF::ReferenceHistogramMean(i);
    // The range of the divisors is checked for levels 10 to 254 only.
    for (int i = 10; i <= 254; ++i) {
        lo = std::min(lo, PDF::ReferenceHistogramDivisor(i));
        hi = std::max(hi, PDF::ReferenceHistogramDivisor(i));
    }
    // The means add up to about 65536, the same total that normalised histograms have, so the two
    // can be compared bin by bin.
    EXPECT_NEAR(sum, 65536, 1);
    EXPECT_NEAR(lo, 0.262557, 1e-9);
    EXPECT_NEAR(hi, 1.361737, 1e-9);
}

TEST(CodecHistogram, NormalisationSumsTo65536) {
    int64_t counts[256] = {};
    // Six pixels in total, so the shares are 1/6, 2/6 and 3/6 of 65536.
    counts[0] = 1, counts[100] = 2, counts[255] = 3;
    int32_t bins[256];
    PDF::NormalizeHistogram(counts, bins);
    int64_t sum = 0;
    for (int32_t b : bins)
        sum += b;
    EXPECT_EQ(sum, 65536);
    EXPECT_EQ(bins[0], 10923);  // 1/6 of 65536, rounded
    EXPECT_EQ(bins[100], 21845);
    // This comes to 32768, exactly half, so here the rounded shares add up without any correction.
    EXPECT_EQ(bins[255], 65536 - 10923 - 21845);
}

TEST(CodecHistogram, StretchSpreadsTheUsedRange) {
    int32_t bins[256] = {};
    // The used levels 100 to 103 span 3 steps, which are spread over 255, so the factor f is 85.
    bins[100] = 32768, bins[101] = 16384, bins[102] = 8192, bins[103] = 8192;
    PDF::StretchHistogram(bins);
    int64_t sum = 0;
    int first = -1, last = -1;
    for (int i = 0; i < 256; ++i) {
        sum += bins[i];
        if (bins[i] != 0) {
            if (first < 0)
                first = i;
            last = i;
        }
    }
    // Source bin lo + j covers the new bins j x f to (j + 1) x f: the top source bin reaches
    // only the last new bin, so most of its count falls outside.
    EXPECT_LE(sum, 65536 + 256);
    EXPECT_GE(sum, 65536 - 8192);
    EXPECT_EQ(bins[0], 386); // trunc(32768 / 85 + 0.5)
    EXPECT_LE(first, 1);
    EXPECT_EQ(last, 255);
    // A range of three levels or less stays.
    int32_t narrow[256] = {};
    // One used level gives a range of zero, so there is nothing to spread.
    narrow[50] = 65536;
    PDF::StretchHistogram(narrow);
    EXPECT_EQ(narrow[50], 65536);
}

TEST(CodecHistogram, ScoreOfTheReferenceMatchesAndOfAFlatImageDoesNot) {
    int32_t reference[256];
    for (int i = 0; i < 256; ++i)
        reference[i] = static_cast<int32_t>(PDF::ReferenceHistogramMean(i) + 0.5);
    // A lower score means a closer match. The reference itself, rounded to whole counts, has to
    // stay below 25000.
    EXPECT_LT(PDF::HistogramScore(reference), 25000);
    int32_t flat[256] = {};
    // Every pixel on one level, with the same total of 65536 as a normalised histogram.
    flat[128] = 65536;
    EXPECT_GT(PDF::HistogramScore(flat), 25000);
    // The cache is made once per image through the rows.
    std::vector<Bytes> rows(16, Bytes(16, 128));
    CMemoryCodec codec(nullptr, {Gray(16, 16, rows)});
    ASSERT_TRUE(codec.Open(Input({'M'}).Get()));
    ASSERT_TRUE(codec.ReadImage(1));
    EXPECT_FALSE(codec.MatchesReferenceHistogram());
    const int nRows = codec.m_nReadRows;
    EXPECT_FALSE(codec.MatchesReferenceHistogram());
    // The second call read no further rows, so its answer came from the cached histogram.
    EXPECT_EQ(codec.m_nReadRows, nRows);
    EXPECT_EQ(codec.GetHistogram()[128], 65536);
}

} // namespace
