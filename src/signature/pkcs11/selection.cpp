// Certificate stores and private-key selection of the token session.
#include <cstring>
#include <string>
#include <vector>

#include "base/trace.h"
#include "net/uri.h"
#include "signature/pkcs11/objects.h"
#include "signature/pkcs11/session.h"

namespace CrypTokI {

namespace {

// The certificates of a property: the named file (a text) or the bytes; false when the file
// cannot be read. A property of neither kind gives no certificates and true.
bool ReadPropertyCertificates(SIG::CSessionProperty* pProperty, std::vector<CCertificatePtr>& certificates) {
    // Parsing reports no failure of its own: bytes without a certificate still return true with an
    // empty list, which is why the callers test the list as well.
    if (pProperty->m_bBytes) {
        ParseCertificates(pProperty->m_bytes.data(), pProperty->m_bytes.size(), certificates);
        return true;
    }
    std::string bytes;
    if (!ReadCertificateFile(BSE::CBasicString<char>(pProperty->GetText()).GetData(), bytes))
        return false;
    ParseCertificates(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), certificates);
    return true;
}

} // namespace

// Lists the token's certificates in batches and reads their attributes in two passes, first the
// lengths, then the bytes. With 250 certificates and full batches the searches return 100, 100, 50
// and then 0, which ends the loop. A certificate that cannot be read is skipped, so the result may
// be shorter than what the token holds. The finder keeps the slot locked throughout.
int CSession::GetCertificates(std::vector<CCertificatePtr>& certificates) {
    certificates.clear();
    if (m_hSession == 0)
        return 0;
    CK_OBJECT_CLASS certificateClass = CKO_CERTIFICATE;
    CK_ATTRIBUTE search[] = {{CKA_CLASS, &certificateClass, sizeof(certificateClass)}};
    CObjectFinder finder(this, search, 1);
    std::vector<unsigned char> value;
    std::vector<unsigned char> id;
    CK_OBJECT_HANDLE handles[kCertificatesPerSearch];
    CK_ULONG nFound = 0;
    while (finder.FindObjects(handles, kCertificatesPerSearch, &nFound) && nFound > 0) {
        BSE_TRACE("D", kComponent, "GetCertificates: Count %d", static_cast<int>(nFound));
        for (CK_ULONG i = 0; i < nFound; ++i) {
            // A null pValue makes the module store the needed length in ulValueLen instead of
            // copying data.
            CK_ATTRIBUTE attributes[] = {{CKA_VALUE, nullptr, 0}, {CKA_ID, nullptr, 0}};
            if (!finder.GetAttributeValue(handles[i], attributes, 2))
                continue;
            if (attributes[0].ulValueLen == CK_UNAVAILABLE_INFORMATION || attributes[0].ulValueLen == 0)
                continue;
            // A missing ID is no reason to drop the certificate: it can still be found in the
            // store, though GetPrivateKey needs an ID to search for its key.
            if (attributes[1].ulValueLen == CK_UNAVAILABLE_INFORMATION)
                attributes[1].ulValueLen = 0;
            value.resize(attributes[0].ulValueLen);
            id.resize(attributes[1].ulValueLen);
            attributes[0].pValue = value.data();
            attributes[1].pValue = id.empty() ? nullptr : id.data();
            if (!finder.GetAttributeValue(handles[i], attributes, 2))
                continue;
            // The second call may report other lengths than the first. A longer one does not fit
            // the buffers, and CK_UNAVAILABLE_INFORMATION, the largest value, is caught here too.
            // A shorter one is fine because the constructor gets ulValueLen, not the vector size.
            if (attributes[0].ulValueLen > value.size() || attributes[1].ulValueLen > id.size())
                continue;
            CCertificatePtr pCertificate(
                new CCertificate(value.data(), attributes[0].ulValueLen, id.data(), attributes[1].ulValueLen));
            certificates.push_back(pCertificate);
            if (BSE::CTracer::IsEnabled()) {
                const std::string subject = SubjectText(pCertificate.Get());
                BSE_TRACE("D", kComponent, "GetCertificates %d: \"%s\"", static_cast<int>(certificates.size()),
                          subject.c_str());
            }
        }
    }
    return static_cast<int>(certificates.size());
}

// Builds one layer in front of pBehind from the TrustChain and Certificate properties. Null stands
// both for nothing to add and for a failure, and GetCertificateStore then uses the store behind. A
// failure in Certificate also discards the chain already added, so a layer is complete or absent.
SIG::CCertificateStorePtr CSession::CreateExternalStore(const char* szName, SIG::CCertificateStore* pBehind,
                                                        SIG::CSessionProperties* pProperties) {
    if (pProperties == nullptr || pBehind == nullptr)
        return nullptr;
    BSE::CObjectPtr<CExternalStore> pStore(new CExternalStore(szName, pBehind));
    bool bAny = false;
    if (SIG::CSessionProperty* pChain = pProperties->Find(u"TrustChain")) {
        std::vector<CCertificatePtr> certificates;
        if (!ReadPropertyCertificates(pChain, certificates)) {
            BSE_TRACE("E", kComponent, "Failed to read file data from TrustChain session property.");
            return nullptr;
        }
        if (certificates.empty()) {
            BSE_TRACE("E", kComponent, "Failed to read certificates from TrustChain session property.");
            return nullptr;
        }
        for (const CCertificatePtr& p : certificates)
            pStore->AddCertificate(p.Get());
        bAny = true;
    }
    if (SIG::CSessionProperty* pCert = pProperties->Find(u"Certificate")) {
        std::vector<CCertificatePtr> certificates;
        if (!ReadPropertyCertificates(pCert, certificates)) {
            BSE_TRACE("E", kComponent, "Failed to read file data from Certificate session property.");
            return nullptr;
        }
        if (certificates.empty()) {
            BSE_TRACE("E", kComponent, "Failed to read certificate from Certificate session property.");
            return nullptr;
        }
        // Of the Certificate property just the first certificate counts, whereas TrustChain adds
        // its whole list.
        CCertificate* pFirst = certificates[0].Get();
        SIG::CSessionProperty* pUri = pProperties->Find(u"PrivateKeyUri");
        if (pUri != nullptr) {
            // Called for its side effect: it stores the key handle in pFirst, while pKey is merely
            // tested. Certificates from ParseCertificates carry no ID, so this handle is what lets
            // GetPrivateKey succeed for pFirst later.
            SIG::CKeyPtr pKey = GetPrivateKeyFromUri(pFirst, pUri->GetText());
            if (!pKey) {
                BSE_TRACE("E", kComponent, "Failed to get private key from PrivateKeyUri session property.");
                return nullptr;
            }
        }
        pStore->AddCertificate(pFirst);
        bAny = true;
    }
    if (!bAny)
        return nullptr;
    return SIG::CCertificateStorePtr(pStore.Get());
}

SIG::CCertificateStorePtr CSession::GetCertificateStore(const char*, bool, SIG::CSessionProperties* pProperties) {
    if (m_hSession == 0)
        return nullptr;
    // The session layer is built once and kept. The external store holds its own pointer to the
    // token store, so replacing m_pStore does not lose it.
    if (!m_pStore) {
        m_pStore = new CCertificateStore(this);
        if (SIG::CCertificateStorePtr pSessionStore = CreateExternalStore("session store", m_pStore.Get(), GetProperties()))
            m_pStore = pSessionStore;
    }
    // The signature layer is made anew per call and not kept in the session. With both layers
    // present a lookup goes through the signature store, the session store and the token store, in
    // that order.
    if (SIG::CCertificateStorePtr pSignatureStore = CreateExternalStore("signature store", m_pStore.Get(), pProperties))
        return pSignatureStore;
    return m_pStore;
}

bool CSession::EnsureLogin() {
    CK_SESSION_INFO info;
    std::memset(&info, 0, sizeof(info));
    CK_RV rv;
    {
        // This lock has to end before the next one starts: a nested CSessionLock merely raises the
        // hold count, so the login could run under a shared lock instead of an exclusive one.
        CSessionLock lock(this);
        rv = TraceCall("C_GetSessionInfo()", m_pFunctions->C_GetSessionInfo(m_hSession, &info));
    }
    if (rv == CKR_OK && info.state != CKS_RO_PUBLIC_SESSION && info.state != CKS_RW_PUBLIC_SESSION)
        return true;
    CSessionLock lock(this, true);
    // A null PIN asks the token to obtain it through its protected authentication path, such as a
    // PIN pad.
    rv = TraceCall("C_Login()", m_pFunctions->C_Login(m_hSession, CKU_USER, nullptr, 0));
    // PKCS#11 shares the login state among an application's sessions on a token, so another
    // session may have logged in since the query.
    return rv == CKR_OK || rv == CKR_USER_ALREADY_LOGGED_IN;
}

SIG::CKeyPtr CSession::GetPrivateKey(SIG::CCertificate* pCertificate) {
    if (m_hSession == 0 || pCertificate == nullptr)
        return nullptr;
    // A certificate of this namespace's own class is used directly, with its ID and key handle.
    // Another kind is matched by fingerprint against the store to get such an object.
    CCertificatePtr pToken(dynamic_cast<CCertificate*>(pCertificate));
    if (!pToken) {
        SIG::CCertificateStorePtr pStore = GetCertificateStore(nullptr, false, nullptr);
        SIG::CDataValuePtr pFingerprint = pCertificate->GetFingerprint();
        SIG::CCertificatePtr pFound;
        // FindCertificate receives a bare pointer without a length, so the size is checked here.
        if (pStore && pFingerprint && pFingerprint->GetSize() == 20)
            pFound = pStore->FindCertificate(pFingerprint->GetData(), nullptr, nullptr, nullptr);
        pToken = dynamic_cast<CCertificate*>(pFound.Get());
        if (!pToken) {
            BSE_TRACE("E", kComponent, "Certificate \"%s\" not available in store.", SubjectText(pCertificate).c_str());
            return nullptr;
        }
    }
    if (pToken->GetKeyHandle() != 0)
        return SIG::CKeyPtr(new CKey(pToken->GetKeyHandle(), pToken.Get()));
    if (pToken->GetID().empty()) {
        BSE_TRACE("E", kComponent, "Unable to get certificate's ID required to find private key.");
        return nullptr;
    }
    // Private objects stay hidden from a search until the user is logged in.
    if (!EnsureLogin())
        return nullptr;
    CK_OBJECT_CLASS keyClass = CKO_PRIVATE_KEY;
    std::vector<unsigned char> id = pToken->GetID();
    CK_ATTRIBUTE search[] = {{CKA_CLASS, &keyClass, sizeof(keyClass)}, {CKA_ID, id.data(), id.size()}};
    CK_OBJECT_HANDLE hKey = 0;
    CK_ULONG nFound = 0;
    {
        CObjectFinder finder(this, search, 2);
        if (!finder.FindObjects(&hKey, 1, &nFound) || nFound == 0)
            return nullptr;
    }
    pToken->SetKeyHandle(hKey);
    return SIG::CKeyPtr(new CKey(hKey, pToken.Get()));
}

SIG::CKeyPtr CSession::GetPrivateKeyFromUri(CCertificate* pCertificate, const unsigned short* szUri) {
    if (m_hSession == 0 || pCertificate == nullptr || szUri == nullptr)
        return nullptr;
    const std::string uri = BSE::CBasicString<char>(szUri).GetData();
    // The scheme: the text before the first ':' that precedes any '/', '?' or '#'.
    const std::size_t nColon = uri.find(':');
    const std::size_t nStop = uri.find_first_of("/?#");
    // In "/keys/a:b" nStop is 0 and nColon is 7, so the colon belongs to a path and the scheme
    // counts as missing.
    if (nColon == std::string::npos || nColon == 0 || (nStop != std::string::npos && nStop < nColon)) {
        BSE_TRACE("E", kComponent, "Invalid URI for private key: The scheme is missing but must be pkcs11.");
        return nullptr;
    }
    const std::string scheme = uri.substr(0, nColon);
    if (scheme != "pkcs11") {
        BSE_TRACE("E", kComponent, "Invalid URI for private key: The scheme is '%s' but must be pkcs11.", scheme.c_str());
        return nullptr;
    }
    if (!EnsureLogin())
        return nullptr;
    std::string path = uri.substr(nColon + 1);
    // For "pkcs11:id=%01%02?x=y" the path shrinks to "id=%01%02" here, and raw becomes "%01%02"
    // below.
    const std::size_t nEnd = path.find_first_of("?#");
    if (nEnd != std::string::npos)
        path.resize(nEnd);
    CK_ATTRIBUTE_TYPE type;
    std::string raw;
    if (path.compare(0, 7, "object=") == 0) {
        type = CKA_LABEL;
        raw = path.substr(7);
    } else if (path.compare(0, 3, "id=") == 0) {
        type = CKA_ID;
        raw = path.substr(3);
    } else {
        BSE_TRACE("E", kComponent, "Invalid URI for private key: The used path is not supported.");
        return nullptr;
    }
    std::string value(raw.size() + 1, '\0');
    const std::size_t nDecoded = BSE::PercentDecode(&value[0], value.size(), raw.c_str(), raw.size());
    // On 0 the raw text is searched as it is. Otherwise the result is taken as the length and cuts
    // the zero padding, which would spoil the exact match of the attribute.
    if (nDecoded == 0)
        value = raw;
    else
        value.resize(nDecoded);
    CK_OBJECT_CLASS keyClass = CKO_PRIVATE_KEY;
    CK_ATTRIBUTE search[] = {{CKA_CLASS, &keyClass, sizeof(keyClass)}, {type, &value[0], value.size()}};
    // Room for two handles makes a duplicate visible: a count of 2 is refused below rather than
    // picking one key. GetPrivateKey, in contrast, asks for one handle and takes it.
    CK_OBJECT_HANDLE handles[2] = {0, 0};
    CK_ULONG nFound = 0;
    {
        CObjectFinder finder(this, search, 2);
        if (!finder.FindObjects(handles, 2, &nFound))
            nFound = 0;
    }
    const bool bLabel = type == CKA_LABEL;
    if (nFound == 0) {
        // The message prints raw as written in the URI, since a decoded ID may hold unprintable
        // bytes.
        BSE_TRACE("E", kComponent,
                  bLabel ? "Unable to find the private key with the label '%s'."
                         : "Unable to find the private key with the ID '%s'.",
                  raw.c_str());
        return nullptr;
    }
    if (nFound > 1) {
        BSE_TRACE("E", kComponent,
                  bLabel ? "More than one private key found with label '%s'."
                         : "More than one private key found with ID '%s'.",
                  raw.c_str());
        return nullptr;
    }
    // Lets GetPrivateKey answer for this certificate without an ID or another search.
    pCertificate->SetKeyHandle(handles[0]);
    return SIG::CKeyPtr(new CKey(handles[0], pCertificate));
}

} // namespace CrypTokI
