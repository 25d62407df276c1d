// The built-in tables of the CFF format: the 391 standard strings, the predefined
// charsets and the predefined encodings.
#pragma once

#include <cstdint>

namespace CFF {

constexpr int kStandardStringCount = 391;
constexpr int kISOAdobeCharsetSize = 229;
constexpr int kExpertCharsetSize = 166;
constexpr int kExpertSubsetCharsetSize = 87;

// SID 0 ".notdef" to 390 "Semibold".
extern const char* const kStandardStrings[kStandardStringCount];

// Predefined charsets: the SID of each glyph.
extern const std::uint16_t kISOAdobeCharset[kISOAdobeCharsetSize];
extern const std::uint16_t kExpertCharset[kExpertCharsetSize];
extern const std::uint16_t kExpertSubsetCharset[kExpertSubsetCharsetSize];

// Predefined encodings: the SID of each code (0: not encoded).
extern const std::uint16_t kStandardEncoding[256];
extern const std::uint16_t kExpertEncoding[256];

// The standard SID of a string, or -1.
int FindStandardSID(const char* text);

} // namespace CFF
