/*
 * Stores a path as two parallel arrays, coordinate pairs and flag bytes, and later measures or
 * replays it. Drawing calls first get room from Reserve, directly or through ImplicitMove, and
 * then use Append, which checks nothing itself. When there is no room, a single move, segment or
 * rectangle is dropped whole, without a report. Rectangles are held as four flagged corners, which
 * the writers turn back into one rectangle operator while IsRectangle still accepts them.
 */
#include "pdf/content/pathbuffer.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "pdf/content/contentgenerator.h"
#include "pdf/content/graphicswriter.h"

namespace PDF {

namespace {
// Control-point distance for a quarter circle of radius 1, 4/3 * (sqrt(2) - 1). kHalfCircle is
// half of it because AddEllipse multiplies it by the full width and height.
constexpr double kCircle = 0.5522847498307935;
constexpr double kHalfCircle = 0.2761423749153967;
constexpr double kPi = 3.14159265358979323846;
// Points both arrays may hold: the point array stays well below what a size_t can count.
constexpr int kMaxPoints = (1 << 30) / 16 * 8;
} // namespace

CPath::CPath(int nCapacity) {
    SetCapacity(nCapacity);
}

CPath::~CPath() {
    std::free(m_pPoints);
    std::free(m_pFlags);
}

bool CPath::SetCapacity(int n) {
    if (n < 1) {
        std::free(m_pPoints);
        std::free(m_pFlags);
        m_pPoints = nullptr;
        m_pFlags = nullptr;
        m_nCapacity = n;
        return true;
    }
    if (n > kMaxPoints)
        return false;
    // Rounding up keeps reallocations rare: 33 gives 64, 100 gives 128, 2048 gives 4096 and 5000
    // gives 8192.
    int nNew;
    if (n < 32) {
        nNew = 32;
    } else if (n < 2048) {
        nNew = 64;
        while (nNew < n)
            nNew *= 2;
    } else {
        nNew = (n + 4096) / 4096 * 4096;
    }
    double* pPoints =
        static_cast<double*>(std::realloc(m_pPoints, static_cast<size_t>(nNew) * 2 * sizeof(double)));
    if (pPoints == nullptr)
        return false;
    // Stored at once because realloc has already released the old block. If the flag array then
    // fails to grow, both arrays still cover the unchanged m_nCapacity.
    m_pPoints = pPoints;
    unsigned char* pFlags = static_cast<unsigned char*>(std::realloc(m_pFlags, static_cast<size_t>(nNew)));
    if (pFlags == nullptr)
        return false;
    m_pFlags = pFlags;
    m_nCapacity = nNew;
    return true;
}

bool CPath::Reserve(int k) {
    if (m_nCapacity >= m_nCount + k && m_pPoints != nullptr)
        return true;
    return m_nCount <= kMaxPoints - k && SetCapacity(m_nCount + k);
}

void CPath::Append(double x, double y, unsigned char nFlag) {
    m_pPoints[2 * m_nCount] = x;
    m_pPoints[2 * m_nCount + 1] = y;
    m_pFlags[m_nCount] = nFlag;
    ++m_nCount;
}

// Gives a segment its starting move and room for its k points. On an empty path the move goes to
// (x, y), so a first LineTo yields a move and a line at the same point. After a closed subpath the
// new one starts where the closed one did. Move and segment are reserved together, so a failure
// adds neither.
bool CPath::ImplicitMove(double x, double y, int k) {
    if (m_nCount == 0) {
        if (!Reserve(k + 1))
            return false;
        Append(x, y, eMove);
        return true;
    }
    if ((m_pFlags[m_nCount - 1] & eClose) == 0)
        return Reserve(k);
    // The low two bits tell the kinds apart, so a rectangle's first corner (0x40) counts as a move
    // too. An index is kept, not a pointer, because Reserve may relocate the arrays.
    int i = m_nCount - 1;
    while (i > 0 && (m_pFlags[i] & 3) != 0)
        --i;
    if (!Reserve(k + 1))
        return false;
    Append(m_pPoints[2 * i], m_pPoints[2 * i + 1], eMove);
    return true;
}

void CPath::MoveTo(double x, double y) {
    if (Reserve(1))
        Append(x, y, eMove);
}

void CPath::LineTo(double x, double y) {
    if (ImplicitMove(x, y, 1))
        Append(x, y, eLine);
}

void CPath::CurveTo(double x1, double y1, double x2, double y2, double x3, double y3) {
    if (!ImplicitMove(x1, y1, 3))
        return;
    Append(x1, y1, eCurve);
    Append(x2, y2, eCurve);
    Append(x3, y3, eCurve);
}

void CPath::Rectangle(double x, double y, double w, double h) {
    if (!Reserve(4))
        return;
    // Corners are stored instead of sides, in the order IsRectangle relies on. The last flag is
    // 0xC1: rectangle, close and line.
    Append(x, y, eRect | eMove);
    Append(x + w, y, eRect | eLine);
    Append(x + w, y + h, eRect | eLine);
    Append(x, y + h, eRect | eClose | eLine);
}

void CPath::AddRect(const BSE::CRect& r) {
    if (!Reserve(4))
        return;
    Append(r.x1, r.y1, eRect | eMove);
    Append(r.x2, r.y1, eRect | eLine);
    Append(r.x2, r.y2, eRect | eLine);
    Append(r.x1, r.y2, eRect | eClose | eLine);
}

int CPath::ClosePath() {
    if (m_nCount > 0)
        m_pFlags[m_nCount - 1] |= eClose;
    return m_nCount;
}

void CPath::AddCircle(double cx, double cy, double r) {
    const double k = kCircle * r;
    MoveTo(cx + r, cy);
    CurveTo(cx + r, cy + k, cx + k, cy + r, cx, cy + r);
    CurveTo(cx - k, cy + r, cx - r, cy + k, cx - r, cy);
    CurveTo(cx - r, cy - k, cx - k, cy - r, cx, cy - r);
    CurveTo(cx + k, cy - r, cx + r, cy - k, cx + r, cy);
}

void CPath::AddEllipse(double x, double y, double w, double h) {
    const double cx = x + w / 2, cy = y + h / 2, kx = kHalfCircle * w, ky = kHalfCircle * h;
    MoveTo(x, cy);
    CurveTo(x, cy - ky, cx - kx, y, cx, y);
    CurveTo(cx + kx, y, x + w, cy - ky, x + w, cy);
    CurveTo(x + w, cy + ky, cx + kx, y + h, cx, y + h);
    CurveTo(cx - kx, y + h, x, cy + ky, x, cy);
}

void CPath::AddArc(bool bPie, double x, double y, double w, double h, double dStart, double dEnd) {
    if (std::fabs(w) < 1e-6 && std::fabs(h) < 1e-6)
        return;
    // A NaN sweep would pass the limit test below and then be cast to int, which is undefined.
    if (!std::isfinite(dStart) || !std::isfinite(dEnd))
        return;
    const double rx = w / 2, ry = h / 2, cx = x + rx, cy = y + ry;
    // A sweep of pi/2 gives 2 + 1 = 3 segments of pi/6, a full turn 9 of 40 degrees; equal angles
    // still give one.
    const double dSweep = std::fabs(dEnd - dStart) * 4 / kPi + 1;
    // A sweep of many turns draws the same ellipse again: a few turns are enough.
    const int n = dSweep > 64 ? 64 : static_cast<int>(std::floor(dSweep));
    const double delta = (dEnd - dStart) / n;
    // Turns a polar angle into the ellipse's parameter, since the two differ unless rx equals ry.
    // With rx = 2, ry = 1 and 45 degrees it gives about 63.4 degrees, whose point (0.894, 0.894)
    // lies on the 45 degree ray.
    auto eta = [&](double theta) { return std::atan2(std::sin(theta) / ry, std::cos(theta) / rx); };
    for (int i = 0; i < n; ++i) {
        const double t1 = dStart + i * delta, t2 = t1 + delta;
        const double e1 = eta(t1);
        double e2 = eta(t2);
        // atan2 jumps from pi to -pi: with e1 = 170 and e2 = -170 degrees and a positive delta, d
        // is -340 and becomes 20.
        double d = e2 - e1;
        // The parametric step follows the polar one in sign and stays below a half turn.
        if (delta > 0 && d < 0)
            d += 2 * kPi;
        else if (delta < 0 && d > 0)
            d -= 2 * kPi;
        e2 = e1 + d;
        const double t = std::tan(d / 2);
        const double alpha = std::sin(d) * (std::sqrt(4 + 3 * t * t) - 1) / 3;
        const double x1 = cx + rx * std::cos(e1), y1 = cy + ry * std::sin(e1);
        const double x2 = cx + rx * std::cos(e2), y2 = cy + ry * std::sin(e2);
        const double dx1 = -rx * std::sin(e1), dy1 = ry * std::cos(e1);
        const double dx2 = -rx * std::sin(e2), dy2 = ry * std::cos(e2);
        if (i == 0) {
            if (bPie) {
                MoveTo(cx, cy);
                LineTo(x1, y1);
            } else if (m_nCount == 0 || m_pFlags[m_nCount - 1] == eClose) {
                MoveTo(x1, y1);
            } else {
                const double* p = GetPoint(m_nCount - 1);
                if (!(std::fabs(p[0] - x1) < 1e-6 && std::fabs(p[1] - y1) < 1e-6))
                    LineTo(x1, y1);
            }
        }
        CurveTo(x1 + alpha * dx1, y1 + alpha * dy1, x2 - alpha * dx2, y2 - alpha * dy2, x2, y2);
    }
    if (bPie)
        ClosePath();
}

void CPath::GetBBox(BSE::CRect& rect, const double* m, double t) const {
    if (m_nCount == 0)
        return;
    // The inverted start lets the first point set all four sides. Later calls with the same
    // rectangle extend it, which is how several paths share one box.
    if (rect.x1 == 0 && rect.y1 == 0 && rect.x2 == 0 && rect.y2 == 0) {
        rect.x1 = rect.y1 = 1e15;
        rect.x2 = rect.y2 = -1e15;
    }
    static const double kIdentity[6] = {1, 0, 0, 1, 0, 0};
    if (m == nullptr)
        m = kIdentity;
    // With a matrix scaling by 2 and 3 and t = 1, the margin is 2 at the left and right and 3
    // above and below.
    const double ex = std::fabs(t * (m[0] + m[2])), ey = std::fabs(t * (m[1] + m[3]));
    for (int i = 0; i < m_nCount; ++i) {
        const double x = m_pPoints[2 * i], y = m_pPoints[2 * i + 1];
        const double xt = m[0] * x + m[2] * y + m[4], yt = m[1] * x + m[3] * y + m[5];
        if (xt - ex < rect.x1)
            rect.x1 = xt - ex;
        if (xt + ex > rect.x2)
            rect.x2 = xt + ex;
        if (yt - ey < rect.y1)
            rect.y1 = yt - ey;
        if (yt + ey > rect.y2)
            rect.y2 = yt + ey;
    }
}

// The comparison is exact. Scale and Clamp treat equal coordinates alike, so a rectangle stays
// recognisable after them.
bool CPath::IsRectangle(int i) const {
    if ((m_pFlags[i] & eRect) == 0 || i + 3 >= m_nCount)
        return false;
    const double* p = &m_pPoints[2 * i];
    return p[0] == p[6] && p[1] == p[3] && p[2] == p[4] && p[5] == p[7];
}

double CPath::GetLargestNumber() const {
    double dLargest = 0;
    for (int i = 0; i < m_nCount; ++i) {
        const double* p = &m_pPoints[2 * i];
        dLargest = std::max({dLargest, std::fabs(p[0]), std::fabs(p[1])});
        // A side can exceed every coordinate: corners at -10 and 10 give a width of 20.
        if (IsRectangle(i))
            dLargest = std::max({dLargest, std::fabs(p[4] - p[0]), std::fabs(p[5] - p[1])});
    }
    return dLargest;
}

void CPath::Scale(double dFactor) {
    for (int i = 0; i < 2 * m_nCount; ++i)
        m_pPoints[i] *= dFactor;
}

void CPath::Clamp(double dBound) {
    for (int i = 0; i < 2 * m_nCount; ++i)
        m_pPoints[i] = std::clamp(m_pPoints[i], -dBound, dBound);
}

void CPath::WriteTo(CContentGenerator& g) const {
    for (int i = 0; i < m_nCount; ++i) {
        const double* p = &m_pPoints[2 * i];
        if (IsRectangle(i)) {
            // Sides whose sums with the origin are the corners held, as the content gave them.
            double w = p[4] - p[0], h = p[5] - p[1];
            FewestExactDigits(w, h, [p](double x, double y) { return p[0] + x == p[4] && p[1] + y == p[5]; });
            g.Rectangle(p[0], p[1], w, h);
            // With the loop's own step this passes four points. The fourth one's close flag is not
            // replayed because a rectangle operator closes itself.
            i += 3;
            continue;
        }
        const int nKind = m_pFlags[i] & eKindMask;
        if (nKind == eCurve && i + 2 < m_nCount) {
            g.CurveTo(p[0], p[1], p[2], p[3], p[4], p[5]);
            // Moves to the segment's last point, whose flag carries the close tested below. A
            // curve point without two more after it is written as a line.
            i += 2;
        } else if (nKind == eMove) {
            g.MoveTo(p[0], p[1]);
        } else {
            g.LineTo(p[0], p[1]);
        }
        if (m_pFlags[i] & eClose)
            g.ClosePath();
    }
}

void CPath::Write(CGraphics& graphics, bool bFoldClose) {
    if (!graphics.HasOutput())
        return;
    for (int i = 0; i < m_nCount; ++i) {
        const double* p = &m_pPoints[2 * i];
        if (IsRectangle(i)) {
            graphics.Print("%f %f %f %f re\n", p[0], p[1], p[4] - p[0], p[5] - p[1]);
            i += 3;
            continue;
        }
        const int nKind = m_pFlags[i] & eKindMask;
        if (nKind == eCurve && i + 2 < m_nCount) {
            graphics.Print("%f %f %f %f %f %f c\n", p[0], p[1], p[2], p[3], p[4], p[5]);
            i += 2;
        } else if (nKind == eMove) {
            graphics.Print("%f %f m\n", p[0], p[1]);
        } else {
            graphics.Print("%f %f l\n", p[0], p[1]);
        }
        if (m_pFlags[i] & eClose) {
            // Only a close on the path's last point is folded, and a path ending in an intact
            // rectangle does not get here. This method sets m_bClosed but does not clear it.
            if (bFoldClose && i == m_nCount - 1)
                m_bClosed = true;
            else
                graphics.Print("h\n");
        }
    }
}

bool CPath::operator==(const CPath& o) const {
    if (m_nCount != o.m_nCount || m_nFillRule != o.m_nFillRule || m_bClosed != o.m_bClosed)
        return false;
    if (m_nCount == 0)
        return true;
    // Compares bits, so 0.0 and -0.0 differ. Empty paths returned earlier because their arrays may
    // be null.
    return std::memcmp(m_pPoints, o.m_pPoints, static_cast<size_t>(m_nCount) * 2 * sizeof(double)) == 0 &&
           std::memcmp(m_pFlags, o.m_pFlags, static_cast<size_t>(m_nCount)) == 0;
}

} // namespace PDF
