// The image renderer: the factory's placement, size and side limit, the device graphics-state
// stack with paired refused saves, the device-pixel factor, clips from rectangles, paths and
// text, anti-aliasing from the parameters, and content run through Render.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "../pdf/content/content_test_util.h"
#include "base/trace.h"
#include "pdf/document/page.h"
#include "render/imagerenderer.h"

namespace {

using BSE::CObjectPtr;
using BSE::CRect;
using BSE::CTransformMatrix;
using PDF::CImageRenderer;

// Sets up what a renderer needs without opening a PDF. The parameters are declared before the
// document that takes a pointer to them, so they are built first and destroyed last. The fixture
// has to outlive the renderers it creates, so the tests declare it first.
struct SFixture {
    PDF::CImageRendererParams m_params;
    PDF::CImageRendererDocument m_document{nullptr, &m_params};

    // A w and h of 0 let the factory derive the raster size from the box under the matrix; other
    // values set it.
    CObjectPtr<CImageRenderer> Create(const CRect& box, const CTransformMatrix& m, uint32_t nPlacement, int w = 0,
                                      int h = 0) {
        CObjectPtr<CImageRenderer> p;
        PDF::CreateImageRenderer(p, &m_document, nullptr, box, m, 0, 1, 0, nPlacement, w, h, nullptr, 0, 0);
        return p;
    }
};

CRect ClipBox(const CImageRenderer& r) {
    CRect box;
    r.GetTop().m_clip.GetBoundingBox(box);
    return box;
}

TEST(ImageRenderer, FactoryPlacementAndSize) {
    // In mode 0 the box 0 to 100 under × 2 + 10.5 spans 10.5 to 210.5, widened to the whole pixels
    // 10 to 211: 201 wide, with 0.5 left over as m_e. A span of -3.5 to 10 is cut at 0 in mode 0,
    // giving 10, and kept from -4 in mode 2, giving 14. Mode 1 drops the translation of 100 and
    // moves the box corner (5, 5) to the origin.
    struct SCase {
        const char* m_szName;
        CRect m_box;
        CTransformMatrix m_matrix;
        uint32_t m_nPlacement;
        int m_nWidth, m_nHeight;
        int m_nRasterWidth, m_nRasterHeight;
        double m_e, m_f;
    } cases[] = {
        {"mode 0", {0, 0, 100, 50}, {2, 0, 0, 2, 10.5, 20}, 0, 0, 0, 201, 100, 0.5, 0},
        {"mode 0 clamps negative bounds", {-3.5, 0, 10, 10}, {1, 0, 0, 1, 0, 0}, 0, 0, 0, 10, 10, 0, 0},
        {"mode 2 rounds the shift", {-3.5, 0, 10, 10}, {1, 0, 0, 1, 0, 0}, 2, 0, 0, 14, 10, 3, 0},
        {"mode 1 replaces the translation", {5, 5, 15, 25}, {1, 0, 0, 1, 100, 100}, 1, 0, 0, 10, 20, -5, -5},
        {"explicit size", {0, 0, 100, 100}, {1, 0, 0, 1, 0, 0}, 0, 40, 30, 40, 30, 0, 0},
        {"side limit", {0, 0, 100, 100}, {1, 0, 0, 1, 0.5, 0.25}, 0, 20000, 10000, 16384, 8192, 0.5, 0.25},
    };
    // In the side limit case 20000 comes down to 16384, a factor of 0.8192, and the same factor
    // takes 10000 to 8192. The translation of 0.5 and 0.25 is not scaled.
    SFixture f;
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.m_szName);
        CObjectPtr<CImageRenderer> r = f.Create(c.m_box, c.m_matrix, c.m_nPlacement, c.m_nWidth, c.m_nHeight);
        ASSERT_NE(r.Get(), nullptr);
        ASSERT_NE(r->GetSurface(), nullptr);
        EXPECT_EQ(r->GetSurface()->GetWidth(), c.m_nRasterWidth);
        EXPECT_EQ(r->GetSurface()->GetHeight(), c.m_nRasterHeight);
        EXPECT_DOUBLE_EQ(r->GetBaseMatrix().e, c.m_e);
        EXPECT_DOUBLE_EQ(r->GetBaseMatrix().f, c.m_f);
        const CRect clip = ClipBox(*r);
        EXPECT_EQ(clip.x2, c.m_nRasterWidth);
        EXPECT_EQ(clip.y2, c.m_nRasterHeight);
    }
    // The side limit scales the linear part by 0.8192.
    CObjectPtr<CImageRenderer> r = f.Create({0, 0, 100, 100}, {2, 0, 0, 3, 7, 9}, 0, 20000, 10000);
    EXPECT_DOUBLE_EQ(r->GetBaseMatrix().a, 2 * 0.8192);
    EXPECT_DOUBLE_EQ(r->GetBaseMatrix().d, 3 * 0.8192);
}

TEST(ImageRenderer, DegenerateBoxGivesAnEmptyRaster) {
    SFixture f;
    for (const CRect& box : {CRect(5, 0, 5, 10), CRect(0, 3, 10, 3)}) {
        // A box without width or height still yields a renderer and a surface object, but one that
        // holds no pixels, and its empty clip lets nothing paint.
        CObjectPtr<CImageRenderer> r = f.Create(box, {2, 0, 0, 2, 1, 1}, 0);
        ASSERT_NE(r.Get(), nullptr);
        EXPECT_EQ(r->GetSurface()->GetData(), nullptr);
        EXPECT_TRUE(r->GetTop().m_matrix.IsIdentity());
        EXPECT_TRUE(r->GetTop().m_clip.IsEmpty());
    }
    // A matrix that maps the box to no number.
    CObjectPtr<CImageRenderer> r = f.Create({0, 0, 10, 10}, {1e308, 0, 0, 1e308, 1e308, 0}, 0);
    // 1e308 × 10 exceeds the largest double and becomes infinite, so no raster size can be
    // derived.
    EXPECT_EQ(r->GetSurface()->GetData(), nullptr);
}

// A file that cannot be opened gives empty text, so the counts taken from it are 0 and the
// expectations fail.
std::string ReadTrace(const std::string& path) {
    std::ifstream in(path);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1))
        ++n;
    return n;
}

TEST(ImageRenderer, StackPairsRefusedSaves) {
    const std::string trace = testing::TempDir() + "render_stack_trace.csv";
    // A file left by an earlier run could add to the counts below. The variable is set before
    // Reconfigure so that the tracer takes it up.
    std::remove(trace.c_str());
    setenv("PDF_TRACE_OUTPUT", trace.c_str(), 1);
    BSE::CTracer::Reconfigure();
    SFixture f;
    CObjectPtr<CImageRenderer> r = f.Create({0, 0, 10, 10}, {}, 0);
    r->SaveState(); // the caller's own save
    r->ConcatMatrix({1, 0, 0, 1, 5, 5});
    for (int i = 0; i < 1000; ++i) {
        r->SaveState();
        r->ConcatMatrix({1, 0, 0, 1, 1, 0});
    }
    // The stack has entries 0 to 99. The caller's save took entry 1, 98 saves of the loop fill it
    // up to 99, and the other 1000 - 98 = 902 are counted as refused.
    EXPECT_EQ(r->GetTopIndex(), 99);
    EXPECT_EQ(r->GetRefusedSaves(), 902);
    EXPECT_EQ(r->GetUnsupportedFeatures(), PDF::eUnsupportedSaveNesting);
    // The restores first use up the 902 refused saves and then pop 98 entries, back to entry 1
    // with its shift of 5. Without that count, early restores would pop states still in use.
    for (int i = 0; i < 1000; ++i)
        r->RestoreState();
    // Every restore matched its save: the page set-up made after the first save survives.
    EXPECT_EQ(r->GetTopIndex(), 1);
    EXPECT_EQ(r->GetRefusedSaves(), 0);
    EXPECT_EQ(r->GetTop().m_matrix.e, 5);
    r->RestoreState(); // never pops entry 1
    EXPECT_EQ(r->GetTopIndex(), 1);
    unsetenv("PDF_TRACE_OUTPUT");
    BSE::CTracer::Reconfigure();
    const std::string text = ReadTrace(trace);
    EXPECT_EQ(Count(text, "Renderer GS Stack overflow."), 902u);
    EXPECT_EQ(Count(text, "Renderer GS Stack underflow."), 1u);
    EXPECT_NE(text.find("PDF Renderer"), std::string::npos);
}

TEST(ImageRenderer, SavesCopyAndRestoresDropTheClip) {
    SFixture f;
    CObjectPtr<CImageRenderer> r = f.Create({0, 0, 100, 100}, {}, 0);
    r->SaveState();
    // The second save is needed: RestoreState does not pop entry 1, so after a single save the
    // clip would stay.
    r->SaveState();
    r->ClipToRectangle({10, 10, 20, 30});
    CRect clip = ClipBox(*r);
    EXPECT_EQ(clip.x1, 10);
    EXPECT_EQ(clip.y2, 30);
    EXPECT_TRUE(r->GetTop().m_bClipIsRectangle);
    r->RestoreState();
    clip = ClipBox(*r);
    EXPECT_EQ(clip.x1, 0);
    EXPECT_EQ(clip.x2, 100);
}

TEST(ImageRenderer, DevicePixelFactor) {
    SFixture f;
    CObjectPtr<CImageRenderer> r = f.Create({0, 0, 10, 10}, {}, 0);
    // Scaling by 2 makes a device pixel half a unit. The next matrix multiplies onto the first,
    // giving 2 across and 2 × 4 = 8 down, so the smaller of 1/2 and 1/8 is taken.
    EXPECT_DOUBLE_EQ(r->Concat({2, 0, 0, 2, 0, 0}), 0.5);
    EXPECT_DOUBLE_EQ(r->GetTop().m_dDevicePixelFactor, 0.5);
    EXPECT_DOUBLE_EQ(r->Concat({1, 0, 0, 4, 3, 3}), 0.125); // min of 0.5 and 0.125
    // A singular matrix keeps the renderer working: the factor comes from the matrix itself.
    CObjectPtr<CImageRenderer> s = f.Create({0, 0, 10, 10}, {}, 0);
    EXPECT_DOUBLE_EQ(s->Concat({0, 0, 0, 0, 0, 0}), 0);
}

TEST(ImageRenderer, TextClip) {
    SFixture f;
    CObjectPtr<CImageRenderer> r = f.Create({0, 0, 100, 100}, {}, 0);
    r->SaveState();
    // Without a pending clip the collected outlines are only dropped.
    r->BeginText(true);
    // A rectangle in the current path plays the part of glyph outlines; EndText empties the path
    // with or without a pending clip.
    r->GetCurrentPath().AddRectangle(CRect(5, 5, 15, 15));
    r->EndText();
    EXPECT_TRUE(r->GetCurrentPath().IsEmpty());
    EXPECT_EQ(ClipBox(*r).x2, 100);
    // With it the clip becomes the outlines; the flag stays until the next BeginText.
    r->BeginText(true);
    r->SetTextClipPending(true);
    r->GetCurrentPath().AddRectangle(CRect(5, 5, 15, 15));
    r->EndText();
    EXPECT_TRUE(r->GetCurrentPath().IsEmpty());
    EXPECT_TRUE(r->IsTextClipPending());
    const CRect clip = ClipBox(*r);
    EXPECT_EQ(clip.x1, 5);
    EXPECT_EQ(clip.x2, 15);
    r->BeginText(false);
    EXPECT_FALSE(r->IsTextClipPending());
}

TEST(ImageRenderer, AntiAliasingFollowsTheParameters) {
    for (uint32_t flags : {0u, 1u}) {
        SFixture f;
        f.m_params.SetRenderFlags(flags);
        CObjectPtr<CImageRenderer> r = f.Create({0, 0, 10, 10}, {}, 0);
        EXPECT_EQ(r->GetEngineSurface()->GetAntiAliasing(), flags ? 0 : 1);
    }
}

TEST(ImageRenderer, FontsAreNotAvailableAndNeverStale) {
    SFixture f;
    CObjectPtr<CImageRenderer> r = f.Create({0, 0, 10, 10}, {}, 0);
    EXPECT_EQ(r->GetFont(nullptr, 12), nullptr);
    // The address is not a font's, so the test relies on GetFont answering null without reading
    // through the pointer.
    EXPECT_EQ(r->GetFont(reinterpret_cast<PDF::CFont*>(&f), 12), nullptr);
    EXPECT_EQ(r->GetPaintContext().m_pFont, nullptr);
}

TEST(ImageRenderer, ResourcesRebuildTheContext) {
    SFixture f;
    CObjectPtr<CImageRenderer> r = f.Create({0, 0, 10, 10}, {}, 0);
    r->SaveState();
    r->ConcatMatrix({3, 0, 0, 3, 0, 0});
    CObjectPtr<PDF::CImageRendererResources> res(new PDF::CImageRendererResources(nullptr));
    r->SetResources(res.Get());
    EXPECT_EQ(r->GetResources(), res.Get());
    // The scale of 3 set before SetResources has to reappear here: the new context takes its
    // matrix from the current graphics state.
    EXPECT_EQ(r->GetPaintContext().m_matrix.a, 3);
    EXPECT_EQ(r->GetPaintContext().m_pResources.Get(), res.Get());
    r->SetResources(nullptr);
    EXPECT_EQ(r->GetResources(), nullptr);
}

TEST(ImageRenderer, RenderRunsContent) {
    // The nesting goes far past the renderer's 100 stack entries, but each q has its Q, so the
    // drawing after them starts from the initial state.
    std::string content;
    for (int i = 0; i < 1000; ++i)
        content += "q ";
    for (int i = 0; i < 1000; ++i)
        content += "Q ";
    // Under the scale of 2 the rectangle from 10 to 30 becomes the clip from 20 to 60 checked
    // below.
    content += "2 0 0 2 0 0 cm 10 10 20 20 re W n 0 0 m 50 50 l S BT /F1 12 Tf (x) Tj ET";
    doctest::SOpened doc(contenttest::PagePdf(content, ""));
    ASSERT_TRUE(doc.m_bOpened);
    PDF::CImageRendererParams params;
    PDF::CImageRendererDocument document(doc.m_pDocument.get(), &params);
    CObjectPtr<CImageRenderer> r;
    PDF::CreateImageRenderer(r, &document, doc->GetStandardColorSpace(1), {0, 0, 200, 200}, {}, 0, 1, 0, 0, 0, 0,
                             nullptr, 0, 0);
    ASSERT_NE(r->GetSurface()->GetData(), nullptr);
    // Makes entry 1 the state the content starts from, the one RestoreState never pops, so index 1
    // is expected again after Render.
    r->SaveState();
    PDF::CPage page = doc->GetPage(1);
    CObjectPtr<PDF::IByteStream> pContents = page.GetContents();
    ASSERT_NE(pContents.Get(), nullptr);
    EXPECT_TRUE(r->Render(pContents.Get(), page.GetResourcesDict().Get()));
    // The parser pairs its own saves; the page's clip reached the renderer's stack.
    EXPECT_EQ(r->GetTopIndex(), 1);
    const CRect clip = ClipBox(*r);
    EXPECT_EQ(clip.x1, 20);
    EXPECT_EQ(clip.x2, 60);
    r->FlattenOntoWhite();
    // Row 0 lies outside the clip, so the content painted nothing there and flattening leaves it
    // white.
    EXPECT_EQ(r->GetSurface()->GetRow(0)[2], 255);
    // Detaching hands the surface to the caller, who has to delete it; the renderer has none
    // afterwards.
    REN::CTransparentSurface* pDetached = r->DetachSurface();
    EXPECT_NE(pDetached, nullptr);
    EXPECT_EQ(r->GetSurface(), nullptr);
    delete pDetached;
}

} // namespace
