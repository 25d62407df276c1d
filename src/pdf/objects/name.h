// The bytes of a PDF name, and the conversions of names to PDF syntax, UTF-16 and UTF-8.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "base/string.h"

namespace PDF {

// The bytes of a PDF name without the leading "/", always followed by a terminating zero (so
// a name never contains a zero byte). 20 bytes are held inline; longer names live on the heap
// in blocks of 32 bytes and then powers of two from 64 (the small-buffer size classes). The
// empty name holds a single zero byte and has the count 1.
//
// Growing the buffer throws the out-of-memory error.
class CName {
public:
    static constexpr int kInlineSize = 20;

    CName() { m_aInline[0] = 0; }
    // A copy of a C string (null gives the empty name).
    CName(const char* szName);
    CName(const CName& other);
    // Takes the other's heap buffer (a name held inline is copied); the other becomes the
    // empty name.
    CName(CName&& other) noexcept;
    virtual ~CName();

    // A null pointer or an empty string gives the empty name.
    CName& operator=(const char* szName);
    CName& operator=(const CName& other);
    CName& operator=(CName&& other) noexcept { return MoveFrom(other); }
    // Takes over the other's heap buffer (a name held inline is copied) and its count; the
    // other becomes the empty name.
    CName& MoveFrom(CName& other);
    void Clear();

    // The zero-terminated bytes; never null.
    const char* GetString() const { return m_pData; }
    // The number of bytes including the terminator.
    int GetCount() const { return static_cast<int>(m_nCount); }
    // The number of bytes without the terminator.
    int GetLength() const { return static_cast<int>(m_nCount) - 1; }
    bool IsEmpty() const { return m_nCount <= 1; }

    // Resource names a PDF/A file may not contain (invalid UTF-8, 128 bytes or more) and their
    // short, stable replacements: false, out untouched, for a valid UTF-8 name shorter than
    // 128 bytes; otherwise out is the first 4 bytes of the name's SHA-1 digest as 8 lower-case
    // hexadecimal digits, and true.
    static bool LimitLength(BSE::CBasicString<char>& out, const char* szName);

    bool operator==(const CName& other) const;
    bool operator!=(const CName& other) const { return !(*this == other); }
    // Byte comparison with a C string; a null pointer is unequal.
    bool operator==(const char* szName) const;
    bool operator!=(const char* szName) const { return !(*this == szName); }
    // Byte order against a C string (unsigned bytes); with a null pointer each answers false.
    bool operator<(const char* szName) const;
    bool operator>(const char* szName) const;
    bool operator<=(const char* szName) const;
    bool operator>=(const char* szName) const;

private:
    bool IsInline() const { return m_pData == m_aInline; }
    // Copies n bytes (the terminator included) into storage of the right size class.
    void Assign(const char* pBytes, size_t n);

    char* m_pData = m_aInline;
    uint32_t m_nCount = 1;
    char m_aInline[kInlineSize];
};

// Writes the name (bytes without the slash, zero-terminated; null counts as empty) in PDF
// syntax into the buffer: "/", then each byte below 0x21, each byte of 0x80 or above and each of
// "#()/<>%[]{}" as "#" and two upper-case hexadecimal digits, every other byte (0x7F included)
// as it is, then the terminator. A plain byte is written only when it and the terminator fit,
// an escape only when its three bytes and the terminator fit; otherwise the output ends there.
// Answers the bytes written including the terminator (0 when not even that fits). With a null
// buffer nothing is written and the size needed (terminator included) is answered.
size_t EscapeName(char* pBuffer, size_t nSize, const char* szName);

// Reads a name as text into a UTF-16 buffer of nCapacity units, always zero-terminated: as
// UTF-8 when the bytes are valid UTF-8 and fit (answer 0); otherwise byte by byte through the
// WinAnsi encoding when every byte has a Unicode value and the name fits, else from the
// locale's multibyte encoding, else the empty text (answer 1). A null buffer (or no room at
// all) or a null name answers 0, with an empty result when there is a buffer.
int DecodeName(unsigned short* pBuffer, size_t nCapacity, const char* szName);

// Converts a name to UTF-8 in the buffer of nSize bytes (which may be the name itself). A name
// that is valid UTF-8 is copied (up to the buffer size, always zero-terminated; nothing is
// copied when buffer and name are the same) and 0 is answered. Otherwise the name is read by
// DecodeName and written back as UTF-8; the answer is 1 when that conversion succeeded, else 0.
int NameToUtf8(char* pBuffer, size_t nSize, const char* szName);

// Whether a name is what a PDF/A file of the later parts may hold: valid UTF-8 (no overlong
// form, no surrogate, nothing above U+10FFFF) of at most 127 bytes. Null counts as the empty name.
bool IsNameText(const char* szName);
// Makes a name such text: a valid UTF-8 name that is too long is cut after its last whole
// character within the limit; any other name is read byte by byte as WinAnsiEncoding (codes it
// leaves undefined as U+FFFD), written as UTF-8 and cut the same way. True when the result
// differs from the text (result is then the repaired name), false when the text is such a
// name already.
bool RepairNameText(const std::string& text, std::string& result);

} // namespace PDF
