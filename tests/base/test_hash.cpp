/*
 * Checks the five digest classes behind CHashFunction against published digests, against OpenSSL's
 * one-shot EVP digests with the input cut into random chunks, and for their answers to null
 * arguments and reuse. Make turns a name into a fresh object, Digest takes the one-call Compute
 * path, and Hex turns the bytes into text so that a failure prints readable digests. Other tests
 * drive Init, Update and Final by hand to cover the streaming path. The last test runs the SHA
 * classes in a process of their own, because its allocation count means something only where the
 * crypto library has not been used before.
 */
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "../common/cryptocount.h"
#include "base/hash.h"

using namespace BSE;

namespace {

// Writes the high four bits first: 0xAB gives 10 and 11, so "ab". The bytes are unsigned, which
// keeps both indexes within 0 to 15.
std::string Hex(const unsigned char* p, size_t n) {
    static const char digits[] = "0123456789abcdef";
    std::string s;
    for (size_t i = 0; i < n; ++i) {
        s += digits[p[i] >> 4];
        s += digits[p[i] & 15];
    }
    return s;
}

std::string Digest(CHashFunction& h, const std::string& data) {
    // The buffer fits the largest digest, so one helper serves every class. Bytes past
    // GetDigestSize() may be uninitialised and must stay out of the text.
    unsigned char out[CHashFunction::eMaxDigestSize];
    EXPECT_TRUE(h.Compute(data.data(), data.size(), out));
    return Hex(out, static_cast<size_t>(h.GetDigestSize()));
}

std::unique_ptr<CHashFunction> Make(const std::string& name) {
    if (name == "md5")
        return std::make_unique<CHashMD5>();
    if (name == "sha1")
        return std::make_unique<CHashSHA1>();
    if (name == "sha256")
        return std::make_unique<CHashSHA256>();
    if (name == "sha384")
        return std::make_unique<CHashSHA384>();
    // Every other name ends here, so a name added to kNames needs its own branch above or it would
    // be tested as SHA-512.
    return std::make_unique<CHashSHA512>();
}

// The order is part of the tests: DigestSizes and ChunkedUpdatesMatchOpenSSL pair these names by
// index with their own arrays.
const char* const kNames[] = {"md5", "sha1", "sha256", "sha384", "sha512"};

} // namespace

TEST(Hash, KnownDigests) {
    const std::string abc = "abc";
    // These 56 bytes need a second 64-byte block: the padding byte and the 8-byte length bring
    // them to 65.
    const std::string two = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";
    struct Case {
        const char* name;
        std::string data;
        const char* hex;
    } cases[] = {
        // RFC 1321 test suite.
        {"md5", "", "d41d8cd98f00b204e9800998ecf8427e"},
        {"md5", "a", "0cc175b9c0f1b6a831c399e269772661"},
        {"md5", abc, "900150983cd24fb0d6963f7d28e17f72"},
        {"md5", "message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"md5", "abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"md5", "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
         "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"md5", "12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
        {"sha1", abc, "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {"sha1", "", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
        {"sha1", two, "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
        {"sha256", abc, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"sha256", two, "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {"sha384", abc,
         "cb00753f45a35e8bb5a03d699ac65007272c32ab0eded1631a8b605a43ff5bed8086072ba1e7cc2358baeca134c825a7"},
        {"sha512", abc,
         "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a2192992a274fc1a836ba3c23a3feebbd"
         "454d4423643ce80e2a9ac94fa54ca49f"},
    };
    for (const Case& c : cases) {
        auto h = Make(c.name);
        EXPECT_EQ(Digest(*h, c.data), c.hex) << c.name << " of \"" << c.data << "\"";
    }
}

TEST(Hash, DigestSizes) {
    const int sizes[] = {16, 20, 32, 48, 64};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(Make(kNames[i])->GetDigestSize(), sizes[i]) << kNames[i];
}

TEST(Hash, ComputeRefusesNullDataOrBuffer) {
    for (const char* name : kNames) {
        auto h = Make(name);
        unsigned char out[CHashFunction::eMaxDigestSize];
        // The fill pattern makes any write to the buffer by a refused call visible.
        std::memset(out, 0xAB, sizeof out);
        EXPECT_FALSE(h->Compute(nullptr, 3, out)) << name;
        // A null pointer is refused even with length 0. Empty input needs a non-null pointer,
        // which std::string::data() gives for "".
        EXPECT_FALSE(h->Compute(nullptr, 0, out)) << name;
        for (unsigned char b : out)
            ASSERT_EQ(b, 0xAB) << name << ": no digest may be written";
        EXPECT_FALSE(h->Compute("abc", 3, nullptr)) << name;
        // Still usable afterwards.
        EXPECT_EQ(Digest(*h, "abc"), Digest(*Make(name), "abc"));
    }
}

// Our own MD5 against OpenSSL's for every length around the block boundaries, fed in
// random chunks; the SHA classes the same way against one-shot EVP digests.
TEST(Hash, ChunkedUpdatesMatchOpenSSL) {
    // A fixed seed gives the same data and the same chunk sizes on each run, so a failing length
    // can be reproduced.
    std::mt19937 rng(12345);
    std::vector<unsigned char> data(300);
    for (auto& b : data)
        b = static_cast<unsigned char>(rng());
    const EVP_MD* mds[] = {EVP_md5(), EVP_sha1(), EVP_sha256(), EVP_sha384(), EVP_sha512()};
    for (int k = 0; k < 5; ++k) {
        auto h = Make(kNames[k]);
        // Lengths 0 to 300 cross the 64-byte blocks of MD5, SHA-1 and SHA-256 and the 128-byte
        // blocks of the two larger SHA classes. They also cross the points where the padding
        // spills into another block, such as 55 to 56 and 111 to 112.
        for (size_t len = 0; len <= data.size(); ++len) {
            unsigned char want[EVP_MAX_MD_SIZE];
            unsigned int wantLen = 0;
            ASSERT_EQ(EVP_Digest(data.data(), len, want, &wantLen, mds[k], nullptr), 1);

            // One object serves all 301 lengths, so Init has to drop whatever the previous Final
            // left behind.
            h->Init();
            size_t pos = 0;
            while (pos < len) {
                // A chunk has 0 to 69 bytes, capped at what is left, so it can stay inside a
                // block, fill it or run past it. After a chunk of 0 the loop simply draws again.
                // For length 0 Update is never called and Final directly follows Init.
                const size_t chunk = std::min<size_t>(len - pos, rng() % 70);
                h->Update(data.data() + pos, chunk); // chunks of 0 bytes included
                pos += chunk;
            }
            unsigned char got[CHashFunction::eMaxDigestSize];
            h->Final(got);
            ASSERT_EQ(Hex(got, wantLen), Hex(want, wantLen)) << kNames[k] << " length " << len;
        }
    }
}

TEST(Hash, MD5OfAMillionA) {
    // There is no Init here: a newly constructed object must be ready for Update. Each call adds
    // 1000 bytes, which is 15 blocks and 40 bytes, so the carried remainder changes from call to
    // call.
    CHashMD5 md5;
    const std::string block(1000, 'a');
    for (int i = 0; i < 1000; ++i)
        md5.Update(block.data(), block.size());
    unsigned char out[16];
    md5.Final(out);
    EXPECT_EQ(Hex(out, 16), "7707d6ae4e027c70eea2a935c2296f21");
}

TEST(Hash, FinalWithoutBufferThenInitStartsAfresh) {
    for (const char* name : kNames) {
        auto h = Make(name);
        h->Update("garbage", 7);
        // Nobody wants this digest, yet the call must return normally. If any of the 7 bytes
        // survived Init, the result below would differ from that of "abc".
        h->Final(nullptr);
        h->Init();
        h->Update("ab", 2);
        h->Update("c", 1);
        unsigned char out[CHashFunction::eMaxDigestSize];
        h->Final(out);
        EXPECT_EQ(Hex(out, static_cast<size_t>(h->GetDigestSize())), Digest(*Make(name), "abc")) << name;
    }
}

namespace {

// The exit code of the digests in a fresh process: 0 when the crypto library allocated nothing
// (its provider interface would load its configuration and providers first).
int DigestsInAFreshProcess() {
    // Counting starts before the digest objects exist, so that allocations in their constructors
    // count too. The codes 1, 2 and 3 tell an allocation, a counter that did not start and a
    // failed digest apart.
    if (!cryptocount::Start())
        return 2;
    BSE::CHashSHA1 sha1;
    BSE::CHashSHA256 sha256;
    BSE::CHashSHA384 sha384;
    BSE::CHashSHA512 sha512;
    unsigned char digest[64];
    for (BSE::CHashFunction* p : std::initializer_list<BSE::CHashFunction*>{&sha1, &sha256, &sha384, &sha512})
        if (!p->Compute("abc", 3, digest))
            return 3;
    return cryptocount::Allocations() == 0 ? 0 : 1;
}

} // namespace

// A digest that keys a cache or names a file starts no crypto library (which reads its
// configuration files and grows the process by megabytes): in a fresh process the SHA digests
// make no allocation of it.
TEST(HashDeathTest, DigestsStartNoCryptoLibrary) {
    // The threadsafe style starts the test program again for the child. A plain fork would inherit
    // the library state that earlier tests have already set up through EVP.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // _Exit ends the child without running exit handlers or static destructors, so the status is
    // the function's answer alone.
    EXPECT_EXIT(std::_Exit(DigestsInAFreshProcess()), ::testing::ExitedWithCode(0), "");
}
