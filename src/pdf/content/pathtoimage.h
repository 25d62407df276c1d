// Painted paths as an image: with the extractor's paths-as-image switch, every painted path is
// collected (CPathOperator), and at the next point where something else is extracted the
// collected paths are drawn together into one raster over their bounding box and the raster
// becomes an image XObject with a soft mask (CPathToImage).
//
// The raster comes from a factory (SetPathRasterFactory): at start-up the rendering engine's
// solid-colour raster (InstallPathRaster); without a factory no raster is made, so no path
// image results (traced once), and the collected paths are dropped. Box sizes are checked before they become pixel counts:
// a side is at most kMaxPathImageSide pixels (a larger raster is scaled down to it).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "base/geometry.h"
#include "colour/values/colorvalue.h"
#include "pdf/content/graphicsstate.h"
#include "pdf/objects/object.h"

namespace PDF {

class CFileImpl;
class CPath;

// The largest raster side in pixels.
constexpr int kMaxPathImageSide = 16384;
// The largest raster in pixels (a 5,792-pixel square; A0 at 150 dpi is a little more): a larger
// one is scaled down to it, keeping its proportions, so that a small content stream cannot ask
// for gigabytes.
constexpr int64_t kMaxPathImagePixels = int64_t(1) << 25;

// One painted path with the state it was painted in.
class CPathOperator {
public:
    // Copies the state and takes the path.
    CPathOperator(const CGraphicsState& state, CPath* pPath, bool bFill, bool bStroke);
    virtual ~CPathOperator();
    CPathOperator(const CPathOperator&) = delete;
    CPathOperator& operator=(const CPathOperator&) = delete;

    CGraphicsState m_state;
    std::unique_ptr<CPath> m_pPath;
    bool m_bFill;
    bool m_bStroke;
};

// How one path is painted: the paints as RGB (0 to 1, opacity 1) and the line style.
struct SPathPaint {
    bool m_bFill = false;
    bool m_bEvenOdd = false;
    double m_aFill[3] = {0, 0, 0};
    bool m_bStroke = false;
    double m_aStroke[3] = {0, 0, 0};
    double m_dLineWidth = 1.0;
    int m_nLineCap = 0;
    int m_nLineJoin = 0;
    double m_dMiterLimit = 10.0;
    std::vector<double> m_dashes;
    double m_dDashPhase = 0;
    // Curve flattening.
    double m_dTolerance = 1.0 / 256;
};

// A raster the renderer draws paths into (its graphics operations and the pixels read back).
class IPathRaster {
public:
    virtual ~IPathRaster() = default;
    virtual void Save() = 0;
    virtual void Restore() = 0;
    virtual void ConcatMatrix(const double m[6]) = 0;
    // Fills and/or strokes the path (no clip).
    virtual void PaintPath(const CPath& path, const SPathPaint& paint) = 0;
    virtual int GetWidth() const = 0;
    virtual int GetHeight() const = 0;
    // Colour components: 3 RGB, 1 gray.
    virtual int GetComponents() const = 0;
    // Each pixel: the alpha byte first, the colour components from the third byte on.
    virtual int GetBytesPerPixel() const = 0;
    // Rows padded to 4 bytes, stored bottom-up.
    virtual int GetBytesPerRow() const = 0;
    virtual const unsigned char* GetData() const = 0;
};

// A raster of exactly width x height pixels over the box, the matrix mapping the box's space
// onto it, DeviceRGB, cleared to 0 and filled with the background (components 0 to 255);
// null when none can be made.
typedef IPathRaster* (*TPathRasterFactory)(int nWidth, int nHeight, const BSE::CRect& box, const double matrix[6],
                                           bool bAntialias, const int background[3]);
// The path's points as vertices (moves, lines, cubic segments, closes) for a raster.
void ToVertexPath(const CPath& path, BSE::CPath& vertices);
// Installs a factory (null: none, no path images); the image renderer installs its own
// (PDF::InstallRendererPathRaster, render/pathimage.h).
void SetPathRasterFactory(TPathRasterFactory pfn);
TPathRasterFactory GetPathRasterFactory();
// Installs the rendering engine's raster (render/engine, below this layer) as the factory
// (called by PDF::InstallServices).
void InstallPathRaster();

// The rendering set-up of one flush.
class CPathToImage {
public:
    CPathToImage(const BSE::CRect& box, bool bAntialias, const DOC::CColorValue& background, double dResolution);
    virtual ~CPathToImage();
    CPathToImage(const CPathToImage&) = delete;
    CPathToImage& operator=(const CPathToImage&) = delete;

    // The raster size the box gives (0 x 0 when it gives none).
    int GetWidth() const { return m_nWidth; }
    int GetHeight() const { return m_nHeight; }
    bool HasRaster() const { return m_pRaster != nullptr; }
    // Save, the path's matrix, paint, restore.
    void Paint(const CPathOperator& path);
    // The image XObject (with its soft mask) as new indirect objects of the file, or null.
    CObjectPtr BuildImage(CFileImpl* pFile);

    // The raster size for a box at a resolution; false when the box gives no pixels.
    static bool ComputeSize(const BSE::CRect& box, double dResolution, int& nWidth, int& nHeight);

private:
    std::unique_ptr<IPathRaster> m_pRaster;
    int m_nWidth = 0;
    int m_nHeight = 0;
};

} // namespace PDF
