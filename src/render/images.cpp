// Image and image-mask painting of the image renderer: the samples are unpacked (and reduced to
// the device size they cover with a box filter) into small rasters, which image colour
// generators map onto the page through the CTM, masked by the image's SMask, stencil Mask or
// colour-key range.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "base/trace.h"
#include "colour/pdfcolorspace.h"
#include "images/object/image.h"
#include "pdf/document/document.h"
#include "pdf/objects/object.h"
#include "render/engine/clip.h"
#include "render/fitpath.h"
#include "render/imagefilter.h"
#include "render/imagerenderer.h"
#include "base/limits.h"

namespace PDF {

namespace {

constexpr const char* kImageComponent = "PaintImage";
constexpr const char* kImageMaskComponent = "PaintImageMask";

// The bytes of a raster of the size, or -1 beyond the decoded-bytes limit (checked products).
int64_t RasterBytes(int64_t nWidth, int64_t nHeight, int64_t nComponents) {
    if (nWidth <= 0 || nHeight <= 0 || nComponents <= 0)
        return -1;
    const int64_t nLimit = BSE::GetLimit(BSE::ELimit::DecodedBytes);
    if (nWidth > nLimit / nHeight || nWidth * nHeight > nLimit / nComponents)
        return -1;
    return nWidth * nHeight * nComponents;
}

// The image's samples through an unpacking (or, for a smaller target, reducing) filter into the
// surface, the first image row into the last surface row. False when the filter cannot read.
// An Indexed image's samples go through the converted table when one is given.
bool FillFromSamples(CImage& image, IImageStream* pSamples, REN::CSurface& surface, bool bOneComponent,
                     bool bInvert, const SColorTable* pTable = nullptr) {
    const int tw = surface.GetWidth(), th = surface.GetHeight();
    BSE::CObjectPtr<CUnpackFilter> pFilter;
    if (tw < image.GetWidth() || th < image.GetHeight())
        pFilter = new CImageFilter(image, pSamples, tw, th, bOneComponent, bInvert, nullptr, pTable);
    else
        pFilter = new CUnpackFilter(image, pSamples, bOneComponent, bInvert, nullptr, pTable);
    if (!pFilter->IsValid())
        return false;
    const size_t nRow = static_cast<size_t>(tw) * static_cast<size_t>(surface.GetComponentCount());
    if (pFilter->GetComponents() != surface.GetComponentCount())
        return false;
    const int nSample = surface.GetSampleSize();
    std::vector<unsigned char> row(nRow);
    for (int y = 0; y < th; ++y) {
        if (pFilter->Read(row.data(), nRow) == 0)
            std::fill(row.begin(), row.end(), 0);
        unsigned char* pOut = surface.GetRow(th - 1 - y);
        if (nSample == surface.GetComponentCount()) {
            std::memcpy(pOut, row.data(), nRow);
            continue;
        }
        const int nc = surface.GetComponentCount();
        for (int x = 0; x < tw; ++x)
            std::memcpy(pOut + static_cast<size_t>(x) * nSample, row.data() + static_cast<size_t>(x) * nc, nc);
    }
    return true;
}

// An Indexed space's colour table converted once into the target surface's colours, when its
// base space reaches them through the colour management or a tint transform (conversions too
// dear to make for every painted pixel): entries of the target's component count in the bytes
// of plain samples of the target's space (CMYK as ink), so that the image raster holds target
// colours and its generator only copies them. False, and the base-space raster is painted as
// before, for cheaper conversions and whenever the target's own transform of the entries does
// not give back the bytes that converting the base colours gives.
bool ConvertColorTable(CColorSpace* pSpace, REN::ISurface* pTarget, std::vector<unsigned char>& entries,
                       SColorTable& table) {
    DOC::IColorSpace* pBase = pSpace->GetBaseColorSpace();
    DOC::IColorSpace* pTargetSpace = pTarget ? pTarget->GetColorSpace() : nullptr;
    if (!pBase || !pTargetSpace)
        return false;
    const int nBase = pBase->GetComponentCount();
    size_t nLength = 0;
    const unsigned char* pLookup = pSpace->GetLookupBytes(nLength);
    if (!pLookup || nBase < 1 || nBase > 32)
        return false;
    const int nEntries = static_cast<int>(std::min<size_t>(nLength / static_cast<size_t>(nBase), 1 << 16));
    const int ss = pTarget->GetSampleSize();
    REN::CColorTransformCache* pCache = pTarget->GetColorTransformCache();
    REN::CColorTransform* pConvert = REN::CColorTransformCache::Get(pCache, pBase, pTargetSpace, nBase, ss, false);
    if (nEntries < 1 || !pConvert || !pConvert->IsValid())
        return false;
    const int code = pConvert->GetCode();
    if (code != REN::eConvertCMS && code != 0x34 && code != 0x43 && code != REN::eConvertTint)
        return false;
    const int n2 = pConvert->GetDestinationComponents();
    const int off = ss - n2;
    if (n2 < 1 || off < 0)
        return false;
    REN::CColorTransform* pCopy = REN::CColorTransformCache::Get(pCache, pTargetSpace, pTargetSpace, n2, ss, false);
    if (!pCopy || !pCopy->IsValid())
        return false;
    std::vector<unsigned char> pixels(static_cast<size_t>(nEntries) * ss), back(pixels.size());
    pConvert->Convert(pLookup, pixels.data(), nEntries, 255);
    entries.resize(static_cast<size_t>(nEntries) * n2);
    for (int i = 0; i < nEntries; ++i)
        for (int c = 0; c < n2; ++c) {
            const unsigned char b = pixels[static_cast<size_t>(i) * ss + off + c];
            entries[static_cast<size_t>(i) * n2 + c] = n2 == 4 ? static_cast<unsigned char>(255 - b) : b;
        }
    pCopy->Convert(entries.data(), back.data(), nEntries, 255);
    for (int i = 0; i < nEntries; ++i)
        if (std::memcmp(back.data() + static_cast<size_t>(i) * ss + off, pixels.data() + static_cast<size_t>(i) * ss + off,
                        static_cast<size_t>(n2)) != 0)
            return false;
    table.m_pEntries = entries.data();
    table.m_nEntries = nEntries;
    table.m_nComponents = n2;
    return true;
}

// One unsigned sample of nBits at sample index i of a packed row.
unsigned SampleAt(const unsigned char* pRow, int64_t i, int nBits) {
    switch (nBits) {
    case 8:
        return pRow[i];
    case 16:
        return (static_cast<unsigned>(pRow[2 * i]) << 8) | pRow[2 * i + 1];
    default: {
        const int64_t bit = i * nBits;
        const unsigned byte = pRow[bit >> 3];
        const int shift = 8 - nBits - static_cast<int>(bit & 7);
        return (byte >> shift) & ((1u << nBits) - 1);
    }
    }
}

// An image area fitted outward to whole pixels: a rectangle from the pixel of its lower corner to
// the pixel of its upper corner, both included (corners within rounding noise of a pixel edge
// count as on it), anything else by the path's own fit.
void FitImageArea(REN::CPathStream& path, bool bPolygons, int nFillRule, bool bRefit) {
    if (!path.IsRectangle()) {
        if (bRefit)
            return;
        path.FitToPixels(false, true, bPolygons, nFillRule);
        path.Rewind();
        return;
    }
    BSE::CRect box;
    path.GetBoundingBox(box, BSE::CTransformMatrix());
    constexpr double kNoise = 1e-4;
    const double x1 = std::floor(box.x1 + kNoise), y1 = std::floor(box.y1 + kNoise);
    // A refit (of an area fitted before) keeps whole-pixel edges.
    const double x2 = bRefit ? std::ceil(box.x2 - kNoise) : std::floor(box.x2 + kNoise) + 1;
    const double y2 = bRefit ? std::ceil(box.y2 - kNoise) : std::floor(box.y2 + kNoise) + 1;
    BSE::CPath rect;
    rect.AddRectangle(BSE::CRect(x1, y1, x2, y2));
    path.Clear();
    for (int i = 0; i < rect.GetCount(); ++i)
        path.AddVertex(rect.GetData()[i]);
    path.Rewind();
}

} // namespace

bool CImageRenderer::ImageArea(REN::CPathStream& area, bool& bAreaEvenOdd) {
    BSE::CPath unit;
    unit.AddRectangle(0, 0, 1, 1);
    CFitPath fitted;
    for (int i = 0; i < unit.GetCount(); ++i) {
        BSE::CVertex v = unit.GetData()[i];
        double pt[2] = {v.x, v.y};
        m_pTop->m_matrix.TransformPoints(pt, 1);
        v.x = pt[0];
        v.y = pt[1];
        fitted.AddVertex(v);
    }
    const uint32_t nFlags = m_pDocument && m_pDocument->GetParams() ? m_pDocument->GetParams()->GetRenderFlags() : 0;
    const bool bPolygons = (nFlags & eRenderFitPolygons) != 0;
    // Image areas are fitted to whole pixels whatever the fitting flags say (not for shapes).
    if (!m_bUncoloredGlyph) {
        FitImageArea(fitted, bPolygons, 0, false);
    }
    REN::CPathStream clipped;
    if (!ClipArea(fitted, false, clipped, bAreaEvenOdd))
        return false;
    area.Assign(&clipped);
    if (!m_bUncoloredGlyph) {
        FitImageArea(area, bPolygons, bAreaEvenOdd ? 0 : 1, true);
    }
    return area.GetCount() > 0;
}

void CImageRenderer::ImageTargetSize(CImage& image, int& nWidth, int& nHeight) const {
    const BSE::CTransformMatrix& m = m_pTop->m_matrix;
    ComputeReducedImageSize(nWidth, nHeight, image.GetWidth(), image.GetHeight(), !m_bUncoloredGlyph, m.a, m.b, m.c,
                            m.d);
}

bool CImageRenderer::IsImageUsable(CImage& image, const char* szComponent) {
    if (image.GetObject() == nullptr || image.GetSampleStream() == nullptr) {
        BSE_TRACE("D", szComponent, "Missing sample stream");
        return false;
    }
    if (image.GetWidth() <= 0 || image.GetHeight() <= 0) {
        BSE_TRACE("D", szComponent, "Image of %d x %d samples: nothing painted", image.GetWidth(), image.GetHeight());
        return false;
    }
    return true;
}

std::unique_ptr<REN::CSurface> CImageRenderer::NewImageSurface(DOC::IColorSpace* pSpace, int nWidth, int nHeight, int nComponents,
                                               const char* szComponent) {
    if (RasterBytes(nWidth, nHeight, nComponents) < 0) {
        BSE_TRACE("E", szComponent, "Image raster of %d x %d x %d beyond the decoded-bytes limit: skipped", nWidth,
                  nHeight, nComponents);
        return nullptr;
    }
    std::unique_ptr<REN::CSurface> p(new REN::CSurface(
        m_pDocument ? m_pDocument->GetColorTransformCache() : nullptr, pSpace, nWidth, nHeight, nComponents));
    if (p->GetData() == nullptr)
        return nullptr;
    return p;
}

// The coverage of a mask image (an SMask, a stencil Mask stream or a colour-key mask) as a
// one-channel raster of its own target size: SMask samples as values, stencil masks inverted
// so that a 0 bit covers.
std::unique_ptr<REN::CSurface> CImageRenderer::MaskSurface(CImage& mask, bool bStencil) {
    if (!IsImageUsable(mask, kImageComponent))
        return nullptr;
    int tw = 0, th = 0;
    ImageTargetSize(mask, tw, th);
    CDocument* pDocument = m_pDocument->GetDocument();
    std::unique_ptr<REN::CSurface> pSurface =
        NewImageSurface(CColorSpace::AsInterface(pDocument->GetStandardColorSpace(0)), tw, th, 1, kImageComponent);
    if (pSurface == nullptr)
        return nullptr;
    const bool bInvert = bStencil && mask.GetBitsPerComponent() < 2;
    if (!FillFromSamples(mask, mask.GetSampleStream(), *pSurface, true, bInvert))
        return nullptr;
    return pSurface;
}

// The colour-key mask of an image at its own size: 0 (not painted) where every component lies
// within its range, else 255.
std::unique_ptr<REN::CSurface> CImageRenderer::ColorKeySurface(CImage& image, PDF::CObject* pRanges) {
    CColorSpace* pSpace = image.GetColorSpace();
    const int nComponents = pSpace == nullptr                                     ? 1
                            : pSpace->GetFamily() == DOC::eFamilyIndexed ? 1
                                                                         : pSpace->GetComponentCount();
    const int nBits = image.GetBitsPerComponent();
    const int w = image.GetWidth(), h = image.GetHeight();
    if (nComponents < 1 || nComponents > 32 || !(nBits == 1 || nBits == 2 || nBits == 4 || nBits == 8 || nBits == 16))
        return nullptr;
    unsigned aLow[32], aHigh[32];
    for (int i = 0; i < nComponents; ++i) {
        PDF::CObjectPtr lo = (*pRanges)[2 * i], hi = (*pRanges)[2 * i + 1];
        const double l = lo.IsNull() ? 0 : lo->GetRealValue(), u = hi.IsNull() ? 0 : hi->GetRealValue();
        aLow[i] = std::isfinite(l) && l > 0 ? static_cast<unsigned>(std::min(l, 65535.0)) : 0;
        aHigh[i] = std::isfinite(u) && u > 0 ? static_cast<unsigned>(std::min(u, 65535.0)) : 0;
    }
    if (RasterBytes(static_cast<int64_t>(w) * nComponents, h, 1) < 0 ||
        static_cast<int64_t>(w) * h > BSE::GetLimit(BSE::ELimit::ImagePixels)) {
        BSE_TRACE("E", kImageComponent, "Colour-key mask of %d x %d beyond the image limits: skipped", w, h);
        return nullptr;
    }
    CDocument* pDocument = m_pDocument->GetDocument();
    std::unique_ptr<REN::CSurface> pSurface =
        NewImageSurface(CColorSpace::AsInterface(pDocument->GetStandardColorSpace(0)), w, h, 1, kImageComponent);
    if (pSurface == nullptr)
        return nullptr;
    IImageStream* pSamples = image.GetSampleStream();
    pSamples->Reset();
    const size_t nRowBytes = static_cast<size_t>((static_cast<int64_t>(nComponents) * w * nBits + 7) / 8);
    std::vector<unsigned char> row(nRowBytes);
    const int nSample = pSurface->GetSampleSize();
    for (int y = 0; y < h; ++y) {
        size_t nDone = 0;
        while (nDone < nRowBytes) {
            const size_t n = pSamples->Read(row.data() + nDone, nRowBytes - nDone);
            if (n == 0)
                break;
            nDone += n;
        }
        std::fill(row.begin() + static_cast<std::ptrdiff_t>(nDone), row.end(), 0);
        unsigned char* pOut = pSurface->GetRow(h - 1 - y);
        for (int x = 0; x < w; ++x) {
            bool bKeyed = true;
            for (int c = 0; c < nComponents && bKeyed; ++c) {
                const unsigned v = SampleAt(row.data(), static_cast<int64_t>(x) * nComponents + c, nBits);
                bKeyed = v >= aLow[c] && v <= aHigh[c];
            }
            pOut[static_cast<size_t>(x) * nSample] = bKeyed ? 0 : 255;
        }
    }
    return pSurface;
}

int CImageRenderer::ImageSamplingFlags(bool bInterpolate, bool bShapeFiltering) const {
    const uint32_t nFlags = m_pDocument && m_pDocument->GetParams() ? m_pDocument->GetParams()->GetRenderFlags() : 0;
    int n = 0;
    if (bInterpolate)
        n |= 1;
    if (nFlags & eRenderBoxFilter)
        n |= 16;
    if (bShapeFiltering && m_bUncoloredGlyph && !(nFlags & eRenderNoShapeFiltering))
        n |= 2;
    return n;
}

void CImageRenderer::PaintImage(PDF::CResources& resources, PDF::CImage& image, bool, const PDFDOC::SRenderingParams& params,
                                bool, double dFillAlpha) {
    if (!IsImageUsable(image, kImageComponent) || dFillAlpha == 0 || !m_pEngineSurface.Get() || !m_pDocument ||
        !m_pDocument->GetDocument())
        return;
    EREI::IColGenFactory* pFactory = m_pEngineSurface->GetColGenFactory();
    if (!pFactory)
        return;
    REN::CPathStream area;
    bool bAreaEvenOdd = false;
    if (!ImageArea(area, bAreaEvenOdd))
        return;
    const uint32_t nRenderFlags = m_pDocument->GetParams() ? m_pDocument->GetParams()->GetRenderFlags() : 0;
    const bool bInterpolate = image.GetInterpolate() && !(nRenderFlags & eRenderNoInterpolation);
    // 1. A JPEG 2000 image carrying its own alpha splits it off.
    BSE::CObjectPtr<IImageStream> pColor(image.GetSampleStream());
    BSE::CObjectPtr<IImageStream> pAlpha;
    {
        PDF::CObjectPtr pInData = (*image.GetObject())["SMaskInData"];
        if (!pInData.IsNull() && pInData->GetIntegerValue() > 0) {
            BSE::CObjectPtr<IImageStream> pSplitColor, pSplitAlpha;
            if (image.SplitAlphaChannel(pSplitColor, pSplitAlpha) && pSplitColor.Get()) {
                pColor = pSplitColor;
                pAlpha = pSplitAlpha;
            }
        }
    }
    // 2., 3. The colour raster.
    CColorSpace* pSpace = image.GetColorSpace();
    if (pSpace == nullptr)
        return;
    DOC::IColorSpace* pSurfaceSpace = CColorSpace::AsInterface(pSpace);
    int nComponents = pSpace->GetComponentCount();
    std::vector<unsigned char> convertedEntries;
    SColorTable convertedTable;
    const SColorTable* pTable = nullptr;
    if (pSpace->GetFamily() == DOC::eFamilyIndexed) {
        pSurfaceSpace = pSpace->GetBaseColorSpace();
        nComponents = pSurfaceSpace ? pSurfaceSpace->GetComponentCount() : 0;
        // A matte is given in the base space's colours: such an image keeps them.
        double aMatte[32];
        int nMatte = 32;
        const bool bMatte = image.GetSMask().GetMatte(aMatte, nMatte);
        if (!bMatte && !pAlpha.Get() &&
            ConvertColorTable(pSpace, m_pEngineSurface->GetRasterSurface(), convertedEntries, convertedTable)) {
            pTable = &convertedTable;
            pSurfaceSpace = m_pEngineSurface->GetRasterSurface()->GetColorSpace();
            nComponents = convertedTable.m_nComponents;
        }
    }
    if (pSurfaceSpace == nullptr || nComponents <= 0)
        return;
    int tw = 0, th = 0;
    ImageTargetSize(image, tw, th);
    std::unique_ptr<REN::CSurface> pSurface = NewImageSurface(pSurfaceSpace, tw, th, nComponents, kImageComponent);
    if (!pSurface)
        return;
    std::unique_ptr<REN::CSurface> pMask; // before the generators that read it
    if (!FillFromSamples(image, pColor.Get(), *pSurface, false, false, pTable)) {
        BSE_TRACE("E", kImageComponent, "Image samples of %d x %d not readable: skipped", image.GetWidth(),
                  image.GetHeight());
        return;
    }
    const REN::CImageAccessor accessor(*pSurface, m_pTop->m_matrix);
    EREI::CColGenPtr pGenerator = pFactory->CreateImage(pSurface.get(), accessor, ImageSamplingFlags(bInterpolate, true));
    if (!pGenerator.Get())
        return;
    // 7., 8. Masks.
    bool bMaskInterpolate = false;
    bool bHasMask = false;
    if (pAlpha.Get()) {
        bHasMask = true;
        pMask = NewImageSurface(CColorSpace::AsInterface(m_pDocument->GetDocument()->GetStandardColorSpace(0)), tw,
                                th, 1, kImageComponent);
        if (pMask) {
            if (!FillFromSamples(image, pAlpha.Get(), *pMask, true, true))
                pMask = nullptr;
        }
    } else {
        CImage smask = image.GetSMask();
        PDF::CObjectPtr pMaskEntry = image.GetMask();
        if (smask.GetObject() != nullptr && smask.GetObject()->IsStream()) {
            bHasMask = true;
            pMask = MaskSurface(smask, false);
            bMaskInterpolate = smask.GetInterpolate();
            if (pMask)
                ApplyMatte(smask, *pSurface, *pMask, nComponents);
        } else if (!pMaskEntry.IsNull() && pMaskEntry->IsArray()) {
            bHasMask = true;
            pMask = ColorKeySurface(image, pMaskEntry.Get());
        } else if (!pMaskEntry.IsNull() && pMaskEntry->IsStream()) {
            bHasMask = true;
            CImage stencil(pMaskEntry);
            pMask = MaskSurface(stencil, true);
            bMaskInterpolate = stencil.GetInterpolate();
        }
    }
    if (pMask) {
        const REN::CImageAccessor maskAccessor(*pMask, m_pTop->m_matrix);
        EREI::CColGenPtr pMaskGenerator =
            pFactory->CreateUncoloredImage(pMask.get(), maskAccessor, ImageSamplingFlags(bMaskInterpolate, true));
        if (pMaskGenerator.Get())
            pGenerator = pFactory->CreateMasked(pGenerator.Get(), pMaskGenerator.Get());
        if (!pGenerator.Get())
            return;
    }
    // 9., 10. The graphics state's soft mask only for an image without a mask of its own.
    REN::CSoftMask* pSoftMask = bHasMask ? nullptr : SoftMaskOf(resources, params);
    BSE::CObjectPtr<REN::CSoftMask> pKeep(pSoftMask);
    PrepareAndFill(area, bAreaEvenOdd, pGenerator.Get(), dFillAlpha, params, pSoftMask);
}

void CImageRenderer::ApplyMatte(CImage& smask, REN::CSurface& image, const REN::CSurface& mask, int nComponents) {
    double aMatte[32];
    int nCount = 32;
    if (!smask.GetMatte(aMatte, nCount) || nCount != nComponents || nComponents > 32)
        return;
    if (mask.GetWidth() != image.GetWidth() || mask.GetHeight() != image.GetHeight()) {
        BSE_TRACE("D", "PaintInlineImage", "Width / Heigth mismatch with matte");
        return;
    }
    int aM[32];
    for (int c = 0; c < nComponents; ++c)
        aM[c] = std::isfinite(aMatte[c]) ? static_cast<int>(std::clamp(aMatte[c], 0.0, 1.0) * 255) : 0;
    const int nSample = image.GetSampleSize(), nMaskSample = mask.GetSampleSize();
    for (int y = 0; y < image.GetHeight(); ++y) {
        unsigned char* p = image.GetRow(y);
        const unsigned char* m = mask.GetRow(y);
        for (int x = 0; x < image.GetWidth(); ++x, p += nSample, m += nMaskSample) {
            const int a = *m;
            for (int c = 0; c < nComponents; ++c)
                p[c] = a == 0 ? 255 : static_cast<unsigned char>(std::clamp(aM[c] + (p[c] - aM[c]) * 255 / a, 0, 255));
        }
    }
}

void CImageRenderer::PaintImageMask(PDF::CResources& resources, PDF::CImage& image, const PDFDOC::SPaint& paint,
                                    const PDFDOC::SRenderingParams& params, bool, double) {
    if (!IsImageUsable(image, kImageMaskComponent) || paint.m_dAlpha == 0 || !m_pEngineSurface.Get() ||
        !m_pDocument || !m_pDocument->GetDocument())
        return;
    EREI::IColGenFactory* pFactory = m_pEngineSurface->GetColGenFactory();
    if (!pFactory || !PrepareFillColor(paint))
        return;
    REN::CPathStream area;
    bool bAreaEvenOdd = false;
    if (!ImageArea(area, bAreaEvenOdd))
        return;
    const uint32_t nRenderFlags = m_pDocument->GetParams() ? m_pDocument->GetParams()->GetRenderFlags() : 0;
    const bool bInterpolate = image.GetInterpolate() && !(nRenderFlags & eRenderNoInterpolation);
    int tw = 0, th = 0;
    ImageTargetSize(image, tw, th);
    std::unique_ptr<REN::CSurface> pCoverage =
        NewImageSurface(CColorSpace::AsInterface(m_pDocument->GetDocument()->GetStandardColorSpace(0)), tw, th, 1,
                        kImageMaskComponent);
    if (!pCoverage)
        return;
    // Mask samples of 0 paint: read inverted, one component whatever the colour space says.
    if (!FillFromSamples(image, image.GetSampleStream(), *pCoverage, true, true))
        return;
    const REN::CImageAccessor accessor(*pCoverage, m_pTop->m_matrix);
    int nFlags = ImageSamplingFlags(bInterpolate, false);
    if (m_bUncoloredGlyph)
        nFlags |= 2 | 8;
    EREI::CColGenPtr pShape = pFactory->CreateUncoloredImage(pCoverage.get(), accessor, nFlags);
    EREI::CColGenPtr pFill = GetFillColorGenerator(area);
    if (!pShape.Get() || !pFill.Get())
        return;
    EREI::CColGenPtr pGenerator = !paint.m_pPattern.IsNull() || m_bUncoloredGlyph
                                      ? pFactory->CreateShaped(pFill.Get(), pShape.Get())
                                      : pFactory->CreateMasked(pFill.Get(), pShape.Get());
    REN::CSoftMask* pSoftMask = SoftMaskOf(resources, params);
    BSE::CObjectPtr<REN::CSoftMask> pKeep(pSoftMask);
    PrepareAndFill(area, bAreaEvenOdd, pGenerator.Get(), paint.m_dAlpha, params, pSoftMask);
}

} // namespace PDF
