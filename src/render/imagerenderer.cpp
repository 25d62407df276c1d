/*
 * Keeps the state a page's content is painted with and owns the raster it is painted on.
 * CreateImageRenderer places a box in device space, fixes the raster size and builds the renderer.
 * Render then feeds a content stream to it through the parser, with the given resources installed
 * for that time. The graphics state stack holds matrix and clip per level, and the paint context
 * repeats the current matrix, so the methods that change the top level's matrix update both. The
 * raster is reached directly and through an engine surface built on it, which has to go before the
 * raster does.
 */
#include "render/imagerenderer.h"

#include <algorithm>
#include <cmath>

#include "base/trace.h"
#include "colour/pdfcolorspace.h"
#include "docmodel/contentstreamparser.h"
#include "pdf/document/document.h"
#include "render/engine/clip.h"
#include "render/patterns.h"
#include "render/spangenerators.h"

namespace PDF {

namespace {

constexpr const char* kComponent = "PDF Renderer";
// A box with a side shorter than this counts as empty.
constexpr double kDegenerate = 1e-15;

DOC::IColorSpace* Interface(CColorSpace* p) { return CColorSpace::AsInterface(p); }

} // namespace

// Clears the clip before copying, because a reused level may still hold an older one. For the same
// reason a state must not be copied onto itself: its clip would be lost.
void SRendererGraphicsState::CopyFrom(const SRendererGraphicsState& other) {
    m_matrix = other.m_matrix;
    m_dDevicePixelFactor = other.m_dDevicePixelFactor;
    m_clip.Clear();
    for (int i = 0; i < other.m_clip.GetCount(); ++i)
        m_clip.AddVertex(other.m_clip.GetData()[i]);
    m_bClipIsRectangle = other.m_bClipIsRectangle;
    m_bClipEvenOdd = other.m_bClipEvenOdd;
}

// Measures a device pixel in the units before the matrix, as the smaller of its two extents. A
// scale of 2 by 4 has the inverse 0.5 by 0.25 and gives 0.25.
double CImageRenderer::DevicePixelFactor(const BSE::CTransformMatrix& m) {
    BSE::CTransformMatrix inverse = m;
    inverse.Invert(); // a singular matrix stays as it is
    return std::fmin(std::fmax(std::fabs(inverse.a), std::fabs(inverse.c)),
                     std::fmax(std::fabs(inverse.b), std::fabs(inverse.d)));
}

// Takes ownership of the backdrop, including when construction fails. A raster without width or
// height gets no matrix, clip or anti-aliasing setting on its first level.
CImageRenderer::CImageRenderer(CImageRendererDocument* pDocument, CColorSpace* pColorSpace,
                               const BSE::CTransformMatrix& matrix, int nNonIsolated, int nNonKnockout, int nOpaque,
                               int nWidth, int nHeight, REN::CTransparentSurface* pBackdrop)
    : m_pColorSpace(pColorSpace), m_baseMatrix(matrix), m_pDocument(pDocument) {
    REN::CColorTransformCache* pCache = pDocument ? pDocument->GetColorTransformCache() : nullptr;
    try {
        m_pSurface = new REN::CTransparentSurface(pCache, nNonIsolated, nNonKnockout, nOpaque, Interface(pColorSpace),
                                                  nWidth, nHeight, 0);
        REN::CTransparentSurface* pOwnedBackdrop = pBackdrop;
        // Cleared before the call so that the handler below does not delete it a second time. If
        // creating the raster throws earlier, the pointer is still set and the handler frees it.
        pBackdrop = nullptr; // the engine surface function takes it over (or deletes it)
        m_pEngineSurface = EREI::CreateTransparentSurface(EREI::eSurfaceCpu, m_pSurface, nullptr, 1, nOpaque, 1.0,
                                                          nullptr, 0, 1, nNonIsolated, nNonKnockout, pOwnedBackdrop);
    } catch (...) {
        delete pBackdrop;
        // The engine surface refers to the raster, so it is let go first.
        m_pEngineSurface = nullptr;
        delete m_pSurface;
        m_pSurface = nullptr;
        throw;
    }
    m_context.m_nMode = m_nPaintingMode;
    m_context.m_pSurface = m_pEngineSurface;
    if (nWidth != 0 && nHeight != 0) {
        SRendererGraphicsState& first = m_aStack[0];
        first.m_matrix = matrix;
        first.m_dDevicePixelFactor = DevicePixelFactor(matrix);
        first.m_clip.AddRectangle(BSE::CRect(0, 0, nWidth, nHeight));
        first.m_bClipIsRectangle = true;
        const CImageRendererParams* pParams = pDocument ? pDocument->GetParams() : nullptr;
        // Anti-aliasing is on unless the parameters switch it off; without parameters it stays on.
        const bool bAntiAliasing = !pParams || (pParams->GetRenderFlags() & eRenderNoAntiAliasing) == 0;
        if (m_pEngineSurface.Get())
            m_pEngineSurface->SetAntiAliasing(bAntiAliasing ? 1 : 0);
    }
    m_context.m_matrix = m_aStack[0].m_matrix;
}

// Order matters: caches, context and soft mask are dropped while the engine surface still exists,
// then the engine surface, and the raster under it last.
CImageRenderer::~CImageRenderer() {
    m_fillCache = SColorCacheEntry();
    m_strokeCache = SColorCacheEntry();
    m_context = SImageRendererPaintContext();
    m_pResources = nullptr;
    m_currentPath.Clear();
    for (int i = kStackDepth - 1; i >= 0; --i)
        m_aStack[i].m_clip.Clear();
    m_pSoftMask = nullptr;
    m_pEngineSurface = nullptr;
    delete m_pFillTile;
    delete m_pStrokeTile;
    delete m_pSurface;
}

// Pushes a copy of the top level. The context's matrix needs no update, as the new level has the
// same one.
void CImageRenderer::SaveState() {
    if (m_pTop == m_aStack + kStackDepth - 1) {
        BSE_TRACE("E", kComponent, "Renderer GS Stack overflow.");
        m_nUnsupportedFeatures |= eUnsupportedSaveNesting;
        // The matching restore must not pop a level this save did not push.
        ++m_nRefusedSaves;
        return;
    }
    (m_pTop + 1)->CopyFrom(*m_pTop);
    ++m_pTop;
}

void CImageRenderer::RestoreState() {
    // Restores pair up with the refused saves first: after two refused saves the next two restores
    // just count down and leave the level alone.
    if (m_nRefusedSaves > 0) {
        --m_nRefusedSaves;
        return;
    }
    // Popping works from index 2 upwards; at index 0 or 1 the call is reported and ignored.
    if (m_pTop <= m_aStack + 1) {
        BSE_TRACE("E", kComponent, "Renderer GS Stack underflow.");
        return;
    }
    m_pTop->m_clip.Clear();
    m_pTop->m_bClipIsRectangle = false;
    --m_pTop;
    m_context.m_matrix = m_pTop->m_matrix;
}

// Jumps to a level regardless of saves still open, so the count of refused saves no longer applies
// and is cleared. An index outside the stack changes nothing.
void CImageRenderer::SetTopIndex(int nIndex) {
    if (nIndex < 0 || nIndex >= kStackDepth)
        return;
    m_pTop = m_aStack + nIndex;
    m_nRefusedSaves = 0;
    m_context.m_matrix = m_pTop->m_matrix;
}

// The pixel factor depends on the matrix and is derived anew with each change; both are kept per
// level, so a restore brings them back together.
double CImageRenderer::Concat(const BSE::CTransformMatrix& m) {
    m_pTop->m_matrix.Multiply(m);
    m_pTop->m_dDevicePixelFactor = DevicePixelFactor(m_pTop->m_matrix);
    m_context.m_matrix = m_pTop->m_matrix;
    return m_pTop->m_dDevicePixelFactor;
}

void CImageRenderer::ConcatMatrix(const BSE::CTransformMatrix& m) { Concat(m); }

void CImageRenderer::IntersectClip(REN::IVertexSource& path, bool bEvenOdd) {
    // The clip is an input of the intersection, so the result is collected apart and assigned
    // afterwards.
    REN::CPathStream result;
    unsigned char nEvenOdd = 0;
    REN::CPathIntersector intersector;
    intersector.Intersect(path, bEvenOdd, m_pTop->m_clip, m_pTop->m_bClipEvenOdd, result, 0, nEvenOdd);
    m_pTop->m_clip.Assign(&result);
    // The result may need another fill rule than the two inputs had, and whether it is a rectangle
    // is determined afresh from its outline.
    m_pTop->m_bClipEvenOdd = nEvenOdd != 0;
    m_pTop->m_bClipIsRectangle = m_pTop->m_clip.IsRectangle();
}

// Builds the rectangle as a closed path and passes it to PaintPath with unset paints, instead of
// calling IntersectClip itself.
void CImageRenderer::ClipToRectangle(const BSE::CRect& rect) {
    BSE::CPath path;
    path.MoveTo(rect.x1, rect.y1);
    path.LineTo(rect.x2, rect.y1);
    path.LineTo(rect.x2, rect.y2);
    path.LineTo(rect.x1, rect.y2);
    path.ClosePath();
    PDF::CResources resources;
    PDFDOC::SPaint none;
    PDFDOC::SLineStyle line;
    PDFDOC::SRenderingParams params;
    PaintPath(resources, path, none, false, none, line, true, false, params, 1.0 / 256, 0);
}

void CImageRenderer::BeginText(bool) { m_bTextClipPending = false; }

// The path gathered for text clipping is applied once, at the end of the text object. Intersecting
// glyph by glyph would leave just what the glyphs have in common, usually nothing. The path is
// emptied in either case, so nothing carries over to the next text object.
void CImageRenderer::EndText() {
    if (m_bTextClipPending) {
        m_currentPath.Rewind();
        IntersectClip(m_currentPath, false);
    }
    m_currentPath.Clear();
}

// Builds a new paint context that keeps painting mode, surface and matrix but drops font and
// colour generators. Install is called last, when the renderer already holds the new context and
// pointer.
void CImageRenderer::SetResources(CImageRendererResources* pResources) {
    m_pResources = pResources;
    SImageRendererPaintContext fresh;
    fresh.m_nMode = m_nPaintingMode;
    fresh.m_pSurface = m_pEngineSurface;
    fresh.m_pResources = m_pResources;
    fresh.m_matrix = m_pTop->m_matrix;
    // The colour generators are made per colour (PrepareFillColor, PrepareStrokeColor, which
    // put theirs into the context): the cache starts afresh with the new resources.
    m_fillCache = SColorCacheEntry();
    m_strokeCache = SColorCacheEntry();
    // The default colours of a content stream: black for fill and stroke.
    CDocument* pDocument = m_pDocument ? m_pDocument->GetDocument() : nullptr;
    EREI::IColGenFactory* pFactory = m_pEngineSurface.Get() ? m_pEngineSurface->GetColGenFactory() : nullptr;
    if (pDocument && pFactory) {
        DOC::CColorValue black;
        black.m_nCount = 1;
        fresh.m_pFillGenerator = pFactory->CreateSolid(black, Interface(pDocument->GetStandardColorSpace(0)));
        // Fill and stroke start with the same colour and share one generator.
        fresh.m_pStrokeGenerator = fresh.m_pFillGenerator;
    }
    m_context = fresh;
    if (m_pResources.Get())
        m_pResources->Install(*this);
}

CImageRendererFont* CImageRenderer::GetFont(CFont* pFont, double dSize) {
    if (!pFont) {
        m_context.m_pFont = nullptr;
        m_context.m_dFontSize = 0;
        m_context.m_pRendererFont = nullptr;
        return nullptr;
    }
    // The same font at the same size is answered from the context. A change of size alone passes
    // through the document's lookup again.
    if (m_context.m_pFont == pFont && m_context.m_dFontSize == dSize && m_context.m_pRendererFont)
        return m_context.m_pRendererFont;
    CImageRendererFont* pRendererFont = m_pDocument ? m_pDocument->FindOrCreateFont(pFont) : nullptr;
    // A failed lookup forgets the previous font rather than painting with it.
    m_context.m_pFont = pRendererFont ? pFont : nullptr;
    m_context.m_dFontSize = pRendererFont ? dSize : 0;
    m_context.m_pRendererFont = pRendererFont;
    return pRendererFont;
}

// Calls may nest: the previous resources are held by a counted pointer and put back whether or not
// parsing succeeded. Putting them back goes through SetResources, so font and colours start from
// their defaults afterwards rather than from their earlier values.
bool CImageRenderer::Render(PDF::IByteStream* pContent, PDF::CObject* pResources) {
    if (!pContent || !m_pDocument || !m_pDocument->GetDocument())
        return false;
    BSE::CObjectPtr<CImageRendererResources> pWrapper(new CImageRendererResources(pResources));
    BSE::CObjectPtr<CImageRendererResources> pPrevious = m_pResources;
    SetResources(pWrapper.Get());
    PDFDOC::CContentStreamParser parser(m_pDocument->GetDocument(), pContent, pResources, nullptr, true,
                                        m_pTop->m_matrix);
    const bool bDone = parser.Parse(this, 0);
    SetResources(pPrevious.Get());
    return bDone;
}

// Hands the raster to the caller, who then owns it. The references to the engine surface are
// dropped first, and with the member null the destructor has nothing left to delete. GetImage
// answers false from then on.
REN::CTransparentSurface* CImageRenderer::DetachSurface() {
    REN::CTransparentSurface* p = m_pSurface;
    m_context.m_pSurface = nullptr;
    m_pEngineSurface = nullptr;
    m_pSurface = nullptr;
    return p;
}

void CImageRenderer::SetAntiAliasing(bool bOn) {
    if (m_pEngineSurface.Get())
        m_pEngineSurface->SetAntiAliasing(bOn ? 1 : 0);
}

namespace {
// Gives null for a null pointer or another kind of surface, in which case the methods below do
// nothing.
EREI::ITransparentSurface* Transparent(EREI::ISurface* p) { return dynamic_cast<EREI::ITransparentSurface*>(p); }
} // namespace

void CImageRenderer::SetOpaque(int nOpaque) {
    if (EREI::ITransparentSurface* p = Transparent(m_pEngineSurface.Get()))
        p->SetOpaque(nOpaque);
}

void CImageRenderer::FillBackground(const REN::CDeviceColor& color) {
    if (EREI::ITransparentSurface* p = Transparent(m_pEngineSurface.Get()))
        p->FillColor(color);
}

void CImageRenderer::FlattenOntoWhite(bool bRowByRow) {
    // The raster behind the engine surface composes the rows of a deferred flattening.
    m_bFlattenPending = bRowByRow && m_pSurface && Transparent(m_pEngineSurface.Get());
    if (m_bFlattenPending)
        return;
    if (EREI::ITransparentSurface* p = Transparent(m_pEngineSurface.Get()))
        p->CompositeOnWhite();
}

void CImageRenderer::RemoveBackdrop() {
    if (EREI::ITransparentSurface* p = Transparent(m_pEngineSurface.Get()))
        p->RemoveBackdrop();
}

// Placement 0 keeps the matrix's translation and cuts the box at the device origin, 1 ignores the
// translation, and other values round the edges to the nearest pixel instead of outwards. In each
// case the box's lower corner is moved to the raster's origin.
void CreateImageRenderer(BSE::CObjectPtr<CImageRenderer>& pRenderer, CImageRendererDocument* pDocument,
                         CColorSpace* pColorSpace, const BSE::CRect& box, const BSE::CTransformMatrix& matrix,
                         int nNonIsolated, int nNonKnockout, int nOpaque, uint32_t nPlacement, int nWidth,
                         int nHeight, REN::CSurface* pBackdrop, int nBackdropX, int nBackdropY) {
    BSE::CTransformMatrix m = matrix;
    if (nPlacement == 1)
        m.e = m.f = 0;
    // The box's four corners are transformed, since under rotation or skew any of them can be the
    // outermost.
    double aCorners[8] = {box.x1, box.y1, box.x2, box.y1, box.x1, box.y2, box.x2, box.y2};
    m.TransformPoints(aCorners, 4);
    double xmin = aCorners[0], xmax = aCorners[0], ymin = aCorners[1], ymax = aCorners[1];
    bool bFinite = true;
    for (int i = 0; i < 4; ++i) {
        const double x = aCorners[2 * i], y = aCorners[2 * i + 1];
        bFinite = bFinite && std::isfinite(x) && std::isfinite(y);
        xmin = std::fmin(xmin, x);
        xmax = std::fmax(xmax, x);
        ymin = std::fmin(ymin, y);
        ymax = std::fmax(ymax, y);
    }
    // A degenerate box, or one the matrix maps to no number, gives an empty raster.
    if (std::fabs(box.x2 - box.x1) < kDegenerate || std::fabs(box.y2 - box.y1) < kDegenerate || !bFinite ||
        !std::isfinite(matrix.e) || !std::isfinite(matrix.f)) {
        pRenderer = new CImageRenderer(pDocument, pColorSpace, matrix, 0, nNonKnockout, nOpaque, 0, 0, nullptr);
        return;
    }
    double dWidth = nWidth, dHeight = nHeight;
    // Given sizes are used when both are non-zero; if one is 0, both are computed.
    const bool bComputeSize = nWidth == 0 || nHeight == 0;
    if (nPlacement == 0) {
        xmin = std::fmax(xmin, 0);
        ymin = std::fmax(ymin, 0);
        xmax = std::fmax(xmax, 0);
        ymax = std::fmax(ymax, 0);
        // Whole pixels are taken off, so the position within a pixel is kept: a box from 10.4 to
        // 20.2 is shifted by 10, starts at 0.4 and gets a width of 21 - 10 = 11.
        m.e = matrix.e - std::floor(xmin);
        m.f = matrix.f - std::floor(ymin);
    } else if (nPlacement == 1) {
        m.e = -std::floor(xmin);
        m.f = -std::floor(ymin);
    } else {
        m.e = matrix.e - std::floor(xmin + 0.5);
        m.f = matrix.f - std::floor(ymin + 0.5);
    }
    if (bComputeSize) {
        if (nPlacement <= 1) {
            dWidth = std::trunc(std::ceil(xmax) - std::floor(xmin));
            dHeight = std::trunc(std::ceil(ymax) - std::floor(ymin));
        } else {
            dWidth = std::trunc(xmax - xmin + 0.5);
            dHeight = std::trunc(ymax - ymin + 0.5);
        }
    }
    // Written as a negated comparison so that NaN ends up as 1 as well.
    if (!(dWidth > 0))
        dWidth = 1;
    if (!(dHeight > 0))
        dHeight = 1;
    // One factor for both sides keeps the proportions: a raster twice as wide as the limit is
    // halved in width and height.
    const double s = std::fmin(kMaxRendererSide / dWidth, kMaxRendererSide / dHeight);
    int nRasterWidth, nRasterHeight;
    if (s < 1) {
        m.a *= s;
        m.b *= s;
        m.c *= s;
        m.d *= s;
        // Truncation could bring a narrow side to 0, for instance 1 * 0.5, so at least one pixel
        // is kept.
        nRasterWidth = std::max(1, static_cast<int>(dWidth * s));
        nRasterHeight = std::max(1, static_cast<int>(dHeight * s));
    } else {
        nRasterWidth = static_cast<int>(dWidth);
        nRasterHeight = static_cast<int>(dHeight);
    }
    REN::CTransparentSurface* pBackdropCopy = nullptr;
    // The group gets its own copy of the backdrop, and the renderer's constructor takes that copy
    // over. Negative offsets are read as 0.
    if (nNonIsolated == 1) {
        pBackdropCopy = new REN::CTransparentSurface(pDocument ? pDocument->GetColorTransformCache() : nullptr, 0, 1,
                                                     0, Interface(pColorSpace), nRasterWidth, nRasterHeight, 0);
        if (pBackdrop)
            pBackdropCopy->CopyFrom(*pBackdrop, std::max(0, nBackdropX), std::max(0, nBackdropY));
    }
    pRenderer = new CImageRenderer(pDocument, pColorSpace, m, nNonIsolated, nNonKnockout, nOpaque, nRasterWidth,
                                   nRasterHeight, pBackdropCopy);
}

} // namespace PDF
