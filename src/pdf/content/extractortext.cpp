// interim: the content extractor's text runs. A run collects the Unicode text of the strings
// shown one after the other without a new text position or a change of text state; a TJ
// adjustment wider than the word-gap factor times the space width adds one space. The font
// layer's text objects (widths, advances, codes, the full continuation rules) replace this.
#include "pdf/content/contentextractor.h"
#include "text/encodings/encoding.h"
#include "text/fonts/font.h"

namespace PDF {

namespace {

bool IsBlank(char16_t c) {
    return c == 0x20 || c == 0xA0 || c == 0x09 || c == 0x2009;
}

} // namespace

void CContentParserEx::ShowString(const CString& text) {
    if (m_bExtractPaths)
        FlushPaths();
    CFont* pFont = m_state.m_pFont;
    if (m_bExtractText && pFont != nullptr && pFont->GetEncoding() != nullptr) {
        // The font's own /ToUnicode map only; without one a code stands for its character.
        const IToUnicode* pMap = pFont->GetToUnicode();
        if (pMap == pFont->GetEncoding() || (pMap != nullptr && !pMap->HasMappings()))
            pMap = nullptr;
        // The codes of the string and their text.
        std::u16string units;
        const unsigned char* p = text.GetData();
        const int n = text.GetLength();
        CEncoding* pEncoding = pFont->GetEncoding();
        for (int i = 0; i < n; ++i) {
            unsigned code = p[i];
            // A composite font's code is two bytes where the CMap has no one-byte code.
            const int cid1 = m_state.m_bCompositeFont ? pEncoding->GetCIDFromCode1(p[i]) : 0;
            if (m_state.m_bCompositeFont && (pEncoding->GetCodeLength() == 2 || cid1 < 0 || cid1 == 0xFFFF)) {
                code = i + 1 < n ? (p[i] << 8) | p[i + 1] : p[i] << 8;
                ++i;
            }
            unsigned short out[8];
            const int k = pMap != nullptr ? pMap->GetUnicode(static_cast<unsigned short>(code), out, 8) : 0;
            if (pMap == nullptr)
                units += static_cast<char16_t>(code);
            for (int j = 0; j < k; ++j)
                units += static_cast<char16_t>(out[j]);
        }
        CContentItem* pLast = m_queue.Back();
        CExtractedText* pRun = pLast != nullptr && pLast->m_pText ? pLast->m_pText.get() : nullptr;
        const bool bSplit = m_bNewTextPosition || m_bTextStateChanged || ((m_nTextOptions & 2) != 0 && m_bColorChanged);
        if (pRun != nullptr && pRun->GetGlyphCount() > 0 && bSplit)
            pRun = nullptr;
        m_bNewTextPosition = m_bTextStateChanged = m_bColorChanged = false;
        for (char16_t c : units) {
            if ((m_nTextOptions & 4) != 0 && IsBlank(c)) {
                // A blank ends the run and is not stored.
                if (pRun != nullptr && pRun->GetGlyphCount() > 0)
                    pRun = nullptr;
                continue;
            }
            if (pRun == nullptr) {
                CContentItem* pItem = m_queue.Push();
                pItem->m_pText.reset(new CExtractedText);
                pItem->m_state = m_state;
                pItem->m_nAnnotationFlags = m_nAnnotationFlags;
                pRun = pItem->m_pText.get();
                pRun->m_dX = m_state.m_aTextMatrix[4];
                pRun->m_dY = m_state.m_aTextMatrix[5];
            }
            pRun->m_units += c;
        }
    }
    CContentParser::ShowString(text);
}

void CContentParserEx::AdjustTextPosition(double d) {
    CContentParser::AdjustTextPosition(d);
    if (!m_bExtractText)
        return;
    const double gap = -d / 1000 * m_state.m_dFontSize * m_state.m_dHorizontalScaling;
    const double space = m_state.m_dRepresentativeWidth * m_state.m_dHorizontalScaling;
    CContentItem* pLast = m_queue.Back();
    CExtractedText* pRun = pLast != nullptr && pLast->m_pText ? pLast->m_pText.get() : nullptr;
    // A gap that is filled gets one space.
    if (pRun != nullptr && space > 0 && gap > m_dWordGap * space && !pRun->m_units.empty() &&
        !IsBlank(pRun->m_units.back()))
        pRun->m_units += u' ';
}

} // namespace PDF
