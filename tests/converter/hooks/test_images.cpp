// Images, soft masks, graphics states and colorants: the ordered-dither filter in-process, and
// small PDFs converted by the tool with every repaired object read back with qpdf.
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../../common/testregex.h"
#include "../../pdf/objects/tool_test_util.h"
#include "../render_util.h"
#include "converter/hooks/upsample.h"
#include "pdf/document/document.h"
#include "streams/ccittcodec.h"
#include "streams/ccittfax.h"
#include "streams/memorystream.h"
#include "temp_folder.h"

namespace imagehooks {

namespace fs = std::filesystem;

// A stand-in colour-space owner: only the standard gray space is asked for.
PDF::CColorSpace* Gray() {
    static PDF::CDocument document(static_cast<PDF::CFileImpl*>(nullptr));
    return document.GetStandardColorSpace(0);
}

BSE::CObjectPtr<PDF::CUpsamplingDitheringFilter> MakeFilter(const std::vector<unsigned char>& samples, int nWidth,
                                                             int nHeight, int nPattern,
                                                             PDF::SUpsamplingDitheringFormat& format) {
    BSE::CObjectPtr<BSE::CMemoryStream> pSource(new BSE::CMemoryStream(samples.data(), samples.size()));
    format.m_pColorSpace = Gray();
    format.m_iBitsPerComponent = 8;
    format.m_iWidth = nWidth;
    format.m_iHeight = nHeight;
    format.m_iPatternSize = nPattern;
    return BSE::CObjectPtr<PDF::CUpsamplingDitheringFilter>(new PDF::CUpsamplingDitheringFilter(pSource.Get(), &format));
}

int CountBits(const unsigned char* p, size_t n) {
    int c = 0;
    for (size_t i = 0; i < n; ++i)
        c += __builtin_popcount(p[i]);
    return c;
}

TEST(UpsamplingDitheringFilter, PatternSizesAndOutputSize) {
    struct SCase {
        int requested, chosen;
    } cases[] = {{0, 4}, {4, 4}, {5, 4}, {6, 8}, {8, 8}, {100, 8}};
    for (const SCase& c : cases) {
        PDF::SUpsamplingDitheringFormat format;
        auto pFilter = MakeFilter({0, 128, 255}, 3, 1, c.requested, format);
        EXPECT_EQ(format.m_iPatternSize, c.chosen) << c.requested;
        EXPECT_EQ(format.m_iOutputWidth, 3 * c.chosen);
        EXPECT_EQ(format.m_iOutputHeight, c.chosen);
        EXPECT_TRUE(pFilter->IsValid());
    }
}

TEST(UpsamplingDitheringFilter, CellsRowsAndReset) {
    PDF::SUpsamplingDitheringFormat format;
    // Two source rows: 0, 128, 255 and 255, 255, 255.
    auto pFilter = MakeFilter({0, 128, 255, 255, 255, 255}, 3, 2, 4, format);
    ASSERT_TRUE(pFilter->IsValid());
    // Rows of 12 bits: 2 bytes, the last 4 bits zero.
    unsigned char row[2 * 8] = {};
    EXPECT_EQ(pFilter->Read(row, 1), 0u);
    EXPECT_EQ(pFilter->Tell(), 0);
    ASSERT_EQ(pFilter->Read(row, 6), 6u); // three rows
    int nMiddle = 0;
    for (int r = 0; r < 3; ++r) {
        const unsigned char* p = row + 2 * r;
        EXPECT_EQ(p[0] & 0xF0, 0) << r;   // value 0: no bit
        EXPECT_EQ(p[1] & 0x0F, 0) << r;   // padding
        EXPECT_EQ(p[1] & 0xF0, 0xF0) << r; // value 255: every bit
        nMiddle += __builtin_popcount(p[0] & 0x0F);
    }
    // Value 128: (128 + 8) / 16 = 8, the cell positions below 8: rows 0 to 2 of T4 hold 2 each.
    EXPECT_EQ(nMiddle, 6);
    // The fourth row is the last of the first cell; the fifth comes from the second source row.
    ASSERT_EQ(pFilter->Read(row, 4), 4u);
    EXPECT_EQ(row[2], 0xFF);
    EXPECT_EQ(row[3], 0xF0);
    ASSERT_EQ(pFilter->Read(row, 16), 6u); // three rows remain
    EXPECT_EQ(pFilter->Read(row, 16), 0u);
    ASSERT_TRUE(pFilter->Reset());
    ASSERT_EQ(pFilter->Read(row, 2), 2u);
    EXPECT_EQ(row[0], 0x0A); // row 0 of the 128 cell: thresholds 0 8 2 10 -> bits 1 0 1 0
}

TEST(UpsamplingDitheringFilter, Pattern8CountsAndInvalidInput) {
    PDF::SUpsamplingDitheringFormat format;
    auto pFilter = MakeFilter({128}, 1, 1, 8, format);
    unsigned char cell[8];
    ASSERT_EQ(pFilter->Read(cell, 8), 8u);
    EXPECT_EQ(CountBits(cell, 8), 32); // (128 + 2) / 4 = 32 of 64
    PDF::SUpsamplingDitheringFormat bad;
    bad.m_pColorSpace = Gray();
    bad.m_iBitsPerComponent = 4;
    bad.m_iWidth = 1;
    bad.m_iHeight = 1;
    BSE::CObjectPtr<BSE::CMemoryStream> pSource(new BSE::CMemoryStream("\x80", 1));
    BSE::CObjectPtr<PDF::CUpsamplingDitheringFilter> pFour(new PDF::CUpsamplingDitheringFilter(pSource.Get(), &bad));
    EXPECT_FALSE(pFour->IsValid());
    EXPECT_EQ(pFour->Read(cell, 8), 0u);
    PDF::SUpsamplingDitheringFormat huge;
    auto pHuge = MakeFilter({1}, 1 << 20, 1, 8, huge); // 8 M pixels a row: beyond the limits
    EXPECT_FALSE(pHuge->IsValid());
}

// Converted files -----------------------------------------------------------------------------

// The PDF writers of the object-hook tests (same program).
}  // namespace imagehooks
namespace objhooks {
std::string WritePdf(const std::vector<std::string>& bodies);
std::string StreamBody(const std::string& dictionary, const std::string& data);
}  // namespace objhooks
namespace imagehooks {

using SFolder = hooktest::CTempFolder;

std::string BuildPdf(const std::vector<std::string>& bodies) { return objhooks::WritePdf(bodies); }

std::string Stream(const std::string& dictionary, const std::string& data) {
    return objhooks::StreamBody(dictionary, data);
}

// LZW data without compression: 9-bit literal codes, a clear code every 200 of them.
std::string LzwLiterals(const std::string& data) {
    std::string out;
    unsigned acc = 0;
    int bits = 0;
    auto put = [&](unsigned code) {
        acc = (acc << 9) | code;
        bits += 9;
        while (bits >= 8) {
            out += static_cast<char>((acc >> (bits - 8)) & 0xFF);
            bits -= 8;
        }
    };
    put(256);
    for (size_t i = 0; i < data.size(); ++i) {
        if (i > 0 && i % 200 == 0)
            put(256);
        put(static_cast<unsigned char>(data[i]));
    }
    put(257);
    if (bits > 0)
        out += static_cast<char>((acc << (8 - bits)) & 0xFF);
    return out;
}

std::string Show(const std::string& file, const std::string& object) {
    return tooltest::RunProcess({"/usr/bin/qpdf", "--show-object=" + object, file}).m_out;
}

std::string Data(const std::string& file, const std::string& object) {
    return tooltest::RunProcess({"/usr/bin/qpdf", "--show-object=" + object, "--filtered-stream-data", file}).m_out;
}

std::string Ref(const std::string& text, const std::string& key) {
    testregex::Groups g;
    return testregex::Search(text, "/" + key + " (\\d+) 0 R", &g) ? g[1] : "";
}

std::string FirstPage(const std::string& file) {
    const std::string catalog = Show(file, Ref(Show(file, "trailer"), "Root"));
    testregex::Groups g;
    const std::string pages = Show(file, Ref(catalog, "Pages"));
    return testregex::Search(pages, "/Kids \\[ ?(\\d+) 0 R", &g) ? Show(file, g[1]) : "";
}

// The fixture: a page painting an 8-bit image with a gradient soft mask twice at 150 dpi and
// once at 300 dpi, an image whose soft mask holds only 0 and 255, an LZW image, a graphics
// state with transparency and device-dependent entries, and a tiling pattern with a box that
// PDF/A-1 numbers cannot hold.
std::string Fixture() {
    std::string gradient, bitonal, pixels, lzw;
    for (int i = 0; i < 16; ++i) {
        gradient += static_cast<char>(i * 17);
        bitonal += static_cast<char>(i % 3 == 0 ? 0 : 255);
        pixels += static_cast<char>(100 + i);
    }
    for (int i = 0; i < 64; ++i)
        lzw += static_cast<char>(i * 4);
    // 4 pixels at 150 dpi: 1.92 points; at 300 dpi: 0.96 points.
    const std::string content = "q /GS gs 1.92 0 0 1.92 10 10 cm /Im Do Q q 1.92 0 0 1.92 20 10 cm /Im Do Q "
                                "q 0.96 0 0 0.96 30 10 cm /Im Do Q q 1.92 0 0 1.92 40 10 cm /Bi Do Q "
                                "q 8 0 0 8 50 10 cm /Lz Do Q /Pattern cs /P scn 0 0 5 5 re f "
                                "q 28800 0 0 28800 0 0 cm /Lo Do Q q 10 0 0 10 60 10 cm /Hu Do Q "
                                "q 70 10 5 5 re W n /Sh sh Q q /GT gs 1.92 0 0 1.92 80 10 cm /Tr Do Q";
    return BuildPdf({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R /Resources << /XObject << /Im 5 0 R "
        "/Bi 7 0 R /Lz 9 0 R /Hu 12 0 R /Lo 13 0 R /Tr 17 0 R >> /Shading << /Sh 15 0 R >> /ExtGState << /GS 10 0 R /GT 18 0 R >> /Pattern << /P 11 0 R >> >> >>",
        Stream("", content),
        Stream("/Type /XObject /Subtype /Image /Width 4 /Height 4 /ColorSpace /DeviceGray /BitsPerComponent 8 "
               "/SMask 6 0 R /Interpolate true /OPI << >>",
               pixels),
        Stream("/Type /XObject /Subtype /Image /Width 4 /Height 4 /ColorSpace /DeviceGray /BitsPerComponent 8 "
               "/Matte [0.5]",
               gradient),
        Stream("/Type /XObject /Subtype /Image /Width 4 /Height 4 /ColorSpace /DeviceGray /BitsPerComponent 8 "
               "/SMask 8 0 R /Mask [0 300]",
               pixels),
        Stream("/Type /XObject /Subtype /Image /Width 4 /Height 4 /ColorSpace /DeviceGray /BitsPerComponent 8",
               bitonal),
        Stream("/Type /XObject /Subtype /Image /Width 8 /Height 8 /ColorSpace /DeviceGray /BitsPerComponent 8 "
               "/Filter /LZWDecode",
               LzwLiterals(lzw)),
        "<< /Type /ExtGState /BM /Multiply /CA 0.5 /ca 0.9999 /TR /Identity /TR2 /Default /OPM 1 /HT /Default "
        "/RI /Foo >>",
        Stream("/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 50000 100] /XStep 5 /YStep 5 "
               "/Resources << >>",
               "0 0 1 1 re f"),
        // Hostile sizes: an image declared 100,000 by 100,000, and a soft mask drawn at 0.01 dpi.
        Stream("/Type /XObject /Subtype /Image /Width 100000 /Height 100000 /ColorSpace /DeviceGray "
               "/BitsPerComponent 8 /Filter /LZWDecode",
               LzwLiterals(lzw)),
        Stream("/Type /XObject /Subtype /Image /Width 4 /Height 4 /ColorSpace /DeviceGray /BitsPerComponent 8 "
               "/SMask 14 0 R",
               pixels),
        Stream("/Type /XObject /Subtype /Image /Width 4 /Height 4 /ColorSpace /DeviceGray /BitsPerComponent 8",
               gradient),
        // A stitching function with one bound too many.
        "<< /ShadingType 2 /ColorSpace /DeviceGray /Coords [70 0 75 0] /Function << /FunctionType 3 /Domain [0 1] "
        "/Functions [16 0 R 16 0 R 16 0 R] /Bounds [0.3 0.6 0.9] /Encode [0 1 0 1 0 1] >> >>",
        "<< /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1 >>",
        // An image painted with a transfer function that inverts.
        Stream("/Type /XObject /Subtype /Image /Width 4 /Height 4 /ColorSpace /DeviceGray /BitsPerComponent 8",
               pixels),
        "<< /Type /ExtGState /TR << /FunctionType 2 /Domain [0 1] /C0 [1] /C1 [0] /N 1 >> >>",
    });
}

struct SConverted {
    std::string out, log, page;
};

SConverted Convert(const SFolder& folder, const std::string& level) {
    const std::string in = folder.Path("in.pdf");
    if (!fs::exists(in)) {
        std::ofstream file(in, std::ios::binary);
        file << Fixture();
    }
    SConverted result;
    result.out = folder.Path(level + ".pdf");
    tooltest::SProcessLimits limits;
    limits.m_nSeconds = 120;
    const tooltest::SProcess r =
        tooltest::RunProcess({tooltest::ToolPath("pdfconvert"), in, result.out, "--level", level}, limits);
    result.log = r.m_out + r.m_err;
    result.page = FirstPage(result.out);
    return result;
}

std::string XObjectRef(const std::string& page, const std::string& name) { return Ref(page, name); }

TEST(ConverterImages, SoftMasksBecomeStencilMasksInPdfA1) {
    SFolder folder;
    const SConverted c = Convert(folder, "pdfa-1b");
    ASSERT_FALSE(c.page.empty()) << c.log;
    const std::string image = Show(c.out, XObjectRef(c.page, "Im"));
    EXPECT_EQ(image.find("/SMask"), std::string::npos) << image;
    EXPECT_EQ(image.find("/OPI"), std::string::npos) << image;
    EXPECT_EQ(image.find("/Interpolate"), std::string::npos) << image;
    // The image is copied once, so it carries the stencil mask of its first placement
    // (150 dpi): a 4 x 4 pattern, four times wider and higher, Flate-encoded.
    // The Matte pre-multiplication undone: (c - m) x 255 / a + m, the colour where a is 255.
    const std::string colours = Data(c.out, XObjectRef(c.page, "Im"));
    ASSERT_EQ(colours.size(), 16u) << image;
    EXPECT_NEAR(static_cast<unsigned char>(colours[5]), 60, 2); // c 105, a 85, m 127.5
    EXPECT_EQ(static_cast<unsigned char>(colours[15]), 115);
    const std::string mask = Show(c.out, Ref(image, "Mask"));
    EXPECT_NE(mask.find("/ImageMask true"), std::string::npos) << mask;
    EXPECT_NE(mask.find("/Width 16"), std::string::npos) << mask;
    EXPECT_NE(mask.find("/Height 16"), std::string::npos) << mask;
    EXPECT_NE(mask.find("/FlateDecode"), std::string::npos) << mask;
    // The bitonal soft mask: thresholded, CCITT-encoded at its own size; the colour key with
    // 300 (not below 256) is dropped.
    const std::string bitonal = Show(c.out, XObjectRef(c.page, "Bi"));
    EXPECT_EQ(bitonal.find("[ 0 300 ]"), std::string::npos) << bitonal;
    const std::string stencil = Show(c.out, Ref(bitonal, "Mask"));
    EXPECT_NE(stencil.find("/CCITTFaxDecode"), std::string::npos) << stencil;
    EXPECT_NE(stencil.find("/Width 4"), std::string::npos) << stencil;
    EXPECT_NE(stencil.find("/K -1"), std::string::npos) << stencil;
    // Soft mask value 0 (transparent) is a set (not painted) stencil bit: samples 0, 255, 255,
    // 0 of the first row give bits 1 0 0 1.
    // (qpdf does not decode CCITT data; mutool does.)
    const std::string bits = tooltest::RunProcess({"/usr/bin/mutool", "show", "-b", c.out, Ref(bitonal, "Mask")}).m_out;
    ASSERT_FALSE(bits.empty());
    EXPECT_EQ(static_cast<unsigned char>(bits[0]) & 0xF0, 0x90);

    // The LZW image is Flate-encoded with the same samples.
    const std::string lzw = Show(c.out, XObjectRef(c.page, "Lz"));
    EXPECT_NE(lzw.find("/FlateDecode"), std::string::npos) << lzw;
    EXPECT_EQ(lzw.find("/LZWDecode"), std::string::npos) << lzw;
    const std::string samples = Data(c.out, XObjectRef(c.page, "Lz"));
    ASSERT_EQ(samples.size(), 64u);
    for (int i = 0; i < 64; ++i)
        EXPECT_EQ(static_cast<unsigned char>(samples[static_cast<size_t>(i)]), i * 4) << i;

    // Beyond the image limits: the image is removed, the soft mask is dithered at its own size.
    EXPECT_TRUE(XObjectRef(c.page, "Hu").empty()) << c.page;
    EXPECT_NE(c.log.find("Remove corrupt image that cannot be repaired."), std::string::npos) << c.log;
    const std::string low = Show(c.out, XObjectRef(c.page, "Lo"));
    const std::string lowMask = Show(c.out, Ref(low, "Mask"));
    EXPECT_NE(lowMask.find("/Width 4"), std::string::npos) << lowMask;
    EXPECT_NE(lowMask.find("/ImageMask true"), std::string::npos) << lowMask;

    // The graphics state loses every transparency and device-dependent entry.
    const std::string state = Show(c.out, Ref(c.page, "GS"));
    for (const char* szKey : {"/BM", "/CA", "/ca", "/TR", "/HT", "/RI"})
        EXPECT_EQ(state.find(std::string(szKey) + " "), std::string::npos) << szKey << " " << state;
    EXPECT_NE(state.find("/OPM 1"), std::string::npos) << state;
    EXPECT_NE(c.log.find("Remove transparency blend mode from graphics state."), std::string::npos) << c.log;
    EXPECT_NE(c.log.find("Remove transparency constant alpha value from graphics state."), std::string::npos);

    // Bounds with one element fewer than Functions.
    const std::string shading = Show(c.out, Ref(c.page, "Sh"));
    EXPECT_NE(shading.find("/Bounds [ 0.3 0.6 ]"), std::string::npos) << shading;

    // The tiling pattern within the PDF/A-1 limits: written in a pattern space half as large
    // (box and steps halved, the matrix doubling it, the content drawn at half the size), so that
    // its tiles stay where they were, and nothing clipped.
    const std::string pattern = Show(c.out, Ref(c.page, "P"));
    EXPECT_NE(pattern.find("/BBox [ 0 0 25000 50 ]"), std::string::npos) << pattern;
    EXPECT_NE(pattern.find("/Matrix [ 2 0 0 2 0 0 ]"), std::string::npos) << pattern;
    EXPECT_NE(pattern.find("/XStep 2.5"), std::string::npos) << pattern;
    EXPECT_NE(pattern.find("/YStep 2.5"), std::string::npos) << pattern;
    EXPECT_EQ(Data(c.out, Ref(c.page, "P")).rfind("0.5 0 0 0.5 0 0 cm", 0), 0u) << Data(c.out, Ref(c.page, "P"));
    EXPECT_EQ(c.log.find("Clip number value that exceeds the allowed maximum."), std::string::npos);
}

TEST(ConverterImages, GraphicsStateNormalisedInPdfA2) {
    SFolder folder;
    const SConverted c = Convert(folder, "pdfa-2b");
    ASSERT_FALSE(c.page.empty()) << c.log;
    const std::string state = Show(c.out, Ref(c.page, "GS"));
    EXPECT_NE(state.find("/BM /Multiply"), std::string::npos) << state;
    EXPECT_NE(state.find("/CA 0.5"), std::string::npos) << state;
    EXPECT_NE(state.find("/ca 1"), std::string::npos) << state;
    EXPECT_EQ(state.find("/OPM"), std::string::npos) << state;
    EXPECT_EQ(state.find("/TR"), std::string::npos) << state;
    // Soft masks stay in PDF/A-2; the pattern box fits the 32-bit limits.
    const std::string image = Show(c.out, XObjectRef(c.page, "Im"));
    EXPECT_FALSE(Ref(image, "SMask").empty()) << image;
    // The transfer function is removed with its event and baked into the image's samples.
    EXPECT_NE(c.log.find("Removed transfer function (device-dependent color effects)."), std::string::npos) << c.log;
    EXPECT_EQ(Show(c.out, Ref(c.page, "GT")).find("/TR"), std::string::npos);
    const std::string inverted = Data(c.out, XObjectRef(c.page, "Tr"));
    ASSERT_EQ(inverted.size(), 16u);
    EXPECT_EQ(static_cast<unsigned char>(inverted[5]), 150); // 255 - 105
    // The soft mask stays, and so do the pre-multiplied colours.
    const std::string colours = Data(c.out, XObjectRef(c.page, "Im"));
    ASSERT_EQ(colours.size(), 16u);
    EXPECT_EQ(static_cast<unsigned char>(colours[5]), 105);
    const std::string pattern = Show(c.out, Ref(c.page, "P"));
    EXPECT_NE(pattern.find("50000"), std::string::npos) << pattern;
}

// A soft mask of levels with few pixels drawn over a whole page (as office exports write
// shadows and fades): the stencil mask made for PDF/A-1 has the resolution of the image it
// belongs to, not hundreds of dpi over the page, and the dithering is logged.
TEST(ConverterImages, LowResolutionSoftMaskBoundedInPdfA1) {
    SFolder folder;
    std::string colours, levels;
    for (int i = 0; i < 64 * 64; ++i)
        colours += static_cast<char>(i % 251);
    for (int i = 0; i < 32 * 32; ++i)
        levels += static_cast<char>((i % 32) * 8);
    const std::string in = folder.Path("in.pdf");
    {
        std::ofstream file(in, std::ios::binary);
        file << BuildPdf({
            "<< /Type /Catalog /Pages 2 0 R >>",
            "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
            "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
            "/Resources << /XObject << /Im 5 0 R >> >> >>",
            Stream("", "q 612 0 0 792 0 0 cm /Im Do Q"),
            Stream("/Type /XObject /Subtype /Image /Width 64 /Height 64 /ColorSpace /DeviceGray "
                   "/BitsPerComponent 8 /SMask 6 0 R",
                   colours),
            Stream("/Type /XObject /Subtype /Image /Width 32 /Height 32 /ColorSpace /DeviceGray "
                   "/BitsPerComponent 8",
                   levels),
        });
    }
    const std::string out = folder.Path("out.pdf");
    tooltest::SProcessLimits limits;
    limits.m_nSeconds = 60;
    const tooltest::SProcess r =
        tooltest::RunProcess({tooltest::ToolPath("pdfconvert"), in, out, "--level", "pdfa-1b"}, limits);
    const std::string log = r.m_out + r.m_err;
    ASSERT_FALSE(r.m_bTimedOut);
    EXPECT_EQ(r.m_nExit, 5) << log; // the transparency removed is a conversion error
    EXPECT_NE(log.find("Convert image soft-mask to mask using dithering."), std::string::npos) << log;
    const std::string page = FirstPage(out);
    const std::string image = Show(out, XObjectRef(page, "Im"));
    const std::string mask = Show(out, Ref(image, "Mask"));
    // The image has 64 pixels over the page width (7.5 dpi): the mask is made with as many.
    EXPECT_NE(mask.find("/ImageMask true"), std::string::npos) << mask;
    EXPECT_NE(mask.find("/Width 64"), std::string::npos) << mask;
    EXPECT_NE(mask.find("/Height 64"), std::string::npos) << mask;
    EXPECT_LT(fs::file_size(out), 64u * 1024u);
}

// A page painting one image (object 5, the dictionary and data given) converted to PDF/A-2b.
struct SOneImage {
    std::string out, log, page;
    int exit = -1;
};

// The content, when given, replaces the one drawing the image 40 points wide; objects from 6 on
// follow the image.
SOneImage ConvertOneImage(const SFolder& folder, const std::string& name, const std::string& dictionary,
                          const std::string& data, const std::string& resources = "",
                          const std::string& content = "q 40 0 0 40 10 10 cm /Im Do Q 0 0 5 5 re f",
                          const std::vector<std::string>& more = {}) {
    const std::string in = folder.Path(name + ".pdf");
    {
        std::vector<std::string> bodies = {
            "<< /Type /Catalog /Pages 2 0 R >>",
            "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
            "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents 4 0 R "
            "/Resources << /XObject << /Im 5 0 R >> " + resources + " >> >>",
            Stream("", content),
            Stream(dictionary, data),
        };
        bodies.insert(bodies.end(), more.begin(), more.end());
        std::ofstream file(in, std::ios::binary);
        file << BuildPdf(bodies);
    }
    SOneImage result;
    result.out = folder.Path(name + "-out.pdf");
    tooltest::SProcessLimits limits;
    limits.m_nSeconds = 60;
    const tooltest::SProcess r = tooltest::RunProcess({tooltest::ToolPath("pdfconvert"), in, result.out}, limits);
    result.log = r.m_out + r.m_err;
    result.exit = r.m_bTimedOut ? -2 : r.m_nExit;
    result.page = FirstPage(result.out);
    return result;
}

// An image whose data no decoder can read (DCT data that is no JPEG) keeps its place, padded
// from nothing to its declared size and encoded anew, so that the output conforms; the input
// is reported as corrupt.
TEST(ConverterImages, UndecodableImageDataPaddedToItsSize) {
    SFolder folder;
    const SOneImage c = ConvertOneImage(folder, "undecodable",
                                        "/Type /XObject /Subtype /Image /Width 8 /Height 8 /ColorSpace /DeviceRGB "
                                        "/BitsPerComponent 8 /Filter /DCTDecode",
                                        "wwww, this is not JPEG data at all");
    EXPECT_EQ(c.exit, 5) << c.log; // the corrupt input is a conversion error, the output conforms
    EXPECT_EQ(c.log.find("Post analysis errors"), std::string::npos) << c.log;
    const std::string object = XObjectRef(c.page, "Im");
    ASSERT_FALSE(object.empty()) << c.page << c.log;
    EXPECT_EQ(Data(c.out, object).size(), 8u * 8u * 3u) << Show(c.out, object);
}

// The bytes that a decoder of the parameters reads from Group 3 data (all rows when sound).
size_t DecodedFaxBytes(const std::string& data, const BSE::CCCITTFaxParameters& parameters) {
    BSE::CObjectPtr<BSE::CMemoryStream> pData(
        new BSE::CMemoryStream(reinterpret_cast<const unsigned char*>(data.data()), data.size()));
    BSE::CObjectPtr<BSE::CCCITTFaxDecodeFilter> pDecoder(
        new BSE::CCCITTFaxDecodeFilter(pData.Get(), parameters, nullptr));
    std::vector<unsigned char> samples;
    static_cast<void>(pDecoder->ReadToBuffer(samples));
    return samples.size();
}

// Group 3 data with end-of-line patterns in which one row is damaged: viewers pass over the
// damaged row to the next pattern and go on, and so does the copy, which encodes the samples
// anew with the patterns its parameters say (before, the rows after the damage were lost, and
// the patterns were left out of the new data so that the output failed its own analysis).
TEST(ConverterImages, FaxDataWithADamagedRowReadOnAsViewersRead) {
    constexpr int kWidth = 64, kHeight = 48, kDamaged = 20;
    BSE::CCCITTFaxParameters parameters;
    parameters.m_iK = 0;
    parameters.m_iColumns = kWidth;
    parameters.m_bEndOfLine = true;
    BSE::CCCITTEncoder encoder(parameters);
    ASSERT_TRUE(encoder.IsValid());
    // White rows with a black bar whose place moves down the image.
    std::vector<size_t> rowEnds;
    for (int y = 0; y < kHeight; ++y) {
        std::vector<unsigned char> row(encoder.GetRowBytes(), 0xFF);
        for (int x = y / 2; x < y / 2 + 16; ++x)
            row[static_cast<size_t>(x / 8)] &= static_cast<unsigned char>(~(0x80 >> (x % 8)));
        encoder.EncodeRow(row.data());
        rowEnds.push_back(encoder.GetOutput().size());
    }
    encoder.Finish();
    const std::string sound(encoder.GetOutput().begin(), encoder.GetOutput().end());
    const size_t nAll = static_cast<size_t>(kHeight) * encoder.GetRowBytes();
    ASSERT_EQ(DecodedFaxBytes(sound, parameters), nAll);
    // A byte of the damaged row changed so that a decoder that tolerates no damage stops there.
    std::string data;
    const size_t nAt = rowEnds[kDamaged - 1] + 1;
    for (int v = 0; v < 256 && data.empty(); ++v) {
        std::string damaged = sound;
        damaged[nAt] = static_cast<char>(v);
        if (DecodedFaxBytes(damaged, parameters) < static_cast<size_t>(kDamaged + 1) * encoder.GetRowBytes())
            data = damaged;
    }
    ASSERT_FALSE(data.empty());
    SFolder folder;
    const std::string dictionary = "/Type /XObject /Subtype /Image /Width 64 /Height 48 /ColorSpace /DeviceGray "
                                   "/BitsPerComponent 1 /Filter /CCITTFaxDecode /DecodeParms << /K 0 /Columns 64 "
                                   "/EndOfLine true >>";
    const SOneImage c = ConvertOneImage(folder, "fax", dictionary, data, "", "q 80 0 0 60 10 20 cm /Im Do Q");
    EXPECT_EQ(c.exit, 5) << c.log;
    EXPECT_EQ(c.log.find("Post analysis errors"), std::string::npos) << c.log;
    // The copy looks as the sound image but for the damaged row.
    const SOneImage s = ConvertOneImage(folder, "sound", dictionary, sound, "", "q 80 0 0 60 10 20 cm /Im Do Q");
    const convtest::SRgbPage before = convtest::RenderRgb(folder.Path("sound.pdf"), folder.Path("before"));
    const convtest::SRgbPage after = convtest::RenderRgb(c.out, folder.Path("after"));
    ASSERT_FALSE(before.pixels.empty());
    EXPECT_EQ(convtest::DifferingBlockShare(before, after), 0.0);
}

// An image whose colour space is a name of none cannot be painted (viewers leave it out): it is
// removed with its event, and the content no longer paints it.
TEST(ConverterImages, ImageOfAnUnknownColourSpaceNameRemoved) {
    SFolder folder;
    const SOneImage c = ConvertOneImage(folder, "unknown-space",
                                        "/Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace /XeviceGray "
                                        "/BitsPerComponent 8",
                                        std::string("\x10\x20\x30\x40", 4));
    EXPECT_EQ(c.exit, 5) << c.log;
    EXPECT_NE(c.log.find("Remove corrupt image that cannot be repaired."), std::string::npos) << c.log;
    EXPECT_EQ(c.log.find("Post analysis errors"), std::string::npos) << c.log;
    EXPECT_EQ(XObjectRef(c.page, "Im"), "") << c.page;
    const std::string content =
        tooltest::RunProcess({"/usr/bin/qpdf", "--show-object=" + Ref(c.page, "Contents"), "--filtered-stream-data",
                              c.out})
            .m_out;
    EXPECT_EQ(content.find("Do"), std::string::npos) << content;
    EXPECT_NE(content.find("re"), std::string::npos) << content;
    // A name of a colour-space resource where the image is painted, which some readers accept,
    // keeps the image.
    const SOneImage named = ConvertOneImage(folder, "resource-space",
                                            "/Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace /CS0 "
                                            "/BitsPerComponent 8",
                                            std::string("\x10\x20\x30\x40", 4), "/ColorSpace << /CS0 /DeviceGray >>");
    EXPECT_EQ(named.log.find("Remove corrupt image"), std::string::npos) << named.log;
    EXPECT_NE(XObjectRef(named.page, "Im"), "") << named.page << named.log;
}

int IntegerOf(const std::string& dictionary, const std::string& key) {
    testregex::Groups g;
    return testregex::Search(dictionary, "/" + key + " (\\d+)", &g) ? std::stoi(g[1]) : -1;
}

const char* const kLowResolutionMessage = "Removed interpolation of an image drawn at low resolution.";

// A 4 x 1 RGB image asking for interpolation drawn 40 points wide (7.2 dpi): viewers draw a
// smooth gradient, which PDF/A's missing interpolation would turn into four bars. The copy is
// resampled with interpolation to 150 dpi, so that it keeps its look without the key.
TEST(ConverterImages, InterpolatedImageDrawnAtLowResolutionIsResampled) {
    SFolder folder;
    const unsigned char pixels[4][3] = {{0, 0, 0}, {240, 120, 60}, {0, 240, 0}, {255, 255, 255}};
    const SOneImage c = ConvertOneImage(folder, "interpolated",
                                        "/Type /XObject /Subtype /Image /Width 4 /Height 1 /ColorSpace /DeviceRGB "
                                        "/BitsPerComponent 8 /Interpolate true",
                                        std::string(reinterpret_cast<const char*>(pixels), sizeof pixels));
    EXPECT_EQ(c.exit, 0) << c.log;
    EXPECT_EQ(c.log.find(kLowResolutionMessage), std::string::npos) << c.log;
    const std::string object = XObjectRef(c.page, "Im");
    ASSERT_FALSE(object.empty()) << c.page << c.log;
    const std::string dictionary = Show(c.out, object);
    EXPECT_EQ(dictionary.find("/Interpolate"), std::string::npos) << dictionary;
    const int w = IntegerOf(dictionary, "Width"), h = IntegerOf(dictionary, "Height");
    // 40 points at 150 dpi: about 83 columns.
    EXPECT_GE(w, 80) << dictionary;
    EXPECT_LE(w, 86) << dictionary;
    ASSERT_GE(h, 1) << dictionary;
    const std::string data = Data(c.out, object);
    ASSERT_EQ(data.size(), static_cast<size_t>(w) * h * 3) << dictionary;
    auto at = [&](int row, int column, int k) {
        return static_cast<unsigned char>(data[(static_cast<size_t>(row) * w + column) * 3 + k]);
    };
    for (int k = 0; k < 3; ++k) {
        // The ends keep the first and the last sample; the columns at the centres of the
        // source samples keep theirs.
        EXPECT_EQ(at(0, 0, k), pixels[0][k]) << k;
        EXPECT_EQ(at(0, w - 1, k), pixels[3][k]) << k;
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(at(0, static_cast<int>((i + 0.5) * w / 4), k), pixels[i][k], 12) << i << " " << k;
        // In between the colours change in small steps (four bars would jump by up to 255), and
        // each row is the same.
        for (int col = 1; col < w; ++col)
            EXPECT_LE(std::abs(at(0, col, k) - at(0, col - 1, k)), 32) << col << " " << k;
        for (int row = 1; row < h; ++row)
            for (int col = 0; col < w; ++col)
                ASSERT_EQ(at(row, col, k), at(0, col, k)) << row << " " << col;
    }
    // Halfway between the centres of samples 0 and 1: their mean.
    EXPECT_NEAR(at(0, w / 4, 0), 120, 16);
    EXPECT_NEAR(at(0, w / 4, 1), 60, 16);
}

// Images asking for interpolation that the copy cannot resample keep the samples they had, lose
// the key, and the run ends with the visual difference; the same images drawn finely enough (or
// resampled) end 0 without it.
TEST(ConverterImages, InterpolationThatCannotBeKeptIsReported) {
    const std::string kImage = "/Type /XObject /Subtype /Image /Interpolate true ";
    const std::string kRgb = kImage + "/Width 4 /Height 1 /ColorSpace /DeviceRGB /BitsPerComponent 8";
    const std::string kRgbData("\x00\x00\x00\xF0\x78\x3C\x00\xF0\x00\xFF\xFF\xFF", 12);
    const std::string kGrayData("\x00\x40\x80\xC0", 4);
    const std::string kFine = "q 2 0 0 2 10 10 cm /Im Do Q";
    const std::string kDefault = "q 40 0 0 40 10 10 cm /Im Do Q 0 0 5 5 re f";
    const std::string kMaskedGray = "/Type /XObject /Subtype /Image /Width 4 /Height 1 /ColorSpace /DeviceGray "
                                    "/BitsPerComponent 8 /SMask 6 0 R";
    const std::string kSoftMask = kImage + "/Width 4 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8";
    struct SCase {
        const char* name;
        std::string dictionary, data, content;
        std::vector<std::string> more;
        int exit;
        bool resampled; // the image (or its mask, when it has one) got more columns
        std::string resources = "";
    } cases[] = {
        {"one-bit", kImage + "/Width 8 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 1", "\xF0", kDefault, {}, 5,
         false},
        {"one-bit-fine", kImage + "/Width 8 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 1", "\xF0", kFine, {},
         0, false},
        {"indexed",
         kImage + "/Width 4 /Height 1 /ColorSpace [/Indexed /DeviceRGB 1 <0000FF804000>] /BitsPerComponent 8",
         std::string("\x00\x01\x00\x01", 4), kDefault, {}, 5, false},
        {"colour-key", kImage + "/Width 4 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8 /Mask [0 0]",
         kGrayData, kDefault, {}, 5, false},
        {"stencil", kImage + "/Width 8 /Height 1 /ImageMask true", "\xF0", kDefault, {}, 5, false},
        // A gray image masked by a stencil mask that asks for interpolation.
        {"stencil-mask", kMaskedGray.substr(0, kMaskedGray.find(" /SMask")) + " /Mask 6 0 R", kGrayData, kDefault,
         {Stream(kImage + "/Width 8 /Height 1 /ImageMask true", "\xF0")}, 5, false},
        // 4 x 4 samples over 555 inches: 150 dpi would need billions of samples.
        {"beyond-the-cap", kImage + "/Width 4 /Height 4 /ColorSpace /DeviceGray /BitsPerComponent 8",
         kGrayData + kGrayData + kGrayData + kGrayData, "q 40000 0 0 40000 10 10 cm /Im Do Q", {}, 5, false},
        {"fine", kRgb, kRgbData, kFine, {}, 0, false},
        // Copied where it is drawn finely, then drawn 40 points wide.
        {"drawn-again-wider", kRgb, kRgbData, kFine + " " + kDefault, {}, 5, false},
        // An inline image (the resource is not drawn).
        {"inline", kRgb, kRgbData, "q 40 0 0 40 10 10 cm BI /W 4 /H 1 /CS /G /BPC 8 /I true ID " + kGrayData + " EI Q",
         {}, 5, false},
        // A 1-bit image in a tiling pattern whose matrix draws it 2 points wide (288 dpi).
        {"pattern", kImage + "/Width 8 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 1", "\xF0",
         "/Pattern cs /P scn 0 0 100 100 re f",
         {Stream("/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 1000 1000] /XStep 1000 /YStep 1000 "
                 "/Matrix [0.002 0 0 0.002 0 0] /Resources << /XObject << /Im 5 0 R >> >>",
                 "1000 0 0 1000 0 0 cm /Im Do")},
         0, false, "/Pattern << /P 6 0 R >>"},
        {"soft-mask", kMaskedGray, kGrayData, kDefault, {Stream(kSoftMask, kGrayData)}, 0, true},
        {"soft-mask-matte", kMaskedGray, kGrayData, kDefault, {Stream(kSoftMask + " /Matte [0]", kGrayData)}, 5,
         false},
    };
    SFolder folder;
    for (const SCase& t : cases) {
        const SOneImage c = ConvertOneImage(folder, t.name, t.dictionary, t.data, t.resources, t.content, t.more);
        EXPECT_EQ(c.exit, t.exit) << t.name << "\n" << c.log;
        EXPECT_EQ(c.log.find(kLowResolutionMessage) != std::string::npos, t.exit == 5) << t.name << "\n" << c.log;
        EXPECT_EQ(c.log.find("Post analysis errors"), std::string::npos) << t.name << "\n" << c.log;
        if (t.content.find("/Im Do") == std::string::npos) {
            if (t.content.find("BI ") == std::string::npos)
                continue;
            const std::string content = Data(c.out, Ref(c.page, "Contents"));
            EXPECT_NE(content.find("BI"), std::string::npos) << t.name << " " << content;
            EXPECT_EQ(content.find("/I "), std::string::npos) << t.name << " " << content;
            continue;
        }
        const std::string object = XObjectRef(c.page, "Im");
        ASSERT_FALSE(object.empty()) << t.name << "\n" << c.page << c.log;
        const std::string image = Show(c.out, object);
        const char* szMask = t.dictionary.find("/Mask ") != std::string::npos ? "Mask" : "SMask";
        const std::string mask = t.more.empty() ? "" : Show(c.out, Ref(image, szMask));
        const std::string& scaled = t.more.empty() ? image : mask;
        EXPECT_EQ(image.find("/Interpolate"), std::string::npos) << t.name << " " << image;
        EXPECT_EQ(mask.find("/Interpolate"), std::string::npos) << t.name << " " << mask;
        const int nSource = IntegerOf(t.more.empty() ? t.dictionary : t.more[0], "Width");
        EXPECT_EQ(IntegerOf(scaled, "Width") > nSource, t.resampled) << t.name << " " << scaled;
    }
}

// A malformed Mask as viewers read it: a colour key of too many values, of values beyond the
// samples or of reals is repaired to the key they apply; a gray image that is no stencil mask,
// which viewers apply as a soft mask, becomes the image's soft mask (and the page a transparency
// group); what viewers disagree on, or none applies, is left out. Every change is reported, so
// that no run ends 0 with a mask lost.
TEST(ConverterImages, MalformedMasksRepairedAsViewersReadThem) {
    const std::string kRgb = "/Type /XObject /Subtype /Image /Width 2 /Height 1 /ColorSpace /DeviceRGB "
                             "/BitsPerComponent 8 ";
    const std::string kData("\x00\x00\x00\xFF\x00\x00", 6);
    const std::string kGrayMask = "/Type /XObject /Subtype /Image /Width 2 /Height 1 /BitsPerComponent 8 ";
    const std::string kRamp("\x00\xFF", 2);
    const char* const kRepaired = "The value of the key Mask is a colour key beyond the image's samples";
    const char* const kIgnored = "The key Mask was ignored.";
    const char* const kSoft = "The value of the key Mask is an image of gray values but must be a stencil mask.";
    struct SCase {
        const char* name;
        std::string mask;              // the image's Mask entry
        std::vector<std::string> more; // objects from 6 on
        int exit;
        const char* message;  // the event of the change, or null
        std::string expected; // the copy's Mask array, "" for none
        bool softMask = false;
        bool stencil = false; // the copy's Mask is a stencil mask
    } cases[] = {
        {"valid key", "/Mask [0 0 0 0 0 0]", {}, 0, nullptr, "[ 0 0 0 0 0 0 ]"},
        {"too many values", "/Mask [0 0 0 0 0 0 7 7]", {}, 5, kRepaired, "[ 0 0 0 0 0 0 ]"},
        {"beyond the samples", "/Mask [0 300 0 0 0 10]", {}, 5, kRepaired, "[ 0 255 0 0 0 10 ]"},
        {"reals and negatives", "/Mask [-5 0.7 0.2 0 0 0]", {}, 5, kRepaired, "[ 0 0 0 0 0 0 ]"},
        {"matching no sample", "/Mask [5 3 0 0 0 0]", {}, 5, kIgnored, ""},
        {"too few values", "/Mask [0 0 0 0]", {}, 5, kIgnored, ""},
        {"no number", "/Mask [0 0 /A 0 0 0]", {}, 5, kIgnored, ""},
        {"neither array nor stream", "/Mask << /Type /XObject >>", {}, 5, kIgnored, ""},
        {"gray image as mask", "/Mask 6 0 R", {Stream(kGrayMask + "/ColorSpace /DeviceGray", kRamp)}, 5, kSoft,
         "", true},
        {"stencil mask by abbreviation", "/Mask 6 0 R",
         {Stream("/Type /XObject /Subtype /Image /Width 2 /Height 1 /BitsPerComponent 1 /IM true", "\x40")}, 0,
         nullptr, "", false, true},
        {"colour image as mask", "/Mask 6 0 R", {Stream(kGrayMask + "/ColorSpace /DeviceRGB", kData)}, 5, kIgnored,
         ""},
        // Viewers apply the soft mask and no Mask at all.
        {"beside a soft mask", "/Mask [0 300] /SMask 6 0 R",
         {Stream(kGrayMask + "/ColorSpace /DeviceGray", kRamp)}, 0, nullptr, "", true},
    };
    SFolder folder;
    int n = 0;
    for (const SCase& t : cases) {
        const SOneImage c =
            ConvertOneImage(folder, "mask" + std::to_string(n++), kRgb + t.mask, kData, "",
                            "q 40 0 0 40 10 10 cm /Im Do Q 0 0 5 5 re f", t.more);
        EXPECT_EQ(c.exit, t.exit) << t.name << "\n" << c.log;
        EXPECT_EQ(c.log.find("Post analysis errors"), std::string::npos) << t.name << "\n" << c.log;
        if (t.message != nullptr) {
            EXPECT_NE(c.log.find(t.message), std::string::npos) << t.name << "\n" << c.log;
        }
        const std::string image = Show(c.out, XObjectRef(c.page, "Im"));
        testregex::Groups g;
        const std::string mask = testregex::Search(image, "/Mask (\\[[^\\]]*\\])", &g) ? g[1] : "";
        EXPECT_EQ(mask, t.expected) << t.name << "\n" << image;
        const std::string stencil = Ref(image, "Mask");
        EXPECT_EQ(!stencil.empty(), t.stencil) << t.name << "\n" << image;
        if (!stencil.empty()) {
            EXPECT_NE(Show(c.out, stencil).find("/ImageMask true"), std::string::npos) << t.name;
        }
        const std::string soft = Ref(image, "SMask");
        EXPECT_EQ(!soft.empty(), t.softMask) << t.name << "\n" << image;
        if (t.softMask) {
            EXPECT_NE(Show(c.out, soft).find("/ColorSpace /DeviceGray"), std::string::npos) << t.name;
            EXPECT_NE(c.page.find("/S /Transparency"), std::string::npos) << t.name << "\n" << c.page;
        }
    }
}

// A stencil mask whose dictionary gives a depth other than 1 (a damaged one): its samples have
// one bit whatever the entry says, and the copy writes them so, with the depth 1, reported (the
// input's analysis rejects the depth; before, the run ended 0 with no event). The image itself,
// and another image's Mask.
TEST(ConverterImages, StencilMaskOfADamagedDepthIsWrittenWithOneBit) {
    const std::string kMask = "/Type /XObject /Subtype /Image /Width 9 /Height 2 /ImageMask true /BitsPerComponent 7";
    const std::string kBits("\xff\x80\x7f\x00", 4);
    const std::string kRgb = "/Type /XObject /Subtype /Image /Width 2 /Height 1 /ColorSpace /DeviceRGB "
                             "/BitsPerComponent 8 /Mask 6 0 R";
    SFolder folder;
    for (const bool bAsMask : {false, true}) {
        SCOPED_TRACE(bAsMask ? "as a Mask" : "drawn");
        const SOneImage c = bAsMask ? ConvertOneImage(folder, "mask-bits-of-a-mask", kRgb,
                                                      std::string("\x00\x00\x00\xFF\x00\x00", 6), "",
                                                      "q 40 0 0 40 10 10 cm /Im Do Q", {Stream(kMask, kBits)})
                                    : ConvertOneImage(folder, "mask-bits", kMask, kBits);
        EXPECT_EQ(c.exit, 5) << c.log;
        EXPECT_EQ(c.log.find("Post analysis errors"), std::string::npos) << c.log;
        EXPECT_NE(c.log.find("The value of the key BitsPerComponent is 7 but must be 1."), std::string::npos) << c.log;
        std::string image = Show(c.out, XObjectRef(c.page, "Im"));
        if (bAsMask)
            image = Show(c.out, Ref(image, "Mask"));
        EXPECT_NE(image.find("/BitsPerComponent 1"), std::string::npos) << image;
    }
}

} // namespace imagehooks

