// Image recodings checked from outside on one PDF/A-1 conversion: pdfimages lists the new
// encodings, LZW data recoded to Flate keeps every pixel, JPEG 2000 data recoded to JPEG keeps a
// PSNR above 30 dB, and a page whose image has a bitonal soft mask renders as the input's.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../render_util.h"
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

} // namespace recodinghooks
