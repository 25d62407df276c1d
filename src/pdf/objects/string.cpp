// The raw bytes of a PDF string.
#include "pdf/objects/string.h"

#include <cstring>

#include "base/memory.h"

namespace PDF {

namespace {

// The largest length whose capacity (a multiple of 4096) still fits in an int.
constexpr int kMaxLength = 0x7FFFF000;

// GetAt points here for an index out of range, so its caller may read one byte from the answer,
// but none behind it.
const unsigned char s_zeroByte = 0;

} // namespace

// A local static is built on the first call, so the object is there even when another static
// object asks for it during start-up. IsSharedEmpty compares against its address.
CString& CString::GetEmpty() {
    static CString s_empty;
    return s_empty;
}

// For example 3 gives 4, 5 gives 8, 4095 gives 4096 and 4097 gives 8192. Assign and Resize compare
// the result with m_nCapacity to decide whether to reallocate, so both depend on this one rule.
int CString::CapacityFor(int n) {
    if (n <= 0)
        return 0;
    if (n > kMaxLength)
        BSE::ThrowOutOfMemory();
    if (n <= 2)
        return 2;
    if (n < 4096) {
        int c = 4;
        while (c < n)
            c <<= 1;
        return c;
    }
    // The sum cannot overflow: the largest n, 0x7FFFF000, gives 0x7FFFFFFF. Clearing the low 12
    // bits then rounds down to a multiple, so 5000 becomes 9095 and then 8192.
    return (n + 4095) & ~4095;
}

CString::CString(const char* szText) {
    if (szText != nullptr)
        Assign(szText, static_cast<int>(std::strlen(szText)));
}

CString::CString(const void* pData, int nLength) {
    Assign(pData, nLength);
}

CString::CString(const CString& other) {
    Assign(other.m_pData, other.m_nLength);
}

CString::CString(CString&& other) noexcept
    : m_pData(other.m_pData), m_nLength(other.m_nLength), m_nCapacity(other.m_nCapacity) {
    other.m_pData = nullptr;
    other.m_nLength = 0;
    other.m_nCapacity = 0;
}

CString::~CString() {
    BSE::Free(m_pData);
}

CString& CString::operator=(const CString& other) {
    if (this == &other)
        return *this;
    if (other.m_pData == nullptr) {
        if (!IsSharedEmpty())
            Clear();
        return *this;
    }
    return Assign(other.m_pData, other.m_nLength);
}

CString& CString::operator=(CString&& other) noexcept {
    return MoveFrom(other);
}

CString& CString::operator=(const char* szText) {
    if (szText == nullptr) {
        if (!IsSharedEmpty())
            Clear();
        return *this;
    }
    return Assign(szText, static_cast<int>(std::strlen(szText)));
}

CString& CString::Set(const void* pData, int nLength) {
    return Assign(pData, nLength);
}

// The copying constructors, the copying assignments and Set end here. A length of 0 gives capacity
// 0, so an empty string has a null buffer, which Compare uses to tell it apart.
CString& CString::Assign(const void* pData, int nLength) {
    if (IsSharedEmpty())
        return *this;
    if (pData == nullptr || nLength < 0)
        nLength = 0;
    if (nLength > 0 && m_pData != nullptr && static_cast<const unsigned char*>(pData) >= m_pData &&
        static_cast<const unsigned char*>(pData) < m_pData + m_nCapacity) {
        // The source lies in this string's own buffer.
        CString copy(pData, nLength);
        return MoveFrom(copy);
    }
    // Sized first (this may throw and leaves the string as it was), then filled.
    const int nCapacity = CapacityFor(nLength);
    if (nCapacity != m_nCapacity) {
        // The old bytes are all replaced, so a fresh block is taken instead of a reallocation that
        // would copy them.
        unsigned char* p = nCapacity ? static_cast<unsigned char*>(BSE::AllocateOrThrow(nCapacity)) : nullptr;
        BSE::Free(m_pData);
        m_pData = p;
        m_nCapacity = nCapacity;
    }
    if (nLength > 0)
        std::memcpy(m_pData, pData, static_cast<size_t>(nLength));
    m_nLength = nLength;
    OnChange();
    return *this;
}

CString& CString::MoveFrom(CString& other) {
    if (this == &other || IsSharedEmpty())
        return *this;
    if (other.IsSharedEmpty()) {
        Clear();
        return *this;
    }
    BSE::Free(m_pData);
    m_pData = other.m_pData;
    m_nLength = other.m_nLength;
    m_nCapacity = other.m_nCapacity;
    other.m_pData = nullptr;
    other.m_nLength = 0;
    other.m_nCapacity = 0;
    // Both strings have changed. Without the two calls a text string on either side would go on
    // answering from caches made for bytes it no longer holds.
    other.OnChange();
    OnChange();
    return *this;
}

CString& CString::Append(const void* pData, int nLength) {
    if (pData == nullptr || nLength <= 0 || IsSharedEmpty())
        return *this;
    // Written as a subtraction because the sum of the two lengths could overflow an int.
    if (m_nLength > kMaxLength - nLength)
        BSE::ThrowOutOfMemory();
    if (m_pData != nullptr && static_cast<const unsigned char*>(pData) >= m_pData &&
        static_cast<const unsigned char*>(pData) < m_pData + m_nCapacity) {
        // Resize may move the buffer and leave pData dangling. The copy lives until the inner
        // Append has returned.
        CString copy(pData, nLength);
        return Append(copy.m_pData, nLength);
    }
    const int nOld = m_nLength;
    Resize(nOld + nLength);
    std::memcpy(m_pData + nOld, pData, static_cast<size_t>(nLength));
    OnChange();
    return *this;
}

CString& CString::Append(const char* szText) {
    if (szText == nullptr)
        return *this;
    return Append(szText, static_cast<int>(std::strlen(szText)));
}

CString& CString::Append(const CString& other) {
    if (other.m_pData == nullptr)
        return *this;
    return Append(other.m_pData, other.m_nLength);
}

CString& CString::Append(char c) {
    return Append(&c, 1);
}

// Does not call OnChange, because Append still has to fill in the new bytes; SetLength and Append
// call it once the content is final.
bool CString::Resize(int n) {
    if (IsSharedEmpty())
        return false;
    if (n < 0)
        n = 0;
    if (n == m_nLength)
        return true;
    const int nCapacity = CapacityFor(n);
    if (nCapacity != m_nCapacity) {
        if (nCapacity == 0) {
            BSE::Free(m_pData);
            m_pData = nullptr;
        } else {
            // Large blocks are moved by the allocator without copying, so that a string grown
            // 4096 bytes at a time does not cost time quadratic in its length.
            m_pData = static_cast<unsigned char*>(BSE::ReallocateOrThrow(m_pData, static_cast<size_t>(nCapacity)));
        }
        m_nCapacity = nCapacity;
    }
    // Needed even when the capacity stays the same: a string cut from 8 bytes to 5 keeps its
    // 8-byte buffer, and growing it to 7 would otherwise bring old bytes back.
    if (n > m_nLength)
        std::memset(m_pData + m_nLength, 0, static_cast<size_t>(n - m_nLength));
    m_nLength = n;
    return true;
}

void CString::SetLength(int n) {
    if (n < 0)
        n = 0;
    if (n == m_nLength)
        return;
    if (Resize(n))
        OnChange();
}

void CString::Clear() {
    if (IsSharedEmpty())
        return;
    BSE::Free(m_pData);
    m_pData = nullptr;
    m_nLength = 0;
    m_nCapacity = 0;
    OnChange();
}

const unsigned char* CString::GetAt(int i) const {
    if (i < 0 || i >= m_nLength)
        return &s_zeroByte;
    return m_pData + i;
}

bool CString::operator==(const CString& other) const {
    if (m_nLength != other.m_nLength)
        return false;
    // The length test keeps memcmp away from the null buffers of two empty strings.
    return m_nLength == 0 || std::memcmp(m_pData, other.m_pData, static_cast<size_t>(m_nLength)) == 0;
}

int CString::Compare(const CString& other) const {
    if (m_pData == nullptr || other.m_pData == nullptr) {
        if (m_pData == other.m_pData)
            return 0;
        return m_pData == nullptr ? -1 : 1;
    }
    const int n = m_nLength < other.m_nLength ? m_nLength : other.m_nLength;
    if (n > 0) {
        const int d = std::memcmp(m_pData, other.m_pData, static_cast<size_t>(n));
        if (d != 0)
            return d;
    }
    // The common bytes are equal, so the length decides: "ab" comes before "abc".
    return m_nLength < other.m_nLength ? -1 : (m_nLength > other.m_nLength ? 1 : 0);
}

} // namespace PDF
