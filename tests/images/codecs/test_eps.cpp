// The EPS image writer: the header lines and bounding box, the hexadecimal lines, the
// refused colour types, the default resolution, an output that refuses bytes, and
// Ghostscript rendering our files back to the rows.
#include <gtest/gtest.h>

#include "file_codec_util.h"
#include "images/codecs/codeceps.h"

using namespace codectest;
using PDF::CCodecEPS;

namespace {

// Sample x of row y is (29x + 53y + seed) mod 256, where x counts samples and not pixels, so row 0
// with seed 0 starts 0, 29, 58, 87, 116.
SEncode Image(int w, int h, int n, int type, double res, int seed = 0) {
    SEncode s;
    s.w = w;
    s.h = h;
    s.components = n;
    s.type = type;
    s.res = res;
    for (int y = 0; y < h; ++y) {
        Bytes r;
        for (int x = 0; x < w * n; ++x)
            r.push_back(static_cast<unsigned char>((x * 29 + y * 53 + seed) % 256));
        s.rows.push_back(r);
    }
    return s;
}

// A negative resY takes the shared EncodeInto path; otherwise the codec is driven by hand, so that
// X and Y can get different resolutions. Returns whatever bytes reached the stream, also after a
// failure.
std::string Written(const SEncode& s, bool* pOK = nullptr, double resY = -1) {
    CCodecEPS codec(nullptr);
    BSE::CObjectPtr<BSE::CMemoryStream> p(new BSE::CMemoryStream());
    bool bOK = false;
    if (resY < 0) {
        bOK = EncodeInto(codec, s, p.Get());
    } else {
        codec.Create(p.Get());
        codec.SetWidth(s.w);
        codec.SetHeight(s.h);
        codec.SetBitsPerComponent(s.bits);
        codec.SetComponents(s.components);
        codec.SetColorType(s.type);
        codec.SetResolutionX(s.res);
        codec.SetResolutionY(resY);
        bOK = codec.BeginImage();
        for (int y = 0; y < s.h && bOK; ++y)
            bOK = codec.WriteRow(y, s.rows[static_cast<size_t>(y)].data());
        bOK = bOK && codec.EndImage();
        // Close stands left of && so that it runs even when a row or EndImage has failed.
        bOK = codec.Close() && bOK;
    }
    if (pOK != nullptr)
        *pOK = bOK;
    const Bytes b = Contents(p.Get());
    return std::string(b.begin(), b.end());
}

TEST(EPSWriter, HeaderLinesAndBoundingBox) {
    bool bOK = false;
    // 100 pixels at 200 per inch and 50 rows at 100 per inch are both half an inch, or 36 points,
    // so the box is square although the image is not. Swapped resolutions would give 72 x 18.
    const std::string eps = Written(Image(100, 50, 1, PDF::eCodecGray, 200), &bOK, 100);
    ASSERT_TRUE(bOK);
    // The negative height and the offset of 50 in the image matrix map the first data row to the
    // top of the unit square, which "36 36 scale" then enlarges.
    const std::string head = std::string("%!PS-Adobe-3.0 EPSF-3.0\n%%Creator: ") + CCodecEPS::GetCreator() +
                             "\n%%BoundingBox: 0 0 36 36\n/DeviceGray setcolorspace\n36 36 scale\n<<\n/ImageType 1\n"
                             "/Width 100\n/Height 50\n/BitsPerComponent 8\n/ImageMatrix [100 0 0 -50 0 50]\n"
                             "/Decode [ 0 1]\n/DataSource currentfile /ASCIIHexDecode filter\n>>\nimage\n";
    ASSERT_GE(eps.size(), head.size());
    EXPECT_EQ(eps.substr(0, head.size()), head);
    // The data: 5000 bytes, 40 to a line, then the end mark.
    const std::string data = eps.substr(head.size());
    // 10000 digits, 5000 / 40 = 125 line ends and the closing '>'.
    EXPECT_EQ(data.size(), 5000u * 2 + 125 + 1);
    EXPECT_EQ(data.substr(0, 10), "001D3A5774");
    EXPECT_EQ(data.back(), '>');

    // At 72 per inch a pixel is a point, so the scale repeats the pixel size; Decode needs one "0
    // 1" pair per component.
    const std::string rgb = Written(Image(4, 2, 3, PDF::eCodecRGB, 72));
    EXPECT_NE(rgb.find("/DeviceRGB setcolorspace\n4 2 scale\n"), std::string::npos);
    EXPECT_NE(rgb.find("/Decode [ 0 1 0 1 0 1]\n"), std::string::npos);
    const std::string cmyk = Written(Image(4, 2, 4, PDF::eCodecCMYK, 72));
    EXPECT_NE(cmyk.find("/DeviceCMYK setcolorspace\n"), std::string::npos);
    EXPECT_NE(cmyk.find("/Decode [ 0 1 0 1 0 1 0 1]\n"), std::string::npos);
}

// The line length counts bytes across rows: 20 x 4 pixels are 80 bytes and fill two lines. A line
// that is exactly full still gets its line end, so '>' then stands alone.
TEST(EPSWriter, HexadecimalLines) {
    struct Case {
        int w, h;
        std::string tail;
    } cases[] = {
        {41, 1, std::string(80, 'x') + "\n" + "xx>"},
        {40, 1, std::string(80, 'x') + "\n>"},
        {3, 1, "xxxxxx>"},
        {20, 4, std::string(80, 'x') + "\n" + std::string(80, 'x') + "\n>"},
    };
    for (const Case& c : cases) {
        SEncode s = Image(c.w, c.h, 1, PDF::eCodecGray, 72);
        for (Bytes& r : s.rows)
            std::fill(r.begin(), r.end(), 0xA5);
        const std::string eps = Written(s);
        const size_t at = eps.find("image\n");
        ASSERT_NE(at, std::string::npos);
        // The 6 skips "image\n" itself. The digits are then masked so that the comparison sees the
        // layout alone; the search for A5A5 checks the digits.
        std::string data = eps.substr(at + 6);
        for (char& ch : data)
            if (ch != '\n' && ch != '>')
                ch = 'x';
        EXPECT_EQ(data, c.tail) << c.w;
        EXPECT_NE(eps.find("A5A5"), std::string::npos);
    }
}

TEST(EPSWriter, RefusedImagesAndOutputs) {
    // Palette, alpha and Lab images: nothing is written.
    for (int type : {PDF::eCodecPalette, PDF::eCodecRGBAlpha, PDF::eCodecGrayAlpha, PDF::eCodecLab}) {
        SEncode s = Image(4, 2, type == PDF::eCodecPalette ? 1 : type == PDF::eCodecGrayAlpha ? 2 : type == PDF::eCodecLab ? 3 : 4, type, 72);
        if (type == PDF::eCodecPalette)
            s.palette = Bytes(6, 0);
        bool bOK = true;
        EXPECT_EQ(Written(s, &bOK), "") << type;
        EXPECT_FALSE(bOK);
    }
    // A resolution of 0 counts as the default resolution.
    const std::string eps = Written(Image(96, 48, 1, PDF::eCodecGray, 0));
    EXPECT_NE(eps.find("%%BoundingBox: 0 0 72 36\n"), std::string::npos);
    EXPECT_NE(eps.find("72 36 scale\n"), std::string::npos);
    // An output that refuses bytes makes the image fail.
    for (size_t nAccept : {size_t(0), size_t(100), size_t(400)}) {
        BSE::CObjectPtr<CRefusingStream> pOut(new CRefusingStream(nAccept));
        CCodecEPS codec(nullptr);
        // The data alone need 60 * 30 * 3 * 2 = 10800 digits, far beyond the largest limit of 400.
        EXPECT_FALSE(EncodeInto(codec, Image(60, 30, 3, PDF::eCodecRGB, 72), pOut.Get())) << nAccept;
    }
    // One image per file; no reading.
    CCodecEPS codec(nullptr);
    BSE::CObjectPtr<BSE::CMemoryStream> p(new BSE::CMemoryStream());
    ASSERT_TRUE(codec.Create(p.Get()));
    // The second round repeats the setters, so that BeginImage fails because of the image already
    // written and not for want of settings. Close must still succeed afterwards.
    for (int i = 0; i < 2; ++i) {
        codec.SetWidth(1);
        codec.SetHeight(1);
        codec.SetBitsPerComponent(8);
        codec.SetComponents(1);
        codec.SetColorType(PDF::eCodecGray);
        const unsigned char b = 7;
        if (i == 0) {
            ASSERT_TRUE(codec.BeginImage());
            ASSERT_TRUE(codec.WriteRow(0, &b));
            ASSERT_TRUE(codec.EndImage());
        } else {
            EXPECT_FALSE(codec.BeginImage());
        }
    }
    EXPECT_TRUE(codec.Close());
    auto pInput = Input(Text("%!PS-Adobe-3.0 EPSF-3.0\n"));
    EXPECT_FALSE(codec.Open(pInput.Get()));
    std::unique_ptr<PDF::CCodec> pByName(PDF::CreateCodecForFileName(nullptr, "out.eps"));
    ASSERT_NE(pByName, nullptr);
    EXPECT_STREQ(pByName->GetFormatName(), "EPS");
}

TEST(EPSWriter, GhostscriptRendersTheRows) {
    if (!HasTool("gs") || !HasTool("convert"))
        GTEST_SKIP() << "Ghostscript or ImageMagick missing";
    CTempDir dir;
    struct Case {
        int n, type;
        double res;
        const char* device;
        const char* map;
    } cases[] = {
        {1, PDF::eCodecGray, 72, "ppmraw", "gray"},
        {3, PDF::eCodecRGB, 72, "ppmraw", "rgb"},
        {3, PDF::eCodecRGB, 144, "ppmraw", "rgb"},
        {4, PDF::eCodecCMYK, 72, "tiff32nc", "cmyk"},
    };
    int k = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(k);
        const SEncode s = Image(50, 24, c.n, c.type, c.res, k); // whole points at 144 ppi
        const std::string eps = Written(s);
        const std::string path = dir.Path("e" + std::to_string(k++) + ".eps");
        WriteFile(path, Bytes(eps.begin(), eps.end()));
        const std::string out = path + ".out";
        // -dEPSCrop takes the page size from the bounding box and -r repeats the image's
        // resolution, so one device pixel covers one image pixel: at 144 per inch, 25 x 12 points
        // come out as 50 x 24 pixels.
        ASSERT_EQ(Shell("gs -q -dSAFER -dBATCH -dNOPAUSE -dEPSCrop -r" + std::to_string(static_cast<int>(c.res)) +
                        " -sDEVICE=" + c.device + " -sOutputFile='" + out + "' '" + path + "'"),
                  0);
        // Raw samples without a header can be compared byte for byte with the joined rows. The
        // CMYK case renders to a CMYK device, since a trip through RGB could change its four
        // values.
        ASSERT_EQ(Shell("convert '" + out + "' -depth 8 " + c.map + ":'" + out + ".raw'"), 0);
        EXPECT_EQ(ReadFile(out + ".raw"), Joined(s.rows));
    }
}

} // namespace
