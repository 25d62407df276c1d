// Image preparation for OCR engines on images of PDFs written here: colour, depth and
// resolution conversions, the image handed to the engine and its bounds.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "images/object/image.h"
#include "ocr_image_pdf.h"
#include "ocr/ocrengine.h"
#include "ocr/pdf/ocrimagesource.h"
#include "pdf/content/contentparser.h"
#include "pdf/document/document.h"
#include "pdf/document/page.h"
#include "pdf/document/resources.h"
#include "pdf/objects/textstring.h"
#include "base/limits.h"
#include "streams/memorystream.h"
#include "../../base/trace_capture.h"

namespace {

// Opens a one-page PDF made in memory, takes its image and lets the tests prepare it for an OCR
// engine. A test describes the image with dictionary entries and raw samples, calls Source to give
// it a size in points, converts or limits it, and reads the pixels back through Copy. Resolution
// is never given directly: it follows from pixels and points, at 72 points to the inch. If opening
// fails, m_image stays null and Source returns false, which stops the test at its first assertion.
class CImageDoc {
public:
    CImageDoc(const std::string& entries, const std::string& samples) : m_pdf(ocrpdftest::ImagePdf(entries, samples)) {
        // Runs for each object, and some tests create two, so the call has to bear repetition.
        PDF::InstallContentServices();
        m_pStream = new BSE::CMemoryStream(reinterpret_cast<const unsigned char*>(m_pdf.data()), m_pdf.size());
        m_bOpen = m_document.Open(m_pStream.Get(), PDF::CTextString(), false);
        if (m_bOpen) {
            PDF::CPage page(m_document.GetPageTree()->GetPage(1));
            PDF::CResources resources(page.GetResourcesDict());
            // The name must match the one that ImagePdf writes into the page's resources.
            m_image = PDF::CImage(resources.GetXObject(&m_document, "Im1"));
        }
    }
    // The source shown with the size in points.
    bool Source(PDF::COcrImageSource& source, double w, double h) {
        return m_bOpen && !m_image.IsNull() && source.InitWithSize(m_image, &m_document, w, h);
    }

    // Declared ahead of the stream and the document, so it is destroyed after them and the bytes
    // under the stream stay valid for as long as either exists.
    std::string m_pdf;
    BSE::CObjectPtr<BSE::CMemoryStream> m_pStream;
    // The cast gives the null a type, so that it selects the constructor taking an error context.
    PDF::CDocument m_document{static_cast<BSE::IErrorContext*>(nullptr)};
    PDF::CImage m_image;
    bool m_bOpen = false;
};

// Returns whole rows with their padding, so a bitonal image 30 pixels wide gives 4 bytes a row. It
// uses EXPECT because ASSERT cannot be used in a function that returns a value, and the null check
// keeps a failed copy from being read.
std::vector<unsigned char> Copy(PDF::COcrImageSource& source, TIFF::COCRImage& image) {
    EXPECT_TRUE(source.CopyToOcrImage(image));
    if (image.m_pSamples == nullptr)
        return {};
    return std::vector<unsigned char>(image.m_pSamples,
                                      image.m_pSamples + static_cast<size_t>(image.m_iBytesPerRow) * image.m_iHeight);
}

TEST(OcrImageSource, BitonalGrayPassesAndIndexedGoesThroughGray) {
    CImageDoc gray("/Width 8 /Height 2 /ColorSpace /DeviceGray /BitsPerComponent 1", std::string("\x0F\xF0", 2));
    PDF::COcrImageSource source;
    ASSERT_TRUE(gray.Source(source, 8, 2));
    EXPECT_TRUE(source.IsBitonal());
    ASSERT_TRUE(source.PrepareForOcr());
    // One-bit gray needs no conversion, so the flag stays clear and the bytes below come out
    // exactly as they went in.
    EXPECT_FALSE(source.m_bModified);
    TIFF::COCRImage image;
    EXPECT_EQ(Copy(source, image), (std::vector<unsigned char>{0x0F, 0xF0}));
    EXPECT_EQ(image.m_iBitsPerPixel, 1);

    // Index 0 black, 1 white: through 8-bit gray back to one bit with the same pixels.
    CImageDoc indexed("/Width 8 /Height 1 /ColorSpace [/Indexed /DeviceRGB 1 <000000FFFFFF>] /BitsPerComponent 1",
                      std::string("\x3C", 1));
    PDF::COcrImageSource palette;
    ASSERT_TRUE(indexed.Source(palette, 8, 1));
    EXPECT_TRUE(palette.IsIndexed());
    EXPECT_TRUE(palette.IsBitonal());
    ASSERT_TRUE(palette.PrepareForOcr());
    // Unlike plain gray, the palette image is converted, although its pixels end up the same.
    EXPECT_TRUE(palette.m_bModified);
    EXPECT_TRUE(palette.IsGray());
    EXPECT_TRUE(palette.IsBitonal());
    TIFF::COCRImage out;
    EXPECT_EQ(Copy(palette, out), (std::vector<unsigned char>{0x3C}));
    EXPECT_EQ(out.m_iBitsPerPixel, 1);
}

TEST(OcrImageSource, CmykToRgbAndSixteenBitGrayToEight) {
    // One white pixel and one with full black ink. The length has to be given, because a string
    // built from the literal alone would end at the first zero byte.
    CImageDoc cmyk("/Width 2 /Height 1 /ColorSpace /DeviceCMYK /BitsPerComponent 8",
                   std::string("\x00\x00\x00\x00\x00\x00\x00\xFF", 8));
    PDF::COcrImageSource source;
    ASSERT_TRUE(cmyk.Source(source, 2, 1));
    ASSERT_TRUE(source.PrepareForOcr());
    TIFF::COCRImage image;
    const std::vector<unsigned char> rgb = Copy(source, image);
    EXPECT_EQ(image.m_iBitsPerPixel, 24);
    ASSERT_EQ(rgb.size(), 6u);
    // Bounds instead of exact values leave room for differences in the colour conversion.
    EXPECT_GT(rgb[0], 240);
    EXPECT_LT(rgb[3] + rgb[4] + rgb[5], 120);

    CImageDoc wide("/Width 2 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 16", std::string("\xFF\xFF\x80\x00", 4));
    PDF::COcrImageSource gray;
    ASSERT_TRUE(wide.Source(gray, 2, 1));
    ASSERT_TRUE(gray.PrepareForOcr());
    TIFF::COCRImage out;
    const std::vector<unsigned char> g = Copy(gray, out);
    EXPECT_EQ(out.m_iBitsPerPixel, 8);
    // The high byte of each sample remains: 0xFFFF becomes 0xFF and 0x8000 becomes 0x80.
    EXPECT_EQ(g, (std::vector<unsigned char>{0xFF, 0x80}));
}

TEST(OcrImageSource, ResolutionLimit) {
    // All samples are equal, so resampling cannot change them and a check of the first byte is
    // enough, whatever the new size.
    const std::string samples(40 * 60, '\x80');
    CImageDoc doc("/Width 40 /Height 60 /ColorSpace /DeviceGray /BitsPerComponent 8", samples);
    // Input resolutions and threshold, then the expected pixels and resolutions. Once the limit
    // applies, both axes go to 300, even one that was lower: 600 x 200 gives 40 * 300 / 600 = 20
    // and 60 * 300 / 200 = 90 pixels. In the two cases with one axis below 400 the average is
    // exactly 400. The threshold of -1 leaves the image as it is.
    struct SCase {
        double rx, ry, threshold;
        int w, h;
        double outX, outY;
    } cases[] = {
        {400, 600, 400, 30, 30, 300, 300}, {399, 399, 400, 40, 60, 399, 399}, {300, 500, 400, 40, 36, 300, 300},
        {400, 600, -1, 40, 60, 400, 600},  {600, 200, 400, 20, 90, 300, 300},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.rx) + " x " + std::to_string(c.ry));
        PDF::COcrImageSource source;
        // Turns the wanted resolution into a size in points: 40 pixels at 400 dpi are 7.2 points.
        ASSERT_TRUE(doc.Source(source, 40 * 72.0 / c.rx, 60 * 72.0 / c.ry));
        ASSERT_TRUE(source.LimitResolution(300, c.threshold));
        EXPECT_EQ(source.m_format.m_iWidth, c.w);
        EXPECT_EQ(source.m_format.m_iHeight, c.h);
        EXPECT_NEAR(source.m_dResX, c.outX, 0.01);
        EXPECT_NEAR(source.m_dResY, c.outY, 0.01);
        TIFF::COCRImage image;
        const std::vector<unsigned char> out = Copy(source, image);
        EXPECT_EQ(out.size(), static_cast<size_t>(c.w * c.h));
        EXPECT_EQ(out.empty() ? 0 : out[0], 0x80);
    }
    // A bitonal image stays bitonal.
    CImageDoc bits("/Width 40 /Height 60 /ColorSpace /DeviceGray /BitsPerComponent 1", std::string(5 * 60, '\xFF'));
    PDF::COcrImageSource source;
    // 7.2 points are a tenth of an inch, so this is 400 x 600 dpi as in the first case, and the
    // width again drops to 30.
    ASSERT_TRUE(bits.Source(source, 7.2, 7.2));
    ASSERT_TRUE(source.LimitResolution(300, 400));
    EXPECT_TRUE(source.IsBitonal());
    EXPECT_EQ(source.m_format.m_iWidth, 30);
    TIFF::COCRImage image;
    const std::vector<unsigned char> out = Copy(source, image);
    EXPECT_EQ(image.m_iBytesPerRow, 4);
    EXPECT_EQ(out[0], 0xFF);
}

TEST(OcrImageSource, PlacementAndBufferBounds) {
    CImageDoc doc("/Width 16 /Height 16 /ColorSpace /DeviceGray /BitsPerComponent 8", std::string(256, '\x10'));
    PDF::COcrImageSource source;
    ASSERT_TRUE(doc.Source(source, 32, 32));
    // 16 pixels over 32 points: 16 * 72 / 32 = 36.
    EXPECT_DOUBLE_EQ(source.m_dResX, 36);
    EXPECT_DOUBLE_EQ(source.m_dResY, 36);
    // Under a transformation: the unit square mapped to 32 x 16 points.
    PDF::COcrImageSource placed;
    // A quarter turn. The image's width runs along (0, 16) and is 16 points long, which gives 72
    // dpi, and its height along (-32, 0) gives 36. The shift by 100 has no influence.
    ASSERT_TRUE(placed.Init(doc.m_image, &doc.m_document, BSE::CTransformMatrix(0, 16, -32, 0, 100, 100)));
    EXPECT_DOUBLE_EQ(placed.m_dResX, 72);
    EXPECT_DOUBLE_EQ(placed.m_dResY, 36);
    // Must exist before the rejected calls, so that it records their messages.
    pdfa_test::CTraceCapture trace;
    // Each value is tried as width and as height, next to a valid 10 on the other side.
    for (double bad : {0.0, -3.0, std::numeric_limits<double>::infinity(), std::nan("")}) {
        PDF::COcrImageSource s;
        EXPECT_FALSE(doc.Source(s, bad, 10)) << bad;
        EXPECT_FALSE(doc.Source(s, 10, bad)) << bad;
    }
    EXPECT_TRUE(trace.Contains("Image not recognised"));
    // One byte less than the 16 * 16 = 256 the image decodes to. The source was set up before the
    // guard, so the failure comes from the copy. The call goes to the source directly because the
    // Copy helper expects success.
    BSE::CLimitGuard guard(BSE::ELimit::DecodedBytes, 255);
    TIFF::COCRImage image;
    EXPECT_FALSE(source.CopyToOcrImage(image));
}

} // namespace
