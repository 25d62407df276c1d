// The content-stream converter: text operators, glyph metrics and marked content.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "base/limits.h"
#include "base/messagecodes.h"
#include "base/format.h"
#include "converter/content/contentconverter.h"
#include "converter/converter.h"
#include "converter/hooks/keytags.h"
#include "converter/reporting.h"
#include "pdf/document/document.h"
#include "pdf/objects/dictionary.h"
#include "pdf/objects/lexer.h"
#include "pdf/objects/string.h"
#include "pdf/objects/values.h"
#include "text/encodings/encoding.h"
#include "text/fonts/font.h"

namespace PDF {

namespace {

// The bytes of the code that begins at p, of n bytes left: one in a simple font (or without a
// font); in a composite font one where the byte is a one-byte code of its CMap, else two, as
// the parser reads them.
size_t CodeLength(CFont* pFont, const unsigned char* p, size_t n) {
    if (pFont == nullptr || !pFont->IsComposite() || n < 2)
        return 1;
    const CEncoding* pEncoding = pFont->GetEncoding();
    return pEncoding != nullptr && pEncoding->GetCIDFromCode1(*p) >= 0 ? 1 : 2;
}

// The string as pieces of at most nLimit bytes (nLimit >= 2), each ending at the end of a code.
void SplitBetweenCodes(const CString& text, CFont* pFont, size_t nLimit,
                       std::vector<CContentParserBase::SOperand>& pieces) {
    const unsigned char* p = text.GetData();
    const size_t n = static_cast<size_t>(text.GetLength());
    auto add = [&](size_t nBegin, size_t nEnd) {
        CContentParserBase::SOperand piece;
        piece.m_nType = eTokString;
        piece.m_string = CString(p + nBegin, static_cast<int>(nEnd - nBegin));
        pieces.push_back(piece);
    };
    size_t nBegin = 0;
    for (size_t i = 0; i < n;) {
        const size_t nCode = std::min(CodeLength(pFont, p + i, n - i), n - i);
        if (i + nCode - nBegin > nLimit) {
            add(nBegin, i);
            nBegin = i;
        }
        i += nCode;
    }
    add(nBegin, n);
}

} // namespace

// Text -------------------------------------------------------------------------------------------

void CConverterContentCopier::MoveTextPosition(double tx, double ty) {
    CContentParser::MoveTextPosition(tx, ty);
    const double* m = m_state.m_aTextMatrix;
    m_pGenerator->SetTextMatrix(m[0], m[1], m[2], m[3], m[4], m[5]);
}

// The text state's spacing, leading and rise beyond the number limit are clamped to it.
void CConverterContentCopier::SetCharSpacing(double d) {
    ClampOperand(d);
    COCRContentProcessor::SetCharSpacing(d);
}

void CConverterContentCopier::SetWordSpacing(double d) {
    ClampOperand(d);
    COCRContentProcessor::SetWordSpacing(d);
}

void CConverterContentCopier::SetTextLeading(double d) {
    ClampOperand(d);
    COCRContentProcessor::SetTextLeading(d);
}

void CConverterContentCopier::SetTextRise(double d) {
    ClampOperand(d);
    COCRContentProcessor::SetTextRise(d);
}

void CConverterContentCopier::SetHorizontalScaling(double d) {
    m_dPendingScaling = d;
    m_bPendingScaling = true;
}

void CConverterContentCopier::FlushHorizontalScaling(bool bReport) {
    if (!m_bPendingScaling)
        return;
    double p = 100 * m_dPendingScaling;
    if (bReport) {
        ClampOperand(p);
    } else {
        const double dHigh = m_bPdfA1Limits ? 32767.0 : 2147483647.0;
        const double dLow = m_bPdfA1Limits ? -32767.0 : -2147483648.0;
        p = p > dHigh ? dHigh : p < dLow ? dLow : p;
    }
    m_bPendingScaling = false;
    COCRContentProcessor::SetHorizontalScaling(p / 100);
}

void CConverterContentCopier::SetFont(const char* szName, double dSize) {
    ScopedObjectAssignment<const void*> scope(m_pConverter->m_keyTag, FontKeys);
    ClampOperand(dSize);
    CContentParser::SetFont(szName, dSize);
    // A name the resources do not have (reported by the parser) leaves no font to show text
    // with: a viewer draws none, and no stand-in font is written.
    CFont* pNamed = m_pContext != nullptr ? m_pContext->m_resources.GetFont(m_pDocument, szName) : nullptr;
    m_bUnknownFont = pNamed == nullptr || pNamed->GetEncoding() == nullptr;
    // A font the preparation never met cannot be converted: its text is not written, reported.
    // The copy meets such a font where it reads content the analysis did not: a glyph procedure
    // of a rebuilt Type 3 font without resources finds names of every page (the font serves
    // them all), not only those of the page the analysis read it with; a form beyond the forms
    // the analysis reads of a page. (A font the copy released after its last page is made anew
    // without reference, and its text is copied as it is.)
    if (!m_bUnknownFont && m_pConverter->FindFontRef(pNamed) == nullptr && !m_pConverter->WasFontReleased(pNamed)) {
        m_pConverter->ReportEvent(1, 0x1000004, MSG::kTextOfFontIsNotWritten, "font", GetFontName(pNamed));
        m_bUnknownFont = true;
    }
    if (m_bUnknownFont) {
        m_state.m_pFont = nullptr;
        return;
    }
    CFontRef* pRef = m_state.m_pFont != nullptr ? m_pConverter->FindFontRef(m_state.m_pFont) : nullptr;
    if (pRef != nullptr && (pRef->m_bTextDropped || pRef->m_bRemappedForUnicode))
        return;
    COCRContentProcessor::SetFont(szName, dSize);
}

void CConverterContentCopier::OnTextWithoutFont() {
    // Text before any font: viewers draw none and neither does the output, but the text is
    // gone, which the run says. (Text after an unknown font's name was reported with it.)
    if (!m_bUnknownFont)
        m_pConverter->ReportEvent(2, 1, MSG::kRemoveInvalidStringInTextShowing, "font", "");
}

void CConverterContentCopier::ShowText(const CString& text) {
    SOperand operand;
    operand.m_nType = eTokString;
    operand.m_string = text;
    ShowTextArray(&operand, 1);
}

void CConverterContentCopier::CopyTextMatrixFromGenerator() {
    std::memcpy(m_state.m_aTextMatrix, m_pGenerator->GetRequestedState().m_aTextMatrix,
                sizeof m_state.m_aTextMatrix);
}

void CConverterContentCopier::ShowTextArray(SOperand* pElements, int nCount) {
    if (!FilterText(pElements, nCount))
        return;
    const int nMode = m_state.m_nTextRenderingMode;
    bool bFill = nMode == 0 || nMode == 2 || nMode == 4 || nMode == 6;
    bool bStroke = nMode == 1 || nMode == 2 || nMode == 5 || nMode == 6;
    bool bClip = nMode >= 4 && nMode <= 7;
    CFont* pFont = m_state.m_pFont;
    if (pFont == nullptr)
        return;
    const bool bType3 = pFont->IsType3();
    if (bType3) {
        bFill = bFill || bStroke;
        bStroke = bClip = false;
    }
    // Glyph procedures paint in the colours of the text, and may stroke as well as fill: a Type 3
    // font's text states both, also where it is invisible (the analysis reads the procedure of
    // every glyph shown, in the colours of the text).
    MakeGrayExplicit(bStroke || bType3, bFill || bType3);
    CFontRef* pRef = pFont != nullptr ? m_pConverter->FindFontRef(pFont) : nullptr;
    if (pRef != nullptr && pRef->m_bTextDropped)
        return;
    FlushHorizontalScaling(bFill || bStroke || bClip);
    SSavedStroke saved;
    bool bOutline = false;
    if (bType3) {
        m_pGenerator->SetTextRenderingMode(bFill ? 0 : 3);
    } else if ((bFill || bStroke) &&
               (bClip ? !bStroke && bFill && m_state.m_dFillAlpha < kInvisiblePaintAlpha
                      : (!bFill || m_state.m_dFillAlpha < kInvisiblePaintAlpha) &&
                            (!bStroke || m_state.m_dStrokeAlpha < kInvisiblePaintAlpha))) {
        m_pGenerator->SetTextRenderingMode(bClip ? 7 : 3);
    } else if (((pRef != nullptr && pRef->m_pDescRef != nullptr && pRef->m_pDescRef->m_bSimulateBold) ||
                (m_bFillTransparency && bFill)) &&
               (nMode == 0 || nMode == 4) && StrokeWithFillColor(saved)) {
        // Simulated bold strokes the outline too; a transparent fill becomes a stroke in the
        // fill colour.
        bOutline = true;
        m_pGenerator->SetTextRenderingMode(m_bFillTransparency && bFill ? nMode + 1 : nMode + 2);
        const double* m = m_pGenerator->GetRequestedState().m_aTextMatrix;
        m_pGenerator->SetLineWidth(std::fabs(std::sqrt(m[2] * m[2] + m[3] * m[3]) * m_state.m_dFontSize * 0.02));
    } else {
        ApplyRequestedColors(bStroke, bFill);
        m_pGenerator->SetTextRenderingMode(nMode);
    }
    if (pRef != nullptr && (pRef->m_bRemap || !pRef->GetWidthCorrections().empty() || pFont->IsComposite() ||
                            pRef->m_bCompositeRewrite)) {
        RewriteGlyphs(pElements, nCount, pRef);
    } else if (nCount == 1 && pElements[0].m_nType == eTokString) {
        WriteShow(pElements, 1);
    } else if (nCount >= 1) {
        WriteTextArray(pElements, nCount);
    }
    if (bOutline)
        RestoreStroke(saved);
}

bool CConverterContentCopier::WriteTextArray(SOperand* pElements, int nCount) {
    const double dHigh = m_bPdfA1Limits ? 32767.00000001 : 2147483647.0;
    const double dLow = m_bPdfA1Limits ? -32767.00000001 : -2147483648.0;
    int nStart = 0;
    for (int i = 0; i < nCount; ++i) {
        const SOperand& r = pElements[i];
        if (r.m_nType == eTokString)
            continue;
        const double d = r.m_nType == eTokInteger ? static_cast<double>(r.m_nValue) : r.m_dValue;
        if (d <= dHigh && d >= dLow)
            continue;
        // A too large adjustment becomes a new text position.
        if (i > nStart)
            WriteShow(pElements + nStart, i - nStart);
        AdjustTextPosition(d);
        const double* m = m_state.m_aTextMatrix;
        m_pGenerator->SetTextMatrix(m[0], m[1], m[2], m[3], m[4], m[5]);
        nStart = i + 1;
    }
    if (nCount > nStart)
        WriteShow(pElements + nStart, nCount - nStart);
    return true;
}

void CConverterContentCopier::WriteShow(SOperand* pElements, int nCount) {
    const size_t nLimit = MaxPdfAStringBytes(m_pConverter->m_compliance.GetPart());
    bool bLong = false;
    for (int i = 0; i < nCount && !bLong; ++i)
        bLong = pElements[i].m_nType == eTokString && static_cast<size_t>(pElements[i].m_string.GetLength()) > nLimit;
    std::vector<SOperand> split;
    if (bLong) {
        // The codes are those of the font the output shows them in.
        CFont* pFont = m_pGenerator->GetRequestedState().m_pFont;
        if (pFont == nullptr)
            pFont = m_state.m_pFont;
        for (int i = 0; i < nCount; ++i) {
            const SOperand& r = pElements[i];
            if (r.m_nType == eTokString && static_cast<size_t>(r.m_string.GetLength()) > nLimit)
                SplitBetweenCodes(r.m_string, pFont, nLimit, split);
            else
                split.push_back(r);
        }
        if (nCount == 1) {
            for (const SOperand& piece : split) {
                CContentCopier::ShowText(piece.m_string);
                CopyTextMatrixFromGenerator();
            }
            return;
        }
        pElements = split.data();
        nCount = static_cast<int>(split.size());
    }
    // A TJ of more elements than an array may hold goes out as consecutive TJ. The writer puts a
    // 0 between two strings and an empty string before a number that follows no string: those
    // count too.
    auto write = [&](int nBegin, int nEnd) {
        CContentCopier::ShowTextArray(pElements + nBegin, nEnd - nBegin);
        CopyTextMatrixFromGenerator();
    };
    int nBegin = 0, nWritten = 0;
    bool bAfterString = false;
    for (int i = 0; i < nCount; ++i) {
        const bool bString = pElements[i].m_nType == eTokString;
        if (nWritten + (bString == bAfterString ? 2 : 1) > kMaxPdfA1ArrayElements) {
            write(nBegin, i);
            nBegin = i;
            nWritten = 0;
            bAfterString = false;
        }
        nWritten += bString == bAfterString ? 2 : 1;
        bAfterString = bString;
    }
    write(nBegin, nCount);
}

// Marked content ---------------------------------------------------------------------------------

void CConverterContentCopier::BeginMarkedContent(const char* szTag, SOperand* pProperties, int nCount) {
    CContentParser::BeginMarkedContent(szTag, pProperties, nCount);
    const int d = ++m_nMarkedDepth;
    if (d > kMaxMarkedDepth)
        return;
    m_markedDropped[d] = 0;
    m_markedStateDepth[d] = GetStateDepth();
    ScopedObjectAssignment<const void*> scope(m_pConverter->m_keyTag, nullptr);
    if (szTag == nullptr || nCount == 0 || pProperties == nullptr) {
        COCRContentProcessor::BeginMarkedContent(szTag, pProperties, nCount);
        return;
    }
    const bool bName = nCount == 1 && pProperties->m_nType == eTokName;
    CObjectPtr pP, pQ;
    if (bName) {
        const char* szName = pProperties->m_name.GetString();
        pP = m_pContext != nullptr ? m_pContext->m_resources.GetProperties(m_pDocument, szName) : CObjectPtr();
        CObject* pOut = OutputResources();
        CObjectPtr pOutProps = pOut != nullptr ? (*pOut)["Properties"] : CObjectPtr();
        if (!pOutProps.IsNull() && pOutProps->IsDictionary() && !pOutProps[szName].IsNull()) {
            COCRContentProcessor::BeginMarkedContent(szTag, pProperties, nCount);
            return;
        }
    } else {
        bool bMalformed = false;
        pP = ParseOperandObject(this, pProperties, nCount, &bMalformed);
        if (bMalformed) {
            // A property list the analysis cannot read (reported as read): viewers ignore it; the
            // sequence keeps its tag.
            m_pGenerator->BeginMarkedContent(szTag, nullptr, 0);
            return;
        }
    }
    if (!pP.IsNull() && pP->IsIndirect())
        pP = pP->GetValueObject();
    const std::string tag(szTag);
    bool bWrite = true;
    if (tag == "AF" && !pP.IsNull() && pP->IsArray() && pP->GetSize() > 0 && !pP[0].IsNull() &&
        pP[0]->IsDictionary() && !pP[0]["Type"].IsNull() && pP[0]["Type"]->IsName() &&
        std::strcmp(pP[0]["Type"]->GetName(), "Filespec") == 0) {
        if (m_pConverter->m_compliance.GetPart() == 3)
            pQ = ConvertWithTag(pP.Get(), AssociatedFilesTag);
        else
            m_pConverter->MoveAssociatedFiles(pP.Get());
        if (pQ.IsNull()) {
            m_markedDropped[d] = 1;
            return;
        }
    } else if (tag == "OC") {
        if (m_bPdfA1Limits) {
            m_markedDropped[d] = 1;
            return;
        }
    } else if (!pP.IsNull() && pP->IsDictionary()) {
        CObjectPtr pMcid = pP["MCID"];
        if (!pMcid.IsNull() && pMcid->IsInteger()) {
            const int64_t nMcid = pMcid->GetIntegerValue();
            CObjectPtr pE;
            if (!m_pMarkedContentReference.IsNull() && m_pMarkedContentReference->IsArray() && nMcid >= 0 &&
                nMcid < m_pMarkedContentReference->GetSize())
                pE = m_pMarkedContentReference[static_cast<int>(nMcid)];
            if (!pE.IsNull() && pE->IsIndirect() && !m_pConverter->m_dropStructure &&
                (m_pConverter->GetObjectFlags(pE.Get()) & 0x20000) != 0) {
                bWrite = true;
            } else {
                pQ = ConvertWithTag(pP.Get(), nullptr);
                if (!pQ.IsNull() && pQ->IsIndirect())
                    pQ = pQ->GetValueObject();
                if (!pQ.IsNull() && pQ->IsDictionary())
                    pQ->DeleteEntry("MCID");
                CObjectPtr pActual = pE.IsNull() ? CObjectPtr() : pE["ActualText"];
                if (!pActual.IsNull() && pActual->IsString() && !pQ.IsNull() && pQ->IsDictionary()) {
                    // The element's text goes as it would in the element: beyond the string limit
                    // it is cut at a whole character.
                    CObjectPtr pText(new CStringObject(pActual->GetStringValue()));
                    ScopedObjectAssignment<const void*> role(m_pConverter->m_keyTag, StructTextTag);
                    pQ->AddEntry("ActualText", m_pConverter->ConvertString(pText.Get()));
                } else if (pQ.IsNull() || !pQ->IsDictionary() || pQ->GetBegin() == pQ->GetEnd()) {
                    if (!m_pConverter->m_dropStructure && tag == "Artifact")
                        m_pGenerator->BeginMarkedContent(szTag, nullptr, 0);
                    else
                        m_markedDropped[d] = 1;
                    return;
                }
            }
        }
    }
    if (!bWrite)
        return;
    if (pQ.IsNull()) {
        if (!bName)
            CutLongStrings(pProperties, nCount);
        COCRContentProcessor::BeginMarkedContent(szTag, pProperties, nCount);
    } else if (bName) {
        SOperand renamed = *pProperties;
        renamed.m_name = CName(EnterResource("Properties", pProperties->m_name.GetString(), pQ));
        m_pGenerator->BeginMarkedContent(szTag, &renamed, 1);
    } else {
        m_pGenerator->BeginMarkedContentWithProperties(szTag, pQ);
    }
}

void CConverterContentCopier::MarkPoint(const char* szTag, SOperand* pProperties, int nCount) {
    bool bMalformed = false;
    if (nCount > 1 || (nCount == 1 && pProperties != nullptr && pProperties->m_nType != eTokName))
        ParseOperandObject(this, pProperties, nCount, &bMalformed);
    if (bMalformed) {
        COCRContentProcessor::MarkPoint(szTag, nullptr, 0);
        return;
    }
    CutLongStrings(pProperties, nCount);
    COCRContentProcessor::MarkPoint(szTag, pProperties, nCount);
}

void CConverterContentCopier::CutLongStrings(SOperand* pOperands, int nCount) {
    const size_t nLimit = MaxPdfAStringBytes(m_pConverter->m_compliance.GetPart());
    for (int i = 0; pOperands != nullptr && i < nCount; ++i) {
        SOperand& r = pOperands[i];
        if (r.m_nType != eTokString || static_cast<size_t>(r.m_string.GetLength()) <= nLimit)
            continue;
        CObjectPtr pString(new CStringObject(r.m_string));
        const CObjectPtr pCut = m_pConverter->ConvertString(pString.Get());
        if (!pCut.IsNull() && pCut->IsString())
            r.m_string = pCut->GetStringValue();
    }
}

void CConverterContentCopier::EndMarkedContent() {
    CContentParser::EndMarkedContent();
    if (m_nMarkedDepth == 0)
        return;
    const int d = m_nMarkedDepth--;
    if (d <= kMaxMarkedDepth && m_markedDropped[d] == 0)
        COCRContentProcessor::EndMarkedContent();
}

bool CConverterContentCopier::Parse(CParserContext* pContext, bool bCompatibility) {
    const bool bComplete = COCRContentProcessor::Parse(pContext, bCompatibility);
    // (Content cut short is closed by the caller, states and all.)
    if (bComplete)
        CloseOpenContent(false);
    return bComplete;
}

void CConverterContentCopier::CloseOpenContent(bool bStates) {
    while (m_nMarkedDepth > 0 || (bStates && GetStateDepth() > 0)) {
        const int d = m_nMarkedDepth;
        if (d > 0 && (d > kMaxMarkedDepth || m_markedStateDepth[d] >= GetStateDepth()))
            EndMarkedContent();
        else
            RestoreGraphicsState();
    }
}

// Glyph procedures -------------------------------------------------------------------------------

CConverterCharProcCopier::CConverterCharProcCopier(CDocument* pInput, IByteStream* pContent, CDocument* pOutput,
                                                   CConverter* pConverter)
    : CConverterContentCopier(pInput, pContent, BSE::CRect(0, 0, 0, 0), 0, pOutput, pConverter) {}

std::string CConverterCharProcCopier::LeadingMetrics(bool bDeclares, bool bFirst, bool bColored,
                                                     const double* aMetrics) {
    if (bDeclares && bFirst)
        return std::string();
    m_bMetricsWritten = true;
    const int n = !bDeclares || bColored ? 2 : 6;
    std::string text;
    char szNumber[64];
    for (int i = 0; i < n; ++i) {
        double d = bDeclares || i == 0 ? aMetrics[i] : 0;
        ClampOperand(d);
        text += std::string(BSE::FormatRealExact(szNumber, sizeof szNumber, d)) + " ";
    }
    return text + (n == 2 ? "d0\n" : "d1\n");
}

void CConverterCharProcCopier::SetContext(CParserContext* pContext) {
    const bool bProcedure = m_pContext == nullptr && pContext != nullptr;
    CConverterContentCopier::SetContext(pContext);
    if (bProcedure) {
        m_state.m_bInheritedStrokeColor = true;
        m_state.m_bInheritedFillColor = true;
    }
}

void CConverterCharProcCopier::SetCharWidth(double wx, double wy) {
    if (m_bMetricsWritten)
        return;
    m_bMetricsWritten = true;
    // (Metrics beyond what a number may be are written as the largest, reported.)
    ClampOperand(wx);
    ClampOperand(wy);
    m_pGenerator->WriteGlyphWidth(wx, wy);
}

void CConverterCharProcCopier::SetCacheDevice(double wx, double wy, double llx, double lly, double urx, double ury) {
    if (m_bMetricsWritten) {
        // (Metrics written before the procedure's content still make it uncoloured.)
        SetUncoloured(true);
        return;
    }
    m_bMetricsWritten = true;
    for (double* p : {&wx, &wy, &llx, &lly, &urx, &ury})
        ClampOperand(*p);
    m_pGenerator->WriteGlyphWidthAndBBox(wx, wy, llx, lly, urx, ury);
    SetUncoloured(true);
}

} // namespace PDF
