// The signature services the validator needs of the signature layer to verify an existing
// signature: the session of the signature layer (made from a provider text by the providers
// installed there; none installed: no session), which names the digest algorithm of a CMS
// signature, makes hash objects and verifies a signature against the hash of the signed bytes;
// the signature kinds and verification results the validator tells apart.
#pragma once

#include "signature/session/session.h"

namespace SIG {

// The signature kinds of ParseSubFilter.
enum ESignatureKind {
    eKindUnknown = 0,
    eKindPKCS7Detached = 1,
    eKindPKCS7SHA1 = 2,
    eKindNone = 3,
    eKindRFC3161 = 4,
    eKindCAdESDetached = 5
};

// The verification results the validator tells apart.
enum EVerifyResult {
    eVerifyValid = 0,
    eVerifyMalformed = 1,
    eVerifyDigestMismatch = 2,
    eVerifyNoCertificate = 3,
    eVerifyInvalid = 4,
    eVerifyBadCertificate = 13,
    eVerifyUnsupported = -2
};

// The signature kind of a SubFilter name (null: none).
int ParseSubFilter(const char* szSubFilter);

} // namespace SIG
