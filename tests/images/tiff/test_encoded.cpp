// Stored data handed out for pass-through, JPEG pages without SamplesPerPixel, and copying
// a page's attributes and data.
#include <gtest/gtest.h>

#include "images/tiff/document.h"
#include "images/tiff/image.h"
#include "streams/ccittfax.h"
#include "streams/dct.h"
#include "streams/memorystream.h"
#include "tiffbuilder.h"

namespace {

using tifftest::Bytes;
using tifftest::CTiffBuilder;
using tifftest::SField;
using StreamPtr = BSE::CObjectPtr<BSE::IBasicStream<unsigned char>>;

// Group 4 data of a 32 x 16 page with a black square.
Bytes G4(int width, int height) {
    BSE::CObjectPtr<BSE::CMemoryStream> sink(new BSE::CMemoryStream());
    {
        BSE::CCCITTFaxParameters p;
        // A negative K selects pure two-dimensional coding, which is Group 4.
        p.m_iK = -1;
        p.m_iColumns = width;
        p.m_iRows = height;
        // Set bits are black here, which matches photometric 0 (white is zero) in the pages built
        // from this data.
        p.m_bBlackIs1 = true;
        BSE::CObjectPtr<BSE::CCCITTFaxEncodeFilter> e(new BSE::CCCITTFaxEncodeFilter(sink, p, nullptr));
        const std::size_t row = static_cast<std::size_t>((width + 7) / 8);
        for (int y = 0; y < height; ++y) {
            Bytes bits(row, 0);
            // Rows 4 to 11 set byte 1, which is columns 8 to 15, giving an 8 x 8 square. The width
            // must be at least 9 so that a second byte exists in the row.
            if (y > 3 && y < 12)
                bits[1] = 0xFF;
            e->Write(bits.data(), row);
        }
    }
    // The encoder lives only in the inner block, so it is released before the sink is rewound and
    // read.
    sink->Reset();
    return tifftest::ReadAll(sink);
}

Bytes Jpeg(int width, int height, int components) {
    BSE::CObjectPtr<BSE::CMemoryStream> sink(new BSE::CMemoryStream());
    {
        BSE::CDCTParameters p;
        p.m_iWidth = width;
        p.m_iHeight = height;
        p.m_iComponents = components;
        p.m_iColorSpace = components == 1 ? BSE::eDCTGray : BSE::eDCTRGB;
        // Three components are stored as YCbCr, which is why the page test expects that
        // photometric. Gray data has nothing to transform.
        p.m_iColorTransform = components == 3 ? 1 : 0;
        BSE::CObjectPtr<BSE::CDCTEncodeFilter> e(new BSE::CDCTEncodeFilter(sink, p, nullptr));
        // A flat value of 0x80 becomes zero after the level shift of JPEG, so quantisation loses
        // nothing and the decoded samples can be compared exactly.
        Bytes row(static_cast<std::size_t>(width * components), 0x80);
        for (int y = 0; y < height; ++y)
            e->Write(row.data(), row.size());
    }
    sink->Reset();
    return tifftest::ReadAll(sink);
}

// The document is handed back through the second parameter because the page is a plain pointer
// that callers do not release. They must keep the document for as long as they use the page.
TIFF::CPage* FirstPage(const CTiffBuilder& b, BSE::CObjectPtr<TIFF::CDocument>& doc) {
    doc = b.Open();
    return doc->GetPage(1);
}

TEST(TiffEncodedStream, GroupFourPassThrough) {
    const Bytes g4 = G4(32, 16);
    ASSERT_FALSE(g4.empty());
    {
        CTiffBuilder b;
        // One strip holds the whole page and its rows match the height, so the stored bytes can be
        // given out unchanged.
        b.AddIFD(b.Image(32, 16, 1, 1, 0, g4, 4));
        BSE::CObjectPtr<TIFF::CDocument> doc;
        TIFF::CPage* page = FirstPage(b, doc);
        ASSERT_NE(page, nullptr);
        StreamPtr s;
        s.Attach(page->GetEncodedStream());
        ASSERT_TRUE(s);
        EXPECT_EQ(tifftest::ReadAll(s), g4);
    }
    {
        // Data that decode to fewer rows than the page has.
        CTiffBuilder b;
        // The data holds 16 rows but the page declares 40. Passing it on would hand the receiver
        // an image shorter than its stated height, so no stream is returned.
        b.AddIFD(b.Image(32, 40, 1, 1, 0, g4, 4));
        BSE::CObjectPtr<TIFF::CDocument> doc;
        StreamPtr s;
        s.Attach(FirstPage(b, doc)->GetEncodedStream());
        EXPECT_TRUE(s.IsNull());
    }
    {
        // Two strips.
        CTiffBuilder b;
        // Fields are replaced by position, so this relies on Image placing StripOffsets (273) at
        // index 5 and StripByteCounts (279) at index 8. Both strips use the same sound data, which
        // leaves the number of strips as a reason for refusal.
        std::vector<SField> f = b.Image(32, 16, 1, 1, 0, g4, 4);
        const std::uint32_t at = b.AddData(g4);
        f[5] = b.Longs(273, {at, at});
        f[8] = b.Longs(279, {static_cast<std::uint32_t>(g4.size()), static_cast<std::uint32_t>(g4.size())});
        b.AddIFD(f);
        BSE::CObjectPtr<TIFF::CDocument> doc;
        StreamPtr s;
        s.Attach(FirstPage(b, doc)->GetEncodedStream());
        EXPECT_TRUE(s.IsNull());
    }
    {
        // Uncompressed data are never passed through.
        CTiffBuilder b;
        b.AddIFD(b.Image(8, 1, 8, 1, 1, Bytes(8, 1)));
        BSE::CObjectPtr<TIFF::CDocument> doc;
        StreamPtr s;
        s.Attach(FirstPage(b, doc)->GetEncodedStream());
        EXPECT_TRUE(s.IsNull());
    }
}

TEST(TiffEncodedStream, JpegPages) {
    const Bytes gray = Jpeg(16, 8, 1);
    {
        // Without SamplesPerPixel the sample count comes from the JPEG header.
        CTiffBuilder b;
        // Photometric 2 (RGB) cannot hold for a single component. Once the JPEG header has
        // supplied the sample count of 1, the page must report gray.
        std::vector<SField> f = b.Image(16, 8, 8, 1, 2, gray, 7);
        f.erase(f.begin() + 6);  // SamplesPerPixel
        b.AddIFD(f);
        BSE::CObjectPtr<TIFF::CDocument> doc;
        TIFF::CPage* page = FirstPage(b, doc);
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(page->GetSamplesPerPixel(), 1);
        EXPECT_EQ(page->GetPhotometric(), TIFF::ePhotometricBlackIsZero);
        StreamPtr s;
        s.Attach(page->GetEncodedStream());
        ASSERT_TRUE(s);
        EXPECT_EQ(tifftest::ReadAll(s), gray);
        s.Attach(page->GetSamplesStream());
        // 16 x 8 gray pixels decode to 128 bytes, all equal to the flat input value.
        EXPECT_EQ(tifftest::ReadAll(s), Bytes(16 * 8, 0x80));
    }
    {
        const Bytes rgb = Jpeg(16, 8, 3);
        CTiffBuilder b;
        // The field list is built with one sample and that field is then removed, so the 3
        // expected below can only come from the JPEG header.
        std::vector<SField> f = b.Image(16, 8, 8, 1, 6, rgb, 7);
        f.erase(f.begin() + 6);
        b.AddIFD(f);
        BSE::CObjectPtr<TIFF::CDocument> doc;
        TIFF::CPage* page = FirstPage(b, doc);
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(page->GetSamplesPerPixel(), 3);
        EXPECT_EQ(page->GetPhotometric(), TIFF::ePhotometricYCbCr);
    }
    {
        // With JPEGTables the data are abbreviated: no pass-through.
        CTiffBuilder b;
        std::vector<SField> f = b.Image(16, 8, 8, 1, 1, gray, 7);
        f.push_back(b.At(TIFF::eTagJPEGTables, TIFF::eTypeUndefined, 8, b.AddData(Bytes{0xFF, 0xD8, 0xFF, 0xD9})));
        b.AddIFD(f);
        BSE::CObjectPtr<TIFF::CDocument> doc;
        StreamPtr s;
        s.Attach(FirstPage(b, doc)->GetEncodedStream());
        EXPECT_TRUE(s.IsNull());
    }
    {
        // Extra samples: no pass-through.
        CTiffBuilder b;
        // The page declares two samples per pixel, one of them an extra of type 2 (unassociated
        // alpha), while the JPEG data holds a single component.
        std::vector<SField> f = b.Image(16, 8, 8, 2, 1, gray, 7);
        f.push_back(b.Short(TIFF::eTagExtraSamples, 2));
        b.AddIFD(f);
        BSE::CObjectPtr<TIFF::CDocument> doc;
        StreamPtr s;
        s.Attach(FirstPage(b, doc)->GetEncodedStream());
        EXPECT_TRUE(s.IsNull());
    }
}

TEST(TiffImageCopy, CopiesAttributesAndData) {
    const Bytes g4 = G4(32, 16);
    CTiffBuilder b;
    std::vector<SField> f = b.Image(32, 16, 1, 1, 0, g4, 4);
    f.push_back(b.Rational(TIFF::eTagXResolution, 300, 1));
    f.push_back(b.Rational(TIFF::eTagYResolution, 200, 1));
    b.AddIFD(f);
    BSE::CObjectPtr<TIFF::CDocument> doc;
    TIFF::CPage* page = FirstPage(b, doc);
    ASSERT_NE(page, nullptr);
    // The copy is made with no document of its own, so everything checked below has to come from
    // the source page.
    BSE::CObjectPtr<TIFF::CImage> copy(new TIFF::CImage(nullptr));
    // With false the stored data is taken over in its compressed form, so the compression stays
    // Group 4 and nothing needs encoding.
    ASSERT_TRUE(copy->CopyFrom(page, false));
    EXPECT_FALSE(copy->SamplesNeedEncoding());
    EXPECT_EQ(copy->GetWidth(), 32);
    EXPECT_EQ(copy->GetCompression(), TIFF::eCompressionCCITTT6);
    EXPECT_DOUBLE_EQ(copy->GetXResolution(), 300);
    // This test adds no resolution unit; 2 means inch, the default that TIFF gives for the tag.
    EXPECT_EQ(copy->GetResolutionUnit(), 2);
    EXPECT_EQ(tifftest::ReadAll(copy->GetDataStream()), g4);
    // The same object is filled a second time, now with decoded samples, so CopyFrom has to
    // replace the earlier data and state.
    ASSERT_TRUE(copy->CopyFrom(page, true));
    EXPECT_TRUE(copy->SamplesNeedEncoding());
    // 32 one-bit pixels take 4 bytes per row, and 16 rows make 64 bytes.
    EXPECT_EQ(tifftest::ReadAll(copy->GetDataStream()).size(), 4u * 16u);
    EXPECT_FALSE(copy->CopyFrom(nullptr, true));
}

} // namespace
