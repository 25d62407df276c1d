// Pages as poppler and MuPDF render them: generated pages (shadings 1 to 7, a tiling pattern,
// images with soft masks, a 4000 x 4000 image at one inch, standard-font, embedded TrueType, CID
// Identity-H and -V and Type 3 text, a rotated page, an annotation) and a
// sample of the veraPDF corpus at 72 and 150 dpi, rendered by pdfrender, `pdftoppm -cropbox`
// and `mutool draw`, compared with `compare -metric AE -fuzz 12%`.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <zlib.h>

#include "../pdf/content/content_test_util.h"
#include "../pdf/objects/tool_test_util.h"
#include "paint_test_util.h"
#include "render_peer_util.h"

namespace {

// The tolerances, as shares of the page's pixels. A = AE(pdftoppm, mutool), B = the smaller AE
// of ours against either. Pages that only pdftoppm can judge (ICC-based and CMYK colour:
// mutool here has no ICC support; annotations hidden by flag 0x100 against pdftoppm
// -hide-annotations) compare ours against pdftoppm alone with A = 0.
struct STolerance {
    const char* szKind;
    double dFull;    // B <= A + this at full size
    double dQuarter; // the same after `convert -scale 25%` (text pages), < 0: not compared
};
const STolerance kTolerances[] = {
    {"graphics", 0.01, -1},
    {"text", 0.01, 0.005},
    {"pdftoppm only", 0.01, -1},
    // A standard font that is not embedded: this renderer substitutes the installed Liberation
    // Sans for Helvetica (its substitutes for Helvetica are Arial, then Liberation Sans, then
    // the older URW name NimbusSanL-Regu; the installed URW fonts are NimbusSans-Regular),
    // both peers URW Nimbus Sans through fontconfig: the same metrics, other outlines, so every
    // glyph edge differs. Measured: B - A 7.6 % at 72 dpi, 2.0 % at 25 %.
    {"substituted font", 0.08, 0.025},
};

// Exceptions to the table, each with its reason: the full-size tolerance of one page at one
// resolution.
struct SSweepException {
    const char* szPage;
    int nDpi;
    double dFull;
    const char* szReason;
};
// Embedded TrueType text at 72 dpi: this renderer places glyph bitmaps at whole pixels (one
// cached bitmap per glyph and size) and hints them unless flag 0x8 says not to; both peers
// place glyphs at fractions of a pixel, unhinted. Each alone leaves B about 5 % of the page
// (20- and 24-pixel glyphs); without both, B is within A + 1 %. Within the table at 150 dpi
// and at 25 %.
const SSweepException kSweepExceptions[] = {
    {"embedded truetype", 72, 0.06, "whole-pixel glyph origins and hinting: B 7.0 % against A 1.5 %"},
    {"cid identity-h", 72, 0.02, "whole-pixel glyph origins and hinting: B 2.2 % against A 0.65 %"},
};

struct SSweepPage {
    std::string m_name;
    std::string m_path;
    int m_nTolerance; // index into kTolerances
    std::vector<std::string> m_ours;    // extra pdfrender arguments
    std::vector<std::string> m_poppler; // extra pdftoppm arguments
};

// AE of two images of the same size (the common top-left part of images of other sizes), as a
// share of its pixels; 1 when compare fails.
double SweepAE(const std::string& a, const std::string& b) {
    rendertest::SPnm pa, pb;
    if (!rendertest::ReadPnm(a, pa) || !rendertest::ReadPnm(b, pb))
        return 1;
    const int w = std::min(pa.m_nWidth, pb.m_nWidth), h = std::min(pa.m_nHeight, pb.m_nHeight);
    // More than a pixel apart in a side: a different page size, never a rounding.
    if (w <= 0 || h <= 0 || std::abs(pa.m_nWidth - pb.m_nWidth) > 1 || std::abs(pa.m_nHeight - pb.m_nHeight) > 1)
        return 1;
    const std::string crop = "[" + std::to_string(w) + "x" + std::to_string(h) + "+0+0]";
    const tooltest::SRun r = tooltest::Shell("/usr/bin/compare -metric AE -fuzz 12% " + tooltest::Quoted(a + crop) +
                                             " " + tooltest::Quoted(b + crop) + " null: 2>&1");
    if (r.m_out.empty() || !(r.m_out[0] >= '0' && r.m_out[0] <= '9'))
        return 1;
    return std::atof(r.m_out.c_str()) / (static_cast<double>(w) * h);
}

std::string SweepQuarter(const std::string& ppm) {
    const std::string out = ppm + ".q.ppm";
    tooltest::Shell("/usr/bin/convert " + tooltest::Quoted(ppm) + " -scale 25% " + tooltest::Quoted(out) +
                    " 2>/dev/null");
    return out;
}

// Renders the page three ways at the resolution and checks the tolerance; false when a peer
// could not render it (not counted).
bool SweepCompare(const SSweepPage& page, int nDpi) {
    const std::string stem = peertest::ScratchPath(page.m_name + "_" + std::to_string(nDpi));
    const std::string ours = stem + "_ours.ppm", poppler = stem + "_poppler", mu = stem + "_mu.ppm";
    std::vector<std::string> argv = {tooltest::ToolPath("pdfrender"), "page", page.m_path, "1", "-o", ours,
                                     "--dpi", std::to_string(nDpi)};
    argv.insert(argv.end(), page.m_ours.begin(), page.m_ours.end());
    const tooltest::SProcess r = tooltest::RunProcess(argv);
    EXPECT_EQ(r.m_nExit, 0) << page.m_name << ": " << r.m_err;
    std::vector<std::string> pdftoppm = {"/usr/bin/pdftoppm", "-cropbox", "-r", std::to_string(nDpi), "-singlefile"};
    pdftoppm.insert(pdftoppm.end(), page.m_poppler.begin(), page.m_poppler.end());
    pdftoppm.insert(pdftoppm.end(), {page.m_path, poppler});
    if (r.m_nExit != 0 || tooltest::RunProcess(pdftoppm).m_nExit != 0)
        return false;
    const STolerance& t = kTolerances[page.m_nTolerance];
    const bool bMu = page.m_nTolerance != 2 && // pdftoppm only
                    
                     tooltest::RunProcess({"/usr/bin/mutool", "draw", "-q", "-r", std::to_string(nDpi), "-o", mu,
                                           page.m_path, "1"})
                             .m_nExit == 0;
    auto check = [&](const std::string& o, const std::string& p, const std::string& m, double dTolerance,
                     const char* szHow) {
        const double A = bMu ? SweepAE(p, m) : 0;
        const double B = bMu ? std::min(SweepAE(o, p), SweepAE(o, m)) : SweepAE(o, p);
        EXPECT_LE(B, A + dTolerance) << page.m_name << " at " << nDpi << " dpi " << szHow << ": A " << A;
    };
    double dFull = t.dFull;
    for (const SSweepException& e : kSweepExceptions)
        if (page.m_name == e.szPage && nDpi == e.nDpi)
            dFull = e.dFull;
    check(ours, poppler + ".ppm", mu, dFull, "full size");
    if (t.dQuarter >= 0)
        check(SweepQuarter(ours), SweepQuarter(poppler + ".ppm"), bMu ? SweepQuarter(mu) : "", t.dQuarter,
              "at 25 %");
    return true;
}

// The bytes of a mesh: each value one byte.
std::string MeshBytes(const std::vector<int>& values) {
    std::string s;
    for (int v : values)
        s += static_cast<char>(v);
    return s;
}

// The bytes deflated (fast level), empty when zlib fails.
std::string SweepDeflate(const std::string& raw) {
    uLongf n = compressBound(static_cast<uLong>(raw.size()));
    std::string out(n, '\0');
    if (compress2(reinterpret_cast<Bytef*>(&out[0]), &n, reinterpret_cast<const Bytef*>(raw.data()),
                  static_cast<uLong>(raw.size()), 1) != Z_OK)
        return std::string();
    out.resize(n);
    return out;
}

// A 4000 x 4000 RGB image: red rising to the right, green upwards, blue in squares of 500.
std::string LargeImageBytes() {
    const int n = 4000;
    std::string raw(static_cast<size_t>(n) * n * 3, '\0');
    for (int y = 0; y < n; ++y) {
        char* row = &raw[static_cast<size_t>(y) * n * 3];
        for (int x = 0; x < n; ++x) {
            row[3 * x] = static_cast<char>(x * 255 / (n - 1));
            row[3 * x + 1] = static_cast<char>(255 - y * 255 / (n - 1));
            row[3 * x + 2] = static_cast<char>((x / 500 + y / 500) % 2 ? 255 : 0);
        }
    }
    return SweepDeflate(raw);
}

// A Type 0 font over the embedded Liberation Sans with the CMap (Identity-H or Identity-V):
// objects 5 to 8 of a one-page file. Codes are glyph indices; widths of the glyphs shown.
std::vector<std::string> IdentityFontObjects(const char* szCMap) {
    return {"<< /Type /Font /Subtype /Type0 /BaseFont /LiberationSans /Encoding /" + std::string(szCMap) +
                " /DescendantFonts [6 0 R] >>",
            "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /LiberationSans /CIDSystemInfo << /Registry (Adobe) "
            "/Ordering (Identity) /Supplement 0 >> /FontDescriptor 7 0 R /CIDToGIDMap /Identity "
            "/W [3 [278] 21 [556] 23 [556] 38 [722 722] 44 [278] 55 [611] 72 [556] 87 [278] 91 [500]] >>",
            "<< /Type /FontDescriptor /FontName /LiberationSans /Flags 32 /FontBBox [-544 -303 1302 980] "
            "/ItalicAngle 0 /Ascent 905 /Descent -212 /CapHeight 729 /StemV 80 /FontFile2 8 0 R >>",
            contenttest::Stream("", painttest::FileBytes("/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf"))};
}

// One patch with flag 0: the twelve boundary points, the four inner ones of a tensor patch, the
// four corner colours.
std::vector<int> PatchBytes(bool bTensor) {
    std::vector<int> v = {0,   25,  25,  25,  100, 25,  150, 25,  230, 100, 230, 150, 230,
                          230, 230, 230, 150, 230, 100, 230, 25,  150, 25,  100, 25};
    if (bTensor)
        v.insert(v.end(), {100, 100, 100, 150, 150, 150, 150, 100});
    v.insert(v.end(), {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 0});
    return v;
}

// Generated pages of 100 x 100 pt.
std::vector<SSweepPage> GeneratedPages() {
    const std::string decode = "/Decode [0 100 0 100 0 1 0 1 0 1] /ColorSpace /DeviceRGB /BitsPerCoordinate 8 "
                               "/BitsPerComponent 8";
    const std::string fn2 = "/Function << /FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [0 0.4 1] /N 1 >>";
    struct SGenerated {
        const char* szName;
        std::string m_content, m_resources;
        std::vector<std::string> m_extra;
        int nTolerance;
        int nRotate = 0;
        int nSize = 100; // points a side
    };
    std::vector<SGenerated> generated = {
        {"shading1", "/S sh", "/Shading << /S 5 0 R >>",
         {"<< /ShadingType 1 /ColorSpace /DeviceRGB /Domain [0 1 0 1] /Matrix [100 0 0 100 0 0] /Function 6 0 R >>",
          contenttest::Stream("/FunctionType 4 /Domain [0 1 0 1] /Range [0 1 0 1 0 1]", "{ exch 0.5 }")},
         0},
        {"shading2", "/S sh", "/Shading << /S << /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 100 60] " + fn2 +
                                  " /Extend [true true] >> >>",
         {}, 0},
        {"shading3", "/S sh", "/Shading << /S << /ShadingType 3 /ColorSpace /DeviceRGB /Coords [50 50 5 50 50 45] " +
                                  fn2 + " /Extend [true false] >> >>",
         {}, 0},
        {"shading4", "/S sh", "/Shading << /S 5 0 R >>",
         {contenttest::Stream("/ShadingType 4 /BitsPerFlag 8 " + decode,
                              MeshBytes({0, 10, 10, 255, 0, 0, 0, 240, 20, 0, 255, 0, 0, 120, 245, 0, 0, 255}))},
         0},
        {"shading5", "/S sh", "/Shading << /S 5 0 R >>",
         {contenttest::Stream("/ShadingType 5 /VerticesPerRow 2 " + decode,
                              MeshBytes({10, 10, 255, 0, 0, 240, 10, 0, 255, 0, 10, 240, 0, 0, 255, 240, 240, 255,
                                         255, 0}))},
         0},
        {"shading6", "/S sh", "/Shading << /S 5 0 R >>",
         {contenttest::Stream("/ShadingType 6 /BitsPerFlag 8 " + decode, MeshBytes(PatchBytes(false)))}, 0},
        {"shading7", "/S sh", "/Shading << /S 5 0 R >>",
         {contenttest::Stream("/ShadingType 7 /BitsPerFlag 8 " + decode, MeshBytes(PatchBytes(true)))}, 0},
        {"tiling", "/Pattern cs /P scn 0 0 100 100 re f", "/Pattern << /P 5 0 R >>",
         {contenttest::Stream("/Type /Pattern /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 20 20] "
                              "/XStep 20 /YStep 20 /Resources << >>",
                              "1 0 0 rg 0 0 10 10 re f 0 0 1 rg 10 10 10 10 re f")},
         0},
        {"smask image", "0 1 0 rg 0 0 100 50 re f q 80 0 0 80 10 10 cm /Im Do Q", "/XObject << /Im 5 0 R >>",
         {contenttest::Stream("/Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceRGB "
                              "/BitsPerComponent 8 /SMask 6 0 R",
                              MeshBytes({255, 0, 0, 0, 0, 255, 0, 0, 0, 255, 255, 0})),
          contenttest::Stream("/Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceGray "
                              "/BitsPerComponent 8",
                              MeshBytes({255, 128, 64, 0}))},
         0},
        {"helvetica", "BT /F 24 Tf 5 60 Td (Hamburg) Tj 0 -30 Td (Oslo 1980) Tj ET", "/Font << /F 5 0 R >>",
         {"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"}, 3},
        {"embedded truetype", "BT /F 24 Tf 5 60 Td (Hamburg) Tj 0 -30 Td (Oslo 1980) Tj ET", "/Font << /F 5 0 R >>",
         {"<< /Type /Font /Subtype /TrueType /BaseFont /LiberationSans /Encoding /WinAnsiEncoding "
          "/FontDescriptor 6 0 R >>",
          "<< /Type /FontDescriptor /FontName /LiberationSans /Flags 32 /FontBBox [-544 -303 1302 980] "
          "/ItalicAngle 0 /Ascent 905 /Descent -212 /CapHeight 729 /StemV 80 /FontFile2 7 0 R >>",
          contenttest::Stream("", painttest::FileBytes("/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf"))},
         1},
        {"type3", "BT /T 40 Tf 5 30 Td (abab) Tj ET", "/Font << /T 5 0 R >>",
         {"<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] /FontMatrix [0.001 0 0 0.001 0 0] "
          "/CharProcs << /a 6 0 R /b 7 0 R >> /Encoding << /Type /Encoding /Differences [97 /a /b] >> "
          "/FirstChar 97 /LastChar 98 /Widths [500 500] >>",
          contenttest::Stream("", "500 0 d0 0 0 1 rg 50 0 400 700 re f"),
          contenttest::Stream("", "500 0 0 0 450 450 d1 50 0 m 450 0 l 250 450 l f")},
         1},
        // "CID Text" and "42" by glyph index, on pages of 96 pt: whole pixels at both resolutions
        // (a 100-pt page at 150 dpi is 208.3 pixels, which this renderer fills as 209 by its
        // bitmap-size rule where the peers leave the last row partly blank: a scale of 0.3 %
        // that moves glyph edges by up to 2/3 pixel and decides the comparisons at 25 %).
        {"cid identity-h", "BT /F 20 Tf 5 60 Td <0026002C0027000300370048005B0057> Tj 0 -30 Td <00170015> Tj ET",
         "/Font << /F 5 0 R >>", IdentityFontObjects("Identity-H"), 1, 0, 96},
        {"cid identity-v", "BT /F 20 Tf 30 92 Td <0026002C00270017> Tj 40 0 Td <00370048005B> Tj ET",
         "/Font << /F 5 0 R >>", IdentityFontObjects("Identity-V"), 1, 0, 96},
        {"4000x4000 image", "q 72 0 0 72 14 14 cm /Im Do Q", "/XObject << /Im 5 0 R >>",
         {contenttest::Stream("/Type /XObject /Subtype /Image /Width 4000 /Height 4000 /ColorSpace /DeviceRGB "
                              "/BitsPerComponent 8 /Filter /FlateDecode",
                              LargeImageBytes())},
         0},
        {"rotated", "1 0 0 rg 0 0 100 30 re f 0 0 1 rg 0 70 30 30 re f", "", {}, 0, 90},
    };
    std::vector<SSweepPage> pages;
    for (const SGenerated& g : generated) {
        const std::string resources = g.nRotate ? g.m_resources + " >> /Rotate 90 /Dummy <<" : g.m_resources;
        const std::string pdf = painttest::PagesPdf({g.m_content}, resources, g.nSize, g.nSize, g.m_extra);
        pages.push_back({g.szName, peertest::WriteScratch(pdf, std::string("sweep_") + g.szName), g.nTolerance, {}, {}});
    }
    // A square annotation with its appearance: shown by all three, hidden by flag 0x100 as
    // pdftoppm -hide-annotations hides it.
    const std::string annotated = contenttest::MakePdf({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents 4 0 R /Annots [5 0 R] >>",
        contenttest::Stream("", "0 0 1 rg 0 0 50 50 re f"),
        "<< /Type /Annot /Subtype /Square /Rect [30 30 90 90] /F 4 /C [1 0 0] /AP << /N 6 0 R >> >>",
        contenttest::Stream("/Type /XObject /Subtype /Form /BBox [0 0 60 60]", "1 0 0 rg 0 0 60 60 re f"),
    });
    const std::string annotatedPath = peertest::WriteScratch(annotated, "sweep_annotated");
    pages.push_back({"annotation", annotatedPath, 0, {}, {}});
    pages.push_back({"annotation hidden", annotatedPath, 2, {"--flags", "100"}, {"-hide-annotations"}});
    return pages;
}

// Every n-th veraPDF file that qpdf reads, at most nMax of them.
std::vector<SSweepPage> CorpusPages(size_t nStride, size_t nMax) {
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(std::string(PDFA_SHARED_DIR) + "/corpus/verapdf"))
        if (entry.path().extension() == ".pdf")
            files.push_back(entry.path().string());
    std::sort(files.begin(), files.end());
    std::vector<SSweepPage> pages;
    for (size_t i = 0; i < files.size() && pages.size() < nMax; i += nStride) {
        if (tooltest::Shell("/usr/bin/qpdf --check " + tooltest::Quoted(files[i]) + " >/dev/null 2>&1").m_nExit > 3)
            continue;
        const std::string bytes = painttest::FileBytes(files[i]);
        const bool bColourManaged = bytes.find("ICCBased") != std::string::npos ||
                                    bytes.find("DeviceCMYK") != std::string::npos;
        pages.push_back({"verapdf" + std::to_string(i), files[i], bColourManaged ? 2 : 0, {}, {}});
    }
    return pages;
}

// Each page at 72 and 150 dpi (72 only under the sanitizers); the number compared.
int SweepPages(const std::vector<SSweepPage>& pages) {
    int nCompared = 0;
    for (const SSweepPage& page : pages)
        for (int nDpi : {72, 150}) {
            if (tooltest::kSanitized && nDpi == 150)
                continue;
            nCompared += SweepCompare(page, nDpi) ? 1 : 0;
        }
    return nCompared;
}

TEST(PeerSweep, GeneratedPagesAsPopplerAndMuPDFRenderThem) {
    const std::vector<SSweepPage> pages = GeneratedPages();
    EXPECT_EQ(SweepPages(pages), static_cast<int>(pages.size()) * (tooltest::kSanitized ? 1 : 2));
}

TEST(PeerSweep, VeraPdfSampleAsPopplerAndMuPDFRenderThem) {
    const std::vector<SSweepPage> pages =
        CorpusPages(tooltest::CorpusStride(97, 400), tooltest::kFullCorpus ? 1000 : tooltest::kSanitized ? 2 : 6);
    EXPECT_GT(SweepPages(pages), 0);
}

} // namespace
