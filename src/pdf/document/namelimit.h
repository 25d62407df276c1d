// Resource names that a PDF/A file may not contain (invalid UTF-8, 128 bytes or more) and
// their short, stable replacements.
#pragma once

#include "base/string.h"

namespace PDF {

// False, out untouched, for a valid UTF-8 name shorter than 128 bytes; otherwise out is the
// first 4 bytes of the name's SHA-1 digest as 8 lower-case hexadecimal digits, and true.
bool LimitNameLength(BSE::CBasicString<char>& out, const char* szName);

} // namespace PDF
