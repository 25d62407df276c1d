// Fitting device-space paths to the pixel grid: rectangles to whole-pixel edges, short
// straight-edged paths to their rounded outline.
#include <cmath>

#include "render/engine/clip.h"
#include "render/engine/pathstream.h"

namespace REN {

namespace {

// An absolute tolerance. Above 8, neighbouring doubles lie about 1.8e-15 or more apart, so there
// the test amounts to exact equality.
constexpr double kEqual = 1e-15;
// Straight-edged paths with more vertices are not fitted.
constexpr int kMaxFittedPolygonVertices = 19;

// Not a number makes both tests false, so a rectangle with such a corner is rejected.
bool Equal(double a, double b) { return std::fabs(a - b) < kEqual; }
bool Different(double a, double b) { return std::fabs(a - b) > kEqual; }

} // namespace

bool CPathStream::IsRectangle() const {
    const int n = GetCount();
    if (n != 4 && n != 5)
        return false;
    const BSE::CVertex* v = GetData();
    if (v[0].flags != BSE::CVertex::eMove)
        return false;
    for (int i = 1; i < n; ++i)
        if (v[i].GetKind() != BSE::CVertex::eLine)
            return false;
    if (n == 5 && !(Equal(v[4].x, v[0].x) && Equal(v[4].y, v[0].y)))
        return false;
    const BSE::CVertex &p0 = v[0], &p1 = v[1], &p2 = v[2], &p3 = v[3];
    // Edges must alternate between the axes and have length, as in (0,0), (4,0), (4,3), (0,3).
    // Rotated or zero-width shapes fail.
    const bool bHorizontalFirst = Different(p1.x, p0.x) && Equal(p1.y, p0.y) && Equal(p2.x, p1.x) &&
                                  Different(p2.y, p1.y) && Different(p3.x, p2.x) && Equal(p3.y, p2.y) &&
                                  Equal(p3.x, p0.x);
    const bool bVerticalFirst = Equal(p1.x, p0.x) && Different(p1.y, p0.y) && Different(p2.x, p1.x) &&
                                Equal(p2.y, p1.y) && Equal(p3.x, p2.x) && Different(p3.y, p2.y) &&
                                Equal(p3.y, p0.y);
    return bHorizontalFirst || bVerticalFirst;
}

void CPathStream::FitToPixels(bool bKeepSize, bool bOutward, bool bFitPolygons, int nFillRule) {
    if (IsRectangle()) {
        const BSE::CVertex* v = GetData();
        double x0 = v[0].x, x1 = v[0].x, y0 = v[0].y, y1 = v[0].y;
        for (int i = 1; i < 4; ++i) {
            x0 = std::fmin(x0, v[i].x);
            x1 = std::fmax(x1, v[i].x);
            y0 = std::fmin(y0, v[i].y);
            y1 = std::fmax(y1, v[i].y);
        }
        double left, bottom, right, top;
        if (bKeepSize) {
            // Rounds the size apart from the position, so equal boxes stay equal: 10.3 to 11.7
            // gives 10 to 11 and 10.8 to 12.2 gives 11 to 12, both one pixel wide. This mode wins
            // over bOutward.
            left = std::floor(x0 + 0.5);
            bottom = std::floor(y0 + 0.5);
            right = std::floor(x1 - x0 + left + 0.5);
            top = std::floor(y1 - y0 + bottom + 0.5);
        } else if (bOutward) {
            left = std::floor(x0);
            bottom = std::floor(y0);
            right = std::ceil(x1);
            top = std::ceil(y1);
        } else {
            // An edge moves inward only across a quarter pixel or less: 10.8 to 12.2 becomes 11 to
            // 12, but 10.7 to 12.3 becomes 10 to 13.
            left = std::floor(x0 + 0.25);
            bottom = std::floor(y0 + 0.25);
            right = std::floor(x1 + 0.75);
            top = std::floor(y1 + 0.75);
        }
        if (left < 0)
            left = 0;
        if (bottom < 0)
            bottom = 0;
        // A rectangle left of or below the raster ends at its edge, one pixel wide.
        if (right <= left)
            right = left + 1;
        // Thin shapes gain a pixel too: with bKeepSize, 10.1 to 10.3 rounds to 10 and 10, so top
        // becomes 11.
        if (top <= bottom)
            top = bottom + 1;
        // The corners are already read; v points into the data cleared here and must not be used
        // below.
        BSE::CPath::Clear();
        AddVertex(BSE::CVertex(left, bottom, BSE::CVertex::eMove));
        AddVertex(BSE::CVertex(right, bottom, BSE::CVertex::eLine));
        AddVertex(BSE::CVertex(right, top, BSE::CVertex::eLine));
        AddVertex(BSE::CVertex(left, top, BSE::CVertex::eLine | BSE::CVertex::eClose));
        Rewind();
        return;
    }
    if (!bFitPolygons || GetCount() == 0 || GetCount() > kMaxFittedPolygonVertices)
        return;
    const BSE::CVertex* v = GetData();
    for (int i = 0; i < GetCount(); ++i)
        if (v[i].GetKind() > BSE::CVertex::eLine)
            return;
    // The intersector works on a copy and a separate outline, so a failure leaves this path
    // unchanged.
    CPathStream source;
    source.Assign(this);
    BSE::CPath outline;
    // The intersector's rule argument is 1 for even-odd.
    if (!CPathIntersector().Offset(source, outline, nFillRule == 1 ? 0 : 1, 0.125))
        return;
    BSE::CPath::Clear();
    for (int i = 0; i < outline.GetCount(); ++i) {
        const BSE::CVertex& p = outline.GetData()[i];
        // Unlike the rectangle case, negative results stay, and vertices that round to the same
        // point are not merged.
        AddVertex(BSE::CVertex(std::floor(p.x + 0.5), std::floor(p.y + 0.5), p.flags));
    }
    Rewind();
}

void CPathStream::GetHorizontalExtent(int& nWidth, int& nHeight) const {
    const int n = GetCount();
    if (n == 0) {
        nWidth = nHeight = static_cast<int>(-2147483647 - 1);
        return;
    }
    const BSE::CVertex* v = GetData();
    double lo = v[0].x, hi = v[0].x;
    for (int i = 1; i < n; ++i) {
        lo = std::fmin(lo, v[i].x);
        hi = std::fmax(hi, v[i].x);
    }
    // Adding 0.5 before truncation rounds to nearest: x from 2.0 to 5.6 gives 4.1, hence 4. Both
    // outputs receive this x extent; y is not read.
    const double d = hi - lo + 0.5;
    // Beyond int (or not a number) the extent saturates.
    const int nExtent = !(d < 2147483647.0) ? 2147483647 : static_cast<int>(d);
    nWidth = nHeight = nExtent;
}

} // namespace REN
