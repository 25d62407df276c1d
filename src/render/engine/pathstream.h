// The path pipeline: vertex sources pulled one vertex at a time, the replayable path stream,
// the affine transformer, curve flattening and the path post-processors for filling.
#pragma once

#include "base/array.h"
#include "base/geometry.h"

namespace REN {

// A pull source of path vertices (BSE::CVertex kinds: 0 move, 1 line, 2 quadratic, 3 cubic;
// bit 0x80 closes the subpath).
class IVertexSource {
public:
    virtual ~IVertexSource() = default;
    // Restarts the sequence.
    virtual void Rewind() = 0;
    // The next vertex and true, or false at the end.
    virtual bool GetVertex(BSE::CVertex& vertex) = 0;
};

// A path that can be replayed as a vertex source: the buffer between converters and the input
// of the rasterizer.
class CPathStream : public BSE::CPath, public IVertexSource {
public:
    CPathStream() = default;
    // Appends every vertex the source yields (after rewinding it).
    explicit CPathStream(IVertexSource& source);
    ~CPathStream() override = default;

    void Rewind() override { m_nCursor = 0; }
    bool GetVertex(BSE::CVertex& vertex) override;
    using BSE::CPath::GetVertex;

    // Cursor to 0 and every vertex removed.
    void Clear();
    // Replaces the content by the source's vertices; assigning a stream to itself does nothing.
    void Assign(IVertexSource* source);
    // Rewinds the source and appends its vertices.
    void Append(IVertexSource& source);
    // True while vertices are left to read.
    bool HasMore() const { return m_nCursor < GetCount(); }

    // Pixel fitting (pathfit.cpp). True when the path is one axis-parallel rectangle: 4 or 5
    // vertices, a plain move then lines (a fifth equal to the first), edges alternately
    // horizontal and vertical.
    bool IsRectangle() const;
    // Fits the path to whole device pixels in place. A rectangle gets whole-pixel edges (keep
    // size: position rounded, size kept; outward: floor and ceiling; otherwise floor(min + 0.25)
    // and floor(max + 0.75)), left and bottom at least 0, at least one pixel each way, as
    // (left, bottom), (right, bottom), (right, top), (left, top) with the last vertex closing.
    // With bFitPolygons a path of at most 19 moves and lines becomes its outline under the fill
    // rule (1 non-zero, else even-odd) offset by 0.125 with every vertex rounded. Anything else
    // stays as it is.
    void FitToPixels(bool bKeepSize, bool bOutward, bool bFitPolygons, int nFillRule);
    // Both outputs get the x extent of the vertices, (max − min + 0.5) truncated; without
    // vertices -2147483648.
    void GetHorizontalExtent(int& nWidth, int& nHeight) const;

private:
    int m_nCursor = 0;
};

// Maps every vertex of its source through an affine matrix.
class CVertexTransformer : public IVertexSource {
public:
    CVertexTransformer(IVertexSource* source, const BSE::CTransformMatrix& matrix)
        : m_pSource(source), m_matrix(matrix) {}

    void Rewind() override {
        if (m_pSource)
            m_pSource->Rewind();
    }
    bool GetVertex(BSE::CVertex& vertex) override;

private:
    IVertexSource* m_pSource;
    BSE::CTransformMatrix m_matrix;
};

// Flattening stops subdividing at this depth and adds the piece's end point there, so one
// segment yields at most 2^16 points.
constexpr int kMaxFlattenDepth = 16;
// A curve converter delivers at most this many flattened vertices for one pass over its
// source; beyond, the remaining curves of the path become lines to their end points (traced).
constexpr int kMaxFlattenedVertices = 1 << 21;

// Flattens one quadratic segment into its own stream (move to the start, the points, the end).
// Pieces are flat when their control points lie within 0.1 units of the chord; the
// approximation value given at construction is kept but does not change that tolerance.
class CBezier2Converter : public IVertexSource {
public:
    explicit CBezier2Converter(double approximation) : m_dApproximation(approximation) {}

    void Rewind() override { m_stream.Clear(); }
    bool GetVertex(BSE::CVertex& vertex) override { return m_stream.GetVertex(vertex); }
    bool HasMore() const { return m_stream.HasMore(); }
    int GetCount() const { return m_stream.GetCount(); }

    void Convert(const BSE::CVertex& p1, const BSE::CVertex& p2, const BSE::CVertex& p3);
    double GetApproximation() const { return m_dApproximation; }

private:
    void Subdivide(double x1, double y1, double x2, double y2, double x3, double y3, int depth);

    CPathStream m_stream;
    double m_dApproximation;
};

// Flattens one cubic segment into its own stream.
class CBezier3Converter : public IVertexSource {
public:
    explicit CBezier3Converter(double approximation) : m_dApproximation(approximation) {}

    void Rewind() override { m_stream.Clear(); }
    bool GetVertex(BSE::CVertex& vertex) override { return m_stream.GetVertex(vertex); }
    bool HasMore() const { return m_stream.HasMore(); }
    int GetCount() const { return m_stream.GetCount(); }

    void Convert(const BSE::CVertex& p1, const BSE::CVertex& p2, const BSE::CVertex& p3,
                 const BSE::CVertex& p4);
    double GetApproximation() const { return m_dApproximation; }

private:
    void Subdivide(const BSE::CPoint& p1, const BSE::CPoint& p2, const BSE::CPoint& p3,
                   const BSE::CPoint& p4, int depth);

    CPathStream m_stream;
    double m_dApproximation;
};

// Replaces the curve segments of its source by lines.
class CCurveConverter : public IVertexSource {
public:
    CCurveConverter(IVertexSource* source, double approximation)
        : m_pSource(source), m_quadratic(approximation), m_cubic(approximation) {}

    void Rewind() override;
    bool GetVertex(BSE::CVertex& vertex) override;

private:
    bool Deliver(BSE::CVertex& vertex, IVertexSource& from);

    IVertexSource* m_pSource;
    BSE::CVertex m_last;
    CBezier2Converter m_quadratic;
    CBezier3Converter m_cubic;
    long long m_nDelivered = 0;
    bool m_bOverBudget = false;
};

// The path with every subpath closed and trailing moves dropped, for filling.
class CFillPath : public CPathStream {
public:
    explicit CFillPath(const BSE::CPath& path);
};

// The path with degenerate figures (a point, a segment, a segment there and back) widened into
// small areas so that they still cover pixels.
class CInflatePath : public CPathStream {
public:
    CInflatePath(IVertexSource& source, double amount);
};

// A path split into its subpaths, one owned stream each.
class CSubPaths {
public:
    explicit CSubPaths(IVertexSource& source);
    ~CSubPaths();
    CSubPaths(const CSubPaths&) = delete;
    CSubPaths& operator=(const CSubPaths&) = delete;

    int GetCount() const { return m_streams.GetCount(); }
    // The stream at an index, or null.
    CPathStream* GetAt(int i) const { return m_streams.GetAt(i); }

private:
    BSE::CBasicArray<CPathStream*> m_streams;
};

// True when every coordinate of the path is finite.
bool IsFinitePath(const BSE::CPath& path);

} // namespace REN
