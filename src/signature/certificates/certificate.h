// X.509 certificates: the certificate interface and the certificate held as DER bytes and as
// its decoded value tree, with cached display names, URLs, extensions and fingerprint.
#pragma once

#include <vector>

#include "base/date.h"
#include "base/object.h"
#include "base/string.h"
#include "signature/asn1/values.h"

namespace SIG {

// The certificate interface. Texts belong to the certificate; values are new references.
class CCertificate : public BSE::CObject {
public:
    virtual const unsigned short* GetIssuerName() = 0;
    virtual const unsigned short* GetSubjectName() = 0;
    virtual const unsigned short* GetEmailAddress() = 0;
    virtual const unsigned short* GetCRLURL() = 0;
    virtual const unsigned short* GetOCSPResponderURL() = 0;
    virtual CDataValuePtr GetEncoded() = 0;
    virtual CDataValuePtr GetSerialNumber() = 0;
    virtual CDataValuePtr GetIssuer() = 0;
    virtual CDataValuePtr GetSignatureAlgorithm() = 0;
    virtual CDataValuePtr GetSubject() = 0;
    virtual CDataValuePtr GetSubjectPublicKeyInfo() = 0;
    virtual CDataValuePtr GetSubjectKeyIdentifier() = 0;
    virtual CDataValuePtr GetAuthorityKeyIdentifier() = 0;
    virtual CDataValuePtr GetKeyUsage() = 0;
    virtual CDataValuePtr GetExtendedKeyUsage() = 0;
    // The extnValue OCTET STRING of the extension with that dotted OID, or null.
    virtual CDataValuePtr GetExtension(const char* szOID) = 0;
    // The SHA-1 digest of the encoding (20 bytes), cached.
    virtual CDataValuePtr GetFingerprint() = 0;
    virtual bool GetNotBefore(BSE::CDate& date) = 0;
    virtual bool GetNotAfter(BSE::CDate& date) = 0;
    // Null time: now (UTC).
    virtual bool IsValidAtTime(const CDataValue* pTime);
    // notBefore <= date <= notAfter, both bounds inclusive.
    virtual bool IsValidAt(const BSE::CDate& date) = 0;

protected:
    ~CCertificate() override = default;
};

using CCertificatePtr = BSE::CObjectPtr<CCertificate>;

class CEmbeddedCertificate : public CCertificate {
public:
    // An encoded value is decoded; any other tree is kept and DER-encoded.
    explicit CEmbeddedCertificate(CDataValue* pValue);
    // The DER bytes of a certificate.
    CEmbeddedCertificate(const void* pData, std::uint64_t nSize);

    bool IsValid() const override { return !m_pValue.IsNull(); }

    const unsigned short* GetIssuerName() override;
    const unsigned short* GetSubjectName() override;
    const unsigned short* GetEmailAddress() override;
    const unsigned short* GetCRLURL() override;
    const unsigned short* GetOCSPResponderURL() override;
    CDataValuePtr GetEncoded() override;
    CDataValuePtr GetSerialNumber() override;
    CDataValuePtr GetIssuer() override;
    CDataValuePtr GetSignatureAlgorithm() override;
    CDataValuePtr GetSubject() override;
    CDataValuePtr GetSubjectPublicKeyInfo() override;
    CDataValuePtr GetSubjectKeyIdentifier() override;
    CDataValuePtr GetAuthorityKeyIdentifier() override;
    CDataValuePtr GetKeyUsage() override;
    CDataValuePtr GetExtendedKeyUsage() override;
    CDataValuePtr GetExtension(const char* szOID) override;
    CDataValuePtr GetFingerprint() override;
    bool GetNotBefore(BSE::CDate& date) override;
    bool GetNotAfter(BSE::CDate& date) override;
    bool IsValidAt(const BSE::CDate& date) override;

    // The decoded tree (new reference), or null.
    CDataValuePtr GetValue() const { return m_pValue; }

protected:
    ~CEmbeddedCertificate() override = default;

private:
    CDataValue* GetTBS() const;
    // The TBSCertificate element at an offset after the serial number, or null.
    CDataValue* GetAfterSerial(int nOffset) const;
    CDataValue* GetExtensions() const;
    void ParseExtensions();

    CDataValuePtr m_pEncoded;
    CDataValuePtr m_pValue;
    BSE::CBasicString<unsigned short> m_issuerName;
    BSE::CBasicString<unsigned short> m_subjectName;
    BSE::CBasicString<unsigned short> m_email;
    BSE::CBasicString<unsigned short> m_crlURL;
    BSE::CBasicString<unsigned short> m_ocspURL;
    CDataValuePtr m_pSubjectKeyIdentifier;
    CDataValuePtr m_pAuthorityKeyIdentifier;
    CDataValuePtr m_pKeyUsage;
    CDataValuePtr m_pExtendedKeyUsage;
    CDataValuePtr m_pCRLDistributionPoints;
    CDataValuePtr m_pAuthorityInformationAccess;
    CDataValuePtr m_pFingerprint;
    bool m_bExtensionsParsed = false;
};

// The text of the first attribute of that dotted OID in a Name, into the string; false when
// there is none.
bool GetNameAttribute(const CDataValue* pName, const char* szOID, BSE::CBasicString<unsigned short>& text);
// Common name, else organisational unit, else organisation, else e-mail; empty when none.
void GetDisplayName(const CDataValue* pName, BSE::CBasicString<unsigned short>& text);
// Equal UTF-16 texts (null equals only null).
bool IsSameText(const unsigned short* a, const unsigned short* b);
// The DER encoding of a value; empty when it cannot be encoded.
std::vector<unsigned char> EncodeToBytes(CDataValue* pValue);

} // namespace SIG
