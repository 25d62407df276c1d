/*
 * Checks the CSV trace that BSE::CTracer writes to the file named by PDF_TRACE_OUTPUT. A test sets
 * the variable through the fixture, which makes the tracer reconfigure itself, then triggers trace
 * lines directly or through error reporting and reads the file back. The tracer and the
 * environment are shared by the whole process, so the fixture switches tracing off again after
 * each test. The file is read while tracing is still on, so lines have to reach it without a
 * close.
 */
#include "base/trace.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "base/errorcontext.h"
#include "base/object.h"

namespace {

// Seven columns; the checks below rely on severity at index 3, component at 5 and message at 6.
const char kHeader[] = "Time,Process,Thread,Severity,Product,Component,Message";

// Splits at physical line breaks, so a quoted message with a break in it counts as two lines. A
// file that cannot be opened gives an empty list.
std::vector<std::string> RawLines(const std::string& path) {
    std::vector<std::string> lines;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line))
        lines.push_back(line);
    return lines;
}

// One CSV line split into its fields (quoted fields with doubled quotes undone).
std::vector<std::string> Fields(const std::string& line) {
    // Starts with one empty field, because a line without commas still has one.
    std::vector<std::string> fields(1);
    bool quoted = false;
    for (size_t i = 0; i < line.size(); ++i) {
        char c = line[i];
        // Must come before the test for a single quote: a doubled quote would otherwise toggle the
        // state twice and vanish. So "a, ""b""",5 gives the fields a, "b" and 5.
        if (quoted && c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
            fields.back() += '"';
            ++i;
        } else if (c == '"') {
            quoted = !quoted;
        } else if (c == ',' && !quoted) {
            fields.emplace_back();
        } else {
            fields.back() += c;
        }
    }
    return fields;
}

struct Plain : BSE::CObject {};

// Points PDF_TRACE_OUTPUT at a name in a fresh folder for the test's lifetime.
class TraceFolder : public ::testing::Test {
protected:
    void SetUp() override {
        // An array and not a pointer to a literal, since mkdtemp writes the final name over the X
        // characters.
        char dir[] = "/tmp/pdfa-trace-dir-XXXXXX";
        ASSERT_NE(::mkdtemp(dir), nullptr);
        m_dir = dir;
    }
    void TearDown() override {
        ::unsetenv("PDF_TRACE_OUTPUT");
        // Runs after the variable is unset and before the folder is removed, so the tracer no
        // longer uses a file in it.
        BSE::CTracer::Reconfigure();
        std::string command = "rm -rf '" + m_dir + "'";
        ASSERT_EQ(std::system(command.c_str()), 0);
    }
    void Use(const std::string& name) {
        ::setenv("PDF_TRACE_OUTPUT", (m_dir + "/" + name).c_str(), 1);
        BSE::CTracer::Reconfigure();
    }
    // The fields of every line of t.csv after the header.
    std::vector<std::vector<std::string>> Lines() {
        std::vector<std::vector<std::string>> lines;
        for (const std::string& line : RawLines(m_dir + "/t.csv"))
            if (line != kHeader)
                lines.push_back(Fields(line));
        return lines;
    }
    // Reads the file afresh on each call. The size test guards the indexes, as a line cut by a
    // break in its message can have fewer fields.
    bool Has(const std::string& severity, const std::string& component, const std::string& message) {
        for (const auto& f : Lines())
            if (f.size() == 7 && f[3] == severity && f[5] == component && f[6] == message)
                return true;
        return false;
    }
    std::string m_dir;
};

TEST_F(TraceFolder, UnreportedErrorAndDefaultIsValidAreTraced) {
    Use("t.csv");
    ASSERT_TRUE(BSE::CTracer::IsEnabled());
    BSE::ReportError(nullptr, new BSE::CError(0x8030FFFF));
    Plain plain;
    EXPECT_FALSE(static_cast<BSE::IObject&>(plain).IsValid());

    std::vector<std::string> lines = RawLines(m_dir + "/t.csv");
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], kHeader);
    // Time, process, thread, then the fields the caller chose.
    std::string prefix = std::to_string(::getpid()) + "," + std::to_string(::gettid()) + ",";
    // The comma in front ties the match to the end of the time field; the empty product name shows
    // as two commas in a row.
    EXPECT_NE(lines[1].find("," + prefix + "I,,BSE Reporting,Error 0x8030FFFF not reported."),
              std::string::npos)
        << lines[1];
    EXPECT_NE(lines[2].find("," + prefix + "E,,BSE Object,BSE Object: IsValid() not implemented."),
              std::string::npos)
        << lines[2];
    // "YYYY-MM-DD hh:mm:ss.mmm"
    ASSERT_GE(lines[1].size(), 24u);
    // The date fills indexes 0 to 9, the time 11 to 18 and the milliseconds 20 to 22, which leaves
    // the separators at 10, 19 and 23.
    EXPECT_EQ(lines[1][4], '-');
    EXPECT_EQ(lines[1][10], ' ');
    EXPECT_EQ(lines[1][19], '.');
    EXPECT_EQ(lines[1][23], ',');
}

TEST_F(TraceFolder, OffWithoutTheVariableOrWithAnUnopenableFile) {
    ::unsetenv("PDF_TRACE_OUTPUT");
    BSE::CTracer::Reconfigure();
    EXPECT_FALSE(BSE::CTracer::IsEnabled());
    BSE::ReportError(nullptr, new BSE::CError(0x8030FFFF));
    BSE::CTracer::Global().Trace("E", "Test", "direct call while off");
    struct stat st;
    // stat must fail: with tracing off not even an empty file or a header may appear.
    EXPECT_NE(::stat((m_dir + "/t.csv").c_str(), &st), 0);

    // The tracer does not create folders; a path it cannot open leaves tracing off, as does an
    // empty value.
    Use("missing-folder/t.csv");
    EXPECT_FALSE(BSE::CTracer::IsEnabled());
    ::setenv("PDF_TRACE_OUTPUT", "", 1);
    BSE::CTracer::Reconfigure();
    EXPECT_FALSE(BSE::CTracer::IsEnabled());
}

TEST_F(TraceFolder, PercentSInTheNameBecomesTheDate) {
    Use("trace-%s.csv");
    BSE_TRACE("D", "Test", "x");
    char date[16];
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    std::strftime(date, sizeof date, "%Y%m%d", &local);
    std::vector<std::string> lines = RawLines(m_dir + "/trace-" + date + ".csv");
    // The header and the one traced line, in a file whose name carries the local date as YYYYMMDD.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], kHeader);
}

TEST_F(TraceFolder, HeaderOnlyOnceAndFieldsQuotedWhenNeeded) {
    Use("t.csv");
    BSE::CTracer::Global().SetProductName("Product, \"Pro\"");
    BSE_TRACE("I", "Comp,onent", "a, \"b\" and %d", 5);
    BSE::CTracer::Reconfigure(); // reopens the now non-empty file
    BSE_TRACE("E", "Plain", "line\nbreak");
    // The name is stored in the global tracer and would show up in the lines of later tests if it
    // were not cleared.
    BSE::CTracer::Global().SetProductName(nullptr);
    BSE_TRACE("D", "Plain", "%s", "no product");

    std::vector<std::string> lines = RawLines(m_dir + "/t.csv");
    // Header, first message, two physical lines for the broken one, and the last message: 1 + 1 +
    // 2 + 1 = 5.
    ASSERT_EQ(lines.size(), 5u); // the line break inside the quoted message makes one more
    EXPECT_EQ(lines[0], kHeader);
    EXPECT_NE(lines[1].find(",I,\"Product, \"\"Pro\"\"\",\"Comp,onent\",\"a, \"\"b\"\" and 5\""),
              std::string::npos)
        << lines[1];
    EXPECT_TRUE(Has("I", "Comp,onent", "a, \"b\" and 5"));
}

TEST_F(TraceFolder, LongMessagesAreCutNotLost) {
    Use("t.csv");
    std::string big(100000, 'x');
    BSE_TRACE("D", "Test", "%s", big.c_str());
    std::vector<std::string> lines = RawLines(m_dir + "/t.csv");
    ASSERT_EQ(lines.size(), 2u);
    // The bounds leave room for the fields before the message, while the message itself is cut
    // from 100,000 characters to roughly 16,000.
    EXPECT_GT(lines[1].size(), 16000u);
    EXPECT_LT(lines[1].size(), 17000u);
}

TEST_F(TraceFolder, ConcurrentWritersKeepLinesWhole) {
    Use("t.csv");
    constexpr int kThreads = 8, kLines = 200;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < kLines; ++i)
                BSE_TRACE("D", "Test", "thread %d line %d %s", t, i, "padding padding padding");
        });
    // All writers must have finished before the file is read, and destroying a thread that was not
    // joined would end the program.
    for (auto& thread : threads)
        thread.join();
    auto lines = Lines();
    ASSERT_EQ(lines.size(), static_cast<size_t>(kThreads * kLines));
    // Thread and line number make each message unique, so 1,600 different ones show that none was
    // lost or written twice; seven fields per line show that none were mixed.
    std::set<std::string> messages;
    for (const auto& fields : lines) {
        ASSERT_EQ(fields.size(), 7u);
        messages.insert(fields[6]);
    }
    EXPECT_EQ(messages.size(), static_cast<size_t>(kThreads * kLines));
}

TEST_F(TraceFolder, ReportingTraces) {
    Use("t.csv");
    EXPECT_EQ(BSE::GetErrorHandler(nullptr), nullptr);
    BSE::CBasicErrorContext orphan(nullptr);
    EXPECT_EQ(orphan.OnGetErrorHandler(), nullptr);
    orphan.Report(0x06430001, "x");
    BSE::ReportError(&orphan, new BSE::CError(0x83410612));
    BSE::CErrorSuppressor suppressor(nullptr);
    EXPECT_TRUE(Has("I", "BSE Reporting", "No error context."));
    // Message numbers are traced in decimal, error codes in hex: 0x06430001 is 105054209.
    EXPECT_TRUE(Has("I", "BSE Reporting", "Message 105054209 not reported."));
    EXPECT_TRUE(Has("I", "BSE Reporting", "Error 0x83410612 not reported."));
    size_t noContext = 0;
    for (const auto& fields : Lines())
        noContext += fields.size() == 7 && fields[6] == "No error context.";
    // A null context is handed over three times: to GetErrorHandler, to orphan and to suppressor.
    EXPECT_EQ(noContext, 3u);
}

} // namespace
