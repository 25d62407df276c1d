/*
 * Does the affine, rectangle, quadrilateral and path arithmetic on doubles, in place on the
 * caller's objects. Matrix operations compose so that the newest transformation acts first on a
 * point, and point mapping goes through TransformPoint. Boxes come from seeding bounds and
 * widening them point by point. A quadrilateral stores its box beside its corners, so each change
 * to the corners has to end in UpdateBoundingBox. Path building looks at the last vertex to decide
 * whether a move must be inserted before new segments.
 */
#include "base/geometry.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

#include "base/trace.h"

namespace BSE {

namespace {

// An absolute limit, not scaled to the matrix: a scale of 1e-8 on both axes has determinant 1e-16
// and so counts as singular.
constexpr double kSingular = 1e-15;

// Expects bounds already seeded, either from a first point or inverted. A NaN coordinate leaves
// its bounds as they are, because the comparisons inside min and max are then false.
void Widen(CRect& box, double x, double y) {
    box.x1 = std::min(box.x1, x);
    box.y1 = std::min(box.y1, y);
    box.x2 = std::max(box.x2, x);
    box.y2 = std::max(box.y2, y);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// CRect

void CRect::Normalize() {
    if (x1 > x2)
        std::swap(x1, x2);
    if (y1 > y2)
        std::swap(y1, y2);
}

// ---------------------------------------------------------------------------------------------
// CTransformMatrix

void CTransformMatrix::Multiply(const CTransformMatrix& P) {
    // The copy is needed because each assignment below overwrites a coefficient that later ones
    // still read.
    const CTransformMatrix M = *this;
    a = P.a * M.a + P.b * M.c;
    b = P.a * M.b + P.b * M.d;
    c = P.c * M.a + P.d * M.c;
    d = P.c * M.b + P.d * M.d;
    e = P.e * M.a + P.f * M.c + M.e;
    f = P.e * M.b + P.f * M.d + M.f;
}

bool CTransformMatrix::Invert() {
    const double det = GetDeterminant();
    if (!(std::fabs(det) > kSingular)) { // a NaN determinant counts as singular
        BSE_TRACE("D", "CTransformMatrix::Invert", "Determinant to small");
        return false;
    }
    const CTransformMatrix M = *this;
    a = M.d / det;
    b = -M.b / det;
    c = -M.c / det;
    d = M.a / det;
    // The translation of the inverse is the old (e, f) mapped back and negated. For a scale by 2
    // with e = 10, det is 4 and e becomes (0 - 2 * 10) / 4 = -5, so x = 10 returns to 0.
    e = (M.c * M.f - M.d * M.e) / det;
    f = (M.b * M.e - M.a * M.f) / det;
    return true;
}

// The comparison is exact, so a matrix carrying rounding residue such as 1e-17 in b is not an
// identity.
bool CTransformMatrix::IsIdentity() const {
    return a == 1 && b == 0 && c == 0 && d == 1 && e == 0 && f == 0;
}

bool CTransformMatrix::IsRegular() const {
    return std::fabs(GetDeterminant()) > kSingular && !std::isnan(e + f);
}

bool CTransformMatrix::IsRectilinear() const {
    auto small = [](double v) { return std::fabs(v) < kSingular; };
    return (small(b) && small(c) && !small(a) && !small(d)) ||
           (small(a) && small(d) && !small(b) && !small(c));
}

void CTransformMatrix::TransformPoint(double& x, double& y) const {
    // Both inputs are saved first, since y depends on the old x as well.
    const double x0 = x;
    const double y0 = y;
    x = a * x0 + c * y0 + e;
    y = b * x0 + d * y0 + f;
}

void CTransformMatrix::TransformPoints(double* xy, int count) const {
    for (int i = 0; i < count; ++i)
        TransformPoint(xy[2 * i], xy[2 * i + 1]);
}

void CTransformMatrix::TransformPoints(CPoint* pts, int count) const {
    for (int i = 0; i < count; ++i)
        TransformPoint(pts[i]);
}

void CTransformMatrix::TransformRect(CRect& rect) const {
    // Leaves the rectangle bit for bit as it was, even when its corners are not in order; other
    // matrices give an ordered result.
    if (IsIdentity())
        return;
    double pts[8] = {rect.x1, rect.y1, rect.x2, rect.y1, rect.x2, rect.y2, rect.x1, rect.y2};
    TransformPoints(pts, 4);
    rect.x1 = rect.x2 = pts[0];
    rect.y1 = rect.y2 = pts[1];
    for (int i = 1; i < 4; ++i)
        Widen(rect, pts[2 * i], pts[2 * i + 1]);
}

// Same result as Multiply with (1, 0, 0, 1, tx, ty). The offset is measured in the old matrix's
// units: after Scale(2, 2), Translate(5, 0) adds 10 to e.
void CTransformMatrix::Translate(double tx, double ty) {
    e += tx * a + ty * c;
    f += tx * b + ty * d;
}

// Multiply with a pure scale reduces to these four products; e and f stay, because the scaling
// acts before the old translation.
void CTransformMatrix::Scale(double sx, double sy) {
    a *= sx;
    b *= sx;
    c *= sy;
    d *= sy;
}

void CTransformMatrix::Rotate(double t) {
    const double co = std::cos(t);
    const double si = std::sin(t);
    Multiply(CTransformMatrix(co, si, -si, co, 0, 0));
}

void CTransformMatrix::RotateDegrees(int degrees) {
    // The remainder keeps the sign of the dividend, hence the second step: -90 gives -90, then
    // 270.
    const int deg = ((degrees % 360) + 360) % 360;
    double co;
    double si;
    switch (deg) {
    case 0:
        return;
    // Fixed values keep right angles free of the tiny residue that cos and sin leave, so
    // IsRectilinear and exact comparisons still hold.
    case 90:
        co = 0;
        si = 1;
        break;
    case 180:
        co = -1;
        si = 0;
        break;
    case 270:
        co = 0;
        si = -1;
        break;
    default: {
        const double t = deg * std::numbers::pi / 180.0;
        co = std::cos(t);
        si = std::sin(t);
        break;
    }
    }
    Multiply(CTransformMatrix(co, si, -si, co, 0, 0));
}

void CTransformMatrix::SetRightAngleRotation(int degrees, const CRect& rect) {
    switch (((degrees % 360) + 360) % 360) {
    case 0:
        *this = CTransformMatrix();
        break;
    case 90:
        *this = CTransformMatrix(0, -1, 1, 0, 0, rect.x2);
        break;
    case 180:
        *this = CTransformMatrix(-1, 0, 0, -1, rect.x2, rect.y2);
        break;
    case 270:
        *this = CTransformMatrix(0, 1, -1, 0, rect.y2, 0);
        break;
    default:
        break;
    }
}

int CTransformMatrix::GetOrientation() const {
    // When the mapped y axis lies more along x than y, the axes are swapped (5 to 8); ties take
    // the unswapped branch. A 90 degree rotation (0, 1, -1, 0) has b > 0 and c < 0 and answers 8.
    if (std::fabs(b) > std::fabs(d)) {
        if (b < 0)
            return c < 0 ? 5 : 6;
        return c < 0 ? 8 : 7;
    }
    if (a < 0)
        return d < 0 ? 3 : 2;
    return d < 0 ? 4 : 1;
}

double CTransformMatrix::GetRotation() const {
    const double pi = std::numbers::pi;
    // The angle is first found in the first quadrant from magnitudes, then moved by the signs of b
    // and a. The results run from -pi/2 to 3pi/2, so a rotation by -120 degrees is answered as 240
    // degrees.
    double alpha = std::fabs(a) <= 1e-6 ? pi / 2 : std::atan(std::fabs(b) / std::fabs(a));
    if (b < 0)
        alpha = -alpha;
    if (a < 0)
        alpha = pi - alpha;
    double beta = std::fabs(d) <= 1e-6 ? -pi / 2 : -std::atan(std::fabs(c) / std::fabs(d));
    if (c < 0)
        beta = -beta;
    if (d < 0)
        beta = pi - beta;
    return (alpha + beta) / 2;
}

void CTransformMatrix::Decompose(double& rotation, double& skewX, double& skewY) const {
    const double pi = std::numbers::pi;
    const double ax = std::atan2(b, a);
    const double ay = std::atan2(c, d);
    // Opposite within rounding of the products that built the matrix.
    const bool opposite = std::fabs(ax + ay) <= 1e-12;
    // A half turn needs its own test: (-1, 0, 0, -1) gives pi for both angles, whose sum is 2pi
    // rather than 0.
    const bool bothPi = std::fabs(std::fabs(ax) - pi) <= 1e-12 && std::fabs(std::fabs(ay) - pi) <= 1e-12;
    if (opposite || bothPi) {
        rotation = ax;
        skewX = 0;
        skewY = 0;
    } else {
        rotation = 0;
        skewX = ax;
        skewY = ay;
    }
}

// ---------------------------------------------------------------------------------------------
// CQuadrilateral

CQuadrilateral::CQuadrilateral(const CRect& rect) {
    m_pt[0] = CPoint(rect.x1, rect.y1);
    m_pt[1] = CPoint(rect.x2, rect.y1);
    m_pt[2] = CPoint(rect.x2, rect.y2);
    m_pt[3] = CPoint(rect.x1, rect.y2);
    UpdateBoundingBox();
}

CQuadrilateral::CQuadrilateral(const CRect& rect, const CTransformMatrix& matrix) : CQuadrilateral(rect) {
    Transform(matrix);
}

void CQuadrilateral::Transform(const CTransformMatrix& matrix) {
    matrix.TransformPoints(m_pt, 4);
    UpdateBoundingBox();
}

void CQuadrilateral::UpdateBoundingBox() {
    m_bbox.x1 = m_bbox.x2 = m_pt[0].x;
    m_bbox.y1 = m_bbox.y2 = m_pt[0].y;
    for (int i = 1; i < 4; ++i)
        Widen(m_bbox, m_pt[i].x, m_pt[i].y);
}

// Compares coordinates exactly, so corners that differ by rounding alone do not count as parallel.
bool CQuadrilateral::IsAxisParallel() const {
    const CPoint* p = m_pt;
    return (p[0].y == p[1].y && p[1].x == p[2].x && p[2].y == p[3].y && p[3].x == p[0].x) ||
           (p[0].x == p[1].x && p[1].y == p[2].y && p[2].x == p[3].x && p[3].y == p[0].y);
}

void CQuadrilateral::WidenToIntegers() {
    // Rebuilding from the box also resets the corner order to that of the rectangle constructor.
    if (IsAxisParallel()) {
        *this = CQuadrilateral(CRect(std::floor(m_bbox.x1), std::floor(m_bbox.y1), std::ceil(m_bbox.x2),
                                     std::ceil(m_bbox.y2)));
        return;
    }
    auto widen = [](double v, double lo, double hi) {
        // Exact equality works because the box holds copies of corner coordinates. With x from 0.4
        // to 2.6, the corner at 0.4 goes to 0, 2.6 to 3 and one at 1.2 to 1.
        if (v == lo)
            return std::floor(v);
        if (v == hi)
            return std::ceil(v);
        return std::round(v);
    };
    for (CPoint& p : m_pt) {
        p.x = widen(p.x, m_bbox.x1, m_bbox.x2);
        p.y = widen(p.y, m_bbox.y1, m_bbox.y2);
    }
    // Must follow the loop, which still compares against the old box.
    UpdateBoundingBox();
}

// ---------------------------------------------------------------------------------------------
// CPath

const CVertex* CPath::FindSubpathStart() const {
    // Searches backwards for the nearest move. The pointer refers into the vertex array, so it
    // must not be used after a vertex is added.
    for (int i = m_vertices.GetCount(); i-- > 0;) {
        if (m_vertices[i].GetKind() == CVertex::eMove)
            return &m_vertices[i];
    }
    return nullptr;
}

void CPath::MoveTo(double x, double y) {
    // Consecutive moves collapse into one, so no empty subpaths pile up.
    if (!m_vertices.IsEmpty() && Last().GetKind() == CVertex::eMove) {
        Last().x = x;
        Last().y = y;
        return;
    }
    Append(x, y, CVertex::eMove);
}

void CPath::LineTo(double x, double y) {
    if (m_vertices.IsEmpty()) {
        BSE_TRACE("D", "CPath::LineTo", "First operator must be 'm'");
        Append(x, y, CVertex::eMove);
    } else if (Last().IsClosing()) {
        const CVertex* start = FindSubpathStart();
        // The position is copied into a local before Add, because start points into the array that
        // is about to grow. Without any move in the path, the last vertex's position serves.
        const CVertex move(start ? start->x : Last().x, start ? start->y : Last().y,
                           CVertex::eMove);
        m_vertices.Add(move);
    }
    Append(x, y, CVertex::eLine);
}

void CPath::Bezier3To(double x1, double y1, double x2, double y2, double x3, double y3) {
    if (m_vertices.IsEmpty()) {
        BSE_TRACE("D", "CPath::Bezier3To", "First operator must be 'm'");
        Append(x1, y1, CVertex::eMove);
    } else if (Last().IsClosing()) {
        // After a closed subpath the current point is that subpath's start, as for LineTo.
        const CVertex* start = FindSubpathStart();
        const CVertex move(start ? start->x : Last().x, start ? start->y : Last().y,
                           CVertex::eMove);
        m_vertices.Add(move);
    }
    Append(x1, y1, CVertex::eCubic);
    Append(x2, y2, CVertex::eCubic);
    Append(x3, y3, CVertex::eCubic);
}

void CPath::ClosePath() {
    if (m_vertices.IsEmpty())
        return;
    CVertex& last = Last();
    if (last.GetKind() == CVertex::eMove) {
        // The close bit is not put on the move itself: GetKind masks it out, so a following MoveTo
        // would overwrite that vertex and lose the closed point.
        const CVertex line(last.x, last.y, CVertex::eLine | CVertex::eClose);
        m_vertices.Add(line);
    } else {
        last.flags |= CVertex::eClose;
    }
}

void CPath::AddRectangle(double x, double y, double width, double height) {
    MoveTo(x, y);
    // Appending directly is enough here, as MoveTo guarantees that the last vertex is an open
    // move.
    Append(x + width, y, CVertex::eLine);
    Append(x + width, y + height, CVertex::eLine);
    Append(x, y + height, CVertex::eLine | CVertex::eClose);
}

void CPath::AddRectangle(const CRect& rect) {
    MoveTo(rect.x1, rect.y1);
    Append(rect.x2, rect.y1, CVertex::eLine);
    Append(rect.x2, rect.y2, CVertex::eLine);
    Append(rect.x1, rect.y2, CVertex::eLine | CVertex::eClose);
}

bool CPath::GetVertex(int index, CVertex& vertex) const {
    if (index < 0 || index >= GetCount()) {
        vertex = NullVertex();
        return false;
    }
    vertex = m_vertices.GetAt(index);
    return true;
}

void CPath::RemoveAt(int index) {
    if (index < 0 || index >= GetCount())
        return;
    // Neighbouring flags are not adjusted, so a caller removing part of a cubic has to remove all
    // three of its vertices.
    m_vertices.RemoveAt(index);
}

void CPath::GetBoundingBox(CRect& rect, int first, int last) const {
    const int count = GetCount();
    if (last < 0 || last >= count)
        last = count - 1;
    if (first < 0)
        first = 0;
    // Also catches the empty path, where last becomes -1 and first is 0.
    if (first > last) {
        rect = CRect();
        return;
    }
    CRect box;
    // Inverted bounds let the first vertex set all four sides, for coordinates within 1e15 in
    // magnitude.
    box.x1 = box.y1 = 1e15;
    box.x2 = box.y2 = -1e15;
    for (int i = first; i <= last; ++i)
        Widen(box, m_vertices.GetAt(i).x, m_vertices.GetAt(i).y);
    rect = box;
}

void CPath::GetBoundingBox(CRect& rect, const CTransformMatrix& matrix) const {
    if (m_vertices.IsEmpty()) {
        rect = CRect();
        return;
    }
    CRect box;
    box.x1 = box.y1 = 1e15;
    box.x2 = box.y2 = -1e15;
    for (const CVertex& v : m_vertices) {
        double x = v.x;
        double y = v.y;
        // Each vertex is mapped before widening, which can give a tighter box than mapping the
        // corners of the unmapped box.
        matrix.TransformPoint(x, y);
        Widen(box, x, y);
    }
    rect = box;
}

} // namespace BSE
