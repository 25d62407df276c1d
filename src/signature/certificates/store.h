// Certificate stores: search by fingerprint, issuer and serial number or names, the issuer
// search, and the trust-chain walk shared by every store.
#pragma once

#include <string>
#include <unordered_map>

#include "base/array.h"
#include "base/string.h"
#include "signature/certificates/certificate.h"

namespace SIG {

// The longest trust chain the walk builds; a longer one is refused as not complete.
constexpr int kMaxTrustChainLength = 32;
// The most hexadecimal digits a serial-number text of a search may hold.
constexpr int kMaxSerialNumberDigits = 256;

class CCertificateStore : public BSE::CObject {
public:
    bool IsValid() const override { return true; }
    // Fingerprint (20 bytes) or null, then subject, issuer and serial-number texts or null.
    virtual CCertificatePtr FindCertificate(const unsigned char* pFingerprint, const unsigned short* szSubject,
                                            const unsigned short* szIssuer, const unsigned short* szSerial) = 0;
    virtual CCertificatePtr FindIssuer(CCertificate* pCertificate) = 0;
    // The chain from the certificate up to a self-issued one, the certificate first; false
    // (with the certificates found so far) when an issuer is missing, the chain would exceed
    // kMaxTrustChainLength or a certificate comes round again.
    virtual bool GetTrustChain(CCertificate* pCertificate, BSE::CIObjectArray& chain);

protected:
    ~CCertificateStore() override = default;
};

using CCertificateStorePtr = BSE::CObjectPtr<CCertificateStore>;

class CEmbeddedStore : public CCertificateStore {
public:
    explicit CEmbeddedStore(const char* szName);
    CEmbeddedStore(const char* szName, const BSE::CIObjectArray& certificates);

    bool AddCertificate(CCertificate* pCertificate);
    int GetCount() const { return m_certificates.GetCount(); }
    CCertificate* GetAt(int i) const;
    const char* GetName() const { return m_name.GetData(); }

    CCertificatePtr FindCertificate(const unsigned char* pFingerprint, const unsigned short* szSubject,
                                    const unsigned short* szIssuer, const unsigned short* szSerial) override;
    CCertificatePtr FindIssuer(CCertificate* pCertificate) override;

protected:
    ~CEmbeddedStore() override = default;

private:
    void EnterFingerprint(CCertificate* pCertificate);

    BSE::CBasicString<char> m_name;
    BSE::CIObjectArray m_certificates;
    std::unordered_map<std::string, CCertificate*> m_fingerprints;
};

// Equal SHA-1 fingerprints; two nulls are the same, one null is not.
bool IsSameCertificate(CCertificate* a, CCertificate* b);
// Whether the certificate's subject Name and issuer Name have equal DER encodings.
bool IsSelfIssued(CCertificate* pCertificate);
// The bytes of a serial-number text: hexadecimal digits (others skipped), an odd count with a
// leading 0. False when it holds more than kMaxSerialNumberDigits digits.
bool ParseSerialNumberText(const unsigned short* szSerial, std::string& bytes);

} // namespace SIG
