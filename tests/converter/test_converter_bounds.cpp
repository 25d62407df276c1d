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

#include "../common/hexbytes.h"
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

// A page whose resources hold image 5, drawn over the page or not.
std::string PageWithImage(const std::string& image, bool bDrawn) {
    return readertest::MakePdf({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 300] /Resources << /XObject << /Im 5 0 R >> >> "
        "/Contents 4 0 R >>",
        Stream(bDrawn ? "0 0 1 rg 10 10 50 50 re f q 400 0 0 300 0 0 cm /Im Do Q" : "0 0 1 rg 10 10 50 50 re f"),
        image,
    });
}

// A JBIG2 image without Height whose page information and generic region claim 9 million
// rows over 68 bytes of arithmetic-coded data.
std::string JBIG2WithoutHeight(bool bDrawn) {
    std::string data;
    auto put32 = [&](uint32_t v) {
        for (int s = 24; s >= 0; s -= 8)
            data += static_cast<char>(v >> s);
    };
    auto header = [&](uint32_t number, char type, uint32_t length) {
        put32(number);
        data += type;
        data += '\0';
        data += '\1';
        put32(length);
    };
    static const unsigned char kCoded[] = {
        0x03, 0xFF, 0xFD, 0xFF, 0x02, 0xFE, 0xFE, 0xFE, 0xFF, 0x7F, 0xB4, 0xE7, 0x60, 0x60, 0x7F, 0xFF, 0x75,
        0x0B, 0xEA, 0xE9, 0x92, 0x05, 0x24, 0x74, 0x45, 0xB1, 0xE0, 0xBB, 0x17, 0x2D, 0xFF, 0x7F, 0xFF, 0x7F,
        0xFF, 0x7E, 0x5D, 0xBD, 0xEE, 0xBA, 0x63, 0x3E, 0xE6, 0x37, 0xBD, 0x6E, 0x5E, 0x69, 0xFF, 0xAC};
    header(0, 48, 19);
    for (uint32_t v : {400u, 9000000u, 0u, 0u})
        put32(v);
    data += std::string("\1\0\0", 3);
    header(1, 38, 18 + sizeof kCoded);
    for (uint32_t v : {400u, 9000000u, 0u, 0u})
        put32(v);
    data += std::string("\0\0", 2);
    data.append(reinterpret_cast<const char*>(kCoded), sizeof kCoded);
    return PageWithImage(Stream(data, " /Type /XObject /Subtype /Image /Width 400 /ColorSpace /DeviceGray "
                                      "/BitsPerComponent 1 /Filter /JBIG2Decode"),
                         bDrawn);
}

// A JPEG 2000 image without Height, drawn or not, whose 275 bytes (a 64 x 64 gradient) claim
// 15000 x 15000 pixels in the header box and the codestream.
std::string JPXWithoutHeight(bool bDrawn) {
    static const char kHex[] =
        "0000000c6a5020200d0a870a00000014667479706a703220000000006a7032200000002d6a7032680000001669686472"
        "00003a9800003a980001070700000000000f636f6c7201000000000011000000c66a703263ff4fff510029000000003a"
        "9800003a980000000000000000000000400000004000000000000000000001070101ff52000c00000001000504040001"
        "ff5c00134040484850484850484850484850484850ff640025000143726561746564206279204f70656e4a5045472076"
        "657273696f6e20322e352e30ff90000a0000000000450001ff93df80200956efbbc7da06000d0205c3ea0500221a085d"
        "8fc1f3870036a199ae63a35fc0f904005fa7c788a00db07fc07c22808b6201aba8ffd9";
    return PageWithImage(Stream(testbytes::Hex(kHex), " /Type /XObject /Subtype /Image /Width 64 /Filter /JPXDecode"), bDrawn);
}

// An image of a codec whose 4 bytes of data are no data of it, under a size of millions of
// pixels, drawn or not.
std::string CodecWithoutData(const std::string& entries, bool bDrawn = true) {
    return PageWithImage(Stream(std::string("\x00\x11\x22\x33", 4),
                                " /Type /XObject /Subtype /Image /Width 8000 /Height 6000 " + entries),
                         bDrawn);
}

// A sound image that no page draws: 300 x 200 gray samples, Flate-compressed.
std::string SoundImageNotDrawn() {
    std::string samples;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 300; ++x)
            samples += static_cast<char>((x + y) & 0xFF);
    const std::string packed = Encoded(samples, [](BSE::CMemoryStream* out) {
        return new BSE::CFlateEncodeFilter(out, nullptr);
    });
    return PageWithImage(Stream(packed, " /Type /XObject /Subtype /Image /Width 300 /Height 200 /ColorSpace "
                                        "/DeviceGray /BitsPerComponent 8 /Filter /FlateDecode"),
                         false);
}

// Three pages that share one resource dictionary holding image 5, which none draws, and a
// fourth with resources of its own that hold it too, which draws it with bLastDraws.
std::string PagesSharingAnUndrawnImage(const std::string& image, bool bLastDraws = false) {
    return readertest::MakePdf({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R 7 0 R 8 0 R 9 0 R] /Count 4 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 300] /Resources 6 0 R /Contents 4 0 R >>",
        Stream("0 0 1 rg 10 10 50 50 re f"),
        image,
        "<< /XObject << /Im 5 0 R >> >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 300] /Resources 6 0 R /Contents 4 0 R >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 300] /Resources 6 0 R /Contents 4 0 R >>",
        std::string("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 300] /Resources << /XObject << /Im 5 0 R >> "
                    ">> /Contents ") +
            (bLastDraws ? "10" : "4") + " 0 R >>",
        Stream("q 100 0 0 100 10 10 cm /Im Do Q"),
    });
}

// JPEG data that libjpeg refuses (a DHT of table index 165; a DQT of length 1) in a stream that
// no page draws as an image (an entry of the page's).
std::string DamagedJPEGOutsideAnImage(const std::string& jpeg) {
    return readertest::MakePdf({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 300] /Extra 5 0 R /Contents 4 0 R >>",
        Stream("0 0 1 rg 10 10 50 50 re f"),
        Stream(jpeg, " /Filter /DCTDecode"),
    });
}

TEST(ConverterBounds, ImagesWhoseDataHoldFarLessThanTheyClaimCostWhatTheyHold) {
    // Each converts in bounded time and memory into a small output that qpdf reads without a
    // warning, the damage reported; the image that cannot be painted is left out. An image that
    // no page draws gives the event a drawn one gives (only the context differs), and a sound
    // one that no page draws gives none.
    struct SCase {
        const char* name;
        std::string pdf;
        int exit;
        const char* reported; // or null: nothing reported, converted successfully
    } cases[] = {
        {"JBIG2 without Height, not drawn", JBIG2WithoutHeight(false), 5,
         "* Corrupt: The key Height is required but missing. (image on page 1)"},
        {"JBIG2 without Height, drawn", JBIG2WithoutHeight(true), 5,
         "* Corrupt: The key Height is required but missing. (content of page 1)"},
        {"JPEG 2000 without Height, not drawn", JPXWithoutHeight(false), 5,
         "* Corrupt: The key Height is required but missing. (image on page 1)"},
        {"JPEG 2000 without Height, drawn", JPXWithoutHeight(true), 5,
         "* Corrupt: The key Height is required but missing. (content of page 1)"},
        {"JPEG of no data", CodecWithoutData("/ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /DCTDecode"), 5,
         "* Corrupt: Remove corrupt image that cannot be repaired. (image on page 1)"},
        {"JPEG of no data, not drawn",
         CodecWithoutData("/ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /DCTDecode", false), 5,
         "* Corrupt: Remove corrupt image that cannot be repaired. (image on page 1)"},
        {"JBIG2 of no data, not drawn",
         CodecWithoutData("/ColorSpace /DeviceGray /BitsPerComponent 1 /Filter /JBIG2Decode", false), 5,
         "* Corrupt: Remove corrupt image that cannot be repaired. (image on page 1)"},
        {"JPEG of no data, not drawn on pages sharing resources",
         PagesSharingAnUndrawnImage(Stream(std::string("\x00\x11\x22\x33", 4),
                                           " /Type /XObject /Subtype /Image /Width 8000 /Height 6000 /ColorSpace "
                                           "/DeviceRGB /BitsPerComponent 8 /Filter /DCTDecode")),
         5, "* Corrupt: Remove corrupt image that cannot be repaired. (image on page 1)"},
        {"JPEG of no data, drawn only by the last page of those naming it",
         PagesSharingAnUndrawnImage(Stream(std::string("\x00\x11\x22\x33", 4),
                                           " /Type /XObject /Subtype /Image /Width 8000 /Height 6000 /ColorSpace "
                                           "/DeviceRGB /BitsPerComponent 8 /Filter /DCTDecode"),
                                    true),
         5, "* Corrupt: Remove corrupt image that cannot be repaired. (image on page 4)"},
        {"sound image, not drawn", SoundImageNotDrawn(), 0, nullptr},
        {"JPEG 2000 of no data", CodecWithoutData("/ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /JPXDecode"),
         5, "* Corrupt: Remove corrupt image that cannot be repaired. (image on page 1)"},
        {"CCITT of no data",
         CodecWithoutData("/ColorSpace /DeviceGray /BitsPerComponent 1 /Filter /CCITTFaxDecode "
                          "/DecodeParms << /K -1 /Columns 8000 >>"),
         5, "* Corrupt: Remove corrupt image that cannot be repaired. (image on page 1)"},
        {"CCITT of no data, not drawn",
         CodecWithoutData("/ColorSpace /DeviceGray /BitsPerComponent 1 /Filter /CCITTFaxDecode "
                          "/DecodeParms << /K -1 /Columns 8000 >>",
                          false),
         5, "* Corrupt: Remove corrupt image that cannot be repaired. (image on page 1)"},
        {"JPEG with a bogus DHT index",
         DamagedJPEGOutsideAnImage(std::string("\xFF\xD8\xFF\xC4\x00\x13\xA5", 7) + std::string(16, '\0') +
                                   "\xFF\xD9"),
         5, "* Corrupt: Error in JPEG data: Bogus DHT index 165"},
        {"JPEG with a bogus marker length",
         DamagedJPEGOutsideAnImage(std::string("\xFF\xD8\xFF\xDB\x00\x01\xFF\xD9", 8)), 5,
         "* Corrupt: Error in JPEG data: Bogus marker length"},
    };
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("converter-image-bounds-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string input = (folder / "in.pdf").string();
        const std::string output = (folder / "out.pdf").string();
        std::ofstream(input, std::ios::binary) << c.pdf;
        tooltest::SProcessLimits limits;
        limits.m_nSeconds = 60;
        const tooltest::SProcess run =
            tooltest::RunProcess({tooltest::ToolPath("pdfa-converter"), input, output}, limits);
        const std::string log = ReadFile((folder / "out-log.txt").string());
        EXPECT_EQ(run.m_nExit, c.exit) << log << run.m_err;
        if (c.reported != nullptr) {
            // Once, however many pages hold the image and whether it is drawn or not.
            EXPECT_NE(log.find(c.reported), std::string::npos) << log;
            const std::string event = std::string(c.reported).substr(0, std::string(c.reported).find(" ("));
            const size_t nAt = log.find(event);
            EXPECT_EQ(log.find(event, nAt + 1), std::string::npos) << log;
        } else {
            EXPECT_EQ(log.find("* "), std::string::npos) << log;
            EXPECT_NE(log.find("converted successfully"), std::string::npos) << log;
        }
        EXPECT_LT(std::filesystem::file_size(output), 50u * 1024);
        const tooltest::SProcess check = tooltest::RunProcess({"/usr/bin/qpdf", "--check", output});
        EXPECT_EQ(check.m_out.find("WARNING"), std::string::npos) << check.m_out;
        EXPECT_EQ(check.m_err.find("WARNING"), std::string::npos) << check.m_err;
        if (!tooltest::kSanitized) {
            EXPECT_LT(run.m_nPeakKiB, 64 * 1024) << run.m_nPeakKiB;
            EXPECT_LT(run.m_cpuSeconds, 1.0);
        }
    }
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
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
