// Painting of paths, clips, shadings (meshes included), soft masks, groups, forms and tiling
// patterns: pages the test writes, rendered by the pdfrender tool at 72 dpi and compared with
// pdftoppm; the painting rules checked on single pixels; hostile content bounded.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include <chrono>

#include "../pdf/content/content_test_util.h"
#include "../pdf/objects/tool_test_util.h"
#include "../pdf/document/document_test_util.h"
#include "paint_test_util.h"
#include "pnm_test_util.h"
#include "render/meshes.h"
#include "render/patterns.h"

namespace {

// The page side in points. At 72 dpi a point is a pixel, so it is also the picture's side, and the
// pixel checks use page coordinates as they stand.
constexpr int kSide = 120;

// The name alone ties the helpers together: Ours writes name.pdf here, and Poppler and Mutool read
// the same file back.
std::string Scratch(const std::string& name) { return painttest::ScratchPath("painting", name); }

// A one-page PDF of kSide × kSide points with the resources and extra objects (numbered from 5).
std::string Page(const std::string& content, const std::string& resources, const std::vector<std::string>& extra) {
    // With a single content string, object 3 is the page and object 4 its content, which the
    // soft-mask test looks up by number.
    return painttest::PagesPdf({content}, resources, kSide, kSide, extra);
}

// pCpuSeconds, when given, receives the processor time of the rendering.
bool Ours(const std::string& pdf, const std::string& name, rendertest::SPnm& out, const std::string& flags = "",
          double* pCpuSeconds = nullptr) {
    // Cleared first, so that a failed run cannot leave the picture of an earlier one in a variable
    // the caller uses again.
    out = rendertest::SPnm();
    const std::string in = Scratch(name + ".pdf"), pnm = Scratch(name + ".ppm");
    // The stream is a temporary, destroyed at the end of this statement. The file is thus flushed
    // and closed before the tool opens it.
    std::ofstream(in, std::ios::binary) << pdf;
    std::vector<std::string> argv = {tooltest::ToolPath("pdfrender"), in, pnm, "--dpi", "72"};
    // The option is left out when no flags are given, so the tool then runs with its own default.
    // The text is passed on as it is; the value "40" below stands for bit 6, which makes it
    // hexadecimal.
    if (!flags.empty()) {
        argv.push_back("--flags");
        argv.push_back(flags);
    }
    const tooltest::SProcess r = tooltest::RunProcess(argv);
    // Stored before the result is judged, so the caller gets the time of a failed rendering too.
    if (pCpuSeconds != nullptr)
        *pCpuSeconds = r.m_cpuSeconds;
    return r.m_nExit == 0 && rendertest::ReadPnm(pnm, out);
}

// Renders the file that Ours wrote under this name, so Ours has to run first. With -singlefile
// pdftoppm adds no page number, and the picture is found at the stem plus .ppm.
bool Poppler(const std::string& name, rendertest::SPnm& out) {
    const std::string in = Scratch(name + ".pdf"), stem = Scratch(name + "_peer");
    const tooltest::SProcess r = tooltest::RunProcess(
        {"/usr/bin/pdftoppm", "-r", "72", "-hide-annotations", "-singlefile", in, stem});
    out = rendertest::SPnm();
    return r.m_nExit == 0 && rendertest::ReadPnm(stem + ".ppm", out);
}

// MuPDF is optional: where the program is not installed this returns false, and the caller goes by
// poppler alone. Like Poppler, it needs the file Ours has written.
bool Mutool(const std::string& name, rendertest::SPnm& out) {
    if (!std::filesystem::exists("/usr/bin/mutool"))
        return false;
    const std::string in = Scratch(name + ".pdf"), pnm = Scratch(name + "_mu.ppm");
    const tooltest::SProcess r =
        tooltest::RunProcess({"/usr/bin/mutool", "draw", "-q", "-A", "8", "-r", "72", "-o", pnm, in, "1"});
    out = rendertest::SPnm();
    return r.m_nExit == 0 && rendertest::ReadPnm(pnm, out);
}

// Whether a channel of pixel (x, y) differs by more than 32.
bool Apart(const rendertest::SPnm& a, const rendertest::SPnm& b, int x, int y) {
    // One channel is enough. A difference of exactly 32 still counts as equal: 200 against 232
    // matches, 200 against 233 does not.
    for (int c = 0; c < 3; ++c)
        if (std::abs(a.At(x, y, c) - b.At(x, y, c)) > 32)
            return true;
    return false;
}

// The share of pixels that differ from the first peer and, where the second peer is there,
// from the second too (where the peers disagree, matching either suffices).
double Differing(const rendertest::SPnm& a, const rendertest::SPnm& b, const rendertest::SPnm* pOther) {
    // Pictures of different size count as wholly different, which exceeds every tolerance used
    // here and avoids reading past the smaller one.
    if (a.m_nWidth != b.m_nWidth || a.m_nHeight != b.m_nHeight)
        return 1;
    // A second peer of another size is dropped, and the first one decides alone. Only the local
    // pointer changes.
    if (pOther && (pOther->m_nWidth != a.m_nWidth || pOther->m_nHeight != a.m_nHeight))
        pOther = nullptr;
    int64_t n = 0;
    // A pixel counts only if it is apart from the first peer and also from the second, if there is
    // one. The second peer can therefore lower the share but never raise it.
    for (int y = 0; y < a.m_nHeight; ++y)
        for (int x = 0; x < a.m_nWidth; ++x)
            if (Apart(a, b, x, y) && (!pOther || Apart(a, *pOther, x, y)))
                ++n;
    return static_cast<double>(n) / (static_cast<double>(a.m_nWidth) * a.m_nHeight);
}

// Pixel (x, y) in PDF points from the bottom left.
int Red(const rendertest::SPnm& p, int x, int y) { return p.At(x, kSide - 1 - y, 0); }
// Row 0 of the picture is at the top, so y is turned over: y 60 reads row 119 - 60 = 59.
int Green(const rendertest::SPnm& p, int x, int y) { return p.At(x, kSide - 1 - y, 1); }

// Writes each value as two hex digits and closes with >, the end-of-data mark of ASCIIHexDecode.
// {0, 255} becomes 00FF>.
std::string Hex(const std::vector<int>& bytes) {
    static const char* d = "0123456789ABCDEF";
    std::string s;
    for (int b : bytes) {
        // High half first. Only the low eight bits are written, so the callers must keep their
        // values within 0 to 255.
        s += d[(b >> 4) & 15];
        s += d[b & 15];
    }
    return s + ">";
}

// A mesh shading stream (data given as bytes, written in hex).
std::string Mesh(const std::string& dict, const std::vector<int>& bytes) {
    // Adds just the filter; the shading type, bit widths and Decode array must come in dict and
    // agree with the layout of the bytes.
    return contenttest::Stream("/Filter /ASCIIHexDecode " + dict, Hex(bytes));
}

struct SPeerCase {
    // Also the stem of the scratch files, so two cases with one name would overwrite each other's
    // page and pictures.
    const char* m_szName;
    std::string m_content;
    std::string m_resources;
    // The first entry becomes object 5, the next one 6. The references in m_resources are written
    // for this order.
    std::vector<std::string> m_extra;
};

std::vector<SPeerCase> PeerCases() {
    // The colour runs from red at x 10 to blue at x 110, and Extend carries both end colours on
    // beyond these points.
    const std::string axial = "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [10 0 110 0] /Extend [true true] "
                              "/Function << /FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [0 0 1] /N 1 >> >>";
    // Type 4: two triangles with flags 0 and 1 covering the square.
    const std::vector<int> freeForm = {0, 0,   0, 255, 0,   0, 0, 255, 0, 0, 255, 0, 0, 0, 255, 0, 0, 255,
                                       1, 255, 255, 255, 255, 0};
    // Type 6: one Coons patch with straight edges.
    std::vector<int> coons = {0};
    // The twelve points run round the patch: up the left side from the origin, along the top, down
    // the right side and back along the bottom. They lie at thirds of 255, which makes the edges
    // straight.
    const int pts[12][2] = {{0, 0}, {0, 85}, {0, 170}, {0, 255}, {85, 255}, {170, 255},
                            {255, 255}, {255, 170}, {255, 85}, {255, 0}, {170, 0}, {85, 0}};
    for (const auto& p : pts) {
        coons.push_back(p[0]);
        coons.push_back(p[1]);
    }
    // One colour for each corner in the order of the points: red at (0, 0), green at (0, 255),
    // blue at (255, 255) and yellow at (255, 0).
    for (int c : {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 0})
        coons.push_back(c);
    // A coordinate byte b stands for -5 + b * 130 / 255, so 0 gives -5 and 255 gives 125. The
    // outer edge of a full-size mesh falls off the page, where its smoothing cannot affect the
    // comparison.
    const std::string meshDict = "/ColorSpace /DeviceRGB /BitsPerCoordinate 8 /BitsPerComponent 8 /BitsPerFlag 8 "
                                 "/Decode [-5 125 -5 125 0 1 0 1 0 1]"; // beyond the page
    // The matrix moves the 50-point box to x 20..70 and y 30..80. The green rectangle is larger
    // than the box on every side, so its visible edge is the clip to BBox and not the rectangle's
    // own.
    const std::string form = contenttest::Stream("/Type /XObject /Subtype /Form /BBox [0 0 50 50] /Matrix [1 0 0 1 20 30]",
                                                 "0 1 0 rg -10 -10 80 80 re f 1 0 0 rg 10 10 20 20 re f");
    // Red and blue overlap in the square from 40 to 80. As a knockout group, blue has to replace
    // red there, and the case then paints the result at alpha 0.7.
    const std::string group = contenttest::Stream(
        "/Type /XObject /Subtype /Form /BBox [0 0 120 120] /Group << /S /Transparency /I true /K true >>",
        "1 0 0 rg 20 20 60 60 re f 0 0 1 rg 40 40 60 60 re f");
    // Serves two cases. As a luminosity mask with /BC [0.3] it lets 30% through outside its
    // square; as an alpha mask it lets nothing through there, as nothing is painted.
    const std::string maskGroup = contenttest::Stream(
        "/Type /XObject /Subtype /Form /BBox [0 0 120 120] /Group << /S /Transparency /CS /DeviceGray >>",
        "1 g 30 30 60 60 re f");
    // A step of 14 for a cell of 10 leaves gaps of 4 points in which the page must show through.
    const std::string tile = contenttest::Stream(
        "/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 10 10] /XStep 14 /YStep 14 /Resources << >>",
        "1 0 0 rg 0 0 10 10 re f 0 0 1 rg 2 2 4 4 re f");
    // The opposite of the tile above: a box of 20 with a step of 12, so each cell reaches 8 points
    // into the next one.
    const std::string overlap = contenttest::Stream(
        "/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 20 20] /XStep 12 /YStep 12 /Resources << >>",
        "0 0.6 0 rg 0 0 m 20 0 l 10 20 l f");
    // With PaintType 2 the cell sets no colour itself; the colour comes from the operands of scn
    // in the page content.
    const std::string uncoloured = contenttest::Stream(
        "/PatternType 1 /PaintType 2 /TilingType 1 /BBox [0 0 8 8] /XStep 10 /YStep 10 /Resources << >>",
        "0 0 6 6 re f");
    // Type 5: a 3 x 3 lattice beyond the page.
    std::vector<int> lattice;
    // Type 5 vertices have no flag, so each is x, y and three colour bytes. x and y take the
    // values 0, 127 and 254, and 254 decodes to about 124.5, still beyond the page side of 120.
    for (int r = 0; r < 3; ++r)
        for (int k = 0; k < 3; ++k)
            for (int v : {k * 127, r * 127, 255 - 100 * k, 60 * r, 50 + 80 * ((r + k) % 2)})
                lattice.push_back(v);
    // Type 4 with flag 2: V0 kept, V1 = previous V2.
    const std::vector<int> fan = {0, 128, 128, 255, 255, 255, 0, 255, 128, 255, 0, 0, 0, 128, 255, 0, 255, 0,
                                  2, 0, 128, 0, 0, 255, 2, 128, 0, 255, 0, 255};
    // Type 6: a patch and one sharing its j = 3 edge (flag 1); coordinates in thirds of 85.
    std::vector<int> chained = {0};
    // The same walk round the edge as above, but only up to y 85, the lower third. The second
    // patch continues from its top edge.
    const int lower[12][2] = {{0, 0}, {0, 28}, {0, 57}, {0, 85}, {85, 85}, {170, 85},
                              {255, 85}, {255, 57}, {255, 28}, {255, 0}, {170, 0}, {85, 0}};
    for (const auto& q : lower)
        for (int v : q)
            chained.push_back(v);
    for (int c : {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 0})
        chained.push_back(c);
    // With flag 1 the new patch takes four points and two colours from the previous one. Only
    // eight points and two colours may follow, or the reader would lose its place in the data.
    chained.push_back(1);
    // p[1][3], p[2][3], p[3][3], p[3][2], p[3][1], p[3][0], p[2][0], p[1][0] of the new patch,
    // whose p[i][0..3] edge is the old one (x from 0 to 255 at y 85) and whose i grows upwards.
    const int upper[8][2] = {{255, 142}, {255, 198}, {255, 255}, {170, 255}, {85, 255}, {0, 255}, {0, 198}, {0, 142}};
    for (const auto& q : upper)
        for (int v : q)
            chained.push_back(v);
    // The two colours of the new far corners: magenta at (255, 255) and cyan at (0, 255).
    for (int c : {255, 0, 255, 0, 255, 255})
        chained.push_back(c);
    // Type 7: one tensor patch with curved inner points.
    std::vector<int> tensor = {0};
    // The outline is that of the Coons patch above, so the two cases differ in the inner points
    // and the colours only.
    for (const auto& p : pts)
        for (int v : p)
            tensor.push_back(v);
    // The four inner points come after the outline. Evenly spaced they would lie at 85 and 170; at
    // 40 and 215 they are drawn towards the corners, which bends the colours inside and leaves the
    // outline straight.
    for (int v : {40, 40, 40, 215, 215, 215, 215, 40})
        tensor.push_back(v);
    for (int c : {0, 0, 0, 255, 0, 0, 255, 255, 255, 0, 0, 255})
        tensor.push_back(c);
    // The same two rectangles without /I and /K. The case paints them at alpha 0.5 over a page
    // whose lower half is green.
    const std::string nonIsolated = contenttest::Stream(
        "/Type /XObject /Subtype /Form /BBox [0 0 120 120] /Group << /S /Transparency >>",
        "1 0 0 rg 20 20 60 60 re f 0 0 1 rg 40 40 60 60 re f");
    // Used through scn and not sh, because Background applies to a shading used as a pattern and
    // is ignored by the sh operator.
    const std::string backgroundPattern =
        "<< /PatternType 2 /Shading << /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 120 0] /BBox [30 0 90 120] "
        "/Background [0 1 0] /Function << /FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [0 0 1] /N 1 >> >> >>";
    // The names used in each content string must match its resources, and these in turn the order
    // of the extra objects. In coloured_tiling, /P is object 5, the spaced tile, and /Q object 6,
    // the overlapping one.
    return {
        {"lattice_mesh", "/M sh", "/Shading << /M 5 0 R >>",
         {Mesh("/ShadingType 5 /ColorSpace /DeviceRGB /BitsPerCoordinate 8 /BitsPerComponent 8 /VerticesPerRow 3 "
               "/Decode [-5 125 -5 125 0 1 0 1 0 1]",
               lattice)}},
        {"fan_mesh", "/M sh", "/Shading << /M 5 0 R >>", {Mesh("/ShadingType 4 " + meshDict, fan)}},
        {"chained_patches", "/M sh", "/Shading << /M 5 0 R >>", {Mesh("/ShadingType 6 " + meshDict, chained)}},
        {"tensor_patch", "/M sh", "/Shading << /M 5 0 R >>", {Mesh("/ShadingType 7 " + meshDict, tensor)}},
        {"function_shading", "/S sh", "/Shading << /S 5 0 R >>",
         {"<< /ShadingType 1 /ColorSpace /DeviceRGB /Domain [0 1 0 1] /Matrix [120 0 0 120 0 0] /Function 6 0 R >>",
          contenttest::Stream("/FunctionType 4 /Domain [0 1 0 1] /Range [0 1 0 1 0 1]", "{ 2 copy mul }")}},
        {"non_isolated_group", "0 1 0 rg 0 0 120 60 re f /G0 gs /X Do",
         "/XObject << /X 5 0 R >> /ExtGState << /G0 << /ca 0.5 >> >>", {nonIsolated}},
        {"luminosity_transfer", "/G gs 0 0 1 rg 0 0 120 120 re f",
         "/ExtGState << /G << /SMask << /S /Luminosity /G 5 0 R /BC [0.2] /TR << /FunctionType 2 /Domain [0 1] "
         "/C0 [1] /C1 [0] /N 1 >> >> >> >>",
         {contenttest::Stream(
             "/Type /XObject /Subtype /Form /BBox [0 0 120 120] /Group << /S /Transparency /CS /DeviceGray >>",
             "0.8 g 30 30 60 60 re f")}},
        {"shading_pattern_background", "/Pattern cs /P scn 10 10 100 100 re f", "/Pattern << /P 5 0 R >>",
         {backgroundPattern}},
        {"caps_joins_dashes",
         "8 w 0 J 0 j 15 100 m 100 100 l S 1 J 1 j 15 80 m 60 95 l 100 80 l S 2 J 2 j 15 55 m 60 70 l 100 55 l S "
         "0 J 0 j [9 5] 2 d 3 w 15 30 m 100 40 l S 1 J [4 8] 0 d 5 w 15 15 m 100 15 l S",
         "", {}},
        {"clips", "q 20 20 80 80 re W n 1 0 0 rg 0 0 120 120 re f Q q 60 10 m 110 60 l 60 110 l 10 60 l h "
                  "40 40 40 40 re W* n 0 0 1 rg 0 0 120 120 re f Q",
         "", {}},
        {"curves", "0 0.5 0 rg 60 10 m 120 10 120 110 60 110 c 0 110 0 10 60 10 c f 1 0 0 RG 3 w "
                   "20 60 m 40 120 80 0 100 60 c S",
         "", {}},
        {"axial_bbox", "q 10 10 100 100 re W n /S sh Q", "/Shading << /S 5 0 R >>", {axial}},
        {"radial", "/S sh", "/Shading << /S 5 0 R >>",
         {"<< /ShadingType 3 /ColorSpace /DeviceRGB /Coords [60 60 5 60 60 50] /Extend [false true] "
          "/Function << /FunctionType 2 /Domain [0 1] /C0 [1 1 0] /C1 [0 0.5 1] /N 1 >> >>"}},
        {"free_form_mesh", "/M sh", "/Shading << /M 5 0 R >>", {Mesh("/ShadingType 4 " + meshDict, freeForm)}},
        {"coons_patch", "/M sh", "/Shading << /M 5 0 R >>", {Mesh("/ShadingType 6 " + meshDict, coons)}},
        {"blend_and_alpha",
         "0 0 1 rg 10 10 70 70 re f /G0 gs 1 1 0 rg 40 40 70 70 re f /G1 gs 1 0 0 rg 20 60 40 40 re f "
         "/G2 gs 0 1 0 RG 8 w 10 110 m 110 10 l S",
         "/ExtGState << /G0 << /BM /Multiply >> /G1 << /ca 0.5 /BM /Normal >> /G2 << /CA 0.4 >> >>", {}},
        {"blend_modes",
         "0.2 0.6 0.9 rg 0 0 120 60 re f 0.9 0.8 0.1 rg 0 60 120 60 re f /B0 gs 0.8 0.2 0.4 rg 5 40 30 40 re f "
         "/B1 gs 45 40 30 40 re f /B2 gs 85 40 30 40 re f /B3 gs 5 5 30 30 re f /B4 gs 45 5 30 30 re f "
         "/B5 gs 85 5 30 30 re f /B6 gs 5 85 30 30 re f /B7 gs 45 85 30 30 re f",
         "/ExtGState << /B0 << /BM /Screen >> /B1 << /BM /Overlay >> /B2 << /BM /Difference >> /B3 << /BM /Darken >> "
         "/B4 << /BM /ColorDodge >> /B5 << /BM /HardLight >> /B6 << /BM /Hue >> /B7 << /BM /Luminosity >> >>",
         {}},
        {"luminosity_mask", "/G gs 0 0 1 rg 0 0 120 120 re f",
         "/ExtGState << /G << /SMask << /S /Luminosity /G 5 0 R /BC [0.3] >> >> >>", {maskGroup}},
        {"alpha_mask", "/G gs 1 0 0 rg 0 0 120 120 re f",
         "/ExtGState << /G << /SMask << /S /Alpha /G 5 0 R >> >> >>", {maskGroup}},
        {"knockout_group", "0 1 0 rg 0 0 120 60 re f /G0 gs /X Do",
         "/XObject << /X 5 0 R >> /ExtGState << /G0 << /ca 0.7 >> >>", {group}},
        {"form_bbox_matrix", "/X Do", "/XObject << /X 5 0 R >>", {form}},
        {"coloured_tiling", "/Pattern cs /P scn 5 5 110 50 re f /Pattern cs /Q scn 5 65 110 50 re f",
         "/Pattern << /P 5 0 R /Q 6 0 R >>", {tile, overlap}},
        // BBoxes far above the steps: painted as not tiled, cell by cell over the area.
        {"cells_per_area", "/Cs cs 0.1 0.5 0.9 /P scn 10 10 100 45 re f /Pattern cs /Q scn 10 65 100 45 re f",
         "/ColorSpace << /Cs [/Pattern /DeviceRGB] >> /Pattern << /P 5 0 R /Q 6 0 R >>",
         {contenttest::Stream("/PatternType 1 /PaintType 2 /TilingType 1 /BBox [0 0 60 60] /XStep 5 /YStep 5 "
                              "/Resources << >>",
                              "0 0 3 2 re f"),
          contenttest::Stream("/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 80 80] /XStep 7 /YStep 6 "
                              "/Resources << >>",
                              "1 0 0 rg 0 0 4 4 re f 0 0 1 rg 2 2 m 6 2 l 4 5 l f")}},
        {"uncoloured_tiling", "/Cs cs 0.8 0.2 0.1 /P scn 10 10 100 100 re f",
         "/ColorSpace << /Cs [/Pattern /DeviceRGB] >> /Pattern << /P 5 0 R >>", {uncoloured}},
    };
}

TEST(PaintingPeers, PagesAsPopplerOrMuPdfPaintThem) {
    for (const SPeerCase& c : PeerCases()) {
        SCOPED_TRACE(c.m_szName);
        rendertest::SPnm ours, poppler, mupdf;
        // Must come before the peers, which read the file written here.
        ASSERT_TRUE(Ours(Page(c.m_content, c.m_resources, c.m_extra), c.m_szName, ours));
        ASSERT_TRUE(Poppler(c.m_szName, poppler));
        // Something is painted (an empty page matches an empty peer page).
        int nPainted = 0;
        // A pixel counts as painted when its three channels add up to less than 750, so near-white
        // traces of smoothing are left out.
        for (int y = 0; y < ours.m_nHeight; ++y)
            for (int x = 0; x < ours.m_nWidth; ++x)
                nPainted += ours.At(x, y, 0) + ours.At(x, y, 1) + ours.At(x, y, 2) < 3 * 250;
        // 120 * 120 / 50 is 288, so more than 2% of the page must be painted.
        EXPECT_GT(nPainted, kSide * kSide / 50);
        const double dPoppler = Differing(ours, poppler, nullptr);
        double dEither = dPoppler;
        // MuPDF is started only when poppler alone is not matched. The limit of 0.005 is 72 of the
        // 14400 pixels; from there on a pixel counts only if it is apart from both peers.
        if (dPoppler > 0.005 && Mutool(c.m_szName, mupdf))
            dEither = Differing(ours, poppler, &mupdf);
        EXPECT_LE(dEither, 0.005) << "poppler " << dPoppler << " either peer " << dEither;
    }
}

TEST(PaintingRules, PathsAndClips) {
    rendertest::SPnm p;
    // f on a zero-width rectangle paints a thin line; B on the same path paints only its stroke
    // (the fill half is not widened): the same pixels as S alone.
    rendertest::SPnm b, s;
    ASSERT_TRUE(Ours(Page("1 0 0 rg 20 10 0 100 re f 0 0 1 rg 0 1 0 RG 0.01 w 80 10 0 100 re B", "", {}), "thin", p));
    // This page differs from the one before only in S for B and in the missing blue fill colour.
    // Any trace of a fill by B would show up as a difference.
    ASSERT_TRUE(Ours(Page("1 0 0 rg 20 10 0 100 re f 0 1 0 RG 0.01 w 80 10 0 100 re S", "", {}), "thin_s", s));
    // Below 200 and not 0, since a smoothed thin line need not cover its pixel fully.
    EXPECT_LT(Green(p, 20, 60), 200);
    EXPECT_EQ(p.m_data, s.m_data);
    // W n only clips; alpha 0 still clips.
    ASSERT_TRUE(Ours(Page("q 10 10 30 30 re W n 1 0 0 rg 0 0 120 120 re f Q q /G gs 60 60 30 30 re W f "
                          "/G1 gs 0 0 1 rg 0 0 120 120 re f Q",
                          "/ExtGState << /G << /ca 0 >> /G1 << /ca 1 >> >>", {}),
                     "clip_only", p));
    // Inside the first clip: red is painted, so green is 0.
    EXPECT_EQ(Green(p, 20, 20), 0);
    // Outside both clips: the page must still be white, although each fill covers all of it.
    EXPECT_EQ(Red(p, 50, 50), 255);
    // Inside the second clip, set by W f at alpha 0. Blue is there, so the path took effect as a
    // clip, and /G1 brought the alpha back to 1.
    EXPECT_EQ(Red(p, 75, 75), 0);
    // Beyond the second clip, which ends at 90. White here shows that the clip was really set and
    // not lost with the invisible fill.
    EXPECT_EQ(Red(p, 100, 100), 255);
    // Bit 6 fits 10.3 .. 20.6 to the columns 10 to 20.
    ASSERT_TRUE(Ours(Page("0 g 10.3 10.3 10.3 100 re f", "", {}), "fit", p, "40"));
    // The rectangle runs from 10.3 to 20.6 and touches columns 10 to 20. With the flag, these are
    // fully black and columns 9 and 21 pure white, with no gray edge between.
    EXPECT_EQ(Red(p, 9, 50), 255);
    EXPECT_EQ(Red(p, 10, 50), 0);
    EXPECT_EQ(Red(p, 20, 50), 0);
    EXPECT_EQ(Red(p, 21, 50), 255);
    // A sub-pixel stroke is one pixel wide.
    ASSERT_TRUE(Ours(Page("0 G 0.05 w 50.5 0 m 50.5 120 l S", "", {}), "hairline", p, "1"));
    // The line is centred at 50.5, the middle of column 50. That column must be fully black though
    // the width is 0.05, and its neighbours must get nothing.
    EXPECT_EQ(Red(p, 50, 60), 0);
    EXPECT_EQ(Red(p, 49, 60), 255);
    EXPECT_EQ(Red(p, 51, 60), 255);
}

TEST(PaintingRules, ShadingsFormsAndMasksOutsideTheClip) {
    rendertest::SPnm p;
    // Both end colours are black, so wherever the shading leaks onto the page the red channel
    // drops below 255.
    const std::string axial = "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 120 0] /BBox [80 80 110 110] "
                              "/Function << /FunctionType 2 /Domain [0 1] /C0 [0 0 0] /C1 [0 0 0] /N 1 >> >>";
    const std::string form =
        contenttest::Stream("/Type /XObject /Subtype /Form /BBox [80 80 110 110]", "0 g 0 0 120 120 re f");
    // An empty group gives a luminosity mask of 0 everywhere, as the backdrop is black when /BC is
    // absent. The black fill through it must leave no mark.
    const std::string empty = contenttest::Stream(
        "/Type /XObject /Subtype /Form /BBox [0 0 120 120] /Group << /S /Transparency /CS /DeviceGray >>", "");
    // The first half clips to 0..50 while the boxes of the shading and the form start at 80, so
    // the two areas do not meet. The second half has a clip that would show the fill, and only the
    // mask hides it.
    ASSERT_TRUE(Ours(Page("q 0 0 50 50 re W n /S sh /X Do Q q 60 0 60 50 re W n /G gs 0 g 0 0 120 120 re f Q",
                          "/Shading << /S 5 0 R >> /XObject << /X 6 0 R >> /ExtGState << /G << /SMask << "
                          "/S /Luminosity /G 7 0 R >> >> >>",
                          {axial, form, empty}),
                     "outside", p));
    // Samples every seventh pixel both ways, 18 by 18 points from 0 to 119, which takes in all the
    // areas involved.
    for (int y = 0; y < kSide; y += 7)
        for (int x = 0; x < kSide; x += 7)
            ASSERT_EQ(Red(p, x, y), 255) << x << "," << y;
}

TEST(PaintingRules, SoftMaskBuiltOncePerExtGState) {
    const std::string mask = contenttest::Stream(
        "/Type /XObject /Subtype /Form /BBox [0 0 120 120] /Group << /S /Transparency /CS /DeviceGray >>",
        "1 g 0 0 60 120 re f");
    doctest::SOpened doc(Page("", "", {}));
    ASSERT_TRUE(doc.m_bOpened);
    painttest::SPageRenderer r(doc.m_pDocument.get(), kSide, kSide);
    PDF::CObjectPtr pSMask = painttest::Parse("<< /S /Alpha /G 5 0 R >>");
    (void)mask;
    // Creating the renderer builds no mask, so the counts below come from the calls made here.
    EXPECT_EQ(r->GetSoftMasksBuilt(), 0);
    r->GetSoftMask(pSMask.Get(), nullptr, BSE::CTransformMatrix());
    // The same dictionary under the same matrix again: the count must stay at 1, so the second
    // call is served from the first mask.
    r->GetSoftMask(pSMask.Get(), nullptr, BSE::CTransformMatrix());
    EXPECT_EQ(r->GetSoftMasksBuilt(), 1);
    // Only the renderer's own matrix changes; the arguments of the next call are the same as
    // before. A mask made for the old scale no longer fits, so a second one has to be built.
    r->Concat(BSE::CTransformMatrix(2, 0, 0, 2, 0, 0));
    r->GetSoftMask(pSMask.Get(), nullptr, BSE::CTransformMatrix());
    EXPECT_EQ(r->GetSoftMasksBuilt(), 2);

    // Two fills of a page with one ExtGState: one mask; a change of the CTM between them: two.
    for (const char* szContent : {"/G gs 0 g 0 0 50 50 re f 60 60 50 50 re f", "/G gs 0 g 0 0 50 50 re f 2 0 0 2 0 0 cm 30 30 5 5 re f"}) {
        SCOPED_TRACE(szContent);
        doctest::SOpened page(Page(szContent, "/ExtGState << /G << /SMask << /S /Luminosity /G 5 0 R /BC [1] >> >> >>",
                                   {mask}));
        ASSERT_TRUE(page.m_bOpened);
        painttest::SPageRenderer pr(page.m_pDocument.get(), kSide, kSide);
        // Objects 4 and 3 are the content and the page in the layout that Page writes.
        PDF::CObjectPtr pContent = page.m_pDocument->GetFile()->GetObject(4, 0);
        PDF::CObjectPtr pPage = page.m_pDocument->GetFile()->GetObject(3, 0);
        BSE::CObjectPtr<PDF::IByteStream> pStream(pContent->OnGetDecodedStream());
        // The content is rendered within this process, because the count of masks can be read from
        // the renderer and not from the tool's output.
        ASSERT_TRUE(pr->Render(pStream.Get(), (*pPage)["Resources"].Get()));
        // Only the second content string contains "cm", which is what selects the expected count
        // of 2.
        EXPECT_EQ(pr->GetSoftMasksBuilt(), std::strstr(szContent, "cm") ? 2 : 1);
    }
}

TEST(PaintingRules, PlainGroupEqualsItsForm) {
    // Red overlaps blue from 50 to 80, so the order of painting inside the form and the group
    // shows in the result.
    const std::string body = "0 0 1 rg 20 20 60 60 re f 1 0 0 rg 50 50 50 50 re f";
    const std::string plain = contenttest::Stream("/Type /XObject /Subtype /Form /BBox [0 0 120 120]", body);
    const std::string group = contenttest::Stream(
        "/Type /XObject /Subtype /Form /BBox [0 0 120 120] /Group << /S /Transparency >>", body);
    rendertest::SPnm a, b;
    ASSERT_TRUE(Ours(Page("/X Do", "/XObject << /X 5 0 R >>", {plain}), "plainform", a));
    ASSERT_TRUE(Ours(Page("/X Do", "/XObject << /X 5 0 R >>", {group}), "plaingroup", b));
    // The group has no alpha, blend mode or mask to apply and its contents are opaque, so the
    // detour through a group must not change a single byte.
    EXPECT_EQ(a.m_data, b.m_data);
}

TEST(PaintingRules, MeshCounts) {
    // Type 5, two vertices per row, three rows: four triangles; a row length of 2^31 - 1 (more
    // than the data holds) draws nothing and allocates only what the data fills.
    std::vector<int> lattice;
    // Six vertices of five bytes: x, y and three colours. Three rows make two quadrilaterals of
    // two triangles each, hence the 4 expected below.
    for (int row = 0; row < 3; ++row)
        for (int k = 0; k < 2; ++k)
            for (int v : {k * 255, row * 127, 255 * k, 0, 255 - 127 * row})
                lattice.push_back(v);
    // Patches of 10 and 1000 device pixels.
    auto Patch = [](int side) {
        // A flag of 0 starts a patch of its own, then come twelve points and four colours.
        std::vector<int> d = {0};
        const int pts[12][2] = {{0, 0}, {0, 1}, {0, 2}, {0, 3}, {1, 3}, {2, 3}, {3, 3}, {3, 2}, {3, 1}, {3, 0}, {2, 0}, {1, 0}};
        // Thirds times 85 give 0 to 255, so the patch fills the whole Decode range. Its size on
        // the device is set by the Decode array of each case, 0..10 or 0..1000.
        for (const auto& q : pts)
            for (int v : q)
                d.push_back(v * 85);
        for (int i = 0; i < 12; ++i)
            d.push_back(i * 20);
        (void)side;
        return d;
    };
    // A flag 1 patch (its 8 points and 2 colours) before the patch, a flag 4 after it.
    auto Shared = [](std::vector<int> patch) {
        // Flag 1 with 16 coordinate bytes and 6 colour bytes. The reader must consume all 22 to
        // find the flag of the patch that follows.
        std::vector<int> d = {1};
        for (int i = 0; i < 16 + 6; ++i)
            d.push_back(i);
        d.insert(d.end(), patch.begin(), patch.end());
        // A last flag outside 0 to 3 with no data behind it. The counts must be those of the
        // single valid patch.
        d.push_back(4);
        return d;
    };
    const std::string dict = "/ColorSpace /DeviceRGB /BitsPerCoordinate 8 /BitsPerComponent 8 ";
    struct SCase {
        std::string m_shading;
        // The triangle meshes of Types 4 and 5 count as triangles and the patches as cells, so one
        // of the two is 0 in each case.
        int64_t m_nTriangles, m_nCells;
        // Grid points along a side, one more than the cells: 8 points give 7 * 7 = 49 cells, 128
        // give 127 * 127. A value of 0 means the grid is not checked.
        int m_nGrid;
    } cases[] = {
        {Mesh("/ShadingType 5 " + dict + "/VerticesPerRow 2 /Decode [10 110 10 110 0 1 0 1 0 1]", lattice), 4, 0, 0},
        {Mesh("/ShadingType 5 " + dict + "/VerticesPerRow 2147483648 /Decode [10 110 10 110 0 1 0 1 0 1]", lattice), 0,
         0, 0},
        {Mesh("/ShadingType 6 " + dict + "/BitsPerFlag 8 /Decode [0 10 0 10 0 1 0 1 0 1]", Patch(10)), 0, 49, 8},
        // A first patch sharing an edge with none is read and not drawn; flag 4 reads nothing.
        {Mesh("/ShadingType 6 " + dict + "/BitsPerFlag 8 /Decode [0 10 0 10 0 1 0 1 0 1]", Shared(Patch(10))), 0, 49,
         8},
        // Type 4: a first flag 1 is read and not drawn; flag 3 draws the previous triangle again.
        {Mesh("/ShadingType 4 " + dict + "/BitsPerFlag 8 /Decode [0 100 0 100 0 1 0 1 0 1]",
              {1, 9, 9, 0, 0, 0, 0, 0, 0, 1, 2, 3, 0, 50, 0, 4, 5, 6, 0, 0, 50, 7, 8, 9, 3}),
         2, 0, 0},
        {Mesh("/ShadingType 6 " + dict + "/BitsPerFlag 8 /Decode [0 1000 0 1000 0 1 0 1 0 1]", Patch(1000)), 0,
         127 * 127, 128},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.m_shading);
        // The shading is the only extra object and therefore number 5, fetched below.
        doctest::SOpened doc(Page("", "", {c.m_shading}));
        ASSERT_TRUE(doc.m_bOpened);
        painttest::SPageRenderer r(doc.m_pDocument.get(), kSide, kSide);
        PDF::CObjectPtr pShading = doc.m_pDocument->GetFile()->GetObject(5, 0);
        EREI::CColGenPtr pGen;
        BSE::CRect box(0, 0, 120, 120);
        // The matrix is the identity, so the units of Decode are device pixels: the range 0..10 is
        // a patch of 10 pixels. The generator itself is not looked at, only the statistics its
        // creation leaves behind.
        PDF::CreateShadingColorGenerator(pGen, *r, pShading.Get(), box, BSE::CTransformMatrix(), false);
        // The call names no mesh, so the figures must be read before another mesh is built.
        const PDF::SMeshStatistics& s = PDF::GetLastMeshStatistics();
        EXPECT_EQ(s.m_nTriangles, c.m_nTriangles);
        EXPECT_EQ(s.m_nCells, c.m_nCells) << s.m_nWork << " " << s.m_bCut;
        if (c.m_nGrid) {
            EXPECT_EQ(s.m_nLastGridI, c.m_nGrid);
            EXPECT_EQ(s.m_nLastGridJ, c.m_nGrid);
        }
    }
}

TEST(PaintingBounds, SelfPaintingContentAndDenseCells) {
    // A form that paints itself through a second form, a soft-mask group whose ExtGState asks
    // for itself, and a pattern with a step of 0.001: each ends, quickly.
    const std::string a = contenttest::Stream("/Type /XObject /Subtype /Form /BBox [0 0 120 120] "
                                              "/Resources << /XObject << /B 6 0 R >> >>",
                                              "0 g 0 0 10 10 re f /B Do");
    // Object 6, which paints object 5 again and so closes the circle.
    const std::string b = contenttest::Stream("/Type /XObject /Subtype /Form /BBox [0 0 120 120] "
                                              "/Resources << /XObject << /A 5 0 R >> >>",
                                              "/A Do");
    // Object 7. Its own /G leads to the mask dictionary, object 8, whose group is object 7 again.
    const std::string mask = contenttest::Stream(
        "/Type /XObject /Subtype /Form /BBox [0 0 120 120] /Group << /S /Transparency /CS /DeviceGray >> "
        "/Resources << /ExtGState << /G << /SMask 8 0 R >> >> >>",
        "/G gs 1 g 0 0 120 120 re f");
    // At a step of 0.001 the 50-point square painted with it spans 50,000 cells each way, 2.5
    // billion in all, far too many to paint one by one.
    const std::string dense = contenttest::Stream(
        "/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 1 1] /XStep 0.001 /YStep 0.001 /Resources << >>",
        "0 0 1 rg 0 0 1 1 re f");
    // A step of 0 gives no distance between cells, so a count found by dividing by it would have
    // no meaning.
    const std::string zero = contenttest::Stream(
        "/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 1 1] /XStep 0 /YStep 1 /Resources << >>",
        "0 0 1 rg 0 0 1 1 re f");
    rendertest::SPnm p;
    // The order of the list fixes the numbers used above: the forms are 5 and 6, the mask group 7,
    // its dictionary 8 and the two patterns 9 and 10.
    ASSERT_TRUE(Ours(Page("/A Do /G gs 0 0 1 rg 20 20 10 10 re f /Pattern cs /P scn 40 40 50 50 re f "
                          "/Pattern cs /Z scn 100 100 10 10 re f",
                          "/XObject << /A 5 0 R >> /ExtGState << /G << /SMask 8 0 R >> >> "
                          "/Pattern << /P 9 0 R /Z 10 0 R >>",
                          {a, b, mask, "<< /S /Luminosity /G 7 0 R >>", dense, zero}),
                     "bounded", p, "1"));
    // The first form fills its square before it calls the second. What was painted before the
    // circle is cut off must stay.
    EXPECT_EQ(Red(p, 5, 5), 0);
    EXPECT_EQ(Red(p, 105, 105), 128); // solid gray for the zero step
}

TEST(PaintingBounds, ContentPaintingContentManyTimesOverEnds) {
    // Five levels of forms, each painting the next sixteen times (a million forms), and a
    // pattern whose cell paints with a pattern whose cell paints with the first: the document's
    // limits end both.
    std::vector<std::string> extra;
    std::string sixteen;
    for (int i = 0; i < 16; ++i)
        sixteen += "/N Do ";
    // Form level is object 5 + level and names the next number as /N. The last one, object 9,
    // fills a square and does not go deeper, so the count multiplies by sixteen at each of the
    // four levels above it.
    for (int level = 0; level < 5; ++level)
        extra.push_back(contenttest::Stream("/Type /XObject /Subtype /Form /BBox [0 0 120 120] /Resources << /XObject << "
                                            "/N " + std::to_string(6 + level) + " 0 R >> >>",
                                            level == 4 ? "0 g 0 0 5 5 re f" : sixteen));
    // This is object 10, and the two patterns after it are 11 and 12. An object put in before them
    // would shift the numbers written into the resources.
    extra.push_back(contenttest::Stream("/Type /XObject /Subtype /Form /BBox [0 0 120 120]", "0 g 0 0 5 5 re f"));
    // The 50-point square holds 5,000 steps of 0.01 each way, 25 million cells. With a box of 200
    // every cell also covers the whole square.
    const std::string cell = "/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 200 200] /XStep 0.01 /YStep 0.01 ";
    extra.push_back(contenttest::Stream(cell + "/Resources << /Pattern << /Q 12 0 R >> >>",
                                        "/Pattern cs /Q scn 0 0 200 200 re f"));
    extra.push_back(contenttest::Stream(cell + "/Resources << /Pattern << /P 11 0 R >> >>",
                                        "/Pattern cs /P scn 0 0 200 200 re f"));
    rendertest::SPnm p;
    double dSeconds = 0; // processor time, so that a loaded machine does not fail the bound
    ASSERT_TRUE(Ours(Page("/X Do /Pattern cs /P scn 60 60 50 50 re f", "/XObject << /X 5 0 R >> /Pattern << /P 11 0 R >>",
                          extra),
                     "fanout", p, "", &dSeconds));
    // Being stopped by a limit is not enough; it has to happen within this time. The sanitizers
    // get three times as much.
    EXPECT_LT(dSeconds, tooltest::kSanitized ? 30.0 : 10.0);
    // The small black square must be there, so reaching a limit neither discards the page nor
    // undoes what was already painted.
    EXPECT_EQ(Red(p, 2, 2), 0);
}

} // namespace
