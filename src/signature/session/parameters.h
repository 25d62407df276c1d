// The parameters of one signing operation, handed to the session's signature, time-stamp and
// validation-information operations. An empty text counts as not given.
#pragma once

#include <algorithm>
#include <array>
#include <string>

namespace SIG {

class CSignatureParameters {
public:
    // Signature types.
    enum { eTypePKCS7Detached = 1, eTypeDocumentTimeStamp = 4, eTypeCAdESDetached = 5 };
    // Bits of the revocation mode.
    enum { eRevocationOCSP = 1, eRevocationCRL = 2 };

    int m_nType = eTypePKCS7Detached;
    std::u16string m_storeName;
    std::u16string m_certificateName;
    std::u16string m_issuerName;
    std::u16string m_serialNumber;
    std::string m_proxyURL;
    std::string m_proxyCredentials;
    std::string m_tsaURL;
    std::string m_tsaCredentials;
    std::array<unsigned char, 20> m_fingerprint{};
    bool m_bHasFingerprint = false;
    bool m_bCurrentUser = true;
    int m_nRevocationMode = 0;
    bool m_bNoCache = false;

    // Texts whose first code unit is 0 become empty; an all-zero fingerprint is dropped.
    void Normalize() {
        for (std::u16string* text : {&m_storeName, &m_certificateName, &m_issuerName, &m_serialNumber})
            if (!text->empty() && (*text)[0] == 0)
                text->clear();
        for (std::string* text : {&m_proxyURL, &m_proxyCredentials, &m_tsaURL, &m_tsaCredentials})
            if (!text->empty() && (*text)[0] == 0)
                text->clear();
        if (std::all_of(m_fingerprint.begin(), m_fingerprint.end(), [](unsigned char c) { return c == 0; }))
            m_bHasFingerprint = false;
    }

    // The 20-byte fingerprint, or null.
    const unsigned char* GetFingerprint() const { return m_bHasFingerprint ? m_fingerprint.data() : nullptr; }
    // A text, or null when empty.
    static const char* TextOrNull(const std::string& text) { return text.empty() ? nullptr : text.c_str(); }
};

} // namespace SIG
