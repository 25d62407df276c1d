// Clipping paths geometrically before rasterization: the intersection of a path with a clip
// path, the winding-preserving rectangle clipper, and growing a path by a distance.
#pragma once

#include <vector>

#include "base/geometry.h"
#include "render/engine/pathstream.h"

namespace REN {

// The rectangle clipper resolves overlapping excursions in passes over all pairs of them; it
// stops at this many passes, or before a pass would take the pair tests beyond the budget
// below, and then computes the intersection with Clipper instead (traced). Clipper's time grows
// with the square of overlapping edges: a subject of more vertices than the last limit, routed
// around the rectangle, is instead walked along the boundary unresolved (exact as well, in
// linear time; traced).
constexpr int kMaxRectClipPasses = 32;
constexpr long long kMaxRectClipPairTests = 1 << 16;
constexpr int kMaxRectClipClipperVertices = 1 << 12;

// Clips closed subpaths against an axis-aligned rectangle so that the fill of the result under
// the subject's rule equals the subject's fill inside the rectangle. Each subpath is split into
// chains (maximal runs strictly inside) and excursions (maximal runs outside, from an exit to an
// entry on the boundary), each excursion keeping only how far it turns around the rectangle, in
// octants (8 a full turn). Overlapping excursions are then reconnected in passes, and every
// excursion becomes a walk along the boundary through as many corners as it turns; that keeps
// the winding number of every point inside. A subpath that only winds around the rectangle
// becomes the rectangle: walked as often as it winds under the nonzero rule, once or not at all
// under the even-odd rule.
class CRectClipper {
public:
    CRectClipper(double x1, double y1, double x2, double y2, bool evenOdd);

    // Every vertex kind but move counts as a line; a subpath ends at a vertex with bit 0x80 or
    // before the next move and is closed back to its first vertex.
    void Clip(const BSE::CPath& subject, BSE::CPath& output);

    // Resolution passes the last Clip ran, and whether it reached the limits and let Clipper
    // compute the result (false as well when the subject was too large for Clipper).
    int GetPassCount() const { return m_nPasses; }
    bool UsedClipper() const { return m_bUsedClipper; }

private:
    // A position on the boundary: s runs counter-clockwise from (x1, y1), 0 to 4, one unit per
    // edge; the octant is 0 at corner (x1, y1), 1 on the bottom edge, 2 at corner (x2, y1) and
    // so on to 7 on the left edge. Attached to one end (0 first, 1 last point) of a chain.
    struct SEnd {
        double s = 0;
        int octant = 0;
        int chain = -1;
        int chainEnd = 0;
    };
    // A run outside from its exit (end 0) to its entry (end 1); without chains (a subpath that
    // stays outside) only the count is used.
    struct SExcursion {
        int count = 0;
        SEnd end[2];
        bool HasChain() const { return end[0].chain >= 0; }
    };
    // A run inside: m_points[first..last], first the entry, last the exit point (for subpaths
    // that never leave: the whole closed polygon, without excursions).
    struct SChain {
        int first = 0, last = 0;
        int excursion[2] = {-1, -1};
        int excursionEnd[2] = {0, 0};
    };

    void ClipSubpath(const BSE::CVertex* v, int n);
    int Outcode(double x, double y) const;
    SEnd Position(const BSE::CPoint& p) const;
    BSE::CPoint Crossing(const BSE::CPoint& a, const BSE::CPoint& b, double t, int edge) const;
    bool Resolve();
    void ResolvePair(int a, int b, bool& changed);
    bool Ccw(const SExcursion& e) const;
    double Travel(const SExcursion& e) const;
    bool InArc(const SExcursion& e, const SEnd& p) const;
    int ArcEdges(const SExcursion& e) const;
    void Exchange(int a, int endA, int b, int endB, int distance);
    void Emit(BSE::CPath& output, bool grown);
    void Walk(int from, int count, bool grown);
    void AddPoint(double x, double y);
    void Flush(BSE::CPath& output);

    double m_x1, m_y1, m_x2, m_y2;
    bool m_bEvenOdd;
    std::vector<BSE::CPoint> m_points;
    std::vector<SChain> m_chains;
    std::vector<SExcursion> m_excursions;
    std::vector<int> m_insidePolygons; // chain indices
    std::vector<BSE::CPoint> m_out;    // the subpath being written
    int m_nPasses = 0;
    bool m_bUsedClipper = false;
};

// The intersection of two polygon sets by the Clipper library (move starts a polygon, lines add
// points, other kinds are ignored), at a scale that keeps every coordinate, grown by the
// offset, within 61 bits; a positive offset grows the result with square joins. Fills output
// with one closed subpath per polygon, to be filled even-odd. False (output empty, traced)
// when Clipper fails.
bool ClipperIntersection(const BSE::CPath& subject, bool subjectEvenOdd, const BSE::CPath& clip,
                         bool clipEvenOdd, double offset, BSE::CPath& output);

// Intersects paths with clip paths (containment and disjointness first, the rectangle clipper
// for rectangular clips, the Clipper library otherwise, after cutting the subject to the clip's
// box) and offsets paths.
class CPathIntersector {
public:
    // Fills output with subject ∩ clip and sets evenOddOut to the rule for it (the subject's,
    // or even-odd when Clipper made it). A positive offset grows a Clipper result by that
    // distance. Non-finite coordinates give an empty output (traced). False only when
    // Clipper fails; the output is then empty.
    bool Intersect(IVertexSource& subject, bool subjectEvenOdd, IVertexSource& clip, bool clipEvenOdd,
                   CPathStream& output, double offset, unsigned char& evenOddOut);

    // The source intersected with itself, grown outward by the distance with mitred corners;
    // one closed subpath per polygon. False (output empty, traced) for non-finite input or
    // coordinates too large for the fixed scale of 256, and when Clipper fails.
    bool Offset(IVertexSource& source, BSE::CPath& output, int fillRule, double distance);
};

} // namespace REN
