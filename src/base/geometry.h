// Points, rectangles, quadrilaterals, affine matrices and paths of vertices.
#pragma once

#include "base/array.h"

namespace BSE {

class CTransformMatrix;

struct CPoint {
    double x = 0;
    double y = 0;

    CPoint() = default;
    CPoint(double x_, double y_) : x(x_), y(y_) {}
};

// A rectangle (left, bottom, right, top). The four-value constructor normalises it.
struct CRect {
    double x1 = 0;
    double y1 = 0;
    double x2 = 0;
    double y2 = 0;

    CRect() = default;
    CRect(double x1_, double y1_, double x2_, double y2_) : x1(x1_), y1(y1_), x2(x2_), y2(y2_) {
        Normalize();
    }

    // Swaps x1 with x2 when x1 > x2 and y1 with y2 when y1 > y2.
    void Normalize();

    double GetWidth() const { return x2 - x1; }
    double GetHeight() const { return y2 - y1; }
};

// An affine matrix a b c d e f mapping (x, y) to (a·x + c·y + e, b·x + d·y + f).
class CTransformMatrix {
public:
    double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;

    CTransformMatrix() = default;
    CTransformMatrix(double a_, double b_, double c_, double d_, double e_, double f_)
        : a(a_), b(b_), c(c_), d(d_), e(e_), f(f_) {}

    // This matrix M becomes P × M: a point is mapped through P first, then through the old
    // M (as the "cm" operator concatenates).
    void Multiply(const CTransformMatrix& P);

    // Inverts in place when |a·d − b·c| > 1e-15. Otherwise leaves the matrix unchanged,
    // traces "Determinant to small" and answers false.
    bool Invert();

    bool IsIdentity() const;
    // |a·d − b·c| > 1e-15 and e + f is a number.
    bool IsRegular() const;
    // Maps the axes onto the axes (b and c below 1e-15 while a and d are not, or the reverse).
    bool IsRectilinear() const;

    void TransformPoint(double& x, double& y) const;
    void TransformPoint(CPoint& pt) const { TransformPoint(pt.x, pt.y); }
    // Points as x, y pairs; a count of 0 or less does nothing.
    void TransformPoints(double* xy, int count) const;
    void TransformPoints(CPoint* pts, int count) const;
    // Replaces the rectangle by the bounding box of its four mapped corners.
    void TransformRect(CRect& rect) const;

    // Pre-multiplying operations: the matrix becomes the old one after the new transformation
    // (the new transformation acts first).
    void Translate(double tx, double ty);
    void Scale(double sx, double sy);
    // t in radians; the rotation (x, y) -> (x·cos t − y·sin t, x·sin t + y·cos t).
    void Rotate(double t);
    // The angle is reduced into 0..359; exact for 0, 90, 180 and 270.
    void RotateDegrees(int degrees);

    // Sets a right-angle page rotation for a box of which only x2 and y2 are used:
    // 0 identity, 90 (0 -1 1 0 0 x2), 180 (-1 0 0 -1 x2 y2), 270 (0 1 -1 0 y2 0);
    // other angles leave the matrix untouched.
    void SetRightAngleRotation(int degrees, const CRect& rect);

    // GetOrientation answers the TIFF orientation 1..8 of the matrix's axis directions.
    int GetOrientation() const;
    // GetRotation answers the mean of the angles of the mapped x axis and the mapped y axis
    // (radians), which equals the angle of a pure rotation.
    double GetRotation() const;
    // The angles of the mapped x axis (atan2(b, a)) and y axis (atan2(c, d)). When they are
    // opposite (or both of magnitude pi) the matrix is a rotation by the x-axis angle and both
    // skews are 0; otherwise the rotation is 0 and the two angles are the skews.
    void Decompose(double& rotation, double& skewX, double& skewY) const;

    double GetDeterminant() const { return a * d - b * c; }
};

// Four corner points and their bounding box.
class CQuadrilateral {
public:
    CPoint m_pt[4];
    CRect m_bbox;

    CQuadrilateral() = default;
    // Corners (x1, y1), (x2, y1), (x2, y2), (x1, y2).
    explicit CQuadrilateral(const CRect& rect);
    // The rectangle's corners mapped through the matrix.
    CQuadrilateral(const CRect& rect, const CTransformMatrix& matrix);

    // Maps the four corners and recomputes the bounding box.
    void Transform(const CTransformMatrix& matrix);
    // A parallelogram whose sides are parallel to the axes, in either orientation.
    bool IsAxisParallel() const;
    // Each corner coordinate equal to a box minimum is floored, one equal to a box maximum is
    // raised, any other rounded to the nearest integer (an axis-parallel quadrilateral so
    // becomes its widened bounding box).
    void WidenToIntegers();

    const CRect& GetBoundingBox() const { return m_bbox; }
    void UpdateBoundingBox();
};

// A path vertex. The low seven bits of the flags give the kind, bit 0x80 closes the subpath.
struct CVertex {
    enum {
        eMove = 0,
        eLine = 1,
        eQuadratic = 2, // a quadratic Bezier vertex
        eCubic = 3,     // first of three: control point, control point, end point
        eEnd = 4,       // returned by vertex extractors after the last vertex
        eKindMask = 0x7F,
        eClose = 0x80
    };

    double x = 0;
    double y = 0;
    unsigned char flags = eMove;

    CVertex() = default;
    CVertex(double x_, double y_, unsigned char flags_) : x(x_), y(y_), flags(flags_) {}

    int GetKind() const { return flags & eKindMask; }
    bool IsClosing() const { return (flags & eClose) != 0; }
};

// A path: an array of vertices.
class CPath {
public:
    CPath() = default;

    // Begins a subpath: appends a move, or replaces the position of a trailing move.
    void MoveTo(double x, double y);
    // Appends a line. On an empty path first a move to the same point (traced "First operator
    // must be 'm'"); after a closed subpath first that subpath's move again.
    void LineTo(double x, double y);
    // Appends a cubic segment as three vertices. On an empty path first a move to the first
    // point (traced); after a closed subpath first a move at the last vertex's position.
    void Bezier3To(double x1, double y1, double x2, double y2, double x3, double y3);
    // Sets bit 0x80 on the last vertex; a trailing move gets a closing line to the same point
    // instead; nothing on an empty path.
    void ClosePath();
    // Closed subpath (x, y), (x + w, y), (x + w, y + h), (x, y + h); negative sizes allowed.
    void AddRectangle(double x, double y, double width, double height);
    // Closed subpath (x1, y1), (x2, y1), (x2, y2), (x1, y2).
    void AddRectangle(const CRect& rect);

    void AddVertex(const CVertex& vertex) { m_vertices.Add(vertex); }
    // Copies the vertex; out of range gives the null vertex (0, 0, move) and false.
    bool GetVertex(int index, CVertex& vertex) const;
    int GetCount() const { return m_vertices.GetCount(); }
    bool IsEmpty() const { return m_vertices.IsEmpty(); }
    void Clear() { m_vertices.RemoveAll(); }
    // Ignored when out of range; later vertices move down.
    void RemoveAt(int index);
    const CVertex* GetData() const { return m_vertices.GetData(); }
    const CBasicArray<CVertex>& GetVertices() const { return m_vertices; }

    // The bounding box of the vertices first..last (last -1: the last vertex), control points
    // included; an empty range gives an all-zero rectangle.
    void GetBoundingBox(CRect& rect, int first = 0, int last = -1) const;
    // The bounding box of all vertices mapped through the matrix.
    void GetBoundingBox(CRect& rect, const CTransformMatrix& matrix) const;

    // The shared null vertex (0, 0, move).
    static const CVertex& NullVertex() { return CBasicArray<CVertex>::null; }

private:
    // The move that starts the subpath the last vertex belongs to, or null.
    const CVertex* FindSubpathStart() const;

    // The last vertex; the path must not be empty.
    CVertex& Last() { return m_vertices[m_vertices.GetCount() - 1]; }
    void Append(double x, double y, int flags) { m_vertices.Add(CVertex(x, y, static_cast<unsigned char>(flags))); }

    CBasicArray<CVertex> m_vertices;
};

} // namespace BSE
