// Random vertex streams through the path pipeline: curve flattening, dashing, stroking, the
// rectangle clipper and Clipper, offsetting and the rasterizer. Nothing may crash, hang or grow
// without bound. The first 16 bytes set the style; then each vertex is one byte (kind in bits
// 0-1, coordinate form in bits 2-3, close in bit 7) and its two coordinates.
// Run: build with -DPDFA_FUZZ=ON (clang), then bin/fuzz_render -max_total_time=60.
// fuzz-libs: render_engine
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "../render/engine/coverage.h"
#include "render/engine/clip.h"
#include "render/engine/stroke.h"

namespace {

class CReader {
public:
    CReader(const uint8_t* data, size_t size) : m_p(data), m_end(data + size) {}
    bool AtEnd() const { return m_p >= m_end; }
    uint8_t Byte() { return m_p < m_end ? *m_p++ : 0; }
    int16_t Short() {
        const int lo = Byte();
        return static_cast<int16_t>(lo | (Byte() << 8));
    }
    double Double() {
        uint8_t b[8] = {};
        for (uint8_t& x : b)
            x = Byte();
        double d;
        std::memcpy(&d, b, sizeof d);
        return d;
    }
    // Coordinate forms: small (1/16 units), large (×100), raw doubles (any value, NaN and
    // infinities included) and bytes.
    double Coordinate(int form) {
        switch (form) {
        case 0:
            return Short() / 16.0;
        case 1:
            return Short() * 100.0;
        case 2:
            return Double();
        default:
            return static_cast<int8_t>(Byte());
        }
    }

private:
    const uint8_t* m_p;
    const uint8_t* m_end;
};

void Rasterize(REN::CPathStream& path, bool evenOdd, bool antiAlias) {
    rentest::CCoverageSurface surface(64, 48);
    rentest::Fill(surface, path, evenOdd, antiAlias);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 4096)
        return 0;
    CReader in(data, size);
    const uint8_t style = in.Byte();
    const double width = in.Byte() / 8.0;
    const double miter = in.Byte() / 16.0;
    const int dashCount = in.Byte() % 5;
    double dash[4];
    for (double& d : dash)
        d = in.Byte() / 4.0;
    const double phase = in.Short() * 3.0;
    const double scale = 1 + (in.Byte() % 8);
    const double rx = in.Byte() / 4.0, ry = in.Byte() / 4.0;
    const double rw = in.Byte() / 2.0, rh = in.Byte() / 2.0;
    const double offset = in.Byte() / 32.0;
    in.Byte();

    REN::CPathStream path;
    for (int n = 0; !in.AtEnd() && n < 1000; ++n) {
        const uint8_t k = in.Byte();
        const int form = (k >> 2) & 3;
        const double x = in.Coordinate(form), y = in.Coordinate(form);
        path.AddVertex(BSE::CVertex(x, y, static_cast<unsigned char>((k & 3) | (k & 0x80))));
    }
    const bool evenOdd = style & 1;
    const BSE::CTransformMatrix device(scale, 0, 0, -scale, 0, 48);

    // Fill.
    REN::CCurveConverter curves(&path, 1.0);
    REN::CVertexTransformer toDevice(&curves, device);
    REN::CPathStream flat(toDevice);
    REN::CFillPath area(flat);
    Rasterize(area, evenOdd, (style & 2) == 0);

    // Stroke.
    REN::CCurveConverter strokeCurves(&path, 1.0);
    REN::CDashConverter dasher(&strokeCurves, 1.0 / scale);
    dasher.SetDash(dash, dashCount, phase);
    if (style & 128) // the raster in user space, widened by the stroke's reach
        dasher.SetVisibleBox(BSE::CRect(-width * 4, -width * 4, 64 / scale + width * 4, 48 / scale + width * 4));
    REN::CStrokeConverter stroker(&dasher, 1.0 / scale);
    stroker.SetLineWidth(width);
    stroker.SetLineCap((style >> 2) & 3);
    stroker.SetLineJoin((style >> 4) & 3);
    stroker.SetMiterLimit(miter);
    REN::CVertexTransformer strokeToDevice(&stroker, device);
    REN::CPathStream outline(strokeToDevice);
    Rasterize(outline, false, true);

    // Clipping: the rectangle clipper, the intersector with a rectangle and with a triangle
    // (Clipper), and offsetting.
    REN::CRectClipper rect(rx, ry, rx + rw, ry + rh, evenOdd);
    REN::CPathStream cut;
    rect.Clip(area, cut);
    Rasterize(cut, evenOdd, true);
    REN::CPathStream clipRect = rentest::Rect(rx, ry, rx + rw, ry + rh);
    REN::CPathStream triangle;
    triangle.MoveTo(rx, ry);
    triangle.LineTo(rx + rw, ry);
    triangle.LineTo(rx, ry + rh);
    triangle.ClosePath();
    REN::CPathIntersector intersector;
    for (REN::CPathStream* clip : {&clipRect, &triangle}) {
        REN::CPathStream out;
        unsigned char eo = 0;
        if (intersector.Intersect(area, evenOdd, *clip, (style & 64) != 0, out, offset, eo))
            Rasterize(out, eo != 0, true);
    }
    BSE::CPath grown;
    intersector.Offset(area, grown, evenOdd ? 1 : 0, offset);

    // Post-processors.
    REN::CInflatePath inflated(flat, 0.25);
    Rasterize(inflated, false, true);
    REN::CSubPaths subpaths(flat);
    for (int i = 0; i < subpaths.GetCount() && i < 8; ++i)
        Rasterize(*subpaths.GetAt(i), evenOdd, true);
    return 0;
}
