// The content parser: reads a content stream (page, form XObject, pattern, appearance, Type 3
// glyph procedure) operator by operator, checks each operator against the graphics-object
// rules and its operands, keeps the graphics state and calls one virtual operation per
// operator. Subclasses (copier, extractor, validator, glyph-procedure parser, ...) rely on the
// order of the virtual operations, their arguments and defaults.
//
// Hostile content is bounded (base/limits.h): the operand stack holds at most 20480 records;
// "q" stores at most kMaxGraphicsStateDepth states and counts the rest, so that each "Q"
// pairs with its "q"; forms nest at most kMaxFormDepth deep; marked content deeper than
// kMarkedContentDepth is counted, so "EMC" pops only what its "BDC" pushed; operand objects
// nest no deeper than the object parser allows.
//
// Parse answers false when the stream was not read to its end: an unknown keyword outside
// "BX"/"EX", a character that starts no token, a full operand stack, or a subclass stopping the
// parse. Inside "BX"/"EX" an unknown keyword is skipped with its operands.
#pragma once

#include <cstdint>
#include <vector>

#include "base/geometry.h"
#include "pdf/content/graphicsstate.h"
#include "base/limits.h"
#include "pdf/objects/name.h"
#include "pdf/objects/parser.h"
#include "pdf/objects/string.h"

namespace BSE {
class CMemoryStream;
}

namespace PDF {

class CDocument;
class CFileImpl;

class CContentParserBase : public CParser {
public:
    // One record of the operand stack; arrays and dictionaries stay as runs of records whose
    // closing record carries the size of the whole group (both brackets included).
    struct SOperand {
        SOperand() = default;
        explicit SOperand(double dValue);
        SOperand(const SOperand& other);
        SOperand(SOperand&& other) noexcept;
        // By type: strings copy only the string, names only the name, others the scalars.
        SOperand& operator=(const SOperand& other);
        SOperand& operator=(SOperand&& other) noexcept;

        int m_nType = 22;
        bool m_bValue = false;
        int64_t m_nValue = 0;
        double m_dValue = 0;
        CString m_string;
        CName m_name;
    };

    CContentParserBase(CDocument* pDocument, IByteStream* pStream);
    ~CContentParserBase() override;

    // Not a PDF object reader: references are never read in content.
    bool IsReference() override { return false; }

    virtual void Reset();
    // Reads operands up to one operator and dispatches it; the token code (21 end of input or
    // a stop, 22 stopped by OnOperator).
    virtual int NextOperator();
    // Operands consumed, or -1 to stop.
    virtual int OnOperator(int nCode) = 0;

    int GetOperandCount() const { return m_nOperands; }
    // Operand i counted from the top (1 is the top record); null beyond the stack.
    SOperand* GetOperand(int i) { return i >= 1 && i <= m_nOperands ? &m_pOperands[m_nOperands - i] : nullptr; }
    CDocument* GetDocument() const { return m_pDocument; }
    // Pops n operands (a group counts as one).
    void PopOperands(int n);
    // Drops every record of the stack.
    void ClearOperands();
    // True when the parse stopped before the end of the input.
    bool IsTruncated() const { return m_bTruncated; }
    // The bytes of one content stream that are read: the parser's own bound, or the decoders'
    // when that is lower. Content that reaches it does not read back whole.
    static int64_t GetContentByteLimit();
    // The bytes of content the scanner has taken.
    int64_t GetBytesRead();

protected:
    bool PushCurrentToken();
    bool GrowStack();
    // Errors go to this parser's context; warnings only when the handler takes them.
    void Report(uint32_t nCode);
    bool AcceptsWarnings() const;
    bool AcceptsQuiet() const;

    // Where the data of an inline image end in the scanner's input.
    //
    // After "ID": skips the single white space that ends it (CR LF counts as one end of line);
    // the position of the data.
    int64_t SkipInlineImageDataStart(bool bFiltered, int64_t nLength);
    // Moves the input to the white space before the next "EI" that a delimiter and content
    // follow, else before the next "EI" that a delimiter follows; false (the input at its end)
    // without one.
    bool SkipToInlineImageEnd();
    // White space (with bWhite at least one byte of it), "EI" and a delimiter at the position
    // (the input's position is kept).
    bool InlineImageEndFollows(int64_t nAt, bool bWhite);
    // Reads the rest of an inline image's decoded data, nRead of its nExpected bytes (0 when
    // its size is not known) read before, so that the decoders take their data through their
    // end (at most kMaxInlineDrainedBytes more). Readers stop asking for data once an image has
    // its samples: the reading stops there when white space, "EI" and content follow (a decoder
    // without its end marker, such as ASCII85 text without "~>", would take them for data); but
    // a JPEG decoder reads on past the last block for its end marker, as readers' JPEG decoders
    // do, and takes "EI" and the content for data when the marker is missing.
    void DrainInlineImageData(IByteStream* pDecoded, int64_t nRead, int64_t nExpected);
    // After pDecoded, made from the image dictionary pDict, read data from nStart on through
    // their end (the input where the decoders stopped): moves the input to where the data end
    // and answers true when that is not where the decoders stopped, so that "EI" follows.
    // - When the only filter is fax decoding, which reads bytes ahead of the bits it takes (past
    //   the white space, "EI" and the content after it): after the last bit it took, or at the
    //   "EI" after bytes it left (an end-of-block pattern it saw but did not take).
    // - Else, where no "EI" follows the place the decoders stopped: the next "EI" after it
    //   (bytes the decoders left: an error, bytes after the last stage's end; or decoders that
    //   read on past the image's "EI" into the content), else none: the decoders read on to the
    //   end of the content or stopped in it without an "EI" after them (data cut short, an end
    //   marker missing), and readers, which look for "EI" from there, lose the rest of the
    //   content. The data are then what the decoders read, and the input stands at its end.
    bool SeekInlineDataEnd(IByteStream* pDecoded, CObject* pDict, int64_t nStart);
    // Reads "EI" after an inline image's data: "EI", else the next "EI" that ends data (stray
    // bytes after the data are skipped), else one run of stray bytes and then "EI"; false
    // without it (the scanner then stands after the stray bytes).
    bool ReadInlineImageEnd();

    int m_nState = 0;
    SOperand* m_pOperands = nullptr;
    int m_nCapacity = 0;
    int m_nOperands = 0;
    CDocument* m_pDocument;
    bool m_bCompatibility = false;
    // "BX" sections open (also in PDF/A files, where the flag itself stays clear).
    int m_nCompatibilitySections = 0;
    // Whether unknown operators inside a "BX" section are skipped (the validator of a PDF/A
    // level clears it: there they end the parse like anywhere else).
    bool m_bSkipUnknownInCompatibility = true;
    // Whether an unknown operator inside a "BX" section that is not skipped is reported and then
    // goes with its operands, the parse reading on (as a reader that skips it reads the content),
    // rather than ending the parse.
    bool m_bReadOnAfterUnknownInCompatibility = false;
    bool m_bTruncated = false;
    BSE::CObjectPtr<IByteStream> m_pStream;
};

class CContentParser : public CContentParserBase {
public:
    CContentParser(CDocument* pDocument, IByteStream* pStream, const BSE::CRect& box, int nRotation);
    ~CContentParser() override;
    // Reports a clip operator ("W" or "W*") that no painting operator follows in the content.
    void ReportUnpaintedClip(bool bEvenOdd);

    int OnOperator(int nCode) override;
    virtual bool Parse(CParserContext* pContext, bool bCompatibility);
    virtual CContentParser* CreateParser(CDocument* pDocument, IByteStream* pStream, const BSE::CRect& box,
                                         int nRotation);
    virtual CParserContext* CreateContext(CDocument* pDocument, CObject* pResources, CParserContext* pParent);
    virtual void SaveGraphicsState();
    virtual void RestoreGraphicsState();
    virtual void ConcatMatrix(double a, double b, double c, double d, double e, double f);
    virtual void SetLineWidth(double d);
    virtual void SetLineCap(int n);
    virtual void SetLineJoin(int n);
    virtual void SetMiterLimit(double d);
    virtual void SetDashPattern(const double* pValues, int nCount, double dPhase);
    virtual void SetRenderingIntent(const char* szName);
    virtual void SetFlatness(double d);
    virtual void SetExtGState(const char* szName);
    virtual void SetStrokeColorSpace(const char* szName);
    virtual void SetFillColorSpace(const char* szName);
    virtual void SetStrokeColor(const DOC::CColorValue& color, const char* szPattern);
    virtual void SetFillColor(const DOC::CColorValue& color, const char* szPattern);
    virtual void PaintShading(const char* szName);
    virtual void MoveTo(double x, double y);
    virtual void LineTo(double x, double y);
    virtual void CurveTo(double x1, double y1, double x2, double y2, double x3, double y3);
    virtual void Rectangle(double x, double y, double w, double h);
    virtual void Clip();
    virtual void ClosePath();
    virtual void SetFillRule(bool bEvenOdd);
    virtual void SetClipRule(bool bEvenOdd);
    virtual void Stroke();
    virtual void Fill();
    virtual void FillAndStroke();
    virtual void EndPath();
    virtual void InlineImage(CObject* pImage);
    virtual void PaintXObject(const char* szName);
    virtual void PaintForm(const char* szName);
    virtual void PaintImage(const char* szName);
    virtual void BeginText();
    virtual void EndText();
    virtual void MoveTextPosition(double tx, double ty);
    virtual void SetTextMatrix(double a, double b, double c, double d, double e, double f);
    virtual void SetCharSpacing(double d);
    virtual void SetWordSpacing(double d);
    virtual void SetHorizontalScaling(double d);
    virtual void SetTextLeading(double d);
    virtual void SetFont(const char* szName, double dSize);
    virtual void SetTextRenderingMode(int n);
    virtual void SetTextRise(double d);
    virtual void ShowText(const CString& text);
    virtual void ShowString(const CString& text);
    virtual void AdjustTextPosition(double d);
    virtual void ShowTextArray(SOperand* pElements, int nCount);
    virtual void SetCharWidth(double wx, double wy);
    virtual void SetCacheDevice(double wx, double wy, double llx, double lly, double urx, double ury);
    virtual void BeginMarkedContent(const char* szTag, SOperand* pProperties, int nCount);
    virtual void MarkPoint(const char* szTag, SOperand* pProperties, int nCount);
    virtual void EndMarkedContent();
    virtual void SetStructParent(int n);
    virtual void SetStructParents(int n);
    virtual void SetContext(CParserContext* pContext);
    // Visible text that a text-showing operator would show before any font is set (or after
    // the set font was dropped): nothing is shown; the default does nothing else.
    virtual void OnTextWithoutFont() {}
    // The space whose components the operands of SC, SCN, sc and scn give: the current one of
    // the side. (A copier that paints in spaces of its own between the content's operators reads
    // them in the space the content set.)
    virtual CColorSpace* OperandColorSpace(bool bStroke) {
        return bStroke ? m_state.m_pStrokeColorSpace : m_state.m_pFillColorSpace;
    }

    // Reset, then the current point and the path and implicit-text flags; with the page
    // transformation applied to the CTM when asked.
    void Rewind(bool bApplyPageTransformation);
    // One PDF object from a run of records (property lists); null for a malformed run, which
    // sets *pMalformed where given.
    CObjectPtr ParseOperandObject(BSE::IErrorContext* pContext, SOperand* pFirst, int nCount,
                                  bool* pMalformed = nullptr);
    // Clamps a numeric operand in place (number-check flag).
    void CheckNumber(SOperand& operand);

    CGraphicsState& GetGraphicsState() { return m_state; }
    CParserContext* GetContext() const { return m_pContext; }
    bool IsVisible() const { return m_pVisibility[m_nVisibilityDepth] != 0; }
    bool HasPainted() const { return !m_bNothingPainted; }
    void SetNumberCheck(bool b) { m_bNumberCheck = b; }
    void SetIgnoreOptionalContent(bool b) { m_bIgnoreOptionalContent = b; }
    int GetStateDepth() const { return m_nStates; }
    int GetFormDepth() const { return m_nFormDepth; }
    const double* GetCurrentPoint() const { return m_aCurrentPoint; }
    int GetRotation() const { return m_nRotation; }
    const BSE::CRect& GetBox() const { return m_box; }
    // While InlineImage runs: the colour-space name the image's dictionary gave ("CS" or
    // "ColorSpace"), also when "CS" now holds the resource it names; null when it gave none.
    const char* GetInlineImageColorSpaceName() const {
        return m_inlineColorSpaceName.IsEmpty() ? nullptr : m_inlineColorSpaceName.GetString();
    }

protected:
    // The inline image from "BI" on (the scanner on "BI"); operands consumed.
    int ReadInlineImage();
    // The data from nStart up to their end, as it stands, found from where decoders that could
    // not be made stopped reading (the input's position; SeekInlineDataEnd): the white space
    // before "EI", or the end of the content (the caller owns the stream; the input is left at
    // the end of the data).
    BSE::CMemoryStream* ReadRawInlineData(int64_t nStart);
    // Reads "EI" after an inline image's data.
    int FinishInlineImage();
    double Number(int i);
    bool CheckGraphicsObject(int nCode, int nCategory);
    int OperatorHandling(int nCode);
    int TooFew(int nCode);
    bool CanShowText(bool bString, const CString* pText) const;
    // CanShowText and visible; visible text that only the font is missing for is passed to
    // OnTextWithoutFont. The strings of a text array are the operands from pElements on.
    bool ShowsText(bool bString, const CString* pText, const SOperand* pElements = nullptr, int nCount = 0);
    void SetColor(bool bStroke, int nCode);
    int ColorOperator(bool bStroke, bool bWithPattern);
    int MarkedContentOperator(int nCode);
    // The colour of one side from a colour operator: with a pattern name, the pattern that
    // the resources give it (an unknown name changes nothing).
    void SetColorOrPattern(DOC::CColorValue& current, CObjectPtr& pCurrentPattern, const DOC::CColorValue& color,
                           const char* szPattern);
    void ReportName(uint32_t nCode, const char* szName);
    // The form XObject of the name when it may be entered at nDepth (below nMaxDepth): not
    // locked (0x8041080E), not too deep (0x8041051B), its entry paid from the form budget
    // (0x8041051C once); null otherwise.
    CObjectPtr FormToEnter(const char* szName, int nDepth, int nMaxDepth);
    void ReportGraphicsOperator(uint32_t nCode, int nOperator);
    void EndTextImplicitly();
    void SaveTextMatrices();
    void InitialColor(CColorSpace* pSpace, DOC::CColorValue& color);
    // Makes the space found for the name (null: none) the current stroking or nonstroking one,
    // as the colour-space operators do.
    void TakeColorSpace(bool bStroke, CColorSpace* pSpace, const char* szName);
    CObjectPtr ParseOperandValue(SOperand* pFirst, int nCount, int& i, int nDepth, bool& bMalformed);
    void ReadOperandRun(std::vector<SOperand>& run, bool& bOk);

    CGraphicsState m_state;
    CGraphicsState* m_pStates = nullptr; // the stored states (see base/limits.h)
    int m_nStates = 0;
    int m_nStateCapacity = 0;
    int m_nUnstoredSaves = 0;
    bool m_bStateOverflowReported = false;
    double m_aCurrentPoint[2] = {0, 0};
    bool m_bPathOpen = false;
    // While the path left open at the end of the content is ended (with EndPath).
    bool m_bEndingContent = false;
    // The matrices of the last text object at its end, for text shown without a new begin.
    double m_aSavedLineMatrix[6];
    double m_aSavedTextMatrix[6];
    unsigned char* m_pVisibility = nullptr;
    int m_nVisibilityDepth = 0;
    int m_nUncountedMarked = 0;
    CParserContext* m_pContext = nullptr;
    bool m_bNothingPainted = true;
    int m_nRotation;
    BSE::CRect m_box;
    bool m_bNumberCheck = false;
    // Whether the content was uncoloured before its last d1 (which makes it so).
    bool m_bUncolouredBeforeCacheDevice = false;
    bool m_bPDFA1 = false;
    bool m_bPDFA = false;
    bool m_bStrict = false;
    bool m_bIgnoreOptionalContent = false;
    int m_nFormDepth = 0;
    CName m_inlineColorSpaceName;
    // The operators forms may still run, shared by a parser and the forms it enters.
    struct SFormBudget {
        long long m_nLeft = kMaxFormOperators;
        bool m_bReported = false;
    };
    SFormBudget m_formBudget;
    SFormBudget* m_pFormBudget = &m_formBudget;
    bool m_bMarkedOverflowReported = false;
};

// Installs what content parsing needs of the layers below (colour management and colour-space
// families, CMap encodings, the document services, the image filter services, the
// font objects); each install may be repeated.
void InstallContentServices();

} // namespace PDF
