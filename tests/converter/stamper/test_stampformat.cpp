// Text fields and format strings.
#include <gtest/gtest.h>

#include <ctime>
#include <string>

#include "converter/stamper/stampformat.h"

namespace {

using PDF::StampText;

// Results and messages are UTF-16, so they are turned into UTF-8 before they are compared with
// char literals or streamed into a failure text.
std::string Utf8(const StampText& s) { return PDF::StampTextToUtf8(s); }

TEST(StampFormat, FieldsAndBraces) {
    // With both pointers null the count is 0 and title, author and creation date come out empty,
    // even with a date pattern. Doubled braces stand for one brace and %% for a percent sign, so
    // 100%% {{%d}} on page 5 reads 100% {5}. The last case computes 1 - 2147483640 = -2147483639,
    // which still fits a 32-bit int.
    const struct {
        const char16_t* szFormat;
        int nPage;
        const char* szExpected;
        bool bUsesPage;
    } cases[] = {
        {u"Page {PageNumber} of {PageCount}", 3, "Page 3 of 0", true},
        {u"{PageCount}", 3, "0", false},
        {u"{PageNumber+100}", 2, "102", true},
        {u"{PageNumber-1}", 1, "0", true},
        {u"{PageNumber:%03d}", 7, "007", true},
        {u"{PageNumber:No. %x}", 255, "No. ff", true},
        {u"{PageNumber:%-4d|}", 5, "5   |", true},
        {u"{PageNumber:100%% {{%d}}}", 5, "100% {5}", true},
        {u"{{PageNumber}}", 1, "{PageNumber}", false},
        {u"a}}b", 1, "a}b", false},
        {u"{Title}{Author}{CreationDate:%d.%m.%Y}", 1, "", false},
        {u"{PageNumber-2147483640}", 1, "-2147483639", true},
    };
    for (const auto& c : cases) {
        // A formatter for each case, so neither a recorded page use nor a message can carry over
        // from the one before.
        PDF::CTextFormater formater(nullptr, nullptr, c.nPage);
        StampText out;
        EXPECT_TRUE(formater.Format(out, c.szFormat)) << Utf8(c.szFormat) << ": " << Utf8(formater.GetMessage());
        EXPECT_EQ(Utf8(out), c.szExpected) << Utf8(c.szFormat);
        EXPECT_EQ(formater.UsesPageNumber(), c.bUsesPage) << Utf8(c.szFormat);
    }
}

// Syntax errors quote the whole format string, while an unknown value or a bad number format
// quotes just the offending piece.
TEST(StampFormat, Failures) {
    const struct {
        const char16_t* szFormat;
        const char* szMessage;
    } cases[] = {
        {u"{PageNumber", "Unexpected end while parsing value of format string \"{PageNumber\"."},
        {u"x}y", "Unexpected '}' while parsing format string \"x}y\"."},
        {u"{Pa{ge}", "Unexpected '{' in value of format string \"{Pa{ge}\"."},
        {u"{PageNumber:%d", "Unexpected end while parsing format of format string \"{PageNumber:%d\"."},
        {u"{PageNumber:%{d}", "Unexpected '{' in format of format string \"{PageNumber:%{d}\"."},
        {u"{Pagenumber}", "Unknown value \"Pagenumber\" in format string."},
        {u"{}", "Unknown value \"\" in format string."},
        {u"{PageNumber+99999999999}", "Format offset too large."},
        // Number formats: never a printf format of the caller's making.
        {u"{PageNumber:%s}", "Unable to format number \"%s\"."},
        {u"{PageNumber:%n}", "Unable to format number \"%n\"."},
        {u"{PageNumber:%*d}", "Unable to format number \"%*d\"."},
        {u"{PageNumber:%d%d}", "Unable to format number \"%d%d\"."},
        {u"{PageNumber:no number}", "Unable to format number \"no number\"."},
        {u"{PageNumber:%ld}", "Unable to format number \"%ld\"."},
        {u"{PageNumber:%99999d}", "Unable to format number \"%99999d\"."},
        {u"{PageNumber:%.1000d}", "Unable to format number \"%.1000d\"."},
        {u"{PageNumber:%f}", "Unable to format number \"%f\"."},
    };
    for (const auto& c : cases) {
        PDF::CTextFormater formater(nullptr, nullptr, 1);
        StampText out;
        EXPECT_FALSE(formater.Format(out, c.szFormat)) << Utf8(c.szFormat);
        EXPECT_EQ(Utf8(formater.GetMessage()), c.szMessage) << Utf8(c.szFormat);
    }
}

TEST(StampFormat, NumberFormatsAreBounded) {
    StampText out;
    // Precision 64 pads the 1 with 63 zeros, which fills the width of 64 exactly.
    EXPECT_TRUE(PDF::FormatStampNumber(u"%64.64d", 1, out));
    EXPECT_EQ(out.size(), 64u);
    // An empty pattern means plain decimal. The string still held 64 units from the call above, so
    // this also shows that a result replaces the old content.
    EXPECT_TRUE(PDF::FormatStampNumber(u"", 42, out));
    EXPECT_EQ(Utf8(out), "42");
    // The pattern holds a backslash followed by the letter n; the formatter itself turns the pair
    // into a line break.
    EXPECT_TRUE(PDF::FormatStampNumber(u"a\\nb%db", 1, out));
    EXPECT_EQ(Utf8(out), "a\nb1b");
    // Literal text past the 255 units of a field.
    EXPECT_FALSE(PDF::FormatStampNumber(StampText(300, u'x') + u"%d", 1, out));
}

TEST(StampFormat, Dates) {
    PDF::CTextFormater formater(nullptr, nullptr, 1);
    StampText out;
    ASSERT_TRUE(formater.Format(out, u"{LocalTime:%Y}"));
    const std::time_t now = std::time(nullptr);
    struct tm local;
    localtime_r(&now, &local);
    EXPECT_EQ(Utf8(out), std::to_string(local.tm_year + 1900));
    EXPECT_TRUE(formater.Format(out, u"{UTC:}"));
    EXPECT_FALSE(out.empty());
    // A pattern whose result does not fit is a failure, not an overflow.
    StampText pattern = u"{LocalTime:";
    // In the C locale one %c gives 24 characters, so sixty of them ask for about 1440.
    for (int i = 0; i < 60; ++i)
        pattern += u"%c";
    pattern += u"}";
    EXPECT_FALSE(formater.Format(out, pattern));
    // Searching backwards from position 0 can match at the start only, so this is a prefix test.
    EXPECT_EQ(Utf8(formater.GetMessage()).rfind("Unable to format date \"", 0), 0u);
}

} // namespace
