/*
 * Checks how dates are read from and written as PDF, XMP, XML, TIFF and plain text, and how they
 * are set from clock times or from single fields. Most tests walk a table: a text is parsed as one
 * kind, then the time, the offset in minutes, the mask of set fields or the rewritten text is
 * compared. A text without a zone takes the local offset, so the date tests share a fixture that
 * fixes the process's time zone first. Writers are also tried with a buffer of the exact size and
 * with one unit less.
 */
#include "base/date.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

using BSE::CDate;

namespace {

// Widens each byte to a 16-bit unit and adds the terminator at which Parse stops. As a temporary
// the vector lives until the end of the full expression, so passing U16(x).data() straight to a
// call works, but keeping that pointer would not.
std::vector<unsigned short> U16(const std::string& s) {
    std::vector<unsigned short> v(s.begin(), s.end());
    v.push_back(0);
    return v;
}

// Keeps the low byte of each unit, which is enough for the ASCII texts compared here.
std::string Narrow(const unsigned short* p) {
    std::string s;
    while (*p)
        s.push_back(static_cast<char>(*p++));
    return s;
}

// Offers Format a buffer of size units and keeps one more behind it as a guard, which must still
// hold 0xAAAA afterwards. A failed call gives an empty string; ok tells it apart from a successful
// one.
std::string FormatU16(const CDate& d, size_t size, int kind, bool* ok = nullptr) {
    std::vector<unsigned short> buf(size + 1, 0xAAAA);
    bool r = d.Format(buf.data(), size, kind);
    if (ok)
        *ok = r;
    EXPECT_EQ(buf[size], 0xAAAA) << "wrote past the buffer";
    return r ? Narrow(buf.data()) : std::string();
}

// Every test runs in a fixed zone three hours east of UTC, so that "local offset" is known.
class DateTest : public ::testing::Test {
protected:
    void SetUp() override {
        // POSIX counts zones west of UTC as positive, so UTC-3 lies three hours ahead of UTC, an
        // offset of 180 minutes. The C library takes up the changed variable with tzset.
        setenv("TZ", "UTC-3", 1);
        tzset();
    }
};

TEST_F(DateTest, PdfDateRoundTripsAndNeedsRoomForItsTerminator) {
    const std::string text = "D:20240131235959+01'00'";
    CDate d;
    bool strict = false;
    ASSERT_TRUE(d.Parse(U16(text).data(), CDate::eKindPdf, &strict));
    EXPECT_TRUE(strict);
    EXPECT_EQ(d.GetYear(), 2024);
    EXPECT_EQ(d.GetMonth(), 1);
    EXPECT_EQ(d.GetDay(), 31);
    EXPECT_EQ(d.GetHour(), 23);
    EXPECT_EQ(d.GetMinute(), 59);
    EXPECT_EQ(d.GetSecond(), 59);
    EXPECT_EQ(d.GetOffset(), 60);
    // The low six bits, 0x3F, stand for year to second and 0x180 comes with the zone. Bit 0x40 is
    // clear because the text has no milliseconds.
    EXPECT_EQ(d.GetMask(), 0x1BFu);

    bool ok = false;
    // The text has 23 characters, so 24 units hold it with its terminator and 23 do not.
    EXPECT_EQ(FormatU16(d, text.size() + 1, CDate::eKindPdf, &ok), text);
    EXPECT_TRUE(ok);
    FormatU16(d, text.size(), CDate::eKindPdf, &ok);
    EXPECT_FALSE(ok);

    // A UTC date is 17 characters: it fits in 18 units, not in 17, and surely in 20.
    CDate z;
    ASSERT_TRUE(z.Parse("D:20240131235959Z", CDate::eKindPdf));
    EXPECT_EQ(FormatU16(z, 20, CDate::eKindPdf), "D:20240131235959Z");
    EXPECT_EQ(FormatU16(z, 18, CDate::eKindPdf), "D:20240131235959Z");
    FormatU16(z, 17, CDate::eKindPdf, &ok);
    EXPECT_FALSE(ok);

    // The 8-bit writer gives the same text.
    char buf[40];
    ASSERT_TRUE(d.Format(buf, sizeof buf, CDate::eKindPdf));
    EXPECT_EQ(std::string(buf), text);
    // A failed format leaves an empty text, never a partial one.
    char small[10] = "xxxxxxxxx";
    // The buffer was filled with x, so a zero in front can only come from this call.
    EXPECT_FALSE(d.Format(small, sizeof small, CDate::eKindPdf));
    EXPECT_EQ(small[0], 0);
}

TEST_F(DateTest, XmpFormAndStrictFlag) {
    CDate d;
    ASSERT_TRUE(d.Parse("D:20240131235959+01'00'", CDate::eKindPdf));
    // The 25 characters and the terminator fill the 26 units exactly.
    EXPECT_EQ(FormatU16(d, 26, CDate::eKindXmp), "2024-01-31T23:59:59+01:00");

    // For an accepted text, strict says whether it had the exact form of its kind. For a rejected
    // one Parse reports true whatever the text, and the mask is 0.
    struct Case {
        const char* text;
        int kind;
        bool ok;
        bool strict;
        unsigned mask;
    } cases[] = {
        {"2024-01-31T23:59:59Z", CDate::eKindXmp, true, true, 0x1BF},
        {"2024-01-31T23:59:59+01:00", CDate::eKindXmp, true, true, 0x1BF},
        {"2024-01-31T23:59:59.25-05:30", CDate::eKindXmp, true, true, 0x1FF},
        {"2024-01-31T23:59", CDate::eKindXmp, true, true, 0x1F},
        {"2024-01-31", CDate::eKindXmp, true, true, 0x7},
        {"2024-01", CDate::eKindXmp, true, true, 0x3},
        {"2024", CDate::eKindXmp, true, true, 0x1},
        // Accepted only leniently.
        {"D:20240131235959Z", CDate::eKindXmp, true, false, 0x1BF},
        {"20240131235959", CDate::eKindXmp, true, false, 0x3F},
        {"2024-01-31 23:59:59Z", CDate::eKindXmp, true, false, 0x1BF},
        {"2024-01-31T23:59:59+0100", CDate::eKindXmp, true, false, 0x1BF},
        {"2024-01-31T23:59:59z", CDate::eKindXmp, true, false, 0x1BF},
        {" 2024-01-31T23:59:59Z ", CDate::eKindXmp, true, false, 0x1BF},
        // The XML readers take the strict form only.
        {"2024-01-31T23:59:59Z", CDate::eKindXml, true, true, 0x1BF},
        {"D:20240131235959Z", CDate::eKindXml, false, true, 0},
        {"2024-01-31 23:59:59Z", CDate::eKindXml, false, true, 0},
        // Not dates at all.
        {"2024-13-01", CDate::eKindXmp, false, true, 0},
        {"2023-02-29", CDate::eKindXmp, false, true, 0},
        {"2024-02-29", CDate::eKindXmp, true, true, 0x7},
        {"2024-01-31T24:00:00Z", CDate::eKindXmp, false, true, 0},
        {"2024-01-31T23:60:00Z", CDate::eKindXmp, false, true, 0},
        {"2024-01-31T23:59:59+25:00", CDate::eKindXmp, false, true, 0},
        {"2024-01-31T23:59:59Zjunk", CDate::eKindXmp, false, true, 0},
        {"2024-01-31T23", CDate::eKindXmp, false, true, 0},
        {"24-01-31", CDate::eKindXmp, false, true, 0},
        {"", CDate::eKindXmp, false, true, 0},
        {"2024-01-31", 99, false, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        SCOPED_TRACE(c.kind);
        CDate x;
        // Starts as the opposite of the table's value, so a Parse that left the flag alone would
        // fail the check.
        bool strict = !c.strict;
        EXPECT_EQ(x.Parse(U16(c.text).data(), c.kind, &strict), c.ok);
        EXPECT_EQ(strict, c.ok ? c.strict : true);
        EXPECT_EQ(x.GetMask(), c.mask);
        if (!c.ok) {
            EXPECT_FALSE(x.IsSet());
        }
    }
}

TEST_F(DateTest, ParsedFieldsAndTimes) {
    // The time is in UTC seconds since 1970, so the offset is taken off the written time: midnight
    // at +01'00' gives -3600, and at -05'30' it gives 5.5 * 3600 = 19800. Missing fields count as
    // month 1, day 1 and time 0, so D:2000 is the start of 2000 less the three local hours.
    struct Case {
        const char* text;
        int kind;
        long long time;
        int offset;
        unsigned mask;
    } cases[] = {
        {"D:19700101000000Z", CDate::eKindPdf, 0, 0, 0x1BF},
        {"D:19700101000000+01'00'", CDate::eKindPdf, -3600, 60, 0x1BF},
        {"D:19700101000000-05'30'", CDate::eKindPdf, 19800, -330, 0x1BF},
        {"D:19700101000000+01'00", CDate::eKindPdf, -3600, 60, 0x1BF},
        {"D:19700101000000+0100", CDate::eKindPdf, -3600, 60, 0x1BF},
        {"D:19700101000000Z00'00'", CDate::eKindPdf, 0, 0, 0x1BF},
        {"19700102", CDate::eKindPdf, 86400 - 3 * 3600, 180, 0x7},
        {"D:2000", CDate::eKindPdf, 946684800 - 3 * 3600, 180, 0x1},
        {"D:20240229120000Z", CDate::eKindPdf, 1709208000, 0, 0x1BF},
        {"1969-12-31T23:59:59Z", CDate::eKindXmp, -1, 0, 0x1BF},
        // Without a zone the local offset (here +03:00) is taken, and no zone bit set.
        {"2024-01-31T23:59:59", CDate::eKindXmp, 1706745599 - 3 * 3600, 180, 0x3F},
        {"2024:01:31 23:59:59", CDate::eKindTiff, 1706745599 - 3 * 3600, 180, 0x3F},
        {"2024.01.31T23:59:59Z", CDate::eKindTiff, 1706745599, 0, 0x1BF},
        {"2024-01-31 23:59:59.5+01:00", CDate::eKindTiff, 1706745599 - 3600, 60, 0x1FF},
        {"1600-03-01T00:00:00Z", CDate::eKindXmp, -11670912000, 0, 0x1BF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        CDate d;
        ASSERT_TRUE(d.Parse(c.text, c.kind));
        EXPECT_EQ(static_cast<long long>(d.GetTime()), c.time);
        EXPECT_EQ(d.GetOffset(), c.offset);
        EXPECT_EQ(d.GetMask(), c.mask);
        EXPECT_TRUE(d.IsSet());
    }
}

TEST_F(DateTest, RejectedTextsLeaveTheDateCleared) {
    const char* bad[] = {
        "D:20241301000000Z", "D:20240230", "D:2024013125", "D:202401311", "D:20240131235959X",
        "D:20240131235959+24'00'", "D:", "", "D:2O24", "2024:01:31", "2024:1:31 23:59:59",
        "2024:01:31 23:59:5", "    :  :     :  :  ", "2024:01:31 23:59:59 junk",
    };
    for (const char* text : bad) {
        SCOPED_TRACE(text);
        CDate d;
        // A good date goes in first, so that the empty state checked below must come from the
        // rejected Parse and not from the constructor.
        ASSERT_TRUE(d.Parse("D:20240131235959Z", CDate::eKindPdf));
        // A text with a colon that does not begin with D is read as TIFF; the others, the empty
        // text among them, are read as PDF.
        int kind = text[0] != 'D' && text[0] != 0 && std::string(text).find(':') != std::string::npos
                       ? CDate::eKindTiff
                       : CDate::eKindPdf;
        EXPECT_FALSE(d.Parse(text, kind));
        EXPECT_FALSE(d.IsSet());
        EXPECT_EQ(d.GetMask(), 0u);
    }
    CDate d;
    // The casts choose between the 8-bit and the 16-bit overload, which a bare nullptr could not
    // do.
    EXPECT_FALSE(d.Parse(static_cast<const char*>(nullptr), CDate::eKindPdf));
    // Starts as false to show that the flag is written as true even when there is no text to read.
    bool strict = false;
    EXPECT_FALSE(d.Parse(static_cast<const unsigned short*>(nullptr), CDate::eKindXmp, &strict));
    EXPECT_TRUE(strict);
    // A very long run of digits fails without reading beyond what it needs.
    std::string digits(100000, '1');
    EXPECT_FALSE(d.Parse(digits.c_str(), CDate::eKindPdf));
    EXPECT_FALSE(d.Parse(U16(digits).data(), CDate::eKindXmp));
}

TEST_F(DateTest, FormatsWriteTheFieldsThatAreSet) {
    // An hour without minutes is written to XMP as 23:00. Milliseconds lose their trailing zeros
    // in XMP (.120 becomes .12), have three digits in the text kind (.500) and are dropped for
    // PDF. The TIFF form has no zone, so +01:00 disappears while the local fields stay as they
    // are.
    struct Case {
        const char* text; // parsed as kind 2 (lenient), so PDF texts work too
        int kind;
        const char* expected;
    } cases[] = {
        {"2024", CDate::eKindXmp, "2024"},
        {"2024-01", CDate::eKindXmp, "2024-01"},
        {"2024-01", CDate::eKindPdf, "D:202401"},
        {"2024-01-31T23:59", CDate::eKindXmp, "2024-01-31T23:59"},
        {"2024-01-31T23:59Z", CDate::eKindXmp, "2024-01-31T23:59Z"},
        {"2024-01-31T23:59Z", CDate::eKindPdf, "D:202401312359Z"},
        {"D:2024013123", CDate::eKindXmp, "2024-01-31T23:00"},
        {"2024-01-31T23:59:59.5Z", CDate::eKindXmp, "2024-01-31T23:59:59.5Z"},
        {"2024-01-31T23:59:59.120Z", CDate::eKindXmp, "2024-01-31T23:59:59.12Z"},
        {"2024-01-31T23:59:59.007-01:30", CDate::eKindXmp, "2024-01-31T23:59:59.007-01:30"},
        {"2024-01-31T23:59:59.5Z", CDate::eKindPdf, "D:20240131235959Z"},
        {"2024-01-31T23:59:59-08:00", CDate::eKindPdf, "D:20240131235959-08'00'"},
        {"2024-01-31T23:59:59-08:00", CDate::eKindText, "2024-01-31 23:59:59-08:00"},
        {"2024-01-31T23:59:59Z", CDate::eKindText, "2024-01-31 23:59:59Z"},
        {"2024-01-31T23:59:59.5+01:00", CDate::eKindText, "2024-01-31 23:59:59.500+01:00"},
        {"2024-01-31T23:59:59", CDate::eKindText, "2024-01-31 23:59:59"},
        {"2024-01-31T23:59:59+01:00", CDate::eKindTiff, "2024:01:31 23:59:59"},
        {"2024-01-31T23:59:59+01:00", CDate::eKindXml, "2024-01-31T23:59:59+01:00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        SCOPED_TRACE(c.kind);
        CDate d;
        ASSERT_TRUE(d.Parse(c.text, CDate::eKindXmp));
        EXPECT_EQ(FormatU16(d, 40, c.kind), c.expected);
        char buf[40];
        // ToText answers the number of characters without the terminator, and 0 when it fails.
        EXPECT_EQ(d.ToText(buf, sizeof buf, c.kind), std::string(c.expected).size());
        EXPECT_EQ(std::string(buf), c.expected);
        // The exact fit and one unit less.
        size_t n = std::string(c.expected).size();
        std::vector<unsigned short> u(n + 1);
        EXPECT_EQ(d.ToText(u.data(), n + 1, c.kind), n);
        // With n units there is no room for the terminator, so the call fails and leaves an empty
        // text, not one cut short.
        EXPECT_EQ(d.ToText(u.data(), n, c.kind), 0u);
        EXPECT_EQ(u[0], 0);
    }
    CDate empty;
    char buf[40] = "x";
    // A date with no field set has nothing to write, but the old x in the buffer must still be
    // replaced by a terminator.
    EXPECT_EQ(empty.ToText(buf, sizeof buf, CDate::eKindText), 0u);
    EXPECT_EQ(buf[0], 0);
    EXPECT_FALSE(empty.Format(buf, sizeof buf, CDate::eKindPdf));
    EXPECT_EQ(empty.ToText(static_cast<char*>(nullptr), 40, CDate::eKindPdf), 0u);
}

TEST_F(DateTest, ClockTimes) {
    CDate now;
    // A null pointer stands for the current time.
    ASSERT_TRUE(now.SetLocalTime(nullptr, CDate::eAll));
    EXPECT_TRUE(now.IsSet());
    EXPECT_EQ(now.GetOffset(), 180);
    // Besides the date, time and zone bits of a parsed text, a clock time sets 0x200. Bit 0x40
    // stays clear, since time_t carries no milliseconds.
    EXPECT_EQ(now.GetMask(), 0x3BFu);
    // The clock may move on between the two readings, hence the tolerance of two seconds.
    long long diff = static_cast<long long>(now.GetTime()) - static_cast<long long>(time(nullptr));
    EXPECT_LE(diff < 0 ? -diff : diff, 2);

    // Three days after Thursday, 1 January 1970, plus 3723 = 3600 + 2 * 60 + 3 seconds. The
    // weekday is counted from Sunday as 0.
    time_t t = 86400 * 3 + 3723; // Sunday 1970-01-04 01:02:03 UTC
    CDate u;
    ASSERT_TRUE(u.SetUTCTime(&t, CDate::eAll));
    EXPECT_EQ(u.GetYear(), 1970);
    EXPECT_EQ(u.GetDay(), 4);
    EXPECT_EQ(u.GetHour(), 1);
    EXPECT_EQ(u.GetSecond(), 3);
    EXPECT_EQ(u.GetOffset(), 0);
    EXPECT_EQ(u.GetWeekday(), 0);
    EXPECT_EQ(u.GetTime(), t);

    CDate l;
    ASSERT_TRUE(l.SetLocalTime(&t, CDate::eAll));
    // 01:02:03 UTC is 04:02:03 in the fixture's zone. Only the fields and the offset differ from
    // the UTC case; GetTime must give the same t.
    EXPECT_EQ(l.GetHour(), 4);
    EXPECT_EQ(l.GetOffset(), 180);
    EXPECT_EQ(l.GetTime(), t);
    char buf[40];
    ASSERT_TRUE(l.Format(buf, sizeof buf, CDate::eKindPdf));
    EXPECT_STREQ(buf, "D:19700104040203+03'00'");

    // Fields outside the mask: month and day 1, the others 0.
    CDate y;
    ASSERT_TRUE(y.SetUTCTime(&t, CDate::eYear));
    EXPECT_EQ(y.GetYear(), 1970);
    EXPECT_EQ(y.GetMonth(), 1);
    EXPECT_EQ(y.GetDay(), 1);
    EXPECT_EQ(y.GetHour(), 0);
    EXPECT_EQ(y.GetSecond(), 0);
    EXPECT_EQ(y.GetMask(), 1u);
    ASSERT_TRUE(y.Format(buf, sizeof buf, CDate::eKindXmp));
    EXPECT_STREQ(buf, "1970");

    // A time far outside what the fields hold cannot be converted.
    time_t huge = static_cast<time_t>(1) << 60;
    CDate h;
    // 2^60 seconds are over 36 billion years, more than a 32-bit year can hold, so the call must
    // fail and leave the date unset.
    EXPECT_FALSE(h.SetUTCTime(&huge, CDate::eAll));
    EXPECT_FALSE(h.IsSet());
}

// The last two arguments are the milliseconds and the offset in minutes. Milliseconds of -1 leave
// their mask bit clear, while an offset of -1 asks for the local one, here 180.
TEST_F(DateTest, SetTakesMillisecondsAndOffsetRules) {
    CDate d;
    EXPECT_TRUE(d.Set(2024, 1, 31, 23, 59, 59, -1, 0));
    EXPECT_EQ(d.GetMask(), 0x1BFu);
    EXPECT_EQ(d.GetTime(), 1706745599);
    EXPECT_TRUE(d.Set(2024, 1, 31, 23, 59, 59, 250, 60));
    EXPECT_EQ(d.GetMask(), 0x1FFu);
    EXPECT_EQ(d.GetMilliseconds(), 250);
    // One hour east of UTC puts the moment 3600 seconds earlier; the 250 milliseconds do not show
    // in the whole seconds.
    EXPECT_EQ(d.GetTime(), 1706745599 - 3600);
    EXPECT_TRUE(d.Set(2024, 1, 31, 23, 59, 59, -1, -1));
    EXPECT_EQ(d.GetOffset(), 180);
    d.Clear();
    EXPECT_FALSE(d.IsSet());
    EXPECT_EQ(d.GetMask(), 0u);
}

// A sum beyond the range of time_t stops at the nearer limit: max - 1 plus 10 gives max, with no
// wrap to a negative time.
TEST(AddTimeSpan, AddsAndSaturates) {
    time_t t = 100;
    BSE::AddTimeSpan(t, 3600);
    EXPECT_EQ(t, 3700);
    BSE::AddTimeSpan(t, -3700);
    EXPECT_EQ(t, 0);
    t = std::numeric_limits<time_t>::max() - 1;
    BSE::AddTimeSpan(t, 10);
    EXPECT_EQ(t, std::numeric_limits<time_t>::max());
    t = std::numeric_limits<time_t>::min() + 1;
    // LLONG_MIN has no positive counterpart in a long long, so a range check that negated the span
    // would itself overflow here.
    BSE::AddTimeSpan(t, LLONG_MIN);
    EXPECT_EQ(t, std::numeric_limits<time_t>::min());
}

} // namespace
