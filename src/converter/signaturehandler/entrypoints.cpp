/*
 * Implements the signature plugin's function table on top of CSession: each entry point translates
 * a C-style request, its callbacks and its record into session objects and writes the outcome
 * back. PluginCreateSession attaches a PluginSessionState to the record, the other session calls
 * find it there, and PluginDestroySession deletes it. Request calls go through Begin, which checks
 * the pointers and the version and clears the record. PluginGetSignatureSize leaves a pending
 * signature in the state that the next PluginCreateSignature consumes. Texts handed back through
 * the request point into the state, so they last no longer than it does. InstallSignatureHandler
 * registers the table and the session functions.
 */
#include <algorithm>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "base/text.h"
#include "base/trace.h"
#include "signature/asn1/message.h"
#include "signature/pkcs11/session.h"
#include "signature/revocation/tsp.h"
#include "signature/session/cms.h"
#include "signature/session/dss.h"
#include "converter/signaturehandler/common.h"
#include "converter/signaturehandler/handler.h"
#include "validator/sigservices.h"

namespace SIG {

namespace {

const char kPluginComponent[] = "PDF Signature Plugin";
constexpr std::size_t kBlockSize = 8192;

// Null counts as an empty text, so callers can pass optional request fields straight through.
std::size_t Length16(const unsigned short* sz) {
    std::size_t n = 0;
    if (sz != nullptr)
        while (sz[n] != 0)
            ++n;
    return n;
}

std::u16string Text16(const unsigned short* sz) {
    return sz != nullptr ? std::u16string(reinterpret_cast<const char16_t*>(sz), Length16(sz)) : std::u16string();
}

std::string Local(const unsigned short* sz) { return handler::LocalText(sz); }

// The record's message: at most 255 units and the terminator.
void SetRecordMessage(TPdfSignatureSession* pRecord, const unsigned short* szText) {
    // A null or empty text gives n = 0 and so clears the message. A text of 300 units is cut to
    // 255, which puts the terminator at index 255, the last one written.
    const std::size_t n = std::min<std::size_t>(Length16(szText), 255);
    if (n != 0)
        std::memcpy(pRecord->szMessage, szText, n * sizeof(unsigned short));
    pRecord->szMessage[n] = 0;
    pRecord->szMessage[255] = 0;
}

// Sets code and message together. Places that assign only nErrorCode rely on the message having
// been cleared by CheckVersion.
void SetResult(TPdfSignatureSession* pRecord, int nCode, const unsigned short* szText) {
    pRecord->nErrorCode = nCode;
    SetRecordMessage(pRecord, szText);
}

// The cast checks nothing: pSession must be null or the state that PluginCreateSession stored
// there.
PluginSessionState* StateOf(const TPdfSignatureSession* pRecord) {
    return pRecord != nullptr ? static_cast<PluginSessionState*>(pRecord->pSession) : nullptr;
}

// The request, its record, its state and the state's session are there.
PluginSessionState* CheckRequest(const TPdfSignatureRequest* pRequest) {
    if (pRequest == nullptr)
        return nullptr;
    PluginSessionState* pState = StateOf(pRequest->pSession);
    return pState != nullptr && pState->m_pSession ? pState : nullptr;
}

// The version check; afterwards the record is cleared. False: a mismatch (recorded).
bool CheckVersion(const TPdfSignatureRequest* pRequest) {
    TPdfSignatureSession* pRecord = pRequest->pSession;
    // nSize is compared for equality, so a request with a larger value is refused just like one
    // with a smaller value.
    if (pRequest->nSize != kRequestVersion) {
        BSE_TRACE("E", kPluginComponent, "Version mismatch.");
        SetResult(pRecord, -1, reinterpret_cast<const unsigned short*>(u"Version mismatch."));
        return false;
    }
    // From here on the record reads as success with an empty message until a later step sets
    // something else.
    SetResult(pRecord, 0, nullptr);
    return true;
}

// The request's state once the arguments (bArguments: the other required pointers) and the
// version passed; null otherwise (a version mismatch recorded).
PluginSessionState* Begin(const TPdfSignatureRequest* pRequest, bool bArguments = true) {
    // CheckVersion dereferences the request and its record, so it may run only after CheckRequest
    // has found both. When a pointer is missing, the record stays as it was, and the caller learns
    // of the failure only from the return value.
    PluginSessionState* pState = bArguments ? CheckRequest(pRequest) : nullptr;
    return pState != nullptr && CheckVersion(pRequest) ? pState : nullptr;
}

// Copies the request's texts into the parameters, with null becoming empty, so the parameters do
// not depend on how long the request's strings live.
void FillParameters(const TPdfSignatureRequest* pRequest, CSignatureParameters& parameters) {
    parameters.m_storeName = Text16(pRequest->szStore);
    parameters.m_certificateName = Text16(pRequest->szName);
    parameters.m_issuerName = Text16(pRequest->szIssuer);
    parameters.m_serialNumber = Text16(pRequest->szSerialNumber);
    parameters.m_proxyURL = Local(pRequest->szProxyURL);
    parameters.m_tsaURL = Local(pRequest->szTimeStampURL);
    parameters.m_proxyCredentials = pRequest->szProxyCredentials != nullptr ? pRequest->szProxyCredentials : "";
    parameters.m_tsaCredentials = pRequest->szTimeStampCredentials != nullptr ? pRequest->szTimeStampCredentials : "";
    // The length comes from the target, so signerFingerprint must hold at least as many bytes as
    // m_fingerprint.
    std::memcpy(parameters.m_fingerprint.data(), pRequest->signerFingerprint, parameters.m_fingerprint.size());
    parameters.m_bHasFingerprint = true;
    parameters.m_bCurrentUser = pRequest->nStoreLocation != 0;
    // The request has a single switch for revocation data: any value but zero asks for both OCSP
    // and CRL.
    parameters.m_nRevocationMode =
        pRequest->nEmbedRevocationInfo != 0 ? CSignatureParameters::eRevocationOCSP | CSignatureParameters::eRevocationCRL
                                            : 0;
    parameters.m_bNoCache = pRequest->nNoCache != 0;
    // Normalize comes last so that it sees all the fields set above.
    parameters.Normalize();
}

BSE::CObjectPtr<CDSS> MakeStore(const TPdfDocumentSecurityStore* pStore) {
    if (pStore == nullptr)
        return nullptr;
    // The initializer is positional: count, get and add for certificates, then for OCSP, then for
    // CRLs, with the context last. Two swapped members of the same type would compile unnoticed.
    // The callbacks and the context are taken over as plain pointers and must stay usable while
    // the store is in use.
    TDSSCallbacks c{pStore->pfCertCount, pStore->pfCertGet, pStore->pfCertAdd, pStore->pfOCSPCount, pStore->pfOCSPGet,
                    pStore->pfOCSPAdd,   pStore->pfCRLCount, pStore->pfCRLGet, pStore->pfCRLAdd,   pStore->pContext};
    return BSE::CObjectPtr<CDSS>(new CDSSProvider(c));
}

// The SubFilter rule of sizing and signing: the type, the SubFilter written back.
int SigningType(TPdfSignatureRequest* pRequest) {
    // A document time stamp takes precedence over whatever SubFilter the caller gave. The names
    // written back are string literals, so the request may keep the pointers.
    if (pRequest->nDocumentTimeStamp != 0) {
        pRequest->szSubFilter = "ETSI.RFC3161";
        return CSignatureParameters::eTypeDocumentTimeStamp;
    }
    if (pRequest->szSubFilter != nullptr && std::strcmp(pRequest->szSubFilter, "ETSI.CAdES.detached") == 0)
        return CSignatureParameters::eTypeCAdESDetached;
    // Any other SubFilter, null included, ends up as detached PKCS#7. The name written back
    // selects the same type again, so sizing and then signing the same request agree.
    pRequest->szSubFilter = "adbe.pkcs7.detached";
    return CSignatureParameters::eTypePKCS7Detached;
}

// The pointer comes from the property object, so a caller that needs the text beyond this call has
// to copy it while the properties are alive.
const unsigned short* PropertyText(CSession& session, CSessionProperties* pPerCall, const char16_t* szName) {
    CSessionProperty* p = session.FindProperty(pPerCall, szName);
    return p != nullptr ? p->GetText() : nullptr;
}

// Feeds the reader's bytes to the hash (null hash: read and dropped).
void HashReader(TPdfSignatureDataSource* pReader, CHash* pHash) {
    // Reads until the callback returns zero or a negative count. With full reads, 20000 bytes
    // arrive as 8192, 8192 and 3616, and the fourth read ends the loop.
    std::vector<unsigned char> block(kBlockSize);
    for (;;) {
        const std::int64_t n = pReader->pfRead(pReader->pContext, block.data(), static_cast<std::int64_t>(kBlockSize));
        if (n <= 0)
            break;
        // The count comes from a callback; capping it at the block size keeps the hash from
        // reading past the buffer.
        if (pHash != nullptr)
            pHash->Update(block.data(), static_cast<std::size_t>(std::min<std::int64_t>(n, kBlockSize)));
    }
}

// The PDF date text of a date in UTC ("D:YYYYMMDDHHmmSSZ") into the request's field.
void WriteDate(const BSE::CDate& date, unsigned short* szDate) {
    // The field must have room for 20 units. The date text takes 17 and its terminator one more.
    // An unset date leaves the field empty.
    szDate[0] = 0;
    if (!date.IsSet())
        return;
    time_t t = date.GetTime();
    BSE::CDate utc;
    // If the conversion to UTC or the formatting fails, the field is emptied again, so no partial
    // date is left in it.
    if (!utc.SetUTCTime(&t, BSE::CDate::eAll) || !utc.Format(szDate, 20, BSE::CDate::eKindPdf))
        szDate[0] = 0;
    szDate[19] = 0;
}

bool ReadDate(const unsigned short* szDate, BSE::CDate& date) {
    // The field may fill all 20 units without a terminator. The 21st unit of the copy stays zero
    // and ends the text for Parse.
    unsigned short text[21] = {};
    std::memcpy(text, szDate, 20 * sizeof(unsigned short));
    if (text[0] == 0)
        return false;
    return date.Parse(text, BSE::CDate::eKindPdf);
}

// Returns null for missing or empty data. In that case pbDER is not written, so the caller has to
// preset its flag.
CDataValuePtr DecodeBytes(const unsigned char* pData, std::uint64_t nLength, bool* pbDER = nullptr) {
    if (pData == nullptr || nLength == 0)
        return nullptr;
    CMessage message(pData, nLength);
    CDataValuePtr p;
    // Attach takes over the pointer that DecodeMessage returns. IsDER is asked only afterwards,
    // once the message has been decoded.
    p.Attach(DecodeMessage(message));
    if (pbDER != nullptr)
        *pbDER = message.IsDER();
    return p;
}

void Fingerprint(CCertificate* pCertificate, unsigned char* pTarget) {
    CDataValuePtr p = pCertificate->GetFingerprint();
    // Only a fingerprint of exactly 20 bytes is copied; otherwise the target keeps its content.
    // PluginValidateSignature therefore zeroes both fingerprint fields before it gets here.
    if (p && p->GetSize() == 20 && p->GetData() != nullptr)
        std::memcpy(pTarget, p->GetData(), 20);
}

std::u16string DisplayText(const unsigned short* sz) { return Text16(sz); }

} // namespace

BSE::CObjectPtr<CSessionProperties> PluginReadProperties(const TPdfSessionProperties* p) {
    BSE::CObjectPtr<CSessionProperties> pProperties(new CSessionProperties());
    // These five callbacks are needed to walk the properties at all. Without one of them the
    // result is an empty set, not null, so callers can use it unchecked. The string and byte
    // callbacks are optional and are tested where they are used.
    if (p == nullptr || p->pfFirst == nullptr || p->pfEnd == nullptr || p->pfNext == nullptr || p->pfName == nullptr ||
        p->pfType == nullptr)
        return pProperties;
    const int nEnd = p->pfEnd(p->pContext);
    int nGuard = 0;
    // The guard ends the walk after 1000000 steps in case pfNext never arrives at the end
    // position.
    for (int i = p->pfFirst(p->pContext); i != nEnd && nGuard < 1000000; i = p->pfNext(p->pContext, i), ++nGuard) {
        const unsigned short* szName = p->pfName(p->pContext, i);
        if (szName == nullptr)
            continue;
        // The name is copied before further callbacks run, so the map key does not depend on the
        // caller's buffer.
        const std::u16string name = Text16(szName);
        BSE::CObjectPtr<CSessionProperty> pProperty(new CSessionProperty());
        const int nType = p->pfType(p->pContext, szName);
        if (nType == 0 && p->pfString != nullptr) {
            pProperty->m_text = Text16(p->pfString(p->pContext, szName));
        } else if (nType == 1 && p->pfBytes != nullptr) {
            // The first call, without a buffer, asks for the length; the second fetches the bytes.
            const std::int64_t n = p->pfBytes(p->pContext, szName, nullptr, 0);
            // A length of zero, below zero or from 1 GiB up fetches nothing. The property is still
            // stored, as a byte property without content.
            if (n > 0 && n < (std::int64_t(1) << 30)) {
                pProperty->m_bytes.resize(static_cast<std::size_t>(n));
                const std::int64_t got = p->pfBytes(p->pContext, szName, pProperty->m_bytes.data(), n);
                // The second call may report another count than the first. With n = 100, a result
                // of 60 keeps 60 bytes, -1 keeps none and 150 keeps 100.
                pProperty->m_bytes.resize(static_cast<std::size_t>(std::clamp<std::int64_t>(got, 0, n)));
            }
            pProperty->m_bBytes = true;
        } else
            continue;
        // A name that occurs twice keeps its last value. Types other than 0 and 1, or those whose
        // callback is missing, never get here.
        pProperties->m_properties[name] = pProperty;
    }
    return pProperties;
}

int PluginCreateSession(TPdfSignatureSession* pRecord) {
    if (pRecord == nullptr)
        return -1;
    // The state is attached before the session is created and stays attached on failure, so
    // PluginDestroySession is due after a return of 1 as well. A state already in the record would
    // be overwritten, so a record has to be destroyed before it is used again.
    PluginSessionState* pState = new PluginSessionState();
    pRecord->pSession = pState;
    SetResult(pRecord, 0, nullptr);
    BSE::CObjectPtr<CSessionProperties> pProperties = PluginReadProperties(pRecord->pProperties);
    const std::string provider = Local(pRecord->szProvider);
    pState->m_pSession = CSession::Create(provider.c_str(), pProperties.Get());
    if (pState->m_pSession && pState->m_pSession->IsValid())
        return 0;
    // Two failures meet here: no session at all, which gets the fixed text, and a session that is
    // not valid, whose own error text is used if it has one. SetResult copies the text, so the
    // local string may go.
    const std::u16string error = pState->m_pSession ? pState->m_pSession->GetErrorText() : std::u16string();
    SetResult(pRecord, 1,
              reinterpret_cast<const unsigned short*>(error.empty() ? u"Invalid provider specified." : error.c_str()));
    return 1;
}

int PluginDestroySession(TPdfSignatureSession* pRecord) {
    if (pRecord == nullptr)
        return -1;
    PluginSessionState* pState = StateOf(pRecord);
    // The record lets go of the state before it is deleted, so a second call finds null, deletes
    // nothing and returns 0 again. Texts that requests still point to in the state end here.
    pRecord->pSession = nullptr;
    delete pState;
    return 0;
}

int PluginTestSession(TPdfSignatureSession* pRecord) {
    PluginSessionState* pState = StateOf(pRecord);
    // Without a state or session the result is 0 and the record is not touched.
    if (pState == nullptr || !pState->m_pSession)
        return 0;
    // The properties are read again for each call, so changes the caller made since the session
    // was created take effect.
    BSE::CObjectPtr<CSessionProperties> pProperties = PluginReadProperties(pRecord->pProperties);
    CSignaturePtr pResult = pState->m_pSession->Test(pProperties.Get());
    if (!pResult) {
        SetResult(pRecord, -1, nullptr);
        return -1;
    }
    SetResult(pRecord, pResult->m_nCode, pResult->m_message.GetData());
    return pResult->m_nCode;
}

// Runs the signing path without a hash to learn the size to reserve. A return of 0 also covers
// failure.
std::int64_t PluginGetSignatureSize(TPdfSignatureRequest* pRequest, TPdfDocumentSecurityStore* pStore) {
    PluginSessionState* pState = Begin(pRequest);
    if (pState == nullptr)
        return 0;
    TPdfSignatureSession* pRecord = pRequest->pSession;
    CSession& session = *pState->m_pSession;
    BSE::CObjectPtr<CSessionProperties> pProperties = PluginReadProperties(pRecord->pProperties);
    pRequest->szFilter = "Adobe.PPKLite";
    CSignatureParameters parameters;
    FillParameters(pRequest, parameters);
    BSE::CObjectPtr<CDSS> pDSS = MakeStore(pStore);
    parameters.m_nType = SigningType(pRequest);
    // The null pending signature and null hash distinguish this sizing call from the one in
    // PluginCreateSignature, which passes both.
    CSignaturePtr pResult = parameters.m_nType == CSignatureParameters::eTypeDocumentTimeStamp
                                ? session.CreateTimeStamp(nullptr, &parameters, nullptr, pProperties.Get(), pDSS.Get())
                                : session.CreateSignature(nullptr, &parameters, nullptr, pProperties.Get(), pDSS.Get());
    // Kept for the following PluginCreateSignature. A new sizing call replaces it, and a null
    // result clears it.
    pState->m_pPending = pResult;
    if (!pResult) {
        pRecord->nErrorCode = -1;
        return 0;
    }
    // The text is copied into the state because pProperties is released when this function
    // returns, while the caller reads szAppName afterwards.
    if (const unsigned short* sz = PropertyText(session, pProperties.Get(), u"Prop_Build.App.Name")) {
        pState->m_buildName = Text16(sz);
        pRequest->szAppName = reinterpret_cast<const unsigned short*>(pState->m_buildName.c_str());
    }
    if (const unsigned short* sz = PropertyText(session, pProperties.Get(), u"Prop_Build.App.REx")) {
        pState->m_buildVersion = Text16(sz);
        pRequest->szAppRevision = reinterpret_cast<const unsigned short*>(pState->m_buildVersion.c_str());
    }
    // The size is returned whatever the code is, so a caller has to look at nErrorCode too.
    SetResult(pRecord, pResult->m_nCode, pResult->m_message.GetData());
    return static_cast<std::int64_t>(pResult->m_nSize);
}

namespace {

struct SDigestName {
    const char16_t* m_szName;
    const char* m_szOID;
};
// The names are compared exactly, including case and hyphen: "SHA-256" is found, "sha-256" and
// "SHA256" are not.
const SDigestName kDigests[] = {{u"SHA-1", "1.3.14.3.2.26"},        {u"SHA-256", "2.16.840.1.101.3.4.2.1"},
                                {u"SHA-384", "2.16.840.1.101.3.4.2.2"}, {u"SHA-512", "2.16.840.1.101.3.4.2.3"},
                                {u"RIPEMD-160", "1.3.36.3.2.1"},    {u"RIPEMD-256", "1.3.36.3.2.3"}};

// The document hash of a signing call; null with the record set to -2.
CHashPtr ChooseDigest(CSession& session, CSessionProperties* pProperties, TPdfSignatureSession* pRecord) {
    CHashPtr pHash;
    CSessionProperty* pProperty = session.FindProperty(pProperties, u"MessageDigestAlgorithm");
    // An algorithm named by a property is binding: if it is unknown or the session cannot create
    // it, the call fails instead of falling back to another one.
    if (pProperty != nullptr) {
        const std::u16string name = Text16(pProperty->GetText());
        const SDigestName* pFound = nullptr;
        for (const SDigestName& d : kDigests)
            if (name == d.m_szName)
                pFound = &d;
        if (pFound == nullptr) {
            const std::string local = Local(pProperty->GetText());
            BSE_TRACE("E", kPluginComponent, "Unknown or unimplemented message digest algorithm %s.", local.c_str());
        } else
            pHash = session.CreateHash(pFound->m_szOID);
    } else {
        // Without the property SHA-256 is preferred. SHA-1 is used when the session does not
        // support SHA-256 or returns no hash for it.
        if (session.SupportsSHA256())
            pHash = session.CreateHash("2.16.840.1.101.3.4.2.1");
        if (!pHash)
            pHash = session.CreateHash("1.3.14.3.2.26");
    }
    if (!pHash)
        SetResult(pRecord, -2, reinterpret_cast<const unsigned short*>(u"Unknown message digest algorithm."));
    return pHash;
}

} // namespace

int PluginCreateSignature(TPdfSignatureRequest* pRequest, TPdfSignatureDataSource* pReader,
                          TPdfDocumentSecurityStore* pStore) {
    PluginSessionState* pState = Begin(pRequest, pReader != nullptr && pReader->pfRead != nullptr);
    if (pState == nullptr)
        return -1;
    TPdfSignatureSession* pRecord = pRequest->pSession;
    CSession& session = *pState->m_pSession;
    BSE::CObjectPtr<CSessionProperties> pProperties = PluginReadProperties(pRecord->pProperties);
    pRequest->szFilter = "Adobe.PPKLite";
    // The digest is chosen before the reader is touched, so an unknown algorithm ends the call
    // without consuming any data.
    CHashPtr pHash = ChooseDigest(session, pProperties.Get(), pRecord);
    if (!pHash)
        return -2;
    HashReader(pReader, pHash.Get());
    CSignatureParameters parameters;
    FillParameters(pRequest, parameters);
    BSE::CObjectPtr<CDSS> pDSS = MakeStore(pStore);
    parameters.m_nType = SigningType(pRequest);
    // This counted pointer keeps the pending signature alive during the call. It is null when no
    // sizing call came before.
    CSignaturePtr pPending = pState->m_pPending;
    CSignaturePtr pResult =
        parameters.m_nType == CSignatureParameters::eTypeDocumentTimeStamp
            ? session.CreateTimeStamp(pPending.Get(), &parameters, pHash.Get(), pProperties.Get(), pDSS.Get())
            : session.CreateSignature(pPending.Get(), &parameters, pHash.Get(), pProperties.Get(), pDSS.Get());
    // Cleared before the result is looked at, so a pending signature serves one signing attempt
    // only, even a failed one.
    pState->m_pPending = nullptr;
    if (!pResult) {
        pRecord->nErrorCode = -1;
        return -1;
    }
    SetResult(pRecord, pResult->m_nCode, pResult->m_message.GetData());
    if (pResult->GetBytes() != nullptr && pResult->m_nSize > 0) {
        // The caller owns this buffer and returns it through PluginFreeBuffer, whose delete[]
        // matches this new[]. If the result has no bytes, pData and nDataLength keep their earlier
        // values.
        pRequest->pData = new unsigned char[static_cast<std::size_t>(pResult->m_nSize)];
        std::memcpy(pRequest->pData, pResult->GetBytes(), static_cast<std::size_t>(pResult->m_nSize));
        pRequest->nDataLength = pResult->m_nSize;
    }
    return pResult->m_nCode;
}

// The steps depend on each other: the signature is decoded to learn its digest algorithm, only
// then can the data be hashed, and the hash is needed to verify. The signer's details are filled
// in last, even when verification fails.
int PluginValidateSignature(TPdfSignatureRequest* pRequest, TPdfSignatureDataSource* pReader,
                            TPdfDocumentSecurityStore* pStore) {
    PluginSessionState* pState = Begin(pRequest, pReader != nullptr && pReader->pfRead != nullptr);
    if (pState == nullptr)
        return -1;
    TPdfSignatureSession* pRecord = pRequest->pSession;
    CSession& session = *pState->m_pSession;
    // A request may be used again; without this, a signature whose signer is not found would show
    // the fingerprints of an earlier one.
    std::memset(pRequest->signerFingerprint, 0, sizeof pRequest->signerFingerprint);
    std::memset(pRequest->timeStampFingerprint, 0, sizeof pRequest->timeStampFingerprint);
    const int nKind = ParseSubFilter(pRequest->szSubFilter);
    if (nKind == eKindUnknown) {
        pRecord->nErrorCode = -2;
        return -2;
    }
    CSignaturePtr pSignature(new CSignature());
    // Preset to true because DecodeBytes leaves it alone when there is nothing to decode.
    bool bDER = true;
    pSignature->m_pCMS = DecodeBytes(pRequest->pData, pRequest->nDataLength, &bDER);
    // The session gets the raw bytes as well as the decoded tree.
    pSignature->SetBytes(pRequest->pData, pRequest->nDataLength);
    if (!pSignature->m_pCMS) {
        BSE_TRACE("E", kPluginComponent, "Unable to decode CMS.");
        pRecord->nErrorCode = 1;
        return 1;
    }
    if (!bDER)
        BSE_TRACE("E", kPluginComponent, "Signature is not DER encoded.");
    char szAlgorithm[80] = "";
    int nResult = session.GetDigestAlgorithm(pSignature.Get(), szAlgorithm, sizeof szAlgorithm, nKind);
    if (nResult != 0) {
        BSE_TRACE("E", kPluginComponent, "Unable to get digest algorithm of CMS.");
        SetResult(pRecord, nResult, pSignature->m_message.GetData());
        return nResult;
    }
    // Forces an end to the name, whatever GetDigestAlgorithm wrote, before CreateHash reads it as
    // a string.
    szAlgorithm[sizeof szAlgorithm - 1] = 0;
    CHashPtr pHash(session.CreateHash(szAlgorithm));
    if (!pHash) {
        pRecord->nErrorCode = -1;
        return -1;
    }
    HashReader(pReader, pHash.Get());
    BSE::CDate validationTime;
    // The date is optional here, so the result of the read is not checked.
    ReadDate(pRequest->szDate, validationTime);
    BSE::CObjectPtr<CDSS> pDSS = MakeStore(pStore);
    nResult = session.VerifyCMS(pSignature.Get(), pHash.Get(), validationTime, nKind, pDSS.Get());
    SetResult(pRecord, nResult, pSignature->m_message.GetData());
    // Request fields filled by earlier calls on this session may point into these strings, so such
    // pointers must not be read once a new validation has started.
    pState->m_subject.clear();
    pState->m_email.clear();
    pState->m_issuer.clear();
    pState->m_timeStampSubject.clear();
    pState->m_buildName.clear();
    pState->m_buildVersion.clear();
    // The date is written back in UTC, so the caller's field may come back with another text for
    // the same moment.
    if (validationTime.IsSet())
        WriteDate(validationTime, pRequest->szDate);
    CDataValue* pSignedData = CCMS::GetSignedData(pSignature->m_pCMS.Get());
    if (CCertificatePtr pSigner = GetSignerCertificate(pSignedData)) {
        Fingerprint(pSigner.Get(), pRequest->signerFingerprint);
        pState->m_subject = DisplayText(pSigner->GetSubjectName());
        pState->m_email = DisplayText(pSigner->GetEmailAddress());
        pState->m_issuer = DisplayText(pSigner->GetIssuerName());
        pRequest->szName = reinterpret_cast<const unsigned short*>(pState->m_subject.c_str());
        // A missing e-mail address is reported as null, while the name and the issuer may be empty
        // texts.
        pRequest->szEMail =
            pState->m_email.empty() ? nullptr : reinterpret_cast<const unsigned short*>(pState->m_email.c_str());
        pRequest->szIssuer = reinterpret_cast<const unsigned short*>(pState->m_issuer.c_str());
    }
    // The time stamp token is itself a signed message, so its signer is found in the same way as
    // the document's signer.
    if (CDataValuePtr pToken = GetTimeStampToken(pSignedData))
        if (CCertificatePtr pTsa = GetSignerCertificate(CCMS::GetSignedData(pToken.Get()))) {
            Fingerprint(pTsa.Get(), pRequest->timeStampFingerprint);
            pState->m_timeStampSubject = DisplayText(pTsa->GetSubjectName());
            pRequest->szTimeStampSigner = reinterpret_cast<const unsigned short*>(pState->m_timeStampSubject.c_str());
        }
    // Encoding other than DER matters only for these kinds and only if verification succeeded; a
    // verification error keeps its own code. The code becomes 10 while the message stays as
    // VerifyCMS left it.
    if (nResult == 0 && !bDER && (nKind == 1 || nKind == 4 || nKind == 5)) {
        nResult = 10;
        pRecord->nErrorCode = 10;
    }
    return nResult;
}

int PluginGetPOEDate(TPdfSignatureRequest* pRequest) {
    if (Begin(pRequest) == nullptr)
        return -1;
    TPdfSignatureSession* pRecord = pRequest->pSession;
    const int nKind = ParseSubFilter(pRequest->szSubFilter);
    if (nKind == eKindUnknown) {
        pRecord->nErrorCode = -2;
        return -2;
    }
    // Emptied first, so a return of 0 with an empty date means that the signature carries no time
    // stamp.
    pRequest->szDate[0] = 0;
    CDataValuePtr pCMS = DecodeBytes(pRequest->pData, pRequest->nDataLength);
    if (!pCMS) {
        BSE_TRACE("E", kPluginComponent, "Unable to decode CMS.");
        pRecord->nErrorCode = 1;
        return 1;
    }
    CDataValuePtr pToken;
    // With this kind the signature is itself the token. Otherwise the signature time stamp is
    // looked for first, and the signed content time stamp only if there is none.
    if (nKind == eKindRFC3161)
        pToken = pCMS;
    else {
        CDataValue* pSignedData = CCMS::GetSignedData(pCMS.Get());
        pToken = GetTimeStampToken(pSignedData);
        // An attribute is a sequence of its type and a set of values, so the token is element 0 of
        // the second element.
        if (!pToken)
            if (CDataValuePtr pAttribute = FindSignedAttribute(pSignedData, g_szOID_ContentTimeStamp))
                pToken = GetElement(GetSecondElement(pAttribute.Get()).Get(), 0);
    }
    if (!pToken)
        return 0;
    CDataValuePtr pInfo = GetTSTInfo(pToken.Get());
    if (!pInfo) {
        BSE_TRACE("E", "CMS Sig Val", "Invalid TSTInfo in time-stamp signature.");
        pRecord->nErrorCode = 1;
        return 1;
    }
    BSE::CDate genTime;
    // A token without a usable time is an error, unlike a signature without a token.
    if (!GetTSTInfoGenTime(pInfo.Get(), genTime) || !genTime.IsSet()) {
        BSE_TRACE("E", "CMS Sig Val", "Invalid or missing genTime in time-stamp signature.");
        pRecord->nErrorCode = 1;
        return 1;
    }
    WriteDate(genTime, pRequest->szDate);
    return 0;
}

int PluginAddValidationInformation(TPdfSignatureRequest* pRequest, TPdfDocumentSecurityStore* pStore) {
    // The store is where the collected data goes, so it is required here, while sizing, signing
    // and validating accept null.
    PluginSessionState* pState = Begin(pRequest, pStore != nullptr);
    if (pState == nullptr)
        return -1;
    TPdfSignatureSession* pRecord = pRequest->pSession;
    CSignatureParameters parameters;
    FillParameters(pRequest, parameters);
    // Unlike SigningType, this refuses an unknown SubFilter and leaves the request's text as it
    // is.
    parameters.m_nType = ParseSubFilter(pRequest->szSubFilter);
    if (parameters.m_nType == eKindUnknown) {
        pRecord->nErrorCode = -2;
        return -2;
    }
    CSignaturePtr pSignature(new CSignature());
    pSignature->m_pCMS = DecodeBytes(pRequest->pData, pRequest->nDataLength);
    BSE::CDate validationTime;
    // Without a readable date in the request, the current time is used.
    if (!ReadDate(pRequest->szDate, validationTime)) {
        const time_t now = std::time(nullptr);
        validationTime.SetUTCTime(&now, BSE::CDate::eAll);
    }
    BSE::CObjectPtr<CDSS> pDSS = MakeStore(pStore);
    const int nResult =
        pState->m_pSession->AddValidationInformation(pSignature.Get(), &parameters, validationTime, pDSS.Get());
    SetResult(pRecord, nResult, pSignature->m_message.GetData());
    return nResult;
}

void PluginFreeBuffer(TPdfSignatureRequest* pRequest) {
    // For buffers allocated by PluginCreateSignature only. Signature bytes that the caller
    // supplied for validation come from its own memory and must not be passed here.
    if (pRequest != nullptr && pRequest->pData != nullptr)
        delete[] pRequest->pData;
}

void PluginTerminate() { GlobalTerminate(); }

const TSignaturePluginFunctions& GetSignatureHandlerFunctions() {
    // The order must follow the members of TSignaturePluginFunctions, since several entries have
    // the same signature and a swap would compile. The table is static, so the address that
    // InstallSignatureHandler hands out stays valid.
    static const TSignaturePluginFunctions kFunctions = {
        PluginCreateSession,     PluginDestroySession,    PluginTestSession,
        PluginGetSignatureSize,  PluginCreateSignature,   PluginValidateSignature,
        PluginGetPOEDate,        PluginAddValidationInformation, PluginFreeBuffer,
        PluginTerminate};
    return kFunctions;
}

SIG::CSession* CreateProfileSessionFor(const char* szProvider, CSessionProperties* pProperties) {
    const std::string text = szProvider != nullptr ? szProvider : "";
    // The path is the part before the first semicolon: "module.so;a;b" gives "module.so". Without
    // a semicolon find returns npos and the whole text is taken.
    const std::string path = text.substr(0, text.find(';'));
    // A profile can only use a module that is already loaded; it cannot cause one to be loaded.
    // Texts that begin with "http" are refused before the module list is asked.
    if (text.compare(0, 4, "http") == 0 || !CrypTokI::CModule::IsLoaded(path.c_str())) {
        BSE_TRACE("E", kPluginComponent, "The profile's provider names no module this run loaded: %s", path.c_str());
        return nullptr;
    }
    return CrypTokI::CreateSession(szProvider, pProperties, true, false);
}

void InstallSignatureHandler() {
    SetProfileSessionFactory(CreateProfileSessionFor);
    // Static because SetSessionOperations receives its address, which has to outlive this
    // function. The entries are positional here too.
    static const TSessionOperations kOperations = {CreateSignatureFor, GetDigestAlgorithmFor, VerifyCMSFor,
                                                       IsSignedByFor, VerifyFor};
    SetSessionOperations(&kOperations);
    PDF::SetSignatureHandler(&GetSignatureHandlerFunctions());
}

} // namespace SIG
