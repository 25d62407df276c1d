/*
 * Paints the content extractor's paths with the image renderer into an RGB raster that starts out
 * transparent. InstallRendererPathRaster registers the factory, which builds a raster and hands it
 * out only if its constructor obtained a renderer with pixel memory. Painting then translates each
 * path and its paint into the renderer's own types, while state changes and pixel access are
 * forwarded to the renderer and its surface. These methods use the renderer without testing it, so
 * they may be called only on a valid raster.
 */
#include "render/pathimage.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "colour/pdfcolorspace.h"
#include "pdf/content/pathbuffer.h"
#include "pdf/content/pathtoimage.h"
#include "pdf/document/resources.h"
#include "render/imagerenderer.h"

namespace PDF {

namespace {

constexpr int kMaxRasterSide = 16384;

// A null m_pRenderer marks an invalid raster. The constructor leaves it null for a side outside 1
// to kMaxRasterSide, a non-finite matrix, an exception or a surface without data.
class CRendererPathRaster : public IPathRaster {
public:
    // The translation is rebased on the box: with a scale of 2 and a box starting at x = 10, 20 is
    // subtracted from matrix[4], so a box corner that the matrix alone would map to 20 lands at 0.
    CRendererPathRaster(int nWidth, int nHeight, const BSE::CRect& box, const double matrix[6], bool bAntialias,
                        const int background[3])
        : m_document(nullptr, &m_params) {
        if (nWidth < 1 || nHeight < 1 || nWidth > kMaxRasterSide || nHeight > kMaxRasterSide)
            return;
        for (int i = 0; i < 6; ++i)
            if (!std::isfinite(matrix[i]))
                return;
        // Rectangles (and the outlines of axis-parallel strokes) are fitted to whole pixels, as
        // viewers show them.
        m_params.SetRenderFlags(eRenderFitRectangles | (bAntialias ? 0u : static_cast<uint32_t>(eRenderNoAntiAliasing)));
        m_pSpace = new CDeviceRGBColorSpace(nullptr);
        // The box's lower left corner is the raster's origin; row 0 is the box's bottom.
        const BSE::CTransformMatrix m(matrix[0], matrix[1], matrix[2], matrix[3],
                                      matrix[4] - (matrix[0] * box.x1 + matrix[2] * box.y1),
                                      matrix[5] - (matrix[1] * box.x1 + matrix[3] * box.y1));
        // A failure while creating the renderer becomes an invalid raster, which the factory
        // reports as null instead of letting the exception through.
        try {
            m_pRenderer = new CImageRenderer(&m_document, m_pSpace.Get(), m, 0, 1, 0, nWidth, nHeight, nullptr);
        } catch (...) {
            m_pRenderer = nullptr;
            return;
        }
        if (!m_pRenderer->GetSurface() || !m_pRenderer->GetSurface()->GetData()) {
            m_pRenderer = nullptr;
            return;
        }
        REN::CDeviceColor colour;
        colour.m_nCount = 3;
        for (int i = 0; i < 3; ++i)
            colour.m_aComponents[i] = std::clamp(background[i], 0, 255);
        // The fill must come before the loop below: the loop clears the first two bytes of each
        // pixel and leaves the colour bytes written here.
        m_pRenderer->FillBackground(colour);
        // Background colour under alpha 0: unpainted pixels stay transparent.
        REN::CTransparentSurface* pSurface = m_pRenderer->GetSurface();
        for (int y = 0; y < pSurface->GetHeight(); ++y)
            for (int x = 0; x < pSurface->GetWidth(); ++x) {
                unsigned char* p = pSurface->GetPixel(x, y);
                p[0] = p[1] = 0;
            }
    }
    // The renderer was built on the colour space and the document, so it is released before them.
    ~CRendererPathRaster() override {
        m_pRenderer = nullptr;
        m_pSpace = nullptr;
    }

    bool IsValid() const { return m_pRenderer.Get() != nullptr; }
    void Save() override { m_pRenderer->SaveState(); }
    void Restore() override { m_pRenderer->RestoreState(); }
    void ConcatMatrix(const double m[6]) override {
        // A matrix with a NaN or infinite element is ignored as a whole and the current matrix
        // stays in force.
        for (int i = 0; i < 6; ++i)
            if (!std::isfinite(m[i]))
                return;
        m_pRenderer->Concat(BSE::CTransformMatrix(m[0], m[1], m[2], m[3], m[4], m[5]));
    }
    void PaintPath(const CPath& path, const SPathPaint& paint) override {
        BSE::CPath vertices;
        ToVertexPath(path, vertices);
        PDFDOC::SPaint fill, stroke;
        auto Set = [&](PDFDOC::SPaint& p, const double rgb[3]) {
            p.m_pColorSpace = m_pSpace.Get();
            p.m_color.m_nCount = 3;
            // Components are limited to 0 to 1, so 1.5 becomes 1. NaN and infinities become 0,
            // since clamping would let NaN through.
            for (int i = 0; i < 3; ++i)
                p.m_color.m_aComponents[i] = std::isfinite(rgb[i]) ? std::clamp(rgb[i], 0.0, 1.0) : 0.0;
        };
        // A part that is not requested keeps its default paint, to which no colour space is
        // assigned here.
        if (paint.m_bFill)
            Set(fill, paint.m_aFill);
        if (paint.m_bStroke)
            Set(stroke, paint.m_aStroke);
        PDFDOC::SLineStyle line;
        line.m_dLineWidth = paint.m_dLineWidth;
        line.m_nLineCap = paint.m_nLineCap;
        line.m_nLineJoin = paint.m_nLineJoin;
        line.m_dMiterLimit = paint.m_dMiterLimit;
        line.m_aDashes = paint.m_dashes;
        line.m_dDashPhase = paint.m_dDashPhase;
        // Empty resources are enough, as the paints set above hold plain colours and no patterns.
        PDF::CResources resources;
        PDFDOC::SRenderingParams params;
        m_pRenderer->PaintPath(resources, vertices, fill, paint.m_bEvenOdd, stroke, line, false, false, params, 1.0,
                               0);
    }
    int GetWidth() const override { return m_pRenderer->GetSurface()->GetWidth(); }
    int GetHeight() const override { return m_pRenderer->GetSurface()->GetHeight(); }
    int GetComponents() const override { return m_pRenderer->GetSurface()->GetComponentCount(); }
    int GetBytesPerPixel() const override { return m_pRenderer->GetSurface()->GetSampleSize(); }
    int GetBytesPerRow() const override { return m_pRenderer->GetSurface()->GetStride(); }
    const unsigned char* GetData() const override { return m_pRenderer->GetSurface()->GetData(); }

private:
    // Must stay declared before m_document, which is constructed with its address; members are
    // destroyed in reverse order, so the parameters also outlive the document.
    CImageRendererParams m_params;
    CImageRendererDocument m_document;
    BSE::CObjectPtr<CColorSpace> m_pSpace;
    BSE::CObjectPtr<CImageRenderer> m_pRenderer;
};

} // namespace

IPathRaster* CreateRendererPathRaster(int nWidth, int nHeight, const BSE::CRect& box, const double matrix[6],
                                      bool bAntialias, const int background[3]) {
    std::unique_ptr<CRendererPathRaster> p(
        new CRendererPathRaster(nWidth, nHeight, box, matrix, bAntialias, background));
    // An invalid raster is deleted by the unique_ptr. A valid one passes to the caller, who then
    // owns it.
    return p->IsValid() ? p.release() : nullptr;
}

void InstallRendererPathRaster() { SetPathRasterFactory(&CreateRendererPathRaster); }

} // namespace PDF
