// A transparent RGB raster that vector paths are filled and stroked into with solid colours:
// the engine's drawing for callers that turn painted paths into an image. The raster covers a
// box of user space; rows are stored bottom-up (row 0 is the box's bottom), each pixel holds
// alpha and shape before its three colour bytes, and pixels nothing was painted on keep
// alpha 0 over the background colour.
#pragma once

#include <memory>

#include "base/geometry.h"
#include "render/engine/enginesurface.h"

namespace DOC {
class CDeviceRGBColorSpace;
}

namespace REN {

class CColorTransformCache;

// How a path is stroked (user-space units).
struct SPathStrokeStyle {
    double m_dWidth = 1.0;
    int m_nCap = 0;
    int m_nJoin = 0;
    double m_dMiterLimit = 10.0;
    const double* m_pDashes = nullptr;
    int m_nDashes = 0;
    double m_dDashPhase = 0;
};

// The depth of the raster's save stack; deeper saves are counted and their restores do nothing.
constexpr int kPathRasterStackDepth = 100;

class CPathRaster {
public:
    // A raster of width × height pixels over the box; the matrix maps user space onto the raster
    // without the box's offset (scale only), as the caller computed it. The background is given
    // as bytes 0 to 255. Sides outside 1..16384 give no raster (IsValid false).
    CPathRaster(int nWidth, int nHeight, const BSE::CRect& box, const double matrix[6], bool bAntialias,
                const int background[3]);
    ~CPathRaster();
    CPathRaster(const CPathRaster&) = delete;
    CPathRaster& operator=(const CPathRaster&) = delete;

    bool IsValid() const { return m_pEngine != nullptr; }

    void Save();
    void Restore();
    // The current matrix becomes m × current (as "cm").
    void ConcatMatrix(const double m[6]);

    // The path in user space (moves, lines, cubic curves, closes), painted with the current
    // matrix; colours are RGB from 0 to 1.
    void Fill(const BSE::CPath& path, bool bEvenOdd, const double rgb[3]);
    void Stroke(const BSE::CPath& path, const SPathStrokeStyle& style, const double rgb[3]);

    const CTransparentSurface* GetSurface() const { return m_pRaster.get(); }

private:
    void Paint(CPathStream& device, bool bEvenOdd, const double rgb[3]);

    BSE::CObjectPtr<DOC::CDeviceRGBColorSpace> m_pSpace;
    std::unique_ptr<CColorTransformCache> m_pCache;
    std::unique_ptr<CTransparentSurface> m_pRaster;
    BSE::CObjectPtr<EREI::ISurface> m_pEngine;
    BSE::CTransformMatrix m_stack[kPathRasterStackDepth];
    int m_nDepth = 0;
    int m_nRefused = 0;
};

} // namespace REN
