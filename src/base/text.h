// Text conversion between UTF-8, UTF-16, UTF-32 and the locale's multibyte text,
// and functions on zero-terminated UTF-16 and 8-bit texts.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <string>

#include "base/string.h"

namespace BSE {

// Conversions between encodings. Common convention: text, a length in units
// (kZeroTerminated: up to the terminator), a buffer or null, a capacity in
// units of the buffer. With a null buffer the answer is the size needed; with a
// buffer it is the number of units written. The terminator is written and
// counted only when the input is zero-terminated. Every conversion stops at a
// zero unit. On an invalid sequence, or when the buffer is too small, the
// conversion stops there and answers 0 (what was written before stays, and a
// zero-terminated conversion terminates the buffer at that point when it can).

// UTF-8 to UTF-16 (strict: no overlong forms, no encoded surrogates, at most U+10FFFF).
std::size_t Utf8ToUtf16(const char* text, std::size_t length, unsigned short* buffer, std::size_t capacity);
// UTF-16 to UTF-8; an unpaired surrogate is invalid.
std::size_t Utf16ToUtf8(const unsigned short* text, std::size_t length, char* buffer, std::size_t capacity);
// UTF-8 to 32-bit characters, checking only the UTF-8 bit patterns (overlong
// forms are accepted). (text, kZeroTerminated, nullptr, 0) is non-zero exactly
// when the zero-terminated text is well-formed.
std::size_t Utf8ToWide(const char* text, std::size_t length, wchar_t* buffer, std::size_t count);
// UTF-16 to code points, surrogate pairs combined; one pair with kZeroTerminated gives 2.
std::size_t Utf16ToWide(const unsigned short* text, std::size_t length, wchar_t* buffer,
                        std::size_t capacity);

// Encodes one code point (at most U+10FFFF) as 1 to 4 UTF-8 bytes into bytes and answers
// how many; AppendUtf8 appends them to a string.
std::size_t EncodeUtf8(unsigned codePoint, char* bytes);
void AppendUtf8(std::string& out, unsigned codePoint);
// UTF-16 to UTF-8 for display and export, never failing: pairs combined, an unpaired
// surrogate written as U+FFFD; with kZeroTerminated up to the first zero unit.
std::string Utf16ToUtf8Text(const unsigned short* text, std::size_t length);

// Decodes one UTF-8 sequence of 1 to 4 bytes that ends at or before end and
// answers the position after it. The code point is -1 for an invalid or cut
// sequence; then the answer is one byte further (end when pos is at the end).
const char* Utf8DecodeChar(int& codePoint, const char* pos, const char* end);

// The locale's multibyte text to UTF-16 and back, through the C library's
// wide-character functions. Buffer first: (buffer or null, capacity, text).
// With a null buffer the answer is the size needed including the terminator;
// otherwise the units (bytes) written including the terminator. A null text, a
// sequence the locale cannot convert, a character it cannot represent, or a
// too small buffer make the conversion fail: 0, and the buffer holds the empty text.
std::size_t LocalToUtf16(unsigned short* buffer, std::size_t capacity, const char* text);
std::size_t Utf16ToLocal(char* buffer, std::size_t size, const unsigned short* text);

// Functions on zero-terminated UTF-16 texts. A null text counts as the empty text.
std::size_t StrLenU16(const unsigned short* text);
// Difference of the first differing units, 0 when equal.
int StrCmpU16(const unsigned short* a, const unsigned short* b);
// At most n units.
int StrNCmpU16(const unsigned short* a, const unsigned short* b, std::size_t n);
// Without regard to case, through the lower-case table: the difference of the
// first differing lower-cased units, 0 when equal.
int StrICmpU16(const unsigned short* a, const unsigned short* b);
int StrNICmpU16(const unsigned short* a, const unsigned short* b, std::size_t n);
// A heap copy with terminator from malloc (the caller frees it with free);
// throws the out-of-memory error when no memory is left; null for null.
unsigned short* StrDupU16(const unsigned short* text);
// First or last occurrence of a unit (the terminator itself for 0), or null.
const unsigned short* StrChrU16(const unsigned short* text, unsigned short unit);
unsigned short* StrChrU16(unsigned short* text, unsigned short unit);
const unsigned short* StrRChrU16(const unsigned short* text, unsigned short unit);
unsigned short* StrRChrU16(unsigned short* text, unsigned short unit);
// First occurrence of word in text, or null; the text itself for an empty word.
const unsigned short* StrStrU16(const unsigned short* text, const unsigned short* word);
unsigned short* StrStrU16(unsigned short* text, const unsigned short* word);
// Copies at most n units and zero-fills the rest of the n; no terminator is
// added beyond n. Answers destination.
unsigned short* StrNCpyU16(unsigned short* destination, const unsigned short* source, std::size_t n);
// Copies with the terminator; the caller guarantees the room. Answers destination.
unsigned short* StrCpyU16(unsigned short* destination, const unsigned short* source);
// Appends source to destination; the caller guarantees the room. Answers destination.
unsigned short* StrCatU16(unsigned short* destination, const unsigned short* source);

// Lower-cases a UTF-16 text in place through the table of (upper, lower) pairs
// sorted by the upper unit; units without a pair stay. Answers the text.
// The 995 pairs are the simple case folding of the BMP as of Unicode 5.1, so a
// few lower-case forms fold too (final sigma to sigma, micro sign to mu).
unsigned short* StrLowerU16(unsigned short* text);
// The lower-case unit of one unit (the unit itself without a pair).
unsigned short ToLowerU16(unsigned short unit);

// One pair of the lower-case table.
struct SCasePair {
    unsigned short m_nUpper;
    unsigned short m_nLower;
};
// The lower-case table: count pairs sorted by m_nUpper.
const SCasePair* GetLowerCaseTable(std::size_t& count);

// Functions on 8-bit texts with Latin-1 folding: A to Z and 0xC0 to 0xDE gain 32,
// 0x8A, 0x8C and 0x8E gain 16 (the Windows-1252 capitals).
char ToLowerLatin1(char c);
// Lower-cases a zero-terminated text in place; answers it (null for null).
char* StrLowerLatin1(char* text);
// Compares with the same folding; 0 when equal, else the difference of the
// first differing folded bytes. Null counts as the empty text.
int StrICmpLatin1(const char* a, const char* b);

// True when the zero-terminated text equals one of the texts given, byte for byte; false for
// a null text (a name taken from a value of another kind), which equals none of them.
bool IsOneOf(const char* text, std::initializer_list<const char*> texts);

} // namespace BSE

// False for 0, U+FEFF, U+FFFE, U+FFFF and the surrogates U+D800 to U+DFFF.
inline bool IsValidUnicodeUnit(unsigned short unit) {
    return unit != 0 && unit != 0xFEFF && unit != 0xFFFE && unit != 0xFFFF &&
           (unit < 0xD800 || unit > 0xDFFF);
}
