// The shading generators against poppler: pages with axial, radial, function-based and Gouraud
// shadings (and a shading pattern with Background) are rendered by pdftoppm at 72 dpi without
// anti-aliasing in one call, and the generators' pixels over the same page must agree within
// 3/255 per channel on 99 % of the pixels away from the edges of what is painted.
//
// The generators sample at pixel centres. Poppler's sub-pixel placement differs slightly (its
// axial and function-based fills sample about half a pixel above the centre, its radial fills
// measure radii about half a pixel long, and it interpolates the colours of non-linear
// functions between a few samples), so the pages use linear functions and gradients of at most
// a few levels per pixel, where those differences stay below 3/255.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <filesystem>
#include <fstream>

#include "../pdf/objects/tool_test_util.h"
#include "paint_test_util.h"
#include "pdf/document/page.h"
#include "pdf/objects/dictionary.h"
#include "pdf/objects/pdffile.h"
#include "pnm_test_util.h"
#include "render/patterns.h"
#include "render/spangenerators.h"
#include "colour/function.h"

namespace {

// One pixel per point at 72 dpi. The literals 64 and 48 in the mesh Decode array, the fill
// rectangles and the group's BBox repeat these sizes and have to change with them.
constexpr int kW = 64, kH = 48;
// A step between neighbours larger than this is an edge of what is painted (the end of a
// gradient against its background), not a gradient.
constexpr int kJump = 40;

// FN and FM in a shading text stand for the two function objects, whose numbers are known only
// when the file is put together.
struct SShadingPage {
    const char* m_szName;
    std::string m_shading; // the shading dictionary (object), or a mesh stream
    bool m_bPattern;       // painted as a shading pattern (with its Background) instead of sh
};

// The exponent 1 makes the function linear, so both renderers agree on the colours between the
// ends. Over the 44 points of the first page red falls by about 6 levels per pixel.
const std::string kRedBlue = "<< /FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [0 0 1] /N 1 >>";
// No component changes by more than 0.3, about 77 levels, which keeps even short gradients
// shallow.
const std::string kSoft = "<< /FunctionType 2 /Domain [0 1] /C0 [0.8 0.3 0.2] /C1 [0.5 0.6 0.4] /N 1 >>";
const std::string kGreenish = "<< /FunctionType 2 /Domain [0 1] /C0 [0.1 0.9 0.2] /C1 [0.9 0.3 0.7] /N 1 >>";

// The index ties everything together: entry i is page i + 1, resource S and i, and an object
// number that depends on the patterns before it. The ten entries and the mesh page make eleven
// pages, which also fixes the two-digit names of the pdftoppm output.
std::vector<SShadingPage> Pages() {
    // Some cases are about what stays unpainted: the circles of radius 0 without Extend cover no
    // area, and the last matrix maps the unit square to x 12 to 52 and y 9 to 39. The reversed
    // domain starts at the function's blue end.
    return {
        {"axial", "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [10 0 54 0] /Function " + kRedBlue + " >>",
         false},
        {"axial extended diagonal",
         "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [10 5 50 40] /Extend [true true] /Function " + kSoft +
             " >>",
         false},
        {"axial domain 1 0",
         "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 64 0] /Domain [1 0] /Function " + kRedBlue + " >>",
         false},
        {"axial pattern with background",
         "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [20 0 44 0] /Background [0.2 0.6 0.4] /Function " +
             kRedBlue + " >>",
         true},
        {"radial extended",
         "<< /ShadingType 3 /ColorSpace /DeviceRGB /Coords [20 24 2 40 24 20] /Extend [true true] /Function " +
             kGreenish + " >>",
         false},
        {"radial",
         "<< /ShadingType 3 /ColorSpace /DeviceRGB /Coords [32 24 4 32 24 40] /Function " + kSoft + " >>", false},
        {"radial radii 0",
         "<< /ShadingType 3 /ColorSpace /DeviceRGB /Coords [32 24 0 32 24 0] /Function " +
             kRedBlue + " >>",
         false},
        {"radial pattern with background",
         "<< /ShadingType 3 /ColorSpace /DeviceRGB /Coords [32 24 6 32 24 38] /Background [0.9 0.8 0.1] /Function " +
             kSoft + " >>",
         true},
        {"function-based",
         "<< /ShadingType 1 /ColorSpace /DeviceRGB /Domain [10 50 8 40] /Function FN >>",
         false},
        {"function-based with matrix outside its domain",
         "<< /ShadingType 1 /ColorSpace /DeviceGray /Domain [0 1 0 1] /Matrix [40 0 0 30 12 9] /Function FM >>",
         false},
    };
}

// One Gouraud triangle (device coordinates of pdftoppm: y downwards).
struct STriangle {
    // The first index of c is the vertex, the second the colour component.
    double x[3], y[3];
    double c[3][3];
};

// The same numbers feed the mesh stream for poppler and the generator called directly. Components
// differ by at most 0.25 between vertices, so the inside has no steep steps.
const STriangle kTriangle = {{5, 58, 30}, {5, 12, 44}, {{0.7, 0.4, 0.35}, {0.5, 0.55, 0.35}, {0.55, 0.45, 0.6}}};

// Writes 8 bytes per vertex: a flag, two 16-bit coordinates and three colour bytes, 24 in all.
// Each vertex fills whole bytes, so no padding is needed.
std::string MeshStream(const STriangle& t) {
    std::string data;
    for (int i = 0; i < 3; ++i) {
        // Flag 0 starts a new triangle. It is appended as a character because a string literal
        // would end at the zero byte.
        data += '\0';
        // Scales to the full 16-bit range, rounds, and writes the high byte first. For x = 5 of 64
        // this gives 5120, stored as 0x14 0x00, and the Decode array maps it back to about 5.
        auto put16 = [&](double v, double max) {
            const unsigned u = static_cast<unsigned>(v / max * 65535 + 0.5);
            data += static_cast<char>(u >> 8);
            data += static_cast<char>(u & 0xFF);
        };
        put16(t.x[i], kW);
        // A device y of 5 becomes 43 in user space. Without the flip poppler would draw the
        // triangle upside down against ours.
        put16(kH - t.y[i], kH); // user space y upwards
        // Adding 0.5 rounds to the nearest level: 0.4 becomes 102.
        for (int k = 0; k < 3; ++k)
            data += static_cast<char>(static_cast<int>(t.c[i][k] * 255 + 0.5));
    }
    return "<< /ShadingType 4 /ColorSpace /DeviceRGB /BitsPerCoordinate 16 /BitsPerComponent 8 /BitsPerFlag 8 "
           "/Decode [0 64 0 48 0 1 0 1 0 1] /Length " +
           std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
}

// Pixels compared, those within the tolerance, and the largest difference seen, which is used just
// for the failure message.
struct SCompared {
    int m_nCompared = 0, m_nWithin = 0, m_nWorst = 0;
};

// Pixels whose 3 × 3 neighbourhood is all painted or all unpainted by our generator.
SCompared Compare(const std::vector<unsigned char>& ours, const std::vector<bool>& painted,
                  const rendertest::SPnm& theirs) {
    SCompared r;
    // The outermost rows and columns are left out so that the 3 by 3 neighbourhood stays inside
    // the image.
    for (int y = 1; y + 1 < kH; ++y)
        for (int x = 1; x + 1 < kW; ++x) {
            bool bEdge = false;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                    for (int c = 0; c < 3 && !bEdge; ++c) {
                        const size_t i = (static_cast<size_t>(y) * kW + x) * 3 + c;
                        const size_t j = (static_cast<size_t>(y + dy) * kW + x + dx) * 3 + c;
                        // Once this is true the loop conditions stop further assignments, so a
                        // later smooth neighbour cannot reset it. Edges are judged from our pixels
                        // alone, so a shape that poppler puts elsewhere still counts as a
                        // difference.
                        bEdge = painted[(y + dy) * kW + x + dx] != painted[y * kW + x] ||
                                std::abs(ours[i] - ours[j]) > kJump;
                    }
            if (bEdge)
                continue;
            // The worst channel decides, so one wrong component is enough to put the pixel outside
            // the tolerance.
            int worst = 0;
            for (int c = 0; c < 3; ++c)
                worst = std::max(worst, std::abs(ours[(static_cast<size_t>(y) * kW + x) * 3 + c] - theirs.At(x, y, c)));
            ++r.m_nCompared;
            r.m_nWithin += worst <= 3;
            r.m_nWorst = std::max(r.m_nWorst, worst);
        }
    return r;
}

// Reads the first byte of each nPixel-byte pixel as the sign that it is painted. A null generator
// or a null row leaves the pixels unpainted. The rows are generated anew, so the generator has to
// accept row 0 again after a full pass.
std::vector<bool> PaintedOf(REN::CSpanGenerator* pSpan, int nPixel) {
    std::vector<bool> out(static_cast<size_t>(kW) * kH, false);
    for (int y = 0; y < kH && pSpan; ++y) {
        REN::CSpan span;
        span.length = kW;
        span.coverage = 255;
        const unsigned char* p = pSpan->Generate(y, span);
        for (int x = 0; x < kW && p; ++x)
            out[y * kW + x] = p[static_cast<size_t>(x) * nPixel] != 0;
    }
    return out;
}

TEST(ShadingPixels, GeneratorsPaintAsPoppler) {
    const std::vector<SShadingPage> pages = Pages();
    std::vector<std::string> contents, extra;
    std::string shadings = "/Shading << ", patterns = "/Pattern << ";
    // Catalog and page tree are objects 1 and 2, and each page takes two more. Ten shadings and
    // the mesh page give 3 + 22 = 25 as the first extra object.
    const int nFirstExtra = 3 + 2 * static_cast<int>(pages.size() + 1);
    // The two-input function of the function-based page comes first.
    const int nFunction = nFirstExtra;
    // The inputs are x and y with y on top of the stack. The result is x / 150 + 0.3, y / 120 +
    // 0.3 and 0.5, so the point (30, 24) is an even grey of 0.5.
    extra.push_back(contenttest::Stream("/FunctionType 4 /Domain [0 64 0 48] /Range [0 1 0 1 0 1]",
                                        "{ 120 div 0.3 add exch 150 div 0.3 add exch 0.5 }"));
    // Maps the unit square to (x + y) / 4 + 0.25, from 0.25 to 0.75, so the values never reach the
    // limits of the range.
    extra.push_back(contenttest::Stream("/FunctionType 4 /Domain [0 1 0 1] /Range [0 1]", "{ add 4 div 0.25 add }"));
    for (size_t i = 0; i < pages.size(); ++i) {
        // Taken before the push, when the size of extra is the index the shading is about to get.
        const int nObject = nFirstExtra + static_cast<int>(extra.size());
        std::string shading = pages[i].m_shading;
        // The placeholder is replaced in a copy, so pages keeps its text. Shadings without it pass
        // through unchanged.
        const size_t fn = shading.find("FN");
        if (fn != std::string::npos)
            shading.replace(fn, 2, std::to_string(nFunction) + " 0 R");
        const size_t fm = shading.find("FM");
        if (fm != std::string::npos)
            shading.replace(fm, 2, std::to_string(nFunction + 1) + " 0 R");
        extra.push_back(shading);
        const std::string name = "S" + std::to_string(i);
        shadings += "/" + name + " " + std::to_string(nObject) + " 0 R ";
        // A pattern adds a second object behind its shading and so moves the later shadings up by
        // one; the lookup further down has to count these. The pattern fills the whole page
        // because Background applies to patterns and not to sh.
        if (pages[i].m_bPattern) {
            const int nPattern = nFirstExtra + static_cast<int>(extra.size());
            extra.push_back("<< /PatternType 2 /Shading " + std::to_string(nObject) + " 0 R >>");
            patterns += "/P" + std::to_string(i) + " " + std::to_string(nPattern) + " 0 R ";
            contents.push_back("/Pattern cs /P" + std::to_string(i) + " scn 0 0 64 48 re f");
        } else {
            contents.push_back("/" + name + " sh");
        }
    }
    // The Gouraud page last.
    const int nMesh = nFirstExtra + static_cast<int>(extra.size());
    // The mesh goes last so that the object numbers of the listed shadings do not depend on it.
    extra.push_back(MeshStream(kTriangle));
    shadings += "/M " + std::to_string(nMesh) + " 0 R ";
    contents.push_back("/M sh");
    const std::string pdf = painttest::PagesPdf(contents, shadings + ">> " + patterns + ">>", kW, kH, extra);

    const std::filesystem::path dir = std::filesystem::path(::testing::TempDir()) / "shadingpixels";
    std::filesystem::create_directories(dir);
    const std::string file = (dir / "pages.pdf").string();
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before pdftoppm reads it.
    std::ofstream(file, std::ios::binary) << pdf;
    // 72 dpi gives one pixel per point, and switching off both kinds of anti-aliasing avoids
    // blended pixels along the outlines.
    const tooltest::SProcess run = tooltest::RunProcess(
        {"/usr/bin/pdftoppm", "-r", "72", "-aa", "no", "-aaVector", "no", file, (dir / "p").string()});
    ASSERT_EQ(run.m_nExit, 0) << run.m_err;

    // Opened from the same bytes that were written for pdftoppm, so both sides read identical
    // shadings.
    doctest::SOpened doc(pdf);
    ASSERT_TRUE(doc.m_bOpened);
    const int nPages = static_cast<int>(contents.size());
    for (int i = 0; i < nPages; ++i) {
        // The mesh page has no entry in pages, so this flag has to be tested before pages[i] is
        // used.
        const bool bMesh = i == nPages - 1;
        SCOPED_TRACE(bMesh ? "gouraud" : pages[i].m_szName);
        char szName[64];
        // pdftoppm pads page numbers to the width of the last one, so eleven pages give p-01 to
        // p-11. With fewer than ten pages in all the names would have one digit and this format
        // would no longer match.
        std::snprintf(szName, sizeof szName, "p-%02d.ppm", i + 1);
        rendertest::SPnm theirs;
        ASSERT_TRUE(rendertest::ReadPnm((dir / szName).string(), theirs));
        ASSERT_EQ(theirs.m_nWidth, kW);
        ASSERT_EQ(theirs.m_nHeight, kH);
        painttest::SPageRenderer r(doc.m_pDocument.get(), kW, kH);
        // pSpan is a bare pointer into whichever of these owners is filled. They are declared
        // outside the branches so that the generator lives until the comparison is done.
        EREI::CColGenPtr pGen;
        REN::CSpanGenerator* pSpan = nullptr;
        BSE::CObjectPtr<REN::CSpanGenerator> pGouraud;
        std::unique_ptr<PDF::CImageRendererShadingPattern> pPattern;
        if (bMesh) {
            PDF::CGouraudSpanGenerator* g = new PDF::CGouraudSpanGenerator(
                r->GetSurface(), PDF::CColorSpace::AsInterface(doc->GetStandardColorSpace(1)));
            pGouraud = g;
            PDF::CGouraudSpanGenerator::SVertex v[3];
            // These are device coordinates with y downwards, so unlike in the mesh stream no flip
            // is applied.
            for (int k = 0; k < 3; ++k) {
                v[k].x = kTriangle.x[k];
                v[k].y = kTriangle.y[k];
                v[k].color.m_nCount = 3;
                for (int c = 0; c < 3; ++c)
                    v[k].color.m_aComponents[c] = kTriangle.c[k][c];
            }
            g->SetTriangle(v[0], v[1], v[2]);
            pSpan = g;
        } else {
            // Skips the two functions, the i earlier shadings and the patterns among them. For i =
            // 4 one pattern precedes, so the number is 25 + 2 + 4 + 1 = 32.
            PDF::CObjectPtr pShading = doc->GetFile()->GetObject(nFirstExtra + 2 + static_cast<int>(i) +
                                                                 [&] {
                                                                     int n = 0;
                                                                     for (int k = 0; k < i; ++k)
                                                                         n += pages[k].m_bPattern;
                                                                     return n;
                                                                 }(),
                                                                 0);
            ASSERT_FALSE(pShading.IsNull());
            if (pages[i].m_bPattern) {
                // The pattern class reads its shading from a pattern dictionary, so a small one is
                // built around the shading object already in the file.
                PDF::CObjectPtr pDict = PDF::CObjectPtr(new PDF::CDictionaryObject);
                pDict->AddEntry("Shading", pShading);
                pPattern.reset(new PDF::CImageRendererShadingPattern(*r, &r.m_document, pDict.Get(),
                                                                     r->GetTop().m_matrix));
                pSpan = painttest::SpanOf(pPattern->GetColorGenerator());
            } else {
                BSE::CRect box;
                // This is the path for pages painted with sh. The current matrix of the renderer
                // takes the shading's coordinates to the pixels that the generator is asked for.
                PDF::CreateShadingColorGenerator(pGen, *r, pShading.Get(), box, r->GetTop().m_matrix, false);
                pSpan = painttest::SpanOf(pGen.Get());
            }
        }
        // This holds for the page with radii 0 as well: a shading that paints nothing still has to
        // yield a generator, one with unpainted pixels.
        ASSERT_NE(pSpan, nullptr);
        // pdftoppm draws on white paper, so our pixels are laid over white before they are
        // compared.
        const std::vector<unsigned char> ours = painttest::OntoWhite(pSpan, kW, kH, 3);
        const SCompared c = Compare(ours, PaintedOf(pSpan, 5), theirs);
        // With PAINT_DUMP set, our pixels are written beside poppler's as binary PPM files, such
        // as ours-1.ppm, for comparing by eye.
        if (std::getenv("PAINT_DUMP")) {
            std::ofstream o((dir / ("ours-" + std::to_string(i + 1) + ".ppm")).string(), std::ios::binary);
            o << "P6 " << kW << " " << kH << " 255\n";
            o.write(reinterpret_cast<const char*>(ours.data()), static_cast<std::streamsize>(ours.size()));
        }
        // Guards the percentage below: if the edge rule threw out nearly everything, 99 % of a
        // handful of pixels would prove little. More than 1024 of the 2852 inner pixels have to
        // remain.
        ASSERT_GT(c.m_nCompared, kW * kH / 3);
        // Multiplying both sides keeps this in whole numbers. With all 2852 inner pixels compared,
        // at most 28 may lie outside the tolerance.
        EXPECT_GE(c.m_nWithin * 100, c.m_nCompared * 99)
            << c.m_nWithin << " of " << c.m_nCompared << " within 3/255, worst " << c.m_nWorst;
    }
}

} // namespace

namespace {

// Soft masks: page n paints black through a soft mask whose group is an axial shading that
// leaves the sides of the page transparent; the page pixel is then 255 − mask.
TEST(ShadingPixels, SoftMasksAsPoppler) {
    struct SMask {
        const char* m_szName;
        bool m_bLuminosity;
        // The numbers in this text are repeated as the backdrop components passed to the generator
        // below, and the two have to match.
        const char* m_szBackdrop; // BC, or none
        bool m_bTransfer;
    } masks[] = {
        {"luminosity with BC and TR", true, "[0.9 0.6 0.2]", true},
        {"luminosity", true, nullptr, false},
        {"alpha with TR", false, nullptr, true},
    };
    // Has to equal the number of masks. The object numbers 9, 10 and 11 written into the texts
    // below follow from it, as 3 + 2 * 3 = 9, so another mask would shift them.
    const int n = 3;
    // Objects: pages 3..8, the group 9, its shading 10, the transfer function 11.
    const std::string shading =
        "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [12 0 52 0] /Function << /FunctionType 2 /Domain [0 1] "
        "/C0 [0.3 0.5 0.7] /C1 [0.7 0.4 0.5] /N 1 >> >>";
    // The shading is not extended and runs from x = 12 to 52, so the group stays transparent on
    // both sides. That is where the backdrop and the transfer function of an empty area come into
    // play.
    const std::string group = contenttest::Stream(
        "/Type /XObject /Subtype /Form /BBox [0 0 64 48] /Group << /S /Transparency /CS /DeviceRGB >> /Resources << "
        "/Shading << /S 10 0 R >> >>",
        "/S sh");
    // The root makes it clearly non-linear: an input of 0.25 gives 0.1 + 0.8 * 0.5 = 0.5. An input
    // of 0 still gives 0.1, so a mask with this function is nowhere fully closed.
    const std::string transfer = "<< /FunctionType 2 /Domain [0 1] /C0 [0.1] /C1 [0.9] /N 0.5 >>";
    std::string states = "/ExtGState << ";
    std::vector<std::string> contents;
    for (int i = 0; i < n; ++i) {
        const SMask& m = masks[i];
        states += "/G" + std::to_string(i) + " << /SMask << /Type /Mask /S " +
                  (m.m_bLuminosity ? "/Luminosity" : "/Alpha") + " /G 9 0 R" +
                  (m.m_szBackdrop ? std::string(" /BC ") + m.m_szBackdrop : "") + (m.m_bTransfer ? " /TR 11 0 R" : "") +
                  " >> >> ";
        // Black over white paper turns the mask directly into grey: where the mask is 255 the page
        // is 0.
        contents.push_back("/G" + std::to_string(i) + " gs 0 0 0 rg 0 0 64 48 re f");
    }
    const std::string pdf = painttest::PagesPdf(contents, states + ">>", kW, kH, {group, shading, transfer});
    const std::filesystem::path dir = std::filesystem::path(::testing::TempDir()) / "softmaskpixels";
    std::filesystem::create_directories(dir);
    const std::string file = (dir / "masks.pdf").string();
    std::ofstream(file, std::ios::binary) << pdf;
    // With -gray the result is a PGM file with one channel, which is why channel 0 alone is read
    // below.
    const tooltest::SProcess run = tooltest::RunProcess(
        {"/usr/bin/pdftoppm", "-r", "72", "-aa", "no", "-aaVector", "no", "-gray", file, (dir / "m").string()});
    ASSERT_EQ(run.m_nExit, 0) << run.m_err;

    doctest::SOpened doc(pdf);
    ASSERT_TRUE(doc.m_bOpened);
    painttest::SPageRenderer r(doc.m_pDocument.get(), kW, kH);
    // The group rendered by the axial generator into a surface with alpha.
    EREI::CColGenPtr pGen;
    BSE::CRect box;
    PDF::CreateShadingColorGenerator(pGen, *r, doc->GetFile()->GetObject(10, 0).Get(), box, r->GetTop().m_matrix,
                                     false);
    REN::CSpanGenerator* pSpan = painttest::SpanOf(pGen.Get());
    ASSERT_NE(pSpan, nullptr);
    // Stands in for the rendered group. The masks read from it by reference, so it has to outlive
    // the generators made in the loop.
    REN::CTransparentSurface source(r.m_document.GetColorTransformCache(), 0, 1, 0,
                                    PDF::CColorSpace::AsInterface(doc->GetStandardColorSpace(1)), kW, kH, 0);
    for (int y = 0; y < kH; ++y) {
        REN::CSpan span;
        span.length = kW;
        span.coverage = 255;
        const unsigned char* p = pSpan->Generate(y, span);
        ASSERT_NE(p, nullptr);
        // Generator and surface both use 5 bytes per pixel, so a row can be copied as it is. A
        // change to either layout has to be matched here.
        std::memcpy(source.GetRow(y), p, static_cast<size_t>(kW) * 5);
    }
    std::unique_ptr<PDF::CFunction> pTransfer(PDF::CFunction::Create(doc->GetFile()->GetObject(11, 0).Get()));
    ASSERT_NE(pTransfer, nullptr);
    for (int i = 0; i < n; ++i) {
        const SMask& m = masks[i];
        SCOPED_TRACE(m.m_szName);
        char szName[64];
        // Three pages need no padding, so the names are m-1.pgm to m-3.pgm, unlike the two-digit
        // names of the shading pages.
        std::snprintf(szName, sizeof szName, "m-%d.pgm", i + 1);
        rendertest::SPnm theirs;
        ASSERT_TRUE(rendertest::ReadPnm((dir / szName).string(), theirs));
        DOC::CColorValue backdrop;
        backdrop.m_nCount = 3;
        // Without a BC entry the components keep the values they were constructed with, and just
        // their count is set.
        if (m.m_szBackdrop) {
            backdrop.m_aComponents[0] = 0.9;
            backdrop.m_aComponents[1] = 0.6;
            backdrop.m_aComponents[2] = 0.2;
        }
        PDF::CFunction* pTR = m.m_bTransfer ? pTransfer.get() : nullptr;
        // The cast gives both branches of the conditional a common type, as the two generator
        // classes are different pointer types. The luminosity generator also takes the backdrop,
        // while alpha does not depend on colour.
        BSE::CObjectPtr<REN::CSpanGenerator> pMask(
            m.m_bLuminosity
                ? static_cast<REN::CSpanGenerator*>(
                      new PDF::CLuminositySpanGenerator(&source, REN::CImageAccessor(), pTR, backdrop))
                : new PDF::CAlphaSpanGenerator(&source, REN::CImageAccessor(), pTR));
        int nCompared = 0, nWithin = 0, nWorst = 0;
        for (int y = 1; y + 1 < kH; ++y) {
            REN::CSpan span;
            span.length = kW;
            span.coverage = 255;
            const unsigned char* p = pMask->Generate(y, span);
            ASSERT_NE(p, nullptr);
            for (int x = 1; x + 1 < kW; ++x) {
                // The mask has one byte per pixel. A change of more than 12 over two pixels marks
                // the border of the shading, where a shift of half a pixel would exceed the
                // tolerance; the gradient itself is much flatter.
                if (std::abs(p[x - 1] - p[x + 1]) > 12)
                    continue; // the edge of the group's shading
                // Poppler's page is the inverse of the mask: a mask value of 100 should appear
                // there as 155.
                const int d = std::abs((255 - p[x]) - theirs.At(x, y, 0));
                ++nCompared;
                nWithin += d <= 3;
                nWorst = std::max(nWorst, d);
            }
        }
        // More than 1536 pixels have to be left after the edges are skipped, so that the 99 %
        // below rests on most of the page.
        ASSERT_GT(nCompared, kW * kH / 2);
        EXPECT_GE(nWithin * 100, nCompared * 99) << nWithin << " of " << nCompared << ", worst " << nWorst;
    }
}

} // namespace
