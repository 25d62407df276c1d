// Geometry of the shape annotations: the line's derived geometry (its rectangle, the ends
// shortened for line endings with a body, the leader lines and the offset that leads into form
// space) and the rectangle changes that carry vertices, ink paths and quadrilaterals along.
#include "annotations/annotation.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace PDF {

namespace {

constexpr double kPi = 3.14159265358979323846;

// Line endings 1 to 5 reach back along the line.
bool HasBody(int nStyle) { return nStyle >= 1 && nStyle <= 5; }

struct SBounds {
    double x1, y1, x2, y2;
    // Widens the side to which (dx, dy) points by its components.
    void Extend(double dx, double dy) {
        if (dx > 0)
            x2 += dx;
        else
            x1 += dx;
        if (dy > 0)
            y2 += dy;
        else
            y1 += dy;
    }
    void Grow(double d) { x1 -= d, y1 -= d, x2 += d, y2 += d; }
};

BSE::CRect Normalized(const BSE::CRect& r) {
    return BSE::CRect(std::min(r.x1, r.x2), std::min(r.y1, r.y2), std::max(r.x1, r.x2), std::max(r.y1, r.y2));
}

bool SameRect(const BSE::CRect& a, const BSE::CRect& b) {
    return a.x1 == b.x1 && a.y1 == b.y1 && a.x2 == b.x2 && a.y2 == b.y2;
}

// Maps x and y alternating from the old box onto the new one (a missing last y stays).
void MapPoints(std::vector<double>& points, const BSE::CRect& from, const BSE::CRect& to) {
    const double sx = (to.x2 - to.x1) / (from.x2 - from.x1), sy = (to.y2 - to.y1) / (from.y2 - from.y1);
    for (std::size_t i = 0; i < points.size(); ++i)
        points[i] = i % 2 == 0 ? to.x1 + (points[i] - from.x1) * sx : to.y1 + (points[i] - from.y1) * sy;
}

bool HasArea(const BSE::CRect& r) { return r.x2 - r.x1 > 1e-6 && r.y2 - r.y1 > 1e-6; }

// The point lists follow the rectangle when both old and new one have an area; a new one
// without area is refused. The appearance is then built again.
template <class TMap> bool CarryPoints(CAnnotationModel& a, const BSE::CRect& rect, TMap map) {
    const BSE::CRect r = Normalized(rect), old = a.GetRect();
    if (SameRect(r, old))
        return true;
    if (!HasArea(r))
        return false;
    if (HasArea(old))
        map(old, r);
    a.SetRectValue(r);
    return a.GetDocument() == nullptr || a.CreateAppearance(eAppearanceNormal, nullptr, true);
}

} // namespace

bool CShapeAnnotation::SetRect(const BSE::CRect& rect) {
    if (SameRect(Normalized(rect), m_rect))
        return true;
    SetRectValue(Normalized(rect));
    // An annotation of no document has nothing to build yet.
    return m_pDocument == nullptr || CreateAppearance(eAppearanceNormal, nullptr, true);
}

bool CFreeTextAnnotation::SetRect(const BSE::CRect& rect) {
    if (SameRect(Normalized(rect), m_rect))
        return true;
    SetRectValue(Normalized(rect));
    return m_pPage == nullptr || CreateAppearance(eAppearanceNormal, nullptr, true);
}

bool CPolygonAnnotation::SetRect(const BSE::CRect& rect) {
    return CarryPoints(*this, rect, [&](const BSE::CRect& from, const BSE::CRect& to) { MapPoints(m_vertices, from, to); });
}

bool CInkAnnotation::SetRect(const BSE::CRect& rect) {
    return CarryPoints(*this, rect, [&](const BSE::CRect& from, const BSE::CRect& to) {
        for (auto& path : m_inkList)
            MapPoints(path, from, to);
    });
}

bool CTextMarkupAnnotation::SetRect(const BSE::CRect& rect) {
    return CarryPoints(*this, rect, [&](const BSE::CRect& from, const BSE::CRect& to) {
        if (!m_quadPoints.empty())
            MapPoints(m_quadPoints, from, to);
    });
}

bool CLineAnnotation::UpdateGeometry() {
    const double x1 = m_line[0], y1 = m_line[1], x2 = m_line[2], y2 = m_line[3];
    const double dx = x2 - x1, dy = y2 - y1;
    SGeometry g;
    if (std::fabs(dy) > 1e-6 || std::fabs(dx) > 1e-6)
        g.dStartAngle = std::atan2(dy, dx), g.dEndAngle = g.dStartAngle - kPi;
    else
        g.dStartAngle = 0, g.dEndAngle = -kPi;

    const double dWidth = m_pBorder ? m_pBorder->m_dWidth : 1.0;
    const double o = dWidth != 0 ? dWidth : 1.0;
    SBounds b = {std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)};
    b.Grow(o);

    const double slope = dx != 0 && dy != 0 ? dy / dx : 0;
    const double s = o / std::sqrt(1 + slope * slope);
    BSE::CPoint start(x1, y1), end(x2, y2);
    if (HasBody(m_lineEndings[0])) {
        if (start.x < end.x)
            start.x += s, start.y += s * slope;
        else if (start.x == end.x && start.y < end.y)
            start.y += o;
    }
    if (HasBody(m_lineEndings[1])) {
        if (start.x < end.x)
            end.x -= s, end.y -= s * slope;
        else if (start.x == end.x && start.y < end.y)
            end.y -= o;
    }
    g.lineStart = start, g.lineEnd = end;
    g.leader1Near = g.leader1Far = start;
    g.leader2Near = g.leader2Far = end;

    double ox = 0, oy = 0;
    if (m_dLeaderLength != 0) {
        // The unit normal to the left of the line's direction for a positive length, to the
        // right for a negative one; a line without length runs towards +x.
        const double len = std::sqrt(dx * dx + dy * dy);
        double ux = 1, uy = 0;
        if (len > 0)
            ux = dx / len, uy = dy / len;
        double tx = -uy, ty = ux;
        if (m_dLeaderLength < 0)
            tx = -tx, ty = -ty;
        const double D = std::fabs(m_dLeaderLength) + m_dLeaderOffset;
        const double E = m_dLeaderExtension;
        ox = D * tx, oy = D * ty;
        b.Extend(ox, oy);
        b.Extend(E * tx, E * ty);
        // Kept before the offset: drawing adds D·t.
        g.leader1Near = BSE::CPoint(x1 + (m_dLeaderOffset - D) * tx, y1 + (m_dLeaderOffset - D) * ty);
        g.leader1Far = BSE::CPoint(start.x + E * tx, start.y + E * ty);
        g.leader2Near = BSE::CPoint(end.x + (m_dLeaderOffset - D) * tx, end.y + (m_dLeaderOffset - D) * ty);
        g.leader2Far = BSE::CPoint(end.x + E * tx, end.y + E * ty);
    }
    if (m_lineEndings[0] != 0 || m_lineEndings[1] != 0)
        b.Grow(9 * o);
    m_rect = BSE::CRect(b.x1, b.y1, b.x2, b.y2);
    g.offset = BSE::CPoint(ox - b.x1, oy - b.y1);
    m_geometry = g;
    return true;
}

void CLineAnnotation::SetLine(double x1, double y1, double x2, double y2) {
    if (m_line[0] == x1 && m_line[1] == y1 && m_line[2] == x2 && m_line[3] == y2)
        return;
    m_line = {x1, y1, x2, y2};
    UpdateGeometry();
    MarkChanged();
}

void CLineAnnotation::SetGeometryValue(double& member, double d) {
    if (d == member)
        return;
    member = d;
    UpdateGeometry();
    MarkChanged();
}

void CLineAnnotation::SetLeaderLineLength(double d) { SetGeometryValue(m_dLeaderLength, d); }
void CLineAnnotation::SetLeaderLineExtension(double d) { SetGeometryValue(m_dLeaderExtension, d); }
void CLineAnnotation::SetLeaderLineOffset(double d) { SetGeometryValue(m_dLeaderOffset, d); }

bool CLineAnnotation::SetRect(const BSE::CRect& rect) {
    const BSE::CRect r = Normalized(rect);
    if (SameRect(r, m_rect))
        return true;
    if (std::fabs((r.x2 - r.x1) - (m_rect.x2 - m_rect.x1)) > 1 || std::fabs((r.y2 - r.y1) - (m_rect.y2 - m_rect.y1)) > 1)
        return false;
    const double mx = r.x1 - m_rect.x1, my = r.y1 - m_rect.y1;
    SetLine(m_line[0] + mx, m_line[1] + my, m_line[2] + mx, m_line[3] + my);
    SetRectValue(r);
    return m_pDocument == nullptr || CreateAppearance(eAppearanceNormal, nullptr, true);
}

} // namespace PDF
