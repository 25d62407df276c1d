// Address texts of rebuilt URI actions: the percent-escaping into 7-bit bytes and the schemes
// a rebuilt action may open.
#pragma once

#include <cstddef>
#include <string>

namespace PDF {

// Writes the UTF-16 text (zero-terminated) as UTF-8 into the buffer of the capacity (bytes,
// terminator included): bytes from 0x20 to 0x7F copied, every other byte, and each "%" of a
// text that is not already validly escaped, as "%" and two lowercase hexadecimal digits.
// The buffer is always zero-terminated; false when it was too small.
bool EscapeUriText(char* pBuffer, std::size_t nCapacity, const char16_t* szText);

// Whether a rebuilt URI action may open the address: its scheme (without regard to case) is
// http, https or mailto. An address without a scheme is refused.
bool IsOpenableAddress(const std::u16string& address);

} // namespace PDF
