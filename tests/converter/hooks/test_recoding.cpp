// Image recodings checked from outside on one PDF/A-1 conversion: pdfimages lists the new
// encodings, LZW data recoded to Flate keeps every pixel, JPEG 2000 data recoded to JPEG keeps a
// PSNR above 30 dB, and a page whose image has a bitonal soft mask renders as the input's.
// JPEG 2000 data with an opacity channel and 16-bit samples that the image dictionary does not
// describe: the output's samples are the data's colour samples, the soft mask their opacity
// where /SMaskInData tells to use it. JPEG 2000 images at PDF/A-1 keep their samples within a
// visible step, as JPEG data where that does and else without loss.
#include <gtest/gtest.h>

#include <unistd.h>
#include <zlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "../render_util.h"
#include "streams/jbig2.h"
#include "streams/memorystream.h"
#include "../../common/testregex.h"
#include "../../pdf/objects/tool_test_util.h"

namespace objhooks {
std::string WritePdf(const std::vector<std::string>& bodies);
std::string StreamBody(const std::string& dictionary, const std::string& data);
} // namespace objhooks

// The LZW writer of the image tests (same program).
namespace imagehooks {
std::string LzwLiterals(const std::string& data);
} // namespace imagehooks

namespace recodinghooks {

namespace fs = std::filesystem;

std::string ReadFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

struct SFiles {
    std::string dir = (fs::temp_directory_path() / ("recodinghooks-" + std::to_string(::getpid()))).string();
    SFiles() { fs::create_directories(dir); }
    ~SFiles() {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
};

TEST(ImageRecoding, EncodingsPixelsAndRenderingAfterPdfA1Conversion) {
    SFiles files;
    // A 32 x 32 RGB gradient as JPEG 2000 data made by ImageMagick.
    std::string rgb;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            rgb += static_cast<char>(x * 8);
            rgb += static_cast<char>(y * 8);
            rgb += static_cast<char>(128);
        }
    const std::string ppm = files.dir + "/gradient.ppm", jp2 = files.dir + "/gradient.jp2";
    std::ofstream(ppm, std::ios::binary) << "P6\n32 32\n255\n" << rgb;
    tooltest::RunProcess({"/usr/bin/convert", ppm, jp2});
    const std::string jpx = ReadFile(jp2);
    if (jpx.empty())
        GTEST_SKIP() << "ImageMagick writes no JPEG 2000";
    std::string gray, mask;
    for (int i = 0; i < 64 * 64; ++i) {
        gray += static_cast<char>((i * 7) % 256);
        mask += static_cast<char>(((i / 64) / 16 + (i % 64) / 16) % 2 == 0 ? 255 : 0);
    }
    const std::string content = "q 64 0 0 64 10 10 cm /L Do Q q 64 0 0 64 80 10 cm /J Do Q "
                                "0.5 g 150 10 64 64 re f q 64 0 0 64 150 10 cm /M Do Q";
    const std::string pdf = objhooks::WritePdf({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 224 84] /Contents 4 0 R /Resources << /XObject << /L 5 0 R "
        "/J 6 0 R /M 7 0 R >> >> >>",
        objhooks::StreamBody("", content),
        // (A calibrated space, which the conversion keeps, so that pdfimages shows the same
        // colours.)
        objhooks::StreamBody("/Type /XObject /Subtype /Image /Width 64 /Height 64 /ColorSpace [/CalGray << "
                             "/WhitePoint [0.9505 1 1.089] >>] /BitsPerComponent 8 /Filter /LZWDecode",
                             imagehooks::LzwLiterals(gray)),
        objhooks::StreamBody("/Type /XObject /Subtype /Image /Width 32 /Height 32 /ColorSpace /DeviceRGB "
                             "/BitsPerComponent 8 /Filter /JPXDecode",
                             jpx),
        // A black image drawn through a soft mask of 0 and 255 only: a checkerboard of 16 x 16
        // pixel squares.
        objhooks::StreamBody("/Type /XObject /Subtype /Image /Width 64 /Height 64 /ColorSpace /DeviceGray "
                             "/BitsPerComponent 8 /SMask 8 0 R",
                             std::string(64 * 64, '\0')),
        objhooks::StreamBody("/Type /XObject /Subtype /Image /Width 64 /Height 64 /ColorSpace /DeviceGray "
                             "/BitsPerComponent 8",
                             mask),
    });
    const std::string in = files.dir + "/in.pdf", out = files.dir + "/out.pdf";
    std::ofstream(in, std::ios::binary) << pdf;
    tooltest::SProcessLimits limits;
    limits.m_nSeconds = 120;
    const tooltest::SProcess r =
        tooltest::RunProcess({tooltest::ToolPath("pdfconvert"), in, out, "--level", "pdfa-1b"}, limits);
    ASSERT_TRUE(fs::exists(out)) << r.m_out << r.m_err;

    // pdfimages -list: the LZW image is plain "image" data, the JPEG 2000 one "jpeg", and the
    // soft mask has become a CCITT-encoded stencil mask.
    const std::string list = tooltest::RunProcess({"/usr/bin/pdfimages", "-list", out}).m_out;
    EXPECT_TRUE(testregex::Search(list, "\\s64\\s+64\\s+gray\\s+1\\s+8\\s+image")) << list;
    EXPECT_TRUE(testregex::Search(list, "\\s32\\s+32\\s+rgb\\s+3\\s+8\\s+jpeg")) << list;
    EXPECT_EQ(list.find("jpx"), std::string::npos) << list;
    EXPECT_EQ(list.find("smask"), std::string::npos) << list;
    EXPECT_TRUE(testregex::Search(list, "\\smask\\s+64\\s+64\\s+-\\s+1\\s+1\\s+ccitt")) << list;

    // Pixels: pdfimages -png of input and output.
    tooltest::RunProcess({"/usr/bin/pdfimages", "-png", in, files.dir + "/a"});
    tooltest::RunProcess({"/usr/bin/pdfimages", "-png", out, files.dir + "/b"});
    const tooltest::SProcess lossless =
        tooltest::RunProcess({"/usr/bin/compare", "-metric", "AE", files.dir + "/a-000.png", files.dir + "/b-000.png",
                              "/dev/null"});
    EXPECT_EQ(lossless.m_err, "0") << lossless.m_out;
    const tooltest::SProcess lossy =
        tooltest::RunProcess({"/usr/bin/compare", "-metric", "PSNR", files.dir + "/a-001.png",
                              files.dir + "/b-001.png", "/dev/null"});
    const double psnr = std::atof(lossy.m_err.c_str());
    EXPECT_TRUE(lossy.m_err == "inf" || psnr > 30) << lossy.m_err;

    // The page renders as the input's (3 % tolerance).
    const std::vector<unsigned char> a = convtest::RenderGray(in, files.dir + "/page-in");
    const std::vector<unsigned char> b = convtest::RenderGray(out, files.dir + "/page-out");
    ASSERT_FALSE(a.empty());
    ASSERT_EQ(a.size(), b.size());
    size_t nDiffering = 0;
    for (size_t i = 0; i < a.size(); ++i)
        nDiffering += std::abs(a[i] - b[i]) > 8 ? 1 : 0;
    // The JPEG recoding may differ by a few levels on some pixels: nothing beyond the tolerance
    // but a handful.
    EXPECT_LE(nDiffering, a.size() / 100) << nDiffering << " of " << a.size();
}

// The bytes of the big-endian 16-bit values.
std::string BigEndian(const std::vector<int>& values) {
    std::string bytes;
    for (const int v : values) {
        bytes += static_cast<char>(v >> 8);
        bytes += static_cast<char>(v & 0xFF);
    }
    return bytes;
}

// JP2 data with a channel definition box added to the header box: every channel a colour
// channel of the whole image but the last, which is the opacity of the whole image (what
// opj_compress does not write for PAM input). Empty when the header box is not found.
std::string WithOpacityChannel(const std::string& jp2, int nChannels) {
    const size_t at = jp2.find("jp2h");
    if (at < 4 || at == std::string::npos)
        return std::string();
    std::string body;
    auto put16 = [&](int v) {
        body += static_cast<char>(v >> 8);
        body += static_cast<char>(v & 0xFF);
    };
    put16(nChannels);
    for (int c = 0; c < nChannels; ++c) {
        const bool bOpacity = c == nChannels - 1;
        put16(c);
        put16(bOpacity ? 1 : 0);
        put16(bOpacity ? 0 : c + 1);
    }
    const uint32_t nBox = static_cast<uint32_t>(body.size() + 8);
    std::string box = {static_cast<char>(nBox >> 24), static_cast<char>(nBox >> 16), static_cast<char>(nBox >> 8),
                       static_cast<char>(nBox)};
    box += "cdef" + body;
    const size_t start = at - 4;
    const uint32_t nHeader = (static_cast<uint32_t>(static_cast<unsigned char>(jp2[start])) << 24 |
                              static_cast<uint32_t>(static_cast<unsigned char>(jp2[start + 1])) << 16 |
                              static_cast<uint32_t>(static_cast<unsigned char>(jp2[start + 2])) << 8 |
                              static_cast<uint32_t>(static_cast<unsigned char>(jp2[start + 3])));
    std::string out = jp2.substr(0, start);
    const uint32_t nNew = nHeader + nBox;
    out += {static_cast<char>(nNew >> 24), static_cast<char>(nNew >> 16), static_cast<char>(nNew >> 8),
            static_cast<char>(nNew)};
    out += jp2.substr(at, nHeader - 4) + box + jp2.substr(start + nHeader);
    return out;
}

struct SListedImage {
    std::string type; // image, smask, mask
    int bits = 0;
    std::string encoding;
    std::string object;
};

// The images pdfimages -list gives for page 1.
std::vector<SListedImage> ListImages(const std::string& pdf) {
    std::vector<SListedImage> images;
    std::istringstream lines(tooltest::RunProcess({"/usr/bin/pdfimages", "-list", pdf}).m_out);
    std::string line;
    for (int n = 0; std::getline(lines, line); ++n) {
        std::istringstream fields(line);
        std::string page, num, type, width, height, color, comp, bpc, enc, interp, object;
        if (n < 2 || !(fields >> page >> num >> type >> width >> height >> color >> comp >> bpc >> enc >> interp >> object))
            continue;
        images.push_back({type, std::atoi(bpc.c_str()), enc, object});
    }
    return images;
}

std::string DecodedStream(const std::string& pdf, const std::string& object) {
    return tooltest::RunProcess({"/usr/bin/qpdf", "--show-object=" + object, "--filtered-stream-data", pdf}).m_out;
}

// A page of 84 x 84 points that shows the image (object 5; the further objects from 6 on) in a
// square of 64, as files.dir/in.pdf, converted at the level into files.dir/out.pdf: the run.
tooltest::SProcess ConvertImagePage(const SFiles& files, const std::string& image, const std::vector<std::string>& more,
                                    const char* szLevel) {
    std::vector<std::string> bodies = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 84 84] /Contents 4 0 R /Resources << /XObject << /I 5 0 R >> "
        ">> >>",
        objhooks::StreamBody("", "q 64 0 0 64 10 10 cm /I Do Q"),
        image,
    };
    bodies.insert(bodies.end(), more.begin(), more.end());
    const std::string in = files.dir + "/in.pdf", out = files.dir + "/out.pdf";
    std::ofstream(in, std::ios::binary) << objhooks::WritePdf(bodies);
    fs::remove(out);
    tooltest::SProcessLimits limits;
    limits.m_nSeconds = 120;
    return tooltest::RunProcess({tooltest::ToolPath("pdfconvert"), in, out, "--level", szLevel}, limits);
}

// JPEG 2000 data (opj_compress with the further options) of 32 x 32 gray levels in files.dir.
std::string GrayJpx(const SFiles& files, const std::vector<std::string>& options) {
    std::string pgm = "P5\n32 32\n255\n";
    for (int i = 0; i < 32 * 32; ++i)
        pgm += static_cast<char>((i * 7) % 256);
    std::ofstream(files.dir + "/gray.pgm", std::ios::binary) << pgm;
    std::vector<std::string> args = {"/usr/bin/opj_compress", "-i", files.dir + "/gray.pgm", "-o", files.dir + "/gray.jp2"};
    args.insert(args.end(), options.begin(), options.end());
    tooltest::RunProcess(args);
    return ReadFile(files.dir + "/gray.jp2");
}

// A stencil mask has one bit a sample whatever depth its entries give (a damaged 7): its JBIG2
// data were taken as short of a depth of 7, padded to that size and encoded again, and the
// analysis of the copy (of one bit) rejected the data it wrote ("Unexpected end of stream or
// invalid number of bytes in stream.").
TEST(ImageRecoding, StencilMaskOfADamagedDepthKeepsItsBits) {
    SFiles files;
    constexpr int kWidth = 23, kHeight = 146, kRow = (kWidth + 7) / 8;
    std::vector<unsigned char> rows(static_cast<size_t>(kRow * kHeight));
    for (size_t i = 0; i < rows.size(); ++i)
        rows[i] = static_cast<unsigned char>((i / kRow) % 8 < 4 ? 0xF0 : 0x0F);
    BSE::CObjectPtr<BSE::CMemoryStream> out(new BSE::CMemoryStream());
    {
        BSE::CJBIG2Parameters p;
        p.m_iWidth = kWidth;
        p.m_iHeight = kHeight;
        BSE::CObjectPtr<BSE::CJBIG2EncodeFilter> f(new BSE::CJBIG2EncodeFilter(out, p, nullptr));
        ASSERT_TRUE(f->IsValid());
        ASSERT_EQ(f->Write(rows.data(), rows.size()), rows.size());
    }
    std::vector<unsigned char> jbig2;
    out->Reset();
    ASSERT_TRUE(out->ReadToBuffer(jbig2));
    const tooltest::SProcess r = ConvertImagePage(
        files,
        objhooks::StreamBody("/Type /XObject /Subtype /Image /Width 23 /Height 146 /ImageMask true /BitsPerComponent 7 "
                             "/Filter /JBIG2Decode",
                             std::string(jbig2.begin(), jbig2.end())),
        {}, "pdfa-2b");
    EXPECT_TRUE(r.m_nExit == 0 || r.m_nExit == 5) << r.m_out;
    EXPECT_EQ(r.m_out.find("Post analysis errors"), std::string::npos) << r.m_out;
    const std::string pdf = files.dir + "/out.pdf";
    EXPECT_EQ(tooltest::RunProcess({tooltest::ToolPath("pdfcheck"), pdf, "--level", "pdfa-2b"}).m_nExit, 0);
    const std::vector<SListedImage> images = ListImages(pdf);
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(images[0].bits, 1);
}

// JPEG 2000 data whose header names no colour space the decoder knows (an enumerated space of
// another number), in an image without ColorSpace: whether their first tile decodes or not (a
// packet's end marker damaged: padded from nothing), the copy had no colour space to write them
// in (the analysis of the copy: "The key ColorSpace is required but missing."; data that decode
// were kept as they lie). Such an image cannot be painted: it is left out, reported.
TEST(ImageRecoding, JPEG2000DataOfNoColourSpaceLeftOut) {
    if (access("/usr/bin/opj_compress", X_OK) != 0)
        GTEST_SKIP() << "needs opj_compress";
    SFiles files;
    const std::string sound = GrayJpx(files, {"-EPH", "-SOP"});
    const size_t colr = sound.find("colr"), eph = sound.find("\xFF\x92");
    ASSERT_NE(colr, std::string::npos);
    ASSERT_NE(eph, std::string::npos);
    ASSERT_EQ(sound[colr + 4], 1); // an enumerated colour space
    const struct {
        const char* m_szName;
        bool m_bTileDamaged;
        const char* m_szBits;
    } cases[] = {
        {"tile damaged", true, "/BitsPerComponent 8 "},
        {"tile sound", false, "/BitsPerComponent 8 "},
        {"tile sound, no depth", false, ""},
    };
    for (const auto& c : cases) {
        std::string jpx = sound;
        jpx[colr + 10] = 99;
        if (c.m_bTileDamaged)
            jpx[eph] = 0;
        for (const char* szLevel : {"pdfa-2b", "pdfa-1b"}) {
            SCOPED_TRACE(std::string(c.m_szName) + " " + szLevel);
            const tooltest::SProcess r = ConvertImagePage(
                files,
                objhooks::StreamBody(std::string("/Type /XObject /Subtype /Image /Width 32 /Height 32 ") + c.m_szBits +
                                         "/Filter /JPXDecode",
                                     jpx),
                {}, szLevel);
            EXPECT_EQ(r.m_nExit, 5) << r.m_out;
            EXPECT_NE(r.m_out.find("Remove corrupt image that cannot be repaired."), std::string::npos) << r.m_out;
            const std::string out = files.dir + "/out.pdf";
            EXPECT_EQ(tooltest::RunProcess({tooltest::ToolPath("pdfcheck"), out, "--level", szLevel}).m_nExit, 0);
            EXPECT_TRUE(ListImages(out).empty());
        }
    }
}

// JPEG 2000 data give their own depth (their header). One the copy keeps as they lie (under a
// Flate filter) loses a BitsPerComponent of a depth no viewer reads, reported as the analysis
// words it: kept, the analysis of the copy rejected it (pikepdf pike-flate-jp2 damaged, exit 6).
TEST(ImageRecoding, JPEG2000DepthNoViewerReadsLeftOut) {
    if (access("/usr/bin/opj_compress", X_OK) != 0)
        GTEST_SKIP() << "needs opj_compress";
    SFiles files;
    const std::string jpx = GrayJpx(files, {});
    ASSERT_FALSE(jpx.empty());
    std::string flate(compressBound(static_cast<uLong>(jpx.size())), '\0');
    uLongf nSize = static_cast<uLongf>(flate.size());
    ASSERT_EQ(compress2(reinterpret_cast<Bytef*>(flate.data()), &nSize, reinterpret_cast<const Bytef*>(jpx.data()),
                        static_cast<uLong>(jpx.size()), 6),
              Z_OK);
    flate.resize(nSize);
    for (const char* szBits : {"3", "1.5"}) {
        SCOPED_TRACE(szBits);
        const tooltest::SProcess r = ConvertImagePage(
            files,
            objhooks::StreamBody(std::string("/Type /XObject /Subtype /Image /Width 32 /Height 32 /ColorSpace /DeviceGray "
                                             "/BitsPerComponent ") +
                                     szBits + " /Filter [/FlateDecode /JPXDecode]",
                                 flate),
            {}, "pdfa-2b");
        EXPECT_EQ(r.m_nExit, 5) << r.m_out;
        EXPECT_NE(r.m_out.find(std::string("The value of the key BitsPerComponent is ") + szBits +
                               " but must be 1, 2, 4, 8 or 16."),
                  std::string::npos)
            << r.m_out;
        const std::string out = files.dir + "/out.pdf";
        EXPECT_EQ(tooltest::RunProcess({tooltest::ToolPath("pdfcheck"), out, "--level", "pdfa-2b"}).m_nExit, 0);
    }
}

TEST(ImageRecoding, JPEG2000ColourAndOpacityChannelsAsTheDictionaryTellsThem) {
    if (access("/usr/bin/opj_compress", X_OK) != 0 || access("/usr/bin/qpdf", X_OK) != 0)
        GTEST_SKIP() << "needs opj_compress and qpdf";
    SFiles files;
    // 32 x 32 pixels of 16-bit samples: gray or RGB levels that use both bytes, and an opacity
    // of three levels in vertical bands.
    constexpr int kSize = 32;
    std::vector<int> gray, rgb, alpha;
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) {
            gray.push_back(x * 2000 + y * 37);
            for (int c = 0; c < 3; ++c)
                rgb.push_back((x * 1900 + y * 41 + c * 7919) % 65536);
            alpha.push_back(x < 11 ? 65535 : x < 22 ? 0x8123 : 0);
        }
    auto makeJpx = [&](const std::vector<int>& colours, int nColours, bool bOpacity) {
        std::vector<int> samples;
        for (size_t i = 0; i < alpha.size(); ++i) {
            for (int c = 0; c < nColours; ++c)
                samples.push_back(colours[i * static_cast<size_t>(nColours) + static_cast<size_t>(c)]);
            if (bOpacity)
                samples.push_back(alpha[i]);
        }
        const std::string name = files.dir + "/in" + std::to_string(nColours) + (bOpacity ? "a" : "");
        std::ofstream(name + ".pam", std::ios::binary)
            << "P7\nWIDTH 32\nHEIGHT 32\nDEPTH " << nColours + (bOpacity ? 1 : 0) << "\nMAXVAL 65535\nTUPLTYPE "
            << (nColours == 1 ? "GRAYSCALE" : "RGB") << (bOpacity ? "_ALPHA" : "") << "\nENDHDR\n"
            << BigEndian(samples);
        tooltest::RunProcess({"/usr/bin/opj_compress", "-i", name + ".pam", "-o", name + ".jp2", "-n", "3"});
        return bOpacity ? WithOpacityChannel(ReadFile(name + ".jp2"), nColours + 1) : ReadFile(name + ".jp2");
    };
    const std::string grayJpx = makeJpx(gray, 1, true), rgbJpx = makeJpx(rgb, 3, true),
                      plainJpx = makeJpx(gray, 1, false);
    ASSERT_FALSE(grayJpx.empty());
    ASSERT_FALSE(rgbJpx.empty());
    ASSERT_FALSE(plainJpx.empty());
    std::string highBytes;
    for (const int v : gray)
        highBytes += static_cast<char>(v >> 8);
    // A soft mask of the image's own: 8-bit stripes.
    std::string stripes;
    for (int i = 0; i < kSize * kSize; ++i)
        stripes += static_cast<char>((i / kSize) % 2 == 0 ? 0xFF : 0x40);

    struct SCase {
        const char* szName;
        const char* szLevel;
        std::string entries; // of the image dictionary besides the filter and size
        const std::string& jpx;
        // Expected: the image's encoding, bits and samples (not compared for JPEG 2000 data),
        // the soft mask's bits and samples (no soft mask when empty).
        const char* szEncoding;
        int nBits;
        std::string samples;
        int nMaskBits;
        std::string mask;
        const char* szMatte = nullptr; // the soft mask's Matte entry, or none
    };
    const std::vector<SCase> cases = {
        {"gray with a depth of 8 given, opacity not used", "pdfa-2b", "/ColorSpace /DeviceGray /BitsPerComponent 8",
         grayJpx, "image", 16, BigEndian(gray), 0, ""},
        {"no colour space, opacity used", "pdfa-2b", "/SMaskInData 1", grayJpx, "image", 16, BigEndian(gray), 16,
         BigEndian(alpha)},
        {"gray with a depth of 8 given, opacity used", "pdfa-2b",
         "/ColorSpace /DeviceGray /BitsPerComponent 8 /SMaskInData 1", grayJpx, "image", 16, BigEndian(gray), 16,
         BigEndian(alpha)},
        // Colours preblended with the background: with the image's Matte colour, or premultiplied
        // by the opacity (a matte of zeros) without one.
        {"preblended with the image's matte colour", "pdfa-2b", "/ColorSpace /DeviceGray /SMaskInData 2 /Matte [0.75]",
         grayJpx, "image", 16, BigEndian(gray), 16, BigEndian(alpha), "/Matte [ 0.75 ]"},
        {"premultiplied", "pdfa-2b", "/SMaskInData 2", grayJpx, "image", 16, BigEndian(gray), 16, BigEndian(alpha),
         "/Matte [ 0 ]"},
        {"a soft mask of its own overrides the opacity", "pdfa-2b",
         "/ColorSpace /DeviceGray /BitsPerComponent 8 /SMaskInData 1 /SMask 7 0 R", grayJpx, "image", 16,
         BigEndian(gray), 8, stripes},
        {"RGB, opacity not used", "pdfa-2b", "/ColorSpace /DeviceRGB", rgbJpx, "image", 16, BigEndian(rgb), 0, ""},
        {"PDF/A-1 has 8-bit samples", "pdfa-1b", "/ColorSpace /DeviceGray /BitsPerComponent 8", grayJpx, "image", 8,
         highBytes, 0, ""},
        // (pdfimages lists JPEG 2000 data at 8 bits.)
        {"gray without opacity or depth given stays JPEG 2000", "pdfa-2b", "", plainJpx, "jpx", 8, "", 0, ""},
        // The samples go with the copy's colour space: an RGB profile whose N is damaged (a real)
        // is copied with the N of the profile, and the three colour channels with it.
        {"RGB under a profile whose N is damaged", "pdfa-2b", "/ColorSpace [/ICCBased 8 0 R]", rgbJpx, "image", 16,
         BigEndian(rgb), 0, ""},
        // A colour space (or depth) naming an object the file lost (object 9 is null) is none:
        // the data's own applies, as where none is given.
        {"gray under a colour space the file lost", "pdfa-2b", "/ColorSpace 9 0 R", grayJpx, "image", 16,
         BigEndian(gray), 0, ""},
        // (And where the depth is lost too, which the analysis does not read as a size.)
        {"PDF/A-1, colour space and depth the file lost", "pdfa-1b", "/ColorSpace 9 0 R /BitsPerComponent 9 0 R",
         grayJpx, "image", 8, highBytes, 0, ""},
    };
    const std::string profile = ReadFile("/usr/share/color/icc/ghostscript/srgb.icc");
    ASSERT_FALSE(profile.empty());
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.szName);
        const std::string out = files.dir + "/out.pdf";
        const tooltest::SProcess r = ConvertImagePage(
            files,
            objhooks::StreamBody("/Type /XObject /Subtype /Image /Width 32 /Height 32 /Filter /JPXDecode " + c.entries,
                                 c.jpx),
            {"<< >>", objhooks::StreamBody("/Type /XObject /Subtype /Image /Width 32 /Height 32 /ColorSpace /DeviceGray "
                                           "/BitsPerComponent 8",
                                           stripes),
             objhooks::StreamBody("/N 3.0 /Alternate /DeviceRGB", profile), "null"},
            c.szLevel);
        ASSERT_TRUE(fs::exists(out)) << r.m_out << r.m_err;
        EXPECT_EQ(tooltest::RunProcess({tooltest::ToolPath("pdfcheck"), out, "--level", c.szLevel}).m_nExit, 0)
            << r.m_out;
        const std::vector<SListedImage> images = ListImages(out);
        ASSERT_EQ(images.size(), c.mask.empty() ? 1u : 2u) << r.m_out;
        EXPECT_EQ(images[0].type, "image");
        EXPECT_EQ(images[0].encoding, c.szEncoding);
        EXPECT_EQ(images[0].bits, c.nBits);
        if (!c.samples.empty())
            EXPECT_TRUE(DecodedStream(out, images[0].object) == c.samples) << "image samples differ";
        if (images.size() == 2) {
            EXPECT_EQ(images[1].type, "smask");
            EXPECT_EQ(images[1].bits, c.nMaskBits);
            // (pdfimages gives a soft mask the number of its image.)
            const std::string dictionary =
                tooltest::RunProcess({"/usr/bin/qpdf", "--show-object=" + images[0].object, out}).m_out;
            const size_t at = dictionary.find("/SMask ");
            ASSERT_NE(at, std::string::npos) << dictionary;
            const std::string mask = std::to_string(std::atoi(dictionary.c_str() + at + 7));
            EXPECT_TRUE(DecodedStream(out, mask) == c.mask) << "soft mask samples differ";
            const std::string maskDictionary =
                tooltest::RunProcess({"/usr/bin/qpdf", "--show-object=" + mask, out}).m_out;
            if (c.szMatte != nullptr) {
                EXPECT_NE(maskDictionary.find(c.szMatte), std::string::npos) << maskDictionary;
            } else {
                EXPECT_EQ(maskDictionary.find("/Matte"), std::string::npos) << maskDictionary;
            }
        }
    }
}

// The first luminance quantizer and the sampling factors of each component of JPEG data (zero and
// empty when the markers are not found).
struct SJpegSettings {
    int nFirstQuantizer = 0;
    std::vector<int> sampling; // (horizontal << 4) | vertical, per component
};
SJpegSettings ReadJpegSettings(const std::string& jpeg) {
    SJpegSettings s;
    auto byte = [&](size_t i) { return i < jpeg.size() ? static_cast<unsigned char>(jpeg[i]) : 0; };
    for (size_t i = 2; i + 4 < jpeg.size();) {
        if (byte(i) != 0xFF)
            break;
        const int marker = byte(i + 1);
        const size_t length = (byte(i + 2) << 8) | byte(i + 3);
        if (marker == 0xDB && s.nFirstQuantizer == 0 && (byte(i + 4) & 0xF0) == 0)
            s.nFirstQuantizer = byte(i + 5);
        if (marker == 0xC0 || marker == 0xC1 || marker == 0xC2)
            for (int c = 0; c < byte(i + 9); ++c)
                s.sampling.push_back(byte(i + 11 + 3 * static_cast<size_t>(c)));
        if (marker == 0xDA)
            break;
        i += 2 + length;
    }
    return s;
}

// JPEG 2000 images, which PDF/A-1 does not allow, become JPEG images where JPEG gives their samples
// back closely: at the configured quality where that does, else at a high quality with the colour
// at full resolution. In all cases the output's samples are the input's within a visible step (16
// levels) on all but one pixel in 200, and the run succeeds.
TEST(ImageRecoding, JPEG2000AtPdfA1KeepsTheSamplesWithinAVisibleStep) {
    if (access("/usr/bin/opj_compress", X_OK) != 0 || access("/usr/bin/qpdf", X_OK) != 0)
        GTEST_SKIP() << "needs opj_compress and qpdf";
    SFiles files;
    struct SCase {
        const char* szName;
        int nWidth, nHeight, nComponents;
        std::function<int(int x, int y, int c)> sample;
        bool bFine; // JPEG at the high quality with the colour at full resolution
    };
    static const int kSaturated[5][3] = {{255, 0, 0}, {0, 0, 255}, {0, 160, 0}, {255, 255, 255}, {0, 0, 0}};
    const std::vector<SCase> cases = {
        // Saturated colours in cells of 3 x 3 pixels: the colour JPEG keeps at half resolution
        // smears over the cell edges.
        {"small image of sharp colour edges", 40, 27, 3,
         [](int x, int y, int c) { return kSaturated[(x / 3 + 2 * (y / 3)) % 5][c]; }, true},
        // A grid of black lines one pixel wide on white, every 7 columns and 9 rows (a ruled
        // form): JPEG rings beside each line.
        {"gray ruled grid", 64, 48, 1, [](int x, int y, int) { return x % 7 == 0 || y % 9 == 0 ? 0 : 255; }, true},
        {"smooth colour gradient", 64, 64, 3, [](int x, int y, int c) { return c == 0 ? x * 4 : c == 1 ? y * 4 : 128; },
         false},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.szName);
        std::string samples;
        for (int y = 0; y < c.nHeight; ++y)
            for (int x = 0; x < c.nWidth; ++x)
                for (int k = 0; k < c.nComponents; ++k)
                    samples += static_cast<char>(c.sample(x, y, k));
        // Lossless JPEG 2000 data: the input's samples are exactly these.
        const std::string pnm = files.dir + (c.nComponents == 1 ? "/in.pgm" : "/in.ppm"), jp2 = files.dir + "/in.jp2";
        fs::remove(jp2);
        std::ofstream(pnm, std::ios::binary) << (c.nComponents == 1 ? "P5\n" : "P6\n") << c.nWidth << " " << c.nHeight
                                             << "\n255\n"
                                             << samples;
        tooltest::RunProcess({"/usr/bin/opj_compress", "-i", pnm, "-o", jp2, "-n", "3"});
        const std::string jpx = ReadFile(jp2);
        ASSERT_FALSE(jpx.empty());
        const std::string size = "/Width " + std::to_string(c.nWidth) + " /Height " + std::to_string(c.nHeight);
        const std::string out = files.dir + "/out.pdf";
        const tooltest::SProcess r =
            ConvertImagePage(files,
                             objhooks::StreamBody("/Type /XObject /Subtype /Image " + size + " /ColorSpace " +
                                                      (c.nComponents == 1 ? "/DeviceGray" : "/DeviceRGB") +
                                                      " /BitsPerComponent 8 /Filter /JPXDecode",
                                                  jpx),
                             {}, "pdfa-1b");
        EXPECT_EQ(r.m_nExit, 0) << r.m_out << r.m_err;
        ASSERT_TRUE(fs::exists(out)) << r.m_out << r.m_err;
        const std::vector<SListedImage> images = ListImages(out);
        ASSERT_EQ(images.size(), 1u) << r.m_out;
        EXPECT_EQ(images[0].encoding, "jpeg");
        // The default quality (80) quantizes the first coefficient by 6, quality 95 by 2; by
        // default the two colour components have half the resolution of the luminance.
        const SJpegSettings settings = ReadJpegSettings(
            tooltest::RunProcess({"/usr/bin/qpdf", "--show-object=" + images[0].object, "--raw-stream-data", out}).m_out);
        ASSERT_EQ(settings.sampling.size(), static_cast<size_t>(c.nComponents));
        EXPECT_EQ(settings.nFirstQuantizer, c.bFine ? 2 : 6);
        if (c.nComponents == 3)
            EXPECT_EQ(settings.sampling, (c.bFine ? std::vector<int>{0x11, 0x11, 0x11} : std::vector<int>{0x22, 0x11, 0x11}));
        const std::string decoded = tooltest::RunProcess({"/usr/bin/qpdf", "--show-object=" + images[0].object,
                                                          "--filtered-stream-data", "--decode-level=all", out})
                                        .m_out;
        ASSERT_EQ(decoded.size(), samples.size());
        size_t nDiffering = 0;
        for (size_t i = 0; i < samples.size(); i += static_cast<size_t>(c.nComponents)) {
            bool bDiffers = false;
            for (size_t k = 0; k < static_cast<size_t>(c.nComponents); ++k)
                bDiffers = bDiffers || std::abs(static_cast<unsigned char>(samples[i + k]) -
                                                static_cast<unsigned char>(decoded[i + k])) > 16;
            nDiffering += bDiffers ? 1 : 0;
        }
        EXPECT_LE(nDiffering * 200, samples.size() / static_cast<size_t>(c.nComponents)) << nDiffering << " pixels";
    }
}

} // namespace recodinghooks
