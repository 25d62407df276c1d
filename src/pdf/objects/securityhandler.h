// The security handler of encrypted PDF files: the password-based standard handler, reading
// revisions 2 to 6 and writing revisions 2, 3, 4 and 6.
//
// The handler works on the Encrypt dictionary and the first part of the file identifier; the
// file hands both over (CSecurityHandler::Create on reading) and wraps the dictionary made by
// CreateEncryptDictionary into a new indirect object on writing.
//
// Choices made here:
// - Crypt filters (V 4 and 5): the key length comes from the crypt filter ("AESV2" 16 bytes,
//   "AESV3" 32 bytes, "V2" the filter's /Length, else the dictionary's /Length, else 16 bytes),
//   so a missing /Length is no reason to refuse a file. /StrF or /StmF /Identity leaves that
//   kind of data unencrypted.
// - RC4 with V 2 whose /Length is absent or not a key length in bits (a multiple of 8 from 40
//   to 128): Authenticate tries the 40-bit default, then 128 bits, then the lengths between;
//   the password check tells which key is right.
// - Create and Open report their findings as errors (with the file's name when the context is
//   the file), not as bare messages.
// - Keys, salts and IVs come from the cryptographic random source.
#pragma once

#include <cstdint>
#include <memory>

#include "base/hash.h"
#include "pdf/objects/compliance.h"
#include "pdf/objects/crypt.h"
#include "pdf/objects/object.h"
#include "pdf/objects/string.h"

namespace PDF {

class CSecurityHandler {
public:
    virtual ~CSecurityHandler();
    CSecurityHandler(const CSecurityHandler&) = delete;
    CSecurityHandler& operator=(const CSecurityHandler&) = delete;

    // A new direct Encrypt dictionary; the file puts it into a new indirect object.
    virtual CObjectPtr CreateEncryptDictionary() = 0;
    // True when the password opens the file; sets the ready flag and the file key.
    virtual bool Authenticate(const CString& password) = 0;
    // The base check: V, key length and ciphers fit together.
    virtual bool IsValid() const;

    // For the file on reading: the handler for its Encrypt dictionary, or null (no dictionary:
    // no error; otherwise 0x80410118 or 0x80410119 is reported to the context).
    static CSecurityHandler* Create(CObject* pEncrypt, const CString& firstID,
                                    BSE::IErrorContext* pContext);
    // Create, then Authenticate with the password: the ready handler, or null. A wrong
    // password reports 0x80410112, an exception while creating or authenticating 0x80410119.
    static CSecurityHandler* Open(CObject* pEncrypt, const CString& firstID,
                                  const CString& password, BSE::IErrorContext* pContext);

    bool IsReady() const { return m_bReady; }
    int GetV() const { return m_nV; }
    int GetKeyLength() const { return m_nKeyLength; }
    int GetKeyLengthBits() const { return m_nKeyLength * 8; }
    const unsigned char* GetFileKey() const { return m_key; }
    int GetCurrentObjNumber() const { return m_nObjNumber; }
    int GetCurrentGenNumber() const { return m_nGenNumber; }
    BSE::CHashMD5& GetHasher() { return m_md5; }

    void SetCurrentObject(int nObjNumber, int nGenNumber) {
        m_nObjNumber = nObjNumber;
        m_nGenNumber = nGenNumber;
    }
    // The object's number and generation; (0, 0) for no object.
    void SetCurrentObject(CObject* pObject);

    // Strings of the current object; without string cipher the bytes are copied.
    void EncryptString(const CString& in, CString& out);
    void DecryptString(const CString& in, CString& out);

    // A decrypting stream over the raw data (a new stream holding pRaw), or pRaw itself when
    // there is no stream cipher or the filter cannot be set up.
    IByteStream* CreateDecryptStream(IByteStream* pRaw, int nObjNumber, int nGenNumber);
    // An encrypting stream onto the output for the object's data, or null when there is no
    // stream cipher or the filter cannot be set up (never write such data unencrypted).
    IByteStream* CreateEncryptStream(IByteStream* pOutput, CObject* pObject);
    // The encrypted length of n bytes of stream or string data.
    int64_t GetEncryptedStreamLength(int64_t n) const;
    int64_t GetEncryptedStringLength(int64_t n) const;

    // The lowest PDF version the encryption needs (0.0 for an unknown V, traced).
    CVersion GetRequiredVersion() const;
    // "" when the cipher is absent.
    const char* GetStringCipherName() const;
    const char* GetStreamCipherName() const;
    // True when /StrF and /StmF are both /Identity: the document's strings and streams are not
    // encrypted (only embedded files may be, through /EFF), and read without a password.
    bool IsDocumentUnencrypted() const { return m_bStringIdentity && m_bStreamIdentity; }
    CCryptAlgorithm* GetStringCipher() const { return m_pStringCipher.get(); }
    CCryptAlgorithm* GetStreamCipher() const { return m_pStreamCipher.get(); }

protected:
    CSecurityHandler() = default;

    std::unique_ptr<CCryptAlgorithm> m_pStringCipher;
    std::unique_ptr<CCryptAlgorithm> m_pStreamCipher;
    // True where /StrF or /StmF is /Identity: that data is not encrypted.
    bool m_bStringIdentity = false;
    bool m_bStreamIdentity = false;
    int m_nV = 0;
    int m_nKeyLength = 0;
    unsigned char m_key[32] = {};
    int m_nObjNumber = 0;
    int m_nGenNumber = 0;
    bool m_bReady = false;
    BSE::CHashMD5 m_md5;
};

class CStandardSecurityHandler : public CSecurityHandler {
public:
    // Reading: the values of the Encrypt dictionary; not ready until Authenticate succeeds.
    CStandardSecurityHandler(CObject* pEncrypt, const CString& firstID);
    // Writing: computes every value and the file key; ready when valid. The key length is in
    // bits; "AESV2" raises V to 4 (16-byte key), "AESV3" to 5 (32-byte key, revision 6).
    CStandardSecurityHandler(const CString& firstID, const CString& userPassword,
                             const CString& ownerPassword, int nPermissions, int nKeyBits,
                             const char* szStringCipher, const char* szStreamCipher);
    ~CStandardSecurityHandler() override = default;

    CObjectPtr CreateEncryptDictionary() override;
    bool Authenticate(const CString& password) override;
    bool IsValid() const override;

    int GetR() const { return m_nR; }
    int GetP() const { return m_nP; }
    int GetPermissionFlags() const { return m_nPermissionFlags; }
    bool GetEncryptMetadata() const { return m_bEncryptMetadata; }
    const CString& GetO() const { return m_O; }
    const CString& GetU() const { return m_U; }
    const CString& GetOE() const { return m_OE; }
    const CString& GetUE() const { return m_UE; }
    const CString& GetPerms() const { return m_Perms; }
    // The passwords a writing handler was made with (empty for a reading handler). They are
    // handed on to a rewrite of the same file and never traced.
    const CString& GetUserPassword() const { return m_userPassword; }
    const CString& GetOwnerPassword() const { return m_ownerPassword; }

    // Permission letters (p m c o f s a d, 0 clears) to bits; null or empty gives -1.
    static int ParsePermissions(const char* szText);

    // Revisions 2 to 4: the password tests with raw password bytes.
    bool AuthenticateUser(const unsigned char* pPassword, int nLength);
    bool AuthenticateOwner(const unsigned char* pPassword, int nLength);
    // Revisions 5 and 6: the password bytes (at most the first 127 are used).
    bool AuthenticateR6(const unsigned char* pPassword, int nLength);

    // The revision 6 hash: SHA-256 of password, salt and (for the owner) the 48 bytes of U,
    // then the hardened rounds; revision 5 stops after SHA-256. Writes 32 bytes.
    void ComputeHash(const unsigned char* pPassword, int nLength, const unsigned char* pSalt,
                     const unsigned char* pUserKey, unsigned char* pOut) const;

private:
    void ComputeFileKey(const unsigned char* pPassword, int nLength);
    void ComputeU(CString& out);
    void ComputeOwnerKey(const unsigned char* pPassword, int nLength, unsigned char* pOut) const;
    void ComputeO(const CString& user, const CString& owner);
    bool ComputeR6Values(const CString& user, const CString& owner);
    bool PermsOK();

    CString m_firstID;
    CString m_O, m_U, m_OE, m_UE, m_Perms;
    CString m_userPassword, m_ownerPassword;
    int m_nP = 0;
    int m_nR = 0;
    int m_nPermissionFlags = 0;
    bool m_bEncryptMetadata = true;
    bool m_bGuessKeyLength = false; // the key length is not given: Authenticate searches it
};

} // namespace PDF
