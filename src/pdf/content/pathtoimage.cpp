// Painted paths as an image: the raster over the paths' box, the paths painted into it, and the
// image XObject with its soft mask built from the pixels.
#include "pdf/content/pathtoimage.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#include "base/trace.h"
#include "colour/colorspace.h"
#include "images/object/image.h"
#include "pdf/content/contentextractor.h"
#include "pdf/content/pathbuffer.h"
#include "pdf/objects/name.h"
#include "pdf/objects/pdffile.h"
#include "pdf/objects/values.h"
#include "render/engine/pathraster.h"
#include "streams/bufferedstream.h"
#include "streams/memorystream.h"

namespace PDF {

namespace {

std::atomic<TPathRasterFactory> g_pfnRasterFactory{nullptr};
std::atomic<bool> g_bNotAvailableTraced{false};

// The colour of a paint as RGB from 0 to 1 (black when the space cannot tell).
void PaintRGB(CColorSpace* pSpace, const DOC::CColorValue& color, double rgb[3]) {
    rgb[0] = rgb[1] = rgb[2] = 0;
    // Black is set again so that nothing a failed conversion wrote remains.
    if (pSpace == nullptr || !pSpace->ToRGB(color.m_aComponents, rgb))
        rgb[0] = rgb[1] = rgb[2] = 0;
    for (int i = 0; i < 3; ++i)
        rgb[i] = std::isfinite(rgb[i]) ? std::fmin(1.0, std::fmax(0.0, rgb[i])) : 0;
}

// The rendering engine's raster behind the extractor's raster interface.
class CEnginePathRaster : public IPathRaster {
public:
    CEnginePathRaster(int nWidth, int nHeight, const BSE::CRect& box, const double matrix[6], bool bAntialias,
                      const int background[3])
        : m_raster(nWidth, nHeight, box, matrix, bAntialias, background) {}
    bool IsValid() const { return m_raster.IsValid(); }
    void Save() override { m_raster.Save(); }
    void Restore() override { m_raster.Restore(); }
    void ConcatMatrix(const double m[6]) override { m_raster.ConcatMatrix(m); }
    void PaintPath(const CPath& path, const SPathPaint& paint) override {
        // One conversion serves both operations, and the fill goes first so that the stroke lies
        // on top of it.
        BSE::CPath vertices;
        ToVertexPath(path, vertices);
        if (paint.m_bFill)
            m_raster.Fill(vertices, paint.m_bEvenOdd, paint.m_aFill);
        if (paint.m_bStroke) {
            REN::SPathStrokeStyle style;
            style.m_dWidth = paint.m_dLineWidth;
            style.m_nCap = paint.m_nLineCap;
            style.m_nJoin = paint.m_nLineJoin;
            style.m_dMiterLimit = paint.m_dMiterLimit;
            // Borrowed from the vector in paint, so style must not outlive this call.
            style.m_pDashes = paint.m_dashes.data();
            style.m_nDashes = static_cast<int>(paint.m_dashes.size());
            style.m_dDashPhase = paint.m_dDashPhase;
            m_raster.Stroke(vertices, style, paint.m_aStroke);
        }
    }
    int GetWidth() const override { return m_raster.GetSurface()->GetWidth(); }
    int GetHeight() const override { return m_raster.GetSurface()->GetHeight(); }
    int GetComponents() const override { return m_raster.GetSurface()->GetComponentCount(); }
    int GetBytesPerPixel() const override { return m_raster.GetSurface()->GetSampleSize(); }
    int GetBytesPerRow() const override { return m_raster.GetSurface()->GetStride(); }
    const unsigned char* GetData() const override { return m_raster.GetSurface()->GetData(); }

private:
    REN::CPathRaster m_raster;
};

IPathRaster* CreateEnginePathRaster(int nWidth, int nHeight, const BSE::CRect& box, const double matrix[6],
                                    bool bAntialias, const int background[3]) {
    std::unique_ptr<CEnginePathRaster> p(new CEnginePathRaster(nWidth, nHeight, box, matrix, bAntialias, background));
    return p->IsValid() ? p.release() : nullptr;
}

} // namespace

// Replaces the content of vertices. The rectangle flag is masked out, so a rectangle arrives as a
// move, three lines and a close.
void ToVertexPath(const CPath& path, BSE::CPath& vertices) {
    vertices.Clear();
    for (int i = 0; i < path.GetCount(); ++i) {
        const double* p = path.GetPoint(i);
        const unsigned char nFlag = path.GetFlag(i);
        switch (nFlag & CPath::eKindMask) {
        case CPath::eMove: vertices.MoveTo(p[0], p[1]); break;
        case CPath::eCurve:
            // A cubic segment is three points of kind curve; an incomplete one ends the path.
            if (i + 2 >= path.GetCount() || (path.GetFlag(i + 1) & CPath::eKindMask) != CPath::eCurve ||
                (path.GetFlag(i + 2) & CPath::eKindMask) != CPath::eCurve)
                i = path.GetCount();
            else {
                vertices.Bezier3To(p[0], p[1], p[2], p[3], p[4], p[5]);
                i += 2;
            }
            break;
        default: vertices.LineTo(p[0], p[1]); break;
        }
        // After a curve, i stands on its third point, the one that carries the close. The bound
        // test is for an incomplete curve, which has set i to the count, where there is no flag to
        // read.
        if (i < path.GetCount() && (path.GetFlag(i) & CPath::eClose) != 0)
            vertices.ClosePath();
    }
}

void SetPathRasterFactory(TPathRasterFactory pfn) {
    g_pfnRasterFactory = pfn;
}

TPathRasterFactory GetPathRasterFactory() { return g_pfnRasterFactory; }

void InstallPathRaster() {
    SetPathRasterFactory(&CreateEnginePathRaster);
}

CPathOperator::CPathOperator(const CGraphicsState& state, CPath* pPath, bool bFill, bool bStroke)
    : m_state(state), m_pPath(pPath), m_bFill(bFill), m_bStroke(bStroke) {}

// Defined here because the header only forward declares CPath, and unique_ptr needs the full type
// to delete it.
CPathOperator::~CPathOperator() = default;

// Turns a box in units of 1/72 inch into pixels, rounding up, then applies the side limit and
// after it the pixel limit. A box of 100 x 50 at 150 dpi gives 209 x 105. One that needs 40000 x
// 10000 becomes 16384 x 4096 by the side limit; that is still twice the pixel limit, so both sides
// are multiplied by about 0.7071 and rounded down to 11585 x 2896.
bool CPathToImage::ComputeSize(const BSE::CRect& box, double dResolution, int& nWidth, int& nHeight) {
    nWidth = nHeight = 0;
    const double w = std::ceil((box.x2 - box.x1) * dResolution / 72);
    const double h = std::ceil((box.y2 - box.y1) * dResolution / 72);
    // Checked before they become pixel counts: finite, positive, at most the largest side
    // (a larger raster is scaled down to it, keeping its proportions).
    if (!std::isfinite(w) || !std::isfinite(h) || w < 1 || h < 1)
        return false;
    const double side = std::fmax(w, h);
    // The lower bound of 1 keeps a thin box from losing its short side: 100000 x 2 gives 16384 x
    // 1, not 16384 x 0.
    auto Scaled = [side](double v) {
        if (side > kMaxPathImageSide)
            v = std::floor(v * kMaxPathImageSide / side);
        return static_cast<int>(std::fmax(1.0, std::fmin(static_cast<double>(kMaxPathImageSide), v)));
    };
    nWidth = Scaled(w);
    nHeight = Scaled(h);
    const double pixels = static_cast<double>(nWidth) * nHeight;
    if (pixels > static_cast<double>(kMaxPathImagePixels)) {
        const double f = std::sqrt(static_cast<double>(kMaxPathImagePixels) / pixels);
        nWidth = std::max(1, static_cast<int>(std::floor(nWidth * f)));
        nHeight = std::max(1, static_cast<int>(std::floor(nHeight * f)));
    }
    return true;
}

// Without pixels in the box, without a factory, or when the factory returns null, m_pRaster stays
// empty and Paint and BuildImage do nothing. Width and height may be set even then, so HasRaster
// is the test for a raster.
CPathToImage::CPathToImage(const BSE::CRect& boxIn, bool bAntialias, const DOC::CColorValue& background,
                           double dResolution) {
    BSE::CRect box = boxIn;
    box.Normalize();
    if (!ComputeSize(box, dResolution, m_nWidth, m_nHeight))
        return;
    // A local copy, so the pointer tested is the one called even if the factory is replaced in
    // between.
    TPathRasterFactory pfn = g_pfnRasterFactory;
    if (pfn == nullptr) {
        // exchange returns the old value, so only the first caller in the process writes the
        // trace, even with several threads.
        if (!g_bNotAvailableTraced.exchange(true))
            BSE_TRACE("E", "PDF Extractor", "Paths as image are not available: no renderer is installed.");
        return;
    }
    // The scales come from the final pixel counts, so the box fills the raster after rounding and
    // limiting: 209 pixels over 100 units give 2.09, not 150 / 72. ComputeSize has already refused
    // a zero extent, which would divide by zero here.
    const double matrix[6] = {m_nWidth / (box.x2 - box.x1), 0, 0, m_nHeight / (box.y2 - box.y1), 0, 0};
    int rgb[3];
    for (int i = 0; i < 3; ++i) {
        // Components that the background lacks, or that are not finite, count as 1; a value of 0.5
        // becomes 128.
        const double c = i < background.m_nCount ? background.m_aComponents[i] : 1.0;
        rgb[i] = static_cast<int>(std::lround(std::fmin(1.0, std::fmax(0.0, std::isfinite(c) ? c : 1.0)) * 255));
    }
    m_pRaster.reset(pfn(m_nWidth, m_nHeight, box, matrix, bAntialias, rgb));
    if (m_pRaster)
        m_pRaster->Save();
}

CPathToImage::~CPathToImage() = default;

void CPathToImage::Paint(const CPathOperator& op) {
    if (!m_pRaster || !op.m_pPath)
        return;
    const CGraphicsState& s = op.m_state;
    SPathPaint paint;
    paint.m_bFill = op.m_bFill;
    paint.m_bStroke = op.m_bStroke;
    paint.m_bEvenOdd = op.m_pPath->m_nFillRule != 0;
    if (op.m_bFill)
        PaintRGB(s.m_pFillColorSpace, s.m_fillColor, paint.m_aFill);
    if (op.m_bStroke) {
        PaintRGB(s.m_pStrokeColorSpace, s.m_strokeColor, paint.m_aStroke);
        paint.m_dLineWidth = s.m_dLineWidth;
        paint.m_nLineCap = s.m_nLineCap;
        paint.m_nLineJoin = s.m_nLineJoin;
        paint.m_dMiterLimit = s.m_dMiterLimit;
        const int nDashes = s.m_nDashCount < 0 ? 0 : s.m_nDashCount > 16 ? 16 : s.m_nDashCount;
        paint.m_dashes.assign(s.m_aDashValues, s.m_aDashValues + nDashes);
        paint.m_dDashPhase = s.m_dDashPhase;
    }
    // The path's coordinates belong to its own state's matrix, so that matrix is applied for this
    // path only. Without the Restore, the matrices of successive paths would multiply.
    m_pRaster->Save();
    m_pRaster->ConcatMatrix(s.m_aCTM);
    if (op.m_bFill || op.m_bStroke)
        m_pRaster->PaintPath(*op.m_pPath, paint);
    m_pRaster->Restore();
}

// Splits the raster's pixels into a colour stream and an alpha stream and wraps them in two linked
// image objects. The raster's layout is checked before the file gets any new object.
CObjectPtr CPathToImage::BuildImage(CFileImpl* pFile) {
    if (!m_pRaster || pFile == nullptr)
        return CObjectPtr();
    const int w = m_pRaster->GetWidth(), h = m_pRaster->GetHeight();
    const int nComponents = m_pRaster->GetComponents() == 1 ? 1 : 3;
    const int nPixel = m_pRaster->GetBytesPerPixel(), nRow = m_pRaster->GetBytesPerRow();
    const unsigned char* pData = m_pRaster->GetData();
    // Alpha is byte 0 and colour starts at byte 2, so RGB needs at least 5 bytes per pixel and
    // gray 3. The row test uses 64 bits so that the product cannot overflow.
    if (w <= 0 || h <= 0 || w > kMaxPathImageSide || h > kMaxPathImageSide || pData == nullptr ||
        nPixel < 2 + nComponents || static_cast<int64_t>(nRow) < static_cast<int64_t>(w) * nPixel)
        return CObjectPtr();
    BSE::CObjectPtr<BSE::CMemoryStream> pColor(new BSE::CMemoryStream());
    BSE::CObjectPtr<BSE::CMemoryStream> pAlpha(new BSE::CMemoryStream());
    {
        BSE::CObjectPtr<BSE::CBufferedOutputStream> pColorOut(new BSE::CBufferedOutputStream(pColor));
        BSE::CObjectPtr<BSE::CBufferedOutputStream> pAlphaOut(new BSE::CBufferedOutputStream(pAlpha));
        // The rows are stored bottom-up: the last row in memory is the picture's top.
        for (int y = h - 1; y >= 0; --y) {
            // Steps by the stored row length because rows may be padded: 3 pixels of 5 bytes take
            // 15 bytes in a row of 16.
            const unsigned char* pRow = pData + static_cast<size_t>(y) * static_cast<size_t>(nRow);
            for (int x = 0; x < w; ++x) {
                const unsigned char* p = pRow + static_cast<size_t>(x) * static_cast<size_t>(nPixel);
                pColorOut->Write(p + 2, static_cast<size_t>(nComponents));
                pAlphaOut->Write(p, 1);
            }
        }
        pColorOut->Flush();
        pAlphaOut->Flush();
    }
    auto Name = [](const char* sz) { return CObjectPtr(new CNameObject(sz)); };
    CObjectPtr pMaskObject = pFile->CreateIndirectObject(0, 0, 3);
    CObjectPtr pImageObject = pFile->CreateIndirectObject(0, 0, 3);
    if (pMaskObject.IsNull() || pImageObject.IsNull())
        return CObjectPtr();
    CImage mask(pMaskObject);
    mask.SetType();
    mask.SetWidth(w);
    mask.SetHeight(h);
    mask.SetBitsPerComponent(8);
    mask.SetColorSpace(Name("DeviceGray"));
    pAlpha->Reset();
    mask.SetSamples(pAlpha, nullptr, nullptr);
    CImage image(pImageObject);
    image.SetType();
    image.SetWidth(w);
    image.SetHeight(h);
    image.SetBitsPerComponent(8);
    image.SetColorSpace(Name(nComponents == 3 ? "DeviceRGB" : "DeviceGray"));
    pColor->Reset();
    image.SetSamples(pColor, nullptr, nullptr);
    // Makes the alpha samples the image's opacity: 255 is opaque, 0 transparent.
    image.SetSMask(pMaskObject);
    return pImageObject;
}

// The flush of the extractor: every collected path into one image item.
void CContentParserEx::FlushPaths() {
    if (m_paths.empty())
        return;
    std::vector<std::unique_ptr<CPathOperator>> paths;
    // Empties the member list at once, so the paths are gone from it even when no image results
    // below.
    paths.swap(m_paths);
    BSE::CRect box(0, 0, 0, 0);
    // Each path is measured through its own matrix, with the line width as margin only if it is
    // stroked. If all paths are empty the box stays zero, ComputeSize refuses it and no item is
    // queued.
    for (const auto& p : paths)
        p->m_pPath->GetBBox(box, p->m_state.m_aCTM, p->m_bStroke ? p->m_state.m_dLineWidth : 0);
    box.Normalize();
    CPathToImage image(box, m_bAntialias, m_background, m_dResolution);
    // Collection order is kept so that later paths cover earlier ones.
    for (const auto& p : paths)
        image.Paint(*p);
    paths.clear();
    CObjectPtr pImage = image.BuildImage(GetFile());
    if (pImage.IsNull())
        return;
    CContentItem* pItem = m_queue.Push();
    // The item takes the parser's current state, but its matrix is then replaced, not multiplied,
    // because the box already includes the paths' matrices. This has to happen before MakeImage is
    // given the matrix.
    pItem->m_state = m_state;
    // An image fills the unit square, and this matrix stretches that square onto the box. For a
    // box from (10, 20) to (110, 70) it is 100 0 0 50 10 20, which takes (1, 1) to (110, 70).
    const double m[6] = {box.x2 - box.x1, 0, 0, box.y2 - box.y1, box.x1, box.y1};
    std::copy(m, m + 6, pItem->m_state.m_aCTM);
    pItem->m_pImage.reset(MakeImage(pImage, pItem->m_state.m_aCTM));
    pItem->m_nAnnotationFlags = m_nAnnotationFlags;
}

} // namespace PDF
