/*
 * Checks that hashing a stream gives the digest of all its bytes, wherever the stream stands, and
 * that a null stream is refused. The small case is compared with the known MD5 value of "abc", the
 * large one with the same hash computed over the memory in one call.
 */
#include "base/hash.h"
#include "streams/memorystream.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Writes the high four bits first, so the byte 0x90 becomes "90", the usual digest notation.
std::string Hex(const unsigned char* d, int n) {
    static const char* digits = "0123456789abcdef";
    std::string s;
    for (int i = 0; i < n; ++i) {
        s += digits[d[i] >> 4];
        s += digits[d[i] & 15];
    }
    return s;
}

TEST(HashStream, DigestsTheWholeStreamFromItsStart) {
    const char* text = "abc";
    BSE::CObjectPtr<BSE::CMemoryStream> stream(
        new BSE::CMemoryStream(reinterpret_cast<const unsigned char*>(text), 3));
    unsigned char skip[2];
    ASSERT_EQ(stream->ReadEx(skip, 2), 2); // the digest restarts from the first byte
    unsigned char digest[16] = {};
    BSE::CHashMD5 md5;
    ASSERT_TRUE(md5.ComputeStream(stream, digest));
    EXPECT_EQ(Hex(digest, 16), "900150983cd24fb0d6963f7d28e17f72");

    // A large stream crosses the block size.
    std::string big(100000, 'a');
    BSE::CObjectPtr<BSE::CMemoryStream> large(
        new BSE::CMemoryStream(reinterpret_cast<const unsigned char*>(big.data()), big.size()));
    unsigned char d1[20], d2[20];
    BSE::CHashSHA1 sha;
    ASSERT_TRUE(sha.ComputeStream(large, d1));
    ASSERT_TRUE(sha.Compute(big.data(), big.size(), d2));
    EXPECT_EQ(Hex(d1, 20), Hex(d2, 20));
}

TEST(HashStream, NullStreamLeavesTheBufferUnwritten) {
    unsigned char digest[16];
    // The fill value makes a write visible: after the refused call all 16 bytes must still be
    // 0xEE.
    std::memset(digest, 0xEE, sizeof digest);
    BSE::CHashMD5 md5;
    EXPECT_FALSE(md5.ComputeStream(nullptr, digest));
    for (unsigned char b : digest)
        EXPECT_EQ(b, 0xEE);
}

} // namespace
