// The graphics-state record of the content parser and generator, and the context of one parse
// (the resources that resolve operator names, the state to start from, the owner object).
#pragma once

#include "colour/values/colorvalue.h"
#include "pdf/document/resources.h"
#include "pdf/objects/object.h"

namespace PDF {

class CColorSpace;
class CDocument;
class CFont;

// Blend-mode and rendering-intent names, by index.
extern const char* const g_aBlendModes[16];
extern const char* const g_aRenderingIntents[4];

class CGraphicsState {
public:
    explicit CGraphicsState(CDocument* pDocument = nullptr);
    CGraphicsState(const CGraphicsState& other);
    // Every field except the document.
    CGraphicsState& operator=(const CGraphicsState& other);
    ~CGraphicsState();

    void SetDefaults();
    bool operator==(const CGraphicsState& other) const;
    bool operator!=(const CGraphicsState& other) const { return !(*this == other); }
    // Null-safe equality of colour spaces: device families by family, Pattern spaces by their
    // underlying spaces, any other family by identity.
    static bool EqualColorSpaces(CColorSpace* a, CColorSpace* b);

    // A name's blend-mode index ("Compatible" is 0), the first accepted name of an array,
    // else 0.
    void SetBlendMode(CObject* pObject);
    // The index of an intent name; unknown or null gives 1.
    void SetRenderingIntent(const char* szName);
    CDocument* GetDocument() const { return m_pDocument; }

    double m_aCTM[6];
    CColorSpace* m_pStrokeColorSpace;
    CColorSpace* m_pFillColorSpace;
    DOC::CColorValue m_strokeColor;
    DOC::CColorValue m_fillColor;
    CObjectPtr m_pStrokePattern;
    CObjectPtr m_pFillPattern;
    int m_nTextObject;
    double m_dCharSpacing;
    double m_dWordSpacing;
    double m_dHorizontalScaling;
    double m_dNegatedLeading;
    double m_dFontSize;
    int m_nTextRenderingMode;
    double m_dTextRise;
    bool m_bTextKnockout;
    double m_aTextMatrix[6];
    double m_aTextLineMatrix[6];
    double m_dLineWidth;
    int m_nLineCap;
    int m_nLineJoin;
    double m_dMiterLimit;
    int m_nDashCount;
    double m_aDashValues[16];
    double m_dDashPhase;
    int m_nRenderingIntent;
    bool m_bStrokeOverprint;
    bool m_bFillOverprint;
    int m_nOverprintMode;
    CFont* m_pFont;
    CObjectPtr m_pBlackGeneration;
    CObjectPtr m_pBlackGeneration2;
    CObjectPtr m_pUndercolorRemoval;
    CObjectPtr m_pUndercolorRemoval2;
    CObjectPtr m_pTransfer;
    CObjectPtr m_pTransfer2;
    CObjectPtr m_pHalftone;
    double m_dFlatness;
    double m_dSmoothness;
    bool m_bStrokeAdjustment;
    int m_nBlendMode;
    CObjectPtr m_pSoftMask;
    double m_dStrokeAlpha;
    double m_dFillAlpha;
    bool m_bAlphaIsShape;
    double m_dGlyphScale;
    double m_dRepresentativeWidth;
    double m_dSpaceWidth;
    bool m_bCompositeFont;
    bool m_bVertical;
    bool m_bUncolouredGlyph;
    bool m_bCacheDevice;
    // The stroke and fill colours are those of the content that shows the glyph (a coloured glyph
    // procedure until it sets a colour space of its own): no colour space of the procedure's.
    bool m_bInheritedStrokeColor;
    bool m_bInheritedFillColor;

private:
    CDocument* m_pDocument;
};

// M x N applies M first (row vectors); the result may be one of the inputs.
void MultiplyMatrix(const double* m, const double* n, double* out);
void SetIdentity(double* m);

class CParserContext {
public:
    CParserContext(CDocument* pDocument, CObject* pResources);
    virtual ~CParserContext();
    CParserContext(const CParserContext&) = delete;
    CParserContext& operator=(const CParserContext&) = delete;

    CObjectPtr m_pOwner;
    CResources m_resources;
    CGraphicsState m_state;
};

} // namespace PDF
