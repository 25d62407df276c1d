/*
 * Checks number-to-text and text-to-number routines by comparing their output with tables of exact
 * strings and values. Most tests fill a local buffer, call one routine, then compare the text, the
 * returned pointer or count, and sometimes the units past the stated size. The 16-bit tests pass
 * their literals through one helper and turn results back into comparable strings through another.
 * Two tests add pseudo-random values from fixed seeds, checking that exact text reads back as the
 * same double and that two ways of rounding agree. The rest cover cut output, null pointers, zero
 * sizes and saturating overflow.
 */
#include "base/format.h"

#include <gtest/gtest.h>

#include <charconv>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace {

// Only the pointer type changes and nothing is copied, so the result lives as long as the literal
// passed in.
const unsigned short* U(const char16_t* s) {
    return reinterpret_cast<const unsigned short*>(s);
}

// Copies up to the first zero unit, so the buffer must be terminated. Units after the terminator
// play no part in a comparison, which is why tests that care about them read the buffer directly.
std::u16string Str(const unsigned short* s) {
    return std::u16string(reinterpret_cast<const char16_t*>(s));
}

// A limit of -1 means that the count is not restricted by the caller. With significant 0 and
// decimals 2, the decimals decide: 3.14159 gives "3.14".
struct RealCase {
    int significant;
    int decimals;
    double x;
    const char* expected;
};

TEST(FormatReal, FiveArgumentRule) {
    // Without limits, values below 10^12 keep 12 significant digits and larger ones 15, so
    // 1.2345678901234568e17 ends in 346000. Magnitudes beyond the range become 3.403e38 with their
    // sign, while 1e-39 and NaN become "0". A significant limit never removes integer digits:
    // 1234.5678 with limit 2 is "1235". If the first digit lies past the last allowed decimal the
    // text is "0" without rounding up, so 0.0005 with 3 decimals gives "0" but 0.0015 gives
    // "0.002".
    const RealCase cases[] = {
        {-1, -1, 0.1, "0.1"},
        {-1, -1, 1.0 / 3.0, "0.333333333333"},
        {-1, -1, -2.5, "-2.5"},
        {-1, -1, 0.0, "0"},
        {-1, -1, -0.0, "0"},
        {-1, -1, 1e-39, "0"},
        {-1, -1, -1e-39, "0"},
        {-1, -1, std::nan(""), "0"},
        {-1, -1, 1.2345678901234568e17, "123456789012346000"},
        {-1, -1, 12345678901234.56, "12345678901235"},
        {-1, -1, 4e38, "340300000000000000000000000000000000000"},
        {-1, -1, -4e38, "-340300000000000000000000000000000000000"},
        {-1, -1, std::numeric_limits<double>::infinity(), "340300000000000000000000000000000000000"},
        {-1, -1, 99.99999999999999, "100"},
        {-1, -1, 1e12, "1000000000000"},
        {-1, -1, 999999999999.5, "1000000000000"},
        {-1, -1, 123456.7890123456, "123456.789012"},
        {-1, -1, 1e-7, "0.0000001"},
        {-1, -1, -1e-7, "-0.0000001"},
        {-1, -1, 2e-38, "0.00000000000000000000000000000000000002"},
        {3, -1, 3.14159, "3.14"},
        {0, 2, 3.14159, "3.14"},
        {2, -1, 1234.5678, "1235"},
        {6, -1, 1234567.891, "1234568"},
        {6, -1, 0.000123456789, "0.000123457"},
        // Rounding is half away from zero.
        {1, -1, 2.5, "3"},
        {1, -1, -2.5, "-3"},
        {-1, 0, 0.5, "0"}, // c = e + d = -1
        {-1, 0, 2.5, "3"},
        {-1, 2, 0.125, "0.13"},
        {-1, 2, 1234.5678, "1234.57"},
        // The decimal limit can leave no digit at all.
        {-1, 2, 0.004, "0"},
        {-1, 2, -0.004, "0"},
        {-1, 3, 0.0005, "0"},
        {-1, 3, 0.0015, "0.002"},
        // More than 12 significant digits are not kept below 10^12.
        {20, -1, 1.0 / 3.0, "0.333333333333"},
        {-1, -1, 100.0, "100"},
        {-1, -1, 1.0, "1"},
    };
    for (const RealCase& c : cases) {
        char buffer[64];
        const char* r = BSE::FormatReal(buffer, sizeof buffer, c.significant, c.decimals, c.x);
        // The return value must be the caller's buffer itself, so that a call can be used directly
        // as an argument.
        EXPECT_EQ(r, buffer);
        EXPECT_STREQ(buffer, c.expected) << "s=" << c.significant << " d=" << c.decimals << " x=" << c.x;
    }
}

TEST(FormatReal, BufferSizes) {
    char buffer[8] = "xxxxxxx";
    // Size 1 has room for the terminator alone; the x behind it must survive.
    EXPECT_STREQ(BSE::FormatReal(buffer, 1, -1, -1, 3.5), "");
    EXPECT_EQ(buffer[1], 'x');
    // Four units hold three characters and the terminator. The text is cut, not rounded, so the
    // result is no longer the number's magnitude.
    EXPECT_STREQ(BSE::FormatReal(buffer, 4, -1, -1, -12345.0), "-12");
    EXPECT_STREQ(BSE::FormatReal(buffer, 3, 12.5), "12");
    EXPECT_EQ(BSE::FormatReal(nullptr, 10, -1, -1, 1.0), nullptr);
    buffer[0] = 'y';
    // With size 0 not even a terminator may be written, so the marker y stays.
    BSE::FormatReal(buffer, 0, -1, -1, 1.0);
    EXPECT_EQ(buffer[0], 'y');
    // The longest texts fit the documented sizes.
    char big[64];
    // Close to the smallest magnitude that is not written as "0", the leading zeros make the text
    // longest. Only the length is compared here.
    EXPECT_EQ(std::string(BSE::FormatReal(big, sizeof big, -1, -1, -1.2e-38)).size(),
              std::string("-0.000000000000000000000000000000000000012").size());
}

TEST(FormatReal, ThreeArgumentFormKeepsFourteenDigits) {
    // The form without limits keeps 14 digits at every magnitude. The last digits therefore differ
    // from the five-argument form: 1.2345678901234568e17 ends in 350000 here and in 346000 there.
    const struct {
        double x;
        const char* expected;
    } cases[] = {
        {1.0 / 3.0, "0.33333333333333"},
        {0.1, "0.1"},
        {123456789.123456789, "123456789.12346"},
        {12345678901234.56, "12345678901235"},
        {1e20, "100000000000000000000"},
        {1.2345678901234568e17, "123456789012350000"},
        {-0.5, "-0.5"},
        {5.0, "5"},
        {1e-39, "0"},
        {std::nan(""), "0"},
    };
    for (const auto& c : cases) {
        char buffer[64];
        EXPECT_STREQ(BSE::FormatReal(buffer, sizeof buffer, c.x), c.expected) << c.x;
    }
}

// The exact form: the fewest digits that read back as the value, never an exponent.
TEST(FormatReal, ExactFormReadsBackAsTheValue) {
    // 0.1 + 0.2 needs all 17 digits, since "0.3" would read back as a different double. Rows
    // outside the range do not read back: 1e-39 becomes "0" and 4e38 is clamped to 3.403e38, with
    // the point added because it exceeds the integers.
    const struct {
        double x;
        const char* expected;
    } cases[] = {
        {2555.2969, "2555.2969"},
        {1000.00049, "1000.00049"},
        {1.0000001, "1.0000001"},
        {700.654321, "700.654321"},
        {0.12345678, "0.12345678"},
        {0.000012345, "0.000012345"},
        {31999.9999, "31999.9999"},
        {-12.3456789, "-12.3456789"},
        {0.1 + 0.2, "0.30000000000000004"},
        {1.0 / 3.0, "0.3333333333333333"},
        {123456789012.34567, "123456789012.34567"},
        {5.0, "5"},
        {-32767.0, "-32767"},
        {1e20, "100000000000000000000.0"},
        {1.2345678901234568e17, "123456789012345680.0"},
        // Integral values beyond the integers' range keep a point, so that they read as reals.
        {2147483647.0, "2147483647"},
        {17179869184.0, "17179869184.0"},
        {-2147483648.0, "-2147483648"},
        {-2147483649.0, "-2147483649.0"},
        {2e-38, "0.00000000000000000000000000000000000002"},
        {0.0, "0"},
        {-0.0, "0"},
        {1e-39, "0"},
        {std::nan(""), "0"},
        {4e38, "340300000000000000000000000000000000000.0"},
        {-std::numeric_limits<double>::infinity(), "-340300000000000000000000000000000000000.0"},
    };
    for (const auto& c : cases) {
        char buffer[64];
        EXPECT_STREQ(BSE::FormatRealExact(buffer, sizeof buffer, c.x), c.expected) << c.x;
    }
    // Over values of every magnitude the text is positional and reads back as the value itself.
    std::uint64_t seed = 0x9E3779B97F4A7C15ull;
    for (int i = 0; i < 20000; ++i) {
        // The multiplication wraps modulo 2^64, which is well defined for unsigned types. The
        // fixed seed gives the same values on each run, so a failure can be repeated.
        seed = seed * 6364136223846793005ull + 1442695040888963407ull;
        // The top 53 bits divided by 2^53 give a fraction from 0 up to but not including 1, with
        // no rounding on the way.
        const double mantissa = static_cast<double>(seed >> 11) / 9007199254740992.0;
        // The remainder 0 to 75 becomes an exponent of -37 to 38. As the mantissa stays below 1,
        // magnitudes stay below about 1e38 and never reach the clamp.
        const int exponent = static_cast<int>((seed >> 3) % 76) - 37;
        const double x = (i % 2 ? -1 : 1) * mantissa * std::pow(10.0, exponent);
        // Smaller magnitudes may be written as "0", as 1e-39 is, and would then fail to read back.
        if (std::fabs(x) < 1.175e-38)
            continue;
        char buffer[64];
        BSE::FormatRealExact(buffer, sizeof buffer, x);
        ASSERT_EQ(std::strpbrk(buffer, "eE"), nullptr) << buffer;
        // Compared without a tolerance: the text must identify this very double, not a neighbour.
        ASSERT_EQ(std::strtod(buffer, nullptr), x) << buffer;
    }
    char small[8];
    // Seven characters fit. The digits are cut after .2, where rounding .2969 would have given .3.
    EXPECT_STREQ(BSE::FormatRealExact(small, sizeof small, -2555.2969), "-2555.2");
    EXPECT_EQ(BSE::FormatRealExact(nullptr, 10, 1.0), nullptr);
}

TEST(FormatReal, RoundToSignificant) {
    EXPECT_EQ(BSE::RoundToSignificant(2555.296900000001, 8), 2555.2969);
    EXPECT_EQ(BSE::RoundToSignificant(0.10000000000002274, 1), 0.1);
    EXPECT_EQ(BSE::RoundToSignificant(-14.3456789, 6), -14.3457);
    // Seventeen significant digits identify any double, so that count or a larger one returns the
    // value unchanged.
    EXPECT_EQ(BSE::RoundToSignificant(1.0 / 3.0, 17), 1.0 / 3.0);
    EXPECT_EQ(BSE::RoundToSignificant(1.0 / 3.0, 40), 1.0 / 3.0);
    // A count of 0 still gives a rounded value: 96 becomes 100, not 0.
    EXPECT_EQ(BSE::RoundToSignificant(96.0, 0), 100.0);
    EXPECT_TRUE(std::isnan(BSE::RoundToSignificant(std::nan(""), 3)));
}

// Rounding from the digits of the shortest text gives the double that rounding the value itself
// and reading the text back gives, for every count of digits: at halves (exact ones, and digits
// that end in a 5 over a value below or above it), carries into a new digit, counts whose digits
// no longer fit a double's integers, powers of ten beyond the exact ones, and the ends of the range.
TEST(FormatReal, ShortestDigitsRoundAsTheValue) {
    std::vector<double> values = {0.125,
                                  2.5,
                                  0.15,
                                  0.35,
                                  1.0005,
                                  9.5,
                                  0.95,
                                  999999.9999999999,
                                  9.999999999999999e22,
                                  1e23,
                                  9007199254740993.0,
                                  123456789012345678.0,
                                  0.30000000000000004,
                                  72.5 + 0.000012345 - 72.5,
                                  -14.3456789,
                                  1.0 / 3.0,
                                  -2.0 / 3.0,
                                  2555.296900000001,
                                  0.000012345000000000001,
                                  1.7976931348623157e308,
                                  2.2250738585072014e-308,
                                  4.9406564584124654e-324,
                                  1e-30,
                                  0.0,
                                  -0.0,
                                  std::numeric_limits<double>::infinity()};
    std::uint64_t seed = 0x2545F4914F6CDD1Dull;
    for (int i = 0; i < 5000; ++i) {
        seed = seed * 6364136223846793005ull + 1442695040888963407ull;
        const double mantissa = static_cast<double>(seed >> 11) / 9007199254740992.0;
        // The exponent runs from -25 to 24, which takes the values well past 2^53 and far below 1.
        const int exponent = static_cast<int>((seed >> 3) % 50) - 25;
        // Every fourth a short decimal moved by a sum, as text positions are.
        double x = (i % 2 ? -1 : 1) * mantissa * std::pow(10.0, exponent);
        // Adding and subtracting 700.25 loses low bits, so a value of 1 to 9 digits comes back
        // with a long tail of digits close to the short decimal.
        if (i % 4 == 0)
            x = (BSE::RoundToSignificant(x, 1 + i % 9) + 700.25) - 700.25;
        values.push_back(x);
    }
    for (const double x : values) {
        const BSE::CShortestDigits digits(x);
        // The counts start at 0 and go past 17, so both the degenerate count and one longer than
        // any shortest text are compared.
        for (int k = 0; k <= 18; ++k) {
            const double a = digits.Rounded(k), b = BSE::RoundToSignificant(x, k);
            // NaN never equals itself, so two NaN results need the second test to count as
            // agreement.
            ASSERT_TRUE(a == b || (std::isnan(a) && std::isnan(b))) << x << " to " << k << ": " << a << " " << b;
        }
        char text[64];
        // std::to_chars writes no terminator, so the string for the message is bounded by the
        // returned pointer.
        const auto written = std::to_chars(text, text + sizeof text, x);
        // Rounding to the value's own number of digits must change nothing.
        EXPECT_EQ(digits.Rounded(digits.GetCount()), x) << std::string(text, written.ptr);
    }
    // The digits 1, 2 and 5 count, the zero before the point does not. Zero itself has no digits
    // at all.
    EXPECT_EQ(BSE::CShortestDigits(0.125).GetCount(), 3);
    EXPECT_EQ(BSE::CShortestDigits(0.0).GetCount(), 0);
    EXPECT_TRUE(std::isnan(BSE::CShortestDigits(std::nan("")).Rounded(3)));
}

TEST(FormatInteger, WritesAtTheEndOfTheBuffer) {
    const struct {
        std::int64_t value;
        const char* expected;
    } cases[] = {
        {0, "0"},
        {7, "7"},
        {-1, "-1"},
        {1234567890123LL, "1234567890123"},
        {INT64_MAX, "9223372036854775807"},
        {INT64_MIN, "-9223372036854775808"},
    };
    for (const auto& c : cases) {
        char buffer[32];
        char* start = BSE::FormatInteger(c.value, buffer, sizeof buffer);
        EXPECT_STREQ(start, c.expected);
        // The text is right-aligned: its terminator sits in the last element, and the returned
        // pointer, not the buffer's start, is where it begins.
        EXPECT_EQ(start + std::strlen(c.expected), buffer + sizeof buffer - 1);
    }
    char small[4];
    EXPECT_STREQ(BSE::FormatInteger(-123, small, sizeof small), ""); // "-123" needs 5
    EXPECT_STREQ(BSE::FormatInteger(123, small, sizeof small), "123");
    // Without a buffer, or with no room for even a terminator, the result is null instead of an
    // empty string.
    EXPECT_EQ(BSE::FormatInteger(1, nullptr, 10), nullptr);
    EXPECT_EQ(BSE::FormatInteger(1, small, 0), nullptr);
}

TEST(FormatUnsignedU16, WritesDigits) {
    // The largest value has 20 digits, so 21 units with the terminator are enough.
    unsigned short buffer[24];
    EXPECT_EQ(Str(BSE::FormatUnsignedU16(0, buffer, 24)), u"0");
    EXPECT_EQ(Str(BSE::FormatUnsignedU16(UINT64_MAX, buffer, 24)), u"18446744073709551615");
    unsigned short* start = BSE::FormatUnsignedU16(4096, buffer, 24);
    // The terminator is at index 23 and the four digits at 19 to 22.
    EXPECT_EQ(start, buffer + 19);
    EXPECT_EQ(Str(BSE::FormatUnsignedU16(12345, buffer, 5)), u""); // no room for 5 digits + 0
    EXPECT_EQ(Str(BSE::FormatUnsignedU16(1234, buffer, 5)), u"1234");
}

TEST(ParseIntegerU16, DecimalAndHexadecimal) {
    // An optional minus comes first, then an optional 0x or 0X, then digits up to the first unit
    // that does not fit. Leading blanks are not skipped, so " 1" gives 0, and a prefix without
    // digits gives 0 too. Values that are too large stop at the limit of their sign instead of
    // wrapping.
    const struct {
        const char16_t* text;
        std::int64_t expected;
    } cases[] = {
        {u"123", 123},
        {u"-45x", -45},
        {u"0", 0},
        {u"007", 7},
        {u"0x1F", 31},
        {u"0XfFz", 255},
        {u"-0x10", -16},
        {u"0x", 0},
        {u"x1", 0},
        {u"-", 0},
        {u" 1", 0},
        {u"", 0},
        {u"9223372036854775807", INT64_MAX},
        {u"99999999999999999999", INT64_MAX},
        {u"-9223372036854775808", INT64_MIN},
        {u"-99999999999999999999", INT64_MIN},
        {u"0xFFFFFFFFFFFFFFFFFF", INT64_MAX},
    };
    for (const auto& c : cases)
        EXPECT_EQ(BSE::ParseIntegerU16(U(c.text)), c.expected) << Str(U(c.text)).size();
    EXPECT_EQ(BSE::ParseIntegerU16(nullptr), 0);
}

TEST(SPrintfU16, Conversions) {
    unsigned short buffer[128];
    const unsigned short* null16 = nullptr;
    const char* null8 = nullptr;

    // %s reads 16-bit text and %S 8-bit text, where the byte 0xE9 becomes the single unit U+00E9.
    // The result counts units without the terminator: 2+1+2+1+2+1+1 = 10.
    EXPECT_EQ(BSE::SPrintfU16(buffer, 128, U(u"%s|%S|%d|%u"), U(u"\u00e9\u20ac"), "a\xe9", -5, 7u), 10);
    EXPECT_EQ(Str(buffer), u"\u00e9\u20ac|a\u00e9|-5|7");

    // A null string of either width is written as empty text.
    BSE::SPrintfU16(buffer, 128, U(u"[%s][%S]"), null16, null8);
    EXPECT_EQ(Str(buffer), u"[][]");

    // The precision limits how many units are taken, so "efgh" gives "ef"; the width only pads.
    BSE::SPrintfU16(buffer, 128, U(u"%5s|%-5s|%.2s|%3S"), U(u"ab"), U(u"cd"), U(u"efgh"), "x");
    EXPECT_EQ(Str(buffer), u"   ab|cd   |ef|  x");

    BSE::SPrintfU16(buffer, 128, U(u"%05d|%-4d|%+d|%x|%08X|%o|%#x"), 42, 3, 9, 255u, 0xBEEFu, 8u, 26u);
    EXPECT_EQ(Str(buffer), u"00042|3   |+9|ff|0000BEEF|10|0x1a");

    // %hd narrows its argument to 16 bits: 70000 - 65536 = 4464.
    BSE::SPrintfU16(buffer, 128, U(u"%ld|%lld|%lu|%llu|%hd|%zu"), -7L, INT64_MIN, 9UL, UINT64_MAX, 70000,
                    static_cast<size_t>(12));
    EXPECT_EQ(Str(buffer), u"-7|-9223372036854775808|9|18446744073709551615|4464|12");

    BSE::SPrintfU16(buffer, 128, U(u"%g|%f|%lf|%lg|%.3f|%e"), 0.1, 1.5, 2.25, 1e20, 3.14159, 1000.0);
    EXPECT_EQ(Str(buffer), u"0.1|1.500000|2.250000|1e+20|3.142|1.000000e+03");

    // Each star takes its number from the argument before the value: 4 and 7 give "   7", 3 and 8
    // give "8  ", and precision 2 cuts "xyz" to "xy".
    BSE::SPrintfU16(buffer, 128, U(u"%c%c|%%|%*d|%-*d|%.*s"), 'A', 0x263A, 4, 7, 3, 8, 2, U(u"xyz"));
    EXPECT_EQ(Str(buffer), u"A\u263a|%|   7|8  |xy");

    // The message format of the error handlers.
    BSE::SPrintfU16(buffer, 128, U(u"0x%08X - %c - %S"), 0x80300052u, 'E', "text");
    EXPECT_EQ(Str(buffer), u"0x80300052 - E - text");
}

TEST(SPrintfU16, BackslashEscapesInTheFormat) {
    unsigned short buffer[64];
    // The format holds real backslashes: \n \r \t \b \f \a \\ and octal digits.
    int n = BSE::SPrintfU16(buffer, 64, U(u"a\\nb\\rc\\td\\be\\ff\\ag\\\\h\\101\\0611\\q"));
    // An octal escape takes at most three digits: \101 is A, and \0611 is the character 1 followed
    // by a plain 1. An unknown escape such as \q keeps its backslash.
    EXPECT_EQ(Str(buffer), u"a\nb\rc\td\be\ff\ag\\hA11\\q");
    EXPECT_EQ(n, 20);
}

TEST(SPrintfU16, TooLongOutputIsCutAndTerminated) {
    unsigned short buffer[8];
    // The fill pattern makes any write past the stated size visible.
    for (auto& u : buffer)
        u = 0xAAAA;
    // Cut output returns the size passed in. Text that fits returns its length, which is at most
    // size - 1, so the two can be told apart.
    EXPECT_EQ(BSE::SPrintfU16(buffer, 5, U(u"hello %s"), U(u"world")), 5);
    EXPECT_EQ(Str(buffer), u"hell");
    EXPECT_EQ(buffer[5], 0xAAAA);
    // Exactly fitting text is not cut.
    EXPECT_EQ(BSE::SPrintfU16(buffer, 5, U(u"%d"), 1234), 4);
    EXPECT_EQ(Str(buffer), u"1234");
    // A long numeric field is cut as well.
    EXPECT_EQ(BSE::SPrintfU16(buffer, 8, U(u"%300d"), 5), 8);
    EXPECT_EQ(Str(buffer), u"       ");
    // Widths are limited, so a huge one needs no huge memory.
    static unsigned short large[10000];
    // Width and precision both stop at 4096. The first field is 4096 units, the bar 1, and the
    // second "0." plus 4096 decimals, or 4098.
    EXPECT_EQ(BSE::SPrintfU16(large, 10000, U(u"%999999999d|%.999999999f"), 1, 0.5), 4096 + 1 + 4098);
    // Size 1 holds only the terminator.
    EXPECT_EQ(BSE::SPrintfU16(buffer, 1, U(u"x")), 1);
    EXPECT_EQ(buffer[0], 0);
}

TEST(SPrintfU16, Failures) {
    unsigned short buffer[16];
    EXPECT_LT(BSE::SPrintfU16(nullptr, 16, U(u"x")), 0);
    EXPECT_LT(BSE::SPrintfU16(buffer, 0, U(u"x")), 0);
    EXPECT_LT(BSE::SPrintfU16(buffer, 16, nullptr), 0);
    EXPECT_LT(BSE::SPrintfU16(buffer, 16, U(u"ab%q")), 0);
    // Text written before the unknown conversion stays in the buffer and is terminated, although
    // the result is negative.
    EXPECT_EQ(Str(buffer), u"ab");
    EXPECT_LT(BSE::SPrintfU16(buffer, 16, U(u"ab%")), 0);
}

TEST(SScanfU16, Conversions) {
    unsigned n = 0;
    EXPECT_EQ(BSE::SScanfU16(U(u"_12"), U(u"_%u"), &n), 1);
    EXPECT_EQ(n, 12u);
    // The underscore does not match, so nothing is converted and n keeps its 12.
    EXPECT_EQ(BSE::SScanfU16(U(u"12"), U(u"_%u"), &n), 0);

    int i = 0;
    double d = 0;
    EXPECT_EQ(BSE::SScanfU16(U(u"  -7   2.5"), U(u"%d %lf"), &i, &d), 2);
    EXPECT_EQ(i, -7);
    EXPECT_EQ(d, 2.5);
    EXPECT_EQ(BSE::SScanfU16(U(u"1e3"), U(u"%lg"), &d), 1);
    EXPECT_EQ(d, 1000.0);

    unsigned x = 0;
    // The prefix 0x is optional for %x, and the slash ends the first number.
    EXPECT_EQ(BSE::SScanfU16(U(u"ff/0x10"), U(u"%x/%x"), &x, &n), 2);
    EXPECT_EQ(x, 255u);
    EXPECT_EQ(n, 16u);

    int a = 0, b = 0;
    // The semicolon stops matching after the first value, so the count is 1 and b is not set.
    EXPECT_EQ(BSE::SScanfU16(U(u"1;2"), U(u"%d,%d"), &a, &b), 1);
    EXPECT_EQ(BSE::SScanfU16(U(u"abc"), U(u"%d"), &a), 0);
    // The starred conversion reads the 5 but neither stores nor counts it, so a receives the 6.
    EXPECT_EQ(BSE::SScanfU16(U(u"5 6"), U(u"%*d %d"), &a), 1);
    EXPECT_EQ(a, 6);
    // The width ends the first number after three digits and the next conversion continues from
    // there.
    EXPECT_EQ(BSE::SScanfU16(U(u"12345"), U(u"%3d%d"), &a, &b), 2);
    EXPECT_EQ(a, 123);
    EXPECT_EQ(b, 45);
    EXPECT_EQ(BSE::SScanfU16(U(u"50%"), U(u"%d%%"), &a), 1);

    long long ll = 0;
    EXPECT_EQ(BSE::SScanfU16(U(u"-9000000000"), U(u"%lld"), &ll), 1);
    EXPECT_EQ(ll, -9000000000LL);

    unsigned short word[8] = {};
    int consumed = 0;
    // %4s skips the leading blank and stores four units plus the terminator. %n reports 5 because
    // the blank was consumed as well, and it does not add to the returned count.
    EXPECT_EQ(BSE::SScanfU16(U(u" Ab\u00e9c rest"), U(u"%4s%n"), word, &consumed), 1);
    EXPECT_EQ(Str(word), u"Ab\u00e9c");
    EXPECT_EQ(consumed, 5);
    // %s without a width would be unbounded: refused.
    EXPECT_EQ(BSE::SScanfU16(U(u"abc"), U(u"%s"), word), 0);

    EXPECT_EQ(BSE::SScanfU16(nullptr, U(u"%d"), &a), 0);
    EXPECT_EQ(BSE::SScanfU16(U(u"1"), nullptr), 0);
}

} // namespace
