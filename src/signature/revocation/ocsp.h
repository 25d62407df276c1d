// The OCSP client: requests for one certificate (with a nonce, signed on demand), the
// exchange with the responder, the cache of accepted responses, and the reading and
// checking of an OCSPResponse.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/date.h"
#include "signature/asn1/values.h"
#include "signature/certificates/certificate.h"
#include "signature/revocation/netclient.h"

namespace SIG {

class CSession;

constexpr int kOCSPTimeoutSeconds = 300;
// The buffer of an OCSP cache key.
constexpr std::size_t kOCSPKeyBufferSize = 400;
constexpr int kOCSPNonceLength = 18;

// An OCSPRequest for one certificate; an empty SEQUENCE when it cannot be built.
class COCSPRequest : public CSequence {
public:
    COCSPRequest(CSession* pSession, CCertificate* pCertificate, CCertificate* pIssuer);
    // Adds requestorName and the signature of the signer certificate's key.
    bool Sign(CSession* pSession, CCertificate* pSigner);
    const unsigned char* GetNonce() const { return m_aNonce; }

private:
    unsigned char m_aNonce[kOCSPNonceLength] = {};
};

class COCSPSession : public CRevocationHttpSession {
public:
    explicit COCSPSession(const BSE::CUriReference* pProxy);
    ~COCSPSession() override = default;
    bool Send(const BSE::CUriReference& target, COCSPRequest* pRequest);
    // The decoded body of the last response, or null.
    CDataValuePtr ReadResponse();
};

class COCSPResponse : public BSE::CObjectPtr<CDataValue> {
public:
    explicit COCSPResponse(CDataValue* pValue = nullptr) : BSE::CObjectPtr<CDataValue>(pValue) {}
    virtual ~COCSPResponse() = default;

    int GetResponseStatus() const;
    CDataValuePtr GetBasicResponse() const;
    // 0 searched (index: the match or -1), 1 malformed, -2 no hash.
    int FindSingleResponse(int& index, CSession* pSession, const std::string& issuerName, CDataValue* pIssuerKey,
                           CDataValue* pSerial) const;
    // 0 good, 1 revoked, 2 unknown, -1 malformed.
    int GetCertStatus(int index, const BSE::CDate& reference) const;
    bool FindResponderCertificate(CCertificate* pIssuer, CCertificatePtr& certificate, BSE::CDate& producedAt) const;
    // 0 valid; 1 no basic response; 3 responder not found, not valid or not authorised;
    // else the session's verification result. The response signature is always verified.
    int Validate(CSession* pSession, CCertificate* pIssuer) const;
    // The nonce extension value of the response, empty when it carries none.
    std::string GetNonce() const;
    // Status of the SingleResponse for the certificate: the same checks as GetCertStatus,
    // -1 when no SingleResponse matches the certificate.
    int GetStatusFor(CSession* pSession, CCertificate* pCertificate, CCertificate* pIssuer,
                     const BSE::CDate& reference) const;
};

class COCSPCache {
public:
    explicit COCSPCache(bool bNoCacheRead) : m_bNoCacheRead(bNoCacheRead) {}
    virtual ~COCSPCache() = default;

    // A validated response whose SingleResponse for the certificate is good or revoked now,
    // or null.
    CDataValuePtr GetResponse(CSession* pSession, CCertificate* pCertificate, CCertificate* pIssuer,
                              const char* szProxyURL, const char* szProxyCredentials);
    bool Add(CCertificate* pCertificate, const unsigned char* pData, std::size_t nLength);
    static bool MakeKey(char* szBuffer, std::size_t nSize, const char* szURL, CCertificate* pCertificate);
    bool Clear();

private:
    bool m_bNoCacheRead;
};

} // namespace SIG
