// Stroking and dashing: vertex sources that turn a flattened path into dashes and the dashes
// into closed outline polygons (filled with the nonzero rule).
#pragma once

#include "base/array.h"
#include "base/geometry.h"
#include "render/engine/pathstream.h"

namespace REN {

// Replaces every subpath of its source (moves and lines only) by closed outline polygons:
// caps at open ends, joins at interior vertices.
class CStrokeConverter : public IVertexSource {
public:
    enum { eButtCap = 0, eRoundCap = 1, eSquareCap = 2 };
    enum { eMiterJoin = 0, eRoundJoin = 1, eBevelJoin = 2 };

    CStrokeConverter(IVertexSource* source, double minWidth);

    void SetLineCap(int cap) { m_nCap = cap; }
    void SetLineJoin(int join) { m_nJoin = join; }
    // The absolute value, at least a quarter of the minimum width; a non-finite width gives the
    // minimum width.
    void SetLineWidth(double width);
    void SetMiterLimit(double limit);
    double GetLineWidth() const { return m_dWidth; }

    void Rewind() override;
    bool GetVertex(BSE::CVertex& vertex) override;

private:
    void BeginOutline(int state);
    void CloseOutline();
    void Emit(double x, double y);
    void DrawCap(int index, int facing);
    void DrawJoin(const BSE::CVertex& p, const BSE::CVertex& q, const BSE::CVertex& r);
    int Cyclic(int i) const;
    // Runs the states that build one outline; false when the source is exhausted.
    bool BuildOutline();

    IVertexSource* m_pSource;
    double m_dWidth = 1;
    double m_dMiterLimit = 10;
    double m_dMinWidth;
    int m_nCap = eButtCap;
    int m_nJoin = eMiterJoin;
    BSE::CBasicArray<BSE::CVertex> m_points;
    BSE::CBasicArray<BSE::CVertex> m_outline;
    BSE::CVertex m_pending;
    bool m_bPending = false;
    int m_nState = 0;
    int m_nIndex = 0;
    int m_nCursor = 0;
    bool m_bStart = false;
};

// A dashed path produces at most this many dashes; the rest of the path is drawn solid (traced).
// With round caps one dash strokes into about 40 vertices, so one path stays near a million.
constexpr int kMaxDashesPerPath = 1 << 15;

// Cuts every subpath of its source (moves and lines only) into dashes.
class CDashConverter : public IVertexSource {
public:
    CDashConverter(IVertexSource* source, double minDashLength);

    // Dashing is off (the source passes through) without an entry above half the minimum dash
    // length, with a total below 1e-15, or with a negative or non-finite entry.
    void SetDash(const double* entries, int count, double phase);
    bool IsDashing() const { return m_nEntries > 0; }
    // The part of the plane where dashes can be seen: the raster in the dasher's space, widened
    // by the reach of the stroke. Stretches of segments outside it produce no dashes; the
    // pattern is advanced over them arithmetically, so far geometry costs no time.
    void SetVisibleBox(const BSE::CRect& box);
    // The dash index and remaining length that every subpath starts with.
    int GetStartIndex() const { return m_nStartIndex; }
    double GetStartRemaining() const { return m_dStartRemaining; }

    void Rewind() override;
    bool GetVertex(BSE::CVertex& vertex) override;

private:
    bool Produce();
    bool ProduceSolid();
    void EndClosedInDash();
    void Line(double x, double y);
    void Move(double x, double y);
    int NextSegment();
    // Advances the pattern and the current point by a stretch that produces no dash.
    void Skip(double length);

    IVertexSource* m_pSource;
    double m_dMinDash;
    double m_dash[64] = {};
    int m_nEntries = 0;
    double m_dTotal = 0;
    double m_dPhase = 0;
    int m_nStartIndex = 0;
    double m_dStartRemaining = 0;

    BSE::CPoint m_current, m_start, m_target, m_direction;
    double m_dSegmentRemaining = 0;
    int m_nIndex = 0;
    double m_dRemaining = 0;
    bool m_bPenDown = false;
    bool m_bClosing = false;
    bool m_bContinuous = true;
    bool m_bClosePending = false;
    int m_nSubpathFirst = 0; // index in the output of this subpath's first dash vertex

    long long m_nDashes = 0;
    long long m_nSteps = 0;
    bool m_bSolid = false;       // the dash limit was reached: the rest passes through
    bool m_bInSubpath = false;   // solid mode: still in the subpath where the limit was hit

    bool m_bHasBox = false;
    BSE::CRect m_box;
    double m_dTail = 0; // the length at the end of the current segment outside the box

    CPathStream m_output;
};

} // namespace REN
