// The rendering engine's surfaces: a back-end-neutral drawing interface over one raster surface,
// with the painting attributes set between fills and a colour-generator factory bound to the same
// raster surface. Kind 0 is the CPU back end, kind 2 the OpenGL back end (empty stubs that paint
// nothing); any other kind gives no surface.
#pragma once

#include "base/object.h"
#include "render/engine/colgen.h"
#include "render/engine/rasterizer.h"
#include "render/engine/renderer.h"
#include "render/engine/surface.h"

namespace EREI {

// The Create functions take the kind as a plain int and compare it with these values, so callers
// that pass numbers depend on them. The value 1 lies between the two and counts as unknown.
enum ESurfaceKind { eSurfaceCpu = 0, eSurfaceOpenGL = 2 };

class ISurface : public virtual BSE::IObject {
public:
    virtual REN::ISurface* GetRasterSurface() = 0;
    virtual int GetAntiAliasing() = 0;
    virtual void SetAntiAliasing(int nMode) = 0;
    virtual const unsigned char* GetTransfer() = 0;
    // Keeps the pointer, not the bytes, so the table must stay alive until it is replaced or the
    // surface is gone. The CPU back end hands it to the raster surface at the next fill.
    virtual void SetTransfer(const unsigned char* pTransfer) = 0;
    virtual IColGenFactory* GetColGenFactory() = 0;
    // The path in device pixels; fill rule 1 even-odd, any other nonzero. True when rendered.
    virtual bool FillPath(REN::CPathStream& path, int nFillRule, CColGen* pColGen) = 0;

protected:
    ~ISurface() override = default;
};

// The compositing side of a transparent surface. It derives neither from ISurface nor from
// BSE::IObject, so it is reached by dynamic_cast from an ISurface pointer, as CPathRaster does,
// and gives null for a plain surface. The result holds no reference: the ISurface pointer must be
// kept for as long as this one is used.
class ITransparentSurface {
public:
    virtual REN::ISurface* GetSoftMask() = 0;
    virtual void SetSoftMask(REN::ISurface* pMask) = 0;
    virtual int GetBlendMode() = 0;
    virtual void SetBlendMode(int nMode) = 0;
    virtual double GetAlpha() = 0;
    virtual void SetAlpha(double dAlpha) = 0;
    virtual bool GetAlphaIsShape() = 0;
    virtual void SetAlphaIsShape(bool bOn) = 0;
    // This value and the next have no setter: both are fixed at construction.
    virtual int GetOpaqueClear() = 0;
    virtual int GetAccumulate() = 0;
    virtual void FillColor(const REN::CDeviceColor& color) = 0;
    virtual void SetOpaque(int nOpaque) = 0;
    virtual void CompositeOnWhite() = 0;
    virtual void RemoveBackdrop() = 0;

protected:
    virtual ~ITransparentSurface() = default;
};

// State shared by both back ends; still abstract, since FillPath is left to the derived classes.
// The destructors are protected, so objects are made with new and released through BSE::CObjectPtr
// rather than placed on the stack or deleted directly.
class CSurface : public ISurface, public BSE::CObject {
public:
    bool IsValid() const override { return true; }
    REN::ISurface* GetRasterSurface() override { return m_pSurface; }
    int GetAntiAliasing() override { return m_iAntiAliasing; }
    void SetAntiAliasing(int nMode) override;
    const unsigned char* GetTransfer() override { return m_pTransfer; }
    void SetTransfer(const unsigned char* pTransfer) override { m_pTransfer = pTransfer; }
    IColGenFactory* GetColGenFactory() override { return m_pColGenFactory.Get(); }

protected:
    CSurface(REN::CSurface* pSurface, const unsigned char* pTransfer, int nAntiAliasing, IColGenFactory* pFactory);
    ~CSurface() override = default;

    // Not owned, and it must outlive this object: CPathRaster releases its engine surface before
    // it resets the raster.
    REN::CSurface* m_pSurface;
    int m_iAntiAliasing;
    const unsigned char* m_pTransfer;
    // Made by the derived constructor for the same raster surface. GetColGenFactory returns a
    // plain pointer, which does not prolong the factory's life beyond that of this object.
    BSE::CObjectPtr<IColGenFactory> m_pColGenFactory;
};

// Adds the compositing attributes to the common state. Its inline setters store their value
// without a range check or a call to the raster, so the last value set before a fill is the one
// that counts.
class CTransparentSurface : public CSurface, public ITransparentSurface {
public:
    REN::ISurface* GetSoftMask() override { return m_pSoftMask; }
    void SetSoftMask(REN::ISurface* pMask) override { m_pSoftMask = pMask; }
    int GetBlendMode() override { return m_iBlendMode; }
    void SetBlendMode(int nMode) override { m_iBlendMode = nMode; }
    double GetAlpha() override { return m_dAlpha; }
    void SetAlpha(double dAlpha) override { m_dAlpha = dAlpha; }
    bool GetAlphaIsShape() override { return m_bAlphaIsShape; }
    void SetAlphaIsShape(bool bOn) override { m_bAlphaIsShape = bOn; }
    int GetOpaqueClear() override { return m_iOpaqueClear; }
    int GetAccumulate() override { return m_iAccumulate; }
    void FillColor(const REN::CDeviceColor& color) override;
    void SetOpaque(int nOpaque) override;
    void CompositeOnWhite() override;
    void RemoveBackdrop() override;

protected:
    CTransparentSurface(REN::CTransparentSurface* pSurface, const unsigned char* pTransfer, int nAntiAliasing,
                        IColGenFactory* pFactory, int nOpaque, double dAlpha, REN::ISurface* pSoftMask,
                        int nBlendMode, bool bAlphaIsShape, int nOpaqueClear, int nAccumulate);
    ~CTransparentSurface() override = default;
    // The static cast holds because the constructor accepts nothing but a REN::CTransparentSurface
    // and m_pSurface is not reassigned afterwards. A class derived from this one must keep it so.
    REN::CTransparentSurface* Raster() { return static_cast<REN::CTransparentSurface*>(m_pSurface); }

    int m_iOpaque;
    // Borrowed: the mask must stay alive through the last fill that uses it, or until SetSoftMask
    // replaces it.
    REN::ISurface* m_pSoftMask;
    int m_iBlendMode;
    double m_dAlpha;
    bool m_bAlphaIsShape;
    int m_iOpaqueClear;
    int m_iAccumulate;
};

class CSurfaceCpu : public CSurface {
public:
    CSurfaceCpu(REN::CSurface* pSurface, const unsigned char* pTransfer, int nAntiAliasing);
    bool FillPath(REN::CPathStream& path, int nFillRule, CColGen* pColGen) override;

protected:
    ~CSurfaceCpu() override = default;

private:
    // Reused from fill to fill, so two fills on one surface must not overlap. The renderer is
    // given the rasterizer's address in the constructor; being declared after it, the renderer is
    // destroyed first.
    REN::CRasterizer m_rasterizer;
    REN::CRenderer m_renderer;
};

// Differs from CSurfaceCpu in one step of the fill: between loading the path and rendering, the
// stored alpha, blend mode and soft mask go to the raster surface.
class CTransparentSurfaceCpu : public CTransparentSurface {
public:
    CTransparentSurfaceCpu(REN::CTransparentSurface* pSurface, const unsigned char* pTransfer, int nAntiAliasing,
                           int nOpaque, double dAlpha, REN::ISurface* pSoftMask, int nBlendMode, bool bAlphaIsShape,
                           int nOpaqueClear, int nAccumulate, REN::CTransparentSurface* pBackdrop);
    bool FillPath(REN::CPathStream& path, int nFillRule, CColGen* pColGen) override;

protected:
    ~CTransparentSurfaceCpu() override = default;

private:
    REN::CRasterizer m_rasterizer;
    REN::CRenderer m_renderer;
};

// Stubs: construct, paint nothing.
class CSurfaceOpenGL : public CSurface {
public:
    CSurfaceOpenGL(REN::CSurface* pSurface, const unsigned char* pTransfer, int nAntiAliasing);
    bool FillPath(REN::CPathStream&, int, CColGen*) override { return false; }

protected:
    ~CSurfaceOpenGL() override = default;
};

// FillPath reports false and the two overrides below do nothing, but FillColor and SetOpaque are
// inherited and still change the raster surface.
class CTransparentSurfaceOpenGL : public CTransparentSurface {
public:
    CTransparentSurfaceOpenGL(REN::CTransparentSurface* pSurface, const unsigned char* pTransfer, int nAntiAliasing,
                              int nOpaque, double dAlpha, REN::ISurface* pSoftMask, int nBlendMode,
                              bool bAlphaIsShape, int nOpaqueClear, int nAccumulate);
    bool FillPath(REN::CPathStream&, int, CColGen*) override { return false; }
    void CompositeOnWhite() override {}
    void RemoveBackdrop() override {}

protected:
    ~CTransparentSurfaceOpenGL() override = default;
};

// A new plain engine surface over the raster surface (not owned), or null for an unknown kind
// or no raster surface.
BSE::CObjectPtr<ISurface> CreateSurface(int nKind, REN::CSurface* pSurface, const unsigned char* pTransfer,
                                        int nAntiAliasing);
// A new transparent engine surface, or null. The backdrop (a second transparent raster surface
// or null) passes to the raster surface, which owns it from then on; with an unknown kind it is
// deleted.
BSE::CObjectPtr<ISurface> CreateTransparentSurface(int nKind, REN::CTransparentSurface* pSurface,
                                                   const unsigned char* pTransfer, int nAntiAliasing, int nOpaque,
                                                   double dAlpha, REN::ISurface* pSoftMask, int nBlendMode,
                                                   unsigned char bAlphaIsShape, int nOpaqueClear, int nAccumulate,
                                                   REN::CTransparentSurface* pBackdrop);

} // namespace EREI
