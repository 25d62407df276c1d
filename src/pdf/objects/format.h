// The writer's small printf: the format language of the header, the cross-reference lines and
// the number texts of other writers.
//
// Both functions write into a caller buffer of nSize units and never past it: the text is
// always terminated inside the buffer. They answer the units written (terminator excluded), or
// -1 when the text was cut to fit (the buffer then holds the first nSize - 1 units), and -1
// with nothing written for a null buffer, a size of 0 or a null format.
//
// The format:
// - backslash escapes: "\\", "\b", "\f", "\n", "\r", "\t"; a backslash and decimal digits give
//   one byte, the digits combined in base 8; a backslash before any other character writes
//   that character;
// - "%%" writes "%". A conversion is "%", at most one flag ("-", " ", "0", "#", "+"), a decimal
//   width, an optional "." and precision, an optional length letter, and the letter:
//   - "c" one character;
//   - "e", "f", "g", "E", "G" a real in plain decimal (BSE::FormatReal with the width as the
//     significant digits and the precision as the decimals; without them 12 significant
//     digits, as the object writer writes reals);
//   - "d", "i" a signed integer: with the flag "0" zero-filled to the width and without sign,
//     otherwise unpadded, the width only bounding the digits (those that do not fit are dropped
//     from the left);
//   - "x", "X" an unsigned integer in upper-case hexadecimal, alike;
//   - "s" a text (width and precision ignored), "(null)" for a null pointer;
//   - "S" a UTF-16 text converted to WinAnsi, characters without a WinAnsi code written as its
//     bullet (0x95); "(null)" for a null pointer;
//   - any other letter writes "%" and the letter and consumes one argument.
//   "h" and "L" are ignored; "l" takes a long argument for "d", "i", "x" and "X" (whose value is
//   then written whole), otherwise integers are 32-bit. Widths and precisions above 4096 count
//   as 4096.
//
// FormatWideString writes UTF-16 from a UTF-16 format by the same rules, except that its reals
// ignore width and precision (always the object writer's form), its "S" takes an 8-bit text and
// widens each byte through WinAnsi (0 for a byte without a character), and its "s" copies a
// UTF-16 text.
#pragma once

#include <cstdarg>
#include <cstddef>

namespace PDF {

int FormatString(char* pBuffer, size_t nSize, const char* szFormat, ...);
int FormatStringV(char* pBuffer, size_t nSize, const char* szFormat, va_list args);

int FormatWideString(unsigned short* pBuffer, size_t nSize, const unsigned short* szFormat, ...);
int FormatWideStringV(unsigned short* pBuffer, size_t nSize, const unsigned short* szFormat, va_list args);

} // namespace PDF
