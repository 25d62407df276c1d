// The ciphers of encrypted PDF files (RC4, AES-128 and AES-256 in CBC mode) and the stream
// filters that apply them to stream data.
//
// A cipher never holds the file key: InitEncryption and InitDecryption read the key bytes, the
// current object and the MD5 hasher from the security handler and derive the key of that
// object (none for AES-256, which uses the file key as it is).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "pdf/objects/object.h"
#include "streams/filter.h"

namespace PDF {

class CSecurityHandler;

class CCryptAlgorithm {
public:
    enum { eBlockSize = 16 };

    virtual ~CCryptAlgorithm() = default;

    // A new cipher of the same class with fresh state.
    virtual CCryptAlgorithm* CreateInstance() const = 0;
    // Applies SetDecryptionKey again with the stored key; true.
    virtual bool Reset() = 0;
    // The crypt filter method name: "V2", "AESV2" or "AESV3".
    virtual const char* GetName() const = 0;
    // The size of the encrypted form of n plain bytes.
    virtual int64_t GetOutputSize(int64_t n) const = 0;
    // Derives and sets the key for the handler's current object; answers the IV size (0 or 16).
    virtual int InitEncryption(CSecurityHandler* pHandler) = 0;
    virtual int InitDecryption(CSecurityHandler* pHandler) = 0;
    // Raw keys; SetDecryptionKey keeps a copy for Reset.
    virtual void SetEncryptionKey(const unsigned char* pKey, int nLength) = 0;
    virtual void SetDecryptionKey(const unsigned char* pKey, int nLength) = 0;
    // Makes a new IV from the cryptographic random source, keeps it as chaining block and
    // copies it to pOut (16 bytes). False when no random bytes could be had.
    virtual bool GenerateIV(unsigned char* pOut) = 0;
    // Takes 16 bytes as chaining block.
    virtual void SetIV(const unsigned char* pIn) = 0;
    // Encrypt and Decrypt answer the input bytes consumed (whole blocks for AES); in and out
    // may be the same buffer.
    virtual size_t Encrypt(const unsigned char* pIn, unsigned char* pOut, size_t n) = 0;
    virtual size_t Decrypt(const unsigned char* pIn, unsigned char* pOut, size_t n) = 0;
    // AES: pads the last n (below 16) bytes to one block and encrypts it into 16 bytes of out;
    // answers the bytes written. RC4: nothing.
    virtual size_t EncryptFinal(const unsigned char* pIn, unsigned char* pOut, size_t n) = 0;
    // AES: decrypts the last block (n = 16) and strips its padding; answers the plain bytes.
    // A padding byte of 0 or above 16 keeps all 16 bytes; bBadPadding tells it.
    // RC4: as Decrypt.
    virtual size_t DecryptFinal(const unsigned char* pIn, unsigned char* pOut, size_t n,
                                bool* pBadPadding = nullptr) = 0;

    // A null or empty name, "V2" or "RC4" give RC4; "AESV2" AES-128; "AESV3" AES-256; any other
    // name (also "None") null. Names compare exactly.
    static CCryptAlgorithm* Create(const char* szName);
};

class CRC4CryptAlgorithm : public CCryptAlgorithm {
public:
    CCryptAlgorithm* CreateInstance() const override { return new CRC4CryptAlgorithm; }
    bool Reset() override;
    const char* GetName() const override { return "V2"; }
    int64_t GetOutputSize(int64_t n) const override { return n; }
    int InitEncryption(CSecurityHandler* pHandler) override { return InitDecryption(pHandler); }
    int InitDecryption(CSecurityHandler* pHandler) override;
    void SetEncryptionKey(const unsigned char* pKey, int nLength) override {
        SetDecryptionKey(pKey, nLength);
    }
    void SetDecryptionKey(const unsigned char* pKey, int nLength) override;
    bool GenerateIV(unsigned char*) override { return true; }
    void SetIV(const unsigned char*) override {}
    size_t Encrypt(const unsigned char* pIn, unsigned char* pOut, size_t n) override {
        return Decrypt(pIn, pOut, n);
    }
    size_t Decrypt(const unsigned char* pIn, unsigned char* pOut, size_t n) override;
    size_t EncryptFinal(const unsigned char*, unsigned char*, size_t) override { return 0; }
    size_t DecryptFinal(const unsigned char* pIn, unsigned char* pOut, size_t n,
                        bool* pBadPadding = nullptr) override;

private:
    unsigned char m_s[256] = {};
    unsigned char m_i = 0;
    unsigned char m_j = 0;
    unsigned char m_key[16] = {};
    int m_nKeyLength = 0;
};

// AES-128 ("AESV2") with the per-object key; also the raw AES in CBC mode for 16- and 32-byte
// keys that the security handler uses for its own values.
class CAESCryptAlgorithm : public CCryptAlgorithm {
public:
    CCryptAlgorithm* CreateInstance() const override { return new CAESCryptAlgorithm; }
    bool Reset() override;
    const char* GetName() const override { return "AESV2"; }
    int64_t GetOutputSize(int64_t n) const override { return (n / 16) * 16 + 32; }
    int InitEncryption(CSecurityHandler* pHandler) override;
    int InitDecryption(CSecurityHandler* pHandler) override;
    void SetEncryptionKey(const unsigned char* pKey, int nLength) override;
    void SetDecryptionKey(const unsigned char* pKey, int nLength) override;
    bool GenerateIV(unsigned char* pOut) override;
    void SetIV(const unsigned char* pIn) override;
    size_t Encrypt(const unsigned char* pIn, unsigned char* pOut, size_t n) override;
    size_t Decrypt(const unsigned char* pIn, unsigned char* pOut, size_t n) override;
    size_t EncryptFinal(const unsigned char* pIn, unsigned char* pOut, size_t n) override;
    size_t DecryptFinal(const unsigned char* pIn, unsigned char* pOut, size_t n,
                        bool* pBadPadding = nullptr) override;

protected:
    // Key schedule for a 16-, 24- or 32-byte key (other lengths are cut or zero-filled to 16).
    void ExpandKey(const unsigned char* pKey, int nLength, bool bDecrypt);

    unsigned char m_chain[16] = {};
    uint32_t m_rk[60] = {};
    int m_nRounds = 0;
    unsigned char m_key[32] = {};
    int m_nKeyLength = 0;
};

// AES-256 ("AESV3"): the handler's 32-byte file key, no per-object key.
class CAESV3CryptAlgorithm : public CAESCryptAlgorithm {
public:
    CCryptAlgorithm* CreateInstance() const override { return new CAESV3CryptAlgorithm; }
    const char* GetName() const override { return "AESV3"; }
    int InitEncryption(CSecurityHandler* pHandler) override;
    int InitDecryption(CSecurityHandler* pHandler) override;
};

// Decrypts the raw data of a stream object. RC4 data is read in pieces of at most 8 KB; AES data
// starts with its 16-byte IV, and the last block is recognised by holding one block back.
// Damaged AES data (1 to 15 bytes, a length after the IV that is no whole number of blocks, a
// bad padding byte) is reported with 0x80300040 and the data end there.
class CDecryptFilter : public BSE::CBufferedDecodeFilter {
public:
    // Keeps its own instance of the cipher (none for a null cipher).
    CDecryptFilter(IByteStream* pInner, CCryptAlgorithm* pCipher,
                   BSE::IErrorContext* pErrorContext = nullptr);

    // Keys the cipher for the handler's current object; false without cipher.
    bool Init(CSecurityHandler* pHandler);

    bool IsValid() const override;
    // -1 with an IV (the plain length is known only at the end), else the inner stream's.
    std::int64_t GetLength() override;
    std::size_t GetBlockSize() override { return kChunk; }

    static constexpr std::size_t kChunk = 8192;

protected:
    ~CDecryptFilter() override;
    bool DecodeMore() override;
    bool OnReset() override;

private:
    bool DecodeAES();
    // Reads until n bytes or the end of the inner data; the count read.
    std::size_t ReadFull(unsigned char* pBuffer, std::size_t n);
    void ReportDamage();

    CCryptAlgorithm* m_pCipher = nullptr;
    int m_nIVSize = -1; // -1 before Init
    bool m_bIVRead = false;
    bool m_bDone = false;
    std::vector<unsigned char> m_buffer; // AES: a pending block, then one chunk
    std::size_t m_nPending = 0;          // AES: 0 or 16 cipher bytes held back
};

// Encrypts stream data on its way to the output. AES writes a fresh IV first, encrypts every
// whole block written, carries a partial block over to the next write, and pads only when the
// filter is closed (Close or its release): no data gives the IV and one padding block.
class CEncryptFilter : public BSE::CBufferedEncodeFilter {
public:
    CEncryptFilter(IByteStream* pOutput, CCryptAlgorithm* pCipher,
                   BSE::IErrorContext* pErrorContext = nullptr);

    // Keys the cipher for the handler's current object; false without cipher.
    bool Init(CSecurityHandler* pHandler);

    bool IsValid() const override;
    std::size_t GetBlockSize() override { return kChunk; }

    static constexpr std::size_t kChunk = 8192;

protected:
    ~CEncryptFilter() override;
    std::size_t OnWrite(const unsigned char* pData, std::size_t n) override;
    bool OnClose() override;

private:
    bool WriteIV();

    CCryptAlgorithm* m_pCipher = nullptr;
    int m_nIVSize = -1; // -1 before Init
    bool m_bIVWritten = false;
    bool m_bFailed = false;
    unsigned char m_carry[16] = {};
    std::size_t m_nCarry = 0;
    std::vector<unsigned char> m_work;
};

} // namespace PDF
