// A software signature session over an OpenSSL private key (tests only): hashes of the base
// library (recording what they are fed), ECDSA and RSA signing of a hash, and verification.
#pragma once

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <cstdio>
#include <string>
#include <vector>

#include "signature/asn1/hash.h"
#include "signature/session/session.h"

namespace sessiontest {

using Bytes = std::vector<unsigned char>;

// A hash that keeps a copy of every byte it is fed.
class CRecordingHash : public SIG::CHash {
public:
    // The inner hash is held through a reference-counted pointer, but the record stays a plain
    // pointer to someone else's buffer, which has to outlive this hash.
    explicit CRecordingHash(SIG::CHash* pInner, Bytes* pRecord) : m_pInner(pInner), m_pRecord(pRecord) {}
    bool Update(const void* data, std::size_t size) override {
        // Without a record the bytes just pass through. With one they are stored before the inner
        // hash sees them, so they stay recorded even when its Update returns false.
        if (m_pRecord != nullptr)
            m_pRecord->insert(m_pRecord->end(), static_cast<const unsigned char*>(data),
                              static_cast<const unsigned char*>(data) + size);
        return m_pInner->Update(data, size);
    }
    const char* GetAlgorithm() const override { return m_pInner->GetAlgorithm(); }
    // The inner hash's value is copied into a new object, and a reference is added because it
    // leaves as a raw pointer while p lets go of its own value on return.
    SIG::COctetStringValue* Finish() override {
        SIG::CDataValuePtr p = m_pInner->GetValue();
        auto* copy = new SIG::COctetStringValue(p->GetData(), p->GetSize());
        copy->AddRef();
        return copy;
    }

private:
    SIG::CHashPtr m_pInner;
    Bytes* m_pRecord;
};

// Owns the OpenSSL key it is given and frees it in a protected destructor, so outside code can
// neither put a key on the stack nor delete one directly.
class CSoftwareKey : public SIG::CKey {
public:
    explicit CSoftwareKey(EVP_PKEY* pKey) : m_pKey(pKey) {}
    bool IsValid() const override { return m_pKey != nullptr; }
    // An EC key answers id-ecPublicKey; every other kind falls to rsaEncryption, so a further key
    // type would need its own branch.
    SIG::CDataValuePtr GetAlgorithm() override {
        return new SIG::CObjectIdentifier(EVP_PKEY_base_id(m_pKey) == EVP_PKEY_EC ? "1.2.840.10045.2.1"
                                                                                   : "1.2.840.113549.1.1.1");
    }
    EVP_PKEY* Get() const { return m_pKey; }

protected:
    ~CSoftwareKey() override { EVP_PKEY_free(m_pKey); }

private:
    EVP_PKEY* m_pKey;
};

class CSoftwareSession : public SIG::CSession {
public:
    explicit CSoftwareSession(SIG::CSessionProperties* pProperties, const std::string& keyPath = std::string())
        : SIG::CSession(pProperties), m_keyPath(keyPath) {}
    bool IsValid() const override { return true; }

    // Grows across all hashes of the session in the order they are fed; nothing here clears it
    // between signatures.
    Bytes m_hashed; // every byte fed to the hashes this session made

    SIG::CCertificateStorePtr GetCertificateStore(const char*, bool, SIG::CSessionProperties*) override {
        return nullptr;
    }
    SIG::CHash* CreateHash(const char* szDigestOID) override {
        SIG::CHash* pInner = SIG::CreateBSEHash(szDigestOID);
        // The hash gets the address of m_hashed, so it must not be fed after the session is gone.
        // A digest the base library does not provide gives null.
        return pInner != nullptr ? new CRecordingHash(pInner, &m_hashed) : nullptr;
    }
    // The certificate is ignored: each call reads the PEM file again and returns a new key object,
    // or null when the file cannot be opened or parsed.
    SIG::CKeyPtr GetPrivateKey(SIG::CCertificate*) override {
        std::FILE* f = std::fopen(m_keyPath.c_str(), "r");
        if (f == nullptr)
            return nullptr;
        EVP_PKEY* pKey = PEM_read_PrivateKey(f, nullptr, nullptr, nullptr);
        std::fclose(f);
        return pKey != nullptr ? new CSoftwareKey(pKey) : nullptr;
    }
    int SignHash(SIG::CHash* pHash, SIG::CKey* pKey, int, SIG::CDataValuePtr& pSignatureValue,
                 SIG::CDataValuePtr& pSignatureAlgorithm) override {
        // The cast gives null both for a null key and for a key of another class, so one test
        // covers both and answers 6.
        auto* pSoftware = dynamic_cast<CSoftwareKey*>(pKey);
        if (pSoftware == nullptr || pHash == nullptr)
            return 6;
        SIG::CDataValuePtr pDigest = pHash->GetValue();
        EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new(pSoftware->Get(), nullptr);
        std::size_t n = 0;
        Bytes signature;
        // EVP_PKEY_sign takes a finished digest and does no hashing. Naming SHA-256 ties the input
        // to 32 bytes for RSA, where a 20-byte digest ends in -1. The call with a null buffer only
        // asks for the size.
        bool ok = ctx != nullptr && EVP_PKEY_sign_init(ctx) == 1 && EVP_PKEY_CTX_set_signature_md(ctx, EVP_sha256()) == 1 &&
                  EVP_PKEY_sign(ctx, nullptr, &n, pDigest->GetData(), pDigest->GetSize()) == 1;
        if (ok) {
            signature.resize(n);
            ok = EVP_PKEY_sign(ctx, signature.data(), &n, pDigest->GetData(), pDigest->GetSize()) == 1;
            // The first size is an upper bound. A DER-encoded ECDSA signature is often a byte or
            // two shorter, and the unused tail must not end up in the value.
            signature.resize(n);
        }
        EVP_PKEY_CTX_free(ctx);
        if (!ok)
            return -1;
        const bool ec = EVP_PKEY_base_id(pSoftware->Get()) == EVP_PKEY_EC;
        SIG::CDataValuePtr pAlgorithm(new SIG::CSequence());
        SIG::CDataValuePtr pOID(new SIG::CObjectIdentifier(ec ? "1.2.840.10045.4.3.2" : "1.2.840.113549.1.1.11"));
        pAlgorithm->Add(pOID);
        // The RSA algorithm identifier carries an explicit NULL parameter, while the ECDSA one has
        // no parameters at all.
        if (!ec) {
            SIG::CDataValuePtr pNull(new SIG::CNullValue());
            pAlgorithm->Add(pNull);
        }
        pSignatureAlgorithm = pAlgorithm;
        pSignatureValue = new SIG::COctetStringValue(signature.data(), signature.size());
        return 0;
    }
    // Verifies a signature over data with the certificate's public key (SHA-256).
    int Verify(SIG::CCertificate* pCertificate, SIG::CDataValue*, SIG::CDataValue* pSignatureValue,
               const unsigned char* pData, std::uint64_t nLength) override {
        SIG::CDataValuePtr pEncoded = pCertificate != nullptr ? pCertificate->GetEncoded() : nullptr;
        if (!pEncoded || pSignatureValue == nullptr)
            return -1;
        // d2i_X509 moves the pointer it is given, hence a local one.
        const unsigned char* p = pEncoded->GetData();
        X509* x = d2i_X509(nullptr, &p, static_cast<long>(pEncoded->GetSize()));
        // The public key is borrowed from the certificate, so only x is freed, and not before the
        // verification is done.
        EVP_PKEY* pKey = x != nullptr ? X509_get0_pubkey(x) : nullptr;
        EVP_MD_CTX* ctx = EVP_MD_CTX_new();
        const bool ok = pKey != nullptr && EVP_DigestVerifyInit(ctx, nullptr, EVP_sha256(), nullptr, pKey) == 1 &&
                        EVP_DigestVerify(ctx, pSignatureValue->GetData(), pSignatureValue->GetSize(), pData, nLength) == 1;
        EVP_MD_CTX_free(ctx);
        X509_free(x);
        return ok ? 0 : 4;
    }
    int VerifyHash(SIG::CCertificate*, SIG::CDataValue*, SIG::CDataValue*, SIG::CHash*) override { return -1; }
    bool SupportsSHA256() override { return true; }

private:
    std::string m_keyPath;
};

} // namespace sessiontest
