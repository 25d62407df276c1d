/*
 * Paints mesh shadings of types 4 to 7 into a raster once, then serves page spans from that
 * raster. NewMeshShading checks the stream and lets Create size the raster, lay down the
 * background and set up the image generator; DrawMesh then runs a short-lived CMeshDrawer over the
 * stream, and Generate later only reads the result. Triangle meshes go through a Gouraud
 * generator, while patches are cut into grids of single-colour cells. The per-thread statistics do
 * more than count: their work total and cut flag stop an overlong mesh, so DrawMesh resets them
 * before drawing.
 */
#include "render/meshes.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "base/trace.h"
#include "render/engine/rasterizer.h"
#include "render/engine/renderer.h"
#include "render/engine/shadingstream.h"
#include "render/spangenerators.h"

namespace PDF {

namespace {

// The largest side of a mesh raster (as a page raster's).
constexpr int kMaxMeshSide = 16384;

// Control state as well as counters: Afford sets m_bCut here, and the reading loops, which get no
// result back from Triangle or DrawPatch, learn from it that they must stop. Being per thread,
// meshes drawn in parallel do not spend each other's budget.
thread_local SMeshStatistics t_statistics;

// A vertex as ReadVertex leaves it: the position already in raster pixels, the colour still in the
// components of the mesh's own colour space.
struct SMeshVertex {
    BSE::CPoint p;
    DOC::CColorValue color;
};

// The four cubic weights sum to 1 for a given x. At x = 0 only weight 0 is left and at x = 1 only
// weight 3, so a curve starts and ends exactly on its outer points. An index outside 0 to 2 is
// taken as 3.
double Bernstein(int i, double x) {
    const double y = 1 - x;
    switch (i) {
    case 0: return y * y * y;
    case 1: return 3 * x * y * y;
    case 2: return 3 * x * x * y;
    default: return x * x * x;
    }
}

// One cubic Bezier curve through four points at t.
BSE::CPoint Curve(const BSE::CPoint& a, const BSE::CPoint& b, const BSE::CPoint& c, const BSE::CPoint& d, double t) {
    return {Bernstein(0, t) * a.x + Bernstein(1, t) * b.x + Bernstein(2, t) * c.x + Bernstein(3, t) * d.x,
            Bernstein(0, t) * a.y + Bernstein(1, t) * b.y + Bernstein(2, t) * c.y + Bernstein(3, t) * d.y};
}

// In p[i][j] the first index advances with u and the second with v. The colours belong to the
// corners in walking order: c[0] to p[0][0], c[1] to p[0][3], c[2] to p[3][3] and c[3] to p[3][0];
// the blend in DrawPatch relies on this pairing.
struct SPatch {
    BSE::CPoint p[4][4];
    DOC::CColorValue c[4];
    void Clear() {
        for (auto& row : p)
            for (auto& q : row)
                q = BSE::CPoint{0, 0};
        for (auto& k : c)
            k = DOC::CColorValue();
    }
};

// The Coons surface of the patch's boundary at (u, v).
BSE::CPoint Coons(const SPatch& s, double u, double v) {
    // Curves a and b run along u at v = 0 and v = 1, c and d along v at u = 0 and u = 1. Blending
    // each pair gives two surfaces whose sum counts the corners twice, hence the bilinear term
    // taken off: at u = v = 0 the sum is p[0][0] + p[0][0] - p[0][0].
    const auto& p = s.p;
    const BSE::CPoint a = Curve(p[0][0], p[1][0], p[2][0], p[3][0], u);
    const BSE::CPoint b = Curve(p[0][3], p[1][3], p[2][3], p[3][3], u);
    const BSE::CPoint c = Curve(p[0][0], p[0][1], p[0][2], p[0][3], v);
    const BSE::CPoint d = Curve(p[3][0], p[3][1], p[3][2], p[3][3], v);
    auto Bilinear = [&](double BSE::CPoint::*m) {
        return (p[0][0].*m * (1 - u) + p[3][0].*m * u) * (1 - v) + (p[0][3].*m * (1 - u) + p[3][3].*m * u) * v;
    };
    return {a.x * (1 - v) + b.x * v + c.x * (1 - u) + d.x * u - Bilinear(&BSE::CPoint::x),
            a.y * (1 - v) + b.y * v + c.y * (1 - u) + d.y * u - Bilinear(&BSE::CPoint::y)};
}

// Reads one mesh from the stream and paints it figure by figure. The reading methods keep the
// state that figures share (last triangle, last row, last patch); Triangle and DrawPatch ask
// Afford before they rasterize anything.
class CMeshDrawer {
public:
    CMeshDrawer(REN::CTransparentSurface* pSurface, DOC::IColorSpace* pColorSpace, const BSE::CTransformMatrix& m,
                EREI::CShadingStream& stream)
        : m_pSurface(pSurface), m_pColorSpace(pColorSpace), m_matrix(m), m_stream(stream) {
        m_rasterizer.SetThreshold(0);
        m_renderer.SetSurface(pSurface);
        m_renderer.SetRasterizer(&m_rasterizer);
    }

    // Counts the work of a figure; false once the mesh's budget is spent (traced once).
    bool Afford(double x1, double y1, double x2, double y2, int64_t nMinimum) {
        if (t_statistics.m_bCut)
            return false;
        // Only the part of the bounding box on the surface counts, widened by one pixel each way:
        // a box from (10, 5) to (20, 9) covers 11 x 5 = 55. A box wholly outside comes to 0 but is
        // still charged nMinimum, so endless tiny or invisible figures use up the budget too. A
        // NaN bound gives way to the surface's edge, as fmin and fmax return their other operand.
        const double w = std::fmin(x2, m_pSurface->GetWidth()) - std::fmax(x1, 0.0) + 1;
        const double h = std::fmin(y2, m_pSurface->GetHeight()) - std::fmax(y1, 0.0) + 1;
        const double area = w > 0 && h > 0 ? w * h : 0;
        const int64_t n = std::isfinite(area) && area > 0 ? static_cast<int64_t>(std::fmin(area, 1e15)) : 0;
        // Charged before the test, so the figure that crosses the limit is itself not painted.
        t_statistics.m_nWork += std::max(n, nMinimum);
        if (t_statistics.m_nWork > kMaxMeshWork) {
            t_statistics.m_bCut = true;
            BSE_TRACE("D", "Renderer", "Mesh shading cut short: too much work");
            return false;
        }
        return true;
    }

    // The stream holds the point before the colour, so the order of the two reads is fixed. On
    // failure the vertex may be half filled and is not transformed; callers must drop it.
    bool ReadVertex(SMeshVertex& v) {
        if (m_stream.ReadPoint(v.p) < 0 || m_stream.ReadColor(v.color) < 0)
            return false;
        m_matrix.TransformPoint(v.p);
        return true;
    }

    void Triangle(const SMeshVertex& a, const SMeshVertex& b, const SMeshVertex& c) {
        if (!Afford(std::fmin(a.p.x, std::fmin(b.p.x, c.p.x)), std::fmin(a.p.y, std::fmin(b.p.y, c.p.y)),
                    std::fmax(a.p.x, std::fmax(b.p.x, c.p.x)), std::fmax(a.p.y, std::fmax(b.p.y, c.p.y)), 256))
            return;
        // Made at the first triangle and reloaded by SetTriangle for the later ones; a patch mesh
        // never needs it.
        if (!m_pGouraud.Get())
            m_pGouraud = new CGouraudSpanGenerator(m_pSurface, m_pColorSpace);
        CGouraudSpanGenerator::SVertex v[3];
        const SMeshVertex* src[3] = {&a, &b, &c};
        for (int i = 0; i < 3; ++i) {
            v[i].x = src[i]->p.x;
            v[i].y = src[i]->p.y;
            v[i].color = src[i]->color;
        }
        // The generator must hold this triangle's corners and colours before Render asks it for
        // spans.
        m_pGouraud->SetTriangle(v[0], v[1], v[2]);
        REN::CPathStream path;
        path.MoveTo(a.p.x, a.p.y);
        path.LineTo(b.p.x, b.p.y);
        path.LineTo(c.p.x, c.p.y);
        path.ClosePath();
        m_rasterizer.SetAntiAlias(true);
        m_rasterizer.SetEvenOdd(false);
        m_rasterizer.AddPath(path);
        m_rasterizer.SetEvenOdd(true);
        m_renderer.SetSpanGenerator(m_pGouraud.Get());
        m_renderer.Render();
        ++t_statistics.m_nTriangles;
    }

    // Flag 0 starts a triangle from three new vertices; flags 1 and 2 add one vertex to the last
    // triangle. After A, B, C a new vertex D gives B, C, D with flag 1 and A, C, D with flag 2.
    // Reading ends at the first failed read or once the budget is spent.
    void FreeForm() {
        SMeshVertex tri[3];
        bool bHave = false;
        for (;;) {
            const int flag = m_stream.ReadFlag();
            if (flag < 0 || t_statistics.m_bCut)
                return;
            if (flag == 0) {
                // The second and third vertices carry flags of their own, whose values do not
                // matter here but which must be read to reach the coordinates behind them.
                if (!ReadVertex(tri[0]) || m_stream.ReadFlag() < 0 || !ReadVertex(tri[1]) || m_stream.ReadFlag() < 0 ||
                    !ReadVertex(tri[2]))
                    return;
                bHave = true;
            } else if (flag == 1 || flag == 2) {
                SMeshVertex next;
                if (!ReadVertex(next))
                    return;
                if (!bHave)
                    continue; // nothing to share yet: read, not drawn
                // Flag 1 drops the oldest vertex, flag 2 keeps it. The moves must run in this
                // order, or tri[1] would be overwritten before it is passed on.
                if (flag == 1)
                    tri[0] = tri[1];
                tri[1] = tri[2];
                tri[2] = next;
            } else if (!bHave) {
                continue;
            }
            Triangle(tri[0], tri[1], tri[2]);
        }
    }

    // Vertices come without flags, n to a row, and two neighbouring rows make n - 1 quadrilaterals
    // of two triangles each: with n = 3, two rows give 4 triangles. Fewer than two vertices per
    // row enclose no area, so nothing is read.
    void Lattice(int n) {
        if (n <= 1)
            return;
        // Rows hold what the data filled, never what VerticesPerRow claims.
        std::vector<SMeshVertex> upper, lower;
        for (;;) {
            if (t_statistics.m_bCut)
                return;
            lower.clear();
            SMeshVertex v;
            // The size is tested before the read; the other way round, a full row would swallow
            // the first vertex of the next one.
            while (static_cast<int>(lower.size()) < n && ReadVertex(v))
                lower.push_back(v);
            // A row the data leaves incomplete is dropped whole and ends the mesh.
            if (static_cast<int>(lower.size()) < n)
                return;
            if (!upper.empty())
                for (int k = 0; k + 1 < n; ++k) {
                    // Both halves share the diagonal from upper[k + 1] to lower[k].
                    Triangle(upper[k], upper[k + 1], lower[k]);
                    Triangle(upper[k + 1], lower[k], lower[k + 1]);
                }
            // The finished row becomes the upper one of the next pass; the swap keeps both
            // allocations for reuse.
            upper.swap(lower);
        }
    }

    void Patches(bool bTensor) {
        // Set once for all patches, since DrawPatch does not touch these settings. Anti-aliasing
        // is off because neighbouring cells share edges: partial coverage from both sides would
        // let the background show through as thin seams.
        m_pSurface->SetSmooth(false);
        m_rasterizer.SetAntiAlias(false);
        m_rasterizer.SetEvenOdd(true);
        SPatch current, previous;
        current.Clear();
        previous.Clear();
        bool bHave = false;
        // Stream order of the twelve boundary points, a walk round the patch from p[0][0]. Entries
        // 0, 3, 6 and 9 are the corners, in the order of the colours c[0] to c[3].
        static const int kBoundary[12][2] = {{0, 0}, {0, 1}, {0, 2}, {0, 3}, {1, 3}, {2, 3},
                                             {3, 3}, {3, 2}, {3, 1}, {3, 0}, {2, 0}, {1, 0}};
        // The four inner points of a tensor patch follow the boundary in the stream, in the same
        // turning direction.
        static const int kInner[4][2] = {{1, 1}, {1, 2}, {2, 2}, {2, 1}};
        for (;;) {
            const int flag = m_stream.ReadFlag();
            if (flag < 0 || t_statistics.m_bCut)
                return;
            current.Clear();
            bool bOk = true;
            int first = 0, colours = 4;
            if (flag >= 1 && flag <= 3) {
                const auto& q = previous.p;
                const BSE::CPoint edges[3][4] = {{q[0][3], q[1][3], q[2][3], q[3][3]},
                                                 {q[3][3], q[3][2], q[3][1], q[3][0]},
                                                 {q[3][0], q[2][0], q[1][0], q[0][0]}};
                for (int j = 0; j < 4; ++j)
                    current.p[0][j] = edges[flag - 1][j];
                // The indices wrap round the four corners: flag 1 takes colours 1 and 2 of the
                // previous patch, flag 3 takes colours 3 and 0.
                current.c[0] = previous.c[flag % 4];
                current.c[1] = previous.c[(flag + 1) % 4];
                first = 4;
                colours = 2;
            } else if (flag != 0) {
                continue; // reads nothing, paints nothing
            }
            // All points precede the colours in the stream. A flag 0 patch reads 12 boundary
            // points, a continuing one starts at entry 4 and reads 8; a tensor patch adds 4 inner
            // points to either.
            for (int k = first; k < 12 && bOk; ++k) {
                BSE::CPoint pt;
                bOk = m_stream.ReadPoint(pt) == 0;
                current.p[kBoundary[k][0]][kBoundary[k][1]] = pt;
            }
            for (int k = 0; k < 4 && bOk && bTensor; ++k) {
                BSE::CPoint pt;
                bOk = m_stream.ReadPoint(pt) == 0;
                current.p[kInner[k][0]][kInner[k][1]] = pt;
            }
            // Starts at c[0] for a new patch and at c[2] for a continuing one, whose first two
            // colours are already set.
            for (int k = 4 - colours; k < 4 && bOk; ++k)
                bOk = m_stream.ReadColor(current.c[k]) == 0;
            if (!bOk)
                return;
            for (auto& row : current.p)
                for (auto& pt : row)
                    m_matrix.TransformPoint(pt);
            if (!bTensor) {
                const SPatch boundary = current;
                current.p[1][1] = Coons(boundary, 1.0 / 3, 1.0 / 3);
                current.p[1][2] = Coons(boundary, 1.0 / 3, 2.0 / 3);
                current.p[2][1] = Coons(boundary, 2.0 / 3, 1.0 / 3);
                current.p[2][2] = Coons(boundary, 2.0 / 3, 2.0 / 3);
            }
            // A continuing patch ahead of the first flag 0 has no real predecessor: it is read, to
            // keep the stream in step, but not drawn.
            if (flag == 0 || bHave)
                DrawPatch(current);
            bHave = bHave || flag == 0;
            previous = current;
        }
    }

private:
    // About one grid point for every two pixels: an extent of 100 asks for 51 points, or 50 cells,
    // before the limits apply. The cap at 1e6 keeps the cast to int in range, also for NaN and
    // infinity. DrawPatch divides by the count less one, so kMinPatchGridPoints must be at least
    // 2.
    static int GridPoints(double extent) {
        const double n = std::isfinite(extent) ? std::fmin(extent, 1e6) : 1e6;
        return std::clamp(static_cast<int>(n) / 2 + 1, kMinPatchGridPoints, kMaxPatchGridPoints);
    }

    // Evaluates the bicubic surface on a grid of ni points along u and nj along v, and fills each
    // cell between four neighbouring points with one colour.
    void DrawPatch(const SPatch& s) {
        const auto& p = s.p;
        auto Span = [](const BSE::CPoint& a, const BSE::CPoint& b) {
            return std::fmax(std::fabs(a.x - b.x), std::fabs(a.y - b.y));
        };
        // The grid is sized by the distances between corners alone; an edge that bulges far out
        // between near corners gets no extra points.
        const int ni = GridPoints(std::fmax(Span(p[0][0], p[3][0]), Span(p[0][3], p[3][3])));
        const int nj = GridPoints(std::fmax(Span(p[0][0], p[0][3]), Span(p[3][0], p[3][3])));
        t_statistics.m_nLastGridI = ni;
        t_statistics.m_nLastGridJ = nj;
        const int n = s.c[0].m_nCount;
        // Two rows of points are enough, as a cell needs only the current row and the one before
        // it.
        std::vector<BSE::CPoint> last(ni), row(ni);
        for (int J = 0; J < nj; ++J) {
            const double t = static_cast<double>(J) / (nj - 1);
            for (int I = 0; I < ni; ++I) {
                const double u = static_cast<double>(I) / (ni - 1);
                double wi[4], wj[4];
                for (int k = 0; k < 4; ++k) {
                    wi[k] = Bernstein(k, u);
                    wj[k] = Bernstein(k, t);
                }
                // In the first and last column u is exactly 0 or 1, so a single outer row of
                // control points is left and the grid's edge lies on the boundary curve. The same
                // holds for t below.
                if (I == 0 || I == ni - 1) {
                    wi[0] = 1 - u;
                    wi[1] = wi[2] = 0;
                    wi[3] = u;
                }
                if (J == 0 || J == nj - 1) {
                    wj[0] = 1 - t;
                    wj[1] = wj[2] = 0;
                    wj[3] = t;
                }
                BSE::CPoint q{0, 0};
                for (int a = 0; a < 4; ++a)
                    for (int b = 0; b < 4; ++b) {
                        q.x += wi[a] * wj[b] * p[a][b].x;
                        q.y += wi[a] * wj[b] * p[a][b].y;
                    }
                row[I] = q;
                // A cell is closed by its last corner, so the first row and first column only
                // supply points. After a cut the loops run out without painting.
                if (I > 0 && J > 0 && !t_statistics.m_bCut) {
                    // Most cells are charged the minimum: one of 2 x 2 pixels covers 3 x 3 = 9 by
                    // Afford's count and costs 256.
                    if (!Afford(std::fmin(std::fmin(last[I - 1].x, last[I].x), std::fmin(row[I].x, row[I - 1].x)),
                                std::fmin(std::fmin(last[I - 1].y, last[I].y), std::fmin(row[I].y, row[I - 1].y)),
                                std::fmax(std::fmax(last[I - 1].x, last[I].x), std::fmax(row[I].x, row[I - 1].x)),
                                std::fmax(std::fmax(last[I - 1].y, last[I].y), std::fmax(row[I].y, row[I - 1].y)),
                                256))
                        continue;
                    // Bilinear blend of the corner colours at (u, t), which is the cell's corner
                    // row[I] and not its middle: the last cell of the grid gets exactly c[2].
                    // Blending happens in the mesh's colour space, before conversion to the
                    // raster's.
                    DOC::CColorValue colour;
                    colour.m_nCount = n;
                    for (int k = 0; k < n && k < DOC::CColorValue::kMaxComponents; ++k)
                        colour.m_aComponents[k] = s.c[0].m_aComponents[k] * (1 - u) * (1 - t) +
                                                  s.c[1].m_aComponents[k] * (1 - u) * t +
                                                  s.c[2].m_aComponents[k] * u * t +
                                                  s.c[3].m_aComponents[k] * u * (1 - t);
                    REN::CPathStream cell;
                    cell.MoveTo(last[I - 1].x, last[I - 1].y);
                    cell.LineTo(last[I].x, last[I].y);
                    cell.LineTo(row[I].x, row[I].y);
                    cell.LineTo(row[I - 1].x, row[I - 1].y);
                    cell.ClosePath();
                    // Held by a smart pointer for the rest of the block, so that it outlives the
                    // Render call that draws from it.
                    BSE::CObjectPtr<REN::CSpanGenerator> pSolid(
                        new REN::CSolidColorSpanGenerator(m_pSurface, m_pColorSpace, colour));
                    m_rasterizer.AddPath(cell);
                    m_renderer.SetSpanGenerator(pSolid.Get());
                    m_renderer.Render();
                    ++t_statistics.m_nCells;
                }
            }
            // The old row's storage is refilled from I = 0 in the next pass, before anything reads
            // it.
            last.swap(row);
        }
    }

    // Surface, colour space and stream are borrowed and must outlive the drawer, which DrawMesh
    // keeps on its stack. The matrix is a copy and leads from mesh space to raster pixels, not to
    // the device.
    REN::CTransparentSurface* m_pSurface;
    DOC::IColorSpace* m_pColorSpace;
    BSE::CTransformMatrix m_matrix;
    EREI::CShadingStream& m_stream;
    REN::CRasterizer m_rasterizer;
    REN::CRenderer m_renderer;
    BSE::CObjectPtr<CGouraudSpanGenerator> m_pGouraud;
};

} // namespace

// Refers to the calling thread's live statistics, which its next DrawMesh overwrites; copy what
// must be kept.
const SMeshStatistics& GetLastMeshStatistics() { return t_statistics; }

// Two mappings start from the same box: matrix leads to the device, g to the raster. A box from x
// = 100 to 300 drawn at twice its size gives a raster 400 wide with g.a = 2 and g.e = -200, so 100
// lands on pixel 0 and 300 on 400. Returns null without a destination, for a device size that is
// not finite, or when the raster cannot be made.
CGenericShadingGenerator* CGenericShadingGenerator::Create(REN::ISurface* pDestination, DOC::IColorSpace* pColorSpace,
                                                           const BSE::CRect& boxIn, const BSE::CTransformMatrix& matrix,
                                                           const DOC::CColorValue& background) {
    if (!pDestination)
        return nullptr;
    BSE::CRect box = boxIn;
    box.Normalize();
    BSE::CRect device = box;
    matrix.TransformRect(device);
    const double w = device.x2 - device.x1, h = device.y2 - device.y1;
    if (!std::isfinite(w) || !std::isfinite(h))
        return nullptr;
    // Rounded to whole pixels. An empty area still gets one pixel, and one beyond kMaxMeshSide is
    // drawn smaller, g scaling the mesh to whatever size results.
    const int width = std::clamp(static_cast<int>(std::fmin(w + 0.5, kMaxMeshSide)), 1, kMaxMeshSide);
    const int height = std::clamp(static_cast<int>(std::fmin(h + 0.5, kMaxMeshSide)), 1, kMaxMeshSide);
    const double bw = box.x2 - box.x1, bh = box.y2 - box.y1;
    // A box without width or height takes scale 1 instead of a division by zero.
    BSE::CTransformMatrix g(bw > 0 ? width / bw : 1, 0, 0, bh > 0 ? height / bh : 1, 0, 0);
    g.e = -box.x1 * g.a;
    g.f = -box.y1 * g.d;
    CGenericShadingGenerator* p = new CGenericShadingGenerator(pDestination, matrix, width, height, g);
    // The constructor swallows exceptions, so a missing raster is the only sign of failure; the
    // smart pointer then releases the half-made object.
    if (!p->m_pSurface || !p->m_pSurface->GetData()) {
        BSE::CObjectPtr<CGenericShadingGenerator> drop(p);
        return nullptr;
    }
    // A component count of 0 means no background. Clear overwrites the whole raster, so this has
    // to come before DrawMesh.
    if (background.m_nCount > 0) {
        // Converted as every other colour of this raster: one pixel, then the whole raster.
        BSE::CObjectPtr<REN::CSpanGenerator> pSolid(
            new REN::CSolidColorSpanGenerator(p->m_pSurface.get(), pColorSpace, background));
        REN::CSpan one;
        one.x = 0;
        one.length = 1;
        one.coverage = 255;
        const unsigned char* pPixel = pSolid->Generate(0, one);
        REN::CDeviceColor colour;
        if (pPixel)
            colour.SetBytes(pPixel + 2, p->m_pSurface->GetComponentCount());
        p->m_pSurface->Clear(colour);
    }
    return p;
}

// The raster takes the destination's colour space and transform cache, so mesh colours are
// converted while the mesh is drawn. If it cannot be created, both members stay empty, which
// Create, DrawMesh and Generate test for.
CGenericShadingGenerator::CGenericShadingGenerator(REN::ISurface* pDestination, const BSE::CTransformMatrix& toDevice,
                                                   int nWidth, int nHeight, const BSE::CTransformMatrix& matrix)
    : m_matrix(matrix) {
    m_nSampleSize = pDestination->GetSampleSize();
    try {
        m_pSurface.reset(new REN::CTransparentSurface(pDestination->GetColorTransformCache(), 0, 1, 0,
                                                      pDestination->GetColorSpace(), nWidth, nHeight, 0));
    } catch (...) {
        m_pSurface.reset();
        return;
    }
    // Receives both mappings out of mesh space, to the raster and to the device, and so can find
    // the raster pixel behind a device pixel.
    REN::CImageAccessor accessor(m_matrix, toDevice);
    m_pImage = new REN::CImageSpanGenerator<REN::CImageAccessor>(pDestination, m_pSurface.get(), accessor, 0);
}

CGenericShadingGenerator::~CGenericShadingGenerator() {
    // The image generator holds a bare pointer to the raster, so it goes first.
    m_pImage = nullptr;
    m_pSurface.reset();
}

// Null when there is no raster to read from.
const unsigned char* CGenericShadingGenerator::Generate(int row, const REN::CSpan& span) {
    return m_pImage.Get() ? m_pImage->Generate(row, span) : nullptr;
}

// Returns the triangles drawn for types 4 and 5 and the cells for 6 and 7; a mesh cut short
// returns what it painted until then, an unknown type 0.
int64_t CGenericShadingGenerator::DrawMesh(int nType, EREI::CShadingStream& stream, DOC::IColorSpace* pColorSpace,
                                           int nVerticesPerRow) {
    // Reset before the early return, so the statistics never show an earlier mesh's figures, and
    // before drawing, as a cut flag left set would block the whole mesh.
    t_statistics = SMeshStatistics();
    if (!m_pSurface)
        return 0;
    CMeshDrawer drawer(m_pSurface.get(), pColorSpace, m_matrix, stream);
    switch (nType) {
    case 4: drawer.FreeForm(); break;
    case 5: drawer.Lattice(nVerticesPerRow); break;
    case 6: drawer.Patches(false); break;
    case 7: drawer.Patches(true); break;
    default: break;
    }
    return nType <= 5 ? t_statistics.m_nTriangles : t_statistics.m_nCells;
}

// The stream is used only during this call and need not outlive it. A mesh that breaks off or
// paints nothing still yields a generator, showing the background and the figures finished so far;
// null means an invalid stream or a failed Create.
REN::CSpanGenerator* NewMeshShading(REN::ISurface* pTarget, int nType, DOC::IColorSpace* pColorSpace,
                                    const BSE::CRect& area, const BSE::CTransformMatrix& matrix,
                                    const DOC::CColorValue& background, EREI::CShadingStream* pStream,
                                    int nVerticesPerRow) {
    if (!pStream || !pStream->IsValid())
        return nullptr;
    CGenericShadingGenerator* p = CGenericShadingGenerator::Create(pTarget, pColorSpace, area, matrix, background);
    if (p)
        p->DrawMesh(nType, *pStream, pColorSpace, nVerticesPerRow);
    return p;
}

} // namespace PDF
