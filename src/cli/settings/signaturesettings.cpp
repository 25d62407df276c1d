/*
 * Fills signature settings from a PDF signature field and derives a short text that describes the
 * signer's certificate. The constructor reads the field's own entries first, then its widget's
 * rectangle and page, and goes on to the value dictionary only when the field is signed. Entries
 * that are missing or of the wrong type are mostly passed over, so an incomplete field still gives
 * a usable object.
 */
#include "cli/settings/signaturesettings.h"

#include <cstring>

#include "pdf/document/document.h"
#include "pdf/document/page.h"
#include "pdf/document/sigvalue.h"
#include "pdf/objects/textstring.h"
#include "pdf/objects/utilities.h"

namespace {

// The length comes from the text object rather than from a terminator; null and non-string objects
// give an empty text.
std::u16string TextOf(const PDF::CObjectPtr& p) {
    if (p.IsNull() || !p->IsString())
        return std::u16string();
    PDF::CTextString text(p->GetStringValue());
    const unsigned short* sz = text.GetUnicode();
    const int n = text.GetUnicodeLength();
    return sz != nullptr && n > 0 ? std::u16string(reinterpret_cast<const char16_t*>(sz), static_cast<size_t>(n))
                                  : std::u16string();
}

std::string NameOfEntry(const PDF::CObjectPtr& p) {
    return !p.IsNull() && p->IsName() && p->GetName() != nullptr ? std::string(p->GetName()) : std::string();
}

} // namespace

CSignatureSettings::CSignatureSettings(PDF::CDocument* pDocument, PDF::CObject* pField) {
    if (pField == nullptr || !pField->IsDictionary())
        return;
    PDF::CObjectPtr field(pField);
    m_nObjNumber = pField->IsIndirect() ? pField->GetObjNumber() : 0;
    m_fieldName = TextOf(field["T"]);
    PDF::CObjectPtr pRect = field["Rect"];
    PDF::CObjectPtr pWidget = field;
    // A field without its own "Rect" keeps its widgets in "Kids"; only the first one supplies
    // rectangle and page.
    if (pRect.IsNull()) {
        PDF::CObjectPtr pKids = field["Kids"];
        if (!pKids.IsNull() && pKids->IsArray() && pKids->GetSize() > 0)
            pWidget = pKids[0];
        pRect = pWidget["Rect"];
    }
    if (!pRect.IsNull() && pRect->IsArray())
        m_rect = PDF::ReadRect(pRect.Get());
    PDF::CObjectPtr pPage = pWidget["P"];
    if (pDocument != nullptr && !pPage.IsNull() && pDocument->GetPageTree() != nullptr) {
        const int n = pDocument->GetPageTree()->GetIndexOf(pPage);
        // Only a positive index counts as found; otherwise the page member keeps its initial
        // value.
        if (n > 0)
            m_nPage = n;
    }
    PDF::CObjectPtr pV = field["V"];
    m_bSigned = !pV.IsNull() && pV->IsDictionary();
    if (!m_bSigned)
        return;
    m_signingTime = PDF::ReadDate(pV["M"].Get());
    // The value's own date wins; the field's "M" is only a fallback.
    if (!m_signingTime.IsSet())
        m_signingTime = PDF::ReadDate(field["M"].Get());
    m_filter = NameOfEntry(pV["Filter"]);
    m_subFilter = NameOfEntry(pV["SubFilter"]);
    m_name = TextOf(pV["Name"]);
    m_location = TextOf(pV["Location"]);
    m_reason = TextOf(pV["Reason"]);
    m_contactInfo = TextOf(pV["ContactInfo"]);
    PDF::CObjectPtr pRefs = pV["Reference"];
    if (PDF::IsName(pV["Type"].Get(), "DocTimeStamp"))
        m_nType = eDocTimeStamp;
    else {
        m_nType = eSignature;
        const int n = !pRefs.IsNull() && pRefs->IsArray() ? pRefs->GetSize() : 0;
        // The first reference that is not FieldMDP decides the type: FieldMDP followed by DocMDP
        // gives eDocMDP, while FieldMDP alone leaves eSignature.
        for (int i = 0; i < n; ++i) {
            PDF::CObjectPtr pMethod = pRefs[i]["TransformMethod"];
            if (PDF::IsName(pMethod.Get(), "FieldMDP"))
                continue;
            if (PDF::IsName(pMethod.Get(), "DocMDP")) {
                m_nType = eDocMDP;
                PDF::CObjectPtr pP = pRefs[i]["TransformParams"]["P"];
                m_nDocMDPPermissions = !pP.IsNull() && pP->IsInteger() ? static_cast<int>(pP->GetIntegerValue()) : 0;
            } else
                m_nType = PDF::IsName(pMethod.Get(), "UR") ? eUR : eOther;
            break;
        }
    }
    PDF::CObjectPtr pRange = pV["ByteRange"];
    if (!pRange.IsNull() && pRange->IsArray())
        for (int i = 0, n = pRange->GetSize(); i < n && i < 64; ++i) {
            PDF::CObjectPtr e = pRange[i];
            // A non-numeric entry becomes 0 instead of being dropped, so later offsets and lengths
            // keep their positions.
            m_byteRange.push_back(!e.IsNull() && (e->IsInteger() || e->IsReal()) ? e->GetIntegerValue() : 0);
        }
    // The end of the second range: [0 840 960 240] gives 960 + 240 = 1200.
    if (m_byteRange.size() >= 4)
        m_nRevision = m_byteRange[2] + m_byteRange[3];
    PDF::CObjectPtr pContents = pV["Contents"];
    if (!pContents.IsNull() && pContents->IsString()) {
        const PDF::CString& bytes = pContents->GetStringValue();
        const unsigned char* p = reinterpret_cast<const unsigned char*>(bytes.GetData());
        if (p != nullptr)
            m_value.assign(p, p + bytes.GetLength());
    }
}

// Takes the first non-empty of name, e-mail and issuer; the serial number is added only to an
// issuer.
bool CSignatureSettings::GetCertificateDescription(std::u16string& text, size_t nMaxUnits) const {
    text.clear();
    if (!m_name.empty())
        text = m_name;
    else if (!m_email.empty())
        text = m_email;
    else if (!m_issuer.empty()) {
        text = m_issuer;
        if (!m_serialNumber.empty())
            text += u", " + m_serialNumber;
    }
    // The limit covers the joined text: "CN=A, 12" with a limit of 4 becomes "CN=A". A limit of 0
    // empties it and returns false.
    if (text.size() > nMaxUnits)
        text.resize(nMaxUnits);
    return !text.empty();
}
