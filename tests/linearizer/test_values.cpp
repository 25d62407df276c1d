// Byte strings, arrays, values, dictionaries, text conversions and the diagnostics channel.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "linearizer/pddiag.h"
#include "base/limits.h"
#include "linearizer/pdvalue.h"
#include "pd_test_util.h"

namespace {

std::string Str(const PDString& s) { return std::string(s.Data(), static_cast<size_t>(s.Length())); }

TEST(PDString, EmptyTextIsSharedAndNeverWritten) {
    PDString e;
    EXPECT_EQ(e.Capacity(), 0);
    e.Clear();
    EXPECT_EQ(e.Length(), 0);
    EXPECT_EQ(e.Data()[0], 0);
    PDString c(static_cast<const char*>(nullptr));
    EXPECT_EQ(c.Capacity(), 0);
}

TEST(PDString, Utf16CopyEndsWithTwoZeros) {
    const unsigned char bytes[] = {0xFE, 0xFF, 0x00, 0x41};
    PDString a(bytes, 4);
    PDString b(a);
    EXPECT_EQ(b.Length(), 4);
    EXPECT_EQ(b.Capacity(), 6);
    EXPECT_EQ(b.Bytes()[4], 0);
    EXPECT_EQ(b.Bytes()[5], 0);
    const std::uint16_t units[] = {0x41, 0x42, 0};
    PDString u(units);
    EXPECT_EQ(u.Length(), 6);
    EXPECT_EQ(u[3], 0x41);
}

TEST(PDString, MidTailFindCompare) {
    PDString s("hello");
    EXPECT_EQ(Str(s.Mid(5, 3)), "");
    EXPECT_EQ(Str(s.Mid(6, 3)), "");
    EXPECT_EQ(Str(s.Mid(1, 10)), "ello");
    EXPECT_EQ(Str(s.Tail(3)), "lo");
    EXPECT_EQ(s.FindChar('l'), 2);
    EXPECT_EQ(s.Find("lo"), 3);
    EXPECT_EQ(s.Find("x"), -1);
    EXPECT_LT(PDString("abc").Compare(PDString("abcd")), 0);
    EXPECT_GT(PDString("b").Compare(PDString("abcd")), 0);
    EXPECT_EQ(PDString("abc").Compare(PDString("abc")), 0);
    s.MakeUpper();
    EXPECT_EQ(Str(s), "HELLO");
}

TEST(PDString, AppendingByteByByteGrowsGeometrically) {
    PDString s;
    int reallocations = 0;
    std::int32_t capacity = s.Capacity();
    for (int i = 0; i < 1000000; ++i) {
        s.AppendChar('x');
        if (s.Capacity() != capacity) {
            ++reallocations;
            capacity = s.Capacity();
        }
    }
    EXPECT_EQ(s.Length(), 1000000);
    EXPECT_LT(reallocations, 40);
}

TEST(PDString, ResizeKeepsOrGrowsTheBuffer) {
    PDString s;
    unsigned char* p = s.Resize(10);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(s.Length(), 10);
    EXPECT_EQ(s.Capacity(), 74);
    EXPECT_EQ(p[0], 0);
    EXPECT_EQ(s.Resize(5), p);
    EXPECT_EQ(s.Bytes()[5], 0);
}

TEST(PDArr, GrowsAndReportsOutOfRange) {
    PDArr<std::int64_t> a(100);
    for (int i = 0; i < 1000; ++i)
        a.Add(i);
    EXPECT_EQ(a.Count(), 1000);
    EXPECT_EQ(a[999], 999);
    pdtest::CDiagnostics d;
    EXPECT_EQ(a[1000], 0);
    EXPECT_EQ(d.Text(), "PDArr: index out of range\n");
}

TEST(PDDict, PresetKeysAndGrowth) {
    PDDict d;
    EXPECT_EQ(d.AddKey("/Kids"), 3);
    EXPECT_EQ(d.KeyCount(), 20);
    EXPECT_EQ(d.Count(), 0);
    for (int i = 0; i < 10; ++i)
        d.AddKey(("/K" + std::to_string(i)).c_str());
    EXPECT_EQ(d.KeyCapacity(), 30);
    d.AddKey("/K31");
    EXPECT_EQ(d.KeyCapacity(), 45);
    EXPECT_EQ(d.AddKey("/Length"), 0);
    EXPECT_STREQ(d.KeyName(19), "/Prev");
}

TEST(PDDict, LookupsReplaceRemoveRename) {
    PDDict d;
    const int v = d.AddKey("/Version");
    ASSERT_TRUE(d.SaveAttrVal(v, new PDValue("/1.7")));
    EXPECT_NE(d.Get("Version"), nullptr);
    EXPECT_EQ(d.Get("/version"), nullptr);
    const int e = d.AddKey("/A#20B");
    ASSERT_TRUE(d.SaveAttrVal(e, PDValue::NewInteger(1)));
    EXPECT_NE(d.Get("A B"), nullptr);
    ASSERT_TRUE(d.SaveAttrVal(v, new PDValue("/2.0")));
    EXPECT_EQ(d.Count(), 2);
    EXPECT_EQ(d.Get("/Version")->Text().Compare("/2.0"), 0);
    ASSERT_TRUE(d.Rename(0, "/Other"));
    PDValue* value;
    const char* key;
    int index;
    ASSERT_TRUE(d.GetEntry(0, value, key, index));
    EXPECT_STREQ(key, "/Other");
    d.RemoveAt(index);
    EXPECT_EQ(d.Count(), 1);
    pdtest::CDiagnostics diag;
    EXPECT_FALSE(d.SaveAttrVal(1000, PDValue::NewInteger(1)));
    EXPECT_EQ(diag.Text(), "SaveAttrVal: internal error\n");
}

TEST(PDDict, ManyKeysStayLinearAndAreCapped) {
    PDDict d;
    pdtest::CDiagnostics diag;
    int last = 0;
    for (int i = 0; i < 262200; ++i)
        last = d.AddKey(("/K" + std::to_string(i)).c_str());
    EXPECT_EQ(last, 262144);
    EXPECT_NE(diag.Text().find("SaveAttrVal: too many entries\n"), std::string::npos);
    EXPECT_EQ(d.AddKey("/K100000"), d.FindKey("/K100000"));
}

TEST(PDValue, IntegersRealsAndCopies) {
    PDValue big;
    big.SetIntegerFromText(PDString("3000000000"));
    EXPECT_EQ(big.Type(), PDValue::eToken);
    EXPECT_EQ(big.Number(), PDValue::kBigInteger);
    EXPECT_EQ(big.GetInt64(), 3000000000LL);
    EXPECT_EQ(PDParseInt("  -12x"), -12);
    EXPECT_EQ(PDParseInt("1 2"), 1);
    EXPECT_DOUBLE_EQ(PDParseReal("1 2"), 12);
    char buffer[48];
    for (const auto& [v, text] : std::vector<std::pair<double, const char*>>{
             {1.5, "1.5"}, {2, "2"}, {0.1234, "0.123"}, {-0.25, "-0.25"}, {612, "612"}, {-0.0001, "-0"}})
        EXPECT_STREQ(PDFormatReal(v, buffer), text) << v;
    EXPECT_STREQ(PDFormatInt(42, buffer, 11, true), "0000000042");
    EXPECT_STREQ(PDFormatInt(-42, buffer, 20, false), "-42");
    EXPECT_STREQ(PDFormatHex(255, buffer, 9, true), "000000FF");

    PDValue* array = PDValue::NewArray();
    for (int i = 0; i < 5; ++i)
        AppendEl(array, PDValue::NewReference(i));
    EXPECT_EQ(array->Number(), 5);
    EXPECT_TRUE(DeleteRef(array, 3));
    EXPECT_FALSE(DeleteRef(array, 3));
    AppendEl(array, PDValue::NewInteger(9));
    EXPECT_EQ(array->Number(), 5);
    PDValue* copy = PDValue::Copy(array);
    ASSERT_NE(copy, nullptr);
    int n = 0;
    for (PDValue* e = copy->First(); e != nullptr; e = e->Next())
        ++n;
    EXPECT_EQ(n, 5);
    PDValue::Free(copy);
    PDValue::Free(array);
}

TEST(PDValue, DeepAndLongTreesAreDestroyedWithoutRecursion) {
    PDValue* root = PDValue::NewArray();
    PDValue* at = root;
    for (int i = 0; i < 200000; ++i) {
        PDValue* inner = PDValue::NewArray();
        AppendEl(at, inner);
        at = inner;
    }
    pdtest::CDiagnostics diag;
    EXPECT_EQ(PDValue::Copy(root), nullptr);
    EXPECT_NE(diag.Text().find("nesting deeper"), std::string::npos);
    PDValue::Free(root);
    PDValue* longArray = PDValue::NewArray();
    for (int i = 0; i < 1000000; ++i)
        AppendEl(longArray, PDValue::NewInteger(i));
    EXPECT_EQ(longArray->Number(), 1000000);
    PDValue::Free(longArray);
}

TEST(PDValue, AssignStreamSetsLengthAndFilter) {
    PDValue* d = PDValue::NewDictionary();
    ASSERT_TRUE(d->AssignStream("abc", 3, "/FlateDecode"));
    EXPECT_EQ(d->Dict()->GetAt(0)->Number(), 3);
    EXPECT_EQ(d->Dict()->GetAt(14)->Text().Compare("/FlateDecode"), 0);
    ASSERT_TRUE(d->AssignStream("abcd", 4, nullptr));
    EXPECT_EQ(d->Dict()->GetAt(14), nullptr);
    EXPECT_EQ(d->StreamLength(), 4);
    PDValue::Free(d);
    PDValue i(PDValue::eInteger);
    pdtest::CDiagnostics diag;
    EXPECT_FALSE(i.AssignStream("x", 1, nullptr));
    EXPECT_EQ(diag.Text(), "PDValue::AssignStream: not a dictionary\n");
}

struct SEncodeCase {
    std::string bytes;
    int mode;
    std::string text;
};

TEST(PDConversions, EncodeStrings) {
    const SEncodeCase cases[] = {
        {std::string("a(b)\\", 5), 1, "(a\\(b\\)\\\\)"},
        {"\\053", 0, "(\\053)"},
        {"\\053", 1, "(\\\\053)"},
        {std::string("\x0a\xff", 2), 2, "<0aff>"},
        {std::string("\0\b\t\n\f\r", 6), 1, "(\\000\\b\\t\\n\\f\\r)"},
    };
    for (const SEncodeCase& c : cases) {
        PDString out;
        PDEncodeString(c.bytes.data(), static_cast<std::int64_t>(c.bytes.size()), c.mode, out);
        EXPECT_EQ(Str(out), c.text) << c.text;
    }
}

struct SDecodeCase {
    std::string text;
    bool raw;
    std::string bytes;
};

TEST(PDConversions, DecodeStringsAndNames) {
    const SDecodeCase cases[] = {
        {"(a\\)b)", false, "a)b"},
        {"(a(b)c)", false, "a(b)c"},
        {"(\\101)", false, "A"},
        {"(\\12x)", false, "\\12x"},
        {"(a\\\nb)", false, "ab"},
        {"(\\n\\t\\q)", false, "\n\tq"},
        {"<4 1 4>", false, "\x41\x40"},
        {"/A#20B", false, "A B"},
        {"(\\376\\377\\000A)", false, "A"},
        {"<FEFF0041>", true, std::string("\xFE\xFF\x00\x41", 4)},
        {"<FEFF4E2D>", false, "\xFE\xFF\x4E\x2D"},
    };
    for (const SDecodeCase& c : cases) {
        PDString out;
        PDDecodeString(c.text.data(), static_cast<std::int64_t>(c.text.size()), c.raw, out);
        EXPECT_EQ(Str(out), c.bytes) << c.text;
    }
    pdtest::CDiagnostics diag;
    PDString out;
    PDDecodeString("xyz", 3, false, out);
    EXPECT_EQ(out.Length(), 0);
    EXPECT_EQ(diag.Text(), "Encoded PDF string must start with '('\n\"xyz\"\n");
    PDNameEncode("a b#(", 5, out);
    EXPECT_EQ(Str(out), "/a#20b#23#28");
}

TEST(PDDiagnostics, NothingWithoutTargetAndBoundedLines) {
    ASSERT_EQ(PDDiagnosticTarget(), nullptr);
    setenv("PDF_TEST", "/tmp/should-not-exist-pd-test", 1);
    PDReport("nothing %s\n", "at all");
    unsetenv("PDF_TEST");
    struct stat st;
    EXPECT_NE(stat("/tmp/should-not-exist-pd-test", &st), 0);

    pdtest::CDiagnostics diag;
    ASSERT_EQ(stat(diag.Path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    const std::string longText(1000, 'x');
    PDReport("%s", longText.c_str());
    EXPECT_EQ(diag.Text().size(), 255u);
}

TEST(PDDiagnostics, FormatterConversions) {
    char out[kPDDiagnosticBytes];
    const PDFormatArg args[] = {PDFormatArg(42), PDFormatArg(255), PDFormatArg(1.5), PDFormatArg("txt"), PDFormatArg('c')};
    PDFormat(out, sizeof out, "%d %X %f %s %c %% %5d|\\t%q", args, 5);
    EXPECT_STREQ(out, "42 FF 1.5 txt c %     0|\t%q");
    // A text conversion given a number does not read memory it was not given.
    const PDFormatArg number[] = {PDFormatArg(7)};
    PDFormat(out, sizeof out, "%s %s %d", number, 1);
    EXPECT_STREQ(out, "(null) (null) 0");
}

TEST(PDDiagnostics, TargetDoesNotFollowSymbolicLinks) {
    char dir[] = "/tmp/pd-link-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string victim = std::string(dir) + "/victim", link = std::string(dir) + "/link";
    { std::FILE* f = std::fopen(victim.c_str(), "w"); std::fputs("keep", f); std::fclose(f); }
    ASSERT_EQ(symlink(victim.c_str(), link.c_str()), 0);
    EXPECT_FALSE(PDSetDiagnosticTarget(link.c_str()));
    EXPECT_EQ(PDDiagnosticTarget(), nullptr);
    struct stat st;
    ASSERT_EQ(stat(victim.c_str(), &st), 0);
    EXPECT_EQ(st.st_size, 4);
    unlink(link.c_str());
    unlink(victim.c_str());
    rmdir(dir);
}

} // namespace
