/*
 * Walks the collected CRLs or OCSP responses in stored order and returns the first that passes
 * every test, with matching and date tests ahead of the costlier signature check. Failed
 * candidates are skipped, and null input or no match gives an empty result.
 */
#include "signature/revocation/revinfo.h"

namespace SIG {

CCRLResponse FindCRL(CRevocationInformation* pInformation, CCertificate* pCertificate, CCertificate* pIssuer,
                     const BSE::CDate& date, CSession* pSession) {
    if (pInformation == nullptr || pCertificate == nullptr)
        return CCRLResponse();
    const std::string issuer = EncodeToString(pCertificate->GetIssuer());
    if (issuer.empty())
        return CCRLResponse();
    for (const CDataValuePtr& value : pInformation->GetCRLs()) {
        CCRLResponse crl(value);
        if (crl && crl.CheckNextUpdate(&date) == 0 &&
            crl.AppliesTo(reinterpret_cast<const unsigned char*>(issuer.data()), issuer.size(), pCertificate) &&
            crl.VerifySignature(pSession, pIssuer) == 0)
            return crl;
    }
    return CCRLResponse();
}

COCSPResponse FindOCSPResponse(CRevocationInformation* pInformation, CCertificate* pCertificate,
                               CCertificate* pIssuer, const BSE::CDate& date, CSession* pSession, int& status) {
    if (pInformation == nullptr || pCertificate == nullptr || pIssuer == nullptr)
        return COCSPResponse();
    for (const CDataValuePtr& value : pInformation->GetOCSPResponses()) {
        COCSPResponse response(value);
        if (!response || response.GetResponseStatus() != 0)
            continue;
        const int found = response.GetStatusFor(pSession, pCertificate, pIssuer, date);
        if (found == -1)
            continue;
        // Set before validation, so it can hold a value although an empty response is returned:
        // unknown (2) or a failed Validate still leaves it set. With no match it stays untouched.
        status = found;
        if ((found == 0 || found == 1) && response.Validate(pSession, pIssuer) == 0)
            return response;
    }
    return COCSPResponse();
}

} // namespace SIG
