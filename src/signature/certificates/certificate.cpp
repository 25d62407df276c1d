/*
 * Gives access to the fields of an X.509 certificate that is held both as DER bytes and as a
 * decoded value tree. The constructors set up both forms from whichever one they are given. Most
 * getters find their field by its distance from the serial number, while six known extensions are
 * decoded together on first need. Names, URLs and the fingerprint are worked out on demand and
 * kept in members, so getters can change the object, and the returned texts point into it. A
 * failed decode leaves the tree null, and the helpers pass that null on.
 */
#include "signature/certificates/certificate.h"

#include <cstring>

#include "base/text.h"
#include "base/trace.h"
#include "signature/asn1/encoder.h"
#include "signature/asn1/hash.h"
#include "signature/asn1/message.h"

namespace SIG {

namespace {

// Passing null through lets callers chain lookups into a tree of unknown shape and test only the
// final result.
CDataValue* ElementAt(const CDataValue* p, int i) { return p != nullptr ? p->GetAt(i) : nullptr; }

// Returns a null pointer for missing or empty input. Attach takes over the reference that
// DecodeMessage returns.
CDataValuePtr DecodeBytes(const unsigned char* pData, std::uint64_t nSize) {
    CDataValuePtr result;
    if (pData == nullptr || nSize == 0)
        return result;
    CMessage message(pData, nSize);
    result.Attach(DecodeMessage(message));
    return result;
}

// Whether a UTF-16 text begins with the ASCII prefix (case-sensitive).
bool BeginsWith(const unsigned short* text, const char* prefix) {
    // A text shorter than the prefix stops at its own terminator, which differs from the prefix
    // character, so nothing is read beyond it.
    for (; *prefix != 0; ++prefix, ++text)
        if (*text != static_cast<unsigned char>(*prefix))
            return false;
    return true;
}

std::string LocalText(const unsigned short* text) {
    char buffer[1024];
    BSE::Utf16ToLocal(buffer, sizeof buffer, text);
    // Forces a terminator, so that building the std::string cannot run past the buffer.
    buffer[sizeof buffer - 1] = 0;
    return buffer;
}

} // namespace

bool IsSameText(const unsigned short* a, const unsigned short* b) {
    if (a == nullptr || b == nullptr)
        return a == b;
    // Stops at the first difference or at the end of a. The final comparison then tells the cases
    // apart: "ab" and "abc" stop at 0 against 'c' and differ, while equal texts both stop at 0.
    for (; *a != 0 && *a == *b; ++a, ++b) {
    }
    return *a == *b;
}

std::vector<unsigned char> EncodeToBytes(CDataValue* pValue) {
    std::vector<unsigned char> bytes;
    if (pValue == nullptr)
        return bytes;
    CMessage message;
    // An encoding failure leaves the vector empty, the same result as for null.
    if (EncodeMessage(message, pValue))
        bytes.assign(message.GetData(), message.GetData() + message.GetLength());
    return bytes;
}

bool GetNameAttribute(const CDataValue* pName, const char* szOID, BSE::CBasicString<unsigned short>& text) {
    if (pName == nullptr)
        return false;
    // A Name is a sequence of RDNs, each a set of attributes, and each attribute is a pair of type
    // and value.
    for (int i = 0; i < pName->GetCount(); ++i) {
        const CDataValue* pRDN = pName->GetAt(i);
        for (int j = 0; pRDN != nullptr && j < pRDN->GetCount(); ++j) {
            const CDataValue* pAttribute = pRDN->GetAt(j);
            const CDataValue* pType = ElementAt(pAttribute, 0);
            if (pType != nullptr && pType->IsEqual(szOID)) {
                const CDataValue* pValue = ElementAt(pAttribute, 1);
                // The first attribute of the type decides. If its text cannot be read, the result
                // is false and later attributes of the same type are not tried.
                return pValue != nullptr && pValue->GetText(text);
            }
        }
    }
    return false;
}

void GetDisplayName(const CDataValue* pName, BSE::CBasicString<unsigned short>& text) {
    static const char* const kOrder[] = {"2.5.4.3", "2.5.4.11", "2.5.4.10", "1.2.840.113549.1.9.1"};
    for (const char* szOID : kOrder) {
        // Cleared before each attempt, so that no text from the caller or from a failed attempt
        // remains.
        text = static_cast<const unsigned short*>(nullptr);
        if (GetNameAttribute(pName, szOID, text))
            return;
    }
    text = static_cast<const unsigned short*>(nullptr);
}

bool CCertificate::IsValidAtTime(const CDataValue* pTime) {
    BSE::CDate date;
    if (pTime == nullptr)
        date.SetUTCTime(nullptr, BSE::CDate::eAll);
    else if (!pTime->GetTime(date))
        return false;
    return IsValidAt(date);
}

CEmbeddedCertificate::CEmbeddedCertificate(CDataValue* pValue) {
    if (pValue == nullptr)
        return;
    // A value that still holds undecoded bytes keeps them as the encoding, so the fingerprint
    // covers the bytes exactly as received. Any other tree has to be encoded first.
    if (dynamic_cast<CEncodedValue*>(pValue) != nullptr) {
        m_pEncoded = pValue;
        m_pValue = DecodeBytes(pValue->GetData(), pValue->GetSize());
    } else {
        m_pValue = pValue;
        std::vector<unsigned char> bytes = EncodeToBytes(pValue);
        m_pEncoded = new CEncodedValue(bytes.data(), bytes.size());
    }
}

CEmbeddedCertificate::CEmbeddedCertificate(const void* pData, std::uint64_t nSize) {
    // The bytes are kept even if decoding fails. GetEncoded and GetFingerprint then still work,
    // while IsValid returns false.
    m_pEncoded = new CEncodedValue(pData, nSize);
    m_pValue = DecodeBytes(m_pEncoded->GetData(), m_pEncoded->GetSize());
}

CDataValue* CEmbeddedCertificate::GetTBS() const { return ElementAt(m_pValue.Get(), 0); }

// The optional version element may precede the serial number, so fixed indexes would shift.
// Counting from the first INTEGER (tag 2) avoids that: 0 is the serial number, 1 the signature
// algorithm, 2 the issuer, 3 the validity, 4 the subject and 5 the public key info.
CDataValue* CEmbeddedCertificate::GetAfterSerial(int nOffset) const {
    CDataValue* pTBS = GetTBS();
    if (pTBS == nullptr)
        return nullptr;
    const int nSerial = pTBS->FindTag(2);
    return nSerial < 0 ? nullptr : pTBS->GetAt(nSerial + nOffset);
}

CDataValue* CEmbeddedCertificate::GetExtensions() const {
    CDataValue* pTBS = GetTBS();
    if (pTBS == nullptr)
        return nullptr;
    // The extensions sit in an explicit [3] wrapper, whose first child is the actual list.
    // Certificates without extensions have no such element and give null.
    const int n = pTBS->FindTag(3);
    return n < 0 ? nullptr : ElementAt(pTBS->GetAt(n), 0);
}

// An empty text doubles as the "not yet read" mark, so a certificate without a usable issuer name
// is searched again on each call. The pointer refers to the member string.
const unsigned short* CEmbeddedCertificate::GetIssuerName() {
    if (m_issuerName.IsEmpty())
        GetDisplayName(GetAfterSerial(2), m_issuerName);
    return m_issuerName.GetData();
}

const unsigned short* CEmbeddedCertificate::GetSubjectName() {
    if (m_subjectName.IsEmpty())
        GetDisplayName(GetAfterSerial(4), m_subjectName);
    return m_subjectName.GetData();
}

// Looks only at the e-mail attribute in the subject name. Unlike the two name getters, it returns
// null when there is no text.
const unsigned short* CEmbeddedCertificate::GetEmailAddress() {
    if (m_email.IsEmpty())
        GetNameAttribute(GetAfterSerial(4), "1.2.840.113549.1.9.1", m_email);
    return m_email.IsEmpty() ? nullptr : m_email.GetData();
}

CDataValuePtr CEmbeddedCertificate::GetEncoded() { return m_pEncoded; }
CDataValuePtr CEmbeddedCertificate::GetSerialNumber() { return GetAfterSerial(0); }
CDataValuePtr CEmbeddedCertificate::GetSignatureAlgorithm() { return GetAfterSerial(1); }
CDataValuePtr CEmbeddedCertificate::GetIssuer() { return GetAfterSerial(2); }
CDataValuePtr CEmbeddedCertificate::GetSubject() { return GetAfterSerial(4); }
CDataValuePtr CEmbeddedCertificate::GetSubjectPublicKeyInfo() { return GetAfterSerial(5); }

// Runs once per certificate and must precede any use of the extension members. An extension that
// is absent leaves its member null.
void CEmbeddedCertificate::ParseExtensions() {
    if (m_bExtensionsParsed)
        return;
    // Pairs each extension OID with the member that receives its decoded content. Serving another
    // extension takes a new member and a row here.
    static const struct {
        const char* m_szOID;
        CDataValuePtr CEmbeddedCertificate::*m_pField;
    } kServed[] = {{"2.5.29.35", &CEmbeddedCertificate::m_pAuthorityKeyIdentifier},
                   {"2.5.29.14", &CEmbeddedCertificate::m_pSubjectKeyIdentifier},
                   {"2.5.29.15", &CEmbeddedCertificate::m_pKeyUsage},
                   {"2.5.29.37", &CEmbeddedCertificate::m_pExtendedKeyUsage},
                   {"2.5.29.31", &CEmbeddedCertificate::m_pCRLDistributionPoints},
                   {"1.3.6.1.5.5.7.1.1", &CEmbeddedCertificate::m_pAuthorityInformationAccess}};
    const CDataValue* pExtensions = GetExtensions();
    for (int i = 0; pExtensions != nullptr && i < pExtensions->GetCount(); ++i) {
        const CDataValue* pExtension = pExtensions->GetAt(i);
        const CDataValue* pOID = ElementAt(pExtension, 0);
        unsigned short szOID[128];
        if (pOID == nullptr || pOID->GetText(szOID, 128) <= 0)
            continue;
        const CDataValue* pValue = ElementAt(pExtension, 1);
        // An extension is an OID, an optional critical flag and the value. If element 1 is the
        // BOOLEAN (tag 1), the value is element 2.
        if (pValue != nullptr && pValue->GetTag() == 1)
            pValue = ElementAt(pExtension, 2);
        if (pValue == nullptr)
            continue;
        for (const auto& served : kServed)
            if (pOID->IsEqual(served.m_szOID))
                this->*served.m_pField = DecodeBytes(pValue->GetData(), pValue->GetSize());
    }
    m_bExtensionsParsed = true;
}

CDataValuePtr CEmbeddedCertificate::GetSubjectKeyIdentifier() {
    ParseExtensions();
    return m_pSubjectKeyIdentifier;
}
CDataValuePtr CEmbeddedCertificate::GetAuthorityKeyIdentifier() {
    ParseExtensions();
    return m_pAuthorityKeyIdentifier;
}
CDataValuePtr CEmbeddedCertificate::GetKeyUsage() {
    ParseExtensions();
    return m_pKeyUsage;
}
CDataValuePtr CEmbeddedCertificate::GetExtendedKeyUsage() {
    ParseExtensions();
    return m_pExtendedKeyUsage;
}

// Reads the tree directly and returns the still encoded value, unlike the getters above, which
// return decoded content. If an OID occurs twice, the first one is returned.
CDataValuePtr CEmbeddedCertificate::GetExtension(const char* szOID) {
    const CDataValue* pExtensions = GetExtensions();
    for (int i = 0; pExtensions != nullptr && i < pExtensions->GetCount(); ++i) {
        const CDataValue* pExtension = pExtensions->GetAt(i);
        const CDataValue* pOID = ElementAt(pExtension, 0);
        if (pOID == nullptr || !pOID->IsEqual(szOID))
            continue;
        CDataValue* pValue = ElementAt(pExtension, 1);
        if (pValue != nullptr && pValue->GetTag() == 1)
            pValue = ElementAt(pExtension, 2);
        return pValue;
    }
    return nullptr;
}

const unsigned short* CEmbeddedCertificate::GetCRLURL() {
    if (!m_crlURL.IsEmpty())
        return m_crlURL.GetData();
    ParseExtensions();
    const CDataValue* pPoints = m_pCRLDistributionPoints.Get();
    for (int i = 0; pPoints != nullptr && i < pPoints->GetCount(); ++i) {
        const CDataValue* pPoint = pPoints->GetAt(i);
        // Follows distributionPoint [0] and then fullName [0] down to the general names. A point
        // that lacks either is skipped, because a negative index leads to null.
        const int nName = pPoint != nullptr ? pPoint->FindTag(0) : -1;
        const CDataValue* pName = nName >= 0 ? pPoint->GetAt(nName) : nullptr;
        const int nFull = pName != nullptr ? pName->FindTag(0) : -1;
        const CDataValue* pFull = nFull >= 0 ? pName->GetAt(nFull) : nullptr;
        for (int j = 0; pFull != nullptr && j < pFull->GetCount(); ++j) {
            const CDataValue* pGeneral = pFull->GetAt(j);
            // Tag 6 is the URI form of a general name; other forms, such as directory names, are
            // passed over.
            if (pGeneral == nullptr || pGeneral->GetTag() != 6 || !pGeneral->GetText(m_crlURL))
                continue;
            if (BSE::CTracer::IsEnabled())
                BSE_TRACE("D", "Certificate", "CRL URL: %s", LocalText(m_crlURL.GetData()).c_str());
            // An http or https address ends the search at once. A URI with another scheme stays in
            // m_crlURL as a fallback while the search goes on, and later calls return it from
            // there.
            if (BeginsWith(m_crlURL.GetData(), "http:") || BeginsWith(m_crlURL.GetData(), "https:"))
                return m_crlURL.GetData();
        }
    }
    return m_crlURL.IsEmpty() ? nullptr : m_crlURL.GetData();
}

const unsigned short* CEmbeddedCertificate::GetOCSPResponderURL() {
    if (!m_ocspURL.IsEmpty())
        return m_ocspURL.GetData();
    ParseExtensions();
    const CDataValue* pAccess = m_pAuthorityInformationAccess.Get();
    for (int i = 0; pAccess != nullptr && i < pAccess->GetCount(); ++i) {
        const CDataValue* pDescription = pAccess->GetAt(i);
        const CDataValue* pMethod = ElementAt(pDescription, 0);
        const CDataValue* pLocation = ElementAt(pDescription, 1);
        // Only entries whose access method is OCSP count; others, such as the CA issuers method,
        // are skipped.
        if (pMethod == nullptr || !pMethod->IsEqual("1.3.6.1.5.5.7.48.1") || pLocation == nullptr)
            continue;
        pLocation->GetText(m_ocspURL);
        if (BSE::CTracer::IsEnabled())
            BSE_TRACE("D", "Certificate", "OCSP URL: %s", LocalText(m_ocspURL.GetData()).c_str());
        // The first OCSP entry is final, even if its location gave no text.
        break;
    }
    return m_ocspURL.IsEmpty() ? nullptr : m_ocspURL.GetData();
}

CDataValuePtr CEmbeddedCertificate::GetFingerprint() {
    // Hashes the stored encoding, not the tree. The digest is computed once, which fits because
    // the encoding is set only in the constructors.
    if (m_pFingerprint.IsNull() && !m_pEncoded.IsNull()) {
        CHashPtr pHash(new CSHA1Hash());
        pHash->Update(m_pEncoded->GetData(), static_cast<std::size_t>(m_pEncoded->GetSize()));
        m_pFingerprint = pHash->GetValue();
    }
    return m_pFingerprint;
}

bool CEmbeddedCertificate::GetNotBefore(BSE::CDate& date) {
    // Element 0 of the validity pair is the start and element 1 the end. False means that the
    // field is missing or its time cannot be read.
    const CDataValue* pTime = ElementAt(GetAfterSerial(3), 0);
    return pTime != nullptr && pTime->GetTime(date);
}

bool CEmbeddedCertificate::GetNotAfter(BSE::CDate& date) {
    const CDataValue* pTime = ElementAt(GetAfterSerial(3), 1);
    return pTime != nullptr && pTime->GetTime(date);
}

bool CEmbeddedCertificate::IsValidAt(const BSE::CDate& date) {
    BSE::CDate notBefore;
    BSE::CDate notAfter;
    // Without two readable bounds the certificate counts as not valid at any time.
    if (!GetNotBefore(notBefore) || !GetNotAfter(notAfter))
        return false;
    const time_t t = date.GetTime();
    return notBefore.GetTime() <= t && t <= notAfter.GetTime();
}

} // namespace SIG
