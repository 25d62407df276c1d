/*
 * Checks the UUIDs, the pseudo-random sequence with its per-thread seed, and the cryptographic
 * byte source. Exact values can be expected of the seeded sequence alone, where rand_r serves as
 * the reference; the other two are judged by their form and by statistics with wide margins. The
 * seed outlives a test on the same thread, so tests set it before they rely on it and put 0 back
 * when they are done.
 */
#include <gtest/gtest.h>

#include <barrier>
#include <bitset>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "base/library.h"
#include "base/random.h"
#include "base/uuid.h"

using namespace BSE;

TEST(UUID, FormVersionAndVariant) {
    std::set<std::string> seen;
    // Counts for each position how many of the UUIDs differ there from the first one.
    unsigned varying[36] = {};
    std::string first;
    for (int n = 0; n < 1000; ++n) {
        CBasicString<char> s;
        GenerateUUID(s);
        ASSERT_EQ(s.GetLength(), 36u);
        const std::string u(s.GetData(), s.GetLength());
        for (int i = 0; i < 36; ++i) {
            if (i == 8 || i == 13 || i == 18 || i == 23) {
                ASSERT_EQ(u[i], '-') << u;
            } else {
                // std::strchr also finds the terminator of the digit string, so a zero character
                // has to be excluded separately.
                ASSERT_TRUE(std::strchr("0123456789abcdef", u[i]) != nullptr && u[i] != 0) << u;
            }
        }
        EXPECT_EQ(u[14], '4') << u;                                  // version 4
        // The top two bits of this digit are 10, which leaves 1000 to 1011 in binary, that is 8,
        // 9, a or b.
        EXPECT_TRUE(std::strchr("89ab", u[19]) != nullptr) << u;     // variant bits 10
        if (n == 0)
            first = u;
        for (int i = 0; i < 36; ++i)
            varying[i] += u[i] != first[i];
        seen.insert(u);
    }
    EXPECT_EQ(seen.size(), 1000u);
    for (int i = 0; i < 36; ++i) {
        // Position 19 is not in this list because it still has four possible values. It should
        // differ from the first in about 750 of 1000 cases and a free hex digit in about 937, so
        // the limit of 500 leaves ample room.
        const bool fixed = i == 8 || i == 13 || i == 14 || i == 18 || i == 23;
        if (fixed)
            EXPECT_EQ(varying[i], 0u) << i;
        else
            EXPECT_GT(varying[i], 500u) << "digit " << i << " hardly changes";
    }
}

TEST(UUID, ReplacesThePreviousContent) {
    // The old text is longer than a UUID, so a terminator left at its old place would show in the
    // strlen check.
    CBasicString<char> s("a text that is longer than thirty-six characters, surely");
    GenerateUUID(s);
    EXPECT_EQ(s.GetLength(), 36u);
    EXPECT_EQ(std::strlen(s.GetData()), 36u);
}

TEST(PseudoRandom, FollowsRandROnTheThreadSeed) {
    SetThreadRandomSeed(42);
    unsigned int ref = 42;
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(DrawPseudoRandom(), rand_r(&ref));
    EXPECT_EQ(GetThreadRandomSeed(), ref); // the advanced seed was stored back

    // Bytes: the low 16 bits of each draw little-endian, an odd last byte from one more draw.
    for (size_t n : {0u, 1u, 2u, 7u, 16u}) {
        SetThreadRandomSeed(1234);
        unsigned int seed = 1234;
        std::vector<unsigned char> want(n);
        // Writing i + 1 < n instead of i < n - 1 avoids the unsigned wrap for n = 0. For n = 7
        // there are three pairs and one single byte, four draws in total.
        for (size_t i = 0; i + 1 < n; i += 2) {
            const int v = rand_r(&seed);
            want[i] = static_cast<unsigned char>(v);
            want[i + 1] = static_cast<unsigned char>(v >> 8);
        }
        if (n % 2)
            want[n - 1] = static_cast<unsigned char>(rand_r(&seed));
        // The extra byte is a guard behind the requested range, and it keeps the buffer non-empty
        // for n = 0.
        std::vector<unsigned char> got(n + 1, 0xEE);
        FillPseudoRandom(got.data(), n);
        EXPECT_EQ(std::vector<unsigned char>(got.begin(), got.begin() + static_cast<long>(n)), want) << n;
        EXPECT_EQ(got[n], 0xEE) << "wrote past the end for n = " << n;
        EXPECT_EQ(GetThreadRandomSeed(), seed) << n;
    }
    SetThreadRandomSeed(0);
    EXPECT_NE(GetThreadRandomSeed(), 0u); // an empty slot takes a fresh seed
}

TEST(PseudoRandom, TwoThreadsDrawDifferentSeedsAndKeepTheirOwnSequence) {
    unsigned int seeds[2] = {};
    std::vector<int> draws[2];
    // Used twice by each thread. The first wait makes sure that neither thread has ended before
    // the other starts; the second keeps both from setting a seed until both fresh seeds have been
    // read.
    std::barrier both(2);
    auto body = [&](int i) {
        both.arrive_and_wait(); // both threads alive at once
        seeds[i] = GetThreadRandomSeed();
        both.arrive_and_wait();
        SetThreadRandomSeed(99);
        for (int k = 0; k < 1000; ++k)
            draws[i].push_back(DrawPseudoRandom());
    };
    std::thread a(body, 0), b(body, 1);
    a.join();
    b.join();
    EXPECT_NE(seeds[0], 0u);
    EXPECT_NE(seeds[1], 0u);
    EXPECT_NE(seeds[0], seeds[1]);
    // Interleaved draws on the same seed value still give each thread the whole sequence.
    EXPECT_EQ(draws[0], draws[1]);
    unsigned int ref = 99;
    EXPECT_EQ(draws[0][0], rand_r(&ref));
}

TEST(RandomBytes, CryptographicSourceFillsEveryByte) {
    // A null pointer is accepted when no bytes are wanted and refused otherwise.
    EXPECT_TRUE(GetRandomBytes(nullptr, 0));
    EXPECT_FALSE(GetRandomBytes(nullptr, 16));

    std::vector<unsigned char> a(1 << 16, 0), b(1 << 16, 0);
    ASSERT_TRUE(GetRandomBytes(a.data(), a.size()));
    ASSERT_TRUE(GetRandomBytes(b.data(), b.size()));
    EXPECT_NE(a, b);
    size_t ones = 0;
    for (unsigned char c : a)
        ones += std::bitset<8>(c).count();
    // Over 524288 bits the share of ones has a standard deviation of about 0.0007, so a band of
    // 0.01 to either side does not fail by chance.
    const double share = static_cast<double>(ones) / (8.0 * a.size());
    EXPECT_GT(share, 0.49);
    EXPECT_LT(share, 0.51);
    // The tail of an odd-sized request is filled too.
    unsigned char odd[33];
    std::memset(odd, 0, sizeof odd);
    int zeros = 0;
    for (int round = 0; round < 8; ++round) {
        ASSERT_TRUE(GetRandomBytes(odd, sizeof odd));
        // The buffer is cleared once, so a last byte that is skipped would be zero in all 8
        // rounds. A random byte is zero once in 256 draws, which makes four hits practically
        // impossible.
        zeros += odd[32] == 0;
    }
    EXPECT_LT(zeros, 4);
}

TEST(LibraryRandom, LibraryRandomBytesComeFromTheCryptographicSource) {
    // Nonces and salts must not follow the seeded sequence: two draws after the same seed differ.
    SetThreadRandomSeed(12345);
    unsigned char a[32] = {}, b[32] = {};
    ASSERT_TRUE(CLibrary::GetInstance()->GetRandomBytes(a, sizeof a));
    SetThreadRandomSeed(12345);
    ASSERT_TRUE(CLibrary::GetInstance()->GetRandomBytes(b, sizeof b));
    EXPECT_NE(std::vector<unsigned char>(a, a + 32), std::vector<unsigned char>(b, b + 32));
    // Empties the seed slot so that later tests on this thread do not continue a fixed sequence.
    SetThreadRandomSeed(0);
}
