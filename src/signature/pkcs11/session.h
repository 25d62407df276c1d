// The signature session whose keys live on a PKCS#11 token: the provider text names a
// module, a slot and a PIN; the session opens one token session and logs the user in.
#pragma once

#include <cstdint>
#include <vector>

#include <p11-kit/pkcs11.h>

#include "signature/pkcs11/module.h"
#include "streams/stream.h"
#include "signature/session/session.h"

namespace CrypTokI {

// The longest provider text taken, terminator included.
constexpr std::size_t kMaxProviderText = 400;

class CSession : public SIG::CSession {
public:
    CSession(const char* szProvider, SIG::CSessionProperties* pProperties, bool bReadOnly, bool bSecurityOfficer);

    bool IsValid() const override { return m_hSession != 0; }

    SIG::CCertificateStorePtr GetCertificateStore(const char* szName, bool bCurrentUser,
                                                  SIG::CSessionProperties* pProperties) override;
    SIG::CHash* CreateHash(const char* szDigestOID) override;
    SIG::CKeyPtr GetPrivateKey(SIG::CCertificate* pCertificate) override;
    int SignHash(SIG::CHash* pHash, SIG::CKey* pKey, int nPadding, SIG::CDataValuePtr& pSignatureValue,
                 SIG::CDataValuePtr& pSignatureAlgorithm) override;
    int VerifyHash(SIG::CCertificate* pCertificate, SIG::CDataValue* pAlgorithm, SIG::CDataValue* pSignatureValue,
                   SIG::CHash* pHash) override;
    bool SupportsSHA256() override { return true; }

    // The status check: true when the token session answers; otherwise the error message names
    // the module's answer.
    virtual bool CheckSession();
    // Called with +1 after a token object was created and -1 after one was destroyed.
    virtual void OnObjectsChanged(int nDelta) { (void)nDelta; }

    // Every certificate object of the token, in the token's order; the count.
    int GetCertificates(std::vector<BSE::CObjectPtr<class CCertificate>>& certificates);
    // A store of the certificates that the properties give ("TrustChain", "Certificate") in
    // front of the store behind; null without properties or when a property fails.
    SIG::CCertificateStorePtr CreateExternalStore(const char* szName, SIG::CCertificateStore* pBehind,
                                                  SIG::CSessionProperties* pProperties);
    // The private key a PKCS#11 URI names ("pkcs11:object=LABEL" or "pkcs11:id=ID"); on
    // success the certificate keeps the key handle.
    SIG::CKeyPtr GetPrivateKeyFromUri(class CCertificate* pCertificate, const unsigned short* szUri);
    // Whether the token offers CKM_RSA_PKCS_PSS for signing and verifying (asked once).
    bool IsPssSupported();

    // Token maintenance (a read/write session is needed for the changes).
    // 0 success, 3 failure, 1 no session. Null label: the subject name; null ID: the SHA-1
    // fingerprint; a PKCS#8 private key (RSA or EC) is stored with the certificate.
    int ImportCertificate(SIG::CCertificate* pCertificate, const unsigned short* szLabel, bool bTrusted,
                          SIG::CDataValue* pID, SIG::CDataValue* pPrivateKey);
    // Writes the DER of the certificate at that index of the token's list: 0, else 3.
    int ExportCertificate(BSE::IBasicStream<unsigned char>* pStream, int nIndex);
    // Destroys the private key and (unless its handle is given and thus gone already) the
    // certificate of that ID.
    bool DeleteCertificate(const unsigned char* pID, std::size_t nIDLength, CK_OBJECT_HANDLE hCertificate);
    int DeleteCertificateAt(int nIndex);
    bool HasPrivateKey(class CCertificate* pCertificate, bool& bHasKey);
    bool GetCertificateLabel(class CCertificate* pCertificate, BSE::CBasicString<unsigned short>& label);
    // Flags: 8 every token object, 4 every certificate, 2 every private key, 1 expired keys.
    bool CleanUp(int nFlags);

    // Ends the token session and unregisters from the module; harmless twice.
    void Close();

    CK_FUNCTION_LIST* GetFunctionList() const { return m_pFunctions; }
    CK_SESSION_HANDLE GetHandle() const { return m_hSession; }
    CK_SLOT_ID GetSlotID() const { return m_slotID; }
    bool HasSlot() const { return m_bHasSlot; }
    // Major number times 256 plus minor number.
    std::uint32_t GetInterfaceVersion() const { return m_nInterfaceVersion; }
    bool IsSharedLocking() const { return m_bSharedLocking; }
    BSE::CReadWriteLock* GetSlotLock() const { return m_pSlotLock; }

protected:
    ~CSession() override;

private:
    void Open(const char* szProvider, bool bReadOnly, bool bSecurityOfficer);
    void SetText(const char* szText);
    // The verification with an imported public key.
    int VerifyWithKey(CK_OBJECT_HANDLE hKey, SIG::CCertificate* pCertificate, SIG::CDataValue* pInfo,
                      SIG::CDataValue* pAlgorithm, SIG::CDataValue* pSignatureValue, SIG::CHash* pHash);
    // Logs in with a null PIN when the session is not logged in; false when the token refuses.
    bool EnsureLogin();

    CK_FUNCTION_LIST* m_pFunctions = nullptr;
    CK_SESSION_HANDLE m_hSession = 0;
    CModule* m_pModule = nullptr;
    SIG::CCertificateStorePtr m_pStore;
    std::uint32_t m_nInterfaceVersion = 0;
    CK_SLOT_ID m_slotID = 0;
    bool m_bHasSlot = false;
    bool m_bSharedLocking = false;
    BSE::CReadWriteLock* m_pSlotLock = nullptr;
    bool m_bPssQueried = false;
    bool m_bPssSupported = false;
};

using CSessionPtr = BSE::CObjectPtr<CSession>;

// Scoped hold of a session's slot lock: shared when the session uses shared locking,
// exclusive otherwise (or exclusive when asked). A null session or lock: no lock.
//
// The hold is re-entrant per thread and slot lock: a thread that already holds a slot lock
// (a token digest alive while the same thread signs) passes through without locking again.
class CSessionLock {
public:
    explicit CSessionLock(const CSession* pSession, bool bExclusive = false);
    ~CSessionLock();
    CSessionLock(const CSessionLock&) = delete;
    CSessionLock& operator=(const CSessionLock&) = delete;

private:
    BSE::CReadWriteLock* m_pLock = nullptr;
    bool m_bExclusive = false;
    bool m_bOwner = false;
};

// The session factory of the provider: always a session; one that failed to open answers
// IsValid false and carries its failure text.
CSession* CreateSession(const char* szProvider, SIG::CSessionProperties* pProperties, bool bReadOnly,
                        bool bSecurityOfficer);

// Installs the provider in the signature layer's provider list (called by PDF::InstallServices).
void RegisterProvider();

} // namespace CrypTokI
