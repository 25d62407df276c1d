/*
 * Turns render settings into a bitmap size, effective resolutions and the page rectangle laid over
 * the bitmap, and keeps the output settings consistent with each other. The page-level functions
 * turn a crop box by rotation and orientation and pass it to ComputeBitmapSize, which stores its
 * results in the parameters object. ComputePlacement runs that computation itself before it reads
 * the stored used size and origin. SetCompression and SetBitsPerPixel can change each other's
 * setting, while SetColorType leaves the compression alone, so the order of these calls affects
 * the result. The text parsers at the end leave their output untouched when they return false.
 */
#include "render/params.h"

#include <cerrno>
#include <cmath>
#include <cstring>

#include "base/lasterror.h"
#include "base/text.h"
#include "base/trace.h"
#include "pdf/document/page.h"

namespace PDF {

namespace {

constexpr double kDefaultResolution = 150;

// Infinity has to be refused explicitly because it would pass d > 0; NaN fails both tests.
bool IsPositive(double d) { return std::isfinite(d) && d > 0; }

void SetRGBFromBGR(DOC::CColorValue& color, int32_t bgr) { color.SetRGB(bgr); }

bool IsJpeg(int c) { return c == 1 || c == 9; }
bool IsCcitt(int c) { return c >= 4 && c <= 6; }

} // namespace

CImageRendererParams::CImageRendererParams() {
    SetRGBFromBGR(m_fieldHighlightColor, 0xFFE0E0);
    SetRGBFromBGR(m_requiredFieldHighlightColor, 0xE0E0FF);
}

// One positive region side is enough, as a side of 0 is derived from the box's proportions: a
// region 0 wide and 100 high on a box of 200 × 400 gets the used width 200 * 100 / 400 = 50. The
// box's sides must already be known to be positive, since they are divisors. A negative side
// beside a positive one is copied as it stands, and ComputeBitmapSize then rejects the used size.
void CImageRendererParams::ApplyRegion(double w0, double h0) {
    if (m_dRegionWidth > 0 || m_dRegionHeight > 0) {
        m_dUsedOriginX = m_dRegionX;
        m_dUsedOriginY = m_dRegionY;
        m_dUsedSizeX = m_dRegionWidth;
        m_dUsedSizeY = m_dRegionHeight;
        if (m_dRegionWidth == 0)
            m_dUsedSizeX = w0 * m_dRegionHeight / h0;
        else if (m_dRegionHeight == 0)
            m_dUsedSizeY = h0 * m_dRegionWidth / w0;
    } else {
        m_dUsedSizeX = w0;
        m_dUsedSizeY = h0;
    }
}

// Without a pixel size, the used size in points is settled first and the pixels follow from it.
// With one, the pixels are settled first and the used size follows. The oversampling and the side
// limit are applied only after both are known.
std::pair<double, double> CImageRendererParams::ComputeBitmapSize(const BSE::CRect& box, int& nWidth,
                                                                  int& nHeight) {
    const double w0 = box.x2 - box.x1, h0 = box.y2 - box.y1;
    const double rX = m_dResolutionX, rY = m_dResolutionY;
    // Overwrites the bitmap size and the effective resolutions, so that a failed call does not
    // leave those of an earlier one behind.
    auto fail = [&]() {
        m_nBitmapWidth = m_nBitmapHeight = 0;
        nWidth = nHeight = 0;
        m_dEffectiveResolutionX = m_dEffectiveResolutionY = 0;
        BSE::SetLastError(new BSE::CErrnoError(EINVAL));
        return std::pair<double, double>(0, 0);
    };
    // The aspect steps divide by the box's sides and the region's.
    if (!IsPositive(w0) || !IsPositive(h0) || std::isnan(rX) || std::isnan(rY) || std::isinf(rX) ||
        std::isinf(rY))
        return fail();
    // A resolution counts only when both directions are positive. With 300 in x and 0 in y, both
    // values are ignored.
    const bool bResolution = rX > 0 && rY > 0;
    const bool bRegion = m_dRegionWidth > 0 || m_dRegionHeight > 0;
    // A negative size counts as not given.
    double W = m_nPixelWidth > 0 ? m_nPixelWidth : 0;
    double H = m_nPixelHeight > 0 ? m_nPixelHeight : 0;

    if (W < 1 && H < 1) {
        ApplyRegion(w0, h0);
        // A box of 595 × 842 points with nothing else set gives ceil(150 * 595 / 72) = 1240 by
        // ceil(150 * 842 / 72) = 1755 pixels.
        const double r1 = bResolution ? rX : kDefaultResolution, r2 = bResolution ? rY : kDefaultResolution;
        W = std::ceil(r1 * m_dUsedSizeX / 72);
        H = std::ceil(r2 * m_dUsedSizeY / 72);
    } else {
        // The missing side follows from the box's proportions, corrected by the ratio of the
        // resolutions. For a box of 100 × 200 and H = 400, W is 200 without a resolution, but 400
        // * 100 * 300 / (200 * 150) = 400 at 300 by 150.
        if (W == 0) {
            W = bResolution ? std::ceil(H * w0 * rX / (h0 * rY)) : std::ceil(H * w0 / h0);
        } else if (H == 0) {
            H = bResolution ? std::ceil(W * h0 * rY / (w0 * rX)) : std::ceil(W * h0 / w0);
        } else if (m_bKeepAspectRatio) {
            if (bResolution) {
                // a and b say how far each requested side stretches the box at the given
                // resolutions. The smaller one is applied to both directions, so the larger pixel
                // side shrinks and neither request is exceeded by more than the rounding.
                const double a = W / (w0 * rX), b = H / (h0 * rY);
                if (a < b)
                    H = std::ceil(a * h0 * rY);
                else
                    W = std::ceil(w0 * rX * b);
            } else if (m_dRegionWidth > 0 && m_dRegionHeight > 0) {
                // With a complete region and no resolution, the region's proportions are kept
                // instead of the box's.
                if (W / m_dRegionWidth < H / m_dRegionHeight)
                    H = std::ceil(m_dRegionHeight * W / m_dRegionWidth);
                else
                    W = std::ceil(m_dRegionWidth * H / m_dRegionHeight);
            } else {
                // For a box of 100 × 200 and a request of 400 × 400, H / h0 = 2 is below W / w0 =
                // 4, so W becomes 2 * 100 = 200 and H stays at 400.
                if (H / h0 <= W / w0)
                    W = std::ceil(H / h0 * w0);
                else
                    H = std::ceil(W / w0 * h0);
            }
        }
        // Here the pixels decide how many points are covered: 600 pixels at a resolution of 300
        // span 600 * 72 / 300 = 144 points. The region's size is not consulted when a resolution
        // is given.
        if (bResolution) {
            m_dUsedSizeX = W * 72 / rX;
            m_dUsedSizeY = H * 72 / rY;
        } else if (bRegion) {
            ApplyRegion(w0, h0);
        } else {
            m_dUsedSizeX = W * 72 / kDefaultResolution;
            m_dUsedSizeY = H * 72 / kDefaultResolution;
        }
    }
    // The inputs were checked above, but a region with one negative side, or products that
    // overflow, can still yield unusable values. The conversions to int32 below need finite
    // numbers.
    if (!IsPositive(m_dUsedSizeX) || !IsPositive(m_dUsedSizeY) || !std::isfinite(W) || !std::isfinite(H) || W < 1 ||
        H < 1)
        return fail();

    // One factor for both sides keeps the bitmap within the side limit (and int32).
    const double dOversampling =
        m_nOversampling < 1 ? 1.0 : (m_nOversampling > kMaxBitmapSide ? kMaxBitmapSide : m_nOversampling);
    // With W = 8192, H = 4096 and an oversampling of 4, the largest side would be 32768, so s =
    // 0.5. W and H become 4096 and 2048, and the bitmap 16384 × 8192. Rounding down keeps the
    // product from passing the limit.
    const double dLargest = (W > H ? W : H) * dOversampling;
    if (dLargest > kMaxBitmapSide) {
        const double s = kMaxBitmapSide / dLargest;
        W = std::floor(W * s);
        H = std::floor(H * s);
        // A very narrow side can round down to 0, as 1 × 32768 does with s = 0.5, and is kept at
        // one pixel.
        if (W < 1)
            W = 1;
        if (H < 1)
            H = 1;
    }
    m_nBitmapWidth = static_cast<int32_t>(W * dOversampling);
    m_nBitmapHeight = static_cast<int32_t>(H * dOversampling);
    nWidth = m_nBitmapWidth;
    nHeight = m_nBitmapHeight;
    // W and H are still without oversampling here, so the effective resolution describes the final
    // image. It is taken after rounding and scaling down, and can therefore differ from the
    // requested one.
    m_dEffectiveResolutionX = W * 72 / m_dUsedSizeX;
    m_dEffectiveResolutionY = H * 72 / m_dUsedSizeY;
    return {m_dEffectiveResolutionX, m_dEffectiveResolutionY};
}

void CImageRendererParams::ComputePlacement(const BSE::CRect& box, BSE::CRect& out, double& dOffsetX,
                                            double& dOffsetY) {
    int w = 0, h = 0;
    // Has to run first because it sets the used size and origin read below.
    ComputeBitmapSize(box, w, h);
    double sx = m_dUsedSizeX, sy = m_dUsedSizeY;
    const double pw = box.x2 - box.x1, ph = box.y2 - box.y1;
    double ox = -m_dUsedOriginX, oy = -m_dUsedOriginY;
    if (m_bFit) {
        if (m_bKeepAspectRatio) {
            sx = pw;
            sy = ph;
        } else if (sx > 0 && sy > 0) {
            // Taking the larger factor makes the rectangle cover the whole box, with one side
            // equal to it. A box of 100 × 200 and a used size of 50 × 50 give factors 2 and 4,
            // hence a rectangle of 200 × 200.
            const double rx = pw / sx, ry = ph / sy;
            if (rx > ry) {
                sy = sy * rx;
                sx = pw;
            } else {
                sx = sx * ry;
                sy = ph;
            }
        }
    }
    // Centring replaces the offset taken from the region. A rectangle 200 wide around a box 100
    // wide gets ox = 50 and so extends 50 beyond the box on either side.
    if (m_bCenter) {
        ox = (sx - pw) * 0.5;
        oy = (sy - ph) * 0.5;
    }
    out.x1 = box.x1 - ox;
    out.x2 = out.x1 + sx;
    out.y1 = box.y1 - oy;
    out.y2 = out.y1 + sy;
    dOffsetX = ox;
    dOffsetY = oy;
}

// The depth is adapted to the type. Types 0 and 7 keep a depth up to 8 and lower a greater one to
// 8, while the others have a fixed depth. An unknown type is treated as type 2 with 24 bits.
void CImageRendererParams::SetColorType(int nColorType) {
    switch (nColorType) {
    case 0:
    case 7:
        m_nColorType = nColorType;
        if (m_nBitsPerPixel > 8)
            m_nBitsPerPixel = 8;
        break;
    case 1:
        m_nColorType = 1;
        m_nBitsPerPixel = 16;
        break;
    case 2:
        m_nColorType = 2;
        m_nBitsPerPixel = 24;
        break;
    case 3:
    case 4:
    case 9:
        m_nColorType = nColorType;
        m_nBitsPerPixel = 32;
        break;
    default:
        m_nColorType = 2;
        m_nBitsPerPixel = 24;
        break;
    }
}

// The compression wins over the current depth and colour type. For the JPEG codes a depth of 1
// becomes 8, 24 and 32 stay, and 16 becomes 24. Codes in neither group leave depth and type as
// they are.
void CImageRendererParams::SetCompression(int nCompression) {
    m_nCompression = nCompression;
    if (IsCcitt(nCompression)) {
        m_nBitsPerPixel = 1;
        m_nColorType = 0;
    } else if (IsJpeg(nCompression)) {
        if (m_nBitsPerPixel < 9) {
            m_nBitsPerPixel = 8;
            m_nColorType = 0;
        } else if (m_nBitsPerPixel == 24) {
            m_nColorType = 2;
        } else if (m_nBitsPerPixel == 32) {
            m_nColorType = 4;
        } else {
            m_nBitsPerPixel = 24;
            m_nColorType = 2;
        }
    }
}

void CImageRendererParams::SetBitsPerPixel(int n) {
    const int t = m_nColorType;
    int& c = m_nCompression;
    if (n >= 1 && n <= 8) {
        // Depths up to 8 need type 0 or 7, so type 2 changes to 7. With another type the call
        // returns without changing anything.
        if (t == 0 || t == 7) {
            m_nBitsPerPixel = n;
        } else if (t == 2) {
            m_nColorType = 7;
            m_nBitsPerPixel = n;
        } else {
            return;
        }
        // Compression 3 replaces one that does not go with the new depth: the CCITT codes are kept
        // at 1 bit only, the JPEG codes at 8 but not below.
        if (n == 1) {
            if (IsJpeg(c))
                c = 3;
        } else if (n < 8) {
            if (IsCcitt(c) || IsJpeg(c))
                c = 3;
        } else if (IsCcitt(c)) {
            c = 3;
        }
    } else if ((n == 16 && t == 1) || (n == 24 && t == 2) || (n == 32 && (t == 2 || t == 3 || t == 4 || t == 9))) {
        m_nBitsPerPixel = n;
        if (IsCcitt(c))
            c = 3;
        if (n != 24 && IsJpeg(c))
            c = 3;
    } else if (n == 16 || n == 24 || n == 32) {
        const int d = m_nBitsPerPixel;
        if (d == 1) {
            if (IsJpeg(c) && n != 24)
                c = 3;
        } else {
            if (IsCcitt(c))
                c = 3;
            if (d != 8 && IsJpeg(c) && n != 24)
                c = 3;
        }
    }
}

void CImageRendererParams::SetOptionFlags(uint32_t o) {
    // Bits 2 to 5 are cleared to be derived afresh. Bits 0 and 1 start set and are cleared by
    // their options, because those options switch a feature on while the flags switch it off. The
    // default options 0x1C0 contain both 0x80 and 0x100, which leaves both bits clear and matches
    // the initial render flags of 0.
    uint32_t f = m_nRenderFlags & ~0x3Cu;
    f |= eRenderNoAntiAliasing | eRenderNoInterpolation;
    if (o & 0x800)
        f |= eRenderNoHinting;
    if (o & 0x80)
        f &= ~uint32_t(eRenderNoAntiAliasing);
    if (o & 0x100)
        f &= ~uint32_t(eRenderNoInterpolation);
    if (o & 0x40000000)
        f |= eRenderNoShapeFiltering;
    if (o & 0x10000000)
        f |= eRenderNoOptionalContentView;
    if (o & 0x800000)
        f |= eRenderNoColorManagement;
    m_nRenderFlags = f;
    m_nOptionFlags = o;
}

void CImageRendererParams::SetRenderFlags(uint32_t f) {
    uint32_t o = m_nOptionFlags;
    // Anti-aliasing (0x80) follows bit 0 as interpolation (0x100) follows bit 1, so that the
    // options read back translate into the same flags.
    o = (f & eRenderNoAntiAliasing) ? (o & ~0x80u) : (o | 0x80u);
    o = (f & eRenderNoInterpolation) ? (o & ~0x100u) : (o | 0x100u);
    // Cleared before the tests below, so that an option disappears when its flag is no longer set.
    o &= ~(0x40000000u | 0x10000000u | 0x800000u);
    if (f & eRenderNoShapeFiltering)
        o |= 0x40000000u;
    if (f & eRenderNoOptionalContentView)
        o |= 0x10000000u;
    if (f & eRenderNoColorManagement)
        o |= 0x800000u;
    m_nOptionFlags = o;
    m_nRenderFlags = f;
}

std::pair<double, double> ComputePageBitmapSize(const BSE::CRect& cropBox, int nRotate,
                                                CImageRendererParams& params) {
    // The remainder keeps the sign of nRotate, so -90 stays -90 here and the correction makes it
    // 270.
    int r = nRotate % 360;
    if (r < 0)
        r += 360;
    const double w = cropBox.x2 - cropBox.x1, h = cropBox.y2 - cropBox.y1;
    // a is the height and b the width of the page as shown. A quarter turn exchanges them; an
    // angle that is not a multiple of 90 counts as unturned.
    double a = h, b = w;
    if (r == 90 || r == 270) {
        a = w;
        b = h;
    }
    BSE::CRect box;
    // Orientation 2 turns a wide page upright and 3 lays a tall page on its side; other values
    // keep the page as shown. A crop box of 842 × 595 with orientation 2 has a = 595 and b = 842
    // and becomes 595 × 842.
    if ((params.m_nOrientation == 2 && a < b) || (params.m_nOrientation == 3 && b < a)) {
        box.x2 = a;
        box.y2 = b;
    } else {
        box.x2 = b;
        box.y2 = a;
    }
    int nWidth = 0, nHeight = 0;
    return params.ComputeBitmapSize(box, nWidth, nHeight);
}

std::pair<double, double> ComputePageBitmapSize(const CPage& page, CImageRendererParams& params) {
    BSE::CRect crop;
    page.GetCropBox(crop);
    return ComputePageBitmapSize(crop, page.GetRotate(), params);
}

bool ParsePageBoxName(int& nBox, const char* szName) {
    // The index of a name is the value returned, so the order must match EPageBox.
    static const char* const s_aNames[] = {"art", "bleed", "crop", "media", "trim"};
    if (!szName)
        return false;
    for (int i = 0; i < 5; ++i)
        if (std::strcmp(szName, s_aNames[i]) == 0) {
            nBox = i;
            return true;
        }
    return false;
}

bool ParseRenderingBoolean(bool& bValue, const unsigned short* szText) {
    static const unsigned short s_szTrue[] = {'t', 'r', 'u', 'e', 0};
    static const unsigned short s_szFalse[] = {'f', 'a', 'l', 's', 'e', 0};
    if (!szText)
        return false;
    if (BSE::StrICmpU16(szText, s_szTrue) == 0) {
        bValue = true;
        return true;
    }
    if (BSE::StrICmpU16(szText, s_szFalse) == 0) {
        bValue = false;
        return true;
    }
    if (BSE::CTracer::IsEnabled()) {
        char szLocal[256];
        // An empty string replaces a failed conversion, so that the trace does not print an unset
        // buffer.
        if (BSE::Utf16ToLocal(szLocal, sizeof szLocal, szText) == 0)
            szLocal[0] = 0;
        BSE::CTracer::Global().Trace("E", "Rendering Properties", "Invalid value for boolean: %s", szLocal);
    }
    return false;
}

bool SetRenderingBooleanProperty(bool& bValue, int nProperty, const unsigned short* szValue) {
    if (nProperty != 0x7FFFFFFF) {
        BSE_TRACE("E", "Rendering Properties", "Invalid property: %d", nProperty);
        return false;
    }
    return ParseRenderingBoolean(bValue, szValue);
}

} // namespace PDF
