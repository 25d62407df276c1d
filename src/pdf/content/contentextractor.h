// The content extractor: turns the content of one page into items that a caller pulls one at a
// time (text runs, images, painted paths, save and restore markers, optional-content markers),
// each with the graphics state in force where it was found.
//
// CContentParserEx makes the items of one stream; CContentExtractor also descends into form
// XObjects, coloured tiling patterns and annotation appearances (by swapping the scanner, so
// that nesting uses no call stack and a caller may stop after any item) and, after the page
// content, walks the page's annotations.
//
// Bounds on hostile content: forms, patterns and appearances nest at most
// kMaxExtractorNesting deep; a form or tiling pattern being read further up is not entered
// again (a form reports 0x8041080E once per drawing, a pattern is passed over); optional-content
// markers are kept for kMarkedContentDepth levels only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "pdf/content/contentparser.h"
#include "pdf/content/pathtoimage.h"
#include "pdf/document/page.h"
#include "pdf/objects/textstring.h"
#include "text/fonts/text.h"

namespace PDF {

class CImage;
class CPath;
class CFont;
class IToUnicode;

// Streams entered one inside the other (forms, tiling patterns, appearances).
constexpr int kMaxExtractorNesting = 32;
// Spaces that text runs may get in gaps between a reset and the next (each gap at most 10,000).
constexpr int64_t kMaxInsertedSpaces = int64_t(1) << 22;

// The context of one stream read by the extractor: resources, initial state and the page whose
// annotations follow the page content.
class CExtractorContext : public CParserContext {
public:
    CExtractorContext(CDocument* pDocument, CObject* pResources, const CPage& page);
    CPage m_page;
};

// One queue entry, and the item the pull operations deliver.
class CContentItem {
public:
    explicit CContentItem(CDocument* pDocument);
    ~CContentItem();
    CContentItem(const CContentItem&) = delete;
    CContentItem& operator=(const CContentItem&) = delete;

    // Deletes text and image (an unchanged image object is unloaded), releases the path
    // content, resets the state and the markers.
    void Clear();
    // Moves every field of the other item into this one (the other is left clear).
    void Take(CContentItem& other);
    // 1 text, 2 image, 3 path content, 4 save, 5 restore, 6 optional content, 7 its end, 0 none.
    int GetType() const;

    // A text run (its end point, the text matrix translation after its last glyph, in
    // m_aReserved; the code bytes of a simple font in m_spare).
    std::unique_ptr<CText> m_pText;
    std::unique_ptr<CImage> m_pImage;
    BSE::CObjectPtr<IByteStream> m_pPathContent;
    CGraphicsState m_state;
    bool m_bSave = false;
    bool m_bRestore = false;
    std::string m_condition;
    bool m_bConditionEnd = false;
    int32_t m_nAnnotationFlags = -1;
};

// A ring of reused items; it doubles when full.
class CContentFifo {
public:
    explicit CContentFifo(CDocument* pDocument);
    ~CContentFifo();
    CContentFifo(const CContentFifo&) = delete;
    CContentFifo& operator=(const CContentFifo&) = delete;

    // A cleared item at the end of the queue.
    CContentItem* Push();
    // The oldest item (still owned by the ring), or null.
    CContentItem* Pop();
    CContentItem* Peek() const { return m_nCount > 0 ? m_items[m_nRead].get() : nullptr; }
    // The newest item, or null.
    CContentItem* Back() const { return m_nCount > 0 ? m_items[m_nWrite].get() : nullptr; }
    int GetCount() const { return m_nCount; }
    int GetCapacity() const { return static_cast<int>(m_items.size()); }
    void Clear();

private:
    std::vector<std::unique_ptr<CContentItem>> m_items;
    int m_nCount = 0;
    int m_nWrite = -1;
    int m_nRead = 0;
    CDocument* m_pDocument;
};

class CContentParserEx : public CContentParser {
public:
    CContentParserEx(CDocument* pDocument, IByteStream* pStream, const BSE::CRect& box, int nRotation);
    ~CContentParserEx() override;

    // Pull operations; null (0) at the end of the content.
    CText* GetNextText(bool bDetach);
    CImage* GetNextImage();
    int GetNextItem();
    IByteStream* GetNextPath();

    CContentItem& GetCurrentItem() { return m_current; }
    int GetItemType() const { return m_current.GetType(); }
    using CContentParser::Reset;
    virtual void Reset(bool bRotate);
    void SetWordGapThreshold(double d) { m_dWordGap = d; }
    // 1 strict continuation, 2 colour change splits, 4 blanks end runs, 8 and 16 gap filling.
    void SetTextOptions(uint32_t n) { m_nTextOptions = n; }
    // U+FB00 to U+FB04 written out as their letters.
    void SetExpandLigatures(bool b) { m_bExpandLigatures = b; }
    // A single private-use unit U+F000 to U+F0FF becomes its low byte (through WinAnsiEncoding).
    void SetRemapPrivateUse(bool b) { m_bRemapPrivateUse = b; }
    // The guessed Unicode mapping (the ToUnicode map over the encoding) or only a ToUnicode map.
    void SetUseGuessedUnicode(bool b) { m_bGuessedUnicode = b; }
    // Painted paths are collected and delivered as images (off by default).
    void SetPathsAsImage(bool b) { m_bPathsAsImage = b; }
    // The end point of a run (the text matrix translation after its last glyph).
    static double GetRunEndX(const CText& run) { return run.m_aReserved[0]; }
    static double GetRunEndY(const CText& run) { return run.m_aReserved[1]; }

    int NextOperator() override;
    CParserContext* CreateContext(CDocument* pDocument, CObject* pResources, CParserContext* pParent) override;

    void SaveGraphicsState() override;
    void RestoreGraphicsState() override;
    void ConcatMatrix(double a, double b, double c, double d, double e, double f) override;
    void SetHorizontalScaling(double d) override;
    void SetFont(const char* szName, double dSize) override;
    void SetTextRise(double d) override;
    void SetStrokeColor(const DOC::CColorValue& color, const char* szPattern) override;
    void SetFillColor(const DOC::CColorValue& color, const char* szPattern) override;
    void BeginText() override;
    void MoveTextPosition(double tx, double ty) override;
    void SetTextMatrix(double a, double b, double c, double d, double e, double f) override;
    void MoveTo(double x, double y) override;
    void LineTo(double x, double y) override;
    void CurveTo(double x1, double y1, double x2, double y2, double x3, double y3) override;
    void Rectangle(double x, double y, double w, double h) override;
    void ClosePath() override;
    void Clip() override;
    void SetFillRule(bool bEvenOdd) override;
    void Stroke() override;
    void Fill() override;
    void FillAndStroke() override;
    void EndPath() override;
    void ShowString(const CString& text) override;
    void AdjustTextPosition(double d) override;
    void PaintImage(const char* szName) override;
    void InlineImage(CObject* pImage) override;
    void BeginMarkedContent(const char* szTag, SOperand* pProperties, int nCount) override;
    void EndMarkedContent() override;

    // The page's page-level optional-content condition text of a properties object, or empty.
    static std::string OptionalContentCondition(CDocument* pDocument, CObject* pProperties);

protected:
    // Reads one operator of the current stream and delivers queued items (see NextOperator).
    int ReadOperator();
    // Paints the current path: stroke and fill flags.
    void PaintPath(bool bStroke, bool bFill);
    // The collected paths rendered into one image item (pathtoimage.cpp).
    void FlushPaths();
    void Deliver();
    // An image over the object, its resolution from the matrix.
    CImage* MakeImage(const CObjectPtr& pObject, const double* pMatrix);

    // Text runs.
    struct SGlyph;
    static void SetRunEnd(CText& run, double x, double y);
    const IToUnicode* UnicodeMap(CFont* pFont) const;
    // The run of the last queued item, unless a new run is to start; null when there is none.
    CText* GetLastRun() const;
    // The run the next shown glyph continues (the continuation tests), or null.
    CText* ContinuedRun();
    // The next stored glyph starts a new run.
    void CloseRun();
    // Queues a new run initialised from the state.
    CText* StartRun();
    // Stores one glyph's units; the run they went to (null when a blank closed it).
    CText* StoreGlyph(CText* pRun, const SGlyph& glyph);

    bool m_bExtractText = false;
    bool m_bExtractImages = false;
    bool m_bExtractPaths = false;
    std::unique_ptr<CPath> m_pPath;
    CContentFifo m_queue;
    CContentItem m_current;
    double m_dWordGap = 0.3;
    int32_t m_nAnnotationFlags = -1;
    bool m_bColorChanged = true;
    bool m_bTextStateChanged = true;
    bool m_bNewTextPosition = true;
    uint32_t m_nTextOptions = 7;
    bool m_bClipPending = false;
    bool m_bPathsAsImage = false;
    // Painted paths waiting to be rendered into one image, and the rendering settings.
    std::vector<std::unique_ptr<CPathOperator>> m_paths;
    bool m_bAntialias = true;
    double m_dResolution = 150.0;
    DOC::CColorValue m_background;
    bool m_bExpandLigatures = false;
    bool m_bRemapPrivateUse = false;
    bool m_bGuessedUnicode = true;
    // The last queued run takes no further glyphs.
    bool m_bRunClosed = false;
    int64_t m_nInsertedSpaces = 0;
    unsigned char m_aMarkers[kMarkedContentDepth] = {};
    // Marked-content levels opened by BDC/BMC through this extractor (all streams).
    int m_nMarkedDepth = 0;
};

class CContentExtractor : public CContentParserEx {
public:
    CContentExtractor(CDocument* pDocument, IByteStream* pStream, const BSE::CRect& box, int nRotation);
    ~CContentExtractor() override;

    void Reset(bool bRotate) override;
    void SetExtractAnnotations(bool b) { m_bExtractAnnotations = b; }
    int GetDepth() const { return m_nDepth; }

    int NextOperator() override;
    void PaintForm(const char* szName) override;
    void SetStrokeColor(const DOC::CColorValue& color, const char* szPattern) override;
    void SetFillColor(const DOC::CColorValue& color, const char* szPattern) override;

private:
    struct SEntry {
        CParserContext* m_pContext = nullptr;
        CScanner* m_pScanner = nullptr;
        CObjectPtr m_pXObject;
        int64_t m_nStateDepth = 0;
        int m_nMarkedDepth = 0;
    };
    void EnterPattern(const CObjectPtr& pPattern);
    // Enters the pending stream; false (pending released) when the nesting limit is reached.
    bool PushXObject();
    void PopXObject();
    void LeaveAll();
    // Next annotation of the page: processed; false when none is left.
    bool NextAnnotation();
    // A text item of an annotation (state or value) at the rectangle's corner, zero widths.
    CContentItem* QueueAnnotationText(const unsigned short* pUnits, int nUnits, const BSE::CRect& r);
    CParserContext* CurrentContext() const { return GetContext(); }

    std::vector<SEntry> m_stack;
    int m_nDepth = 0;
    CObjectPtr m_pCurrentXObject;
    std::unique_ptr<CExtractorContext> m_pPendingContext;
    BSE::CObjectPtr<IByteStream> m_pPendingStream;
    CObjectPtr m_pPendingXObject;
    bool m_bExtractAnnotations = true;
    int m_nAnnotationIndex = 0;
};

// Queries the extractor asks of an annotation. Until the annotation layer installs its own,
// they are answered from the annotation dictionary (CreateAppearance answers false).
struct SAnnotationQueries {
    int (*m_pfnGetType)(CObject* pAnnotation);
    int32_t (*m_pfnGetFlags)(CObject* pAnnotation);
    bool (*m_pfnGetRect)(CObject* pAnnotation, BSE::CRect& rect);
    // The normal appearance for the state (AS), or null.
    CObjectPtr (*m_pfnGetAppearance)(CObject* pAnnotation);
    CObjectPtr (*m_pfnGetAppearanceState)(CObject* pAnnotation);
    bool (*m_pfnIsVisible)(CDocument* pDocument, CObject* pAnnotation, bool bPrint);
    bool (*m_pfnIsTextOrChoiceField)(CObject* pAnnotation);
    // A field attribute through the Parent chain (loop-guarded), or null.
    CObjectPtr (*m_pfnGetFieldAttribute)(CObject* pAnnotation, const char* szKey);
    bool (*m_pfnCreateAppearance)(CDocument* pDocument, CObject* pAnnotation, const char* szState);
};
// The state an annotation shows from its dictionary of appearance states: the one AS names
// (null when the dictionary lacks it); without AS the value's state (szValue, the field's V),
// else "Off"; null when the dictionary has neither.
const char* ShownAppearanceState(CObject* pStates, const char* szAS, const char* szValue);
const SAnnotationQueries& GetAnnotationQueries();
// Installs other queries (null restores those answered from the dictionary).
void SetAnnotationQueries(const SAnnotationQueries* pQueries);

} // namespace PDF
