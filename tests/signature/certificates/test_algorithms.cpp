/*
 * Checks hashes, algorithm tables, PSS padding, ECDSA signature conversion and RSA key length
 * against published digests and values built by hand. Sha256 supplies the hashes that the PSS
 * tests encode and verify, Value decodes DER bytes for the ECDSA and RSA tests, and Hex turns
 * results into text for comparison. The tests share no state and can run in any order.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "signature/asn1/encoder.h"
#include "signature/asn1/hash.h"
#include "signature/asn1/message.h"
#include "signature/certificates/algorithms.h"

namespace {

using Bytes = std::vector<unsigned char>;

std::string Hex(const unsigned char* p, std::size_t n) {
    std::string s;
    // Two digits and the terminating zero that snprintf writes.
    char b[3];
    for (std::size_t i = 0; i < n; ++i) {
        std::snprintf(b, sizeof b, "%02x", p[i]);
        s += b;
    }
    return s;
}

std::string Digest(SIG::CHash* hash) {
    SIG::CDataValuePtr v = hash->GetValue();
    // A missing value becomes an empty string, which matches none of the expected digests.
    return v ? Hex(v->GetData(), static_cast<std::size_t>(v->GetSize())) : std::string();
}

TEST(SigHashes, DigestsOfAbc) {
    const struct {
        const char* oid;
        const char* digest;
    } cases[] = {
        {SIG::g_szOID_OIWSEC_sha256, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {SIG::g_szOID_OIWSEC_sha1, "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {SIG::g_szOID_OIWSEC_sha384, "cb00753f45a35e8bb5a03d699ac65007272c32ab0eded1631a8b605a43ff5bed8086072ba1e7cc2358ba"
                                     "eca134c825a7"},
        {SIG::g_szOID_OIWSEC_sha512, "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a2192992a274fc1a836ba"
                                     "3c23a3feebbd454d4423643ce80e2a9ac94fa54ca49f"},
        {SIG::g_szOID_RSA_MD5, "900150983cd24fb0d6963f7d28e17f72"},
    };
    for (const auto& c : cases) {
        SIG::CHashPtr hash = SIG::CreateBSEHash(c.oid);
        ASSERT_TRUE(hash) << c.oid;
        EXPECT_STREQ(hash->GetAlgorithm(), c.oid);
        EXPECT_TRUE(hash->Update("a", 1));
        // Feeding "a" and "bc" separately must give the digest of "abc", so the hash has to carry
        // its state from one Update to the next.
        EXPECT_TRUE(hash->Update("bc", 2));
        SIG::CDataValuePtr first = hash->GetValue();
        // Asking again must hand back the same object. Finishing the hash a second time would give
        // other bytes, and Digest below asks once more.
        SIG::CDataValuePtr second = hash->GetValue();
        EXPECT_EQ(first.Get(), second.Get());
        EXPECT_EQ(first->GetTag(), 4);
        EXPECT_EQ(Digest(hash), c.digest) << c.oid;
    }
    // This digest has an RSA row in the table test below, yet no hash object exists for it: a
    // known identifier does not imply that the digest can be computed.
    EXPECT_FALSE(SIG::CreateBSEHash("1.3.36.3.2.1"));
    SIG::CHashPtr sha256 = new SIG::CSHA256Hash();
    EXPECT_STREQ(sha256->GetAlgorithm(), "2.16.840.1.101.3.4.2.1");
}

TEST(SigAlgorithms, Tables) {
    // A null ecdsa marks a digest without an ECDSA counterpart. In these rows the digests with an
    // ECDSA algorithm are also the ones with a PSS encoder and verifier.
    const struct {
        const char* digest;
        const char* rsa;
        const char* ecdsa;
        bool pss;
    } rows[] = {
        {"2.16.840.1.101.3.4.2.1", "1.2.840.113549.1.1.11", "1.2.840.10045.4.3.2", true},
        {"1.3.14.3.2.26", "1.2.840.113549.1.1.5", "1.2.840.10045.4.1", true},
        {"2.16.840.1.101.3.4.2.2", "1.2.840.113549.1.1.12", "1.2.840.10045.4.3.3", true},
        {"2.16.840.1.101.3.4.2.3", "1.2.840.113549.1.1.13", "1.2.840.10045.4.3.4", true},
        {"1.3.36.3.2.1", "1.3.36.3.3.1.2", nullptr, false},
        {"1.3.36.3.2.3", "1.3.36.3.3.1.4", nullptr, false},
        {"1.2.840.113549.2.5", "1.2.840.113549.1.1.4", nullptr, false},
    };
    // strcmp must not see a null pointer. Two nulls count as equal, and a null never equals a
    // text.
    auto same = [](const char* a, const char* b) { return (!a && !b) || (a && b && std::strcmp(a, b) == 0); };
    for (const auto& r : rows) {
        EXPECT_TRUE(same(SIG::GetRSASignatureAlgorithm(r.digest), r.rsa)) << r.digest;
        // The table is read in both directions, so a row whose two lookups disagree is caught.
        EXPECT_TRUE(same(SIG::GetDigestOfRSASignatureAlgorithm(r.rsa), r.digest)) << r.rsa;
        EXPECT_TRUE(same(SIG::GetECDSASignatureAlgorithm(r.digest), r.ecdsa)) << r.digest;
        if (r.ecdsa) {
            EXPECT_TRUE(same(SIG::GetDigestOfECDSASignatureAlgorithm(r.ecdsa), r.digest));
            EXPECT_TRUE(SIG::IsECDSASignatureAlgorithm(r.ecdsa));
        }
        EXPECT_EQ(SIG::GetPSSEncoder(r.digest) != nullptr, r.pss) << r.digest;
        EXPECT_EQ(SIG::GetPSSVerifier(r.digest) != nullptr, r.pss) << r.digest;
        EXPECT_FALSE(SIG::IsECDSASignatureAlgorithm(r.rsa));
    }
    // The trailing dot after a known digest catches a lookup that compares only a prefix. The cast
    // is needed because a bare nullptr has a type of its own, and the list could not be deduced
    // beside the string literals.
    for (const char* other : {"1.2.840.113549.1.1.1", "2.16.840.1.101.3.4.2.1.", "", static_cast<const char*>(nullptr)}) {
        EXPECT_EQ(SIG::GetRSASignatureAlgorithm(other), nullptr);
        EXPECT_EQ(SIG::GetDigestOfRSASignatureAlgorithm(other), nullptr);
        EXPECT_EQ(SIG::GetECDSASignatureAlgorithm(other), nullptr);
        EXPECT_EQ(SIG::GetPSSEncoder(other), nullptr);
        EXPECT_FALSE(SIG::IsECDSASignatureAlgorithm(other));
    }
}

Bytes Sha256(const std::string& text) {
    Bytes h(32);
    BSE::CHashSHA256().Compute(text.data(), text.size(), h.data());
    return h;
}

TEST(SigPSS, EncodeAndVerify) {
    Bytes hash = Sha256("message");
    // PSS uses one bit less than the modulus has, so 2047 belongs to a 2048-bit key. 2048 is the
    // case where the first byte is used in full.
    for (int emBits : {2047, 2048, 1023, 3071}) {
        // Rounds up to whole bytes: 2047 gives 2054 / 8 = 256, and 2048 gives 2055 / 8 = 256 as
        // well.
        std::size_t emLen = (static_cast<std::size_t>(emBits) + 7) / 8;
        Bytes em(emLen);
        ASSERT_TRUE(SIG::EncodePSS<BSE::CHashSHA256>(em.data(), hash.data(), 32, emBits, 32)) << emBits;
        EXPECT_EQ(em.back(), 0xBC);
        // With 2047 bits in 256 bytes the topmost bit lies outside the encoding and must be zero.
        // For 2048 there is no spare bit, so nothing can be said about the first byte.
        if (emBits % 8 == 7) {
            EXPECT_EQ(em[0] & 0x80, 0) << emBits;
        }
        EXPECT_TRUE(SIG::VerifyPSS<BSE::CHashSHA256>(hash.data(), 32, em.data(), em.size(), emBits, 32)) << emBits;
        // Every flipped bit makes it fail.
        for (std::size_t bit = 0; bit < 8 * em.size(); ++bit) {
            // Bits are counted from the top of each byte. Bit 0 of a 2047-bit encoding is the
            // unused one, and setting it must be refused too. The same XOR after the check
            // restores the byte, so exactly one bit differs in each round.
            em[bit / 8] ^= static_cast<unsigned char>(0x80 >> (bit % 8));
            ASSERT_FALSE(SIG::VerifyPSS<BSE::CHashSHA256>(hash.data(), 32, em.data(), em.size(), emBits, 32))
                << emBits << " bit " << bit;
            em[bit / 8] ^= static_cast<unsigned char>(0x80 >> (bit % 8));
        }
        Bytes other = Sha256("other");
        EXPECT_FALSE(SIG::VerifyPSS<BSE::CHashSHA256>(other.data(), 32, em.data(), em.size(), emBits, 32));
        // A full-modulus-length message with a leading zero byte is not accepted for emBits 2048.
        if (emBits == 2048) {
            Bytes longer(1, 0);
            longer.insert(longer.end(), em.begin(), em.end());
            EXPECT_FALSE(SIG::VerifyPSS<BSE::CHashSHA256>(hash.data(), 32, longer.data(), longer.size(), 2048, 32));
        }
    }
    // Every digest of the table through its encoder and verifier.
    for (const char* oid : {SIG::g_szOID_OIWSEC_sha1, SIG::g_szOID_OIWSEC_sha256, SIG::g_szOID_OIWSEC_sha384,
                            SIG::g_szOID_OIWSEC_sha512}) {
        SIG::CHashPtr h = SIG::CreateBSEHash(oid);
        h->Update("abc", 3);
        SIG::CDataValuePtr d = h->GetValue();
        std::size_t hLen = static_cast<std::size_t>(d->GetSize());
        Bytes em(256);
        // The salt is as long as the digest here, the usual choice; the verifier has to be given
        // the same salt length.
        ASSERT_TRUE(SIG::GetPSSEncoder(oid)(em.data(), d->GetData(), hLen, 2047, hLen)) << oid;
        EXPECT_TRUE(SIG::GetPSSVerifier(oid)(d->GetData(), hLen, em.data(), em.size(), 2047, hLen)) << oid;
        // The left side is true for SHA-256 itself, and the strcmp then makes the whole condition
        // false. For the other digests the SHA-256 verifier has to refuse the encoding.
        EXPECT_FALSE(SIG::VerifyPSS<BSE::CHashSHA256>(d->GetData(), hLen, em.data(), em.size(), 2047, hLen) &&
                     std::strcmp(oid, SIG::g_szOID_OIWSEC_sha256) != 0)
            << oid;
    }
    // Too small for hash and salt.
    Bytes em(66);
    // Hash, salt, the 0x01 separator and the 0xBC trailer need 32 + 32 + 2 = 66 bytes. 520 bits
    // give only 65 bytes.
    EXPECT_FALSE(SIG::EncodePSS<BSE::CHashSHA256>(em.data(), hash.data(), 32, 8 * 65, 32));
    // One bit more rounds up to 66 bytes and just fits: the data block is then 0x01 and the salt
    // with no padding before them.
    EXPECT_TRUE(SIG::EncodePSS<BSE::CHashSHA256>(em.data(), hash.data(), 32, 8 * 65 + 1, 32));
    EXPECT_TRUE(SIG::VerifyPSS<BSE::CHashSHA256>(hash.data(), 32, em.data(), em.size(), 8 * 65 + 1, 32));
    EXPECT_FALSE(SIG::VerifyPSS<BSE::CHashSHA256>(hash.data(), 32, em.data(), em.size(), 8 * 65, 32));
}

TEST(SigPSS, HundredEncodingsHaveHundredSalts) {
    Bytes hash = Sha256("one hash");
    std::set<Bytes> salts;
    for (int i = 0; i < 100; ++i) {
        Bytes em(256);
        ASSERT_TRUE(SIG::EncodePSS<BSE::CHashSHA256>(em.data(), hash.data(), 32, 2047, 32));
        // Unmask DB and take its last 32 bytes.
        std::size_t dbLen = 256 - 32 - 1;
        Bytes mask(dbLen);
        // The mask is generated from the hash inside the encoding, so it can be rebuilt without
        // knowing the salt.
        SIG::MGF1<BSE::CHashSHA256>(mask.data(), 32, em.data() + dbLen, 32, dbLen);
        Bytes salt(32);
        // The salt fills offsets 191 to 222 of the block. The cleared top bit affects only byte 0
        // and does not disturb it.
        for (std::size_t k = 0; k < 32; ++k)
            salt[k] = em[dbLen - 32 + k] ^ mask[dbLen - 32 + k];
        salts.insert(salt);
    }
    // The set drops duplicates, so a single repeated salt would make the count smaller than 100.
    EXPECT_EQ(salts.size(), 100u);
}

TEST(SigPSS, MGF1Vector) {
    // MGF1-SHA1 of "foo" to 3 bytes is 1a c9 07 (the published example), to 5 bytes 1a c9 07 5c d4.
    Bytes mask(5);
    ASSERT_TRUE(SIG::MGF1<BSE::CHashSHA1>(mask.data(), 20, reinterpret_cast<const unsigned char*>("foo"), 3, 5));
    EXPECT_EQ(Hex(mask.data(), 5), "1ac9075cd4");
    // 50 bytes need three SHA-1 blocks of 20, the last cut to 10, so this covers the counter and
    // the shortened end that the 5-byte case never reaches.
    Bytes longMask(50);
    SIG::MGF1<BSE::CHashSHA1>(longMask.data(), 20, reinterpret_cast<const unsigned char*>("bar"), 3, 50);
    EXPECT_EQ(Hex(longMask.data(), 50), "bc0c655e016bc2931d85a2e675181adcef7f581f76df2739da74faac41627be2f7f415c89e983fd0"
                                         "ce80ced9878641cb4876");
}

SIG::CDataValuePtr Value(const Bytes& der) {
    SIG::CMessage m(der.data(), der.size());
    SIG::CDataValuePtr v;
    v.Attach(SIG::DecodeMessage(m));
    return v;
}

TEST(SigECDSA, RawAndDer) {
    // r starts with 0x80, s with two zero bytes then a byte below 0x80.
    Bytes raw(64, 0x11);
    raw[0] = 0x80;
    raw[32] = 0;
    raw[33] = 0;
    raw[34] = 0x7F;
    BSE::CObjectPtr<SIG::COctetStringValue> der;
    der.Attach(SIG::EncodeECDSASignature(raw.data(), raw.size()));
    Bytes bytes(der->GetData(), der->GetData() + der->GetSize());
    SIG::CDataValuePtr seq = Value(bytes);
    ASSERT_TRUE(seq);
    // DER integers are signed: r gets a zero byte before its 0x80 and grows to 33 bytes, while s
    // drops its two zero bytes and keeps 30, as 0x7F needs no sign byte.
    EXPECT_EQ(seq->GetAt(0)->GetSize(), 33u);
    EXPECT_EQ(seq->GetAt(1)->GetSize(), 30u);
    std::vector<unsigned char> back;
    // Decoding to a width of 64 must take the sign byte off r and put the two zeros back before s.
    ASSERT_TRUE(SIG::DecodeECDSASignature(back, 64, der));
    EXPECT_EQ(back, raw);

    // Width 0: r of 32 significant bytes (33 with the sign byte) and s of 31 give 64 bytes.
    Bytes r(33, 0x99);
    r[0] = 0;
    Bytes s(31, 0x22);
    // The content is 2 + 33 + 2 + 31 = 68 bytes, below 128, so one length byte is enough.
    Bytes content = {0x30, static_cast<unsigned char>(2 + 33 + 2 + 31), 0x02, 33};
    content.insert(content.end(), r.begin(), r.end());
    content.push_back(0x02);
    content.push_back(31);
    content.insert(content.end(), s.begin(), s.end());
    SIG::CDataValuePtr holder = new SIG::COctetStringValue(content.data(), content.size());
    // With no width given, the longer of the two numbers sets it: 32 bytes for r, so s is padded
    // from 31 to 32 and begins with a zero at index 32.
    ASSERT_TRUE(SIG::DecodeECDSASignature(back, 0, holder));
    ASSERT_EQ(back.size(), 64u);
    EXPECT_EQ(back[0], 0x99);
    EXPECT_EQ(back[32], 0x00);
    EXPECT_EQ(back[33], 0x22);
    // Width 64 with an r of 33 content bytes keeps its last 32.
    ASSERT_TRUE(SIG::DecodeECDSASignature(back, 64, holder));
    EXPECT_EQ(Bytes(back.begin(), back.begin() + 32), Bytes(32, 0x99));

    // An octet string header that announces one byte and ends there, so no sequence of two
    // integers can be read.
    SIG::CDataValuePtr junk = new SIG::COctetStringValue("\x04\x01", 2);
    EXPECT_FALSE(SIG::DecodeECDSASignature(back, 64, junk));
    SIG::CDataValuePtr empty = new SIG::COctetStringValue(nullptr, 0);
    EXPECT_FALSE(SIG::DecodeECDSASignature(back, 64, empty));
}

TEST(SigECDSA, UnsignedIntegers) {
    // The length stands beside each input because the strings contain zero bytes. Surplus zeros
    // go, one is put before a set top bit, and zero or empty input becomes the single byte 00.
    const struct {
        const char* in;
        std::size_t n;
        const char* content;
    } cases[] = {
        {"\x00\x00\x01", 3, "01"}, {"\x80", 1, "0080"},    {"\x00\x80", 2, "0080"}, {"\x00\x00\x80", 3, "0080"},
        {"\x00", 1, "00"},         {"\x00\x00", 2, "00"},  {"\x7f\xff", 2, "7fff"}, {"", 0, "00"},
    };
    for (const auto& c : cases) {
        SIG::CDataValuePtr v;
        v.Attach(SIG::MakeUnsignedInteger(reinterpret_cast<const unsigned char*>(c.in), c.n));
        EXPECT_EQ(v->GetTag(), 2);
        EXPECT_EQ(Hex(v->GetData(), static_cast<std::size_t>(v->GetSize())), c.content) << c.content;
    }
    SIG::CDataValuePtr zero;
    zero.Attach(SIG::MakeUnsignedInteger(reinterpret_cast<const unsigned char*>("\x00\x00"), 2));
    // Zero is stored as one byte but has no significant one, so its length counts as 0.
    EXPECT_EQ(SIG::GetSignificantLength(zero), 0u);
    unsigned char out[4];
    SIG::CDataValuePtr v = new SIG::CStringValue(2, "\x01\x02", 2);
    SIG::WriteFixedWidth(out, 4, v);
    EXPECT_EQ(Hex(out, 4), "00000102");
    // A width smaller than the number keeps the low end: 01 02 in one byte gives 02.
    SIG::WriteFixedWidth(out, 1, v);
    EXPECT_EQ(out[0], 0x02);
}

TEST(SigRSA, ModulusBits) {
    // SubjectPublicKeyInfo { alg, BIT STRING { RSAPublicKey { modulus, exponent } } }.
    auto spki = [](const Bytes& modulus) {
        // The 2 is the header of the modulus and the 3 is the whole exponent. All lengths here are
        // single bytes, so the helper fits only short moduli.
        Bytes key = {0x30, static_cast<unsigned char>(2 + modulus.size() + 3), 0x02,
                     static_cast<unsigned char>(modulus.size())};
        key.insert(key.end(), modulus.begin(), modulus.end());
        key.insert(key.end(), {0x02, 0x01, 0x03});
        Bytes out = {0x30, 0, 0x30, 0x0D, 0x06, 0x09, 0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x01, 0x01, 0x05, 0x00,
                     0x03, static_cast<unsigned char>(key.size() + 1), 0x00};
        out.insert(out.end(), key.begin(), key.end());
        // The outer length is filled in last, when the size is known: a 3-byte modulus gives a
        // 10-byte key, 30 bytes in total and a length of 28.
        out[1] = static_cast<unsigned char>(out.size() - 2);
        return Value(out);
    };
    // The leading zero is only the sign byte; 01 FF has one bit in its first byte and eight in the
    // second, hence 9.
    EXPECT_EQ(SIG::GetRSAModulusBits(spki({0x00, 0x01, 0xFF})), 9);
    EXPECT_EQ(SIG::GetRSAModulusBits(spki({0x00, 0x80, 0x00})), 16);
    EXPECT_EQ(SIG::GetRSAModulusBits(spki({0x00, 0x00})), 0);
    EXPECT_EQ(SIG::GetRSAModulusBits(nullptr), 0);
    SIG::CDataValuePtr notKey = new SIG::CSequence();
    EXPECT_EQ(SIG::GetRSAModulusBits(notKey), 0);
}

} // namespace
