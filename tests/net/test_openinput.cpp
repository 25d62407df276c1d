// Opening inputs from local servers: python3 -m http.server for files, and the fixture
// script beside these tests for the peers that misbehave. Everything stays on 127.0.0.1.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "../base/trace_capture.h"
#include "net/http.h"
#include "base/limits.h"
#include "net_test_util.h"
#include "streams/memorystream.h"

using BSE::CObjectPtr;
using pdfa_test::CLogHandler;
using pdfa_test::CServerProcess;
using pdfa_test::CTempFolder;
using Stream = BSE::IBasicStream<unsigned char>;

namespace {

// Reads from the current position, not from the start, so after a seek it returns just the rest.
// Read reports the end and a failure alike as 0 here, which is why callers compare the content.
std::string ReadAll(Stream* stream) {
    std::string out;
    std::vector<unsigned char> buffer(100000);
    for (;;) {
        const std::size_t n = stream->Read(buffer.data(), buffer.size());
        if (n == 0)
            return out;
        out.append(reinterpret_cast<const char*>(buffer.data()), n);
    }
}

// A fixed seed gives the same bytes on each run. Unsigned arithmetic wraps by definition, and the
// shift leaves nine bits of which the cast keeps eight. Blocks that are lost, moved or repeated in
// transfer show up as a difference, which constant data would hide.
std::string Pattern(std::size_t n) {
    std::string data(n, '\0');
    std::uint32_t x = 12345;
    for (std::size_t i = 0; i < n; ++i) {
        x = x * 1103515245u + 12345u;
        data[i] = static_cast<char>(x >> 23);
    }
    return data;
}

// A server of the fixture script answering with the given raw response.
struct SRawServer {
    explicit SRawServer(const std::string& response) {
        // The file has to exist before the server starts, since the server is given its path.
        pdfa_test::WriteFile(m_folder.File("response"), response);
        m_server.Start(pdfa_test::Fixture("raw", m_folder.File("response")));
    }
    // Members are destroyed in reverse order, so the server goes away before the folder that holds
    // its response file.
    CTempFolder m_folder;
    CServerProcess m_server;
};

// Opens the URL; the stream, with the handler's errors.
CObjectPtr<Stream> Open(const std::string& url, CLogHandler& log) {
    // The returned stream belongs to the caller. Tests call IsValid on it without a null check, as
    // a failed open also gives a stream object, an invalid one, and reports through the handler.
    return CObjectPtr<Stream>(BSE::OpenInputStream(url.c_str(), &log));
}

} // namespace

// Points PDFTMPDIR to an empty folder for the length of a test, so that m_tmp.Count() tells how
// many temporary files exist at that moment.
class OpenInputStream : public ::testing::Test {
protected:
    // The environment belongs to the whole process, so TearDown has to remove the variable, or
    // later tests would be sent to a deleted folder.
    void SetUp() override { setenv("PDFTMPDIR", m_tmp.Path().c_str(), 1); }
    void TearDown() override { unsetenv("PDFTMPDIR"); }
    CTempFolder m_tmp;
};

// Covers both ways a body is kept: 70000 bytes stay in memory and leave the folder empty, while 12
// MiB go to a temporary file. In both cases the stream must allow seeking after it has been read
// to its end.
TEST_F(OpenInputStream, FilesFromHttpServerAreExact) {
    CTempFolder files;
    const std::string small = Pattern(70000);
    const std::string large = Pattern(12 * 1024 * 1024);
    pdfa_test::WriteFile(files.File("small.pdf"), small);
    pdfa_test::WriteFile(files.File("large.pdf"), large);
    pdfa_test::WriteFile(files.File("empty.pdf"), "");
    CServerProcess server(pdfa_test::FileServer(files.Path()));
    ASSERT_GT(server.Port(), 0);
    {
        CLogHandler log;
        CObjectPtr<Stream> stream = Open(server.Url("/small.pdf"), log);
        ASSERT_TRUE(stream->IsValid());
        // The name is the URL without port and credentials.
        EXPECT_STREQ(stream->GetName(), "http://127.0.0.1/small.pdf");
        EXPECT_FALSE(stream->IsFile());
        EXPECT_EQ(stream->GetLength(), 70000);
        EXPECT_EQ(m_tmp.Count(), 0u);
        EXPECT_TRUE(ReadAll(stream) == small);
        EXPECT_TRUE(log.m_codes.empty());
        ASSERT_TRUE(stream->Seek(1000));
        unsigned char byte = 0;
        EXPECT_EQ(stream->Read(&byte, 1), 1u);
        EXPECT_EQ(byte, static_cast<unsigned char>(small[1000]));
    }
    {
        CLogHandler log;
        CObjectPtr<Stream> stream = Open(server.Url("/large.pdf"), log);
        ASSERT_TRUE(stream->IsValid());
        // The file exists as long as the stream does; the count after this block checks that
        // releasing the stream removes it.
        EXPECT_EQ(m_tmp.Count(), 1u);
        EXPECT_EQ(stream->GetLength(), static_cast<std::int64_t>(large.size()));
        const std::string got = ReadAll(stream);
        // The sizes must agree before std::mismatch runs, because it takes the length from the
        // first range and would read past the end of a shorter second one.
        ASSERT_EQ(got.size(), large.size());
        // Compared as a bool so that a failure prints the offset of the first difference and not
        // 12 MiB of data.
        EXPECT_TRUE(got == large) << std::mismatch(got.begin(), got.end(), large.begin()).first - got.begin();
        // The document reader seeks in the body.
        EXPECT_TRUE(stream->Reset());
        EXPECT_TRUE(ReadAll(stream) == large);
        // A negative position counts from the end: -10 in 12582912 bytes is 12582902.
        ASSERT_TRUE(stream->Seek(-10));
        EXPECT_EQ(stream->Tell(), static_cast<std::int64_t>(large.size()) - 10);
        EXPECT_EQ(ReadAll(stream), large.substr(large.size() - 10));
        EXPECT_FALSE(stream->IsFile());
    }
    EXPECT_EQ(m_tmp.Count(), 0u);
    {
        // An empty file has no body to open.
        CLogHandler log;
        CObjectPtr<Stream> stream = Open(server.Url("/empty.pdf"), log);
        EXPECT_FALSE(stream->IsValid());
        ASSERT_EQ(log.m_codes.size(), 1u);
        EXPECT_EQ(log.m_codes[0], 0x80300020u);
        // The status itself was a success; the open fails because nothing came with it. The
        // property still carries the 200.
        EXPECT_EQ(log.Property("code"), "200");
    }
    {
        CLogHandler log;
        const std::string url = server.Url("/missing.pdf");
        CObjectPtr<Stream> stream = Open(url, log);
        EXPECT_FALSE(stream->IsValid());
        ASSERT_EQ(log.m_codes.size(), 1u);
        EXPECT_EQ(log.m_codes[0], 0x80300020u);
        // The reported URL keeps the port, unlike the name of an opened stream.
        EXPECT_EQ(log.Property("url"), url);
        EXPECT_EQ(log.Property("code"), "404");
        EXPECT_EQ(log.m_messages[0], "Server returned HTTP status code 404 for URL " + url + ".");
        EXPECT_EQ(m_tmp.Count(), 0u);
    }
}

TEST_F(OpenInputStream, LocalPaths) {
    CTempFolder files;
    pdfa_test::WriteFile(files.File("a.pdf"), "%PDF-1.4 local");
    {
        CLogHandler log;
        CObjectPtr<Stream> stream = Open(files.File("a.pdf"), log);
        ASSERT_TRUE(stream->IsValid());
        EXPECT_TRUE(stream->IsFile());
        EXPECT_EQ(ReadAll(stream), "%PDF-1.4 local");
    }
    {
        // "https:" is no fetch: it names a local path (here: none).
        CLogHandler log;
        CObjectPtr<Stream> stream = Open("https://127.0.0.1:1/a.pdf", log);
        EXPECT_FALSE(stream->IsValid());
        ASSERT_EQ(log.m_codes.size(), 1u);
        // The upper half of the code is compared, since the failures of HTTP fetches in these
        // tests lie in 0x8030xxxx. A code outside that range shows that the path was opened as a
        // file.
        EXPECT_NE(log.m_codes[0] & 0xFFFF0000u, 0x80300000u);
    }
    {
        // Nor is an upper-case scheme.
        CLogHandler log;
        CObjectPtr<Stream> stream = Open("HTTP://127.0.0.1:1/a.pdf", log);
        EXPECT_FALSE(stream->IsValid());
    }
}

TEST_F(OpenInputStream, ConnectionFailures) {
    // A port on which nothing listens.
    int port = 0;
    {
        // The server is started just to learn a free port, and is gone at the end of the block, so
        // the connection attempt afterwards is refused.
        CServerProcess gone(pdfa_test::Fixture("echo"));
        port = gone.Port();
        ASSERT_GT(port, 0);
    }
    CLogHandler log;
    CObjectPtr<Stream> stream = Open("http://127.0.0.1:" + std::to_string(port) + "/x.pdf", log);
    EXPECT_FALSE(stream->IsValid());
    ASSERT_EQ(log.m_codes.size(), 1u);
    EXPECT_EQ(log.m_codes[0], 0x8030001Du);
    EXPECT_EQ(log.Property("host"), "127.0.0.1");
    EXPECT_EQ(log.Property("port"), std::to_string(port));
    EXPECT_EQ(log.m_messages[0], "Failed to establish TCP connection to 127.0.0.1:" + std::to_string(port) + ".");

    // A host that does not resolve (no lookup leaves the machine for an empty name).
    CLogHandler unresolved;
    CObjectPtr<Stream> none = Open("http:///x.pdf", unresolved);
    EXPECT_FALSE(none->IsValid());
    ASSERT_EQ(unresolved.m_codes.size(), 1u);
    // A host that cannot be resolved gives the same code as a refused connection, so the code does
    // not tell the two apart.
    EXPECT_EQ(unresolved.m_codes[0], 0x8030001Du);
}

// Each response is served by a server of its own, and each must lead to one report. The body
// without length or chunks is refused here although its status is 200, while the message reader by
// itself accepts such a body up to the close of the connection.
TEST_F(OpenInputStream, MisbehavingServers) {
    struct SCase {
        const char* name;
        std::string response;
        uint32_t code;
        // Holds the HTTP status once a status line was understood. Before that it is the inner
        // error in decimal: 2150629410 is 0x80300022, the format error of the message reader. A
        // server that closes without an answer is reported as 503, a status it did not send.
        const char* codeProperty;
    } cases[] = {
        {"garbled status line", "HTTP/1.1 OK\r\nContent-Length: 2\r\n\r\nok", 0x8030001Eu, "2150629410"},
        {"status without reason", "HTTP/1.1 200\r\nContent-Length: 2\r\n\r\nok", 0x8030001Eu, "2150629410"},
        {"short body", "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nonly this", 0x80300040u, "200"},
        {"bad chunk size", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nok\r\n-1\r\n", 0x80300044u,
         "200"},
        {"early close", "", 0x80300020u, "503"},
        {"close-delimited body", "HTTP/1.0 200 OK\r\n\r\nbody", 0x80300020u, "200"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SRawServer server(c.response);
        ASSERT_GT(server.m_server.Port(), 0);
        CLogHandler log;
        const std::string url = server.m_server.Url("/doc.pdf");
        CObjectPtr<Stream> stream = Open(url, log);
        // Faults in the body, such as a short one or a bad chunk size, already make the open fail.
        // The body is taken in full before the stream is handed out, so the caller does not meet
        // them while reading.
        EXPECT_FALSE(stream->IsValid());
        ASSERT_EQ(log.m_codes.size(), 1u);
        EXPECT_EQ(log.m_codes[0], c.code);
        EXPECT_EQ(log.Property("url"), url);
        EXPECT_EQ(log.Property("code"), c.codeProperty);
    }
    // A chunked body is exact.
    SRawServer chunked("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n4\r\n%PDF\r\n3\r\n-1.\r\n0\r\n\r\n");
    CLogHandler log;
    CObjectPtr<Stream> stream = Open(chunked.m_server.Url("/c.pdf"), log);
    ASSERT_TRUE(stream->IsValid());
    EXPECT_EQ(ReadAll(stream), "%PDF-1.");
}

// The server accepts the request and stays silent, so just the lowered read timeout can end the
// wait. steady_clock is not affected by changes of the system time, and the bound leaves room
// above the limit for setting up the connection.
TEST_F(OpenInputStream, SilentServerTimesOut) {
    BSE::CNetLimitGuard timeout(BSE::ENetLimit::ReadTimeout, 1);
    CServerProcess server(pdfa_test::Fixture("silent"));
    ASSERT_GT(server.Port(), 0);
    CLogHandler log;
    const auto start = std::chrono::steady_clock::now();
    CObjectPtr<Stream> stream = Open(server.Url("/x.pdf"), log);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_FALSE(stream->IsValid());
    EXPECT_LT(seconds, 5.0);
    ASSERT_EQ(log.m_codes.size(), 1u);
    EXPECT_EQ(log.m_codes[0], 0x8030001Eu);
    // No status line arrived, so this is an inner error number and not an HTTP status.
    EXPECT_EQ(log.Property("code"), "110");
}

TEST_F(OpenInputStream, ResetByPeer) {
    CServerProcess server(pdfa_test::Fixture("reset"));
    ASSERT_GT(server.Port(), 0);
    CLogHandler log;
    CObjectPtr<Stream> stream = Open(server.Url("/x.pdf"), log);
    EXPECT_FALSE(stream->IsValid());
    // One report is expected whichever way the reset is noticed; just its code depends on the
    // timing.
    ASSERT_EQ(log.m_codes.size(), 1u);
    // Reset before the status line, or a close seen as the end.
    EXPECT_TRUE(log.m_codes[0] == 0x8030001Eu || log.m_codes[0] == 0x80300020u) << log.m_log;
}

// Chunks announce no total length, so the limit of 11 MiB can be noticed only while the data comes
// in, when a temporary file is already in use.
TEST_F(OpenInputStream, BodyLimitStopsTheTemporaryFile) {
    BSE::CNetLimitGuard limit(BSE::ENetLimit::BodyBytes, 11 * 1024 * 1024);
    // 12 MiB of chunks that never end.
    CServerProcess server(pdfa_test::Fixture("chunk-flood", std::to_string(12 * 1024)));
    ASSERT_GT(server.Port(), 0);
    CLogHandler log;
    CObjectPtr<Stream> stream = Open(server.Url("/flood.pdf"), log);
    EXPECT_FALSE(stream->IsValid());
    ASSERT_EQ(log.m_codes.size(), 1u);
    EXPECT_EQ(log.m_codes[0], 0x80300044u);
    // The invalid stream is still held at this point, so the failing open itself must have removed
    // the partial file.
    EXPECT_EQ(m_tmp.Count(), 0u);
}

// One log and one trace span a successful fetch and three failing ones, so the searches at the end
// cover the messages of them all. User name and password may reach the server in encoded form, but
// must not appear in stream names, reports or traces.
TEST_F(OpenInputStream, CredentialsOnlyInTheAuthorizationField) {
    const std::string password = "s3cr3t-Pa55";
    CServerProcess echo(pdfa_test::Fixture("echo"));
    ASSERT_GT(echo.Port(), 0);
    pdfa_test::CTraceCapture trace;
    CLogHandler log;
    {
        // The echo server answers with the request it received.
        const std::string url = "http://alice%40corp:" + password + "@127.0.0.1:" + std::to_string(echo.Port()) +
                                "/doc.pdf";
        CObjectPtr<Stream> stream = Open(url, log);
        ASSERT_TRUE(stream->IsValid());
        // The body of the answer is the request as the server saw it, so the header fields can be
        // checked as text.
        const std::string request = ReadAll(stream);
        EXPECT_NE(request.find("GET /doc.pdf HTTP/1.1\r\n"), std::string::npos);
        EXPECT_NE(request.find("\r\nHost: 127.0.0.1:" + std::to_string(echo.Port()) + "\r\n"), std::string::npos);
        EXPECT_NE(request.find("\r\nUser-Agent: Tarnwell(TM) Library\r\n"), std::string::npos);
        char expected[128];
        // The %40 in the URL has to be decoded to @ before encoding. The 22 bytes of user, colon
        // and password make 32 characters and a terminating zero, which fit the buffer.
        BSE::EncodeBase64(("alice@corp:" + password).c_str(), expected);
        EXPECT_NE(request.find(std::string("\r\nAuthorization: Basic ") + expected + "\r\n"), std::string::npos);
        EXPECT_EQ(request.find(password), std::string::npos);
        EXPECT_EQ(std::string(stream->GetName()).find(password), std::string::npos);
    }
    {
        // Failures name the URL without its user information.
        SRawServer notFound("HTTP/1.1 401 Unauthorized\r\nContent-Length: 0\r\n\r\n");
        const std::string url = "http://alice:" + password + "@127.0.0.1:" +
                                std::to_string(notFound.m_server.Port()) + "/doc.pdf";
        CObjectPtr<Stream> stream = Open(url, log);
        EXPECT_FALSE(stream->IsValid());
        // The server's own URL has no user part, so equality shows that it was removed while host,
        // port and path were kept.
        EXPECT_EQ(log.Property("url"), notFound.m_server.Url("/doc.pdf"));
        SRawServer garbled("garbage\r\n\r\n");
        CObjectPtr<Stream> second =
            Open("http://alice:" + password + "@127.0.0.1:" + std::to_string(garbled.m_server.Port()) + "/d", log);
        EXPECT_FALSE(second->IsValid());
        CObjectPtr<Stream> third = Open("http://alice:" + password + "@127.0.0.1:1/d", log);
        EXPECT_FALSE(third->IsValid());
    }
    // One report for each of the three failures: a refused status, a garbled head and a failed
    // connection. The successful open added none.
    EXPECT_EQ(log.m_codes.size(), 3u);
    // Without this check the searches below would also pass if nothing had been traced.
    EXPECT_FALSE(trace.Lines().empty());
    const std::string traced = pdfa_test::ReadFile(getenv("PDF_TRACE_OUTPUT"));
    EXPECT_EQ(traced.find(password), std::string::npos);
    EXPECT_EQ(traced.find("alice"), std::string::npos);
    EXPECT_EQ(log.m_log.find(password), std::string::npos) << log.m_log;
    EXPECT_EQ(log.m_log.find("alice"), std::string::npos) << log.m_log;
}

TEST(SimpleClient, RequestsReachTheServerAsFormatted) {
    CServerProcess echo(pdfa_test::Fixture("echo"));
    ASSERT_GT(echo.Port(), 0);
    {
        BSE::CHTTP http;
        // The third and fourth arguments name a proxy; with a null host the connection goes
        // straight to the server.
        ASSERT_TRUE(http.Connect("127.0.0.1", echo.Port(), nullptr, 80, 10));
        BSE::CObjectPtr<BSE::CMemoryStream> body(new BSE::CMemoryStream("hello", 5));
        ASSERT_TRUE(http.SendRequestStream("/p?q=1", BSE::CHTTP::ePost, body.Get()));
        std::int32_t status = 0;
        // The status comes back through the pointer and the body as a stream that the caller has
        // to release. A null pointer is accepted when the status is not wanted, as the proxy case
        // below shows.
        CObjectPtr<Stream> response(http.ReadResponse(&status));
        EXPECT_EQ(status, 200);
        ASSERT_TRUE(response);
        const std::string head = ReadAll(response);
        EXPECT_EQ(head.rfind("POST /p?q=1 HTTP/1.1\r\n", 0), 0u);
        EXPECT_NE(head.find("\r\nContent-Length: 5\r\n"), std::string::npos);
        EXPECT_NE(head.find("\r\nHost: 127.0.0.1:" + std::to_string(echo.Port()) + "\r\n"), std::string::npos);
    }
    {
        // Through a proxy the target host stays in the Host field; port 80 is left out.
        BSE::CHTTP http;
        // The connection is made to the echo server, which plays the proxy. The target name is
        // therefore visible just in the request, and the Host field has to carry it without the
        // default port.
        ASSERT_TRUE(http.Connect("target.example", 80, "127.0.0.1", echo.Port(), 10));
        ASSERT_TRUE(http.SendRequest("/x", BSE::CHTTP::eGet, nullptr, 0));
        CObjectPtr<Stream> response(http.ReadResponse(nullptr));
        ASSERT_TRUE(response);
        EXPECT_NE(ReadAll(response).find("\r\nHost: target.example\r\n"), std::string::npos);
    }
}
