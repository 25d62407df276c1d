#include "base/text.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <cwchar>

namespace BSE {

static_assert(sizeof(wchar_t) == 4, "wide characters are 32-bit code points");

namespace {

// Collects output units: counts them without a buffer, stores them with one and
// notes when the buffer is full.
template <class U> class CSink {
public:
    CSink(U* buffer, std::size_t capacity) : m_pBuffer(buffer), m_nCapacity(capacity) {}

    bool Put(U unit) {
        if (m_pBuffer) {
            if (m_nCount >= m_nCapacity)
                return false;
            m_pBuffer[m_nCount] = unit;
        }
        ++m_nCount;
        return true;
    }
    bool Put(const U* units, std::size_t n) {
        if (m_pBuffer && n > m_nCapacity - m_nCount)
            return false;
        for (std::size_t i = 0; i < n; ++i)
            Put(units[i]);
        return true;
    }
    // Success: the count. Failure: 0, with a zero-terminated conversion the
    // buffer is terminated after what was written.
    std::size_t Done() const { return m_nCount; }
    std::size_t Fail(bool bTerminate) const {
        if (m_pBuffer && bTerminate && m_nCapacity > 0)
            m_pBuffer[m_nCount < m_nCapacity ? m_nCount : m_nCapacity - 1] = 0;
        return 0;
    }
    // Failure that leaves the empty text in the buffer.
    std::size_t FailEmpty() const {
        if (m_pBuffer && m_nCapacity > 0)
            m_pBuffer[0] = 0;
        return 0;
    }

private:
    U* m_pBuffer;
    std::size_t m_nCapacity;
    std::size_t m_nCount = 0;
};

bool IsContinuation(unsigned char b) {
    return (b & 0xC0) == 0x80;
}

// Decodes one well-formed UTF-8 sequence (no overlong forms, no surrogates, at
// most U+10FFFF) from p with avail bytes available; answers its length, 0 when
// invalid or cut. Continuation bytes are checked one by one, so a zero byte ends
// a cut sequence before anything beyond it is read.
std::size_t DecodeStrict(const unsigned char* p, std::size_t avail, unsigned& cp) {
    if (avail == 0)
        return 0;
    unsigned b0 = p[0];
    if (b0 < 0x80) {
        cp = b0;
        return 1;
    }
    std::size_t n;
    unsigned lo = 0x80, hi = 0xBF;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        n = 2;
        cp = b0 & 0x1F;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        n = 3;
        cp = b0 & 0x0F;
        if (b0 == 0xE0)
            lo = 0xA0;
        else if (b0 == 0xED)
            hi = 0x9F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        n = 4;
        cp = b0 & 0x07;
        if (b0 == 0xF0)
            lo = 0x90;
        else if (b0 == 0xF4)
            hi = 0x8F;
    } else {
        return 0;
    }
    for (std::size_t i = 1; i < n; ++i) {
        if (i >= avail)
            return 0;
        unsigned b = p[i];
        if (i == 1 ? (b < lo || b > hi) : !IsContinuation(static_cast<unsigned char>(b)))
            return 0;
        cp = (cp << 6) | (b & 0x3F);
    }
    return n;
}

// Decodes one sequence by the UTF-8 bit patterns only (overlong forms and any
// value up to 21 bits accepted).
std::size_t DecodeLoose(const unsigned char* p, std::size_t avail, unsigned& cp) {
    if (avail == 0)
        return 0;
    unsigned b0 = p[0];
    std::size_t n;
    if (b0 < 0x80) {
        cp = b0;
        return 1;
    } else if ((b0 & 0xE0) == 0xC0) {
        n = 2;
        cp = b0 & 0x1F;
    } else if ((b0 & 0xF0) == 0xE0) {
        n = 3;
        cp = b0 & 0x0F;
    } else if ((b0 & 0xF8) == 0xF0) {
        n = 4;
        cp = b0 & 0x07;
    } else {
        return 0;
    }
    for (std::size_t i = 1; i < n; ++i) {
        if (i >= avail || !IsContinuation(p[i]))
            return 0;
        cp = (cp << 6) | (p[i] & 0x3F);
    }
    return n;
}

// Reads one code point from UTF-16 units at p (avail units); answers the units
// used, 0 for an unpaired surrogate.
std::size_t DecodeUtf16(const unsigned short* p, std::size_t avail, unsigned& cp) {
    unsigned u = p[0];
    if (u < 0xD800 || u > 0xDFFF) {
        cp = u;
        return 1;
    }
    if (u >= 0xDC00 || avail < 2)
        return 0;
    unsigned v = p[1];
    if (v < 0xDC00 || v > 0xDFFF)
        return 0;
    cp = 0x10000 + ((u - 0xD800) << 10) + (v - 0xDC00);
    return 2;
}

bool PutUtf16(CSink<unsigned short>& sink, unsigned cp) {
    if (cp < 0x10000)
        return sink.Put(static_cast<unsigned short>(cp));
    unsigned short pair[2] = {static_cast<unsigned short>(0xD800 + ((cp - 0x10000) >> 10)),
                              static_cast<unsigned short>(0xDC00 + ((cp - 0x10000) & 0x3FF))};
    return sink.Put(pair, 2);
}

std::size_t Available(std::size_t length) {
    return length == kZeroTerminated ? static_cast<std::size_t>(-1) : length;
}

} // namespace

std::size_t Utf8ToUtf16(const char* text, std::size_t length, unsigned short* buffer, std::size_t capacity) {
    if (!text)
        return 0;
    const bool bZero = length == kZeroTerminated;
    const std::size_t end = Available(length);
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    CSink<unsigned short> sink(buffer, capacity);
    std::size_t i = 0;
    while (i < end && p[i]) {
        unsigned cp;
        std::size_t n = DecodeStrict(p + i, end - i, cp);
        if (n == 0 || !PutUtf16(sink, cp))
            return sink.Fail(bZero);
        i += n;
    }
    if (bZero && !sink.Put(0))
        return sink.Fail(true);
    return sink.Done();
}

std::size_t EncodeUtf8(unsigned cp, char* bytes) {
    if (cp < 0x80) {
        bytes[0] = static_cast<char>(cp);
        return 1;
    }
    if (cp < 0x800) {
        bytes[0] = static_cast<char>(0xC0 | (cp >> 6));
        bytes[1] = static_cast<char>(0x80 | (cp & 0x3F));
        return 2;
    }
    if (cp < 0x10000) {
        bytes[0] = static_cast<char>(0xE0 | (cp >> 12));
        bytes[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        bytes[2] = static_cast<char>(0x80 | (cp & 0x3F));
        return 3;
    }
    bytes[0] = static_cast<char>(0xF0 | ((cp >> 18) & 0x07));
    bytes[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    bytes[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    bytes[3] = static_cast<char>(0x80 | (cp & 0x3F));
    return 4;
}

void AppendUtf8(std::string& out, unsigned cp) {
    char bytes[4];
    out.append(bytes, EncodeUtf8(cp, bytes));
}

std::string Utf16ToUtf8Text(const unsigned short* text, std::size_t length) {
    std::string out;
    if (!text)
        return out;
    const std::size_t end = Available(length);
    for (std::size_t i = 0; i < end && (length != kZeroTerminated || text[i] != 0);) {
        unsigned cp;
        std::size_t n = DecodeUtf16(text + i, end - i, cp);
        if (n == 0) {
            cp = 0xFFFD;
            n = 1;
        }
        AppendUtf8(out, cp);
        i += n;
    }
    return out;
}

std::size_t Utf16ToUtf8(const unsigned short* text, std::size_t length, char* buffer, std::size_t capacity) {
    if (!text)
        return 0;
    const bool bZero = length == kZeroTerminated;
    const std::size_t end = Available(length);
    CSink<char> sink(buffer, capacity);
    std::size_t i = 0;
    while (i < end && text[i]) {
        unsigned cp;
        std::size_t n = DecodeUtf16(text + i, end - i, cp);
        if (n == 0)
            return sink.Fail(bZero);
        char bytes[4];
        const std::size_t k = EncodeUtf8(cp, bytes);
        if (!sink.Put(bytes, k))
            return sink.Fail(bZero);
        i += n;
    }
    if (bZero && !sink.Put(0))
        return sink.Fail(true);
    return sink.Done();
}

std::size_t Utf8ToWide(const char* text, std::size_t length, wchar_t* buffer, std::size_t count) {
    if (!text)
        return 0;
    const bool bZero = length == kZeroTerminated;
    const std::size_t end = Available(length);
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    CSink<wchar_t> sink(buffer, count);
    std::size_t i = 0;
    while (i < end && p[i]) {
        unsigned cp;
        std::size_t n = DecodeLoose(p + i, end - i, cp);
        if (n == 0 || !sink.Put(static_cast<wchar_t>(cp)))
            return sink.Fail(bZero);
        i += n;
    }
    if (bZero && !sink.Put(0))
        return sink.Fail(true);
    return sink.Done();
}

std::size_t Utf16ToWide(const unsigned short* text, std::size_t length, wchar_t* buffer,
                        std::size_t capacity) {
    if (!text)
        return 0;
    const bool bZero = length == kZeroTerminated;
    const std::size_t end = Available(length);
    CSink<wchar_t> sink(buffer, capacity);
    std::size_t i = 0;
    while (i < end && text[i]) {
        unsigned cp;
        std::size_t n = DecodeUtf16(text + i, end - i, cp);
        if (n == 0 || !sink.Put(static_cast<wchar_t>(cp)))
            return sink.Fail(bZero);
        i += n;
    }
    if (bZero && !sink.Put(0))
        return sink.Fail(true);
    return sink.Done();
}

const char* Utf8DecodeChar(int& codePoint, const char* pos, const char* end) {
    codePoint = -1;
    if (!pos || !end || pos >= end)
        return end;
    unsigned cp;
    std::size_t n =
        DecodeStrict(reinterpret_cast<const unsigned char*>(pos), static_cast<std::size_t>(end - pos), cp);
    if (n == 0)
        return pos + 1;
    codePoint = static_cast<int>(cp);
    return pos + n;
}

std::size_t LocalToUtf16(unsigned short* buffer, std::size_t capacity, const char* text) {
    CSink<unsigned short> sink(buffer, capacity);
    if (!text)
        return sink.FailEmpty();
    std::mbstate_t state{};
    std::size_t remaining = std::strlen(text);
    const char* p = text;
    while (remaining) {
        wchar_t wc;
        std::size_t r = std::mbrtowc(&wc, p, remaining, &state);
        if (r == 0)
            break;
        if (r == static_cast<std::size_t>(-1) || r == static_cast<std::size_t>(-2) || r > remaining)
            return sink.FailEmpty();
        unsigned cp = static_cast<unsigned>(wc);
        if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF) || !PutUtf16(sink, cp))
            return sink.FailEmpty();
        p += r;
        remaining -= r;
    }
    if (!sink.Put(0))
        return sink.FailEmpty();
    return sink.Done();
}

std::size_t Utf16ToLocal(char* buffer, std::size_t size, const unsigned short* text) {
    CSink<char> sink(buffer, size);
    if (!text)
        return sink.FailEmpty();
    std::mbstate_t state{};
    char bytes[MB_LEN_MAX];
    std::size_t i = 0;
    while (text[i]) {
        unsigned cp;
        std::size_t n = DecodeUtf16(text + i, static_cast<std::size_t>(-1), cp);
        if (n == 0)
            return sink.FailEmpty();
        std::size_t k = std::wcrtomb(bytes, static_cast<wchar_t>(cp), &state);
        if (k == static_cast<std::size_t>(-1) || !sink.Put(bytes, k))
            return sink.FailEmpty();
        i += n;
    }
    // The terminator, after any shift sequence that returns to the initial state.
    std::size_t k = std::wcrtomb(bytes, L'\0', &state);
    if (k == static_cast<std::size_t>(-1) || k == 0 || !sink.Put(bytes, k))
        return sink.FailEmpty();
    return sink.Done();
}

// ---- zero-terminated UTF-16 texts

namespace {
const unsigned short kEmpty16[1] = {0};
inline const unsigned short* OrEmpty(const unsigned short* text) {
    return text ? text : kEmpty16;
}
} // namespace

std::size_t StrLenU16(const unsigned short* text) {
    std::size_t n = 0;
    if (text)
        while (text[n])
            ++n;
    return n;
}

int StrCmpU16(const unsigned short* a, const unsigned short* b) {
    a = OrEmpty(a);
    b = OrEmpty(b);
    for (;; ++a, ++b) {
        int d = static_cast<int>(*a) - static_cast<int>(*b);
        if (d || !*a)
            return d;
    }
}

int StrNCmpU16(const unsigned short* a, const unsigned short* b, std::size_t n) {
    a = OrEmpty(a);
    b = OrEmpty(b);
    for (std::size_t i = 0; i < n; ++i) {
        int d = static_cast<int>(a[i]) - static_cast<int>(b[i]);
        if (d || !a[i])
            return d;
    }
    return 0;
}

int StrICmpU16(const unsigned short* a, const unsigned short* b) {
    return StrNICmpU16(a, b, static_cast<std::size_t>(-1));
}

int StrNICmpU16(const unsigned short* a, const unsigned short* b, std::size_t n) {
    a = OrEmpty(a);
    b = OrEmpty(b);
    for (std::size_t i = 0; i < n; ++i) {
        int d = static_cast<int>(ToLowerU16(a[i])) - static_cast<int>(ToLowerU16(b[i]));
        if (d || !a[i])
            return d;
    }
    return 0;
}

unsigned short* StrDupU16(const unsigned short* text) {
    if (!text)
        return nullptr;
    std::size_t n = AddOrThrow(StrLenU16(text), 1);
    auto* copy = static_cast<unsigned short*>(std::malloc(MultiplyOrThrow(n, sizeof(unsigned short))));
    if (!copy)
        ThrowOutOfMemory();
    std::memcpy(copy, text, n * sizeof(unsigned short));
    return copy;
}

const unsigned short* StrChrU16(const unsigned short* text, unsigned short unit) {
    if (!text)
        return nullptr;
    for (;; ++text) {
        if (*text == unit)
            return text;
        if (!*text)
            return nullptr;
    }
}

unsigned short* StrChrU16(unsigned short* text, unsigned short unit) {
    return const_cast<unsigned short*>(StrChrU16(static_cast<const unsigned short*>(text), unit));
}

const unsigned short* StrRChrU16(const unsigned short* text, unsigned short unit) {
    if (!text)
        return nullptr;
    const unsigned short* found = nullptr;
    for (;; ++text) {
        if (*text == unit)
            found = text;
        if (!*text)
            return found;
    }
}

unsigned short* StrRChrU16(unsigned short* text, unsigned short unit) {
    return const_cast<unsigned short*>(StrRChrU16(static_cast<const unsigned short*>(text), unit));
}

const unsigned short* StrStrU16(const unsigned short* text, const unsigned short* word) {
    if (!text)
        return nullptr;
    std::size_t m = StrLenU16(word);
    if (m == 0)
        return text;
    // Knuth-Morris-Pratt, linear in the text and the word.
    CBuffer<256> table;
    table.Resize(MultiplyOrThrow(m, sizeof(std::size_t)));
    std::size_t* fail = table.GetAs<std::size_t>();
    fail[0] = 0;
    for (std::size_t i = 1, k = 0; i < m; ++i) {
        while (k && word[i] != word[k])
            k = fail[k - 1];
        if (word[i] == word[k])
            ++k;
        fail[i] = k;
    }
    for (std::size_t i = 0, k = 0; text[i]; ++i) {
        while (k && text[i] != word[k])
            k = fail[k - 1];
        if (text[i] == word[k])
            ++k;
        if (k == m)
            return text + i + 1 - m;
    }
    return nullptr;
}

unsigned short* StrStrU16(unsigned short* text, const unsigned short* word) {
    return const_cast<unsigned short*>(StrStrU16(static_cast<const unsigned short*>(text), word));
}

unsigned short* StrNCpyU16(unsigned short* destination, const unsigned short* source, std::size_t n) {
    std::size_t i = 0;
    if (source)
        for (; i < n && source[i]; ++i)
            destination[i] = source[i];
    for (; i < n; ++i)
        destination[i] = 0;
    return destination;
}

unsigned short* StrCpyU16(unsigned short* destination, const unsigned short* source) {
    std::size_t n = StrLenU16(source);
    if (n)
        std::memmove(destination, source, n * sizeof(unsigned short));
    destination[n] = 0;
    return destination;
}

unsigned short* StrCatU16(unsigned short* destination, const unsigned short* source) {
    StrCpyU16(destination + StrLenU16(destination), source);
    return destination;
}

unsigned short* StrLowerU16(unsigned short* text) {
    if (text)
        for (unsigned short* p = text; *p; ++p)
            *p = ToLowerU16(*p);
    return text;
}

unsigned short ToLowerU16(unsigned short unit) {
    if (unit < 0x80)
        return unit >= 'A' && unit <= 'Z' ? static_cast<unsigned short>(unit + 32) : unit;
    std::size_t count;
    const SCasePair* table = GetLowerCaseTable(count);
    std::size_t lo = 0, hi = count;
    while (lo < hi) {
        std::size_t mid = lo + (hi - lo) / 2;
        if (table[mid].m_nUpper < unit)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo < count && table[lo].m_nUpper == unit ? table[lo].m_nLower : unit;
}

// ---- 8-bit texts

char ToLowerLatin1(char c) {
    unsigned char b = static_cast<unsigned char>(c);
    if ((b >= 'A' && b <= 'Z') || (b >= 0xC0 && b <= 0xDE))
        return static_cast<char>(b + 32);
    if (b == 0x8A || b == 0x8C || b == 0x8E)
        return static_cast<char>(b + 16);
    return c;
}

char* StrLowerLatin1(char* text) {
    if (text)
        for (char* p = text; *p; ++p)
            *p = ToLowerLatin1(*p);
    return text;
}

int StrICmpLatin1(const char* a, const char* b) {
    if (!a)
        a = "";
    if (!b)
        b = "";
    for (;; ++a, ++b) {
        int d = static_cast<int>(static_cast<unsigned char>(ToLowerLatin1(*a))) -
                static_cast<int>(static_cast<unsigned char>(ToLowerLatin1(*b)));
        if (d || !*a)
            return d;
    }
}

bool IsOneOf(const char* text, std::initializer_list<const char*> texts) {
    if (text == nullptr)
        return false;
    for (const char* s : texts)
        if (s != nullptr && std::strcmp(text, s) == 0)
            return true;
    return false;
}

} // namespace BSE
