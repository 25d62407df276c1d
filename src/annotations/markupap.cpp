// Appearances of the text-markup annotations (highlight, underline, strike-out, squiggly: each
// quadrilateral marked along the edge that is the bottom of the text as the page is shown)
// and of ink annotations (each path thinned and smoothed into curves).
#include <algorithm>
#include <cmath>
#include <string>

#include "annotations/markupap.h"
#include "colour/pdfcolorspace.h"
#include "pdf/document/document.h"
#include "pdf/objects/array.h"
#include "pdf/objects/dictionary.h"
#include "pdf/objects/pdffile.h"
#include "pdf/objects/values.h"

namespace PDF {

namespace {

constexpr double kMarkupPi = 3.14159265358979323846;

struct SQuadPoint {
    double x, y;
};

SQuadPoint QuadCorner(const std::vector<double>& q, std::size_t nFirst, int nCorner) {
    const std::size_t i = nFirst + 2 * static_cast<std::size_t>(nCorner);
    return {i < q.size() ? q[i] : 0, i + 1 < q.size() ? q[i + 1] : 0};
}

double Distance(const SQuadPoint& a, const SQuadPoint& b) { return std::hypot(a.x - b.x, a.y - b.y); }

// The bottom edge B0 B1, the opposite corners T0 T1 and the height and width of a
// quadrilateral P1..P4 as the page is shown at the rotation.
struct SQuadEdges {
    SQuadPoint b0, b1, t0, t1;
    double h, w;
};

SQuadEdges QuadEdges(const SQuadPoint p[4], int nRotation) {
    const SQuadPoint &p1 = p[0], &p2 = p[1], &p3 = p[2], &p4 = p[3];
    switch (nRotation) {
    case 90: return {p4, p2, p3, p1, Distance(p3, p4), Distance(p2, p4)};
    case 180: return {p2, p1, p4, p3, Distance(p1, p3), Distance(p4, p3)};
    case 270: return {p1, p3, p2, p4, Distance(p3, p4), Distance(p2, p4)};
    default: return {p3, p4, p1, p2, Distance(p1, p3), Distance(p4, p3)};
    }
}

// The direction of the bottom edge from B0 to B1 in the full circle; a vertical edge (no
// run to the right) points straight down or up.
double EdgeAngle(const SQuadEdges& e) {
    const double dx = e.b1.x - e.b0.x, dy = e.b1.y - e.b0.y;
    if (dx > 1e-6)
        return std::atan(dy / dx);
    if (dx >= -1e-6)
        return dy < 0 ? -kMarkupPi / 2 : kMarkupPi / 2;
    return std::atan2(dy, dx);
}

// The uncoloured tiling pattern of a squiggly line: a stroked V, 10 wide and 13 apart.
CObjectPtr SquigglePattern(CFileImpl* pFile, const double* m) {
    CObjectPtr p = pFile->CreateIndirectObject(0, 0, 3);
    if (p.IsNull())
        return p;
    p->AddEntry("BBox", CreateRectArray(BSE::CRect(0, 0, 10, 12)));
    p->AddEntry("PaintType", CObjectPtr(new CIntegerObject(2)));
    p->AddEntry("PatternType", CObjectPtr(new CIntegerObject(1)));
    p->AddEntry("TilingType", CObjectPtr(new CIntegerObject(3)));
    p->AddEntry("Resources", CObjectPtr(new CDictionaryObject()));
    p->AddEntry("Type", CObjectPtr(new CNameObject("Pattern")));
    p->AddEntry("XStep", CObjectPtr(new CIntegerObject(10)));
    p->AddEntry("YStep", CObjectPtr(new CIntegerObject(13)));
    CObjectPtr pMatrix(new CArrayObject());
    for (int i = 0; i < 6; ++i)
        pMatrix->Add(CObjectPtr(new CRealObject(m[i])));
    p->AddEntry("Matrix", pMatrix);
    static const char kContent[] = "q 1 i 1 J 1 j 1 w [] 0 d 0 1 m 5 11 l 10 1 l S Q\n";
    BSE::CObjectPtr<BSE::CMemoryStream> pData(new BSE::CMemoryStream(0, 64));
    pData->Write(reinterpret_cast<const unsigned char*>(kContent), sizeof kContent - 1);
    pData->Reset();
    if (!p->Encode(pData.Get(), "FlateDecode", nullptr))
        return CObjectPtr();
    return p;
}

// The colour-space object of a device space for C (its name when the space has no object).
CObjectPtr ColorSpaceObject(CColorSpace* pSpace, int nComponents) {
    CObject* pObject = pSpace != nullptr ? pSpace->GetObject() : nullptr;
    if (pObject != nullptr)
        return CObjectPtr(pObject);
    return CObjectPtr(new CNameObject(nComponents == 1 ? "DeviceGray" : nComponents == 4 ? "DeviceCMYK" : "DeviceRGB"));
}

// Drops points closer than 3 to the last one kept (the first and the last always stay).
std::vector<SQuadPoint> ThinInkPath(const std::vector<double>& path) {
    const std::size_t k = path.size() / 2;
    std::vector<SQuadPoint> kept;
    if (k == 0)
        return kept;
    const auto P = [&](std::size_t i) { return SQuadPoint{path[2 * i], path[2 * i + 1]}; };
    kept.push_back(P(0));
    if (path.size() > 4) {
        SQuadPoint ref = P(0);
        double carried = 0;
        for (std::size_t i = 1; i + 1 < k; ++i) {
            if (Distance(P(i), P(i - 1)) + carried >= 3) {
                kept.push_back(P(i));
                ref = P(i), carried = 0;
            } else {
                carried = Distance(P(i), ref);
            }
        }
    }
    if (k > 1)
        kept.push_back(P(k - 1));
    return kept;
}

// The points that draw one ink path: the start point, then either the end of one straight
// line or the control points and end point of each curve (three per curve); empty when the
// path draws nothing.
std::vector<SQuadPoint> InkPathPoints(const std::vector<double>& path) {
    if (path.size() < 4)
        return {};
    const std::vector<SQuadPoint> K = ThinInkPath(path);
    if (K.size() <= 2)
        return K.size() == 2 ? K : std::vector<SQuadPoint>();
    const std::size_t m = K.size() - 1;
    std::vector<SQuadPoint> in(K.size()), out(K.size());
    for (std::size_t i = 1; i < m; ++i) {
        const double d1 = Distance(K[i], K[i - 1]), d2 = Distance(K[i + 1], K[i]);
        const double j = d1 + d2 > 0 ? 0.5 * d1 / (d1 + d2) : 0.25;
        const double vx = K[i + 1].x - K[i - 1].x, vy = K[i + 1].y - K[i - 1].y;
        in[i] = {K[i].x - j * vx, K[i].y - j * vy};
        out[i] = {K[i].x + (0.5 - j) * vx, K[i].y + (0.5 - j) * vy};
    }
    std::vector<SQuadPoint> points = {K[0], K[0], in[1], K[1]};
    for (std::size_t i = 2; i < m; ++i)
        points.insert(points.end(), {out[i - 1], in[i], K[i]});
    points.insert(points.end(), {K[m - 1], out[m - 1], K[m]});
    return points;
}

void DrawInkPath(CContentGeneratorEx& g, const std::vector<SQuadPoint>& p, double ox, double oy) {
    if (p.size() < 2)
        return;
    g.MoveTo(p[0].x - ox, p[0].y - oy);
    if (p.size() == 2)
        g.LineTo(p[1].x - ox, p[1].y - oy);
    for (std::size_t i = 1; i + 2 < p.size(); i += 3)
        g.CurveTo(p[i].x - ox, p[i].y - oy, p[i + 1].x - ox, p[i + 1].y - oy, p[i + 2].x - ox, p[i + 2].y - oy);
    g.Stroke();
}

// The annotation's rectangle grown to enclose the points grown by the margin; a changed
// rectangle is stored with the annotation, so that the appearance is placed where it draws.
void EnclosePoints(CAnnotationModel& a, const std::vector<SQuadPoint>& points, double dMargin) {
    if (points.empty())
        return;
    BSE::CRect r = a.GetRect();
    for (const SQuadPoint& p : points) {
        if (!std::isfinite(p.x) || !std::isfinite(p.y))
            continue;
        r.x1 = std::min(r.x1, p.x - dMargin), r.y1 = std::min(r.y1, p.y - dMargin);
        r.x2 = std::max(r.x2, p.x + dMargin), r.y2 = std::max(r.y2, p.y + dMargin);
    }
    a.SetRectValue(r);
}

} // namespace

bool CTextMarkupAnnotation::CreateAppearance(int nKind, const char* szState, bool) {
    const int nType = GetType();
    if (nType < eAnnotHighlight || nType > eAnnotStrikeOut || nKind < eAppearanceNormal || nKind > eAppearanceDown)
        return false;
    if (m_pDocument == nullptr || m_pDocument->GetFile() == nullptr)
        return false;
    const std::vector<double>& q = m_quadPoints;
    const std::size_t nQuads = (q.size() + 7) / 8;
    // The box encloses every quadrilateral that is drawn (a highlight of fewer than 8 numbers
    // fills the box).
    std::vector<SQuadPoint> corners;
    for (std::size_t n = 0; n < nQuads && (q.size() >= 8 || nType != eAnnotHighlight); ++n)
        for (int c = 0; c < 4; ++c)
            corners.push_back(QuadCorner(q, 8 * n, c));
    EnclosePoints(*this, corners, 0);
    const BSE::CRect box = FormBox(m_rect);
    const double ox = m_rect.x1, oy = m_rect.y1;
    CMarkupCanvas canvas(m_pDocument);
    CContentGeneratorEx& g = canvas.G();
    if (m_dOpacity != 1.0 && !IsPDFA1Document(m_pDocument)) {
        CObjectPtr pAlpha(new CRealObject(m_dOpacity));
        g.SetGraphicsStateParameter("CA", pAlpha.Get());
        g.SetGraphicsStateParameter("ca", pAlpha.Get());
    }
    CColorSpace* pSpace = GetDeviceColorSpaceFor(m_color.m_nCount);
    const int nRotation = ((GetPageRotation() % 360) + 360) % 360;
    if (pSpace != nullptr && nType == eAnnotHighlight) {
        g.SetFillColorSpace(pSpace);
        g.SetFillColor(m_color);
        CObjectPtr pBlend(new CNameObject("Multiply"));
        CObjectPtr pAIS(new CBooleanObject(false));
        g.SetGraphicsStateParameter("BM", pBlend.Get());
        g.SetGraphicsStateParameter("AIS", pAIS.Get());
        if (q.size() < 8) {
            g.MoveTo(0, 0);
            g.LineTo(box.x2, 0);
            g.LineTo(box.x2, box.y2);
            g.LineTo(0, box.y2);
            g.ClosePath();
        } else {
            for (std::size_t n = 0; n < nQuads; ++n) {
                static const int kOrder[4] = {0, 1, 3, 2};
                for (int c = 0; c < 4; ++c) {
                    const SQuadPoint p = QuadCorner(q, 8 * n, kOrder[c]);
                    if (c == 0)
                        g.MoveTo(p.x - ox, p.y - oy);
                    else
                        g.LineTo(p.x - ox, p.y - oy);
                }
                g.ClosePath();
            }
        }
        g.Fill();
    } else if (pSpace != nullptr) {
        CColorSpace* pPatternSpace = nullptr;
        for (std::size_t n = 0; n < nQuads; ++n) {
            SQuadPoint p[4];
            for (int c = 0; c < 4; ++c)
                p[c] = QuadCorner(q, 8 * n, c);
            const SQuadEdges e = QuadEdges(p, nRotation);
            g.SetLineWidth(e.h / 12);
            if (nType == eAnnotUnderline) {
                g.SetStrokeColorSpace(pSpace);
                g.SetStrokeColor(m_color);
                // The offset runs across the edge, to the left of its direction (towards the
                // text), also for an edge that runs backwards.
                const double a = EdgeAngle(e) + kMarkupPi / 2;
                const double dx = std::cos(a), dy = std::sin(a);
                const double d = 1.75 * (e.h / 12);
                g.MoveTo(e.b0.x + d * dx - ox, e.b0.y + d * dy - oy);
                g.LineTo(e.b1.x + d * dx - ox, e.b1.y + d * dy - oy);
                g.Stroke();
            } else if (nType == eAnnotStrikeOut) {
                g.SetStrokeColorSpace(pSpace);
                g.SetStrokeColor(m_color);
                g.MoveTo((5 * e.b0.x + 4 * e.t0.x) / 9 - ox, (5 * e.b0.y + 4 * e.t0.y) / 9 - oy);
                g.LineTo((5 * e.b1.x + 4 * e.t1.x) / 9 - ox, (5 * e.b1.y + 4 * e.t1.y) / 9 - oy);
                g.Stroke();
            } else {
                const double s = e.h / 52;
                if (!(s > 0) || !(e.w > 0))
                    continue;
                const double a = EdgeAngle(e);
                const double m[6] = {1.75 * s * std::cos(a), 1.75 * s * std::sin(a), -s * std::sin(a), s * std::cos(a),
                                     e.b0.x - ox, e.b0.y - oy};
                CObjectPtr pPattern = SquigglePattern(m_pDocument->GetFile(), m);
                if (pPattern.IsNull())
                    continue;
                if (pPatternSpace == nullptr) {
                    CObjectPtr pArray(new CArrayObject());
                    pArray->Add(CObjectPtr(new CNameObject("Pattern")));
                    pArray->Add(ColorSpaceObject(pSpace, m_color.m_nCount));
                    pPatternSpace = CreateColorSpace(m_pDocument, pArray.Get());
                    if (pPatternSpace == nullptr)
                        break;
                }
                g.SetFillColorSpace(pPatternSpace);
                g.SetFillColor(m_color, pPattern.Get());
                g.SaveGraphicsState();
                g.ConcatMatrix(m[0], m[1], m[2], m[3], m[4], m[5]);
                g.Rectangle(0, 0, e.w / s / 1.75, 12);
                g.Fill();
                g.RestoreGraphicsState();
            }
        }
    }
    CObjectPtr pForm = canvas.Finish(box);
    if (pForm.IsNull())
        return false;
    SetAppearance(nKind, szState, pForm);
    return true;
}

bool CInkAnnotation::CreateAppearance(int nKind, const char* szState, bool) {
    if (nKind < eAppearanceNormal || nKind > eAppearanceDown || m_pDocument == nullptr || m_pDocument->GetFile() == nullptr)
        return false;
    if (m_inkList.empty()) {
        SetAppearance(nKind, szState, CObjectPtr());
        return true;
    }
    // The box encloses every drawn point grown by the border width (at least 1).
    const double dWidth = m_pBorder ? m_pBorder->m_dWidth : 0;
    std::vector<std::vector<SQuadPoint>> paths;
    for (const auto& path : m_inkList) {
        paths.push_back(InkPathPoints(path));
        EnclosePoints(*this, paths.back(), std::max(dWidth, 1.0));
    }
    CMarkupCanvas canvas(m_pDocument);
    CContentGeneratorEx& g = canvas.G();
    CColorSpace* pSpace = GetDeviceColorSpaceFor(m_color.m_nCount);
    if (pSpace != nullptr) {
        g.SetStrokeColorSpace(pSpace);
        g.SetStrokeColor(m_color);
        g.SetLineWidth(dWidth);
        if (m_pBorder && m_pBorder->IsDashed())
            g.SetDashPattern(m_pBorder->m_aDashes, m_pBorder->m_nDashCount, 0);
        for (const auto& path : paths)
            DrawInkPath(g, path, m_rect.x1, m_rect.y1);
    }
    return canvas.Store(*this, nKind, szState, FormBox(m_rect), m_dOpacity);
}

} // namespace PDF
