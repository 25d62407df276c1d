// Clipping paths geometrically before rasterization: the intersection of a path with a clip
// path, the winding-preserving rectangle clipper, and growing a path by a distance.
#pragma once

#include <vector>

#include "base/geometry.h"
#include "render/engine/pathstream.h"

namespace REN {

// Clips closed subpaths against an axis-aligned rectangle so that the fill of the result under
// the subject's rule equals the subject's fill inside the rectangle. Each subpath is cut by the
// four edge lines in turn, the parts outside an edge replaced by runs along it; that keeps the
// winding number of every point inside, so both fill rules hold. A subpath that only runs
// along the boundary becomes the rectangle itself: walked as often as it winds around under the
// nonzero rule, once or not at all under the even-odd rule. Linear in the number of vertices.
class CRectClipper {
public:
    CRectClipper(double x1, double y1, double x2, double y2, bool evenOdd);

    // Every vertex kind but move counts as a line; a subpath ends at a vertex with bit 0x80 or
    // before the next move and is closed back to its first vertex.
    void Clip(const BSE::CPath& subject, BSE::CPath& output);

private:
    void ClipSubpath(BSE::CPath& output);
    void ClipEdge(int axis, double value, bool keepAbove);
    bool OnBoundaryOnly() const;

    double m_x1, m_y1, m_x2, m_y2;
    bool m_bEvenOdd;
    std::vector<BSE::CPoint> m_points;
    std::vector<BSE::CPoint> m_work;
};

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
