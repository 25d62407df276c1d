// The winding-preserving rectangle clipper: chains inside, excursions outside counted in
// octants, the resolution passes over pairs of excursions, and the walks along the boundary.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "base/trace.h"
#include "render/engine/clip.h"

namespace REN {

using BSE::CPoint;
using BSE::CVertex;

namespace {

// The octant of each outcode (1 left, 2 right, 4 bottom, 8 top, and their corners); -1 inside.
int OctantOf(int code) {
    switch (code) {
    case 5:
        return 0;
    case 4:
        return 1;
    case 6:
        return 2;
    case 2:
        return 3;
    case 10:
        return 4;
    case 8:
        return 5;
    case 9:
        return 6;
    case 1:
        return 7;
    default:
        return -1;
    }
}

int Mod8(int v) {
    return ((v % 8) + 8) % 8;
}

double Mod4(double v) {
    v = std::fmod(v, 4.0);
    return v < 0 ? v + 4 : v;
}

// The octant step from one region to another along a piece that stays outside: the shorter
// way, counter-clockwise positive; opposite regions take the sign from the side the piece
// passes (ccwSide: the rectangle lies to its left).
int Step(int from, int to, bool ccwSide) {
    const int d = Mod8(to - from);
    if (d == 4)
        return ccwSide ? 4 : -4;
    return d > 4 ? d - 8 : d;
}

// Even-odd keeps only the parity of full turns: two full turns less change no parity.
int ReduceEvenOdd(int count) {
    return count - 16 * (count / 16);
}

} // namespace

CRectClipper::CRectClipper(double x1, double y1, double x2, double y2, bool evenOdd)
    : m_x1(std::min(x1, x2)), m_y1(std::min(y1, y2)), m_x2(std::max(x1, x2)), m_y2(std::max(y1, y2)),
      m_bEvenOdd(evenOdd) {}

int CRectClipper::Outcode(double x, double y) const {
    int code = x <= m_x1 ? 1 : x >= m_x2 ? 2 : 0;
    if (y <= m_y1)
        code |= 4;
    else if (y >= m_y2)
        code |= 8;
    return code;
}

CRectClipper::SEnd CRectClipper::Position(const CPoint& p) const {
    SEnd e;
    e.octant = OctantOf(Outcode(p.x, p.y));
    const double w = m_x2 - m_x1, h = m_y2 - m_y1;
    switch (e.octant) {
    case 1:
        e.s = std::clamp((p.x - m_x1) / w, 0.0, 1.0);
        break;
    case 3:
        e.s = 1 + std::clamp((p.y - m_y1) / h, 0.0, 1.0);
        break;
    case 5:
        e.s = 2 + std::clamp((m_x2 - p.x) / w, 0.0, 1.0);
        break;
    case 7:
        e.s = 3 + std::clamp((m_y2 - p.y) / h, 0.0, 1.0);
        break;
    default:
        e.s = e.octant / 2;
        break; // a corner (the point lies on the boundary)
    }
    if (e.s >= 4)
        e.s = 0;
    return e;
}

// The point at parameter t of segment a-b, laid exactly on the boundary line of its edge (0
// bottom, 1 right, 2 top, 3 left) and within the rectangle's extent along it.
CPoint CRectClipper::Crossing(const CPoint& a, const CPoint& b, double t, int edge) const {
    t = std::clamp(t, 0.0, 1.0);
    CPoint p(a.x + t * (b.x - a.x), a.y + t * (b.y - a.y));
    p.x = std::clamp(p.x, m_x1, m_x2);
    p.y = std::clamp(p.y, m_y1, m_y2);
    switch (edge) {
    case 0:
        p.y = m_y1;
        break;
    case 1:
        p.x = m_x2;
        break;
    case 2:
        p.y = m_y2;
        break;
    default:
        p.x = m_x1;
        break;
    }
    return p;
}

void CRectClipper::Clip(const BSE::CPath& subject, BSE::CPath& output) {
    output.Clear();
    m_points.clear();
    m_chains.clear();
    m_excursions.clear();
    m_insidePolygons.clear();
    m_nPasses = 0;
    m_bUsedClipper = false;
    // A rectangle without area keeps nothing.
    if (!(m_x1 < m_x2 && m_y1 < m_y2) || !std::isfinite(m_x2 - m_x1) || !std::isfinite(m_y2 - m_y1))
        return;
    if (!IsFinitePath(subject)) {
        BSE_TRACE("D", "Renderer", "Path with a non-finite coordinate ignored");
        return;
    }
    const CVertex* v = subject.GetData();
    const int n = subject.GetCount();
    int start = 0;
    for (int i = 0; i < n; ++i) {
        if (v[i].GetKind() == CVertex::eMove && i > start) {
            ClipSubpath(v + start, i - start);
            start = i;
        }
        if (v[i].IsClosing()) {
            ClipSubpath(v + start, i + 1 - start);
            start = i + 1;
        }
    }
    if (start < n)
        ClipSubpath(v + start, n - start);
    if (m_bEvenOdd)
        for (SExcursion& e : m_excursions)
            e.count = ReduceEvenOdd(e.count);
    const std::vector<SExcursion> unresolved = m_excursions;
    const std::vector<SChain> links = m_chains;
    if (Resolve()) {
        Emit(output, false);
        return;
    }
    // Beyond the limits: Clipper intersects the subject, its excursions routed around a larger
    // rectangle (so that the coordinates stay near the rectangle's), with the rectangle.
    m_excursions = unresolved;
    m_chains = links;
    BSE::CPath routed, rectangle;
    Emit(routed, true);
    if (routed.GetCount() > kMaxRectClipClipperVertices) {
        BSE_TRACE("D", "Renderer",
                  "Rectangle clipping limit reached after %d passes: %d vertices walked unresolved",
                  m_nPasses, routed.GetCount());
        Emit(output, false);
        return;
    }
    BSE_TRACE("D", "Renderer", "Rectangle clipping limit reached after %d passes: intersected by Clipper",
              m_nPasses);
    m_bUsedClipper = true;
    rectangle.AddRectangle(BSE::CRect(m_x1, m_y1, m_x2, m_y2));
    if (!ClipperIntersection(routed, m_bEvenOdd, rectangle, false, 0, output))
        Emit(output, false); // the unresolved walks: also exact, only less tidy
}

void CRectClipper::ClipSubpath(const CVertex* v, int n) {
    // A subpath whose first or second vertex closes it has no area.
    if (n < 3 || v[0].IsClosing() || v[1].IsClosing())
        return;
    int first = -1;
    for (int i = 0; i < n && first < 0; ++i)
        if (Outcode(v[i].x, v[i].y) != 0)
            first = i;
    if (first < 0) { // never leaves: a closed polygon inside
        SChain c;
        c.first = static_cast<int>(m_points.size());
        for (int i = 0; i < n; ++i)
            m_points.emplace_back(v[i].x, v[i].y);
        c.last = static_cast<int>(m_points.size()) - 1;
        m_insidePolygons.push_back(static_cast<int>(m_chains.size()));
        m_chains.push_back(c);
        return;
    }
    const CPoint centre((m_x1 + m_x2) / 2, (m_y1 + m_y2) / 2);
    int count = 0, headCount = 0;
    int firstChain = -1, current = -1; // current: the excursion being walked (-1: the head)
    auto startChain = [&](const CPoint& entry) {
        const int c = static_cast<int>(m_chains.size());
        m_chains.emplace_back();
        m_chains[c].first = static_cast<int>(m_points.size());
        m_points.push_back(entry);
        SEnd end = Position(entry);
        end.chain = c;
        end.chainEnd = 0;
        if (current < 0) {
            headCount = count;
            firstChain = c;
        } else {
            SExcursion& e = m_excursions[current];
            e.count += count;
            e.end[1] = end;
            m_chains[c].excursion[0] = current;
            m_chains[c].excursionEnd[0] = 1;
        }
        count = 0;
    };
    auto endChain = [&](const CPoint& exit) {
        const int c = static_cast<int>(m_chains.size()) - 1;
        m_points.push_back(exit);
        m_chains[c].last = static_cast<int>(m_points.size()) - 1;
        current = static_cast<int>(m_excursions.size());
        m_excursions.emplace_back();
        SEnd end = Position(exit);
        end.chain = c;
        end.chainEnd = 1;
        m_excursions[current].end[0] = end;
        m_chains[c].excursion[1] = current;
        m_chains[c].excursionEnd[1] = 0;
        count = 0;
    };
    for (int k = 0; k < n; ++k) {
        const CVertex& va = v[(first + k) % n];
        const CVertex& vb = v[(first + k + 1) % n];
        const CPoint a(va.x, va.y), b(vb.x, vb.y);
        if (a.x == b.x && a.y == b.y)
            continue;
        const int ca = Outcode(a.x, a.y), cb = Outcode(b.x, b.y);
        if (ca == 0 && cb == 0) {
            m_points.push_back(b);
            continue;
        }
        if (ca & cb) { // outside on one side
            count += Step(OctantOf(ca), OctantOf(cb), true);
            continue;
        }
        // The parameters where the segment enters and leaves the closed rectangle, and the
        // edges there.
        const double dx = b.x - a.x, dy = b.y - a.y;
        const double p[4] = {-dy, dx, dy, -dx};
        const double q[4] = {a.y - m_y1, m_x2 - a.x, m_y2 - a.y, a.x - m_x1};
        double t0 = -HUGE_VAL, t1 = HUGE_VAL;
        int edge0 = 3, edge1 = 1;
        bool miss = false;
        for (int i = 0; i < 4; ++i) {
            if (p[i] == 0) {
                miss = miss || q[i] < 0;
                continue;
            }
            const double t = q[i] / p[i];
            if (p[i] < 0 && t > t0)
                t0 = t, edge0 = i;
            else if (p[i] > 0 && t < t1)
                t1 = t, edge1 = i;
        }
        t0 = std::max(t0, 0.0);
        t1 = std::min(t1, 1.0);
        if (ca != 0 && cb == 0) { // entering
            const CPoint entry = Crossing(a, b, t0, edge0);
            count += Step(OctantOf(ca), OctantOf(Outcode(entry.x, entry.y)), true);
            startChain(entry);
            m_points.push_back(b);
            continue;
        }
        if (ca == 0) { // leaving
            const CPoint exit = Crossing(a, b, t1, edge1);
            endChain(exit);
            count += Step(OctantOf(Outcode(exit.x, exit.y)), OctantOf(cb), true);
            continue;
        }
        const double tm = (t0 + t1) / 2;
        if (!miss && t0 < t1 && Outcode(a.x + tm * dx, a.y + tm * dy) == 0) { // crossing
            const CPoint entry = Crossing(a, b, t0, edge0), exit = Crossing(a, b, t1, edge1);
            count += Step(OctantOf(ca), OctantOf(Outcode(entry.x, entry.y)), true);
            startChain(entry);
            endChain(exit);
            count += Step(OctantOf(Outcode(exit.x, exit.y)), OctantOf(cb), true);
            continue;
        }
        // Passing outside around the rectangle.
        const bool ccwSide = dx * (centre.y - a.y) - dy * (centre.x - a.x) > 0;
        count += Step(OctantOf(ca), OctantOf(cb), ccwSide);
    }
    if (firstChain < 0) { // only around the rectangle
        if (count != 0) {
            SExcursion e;
            e.count = count;
            m_excursions.push_back(e);
        }
        return;
    }
    // The last excursion joins the first: it ends at the first chain's entry.
    SExcursion& e = m_excursions[current];
    e.count += count + headCount;
    e.end[1] = Position(m_points[m_chains[firstChain].first]);
    e.end[1].chain = firstChain;
    e.end[1].chainEnd = 0;
    m_chains[firstChain].excursion[0] = current;
    m_chains[firstChain].excursionEnd[0] = 1;
}

// ---------------------------------------------------------------------------------------------
// Resolution

bool CRectClipper::Ccw(const SExcursion& e) const {
    if (e.count != 0)
        return e.count > 0;
    return e.HasChain() && e.end[1].s > e.end[0].s;
}

// The stretch of boundary the excursion's walk covers, in units of s: from the exit to the
// entry plus one turn for every 8 octants the count exceeds the octants between them.
double CRectClipper::Travel(const SExcursion& e) const {
    const int between = e.end[1].octant - e.end[0].octant;
    return e.end[1].s - e.end[0].s + 4 * ((e.count - between) / 8);
}

// Strictly inside the stretch the walk covers (all of the boundary once it covers a turn);
// every position for an excursion without chains that winds around.
bool CRectClipper::InArc(const SExcursion& e, const SEnd& p) const {
    if (!e.HasChain())
        return e.count != 0;
    const double travel = Travel(e);
    if (std::fabs(travel) >= 4)
        return true;
    const double u = travel > 0 ? Mod4(p.s - e.end[0].s) : Mod4(e.end[0].s - p.s);
    return u > 0 && u < std::fabs(travel);
}

// The edges met from the exit's edge to the entry's in the excursion's direction, one bit each.
int CRectClipper::ArcEdges(const SExcursion& e) const {
    if (!e.HasChain() || std::abs(e.count) > 6)
        return 15;
    const int from = static_cast<int>(e.end[0].s) & 3, to = static_cast<int>(e.end[1].s) & 3;
    const int step = Ccw(e) ? 1 : 3;
    int mask = 1 << from;
    for (int edge = from; edge != to; edge = (edge + step) & 3)
        mask |= 1 << ((edge + step) & 3);
    return mask;
}

// Swaps end endA of excursion a with end endB of excursion b, with the chains attached there,
// and changes each count by the octant distance between the two positions (subtracted for a
// counter-clockwise excursion, added otherwise).
void CRectClipper::Exchange(int a, int endA, int b, int endB, int distance) {
    SExcursion& ea = m_excursions[a];
    SExcursion& eb = m_excursions[b];
    ea.count += Ccw(ea) ? -distance : distance;
    eb.count += Ccw(eb) ? -distance : distance;
    std::swap(ea.end[endA], eb.end[endB]);
    SChain& ca = m_chains[ea.end[endA].chain];
    ca.excursion[ea.end[endA].chainEnd] = a;
    ca.excursionEnd[ea.end[endA].chainEnd] = endA;
    SChain& cb = m_chains[eb.end[endB].chain];
    cb.excursion[eb.end[endB].chainEnd] = b;
    cb.excursionEnd[eb.end[endB].chainEnd] = endB;
}

// One pair (a before b) of a pass. Under nonzero only excursions of opposite directions meet;
// pairs whose arcs share no edge are left alone. Otherwise a code of four bits says which ends
// of each lie inside the other's walk (1 and 2: a's exit and entry inside b's; 4 and 8: b's
// inside a's; both bits of a side when the other winds more than a turn or is a loop without
// chains). Overlapping walks with chains are reconnected: excursions of equal directions swap
// a's entry with b's exit, the others their exits; both keep their turn counts consistent with
// the new ends, so the sum of the walks, and with it every winding number inside, is kept (under
// even-odd its parity). A loop without chains goes into the other excursion. Anything changed
// asks for another pass.
void CRectClipper::ResolvePair(int a, int b, bool& changed) {
    SExcursion& A = m_excursions[a];
    SExcursion& B = m_excursions[b];
    const bool ccwA = Ccw(A), ccwB = Ccw(B);
    if (!m_bEvenOdd && ccwA == ccwB)
        return;
    if ((ArcEdges(A) & ArcEdges(B)) == 0)
        return;
    int code = 0;
    if (std::abs(B.count) > 8 || (B.count != 0 && !B.HasChain()))
        code |= 3;
    else if (A.HasChain())
        code |= (InArc(B, A.end[0]) ? 1 : 0) | (InArc(B, A.end[1]) ? 2 : 0);
    if (std::abs(A.count) >= 9)
        code |= 12;
    else if (B.HasChain())
        code |= (InArc(A, B.end[0]) ? 4 : 0) | (InArc(A, B.end[1]) ? 8 : 0);
    else if (A.count != 0)
        code |= 12;
    if (code == 0)
        return;
    changed = true;
    const bool chains = A.HasChain() && B.HasChain();
    if (!chains) {
        // A loop around the rectangle goes into the other excursion: two loops become one, a
        // loop and an excursion become the excursion walked that much further.
        SExcursion& into = A.HasChain() || !B.HasChain() ? A : B;
        SExcursion& loop = &into == &A ? B : A;
        into.count += loop.count;
        loop.count = 0;
        if (m_bEvenOdd)
            into.count = into.HasChain()        ? ReduceEvenOdd(into.count)
                         : (into.count / 8) % 2 ? (into.count > 0 ? 8 : -8)
                                                : 0;
        return;
    }
    // The octant distance from one position to another in a direction: on different octants
    // the octants between, on the same one 0 when the second lies strictly ahead, else 8.
    auto distance = [](const SEnd& from, const SEnd& to, bool ccw) {
        if (from.octant != to.octant)
            return ccw ? Mod8(to.octant - from.octant) : Mod8(from.octant - to.octant);
        return (ccw ? to.s > from.s : to.s < from.s) ? 0 : 8;
    };
    if (ccwA == ccwB) // first kind: A's entry with B's exit (chains then run backwards)
        Exchange(a, 1, b, 0, distance(B.end[0], A.end[1], ccwB));
    else // second kind: the two exits
        Exchange(a, 0, b, 0, distance(A.end[0], B.end[0], ccwA));
}

bool CRectClipper::Resolve() {
    std::vector<int> active;
    long long tests = 0;
    for (;;) {
        active.clear();
        for (int i = 0, n = static_cast<int>(m_excursions.size()); i < n; ++i)
            if (m_excursions[i].HasChain() || m_excursions[i].count != 0)
                active.push_back(i);
        const long long pairs = static_cast<long long>(active.size()) * (active.size() - 1) / 2;
        if (pairs == 0)
            return true;
        if (m_nPasses >= kMaxRectClipPasses || tests + pairs > kMaxRectClipPairTests)
            return false;
        ++m_nPasses;
        tests += pairs;
        bool changed = false;
        for (size_t i = 0; i < active.size(); ++i)
            for (size_t j = i + 1; j < active.size(); ++j)
                ResolvePair(active[i], active[j], changed);
        if (!changed)
            return true;
    }
}

// ---------------------------------------------------------------------------------------------
// Output

void CRectClipper::AddPoint(double x, double y) {
    if (m_out.empty() || m_out.back().x != x || m_out.back().y != y)
        m_out.emplace_back(x, y);
}

void CRectClipper::Flush(BSE::CPath& output) {
    while (m_out.size() > 1 && m_out.back().x == m_out.front().x && m_out.back().y == m_out.front().y)
        m_out.pop_back();
    if (m_out.size() >= 3) {
        output.MoveTo(m_out[0].x, m_out[0].y);
        for (size_t i = 1; i < m_out.size(); ++i)
            output.LineTo(m_out[i].x, m_out[i].y);
        output.ClosePath();
    }
    m_out.clear();
}

// From a position through the corners a count of octants passes (corner k: 0 (x1, y1), 1 (x2,
// y1), 2 (x2, y2), 3 (x1, y2)); the end point itself is added by the caller. Grown: on a
// rectangle larger by the rectangle's size on each side, reached from the position outwards.
void CRectClipper::Walk(int from, int count, bool grown) {
    const double mx = grown ? m_x2 - m_x1 : 0, my = grown ? m_y2 - m_y1 : 0;
    const double cx[4] = {m_x1 - mx, m_x2 + mx, m_x2 + mx, m_x1 - mx};
    const double cy[4] = {m_y1 - my, m_y1 - my, m_y2 + my, m_y2 + my};
    const int step = count > 0 ? 1 : -1;
    for (int k = from + step; k != from + count; k += step)
        if ((k & 1) == 0)
            AddPoint(cx[(k / 2) & 3], cy[(k / 2) & 3]);
}

void CRectClipper::Emit(BSE::CPath& output, bool grown) {
    const double mx = grown ? m_x2 - m_x1 : 0, my = grown ? m_y2 - m_y1 : 0;
    // The point outside a boundary position on the grown rectangle.
    auto outward = [&](const CPoint& p, int octant) {
        CPoint q = p;
        if (octant <= 2)
            q.y = m_y1 - my;
        if (octant >= 4 && octant <= 6)
            q.y = m_y2 + my;
        if (octant >= 2 && octant <= 4)
            q.x = m_x2 + mx;
        if (octant == 0 || octant >= 6)
            q.x = m_x1 - mx;
        return q;
    };
    auto pointOf = [this](const SEnd& e) -> const CPoint& {
        return m_points[e.chainEnd ? m_chains[e.chain].last : m_chains[e.chain].first];
    };
    const int n = static_cast<int>(m_excursions.size());
    std::vector<char> visited(n, 0);
    for (int x = 0; x < n; ++x) {
        const SExcursion& start = m_excursions[x];
        if (visited[x] || (start.count == 0 && !start.HasChain()))
            continue;
        visited[x] = 1;
        if (!start.HasChain()) {
            // The rectangle itself: once under even-odd, else as often as the loop winds.
            const int turns = m_bEvenOdd ? (start.count > 0 ? 8 : -8) : start.count;
            const double cx[4] = {m_x1 - mx, m_x2 + mx, m_x2 + mx, m_x1 - mx};
            const double cy[4] = {m_y1 - my, m_y1 - my, m_y2 + my, m_y2 + my};
            const int step = turns > 0 ? 1 : -1;
            for (int k = 0; k != turns / 2; k += step)
                AddPoint(cx[k & 3], cy[k & 3]);
            Flush(output);
            continue;
        }
        // Excursion, chain, excursion, ... until the walk is back at the first exit.
        int cur = x, from = 0;
        const CPoint& first = pointOf(start.end[0]);
        AddPoint(first.x, first.y);
        for (int guard = 0; guard <= n; ++guard) {
            const SExcursion& e = m_excursions[cur];
            visited[cur] = 1;
            const SEnd& a = e.end[from];
            const SEnd& b = e.end[1 - from];
            const SChain& c = m_chains[b.chain];
            const CPoint& pa = pointOf(a);
            const CPoint& pb = pointOf(b);
            if (grown) {
                const CPoint qa = outward(pa, a.octant);
                AddPoint(qa.x, qa.y);
            }
            const int count = from == 0 ? e.count : -e.count;
            if (count != 0)
                Walk(a.octant, count, grown);
            if (grown) {
                const CPoint qb = outward(pb, b.octant);
                AddPoint(qb.x, qb.y);
            }
            AddPoint(pb.x, pb.y);
            // Along the chain from this end to the other.
            if (b.chainEnd == 0)
                for (int i = c.first + 1; i <= c.last; ++i)
                    AddPoint(m_points[i].x, m_points[i].y);
            else
                for (int i = c.last - 1; i >= c.first; --i)
                    AddPoint(m_points[i].x, m_points[i].y);
            const int other = 1 - b.chainEnd;
            cur = c.excursion[other];
            from = c.excursionEnd[other];
            if (cur == x && from == 0)
                break;
        }
        Flush(output);
    }
    for (int c : m_insidePolygons) {
        for (int i = m_chains[c].first; i <= m_chains[c].last; ++i)
            AddPoint(m_points[i].x, m_points[i].y);
        Flush(output);
    }
}

} // namespace REN
