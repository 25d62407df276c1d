/*
 * Binds painting attributes and a colour-generator factory to one raster surface and turns a path
 * fill into a run of rasterizer and renderer. The two Create functions pick the class by kind and
 * return an empty pointer for an unknown kind or a null raster surface. On the CPU back end
 * FillPath loads the path into the rasterizer, hands stored attributes to the raster surface, then
 * renders with the span generator taken from the caller's colour generator. Smoothing and opacity
 * reach the raster as soon as they are set; transfer, alpha, blend mode and soft mask wait for the
 * next fill.
 */
#include "render/engine/enginesurface.h"

#include "base/trace.h"

namespace EREI {

CSurface::CSurface(REN::CSurface* pSurface, const unsigned char* pTransfer, int nAntiAliasing,
                   IColGenFactory* pFactory)
    : m_pSurface(pSurface), m_iAntiAliasing(nAntiAliasing), m_pTransfer(pTransfer), m_pColGenFactory(pFactory) {
    // Mode 1 alone means smoothing; any other value is kept for GetAntiAliasing but switches it
    // off, here as in Prepare.
    m_pSurface->SetSmooth(nAntiAliasing == 1);
}

void CSurface::SetAntiAliasing(int nMode) {
    m_iAntiAliasing = nMode;
    m_pSurface->SetSmooth(nMode == 1);
}

CTransparentSurface::CTransparentSurface(REN::CTransparentSurface* pSurface, const unsigned char* pTransfer,
                                         int nAntiAliasing, IColGenFactory* pFactory, int nOpaque, double dAlpha,
                                         REN::ISurface* pSoftMask, int nBlendMode, bool bAlphaIsShape,
                                         int nOpaqueClear, int nAccumulate)
    : CSurface(pSurface, pTransfer, nAntiAliasing, pFactory), m_iOpaque(nOpaque), m_pSoftMask(pSoftMask),
      m_iBlendMode(nBlendMode), m_dAlpha(dAlpha), m_bAlphaIsShape(bAlphaIsShape), m_iOpaqueClear(nOpaqueClear),
      m_iAccumulate(nAccumulate) {
    pSurface->SetOpaque(nOpaque);
}

// Acts on the raster at once: the stored alpha, blend mode and soft mask are not passed along, and
// no generator is needed.
void CTransparentSurface::FillColor(const REN::CDeviceColor& color) { Raster()->Clear(color); }

void CTransparentSurface::SetOpaque(int nOpaque) {
    m_iOpaque = nOpaque;
    m_pSurface->SetOpaque(nOpaque);
}

void CTransparentSurface::CompositeOnWhite() { Raster()->Flatten(); }

void CTransparentSurface::RemoveBackdrop() { Raster()->RemoveBackdrop(); }

namespace {

// Steps 2 to 6 of a fill shared by both CPU surfaces (the transparency attributes in between).
bool Prepare(REN::CRasterizer& rasterizer, REN::CSurface* pSurface, int nAntiAliasing, int nFillRule,
             REN::CPathStream& path, const unsigned char* pTransfer) {
    // The rasterizer is a member that carries over from the previous fill, so size, smoothing and
    // fill rule are set anew before the path goes in.
    rasterizer.SetSize(pSurface->GetWidth(), pSurface->GetHeight());
    rasterizer.SetAntiAlias(nAntiAliasing == 1);
    rasterizer.SetEvenOdd(nFillRule == 1);
    rasterizer.AddPath(path);
    // Called with a null table too, so that the table of an earlier fill is replaced.
    pSurface->SetTransfer(pTransfer);
    return true;
}

// A generator whose pixels have another size than the raster's (a one-byte mask generator used
// on its own) paints nothing: the raster would read past its pixels.
bool Render(REN::CRenderer& renderer, REN::CSurface* pSurface, CColGen* pColGen) {
    // A generator that is not a CColGenCpu yields an empty span; the size check is then skipped
    // and the renderer runs with a null generator.
    CColGenCpu* cpu = dynamic_cast<CColGenCpu*>(pColGen);
    BSE::CObjectPtr<REN::CSpanGenerator> span = cpu ? cpu->GetSpanGenerator() : BSE::CObjectPtr<REN::CSpanGenerator>();
    if (span && span->GetSampleSize() != pSurface->GetSampleSize()) {
        BSE_TRACE("D", "Renderer", "Colour generator of %d bytes per pixel on a surface of %d", span->GetSampleSize(),
                  pSurface->GetSampleSize());
        return false;
    }
    renderer.SetSpanGenerator(span.Get());
    const bool ok = renderer.Render();
    // The renderer lives as long as its surface, while span gives up its reference on return, so
    // the pointer is taken back after success and failure alike.
    renderer.SetSpanGenerator(nullptr);
    return ok;
}

} // namespace

CSurfaceCpu::CSurfaceCpu(REN::CSurface* pSurface, const unsigned char* pTransfer, int nAntiAliasing)
    : CSurface(pSurface, pTransfer, nAntiAliasing, new CColGenCpuFactory(pSurface)) {
    // Wired once for the life of the object; a fill changes the state of these parts, not the
    // connections between them.
    m_renderer.SetRasterizer(&m_rasterizer);
    m_renderer.SetSurface(pSurface);
}

bool CSurfaceCpu::FillPath(REN::CPathStream& path, int nFillRule, CColGen* pColGen) {
    // Checked first, so that a call without a generator leaves rasterizer and raster surface as
    // they were.
    if (!pColGen)
        return false;
    Prepare(m_rasterizer, m_pSurface, m_iAntiAliasing, nFillRule, path, m_pTransfer);
    return Render(m_renderer, m_pSurface, pColGen);
}

CTransparentSurfaceCpu::CTransparentSurfaceCpu(REN::CTransparentSurface* pSurface, const unsigned char* pTransfer,
                                               int nAntiAliasing, int nOpaque, double dAlpha,
                                               REN::ISurface* pSoftMask, int nBlendMode, bool bAlphaIsShape,
                                               int nOpaqueClear, int nAccumulate, REN::CTransparentSurface* pBackdrop)
    : CTransparentSurface(pSurface, pTransfer, nAntiAliasing, new CColGenCpuFactory(pSurface), nOpaque, dAlpha,
                          pSoftMask, nBlendMode, bAlphaIsShape, nOpaqueClear, nAccumulate) {
    // A null backdrop makes no call on the raster surface; otherwise the raster owns the object
    // from here on and this class keeps no pointer to it.
    if (pBackdrop)
        pSurface->SetBackdrop(pBackdrop);
    m_renderer.SetRasterizer(&m_rasterizer);
    m_renderer.SetSurface(pSurface);
}

bool CTransparentSurfaceCpu::FillPath(REN::CPathStream& path, int nFillRule, CColGen* pColGen) {
    if (!pColGen)
        return false;
    Prepare(m_rasterizer, m_pSurface, m_iAntiAliasing, nFillRule, path, m_pTransfer);
    REN::CTransparentSurface* raster = Raster();
    // Sent again with each fill, because the setters only store the values: SetAlpha(0.5) between
    // two fills affects the second, not the first. They must be in place before Render draws.
    raster->SetConstantAlpha(m_bAlphaIsShape, m_dAlpha);
    raster->SetBlendMode(m_iBlendMode);
    // A mask of another class than REN::CSoftMask becomes null in the cast, just like no mask.
    raster->SetSoftMask(dynamic_cast<REN::CSoftMask*>(m_pSoftMask), m_bAlphaIsShape);
    return Render(m_renderer, m_pSurface, pColGen);
}

CSurfaceOpenGL::CSurfaceOpenGL(REN::CSurface* pSurface, const unsigned char* pTransfer, int nAntiAliasing)
    : CSurface(pSurface, pTransfer, nAntiAliasing, new CColGenOpenGLFactory(pSurface)) {}

// Takes the CPU generator factory, unlike the plain OpenGL surface; FillPath ignores the generator
// in either class.
CTransparentSurfaceOpenGL::CTransparentSurfaceOpenGL(REN::CTransparentSurface* pSurface,
                                                     const unsigned char* pTransfer, int nAntiAliasing, int nOpaque,
                                                     double dAlpha, REN::ISurface* pSoftMask, int nBlendMode,
                                                     bool bAlphaIsShape, int nOpaqueClear, int nAccumulate)
    : CTransparentSurface(pSurface, pTransfer, nAntiAliasing, new CColGenCpuFactory(pSurface), nOpaque, dAlpha,
                          pSoftMask, nBlendMode, bAlphaIsShape, nOpaqueClear, nAccumulate) {}

BSE::CObjectPtr<ISurface> CreateSurface(int nKind, REN::CSurface* pSurface, const unsigned char* pTransfer,
                                        int nAntiAliasing) {
    if (!pSurface)
        return {};
    switch (nKind) {
    case eSurfaceCpu: return BSE::CObjectPtr<ISurface>(new CSurfaceCpu(pSurface, pTransfer, nAntiAliasing));
    case eSurfaceOpenGL: return BSE::CObjectPtr<ISurface>(new CSurfaceOpenGL(pSurface, pTransfer, nAntiAliasing));
    default: return {};
    }
}

BSE::CObjectPtr<ISurface> CreateTransparentSurface(int nKind, REN::CTransparentSurface* pSurface,
                                                   const unsigned char* pTransfer, int nAntiAliasing, int nOpaque,
                                                   double dAlpha, REN::ISurface* pSoftMask, int nBlendMode,
                                                   unsigned char bAlphaIsShape, int nOpaqueClear, int nAccumulate,
                                                   REN::CTransparentSurface* pBackdrop) {
    // Each way out disposes of the backdrop: it is deleted here and for the OpenGL kind, and
    // handed to the raster surface for the CPU kind. A caller must therefore neither use nor
    // delete it after the call, even when the result is empty.
    if (!pSurface || (nKind != eSurfaceCpu && nKind != eSurfaceOpenGL)) {
        delete pBackdrop;
        return {};
    }
    if (nKind == eSurfaceCpu)
        return BSE::CObjectPtr<ISurface>(new CTransparentSurfaceCpu(pSurface, pTransfer, nAntiAliasing, nOpaque,
                                                                    dAlpha, pSoftMask, nBlendMode, bAlphaIsShape != 0,
                                                                    nOpaqueClear, nAccumulate, pBackdrop));
    delete pBackdrop; // the stub draws no group
    return BSE::CObjectPtr<ISurface>(new CTransparentSurfaceOpenGL(pSurface, pTransfer, nAntiAliasing, nOpaque,
                                                                   dAlpha, pSoftMask, nBlendMode, bAlphaIsShape != 0,
                                                                   nOpaqueClear, nAccumulate));
}

} // namespace EREI
