/*
 * Cuts filled paths to a clip region and grows or shrinks them. Intersect picks the cheapest
 * route: the subject passes unchanged through a rectangle that contains it, gives nothing when the
 * boxes are apart, and goes through CRectClipper for other rectangular clips. The remaining cases
 * are scaled to integers, solved by the Clipper library and scaled back. Offset uses the same
 * conversion helpers with a fixed scale. The caller has to fill an intersection with the rule
 * returned in evenOddOut, since it can differ from the subject's.
 */
#include "render/engine/clip.h"

#include <clipper.hpp>

#include <algorithm>
#include <cmath>

#include "base/trace.h"

namespace REN {

using BSE::CPoint;
using BSE::CVertex;

// ---------------------------------------------------------------------------------------------
// Rectangle clipper

CRectClipper::CRectClipper(double x1, double y1, double x2, double y2, bool evenOdd)
    : m_x1(std::min(x1, x2)), m_y1(std::min(y1, y2)), m_x2(std::max(x1, x2)), m_y2(std::max(y1, y2)),
      m_bEvenOdd(evenOdd) {}

// Vertices are collected in m_points until a closing vertex, the next move or the end of the path,
// and each subpath is then clipped by itself. Every vertex counts as a polygon corner whatever its
// kind, so curves have to be flattened beforehand.
void CRectClipper::Clip(const BSE::CPath& subject, BSE::CPath& output) {
    output.Clear();
    const CVertex* v = subject.GetData();
    const int n = subject.GetCount();
    m_points.clear();
    for (int i = 0; i < n; ++i) {
        if (v[i].GetKind() == CVertex::eMove && !m_points.empty())
            ClipSubpath(output);
        m_points.emplace_back(v[i].x, v[i].y);
        if (v[i].IsClosing())
            ClipSubpath(output);
    }
    ClipSubpath(output);
}

// Keeps the side of the line axis = value above (or below) it; the parts beyond are replaced by
// the run along the line between the crossing points.
void CRectClipper::ClipEdge(int axis, double value, bool keepAbove) {
    m_work.clear();
    const size_t n = m_points.size();
    auto coord = [axis](const CPoint& p) { return axis == 0 ? p.x : p.y; };
    auto inside = [&](const CPoint& p) { return keepAbove ? coord(p) >= value : coord(p) <= value; };
    auto crossing = [&](const CPoint& s, const CPoint& e) {
        // The divisor cannot be zero: this is called just for an edge with one end inside and the
        // other strictly outside, so their coordinates differ.
        const double t = (value - coord(s)) / (coord(e) - coord(s));
        // The clipped coordinate is set to the edge value itself rather than interpolated, because
        // OnBoundaryOnly later compares with ==.
        if (axis == 0)
            return CPoint(value, s.y + t * (e.y - s.y));
        return CPoint(s.x + t * (e.x - s.x), value);
    };
    for (size_t i = 0; i < n; ++i) {
        // For i = 0 this is the last point, so an open subpath is treated as closed. When keeping
        // x >= 0, the edge from -10,0 to 10,20 has t = 0.5 and yields 0,10 and then 10,20.
        const CPoint& s = m_points[(i + n - 1) % n];
        const CPoint& e = m_points[i];
        const bool inS = inside(s), inE = inside(e);
        if (inE) {
            if (!inS)
                m_work.push_back(crossing(s, e));
            m_work.push_back(e);
        } else if (inS) {
            m_work.push_back(crossing(s, e));
        }
    }
    m_points.swap(m_work);
}

// True when each edge, the closing one included, lies along one of the four side lines. Such a
// result has no edge of the subject left inside the rectangle.
bool CRectClipper::OnBoundaryOnly() const {
    const size_t n = m_points.size();
    for (size_t i = 0; i < n; ++i) {
        const CPoint& a = m_points[i];
        const CPoint& b = m_points[(i + 1) % n];
        if (!((a.x == m_x1 && b.x == m_x1) || (a.x == m_x2 && b.x == m_x2) || (a.y == m_y1 && b.y == m_y1) ||
              (a.y == m_y2 && b.y == m_y2)))
            return false;
    }
    return true;
}

void CRectClipper::ClipSubpath(BSE::CPath& output) {
    // The four sides are cut one after the other, each working on the result of the one before.
    // Subpaths with fewer than three points enclose no area and produce no output.
    if (m_points.size() >= 3) {
        ClipEdge(0, m_x1, true);
        ClipEdge(0, m_x2, false);
        ClipEdge(1, m_y1, true);
        ClipEdge(1, m_y2, false);
    }
    // Points equal to the previous one are not repeated, nor a last point equal to the first.
    size_t k = 0;
    // Compacts in place: k counts the points kept and never passes i, so no unread point is
    // overwritten.
    for (size_t i = 0; i < m_points.size(); ++i)
        if (k == 0 || m_points[i].x != m_points[k - 1].x || m_points[i].y != m_points[k - 1].y)
            m_points[k++] = m_points[i];
    while (k > 1 && m_points[k - 1].x == m_points[0].x && m_points[k - 1].y == m_points[0].y)
        --k;
    m_points.resize(k);
    if (m_points.size() >= 3) {
        if (OnBoundaryOnly()) {
            // Only runs along the boundary: the rectangle, as often as the path winds around it.
            double area = 0;
            // The sum is twice the signed area, and rect is twice the area of the rectangle, so
            // the quotient is the winding number. A 10 by 5 rectangle circled twice
            // counterclockwise gives 200 / 100 = 2. Runs that go out and back cancel to 0 and
            // leave no output.
            for (size_t i = 0, n = m_points.size(); i < n; ++i) {
                const CPoint& a = m_points[i];
                const CPoint& b = m_points[(i + 1) % n];
                area += a.x * b.y - b.x * a.y;
            }
            const double rect = 2 * (m_x2 - m_x1) * (m_y2 - m_y1);
            long long turns = rect > 0 ? std::llround(area / rect) : 0;
            // Under even-odd just the parity matters: 2 turns become none and 3 become 1. The
            // remainder keeps its sign, so -3 becomes -1 and the direction survives.
            if (m_bEvenOdd)
                turns = turns % 2;
            const bool ccw = turns > 0;
            turns = std::llabs(turns);
            // Several turns are written as one subpath that retraces the rectangle, so that
            // non-zero winding seen by later steps stays the same.
            for (long long t = 0; t < turns; ++t) {
                if (t == 0)
                    output.MoveTo(m_x1, m_y1);
                else
                    output.LineTo(m_x1, m_y1);
                output.LineTo(ccw ? m_x2 : m_x1, ccw ? m_y1 : m_y2);
                output.LineTo(m_x2, m_y2);
                output.LineTo(ccw ? m_x1 : m_x2, ccw ? m_y2 : m_y1);
            }
            if (turns > 0)
                output.ClosePath();
        } else {
            output.MoveTo(m_points[0].x, m_points[0].y);
            for (size_t i = 1; i < m_points.size(); ++i)
                output.LineTo(m_points[i].x, m_points[i].y);
            output.ClosePath();
        }
    }
    m_points.clear();
}

// ---------------------------------------------------------------------------------------------
// Intersection and offset

namespace {

// Largest integer size that coordinates are scaled to. It stays below the limit of Clipper's
// 64-bit coordinates, which is just under 2^62.
constexpr double kScaleRange = 2305843009213693952.0; // 2^61

struct CBox {
    double x1 = 1e200, y1 = 1e200, x2 = -1e200, y2 = -1e200;

    explicit CBox(const BSE::CPath& path) {
        const CVertex* v = path.GetData();
        for (int i = 0, n = path.GetCount(); i < n; ++i) {
            x1 = std::min(x1, v[i].x), y1 = std::min(y1, v[i].y);
            x2 = std::max(x2, v[i].x), y2 = std::max(y2, v[i].y);
        }
    }
    double MaxAbs() const {
        return std::max(std::max(std::fabs(x1), std::fabs(x2)), std::max(std::fabs(y1), std::fabs(y2)));
    }
};

// An axis-aligned rectangle: four corners walked along the box, and optionally a fifth vertex
// back on the first.
bool IsRectangle(const BSE::CPath& path, const CBox& box) {
    const int n = path.GetCount();
    if (n != 4 && n != 5)
        return false;
    const CVertex* v = path.GetData();
    for (int i = 0; i < 4; ++i)
        if ((v[i].x != box.x1 && v[i].x != box.x2) || (v[i].y != box.y1 && v[i].y != box.y2))
            return false;
    if (box.x1 == box.x2 || box.y1 == box.y2)
        return false;
    // Having all vertices on the box's corners is not enough: 0,0 then 10,5 then 10,0 then 0,5
    // passes that test but crosses itself. The steps have to alternate between the axes and come
    // back to the first side.
    const bool firstAlongX = v[1].y == v[0].y;
    if (firstAlongX) {
        if (v[1].x == v[0].x || v[2].x != v[1].x || v[2].y == v[1].y || v[3].y != v[2].y || v[3].x != v[0].x)
            return false;
    } else {
        if (v[1].x != v[0].x || v[1].y == v[0].y || v[2].y != v[1].y || v[2].x == v[1].x ||
            v[3].x != v[2].x || v[3].y != v[0].y)
            return false;
    }
    return n == 4 || (v[4].x == v[0].x && v[4].y == v[0].y);
}

// A move starts a polygon (the previous one kept when it has two points or more); lines add
// points; other kinds are ignored.
void BuildPolygons(const BSE::CPath& path, double scale, ClipperLib::Paths& polygons) {
    ClipperLib::Path current;
    const CVertex* v = path.GetData();
    for (int i = 0, n = path.GetCount(); i < n; ++i) {
        const int kind = v[i].GetKind();
        if (kind == CVertex::eMove) {
            if (current.size() >= 2)
                polygons.push_back(std::move(current));
            // A moved-from vector has no guaranteed contents, so it is cleared before the next
            // polygon starts.
            current.clear();
        } else if (kind != CVertex::eLine) {
            continue;
        }
        // The cast drops the fraction, so points land on an integer grid with a step of 1 / scale.
        current.emplace_back(static_cast<ClipperLib::cInt>(v[i].x * scale),
                             static_cast<ClipperLib::cInt>(v[i].y * scale));
    }
    if (current.size() >= 2)
        polygons.push_back(std::move(current));
}

void AppendPolygons(const ClipperLib::Paths& polygons, double scale, BSE::CPath& output) {
    for (const ClipperLib::Path& polygon : polygons) {
        if (polygon.empty())
            continue;
        output.MoveTo(static_cast<double>(polygon[0].X) / scale, static_cast<double>(polygon[0].Y) / scale);
        for (size_t i = 1; i < polygon.size(); ++i)
            output.LineTo(static_cast<double>(polygon[i].X) / scale,
                          static_cast<double>(polygon[i].Y) / scale);
        output.ClosePath();
    }
}

ClipperLib::PolyFillType FillType(bool evenOdd) {
    return evenOdd ? ClipperLib::pftEvenOdd : ClipperLib::pftNonZero;
}

} // namespace

bool CPathIntersector::Intersect(IVertexSource& subject, bool subjectEvenOdd, IVertexSource& clip,
                                 bool clipEvenOdd, CPathStream& output, double offset,
                                 unsigned char& evenOddOut) {
    // The output is cleared before the sources are read, so neither source may read from it.
    output.Clear();
    evenOddOut = subjectEvenOdd ? 1 : 0;
    CPathStream s(subject), c(clip);
    if (!IsFinitePath(s) || !IsFinitePath(c)) {
        BSE_TRACE("D", "Renderer", "Path with a non-finite coordinate ignored");
        // Bad coordinates count as an empty result and not as a failure: the output is empty and
        // the return value is true.
        return true;
    }
    if (s.IsEmpty() || c.IsEmpty())
        return true;
    const CBox sb(s), cb(c);
    const bool rectangle = IsRectangle(c, cb);
    constexpr double tol = 1e-6;
    if (rectangle && sb.x1 >= cb.x1 - tol && sb.y1 >= cb.y1 - tol && sb.x2 <= cb.x2 + tol &&
        sb.y2 <= cb.y2 + tol) {
        // The subject is passed on unclipped and with its own fill rule. The tolerance keeps
        // rounding noise at the edges from forcing a real clip.
        output.Assign(&s);
        return true;
    }
    if (sb.x2 < cb.x1 - tol || sb.x1 > cb.x2 + tol || sb.y2 < cb.y1 - tol || sb.y1 > cb.y2 + tol)
        return true;
    if (rectangle) {
        // The rectangle clipper keeps the winding, so evenOddOut stays at the subject's rule here.
        CRectClipper clipper(cb.x1, cb.y1, cb.x2, cb.y2, subjectEvenOdd);
        clipper.Clip(s, output);
        return true;
    }
    if (!std::isfinite(offset))
        offset = 0;
    // A subject reaching far beyond the clip is first cut to the clip's box (winding kept), so
    // that its coordinates do not take the precision of the scale from the clip.
    CPathStream cut;
    const CPathStream* subjectPath = &s;
    CBox subjectBox = sb;
    // One scale serves both paths, so a huge subject would leave few steps for a small clip. With
    // clip coordinates up to 1000, the cut starts at about 1.05e9.
    const bool far = sb.MaxAbs() > 1048576 * (cb.MaxAbs() + 1);
    if (far) {
        // The margin of one unit keeps the cut edges outside the clip's box, where they cannot
        // coincide with its edges.
        CRectClipper(cb.x1 - 1, cb.y1 - 1, cb.x2 + 1, cb.y2 + 1, subjectEvenOdd).Clip(s, cut);
        subjectPath = &cut;
        subjectBox = CBox(cut);
    }
    // The scale keeps every coordinate, grown by the offset, within 61 bits.
    double m = std::max(subjectBox.MaxAbs(), cb.MaxAbs());
    if (offset > 0)
        m += 2 * offset;
    // The largest coordinate lands on 2^61: with m = 1024 the scale is 2^51. For tiny or zero m
    // the quotient could overflow or divide by zero, so it is held at its value for m = 1e-200.
    const double scale = m <= 1e-200 ? 2.305843009213694e218 : kScaleRange / m;
    ClipperLib::Paths subjectPolygons, clipPolygons, solution;
    BuildPolygons(*subjectPath, scale, subjectPolygons);
    if (far) // the cut runs along the box: its spikes and repeated points go
        ClipperLib::CleanPolygons(subjectPolygons);
    BuildPolygons(c, scale, clipPolygons);
    try {
        ClipperLib::Clipper clipper;
        clipper.AddPaths(subjectPolygons, ClipperLib::ptSubject, true);
        clipper.AddPaths(clipPolygons, ClipperLib::ptClip, true);
        if (!clipper.Execute(ClipperLib::ctIntersection, solution, FillType(subjectEvenOdd),
                             FillType(clipEvenOdd)))
            return false;
        // Just the general route gets here; the shortcuts above return before any offset is
        // applied. The distance has to be scaled like the coordinates, and m has already left room
        // for the growth.
        if (offset > 0) {
            ClipperLib::ClipperOffset grow(2, 0.25);
            grow.AddPaths(solution, ClipperLib::jtSquare, ClipperLib::etClosedPolygon);
            ClipperLib::Paths grown;
            grow.Execute(grown, offset * scale);
            solution.swap(grown);
        }
    } catch (const ClipperLib::clipperException& e) {
        BSE_TRACE("D", "Renderer", "Path intersection failed: %s", e.what());
        output.Clear();
        return false;
    }
    AppendPolygons(solution, scale, output);
    // The solution consists of outlines and holes that do not overlap, so even-odd describes it
    // whatever rules came in.
    evenOddOut = 1;
    return true;
}

bool CPathIntersector::Offset(IVertexSource& source, BSE::CPath& output, int fillRule, double distance) {
    output.Clear();
    CPathStream s(source);
    constexpr double scale = 256;
    // The finite test comes first, since a box with NaN in it could slip through the size
    // comparison. With a scale of 256 the coordinates have to stay below 2^53.
    if (!IsFinitePath(s) || !std::isfinite(distance) ||
        (CBox(s).MaxAbs() + 2 * std::fabs(distance)) * scale >= kScaleRange) {
        BSE_TRACE("D", "Renderer", "Path offset refused: coordinates out of range");
        return false;
    }
    ClipperLib::Paths polygons, simple, grown;
    BuildPolygons(s, scale, polygons);
    const ClipperLib::PolyFillType type = FillType(fillRule == 1);
    try {
        // Intersecting the path with itself resolves self-crossings under its fill rule into
        // clean, oriented outlines. ClipperOffset needs these, because orientation tells it which
        // way is outwards.
        ClipperLib::Clipper clipper;
        clipper.AddPaths(polygons, ClipperLib::ptSubject, true);
        clipper.AddPaths(polygons, ClipperLib::ptClip, true);
        if (!clipper.Execute(ClipperLib::ctIntersection, simple, type, type))
            return false;
        // Mitred corners may reach up to twice the distance before they are squared off. The
        // second value matters for round joins, which are not used here.
        ClipperLib::ClipperOffset grow(2, 0.25);
        grow.AddPaths(simple, ClipperLib::jtMiter, ClipperLib::etClosedPolygon);
        // A negative distance shrinks the shape, and it may vanish altogether; the output is then
        // empty and the call still succeeds.
        grow.Execute(grown, distance * scale);
    } catch (const ClipperLib::clipperException& e) {
        BSE_TRACE("D", "Renderer", "Path offset failed: %s", e.what());
        return false;
    }
    AppendPolygons(grown, scale, output);
    return true;
}

} // namespace REN
