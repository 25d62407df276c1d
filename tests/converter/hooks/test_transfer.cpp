// Transfer functions of the painting graphics state baked into images: Indexed lookups, 1-bit
// images given a two-entry lookup, other depths widened to 8 bits, and Decode arrays folded in,
// each read back with qpdf from one converted file.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../../common/testregex.h"
#include "../../pdf/objects/tool_test_util.h"
#include "../render_util.h"

namespace objhooks {
std::string WritePdf(const std::vector<std::string>& bodies);
std::string StreamBody(const std::string& dictionary, const std::string& data);
} // namespace objhooks

namespace transferhooks {

namespace fs = std::filesystem;

const char* const kInvert = "<< /FunctionType 2 /Domain [0 1] /C0 [1] /C1 [0] /N 1 >>";
const char* const kIdentity = "<< /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1 >>";

std::string Image(const std::string& entries, const std::string& data) {
    return objhooks::StreamBody("/Type /XObject /Subtype /Image /Height 1 " + entries, data);
}

// Page resources: images A to H; /GT inverts with one function, /GC gives CMYK an array whose
// first function inverts, /GG gives gray an array of four whose fourth (gray) one inverts, /GR
// inverts red, green and blue (its fourth element the name Identity).
std::string Fixture() {
    const std::string content = "q /GT gs 1 0 0 1 10 10 cm /A Do /B Do /D Do /E Do Q q /GR gs /C Do Q "
                                "q /GC gs 1 0 0 1 20 10 cm /F Do Q q /GG gs 1 0 0 1 30 10 cm /G Do Q "
                                "q 1 0 0 1 40 10 cm /H Do Q";
    const std::string id = kIdentity, inv = kInvert;
    return objhooks::WritePdf({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents 4 0 R /Resources << /XObject << /A 5 0 R "
        "/B 6 0 R /C 7 0 R /D 8 0 R /E 9 0 R /F 10 0 R /G 11 0 R /H 12 0 R >> /ExtGState << /GT 13 0 R /GC 14 0 R "
        "/GG 15 0 R /GR 16 0 R >> >> >>",
        objhooks::StreamBody("", content),
        // A: 1-bit gray; B: 1-bit gray with a descending Decode.
        Image("/Width 8 /ColorSpace /DeviceGray /BitsPerComponent 1", "\xF0"),
        Image("/Width 8 /ColorSpace /DeviceGray /BitsPerComponent 1 /Decode [1 0]", "\xF0"),
        // C: an Indexed RGB image of two entries.
        Image("/Width 2 /ColorSpace [/Indexed /DeviceRGB 1 <0000FF804000>] /BitsPerComponent 8",
              std::string("\x00\x01", 2)),
        // D: 4-bit gray; E: 8-bit gray with a descending Decode.
        Image("/Width 2 /ColorSpace /DeviceGray /BitsPerComponent 4", std::string("\x0F", 1)),
        Image("/Width 2 /ColorSpace /DeviceGray /BitsPerComponent 8 /Decode [1 0]", std::string("\x00\x40", 2)),
        // F: CMYK; G: gray under an array of four; H: painted without a transfer function.
        Image("/Width 1 /ColorSpace /DeviceCMYK /BitsPerComponent 8", "\x20\x40\x60\x80"),
        Image("/Width 1 /ColorSpace /DeviceGray /BitsPerComponent 8", "\x10"),
        Image("/Width 2 /ColorSpace /DeviceGray /BitsPerComponent 1 /Decode [1 0]", "\x80"),
        "<< /Type /ExtGState /TR " + inv + " >>",
        "<< /Type /ExtGState /TR [" + inv + " " + id + " " + id + " " + id + "] >>",
        "<< /Type /ExtGState /TR2 [" + id + " " + id + " " + id + " " + inv + "] >>",
        "<< /Type /ExtGState /TR [" + inv + " " + inv + " " + inv + " /Identity] >>",
    });
}

std::string QpdfShow(const std::string& file, const std::string& object, bool bData = false) {
    std::vector<std::string> args = {"/usr/bin/qpdf", "--show-object=" + object};
    if (bData)
        args.push_back("--filtered-stream-data");
    args.push_back(file);
    return tooltest::RunProcess(args).m_out;
}

std::string RefOf(const std::string& text, const std::string& key) {
    testregex::Groups g;
    return testregex::Search(text, "/" + key + " (\\d+) 0 R", &g) ? g[1] : "";
}

// The hexadecimal bytes of a text.
std::string Hex(const std::string& data) {
    static const char* const kDigits = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : data) {
        out += kDigits[c >> 4];
        out += kDigits[c & 15];
    }
    return out;
}

struct SImageCopy {
    std::string dictionary, samples, lookup;
};

class TransferBaking : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_folder = (fs::temp_directory_path() / ("transferhooks-" + std::to_string(::getpid()))).string();
        fs::create_directories(s_folder);
        const std::string in = s_folder + "/in.pdf";
        std::ofstream(in, std::ios::binary) << Fixture();
        s_out = s_folder + "/out.pdf";
        tooltest::SProcessLimits limits;
        limits.m_nSeconds = 120;
        const tooltest::SProcess r =
            tooltest::RunProcess({tooltest::ToolPath("pdfconvert"), in, s_out, "--level", "pdfa-2b"}, limits);
        s_log = r.m_out + r.m_err;
        const std::string catalog = QpdfShow(s_out, RefOf(QpdfShow(s_out, "trailer"), "Root"));
        testregex::Groups g;
        if (testregex::Search(QpdfShow(s_out, RefOf(catalog, "Pages")), "/Kids \\[ ?(\\d+) 0 R", &g))
            s_page = QpdfShow(s_out, g[1]);
    }
    static void TearDownTestSuite() {
        std::error_code ec;
        fs::remove_all(s_folder, ec);
    }
    static SImageCopy Copy(const std::string& name) {
        SImageCopy copy;
        const std::string ref = RefOf(s_page, name);
        copy.dictionary = QpdfShow(s_out, ref);
        copy.samples = Hex(QpdfShow(s_out, ref, true));
        testregex::Groups g;
        if (testregex::Search(copy.dictionary, "/Indexed .* (\\d+) 0 R \\]", &g))
            copy.lookup = Hex(QpdfShow(s_out, g[1], true));
        return copy;
    }
    static std::string s_folder, s_out, s_log, s_page;
};

std::string TransferBaking::s_folder, TransferBaking::s_out, TransferBaking::s_log, TransferBaking::s_page;

TEST_F(TransferBaking, OneBitImagesGetTwoEntryLookupsOrderedByDecode) {
    ASSERT_FALSE(s_page.empty()) << s_log;
    const SImageCopy a = Copy("A");
    EXPECT_NE(a.dictionary.find("/Indexed"), std::string::npos) << a.dictionary;
    EXPECT_NE(a.dictionary.find("/BitsPerComponent 1"), std::string::npos) << a.dictionary;
    EXPECT_EQ(a.lookup, "FF00");
    EXPECT_EQ(a.samples, "F0");
    // Sample 0 shows white (Decode [1 0]), which the inversion makes black: entry 0 is 00.
    const SImageCopy b = Copy("B");
    EXPECT_EQ(b.lookup, "00FF") << b.dictionary;
    EXPECT_EQ(b.dictionary.find("/Decode"), std::string::npos) << b.dictionary;
    EXPECT_EQ(b.samples, "F0");
    // Painted without a transfer function: unchanged.
    const SImageCopy h = Copy("H");
    EXPECT_EQ(h.dictionary.find("/Indexed"), std::string::npos) << h.dictionary;
    EXPECT_NE(h.dictionary.find("/Decode [ 1 0 ]"), std::string::npos) << h.dictionary;
}

TEST_F(TransferBaking, IndexedLookupTransformedSamplesKept) {
    ASSERT_FALSE(s_page.empty()) << s_log;
    const SImageCopy c = Copy("C");
    EXPECT_EQ(c.lookup, "FFFF007FBFFF") << c.dictionary;
    EXPECT_EQ(c.samples, "0001");
}

TEST_F(TransferBaking, OtherDepthsAndDecodeGiveTransformedEightBitSamples) {
    ASSERT_FALSE(s_page.empty()) << s_log;
    const SImageCopy d = Copy("D");
    EXPECT_NE(d.dictionary.find("/BitsPerComponent 8"), std::string::npos) << d.dictionary;
    EXPECT_EQ(d.samples, "FF00");
    // Decode [1 0] shows 255 and 191; inverted: 0 and 64, stored without Decode.
    const SImageCopy e = Copy("E");
    EXPECT_EQ(e.dictionary.find("/Decode"), std::string::npos) << e.dictionary;
    EXPECT_EQ(e.samples, "0040");
    // CMYK: the first colorant through the inverting function, the values taken inverted.
    EXPECT_EQ(Copy("F").samples, "DF406080");
    // Gray under an array of four functions: the fourth.
    EXPECT_EQ(Copy("G").samples, "EF");
    EXPECT_NE(s_log.find("Removed transfer function (device-dependent color effects)."), std::string::npos) << s_log;
}

using convtest::RenderGray;

// The baked images render as poppler renders the input, which applies the transfer functions.
TEST_F(TransferBaking, OutputRendersAsTheInputWithItsTransferFunctions) {
    const std::string inv = kInvert;
    auto image = [](const std::string& entries, const std::string& data) {
        return objhooks::StreamBody("/Type /XObject /Subtype /Image " + entries, data);
    };
    std::string stripes, indexed, four, eight;
    for (int i = 0; i < 8; ++i)
        stripes += std::string(i % 2 == 0 ? "\xF0\x0F" : "\x0F\xF0", 2);
    for (int i = 0; i < 16; ++i)
        indexed += static_cast<char>((i + i / 4) % 2);
    for (int i = 0; i < 8; ++i)
        four += static_cast<char>(i * 37);
    for (int i = 0; i < 16; ++i)
        eight += static_cast<char>(i * 16);
    const std::string content = "q /GT gs 40 0 0 40 10 10 cm /A Do Q q /GT gs 40 0 0 40 60 10 cm /B Do Q "
                                "q /GT gs 40 0 0 40 110 10 cm /D Do Q q /GT gs 40 0 0 40 160 10 cm /E Do Q "
                                "q /GR gs 40 0 0 40 10 60 cm /C Do Q";
    const std::string pdf = objhooks::WritePdf({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 210 110] /Contents 4 0 R /Resources << /XObject << /A 5 0 R "
        "/B 6 0 R /C 7 0 R /D 8 0 R /E 9 0 R >> /ExtGState << /GT 10 0 R /GR 11 0 R >> >> >>",
        objhooks::StreamBody("", content),
        image("/Width 16 /Height 8 /ColorSpace /DeviceGray /BitsPerComponent 1", stripes),
        image("/Width 16 /Height 8 /ColorSpace /DeviceGray /BitsPerComponent 1 /Decode [1 0]", stripes),
        image("/Width 4 /Height 4 /ColorSpace [/Indexed /DeviceRGB 1 <0000FF804000>] /BitsPerComponent 8", indexed),
        image("/Width 4 /Height 4 /ColorSpace /DeviceGray /BitsPerComponent 4", four),
        image("/Width 4 /Height 4 /ColorSpace /DeviceGray /BitsPerComponent 8 /Decode [1 0]", eight),
        "<< /Type /ExtGState /TR " + inv + " >>",
        "<< /Type /ExtGState /TR [" + inv + " " + inv + " " + inv + " /Identity] >>",
    });
    const std::string in = s_folder + "/render.pdf", out = s_folder + "/render-out.pdf";
    std::ofstream(in, std::ios::binary) << pdf;
    tooltest::SProcessLimits limits;
    limits.m_nSeconds = 120;
    const tooltest::SProcess r =
        tooltest::RunProcess({tooltest::ToolPath("pdfconvert"), in, out, "--level", "pdfa-2b"}, limits);
    const std::vector<unsigned char> a = RenderGray(in, s_folder + "/render-in");
    const std::vector<unsigned char> b = RenderGray(out, s_folder + "/render-out");
    ASSERT_FALSE(a.empty());
    ASSERT_EQ(a.size(), b.size()) << r.m_out << r.m_err;
    int nDiffering = 0;
    for (size_t i = 0; i < a.size(); ++i)
        nDiffering += std::abs(a[i] - b[i]) > 8 ? 1 : 0; // 3 %
    EXPECT_EQ(nDiffering, 0) << r.m_out << r.m_err;
}

} // namespace transferhooks
