// Pattern and shading set-up: the gray stand-ins for unknown shading types, meshes and zero
// steps; the blend and size checks of tiling patterns (with the content measured), the copies
// of a cell and their limit, patterns not built inside their own tile and built only when used,
// pattern resources keyed by identity, the colour-generator cache, the transfer table, and the
// transparency test with self-listing resources.
#include <gtest/gtest.h>

#include <chrono>

#include "../base/trace_capture.h"
#include "paint_test_util.h"
#include "pdf/objects/pdffile.h"
#include "render/bboxcomputer.h"
#include "render/patterns.h"
#include "docmodel/contentstreamparser.h"

namespace {

using BSE::CObjectPtr;
using BSE::CRect;
using BSE::CTransformMatrix;

// The renderer over page 1 (box 0 0 w h under the matrix) with the page's resources installed.
struct SPage {
    // The member order matters. The renderer's document is given plain pointers to the opened
    // document and to m_params, and members are destroyed in reverse order, so both outlive it.
    doctest::SOpened m_doc;
    PDF::CImageRendererParams m_params;
    std::unique_ptr<PDF::CImageRendererDocument> m_pDocument;
    CObjectPtr<PDF::CImageRenderer> m_pRenderer;
    CObjectPtr<PDF::CImageRendererResources> m_pResources;

    // The extra strings become the file's objects from number 6 on, in order, which is why the
    // tests write 6 0 R in the resources.
    SPage(const std::string& resources, const std::vector<std::string>& extra, const CTransformMatrix& m = {},
          double w = 20, double h = 20)
        : m_doc(contenttest::PagePdf("", resources, extra)) {
        m_pDocument.reset(new PDF::CImageRendererDocument(m_doc.m_pDocument.get(), &m_params));
        PDF::CreateImageRenderer(m_pRenderer, m_pDocument.get(), m_doc->GetStandardColorSpace(1), CRect(0, 0, w, h),
                                 m, 0, 1, 0, 0, 0, 0, nullptr, 0, 0);
        m_pResources = new PDF::CImageRendererResources(m_doc->GetPage(1).GetResourcesDict().Get());
        m_pRenderer->SetResources(m_pResources.Get());
    }
    PDF::CObjectPtr Object(int n) { return m_doc->GetFile()->GetObject(n, 0); }
    // Gives the object as the page's resource dictionary yields it. The resources are looked up by
    // that object and not by its name, so a test has to fetch it here first.
    PDF::CObjectPtr Pattern(const char* szName) {
        return (*(*m_doc->GetPage(1).GetResourcesDict())["Pattern"])[szName];
    }
    // Builds the pattern if this is its first use, so the call may be costly and may write traces.
    // Null means the object is not among the usable patterns or is being built at the moment.
    PDF::CImageRendererResource* Find(const char* szName) {
        return m_pResources->Find(*m_pRenderer, Pattern(szName).Get());
    }
    // The cast gives null for a shading pattern as well as for a failed lookup, so tests check the
    // result before using it.
    PDF::CImageRendererTilingPattern* Tiling(const char* szName) {
        return dynamic_cast<PDF::CImageRendererTilingPattern*>(Find(szName));
    }
};

// The first pixel the generator gives on row 0.
std::vector<int> FirstPixel(EREI::CColGen* p, int n = 5) {
    // A missing generator or pixel ends as an empty vector, which differs from every expected
    // pixel, so the test fails with a message and does not crash.
    REN::CSpanGenerator* g = painttest::SpanOf(p);
    if (!g)
        return {};
    REN::CSpan span;
    span.length = 1;
    span.coverage = 255;
    const unsigned char* px = g->Generate(0, span);
    return px ? std::vector<int>(px, px + n) : std::vector<int>();
}

// Fixes the keys these patterns have in common, with PaintType 1, a cell that brings its own
// colours. A pattern of PaintType 2 therefore has to be written out in full.
std::string Tiling(const std::string& dict, const std::string& content) {
    return contenttest::Stream("/PatternType 1 /PaintType 1 /TilingType 1 " + dict, content);
}

using painttest::SMeasuring;

TEST(PatternSetUp, UnknownShadingTypesAndMeshesPaintGray) {
    // A shading without a type is traced as type 0. The DeviceN row names 26 + 7 = 33 components,
    // one more than the 32 that are accepted.
    struct SCase {
        const char* m_szShading;
        const char* m_szTrace;
    } cases[] = {
        {"<< /ShadingType 0 /ColorSpace /DeviceRGB >>", "Unimplemented shading type 0"},
        {"<< /ShadingType 8 /ColorSpace /DeviceRGB >>", "Unimplemented shading type 8"},
        {"<< /ColorSpace /DeviceRGB >>", "Unimplemented shading type 0"},
        // Mesh data the reader cannot take: 2-bit flags, no Decode, a Decode without the colour
        // ranges, more than 32 components.
        {"<< /ShadingType 4 /ColorSpace /DeviceRGB /BitsPerCoordinate 8 /BitsPerComponent 8 /BitsPerFlag 2 "
         "/Decode [0 1 0 1 0 1 0 1 0 1] /Length 0 >>\nstream\n\nendstream",
         "Invalid shading stream"},
        {"<< /ShadingType 4 /ColorSpace /DeviceRGB /BitsPerCoordinate 8 /BitsPerComponent 8 /BitsPerFlag 8 "
         "/Length 0 >>\nstream\n\nendstream",
         "Invalid shading stream"},
        {"<< /ShadingType 6 /ColorSpace /DeviceRGB /BitsPerCoordinate 8 /BitsPerComponent 8 /BitsPerFlag 8 "
         "/Decode [0 1 0 1] /Length 0 >>\nstream\n\nendstream",
         "Invalid shading stream"},
        {"<< /ShadingType 5 /ColorSpace [/DeviceN [/a /b /c /d /e /f /g /h /i /j /k /l /m /n /o /p /q /r /s /t /u "
         "/v /w /x /y /z /A /B /C /D /E /F /G] /DeviceGray { pop pop pop pop pop pop pop pop pop pop pop pop pop "
         "pop pop pop pop pop pop pop pop pop pop pop pop pop pop pop pop pop pop pop }] /BitsPerCoordinate 8 "
         "/BitsPerComponent 8 /VerticesPerRow 2 /Decode [0 1 0 1] /Length 0 >>\nstream\n\nendstream",
         "Invalid shading stream"},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.m_szShading);
        SPage page("", {c.m_szShading});
        // The capture has to exist before the generator is made, as the message is written during
        // that call.
        pdfa_test::CTraceCapture trace;
        EREI::CColGenPtr pGen;
        CRect box;
        PDF::CreateShadingColorGenerator(pGen, *page.m_pRenderer, page.Object(6).Get(), box,
                                         page.m_pRenderer->GetTop().m_matrix, false);
        EXPECT_EQ(FirstPixel(pGen.Get()), (std::vector<int>{255, 255, 128, 128, 128}));
        // The rows give the same gray pixel, so the trace is what tells an unknown type from a
        // broken mesh stream.
        EXPECT_TRUE(trace.Has("D", "Renderer", c.m_szTrace));
    }
}

TEST(PatternSetUp, TilingZeroStepPaintsGray) {
    // A step of 0 would put endless copies on the same spot. The pattern still exists as a
    // resource and gives a generator, so a fill with it paints gray and does not fail.
    SPage page("/Pattern << /P 6 0 R >>", {Tiling("/BBox [0 0 10 10] /XStep 0 /YStep 10", "0 0 5 5 re f")});
    pdfa_test::CTraceCapture trace;
    PDF::CImageRendererTilingPattern* p = page.Tiling("P");
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(FirstPixel(p->GetColorGenerator()), (std::vector<int>{255, 255, 128, 128, 128}));
    // No cell was drawn: the gray replaces the tile before a surface is made.
    EXPECT_EQ(p->GetTileSurface(), nullptr);
    EXPECT_TRUE(trace.Has("D", "TilingPattern", "Pattern replaced by solid gray color"));
}

TEST(PatternSetUp, TilingChecks) {
    // Makes the extent of a cell's content known while it is in scope. The two large-cell rows
    // depend on it; the test after this one shows the outcome without it.
    SMeasuring measuring;
    // With ten pixels per point, a cell of 100 points is 1000 pixels wide, while its content of 20
    // points needs 200.
    const CTransformMatrix tenPerPoint(10, 0, 0, 10, 0, 0);
    struct SCase {
        const char* m_szName;
        std::string m_resources; // of the pattern
        std::string m_dict;
        std::string m_content;
        CTransformMatrix m_matrix;
        // 4 means the pattern is tiled from a drawn cell, 0 that it is not. Blending such as
        // Multiply rules tiling out, and so does a cell that stays too large or has too many
        // copies.
        int m_nMode;
        // Copies of the cell that go into one tile. A box no wider than its step needs 1. A box of
        // 12 on a step of 10 reaches into its neighbour, and 9 are expected. Steps of 0.001 under
        // a box of 10 would need about 10000 in each direction, so the pattern is given up with 0.
        int64_t m_nCopies;
        // Small cells keep their BBox even if the content is smaller: 10 x 10 for a 5 x 5 square.
        // A large cell is cut to its content, and the 90 x 90 row shows that this happens even
        // when the result is still too large to tile.
        CRect m_box;
    } cases[] = {
        {"plain", "", "/BBox [0 0 10 10] /XStep 10 /YStep 10", "0 0 5 5 re f", {}, 4, 1, {0, 0, 10, 10}},
        {"multiply", "/Resources << /ExtGState << /G << /BM /Multiply >> >> >>",
         "/BBox [0 0 10 10] /XStep 10 /YStep 10", "0 0 5 5 re f", {}, 0, 0, {0, 0, 10, 10}},
        {"normal in an array", "/Resources << /ExtGState << /G << /BM [/Normal] >> >> >>",
         "/BBox [0 0 10 10] /XStep 10 /YStep 10", "0 0 5 5 re f", {}, 4, 1, {0, 0, 10, 10}},
        {"large cell cut down to its content", "", "/BBox [0 0 100 100] /XStep 100 /YStep 100", "0 0 20 20 re f",
         tenPerPoint, 4, 1, {0, 0, 20, 20}},
        {"large cell whose content is large too", "", "/BBox [0 0 100 100] /XStep 100 /YStep 100",
         "0 0 90 90 re f", tenPerPoint, 0, 0, {0, 0, 90, 90}},
        {"BBox 1.2 steps wide", "", "/BBox [0 0 12 10] /XStep 10 /YStep 10", "0 0 5 5 re f", {}, 4, 9, {0, 0, 12, 10}},
        {"tiny steps", "", "/BBox [0 0 10 10] /XStep 0.001 /YStep 0.001", "0 0 5 5 re f", {}, 0, 0, {0, 0, 10, 10}},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.m_szName);
        SPage page("/Pattern << /P 6 0 R >>", {Tiling(c.m_dict + " " + c.m_resources, c.m_content)}, c.m_matrix);
        // The clock starts after the page is set up, because the lookup is what builds the
        // pattern. The limit of two seconds catches a build that walks through the copies of the
        // tiny-step row one by one.
        const auto start = std::chrono::steady_clock::now();
        PDF::CImageRendererTilingPattern* p = page.Tiling("P");
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
        ASSERT_NE(p, nullptr);
        ASSERT_NE(p->GetColorGenerator(), nullptr);
        EXPECT_EQ(p->GetTilingMode(), c.m_nMode);
        // The generator's span flag must follow the mode: set for a tiled pattern, clear
        // otherwise.
        EXPECT_EQ(p->GetColorGenerator()->GetSpanFlag(), c.m_nMode == 4);
        EXPECT_EQ(p->GetCopies(), c.m_nCopies);
        EXPECT_EQ(p->GetTileBox().x1, c.m_box.x1);
        EXPECT_EQ(p->GetTileBox().x2, c.m_box.x2);
        EXPECT_EQ(p->GetTileBox().y2, c.m_box.y2);
        ASSERT_NE(p->GetTileSurface(), nullptr);
        if (c.m_nMode == 0) {
            // A pattern that is not tiled still has a surface, but one pixel wide, so code that
            // reads it needs no null check and no memory goes into a large cell.
            EXPECT_EQ(p->GetTileSurface()->GetWidth(), 1);
        } else {
            // The surface is as wide as the tile box in device pixels: 20 points at 10 pixels each
            // give 200, and the box of 12 under the identity matrix gives 12.
            EXPECT_EQ(p->GetTileSurface()->GetWidth(), static_cast<int>((c.m_box.x2 - c.m_box.x1) * c.m_matrix.a));
        }
        // A fill with it records the pattern that is not tiled.
        PDFDOC::SPaint paint;
        // Standard colour space 9 is the pattern space, so the paint needs a pattern and no colour
        // components.
        paint.m_pColorSpace = page.m_doc->GetStandardColorSpace(9);
        paint.m_pPattern = page.Pattern("P");
        EXPECT_TRUE(page.m_pRenderer->PrepareFillColor(paint));
        // The fill cache points at the pattern in mode 0 and is null for a tiled one, so a stale
        // pointer from an earlier fill would fail here.
        EXPECT_EQ(page.m_pRenderer->GetFillCache().m_pNotTiled, c.m_nMode == 0 ? p : nullptr);
    }
}

TEST(PatternSetUp, LargeCellWithoutMeasuringIsNotTiled) {
    painttest::SNoMeasuring none;
    // The same cell as in the row cut down to its content. With no measured extent the full 1000 x
    // 1000 pixels count, and the pattern is not tiled.
    SPage page("/Pattern << /P 6 0 R >>",
               {Tiling("/BBox [0 0 100 100] /XStep 100 /YStep 100", "0 0 20 20 re f")}, {10, 0, 0, 10, 0, 0});
    PDF::CImageRendererTilingPattern* p = page.Tiling("P");
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->GetTilingMode(), 0);
}

TEST(PatternSetUp, PatternsAreBuiltOnFirstUseAndNotInsideThemselves) {
    // Thirty patterns sharing one Resources dictionary that lists them all.
    std::string names, shared = "<< /Pattern << ";
    // The shared dictionary is object 6, so pattern i is object 7 + i, from 7 for P0 to 36 for
    // P29.
    for (int i = 0; i < 30; ++i)
        shared += "/P" + std::to_string(i) + " " + std::to_string(7 + i) + " 0 R ";
    shared += ">> >>";
    // The dictionary has to be the first extra string to become object 6; the patterns are
    // appended after it.
    std::vector<std::string> extra = {shared};
    // Pattern i fills with pattern i + 1, and the modulo makes P29 use P0. The ring has no natural
    // end, so something other than the data must stop the building.
    for (int i = 0; i < 30; ++i)
        extra.push_back(Tiling("/BBox [0 0 10 10] /XStep 10 /YStep 10 /Resources 6 0 R",
                               "/Pattern cs /P" + std::to_string((i + 1) % 30) + " scn 0 0 10 10 re f"));
    std::string pageResources = "/Pattern << ";
    for (int i = 0; i < 30; ++i)
        pageResources += "/P" + std::to_string(i) + " " + std::to_string(7 + i) + " 0 R ";
    SPage page(pageResources + ">>", extra);
    // Listing a pattern registers it without drawing: 30 are known and no tile has been built.
    EXPECT_EQ(page.m_pResources->GetPatternCount(), 30);
    EXPECT_EQ(page.m_pDocument->GetTilesBuilt(), 0);
    ASSERT_NE(page.Tiling("P3"), nullptr);
    // The cell paints with the next pattern, whose cell paints with the next: the chain is
    // built once, as deep as the nesting bound lets it go.
    const int64_t nChain = page.m_pDocument->GetTilesBuilt();
    // At least P3 and the pattern it paints with. The upper bound is one more than the nesting
    // depth, since the first tile is built from the page and not from inside another.
    EXPECT_GE(nChain, 2);
    EXPECT_LE(nChain, PDFDOC::kMaxNestedContentDepth + 1);
    ASSERT_NE(page.Tiling("P3"), nullptr);
    // The second lookup is answered from what was kept, so the count stands still.
    EXPECT_EQ(page.m_pDocument->GetTilesBuilt(), nChain);
    // A pattern whose tile is being built is not built again inside it.
    PDF::CObjectPtr p5 = page.Pattern("P5");
    // Sets by hand the mark that a pattern carries while its own cell is being drawn, which makes
    // the refusal testable without a nested drawing.
    page.m_pDocument->SetTileInProgress(p5.Get(), true);
    pdfa_test::CTraceCapture trace;
    EXPECT_EQ(page.Find("P5"), nullptr);
    EXPECT_TRUE(trace.Has("D", "TilingPattern", "Pattern used inside its own tile: not painted"));
    page.m_pDocument->SetTileInProgress(p5.Get(), false);
    // With the mark gone the same lookup succeeds, so the refusal must not have been remembered as
    // a result. The count checked next shows that something new was built.
    EXPECT_NE(page.Find("P5"), nullptr);
    EXPECT_GT(page.m_pDocument->GetTilesBuilt(), nChain);
}

TEST(PatternSetUp, DirectShadingPatternsKeepTheirOwnShadings) {
    // Both shadings are written inside their patterns and have no object number of their own. A
    // cache keyed by number could not tell them apart and would hand the shading of A to B.
    SPage page("/Pattern << /A << /PatternType 2 /Shading << /ShadingType 0 >> >> /B << /PatternType 2 /Shading << "
               "/ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 1 0] /Extend [true true] /Function << "
               "/FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [1 0 0] /N 1 >> >> >> /C << /PatternType 3 >> >>",
               {});
    EXPECT_EQ(page.m_pResources->GetPatternCount(), 2); // PatternType 3 is skipped
    PDF::CImageRendererResource* a = page.Find("A");
    PDF::CImageRendererResource* b = page.Find("B");
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a, b);
    EXPECT_EQ(FirstPixel(a->GetColorGenerator()), (std::vector<int>{255, 255, 128, 128, 128}));
    // Both ends of the axial shading are red and it is extended beyond its axis on both sides, so
    // the pixel is red wherever it falls.
    EXPECT_EQ(FirstPixel(b->GetColorGenerator()), (std::vector<int>{255, 255, 255, 0, 0}));
    EXPECT_EQ(page.Find("C"), nullptr);
}

TEST(PatternSetUp, ColourCache) {
    // PaintType 2: the cell is a shape without colour, and the paint that uses it has to supply
    // one.
    SPage page("/Pattern << /U 6 0 R >>",
               {contenttest::Stream("/PatternType 1 /PaintType 2 /TilingType 1 /BBox [0 0 10 10] /XStep 10 /YStep 10",
                                    "0 0 5 5 re f")});
    PDF::CImageRenderer& r = *page.m_pRenderer;
    PDFDOC::SPaint red;
    red.m_pColorSpace = page.m_doc->GetStandardColorSpace(1);
    red.m_color.m_nCount = 3;
    red.m_color.m_aComponents[0] = 1;
    EXPECT_TRUE(r.PrepareFillColor(red));
    EXPECT_TRUE(r.PrepareFillColor(red));
    // The second call with an equal paint reuses the generator, so one build is counted for two
    // calls.
    EXPECT_EQ(r.GetFillCache().m_nBuilds, 1);
    EXPECT_EQ(FirstPixel(r.GetFillCache().m_pGenerator.Get()), (std::vector<int>{255, 255, 255, 0, 0}));
    PDFDOC::SPaint blue = red;
    // A change of the components alone, in the same colour space, has to rebuild the generator.
    blue.m_color.m_aComponents[0] = 0;
    blue.m_color.m_aComponents[2] = 1;
    EXPECT_TRUE(r.PrepareFillColor(blue));
    EXPECT_EQ(r.GetFillCache().m_nBuilds, 2);
    // The stroke entry is its own.
    EXPECT_TRUE(r.PrepareStrokeColor(red));
    EXPECT_EQ(r.GetStrokeCache().m_nBuilds, 1);
    // No components, a pattern space without a pattern, or an unknown pattern: no generator.
    PDFDOC::SPaint none;
    none.m_pColorSpace = red.m_pColorSpace;
    // The colour space is set but the number of components is still 0.
    EXPECT_FALSE(r.PrepareFillColor(none));
    PDFDOC::SPaint pattern;
    pattern.m_pColorSpace = page.m_doc->GetStandardColorSpace(9);
    EXPECT_FALSE(r.PrepareFillColor(pattern));
    // Object 4 exists in the file, but the page does not list it as a pattern. Existing is not
    // enough.
    pattern.m_pPattern = page.Object(4); // not a pattern of the resources
    EXPECT_FALSE(r.PrepareFillColor(pattern));
    // An uncoloured pattern in [/Pattern /DeviceRGB] is masked with its colour.
    PDF::CObjectPtr pArray = painttest::Parse("[/Pattern /DeviceRGB]");
    PDFDOC::SPaint uncoloured = red;
    // The array names the space behind the pattern, in which the red of the paint is read.
    uncoloured.m_pColorSpace = PDF::CreateColorSpace(page.m_doc.m_pDocument.get(), pArray.Get());
    ASSERT_NE(uncoloured.m_pColorSpace, nullptr);
    uncoloured.m_pPattern = page.Pattern("U");
    EXPECT_TRUE(r.PrepareFillColor(uncoloured));
    // The colour goes through a mask made from the cell, so the generator is the masking kind, and
    // the cache also keeps the pattern's resource.
    EXPECT_NE(dynamic_cast<EREI::CMaskedColGenCpu*>(r.GetFillCache().m_pGenerator.Get()), nullptr);
    EXPECT_NE(r.GetFillCache().m_pResource, nullptr);
}

TEST(PatternSetUp, TransferTable) {
    // The first function is 1 - x. The second is -1 + 4x, below 0 up to x = 0.25 and above 1 from
    // x = 0.5, so both ends leave the valid range.
    SPage page("", {"<< /FunctionType 2 /Domain [0 1] /C0 [1] /C1 [0] /N 1 >>",
                    "<< /FunctionType 2 /Domain [0 1] /C0 [-1] /C1 [3] /N 1 >>"});
    PDF::CImageRenderer& r = *page.m_pRenderer;
    PDF::CObjectPtr inverse = page.Object(6), steep = page.Object(7), name = painttest::Parse("/Identity");
    // The table holds four runs of 256 bytes, one per function in this order, so entry v of
    // function k is at 256 * k + v. /Identity is a name and no function.
    PDF::CObject* four[4] = {inverse.Get(), steep.Get(), name.Get(), inverse.Get()};
    const unsigned char* t = r.GetTransferTable(four);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t[0], 255);
    EXPECT_EQ(t[255], 0);
    EXPECT_EQ(t[256 + 0], 0);     // −1 clamped
    EXPECT_EQ(t[256 + 255], 255); // 3 clamped
    EXPECT_EQ(t[512 + 100], 100); // no function: the identity
    // The fourth function is the inverse again: 255 - 55 = 200.
    EXPECT_EQ(t[768 + 55], 200);
    // Equal pointers show that the table was kept and not computed again.
    EXPECT_EQ(r.GetTransferTable(four), t); // the same objects: the same table
    PDF::CObject* missing[4] = {inverse.Get(), nullptr, name.Get(), inverse.Get()};
    // One missing function of the four means no table at all, not an identity run in its place.
    EXPECT_EQ(r.GetTransferTable(missing), nullptr);
    // The failed call must not spoil the next one with a complete set.
    EXPECT_NE(r.GetTransferTable(four), nullptr);
}

TEST(PatternSetUp, TransparencyTest) {
    // The test judges by what the resources list, not by what the content paints: the page content
    // is empty here, yet an alpha of 0.5 in an unused graphics state counts. An alpha below 1, a
    // blend mode other than Normal or Compatible, a soft mask, a shading or a colour-key mask make
    // the answer true.
    struct SCase {
        const char* m_szName;
        std::string m_resources;
        std::vector<std::string> m_extra; // objects 6, 7, ...
        bool m_bExpected;
    } cases[] = {
        {"nothing", "", {}, false},
        {"fill alpha", "/ExtGState << /G << /ca 0.5 >> >>", {}, true},
        {"stroke alpha", "/ExtGState << /G << /CA 0.99 >> >>", {}, true},
        {"normal blending", "/ExtGState << /G << /BM /Normal /ca 1 /SMask /None >> >>", {}, false},
        {"compatible blending", "/ExtGState << /G << /BM [/Compatible] >> >>", {}, false},
        {"multiply in an array", "/ExtGState << /G << /BM [/Multiply] >> >>", {}, true},
        {"soft mask", "/ExtGState << /G << /SMask << /S /Luminosity /G 6 0 R >> >> >>",
         {contenttest::Stream("/BBox [0 0 1 1]", "")}, true},
        {"shading resource", "/Shading << /S << /ShadingType 2 >> >>", {}, true},
        {"colour-key masked image", "/XObject << /I 6 0 R >>",
         {contenttest::Stream("/Subtype /Image /Width 1 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceGray "
                              "/Mask [0 10]",
                              "A")},
         true},
        {"plain image", "/XObject << /I 6 0 R >>",
         {contenttest::Stream("/Subtype /Image /Width 1 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceGray", "A")},
         false},
        {"form listing itself", "/XObject << /F 6 0 R >>",
         {contenttest::Stream("/Subtype /Form /BBox [0 0 1 1] /Resources << /XObject << /F 6 0 R >> >>", "/F Do")},
         false},
        {"form listing itself with transparency", "/XObject << /F 6 0 R >>",
         {contenttest::Stream("/Subtype /Form /BBox [0 0 1 1] /Resources << /XObject << /F 6 0 R /G 7 0 R >> >>",
                              "/F Do"),
          contenttest::Stream("/Subtype /Form /BBox [0 0 1 1] /Resources << /ExtGState << /A << /ca 0.2 >> >> >>",
                              "")},
         true},
        {"two forms listing each other", "/XObject << /F 6 0 R >>",
         {contenttest::Stream("/Subtype /Form /BBox [0 0 1 1] /Resources << /XObject << /G 7 0 R >> >>", ""),
          contenttest::Stream("/Subtype /Form /BBox [0 0 1 1] /Resources << /XObject << /F 6 0 R >> >>", "")},
         false},
        {"pattern listing itself", "/Pattern << /P 6 0 R >>",
         {Tiling("/BBox [0 0 1 1] /XStep 1 /YStep 1 /Resources << /Pattern << /P 6 0 R >> >>", "")}, false},
        {"pattern with transparency", "/Pattern << /P 6 0 R >>",
         {Tiling("/BBox [0 0 1 1] /XStep 1 /YStep 1 /Resources << /Pattern << /P 6 0 R >> /ExtGState << /A << /CA 0 "
                 ">> >> >>",
                 "")},
         true},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.m_szName);
        doctest::SOpened doc(contenttest::PagePdf("", c.m_resources, c.m_extra));
        ASSERT_TRUE(doc.m_bOpened);
        // A new map per row, so no answer recorded for one document is found for the next. The
        // rows whose forms or patterns list themselves also need the search to end, and to go on
        // to the other entries: a form that lists itself and a transparent one still counts as
        // transparent.
        BSE::CBasicMap memo;
        // Object 3 is the page, so the search starts at the page dictionary and not at its
        // resources.
        PDF::CObjectPtr pPage = doc->GetFile()->GetObject(3, 0);
        EXPECT_EQ(PDF::UsesTransparency(memo, pPage.Get()), c.m_bExpected);
    }
}

} // namespace

namespace {

TEST(PatternSetUp, TilesNestOnlyToTheSharedDepth) {
    SPage page("/Pattern << /P 6 0 R >>", {Tiling("/BBox [0 0 10 10] /XStep 10 /YStep 10", "0 0 5 5 re f")});
    // As deep as content may nest: the tile's content would go one deeper.
    std::vector<std::unique_ptr<PDFDOC::CNestedContentGuard>> guards;
    // Fills the nesting count up to its limit before the pattern is first looked up. The guards
    // are held by the vector, so the depth stays taken until it is cleared.
    for (int i = 0; i < PDFDOC::kMaxNestedContentDepth; ++i)
        guards.emplace_back(new PDFDOC::CNestedContentGuard);
    pdfa_test::CTraceCapture trace;
    PDF::CImageRendererResource* p = page.Find("P");
    // Unlike a pattern met inside its own tile, which gives no resource, this one gives a resource
    // without a generator. Code that uses a pattern has to check both.
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->GetColorGenerator(), nullptr);
    EXPECT_TRUE(trace.Has("D", "TilingPattern", "Pattern tiles nested too deeply: not painted"));
    guards.clear();
}

} // namespace
