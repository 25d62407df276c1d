// The hash interface of the signature layer and its implementation over the base hashes.
#pragma once

#include <cstddef>

#include "base/hash.h"
#include "base/object.h"
#include "signature/asn1/values.h"

namespace SIG {

// The dotted OID texts of the digest algorithms.
extern const char g_szOID_OIWSEC_sha1[];   // "1.3.14.3.2.26"
extern const char g_szOID_OIWSEC_sha256[]; // "2.16.840.1.101.3.4.2.1"
extern const char g_szOID_OIWSEC_sha384[]; // "2.16.840.1.101.3.4.2.2"
extern const char g_szOID_OIWSEC_sha512[]; // "2.16.840.1.101.3.4.2.3"
extern const char g_szOID_RSA_MD5[];       // "1.2.840.113549.2.5"

// A hash of the signature layer: fed with Update, finished once.
class CHash : public BSE::CObject {
public:
    CHash() = default;
    bool IsValid() const override { return true; }

    // Feeds bytes; false when the hash cannot take them.
    virtual bool Update(const void* data, std::size_t size) = 0;
    // The digest algorithm's dotted OID text, or null.
    virtual const char* GetAlgorithm() const = 0;
    // Finishes the hash: the digest as a new OCTET STRING value (a reference the caller
    // takes over), or null.
    virtual COctetStringValue* Finish() = 0;

    // The digest (a new reference): the first call finishes the hash and keeps the result,
    // later calls return the kept value.
    CDataValuePtr GetValue();

protected:
    ~CHash() override = default;
    // For hashes whose digest arrived from elsewhere: the value GetValue returns.
    void SetValue(CDataValue* value) { m_pValue = value; }

private:
    CDataValuePtr m_pValue;
};

using CHashPtr = BSE::CObjectPtr<CHash>;

// CHash over a base hash class.
template <class THash, int nDigestSize, const char* szOID> class CBSEHashImpl : public CHash {
public:
    bool Update(const void* data, std::size_t size) override {
        if (size)
            m_hash.Update(data, size);
        return true;
    }
    const char* GetAlgorithm() const override { return szOID; }
    COctetStringValue* Finish() override {
        unsigned char digest[nDigestSize];
        m_hash.Final(digest);
        auto* value = new COctetStringValue(digest, nDigestSize);
        value->AddRef();
        return value;
    }

private:
    THash m_hash;
};

using CSHA1Hash = CBSEHashImpl<BSE::CHashSHA1, 20, g_szOID_OIWSEC_sha1>;
using CSHA256Hash = CBSEHashImpl<BSE::CHashSHA256, 32, g_szOID_OIWSEC_sha256>;
using CSHA384Hash = CBSEHashImpl<BSE::CHashSHA384, 48, g_szOID_OIWSEC_sha384>;
using CSHA512Hash = CBSEHashImpl<BSE::CHashSHA512, 64, g_szOID_OIWSEC_sha512>;
using CMD5Hash = CBSEHashImpl<BSE::CHashMD5, 16, g_szOID_RSA_MD5>;

// A new hash object (count 0: put it into a CHashPtr) of the digest algorithm named by its dotted OID text (SHA-1, SHA-256,
// SHA-384, SHA-512, MD5), or null for any other.
CHash* CreateBSEHash(const char* szDigestOID);

} // namespace SIG
