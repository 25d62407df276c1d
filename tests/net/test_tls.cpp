/*
 * Checks the TLS filter and its context against real peers: server processes started for the test,
 * and once a thread in this process that plays the server. A typical test starts a server, fills a
 * context with trusted or own certificates, connects through the filter, and then looks at
 * validity, error code, message and trace. The certificates are shared by all tests, and the
 * fixture stops a test early if they could not be made. The filter's read results carry the main
 * distinction: 0 for an orderly end, -1 for a failure.
 */
#include <gtest/gtest.h>

#include <openssl/provider.h>

#include <string>
#include <thread>
#include <vector>

#include "../base/trace_capture.h"
#include "base/lasterror.h"
#include "net/ssl.h"
#include "net/tcpaddress.h"
#include "net/tcpstream.h"
#include "tls_test_util.h"

using BSE::CObjectPtr;
using BSE::CSslContext;
using BSE::CSslFilter;
using pdfa_test::CServerProcess;
using pdfa_test::CTestCertificates;
using pdfa_test::TlsServer;

namespace {

std::string LastMessage() {
    const BSE::IError* error = BSE::CTLSError::Get();
    // The first call only asks for the length. The buffer has one extra zeroed element, so the
    // text is terminated whether or not the length counts the terminator.
    const std::size_t n = error->GetMessage(nullptr, 0);
    std::vector<unsigned short> text(n + 1, 0);
    if (n > 0)
        error->GetMessage(text.data(), n);
    return pdfa_test::Utf8(text.data());
}

// The outcome of one connection attempt. Code and message are copied at once, because later calls
// can replace the last error.
struct SConnection {
    CObjectPtr<CSslFilter> filter;
    bool valid = false;
    std::uint32_t code = 0;
    std::string message;
};

SConnection Connect(CSslContext* context, int port, const char* peer) {
    BSE::CTcpAddressResolver resolver("127.0.0.1", static_cast<std::uint16_t>(port));
    CObjectPtr<BSE::CTCPStream> tcp(new BSE::CTCPStream(resolver.GetAddress(), 10));
    SConnection c;
    // The 1 selects the client role; the server test passes 0. The local TCP pointer goes away on
    // return, and many callers pass a temporary context, so the tests rely on the filter keeping
    // what it needs alive.
    c.filter = new CSslFilter(context, tcp.Get(), 1, peer);
    c.valid = c.filter->IsValid();
    c.code = BSE::CTLSError::Get()->GetCode();
    c.message = LastMessage();
    return c;
}

// Sends a request and reads until the end: the bytes, and the result of the last read.
std::string Exchange(CSslFilter* filter, const std::string& request, std::ptrdiff_t* last = nullptr) {
    filter->WriteAll(reinterpret_cast<const unsigned char*>(request.data()), request.size());
    std::string response;
    unsigned char buffer[4096];
    std::ptrdiff_t n;
    // The loop ends only when the peer closes or a read fails, so this suits servers that close
    // after answering. The last result tells the two apart.
    while ((n = filter->ReadEx(buffer, sizeof buffer)) > 0)
        response.append(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(n));
    if (last != nullptr)
        *last = n;
    return response;
}

CObjectPtr<CSslContext> Trusting(const std::string& name) {
    // Contexts for clients are made with 1, the server's context with 2.
    CObjectPtr<CSslContext> context(new CSslContext(1));
    const std::string pem = CTestCertificates::Get().Read(name);
    EXPECT_TRUE(context->AddTrustedCertificate(reinterpret_cast<const unsigned char*>(pem.data()), pem.size()));
    return context;
}

class Tls : public ::testing::Test {
protected:
    // A fatal failure in SetUp keeps the test body from running.
    void SetUp() override { ASSERT_TRUE(CTestCertificates::Get().Ok()) << "openssl could not make certificates"; }
};

} // namespace

TEST_F(Tls, TrustedCaVerifiesNameAndAddress) {
    CServerProcess server(TlsServer("server"));
    ASSERT_GT(server.Port(), 0);
    CObjectPtr<CSslContext> context = Trusting("ca.pem");
    // Both rounds connect to 127.0.0.1. Only the name to verify changes, so the certificate must
    // cover the host name as well as the address.
    for (const char* peer : {"localhost", "127.0.0.1"}) {
        SConnection c = Connect(context.Get(), server.Port(), peer);
        ASSERT_TRUE(c.valid) << peer << ": " << c.message;
        EXPECT_EQ(c.code, 0u);
        // Searching backwards from position 0 can match only at the start, so this is a "starts
        // with" test.
        EXPECT_EQ(Exchange(c.filter.Get(), "GET / HTTP/1.0\r\n\r\n").rfind("HTTP/1.0 200 ok", 0), 0u) << peer;
    }
}

TEST_F(Tls, ServerCertificateItselfIsAnAnchor) {
    CServerProcess server(TlsServer("server"));
    ASSERT_GT(server.Port(), 0);
    // The context holds the server's certificate but not its issuer. This passes only if
    // verification may end at a trusted certificate that is not a self-signed root.
    EXPECT_TRUE(Connect(Trusting("server.pem").Get(), server.Port(), "localhost").valid);
}

TEST_F(Tls, VerificationFailuresNameTheirReason) {
    // Each row breaks verification in one way: no known issuer, a self-signed certificate, a wrong
    // name or a wrong CA. The two "other" rows share certificate and CA, so the form of the peer
    // name alone decides between a host name and an IP address mismatch.
    struct SCase {
        const char* certificate;
        const char* trusted; // null: no certificate added, the system's store
        const char* peer;
        // Only a part of the message is compared. For the self-signed case it is just "self", as
        // OpenSSL releases differ in writing "self signed" or "self-signed".
        const char* reason;
    } cases[] = {
        {"server", nullptr, "localhost", "unable to get local issuer certificate"},
        {"self", "ca.pem", "localhost", "self"},
        {"other", "ca.pem", "localhost", "hostname mismatch"},
        {"other", "ca.pem", "127.0.0.1", "IP address mismatch"},
        {"server", "ca2.pem", "localhost", "unable to get local issuer certificate"},
    };
    for (const SCase& c : cases) {
        // A server process presents one certificate, so each row starts its own.
        CServerProcess server(TlsServer(c.certificate));
        ASSERT_GT(server.Port(), 0);
        CObjectPtr<CSslContext> context = c.trusted != nullptr ? Trusting(c.trusted) : CObjectPtr<CSslContext>(new CSslContext(1));
        pdfa_test::CTraceCapture trace;
        SConnection connection = Connect(context.Get(), server.Port(), c.peer);
        EXPECT_FALSE(connection.valid) << c.certificate << " " << c.peer;
        EXPECT_NE(connection.code, 0u);
        EXPECT_NE(connection.message.find("certificate verify failed"), std::string::npos) << connection.message;
        EXPECT_NE(connection.message.find(c.reason), std::string::npos) << connection.message;
        EXPECT_TRUE(trace.HasPrefix("SSL", "[")) << "the failed set-up is traced";
        // An invalid filter refuses reads and writes.
        unsigned char byte = 0;
        EXPECT_EQ(connection.filter->ReadEx(&byte, 1), -1);
        EXPECT_EQ(connection.filter->Write(&byte, 1), 0u);
    }
}

TEST_F(Tls, ClientWithoutPeerNameIsRefused) {
    CServerProcess server(TlsServer("server"));
    ASSERT_GT(server.Port(), 0);
    // The cast gives both list elements the same type, without which the list type could not be
    // deduced.
    for (const char* peer : {static_cast<const char*>(nullptr), ""}) {
        SConnection c = Connect(Trusting("ca.pem").Get(), server.Port(), peer);
        EXPECT_FALSE(c.valid);
        EXPECT_EQ(c.code, 0x80300052u);
    }
}

TEST_F(Tls, Tls11ServerIsRefused) {
    // OpenSSL 3 does not offer TLS 1.1 at its default security level. Level 0 lets the server
    // speak it, so that the refusal comes from the client.
    CServerProcess server(TlsServer("server", {"-tls1_1", "-cipher", "DEFAULT@SECLEVEL=0"}));
    ASSERT_GT(server.Port(), 0);
    SConnection c = Connect(Trusting("ca.pem").Get(), server.Port(), "localhost");
    EXPECT_FALSE(c.valid);
    EXPECT_NE(c.code, 0u);
}

TEST_F(Tls, PlainTextServerFailsTheHandshake) {
    // This peer sends plain text where the client expects a TLS handshake message.
    CServerProcess server({pdfa_test::Python(), "-u", pdfa_test::PeersScript(), "banner"});
    ASSERT_GT(server.Port(), 0);
    pdfa_test::CTraceCapture trace;
    SConnection c = Connect(Trusting("ca.pem").Get(), server.Port(), "localhost");
    EXPECT_FALSE(c.valid);
    EXPECT_NE(c.code, 0u);
    EXPECT_TRUE(trace.HasPrefix("SSL", "[")) << "Connection setup failed is traced";
}

TEST_F(Tls, FilterOverInvalidStreamIsInvalidWithoutError) {
    CObjectPtr<BSE::CTCPStream> closed(new BSE::CTCPStream(-1, 5));
    // Cleared after the invalid stream is built, so the 0 at the end shows that making the filter
    // has set no error of its own.
    BSE::SetLastError(nullptr);
    CObjectPtr<CSslFilter> filter(new CSslFilter(Trusting("ca.pem").Get(), closed.Get(), 1, "localhost"));
    EXPECT_FALSE(filter->IsValid());
    EXPECT_EQ(BSE::CTLSError::Get()->GetCode(), 0u);
}

TEST_F(Tls, ClientCertificatesFromPkcs12) {
    // With the capital V, the OpenSSL server demands a client certificate and does not merely ask
    // for one.
    CServerProcess server(TlsServer("server", {"-Verify", "1", "-CAfile", CTestCertificates::Get().Path("ca.pem")}));
    ASSERT_GT(server.Port(), 0);
    // The second file needs algorithms that OpenSSL 3 keeps in its legacy provider, so it tests
    // the loading path that the first one does not need.
    for (const char* file : {"client.p12", "client-legacy.p12"}) {
        CObjectPtr<CSslContext> context = Trusting("ca.pem");
        const std::string p12 = CTestCertificates::Get().Read(file);
        ASSERT_TRUE(context->SetOwnCertificate(reinterpret_cast<const unsigned char*>(p12.data()), p12.size(), "secret"))
            << file;
        SConnection c = Connect(context.Get(), server.Port(), "localhost");
        ASSERT_TRUE(c.valid) << file << ": " << c.message;
        EXPECT_EQ(Exchange(c.filter.Get(), "GET / HTTP/1.0\r\n\r\n").rfind("HTTP/1.0 200 ok", 0), 0u) << file;
        // The legacy provider served the PKCS#12 file only; TLS's library context lacks it.
        EXPECT_EQ(OSSL_PROVIDER_available(nullptr, "legacy"), 0);
    }
    // Without a client certificate the server gives nothing.
    SConnection c = Connect(Trusting("ca.pem").Get(), server.Port(), "localhost");
    // Both outcomes are right. In TLS 1.3 the client finishes its handshake before the server has
    // judged the missing certificate, so the refusal shows up only in the first read. In TLS 1.2
    // the handshake itself fails.
    if (c.valid) {
        std::ptrdiff_t last = 0;
        EXPECT_EQ(Exchange(c.filter.Get(), "GET / HTTP/1.0\r\n\r\n", &last), "");
        EXPECT_EQ(last, -1);
    }
}

TEST_F(Tls, Pkcs12WithWrongPasswordFailsInParsing) {
    for (const char* file : {"client.p12", "client-legacy.p12"}) {
        CObjectPtr<CSslContext> context(new CSslContext(1));
        const std::string p12 = CTestCertificates::Get().Read(file);
        pdfa_test::CTraceCapture trace;
        EXPECT_FALSE(context->SetOwnCertificate(reinterpret_cast<const unsigned char*>(p12.data()), p12.size(), "wrong"));
        // Loading has two steps with separate traces. A wrong password gets through reading the
        // file and fails in parsing, while the junk below already fails in reading.
        EXPECT_TRUE(trace.HasPrefix("SSL", "Parsing own certificate failed with error 0x")) << file;
        EXPECT_NE(context->GetError().GetCode(), 0u);
        const std::u16string password = u"secret";
        // The same context is used again, so a failed attempt must leave it usable. This call also
        // covers the overload that takes the password as 16-bit characters.
        EXPECT_TRUE(context->SetOwnCertificate(reinterpret_cast<const unsigned char*>(p12.data()), p12.size(),
                                               reinterpret_cast<const unsigned short*>(password.c_str())));
    }
    CObjectPtr<CSslContext> context(new CSslContext(1));
    const std::string junk = "not a PKCS#12 file";
    pdfa_test::CTraceCapture trace;
    EXPECT_FALSE(context->SetOwnCertificate(reinterpret_cast<const unsigned char*>(junk.data()), junk.size(), "x"));
    EXPECT_TRUE(trace.HasPrefix("SSL", "Reading own certificate failed with error 0x"));
}

TEST_F(Tls, TrustedCertificatesInDerPemAndBundles) {
    CServerProcess server(TlsServer("server"));
    ASSERT_GT(server.Port(), 0);
    const std::string der = CTestCertificates::Get().Read("ca.der");
    const std::string bundle = CTestCertificates::Get().Read("bundle.pem"); // the other CA first
    auto bytes = [](const std::string& s) { return reinterpret_cast<const unsigned char*>(s.data()); };

    CObjectPtr<CSslContext> fromDer(new CSslContext(1));
    ASSERT_TRUE(fromDer->AddTrustedCertificate(bytes(der), der.size()));
    EXPECT_TRUE(Connect(fromDer.Get(), server.Port(), "localhost").valid);

    CObjectPtr<CSslContext> firstOnly(new CSslContext(1));
    // The singular method takes just the first certificate of the bundle, which is the wrong CA
    // here, so the connection must fail. The plural one below takes them all and succeeds.
    ASSERT_TRUE(firstOnly->AddTrustedCertificate(bytes(bundle), bundle.size()));
    EXPECT_FALSE(Connect(firstOnly.Get(), server.Port(), "localhost").valid);

    CObjectPtr<CSslContext> every(new CSslContext(1));
    ASSERT_TRUE(every->AddTrustedCertificates(bytes(bundle), bundle.size()));
    EXPECT_TRUE(Connect(every.Get(), server.Port(), "localhost").valid);

    CObjectPtr<CSslContext> junk(new CSslContext(1));
    pdfa_test::CTraceCapture trace;
    // The temporary string lives until the call has returned, so the pointer into it stays valid.
    EXPECT_FALSE(junk->AddTrustedCertificate(bytes(std::string("junk")), 4));
    EXPECT_TRUE(trace.HasPrefix("SSL", "Reading trusted certificate failed with error 0x"));
}

TEST_F(Tls, CipherListThatSelectsNothingFails) {
    CObjectPtr<CSslContext> context(new CSslContext(1));
    // A list that does match comes first, to show that the later failure is due to the name and
    // not to the call.
    EXPECT_TRUE(context->SetCipherList("ECDHE+AESGCM"));
    pdfa_test::CTraceCapture trace;
    EXPECT_FALSE(context->SetCipherList("NOSUCHCIPHER"));
    EXPECT_TRUE(trace.HasPrefix("SSL", "Setting cipher list failed with error 0x"));
    char message[128];
    EXPECT_GT(context->GetErrorMessage(message, sizeof message), 0u);
    EXPECT_NE(std::string(message).find("cipher"), std::string::npos) << message;
}

TEST_F(Tls, CleanCloseEndsTheStreamADroppedConnectionFails) {
    const CTestCertificates& certificates = CTestCertificates::Get();
    CServerProcess server({pdfa_test::Python(), "-u", pdfa_test::PeersScript(), "tls-echo",
                           certificates.Path("server.pem"), certificates.Path("server.key")});
    ASSERT_GT(server.Port(), 0);
    CObjectPtr<CSslContext> context = Trusting("ca.pem");
    {
        SConnection c = Connect(context.Get(), server.Port(), "localhost");
        ASSERT_TRUE(c.valid) << c.message;
        // Starts with a value that Exchange can never store, so the 0 expected below must come
        // from the last read.
        std::ptrdiff_t last = 1;
        const std::string response = Exchange(c.filter.Get(), "GET /notify HTTP/1.1\r\n\r\n", &last);
        EXPECT_NE(response.find("all of it"), std::string::npos);
        EXPECT_EQ(last, 0);
        // The orderly end leaves a message too, so a message alone does not mean failure.
        EXPECT_EQ(LastMessage(), "The SSL connection has been closed.");
        EXPECT_TRUE(c.filter->IsEndOfStream());
    }
    {
        SConnection c = Connect(context.Get(), server.Port(), "localhost");
        ASSERT_TRUE(c.valid) << c.message;
        std::ptrdiff_t last = 0;
        // Some data arrives before the connection breaks. The caller must get -1, or it would take
        // the part for the whole.
        const std::string response = Exchange(c.filter.Get(), "GET /drop HTTP/1.1\r\n\r\n", &last);
        EXPECT_NE(response.find("part of it"), std::string::npos);
        EXPECT_EQ(last, -1) << "a broken TLS stream is no end of data";
        EXPECT_NE(BSE::CTLSError::Get()->GetCode(), 0u);
    }
}

TEST_F(Tls, PendingDecryptedBytesMakeTheConnectionDirty) {
    const CTestCertificates& certificates = CTestCertificates::Get();
    CServerProcess server({pdfa_test::Python(), "-u", pdfa_test::PeersScript(), "tls-echo",
                           certificates.Path("server.pem"), certificates.Path("server.key")});
    ASSERT_GT(server.Port(), 0);
    SConnection c = Connect(Trusting("ca.pem").Get(), server.Port(), "localhost");
    ASSERT_TRUE(c.valid) << c.message;
    const std::string request = "GET /echo HTTP/1.1\r\n\r\n";
    c.filter->WriteAll(reinterpret_cast<const unsigned char*>(request.data()), request.size());
    unsigned char byte = 0;
    // Reading one byte makes OpenSSL decrypt a whole record. The rest then waits inside the TLS
    // layer where the socket cannot show it, so IsClean has to look there as well.
    ASSERT_EQ(c.filter->ReadEx(&byte, 1), 1);
    EXPECT_FALSE(c.filter->IsClean());
    unsigned char rest[4096];
    std::size_t got = 1;
    // The request has 22 bytes and the header 39, so the answer has 61, of which one is already
    // read. Counting is needed because the connection stays open and no end of stream would stop
    // the loop.
    const std::size_t expected =
        std::string("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(request.size()) + "\r\n\r\n").size() +
        request.size();
    while (got < expected) {
        const std::ptrdiff_t n = c.filter->ReadEx(rest, sizeof rest);
        if (n <= 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    EXPECT_TRUE(c.filter->IsClean());
}

TEST_F(Tls, ServerRoleWithOwnCertificate) {
    BSE::CTcpAddressResolver resolver("127.0.0.1", 0);
    CObjectPtr<BSE::CTcpListener> listener(new BSE::CTcpListener(resolver.GetAddress(), 1));
    ASSERT_TRUE(listener->IsValid());
    BSE::CTcpAddress bound;
    ASSERT_TRUE(listener->GetLocalAddress(bound));

    CObjectPtr<CSslContext> serverContext(new CSslContext(2));
    const std::string p12 = CTestCertificates::Get().Read("server.p12");
    ASSERT_TRUE(serverContext->SetOwnCertificate(reinterpret_cast<const unsigned char*>(p12.data()), p12.size(), "secret"));
    std::string received;
    bool serverValid = false;
    // The server needs its own thread: each side of the handshake waits for the other, so a single
    // thread would block.
    std::thread server([&] {
        BSE::CTcpAddress peer;
        CObjectPtr<BSE::CTCPStream> accepted(listener->Accept(peer));
        if (!accepted)
            return;
        // Bounds the waiting in this thread, so that a client that fails cannot keep join from
        // returning.
        accepted->SetTimeout(10);
        // In the server role no peer name is needed, whereas a client without one is refused.
        CObjectPtr<CSslFilter> filter(new CSslFilter(serverContext.Get(), accepted.Get(), 0, nullptr));
        serverValid = filter->IsValid();
        unsigned char buffer[4];
        if (serverValid && filter->ReadAllEx(buffer, 4) == 4) {
            received.assign(reinterpret_cast<const char*>(buffer), 4);
            filter->WriteAll(reinterpret_cast<const unsigned char*>("pong"), 4);
        }
        // Close sends the notification that lets the client's last read return 0 instead of -1.
        filter->Close();
    });
    CObjectPtr<BSE::CTCPStream> tcp(new BSE::CTCPStream(bound, 10));
    CObjectPtr<CSslFilter> client(new CSslFilter(Trusting("ca.pem").Get(), tcp.Get(), 1, "localhost"));
    // Not a fatal check: leaving the function before join would destroy a running thread object,
    // which terminates the program.
    EXPECT_TRUE(client->IsValid()) << LastMessage();
    std::ptrdiff_t last = 1;
    const std::string answer = client->IsValid() ? Exchange(client.Get(), "ping", &last) : std::string();
    // The thread writes the two shared results without a lock, so they may be read only after
    // join.
    server.join();
    EXPECT_TRUE(serverValid);
    EXPECT_EQ(received, "ping");
    EXPECT_EQ(answer, "pong");
    EXPECT_EQ(last, 0) << "the server's close notification ends the stream";
}
