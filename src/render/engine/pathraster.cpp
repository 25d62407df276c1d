// Solid fills and strokes of user-space paths into a transparent RGB raster.
#include "render/engine/pathraster.h"

#include <algorithm>
#include <cmath>

#include "base/trace.h"
#include "colour/devicespaces.h"
#include "render/engine/colortransform.h"
#include "render/engine/stroke.h"

namespace REN {

namespace {

// The largest raster side (the same limit as a page raster's).
constexpr int kMaxPathRasterSide = 16384;

// The size of one device pixel in user space: the smallest line width and dash length.
double DevicePixelInUserSpace(const BSE::CTransformMatrix& ctm) {
    BSE::CTransformMatrix inverse = ctm;
    if (!inverse.Invert())
        return 1.0;
    const double v = std::min(std::max(std::fabs(inverse.a), std::fabs(inverse.c)),
                              std::max(std::fabs(inverse.b), std::fabs(inverse.d)));
    return std::isfinite(v) && v > 0 ? v : 1.0;
}

} // namespace

CPathRaster::CPathRaster(int nWidth, int nHeight, const BSE::CRect& box, const double matrix[6], bool bAntialias,
                         const int background[3]) {
    if (nWidth < 1 || nHeight < 1 || nWidth > kMaxPathRasterSide || nHeight > kMaxPathRasterSide)
        return;
    for (int i = 0; i < 6; ++i)
        if (!std::isfinite(matrix[i]))
            return;
    m_pSpace = new DOC::CDeviceRGBColorSpace(nullptr);
    m_pCache.reset(new CColorTransformCache());
    // Not opaque and cleared without alpha: unpainted pixels stay transparent.
    m_pRaster.reset(new CTransparentSurface(m_pCache.get(), 0, 1, 0, m_pSpace.Get(), nWidth, nHeight, 3));
    if (m_pRaster->GetData() == nullptr) {
        m_pRaster.reset();
        return;
    }
    m_pEngine = EREI::CreateTransparentSurface(EREI::eSurfaceCpu, m_pRaster.get(), nullptr, bAntialias ? 1 : 0, 0,
                                               1.0, nullptr, 0, 1, 0, 1, nullptr);
    auto* pAttributes = dynamic_cast<EREI::ITransparentSurface*>(m_pEngine.Get());
    if (pAttributes == nullptr) {
        m_pEngine = nullptr;
        return;
    }
    CDeviceColor color;
    color.m_nCount = 3;
    for (int i = 0; i < 3; ++i)
        color.m_aComponents[i] = std::clamp(background[i], 0, 255);
    pAttributes->FillColor(color);
    // The box's lower left corner is the raster's origin.
    m_stack[0] = BSE::CTransformMatrix(matrix[0], matrix[1], matrix[2], matrix[3],
                                       matrix[4] - (matrix[0] * box.x1 + matrix[2] * box.y1),
                                       matrix[5] - (matrix[1] * box.x1 + matrix[3] * box.y1));
}

CPathRaster::~CPathRaster() {
    m_pEngine = nullptr;
    m_pRaster.reset();
    m_pCache.reset();
}

void CPathRaster::Save() {
    if (m_nDepth + 1 >= kPathRasterStackDepth) {
        if (m_nRefused++ == 0)
            BSE_TRACE("E", "Renderer", "Path raster save stack overflow.");
        return;
    }
    m_stack[m_nDepth + 1] = m_stack[m_nDepth];
    ++m_nDepth;
}

void CPathRaster::Restore() {
    if (m_nRefused > 0) {
        --m_nRefused;
        return;
    }
    if (m_nDepth > 0)
        --m_nDepth;
}

void CPathRaster::ConcatMatrix(const double m[6]) {
    for (int i = 0; i < 6; ++i)
        if (!std::isfinite(m[i]))
            return;
    m_stack[m_nDepth].Multiply(BSE::CTransformMatrix(m[0], m[1], m[2], m[3], m[4], m[5]));
}

void CPathRaster::Paint(CPathStream& device, bool bEvenOdd, const double rgb[3]) {
    DOC::CColorValue color;
    color.m_nCount = 3;
    for (int i = 0; i < 3; ++i)
        color.m_aComponents[i] = std::isfinite(rgb[i]) ? std::clamp(rgb[i], 0.0, 1.0) : 0.0;
    EREI::CColGenPtr gen = m_pEngine->GetColGenFactory()->CreateSolid(color, m_pSpace.Get());
    if (gen)
        m_pEngine->FillPath(device, bEvenOdd ? 1 : 0, gen.Get());
}

void CPathRaster::Fill(const BSE::CPath& path, bool bEvenOdd, const double rgb[3]) {
    if (!IsValid() || path.IsEmpty())
        return;
    // Flattened in device space, so that the curves' precision is that of the pixels.
    CPathStream user;
    for (const BSE::CVertex& v : path.GetVertices())
        user.AddVertex(v);
    CVertexTransformer device(&user, m_stack[m_nDepth]);
    CCurveConverter curves(&device, 1.0);
    CPathStream flat(curves);
    CFillPath area(flat);
    Paint(area, bEvenOdd, rgb);
}

void CPathRaster::Stroke(const BSE::CPath& path, const SPathStrokeStyle& style, const double rgb[3]) {
    if (!IsValid() || path.IsEmpty())
        return;
    const BSE::CTransformMatrix& ctm = m_stack[m_nDepth];
    BSE::CTransformMatrix inverse = ctm;
    if (!inverse.Invert())
        return;
    // Flattened in device space and brought back, then dashed and stroked in user space (a
    // stroke's width and dashes are user-space lengths) and mapped onto the raster.
    CPathStream user;
    for (const BSE::CVertex& v : path.GetVertices())
        user.AddVertex(v);
    CVertexTransformer device(&user, ctm);
    CCurveConverter curves(&device, 1.0);
    CPathStream flat(curves);
    CVertexTransformer back(&flat, inverse);
    CPathStream flatUser(back);
    const double pixel = DevicePixelInUserSpace(ctm);
    CDashConverter dasher(&flatUser, pixel);
    if (style.m_pDashes != nullptr && style.m_nDashes > 0)
        dasher.SetDash(style.m_pDashes, std::min(style.m_nDashes, 64), style.m_dDashPhase);
    CStrokeConverter stroker(&dasher, pixel);
    stroker.SetLineWidth(std::max(style.m_dWidth, pixel));
    stroker.SetLineCap(std::clamp(style.m_nCap, 0, 2));
    stroker.SetLineJoin(std::clamp(style.m_nJoin, 0, 2));
    stroker.SetMiterLimit(style.m_dMiterLimit);
    CVertexTransformer toRaster(&stroker, ctm);
    CPathStream outline(toRaster);
    Paint(outline, false, rgb);
}

} // namespace REN
