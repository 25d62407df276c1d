// Objects of a token: the object finder, token certificates, private keys, the token
// certificate store and the store of certificates given from outside stacked in front of
// another one, and the reading of certificates from bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <p11-kit/pkcs11.h>

#include "signature/certificates/certificate.h"
#include "signature/certificates/store.h"
#include "signature/pkcs11/session.h"

namespace CrypTokI {

// The largest certificate file read for a session property.
constexpr std::uint64_t kMaxCertificateFileSize = 4u * 1024u * 1024u;
// Handles asked per search call for the token's certificates.
constexpr CK_ULONG kCertificatesPerSearch = 100;

// One search on a session, holding the session's slot lock for its whole life.
class CObjectFinder {
public:
    CObjectFinder(CSession* pSession, CK_ATTRIBUTE* pTemplate, CK_ULONG nCount);
    virtual ~CObjectFinder();
    CObjectFinder(const CObjectFinder&) = delete;
    CObjectFinder& operator=(const CObjectFinder&) = delete;

    bool FindObjects(CK_OBJECT_HANDLE* pHandles, CK_ULONG nMax, CK_ULONG* pnFound);
    bool GetAttributeValue(CK_OBJECT_HANDLE hObject, CK_ATTRIBUTE* pTemplate, CK_ULONG nCount);

private:
    CSessionLock m_lock;
    CSession* m_pSession = nullptr;
};

// A certificate on (or destined for) the token, with its CKA_ID and, once found, the handle of
// its private key.
class CCertificate : public SIG::CEmbeddedCertificate {
public:
    CCertificate(const void* pData, std::uint64_t nSize, const void* pID = nullptr, std::size_t nIDLength = 0);
    const std::vector<unsigned char>& GetID() const { return m_id; }
    CK_OBJECT_HANDLE GetKeyHandle() const { return m_hKey; }
    void SetKeyHandle(CK_OBJECT_HANDLE hKey) { m_hKey = hKey; }

protected:
    ~CCertificate() override = default;

private:
    std::vector<unsigned char> m_id;
    CK_OBJECT_HANDLE m_hKey = 0;
};

using CCertificatePtr = BSE::CObjectPtr<CCertificate>;

// A private key on the token.
class CKey : public SIG::CKey {
public:
    CKey(CK_OBJECT_HANDLE hKey, CCertificate* pCertificate) : m_hKey(hKey), m_pCertificate(pCertificate) {}
    bool IsValid() const override { return m_hKey != 0; }
    SIG::CDataValuePtr GetAlgorithm() override;
    CK_OBJECT_HANDLE GetHandle() const { return m_hKey; }
    CCertificate* GetCertificate() const { return m_pCertificate.Get(); }

protected:
    ~CKey() override = default;

private:
    CK_OBJECT_HANDLE m_hKey;
    CCertificatePtr m_pCertificate;
};

// The token's certificates, read on the first lookup.
class CCertificateStore : public SIG::CEmbeddedStore {
public:
    explicit CCertificateStore(CSession* pSession) : SIG::CEmbeddedStore("CryptTokI Store"), m_pSession(pSession) {}
    SIG::CCertificatePtr FindCertificate(const unsigned char* pFingerprint, const unsigned short* szSubject,
                                         const unsigned short* szIssuer, const unsigned short* szSerial) override;
    SIG::CCertificatePtr FindIssuer(SIG::CCertificate* pCertificate) override;
    // Reads the token's certificates when the list is still empty.
    void Fill();

protected:
    ~CCertificateStore() override = default;

private:
    CSession* m_pSession; // borrowed: the session owns the store
    bool m_bFilled = false;
};

// Certificates given from outside the token, in front of another store.
class CExternalStore : public SIG::CEmbeddedStore {
public:
    CExternalStore(const char* szName, SIG::CCertificateStore* pBehind)
        : SIG::CEmbeddedStore(szName), m_pBehind(pBehind) {}
    SIG::CCertificateStore* GetBehind() const { return m_pBehind.Get(); }
    SIG::CCertificatePtr FindCertificate(const unsigned char* pFingerprint, const unsigned short* szSubject,
                                         const unsigned short* szIssuer, const unsigned short* szSerial) override;
    SIG::CCertificatePtr FindIssuer(SIG::CCertificate* pCertificate) override;

protected:
    ~CExternalStore() override = default;

private:
    SIG::CCertificateStorePtr m_pBehind;
};

// Reads a run of DER or PEM certificates; stops at the first bytes that are neither.
void ParseCertificates(const unsigned char* pData, std::size_t nSize, std::vector<CCertificatePtr>& certificates);

// Reads a certificate file of at most kMaxCertificateFileSize bytes; false for anything else
// than a readable regular file within that size.
bool ReadCertificateFile(const char* szPath, std::string& bytes);

// The text of a certificate's subject for trace lines ("unknown" without one).
std::string SubjectText(SIG::CCertificate* pCertificate);

} // namespace CrypTokI
