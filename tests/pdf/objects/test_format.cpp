/*
 * Checks printf-like formatting into narrow and UTF-16 buffers by comparing both the text and the
 * returned count. The table tests keep one lambda per case; a loop hands it a buffer and a size,
 * then compares what came back. Narrow cases go through Formatted, which owns the buffer and looks
 * for writes behind it. The va_list forms are reached through two small variadic wrappers.
 * Throughout, the count leaves out the terminator, and -1 stands for a cut text or a refused
 * argument.
 */
#include "pdf/objects/format.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

using PDF::FormatString;
using PDF::FormatWideString;

namespace {

typedef std::basic_string<unsigned short> U16String;

U16String U16(const char16_t* s) {
    U16String r;
    for (; *s != 0; ++s)
        r += static_cast<unsigned short>(*s);
    return r;
}

// Reinterprets the literal without copying it, which relies on char16_t and unsigned short having
// the same size. Literals have static storage, so the pointer outlives the call.
const unsigned short* W(const char16_t* s) { return reinterpret_cast<const unsigned short*>(s); }

// Formats into a buffer of nSize bytes that has guard bytes behind it; fails the test when a
// guard byte changed or the text is not terminated inside the buffer.
std::string Formatted(size_t nSize, int& nResult, const std::function<int(char*, size_t)>& format) {
    // Filled with a nonzero byte, so a terminator found later must have been written by the call
    // and was not there from the start.
    std::vector<char> buffer(nSize + 16, '#');
    nResult = format(buffer.data(), nSize);
    for (size_t i = nSize; i < buffer.size(); ++i)
        EXPECT_EQ(buffer[i], '#') << "written past the buffer at " << i;
    // The search is bounded by nSize: a missing terminator gives a null pointer instead of a read
    // into the guard bytes.
    const char* pEnd = nSize > 0 ? static_cast<const char*>(std::memchr(buffer.data(), 0, nSize)) : nullptr;
    if (nSize > 0) {
        EXPECT_NE(pEnd, nullptr) << "not terminated";
    }
    // An empty result can mean an empty text, a size of 0 or a missing terminator; the last has
    // already failed the test above.
    return pEnd != nullptr ? std::string(static_cast<const char*>(buffer.data()), pEnd) : std::string();
}

struct SCase {
    const char* name;
    std::function<int(char*, size_t)> format;
    // Its length is also the expected return value, so it must hold the complete, uncut text.
    std::string expected;
};

TEST(FormatString, Conversions) {
    // U+4E00 has no WinAnsi code and is expected as 0x95, the code of the bullet U+2022. That is
    // why two 0x95 bytes follow each other in the expected text.
    const unsigned short* kWinAnsi = W(u"A\u00E9\u20AC\u4E00\u2022z");
    // A width on an integer is also a maximum: "%3d" of 12345 keeps the last three digits, 345. On
    // a real it counts significant digits, so "%3f" of 123.456 gives 123. After a backslash, up to
    // three octal digits form one character (\101 is 65, 'A'), and an unknown letter such as z
    // stands for itself.
    const SCase cases[] = {
        {"header", [](char* b, size_t n) { return FormatString(b, n, "%d %d\n", 0, 4); }, "0 4\n"},
        {"free head", [](char* b, size_t n) { return FormatString(b, n, "%010d 65535 f\r\n", 2); },
         "0000000002 65535 f\r\n"},
        {"in use", [](char* b, size_t n) { return FormatString(b, n, "%10s %05d n\r\n", "0000012345", 3); },
         "0000012345 00003 n\r\n"},
        {"zero fill drops the sign", [](char* b, size_t n) { return FormatString(b, n, "%05d", -7); }, "00007"},
        {"width bounds the digits", [](char* b, size_t n) { return FormatString(b, n, "%3d|%5d", 12345, 12); },
         "345|12"},
        {"negative", [](char* b, size_t n) { return FormatString(b, n, "%d %i", -12, INT_MIN); },
         "-12 -2147483648"},
        {"generation cut to five digits", [](char* b, size_t n) { return FormatString(b, n, "%05d", 1234567); },
         "34567"},
        {"long", [](char* b, size_t n) { return FormatString(b, n, "%ld %lX", 12000000000L, 0x1FFFFFFFFUL); },
         "12000000000 1FFFFFFFF"},
        {"hexadecimal", [](char* b, size_t n) { return FormatString(b, n, "%x %X %04X %x", 255, 171, 255, -1); },
         "FF AB 00FF FFFFFFFF"},
        {"texts", [](char* b, size_t n) { return FormatString(b, n, "%s|%s|%c", "abc", (const char*)nullptr, 'Q'); },
         "abc|(null)|Q"},
        {"reals", [](char* b, size_t n) { return FormatString(b, n, "%f %f %g %e %.2f", 0.5, 1.0 / 3, 1e-40, -2.0, 3.14159); },
         "0.5 0.333333333333 0 -2 3.14"},
        {"real significant digits", [](char* b, size_t n) { return FormatString(b, n, "%3f", 123.456); }, "123"},
        {"percent", [](char* b, size_t n) { return FormatString(b, n, "100%% %d", 5); }, "100% 5"},
        {"unknown letter consumes an argument", [](char* b, size_t n) { return FormatString(b, n, "%q %d", 1, 2); },
         "%q 2"},
        {"length letters", [](char* b, size_t n) { return FormatString(b, n, "%hd %Lf", 7, 1.5); }, "7 1.5"},
        {"escapes", [](char* b, size_t n) { return FormatString(b, n, "a\\nb\\r\\t\\b\\f\\\\\\z"); },
         "a\nb\r\t\b\f\\z"},
        {"octal escape", [](char* b, size_t n) { return FormatString(b, n, "\\101\\60x\\7"); }, "A0x\x07"},
        {"WinAnsi text", [&](char* b, size_t n) { return FormatString(b, n, "%S", kWinAnsi); },
         "A\xE9\x80\x95\x95z"},
        {"null WinAnsi text", [](char* b, size_t n) { return FormatString(b, n, "%S", (const unsigned short*)nullptr); },
         "(null)"},
        {"format ends inside a conversion", [](char* b, size_t n) { return FormatString(b, n, "ab%05"); }, "ab"},
    };
    for (const SCase& c : cases) {
        int nResult = 0;
        const std::string text = Formatted(64, nResult, c.format);
        EXPECT_EQ(text, c.expected) << c.name;
        EXPECT_EQ(nResult, static_cast<int>(c.expected.size())) << c.name;
    }
}

TEST(FormatString, NeverWritesPastTheBuffer) {
    // A cut text still leaves a terminated prefix of size - 1 characters, although the result is
    // -1.
    struct SBound {
        size_t size;
        int result;
        std::string text;
    } bounds[] = {
        {4, 3, "abc"},   // exact fit
        {3, -1, "ab"},   // one short
        {1, -1, ""},     // room for the terminator only
    };
    for (const SBound& b : bounds) {
        int nResult = 0;
        const std::string text = Formatted(b.size, nResult, [](char* p, size_t n) { return FormatString(p, n, "%s", "abc"); });
        EXPECT_EQ(text, b.text) << b.size;
        EXPECT_EQ(nResult, b.result) << b.size;
    }
    // Conversions that produce long texts are cut as well.
    int nResult = 0;
    // The two conversions need 20 digits and 9 fit: the nine leading zeros of 0000000001 remain
    // and its final 1 is lost.
    std::string text = Formatted(10, nResult, [](char* p, size_t n) { return FormatString(p, n, "%010d%010d", 1, 2); });
    EXPECT_EQ(text, "000000000");
    EXPECT_EQ(nResult, -1);
    text = Formatted(8, nResult, [](char* p, size_t n) { return FormatString(p, n, "%S", W(u"abcdefghij")); });
    EXPECT_EQ(text, "abcdefg");
    EXPECT_EQ(nResult, -1);
    // Huge widths count as 4096.
    text = Formatted(5000, nResult, [](char* p, size_t n) { return FormatString(p, n, "%099999d", 42); });
    // The buffer of 5000 has room to spare, so the limit seen here comes from the width: 4094
    // zeros followed by 42.
    EXPECT_EQ(nResult, 4096);
    EXPECT_EQ(text.size(), 4096u);
    EXPECT_EQ(text.substr(4090), "000042");
}

TEST(FormatString, RefusesMissingBufferOrFormat) {
    char a[8] = "xxxxxxx";
    EXPECT_EQ(FormatString(nullptr, 8, "%d", 1), -1);
    EXPECT_EQ(FormatString(a, 0, "%d", 1), -1);
    // With a size of 0 not even a terminator may be written, so the old content has to remain.
    EXPECT_EQ(a[0], 'x');
    EXPECT_EQ(FormatString(a, sizeof a, nullptr), -1);
    // A missing format is refused too, but here the buffer has room and becomes an empty text.
    EXPECT_EQ(a[0], 0);
}

// FormatStringV takes a va_list, which only a variadic function can start; va_end has to follow in
// that same function.
int CallV(char* pBuffer, size_t nSize, const char* szFormat, ...) {
    va_list args;
    va_start(args, szFormat);
    const int n = PDF::FormatStringV(pBuffer, nSize, szFormat, args);
    va_end(args);
    return n;
}

int CallWideV(unsigned short* pBuffer, size_t nSize, const unsigned short* szFormat, ...) {
    va_list args;
    va_start(args, szFormat);
    const int n = PDF::FormatWideStringV(pBuffer, nSize, szFormat, args);
    va_end(args);
    return n;
}

TEST(FormatString, ArgumentListForms) {
    char a[32];
    EXPECT_EQ(CallV(a, sizeof a, "%d-%s-%f", 7, "x", 0.25), 8);
    EXPECT_STREQ(a, "7-x-0.25");
    unsigned short w[32];
    // The size counts 16-bit units, not bytes: 32 for this array, where sizeof would give 64.
    EXPECT_EQ(CallWideV(w, 32, W(u"%d-%s"), 7, W(u"\u4E00")), 3);
    EXPECT_EQ(U16String(w), U16(u"7-\u4E00"));
}

// The text letters swap their meaning against the narrow function: here %s takes UTF-16 and %S
// takes WinAnsi bytes, while FormatString reads bytes for %s and UTF-16 for %S.
TEST(FormatWideString, Conversions) {
    struct SWideCase {
        const char* name;
        std::function<int(unsigned short*, size_t)> format;
        U16String expected;
    } cases[] = {
        {"integers", [](unsigned short* b, size_t n) { return FormatWideString(b, n, W(u"%d %05d %X"), -3, 42, 255); },
         U16(u"-3 00042 FF")},
        {"UTF-16 text", [](unsigned short* b, size_t n) { return FormatWideString(b, n, W(u"<%s>"), W(u"\u00E9\u4E00")); },
         U16(u"<\u00E9\u4E00>")},
        {"WinAnsi bytes widened", [](unsigned short* b, size_t n) { return FormatWideString(b, n, W(u"%S"), "A\xE9\x80\x95"); },
         U16(u"A\u00E9\u20AC\u2022")},
        {"reals ignore width and precision",
         [](unsigned short* b, size_t n) { return FormatWideString(b, n, W(u"%.2f %3f"), 1.0 / 3, 123.456); },
         U16(u"0.333333333333 123.456")},
        {"null texts", [](unsigned short* b, size_t n) {
             return FormatWideString(b, n, W(u"%s %S"), (const unsigned short*)nullptr, (const char*)nullptr);
         },
         U16(u"(null) (null)")},
        {"escapes and percent", [](unsigned short* b, size_t n) { return FormatWideString(b, n, W(u"\\101\\n%%")); },
         U16(u"A\n%")},
        {"character", [](unsigned short* b, size_t n) { return FormatWideString(b, n, W(u"%c"), 0x4E00); },
         U16(u"\u4E00")},
    };
    for (const SWideCase& c : cases) {
        // No element starts as 0, so the end of the text read back below comes from the terminator
        // the call wrote.
        std::vector<unsigned short> buffer(64 + 8, 0xABCD);
        const int n = c.format(buffer.data(), 64);
        EXPECT_EQ(U16String(buffer.data()), c.expected) << c.name;
        EXPECT_EQ(n, static_cast<int>(c.expected.size())) << c.name;
    }
}

TEST(FormatWideString, CutsAtTheBuffer) {
    std::vector<unsigned short> buffer(8, 0xABCD);
    // Four units hold three characters and the terminator.
    EXPECT_EQ(FormatWideString(buffer.data(), 4, W(u"%s"), W(u"abcdef")), -1);
    EXPECT_EQ(U16String(buffer.data()), U16(u"abc"));
    for (size_t i = 4; i < buffer.size(); ++i)
        EXPECT_EQ(buffer[i], 0xABCD);
    // A byte without a WinAnsi character widens to 0.
    EXPECT_EQ(FormatWideString(buffer.data(), 8, W(u"%S"), "\x01"), 1);
    // The element held 'a' from the first call, so the 0 shows that the character was written. It
    // counts in the result of 1 even though the text now reads as empty.
    EXPECT_EQ(buffer[0], 0);
    EXPECT_EQ(FormatWideString(nullptr, 8, W(u"x")), -1);
    EXPECT_EQ(FormatWideString(buffer.data(), 0, W(u"x")), -1);
}

} // namespace
