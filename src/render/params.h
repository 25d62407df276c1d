// The settings record of the image renderer (resolution, bitmap size, page box and region,
// orientation, output colour type and depth, compression, flags) with the computation of the
// bitmap size and the placement of a box in the bitmap, and the plain raster image that image
// output hands on.
#pragma once

#include <cstdint>
#include <utility>

#include "base/geometry.h"
#include "colour/values/colorvalue.h"

namespace PDF {

class CPage;

// The largest bitmap side ComputeBitmapSize gives (oversampling included): larger sizes are
// scaled down by one factor in both directions, the effective resolutions following.
constexpr int kMaxBitmapSide = 16384;

// Page boxes (SetPageBox, ParsePageBoxName).
enum EPageBox { eArtBox = 0, eBleedBox = 1, eCropBox = 2, eMediaBox = 3, eTrimBox = 4 };

// Render flags.
enum ERenderFlags : uint32_t {
    eRenderNoAntiAliasing = 0x1,
    eRenderNoInterpolation = 0x2,
    eRenderNoShapeFiltering = 0x4,
    eRenderNoHinting = 0x8,
    eRenderNoOptionalContentView = 0x10,
    eRenderNoColorManagement = 0x20,
    eRenderFitRectangles = 0x40,
    eRenderBoxFilter = 0x80,
    eRenderNoAnnotations = 0x100,
    eRenderFitPolygons = 0x200,
    eRenderPopupNotes = 0x400,
};

class CImageRendererParams {
public:
    CImageRendererParams();
    virtual ~CImageRendererParams() = default;
    CImageRendererParams(const CImageRendererParams&) = default;
    CImageRendererParams& operator=(const CImageRendererParams&) = default;

    // Computes and stores the bitmap size (out width and height too), the used origin and size
    // and the effective resolutions, which are returned. A box, or a region, of zero or
    // non-finite width or height gives a bitmap of 0 × 0, effective resolutions 0 and the
    // thread's last error EINVAL.
    std::pair<double, double> ComputeBitmapSize(const BSE::CRect& box, int& nWidth, int& nHeight);
    // The bitmap size computation, then the rectangle of page space mapped onto the bitmap and
    // the offsets.
    void ComputePlacement(const BSE::CRect& box, BSE::CRect& out, double& dOffsetX, double& dOffsetY);

    void SetCompression(int nCompression);
    void SetColorType(int nColorType);
    void SetBitsPerPixel(int nBits);
    // Stores the options and derives render flags bits 0 to 5 (bits 6 and above kept).
    void SetOptionFlags(uint32_t nOptions);
    // Stores the flags and derives the options (0x80 follows bit 0, 0x100 bit 1).
    void SetRenderFlags(uint32_t nFlags);
    void SetTextSizeLimit(int nPixels) { m_nTextSizeLimit = nPixels; }

    uint32_t GetOptionFlags() const { return m_nOptionFlags; }
    uint32_t GetRenderFlags() const { return m_nRenderFlags; }
    int GetColorType() const { return m_nColorType; }
    int GetBitsPerPixel() const { return m_nBitsPerPixel; }
    int GetCompression() const { return m_nCompression; }
    int GetTextSizeLimit() const { return m_nTextSizeLimit; }

    double m_dResolutionX = 0;
    double m_dResolutionY = 0;
    double m_dRegionX = 0;
    double m_dRegionY = 0;
    double m_dRegionWidth = 0;
    double m_dRegionHeight = 0;
    int32_t m_nPixelWidth = 0;
    int32_t m_nPixelHeight = 0;
    int32_t m_nOrientation = 1;
    int32_t m_nDitherMode = 1;
    int32_t m_nCompression = 3;
    int32_t m_nColorType = 2;
    uint32_t m_nOptionFlags = 0x1C0;
    uint32_t m_nRenderFlags = 0;
    int32_t m_nTextSizeLimit = 0;
    int32_t m_nExtraRotation = 0;
    int32_t m_nBitsPerPixel = 24;
    int32_t m_nOversampling = 1;
    int32_t m_nQuality = 80;
    uint8_t m_nThreshold = 181;
    bool m_bCenter = false;
    bool m_bFit = true;
    bool m_bKeepAspectRatio = true;
    bool m_bCodecFlag = false;
    bool m_bHideText = false;
    bool m_bTextOption = false;
    bool m_bHighlightFormFields = false;
    DOC::CColorValue m_fieldHighlightColor;
    DOC::CColorValue m_requiredFieldHighlightColor;
    bool m_bOmitStamps = false;
    double m_dEffectiveResolutionX = 0;
    double m_dEffectiveResolutionY = 0;
    double m_dUsedOriginX = 0;
    double m_dUsedOriginY = 0;
    double m_dUsedSizeX = 0;
    double m_dUsedSizeY = 0;
    int32_t m_nBitmapWidth = 0;
    int32_t m_nBitmapHeight = 0;
    int32_t m_nPageBox = eCropBox;

private:
    void ApplyRegion(double w0, double h0);
};

// The bitmap size of a page: its CropBox, turned by its rotation, laid out by the orientation.
std::pair<double, double> ComputePageBitmapSize(const CPage& page, CImageRendererParams& params);
// The same for a crop box and a rotation.
std::pair<double, double> ComputePageBitmapSize(const BSE::CRect& cropBox, int nRotate,
                                                CImageRendererParams& params);

// "art" 0, "bleed" 1, "crop" 2, "media" 3, "trim" 4 (exact); false and code unchanged otherwise.
bool ParsePageBoxName(int& nBox, const char* szName);
// "true" or "false" without regard to case; anything else false (traced, a null text not).
bool ParseRenderingBoolean(bool& bValue, const unsigned short* szText);
// Only the identifier 0x7FFFFFFF is known: its value parsed as a boolean.
bool SetRenderingBooleanProperty(bool& bValue, int nProperty, const unsigned short* szValue);

// A plain raster image; it does not own its buffers (pixels by malloc, palette as a byte array:
// whoever fills and consumes the image releases them).
class CRendererImage {
public:
    CRendererImage() = default;
    virtual ~CRendererImage() = default;

    int32_t m_nWidth = 0;
    int32_t m_nHeight = 0;
    int32_t m_nBitsPerPixel = 8;
    int32_t m_nColorType = 0;
    int32_t m_nStride = 0;
    int32_t m_nPaletteSize = 0;
    unsigned char* m_pPalette = nullptr;
    unsigned char* m_pPixels = nullptr;
};

} // namespace PDF
