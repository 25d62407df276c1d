// Helpers shared by the sources of the XML, RDF and XMP layers (not a public interface).
#pragma once

#include <cstddef>
#include <cstring>
#include <string>

#include "base/string.h"
#include "base/text.h"

namespace XML {

// The node name of a libxml2 node as the DOM has it (qualified name, "#text", ...), in UTF-8.
std::string NodeNameUtf8(struct _xmlNode* pNode);

// A UTF-16 literal (u"...") as the system's UTF-16 text type.
inline const unsigned short* U16(const char16_t* s) { return reinterpret_cast<const unsigned short*>(s); }

// A temporary UTF-8 copy of a UTF-16 text for a libxml2 call; null for a null or invalid text.
class CUtf8 {
public:
    explicit CUtf8(const unsigned short* szText);
    ~CUtf8();
    CUtf8(const CUtf8&) = delete;
    CUtf8& operator=(const CUtf8&) = delete;
    const char* c() const { return m_p; }
    const unsigned char* x() const { return reinterpret_cast<const unsigned char*>(m_p); }
    size_t GetLength() const { return m_n; }

private:
    char* m_p = nullptr;
    size_t m_n = 0;
};

// Copies UTF-8 text as UTF-16 into a caller buffer of nCapacity units; answers the units
// needed with the terminator. Nothing is copied with a null buffer or when it does not fit.
inline size_t CopyToBuffer(const char* szUtf8, unsigned short* pBuffer, size_t nCapacity) {
    BSE::CBasicString<unsigned short> s(szUtf8);
    size_t need = s.GetLength() + 1;
    if (pBuffer && nCapacity >= need)
        std::memcpy(pBuffer, s.GetData(), need * sizeof(unsigned short));
    return need;
}

// Equality of two texts, where null equals only null.
inline bool TextsEqual(const unsigned short* a, const unsigned short* b) {
    if (!a || !b)
        return a == b;
    return BSE::StrCmpU16(a, b) == 0;
}

// Reads an RDF item name: an underscore followed by decimal digits (no sign), as a number
// of 32 bits; false for anything else.
inline bool ParseItemName(const unsigned short* szName, unsigned int& nIndex) {
    if (!szName || szName[0] != '_' || !szName[1])
        return false;
    unsigned long long v = 0;
    for (const unsigned short* p = szName + 1; *p; ++p) {
        if (*p < '0' || *p > '9')
            return false;
        v = v * 10 + (*p - '0');
        if (v > 0xFFFFFFFFull)
            return false;
    }
    nIndex = static_cast<unsigned int>(v);
    return true;
}

// A node's local name as a string (empty when it has none).
template <class TNode> BSE::CBasicString<unsigned short> LocalNameOf(TNode* pNode) {
    return BSE::CBasicString<unsigned short>(pNode ? pNode->GetLocalName() : nullptr);
}

inline bool Is(const BSE::CBasicString<unsigned short>& s, const char16_t* t) { return s == U16(t); }

} // namespace XML
