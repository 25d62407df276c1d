/*
 * Measures the area a glyph procedure marks by running its content stream through the parser
 * without painting. Path operators collect in m_path, and each painting operator turns a rectangle
 * (the path's bounds, an image's unit square, a form's BBox or a text run's bounds) into one that
 * AddBox transforms by the CTM and unites with m_bbox. Measure runs this for one stream and merges
 * the outcome into the caller's box; InstallCharProcBBoxComputer registers it as the measurer.
 */
#include "pdf/content/charprocbbox.h"

#include <algorithm>
#include <memory>

#include "pdf/objects/utilities.h"
#include "text/fonts/font.h"
#include "text/fonts/text.h"
#include "text/fonts/type3.h"

namespace PDF {

CCharProcBBoxComputer::CCharProcBBoxComputer(CDocument* pDocument, IByteStream* pStream)
    : CContentParser(pDocument, pStream, BSE::CRect(0, 0, 1, 1), 0) {}

CContentParser* CCharProcBBoxComputer::CreateParser(CDocument* pDocument, IByteStream* pStream, const BSE::CRect&,
                                                    int) {
    return new CCharProcBBoxComputer(pDocument, pStream);
}

void CCharProcBBoxComputer::MoveTo(double x, double y) {
    m_path.MoveTo(x, y);
}

void CCharProcBBoxComputer::LineTo(double x, double y) {
    m_path.LineTo(x, y);
}

void CCharProcBBoxComputer::CurveTo(double x1, double y1, double x2, double y2, double x3, double y3) {
    m_path.Bezier3To(x1, y1, x2, y2, x3, y3);
}

void CCharProcBBoxComputer::Rectangle(double x, double y, double w, double h) {
    m_path.AddRectangle(x, y, w, h);
}

void CCharProcBBoxComputer::ClosePath() {
    m_path.ClosePath();
}

void CCharProcBBoxComputer::Stroke() {
    // The box has to be taken before the path is cleared. EndPath only clears, so a path that is
    // never painted adds nothing.
    AddPathBox(true);
    m_path.Clear();
}

void CCharProcBBoxComputer::Fill() {
    AddPathBox(false);
    m_path.Clear();
}

void CCharProcBBoxComputer::FillAndStroke() {
    // The stroke reaches beyond the fill, so the one widened box covers both.
    AddPathBox(true);
    m_path.Clear();
}

void CCharProcBBoxComputer::EndPath() {
    m_path.Clear();
}

void CCharProcBBoxComputer::InlineImage(CObject*) {
    // An image fills the unit square of user space, and the CTM gives it its size: under [8 0 0 10
    // 0 0] the box becomes 8 by 10.
    AddBox(BSE::CRect(0, 0, 1, 1), false);
}

void CCharProcBBoxComputer::PaintImage(const char*) {
    AddBox(BSE::CRect(0, 0, 1, 1), false);
}

void CCharProcBBoxComputer::PaintForm(const char* szName) {
    CParserContext* pContext = GetContext();
    CObjectPtr pForm = pContext != nullptr ? pContext->m_resources.GetXObject(GetDocument(), szName) : CObjectPtr();
    if (pForm.IsNull() || !pForm->IsDictionary())
        return;
    const BSE::CTransformMatrix m = ReadMatrix(pForm["Matrix"]);
    // The form's matrix applies to its BBox alone, so the CTM is put back afterwards. The form's
    // content is not parsed; its BBox stands for it.
    SaveGraphicsState();
    ConcatMatrix(m.a, m.b, m.c, m.d, m.e, m.f);
    AddBox(ReadRect(pForm["BBox"]), false);
    RestoreGraphicsState();
}

void CCharProcBBoxComputer::ShowString(const CString& text) {
    CGraphicsState& state = GetGraphicsState();
    CFont* pFont = state.m_pFont;
    if (pFont == nullptr)
        return;
    // The parser's own advance, measured along a text matrix made the identity for the moment.
    double saved[6];
    std::copy(state.m_aTextMatrix, state.m_aTextMatrix + 6, saved);
    // From the identity, the translation left in the matrix is the advance in text space, free of
    // the current scale and position. Under [2 0 0 2 100 50] an advance of 30 would otherwise show
    // up as 160 in element 4.
    SetIdentity(state.m_aTextMatrix);
    CContentParser::ShowString(text);
    const bool bVertical = state.m_bVertical;
    const double advance = bVertical ? state.m_aTextMatrix[5] : state.m_aTextMatrix[4];
    std::copy(saved, saved + 6, state.m_aTextMatrix);

    CText run(pFont);
    std::copy(saved, saved + 6, run.m_aTextMatrix);
    run.m_dFontSize = state.m_dFontSize;
    run.m_dHorizontalScaling = state.m_dHorizontalScaling;
    run.m_dCharSpacing = state.m_dCharSpacing;
    run.m_dWordSpacing = state.m_dWordSpacing;
    run.m_dRise = state.m_dTextRise;
    run.m_bVertical = bVertical;
    // The whole string is treated as a single element whose advance is the total just measured.
    run.SetCount(1);
    run.GetMetrics()[0] = CText::SMetrics{advance, advance};
    double left, bottom, right, top;
    run.GetBounds(left, bottom, right, top, 0, 1);

    // AddPathBox works on m_path, so a path under construction is set aside and put back
    // afterwards.
    BSE::CPath saved_path = m_path;
    m_path.Clear();
    m_path.AddRectangle(BSE::CRect(left, bottom, right, top));
    const int mode = state.m_nTextRenderingMode;
    // These are the rendering modes that stroke the outlines, so half the line width is added
    // around the text.
    AddPathBox(mode == 1 || mode == 2 || mode == 5 || mode == 6);
    m_path = saved_path;

    // The text matrix moves on as the parser moves it.
    CContentParser::ShowString(text);
}

void CCharProcBBoxComputer::AddPathBox(bool bLineWidth) {
    if (m_path.IsEmpty())
        return;
    BSE::CRect rect;
    m_path.GetBoundingBox(rect);
    AddBox(rect, bLineWidth);
}

void CCharProcBBoxComputer::AddBox(BSE::CRect rect, bool bLineWidth) {
    const CGraphicsState& state = GetGraphicsState();
    if (bLineWidth) {
        // The widening happens in user space, before the CTM, so the line width scales with the
        // drawing: 0 to 10 with width 2 becomes -1 to 11, and under a scale of 0.5 it ends as -0.5
        // to 5.5.
        const double half = state.m_dLineWidth / 2;
        rect.x1 -= half;
        rect.y1 -= half;
        rect.x2 += half;
        rect.y2 += half;
    }
    const double* c = state.m_aCTM;
    const BSE::CTransformMatrix ctm(c[0], c[1], c[2], c[3], c[4], c[5]);
    ctm.TransformRect(rect);
    // A box without width or height covers no area and is left out, such as that of a filled
    // horizontal line.
    if (!(rect.GetWidth() != 0 && rect.GetHeight() != 0))
        return;
    m_bbox.x1 = std::min(m_bbox.x1, rect.x1);
    m_bbox.y1 = std::min(m_bbox.y1, rect.y1);
    m_bbox.x2 = std::max(m_bbox.x2, rect.x2);
    m_bbox.y2 = std::max(m_bbox.y2, rect.y2);
}

bool CCharProcBBoxComputer::Measure(CDocument* pDocument, CObject* pResources, IByteStream* pStream, SFontRect& box) {
    if (pStream == nullptr)
        return false;
    CCharProcBBoxComputer computer(pDocument, pStream);
    CParserContext context(pDocument, pResources);
    const bool bParsed = computer.Parse(&context, false);
    const BSE::CRect& r = computer.GetGlyphBox();
    // The caller's box is only ever enlarged, so one box can gather several glyphs, and its
    // starting values count. The merge happens even when parsing failed, which only the return
    // value tells; a null stream leaves the box untouched.
    box.x1 = std::min(box.x1, r.x1);
    box.y1 = std::min(box.y1, r.y1);
    box.x2 = std::max(box.x2, r.x2);
    box.y2 = std::max(box.y2, r.y2);
    return bParsed;
}

void InstallCharProcBBoxComputer() {
    SetCharProcMeasurer(&CCharProcBBoxComputer::Measure);
}

} // namespace PDF
