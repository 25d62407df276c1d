// Small helpers the handler's files share.
#pragma once

#include <cstring>
#include <string>

#include "base/text.h"
#include "signature/session/session.h"

namespace SIG::handler {

// The local 8-bit text of a UTF-16 text (null: empty).
inline std::string LocalText(const unsigned short* sz) {
    if (sz == nullptr)
        return std::string();
    std::size_t n = 0;
    while (sz[n] != 0)
        ++n;
    std::string local(4 * n + 1, '\0');
    BSE::Utf16ToLocal(local.data(), local.size(), sz);
    local.resize(std::strlen(local.c_str()));
    return local;
}

inline std::string LocalText(const std::u16string& text) {
    return LocalText(reinterpret_cast<const unsigned short*>(text.c_str()));
}

inline std::u16string Subject(CCertificate* pCertificate) {
    const unsigned short* sz = pCertificate->GetSubjectName();
    return sz != nullptr ? std::u16string(reinterpret_cast<const char16_t*>(sz)) : std::u16string();
}

inline std::u16string Quoted(CCertificate* pCertificate) { return u"\"" + Subject(pCertificate) + u"\""; }

inline void SetMessage(CSignature& result, const std::u16string& text) {
    result.m_message = reinterpret_cast<const unsigned short*>(text.c_str());
}

// The first key-usage byte, or -1 without a usable extension.
inline int KeyUsageByte(CCertificate* pCertificate) {
    CDataValuePtr p = pCertificate->GetKeyUsage();
    return p && p->GetSize() > 0 && p->GetData() != nullptr ? p->GetData()[0] : -1;
}

inline bool HasText(const unsigned short* sz) { return sz != nullptr && *sz != 0; }

// The key-usage rule of a chain position: empty when it passes, else the message.
inline std::u16string KeyUsageFailure(CCertificate* pCertificate, int nPosition) {
    const int nUsage = KeyUsageByte(pCertificate);
    if (nUsage < 0)
        return std::u16string();
    if (nPosition == 0 && (nUsage & 0xC0) == 0)
        return Quoted(pCertificate) + u" cannot be used for signing (missing key usage).";
    if (nPosition > 0 && (nUsage & 0x04) == 0)
        return u"CA certificate " + Quoted(pCertificate) + u" invalid (missing key usage).";
    return std::u16string();
}

} // namespace SIG::handler
