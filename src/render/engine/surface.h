// Raster surfaces: the plain pixel buffer (images, soft masks) and the transparent surface with
// alpha and shape per pixel that implements constant alpha, soft masks, the blend modes,
// isolated and non-isolated groups, knockout and transfer functions.
//
// Pixels hold one byte per colour component, additive (255 white; CMYK stored as 255 minus the
// ink). A transparent surface puts alpha and shape before the colour bytes. Rows are padded to
// a multiple of 4 bytes.
#pragma once

#include <cstdint>

#include "base/memory.h"
#include "base/object.h"
#include "render/engine/renderer.h"

namespace REN {

// The largest number of pixels of one surface (16384 × 16384, the largest raster of a page or
// group); larger sizes, and rows whose byte count does not fit an int, throw the out-of-memory
// error.
constexpr int64_t kMaxSurfacePixels = int64_t(16384) * 16384;

// A device colour in surface bytes: up to 32 components 0..255.
struct CDeviceColor {
    int m_nCount = 0;
    int m_aComponents[32] = {};

    void Clear() { m_nCount = 0; }
    void SetBytes(const unsigned char* p, int n);
    // Each value as int(v × 255 + 0.5), clamped to 0..255.
    void SetValues(const double* p, int n);
};

// The pixel memory of a surface, filled with one byte value. Large blocks are mapped from the
// system in huge pages where it has them (a page fault per 2 MiB instead of per 4 KiB, and a
// clear block needs no filling); small ones come from the heap. A failure throws the
// out-of-memory error.
class CPixelMemory {
public:
    CPixelMemory() = default;
    ~CPixelMemory() { Release(); }
    CPixelMemory(const CPixelMemory&) = delete;
    CPixelMemory& operator=(const CPixelMemory&) = delete;
    void Allocate(size_t nSize, unsigned char fill);
    unsigned char* GetData() { return m_pData; }
    const unsigned char* GetData() const { return m_pData; }
    size_t GetSize() const { return m_nSize; }

private:
    void Release();
    unsigned char* m_pData = nullptr;
    unsigned char* m_pBase = nullptr; // the start of the mapping
    size_t m_nSize = 0;
    size_t m_nMapped = 0; // the length of the mapping; 0 for heap memory
};

class CSurface : public ISurface, public BSE::CThrowingNew {
public:
    // An empty surface: no buffer, opaque and smooth.
    CSurface();
    // A component count of 0 is taken from the colour space (gray 1, RGB 3, ICC-based N,
    // Indexed and Pattern none, CMYK, Lab, Separation and DeviceN 4). The buffer is filled with
    // 255 when opaque, else 0; a width or height of 0 (or less) makes none.
    CSurface(CColorTransformCache* pCache, bool bHasAlpha, int nOpaque, DOC::IColorSpace* pColorSpace, int nWidth,
             int nHeight, int nComponents);
    // A plain opaque surface.
    CSurface(CColorTransformCache* pCache, DOC::IColorSpace* pColorSpace, int nWidth, int nHeight, int nComponents);
    ~CSurface() override;
    CSurface(const CSurface&) = delete;
    CSurface& operator=(const CSurface&) = delete;

    int GetWidth() const override { return m_nWidth; }
    int GetHeight() const override { return m_nHeight; }
    int GetComponentCount() const override { return m_nComponents; }
    int GetSampleSize() const override { return m_nSampleSize; }
    int GetStride() const override { return m_nStride; }
    const unsigned char* GetData() const override { return m_pixels.GetData(); }
    unsigned char* GetData() override { return m_pixels.GetData(); }
    DOC::IColorSpace* GetColorSpace() const override { return m_pColorSpace; }
    CColorTransformCache* GetColorTransformCache() const override { return m_pCache; }
    // Copies the pixels (sample sizes 1 to 6) into the row from the span's x on, ignoring the
    // coverage; the part outside the surface is dropped.
    void WriteSpan(const CSpan& span, int row, const unsigned char* pixels) override;

    size_t GetSize() const { return m_pixels.GetSize(); }
    bool HasAlpha() const { return m_bHasAlpha; }
    int IsOpaque() const { return m_nOpaque; }
    bool IsSmooth() const { return m_bSmooth; }
    const unsigned char* GetTransfer() const { return m_pTransfer; }
    unsigned char* GetRow(int y) { return GetData() + static_cast<size_t>(y) * static_cast<size_t>(m_nStride); }
    const unsigned char* GetRow(int y) const {
        return GetData() + static_cast<size_t>(y) * static_cast<size_t>(m_nStride);
    }
    unsigned char* GetPixel(int x, int y) { return GetRow(y) + static_cast<size_t>(x) * m_nSampleSize; }

    void SetSmooth(bool bSmooth) { m_bSmooth = bSmooth; }
    void SetOpaque(int nOpaque) { m_nOpaque = nOpaque; }
    // 4 × 256 bytes (not owned) or null.
    void SetTransfer(const unsigned char* pTransfer) { m_pTransfer = pTransfer; }

    // Copies the source's rows from row y and byte x × sample size on into this surface (as
    // many rows as both have, each the shorter of this stride and the rest of the source row).
    // From a transparent surface with a backdrop, alpha and shape become the union of the
    // pixel's and the backdrop's.
    void CopyFrom(const CSurface& source, int x, int y);

    // The component count a colour space gives a surface (0 for none).
    static int ComponentsOf(DOC::IColorSpace* pColorSpace);

protected:
    CColorTransformCache* m_pCache = nullptr;
    DOC::IColorSpace* m_pColorSpace = nullptr;
    const unsigned char* m_pTransfer = nullptr;
    CPixelMemory m_pixels;
    int m_nSampleSize = 0;
    int m_nStride = 0;
    int m_nWidth = 0;
    int m_nHeight = 0;
    int m_nComponents = 0;
    int m_nOpaque = 1;
    bool m_bSmooth = true;
    bool m_bHasAlpha = false;
};

class CTransparentSurface : public CSurface {
public:
    CTransparentSurface(CColorTransformCache* pCache, int nOpaqueClear, int nAccumulate, int nOpaque,
                        DOC::IColorSpace* pColorSpace, int nWidth, int nHeight, int nComponents);
    ~CTransparentSurface() override;

    void WriteSpan(const CSpan& span, int row, const unsigned char* pixels) override;

    // Alpha = int(a × 255 + 0.5); shape the same when alpha is shape, else 255.
    void SetConstantAlpha(bool bAlphaIsShape, double dAlpha);
    void SetBlendMode(int nMode) { m_nBlendMode = nMode; }
    // The mask (not owned) must have at least this surface's size to count; with bShape it
    // also applies to shape.
    void SetSoftMask(ISurface* pMask, bool bShape);
    bool IsKnockout() const { return m_nAccumulate == 0; }
    int GetBlendMode() const { return m_nBlendMode; }
    int GetConstantAlpha() const { return m_nConstantAlpha; }
    int GetConstantShape() const { return m_nConstantShape; }
    ISurface* GetSoftMask() const { return m_pSoftMask; }
    int GetOpaqueClear() const { return m_nOpaqueClear; }
    int GetAccumulate() const { return m_nAccumulate; }
    CTransparentSurface* GetBackdrop() const { return m_pBackdrop; }

    // Takes ownership of the backdrop (deleting an earlier one), copies its pixels and sets
    // alpha and shape of every pixel to 0. A backdrop of another geometry is deleted and none
    // is set.
    void SetBackdrop(CTransparentSurface* pBackdrop);
    void ReleaseBackdrop();
    // Takes the backdrop's contribution out of a non-isolated group.
    void RemoveBackdrop();
    // Composes every pixel over white unless the surface is opaque.
    void Flatten();
    // The same for row y.
    void FlattenRow(int y);
    // Every pixel gets the colour (surface bytes), shape 255 and alpha 255 with the opaque-clear
    // flag, else 0.
    void Clear(const CDeviceColor& color);

private:
    void WriteSimple(const CSpan& span, int row, const unsigned char* pixels, int x0, int n);
    void ApplyTransfer(unsigned char* colour) const;

    CTransparentSurface* m_pBackdrop = nullptr;
    ISurface* m_pSoftMask = nullptr;
    bool m_bMaskShape = false;
    int m_nBlendMode = 0;
    int m_nConstantAlpha = 255;
    int m_nConstantShape = 255;
    int m_nOpaqueClear = 0;
    int m_nAccumulate = 1;
};

// A one-component, reference-counted surface without alpha used as a soft mask, filled with
// 255 at creation.
class CSoftMask : public CSurface, public BSE::CObject {
public:
    // The size and transform cache of the source.
    explicit CSoftMask(const ISurface& source);
    CSoftMask(CColorTransformCache* pCache, int nWidth, int nHeight);
    bool IsValid() const override { return true; }
    using CSurface::operator new;
    using CSurface::operator delete;

protected:
    ~CSoftMask() override = default;
};

} // namespace REN
