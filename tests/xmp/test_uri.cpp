// URIs, the URI pool and resolution of references.
#include <gtest/gtest.h>

#include "xmp/uri.h"
#include "xmp_test_util.h"

using namespace xmp_test;
using XML::CUri;
using XML::CUriPool;

namespace {

struct SParseCase {
    const char* text;
    const char* scheme;
    const char* authority;
    const char* path;
    const char* query;
    const char* fragment;
};

std::string Opt(const unsigned short* s) { return s ? Utf8(s) : "<null>"; }

TEST(Uri, SplitsIntoComponents) {
    // A colon ends a scheme only if no slash comes before it, so 'a/b:c' is all path. A leading
    // colon gives an empty scheme, and a trailing '#' an empty fragment. The path is the one
    // component that is never null here.
    const SParseCase cases[] = {
        {"s://h/a/b?q#f", "s", "h", "/a/b", "q", "f"},
        {"urn:x:y", "urn", "<null>", "x:y", "<null>", "<null>"},
        {"#frag", "<null>", "<null>", "", "<null>", "frag"},
        {"", "<null>", "<null>", "", "<null>", "<null>"},
        {"plain", "<null>", "<null>", "plain", "<null>", "<null>"},
        {"a/b:c", "<null>", "<null>", "a/b:c", "<null>", "<null>"},
        {":x", "", "<null>", "x", "<null>", "<null>"},
        {"http://", "http", "", "", "<null>", "<null>"},
        {"http://ns.adobe.com/xap/1.0/", "http", "ns.adobe.com", "/xap/1.0/", "<null>", "<null>"},
        {"http://www.w3.org/1999/02/22-rdf-syntax-ns#", "http", "www.w3.org", "/1999/02/22-rdf-syntax-ns", "<null>", ""},
        {"?q#", "<null>", "<null>", "", "q", ""},
    };
    for (const auto& c : cases) {
        BSE::CObjectPtr<CUri> u(new CUri(W(c.text).GetData()));
        SCOPED_TRACE(c.text);
        EXPECT_TRUE(u->IsValid());
        EXPECT_EQ(Opt(u->GetText()), c.text);
        EXPECT_EQ(Opt(u->GetScheme()), c.scheme);
        EXPECT_EQ(Opt(u->GetAuthority()), c.authority);
        EXPECT_EQ(Opt(u->GetPath()), c.path);
        EXPECT_EQ(Opt(u->GetQuery()), c.query);
        EXPECT_EQ(Opt(u->GetFragment()), c.fragment);
        // Relative means that the scheme is null, not that it is empty: ':x' has an empty scheme
        // and is not relative.
        EXPECT_EQ(u->IsRelative(), std::string(c.scheme) == "<null>");
    }
}

TEST(Uri, ComposesFromComponents) {
    BSE::CObjectPtr<CUri> u(new CUri(U(u"s"), U(u"h"), U(u"/p"), U(u"q"), U(u"f")));
    EXPECT_EQ(Utf8(u->GetText()), "s://h/p?q#f");
    // The empty fragment still writes its '#', giving 'x#', while the null query writes nothing.
    BSE::CObjectPtr<CUri> v(new CUri(nullptr, nullptr, U(u"x"), nullptr, U(u"")));
    EXPECT_EQ(Utf8(v->GetText()), "x#");
    // The path is required. Without it the URI is invalid, and even the scheme that was passed in
    // reads back as null.
    BSE::CObjectPtr<CUri> invalid(new CUri(U(u"s"), U(u"h"), nullptr, nullptr, nullptr));
    EXPECT_FALSE(invalid->IsValid());
    EXPECT_EQ(invalid->GetText(), nullptr);
    EXPECT_EQ(invalid->GetScheme(), nullptr);
}

TEST(UriPool, InternsByText) {
    BSE::CObjectPtr<CUriPool> a(new CUriPool()), b(new CUriPool());
    CUri* x1 = a->Intern(U(u"http://x/"));
    CUri* x2 = a->Intern(U(u"http://x/"));
    CUri* y = b->Intern(U(u"http://x/"));
    EXPECT_EQ(x1, x2);
    EXPECT_NE(x1, y);
    EXPECT_EQ(a->Intern(static_cast<const unsigned short*>(nullptr)), nullptr);
    // Lookup goes by text, so the object of pool b finds the one of pool a.
    EXPECT_EQ(a->Lookup(y), x1);
    EXPECT_EQ(a->Intern(y), x1) << "a pooled URI of the same text replaces the given one";
    BSE::CObjectPtr<CUri> fresh(new CUri(U(u"urn:new")));
    EXPECT_EQ(a->Lookup(fresh), nullptr);
    // Lookup did not add the URI. Intern does, and since the text is new it takes over the given
    // object itself instead of making another.
    EXPECT_EQ(a->Intern(fresh), fresh.Get());
    EXPECT_EQ(a->Intern(U(u"urn:new")), fresh.Get());
    BSE::CObjectPtr<CUri> invalid(new CUri(nullptr, nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(a->Intern(invalid), nullptr);
    CUri* c = a->Intern(U(u"s"), U(u"h"), U(u"/p"), nullptr, nullptr);
    EXPECT_EQ(c, a->Intern(U(u"s://h/p")));
    // A null path makes the composed URI invalid, and an invalid URI is not pooled.
    EXPECT_EQ(a->Intern(U(u"s"), U(u"h"), nullptr, nullptr, nullptr), nullptr);
}

struct SResolveCase {
    const char* base;
    const char* reference;
    const char* result;
};

TEST(UriPool, ResolvesReferences) {
    // The first row drops the base's last segment and appends the reference, '/a/b/../c', which
    // reduces to '/a/c'. A reference with an authority of its own is taken with its path as it
    // stands, so '/p/../q' keeps its dots. Surplus '..' segments stop at the root.
    const SResolveCase cases[] = {
        {"http://h/a/b/d", "../c", "http://h/a/c"},
        {"http://h/a/b?q", "#x", "http://h/a/b?q#x"},
        {"http://h/a/b?q", "?r", "http://h/a/b?r"},
        {"http://h/a/b", "/x/./y/../z", "http://h/x/z"},
        {"http://h/a/b", "c/..", "http://h/a/"},
        {"http://h/a/b", "c/.", "http://h/a/c/"},
        {"http://h", "x", "http://h/x"},
        {"http://h/a/b", "//g/p/../q", "http://g/p/../q"},
        {"http://h/a/b", "../../../../x", "http://h/x"},
        {"urn:doc", "#f", "urn:doc#f"},
        {"http://h/a/", "", "http://h/a/"},
    };
    BSE::CObjectPtr<CUriPool> pool(new CUriPool());
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.base) + " + " + c.reference);
        CUri* base = pool->Intern(W(c.base).GetData());
        CUri* ref = pool->Intern(W(c.reference).GetData());
        CUri* r = pool->Resolve(base, ref);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(Utf8(r->GetText()), c.result);
        // Compares pointers: an equal text in an object outside the pool would fail.
        EXPECT_EQ(r, pool->Intern(W(c.result).GetData())) << "the result is interned";
    }
    CUri* absolute = pool->Intern(U(u"other:thing"));
    EXPECT_EQ(pool->Resolve(pool->Intern(U(u"http://h/")), absolute), absolute);
    CUri* rel = pool->Intern(U(u"rel"));
    // Without a base the reference comes back as it is, still relative.
    EXPECT_EQ(pool->Resolve(nullptr, rel), rel);
}

TEST(Uri, RemovesDotSegments) {
    const std::pair<const char*, const char*> cases[] = {
        {"/a/b/c/./../../g", "/a/g"}, {"/a/b/..", "/a/"}, {"/..", "/"}, {"/a//b", "/a//b"},
        {"/a/b/", "/a/b/"},           {"./a", "/a"},      {"a/./b", "a/b"}, {"", ""},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(Utf8(XML::RemoveDotSegments(W(in).GetData()).GetData()), out) << in;
    // Many segments are no problem.
    std::string longPath;
    for (int i = 0; i < 200; ++i)
        longPath += "/s";
    for (int i = 0; i < 199; ++i)
        longPath += "/..";
    // 199 of the 200 segments are taken back, which leaves '/s'; as the path ends in '..', a slash
    // stays at the end.
    EXPECT_EQ(Utf8(XML::RemoveDotSegments(W(longPath).GetData()).GetData()), "/s/");
}

} // namespace
