/*
 * Checks that the canonical lookup returns the one character a code point decomposes to, within
 * and beyond 16 bits, and 0 for anything else, including values past the last Unicode code point.
 */
#include <gtest/gtest.h>

#include "text/encodings/canonical.h"

namespace {

TEST(CanonicalEquivalent, SingleCharacterDecompositions) {
    struct SCase {
        unsigned int code, expected;
    } cases[] = {
        {0x0341, 0x0301},
        {0x037E, 0x003B},
        {0x0387, 0x00B7},
        {0x2126, 0x03A9},
        {0x212B, 0x00C5},
        {0xF900, 0x8C48},
        {0x2F800, 0x4E3D},
        // Not singletons: no decomposition, a pair, a compatibility decomposition.
        {0x0041, 0},
        {0x00C5, 0},
        {0x00A0, 0},
        {0x0000, 0},
        {0x10FFFF, 0},
        {0xFFFFFFFF, 0},
    };
    for (const SCase& c : cases)
        EXPECT_EQ(PDF::GetCanonicalEquivalent(c.code), c.expected) << std::hex << c.code;
}

} // namespace
