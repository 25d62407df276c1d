/*
 * Turns paths into plain line figures for filling. Sources form a chain that is pulled one vertex
 * at a time: the transformer maps whatever its source hands over, and the curve converter passes
 * moves and lines through but expands a curve into a buffered stream, which later calls drain
 * before the source is asked again. Rewinding the head of a chain passes the call down and drops a
 * half-delivered curve. The post-processors instead do their whole work in the constructor and
 * keep the result, as a replayable stream or as one stream per subpath.
 */
#include "render/engine/pathstream.h"

#include <cmath>

#include "base/trace.h"

namespace REN {

using BSE::CPoint;
using BSE::CVertex;

namespace {

// The fixed flatness: a piece is flat when its control points lie within 0.1 of its chord.
constexpr double kFlatness = 0.009999999999999998;
// An absolute tolerance, used both for coordinate differences and for cross products, which grow
// with the chord's length.
constexpr double kEpsilon = 1e-15;

// Compares each axis on its own. Neighbouring doubles beyond 8 in size lie more than 1e-15 apart,
// so for such coordinates this is plain equality.
bool Near(const CVertex& a, const CVertex& b) {
    return std::fabs(a.x - b.x) <= kEpsilon && std::fabs(a.y - b.y) <= kEpsilon;
}

// Stays squared so that it can be compared with kFlatness, itself the square of 0.1, without a
// root.
double Dist2(double x1, double y1, double x2, double y2) {
    const double dx = x2 - x1, dy = y2 - y1;
    return dx * dx + dy * dy;
}

bool Finite(const CVertex& v) { return std::isfinite(v.x) && std::isfinite(v.y); }

// Adds a flattened point as a line unless it repeats the stream's last point.
void AddPoint(CPathStream& stream, double x, double y) {
    const int n = stream.GetCount();
    if (n > 1) { // the segment's own move is always followed by a line
        // Convert adds the end point once more after subdividing, which may already have produced
        // it; the exact comparison drops that repeat.
        const CVertex& last = stream.GetData()[n - 1];
        if (last.x == x && last.y == y)
            return;
    }
    stream.AddVertex(CVertex(x, y, CVertex::eLine));
}

} // namespace

// An empty path counts as finite. The rasterizer asks this before it converts coordinates to
// integers, where NaN or infinity has no defined result.
bool IsFinitePath(const BSE::CPath& path) {
    const CVertex* v = path.GetData();
    for (int i = 0, n = path.GetCount(); i < n; ++i)
        if (!Finite(v[i]))
            return false;
    return true;
}

// ---------------------------------------------------------------------------------------------
// Path stream and transformer

CPathStream::CPathStream(IVertexSource& source) { Append(source); }

bool CPathStream::GetVertex(CVertex& vertex) {
    if (m_nCursor >= GetCount())
        return false;
    vertex = GetData()[m_nCursor++];
    return true;
}

// Hides the base method of the same name: a cursor left beyond the new count would make a refilled
// stream skip its first vertices.
void CPathStream::Clear() {
    m_nCursor = 0;
    BSE::CPath::Clear();
}

void CPathStream::Assign(IVertexSource* source) {
    if (source == this)
        return;
    // Another stream is copied straight from its buffer, so its read cursor stays where it was; a
    // source that goes through Append is left at its end.
    if (auto* stream = dynamic_cast<CPathStream*>(source)) {
        static_cast<BSE::CPath&>(*this) = static_cast<const BSE::CPath&>(*stream);
        m_nCursor = 0;
        return;
    }
    Clear();
    if (source)
        Append(*source);
}

// The source must not be this stream: each vertex read would append another and the loop would not
// end.
void CPathStream::Append(IVertexSource& source) {
    source.Rewind();
    CVertex v;
    while (source.GetVertex(v))
        AddVertex(v);
}

bool CVertexTransformer::GetVertex(CVertex& vertex) {
    if (!m_pSource || !m_pSource->GetVertex(vertex))
        return false;
    // Only the coordinates change, so kind and close bit survive. Control points are mapped like
    // any other vertex, which is enough because an affine map of a Bézier curve is the curve of
    // the mapped points; the transformer can therefore stand before the curve converter.
    m_matrix.TransformPoint(vertex.x, vertex.y);
    return true;
}

// ---------------------------------------------------------------------------------------------
// Curve flattening

void CBezier2Converter::Convert(const CVertex& p1, const CVertex& p2, const CVertex& p3) {
    m_stream.Clear();
    m_stream.AddVertex(CVertex(p1.x, p1.y, CVertex::eMove));
    // With a NaN the flatness tests below come out false, so subdivision would run to the depth
    // limit in each branch; such a segment becomes a single line to its end instead.
    if (Finite(p1) && Finite(p2) && Finite(p3))
        Subdivide(p1.x, p1.y, p2.x, p2.y, p3.x, p3.y, 0);
    AddPoint(m_stream, p3.x, p3.y);
    // Flattened points carry no flags, so the close bit of the segment's end is put back on the
    // last point.
    if (p3.IsClosing())
        m_stream.ClosePath();
    m_stream.Rewind();
}

// Splits at the curve's midpoint, recursing into the first half and looping on the second, so
// points are appended in path order. A flat piece adds one point from its middle and not its end;
// the end of the whole curve comes from Convert.
void CBezier2Converter::Subdivide(double x1, double y1, double x2, double y2, double x3, double y3,
                                  int depth) {
    for (;;) {
        const double x12 = (x1 + x2) / 2, y12 = (y1 + y2) / 2;
        const double x23 = (x2 + x3) / 2, y23 = (y2 + y3) / 2;
        const double x123 = (x12 + x23) / 2, y123 = (y12 + y23) / 2;
        if (depth >= kMaxFlattenDepth) {
            AddPoint(m_stream, x3, y3);
            return;
        }
        const double dx = x3 - x1, dy = y3 - y1;
        // The cross product is the control point's distance from the chord times the chord's
        // length, so squaring both sides avoids a root and a division. For a chord from (0,0) to
        // (10,0) and a control point (5,0.05), d is 0.5 and 0.25 is below about 1: flat, and
        // (5,0.025) is added.
        const double d = std::fabs((x2 - x3) * dy - (y2 - y3) * dx);
        if (d > kEpsilon) {
            if (d * d <= kFlatness * (dx * dx + dy * dy)) {
                AddPoint(m_stream, x123, y123);
                return;
            }
        } else {
            // Coinciding ends make the cross product zero wherever the control point lies, so that
            // case is decided by the control point's distance from the start.
            const double k = dx * dx + dy * dy;
            double test;
            if (k == 0) {
                test = Dist2(x1, y1, x2, y2);
            } else {
                const double t = ((x2 - x1) * dx + (y2 - y1) * dy) / k;
                // A control point on the chord between its ends makes the piece a straight run,
                // which the next point added covers. Beyond an end the curve overshoots and turns
                // back, so it is split until the overshoot is small.
                if (t > 0 && t < 1)
                    return;
                if (t <= 0)
                    test = Dist2(x2, y2, x1, y1);
                else if (t >= 1)
                    test = Dist2(x2, y2, x3, y3);
                else
                    test = Dist2(x2, y2, x1 + t * dx, y1 + t * dy);
            }
            if (test < kFlatness) {
                AddPoint(m_stream, x2, y2);
                return;
            }
        }
        Subdivide(x1, y1, x12, y12, x123, y123, depth + 1);
        x1 = x123, y1 = y123, x2 = x23, y2 = y23;
        ++depth;
    }
}

void CBezier3Converter::Convert(const CVertex& p1, const CVertex& p2, const CVertex& p3,
                                const CVertex& p4) {
    m_stream.Clear();
    m_stream.AddVertex(CVertex(p1.x, p1.y, CVertex::eMove));
    if (Finite(p1) && Finite(p2) && Finite(p3) && Finite(p4))
        Subdivide(CPoint(p1.x, p1.y), CPoint(p2.x, p2.y), CPoint(p3.x, p3.y), CPoint(p4.x, p4.y), 0);
    AddPoint(m_stream, p4.x, p4.y);
    if (p4.IsClosing())
        m_stream.ClosePath();
    m_stream.Rewind();
}

namespace {

// The test value of a collinear control point: its squared distance to the chord's end it lies
// beyond, or to its projection; sets inside when it projects strictly between the ends.
double CollinearTest(const CPoint& p1, const CPoint& p, const CPoint& p4, double dx, double dy,
                     double k, bool& inside) {
    const double t = ((p.x - p1.x) * dx + (p.y - p1.y) * dy) / k;
    inside = t > 0 && t < 1;
    if (t <= 0)
        return Dist2(p.x, p.y, p1.x, p1.y);
    if (t >= 1)
        return Dist2(p.x, p.y, p4.x, p4.y);
    return Dist2(p.x, p.y, p1.x + t * dx, p1.y + t * dy);
}

CPoint Mid(const CPoint& a, const CPoint& b) { return CPoint((a.x + b.x) / 2, (a.y + b.y) / 2); }

} // namespace

// Works like the quadratic version with two control points, but recurses into both halves; the
// first half goes first to keep the points in path order.
void CBezier3Converter::Subdivide(const CPoint& p1, const CPoint& p2, const CPoint& p3,
                                  const CPoint& p4, int depth) {
    const CPoint p12 = Mid(p1, p2), p23 = Mid(p2, p3), p34 = Mid(p3, p4);
    const CPoint p123 = Mid(p12, p23), p234 = Mid(p23, p34), p1234 = Mid(p123, p234);
    if (depth >= kMaxFlattenDepth) {
        AddPoint(m_stream, p4.x, p4.y);
        return;
    }
    const double dx = p4.x - p1.x, dy = p4.y - p1.y;
    const double d2 = std::fabs((p2.x - p4.x) * dy - (p2.y - p4.y) * dx);
    const double d3 = std::fabs((p3.x - p4.x) * dy - (p3.y - p4.y) * dx);
    const double k = dx * dx + dy * dy;
    const bool b2 = d2 > kEpsilon, b3 = d3 > kEpsilon;
    // Both control points lie on the chord's line, or the ends coincide, which also makes both
    // cross products zero. Distances along the line then decide, since the distance from it says
    // nothing about an overshoot.
    if (!b2 && !b3) {
        double t2, t3;
        if (k == 0) {
            t2 = Dist2(p1.x, p1.y, p2.x, p2.y);
            t3 = Dist2(p4.x, p4.y, p3.x, p3.y);
        } else {
            bool in2, in3;
            t2 = CollinearTest(p1, p2, p4, dx, dy, k, in2);
            t3 = CollinearTest(p1, p3, p4, dx, dy, k, in3);
            if (in2 && in3)
                return;
        }
        // The larger of the two distances has to pass the test, and the control point it belongs
        // to is the one added.
        if (t3 < t2) {
            if (t2 < kFlatness) {
                AddPoint(m_stream, p2.x, p2.y);
                return;
            }
        } else if (t3 < kFlatness) {
            AddPoint(m_stream, p3.x, p3.y);
            return;
        }
    } else {
        // The two offsets are summed, which is stricter than testing each alone. With a chord of
        // length 10 and offsets of 0.04 and 0.05, d is 0.4 + 0.5 and 0.81 is below about 1: flat.
        // A control point on the chord's line is left out of the sum.
        const double d = b2 && b3 ? d2 + d3 : (b2 ? d2 : d3);
        if (d * d <= kFlatness * k) {
            AddPoint(m_stream, p23.x, p23.y);
            return;
        }
    }
    Subdivide(p1, p12, p123, p1234, depth + 1);
    Subdivide(p1234, p234, p34, p4, depth + 1);
}

void CCurveConverter::Rewind() {
    // The current point, from which the next curve starts; a path that opens with a curve starts
    // it at the origin.
    m_last = CVertex(0, 0, CVertex::eMove);
    m_quadratic.Rewind();
    m_cubic.Rewind();
    m_nDelivered = 0;
    m_bOverBudget = false;
    if (m_pSource)
        m_pSource->Rewind();
}

bool CCurveConverter::Deliver(CVertex& vertex, IVertexSource& from) {
    if (!from.GetVertex(vertex))
        return false;
    m_last = vertex;
    return true;
}

// At most one converter holds undelivered points, because a new curve is only read once both are
// drained. A source that ends in the middle of a curve ends the sequence here, and the incomplete
// curve is dropped.
bool CCurveConverter::GetVertex(CVertex& vertex) {
    if (!m_pSource)
        return false;
    if (m_quadratic.HasMore())
        return Deliver(vertex, m_quadratic);
    if (m_cubic.HasMore())
        return Deliver(vertex, m_cubic);
    CVertex v;
    if (!m_pSource->GetVertex(v))
        return false;
    const int kind = v.GetKind();
    if (kind != CVertex::eQuadratic && kind != CVertex::eCubic) {
        m_last = v;
        vertex = v;
        return true;
    }
    CVertex c2, end;
    if (!m_pSource->GetVertex(end))
        return false;
    if (kind == CVertex::eCubic) {
        c2 = end;
        if (!m_pSource->GetVertex(end))
            return false;
    }
    if (m_bOverBudget) {
        // Keeps the close bit, so the subpath still closes although its curve is now one line.
        vertex = CVertex(end.x, end.y, static_cast<unsigned char>(CVertex::eLine | (end.flags & CVertex::eClose)));
        m_last = vertex;
        return true;
    }
    IVertexSource* converter;
    int count;
    if (kind == CVertex::eQuadratic) {
        m_quadratic.Convert(m_last, v, end);
        converter = &m_quadratic;
        count = m_quadratic.GetCount();
    } else {
        m_cubic.Convert(m_last, v, c2, end);
        converter = &m_cubic;
        count = m_cubic.GetCount();
    }
    // Counted after the conversion, so the curve that crosses the limit is still delivered in full
    // and only later ones become lines. The flag holds until Rewind.
    m_nDelivered += count;
    if (m_nDelivered > kMaxFlattenedVertices) {
        m_bOverBudget = true;
        BSE_TRACE("D", "Renderer", "Curve flattening limit of %d vertices reached: further curves drawn as lines",
                  kMaxFlattenedVertices);
    }
    CVertex move;
    converter->GetVertex(move); // the segment's start, delivered before
    // Cannot run dry: Convert leaves at least one line after the move, even for a curve whose
    // points all coincide.
    return Deliver(vertex, *converter);
}

// ---------------------------------------------------------------------------------------------
// Post-processors

CFillPath::CFillPath(const BSE::CPath& path) {
    int n = path.GetCount();
    const CVertex* v = path.GetData();
    // Moves at the end would otherwise start a subpath without any lines.
    while (n > 0 && v[n - 1].GetKind() == CVertex::eMove)
        --n;
    for (int i = 0; i < n; ++i) {
        // A new move closes the subpath before it, so move, line, line, move, line comes out as
        // two closed figures. The rasterizer relies on this, as it closes only the last open
        // subpath itself.
        if (v[i].GetKind() == CVertex::eMove && GetCount() > 0)
            ClosePath();
        AddVertex(v[i]);
    }
    ClosePath();
}

// Paths of more than five vertices, and short ones that enclose an area, stay as copied. A lone
// vertex leaves the stream empty.
CInflatePath::CInflatePath(IVertexSource& source, double a) {
    Append(source);
    const int n = GetCount();
    if (n == 1) {
        Clear();
        return;
    }
    if (n < 2 || n > 5)
        return;
    // A working copy, because emit clears this stream before it adds the new corners.
    BSE::CBasicArray<CVertex> v(GetVertices());
    auto isLine = [&](int i) { return v[i].GetKind() == CVertex::eLine; };
    auto isPlainLine = [&](int i) { return v[i].flags == CVertex::eLine; };
    auto emit = [&](int count) {
        Clear();
        for (int i = 0; i < count; ++i) {
            CVertex w = v[i];
            w.flags = i == 0 ? CVertex::eMove : CVertex::eLine;
            if (i == count - 1)
                w.flags |= CVertex::eClose;
            AddVertex(w);
        }
    };
    if (n <= 3) {
        if (!isLine(1))
            return;
        // A third vertex is dropped when it returns to the start or is a trailing move (a
        // segment with a dangling move); a genuine triangle stays.
        if (n == 3 && !((isLine(2) && Near(v[2], v[0])) || v[2].GetKind() == CVertex::eMove))
            return;
        const CVertex p0 = v[0], p1 = v[1];
        const double dx = p1.x - p0.x, dy = p1.y - p0.y;
        const double len = std::sqrt(dx * dx + dy * dy);
        v.SetSize(4);
        if (len < kEpsilon) {
            v[0] = CVertex(p0.x - a, p0.y - a, 0);
            v[1] = CVertex(p1.x + a, p1.y - a, 0);
            v[2] = CVertex(p0.x + a, p0.y + a, 0);
            v[3] = CVertex(p0.x - a, p0.y + a, 0);
        } else {
            // The normal scaled to length a: the segment is widened on both sides. For (0,0) to
            // (10,0) and a = 0.5 the corners are (0,-0.5), (10,-0.5), (10,0.5) and (0,0.5). A
            // segment without length becomes a square with side 2a above, which also avoids
            // dividing by zero.
            const double nx = -dy * a / len, ny = dx * a / len;
            v[0] = CVertex(p0.x - nx, p0.y - ny, 0);
            v[1] = CVertex(p1.x - nx, p1.y - ny, 0);
            v[2] = CVertex(p1.x + nx, p1.y + ny, 0);
            v[3] = CVertex(p0.x + nx, p0.y + ny, 0);
        }
        emit(4);
        return;
    }
    if (!isPlainLine(1) || !isPlainLine(2) || !isLine(3))
        return;
    if (n == 5 && isLine(4) && !Near(v[4], v[0]))
        return;
    if (Near(v[3], v[0]) && Near(v[2], v[1])) {
        // there and back as given
    } else if (Near(v[1], v[0]) && Near(v[3], v[2])) {
        // Turns the order P, P, Q, Q into P, Q, Q, P, so one construction below serves both.
        const CVertex t = v[1];
        v[1].x = v[3].x, v[1].y = v[3].y;
        v[3].x = t.x, v[3].y = t.y;
    } else {
        return;
    }
    const double x0 = v[0].x, y0 = v[0].y;
    const double dx = v[1].x - x0, dy = v[1].y - y0;
    const double len = std::sqrt(dx * dx + dy * dy);
    if (len > kEpsilon) {
        // Here the way back is shifted by a to one side only, so the figure is a wide and not 2a
        // as for a plain segment. A fifth vertex is dropped by emit.
        const double nx = -dy * a / len, ny = dx * a / len;
        v[2].x = v[1].x + nx, v[2].y = v[1].y + ny;
        v[3].x = x0 + nx, v[3].y = y0 + ny;
    } else {
        v[1].x = x0 + a, v[1].y = y0;
        v[2].x = x0 + a, v[2].y = y0 + a;
        v[3].x = x0, v[3].y = y0 + a;
    }
    emit(4);
}

// A stream is handed to the list when the next move arrives or the source ends. Vertices before a
// first move form a subpath too, and two moves in a row yield one that holds a single move.
CSubPaths::CSubPaths(IVertexSource& source) {
    source.Rewind();
    CPathStream* current = nullptr;
    CVertex v;
    while (source.GetVertex(v)) {
        if (v.GetKind() == CVertex::eMove && current) {
            m_streams.Add(current);
            current = nullptr;
        }
        if (!current)
            current = new CPathStream();
        current->AddVertex(v);
    }
    if (current)
        m_streams.Add(current);
}

CSubPaths::~CSubPaths() {
    for (CPathStream* p : m_streams)
        delete p;
}

} // namespace REN
