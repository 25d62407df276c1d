// Small damaged files cost what they hold: a length or size in a font program or an image that
// claims gigabytes is cut to the data there, the run stays within a few tens of MiB and a
// fraction of a second, and the log reports the damage.
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "../pdf/objects/reader_test_util.h"
#include "../pdf/objects/tool_test_util.h"
#include "streams/flate.h"
#include "streams/jbig2.h"
#include "streams/memorystream.h"

namespace {

const char kLiberationSans[] = "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf";

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string Contents(BSE::CMemoryStream* p) {
    std::string s(static_cast<size_t>(p->GetLength()), '\0');
    p->ReadAt(0, reinterpret_cast<unsigned char*>(s.data()), s.size());
    return s;
}

// The data through an encoder made by make(output).
template <class TMake> std::string Encoded(const std::string& data, TMake make) {
    BSE::CObjectPtr<BSE::CMemoryStream> out(new BSE::CMemoryStream());
    {
        BSE::CObjectPtr<BSE::IBasicStream<unsigned char>> f(make(out.Get()));
        f->WriteAll(reinterpret_cast<const unsigned char*>(data.data()), data.size());
    }
    return Contents(out.Get());
}

std::string Stream(const std::string& data, const std::string& extra = "") {
    return "<< /Length " + std::to_string(data.size()) + extra + " >>\nstream\n" + data + "\nendstream";
}

uint32_t U32At(const std::string& s, size_t at) {
    return (uint32_t(uint8_t(s[at])) << 24) | (uint32_t(uint8_t(s[at + 1])) << 16) |
           (uint32_t(uint8_t(s[at + 2])) << 8) | uint8_t(s[at + 3]);
}

// "Hello" in LiberationSans, embedded compressed (so that the reader cannot tell the program's
// length), whose table directory gives glyf a length of gigabytes: one changed byte.
std::string FontWithGigabyteTable(const std::string& program) {
    std::string damaged = program;
    const unsigned nTables = (uint8_t(program[4]) << 8) | uint8_t(program[5]);
    for (unsigned i = 0; i < nTables; ++i)
        if (program.compare(12 + 16 * i, 4, "glyf") == 0)
            damaged[12 + 16 * i + 12] = '\xC0';
    const std::string packed = Encoded(damaged, [](BSE::CMemoryStream* out) {
        return new BSE::CFlateEncodeFilter(out, nullptr);
    });
    std::string widths;
    for (int code = 72; code <= 111; ++code)
        widths += std::to_string(code == 72 ? 722 : code == 101 || code == 111 ? 556 : code == 108 ? 222 : 0) + " ";
    return readertest::MakePdf({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 200] /Resources << /Font << /F1 5 0 R >> >> "
        "/Contents 4 0 R >>",
        Stream("BT /F1 24 Tf 10 100 Td (Hello) Tj ET"),
        "<< /Type /Font /Subtype /TrueType /BaseFont /LiberationSans /FirstChar 72 /LastChar 111 /Widths [" +
            widths + "] /Encoding /WinAnsiEncoding /FontDescriptor 6 0 R >>",
        "<< /Type /FontDescriptor /FontName /LiberationSans /Flags 32 /FontBBox [-544 -303 1302 980] /ItalicAngle "
        "0 /Ascent 905 /Descent -212 /CapHeight 700 /StemV 80 /FontFile2 7 0 R >>",
        Stream(packed, " /Filter /FlateDecode /Length1 " + std::to_string(program.size())),
    });
}

// A 1 KB bitmap page: a JBIG2 image of 400 x 300 pixels whose page information claims
// 12 million rows (one changed byte).
std::string BitmapWithGigapixelPage() {
    const int w = 400, h = 300;
    std::string rows(static_cast<size_t>((w + 7) / 8 * h), '\xFF');
    for (int y = 100; y < 200; ++y)
        for (int x = 13; x < 37; ++x)
            rows[static_cast<size_t>(y * ((w + 7) / 8) + x)] = '\0';
    BSE::CJBIG2Parameters p;
    p.m_iWidth = w;
    p.m_iHeight = h;
    std::string coded = Encoded(rows, [&](BSE::CMemoryStream* out) {
        return new BSE::CJBIG2EncodeFilter(out, p, nullptr);
    });
    EXPECT_EQ(U32At(coded, 15), static_cast<uint32_t>(h)); // the page information's height
    coded[16] = '\xBA';
    return readertest::MakePdf({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 300] /Resources << /XObject << /Im 5 0 R >> >> "
        "/Contents 4 0 R >>",
        Stream("400 0 0 300 0 0 cm /Im Do"),
        Stream(coded, " /Type /XObject /Subtype /Image /Width 400 /Height 300 /ColorSpace /DeviceGray "
                      "/BitsPerComponent 1 /Filter /JBIG2Decode"),
    });
}

TEST(ConverterBounds, SizesThatClaimGigabytesCostWhatTheFileHolds) {
    const std::string program = ReadFile(kLiberationSans);
    if (program.empty())
        GTEST_SKIP() << "font not installed";
    struct SCase {
        const char* name;
        std::string pdf;
        const char* reported;
        const char* text; // of the output, or null
    } cases[] = {
        {"font", FontWithGigabyteTable(program),
         "* Corrupt: The embedded font LiberationSans is corrupt and needs to be repaired.", "Hello"},
        {"image", BitmapWithGigapixelPage(),
         "* Corrupt: Unexpected end of stream or invalid number of bytes in stream. (content of page 1)", nullptr},
    };
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("converter-bounds-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string input = (folder / (std::string(c.name) + ".pdf")).string();
        const std::string output = (folder / (std::string(c.name) + "-out.pdf")).string();
        std::ofstream(input, std::ios::binary) << c.pdf;
        tooltest::SProcessLimits limits;
        limits.m_nSeconds = 60;
        const tooltest::SProcess run =
            tooltest::RunProcess({tooltest::ToolPath("pdfa-converter"), input, output}, limits);
        const std::string log = ReadFile((folder / (std::string(c.name) + "-out-log.txt")).string());
        // Converted, the damage reported as a corrupt input; the font's table keeps its glyphs.
        EXPECT_EQ(run.m_nExit, 5) << log << run.m_err;
        EXPECT_NE(log.find(c.reported), std::string::npos) << log;
        if (c.text != nullptr) {
            const std::string fonts = tooltest::RunProcess({"/usr/bin/pdffonts", output}).m_out;
            EXPECT_NE(fonts.find("LiberationSans"), std::string::npos) << fonts << log;
            EXPECT_EQ(tooltest::RunProcess({"/usr/bin/pdftotext", "-q", output, "-"}).m_out.find(c.text), 0u);
        }
        if (!tooltest::kSanitized) {
            EXPECT_LT(run.m_nPeakKiB, 64 * 1024) << run.m_nPeakKiB;
            EXPECT_LT(run.m_cpuSeconds, 1.0);
        }
    }
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
}

} // namespace
