// Appearances of the geometric markup annotations (square, circle, polygon, polyline, line),
// with the drawing operations they share with the other markup appearances: the canvas, line
// endings and the opacity wrapper.
#include <algorithm>
#include <cmath>

#include "annotations/apgenerator.h"
#include "annotations/markupap.h"
#include "pdf/document/document.h"
#include "pdf/objects/array.h"
#include "pdf/objects/dictionary.h"
#include "pdf/objects/pdffile.h"
#include "pdf/objects/values.h"

namespace PDF {

namespace {

// Converts degrees to radians and gives the half turn that reverses an arrow in DrawLineEnding.
constexpr double kShapePi = 3.14159265358979323846;
// The control point distance, as a share of the radius, at which one cubic Bezier curve
// approximates a quarter circle: 4/3 * (sqrt(2) - 1).
constexpr double kShapeKappa = 0.5522847498307936;

// Which painting operator ends a shape's path. With both flags false PaintShape still strokes, so
// DrawMarkupShape returns early in that case and never passes such a pen on.
struct SShapePen {
    bool bStroke = false;
    bool bFill = false;
};

// Frame step 5: the requested stroke and fill of a markup shape.
void SetShapePen(CContentGeneratorEx& g, CAnnotationModel& a, CColorSpace* pStroke, double dWidth, CColorSpace* pFill,
                 const DOC::CColorValue& interior) {
    // A null colour space means that side is not wanted, and its state is left alone. The space is
    // set before the colour because the colour's components are read in the current space.
    if (pStroke != nullptr) {
        g.SetStrokeColorSpace(pStroke);
        g.SetStrokeColor(a.GetColor());
        g.SetLineWidth(dWidth);
        CBaseAnnotBorder* pBorder = a.GetBorder();
        // The dash array comes from the border itself and starts at phase 0. Without a dashed
        // border no pattern is written, and the generator's solid line stays in force.
        if (pBorder != nullptr && pBorder->IsDashed())
            g.SetDashPattern(pBorder->m_aDashes, pBorder->m_nDashCount, 0);
    }
    if (pFill != nullptr) {
        g.SetFillColorSpace(pFill);
        g.SetFillColor(interior);
    }
}

void PaintShape(CContentGeneratorEx& g, const SShapePen& pen) {
    if (pen.bStroke && pen.bFill)
        g.FillAndStroke();
    else if (pen.bFill)
        g.Fill();
    else
        g.Stroke();
}

// An annotation without a border counts as width 0, which DrawMarkupShape takes as "no stroke".
double BorderWidth(const CAnnotationModel& a) { return a.GetBorder() != nullptr ? a.GetBorder()->m_dWidth : 0; }

// The box of a square or circle in form space: inside RD (left, top, right, bottom) and half
// the border width.
BSE::CRect ShapeBox(const BSE::CRect& rect, const std::array<double, 4>& rd, double dWidth) {
    // Half the width is taken off each side because a stroke straddles its path, so the outer edge
    // lands on the inset rectangle. Subtracting the rect's corner moves the result to form space.
    // Rect (100, 100, 200, 150) with width 4 and RD 10, 5, 10, 5 becomes (110, 105, 190, 145),
    // then (12, 7, 88, 43).
    BSE::CRect r = rect;
    if (rd[0] != 0 || rd[1] != 0 || rd[2] != 0 || rd[3] != 0)
        r.x1 += rd[0], r.y2 -= rd[1], r.x2 -= rd[2], r.y1 += rd[3];
    const double h = dWidth / 2;
    return BSE::CRect(r.x1 + h - rect.x1, r.y1 + h - rect.y1, r.x2 - h - rect.x1, r.y2 - h - rect.y1);
}

// The vertices' box grown by the border width, at least 1.
BSE::CRect VertexRect(const std::vector<double>& vertices, double dWidth) {
    // The minimum of 1 keeps the box from collapsing when the points lie on one horizontal or
    // vertical line. Points (10, 10) and (50, 10) with width 0 give (9, 9, 51, 11).
    const BSE::CRect b = GetPointListBounds(vertices);
    const double d = std::max(dWidth, 1.0);
    return BSE::CRect(b.x1 - d, b.y1 - d, b.x2 + d, b.y2 + d);
}

// Takes the index of an x in the flat x, y list and returns the y after it. A list of odd length
// has no y for its last x; 0 is used there instead of reading past the end.
double VertexY(const std::vector<double>& v, std::size_t i) { return i + 1 < v.size() ? v[i + 1] : 0; }

// Traces an open path and leaves closing and painting to the caller. The list must not be empty,
// which the callers ensure by requiring four numbers. The rect must be the final annotation
// rectangle, since its lower left corner becomes the origin of the form.
void VertexPath(CContentGeneratorEx& g, const std::vector<double>& v, const BSE::CRect& rect) {
    g.MoveTo(v[0] - rect.x1, VertexY(v, 0) - rect.y1);
    for (std::size_t i = 2; i < v.size(); i += 2)
        g.LineTo(v[i] - rect.x1, VertexY(v, i) - rect.y1);
}

// The document's standard device space of a colour's components, else null.
CColorSpace* StandardSpaceFor(CDocument* pDocument, const DOC::CColorValue& c) {
    // One component selects index 0, three select index 1, and whatever else passes HasColorSpace
    // selects index 2.
    if (!HasColorSpace(c))
        return nullptr;
    return pDocument->GetStandardColorSpace(c.m_nCount == 1 ? 0 : c.m_nCount == 3 ? 1 : 2);
}

// The angle is in radians. Points that practically coincide have no direction, and rounding noise
// would otherwise turn the line ending at random, so they give 0.
double DirectionAngle(double dx, double dy) {
    return std::fabs(dx) <= 1e-6 && std::fabs(dy) <= 1e-6 ? 0 : std::atan2(dy, dx);
}

} // namespace

// The canvas -------------------------------------------------------------------------------

CMarkupCanvas::CMarkupCanvas(CDocument* pDocument)
    : m_pDocument(pDocument), m_pResources(new CDictionaryObject()), m_pData(new BSE::CMemoryStream(0, 4096)) {
    // The generator is handed plain pointers to the resources and the stream that the canvas
    // holds, so both are created first, in the initializer list.
    m_pGenerator = std::make_unique<CContentGeneratorEx>(pDocument, m_pResources.Get(), m_pData.Get());
    m_pGenerator->m_nPrecision = 6;
}

CMarkupCanvas::~CMarkupCanvas() = default;

// Ends the canvas: the generator is closed before its stream is read, then destroyed. Call it once
// and draw nothing through G() afterwards, because m_pGenerator is null from here on. A null
// pMatrix is not replaced here but passed on as it is.
CObjectPtr CMarkupCanvas::Finish(const BSE::CRect& bbox, const double* pMatrix) {
    m_pGenerator->Close();
    m_pGenerator.reset();
    return WriteAppearanceForm(m_pDocument, m_pData.Get(), m_pResources, bbox, pMatrix);
}

// The form has to be finished before opacity can be applied, because the opacity wrapper draws the
// finished form as an object. If the form can't be written, the annotation keeps the appearance it
// had.
bool CMarkupCanvas::Store(CAnnotationModel& a, int nKind, const char* szState, const BSE::CRect& bbox, double dOpacity) {
    CObjectPtr pForm = Finish(bbox);
    if (pForm.IsNull())
        return false;
    a.SetAppearance(nKind, szState, ApplyMarkupOpacity(m_pDocument, pForm, dOpacity));
    return true;
}

// The callback only traces the path, in form space; choosing the pen, painting and storing happen
// here. The annotation's rectangle must be final before the call, as the form's box is taken from
// it.
bool DrawMarkupShape(CMarkupAnnotation& a, int nKind, const char* szState, const DOC::CColorValue& interior,
                     const std::function<void(CContentGeneratorEx&)>& path) {
    const double dWidth = BorderWidth(a);
    CColorSpace* pStroke = a.GetDeviceColorSpaceFor(a.GetColor().m_nCount);
    CColorSpace* pFill = a.GetDeviceColorSpaceFor(interior.m_nCount);
    SShapePen pen;
    // A border of width 0 suppresses the stroke even when the annotation has a colour. In PDF a
    // line width of 0 would otherwise still draw the thinnest line the device can show.
    pen.bStroke = pStroke != nullptr && dWidth > 0;
    pen.bFill = pFill != nullptr;
    // With nothing to paint, the appearance is set to null and the call still succeeds; the path
    // callback is not run.
    if (!pen.bStroke && !pen.bFill) {
        a.SetAppearance(nKind, szState, CObjectPtr());
        return true;
    }
    CMarkupCanvas canvas(a.GetDocument());
    CContentGeneratorEx& g = canvas.G();
    // Colours, width and dashes go out before the path, because PDF allows no such operators
    // between building a path and painting it.
    SetShapePen(g, a, pen.bStroke ? pStroke : nullptr, dWidth, pFill, interior);
    path(g);
    PaintShape(g, pen);
    return canvas.Store(a, nKind, szState, FormBox(a.GetRect()), a.GetOpacity());
}

// PDF/A-1 forbids transparency, so callers use this to leave out opacity, groups and graphics
// states. A null document counts as not PDF/A-1.
bool IsPDFA1Document(CDocument* pDocument) {
    if (pDocument == nullptr)
        return false;
    const CCompliance* pClaimed = pDocument->GetCompliance();
    if (pClaimed != nullptr && pClaimed->IsPDFA() && pClaimed->GetPart() == 1)
        return true;
    // The document's own claim did not settle it, so the compliance held by the underlying file is
    // checked too; either one is enough.
    const CFileImpl* pFile = pDocument->GetFile();
    return pFile != nullptr && pFile->GetCompliance().IsPDFA() && pFile->GetCompliance().GetPart() == 1;
}

// Returns the form itself, unwrapped, when it is fully opaque or when PDF/A-1 rules out
// transparency. In the latter case the annotation is drawn opaque whatever its opacity says.
CObjectPtr ApplyMarkupOpacity(CDocument* pDocument, const CObjectPtr& pForm, double dOpacity) {
    if (pForm.IsNull() || dOpacity == 1.0 || IsPDFA1Document(pDocument))
        return pForm;
    return WrapFormWithOpacity(pDocument->GetFile(), pForm, dOpacity);
}

// Builds an outer form whose content sets the opacity and then draws the inner form. The inner
// form is not copied: it is referenced from the outer resources and gets a Group entry. A null
// file or inner form returns pInner unchanged, while failing to create or encode the outer form
// returns null.
CObjectPtr WrapFormWithOpacity(CFileImpl* pFile, const CObjectPtr& pInner, double dOpacity) {
    if (pFile == nullptr || pInner.IsNull())
        return pInner;
    BSE::CRect r;
    CObjectPtr pBox = pInner["BBox"];
    if (!pBox.IsNull() && pBox->IsArray() && pBox->GetSize() >= 4)
        r = BSE::CRect(pBox[0]->GetRealValue(), pBox[1]->GetRealValue(), pBox[2]->GetRealValue(), pBox[3]->GetRealValue());
    CObjectPtr pResources(new CDictionaryObject());
    CObjectPtr pXObjects(new CDictionaryObject());
    pXObjects->AddEntry("MWFOForm", pInner);
    pResources->AddEntry("XObject", pXObjects);
    std::string content;
    if (dOpacity != 1.0) {
        CObjectPtr pGroup(new CDictionaryObject());
        pGroup->AddEntry("S", CObjectPtr(new CNameObject("Transparency")));
        // As a transparency group the inner form is composed first and faded as one unit. Without
        // it, at opacity 0.5 the fill would show through the inner half of the border.
        pInner->AddEntry("Group", pGroup);
        CObjectPtr pState(new CDictionaryObject());
        pState->AddEntry("Type", CObjectPtr(new CNameObject("ExtGState")));
        pState->AddEntry("AIS", CObjectPtr(new CBooleanObject(false)));
        // CA applies to strokes and ca to other painting, including a group drawn with Do. Both
        // get the same value.
        pState->AddEntry("CA", CObjectPtr(new CRealObject(dOpacity)));
        pState->AddEntry("ca", CObjectPtr(new CRealObject(dOpacity)));
        CObjectPtr pStates(new CDictionaryObject());
        // CStampAnnotation::CreateAppearance looks for this R0 entry to change the opacity of a
        // kept appearance, so the name must stay the same in both places as well as in the content
        // below.
        pStates->AddEntry("R0", pState);
        pResources->AddEntry("ExtGState", pStates);
        content = "/R0 gs\n";
    }
    content += "/MWFOForm Do\n";
    BSE::CObjectPtr<BSE::CMemoryStream> pData(new BSE::CMemoryStream(0, 64));
    pData->Write(reinterpret_cast<const unsigned char*>(content.data()), static_cast<int>(content.size()));
    CObjectPtr pOuter = pFile->CreateIndirectObject(0, 0, 3);
    if (pOuter.IsNull())
        return pOuter;
    pOuter->AddEntry("Type", CObjectPtr(new CNameObject("XObject")));
    pOuter->AddEntry("Subtype", CObjectPtr(new CNameObject("Form")));
    pOuter->AddEntry("FormType", CObjectPtr(new CIntegerObject(1)));
    pOuter->AddEntry("Resources", pResources);
    CObjectPtr pMatrix(new CArrayObject());
    const double identity[6] = {1, 0, 0, 1, 0, 0};
    for (double d : identity)
        pMatrix->Add(CObjectPtr(new CIntegerObject(static_cast<int>(d))));
    pOuter->AddEntry("Matrix", pMatrix);
    pOuter->AddEntry("BBox", CreateRectArray(BSE::CRect(0, 0, r.x2 - r.x1, r.y2 - r.y1)));
    pData->Reset();
    if (!pOuter->Encode(pData.Get(), "FlateDecode", nullptr))
        return CObjectPtr();
    return pOuter;
}

// Draws one line ending at (x, y), sized by the line width w. The angle points from the end into
// the line, so arrowheads open towards the line and point outwards. With bFillOnly there is no
// stroke colour, and only the interior may be painted.
void CAPGenerator::DrawLineEnding(CContentGeneratorEx& g, int nStyle, const DOC::CColorValue& interior, bool bFillOnly,
                                  double x, double y, double w, double dAngle) {
    const bool bInterior = interior.m_nCount > 0;
    // Style 0 and numbers outside 1 to 9 draw nothing, as does fill-only mode without an interior
    // colour.
    if (nStyle <= 0 || nStyle > 9 || (!bInterior && bFillOnly))
        return;
    // Only the colour is set here. The caller must have selected the matching fill colour space
    // already.
    if (bInterior)
        g.SetFillColor(interior);
    // s is half the size of the square, circle, diamond and butt; L is the length of an arrow's
    // arm and half that of a slash. Width 2 gives a square 12 across and arms of 18.
    const double s = 3 * w, L = 3 * s, deg = kShapePi / 180;
    auto arrow = [&](double a, bool bClosed) {
        if (bFillOnly)
            return;
        // The tip sits one line width inside the end point, with the arms 30 degrees to either
        // side. With w = 1, angle 0 and the end at (0, 0), the tip is (1, 0) and the arms end near
        // (8.79, 4.5) and (8.79, -4.5).
        const double tx = x + w * std::cos(a), ty = y + w * std::sin(a);
        g.MoveTo(tx + L * std::cos(a + 30 * deg), ty + L * std::sin(a + 30 * deg));
        g.LineTo(tx, ty);
        g.LineTo(tx + L * std::cos(a - 30 * deg), ty + L * std::sin(a - 30 * deg));
        if (!bClosed) {
            g.Stroke();
            return;
        }
        g.ClosePath();
        if (bInterior)
            g.FillAndStroke();
        else
            g.Stroke();
    };
    switch (nStyle) {
    case 1: arrow(dAngle, false); return;
    case 2: arrow(dAngle, true); return;
    // The reversed arrows reuse the same code, turned by half a circle.
    case 7: arrow(dAngle - kShapePi, false); return;
    case 8: arrow(dAngle - kShapePi, true); return;
    case 3:
        g.MoveTo(x - s, y);
        g.Rectangle(x - s, y - s, 2 * s, 2 * s);
        break;
    case 4:
        g.MoveTo(x, y);
        g.AddCircle(x, y, s);
        break;
    case 5:
        g.MoveTo(x, y - s);
        g.LineTo(x + s, y);
        g.LineTo(x, y + s);
        g.LineTo(x - s, y);
        g.ClosePath();
        break;
    case 6:
        // (-sin, cos) is perpendicular to the line's direction, so this bar crosses the end at a
        // right angle. At angle 0 it runs from (x, y + s) to (x, y - s).
        g.MoveTo(x - s * std::sin(dAngle), y + s * std::cos(dAngle));
        g.LineTo(x + s * std::sin(dAngle), y - s * std::cos(dAngle));
        break;
    default: // 9 Slash
        g.MoveTo(x + L * std::cos(dAngle + 60 * deg), y + L * std::sin(dAngle + 60 * deg));
        g.LineTo(x - L * std::cos(dAngle + 60 * deg), y - L * std::sin(dAngle + 60 * deg));
        break;
    }
    // Styles 3 to 6 and 9 have only traced a path so far and are painted here; the arrows paint
    // themselves and return earlier.
    if (bFillOnly)
        g.Fill();
    else if (bInterior)
        g.FillAndStroke();
    else
        g.Stroke();
}

// Square and circle ----------------------------------------------------------------------------

bool CShapeAnnotation::CreateAppearance(int nKind, const char* szState, bool) {
    if (nKind < eAppearanceNormal || nKind > eAppearanceDown || m_pDocument == nullptr || m_pDocument->GetFile() == nullptr)
        return false;
    const BSE::CRect b = ShapeBox(m_rect, m_rd, BorderWidth(*this));
    const bool bCircle = GetType() == eAnnotCircle;
    // Capturing locals by reference works because DrawMarkupShape runs the callback before it
    // returns.
    return DrawMarkupShape(*this, nKind, szState, m_interior, [&](CContentGeneratorEx& g) {
        if (!bCircle) {
            g.Rectangle(b.x1, b.y1, b.x2 - b.x1, b.y2 - b.y1);
            return;
        }
        // Four curves run counterclockwise from the middle of the left side. Box (2, 2, 98, 48)
        // gives centre (50, 25) and radii 48 and 23, so the first curve goes from (2, 25) through
        // about (2, 12.3) and (23.5, 2) to (50, 2).
        const double rx = (b.x2 - b.x1) / 2, ry = (b.y2 - b.y1) / 2, cx = b.x1 + rx, cy = b.y1 + ry, k = kShapeKappa;
        g.MoveTo(b.x1, cy);
        g.CurveTo(b.x1, cy - k * ry, cx - k * rx, b.y1, cx, b.y1);
        g.CurveTo(cx + k * rx, b.y1, b.x2, cy - k * ry, b.x2, cy);
        g.CurveTo(b.x2, cy + k * ry, cx + k * rx, b.y2, cx, b.y2);
        g.CurveTo(cx - k * rx, b.y2, b.x1, cy + k * ry, b.x1, cy);
        g.ClosePath();
    });
}

// Polygon and polyline -------------------------------------------------------------------------

bool CPolygonAnnotation::CreateAppearance(int nKind, const char* szState, bool) {
    if (nKind < eAppearanceNormal || nKind > eAppearanceDown || m_pDocument == nullptr || m_pDocument->GetFile() == nullptr)
        return false;
    // Four numbers make two points. With fewer there is nothing to draw: the appearance is
    // cleared, the rectangle stays, and the call succeeds.
    if (m_vertices.size() < 4) {
        SetAppearance(nKind, szState, CObjectPtr());
        return true;
    }
    // The rectangle follows the vertices and must be set first, since both the path's offset and
    // the form's box use m_rect.
    SetRectValue(VertexRect(m_vertices, BorderWidth(*this)));
    return DrawMarkupShape(*this, nKind, szState, m_interior, [&](CContentGeneratorEx& g) {
        VertexPath(g, m_vertices, m_rect);
        g.ClosePath();
    });
}

bool CPolyLineAnnotation::CreateAppearance(int nKind, const char* szState, bool) {
    if (nKind < eAppearanceNormal || nKind > eAppearanceDown || m_pDocument == nullptr || m_pDocument->GetFile() == nullptr)
        return false;
    if (m_vertices.size() < 4) {
        SetAppearance(nKind, szState, CObjectPtr());
        return true;
    }
    const double dWidth = BorderWidth(*this);
    BSE::CRect r = VertexRect(m_vertices, dWidth);
    // The extra 9 widths leave room for the endings, whose arms are 9 widths long. Points (100,
    // 100) and (200, 100) with width 2 give (98, 98, 202, 102), then (80, 80, 220, 120).
    if (m_lineEndings[0] != 0 || m_lineEndings[1] != 0)
        r = BSE::CRect(r.x1 - 9 * dWidth, r.y1 - 9 * dWidth, r.x2 + 9 * dWidth, r.y2 + 9 * dWidth);
    SetRectValue(r);
    CMarkupCanvas canvas(m_pDocument);
    CContentGeneratorEx& g = canvas.G();
    CColorSpace* pStroke = GetDeviceColorSpaceFor(m_color.m_nCount);
    CColorSpace* pFill = StandardSpaceFor(m_pDocument, m_interior);
    if (pStroke != nullptr) {
        // No fill space is passed: the interior colour of a polyline fills its line endings, not
        // the area between its points.
        SetShapePen(g, *this, pStroke, dWidth, nullptr, m_interior);
        VertexPath(g, m_vertices, m_rect);
        g.Stroke();
    }
    if (pFill != nullptr)
        g.SetFillColorSpace(pFill);
    const std::size_t n = m_vertices.size() / 2;
    const auto X = [&](std::size_t i) { return m_vertices[2 * i]; };
    const auto Y = [&](std::size_t i) { return VertexY(m_vertices, 2 * i); };
    // Both angles look from an end into the line, as DrawLineEnding expects. For (0, 0) to (100,
    // 0) they are 0 at the start and pi at the end. At least two points exist here, so n - 2 is a
    // valid index.
    const double a0 = DirectionAngle(X(1) - X(0), Y(1) - Y(0));
    const double a1 = DirectionAngle(X(n - 2) - X(n - 1), Y(n - 2) - Y(n - 1));
    // An empty colour tells DrawLineEnding not to fill when no fill space could be selected.
    const DOC::CColorValue ic = pFill != nullptr ? m_interior : DOC::CColorValue();
    CAPGenerator::DrawLineEnding(g, m_lineEndings[0], ic, pStroke == nullptr, X(0) - m_rect.x1, Y(0) - m_rect.y1, dWidth, a0);
    CAPGenerator::DrawLineEnding(g, m_lineEndings[1], ic, pStroke == nullptr, X(n - 1) - m_rect.x1, Y(n - 1) - m_rect.y1, dWidth, a1);
    return canvas.Store(*this, nKind, szState, FormBox(m_rect), m_dOpacity);
}

// Line -----------------------------------------------------------------------------------------

bool CLineAnnotation::CreateAppearance(int nKind, const char* szState, bool) {
    if (nKind < eAppearanceNormal || nKind > eAppearanceDown || m_pDocument == nullptr || m_pDocument->GetFile() == nullptr)
        return false;
    // The points, offset and angles read below all come from m_geometry, so it is refreshed before
    // anything is drawn.
    UpdateGeometry();
    const SGeometry& geo = m_geometry;
    const double dWidth = BorderWidth(*this);
    CMarkupCanvas canvas(m_pDocument);
    CContentGeneratorEx& g = canvas.G();
    CColorSpace* pStroke = GetDeviceColorSpaceFor(m_color.m_nCount);
    // Adds geo.offset to move both points into form space, and strokes every segment as a path of
    // its own.
    const auto segment = [&](const BSE::CPoint& a, const BSE::CPoint& b) {
        g.MoveTo(a.x + geo.offset.x, a.y + geo.offset.y);
        g.LineTo(b.x + geo.offset.x, b.y + geo.offset.y);
        g.Stroke();
    };
    if (pStroke != nullptr) {
        SetShapePen(g, *this, pStroke, dWidth, nullptr, m_interior);
        if (m_dLeaderLength != 0) {
            segment(geo.leader1Near, geo.leader1Far);
            segment(geo.leader2Far, geo.leader2Near);
        }
        segment(geo.lineStart, geo.lineEnd);
    }
    const bool bInterior = HasColorSpace(m_interior);
    if (bInterior)
        g.SetFillColorSpace(StandardSpaceFor(m_pDocument, m_interior));
    // With neither a stroke nor an interior colour nothing is drawn, yet the form is still stored;
    // DrawMarkupShape clears the appearance in that case.
    if (pStroke != nullptr || bInterior) {
        const DOC::CColorValue ic = bInterior ? m_interior : DOC::CColorValue();
        CAPGenerator::DrawLineEnding(g, m_lineEndings[0], ic, pStroke == nullptr, geo.lineStart.x + geo.offset.x,
                                     geo.lineStart.y + geo.offset.y, dWidth, geo.dStartAngle);
        CAPGenerator::DrawLineEnding(g, m_lineEndings[1], ic, pStroke == nullptr, geo.lineEnd.x + geo.offset.x,
                                     geo.lineEnd.y + geo.offset.y, dWidth, geo.dEndAngle);
    }
    return canvas.Store(*this, nKind, szState, FormBox(m_rect), m_dOpacity);
}

} // namespace PDF
