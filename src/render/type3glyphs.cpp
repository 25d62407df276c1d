/*
 * Turns one Type 3 glyph procedure into a coverage raster and keeps it in the font's glyph cache,
 * under a key built from glyph name and matrix. On a cache miss the procedure's stream is read
 * three times: to measure its shape, to find out whether it is coloured, and to draw it into a
 * temporary renderer. The drawn samples are then inverted into a new cache entry. While this runs
 * the key is marked in the font, so a procedure that shows its own glyph ends instead of
 * recursing.
 */
#include <cmath>
#include <memory>

#include "base/trace.h"
#include "docmodel/charproctypeparser.h"
#include "docmodel/contentstreamparser.h"
#include "pdf/document/document.h"
#include "render/bboxcomputer.h"
#include "render/imagerenderer.h"
#include "render/rendererfonts.h"
#include "text/fonts/font.h"

namespace PDF {

namespace {

// Marks a glyph as being rendered for the guard's life.
class CGlyphInProgress {
public:
    CGlyphInProgress(CImageRendererFont& font, const std::string& key) : m_font(font), m_key(key) {
        m_font.SetGlyphInProgress(m_key, true);
    }
    ~CGlyphInProgress() { m_font.SetGlyphInProgress(m_key, false); }
    CGlyphInProgress(const CGlyphInProgress&) = delete;
    CGlyphInProgress& operator=(const CGlyphInProgress&) = delete;

private:
    CImageRendererFont& m_font;
    // Held by reference, so the key string must outlive the guard; the caller declares it first.
    const std::string& m_key;
};

// The pixel area the box covers under the matrix's linear part.
double DevicePixels(const BSE::CRect& box, const BSE::CTransformMatrix& m) {
    // All four corners are transformed because rotation or skew can make any of them the extreme
    // one.
    double aCorners[8] = {box.x1, box.y1, box.x2, box.y1, box.x1, box.y2, box.x2, box.y2};
    BSE::CTransformMatrix linear = m;
    linear.e = linear.f = 0;
    linear.TransformPoints(aCorners, 4);
    double x1 = aCorners[0], x2 = aCorners[0], y1 = aCorners[1], y2 = aCorners[1];
    for (int i = 1; i < 4; ++i) {
        x1 = std::fmin(x1, aCorners[2 * i]);
        x2 = std::fmax(x2, aCorners[2 * i]);
        y1 = std::fmin(y1, aCorners[2 * i + 1]);
        y2 = std::fmax(y2, aCorners[2 * i + 1]);
    }
    // Rounds outward and adds one pixel per axis: a 10 by 5 box at the origin, scaled by 2, gives
    // 21 * 11 = 231.
    const double area = (std::ceil(x2) - std::floor(x1) + 1) * (std::ceil(y2) - std::floor(y1) + 1);
    // A NaN would compare false against the caller's limit and pass as small, so every non-finite
    // area becomes huge.
    return std::isfinite(area) ? area : HUGE_VAL;
}

} // namespace

// Returns 0 on failure. A return of 1 with a null pEntry means there is no cached raster to use,
// as for a missing procedure, an empty shape or an oversized glyph.
int RenderType3Glyph(STextRun& run, const SGlyphCacheEntry*& pEntry, const char* szGlyphName,
                     PDF::CObject* pResources, const BSE::CTransformMatrix& glyphMatrix) {
    pEntry = nullptr;
    CImageRendererFont* pFont = run.m_pFont;
    CImageRenderer* pRenderer = run.m_pRenderer;
    CImageRendererDocument* pRendererDocument = pRenderer != nullptr ? pRenderer->GetDocument() : nullptr;
    CDocument* pDocument = pRendererDocument != nullptr ? pRendererDocument->GetDocument() : nullptr;
    if (pFont == nullptr || pFont->m_pFont == nullptr || szGlyphName == nullptr || pDocument == nullptr)
        return 0;
    const std::string key = CImageRendererFont::GlyphKey(szGlyphName, glyphMatrix);
    if (const SGlyphCacheEntry* pCached = pFont->FindGlyph(key)) {
        pEntry = pCached;
        return 1;
    }
    // 1. The procedure.
    BSE::CObjectPtr<IByteStream> pProcedure = pFont->m_pFont->GetCharProc(szGlyphName);
    if (pProcedure.IsNull())
        return 1;
    if (!pProcedure->IsValid())
        return 0;
    // The key depends on the matrix, so nesting under changing matrices can get past this test;
    // the depth bound below ends such chains.
    if (pFont->IsGlyphInProgress(key)) {
        BSE_TRACE("D", kRendererFontComponent,
                  "Type 3 glyph %s shown inside its own procedure: not rendered again", szGlyphName);
        return 1;
    }
    // A chain of glyph procedures (and forms) at the shared nesting bound: the procedure could not
    // be parsed, so nothing is rendered or cached for it.
    if (PDFDOC::CNestedContentGuard::GetDepth() >= PDFDOC::kMaxNestedContentDepth) {
        BSE_TRACE("D", kRendererFontComponent, "Type 3 glyph %s at the content nesting bound: not rendered",
                  szGlyphName);
        return 1;
    }
    // Set only after the early exits above, and cleared on every return from here on.
    CGlyphInProgress guard(*pFont, key);
    // 2. Measure.
    CType3ShapeComputer computer(pRendererDocument);
    pProcedure->Reset();
    {
        // Measured under the identity matrix, so the box stays in glyph space and glyphMatrix is
        // applied to it only later.
        PDFDOC::CContentStreamParser parser(pDocument, pProcedure.Get(), pResources, nullptr, true,
                                            BSE::CTransformMatrix());
        parser.Parse(&computer, 6);
    }
    BSE::CRect box;
    double dWidth = 0;
    bool bHasShape = false;
    computer.GetGlyphShape(box, dWidth, bHasShape, pProcedure.Get());
    if (!bHasShape)
        return 1;
    if (DevicePixels(box, glyphMatrix) > static_cast<double>(kMaxCachedGlyphPixels)) {
        BSE_TRACE("D", kRendererFontComponent, "Type 3 glyph %s above %lld pixels: not cached", szGlyphName,
                  static_cast<long long>(kMaxCachedGlyphPixels));
        return 1;
    }
    // 3. The raster.
    BSE::CObjectPtr<CImageRenderer> pGlyph;
    CreateImageRenderer(pGlyph, pRendererDocument, pDocument->GetStandardColorSpace(0), box, glyphMatrix, 0,
                        1, 1, 1, 0, 0, nullptr, 0, 0);
    REN::CTransparentSurface* pSurface = pGlyph.Get() != nullptr ? pGlyph->GetSurface() : nullptr;
    if (pSurface == nullptr || pSurface->GetData() == nullptr)
        return 0;
    pGlyph->SaveState();
    // 4. Coloured or not, then the procedure into the raster.
    bool bColoured = false;
    {
        // The width and box found here are discarded; only the colour flag is used.
        double dW = 0, aBox[4] = {0, 0, 0, 0};
        pProcedure->Reset();
        PDFDOC::CCharProcTypeParser analyzer(pDocument, pProcedure.Get());
        // A failed analysis may already have set the flag, so it is forced back to uncoloured.
        if (!analyzer.Analyze(bColoured, dW, aBox, 0))
            bColoured = false;
    }
    if (!bColoured)
        pGlyph->SetUncoloredGlyph(true);
    {
        BSE::CObjectPtr<CImageRendererResources> pWrapper(new CImageRendererResources(pResources));
        pGlyph->SetResources(pWrapper.Get());
        pProcedure->Reset();
        PDFDOC::CContentStreamParser parser(pDocument, pProcedure.Get(), pResources, nullptr, bColoured,
                                            pGlyph->GetTop().m_matrix);
        // Images of an uncoloured glyph are painted as its shape.
        parser.Parse(pGlyph.Get(), PDFDOC::CContentStreamParser::eFreshTextState |
                                       PDFDOC::CContentStreamParser::eShapeImages);
        // pGlyph outlives this block but pWrapper does not, so the resources are detached first.
        pGlyph->SetResources(nullptr);
    }
    // 5. The entry: coverage from the gray samples.
    const int w = pSurface->GetWidth(), h = pSurface->GetHeight();
    std::unique_ptr<SGlyphCacheEntry> pNew(new SGlyphCacheEntry());
    pNew->m_dOriginX = pGlyph->GetBaseMatrix().e;
    pNew->m_dOriginY = pGlyph->GetBaseMatrix().f;
    pNew->m_box = box;
    pNew->m_pSurface.reset(new REN::CSurface(nullptr, nullptr, w, h, 1));
    if (pNew->m_pSurface->GetData() == nullptr)
        return 0;
    // The two surfaces can differ in bytes per pixel, so each is stepped by its own sample size.
    const int nSample = pSurface->GetSampleSize();
    const int nTarget = pNew->m_pSurface->GetSampleSize();
    for (int y = 0; y < h; ++y) {
        const unsigned char* pIn = pSurface->GetRow(y);
        unsigned char* pOut = pNew->m_pSurface->GetRow(y);
        // Inverts the sample: 0 becomes full coverage 255, 200 becomes 55, and 255 becomes 0.
        for (int x = 0; x < w; ++x)
            pOut[static_cast<std::size_t>(x) * nTarget] =
                static_cast<unsigned char>(255 - pIn[static_cast<std::size_t>(x) * nSample + 2]);
    }
    // 6. Into the cache (after rendering).
    if (!pFont->InsertGlyph(key, pNew.release()))
        return 1;
    // Ownership was released to the insert call, so the entry is fetched from the cache again, as
    // on a hit.
    pEntry = pFont->FindGlyph(key);
    return 1;
}

} // namespace PDF
