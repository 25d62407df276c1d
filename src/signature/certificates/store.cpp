/*
 * Finds certificates in an in-memory list and builds the chain from a certificate up to a
 * self-issued one. GetTrustChain repeats two steps, asking IsSelfIssued whether to stop and the
 * virtual FindIssuer for the next link, so a derived store only has to supply the searches.
 * CEmbeddedStore links an issuer by its names and key identifier; signatures are not checked here.
 * Its m_fingerprints is an index over m_certificates, filled by the first fingerprint search and
 * kept current by AddCertificate from then on. The file-local helpers turn fingerprints and serial
 * numbers into byte strings, so that comparing them is plain string equality.
 */
#include "signature/certificates/store.h"

#include <cstring>

#include "base/text.h"
#include "base/trace.h"

namespace SIG {

namespace {

// The length is passed explicitly, so zero bytes inside the fingerprint survive. A missing
// fingerprint gives an empty key, which EnterFingerprint does not store and IsSameCertificate does
// not match.
std::string FingerprintKey(CCertificate* pCertificate) {
    CDataValuePtr pPrint = pCertificate->GetFingerprint();
    if (!pPrint || pPrint->GetData() == nullptr)
        return std::string();
    return std::string(reinterpret_cast<const char*>(pPrint->GetData()), static_cast<std::size_t>(pPrint->GetSize()));
}

std::string StoreLocalText(const unsigned short* text) {
    char buffer[1024];
    BSE::Utf16ToLocal(buffer, sizeof buffer, text != nullptr ? text : reinterpret_cast<const unsigned short*>(u""));
    buffer[sizeof buffer - 1] = 0;
    return buffer;
}

// The serial number's content bytes, or its integer value big-endian without leading zeros.
std::string SerialBytes(CCertificate* pCertificate) {
    CDataValuePtr pSerial = pCertificate->GetSerialNumber();
    if (!pSerial)
        return std::string();
    if (pSerial->GetSize() > 0 && pSerial->GetData() != nullptr)
        return std::string(reinterpret_cast<const char*>(pSerial->GetData()), static_cast<std::size_t>(pSerial->GetSize()));
    const unsigned int v = static_cast<unsigned int>(pSerial->GetIntValue());
    std::string bytes;
    // Leading zero bytes are skipped until the first nonzero one: 300 (0x0000012C) gives 01 2C.
    // The test for shift 0 makes the value 0 give one zero byte instead of an empty string.
    for (int shift = 24; shift >= 0; shift -= 8)
        if (!bytes.empty() || ((v >> shift) & 0xFF) != 0 || shift == 0)
            bytes += static_cast<char>((v >> shift) & 0xFF);
    return bytes;
}

} // namespace

bool ParseSerialNumberText(const unsigned short* szSerial, std::string& bytes) {
    std::string digits;
    for (const unsigned short* p = szSerial; p != nullptr && *p != 0; ++p) {
        const unsigned short c = *p;
        if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')) {
            // Tested before appending, so 256 digits pass and the 257th fails. On failure the
            // caller's bytes are still untouched, because they are cleared only after the scan.
            if (static_cast<int>(digits.size()) == kMaxSerialNumberDigits)
                return false;
            digits += static_cast<char>(c);
        }
    }
    // The loop below reads pairs, so the count must be even: "1:23" leaves the digits 123, padded
    // to 0123, and gives the bytes 01 23.
    if (digits.size() % 2 != 0)
        digits.insert(digits.begin(), '0');
    bytes.clear();
    // Only hexadecimal digits get here. Setting bit 0x20 folds upper case to lower, so 'B' and 'b'
    // both give 11.
    auto value = [](char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; };
    for (std::size_t i = 0; i < digits.size(); i += 2)
        bytes += static_cast<char>(value(digits[i]) * 16 + value(digits[i + 1]));
    return true;
}

bool IsSameCertificate(CCertificate* a, CCertificate* b) {
    if (a == nullptr || b == nullptr)
        return a == b;
    const std::string fa = FingerprintKey(a);
    return !fa.empty() && fa == FingerprintKey(b);
}

bool IsSelfIssued(CCertificate* pCertificate) {
    if (pCertificate == nullptr)
        return false;
    const std::vector<unsigned char> subject = EncodeToBytes(pCertificate->GetSubject());
    return !subject.empty() && subject == EncodeToBytes(pCertificate->GetIssuer());
}

bool CCertificateStore::GetTrustChain(CCertificate* pCertificate, BSE::CIObjectArray& chain) {
    chain.RemoveAll();
    if (pCertificate == nullptr)
        return false;
    CCertificatePtr pCurrent(pCertificate);
    std::unordered_map<std::string, bool> seen;
    while (true) {
        // Tested before a certificate is added, so a chain whose 32nd certificate is self-issued
        // still succeeds and only a 33rd is refused.
        if (chain.GetCount() >= kMaxTrustChainLength) {
            BSE_TRACE("I", "Certificate Store", "Trust chain for \"%s\" exceeds %d certificates.",
                      StoreLocalText(pCertificate->GetSubjectName()).c_str(), kMaxTrustChainLength);
            return false;
        }
        // For A issued by B and B issued by A, the second visit to A fails here, with A and B left
        // in the chain. Without this the walk would go round until the length limit.
        if (!seen.emplace(FingerprintKey(pCurrent), true).second) {
            BSE_TRACE("I", "Certificate Store", "Trust chain for \"%s\" runs in a circle.",
                      StoreLocalText(pCertificate->GetSubjectName()).c_str());
            return false;
        }
        chain.Add(pCurrent.Get());
        if (IsSelfIssued(pCurrent))
            return true;
        CCertificatePtr pIssuer = FindIssuer(pCurrent);
        if (!pIssuer) {
            BSE_TRACE("I", "Certificate Store", "Trust chain for \"%s\" not complete.",
                      StoreLocalText(pCertificate->GetSubjectName()).c_str());
            return false;
        }
        pCurrent = pIssuer;
    }
}

CEmbeddedStore::CEmbeddedStore(const char* szName) : m_name(szName) {}

CEmbeddedStore::CEmbeddedStore(const char* szName, const BSE::CIObjectArray& certificates)
    : m_name(szName), m_certificates(certificates) {}

CCertificate* CEmbeddedStore::GetAt(int i) const { return dynamic_cast<CCertificate*>(m_certificates.GetAt(i)); }

void CEmbeddedStore::EnterFingerprint(CCertificate* pCertificate) {
    const std::string key = FingerprintKey(pCertificate);
    if (!key.empty())
        m_fingerprints[key] = pCertificate;
}

bool CEmbeddedStore::AddCertificate(CCertificate* pCertificate) {
    if (pCertificate == nullptr)
        return false;
    m_certificates.Add(pCertificate);
    // An empty map means the index has not been built. Entering only this certificate then would
    // make the map nonempty, and FindCertificate would skip the build and miss the earlier ones.
    if (!m_fingerprints.empty())
        EnterFingerprint(pCertificate);
    return true;
}

CCertificatePtr CEmbeddedStore::FindCertificate(const unsigned char* pFingerprint, const unsigned short* szSubject,
                                                const unsigned short* szIssuer, const unsigned short* szSerial) {
    if (pFingerprint != nullptr) {
        if (m_fingerprints.empty())
            for (int i = 0; i < GetCount(); ++i)
                EnterFingerprint(GetAt(i));
        // Exactly 20 bytes are read, whatever they hold, so the caller must supply that many.
        auto it = m_fingerprints.find(std::string(reinterpret_cast<const char*>(pFingerprint), 20));
        return it != m_fingerprints.end() ? it->second : nullptr;
    }
    // Issuer and serial number together take precedence over the subject, which is ignored here; a
    // miss does not fall back to a search by name.
    if (szSerial != nullptr && szIssuer != nullptr) {
        std::string serial;
        if (!ParseSerialNumberText(szSerial, serial) || serial.empty())
            return nullptr;
        for (int i = 0; i < GetCount(); ++i) {
            CCertificate* p = GetAt(i);
            if (p != nullptr && IsSameText(p->GetIssuerName(), szIssuer) && SerialBytes(p) == serial)
                return p;
        }
        return nullptr;
    }
    if (szSubject == nullptr)
        return nullptr;
    // The first match in list order wins when several certificates share the subject. The issuer
    // narrows the search only if given.
    for (int i = 0; i < GetCount(); ++i) {
        CCertificate* p = GetAt(i);
        if (p != nullptr && IsSameText(p->GetSubjectName(), szSubject) &&
            (szIssuer == nullptr || IsSameText(p->GetIssuerName(), szIssuer)))
            return p;
    }
    return nullptr;
}

CCertificatePtr CEmbeddedStore::FindIssuer(CCertificate* pCertificate) {
    if (pCertificate == nullptr || pCertificate->GetIssuerName() == nullptr)
        return nullptr;
    const unsigned short* szIssuerName = pCertificate->GetIssuerName();
    CDataValuePtr pAKI = pCertificate->GetAuthorityKeyIdentifier();
    const CDataValue* pKeyId = pAKI ? pAKI->GetAt(0) : nullptr;
    if (pKeyId != nullptr && pKeyId->GetTag() != 0)
        pKeyId = nullptr; // authorityCertIssuer/SerialNumber only: matched by name
    const std::vector<unsigned char> issuer = EncodeToBytes(pCertificate->GetIssuer());
    for (int i = 0; i < GetCount(); ++i) {
        CCertificate* p = GetAt(i);
        if (p == nullptr || !IsSameText(p->GetSubjectName(), szIssuerName))
            continue;
        // Several issuers can share a name but hold different keys, so the key identifier decides
        // when there is one, and a mismatch moves on to the next candidate. Without one, the
        // encoded names must be equal too, which is stricter than the text comparison above.
        if (pKeyId != nullptr) {
            CDataValuePtr pSKI = p->GetSubjectKeyIdentifier();
            if (pSKI && pSKI->GetSize() == pKeyId->GetSize() &&
                (pKeyId->GetSize() == 0 || std::memcmp(pSKI->GetData(), pKeyId->GetData(), pKeyId->GetSize()) == 0))
                return p;
        } else if (!issuer.empty() && EncodeToBytes(p->GetSubject()) == issuer) {
            return p;
        }
    }
    BSE_TRACE("I", m_name.GetData(), "Issuer certificate \"%s\" not found.", StoreLocalText(szIssuerName).c_str());
    return nullptr;
}

} // namespace SIG
