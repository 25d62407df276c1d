// The signature session: one object per opened provider, the result object of its
// operations, the private-key base, the provider list the session factory asks, and the
// global termination of the providers.
#pragma once

#include <cstdint>
#include <string>

#include "base/date.h"
#include "base/object.h"
#include "base/string.h"
#include "signature/asn1/hash.h"
#include "signature/certificates/certificate.h"
#include "signature/certificates/store.h"
#include "signature/session/parameters.h"
#include "signature/session/properties.h"

namespace SIG {

class CDSS;
class CRevocationInformation;

// The result of a session operation.
class CSignature : public BSE::CObject {
public:
    CSignature() = default;
    bool IsValid() const override { return true; }
    // Copies the signature bytes (array new), sets the size.
    void SetBytes(const unsigned char* pData, std::uint64_t nSize);
    const unsigned char* GetBytes() const { return m_pBytes; }

    int m_nCode = 0;
    BSE::CBasicString<unsigned short> m_message;
    std::uint64_t m_nSize = 0;
    CCertificateStorePtr m_pStore;
    CCertificatePtr m_pCertificate;
    CDataValuePtr m_pCMS;

protected:
    ~CSignature() override;

private:
    unsigned char* m_pBytes = nullptr;
};

using CSignaturePtr = BSE::CObjectPtr<CSignature>;

// A private key handed out by a provider.
class CKey : public BSE::CObject {
public:
    // The public-key algorithm identifier (new reference).
    virtual CDataValuePtr GetAlgorithm() = 0;

protected:
    ~CKey() override = default;
};

using CKeyPtr = BSE::CObjectPtr<CKey>;

class CSession;
using CSessionPtr = BSE::CObjectPtr<CSession>;

class CSession : public BSE::CObject {
public:
    // Padding choices of SignHash.
    enum { ePaddingDefault = 0, ePaddingPKCS1 = 1, ePaddingPSS = 2 };

    explicit CSession(CSessionProperties* pProperties);

    // The operations not built here yet answer null, -1 or false with a "not available" trace.
    virtual CSignaturePtr CreateSignature(CSignature* pPrevious, CSignatureParameters* pParameters, CHash* pHash,
                                          CSessionProperties* pProperties, CDSS* pStore);
    virtual CSignaturePtr CreateTimeStamp(CSignature* pPrevious, CSignatureParameters* pParameters, CHash* pHash,
                                          CSessionProperties* pProperties, CDSS* pStore);
    // A result with code 0.
    virtual CSignaturePtr Test(CSessionProperties* pProperties);
    virtual int GetDigestAlgorithm(CSignature* pSignature, char* szBuffer, int nSize, int nSubFilter);
    virtual int VerifyCMS(CSignature* pSignature, CHash* pHash, BSE::CDate& validationTime, int nSubFilter,
                          CDSS* pStore);
    virtual int AddValidationInformation(CSignature* pSignature, CSignatureParameters* pParameters,
                                         const BSE::CDate& validationTime, CDSS* pStore);
    virtual bool IsSignedBy(CCertificate* pCertificate, CCertificate* pIssuer);
    virtual CCertificateStorePtr GetCertificateStore(const char* szName, bool bCurrentUser,
                                                     CSessionProperties* pProperties) = 0;
    // A new hash (count 0), or null.
    virtual CHash* CreateHash(const char* szDigestOID) = 0;
    virtual CKeyPtr GetPrivateKey(CCertificate* pCertificate) = 0;
    virtual int SignHash(CHash* pHash, CKey* pKey, int nPadding, CDataValuePtr& pSignatureValue,
                         CDataValuePtr& pSignatureAlgorithm) = 0;
    virtual int Verify(CCertificate* pCertificate, CDataValue* pAlgorithm, CDataValue* pSignatureValue,
                       const unsigned char* pData, std::uint64_t nLength);
    virtual int VerifyHash(CCertificate* pCertificate, CDataValue* pAlgorithm, CDataValue* pSignatureValue,
                           CHash* pHash) = 0;
    virtual bool SupportsSHA256() = 0;
    // Revocation information for one chain certificate into the store: 0, or 11 with the
    // certificate's name as the signature's message.
    virtual int EmbedRevocationInformation(CSignature* pSignature, CSignatureParameters* pParameters,
                                           CCertificate* pCertificate, CCertificate* pIssuer,
                                           const BSE::CDate& validationTime, CRevocationInformation* pCMSInformation,
                                           CDSS* pStore);

    // The session's last error text (empty when there is none).
    std::u16string GetErrorText() const { return reinterpret_cast<const char16_t*>(m_errorText.GetData()); }
    void SetErrorText(const unsigned short* szText) { m_errorText = szText; }
    CSessionProperties* GetProperties() const { return m_pProperties.Get(); }
    const char* GetProxyURL() const { return m_proxyURL.GetData(); }
    const char* GetProxyCredentials() const { return m_proxyCredentials.GetData(); }
    // The proxy of a network request: the parameters' URL and credentials, each replaced by
    // the session's own when not given; null when neither has one.
    const char* GetRequestProxyURL(const CSignatureParameters* pParameters) const;
    const char* GetRequestProxyCredentials(const CSignatureParameters* pParameters) const;

    // The property of that name: first the per-call properties, then the session's; the first
    // one found decides, also when its text is null.
    CSessionProperty* FindProperty(CSessionProperties* pPerCall, const char16_t* szName) const;

    // A session for the provider text from the providers in order (the remote service for a
    // text beginning with "http", then PKCS#11); null when none makes one.
    static CSessionPtr Create(const char* szProvider, CSessionProperties* pProperties);

protected:
    ~CSession() override = default;

    BSE::CBasicString<unsigned short> m_errorText;

private:
    BSE::CObjectPtr<CSessionProperties> m_pProperties;
    BSE::CBasicString<char> m_proxyURL;
    BSE::CBasicString<char> m_proxyCredentials;
};

// A provider of sessions: its factory (null result: not this provider's text) and its
// global termination (may be null).
enum ESessionProvider { eProviderRemoteService = 0, eProviderPKCS11 = 1, eProviderCount = 2 };
using TSessionFactory = CSession* (*)(const char* szProvider, CSessionProperties* pProperties);
using TProviderTerminate = void (*)();
// Installs a provider (null factory: none; the default for both).
void SetSessionProvider(ESessionProvider eProvider, TSessionFactory pfnFactory, TProviderTerminate pfnTerminate);
// Whether a factory is registered for the provider.
bool HasSessionProvider(ESessionProvider eProvider);

// The revocation layer's validation-information operation behind
// CSession::AddValidationInformation (null, the default: not available).
using TAddValidationInformation = int (*)(CSession& session, CSignature* pSignature, CSignatureParameters* pParameters,
                                          const BSE::CDate& validationTime, CDSS* pStore);
void SetAddValidationInformation(TAddValidationInformation pfAdd);
TAddValidationInformation GetAddValidationInformation();
// The revocation layer's operations behind CSession::EmbedRevocationInformation and
// CSession::CreateTimeStamp (null, the default: not available).
using TEmbedRevocationInformation = int (*)(CSession& session, CSignature* pSignature,
                                            CSignatureParameters* pParameters, CCertificate* pCertificate,
                                            CCertificate* pIssuer, const BSE::CDate& validationTime,
                                            CRevocationInformation* pCMSInformation, CDSS* pStore);
void SetEmbedRevocationInformation(TEmbedRevocationInformation pfEmbed);
TEmbedRevocationInformation GetEmbedRevocationInformation();
using TCreateTimeStamp = CSignaturePtr (*)(CSession& session, CSignature* pPrevious,
                                           CSignatureParameters* pParameters, CHash* pHash);
void SetCreateTimeStamp(TCreateTimeStamp pfCreate);
TCreateTimeStamp GetCreateTimeStamp();
// The signing and validation operations behind CSession::CreateSignature,
// CSession::GetDigestAlgorithm, CSession::VerifyCMS, CSession::IsSignedBy and CSession::Verify (a null table or null entry, the
// default: not available).
struct TSessionOperations {
    CSignaturePtr (*pfCreateSignature)(CSession& session, CSignature* pPrevious, CSignatureParameters* pParameters,
                                       CHash* pHash, CSessionProperties* pProperties, CDSS* pStore);
    int (*pfGetDigestAlgorithm)(CSession& session, CSignature* pSignature, char* szBuffer, int nSize,
                                int nSubFilter);
    int (*pfVerifyCMS)(CSession& session, CSignature* pSignature, CHash* pHash, BSE::CDate& validationTime,
                       int nSubFilter, CDSS* pStore);
    bool (*pfIsSignedBy)(CSession& session, CCertificate* pCertificate, CCertificate* pIssuer);
    int (*pfVerify)(CSession& session, CCertificate* pCertificate, CDataValue* pAlgorithm, CDataValue* pSignatureValue,
                    const unsigned char* pData, std::uint64_t nLength);
};
void SetSessionOperations(const TSessionOperations* pOperations);
const TSessionOperations* GetSessionOperations();

// The session of a validation profile's provider text: through the installed factory, else
// (the default) from the provider list as CSession::Create.
void SetProfileSessionFactory(TSessionFactory pfnFactory);
TSessionFactory GetProfileSessionFactory();
CSessionPtr CreateProfileSession(const char* szProvider, CSessionProperties* pProperties);

// Ends the process-wide state of every provider, each once.
void GlobalTerminate();

} // namespace SIG
