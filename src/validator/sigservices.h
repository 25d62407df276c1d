// The signature services the validator needs of the signature layer to verify an existing
// signature: a session made from a provider text, which names the digest algorithm of a CMS
// signature, makes hash objects and verifies a signature against the hash of the signed bytes.
//
// Until the signature layer installs its session factory (SIG::SetSessionFactory) there is no
// session: SIG::CSession::Create answers null (traced "not available"). The provider text goes
// to the factory as it is; the factory, not the caller, decides which providers exist.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "base/date.h"
#include "base/object.h"
#include "signature/asn1/hash.h"
#include "signature/asn1/values.h"

namespace SIG {

// A named session property: a text or bytes.
class CSessionProperty : public BSE::CObject {
public:
    bool IsValid() const override { return true; }
    std::u16string m_text;
    std::vector<unsigned char> m_bytes;
    bool m_bBytes = false;
};

// The named properties handed to the session factory.
class CSessionProperties : public BSE::CObject {
public:
    bool IsValid() const override { return true; }
    std::map<std::u16string, BSE::CObjectPtr<CSessionProperty>> m_properties;
};

// A signature to verify: its CMS content as a decoded value tree.
class CSignature : public BSE::CObject {
public:
    bool IsValid() const override { return true; }
    CDataValuePtr m_pCMS;
    // The encoded message the tree was decoded from.
    std::vector<unsigned char> m_encoded;
};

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

class CSession : public BSE::CObject {
public:
    // The last error text (empty when there is none).
    virtual std::u16string GetErrorText() const = 0;
    // The dotted object identifier of the signature's digest algorithm into the buffer; 0 on
    // success, non-zero on failure.
    virtual int GetDigestAlgorithm(CSignature* pSignature, char* szBuffer, int nSize, int nKind) = 0;
    // A new hash object (count 0) for the dotted identifier, or null when unsupported.
    virtual CHash* CreateHash(const char* szAlgorithm) = 0;
    // Verifies the signature against the hash of the signed bytes (EVerifyResult or another
    // value the session defines); pOut may receive an object the caller releases unread.
    virtual int Verify(CSignature* pSignature, CHash* pHash, const BSE::CDate& signingTime, int nKind,
                       BSE::CObjectPtr<BSE::CObject>& pOut) = 0;

    // A new session (count 0) for the provider text, or null when no provider accepts it or no
    // factory is installed.
    static CSession* Create(const char* szProvider, CSessionProperties* pProperties);
};

using TSessionFactory = CSession* (*)(const char* szProvider, CSessionProperties* pProperties);
// Installs the factory (null restores the default, which makes no session).
void SetSessionFactory(TSessionFactory pfnFactory);

// The signature kind of a SubFilter name (null: none).
int ParseSubFilter(const char* szSubFilter);

} // namespace SIG
