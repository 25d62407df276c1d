// Two checkers over the content parser that answer questions about a page's content.
//
// CContentqQChecker finds out whether the page's content leaves the graphics state changed at its
// top level and balances its saves and restores: unmatched "Q" are reported (0x80410321) and
// answered by "q" streams before the content, unclosed "q" by "Q" streams after it. Content in
// hidden optional content counts like visible content.
#pragma once

#include <cstdint>
#include <map>

#include "pdf/content/contentparser.h"
#include "pdf/document/page.h"

namespace PDF {

class CContentqQChecker : public CContentParser {
public:
    CContentqQChecker(CDocument* pDocument, IByteStream* pStream, const BSE::CRect& box, int nRotation);

    // Parses the page's contents with its resources; bChanged tells whether the state is changed
    // at the top level. Repairs the page's Contents when saves and restores do not balance.
    // Always true.
    static bool CheckPage(CDocument* pDocument, CPage& page, bool& bChanged);

    bool IsChanged() const { return m_bChanged; }
    int64_t GetMissingSaves() const { return m_nMissing; }
    // The saves left open at the end (stored or only counted).
    int GetOpenSaves() const { return m_nStates + m_nUnstoredSaves; }

    void RestoreGraphicsState() override;
    void ConcatMatrix(double, double, double, double, double, double) override { Top(); }
    void SetLineWidth(double) override { Top(); }
    void SetLineCap(int) override { Top(); }
    void SetLineJoin(int) override { Top(); }
    void SetMiterLimit(double) override { Top(); }
    void SetDashPattern(const double*, int, double) override { Top(); }
    void SetRenderingIntent(const char*) override { Top(); }
    void SetFlatness(double) override { Top(); }
    void SetExtGState(const char*) override { Top(); }
    void SetStrokeColorSpace(const char* szName) override;
    void SetFillColorSpace(const char* szName) override;
    void SetStrokeColor(const DOC::CColorValue& color, const char* szPattern) override { Color(color, szPattern); }
    void SetFillColor(const DOC::CColorValue& color, const char* szPattern) override { Color(color, szPattern); }
    void PaintShading(const char*) override { m_bNothingPainted = false; }
    void Clip() override { Top(); }
    void PaintXObject(const char*) override { m_bNothingPainted = false; }
    void SetCharSpacing(double) override { Top(); }
    void SetWordSpacing(double) override { Top(); }
    void SetHorizontalScaling(double) override { Top(); }
    void SetFont(const char*, double) override { Top(); }
    void SetTextRenderingMode(int) override { Top(); }
    void SetTextRise(double) override { Top(); }
    void ShowText(const CString&) override { m_bNothingPainted = false; }
    void ShowString(const CString&) override { m_bNothingPainted = false; }
    void BeginMarkedContent(const char*, SOperand*, int) override {}
    void EndMarkedContent() override {}

private:
    void Top() {
        if (GetOpenSaves() == 0)
            m_bChanged = true;
    }
    void Color(const DOC::CColorValue& color, const char* szPattern);

    bool m_bChanged = false;
    int64_t m_nMissing = 0;
};

} // namespace PDF

namespace PDF {

// CColorChecker decides whether a page uses colour (anything not neutral grey) through its colour
// operators, shadings, patterns, images and form XObjects; the parse stops at the first colour.
// Content in hidden optional content counts like visible content.
class CColorChecker : public CContentParser {
public:
    CColorChecker(CDocument* pDocument, IByteStream* pStream, const BSE::CRect& box, int nRotation);

    // Page nPage (1-based) of the document; false for a page that does not exist.
    static bool PageUsesColor(CDocument* pDocument, int nPage);
    bool FoundColor() const { return *m_pFound; }

    int NextOperator() override;
    CContentParser* CreateParser(CDocument* pDocument, IByteStream* pStream, const BSE::CRect& box,
                                 int nRotation) override;
    void SetExtGState(const char*) override {}
    // The initial colour a space brings (a separation's full tint, say) paints as well.
    void SetStrokeColorSpace(const char* szName) override;
    void SetFillColorSpace(const char* szName) override;
    void SetStrokeColor(const DOC::CColorValue& color, const char* szPattern) override;
    void SetFillColor(const DOC::CColorValue& color, const char* szPattern) override;
    void PaintShading(const char* szName) override;
    void InlineImage(CObject* pImage) override;
    void PaintImage(const char* szName) override;
    void SetFont(const char*, double) override {}
    void ShowText(const CString&) override {}
    void ShowString(const CString&) override {}
    void AdjustTextPosition(double) override {}

private:
    void Found() { *m_pFound = true; }
    void TestColor(CColorSpace* pSpace, const DOC::CColorValue& color, const CObjectPtr& pPattern,
                   const char* szPattern);
    void TestImage(CObject* pImage, CColorSpace* pSpace, bool bInline);
    void ParsePattern(const CObjectPtr& pPattern, const char* szName);
    CColorSpace* ImageColorSpace(CObject* pImage, bool bInline);

    bool m_bFound = false;
    bool* m_pFound = &m_bFound;  // the outermost checker's flag, shared by nested parses
    std::map<int, bool> m_imageCache;  // image object number -> colour, for one page
};

} // namespace PDF
