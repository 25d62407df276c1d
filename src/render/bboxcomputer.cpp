/*
 * Finds the area that page content would cover without drawing it. Measure hands this object to
 * the content parser as the receiver of its operators; paths, images, forms and text then widen
 * one shared box, m_box. Paths, images and forms go through a replaceable table of functions,
 * while text is estimated from its advance. Save, restore and matrix calls work on a fixed stack
 * of states whose top matrix maps shapes to device space. For a Type 3 glyph, Measure has to run
 * before GetGlyphShape, which combines the box and flag left behind with what the procedure
 * declares about itself.
 */
#include "render/bboxcomputer.h"

#include <cmath>

#include "base/trace.h"
#include "docmodel/charproctypeparser.h"
#include "docmodel/contentstreamparser.h"
#include "pdf/objects/utilities.h"
#include "text/encodings/encoding.h"
#include "text/fonts/font.h"

namespace PDF {

namespace {

constexpr const char* kBBoxComponent = "PDF Renderer";

// The box of the corners of a rectangle under the matrix.
BSE::CRect MappedBox(const BSE::CRect& r, const BSE::CTransformMatrix& m) {
    // Going through a path maps all four corners. Under a rotation, two opposite corners alone
    // would not give the bounds.
    BSE::CPath path;
    path.AddRectangle(r);
    BSE::CRect out;
    CBBoxComputer::GetPathBox(out, path, m);
    return out;
}

// Callers test this before Merge because an infinite edge, once merged, could not be removed from
// the union again.
bool IsFiniteBox(const BSE::CRect& r) {
    return std::isfinite(r.x1) && std::isfinite(r.y1) && std::isfinite(r.x2) && std::isfinite(r.y2);
}

void MeasurePath(CBBoxComputer& c, const BSE::CPath& path, const PDFDOC::SPaint& fill, const PDFDOC::SPaint& stroke,
                 const PDFDOC::SLineStyle& line) {
    // A null colour space means that the fill or stroke is not painted. A path with neither, such
    // as one used just for clipping, adds nothing.
    if (fill.m_pColorSpace == nullptr && stroke.m_pColorSpace == nullptr)
        return;
    const SRendererGraphicsState& top = c.GetTop();
    BSE::CRect r;
    CBBoxComputer::GetPathBox(r, path, top.m_matrix);
    const double pixel = top.m_dDevicePixelFactor;
    if (stroke.m_pColorSpace != nullptr) {
        // The width is at least one device pixel factor, so hairlines still count. The box grows
        // by the full width on each side, not half: with a matrix that scales by 2 and a line
        // width of 3, each edge moves out by 6.
        const double w = std::fmax(pixel, std::fabs(line.m_dLineWidth));
        const BSE::CTransformMatrix& m = top.m_matrix;
        const double dx = w * std::fabs(m.a + m.c), dy = w * std::fabs(m.b + m.d);
        r.x1 -= dx;
        r.x2 += dx;
        r.y1 -= dy;
        r.y2 += dy;
    } else {
        // A filled path without width or height still gets one pixel factor of extent, so that its
        // box is not degenerate.
        if (r.x2 - r.x1 == 0)
            r.x2 += pixel;
        if (r.y2 - r.y1 == 0)
            r.y2 += pixel;
    }
    if (IsFiniteBox(r))
        c.Merge(r);
}

void MeasureImage(CBBoxComputer& c) {
    const BSE::CRect r = MappedBox(BSE::CRect(0, 0, 1, 1), c.GetTop().m_matrix);
    if (IsFiniteBox(r))
        c.Merge(r);
}

void MeasureForm(CBBoxComputer& c, PDF::CObject* pForm) {
    if (pForm == nullptr)
        return;
    // Without a BBox array the box stays all zero, and the form then adds a single point, the
    // mapped origin.
    BSE::CRect box(0, 0, 0, 0);
    PDF::CObjectPtr pBBox = (*pForm)["BBox"];
    if (!pBBox.IsNull() && pBBox->IsArray())
        box = ReadRect(pBBox.Get());
    BSE::CTransformMatrix m = c.GetTop().m_matrix;
    PDF::CObjectPtr pMatrix = (*pForm)["Matrix"];
    // Multiply puts its argument in front: points pass through the form's matrix first and the
    // current matrix second. It works on a copy, so the state on the stack is unchanged.
    if (!pMatrix.IsNull() && pMatrix->IsArray())
        m.Multiply(ReadMatrix(pMatrix.Get()));
    const BSE::CRect r = MappedBox(box, m);
    if (IsFiniteBox(r))
        c.Merge(r);
}

SBBoxMeasurers BuiltInMeasurers() {
    SBBoxMeasurers table;
    table.pfnPath = MeasurePath;
    table.pfnImage = MeasureImage;
    table.pfnForm = MeasureForm;
    return table;
}

// One table serves all computers and is built on first use. Replacing it therefore also affects
// computers that already exist, from their next paint call on.
SBBoxMeasurers& Measurers() {
    static SBBoxMeasurers table = BuiltInMeasurers();
    return table;
}

} // namespace

void SetBBoxMeasurers(const SBBoxMeasurers* pMeasurers) {
    Measurers() = pMeasurers ? *pMeasurers : BuiltInMeasurers();
}

bool CPathVertexSourceAdapter::GetVertex(BSE::CVertex& vertex) {
    if (m_nIndex >= m_pPath->GetCount())
        return false;
    m_pPath->GetVertex(m_nIndex++, vertex);
    return true;
}

// The limits are inverted so that the first Merge takes over the rectangle's own edges: for an
// edge at 10, the minimum of 999999 and 10 and the maximum of -999999 and 10 are both 10. IsEmpty
// recognises the box by the same inversion.
BSE::CRect CBBoxComputer::EmptyBox() {
    BSE::CRect r; // set field by field: the constructor orders the corners
    r.x1 = r.y1 = kEmpty;
    r.x2 = r.y2 = -kEmpty;
    return r;
}

CBBoxComputer::CBBoxComputer(CImageRendererDocument* pDocument) : m_box(EmptyBox()), m_pDocument(pDocument) {}

CBBoxComputer::~CBBoxComputer() {
    for (int i = kStackDepth - 1; i >= 0; --i)
        m_aStack[i].m_clip.Clear();
}

// The stack has 100 levels, so 99 nested saves fit. Further ones change nothing but a counter, and
// drawing goes on in the top level.
void CBBoxComputer::SaveState() {
    if (m_pTop == m_aStack + kStackDepth - 1) {
        BSE_TRACE("E", kBBoxComponent, "Renderer GS Stack overflow.");
        ++m_nRefusedSaves; // its restore must not pop a level this save did not push
        return;
    }
    (m_pTop + 1)->CopyFrom(*m_pTop);
    ++m_pTop;
}

void CBBoxComputer::RestoreState() {
    // Refused saves are the innermost ones, so their restores come first and are used up here
    // before a real level is popped.
    if (m_nRefusedSaves > 0) {
        --m_nRefusedSaves;
        return;
    }
    if (m_pTop == m_aStack) {
        BSE_TRACE("E", kBBoxComponent, "Renderer GS Stack underflow.");
        return;
    }
    // The clip is released on leaving the level, so that an unused level does not hold on to it.
    // The bottom level is never popped.
    m_pTop->m_clip.Clear();
    --m_pTop;
}

void CBBoxComputer::ConcatMatrix(const BSE::CTransformMatrix& m) { m_pTop->m_matrix.Multiply(m); }

void CBBoxComputer::Merge(const BSE::CRect& r) {
    m_box.x1 = std::fmin(m_box.x1, r.x1);
    m_box.y1 = std::fmin(m_box.y1, r.y1);
    m_box.x2 = std::fmax(m_box.x2, r.x2);
    m_box.y2 = std::fmax(m_box.y2, r.y2);
}

void CBBoxComputer::GetPathBox(BSE::CRect& out, const BSE::CPath& path, const BSE::CTransformMatrix& matrix) {
    CPathVertexSourceAdapter source(path);
    BSE::CVertex v;
    bool bAny = false;
    out = BSE::CRect(0, 0, 0, 0);
    while (source.GetVertex(v)) {
        // Vertices whose low four flag bits equal 4 add no point to the box.
        if ((v.flags & 0x0F) == 4)
            continue;
        double pt[2] = {v.x, v.y};
        matrix.TransformPoints(pt, 1);
        // The first point sets the box. Starting from the zero rectangle would pull the origin in:
        // a path from 10,10 to 20,20 would measure as 0,0 to 20,20.
        if (!bAny) {
            out = BSE::CRect(pt[0], pt[1], pt[0], pt[1]);
            bAny = true;
            continue;
        }
        out.x1 = std::fmin(out.x1, pt[0]);
        out.y1 = std::fmin(out.y1, pt[1]);
        out.x2 = std::fmax(out.x2, pt[0]);
        out.y2 = std::fmax(out.y2, pt[1]);
    }
}

void CBBoxComputer::PaintPath(PDF::CResources&, const BSE::CPath& path, const PDFDOC::SPaint& fill, bool,
                              const PDFDOC::SPaint& stroke, const PDFDOC::SLineStyle& line, bool, bool,
                              const PDFDOC::SRenderingParams&, double, double) {
    if (Measurers().pfnPath)
        Measurers().pfnPath(*this, path, fill, stroke, line);
}

void CBBoxComputer::PaintImage(PDF::CResources&, PDF::CImage&, bool, const PDFDOC::SRenderingParams&, bool, double) {
    if (Measurers().pfnImage)
        Measurers().pfnImage(*this);
}

void CBBoxComputer::PaintImageMask(PDF::CResources& resources, PDF::CImage& image, const PDFDOC::SPaint&,
                                   const PDFDOC::SRenderingParams& params, bool bInline, double) {
    // A mask covers the same unit square as an image, whatever paint it is filled with, so the
    // paint is dropped.
    PaintImage(resources, image, false, params, bInline, 0);
}

void CBBoxComputer::PaintForm(PDF::CResources&, PDF::CObject* pForm, const PDFDOC::SGraphicsState&) {
    if (Measurers().pfnForm)
        Measurers().pfnForm(*this, pForm);
}

void CBBoxComputer::PaintGroup(PDF::CResources& resources, PDF::CObject* pForm, const PDFDOC::SGraphicsState& state,
                               bool, const PDFDOC::SRenderingParams&, double) {
    PaintForm(resources, pForm, state);
}

void CBBoxComputer::ShowText(PDF::CResources&, const PDFDOC::SGraphicsState&,
                             const PDF::CContentParserBase::SOperand* pStrings, int nCount,
                             const BSE::CTransformMatrix& textMatrix, const PDFDOC::STextState& text,
                             const PDFDOC::SPaint&, const PDFDOC::SPaint&, const PDFDOC::SLineStyle&, bool,
                             const PDFDOC::SRenderingParams&, double, double) {
    // With no horizontal scaling the glyphs have no width, and without a font there is no advance
    // to compute.
    if (text.m_dHorizontalScaling == 0 || text.m_pFont == nullptr || pStrings == nullptr)
        return;
    bool bVertical = false;
    // TextAdvance also sets bVertical, so the call has to come before the writing direction is
    // used below.
    const double advance = PDFDOC::TextAdvance(pStrings, nCount, text, bVertical);
    BSE::CTransformMatrix start(text.m_dFontSize * text.m_dHorizontalScaling, 0, 0, text.m_dFontSize, 0,
                                text.m_dTextRise);
    // start = [size × Th, 0, 0, size, 0, rise] × Tm × top.
    BSE::CTransformMatrix tm = textMatrix;
    BSE::CTransformMatrix s = m_pTop->m_matrix;
    s.Multiply(tm);
    s.Multiply(start);
    // The end of the text is the text matrix moved by the advance along its own axis, x for
    // horizontal and y for vertical writing. With a = 2 and an advance of 30, e grows by 60.
    BSE::CTransformMatrix moved = textMatrix;
    if (bVertical) {
        moved.e += textMatrix.c * advance;
        moved.f += textMatrix.d * advance;
    } else {
        moved.e += textMatrix.a * advance;
        moved.f += textMatrix.b * advance;
    }
    BSE::CTransformMatrix e = m_pTop->m_matrix;
    e.Multiply(moved);
    e.Multiply(start);
    // The box between the start and end origins has no thickness for straight text, so it is
    // widened across the writing direction by the scaled font size. Size 12 at 100,200 with an
    // advance of 30 and otherwise plain matrices gives 100 to 130 by 188 to 212. Glyph outlines
    // are not consulted.
    BSE::CRect r(std::fmin(s.e, e.e), std::fmin(s.f, e.f), std::fmax(s.e, e.e), std::fmax(s.f, e.f));
    if (bVertical) {
        const double w = std::fmax(std::fabs(s.c), std::fabs(s.d));
        r.x1 -= w;
        r.x2 += w;
    } else {
        const double w = std::fmax(std::fabs(s.a), std::fabs(s.b));
        r.y1 -= w;
        r.y2 += w;
    }
    if (std::isfinite(r.x1) && std::isfinite(r.y1) && std::isfinite(r.x2) && std::isfinite(r.y2))
        Merge(r);
}

// The box is not reset here, so several contents measured in turn add up to one union.
bool CBBoxComputer::Measure(PDF::IByteStream* pContent, PDF::CObject* pResources) {
    if (!pContent || !m_pDocument || !m_pDocument->GetDocument())
        return false;
    PDFDOC::CContentStreamParser parser(m_pDocument->GetDocument(), pContent, pResources, nullptr, true,
                                        m_pTop->m_matrix);
    return parser.Parse(this, 0);
}

void CType3ShapeComputer::ShowText(PDF::CResources& resources, const PDFDOC::SGraphicsState& state,
                                   const PDF::CContentParserBase::SOperand* pStrings, int nCount,
                                   const BSE::CTransformMatrix& textMatrix, const PDFDOC::STextState& text,
                                   const PDFDOC::SPaint& fill, const PDFDOC::SPaint& stroke,
                                   const PDFDOC::SLineStyle& line, bool bClip, const PDFDOC::SRenderingParams& params,
                                   double dFlatness, double dSmoothness) {
    // The estimate of the base class is still merged, but the flag tells GetGlyphShape to prefer a
    // declared box over it.
    m_bUnmeasured = true;
    CBBoxComputer::ShowText(resources, state, pStrings, nCount, textMatrix, text, fill, stroke, line, bClip, params,
                            dFlatness, dSmoothness);
}

void CType3ShapeComputer::GetGlyphShape(BSE::CRect& box, double& dWidth, bool& bHasShape,
                                        PDF::IByteStream* pProcedure) {
    bool bColoured = false;
    // These start as the values of the empty box. If they are unchanged after the analysis, the
    // procedure declared no box.
    double d1[4] = {kEmpty, kEmpty, -kEmpty, -kEmpty};
    bHasShape = false;
    if (pProcedure && m_pDocument && m_pDocument->GetDocument()) {
        // Measuring may have left the stream at its end, and the analysis has to see the procedure
        // from its start. Without a procedure or document, dWidth keeps the caller's value.
        pProcedure->Reset();
        PDFDOC::CCharProcTypeParser parser(m_pDocument->GetDocument(), pProcedure);
        const bool bFound = parser.Analyze(bColoured, dWidth, d1, 0);
        if (!bFound)
            bColoured = false;
    }
    // A coloured glyph leaves bHasShape false, since a gray shape would lose its colours. Its
    // measured box is still returned.
    if (!bColoured) {
        const bool bD1Box = d1[0] != kEmpty || d1[1] != kEmpty || d1[2] != -kEmpty || d1[3] != -kEmpty;
        if (bD1Box) {
            // The declared box replaces the measured one when nothing was measured or when text or
            // shadings make the measurement incomplete. Otherwise the measured box stands.
            if (m_bUnmeasured || IsEmpty()) {
                m_box.x1 = d1[0];
                m_box.y1 = d1[1];
                m_box.x2 = d1[2];
                m_box.y2 = d1[3];
            }
            bHasShape = true;
        } else {
            bHasShape = !IsEmpty();
        }
    }
    box = m_box;
}

} // namespace PDF
