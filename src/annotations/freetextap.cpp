// The free-text appearance: box (background C, border from the border object), plain text by
// DA or rich text by RC and DS, turned against the page's rotation so that the text stays
// upright.
#include <algorithm>
#include <cmath>
#include <memory>

#include "annotations/annotation.h"
#include "annotations/apgenerator.h"
#include "annotations/richtext.h"
#include "base/trace.h"
#include "pdf/document/document.h"
#include "pdf/objects/pdffile.h"
#include "pdf/objects/dictionary.h"
#include "pdf/objects/values.h"
#include "streams/memorystream.h"
#include "text/encodings/standard14.h"

namespace PDF {

CRichTextParser* CFreeTextAnnotation::GetRichTextParser() {
    if (!m_pRichText)
        m_pRichText = std::make_shared<CRichTextParser>();
    return m_pRichText.get();
}

bool CFreeTextAnnotation::CreateAppearance(int nKind, const char* szState, bool bStandardFonts) {
    if (nKind < eAppearanceNormal || nKind > eAppearanceDown)
        return false;
    if (m_pDocument == nullptr || m_pDocument->GetFile() == nullptr)
        return false;
    BSE::CRect r = m_rect;
    if (r.x1 == 0 && r.y1 == 0 && r.x2 == 0 && r.y2 == 0) {
        SetAppearance(nKind, szState, CObjectPtr());
        return true;
    }
    if (m_rd[0] != 0 || m_rd[1] != 0 || m_rd[2] != 0 || m_rd[3] != 0) {
        r.x1 += m_rd[0], r.y2 -= m_rd[1], r.x2 -= m_rd[2], r.y1 += m_rd[3];
        r = BSE::CRect(std::min(r.x1, r.x2), std::min(r.y1, r.y2), std::max(r.x1, r.x2), std::max(r.y1, r.y2));
    }
    const int R = ((GetPageRotation() % 360) + 360) % 360;
    const double w = r.x2 - r.x1, h = r.y2 - r.y1;
    const double W = R == 90 || R == 270 ? h : w, H = R == 90 || R == 270 ? w : h;
    const BSE::CRect B(0, 0, W, H);

    BSE::CObjectPtr<BSE::CMemoryStream> pData(new BSE::CMemoryStream(0, 8192));
    CObjectPtr pResources(new CDictionaryObject());
    const bool bRich = m_richContents.GetLength() > 0;
    std::unique_ptr<CAPGenerator> pGenerator;
    CRichTextAPGenerator* pRich = nullptr;
    if (bRich) {
        CRichTextParser* pParser = GetRichTextParser();
        // RC and DS as they are now (either may have changed since the last parse).
        CTextString rc(m_richContents);
        CTextString ds(m_defaultStyle);
        pParser->SetRichText(rc.GetUnicode() != nullptr ? rc.GetUnicode() : reinterpret_cast<const unsigned short*>(u""));
        pParser->SetDefaultStyle(ds.GetUnicode());
        if (!pParser->Parse(m_pDocument->GetFile()))
            return false;
        pRich = new CRichTextAPGenerator(m_pDocument, pResources.Get(), pData.Get(), pParser, bStandardFonts);
        pGenerator.reset(pRich);
    } else {
        ParseDefaultAppearance();
        if (GetFont() == nullptr)
            SetFont(&g_standardFonts[eHelvetica]);
        pGenerator = std::make_unique<CAPGenerator>(m_pDocument, pResources.Get(), pData.Get(), bStandardFonts);
        pGenerator->BeginMarkedContent("Tx", nullptr, 0);
        pGenerator->SelectFont(GetFont(), m_contents.GetUnicode(), -1);
        pGenerator->SetFontSize(GetFontSize());
    }
    CAPGenerator& g = *pGenerator;
    // The DA colour, also the border's; a DA without one gives black (the PDF default), not a
    // white that vanishes on a white page.
    DOC::CColorValue textColor = GetTextColor();
    if (textColor.m_nCount != 1 && textColor.m_nCount != 3 && textColor.m_nCount != 4) {
        textColor = DOC::CColorValue();
        textColor.m_nCount = 1;
    }
    const bool bBackground = m_color.m_nCount == 1 || m_color.m_nCount == 3 || m_color.m_nCount == 4;
    if (bBackground) {
        g.SetOutputFillColorSpace(GetColorSpace());
        g.SetFillColor(m_color);
    }
    const double dBorder = m_pBorder.IsNull() ? 0 : m_pBorder->m_dWidth;
    BSE::CRect frame = B;
    if (dBorder > 0) {
        g.SetOutputStrokeColorSpace(GetDeviceColorSpaceFor(textColor.m_nCount));
        g.SetStrokeColor(textColor);
        g.SetLineWidth(dBorder);
        if (m_pBorder->IsDashed())
            g.SetDashPattern(m_pBorder->m_aDashes, m_pBorder->m_nDashCount, 0);
        frame = BSE::CRect(B.x1 + dBorder / 2, B.y1 + dBorder / 2, B.x2 - dBorder / 2, B.y2 - dBorder / 2);
    }
    const CCompliance* pFileCompliance = &m_pDocument->GetFile()->GetCompliance();
    const bool bPDFA1 = IsPDFA1() || (pFileCompliance->IsPDFA() && pFileCompliance->GetPart() == 1);
    if (!bPDFA1)
        g.SetFillAlpha(m_dOpacity);
    g.Rectangle(frame.x1, frame.y1, frame.x2 - frame.x1, frame.y2 - frame.y1);
    if (dBorder > 0 && bBackground)
        g.FillAndStroke();
    else if (dBorder > 0)
        g.Stroke();
    else if (bBackground)
        g.Fill();
    else
        g.EndPath();
    g.SetFillAlpha(1);
    bool bResult = true;
    if (pRich != nullptr) {
        bResult = pRich->Draw(frame) && !GetRichTextParser()->HasWarnings();
    } else {
        if (m_contents.GetUnicodeLength() > 0) {
            g.SetOutputFillColorSpace(GetDeviceColorSpaceFor(textColor.m_nCount));
            g.SetFillColor(textColor);
            // The lines run from twice the border width off the left and right edges (flush
            // with the box without a border), as viewers lay out a box that has no appearance:
            // a wider margin breaks lines (and words) that they show on one line.
            const BSE::CRect text(B.x1 + 2 * dBorder, B.y1 + 1 + dBorder, B.x2 - 2 * dBorder, B.y2 - 1 - dBorder);
            g.SetHorizontalPadding(0);
            bResult = g.DrawTextBox(text, m_contents.GetUnicode(), m_contents.GetUnicodeLength(), true, GetQuadding());
        }
        g.EndMarkedContent();
        g.Close();
    }
    double matrix[6] = {1, 0, 0, 1, 0, 0};
    if (R == 90)
        matrix[0] = 0, matrix[1] = 1, matrix[2] = -1, matrix[3] = 0, matrix[4] = H;
    else if (R == 180)
        matrix[0] = -1, matrix[3] = -1, matrix[4] = W, matrix[5] = H;
    else if (R == 270)
        matrix[0] = 0, matrix[1] = -1, matrix[2] = 1, matrix[3] = 0, matrix[5] = W;
    pGenerator.reset();
    CObjectPtr pForm = WriteAppearanceForm(m_pDocument, pData.Get(), pResources, B, matrix);
    if (pForm.IsNull())
        return false;
    SetAppearance(nKind, szState, pForm);
    return bResult;
}

} // namespace PDF
