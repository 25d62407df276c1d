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

// The operation behind CSession::AddValidationInformation. The parameters are not read:
// the signature type counts as not CAdES detached, the caches are read and the session's
// proxy is used.
int AddValidationInformationFor(CSession& session, CSignature* pSignature, CSignatureParameters* pParameters,
                                const BSE::CDate& validationTime, CDSS* pStore);

// Installs it in the session.
void InstallValidationInformation();

} // namespace SIG
