// Image import from codecs and export into codecs and image files.
#include <gtest/gtest.h>

#include "../filters/image_test_util.h"
#include "codec_test_util.h"
#include "images/codecs/codecjpeg.h"
#include "images/codecs/codecpng.h"
#include "images/object/image.h"
#include "pdf/objects/streamobjects.h"
#include "streams/dct.h"

using codectest::CMemoryCodec;
using codectest::CRecorder;
using codectest::Input;
using codectest::ReadStream;
using imagetest::Array;
using imagetest::Bytes;
using imagetest::Int;
using imagetest::Name;
using imagetest::Real;
using imagetest::Str;

namespace {

// Checks how image objects are filled from codecs and written back to them. Import opens a memory
// codec over a given picture, lets CImage::ImportFromCodec fill a new indirect object and returns
// that object, which the tests wrap in a CImage to look at its colour space, samples and masks.
// PngFile and JpegFile encode real files for the tests that go through ImportFromStream.
// ImageExport derives from the fixture and runs the other way: it sends images built by m_doc
// through ExportToCodec and compares the rows the memory codec collected in m_written.
class ImageImport : public ::testing::Test {
protected:
    imagetest::CTestDocument m_doc;
    PDF::CObjectPtr NewObject() { return m_doc.Document().GetFile()->CreateIndirectObject(0, 0, 3); }
    // Imports image 1 of a memory codec into a new image object.
    PDF::CObjectPtr Import(const CMemoryCodec::SImage& s, bool* pResult = nullptr) {
        // The pixels come from s, as the one-byte stream holds no picture. The codec must be open
        // and have read image 1 before ImportFromCodec, which works on the codec's current image.
        CMemoryCodec codec(nullptr, {s});
        EXPECT_TRUE(codec.Open(Input({'M'}).Get()) && codec.ReadImage(1));
        PDF::CObjectPtr p = NewObject();
        PDF::CImage image(p);
        const bool bOK = image.ImportFromCodec(&codec);
        // Without pResult a failed import fails the test. With it the caller judges the result,
        // and the object is returned either way so that what a failed import left behind can be
        // examined.
        if (pResult != nullptr)
            *pResult = bOK;
        else
            EXPECT_TRUE(bOK);
        return p;
    }
    // Gives the family number, then a slash and the base family, then the lookup bytes in decimal.
    // "7/0 10 200" is an Indexed space over DeviceGray with the two entries 10 and 200. The
    // numbers are enum values, so renumbering the families changes the expected strings.
    static std::string ColorSpaceText(PDF::CImage& image) {
        PDF::CColorSpace* pCS = image.GetColorSpace();
        if (pCS == nullptr)
            return "none";
        std::string s = std::to_string(pCS->GetFamily());
        if (pCS->GetBase() != nullptr)
            s += "/" + std::to_string(pCS->GetBase()->GetFamily());
        size_t n = 0;
        const unsigned char* p = pCS->GetLookupBytes(n);
        for (size_t i = 0; p != nullptr && i < n; ++i)
            s += " " + std::to_string(p[i]);
        return s;
    }
    static Bytes Samples(PDF::CImage& image) { return ReadStream(image.GetSampleStream()); }
};

CMemoryCodec::SImage Palette(int bits, Bytes palette, std::vector<Bytes> rows, int w) {
    CMemoryCodec::SImage s;
    // The height is taken from rows here, before the next statement moves rows away; after the
    // move the count would be lost.
    s.w = w, s.h = static_cast<int>(rows.size()), s.bits = bits, s.type = PDF::eCodecPalette;
    s.palette = std::move(palette), s.rows = std::move(rows);
    return s;
}

TEST_F(ImageImport, PalettesBecomeGrayOrIndexedSpaces) {
    struct Case {
        Bytes palette;
        std::string colorspace;
    } cases[] = {
        {{0, 0, 0, 255, 255, 255}, "0"},                   // black, white: DeviceGray
        {{255, 255, 255, 0, 0, 0}, "7/0 255 0"},           // white, black: one byte an entry
        {{10, 10, 10, 200, 200, 200}, "7/0 10 200"},       // gray entries only
        {{0, 0, 0, 255, 0, 0}, "7/1 0 0 0 255 0 0"},       // one coloured entry keeps RGB
    };
    for (const Case& c : cases) {
        // 0x40 is 01000000, so the two pixels have the indices 0 and 1. The byte must come through
        // unchanged in each case, because only the colour space differs. With black at 0 and white
        // at 1 the index already is the DeviceGray sample; with the entries swapped it would show
        // inverted, so the lookup table stays.
        PDF::CImage image(Import(Palette(1, c.palette, {{0x40}}, 2)));
        EXPECT_EQ(ColorSpaceText(image), c.colorspace);
        EXPECT_EQ(image.GetBitsPerComponent(), 1);
        EXPECT_EQ(Samples(image), (Bytes{0x40}));
    }
}

TEST_F(ImageImport, APaletteWithoutEntriesFails) {
    CMemoryCodec::SImage s = Palette(8, {}, {{0}}, 1);
    // Starts as true, so that the false expected below can only come from the import.
    bool bOK = true;
    PDF::CImage image(Import(s, &bOK));
    EXPECT_FALSE(bOK);
    // The failed import must not leave a ColorSpace entry in the object.
    EXPECT_EQ(PDF::CObjectPtr(image.GetObject()->operator[]("ColorSpace")).IsNull(), true);
}

TEST_F(ImageImport, TransparentIndexGivesAStencilMaskAndAlphaASoftMask) {
    CMemoryCodec::SImage s = Palette(8, {1, 2, 3, 4, 5, 6}, {{1, 0, 1}}, 3);
    s.transparent = 1;
    PDF::CImage image(Import(s));
    PDF::CImage mask(image.GetMask());
    ASSERT_FALSE(mask.IsNull());
    EXPECT_TRUE(mask.IsImageMask());
    EXPECT_EQ(mask.GetBitsPerComponent(), 1);
    // The row 1, 0, 1 with index 1 transparent gives the bits 101, padded with zeros to 10100000,
    // which is 0xA0. A set bit in an explicit mask means that the pixel is not painted.
    EXPECT_EQ(ReadStream(mask.GetSampleStream()), (Bytes{0xA0}));

    CMemoryCodec::SImage rgba;
    // Each pixel is four bytes with alpha last. The import must split them: 1 2 3 and 4 5 6 go to
    // the image, 9 and 255 to the soft mask.
    rgba.w = 2, rgba.h = 1, rgba.components = 4, rgba.type = PDF::eCodecRGBAlpha, rgba.rows = {{1, 2, 3, 9, 4, 5, 6, 255}};
    PDF::CImage withAlpha(Import(rgba));
    EXPECT_EQ(Samples(withAlpha), (Bytes{1, 2, 3, 4, 5, 6}));
    PDF::CImage smask = withAlpha.GetSMask();
    ASSERT_FALSE(smask.IsNull());
    EXPECT_EQ(smask.GetColorSpace()->GetFamily(), DOC::eFamilyDeviceGray);
    EXPECT_EQ(ReadStream(smask.GetSampleStream()), (Bytes{9, 255}));
    EXPECT_TRUE(PDF::CObjectPtr(smask.GetObject()->operator[]("Matte")).IsNull());
    EXPECT_EQ(withAlpha.GetCompressionType(), 0); // stored unfiltered, compressed later

    // For colours already multiplied by alpha the soft mask must carry a Matte entry, which tells
    // a viewer to undo the blending. Without the flag, as above, there must be none, or the
    // colours would be changed wrongly.
    rgba.premultiplied = true;
    PDF::CImage premultiplied(Import(rgba));
    double matte[32];
    int nMatte = 0;
    ASSERT_TRUE(premultiplied.GetSMask().GetMatte(matte, nMatte));
    EXPECT_EQ(nMatte, 3);
    // Colour components are not negative, so a sum of zero means that all three are zero: the
    // matte is black.
    EXPECT_EQ(matte[0] + matte[1] + matte[2], 0);
}

TEST_F(ImageImport, ColourTypesWithoutAnImportFail) {
    CMemoryCodec::SImage lab;
    // The row has the three bytes that one pixel of three components needs, which leaves the
    // colour type as the reason for the refusal.
    lab.w = 1, lab.h = 1, lab.components = 3, lab.type = PDF::eCodecLab, lab.rows = {{1, 2, 3}};
    bool bOK = true;
    Import(lab, &bOK);
    EXPECT_FALSE(bOK);
}

// Each row must hold w * components bytes, as WriteRow gets only a pointer. The properties are set
// before BeginImage, and the bytes are taken after Close, when the codec has finished the file. No
// resolution is set.
Bytes PngFile(int type, int components, int w, const std::vector<Bytes>& rows) {
    PDF::CCodecPNG codec(nullptr);
    BSE::CObjectPtr<BSE::CMemoryStream> pOut(new BSE::CMemoryStream());
    codec.Create(pOut.Get());
    codec.SetWidth(w), codec.SetHeight(static_cast<int>(rows.size())), codec.SetBitsPerComponent(8);
    codec.SetComponents(components), codec.SetColorType(type);
    EXPECT_TRUE(codec.BeginImage());
    for (size_t y = 0; y < rows.size(); ++y)
        codec.WriteRow(static_cast<int>(y), rows[y].data());
    codec.EndImage();
    codec.Close();
    return codectest::Contents(pOut.Get());
}

Bytes JpegFile(int type, int components, int w, int h, double res) {
    PDF::CCodecJPEG codec(nullptr);
    BSE::CObjectPtr<BSE::CMemoryStream> pOut(new BSE::CMemoryStream());
    codec.Create(pOut.Get());
    codec.SetWidth(w), codec.SetHeight(h), codec.SetBitsPerComponent(8), codec.SetComponents(components);
    codec.SetColorType(type), codec.SetResolutionX(res), codec.SetResolutionY(res);
    EXPECT_TRUE(codec.BeginImage());
    Bytes row(static_cast<size_t>(w * components));
    // A ramp that wraps at 256: byte 47 is 235, byte 52 is 260 and becomes 4. JPEG is lossy, so
    // the tests compare encoded bytes and never these samples.
    for (size_t i = 0; i < row.size(); ++i)
        row[i] = static_cast<unsigned char>(i * 5);
    for (int y = 0; y < h; ++y)
        codec.WriteRow(y, row.data());
    codec.EndImage();
    codec.Close();
    return codectest::Contents(pOut.Get());
}

TEST_F(ImageImport, FromStreamPngIsFlateAndCleanJpegPassesThrough) {
    PDF::CObjectPtr p = NewObject();
    PDF::CImage png(p);
    Bytes file = PngFile(PDF::eCodecRGB, 3, 2, {{1, 2, 3, 4, 5, 6}});
    ASSERT_TRUE(png.ImportFromStream(imagetest::Source(file).Get()));
    EXPECT_STREQ(PDF::CObjectPtr(p->operator[]("Filter"))->GetName(), "FlateDecode");
    EXPECT_EQ(Samples(png), (Bytes{1, 2, 3, 4, 5, 6}));
    // PngFile sets no resolution, so the import falls back to 96.
    EXPECT_DOUBLE_EQ(png.GetResolutionX(), 96);

    struct Case {
        int type, components;
        const char* parms;  // ColorTransform written, or null
        bool decode;        // inverting Decode array
    } cases[] = {{PDF::eCodecRGB, 3, nullptr, false}, {PDF::eCodecGray, 1, nullptr, false}, {PDF::eCodecCMYK, 4, nullptr, true}};
    for (const Case& c : cases) {
        const Bytes jpeg = JpegFile(c.type, c.components, 16, 16, 150);
        PDF::CObjectPtr q = NewObject();
        PDF::CImage image(q);
        ASSERT_TRUE(image.ImportFromStream(imagetest::Source(jpeg).Get()));
        EXPECT_STREQ(PDF::CObjectPtr(q->operator[]("Filter"))->GetName(), "DCTDecode");
        // The JPEG data are stored as they are, so inverted CMYK samples cannot be corrected in
        // the data; the Decode array does it when the image is read.
        EXPECT_EQ(PDF::CObjectPtr(q->operator[]("Decode")).IsNull(), !c.decode);
        EXPECT_TRUE(PDF::CObjectPtr(q->operator[]("DecodeParms")).IsNull());
        // JFIF carries the density; CMYK data have none and take the default.
        EXPECT_DOUBLE_EQ(image.GetResolutionX(), c.components == 4 ? 96 : 150) << c.components;
        // The stored data are the file's (it carries no metadata but JFIF or Adobe).
        BSE::CObjectPtr<BSE::IBasicStream<unsigned char>> pRaw(q->GetStream());
        // GetStream gives the encoded data, not samples as GetSampleStream does. A JPEG file
        // starts with the byte 0xFF.
        Bytes stored = ReadStream(pRaw.Get());
        EXPECT_GT(stored.size(), 100u);
        EXPECT_EQ(stored[0], 0xFF);
    }
}

TEST_F(ImageImport, JpegColourTransformParameters) {
    // An RGB JPEG stored without colour transform (Adobe transform 0) and a CMYK one with
    // YCCK (Adobe transform 2), told apart by the encoder's settings.
    struct Case {
        // PDF assumes a transform for three components and none for four, so the entry is needed
        // only where the file differs. Transform 0 with three components needs 0 and transform 1
        // with four needs 1; the other two cases match the default and get no DecodeParms.
        int transform, components;
        int expected; // -1: no DecodeParms
    } cases[] = {{0, 3, 0}, {1, 3, -1}, {1, 4, 1}, {0, 4, -1}};
    for (const Case& c : cases) {
        BSE::CDCTParameters p;
        p.m_iWidth = 16, p.m_iHeight = 16, p.m_iComponents = c.components;
        p.m_iColorSpace = c.components == 3 ? BSE::eDCTRGB : BSE::eDCTCMYK;
        p.m_iColorTransform = c.transform;
        BSE::CObjectPtr<BSE::CMemoryStream> pOut(new BSE::CMemoryStream());
        {
            // Nothing closes the encoder explicitly. The inner block releases it before pOut is
            // read, so that the JPEG data are complete by then.
            BSE::CObjectPtr<BSE::CDCTEncodeFilter> pEncoder(new BSE::CDCTEncodeFilter(pOut.Get(), p, nullptr));
            ASSERT_TRUE(pEncoder->IsValid());
            Bytes row(static_cast<size_t>(16 * c.components), 90);
            for (int y = 0; y < 16; ++y)
                pEncoder->WriteAll(row.data(), row.size());
        }
        PDF::CObjectPtr q = NewObject();
        PDF::CImage image(q);
        ASSERT_TRUE(image.ImportFromStream(imagetest::Source(codectest::Contents(pOut.Get())).Get()));
        EXPECT_STREQ(PDF::CObjectPtr(q->operator[]("Filter"))->GetName(), "DCTDecode");
        PDF::CObjectPtr parms = q->operator[]("DecodeParms");
        if (c.expected < 0) {
            EXPECT_TRUE(parms.IsNull()) << c.transform << " " << c.components;
        } else {
            ASSERT_FALSE(parms.IsNull()) << c.transform << " " << c.components;
            EXPECT_EQ(PDF::CObjectPtr(parms->operator[]("ColorTransform"))->GetIntegerValue(), c.expected);
        }
    }
}

// Export ---------------------------------------------------------------------------------

class ImageExport : public ImageImport {
protected:
    // Exports into a memory codec of the given format name; the rows written.
    CMemoryCodec* Export(PDF::CImage& image, const char* szFormat) {
        // Each call replaces the codec, so a pointer returned by an earlier Export is dangling
        // afterwards. Check the rows of one export before starting the next.
        m_pCodec = std::make_unique<CMemoryCodec>();
        // The name must be set before ExportToCodec, because the export chooses by format: CMYK
        // stays CMYK for "TIFF" but not for "PNG".
        m_pCodec->m_szName = szFormat;
        BSE::CObjectPtr<BSE::CMemoryStream> pOut(new BSE::CMemoryStream());
        EXPECT_TRUE(m_pCodec->Create(pOut.Get()));
        EXPECT_TRUE(image.ExportToCodec(m_pCodec.get()));
        return m_pCodec.get();
    }
    // Owns the codec whose address Export returns, and so keeps m_written readable until the next
    // Export or the end of the test.
    std::unique_ptr<CMemoryCodec> m_pCodec;
};

TEST_F(ImageExport, CMYKBecomesRGBExceptForCodecsThatKeepIt) {
    PDF::CImage image(m_doc.Image(1, 1, 8, Name("DeviceCMYK"), Bytes{0, 0, 0, 0}));
    CMemoryCodec* png = Export(image, "PNG");
    ASSERT_EQ(png->m_written.size(), 1u);
    // Four zero bytes mean no ink, which is white: 255 in each of R, G and B.
    EXPECT_EQ(png->m_written[0], (Bytes{255, 255, 255}));
    CMemoryCodec* tiff = Export(image, "TIFF");
    EXPECT_EQ(tiff->m_written[0], (Bytes{0, 0, 0, 0}));
}

TEST_F(ImageExport, IndexedImagesWriteTheirPalette) {
    // 0x1B is 00 01 10 11, so the four pixels have the indices 0 to 3. The palette ends at 1, yet
    // the packed byte must be written unchanged: indices are neither expanded nor clamped.
    PDF::CImage image(m_doc.Image(4, 1, 2, Array({Name("Indexed"), Name("DeviceRGB"), Int(1), Str({255, 0, 0, 0, 0, 255})}), Bytes{0x1B}));
    CMemoryCodec* codec = Export(image, "PNG");
    ASSERT_EQ(codec->m_written.size(), 1u);
    EXPECT_EQ(codec->m_written[0], (Bytes{0x1B}));
    EXPECT_EQ(codec->m_nBeginImage, 1);
}

TEST_F(ImageExport, IndexedImageWithASoftMaskWritesRGBAndAlpha) {
    PDF::CObjectPtr smask = m_doc.Image(2, 1, 8, Name("DeviceGray"), Bytes{7, 200});
    PDF::CImage image(m_doc.Image(2, 1, 8, Array({Name("Indexed"), Name("DeviceRGB"), Int(1), Str({255, 0, 0, 0, 0, 255})}), Bytes{1, 0}));
    image.SetSMask(smask);
    CMemoryCodec* codec = Export(image, "PNG");
    ASSERT_EQ(codec->m_written.size(), 1u);
    // Alpha stands beside the colour in each pixel, so the indices are looked up: 1 is blue with
    // alpha 7, 0 is red with alpha 200.
    EXPECT_EQ(codec->m_written[0], (Bytes{0, 0, 255, 7, 255, 0, 0, 200}));
}

TEST_F(ImageExport, SeparationImageWithASoftMaskWritesRGBAndAlpha) {
    // /Separation /Spot /DeviceRGB { 1 exch sub dup dup }... as a sampled function: tint 0 white.
    PDF::CObjectPtr fn(new PDF::CDictionaryObject());
    // An exponential function with N of 1 runs linearly from C0 to C1. Tint 0 gives 1 1 1, white,
    // and tint 1 (sample 255) gives 1 0 0, red.
    fn->AddEntry("FunctionType", Int(2));
    fn->AddEntry("Domain", Array({Int(0), Int(1)}));
    fn->AddEntry("C0", Array({Int(1), Int(1), Int(1)}));
    fn->AddEntry("C1", Array({Int(1), Int(0), Int(0)}));
    fn->AddEntry("N", Int(1));
    PDF::CObjectPtr smask = m_doc.Image(2, 1, 8, Name("DeviceGray"), Bytes{10, 20});
    PDF::CImage image(m_doc.Image(2, 1, 8, Array({Name("Separation"), Name("Spot"), Name("DeviceRGB"), fn}), Bytes{0, 255}));
    image.SetSMask(smask);
    CMemoryCodec* codec = Export(image, "PNG");
    ASSERT_EQ(codec->m_written.size(), 1u);
    const Bytes& row = codec->m_written[0];
    ASSERT_EQ(row.size(), 8u); // RGB and alpha, not gray
    EXPECT_EQ(row[3], 10);
    EXPECT_EQ(row[7], 20);
    // The colours pass through the tint function and a conversion, so they get some room for
    // rounding, whereas the alpha bytes above must be exact.
    EXPECT_GT(row[0], 240); // tint 0: white
    EXPECT_GT(row[4], 240); // tint 1: red
    EXPECT_LT(row[5], 15);
}

TEST_F(ImageExport, SixteenBitSamplesWithASoftMaskBecomeEightBits) {
    PDF::CObjectPtr smask = m_doc.Image(2, 1, 16, Name("DeviceGray"), Bytes{0x12, 0x34, 0xFF, 0xFF});
    PDF::CImage image(m_doc.Image(2, 1, 16, Name("DeviceGray"), Bytes{0xAB, 0xCD, 0x01, 0x02}));
    image.SetSMask(smask);
    CMemoryCodec* codec = Export(image, "PNG");
    ASSERT_EQ(codec->m_written.size(), 1u);
    const Bytes& row = codec->m_written[0];
    ASSERT_EQ(row.size(), 4u); // gray and alpha, 8 bits each
    // Samples are big-endian, so the first is 0xABCD. Keeping the high byte and scaling by
    // 255/65535 both land within 1 of 0xAB, and the tolerance admits either. 0xFFFF must give
    // exactly 255, or opaque pixels would turn slightly transparent.
    EXPECT_NEAR(row[0], 0xAB, 1);
    EXPECT_NEAR(row[1], 0x12, 1);
    EXPECT_NEAR(row[2], 0x01, 1);
    EXPECT_EQ(row[3], 0xFF);
}

TEST_F(ImageExport, ToStreamPassesStoredDctDataThroughOnlyAt72Dpi) {
    const Bytes jpeg = JpegFile(PDF::eCodecRGB, 3, 16, 16, 0);
    PDF::CObjectPtr p = m_doc.Image(16, 16, 8, Name("DeviceRGB"), jpeg);
    p->AddEntry("Filter", Name("DCTDecode"));
    // The samples were given encoded: make the object's data the JPEG bytes as stored.
    p->SetStreamObject(PDF::CObjectPtr(new PDF::CStreamObject(imagetest::Source(jpeg).Get())));
    PDF::CImage image(p);
    BSE::CObjectPtr<BSE::CMemoryStream> pOut(new BSE::CMemoryStream());
    // Three things hold together here: a lower-case JPEG extension, automatic compression and an
    // image with no resolution set. Only then are the stored bytes expected back unchanged; the
    // calls below alter one condition at a time.
    ASSERT_TRUE(image.ExportToStream(pOut.Get(), "out.jpeg", PDF::kCodecCompressionAutomatic));
    EXPECT_EQ(codectest::Contents(pOut.Get()), jpeg);
    // Upper case: the compression stays automatic, the JPEG codec encodes anew.
    BSE::CObjectPtr<BSE::CMemoryStream> pUpper(new BSE::CMemoryStream());
    ASSERT_TRUE(image.ExportToStream(pUpper.Get(), "out.JPG", PDF::kCodecCompressionAutomatic));
    EXPECT_NE(codectest::Contents(pUpper.Get()), jpeg);
    // The stored JPEG was made without a density of 300, so passing it through would lose the new
    // resolution. The image must be encoded again.
    image.SetResolutionX(300), image.SetResolutionY(300);
    BSE::CObjectPtr<BSE::CMemoryStream> pHigh(new BSE::CMemoryStream());
    ASSERT_TRUE(image.ExportToStream(pHigh.Get(), "out.jpg", PDF::kCodecCompressionAutomatic));
    const Bytes written = codectest::Contents(pHigh.Get());
    EXPECT_NE(written, jpeg);
    ASSERT_GT(written.size(), 20u);
    EXPECT_EQ(written[0], 0xFF);
    EXPECT_EQ(written[1], 0xD8);
    // No codec for the name.
    EXPECT_FALSE(image.ExportToStream(pHigh.Get(), "out.xyz", PDF::kCodecCompressionAutomatic));
    // A null name is answered with false, like an unknown extension.
    EXPECT_FALSE(image.ExportToStream(pHigh.Get(), nullptr, PDF::kCodecCompressionAutomatic));
}

TEST_F(ImageExport, PngRoundTripThroughAFile) {
    PDF::CObjectPtr smask = m_doc.Image(2, 2, 8, Name("DeviceGray"), Bytes{0, 50, 100, 255});
    PDF::CImage image(m_doc.Image(2, 2, 8, Name("DeviceRGB"), Bytes{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
    image.SetSMask(smask);
    BSE::CObjectPtr<BSE::CMemoryStream> pOut(new BSE::CMemoryStream());
    ASSERT_TRUE(image.ExportToStream(pOut.Get(), "x.png", PDF::kCodecCompressionAutomatic));
    PDF::CObjectPtr q = NewObject();
    PDF::CImage back(q);
    ASSERT_TRUE(back.ImportFromStream(imagetest::Source(codectest::Contents(pOut.Get())).Get()));
    EXPECT_EQ(Samples(back), (Bytes{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
    PDF::CImage backMask = back.GetSMask();
    ASSERT_FALSE(backMask.IsNull());
    EXPECT_EQ(ReadStream(backMask.GetSampleStream()), (Bytes{0, 50, 100, 255}));
    // PNG stores whole pixels per metre: 72 dpi is 2834.65, stored as 2835, which reads back as
    // about 72.009.
    EXPECT_NEAR(back.GetResolutionX(), 72, 0.05); // whole pixels per metre
}

} // namespace
