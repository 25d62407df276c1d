#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "../base/trace_capture.h"
#include "base/lasterror.h"
#include "net/http.h"
#include "base/limits.h"
#include "net_test_util.h"
#include "streams/memorystream.h"

using BSE::CHTTP;
using BSE::CObjectPtr;
using BSE::CURL;
using Stream = BSE::IBasicStream<unsigned char>;

namespace {

uint32_t LastCode() {
    return BSE::CTLSError::Get()->GetCode();
}

// A peer that delivers its bytes in reads of at most m_nPiece bytes, then the end (or, with
// m_bFailAtEnd, a read error).
class CDribbleStream : public BSE::CObject, public BSE::IBasicStream<unsigned char> {
public:
    CDribbleStream(std::string data, std::size_t piece) : m_data(std::move(data)), m_nPiece(piece) {}
    bool IsValid() const override { return true; }
    bool Reset() override { return false; }
    std::size_t Read(unsigned char* buffer, std::size_t n) override {
        const std::ptrdiff_t got = ReadEx(buffer, n);
        return got < 0 ? 0 : static_cast<std::size_t>(got);
    }
    std::ptrdiff_t ReadEx(unsigned char* buffer, std::size_t n) override {
        if (m_nPos == m_data.size()) {
            if (m_bFailAtEnd) {
                BSE::SetLastError(new BSE::CErrnoError(104));
                return -1;
            }
            return 0;
        }
        std::size_t k = std::min({n, m_nPiece, m_data.size() - m_nPos});
        std::memcpy(buffer, m_data.data() + m_nPos, k);
        m_nPos += k;
        return static_cast<std::ptrdiff_t>(k);
    }
    bool m_bFailAtEnd = false;

private:
    std::string m_data;
    std::size_t m_nPiece;
    std::size_t m_nPos = 0;
};

struct SResult {
    bool hasBody = false;
    std::string body;
    int status = -1;
    uint32_t code = 0;
    bool isFile = false;
};

SResult Read(const std::string& response, std::size_t piece = 1 << 20, bool failAtEnd = false) {
    CObjectPtr<CDribbleStream> peer(new CDribbleStream(response, piece));
    peer->m_bFailAtEnd = failAtEnd;
    SResult r;
    std::int32_t status = -1;
    CObjectPtr<Stream> body(CHTTP::ReadResponseFrom(peer.Get(), &status));
    r.code = LastCode();
    r.status = status;
    if (body) {
        r.hasBody = true;
        r.isFile = body->IsFile();
        std::vector<unsigned char> buffer(65536);
        for (;;) {
            const std::size_t n = body->Read(buffer.data(), buffer.size());
            if (n == 0)
                break;
            r.body.append(reinterpret_cast<const char*>(buffer.data()), n);
        }
    }
    return r;
}

std::string Chunked(const std::string& chunks) {
    return "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n" + chunks;
}

} // namespace

TEST(Url, Parts) {
    struct SCase {
        const char* text;
        const char* host;
        int port;
        const char* resource;
        const char* userInfo; // null: none
        const char* url;
    } cases[] = {
        {"http://me%40corp:pw@srv:8080/a/b?x=1", "srv", 8080, "/a/b?x=1", "me@corp:pw", "http://srv/a/b?x=1"},
        {"http://srv", "srv", 80, "/", nullptr, "http://srv/"},
        {"srv:81", "srv", 81, "/", nullptr, "http://srv/"},
        {"http://h/p:1", "h", 80, "/p:1", nullptr, "http://h/p:1"},
        {"http://u:p@ss@h/x", "h", 80, "/x", "u:p@ss", "http://h/x"},
        {"http://u%4:x%zz@h", "h", 80, "/", "u%4:x%zz", "http://h/"},
        {"http://h:/x", "h", 0, "/x", nullptr, "http://h/x"},
        {"http://[::1]:8080/x", "[::1]", 8080, "/x", nullptr, "http://[::1]/x"},
        {"http://h:99999999999/", "h", 999999, "/", nullptr, "http://h/"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        CURL url(c.text);
        EXPECT_STREQ(url.m_szHost, c.host);
        EXPECT_EQ(url.m_iPort, c.port);
        EXPECT_STREQ(url.m_szResource, c.resource);
        if (c.userInfo == nullptr)
            EXPECT_EQ(url.m_szUserInfo, nullptr);
        else
            EXPECT_STREQ(url.m_szUserInfo, c.userInfo);
        EXPECT_STREQ(url.GetURL(), c.url);
    }
    CURL none(nullptr);
    EXPECT_EQ(none.m_iPort, 0);
    EXPECT_EQ(none.m_szHost, nullptr);
    EXPECT_STREQ(none.GetURL(), "");
}

TEST(Url, RemoveUserInfo) {
    EXPECT_EQ(BSE::RemoveUserInfo("http://me:secret@h:81/a@b?c@d"), "http://h:81/a@b?c@d");
    EXPECT_EQ(BSE::RemoveUserInfo("http://u:p@ss@h"), "http://h");
    EXPECT_EQ(BSE::RemoveUserInfo("http://h/x"), "http://h/x");
    EXPECT_EQ(BSE::RemoveUserInfo("a:b@h/x"), "h/x");
    EXPECT_EQ(BSE::RemoveUserInfo(nullptr), "");
}

TEST(Url, IsHttpUrlAndBase64) {
    auto wide = [](const char* s) { return BSE::CBasicString<unsigned short>(s); };
    EXPECT_TRUE(BSE::IsHttpUrl(wide("http://x").GetData()));
    EXPECT_TRUE(BSE::IsHttpUrl(wide("https://x").GetData()));
    EXPECT_TRUE(BSE::HasHttpScheme(wide("https://").GetData()));
    EXPECT_FALSE(BSE::IsHttpUrl(wide("HTTP://x").GetData()));
    EXPECT_FALSE(BSE::IsHttpUrl(wide("ftp://x").GetData()));
    EXPECT_FALSE(BSE::IsHttpUrl(wide("http:/x").GetData()));
    EXPECT_FALSE(BSE::IsHttpUrl(nullptr));
    struct SCase {
        const char* in;
        const char* out;
    } cases[] = {{"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="},
                 {"Aladdin:open sesame", "QWxhZGRpbjpvcGVuIHNlc2FtZQ=="}, {"\xff\xfe", "//4="}};
    for (const auto& c : cases) {
        char out[64];
        BSE::EncodeBase64(c.in, out);
        EXPECT_STREQ(out, c.out) << c.in;
    }
}

TEST(Http, RequestHead) {
    CHTTP http;
    EXPECT_FALSE(http.Connect("", 8080, nullptr, 80, 5));
    EXPECT_STREQ(http.GetHeader("Host"), ":8080");
    EXPECT_FALSE(http.Connect("", 80, nullptr, 80, 5));
    EXPECT_STREQ(http.GetHeader("Host"), "");
    EXPECT_FALSE(http.SetHeader(nullptr, "x"));
    EXPECT_FALSE(http.SetHeader("X", nullptr));
    ASSERT_TRUE(http.SetHeader("Host", "srv:8080"));
    http.SetAuthorization("Aladdin:open sesame");
    std::string head;
    ASSERT_TRUE(http.FormatRequest("/a?b", CHTTP::eGet, 0, head));
    EXPECT_EQ(head, "GET /a?b HTTP/1.1\r\nUser-Agent: Tarnwell(TM) Library\r\nHost: srv:8080\r\n"
                    "Authorization: Basic QWxhZGRpbjpvcGVuIHNlc2FtZQ==\r\n\r\n");
    ASSERT_TRUE(http.FormatRequest(nullptr, CHTTP::ePost, 12, head));
    EXPECT_EQ(head.substr(0, 17), "POST / HTTP/1.1\r\n");
    EXPECT_NE(head.find("\r\nContent-Length: 12\r\n"), std::string::npos);
    ASSERT_TRUE(http.FormatRequest("/", CHTTP::eGet, 0, head));
    EXPECT_EQ(head.find("Content-Length"), std::string::npos);
    EXPECT_FALSE(http.FormatRequest("/", 3, 0, head));
    // A header line over 255 bytes, and a head over 1024 bytes, are refused.
    ASSERT_TRUE(http.SetHeader("X-Long", std::string(247, 'v').c_str()));
    EXPECT_TRUE(http.FormatRequest("/", CHTTP::eGet, 0, head));
    ASSERT_TRUE(http.SetHeader("X-Long", std::string(248, 'v').c_str()));
    EXPECT_FALSE(http.FormatRequest("/", CHTTP::eGet, 0, head));
    http.RemoveHeader("X-Long");
    EXPECT_FALSE(http.SendRequest("/", CHTTP::ePost, nullptr, 0));
    EXPECT_FALSE(http.SendRequest("/", CHTTP::eGet, nullptr, 0)); // not connected
}

TEST(HttpResponseReader, Bodies) {
    struct SCase {
        const char* name;
        std::string response;
        std::size_t piece;
        bool hasBody;
        const char* body;
        int status;
        uint32_t code;
    } cases[] = {
        {"length", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello", 1 << 20, true, "hello", 200, 0},
        {"length in dribbles", "HTTP/1.0 200 OK\r\nContent-Length: 11\r\n\r\nhello world", 3, true, "hello world",
         200, 0},
        {"length, surplus ignored", "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nhello", 1 << 20, true, "he", 200,
         0},
        {"short body", "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nhello", 2, false, "", 200, 0x80300040u},
        {"first length wins", "HTTP/1.1 200 OK\r\ncontent-length: 3\r\nContent-Length: 5\r\n\r\nhello", 4, true,
         "hel", 200, 0},
        {"signed length ignored", "HTTP/1.1 200 OK\r\nContent-Length: -5\r\n\r\nhello", 99, false, "", 200, 0},
        {"no length", "HTTP/1.1 200 OK\r\n\r\nhello", 99, false, "", 200, 0},
        {"length 0", "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n", 99, false, "", 200, 0},
        {"404 body", "HTTP/1.1 404 Not Found\r\nContent-Length: 4\r\n\r\nnope", 99, true, "nope", 404, 0},
        {"no reason", "HTTP/1.1 200\r\nContent-Length: 1\r\n\r\nx", 99, false, "", 0, 0x80300022u},
        {"garbled", "HTPT/1.1 200 OK\r\n\r\n", 99, false, "", 0, 0x80300022u},
        {"closed at once", "", 99, false, "", 503, 0x80300040u},
        {"end in header", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n", 99, false, "", 200, 0x80300040u},
        {"bare LF is no line end", "HTTP/1.1 200 OK\nContent-Length: 1\n\nx", 99, false, "", 200, 0x80300040u},
        {"chunked", Chunked("5\r\nhello\r\n0\r\n\r\n"), 1 << 20, true, "hello", 200, 0},
        {"chunked in dribbles", Chunked("5;ext=1\r\nhello\r\n6\r\n world\r\n0\r\nTrailer: x\r\n\r\n"), 1, true,
         "hello world", 200, 0},
        {"chunked upper hex", Chunked("A\r\n0123456789\r\n0\r\n\r\n"), 7, true, "0123456789", 200, 0},
        {"chunk size without digits", Chunked("5\r\nhello\r\nzz\r\n"), 99, false, "", 200, 0x80300044u},
        {"chunk size with sign", Chunked("+5\r\nhello\r\n0\r\n\r\n"), 99, false, "", 200, 0x80300044u},
        {"chunk size with blank before", Chunked(" 5\r\nhello\r\n0\r\n\r\n"), 99, false, "", 200, 0x80300044u},
        {"chunk size overflow", Chunked("fffffffffffffffffff\r\nhello\r\n"), 99, false, "", 200, 0x80300044u},
        {"chunk cut short", Chunked("a\r\nhello"), 3, false, "", 200, 0x80300040u},
        {"chunked without end", Chunked("5\r\nhello\r\n"), 99, false, "", 200, 0x80300040u},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const SResult r = Read(c.response, c.piece);
        EXPECT_EQ(r.hasBody, c.hasBody);
        EXPECT_EQ(r.body, c.body);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.code, c.code);
        EXPECT_FALSE(r.isFile);
    }
}

TEST(HttpResponseReader, ReadErrorKeepsItsCode) {
    const SResult r = Read("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nhello", 2, true);
    EXPECT_FALSE(r.hasBody);
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.code, 104u);
    const SResult head = Read("HTTP/1.1 200 OK\r\n", 2, true);
    EXPECT_EQ(head.code, 104u);
}

TEST(HttpResponseReader, LongLinesAreCut) {
    // A header line of 5000 bytes is read as two lines; the rest still parses.
    const std::string response = "HTTP/1.1 200 OK\r\nX-Long: " + std::string(5000, 'a') +
                                 "\r\nContent-Length: 2\r\n\r\nok";
    const SResult r = Read(response, 100);
    EXPECT_TRUE(r.hasBody);
    EXPECT_EQ(r.body, "ok");
}

TEST(HttpResponseReader, LimitsRefuseHostileHeads) {
    const std::string five = "HTTP/1.1 200 OK\r\nA: 1\r\nB: 2\r\nC: 3\r\nD: 4\r\nContent-Length: 2\r\n\r\nok";
    EXPECT_TRUE(Read(five).hasBody);
    {
        BSE::CNetLimitGuard lines(BSE::ENetLimit::HeaderLines, 4);
        pdfa_test::CTraceCapture trace;
        const SResult r = Read(five);
        EXPECT_FALSE(r.hasBody);
        EXPECT_EQ(r.code, 0x80300022u);
        EXPECT_TRUE(trace.HasPrefix("HTTP Module", "The response header exceeds the limit of 4 lines"));
    }
    {
        BSE::CNetLimitGuard bytes(BSE::ENetLimit::HeaderBytes, 40);
        const SResult r = Read(five);
        EXPECT_FALSE(r.hasBody);
        EXPECT_EQ(r.code, 0x80300022u);
    }
    {
        // Trailer fields count like header lines.
        BSE::CNetLimitGuard lines(BSE::ENetLimit::HeaderLines, 2);
        const SResult r = Read(Chunked("1\r\nx\r\n0\r\nT1: a\r\nT2: b\r\nT3: c\r\n\r\n"));
        EXPECT_EQ(r.code, 0x80300022u);
    }
}

TEST(HttpResponseReader, BodyLimit) {
    BSE::CNetLimitGuard limit(BSE::ENetLimit::BodyBytes, 10);
    EXPECT_TRUE(Read("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n0123456789").hasBody);
    const SResult tooLong = Read("HTTP/1.1 200 OK\r\nContent-Length: 11\r\n\r\n0123456789A");
    EXPECT_FALSE(tooLong.hasBody);
    EXPECT_EQ(tooLong.code, 0x80300040u);
    EXPECT_TRUE(Read(Chunked("5\r\n01234\r\n5\r\n56789\r\n0\r\n\r\n")).hasBody);
    // A chunk size beyond what is left of the limit is refused before anything is read.
    const SResult chunks = Read(Chunked("5\r\n01234\r\n6\r\n56789A\r\n0\r\n\r\n"));
    EXPECT_FALSE(chunks.hasBody);
    EXPECT_EQ(chunks.code, 0x80300044u);
}

TEST(HttpResponseReader, LargeBodiesGoToATemporaryFile) {
    pdfa_test::CTempFolder folder;
    setenv("PDFTMPDIR", folder.Path().c_str(), 1);
    const std::size_t limit = 10 * 1024 * 1024;
    for (std::size_t length : {limit - 1, limit}) {
        SCOPED_TRACE(length);
        std::string body(length, 'x');
        body[length - 1] = 'y';
        const std::string response =
            "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(length) + "\r\n\r\n" + body;
        CObjectPtr<CDribbleStream> peer(new CDribbleStream(response, 65536));
        std::int32_t status = 0;
        {
            CObjectPtr<Stream> stream(CHTTP::ReadResponseFrom(peer.Get(), &status));
            ASSERT_TRUE(stream);
            EXPECT_EQ(stream->IsFile(), length == limit);
            EXPECT_EQ(folder.Count(), length == limit ? 1u : 0u);
            EXPECT_EQ(stream->GetLength(), static_cast<std::int64_t>(length));
            ASSERT_TRUE(stream->Seek(static_cast<std::int64_t>(length) - 1));
            unsigned char last = 0;
            EXPECT_EQ(stream->Read(&last, 1), 1u);
            EXPECT_EQ(last, 'y');
        }
        EXPECT_EQ(folder.Count(), 0u);
    }
    // A chunked body moves to a file as it grows, and a body cut off at the limit leaves none.
    {
        std::string chunks;
        for (int i = 0; i < 11; ++i)
            chunks += "100000\r\n" + std::string(0x100000, 'c') + "\r\n";
        const std::string complete = Chunked(chunks + "0\r\n\r\n");
        CObjectPtr<CDribbleStream> peer(new CDribbleStream(complete, 65536));
        CObjectPtr<Stream> stream(CHTTP::ReadResponseFrom(peer.Get(), nullptr));
        ASSERT_TRUE(stream);
        EXPECT_TRUE(stream->IsFile());
        EXPECT_EQ(stream->GetLength(), 11 * 0x100000);
    }
    EXPECT_EQ(folder.Count(), 0u);
    {
        BSE::CNetLimitGuard limitGuard(BSE::ENetLimit::BodyBytes, 10 * 0x100000 + 5);
        std::string chunks;
        for (int i = 0; i < 11; ++i)
            chunks += "100000\r\n" + std::string(0x100000, 'c') + "\r\n";
        const SResult r = Read(Chunked(chunks + "0\r\n\r\n"), 65536);
        EXPECT_FALSE(r.hasBody);
        EXPECT_EQ(r.code, 0x80300044u);
    }
    EXPECT_EQ(folder.Count(), 0u);
    unsetenv("PDFTMPDIR");
}
