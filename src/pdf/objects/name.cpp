// The bytes of a PDF name, and the conversions of names to PDF syntax, UTF-16 and UTF-8.
#include "pdf/objects/name.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "base/hash.h"
#include "base/memory.h"
#include "base/text.h"
#include "text/encodings/encoding.h"

namespace PDF {

namespace {

// Heap blocks follow the small-buffer size classes: 32 bytes, then powers of two from 64.
size_t SizeClass(size_t n) {
    if (n <= 32)
        return 32;
    // With n at most 2^31 the doubling below ends at 2^31 at the latest, which a 32-bit size_t
    // still holds. A larger n could shift c to zero there and the loop would not end.
    if (n > (static_cast<size_t>(1) << 31))
        BSE::ThrowOutOfMemory();
    // For example 33 bytes take a block of 64, and 65 bytes take one of 128.
    size_t c = 64;
    while (c < n)
        c <<= 1;
    return c;
}

// Unsigned byte comparison of two zero-terminated texts.
int CompareBytes(const char* a, const char* b) {
    return std::strcmp(a, b); // strcmp compares as unsigned char
}

} // namespace

CName::CName(const char* szName) {
    // The member initialisers have already set the inline pointer and the count 1. This zero
    // completes the empty name, which must stand before Assign looks at the current storage.
    m_aInline[0] = 0;
    if (szName != nullptr)
        Assign(szName, std::strlen(szName) + 1);
}

CName::CName(const CName& other) {
    m_aInline[0] = 0;
    Assign(other.m_pData, other.m_nCount);
}

CName::CName(CName&& other) noexcept {
    m_aInline[0] = 0;
    MoveFrom(other);
}

CName::~CName() {
    if (!IsInline())
        BSE::Free(m_pData);
}

// The count alone tells where the bytes lie: up to 20 they are inline, above that in a heap block
// of SizeClass(m_nCount) bytes. No capacity is stored, so pointer and count must change together.
// The source may be part of this name's own bytes.
void CName::Assign(const char* pBytes, size_t n) {
    if (n <= 1) {
        Clear();
        return;
    }
    // GetCount answers the count as an int, so it must stay within the positive range.
    if (n > 0x7FFFFFFFu)
        BSE::ThrowOutOfMemory();
    if (n <= static_cast<size_t>(kInlineSize)) {
        if (!IsInline()) {
            // The source may lie in the heap block that is given up.
            std::memmove(m_aInline, pBytes, n);
            BSE::Free(m_pData);
            m_pData = m_aInline;
        } else {
            std::memmove(m_aInline, pBytes, n);
        }
    } else {
        // Works out the present block's size from the old count, so m_nCount may be updated only
        // at the end. Going from 40 to 60 bytes keeps the block of 64; going from 40 to 70 moves
        // to one of 128.
        const size_t nOld = IsInline() ? 0 : SizeClass(m_nCount);
        const size_t nNew = SizeClass(n);
        if (nOld != nNew) {
            // The new block is allocated and filled before the old one is freed: a failed
            // allocation leaves the name as it was, and a source inside the old block can still be
            // read.
            char* p = static_cast<char*>(BSE::AllocateOrThrow(nNew));
            std::memcpy(p, pBytes, n);
            if (!IsInline())
                BSE::Free(m_pData);
            m_pData = p;
        } else {
            // The block is reused, so source and target may overlap, as when a name is assigned
            // from its own tail.
            std::memmove(m_pData, pBytes, n);
        }
    }
    m_pData[n - 1] = 0;
    m_nCount = static_cast<uint32_t>(n);
}

CName& CName::operator=(const char* szName) {
    if (szName == nullptr || *szName == 0) {
        Clear();
        return *this;
    }
    Assign(szName, std::strlen(szName) + 1);
    return *this;
}

CName& CName::operator=(const CName& other) {
    if (this != &other)
        Assign(other.m_pData, other.m_nCount);
    return *this;
}

CName& CName::MoveFrom(CName& other) {
    if (this == &other)
        return *this;
    if (other.IsInline()) {
        // An inline source has at most 20 bytes, so Assign does not allocate here. The move
        // constructor and move assignment, both noexcept, rely on that.
        Assign(other.m_pData, other.m_nCount);
    } else {
        if (!IsInline())
            BSE::Free(m_pData);
        m_pData = other.m_pData;
        // The count must travel with the block, because the block's size class is derived from it.
        m_nCount = other.m_nCount;
        // Detaches the other name from the block; otherwise both destructors would free it.
        other.m_pData = other.m_aInline;
    }
    other.m_aInline[0] = 0;
    other.m_nCount = 1;
    return *this;
}

void CName::Clear() {
    if (!IsInline())
        BSE::Free(m_pData);
    m_pData = m_aInline;
    m_aInline[0] = 0;
    m_nCount = 1;
}

bool CName::operator==(const CName& other) const {
    // The counts are compared first, so memcmp reads within both names.
    return m_nCount == other.m_nCount && std::memcmp(m_pData, other.m_pData, m_nCount) == 0;
}

bool CName::operator==(const char* szName) const {
    return szName != nullptr && CompareBytes(m_pData, szName) == 0;
}

bool CName::operator<(const char* szName) const {
    return szName != nullptr && CompareBytes(m_pData, szName) < 0;
}
bool CName::operator>(const char* szName) const {
    return szName != nullptr && CompareBytes(m_pData, szName) > 0;
}
bool CName::operator<=(const char* szName) const {
    return szName != nullptr && CompareBytes(m_pData, szName) <= 0;
}
bool CName::operator>=(const char* szName) const {
    return szName != nullptr && CompareBytes(m_pData, szName) >= 0;
}

// Name functions ------------------------------------------------------------------------------

namespace {

bool IsDelimiterOrSpecial(unsigned char c) {
    switch (c) {
    case '#':
    case '(':
    case ')':
    case '/':
    case '<':
    case '>':
    case '%':
    case '[':
    case ']':
    case '{':
    case '}':
        return true;
    default:
        return false;
    }
}

bool NeedsEscape(unsigned char c) {
    return c < 0x21 || c >= 0x80 || IsDelimiterOrSpecial(c);
}

// True when the zero-terminated bytes are valid UTF-8.
bool IsValidUtf8(const char* szText) {
    return BSE::Utf8ToUtf16(szText, BSE::kZeroTerminated, nullptr, 0) != 0;
}

} // namespace

// Meant for two calls: one with a null buffer for the size, one to write. The name "A B" needs 2 +
// 1 + 3 + 1 = 7 bytes and becomes "/A#20B" with its terminator.
size_t EscapeName(char* pBuffer, size_t nSize, const char* szName) {
    static const char kHex[] = "0123456789ABCDEF";
    const unsigned char* p = reinterpret_cast<const unsigned char*>(szName != nullptr ? szName : "");
    if (pBuffer == nullptr) {
        size_t n = 2; // the slash and the terminator
        for (; *p; ++p)
            n += NeedsEscape(*p) ? 3 : 1;
        return n;
    }
    if (nSize == 0)
        return 0;
    size_t n = 0;
    // A buffer of one byte has no room for the slash and gets just the terminator, with the answer
    // 1.
    if (nSize >= 2) {
        pBuffer[n++] = '/';
        for (; *p; ++p) {
            if (NeedsEscape(*p)) {
                // An escape is written whole or not at all. For "A B" a buffer of 6 gives "/A#20",
                // while one of 5 stops before the escape and gives "/A".
                if (n + 4 > nSize)
                    break;
                pBuffer[n++] = '#';
                pBuffer[n++] = kHex[*p >> 4];
                pBuffer[n++] = kHex[*p & 15];
            } else {
                if (n + 2 > nSize)
                    break;
                pBuffer[n++] = static_cast<char>(*p);
            }
        }
    }
    // Always fits, since each write above left one byte free.
    pBuffer[n++] = 0;
    return n;
}

int DecodeName(unsigned short* pBuffer, size_t nCapacity, const char* szName) {
    if (pBuffer == nullptr || nCapacity == 0)
        return 0;
    pBuffer[0] = 0;
    if (szName == nullptr)
        return 0;
    // 1. UTF-8 when valid and it fits.
    if (BSE::Utf8ToUtf16(szName, BSE::kZeroTerminated, pBuffer, nCapacity) != 0)
        return 0;
    pBuffer[0] = 0;
    // 2. Byte by byte through WinAnsi.
    const size_t nLength = std::strlen(szName);
    // Each byte becomes one unit and the terminator needs one more. Valid UTF-8 that was too long
    // for the buffer above fails here too, as it has at least as many bytes as UTF-16 units, and
    // so goes on to the third way.
    bool bMapped = nLength < nCapacity;
    for (size_t i = 0; bMapped && i < nLength; ++i) {
        unsigned short u = 0;
        // One byte without a Unicode value gives up this reading for the whole name; the units
        // stored so far are overwritten or cut off by the third way.
        if (!g_winAnsiEncoding.GetUnicode(static_cast<int>(static_cast<unsigned char>(szName[i])), u))
            bMapped = false;
        else
            pBuffer[i] = u;
    }
    if (bMapped) {
        pBuffer[nLength] = 0;
        return 1;
    }
    // 3. The locale's multibyte encoding; the empty text when that fails too.
    if (BSE::LocalToUtf16(pBuffer, nCapacity, szName) == 0)
        pBuffer[0] = 0;
    return 1;
}

int NameToUtf8(char* pBuffer, size_t nSize, const char* szName) {
    if (pBuffer == nullptr || nSize == 0 || szName == nullptr)
        return 0;
    if (IsValidUtf8(szName)) {
        if (pBuffer != szName) {
            const size_t n = std::strlen(szName);
            // Keeps the last byte for the terminator: a name of 10 bytes in a buffer of 8 keeps 7.
            const size_t nCopy = n < nSize ? n : nSize - 1;
            std::memmove(pBuffer, szName, nCopy);
            pBuffer[nCopy] = 0;
        }
        return 0;
    }
    // Each byte gives at most one UTF-16 unit.
    const size_t nUnits = std::strlen(szName) + 1;
    // The text goes through a separate block because pBuffer may be the name itself, which must be
    // read to its end before anything is written over it.
    unsigned short* pText = static_cast<unsigned short*>(
        BSE::AllocateOrThrow(BSE::MultiplyOrThrow(nUnits, sizeof(unsigned short))));
    DecodeName(pText, nUnits, szName);
    const size_t nWritten = BSE::Utf16ToUtf8(pText, BSE::kZeroTerminated, pBuffer, nSize);
    BSE::Free(pText);
    if (nWritten == 0) {
        // A failed conversion leaves the empty text, also when the buffer was the name itself. The
        // answer 0 is then the same as for a name that was already UTF-8.
        pBuffer[0] = 0;
        return 0;
    }
    return 1;
}

bool CName::LimitLength(BSE::CBasicString<char>& out, const char* szName) {
    if (szName == nullptr)
        szName = "";
    const size_t n = std::strlen(szName);
    const bool bValid = n == 0 || BSE::Utf8ToWide(szName, BSE::kZeroTerminated, nullptr, 0) != 0;
    // A valid name of 127 bytes is kept and one of 128 is replaced; an invalid one is replaced at
    // any length.
    if (bValid && n < 128)
        return false;
    unsigned char digest[BSE::CHashSHA1::eDigestSize] = {0};
    BSE::CHashSHA1 sha1;
    // The digest covers the whole name and not a shortened one, so long names that differ only
    // near their end are told apart as well.
    sha1.Compute(szName, n, digest);
    static const char kHex[] = "0123456789abcdef";
    char sz[9];
    for (int i = 0; i < 4; ++i) {
        sz[2 * i] = kHex[digest[i] >> 4];
        sz[2 * i + 1] = kHex[digest[i] & 15];
    }
    sz[8] = 0;
    out = sz;
    return true;
}

namespace {

// Counted without the terminator. LimitLength keeps to the same bound with its own number, so the
// two must change together.
constexpr size_t kMaxNameBytes = 127;

// The length of the valid UTF-8 character at the position, 0 when the bytes there are not one.
size_t NameUtf8CharLength(std::string_view s, size_t i) {
    // A negative code point after the call marks bytes that do not decode.
    int cp = -1;
    const char* p = s.data() + i;
    const char* next = BSE::Utf8DecodeChar(cp, p, s.data() + s.size());
    return cp < 0 ? 0 : static_cast<size_t>(next - p);
}

// WinAnsiEncoding codes 0x80 to 0x9F (0 where the code is undefined).
constexpr uint16_t kWinAnsiHigh[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                       0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                       0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                       0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// The prefix of valid UTF-8 text ending at the last character boundary within the limit.
std::string CutNameUtf8(const std::string& s) {
    // If 126 bytes are taken and a two-byte character follows, 128 would pass the limit, so the
    // cut falls at 126.
    size_t i = 0;
    while (i < s.size()) {
        const size_t n = NameUtf8CharLength(s, i);
        if (n == 0 || i + n > kMaxNameBytes)
            break;
        i += n;
    }
    return s.substr(0, i);
}

} // namespace

bool IsNameText(const char* szName) {
    if (szName == nullptr)
        return true;
    const std::string_view text(szName);
    if (text.size() > kMaxNameBytes)
        return false;
    for (size_t i = 0; i < text.size();) {
        const size_t n = NameUtf8CharLength(text, i);
        if (n == 0)
            return false;
        i += n;
    }
    return true;
}

// Tries the text as UTF-8 first and falls through to the byte-by-byte reading just when an invalid
// sequence is met. In both branches n carries the outcome out of the loop: 0 for an invalid
// sequence, otherwise the length of the last character decoded.
bool RepairNameText(const std::string& text, std::string& result) {
    if (text.size() > kMaxNameBytes) {
        // Whole characters up to the limit, unless an invalid sequence comes first.
        size_t i = 0;
        size_t n = 0;
        while (i < text.size() && (n = NameUtf8CharLength(text, i)) != 0 && i + n <= kMaxNameBytes)
            i += n;
        // The limit ended the loop, not bad bytes. What follows the cut is not examined, so an
        // invalid byte at position 150 does not turn the name into WinAnsi text.
        if (n != 0) {
            result = text.substr(0, i);
            return true;
        }
    } else {
        size_t i = 0;
        // Starts at 1 so that the empty text, for which the loop does not run, counts as valid.
        size_t n = 1;
        while (i < text.size() && (n = NameUtf8CharLength(text, i)) != 0)
            i += n;
        if (n != 0) {
            result = text;
            return false;
        }
    }
    // Not UTF-8: each byte is a WinAnsiEncoding code.
    std::string converted;
    converted.reserve(text.size() * 2);
    for (unsigned char c : text) {
        uint32_t cp = c;
        // Outside this range the code equals the code point: 0xE9 is U+00E9. Within it the table
        // decides: 0x80 gives U+20AC, and 0x81 has the entry 0 and gives U+FFFD.
        if (c >= 0x80 && c <= 0x9F)
            cp = kWinAnsiHigh[c - 0x80] != 0 ? kWinAnsiHigh[c - 0x80] : 0xFFFD;
        BSE::AppendUtf8(converted, cp);
    }
    // The conversion can lengthen the text past the limit: 100 bytes of 0xE9 become 200, of which
    // 126 remain, that is 63 whole characters.
    result = CutNameUtf8(converted);
    return true;
}

} // namespace PDF
