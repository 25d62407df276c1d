// Marked content, ExtGState entries applied to the requested state, and circles.
#include <cstring>

#include "base/trace.h"
#include "pdf/content/contentgeneratorex.h"
#include "pdf/objects/lexer.h"

namespace PDF {

namespace {

double Real(CObject* p) { return p != nullptr ? p->GetRealValue() : 0; }
bool Boolean(CObject* p) { return p != nullptr && p->GetBooleanValue(); }

// The blend-mode index of a name; -1 when the name is not recognised, 0 for "Compatible".
int BlendModeOf(CObject* p) {
    if (p == nullptr || !p->IsName() || p->GetName() == nullptr)
        return -1;
    for (int i = 0; i < 16; ++i)
        if (std::strcmp(p->GetName(), g_aBlendModes[i]) == 0)
            return i;
    return std::strcmp(p->GetName(), "Compatible") == 0 ? 0 : -1;
}

} // namespace

// Writes the tag and the operands but no operator, which the callers add. An array or dictionary
// arrives flattened, its begin and end tokens being operands of their own, so the nesting comes
// out right only if the tokens are balanced.
void CContentGeneratorEx::MarkedOperands(const char* szTag, const CContentParserBase::SOperand* pOperands,
                                         int nCount) {
    if (!IsOpen())
        return;
    WriteName(szTag);
    Line(" ");
    for (int i = 0; pOperands != nullptr && i < nCount; ++i) {
        const CContentParserBase::SOperand& o = pOperands[i];
        switch (o.m_nType) {
        // Words, numbers and names need the space behind them, or the next token would run into
        // them. The brackets are delimiters in PDF and end a token themselves.
        case eTokNull: Line("null "); break;
        case eTokFalse: Line("false "); break;
        case eTokTrue: Line("true "); break;
        case eTokInteger: WriteInteger(o.m_nValue); Line(" "); break;
        case eTokReal: WriteNumber(o.m_dValue); Line(" "); break;
        case eTokString: CGenerator::WriteString(o.m_string); break;
        case eTokName: WriteName(o.m_name.GetString()); Line(" "); break;
        case eTokArrayBegin: Line("["); break;
        case eTokArrayEnd: Line("]"); break;
        case eTokDictBegin: Line("<<"); break;
        case eTokDictEnd: Line(">>"); break;
        default: break;
        }
    }
}

void CContentGeneratorEx::BeginMarkedContent(const char* szTag, const CContentParserBase::SOperand* pOperands,
                                             int nCount) {
    MarkedOperands(szTag, pOperands, nCount);
    // In PDF, BMC takes the tag alone and BDC the tag with a property list, so a count of 0 must
    // give BMC.
    Line(nCount > 0 ? "BDC\n" : "BMC\n");
}

void CContentGeneratorEx::WriteMarkedContentPoint(const char* szTag, const CContentParserBase::SOperand* pOperands,
                                                  int nCount) {
    MarkedOperands(szTag, pOperands, nCount);
    Line(nCount > 0 ? "DP\n" : "MP\n");
}

void CContentGeneratorEx::BeginMarkedContentWithProperties(const char* szTag, CObject* pProperties) {
    if (!IsOpen())
        return;
    WriteName(szTag);
    Line(" ");
    if (pProperties != nullptr) {
        WriteObject(pProperties);
        Line("BDC\n");
    } else {
        Line("BMC\n");
    }
}

void CContentGeneratorEx::EndMarkedContent() { Line("EMC\n"); }

// Applies one ExtGState entry to the requested state; the assignments here write nothing
// themselves. Keys are compared with their case, as OP and op or CA and ca are different entries,
// and a key not listed is ignored.
void CContentGeneratorEx::SetGraphicsStateParameter(const char* szKey, CObject* pValue) {
    if (szKey == nullptr)
        return;
    CGraphicsState& r = m_requested;
    const std::string key(szKey);
    if (key == "LW") {
        r.m_dLineWidth = Real(pValue);
    } else if (key == "LC") {
        r.m_nLineCap = pValue != nullptr ? static_cast<int>(pValue->GetIntegerValue()) : 0;
    } else if (key == "LJ") {
        r.m_nLineJoin = pValue != nullptr ? static_cast<int>(pValue->GetIntegerValue()) : 0;
    } else if (key == "ML") {
        r.m_dMiterLimit = Real(pValue);
    } else if (key == "D") {
        // The value is an array of two, the dash array and then the phase: [[3 2] 1] gives the
        // values 3 and 2, a count of 2 and the phase 1.
        if (pValue == nullptr || !pValue->IsArray())
            return;
        r.m_dDashPhase = Real((*pValue)[1].Get());
        CObjectPtr pArray = (*pValue)[0];
        if (pArray.IsNull() || !pArray->IsArray())
            return;
        const int nSize = pArray->GetSize();
        // At most 16 dash values are kept: an array of 20 entries is cut to its first 16, and the
        // loop below runs over the cut count.
        r.m_nDashCount = nSize > 16 ? 16 : nSize;
        for (int i = 0; i < r.m_nDashCount; ++i) {
            CObjectPtr pElement = (*pArray)[i];
            r.m_aDashValues[i] = !pElement.IsNull() && (pElement->IsInteger() || pElement->IsReal()) ? pElement->GetRealValue() : 0;
        }
    } else if (key == "RI") {
        r.SetRenderingIntent(pValue != nullptr && pValue->IsName() ? pValue->GetName() : nullptr);
    } else if (key == "OP") {
        r.m_bStrokeOverprint = Boolean(pValue);
    } else if (key == "op") {
        r.m_bFillOverprint = Boolean(pValue);
    } else if (key == "OPM") {
        r.m_nOverprintMode = pValue != nullptr ? static_cast<int>(pValue->GetIntegerValue()) : 0;
    } else if (key == "Font") {
        if (pValue == nullptr || !pValue->IsArray())
            return;
        CObjectPtr pFont = (*pValue)[0];
        const char* szName = !pFont.IsNull() && pFont->IsName() ? pFont->GetName() : "";
        BSE_TRACE("D", "CContentGeneratorEx::SetGraphicsStateParameter", "The entry 'Font' (%s) is not implemented",
                  szName != nullptr ? szName : "");
        r.m_dFontSize = Real((*pValue)[1].Get());
    } else if (key == "BG" || key == "BG2" || key == "UCR" || key == "UCR2" || key == "TR" || key == "TR2" ||
               key == "HT") {
        // The two arrays run in parallel: the key at one index belongs to the field at the same
        // index. An entry added or moved in one must be in the other, and the 7 of the loop must
        // follow.
        CObjectPtr* aFields[] = {&r.m_pBlackGeneration, &r.m_pBlackGeneration2, &r.m_pUndercolorRemoval,
                                 &r.m_pUndercolorRemoval2, &r.m_pTransfer, &r.m_pTransfer2, &r.m_pHalftone};
        const char* aKeys[] = {"BG", "BG2", "UCR", "UCR2", "TR", "TR2", "HT"};
        for (int i = 0; i < 7; ++i)
            if (key == aKeys[i])
                *aFields[i] = CObjectPtr(pValue);
    } else if (key == "FL") {
        r.m_dFlatness = Real(pValue);
    } else if (key == "SM") {
        r.m_dSmoothness = Real(pValue);
    } else if (key == "SA") {
        r.m_bStrokeAdjustment = Boolean(pValue);
    } else if (key == "BM") {
        r.m_nBlendMode = 0;
        if (pValue != nullptr && pValue->IsArray()) {
            for (int i = 0; i < pValue->GetSize(); ++i) {
                const int n = BlendModeOf((*pValue)[i].Get());
                // The first recognised name wins: for an array of Foo and Multiply the -1 of Foo
                // passes the search on. Compatible gives 0, not -1, and so ends the search.
                if (n >= 0) {
                    r.m_nBlendMode = n;
                    break;
                }
            }
        } else {
            const int n = BlendModeOf(pValue);
            r.m_nBlendMode = n >= 0 ? n : 0;
        }
    } else if (key == "SMask") {
        if (pValue != nullptr && pValue->IsDictionary()) {
            BSE_TRACE("E", "PDF GS", "SMask not supported.");
            SetSoftMask(pValue);
        } else if (pValue != nullptr && pValue->IsName()) {
            if (pValue->GetName() == nullptr || std::strcmp(pValue->GetName(), "None") != 0)
                BSE_TRACE("E", "PDF GS", "GS: Soft mask %s.", pValue->GetName() != nullptr ? pValue->GetName() : "");
            // A name of any kind clears the mask; one other than None is traced first. A value
            // that is neither a dictionary nor a name leaves the mask as it was.
            SetSoftMask(nullptr);
        }
    } else if (key == "CA") {
        r.m_dStrokeAlpha = Real(pValue);
    } else if (key == "ca") {
        r.m_dFillAlpha = Real(pValue);
    } else if (key == "AIS") {
        r.m_bAlphaIsShape = Boolean(pValue);
    } else if (key == "TK") {
        r.m_bTextKnockout = Boolean(pValue);
    }
}

// Appends four quarter curves from the rightmost point, counterclockwise where y points up, and
// ends on that point again. Painting or clipping the path is left to the caller.
bool CContentGeneratorEx::AddCircle(double cx, double cy, double r) {
    // The factor is 4/3 * (sqrt(2) - 1), the usual control-point distance for a quarter circle
    // drawn as one Bezier curve. For r = 100 it gives 55.23, and the curve strays from the true
    // circle by about 0.03.
    const double k = 0.5522847498307936 * r;
    MoveTo(cx + r, cy);
    CurveTo(cx + r, cy + k, cx + k, cy + r, cx, cy + r);
    CurveTo(cx - k, cy + r, cx - r, cy + k, cx - r, cy);
    CurveTo(cx - r, cy - k, cx - k, cy - r, cx, cy - r);
    CurveTo(cx + k, cy - r, cx + r, cy - k, cx + r, cy);
    return true;
}

} // namespace PDF
