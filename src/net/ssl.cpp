/*
 * Runs TLS over a caller's network stream with OpenSSL. A context holds the protocol rules, the
 * own certificate and the trusted certificates; a filter built on it does the handshake in its
 * constructor, then encrypts writes and decrypts reads. OpenSSL reaches the inner stream through a
 * custom BIO, whose callbacks turn stream results and the thread's last error into return values
 * and retry flags. In the other direction the filter turns OpenSSL's error queue into the thread's
 * last error, while the context keeps an error object of its own. Library state is set up on first
 * use, and a context must be configured before filters are created from it.
 */
#include "net/ssl.h"

#include <arpa/inet.h>
#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/pkcs12.h>
#include <openssl/provider.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "base/lasterror.h"
#include "base/library.h"
#include "base/messagecodes.h"
#include "base/string.h"
#include "base/text.h"
#include "base/trace.h"
#include "net/lasterrorguard.h"

namespace BSE {

namespace {

constexpr const char* kComponent = "SSL";
constexpr int kNetworkBioType = BIO_TYPE_SOURCE_SINK | 0x80; // 0x480
// The error of a client connection that has no name or address to verify the server by.
constexpr std::uint32_t kInvalidArgument = MSG::kSpecifiedArgumentIsInvalid;

// Process-wide state of the TLS library.
struct SSslState {
    OSSL_LIB_CTX* pkcs12Context = nullptr; // "legacy" and "default": PKCS#12 reading only
    OSSL_PROVIDER* pkcs12Legacy = nullptr;
    OSSL_PROVIDER* pkcs12Default = nullptr;
    OSSL_PROVIDER* defaultProvider = nullptr;
    BIO_METHOD* bioMethod = nullptr;
};

// Filled by InitializeSsl and reset by TerminateSsl. A member stays null when its part could not
// be set up, so users test the member they need.
SSslState g_ssl;

// ---------------------------------------------------------------------------
// The network BIO

bool IsRetryError() {
    // Judges by the calling thread's last error, so it has to run directly after the failed stream
    // call, before anything else replaces that error.
    switch (CTLSError::Get()->GetCode()) {
    case EINTR:
    case EAGAIN:
    case EPROTO:
    case ENOTCONN:
    case EALREADY:
    case EINPROGRESS:
        return true;
    default:
        return false;
    }
}

INetworkStream* StreamOf(BIO* bio) {
    // The BIO carries a plain pointer and holds no reference. It is null until CreateNetworkBio
    // sets it and again after BioDestroy.
    return static_cast<INetworkStream*>(BIO_get_data(bio));
}

int BioRead(BIO* bio, char* buffer, int size) {
    if (size <= 0)
        return 0;
    INetworkStream* stream = StreamOf(bio);
    // Retry flags of an earlier call would make OpenSSL take a final failure for a temporary one,
    // so they are cleared before the stream is asked.
    BIO_clear_retry_flags(bio);
    if (stream == nullptr)
        return -1;
    const std::ptrdiff_t n = stream->ReadEx(reinterpret_cast<unsigned char*>(buffer), static_cast<std::size_t>(size));
    // Zero passes through as the end of the stream; only -1 is a failure, and only that may set
    // the retry flag.
    if (n != -1)
        return static_cast<int>(n);
    if (IsRetryError())
        BIO_set_retry_read(bio);
    return -1;
}

int BioWrite(BIO* bio, const char* data, int size) {
    INetworkStream* stream = StreamOf(bio);
    BIO_clear_retry_flags(bio);
    // A size of zero is a successful write of nothing, while a missing stream or a negative size
    // fails without a retry flag.
    if (stream == nullptr || size <= 0)
        return size == 0 ? 0 : -1;
    const std::size_t n = stream->Write(reinterpret_cast<const unsigned char*>(data), static_cast<std::size_t>(size));
    // Since the size is positive here, a stream result of zero can only mean failure. A shorter
    // count than asked for is passed on, and OpenSSL sends the rest in a further call.
    if (n != 0)
        return static_cast<int>(n);
    if (IsRetryError())
        BIO_set_retry_write(bio);
    return -1;
}

int BioPuts(BIO* bio, const char* text) {
    return BioWrite(bio, text, static_cast<int>(std::strlen(text)));
}

long BioCtrl(BIO* bio, int command, long number, void*) {
    if (!BIO_get_init(bio))
        return -1;
    INetworkStream* stream = StreamOf(bio);
    switch (command) {
    case BIO_CTRL_RESET:
        return stream != nullptr && stream->Reset() ? 1 : 0;
    case BIO_CTRL_FLUSH:
        // Nothing is buffered in this BIO, so there is nothing to flush, but success must be
        // answered: OpenSSL flushes during the handshake and treats another result as a failed
        // write.
        return 1;
    case BIO_CTRL_EOF:
        return stream != nullptr && stream->IsEndOfStream() ? 1 : 0;
    case BIO_CTRL_GET_CLOSE:
        // The shutdown flag decides whether destroying the BIO also closes the inner stream; see
        // BioDestroy.
        return BIO_get_shutdown(bio);
    case BIO_CTRL_SET_CLOSE:
        BIO_set_shutdown(bio, static_cast<int>(number));
        return 1;
    default:
        return 0;
    }
}

int BioCreate(BIO* bio) {
    // A new BIO is not yet usable: BioCtrl refuses commands until CreateNetworkBio has attached a
    // stream and set the init flag. The shutdown flag is left as BIO_new set it, which is on.
    BIO_set_init(bio, 0);
    BIO_set_data(bio, nullptr);
    BIO_clear_flags(bio, INT_MAX);
    return 1;
}

int BioDestroy(BIO* bio) {
    if (bio == nullptr)
        return 0;
    // The stream is closed only when one was attached and the BIO still has its shutdown flag. The
    // stream object itself is not released here, because the BIO does not own it.
    if (BIO_get_init(bio) && BIO_get_shutdown(bio)) {
        INetworkStream* stream = StreamOf(bio);
        if (stream != nullptr)
            stream->Close();
    }
    BIO_set_init(bio, 0);
    BIO_set_data(bio, nullptr);
    return 1;
}

// ---------------------------------------------------------------------------
// Library start and end

bool InitializeSsl() {
    OPENSSL_init_ssl(0, nullptr);
    // The legacy provider gets a library context of its own, so its old algorithms cannot be
    // picked by TLS connections, which use the default context.
    g_ssl.pkcs12Context = OSSL_LIB_CTX_new();
    if (g_ssl.pkcs12Context != nullptr) {
        g_ssl.pkcs12Legacy = OSSL_PROVIDER_load(g_ssl.pkcs12Context, "legacy");
        // Loading a provider explicitly switches off OpenSSL's automatic loading of the default
        // one, so this context needs both by name.
        g_ssl.pkcs12Default = OSSL_PROVIDER_load(g_ssl.pkcs12Context, "default");
    }
    if (g_ssl.pkcs12Legacy == nullptr)
        BSE_TRACE("I", kComponent, "Failed to load Legacy provider");
    // A null context means the process-wide default context, the one in which the TLS connections
    // run.
    g_ssl.defaultProvider = OSSL_PROVIDER_load(nullptr, "default");
    if (g_ssl.defaultProvider == nullptr)
        BSE_TRACE("I", kComponent, "Failed to load Default provider");
    g_ssl.bioMethod = BIO_meth_new(kNetworkBioType, "BSE::INetworkStream");
    if (g_ssl.bioMethod != nullptr) {
        BIO_meth_set_read(g_ssl.bioMethod, BioRead);
        BIO_meth_set_write(g_ssl.bioMethod, BioWrite);
        BIO_meth_set_puts(g_ssl.bioMethod, BioPuts);
        BIO_meth_set_ctrl(g_ssl.bioMethod, BioCtrl);
        BIO_meth_set_create(g_ssl.bioMethod, BioCreate);
        BIO_meth_set_destroy(g_ssl.bioMethod, BioDestroy);
    }
    // Failed provider loads leave entries in the error queue, which a later call would otherwise
    // report as its own.
    ERR_clear_error();
    BSE_TRACE("I", kComponent, "OpenSSL initialized.");
    // Missing parts do not fail the start: CreateNetworkBio checks for the BIO method, and
    // SetOwnCertificate works in the default context when the separate one is missing.
    return true;
}

void TerminateSsl() {
    BIO_meth_free(g_ssl.bioMethod);
    // Providers are unloaded before the context they were loaded into is freed.
    if (g_ssl.pkcs12Legacy != nullptr)
        OSSL_PROVIDER_unload(g_ssl.pkcs12Legacy);
    if (g_ssl.pkcs12Default != nullptr)
        OSSL_PROVIDER_unload(g_ssl.pkcs12Default);
    OSSL_LIB_CTX_free(g_ssl.pkcs12Context);
    if (g_ssl.defaultProvider != nullptr)
        OSSL_PROVIDER_unload(g_ssl.defaultProvider);
    // Clears the freed pointers, so that a later use finds null, and a new start begins from the
    // same state as the first.
    g_ssl = SSslState();
    BSE_TRACE("I", kComponent, "OpenSSL uninitialized.");
}

class CSslLibraryHandle : public CLibraryHandle {
public:
    CSslLibraryHandle() : CLibraryHandle(InitializeSsl, TerminateSsl) {}
};

CSslLibraryHandle& SslLibrary() {
    // Constructed at the first call and not at program load, so a program that never uses TLS does
    // not register it earlier.
    static CSslLibraryHandle handle;
    return handle;
}

bool StartSsl() {
    CLibrary::GetInstance();
    // The handle runs InitializeSsl for the callers. Code that touches the library state goes
    // through here first, either directly or by way of a context.
    return SslLibrary().Initialize();
}

// The message of an error as UTF-8.
std::string MessageOf(const IError& error) {
    // Asked twice: a null buffer yields the length, then the text is fetched into a buffer of that
    // size and converted.
    const std::size_t n = error.GetMessage(nullptr, 0);
    if (n == 0)
        return std::string();
    std::vector<unsigned short> text(n, 0);
    error.GetMessage(text.data(), n);
    return CBasicString<char>(text.data()).GetData();
}

std::size_t CopyMessage(unsigned short* buffer, std::size_t size, const std::string& text) {
    const CBasicString<unsigned short> wide(text.c_str());
    return CopyErrorMessage(buffer, size, wide.GetData(), wide.GetLength());
}

// The password in the local multibyte text; null stays null.
struct SPassword {
    explicit SPassword(const unsigned short* password) {
        if (password == nullptr)
            return;
        const std::size_t n = Utf16ToLocal(nullptr, 0, password);
        // The extra character keeps the buffer non-empty even for an empty password. That case
        // yields an empty string with the given flag set, which Get keeps apart from a null
        // password.
        text.assign(n + 1, '\0');
        if (n > 0)
            Utf16ToLocal(text.data(), text.size(), password);
        given = true;
    }
    // Wipes the clear-text password before the string's memory is released. The pointer from Get
    // is therefore valid only as long as this object lives.
    ~SPassword() { OPENSSL_cleanse(text.data(), text.size()); }
    const char* Get() const { return given ? text.c_str() : nullptr; }
    std::string text;
    bool given = false;
};

// Copies a key or certificate made in the PKCS#12 library context into the default one, so
// that nothing of the legacy provider reaches a TLS connection.
EVP_PKEY* CopyKey(EVP_PKEY* key) {
    unsigned char* der = nullptr;
    // The key goes through its DER encoding because a key object stays tied to the providers that
    // made it. Decoding with a null context creates the copy in the current default context, so
    // the caller must have restored that context first.
    const int n = i2d_PrivateKey(key, &der);
    if (n <= 0)
        return nullptr;
    const unsigned char* p = der;
    EVP_PKEY* copy = d2i_AutoPrivateKey_ex(nullptr, &p, n, nullptr, nullptr);
    // The buffer held the private key in the clear, so it is wiped before it is freed.
    OPENSSL_clear_free(der, static_cast<std::size_t>(n));
    return copy;
}

X509* CopyCertificate(X509* certificate) {
    unsigned char* der = nullptr;
    const int n = i2d_X509(certificate, &der);
    // Zero or a negative length means that encoding failed. A successful copy belongs to the
    // caller, and the original stays with its owner.
    if (n <= 0)
        return nullptr;
    const unsigned char* p = der;
    X509* copy = d2i_X509(nullptr, &p, n);
    OPENSSL_free(der);
    return copy;
}

// The host of a peer name without brackets, and whether it is an IP address.
std::string PeerHost(const char* peerName, bool& isAddress) {
    std::string host = peerName;
    // IPv6 literals are bracketed in URLs, but neither inet_pton nor the certificate check accepts
    // the brackets. A ten-character bracketed literal becomes the eight characters between them; a
    // name of one character is left alone.
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
        host = host.substr(1, host.size() - 2);
    unsigned char address[16];
    // Sixteen bytes hold an IPv6 address and are more than enough for IPv4. Only the verdict is
    // used, not the binary address.
    isAddress = inet_pton(AF_INET, host.c_str(), address) == 1 || inet_pton(AF_INET6, host.c_str(), address) == 1;
    return host;
}

} // namespace

BIO* CreateNetworkBio(INetworkStream* stream) {
    // Starting the library comes before the test of the BIO method, since the start is what
    // creates that method.
    if (stream == nullptr || !StartSsl() || g_ssl.bioMethod == nullptr)
        return nullptr;
    BIO* bio = BIO_new(g_ssl.bioMethod);
    if (bio == nullptr)
        return nullptr;
    BIO_set_data(bio, stream);
    // From here on commands are accepted, and freeing the BIO closes the stream unless the
    // shutdown flag is taken away.
    BIO_set_init(bio, 1);
    return bio;
}

// ---------------------------------------------------------------------------
// Errors

std::size_t CSslCryptoError::GetMessage(unsigned short* buffer, std::size_t size) const {
    std::string text;
    // Code zero means that the queue had no entry. The text then consists of the verification
    // result alone, or is empty when that is fine too.
    const char* reason = m_code != 0 ? ERR_reason_error_string(m_code) : nullptr;
    if (reason != nullptr)
        text = reason;
    // The reason of a failed handshake says only that verification failed, so the cause is
    // appended, as in "certificate verify failed: certificate has expired".
    if (m_verifyResult != X509_V_OK) {
        if (!text.empty())
            text += ": ";
        text += X509_verify_cert_error_string(m_verifyResult);
    }
    return CopyMessage(buffer, size, text);
}

std::size_t CSslProtocolError::GetMessage(unsigned short* buffer, std::size_t size) const {
    const char* text = "";
    switch (m_code) {
    case SSL_ERROR_SYSCALL:
        // OpenSSL's result tells the two cases apart: zero is an end of stream without a closing
        // message from the peer, other values are a transport error.
        text = m_result != 0 ? "Connection error" : "The connection was closed unexpectedly";
        break;
    case SSL_ERROR_ZERO_RETURN:
        text = "The SSL connection has been closed.";
        break;
    case SSL_ERROR_SSL:
        text = "SSL Error";
        break;
    default:
        break;
    }
    return CopyMessage(buffer, size, text);
}

// ---------------------------------------------------------------------------
// CSslContext

CSslContext::CSslContext(int mode) : m_mode(mode) {
    if (!StartSsl())
        return;
    ERR_clear_error();
    // Mode 1 makes a client context, 2 a server context, and other values one that serves both
    // roles.
    const SSL_METHOD* method = mode == 1 ? TLS_client_method() : mode == 2 ? TLS_server_method() : TLS_method();
    m_ctx = SSL_CTX_new(method);
    if (m_ctx == nullptr) {
        Fail("Creating SSL context failed with error 0x%08X: %s");
        return;
    }
    // A peer that offers nothing newer than TLS 1.1 fails in the handshake.
    SSL_CTX_set_min_proto_version(m_ctx, TLS1_2_VERSION);
    SSL_CTX_set_options(m_ctx, SSL_OP_ALL);
    // Lets a trusted certificate end the chain even if it is not self-signed, so an intermediate
    // or the server's own certificate can be trusted directly.
    X509_STORE_set_flags(SSL_CTX_get_cert_store(m_ctx), X509_V_FLAG_PARTIAL_CHAIN);
}

CSslContext::~CSslContext() {
    SSL_CTX_free(m_ctx);
}

void CSslContext::Fail(const char* format) {
    // Takes the oldest queue entry, usually the root cause, and drops the rest. Callers clear the
    // queue before their OpenSSL calls, or an unrelated older entry would be reported. The format
    // must take an unsigned code and a string, in that order.
    m_error = CSslCryptoError(static_cast<std::uint32_t>(ERR_get_error()));
    ERR_clear_error();
    if (CTracer::IsEnabled())
        CTracer::Global().Trace("E", kComponent, format, static_cast<unsigned>(m_error.m_code),
                                MessageOf(m_error).c_str());
}

std::size_t CSslContext::GetErrorMessage(char* buffer, std::size_t size) const {
    const std::string text = MessageOf(m_error);
    // Without a buffer the answer is the full length, not counting the terminator. With one it is
    // the number of bytes copied: a 20-byte message in an 8-byte buffer gives 7 bytes, a
    // terminator and the answer 7.
    if (buffer == nullptr || size == 0)
        return text.size();
    const std::size_t n = text.size() < size ? text.size() : size - 1;
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
    return n;
}

bool CSslContext::SetCipherList(const unsigned short* list) {
    if (list == nullptr)
        return false;
    const std::size_t n = Utf16ToLocal(nullptr, 0, list);
    std::string text(n + 1, '\0');
    if (n > 0)
        Utf16ToLocal(text.data(), text.size(), list);
    return SetCipherList(text.c_str());
}

bool CSslContext::SetCipherList(const char* list) {
    if (m_ctx == nullptr || list == nullptr)
        return false;
    BSE_TRACE("I", kComponent, "Setting cipher list: %s", list);
    ERR_clear_error();
    // This list governs cipher suites up to TLS 1.2; OpenSSL keeps the TLS 1.3 suites in a
    // separate setting, which stays unchanged.
    if (SSL_CTX_set_cipher_list(m_ctx, list) != 1) {
        Fail("Setting cipher list failed with error 0x%08X: %s");
        return false;
    }
    return true;
}

bool CSslContext::SetOwnCertificate(const unsigned char* data, std::size_t length, const unsigned short* password) {
    // The converted password must outlive the call below, which uses it through a plain pointer.
    const SPassword local(password);
    return SetOwnCertificate(data, length, local.Get());
}

bool CSslContext::SetOwnCertificate(const unsigned char* data, std::size_t length, const char* password) {
    // OpenSSL takes the length as a long, so larger sizes are refused before the cast.
    if (m_ctx == nullptr || data == nullptr || length > static_cast<std::size_t>(LONG_MAX))
        return false;
    ERR_clear_error();
    EVP_PKEY* parsedKey = nullptr;
    X509* parsedCertificate = nullptr;
    STACK_OF(X509)* parsedChain = nullptr;
    {
        // Only this scope sees the legacy provider (old PKCS#12 ciphers such as RC2).
        OSSL_LIB_CTX* previous =
            g_ssl.pkcs12Context != nullptr ? OSSL_LIB_CTX_set0_default(g_ssl.pkcs12Context) : nullptr;
        const unsigned char* p = data;
        PKCS12* pkcs12 = d2i_PKCS12(nullptr, &p, static_cast<long>(length));
        bool parsed = false;
        if (pkcs12 != nullptr) {
            // On success the key, the certificate and the chain belong to this method, and each of
            // them may still be null if the file lacks it.
            parsed = PKCS12_parse(pkcs12, password, &parsedKey, &parsedCertificate, &parsedChain) == 1;
            PKCS12_free(pkcs12);
        }
        // The default context is switched back before either error return. Otherwise this thread
        // would go on using the PKCS#12 context for its later OpenSSL work.
        if (previous != nullptr)
            OSSL_LIB_CTX_set0_default(previous);
        if (pkcs12 == nullptr) {
            Fail("Reading own certificate failed with error 0x%08X: %s");
            return false;
        }
        if (!parsed) {
            Fail("Parsing own certificate failed with error 0x%08X: %s");
            return false;
        }
    }
    // The copies are made only now, with the normal default context in place again, so they are
    // bound to its providers.
    EVP_PKEY* key = parsedKey != nullptr ? CopyKey(parsedKey) : nullptr;
    X509* certificate = parsedCertificate != nullptr ? CopyCertificate(parsedCertificate) : nullptr;
    std::vector<X509*> chain;
    for (int i = 0; parsedChain != nullptr && i < sk_X509_num(parsedChain); ++i) {
        X509* copy = CopyCertificate(sk_X509_value(parsedChain, i));
        if (copy != nullptr)
            chain.push_back(copy);
    }
    // The parsed originals are no longer needed once copied, and releasing them here covers the
    // success and failure paths below alike.
    EVP_PKEY_free(parsedKey);
    X509_free(parsedCertificate);
    sk_X509_pop_free(parsedChain, X509_free);

    bool ok = false;
    if (CTracer::IsEnabled()) {
        char subject[128] = "";
        X509_NAME* name = certificate != nullptr ? X509_get_subject_name(certificate) : nullptr;
        if (name == nullptr)
            BSE_TRACE("E", kComponent, "Error getting subject name of own certificate.");
        else
            X509_NAME_oneline(name, subject, sizeof subject);
        BSE_TRACE("I", kComponent, "Setting own certificate: %s", subject);
    }
    // Both calls take their own references, so the local ones are still freed at the end. The
    // certificate is set first, and setting the key then also checks that it matches.
    if (certificate == nullptr || key == nullptr || SSL_CTX_use_certificate(m_ctx, certificate) != 1 ||
        SSL_CTX_use_PrivateKey(m_ctx, key) != 1) {
        Fail("Setting own certificate failed with error 0x%08X: %s");
    } else {
        ok = true;
        for (std::size_t i = 0; i < chain.size(); ++i) {
            // Unlike the calls above, this one takes over the caller's reference on success, so an
            // added certificate must not be freed here.
            if (SSL_CTX_add_extra_chain_cert(m_ctx, chain[i]) != 1) {
                Fail("Adding certificate chain failed with error 0x%08X: %s");
                ok = false;
                // Frees the certificates the context did not take. If three are given and the
                // second fails, the second and third are freed, while the first stays with the
                // context.
                for (std::size_t j = i; j < chain.size(); ++j)
                    X509_free(chain[j]);
                break;
            }
        }
        chain.clear(); // taken over by the context
    }
    // Has work only if the certificate or key was refused; otherwise the list was emptied above.
    for (X509* c : chain)
        X509_free(c);
    EVP_PKEY_free(key);
    X509_free(certificate);
    return ok;
}

bool CSslContext::AddCertificate(void* x509) {
    // Takes over the caller's certificate, which must be a non-null X509, whatever the outcome.
    X509* certificate = static_cast<X509*>(x509);
    if (CTracer::IsEnabled()) {
        char subject[128] = "";
        X509_NAME* name = X509_get_subject_name(certificate);
        if (name == nullptr)
            BSE_TRACE("E", kComponent, "Error getting subject name of trusted certificate.");
        else
            X509_NAME_oneline(name, subject, sizeof subject);
        BSE_TRACE("I", kComponent, "Adding trusted certificate: %s", subject);
    }
    const bool added = X509_STORE_add_cert(SSL_CTX_get_cert_store(m_ctx), certificate) == 1;
    // The store holds its own reference after a successful add, so the local one is dropped in
    // both cases.
    X509_free(certificate);
    if (!added) {
        Fail("Adding trusted certificate failed with error 0x%08X: %s");
        return false;
    }
    m_hasTrusted = true;
    // Asks peers for a certificate and verifies it. In a server context a client that sends none
    // is still accepted, because the flag that would demand one is not set.
    SSL_CTX_set_verify(m_ctx, SSL_VERIFY_PEER, nullptr);
    return true;
}

bool CSslContext::AddTrustedCertificate(const unsigned char* data, std::size_t length) {
    if (m_ctx == nullptr || data == nullptr || length > static_cast<std::size_t>(INT_MAX))
        return false;
    ERR_clear_error();
    const unsigned char* p = data;
    // DER is tried first, then PEM. The queue is cleared in between, so a failure reports the PEM
    // attempt.
    X509* certificate = d2i_X509(nullptr, &p, static_cast<long>(length));
    if (certificate == nullptr) {
        ERR_clear_error();
        BIO* memory = BIO_new_mem_buf(data, static_cast<int>(length));
        if (memory != nullptr) {
            certificate = PEM_read_bio_X509(memory, nullptr, nullptr, nullptr);
            BIO_free(memory);
        }
    }
    if (certificate == nullptr) {
        Fail("Reading trusted certificate failed with error 0x%08X: %s");
        return false;
    }
    return AddCertificate(certificate);
}

bool CSslContext::AddTrustedCertificates(const unsigned char* data, std::size_t length) {
    if (m_ctx == nullptr || data == nullptr || length > static_cast<std::size_t>(INT_MAX))
        return false;
    ERR_clear_error();
    BIO* memory = BIO_new_mem_buf(data, static_cast<int>(length));
    if (memory == nullptr)
        return false;
    int added = 0;
    bool ok = true;
    // Each call continues after the block read before and answers null when no further one is
    // found. Certificates added before a failure stay in the store.
    while (X509* certificate = PEM_read_bio_X509(memory, nullptr, nullptr, nullptr)) {
        if (!AddCertificate(certificate)) {
            ok = false;
            break;
        }
        ++added;
    }
    BIO_free(memory);
    if (!ok)
        return false;
    // The end of the blocks leaves "no start line" in the queue.
    ERR_clear_error();
    // Without a PEM block the data may still be a single DER certificate, which the other method
    // can read.
    if (added == 0)
        return AddTrustedCertificate(data, length);
    return true;
}

bool CSslContext::PrepareClientVerification() {
    if (m_ctx == nullptr)
        return false;
    // The system's certificates are used only if the program named none of its own. They stay once
    // loaded, so own certificates must be added before the first client connection if they are to
    // replace them.
    if (!m_hasTrusted && !m_defaultPathsLoaded) {
        m_defaultPathsLoaded = true;
        ERR_clear_error();
        // A failure is tolerated here: without a trusted certificate the later handshake fails in
        // verification.
        if (SSL_CTX_set_default_verify_paths(m_ctx) != 1)
            ERR_clear_error();
    }
    return true;
}

// ---------------------------------------------------------------------------
// CSslFilter

CSslFilter::CSslFilter(CSslContext* context, INetworkStream* stream, int mode, const char* peerName)
    : m_context(context), m_stream(stream) {
    if (!m_context || !m_context->IsValid() || !m_stream || !m_stream->IsValid())
        return;
    m_bio = CreateNetworkBio(m_stream.Get());
    if (m_bio == nullptr)
        return;
    ERR_clear_error();
    m_ssl = SSL_new(m_context->GetHandle());
    if (m_ssl == nullptr) {
        // Construction failed, so freeing the BIO must not close the caller's stream.
        BIO_set_shutdown(m_bio, BIO_NOCLOSE);
        BIO_free(m_bio);
        m_bio = nullptr;
        SetLastError(new CSslCryptoError(static_cast<std::uint32_t>(ERR_get_error())));
        TraceFailure("[%u] Creating connection failed with error %d: %s");
        return;
    }
    // The connection now owns the BIO, used for both directions, and m_bio is just a view of it.
    // Freeing the connection frees the BIO as well.
    SSL_set_bio(m_ssl, m_bio, m_bio);
    SSL_set_mode(m_ssl, SSL_MODE_AUTO_RETRY);
    if (mode == 0)
        mode = m_context->GetMode();
    const bool client = mode == 1;
    if (client) {
        // A chain check alone would accept a valid certificate of some other server, so a client
        // without a name to compare is refused before anything is sent.
        if (peerName == nullptr || *peerName == '\0') {
            SetLastError(new CError(kInvalidArgument, "argument", "peerName"));
            BSE_TRACE("E", kComponent, "[%u] Connection setup refused: no server name to verify the server by.",
                      Socket());
            return;
        }
        m_context->PrepareClientVerification();
        // Overrides the context's setting, so a client connection verifies the server even if no
        // trusted certificate was added.
        SSL_set_verify(m_ssl, SSL_VERIFY_PEER, nullptr);
        bool isAddress = false;
        const std::string host = PeerHost(peerName, isAddress);
        if (isAddress) {
            // An address is compared with the certificate's IP entries. It is not sent as the
            // server name, since that TLS extension carries host names only.
            X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(m_ssl), host.c_str());
        } else {
            // The first call tells the server which host is wanted, so that it can choose its
            // certificate; the second sets the name that certificate must match.
            SSL_set_tlsext_host_name(m_ssl, host.c_str());
            SSL_set1_host(m_ssl, host.c_str());
            // A wildcard must stand for a whole label: "*" is accepted there, "w*" is not.
            SSL_set_hostflags(m_ssl, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
        }
    }
    const int result = client ? SSL_connect(m_ssl) : SSL_accept(m_ssl);
    if (result != 1) {
        RecordFailure(result);
        TraceFailure("[%u] Connection setup failed with error %d: %s");
        return;
    }
    m_handshakeDone = true;
    if (CTracer::IsEnabled()) {
        const SSL_CIPHER* cipher = SSL_get_current_cipher(m_ssl);
        if (cipher == nullptr) {
            CTracer::Global().Trace("D", kComponent, "[%u] Handshake successful. Current cipher is unknown.", Socket());
        } else {
            char text[129] = "";
            SSL_CIPHER_description(cipher, text, sizeof text);
            std::string description = text;
            const char* blanks = " \t\r\n";
            const std::size_t first = description.find_first_not_of(blanks);
            const std::size_t last = description.find_last_not_of(blanks);
            // OpenSSL ends the description with a line break, which would split the trace line.
            description = first == std::string::npos ? std::string() : description.substr(first, last - first + 1);
            CTracer::Global().Trace("D", kComponent, "[%u] Handshake successful. Current cipher is: %s.", Socket(),
                                    description.c_str());
        }
    }
    // Stream calls during the handshake may have left a last error, which would look like a
    // failure of this constructor.
    SetLastError(nullptr);
}

CSslFilter::~CSslFilter() {
    // Declared first, so it is destroyed last and restores the caller's last error after the
    // clean-up below.
    const CKeepLastError keep;
    Close();
    if (m_ssl != nullptr)
        SSL_free(m_ssl); // frees the BIO, which closes the inner stream
    else if (m_bio != nullptr)
        BIO_free(m_bio);
}

unsigned CSslFilter::Socket() {
    return m_stream ? static_cast<unsigned>(m_stream->GetSocket()) : static_cast<unsigned>(-1);
}

bool CSslFilter::IsValid() const {
    return m_bio != nullptr && m_ssl != nullptr && m_handshakeDone;
}

void CSslFilter::SetTimeout(int seconds) {
    if (m_stream)
        m_stream->SetTimeout(seconds);
}

int CSslFilter::GetSocket() {
    return m_stream ? m_stream->GetSocket() : -1;
}

bool CSslFilter::IsClean() {
    if (!IsValid())
        return false;
    // Decrypted bytes not yet read are held inside OpenSSL, where the inner stream cannot see
    // them.
    if (SSL_pending(m_ssl) > 0)
        return false;
    return m_stream->IsClean();
}

bool CSslFilter::IsEndOfStream() {
    return m_closedByPeer || (m_stream && m_stream->IsEndOfStream());
}

void CSslFilter::RecordFailure(int result) {
    // Must come first: SSL_get_error inspects the error queue, which the next two lines empty.
    const int error = SSL_get_error(m_ssl, result);
    const auto code = static_cast<std::uint32_t>(ERR_get_error());
    ERR_clear_error();
    switch (error) {
    case SSL_ERROR_SSL: {
        const long verify = SSL_get_verify_result(m_ssl);
        // The verification result explains a failure only during the handshake. Afterwards it is
        // left out, so that a later record error is not blamed on the certificate.
        SetLastError(new CSslCryptoError(code, m_handshakeDone ? X509_V_OK : verify));
        m_fatal = true;
        break;
    }
    case SSL_ERROR_SYSCALL:
        // After this kind of error, as after the one above, OpenSSL forbids SSL_shutdown; the flag
        // makes Close skip it.
        m_fatal = true;
        if (code != 0)
            SetLastError(new CSslCryptoError(code));
        else if (CTLSError::Get()->GetCode() == 0)
            SetLastError(new CSslProtocolError(error, result)); // the stream failed without an error
        break;
    case SSL_ERROR_ZERO_RETURN:
        // The peer has sent its closing message. This is an orderly end, so the connection is not
        // marked fatal and Close may still answer it.
        m_closedByPeer = true;
        SetLastError(new CSslProtocolError(error, result));
        break;
    default:
        // Covers results such as a wanted retry, which leave the connection usable.
        SetLastError(new CSslProtocolError(error, result));
        break;
    }
}

void CSslFilter::TraceFailure(const char* format) {
    if (!CTracer::IsEnabled())
        return;
    const IError* error = CTLSError::Get();
    CTracer::Global().Trace("E", kComponent, format, Socket(), static_cast<int>(error->GetCode()),
                            MessageOf(*error).c_str());
}

std::size_t CSslFilter::Read(unsigned char* buffer, std::size_t size) {
    // Failure and orderly end both become zero here; callers that must tell them apart use ReadEx
    // or IsEndOfStream.
    const std::ptrdiff_t n = ReadEx(buffer, size);
    return n < 0 ? 0 : static_cast<std::size_t>(n);
}

std::ptrdiff_t CSslFilter::ReadEx(unsigned char* buffer, std::size_t size) {
    if (!IsValid() || buffer == nullptr) {
        SetLastError(new CErrnoError(ENOTCONN));
        return -1;
    }
    if (size == 0) {
        SetLastError(nullptr);
        return 0;
    }
    ERR_clear_error();
    // OpenSSL takes an int, so a larger buffer is filled by at most INT_MAX bytes per call.
    const int request = size > static_cast<std::size_t>(INT_MAX) ? INT_MAX : static_cast<int>(size);
    const int n = SSL_read(m_ssl, buffer, request);
    if (n > 0) {
        SetLastError(nullptr);
        return n;
    }
    RecordFailure(n);
    TraceFailure("[%u] Read failed with error %d: %s");
    // An orderly close answers 0 and other failures -1. The last error is set in both cases.
    return m_closedByPeer ? 0 : -1;
}

std::size_t CSslFilter::Write(const unsigned char* data, std::size_t size) {
    if (!IsValid() || data == nullptr) {
        SetLastError(new CErrnoError(ENOTCONN));
        return 0;
    }
    if (size == 0) {
        SetLastError(nullptr);
        return 0;
    }
    ERR_clear_error();
    // A larger block is written only in part, and the caller has to continue from the returned
    // count.
    const int request = size > static_cast<std::size_t>(INT_MAX) ? INT_MAX : static_cast<int>(size);
    const int n = SSL_write(m_ssl, data, request);
    if (n > 0) {
        SetLastError(nullptr);
        return static_cast<std::size_t>(n);
    }
    RecordFailure(n);
    TraceFailure("[%u] Write failed with error %d: %s");
    return 0;
}

bool CSslFilter::Close() {
    if (m_ssl == nullptr)
        return true;
    // After a fatal error or a failed handshake there is nothing to shut down.
    if (m_handshakeDone && !m_fatal) {
        ERR_clear_error();
        // Sends the closing message. A result of 0 means that the peer's own has not arrived yet,
        // which counts as success, as Close does not wait for it.
        const int result = SSL_shutdown(m_ssl);
        if (result < 0) {
            RecordFailure(result);
            TraceFailure("[%u] Connection shutdown failed with error %d: %s");
            // Keeps the connection object for the destructor or another Close, which then skips
            // the shutdown and just frees it.
            m_fatal = true;
            return false;
        }
    }
    // Also frees the BIO and thereby closes the inner stream, so m_bio must be cleared along with
    // m_ssl.
    SSL_free(m_ssl);
    m_ssl = nullptr;
    m_bio = nullptr;
    m_handshakeDone = false;
    return true;
}

} // namespace BSE
