/*
 * Checks the parts of an HTTP message directly, without sending or reading a stream: the header
 * map, the joining of fields, the start lines of requests and responses, and the statuses that
 * carry no body. Start lines are tested in both directions, parsed from text and formatted from a
 * filled object, with the last error compared after parsing. Values handed to the map are heap
 * blocks whose ownership moves with them, which the helper Heap and the free after Remove reflect.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/lasterror.h"
#include "net/httpmessage.h"
#include "streams/memorystream.h"

using BSE::CHttpRequest;
using BSE::CHttpResponse;

namespace {

// The copy comes from malloc because the map takes the block over and a removed value is released
// with free. A literal or a block from new must not be passed to Set.
char* Heap(const char* text) {
    char* p = static_cast<char*>(std::malloc(std::strlen(text) + 1));
    std::strcpy(p, text);
    return p;
}

// Lists the names in the map's own order and spelling, which lookups without regard to case would
// not reveal.
std::vector<std::string> Names(const BSE::CHttpHeaderMap& map) {
    std::vector<std::string> names;
    for (int pos = map.GetStartPosition(); pos < map.GetEndPosition(); pos = map.GetNextPosition(pos))
        names.push_back(map.GetNameAt(pos));
    return names;
}

uint32_t LastCode() {
    return BSE::CTLSError::Get()->GetCode();
}

} // namespace

TEST(HttpHeaderMap, NamesMatchWithoutCaseAndKeepOrder) {
    BSE::CHttpHeaderMap map;
    map.Set("content-type", Heap("text/plain"));
    map.Set("Host", Heap("h"));
    EXPECT_STREQ(map.Get("Content-Type"), "text/plain");
    EXPECT_STREQ(map.Get("HOST"), "h");
    EXPECT_EQ(map.Get("Missing"), nullptr);
    // Replacing keeps the place and takes the new spelling.
    map.Set("CONTENT-TYPE", Heap("application/pdf"));
    // There are still two entries: the lookup ignores case, so the third Set replaced the first
    // value and did not add a field.
    EXPECT_EQ(Names(map), (std::vector<std::string>{"CONTENT-TYPE", "Host"}));
    EXPECT_STREQ(map.Get("content-type"), "application/pdf");
    // Removed and stored again goes to the end.
    char* value = map.Remove("content-type");
    ASSERT_NE(value, nullptr);
    EXPECT_STREQ(value, "application/pdf");
    // Remove hands the block to the caller, who has to free it. Pointers from Get stay with the
    // map and are not freed here.
    std::free(value);
    EXPECT_EQ(map.Remove("content-type"), nullptr);
    map.Set("Content-Type", Heap("x"));
    EXPECT_EQ(Names(map), (std::vector<std::string>{"Host", "Content-Type"}));
    // Latin-1 capitals fold too.
    map.Set("X-\xC4rger", Heap("1"));
    // The two letters are 0xC4 and 0xE4, which differ by 0x20 just as ASCII capitals and small
    // letters do. The r behind the escape is no hex digit, so the escape ends there.
    EXPECT_STREQ(map.Get("x-\xE4rger"), "1");
}

TEST(HttpMessage, AddAndPrependJoinWithComma) {
    CHttpResponse m;
    m.AddField("Accept", "a");
    m.AddField("accept", "b");
    EXPECT_STREQ(m.GetField("ACCEPT"), "a, b");
    m.PrependField("Via", "a");
    m.PrependField("Via", "b");
    EXPECT_STREQ(m.GetField("via"), "b, a");
    m.m_pBody = new BSE::CMemoryStream("x", 1);
    // ClearBody drops the header fields along with the body stream, so fields that are still
    // needed have to be set again afterwards.
    m.ClearBody();
    EXPECT_EQ(m.GetField("Accept"), nullptr);
    EXPECT_TRUE(m.m_pBody.IsNull());
    EXPECT_EQ(m.m_Fields.GetCount(), 0);
}

// Method names are matched with case, and an unknown one still parses, as eUnknown. An absolute
// target is normalized: the host becomes lower case, port 80 is dropped and an empty path becomes
// "/". CONNECT keeps its port. Versions are held as numbers, 1100 for HTTP/1.1 and 1000 for
// HTTP/1.0.
TEST(HttpRequest, StartLines) {
    struct SCase {
        const char* line;
        bool ok;
        int method;
        const char* target;
        int version;
    } cases[] = {
        {"GET /x HTTP/1.1", true, CHttpRequest::eGet, "/x", 1100},
        {"BREW /x HTTP/1.1", true, CHttpRequest::eUnknown, "/x", 1100},
        {"get /x HTTP/1.1", true, CHttpRequest::eUnknown, "/x", 1100},
        {"POST http://H:80 HTTP/1.0", true, CHttpRequest::ePost, "http://h/", 1000},
        {"CONNECT srv:443 HTTP/1.1", true, CHttpRequest::eConnect, "//srv:443", 1100},
        {"GET /x HTTP/1.1 extra", false, 0, "", 0},
        {"GET /x", false, 0, "", 0},
        {"GET /x HTTX/1.1", false, 0, "", 0},
        {"", false, 0, "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        CHttpRequest r;
        EXPECT_EQ(r.ParseStartLine(c.line), c.ok);
        if (c.ok) {
            EXPECT_EQ(LastCode(), 0u);
            EXPECT_EQ(r.m_iMethod, c.method);
            EXPECT_STREQ(r.m_Target.m_text.GetData(), c.target);
            EXPECT_EQ(r.m_iVersion, c.version);
        } else {
            EXPECT_EQ(LastCode(), BSE::kHttpFormatError);
        }
    }
    CHttpRequest get(CHttpRequest::eGet, BSE::CUriReference("http://Srv:80"));
    BSE::CBasicString<char> line;
    ASSERT_TRUE(get.FormatStartLine(line));
    EXPECT_STREQ(line.GetData(), "GET http://srv/ HTTP/1.1");
    // For CONNECT just host and port go into the line; the scheme given here is left out.
    CHttpRequest connect(CHttpRequest::eConnect, BSE::CUriReference("https", "srv:443", nullptr, nullptr, nullptr));
    connect.m_iVersion = 1000;
    ASSERT_TRUE(connect.FormatStartLine(line));
    EXPECT_STREQ(line.GetData(), "CONNECT srv:443 HTTP/1.0");
    // A method without a name cannot be written, so a request parsed as eUnknown cannot be
    // formatted again from its method number.
    CHttpRequest unknown(CHttpRequest::eUnknown, BSE::CUriReference("/"));
    EXPECT_FALSE(unknown.FormatStartLine(line));
    EXPECT_EQ(unknown.GetMethodName(), nullptr);
}

// The reason may be empty, but the blank after the status is required: "HTTP/1.1 200 " parses and
// the same line without the blank does not.
TEST(HttpResponse, StartLines) {
    struct SCase {
        const char* line;
        bool ok;
        int status;
        int version;
        const char* reason;
    } cases[] = {
        {"HTTP/1.0 404 Not Found", true, 404, 1000, "Not Found"},
        {"HTTP/1.1 200 ", true, 200, 1100, ""},
        {"HTTP/1.1 200", false, 0, 0, ""},
        {"HTTP/1.1 OK", false, 0, 0, ""},
        {"FTP/1.1 200 OK", false, 0, 0, ""},
        {"HTTP/1.1 99999 Big", false, 0, 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        CHttpResponse r;
        EXPECT_EQ(r.ParseStartLine(c.line), c.ok);
        EXPECT_EQ(LastCode(), c.ok ? 0u : BSE::kHttpFormatError);
        if (c.ok) {
            EXPECT_EQ(r.m_iStatus, c.status);
            EXPECT_EQ(r.m_iVersion, c.version);
            EXPECT_STREQ(r.m_strReason.GetData(), c.reason);
        }
    }
    CHttpResponse r;
    ASSERT_TRUE(r.SetStatus(404));
    BSE::CBasicString<char> line;
    ASSERT_TRUE(r.FormatStartLine(line));
    EXPECT_STREQ(line.GetData(), "HTTP/1.1 404 Not Found");
    // Without a reason text of its own, SetStatus accepts just the statuses it has a text for. A
    // refused call leaves the earlier 404 in place.
    EXPECT_FALSE(r.SetStatus(418));
    EXPECT_EQ(r.m_iStatus, 404);
    EXPECT_TRUE(r.SetStatus(418, "I'm a teapot"));
    EXPECT_STREQ(r.m_strReason.GetData(), "I'm a teapot");
    EXPECT_STREQ(CHttpResponse::GetStatusText(416), "Requested Range not Satisfiable");
    EXPECT_EQ(CHttpResponse::GetStatusText(299), nullptr);
}

TEST(HttpResponse, BodilessStatuses) {
    for (int status : {100, 101, 150, 199, 204, 304}) {
        CHttpResponse r;
        r.m_iStatus = status;
        // The length field must not matter: these statuses have no body even when Content-Length
        // announces one.
        r.SetField("Content-Length", "10");
        EXPECT_EQ(r.HasBody(), 0) << status;
    }
    for (int status : {200, 206, 301, 404, 500}) {
        CHttpResponse r;
        r.m_iStatus = status;
        EXPECT_EQ(r.HasBody(), 1) << status;
    }
    // The result has three values, so it cannot be treated as a bool: a request gives 2, which
    // differs from both answers for responses.
    EXPECT_EQ(CHttpRequest().HasBody(), 2);
}
