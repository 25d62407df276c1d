// Span generators: the pixels of one span in the target surface's sample format (alpha, shape,
// colour). Solid colour, a colour masked or shaped by a second generator, colour-key masking of
// an image, and the image generator with its accessors (an image matrix, or the repeating cell
// of a tiling pattern) and sampling filters (nearest, weighted kernel, box, bilinear).
#pragma once

#include "base/geometry.h"
#include "base/memory.h"
#include "base/object.h"
#include "colour/values/colorvalue.h"
#include "render/engine/renderer.h"

namespace DOC {
class IColorSpace;
}

namespace REN {

class CColorTransform;

class CSpanGenerator : public ISpanGenerator, public virtual BSE::CObject {
public:
    bool GetFlag() override { return true; }
    bool IsValid() const override { return true; }
    // Bytes per produced pixel.
    int GetSampleSize() const { return m_nSampleSize; }
    CColorTransform* GetTransform() const { return m_pTransform; }

protected:
    CSpanGenerator() = default;
    ~CSpanGenerator() override = default;
    // Grows the buffer to n pixels (never shrinks it) and answers it.
    unsigned char* Reserve(int n);

    BSE::CBuffer<64> m_buffer;
    CColorTransform* m_pTransform = nullptr; // owned by the cache
    int m_nSampleSize = 0;
};

class CSolidColorSpanGenerator : public CSpanGenerator {
public:
    // The colour (in the given space) is converted once into the target's pixel format; without
    // a conversion the pixels are transparent.
    CSolidColorSpanGenerator(ISurface* pTarget, DOC::IColorSpace* pColorSpace, const DOC::CColorValue& color);
    const unsigned char* Generate(int row, const CSpan& span) override;

protected:
    ~CSolidColorSpanGenerator() override = default;

private:
    size_t m_nFilled = 0; // pixels of the buffer that hold the colour
    bool m_bAlpha = false;
};

// The colour generator's pixels with alpha and shape taken from the mask generator's bytes.
class CMaskedColorSpanGenerator : public CSpanGenerator {
public:
    CMaskedColorSpanGenerator(ISurface* pTarget, CSpanGenerator* pColor, CSpanGenerator* pMask);
    const unsigned char* Generate(int row, const CSpan& span) override;
    CSpanGenerator* GetColorGenerator() const { return m_pColor; }
    CSpanGenerator* GetMaskGenerator() const { return m_pMask; }

protected:
    ~CMaskedColorSpanGenerator() override = default;
    // The colour generator's pixels copied into the span buffer and the mask's bytes for them
    // (in mask); null when either generator gives none.
    unsigned char* GenerateWithMask(int row, const CSpan& span, const unsigned char*& mask);

    BSE::CObjectPtr<CSpanGenerator> m_pColor;
    BSE::CObjectPtr<CSpanGenerator> m_pMask;
};

// The colour generator's pixels with alpha and shape multiplied by the shape generator's bytes.
class CShapedColorSpanGenerator : public CMaskedColorSpanGenerator {
public:
    CShapedColorSpanGenerator(ISurface* pTarget, CSpanGenerator* pColor, CSpanGenerator* pShape);
    bool GetFlag() override { return m_pMask ? m_pMask->GetFlag() : true; }
    const unsigned char* Generate(int row, const CSpan& span) override;

protected:
    ~CShapedColorSpanGenerator() override = default;
};

// An image generator's pixels, transparent where the colour lies within the key range.
class CColorKeySpanGenerator : public CSpanGenerator {
public:
    // Keys as component bytes of the image's space, n each.
    CColorKeySpanGenerator(ISurface* pTarget, DOC::IColorSpace* pColorSpace, CSpanGenerator* pImage,
                           const unsigned char* pLower, const unsigned char* pUpper);
    const unsigned char* Generate(int row, const CSpan& span) override;

protected:
    ~CColorKeySpanGenerator() override = default;

private:
    BSE::CObjectPtr<CSpanGenerator> m_pImage;
    unsigned char m_aLower[34] = {};
    unsigned char m_aUpper[34] = {};
};

// Device pixel centres to image pixel coordinates.
class CImageAccessor {
public:
    // The identity with the half-pixel shift.
    CImageAccessor();
    // The image matrix (unit square to device) inverted and scaled by the image's size.
    CImageAccessor(const ISurface& image, const BSE::CTransformMatrix& imageMatrix);
    // Device through the second matrix inverted, then through the first.
    CImageAccessor(const BSE::CTransformMatrix& first, const BSE::CTransformMatrix& second);

    void GetScale(double& sx, double& sy) const;
    bool IsRectilinear() const { return m_matrix.IsRectilinear(); }
    const BSE::CTransformMatrix& GetMatrix() const { return m_matrix; }

    // Per span: the first device pixel, then each next one.
    void BeginSpan(int x, int y);
    bool Next(double& u, double& v) {
        u = m_u;
        v = m_v;
        m_u += m_matrix.a;
        m_v += m_matrix.b;
        return true;
    }

private:
    BSE::CTransformMatrix m_matrix; // applied to (x + 0.5, y + 0.5)
    double m_u = 0, m_v = 0;
};

// Device pixels to pixels of a rendered tiling-pattern cell, wrapped by the pattern's steps.
class CPatternAccessor {
public:
    // The cell-to-image matrix (the matrix of the renderer that drew the cell), the pattern
    // matrix (pattern space to device), the cell's BBox and the steps. A step of 0 (or one that
    // is not a finite number) repeats nothing in its direction.
    CPatternAccessor(const BSE::CTransformMatrix& cellToImage, const BSE::CTransformMatrix& patternMatrix,
                     const BSE::CRect& bbox, double xStep, double yStep);

    // The device point (its integer corner) in cell-surface pixels; false outside the cell.
    bool Map(double x, double y, double& u, double& v) const;
    void GetScale(double& sx, double& sy) const;
    bool IsRectilinear() const { return m_DeviceToCell.IsRectilinear(); }

    void BeginSpan(int x, int y) {
        m_nX = x;
        m_nY = y;
    }
    bool Next(double& u, double& v) { return Map(m_nX++, m_nY, u, v); }

    BSE::CTransformMatrix m_DeviceToCell;
    BSE::CTransformMatrix m_CellToImage;
    double m_dXStep, m_dYStep;
    double m_dCellWidth, m_dCellHeight;

private:
    int m_nX = 0, m_nY = 0;
};

// The sampling flags of the image generator.
enum EImageFlags {
    eImageBilinearAlways = 1, // bilinear also under strong magnification
    eImageFilter = 2,         // filtering allowed
    eImageSpanFlag = 4,       // the GetFlag answer
    eImageSkipOutside = 8,    // device pixels outside the image stay transparent (else clamp)
    eImageBox = 16,           // box filter instead of the weighted kernel
};

enum EImageMode { eSampleNearest = 0, eSampleKernel = 1, eSampleBox = 2, eSampleBilinear = 3 };

template <class TAccessor> class CImageSpanGenerator : public CSpanGenerator {
public:
    // A null target converts no colour: the generator then hands out the source's alpha byte
    // per pixel when the source has alpha and shape bytes, else the samples themselves.
    CImageSpanGenerator(ISurface* pTarget, ISurface* pSource, const TAccessor& accessor, int nFlags);
    bool GetFlag() override { return m_bFlag; }
    const unsigned char* Generate(int row, const CSpan& span) override;

    int GetMode() const { return m_nMode; }
    int GetRadiusX() const { return m_nRx; }
    int GetRadiusY() const { return m_nRy; }
    int GetDivisor() const { return m_nDivisor; }
    const int* GetWeightsX() const { return m_aWeightsX; }

protected:
    ~CImageSpanGenerator() override = default;

private:
    void ChooseMode(int nFlags);
    void Sample(int col, int row, double u, double v, unsigned char* out);

    ISurface* m_pSource;
    TAccessor m_accessor;
    const unsigned char* m_pData = nullptr;
    int m_nStride = 0, m_nSourceSize = 0, m_nWidth = 0, m_nHeight = 0, m_nComponents = 0;
    bool m_bSourceAlpha = false;
    int m_nMode = eSampleNearest;
    bool m_bClamp = true;
    bool m_bFlag = false;
    double m_sx = 1, m_sy = 1;
    int m_nRx = 0, m_nRy = 0;
    int m_nDivisor = 1;
    int m_aWeightsX[15] = {};
    int m_aWeightsY[15] = {};
    BSE::CBuffer<64> m_output;
};

extern template class CImageSpanGenerator<CImageAccessor>;
extern template class CImageSpanGenerator<CPatternAccessor>;

} // namespace REN
