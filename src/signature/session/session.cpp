/*
 * Opens signature sessions and forwards their operations to functions installed at run time.
 * CSession::Create asks the installed providers in order for a session object, and the base-class
 * operations then look up a process-wide hook, call it with the session as first argument, or
 * trace and answer null, -1 or false when no hook is set. Hooks and providers therefore have to be
 * installed before the sessions that need them are used. The session also splits its proxy
 * property into URL and credentials once, at construction, for later network requests.
 */
#include "signature/session/session.h"

#include <atomic>
#include <cstring>
#include <string>

#include "base/text.h"
#include "base/trace.h"
#include "net/uri.h"

namespace SIG {

namespace {

const char kComponent[] = "Signature Session";

// One slot of the provider list. m_bEnded records that GlobalTerminate has already passed this
// slot, so that a second call does not run the terminate function again.
struct SProvider {
    TSessionFactory m_pfnFactory = nullptr;
    TProviderTerminate m_pfnTerminate = nullptr;
    bool m_bEnded = false;
};

// Indexed by ESessionProvider, and the index order is the order in which Create asks. Unlike the
// hooks below, the slots are not atomic, so install providers before other threads open sessions.
SProvider g_providers[eProviderCount];

void NotAvailable(const char* szOperation) {
    BSE_TRACE("E", kComponent, "%s is not available.", szOperation);
}

} // namespace

CSignature::~CSignature() { delete[] m_pBytes; }

// The object owns its copy. The old buffer is released before the new data is read, so pData must
// not point into this object's own bytes. Pointer and size are reset first, so null data, a zero
// size or a throwing allocation leaves an empty result and not a dangling pointer.
void CSignature::SetBytes(const unsigned char* pData, std::uint64_t nSize) {
    delete[] m_pBytes;
    m_pBytes = nullptr;
    m_nSize = 0;
    if (pData == nullptr || nSize == 0)
        return;
    m_pBytes = new unsigned char[static_cast<std::size_t>(nSize)];
    std::memcpy(m_pBytes, pData, static_cast<std::size_t>(nSize));
    m_nSize = nSize;
}

// Guarantees that m_pProperties is never null, which FindProperty relies on. The proxy strings
// stay empty when "Proxy" is absent, holds bytes or is an empty text.
CSession::CSession(CSessionProperties* pProperties) : m_pProperties(pProperties) {
    if (m_pProperties.IsNull())
        m_pProperties = new CSessionProperties();
    const CSessionProperty* pProxy = m_pProperties->Find(u"Proxy");
    const unsigned short* szProxy = pProxy != nullptr ? pProxy->GetText() : nullptr;
    if (szProxy == nullptr || *szProxy == 0)
        return;
    // Reserves four bytes per UTF-16 code unit plus a terminator, so 10 units give 41 bytes. The
    // zero fill ends the string wherever the converted text stops.
    std::string local(4 * std::char_traits<char16_t>::length(reinterpret_cast<const char16_t*>(szProxy)) + 1, '\0');
    BSE::Utf16ToLocal(local.data(), local.size(), szProxy);
    BSE::CUriReference uri(local.c_str());
    // The user info must be copied out before it is cleared, and both Compose calls must come
    // after the clearing. Otherwise m_proxyURL would still carry the credentials that are kept
    // apart in m_proxyCredentials.
    m_proxyCredentials = uri.m_authority.m_userInfo;
    uri.m_authority.m_userInfo.Clear();
    uri.m_authority.Compose();
    uri.Compose();
    m_proxyURL = uri.m_text;
}

CSessionProperty* CSession::FindProperty(CSessionProperties* pPerCall, const char16_t* szName) const {
    if (pPerCall != nullptr)
        if (CSessionProperty* p = pPerCall->Find(szName))
            return p;
    return m_pProperties->Find(szName);
}

namespace {
// Holds the address and not a copy, so the installed table must stay alive as long as sessions can
// use it. The operations below load it once into a local, so the null test and the call see the
// same table even if another thread replaces it.
std::atomic<const TSessionOperations*> g_pOperations{nullptr};
} // namespace

void SetSessionOperations(const TSessionOperations* pOperations) { g_pOperations = pOperations; }

const TSessionOperations* GetSessionOperations() { return g_pOperations.load(); }

CSignaturePtr CSession::CreateSignature(CSignature* pPrevious, CSignatureParameters* pParameters, CHash* pHash,
                                        CSessionProperties* pProperties, CDSS* pStore) {
    // A table may be filled in partly: a null entry is treated like a missing table, for this
    // operation alone.
    if (const TSessionOperations* p = g_pOperations.load(); p != nullptr && p->pfCreateSignature != nullptr)
        return p->pfCreateSignature(*this, pPrevious, pParameters, pHash, pProperties, pStore);
    NotAvailable("Signature creation");
    return nullptr;
}

namespace {
std::atomic<TCreateTimeStamp> g_pfCreateTimeStamp{nullptr};
std::atomic<TEmbedRevocationInformation> g_pfEmbedRevocationInformation{nullptr};

// Returns a borrowed pointer into the parameters or the session, valid while that string is
// neither changed nor destroyed. Null means that neither side has a text.
const char* TextOrSession(const std::string* pGiven, const BSE::CBasicString<char>& session) {
    if (pGiven != nullptr && !pGiven->empty())
        return pGiven->c_str();
    return session.IsEmpty() ? nullptr : session.GetData();
}
} // namespace

void SetCreateTimeStamp(TCreateTimeStamp pfCreate) { g_pfCreateTimeStamp = pfCreate; }
TCreateTimeStamp GetCreateTimeStamp() { return g_pfCreateTimeStamp.load(); }
void SetEmbedRevocationInformation(TEmbedRevocationInformation pfEmbed) { g_pfEmbedRevocationInformation = pfEmbed; }
TEmbedRevocationInformation GetEmbedRevocationInformation() { return g_pfEmbedRevocationInformation.load(); }

const char* CSession::GetRequestProxyURL(const CSignatureParameters* pParameters) const {
    return TextOrSession(pParameters != nullptr ? &pParameters->m_proxyURL : nullptr, m_proxyURL);
}

const char* CSession::GetRequestProxyCredentials(const CSignatureParameters* pParameters) const {
    return TextOrSession(pParameters != nullptr ? &pParameters->m_proxyCredentials : nullptr, m_proxyCredentials);
}

// The per-call properties and the store are unnamed because TCreateTimeStamp has no parameters for
// them; they do not influence the time-stamp.
CSignaturePtr CSession::CreateTimeStamp(CSignature* pPrevious, CSignatureParameters* pParameters, CHash* pHash,
                                        CSessionProperties*, CDSS*) {
    if (TCreateTimeStamp pfCreate = g_pfCreateTimeStamp.load())
        return pfCreate(*this, pPrevious, pParameters, pHash);
    NotAvailable("Time-stamp creation");
    return nullptr;
}

// The base version contacts no provider. It returns a fresh result whose default code 0 means
// success, and derived sessions can override it.
CSignaturePtr CSession::Test(CSessionProperties*) { return new CSignature(); }

int CSession::GetDigestAlgorithm(CSignature* pSignature, char* szBuffer, int nSize, int nSubFilter) {
    if (const TSessionOperations* p = g_pOperations.load(); p != nullptr && p->pfGetDigestAlgorithm != nullptr)
        return p->pfGetDigestAlgorithm(*this, pSignature, szBuffer, nSize, nSubFilter);
    // Leaves an empty text in the buffer, so a caller that reads it despite the -1 does not see
    // uninitialised characters.
    if (szBuffer != nullptr && nSize > 0)
        *szBuffer = 0;
    NotAvailable("Reading the digest algorithm of a signature");
    return -1;
}

int CSession::VerifyCMS(CSignature* pSignature, CHash* pHash, BSE::CDate& validationTime, int nSubFilter,
                        CDSS* pStore) {
    // validationTime travels as a non-const reference, so the installed operation can change the
    // caller's date. Without an operation it stays untouched.
    if (const TSessionOperations* p = g_pOperations.load(); p != nullptr && p->pfVerifyCMS != nullptr)
        return p->pfVerifyCMS(*this, pSignature, pHash, validationTime, nSubFilter, pStore);
    NotAvailable("Signature validation");
    return -1;
}

namespace {
std::atomic<TAddValidationInformation> g_pfAddValidationInformation{nullptr};
} // namespace

void SetAddValidationInformation(TAddValidationInformation pfAdd) { g_pfAddValidationInformation = pfAdd; }
TAddValidationInformation GetAddValidationInformation() { return g_pfAddValidationInformation.load(); }

int CSession::AddValidationInformation(CSignature* pSignature, CSignatureParameters* pParameters,
                                       const BSE::CDate& validationTime, CDSS* pStore) {
    if (TAddValidationInformation pfAdd = g_pfAddValidationInformation.load())
        return pfAdd(*this, pSignature, pParameters, validationTime, pStore);
    NotAvailable("Adding validation information");
    return -1;
}

bool CSession::IsSignedBy(CCertificate* pCertificate, CCertificate* pIssuer) {
    if (const TSessionOperations* p = g_pOperations.load(); p != nullptr && p->pfIsSignedBy != nullptr)
        return p->pfIsSignedBy(*this, pCertificate, pIssuer);
    // The false returned here looks the same to the caller as a certificate not signed by the
    // issuer; the trace is what tells the two cases apart.
    NotAvailable("Checking the issuer's signature of a certificate");
    return false;
}

int CSession::Verify(CCertificate* pCertificate, CDataValue* pAlgorithm, CDataValue* pSignatureValue,
                     const unsigned char* pData, std::uint64_t nLength) {
    if (const TSessionOperations* p = g_pOperations.load(); p != nullptr && p->pfVerify != nullptr)
        return p->pfVerify(*this, pCertificate, pAlgorithm, pSignatureValue, pData, nLength);
    NotAvailable("Signature verification");
    return -1;
}

int CSession::EmbedRevocationInformation(CSignature* pSignature, CSignatureParameters* pParameters,
                                         CCertificate* pCertificate, CCertificate* pIssuer,
                                         const BSE::CDate& validationTime, CRevocationInformation* pCMSInformation,
                                         CDSS* pStore) {
    if (TEmbedRevocationInformation pfEmbed = g_pfEmbedRevocationInformation.load())
        return pfEmbed(*this, pSignature, pParameters, pCertificate, pIssuer, validationTime, pCMSInformation, pStore);
    NotAvailable("Embedding revocation information");
    return -1;
}

CSessionPtr CSession::Create(const char* szProvider, CSessionProperties* pProperties) {
    if (szProvider == nullptr)
        szProvider = "";
    // Holds a reference across the whole loop, so that one provider taking and dropping its own
    // reference does not destroy the properties before the next is asked. A session that stores
    // them keeps them alive after this returns.
    BSE::CObjectPtr<CSessionProperties> pKeep(pProperties != nullptr ? pProperties : new CSessionProperties());
    // Compares four characters, case-sensitively, so "https" texts also count as remote and "HTTP"
    // does not. A remote text starts at index 0 and falls through to PKCS#11 if no session
    // results; other texts start at index 1 and never reach the remote factory.
    const bool bRemote = std::strncmp(szProvider, "http", 4) == 0;
    for (int i = bRemote ? eProviderRemoteService : eProviderPKCS11; i < eProviderCount; ++i) {
        TSessionFactory pfnFactory = g_providers[i].m_pfnFactory;
        if (pfnFactory == nullptr)
            continue;
        CSessionPtr pSession(pfnFactory(szProvider, pKeep.Get()));
        if (pSession)
            return pSession;
    }
    BSE_TRACE("I", kComponent, "No signature provider accepts the provider text.");
    return nullptr;
}

// An index outside the list is ignored. Installing clears m_bEnded, so a provider set again after
// GlobalTerminate will be terminated once more. The terminate function being replaced is not
// called here.
void SetSessionProvider(ESessionProvider eProvider, TSessionFactory pfnFactory, TProviderTerminate pfnTerminate) {
    if (eProvider < 0 || eProvider >= eProviderCount)
        return;
    g_providers[eProvider].m_pfnFactory = pfnFactory;
    g_providers[eProvider].m_pfnTerminate = pfnTerminate;
    g_providers[eProvider].m_bEnded = false;
}

bool HasSessionProvider(ESessionProvider eProvider) {
    return eProvider >= 0 && eProvider < eProviderCount && g_providers[eProvider].m_pfnFactory != nullptr;
}

namespace {
std::atomic<TSessionFactory> g_pfProfileFactory{nullptr};
} // namespace

void SetProfileSessionFactory(TSessionFactory pfnFactory) { g_pfProfileFactory = pfnFactory; }

TSessionFactory GetProfileSessionFactory() { return g_pfProfileFactory.load(); }

// An installed profile factory decides alone: if it returns null, so does this function, without
// trying the provider list. The factory receives neither a null text nor null properties.
CSessionPtr CreateProfileSession(const char* szProvider, CSessionProperties* pProperties) {
    if (TSessionFactory pfnFactory = g_pfProfileFactory.load()) {
        BSE::CObjectPtr<CSessionProperties> pKeep(pProperties != nullptr ? pProperties : new CSessionProperties());
        return CSessionPtr(pfnFactory(szProvider != nullptr ? szProvider : "", pKeep.Get()));
    }
    return CSession::Create(szProvider, pProperties);
}

void GlobalTerminate() {
    BSE_TRACE("I", kComponent, "Global terminate.");
    // Slots are marked as ended even when they have no terminate function. The factories stay in
    // place, so this does not unregister a provider.
    for (SProvider& provider : g_providers) {
        if (provider.m_pfnTerminate != nullptr && !provider.m_bEnded)
            provider.m_pfnTerminate();
        provider.m_bEnded = true;
    }
}

} // namespace SIG
