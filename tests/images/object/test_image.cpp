// The image object: attributes, samples, compression choice and classification, and the
// conversions in place.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "../filters/image_test_util.h"
#include "images/object/image.h"
#include "pdf/objects/filterfactory.h"
#include "streams/jpx.h"
#include "base/limits.h"

using namespace imagetest;

namespace {

// Images are small dictionaries with raw sample bytes, mostly built through m_doc and wrapped in
// PDF::CImage, which works on the dictionary it is given. Entries added or deleted after wrapping
// therefore change what the getters return, and many tests rely on this. Operations that rewrite
// the image are checked twice: through the attributes they leave in the dictionary and through the
// bytes read back with Samples. The expected bytes are small enough to work out by hand from the
// input. FilterName serves the tests that check which compression was chosen.
class ImageObject : public ::testing::Test {
protected:
    CTestDocument m_doc;
    // Resets the stream before reading, so a test may call this after something else has read from
    // the same image. A missing stream is recorded as a failure and gives an empty result, so the
    // test goes on to its next check instead of dereferencing null.
    Bytes Samples(PDF::CImage& image) {
        BSE::IBasicStream<unsigned char>* p = image.GetSampleStream();
        EXPECT_NE(p, nullptr);
        if (p == nullptr)
            return {};
        p->Reset();
        return ReadAll(p, 4096);
    }
    // Expects Filter to be a single name. An absent entry gives the text "none", so a string
    // comparison fails with a readable message and is not handed a null pointer.
    const char* FilterName(const PDF::CObjectPtr& p) {
        PDF::CObjectPtr f = p["Filter"];
        return f.IsNull() ? "none" : f->GetName();
    }
};

// The dictionary starts with only the short keys allowed in inline images, and each getter has to
// fall back to them.
TEST_F(ImageObject, AttributesFullAndAbbreviatedKeys) {
    PDF::CObjectPtr p(new PDF::CDictionaryObject());
    p->AddEntry("W", Int(7));
    p->AddEntry("H", Int(5));
    p->AddEntry("BPC", Int(4));
    p->AddEntry("IM", PDF::CObjectPtr(new PDF::CBooleanObject(true)));
    p->AddEntry("D", Array({Int(1), Int(0)}));
    PDF::CImage image(p);
    EXPECT_EQ(image.GetWidth(), 7);
    EXPECT_EQ(image.GetHeight(), 5);
    EXPECT_EQ(image.GetBitsPerComponent(), 4);
    EXPECT_TRUE(image.IsImageMask());
    EXPECT_FALSE(image.GetDecode().IsNull());
    // Both W (7) and Width (9) are now present and the full key wins. The image was built before
    // this entry was added, so the width has to be looked up at each call and not kept from
    // construction.
    p->AddEntry("Width", Int(9));
    EXPECT_EQ(image.GetWidth(), 9);
    // An image without a dictionary still answers its getters: width 0, one bit per component and
    // compression type 0.
    PDF::CImage none;
    EXPECT_EQ(none.GetWidth(), 0);
    EXPECT_EQ(none.GetBitsPerComponent(), 1);
    EXPECT_EQ(none.GetCompressionType(), 0);
}

// Covers images that lack ColorSpace or BitsPerComponent. The fallback is a one-component gray
// space and one bit, so callers get a usable space and not null.
TEST_F(ImageObject, ColourSpaceDefaultsToGray) {
    PDF::CImage mask(m_doc.Image(8, 1, 1, PDF::CObjectPtr(), Bytes{0xF0}));
    // A stencil mask has no colour space of its own, yet it has to count as bitonal so that the
    // 1-bit paths accept it.
    mask.GetObject()->AddEntry("ImageMask", PDF::CObjectPtr(new PDF::CBooleanObject(true)));
    ASSERT_NE(mask.GetColorSpace(), nullptr);
    EXPECT_EQ(mask.GetColorSpace()->GetFamily(), DOC::eFamilyDeviceGray);
    EXPECT_TRUE(mask.IsBitonal());
    PDF::CImage noSpace(m_doc.Image(8, 1, 8, PDF::CObjectPtr(), Bytes(8)));
    EXPECT_EQ(noSpace.GetColorSpace()->GetComponentCount(), 1);
    PDF::CImage noBits(m_doc.Image(8, 1, 1, Name("DeviceGray"), Bytes{0}));
    // With the entry gone the depth reads as 1. Together with the single gray component that makes
    // the image bitonal.
    noBits.GetObject()->DeleteEntry("BitsPerComponent");
    EXPECT_TRUE(noBits.IsBitonal());
}

// Decode is reduced to one yes or no for the whole image, taken from the first pair. In the last
// case only the red pair descends, but all three components are inverted: 10, 20, 30 become 245,
// 235, 225.
TEST_F(ImageObject, DecodeInvertsOnlyForDescendingFirstPair) {
    struct Case {
        PDF::CObjectPtr decode;
        bool inverted;
    } cases[] = {{Array({Int(1), Int(0)}), true}, {Array({Int(0), Int(1)}), false}, {PDF::CObjectPtr(), false},
                 {Array({Int(1), Int(0), Int(0), Int(1), Int(0), Int(1)}), true}};
    for (const Case& c : cases) {
        PDF::CImage image(m_doc.Image(1, 1, 8, Name("DeviceRGB"), Bytes{10, 20, 30}));
        // The null case adds no entry at all, so it tests an image without Decode and not one with
        // a null Decode.
        if (!c.decode.IsNull())
            image.GetObject()->AddEntry("Decode", c.decode);
        EXPECT_EQ(Samples(image), c.inverted ? (Bytes{245, 235, 225}) : (Bytes{10, 20, 30}));
    }
    PDF::CImage image(m_doc.Image(1, 1, 8, Name("DeviceGray"), Bytes{10}));
    image.GetObject()->AddEntry("Decode", Array({Int(1), Int(0)}));
    BSE::CObjectPtr<BSE::CMemoryStream> pNew(new BSE::CMemoryStream(Bytes{42}.data(), 1));
    // New samples are final values, so SetSamples has to drop the old Decode array. If it stayed,
    // the 42 would be inverted on reading and come back as 213.
    image.SetSamples(pNew, nullptr, nullptr);
    EXPECT_TRUE(image.GetDecode().IsNull());
    EXPECT_EQ(Samples(image), Bytes{42});
}

TEST_F(ImageObject, BytesPerRowInSixtyFourBits) {
    // Four components of 16 bits make 8 bytes a pixel, so a row needs 17179869176 bytes. In 32
    // bits that product would wrap to -8.
    PDF::CImage image(m_doc.Image(0x7FFFFFFF, 2, 16, Name("DeviceCMYK"), Bytes{}));
    EXPECT_EQ(image.GetBytesPerRow(), -1); // beyond the width limit, never wrapped
    EXPECT_EQ(image.GetDataSize(), -1);
    // Both limits have to be raised before the real size is returned: the width limit to 2^31,
    // just above 0x7FFFFFFF, and the buffer limit to 2^40, well above the row of almost 2^34
    // bytes.
    BSE::CLimitGuard guard(BSE::ELimit::ImageWidth, int64_t(1) << 31);
    BSE::CLimitGuard buffer(BSE::ELimit::BufferSize, int64_t(1) << 40);
    EXPECT_EQ(image.GetBytesPerRow(), int64_t(0x7FFFFFFF) * 8);
    // The raised limits are still in force here, so the -1 comes from the negative width itself
    // and not from a limit.
    PDF::CImage negative(m_doc.Image(-5, 2, 8, Name("DeviceGray"), Bytes{}));
    EXPECT_EQ(negative.GetBytesPerRow(), -1);
}

// GetMatte writes into an array of the caller that has room for 32 doubles, so a longer Matte has
// to be cut there or it would write past the end.
TEST_F(ImageObject, MatteTakesAtMostThirtyTwo) {
    PDF::CImage image(m_doc.Image(1, 1, 8, Name("DeviceGray"), Bytes{0}));
    PDF::CObjectPtr pArray(new PDF::CArrayObject());
    for (int i = 0; i < 40; ++i)
        pArray->Add(Real(i / 40.0));
    image.GetObject()->AddEntry("Matte", pArray);
    double values[32];
    int n = 0;
    ASSERT_TRUE(image.GetMatte(values, n));
    EXPECT_EQ(n, 32);
    // The last value is that of index 31, 0.775, which shows that the first 32 entries are kept in
    // order and the last 8 are dropped.
    EXPECT_DOUBLE_EQ(values[31], 31 / 40.0);
}

// The type depends on the whole filter chain. ASCII85 in front of DCT is looked through and gives
// 1, as it only wraps the bytes as text, while Flate in front of DCT gives 10, the same value as
// RunLength. The short names Fl, LZW and CCF have to be recognised like the full ones.
TEST_F(ImageObject, CompressionType) {
    struct Case {
        PDF::CObjectPtr filter, parms;
        int type;
    } cases[] = {
        {PDF::CObjectPtr(), PDF::CObjectPtr(), 0},
        {Array({Name("ASCII85Decode"), Name("DCTDecode")}), PDF::CObjectPtr(), 1},
        {Array({Name("FlateDecode"), Name("DCTDecode")}), PDF::CObjectPtr(), 10},
        {Array({Name("Fl")}), PDF::CObjectPtr(), 2},
        {Name("LZW"), PDF::CObjectPtr(), 3},
        {Name("JBIG2Decode"), PDF::CObjectPtr(), 7},
        {Name("JPXDecode"), PDF::CObjectPtr(), 8},
        {Name("RunLengthDecode"), PDF::CObjectPtr(), 10},
    };
    for (const Case& c : cases) {
        PDF::CObjectPtr p(new PDF::CDictionaryObject());
        if (!c.filter.IsNull())
            p->AddEntry("Filter", c.filter);
        EXPECT_EQ(PDF::CImage(p).GetCompressionType(), c.type);
    }
    // For CCITT data the sign of K selects the coding scheme: 4 gives type 5, 0 gives type 4 and
    // -1 gives type 6. Only the sign counts, not the size of K.
    for (int k : {4, 0, -1}) {
        PDF::CObjectPtr p(new PDF::CDictionaryObject()), parms(new PDF::CDictionaryObject());
        p->AddEntry("Filter", Name("CCF"));
        parms->AddEntry("K", Int(k));
        parms->AddEntry("BlackIs1", PDF::CObjectPtr(new PDF::CBooleanObject(true)));
        p->AddEntry("DecodeParms", parms);
        EXPECT_EQ(PDF::CImage(p).GetCompressionType(), k > 0 ? 5 : k == 0 ? 4 : 6);
        // BlackIs1 is found in the DecodeParms dictionary, whichever scheme K selects.
        EXPECT_TRUE(PDF::CImage(p).GetBlackIs1());
    }
}

// The matrix places the image on 144 by 72 units, at 72 units to the inch, so 2 by 1 inches. That
// makes 300 / 2 = 150 pixels an inch across and 150 / 1 = 150 down.
TEST_F(ImageObject, Resolution) {
    PDF::CImage image(m_doc.Image(300, 150, 8, Name("DeviceGray"), Bytes{}));
    const double m[6] = {144, 0, 0, 72, 0, 0};
    double x = 0, y = 0;
    EXPECT_DOUBLE_EQ(image.GetResolution(m, x, y, false), 150);
    EXPECT_DOUBLE_EQ(x, 150);
}

// The choice depends on size, depth and component count. RGB at 15 pixels wide gets Flate and at
// 16 by 16 gets DCT, so the boundary lies at 16 pixels. One-bit gray gets CCITT, and four-bit gray
// gets Flate because baseline DCT needs 8-bit samples.
TEST_F(ImageObject, DefaultCompressionChoices) {
    struct Case {
        int w, h, bits;
        const char* space;
        const char* filter;
    } cases[] = {
        {15, 100, 8, "DeviceRGB", "FlateDecode"}, {16, 16, 8, "DeviceRGB", "DCTDecode"},
        {20, 20, 1, "DeviceGray", "CCITTFaxDecode"}, {20, 20, 4, "DeviceGray", "FlateDecode"},
    };
    for (const Case& c : cases) {
        // The buffer is sized for three components whatever the space, so gray images get more
        // bytes than they need: the 1-bit case has 160 bytes where 60 would do. No case runs short
        // of samples.
        PDF::CImage image(m_doc.Image(c.w, c.h, c.bits, Name(c.space),
                                      Bytes(static_cast<size_t>((c.w * 3 * c.bits + 7) / 8 * c.h))));
        EXPECT_TRUE(image.SetDefaultCompression());
        EXPECT_STREQ(FilterName(image.GetObjectPtr()), c.filter) << c.w << " " << c.bits;
        // The decoder cannot work out these parameters from the data. Without Columns a reader
        // would assume the PDF default of 1728, and without K it would take the data for
        // one-dimensional coding.
        if (std::string(c.filter) == "CCITTFaxDecode") {
            PDF::CObjectPtr parms = image.GetObjectPtr()["DecodeParms"];
            ASSERT_FALSE(parms.IsNull());
            EXPECT_EQ(PDF::CObjectPtr(parms["K"])->GetIntegerValue(), -1);
            EXPECT_EQ(PDF::CObjectPtr(parms["Columns"])->GetIntegerValue(), c.w);
        }
    }
    // More than four components: Flate, the DCT encoder refuses them.
    PDF::CObjectPtr pDeviceN = Array({Name("DeviceN"), Array({Name("A"), Name("B"), Name("C"), Name("D"), Name("E")}),
                                      Name("DeviceCMYK"), Name("Identity")});
    PDF::CImage five(m_doc.Image(20, 20, 8, pDeviceN, Bytes(20 * 20 * 5)));
    // Checks that the DeviceN array was really understood as five components. Otherwise the Flate
    // result below could come from a failed colour space.
    ASSERT_NE(five.GetColorSpace(), nullptr);
    ASSERT_EQ(five.GetColorSpace()->GetComponentCount(), 5);
    five.SetDefaultCompression();
    EXPECT_STREQ(FilterName(five.GetObjectPtr()), "FlateDecode");
    // A filtered image keeps its data; its soft mask gets Flate.
    PDF::CImage smask(m_doc.Image(20, 20, 8, Name("DeviceGray"), Bytes(400)));
    PDF::CImage filtered(m_doc.Image(20, 20, 8, Name("DeviceGray"), Bytes(400)));
    filtered.GetObject()->AddEntry("Filter", Name("FlateDecode"));
    // The mask is handed over as its dictionary object, so the filter set on it while the outer
    // image is compressed shows up through smask as well.
    filtered.SetSMask(smask.GetObjectPtr());
    filtered.SetDefaultCompression();
    EXPECT_STREQ(FilterName(smask.GetObjectPtr()), "FlateDecode");
}

// Asks the factory for each encoder by name and checks only that an object comes back. No samples
// are pushed through the filters.
TEST_F(ImageObject, ImageEncodersAreInstalled) {
    // The factory gives encoders of image data once the image layer is linked.
    PDF::CImage image(m_doc.Image(16, 16, 8, Name("DeviceGray"), Bytes(256, 128)));
    BSE::CObjectPtr<BSE::CMemoryStream> pOut(new BSE::CMemoryStream(0, 8192));
    for (const char* szName : {"DCTDecode", "CCITTFaxDecode", "JPXDecode"}) {
        PDF::CObject* pParms = nullptr;
        BSE::CObjectPtr<BSE::IBasicStream<unsigned char>> p(
            PDF::CreateEncodeFilter(pOut, szName, image.GetObject(), pParms));
        EXPECT_FALSE(p.IsNull()) << szName;
    }
}

// The filter gives one byte a pixel: 255 when every component lies inside its range, bounds
// included, and 0 otherwise.
TEST_F(ImageObject, ColourKeyFilter) {
    PDF::CImage image(m_doc.Image(2, 1, 8, Name("DeviceRGB"), Bytes{5, 220, 0, 5, 220, 1}));
    // The ranges are 0 to 10, 200 to 255 and 0 to 0. The first pixel (5, 220, 0) fits all three,
    // while the second (5, 220, 1) misses the last one by a single step.
    PDF::CObjectPtr key = Array({Int(0), Int(10), Int(200), Int(255), Int(0), Int(0)});
    BSE::CObjectPtr<PDF::CColorKeyFilter> p(new PDF::CColorKeyFilter(image, image.GetSampleStream(), key.Get()));
    ASSERT_TRUE(p->IsValid());
    EXPECT_EQ(ReadAll(p.Get()), (Bytes{255, 0}));
    // Fewer pairs than components: the component without a range never matches.
    PDF::CImage again(m_doc.Image(2, 1, 8, Name("DeviceRGB"), Bytes{5, 220, 0, 5, 220, 1}));
    // Red and green still match in both pixels, but blue has no range, so even the first pixel now
    // gives 0.
    PDF::CObjectPtr shortKey = Array({Int(0), Int(10), Int(200), Int(255)});
    BSE::CObjectPtr<PDF::CColorKeyFilter> q(new PDF::CColorKeyFilter(again, again.GetSampleStream(), shortKey.Get()));
    EXPECT_EQ(ReadAll(q.Get()), (Bytes{0, 0}));
}

// Each conversion changes samples, depth and colour space together, so the dictionary and the
// bytes have to agree afterwards.
TEST_F(ImageObject, ConversionsInPlace) {
    PDF::CImage gray(m_doc.Image(2, 1, 8, Name("DeviceGray"), Bytes{1, 2}));
    // An image that is 8-bit gray already counts as converted: the call succeeds and leaves the
    // samples as they are.
    EXPECT_TRUE(gray.ConvertToGray());
    EXPECT_EQ(Samples(gray), (Bytes{1, 2}));
    // The byte 0x0F holds two 4-bit pixels, 0 and 15. They have to be scaled to the full range, 0
    // and 255, and not just copied into bytes.
    PDF::CImage four(m_doc.Image(2, 1, 4, Name("DeviceGray"), Bytes{0x0F}));
    EXPECT_TRUE(four.ConvertToGray());
    EXPECT_EQ(four.GetBitsPerComponent(), 8);
    EXPECT_EQ(Samples(four), (Bytes{0, 255}));
    PDF::CImage mask(m_doc.Image(8, 1, 1, PDF::CObjectPtr(), Bytes{0xF0}));
    mask.GetObject()->AddEntry("ImageMask", PDF::CObjectPtr(new PDF::CBooleanObject(true)));
    EXPECT_TRUE(mask.ConvertToRGB());
    // ImageMask has to go, since a mask must be 1-bit and may not have a colour space. The eight
    // mask pixels become 8 * 3 = 24 bytes.
    EXPECT_TRUE(PDF::CObjectPtr(mask.GetObjectPtr()["ImageMask"]).IsNull());
    EXPECT_EQ(Samples(mask).size(), 24u);
    PDF::CImage rgb(m_doc.Image(2, 1, 8, Name("DeviceRGB"), Bytes{0, 0, 0, 255, 255, 255}));
    EXPECT_TRUE(rgb.ConvertToBitonal(0));
    EXPECT_EQ(rgb.GetBitsPerComponent(), 1);
    // Black gives bit 0 and white gives bit 1, from the high bit down, so the two pixels are 01.
    // The six unused bits stay zero, which makes 0x40.
    EXPECT_EQ(Samples(rgb), Bytes{0x40});
    PDF::CImage inv(m_doc.Image(1, 1, 8, Name("DeviceGray"), Bytes{3}));
    EXPECT_TRUE(inv.Invert());
    EXPECT_EQ(Samples(inv), Bytes{252});
}

// Conversions read the image as it is drawn: samples shorter than the dimensions require are
// padded by the sample-length guard (white for gray and RGB, no ink for CMYK), so the converted
// image is complete.
TEST_F(ImageObject, ConversionsOfShortSamplesAreComplete) {
    // Each case supplies the single byte 3 for an image that needs 4 bytes in gray or 16 in CMYK.
    // The rest of the expected bytes come from the padding: white 255 inverts to 0, and a CMYK
    // component without ink, 0, inverts to 255.
    struct SCase {
        const char* space;
        const char* op;
        Bytes expected; // of a 2 x 2 image with only its first sample byte
    } cases[] = {
        {"DeviceGray", "invert", {252, 0, 0, 0}},
        {"DeviceGray", "rgb", {3, 3, 3, 255, 255, 255, 255, 255, 255, 255, 255, 255}},
        {"DeviceCMYK", "invert", {252, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255}},
    };
    for (const SCase& c : cases) {
        PDF::CImage image(m_doc.Image(2, 2, 8, Name(c.space), Bytes{3}));
        const bool bDone = std::string(c.op) == "invert" ? image.Invert() : image.ConvertToRGB();
        ASSERT_TRUE(bDone) << c.space << " " << c.op;
        Bytes got = Samples(image);
        // Only the 12 bytes of the four RGB pixels are compared. Taking the minimum means the
        // result is cut but not extended, so output that is too short still fails.
        if (std::string(c.op) == "rgb")
            got.resize(std::min<size_t>(got.size(), 12));
        EXPECT_EQ(got, c.expected) << c.space << " " << c.op;
    }
}

// Covers palettes that can become plain gray and palettes that can not. The order of the entries
// matters as much as their colours.
TEST_F(ImageObject, IndexedConversions) {
    // Entry 0 is white and entry 1 is black, the reverse of 1-bit DeviceGray.
    const Bytes whiteBlack = {255, 255, 255, 0, 0, 0};
    PDF::CObjectPtr wb = Array({Name("Indexed"), Name("DeviceRGB"), Int(1), Str(whiteBlack)});
    PDF::CImage a(m_doc.Image(8, 1, 1, wb, Bytes{0x0F}));
    // The image is 1-bit with a black and white palette already, so the call succeeds. The Indexed
    // space has to stay: naming it DeviceGray without flipping the bits would swap black and
    // white.
    EXPECT_TRUE(a.ConvertToBitonal(0));
    EXPECT_STREQ(a.GetColorSpace()->GetName(), "Indexed");
    PDF::CImage b(m_doc.Image(8, 1, 1, wb, Bytes{0x0F}));
    // Expanding does move to DeviceGray, so the bits are flipped. The indexes 0,0,0,0,1,1,1,1 mean
    // four white and four black pixels, which gray writes as 0xF0.
    EXPECT_TRUE(b.ExpandIndexed());
    EXPECT_TRUE(IsName(PDF::CObjectPtr(b.GetObjectPtr()["ColorSpace"]), "DeviceGray"));
    EXPECT_EQ(Samples(b), Bytes{0xF0});
    // With black first, index and gray value are the same bit, so the palette can be replaced by
    // DeviceGray.
    PDF::CObjectPtr bw = Array({Name("Indexed"), Name("DeviceRGB"), Int(1), Str(Bytes{0, 0, 0, 255, 255, 255})});
    PDF::CImage c(m_doc.Image(8, 1, 1, bw, Bytes{0x0F}));
    EXPECT_TRUE(c.ConvertToBitonal(0));
    EXPECT_TRUE(IsName(PDF::CObjectPtr(c.GetObjectPtr()["ColorSpace"]), "DeviceGray"));
    // All entries gray: DeviceGray, one byte a pixel.
    PDF::CObjectPtr grays = Array({Name("Indexed"), Name("DeviceRGB"), Int(2), Str(Bytes{10, 10, 10, 20, 20, 20, 30, 30, 30})});
    PDF::CImage d(m_doc.Image(3, 1, 8, grays, Bytes{2, 0, 1}));
    EXPECT_TRUE(d.ExpandIndexed());
    EXPECT_EQ(d.GetBitsPerComponent(), 8);
    EXPECT_TRUE(IsName(PDF::CObjectPtr(d.GetObjectPtr()["ColorSpace"]), "DeviceGray"));
    // The indexes 2, 0, 1 pick the entries 30, 10 and 20. One component of each equal triple is
    // enough.
    EXPECT_EQ(Samples(d), (Bytes{30, 10, 20}));
    // Coloured entries: the base as written.
    PDF::CObjectPtr colours = Array({Name("Indexed"), Name("DeviceRGB"), Int(1), Str(Bytes{1, 2, 3, 4, 5, 6})});
    PDF::CImage e(m_doc.Image(2, 1, 8, colours, Bytes{1, 0}));
    EXPECT_TRUE(e.ExpandIndexed());
    EXPECT_TRUE(IsName(PDF::CObjectPtr(e.GetObjectPtr()["ColorSpace"]), "DeviceRGB"));
    // Index 1 comes first, so its entry 4, 5, 6 leads.
    EXPECT_EQ(Samples(e), (Bytes{4, 5, 6, 1, 2, 3}));
    PDF::CImage f(m_doc.Image(2, 1, 8, colours, Bytes{1, 0}));
    // The image stays Indexed and only its palette turns gray. The lookup string shrinks from two
    // entries of three bytes to two of one byte, hence the length of 2 in the fourth array
    // element.
    EXPECT_TRUE(f.SetIndexedBaseGray());
    PDF::CObjectPtr cs = f.GetObjectPtr()["ColorSpace"];
    ASSERT_TRUE(cs->IsArray());
    EXPECT_TRUE(IsName(PDF::CObjectPtr(cs[1]), "DeviceGray"));
    EXPECT_EQ(PDF::CObjectPtr(cs[3])->GetLength(), 2);
}

TEST_F(ImageObject, CropAndResample) {
    // Each sample holds its own column number, so the crop offset can be read directly from the
    // output.
    Bytes src(100 * 100);
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 100; ++x)
            src[static_cast<size_t>(y * 100 + x)] = static_cast<unsigned char>(x);
    PDF::CImage image(m_doc.Image(100, 100, 8, Name("DeviceGray"), src));
    // The arguments are left edge, row offset, width and height. This call asks for a width of 0
    // starting at row 100, one past the last row, and is refused.
    EXPECT_FALSE(image.Crop(0, 100, 0, 100));
    // Columns 10 to 29 remain, so a row starts with 10 and ends with 29, and 20 * 30 gives 600
    // bytes.
    ASSERT_TRUE(image.Crop(10, 50, 20, 30));
    EXPECT_EQ(image.GetWidth(), 20);
    EXPECT_EQ(image.GetHeight(), 30);
    Bytes out = Samples(image);
    ASSERT_EQ(out.size(), 600u);
    EXPECT_EQ(out[0], 10);
    EXPECT_EQ(out[19], 29);
    PDF::CImage big(m_doc.Image(100, 80, 8, Name("DeviceGray"), Bytes(8000, 9)));
    ASSERT_TRUE(big.Resample(0, 0.5, 0.5));
    EXPECT_EQ(big.GetWidth(), 50);
    EXPECT_EQ(big.GetHeight(), 40);
    EXPECT_DOUBLE_EQ(big.GetResolutionX(), 36);
    // Every source pixel is 9, so any average is 9 as well, and the new size gives 50 * 40 = 2000
    // bytes.
    EXPECT_EQ(Samples(big), Bytes(2000, 9));
    // Resampling only reduces: a factor of 2 in one direction is enough to refuse the call.
    EXPECT_FALSE(big.Resample(0, 1, 2));
    PDF::CImage same(m_doc.Image(10, 10, 8, Name("DeviceGray"), Bytes(100)));
    // 10 * 0.999 rounds back to 10 pixels, so there is nothing to do. That counts as success,
    // unlike a refused enlargement.
    EXPECT_TRUE(same.Resample(0, 0.999, 1));
    EXPECT_EQ(same.GetWidth(), 10);
    PDF::CObjectPtr idx = Array({Name("Indexed"), Name("DeviceRGB"), Int(0), Str(Bytes{1, 2, 3})});
    PDF::CImage indexed(m_doc.Image(10, 10, 8, idx, Bytes(100)));
    // Palette indexes can not be averaged, as the mean of two indexes may name an unrelated
    // colour.
    EXPECT_FALSE(indexed.Resample(0, 0.5, 0.5));
    // A bitonal image stays 1-bit.
    PDF::CImage bitonal(m_doc.Image(16, 16, 1, Name("DeviceGray"), Bytes(32, 0xFF)));
    ASSERT_TRUE(bitonal.Resample(0, 0.5, 0.5));
    EXPECT_EQ(bitonal.GetBitsPerComponent(), 1);
    EXPECT_EQ(Samples(bitonal), Bytes(8, 0xFF));
}

// AnalyzeColors returns a class that grows with the variety of the colours: 0 for a single colour,
// 1 for black and white, 2 when further grays occur and 3 when a pixel is not gray. Simplify then
// rewrites the image in the smallest form for its class.
TEST_F(ImageObject, AnalyzeAndSimplify) {
    DOC::CColorValue c1, c2;
    PDF::CImage three(m_doc.Image(3, 1, 8, Name("DeviceRGB"), Bytes{0, 0, 0, 255, 255, 255, 128, 128, 128}));
    EXPECT_EQ(three.AnalyzeColors(&c1, &c2), 2);
    // The added pixel (1, 2, 3) is almost black, but its components differ, and that alone raises
    // the class from 2 to 3.
    PDF::CImage four(m_doc.Image(4, 1, 8, Name("DeviceRGB"), Bytes{0, 0, 0, 255, 255, 255, 128, 128, 128, 1, 2, 3}));
    EXPECT_EQ(four.AnalyzeColors(&c1, &c2), 3);
    PDF::CImage two(m_doc.Image(2, 1, 8, Name("DeviceRGB"), Bytes{0, 0, 0, 255, 255, 255}));
    EXPECT_EQ(two.AnalyzeColors(&c1, &c2), 1);
    // The second colour is reported as white, with components scaled to 0 to 1 and not as bytes.
    EXPECT_DOUBLE_EQ(c2.m_aComponents[0], 1.0);
    PDF::CImage red(m_doc.Image(4, 2, 8, Name("DeviceRGB"), [] {
        Bytes b;
        for (int i = 0; i < 8; ++i)
            b.insert(b.end(), {255, 0, 0});
        return b;
    }()));
    int code = -1;
    // All eight pixels are red, so one pixel can stand for the image. The width drops from 4 to 1
    // and the colour itself is kept.
    EXPECT_TRUE(red.Simplify(code));
    EXPECT_EQ(code, 0);
    EXPECT_EQ(red.GetWidth(), 1);
    EXPECT_EQ(Samples(red), (Bytes{0xFF, 0, 0}));
    // Ten pixels need two bytes a row, and the low six bits of the second byte are padding. The
    // zeros in 0xC0 must not be read as pixels, or this all-white image would seem to have two
    // colours.
    PDF::CImage bits(m_doc.Image(10, 2, 1, Name("DeviceGray"), Bytes{0xFF, 0xC0, 0xFF, 0xC0}));
    EXPECT_EQ(bits.AnalyzeColors(&c1, &c2), 0);
    // 0x80 clears the tenth pixel of the second row. That is a real pixel, so the class becomes 1.
    PDF::CImage bits2(m_doc.Image(10, 2, 1, Name("DeviceGray"), Bytes{0xFF, 0xC0, 0xFF, 0x80}));
    EXPECT_EQ(bits2.AnalyzeColors(&c1, &c2), 1);
    PDF::CImage bw(m_doc.Image(2, 1, 8, Name("DeviceRGB"), Bytes{0, 0, 0, 255, 255, 255}));
    EXPECT_TRUE(bw.Simplify(code));
    EXPECT_EQ(bw.GetBitsPerComponent(), 1);
}

// The expected pixels come from outside tools, which makes the check independent of the decoder
// under test. Without them the test is skipped.
TEST_F(ImageObject, AlphaChannelOfJPEG2000) {
    // An RGBA JP2 from opj_compress, split into colour and alpha as opj_decompress gives them.
    if (std::system("which opj_compress opj_decompress convert >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "OpenJPEG tools or ImageMagick are not installed";
    const std::string dir = ::testing::TempDir();
    const std::string pam = dir + "rgba_in.pam", jp2 = dir + "rgba.jp2", png = dir + "rgba_back.png",
                      back = dir + "rgba_back.rgba";
    // The small size keeps all the gradients below within a byte: at x = 16 and y = 8 they reach
    // 240, 224 and 168, and alpha falls to 95. Each channel changes differently, so swapped
    // channels would be noticed.
    const int w = 17, h = 9;
    Bytes rgba;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            rgba.insert(rgba.end(), {static_cast<unsigned char>(x * 15), static_cast<unsigned char>(y * 28),
                                     static_cast<unsigned char>((x + y) * 7), static_cast<unsigned char>(255 - x * 10)});
    {
        // The inner block closes the file, which flushes it, before opj_compress opens it.
        std::ofstream f(pam, std::ios::binary);
        f << "P7\nWIDTH " << w << "\nHEIGHT " << h << "\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n";
        f.write(reinterpret_cast<const char*>(rgba.data()), static_cast<std::streamsize>(rgba.size()));
    }
    // Three resolutions mean two halvings, which suits an image of only 9 rows.
    ASSERT_EQ(std::system(("opj_compress -n 3 -i " + pam + " -o " + jp2 + " >/dev/null 2>&1").c_str()), 0);
    ASSERT_EQ(std::system(("opj_decompress -i " + jp2 + " -o " + png + " >/dev/null 2>&1").c_str()), 0);
    ASSERT_EQ(std::system(("convert " + png + " -depth 8 rgba:" + back).c_str()), 0);
    Bytes reference;
    {
        std::ifstream f(back, std::ios::binary);
        reference.assign(std::istreambuf_iterator<char>(f), {});
    }
    // A tool that dropped the alpha channel would give fewer bytes. The size check stops here,
    // before the comparison loop could read past the end.
    ASSERT_EQ(reference.size(), rgba.size());
    std::ifstream in(jp2, std::ios::binary);
    Bytes data((std::istreambuf_iterator<char>(in)), {});
    PDF::CObjectPtr p = m_doc.Image(w, h, 8, PDF::CObjectPtr(), data);
    // JPEG 2000 data states its own depth and colour space, so the dictionary gives neither. The 8
    // bits checked after the split must come from the data.
    p->DeleteEntry("BitsPerComponent");
    p->AddEntry("Filter", Name("JPXDecode"));
    // The value 1 says that the samples carry their own soft mask, and this is what makes
    // SplitAlphaChannel look for an alpha channel.
    p->AddEntry("SMaskInData", Int(1));
    PDF::CImage image(p);
    BSE::CObjectPtr<BSE::IBasicStream<unsigned char>> pColour, pAlpha;
    ASSERT_TRUE(image.SplitAlphaChannel(pColour, pAlpha));
    EXPECT_EQ(image.GetBitsPerComponent(), 8);
    Bytes colour = ReadAll(pColour.Get(), 4096);
    pAlpha->Reset();
    Bytes alpha = ReadAll(pAlpha.Get(), 4096);
    ASSERT_EQ(colour.size(), static_cast<size_t>(w * h * 3));
    ASSERT_EQ(alpha.size(), static_cast<size_t>(w * h));
    // The reference interleaves four bytes a pixel, while the split streams hold three and one.
    // Pixel 2 thus has its colour at 6 to 8 against 8 to 10 in the reference, and its alpha at 2
    // against 11.
    for (size_t i = 0; i < static_cast<size_t>(w * h); ++i) {
        for (int c = 0; c < 3; ++c)
            ASSERT_EQ(colour[i * 3 + c], reference[i * 4 + c]) << i;
        ASSERT_EQ(alpha[i], reference[i * 4 + 3]) << i;
    }
    // Without SMaskInData nothing is split.
    PDF::CImage plain(m_doc.Image(w, h, 8, Name("DeviceRGB"), Bytes(10)));
    // Both stream pointers still hold the results of the first split, so only the return value
    // says that nothing was done here.
    EXPECT_FALSE(plain.SplitAlphaChannel(pColour, pAlpha));
}

} // namespace
