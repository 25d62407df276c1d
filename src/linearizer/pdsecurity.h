// Encryption of the PD layer: the standard security handler of the PDF object layer applied to
// the layer's values. An input is decrypted as its objects are read; an output is encrypted
// object by object as it is written, with a new handler (passwords given) or with the input's
// own values and key (taken over as they are).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "linearizer/pdvalue.h"
#include "pdf/objects/securityhandler.h"

class PDFile;

class PDSecurity {
public:
    PDSecurity(const PDSecurity&) = delete;
    PDSecurity& operator=(const PDSecurity&) = delete;
    ~PDSecurity();

    // The handler of an input's encryption dictionary (indirect values are read from the
    // file), not yet authenticated; null when the dictionary is not the standard handler's or
    // its values do not fit together.
    static std::unique_ptr<PDSecurity> Read(const PDValue* encrypt, const PDString& firstId, PDFile* file);
    // A new handler for an output: the key length in bits and the crypt filter method ("V2"
    // or null for RC4, "AESV2", "AESV3") choose the revision (40 bits: 2, RC4 of more: 3,
    // AESV2: 4, AESV3: 6). An empty owner password takes the user password. Null when no
    // keys could be made.
    static std::unique_ptr<PDSecurity> Create(const PDString& firstId, const PDF::CString& user,
                                              const PDF::CString& owner, int permissions, int keyBits,
                                              const char* method);

    // The password as user or owner password (prepared as the object layer's handler does).
    bool Authenticate(const PDF::CString& password);
    bool Ready() const { return m_handler->IsReady(); }
    int Revision() const { return m_handler->GetR(); }
    PDF::CStandardSecurityHandler& Handler() { return *m_handler; }
    // The lowest header version the encryption needs ("1.2", "1.6", "1.7").
    const char* RequiredVersion() const;

    // Whether the stream data of the dictionary is encrypted: not for cross-reference streams,
    // not for metadata when the metadata stay plain, not without stream cipher, not for data
    // with a crypt filter of its own.
    bool CoversStream(const PDValue* dict) const;
    // Decrypts every string of the value tree and the stream data of the object read.
    void DecryptObject(PDValue* value, std::int64_t number, int generation);
    // Encrypts every string of the value tree and the stream data for the object written.
    // False when no random bytes could be had for an IV.
    bool EncryptObject(PDValue* value, std::int64_t number, int generation);
    // Encrypts bytes as stream data of the object; false without random bytes.
    bool EncryptData(const unsigned char* data, std::int64_t n, std::int64_t number, int generation,
                     std::vector<unsigned char>& out);

    // The encryption dictionary in PDF syntax, "<<" to ">>": the input's dictionary as it was
    // read, or the new handler's. Its strings are never encrypted.
    std::string DictionaryText() const;

private:
    PDSecurity() = default;
    // The cipher applied to a byte block for the object; false when an IV could not be made.
    bool Apply(PDF::CCryptAlgorithm* cipher, bool encrypt, std::int64_t number, int generation,
               const unsigned char* in, std::int64_t n, std::vector<unsigned char>& out);
    bool CryptStrings(PDValue* value, bool encrypt, std::int64_t number, int generation);

    std::unique_ptr<PDF::CStandardSecurityHandler> m_handler;
    PDF::CObjectPtr m_dict;
};
