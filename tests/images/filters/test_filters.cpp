// The image line filters: frame (block sizes, whole lines, unpacking, reset), colour and depth
// conversions, dithering, size filters, the sample-length guard, matte and channel filters.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>

#include "base/errorcontext.h"
#include "image_test_util.h"
#include "images/filters/bitonal.h"
#include "images/filters/channelfilters.h"
#include "images/filters/colorfilters.h"
#include "images/filters/sizefilters.h"
#include "base/limits.h"
#include "streams/memorystream.h"

using namespace imagetest;
using PDF::SImageFormat;

namespace {

// Runs each filter over a few hand-made bytes and compares the output with values worked out by
// hand or by a plain reference loop. A test fills a format record, constructs the filter over a
// memory source, checks IsValid where refusal is possible, and then reads to the end. The
// fixture's document supplies the colour spaces and, as a member, outlives the filters made inside
// a test body. Constructing a filter can change its record, as CResampleFilter does with size and
// scale, so records are filled afresh before they are used again.
class ImageFilters : public ::testing::Test {
protected:
    CTestDocument m_doc;
    PDF::CColorSpace* Gray() { return m_doc.Standard(0); }
    PDF::CColorSpace* RGB() { return m_doc.Standard(1); }
    PDF::CColorSpace* CMYK() { return m_doc.Standard(2); }
};

// The record is passed by pointer, so a test can look afterwards at what the constructor wrote
// into it. Filters that take further constructor arguments, such as the bitonal one, are built
// directly instead.
template <class F, class R> BSE::CObjectPtr<F> Make(const Bytes& src, R* pFormat) {
    return BSE::CObjectPtr<F>(new F(Source(src), pFormat));
}

TEST_F(ImageFilters, BlockSizeIsWholeLines) {
    // The second argument is the number of lines, 0 if unknown. A 10000-byte line is a block by
    // itself, a height of 5 caps the block at 5 lines, and without a height 81 whole lines of 100
    // bytes are taken.
    EXPECT_EQ(PDF::ImageBlockSize(10000, 0), 10000u);
    EXPECT_EQ(PDF::ImageBlockSize(100, 5), 500u);
    EXPECT_EQ(PDF::ImageBlockSize(100, 0), 8100u);
    // An RGB line of 3000 pixels: one line of 9000 bytes.
    SImageFormat f = Format(RGB(), 8, 3000, 10);
    auto p = Make<PDF::CConvertTo8BPCFilter>(Bytes(9000 * 2), &f);
    EXPECT_EQ(p->GetBlockSize(), 9000u);
}

TEST_F(ImageFilters, ShortBufferReadsNothingAndSourceEndDropsLine) {
    SImageFormat f = Format(Gray(), 8, 4, 0);
    Bytes src = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}; // ends in the middle of the third line
    auto p = Make<PDF::CConvertToRGBFilter>(src, &f);
    ASSERT_TRUE(p->IsValid());
    unsigned char buffer[64];
    // An output line is 4 pixels of 3 bytes, so 11 bytes cannot hold one. The read must then
    // deliver nothing and leave the position alone, so that a later read with a larger buffer
    // loses no data.
    EXPECT_EQ(p->Read(buffer, 11), 0u);
    EXPECT_EQ(p->Tell(), 0);
    EXPECT_EQ(p->Read(buffer, 12), 12u);
    EXPECT_EQ(buffer[0], 1);
    EXPECT_EQ(buffer[2], 1);
    // There is room for five lines, but just the second is complete in the source. Bytes 9 and 10
    // are half a line and are dropped, since the height of 0 promises no third line.
    EXPECT_EQ(p->Read(buffer, 64), 12u);
    EXPECT_EQ(p->Read(buffer, 64), 0u);
    // After Reset the same bytes come again.
    ASSERT_TRUE(p->Reset());
    EXPECT_EQ(ReadAll(p.Get()).size(), 24u);
    // Seeking inside a line fails.
    EXPECT_FALSE(p->Seek(1));
}

TEST_F(ImageFilters, SubByteUnpacking) {
    // Samples are scaled to the full byte range: 2-bit values by 85, so 0x1B (0, 1, 2, 3) gives 0,
    // 85, 170, 255, and 4-bit values by 17, so 8 gives 136. 1-bit samples become 0 or 255, and
    // 16-bit samples keep their high byte. In the 1-bit case each 3-pixel line starts a new byte,
    // so the low five bits are skipped.
    struct Case {
        int bits, width;
        Bytes src, expected;
    } cases[] = {
        {2, 4, {0x1B}, {0, 85, 170, 255}},
        {1, 3, {0xA0, 0x40}, {255, 0, 255, 0, 255, 0}},
        // 3 pixels of 4 bits: the low half of the second byte is padding.
        {4, 3, {0x0F, 0x8A, 0x12, 0x3F}, {0, 255, 136, 17, 34, 51}},
        {16, 2, {0x12, 0x34, 0xFF, 0x00}, {0x12, 0xFF}},
    };
    for (const Case& c : cases) {
        SImageFormat f = Format(Gray(), c.bits, c.width, 0);
        auto p = Make<PDF::CConvertTo8BPCFilter>(c.src, &f);
        ASSERT_TRUE(p->IsValid()) << c.bits;
        EXPECT_EQ(ReadAll(p.Get()), c.expected) << c.bits;
    }
}

TEST_F(ImageFilters, ValidityConditions) {
    Bytes src(64);
    // The flags say which filter accepts the format. The 8-bit conversion also takes 16-bit
    // samples, the RGB conversion does not, and the bitonal and upsample filters take just the
    // 8-bit row. A width of 0 or less, or a depth of 0, is refused by the four of them.
    struct Case {
        int bits, width;
        bool rgb, eightBit, bitonal, upsample;
    } cases[] = {
        {8, 4, true, true, true, true}, {16, 4, false, true, false, false}, {1, 4, true, true, false, false},
        {8, 0, false, false, false, false}, {8, -3, false, false, false, false}, {0, 4, false, false, false, false},
    };
    for (const Case& c : cases) {
        SImageFormat f = Format(Gray(), c.bits, c.width, 4);
        EXPECT_EQ(Make<PDF::CConvertToRGBFilter>(src, &f)->IsValid(), c.rgb) << c.bits << " " << c.width;
        EXPECT_EQ(Make<PDF::CConvertTo8BPCFilter>(src, &f)->IsValid(), c.eightBit) << c.bits;
        BSE::CObjectPtr<PDF::CConvertToBitonalFilter> b(new PDF::CConvertToBitonalFilter(Source(src), &f, 0));
        EXPECT_EQ(b->IsValid(), c.bitonal) << c.bits;
        PDF::SResampleFormat r;
        // Assigning through the base reference copies the shared image fields and leaves the scale
        // members of the derived record as they are.
        static_cast<SImageFormat&>(r) = f;
        r.m_dScaleX = r.m_dScaleY = 2;
        EXPECT_EQ(Make<PDF::CUpsampleFilter>(src, &r)->IsValid(), c.upsample) << c.bits;
    }
    // No record, no colour space.
    EXPECT_FALSE(Make<PDF::CConvertToGrayFilter>(src, static_cast<SImageFormat*>(nullptr))->IsValid());
    // Size and depth are valid here, so the missing colour space alone has to make the filter
    // invalid.
    SImageFormat none = Format(nullptr, 8, 4, 4);
    EXPECT_FALSE(Make<PDF::CConvertToCMYKFilter>(src, &none)->IsValid());
}

TEST_F(ImageFilters, SizesAreCheckedBeforeAllocation) {
    // Widths beyond the limit, and lines beyond the buffer limit, give invalid filters
    // without allocating a line buffer.
    Bytes src(16);
    // 0x7FFFFFFF pixels of 4 components at 2 bytes are 17179869176 bytes a line, far beyond 32
    // bits, so a product in int would wrap and could pass a later comparison.
    SImageFormat huge = Format(CMYK(), 16, 0x7FFFFFFF, 0x7FFFFFFF);
    EXPECT_FALSE(Make<PDF::CConvertTo8BPCFilter>(src, &huge)->IsValid());
    EXPECT_FALSE(Make<PDF::CConvertToRGBFilter>(src, &huge)->IsValid());
    // With the buffer limit lowered to 1000 bytes, an ordinary width is enough: 400 RGB pixels
    // need 1200 bytes.
    BSE::CLimitGuard guard(BSE::ELimit::BufferSize, 1000);
    SImageFormat wide = Format(RGB(), 8, 400, 1);
    EXPECT_FALSE(Make<PDF::CConvertToGrayFilter>(src, &wide)->IsValid());
    PDF::SResampleFormat r;
    static_cast<SImageFormat&>(r) = Format(Gray(), 8, 100, 100);
    // The source line of 100 bytes is within the limit; it is the enlarged line of 100 x 100000
    // bytes that has to be refused.
    r.m_dScaleX = r.m_dScaleY = 100000;
    EXPECT_FALSE(Make<PDF::CUpsampleFilter>(src, &r)->IsValid());
    PDF::SAntialiasFormat a{0x7FFFFFFF, 10, 1};
    EXPECT_FALSE(Make<PDF::CAntialiasFilter>(src, &a)->IsValid());
}

TEST_F(ImageFilters, ColourConversions) {
    // When source and target space agree at 8 bits, the samples must come through unchanged.
    SImageFormat rgb = Format(RGB(), 8, 2, 1);
    Bytes px = {10, 20, 30, 40, 50, 60};
    EXPECT_EQ(ReadAll(Make<PDF::CConvertToRGBFilter>(px, &rgb).Get()), px);
    SImageFormat cmyk = Format(CMYK(), 8, 2, 1);
    Bytes cx = {1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_EQ(ReadAll(Make<PDF::CConvertToCMYKFilter>(cx, &cmyk).Get()), cx);
    SImageFormat gray = Format(Gray(), 8, 2, 1);
    EXPECT_EQ(ReadAll(Make<PDF::CConvertToRGBFilter>(Bytes{7, 9}, &gray).Get()), (Bytes{7, 7, 7, 9, 9, 9}));
    // 0x40 starts with the bits 0 and 1, which become black and white, each repeated for the three
    // components.
    SImageFormat bit = Format(Gray(), 1, 2, 1);
    EXPECT_EQ(ReadAll(Make<PDF::CConvertToRGBFilter>(Bytes{0x40}, &bit).Get()), (Bytes{0, 0, 0, 255, 255, 255}));
    // 4-bit indices reach the palette unscaled.
    Bytes table;
    for (int i = 0; i < 16; ++i)
        table.push_back(static_cast<unsigned char>(i * 10));
    // 0x3F holds the indices 3 and 15, whose entries are 30 and 150. Scaling by 17, as for gray
    // samples, would turn index 3 into 51, past the 16 entries.
    SImageFormat idx = Format(m_doc.Indexed("DeviceGray", table, 1), 4, 2, 1);
    EXPECT_EQ(ReadAll(Make<PDF::CConvertToGrayFilter>(Bytes{0x3F}, &idx).Get()), (Bytes{30, 150}));
}

TEST_F(ImageFilters, BaseColourSpace) {
    // The three components of an entry lie 100 apart (i, 100 + i, 200 + i), so a wrong entry and a
    // wrong component order both show in the result.
    Bytes table;
    for (int i = 0; i < 16; ++i) {
        table.push_back(static_cast<unsigned char>(i));
        table.push_back(static_cast<unsigned char>(100 + i));
        table.push_back(static_cast<unsigned char>(200 + i));
    }
    PDF::CColorSpace* pIndexed = m_doc.Indexed("DeviceRGB", table, 3);
    PDF::SBaseColorSpaceFormat f;
    static_cast<SImageFormat&>(f) = Format(pIndexed, 8, 2, 1);
    auto p = Make<PDF::CConvertToBaseCSFilter>(Bytes{1, 200}, &f);
    ASSERT_TRUE(p->IsValid());
    unsigned char buffer[8];
    // Two pixels expand to 6 bytes: a buffer of 5 gets nothing, and one of 8 gets the single whole
    // line.
    EXPECT_EQ(p->Read(buffer, 5), 0u);
    EXPECT_EQ(p->Read(buffer, 8), 6u);
    EXPECT_EQ(Bytes(buffer, buffer + 6), (Bytes{1, 101, 201, 15, 115, 215})); // 200 takes entry 15
    // With this flag the filter delivers one byte a pixel, the index itself, instead of the three
    // base components.
    f.m_bSingleComponent = true;
    EXPECT_EQ(ReadAll(Make<PDF::CConvertToBaseCSFilter>(Bytes{1, 2}, &f).Get()), (Bytes{1, 2}));
    // 2-bit indices, lines start on byte boundaries.
    static_cast<SImageFormat&>(f) = Format(pIndexed, 2, 3, 2);
    // m_bSingleComponent is still set, because the assignment above replaces just the base part,
    // so indices are expected. 0x1B gives 0, 1, 2 and its last two bits are padding; the second
    // line starts at 0xC0 and gives 3, 0, 0.
    EXPECT_EQ(ReadAll(Make<PDF::CConvertToBaseCSFilter>(Bytes{0x1B, 0xC0}, &f).Get()), (Bytes{0, 1, 2, 3, 0, 0}));
}

// Converts a whole image of 8-bit samples with one algorithm. The chunk of 64 bytes has to hold at
// least one packed line, which limits w to 512. The validity check is EXPECT_TRUE because the
// ASSERT macros return without a value and cannot be used in a function that returns one.
Bytes Bitonal(const Bytes& src, int w, int h, unsigned alg, PDF::CColorSpace* pCS) {
    SImageFormat f = Format(pCS, 8, w, h);
    BSE::CObjectPtr<PDF::CConvertToBitonalFilter> p(new PDF::CConvertToBitonalFilter(Source(src), &f, alg));
    EXPECT_TRUE(p->IsValid());
    return ReadAll(p.Get(), 64);
}

TEST_F(ImageFilters, BitonalAlgorithms) {
    // Width 10: two bytes a line, pixels 8 and 9 in the top bits.
    Bytes line(10, 200);
    // A set bit is white. The ten pixels fill the first byte and the top two bits of the second,
    // and the six unused bits stay 0.
    EXPECT_EQ(Bitonal(line, 10, 1, 0, Gray()), (Bytes{0xFF, 0xC0}));
    // The threshold lies between 127 and 128: the first pixel gives 0 and the second 1, so the
    // byte is 01000000.
    EXPECT_EQ(Bitonal(Bytes{127, 128}, 2, 1, 0, Gray()), (Bytes{0x40}));
    // Ordered dither of flat 128: 1, 0, 1, 0 for the first pixels of line 0.
    EXPECT_EQ(Bitonal(Bytes(4, 128), 4, 1, 3, Gray())[0] >> 4, 0xA);
    // Algorithms 4 and 5 are probed with flat values near the ends of the range, where the whole
    // line has to come out black for 63 and white for 191.
    EXPECT_EQ(Bitonal(Bytes(4, 63), 4, 1, 4, Gray()), (Bytes{0x00}));
    EXPECT_EQ(Bitonal(Bytes(4, 191), 4, 1, 5, Gray()), (Bytes{0xF0}));
    // Algorithm 2 and 6 deliver exactly the height.
    EXPECT_EQ(Bitonal(Bytes(5 * 8, 100), 8, 5, 2, Gray()).size(), 5u);
    // The read size of 64 bytes has room for many one-byte lines, so the count shows that the
    // filter itself stops at the height.
    EXPECT_EQ(Bitonal(Bytes(3 * 8, 100), 8, 3, 6, Gray()).size(), 3u);
    // Algorithm 1 on a single line: right-neighbour diffusion only; 100 + 7/16 of 100.
    EXPECT_EQ(Bitonal(Bytes{100, 100}, 2, 1, 1, Gray()), (Bytes{0x40}));
    // An unknown algorithm is 1.
    SImageFormat f = Format(Gray(), 8, 2, 1);
    // The same pixels as in the line above: 100 is below 128 and gives 0, its error passes on 100
    // * 7 / 16 = 43, and 143 gives 1. Here the number 9 must be replaced by 1 in the constructor.
    BSE::CObjectPtr<PDF::CConvertToBitonalFilter> p(new PDF::CConvertToBitonalFilter(Source(Bytes{100, 100}), &f, 9));
    EXPECT_EQ(p->GetAlgorithm(), 1u);
    unsigned char b[1];
    // A line of 10 pixels packs into two bytes, so a buffer of one byte must get nothing,
    // whichever algorithm is in use.
    for (unsigned alg = 0; alg <= 6; ++alg) {
        SImageFormat g = Format(Gray(), 8, 10, 1);
        BSE::CObjectPtr<PDF::CConvertToBitonalFilter> q(new PDF::CConvertToBitonalFilter(Source(line), &g, alg));
        EXPECT_EQ(q->Read(b, 1), 0u) << alg;
    }
}

// Algorithm 1 equals Floyd-Steinberg diffusion with every addition clamped to a byte, at the
// widths where the first and last pixels are special (1, 2, 3) and beyond.
TEST_F(ImageFilters, DiffusionEqualsFloydSteinberg) {
    for (int w : {1, 2, 3, 9, 17, 40}) {
        const int h = 5;
        Bytes src(static_cast<size_t>(w) * h);
        // A fixed seed for each width keeps the pixels the same from run to run. The arithmetic is
        // unsigned, so its overflow wraps in a defined way.
        uint32_t seed = 777u + static_cast<uint32_t>(w);
        for (unsigned char& v : src) {
            seed = seed * 1103515245u + 12345u;
            v = static_cast<unsigned char>(seed >> 16);
        }
        // Diffusion changes pixels that are still to be visited, so the reference works on a copy
        // and leaves src for the filter.
        Bytes work = src, expected;
        // Clamping after each addition makes the result depend on the order of the additions. The
        // loop below therefore has to keep its order, and the shares cannot be summed first and
        // clamped once.
        auto add = [](unsigned char& v, int e) { v = static_cast<unsigned char>(std::clamp(v + e, 0, 255)); };
        for (int y = 0; y < h; ++y) {
            unsigned char* cur = &work[static_cast<size_t>(y) * w];
            // The last line has no successor; there the error moves just to the right and the
            // other shares are lost.
            unsigned char* next = y + 1 < h ? cur + w : nullptr;
            Bytes bits(static_cast<size_t>((w + 7) / 8), 0);
            for (int x = 0; x < w; ++x) {
                // The error is measured against the level that was output: 100 becomes black with
                // an error of 100, 200 becomes white with an error of -55.
                const int v = cur[x], level = v >= 128 ? 255 : 0, err = v - level;
                if (level)
                    bits[static_cast<size_t>(x / 8)] |= static_cast<unsigned char>(0x80 >> (x % 8));
                // The shares are truncated toward zero, and the pixel below right takes what is
                // left over. An error of 100 splits into 43, 18 and 31, leaving 8. In the first
                // column there is no pixel below left, so that share is 0 and the remainder grows
                // to 26.
                const int e7 = err * 7 / 16, e3 = x ? err * 3 / 16 : 0, e5 = err * 5 / 16;
                if (x + 1 < w)
                    add(cur[x + 1], e7);
                if (next == nullptr)
                    continue;
                if (x)
                    add(next[x - 1], e3);
                add(next[x], e5);
                if (x + 1 < w)
                    add(next[x + 1], err - e7 - e3 - e5);
            }
            expected.insert(expected.end(), bits.begin(), bits.end());
        }
        EXPECT_EQ(Bitonal(src, w, h, 1, Gray()), expected) << w;
    }
}

TEST_F(ImageFilters, DiffusionNeverDeliversStaleLines) {
    // Algorithm 6 with a height of 6 over 2 source lines of black: the missing lines are white.
    Bytes out = Bitonal(Bytes(2 * 8, 0), 8, 6, 6, Gray());
    ASSERT_EQ(out.size(), 6u);
    EXPECT_EQ(out[0], 0x00);
    EXPECT_EQ(out[1], 0x00);
    for (size_t i = 2; i < out.size(); ++i)
        EXPECT_EQ(out[i], 0xFF) << i;
    // Without a height the output ends with the source.
    EXPECT_EQ(Bitonal(Bytes(2 * 8, 0), 8, 0, 6, Gray()).size(), 2u);
}

TEST_F(ImageFilters, Resample) {
    PDF::SResampleFormat r;
    static_cast<SImageFormat&>(r) = Format(Gray(), 8, 10, 2);
    // 10 x 0.33 is 3.3, which becomes 3 whole pixels. The constructor writes this width back into
    // the record, together with the scale that really applies, 3 / 10.
    r.m_dScaleX = 0.33;
    r.m_dScaleY = 1;
    Bytes src;
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 10; ++x)
            src.push_back(static_cast<unsigned char>(x * 10));
    auto p = Make<PDF::CResampleFilter>(src, &r);
    EXPECT_EQ(r.m_iWidth, 3);
    EXPECT_DOUBLE_EQ(r.m_dScaleX, 0.3);
    // Spans 3, 3, 4: (0+10+20)/3, (30+40+50)/3, (60+70+80+90)/4.
    EXPECT_EQ(ReadAll(p.Get()), (Bytes{10, 40, 75, 10, 40, 75}));
    PDF::SResampleFormat tiny;
    static_cast<SImageFormat&>(tiny) = Format(Gray(), 8, 30, 30);
    // 30 x 0.01 is less than one pixel, and an image without pixels has to be refused.
    tiny.m_dScaleX = tiny.m_dScaleY = 0.01;
    EXPECT_FALSE(Make<PDF::CResampleFilter>(Bytes(900), &tiny)->IsValid());
    // 16-bit blocks of 65535 are summed in 64 bits: 200 x 200 pixels into 2 x 2.
    PDF::SResampleFormat deep;
    static_cast<SImageFormat&>(deep) = Format(Gray(), 16, 400, 400);
    // Each output pixel covers 200 x 200 samples, and 40000 x 65535 is 2621400000, more than a
    // signed 32-bit sum can hold. The output is 2 x 2 pixels of two bytes, hence 8 bytes.
    deep.m_dScaleX = deep.m_dScaleY = 0.005;
    auto q = Make<PDF::CResampleFilter>(Bytes(400 * 400 * 2, 0xFF), &deep);
    ASSERT_TRUE(q->IsValid());
    EXPECT_EQ(ReadAll(q.Get()), Bytes(8, 0xFF));
    // 2-bit samples are packed back at their depth.
    PDF::SResampleFormat two;
    static_cast<SImageFormat&>(two) = Format(Gray(), 2, 8, 4);
    // A line of 8 pixels is two bytes: 0xFF, 0x00 is four samples of 3 and four of 0. Halving
    // gives 3, 3, 0, 0, packed as 11110000, and the two black lines below give 0x00.
    two.m_dScaleX = two.m_dScaleY = 0.5;
    EXPECT_EQ(ReadAll(Make<PDF::CResampleFilter>(Bytes{0xFF, 0x00, 0xFF, 0x00, 0, 0, 0, 0}, &two).Get()),
              (Bytes{0xF0, 0x00}));
}

// The reduction equals the means of the blocks that the span tables cut out, for each
// component count, for small and large blocks (the largest beyond the reciprocal's exact range)
// and for blocks of 255 (the largest sums).
TEST_F(ImageFilters, ResampleEqualsBlockMeans) {
    struct SCase {
        int w, h;
        double sx, sy;
    } cases[] = {{40, 30, 0.5, 0.5}, {37, 23, 0.37, 0.61}, {300, 140, 0.013, 0.02}, {5, 7, 0.99, 0.5}};
    // These spaces have 1, 3 and 4 components, so the sums are checked with different distances
    // between samples of one channel.
    PDF::CColorSpace* spaces[] = {Gray(), RGB(), CMYK()};
    for (PDF::CColorSpace* pCS : spaces) {
        const int n = pCS->GetComponentCount();
        for (const SCase& c : cases) {
            // The first pass uses pseudo-random samples and the second fills the image with 255,
            // where the mean of each block must again be exactly 255.
            for (int fill = 0; fill < 2; ++fill) {
                Bytes src(static_cast<size_t>(c.w) * c.h * n);
                uint32_t seed = 12345;
                for (unsigned char& v : src) {
                    seed = seed * 1103515245u + 12345u;
                    v = fill ? 255 : static_cast<unsigned char>(seed >> 16);
                }
                PDF::SResampleFormat r;
                static_cast<SImageFormat&>(r) = Format(pCS, 8, c.w, c.h);
                r.m_dScaleX = c.sx;
                r.m_dScaleY = c.sy;
                auto p = Make<PDF::CResampleFilter>(src, &r);
                ASSERT_TRUE(p->IsValid()) << c.w << " " << n;
                // The output size is taken from the record after construction, so the reference
                // uses the size the filter has chosen and does not round on its own. The 64-bit
                // type carries over into the products below.
                const int64_t ow = r.m_iWidth, oh = r.m_iHeight;
                Bytes expected;
                for (int64_t oy = 0; oy < oh; ++oy) {
                    // A block ends where the next one begins, so no source line is skipped or
                    // counted twice even if the sizes do not divide. Cutting 10 into 3 gives the
                    // bounds 0, 3, 6 and 10.
                    const int64_t y0 = c.h * oy / oh, y1 = c.h * (oy + 1) / oh;
                    for (int64_t ox = 0; ox < ow; ++ox) {
                        const int64_t x0 = c.w * ox / ow, x1 = c.w * (ox + 1) / ow;
                        for (int k = 0; k < n; ++k) {
                            int64_t sum = 0;
                            for (int64_t y = y0; y < y1; ++y)
                                for (int64_t x = x0; x < x1; ++x)
                                    sum += src[static_cast<size_t>((y * c.w + x) * n + k)];
                            // The mean is truncated, not rounded, and the divisor is the size of
                            // this very block, as blocks can differ by a line or a column.
                            expected.push_back(static_cast<unsigned char>(sum / ((y1 - y0) * (x1 - x0))));
                        }
                    }
                }
                EXPECT_EQ(ReadAll(p.Get(), 1 << 16), expected) << c.w << "x" << c.h << " n " << n << " fill " << fill;
            }
        }
    }
}

// The eight orientations of a 3 x 2 image of pixels 1..6 (2 components, the second = 10 x the
// first), as the upright image reads row by row; other depths and sizes are refused.
TEST_F(ImageFilters, OrientImage) {
    // 1 2 3
    // 4 5 6
    Bytes src;
    // With the second component tied to the first, a pixel that is moved without its partner byte,
    // or with the two swapped, fails the comparison.
    for (int v = 1; v <= 6; ++v) {
        src.push_back(static_cast<unsigned char>(v));
        src.push_back(static_cast<unsigned char>(10 * v));
    }
    // Orientations 5 to 8 exchange width and height. In 6, for instance, the first output row is
    // the left column read upwards, 4 and 1. The values 0 and 9 lie outside the range and are
    // treated like 1.
    struct SCase {
        int orientation, w, h;
        Bytes pixels;
    } cases[] = {
        {1, 3, 2, {1, 2, 3, 4, 5, 6}}, {2, 3, 2, {3, 2, 1, 6, 5, 4}}, {3, 3, 2, {6, 5, 4, 3, 2, 1}},
        {4, 3, 2, {4, 5, 6, 1, 2, 3}}, {5, 2, 3, {1, 4, 2, 5, 3, 6}}, {6, 2, 3, {4, 1, 5, 2, 6, 3}},
        {7, 2, 3, {6, 3, 5, 2, 4, 1}}, {8, 2, 3, {3, 6, 2, 5, 1, 4}}, {0, 3, 2, {1, 2, 3, 4, 5, 6}},
        {9, 3, 2, {1, 2, 3, 4, 5, 6}},
    };
    for (const SCase& c : cases) {
        // Width and height are passed in and out: the call replaces them with the upright size, so
        // they are set anew for each case.
        int32_t w = 3, h = 2;
        BSE::CObjectPtr<BSE::CMemoryStream> p(PDF::OrientImage(src.data(), w, h, 8, 2, c.orientation));
        ASSERT_TRUE(p.Get()) << c.orientation;
        EXPECT_EQ(w, c.w) << c.orientation;
        EXPECT_EQ(h, c.h) << c.orientation;
        Bytes expected;
        for (unsigned char v : c.pixels) {
            expected.push_back(v);
            expected.push_back(static_cast<unsigned char>(10 * v));
        }
        EXPECT_EQ(ReadAll(p.Get(), 64), expected) << c.orientation;
    }
    // The refused calls must leave these two variables untouched, which the last two checks
    // confirm. The zero and oversized values therefore have variables of their own.
    int32_t w = 3, h = 2;
    EXPECT_EQ(PDF::OrientImage(src.data(), w, h, 16, 1, 6), nullptr);
    EXPECT_EQ(PDF::OrientImage(src.data(), w, h, 4, 1, 6), nullptr);
    int32_t zero = 0;
    EXPECT_EQ(PDF::OrientImage(src.data(), zero, h, 8, 1, 6), nullptr);
    // Orientation 6 turns the height into the width, so a height one above the width limit has to
    // be refused although the width passed in is just 1.
    int32_t huge = BSE::GetLimit(BSE::ELimit::ImageWidth) + 1, one = 1;
    EXPECT_EQ(PDF::OrientImage(src.data(), one, huge, 8, 1, 6), nullptr); // the transposed width is too large
    EXPECT_EQ(w, 3);
    EXPECT_EQ(h, 2);
}

TEST_F(ImageFilters, Upsample) {
    PDF::SResampleFormat r;
    static_cast<SImageFormat&>(r) = Format(Gray(), 8, 2, 2);
    r.m_dScaleX = 2;
    r.m_dScaleY = 1;
    EXPECT_EQ(ReadAll(Make<PDF::CUpsampleFilter>(Bytes{10, 20, 10, 20}, &r).Get()),
              (Bytes{10, 10, 20, 20, 10, 10, 20, 20}));
    static_cast<SImageFormat&>(r) = Format(Gray(), 8, 2, 2);
    r.m_dScaleX = 2;
    r.m_dScaleY = 1;
    // With interpolation the pixel between 10 and 20 becomes their mean, 15, while the first pixel
    // is still doubled. Without it, as above, both pixels are simply repeated.
    r.m_bInterpolate = true;
    EXPECT_EQ(ReadAll(Make<PDF::CUpsampleFilter>(Bytes{10, 20, 10, 20}, &r).Get()),
              (Bytes{10, 10, 15, 20, 10, 10, 15, 20}));
    // A short last source line is padded with the neutral byte, not left stale.
    static_cast<SImageFormat&>(r) = Format(Gray(), 8, 2, 2);
    r.m_dScaleX = r.m_dScaleY = 2;
    r.m_bInterpolate = false;
    // The source has 3 of 4 bytes. The height of 2 calls for the second line, so its missing pixel
    // is taken as 255 and doubled in both directions like the others.
    Bytes out = ReadAll(Make<PDF::CUpsampleFilter>(Bytes{1, 2, 3}, &r).Get());
    EXPECT_EQ(out, (Bytes{1, 1, 2, 2, 1, 1, 2, 2, 3, 3, 255, 255, 3, 3, 255, 255}));
}

TEST_F(ImageFilters, Antialias) {
    // Blocks of 4 x 4 bits are reduced to one byte, and 9 bits need three blocks each way. A full
    // block gives 255, an edge block has 4 of 16 bits and gives 255 * 4 / 16 = 63, and the corner
    // with 1 of 16 gives 15. The divisor stays 16 at the edges, and the set padding bits in each
    // line's second byte do not count.
    PDF::SAntialiasFormat a{9, 9, 4};
    Bytes src(9 * 2, 0xFF);
    auto p = Make<PDF::CAntialiasFilter>(src, &a);
    ASSERT_TRUE(p->IsValid());
    EXPECT_EQ(ReadAll(p.Get()), (Bytes{255, 255, 63, 255, 255, 63, 63, 63, 15}));
}

// An error context that records the codes in the order of their arrival, so that a test can check
// which errors were reported and how often.
class CCollect : public BSE::IErrorContext {
public:
    BSE::CErrorHandler* OnGetErrorHandler() override { return nullptr; }
    void OnReportError(BSE::IError* e) override {
        codes.push_back(e->GetCode());
        // The error object is handed over to this method, so it is released here, after its code
        // has been read.
        BSE::DeleteError(e);
    }
    void OnReport(uint32_t code, va_list) override { codes.push_back(code); }
    void OnAddContextInfo(BSE::IError*) override {}
    std::vector<uint32_t> codes;
};

TEST_F(ImageFilters, SampleLengthGuard) {
    CCollect errors;
    // The source has 60 bytes of the 100 expected. The rest must be filled with the pad byte of
    // the colour space, and the shortage reported once even though the data is read in several
    // chunks.
    BSE::CObjectPtr<PDF::CImageSizeFilter> p(new PDF::CImageSizeFilter(Source(Bytes(60, 7)), &errors, 100, Gray()));
    Bytes out = ReadAll(p.Get(), 32);
    ASSERT_EQ(out.size(), 100u);
    EXPECT_EQ(out[59], 7);
    EXPECT_EQ(out[60], 255);
    EXPECT_EQ(errors.codes, (std::vector<uint32_t>{0x80410218}));
    // A source that is too long is cut at 100 bytes without a report. The same collector is used,
    // so the count of 1 is still the error from the short source.
    BSE::CObjectPtr<PDF::CImageSizeFilter> q(new PDF::CImageSizeFilter(Source(Bytes(150, 7)), &errors, 100, Gray()));
    EXPECT_EQ(ReadAll(q.Get()).size(), 100u);
    EXPECT_EQ(errors.codes.size(), 1u);
    // Pad bytes: white for additive spaces, no ink for subtractive ones, the last index.
    Bytes table(48);
    PDF::CColorSpace* pSeparation = m_doc.Make(Array({Name("Separation"), Name("Spot"), Name("DeviceCMYK"), Name("Identity")}));
    ASSERT_NE(pSeparation, nullptr);
    struct Case {
        PDF::CColorSpace* cs;
        unsigned char pad;
    } cases[] = {
        {Gray(), 255}, {RGB(), 255}, {CMYK(), 0}, {m_doc.Indexed("DeviceRGB", table, 3), 15}, {pSeparation, 0}, {nullptr, 0},
    };
    for (const Case& c : cases) {
        // The pad byte depends on the colour space alone, so the filter needs neither a source nor
        // an error context here. A null colour space gives 0.
        BSE::CObjectPtr<PDF::CImageSizeFilter> f(new PDF::CImageSizeFilter(nullptr, nullptr, 0, c.cs));
        EXPECT_EQ(f->GetPadByte(), c.pad);
    }
}

TEST_F(ImageFilters, Unmatte) {
    // The matte is removed with matte + (colour - matte) / alpha. For matte 0, alpha 128 and
    // colour 64 this is 64 * 255 / 128 = 127.5, truncated to 127. Full alpha leaves 77 as it is,
    // alpha 0 gives 255 instead of a division, and alpha 1 with colour 2 gives 510, limited to
    // 255.
    struct Case {
        double matte;
        unsigned char alpha, colour, expected;
    } cases[] = {{0, 128, 64, 127}, {1.0, 255, 77, 77}, {0.5, 0, 3, 255}, {0, 1, 2, 255}};
    for (const Case& c : cases) {
        // Record and mask stream are made anew for each case, because reading the filter uses up
        // the mask.
        PDF::SUnmatteFormat f;
        static_cast<SImageFormat&>(f) = Format(Gray(), 8, 1, 1);
        f.m_pSoftMask = new BSE::CBufferedInputStream(Source(Bytes{c.alpha}));
        f.m_iSoftMaskBitsPerComponent = 8;
        f.m_matte.m_nCount = 1;
        f.m_matte.m_aComponents[0] = c.matte;
        auto p = Make<PDF::CUnmatteFilter>(Bytes{c.colour}, &f);
        ASSERT_TRUE(p->IsValid());
        EXPECT_EQ(ReadAll(p.Get()), Bytes{c.expected}) << c.matte;
    }
    PDF::SUnmatteFormat bad;
    static_cast<SImageFormat&>(bad) = Format(RGB(), 8, 1, 1);
    bad.m_pSoftMask = new BSE::CBufferedInputStream(Source(Bytes{1}));
    bad.m_iSoftMaskBitsPerComponent = 8;
    bad.m_matte.m_nCount = 1; // RGB needs three
    EXPECT_FALSE(Make<PDF::CUnmatteFilter>(Bytes{1, 2, 3}, &bad)->IsValid());
    // A component range of width 0 cannot be divided by.
    PDF::CObjectPtr pDict(new PDF::CDictionaryObject());
    pDict->AddEntry("WhitePoint", Array({Real(0.95), Real(1), Real(1.09)}));
    // The range covers just the second and third component of Lab. Its first pair, 0 and 0,
    // therefore turns up at the positions 2 and 3 of GetRange, after the pair of the first
    // component.
    pDict->AddEntry("Range", Array({Int(0), Int(0), Int(-100), Int(100)}));
    PDF::CColorSpace* pLab = m_doc.Make(Array({Name("Lab"), pDict}));
    ASSERT_NE(pLab, nullptr);
    ASSERT_EQ(pLab->GetRange()[2], pLab->GetRange()[3]);
    PDF::SUnmatteFormat flat;
    static_cast<SImageFormat&>(flat) = Format(pLab, 8, 1, 1);
    flat.m_pSoftMask = new BSE::CBufferedInputStream(Source(Bytes{1}));
    flat.m_iSoftMaskBitsPerComponent = 8;
    // The matte count fits the three components and the mask is present, so the empty range is
    // what remains to make the filter invalid.
    flat.m_matte.m_nCount = 3;
    EXPECT_FALSE(Make<PDF::CUnmatteFilter>(Bytes{1, 2, 3}, &flat)->IsValid());
}

TEST_F(ImageFilters, ChannelSplit) {
    Bytes src = {1, 2, 3, 4, 5, 6, 7, 8};
    // One entry for each byte of a pixel: a non-zero entry keeps the byte and 0 drops it. The two
    // masks complement each other, so together the two streams carry the whole source.
    const unsigned char colour[4] = {0xFF, 0xFF, 0xFF, 0}, alpha[4] = {0, 0, 0, 1};
    BSE::CObjectPtr<PDF::CChannelFilter> c(new PDF::CChannelFilter(Source(src), colour, 4));
    BSE::CObjectPtr<PDF::CChannelFilter> a(new PDF::CChannelFilter(Source(src), alpha, 4));
    EXPECT_EQ(ReadAll(c.Get()), (Bytes{1, 2, 3, 5, 6, 7}));
    EXPECT_EQ(ReadAll(a.Get()), (Bytes{4, 8}));
    // The length counts kept bytes: 400 source bytes are 100 pixels, with 3 bytes each for colour
    // and 1 for alpha.
    BSE::CObjectPtr<PDF::CChannelFilter> l(new PDF::CChannelFilter(Source(Bytes(400)), colour, 4));
    BSE::CObjectPtr<PDF::CChannelFilter> m(new PDF::CChannelFilter(Source(Bytes(400)), alpha, 4));
    EXPECT_EQ(l->GetLength(), 300);
    EXPECT_EQ(m->GetLength(), 100);
    // Seek and skip into the middle of a pixel: the source goes to the pixel's start (byte 4 for
    // position 4), and reading goes on at the position itself.
    ASSERT_TRUE(c->Seek(4));
    EXPECT_EQ(c->Tell(), 4);
    unsigned char b[3];
    // Position 4 is the second kept byte of the second pixel, 6. Just 6 and 7 are left, so the
    // read returns 2 although 3 bytes were asked for.
    EXPECT_EQ(c->Read(b, 3), 2u);
    EXPECT_EQ(b[0], 6);
    EXPECT_EQ(b[1], 7);
    EXPECT_EQ(c->Read(b, 3), 0u);
    // Seek and skip add up to one output position, on or off a pixel boundary. For example 2 and 2
    // lead to position 4, with 6 and 7 left, while 5 and 1 lead exactly to the end, where nothing
    // is left.
    struct SCase {
        int64_t seek, skip;
        Bytes rest;
    } cases[] = {{0, 1, {2, 3, 5, 6, 7}}, {1, 1, {3, 5, 6, 7}}, {2, 2, {6, 7}}, {3, 0, {5, 6, 7}}, {0, 5, {7}},
                 {5, 1, {}}};
    for (const SCase& sc : cases) {
        BSE::CObjectPtr<PDF::CChannelFilter> f(new PDF::CChannelFilter(Source(src), colour, 4));
        ASSERT_TRUE(f->Seek(sc.seek));
        ASSERT_TRUE(f->Skip(sc.skip));
        EXPECT_EQ(f->Tell(), sc.seek + sc.skip);
        EXPECT_EQ(ReadAll(f.Get(), 8), sc.rest) << sc.seek << " " << sc.skip;
    }
    // A reset forgets a pending part of a pixel.
    BSE::CObjectPtr<PDF::CChannelFilter> r(new PDF::CChannelFilter(Source(src), colour, 4));
    // Position 2 is inside the first pixel, with one kept byte still to come. If that state
    // outlived the reset, the output would not start again with 1.
    ASSERT_TRUE(r->Seek(2));
    ASSERT_TRUE(r->Reset());
    EXPECT_EQ(ReadAll(r.Get(), 8), (Bytes{1, 2, 3, 5, 6, 7}));
    // The alpha stream (one kept byte) is unchanged by this.
    BSE::CObjectPtr<PDF::CChannelFilter> s(new PDF::CChannelFilter(Source(src), alpha, 4));
    // With one kept byte a pixel, each position is a pixel start: position 1 is the alpha of the
    // second pixel, 8.
    ASSERT_TRUE(s->Seek(1));
    EXPECT_EQ(ReadAll(s.Get(), 8), (Bytes{8}));
}

// Channel selection by samples: 16-bit samples keep both bytes of a kept channel, or with eight
// bits asked for only the high byte; depths other than 8 and 16, and a selection of nothing, give
// no filter.
TEST_F(ImageFilters, SelectChannelsOfEightAndSixteenBitSamples) {
    // Two pixels of gray and alpha, 16 bits each: 0x1234 0xABCD, 0x5678 0xEF01.
    const Bytes sixteen = {0x12, 0x34, 0xAB, 0xCD, 0x56, 0x78, 0xEF, 0x01};
    const Bytes eight = {0x12, 0xAB, 0x56, 0xEF};
    // The keep list has one flag for each channel, not for each byte. At 16 bits a kept channel
    // thus stands for two neighbouring bytes, of which the eight-bit option keeps the first, so
    // 0x1234 becomes 0x12. For 8-bit samples that option changes nothing.
    struct SCase {
        const char* szName;
        Bytes source;
        std::vector<bool> keep;
        int nDepth;
        bool bEightBits;
        Bytes expected;
    } cases[] = {
        {"16-bit colour", sixteen, {true, false}, 16, false, {0x12, 0x34, 0x56, 0x78}},
        {"16-bit alpha", sixteen, {false, true}, 16, false, {0xAB, 0xCD, 0xEF, 0x01}},
        {"16-bit colour at 8 bits", sixteen, {true, false}, 16, true, {0x12, 0x56}},
        {"16-bit alpha at 8 bits", sixteen, {false, true}, 16, true, {0xAB, 0xEF}},
        {"both 16-bit channels", sixteen, {true, true}, 16, false, sixteen},
        {"8-bit colour", eight, {true, false}, 8, false, {0x12, 0x56}},
        {"8-bit alpha, eight bits asked for", eight, {false, true}, 8, true, {0xAB, 0xEF}},
    };
    for (const SCase& c : cases) {
        BSE::CObjectPtr<PDF::IImageStream> f = PDF::SelectChannels(Source(c.source), c.keep, c.nDepth, c.bEightBits);
        // A refused selection comes back as a null pointer, so the test has to stop here before
        // the stream is read.
        ASSERT_TRUE(f) << c.szName;
        EXPECT_EQ(ReadAll(f.Get()), c.expected) << c.szName;
    }
    EXPECT_FALSE(PDF::SelectChannels(Source(sixteen), {true, false}, 4, false));
    EXPECT_FALSE(PDF::SelectChannels(Source(sixteen), {false, false}, 16, false));
}

} // namespace
