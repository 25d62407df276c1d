/*
 * Exercises the string class for 8-bit and 16-bit units: assignment, growth out of the inline
 * buffer, editing, copying and moving, conversion between the widths and path building. A
 * recurring rule is that the text stays terminated and the pointer non-null, even for an empty or
 * moved-from string. Several tests pass a string its own text, which must work although the
 * storage may be moved or overwritten meanwhile. U() and Str() translate between the library's
 * unsigned short and char16_t literals.
 */
#include "base/string.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "base/error.h"

// Huge requests fail as out of memory also under the address sanitizer: test_memory.cpp sets
// the sanitizer's options for the whole test program.

namespace {

using S8 = BSE::CBasicString<char>;
using S16 = BSE::CBasicString<unsigned short>;

const unsigned short* U(const char16_t* s) {
    return reinterpret_cast<const unsigned short*>(s);
}
// Built from GetLength() and not from the terminator, so a wrong length is noticed even where the
// text itself looks right.
std::u16string Str(const S16& s) {
    return std::u16string(reinterpret_cast<const char16_t*>(s.GetData()), s.GetLength());
}

// The thrown pointer must be the shared error object itself. The function of the same name in
// test_memory.cpp lies in an unnamed namespace and cannot be reached from here.
template <class F> bool ThrowsOutOfMemory(F f) {
    try {
        f();
    } catch (const BSE::CError* e) {
        return e == BSE::GetOutOfMemoryError();
    }
    return false;
}

TEST(BasicString, EmptyAtConstruction) {
    S8 a;
    S16 b;
    ASSERT_NE(a.GetData(), nullptr);
    ASSERT_NE(b.GetData(), nullptr);
    EXPECT_EQ(a.GetData()[0], 0);
    EXPECT_EQ(b.GetData()[0], 0);
    EXPECT_EQ(a.GetLength(), 0u);
    EXPECT_TRUE(b.IsEmpty());
    EXPECT_EQ(a.GetCapacity(), S8::kInlineCapacity);
    // Assigning null gives the empty string; appending null changes nothing.
    a.Assign("abc");
    a.Assign(static_cast<const char*>(nullptr));
    EXPECT_STREQ(a.GetData(), "");
    b.Assign(U(u"xy"));
    b.Append(static_cast<const unsigned short*>(nullptr));
    EXPECT_EQ(Str(b), u"xy");
    S16 fromNull(static_cast<const unsigned short*>(nullptr));
    EXPECT_TRUE(fromNull.IsEmpty());
    // A plain nullptr must compile without a cast, although there are constructors for both const
    // char* and const unsigned short*.
    S8 fromNullptr(nullptr);
    EXPECT_TRUE(fromNullptr.IsEmpty());
}

TEST(BasicString, AssignWithLength) {
    S16 s;
    s.Assign(U(u"abcdef"), 3);
    EXPECT_EQ(Str(s), u"abc");
    EXPECT_EQ(s.GetData()[3], 0);
    s.Assign(U(u"abcdef"), BSE::kZeroTerminated);
    EXPECT_EQ(s.GetLength(), 6u);
    S8 t("hello world", 5);
    EXPECT_STREQ(t.GetData(), "hello");
    // A length of 0 means an empty text; measuring up to the terminator has to be requested with
    // kZeroTerminated.
    t.Assign("zzz", 0);
    EXPECT_STREQ(t.GetData(), "");
}

TEST(BasicString, GrowsPastTheInlineBufferAndKeepsContent) {
    S8 s;
    std::string expected;
    std::set<size_t> capacities;
    for (int i = 0; i < 5000; ++i) {
        char c = static_cast<char>('a' + i % 26);
        s.Append(c);
        expected += c;
        capacities.insert(s.GetCapacity());
        // The capacity includes the unit for the terminator, hence the + 1.
        ASSERT_GE(s.GetCapacity(), s.GetLength() + 1);
    }
    EXPECT_EQ(std::string(s.GetData()), expected);
    EXPECT_EQ(s.GetLength(), expected.size());
    // Growth is geometric: a handful of capacities, not one per append.
    EXPECT_LT(capacities.size(), 16u);

    S16 w;
    for (int i = 0; i < 100; ++i)
        w.Append(U(u"\u00e9x"));
    EXPECT_EQ(w.GetLength(), 200u);
    EXPECT_EQ(w[199], 'x');
    // The index equal to the length may be read and gives the terminator.
    EXPECT_EQ(w[200], 0);
}

TEST(BasicString, OperationsOnItsOwnText) {
    S8 s("abcdefghijkl"); // 12 units: inline
    // The source is the string's own storage. If appending replaces that storage, the old text
    // must be read before it is released.
    s.Append(s.GetData());
    EXPECT_STREQ(s.GetData(), "abcdefghijklabcdefghijkl");
    s.Append(s);
    EXPECT_EQ(s.GetLength(), 48u);
    // The text is now four copies of 12 letters. Offset 40 is 4 letters into the last copy, so the
    // tail "efghijkl" moves down to the front of the same storage.
    s.Assign(s.GetData() + 40);
    EXPECT_STREQ(s.GetData(), "efghijkl");
    // Making room at the front shifts the text the source points into. The inserted part must
    // still be the "ijkl" that stood there before the shift.
    s.Insert(0, s.GetData() + 4);
    EXPECT_STREQ(s.GetData(), "ijklefghijkl");
    s.Assign(s.GetData() + 1, 3);
    EXPECT_STREQ(s.GetData(), "jkl");
}

TEST(BasicString, InsertAndMid) {
    S8 s("world");
    s.Insert(0, "hello ");
    s.Insert(0, '>');
    s.Insert(100, '!'); // clamped to the end
    // An empty insertion in the middle changes nothing, and neither does the null one below, so
    // the length stays at 13.
    s.Insert(6, "", 0);
    EXPECT_STREQ(s.GetData(), ">hello world!");
    s.Insert(3, static_cast<const char*>(nullptr));
    EXPECT_EQ(s.GetLength(), 13u);

    // Mid keeps count units from start and discards the rest. A count that reaches too far is cut,
    // as 8 and 100 give "89", and a start at or behind the end gives the empty string.
    const struct {
        size_t start;
        size_t count;
        const char* expected;
    } cases[] = {
        {0, BSE::kZeroTerminated, "0123456789"},
        {3, BSE::kZeroTerminated, "3456789"},
        {3, 4, "3456"},
        {8, 100, "89"},
        {10, 1, ""},
        {50, 2, ""},
        {0, 0, ""},
    };
    for (const auto& c : cases) {
        S8 m("0123456789");
        m.Mid(c.start, c.count);
        EXPECT_STREQ(m.GetData(), c.expected) << c.start << "," << c.count;
        EXPECT_EQ(m.GetLength(), std::string(c.expected).size());
    }
    S16 w(U(u"\u00e9t\u00e9 2024"));
    // Without a count the rest of the text is kept. Positions are units, so each accented letter
    // counts as one and the year starts at 4.
    w.Mid(4);
    EXPECT_EQ(Str(w), u"2024");
}

TEST(BasicString, ResizeReserveAndSetLength) {
    S8 s("abc");
    s.Resize(6, '.');
    EXPECT_STREQ(s.GetData(), "abc...");
    s.Resize(2);
    EXPECT_STREQ(s.GetData(), "ab");

    S16 w;
    // Reserve hands out writable room for 100 units plus the terminator, but the string does not
    // know what is written there. SetLength() without an argument then finds the length by looking
    // for the terminator, so p[50] = 0 has to come first.
    unsigned short* p = w.Reserve(100);
    EXPECT_GE(w.GetCapacity(), 101u);
    for (int i = 0; i < 50; ++i)
        p[i] = static_cast<unsigned short>('A' + i % 26);
    p[50] = 0;
    w.SetLength();
    EXPECT_EQ(w.GetLength(), 50u);
    w.SetLength(10);
    EXPECT_EQ(Str(w), u"ABCDEFGHIJ");
    // A length beyond the capacity is limited to it.
    S8 small;
    // One unit of the capacity is kept for the terminator, so the longest possible length is the
    // capacity less one.
    small.SetLength(1000);
    EXPECT_EQ(small.GetLength(), S8::kInlineCapacity - 1);
}

TEST(BasicString, CopyAndMove) {
    S8 longText(std::string(100, 'q').c_str());
    S8 copy(longText);
    EXPECT_STREQ(copy.GetData(), longText.GetData());
    EXPECT_NE(copy.GetData(), longText.GetData());

    const char* heap = longText.GetData();
    S8 moved(std::move(longText));
    EXPECT_EQ(moved.GetData(), heap); // heap storage taken over
    EXPECT_TRUE(longText.IsEmpty());
    EXPECT_NE(longText.GetData(), nullptr);

    S8 shortText("hi");
    // A short text lies inside the object and cannot be handed over by pointer; it is copied, and
    // the source must still end up empty.
    S8 movedShort(std::move(shortText));
    EXPECT_STREQ(movedShort.GetData(), "hi");
    EXPECT_STREQ(shortText.GetData(), "");

    S16 a(U(u"one")), b(U(u"two, a longer text than sixteen"));
    a = b;
    EXPECT_EQ(Str(a), u"two, a longer text than sixteen");
    b = std::move(a);
    EXPECT_EQ(Str(b), u"two, a longer text than sixteen");
    // Assigning through the reference makes source and target the same object, which must keep its
    // 31 units.
    S16& self = b;
    b = self;
    EXPECT_EQ(b.GetLength(), 31u);
    EXPECT_TRUE(b == S16(U(u"two, a longer text than sixteen")));
    EXPECT_TRUE(b != S16(U(u"two")));
    EXPECT_TRUE(S8("abc") == "abc");
    EXPECT_LT(S8("abc").Compare("abd"), 0);
    // Where char is signed, 0xE9 is negative and would sort before 'e'. Taken as unsigned it is
    // 233 against 101.
    EXPECT_GT(S8("\xE9").Compare("e"), 0); // bytes compare unsigned
    // Null compares equal to the empty string.
    EXPECT_EQ(S8().Compare(nullptr), 0);
}

TEST(BasicString, ConvertsBetweenWidthsThroughUtf8) {
    // The four characters take 1, 2, 3 and 4 bytes in UTF-8. The last one is a surrogate pair in
    // UTF-16 and must become one 4-byte sequence, not two of 3 bytes.
    S8 narrow(U(u"a\u00e9\u20ac\U0001F600"));
    EXPECT_STREQ(narrow.GetData(), "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80");
    S16 wide("a\xC3\xA9\xF0\x9F\x98\x80");
    EXPECT_EQ(Str(wide), u"a\u00e9\U0001F600");
    // The conversion stops at an invalid sequence.
    S16 cut("ab\xFF"
            "cd");
    // The literal above is split in two because c and d are hex digits and would otherwise be read
    // as part of the \xFF escape.
    EXPECT_EQ(Str(cut), u"ab");
    // 0xDC00 is the second half of a surrogate pair without a first half before it, so the
    // conversion ends after "xy".
    const unsigned short lone[] = {'x', 'y', 0xDC00, 'z', 0};
    S8 cut8(lone);
    EXPECT_STREQ(cut8.GetData(), "xy");
    EXPECT_TRUE(S8(static_cast<const unsigned short*>(nullptr)).IsEmpty());
    EXPECT_TRUE(S16(static_cast<const char*>(nullptr)).IsEmpty());
}

// A slash is put between base and segment unless the base is empty or already ends in one. A slash
// within the segment is replaced, as "a/b" becomes "a_b"; with a replacement of 0 the call returns
// false and leaves the base as it was.
TEST(BasicString, AppendPathSegment) {
    const struct {
        const char* base;
        const char* segment;
        bool trailing;
        char replacement;
        bool result;
        const char* expected;
    } cases[] = {
        {"", "a", false, '_', true, "a"},
        {"/home", "user", false, '_', true, "/home/user"},
        {"/home/", "user", true, '_', true, "/home/user/"},
        {"/x", "a/b", false, '_', true, "/x/a_b"},
        {"/x", "a/b", false, 0, false, "/x"},
        {"/x", "", false, 0, true, "/x/"},
    };
    for (const auto& c : cases) {
        S8 s(c.base);
        EXPECT_EQ(s.AppendPathSegment(c.segment, c.trailing, c.replacement), c.result);
        EXPECT_STREQ(s.GetData(), c.expected);
    }
}

TEST(BasicString, HugeRequestsThrowTheOutOfMemoryError) {
    EXPECT_TRUE(ThrowsOutOfMemory([] { S8().Reserve(static_cast<size_t>(-1)); }));
    // (2^63 - 1) units and a terminator of 2 bytes each make exactly 2^64 bytes, which wraps to 0
    // in 64 bits. The line above wraps already when the terminator is added to the count.
    EXPECT_TRUE(ThrowsOutOfMemory([] { S16().Reserve(static_cast<size_t>(-1) / 2); }));
    EXPECT_TRUE(ThrowsOutOfMemory([] { S8().Resize(static_cast<size_t>(1) << 62); }));
    // The string stays usable after a failed growth.
    S8 s("keep");
    // With one unit for the terminator this request is the largest size_t: the addition does not
    // wrap, but the block cannot be had.
    EXPECT_TRUE(ThrowsOutOfMemory([&] { s.Reserve(static_cast<size_t>(-2)); }));
    EXPECT_STREQ(s.GetData(), "keep");
}

} // namespace
