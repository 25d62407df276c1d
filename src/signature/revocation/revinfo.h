// The searches for a usable CRL or OCSP response in the revocation information collected from a
// CMS or a document security store (signature/session/revocationinformation.h).
#pragma once

#include <vector>
#include "base/date.h"
#include "base/object.h"
#include "signature/asn1/values.h"
#include "signature/certificates/certificate.h"
#include "signature/revocation/crl.h"
#include "signature/revocation/ocsp.h"
#include "signature/session/revocationinformation.h"

namespace SIG {

class CSession;

// The first CRL current at the date that applies to the certificate and whose signature
// verifies with the issuer through the session; holds null when there is none.
CCRLResponse FindCRL(CRevocationInformation* pInformation, CCertificate* pCertificate, CCertificate* pIssuer,
                     const BSE::CDate& date, CSession* pSession);
// The first response with a good or revoked SingleResponse for the certificate at the date
// that validates (responder and signature); status gets the certificate status.
COCSPResponse FindOCSPResponse(CRevocationInformation* pInformation, CCertificate* pCertificate,
                               CCertificate* pIssuer, const BSE::CDate& date, CSession* pSession, int& status);

} // namespace SIG
