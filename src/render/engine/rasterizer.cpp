/*
 * Converts a flattened path into rows of coverage spans by exact area accumulation. AddPath brings
 * the vertices to 1/256 pixel units and splits each line by row and then by pixel into cells,
 * which hold the signed height an edge crosses there and twice the area to its left. Once sorted
 * by row and x, the cells are swept by GetNextScanline, which keeps a running sum of heights and
 * turns it into coverage under the fill rule. The size and the fill rule must be set before
 * AddPath, and Rewind allows another sweep over the same cells.
 */
#include "render/engine/rasterizer.h"

#include <algorithm>
#include <cmath>

#include "base/trace.h"
#include "render/engine/clip.h"

namespace REN {

using BSE::CVertex;

// ---------------------------------------------------------------------------------------------
// Scanline

void CScanline::Reset(int y) {
    // The pointer to the last span has to go together with the spans, or the next AddSpan would
    // extend one that no longer exists.
    m_nY = y;
    m_spans.RemoveAll();
    m_pLast = nullptr;
}

// Spans must arrive with rising x for merging to work: pixel 3 with coverage 255 followed by 4 to
// 9 with 255 gives one span of length 7.
void CScanline::AddSpan(int x, int length, int coverage) {
    if (m_pLast && m_pLast->coverage == coverage && m_pLast->x + m_pLast->length == x) {
        m_pLast->length += length;
        return;
    }
    CSpan& span = m_spans.Add();
    span.x = x;
    span.length = length;
    span.coverage = coverage;
    m_pLast = &span;
}

// ---------------------------------------------------------------------------------------------
// Rasterizer

namespace {

// Sub-pixel units: a floor of 256·v for |256·v| below 2^30.
long long SubPixel(double v) {
    // The offset makes the value positive before the cast, which truncates toward zero: -0.3 gives
    // -76.8, then 1073741746 and finally -77. A plain cast would give -76 and make the unit around
    // zero twice as wide.
    return static_cast<long long>(256.0 * v + 1073741823.0) - 1073741823;
}

} // namespace

void CRasterizer::SetSize(int width, int height) {
    m_nWidth = std::clamp(width, 0, kMaxRasterSide);
    m_nHeight = std::clamp(height, 0, kMaxRasterSide);
    m_scanline.SetWidth(m_nWidth);
}

// Replaces the previous path's cells. Curves must be flattened beforehand, since any vertex that
// is not a move is taken as the end of a line. An empty or non-finite path leaves no cells, so the
// sweep yields nothing.
void CRasterizer::AddPath(CPathStream& path) {
    m_cells.RemoveAll();
    m_nCells = 0;
    m_nCurrent = -1;
    m_nCursor = 0;
    m_scanline.Reset(-1);
    path.Rewind();
    const int n = path.GetCount();
    if (n == 0)
        return;
    if (!IsFinitePath(path)) {
        BSE_TRACE("D", "Renderer", "Path with a non-finite coordinate ignored");
        return;
    }
    BSE::CRect box;
    path.GetBoundingBox(box);
    const double m = kRasterCutMargin;
    const double w = m_nWidth, h = m_nHeight;
    if (box.x1 >= -m && box.y1 >= -m && box.x2 <= w + m && box.y2 <= h + m) {
        AddVertices(path.GetData(), n);
    } else {
        // Far geometry is cut to the widened raster first, so no coordinate beyond the exact
        // sub-pixel range reaches the integer conversion and no loop runs over far pixels.
        CRectClipper clipper(-m, -m, w + m, h + m, m_bEvenOdd);
        CPathStream cut;
        clipper.Clip(path, cut);
        AddVertices(cut.GetData(), cut.GetCount());
    }
    m_cells.SetCount(m_nCells);
    SortCells();
}

// A counting sort by row followed by a sort by x within each row. Cells with equal x may end up in
// any order, because the sweep adds them together.
void CRasterizer::SortCells() {
    const int n = m_cells.GetCount();
    if (n == 0)
        return;
    const CEdge* cells = m_cells.GetData();
    // Only the rows the cells touch are counted: a small path on a large raster costs its own
    // rows, not the raster's height.
    int yMin = cells[0].y, yMax = cells[0].y;
    for (int i = 1; i < n; ++i) {
        yMin = std::min(yMin, cells[i].y);
        yMax = std::max(yMax, cells[i].y);
    }
    const int nRows = yMax - yMin + 1;
    // The counting below builds on entries that start at zero; emptying the array first keeps an
    // earlier path's counts out of them.
    m_rows.SetSize(0);
    m_rows.SetSize(nRows + 1);
    int* rows = m_rows.GetData();
    for (int i = 0; i < n; ++i)
        ++rows[cells[i].y - yMin + 1];
    // Counts were stored one place up, so the running sum gives each row's start: rows with 2, 0
    // and 3 cells turn 0, 2, 0, 3 into 0, 2, 2, 5.
    for (int r = 1; r <= nRows; ++r)
        rows[r] += rows[r - 1];
    m_sorted.SetSize(n);
    CEdge* sorted = m_sorted.GetData();
    for (int i = 0; i < n; ++i)
        sorted[rows[cells[i].y - yMin]++] = cells[i];
    // rows[r] now holds the end of row yMin + r, the start of the next.
    int start = 0;
    for (int r = 0; r < nRows; ++r) {
        const int end = rows[r];
        if (end - start > 1)
            std::sort(sorted + start, sorted + end, [](const CEdge& a, const CEdge& b) { return a.x < b.x; });
        start = end;
    }
    std::swap(m_cells, m_sorted);
}

void CRasterizer::AddVertices(const CVertex* v, int n) {
    long long sx = 0, sy = 0, cx = 0, cy = 0;
    for (int i = 0; i < n; ++i) {
        const long long x = SubPixel(v[i].x), y = SubPixel(v[i].y);
        // A move does not close the subpath before it; an open one in the middle must have been
        // closed by the caller, or its heights would not cancel and coverage would run on to the
        // right edge.
        if (v[i].GetKind() == CVertex::eMove) {
            sx = cx = x;
            sy = cy = y;
            continue;
        }
        AddLine(cx, cy, x, y);
        cx = x, cy = y;
        if (v[i].IsClosing()) {
            AddLine(cx, cy, sx, sy);
            cx = sx, cy = sy;
        }
    }
    if (cx != sx || cy != sy)
        AddLine(cx, cy, sx, sy);
}

// Cells left of the raster are kept, because their height still counts for the pixels to their
// right. Only a repeat of the newest cell is merged here; other repeats are summed in the sweep.
void CRasterizer::AddCell(long long x, long long y, long long cover, long long area) {
    if (y < 0 || y >= m_nHeight || x >= m_nWidth || (cover == 0 && area == 0))
        return; // right of the raster a cell adds nothing to any pixel, nor does an empty piece
    if (m_nCurrent >= 0) {
        CEdge& c = m_cells.GetData()[m_nCurrent];
        if (c.x == x && c.y == y) {
            c.cover += cover;
            c.area += area;
            return;
        }
    }
    if (m_nCells == m_cells.GetCapacity()) {
        // Cells are written straight into the storage; the count follows before it grows.
        m_cells.SetCount(m_nCells);
        m_cells.Reserve(m_nCells < 32 ? 64 : 2 * m_nCells);
    }
    CEdge& c = m_cells.GetData()[m_nCells];
    c.x = static_cast<int>(x);
    c.y = static_cast<int>(y);
    c.cover = cover;
    c.area = area;
    m_nCurrent = m_nCells++;
}

// A piece within row ey from (x1, y1) to (x2, y2), y in 0..256 inside the row.
void CRasterizer::AddRowPiece(long long ey, long long x1, long long y1, long long x2, long long y2) {
    if (y1 == y2)
        return;
    long long ex1 = x1 >> 8;
    const long long ex2 = x2 >> 8;
    const long long fx1 = x1 & 255, fx2 = x2 & 255;
    if (ex1 == ex2) {
        // The sum of both x offsets times the height is twice the area left of the edge. From x 64
        // to 192 over a full row this gives height 256 and area 65536, which the sweep turns into
        // 128, half coverage.
        AddCell(ex1, ey, y2 - y1, (fx1 + fx2) * (y2 - y1));
        return;
    }
    long long p = (256 - fx1) * (y2 - y1);
    long long first = 256, incr = 1, dx = x2 - x1;
    if (dx < 0) {
        p = fx1 * (y2 - y1);
        first = 0;
        incr = -1;
        dx = -dx;
    }
    // Division is made to round down so that the remainder is never negative: -7 by 3 becomes -3
    // with remainder 2. The stepping below needs this to carry correctly.
    long long delta = p / dx, mod = p % dx;
    if (mod < 0) {
        --delta;
        mod += dx;
    }
    AddCell(ex1, ey, delta, (fx1 + first) * delta);
    ex1 += incr;
    y1 += delta;
    if (ex1 != ex2) {
        // y1 has already moved on by delta, so adding it back gives the full height of the piece,
        // from which the rise per whole pixel follows.
        p = 256 * (y2 - y1 + delta);
        long long lift = p / dx, rem = p % dx;
        if (rem < 0) {
            --lift;
            rem += dx;
        }
        mod -= dx;
        while (ex1 != ex2) {
            delta = lift;
            mod += rem;
            if (mod >= 0) {
                mod -= dx;
                ++delta;
            }
            AddCell(ex1, ey, delta, 256 * delta);
            y1 += delta;
            ex1 += incr;
        }
    }
    // The last pixel takes whatever height is left, so the parts add up exactly to y2 - y1 and no
    // rounding leaks into the row.
    delta = y2 - y1;
    AddCell(ex2, ey, delta, (fx2 + 256 - first) * delta);
}

// Splits a line at row borders and tracks x with the same remainder stepping as AddRowPiece. The
// last row ends at the given x2, so rounding does not add up along the line.
void CRasterizer::AddLine(long long x1, long long y1, long long x2, long long y2) {
    long long dx = x2 - x1, dy = y2 - y1;
    long long ey1 = y1 >> 8;
    const long long ey2 = y2 >> 8;
    const long long fy1 = y1 & 255, fy2 = y2 & 255;
    if (ey1 == ey2) {
        AddRowPiece(ey1, x1, fy1, x2, fy2);
        return;
    }
    long long incr = 1;
    // A vertical line stays in one pixel column and needs no division. From y 128 to 576 it adds
    // heights 128, 256 and 64 in three rows, together 448.
    if (dx == 0) {
        const long long ex = x1 >> 8;
        const long long twoFx = (x1 - (ex << 8)) << 1;
        long long first = 256;
        if (dy < 0) {
            first = 0;
            incr = -1;
        }
        long long delta = first - fy1;
        AddCell(ex, ey1, delta, twoFx * delta);
        ey1 += incr;
        delta = first + first - 256;
        const long long area = twoFx * delta;
        while (ey1 != ey2) {
            AddCell(ex, ey1, delta, area);
            ey1 += incr;
        }
        delta = fy2 - 256 + first;
        AddCell(ex, ey1, delta, twoFx * delta);
        return;
    }
    long long p = (256 - fy1) * dx, first = 256;
    if (dy < 0) {
        p = fy1 * dx;
        first = 0;
        incr = -1;
        dy = -dy;
    }
    long long delta = p / dy, mod = p % dy;
    if (mod < 0) {
        --delta;
        mod += dy;
    }
    long long xFrom = x1 + delta;
    AddRowPiece(ey1, x1, fy1, xFrom, first);
    ey1 += incr;
    if (ey1 != ey2) {
        p = 256 * dx;
        long long lift = p / dy, rem = p % dy;
        if (rem < 0) {
            --lift;
            rem += dy;
        }
        mod -= dy;
        while (ey1 != ey2) {
            delta = lift;
            mod += rem;
            if (mod >= 0) {
                mod -= dy;
                ++delta;
            }
            const long long xTo = xFrom + delta;
            // A row is entered at 0 and left at 256 when y grows, and the other way round when it
            // falls.
            AddRowPiece(ey1, xFrom, 256 - first, xTo, first);
            xFrom = xTo;
            ey1 += incr;
        }
    }
    AddRowPiece(ey1, xFrom, 256 - first, x2, fy2);
}

void CRasterizer::Rewind() {
    m_nCursor = 0;
    m_scanline.Reset(-1);
}

// Takes a signed coverage in 1/256 and drops its sign, so the path's direction does not matter.
// Under even-odd the value folds with period 512: 300 becomes 212, and 512, two full layers,
// becomes 0, while non-zero gives 255 for both.
int CRasterizer::Alpha(long long a) const {
    if (a < 0)
        a = -a;
    if (m_bEvenOdd) {
        a &= 511;
        if (a > 256)
            a = 512 - a;
    }
    return a >= 256 ? 255 : static_cast<int>(a);
}

// The returned scanline is the rasterizer's own and is overwritten by the next call. Rows that
// produce no span are skipped, so a returned one has at least one; after the last row the result
// stays null until Rewind.
const CScanline* CRasterizer::GetNextScanline() {
    const int count = m_cells.GetCount();
    const CEdge* cells = m_cells.GetData();
    while (m_nCursor < count) {
        const int y = cells[m_nCursor].y;
        m_scanline.Reset(y);
        long long cover = 0;
        while (m_nCursor < count && cells[m_nCursor].y == y) {
            const int x = cells[m_nCursor].x;
            long long cellCover = 0, area = 0;
            while (m_nCursor < count && cells[m_nCursor].y == y && cells[m_nCursor].x == x) {
                cellCover += cells[m_nCursor].cover;
                area += cells[m_nCursor].area;
                ++m_nCursor;
            }
            cover += cellCover;
            if (x >= 0) {
                // The height so far counts as if the edge stood at the pixel's left side, and the
                // area left of the edge is taken off. For an upright edge a quarter into the
                // pixel: (256 * 512 - 32768) >> 9 = 192, three quarters.
                const int alpha = Alpha(((cover * 512) - area) >> 9);
                if (m_bAntiAlias)
                    m_scanline.AddSpan(x, 1, alpha);
                else if (alpha > m_nThreshold)
                    m_scanline.AddSpan(x, 1, 255);
            }
            const int next = m_nCursor < count && cells[m_nCursor].y == y
                                 ? std::min(cells[m_nCursor].x, m_nWidth)
                                 : m_nWidth;
            // Between two cells the coverage is constant, so one span fills the gap. A cell at -5
            // followed by one at 3 fills pixels 0 to 2.
            const int from = std::max(x + 1, 0);
            if (next > from) {
                const int alpha = Alpha(cover);
                if (m_bAntiAlias) {
                    if (alpha != 0)
                        m_scanline.AddSpan(from, next - from, alpha);
                } else if (alpha > m_nThreshold) {
                    m_scanline.AddSpan(from, next - from, 255);
                }
            }
        }
        if (m_scanline.GetSpanCount() > 0)
            return &m_scanline;
    }
    m_scanline.Reset(-1);
    return nullptr;
}

} // namespace REN
