// Revocation information collected from a CMS or a document security store: CRLs and OCSP
// responses as decoded, and the searches for a usable one.
#pragma once

#include <vector>
#include "base/date.h"
#include "base/object.h"
#include "signature/asn1/values.h"
#include "signature/certificates/certificate.h"
#include "signature/revocation/crl.h"
#include "signature/revocation/ocsp.h"

namespace SIG {

class CSession;

class CRevocationInformation : public BSE::CObject {
public:
    CRevocationInformation() = default;
    bool IsValid() const override { return true; }
    void AddCRL(CDataValue* pValue) { m_crls.push_back(CDataValuePtr(pValue)); }
    void AddOCSPResponse(CDataValue* pValue) { m_ocsps.push_back(CDataValuePtr(pValue)); }
    const std::vector<CDataValuePtr>& GetCRLs() const { return m_crls; }
    const std::vector<CDataValuePtr>& GetOCSPResponses() const { return m_ocsps; }

protected:
    ~CRevocationInformation() override = default;

private:
    std::vector<CDataValuePtr> m_crls;
    std::vector<CDataValuePtr> m_ocsps;
};

// The first CRL current at the date that applies to the certificate and whose signature
// verifies with the issuer through the session; holds null when there is none.
CCRLResponse FindCRL(CRevocationInformation* pInformation, CCertificate* pCertificate, CCertificate* pIssuer,
                     const BSE::CDate& date, CSession* pSession);
// The first response with a good or revoked SingleResponse for the certificate at the date
// that validates (responder and signature); status gets the certificate status.
COCSPResponse FindOCSPResponse(CRevocationInformation* pInformation, CCertificate* pCertificate,
                               CCertificate* pIssuer, const BSE::CDate& date, CSession* pSession, int& status);

} // namespace SIG
