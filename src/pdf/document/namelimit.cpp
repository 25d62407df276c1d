/*
 * Decides whether a name may stay as it is and, if not, derives a replacement from its bytes
 * alone, so that equal names get equal replacements.
 */
#include "pdf/document/namelimit.h"

#include <cstring>

#include "base/hash.h"
#include "base/text.h"

namespace PDF {

bool LimitNameLength(BSE::CBasicString<char>& out, const char* szName) {
    if (szName == nullptr)
        szName = "";
    const size_t n = std::strlen(szName);
    // A result of 0 is read as invalid UTF-8, so the empty name is accepted before the converter
    // is asked.
    const bool bValid = n == 0 || BSE::Utf8ToWide(szName, BSE::kZeroTerminated, nullptr, 0) != 0;
    if (bValid && n < 128)
        return false;
    unsigned char digest[BSE::CHashSHA1::eDigestSize] = {0};
    BSE::CHashSHA1 sha1;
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

} // namespace PDF
