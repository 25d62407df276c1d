/*
 * Maps digest OIDs to signature algorithm OIDs and PSS functions, builds and checks PSS encoded
 * messages, and converts ECDSA signatures between raw and DER form. One static table drives the
 * lookups in both directions and also hands out the PSS encoder and verifier as function pointers.
 * EncodePSS and VerifyPSS mirror each other: both hash the message digest with the salt through
 * HashPrime and derive the mask for the data block from that hash with MGF1. The integer helpers
 * at the end serve the ECDSA conversions, which split a signature into two halves of equal width.
 * No function here keeps state between calls.
 */
#include "signature/certificates/algorithms.h"

#include <cstring>

#include "base/library.h"
#include "signature/asn1/encoder.h"
#include "signature/asn1/message.h"

namespace SIG {

namespace {

// One digest with everything derived from it. A null member means that the digest has no such
// algorithm here, and callers of the lookups receive that null unchanged.
struct SAlgorithmRow {
    const char* szDigest;
    const char* szRSA;
    const char* szECDSA;
    PFN_EncodePSS pfEncode;
    PFN_VerifyPSS pfVerify;
};

// The digest, RSA and ECDSA OIDs are each unique among the rows, so the reverse lookups have one
// possible answer. The last three rows serve RSA PKCS#1 v1.5 only: their ECDSA and PSS entries are
// null.
const SAlgorithmRow kAlgorithms[] = {
    {g_szOID_OIWSEC_sha256, "1.2.840.113549.1.1.11", "1.2.840.10045.4.3.2", EncodePSS<BSE::CHashSHA256>,
     VerifyPSS<BSE::CHashSHA256>},
    {g_szOID_OIWSEC_sha1, "1.2.840.113549.1.1.5", "1.2.840.10045.4.1", EncodePSS<BSE::CHashSHA1>,
     VerifyPSS<BSE::CHashSHA1>},
    {g_szOID_OIWSEC_sha384, "1.2.840.113549.1.1.12", "1.2.840.10045.4.3.3", EncodePSS<BSE::CHashSHA384>,
     VerifyPSS<BSE::CHashSHA384>},
    {g_szOID_OIWSEC_sha512, "1.2.840.113549.1.1.13", "1.2.840.10045.4.3.4", EncodePSS<BSE::CHashSHA512>,
     VerifyPSS<BSE::CHashSHA512>},
    {"1.3.36.3.2.1", "1.3.36.3.3.1.2", nullptr, nullptr, nullptr},
    {"1.3.36.3.2.3", "1.3.36.3.3.1.4", nullptr, nullptr, nullptr},
    {g_szOID_RSA_MD5, "1.2.840.113549.1.1.4", nullptr, nullptr, nullptr},
};

// Null never matches, not even another null. That lets the reverse ECDSA lookup run over rows with
// a null szECDSA, and makes a null argument come out as "not found".
bool Same(const char* a, const char* b) { return a && b && std::strcmp(a, b) == 0; }

const SAlgorithmRow* FindDigest(const char* szDigest) {
    for (const auto& row : kAlgorithms)
        if (Same(row.szDigest, szDigest))
            return &row;
    return nullptr;
}

} // namespace

// Null has one meaning for the caller, whether the digest is absent from the table or its row
// lacks the algorithm.
const char* GetRSASignatureAlgorithm(const char* szDigestOID) {
    const SAlgorithmRow* row = FindDigest(szDigestOID);
    return row ? row->szRSA : nullptr;
}

const char* GetDigestOfRSASignatureAlgorithm(const char* szSignatureOID) {
    for (const auto& row : kAlgorithms)
        if (Same(row.szRSA, szSignatureOID))
            return row.szDigest;
    return nullptr;
}

const char* GetECDSASignatureAlgorithm(const char* szDigestOID) {
    const SAlgorithmRow* row = FindDigest(szDigestOID);
    return row ? row->szECDSA : nullptr;
}

const char* GetDigestOfECDSASignatureAlgorithm(const char* szSignatureOID) {
    for (const auto& row : kAlgorithms)
        if (Same(row.szECDSA, szSignatureOID))
            return row.szDigest;
    return nullptr;
}

// Recognises only the ECDSA OIDs in the table, so an ECDSA algorithm with a digest not listed
// there gives false.
bool IsECDSASignatureAlgorithm(const char* szSignatureOID) {
    return GetDigestOfECDSASignatureAlgorithm(szSignatureOID) != nullptr;
}

// The returned function still checks that the hash length fits its digest, so the digest OID used
// here and the hash passed later must belong together.
PFN_EncodePSS GetPSSEncoder(const char* szDigestOID) {
    const SAlgorithmRow* row = FindDigest(szDigestOID);
    return row ? row->pfEncode : nullptr;
}

PFN_VerifyPSS GetPSSVerifier(const char* szDigestOID) {
    const SAlgorithmRow* row = FindDigest(szDigestOID);
    return row ? row->pfVerify : nullptr;
}

// MGF1 and PSS

template <class THash> bool MGF1(unsigned char* pMask, std::size_t nHashLength, const unsigned char* pSeed,
                                 std::size_t nSeedLength, std::size_t nMaskLength) {
    // Each round hashes the seed followed by a four-byte big-endian counter and appends the digest
    // to the mask. nHashLength must be the digest size of THash, because it decides how much of
    // each digest is used.
    THash hash;
    unsigned char digest[BSE::CHashFunction::eMaxDigestSize];
    std::size_t done = 0;
    for (std::uint32_t counter = 0; done < nMaskLength; ++counter) {
        unsigned char c[4] = {static_cast<unsigned char>(counter >> 24), static_cast<unsigned char>(counter >> 16),
                              static_cast<unsigned char>(counter >> 8), static_cast<unsigned char>(counter)};
        // The hash object is reused, so every block has to start from a fresh state.
        hash.Init();
        hash.Update(pSeed, nSeedLength);
        hash.Update(c, 4);
        hash.Final(digest);
        // The last block is cut to what is still missing. A 223-byte mask with SHA-256 takes six
        // full blocks (192 bytes) and 31 bytes of the seventh.
        std::size_t n = nMaskLength - done < nHashLength ? nMaskLength - done : nHashLength;
        std::memcpy(pMask + done, digest, n);
        done += n;
    }
    return true;
}

namespace {

// H = Hash(8 zero bytes || mHash || salt).
template <class THash> void HashPrime(unsigned char* pOut, const unsigned char* pHash, std::size_t nHashLength,
                                      const unsigned char* pSalt, std::size_t nSaltLength) {
    // The eight zero bytes are a fixed part of the PSS hash input. Encoder and verifier share this
    // function so that both hash exactly the same sequence.
    static const unsigned char kZeros[8] = {};
    THash hash;
    hash.Update(kZeros, 8);
    hash.Update(pHash, nHashLength);
    if (nSaltLength)
        hash.Update(pSalt, nSaltLength);
    hash.Final(pOut);
}

} // namespace

template <class THash> bool EncodePSS(unsigned char* pEncoded, const unsigned char* pHash, std::size_t nHashLength,
                                      int emBits, std::size_t nSaltLength) {
    // pHash is the finished digest of the message, not the message itself, and its length must be
    // that of THash.
    if (!pEncoded || !pHash || emBits <= 0 || nHashLength != static_cast<std::size_t>(THash::eDigestSize))
        return false;
    // Rounded up to whole bytes: emBits 2047, from a 2048-bit modulus, gives 256.
    std::size_t emLen = (static_cast<std::size_t>(emBits) + 7) / 8;
    // The two extra bytes are the 0x01 separator and the 0xBC trailer. This bound also keeps the
    // separator index below from dropping under zero: at the minimum length it is exactly 0.
    if (emLen < nHashLength + nSaltLength + 2)
        return false;
    std::vector<unsigned char> salt(nSaltLength);
    if (nSaltLength && !BSE::CLibrary::GetInstance()->GetRandomBytes(salt.data(), nSaltLength))
        return false;
    unsigned char h[BSE::CHashFunction::eMaxDigestSize];
    HashPrime<THash>(h, pHash, nHashLength, salt.data(), nSaltLength);
    // With emLen 256, SHA-256 and a 32-byte salt, dbLen is 223: the separator goes to index 190,
    // the salt to 191-222, the hash to 223-254 and the trailer to 255.
    std::size_t dbLen = emLen - nHashLength - 1;
    // DB = PS || 0x01 || salt, masked in place.
    std::memset(pEncoded, 0, dbLen);
    pEncoded[dbLen - nSaltLength - 1] = 0x01;
    if (nSaltLength)
        std::memcpy(pEncoded + dbLen - nSaltLength, salt.data(), nSaltLength);
    std::vector<unsigned char> mask(dbLen);
    MGF1<THash>(mask.data(), nHashLength, h, nHashLength, dbLen);
    for (std::size_t i = 0; i < dbLen; ++i)
        pEncoded[i] ^= mask[i];
    // The unused top bits, 0 to 7 of them, are cleared after masking, since the mask may have set
    // them. This keeps the encoded number below 2^emBits, and so below the modulus when emBits is
    // one less than its bit length.
    int clear = static_cast<int>(8 * emLen) - emBits;
    if (clear > 0)
        pEncoded[0] &= static_cast<unsigned char>(0xFF >> clear);
    std::memcpy(pEncoded + dbLen, h, nHashLength);
    pEncoded[emLen - 1] = 0xBC;
    return true;
}

template <class THash> bool VerifyPSS(const unsigned char* pHash, std::size_t nHashLength,
                                      const unsigned char* pEncoded, std::size_t nEncodedLength, int emBits,
                                      std::size_t nSaltLength) {
    if (!pHash || !pEncoded || emBits <= 0 || nHashLength != static_cast<std::size_t>(THash::eDigestSize))
        return false;
    std::size_t emLen = (static_cast<std::size_t>(emBits) + 7) / 8;
    if (emLen < nHashLength + nSaltLength + 2)
        return false;
    // n is the number of unused top bits. Requiring 0 to 7 forces nEncodedLength to equal emLen,
    // which keeps the later reads in bounds. An empty input makes n negative, so the trailer byte
    // is not read.
    long long n = 8 * static_cast<long long>(nEncodedLength) - emBits;
    if (n < 0 || n > 7 || pEncoded[nEncodedLength - 1] != 0xBC)
        return false;
    std::size_t dbLen = emLen - nHashLength - 1;
    const unsigned char* h = pEncoded + dbLen;
    // The unused top bits must arrive as zero. For n = 1 the tested mask is 0x80.
    if (n > 0 && (pEncoded[0] & static_cast<unsigned char>(0xFF << (8 - n))))
        return false;
    std::vector<unsigned char> db(dbLen);
    MGF1<THash>(db.data(), nHashLength, h, nHashLength, dbLen);
    for (std::size_t i = 0; i < dbLen; ++i)
        db[i] ^= pEncoded[i];
    // The encoder cleared these bits after masking, so the XOR leaves raw mask bits here. They
    // must go before the padding is tested for zero.
    if (n > 0)
        db[0] &= static_cast<unsigned char>(0xFF >> n);
    // The padding length follows from the expected salt length, 190 in the 2048-bit SHA-256
    // example. A signature made with another salt length therefore fails at the zero run or at the
    // separator.
    std::size_t psLen = emLen - nHashLength - nSaltLength - 2;
    for (std::size_t i = 0; i < psLen; ++i)
        if (db[i])
            return false;
    if (db[psLen] != 0x01)
        return false;
    unsigned char h2[BSE::CHashFunction::eMaxDigestSize];
    // The salt is the tail of the unmasked block. Hashing it again with the caller's digest must
    // reproduce the hash stored in the message.
    HashPrime<THash>(h2, pHash, nHashLength, db.data() + dbLen - nSaltLength, nSaltLength);
    return std::memcmp(h, h2, nHashLength) == 0;
}

// The template bodies are in this source file, so other translation units link against these
// explicit instances. A further PSS digest needs an instance here as well as its table row.
#define SIG_PSS_INSTANCES(H)                                                                                     \
    template bool MGF1<H>(unsigned char*, std::size_t, const unsigned char*, std::size_t, std::size_t);        \
    template bool EncodePSS<H>(unsigned char*, const unsigned char*, std::size_t, int, std::size_t);           \
    template bool VerifyPSS<H>(const unsigned char*, std::size_t, const unsigned char*, std::size_t, int,      \
                               std::size_t);
SIG_PSS_INSTANCES(BSE::CHashSHA1)
SIG_PSS_INSTANCES(BSE::CHashSHA256)
SIG_PSS_INSTANCES(BSE::CHashSHA384)
SIG_PSS_INSTANCES(BSE::CHashSHA512)
#undef SIG_PSS_INSTANCES

// RSA modulus

int GetRSAModulusBits(const CDataValue* pSubjectPublicKeyInfo) {
    if (!pSubjectPublicKeyInfo)
        return 0;
    // Element 1 is the BIT STRING (tag 3) whose content is itself DER: the RSA key sequence, with
    // the modulus as its first element.
    const CDataValue* bits = pSubjectPublicKeyInfo->GetAt(1);
    if (!bits || bits->GetTag() != 3 || !bits->GetData())
        return 0;
    CMessage message(bits->GetData(), bits->GetSize());
    CDataValuePtr key;
    key.Attach(DecodeMessage(message));
    const CDataValue* modulus = key ? key->GetAt(0) : nullptr;
    if (!modulus || !modulus->GetData())
        return 0;
    const unsigned char* p = modulus->GetData();
    std::uint64_t size = modulus->GetSize();
    std::uint64_t i = 0;
    // A DER INTEGER carries a leading zero byte when its top bit is set; it must not count towards
    // the length.
    while (i < size && p[i] == 0)
        ++i;
    if (i == size)
        return 0;
    // Starts from whole bytes and takes off the leading zero bits of the first one. 256 bytes
    // starting with 0x80 give 2048, starting with 0x01 they give 2041. The loop ends because p[i]
    // is not zero.
    int bitsCount = static_cast<int>(8 * (size - i));
    for (unsigned char b = p[i]; !(b & 0x80); b = static_cast<unsigned char>(b << 1))
        --bitsCount;
    return bitsCount;
}

// Integers and ECDSA values

CDataValue* MakeUnsignedInteger(const unsigned char* pBytes, std::size_t nSize) {
    unsigned char zero = 0;
    // Null or empty input becomes the number zero, a single 0x00 byte.
    if (!pBytes || nSize == 0) {
        pBytes = &zero;
        nSize = 1;
    }
    // A leading zero is dropped only while the next byte keeps the number positive: 00 00 85
    // becomes 00 85, and 00 05 becomes 05.
    while (nSize > 1 && pBytes[0] == 0 && !(pBytes[1] & 0x80)) {
        ++pBytes;
        --nSize;
    }
    CDataValue* value;
    // A set top bit would read as a negative INTEGER, so a zero byte goes in front: 85 becomes 00
    // 85.
    if (pBytes[0] & 0x80) {
        std::vector<unsigned char> content(nSize + 1, 0);
        std::memcpy(content.data() + 1, pBytes, nSize);
        value = new CStringValue(2, content.data(), content.size());
    } else {
        value = new CStringValue(2, pBytes, nSize);
    }
    // The caller owns this reference and takes it over with Attach, without adding another.
    value->AddRef();
    return value;
}

std::size_t GetSignificantLength(const CDataValue* pInteger) {
    if (!pInteger || !pInteger->GetData())
        return 0;
    const unsigned char* p = pInteger->GetData();
    std::size_t size = static_cast<std::size_t>(pInteger->GetSize());
    std::size_t i = 0;
    while (i < size && p[i] == 0)
        ++i;
    return size - i;
}

void WriteFixedWidth(unsigned char* pDest, std::size_t nWidth, const CDataValue* pInteger) {
    std::memset(pDest, 0, nWidth);
    if (!pInteger || !pInteger->GetData())
        return;
    const unsigned char* p = pInteger->GetData();
    std::size_t size = static_cast<std::size_t>(pInteger->GetSize());
    // Cutting from the front removes the DER sign byte: 00 85 written into one byte gives 85.
    if (size >= nWidth)
        std::memcpy(pDest, p + size - nWidth, nWidth);
    else
        std::memcpy(pDest + nWidth - size, p, size);
}

COctetStringValue* EncodeECDSASignature(const unsigned char* pRaw, std::size_t nSize) {
    // The input is r and s at equal width. With an odd size the last byte is not used.
    std::size_t half = nSize / 2;
    BSE::CObjectPtr<CSequence> sequence = new CSequence();
    CDataValuePtr r, s;
    r.Attach(MakeUnsignedInteger(pRaw, half));
    s.Attach(MakeUnsignedInteger(pRaw ? pRaw + half : nullptr, half));
    sequence->Add(r);
    sequence->Add(s);
    CMessage message;
    COctetStringValue* value;
    if (EncodeMessage(message, sequence))
        value = new COctetStringValue(message.GetData(), message.GetLength());
    else
        value = new COctetStringValue(nullptr, 0);
    value->AddRef();
    return value;
}

bool DecodeECDSASignature(std::vector<unsigned char>& raw, std::size_t nWidth, const CDataValue* pValue) {
    if (!pValue || !pValue->GetData())
        return false;
    CMessage message(pValue->GetData(), pValue->GetSize());
    CDataValuePtr sequence;
    sequence.Attach(DecodeMessage(message));
    const CDataValue* r = sequence ? sequence->GetAt(0) : nullptr;
    const CDataValue* s = sequence ? sequence->GetAt(1) : nullptr;
    if (!r || !s || r->GetTag() != 2 || s->GetTag() != 2)
        return false;
    // nWidth covers both halves. If r has 31 significant bytes and s has 32, the result is 64
    // bytes and r gets one leading zero.
    if (nWidth == 0) {
        std::size_t lr = GetSignificantLength(r), ls = GetSignificantLength(s);
        nWidth = 2 * (lr > ls ? lr : ls);
    }
    raw.assign(nWidth, 0);
    std::size_t half = nWidth / 2;
    WriteFixedWidth(raw.data(), half, r);
    WriteFixedWidth(raw.data() + half, half, s);
    return true;
}

} // namespace SIG
