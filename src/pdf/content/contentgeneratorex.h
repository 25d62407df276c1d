// The content writer with a lazily written graphics state.
//
// Callers set graphics-state and text-state parameters freely; the setters write nothing. The
// writer keeps the requested state (what the caller asked for) and the written state (what the
// content so far establishes), and before an operator whose result depends on the state it
// writes only the differences, in a fixed order, choosing the shortest text-positioning
// operator. Parameters that only an ExtGState sets become shared ExtGState resources; fonts,
// colour spaces, patterns, shadings and XObjects are added to the target resources.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/codeset.h"
#include "pdf/content/contentgenerator.h"
#include "pdf/content/graphicsstate.h"
#include "pdf/document/resources.h"
#include "pdf/objects/compliance.h"

namespace DOC {
struct CColorValue;
}

namespace PDF {

class CColorSpace;
class CDocument;
class CFont;

// A family of fonts made from one font program, one member per Windows code page (1252, 1251,
// 932 and so on); text showing switches among the members by the code page of each character.
class ICodePageFamily {
public:
    // The member's own code page.
    virtual int GetCodePage(CFont* pMember) = 0;
    // The member for a code page (-1: no code page, 0: none of the known ones); null when the
    // family has none, and the current font stays.
    virtual CFont* GetMember(int nCodePage) = 0;
    // The code-page bits of the font program (OS/2 layout; all bits when it gives none).
    virtual unsigned int GetCodePageBits() = 0;
    // The family's document is PDF/A-1: the East Asian code pages are not used.
    virtual bool IsPDFA1() = 0;

protected:
    ~ICodePageFamily() = default;
};

class CCompoundFont;

// The code-page family of a compound font (text/fonts/compoundfont.h): its faces by code page
// (contentgeneratorfamily.cpp).
class CCompoundFontFamily : public ICodePageFamily {
public:
    void SetCompoundFont(CCompoundFont* pCompound) { m_pCompound = pCompound; }
    int GetCodePage(CFont* pMember) override;
    CFont* GetMember(int nCodePage) override;
    unsigned int GetCodePageBits() override;
    bool IsPDFA1() override;

private:
    CCompoundFont* m_pCompound = nullptr;
};

class CContentGeneratorEx : public CContentGenerator {
public:
    // Over a resources dictionary of its own, which becomes the target resources.
    CContentGeneratorEx(CDocument* pDocument, CObject* pResources, IByteStream* pStream);
    // Over the caller's resources (not owned).
    CContentGeneratorEx(CDocument* pDocument, CResources* pTarget, IByteStream* pStream);
    ~CContentGeneratorEx() override;

    // Requested state; nothing is written.
    void SetLineWidth(double d) { m_requested.m_dLineWidth = d; }
    void SetLineCap(int n) { m_requested.m_nLineCap = n; }
    void SetLineJoin(int n) { m_requested.m_nLineJoin = n; }
    // Raised to at least 1.
    void SetMiterLimit(double d) { m_requested.m_dMiterLimit = d < 1.0 ? 1.0 : d; }
    // More than 16 elements: the first 16 are kept.
    void SetDashPattern(const double* pArray, int nCount, double dPhase);
    // 0 AbsoluteColorimetric, 1 RelativeColorimetric, 2 Saturation, 3 Perceptual.
    void SetRenderingIntent(int nIndex);
    void SetRenderingIntent(const char* szName) { m_requested.SetRenderingIntent(szName); }
    void SetFlatness(double d) { m_requested.m_dFlatness = d; }
    void SetFillAlpha(double d) { m_requested.m_dFillAlpha = d; }
    void SetStrokeAlpha(double d) { m_requested.m_dStrokeAlpha = d; }
    void SetStrokeColorSpace(CColorSpace* p) { m_requested.m_pStrokeColorSpace = p; }
    void SetFillColorSpace(CColorSpace* p) { m_requested.m_pFillColorSpace = p; }
    void SetStrokeColor(const DOC::CColorValue& value, CObject* pPattern = nullptr);
    void SetFillColor(const DOC::CColorValue& value, CObject* pPattern = nullptr);
    void SetCharSpacing(double d) { m_requested.m_dCharSpacing = d; }
    void SetWordSpacing(double d) { m_requested.m_dWordSpacing = d; }
    // 1.0 is 100 %.
    void SetHorizontalScaling(double d) { m_requested.m_dHorizontalScaling = d; }
    // The TL value itself (positive: lines move down).
    void SetLeading(double d) { m_requested.m_dNegatedLeading = d; }
    void SetFontSize(double d) { m_requested.m_dFontSize = d; }
    void SetTextRenderingMode(int n) { m_requested.m_nTextRenderingMode = n; }
    void SetTextRise(double d) { m_requested.m_dTextRise = d; }
    // A null font is ignored.
    void SetFont(CFont* pFont);
    // The mask in the coordinate system asked for so far; with a matrix, in the system
    // without it.
    void SetSoftMask(CObject* pSoftMask);
    void SetSoftMask(CObject* pSoftMask, const double* pMatrix);
    // pending := M times pending.
    void ConcatMatrix(double a, double b, double c, double d, double e, double f);

    // Text positioning; each opens a text object when none is open.
    void SetTextMatrix(double a, double b, double c, double d, double e, double f);
    void SetTextPosition(double x, double y);
    void MoveTextPosition(double tx, double ty);
    void TranslateTextPosition(double dx, double dy);

    // Writes the differences between the requested and the written state (the font only for
    // text).
    void FlushGraphicsState(bool bForText, bool bWriteLeading);
    // Writes the requested font where it differs from the written one.
    void FlushFont();

    void MoveTo(double x, double y) override;
    // The largest number the output's level takes in content (infinity when it sets none).
    double GetNumberLimit() const;
    void Rectangle(double x, double y, double w, double h) override;
    void BeginText();
    bool SaveGraphicsState();
    bool RestoreGraphicsState();
    void PaintXObject(CObject* pXObject);
    void PaintXObject(const char* szName);
    void PlaceXObject(CObject* pXObject, double x, double y, double sx, double sy);
    bool PaintShading(const char* szName);
    bool PaintShading(CObject* pShading);
    void WriteNamedExtGState(const char* szName);
    // Under PDF 2.0 and later the dictionary gets the data length as L; otherwise L is removed.
    void WriteInlineImage(CObject* pDictionary, IByteStream* pData);

    // Text showing in the requested font (see contentgeneratortext.cpp). Text of 16-bit units
    // (a negative count: up to the first zero unit), Unicode or character codes; positions:
    // the advance wanted after each unit, or none. True when every character was shown as
    // asked; false when one was replaced, or when there is no text or no usable font.
    bool ShowText(const unsigned short* pText, const double* pPositions, int nCount, bool bUnicode);
    bool ShowTextRun(const unsigned short* pText, const double* pPositions, int nCount, bool bUnicode);
    // Already encoded strings: written unchanged; the text matrix advances.
    void ShowString(const CString& string);
    void ShowStringArray(const CContentParserBase::SOperand* pOperands, int nCount);
    // One advance per unit, nothing written; false when a character would be replaced.
    bool GetCharWidths(const unsigned short* pText, double* pWidths, int nCount, bool bUnicode);
    double GetTextWidth(const unsigned short* pText, int nCount, bool bUnicode);
    // The code-page family a font belongs to: the compound font it is a face of, else none
    // (Unicode text is then one run).
    virtual ICodePageFamily* GetCodePageFamily(CFont* pFont);

    // Marked content, written at once where called (see contentgeneratormarked.cpp).
    void BeginMarkedContent(const char* szTag, const CContentParserBase::SOperand* pOperands, int nCount);
    void BeginMarkedContentWithProperties(const char* szTag, CObject* pProperties);
    void WriteMarkedContentPoint(const char* szTag, const CContentParserBase::SOperand* pOperands, int nCount);
    void EndMarkedContent();
    // One ExtGState entry applied to the requested state; nothing is written.
    void SetGraphicsStateParameter(const char* szKey, CObject* pValue);
    // A circle of four curves.
    bool AddCircle(double cx, double cy, double r);

    // Immediate colour writers (no flush, no state change).
    void WriteStrokeColorSpace(const char* szName);
    void WriteFillColorSpace(const char* szName);
    void WritePatternColorSpace(const char* szName, bool bStroke);
    void WriteDeviceColor(int nFamily, const DOC::CColorValue& value, bool bStroke);
    void WriteStrokeColorN(const DOC::CColorValue& value, const char* szPattern);
    void WriteFillColorN(const DOC::CColorValue& value, const char* szPattern);
    void WriteColorN(const DOC::CColorValue& value, const char* szPattern, bool bStroke);
    // The text and a line feed, at once.
    void WriteRawLine(const char* szText);

    // pending times soft-mask matrix times the requested CTM.
    void GetTransformMatrix(double* pMatrix) const;
    // Forgets what was written: afterwards exactly the fields set again are written.
    void InvalidateState(bool bKeepTransparency);

    CGraphicsState& GetRequestedState() { return m_requested; }
    const CGraphicsState& GetWrittenState() const { return m_written; }
    // For callers that write state operators themselves and then record what they wrote.
    CGraphicsState& GetWrittenState() { return m_written; }
    // Numbers beyond the conformance's limits are clamped (set for PDF/A targets).
    void SetClampNumbers(bool b) { m_bClampNumbers = b; }
    CResources* GetTargetResources() const { return m_pTarget; }
    // The number of states saved by q (a q beyond the depth limit saves none).
    int GetStackDepth() const { return static_cast<int>(m_nDepth); }

    // Saves beyond the nesting the output may have (contentgeneratorreplay.cpp). Such a save
    // writes nothing. Its restore writes "Q q" (back to the last save written), then again what
    // the saves still open since then set (their clips, colours, colour spaces and graphics
    // states, each clip and soft mask under the transformation it was set in), and asks for the
    // state of the save. Whether such saves are open; whether a restore could not set again the
    // clip of text shown with a clipping mode in a save still open (taken once).
    // From the save written that reaches the depth on, every save written is recorded too (a
    // restore of a replayed save goes back to the first of them, and sets again what it set);
    // 0: none.
    void SetReplayBase(int nDepth) { m_nReplayBase = static_cast<size_t>(nDepth); }
    void SaveGraphicsStateReplayed();
    bool RestoreGraphicsStateReplayed();
    bool HasReplayedSaves() const;
    // Whether a save now can be replayed within bounds: what its restore writes again (the
    // records of the saves open, each of at most 4,096 once colours, graphics states and fonts
    // set again are folded into the last) stays within 4,096 records, and all restores of the
    // content within 2^20.
    bool CanReplaySave();
    bool TakeUnreplayedTextClip() { return std::exchange(m_bUnreplayedTextClip, false); }
    // The base's, recorded for replayed saves (a font written as it stands).
    void WriteFont(const char* szName, double dSize);
    bool LineTo(double x, double y) override;
    bool CurveTo(double x1, double y1, double x2, double y2, double x3, double y3) override;
    bool ClosePath() override;

protected:
    void ClipWritten() override;
    void PathEnded() override;
    void WriteTextMatrixChecked(const double* m);
    // Writes a cm of the transformation asked for; under PDF/A one whose numbers exceed the limit
    // (a product of operators that each fit) goes as scalings and a rest that fit.
    void WriteMatrixWithinLimits(const double* m);
    void PositionText();
    // How far a text position or leading may be from the one written and still count as it, and
    // a pending transformation from the identity: numbers written with a precision only stand
    // for theirs within it; otherwise each written number keeps its value (0).
    double TextTolerance() const { return m_nPrecision < 0 ? 0 : 1e-4; }
    double MatrixTolerance() const { return m_nPrecision < 0 ? 0 : 1e-6; }
    void FlushColor(bool bStroke);
    void ColorComponent(double d);
    void Report(uint32_t nCode);
    void MarkedOperands(const char* szTag, const CContentParserBase::SOperand* pOperands, int nCount);
    // The embedded program of the requested font as text showing sees it: the glyph of each
    // code (CID for composite fonts), which glyphs are usable, and the marks of what is shown.
    struct SGlyphCheck {
        unsigned char* m_pUsedGlyphs = nullptr; // null: no program
        int m_nGlyphs = 0;
        const unsigned short* m_pGlyphMap = nullptr; // null: the code is the glyph
        int m_nMapped = 0;
        CCodeSet* m_pUsedCodes = nullptr; // the used codes of a locked simple font
        int m_nCodes = 0;
        bool m_bAvoidNotdef = false;
        bool m_bComposite = false;

        bool HasProgram() const { return m_pUsedGlyphs != nullptr; }
        int GlyphOf(int nCode) const;
        // The glyph exists (and is not glyph 0 where it must be avoided).
        bool IsUsable(int nCode) const;
        void Mark(int nCode);
    };
    // The program checks of the requested font (none when it has no readable program).
    SGlyphCheck MakeGlyphCheck() const;
    // The code of one unit in a simple font (the fall-back for a missing one, bOk cleared);
    // with a check, codes whose glyph is unusable count as missing.
    int CodeOf(unsigned short nUnit, bool bUnicode, bool& bOk, const SGlyphCheck* pCheck = nullptr) const;
    double Advance(int nCode) const;
    // The CID of one unit in a composite font (the fall-back for a missing one, bOk cleared);
    // with a check, CID input beyond the program's glyphs is missing and a fall-back must
    // have a usable glyph.
    int CIDOf(unsigned short nUnit, bool bUnicode, bool& bOk, const SGlyphCheck* pCheck = nullptr) const;
    // The code bytes of a CID in the composite font's CMap, most significant first; their
    // count (0, traced and bOk cleared, when the CMap has no code for it).
    int EncodeCID(int nCID, unsigned char aBytes[2], bool& bOk) const;
    // The advance of a CID (along the writing direction); bSpace adds the word spacing.
    double AdvanceOfCID(int nCID, bool bSpace) const;
    // Moves the text matrix along its x axis, or its y axis in vertical writing.
    void AdvanceTextMatrix(double dAdvance);
    // Moves the text matrix by the advance of the string's codes.
    void AdvanceByString(const CString& string);
    // Splits Unicode text by the code page of its characters when the requested font belongs
    // to a code-page family, selecting the family's member for each run; calls the run with
    // its first unit and count. False when a run returned false.
    bool ForEachCodePageRun(const unsigned short* pText, int nCount, bool bUnicode,
                            const std::function<bool(int, int)>& run);
    bool GetCharWidthsRun(const unsigned short* pText, double* pWidths, int nCount, bool bUnicode);

    // What a save replayed on restore set: one item per colour space, colour, graphics state
    // and font written as it stands, and per clip (its path).
    struct SReplayItem {
        enum EKind { kStrokeSpace, kFillSpace, kDeviceColor, kColorN, kExtGState, kFont, kClip };
        EKind m_kind = kClip;
        std::string m_name;
        bool m_bStroke = false;
        bool m_bPattern = false;
        int m_nFamily = 0;
        double m_dSize = 0;
        DOC::CColorValue m_value;
        // The transformation the item is set under (clips, graphics states with a soft mask).
        bool m_bMatrix = false;
        double m_aMatrix[6] = {1, 0, 0, 1, 0, 0};
        // A clip's path: one operator per segment ('m', 'l', 'c', 're', 'h' as m, l, c, r, h)
        // and their numbers.
        std::string m_ops;
        std::vector<double> m_numbers;
        bool m_bEvenOdd = false;
    };
    struct SReplayLevel {
        explicit SReplayLevel(CDocument* pDocument) : m_requested(pDocument) {}
        CGraphicsState m_requested; // the state asked for at the save
        std::vector<SReplayItem> m_items;
        bool m_bTextClip = false; // text shown with a clipping mode
        bool m_bOverflow = false; // more records than a save keeps
        size_t m_nWrittenDepth = 0; // a save written: the depth it made; 0 for a replayed one
    };
    bool IsRecording() const { return !m_replayLevels.empty() && !m_bReplaying; }
    SReplayItem* Record(SReplayItem::EKind kind);
    // Drops the records a later one of the save makes useless.
    static void CompactReplayLevel(SReplayLevel& level);
    void Replay(const SReplayItem& item);
    // Writes the cm that makes the written transformation the given one; false (nothing
    // written) when the written one cannot be inverted.
    bool ReplayMatrix(const double* pTarget);
    // WriteExtGState for a state the flush makes, recorded.
    void WriteStateExtGState(const char* szName, bool bMask);
    std::vector<std::unique_ptr<SReplayLevel>> m_replayLevels;
    std::string m_pathOps;
    std::vector<double> m_pathNumbers;
    bool m_bReplaying = false;
    bool m_bUnreplayedTextClip = false;
    size_t m_nReplayedItems = 0;
    size_t m_nReplayBase = 0;

    CDocument* m_pDocument;
    CResources m_ownResources;
    CResources* m_pTarget;
    CGraphicsState m_requested;
    CGraphicsState m_written;
    CCompliance m_compliance;
    CCompoundFontFamily m_compoundFamily;
    bool m_bTextMatrixDirty = false;
    bool m_bClampNumbers = false;
    bool m_b16BitLimit = false;
    double m_aSoftMaskMatrix[6];
    double m_aPendingMatrix[6];
    // Saved states, grown on demand up to the parser's depth limit.
    std::vector<std::unique_ptr<CGraphicsState>> m_stack;
    // The font written (in effect) at each saved state: the font is written only for text.
    struct SWrittenFont {
        CFont* m_pFont = nullptr;
        double m_dSize = 0;
        bool m_bComposite = false;
        bool m_bVertical = false;
    };
    std::vector<SWrittenFont> m_writtenFonts;
    size_t m_nDepth = 0;
    // q written beyond the depth limit, whose Q restore nothing known.
    int m_nUnsaved = 0;
    // The advance of each character of the last run.
    std::vector<double> m_advances;
    // The end of each character's code bytes in the last run.
    std::vector<int> m_codeEnds;
};

// The resources an outside writer generates content for.
class CGeneratorContext {
public:
    explicit CGeneratorContext(const CObjectPtr& pResources) : m_resources(pResources) {}
    virtual ~CGeneratorContext();
    CGeneratorContext(const CGeneratorContext&) = delete;
    CGeneratorContext& operator=(const CGeneratorContext&) = delete;

    CResources m_resources;
};

} // namespace PDF
