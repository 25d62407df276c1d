// The content-stream parser of the document model: interprets one content stream (page,
// form XObject, tiling-pattern cell, Type 3 glyph procedure) for a receiver of graphics
// operators. It keeps the graphics state with a save stack, the text object and matrices, the
// path under construction with its pending clip, the visibility of marked and optional
// content, and looks up the content's resources; the receiver sees resolved paints only.
//
// Hostile content is bounded and each case reported, the rest of the page kept:
// - "q" beyond kSaveStackDepth is refused (0x80410511) and counted, so that as many "Q" do
//   nothing; a "Q" never pops the state the content started from.
// - marked content deeper than kVisibilityDepth is counted, so that "EMC" pops only what its
//   "BMC"/"BDC" pushed; an optional-content "BDC" at that depth still hides what it encloses.
// - inline images: the size is computed in checked arithmetic and refused beyond the image
//   limits of base/limits.h; short data is padded (within those limits) without storing
//   the padding.
// - nested parses on one thread (forms, and whatever receivers parse inside a call: pattern
//   cells, glyph procedures, soft-mask groups, appearances) stop at kMaxNestedContentDepth,
//   shared by every parse through CNestedContentGuard.
#pragma once

#include <cstdint>
#include <ctime>
#include <vector>

#include "base/geometry.h"
#include "docmodel/graphicsstate.h"
#include "pdf/content/contentparser.h"
#include "pdf/document/resources.h"

namespace PDFDOC {

// Save-stack entries of one parse (the state the content starts from included).
constexpr int kSaveStackDepth = 100;
// Entries of the visibility stack of marked content.
constexpr int kVisibilityDepth = 20;
// Content parses nested on one thread (a page and the forms, patterns, glyph procedures and
// groups painted inside it); the same bound as the content parser's forms.
constexpr int kMaxNestedContentDepth = PDF::kMaxFormDepth;
// The slice of processor time of ParseWithTimeout, in nanoseconds (2 seconds).
constexpr int64_t kParseSliceNanoseconds = 2000000000LL;

// The advance of a text-showing operation (its strings and TJ numbers) along the writing
// direction, in text space: the font's widths with character and word spacing, horizontal
// scaling for horizontal writing. bVertical: the font writes vertically. Null font: 0. With
// origins, the advance before each glyph is appended there (the glyph origins along the
// writing direction).
double TextAdvance(const PDF::CContentParserBase::SOperand* pOperands, int nCount, const STextState& text,
                   bool& bVertical, std::vector<double>* pOrigins = nullptr);

// Counts the content parses running on this thread; a guard over the bound fails.
class CNestedContentGuard {
public:
    CNestedContentGuard();
    ~CNestedContentGuard();
    CNestedContentGuard(const CNestedContentGuard&) = delete;
    CNestedContentGuard& operator=(const CNestedContentGuard&) = delete;
    // False when this parse would be deeper than kMaxNestedContentDepth.
    bool IsAllowed() const { return m_bAllowed; }
    static int GetDepth();

private:
    bool m_bAllowed;
};

// The clock of ParseWithTimeout: the calling thread's processor time in nanoseconds. A test
// may install another one (null restores the thread clock).
using TThreadClock = int64_t (*)();
void SetThreadClock(TThreadClock pfnClock);
int64_t GetThreadClock();

// The parser's graphics-state record: the current state, the save stack, the default paint,
// the text object and matrices, the path and its pending clip, the current point.
class CGraphicsStateStack {
public:
    explicit CGraphicsStateStack(PDF::CDocument* pDocument, const SGraphicsState* pInitial);
    CGraphicsStateStack(const CGraphicsStateStack&) = delete;
    CGraphicsStateStack& operator=(const CGraphicsStateStack&) = delete;

    // The state the content started from.
    const SGraphicsState& GetInitialState() const { return m_aStack[0]; }

    SGraphicsState m_current;
    SGraphicsState m_aStack[kSaveStackDepth];
    int m_nDepth = 0;
    SPaint m_defaultPaint;
    bool m_bInText = false;
    BSE::CTransformMatrix m_lineMatrix;
    BSE::CTransformMatrix m_textMatrix;
    bool m_bClipPending = false;
    int32_t m_nClipEvenOdd = 0;
    BSE::CPath m_path;
    double m_aCurrentPoint[2] = {0, 0};
};

class CContentStreamParser : public PDF::CContentParserBase {
public:
    // Options.
    // eGoOnAfterRejected: NextOperator answers 22 for an unknown operator too (after its report)
    // and passes over it, so that a caller stepping on after 22 loses nothing else.
    // eShapeImages: content that is not coloured hands its images to the receiver too (a
    // receiver that paints the shape of an uncoloured glyph) instead of ignoring them.
    enum { eIgnoreOptionalContent = 0x1, eFreshTextState = 0x2, eGoOnAfterRejected = 0x4, eShapeImages = 0x8 };

    // The content of a page, form, pattern or glyph procedure with its resources; the state
    // to start from (null: the document's defaults); false for content whose colour comes
    // from outside. The matrix the content starts in is concatenated into an inherited soft
    // mask's matrix.
    CContentStreamParser(PDF::CDocument* pDocument, PDF::IByteStream* pStream, PDF::CObject* pResources,
                         const SGraphicsState* pInitial, bool bColoured,
                         const BSE::CTransformMatrix& matrix = BSE::CTransformMatrix());
    ~CContentStreamParser() override;

    // The whole content into the receiver; true when it was read to its end. Empty content
    // answers true without any receiver call; a parse nested deeper than
    // kMaxNestedContentDepth is refused (0x8041051B) and answers false.
    bool Parse(IGraphicsOperators* pReceiver, uint32_t nOptions);
    // Attaches the receiver and resets; the caller then steps NextOperator itself. False when
    // no operand stack is there.
    bool BeginParse(IGraphicsOperators* pReceiver, uint32_t nOptions);
    // Steps until the end (true) or until the processor time of this thread since the call
    // passed kParseSliceNanoseconds (false; call again to go on).
    bool ParseWithTimeout();

    void Reset() override;
    // The next operator's code; 21 at the end, 22 after an abort. At the end an open text
    // object is closed (37) and every unbalanced q (47) before EndContent.
    int NextOperator() override;
    // The operator handler (the base's operator hook).
    int OnOperator(int nCode) override;

    CGraphicsStateStack& GetStateRecord() { return m_record; }
    const SGraphicsState& GetInitialState() const { return m_record.GetInitialState(); }
    PDF::CResources& GetResources() { return m_resources; }
    bool IsColoured() const { return m_bColoured; }
    bool IsVisible() const;
    // q refused at the save-stack bound and not yet matched by a Q.
    int GetRefusedSaves() const { return m_nRefusedSaves; }
    // Marked-content levels beyond the visibility stack.
    int GetUncountedMarkedContent() const { return m_nOverflowLevels; }

private:
    int TooFew();
    int Abort(uint32_t nCode);
    int AbortValue(uint32_t nCode, double dValue);
    int AbortName(uint32_t nCode, const char* szName);
    double Number(int i) const;
    bool IsKind(int i, int nKind) const;
    int PathOperator(int nCode);
    int PaintOperator(int nCode);
    int TextOperator(int nCode);
    int ColorOperator(int nCode);
    int MarkedContent(int nCode);
    int ExtGState();
    int XObject();
    int InlineImage();
    int SetFont();
    void Save();
    void Restore();
    void MoveText(double tx, double ty);
    void NextLine();
    void PaintCurrentPath(bool bFill, bool bStroke, bool bEvenOdd);
    double SmoothnessFor(bool bFill, bool bStroke) const;
    void GetTextPaintFlags(bool& bFill, bool& bStroke, bool& bClip);
    void ShowStrings(const SOperand* pRecords, int nCount);
    void Advance(const SOperand* pRecords, int nCount);
    void BeginTextImplicitly();
    void EndTextImplicitly();
    void PushVisibility(bool bVisible);
    void PaintImage(PDF::CImage& image, bool bInline);

    PDF::CResources m_resources;
    CGraphicsStateStack m_record;
    bool m_bColoured;
    IGraphicsOperators* m_pReceiver = nullptr;
    uint32_t m_nOptions = 0;
    unsigned char m_aVisibility[kVisibilityDepth];
    int m_nVisibility = 1;
    // Levels beyond the visibility stack, and the first of them that hides (0: none).
    int m_nOverflowLevels = 0;
    int m_nHiddenOverflowLevel = 0;
    int m_nRefusedSaves = 0;
    bool m_bEnded = false;
};

} // namespace PDFDOC
