// The image sample filters: unpacking of every depth, Indexed tables, inversion, box-filter
// groups and averages, reduced sizes, and images whose sizes must never reach the filters.
#include <gtest/gtest.h>

#include "imagefilter_test_util.h"
#include "base/limits.h"

namespace {

using rendertest::Bytes;
using rendertest::ImagePdf;
using rendertest::Rows;

// Opens a PDF held in memory and takes object 6 as the image. m_doc is declared before m_image, so
// the document is built first and outlives the image. If opening fails the image stays
// default-constructed, which is why tests assert m_bOpened before using it.
struct SImage {
    doctest::SOpened m_doc;
    PDF::CImage m_image;
    explicit SImage(const std::string& pdf) : m_doc(pdf) {
        if (m_doc.m_bOpened)
            m_image = PDF::CImage(m_doc->GetFile()->GetObject(6, 0));
    }
    BSE::CObjectPtr<PDF::CUnpackFilter> Unpack(bool bRaw = false, bool bInvert = false) {
        return new PDF::CUnpackFilter(m_image, m_image.GetSampleStream(), bRaw, bInvert, nullptr);
    }
    // Takes the target size in pixels, not a factor; BoxFilterAverages shows how sizes out of
    // range are handled.
    BSE::CObjectPtr<PDF::CImageFilter> Shrink(int w, int h) {
        return new PDF::CImageFilter(m_image, m_image.GetSampleStream(), w, h, false, false, nullptr);
    }
};

TEST(ImageSampleFilter, InvertedOneBitMask) {
    // Ten pixels take two bytes per row, and the low six bits of the second are padding. 0xA5 0x40
    // gives the bits 1010010101; inverted, a set bit becomes 0 and a clear one 255.
    SImage img(ImagePdf("/Width 10 /Height 2 /ImageMask true", std::string("\xA5\x40\x00\xC0", 4)));
    ASSERT_TRUE(img.m_doc.m_bOpened);
    auto f = img.Unpack(true, true);
    ASSERT_TRUE(f->IsValid());
    // The length is that of the unpacked output, 10 × 2 bytes, not of the 4 stored bytes.
    EXPECT_EQ(f->GetLength(), 20);
    const auto rows = Rows(*f, 10, 2);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0], Bytes({0, 255, 0, 255, 255, 0, 255, 0, 255, 0}));
    EXPECT_EQ(rows[1], Bytes({255, 255, 255, 255, 255, 255, 255, 255, 0, 0}));
}

// Samples are stretched to 0..255: times 85 for 2 bits, times 17 for 4 bits (8 gives 136). For 16
// bits, 32768 * 255 / 65535 is 127.5 and is cut to 127. An index past the table takes the last
// entry: in 0x17 the index 7 becomes 2 and gives 708090.
TEST(ImageSampleFilter, Depths) {
    struct SCase {
        const char* m_szName;
        std::string m_entries;
        std::string m_data;
        // Components of the output, so an Indexed image over DeviceRGB counts 3 although it stores
        // one index per pixel.
        int m_nWidth, m_nComponents;
        std::string m_row;
    } cases[] = {
        {"2-bit gray", "/Width 4 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 2", "\x1B", 4, 1,
         Bytes({0, 85, 170, 255})},
        {"2-bit RGB runs across pixels", "/Width 2 /Height 1 /ColorSpace /DeviceRGB /BitsPerComponent 2",
         std::string("\x1B\xE4", 2), 2, 3, Bytes({0, 85, 170, 255, 255, 170})},
        {"4-bit gray", "/Width 3 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 4", std::string("\x0F\x80", 2), 3,
         1, Bytes({0, 255, 136})},
        {"8-bit RGB", "/Width 2 /Height 1 /ColorSpace /DeviceRGB /BitsPerComponent 8", "\x01\x02\x03\x04\x05\x06", 2,
         3, Bytes({1, 2, 3, 4, 5, 6})},
        {"16-bit gray", "/Width 2 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 16",
         std::string("\x80\x00\xFF\xFF", 4), 2, 1, Bytes({32768 * 255 / 65535, 255})},
        {"4-bit Indexed clamps to the table",
         "/Width 3 /Height 1 /ColorSpace [/Indexed /DeviceRGB 2 <102030 405060 708090>] /BitsPerComponent 4",
         std::string("\x17\x00", 2), 3, 3, Bytes({0x40, 0x50, 0x60, 0x70, 0x80, 0x90, 0x10, 0x20, 0x30})},
        {"8-bit Indexed", "/Width 2 /Height 1 /ColorSpace [/Indexed /DeviceGray 1 <00FF>] /BitsPerComponent 8",
         std::string("\x01\x09", 2), 2, 1, Bytes({255, 255})},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.m_szName);
        SImage img(ImagePdf(c.m_entries, c.m_data));
        ASSERT_TRUE(img.m_doc.m_bOpened);
        auto f = img.Unpack();
        ASSERT_TRUE(f->IsValid());
        EXPECT_EQ(f->GetComponents(), c.m_nComponents);
        EXPECT_EQ(f->GetLength(), c.m_nWidth * c.m_nComponents);
        // A destination smaller than a row gets nothing.
        unsigned char small[1];
        // The refused read must not use up the row either, as the image has only this one and Rows
        // still expects it below.
        if (c.m_nWidth * c.m_nComponents > 1) {
            EXPECT_EQ(f->Read(small, 1), 0u);
        }
        // The buffer has 8 bytes to spare, and the comparison shows that a row comes back with its
        // own length, not the buffer's.
        const auto rows = Rows(*f, static_cast<size_t>(c.m_nWidth * c.m_nComponents) + 8, 1);
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0], c.m_row);
    }
}

TEST(ImageSampleFilter, InvertLeavesEightBitsAlone) {
    SImage img(ImagePdf("/Width 2 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8", "\x10\x20"));
    auto f = img.Unpack(false, true);
    EXPECT_EQ(Rows(*f, 2, 1)[0], Bytes({0x10, 0x20}));
    // The invert flag has no effect at 8 bits, but it does at 4: the samples 0 and 15 come out as
    // 255 and 0.
    SImage img4(ImagePdf("/Width 2 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 4", "\x0F"));
    auto g = img4.Unpack(false, true);
    EXPECT_EQ(Rows(*g, 2, 1)[0], Bytes({255, 0}));
}

// Group sizes must add up to the source size, or pixels would be lost or read past the end. The
// expected values put the end of group i at i * s / t rounded down: 10 into 3 ends at 3, 6 and 10,
// giving 3, 3, 4. The large case checks that this holds for a million pixels.
TEST(ImageSampleFilter, Groups) {
    struct SCase {
        int s, t;
        std::vector<int32_t> groups;
    } cases[] = {{10, 3, {3, 3, 4}}, {3, 3, {1, 1, 1}}, {7, 1, {7}}, {5, 2, {2, 3}}, {1000000, 3, {333333, 333333, 333334}}};
    for (const SCase& c : cases) {
        std::vector<int32_t> g;
        PDF::CImageFilter::ComputeGroups(c.s, c.t, g);
        EXPECT_EQ(g, c.groups) << c.s << " to " << c.t;
    }
}

TEST(ImageSampleFilter, BoxFilterAverages) {
    // 4 x 3 gray: rows 0..3, 10..13, 20..23 (times 10).
    std::string data;
    // The largest value is 10 * 23 = 230, so every sample fits in a byte.
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x)
            data += static_cast<char>(10 * (10 * y + x));
    SImage img(ImagePdf("/Width 4 /Height 3 /ColorSpace /DeviceGray /BitsPerComponent 8", data));
    // Four columns into two make groups of 2 and 2, and three rows into one make a single group of
    // 3, so each output byte averages six samples.
    auto f = img.Shrink(2, 1);
    ASSERT_TRUE(f->IsValid());
    EXPECT_EQ(f->GetLength(), 2);
    auto rows = Rows(*f, 16, 5);
    ASSERT_EQ(rows.size(), 1u); // nothing past the last row
    // Columns {0,1} and {2,3} over all three rows: (0+10+100+110+200+210)/6 = 105, then 125.
    EXPECT_EQ(rows[0], Bytes({105, 125}));
    // The filter has reached its end here; Reset must start it again at the first row with the
    // sums cleared, and ReadEx must then give the same bytes as Read.
    EXPECT_TRUE(f->Reset());
    unsigned char viaReadEx[16];
    EXPECT_EQ(f->ReadEx(viaReadEx, sizeof viaReadEx), 2);
    EXPECT_EQ(viaReadEx[0], 105);
    EXPECT_TRUE(f->Reset());
    rows = Rows(*f, 16, 5);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0], Bytes({105, 125}));

    // The same size copies the rows; target sizes beyond the image are taken as the image's.
    SImage same(ImagePdf("/Width 4 /Height 3 /ColorSpace /DeviceGray /BitsPerComponent 8", data));
    // The width 40 is held to the image's 4, and the height 0 is raised to 1, so a target is never
    // empty.
    auto g = same.Shrink(40, 0);
    EXPECT_EQ(g->GetTargetWidth(), 4);
    EXPECT_EQ(g->GetTargetHeight(), 1);
}

// Zero and negative sizes, depths PDF does not have, and sizes too large to process. 60000 × 60000
// is 3,600,000,000 pixels, more than a signed 32-bit integer holds.
TEST(ImageSampleFilter, UnusableImagesNeverReachTheFilters) {
    const char* entries[] = {
        "/Width 0 /Height 4 /ColorSpace /DeviceGray /BitsPerComponent 8",
        "/Width 4 /Height 0 /ColorSpace /DeviceGray /BitsPerComponent 8",
        "/Width 4 /Height 4 /ColorSpace /DeviceGray /BitsPerComponent 0",
        "/Width 4 /Height 4 /ColorSpace /DeviceGray /BitsPerComponent 3",
        "/Width -4 /Height 4 /ColorSpace /DeviceGray /BitsPerComponent 8",
        "/Width 2000000 /Height 4 /ColorSpace /DeviceRGB /BitsPerComponent 8",
        "/Width 60000 /Height 60000 /ColorSpace /DeviceRGB /BitsPerComponent 8",
    };
    for (const char* e : entries) {
        SCOPED_TRACE(e);
        SImage img(ImagePdf(e, "0123"));
        ASSERT_TRUE(img.m_doc.m_bOpened);
        auto f = img.Unpack();
        // An invalid filter can still be called: it reports length 0 and reads nothing, rather
        // than failing in the middle of a row.
        EXPECT_FALSE(f->IsValid());
        EXPECT_EQ(f->GetLength(), 0);
        unsigned char buffer[64];
        EXPECT_EQ(f->Read(buffer, sizeof buffer), 0u);
        auto g = img.Shrink(1, 1);
        EXPECT_FALSE(g->IsValid());
        EXPECT_EQ(g->Read(buffer, sizeof buffer), 0u);
    }
    // Within the limits but beyond a lowered pixel limit.
    BSE::CLimitGuard guard(BSE::ELimit::ImagePixels, 15);
    // 4 × 4 is 16 pixels, one more than the limit of 15. The guard is set after the loop, so the
    // cases above run under the normal limits.
    SImage img(ImagePdf("/Width 4 /Height 4 /ColorSpace /DeviceGray /BitsPerComponent 8", "0123"));
    EXPECT_FALSE(img.Unpack()->IsValid());
}

TEST(ImageSampleFilter, ShortDataIsPaddedWithZeros) {
    // A row of three 4-bit samples takes 2 bytes, but only one is given. 0xFF supplies the first
    // two samples, and the third is read from a zero.
    SImage img(ImagePdf("/Width 3 /Height 2 /ColorSpace /DeviceGray /BitsPerComponent 4", "\xFF"));
    auto f = img.Unpack();
    const auto rows = Rows(*f, 3, 2);
    // Only the first row is required; whether a second one follows, for which there is no data at
    // all, is left open.
    ASSERT_GE(rows.size(), 1u);
    EXPECT_EQ(rows[0], Bytes({255, 255, 0}));
}

// Without bReduce the image keeps its size. With it, the size follows the lengths of (a, b) and
// (c, d), rounded up: (20.2, -3) is about 20.4 and gives 21, (1, -7.5) about 7.6 and gives 8.
// Results stay between 1 and the image's size, so 0.3 gives 1 and 500 gives 100 × 50. NAN and
// INFINITY fall back to the full size.
TEST(ImageSampleFilter, ReducedSizes) {
    struct SCase {
        int iw, ih;
        bool bReduce;
        double a, b, c, d;
        int w, h;
    } cases[] = {
        {100, 50, false, 0.3, 0, 0, 0.3, 100, 50}, {100, 50, true, 0.3, 0, 0, 0.3, 1, 1},
        {100, 50, true, 20.2, -3, 1, -7.5, 21, 8},  {100, 50, true, 500, 0, 0, 500, 100, 50},
        {100, 50, true, 0, 0, 0, 0, 1, 1},          {100, 50, true, NAN, 0, 0, INFINITY, 100, 50},
    };
    for (const SCase& c : cases) {
        // No case expects 0, so an output left unset would fail the comparison.
        int w = 0, h = 0;
        PDF::ComputeReducedImageSize(w, h, c.iw, c.ih, c.bReduce, c.a, c.b, c.c, c.d);
        EXPECT_EQ(w, c.w) << c.a;
        EXPECT_EQ(h, c.h) << c.d;
    }
}

} // namespace
