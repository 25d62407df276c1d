#include "render/engine/clip.h"

#include <clipper.hpp>

#include <algorithm>
#include <cmath>

#include "base/trace.h"

namespace REN {

using BSE::CPoint;
using BSE::CVertex;

// ---------------------------------------------------------------------------------------------
// Intersection and offset

namespace {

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
            current.clear();
        } else if (kind != CVertex::eLine) {
            continue;
        }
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
    output.Clear();
    evenOddOut = subjectEvenOdd ? 1 : 0;
    CPathStream s(subject), c(clip);
    if (!IsFinitePath(s) || !IsFinitePath(c)) {
        BSE_TRACE("D", "Renderer", "Path with a non-finite coordinate ignored");
        return true;
    }
    if (s.IsEmpty() || c.IsEmpty())
        return true;
    const CBox sb(s), cb(c);
    const bool rectangle = IsRectangle(c, cb);
    constexpr double tol = 1e-6;
    if (rectangle && sb.x1 >= cb.x1 - tol && sb.y1 >= cb.y1 - tol && sb.x2 <= cb.x2 + tol &&
        sb.y2 <= cb.y2 + tol) {
        output.Assign(&s);
        return true;
    }
    if (sb.x2 < cb.x1 - tol || sb.x1 > cb.x2 + tol || sb.y2 < cb.y1 - tol || sb.y1 > cb.y2 + tol)
        return true;
    if (rectangle) {
        CRectClipper clipper(cb.x1, cb.y1, cb.x2, cb.y2, subjectEvenOdd);
        clipper.Clip(s, output);
        return true;
    }
    // A subject reaching far beyond the clip is first cut to the clip's box (winding kept), so
    // that its coordinates do not take the precision of the scale from the clip.
    CPathStream cut;
    const CPathStream* subjectPath = &s;
    if (sb.MaxAbs() > 1048576 * (cb.MaxAbs() + 1)) {
        CRectClipper(cb.x1 - 1, cb.y1 - 1, cb.x2 + 1, cb.y2 + 1, subjectEvenOdd).Clip(s, cut);
        subjectPath = &cut;
    }
    if (!ClipperIntersection(*subjectPath, subjectEvenOdd, c, clipEvenOdd, offset, output))
        return false;
    evenOddOut = 1;
    return true;
}

bool ClipperIntersection(const BSE::CPath& subject, bool subjectEvenOdd, const BSE::CPath& clip,
                         bool clipEvenOdd, double offset, BSE::CPath& output) {
    output.Clear();
    const CBox subjectBox(subject), cb(clip);
    if (!std::isfinite(offset) || offset < 0)
        offset = 0;
    // The scale keeps every coordinate, grown by the offset, within 61 bits.
    double m = std::max(subjectBox.MaxAbs(), cb.MaxAbs());
    if (offset > 0)
        m += 2 * offset;
    const double scale = m <= 1e-200 ? 2.305843009213694e218 : kScaleRange / m;
    ClipperLib::Paths subjectPolygons, clipPolygons, solution;
    BuildPolygons(subject, scale, subjectPolygons);
    // Runs along a box (from a cut) leave spikes and repeated points: they go.
    ClipperLib::CleanPolygons(subjectPolygons);
    BuildPolygons(clip, scale, clipPolygons);
    try {
        ClipperLib::Clipper clipper;
        clipper.AddPaths(subjectPolygons, ClipperLib::ptSubject, true);
        clipper.AddPaths(clipPolygons, ClipperLib::ptClip, true);
        if (!clipper.Execute(ClipperLib::ctIntersection, solution, FillType(subjectEvenOdd),
                             FillType(clipEvenOdd)))
            throw ClipperLib::clipperException("execution failed");
        if (offset > 0) {
            ClipperLib::ClipperOffset grow(2, 0.25);
            grow.AddPaths(solution, ClipperLib::jtSquare, ClipperLib::etClosedPolygon);
            ClipperLib::Paths grown;
            grow.Execute(grown, offset * scale);
            solution.swap(grown);
        }
    } catch (const ClipperLib::clipperException& e) {
        BSE_TRACE("D", "Renderer", "Path intersection failed: %s", e.what());
        return false;
    }
    AppendPolygons(solution, scale, output);
    return true;
}

bool CPathIntersector::Offset(IVertexSource& source, BSE::CPath& output, int fillRule, double distance) {
    output.Clear();
    CPathStream s(source);
    constexpr double scale = 256;
    if (!IsFinitePath(s) || !std::isfinite(distance) ||
        (CBox(s).MaxAbs() + 2 * std::fabs(distance)) * scale >= kScaleRange) {
        BSE_TRACE("D", "Renderer", "Path offset refused: coordinates out of range");
        return false;
    }
    ClipperLib::Paths polygons, simple, grown;
    BuildPolygons(s, scale, polygons);
    const ClipperLib::PolyFillType type = FillType(fillRule == 1);
    try {
        ClipperLib::Clipper clipper;
        clipper.AddPaths(polygons, ClipperLib::ptSubject, true);
        clipper.AddPaths(polygons, ClipperLib::ptClip, true);
        if (!clipper.Execute(ClipperLib::ctIntersection, simple, type, type))
            return false;
        ClipperLib::ClipperOffset grow(2, 0.25);
        grow.AddPaths(simple, ClipperLib::jtMiter, ClipperLib::etClosedPolygon);
        grow.Execute(grown, distance * scale);
    } catch (const ClipperLib::clipperException& e) {
        BSE_TRACE("D", "Renderer", "Path offset failed: %s", e.what());
        return false;
    }
    AppendPolygons(grown, scale, output);
    return true;
}

} // namespace REN
