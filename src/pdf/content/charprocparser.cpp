/*
 * Runs a glyph procedure's operators only as far as needed to learn its metrics. ParseGlyphMetrics
 * pulls operators from the base parser, the two overrides store the operands of d0 or d1 in public
 * fields, and the scan ends at the metrics operator itself or at the first listed text, path,
 * image or XObject operator.
 */
#include "pdf/content/charprocparser.h"

#include <memory>

namespace PDF {

CCharProcParser::CCharProcParser(CDocument* pDocument, IByteStream* pStream)
    : CContentParser(pDocument, pStream, BSE::CRect(), 0) {}

void CCharProcParser::SetCharWidth(double wx, double wy) {
    m_bColored = true;
    m_dWidthX = wx;
    m_dWidthY = wy;
    m_bMetricsFound = true;
}

void CCharProcParser::SetCacheDevice(double wx, double wy, double llx, double lly, double urx, double ury) {
    m_bColored = false;
    m_dWidthX = wx;
    m_dWidthY = wy;
    m_dLLX = llx;
    m_dLLY = lly;
    m_dURX = urx;
    m_dURY = ury;
    m_bMetricsFound = true;
}

bool CCharProcParser::ParseGlyphMetrics() {
    // This temporary context has no document or resources. It dies with this method, so each exit
    // first detaches it with SetContext(nullptr).
    std::unique_ptr<CParserContext> pContext(new CParserContext(nullptr, nullptr));
    SetContext(pContext.get());
    BSE::CBufferedInputStream* pInput = GetScanner().GetInput();
    if (pInput != nullptr)
        pInput->Reset();
    if (pInput == nullptr || pInput->PeekByte() < 0) {
        SetContext(nullptr);
        return false;
    }
    Rewind(false);
    for (int nBefore = 0;; ++nBefore) {
        const int c = NextOperator();
        // With "q" before "d1", nBefore is 1 at d1: the metrics are found but m_bMetricsFirst
        // stays false.
        if (c == 73 || c == 74)
            m_bMetricsFirst = nBefore == 0;
        switch (c) {
        case eTokEnd:
        case eTokInvalid:
        case 28: // BI
        case 30: // BT
        case 33: // Do
        case 54: // TJ
        case 59: // Tj
        case 69: // c
        case 73: // d0
        case 74: // d1
        case 79: // h
        case 83: // l
        case 84: // m
        case 85: // n
        case 95: // v
        case 97: // y
            SetContext(nullptr);
            return m_bMetricsFound;
        default:
            break;
        }
    }
}

} // namespace PDF
