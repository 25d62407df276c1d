/*
 * Builds a random UUID as 36 characters of lower-case text, taking its bytes from FillPseudoRandom
 * when GetRandomBytes answers false.
 */
#include "base/uuid.h"

#include "base/random.h"

namespace BSE {

void GenerateUUID(CBasicString<char>& uuid) {
    unsigned char bytes[16];
    if (!GetRandomBytes(bytes, sizeof bytes))
        FillPseudoRandom(bytes, sizeof bytes);
    // Only the upper four bits are replaced: 0xAB becomes 0x4B, so the third group starts with 4.
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40); // version 4
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80); // variant 10

    static const char digits[] = "0123456789abcdef";
    char text[37];
    int pos = 0;
    for (int i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10)
            text[pos++] = '-';
        text[pos++] = digits[bytes[i] >> 4];
        text[pos++] = digits[bytes[i] & 0x0F];
    }
    text[pos] = 0;
    uuid.Assign(text, 36);
}

} // namespace BSE
