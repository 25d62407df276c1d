// The interface between the signer and the signature handler: the process-wide table of ten
// entry points (SignaturePluginFunctions) and the plain records passed to them by pointer.
//
// The signer does no cryptography itself. The signature layer registers its entry points with
// SetSignatureHandler; the first signer constructed copies the registered entry points into
// the table once per process (or, when none are registered, entry points that answer every
// call "not available": session creation fails with "Signature handler not available.", which
// the signer reports as 0x8A130101). The table is never cleared.
#pragma once

#include <cstdint>

extern "C" {

// The session properties as the handler enumerates them; the context is the signer's map.
struct TPdfSessionProperties {
    int (*pfFirst)(void* pContext);
    int (*pfEnd)(void* pContext);
    int (*pfNext)(void* pContext, int nPosition);
    const unsigned short* (*pfName)(void* pContext, int nPosition);
    int (*pfType)(void* pContext, const unsigned short* szName);
    const unsigned short* (*pfString)(void* pContext, const unsigned short* szName);
    int64_t (*pfBytes)(void* pContext, const unsigned short* szName, unsigned char* pBuffer, int64_t nSize);
    void* pContext;
};

// One per signer, zeroed at construction; the handler reads and writes it.
struct TPdfSignatureSession {
    const unsigned short* szProvider;
    int32_t nErrorCode;
    void* pSession;
    unsigned short szMessage[256];
    TPdfSessionProperties* pProperties;
};

// One per handler call, zero-filled, its size in its first field.
struct TPdfSignatureRequest {
    uint32_t nSize;
    const char* szFilter;
    const char* szSubFilter;
    const unsigned short* szName;
    const unsigned short* szEMail;
    const unsigned short* szIssuer;
    const unsigned short* szSerialNumber;
    const unsigned short* szStore;
    int32_t nStoreLocation;
    unsigned short szDate[20];
    const unsigned short* szTimeStampSigner;
    const unsigned short* szTimeStampURL;
    const char* szTimeStampCredentials;
    const unsigned short* szProxyURL;
    const char* szProxyCredentials;
    int32_t nEmbedRevocationInfo;
    unsigned char* pData;
    uint64_t nDataLength;
    TPdfSignatureSession* pSession;
    unsigned char signerFingerprint[20];
    unsigned char timeStampFingerprint[20];
    int32_t nNoCache;
    int32_t nDocumentTimeStamp;
    const unsigned short* szAppName;
    const unsigned short* szAppRevision;
};

// The signed bytes of a file: the two byte ranges read in order.
struct TPdfSignatureDataSource {
    int64_t (*pfGetLength)(void* pContext);
    int64_t (*pfRead)(void* pContext, unsigned char* pBuffer, int64_t nSize);
    void* pContext;
};

// The document security store: certificates, OCSP responses and CRLs (count, get, add each).
struct TPdfDocumentSecurityStore {
    int (*pfCertCount)(void* pContext);
    int64_t (*pfCertGet)(void* pContext, int nIndex, unsigned char* pBuffer, int64_t nSize);
    int (*pfCertAdd)(void* pContext, const unsigned char* pData, int64_t nSize);
    int (*pfOCSPCount)(void* pContext);
    int64_t (*pfOCSPGet)(void* pContext, int nIndex, unsigned char* pBuffer, int64_t nSize);
    int (*pfOCSPAdd)(void* pContext, const unsigned char* pData, int64_t nSize);
    int (*pfCRLCount)(void* pContext);
    int64_t (*pfCRLGet)(void* pContext, int nIndex, unsigned char* pBuffer, int64_t nSize);
    int (*pfCRLAdd)(void* pContext, const unsigned char* pData, int64_t nSize);
    void* pContext;
};

struct TSignaturePluginFunctions {
    int (*pfCreateSession)(TPdfSignatureSession* pSession);
    int (*pfDestroySession)(TPdfSignatureSession* pSession);
    int (*pfTestSession)(TPdfSignatureSession* pSession);
    int64_t (*pfGetSignatureSize)(TPdfSignatureRequest* pRequest, TPdfDocumentSecurityStore* pStore);
    int (*pfCreateSignature)(TPdfSignatureRequest* pRequest, TPdfSignatureDataSource* pSource,
                             TPdfDocumentSecurityStore* pStore);
    int (*pfValidateSignature)(TPdfSignatureRequest* pRequest, TPdfSignatureDataSource* pSource,
                               TPdfDocumentSecurityStore* pStore);
    int (*pfGetPOEDate)(TPdfSignatureRequest* pRequest);
    int (*pfAddValidationInformation)(TPdfSignatureRequest* pRequest, TPdfDocumentSecurityStore* pStore);
    void (*pfFreeBuffer)(TPdfSignatureRequest* pRequest);
    void (*pfTerminate)();
};

// All null at program start; filled once by the first signer.
extern TSignaturePluginFunctions SignaturePluginFunctions;

} // extern "C"

namespace PDF {

// Registers the handler's entry points (copied); the first signer constructed afterwards
// puts them into SignaturePluginFunctions. Registering after that changes nothing.
void SetSignatureHandler(const TSignaturePluginFunctions* pFunctions);
// Whether a signature handler is set.
bool HasSignatureHandler();
// Fills SignaturePluginFunctions once per process (the signer's constructor calls it).
void FillSignaturePluginFunctions();
// True when a signature handler was registered (after FillSignaturePluginFunctions): without
// one every signing entry point answers "Signature handler not available.".
bool IsSignatureHandlerAvailable();

} // namespace PDF
