// The anti-aliased scanline rasterizer: a device-space path becomes rows of coverage spans with
// 8 bits of sub-pixel precision, under the nonzero or the even-odd rule.
#pragma once

#include "base/array.h"
#include "render/engine/pathstream.h"

namespace REN {

// A run of pixels of one coverage (0 to 255).
struct CSpan {
    int x = 0;
    int length = 0;
    int coverage = 0;
};

// One row of spans.
class CScanline {
public:
    // Extends the last span when it has the same coverage and ends at x; else appends one.
    void AddSpan(int x, int length, int coverage);
    void Reset(int y);

    int GetY() const { return m_nY; }
    int GetSpanCount() const { return m_spans.GetCount(); }
    const CSpan& GetSpan(int i) const { return m_spans[i]; }
    const CSpan* GetSpans() const { return m_spans.GetData(); }
    int GetWidth() const { return m_nWidth; }
    void SetWidth(int width) { m_nWidth = width; }

private:
    int m_nY = -1;
    BSE::CBasicArray<CSpan> m_spans;
    CSpan* m_pLast = nullptr;
    int m_nWidth = 0;
};

class IRasterizer {
public:
    virtual ~IRasterizer() = default;
    // The clip size in pixels.
    virtual void SetSize(int width, int height) = 0;
    virtual void SetEvenOdd(bool evenOdd) = 0;
    virtual void SetAntiAlias(bool antiAlias) = 0;
    // Replaces the cells by those of the path (device coordinates).
    virtual void AddPath(CPathStream& path) = 0;
    // Bi-level mode: the coverage above which a pixel is set.
    virtual void SetThreshold(int threshold) = 0;
    virtual void Rewind() = 0;
    // The next non-empty row, or null when every cell is used; valid until the next call.
    virtual const CScanline* GetNextScanline() = 0;
};

// The largest raster side: with the margin of the cut below, every sub-pixel coordinate stays
// far inside the exact range of the integer conversion (|v| < 2^22 pixels).
constexpr int kMaxRasterSide = 1 << 21;
// A path reaching farther than this margin (pixels) outside the raster is first cut to the
// raster widened by it; the cut keeps the fill inside the raster exact.
constexpr double kRasterCutMargin = 4;

class CRasterizer : public IRasterizer {
public:
    // One coverage cell.
    struct CEdge {
        int x;
        int y;
        // Signed vertical extent inside the cell (1/256 pixel) and the signed sum of cover ×
        // (the sum of the two horizontal sub-pixel positions); 64 bits, so that any number of
        // pieces in one cell sums without overflow.
        long long cover;
        long long area;
    };

    CRasterizer() = default;

    // Sizes are limited to 0..kMaxRasterSide.
    void SetSize(int width, int height) override;
    void SetEvenOdd(bool evenOdd) override { m_bEvenOdd = evenOdd; }
    void SetAntiAlias(bool antiAlias) override { m_bAntiAlias = antiAlias; }
    // A path with a non-finite coordinate adds nothing (traced).
    void AddPath(CPathStream& path) override;
    void SetThreshold(int threshold) override { m_nThreshold = threshold; }
    void Rewind() override;
    const CScanline* GetNextScanline() override;

    int GetWidth() const { return m_nWidth; }
    int GetHeight() const { return m_nHeight; }
    int GetCellCount() const { return m_cells.GetCount(); }

private:
    void AddVertices(const BSE::CVertex* v, int n);
    void AddLine(long long x1, long long y1, long long x2, long long y2);
    void AddRowPiece(long long ey, long long x1, long long y1, long long x2, long long y2);
    void AddCell(long long x, long long y, long long cover, long long area);
    int Alpha(long long a) const;
    // Orders the cells by row (counting) and within each row by column.
    void SortCells();

    CScanline m_scanline;
    BSE::CBasicArray<CEdge> m_cells;
    BSE::CBasicArray<CEdge> m_sorted; // the second buffer of the sort
    BSE::CBasicArray<int> m_rows;     // cells per row, then the rows' first indices
    int m_nCells = 0;                 // cells written while a path is added
    int m_nCurrent = -1;
    int m_nCursor = 0;
    int m_nWidth = 0;
    int m_nHeight = 0;
    bool m_bEvenOdd = false;
    bool m_bAntiAlias = true;
    int m_nThreshold = 64;
};

} // namespace REN
