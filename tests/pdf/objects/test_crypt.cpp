// The ciphers and the encryption filters, checked against published vectors and OpenSSL.
#include <gtest/gtest.h>

#include <openssl/evp.h>
#include <openssl/md5.h>
#include <openssl/provider.h>

#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "pdf/objects/crypt.h"
#include "pdf/objects/securityhandler.h"
#include "streams/memorystream.h"

namespace {

using Bytes = std::vector<unsigned char>;
using PDF::CCryptAlgorithm;

// Takes two hex digits per byte and skips spaces before a pair, so "0a ff" gives the bytes 0x0A
// and 0xFF. A single digit left over at the end is dropped, because the loop needs two characters
// to go on. A pair that does not start with a hex digit makes std::stoi throw, which fails the
// calling test.
Bytes Hex(const char* s) {
    Bytes out;
    for (; s[0] && s[1]; s += 2) {
        while (*s == ' ')
            ++s;
        out.push_back(static_cast<unsigned char>(std::stoi(std::string(s, 2), nullptr, 16)));
    }
    return out;
}

// Makes repeatable test data, so a failing case can be run again with the same bytes. The term i
// >> 7 keeps the data from repeating every 256 bytes: with seed 1, byte 0 is 17 and byte 256 is
// 19. A block or buffer put in the wrong place therefore shows up in a comparison.
Bytes Pattern(size_t n, unsigned seed) {
    Bytes b(n);
    for (size_t i = 0; i < n; ++i)
        b[i] = static_cast<unsigned char>((i * 131 + seed * 17 + (i >> 7)) & 0xFF);
    return b;
}

// OpenSSL as oracle.
Bytes Evp(const EVP_CIPHER* cipher, const Bytes& key, const Bytes* iv, const Bytes& in, bool enc,
          bool padding) {
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    // The first call sets the cipher without a key, so that the key length can be changed before
    // the second call hands over the key. RC4 needs this, as the tests use keys of 1 to 16 bytes
    // with it.
    EXPECT_EQ(1, EVP_CipherInit_ex(ctx, cipher, nullptr, nullptr, nullptr, enc ? 1 : 0));
    EVP_CIPHER_CTX_set_key_length(ctx, static_cast<int>(key.size()));
    // The null cipher keeps the one chosen above. A null iv is passed for RC4, which has none.
    EXPECT_EQ(1, EVP_CipherInit_ex(ctx, nullptr, nullptr, key.data(), iv ? iv->data() : nullptr,
                                   enc ? 1 : 0));
    EVP_CIPHER_CTX_set_padding(ctx, padding ? 1 : 0);
    // Room for the block that CBC padding can add to the input; the real size is set at the end
    // from the two counts.
    Bytes out(in.size() + 32);
    int n1 = 0, n2 = 0;
    EXPECT_EQ(1, EVP_CipherUpdate(ctx, out.data(), &n1, in.data(), static_cast<int>(in.size())));
    // With padding on, encrypting writes the last padded block here, and decrypting fails here
    // when the padding is wrong. So a wrong key or damaged data mostly shows up as a failed
    // expectation on this line. With padding off, the input of a block cipher must be whole
    // blocks.
    EXPECT_EQ(1, EVP_CipherFinal_ex(ctx, out.data() + n1, &n2));
    EVP_CIPHER_CTX_free(ctx);
    out.resize(static_cast<size_t>(n1 + n2));
    return out;
}

// RC4 lives in OpenSSL's legacy provider; the providers are unloaded at exit.
const EVP_CIPHER* EvpRC4() {
    // Loading a provider explicitly stops OpenSSL from loading the default one by itself. Both are
    // therefore loaded, or the AES and MD5 calls of the other tests would find no implementation.
    struct SProviders {
        OSSL_PROVIDER* legacy = OSSL_PROVIDER_load(nullptr, "legacy");
        OSSL_PROVIDER* deflt = OSSL_PROVIDER_load(nullptr, "default");
        // Members are initialised in the order of their declaration, so both providers are known
        // here. The result is null when a provider or the cipher is not available, and callers
        // must check for that.
        EVP_CIPHER* rc4 = legacy && deflt ? EVP_CIPHER_fetch(nullptr, "RC4", nullptr) : nullptr;
        // The cipher is freed before the provider it comes from is unloaded.
        ~SProviders() {
            EVP_CIPHER_free(rc4);
            if (deflt)
                OSSL_PROVIDER_unload(deflt);
            if (legacy)
                OSSL_PROVIDER_unload(legacy);
        }
    };
    // Built once, at the first call. The returned cipher belongs to this object, so callers must
    // not free it.
    static SProviders providers;
    return providers.rc4;
}

// A key source with a given file key.
class CTestHandler : public PDF::CSecurityHandler {
public:
    // Puts the key straight into the base class, in place of deriving it from a password. Strings
    // and streams get separate cipher objects of the same kind. The name must be one that Create
    // knows, and the key must fit into m_key, as its length is not checked here; the tests pass at
    // most 32 bytes.
    CTestHandler(const char* szCipher, const Bytes& key) {
        m_pStringCipher.reset(CCryptAlgorithm::Create(szCipher));
        m_pStreamCipher.reset(CCryptAlgorithm::Create(szCipher));
        std::memcpy(m_key, key.data(), key.size());
        m_nKeyLength = static_cast<int>(key.size());
        m_bReady = true;
    }
    PDF::CObjectPtr CreateEncryptDictionary() override { return nullptr; }
    bool Authenticate(const PDF::CString&) override { return true; }
};

// The per-object key computed with OpenSSL's MD5.
Bytes ObjectKey(const Bytes& fileKey, int num, int gen, bool aes) {
    // Appends the low three bytes of the number and the low two of the generation, lowest byte
    // first. Number 0x123456 with generation 0x0102 adds 56 34 12 02 01.
    Bytes in = fileKey;
    in.push_back(static_cast<unsigned char>(num));
    in.push_back(static_cast<unsigned char>(num >> 8));
    in.push_back(static_cast<unsigned char>(num >> 16));
    in.push_back(static_cast<unsigned char>(gen));
    in.push_back(static_cast<unsigned char>(gen >> 8));
    // These four bytes give AES a different key from RC4 for the same object and file key.
    if (aes)
        in.insert(in.end(), {'s', 'A', 'l', 'T'});
    unsigned char digest[16];
    unsigned int n = 0;
    EVP_Digest(in.data(), in.size(), digest, &n, EVP_md5(), nullptr);
    // For RC4 the key is five bytes longer than the file key, up to the 16 bytes of the digest: a
    // file key of 5 bytes gives 10, one of 10 gives 15, and one of 16 stays at 16. For AES it is
    // the whole digest. AESV3 does not come through here, as its tests use the file key itself.
    return Bytes(digest, digest + std::min<size_t>(aes ? 16 : fileKey.size() + 5, 16));
}

// Returns what was written to the stream from its start, and leaves the position at the end.
Bytes Contents(BSE::CMemoryStream* m) {
    Bytes out(static_cast<size_t>(m->GetLength()));
    m->Reset();
    m->ReadAll(out.data(), out.size());
    return out;
}

// Encrypts through an encrypt filter with the given write sizes; the filter is released at the end.
Bytes EncryptThroughFilter(PDF::CSecurityHandler& h, const Bytes& plain,
                           const std::vector<size_t>& writes) {
    BSE::CObjectPtr<BSE::CMemoryStream> out = new BSE::CMemoryStream();
    {
        // This inner scope matters: the last block is written when the filter is released, so the
        // output may be read only after the closing brace.
        BSE::CObjectPtr<PDF::IByteStream> f = h.CreateEncryptStream(out.Get(), nullptr);
        EXPECT_TRUE(f && f->IsValid());
        size_t pos = 0;
        for (size_t w : writes) {
            // The filter must report the full count even for a write that does not fill a block,
            // such as the single bytes in the tests below.
            EXPECT_EQ(w, f->Write(plain.data() + pos, w));
            pos += w;
        }
        // Guards the test data itself: the write sizes must add up to the length of the plain
        // text.
        EXPECT_EQ(pos, plain.size());
    }
    return Contents(out.Get());
}

// Reads the decrypted data in pieces of readSize, cut to the 4096 bytes of the buffer, until a
// read returns 0. The data must have been encrypted for object 0 0, to match the two zeros passed
// to CreateDecryptStream; otherwise the per-object key differs.
Bytes DecryptThroughFilter(PDF::CSecurityHandler& h, const Bytes& data, bool* pError = nullptr,
                           size_t readSize = 1000) {
    BSE::CObjectPtr<PDF::IByteStream> raw = new BSE::CMemoryStream(data.data(), data.size());
    BSE::CObjectPtr<PDF::IByteStream> f = h.CreateDecryptStream(raw.Get(), 0, 0);
    // The handler must put a filter in front of the data and not hand the raw stream back, or the
    // later comparisons would look at encrypted bytes.
    EXPECT_NE(f.Get(), raw.Get());
    Bytes out;
    unsigned char buf[4096];
    // The limit keeps a filter that never reports its end from hanging the test. With a readSize
    // of 1 it also limits the output to 100000 bytes, which is well above what the callers use.
    for (int guard = 0; guard < 100000; ++guard) {
        size_t n = f->Read(buf, std::min(readSize, sizeof(buf)));
        if (n == 0)
            break;
        out.insert(out.end(), buf, buf + n);
    }
    // Asked after the loop, because wrong padding is found only when the last block is decrypted.
    // The filter must derive from CDecodeFilter, as the cast result is used without a check.
    if (pError)
        *pError = static_cast<BSE::CDecodeFilter*>(
                      dynamic_cast<BSE::CDecodeFilter*>(f.Get()))->HasDecodeError();
    return out;
}

TEST(CryptAlgorithm, CreateByName) {
    // A missing or empty name means RC4, and "RC4" is accepted too but reported as "V2". Names are
    // case-sensitive, so "aesv2" gives no cipher, just like "None" and "Identity".
    struct {
        const char* name;
        const char* expected; // null: no cipher
    } cases[] = {{nullptr, "V2"},     {"", "V2"},        {"V2", "V2"},   {"RC4", "V2"},
                 {"AESV2", "AESV2"},  {"AESV3", "AESV3"}, {"None", nullptr}, {"aesv2", nullptr},
                 {"Identity", nullptr}};
    for (const auto& c : cases) {
        std::unique_ptr<CCryptAlgorithm> p(CCryptAlgorithm::Create(c.name));
        if (c.expected == nullptr) {
            EXPECT_EQ(nullptr, p) << (c.name ? c.name : "(null)");
        } else {
            ASSERT_NE(nullptr, p);
            EXPECT_STREQ(c.expected, p->GetName());
            // A cipher made from another one must be of the same kind.
            std::unique_ptr<CCryptAlgorithm> q(p->CreateInstance());
            EXPECT_STREQ(c.expected, q->GetName());
        }
    }
}

TEST(CryptAlgorithm, OutputSize) {
    std::unique_ptr<CCryptAlgorithm> rc4(CCryptAlgorithm::Create("V2"));
    std::unique_ptr<CCryptAlgorithm> aes(CCryptAlgorithm::Create("AESV2"));
    std::unique_ptr<CCryptAlgorithm> aes3(CCryptAlgorithm::Create("AESV3"));
    for (int64_t n : {0, 1, 15, 16, 17, 100, 8192}) {
        EXPECT_EQ(n, rc4->GetOutputSize(n));
        // The size counts 16 bytes of IV plus the padded data, and padding adds 1 to 16 bytes. For
        // 100 bytes that is 96 + 32 = 128; for 16 bytes it is 48, as a full block of padding
        // follows the data.
        EXPECT_EQ((n / 16) * 16 + 32, aes->GetOutputSize(n));
        EXPECT_EQ((n / 16) * 16 + 32, aes3->GetOutputSize(n));
    }
    EXPECT_EQ(32, aes->GetOutputSize(0));
    EXPECT_EQ(128, aes->GetOutputSize(100));
}

TEST(CryptAlgorithm, AesFips197Vectors) {
    struct {
        const char* key;
        const char* cipher;
    } cases[] = {
        {"000102030405060708090a0b0c0d0e0f", "69c4e0d86a7b0430d8cdb78070b4c55a"},
        {"000102030405060708090a0b0c0d0e0f1011121314151617", "dda97ca4864cdfe06eaf70a0ec0d7191"},
        {"000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f",
         "8ea2b7ca516745bfeafc49904b496089"},
    };
    const Bytes plain = Hex("00112233445566778899aabbccddeeff");
    // The vectors describe the bare block cipher. With a zero IV, the first CBC block is the same
    // as the bare cipher's result, so they can be used here.
    const unsigned char zero[16] = {};
    for (const auto& c : cases) {
        Bytes key = Hex(c.key);
        PDF::CAESCryptAlgorithm aes;
        aes.SetEncryptionKey(key.data(), static_cast<int>(key.size()));
        aes.SetIV(zero);
        unsigned char out[16];
        EXPECT_EQ(16u, aes.Encrypt(plain.data(), out, 16));
        EXPECT_EQ(Hex(c.cipher), Bytes(out, out + 16)) << c.key;
        aes.SetDecryptionKey(key.data(), static_cast<int>(key.size()));
        // CBC goes on from the last encrypted block, so the IV must be set again before
        // decrypting. The call below also checks that input and output may be the same buffer.
        aes.SetIV(zero);
        EXPECT_EQ(16u, aes.Decrypt(out, out, 16));
        EXPECT_EQ(plain, Bytes(out, out + 16)) << c.key;
    }
}

TEST(CryptAlgorithm, AesCbcMatchesOpenSSL) {
    for (size_t keyLen : {16u, 32u}) {
        for (size_t n : {0u, 1u, 15u, 16u, 17u, 31u, 32u, 100u, 4099u}) {
            Bytes key = Pattern(keyLen, static_cast<unsigned>(n));
            Bytes iv = Pattern(16, static_cast<unsigned>(n + 7));
            Bytes plain = Pattern(n, 3);
            const EVP_CIPHER* cipher = keyLen == 16 ? EVP_aes_128_cbc() : EVP_aes_256_cbc();
            Bytes expected = Evp(cipher, key, &iv, plain, true, true);

            PDF::CAESCryptAlgorithm aes;
            aes.SetEncryptionKey(key.data(), static_cast<int>(keyLen));
            aes.SetIV(iv.data());
            // Padding always adds at least one byte, so both 16 and 17 bytes of input give 32
            // bytes of output.
            Bytes out(n / 16 * 16 + 16);
            // Encrypt handles whole blocks only and returns how many bytes it did. The remaining 0
            // to 15 bytes go to EncryptFinal, which writes exactly one block even when nothing
            // remains.
            size_t whole = aes.Encrypt(plain.data(), out.data(), n);
            ASSERT_EQ(n / 16 * 16, whole);
            EXPECT_EQ(16u, aes.EncryptFinal(plain.data() + whole, out.data() + whole, n - whole));
            EXPECT_EQ(expected, out) << keyLen << " " << n;

            // And back, the padding stripped by DecryptFinal.
            aes.SetDecryptionKey(key.data(), static_cast<int>(keyLen));
            aes.SetIV(iv.data());
            Bytes back(out.size());
            // The last block is held back for DecryptFinal, because it carries the padding.
            EXPECT_EQ(out.size() - 16, aes.Decrypt(out.data(), back.data(), out.size() - 16));
            // Starts as true, so that the test also shows that DecryptFinal clears it on good
            // padding.
            bool bad = true;
            size_t last = aes.DecryptFinal(out.data() + out.size() - 16,
                                           back.data() + out.size() - 16, 16, &bad);
            EXPECT_FALSE(bad);
            // For n = 17 the output has 32 bytes: Decrypt gives 16, DecryptFinal gives 1, and the
            // result is cut to 17.
            back.resize(out.size() - 16 + last);
            EXPECT_EQ(plain, back);
        }
    }
}

TEST(CryptAlgorithm, Rc4Rfc6229AndOpenSSL) {
    // RFC 6229, 40-bit key 0102030405: key stream at offsets 0 and 16.
    Bytes key = Hex("0102030405");
    PDF::CRC4CryptAlgorithm rc4;
    rc4.SetDecryptionKey(key.data(), 5);
    // Encrypting zeros gives the key stream itself, since RC4 only XORs it with the data. For the
    // same reason a key set for decryption serves for Encrypt as well.
    Bytes zeros(32, 0), out(32);
    EXPECT_EQ(32u, rc4.Encrypt(zeros.data(), out.data(), 32));
    EXPECT_EQ(Hex("b2396305f03dc027ccc3524a0a1118a8"
                  "6982944f18fc82d589c403a47a0d0919"),
              out);
    // Reset starts the key stream again; in place works.
    EXPECT_TRUE(rc4.Reset());
    Bytes again = zeros;
    rc4.Decrypt(again.data(), again.data(), 32);
    EXPECT_EQ(out, again);

    const EVP_CIPHER* evp = EvpRC4();
    // Skipping here ends the test, but the key stream checks above have already run and need no
    // OpenSSL.
    if (evp == nullptr)
        GTEST_SKIP() << "OpenSSL legacy provider not available";
    for (size_t keyLen : {1u, 5u, 7u, 16u}) {
        for (size_t n : {0u, 1u, 255u, 256u, 9000u}) {
            Bytes k = Pattern(keyLen, static_cast<unsigned>(n + keyLen));
            Bytes plain = Pattern(n, 9);
            PDF::CRC4CryptAlgorithm c;
            c.SetEncryptionKey(k.data(), static_cast<int>(keyLen));
            Bytes mine(n);
            // In two pieces: the key stream continues between calls.
            size_t half = n / 3;
            // For n = 1 the first piece is empty, which must not move the key stream.
            c.Encrypt(plain.data(), mine.data(), half);
            c.Encrypt(plain.data() + half, mine.data() + half, n - half);
            EXPECT_EQ(Evp(evp, k, nullptr, plain, true, false), mine) << keyLen << " " << n;
        }
    }
}

// The encrypt filter takes writes of any size, carries partial blocks over and pads once, when
// it is released; OpenSSL decrypts the result with the per-object key.
TEST(CryptFilter, AesEncryptAnyWriteSizes) {
    const Bytes fileKey = Pattern(16, 1);
    CTestHandler h("AESV2", fileKey);
    // DecryptThroughFilter and the ObjectKey call below both use object 0 0, so the filter has to
    // encrypt for that object.
    h.SetCurrentObject(0, 0);
    // The cases include no write at all, empty writes, single bytes that cross a block boundary,
    // and sizes just off 8192.
    const std::vector<std::vector<size_t>> cases = {
        {},          {32},         {20},           {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1},
        {5, 27, 100}, {15, 1, 16}, {8192 + 3},     {3, 8192, 8190, 17},
        {0, 16, 0}};
    for (const auto& writes : cases) {
        size_t total = 0;
        for (size_t w : writes)
            total += w;
        Bytes plain = Pattern(total, static_cast<unsigned>(writes.size()));
        Bytes enc = EncryptThroughFilter(h, plain, writes);
        // The IV, then the padded data: 20 bytes give 16 + 2 x 16 = 48, and no data still gives
        // 32.
        ASSERT_EQ(16 + (total / 16 + 1) * 16, enc.size()) << total;
        // The length announced in advance must be the length really written.
        EXPECT_EQ(static_cast<int64_t>(enc.size()), h.GetEncryptedStreamLength(total));
        Bytes iv(enc.begin(), enc.begin() + 16);
        Bytes body(enc.begin() + 16, enc.end());
        EXPECT_EQ(plain, Evp(EVP_aes_128_cbc(), ObjectKey(fileKey, 0, 0, true), &iv, body, false,
                             true))
            << total;
        // Our decrypt filter, with small and large reads.
        for (size_t readSize : {1u, 7u, 4096u})
            EXPECT_EQ(plain, DecryptThroughFilter(h, enc, nullptr, readSize)) << total;
    }
}

TEST(CryptFilter, ObjectKeysPerCipher) {
    // The number 0x123456 and generation 0x0102 have different bytes in each place, so a wrong
    // byte order changes the key. 65535 fills both bytes of the generation.
    struct {
        const char* cipher;
        size_t keyLen;
        int num, gen;
    } cases[] = {{"V2", 5, 7, 0},      {"V2", 16, 0x123456, 0x0102}, {"V2", 10, 1, 65535},
                 {"AESV2", 16, 12, 3}, {"AESV3", 32, 99, 0}};
    for (const auto& c : cases) {
        Bytes fileKey = Pattern(c.keyLen, static_cast<unsigned>(c.num));
        CTestHandler h(c.cipher, fileKey);
        Bytes plain = Pattern(1000, 4);
        PDF::CString in(plain.data(), static_cast<int>(plain.size())), out, back;
        h.SetCurrentObject(c.num, c.gen);
        h.EncryptString(in, out);
        Bytes enc(out.GetData(), out.GetData() + out.GetLength());
        // Holds the plain text that OpenSSL gets back from our output, not encrypted data. AES
        // output starts with a fresh IV each time, so the encrypted bytes cannot be compared
        // directly.
        Bytes expected;
        if (std::strcmp(c.cipher, "V2") == 0) {
            const EVP_CIPHER* evp = EvpRC4();
            // Leaves out the RC4 cases only; the AES cases still run.
            if (evp == nullptr)
                continue;
            ASSERT_EQ(plain.size(), enc.size());
            expected = Evp(evp, ObjectKey(fileKey, c.num, c.gen, false), nullptr, enc, false, false);
        } else {
            Bytes iv(enc.begin(), enc.begin() + 16), body(enc.begin() + 16, enc.end());
            bool v3 = std::strcmp(c.cipher, "AESV3") == 0;
            // AESV3 uses the 32-byte file key as it is, for each object; AESV2 derives a key per
            // object.
            expected = Evp(v3 ? EVP_aes_256_cbc() : EVP_aes_128_cbc(),
                           v3 ? fileKey : ObjectKey(fileKey, c.num, c.gen, true), &iv, body, false,
                           true);
        }
        EXPECT_EQ(plain, expected) << c.cipher << " " << c.num;
        h.DecryptString(out, back);
        EXPECT_EQ(in, back) << c.cipher;
    }
}

// Damaged AES data: reported and ended, never more than the data holds.
TEST(CryptFilter, AesDecryptDamagedData) {
    const Bytes fileKey = Pattern(16, 2);
    CTestHandler h("AESV2", fileKey);
    const Bytes key = ObjectKey(fileKey, 0, 0, true);
    const Bytes iv = Pattern(16, 5);
    // One block with the given last plain byte, encrypted without padding.
    auto block = [&](unsigned char last) {
        Bytes plain = Pattern(16, 6);
        plain[15] = last;
        // Padding is off, so the chosen last byte stays the last plain byte and can form bad
        // padding. The result is 32 bytes, the IV and one block.
        Bytes enc = Evp(EVP_aes_128_cbc(), key, &iv, plain, true, false);
        enc.insert(enc.begin(), iv.begin(), iv.end());
        return enc;
    };
    struct {
        const char* what;
        Bytes data;
        size_t expectedLength;
        bool error;
    } cases[] = {
        {"empty", {}, 0, false},
        {"short", Pattern(5, 1), 0, true},
        {"only IV", iv, 0, false},
        {"padding 0x10", block(0x10), 0, false},
        {"padding 0x01", block(0x01), 15, false},
        {"padding 0x00", block(0x00), 16, true},
        {"padding 0x11", block(0x11), 16, true},
        {"padding 0xFF", block(0xFF), 16, true},
    };
    // Only the last plain byte decides: 0x10 is accepted although the bytes before it are not
    // 0x10. A value from 1 to 16 removes that many bytes; for any other the block is kept whole
    // and an error reported. Data that end before the IV is complete are an error, but empty data
    // and a lone IV are not.
    for (auto& c : cases) {
        bool error = false;
        Bytes out = DecryptThroughFilter(h, c.data, &error);
        EXPECT_EQ(c.expectedLength, out.size()) << c.what;
        EXPECT_EQ(c.error, error) << c.what;
    }
    // A length after the IV that is not whole blocks: the whole blocks are decrypted, the rest
    // reported.
    Bytes plain = Pattern(40, 8);
    Bytes enc = EncryptThroughFilter(h, plain, {40});
    // 40 bytes encrypt to 16 + 48 = 64. Cutting 5 leaves 43 after the IV, which is two whole
    // blocks and 11 bytes.
    enc.resize(enc.size() - 5);
    bool error = false;
    Bytes out = DecryptThroughFilter(h, enc, &error);
    EXPECT_TRUE(error);
    // At most the two whole blocks may come out. The test requires the first one to be right and
    // leaves open whether the second is delivered.
    EXPECT_LE(out.size(), 32u);
    EXPECT_EQ(Bytes(plain.begin(), plain.begin() + 16), Bytes(out.begin(), out.begin() + 16));
}

TEST(CryptFilter, Rc4DecryptResetAndLength) {
    const Bytes fileKey = Pattern(5, 3);
    CTestHandler h("V2", fileKey);
    Bytes plain = Pattern(20000, 1);
    Bytes enc = EncryptThroughFilter(h, plain, {1, 9999, 10000});
    ASSERT_EQ(plain.size(), enc.size());
    BSE::CObjectPtr<PDF::IByteStream> raw = new BSE::CMemoryStream(enc.data(), enc.size());
    BSE::CObjectPtr<PDF::IByteStream> f = h.CreateDecryptStream(raw.Get(), 0, 0);
    // RC4 keeps the length, so the filter can tell it before reading.
    EXPECT_EQ(static_cast<int64_t>(enc.size()), f->GetLength());
    Bytes first(plain.size()), second(plain.size());
    EXPECT_EQ(plain.size(), f->ReadAll(first.data(), first.size()));
    // Must rewind the source and restart the key stream together; if either went on from its old
    // place, the second pass would differ from the first.
    EXPECT_TRUE(f->Reset());
    EXPECT_EQ(plain.size(), f->ReadAll(second.data(), second.size()));
    EXPECT_EQ(plain, first);
    EXPECT_EQ(plain, second);
    // AES streams: length unknown, and Reset reads the IV again.
    CTestHandler a("AESV3", Pattern(32, 1));
    Bytes aesEnc = EncryptThroughFilter(a, plain, {plain.size()});
    BSE::CObjectPtr<PDF::IByteStream> raw2 = new BSE::CMemoryStream(aesEnc.data(), aesEnc.size());
    BSE::CObjectPtr<PDF::IByteStream> g = a.CreateDecryptStream(raw2.Get(), 0, 0);
    // The length of the padding is known only after the last block has been decrypted.
    EXPECT_EQ(-1, g->GetLength());
    Bytes part(100);
    EXPECT_EQ(100u, g->ReadAll(part.data(), 100));
    EXPECT_TRUE(g->Reset());
    // The ten spare bytes show that reading stops at the end of the plain text and that no padding
    // is delivered.
    Bytes all(plain.size() + 10);
    EXPECT_EQ(plain.size(), g->ReadAll(all.data(), all.size()));
    all.resize(plain.size());
    EXPECT_EQ(plain, all);
}

// IVs come from the cryptographic source: fifty encryptions never repeat one.
TEST(CryptFilter, FiftyIVsNeverRepeat) {
    CTestHandler h("AESV2", Pattern(16, 9));
    std::set<Bytes> ivs;
    Bytes plain = Pattern(10, 1);
    for (int i = 0; i < 50; ++i) {
        Bytes enc = EncryptThroughFilter(h, plain, {10});
        // A set keeps one copy of equal values, so a repeated IV makes it smaller. Streams and
        // strings share the set, and 2 x 50 different IVs give the 100 expected below.
        ivs.insert(Bytes(enc.begin(), enc.begin() + 16));
        PDF::CString in(plain.data(), 10), out;
        h.EncryptString(in, out);
        ivs.insert(Bytes(out.GetData(), out.GetData() + 16));
    }
    EXPECT_EQ(100u, ivs.size());
}

TEST(CryptFilter, AesStringEdgeCases) {
    CTestHandler h("AESV2", Pattern(16, 4));
    // The key computed further down with ObjectKey uses the same file key and object 3 0, so these
    // must be changed together.
    h.SetCurrentObject(3, 0);
    PDF::CString out;
    // Exactly 16 bytes: an empty string.
    PDF::CString iv(Pattern(16, 1).data(), 16);
    h.DecryptString(iv, out);
    EXPECT_EQ(0, out.GetLength());
    // Shorter than an IV: kept.
    PDF::CString tiny("abc");
    h.DecryptString(tiny, out);
    EXPECT_EQ(tiny, out);
    // 32 bytes whose last plain byte is 0x20: empty.
    Bytes key = ObjectKey(Pattern(16, 4), 3, 0, true);
    // 0x20 is 32, more than a block, so it is no valid padding. A string then becomes empty, while
    // the stream filter keeps the block and reports an error.
    Bytes ivb = Pattern(16, 2), plain(16, 0x20);
    Bytes enc = Evp(EVP_aes_128_cbc(), key, &ivb, plain, true, false);
    enc.insert(enc.begin(), ivb.begin(), ivb.end());
    h.DecryptString(PDF::CString(enc.data(), 32), out);
    EXPECT_EQ(0, out.GetLength());
    // Encrypted strings: ((n + 32) / 16) x 16 bytes.
    for (int n : {0, 1, 16, 31}) {
        Bytes p = Pattern(static_cast<size_t>(n), 1);
        PDF::CString in(p.data(), n), e, back;
        h.EncryptString(in, e);
        // For n = 0 and 1 this gives 32 bytes, for 16 and 31 it gives 48: the IV plus the padded
        // text.
        EXPECT_EQ((n + 32) / 16 * 16, e.GetLength());
        h.DecryptString(e, back);
        EXPECT_EQ(in, back);
    }
}

} // namespace
