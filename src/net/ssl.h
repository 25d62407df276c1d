// TLS over the network streams with OpenSSL 3: the library start, the TLS context with its
// own and trusted certificates, the TLS errors and the TLS stream filter.
//
// Client connections always verify: the server's chain against the trusted certificates
// added to the context (or the system's default trust store when none was added) and the
// server's name or IP address; a failed verification fails the handshake. TLS 1.2 is the
// lowest protocol version. The "legacy" provider is loaded into a library context of its
// own that serves only the reading of PKCS#12 files; TLS never sees it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/error.h"
#include "base/object.h"
#include "net/tcpstream.h"

typedef struct ssl_ctx_st SSL_CTX;
typedef struct ssl_st SSL;
typedef struct bio_st BIO;

namespace BSE {

// The base of the TLS errors; always of severity 2. Their codes are not catalogue codes.
class CSslError : public IError {
public:
    int GetSeverity() const override { return 2; }
};

// An error of OpenSSL's error queue; with a failed certificate verification its message
// also names the verification's reason.
class CSslCryptoError : public CSslError {
public:
    explicit CSslCryptoError(std::uint32_t code = 0, long verifyResult = 0) : m_code(code), m_verifyResult(verifyResult) {}
    std::size_t GetMessage(unsigned short* buffer, std::size_t size) const override;
    IError* Clone() const override { return new CSslCryptoError(*this); }
    std::uint32_t GetCode() const override { return m_code; }
    long GetVerifyResult() const { return m_verifyResult; }

    std::uint32_t m_code;
    long m_verifyResult; // X509_V_OK (0) unless a verification failed
};

// The failure of a TLS call: SSL_get_error's code and the call's result.
class CSslProtocolError : public CSslError {
public:
    CSslProtocolError(int code, int result) : m_code(code), m_result(result) {}
    std::size_t GetMessage(unsigned short* buffer, std::size_t size) const override;
    IError* Clone() const override { return new CSslProtocolError(*this); }
    std::uint32_t GetCode() const override { return static_cast<std::uint32_t>(m_code); }

    int m_code;
    int m_result;
};

// A BIO of the network type over the stream (null for a null stream); it closes the stream
// when it is freed.
BIO* CreateNetworkBio(INetworkStream* stream);

class CSslContext : public CObject {
public:
    // 1 client, 2 server, any other value either side.
    explicit CSslContext(int mode);

    bool IsValid() const override { return m_ctx != nullptr; }
    int GetMode() const { return m_mode; }
    const CSslCryptoError& GetError() const { return m_error; }
    // The message of the last failure as UTF-8 text (cut to the buffer); its length.
    std::size_t GetErrorMessage(char* buffer, std::size_t size) const;

    // An OpenSSL cipher-list text (TLS 1.2 and lower); false when it selects nothing.
    bool SetCipherList(const unsigned short* list);
    bool SetCipherList(const char* list);
    // Installs certificate, private key and chain of a PKCS#12 structure (DER); a null
    // password means none.
    bool SetOwnCertificate(const unsigned char* data, std::size_t length, const unsigned short* password);
    bool SetOwnCertificate(const unsigned char* data, std::size_t length, const char* password);
    // One certificate, DER or PEM (the first PEM block), as a trust anchor.
    bool AddTrustedCertificate(const unsigned char* data, std::size_t length);
    // Every PEM certificate block of the data as a trust anchor; false when none is there
    // or one fails.
    bool AddTrustedCertificates(const unsigned char* data, std::size_t length);

    // True once a trust anchor was added.
    bool HasTrustedCertificates() const { return m_hasTrusted; }
    // Makes the trust anchors ready for a client connection: without added certificates
    // the system's default trust store is loaded (once).
    bool PrepareClientVerification();
    SSL_CTX* GetHandle() const { return m_ctx; }

protected:
    ~CSslContext() override;

private:
    // Takes the oldest queued code into m_error and traces the message with it.
    void Fail(const char* format);
    bool AddCertificate(void* x509);

    SSL_CTX* m_ctx = nullptr;
    int m_mode;
    CSslCryptoError m_error;
    bool m_hasTrusted = false;
    bool m_defaultPathsLoaded = false;
};

// A TLS connection over a connected network stream; the handshake runs in the constructor.
class CSslFilter : public CObject, public INetworkStream {
public:
    // mode 0 takes the context's mode; 1 connects as client, any other value accepts as
    // server. peerName is the server's host name or IP address (brackets allowed): a name
    // is sent as the server name and must be named by the certificate, an address must be
    // listed in it. A client connection without a peer name is refused.
    CSslFilter(CSslContext* context, INetworkStream* stream, int mode, const char* peerName);

    bool IsValid() const override;
    void SetTimeout(int seconds) override;
    int GetSocket() override;
    // False while OpenSSL holds decrypted bytes not read yet; else the inner stream's answer.
    bool IsClean() override;
    // Sends the close notification and closes the inner stream.
    bool Close() override;
    // True once the peer closed the TLS connection or the inner stream ended.
    bool IsEndOfStream() override;

    std::int64_t GetLength() override { return -1; }
    bool IsReReadable() override { return false; }
    bool Reset() override { return false; }
    bool Skip(std::int64_t) override { return false; }
    std::int64_t Tell() override { return -1; }
    bool Seek(std::int64_t) override { return false; }
    std::size_t GetBlockSize() override { return 8192; }
    // ReadEx with -1 turned into 0.
    std::size_t Read(unsigned char* buffer, std::size_t size) override;
    // One SSL_read: the count, 0 only when the peer closed the TLS connection cleanly (the
    // last error then reads "The SSL connection has been closed."), -1 on a failure.
    std::ptrdiff_t ReadEx(unsigned char* buffer, std::size_t size) override;
    // One SSL_write: the count, 0 on a failure.
    std::size_t Write(const unsigned char* data, std::size_t size) override;
    bool IsFile() override { return false; }
    const char* GetName() override { return nullptr; }

protected:
    ~CSslFilter() override;

private:
    // Makes the last error tell why the call with this result failed.
    void RecordFailure(int result);
    void TraceFailure(const char* format);
    unsigned Socket();

    CObjectPtr<CSslContext> m_context;
    CObjectPtr<INetworkStream> m_stream;
    SSL* m_ssl = nullptr;
    BIO* m_bio = nullptr;
    bool m_handshakeDone = false;
    bool m_closedByPeer = false;
    bool m_fatal = false;
};

} // namespace BSE
