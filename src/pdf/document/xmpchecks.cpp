/*
 * Checks XMP metadata in two ways: the pdfaid properties against required values, and document
 * information entries against their XMP counterparts. Each check returns true when the metadata
 * passes; otherwise it builds an error, adds the values for its message, reports it to the context
 * and returns false. The pdfaid checks take the property's text, where null means that the
 * property is missing. The table of pairs supplies the key, namespace, property and comparison
 * kind that CheckInfoEntrySynchronized works with.
 */
#include "pdf/document/xmpchecks.h"

#include "base/date.h"
#include "base/error.h"
#include "base/messagecodes.h"
#include "base/string.h"
#include "pdf/objects/textstring.h"

namespace PDF {

// The last number of a row is the kind that selects how the property is read: 0 for plain text, 1
// for a language alternative, 2 for a date, 3 for a list. CreationDate, for instance, is compared
// with CreateDate as a date.
const SInfoXmpPair kInfoXmpPairs[8] = {{"Title", XMP::CMeta::eNsDublinCore, u"title", 1},
                                       {"Author", XMP::CMeta::eNsDublinCore, u"creator", 3},
                                       {"Subject", XMP::CMeta::eNsDublinCore, u"description", 1},
                                       {"Creator", XMP::CMeta::eNsXmpBasic, u"CreatorTool", 0},
                                       {"CreationDate", XMP::CMeta::eNsXmpBasic, u"CreateDate", 2},
                                       {"ModDate", XMP::CMeta::eNsXmpBasic, u"ModifyDate", 2},
                                       {"Keywords", XMP::CMeta::eNsPdf, u"Keywords", 0},
                                       {"Producer", XMP::CMeta::eNsPdf, u"Producer", 0}};

namespace {

using U16String = BSE::CBasicString<unsigned short>;

// char16_t and unsigned short are distinct types, so literals need this cast before they can be
// passed as the library's 16-bit strings.
const unsigned short* W(const char16_t* s) {
    return reinterpret_cast<const unsigned short*>(s);
}

// Null equals only null, not an empty string. The loop stops at the first difference or at the end
// of a, so "1" and "1b" differ where the terminator meets the "b".
bool Equal(const unsigned short* a, const unsigned short* b) {
    if (a == nullptr || b == nullptr)
        return a == b;
    while (*a != 0 && *a == *b) {
        ++a;
        ++b;
    }
    return *a == *b;
}

BSE::CError* PdfaidError(uint32_t nCode, const char16_t* szName) {
    auto* pError = new BSE::CError(nCode);
    pError->Add("prefix", W(u"pdfaid"));
    pError->Add("propname", W(szName));
    return pError;
}

// A missing property and a wrong value give different codes. An empty string counts as present,
// and with a null szRequired no present value passes.
bool CheckValue(BSE::IErrorContext* pContext, const unsigned short* szValue, const unsigned short* szRequired,
                const char16_t* szName) {
    if (szValue == nullptr) {
        BSE::ReportError(pContext, PdfaidError(MSG::kRequiredXMPPropertyIsMissing, szName));
        return false;
    }
    if (Equal(szValue, szRequired))
        return true;
    BSE::CError* pError = PdfaidError(MSG::kXMPPropertyHasTheInvalidValueRequiredIs_8341052E, szName);
    pError->Add("invval", szValue);
    pError->Add("reqval", szRequired != nullptr ? szRequired : W(u""));
    BSE::ReportError(pContext, pError);
    return false;
}

// Null is the only value that passes; even an empty property is reported, with an empty required
// value.
bool CheckAbsent(BSE::IErrorContext* pContext, const unsigned short* szValue, uint32_t nCode,
                 const char16_t* szName) {
    if (szValue == nullptr)
        return true;
    BSE::CError* pError = PdfaidError(nCode, szName);
    pError->Add("invval", szValue);
    pError->Add("reqval", W(u""));
    BSE::ReportError(pContext, pError);
    return false;
}

} // namespace

bool CheckPdfaidPart(BSE::IErrorContext* pContext, const unsigned short* szValue,
                     const unsigned short* szRequired) {
    return CheckValue(pContext, szValue, szRequired, u"part");
}

// pAllowed is a list ended by a null pointer. The text of allowed values grows while the list is
// searched, so it is complete once nothing has matched: with "A" and "B" allowed, the value "C" is
// reported with "A or B". A null list rejects every present value.
bool CheckPdfaidConformance(BSE::IErrorContext* pContext, const unsigned short* szValue,
                            const unsigned short* const* pAllowed) {
    if (szValue == nullptr) {
        BSE::ReportError(pContext, PdfaidError(MSG::kRequiredXMPPropertyIsMissing, u"conformance"));
        return false;
    }
    U16String required;
    for (int i = 0; pAllowed != nullptr && pAllowed[i] != nullptr; ++i) {
        if (Equal(szValue, pAllowed[i]))
            return true;
        if (i > 0)
            required.Append(W(u" or "));
        required.Append(pAllowed[i]);
    }
    // Shortens only the text in the message; the comparisons above used the full values.
    if (required.GetLength() > 31)
        required.Resize(31);
    BSE::CError* pError = PdfaidError(MSG::kXMPPropertyHasTheInvalidValueRequiredIs_8341052E, u"conformance");
    pError->Add("invval", szValue);
    pError->Add("reqval", required.GetData() != nullptr ? required.GetData() : W(u""));
    BSE::ReportError(pContext, pError);
    return false;
}

bool CheckPdfaidAmd(BSE::IErrorContext* pContext, const unsigned short* szValue) {
    return CheckAbsent(pContext, szValue, MSG::kXMPPropertyHasTheInvalidValueRequiredIs_8342052E, u"amd");
}

bool CheckPdfaidCorr(BSE::IErrorContext* pContext, const unsigned short* szValue) {
    return CheckAbsent(pContext, szValue, MSG::kXMPPropertyHasTheInvalidValueRequiredIs_8341052E, u"corr");
}

bool CheckInfoEntrySynchronized(BSE::IErrorContext* pContext, CObject* pInfo, const char* szKey,
                                XMP::CMeta* pMeta, XML::CUri* pNamespace, const unsigned short* szProperty,
                                int nKind, bool bSingleItem, bool bPDFA1, bool bCompareDateFields) {
    XMP::CNode* pNode = pMeta != nullptr ? pMeta->GetProperty(pNamespace, szProperty) : nullptr;
    CObjectPtr pValue = pInfo != nullptr ? pInfo->operator[](szKey) : CObjectPtr();
    // Without a string in the information dictionary there is nothing to synchronize, whatever the
    // XMP holds.
    if (pValue.IsNull() || !pValue->IsString())
        return true;
    // Returns false so that a failing branch can report and return in one statement.
    auto report = [&](uint32_t nCode) {
        auto* pError = new BSE::CError(nCode);
        const unsigned short* szPrefix = pMeta != nullptr ? pMeta->GetPrefix(pNamespace) : nullptr;
        pError->Add("prefix", szPrefix != nullptr ? szPrefix : W(u""));
        pError->Add("propname", szProperty != nullptr ? szProperty : W(u""));
        pError->Add("infoentry", szKey);
        BSE::ReportError(pContext, pError);
        return false;
    };
    // A missing property is reported as required under bPDFA1 and as recommended otherwise; both
    // make the check fail.
    if (pNode == nullptr)
        return report(bPDFA1 ? MSG::kRequiredXMPPropertyForTheDocument : MSG::kRecommendedXMPPropertyForTheDocument);
    const unsigned short* szXmp = nullptr;
    switch (nKind) {
    case 0:
    case 2:
        szXmp = pNode->GetValue();
        break;
    case 1:
        szXmp = pNode->GetKind() == XMP::eKindAlt ? pNode->AsArray()->GetLanguageValue(W(u"x-default"))
                                                  : pNode->GetValue();
        break;
    case 3:
        // Only the first item is compared. With bSingleItem a list of two leaves szXmp null, which
        // counts as a mismatch below.
        if (pNode->IsArray()) {
            XMP::CArray* pArray = pNode->AsArray();
            if (pArray->GetCount() > 0 && (!bSingleItem || pArray->GetCount() == 1) &&
                pArray->GetAt(0) != nullptr)
                szXmp = pArray->GetAt(0)->GetValue();
        } else {
            szXmp = pNode->GetValue();
        }
        break;
    default:
        break;
    }
    // 0 means synchronized, 1 a real difference, 2 dates that agree in time but not in the fields
    // of their masks.
    int nDegree = 0;
    if (szXmp == nullptr) {
        nDegree = 1;
    } else {
        CTextString infoText(pValue->GetStringValue());
        // An empty or unconvertible entry is compared as empty text. infoText has to live as long
        // as szInfo, which may point into it.
        const unsigned short* szInfo = pValue->GetLength() > 0 ? infoText.GetUnicode() : W(u"");
        if (szInfo == nullptr)
            szInfo = W(u"");
        // The two date notations differ as text, so the parsed times are compared. The 0x180 bits
        // of the masks must agree in any case, the rest of 0x1FF only with bCompareDateFields.
        // Masks 0x1FF and 0x1BF agree in 0x180 but differ in 0x40, which gives degree 2.
        if (nKind == 2) {
            BSE::CDate infoDate;
            BSE::CDate xmpDate;
            infoDate.Parse(szInfo, BSE::CDate::eKindPdf);
            xmpDate.Parse(szXmp, BSE::CDate::eKindXmp);
            if (infoDate.GetTime() != xmpDate.GetTime())
                nDegree = 1;
            else if ((infoDate.GetMask() & 0x180) != (xmpDate.GetMask() & 0x180))
                nDegree = 1;
            else if (bCompareDateFields && (infoDate.GetMask() & 0x1FF) != (xmpDate.GetMask() & 0x1FF))
                nDegree = 2;
        } else if (!Equal(szInfo, szXmp)) {
            nDegree = 1;
        }
    }
    if (nDegree == 0)
        return true;
    // The degree changes only the code, and only under bPDFA1; the result is false for both
    // degrees.
    return report(bPDFA1 ? (nDegree == 1 ? MSG::kXMPPropertyIsNotSynchronizedWithTheDocumentInformationEntry_8341053E : MSG::kXMPPropertyIsNotSynchronizedWithTheDocumentInformationEntry_8342053E) : MSG::kXMPPropertyIsNotSynchronizedWithTheDocumentInformationEntry_0341053E);
}

} // namespace PDF
