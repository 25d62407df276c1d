#include "signature/session/cms.h"

#include <cstring>
#include <vector>

#include "base/date.h"
#include "base/text.h"
#include "base/trace.h"
#include "signature/certificates/store.h"
#include "signature/asn1/encoder.h"
#include "signature/asn1/message.h"
#include "signature/session/session.h"

namespace SIG {

const char g_szOID_Data[] = "1.2.840.113549.1.7.1";
const char g_szOID_SignedData[] = "1.2.840.113549.1.7.2";
const char g_szOID_RSAEncryption[] = "1.2.840.113549.1.1.1";
const char g_szOID_ContentType[] = "1.2.840.113549.1.9.3";
const char g_szOID_MessageDigest[] = "1.2.840.113549.1.9.4";
const char g_szOID_SigningTime[] = "1.2.840.113549.1.9.5";
const char g_szOID_RevocationArchival[] = "1.2.840.113583.1.1.8";
const char g_szOID_SigningCertificateV2[] = "1.2.840.113549.1.9.16.2.47";
const char g_szOID_TimeStampToken[] = "1.2.840.113549.1.9.16.2.14";
const char g_szOID_ContentTimeStamp[] = "1.2.840.113549.1.9.16.2.20";

namespace {

CDataValue* CmsAt(const CDataValue* p, int i) { return p != nullptr ? p->GetAt(i) : nullptr; }
bool HasTag(const CDataValue* p, int nTag) { return p != nullptr && p->GetTag() == nTag; }

CDataValuePtr NewSigningTime() {
    BSE::CDate now;
    now.SetUTCTime(nullptr, BSE::CDate::eAll);
    CDataValuePtr pTime(new CStringValue(now));
    return new CAttribute(g_szOID_SigningTime, pTime);
}

CDataValue* LastSignerInfoOf(const CDataValue* pSignedData);

// The index of signerInfos in a signed data: after version, digest algorithms, encapsulated
// content info and the optional [0] certificates and [1] crls.
int SignerInfosIndex(const CDataValue* pSignedData) {
    int n = 3;
    if (HasTag(CmsAt(pSignedData, n), 0))
        ++n;
    if (HasTag(CmsAt(pSignedData, n), 1))
        ++n;
    return n;
}

CDataValue* LastSignerInfoOf(const CDataValue* pSignedData) {
    const CDataValue* pInfos = CmsAt(pSignedData, SignerInfosIndex(pSignedData));
    if (pInfos == nullptr || pInfos->GetCount() == 0)
        return nullptr;
    return pInfos->GetAt(pInfos->GetCount() - 1);
}

// The index in the signer info of an element counted as if signed attributes were present.
int SignerIndex(const CDataValue* pInfo, int nWithAttributes) {
    return HasTag(CmsAt(pInfo, 3), 0) ? nWithAttributes : nWithAttributes - 1;
}

} // namespace

CAlgorithmIdentifier::CAlgorithmIdentifier(const char* szOID, CDataValue* pParameters) {
    CDataValuePtr pOID(new CObjectIdentifier(szOID));
    Add(pOID);
    CDataValuePtr pParams(pParameters != nullptr ? pParameters : new CNullValue());
    Add(pParams);
}

CAttribute::CAttribute(const char* szOID, CDataValue* pValue) {
    CDataValuePtr pOID(new CObjectIdentifier(szOID));
    Add(pOID);
    CDataValuePtr pValues(new CSet());
    pValues->Add(pValue);
    Add(pValues);
}

CContentInfo::CContentInfo(const char* szOID, CDataValue* pContent) {
    CDataValuePtr pOID(new CObjectIdentifier(szOID));
    Add(pOID);
    if (pContent != nullptr) {
        CDataValuePtr pExplicit(new CStructValue(0x80, 0));
        pExplicit->Add(pContent);
        Add(pExplicit);
    }
}

CSignedData::CSignedData(const BSE::CIObjectArray& certificates, int nKind, CDataValue* pCRLs, CDataValue* pOCSPs) {
    CDataValuePtr pVersion(new CIntegerValue(1));
    Add(pVersion);
    CDataValuePtr pDigestAlgorithms(new CSet());
    Add(pDigestAlgorithms);
    CDataValuePtr pEncap(new CContentInfo(g_szOID_Data, nullptr));
    Add(pEncap);
    CDataValuePtr pCertificates(new CSet(0x80, 0));
    for (int i = 0; i < certificates.GetCount(); ++i)
        if (auto* p = dynamic_cast<CCertificate*>(certificates.GetAt(i)))
            if (CDataValuePtr pEncoded = p->GetEncoded())
                pCertificates->Add(pEncoded);
    if (pCertificates->GetCount() > 0)
        Add(pCertificates);
    CDataValuePtr pSignerInfos(new CSet());
    Add(pSignerInfos);

    auto* pSigner = dynamic_cast<CCertificate*>(certificates.GetAt(0));
    if (pSigner == nullptr)
        return;
    CDataValuePtr pInfo(new CSequence());
    CDataValuePtr pInfoVersion(new CIntegerValue(1));
    pInfo->Add(pInfoVersion);
    CDataValuePtr pSid(new CSequence());
    pSid->Add(pSigner->GetIssuer());
    pSid->Add(pSigner->GetSerialNumber());
    pInfo->Add(pSid);
    CDataValuePtr pDigestPlaceholder(new CNullValue());
    pInfo->Add(pDigestPlaceholder);

    CDataValuePtr pAttributes(new CSet(0x80, 0));
    CDataValuePtr pDataOID(new CObjectIdentifier(g_szOID_Data));
    CDataValuePtr pContentType(new CAttribute(g_szOID_ContentType, pDataOID));
    pAttributes->Add(pContentType);
    CDataValuePtr pNull(new CNullValue());
    CDataValuePtr pDigest(new CAttribute(g_szOID_MessageDigest, pNull));
    pAttributes->Add(pDigest);
    if (nKind != eCMSKindCAdESDetached) {
        pAttributes->Add(NewSigningTime());
        if (pCRLs != nullptr || pOCSPs != nullptr) {
            CDataValuePtr pArchival(new CSequence());
            if (pCRLs != nullptr) {
                CDataValuePtr p(new CStructValue(0x80, 0));
                p->Add(pCRLs);
                pArchival->Add(p);
            }
            if (pOCSPs != nullptr) {
                CDataValuePtr p(new CStructValue(0x80, 1));
                p->Add(pOCSPs);
                pArchival->Add(p);
            }
            CDataValuePtr pAttribute(new CAttribute(g_szOID_RevocationArchival, pArchival));
            pAttributes->Add(pAttribute);
        }
    }
    if (CDataValuePtr pEncoded = pSigner->GetEncoded()) {
        CHashPtr pHash(new CSHA256Hash());
        pHash->Update(pEncoded->GetData(), static_cast<std::size_t>(pEncoded->GetSize()));
        CDataValuePtr pCertID(new CSequence());
        pCertID->Add(pHash->GetValue());
        CDataValuePtr pCerts(new CSequence());
        pCerts->Add(pCertID);
        CDataValuePtr pSigningCertificate(new CSequence());
        pSigningCertificate->Add(pCerts);
        CDataValuePtr pAttribute(new CAttribute(g_szOID_SigningCertificateV2, pSigningCertificate));
        pAttributes->Add(pAttribute);
    }
    pInfo->Add(pAttributes);
    CDataValuePtr pAlgorithm(new CAlgorithmIdentifier(g_szOID_RSAEncryption, nullptr));
    pInfo->Add(pAlgorithm);
    CDataValuePtr pSignature(new CNullValue());
    pInfo->Add(pSignature);
    pSignerInfos->Add(pInfo);
}

CCMS::CCMS(const BSE::CIObjectArray& certificates, int nKind, CDataValue* pCRLs, CDataValue* pOCSPs)
    : CContentInfo(g_szOID_SignedData, CDataValuePtr(new CSignedData(certificates, nKind, pCRLs, pOCSPs))) {}

CDataValue* CCMS::GetSignedData(const CDataValue* pContentInfo) { return CmsAt(CmsAt(pContentInfo, 1), 0); }

int CCMS::Sign(CSession* pSession, CHash* pHash, CKey* pKey, int nPadding) {
    CDataValue* pSignedData = GetSignedData(this);
    CDataValue* pInfo = LastSignerInfoOf(pSignedData);
    if (pSession == nullptr || pHash == nullptr || pInfo == nullptr)
        return -1;
    CDataValue* pAttributes = CmsAt(pInfo, 3);
    if (!HasTag(pAttributes, 0) || pAttributes->GetCount() < 2 || pHash->GetAlgorithm() == nullptr)
        return -1;
    CDataValuePtr pDigestAlgorithm(new CAlgorithmIdentifier(pHash->GetAlgorithm(), nullptr));
    CmsAt(pSignedData, 1)->Add(pDigestAlgorithm);
    pInfo->SetAt(2, pDigestAlgorithm);
    CDataValuePtr pDigestValue = pHash->GetValue();
    if (!pDigestValue)
        return -1;
    CDataValuePtr pDigest(new CAttribute(g_szOID_MessageDigest, pDigestValue));
    pAttributes->SetAt(1, pDigest);
    if (IsAttributeType(CmsAt(pAttributes, 2), g_szOID_SigningTime))
        pAttributes->SetAt(2, NewSigningTime());

    CDataValuePtr pSet(new CSet());
    for (int i = 0; i < pAttributes->GetCount(); ++i)
        pSet->Add(pAttributes->GetAt(i));
    CMessage message;
    if (!EncodeMessage(message, pSet))
        return -1;
    CHashPtr pFresh(pSession->CreateHash(pHash->GetAlgorithm()));
    if (!pFresh)
        return -2;
    pFresh->Update(message.GetData(), static_cast<std::size_t>(message.GetLength()));
    CDataValuePtr pSignatureValue;
    CDataValuePtr pSignatureAlgorithm;
    const int nResult = pSession->SignHash(pFresh, pKey, nPadding, pSignatureValue, pSignatureAlgorithm);
    if (nResult == 0) {
        if (!pSignatureValue || !pSignatureAlgorithm)
            return -1;
        pInfo->SetAt(4, pSignatureAlgorithm);
        pInfo->SetAt(5, pSignatureValue);
    }
    return nResult;
}

bool CCMS::SetTimeStampToken(CDataValue* pToken) {
    CDataValue* pSignedData = GetSignedData(this);
    if (pSignedData == nullptr)
        return false;
    CDataValue* pInfos = CmsAt(pSignedData, SignerInfosIndex(pSignedData));
    CDataValue* pInfo = LastSignerInfoOf(pSignedData);
    if (pInfo == nullptr)
        return true;
    const int nUnsigned = pInfo->FindTag(1);
    if (pToken == nullptr) {
        if (nUnsigned < 0)
            return true;
        // Unsigned attributes may not be empty: the element goes.
        CDataValuePtr pCopy(new CSequence());
        for (int i = 0; i < pInfo->GetCount(); ++i)
            if (i != nUnsigned)
                pCopy->Add(pInfo->GetAt(i));
        pInfos->SetAt(pInfos->GetCount() - 1, pCopy);
        return true;
    }
    CDataValuePtr pUnsigned(new CSet(0x80, 1));
    CDataValuePtr pAttribute(new CAttribute(g_szOID_TimeStampToken, pToken));
    pUnsigned->Add(pAttribute);
    if (nUnsigned < 0)
        pInfo->Add(pUnsigned);
    else
        pInfo->SetAt(nUnsigned, pUnsigned);
    return true;
}

CDataValuePtr GetCertificates(const CDataValue* pSignedData) {
    CDataValue* p = CmsAt(pSignedData, 3);
    return HasTag(p, 0) ? p : nullptr;
}

CDataValuePtr GetCRLs(const CDataValue* pSignedData) {
    CDataValue* p = CmsAt(pSignedData, 3);
    if (HasTag(p, 0))
        p = CmsAt(pSignedData, 4);
    return HasTag(p, 1) ? p : nullptr;
}

CDataValuePtr GetSignerInfos(const CDataValue* pSignedData) {
    return pSignedData != nullptr ? CmsAt(pSignedData, SignerInfosIndex(pSignedData)) : nullptr;
}

CDataValuePtr GetLastSignerInfo(const CDataValue* pSignedData) { return LastSignerInfoOf(pSignedData); }
CDataValuePtr GetSignerIdentifier(const CDataValue* pSignedData) { return CmsAt(LastSignerInfoOf(pSignedData), 1); }
CDataValuePtr GetSignerDigestAlgorithm(const CDataValue* pSignedData) {
    return CmsAt(LastSignerInfoOf(pSignedData), 2);
}

CDataValuePtr GetSignedAttributes(const CDataValue* pSignedData) {
    CDataValue* p = CmsAt(LastSignerInfoOf(pSignedData), 3);
    return HasTag(p, 0) ? p : nullptr;
}

CDataValuePtr GetSignerSignatureAlgorithm(const CDataValue* pSignedData) {
    const CDataValue* pInfo = LastSignerInfoOf(pSignedData);
    return CmsAt(pInfo, SignerIndex(pInfo, 4));
}

CDataValuePtr GetSignatureValue(const CDataValue* pSignedData) {
    const CDataValue* pInfo = LastSignerInfoOf(pSignedData);
    return CmsAt(pInfo, SignerIndex(pInfo, 5));
}

CDataValuePtr GetUnsignedAttributes(const CDataValue* pSignedData) {
    const CDataValue* pInfo = LastSignerInfoOf(pSignedData);
    CDataValue* p = CmsAt(pInfo, SignerIndex(pInfo, 6));
    return HasTag(p, 1) ? p : nullptr;
}

CDataValuePtr FindSignedAttribute(const CDataValue* pSignedData, const char* szOID) {
    CDataValuePtr pAttributes = GetSignedAttributes(pSignedData);
    for (int i = 0; pAttributes && i < pAttributes->GetCount(); ++i)
        if (IsAttributeType(pAttributes->GetAt(i), szOID))
            return CmsAt(CmsAt(pAttributes->GetAt(i), 1), 0);
    return nullptr;
}

CDataValuePtr FindUnsignedAttribute(const CDataValue* pSignedData, const char* szOID) {
    CDataValuePtr pAttributes = GetUnsignedAttributes(pSignedData);
    for (int i = 0; pAttributes && i < pAttributes->GetCount(); ++i)
        if (IsAttributeType(pAttributes->GetAt(i), szOID))
            return CmsAt(pAttributes->GetAt(i), 1);
    return nullptr;
}

CDataValuePtr GetTimeStampToken(const CDataValue* pSignedData) {
    CDataValuePtr pValues = FindUnsignedAttribute(pSignedData, g_szOID_TimeStampToken);
    return CmsAt(pValues, 0);
}

CDataValuePtr GetEncapsulatedContentInfo(const CDataValue* pSignedData) { return CmsAt(pSignedData, 2); }

int GetVersion(const CDataValue* pSignedData) {
    const CDataValue* p = CmsAt(pSignedData, 0);
    return p != nullptr ? p->GetIntValue() : 0;
}

namespace {

// The bytes a signer identifier is compared by: the DER encoding of an issuer-and-serial
// identifier, or the key identifier of a [0] (explicit or the implicit primitive form).
std::vector<unsigned char> SignerIdentifierBytes(const CDataValue* pSid) {
    if (pSid == nullptr)
        return {};
    if (pSid->GetTag() != 0)
        return EncodeToBytes(const_cast<CDataValue*>(pSid));
    const CDataValue* pKeyId = pSid->GetCount() > 0 ? pSid->GetAt(0) : pSid;
    if (pKeyId == nullptr || pKeyId->GetData() == nullptr || pKeyId->GetSize() == 0)
        return {};
    return std::vector<unsigned char>(pKeyId->GetData(), pKeyId->GetData() + pKeyId->GetSize());
}

bool IdentifiesCertificate(bool bKeyId, const std::vector<unsigned char>& identifier, CCertificate* pCertificate) {
    if (bKeyId) {
        CDataValuePtr pSKI = pCertificate->GetSubjectKeyIdentifier();
        return pSKI && pSKI->GetSize() == identifier.size() &&
               std::memcmp(pSKI->GetData(), identifier.data(), identifier.size()) == 0;
    }
    CDataValuePtr pPair(new CSequence());
    pPair->Add(pCertificate->GetIssuer());
    pPair->Add(pCertificate->GetSerialNumber());
    return pPair->GetCount() == 2 && EncodeToBytes(pPair) == identifier;
}

bool SameContent(const CDataValue* p, const CDataValue* q) {
    return p != nullptr && q != nullptr && p->GetSize() == q->GetSize() && p->GetSize() > 0 &&
           std::memcmp(p->GetData(), q->GetData(), static_cast<std::size_t>(p->GetSize())) == 0;
}

// 1 the certificate is the one the signing-certificate attribute names, 0 it is not, -1 the
// attribute's hash algorithm cannot be made (the search ends).
int MatchesSigningCertificate(CEmbeddedStore* pStore, CSession* pSession, const CDataValue* pAttribute,
                              CCertificate* pCertificate) {
    const char* szStore = pStore->GetName();
    const CDataValue* pValues = CmsAt(pAttribute, 1);
    const CDataValue* pCertID = CmsAt(CmsAt(CmsAt(pValues, 0), 0), 0);
    if (!IsAttributeType(pAttribute, g_szOID_SigningCertificateV2)) {
        const CDataValue* pHash = CmsAt(pCertID, 0);
        if (pHash == nullptr) {
            BSE_TRACE("E", szStore, "Unable to get certHash of ESSCertID.");
            return 0;
        }
        CDataValuePtr pFingerprint = pCertificate->GetFingerprint();
        if (SameContent(pFingerprint, pHash))
            return 1;
        BSE_TRACE("I", szStore, "Signing certificate hash mismatch of ESSCertID.");
        return 0;
    }
    char szOID[80] = "2.16.840.1.101.3.4.2.1";
    const CDataValue* pHash = CmsAt(pCertID, 0);
    if (HasTag(pHash, 16)) {
        if (!GetAlgorithmOID(pHash, szOID, sizeof szOID)) {
            BSE_TRACE("E", szStore, "Unable to get hashAlgorithm of ESSCertIDv2.");
            return 0;
        }
        pHash = CmsAt(pCertID, 1);
    }
    if (pHash == nullptr) {
        BSE_TRACE("E", szStore, "Unable to get certHash of ESSCertIDv2.");
        return 0;
    }
    CHashPtr pDigest(pSession != nullptr ? pSession->CreateHash(szOID) : nullptr);
    if (!pDigest) {
        BSE_TRACE("E", szStore, "Unable to create hash algorithm %s.", szOID);
        return -1;
    }
    CDataValuePtr pEncoded = pCertificate->GetEncoded();
    if (pEncoded && pEncoded->GetData() != nullptr)
        pDigest->Update(pEncoded->GetData(), static_cast<std::size_t>(pEncoded->GetSize()));
    if (SameContent(pDigest->GetValue(), pHash))
        return 1;
    BSE_TRACE("I", szStore, "Signing certificate hash mismatch of ESSCertIDv2.");
    return 0;
}

} // namespace

CCertificatePtr GetSignerCertificate(const CDataValue* pSignedData) {
    CDataValuePtr pSid = GetSignerIdentifier(pSignedData);
    CDataValuePtr pCertificates = GetCertificates(pSignedData);
    if (!pSid || !pCertificates)
        return nullptr;
    const std::vector<unsigned char> identifier = SignerIdentifierBytes(pSid);
    if (identifier.empty())
        return nullptr;
    for (int i = 0; i < pCertificates->GetCount(); ++i) {
        CDataValue* pValue = pCertificates->GetAt(i);
        if (pValue == nullptr)
            continue;
        CCertificatePtr pCertificate(new CEmbeddedCertificate(pValue));
        if (IdentifiesCertificate(pSid->GetTag() == 0, identifier, pCertificate))
            return pCertificate;
    }
    return nullptr;
}

CCertificatePtr FindSignerCertificate(CEmbeddedStore* pStore, CSession* pSession, const CDataValue* pSignerIdentifier,
                                      const CDataValue* pAttribute) {
    const std::vector<unsigned char> identifier = SignerIdentifierBytes(pSignerIdentifier);
    if (pStore == nullptr || identifier.empty())
        return nullptr;
    for (int i = 0; i < pStore->GetCount(); ++i) {
        CCertificate* pCertificate = pStore->GetAt(i);
        if (pCertificate == nullptr || !IdentifiesCertificate(pSignerIdentifier->GetTag() == 0, identifier, pCertificate))
            continue;
        if (pAttribute == nullptr)
            return CCertificatePtr(pCertificate);
        const int match = MatchesSigningCertificate(pStore, pSession, pAttribute, pCertificate);
        if (match < 0)
            return nullptr;
        if (match > 0)
            return CCertificatePtr(pCertificate);
    }
    return nullptr;
}

bool IsAttributeType(const CDataValue* pValue, const char* szOID) {
    const CDataValue* p = CmsAt(pValue, 0);
    return p != nullptr && p->GetTag() == 6 && p->IsEqual(szOID);
}

bool IsAlgorithm(const CDataValue* pValue, const char* szOID) { return IsAttributeType(pValue, szOID); }

bool GetAttributeType(const CDataValue* pValue, unsigned short* szBuffer, int nSize) {
    const CDataValue* p = CmsAt(pValue, 0);
    return p != nullptr && p->GetText(szBuffer, nSize) > 0;
}

bool GetAttributeType(const CDataValue* pValue, BSE::CBasicString<unsigned short>& text) {
    const CDataValue* p = CmsAt(pValue, 0);
    return p != nullptr && p->GetText(text);
}

bool GetAlgorithmOID(const CDataValue* pValue, char* szBuffer, int nSize) {
    unsigned short szText[128];
    if (szBuffer == nullptr || nSize <= 0 || !GetAttributeType(pValue, szText, 128))
        return false;
    return BSE::Utf16ToLocal(szBuffer, static_cast<std::size_t>(nSize), szText) > 0;
}

CDataValuePtr GetElement(const CDataValue* pValue, int nIndex) { return CmsAt(pValue, nIndex); }
CDataValuePtr GetSecondElement(const CDataValue* pValue) { return CmsAt(pValue, 1); }

CDataValuePtr DecodeSecondElement(const CDataValue* pValue) {
    const CDataValue* p = CmsAt(pValue, 1);
    if (p == nullptr || p->GetData() == nullptr || p->GetSize() == 0)
        return nullptr;
    CMessage message(p->GetData(), p->GetSize());
    CDataValuePtr result;
    result.Attach(DecodeMessage(message));
    return result;
}

namespace {

// The content length an element header at p declares (the scanner cuts it to what is
// there); -1 for an indefinite or unreadable length.
std::int64_t DeclaredLength(const unsigned char* p, const unsigned char* end) {
    if (p >= end)
        return -1;
    if ((*p++ & 0x1F) == 0x1F)
        while (p < end && (*p++ & 0x80) != 0) {
        }
    if (p >= end)
        return -1;
    const unsigned char b = *p++;
    if (b < 0x80)
        return b;
    const int n = b & 0x7F;
    if (n == 0 || n > 7 || end - p < n)
        return -1;
    std::int64_t length = 0;
    for (int i = 0; i < n; ++i)
        length = (length << 8) | *p++;
    return length;
}

// Reads a header at p whose whole content lies within end; false otherwise.
bool ReadBoundedHeader(CScanner& scanner, const unsigned char* p, const unsigned char* end) {
    if (p == nullptr || p >= end || !scanner.ReadHeader(p, end - p) || scanner.m_nLength < 0)
        return false;
    return DeclaredLength(p, end) == scanner.m_nLength && scanner.m_pContent <= end &&
           scanner.m_nLength <= end - scanner.m_pContent;
}

bool IsUniversal(const CScanner& s, int nTag) { return s.m_nClass == 0 && s.m_nTag == nTag; }

// Skips n elements from p; null when one cannot be skipped.
const unsigned char* SkipElements(const unsigned char* p, const unsigned char* end, int n) {
    CScanner scanner;
    for (int i = 0; i < n && p != nullptr; ++i) {
        if (!ReadBoundedHeader(scanner, p, end))
            return nullptr;
        p = scanner.m_pContent + scanner.m_nLength;
    }
    return p;
}

// The content of the SEQUENCE at the start of the bytes; false when there is none whole.
bool OpenSequence(const unsigned char* pData, std::int64_t nSize, const unsigned char*& pContent,
                  const unsigned char*& pContentEnd) {
    CScanner scanner;
    if (pData == nullptr || nSize <= 0 || !ReadBoundedHeader(scanner, pData, pData + nSize) ||
        !IsUniversal(scanner, 16))
        return false;
    pContent = scanner.m_pContent;
    pContentEnd = scanner.m_pContent + scanner.m_nLength;
    return true;
}

} // namespace

CDataValuePtr CContentInfoScanner::GetContentType(const unsigned char* pData, std::int64_t nSize) {
    const unsigned char* content = nullptr;
    const unsigned char* contentEnd = nullptr;
    CScanner scanner;
    if (!OpenSequence(pData, nSize, content, contentEnd))
        return nullptr;
    if (!ReadBoundedHeader(scanner, content, contentEnd) || !IsUniversal(scanner, 6) ||
        scanner.m_nLength <= 0)
        return nullptr;
    int arcs[CObjectIdentifier::eMaxArcs];
    int count = 0;
    std::uint64_t value = 0;
    for (std::int64_t i = 0; i < scanner.m_nLength; ++i) {
        const unsigned char b = scanner.m_pContent[i];
        value = (value << 7) | (b & 0x7F);
        if (value > 0x7FFFFFFF)
            return nullptr;
        if (b & 0x80)
            continue;
        if (count == 0) {
            const int first = value < 40 ? 0 : value < 80 ? 1 : 2;
            arcs[count++] = first;
            arcs[count++] = static_cast<int>(value) - first * 40;
        } else if (count < CObjectIdentifier::eMaxArcs) {
            arcs[count++] = static_cast<int>(value);
        }
        value = 0;
    }
    return new CObjectIdentifier(arcs, count);
}

bool CContentInfoScanner::GetContent(const unsigned char* pData, std::int64_t nSize, const unsigned char*& pContent,
                                     std::int64_t& nContentSize) {
    pContent = nullptr;
    nContentSize = 0;
    const unsigned char* content = nullptr;
    const unsigned char* contentEnd = nullptr;
    CScanner scanner;
    if (!OpenSequence(pData, nSize, content, contentEnd))
        return false;
    const unsigned char* p = SkipElements(content, contentEnd, 1);
    if (!ReadBoundedHeader(scanner, p, contentEnd) || scanner.m_nClass != 0x80 || scanner.m_nTag != 0)
        return false;
    const unsigned char* inner = scanner.m_pContent;
    const unsigned char* after = SkipElements(inner, scanner.m_pContent + scanner.m_nLength, 1);
    if (after == nullptr)
        return false;
    pContent = inner;
    nContentSize = after - inner;
    return true;
}

CDataValuePtr CSignedDataScanner::GetEncapsulatedContentInfo(const unsigned char* pData, std::int64_t nSize) {
    const unsigned char* content = nullptr;
    const unsigned char* contentEnd = nullptr;
    if (!OpenSequence(pData, nSize, content, contentEnd))
        return nullptr;
    const unsigned char* p = SkipElements(content, contentEnd, 2);
    const unsigned char* after = SkipElements(p, contentEnd, 1);
    if (after == nullptr)
        return nullptr;
    CMessage message(p, static_cast<std::uint64_t>(after - p));
    CDataValuePtr result;
    result.Attach(DecodeMessage(message));
    return result;
}

bool CSignedDataScanner::GetNextCertificate(const unsigned char* pData, std::int64_t nSize,
                                            const unsigned char*& pCertificate, std::int64_t& nCertificateSize) {
    pCertificate = nullptr;
    nCertificateSize = 0;
    CScanner scanner;
    if (m_pCurrent == nullptr) {
        const unsigned char* content = nullptr;
        const unsigned char* contentEnd = nullptr;
        if (!OpenSequence(pData, nSize, content, contentEnd))
            return false;
        const unsigned char* p = SkipElements(content, contentEnd, 3);
        if (!ReadBoundedHeader(scanner, p, contentEnd) || scanner.m_nClass != 0x80 || scanner.m_nTag != 0)
            return false;
        m_pCurrent = scanner.m_pContent;
        m_pEnd = scanner.m_pContent + scanner.m_nLength;
    }
    if (m_pCurrent >= m_pEnd)
        return false;
    const unsigned char* after = SkipElements(m_pCurrent, m_pEnd, 1);
    if (after == nullptr) {
        m_pCurrent = m_pEnd;
        return false;
    }
    pCertificate = m_pCurrent;
    nCertificateSize = after - m_pCurrent;
    m_pCurrent = after;
    return true;
}

} // namespace SIG
