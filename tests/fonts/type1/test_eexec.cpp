// The eexec filters and the charstring cipher: round trips, the leading bytes, Reset, the
// length, and unencrypted charstrings.
#include <gtest/gtest.h>

#include <cstdlib>

#include "fonts/type1/eexec.h"
#include "streams/memorystream.h"
#include "type1_test_util.h"

namespace {

using namespace t1test;

Bytes Encrypted(const std::string& plain, size_t chunk) {
    BSE::CObjectPtr<BSE::CMemoryStream> memory(new BSE::CMemoryStream());
    {
        BSE::CObjectPtr<PFB::CPFBEncryptFilter> out(new PFB::CPFBEncryptFilter(memory.Get(), PFB::kEexecKey, 4));
        for (size_t at = 0; at < plain.size(); at += chunk)
            out->WriteAll(reinterpret_cast<const unsigned char*>(plain.data()) + at, std::min(chunk, plain.size() - at));
        EXPECT_TRUE(out->Flush());
    }
    Bytes b(static_cast<size_t>(memory->GetLength()));
    memory->Reset();
    memory->ReadAll(b.data(), b.size());
    return b;
}

TEST(Type1Eexec, RoundTrip) {
    std::string plain;
    for (int i = 0; i < 50000; ++i)
        plain += static_cast<char>(i * 7 + i / 13);
    // Writes of any size, small or beyond the buffer, give the same cipher.
    const Bytes a = Encrypted(plain, 1), b = Encrypted(plain, 20000);
    EXPECT_EQ(a, b);
    ASSERT_EQ(a.size(), plain.size() + 4);
    EXPECT_EQ(a, EexecEncrypt(plain));
    // The leading bytes are 0x80 each.
    Bytes lead(a.begin(), a.begin() + 4);
    PFB::Decrypt(lead.data(), 4, PFB::kEexecKey);
    EXPECT_EQ(lead, Bytes(4, 0x80));
    // The decrypt filter drops them.
    BSE::CObjectPtr<BSE::CMemoryStream> cipher(new BSE::CMemoryStream(a.data(), a.size()));
    BSE::CObjectPtr<PFB::CPFBDecryptFilter> in(new PFB::CPFBDecryptFilter(cipher.Get(), PFB::kEexecKey, 4));
    EXPECT_EQ(in->GetLength(), static_cast<int64_t>(plain.size()));
    Bytes got;
    ASSERT_TRUE(in->ReadToBuffer(got));
    EXPECT_EQ(ToString(got), plain);
    // Reset in the middle starts from the key again.
    ASSERT_TRUE(in->Reset());
    unsigned char part[100];
    ASSERT_EQ(in->ReadAll(part, sizeof part), sizeof part);
    ASSERT_TRUE(in->Reset());
    Bytes again;
    ASSERT_TRUE(in->ReadToBuffer(again));
    EXPECT_EQ(again, got);
}

TEST(Type1Eexec, ShortAndMissingInput) {
    const unsigned char three[3] = {1, 2, 3};
    BSE::CObjectPtr<BSE::CMemoryStream> small(new BSE::CMemoryStream(three, 3));
    BSE::CObjectPtr<PFB::CPFBDecryptFilter> in(new PFB::CPFBDecryptFilter(small.Get(), PFB::kEexecKey, 4));
    EXPECT_EQ(in->GetLength(), 0);
    unsigned char b[8];
    EXPECT_EQ(in->Read(b, sizeof b), 0u);
    BSE::CObjectPtr<PFB::CPFBDecryptFilter> none(new PFB::CPFBDecryptFilter(nullptr, PFB::kEexecKey, 4));
    EXPECT_EQ(none->Read(b, sizeof b), 0u);
    EXPECT_EQ(none->GetLength(), -1);
    BSE::CObjectPtr<PFB::CPFBEncryptFilter> out(new PFB::CPFBEncryptFilter(nullptr, PFB::kEexecKey, 4));
    EXPECT_FALSE(out->Flush());
}

TEST(Type1Eexec, CharStrings) {
    const Bytes plain = {139, 248, 136, 13, 14};
    const std::string stored = StoredCharString(plain);
    int64_t length = 0;
    unsigned char* p = PFB::DecryptCharString(reinterpret_cast<const unsigned char*>(stored.data()),
                                              static_cast<int64_t>(stored.size()), 4, length);
    ASSERT_EQ(length, 5);
    EXPECT_EQ(Bytes(p, p + 5), plain);
    std::free(p);
    // lenIV -1: a plain copy; as long as lenIV: nothing.
    p = PFB::DecryptCharString(plain.data(), 5, -1, length);
    ASSERT_EQ(length, 5);
    EXPECT_EQ(Bytes(p, p + 5), plain);
    std::free(p);
    EXPECT_EQ(PFB::DecryptCharString(plain.data(), 4, 4, length), nullptr);
    EXPECT_EQ(length, 0);
    // The state of a known font: subroutine "return" of the URW fonts.
    const unsigned char urw[5] = {0x10, 0xbf, 0x31, 0x70, 0xf9};
    p = PFB::DecryptCharString(urw, 5, 4, length);
    ASSERT_EQ(length, 1);
    EXPECT_EQ(p[0], 11);
    std::free(p);
}

} // namespace
