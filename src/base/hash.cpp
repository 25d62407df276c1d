/*
 * Turns bytes that arrive in pieces of any size into a digest. Callers go through Init, any number
 * of Update calls and Final; Final pads and uses up the running state, so Init has to come before
 * more data. The MD5 class keeps four chaining words, a byte count and one partial block, and runs
 * its own block function. The OpenSSL class keeps a raw byte array, and m_kind decides which
 * context type and which library functions work on it.
 */
#include "base/hash.h"

// The digest functions of the SHA family, which OpenSSL 3 declares deprecated in favour of its
// provider interface; that interface loads the library's configuration files and providers
// (2 MiB and milliseconds a run), which a run that digests only to key caches does not need.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/sha.h>

#include <algorithm>
#include <cstring>

#include "base/error.h"

namespace BSE {

// Beginning with Init drops any digest in progress on this object. A length of 0 with a non-null
// pointer is valid: Update adds nothing and Final gives the digest of the empty message.
bool CHashFunction::Compute(const void* data, size_t length, unsigned char* digest) {
    if (data == nullptr || digest == nullptr)
        return false;
    Init();
    Update(data, length);
    Final(digest);
    return true;
}

// ---------------------------------------------------------------------------------------------
// MD5

namespace {

// n must lie between 1 and 31, because shifting a 32-bit value by 32 is undefined; the amounts in
// kShift run from 4 to 23.
inline uint32_t RotateLeft(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

inline uint32_t LoadLE32(const unsigned char* p) {
    // Each byte is widened to uint32_t before the shift, since a plain promotion to int would move
    // a high bit into the sign. The bytes 01 02 03 04 give 0x04030201 on a host of either byte
    // order.
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

inline void StoreLE32(unsigned char* p, uint32_t v) {
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
    p[2] = static_cast<unsigned char>(v >> 16);
    p[3] = static_cast<unsigned char>(v >> 24);
}

// Per-step additive constants: floor(abs(sin(i + 1)) * 2^32).
constexpr uint32_t kT[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};

// The row is the round and the column the step modulo 4: step 17 is in round 1, column 1, and
// rotates by 9.
constexpr int kShift[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};

} // namespace

void CHashMD5::Init() {
    m_state[0] = 0x67452301;
    m_state[1] = 0xefcdab89;
    m_state[2] = 0x98badcfe;
    m_state[3] = 0x10325476;
    m_nBytes = 0;
    std::memset(m_buffer, 0, sizeof m_buffer);
}

void CHashMD5::Transform(const unsigned char block[64]) {
    uint32_t x[16];
    for (int i = 0; i < 16; ++i)
        x[i] = LoadLE32(block + 4 * i);
    // The rounds work on copies because the state from before the block is added back at the end.
    uint32_t a = m_state[0], b = m_state[1], c = m_state[2], d = m_state[3];
    for (int i = 0; i < 64; ++i) {
        const int round = i / 16;
        uint32_t fn;
        int k;
        switch (round) {
        case 0:
            fn = (b & c) | (~b & d);
            k = i;
            break;
        case 1:
            fn = (b & d) | (c & ~d);
            // Each round reads all 16 words once in its own order: steps 16, 17, 18 take words 1,
            // 6, 11, steps 32, 33 take 5, 8, and steps 48, 49 take 0, 7.
            k = (5 * i + 1) % 16;
            break;
        case 2:
            fn = b ^ c ^ d;
            k = (3 * i + 5) % 16;
            break;
        default:
            fn = c ^ (b | ~d);
            k = (7 * i) % 16;
            break;
        }
        // The four words move one place per step. The old d is held back because it becomes a only
        // after a has been used in the sum for b.
        const uint32_t t = d;
        d = c;
        c = b;
        b = b + RotateLeft(a + fn + kT[i] + x[k], kShift[round][i % 4]);
        a = t;
    }
    m_state[0] += a;
    m_state[1] += b;
    m_state[2] += c;
    m_state[3] += d;
}

void CHashMD5::Update(const void* data, size_t length) {
    if (data == nullptr || length == 0)
        return;
    const unsigned char* p = static_cast<const unsigned char*>(data);
    // The fill of m_buffer is not stored but follows from the byte count, so it must be read
    // before the count grows.
    size_t used = static_cast<size_t>(m_nBytes % 64);
    m_nBytes += length;
    // Completes a partial block first. With 60 bytes held and 100 arriving, 4 fill the buffer, 64
    // are then digested straight from the input and the last 32 are kept.
    if (used != 0) {
        const size_t take = std::min<size_t>(64 - used, length);
        std::memcpy(m_buffer + used, p, take);
        p += take;
        length -= take;
        used += take;
        if (used < 64)
            return;
        Transform(m_buffer);
    }
    while (length >= 64) {
        Transform(p);
        p += 64;
        length -= 64;
    }
    // The buffer holds nothing pending here, so the remainder of fewer than 64 bytes goes to its
    // start.
    if (length != 0)
        std::memcpy(m_buffer, p, length);
}

void CHashMD5::Final(unsigned char* digest) {
    // Taken from the message length alone, as padding must not count. The product wraps modulo
    // 2^64, which is the length MD5 defines.
    const uint64_t bits = m_nBytes * 8;
    size_t used = static_cast<size_t>(m_nBytes % 64);
    // There is room for this byte, because Update never leaves a full block behind and used is at
    // most 63.
    m_buffer[used++] = 0x80;
    // The last 8 bytes of the final block hold the length. A 55-byte message just fits in one
    // block; with 56 bytes used becomes 57, so this block is zero-filled and digested and the
    // length goes into a second one.
    if (used > 56) {
        std::memset(m_buffer + used, 0, 64 - used);
        Transform(m_buffer);
        used = 0;
    }
    std::memset(m_buffer + used, 0, 56 - used);
    StoreLE32(m_buffer + 56, static_cast<uint32_t>(bits));
    StoreLE32(m_buffer + 60, static_cast<uint32_t>(bits >> 32));
    Transform(m_buffer);
    if (digest != nullptr) {
        for (int i = 0; i < 4; ++i)
            StoreLE32(digest + 4 * i, m_state[i]);
    }
}

// ---------------------------------------------------------------------------------------------
// OpenSSL digests

static_assert(sizeof(SHA512_CTX) <= 256 && sizeof(SHA256_CTX) <= 256 && sizeof(SHA_CTX) <= 256);

// Init reads m_kind, which is already set when the body runs. The call resolves to this class's
// own Init, as derived constructors have not run yet.
CHashOpenSSL::CHashOpenSSL(EKind kind, int digestSize) : m_kind(kind), m_nDigestSize(digestSize), m_state{} {
    Init();
}

CHashOpenSSL::~CHashOpenSSL() { std::memset(m_state, 0, sizeof m_state); }

void CHashOpenSSL::Init() {
    switch (m_kind) {
    case EKind::kSHA1:
        SHA1_Init(reinterpret_cast<SHA_CTX*>(m_state));
        break;
    case EKind::kSHA256:
        SHA256_Init(reinterpret_cast<SHA256_CTX*>(m_state));
        break;
    case EKind::kSHA384:
        // SHA-384 uses the SHA-512 context and differs in its starting values and output length,
        // so Init, Update and Final must agree on the kind.
        SHA384_Init(reinterpret_cast<SHA512_CTX*>(m_state));
        break;
    case EKind::kSHA512:
        SHA512_Init(reinterpret_cast<SHA512_CTX*>(m_state));
        break;
    }
}

void CHashOpenSSL::Update(const void* data, size_t length) {
    if (data == nullptr || length == 0)
        return;
    switch (m_kind) {
    case EKind::kSHA1:
        SHA1_Update(reinterpret_cast<SHA_CTX*>(m_state), data, length);
        break;
    case EKind::kSHA256:
        SHA256_Update(reinterpret_cast<SHA256_CTX*>(m_state), data, length);
        break;
    case EKind::kSHA384:
        SHA384_Update(reinterpret_cast<SHA512_CTX*>(m_state), data, length);
        break;
    case EKind::kSHA512:
        SHA512_Update(reinterpret_cast<SHA512_CTX*>(m_state), data, length);
        break;
    }
}

void CHashOpenSSL::Final(unsigned char* digest) {
    // Sized for the longest digest of the four kinds, so the library can finish the context even
    // when the caller passes null.
    unsigned char out[SHA512_DIGEST_LENGTH];
    switch (m_kind) {
    case EKind::kSHA1:
        SHA1_Final(out, reinterpret_cast<SHA_CTX*>(m_state));
        break;
    case EKind::kSHA256:
        SHA256_Final(out, reinterpret_cast<SHA256_CTX*>(m_state));
        break;
    case EKind::kSHA384:
        SHA384_Final(out, reinterpret_cast<SHA512_CTX*>(m_state));
        break;
    case EKind::kSHA512:
        SHA512_Final(out, reinterpret_cast<SHA512_CTX*>(m_state));
        break;
    }
    if (digest != nullptr)
        std::memcpy(digest, out, static_cast<size_t>(m_nDigestSize));
}

// eDigestSize is the enumerator of the class being built, so the size copied out by Final matches
// the kind beside it.
CHashSHA1::CHashSHA1() : CHashOpenSSL(EKind::kSHA1, eDigestSize) {}
CHashSHA256::CHashSHA256() : CHashOpenSSL(EKind::kSHA256, eDigestSize) {}
CHashSHA384::CHashSHA384() : CHashOpenSSL(EKind::kSHA384, eDigestSize) {}
CHashSHA512::CHashSHA512() : CHashOpenSSL(EKind::kSHA512, eDigestSize) {}

} // namespace BSE
