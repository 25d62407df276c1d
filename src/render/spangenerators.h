// The span generators the page renderer adds to the raster engine's own: function-based, axial
// and radial shadings, Gouraud-shaded triangles, an already rendered form or group, glyph
// coverage, and soft masks from the alpha or the luminosity of a rendered source. The engine's
// CPU colour-generator factory builds them through the constructor table installed by
// InstallSpanGenerators (done by every image renderer).
//
// Colour to bytes: a component is clamped into its range (the transform's source range, else
// 0..1) and scaled to 0..255 by truncation, then converted by the colour transform into one
// surface pixel (alpha, shape, colour bytes). Pixels a generator does not paint stay all zero
// (transparent). Mask generators give one byte per pixel.
#pragma once

#include <cstdint>

#include "base/geometry.h"
#include "colour/values/colorvalue.h"
#include "render/engine/spangen.h"

namespace PDF {

class CFunction;

// Installs the constructors of this file's generators into the engine's factory (idempotent).
void InstallSpanGenerators();

// A 256-entry byte table of a one-in, one-out function: entry i = int(255 × f(i / 255)) with the
// result clamped to 0..1 first; without a function (or for a function that writes nothing) the
// identity.
void MakeTransferTable(CFunction* pFunction, unsigned char aTable[256]);

// n(k) = (k + (k >> 8) + 1) >> 8: a product of two bytes divided by 255.
inline int Div255(int k) { return (k + (k >> 8) + 1) >> 8; }

// The colour-to-bytes rule for one colour of the transform's source space into one target pixel
// (alpha and shape 255); all zeros without a usable transform.
void ColorToPixel(REN::CColorTransform* pTransform, const DOC::CColorValue& color, unsigned char* pPixel,
                  int nPixelSize);

// Axial shading (ShadingType 2).
class CType2ShadingPatternGenerator : public REN::CSpanGenerator {
public:
    // The matrix maps device pixels into shading space; the table holds 256 colours of the
    // shading space for t = 0..1.
    CType2ShadingPatternGenerator(REN::ISurface* pTarget, DOC::IColorSpace* pColorSpace, const BSE::CRect& bbox,
                                  const BSE::CTransformMatrix& matrix, const DOC::CColorValue& background,
                                  const double coords[4], bool bExtend0, bool bExtend1,
                                  const DOC::CColorValue* pTable);
    const unsigned char* Generate(int row, const REN::CSpan& span) override;

    double GetInverseSquaredLength() const { return m_dInverse; }
    const unsigned char* GetTableEntry(int i) const { return m_table.GetData() + i * m_nSampleSize; }
    const unsigned char* GetBackground() const { return m_background.GetData(); }

protected:
    ~CType2ShadingPatternGenerator() override = default;
    CType2ShadingPatternGenerator(REN::ISurface* pTarget, DOC::IColorSpace* pColorSpace, const BSE::CRect& bbox,
                                  const BSE::CTransformMatrix& matrix, const DOC::CColorValue& background,
                                  bool bExtend0, bool bExtend1, const DOC::CColorValue* pTable);
    bool Outside(double u, double v) const;
    // Copies the table entry with the coverage (or the background pixel).
    void PutEntry(unsigned char* p, int nEntry, int nCoverage) const;
    void PutBackground(unsigned char* p) const;

    BSE::CRect m_bbox;
    bool m_bUseBBox = false;
    BSE::CTransformMatrix m_matrix;
    BSE::CBuffer<64> m_background;
    BSE::CBuffer<64> m_table; // 256 pixels
    bool m_bExtend[2] = {false, false};
    bool m_bAlphaBytes = false;
    double m_x0 = 0, m_y0 = 0, m_x1 = 0, m_y1 = 0, m_dx = 0, m_dy = 0, m_dInverse = 1;
};

// Radial shading (ShadingType 3).
class CType3ShadingPatternGenerator : public CType2ShadingPatternGenerator {
public:
    CType3ShadingPatternGenerator(REN::ISurface* pTarget, DOC::IColorSpace* pColorSpace, const BSE::CRect& bbox,
                                  const BSE::CTransformMatrix& matrix, const DOC::CColorValue& background,
                                  const double coords[6], bool bExtend0, bool bExtend1,
                                  const DOC::CColorValue* pTable);
    const unsigned char* Generate(int row, const REN::CSpan& span) override;

protected:
    ~CType3ShadingPatternGenerator() override = default;

private:
    // The entry a root gives (0..255), or -1 when it falls back.
    int Judge(double t) const;

    double m_r0 = 0, m_r1 = 0, m_cdx = 0, m_cdy = 0, m_dr = 0, m_r0dr = 0, m_r0sq = 0, m_A = 1;
};

// Function-based shading (ShadingType 1); owns the function.
class CType1ShadingPatternGenerator : public REN::CSpanGenerator {
public:
    CType1ShadingPatternGenerator(REN::ISurface* pTarget, DOC::IColorSpace* pColorSpace,
                                  const BSE::CTransformMatrix& matrix, const DOC::CColorValue& background,
                                  const double domain[4], CFunction* pFunction);
    const unsigned char* Generate(int row, const REN::CSpan& span) override;

protected:
    ~CType1ShadingPatternGenerator() override;

private:
    BSE::CTransformMatrix m_matrix;
    CFunction* m_pFunction;
    int m_nComponents = 0;
    BSE::CBuffer<64> m_background;
    double m_aDomain[4] = {0, 1, 0, 1};
};

// Gouraud-shaded triangles, fed one triangle at a time.
class CGouraudSpanGenerator : public REN::CSpanGenerator {
public:
    struct SVertex {
        double x = 0, y = 0;
        DOC::CColorValue color;
    };
    CGouraudSpanGenerator(REN::ISurface* pTarget, DOC::IColorSpace* pColorSpace);
    void SetTriangle(const SVertex& a, const SVertex& b, const SVertex& c);
    // Null for rows outside the triangle.
    const unsigned char* Generate(int row, const REN::CSpan& span) override;

    int GetFirstRow() const { return m_nFirst; }
    int GetLastRow() const { return m_nLast; }

protected:
    ~CGouraudSpanGenerator() override = default;

private:
    struct SPoint {
        double x = 0, y = 0;
        int c[32] = {};
    };
    // The edge's point on the row; false when the edge does not cross it.
    bool Cross(const SPoint& p, const SPoint& q, int row, SPoint& out) const;

    int m_nComponents = 0;
    SPoint m_aVertex[3]; // lowest, middle, highest
    int m_nFirst = 1, m_nLast = 0;
};

// A rendered form or group placed at an offset in the target.
class CXObjectSpanGenerator : public REN::CSpanGenerator {
public:
    CXObjectSpanGenerator(REN::ISurface* pTarget, REN::ISurface* pSource, int x, int y);
    const unsigned char* Generate(int row, const REN::CSpan& span) override;

protected:
    ~CXObjectSpanGenerator() override = default;

private:
    REN::ISurface* m_pSource;
    int m_nX, m_nY;
    int m_nSourceSize = 0;
    BSE::CBuffer<64> m_intermediate;
};

// Glyph coverage at a position (its left column and top row rounded); one byte per pixel.
class CGlyphSpanGenerator : public REN::CSpanGenerator {
public:
    CGlyphSpanGenerator(REN::ISurface* pGlyph, double x, double y);
    const unsigned char* Generate(int row, const REN::CSpan& span) override;
    int GetLeft() const { return m_nLeft; }
    int GetTop() const { return m_nTop; }

protected:
    ~CGlyphSpanGenerator() override = default;

private:
    REN::ISurface* m_pGlyph;
    int m_nLeft, m_nTop;
};

// A soft mask from the alpha of a rendered source; one byte per pixel.
class CAlphaSpanGenerator : public REN::CSpanGenerator {
public:
    CAlphaSpanGenerator(REN::ISurface* pSource, const REN::CImageAccessor& accessor, CFunction* pTransfer);
    const unsigned char* Generate(int row, const REN::CSpan& span) override;
    const unsigned char* GetTable() const { return m_aTable; }

protected:
    ~CAlphaSpanGenerator() override = default;

    unsigned char m_aTable[256];
    int m_nSourceSize = 0;
    BSE::CObjectPtr<REN::CSpanGenerator> m_pImage;
};

// A soft mask from the luminosity of a rendered source composed over a backdrop colour.
class CLuminositySpanGenerator : public CAlphaSpanGenerator {
public:
    CLuminositySpanGenerator(REN::ISurface* pSource, const REN::CImageAccessor& accessor, CFunction* pTransfer,
                             const DOC::CColorValue& backdrop);
    const unsigned char* Generate(int row, const REN::CSpan& span) override;

protected:
    ~CLuminositySpanGenerator() override = default;

private:
    int m_aBackdrop[32] = {};
};

} // namespace PDF
