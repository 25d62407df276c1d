/*
 * Holds raster pixels in rows padded to four bytes and composites spans of samples into them. A
 * pixel of a transparent surface is one alpha byte, one shape byte, then the colour components,
 * and WriteSpan merges these with a constant alpha, a soft mask, a blend mode and an optional
 * backdrop. SetBackdrop must precede the spans painted over it, because it overwrites the surface.
 * RemoveBackdrop or Flatten then turns the accumulated result into plain group colours or into
 * opaque colours over white, and CopyFrom moves a window between surfaces.
 */
#include "render/engine/surface.h"

#include <sys/mman.h>

#include <climits>
#include <cstdint>
#include <cstring>

#include "base/trace.h"
#include "colour/colorspace.h"
#include "render/engine/blend.h"
#include "render/engine/colortransform.h"

namespace REN {

namespace {

// Divides by 255 without a division and drops the remainder for 0 to 65025: 254 gives 0, 255 gives
// 1 and 65025 gives 255.
inline int Rounded(int t) { return (t + (t >> 8) + 1) >> 8; }
// Combined coverage of two independent layers, a + b - a·b/255: 128 over 128 gives about 192, and
// 255 with anything stays 255.
inline int Union(int a, int b) { return a + b - MulDiv255(a, b); }
// Keeps a weighted sum within 0 to 255·255, so that Rounded yields a value that fits a byte. The
// weights are truncated separately and need not add up to exactly 255.
inline int ClampSum(int t) { return t < 0 ? 0 : t > 65025 ? 65025 : t; }
inline unsigned char Byte(int v) { return static_cast<unsigned char>(v < 0 ? 0 : v > 255 ? 255 : v); }

} // namespace

// The count is limited to the 32 slots of the array; slots past the count keep their former
// values.
void CDeviceColor::SetBytes(const unsigned char* p, int n) {
    m_nCount = n < 0 ? 0 : n > 32 ? 32 : n;
    for (int i = 0; i < m_nCount; ++i)
        m_aComponents[i] = p[i];
}

// Maps 0..1 to 0..255 with rounding to nearest, so 0.5 becomes 128.
void CDeviceColor::SetValues(const double* p, int n) {
    m_nCount = n < 0 ? 0 : n > 32 ? 32 : n;
    for (int i = 0; i < m_nCount; ++i) {
        const double v = p[i] * 255 + 0.5;
        // The negated comparison also sends NaN to 0, and the range is tested before the cast
        // because converting an out-of-range double to int is undefined.
        m_aComponents[i] = !(v >= 0) ? 0 : v >= 255 ? 255 : static_cast<int>(v);
    }
}

// ---------------------------------------------------------------------------------------------
// CPixelMemory

namespace {
constexpr size_t kHugePage = size_t(2) << 20;
} // namespace

// The old block goes first and the fields are set only after success, so a zero size or a throw
// leaves the object empty.
void CPixelMemory::Allocate(size_t nSize, unsigned char fill) {
    Release();
    if (nSize == 0)
        return;
#if defined(__SANITIZE_ADDRESS__)
    // Heap memory, which the address sanitizer watches.
    const bool bHeap = true;
#else
    // Blocks below 4 MiB come from the heap; aligning them to huge pages would waste too large a
    // share of the mapping.
    const bool bHeap = nSize < 2 * kHugePage;
#endif
    if (bHeap) {
        m_pData = static_cast<unsigned char*>(BSE::AllocateOrThrow(nSize));
        std::memset(m_pData, fill, nSize);
        m_nSize = nSize;
        return;
    }
    // Mapped with a huge page's slack, so that the block can start on a huge page.
    if (nSize > static_cast<size_t>(PTRDIFF_MAX) - 2 * kHugePage)
        BSE::ThrowOutOfMemory();
    // Rounded up to whole huge pages plus one more: 5 MiB maps 8 MiB. Moving the start up to a
    // boundary loses less than 2 MiB, so the block still fits.
    const size_t nMapped = (nSize + kHugePage - 1) / kHugePage * kHugePage + kHugePage;
    void* p = ::mmap(nullptr, nMapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED)
        BSE::ThrowOutOfMemory();
    unsigned char* pBase = static_cast<unsigned char*>(p);
    // Rounds the address up to the next 2 MiB boundary; the mask works because the page size is a
    // power of two.
    unsigned char* pData = reinterpret_cast<unsigned char*>(
        (reinterpret_cast<uintptr_t>(pBase) + kHugePage - 1) & ~uintptr_t(kHugePage - 1));
#ifdef MADV_HUGEPAGE
    // Whole huge pages only: the tail keeps small pages, so no more memory becomes resident
    // than the block needs.
    (void)::madvise(pData, nSize / kHugePage * kHugePage, MADV_HUGEPAGE);
#endif
    // Mapped memory is zero already.
    if (fill)
        std::memset(pData, fill, nSize);
    m_pData = pData;
    m_nSize = nSize;
    m_nMapped = nMapped;
    // The unaligned start is kept because munmap needs the address that mmap returned, not the
    // aligned one.
    m_pBase = pBase;
}

// A nonzero mapped size marks a block from mmap. It must be reset along with the pointers, or a
// later heap block would be handed to munmap.
void CPixelMemory::Release() {
    if (m_nMapped)
        ::munmap(m_pBase, m_nMapped);
    else
        BSE::Free(m_pData);
    m_pData = m_pBase = nullptr;
    m_nSize = m_nMapped = 0;
}

// ---------------------------------------------------------------------------------------------
// CSurface

CSurface::CSurface() = default;

CSurface::CSurface(CColorTransformCache* pCache, DOC::IColorSpace* pColorSpace, int nWidth, int nHeight,
                   int nComponents)
    : CSurface(pCache, false, 1, pColorSpace, nWidth, nHeight, nComponents) {}

// A component count of 0 means that the colour space decides. An empty size or an unusable count
// gives a surface without pixels rather than an error; too large a size throws.
CSurface::CSurface(CColorTransformCache* pCache, bool bHasAlpha, int nOpaque, DOC::IColorSpace* pColorSpace,
                   int nWidth, int nHeight, int nComponents)
    : m_pCache(pCache), m_pColorSpace(pColorSpace), m_nOpaque(nOpaque), m_bHasAlpha(bHasAlpha) {
    if (nComponents == 0)
        nComponents = ComponentsOf(pColorSpace);
    if (nComponents < 0 || nComponents > 32)
        nComponents = 0;
    m_nComponents = nComponents;
    m_nSampleSize = nComponents + (bHasAlpha ? 2 : 0);
    m_nWidth = nWidth > 0 ? nWidth : 0;
    m_nHeight = nHeight > 0 ? nHeight : 0;
    if (m_nWidth == 0 || m_nHeight == 0 || nComponents == 0)
        return;
    if (int64_t(m_nWidth) * int64_t(m_nHeight) > kMaxSurfacePixels)
        BSE::ThrowOutOfMemory();
    // Rows are padded to a multiple of four bytes: 5 pixels of 3 bytes take 16, not 15. The 64-bit
    // arithmetic lets the INT_MAX test see the true value.
    const int64_t stride = (int64_t(m_nWidth) * m_nSampleSize + 3) & ~int64_t(3);
    if (stride > INT_MAX)
        BSE::ThrowOutOfMemory();
    m_nStride = static_cast<int>(stride);
    const size_t size = BSE::MultiplyOrThrow(static_cast<size_t>(stride), static_cast<size_t>(m_nHeight));
    // Opaque surfaces start with every byte 255, the others with zero alpha, shape and colour.
    m_pixels.Allocate(size, nOpaque ? 255 : 0);
}

CSurface::~CSurface() = default;

// Returns 0 for a missing colour space and for families that cannot be a raster's own space, which
// makes the constructor allocate nothing. Families not listed count as four components.
int CSurface::ComponentsOf(DOC::IColorSpace* pColorSpace) {
    DOC::CColorSpace* p = AsColorSpace(pColorSpace);
    if (!p)
        return 0;
    switch (p->GetFamily()) {
    case DOC::eFamilyDeviceGray:
    case DOC::eFamilyCalGray: return 1;
    case DOC::eFamilyDeviceRGB:
    case DOC::eFamilyCalRGB: return 3;
    case DOC::eFamilyICCBased: return p->GetComponentCount();
    case DOC::eFamilyIndexed:
    case DOC::eFamilyPattern:
    case DOC::eFamilyYCbCr: return 0;
    default: return 4;
    }
}

// Overwrites pixels without blending. The samples must already have this surface's layout.
void CSurface::WriteSpan(const CSpan& span, int row, const unsigned char* pixels) {
    if (!pixels || row < 0 || row >= m_nHeight || m_nSampleSize < 1 || m_nSampleSize > 6 || !GetData())
        return;
    int x = span.x, n = span.length;
    // Clipping on the left must skip source samples as well: x = -3 with length 10 drops three
    // samples and writes seven from column 0.
    if (x < 0) {
        pixels += static_cast<size_t>(-x) * m_nSampleSize;
        n += x;
        x = 0;
    }
    if (x + n > m_nWidth)
        n = m_nWidth - x;
    if (n <= 0)
        return;
    std::memcpy(GetPixel(x, row), pixels, static_cast<size_t>(n) * m_nSampleSize);
}

// Copies the window of the source that starts at (x, y) to this surface's top left corner. Bytes
// are taken over without conversion, and rows below the end of the source keep their content.
void CSurface::CopyFrom(const CSurface& source, int x, int y) {
    if (!GetData() || !source.GetData() || x < 0 || y < 0 || x >= source.m_nWidth)
        return;
    const size_t offset = static_cast<size_t>(x) * source.m_nSampleSize;
    // Limited by what is left of the source row and by this row's stride, so neither buffer is
    // overrun.
    size_t n = static_cast<size_t>(source.m_nStride) - offset;
    if (n > static_cast<size_t>(m_nStride))
        n = static_cast<size_t>(m_nStride);
    const CTransparentSurface* transparent = dynamic_cast<const CTransparentSurface*>(&source);
    const CTransparentSurface* backdrop = transparent ? transparent->GetBackdrop() : nullptr;
    // A surface with a backdrop holds only its own alpha and shape, since SetBackdrop zeroed them.
    // The backdrop's coverage is therefore united back in, which requires equal sample sizes.
    const bool merge = backdrop && backdrop->GetData() && m_bHasAlpha && m_nSampleSize == source.m_nSampleSize;
    for (int r = 0; r < m_nHeight && y + r < source.m_nHeight; ++r) {
        unsigned char* d = GetRow(r);
        std::memcpy(d, source.GetRow(y + r) + offset, n);
        if (!merge)
            continue;
        const unsigned char* b = backdrop->GetRow(y + r) + offset;
        // The bound stops before an incomplete pixel at the end of the copied bytes.
        for (size_t i = 0; i + m_nSampleSize <= n; i += m_nSampleSize) {
            d[i] = static_cast<unsigned char>(Union(d[i], b[i]));
            d[i + 1] = static_cast<unsigned char>(Union(d[i + 1], b[i + 1]));
        }
    }
}

// ---------------------------------------------------------------------------------------------
// CTransparentSurface

CTransparentSurface::CTransparentSurface(CColorTransformCache* pCache, int nOpaqueClear, int nAccumulate,
                                         int nOpaque, DOC::IColorSpace* pColorSpace, int nWidth, int nHeight,
                                         int nComponents)
    : CSurface(pCache, true, nOpaque, pColorSpace, nWidth, nHeight, nComponents), m_nOpaqueClear(nOpaqueClear),
      m_nAccumulate(nAccumulate) {}

CTransparentSurface::~CTransparentSurface() { delete m_pBackdrop; }

// The shape factor follows the alpha only if the alpha counts as shape; otherwise it is 255, which
// is neutral.
void CTransparentSurface::SetConstantAlpha(bool bAlphaIsShape, double dAlpha) {
    const double v = dAlpha * 255 + 0.5;
    m_nConstantAlpha = !(v >= 0) ? 0 : v >= 255 ? 255 : static_cast<int>(v);
    m_nConstantShape = bAlphaIsShape ? m_nConstantAlpha : 255;
}

// The mask is only referenced and must outlive the spans written with it; bShape makes it scale
// the shape as well as the alpha.
void CTransparentSurface::SetSoftMask(ISurface* pMask, bool bShape) {
    m_pSoftMask = pMask;
    m_bMaskShape = bShape;
}

// Takes ownership in every case: a backdrop that does not match is deleted here. The previous one
// is deleted before the new one is examined.
void CTransparentSurface::SetBackdrop(CTransparentSurface* pBackdrop) {
    ReleaseBackdrop();
    if (!pBackdrop)
        return;
    if (pBackdrop->m_nWidth != m_nWidth || pBackdrop->m_nHeight != m_nHeight ||
        pBackdrop->m_nSampleSize != m_nSampleSize || !GetData() || !pBackdrop->GetData()) {
        BSE_TRACE("D", "Renderer", "Backdrop of another size ignored");
        delete pBackdrop;
        return;
    }
    m_pBackdrop = pBackdrop;
    // Painting starts from the backdrop's colours but with zero alpha and shape, so these two
    // bytes record only what the group itself adds. Equal width and sample size make the strides
    // equal.
    for (int y = 0; y < m_nHeight; ++y) {
        unsigned char* d = GetRow(y);
        std::memcpy(d, pBackdrop->GetRow(y), static_cast<size_t>(m_nStride));
        for (int x = 0; x < m_nWidth; ++x, d += m_nSampleSize)
            d[0] = d[1] = 0;
    }
}

void CTransparentSurface::ReleaseBackdrop() {
    delete m_pBackdrop;
    m_pBackdrop = nullptr;
}

// Takes the backdrop's contribution out of the colours by pushing each away from the backdrop
// colour. The backdrop stays attached, so a second call would shift the colours again.
void CTransparentSurface::RemoveBackdrop() {
    if (!m_pBackdrop || !GetData())
        return;
    const int nc = m_nComponents;
    for (int y = 0; y < m_nHeight; ++y) {
        unsigned char* p = GetRow(y);
        const unsigned char* b = m_pBackdrop->GetRow(y);
        for (int x = 0; x < m_nWidth; ++x, p += m_nSampleSize, b += m_nSampleSize) {
            const int g = p[0], ab = b[0];
            // The factor is α0/αg - α0 in units of 255, with a separate case to avoid dividing by
            // zero. For g = 128 and ab = 255 it is 253; a colour of 150 over a backdrop of 100
            // then moves by 49 to 199.
            const int d = g ? 255 * ab / g - ab : 255 - ab;
            for (int c = 0; c < nc; ++c) {
                const int v = p[2 + c];
                p[2 + c] = Byte(v + Rounded(d * (v - b[2 + c])));
            }
        }
    }
}

namespace {

// Over white an opaque pixel keeps its colour and a clear one becomes white (what the
// composition gives for alpha 255 and 0): only partly transparent pixels are computed. NC is
// the component count when known at compile time, else 0 (nc applies).
template <int NC> void FlattenPixels(unsigned char* p, int nWidth, int nc) {
    if (NC)
        nc = NC;
    const int ss = nc + 2;
    for (int x = 0; x < nWidth;) {
        const int a = p[0];
        if (a == 0) {
            // A run of clear pixels becomes white in one fill.
            int n = 1;
            while (x + n < nWidth && p[static_cast<size_t>(n) * ss] == 0)
                ++n;
            std::memset(p, 255, static_cast<size_t>(n) * ss);
            x += n;
            p += static_cast<size_t>(n) * ss;
            continue;
        }
        if (a == 255) {
            p[1] = 255;
        } else {
            p[0] = p[1] = 255;
            // The alpha was read into a before its byte was overwritten. With a = 128 a component
            // of 100 becomes 177, about halfway to white.
            for (int c = 0; c < nc; ++c)
                p[2 + c] = static_cast<unsigned char>(Rounded(255 * (255 - a) + p[2 + c] * a));
        }
        ++x;
        p += ss;
    }
}

} // namespace

void CTransparentSurface::Flatten() {
    for (int y = 0; y < m_nHeight; ++y)
        FlattenRow(y);
}

// Opaque surfaces are left alone. Flattening a row twice is harmless, as the first pass leaves
// every alpha at 255.
void CTransparentSurface::FlattenRow(int y) {
    if (m_nOpaque || !GetData() || y < 0 || y >= m_nHeight)
        return;
    unsigned char* p = GetRow(y);
    switch (m_nComponents) {
    case 1: FlattenPixels<1>(p, m_nWidth, 1); break;
    case 3: FlattenPixels<3>(p, m_nWidth, 3); break;
    case 4: FlattenPixels<4>(p, m_nWidth, 4); break;
    default: FlattenPixels<0>(p, m_nWidth, m_nComponents); break;
    }
}

// Shape is set to 255 whatever the alpha, and components that the colour does not supply become
// 255. An attached backdrop is not touched.
void CTransparentSurface::Clear(const CDeviceColor& color) {
    if (!GetData())
        return;
    // Room for alpha, shape and the maximum of 32 components.
    unsigned char pixel[34];
    pixel[0] = m_nOpaqueClear ? 255 : 0;
    pixel[1] = 255;
    for (int c = 0; c < m_nComponents; ++c)
        pixel[2 + c] = c < color.m_nCount ? Byte(color.m_aComponents[c]) : 255;
    for (int y = 0; y < m_nHeight; ++y) {
        unsigned char* p = GetRow(y);
        for (int x = 0; x < m_nWidth; ++x, p += m_nSampleSize)
            std::memcpy(p, pixel, static_cast<size_t>(m_nSampleSize));
    }
}

// The table holds four blocks of 256 entries, one per component; a single gray component uses the
// fourth block. The caller checks that a table is set and passes the address past alpha and shape.
void CTransparentSurface::ApplyTransfer(unsigned char* colour) const {
    const unsigned char* t = m_pTransfer;
    switch (m_nComponents) {
    case 1: colour[0] = t[3 * 256 + colour[0]]; break;
    case 3:
        for (int c = 0; c < 3; ++c)
            colour[c] = t[c * 256 + colour[c]];
        break;
    case 4:
        for (int c = 0; c < 4; ++c)
            colour[c] = t[c * 256 + colour[c]];
        break;
    default: break;
    }
}

// Fast path for a span already clipped by WriteSpan. It changes colours only and leaves the
// destination's alpha and shape bytes as they are.
void CTransparentSurface::WriteSimple(const CSpan&, int row, const unsigned char* pixels, int x0, int n) {
    unsigned char* d = GetPixel(x0, row);
    const int ss = m_nSampleSize, nc = m_nComponents;
    if (m_bSmooth) {
        if (ss != 3 && ss != 5 && ss != 6) {
            BSE_TRACE("D", "WriteSpan", "Unimplemented sample size %d", ss);
            return;
        }
        for (int i = 0; i < n; ++i, d += ss, pixels += ss) {
            const int a = pixels[0];
            if (a == 0)
                continue;
            if (a == 255) {
                for (int c = 2; c < 2 + nc; ++c)
                    d[c] = pixels[c]; // what the blend gives
            } else {
                for (int c = 2; c < 2 + nc; ++c)
                    d[c] = static_cast<unsigned char>(Rounded(d[c] * (255 - a) + pixels[c] * a));
            }
            if (m_pTransfer)
                ApplyTransfer(d + 2);
        }
        return;
    }
    // Without smoothing there are no partial pixels: any nonzero alpha replaces the colour
    // completely.
    for (int i = 0; i < n; ++i, d += ss, pixels += ss) {
        if (pixels[0] == 0)
            continue;
        std::memcpy(d + 2, pixels + 2, static_cast<size_t>(nc));
        if (m_pTransfer)
            ApplyTransfer(d + 2);
    }
}

// Composites samples of alpha, shape and colour. In accumulating mode a span adds to what is
// there; otherwise it knocks out earlier content in proportion to its shape and composites with
// the initial backdrop.
void CTransparentSurface::WriteSpan(const CSpan& span, int row, const unsigned char* pixels) {
    if (!pixels || row < 0 || row >= m_nHeight || !GetData())
        return;
    int x0 = span.x, n = span.length;
    const int ss = m_nSampleSize, nc = m_nComponents;
    if (x0 < 0) {
        pixels += static_cast<size_t>(-x0) * ss;
        n += x0;
        x0 = 0;
    }
    if (x0 + n > m_nWidth)
        n = m_nWidth - x0;
    if (n <= 0)
        return;
    ISurface* mask = m_pSoftMask;
    // A mask that does not cover the whole surface is ignored, so the row and column lookups below
    // need no bounds checks.
    if (mask && (mask->GetWidth() < m_nWidth || mask->GetHeight() < m_nHeight || !mask->GetData()))
        mask = nullptr;
    // The short path applies only when no mask, backdrop, blend mode or constant factor could
    // alter the result.
    if (m_nOpaque && !mask && !m_pBackdrop && m_nBlendMode == 0 && m_nConstantAlpha == 255 &&
        m_nConstantShape == 255 && m_nAccumulate) {
        WriteSimple(span, row, pixels, x0, n);
        return;
    }
    const unsigned char* maskRow =
        mask ? mask->GetData() + static_cast<size_t>(row) * static_cast<size_t>(mask->GetStride()) : nullptr;
    const int maskSize = mask ? mask->GetSampleSize() : 0;
    unsigned char* d = GetPixel(x0, row);
    const unsigned char* b =
        m_pBackdrop ? m_pBackdrop->GetRow(row) + static_cast<size_t>(x0) * ss : nullptr;
    // An unknown blend mode is treated as mode 0, plain source over destination.
    const int mode = m_nBlendMode >= 0 && m_nBlendMode < eBlendModeCount ? m_nBlendMode : 0;
    int cb[32], cs[32], bl[32];
    for (int i = 0; i < n; ++i, d += ss, pixels += ss, b = b ? b + ss : nullptr) {
        int fs = MulDiv255(pixels[1], m_nConstantShape);
        int as = MulDiv255(pixels[0], m_nConstantAlpha);
        if (maskRow) {
            // Only the first byte of a mask sample counts; the index uses the surface column, so
            // the mask shares this surface's origin.
            const int m = maskRow[static_cast<size_t>(x0 + i) * maskSize];
            as = MulDiv255(as, m);
            if (m_bMaskShape)
                fs = MulDiv255(fs, m);
        }
        const int ag = d[0], fg = d[1];
        const int a0 = b ? b[0] : 0;
        unsigned char* C = d + 2;
        const unsigned char* Cs = pixels + 2;
        int agn;
        if (m_nAccumulate) {
            agn = Union(as, ag);
            const int ar = Union(a0, agn);
            // Skips a division by zero, and leaves the colour alone when the source adds nothing.
            if (ar != 0 && as != 0) {
                if (mode == 0) {
                    // 255·αs/αr without a division where it is exact: an empty pixel takes the
                    // source colour, an opaque one (αr = 255) weighs it by αs.
                    const int k = ar == as ? 255 : ar == 255 ? as : 255 * as / ar;
                    for (int c = 0; c < nc; ++c)
                        C[c] = static_cast<unsigned char>(Rounded(ClampSum((255 - k) * C[c] + k * Cs[c])));
                } else {
                    const int ab = Union(a0, ag);
                    const int k = 255 * as / ar;
                    // The source's share is split by the coverage beneath it: w2 weighs the pure
                    // source colour, w3 the blended one. With ab = 255 and as = 128 the weights
                    // are k = 128, w2 = 0 and w3 = 128, so half the old colour mixes with half the
                    // blended one.
                    const int w2 = (255 - ab) * as / ar, w3 = ab * as / ar;
                    for (int c = 0; c < nc; ++c) {
                        cb[c] = C[c];
                        cs[c] = Cs[c];
                    }
                    Blend(mode, nc, bl, cb, cs);
                    for (int c = 0; c < nc; ++c)
                        C[c] = static_cast<unsigned char>(
                            Rounded(ClampSum((255 - k) * cb[c] + w2 * cs[c] + w3 * bl[c])));
                }
            }
        } else {
            // Earlier alpha survives only outside the new shape: fs = 255 leaves just the source's
            // alpha, fs = 0 keeps all of ag.
            agn = as + (255 - fs) * ag / 255;
            const int ar = Union(a0, agn);
            if (b && ar != 0) {
                const int ap = Union(a0, ag);
                // w1 keeps the earlier result outside the shape, and w0 lets the initial backdrop
                // show where the shape covers but the alpha does not. For fs = 255, as = 128 and
                // a0 = 255, w1 is 0, w0 is 127 and the source gets 128.
                const int w1 = (255 - fs) * ap / ar, w0 = a0 * (fs - as) / ar;
                const unsigned char* C0 = b + 2;
                if (mode == 0) {
                    const int ws = 255 * as / ar;
                    for (int c = 0; c < nc; ++c)
                        C[c] = static_cast<unsigned char>(
                            Rounded(ClampSum(w1 * C[c] + w0 * C0[c] + ws * Cs[c])));
                } else {
                    const int ws = (255 - a0) * as / ar, wb = a0 * as / ar;
                    for (int c = 0; c < nc; ++c) {
                        cb[c] = C0[c];
                        cs[c] = Cs[c];
                    }
                    // Blends with the initial backdrop colour, not with the accumulated one, so
                    // earlier objects in the group do not influence the blend.
                    Blend(mode, nc, bl, cb, cs);
                    for (int c = 0; c < nc; ++c)
                        C[c] = static_cast<unsigned char>(
                            Rounded(ClampSum(w1 * C[c] + w0 * C0[c] + ws * cs[c] + wb * bl[c])));
                }
            } else if (!b && agn != 0) {
                // Without a backdrop there is nothing to blend with, so the blend mode plays no
                // part here.
                const int w1 = (255 - fs) * ag / agn, ws = 255 * as / agn;
                for (int c = 0; c < nc; ++c)
                    C[c] = static_cast<unsigned char>(Rounded(ClampSum(w1 * C[c] + ws * Cs[c])));
            }
        }
        // The knockout sum can pass 255 when alpha exceeds shape, hence the limit.
        d[0] = static_cast<unsigned char>(agn > 255 ? 255 : agn);
        d[1] = static_cast<unsigned char>(Union(fs, fg));
        if (m_pTransfer)
            ApplyTransfer(C);
    }
}

// ---------------------------------------------------------------------------------------------
// CSoftMask

CSoftMask::CSoftMask(const ISurface& source)
    : CSurface(source.GetColorTransformCache(), false, 1, nullptr, source.GetWidth(), source.GetHeight(), 1) {}

// One component without alpha, given explicitly because there is no colour space to derive it
// from. The surface counts as opaque and so starts at 255, which lets everything through until it
// is painted.
CSoftMask::CSoftMask(CColorTransformCache* pCache, int nWidth, int nHeight)
    : CSurface(pCache, false, 1, nullptr, nWidth, nHeight, 1) {}

} // namespace REN
