// Adding long-term validation information for a CMS signature: the chain walk from the
// signer's certificate, revocation information from the security store, the CMS and the
// network, and the issuer certificates the CMS lacks.
#pragma once

#include "base/date.h"
#include "signature/session/session.h"

namespace SIG {

// Nested time-stamps followed at most this deep (a token of a token ...).
constexpr int kMaxTimeStampDepth = 4;
// OCSP responder certificates checked in turn at most this deep.
constexpr int kMaxResponderDepth = 4;

// Result codes.
enum {
    eValidationOK = 0,
    eValidationMalformedCMS = 1,
    eValidationSignerMissing = 3,
    eValidationRevocationMissing = 11,
    eValidationInvalidCertificate = 13,
    eValidationIssuerMissing = 14
};

// The operation behind CSession::AddValidationInformation. From the parameters (may be
// null): the type (5, CAdES detached, copies revocation information the CMS carries into the
// store when a chain certificate uses it), the no-cache flag and the proxy (else the
// session's).
int AddValidationInformationFor(CSession& session, CSignature* pSignature, CSignatureParameters* pParameters,
                                const BSE::CDate& validationTime, CDSS* pStore);
// The operation behind CSession::EmbedRevocationInformation.
int EmbedRevocationInformationFor(CSession& session, CSignature* pSignature, CSignatureParameters* pParameters,
                                  CCertificate* pCertificate, CCertificate* pIssuer, const BSE::CDate& validationTime,
                                  CRevocationInformation* pCMSInformation, CDSS* pStore);

// Installs both, and the time-stamp creation (tsp.h), in the session.
void InstallValidationInformation();

} // namespace SIG
