// Conversions that keep every page's content: a number reused with a new generation by an
// update, forms that leave resources to the page, 16-bit images and integers beyond 32 bits under
// PDF/A-1, JPEG 2000 images whose colour space is an ICC profile or sYCC in the data, strings
// beyond the string limit (shown text too), and a header whose version does not read.
// Each output keeps the input's words (pdftotext) and images (pdfimages), passes our analysis
// and qpdf --check, and at PDF/A-1b Preflight.
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "../pdf/objects/reader_test_util.h"
#include "../pdf/objects/tool_test_util.h"
#include "keep_util.h"
#include "render_util.h"
#include "../validator/preflight_util.h"

namespace convkeeps {

namespace fs = std::filesystem;

const std::string kCorpus = PDFA_SHARED_DIR "/corpus/";

class CFolder {
public:
    CFolder() {
        std::string pattern = (fs::temp_directory_path() / "pdfconvert-keeps-XXXXXX").string();
        m_path = mkdtemp(pattern.data()) != nullptr ? pattern : std::string();
    }
    ~CFolder() {
        std::error_code ec;
        fs::remove_all(m_path, ec);
    }
    std::string operator/(const std::string& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void WriteFile(const std::string& path, const std::string& data) {
    std::ofstream out(path, std::ios::binary);
    out << data;
}

// A file of the given objects (bodies of 1, 2, ...) and a cross-reference table; the offsets
// of the objects are added to those given.
struct SPdf {
    std::string m_data = "%PDF-1.5\n%\xE2\xE3\xCF\xD3\n";
    std::map<std::string, size_t> m_offsets; // "n g" -> offset
    void Add(int n, int g, const std::string& body) {
        m_offsets[std::to_string(n) + " " + std::to_string(g)] = m_data.size();
        m_data += std::to_string(n) + " " + std::to_string(g) + " obj\n" + body + "\nendobj\n";
    }
    static std::string Stream(const std::string& dict, const std::string& data) {
        return "<< " + dict + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
    }
    std::string Entry(const std::string& id) const {
        char line[32];
        std::snprintf(line, sizeof line, "%010zu %05d n \n", m_offsets.at(id), std::atoi(id.c_str() + id.find(' ') + 1));
        return line;
    }
};

const char* const kFont = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>";

// Object 4 is the cross-reference stream of the first revision; the update reuses the number
// with generation 1 for the page's new content, which the page names 4 1 R.
std::string ReusedNumberPdf() {
    SPdf pdf;
    pdf.Add(1, 0, "<< /Type /Catalog /Pages 2 0 R >>");
    pdf.Add(2, 0, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    const std::string page = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 6 0 R "
                             ">> >> /Contents ";
    pdf.Add(3, 0, page + "5 0 R >>");
    pdf.Add(5, 0, SPdf::Stream("", "BT /F1 24 Tf 72 700 Td (First revision text) Tj ET"));
    pdf.Add(6, 0, kFont);
    auto row = [](int type, size_t offset, int gen) {
        std::string r(1, static_cast<char>(type));
        for (int shift = 24; shift >= 0; shift -= 8)
            r += static_cast<char>((offset >> shift) & 0xFF);
        r += static_cast<char>(gen >> 8);
        r += static_cast<char>(gen & 0xFF);
        return r;
    };
    const size_t nXRef1 = pdf.m_data.size();
    std::string rows = row(0, 0, 65535);
    for (const char* id : {"1 0", "2 0", "3 0"})
        rows += row(1, pdf.m_offsets.at(id), 0);
    rows += row(1, nXRef1, 0);
    for (const char* id : {"5 0", "6 0"})
        rows += row(1, pdf.m_offsets.at(id), 0);
    pdf.Add(4, 0, SPdf::Stream("/Type /XRef /Size 7 /W [1 4 2] /Root 1 0 R", rows));
    pdf.m_data += "startxref\n" + std::to_string(nXRef1) + "\n%%EOF\n";
    pdf.Add(3, 0, page + "4 1 R >>");
    pdf.Add(4, 1, SPdf::Stream("", "BT /F1 24 Tf 72 700 Td (Second revision words kept here) Tj ET"));
    const size_t nXRef2 = pdf.m_data.size();
    pdf.m_data += "xref\n0 1\n0000000000 65535 f \n3 2\n" + pdf.Entry("3 0") + pdf.Entry("4 1") +
                  "trailer\n<< /Size 7 /Root 1 0 R /Prev " + std::to_string(nXRef1) + " >>\nstartxref\n" +
                  std::to_string(nXRef2) + "\n%%EOF\n";
    return pdf.m_data;
}

// A file of the objects 1, 2, ... and a cross-reference table; object 1 is the catalog. The
// trailer holds the given entries too.
std::string NumberedPdf(const std::vector<std::string>& bodies, const std::string& trailer = "") {
    SPdf pdf;
    for (size_t i = 0; i < bodies.size(); ++i)
        pdf.Add(static_cast<int>(i + 1), 0, bodies[i]);
    const size_t nXRef = pdf.m_data.size();
    pdf.m_data += "xref\n0 " + std::to_string(bodies.size() + 1) + "\n0000000000 65535 f \n";
    for (size_t i = 1; i <= bodies.size(); ++i)
        pdf.m_data += pdf.Entry(std::to_string(i) + " 0");
    pdf.m_data += "trailer\n<< /Size " + std::to_string(bodies.size() + 1) + " /Root 1 0 R " + trailer + ">>\nstartxref\n" +
                  std::to_string(nXRef) + "\n%%EOF\n";
    return pdf.m_data;
}

// A page painting one image (object 5, of the given entries and data) above a line of text.
std::string ImagePagePdf(const std::string& imageEntries, const std::string& data) {
    return NumberedPdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Resources << /XObject "
                        "<< /Im1 5 0 R >> /Font << /F1 6 0 R >> >> >>",
                        SPdf::Stream("", "q 200 0 0 150 50 500 cm /Im1 Do Q BT /F1 18 Tf 50 450 Td (An image above) Tj ET"),
                        SPdf::Stream("/Type /XObject /Subtype /Image " + imageEntries, data), kFont});
}

std::string Hex(const std::string& bytes) {
    static const char kDigits[] = "0123456789abcdef";
    std::string hex;
    for (unsigned char c : bytes) {
        hex += kDigits[c >> 4];
        hex += kDigits[c & 15];
    }
    return hex;
}

// Strings beyond the PDF/A-1 limit (70,000 bytes): the colour table of an Indexed image, 7 of
// its 768 bytes a pattern repeated; a UTF-16 text field value of characters outside the
// basic plane (surrogate pairs), with an appearance of its own, and the same text as the
// ActualText of a figure's structure element; bytes under a page key of an application, and as
// the first part of the file identifier; the description of an output intent's profile; and
// the Ordering of a composite font's character collection.
std::string LongLookup() {
    std::string table;
    for (int i = 0; i < 70000; ++i)
        table += static_cast<char>((i * 7) % 256);
    return table;
}

std::string LongUtf16Value() {
    std::string value = "\xFE\xFF";
    for (int i = 0; i < 17500; ++i)
        value += std::string("\xD8\x3D\xDE\x00", 4); // U+1F600
    return value;
}

std::string LongBytes() {
    std::string bytes;
    for (int i = 0; i < 70000; ++i)
        bytes += static_cast<char>((i * 13 + 5) % 256);
    return bytes;
}

// A form that strokes in the colour it inherits, painted by the page in the initial colour and
// by another form that sets red first (in that order when bInitialFirst, else the other way
// round). Each painting of the form keeps its own colour: the one copy of the form, made for
// its first painting, painted the other in that painting's colour (unconverted DeviceGray
// after red, which ended 6; black where the red one was drawn).
std::string FormInTwoColoursPdf(bool bInitialFirst) {
    const std::string page =
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 200] /Contents 4 0 R /Resources << /Font "
        "<< /F1 5 0 R >> /XObject << /Fm 6 0 R /Red 7 0 R >> >> >>";
    const std::string initial = "q 1 0 0 1 150 0 cm /Fm Do Q ", red = "q /Red Do Q ";
    const std::string text = "BT /F1 12 Tf 20 170 Td (Form painted twice) Tj ET ";
    return NumberedPdf(
        {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>", page,
         SPdf::Stream("", text + (bInitialFirst ? initial + red : red + initial)), kFont,
         SPdf::Stream("/Type /XObject /Subtype /Form /BBox [0 0 150 150] /Resources << >>",
                      "8 w 20 20 m 130 130 l S"),
         SPdf::Stream("/Type /XObject /Subtype /Form /BBox [0 0 150 150] /Resources << /XObject << "
                      "/Fm 6 0 R >> >>",
                      "1 0 0 RG /Fm Do")});
}

// The same form as the appearance of an annotation too, which starts from the initial colour:
// on the page that paints it in red (page 1), or on a page before (page 2 paints it). The form's
// copy made for the page's red painting was the appearance's, which stated no colour (unconverted
// DeviceGray, ended 6); the one made for the appearance, which stated black, was the page's.
std::string FormAlsoAnAppearancePdf(bool bAppearanceFirst) {
    const std::string text = "BT /F1 12 Tf 20 170 Td (Form and appearance) Tj ET ";
    const std::string annotation = "<< /Type /Annot /Subtype /Square /Rect [150 0 300 150] /F 4 /AP << /N 6 0 R >> >>";
    const std::string form =
        SPdf::Stream("/Type /XObject /Subtype /Form /BBox [0 0 150 150] /Resources << >>", "8 w 20 20 m 130 130 l S");
    auto page = [](const std::string& contents, const std::string& keys) {
        return "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 200] /Contents " + contents +
               " /Resources << /Font << /F1 5 0 R >> /XObject << /Fm 6 0 R >> >> " + keys + " >>";
    };
    const std::string red = SPdf::Stream("", text + "1 0 0 RG /Fm Do");
    if (!bAppearanceFirst)
        return NumberedPdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                            page("4 0 R", "/Annots [7 0 R]"), red, kFont, form, annotation});
    return NumberedPdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R 8 0 R] /Count 2 >>",
                        page("4 0 R", "/Annots [7 0 R]"), SPdf::Stream("", text), kFont, form, annotation,
                        page("9 0 R", ""), red});
}

const char* const kRgbProfile = "/usr/share/color/icc/ghostscript/default_rgb.icc";
const size_t kLongDescription = 70000;

// The RGB profile with a description of kLongDescription letters y (a text description tag of
// ASCII only); empty without the profile.
std::string LongDescriptionProfile() {
    const std::string profile = ReadFile(kRgbProfile);
    if (profile.size() < 132)
        return std::string();
    auto u32At = [&](size_t i) {
        return static_cast<uint32_t>(static_cast<unsigned char>(profile[i])) << 24 |
               static_cast<uint32_t>(static_cast<unsigned char>(profile[i + 1])) << 16 |
               static_cast<uint32_t>(static_cast<unsigned char>(profile[i + 2])) << 8 |
               static_cast<uint32_t>(static_cast<unsigned char>(profile[i + 3]));
    };
    auto u32 = [](size_t v) {
        return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
                           static_cast<char>(v)};
    };
    const uint32_t nTags = u32At(128);
    std::vector<std::pair<std::string, std::string>> tags;
    for (uint32_t i = 0; i < nTags; ++i) {
        const size_t at = 132 + 12 * static_cast<size_t>(i);
        tags.emplace_back(profile.substr(at, 4), profile.substr(u32At(at + 4), u32At(at + 8)));
    }
    for (auto& tag : tags)
        if (tag.first == "desc")
            tag.second = "desc" + u32(0) + u32(kLongDescription + 1) + std::string(kLongDescription, 'y') +
                         std::string(1 + 8 + 3 + 67, '\0');
    std::string table, data;
    const size_t nDataAt = 132 + 12 * tags.size();
    for (const auto& tag : tags) {
        while (data.size() % 4 != 0)
            data += '\0';
        table += tag.first + u32(nDataAt + data.size()) + u32(tag.second.size());
        data += tag.second;
    }
    const std::string all = profile.substr(0, 128) + u32(tags.size()) + table + data;
    return u32(all.size()) + all.substr(4);
}

std::string LongStringPdf(const std::string& kind) {
    if (kind == "lookup") {
        std::string samples;
        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 64; ++x)
                samples += static_cast<char>((x + y * 3) % 256);
        return ImagePagePdf("/Width 64 /Height 48 /BitsPerComponent 8 /ColorSpace [/Indexed /DeviceRGB 255 <" +
                                Hex(LongLookup()) + ">]",
                            samples);
    }
    const std::string page = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Resources << /Font "
                             "<< /F1 5 0 R >> >>";
    const std::string content = SPdf::Stream("", "BT /F1 18 Tf 50 700 Td (Words of this page stay) Tj ET");
    if (kind == "field")
        return NumberedPdf({"<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [6 0 R] >> >>",
                            "<< /Type /Pages /Kids [3 0 R] /Count 1 >>", page + " /Annots [6 0 R] >>", content, kFont,
                            "<< /Type /Annot /Subtype /Widget /FT /Tx /T (name) /Rect [50 500 300 530] /F 4 /P 3 0 R "
                            "/V <" + Hex(LongUtf16Value()) + "> /AP << /N 7 0 R >> >>",
                            SPdf::Stream("/Type /XObject /Subtype /Form /BBox [0 0 250 30] /Resources << /Font << /F1 5 0 R >> >>",
                                         "BT /F1 12 Tf 2 10 Td (Shown value) Tj ET")});
    // The element lists no content of the page (its MCID 1 is none): the structure is left out,
    // and the element's text goes with the figure's marked content.
    if (kind == "actualtext")
        return NumberedPdf({"<< /Type /Catalog /Pages 2 0 R /StructTreeRoot 6 0 R /MarkInfo << /Marked true >> >>",
                            "<< /Type /Pages /Kids [3 0 R] /Count 1 >>", page + " /StructParents 0 >>",
                            SPdf::Stream("", "BT /F1 18 Tf 50 700 Td (Words of this page stay) Tj ET /Figure << /MCID "
                                             "0 >> BDC 0 0 1 rg 50 400 200 100 re f EMC"),
                            kFont, "<< /Type /StructTreeRoot /K 7 0 R /ParentTree 8 0 R /ParentTreeNextKey 1 >>",
                            "<< /Type /StructElem /S /Figure /P 6 0 R /Pg 3 0 R /K [1] /ActualText <" +
                                Hex(LongUtf16Value()) + "> >>",
                            "<< /Nums [0 [7 0 R]] >>"});
    if (kind == "id")
        return NumberedPdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>", page + " >>",
                            content, kFont},
                           "/ID [<" + Hex(LongBytes()) + "> <" + Hex(LongBytes().substr(0, 16)) + ">] ");
    if (kind == "profile") {
        const std::string profile = LongDescriptionProfile();
        if (profile.empty())
            return std::string();
        return NumberedPdf({"<< /Type /Catalog /Pages 2 0 R /OutputIntents [<< /Type /OutputIntent /S /GTS_PDFA1 "
                            "/DestOutputProfile 6 0 R >>] >>",
                            "<< /Type /Pages /Kids [3 0 R] /Count 1 >>", page + " >>",
                            SPdf::Stream("", "BT /F1 18 Tf 50 700 Td (Words of this page stay) Tj ET 1 0 0 rg 50 400 "
                                             "200 100 re f"),
                            kFont, SPdf::Stream("/N 3", profile)});
    }
    if (kind == "collection" || kind == "cmap-collection") {
        const std::string program = ReadFile("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
        if (program.empty())
            return std::string();
        // "collection": the descendant names it, with Identity-H; "cmap-collection": the font's
        // embedded CMap names it in its program and dictionary, the descendant names none.
        const bool bCMap = kind == "cmap-collection";
        const std::string ordering(70000, 'o');
        const std::string collection = "<< /Registry (Adobe) /Ordering (" + ordering + ") /Supplement 0 >>";
        const std::string cmap = "/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CIDSystemInfo " +
                                 collection + " def /CMapName /Long def /CMapType 1 def 1 begincodespacerange <0000> "
                                 "<FFFF> endcodespacerange 1 begincidrange <0000> <FFFF> 0 endcidrange endcmap "
                                 "CMapName currentdict /CMap defineresource pop end end";
        // The glyphs of DejaVu Sans: W 58, o 82, r 85, d 71, s 86.
        return NumberedPdf(
            {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
             "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> "
             ">> >>",
             SPdf::Stream("", "BT /F1 24 Tf 50 700 Td <003A0052005500470056> Tj ET"),
             std::string("<< /Type /Font /Subtype /Type0 /BaseFont /DejaVuSans /Encoding ") +
                 (bCMap ? "9 0 R" : "/Identity-H") + " /DescendantFonts [6 0 R] >>",
             "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /DejaVuSans " +
                 (bCMap ? std::string() : "/CIDSystemInfo " + collection) +
                 " /W [58 [989] 71 [635] 82 [612] 85 [411] 86 [521]] /CIDToGIDMap /Identity /FontDescriptor 7 0 R >>",
             "<< /Type /FontDescriptor /FontName /DejaVuSans /Flags 32 /FontBBox [-1021 -463 1793 1232] /ItalicAngle 0 "
             "/Ascent 928 /Descent -236 /CapHeight 729 /StemV 80 /FontFile2 8 0 R >>",
             SPdf::Stream("/Length1 " + std::to_string(program.size()), program),
             SPdf::Stream("/Type /CMap /CMapName /Long /CIDSystemInfo " + collection, cmap)});
    }
    return NumberedPdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                        page + " /SampleData <" + Hex(LongBytes()) + "> >>", content, kFont});
}

// The colours of the quarters of the sYCC image (left to right, top to bottom).
const int kQuarterColours[4][3] = {{200, 30, 40}, {20, 180, 60}, {30, 60, 210}, {240, 220, 20}};

enum class EJpx { RgbProfile, GrayProfile, SYCC };

// A page with a JPEG 2000 image without /ColorSpace whose JP2 colour specification is an ICC
// profile (method 2), or the enumerated sYCC (18) over samples stored as full-range YCbCr
// without the codestream's colour transform; the codestream is made by opj_compress. Empty
// when a tool or the profile is missing.
std::string JpxPdf(const CFolder& folder, EJpx kind) {
    const bool bGray = kind == EJpx::GrayProfile;
    std::string colr;
    if (kind == EJpx::SYCC) {
        colr = std::string{1, 0, 0, 0, 0, 0, 18};
    } else {
        const std::string profile = ReadFile(bGray ? "/usr/share/color/icc/ghostscript/sgray.icc"
                                                   : "/usr/share/color/icc/ghostscript/srgb.icc");
        if (profile.empty())
            return std::string();
        colr = std::string{2, 0, 0} + profile;
    }
    if (access("/usr/bin/opj_compress", X_OK) != 0)
        return std::string();
    const int w = 64, h = 48, nc = bGray ? 1 : 3;
    std::string samples;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            if (kind == EJpx::SYCC) {
                const int* c = kQuarterColours[(x >= w / 2 ? 1 : 0) + (y >= h / 2 ? 2 : 0)];
                const double luma = 0.299 * c[0] + 0.587 * c[1] + 0.114 * c[2];
                const double cb = -0.168736 * c[0] - 0.331264 * c[1] + 0.5 * c[2] + 128;
                const double cr = 0.5 * c[0] - 0.418688 * c[1] - 0.081312 * c[2] + 128;
                for (double v : {luma, cb, cr})
                    samples += static_cast<char>(std::clamp(std::lround(v), 0L, 255L));
                continue;
            }
            for (int c = 0; c < nc; ++c)
                samples += static_cast<char>((x * 4 + y * (2 + c) + c * 40) & 0xFF);
        }
    const std::string pnm = folder / (bGray ? "i.pgm" : "i.ppm"), j2k = folder / "i.j2k";
    WriteFile(pnm, std::string(bGray ? "P5" : "P6") + "\n64 48\n255\n" + samples);
    std::vector<std::string> compress = {"/usr/bin/opj_compress", "-i", pnm, "-o", j2k};
    if (kind == EJpx::SYCC)
        compress.insert(compress.end(), {"-mct", "0"});
    if (tooltest::RunProcess(compress).m_nExit != 0)
        return std::string();
    const std::string codestream = ReadFile(j2k);
    auto u32 = [](uint32_t v) {
        return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
                           static_cast<char>(v)};
    };
    auto box = [&](const char* szType, const std::string& payload) {
        return u32(static_cast<uint32_t>(8 + payload.size())) + szType + payload;
    };
    const std::string ihdr = u32(h) + u32(w) + std::string{0, static_cast<char>(nc), 7, 7, 0, 0};
    const std::string jp2 = box("jP  ", "\r\n\x87\n") + box("ftyp", std::string("jp2 ") + u32(0) + "jp2 ") +
                            box("jp2h", box("ihdr", ihdr) + box("colr", colr)) + box("jp2c", codestream);
    return ImagePagePdf("/Width 64 /Height 48 /Filter /JPXDecode", jp2);
}

// The sYCC image's quarters, rendered by pdftoppm at 72 dpi, show their colours. The image
// covers x 50 to 250 and y 142 to 292 of the rendered page.
void CheckQuarterColours(const std::string& out) {
    ASSERT_EQ(tooltest::RunProcess({"/usr/bin/pdftoppm", "-r", "72", out, out}).m_nExit, 0);
    const std::string ppm = ReadFile(out + "-1.ppm");
    std::istringstream header(ppm);
    std::string magic;
    int w = 0, h = 0, nMax = 0;
    header >> magic >> w >> h >> nMax;
    ASSERT_EQ(magic, "P6");
    const size_t nData = static_cast<size_t>(header.tellg()) + 1;
    ASSERT_EQ(ppm.size(), nData + static_cast<size_t>(w) * static_cast<size_t>(h) * 3);
    const int kAt[4][2] = {{100, 180}, {200, 180}, {100, 255}, {200, 255}};
    for (int q = 0; q < 4; ++q)
        for (int k = 0; k < 3; ++k) {
            const size_t i = nData + (static_cast<size_t>(kAt[q][1]) * static_cast<size_t>(w) + kAt[q][0]) * 3 + k;
            EXPECT_NEAR(static_cast<unsigned char>(ppm[i]), kQuarterColours[q][k], 16)
                << "quarter " << q << " component " << k;
        }
}

struct SCase {
    const char* m_szName;
    std::string m_input;
    const char* m_szLevel;
    int m_nExit;
    bool m_bPreflight; // at 1b: Preflight must accept the output
    // Checks of the output of the case's own, given the output's path (none when empty).
    std::function<void(const std::string&)> m_check = {};
};

void CheckKeeps(const SCase& c, const CFolder& folder) {
    SCOPED_TRACE(std::string(c.m_szName) + " " + c.m_szLevel);
    ASSERT_TRUE(fs::exists(c.m_input)) << c.m_input;
    const std::string out = folder / (std::string(c.m_szName) + "-" + c.m_szLevel + ".pdf");
    tooltest::SProcessLimits limits;
    limits.m_nSeconds = 120;
    const std::string converter = tooltest::ToolPath("pdfa-converter");
    const tooltest::SProcess run = tooltest::RunProcess({converter, "-cl", c.m_szLevel, c.m_input, out}, limits);
    const std::string log = ReadFile(out.substr(0, out.size() - 4) + "-log.txt");
    ASSERT_EQ(run.m_nExit, c.m_nExit) << log;
    EXPECT_EQ(log.find("unknown"), std::string::npos) << log;
    EXPECT_EQ(log.find("doesn't match"), std::string::npos) << log;

    EXPECT_GE(convtest::WordOverlap(c.m_input, out), 0.98);
    EXPECT_EQ(convtest::ImageCount(out), convtest::ImageCount(c.m_input));

    EXPECT_EQ(tooltest::RunProcess({converter, "-ma", "-cl", c.m_szLevel, out, folder / "analysis.pdf"}, limits).m_nExit,
              0);
    EXPECT_EQ(tooltest::RunProcess({"/usr/bin/qpdf", "--check", out}).m_nExit, 0);
    if (c.m_bPreflight && std::string(c.m_szLevel) == "pdfa-1b" && preflighttest::Installed()) {
        const tooltest::SProcess preflight = tooltest::RunProcess(preflighttest::Command({out}), limits);
        EXPECT_EQ(preflight.m_nExit, 0) << preflight.m_out.substr(0, 600);
    }
    if (c.m_check)
        c.m_check(out);
}

// The output rewritten by qpdf with one object a line, its streams uncompressed.
std::string QdfOf(const std::string& pdf, const std::string& qdf) {
    tooltest::RunProcess({"/usr/bin/qpdf", "--qdf", "--object-streams=disable", pdf, qdf});
    return ReadFile(qdf);
}

std::string FromHex(const std::string& hex) {
    std::string bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return bytes;
}

// The bytes of the hexadecimal string under the key in a qpdf rewrite; empty when there is none.
std::string HexValue(const std::string& qdf, const std::string& key) {
    const size_t nAt = qdf.find("/" + key + " <");
    if (nAt == std::string::npos)
        return std::string();
    const size_t nBegin = nAt + key.size() + 3;
    return FromHex(qdf.substr(nBegin, qdf.find('>', nBegin) - nBegin));
}

void CheckLookupStream(const std::string& out) {
    const std::string qdf = QdfOf(out, out + ".qdf");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(qdf, m, std::regex("/Indexed\\s+\\S+( 0 R)?\\s+255\\s+(\\d+) 0 R")))
        << "the colour table is not a stream";
    const std::string table =
        tooltest::RunProcess({"/usr/bin/qpdf", "--show-object=" + m[2].str(), "--filtered-stream-data", out + ".qdf"}).m_out;
    EXPECT_TRUE(table == LongLookup()) << table.size() << " bytes";
}

void CheckFieldValue(const std::string& out, size_t nLimit) {
    const std::string value = HexValue(QdfOf(out, out + ".qdf"), "V");
    // Whole pairs after the mark: the limit less the odd byte and the half of a pair.
    EXPECT_EQ(value.size(), 2 + (nLimit - 2) / 4 * 4);
    EXPECT_EQ(value, LongUtf16Value().substr(0, value.size()));
}

void CheckBytes(const std::string& out, size_t nLimit) {
    EXPECT_TRUE(HexValue(QdfOf(out, out + ".qdf"), "SampleData") == LongBytes().substr(0, nLimit));
}

// The run of the letter after each "/KEY (" of a qpdf rewrite, in their order.
std::vector<size_t> LetterRuns(const std::string& qdf, const std::string& key, char letter) {
    std::vector<size_t> runs;
    const std::string opening = "/" + key + " (";
    for (size_t nAt = qdf.find(opening); nAt != std::string::npos; nAt = qdf.find(opening, nAt + 1)) {
        const size_t nBegin = nAt + opening.size();
        const size_t nEnd = qdf.find_first_not_of(letter, nBegin);
        runs.push_back((nEnd == std::string::npos ? qdf.size() : nEnd) - nBegin);
    }
    return runs;
}

std::string PageContent(const std::string& pdf);
std::vector<std::string> ContentStrings(const std::string& content);

// The figure's marked content carries the element's text cut at a whole character, as the
// field value is.
void CheckActualText(const std::string& out, size_t nLimit) {
    const std::vector<std::string> strings = ContentStrings(PageContent(out));
    const std::string expected = LongUtf16Value().substr(0, 2 + (nLimit - 2) / 4 * 4);
    EXPECT_EQ(std::count(strings.begin(), strings.end(), expected), 1);
    for (const std::string& text : strings)
        EXPECT_LE(text.size(), nLimit);
}

// The output's identifier is a new one (16 bytes) where the input's was beyond the limit.
void CheckIdentifier(const std::string& out) {
    const std::string qdf = QdfOf(out, out + ".qdf");
    const size_t nAt = qdf.find("/ID [");
    ASSERT_NE(nAt, std::string::npos);
    const size_t nBegin = qdf.find('<', nAt) + 1;
    EXPECT_EQ(qdf.find('>', nBegin) - nBegin, 32u);
}

// The identifier the output intent takes from its profile's description is cut to the limit.
void CheckConditionIdentifier(const std::string& out, size_t nLimit) {
    EXPECT_EQ(LetterRuns(QdfOf(out, out + ".qdf"), "OutputConditionIdentifier", 'y'), std::vector<size_t>{nLimit});
}

// Every Ordering the copy writes, the descendant's, the CMap's and its program's, is the same
// 32,767 bytes (nCount of them).
void CheckCollection(const std::string& out, size_t nCount) {
    EXPECT_EQ(LetterRuns(QdfOf(out, out + ".qdf"), "Ordering", 'o'), std::vector<size_t>(nCount, 32767));
}

// Shown strings beyond both string limits: DejaVu Sans embedded as a composite font (Identity-H,
// two-byte codes, CIDs are glyphs, the widths of the program) shows a long Tj and a TJ with a long element between short
// ones; or embedded as a simple TrueType font, a TJ with a long element.
const char* const kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const char* const kShownText = "split words stay ";
const int kShownRepeats = 2000; // 34,000 codes: 68,000 bytes in two-byte codes, twice that text in one-byte ones

std::string TwoByteCodes(const std::string& text) {
    std::string codes;
    for (char c : text) // the glyphs of DejaVu Sans: space 3, a to z 68 to 93
        codes += std::string{0, static_cast<char>(c == ' ' ? 3 : c - 29)};
    return codes;
}

std::string Repeated(const std::string& text, int n) {
    std::string all;
    for (int i = 0; i < n; ++i)
        all += text;
    return all;
}

// The bytes the content shows, in their order, for the composite and the simple fixture.
std::string ShownBytes(bool bComposite) {
    const std::string longText = Repeated(kShownText, kShownRepeats);
    if (!bComposite)
        return "Before" + Repeated(longText, 2) + "after";
    return TwoByteCodes(longText) + TwoByteCodes("before ") + TwoByteCodes(longText) + TwoByteCodes("after");
}

std::string LongShowPdf(bool bComposite) {
    const std::string program = ReadFile(kDejaVu);
    if (program.empty())
        return std::string();
    const std::string longText = Repeated(kShownText, kShownRepeats);
    std::string content, font;
    std::vector<std::string> extra;
    if (bComposite) {
        content = "BT /F1 10 Tf 20 700 Td <" + Hex(TwoByteCodes(longText)) + "> Tj 0 -20 Td [<" +
                  Hex(TwoByteCodes("before ")) + "> -250 <" + Hex(TwoByteCodes(longText)) + "> 120 <" +
                  Hex(TwoByteCodes("after")) + ">] TJ ET";
        font = "<< /Type /Font /Subtype /Type0 /BaseFont /DejaVuSans /Encoding /Identity-H /DescendantFonts [6 0 R] "
               "/ToUnicode 8 0 R >>";
        extra = {"<< /Type /Font /Subtype /CIDFontType2 /BaseFont /DejaVuSans /CIDSystemInfo << /Registry (Adobe) "
                 "/Ordering (Identity) /Supplement 0 >> /DW 600 /W [3 [318] 68 [613 635 550 635 615 352 635 634 278 278 579 278 974 634 612 635 635 411 521 392 "
                 "634 592 818 592 592 525]] /CIDToGIDMap /Identity /FontDescriptor 7 0 R >>",
                 "<< /Type /FontDescriptor /FontName /DejaVuSans /Flags 32 /FontBBox [-1021 -463 1793 1232] "
                 "/ItalicAngle 0 /Ascent 928 /Descent -236 /CapHeight 729 /StemV 80 /FontFile2 9 0 R >>",
                 SPdf::Stream("", "/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CMapName /T def "
                                  "/CMapType 2 def 1 begincodespacerange <0000> <FFFF> endcodespacerange "
                                  "1 beginbfchar <0003> <0020> endbfchar 1 beginbfrange <0044> <005D> <0061> "
                                  "endbfrange endcmap CMapName currentdict /CMap defineresource pop end end"),
                 SPdf::Stream("/Length1 " + std::to_string(program.size()), program)};
    } else {
        content = "BT /F1 10 Tf 20 700 Td [(Before) -250 (" + Repeated(longText, 2) + ") 120 (after)] TJ ET";
        // Widths of the codes 32 to 122 in DejaVu Sans.
        font = "<< /Type /Font /Subtype /TrueType /BaseFont /DejaVuSans /Encoding /WinAnsiEncoding /FirstChar 32 "
               "/LastChar 122 /Widths [318 401 460 838 636 950 780 275 390 390 500 838 318 361 318 337 636 636 636 "
               "636 636 636 636 636 636 636 337 337 838 838 838 531 1000 684 686 698 770 632 575 775 752 295 295 656 "
               "557 863 748 787 603 787 695 635 611 732 684 989 685 611 685 390 337 390 838 500 500 613 635 550 635 "
               "615 352 635 634 278 278 579 278 974 634 612 635 635 411 521 392 634 592 818 592 592 525] "
               "/FontDescriptor 6 0 R >>";
        extra = {"<< /Type /FontDescriptor /FontName /DejaVuSans /Flags 32 /FontBBox [-1021 -463 1793 1232] "
                 "/ItalicAngle 0 /Ascent 928 /Descent -236 /CapHeight 729 /StemV 80 /FontFile2 7 0 R >>",
                 SPdf::Stream("/Length1 " + std::to_string(program.size()), program)};
    }
    std::vector<std::string> bodies = {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                       "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
                                       "/Resources << /Font << /F1 5 0 R >> >> >>",
                                       SPdf::Stream("", content), font};
    bodies.insert(bodies.end(), extra.begin(), extra.end());
    return NumberedPdf(bodies);
}

// The strings of a content stream (literal and hexadecimal), in their order.
std::vector<std::string> ContentStrings(const std::string& content) {
    std::vector<std::string> strings;
    for (size_t i = 0; i < content.size(); ++i) {
        const char c = content[i];
        if (c == '%') {
            i = content.find_first_of("\r\n", i);
            if (i == std::string::npos)
                break;
        } else if (c == '<' && i + 1 < content.size() && content[i + 1] == '<') {
            ++i;
        } else if (c == '<') {
            const size_t nEnd = content.find('>', i);
            std::string hex;
            for (size_t k = i + 1; k < nEnd; ++k)
                if (std::isxdigit(static_cast<unsigned char>(content[k])))
                    hex += content[k];
            if (hex.size() % 2 != 0)
                hex += '0';
            strings.push_back(FromHex(hex));
            i = nEnd;
        } else if (c == '(') {
            std::string bytes;
            int nDepth = 1;
            for (++i; i < content.size(); ++i) {
                char b = content[i];
                if (b == '\\' && i + 1 < content.size()) {
                    b = content[++i];
                    if (b >= '0' && b <= '7') {
                        int v = 0;
                        for (int k = 0; k < 3 && i < content.size() && content[i] >= '0' && content[i] <= '7'; ++k)
                            v = v * 8 + (content[i++] - '0');
                        --i;
                        bytes += static_cast<char>(v);
                        continue;
                    }
                    static const std::string kFrom = "nrtbf", kTo = "\n\r\t\b\f";
                    const size_t nAt = kFrom.find(b);
                    if (b == '\r' || b == '\n') {
                        if (b == '\r' && i + 1 < content.size() && content[i + 1] == '\n')
                            ++i;
                        continue;
                    }
                    bytes += nAt != std::string::npos ? kTo[nAt] : b;
                    continue;
                }
                if (b == '(')
                    ++nDepth;
                else if (b == ')' && --nDepth == 0)
                    break;
                bytes += b;
            }
            strings.push_back(bytes);
        }
    }
    return strings;
}

// The content of page 1 in a qpdf rewrite of the file.
std::string PageContent(const std::string& pdf) {
    const std::string qdf = QdfOf(pdf, pdf + ".content.qdf");
    const size_t nAt = qdf.find("%% Contents for page 1");
    if (nAt == std::string::npos)
        return std::string();
    const size_t nBegin = qdf.find("stream\n", nAt);
    const size_t nEnd = qdf.find("endstream", nBegin);
    return nBegin == std::string::npos || nEnd == std::string::npos ? std::string()
                                                                    : qdf.substr(nBegin + 7, nEnd - nBegin - 7);
}

// The page looks as the input's did: of its pixels at 72 dpi, under 0.5% differ by more than 32
// in a channel.
void CheckLooksTheSame(const std::string& in, const std::string& out, int nPage = 1) {
    const convtest::SRgbPage before = convtest::RenderRgb(in, out + ".in", nPage),
                             after = convtest::RenderRgb(out, out + ".out", nPage);
    ASSERT_FALSE(before.pixels.empty());
    ASSERT_EQ(before.w, after.w);
    ASSERT_EQ(before.h, after.h);
    size_t nDiffering = 0;
    for (size_t i = 0; i + 2 < before.pixels.size(); i += 3)
        for (size_t c = 0; c < 3; ++c)
            if (std::abs(before.pixels[i + c] - after.pixels[i + c]) > 32) {
                ++nDiffering;
                break;
            }
    EXPECT_LT(static_cast<double>(nDiffering), 0.005 * before.w * before.h) << nDiffering << " pixels differ";
}

// Every string of the page's content keeps to the limit, and the strings, joined, are the
// bytes shown (each a whole number of two-byte codes in the composite font).
void CheckShownStrings(const std::string& out, size_t nLimit, const std::string& shown, bool bComposite) {
    const std::vector<std::string> strings = ContentStrings(PageContent(out));
    std::string joined;
    for (const std::string& s : strings) {
        EXPECT_LE(s.size(), nLimit);
        if (bComposite) {
            EXPECT_EQ(s.size() % 2, 0u) << "a code is cut";
        }
        joined += s;
    }
    EXPECT_GT(strings.size(), 3u) << "no string was split";
    EXPECT_TRUE(joined == shown) << joined.size() << " bytes shown of " << shown.size();
}

TEST(ConverterKeeps, PagesImagesAndTextOfTheseInputs) {
    CFolder folder;
    const std::string reused = folder / "reused.pdf";
    WriteFile(reused, ReusedNumberPdf());
    const std::string qtest = kCorpus + "qpdf/qtest/";
    const std::string header =
        kCorpus + "verapdf/PDF_A-1b/6.1 File structure/6.1.2 File header/veraPDF test suite 6-1-2-t01-fail-b.pdf";
    // Info /Keywords, /Keyword and the XMP hold strings of 65,550 bytes.
    const std::string limits = kCorpus + "verapdf/PDF_A-1b/6.1 File structure/6.1.12 Implementation limits/"
                                         "veraPDF test suite 6-1-12-t03-fail-b.pdf";
    // The forms show text in the page's initial colour, which each converted form must state
    // itself for Preflight.
    std::vector<SCase> cases = {
        {"reused", reused, "pdfa-1b", 0, true},
        {"reused", reused, "pdfa-2b", 0, true},
        {"forms1", qtest + "form-xobjects-some-resources1.pdf", "pdfa-1b", 0, true},
        {"forms1", qtest + "form-xobjects-some-resources1.pdf", "pdfa-2b", 0, true},
        {"forms2", qtest + "form-xobjects-some-resources2.pdf", "pdfa-1b", 0, true},
        {"forms2", qtest + "form-xobjects-some-resources2.pdf", "pdfa-2b", 0, true},
        {"png16", qtest + "png-filters.pdf", "pdfa-1b", 0, true},
        // An integer of 10^12 in a catalog entry of the application's own.
        {"integer", qtest + "weird-tokens.pdf", "pdfa-1b", 0, true},
        {"header", header, "pdfa-1b", 0, true},
        {"header", header, "pdfa-2b", 0, true},
        {"longstrings", limits, "pdfa-1b", 0, true},
        {"longstrings", limits, "pdfa-2b", 0, true},
    };
    for (const bool bInitialFirst : {true, false}) {
        const std::string path = folder / (bInitialFirst ? "form-initial-first.pdf" : "form-red-first.pdf");
        WriteFile(path, FormInTwoColoursPdf(bInitialFirst));
        for (const char* szLevel : {"pdfa-1b", "pdfa-2b"})
            cases.push_back({bInitialFirst ? "form-initial-first" : "form-red-first", path, szLevel, 0, true,
                             [path](const std::string& out) { CheckLooksTheSame(path, out); }});
    }
    for (const bool bAppearanceFirst : {false, true}) {
        const char* szName = bAppearanceFirst ? "appearance-first" : "appearance-after-red";
        const std::string path = folder / (std::string(szName) + ".pdf");
        WriteFile(path, FormAlsoAnAppearancePdf(bAppearanceFirst));
        // (At PDF/A-1 the output intent covers the appearance's DeviceGray.)
        for (const char* szLevel : {"pdfa-1b", "pdfa-2b"})
            if (bAppearanceFirst || std::string(szLevel) != "pdfa-1b")
                cases.push_back({szName, path, szLevel, 0, true, [path, bAppearanceFirst](const std::string& out) {
                                     CheckLooksTheSame(path, out, bAppearanceFirst ? 2 : 1);
                                 }});
    }
    for (const char* szKind :
         {"lookup", "field", "bytes", "actualtext", "id", "profile", "collection", "cmap-collection"}) {
        const std::string kind = szKind, pdf = LongStringPdf(kind);
        if (pdf.empty())
            continue;
        const std::string path = folder / (kind + ".pdf");
        WriteFile(path, pdf);
        for (const size_t nLimit : {65535, 32767}) {
            // (The CMap reader keeps 65,535 bytes of a string of the program, within the PDF/A-1 limit.)
            if (kind == "cmap-collection" && nLimit == 65535)
                continue;
            std::function<void(const std::string&)> check;
            if (kind == "lookup")
                check = CheckLookupStream;
            else if (kind == "field")
                check = [nLimit](const std::string& out) { CheckFieldValue(out, nLimit); };
            else if (kind == "actualtext")
                check = [nLimit](const std::string& out) { CheckActualText(out, nLimit); };
            else if (kind == "id")
                check = CheckIdentifier;
            else if (kind == "profile")
                check = [nLimit](const std::string& out) { CheckConditionIdentifier(out, nLimit); };
            else if (kind == "collection" || kind == "cmap-collection")
                check = [bCMap = kind == "cmap-collection"](const std::string& out) { CheckCollection(out, bCMap ? 3 : 1); };
            else
                check = [nLimit](const std::string& out) { CheckBytes(out, nLimit); };
            // (The descendant of "cmap-collection" names no collection: its copy is given the CMap's,
            // reported.)
            cases.push_back(
                {szKind, path, nLimit == 65535 ? "pdfa-1b" : "pdfa-2b", kind == "cmap-collection" ? 5 : 0, true, check});
        }
    }
    const struct {
        EJpx kind;
        const char* name;
    } jpxKinds[] = {{EJpx::RgbProfile, "jpx-rgb"}, {EJpx::GrayProfile, "jpx-gray"}, {EJpx::SYCC, "jpx-sycc"}};
    for (const auto& k : jpxKinds) {
        const std::string jpx = JpxPdf(folder, k.kind);
        if (jpx.empty())
            continue;
        const std::string path = folder / (std::string(k.name) + ".pdf");
        WriteFile(path, jpx);
        for (const char* szLevel : {"pdfa-1b", "pdfa-2b"})
            cases.push_back({k.name, path, szLevel, 0, true,
                             k.kind == EJpx::SYCC ? CheckQuarterColours : std::function<void(const std::string&)>()});
    }
    // Shown strings: the veraPDF file's Tj of 32,770 bytes (within the PDF/A-1 limit), and the
    // fixtures beyond both limits.
    const std::string shown = kCorpus + "verapdf/PDF_A-2b/6.1 File structure/6.1.13 Implementation limits/"
                                        "veraPDF test suite 6-1-13-t03-fail-a.pdf";
    for (const char* szLevel : {"pdfa-1b", "pdfa-2b"}) {
        const size_t nLimit = std::string(szLevel) == "pdfa-1b" ? 65535 : 32767;
        cases.push_back({"shown-tj", shown, szLevel, 0, true, [shown, nLimit](const std::string& out) {
                             CheckLooksTheSame(shown, out);
                             const std::vector<std::string> strings = ContentStrings(PageContent(out));
                             std::string joined;
                             for (const std::string& s : strings) {
                                 EXPECT_LE(s.size(), nLimit);
                                 joined += s;
                             }
                             EXPECT_EQ(joined.size(), 32770u);
                         }});
    }
    for (const bool bComposite : {true, false}) {
        const std::string pdf = LongShowPdf(bComposite);
        if (pdf.empty())
            continue;
        const std::string path = folder / (bComposite ? "shown-type0.pdf" : "shown-simple.pdf");
        WriteFile(path, pdf);
        for (const char* szLevel : {"pdfa-1b", "pdfa-2b"}) {
            const size_t nLimit = std::string(szLevel) == "pdfa-1b" ? 65535 : 32767;
            cases.push_back({bComposite ? "shown-type0" : "shown-simple", path, szLevel, 0, true,
                             [path, nLimit, bComposite](const std::string& out) {
                                 CheckLooksTheSame(path, out);
                                 CheckShownStrings(out, nLimit, ShownBytes(bComposite), bComposite);
                             }});
        }
    }
    for (const SCase& c : cases)
        CheckKeeps(c, folder);
}

// Damaged files whose catalog only an object stream holds (which poppler does not open): the
// page is converted, with the recovery reported, and the output passes its own analysis.
TEST(ConverterKeeps, PageOfACatalogOnlyAnObjectStreamHolds) {
    CFolder folder;
    const std::string converter = tooltest::ToolPath("pdfa-converter");
    tooltest::SProcessLimits limits;
    limits.m_nSeconds = 120;
    const struct {
        const char* m_szName;
        std::string m_tail;
    } cases[] = {
        {"trailer-lost", "%%EOF\n"},
        {"root-naming-nothing", "trailer\n<< /Size 10 /Root 12 0 R >>\n%%EOF\n"},
        {"root-naming-an-integer", "trailer\n<< /Size 10 /Root 9 0 R >>\n%%EOF\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.m_szName);
        const std::string in = folder / (std::string(c.m_szName) + ".pdf");
        const std::string out = folder / (std::string(c.m_szName) + "-out.pdf");
        WriteFile(in, readertest::CatalogInAStreamPdf(c.m_tail));
        EXPECT_EQ(tooltest::RunProcess({converter, "-cl", "pdfa-2b", in, out}, limits).m_nExit, 5);
        EXPECT_NE(ReadFile(out.substr(0, out.size() - 4) + "-log.txt").find("Recover"), std::string::npos);
        EXPECT_EQ(convtest::PageCount(out), "1\n");
        EXPECT_EQ(convtest::Words(out), (std::vector<std::string>{"Catalog", "in", "a", "stream"}));
        EXPECT_EQ(tooltest::RunProcess({converter, "-ma", "-cl", "pdfa-2b", out, folder / "analysis.pdf"}, limits).m_nExit,
                  0);
    }
}

} // namespace convkeeps
