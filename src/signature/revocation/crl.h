// The CRL client: downloading a certificate's revocation list from its distribution point,
// the cache of lists, and the reading and checking of a CertificateList.
#pragma once

#include <cstdint>

#include "base/date.h"
#include "signature/asn1/encoder.h"
#include "signature/asn1/values.h"
#include "signature/certificates/certificate.h"
#include "signature/revocation/netclient.h"

namespace SIG {

class CSession;

// The read time-out of a download.
constexpr int kCRLTimeoutSeconds = 300;
// The largest CRL downloaded; a longer body is refused.
constexpr std::int64_t kMaxCRLBytes = std::int64_t(32) << 20;

// A decoded CertificateList with its checks.
class CCRLResponse : public BSE::CObjectPtr<CDataValue> {
public:
    explicit CCRLResponse(CDataValue* pValue = nullptr) : BSE::CObjectPtr<CDataValue>(pValue) {}
    virtual ~CCRLResponse() = default;

    bool GetTimes(CDataValuePtr& issuer, BSE::CDate& thisUpdate, BSE::CDate& nextUpdate) const;
    // 0 current, 1 nextUpdate passed, -1 unreadable.
    int CheckNextUpdate(const BSE::CDate* pReference) const;
    // 0 valid, 1 the inner and outer algorithms differ, -1 without a session or issuer, else
    // the session's verification result.
    int VerifySignature(CSession* pSession, CCertificate* pIssuer) const;
    bool AppliesTo(const unsigned char* pIssuerName, std::uint64_t nLength, CCertificate* pCertificate) const;
    // 0 not revoked, 1 revoked, -1 the list cannot answer for the certificate.
    int GetCertStatus(CCertificate* pCertificate, const BSE::CDate* pReference) const;

private:
    // tbsCertList and the version offset.
    CDataValue* GetTBS(int& offset) const;
};

class CCRLCache {
public:
    explicit CCRLCache(bool bNoCacheRead) : m_bNoCacheRead(bNoCacheRead) {}
    virtual ~CCRLCache() = default;

    // A current CRL for the certificate (a new reference), or null. A list is used, cached or
    // returned only when its signature verifies with the issuer through the session.
    CDataValuePtr GetCRL(CCertificate* pCertificate, CCertificate* pIssuer, CSession* pSession,
                         const char* szProxyURL, const char* szProxyCredentials);
    bool Clear();

private:
    bool m_bNoCacheRead;
};

} // namespace SIG
