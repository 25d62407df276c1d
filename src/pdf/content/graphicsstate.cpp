/*
 * Resets, copies and compares the graphics state that a parse carries, and turns blend-mode and
 * intent names into the indices it stores. A new state goes through SetDefaults; later copies
 * share the objects it points to. SetDefaults, assignment and comparison each list the fields by
 * hand, so a new field has to be considered in all three. The matrix helpers work on six-element
 * arrays whose last two entries are the translation. A parser context joins such a state with the
 * resources of its content.
 */
#include "pdf/content/graphicsstate.h"

#include <cmath>
#include <cstring>

#include "colour/pdfcolorspace.h"
#include "pdf/document/document.h"

namespace PDF {

// m_nBlendMode is an index into this table, so the order matters: "Normal" has to stay at 0, the
// default and the fallback for unknown names.
const char* const g_aBlendModes[16] = {"Normal",     "Multiply",   "Screen",    "Overlay",
                                       "Darken",     "Lighten",    "ColorDodge", "ColorBurn",
                                       "HardLight",  "SoftLight",  "Difference", "Exclusion",
                                       "Hue",        "Saturation", "Color",      "Luminosity"};
// Index 1, "RelativeColorimetric", is the default that SetDefaults and SetRenderingIntent store,
// so the entries must keep their places.
const char* const g_aRenderingIntents[4] = {"AbsoluteColorimetric", "RelativeColorimetric", "Saturation",
                                            "Perceptual"};

void SetIdentity(double* m) {
    m[0] = 1;
    m[1] = 0;
    m[2] = 0;
    m[3] = 1;
    m[4] = 0;
    m[5] = 0;
}

void MultiplyMatrix(const double* m, const double* n, double* out) {
    // All six results are held in locals before the first write, because out may be the same array
    // as m or n. Scaling by 2 and then moving by (5, 7) gives 2 0 0 2 5 7; the opposite order
    // would give a translation of (10, 14).
    const double a = m[0] * n[0] + m[1] * n[2];
    const double b = m[0] * n[1] + m[1] * n[3];
    const double c = m[2] * n[0] + m[3] * n[2];
    const double d = m[2] * n[1] + m[3] * n[3];
    const double e = m[4] * n[0] + m[5] * n[2] + n[4];
    const double f = m[4] * n[1] + m[5] * n[3] + n[5];
    out[0] = a;
    out[1] = b;
    out[2] = c;
    out[3] = d;
    out[4] = e;
    out[5] = f;
}

// The document has to be set before SetDefaults runs, which takes the gray colour space from it.
CGraphicsState::CGraphicsState(CDocument* pDocument) : m_pDocument(pDocument) {
    SetDefaults();
}

// The memberwise copy takes the document along, unlike the assignment operator.
CGraphicsState::CGraphicsState(const CGraphicsState& other) = default;

CGraphicsState::~CGraphicsState() = default;

void CGraphicsState::SetDefaults() {
    SetIdentity(m_aCTM);
    // Without a document both colour spaces are null, which EqualColorSpaces accepts.
    m_pStrokeColorSpace = m_pDocument != nullptr ? m_pDocument->GetCachedDeviceGray() : nullptr;
    m_pFillColorSpace = m_pStrokeColorSpace;
    m_strokeColor = DOC::CColorValue();
    // One component, to match the gray colour space set above.
    m_strokeColor.m_nCount = 1;
    m_fillColor = m_strokeColor;
    m_pStrokePattern = nullptr;
    m_pFillPattern = nullptr;
    m_nTextObject = 0;
    m_dCharSpacing = 0;
    m_dWordSpacing = 0;
    m_dHorizontalScaling = 1;
    m_dNegatedLeading = 0;
    m_dFontSize = 1;
    m_nTextRenderingMode = 0;
    m_dTextRise = 0;
    m_bTextKnockout = true;
    SetIdentity(m_aTextMatrix);
    SetIdentity(m_aTextLineMatrix);
    m_dLineWidth = 1;
    m_nLineCap = 0;
    m_nLineJoin = 0;
    m_dMiterLimit = 10;
    // A count of 0 means a solid line. The values are cleared as well, since assignment copies the
    // whole array whatever the count.
    m_nDashCount = 0;
    std::memset(m_aDashValues, 0, sizeof m_aDashValues);
    m_dDashPhase = 0;
    m_nRenderingIntent = 1;
    m_bStrokeOverprint = false;
    m_bFillOverprint = false;
    m_nOverprintMode = 0;
    // No font is selected at first; the extractor shows no text until one is set.
    m_pFont = nullptr;
    m_pBlackGeneration = nullptr;
    m_pBlackGeneration2 = nullptr;
    m_pUndercolorRemoval = nullptr;
    m_pUndercolorRemoval2 = nullptr;
    m_pTransfer = nullptr;
    m_pTransfer2 = nullptr;
    m_pHalftone = nullptr;
    m_dFlatness = 1;
    m_dSmoothness = 1;
    m_bStrokeAdjustment = false;
    m_nBlendMode = 0;
    m_pSoftMask = nullptr;
    m_dStrokeAlpha = 1;
    m_dFillAlpha = 1;
    m_bAlphaIsShape = false;
    // Scales widths given in thousandths to a font size of 1: a width of 500 becomes 0.5.
    m_dGlyphScale = 0.001;
    m_dRepresentativeWidth = 0.2;
    m_dSpaceWidth = 0.2;
    m_bCompositeFont = false;
    m_bVertical = false;
    m_bUncolouredGlyph = false;
    m_bCacheDevice = false;
    m_bInheritedStrokeColor = false;
    m_bInheritedFillColor = false;
}

CGraphicsState& CGraphicsState::operator=(const CGraphicsState& o) {
    // Assigning a state to itself has nothing to copy, and memcpy must not be given overlapping
    // arrays.
    if (this == &o)
        return *this;
    std::memcpy(m_aCTM, o.m_aCTM, sizeof m_aCTM);
    // Colour spaces and the font are plain pointers: the copy shares them and this record never
    // frees them, so they have to outlive each state that refers to them.
    m_pStrokeColorSpace = o.m_pStrokeColorSpace;
    m_pFillColorSpace = o.m_pFillColorSpace;
    m_strokeColor = o.m_strokeColor;
    m_fillColor = o.m_fillColor;
    m_pStrokePattern = o.m_pStrokePattern;
    m_pFillPattern = o.m_pFillPattern;
    m_nTextObject = o.m_nTextObject;
    m_dCharSpacing = o.m_dCharSpacing;
    m_dWordSpacing = o.m_dWordSpacing;
    m_dHorizontalScaling = o.m_dHorizontalScaling;
    m_dNegatedLeading = o.m_dNegatedLeading;
    m_dFontSize = o.m_dFontSize;
    m_nTextRenderingMode = o.m_nTextRenderingMode;
    m_dTextRise = o.m_dTextRise;
    m_bTextKnockout = o.m_bTextKnockout;
    std::memcpy(m_aTextMatrix, o.m_aTextMatrix, sizeof m_aTextMatrix);
    std::memcpy(m_aTextLineMatrix, o.m_aTextLineMatrix, sizeof m_aTextLineMatrix);
    m_dLineWidth = o.m_dLineWidth;
    m_nLineCap = o.m_nLineCap;
    m_nLineJoin = o.m_nLineJoin;
    m_dMiterLimit = o.m_dMiterLimit;
    m_nDashCount = o.m_nDashCount;
    // All 16 slots are copied, including those beyond m_nDashCount.
    std::memcpy(m_aDashValues, o.m_aDashValues, sizeof m_aDashValues);
    m_dDashPhase = o.m_dDashPhase;
    m_nRenderingIntent = o.m_nRenderingIntent;
    m_bStrokeOverprint = o.m_bStrokeOverprint;
    m_bFillOverprint = o.m_bFillOverprint;
    m_nOverprintMode = o.m_nOverprintMode;
    m_pFont = o.m_pFont;
    m_pBlackGeneration = o.m_pBlackGeneration;
    m_pBlackGeneration2 = o.m_pBlackGeneration2;
    m_pUndercolorRemoval = o.m_pUndercolorRemoval;
    m_pUndercolorRemoval2 = o.m_pUndercolorRemoval2;
    m_pTransfer = o.m_pTransfer;
    m_pTransfer2 = o.m_pTransfer2;
    m_pHalftone = o.m_pHalftone;
    m_dFlatness = o.m_dFlatness;
    m_dSmoothness = o.m_dSmoothness;
    m_bStrokeAdjustment = o.m_bStrokeAdjustment;
    m_nBlendMode = o.m_nBlendMode;
    m_pSoftMask = o.m_pSoftMask;
    m_dStrokeAlpha = o.m_dStrokeAlpha;
    m_dFillAlpha = o.m_dFillAlpha;
    m_bAlphaIsShape = o.m_bAlphaIsShape;
    m_dGlyphScale = o.m_dGlyphScale;
    m_dRepresentativeWidth = o.m_dRepresentativeWidth;
    m_dSpaceWidth = o.m_dSpaceWidth;
    m_bCompositeFont = o.m_bCompositeFont;
    m_bVertical = o.m_bVertical;
    m_bUncolouredGlyph = o.m_bUncolouredGlyph;
    m_bCacheDevice = o.m_bCacheDevice;
    m_bInheritedStrokeColor = o.m_bInheritedStrokeColor;
    m_bInheritedFillColor = o.m_bInheritedFillColor;
    return *this;
}

bool CGraphicsState::EqualColorSpaces(CColorSpace* a, CColorSpace* b) {
    // Each turn steps down one Pattern level. The limit ends the loop on spaces nested in a cycle;
    // after eight levels the pointers decide.
    for (int guard = 0; guard < 8; ++guard) {
        if (a == nullptr || b == nullptr)
            return a == b;
        const int fa = a->GetFamily();
        if (fa != b->GetFamily())
            return false;
        // For these families the same family is enough, even with two different objects. The test
        // relies on the order of the family constants: anything up to eFamilyDeviceCMYK is taken
        // as a device space.
        if (fa <= DOC::eFamilyDeviceCMYK)
            return true;
        if (fa != DOC::eFamilyPattern)
            return a == b;
        // Two Pattern spaces over separate DeviceRGB objects are equal on the second turn; two
        // without a base are equal because both pointers are then null.
        a = a->GetBase();
        b = b->GetBase();
    }
    return a == b;
}

bool CGraphicsState::operator==(const CGraphicsState& o) const {
    // The CTM is compared with a tolerance, so 1 and 1.000001 match while 1 and 1.0001 do not. The
    // negated test makes a NaN entry unequal. The text matrices below have to match exactly.
    for (int i = 0; i < 6; ++i)
        if (!(std::fabs(m_aCTM[i] - o.m_aCTM[i]) < 0.00001))
            return false;
    if (!EqualColorSpaces(m_pStrokeColorSpace, o.m_pStrokeColorSpace) ||
        !EqualColorSpaces(m_pFillColorSpace, o.m_pFillColorSpace))
        return false;
    if (m_strokeColor != o.m_strokeColor || m_fillColor != o.m_fillColor)
        return false;
    // Patterns are compared by pointer, so two objects with the same content still count as
    // different.
    if (m_pStrokePattern.Get() != o.m_pStrokePattern.Get() || m_pFillPattern.Get() != o.m_pFillPattern.Get())
        return false;
    // The text fields are compared exactly; m_nTextObject takes no part in equality.
    if (m_dCharSpacing != o.m_dCharSpacing || m_dWordSpacing != o.m_dWordSpacing ||
        m_dHorizontalScaling != o.m_dHorizontalScaling || m_dNegatedLeading != o.m_dNegatedLeading ||
        m_dFontSize != o.m_dFontSize || m_nTextRenderingMode != o.m_nTextRenderingMode ||
        m_dTextRise != o.m_dTextRise || m_bTextKnockout != o.m_bTextKnockout)
        return false;
    for (int i = 0; i < 6; ++i)
        if (m_aTextMatrix[i] != o.m_aTextMatrix[i] || m_aTextLineMatrix[i] != o.m_aTextLineMatrix[i])
            return false;
    if (m_dLineWidth != o.m_dLineWidth || m_nLineCap != o.m_nLineCap || m_nLineJoin != o.m_nLineJoin ||
        m_dMiterLimit != o.m_dMiterLimit || m_nDashCount != o.m_nDashCount)
        return false;
    // Only the dashes in use count, so leftovers behind them make no difference. The second bound
    // keeps the loop inside the array if the count is above 16.
    for (int i = 0; i < m_nDashCount && i < 16; ++i)
        if (m_aDashValues[i] != o.m_aDashValues[i])
            return false;
    if (m_dDashPhase != o.m_dDashPhase || m_nRenderingIntent != o.m_nRenderingIntent ||
        m_bStrokeOverprint != o.m_bStrokeOverprint || m_bFillOverprint != o.m_bFillOverprint ||
        m_nOverprintMode != o.m_nOverprintMode)
        return false;
    // The font, functions, halftone and soft mask are compared by pointer too, not by content.
    if (m_pFont != o.m_pFont || m_pBlackGeneration.Get() != o.m_pBlackGeneration.Get() ||
        m_pBlackGeneration2.Get() != o.m_pBlackGeneration2.Get() ||
        m_pUndercolorRemoval.Get() != o.m_pUndercolorRemoval.Get() ||
        m_pUndercolorRemoval2.Get() != o.m_pUndercolorRemoval2.Get() || m_pTransfer.Get() != o.m_pTransfer.Get() ||
        m_pTransfer2.Get() != o.m_pTransfer2.Get() || m_pHalftone.Get() != o.m_pHalftone.Get() ||
        m_pSoftMask.Get() != o.m_pSoftMask.Get())
        return false;
    return m_dFlatness == o.m_dFlatness && m_dSmoothness == o.m_dSmoothness &&
           m_bStrokeAdjustment == o.m_bStrokeAdjustment && m_nBlendMode == o.m_nBlendMode &&
           m_dStrokeAlpha == o.m_dStrokeAlpha && m_dFillAlpha == o.m_dFillAlpha &&
           m_bAlphaIsShape == o.m_bAlphaIsShape && m_dGlyphScale == o.m_dGlyphScale &&
           m_dRepresentativeWidth == o.m_dRepresentativeWidth && m_dSpaceWidth == o.m_dSpaceWidth &&
           m_bCompositeFont == o.m_bCompositeFont && m_bVertical == o.m_bVertical &&
           m_bUncolouredGlyph == o.m_bUncolouredGlyph && m_bCacheDevice == o.m_bCacheDevice &&
           m_bInheritedStrokeColor == o.m_bInheritedStrokeColor && m_bInheritedFillColor == o.m_bInheritedFillColor;
}

namespace {

int BlendIndex(const char* sz) {
    // -1 marks a null or unknown name, which the caller has to tell apart from 0, the valid index
    // of "Normal".
    if (sz == nullptr)
        return -1;
    if (std::strcmp(sz, "Compatible") == 0)
        return 0;
    for (int i = 0; i < 16; ++i)
        if (std::strcmp(sz, g_aBlendModes[i]) == 0)
            return i;
    return -1;
}

} // namespace

void CGraphicsState::SetBlendMode(CObject* p) {
    // Set first, so that null, an object of another type and an array without a known name all end
    // with "Normal".
    m_nBlendMode = 0;
    if (BSE::IsNull(p))
        return;
    if (p->IsName()) {
        const int i = BlendIndex(p->GetName());
        m_nBlendMode = i >= 0 ? i : 0;
        return;
    }
    if (p->IsArray()) {
        const int n = p->GetSize();
        // Unknown names and elements that are not names are passed over: an array of Foo, Multiply
        // and Screen gives 1, for Multiply.
        for (int k = 0; k < n; ++k) {
            CObjectPtr e = (*p)[k];
            const int i = !e.IsNull() && e->IsName() ? BlendIndex(e->GetName()) : -1;
            if (i >= 0) {
                m_nBlendMode = i;
                return;
            }
        }
    }
}

void CGraphicsState::SetRenderingIntent(const char* szName) {
    // Stored before the search, so a null or unknown name replaces an earlier intent with the
    // default instead of keeping it.
    m_nRenderingIntent = 1;
    if (szName == nullptr)
        return;
    // The loop runs on after a match, which is harmless because the four names differ.
    for (int i = 0; i < 4; ++i)
        if (std::strcmp(szName, g_aRenderingIntents[i]) == 0)
            m_nRenderingIntent = i;
}

CParserContext::CParserContext(CDocument* pDocument, CObject* pResources)
    : m_resources(CObjectPtr(pResources)), m_state(pDocument) {}

CParserContext::~CParserContext() = default;

} // namespace PDF
