// Path and shading painting of the image renderer: pixel fitting, clipping against the current
// clip path, and the preparation of the engine surface (alpha, alpha-is-shape, blend mode,
// transfer table, soft mask) before an area is filled with a colour generator.
#include <algorithm>
#include <cmath>

#include "base/trace.h"
#include "colour/pdfcolorspace.h"
#include "pdf/document/resources.h"
#include "pdf/objects/utilities.h"
#include "render/engine/clip.h"
#include "render/engine/stroke.h"
#include "render/fitpath.h"
#include "render/imagerenderer.h"
#include "render/patterns.h"

namespace PDF {

namespace {

constexpr double kInflateAmount = 0.25;

// Yields null when the surface does not implement the transparency interface, so callers test the
// result and skip the transparency settings.
EREI::ITransparentSurface* TransparentOf(EREI::ISurface* p) { return dynamic_cast<EREI::ITransparentSurface*>(p); }

// The path's vertices as a replayable stream.
void CopyPath(const BSE::CPath& path, REN::CPathStream& out) {
    // Clearing first means the stream is replaced, not appended to.
    out.Clear();
    for (int i = 0; i < path.GetCount(); ++i)
        out.AddVertex(path.GetData()[i]);
}

// The bounding box of a stream's vertices mapped through the matrix.
BSE::CRect BoundsOf(const REN::CPathStream& path, const BSE::CTransformMatrix& m) {
    BSE::CRect r;
    path.GetBoundingBox(r, m);
    return r;
}

} // namespace

// Resources passed by the caller win over the renderer's own, and the result is null when neither
// exists.
PDF::CObject* CImageRenderer::ResourcesOf(PDF::CResources& resources) const {
    if (!resources.IsNull())
        return resources.Get();
    return m_pResources.Get() ? m_pResources->GetDictionary() : nullptr;
}

// Either flag is enough to turn fitting on. A true result also proves that the document and its
// parameters exist, which Fit relies on when it dereferences them unchecked.
bool CImageRenderer::IsFitting() const {
    const CImageRendererParams* pParams = m_pDocument ? m_pDocument->GetParams() : nullptr;
    return pParams && (pParams->GetRenderFlags() & (eRenderFitRectangles | eRenderFitPolygons)) != 0;
}

void CImageRenderer::Fit(REN::CPathStream& path, bool bRound, bool bEvenOdd) {
    if (!IsFitting())
        return;
    const bool bPolygons = (m_pDocument->GetParams()->GetRenderFlags() & eRenderFitPolygons) != 0;
    // The last argument is 0 for even-odd and 1 otherwise, the reverse of the flag FillPath takes
    // in PrepareAndFill.
    path.FitToPixels(bRound, false, bPolygons, bEvenOdd ? 0 : 1);
    // Readers pull vertices from the current position, so the stream is handed back at its start.
    path.Rewind();
}

// Unlike Fit, this does not consult the render flags, so it adjusts the path even when fitting is
// off.
void CImageRenderer::FitOutward(REN::CPathStream& path, bool bEvenOdd) {
    path.FitToPixels(false, true, false, bEvenOdd ? 0 : 1);
    path.Rewind();
}

// Intersects a device-space path with the current clip. False means nothing is visible and the
// caller should stop; an empty clip hides everything rather than leaving painting unbounded.
bool CImageRenderer::ClipArea(REN::IVertexSource& path, bool bEvenOdd, REN::CPathStream& area, bool& bAreaEvenOdd) {
    area.Clear();
    if (m_pTop->m_clip.GetCount() == 0)
        return false;
    unsigned char nEvenOdd = 0;
    REN::CPathIntersector intersector;
    // The clip stream is shared by successive paint operations, so its read position has to be
    // reset before each use.
    m_pTop->m_clip.Rewind();
    // The intersector chooses the fill rule of its result, which need not match either input.
    // Later steps must use bAreaEvenOdd, not the rule of the original path.
    intersector.Intersect(path, bEvenOdd, m_pTop->m_clip, m_pTop->m_bClipEvenOdd, area, 0, nEvenOdd);
    bAreaEvenOdd = nEvenOdd != 0;
    area.Rewind();
    return area.GetCount() > 0;
}

REN::CSoftMask* CImageRenderer::SoftMaskOf(PDF::CResources& resources, const PDFDOC::SRenderingParams& params) {
    if (params.m_pSoftMask.IsNull())
        return nullptr;
    return GetSoftMask(params.m_pSoftMask.Get(), ResourcesOf(resources), params.m_softMaskMatrix);
}

// Sets the surface state, fills, then removes the mask and transfer table. Alpha, shape flag and
// blend mode stay set, but the next call overwrites them. Without a generator or surface it
// returns before touching any state.
void CImageRenderer::PrepareAndFill(REN::CPathStream& area, bool bEvenOdd, EREI::CColGen* pGenerator, double dAlpha,
                                    const PDFDOC::SRenderingParams& params, REN::CSoftMask* pMask) {
    if (!pGenerator || !m_pEngineSurface.Get())
        return;
    if (EREI::ITransparentSurface* p = TransparentOf(m_pEngineSurface.Get())) {
        // The finite test comes first because clamping would let NaN through: 1.5 becomes 1, -0.2
        // becomes 0 and NaN becomes 1.
        p->SetAlpha(std::isfinite(dAlpha) ? std::clamp(dAlpha, 0.0, 1.0) : 1.0);
        p->SetAlphaIsShape(params.m_bAlphaIsShape);
        p->SetBlendMode(params.m_nBlendMode);
        PDF::CObject* apTransfer[4] = {params.m_apTransfer[0].Get(), params.m_apTransfer[1].Get(),
                                       params.m_apTransfer[2].Get(), params.m_apTransfer[3].Get()};
        m_pEngineSurface->SetTransfer(GetTransferTable(apTransfer));
        p->SetSoftMask(pMask);
    }
    // Fitting or building the generator may have read the stream, so it is rewound before the
    // surface consumes it.
    area.Rewind();
    m_pEngineSurface->FillPath(area, bEvenOdd ? 1 : 0, pGenerator);
    // Nothing of this fill stays set for the next one.
    if (EREI::ITransparentSurface* p = TransparentOf(m_pEngineSurface.Get()))
        p->SetSoftMask(nullptr);
    m_pEngineSurface->SetTransfer(nullptr);
}

// Runs the path through a chain of vertex sources: transform, flatten, optionally inflate, then
// fit, clip and fit again. The chain links refer to one another, so each must stay in scope until
// Assign has pulled the vertices through.
void CImageRenderer::FillArea(const BSE::CPath& path, bool bEvenOdd, bool bInflate, double dFlatness, double dAlpha,
                              const PDFDOC::SRenderingParams& params, REN::CSoftMask* pMask) {
    REN::CFillPath closed(path);
    if (closed.GetCount() == 0)
        return;
    REN::CVertexTransformer device(&closed, m_pTop->m_matrix);
    REN::CCurveConverter flat(&device, dFlatness);
    CFitPath fitted;
    if (bInflate) {
        REN::CInflatePath inflated(flat, kInflateAmount);
        // The inflater exists only within this block, so its output has to be collected here.
        fitted.Assign(&inflated);
    } else {
        fitted.Assign(&flat);
    }
    Fit(fitted, false, bEvenOdd);
    REN::CPathStream area;
    bool bAreaEvenOdd = false;
    if (!ClipArea(fitted, bEvenOdd, area, bAreaEvenOdd))
        return;
    CFitPath fittedArea;
    fittedArea.Assign(&area);
    // Clipping can create new vertices where edges cross, so the result is fitted again, now under
    // its own fill rule.
    Fit(fittedArea, false, bAreaEvenOdd);
    // The generator is made for the final visible area and relies on PaintPath having prepared the
    // fill colour beforehand.
    EREI::CColGenPtr pGenerator = GetFillColorGenerator(fittedArea);
    PrepareAndFill(fittedArea, bAreaEvenOdd, pGenerator.Get(), dAlpha, params, pMask);
}

// Builds the stroke outline in user space and then maps it to device space, so a matrix with
// unequal scaling also distorts the pen. The outline is then clipped and filled like any other
// area.
void CImageRenderer::StrokeArea(const BSE::CPath& path, const PDFDOC::SLineStyle& line, double dFlatness,
                                double dAlpha, const PDFDOC::SRenderingParams& params, REN::CSoftMask* pMask) {
    if (path.GetCount() == 0)
        return;
    const BSE::CTransformMatrix& ctm = m_pTop->m_matrix;
    BSE::CTransformMatrix inverse = ctm;
    // Without an inverse there is no way back to user space, so a singular matrix draws nothing.
    if (!inverse.Invert())
        return;
    // Falls back to 1 when the factor is zero, negative, NaN or infinite, since it serves below as
    // the minimum line width.
    const double pixel = m_pTop->m_dDevicePixelFactor > 0 && std::isfinite(m_pTop->m_dDevicePixelFactor)
                             ? m_pTop->m_dDevicePixelFactor
                             : 1.0;
    // Curves are flattened at device precision (the flatness is a device-space tolerance) and
    // brought back to user space, where widths and dashes are measured.
    REN::CPathStream user;
    CopyPath(path, user);
    REN::CVertexTransformer device(&user, ctm);
    REN::CCurveConverter flat(&device, dFlatness);
    REN::CPathStream flatDevice(flat);
    REN::CVertexTransformer back(&flatDevice, inverse);
    REN::CPathStream flatUser(back);
    // A zero-length dash is drawn as a dash of this length (its caps need a direction): short
    // enough that round caps make round dots.
    REN::CDashConverter dasher(&flatUser, pixel / 16);
    // At most 64 dash entries are used, and the limit is applied before narrowing to int. A
    // pattern of 100 entries keeps its first 64.
    const int nDashes = static_cast<int>(std::min<int64_t>(line.GetDashCount(), 64));
    if (nDashes > 0) {
        dasher.SetDash(line.m_aDashes.data(), nDashes, line.m_dDashPhase);
        // Only dashes that can reach the clip are produced.
        BSE::CRect visible = BoundsOf(m_pTop->m_clip, inverse);
        // Strokes extend beyond their centre line, so the box grows by a generous margin: width 4,
        // miter limit 10 and pixel 1 give 4 * 10 + 2 = 42. If the margin is not finite, no box is
        // set and dashes are not culled.
        const double reach = std::fabs(line.m_dLineWidth) * std::max(1.0, line.m_dMiterLimit) + 2 * pixel;
        if (std::isfinite(reach)) {
            visible.x1 -= reach;
            visible.y1 -= reach;
            visible.x2 += reach;
            visible.y2 += reach;
            dasher.SetVisibleBox(visible);
        }
    }
    REN::CStrokeConverter stroker(&dasher, pixel);
    const double width = std::isfinite(line.m_dLineWidth) ? std::fabs(line.m_dLineWidth) : pixel;
    // Lines never get thinner than one pixel unit. With pixel 1, a width of 0 or 0.2 becomes 1,
    // while -3 has already become 3.
    stroker.SetLineWidth(std::max(width, pixel));
    // Out-of-range styles are pulled to the nearest valid value, so 5 becomes 2 and -1 becomes 0.
    stroker.SetLineCap(std::clamp<int>(line.m_nLineCap, 0, 2));
    stroker.SetLineJoin(std::clamp<int>(line.m_nLineJoin, 0, 2));
    stroker.SetMiterLimit(line.m_dMiterLimit);
    REN::CVertexTransformer toDevice(&stroker, ctm);
    CFitPath outline;
    outline.Assign(&toDevice);
    if (outline.GetCount() == 0)
        return;
    Fit(outline, line.m_bStrokeAdjust, false);
    REN::CPathStream area;
    bool bAreaEvenOdd = false;
    if (!ClipArea(outline, false, area, bAreaEvenOdd))
        return;
    CFitPath fittedArea;
    fittedArea.Assign(&area);
    Fit(fittedArea, line.m_bStrokeAdjust, bAreaEvenOdd);
    EREI::CColGenPtr pGenerator = GetStrokeColorGenerator(fittedArea);
    PrepareAndFill(fittedArea, bAreaEvenOdd, pGenerator.Get(), dAlpha, params, pMask);
}

// Fills first, strokes on top, and only then narrows the clip, so a path used for both painting
// and clipping is painted under the old clip.
void CImageRenderer::PaintPath(PDF::CResources& resources, const BSE::CPath& path, const PDFDOC::SPaint& fill,
                               bool bEvenOdd, const PDFDOC::SPaint& stroke, const PDFDOC::SLineStyle& line,
                               bool bClip, bool bClipEvenOdd, const PDFDOC::SRenderingParams& params,
                               double dFlatness, double) {
    // A NaN alpha counts as not 0.
    const bool bFill = fill.IsPresent() && fill.m_pColorSpace && !(fill.m_dAlpha == 0);
    const bool bStroke = stroke.IsPresent() && stroke.m_pColorSpace && !(stroke.m_dAlpha == 0);
    // Replaces an unusable tolerance with one device unit before any curve is flattened.
    if (!std::isfinite(dFlatness) || dFlatness <= 0)
        dFlatness = 1.0;
    if ((bFill || bStroke) && REN::IsFinitePath(path)) {
        REN::CSoftMask* pMask = SoftMaskOf(resources, params);
        // The mask must outlive both halves.
        BSE::CObjectPtr<REN::CSoftMask> pKeep(pMask);
        // The fill is inflated only when no stroke is requested, as a stroke would cover the edge
        // anyway.
        if (bFill && PrepareFillColor(fill))
            FillArea(path, bEvenOdd, !bStroke, dFlatness, fill.m_dAlpha, params, pMask);
        if (bStroke && PrepareStrokeColor(stroke))
            StrokeArea(path, line, dFlatness, stroke.m_dAlpha, params, pMask);
    }
    if (!bClip || path.GetCount() == 0)
        return;
    REN::CPathStream source;
    CopyPath(path, source);
    REN::CVertexTransformer device(&source, m_pTop->m_matrix);
    REN::CCurveConverter flat(&device, dFlatness);
    CFitPath fitted;
    fitted.Assign(&flat);
    // Clip edges get the same fitting as filled areas, so the two line up on the pixel grid.
    Fit(fitted, false, bClipEvenOdd);
    IntersectClip(fitted, bClipEvenOdd);
}

// A shading has no path of its own: it covers the current clip, reduced to its BBox when that is
// an array.
void CImageRenderer::PaintShading(PDF::CResources& resources, PDF::CObject* pShading, bool,
                                  const PDFDOC::SRenderingParams& params, double dFillAlpha, double) {
    if (!pShading || m_pTop->m_clip.GetCount() == 0)
        return;
    REN::CPathStream area;
    // This initial value serves the branch without a BBox; otherwise ClipArea replaces it.
    bool bAreaEvenOdd = m_pTop->m_bClipEvenOdd;
    PDF::CObjectPtr pBBox = (*pShading)["BBox"];
    if (!pBBox.IsNull() && pBBox->IsArray()) {
        BSE::CRect box = ReadRect(pBBox.Get());
        BSE::CPath rect;
        rect.AddRectangle(box);
        REN::CPathStream user;
        CopyPath(rect, user);
        // The box is given in user space and may end up rotated or skewed, so it is clipped as a
        // path rather than as a device rectangle.
        REN::CVertexTransformer device(&user, m_pTop->m_matrix);
        if (!ClipArea(device, false, area, bAreaEvenOdd))
            return;
    } else {
        area.Assign(&m_pTop->m_clip);
    }
    if (area.GetCount() == 0)
        return;
    CFitPath fitted;
    fitted.Assign(&area);
    Fit(fitted, false, true);
    BSE::CTransformMatrix inverse = m_pTop->m_matrix;
    inverse.Invert();
    // The generator receives the visible bounds in user space, together with the matrix that leads
    // back to the device.
    BSE::CRect box = BoundsOf(fitted, inverse);
    EREI::CColGenPtr pGenerator;
    CreateShadingColorGenerator(pGenerator, *this, pShading, box, m_pTop->m_matrix, false);
    if (!pGenerator.Get())
        return;
    // The mask is fetched only once a generator exists, so a shading that cannot be painted costs
    // no mask work.
    REN::CSoftMask* pMask = SoftMaskOf(resources, params);
    // Holds a reference until the fill has finished using the mask.
    BSE::CObjectPtr<REN::CSoftMask> pKeep(pMask);
    PrepareAndFill(fitted, bAreaEvenOdd, pGenerator.Get(), dFillAlpha, params, pMask);
}

} // namespace PDF
