// Content measuring: a receiver of graphics operators that, instead of painting, accumulates the
// bounding box (in the device space of its matrix) of what content would paint; its Type 3
// variant that also notes unmeasured content (text, shadings) and decides whether a glyph
// procedure can be cached as a gray shape; and the adapter that presents a BSE::CPath as a
// vertex source of the raster engine.
//
// Paths (the vertices under the CTM, widened by the line width when stroked), images (the unit
// square under the CTM) and forms (the BBox under Matrix and CTM, content not visited) are
// measured by built-in slots that a caller may replace (SetBBoxMeasurers). Text is measured here.
#pragma once

#include <cstdint>

#include "base/geometry.h"
#include "docmodel/graphicsstate.h"
#include "render/engine/pathstream.h"
#include "render/imagerenderer.h"

namespace PDF {

class CBBoxComputer;

// The measuring slots of the computers; a missing entry measures nothing.
struct SBBoxMeasurers {
    void (*pfnPath)(CBBoxComputer& computer, const BSE::CPath& path, const PDFDOC::SPaint& fill,
                    const PDFDOC::SPaint& stroke, const PDFDOC::SLineStyle& line) = nullptr;
    void (*pfnImage)(CBBoxComputer& computer) = nullptr;
    void (*pfnForm)(CBBoxComputer& computer, PDF::CObject* pForm) = nullptr;
};
// Installs the measuring slots (a copy is kept); null puts the built-in ones back.
void SetBBoxMeasurers(const SBBoxMeasurers* pMeasurers);

// A BSE::CPath read vertex by vertex (the path must outlive the adapter).
class CPathVertexSourceAdapter : public REN::IVertexSource {
public:
    explicit CPathVertexSourceAdapter(const BSE::CPath& path) : m_pPath(&path) {}
    void Rewind() override { m_nIndex = 0; }
    // False at the end (the vertex is then left alone).
    bool GetVertex(BSE::CVertex& vertex) override;

private:
    int m_nIndex = 0;
    const BSE::CPath* m_pPath;
};

class CBBoxComputer : public PDFDOC::IGraphicsOperators {
public:
    static constexpr int kStackDepth = 100;
    static constexpr double kEmpty = 999999;

    explicit CBBoxComputer(CImageRendererDocument* pDocument);
    virtual ~CBBoxComputer();
    CBBoxComputer(const CBBoxComputer&) = delete;
    CBBoxComputer& operator=(const CBBoxComputer&) = delete;

    void SaveState() override;
    void RestoreState() override;
    void ConcatMatrix(const BSE::CTransformMatrix& m) override;
    void SetSoftMask(PDF::CResources&, PDF::CObject*, const PDFDOC::SGraphicsState&) override {}
    void PaintPath(PDF::CResources& resources, const BSE::CPath& path, const PDFDOC::SPaint& fill, bool bEvenOdd,
                   const PDFDOC::SPaint& stroke, const PDFDOC::SLineStyle& line, bool bClip, bool bClipEvenOdd,
                   const PDFDOC::SRenderingParams& params, double dFlatness, double dSmoothness) override;
    void PaintImage(PDF::CResources& resources, PDF::CImage& image, bool bFillOverprint,
                    const PDFDOC::SRenderingParams& params, bool bInline, double dFillAlpha) override;
    void PaintImageMask(PDF::CResources& resources, PDF::CImage& image, const PDFDOC::SPaint& paint,
                        const PDFDOC::SRenderingParams& params, bool bInline, double dSmoothness) override;
    void PaintForm(PDF::CResources& resources, PDF::CObject* pForm, const PDFDOC::SGraphicsState& state) override;
    void PaintGroup(PDF::CResources& resources, PDF::CObject* pForm, const PDFDOC::SGraphicsState& state,
                    bool bFillOverprint, const PDFDOC::SRenderingParams& params, double dFillAlpha) override;
    void PaintShading(PDF::CResources&, PDF::CObject*, bool, const PDFDOC::SRenderingParams&, double,
                      double) override {}
    void BeginText(bool) override {}
    void EndText() override {}
    void ShowText(PDF::CResources& resources, const PDFDOC::SGraphicsState& state,
                  const PDF::CContentParserBase::SOperand* pStrings, int nCount,
                  const BSE::CTransformMatrix& textMatrix, const PDFDOC::STextState& text,
                  const PDFDOC::SPaint& fill, const PDFDOC::SPaint& stroke, const PDFDOC::SLineStyle& line,
                  bool bClip, const PDFDOC::SRenderingParams& params, double dFlatness,
                  double dSmoothness) override;
    void EndContent(PDFDOC::CGraphicsStateStack&) override {}

    // Runs content with its resources through the content parser into this computer (its
    // current matrix is the parse's start); false when it was not read to its end.
    bool Measure(PDF::IByteStream* pContent, PDF::CObject* pResources);

    // Merges a rectangle into the box (union).
    void Merge(const BSE::CRect& rect);
    bool IsEmpty() const { return m_box.x1 > m_box.x2 || m_box.y1 > m_box.y2; }
    // The bounds of the path's vertices (control points included) under the matrix; an empty
    // path gives an all-zero rectangle.
    static void GetPathBox(BSE::CRect& out, const BSE::CPath& path, const BSE::CTransformMatrix& matrix);
    // The empty box (999999, 999999, −999999, −999999).
    static BSE::CRect EmptyBox();

    const SRendererGraphicsState& GetTop() const { return *m_pTop; }
    SRendererGraphicsState& GetTop() { return *m_pTop; }
    int GetTopIndex() const { return static_cast<int>(m_pTop - m_aStack); }
    int GetRefusedSaves() const { return m_nRefusedSaves; }
    CImageRendererDocument* GetDocument() const { return m_pDocument; }

    // The accumulated box (x1 > x2 while nothing was measured).
    BSE::CRect m_box;

protected:
    SRendererGraphicsState m_aStack[kStackDepth];
    SRendererGraphicsState* m_pTop = m_aStack;
    int m_nRefusedSaves = 0;
    CImageRendererDocument* m_pDocument;
};

// The computer for Type 3 glyph procedures.
class CType3ShapeComputer : public CBBoxComputer {
public:
    explicit CType3ShapeComputer(CImageRendererDocument* pDocument) : CBBoxComputer(pDocument) {}

    void PaintShading(PDF::CResources&, PDF::CObject*, bool, const PDFDOC::SRenderingParams&, double,
                      double) override {
        m_bUnmeasured = true;
    }
    void ShowText(PDF::CResources& resources, const PDFDOC::SGraphicsState& state,
                  const PDF::CContentParserBase::SOperand* pStrings, int nCount,
                  const BSE::CTransformMatrix& textMatrix, const PDFDOC::STextState& text,
                  const PDFDOC::SPaint& fill, const PDFDOC::SPaint& stroke, const PDFDOC::SLineStyle& line,
                  bool bClip, const PDFDOC::SRenderingParams& params, double dFlatness,
                  double dSmoothness) override;

    // After the procedure was measured: its box (the d1 box where the content gave none that
    // counts), its d0/d1 width and whether it can be rendered once as a gray shape.
    void GetGlyphShape(BSE::CRect& box, double& dWidth, bool& bHasShape, PDF::IByteStream* pProcedure);
    bool HasUnmeasuredContent() const { return m_bUnmeasured; }

private:
    bool m_bUnmeasured = false;
};

} // namespace PDF
