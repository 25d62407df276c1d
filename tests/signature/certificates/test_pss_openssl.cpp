// PSS and ECDSA values against OpenSSL: our EMSA-PSS encoding raised with the raw private-key
// operation passes openssl's PSS verification; openssl's PSS signatures, opened with the raw
// public-key operation, pass VerifyPSS; openssl's DER ECDSA signatures convert to r||s and back
// to the same bytes.
#include <gtest/gtest.h>

#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <string>
#include <vector>

#include "../asn1/asn1_test_util.h"
#include "signature/certificates/algorithms.h"

using namespace asn1test;

namespace {

// Exchanges keys, digests, encoded blocks and signatures with the openssl command as files in one
// temporary directory, then compares both sides' results. The directory and the RSA key are static
// because they are made once for the suite; key generation only records its result, so the RSA
// tests assert s_bKey before touching the key. One PSS test encodes here and lets openssl verify,
// the other lets openssl sign and verifies here. The ECDSA test shares only the directory: it
// makes a key per curve and sends each signature through SIntegerShapes and ExpectRoundTrip.
class SigOpenSSL : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_pDir = new CTempDir();
        // The / binds tighter than +, so the path is joined before the quotes are added. The
        // 2048-bit modulus fixes the 256-byte blocks and the 2047 used below.
        s_bKey = Shell("openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:2048 -out '" + *s_pDir / "rsa.pem" + "'");
    }
    static void TearDownTestSuite() {
        delete s_pDir;
        s_pDir = nullptr;
    }
    // Valid only between suite set-up and tear-down, as it dereferences s_pDir.
    static std::string P(const std::string& name) { return *s_pDir / name; }
    static CTempDir* s_pDir;
    static bool s_bKey;
};
CTempDir* SigOpenSSL::s_pDir = nullptr;
bool SigOpenSSL::s_bKey = false;

Bytes Sha256(const std::string& text) {
    Bytes h(32);
    BSE::CHashSHA256().Compute(text.data(), text.size(), h.data());
    return h;
}

TEST_F(SigOpenSSL, OurPSSEncodingPassesOpenSSL) {
    ASSERT_TRUE(s_bKey);
    Bytes hash = Sha256("document bytes");
    WriteFile(P("hash.bin"), hash);
    for (int round = 0; round < 3; ++round) {
        // The encoded message has one bit less than the modulus, 2047 bits, which still fill 256
        // bytes with the top bit clear. Its number is therefore below the 2048-bit modulus, as the
        // raw key operation needs.
        Bytes em(256);
        ASSERT_TRUE(SIG::GetPSSEncoder(SIG::g_szOID_OIWSEC_sha256)(em.data(), hash.data(), 32, 2047, 32));
        WriteFile(P("em.bin"), em);
        // Decrypting without padding is the bare private-key power, so openssl adds nothing to our
        // encoding and the output is the signature itself.
        ASSERT_TRUE(Shell("openssl pkeyutl -decrypt -inkey '" + P("rsa.pem") +
                          "' -pkeyopt rsa_padding_mode:none -in '" + P("em.bin") + "' -out '" + P("sig.bin") + "'"));
        ASSERT_EQ(ReadFile(P("sig.bin")).size(), 256u);
        // Here pkeyutl takes the 32-byte digest, not the document, as input. The salt length must
        // equal the last argument given to the encoder.
        EXPECT_TRUE(Shell("openssl pkeyutl -verify -inkey '" + P("rsa.pem") +
                          "' -pkeyopt rsa_padding_mode:pss -pkeyopt rsa_pss_saltlen:32 -pkeyopt digest:sha256 -in '" +
                          P("hash.bin") + "' -sigfile '" + P("sig.bin") + "'"));
        // The same signature does not verify another hash.
        WriteFile(P("other.bin"), Sha256("other bytes"));
        EXPECT_FALSE(Shell("openssl pkeyutl -verify -inkey '" + P("rsa.pem") +
                           "' -pkeyopt rsa_padding_mode:pss -pkeyopt rsa_pss_saltlen:32 -pkeyopt digest:sha256 -in '" +
                           P("other.bin") + "' -sigfile '" + P("sig.bin") + "'"));
    }
}

TEST_F(SigOpenSSL, OpenSSLPSSSignaturesPassVerifyPSS) {
    ASSERT_TRUE(s_bKey);
    Bytes hash = Sha256("signed by openssl");
    WriteFile(P("hash2.bin"), hash);
    ASSERT_TRUE(Shell("openssl pkeyutl -sign -inkey '" + P("rsa.pem") +
                      "' -pkeyopt rsa_padding_mode:pss -pkeyopt rsa_pss_saltlen:32 -pkeyopt digest:sha256 -in '" +
                      P("hash2.bin") + "' -out '" + P("pss.bin") + "'"));
    // Recovering without padding returns the whole encoded block, where a padding mode would strip
    // or check it first.
    ASSERT_TRUE(Shell("openssl pkeyutl -verifyrecover -inkey '" + P("rsa.pem") +
                      "' -pkeyopt rsa_padding_mode:none -in '" + P("pss.bin") + "' -out '" + P("em2.bin") + "'"));
    Bytes em = ReadFile(P("em2.bin"));
    ASSERT_EQ(em.size(), 256u);
    SIG::PFN_VerifyPSS verify = SIG::GetPSSVerifier(SIG::g_szOID_OIWSEC_sha256);
    EXPECT_TRUE(verify(hash.data(), 32, em.data(), em.size(), 2047, 32));
    // Bits run from the most significant one: bit 10 is mask 0x20 in byte 1. Bit 0 is the unused
    // top bit, which must also be refused when set. The second XOR restores the block, so exactly
    // one bit is wrong at a time and em is intact again after the loop.
    for (std::size_t bit = 0; bit < 8 * em.size(); ++bit) {
        em[bit / 8] ^= static_cast<unsigned char>(0x80 >> (bit % 8));
        ASSERT_FALSE(verify(hash.data(), 32, em.data(), em.size(), 2047, 32)) << "bit " << bit;
        em[bit / 8] ^= static_cast<unsigned char>(0x80 >> (bit % 8));
    }
    // With a 20-byte salt the 0x01 separator belongs at offset 256-32-20-2 = 202, but this block
    // has it at 190.
    EXPECT_FALSE(verify(hash.data(), 32, em.data(), em.size(), 2047, 20));
}

// DER ECDSA-Sig-Value -> r||s of the curve's width -> DER again: the same bytes.
void ExpectRoundTrip(const Bytes& der, std::size_t width, const std::string& what) {
    SIG::CDataValuePtr holder = new SIG::COctetStringValue(der.data(), der.size());
    std::vector<unsigned char> raw;
    // A failed ASSERT leaves only this helper, so the caller's loop goes on with the next
    // signature. The width covers r and s together.
    ASSERT_TRUE(SIG::DecodeECDSASignature(raw, width, holder)) << what;
    ASSERT_EQ(raw.size(), width);
    BSE::CObjectPtr<SIG::COctetStringValue> back;
    back.Attach(SIG::EncodeECDSASignature(raw.data(), raw.size()));
    // DER allows one encoding per integer, so byte equality is a fair demand: the encoder must
    // drop the padding zeros of each half and put the sign byte back.
    EXPECT_EQ(ToHex(Bytes(back->GetData(), back->GetData() + back->GetSize())), ToHex(der)) << what;
}

struct SIntegerShapes {
    bool highBit = false;   // an INTEGER with a sign byte
    bool shortValue = false; // an INTEGER shorter than the curve's width (leading zero bytes)
    // Flags only ever turn on, so one object gathers what a whole run has seen. For P-256 half is
    // 32: a 33-byte INTEGER sets highBit, a 31-byte one sets shortValue, and 32 bytes set neither,
    // even when they are a sign byte and 31 value bytes.
    void Note(const Bytes& der, std::size_t half) {
        Decoded d = Decode(der);
        for (int i = 0; i < 2 && d.value; ++i) {
            SIG::CDataValue* v = d.value->GetAt(i);
            if (!v)
                continue;
            if (v->GetSize() > half)
                highBit = true;
            if (v->GetSize() < half)
                shortValue = true;
        }
    }
};

TEST_F(SigOpenSSL, ECDSASignaturesOfOpenSSLConvertBothWays) {
    for (const auto& [curve, width] : {std::pair<std::string, std::size_t>{"P-256", 64}, {"P-384", 96}}) {
        std::string key = P("ec-" + curve + ".pem");
        ASSERT_TRUE(Shell("openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:" + curve + " -out '" + key + "'"));
        // Sixteen openssl signatures, four processes at a time.
        std::string script = "cd '" + s_pDir->Path() + "' && seq 1 16 | xargs -P 4 -I{} sh -c 'echo message{} > m-" +
                             curve + "-{}.txt && openssl dgst -sha256 -sign \"" + key + "\" -out s-" + curve +
                             "-{}.der m-" + curve + "-{}.txt'";
        ASSERT_TRUE(Shell(script));
        SIntegerShapes shapes;
        for (int i = 1; i <= 16; ++i) {
            Bytes der = ReadFile(P("s-" + curve + "-" + std::to_string(i) + ".der"));
            ASSERT_FALSE(der.empty());
            shapes.Note(der, width / 2);
            ExpectRoundTrip(der, width, curve + " openssl " + std::to_string(i));
        }

        // Many more signatures of the same key through libcrypto, until both shapes occur
        // (a sign byte about every second INTEGER, a short one about every 128th).
        FILE* f = std::fopen(key.c_str(), "rb");
        ASSERT_TRUE(f);
        EVP_PKEY* pkey = nullptr;
        pkey = PEM_read_PrivateKey(f, nullptr, nullptr, nullptr);
        std::fclose(f);
        ASSERT_TRUE(pkey);
        // Does not run at all if the sixteen signatures already showed both shapes; the limit
        // keeps an unlucky run finite.
        for (int i = 0; i < 4000 && !(shapes.highBit && shapes.shortValue); ++i) {
            EVP_MD_CTX* ctx = EVP_MD_CTX_new();
            std::string msg = "m" + std::to_string(i);
            std::size_t len = 0;
            ASSERT_EQ(EVP_DigestSignInit(ctx, nullptr, EVP_sha256(), nullptr, pkey), 1);
            // Without a buffer this call gives an upper bound for the length. The next one takes
            // len as capacity and stores the real length, so der has to be cut afterwards or its
            // spare bytes would break the comparison.
            ASSERT_EQ(EVP_DigestSign(ctx, nullptr, &len, reinterpret_cast<const unsigned char*>(msg.data()), msg.size()), 1);
            Bytes der(len);
            ASSERT_EQ(EVP_DigestSign(ctx, der.data(), &len, reinterpret_cast<const unsigned char*>(msg.data()), msg.size()),
                      1);
            der.resize(len);
            EVP_MD_CTX_free(ctx);
            shapes.Note(der, width / 2);
            ExpectRoundTrip(der, width, curve + " libcrypto " + std::to_string(i));
        }
        EVP_PKEY_free(pkey);
        EXPECT_TRUE(shapes.highBit) << curve;
        EXPECT_TRUE(shapes.shortValue) << curve;
    }
}

} // namespace
