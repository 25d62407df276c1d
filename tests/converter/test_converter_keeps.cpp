// Conversions that keep every page's content: a number reused with a new generation by an
// update, forms that leave resources to the page, 16-bit images and integers beyond 32 bits under
// PDF/A-1, JPEG 2000 images whose colour space is an ICC profile in the data, and a header whose
// version does not read.
// Each output keeps the input's words (pdftotext) and images (pdfimages), passes our analysis
// and qpdf --check, and at PDF/A-1b Preflight.
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "../pdf/objects/tool_test_util.h"
#include "keep_util.h"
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

// A page with a JPEG 2000 image without /ColorSpace whose JP2 colour specification is the ICC
// profile (method 2); the codestream is made by opj_compress. Empty when a tool or the profile
// is missing.
std::string JpxIccPdf(const CFolder& folder, bool bGray) {
    const char* szProfile = bGray ? "/usr/share/color/icc/ghostscript/sgray.icc" : "/usr/share/color/icc/ghostscript/srgb.icc";
    const std::string profile = ReadFile(szProfile);
    if (profile.empty() || access("/usr/bin/opj_compress", X_OK) != 0)
        return std::string();
    const int w = 64, h = 48, nc = bGray ? 1 : 3;
    std::string samples;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < nc; ++c)
                samples += static_cast<char>((x * 4 + y * (2 + c) + c * 40) & 0xFF);
    const std::string pnm = folder / (bGray ? "i.pgm" : "i.ppm"), j2k = folder / "i.j2k";
    WriteFile(pnm, std::string(bGray ? "P5" : "P6") + "\n64 48\n255\n" + samples);
    if (tooltest::RunProcess({"/usr/bin/opj_compress", "-i", pnm, "-o", j2k}).m_nExit != 0)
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
    const std::string colr = std::string{2, 0, 0} + profile;
    const std::string jp2 = box("jP  ", "\r\n\x87\n") + box("ftyp", std::string("jp2 ") + u32(0) + "jp2 ") +
                            box("jp2h", box("ihdr", ihdr) + box("colr", colr)) + box("jp2c", codestream);
    SPdf pdf;
    pdf.Add(1, 0, "<< /Type /Catalog /Pages 2 0 R >>");
    pdf.Add(2, 0, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    pdf.Add(3, 0,
            "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Resources << /XObject << /Im1 5 0 "
            "R >> /Font << /F1 6 0 R >> >> >>");
    pdf.Add(4, 0, SPdf::Stream("", "q 200 0 0 150 50 500 cm /Im1 Do Q BT /F1 18 Tf 50 450 Td (An image above) Tj ET"));
    pdf.Add(5, 0, SPdf::Stream("/Type /XObject /Subtype /Image /Width 64 /Height 48 /Filter /JPXDecode", jp2));
    pdf.Add(6, 0, kFont);
    const size_t nXRef = pdf.m_data.size();
    pdf.m_data += "xref\n0 7\n0000000000 65535 f \n";
    for (int i = 1; i <= 6; ++i)
        pdf.m_data += pdf.Entry(std::to_string(i) + " 0");
    pdf.m_data += "trailer\n<< /Size 7 /Root 1 0 R >>\nstartxref\n" + std::to_string(nXRef) + "\n%%EOF\n";
    return pdf.m_data;
}

struct SCase {
    const char* m_szName;
    std::string m_input;
    const char* m_szLevel;
    int m_nExit;
    bool m_bPreflight; // at 1b: Preflight must accept the output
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
        const tooltest::SProcess preflight = tooltest::RunProcess(
            {"/usr/bin/java", "-cp", preflighttest::ClassPath(), "org.apache.pdfbox.preflight.Validator_A1b", out},
            limits);
        EXPECT_EQ(preflight.m_nExit, 0) << preflight.m_out.substr(0, 600);
    }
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
    };
    for (const bool bGray : {false, true}) {
        const std::string jpx = JpxIccPdf(folder, bGray);
        if (jpx.empty())
            continue;
        const std::string path = folder / (bGray ? "jpx-gray.pdf" : "jpx-rgb.pdf");
        WriteFile(path, jpx);
        for (const char* szLevel : {"pdfa-1b", "pdfa-2b"})
            cases.push_back({bGray ? "jpx-gray" : "jpx-rgb", path, szLevel, 0, true});
    }
    for (const SCase& c : cases)
        CheckKeeps(c, folder);
}

} // namespace convkeeps
