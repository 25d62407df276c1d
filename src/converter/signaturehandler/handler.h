// The signature handler: the ten entry points through which the document signer reaches the
// signature layer, the signing and validation operations of the signature session behind
// them, and their installer.
#pragma once

#include "converter/signer/sighandler.h"
#include "signature/session/session.h"

namespace SIG {

// The handler's per-session state behind TPdfSignatureSession::pSession.
struct PluginSessionState {
    CSessionPtr m_pSession;
    CSignaturePtr m_pPending;
    std::u16string m_subject;
    std::u16string m_email;
    std::u16string m_issuer;
    std::u16string m_timeStampSubject;
    std::u16string m_buildName;
    std::u16string m_buildVersion;
};

// The version every request must carry (the request's size).
constexpr std::uint32_t kRequestVersion = 248;

int PluginCreateSession(TPdfSignatureSession* pSession);
int PluginDestroySession(TPdfSignatureSession* pSession);
int PluginTestSession(TPdfSignatureSession* pSession);
std::int64_t PluginGetSignatureSize(TPdfSignatureRequest* pRequest, TPdfDocumentSecurityStore* pStore);
int PluginCreateSignature(TPdfSignatureRequest* pRequest, TPdfSignatureDataSource* pReader,
                          TPdfDocumentSecurityStore* pStore);
int PluginValidateSignature(TPdfSignatureRequest* pRequest, TPdfSignatureDataSource* pReader,
                            TPdfDocumentSecurityStore* pStore);
int PluginGetPOEDate(TPdfSignatureRequest* pRequest);
int PluginAddValidationInformation(TPdfSignatureRequest* pRequest, TPdfDocumentSecurityStore* pStore);
void PluginFreeBuffer(TPdfSignatureRequest* pRequest);
void PluginTerminate();

// The properties of the signer's map as a new property set (null callbacks: empty).
BSE::CObjectPtr<CSessionProperties> PluginReadProperties(const TPdfSessionProperties* pProperties);

// The table of the ten entry points.
const TSignaturePluginFunctions& GetSignatureHandlerFunctions();

// The session operations (installed by InstallSignatureHandler).
CSignaturePtr CreateSignatureFor(CSession& session, CSignature* pPrevious, CSignatureParameters* pParameters,
                                 CHash* pHash, CSessionProperties* pProperties, CDSS* pStore);
int GetDigestAlgorithmFor(CSession& session, CSignature* pSignature, char* szBuffer, int nSize, int nSubFilter);
int VerifyCMSFor(CSession& session, CSignature* pSignature, CHash* pHash, BSE::CDate& validationTime, int nSubFilter,
                 CDSS* pStore);

bool IsSignedByFor(CSession& session, CCertificate* pCertificate, CCertificate* pIssuer);
int VerifyFor(CSession& session, CCertificate* pCertificate, CDataValue* pAlgorithm, CDataValue* pSignatureValue,
              const unsigned char* pData, std::uint64_t nLength);

// The session of a validation profile: a PKCS#11 session only on a module this run loaded
// already (nothing named in a profile is loaded), else none.
CSession* CreateProfileSessionFor(const char* szProvider, CSessionProperties* pProperties);

// Registers the entry points with the signer and the operations with the session.
void InstallSignatureHandler();

} // namespace SIG
