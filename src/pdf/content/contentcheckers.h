// Two checkers over the content parser that answer questions about a page's content.
//
// CContentqQChecker finds out whether the page's content leaves the graphics state changed at its
// top level and balances its saves and restores: unmatched "Q" are reported (0x80410321) and
// answered by "q" streams before the content, unclosed "q" by "Q" streams after it. Content in
// hidden optional content counts like visible content.
#pragma once

#include <cstdint>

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
    void ConcatMatrix(double a, double b, double c, double d, double e, double f) override { Top(); }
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
