// The GlobalSign digital signing service: a REST protocol exchanging JSON over HTTPS. It logs
// in with an API key and secret, obtains short-lived signing identities (certificate and OCSP
// response), has SHA-256 digests signed and time-stamped, and fetches the CA chain.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "base/string.h"
#include "signature/certificates/certificate.h"
#include "signature/service/certcache.h"
#include "signature/service/protocol.h"
#include "signature/session/session.h"

namespace JSON {
class CValue;
}
namespace SIGSVR {
class CSession;
}

namespace SIGSVR::GLOBALSIGN {

// The certificate bytes of the first PEM block with that label, or null.
SIG::CDataValuePtr DecodePem(const char* szText, const char* szLabel);

// True when the text is one URL path segment of unreserved characters (letters, digits,
// "-", ".", "_", "~") and not "." or "..".
bool IsSafePathSegment(const unsigned short* szSegment);

// The store of the service's certificates: the file cache, plus the signing certificates
// of the identities obtained (by id and by identity text); the CA chain is fetched once on
// the first issuer lookup the cache cannot answer.
class CCertificateStore : public CCertificateCache {
public:
    explicit CCertificateStore(CSession* pSession) : m_pSession(pSession) {}

    SIG::CCertificatePtr FindCertificate(const unsigned char* pFingerprint, const unsigned short* szSubject,
                                         const unsigned short* szIssuer,
                                         const unsigned short* szSerial) override;
    SIG::CCertificatePtr FindIssuer(SIG::CCertificate* pCertificate) override;

    // Files a signing certificate under its id and identity text (an existing key gets the
    // new certificate).
    void AddIdentity(const unsigned short* szId, const unsigned short* szIdentity,
                     SIG::CCertificate* pCertificate);
    // The id of the first entry holding that certificate object, or null.
    const unsigned short* FindId(const SIG::CCertificate* pCertificate) const;
    // The identity text of the first entry holding that certificate object, or null.
    const unsigned short* FindIdentity(const SIG::CCertificate* pCertificate) const;
    bool IsChainRequested() const { return m_bRequested; }

protected:
    ~CCertificateStore() override = default;

private:
    using CEntries = std::vector<std::pair<BSE::CBasicString<unsigned short>, SIG::CCertificatePtr>>;
    static void Put(CEntries& entries, const unsigned short* szKey, SIG::CCertificate* pCertificate);

    CSession* m_pSession;
    bool m_bRequested = false;
    CEntries m_ids;
    CEntries m_identities;
};

// The key of an identity: signing goes to the service under the identity text.
class CKey : public SIG::CKey {
public:
    explicit CKey(const unsigned short* szIdentity) : m_identity(szIdentity) {}
    // rsaEncryption, with NULL parameters.
    SIG::CDataValuePtr GetAlgorithm() override;
    const unsigned short* GetIdentity() const { return m_identity.GetData(); }

protected:
    ~CKey() override = default;

private:
    BSE::CBasicString<unsigned short> m_identity;
};

class CProtocolGlobalSign : public CProtocolBase {
public:
    // From the session properties "api_key" and "api_secret" (text values); null when either
    // is missing or the map or session is null.
    static CProtocolGlobalSign* Create(SIG::CSessionProperties* pProperties, CSession* pSession);
    CProtocolGlobalSign(const unsigned short* szApiKey, const unsigned short* szApiSecret, CSession* pSession);

    bool IsRequestSupported(const CRequest& request) override;
    const char* GetRequestContentType() override { return "application/json;charset=utf-8"; }
    const char* GetResponseContentType(const char*) override { return "application/json;charset=utf-8"; }
    bool ParseRequest(BSE::IBasicStream<unsigned char>* input, const char* contentType, void* reserved,
                      CRequest& request) override;
    bool SerializeRequest(BSE::CHttpRequest& httpRequest, const CRequest& request,
                          SIG::CSessionProperties* properties,
                          BSE::IBasicStream<unsigned char>* body) override;
    bool ParseResponse(BSE::IBasicStream<unsigned char>* body, const char* contentType, int httpStatus,
                       SIG::CSessionProperties* properties, CResponse& response) override;
    bool SerializeResponse(const CResponse& response, void* reserved,
                           BSE::IBasicStream<unsigned char>* output) override;
    std::uint32_t EstimateSignatureSize(const CRequest& request) override;
    SIG::CCertificateStore* GetCertificateStore(const char* name, bool currentUser,
                                                SIG::CSessionProperties* properties) override;
    SIG::CKey* GetKey(SIG::CCertificate* certificate) override;
    SIG::CDataValuePtr SignHash(SIG::CHash* hash, SIG::CKey* key, int padding,
                                SIG::CDataValuePtr& signatureAlgorithm) override;

    // For checks: whether a login succeeded, and the store.
    bool IsLoggedIn() const { return !m_authorization.IsEmpty(); }
    CCertificateStore* GetStore() const { return m_pStore.Get(); }
    const unsigned short* GetPendingIdentity() const { return m_pendingIdentity.GetData(); }

protected:
    ~CProtocolGlobalSign() override;

private:
    bool ParseIdentity(const JSON::CValue& body);
    void ParseChain(const JSON::CValue& body);
    CSession* m_pSession;
    BSE::CBasicString<unsigned short> m_apiKey;
    BSE::CBasicString<unsigned short> m_apiSecret;
    BSE::CBasicString<char> m_authorization;
    BSE::CBasicString<unsigned short> m_pendingIdentity;
    BSE::CObjectPtr<CCertificateStore> m_pStore;
};

} // namespace SIGSVR::GLOBALSIGN
