// Test doubles for the renderer loop (a surface that records span coverage into a gray image
// and a span generator that hands out a pixel buffer for every span) and small path helpers.
#pragma once

#include <cstdint>
#include <vector>

#include "render/engine/clip.h"
#include "render/engine/rasterizer.h"
#include "render/engine/renderer.h"

namespace rentest {

// Coverage per pixel (0 none to 255 full), row 0 at the top.
class CCoverageSurface : public REN::ISurface {
public:
    CCoverageSurface(int width, int height) : m_width(width), m_height(height), m_pixels(size_t(width) * height) {}

    int GetWidth() const override { return m_width; }
    int GetHeight() const override { return m_height; }
    int GetComponentCount() const override { return 1; }
    int GetSampleSize() const override { return 1; }
    int GetStride() const override { return m_width; }
    const unsigned char* GetData() const override { return m_pixels.data(); }
    unsigned char* GetData() override { return m_pixels.data(); }
    DOC::IColorSpace* GetColorSpace() const override { return nullptr; }
    REN::CColorTransformCache* GetColorTransformCache() const override { return nullptr; }
    // Paints black over what is there with the span's coverage as alpha.
    void WriteSpan(const REN::CSpan& span, int row, const unsigned char*) override {
        ++m_spans;
        if (row < 0 || row >= m_height)
            return;
        for (int x = span.x; x < span.x + span.length; ++x) {
            if (x < 0 || x >= m_width)
                continue;
            unsigned char& p = m_pixels[size_t(row) * m_width + x];
            p = static_cast<unsigned char>(p + (255 - p) * span.coverage / 255);
        }
    }

    int At(int x, int y) const { return m_pixels[size_t(y) * m_width + x]; }
    const std::vector<uint8_t>& Pixels() const { return m_pixels; }
    int SpanCount() const { return m_spans; }

private:
    int m_width, m_height;
    std::vector<uint8_t> m_pixels;
    int m_spans = 0;
};

class CDummyGenerator : public REN::ISpanGenerator {
public:
    bool GetFlag() override { return true; }
    const unsigned char* Generate(int, const REN::CSpan&) override { return &m_byte; }

private:
    unsigned char m_byte = 0;
};

// Rasterizes a device path into the surface through the renderer loop.
inline void Fill(CCoverageSurface& surface, REN::CPathStream& path, bool evenOdd, bool antiAlias = true,
                 int threshold = 64) {
    REN::CRasterizer rasterizer;
    REN::CRenderer renderer;
    CDummyGenerator generator;
    renderer.SetSurface(&surface);
    renderer.SetRasterizer(&rasterizer);
    renderer.SetSpanGenerator(&generator);
    rasterizer.SetEvenOdd(evenOdd);
    rasterizer.SetAntiAlias(antiAlias);
    rasterizer.SetThreshold(threshold);
    rasterizer.AddPath(path);
    renderer.Render();
}

// Every vertex the source yields after a rewind.
inline std::vector<BSE::CVertex> Drain(REN::IVertexSource& source) {
    std::vector<BSE::CVertex> out;
    source.Rewind();
    BSE::CVertex v;
    while (source.GetVertex(v))
        out.push_back(v);
    return out;
}

inline REN::CPathStream Rect(double x1, double y1, double x2, double y2) {
    REN::CPathStream p;
    p.MoveTo(x1, y1);
    p.LineTo(x2, y1);
    p.LineTo(x2, y2);
    p.LineTo(x1, y2);
    p.ClosePath();
    return p;
}

} // namespace rentest
