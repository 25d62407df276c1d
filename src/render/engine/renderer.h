// The renderer loop: a rasterizer, a span generator and a surface. For every span of every
// scanline the generator makes the pixels and the surface writes them.
#pragma once

#include "render/engine/rasterizer.h"

namespace DOC {
class IColorSpace;
}

namespace REN {

class CColorTransformCache;

// A pixel buffer that spans are written into (implemented by the raster surfaces).
class ISurface {
public:
    virtual ~ISurface() = default;
    virtual int GetWidth() const = 0;
    virtual int GetHeight() const = 0;
    virtual int GetComponentCount() const = 0;
    // Bytes per pixel.
    virtual int GetSampleSize() const = 0;
    // Bytes per row.
    virtual int GetStride() const = 0;
    // Null while the buffer is empty.
    virtual const unsigned char* GetData() const = 0;
    virtual unsigned char* GetData() = 0;
    virtual DOC::IColorSpace* GetColorSpace() const = 0;
    virtual CColorTransformCache* GetColorTransformCache() const = 0;
    // Writes the generated pixels of a span of a row.
    virtual void WriteSpan(const CSpan& span, int row, const unsigned char* pixels) = 0;
};

// Produces the pixels of one span in the target surface's sample format.
class ISpanGenerator {
public:
    virtual ~ISpanGenerator() = default;
    virtual bool GetFlag() = 0;
    // The span's pixels, or null when there is nothing to write.
    virtual const unsigned char* Generate(int row, const CSpan& span) = 0;
};

// Joins a rasterizer, a span generator and a surface (none owned).
class CRenderer {
public:
    CRenderer() = default;

    // Both setters size the rasterizer to the surface once both are present.
    void SetSurface(ISurface* surface);
    void SetRasterizer(IRasterizer* rasterizer);
    void SetSpanGenerator(ISpanGenerator* generator) { m_pGenerator = generator; }
    // False when the surface, the span generator or the rasterizer is missing.
    bool Render();

private:
    void UpdateSize();

    ISurface* m_pSurface = nullptr;
    IRasterizer* m_pRasterizer = nullptr;
    ISpanGenerator* m_pGenerator = nullptr;
};

} // namespace REN
