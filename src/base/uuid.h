// Random UUIDs.
#pragma once

#include "base/string.h"

namespace BSE {

// Fills the string with a new random UUID (version 4, variant bits 10) as 36 lower-case
// hexadecimal digits and dashes in the 8-4-4-4-12 form. The bits come from the
// cryptographic source (GetRandomBytes), else from the thread's pseudo-random sequence.
void GenerateUUID(CBasicString<char>& uuid);

} // namespace BSE
