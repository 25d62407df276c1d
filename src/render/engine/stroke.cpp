/*
 * Turns a path into the outline of its stroke, and cuts a path into dashes. Both converters pull
 * vertices from a source when GetVertex is called and buffer their results. The stroker gathers
 * one subpath, offsets it by half the line width into one contour if open or two if closed,
 * delivers them and goes on. The dasher walks the segments with a pattern position that carries
 * across corners. Its Rewind loads the starting position computed by SetDash, so SetDash has to
 * come first.
 */
#include "render/engine/stroke.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "base/trace.h"

namespace REN {

using BSE::CPoint;
using BSE::CVertex;

namespace {

constexpr double kEpsilon = 1e-15;
constexpr double kPi = std::numbers::pi;

bool Near(double x1, double y1, double x2, double y2) {
    return std::fabs(x1 - x2) <= kEpsilon && std::fabs(y1 - y2) <= kEpsilon;
}
bool Near(const CVertex& a, const CVertex& b) { return Near(a.x, a.y, b.x, b.y); }

} // namespace

// ---------------------------------------------------------------------------------------------
// Stroker

CStrokeConverter::CStrokeConverter(IVertexSource* source, double minWidth)
    : m_pSource(source), m_dMinWidth(std::isfinite(minWidth) ? std::fabs(minWidth) : 0) {}

void CStrokeConverter::SetLineWidth(double width) {
    width = std::fabs(width);
    if (!std::isfinite(width))
        width = m_dMinWidth;
    // The lower limit is a quarter of the minimum width: with a minimum of 1, a width of 0 becomes
    // 0.25.
    m_dWidth = std::max(width, m_dMinWidth / 4);
}

void CStrokeConverter::SetMiterLimit(double limit) { m_dMiterLimit = std::fabs(limit); }

void CStrokeConverter::Rewind() {
    if (m_pSource)
        m_pSource->Rewind();
    m_bPending = false;
    m_points.RemoveAll();
    m_outline.RemoveAll();
    m_nState = 0;
    m_nIndex = 0;
    m_nCursor = 0;
}

// State 7 means that an outline waits in m_outline, 0 that the next subpath is to be gathered, and
// 8 that the source is used up, which lasts until Rewind. A subpath that gave no vertices leads on
// to the next one instead of ending the path.
bool CStrokeConverter::GetVertex(CVertex& vertex) {
    for (;;) {
        if (m_nState == 7) {
            if (m_nCursor < m_outline.GetCount()) {
                vertex = m_outline[m_nCursor++];
                return true;
            }
            m_points.RemoveAll();
            m_outline.RemoveAll();
            m_nCursor = 0;
            m_nState = 0;
        }
        if (m_nState == 8 || !BuildOutline())
            return false;
    }
}

void CStrokeConverter::BeginOutline(int state) {
    // A lone point is doubled so that it has two ends; DrawCap then gives the zero-length line a
    // direction, and round or square caps draw a dot.
    if (m_points.GetCount() == 1)
        m_points.Add(m_points[0]);
    m_outline.RemoveAll();
    m_nCursor = 0;
    m_nIndex = 0;
    m_bStart = true;
    m_nState = state;
}

void CStrokeConverter::CloseOutline() {
    const int n = m_outline.GetCount();
    if (n > 0)
        m_outline[n - 1].flags |= CVertex::eClose;
    m_bStart = true;
}

void CStrokeConverter::Emit(double x, double y) {
    m_outline.Add(CVertex(x, y, m_bStart ? CVertex::eMove : CVertex::eLine));
    m_bStart = false;
}

int CStrokeConverter::Cyclic(int i) const {
    const int n = m_points.GetCount();
    return i < 0 ? i + n : (i >= n ? i - n : i);
}

bool CStrokeConverter::BuildOutline() {
    // Collect one subpath.
    while (m_nState == 0) {
        CVertex v;
        if (m_bPending) {
            v = m_pending;
            m_bPending = false;
        } else if (!m_pSource || !m_pSource->GetVertex(v)) {
            if (m_points.IsEmpty()) {
                m_nState = 8;
                return false;
            }
            BeginOutline(1);
            break;
        }
        const int kind = v.GetKind();
        if (kind == CVertex::eMove) {
            if (m_points.IsEmpty()) {
                m_points.Add(v);
            } else {
                // The move that begins the next subpath shows that this one is complete; it is
                // kept and taken first on the next call.
                m_pending = v;
                m_bPending = true;
                BeginOutline(1);
            }
        } else if (kind == CVertex::eLine) {
            if (m_points.IsEmpty() || !Near(v, m_points[m_points.GetCount() - 1]))
                m_points.Add(v);
            if (v.IsClosing()) {
                // A ring needs three corners. A, B, C and a closing A drop the last point and
                // leave a closed triangle, while A, B and a closing A leave two points, stroked as
                // an open line with caps.
                if (m_points.GetCount() > 2) {
                    if (Near(v, m_points[0])) {
                        m_points.RemoveAt(m_points.GetCount() - 1);
                        BeginOutline(m_points.GetCount() > 2 ? 2 : 1);
                    } else {
                        BeginOutline(2);
                    }
                } else {
                    BeginOutline(1);
                }
            }
        }
    }
    const int n = m_points.GetCount();
    const CVertex* p = m_points.GetData();
    while (m_nState != 7) {
        switch (m_nState) {
        case 1: // open start
            // An open line is one contour, along one side and back on the other. Four points give
            // cap 0, joins 1 and 2, cap 3, joins 2 and 1, then the close; two points go straight
            // from one cap to the other.
            DrawCap(0, 1);
            m_nIndex = 1;
            m_nState = n == 2 ? 6 : 3;
            break;
        case 3: // forward side
            DrawJoin(p[m_nIndex - 1], p[m_nIndex], p[m_nIndex + 1]);
            if (++m_nIndex == n - 1)
                m_nState = 6;
            break;
        case 6: // end cap
            DrawCap(m_nIndex, m_nIndex - 1);
            if (--m_nIndex == 0) {
                CloseOutline();
                m_nState = 7;
            } else {
                m_nState = 5;
            }
            break;
        case 5: // backward side
            DrawJoin(p[m_nIndex + 1], p[m_nIndex], p[m_nIndex - 1]);
            if (--m_nIndex == 0) {
                CloseOutline();
                m_nState = 7;
            }
            break;
        case 2: // closed, first side
            // A closed line gives two contours. The second walks the points backwards, so its left
            // side is the other edge of the stroke, and its opposite sense leaves the inside of a
            // simple ring empty under non-zero winding.
            DrawJoin(p[Cyclic(m_nIndex - 1)], p[m_nIndex], p[Cyclic(m_nIndex + 1)]);
            if (++m_nIndex == n) {
                m_nIndex = n - 1;
                CloseOutline();
                m_nState = n == 2 ? 7 : 4;
            }
            break;
        case 4: // closed, second side
            DrawJoin(p[Cyclic(m_nIndex + 1)], p[m_nIndex], p[Cyclic(m_nIndex - 1)]);
            if (--m_nIndex < 0) {
                CloseOutline();
                m_nState = 7;
            }
            break;
        default:
            m_nState = 8;
            return false;
        }
    }
    return true;
}

void CStrokeConverter::DrawCap(int index, int facing) {
    const CVertex& P = m_points[index];
    const CVertex& Q = m_points[facing];
    const double h = m_dWidth / 2;
    // The direction points from the end into the line, and the cap runs from its right edge to its
    // left one, where the next join continues. For an end at (0, 0), a line towards (10, 0) and h
    // = 1, a butt cap gives (0, -1) and then (0, 1).
    double dx = Q.x - P.x, dy = Q.y - P.y;
    const double len = std::sqrt(dx * dx + dy * dy);
    if (len < kEpsilon) {
        // For a doubled point the two caps face opposite ways, so that together they enclose a
        // full square or circle.
        dx = index < facing ? 1 : -1;
        dy = 0;
    } else {
        dx /= len;
        dy /= len;
    }
    switch (m_nCap) {
    case eButtCap:
        Emit(P.x + h * dy, P.y - h * dx);
        Emit(P.x - h * dy, P.y + h * dx);
        break;
    case eRoundCap: {
        // With sine for x and cosine for y, the first angle gives the right edge and growing
        // angles lead round the outside of the end. The 20 points are 9 degrees apart; the one at
        // 180 degrees is left out and the next cap or join takes over.
        const double theta0 = std::atan2(dy, -dx);
        for (int k = 0; k < 20; ++k) {
            const double t = theta0 + k * kPi / 20;
            Emit(P.x + h * std::sin(t), P.y + h * std::cos(t));
        }
        break;
    }
    case eSquareCap:
        Emit(P.x + h * dy - h * dx, P.y - h * dx - h * dy);
        Emit(P.x - h * dy - h * dx, P.y + h * dx - h * dy);
        break;
    default:
        break;
    }
}

void CStrokeConverter::DrawJoin(const CVertex& P, const CVertex& Q, const CVertex& R) {
    double d1x = Q.x - P.x, d1y = Q.y - P.y, d2x = R.x - Q.x, d2y = R.y - Q.y;
    const double l1 = std::sqrt(d1x * d1x + d1y * d1y), l2 = std::sqrt(d2x * d2x + d2y * d2y);
    if (l1 < kEpsilon || l2 < kEpsilon) {
        BSE_TRACE("D", "DrawJoin", "A line segment has zero length");
        return;
    }
    d1x /= l1, d1y /= l1, d2x /= l2, d2y /= l2;
    const double h = m_dWidth / 2;
    // left(d) = (-dy, dx)
    const double l1x = -d1y * h, l1y = d1x * h, l2x = -d2y * h, l2y = d2x * h;
    // Closed contours have no cap before them, so their first join also emits the start of the
    // left edge.
    if (m_bStart)
        Emit(P.x + l1x, P.y + l1y);
    // This is positive when the line turns right, which puts the left edge on the outside of the
    // corner: from (1, 0) to (0, -1) it is h * h. On the inside, straight on or exactly back, both
    // edge ends are emitted without a join shape, and NaN goes the same way.
    const double C = h * h * (d2x * d1y - d2y * d1x);
    if (!(C >= kEpsilon)) {
        Emit(Q.x + l1x, Q.y + l1y);
        Emit(Q.x + l2x, Q.y + l2y);
        return;
    }
    switch (m_nJoin) {
    case eMiterJoin: {
        // P + left1 + s·D1 = Q + left2 + t·D2
        const double ax = P.x + l1x, ay = P.y + l1y, bx = Q.x + l2x, by = Q.y + l2y;
        const double cross = d1x * d2y - d1y * d2x;
        const double s = ((bx - ax) * d2y - (by - ay) * d2x) / cross;
        const double ix = ax + s * d1x, iy = ay + s * d1y;
        const double dist = std::sqrt((ix - Q.x) * (ix - Q.x) + (iy - Q.y) * (iy - Q.y));
        // The distance from corner to tip is measured in half line widths. A right angle gives
        // 1.41 * h, so a limit of 1 cuts the corner and a limit of 2 keeps the tip; a tip that is
        // not finite is cut as well.
        if (dist > h * m_dMiterLimit || !std::isfinite(dist)) {
            Emit(Q.x + l1x, Q.y + l1y);
            Emit(Q.x + l2x, Q.y + l2y);
        } else {
            Emit(ix, iy);
        }
        break;
    }
    case eRoundJoin: {
        const double t1 = std::atan2(-d1y, d1x);
        double t2 = std::atan2(-d2y, d2x);
        // The sweep has to grow from the first edge normal to the second, so an end angle below
        // the start gets a full turn. One point per 9 degrees makes about 10 for a right angle;
        // for less than 9 degrees just the end point is emitted.
        if (t2 < t1)
            t2 += 2 * kPi;
        const double steps = std::floor(std::fabs(t2 - t1) * 20 / kPi);
        const int count = steps >= 1 ? static_cast<int>(std::min(steps, 40.0)) : 0;
        for (int i = 0; i < count; ++i) {
            const double t = t1 + i * (t2 - t1) / count;
            Emit(Q.x + h * std::sin(t), Q.y + h * std::cos(t));
        }
        Emit(Q.x + l2x, Q.y + l2y);
        break;
    }
    case eBevelJoin:
        Emit(Q.x + l1x, Q.y + l1y);
        Emit(Q.x + l2x, Q.y + l2y);
        break;
    default:
        break;
    }
}

// ---------------------------------------------------------------------------------------------
// Dasher

CDashConverter::CDashConverter(IVertexSource* source, double minDashLength)
    : m_pSource(source),
      m_dMinDash(std::isfinite(minDashLength) ? std::fabs(minDashLength) : 0) {}

void CDashConverter::SetDash(const double* entries, int count, double phase) {
    m_nEntries = 0;
    m_dTotal = 0;
    m_dPhase = 0;
    m_nStartIndex = 0;
    m_dStartRemaining = 0;
    if (count < 1 || !entries)
        return;
    count = std::min(count, 32);
    bool anyLong = false;
    for (int i = 0; i < count; ++i) {
        if (!std::isfinite(entries[i]) || entries[i] < 0) {
            BSE_TRACE("D", "Renderer", "Invalid dash array drawn solid");
            return;
        }
        if (entries[i] > m_dMinDash / 2)
            anyLong = true;
    }
    if (!anyLong)
        return;
    // The entries are laid out twice so that even indexes are dashes and odd ones gaps for an odd
    // count too: 1, 2, 3 becomes dash 1, gap 2, dash 3, gap 1, dash 2, gap 3.
    const int n = 2 * count;
    double total = 0;
    for (int i = 0; i < n; ++i) {
        m_dash[i] = entries[i % count];
        total += m_dash[i];
    }
    if (!(total >= kEpsilon) || !std::isfinite(total))
        return;
    // Reducing the phase modulo the pattern gives the state that consuming it entry by entry
    // reaches, in bounded time.
    if (!std::isfinite(phase))
        phase = 0;
    // For entries 3 and 2 the total is 10. A phase of 4 uses up the first dash and half the gap,
    // which gives index 1 with 1 remaining; a phase of -1 becomes 9 and ends at index 3 with 1
    // remaining.
    phase = std::fmod(phase, total);
    if (phase < 0)
        phase += total;
    m_nEntries = n;
    m_dTotal = total;
    m_dPhase = phase;
    int index = 0;
    double remaining = m_dash[0];
    while (phase > 0) {
        const double step = std::min(remaining, phase);
        remaining -= step;
        phase -= step;
        if (remaining < kEpsilon) {
            index = (index + 1) % n;
            remaining = m_dash[index];
        }
    }
    m_nStartIndex = index;
    m_dStartRemaining = remaining;
}

void CDashConverter::SetVisibleBox(const BSE::CRect& box) {
    m_box = box;
    m_box.Normalize();
    m_bHasBox = std::isfinite(m_box.x1) && std::isfinite(m_box.y1) && std::isfinite(m_box.x2) &&
                std::isfinite(m_box.y2);
}

// Moves on without drawing while the pattern keeps in step. With 3, 2, 3, 2 and a full first dash,
// skipping 26 leaves 23 after that dash and 3 after whole patterns; that passes the gap of 2 and
// ends 1 into the next dash, with 2 remaining.
void CDashConverter::Skip(double length) {
    m_bPenDown = false;
    m_bContinuous = false;
    m_current.x += length * m_direction.x;
    m_current.y += length * m_direction.y;
    m_dSegmentRemaining -= length;
    if (length < m_dRemaining) {
        m_dRemaining -= length;
        return;
    }
    // Past the current entry: whole patterns drop out, then entry by entry.
    length = std::fmod(length - m_dRemaining, m_dTotal);
    m_nIndex = (m_nIndex + 1) % m_nEntries;
    for (int guard = 0; length >= m_dash[m_nIndex] && guard < 2 * m_nEntries; ++guard) {
        length -= m_dash[m_nIndex];
        m_nIndex = (m_nIndex + 1) % m_nEntries;
    }
    m_dRemaining = std::max(m_dash[m_nIndex] - length, 0.0);
}

void CDashConverter::Rewind() {
    if (m_pSource)
        m_pSource->Rewind();
    m_output.Clear();
    m_nIndex = m_nStartIndex;
    m_dRemaining = m_dStartRemaining;
    m_bClosePending = false;
    m_bClosing = false;
    m_bPenDown = false;
    m_bContinuous = true;
    m_dSegmentRemaining = 0;
    m_current = m_start = m_target = CPoint();
    m_nSubpathFirst = 0;
    m_nDashes = 0;
    m_nSteps = 0;
    m_bSolid = false;
    m_bInSubpath = false;
    m_dTail = 0;
}

bool CDashConverter::GetVertex(CVertex& vertex) {
    if (!IsDashing())
        return m_pSource && m_pSource->GetVertex(vertex);
    for (;;) {
        if (m_output.GetVertex(vertex))
            return true;
        m_output.Clear();
        m_nSubpathFirst = 0;
        if (!m_pSource || !(m_bSolid ? ProduceSolid() : Produce()))
            return false;
    }
}

void CDashConverter::Line(double x, double y) { m_output.AddVertex(CVertex(x, y, CVertex::eLine)); }
void CDashConverter::Move(double x, double y) { m_output.AddVertex(CVertex(x, y, CVertex::eMove)); }

// Takes the next segment. Answers 0 at the end of the source, 2 when a closed subpath ended
// inside a dash (the output is to be delivered), 1 otherwise.
int CDashConverter::NextSegment() {
    CVertex v;
    // A line with the close flag stands for two segments: its own, then the edge back to the
    // start, which is produced on the next call.
    if (m_bClosePending) {
        m_bClosePending = false;
        m_target = m_start;
        m_bClosing = true;
    } else {
        if (!m_pSource->GetVertex(v))
            return 0;
        m_bClosing = false;
        if (v.IsClosing())
            m_bClosePending = true;
        const int kind = v.GetKind();
        if (kind == CVertex::eMove) {
            m_bPenDown = false;
            m_bContinuous = true;
            m_current = m_start = CPoint(v.x, v.y);
            m_nIndex = m_nStartIndex;
            m_dRemaining = m_dStartRemaining;
            m_nSubpathFirst = m_output.GetCount();
            return 1;
        }
        if (kind != CVertex::eLine)
            return 1;
        m_target = CPoint(v.x, v.y);
    }
    const double dx = m_target.x - m_current.x, dy = m_target.y - m_current.y;
    const double len = std::sqrt(dx * dx + dy * dy);
    if (!std::isfinite(len)) {
        // Non-finite geometry is passed on as it is; the rasterizer refuses the whole path.
        if (!m_bPenDown)
            Move(m_current.x, m_current.y);
        Line(m_target.x, m_target.y);
        m_bPenDown = true;
        m_current = m_target;
        return 1;
    }
    if (len < kEpsilon) {
        if (m_bClosing && m_bPenDown) {
            EndClosedInDash();
            return 2;
        }
        return 1;
    }
    m_direction = CPoint(dx / len, dy / len);
    m_dSegmentRemaining = len;
    m_dTail = 0;
    if (m_bHasBox) {
        // The distances along the segment where it enters and leaves the box.
        double t0 = 0, t1 = len;
        const double start[2] = {m_current.x, m_current.y}, dir[2] = {m_direction.x, m_direction.y};
        const double lo[2] = {m_box.x1, m_box.y1}, hi[2] = {m_box.x2, m_box.y2};
        // For a segment from x = -10 to 30 and a box from 0 to 20 this gives t0 = 10 and t1 = 30:
        // 10 units are skipped at once, 20 are dashed and the last 10 become the tail that Produce
        // skips. A segment parallel to an axis and outside the box gets t1 = -1 and is skipped
        // whole.
        for (int axis = 0; axis < 2 && t0 <= t1; ++axis) {
            if (std::fabs(dir[axis]) < kEpsilon) {
                if (start[axis] < lo[axis] || start[axis] > hi[axis])
                    t1 = -1;
                continue;
            }
            double a = (lo[axis] - start[axis]) / dir[axis], b = (hi[axis] - start[axis]) / dir[axis];
            if (a > b)
                std::swap(a, b);
            t0 = std::max(t0, a);
            t1 = std::min(t1, b);
        }
        if (t0 > t1) {
            Skip(len);
            m_dSegmentRemaining = 0;
            m_current = m_target;
            return 1;
        }
        if (t0 > 0)
            Skip(t0);
        m_dTail = len - t1;
    }
    return 1;
}

bool CDashConverter::Produce() {
    for (;;) {
        if (m_dSegmentRemaining < kEpsilon) {
            const int next = NextSegment();
            if (next == 0)
                return m_output.GetCount() > 0;
            if (next == 2)
                return true; // a zero-length closing segment ended the subpath inside a dash
            continue;
        }
        // Steps are limited along with dashes, as gaps and corners take steps without starting a
        // dash. The current segment is finished as a line and ProduceSolid handles what follows;
        // m_bInSubpath tells it whether this subpath still has edges to come.
        if (m_nDashes >= kMaxDashesPerPath || ++m_nSteps > 4LL * kMaxDashesPerPath) {
            BSE_TRACE("D", "Renderer", "Dash limit of %d dashes reached: rest of the path drawn solid",
                      kMaxDashesPerPath);
            if (!m_bPenDown)
                Move(m_current.x, m_current.y);
            Line(m_target.x, m_target.y);
            m_current = m_target;
            m_dSegmentRemaining = 0;
            m_bSolid = true;
            m_bInSubpath = !m_bClosing;
            return true;
        }
        if (m_dTail > 0 && m_dSegmentRemaining - m_dTail < kEpsilon) {
            // The rest of the segment lies outside the visible box.
            Skip(m_dSegmentRemaining);
            m_dSegmentRemaining = 0;
            m_current = m_target;
            continue;
        }
        const bool on = (m_nIndex & 1) == 0;
        double step = std::min(m_dSegmentRemaining - m_dTail, m_dRemaining);
        // A zero-length dash is drawn with the minimum length. m_dRemaining turns negative by that
        // amount and the following gap gets shorter: with a minimum of 1 and a gap of 5, 4 remain.
        if (on && step < kEpsilon)
            step = m_dMinDash;
        const CPoint before = m_current;
        m_dSegmentRemaining -= step;
        m_dRemaining -= step;
        m_current.x += step * m_direction.x;
        m_current.y += step * m_direction.y;
        if (!on) {
            m_bPenDown = false;
            m_bContinuous = false;
        } else {
            if (!m_bPenDown) {
                Move(before.x, before.y);
                ++m_nDashes;
            }
            if (m_bClosing && m_dSegmentRemaining < kEpsilon) {
                EndClosedInDash();
                return true;
            }
            // The pen stays down at the end of a segment, so a dash bends round a corner as one
            // piece.
            Line(m_current.x, m_current.y);
            m_bPenDown = true;
        }
        if (m_dRemaining < kEpsilon) {
            m_nIndex = (m_nIndex + 1) % m_nEntries;
            m_dRemaining += m_dash[m_nIndex];
        }
    }
}

void CDashConverter::EndClosedInDash() {
    m_bPenDown = false;
    m_dSegmentRemaining = 0;
    const int count = m_output.GetCount();
    if (count <= m_nSubpathFirst)
        return;
    const CVertex* v = m_output.GetData();
    if (m_bContinuous) {
        m_output.ClosePath(); // the whole subpath was one dash
        return;
    }
    if (!Near(v[count - 1].x, v[count - 1].y, m_current.x, m_current.y))
        Line(m_current.x, m_current.y);
    const int first = m_nSubpathFirst;
    // Adding a vertex may move the array, so the pointer is fetched again.
    v = m_output.GetData();
    const int n = m_output.GetCount();
    if (v[first].GetKind() != CVertex::eMove || !Near(v[first].x, v[first].y, m_start.x, m_start.y))
        return;
    int end = first + 1;
    while (end < n && v[end].GetKind() != CVertex::eMove)
        ++end;
    if (end >= n)
        return; // the first dash is also the last
    // The first dash began at the subpath start: it continues the last dash through the start
    // corner, so the whole of it moves behind the last one.
    BSE::CBasicArray<CVertex> all(m_output.GetVertices());
    m_output.Clear();
    for (int i = 0; i < first; ++i)
        m_output.AddVertex(all[i]);
    for (int i = end; i < n; ++i)
        m_output.AddVertex(all[i]);
    // Dashes start-1, 2-3 and 4-start come out as 2-3 and 4-start-1. Copying from first + 1 leaves
    // out the move, so the two dashes become one line that passes through the start corner.
    for (int i = first + 1; i < end; ++i)
        m_output.AddVertex(all[i]);
}

bool CDashConverter::ProduceSolid() {
    if (m_bInSubpath && m_bClosePending) {
        m_bClosePending = false;
        m_bInSubpath = false;
        Line(m_start.x, m_start.y);
        return true;
    }
    CVertex v;
    if (!m_pSource->GetVertex(v))
        return false;
    if (m_bInSubpath) {
        if (v.GetKind() == CVertex::eMove) {
            m_bInSubpath = false;
        } else if (v.IsClosing()) {
            // The contour being drawn may have begun at a later dash's move, and a close flag
            // would lead back there instead of to the subpath's start, so an explicit line
            // replaces it. Later subpaths pass with their flags unchanged.
            v.flags &= ~CVertex::eClose;
            m_output.AddVertex(v);
            Line(m_start.x, m_start.y);
            m_bInSubpath = false;
            return true;
        }
    }
    m_output.AddVertex(v);
    return true;
}

} // namespace REN
