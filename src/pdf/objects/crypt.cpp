/*
 * Encrypts and decrypts PDF stream data with RC4 or with AES in CBC mode, the latter on a
 * table-driven block cipher. A filter owns a fresh cipher instance, and Init has it derive a key
 * from the security handler, which must already stand on the right object. Data then pass through
 * in chunks while the cipher carries the state from call to call: the RC4 permutation, or the last
 * AES cipher block. The AES filters mirror each other: one writes the IV, carries partial blocks
 * and pads at close, the other reads the IV, holds a block back and strips the padding.
 */
#include "pdf/objects/crypt.h"

#include <algorithm>
#include <cstring>

#include "base/error.h"
#include "base/messagecodes.h"
#include "base/random.h"
#include "pdf/objects/securityhandler.h"

namespace PDF {

namespace {

// Unexpected end of stream or invalid number of bytes in stream.
constexpr uint32_t kDamagedData = MSG::kUnexpectedEndOfStreamOrInvalid;

// The AES tables, generated once: S-box, inverse S-box and the four round tables each way.
struct SAESTables {
    unsigned char S[256];
    unsigned char Si[256];
    uint32_t Te[4][256];
    uint32_t Td[4][256];

    // Multiplies in GF(2^8) by shift and add: a is doubled for each bit of b, and a bit shifted
    // out at the top is folded back with 0x1B. So Mul(0x57, 2) is 0xAE, while Mul(0x80, 2) is
    // 0x1B.
    static unsigned char Mul(unsigned char a, unsigned char b) {
        unsigned char r = 0;
        while (b) {
            if (b & 1)
                r ^= a;
            a = static_cast<unsigned char>((a << 1) ^ ((a & 0x80) ? 0x1B : 0));
            b >>= 1;
        }
        return r;
    }
    static uint32_t Ror8(uint32_t x) { return (x >> 8) | (x << 24); }

    SAESTables() {
        // The S-box from the multiplicative inverse and the affine map.
        unsigned char p = 1, q = 1;
        // Zero has no inverse and the loop below visits only non-zero values, so its entry is set
        // by hand.
        S[0] = 0x63;
        // 3 generates the whole multiplicative group, so p takes each of the 255 non-zero values
        // once, while q, divided by 3 each time, stays its inverse. The first pass gives p = 3 and
        // q = 0xF6, hence S[3] = 0x7B.
        do {
            p = static_cast<unsigned char>(p ^ (p << 1) ^ ((p & 0x80) ? 0x1B : 0)); // p * 3
            q ^= static_cast<unsigned char>(q << 1);                                // q / 3
            q ^= static_cast<unsigned char>(q << 2);
            q ^= static_cast<unsigned char>(q << 4);
            if (q & 0x80)
                q ^= 0x09;
            unsigned char x = static_cast<unsigned char>(
                q ^ ((q << 1) | (q >> 7)) ^ ((q << 2) | (q >> 6)) ^ ((q << 3) | (q >> 5)) ^
                ((q << 4) | (q >> 4)));
            S[p] = static_cast<unsigned char>(x ^ 0x63);
        } while (p != 1);
        for (int i = 0; i < 256; ++i)
            Si[S[i]] = static_cast<unsigned char>(i);
        // Each round table entry joins the S-box with one column of MixColumns: factors 2, 1, 1, 3
        // for Te and, on the inverse S-box, 14, 9, 13, 11 for Td. Table k is table 0 rotated right
        // by k bytes, so a round needs just four lookups and XORs per column.
        for (int i = 0; i < 256; ++i) {
            unsigned char s = S[i];
            uint32_t e = (uint32_t(Mul(s, 2)) << 24) | (uint32_t(s) << 16) | (uint32_t(s) << 8) |
                         uint32_t(Mul(s, 3));
            unsigned char t = Si[i];
            uint32_t d = (uint32_t(Mul(t, 14)) << 24) | (uint32_t(Mul(t, 9)) << 16) |
                         (uint32_t(Mul(t, 13)) << 8) | uint32_t(Mul(t, 11));
            for (int k = 0; k < 4; ++k) {
                Te[k][i] = e;
                Td[k][i] = d;
                e = Ror8(e);
                d = Ror8(d);
            }
        }
    }
};

const SAESTables& Tables() {
    // Built on first use; the language guarantees that a local static is initialised once even
    // when several threads arrive together.
    static const SAESTables tables;
    return tables;
}

uint32_t Load32(const unsigned char* p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}
void Store32(unsigned char* p, uint32_t v) {
    p[0] = static_cast<unsigned char>(v >> 24);
    p[1] = static_cast<unsigned char>(v >> 16);
    p[2] = static_cast<unsigned char>(v >> 8);
    p[3] = static_cast<unsigned char>(v);
}

// Encrypts one 16-byte block with nRounds + 1 round keys of four words each, in the forward order
// that ExpandKey gives for encryption. The input is loaded completely before the output is stored,
// so both may be the same buffer.
void EncryptBlock(const uint32_t* rk, int nRounds, const unsigned char* in, unsigned char* out) {
    const SAESTables& T = Tables();
    uint32_t s0 = Load32(in) ^ rk[0], s1 = Load32(in + 4) ^ rk[1];
    uint32_t s2 = Load32(in + 8) ^ rk[2], s3 = Load32(in + 12) ^ rk[3];
    for (int r = 1; r < nRounds; ++r) {
        rk += 4;
        // ShiftRows is done by the choice of columns: each output column takes its four bytes from
        // four successive input columns. The t values are needed because all four results depend
        // on the old s values.
        uint32_t t0 = T.Te[0][s0 >> 24] ^ T.Te[1][(s1 >> 16) & 0xFF] ^ T.Te[2][(s2 >> 8) & 0xFF] ^
                      T.Te[3][s3 & 0xFF] ^ rk[0];
        uint32_t t1 = T.Te[0][s1 >> 24] ^ T.Te[1][(s2 >> 16) & 0xFF] ^ T.Te[2][(s3 >> 8) & 0xFF] ^
                      T.Te[3][s0 & 0xFF] ^ rk[1];
        uint32_t t2 = T.Te[0][s2 >> 24] ^ T.Te[1][(s3 >> 16) & 0xFF] ^ T.Te[2][(s0 >> 8) & 0xFF] ^
                      T.Te[3][s1 & 0xFF] ^ rk[2];
        uint32_t t3 = T.Te[0][s3 >> 24] ^ T.Te[1][(s0 >> 16) & 0xFF] ^ T.Te[2][(s1 >> 8) & 0xFF] ^
                      T.Te[3][s2 & 0xFF] ^ rk[3];
        s0 = t0, s1 = t1, s2 = t2, s3 = t3;
    }
    rk += 4;
    // The last round has no MixColumns, so it uses the plain S-box instead of the round tables.
    auto last = [&](uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t k) {
        return (uint32_t(T.S[a >> 24]) << 24) ^ (uint32_t(T.S[(b >> 16) & 0xFF]) << 16) ^
               (uint32_t(T.S[(c >> 8) & 0xFF]) << 8) ^ uint32_t(T.S[d & 0xFF]) ^ k;
    };
    Store32(out, last(s0, s1, s2, s3, rk[0]));
    Store32(out + 4, last(s1, s2, s3, s0, rk[1]));
    Store32(out + 8, last(s2, s3, s0, s1, rk[2]));
    Store32(out + 12, last(s3, s0, s1, s2, rk[3]));
}

// Same shape as EncryptBlock, but the columns are picked in the opposite direction to undo
// ShiftRows. It walks rk forwards as well, which works only with the reversed and transformed
// schedule from ExpandKey with bDecrypt set.
void DecryptBlock(const uint32_t* rk, int nRounds, const unsigned char* in, unsigned char* out) {
    const SAESTables& T = Tables();
    uint32_t s0 = Load32(in) ^ rk[0], s1 = Load32(in + 4) ^ rk[1];
    uint32_t s2 = Load32(in + 8) ^ rk[2], s3 = Load32(in + 12) ^ rk[3];
    for (int r = 1; r < nRounds; ++r) {
        rk += 4;
        uint32_t t0 = T.Td[0][s0 >> 24] ^ T.Td[1][(s3 >> 16) & 0xFF] ^ T.Td[2][(s2 >> 8) & 0xFF] ^
                      T.Td[3][s1 & 0xFF] ^ rk[0];
        uint32_t t1 = T.Td[0][s1 >> 24] ^ T.Td[1][(s0 >> 16) & 0xFF] ^ T.Td[2][(s3 >> 8) & 0xFF] ^
                      T.Td[3][s2 & 0xFF] ^ rk[1];
        uint32_t t2 = T.Td[0][s2 >> 24] ^ T.Td[1][(s1 >> 16) & 0xFF] ^ T.Td[2][(s0 >> 8) & 0xFF] ^
                      T.Td[3][s3 & 0xFF] ^ rk[2];
        uint32_t t3 = T.Td[0][s3 >> 24] ^ T.Td[1][(s2 >> 16) & 0xFF] ^ T.Td[2][(s1 >> 8) & 0xFF] ^
                      T.Td[3][s0 & 0xFF] ^ rk[3];
        s0 = t0, s1 = t1, s2 = t2, s3 = t3;
    }
    rk += 4;
    auto last = [&](uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t k) {
        return (uint32_t(T.Si[a >> 24]) << 24) ^ (uint32_t(T.Si[(b >> 16) & 0xFF]) << 16) ^
               (uint32_t(T.Si[(c >> 8) & 0xFF]) << 8) ^ uint32_t(T.Si[d & 0xFF]) ^ k;
    };
    Store32(out, last(s0, s3, s2, s1, rk[0]));
    Store32(out + 4, last(s1, s0, s3, s2, rk[1]));
    Store32(out + 8, last(s2, s1, s0, s3, rk[2]));
    Store32(out + 12, last(s3, s2, s1, s0, rk[3]));
}

// The per-object key: MD5 of the file key, the low three bytes of the object number and the
// low two of the generation (least significant first), and for AES the bytes "sAlT".
void ObjectKey(CSecurityHandler* pHandler, bool bAES, unsigned char digest[16]) {
    // The key part is limited to 16 bytes, which with 5 bytes of object and generation number and
    // 4 of salt just fills buf (25 bytes).
    int n = std::min(pHandler->GetKeyLength(), 16);
    if (n < 0)
        n = 0;
    unsigned char buf[16 + 9];
    std::memcpy(buf, pHandler->GetFileKey(), static_cast<size_t>(n));
    uint32_t num = static_cast<uint32_t>(pHandler->GetCurrentObjNumber());
    uint32_t gen = static_cast<uint32_t>(pHandler->GetCurrentGenNumber());
    // Object 0x012345 of generation 0 appends the bytes 45 23 01 00 00.
    buf[n] = static_cast<unsigned char>(num);
    buf[n + 1] = static_cast<unsigned char>(num >> 8);
    buf[n + 2] = static_cast<unsigned char>(num >> 16);
    buf[n + 3] = static_cast<unsigned char>(gen);
    buf[n + 4] = static_cast<unsigned char>(gen >> 8);
    int len = n + 5;
    if (bAES) {
        std::memcpy(buf + len, "sAlT", 4);
        len += 4;
    }
    // The hasher belongs to the handler and is restarted here, so a hash in progress in it would
    // be lost.
    BSE::CHashMD5& md5 = pHandler->GetHasher();
    md5.Init();
    md5.Update(buf, static_cast<size_t>(len));
    md5.Final(digest);
}

} // namespace

// The caller owns the new cipher, which has no key until one of the Init or Set...Key methods is
// called.
CCryptAlgorithm* CCryptAlgorithm::Create(const char* szName) {
    if (szName == nullptr || *szName == 0 || std::strcmp(szName, "V2") == 0 ||
        std::strcmp(szName, "RC4") == 0)
        return new CRC4CryptAlgorithm;
    if (std::strcmp(szName, "AESV2") == 0)
        return new CAESCryptAlgorithm;
    if (std::strcmp(szName, "AESV3") == 0)
        return new CAESV3CryptAlgorithm;
    return nullptr;
}

// RC4

bool CRC4CryptAlgorithm::Reset() {
    // Rebuilds the permutation from the stored key, which takes the key stream back to its first
    // byte.
    SetDecryptionKey(m_key, m_nKeyLength);
    return true;
}

int CRC4CryptAlgorithm::InitDecryption(CSecurityHandler* pHandler) {
    unsigned char digest[16];
    ObjectKey(pHandler, false, digest);
    // The object key is five bytes longer than the file key, up to the 16 bytes of the digest: a
    // 5-byte file key uses 10 digest bytes, a 16-byte one all 16.
    SetDecryptionKey(digest, std::min(std::max(pHandler->GetKeyLength(), 0) + 5, 16));
    return 0;
}

void CRC4CryptAlgorithm::SetDecryptionKey(const unsigned char* pKey, int nLength) {
    nLength = std::clamp(nLength, 0, 16);
    // Reset passes m_key itself, and then there is nothing to copy.
    if (pKey != m_key && nLength > 0)
        std::memmove(m_key, pKey, static_cast<size_t>(nLength));
    m_nKeyLength = nLength;
    for (int i = 0; i < 256; ++i)
        m_s[i] = static_cast<unsigned char>(i);
    // An empty key must skip the mixing, since i % nLength would divide by zero; the permutation
    // then stays the identity.
    if (nLength > 0) {
        unsigned char j = 0;
        for (int i = 0; i < 256; ++i) {
            j = static_cast<unsigned char>(j + m_s[i] + m_key[i % nLength]);
            std::swap(m_s[i], m_s[j]);
        }
    }
    m_i = m_j = 0;
}

// XORs the data with the key stream, so the same code serves both directions. The positions and
// the permutation are kept for the next call: splitting data over several calls gives the same
// result as one call, but skipping or repeating bytes puts all later output out of step.
size_t CRC4CryptAlgorithm::Decrypt(const unsigned char* pIn, unsigned char* pOut, size_t n) {
    unsigned char i = m_i, j = m_j;
    for (size_t k = 0; k < n; ++k) {
        i = static_cast<unsigned char>(i + 1);
        j = static_cast<unsigned char>(j + m_s[i]);
        std::swap(m_s[i], m_s[j]);
        pOut[k] = static_cast<unsigned char>(pIn[k] ^ m_s[static_cast<unsigned char>(m_s[i] + m_s[j])]);
    }
    m_i = i;
    m_j = j;
    return n;
}

size_t CRC4CryptAlgorithm::DecryptFinal(const unsigned char* pIn, unsigned char* pOut, size_t n,
                                        bool* pBadPadding) {
    // RC4 has no padding, so it can't be bad.
    if (pBadPadding)
        *pBadPadding = false;
    return Decrypt(pIn, pOut, n);
}

// AES

void CAESCryptAlgorithm::ExpandKey(const unsigned char* pKey, int nLength, bool bDecrypt) {
    const SAESTables& T = Tables();
    unsigned char key[32] = {};
    int nk;
    if (nLength >= 32)
        nk = 8;
    else if (nLength >= 24)
        nk = 6;
    else
        nk = 4;
    // Bytes that a short key doesn't supply stay zero from the initialisation of key.
    std::memcpy(key, pKey, static_cast<size_t>(std::clamp(nLength, 0, nk * 4)));
    m_nRounds = nk + 6;
    const int total = 4 * (m_nRounds + 1);
    for (int i = 0; i < nk; ++i)
        m_rk[i] = Load32(key + 4 * i);
    uint32_t rcon = 1;
    for (int i = nk; i < total; ++i) {
        uint32_t t = m_rk[i - 1];
        // The first word of each group of nk is rotated by a byte, sent through the S-box and
        // mixed with the round constant. The constant doubles in GF(2^8): after 0x80 come 0x1B and
        // 0x36, the last one a 16-byte key needs.
        if (i % nk == 0) {
            t = (t << 8) | (t >> 24);
            t = (uint32_t(T.S[t >> 24]) << 24) | (uint32_t(T.S[(t >> 16) & 0xFF]) << 16) |
                (uint32_t(T.S[(t >> 8) & 0xFF]) << 8) | uint32_t(T.S[t & 0xFF]);
            t ^= rcon << 24;
            // A 32-byte key has one more S-box step, without rotation or constant, in the middle
            // of each group of eight words.
            rcon = SAESTables::Mul(static_cast<unsigned char>(rcon), 2);
        } else if (nk > 6 && i % nk == 4) {
            t = (uint32_t(T.S[t >> 24]) << 24) | (uint32_t(T.S[(t >> 16) & 0xFF]) << 16) |
                (uint32_t(T.S[(t >> 8) & 0xFF]) << 8) | uint32_t(T.S[t & 0xFF]);
        }
        m_rk[i] = m_rk[i - nk] ^ t;
    }
    if (!bDecrypt)
        return;
    // The equivalent inverse cipher: round keys in reverse order, InvMixColumns applied to
    // all but the first and the last.
    for (int i = 0, j = total - 4; i < j; i += 4, j -= 4)
        for (int k = 0; k < 4; ++k)
            std::swap(m_rk[i + k], m_rk[j + k]);
    // Td contains the inverse S-box, so looking up S[...] first cancels it and leaves
    // InvMixColumns alone.
    for (int i = 4; i < total - 4; ++i) {
        uint32_t w = m_rk[i];
        m_rk[i] = T.Td[0][T.S[w >> 24]] ^ T.Td[1][T.S[(w >> 16) & 0xFF]] ^
                  T.Td[2][T.S[(w >> 8) & 0xFF]] ^ T.Td[3][T.S[w & 0xFF]];
    }
}

// Restores the decryption schedule but leaves the chaining block as it was, so the caller must set
// the IV again before decrypting from the start.
bool CAESCryptAlgorithm::Reset() {
    SetDecryptionKey(m_key, m_nKeyLength);
    return true;
}

int CAESCryptAlgorithm::InitEncryption(CSecurityHandler* pHandler) {
    unsigned char digest[16];
    ObjectKey(pHandler, true, digest);
    // AES takes the full digest whatever the length of the file key.
    SetEncryptionKey(digest, 16);
    return 16;
}

int CAESCryptAlgorithm::InitDecryption(CSecurityHandler* pHandler) {
    unsigned char digest[16];
    ObjectKey(pHandler, true, digest);
    SetDecryptionKey(digest, 16);
    return 16;
}

// The key isn't stored in m_key, so a later Reset doesn't bring it back: it would set up the last
// decryption key instead.
void CAESCryptAlgorithm::SetEncryptionKey(const unsigned char* pKey, int nLength) {
    ExpandKey(pKey, nLength, false);
}

void CAESCryptAlgorithm::SetDecryptionKey(const unsigned char* pKey, int nLength) {
    nLength = std::clamp(nLength, 0, 32);
    if (pKey != m_key && nLength > 0)
        std::memmove(m_key, pKey, static_cast<size_t>(nLength));
    m_nKeyLength = nLength;
    ExpandKey(m_key, nLength, true);
}

// The IV stays in m_chain, so the first Encrypt chains from it without a call to SetIV.
bool CAESCryptAlgorithm::GenerateIV(unsigned char* pOut) {
    bool ok = BSE::GetRandomBytes(m_chain, 16);
    std::memcpy(pOut, m_chain, 16);
    return ok;
}

void CAESCryptAlgorithm::SetIV(const unsigned char* pIn) {
    std::memcpy(m_chain, pIn, 16);
}

// CBC: each plain block is XORed with the previous cipher block before encryption. m_chain ends as
// the last cipher block, so the next call continues the chain. A remainder of n % 16 bytes is left
// to the caller: for n = 20, 16 are processed and 16 is returned.
size_t CAESCryptAlgorithm::Encrypt(const unsigned char* pIn, unsigned char* pOut, size_t n) {
    size_t whole = n / 16 * 16;
    unsigned char block[16];
    for (size_t k = 0; k < whole; k += 16) {
        for (int b = 0; b < 16; ++b)
            block[b] = static_cast<unsigned char>(pIn[k + b] ^ m_chain[b]);
        EncryptBlock(m_rk, m_nRounds, block, m_chain);
        std::memcpy(pOut + k, m_chain, 16);
    }
    return whole;
}

size_t CAESCryptAlgorithm::Decrypt(const unsigned char* pIn, unsigned char* pOut, size_t n) {
    size_t whole = n / 16 * 16;
    unsigned char cipher[16], plain[16];
    for (size_t k = 0; k < whole; k += 16) {
        std::memcpy(cipher, pIn + k, 16); // in and out may overlap
        DecryptBlock(m_rk, m_nRounds, cipher, plain);
        for (int b = 0; b < 16; ++b)
            pOut[k + b] = static_cast<unsigned char>(plain[b] ^ m_chain[b]);
        // The saved cipher block becomes the next chaining block; pIn may have been overwritten by
        // now.
        std::memcpy(m_chain, cipher, 16);
    }
    return whole;
}

size_t CAESCryptAlgorithm::EncryptFinal(const unsigned char* pIn, unsigned char* pOut, size_t n) {
    n = std::min<size_t>(n, 15);
    unsigned char block[16];
    // Each padding byte holds the padding length: 5 data bytes are followed by 11 bytes of 0x0B.
    // With n = 0 the whole block is 0x10, so there is padding to strip even when the data fill
    // their last block.
    std::memset(block, static_cast<int>(16 - n), 16);
    if (n > 0)
        std::memcpy(block, pIn, n);
    return Encrypt(block, pOut, 16);
}

size_t CAESCryptAlgorithm::DecryptFinal(const unsigned char* pIn, unsigned char* pOut, size_t n,
                                        bool* pBadPadding) {
    if (pBadPadding)
        *pBadPadding = false;
    if (n < 16)
        return 0;
    // All 16 bytes go to pOut, padding included, so it needs room for a full block even if fewer
    // are answered.
    Decrypt(pIn, pOut, 16);
    // Only the last byte is examined: 0x0B answers 5 plain bytes, 0x10 answers none.
    unsigned p = pOut[15];
    if (p == 0 || p > 16) {
        if (pBadPadding)
            *pBadPadding = true;
        return 16;
    }
    return 16 - p;
}

int CAESV3CryptAlgorithm::InitEncryption(CSecurityHandler* pHandler) {
    // 32 bytes are read whatever GetKeyLength says, so the handler's key buffer must hold that
    // many.
    SetEncryptionKey(pHandler->GetFileKey(), 32);
    return 16;
}

int CAESV3CryptAlgorithm::InitDecryption(CSecurityHandler* pHandler) {
    SetDecryptionKey(pHandler->GetFileKey(), 32);
    return 16;
}

// CDecryptFilter

CDecryptFilter::CDecryptFilter(IByteStream* pInner, CCryptAlgorithm* pCipher,
                               BSE::IErrorContext* pErrorContext)
    : BSE::CBufferedDecodeFilter(pInner, pErrorContext) {
    // A separate instance keeps key and chaining state apart from other users of pCipher, which
    // stays the caller's.
    if (pCipher)
        m_pCipher = pCipher->CreateInstance();
}

CDecryptFilter::~CDecryptFilter() {
    delete m_pCipher;
}

bool CDecryptFilter::Init(CSecurityHandler* pHandler) {
    if (m_pCipher == nullptr || pHandler == nullptr)
        return false;
    m_nIVSize = m_pCipher->InitDecryption(pHandler);
    // Room for the block held back plus a full chunk behind it; RC4 decrypts in the output buffer
    // and needs none.
    if (m_nIVSize > 0)
        m_buffer.resize(16 + kChunk);
    return true;
}

std::int64_t CDecryptFilter::GetLength() {
    if (m_nIVSize != 0 || !m_pInner)
        return -1;
    return m_pInner->GetLength();
}

bool CDecryptFilter::IsValid() const {
    return BSE::CBufferedDecodeFilter::IsValid() && m_pCipher != nullptr && m_nIVSize >= 0;
}

// Read may answer fewer bytes than asked for before the end. DecodeAES takes a short count as the
// end of the data, so it must read through this loop.
std::size_t CDecryptFilter::ReadFull(unsigned char* pBuffer, std::size_t n) {
    std::size_t got = 0;
    while (got < n) {
        std::size_t k = m_pInput->Read(pBuffer + got, n - got);
        if (k == 0)
            break;
        got += k;
    }
    return got;
}

void CDecryptFilter::ReportDamage() {
    ReportDecodeError(new BSE::CError(kDamagedData));
}

bool CDecryptFilter::OnReset() {
    if (m_pCipher)
        m_pCipher->Reset();
    // The next 16 bytes read will be taken as the IV again.
    m_bIVRead = false;
    m_bDone = false;
    m_nPending = 0;
    return true;
}

bool CDecryptFilter::DecodeMore() {
    if (m_bDone || !m_pInput || m_pCipher == nullptr || m_nIVSize < 0)
        return false;
    if (m_nIVSize > 0)
        return DecodeAES();
    unsigned char* pOut = ReserveOutput(kChunk);
    // A short read is fine here, because a stream cipher has no blocks to fill; only 0 means the
    // end.
    std::size_t got = m_pInput->Read(pOut, kChunk);
    if (got == 0) {
        m_bDone = true;
        return false;
    }
    m_pCipher->Decrypt(pOut, pOut, got);
    CommitOutput(got);
    return true;
}

bool CDecryptFilter::DecodeAES() {
    unsigned char* buf = m_buffer.data();
    if (!m_bIVRead) {
        std::size_t got = ReadFull(buf, 16);
        if (got < 16) {
            m_bDone = true;
            // A completely empty stream counts as empty data, not as damage.
            if (got > 0)
                ReportDamage();
            return false;
        }
        m_pCipher->SetIV(buf);
        m_bIVRead = true;
        m_nPending = 0;
    }
    for (;;) {
        // buf holds the block held back (m_nPending bytes), then a new chunk.
        std::size_t got = ReadFull(buf + m_nPending, kChunk);
        std::size_t total = m_nPending + got;
        if (got == kChunk) {
            // More may follow: decrypt everything but the last block, which is held back.
            std::size_t n = total - 16;
            unsigned char* pOut = ReserveOutput(n);
            m_pCipher->Decrypt(buf, pOut, n);
            CommitOutput(n);
            std::memmove(buf, buf + n, 16);
            m_nPending = 16;
            return true;
        }
        // The end of the data: the last whole block carries the padding.
        m_bDone = true;
        // With 37 bytes left, 32 are decrypted, the last 16 of them through DecryptFinal, and the
        // 5 extra bytes are dropped and reported. If the data ended exactly on a chunk, the held
        // block is all that is left here.
        std::size_t whole = total / 16 * 16;
        bool bDamaged = whole != total;
        if (whole > 0) {
            unsigned char* pOut = ReserveOutput(whole);
            m_pCipher->Decrypt(buf, pOut, whole - 16);
            bool bBad = false;
            std::size_t last = m_pCipher->DecryptFinal(buf + whole - 16, pOut + whole - 16, 16, &bBad);
            CommitOutput(whole - 16 + last);
            if (bBad)
                bDamaged = true;
        }
        if (bDamaged)
            ReportDamage();
        // True even if the last block was all padding; m_bDone then makes the next call answer
        // false.
        return whole > 0;
    }
}

// CEncryptFilter

CEncryptFilter::CEncryptFilter(IByteStream* pOutput, CCryptAlgorithm* pCipher,
                               BSE::IErrorContext* pErrorContext)
    : BSE::CBufferedEncodeFilter(pOutput, pErrorContext) {
    if (pCipher)
        m_pCipher = pCipher->CreateInstance();
}

CEncryptFilter::~CEncryptFilter() {
    // Closing must come first: the final padding needs the cipher, and once this destructor is
    // over a virtual call no longer reaches this class's OnClose.
    Close();
    delete m_pCipher;
}

bool CEncryptFilter::Init(CSecurityHandler* pHandler) {
    if (m_pCipher == nullptr || pHandler == nullptr)
        return false;
    m_nIVSize = m_pCipher->InitEncryption(pHandler);
    m_work.resize(kChunk);
    return true;
}

bool CEncryptFilter::IsValid() const {
    return BSE::CBufferedEncodeFilter::IsValid() && m_pCipher != nullptr && m_nIVSize >= 0 &&
           !m_bFailed;
}

// Puts the IV out once, before any cipher data, since the decrypting side takes the first 16 bytes
// as IV. With RC4 it does nothing and succeeds.
bool CEncryptFilter::WriteIV() {
    if (m_bIVWritten || m_nIVSize <= 0)
        return true;
    unsigned char iv[16];
    if (!m_pCipher->GenerateIV(iv) || !m_pOutput->WriteAll(iv, 16)) {
        // Nothing here clears this flag: after one failure the filter refuses further writes and
        // its closing step.
        m_bFailed = true;
        return false;
    }
    m_bIVWritten = true;
    return true;
}

// Answers n once all bytes are encrypted or carried, and 0 on failure, even if part of the data
// has already gone out.
std::size_t CEncryptFilter::OnWrite(const unsigned char* pData, std::size_t n) {
    if (n == 0 || m_pCipher == nullptr || m_nIVSize < 0 || m_bFailed)
        return 0;
    if (!WriteIV())
        return 0;
    unsigned char* work = m_work.data();
    if (m_nIVSize == 0) {
        for (std::size_t done = 0; done < n;) {
            std::size_t k = std::min(kChunk, n - done);
            m_pCipher->Encrypt(pData + done, work, k);
            if (!m_pOutput->WriteAll(work, k)) {
                m_bFailed = true;
                return 0;
            }
            done += k;
        }
        return n;
    }
    std::size_t done = 0;
    // Complete the carried partial block first.
    if (m_nCarry > 0) {
        // With 10 bytes carried, a write of 20 uses 6 to complete the block and leaves 14 as the
        // new carry.
        std::size_t k = std::min(16 - m_nCarry, n);
        std::memcpy(m_carry + m_nCarry, pData, k);
        m_nCarry += k;
        done = k;
        if (m_nCarry < 16)
            return n;
        m_pCipher->Encrypt(m_carry, work, 16);
        m_nCarry = 0;
        if (!m_pOutput->WriteAll(work, 16)) {
            m_bFailed = true;
            return 0;
        }
    }
    while (n - done >= 16) {
        // Whole blocks only, at most what m_work holds.
        std::size_t k = std::min(kChunk, (n - done) / 16 * 16);
        m_pCipher->Encrypt(pData + done, work, k);
        if (!m_pOutput->WriteAll(work, k)) {
            m_bFailed = true;
            return 0;
        }
        done += k;
    }
    // Fewer than 16 bytes remain, which leaves EncryptFinal room for at least one padding byte.
    m_nCarry = n - done;
    if (m_nCarry > 0)
        std::memcpy(m_carry, pData + done, m_nCarry);
    return n;
}

bool CEncryptFilter::OnClose() {
    if (m_pCipher == nullptr || m_nIVSize < 0 || m_bFailed)
        return false;
    if (m_nIVSize > 0) {
        // Without any earlier write the IV hasn't gone out yet.
        if (!WriteIV())
            return false;
        unsigned char block[16];
        m_pCipher->EncryptFinal(m_carry, block, m_nCarry);
        m_nCarry = 0;
        if (!m_pOutput->WriteAll(block, 16)) {
            m_bFailed = true;
            return false;
        }
    }
    return BSE::CBufferedEncodeFilter::OnClose();
}

} // namespace PDF
