// Hash functions: the system's own MD5 and the SHA family through OpenSSL's digest functions
// (not its provider interface, which loads the library's configuration: a digest needs none).
#pragma once

#include <cstddef>
#include <cstdint>

namespace BSE {

template <class T> class IBasicStream;

// The hash interface. A hash object is ready for Update after construction.
class CHashFunction {
public:
    enum { eMaxDigestSize = 64 };

    virtual ~CHashFunction() = default;

    // The digest size in bytes.
    virtual int GetDigestSize() const = 0;
    // Starts a new digest.
    virtual void Init() = 0;
    // Feeds bytes; any number of calls.
    virtual void Update(const void* data, size_t length) = 0;
    // Writes the digest (GetDigestSize bytes) into the buffer; with a null buffer the digest is
    // finished and dropped. Init must be called before the object is used again.
    virtual void Final(unsigned char* digest) = 0;

    // Init, Update and Final in one call; false (and no digest) for null data or a null buffer.
    bool Compute(const void* data, size_t length, unsigned char* digest);
    // Resets the stream to its start and digests every byte to its end; false when the stream
    // is null or cannot be reset or read, and then the buffer is not written.
    bool ComputeStream(IBasicStream<unsigned char>* stream, unsigned char* digest);
};

// MD5 (RFC 1321), digest size 16.
class CHashMD5 : public CHashFunction {
public:
    enum { eDigestSize = 16 };

    CHashMD5() { Init(); }
    ~CHashMD5() override = default;

    int GetDigestSize() const override { return eDigestSize; }
    void Init() override;
    void Update(const void* data, size_t length) override;
    void Final(unsigned char* digest) override;

private:
    void Transform(const unsigned char block[64]);

    uint32_t m_state[4];
    uint64_t m_nBytes;
    unsigned char m_buffer[64];
};

// A digest of the SHA family computed by OpenSSL's digest functions; the state lives in the
// object.
class CHashOpenSSL : public CHashFunction {
public:
    enum class EKind { kSHA1, kSHA256, kSHA384, kSHA512 };
    ~CHashOpenSSL() override;
    CHashOpenSSL(const CHashOpenSSL&) = delete;
    CHashOpenSSL& operator=(const CHashOpenSSL&) = delete;

    int GetDigestSize() const override { return m_nDigestSize; }
    void Init() override;
    void Update(const void* data, size_t length) override;
    void Final(unsigned char* digest) override;

protected:
    CHashOpenSSL(EKind kind, int digestSize);

private:
    EKind m_kind;
    int m_nDigestSize;
    // Room for the largest state (SHA-512's, 216 bytes), aligned for its 64-bit words.
    alignas(8) unsigned char m_state[256];
};

// SHA-1, digest size 20.
class CHashSHA1 : public CHashOpenSSL {
public:
    enum { eDigestSize = 20 };
    CHashSHA1();
};

// SHA-256, digest size 32.
class CHashSHA256 : public CHashOpenSSL {
public:
    enum { eDigestSize = 32 };
    CHashSHA256();
};

// SHA-384, digest size 48.
class CHashSHA384 : public CHashOpenSSL {
public:
    enum { eDigestSize = 48 };
    CHashSHA384();
};

// SHA-512, digest size 64.
class CHashSHA512 : public CHashOpenSSL {
public:
    enum { eDigestSize = 64 };
    CHashSHA512();
};

} // namespace BSE
