/*
 * Checks the URI classes and the percent coding helpers with tables of inputs and expected
 * results, without any network. A reference is split into parts on construction, the parts may be
 * changed, normalized or resolved against a base, and the text is rebuilt from them. Presence
 * flags are kept apart from the part texts, since a part can be present and yet empty. The coding
 * helpers return 0 for failure.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <string>

#include "net/uri.h"

using BSE::CUriAuthority;
using BSE::CUriReference;

namespace {

std::string S(const BSE::CBasicString<char>& s) {
    return std::string(s.GetData(), s.GetLength());
}

struct SParseCase {
    const char* text;
    bool hasScheme;
    const char* scheme;
    bool hasAuthority;
    const char* authority;
    const char* path;
    bool hasQuery;
    const char* query;
    bool hasFragment;
    const char* fragment;
};

} // namespace

TEST(Uri, ParseSplitsAndComposesBack) {
    const SParseCase cases[] = {
        {"http://u@Srv:80/a/./b/../c?x=1#top", true, "http", true, "u@Srv:80", "/a/./b/../c", true, "x=1", true, "top"},
        {"mailto:a@b", true, "mailto", false, "", "a@b", false, "", false, ""},
        {"/a:b", false, "", false, "", "/a:b", false, "", false, ""},
        {"?q", false, "", false, "", "", true, "q", false, ""},
        {"#f", false, "", false, "", "", false, "", true, "f"},
        {":x", true, "", false, "", "x", false, "", false, ""},
        {"//srv", false, "", true, "srv", "", false, "", false, ""},
        {"c:/dir", true, "c", false, "", "/dir", false, "", false, ""},
        {"http://h?", true, "http", true, "h", "", true, "", false, ""},
        {"", false, "", false, "", "", false, "", false, ""},
    };
    for (const SParseCase& c : cases) {
        SCOPED_TRACE(c.text);
        CUriReference r(c.text);
        EXPECT_EQ(r.m_hasScheme, c.hasScheme);
        EXPECT_EQ(S(r.m_scheme), c.scheme);
        EXPECT_EQ(r.m_hasAuthority, c.hasAuthority);
        EXPECT_EQ(S(r.m_authority.m_text), c.authority);
        EXPECT_EQ(S(r.m_path), c.path);
        EXPECT_EQ(r.m_hasQuery, c.hasQuery);
        EXPECT_EQ(S(r.m_query), c.query);
        EXPECT_EQ(r.m_hasFragment, c.hasFragment);
        EXPECT_EQ(S(r.m_fragment), c.fragment);
        // Rebuilding must give back the input exactly, even for odd forms such as ":x", whose
        // scheme is present but empty. In "/a:b" the colon comes after a slash and so starts no
        // scheme.
        r.Compose();
        EXPECT_EQ(S(r.m_text), c.text);
    }
}

TEST(Uri, AuthorityParts) {
    // Port 0 stands for no port, and Compose then leaves out the colon. Digits are read up to the
    // first other character, so "8080x" gives 8080 and "abc" gives 0. The first "@" ends the user
    // information, and the colons inside brackets belong to the host.
    struct SCase {
        const char* text;
        const char* userInfo;
        const char* host;
        int port;
        const char* composed;
    } cases[] = {
        {"u@Srv:80", "u", "Srv", 80, "u@Srv:80"},
        {"srv:", "", "srv", 0, "srv"},
        {"srv:abc", "", "srv", 0, "srv"},
        {"srv:8080x", "", "srv", 8080, "srv:8080"},
        {"a@b@c", "a", "b@c", 0, "a@b@c"},
        {"[::1]:8080", "", "[::1]", 8080, "[::1]:8080"},
        {"[::1]", "", "[::1]", 0, "[::1]"},
        {"", "", "", 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        CUriAuthority a(c.text);
        EXPECT_EQ(S(a.m_userInfo), c.userInfo);
        EXPECT_EQ(S(a.m_host), c.host);
        EXPECT_EQ(a.m_port, c.port);
        a.Compose();
        EXPECT_EQ(S(a.m_text), c.composed);
    }
    CUriAuthority built("h", 443, "me:pw");
    EXPECT_EQ(S(built.m_text), "me:pw@h:443");
}

TEST(Uri, Normalize) {
    struct SCase {
        const char* text;
        const char* normalized;
    } cases[] = {
        {"http://u@Srv:80/a/./b/../c?x=1#top", "http://u@srv/a/c?x=1#top"},
        {"//srv", "//srv/"},
        {"HTTP://H:8080", "http://h:8080/"},
        {"http://h/a/../../b", "http://h/b"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        CUriReference r(c.text);
        // Port 80 is given as the default and dropped where it matches, while 8080 stays. Scheme
        // and host become lower case and an empty path becomes "/". In "/a/../../b" the second
        // ".." finds nothing left to remove, which gives "/b".
        r.Normalize(80, true);
        EXPECT_EQ(S(r.m_text), c.normalized);
    }
}

TEST(Uri, Resolve) {
    struct SCase {
        const char* reference;
        const char* base;
        const char* resolved;
    } cases[] = {
        {"../d?y", "http://h/a/b/c", "http://h/a/d?y"},
        {"", "http://h/a/b/c?q", "http://h/a/b/c?q"},
        {"x", "http://h", "http://h/x"},
        {"#f", "http://h/a?q", "http://h/a?q#f"},
        {"//other/p", "http://h/a", "http://other/p"},
        {"ftp://x/y", "http://h/a", "ftp://x/y"},
        {"/abs", "http://h/a/b", "http://h/abs"},
        {"?z", "http://h/a/b?q", "http://h/a/b?z"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reference);
        CUriReference r(c.reference);
        // For "../d?y" on "/a/b/c", the last segment goes, leaving "/a/b/", then ".." removes "b",
        // which gives "/a/d". An empty reference keeps the base's query, "?z" replaces it, and a
        // base without a path supplies the slash before "x".
        EXPECT_TRUE(r.Resolve(CUriReference(c.base)));
        EXPECT_EQ(S(r.m_text), c.resolved);
    }
}

TEST(Uri, PartsConstructorAndAuthorityFlag) {
    CUriReference connect("https", "srv:443", nullptr, nullptr, nullptr);
    EXPECT_EQ(S(connect.m_text), "https://srv:443");
    EXPECT_EQ(connect.m_authority.m_port, 443);

    CUriReference r("http://me:pw@h/p");
    CUriAuthority a = r.m_authority;
    a.m_userInfo.Clear();
    a.Compose();
    // The reference composes from the authority's text and not from its parts, so changing the
    // user information takes effect only once the recomposed text is put back.
    r.m_authority.m_text = a.m_text;
    r.Compose();
    EXPECT_EQ(S(r.m_text), "http://h/p");
    r.SetAuthorityPresent(false);
    EXPECT_TRUE(r.m_authority.m_text.IsEmpty());
    r.Compose();
    EXPECT_EQ(S(r.m_text), "http:/p");
}

TEST(Uri, HostTypes) {
    // An IPv4 host needs exactly four parts of one to three digits, each at most 255. Leading
    // zeros are accepted; a sign, a space or a fifth part makes it a name.
    struct SCase {
        const char* host;
        BSE::EHostType type;
    } cases[] = {
        {"10.0.0.1", BSE::eHostIPv4},     {"010.000.0.255", BSE::eHostIPv4}, {"256.1.1.1", BSE::eHostName},
        {"1.2.3", BSE::eHostName},        {"1.2.3.4 ", BSE::eHostName},      {"1.2.3.4.5", BSE::eHostName},
        {"1.2.3.1234", BSE::eHostName},   {"+1.2.3.4", BSE::eHostName},      {"[::1]", BSE::eHostIPLiteral},
        {"example.org", BSE::eHostName}, {"", BSE::eHostName},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.host);
        CUriAuthority a(nullptr, 0, nullptr);
        // The host is set directly, so the type is decided from this field without parsing an
        // authority.
        a.m_host = c.host;
        EXPECT_EQ(a.GetHostType(), c.type);
    }
}

TEST(Uri, PercentEncode) {
    char out[32];
    // The result counts the terminating zero: 9 characters and the zero give 10. A null buffer
    // only measures, and a buffer of 9 is one too small and gives 0. Even empty input gives 1, so
    // 0 stays free for failure.
    EXPECT_EQ(BSE::PercentEncode(out, sizeof out, "a b&c", 5, BSE::IsQueryChar), 10u);
    EXPECT_STREQ(out, "a%20b%26c");
    EXPECT_EQ(BSE::PercentEncode(nullptr, 0, "a b&c", 5, BSE::IsQueryChar), 10u);
    EXPECT_EQ(BSE::PercentEncode(out, 9, "a b&c", 5, BSE::IsQueryChar), 0u);
    EXPECT_EQ(BSE::PercentEncode(out, sizeof out, "", 0, BSE::IsQueryChar), 1u);
    EXPECT_STREQ(out, "");
    // Encoding works byte by byte, so each of the four bytes becomes three characters, plus the
    // zero.
    EXPECT_EQ(BSE::PercentEncode(out, sizeof out, "\xC3\xA9=/", 4, BSE::IsQueryChar), 13u);
    EXPECT_STREQ(out, "%C3%A9%3D%2F");
    for (int c = 0; c < 256; ++c) {
        // strchr also finds the terminating zero of its string, so character 0 has to be excluded
        // separately.
        const bool expected = std::isalnum(c) && c < 0x80 ? true : std::strchr("-._~!$'()*+,:@", c) && c != 0;
        EXPECT_EQ(BSE::IsQueryChar(c), expected) << c;
    }
}

TEST(Uri, PercentDecode) {
    // Unlike encoding, the result leaves out the terminating zero, so empty input gives 0 just as
    // a failure does. A plus sign stays as it is and does not become a space.
    struct SCase {
        const char* in;
        const char* out; // null: fails (result 0)
    } cases[] = {
        {"%41%4a", "AJ"},  {"a+b", "a+b"}, {"%4O", nullptr}, {"%4I", nullptr}, {"%O1", nullptr},
        {"%G1", nullptr}, {"%4", nullptr}, {"x%", nullptr},  {"", nullptr},    {"%2f%2F", "//"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        char out[16];
        const std::size_t n = BSE::PercentDecode(out, sizeof out, c.in);
        if (c.out == nullptr) {
            EXPECT_EQ(n, 0u);
        } else {
            EXPECT_EQ(std::string(out, n), c.out);
        }
    }
    char small[2];
    EXPECT_EQ(BSE::PercentDecode(small, sizeof small, "abc"), 0u);
    char one;
    EXPECT_EQ(BSE::PercentDecodeChar(&one, "%4O", 3), 0u);
    // Returns how many input characters were used. With a length of 2 the escape is cut off and
    // nothing is decoded.
    EXPECT_EQ(BSE::PercentDecodeChar(&one, "%40", 3), 3u);
    EXPECT_EQ(one, '@');
    EXPECT_EQ(BSE::PercentDecodeChar(&one, "%40", 2), 0u);
}

TEST(Uri, QueryMap) {
    // Three pairs remain: "a", "b c" and "flag". Dropped are the pair without a name, the one with
    // a broken escape, the empty one and "d=" with its empty value. Lookup gives an empty string
    // for "flag" but null for a dropped name.
    BSE::CUriQuery query("a=1&b%20c=x%26y&flag&=skipped&bad=%zz&&d=");
    EXPECT_STREQ(query.Lookup("a"), "1");
    EXPECT_STREQ(query.Lookup("b c"), "x&y");
    EXPECT_STREQ(query.Lookup("flag"), "");
    EXPECT_EQ(query.Lookup("bad"), nullptr);
    EXPECT_EQ(query.Lookup("d"), nullptr);
    EXPECT_EQ(query.GetCount(), 3);
    char out[64];
    const std::size_t n = query.Format(out, sizeof out);
    // A name with no value is written without an equals sign, and the separators inside names and
    // values are encoded again.
    EXPECT_STREQ(out, "a=1&b%20c=x%26y&flag");
    EXPECT_EQ(n, std::strlen(out));
    EXPECT_EQ(query.Format(out, 5), 0u);
    // A name longer than 127 bytes does not fit its buffer.
    const std::string longName(128, 'n');
    // The pair is dropped as a whole; the name is not shortened.
    BSE::CUriQuery tooLong((longName + "=v").c_str());
    EXPECT_EQ(tooLong.GetCount(), 0);
}
