/*
 * Checks how error handlers turn reported errors and message codes into log text, and what they
 * remember when nothing is written. The fixture holds a memory stream as the log; a test attaches
 * a handler to it, reports something, and compares the whole log so far with the expected text.
 * Guards and suppressors act on a handler only while they are in scope, so the braces in the tests
 * matter. The API handler's tests also check the last message, which is kept apart from the log.
 */
#include "streams/streamerrorhandler.h"

#include <gtest/gtest.h>

#include <string>

#include "base/error.h"
#include "base/errorcontext.h"
#include "streams/memorystream.h"
#include "stream_test_util.h"

namespace {

using pdfa_test::Bytes;

// The handlers take UTF-16 as unsigned short while u"" literals are char16_t; both are 16 bits
// wide here, so only the pointer type changes.
const unsigned short* U(const char16_t* text) { return reinterpret_cast<const unsigned short*>(text); }

// A null message becomes a visible text, since building a string from a null pointer is undefined
// and would end the run instead of failing one check.
std::u16string S(const unsigned short* text) {
    return text ? std::u16string(reinterpret_cast<const char16_t*>(text)) : std::u16string(u"<null>");
}

// "argument" fills the placeholder in the message, while "x" has none and so appears as a property
// line below it. The new object goes straight to ReportError; the tests do not delete it.
BSE::CError* ArgumentError() {
    auto* error = new BSE::CError(0x80300052);
    error->Add("argument", "firstPage");
    error->Add("x", "y");
    return error;
}

class HandlerTest : public ::testing::Test {
protected:
    // Reads from offset 0 each time, so the result is everything logged since the test began, not
    // just the latest message.
    std::string Log() const {
        Bytes out(static_cast<std::size_t>(m_memory->GetLength()));
        m_memory->ReadAt(0, out.data(), out.size());
        return std::string(out.begin(), out.end());
    }
    // gtest builds a new fixture for each test, so every test starts with an empty log.
    BSE::CObjectPtr<BSE::CMemoryStream> m_memory{new BSE::CMemoryStream()};
};

TEST_F(HandlerTest, WritesErrorsWithUnusedPropertiesAndIndentation) {
    BSE::CStreamErrorHandler handler(m_memory, 1);
    ASSERT_NE(handler.GetLogStream(), nullptr);
    BSE::ReportError(&handler, ArgumentError());
    EXPECT_EQ(Log(), "0x80300052 - E - The specified argument firstPage is invalid.\n"
                     "    - x: y\n");
    {
        // While the guard lives, output moves right by two columns: the message from 0 to 2 and
        // the property line from 4 to 6.
        BSE::CErrorIndentGuard guard(&handler);
        BSE::ReportError(&handler, ArgumentError());
    }
    EXPECT_EQ(Log(), "0x80300052 - E - The specified argument firstPage is invalid.\n"
                     "    - x: y\n"
                     "  0x80300052 - E - The specified argument firstPage is invalid.\n"
                     "      - x: y\n");
    EXPECT_EQ(handler.GetLastCode(), 0x80300052u);
    EXPECT_TRUE(handler.IsAtLineStart());
}

TEST_F(HandlerTest, SeverityLettersAndThreshold) {
    BSE::CStreamErrorHandler handler(m_memory, 2);
    // The default lets only errors through, so warnings and information need the threshold lowered
    // first.
    handler.SetThreshold(0);
    const struct {
        uint32_t code;
        const char* prefix;
    } cases[] = {{0x8A090001, "0x8A090001 - E - "},
                 {0x0A098001, "0x0A098001 - W - "},
                 {0x0A090001, "0x0A090001 - I - "}};
    std::string expected = "\xEF\xBB\xBF"; // UTF-8 log: byte-order mark first
    for (const auto& c : cases) {
        BSE::ReportError(&handler, new BSE::CError(c.code));
        std::string log = Log();
        // The earlier log must still be there unchanged, and the new prefix must follow it
        // directly. This also shows that the byte-order mark is written once and not before each
        // message.
        ASSERT_EQ(log.compare(0, expected.size(), expected), 0);
        EXPECT_EQ(log.compare(expected.size(), std::string(c.prefix).size(), c.prefix), 0) << c.prefix;
        expected = log;
    }
    // The default threshold takes errors only.
    BSE::CStreamErrorHandler errorsOnly(m_memory, 2);
    // Taken after errorsOnly has been attached to the same stream, so only what the report itself
    // writes could make a difference.
    std::string before = Log();
    BSE::ReportError(&errorsOnly, new BSE::CError(0x0A098001));
    EXPECT_EQ(Log(), before);
}

TEST_F(HandlerTest, WithoutStreamCollectsCodes) {
    BSE::CStreamErrorHandler handler(nullptr, 1);
    EXPECT_EQ(handler.GetLogStream(), nullptr);
    handler.SetThreshold(0x8000);
    BSE::ReportError(&handler, new BSE::CError(0x8A090001));
    BSE::ReportError(&handler, new BSE::CError(0x0A098001));
    BSE::ReportError(&handler, new BSE::CError(0x0A090002));
    // Neither code has both bits: the error brings 0x80000000 and the warning 0x8000. Finding both
    // shows that the codes are combined and the later one does not replace the earlier.
    EXPECT_EQ(handler.GetReportedCodes() & 0x80008000u, 0x80008000u);
    handler.Report(0x06430001, U(u"a.pdf"));

    // An invalid byte stream gives no log either.
    BSE::CObjectPtr<pdfa_test::CTestStream> invalid(new pdfa_test::CTestStream());
    invalid->SetValid(false);
    handler.SetStream(invalid, 1);
    EXPECT_EQ(handler.GetLogStream(), nullptr);
}

TEST_F(HandlerTest, MessagesByCodeFollowTheLineStart) {
    BSE::CStreamErrorHandler handler(m_memory, 1);
    // Indentation goes in only at the start of a line: the second message gets its two blanks, but
    // the third continues that line and gets none.
    BSE::CErrorIndentGuard guard(&handler);
    handler.Report(0x06430001, U(u"in.pdf"));          // "- Opening file %s.\n"
    handler.Report(0x06430200);                        // no final line feed
    handler.Report(0x06430003, U(u"x"));               // continues the same line
    handler.Report(0x7FFFABCD);                        // unknown: nothing
    EXPECT_EQ(Log(), "  - Opening file in.pdf.\n"
                     "  Remove XML Forms Architecture (XFA) data.- Analyzing x.\n");
    EXPECT_TRUE(handler.IsAtLineStart());
}

TEST_F(HandlerTest, ObserverTakesErrorsBeforeTheLog) {
    BSE::CStreamErrorHandler handler(m_memory, 1);
    {
        BSE::CErrorSuppressor suppressor(&handler);
        BSE::ReportError(&handler, ArgumentError());
    }
    EXPECT_EQ(Log(), "");
    // The suppressor keeps the error out of the log, but the handler still records its code, so
    // callers can find out afterwards what happened.
    EXPECT_EQ(handler.GetLastCode(), 0x80300052u);
}

TEST_F(HandlerTest, ApiHandlerKeepsTheLastError) {
    BSE::CAPIErrorHandler handler;
    EXPECT_TRUE(handler.IsEcho());
    EXPECT_EQ(handler.GetLastErrorMessage(), nullptr);

    // Without a log stream the error is kept all the same.
    BSE::ReportError(&handler, ArgumentError());
    EXPECT_EQ(S(handler.GetLastErrorMessage()), u"The specified argument firstPage is invalid.");

    handler.SetStream(m_memory, 1);
    BSE::ReportError(&handler, new BSE::CError(0x80300022));
    EXPECT_EQ(Log(), "0x80300022 - E - Error in HTTP message format.\n");
    EXPECT_EQ(S(handler.GetLastErrorMessage()), u"Error in HTTP message format.");
    ASSERT_NE(handler.GetLastError(), nullptr);
    EXPECT_EQ(handler.GetLastError()->GetCode(), 0x80300022u);

    // Echo off: kept, not written.
    handler.SetEcho(false);
    BSE::ReportError(&handler, ArgumentError());
    EXPECT_EQ(Log(), "0x80300022 - E - Error in HTTP message format.\n");
    EXPECT_EQ(S(handler.GetLastErrorMessage()), u"The specified argument firstPage is invalid.");

    // A last code other than the kept error's: the system's or the catalogue's text.
    handler.SetLastCode(2);
    EXPECT_EQ(S(handler.GetLastErrorMessage()), u"No such file or directory");
    handler.SetLastCode(0x80300022);
    EXPECT_EQ(S(handler.GetLastErrorMessage()), u"Error in HTTP message format.");
    handler.SetLastCode(0x8030001D); // the template still has placeholders
    EXPECT_EQ(handler.GetLastErrorMessage(), nullptr);
    handler.SetLastCode(0x8030ABCD); // no template
    EXPECT_EQ(handler.GetLastErrorMessage(), nullptr);
}

TEST_F(HandlerTest, LongMessagesAreCut) {
    BSE::CAPIErrorHandler handler;
    handler.SetStream(m_memory, 1);
    auto* error = new BSE::CError(0x80300052);
    std::string huge(2000, 'a');
    error->Add("argument", huge.c_str());
    BSE::ReportError(&handler, error);
    const unsigned short* message = handler.GetLastErrorMessage();
    ASSERT_NE(message, nullptr);
    // The text is cut to 511 characters, which here removes the tail of the 2000 letters and the
    // words after them.
    EXPECT_EQ(S(message).size(), 511u);
    std::string log = Log();
    // The log line holds the same cut text: 17 characters of prefix, 511 of message and the line
    // feed, 529 in all. No property line follows, as "argument" was used by the message.
    EXPECT_EQ(log.size(), std::string("0x80300052 - E - ").size() + 511 + 1);
}

} // namespace
