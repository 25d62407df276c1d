#include "docmodel/graphicsstate.h"

#include <cstring>

#include "base/trace.h"
#include "colour/pdfcolorspace.h"
#include "pdf/document/document.h"

namespace PDFDOC {

namespace {

constexpr const char* kComponent = "cnv graphics state";

bool Same(const double* a, const double* b, int n) {
    for (int i = 0; i < n; ++i)
        if (a[i] != b[i])
            return false;
    return true;
}

bool SameColor(const DOC::CColorValue& a, const DOC::CColorValue& b) {
    if (a.m_nCount != b.m_nCount)
        return false;
    const int n = a.m_nCount < 0 ? 0 : (a.m_nCount > DOC::CColorValue::kMaxComponents ? DOC::CColorValue::kMaxComponents : a.m_nCount);
    return Same(a.m_aComponents, b.m_aComponents, n);
}

bool SameMatrix(const BSE::CTransformMatrix& a, const BSE::CTransformMatrix& b) {
    return a.a == b.a && a.b == b.b && a.c == b.c && a.d == b.d && a.e == b.e && a.f == b.f;
}

} // namespace

const char* const g_aRenderingIntentNames[4] = {"AbsoluteColorimetric", "RelativeColorimetric", "Saturation",
                                                "Perceptual"};
const char* const g_aBlendModeNames[16] = {"Normal",     "Multiply",   "Screen",    "Overlay",
                                           "Darken",     "Lighten",    "ColorDodge", "ColorBurn",
                                           "HardLight",  "SoftLight",  "Difference", "Exclusion",
                                           "Hue",        "Saturation", "Color",      "Luminosity"};

SGraphicsState::SGraphicsState() = default;

SGraphicsState::SGraphicsState(PDF::CDocument* pDocument) {
    SetDefaults(pDocument, eAllBits);
}

SGraphicsState::SGraphicsState(const SGraphicsState& o)
    : m_nSetMask(o.m_nSetMask), m_rendering(o.m_rendering), m_dFlatness(o.m_dFlatness),
      m_dSmoothness(o.m_dSmoothness), m_fill(o.m_fill), m_stroke(o.m_stroke), m_line(o.m_line), m_text(o.m_text),
      m_bTextKnockout(o.m_bTextKnockout), m_dLeading(o.m_dLeading), m_nTextRenderingMode(o.m_nTextRenderingMode) {}

SGraphicsState& SGraphicsState::operator=(const SGraphicsState& o) {
    if (this == &o)
        return *this;
    m_nSetMask = o.m_nSetMask;
    m_rendering = o.m_rendering;
    m_dFlatness = o.m_dFlatness;
    m_dSmoothness = o.m_dSmoothness;
    m_fill = o.m_fill;
    m_stroke = o.m_stroke;
    // The dash array keeps its storage (q and Q copy records without allocating).
    m_line.m_dLineWidth = o.m_line.m_dLineWidth;
    m_line.m_nLineCap = o.m_line.m_nLineCap;
    m_line.m_nLineJoin = o.m_line.m_nLineJoin;
    m_line.m_dMiterLimit = o.m_line.m_dMiterLimit;
    m_line.m_aDashes.assign(o.m_line.m_aDashes.begin(), o.m_line.m_aDashes.end());
    m_line.m_dDashPhase = o.m_line.m_dDashPhase;
    m_line.m_bStrokeAdjust = o.m_line.m_bStrokeAdjust;
    m_text = o.m_text;
    m_bTextKnockout = o.m_bTextKnockout;
    m_dLeading = o.m_dLeading;
    m_nTextRenderingMode = o.m_nTextRenderingMode;
    return *this;
}

void SGraphicsState::SetInitialColor(PDF::CColorSpace* pSpace, DOC::CColorValue& color, PDF::CObjectPtr& pPattern) {
    pPattern = PDF::CObjectPtr();
    color = DOC::CColorValue();
    // A Pattern space hands the question to its underlying space (bounded: spaces nest finitely,
    // and the base of a Pattern space is never a Pattern space itself in a valid definition).
    for (int nDepth = 0; pSpace != nullptr && nDepth < 8; ++nDepth) {
        const int nFamily = pSpace->GetFamily();
        if (nFamily == DOC::eFamilyPattern) {
            pSpace = pSpace->GetBase();
            continue;
        }
        int n = pSpace->GetComponentCount();
        if (n < 0)
            n = 0;
        if (n > DOC::CColorValue::kMaxComponents)
            n = DOC::CColorValue::kMaxComponents;
        if (nFamily == DOC::eFamilyIndexed) {
            color.m_nCount = 1;
            return;
        }
        color.m_nCount = n;
        if (nFamily == DOC::eFamilyDeviceCMYK && n == 4)
            color.m_aComponents[3] = 1.0;
        else if (nFamily >= DOC::eFamilySeparation)
            for (int i = 0; i < n; ++i)
                color.m_aComponents[i] = 1.0;
        return;
    }
}

void SGraphicsState::SetDefaults(PDF::CDocument* pDocument, uint32_t nMask) {
    m_nSetMask |= nMask;
    PDF::CColorSpace* pGray = pDocument != nullptr ? pDocument->GetStandardColorSpace(0) : nullptr;
    if (nMask & eBitRenderingIntent)
        m_rendering.m_nRenderingIntent = 1;
    if (nMask & eBitTransfer)
        for (PDF::CObjectPtr& p : m_rendering.m_apTransfer)
            p = PDF::CObjectPtr();
    if (nMask & eBitOverprintMode)
        m_rendering.m_nOverprintMode = 0;
    if (nMask & eBitBlendMode)
        m_rendering.m_nBlendMode = 0;
    if (nMask & eBitAlphaSource)
        m_rendering.m_bAlphaIsShape = false;
    if (nMask & eBitSoftMask) {
        m_rendering.m_pSoftMask = PDF::CObjectPtr();
        m_rendering.m_softMaskMatrix = BSE::CTransformMatrix();
    }
    if (nMask & eBitFlatness)
        m_dFlatness = 1.0;
    if (nMask & eBitSmoothness)
        m_dSmoothness = -1.0;
    if (nMask & eBitFillColorSpace)
        m_fill.m_pColorSpace = pGray;
    if (nMask & eBitFillColor)
        SetInitialColor(m_fill.m_pColorSpace, m_fill.m_color, m_fill.m_pPattern);
    if (nMask & eBitFillAlpha)
        m_fill.m_dAlpha = 1.0;
    if (nMask & eBitFillOverprint)
        m_fill.m_bOverprint = false;
    if (nMask & eBitStrokeColorSpace)
        m_stroke.m_pColorSpace = pGray;
    if (nMask & eBitStrokeColor)
        SetInitialColor(m_stroke.m_pColorSpace, m_stroke.m_color, m_stroke.m_pPattern);
    if (nMask & eBitStrokeAlpha)
        m_stroke.m_dAlpha = 1.0;
    if (nMask & eBitStrokeOverprint)
        m_stroke.m_bOverprint = false;
    if (nMask & eBitLineWidth)
        m_line.m_dLineWidth = 1.0;
    if (nMask & eBitLineCap)
        m_line.m_nLineCap = 0;
    if (nMask & eBitLineJoin)
        m_line.m_nLineJoin = 0;
    if (nMask & eBitMiterLimit)
        m_line.m_dMiterLimit = 10.0;
    if (nMask & eBitDash) {
        m_line.m_aDashes.clear();
        m_line.m_dDashPhase = 0;
    }
    if (nMask & eBitStrokeAdjust)
        m_line.m_bStrokeAdjust = false;
    if (nMask & eBitCharSpacing)
        m_text.m_dCharSpacing = 0;
    if (nMask & eBitWordSpacing)
        m_text.m_dWordSpacing = 0;
    if (nMask & eBitHorizontalScaling)
        m_text.m_dHorizontalScaling = 1.0;
    if (nMask & eBitFontSize)
        m_text.m_dFontSize = 0;
    if (nMask & eBitFont)
        m_text.m_pFont = nullptr;
    if (nMask & eBitTextRise)
        m_text.m_dTextRise = 0;
    if (nMask & eBitTextKnockout)
        m_bTextKnockout = true;
    if (nMask & eBitLeading)
        m_dLeading = 0;
    if (nMask & eBitTextRenderingMode)
        m_nTextRenderingMode = 0;
}

void SGraphicsState::ApplySet(const SGraphicsState& o) {
    const uint32_t m = o.m_nSetMask;
    m_nSetMask |= m;
    if (m & eBitRenderingIntent)
        m_rendering.m_nRenderingIntent = o.m_rendering.m_nRenderingIntent;
    if (m & eBitTransfer)
        for (int i = 0; i < 4; ++i)
            m_rendering.m_apTransfer[i] = o.m_rendering.m_apTransfer[i];
    if (m & eBitOverprintMode)
        m_rendering.m_nOverprintMode = o.m_rendering.m_nOverprintMode;
    if (m & eBitBlendMode)
        m_rendering.m_nBlendMode = o.m_rendering.m_nBlendMode;
    if (m & eBitAlphaSource)
        m_rendering.m_bAlphaIsShape = o.m_rendering.m_bAlphaIsShape;
    if (m & eBitSoftMask) {
        m_rendering.m_pSoftMask = o.m_rendering.m_pSoftMask;
        m_rendering.m_softMaskMatrix = o.m_rendering.m_softMaskMatrix;
    }
    if (m & eBitFlatness)
        m_dFlatness = o.m_dFlatness;
    if (m & eBitSmoothness)
        m_dSmoothness = o.m_dSmoothness;
    if (m & eBitFillColorSpace)
        m_fill.m_pColorSpace = o.m_fill.m_pColorSpace;
    if (m & eBitFillColor) {
        m_fill.m_color = o.m_fill.m_color;
        m_fill.m_pPattern = o.m_fill.m_pPattern;
    }
    if (m & eBitFillAlpha)
        m_fill.m_dAlpha = o.m_fill.m_dAlpha;
    if (m & eBitFillOverprint)
        m_fill.m_bOverprint = o.m_fill.m_bOverprint;
    if (m & eBitStrokeColorSpace)
        m_stroke.m_pColorSpace = o.m_stroke.m_pColorSpace;
    if (m & eBitStrokeColor) {
        m_stroke.m_color = o.m_stroke.m_color;
        m_stroke.m_pPattern = o.m_stroke.m_pPattern;
    }
    if (m & eBitStrokeAlpha)
        m_stroke.m_dAlpha = o.m_stroke.m_dAlpha;
    if (m & eBitStrokeOverprint)
        m_stroke.m_bOverprint = o.m_stroke.m_bOverprint;
    if (m & eBitLineWidth)
        m_line.m_dLineWidth = o.m_line.m_dLineWidth;
    if (m & eBitLineCap)
        m_line.m_nLineCap = o.m_line.m_nLineCap;
    if (m & eBitLineJoin)
        m_line.m_nLineJoin = o.m_line.m_nLineJoin;
    if (m & eBitMiterLimit)
        m_line.m_dMiterLimit = o.m_line.m_dMiterLimit;
    if (m & eBitDash) {
        m_line.m_aDashes = o.m_line.m_aDashes;
        m_line.m_dDashPhase = o.m_line.m_dDashPhase;
    }
    if (m & eBitStrokeAdjust)
        m_line.m_bStrokeAdjust = o.m_line.m_bStrokeAdjust;
    if (m & eBitCharSpacing)
        m_text.m_dCharSpacing = o.m_text.m_dCharSpacing;
    if (m & eBitWordSpacing)
        m_text.m_dWordSpacing = o.m_text.m_dWordSpacing;
    if (m & eBitHorizontalScaling)
        m_text.m_dHorizontalScaling = o.m_text.m_dHorizontalScaling;
    if (m & eBitFontSize)
        m_text.m_dFontSize = o.m_text.m_dFontSize;
    if (m & eBitFont)
        m_text.m_pFont = o.m_text.m_pFont;
    if (m & eBitTextRise)
        m_text.m_dTextRise = o.m_text.m_dTextRise;
    if (m & eBitTextKnockout)
        m_bTextKnockout = o.m_bTextKnockout;
    if (m & eBitLeading)
        m_dLeading = o.m_dLeading;
    if (m & eBitTextRenderingMode)
        m_nTextRenderingMode = o.m_nTextRenderingMode;
}

uint32_t SGraphicsState::Compare(const SGraphicsState& o, uint32_t nMask) const {
    uint32_t d = 0;
    auto diff = [&](uint32_t bit, bool bDiffers) {
        if ((nMask & bit) && bDiffers)
            d |= bit;
    };
    const SRenderingParams& r = m_rendering;
    const SRenderingParams& s = o.m_rendering;
    diff(eBitRenderingIntent, r.m_nRenderingIntent != s.m_nRenderingIntent);
    bool bTransfer = false;
    for (int i = 0; i < 4; ++i)
        bTransfer |= r.m_apTransfer[i].Get() != s.m_apTransfer[i].Get();
    diff(eBitTransfer, bTransfer);
    diff(eBitOverprintMode, r.m_nOverprintMode != s.m_nOverprintMode);
    diff(eBitBlendMode, r.m_nBlendMode != s.m_nBlendMode);
    diff(eBitAlphaSource, r.m_bAlphaIsShape != s.m_bAlphaIsShape);
    diff(eBitSoftMask, r.m_pSoftMask.Get() != s.m_pSoftMask.Get() || !SameMatrix(r.m_softMaskMatrix, s.m_softMaskMatrix));
    diff(eBitFlatness, m_dFlatness != o.m_dFlatness);
    diff(eBitSmoothness, m_dSmoothness != o.m_dSmoothness);
    diff(eBitFillColorSpace, m_fill.m_pColorSpace != o.m_fill.m_pColorSpace);
    diff(eBitFillColor, !SameColor(m_fill.m_color, o.m_fill.m_color) || m_fill.m_pPattern.Get() != o.m_fill.m_pPattern.Get());
    diff(eBitFillAlpha, m_fill.m_dAlpha != o.m_fill.m_dAlpha);
    diff(eBitFillOverprint, m_fill.m_bOverprint != o.m_fill.m_bOverprint);
    diff(eBitStrokeColorSpace, m_stroke.m_pColorSpace != o.m_stroke.m_pColorSpace);
    diff(eBitStrokeColor,
         !SameColor(m_stroke.m_color, o.m_stroke.m_color) || m_stroke.m_pPattern.Get() != o.m_stroke.m_pPattern.Get());
    diff(eBitStrokeAlpha, m_stroke.m_dAlpha != o.m_stroke.m_dAlpha);
    diff(eBitStrokeOverprint, m_stroke.m_bOverprint != o.m_stroke.m_bOverprint);
    diff(eBitLineWidth, m_line.m_dLineWidth != o.m_line.m_dLineWidth);
    diff(eBitLineCap, m_line.m_nLineCap != o.m_line.m_nLineCap);
    diff(eBitLineJoin, m_line.m_nLineJoin != o.m_line.m_nLineJoin);
    diff(eBitMiterLimit, m_line.m_dMiterLimit != o.m_line.m_dMiterLimit);
    diff(eBitDash, m_line.m_aDashes != o.m_line.m_aDashes || m_line.m_dDashPhase != o.m_line.m_dDashPhase);
    diff(eBitStrokeAdjust, m_line.m_bStrokeAdjust != o.m_line.m_bStrokeAdjust);
    diff(eBitCharSpacing, m_text.m_dCharSpacing != o.m_text.m_dCharSpacing);
    diff(eBitWordSpacing, m_text.m_dWordSpacing != o.m_text.m_dWordSpacing);
    diff(eBitHorizontalScaling, m_text.m_dHorizontalScaling != o.m_text.m_dHorizontalScaling);
    diff(eBitFontSize, m_text.m_dFontSize != o.m_text.m_dFontSize);
    diff(eBitFont, m_text.m_pFont != o.m_text.m_pFont);
    diff(eBitTextRise, m_text.m_dTextRise != o.m_text.m_dTextRise);
    diff(eBitTextKnockout, m_bTextKnockout != o.m_bTextKnockout);
    diff(eBitLeading, m_dLeading != o.m_dLeading);
    diff(eBitTextRenderingMode, m_nTextRenderingMode != o.m_nTextRenderingMode);
    return d;
}

bool SGraphicsState::SetOverprintMode(int n) {
    NoteSet(eBitOverprintMode);
    if (n == 0 || n == 1) {
        m_rendering.m_nOverprintMode = n;
        return true;
    }
    BSE_TRACE("E", kComponent, "Invalid overprint mode '%d'", n);
    return false;
}

bool SGraphicsState::SetRenderingIntent(const char* szName) {
    NoteSet(eBitRenderingIntent);
    m_rendering.m_nRenderingIntent = 1;
    if (szName != nullptr)
        for (int i = 0; i < 4; ++i)
            if (std::strcmp(szName, g_aRenderingIntentNames[i]) == 0) {
                m_rendering.m_nRenderingIntent = i;
                return true;
            }
    BSE_TRACE("E", kComponent, "Invalid rendering intent '%s'", szName != nullptr ? szName : "(null)");
    return false;
}

bool SGraphicsState::SetBlendMode(const char* szName) {
    NoteSet(eBitBlendMode);
    m_rendering.m_nBlendMode = 0;
    if (szName != nullptr) {
        for (int i = 0; i < 16; ++i)
            if (std::strcmp(szName, g_aBlendModeNames[i]) == 0) {
                m_rendering.m_nBlendMode = i;
                return true;
            }
        if (std::strcmp(szName, "Compatible") == 0)
            return true;
    }
    BSE_TRACE("E", kComponent, "Invalid blend mode '%s'", szName != nullptr ? szName : "(null)");
    return false;
}

bool SGraphicsState::SetBlendMode(PDF::CObject* pObject) {
    if (pObject != nullptr && pObject->IsName())
        return SetBlendMode(pObject->GetName());
    m_rendering.m_nBlendMode = 0;
    if (pObject == nullptr || !pObject->IsArray())
        return false;
    const int n = pObject->GetSize();
    for (int i = 0; i < n; ++i) {
        PDF::CObjectPtr p = (*pObject)[i];
        if (SetBlendMode(!p.IsNull() && p->IsName() ? p->GetName() : nullptr))
            return true;
    }
    return false;
}

void SGraphicsState::SetSoftMask(PDF::CObject* pSoftMask) {
    NoteSet(eBitSoftMask);
    m_rendering.m_pSoftMask = PDF::CObjectPtr(pSoftMask);
    m_rendering.m_softMaskMatrix = BSE::CTransformMatrix();
}

void SGraphicsState::ConcatSoftMaskMatrix(const BSE::CTransformMatrix& m) {
    if (!m_rendering.m_pSoftMask.IsNull())
        m_rendering.m_softMaskMatrix.Multiply(m);
}

void SGraphicsState::SetTransferFunctions(PDF::CObject* const* ppFunctions) {
    NoteSet(eBitTransfer);
    for (int i = 0; i < 4; ++i)
        m_rendering.m_apTransfer[i] = PDF::CObjectPtr(ppFunctions != nullptr ? ppFunctions[i] : nullptr);
}

void SGraphicsState::SetFillColorSpace(PDF::CColorSpace* pSpace) {
    NoteSet(eBitFillColorSpace | eBitFillColor);
    m_fill.m_pColorSpace = pSpace;
    SetInitialColor(pSpace, m_fill.m_color, m_fill.m_pPattern);
}

void SGraphicsState::SetStrokeColorSpace(PDF::CColorSpace* pSpace) {
    NoteSet(eBitStrokeColorSpace | eBitStrokeColor);
    m_stroke.m_pColorSpace = pSpace;
    SetInitialColor(pSpace, m_stroke.m_color, m_stroke.m_pPattern);
}

namespace {

DOC::CColorValue* SetPattern(SPaint& paint, PDF::CObject* pPattern) {
    if (paint.m_pColorSpace == nullptr)
        return nullptr;
    paint.m_pPattern = PDF::CObjectPtr(pPattern);
    int n = paint.m_pColorSpace->GetComponentCount();
    if (n < 0)
        n = 0;
    if (n > DOC::CColorValue::kMaxComponents)
        n = DOC::CColorValue::kMaxComponents;
    paint.m_color.m_nCount = n;
    return &paint.m_color;
}

} // namespace

DOC::CColorValue* SGraphicsState::SetFillPattern(PDF::CObject* pPattern) {
    NoteSet(eBitFillColor);
    return SetPattern(m_fill, pPattern);
}

DOC::CColorValue* SGraphicsState::SetStrokePattern(PDF::CObject* pPattern) {
    NoteSet(eBitStrokeColor);
    return SetPattern(m_stroke, pPattern);
}

double* SGraphicsState::SetDashPattern(int64_t nCount, double dPhase) {
    NoteSet(eBitDash);
    m_line.m_dDashPhase = dPhase;
    if (nCount < 0)
        return nullptr;
    m_line.m_aDashes.assign(static_cast<size_t>(nCount), 0.0);
    return m_line.m_aDashes.data();
}

void SGraphicsState::SetFont(PDF::CFont* pFont, double dSize) {
    NoteSet(eBitFont | eBitFontSize);
    m_text.m_pFont = pFont;
    m_text.m_dFontSize = dSize;
}

} // namespace PDFDOC
