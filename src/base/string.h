// The string class for 8-bit and UTF-16 text.
#pragma once

#include <cstddef>
#include <cstring>
#include <type_traits>

#include "base/memory.h"

namespace BSE {

// A length argument of this value means "up to the terminator".
constexpr std::size_t kZeroTerminated = static_cast<std::size_t>(-1);

// A zero-terminated string of code units (char or UTF-16 unsigned short) with an
// inline buffer for short texts, a data pointer, a capacity in units including
// the terminator, and a length. The data pointer is never null: an empty string
// points to a single zero unit. The data stays valid until the next change.
// Growth failure throws the out-of-memory error.
// Conversions between the two widths go through UTF-8 <-> UTF-16 (not the
// locale); they stop at an invalid sequence and keep what was converted before it.
template <class T> class CBasicString {
    static_assert(std::is_same_v<T, char> || std::is_same_v<T, unsigned short>,
                  "CBasicString holds char or unsigned short units");

public:
    using Other = std::conditional_t<std::is_same_v<T, char>, unsigned short, char>;
    // Units held inline, terminator included.
    static constexpr std::size_t kInlineCapacity = 16;

    CBasicString() : m_pData(m_aInline) { m_aInline[0] = 0; }
    CBasicString(std::nullptr_t) : CBasicString() {}
    CBasicString(const T* text) : CBasicString() { Assign(text); }
    CBasicString(const T* text, std::size_t length) : CBasicString() { Assign(text, length); }
    // From the other width: UTF-16 to UTF-8 or UTF-8 to UTF-16.
    explicit CBasicString(const Other* text);
    CBasicString(const CBasicString& other) : CBasicString() { Assign(other); }
    CBasicString(CBasicString&& other) noexcept : CBasicString() { Take(other); }
    ~CBasicString() { Release(); }

    CBasicString& operator=(const CBasicString& other) { return Assign(other); }
    CBasicString& operator=(CBasicString&& other) noexcept {
        if (this != &other) {
            Release();
            m_pData = m_aInline;
            Take(other);
        }
        return *this;
    }
    CBasicString& operator=(const T* text) { return Assign(text); }
    CBasicString& operator+=(const CBasicString& other) { return Append(other); }
    CBasicString& operator+=(const T* text) { return Append(text); }
    CBasicString& operator+=(T unit) { return Append(unit); }

    const T* GetData() const { return m_pData; }
    T* GetData() { return m_pData; }
    std::size_t GetLength() const { return m_nLength; }
    std::size_t GetCapacity() const { return m_nCapacity; }
    bool IsEmpty() const { return m_nLength == 0; }
    const T& operator[](std::size_t i) const { return m_pData[i]; }
    T& operator[](std::size_t i) { return m_pData[i]; }

    // A zero-terminated text; null gives the empty string.
    CBasicString& Assign(const T* text) { return Assign(text, kZeroTerminated); }
    // length units of text (kZeroTerminated: up to the terminator); the copy is terminated.
    CBasicString& Assign(const T* text, std::size_t length) {
        if (!text)
            length = 0;
        else if (length == kZeroTerminated)
            length = Measure(text);
        Replace(0, m_nLength, text, length);
        return *this;
    }
    CBasicString& Assign(const CBasicString& other) {
        if (this != &other)
            Assign(other.m_pData, other.m_nLength);
        return *this;
    }

    // Appends a zero-terminated text; null changes nothing.
    CBasicString& Append(const T* text) { return Append(text, kZeroTerminated); }
    CBasicString& Append(const T* text, std::size_t length) {
        if (!text)
            return *this;
        if (length == kZeroTerminated)
            length = Measure(text);
        Replace(m_nLength, 0, text, length);
        return *this;
    }
    CBasicString& Append(const CBasicString& other) { return Append(other.m_pData, other.m_nLength); }
    CBasicString& Append(T unit) { return Append(&unit, 1); }

    // Inserts a text (null: nothing) or one unit before position pos (clamped to the length).
    CBasicString& Insert(std::size_t pos, const T* text, std::size_t length = kZeroTerminated) {
        if (!text)
            return *this;
        if (length == kZeroTerminated)
            length = Measure(text);
        Replace(pos < m_nLength ? pos : m_nLength, 0, text, length);
        return *this;
    }
    CBasicString& Insert(std::size_t pos, T unit) { return Insert(pos, &unit, 1); }

    // Keeps count units from start in place (kZeroTerminated: to the end).
    CBasicString& Mid(std::size_t start, std::size_t count = kZeroTerminated) {
        if (start >= m_nLength) {
            SetLength(0);
            return *this;
        }
        std::size_t rest = m_nLength - start;
        if (count > rest)
            count = rest;
        if (start)
            std::memmove(m_pData, m_pData + start, count * sizeof(T));
        SetLength(count);
        return *this;
    }

    // Sets the length to n units; units added are set to fill.
    CBasicString& Resize(std::size_t n, T fill = 0) {
        if (n > m_nLength) {
            Grow(n);
            for (std::size_t i = m_nLength; i < n; ++i)
                m_pData[i] = fill;
        }
        SetLength(n);
        return *this;
    }

    // Makes room for n units plus a terminator and answers the writable data;
    // after writing, the caller calls SetLength.
    T* Reserve(std::size_t n) {
        Grow(n);
        return m_pData;
    }

    // Sets the length to n units (at most the capacity minus one) and terminates
    // there; kZeroTerminated takes the text up to its first zero unit.
    void SetLength(std::size_t n = kZeroTerminated) {
        std::size_t limit = m_nCapacity - 1;
        if (n == kZeroTerminated) {
            n = 0;
            while (n < limit && m_pData[n])
                ++n;
        } else if (n > limit) {
            n = limit;
        }
        m_nLength = n;
        m_pData[n] = 0;
    }

    void Clear() { SetLength(0); }

    // Unit by unit; negative, 0 or positive. Null compares as the empty text.
    int Compare(const T* text) const {
        const T* a = m_pData;
        static const T empty = 0;
        const T* b = text ? text : &empty;
        for (;; ++a, ++b) {
            using U = std::make_unsigned_t<T>;
            int d = static_cast<int>(static_cast<U>(*a)) - static_cast<int>(static_cast<U>(*b));
            if (d || !*a)
                return d;
        }
    }
    bool operator==(const CBasicString& other) const {
        return m_nLength == other.m_nLength &&
               std::memcmp(m_pData, other.m_pData, m_nLength * sizeof(T)) == 0;
    }
    bool operator!=(const CBasicString& other) const { return !(*this == other); }
    bool operator==(const T* text) const { return Compare(text) == 0; }
    bool operator!=(const T* text) const { return Compare(text) != 0; }

    // Appends a path segment: a slash first when the string is not empty and does
    // not end with one; a slash inside the segment is replaced by replacement, or,
    // when that is 0, nothing is appended and the result is false; with
    // bTrailingSlash a slash follows the segment.
    bool AppendPathSegment(const T* segment, bool bTrailingSlash, T replacement) {
        std::size_t n = segment ? Measure(segment) : 0;
        if (replacement == 0) {
            for (std::size_t i = 0; i < n; ++i)
                if (segment[i] == T('/'))
                    return false;
        }
        CBasicString piece(segment, n);
        for (std::size_t i = 0; i < n; ++i)
            if (piece.m_pData[i] == T('/'))
                piece.m_pData[i] = replacement;
        if (m_nLength && m_pData[m_nLength - 1] != T('/'))
            Append(T('/'));
        Append(piece);
        if (bTrailingSlash)
            Append(T('/'));
        return true;
    }

private:
    static std::size_t Measure(const T* text) {
        std::size_t n = 0;
        while (text[n])
            ++n;
        return n;
    }

    // Capacity for at least n units plus the terminator; contents kept.
    void Grow(std::size_t n) {
        std::size_t need = AddOrThrow(n, 1);
        if (need <= m_nCapacity)
            return;
        std::size_t c = m_nCapacity * 2;
        if (c < need)
            c = need;
        T* p = static_cast<T*>(AllocateOrThrow(MultiplyOrThrow(c, sizeof(T))));
        std::memcpy(p, m_pData, (m_nLength + 1) * sizeof(T));
        Release();
        m_pData = p;
        m_nCapacity = c;
    }

    // Replaces count units at pos by length units of text (which may point into
    // this string's own storage).
    void Replace(std::size_t pos, std::size_t count, const T* text, std::size_t length) {
        if (length && text >= m_pData && text < m_pData + m_nCapacity) {
            CBasicString copy(text, length);
            Replace(pos, count, copy.m_pData, length);
            return;
        }
        std::size_t tail = m_nLength - pos - count;
        std::size_t newLength = AddOrThrow(pos + tail, length);
        std::size_t need = AddOrThrow(newLength, 1);
        if (need > m_nCapacity) {
            std::size_t c = m_nCapacity * 2;
            if (c < need)
                c = need;
            T* p = static_cast<T*>(AllocateOrThrow(MultiplyOrThrow(c, sizeof(T))));
            std::memcpy(p, m_pData, pos * sizeof(T));
            std::memcpy(p + pos + length, m_pData + pos + count, tail * sizeof(T));
            Release();
            m_pData = p;
            m_nCapacity = c;
        } else {
            std::memmove(m_pData + pos + length, m_pData + pos + count, tail * sizeof(T));
        }
        if (length)
            std::memcpy(m_pData + pos, text, length * sizeof(T));
        m_nLength = newLength;
        m_pData[newLength] = 0;
    }

    void Release() {
        if (m_pData != m_aInline)
            Free(m_pData);
    }
    void Take(CBasicString& other) noexcept {
        if (other.m_pData == other.m_aInline) {
            std::memcpy(m_aInline, other.m_aInline, (other.m_nLength + 1) * sizeof(T));
            m_pData = m_aInline;
            m_nCapacity = kInlineCapacity;
        } else {
            m_pData = other.m_pData;
            m_nCapacity = other.m_nCapacity;
        }
        m_nLength = other.m_nLength;
        other.m_pData = other.m_aInline;
        other.m_aInline[0] = 0;
        other.m_nLength = 0;
        other.m_nCapacity = kInlineCapacity;
    }

    T* m_pData;
    std::size_t m_nCapacity = kInlineCapacity;
    std::size_t m_nLength = 0;
    T m_aInline[kInlineCapacity];
};

template <> CBasicString<char>::CBasicString(const unsigned short* text);
template <> CBasicString<unsigned short>::CBasicString(const char* text);

} // namespace BSE
