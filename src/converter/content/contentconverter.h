// The content-stream converter: a content copier (on the OCR layer's content processor) that
// repairs what PDF/A limits or forbids while one content stream is copied — page contents,
// form XObjects, tiling patterns and Type 3 glyph procedures.
//
// It keeps the colour state the content requested apart from the state written (the
// converter paints some objects with colours of its own), merges redundant "q" when the
// input nests too deeply, splits and clamps numbers beyond the target's limits, converts
// every colour space the content selects through the converter's hooks, removes PDF/A-1
// transparency from painting (invisible paint dropped, transparent fills hatched, transparent
// hairlines outlined), recodes inline images, converts forms recursively (a form containing
// itself and too deep nesting are refused), writes text positions absolutely and drops marked
// content that the target does not allow.
//
// Choices made here:
// - Names the converter makes for resources (DevGrayCS, DevRGBCS, DevCMYKCS, TTP010, a
//   colour-space name followed by TTP, the 8-digit names of inline colour spaces) never bind
//   content to another object: when the output resources already hold another object under
//   that name, the next free name ("DevRGBCS1", ...) is taken and written.
// - An inline image whose declared size exceeds the image limits is removed (an event) rather
//   than padded to that size; the length check decodes no more than the image needs plus one
//   byte.
// - A matrix entry that is not finite ends the splitting of "cm": such a matrix is dropped.
// - A shown string longer than the PDF/A string limit is split between codes (one byte in a
//   simple font, a code of the CMap in a composite one) into consecutive shows.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "colour/values/colorvalue.h"
#include "converter/ocr/ocrcontent.h"
#include "pdf/objects/name.h"

namespace PDF {

class CConverter;
class CColorSpace;
class CFontRef;

// Paint below this alpha (half of 1/255) cannot be seen.
constexpr double kInvisiblePaintAlpha = 0.00196078431372549;

// The resource names of the device colour spaces the conversion replaced: gray, RGB, CMYK.
extern const char* const kDeviceSpaceNames[3];

// The colour state a content stream requested.
class CActualGraphicsState {
public:
    void Clear();

    CName m_strokeSpaceName;
    CColorSpace* m_pStrokeSpace = nullptr;
    CName m_fillSpaceName;
    CColorSpace* m_pFillSpace = nullptr;
    DOC::CColorValue m_strokeColor;
    DOC::CColorValue m_fillColor;
    CName m_strokePatternName;
    CObjectPtr m_pStrokePattern;
    CName m_fillPatternName;
    CObjectPtr m_pFillPattern;
};

class CConverterContentCopier : public COCRContentProcessor {
public:
    CConverterContentCopier(CDocument* pInput, IByteStream* pContent, const BSE::CRect& box, int nRotation,
                            CDocument* pOutput, CConverter* pConverter);
    ~CConverterContentCopier() override;

    // Converts the content of the source context into the output stream; false when the
    // content was not read to its end or could not be written.
    bool Run(CParserContext* pSource, CGeneratorContext* pTarget, IByteStream* pOutput, bool bCompatibility,
             bool bOcr);

    // The marked-content references (the structure elements by MCID).
    void SetMarkedContentReference(const CObjectPtr& p) { m_pMarkedContentReference = p; }
    // Painting inside a transparent group (PDF/A-1): every paint counts as transparent.
    void SetInTransparencyGroup(bool b) { m_bInTransparencyGroup = b; }
    // The glyph procedure is uncoloured (d1, uncoloured tiling patterns).
    void SetUncoloured(bool b) { m_state.m_bUncolouredGlyph = b; }
    // The content is written in a space this much larger than the one it is read in (a "cm"
    // ahead of it).
    void SetInitialScale(double d) { m_dInitialScale = d; }
    bool IsUncoloured() const { return m_state.m_bUncolouredGlyph; }
    bool IsTruncatedCopy() const { return IsTruncated(); }
    // Ends the marked content still open where the content ends, each marked sequence before
    // the state that was saved ahead of it (restored for it); with bStates, where a copy ends
    // early, the other open states too.
    void CloseOpenContent(bool bStates);

    void BeginCopy(CParserContext* pContext) override;
    bool Parse(CParserContext* pContext, bool bCompatibility) override;

    // State operators.
    void SaveGraphicsState() override;
    void RestoreGraphicsState() override;
    void ConcatMatrix(double a, double b, double c, double d, double e, double f) override;
    void SetLineWidth(double d) override;
    void SetDashPattern(const double* pValues, int nCount, double dPhase) override;
    void SetMiterLimit(double d) override;
    // Whether the copier merges or leaves out saves to keep the nesting within the limit.
    bool ReducesNesting() const { return m_bReduceNesting; }
    // What becomes of each of the content's q operators, in their order.
    enum class ESave : unsigned char {
        kKept,
        kUnclosed,  // no Q closes it: not written (nothing restores what it saves)
        kRedundant, // its Q is followed at once by the Q of the save around it: neither is written
    };
    void SetSaves(std::vector<ESave> saves) { m_saves = std::move(saves); }
    // Under nesting reduction, saves nested deeper than this are replayed on restore
    // (CContentGeneratorEx::SaveGraphicsStateReplayed) rather than written (the copy's own saves,
    // written around some paints, take the rest up to the limit of 28).
    static constexpr int kMaxWrittenNesting = 24;
    // d1 outside a glyph procedure (a damaged content's operator) is one viewers pass over:
    // the content stays coloured as it was.
    void SetCacheDevice(double wx, double wy, double llx, double lly, double urx, double ury) override;
    void SetRenderingIntent(const char* szName) override;
    void SetExtGState(const char* szName) override;
    void PaintShading(const char* szName) override;

    // Colour operators.
    void SetStrokeColorSpace(const char* szName) override;
    void SetFillColorSpace(const char* szName) override;
    void SetStrokeColor(const DOC::CColorValue& color, const char* szPattern) override;
    void SetFillColor(const DOC::CColorValue& color, const char* szPattern) override;
    void ApplyRequestedColors(bool bStroke, bool bFill);

    // Paths and painting.
    void MoveTo(double x, double y) override;
    void LineTo(double x, double y) override;
    void CurveTo(double x1, double y1, double x2, double y2, double x3, double y3) override;
    void Rectangle(double x, double y, double w, double h) override;
    void EmitPath() override;
    void AfterPath() override;
    void Stroke() override;
    void Fill() override;
    void FillAndStroke() override;
    void EndPath() override;
    void MarkClipChanged();
    // The colours asked for at the save a restore closes become those asked for again.
    void PopSavedRequested();

    // Images and XObjects.
    void InlineImage(CObject* pImage) override;
    // The bytes an inline image's data decode to from nBytes bytes at pBytes (with bFollowed,
    // followed by what the copy writes after the data), read no further than nExpected and the
    // bytes a reader drains past them; -1 for a decoding that reports an error or a warning, or
    // goes on beyond that. pJpegDamage (when given) gets the message of the first warning of
    // JPEG data. The image keeps its own stream.
    int64_t DecodedInlineSize(CObject* pImage, const unsigned char* pBytes, size_t nBytes, bool bFollowed,
                              int64_t nExpected, std::u16string* pJpegDamage);
    void PaintXObject(const char* szName) override;

    // Text.
    void MoveTextPosition(double tx, double ty) override;
    void SetCharSpacing(double d) override;
    void SetWordSpacing(double d) override;
    void SetTextLeading(double d) override;
    void SetTextRise(double d) override;
    void SetHorizontalScaling(double d) override;
    void SetFont(const char* szName, double dSize) override;
    void ShowText(const CString& text) override;
    void ShowTextArray(SOperand* pElements, int nCount) override;
    void OnTextWithoutFont() override;
    void FlushHorizontalScaling(bool bReport);

    // Marked content.
    void BeginMarkedContent(const char* szTag, SOperand* pProperties, int nCount) override;
    void MarkPoint(const char* szTag, SOperand* pProperties, int nCount) override;
    void EndMarkedContent() override;

    CConverter* GetConverter() const { return m_pConverter; }
    // True while the content has asked for no colour of its own on that side but the initial
    // one (DeviceGray black): a form it paints may start from the initial colour, which the
    // form's own content then states (PDF/A validators look at each content stream alone).
    bool RequestsInitialColor(bool bStroke) const;
    // A form's content starts from the colour of the content painting it, on each side where
    // that content set one (ConvertFormContent).
    void SetColorsFromPainter(bool bStroke, bool bFill) {
        m_bStrokeFromPainter = bStroke;
        m_bFillFromPainter = bFill;
    }
    // True when the painting of a side takes the colour of the content painting the form, which
    // is not the initial one: validators that check the form apart take it for the initial
    // DeviceGray.
    bool PaintsColorOfPainter(bool bStroke, bool bFill) const;

protected:
    // The resources the content names, converted under their roles.
    CObjectPtr CopyExtGState(CObject* pObject) override;
    CObjectPtr CopyColorSpace(CObject* pObject) override;
    CObjectPtr CopyDefaultColorSpace(const char* szName, CObject* pObject) override;
    CObjectPtr CopyPattern(CObject* pObject) override;
    CObjectPtr CopyFont(CObject* pObject) override;
    CObjectPtr CopyShading(CObject* pObject) override;
    CObjectPtr CopyProperties(CObject* pObject) override;
    CObjectPtr ConvertWithTag(CObject* pObject, const void* pTag);

    // The saved stroke parameters of a fill drawn with its colour as the stroke colour.
    struct SSavedStroke {
        int m_nRenderingMode = -1;
        double m_dLineWidth = -1;
        int m_nDashCount = -1;
        double m_aDash[16] = {};
        double m_dPhase = 0;
    };
    bool StrokeWithFillColor(SSavedStroke& saved);
    void RestoreStroke(const SSavedStroke& saved);
    bool PaintTransparentFill(bool bStroke, bool bFill);
    void PaintNormally(bool bStroke, bool bFill);
    void SetColorSpace(bool bStroke, const char* szName);
    // The content's colour operands are read in the space it set, not in one the copy paints
    // its own colours in meanwhile (the hatch of a transparent fill, the fill's colour on the
    // outline).
    CColorSpace* OperandColorSpace(bool bStroke) override;
    void SetColor(bool bStroke, const DOC::CColorValue& color, const char* szPattern);
    // Whether a colour operator given with a pattern name sets nothing where poppler and
    // Ghostscript draw it: in a space that is no Pattern space (a space resource that a damaged
    // file gives as a device name, one left out, the initial DeviceGray), where they take the
    // name for an operand too many; and an uncoloured pattern given with components in a Pattern
    // space without a base, which has none to give it.
    bool PatternSetsNothing(bool bStroke, const char* szPattern);
    void MakeGrayExplicit(bool bStroke, bool bFill);
    void UpdateTransparency();
    bool ClampOperand(double& d);
    void ClampInfinite(double& d);
    // The name under which an object of the converter goes into a category of the output
    // resources: the preferred name, or the next free one when it holds another object.
    // The kind separates names the content gave from names the converter made.
    std::string PlaceResource(const char* szCategory, char cKind, const std::string& preferred,
                              const CObjectPtr& pObject);
    // The output resources, created when missing.
    CObject* OutputResources();
    CObject* InputResources() const;
    bool WriteTextArray(SOperand* pElements, int nCount);
    // Writes a text show, one string or the elements of a TJ: a string beyond the PDF/A string
    // limit is cut between two codes of the output font, a lone string into consecutive Tj, a
    // TJ element into adjacent elements, and a TJ beyond the array limit into consecutive TJ,
    // so that the glyphs stand where they stood.
    void WriteShow(SOperand* pElements, int nCount);
    // Cuts the strings among operands written as they stand that exceed the PDF/A string limit,
    // as the conversion cuts the strings of objects (text at a whole character).
    void CutLongStrings(SOperand* pOperands, int nCount);
    void CopyTextMatrixFromGenerator();
    // Writes the operands of a text-showing operator in a font the preparation rewrites (codes
    // renumbered, width corrections, composite): each code kept, replaced, dropped or drawn as
    // its glyph's outline, the glyphs left where the input put them (glyphrewrite.cpp).
    void RewriteGlyphs(SOperand* pElements, int nCount, CFontRef* pRef);

    CConverter* m_pConverter;
    CActualGraphicsState m_requested;
    bool m_bStrokeFromPainter = false, m_bFillFromPainter = false;
    std::vector<CActualGraphicsState> m_savedRequested;
    bool m_bReduceNesting = false;
    std::vector<ESave> m_saves;
    size_t m_nSaves = 0;
    // For each q read and not closed yet whose Q is to come: whether it was left out as redundant.
    std::vector<unsigned char> m_redundantOpen;
    // For each save kept under nesting reduction: 0 written, 1 merged (its restore writes "Q q"),
    // 2 replayed on restore.
    std::vector<unsigned char> m_mergedQ;
    std::vector<unsigned char> m_clipChanged;
    CObjectPtr m_pMarkedContentReference;
    bool m_bStrokeTransparency = false;
    bool m_bFillTransparency = false;
    bool m_bInTransparencyGroup = false;
    bool m_bPendingScaling = false;
    // The last Tf named a font the resources do not have (reported as such).
    bool m_bUnknownFont = false;
    // The last colour space set for strokes (fills) was left out as one viewers do without.
    bool m_bStrokeSpaceLeftOut = false;
    bool m_bFillSpaceLeftOut = false;
    double m_dPendingScaling = 1.0;
    bool m_bPdfA1Limits = false;
    double m_dInitialScale = 1;
    // The path being painted, written in a space larger by this scale (1: as it is), and the
    // line width and dashes it came with.
    double m_dPathScale = 1;
    double m_dPathLineWidth = 1;
    int m_nPathDashCount = 0;
    double m_aPathDash[16] = {};
    double m_dPathDashPhase = 0;
    // Marked content: the depth, and the drop flag and the graphics state depth it began at of
    // each level up to kMaxMarkedDepth.
    static constexpr int kMaxMarkedDepth = 48;
    int m_nMarkedDepth = 0;
    unsigned char m_markedDropped[kMaxMarkedDepth + 1] = {};
    int m_markedStateDepth[kMaxMarkedDepth + 1] = {};
    // Category, kind and preferred name -> the name placed in the output resources.
    std::map<std::string, std::string> m_placed;
    // The colour space a side's last CS, cs or device colour operator named, as copied: the
    // same name again from the same resources into the same output resources gives the same
    // copy and the same written name (one entry for stroking, one for filling).
    struct SCopiedSpace {
        std::string m_name;
        const CParserContext* m_pContext = nullptr;
        CObjectPtr m_pInput;
        CObjectPtr m_pOutput;
        CObjectPtr m_pConverted;
        std::string m_written;
        CColorSpace* m_pNamed = nullptr;  // the input's space of the name
        CColorSpace* m_pOutputSpace = nullptr; // the output's space of the copy
    };
    SCopiedSpace m_copiedSpaces[2];
};

// Runs one content conversion; on an early end of the content the output is closed as far as
// it was read. True when the whole content was converted. Where the copier reduces nesting, the
// content (pContent, the copier's own) is read once before to find the q operators no Q closes.
bool RunContent(CConverterContentCopier& copier, CParserContext* pSource, CGeneratorContext* pTarget,
                IByteStream* pOutput, IByteStream* pContent = nullptr);

// The converter of a Type 3 glyph procedure: only the first d0 or d1 is written.
class CConverterCharProcCopier : public CConverterContentCopier {
public:
    CConverterCharProcCopier(CDocument* pInput, IByteStream* pContent, CDocument* pOutput, CConverter* pConverter);
    // The metrics the copy writes before the procedure's content (a d0 or d1 in it is then left
    // out): for one that declares none, a width of aMetrics[0]; for one that declares them after
    // other operators, the metrics declared (aMetrics: wx, wy and for d1 the box); empty when they
    // come first. Numbers beyond the limits are written as the largest, reported.
    std::string LeadingMetrics(bool bDeclares, bool bFirst, bool bColored, const double* aMetrics);
    void SetCharWidth(double wx, double wy) override;
    void SetCacheDevice(double wx, double wy, double llx, double lly, double urx, double ury) override;
    // The procedure paints in the colour of the text it shows until it sets a colour space.
    void SetContext(CParserContext* pContext) override;

private:
    bool m_bMetricsWritten = false;
};

} // namespace PDF
