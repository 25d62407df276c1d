#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../base/trace_capture.h"
#include "base/lasterror.h"
#include "net/http.h"
#include "net/httpclient.h"
#include "streams/memorystream.h"
#include "tls_test_util.h"

using BSE::CHttpClient;
using BSE::CHttpRequest;
using BSE::CHttpResponse;
using BSE::CObjectPtr;
using BSE::CUriReference;
using pdfa_test::CServerProcess;
using pdfa_test::CTestCertificates;
using Stream = BSE::IBasicStream<unsigned char>;

namespace {

std::uint32_t LastCode() {
    return BSE::CTLSError::Get()->GetCode();
}

std::vector<std::string> Peer(const std::string& mode, const std::vector<std::string>& more = {}) {
    std::vector<std::string> a{pdfa_test::Python(), "-u", pdfa_test::PeersScript(), mode};
    a.insert(a.end(), more.begin(), more.end());
    return a;
}

std::vector<std::string> TlsEcho() {
    const CTestCertificates& c = CTestCertificates::Get();
    return Peer("tls-echo", {c.Path("server.pem"), c.Path("server.key")});
}

std::string ReadAll(Stream* stream, std::ptrdiff_t* last = nullptr) {
    std::string out;
    unsigned char buffer[8192];
    std::ptrdiff_t n = 0;
    while (stream != nullptr && (n = stream->ReadEx(buffer, sizeof buffer)) > 0)
        out.append(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(n));
    if (last != nullptr)
        *last = n;
    return out;
}

struct SExchange {
    bool ok = false;
    int status = 0;
    std::string body;
    std::ptrdiff_t last = 0;
    std::uint32_t code = 0;
};

SExchange Get(CHttpClient& client, const std::string& url, bool readBody = true) {
    CHttpRequest request(CHttpRequest::eGet, CUriReference(url.c_str()));
    CHttpResponse response;
    SExchange r;
    r.ok = client.Execute(request, response);
    r.code = LastCode();
    r.status = response.m_iStatus;
    if (r.ok && readBody)
        r.body = ReadAll(response.m_pBody.Get(), &r.last);
    return r;
}

std::string Stats(const CServerProcess& server) {
    CHttpClient other(nullptr, 10);
    return Get(other, server.Url("/stats")).body;
}

// Every field of every trace line, one a line.
std::string TraceText(const pdfa_test::CTraceCapture& trace) {
    std::string text;
    for (const auto& fields : trace.Lines())
        for (const auto& f : fields)
            text += f + "\n";
    return text;
}

CObjectPtr<BSE::CSslContext> TrustingTestCa() {
    CObjectPtr<BSE::CSslContext> context(new BSE::CSslContext(1));
    const std::string pem = CTestCertificates::Get().Read("ca.pem");
    EXPECT_TRUE(context->AddTrustedCertificate(reinterpret_cast<const unsigned char*>(pem.data()), pem.size()));
    return context;
}

CObjectPtr<Stream> Open(CHttpClient& client, const std::string& url, Stream* local = nullptr,
                        std::int64_t blockSize = -1) {
    CObjectPtr<Stream> stream;
    stream.Attach(CHttpClient::OpenStream(client, CUriReference(url.c_str()), nullptr, local, blockSize));
    return stream;
}

} // namespace

TEST(HttpClient, KeepsOneConnectionAndDialsAnewAfterUnreadBytes) {
    CServerProcess server(Peer("origin"));
    ASSERT_GT(server.Port(), 0);
    CHttpClient client(nullptr, 10);
    EXPECT_EQ(Get(client, server.Url("/hello")).body, "hello");
    BSE::INetworkStream* first = client.GetConnection();
    EXPECT_EQ(Get(client, server.Url("/hello")).body, "hello");
    EXPECT_EQ(client.GetConnection(), first);
    EXPECT_EQ(Stats(server), "connections=2 requests=2 ranges=") << "two requests, one connection (and the query's)";

    pdfa_test::CTraceCapture trace;
    EXPECT_TRUE(Get(client, server.Url("/big"), false).ok); // the body stays unread
    EXPECT_EQ(Get(client, server.Url("/hello")).body, "hello");
    EXPECT_TRUE(trace.Has("I", "HTTP", "Dropping invalid, closed or dirty connection."));
    EXPECT_EQ(Stats(server), "connections=4 requests=5 ranges=");
}

TEST(HttpClient, ConnectionCloseKeepsTheBodyReadable) {
    CServerProcess server(Peer("origin"));
    ASSERT_GT(server.Port(), 0);
    CHttpClient client(nullptr, 10);
    CHttpRequest request(CHttpRequest::eGet, CUriReference(server.Url("/close").c_str()));
    CHttpResponse response;
    ASSERT_TRUE(client.Execute(request, response));
    EXPECT_TRUE(response.m_bClose);
    EXPECT_EQ(client.GetConnection(), nullptr);
    EXPECT_EQ(ReadAll(response.m_pBody.Get()), "bye");
}

TEST(HttpClient, RedirectsUpToTheLimit) {
    CServerProcess server(Peer("origin"));
    ASSERT_GT(server.Port(), 0);
    CHttpClient client(nullptr, 10);
    CObjectPtr<Stream> ten = Open(client, server.Url("/redirect/10"));
    ASSERT_TRUE(ten) << std::hex << LastCode();
    EXPECT_EQ(ReadAll(ten.Get()).rfind("GET /echo HTTP/1.1\r\n", 0), 0u);
    ten = nullptr;
    pdfa_test::CTraceCapture trace;
    EXPECT_FALSE(Open(client, server.Url("/redirect/11")));
    EXPECT_EQ(LastCode(), 0x80300023u);
    EXPECT_TRUE(trace.Has("E", "HTTP", "Too many redirections"));
}

TEST(HttpClient, ChunkedAndDeflateBodies) {
    CServerProcess server(Peer("origin"));
    ASSERT_GT(server.Port(), 0);
    CHttpClient client(nullptr, 10);
    EXPECT_EQ(Get(client, server.Url("/chunked")).body, "Wikipedia");
    std::string expected;
    for (int i = 0; i < 50000; ++i)
        expected += static_cast<char>('A' + i % 7);
    SExchange deflated = Get(client, server.Url("/deflate-chunked"));
    EXPECT_EQ(deflated.body, expected);
    EXPECT_EQ(deflated.last, 0);
    EXPECT_EQ(Get(client, server.Url("/hello")).body, "hello");
    EXPECT_EQ(Stats(server), "connections=2 requests=3 ranges=") << "decoded bodies leave the connection clean";
}

TEST(HttpClient, CredentialsStayWithTheirServer) {
    CServerProcess server(Peer("origin"));
    ASSERT_GT(server.Port(), 0);
    const std::string port = std::to_string(server.Port());
    const std::string basic = "Authorization: Basic dXNlcjpwYTU1d29yZA=="; // user:pa55word
    pdfa_test::CTraceCapture trace;
    CHttpClient client(nullptr, 10);
    const std::string echo = Get(client, "http://user:pa55word@127.0.0.1:" + port + "/echo").body;
    EXPECT_EQ(echo.rfind("GET /echo HTTP/1.1\r\n", 0), 0u) << echo;
    EXPECT_NE(echo.find(basic), std::string::npos);
    // A redirect on the same server keeps them, one to another host drops them.
    CObjectPtr<Stream> same = Open(client, "http://user:pa55word@127.0.0.1:" + port + "/redirect/1");
    ASSERT_TRUE(same);
    EXPECT_NE(ReadAll(same.Get()).find(basic), std::string::npos);
    same = nullptr;
    CObjectPtr<Stream> other = Open(client, "http://user:pa55word@127.0.0.1:" + port + "/to-other");
    ASSERT_TRUE(other);
    const std::string otherEcho = ReadAll(other.Get());
    EXPECT_NE(otherEcho.find("Host: localhost:" + port), std::string::npos) << otherEcho;
    EXPECT_EQ(otherEcho.find("Authorization"), std::string::npos) << otherEcho;
    other = nullptr;
    const std::string lines = TraceText(trace);
    EXPECT_EQ(lines.find("pa55word"), std::string::npos);
    EXPECT_EQ(lines.find("dXNlcjpwYTU1d29yZA"), std::string::npos);
    EXPECT_NE(lines.find("--> GET /echo HTTP/1.1"), std::string::npos) << "the run was traced";
}

TEST(HttpClient, ProxyGetsItsCredentialsTheTunnelDoesNot) {
    ASSERT_TRUE(CTestCertificates::Get().Ok());
    pdfa_test::CTempFolder folder;
    const std::string log = folder.File("proxy.log");
    CServerProcess proxy(Peer("proxy", {log}));
    CServerProcess tls(TlsEcho());
    ASSERT_GT(proxy.Port(), 0);
    ASSERT_GT(tls.Port(), 0);
    const std::string proxyBasic = "Proxy-Authorization: Basic cHVzZXI6cHBhc3M="; // puser:ppass
    pdfa_test::CTraceCapture trace;
    const CUriReference proxyUri(("http://puser:ppass@127.0.0.1:" + std::to_string(proxy.Port())).c_str());
    CHttpClient client(&proxyUri, 10);
    EXPECT_STREQ(client.m_Proxy.m_text.GetData(), ("127.0.0.1:" + std::to_string(proxy.Port())).c_str());

    // An http target: absolute form without user information, with the proxy's credentials.
    const std::string plain = Get(client, "http://user:pw@example.invalid:81/path?q=1#frag").body;
    EXPECT_EQ(plain.rfind("GET http://example.invalid:81/path?q=1 HTTP/1.1\r\n", 0), 0u) << plain;
    EXPECT_NE(plain.find(proxyBasic), std::string::npos) << plain;

    // An https target: CONNECT with the credentials, the tunnelled request in origin form
    // without them.
    client.SetTlsContext(TrustingTestCa().Get());
    const std::string tunnelled = Get(client, "https://localhost:" + std::to_string(tls.Port()) + "/secret").body;
    EXPECT_EQ(tunnelled.rfind("GET /secret HTTP/1.1\r\n", 0), 0u) << tunnelled;
    EXPECT_EQ(tunnelled.find("Proxy-Authorization"), std::string::npos) << tunnelled;
    const std::string received = pdfa_test::ReadFile(log);
    EXPECT_NE(received.find("CONNECT localhost:" + std::to_string(tls.Port()) + " HTTP/1.1\r\n"), std::string::npos)
        << received;
    const std::size_t connect = received.find("CONNECT");
    EXPECT_NE(received.find(proxyBasic, connect), std::string::npos) << received;

    // With a TLS context held, absolute-form requests still carry the proxy's credentials.
    const std::string again = Get(client, "http://example.invalid/again").body;
    EXPECT_NE(again.find(proxyBasic), std::string::npos) << again;

    const std::string lines = TraceText(trace);
    EXPECT_EQ(lines.find("ppass"), std::string::npos);
    EXPECT_EQ(lines.find("cHVzZXI6cHBhc3M"), std::string::npos);
    EXPECT_EQ(lines.find("user:pw"), std::string::npos);
}

TEST(HttpClient, ProxyReachedOverTls) {
    ASSERT_TRUE(CTestCertificates::Get().Ok());
    const CTestCertificates& c = CTestCertificates::Get();
    pdfa_test::CTempFolder folder;
    const std::string log = folder.File("proxy.log");
    CServerProcess proxy(Peer("tls-proxy", {log, c.Path("server.pem"), c.Path("server.key")}));
    CServerProcess tls(TlsEcho());
    ASSERT_GT(proxy.Port(), 0);
    ASSERT_GT(tls.Port(), 0);
    const CUriReference proxyUri(("https://puser:ppass@localhost:" + std::to_string(proxy.Port())).c_str());
    CHttpClient client(&proxyUri, 10);
    client.SetTlsContext(TrustingTestCa().Get());
    const std::string plain = Get(client, "http://example.invalid/over-tls").body;
    EXPECT_EQ(plain.rfind("GET http://example.invalid/over-tls HTTP/1.1\r\n", 0), 0u) << plain;
    EXPECT_NE(plain.find("Proxy-Authorization: Basic cHVzZXI6cHBhc3M="), std::string::npos) << plain;
    const std::string tunnelled = Get(client, "https://localhost:" + std::to_string(tls.Port()) + "/inner").body;
    EXPECT_EQ(tunnelled.rfind("GET /inner HTTP/1.1\r\n", 0), 0u) << tunnelled;
    EXPECT_EQ(tunnelled.find("Proxy-Authorization"), std::string::npos) << tunnelled;
    // A proxy whose certificate does not verify is not used.
    CHttpClient untrusting(&proxyUri, 10);
    EXPECT_FALSE(Get(untrusting, "http://example.invalid/x").ok);
    EXPECT_NE(LastCode(), 0u);
}

TEST(HttpClient, SetProxyChecksTheScheme) {
    const CUriReference first("http://a:b@proxy.invalid:3128");
    CHttpClient client(&first, 10);
    EXPECT_TRUE(client.m_bUseProxy);
    EXPECT_STREQ(client.m_strProxyAuthorization.GetData(), "Basic YTpi");
    pdfa_test::CTraceCapture trace;
    const CUriReference ftp("ftp://proxy.invalid:21");
    EXPECT_FALSE(client.SetProxy(&ftp));
    EXPECT_TRUE(trace.Has("E", "HTTP", "Invalid Proxy URL scheme 'ftp:'"));
    EXPECT_STREQ(client.m_Proxy.m_text.GetData(), "proxy.invalid:3128");
    const CUriReference plain("https://other.invalid:8443");
    EXPECT_TRUE(client.SetProxy(&plain));
    EXPECT_TRUE(client.m_bProxyHttps);
    EXPECT_TRUE(client.m_strProxyAuthorization.IsEmpty());
    EXPECT_TRUE(client.SetProxy(nullptr));
    EXPECT_FALSE(client.m_bUseProxy);
}

TEST(HttpClient, TlsTargetsAreVerifiedAndReused) {
    ASSERT_TRUE(CTestCertificates::Get().Ok());
    CServerProcess tls(TlsEcho());
    ASSERT_GT(tls.Port(), 0);
    const std::string port = std::to_string(tls.Port());
    {
        // The context made on demand verifies against the system's store, which lacks the test CA.
        CHttpClient client(nullptr, 10);
        const SExchange refused = Get(client, "https://localhost:" + port + "/echo");
        EXPECT_FALSE(refused.ok);
        EXPECT_NE(refused.code, 0u);
        ASSERT_TRUE(client.GetTlsContext());
        EXPECT_EQ(client.GetTlsContext()->GetMode(), 1);
    }
    CHttpClient client(nullptr, 10);
    client.SetTlsContext(TrustingTestCa().Get());
    for (const std::string host : {"localhost", "127.0.0.1"}) {
        const SExchange first = Get(client, "https://" + host + ":" + port + "/echo");
        ASSERT_TRUE(first.ok) << host << std::hex << first.code;
        EXPECT_NE(first.body.find("Host: " + host + ":" + port), std::string::npos);
        BSE::INetworkStream* connection = client.GetConnection();
        EXPECT_TRUE(Get(client, "https://" + host + ":" + port + "/echo").ok);
        EXPECT_EQ(client.GetConnection(), connection) << "the clean TLS connection is reused";
    }
    const SExchange notified = Get(client, "https://localhost:" + port + "/notify");
    EXPECT_EQ(notified.body, "all of it");
    EXPECT_EQ(notified.last, 0);
    const SExchange dropped = Get(client, "https://localhost:" + port + "/drop");
    EXPECT_EQ(dropped.body, "part of it");
    EXPECT_EQ(dropped.last, -1) << "a body cut by a broken TLS stream is no complete body";
}

TEST(HttpClient, ExecuteNeedsSchemeAndAuthority) {
    CHttpClient client(nullptr, 10);
    pdfa_test::CTraceCapture trace;
    for (const char* url : {"/relative", "ftp://host/x", "http:no-authority"}) {
        EXPECT_FALSE(Get(client, url).ok) << url;
        EXPECT_EQ(LastCode(), 0u) << url;
    }
    EXPECT_TRUE(trace.Has("E", "HTTP", "URL does not include scheme, connection cannot be established."));
    EXPECT_TRUE(trace.Has("E", "HTTP", "URL scheme ftp is not supported."));
    EXPECT_TRUE(trace.Has("E", "HTTP", "URL does not include authority, connection cannot be established."));
}

TEST(HttpCheckStatus, RedirectsAndFailures) {
    struct SCase {
        const char* base;
        int status;
        const char* location; // null: none
        int result;
        const char* next; // the URI afterwards
    } cases[] = {
        {"http://u:p@h/a", 200, nullptr, 0, "http://u:p@h/a"},
        {"http://u:p@h/a", 203, nullptr, 0, "http://u:p@h/a"},
        {"http://u:p@h/a", 302, "/b", 1, "http://u:p@h/b"},
        {"http://u:p@h/a", 301, "http://h/c", 1, "http://u:p@h/c"},
        {"http://u:p@h/a", 307, "http://h:80/c", 1, "http://u:p@h:80/c"},
        {"http://u:p@h/a", 308, "http://h:8080/c", 1, "http://h:8080/c"},
        {"http://u:p@h/a", 303, "https://h/c", 1, "https://h/c"},
        {"https://u:p@h/a", 302, "http://h/c", 1, "http://h/c"},
        {"http://u:p@h/a", 302, "http://other/c", 1, "http://other/c"},
        {"http://u:p@h/a", 302, nullptr, 2, "http://u:p@h/a"},
        {"http://u:p@h/a", 300, "/b", 2, "http://u:p@h/a"},
        {"http://u:p@h/a", 304, "/b", 2, "http://u:p@h/a"},
        {"http://u:p@h/a", 305, "/b", 2, "http://u:p@h/a"},
        {"http://u:p@h/a", 306, "/b", 2, "http://u:p@h/a"},
        {"http://u:p@h/a", 404, nullptr, 2, "http://u:p@h/a"},
    };
    for (const SCase& c : cases) {
        CHttpResponse response;
        response.SetStatus(c.status, "x");
        if (c.location != nullptr)
            response.SetField("Location", c.location);
        CUriReference uri(c.base);
        EXPECT_EQ(response.CheckStatus(uri), c.result) << c.status << " " << (c.location ? c.location : "");
        EXPECT_STREQ(uri.m_text.GetData(), c.next) << c.status << " " << (c.location ? c.location : "");
        if (c.result == 2) {
            EXPECT_EQ(LastCode(), 0x80300020u);
            auto* error = dynamic_cast<BSE::CContextError*>(BSE::CTLSError::Get());
            ASSERT_NE(error, nullptr);
            EXPECT_EQ(error->GetIntegerValue("code"), c.status);
            EXPECT_EQ(pdfa_test::Utf8(error->GetText("url")), "http://h/a") << "no user information in errors";
        } else {
            EXPECT_EQ(LastCode(), 0u);
        }
    }
}

TEST(HttpRangeRequestStream, LoadsOnlyTouchedBlocks) {
    CServerProcess server(Peer("origin"));
    ASSERT_GT(server.Port(), 0);
    std::string file;
    for (int i = 0; i < 10000; ++i)
        file += static_cast<char>(i % 251);
    CHttpClient client(nullptr, 10);
    CObjectPtr<BSE::CMemoryStream> local(new BSE::CMemoryStream(0, 8192));
    pdfa_test::CTraceCapture trace;
    CObjectPtr<Stream> stream = Open(client, server.Url("/file"), local.Get(), 4096);
    ASSERT_TRUE(stream) << std::hex << LastCode();
    auto* range = dynamic_cast<BSE::CHttpRangeRequestStream*>(stream.Get());
    ASSERT_NE(range, nullptr);
    EXPECT_EQ(stream->GetLength(), 10000);
    EXPECT_EQ(client.GetConnection(), nullptr) << "the range stream's client holds the connection";

    ASSERT_TRUE(stream->Seek(9000));
    unsigned char byte = 0;
    ASSERT_EQ(stream->Read(&byte, 1), 1u);
    EXPECT_EQ(byte, 9000 % 251);
    EXPECT_TRUE(range->IsBlockLoaded(2));
    EXPECT_EQ(range->GetLoadedBlockCount(), 1);
    EXPECT_EQ(Stats(server), "connections=2 requests=2 ranges=bytes=8192-12287");

    // A read across blocks loads the others, over the same connection.
    ASSERT_TRUE(stream->Seek(0));
    std::vector<unsigned char> all(10000);
    ASSERT_EQ(stream->Read(all.data(), all.size()), 10000u);
    EXPECT_EQ(std::string(all.begin(), all.end()), file);
    EXPECT_EQ(range->GetLoadedBlockCount(), 3);
    EXPECT_EQ(Stats(server),
              "connections=3 requests=5 ranges=bytes=8192-12287,bytes=0-4095,bytes=4096-8191");
    // The last block closes the connection.
    bool loaded = false, closedAfter = false;
    for (const auto& f : trace.Lines()) {
        if (f.size() != 7)
            continue;
        if (f[5] == "HTTP" && f[6] == "Ranges loaded: 3/3")
            loaded = true;
        else if (loaded && f[5] == "TCP" && f[6].find("Socket closed.") != std::string::npos)
            closedAfter = true;
    }
    EXPECT_TRUE(loaded);
    EXPECT_TRUE(closedAfter);

    // Everything is local now: the server may go.
    server.Stop();
    ASSERT_TRUE(stream->Seek(5000));
    ASSERT_EQ(stream->Read(&byte, 1), 1u);
    EXPECT_EQ(byte, 5000 % 251);
    EXPECT_EQ(stream->Write(&byte, 1), 0u);
}

TEST(HttpRangeRequestStream, RefusesWrongAnswers) {
    CServerProcess server(Peer("origin"));
    ASSERT_GT(server.Port(), 0);
    struct SCase {
        const char* path;
        std::uint32_t code;
    } cases[] = {{"/file-200", 0x80300020u}, {"/file-badrange", 0x80300022u}, {"/file-mid", 0x80300022u}};
    for (const SCase& c : cases) {
        CHttpClient client(nullptr, 10);
        CObjectPtr<BSE::CMemoryStream> local(new BSE::CMemoryStream(0, 8192));
        CObjectPtr<Stream> stream = Open(client, server.Url(c.path), local.Get(), 4096);
        ASSERT_TRUE(stream) << c.path;
        unsigned char byte;
        EXPECT_EQ(stream->ReadEx(&byte, 1), -1) << c.path;
        EXPECT_EQ(LastCode(), c.code) << c.path;
        EXPECT_EQ(dynamic_cast<BSE::CHttpRangeRequestStream*>(stream.Get())->GetLoadedBlockCount(), 0) << c.path;
        if (c.code == 0x80300020u) {
            auto* error = dynamic_cast<BSE::CContextError*>(BSE::CTLSError::Get());
            ASSERT_NE(error, nullptr);
            EXPECT_EQ(error->GetIntegerValue("code"), 200);
        }
    }
}

TEST(HttpRangeRequestStream, SmallFilesAreFetchedWhole) {
    CServerProcess server(Peer("origin"));
    ASSERT_GT(server.Port(), 0);
    CHttpClient client(nullptr, 10);
    CObjectPtr<BSE::CMemoryStream> local(new BSE::CMemoryStream(0, 8192));
    pdfa_test::CTraceCapture trace;
    CObjectPtr<Stream> stream = Open(client, server.Url("/file"), local.Get(), 8192);
    ASSERT_TRUE(stream);
    EXPECT_EQ(stream.Get(), static_cast<Stream*>(local.Get()));
    EXPECT_EQ(ReadAll(stream.Get()).size(), 10000u);
    EXPECT_TRUE(trace.Has("I", "HTTP", "Not using range requests for small files."));
}
