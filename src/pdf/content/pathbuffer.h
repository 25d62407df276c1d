// A path under construction: a flat list of points with one flag byte each, kept until the path
// is painted and then written in one go, to a content generator (WriteTo) or as content text
// to a graphics writer (Write).
//
// Flag byte of a point: bits 0 to 5 the kind (0 move, 1 line end, 2 one of the three points of
// a cubic segment), 0x40 the point belongs to a rectangle, 0x80 the subpath is closed after it.
#pragma once

#include <cstdint>

#include "base/geometry.h"

namespace PDF {

class CContentGenerator;
class CGraphics;

// The base of what a graphics writer writes on demand (stroke styles, paints, transparencies,
// paths, forms).
class CGraphicsResource {
public:
    virtual ~CGraphicsResource() = default;
    // Writes the resource's operators to the writer; the flag's meaning is the resource's.
    virtual void Write(CGraphics& graphics, bool bFlag) = 0;
};

class CPath : public CGraphicsResource {
public:
    enum : unsigned char { eMove = 0, eLine = 1, eCurve = 2, eKindMask = 0x3F, eRect = 0x40, eClose = 0x80 };

    explicit CPath(int nCapacity = 32);
    ~CPath() override;
    CPath(const CPath&) = delete;
    CPath& operator=(const CPath&) = delete;

    // Below 1 frees both arrays; otherwise 32, 64 doubled up to n below 2048, else n + 4096
    // rounded down to a multiple of 4096. False (nothing changed) when the arrays cannot grow.
    bool SetCapacity(int n);

    void MoveTo(double x, double y);
    void LineTo(double x, double y);
    void CurveTo(double x1, double y1, double x2, double y2, double x3, double y3);
    void Rectangle(double x, double y, double w, double h);
    void AddRect(const BSE::CRect& rect);
    // Closes the last subpath; the point count.
    int ClosePath();
    void AddCircle(double cx, double cy, double r);
    void AddEllipse(double x, double y, double w, double h);
    // An arc of the ellipse inscribed in the rectangle, angles in radians; a pie starts at the
    // centre and is closed.
    void AddArc(bool bPie, double x, double y, double w, double h, double dStart, double dEnd);
    // Grows the rectangle by every point transformed by the matrix, with a margin of the
    // distance (a stroke's line width) scaled by the matrix; an all-zero rectangle starts empty.
    void GetBBox(BSE::CRect& rect, const double* pMatrix, double dDistance) const;

    // The largest magnitude among the numbers WriteTo writes: the coordinates, and the width
    // and height of the rectangles it writes as such (0 for an empty path).
    double GetLargestNumber() const;
    // Every point multiplied by the factor.
    void Scale(double dFactor);
    // Every coordinate taken into -dBound..dBound.
    void Clamp(double dBound);

    // Replays the path through the generator's path operations.
    void WriteTo(CContentGenerator& generator) const;
    // The path as content text ("%f" numbers); with the flag, a final close is not written but
    // recorded in the closed flag, for the painting operator to carry.
    void Write(CGraphics& graphics, bool bFoldClose) override;

    bool operator==(const CPath& other) const;
    bool operator!=(const CPath& other) const { return !(*this == other); }

    int GetCount() const { return m_nCount; }
    int GetCapacity() const { return m_nCapacity; }
    // Empties the path; capacity, fill rule and closed flag stay.
    void Clear() { m_nCount = 0; }
    bool IsEmpty() const { return m_nCount == 0; }
    const double* GetPoint(int i) const { return &m_pPoints[2 * i]; }
    unsigned char GetFlag(int i) const { return m_pFlags[i]; }

    // 1: even-odd, anything else non-zero winding.
    int m_nFillRule = 0;
    // Set by Write when it folded the final close.
    bool m_bClosed = false;

private:
    bool Reserve(int k);
    void Append(double x, double y, unsigned char nFlag);
    // The implicit move before a segment starting at (x, y); false when no room.
    bool ImplicitMove(double x, double y, int k);
    // The rectangle starting at point i, when its four points still form one.
    bool IsRectangle(int i) const;

    double* m_pPoints = nullptr;
    unsigned char* m_pFlags = nullptr;
    int m_nCount = 0;
    int m_nCapacity = 0;
};

} // namespace PDF
