// Turning a rendered RGB image into a palette image (the median-cut quantizer with an exact
// palette for images of few colours and fixed palettes for dithered output), and gray images
// into fewer bits.
#pragma once

#include <cstdint>
#include <cstddef>
#include <memory>

#include "render/params.h"

namespace PDF {

class CImageRenderer;

class CColorQuantizer {
public:
    virtual ~CColorQuantizer() = default;
};

// The Heckbert median cut over a 5-6-5 histogram. Colours are packed as first byte | second
// byte << 8 | third byte << 16 (for RGB the first byte is red).
class CHeckbert : public CColorQuantizer {
public:
    static constexpr int kMaxColors = 256;
    static constexpr int kMaxDistinct = 257;
    static constexpr uint16_t kUnknown = 0xFFFF;

    CHeckbert();
    ~CHeckbert() override = default;

    // n covers every distinct colour of the image.
    virtual bool IsExact(int n) const { return n >= m_nDistinct; }
    // The palette index of a colour (cached per 5-6-5 cell).
    virtual int MapColor(int r, int g, int b);
    // False without an image or with 12 bits per pixel or fewer; otherwise the histogram and the
    // distinct colours of a 24-bit image whose rows follow each other without gaps.
    virtual bool AddImage(const CRendererImage* pImage);
    // The palette of n packed colours (n at most 256).
    virtual const uint32_t* MakePalette(int n, bool bFixed);

    int GetPaletteSize() const { return m_nPaletteSize; }
    int GetDistinctColors() const { return m_nDistinct; }
    const uint32_t* GetColors() const { return m_aColors; }

private:
    struct SAxis {
        int m_nLower = 0;
        int m_nUpper = 0;
        int m_nMedian = 32;
        int m_nCellWidth = 8;
        int64_t m_aCounts[64] = {};
    };
    struct SBox {
        SAxis m_aAxes[3];
        int m_nSplitAxis = -1;
        int64_t m_nPixels = 0;
        void Reset();
    };
    void CountBox(SBox& box) const;
    static void PrepareBox(SBox& box);
    bool EnsureCells();

    SBox m_aBoxes[kMaxColors];
    uint32_t m_aColors[kMaxDistinct] = {};
    int32_t m_aColorCounts[kMaxDistinct] = {};
    int32_t m_nPaletteSize = 0;
    int32_t m_nDistinct = 0;
    std::unique_ptr<uint16_t[]> m_pCells;
};

// The histogram cell of a colour: 5 bits of red, 6 of green, 5 of blue.
inline int HeckbertCell(int r, int g, int b) { return (r >> 3) + 32 * (g >> 2) + 2048 * (b >> 3); }
// Luminance of RGB bytes with the weights 306, 601, 116 out of 1024.
inline int RendererLuminance(int r, int g, int b) { return (r * 306 + g * 601 + b * 116 + 512) >> 10; }

// A 24-bit RGB image becomes an 8-bit palette image of 2^bits colours (error diffusion unless
// the palette is exact or the renderer's dither mode is 0); true when it did.
bool QuantizeImage(CImageRenderer* pRenderer, CRendererImage* pImage, int nBits);
// Gray to 1..8 bits (an RGB image becomes 8-bit gray first); true on success, the image
// replaced. On failure the image is left as it was.
bool ReduceGrayDepth(CRendererImage* pImage, int nBits);
// Spreads the error e of channel c of pixel (x, y) over its Floyd-Steinberg neighbours (7/16
// right, 3/16 lower left, 5/16 below, the rest lower right, each where it exists), clamped.
void DiffuseFloydSteinberg(unsigned char* pRow, size_t nStride, int nPixelSize, int nChannel, int x, int y,
                           int nWidth, int nHeight, int e);
// Releases the buffers of an image (pixels by malloc, palette by new[]) and clears them.
void ReleaseRendererImage(CRendererImage* pImage);

} // namespace PDF
