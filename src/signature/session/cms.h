// CMS signed data of a detached PDF signature: the skeleton for one signer with placeholders,
// its signing through a session, the time-stamp token, accessors over built and decoded
// signed data, and scanners over raw bytes.
#pragma once

#include <cstdint>

#include "base/array.h"
#include "base/string.h"
#include "signature/asn1/hash.h"
#include "signature/asn1/values.h"
#include "signature/certificates/certificate.h"

namespace SIG {

class CSession;
class CKey;
class CEmbeddedStore;

extern const char g_szOID_Data[];               // id-data
extern const char g_szOID_SignedData[];         // id-signedData
extern const char g_szOID_RSAEncryption[];      // rsaEncryption
extern const char g_szOID_ContentType[];        // content-type attribute
extern const char g_szOID_MessageDigest[];      // message-digest attribute
extern const char g_szOID_SigningTime[];        // signing-time attribute
extern const char g_szOID_RevocationArchival[]; // revocation-information archival attribute
extern const char g_szOID_SigningCertificateV2[];
extern const char g_szOID_TimeStampToken[];        // unsigned attribute
extern const char g_szOID_ContentTimeStamp[];      // signed attribute

// The SubFilter codes of the skeleton kinds.
enum { eCMSKindPKCS7Detached = 1, eCMSKindCAdESDetached = 5 };

class CAlgorithmIdentifier : public CSequence {
public:
    // Null parameters: NULL.
    CAlgorithmIdentifier(const char* szOID, CDataValue* pParameters);
};

class CAttribute : public CSequence {
public:
    CAttribute(const char* szOID, CDataValue* pValue);
};

class CContentInfo : public CSequence {
public:
    CContentInfo(const char* szOID, CDataValue* pContent);
};

class CSignedData : public CSequence {
public:
    // The signer certificate first, then the rest of its chain; without a certificate no signer
    // info is made (and Sign answers -1).
    CSignedData(const BSE::CIObjectArray& certificates, int nKind, CDataValue* pCRLs, CDataValue* pOCSPs);
};

class CCMS : public CContentInfo {
public:
    CCMS(const BSE::CIObjectArray& certificates, int nKind, CDataValue* pCRLs, CDataValue* pOCSPs);

    // Element 0 of element 1 of a ContentInfo (no reference taken), or null.
    static CDataValue* GetSignedData(const CDataValue* pContentInfo);

    // 0 success, -1 no signed data, signer info or encodable attributes, -2 no hash for the
    // digest algorithm, otherwise the session's SignHash code.
    int Sign(CSession* pSession, CHash* pHash, CKey* pKey, int nPadding);
    // Null removes the unsigned attributes. False only without signed data.
    bool SetTimeStampToken(CDataValue* pToken);
};

// Accessors over a signed-data value (new references, null when missing).
CDataValuePtr GetCertificates(const CDataValue* pSignedData);
CDataValuePtr GetCRLs(const CDataValue* pSignedData);
CDataValuePtr GetSignerInfos(const CDataValue* pSignedData);
CDataValuePtr GetLastSignerInfo(const CDataValue* pSignedData);
CDataValuePtr GetSignerIdentifier(const CDataValue* pSignedData);
CDataValuePtr GetSignerDigestAlgorithm(const CDataValue* pSignedData);
CDataValuePtr GetSignedAttributes(const CDataValue* pSignedData);
CDataValuePtr GetSignerSignatureAlgorithm(const CDataValue* pSignedData);
CDataValuePtr GetSignatureValue(const CDataValue* pSignedData);
CDataValuePtr GetUnsignedAttributes(const CDataValue* pSignedData);
CDataValuePtr FindSignedAttribute(const CDataValue* pSignedData, const char* szOID);
CDataValuePtr FindUnsignedAttribute(const CDataValue* pSignedData, const char* szOID);
CDataValuePtr GetTimeStampToken(const CDataValue* pSignedData);
CDataValuePtr GetEncapsulatedContentInfo(const CDataValue* pSignedData);
int GetVersion(const CDataValue* pSignedData);
// The certificate matching the last signer's identifier (issuer and serial number, or a
// subject key identifier in the explicit or the implicit [0] form), or null.
CCertificatePtr GetSignerCertificate(const CDataValue* pSignedData);
// The store's first certificate the signer identifier names (same forms as above) that the
// signing-certificate attribute (signingCertificate or signingCertificateV2; may be null)
// confirms by its hash, or null. Trace lines use the store's name.
CCertificatePtr FindSignerCertificate(CEmbeddedStore* pStore, CSession* pSession, const CDataValue* pSignerIdentifier,
                                      const CDataValue* pAttribute);

// Accessors over any value.
bool IsAttributeType(const CDataValue* pValue, const char* szOID);
bool IsAlgorithm(const CDataValue* pValue, const char* szOID);
bool GetAttributeType(const CDataValue* pValue, unsigned short* szBuffer, int nSize);
bool GetAttributeType(const CDataValue* pValue, BSE::CBasicString<unsigned short>& text);
bool GetAlgorithmOID(const CDataValue* pValue, char* szBuffer, int nSize);
CDataValuePtr GetElement(const CDataValue* pValue, int nIndex);
CDataValuePtr GetSecondElement(const CDataValue* pValue);
CDataValuePtr DecodeSecondElement(const CDataValue* pValue);

// ContentInfo fields over raw bytes.
class CContentInfoScanner {
public:
    virtual ~CContentInfoScanner() = default;
    // A new object identifier (new reference), or null.
    CDataValuePtr GetContentType(const unsigned char* pData, std::int64_t nSize);
    bool GetContent(const unsigned char* pData, std::int64_t nSize, const unsigned char*& pContent,
                    std::int64_t& nContentSize);
};

// SignedData fields over raw bytes.
class CSignedDataScanner {
public:
    virtual ~CSignedDataScanner() = default;
    CDataValuePtr GetEncapsulatedContentInfo(const unsigned char* pData, std::int64_t nSize);
    // The next certificate's bytes; the input is read on the first call only.
    bool GetNextCertificate(const unsigned char* pData, std::int64_t nSize, const unsigned char*& pCertificate,
                            std::int64_t& nCertificateSize);

private:
    const unsigned char* m_pCurrent = nullptr;
    const unsigned char* m_pEnd = nullptr;
};

} // namespace SIG
