// File specifications: reading names under the key order, the URL and relative tests,
// resolving against a base, and the file specifications SetFileName writes.
#include <gtest/gtest.h>

#include <string>

#include "pdf/document/filespec.h"
#include "pdf/objects/dictionary.h"
#include "pdf/objects/textstring.h"
#include "pdf/objects/values.h"

namespace {

using PDF::CFileSpec;
using PDF::CObjectPtr;
using PDF::CUtf16String;

CUtf16String U(const char* sz) {
    return CUtf16String(sz);
}

std::string Utf8(const CUtf16String& s) {
    BSE::CBasicString<char> c(s.GetData());
    return std::string(c.GetData(), c.GetLength());
}

// The length is passed on, because the UTF-16 names in these tests contain zero bytes that would
// end a plain C string early.
CObjectPtr Str(const std::string& bytes) {
    return CObjectPtr(new PDF::CStringObject(bytes.data(), static_cast<int>(bytes.size())));
}

CObjectPtr Name(const char* sz) {
    return CObjectPtr(new PDF::CNameObject(sz));
}

// A dictionary of string entries, "FS" given as a name.
CObjectPtr Spec(std::initializer_list<std::pair<const char*, std::string>> entries) {
    CObjectPtr p(new PDF::CDictionaryObject());
    for (const auto& e : entries)
        p->AddEntry(e.first, std::string(e.first) == "FS" ? Name(e.second.c_str()) : Str(e.second));
    return p;
}

// The output starts as "unchanged" and a failure is shown with the prefix "fail:", so one
// comparison checks both the answer and that a failed read leaves the caller's string alone.
std::string NameOf(const CFileSpec& spec, const char* szKey = nullptr) {
    CUtf16String s = U("unchanged");
    return spec.GetFileName(s, szKey) ? Utf8(s) : "fail:" + Utf8(s);
}

TEST(FileSpec, NamesFollowTheKeyOrder) {
    // UF wins over F, and DOS over Unix, whatever order the entries were added in. A requested key
    // is only a preference: asking for DOS where there is none falls back to UF. An FS other than
    // URL makes the name unreadable even though F is present.
    const struct {
        CObjectPtr spec;
        const char* key;
        std::string expected;
    } cases[] = {
        {Spec({{"F", "f.pdf"}, {"UF", "uf.pdf"}}), nullptr, "uf.pdf"},
        {Spec({{"Mac", "mac.pdf"}}), nullptr, "mac.pdf"},
        {Spec({{"Unix", "u.pdf"}, {"DOS", "dos.pdf"}}), nullptr, "dos.pdf"},
        {Spec({{"F", "f.pdf"}, {"UF", "uf.pdf"}}), "F", "f.pdf"},
        {Spec({{"F", "f.pdf"}, {"UF", "uf.pdf"}}), "DOS", "uf.pdf"}, // absent key: the order
        {Str("plain.pdf"), nullptr, "plain.pdf"},
        {Name("notastring"), nullptr, "fail:unchanged"},
        {Spec({{"Desc", "only a description"}}), nullptr, "fail:unchanged"},
        {Spec({{"F", "x.pdf"}, {"FS", "URL"}}), nullptr, "x.pdf"},
        {Spec({{"F", "x.pdf"}, {"FS", "Other"}}), nullptr, "fail:unchanged"},
        {CObjectPtr(), nullptr, "fail:unchanged"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NameOf(CFileSpec(c.spec), c.key), c.expected) << (c.key != nullptr ? c.key : "-");
    // UTF-16BE and UTF-16LE names decode; bytes as PDFDocEncoding otherwise.
    EXPECT_EQ(NameOf(CFileSpec(Str(std::string("\xFE\xFF\x03\xC0\x00.\x00p", 8)))), "\xCF\x80.p");
    // The first two bytes choose the decoding: FF FE means the low byte comes first, so C0 03 is
    // U+03C0, written CF 80 in UTF-8.
    EXPECT_EQ(NameOf(CFileSpec(Str(std::string("\xFF\xFE\xC0\x03.\x00p\x00", 8)))), "\xCF\x80.p");
    EXPECT_EQ(NameOf(CFileSpec(Str("caf\xE9.pdf"))), "caf\xC3\xA9.pdf");
}

TEST(FileSpec, UrlAndRelativeTests) {
    EXPECT_TRUE(CFileSpec(Spec({{"F", "a/b.pdf"}, {"FS", "URL"}})).IsURL());
    EXPECT_FALSE(CFileSpec(Spec({{"F", "a/b.pdf"}})).IsURL());
    // Only the FS entry makes a specification a URL. A plain string has no such entry, however
    // much its text looks like an address.
    EXPECT_FALSE(CFileSpec(Str("http://x/y")).IsURL());
    const struct {
        CObjectPtr spec;
        bool relative;
    } cases[] = {
        {Spec({{"F", "a/b.pdf"}, {"FS", "URL"}}), true},
        {Spec({{"F", "http://h/b.pdf"}, {"FS", "URL"}}), false},
        {Spec({{"F", "/abs/b.pdf"}}), false},
        {Spec({{"F", "rel/b.pdf"}}), true},
        {Spec({{"UF", std::string("\xFE\xFF\x00/\x00x", 6)}}), true}, // first byte FE
        {Spec({}), true},
        {Str("/root.pdf"), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CFileSpec(c.spec).IsRelative(), c.relative);
}

TEST(FileSpec, ResolvesAgainstABaseWithoutTheFileSystem) {
    const CFileSpec base(Spec({{"F", "/data/in/form.fdf"}}));
    // The base loses its last segment, so "/data/in/form.fdf" contributes "/data/in/". A ".." with
    // nothing left to remove is kept when the result is relative and dropped at the root, so three
    // of them against "/a/" end at "/x.pdf". An empty name yields the base itself.
    const struct {
        std::string name;
        const char* base;
        std::string expected;
    } cases[] = {
        {"sub/../x.pdf", "/data/in/form.fdf", "/data/in/x.pdf"},
        {"../x.pdf", "form.fdf", "../x.pdf"},
        {"/abs/x.pdf", "/data/in/form.fdf", "/abs/x.pdf"},
        {"./y/./z.pdf", "/data/in/form.fdf", "/data/in/y/z.pdf"},
        {"../../../x.pdf", "/a/form.fdf", "/x.pdf"},
        {"", "/data/in/form.fdf", "/data/in/form.fdf"},
    };
    for (const auto& c : cases) {
        CFileSpec spec(Spec({{"F", c.name}}));
        ASSERT_TRUE(spec.ResolveAgainstBase(CFileSpec(Spec({{"F", c.base}})), "F"));
        EXPECT_EQ(NameOf(spec, "F"), c.expected) << c.name;
    }
    // Every name key held is resolved; UF keeps the text form, F the byte form.
    CFileSpec both(Spec({{"UF", "d\xC3\xA9j\xC3\xA0/x.pdf"}, {"F", "y.pdf"}}));
    // Replaces the UF from the line above, whose bytes would be read as PDFDocEncoding, with a
    // real text string. The pi in it can only survive if resolving writes UF back as Unicode.
    both.GetObject()->AddEntry("UF", CObjectPtr(new PDF::CStringObject(PDF::CTextString(U("d\xCF\x80/x.pdf").GetData()))));
    ASSERT_TRUE(both.ResolveAllAgainstBase(base));
    EXPECT_EQ(NameOf(both, "UF"), "/data/in/d\xCF\x80/x.pdf");
    EXPECT_EQ(NameOf(both, "F"), "/data/in/y.pdf");
    // Looks at the raw first byte: a slash there shows that F was written without a byte-order
    // mark.
    EXPECT_EQ(both.GetObject()["F"]->GetStringValue().GetData()[0], '/');
    // A URL base makes the result a URL.
    CFileSpec rel(Spec({{"F", "doc.pdf"}}));
    rel.ResolveAllAgainstBase(CFileSpec(Spec({{"F", "http://h/dir/base.pdf"}, {"FS", "URL"}})));
    EXPECT_TRUE(rel.IsURL());
    EXPECT_EQ(NameOf(rel), "http://h/dir/doc.pdf");
    // A base without a readable name fails.
    CFileSpec lone(Spec({{"F", "doc.pdf"}}));
    EXPECT_FALSE(lone.ResolveAgainstBase(CFileSpec(Name("x")), "F"));
}

TEST(FileSpec, ALongPathNormalisesInBoundedTime) {
    std::string name;
    // The pattern is "s/s/../", so each ".." has a segment to remove and never climbs into the
    // base directory.
    for (int i = 0; i < 100000; ++i)
        name += (i % 3 == 2) ? "../" : "s/";
    name += "x.pdf";
    CFileSpec spec(Spec({{"F", name}}));
    ASSERT_TRUE(spec.ResolveAgainstBase(CFileSpec(Spec({{"F", "/base/f.pdf"}})), "F"));
    // Every third segment removes one before it: a third of the segments stay.
    const std::string result = NameOf(spec, "F");
    size_t slashes = 0;
    for (char c : result)
        slashes += c == '/';
    // Of the 100000 segments 33333 go up and 66667 go down, leaving 33334. With the two slashes of
    // "/base/" the result holds 33336.
    const size_t nUp = 100000 / 3, nDown = 100000 - nUp;
    EXPECT_EQ(result.substr(0, 6), "/base/");
    EXPECT_EQ(slashes, 2 + (nDown - nUp));
}

TEST(FileSpec, SetFileNameBuildsTheThreeForms) {
    // No platform is given here: the address itself is enough for SetFileName to write the URL
    // form.
    CFileSpec url(U("https://example.org/a b.pdf").GetData(), nullptr);
    PDF::CObject* p = url.GetObject().Get();
    ASSERT_EQ(p->GetSize(), 4);
    EXPECT_TRUE(PDF::IsName((*p)["Type"], "Filespec"));
    EXPECT_TRUE(url.IsURL());
    EXPECT_EQ(NameOf(url), "https://example.org/a b.pdf");

    CFileSpec plain(U("r\xC3\xA9sum\xC3\xA9 \xCF\x80.pdf").GetData(), nullptr);
    p = plain.GetObject().Get();
    ASSERT_EQ(p->GetSize(), 3);
    EXPECT_EQ(NameOf(plain, "UF"), "r\xC3\xA9sum\xC3\xA9 \xCF\x80.pdf");
    // The byte form keeps what PDFDocEncoding has and marks the rest.
    EXPECT_EQ(NameOf(plain, "F"), "r\xC3\xA9sum\xC3\xA9 ?.pdf");

    // The UNIX platform writes the key PDF defines, which the reading finds.
    CFileSpec unix(U("/home/u/x.pdf").GetData(), "UNIX");
    p = unix.GetObject().Get();
    ASSERT_EQ(p->GetSize(), 2);
    EXPECT_FALSE((*p)["Unix"].IsNull());
    EXPECT_EQ(NameOf(unix), "/home/u/x.pdf");

    CFileSpec forced(U("plain.pdf").GetData(), "URL");
    EXPECT_TRUE(forced.IsURL());
    // An unsupported platform is refused before any object is made, so the specification stays
    // null.
    CFileSpec refused;
    EXPECT_FALSE(refused.SetFileName(U("x.pdf").GetData(), "Mac"));
    EXPECT_TRUE(refused.IsNull());
}

TEST(FileSpec, EmbeddedStreamDescriptionAndRelationship) {
    CObjectPtr p = Spec({{"Desc", "Beschreibung"}});
    CObjectPtr pEF(new PDF::CDictionaryObject());
    // A string object can stand in for the stream because the lookup hands back the entry as it
    // is, and the test compares pointers only.
    CObjectPtr pStream = Str("stand-in");
    pEF->AddEntry("Mac", pStream);
    p->AddEntry("EF", pEF);
    p->AddEntry("AFRelationship", Name("Source"));
    const CFileSpec spec(p);
    EXPECT_EQ(spec.GetEmbeddedFileStream().Get(), pStream.Get());
    // Unlike GetFileName, a requested key is strict here: without F in EF the answer is null,
    // although the call without a key finds the entry under Mac.
    EXPECT_TRUE(spec.GetEmbeddedFileStream("F").IsNull());
    CUtf16String d;
    EXPECT_TRUE(spec.GetDescription(d));
    EXPECT_EQ(Utf8(d), "Beschreibung");
    EXPECT_STREQ(spec.GetAFRelationship(), "Source");
    const CFileSpec none(Spec({}));
    // A missing description counts as success and clears the output, which still held the text
    // read before. A missing relationship is told apart by a null pointer.
    EXPECT_TRUE(none.GetDescription(d));
    EXPECT_TRUE(d.IsEmpty());
    EXPECT_EQ(none.GetAFRelationship(), nullptr);
}

} // namespace
