// The graphics state the content-stream parser keeps and hands to its receivers, and the
// receiver interface of graphics operators.
//
// SGraphicsState holds the 31 graphics-state parameters with two masks over their bits: the
// set mask (parameters assigned in the current scope; saved and restored with q/Q) and the
// dependency mask (parameters read before the content assigned them; it accumulates over the
// whole content and is never copied). Setters note their bits as set, getters note what they
// return as used.
//
// The views handed to receivers (paint, line style, rendering parameters, text state) are
// parts of the record.
#pragma once

#include <cstdint>
#include <vector>

#include "base/geometry.h"
#include "colour/values/colorvalue.h"
#include "pdf/content/contentparser.h"
#include "pdf/objects/object.h"

namespace PDF {
class CColorSpace;
class CDocument;
class CFont;
class CImage;
class CResources;
} // namespace PDF

namespace PDFDOC {

// The parameter bits of the set and dependency masks.
enum EStateBits : uint32_t {
    eBitFlatness = 0x1,
    eBitRenderingIntent = 0x2,
    eBitBlendMode = 0x4,
    eBitSmoothness = 0x8,
    eBitFillColorSpace = 0x20,
    eBitFillColor = 0x40,
    eBitFillAlpha = 0x80,
    eBitFillOverprint = 0x100,
    eBitStrokeColorSpace = 0x200,
    eBitStrokeColor = 0x400,
    eBitStrokeAlpha = 0x800,
    eBitStrokeOverprint = 0x1000,
    eBitLineWidth = 0x2000,
    eBitLineCap = 0x4000,
    eBitLineJoin = 0x8000,
    eBitMiterLimit = 0x10000,
    eBitDash = 0x20000,
    eBitStrokeAdjust = 0x40000,
    eBitCharSpacing = 0x80000,
    eBitWordSpacing = 0x100000,
    eBitHorizontalScaling = 0x200000,
    eBitLeading = 0x400000,
    eBitFont = 0x800000,
    eBitFontSize = 0x1000000,
    eBitTextRenderingMode = 0x2000000,
    eBitTextRise = 0x4000000,
    eBitTextKnockout = 0x8000000,
    eBitOverprintMode = 0x10000000,
    eBitAlphaSource = 0x20000000,
    eBitSoftMask = 0x40000000,
    eBitTransfer = 0x80000000u,
    eAllBits = 0xFFFFFFFFu,
    eRenderingBits = eBitRenderingIntent | eBitBlendMode | eBitOverprintMode | eBitAlphaSource | eBitSoftMask |
                     eBitTransfer,
    eFillPaintBits = eBitFillColorSpace | eBitFillColor | eBitFillAlpha | eBitFillOverprint,
    eStrokePaintBits = eBitStrokeColorSpace | eBitStrokeColor | eBitStrokeAlpha | eBitStrokeOverprint,
    eLineStyleBits = eBitLineWidth | eBitLineCap | eBitLineJoin | eBitMiterLimit | eBitDash | eBitStrokeAdjust,
    eTextStateBits = eBitCharSpacing | eBitWordSpacing | eBitHorizontalScaling | eBitFont | eBitFontSize |
                     eBitTextRise,
};

// Rendering intents and blend modes by index.
extern const char* const g_aRenderingIntentNames[4];
extern const char* const g_aBlendModeNames[16];

// A paint: what fills or strokes. Absent: no colour space, count 0, no pattern.
struct SPaint {
    PDF::CColorSpace* m_pColorSpace = nullptr; // owned by the document
    DOC::CColorValue m_color;
    PDF::CObjectPtr m_pPattern;
    double m_dAlpha = 1.0;
    bool m_bOverprint = false;

    bool IsPresent() const { return m_pColorSpace != nullptr || !m_pPattern.IsNull(); }
};

struct SLineStyle {
    double m_dLineWidth = 1.0;
    int32_t m_nLineCap = 0;
    int32_t m_nLineJoin = 0;
    double m_dMiterLimit = 10.0;
    std::vector<double> m_aDashes;
    double m_dDashPhase = 0;
    bool m_bStrokeAdjust = false;

    int64_t GetDashCount() const { return static_cast<int64_t>(m_aDashes.size()); }
};

struct SRenderingParams {
    int32_t m_nRenderingIntent = 1;
    PDF::CObjectPtr m_apTransfer[4];
    int32_t m_nOverprintMode = 0;
    int32_t m_nBlendMode = 0;
    bool m_bAlphaIsShape = false;
    PDF::CObjectPtr m_pSoftMask;
    BSE::CTransformMatrix m_softMaskMatrix;
};

struct STextState {
    double m_dCharSpacing = 0;
    double m_dWordSpacing = 0;
    double m_dHorizontalScaling = 1.0; // a factor (Tz / 100)
    double m_dFontSize = 0;
    PDF::CFont* m_pFont = nullptr; // owned by the document's font cache
    double m_dTextRise = 0;
};

struct SGraphicsState {
    // Every parameter at its default, all bits set, dependency mask 0.
    explicit SGraphicsState(PDF::CDocument* pDocument);
    // References cleared, alphas and line width 1, miter limit 10, soft-mask matrix identity;
    // neither the other values nor the masks are meaningful until an assignment.
    SGraphicsState();
    // Every parameter and the set mask; the dependency mask is not copied (0 for the copy).
    SGraphicsState(const SGraphicsState& other);
    SGraphicsState& operator=(const SGraphicsState& other);
    ~SGraphicsState() = default;

    // Adds the mask to the set mask and gives those parameters their defaults.
    void SetDefaults(PDF::CDocument* pDocument, uint32_t nMask);
    // Copies every parameter of the other record's set mask and adds those bits.
    void ApplySet(const SGraphicsState& other);
    void NoteSet(uint32_t nBits) { m_nSetMask |= nBits; }
    void NoteUsed(uint32_t nBits) const { m_nDependencyMask |= nBits & ~m_nSetMask; }
    uint32_t GetDependencyMask() const { return m_nDependencyMask; }
    uint32_t GetSetMask() const { return m_nSetMask; }
    void ClearDependencyMask() { m_nDependencyMask = 0; }
    // The bits among nMask whose values differ.
    uint32_t Compare(const SGraphicsState& other, uint32_t nMask) const;

    // The initial colour of a space: pattern dropped, then by family.
    static void SetInitialColor(PDF::CColorSpace* pSpace, DOC::CColorValue& color, PDF::CObjectPtr& pPattern);

    // Setters.
    void SetFlatness(double d) { NoteSet(eBitFlatness); m_dFlatness = d; }
    void SetSmoothness(double d) { NoteSet(eBitSmoothness); m_dSmoothness = d; }
    void SetFillAlpha(double d) { NoteSet(eBitFillAlpha); m_fill.m_dAlpha = d; }
    void SetStrokeAlpha(double d) { NoteSet(eBitStrokeAlpha); m_stroke.m_dAlpha = d; }
    void SetLineWidth(double d) { NoteSet(eBitLineWidth); m_line.m_dLineWidth = d; }
    void SetMiterLimit(double d) { NoteSet(eBitMiterLimit); m_line.m_dMiterLimit = d; }
    void SetCharSpacing(double d) { NoteSet(eBitCharSpacing); m_text.m_dCharSpacing = d; }
    void SetWordSpacing(double d) { NoteSet(eBitWordSpacing); m_text.m_dWordSpacing = d; }
    void SetHorizontalScaling(double d) { NoteSet(eBitHorizontalScaling); m_text.m_dHorizontalScaling = d; }
    void SetLeading(double d) { NoteSet(eBitLeading); m_dLeading = d; }
    void SetTextRise(double d) { NoteSet(eBitTextRise); m_text.m_dTextRise = d; }
    void SetFillOverprint(bool b) { NoteSet(eBitFillOverprint); m_fill.m_bOverprint = b; }
    void SetStrokeOverprint(bool b) { NoteSet(eBitStrokeOverprint); m_stroke.m_bOverprint = b; }
    void SetStrokeAdjust(bool b) { NoteSet(eBitStrokeAdjust); m_line.m_bStrokeAdjust = b; }
    void SetAlphaSource(bool b) { NoteSet(eBitAlphaSource); m_rendering.m_bAlphaIsShape = b; }
    void SetTextKnockout(bool b) { NoteSet(eBitTextKnockout); m_bTextKnockout = b; }
    void SetLineCap(int n) { NoteSet(eBitLineCap); m_line.m_nLineCap = n; }
    void SetLineJoin(int n) { NoteSet(eBitLineJoin); m_line.m_nLineJoin = n; }
    void SetTextRenderingMode(int n) { NoteSet(eBitTextRenderingMode); m_nTextRenderingMode = n; }
    // 0 or 1; anything else is traced, keeps the old mode and answers false.
    bool SetOverprintMode(int n);
    // By name; unknown or none traced, RelativeColorimetric, false.
    bool SetRenderingIntent(const char* szName);
    // By name ("Compatible" is Normal); unknown or none traced, Normal, false.
    bool SetBlendMode(const char* szName);
    // A name, or an array tried element by element.
    bool SetBlendMode(PDF::CObject* pObject);
    // Counted; the soft-mask matrix becomes the identity.
    void SetSoftMask(PDF::CObject* pSoftMask);
    // Concatenates into the soft-mask matrix while a soft mask is set.
    void ConcatSoftMaskMatrix(const BSE::CTransformMatrix& m);
    void SetTransferFunctions(PDF::CObject* const* ppFunctions);
    // The space and its initial colour (the pattern dropped).
    void SetFillColorSpace(PDF::CColorSpace* pSpace);
    void SetStrokeColorSpace(PDF::CColorSpace* pSpace);
    // Without a colour space of that side null and nothing changes; otherwise the pattern is
    // replaced, the count becomes the space's component count and the colour value is given
    // for the caller to fill.
    DOC::CColorValue* SetFillPattern(PDF::CObject* pPattern);
    DOC::CColorValue* SetStrokePattern(PDF::CObject* pPattern);
    // Count -1 keeps the array (null); otherwise the array of that size to fill.
    double* SetDashPattern(int64_t nCount, double dPhase);
    void SetFont(PDF::CFont* pFont, double dSize);

    // Getters, each noting what it returns as used.
    double GetFlatness() const { NoteUsed(eBitFlatness); return m_dFlatness; }
    const SRenderingParams& GetRenderingParams() const { NoteUsed(eRenderingBits); return m_rendering; }
    double GetSmoothness() const { NoteUsed(eBitSmoothness); return m_dSmoothness; }
    const SPaint& GetFillPaint() const { NoteUsed(eFillPaintBits); return m_fill; }
    double GetFillAlpha() const { NoteUsed(eBitFillAlpha); return m_fill.m_dAlpha; }
    bool GetFillOverprint() const { NoteUsed(eBitFillOverprint); return m_fill.m_bOverprint; }
    const SPaint& GetStrokePaint() const { NoteUsed(eStrokePaintBits); return m_stroke; }
    const SLineStyle& GetLineStyle() const { NoteUsed(eLineStyleBits); return m_line; }
    const STextState& GetTextState() const { NoteUsed(eTextStateBits); return m_text; }
    bool GetTextKnockout() const { NoteUsed(eBitTextKnockout); return m_bTextKnockout; }
    double GetLeading() const { NoteUsed(eBitLeading); return m_dLeading; }
    int GetTextRenderingMode() const { NoteUsed(eBitTextRenderingMode); return m_nTextRenderingMode; }
    bool IsFontUsable() const {
        NoteUsed(eBitFont | eBitFontSize);
        return m_text.m_pFont != nullptr && m_text.m_dFontSize != 0;
    }

    uint32_t m_nSetMask = 0;
    SRenderingParams m_rendering;
    double m_dFlatness = 1.0;
    double m_dSmoothness = -1.0;
    SPaint m_fill;
    SPaint m_stroke;
    SLineStyle m_line;
    STextState m_text;
    bool m_bTextKnockout = true;
    double m_dLeading = 0;
    int32_t m_nTextRenderingMode = 0;
    mutable uint32_t m_nDependencyMask = 0;
};

class CGraphicsStateStack;

// The receiver of graphics operators: the parser calls it only for what produces or brackets
// output, everything resolved. The strings of ShowText are count consecutive operand records
// (strings carry the codes, numbers the TJ displacement in thousandths of text space).
class IGraphicsOperators {
public:
    virtual void SaveState() = 0;
    virtual void RestoreState() = 0;
    virtual void ConcatMatrix(const BSE::CTransformMatrix& m) = 0;
    virtual void SetSoftMask(PDF::CResources& resources, PDF::CObject* pSoftMask, const SGraphicsState& state) = 0;
    virtual void PaintPath(PDF::CResources& resources, const BSE::CPath& path, const SPaint& fill, bool bEvenOdd,
                           const SPaint& stroke, const SLineStyle& line, bool bClip, bool bClipEvenOdd,
                           const SRenderingParams& params, double dFlatness, double dSmoothness) = 0;
    virtual void PaintImage(PDF::CResources& resources, PDF::CImage& image, bool bFillOverprint,
                            const SRenderingParams& params, bool bInline, double dFillAlpha) = 0;
    virtual void PaintImageMask(PDF::CResources& resources, PDF::CImage& image, const SPaint& paint,
                                const SRenderingParams& params, bool bInline, double dSmoothness) = 0;
    virtual void PaintForm(PDF::CResources& resources, PDF::CObject* pForm, const SGraphicsState& state) = 0;
    virtual void PaintGroup(PDF::CResources& resources, PDF::CObject* pForm, const SGraphicsState& state,
                            bool bFillOverprint, const SRenderingParams& params, double dFillAlpha) = 0;
    virtual void PaintShading(PDF::CResources& resources, PDF::CObject* pShading, bool bFillOverprint,
                              const SRenderingParams& params, double dFillAlpha, double dSmoothness) = 0;
    virtual void BeginText(bool bKnockout) = 0;
    virtual void EndText() = 0;
    virtual void ShowText(PDF::CResources& resources, const SGraphicsState& state,
                          const PDF::CContentParserBase::SOperand* pStrings, int nCount,
                          const BSE::CTransformMatrix& textMatrix, const STextState& text, const SPaint& fill,
                          const SPaint& stroke, const SLineStyle& line, bool bClip, const SRenderingParams& params,
                          double dFlatness, double dSmoothness) = 0;
    virtual void EndContent(CGraphicsStateStack& record) = 0;

protected:
    ~IGraphicsOperators() = default;
};

} // namespace PDFDOC
