// Signature algorithms: the digest and signature algorithm tables, RSASSA-PSS encoding and
// verification (RFC 8017) with MGF1, and the ECDSA signature value in raw (r||s) and DER form.
#pragma once

#include <cstddef>
#include <vector>

#include "signature/asn1/hash.h"
#include "signature/asn1/values.h"

namespace SIG {

// The RSA PKCS#1 v1.5 and ECDSA signature algorithms of a digest and back (dotted OID texts,
// compared exactly); null outside the tables.
const char* GetRSASignatureAlgorithm(const char* szDigestOID);
const char* GetDigestOfRSASignatureAlgorithm(const char* szSignatureOID);
const char* GetECDSASignatureAlgorithm(const char* szDigestOID);
const char* GetDigestOfECDSASignatureAlgorithm(const char* szSignatureOID);
bool IsECDSASignatureAlgorithm(const char* szSignatureOID);

// EMSA-PSS-ENCODE: writes ceil(emBits / 8) bytes; the salt comes from the cryptographic random
// source. False when the encoded message cannot hold hash and salt, or no random bytes are had.
using PFN_EncodePSS = bool (*)(unsigned char* pEncoded, const unsigned char* pHash, std::size_t nHashLength,
                               int emBits, std::size_t nSaltLength);
// EMSA-PSS-VERIFY of an encoded message of nEncodedLength bytes.
using PFN_VerifyPSS = bool (*)(const unsigned char* pHash, std::size_t nHashLength, const unsigned char* pEncoded,
                               std::size_t nEncodedLength, int emBits, std::size_t nSaltLength);

template <class THash> bool MGF1(unsigned char* pMask, std::size_t nHashLength, const unsigned char* pSeed,
                                 std::size_t nSeedLength, std::size_t nMaskLength);
template <class THash> bool EncodePSS(unsigned char* pEncoded, const unsigned char* pHash, std::size_t nHashLength,
                                      int emBits, std::size_t nSaltLength);
template <class THash> bool VerifyPSS(const unsigned char* pHash, std::size_t nHashLength,
                                      const unsigned char* pEncoded, std::size_t nEncodedLength, int emBits,
                                      std::size_t nSaltLength);

// The encoder and verifier of SHA-1, SHA-256, SHA-384 or SHA-512; null for other digests.
PFN_EncodePSS GetPSSEncoder(const char* szDigestOID);
PFN_VerifyPSS GetPSSVerifier(const char* szDigestOID);

// The bit length of the RSA modulus in a SubjectPublicKeyInfo; 0 when it cannot be read.
// (Callers use emBits = modulus bits - 1.)
int GetRSAModulusBits(const CDataValue* pSubjectPublicKeyInfo);

// An INTEGER (tag 2, held as content bytes) of an unsigned big-endian number: the minimal DER
// content, at least one byte. The value is a new reference.
CDataValue* MakeUnsignedInteger(const unsigned char* pBytes, std::size_t nSize);
// The content size without leading zero bytes (0 for an empty or all-zero content).
std::size_t GetSignificantLength(const CDataValue* pInteger);
// Writes the INTEGER's content right-aligned into nWidth bytes (zeros before it), or only its
// last nWidth bytes when it is longer.
void WriteFixedWidth(unsigned char* pDest, std::size_t nWidth, const CDataValue* pInteger);

// The DER ECDSA-Sig-Value of a raw signature r||s, as a new OCTET STRING value (new reference).
COctetStringValue* EncodeECDSASignature(const unsigned char* pRaw, std::size_t nSize);
// The raw r||s of the DER ECDSA-Sig-Value held as the value's content, nWidth bytes (0: twice
// the longer significant length of r and s). False when the content does not decode.
bool DecodeECDSASignature(std::vector<unsigned char>& raw, std::size_t nWidth, const CDataValue* pValue);

} // namespace SIG
