// The box of a Type 3 glyph procedure: a content parser that paints nothing and collects the
// extent of what would be painted (paths with or without the line width, images as the unit
// square, forms as their /BBox under their /Matrix, text as the box of its run), in the space
// of the procedure (glyph space). InstallCharProcBBoxComputer gives it to the font objects
// (CType3Font::ComputeFontBBox); PDF::InstallContentServices runs it.
#pragma once

#include "base/geometry.h"
#include "pdf/content/contentparser.h"

namespace PDF {

struct SFontRect;

class CCharProcBBoxComputer : public CContentParser {
public:
    // Over the procedure's stream, with the page box (0, 0, 1, 1) and no rotation: the initial
    // transformation is the identity.
    CCharProcBBoxComputer(CDocument* pDocument, IByteStream* pStream);
    ~CCharProcBBoxComputer() override = default;

    CContentParser* CreateParser(CDocument* pDocument, IByteStream* pStream, const BSE::CRect& box,
                                 int nRotation) override;
    void MoveTo(double x, double y) override;
    void LineTo(double x, double y) override;
    void CurveTo(double x1, double y1, double x2, double y2, double x3, double y3) override;
    void Rectangle(double x, double y, double w, double h) override;
    void ClosePath() override;
    void Stroke() override;
    void Fill() override;
    void FillAndStroke() override;
    void EndPath() override;
    void InlineImage(CObject* pImage) override;
    void PaintImage(const char* szName) override;
    // The form's /BBox under its /Matrix; its content is not parsed.
    void PaintForm(const char* szName) override;
    void ShowString(const CString& text) override;

    // What was collected: x1 y1 x2 y2; (0, 0, 0, 0) at first, so the origin is always inside.
    const BSE::CRect& GetGlyphBox() const { return m_bbox; }

    // Parses the procedure with the resources (may be null) and grows the box by what it
    // paints; the parse's answer.
    static bool Measure(CDocument* pDocument, CObject* pResources, IByteStream* pStream, SFontRect& box);

private:
    // The path's box (with half the line width on each side when asked) through the current
    // transformation; a box without width or height adds nothing.
    void AddPathBox(bool bLineWidth);
    void AddBox(BSE::CRect rect, bool bLineWidth);

    BSE::CRect m_bbox;
    BSE::CPath m_path;
};

// Installs the measurer of glyph procedures into the font objects (idempotent).
void InstallCharProcBBoxComputer();

} // namespace PDF
