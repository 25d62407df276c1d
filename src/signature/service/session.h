// The session of a remote signature service: a provider text "http...[;password]" names the
// service; every request goes as one HTTP(S) POST through the session's protocol object.
//
// Secrets stay out of traces and messages: the password (and its digest), the SAML token,
// the client-certificate password and the proxy credentials are never written there, and
// URLs are shown without user information.
#pragma once

#include <cstdint>

#include "base/array.h"
#include "base/object.h"
#include "base/string.h"
#include "net/httpclient.h"
#include "signature/service/sigrequest.h"
#include "net/ssl.h"
#include "net/uri.h"
#include "signature/session/session.h"
#include "streams/stream.h"

namespace SIGSVR {

// The longest provider text kept (longer texts are cut there).
constexpr std::size_t kMaxProviderLength = 2047;
// The read time-out of the service's HTTP client, in seconds.
constexpr int kServiceTimeoutSeconds = 90;
// The largest response body kept; a longer one fails the exchange.
constexpr std::int64_t kMaxServiceResponseBytes = std::int64_t(1) << 24;
// The largest file a property names (SAML token, certificates) that is read.
constexpr std::int64_t kMaxPropertyFileBytes = std::int64_t(1) << 22;

class CSession : public SIG::CSession {
public:
    // szUrl: the provider text up to its first semicolon; szPassword may be null.
    CSession(const char* szUrl, const unsigned short* szPassword, SIG::CSessionProperties* pProperties);

    // The session's validity test: Connect.
    bool IsValid() const override { return const_cast<CSession*>(this)->Connect(); }

    SIG::CSignaturePtr CreateSignature(SIG::CSignature* pPrevious, SIG::CSignatureParameters* pParameters,
                                       SIG::CHash* pHash, SIG::CSessionProperties* pProperties,
                                       SIG::CDSS* pStore) override;
    SIG::CSignaturePtr CreateTimeStamp(SIG::CSignature* pPrevious, SIG::CSignatureParameters* pParameters,
                                       SIG::CHash* pHash, SIG::CSessionProperties* pProperties,
                                       SIG::CDSS* pStore) override;
    SIG::CSignaturePtr Test(SIG::CSessionProperties* pProperties) override { return Ping(pProperties); }
    SIG::CCertificateStorePtr GetCertificateStore(const char* szName, bool bCurrentUser,
                                                  SIG::CSessionProperties* pProperties) override;
    SIG::CHash* CreateHash(const char* szDigestOID) override;
    SIG::CKeyPtr GetPrivateKey(SIG::CCertificate* pCertificate) override;
    int SignHash(SIG::CHash* pHash, SIG::CKey* pKey, int nPadding, SIG::CDataValuePtr& pSignatureValue,
                 SIG::CDataValuePtr& pSignatureAlgorithm) override;
    // Checked here with OpenSSL over the certificate's public key: PKCS#1 v1.5, PSS and
    // ECDSA. 0 valid, 4 (PSS: 2) not valid, -2 for what cannot be checked.
    int VerifyHash(SIG::CCertificate* pCertificate, SIG::CDataValue* pAlgorithm,
                   SIG::CDataValue* pSignatureValue, SIG::CHash* pHash) override;
    bool SupportsSHA256() override { return true; }

    bool Connect();
    // One exchange; true when the protocol could read the answer.
    bool SendRequest(const CRequest& request, CResponse& response, SIG::CSignature& result,
                     SIG::CSessionProperties* pProperties);
    bool BuildRequest(std::int32_t type, const SIG::CSignatureParameters* pParameters, SIG::CHash* pHash,
                      CRequest& request, SIG::CSessionProperties* pProperties);
    static bool ApplyResponse(const CResponse& response, SIG::CSignature& result);
    SIG::CSignaturePtr Ping(SIG::CSessionProperties* pProperties);

    IProtocol* GetProtocol() const { return m_pProtocol.Get(); }
    const BSE::CUriReference& GetUrl() const { return m_url; }

protected:
    ~CSession() override;

private:
    void SetError(const BSE::CBasicString<unsigned short>& text) { m_errorText = text; }
    bool ConfigureTls();

    BSE::CUriReference m_url;
    BSE::CBasicString<unsigned short> m_password;
    BSE::CObjectPtr<BSE::CSslContext> m_pTlsContext;
    BSE::CHttpClient m_client;
    BSE::CObjectPtr<IProtocol> m_pProtocol;
};

// A session for a provider text beginning with "http" (case-sensitive), else null.
CSession* CreateSession(const char* szProvider, SIG::CSessionProperties* pProperties);
// Installs the remote service as the first provider of the session factory.
void RegisterProvider();
// The provider's global end: nothing to do.
void Terminate();

// The property: first in the per-call map, then in the session's.
SIG::CSessionProperty* FindProperty(const SIG::CSession& session, SIG::CSessionProperties* pPerCall,
                                    const char16_t* szName);
// The whole file a text property names (at most kMaxPropertyFileBytes), or the bytes of a byte
// property; false for an empty text, a file that cannot be read in full or is too large.
bool ReadPropertyBytes(const SIG::CSessionProperty* pProperty, BSE::CBasicArray<unsigned char>& bytes);
// The same as a stream (a memory stream, count 0), or null.
BSE::IBasicStream<unsigned char>* OpenPropertyStream(const SIG::CSessionProperty* pProperty);
// The text of a SAML 2.0 token's Assertion/Subject/NameID below the root; false when a step
// fails (the identity then stays as it was).
bool GetSamlNameId(BSE::IBasicStream<unsigned char>* pToken, BSE::CBasicString<unsigned short>& identity);

} // namespace SIGSVR
