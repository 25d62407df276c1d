// The driver's error handler (indentation, verbose echo, line starts) and the usage text.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "base/error.h"
#include "base/library.h"
#include "cli/errorhandler.h"
#include "streams/filestream.h"

namespace {

std::string ReadWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// What was written into a temporary file stream.
std::string ReadBack(std::FILE* pFile) {
    std::fflush(pFile);
    std::rewind(pFile);
    std::string text;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pFile)) > 0)
        text.append(buffer, n);
    return text;
}

// A handler with its log in a temporary file and its echo in another.
struct SLoggedHandler {
    SLoggedHandler() {
        char logName[] = "/tmp/cli-log-XXXXXX";
        ::close(::mkstemp(logName));
        m_logPath = logName;
        BSE::CObjectPtr<BSE::IBasicStream<unsigned char>> pLog(
            new BSE::CFileStream(m_logPath.c_str(), BSE::CFileStream::eWrite, nullptr));
        m_handler.SetStream(pLog.Get(), 1);
        m_pEcho = std::tmpfile();
        m_handler.m_pEcho = m_pEcho;
    }
    ~SLoggedHandler() {
        std::fclose(m_pEcho);
        ::unlink(m_logPath.c_str());
    }
    std::string Log() const { return ReadWhole(m_logPath); }
    std::string Echo() const { return ReadBack(m_pEcho); }

    CErrorHandler m_handler;
    std::string m_logPath;
    std::FILE* m_pEcho;
};

// Reports the message inside n indentation guards.
void ReportNested(CErrorHandler& handler, int n, uint32_t nCode, const char16_t* szArgument) {
    std::vector<std::unique_ptr<BSE::CErrorIndentGuard>> guards;
    for (int i = 0; i < n; ++i)
        guards.push_back(std::make_unique<BSE::CErrorIndentGuard>(&handler));
    // The catalogue's "%s" takes a UTF-16 text.
    handler.Report(nCode, reinterpret_cast<const unsigned short*>(szArgument));
}

// The success message waits while held: written (and echoed) where it was reported when the
// output went into place, dropped when it did not; other messages pass meanwhile.
TEST(CliErrorHandler, HeldSuccessMessageIsWrittenOnlyWhenReleasedForWriting) {
    for (const bool bWrite : {true, false}) {
        SLoggedHandler h;
        h.m_handler.m_verbose = true;
        h.m_handler.HoldSuccessMessage();
        ReportNested(h.m_handler, 0, 0x06430001, u"in.pdf");
        ReportNested(h.m_handler, 0, 0x06430015, u"in.pdf");
        EXPECT_EQ(h.Log(), "- Opening file in.pdf.\n");
        h.m_handler.ReleaseSuccessMessage(bWrite);
        const std::string expected =
            std::string("- Opening file in.pdf.\n") + (bWrite ? "- File in.pdf converted successfully.\n" : "");
        EXPECT_EQ(h.Log(), expected) << bWrite;
        EXPECT_EQ(h.Echo(), expected) << bWrite;
        // Released, the message is written as it comes.
        ReportNested(h.m_handler, 0, 0x06430015, u"next.pdf");
        EXPECT_EQ(h.Log(), expected + "- File next.pdf converted successfully.\n");
    }
}

TEST(CliErrorHandler, IndentsByNestingUpToTwentyBlanksAndEchoesWhenVerbose) {
    SLoggedHandler h;
    h.m_handler.m_verbose = true;
    ReportNested(h.m_handler, 0, 0x06430001, u"a.pdf");
    ReportNested(h.m_handler, 3, 0x06430001, u"b.pdf");
    ReportNested(h.m_handler, 15, 0x06430001, u"c.pdf");
    // An unknown code writes nothing.
    h.m_handler.Report(0x0643FFF0, "x");
    const std::string expected = "- Opening file a.pdf.\n"
                                 "      - Opening file b.pdf.\n" +
                                 std::string(20, ' ') + "- Opening file c.pdf.\n";
    EXPECT_EQ(h.Log(), expected);
    EXPECT_EQ(h.Echo(), expected);
    EXPECT_STREQ(h.m_handler.GetIndentation(), "");
}

TEST(CliErrorHandler, TemplateWithoutLineFeedKeepsTheLineAndErrorsAreNotEchoed) {
    SLoggedHandler h;
    h.m_handler.m_verbose = true;
    {
        BSE::CErrorIndentGuard guard(&h.m_handler);
        h.m_handler.Report(0x06430200);
        h.m_handler.Report(0x06430001, reinterpret_cast<const unsigned short*>(u"a.pdf"));
        BSE::ReportError(&h.m_handler, new BSE::CError(0x80410101));
    }
    const std::string log = h.Log();
    EXPECT_EQ(log.rfind("  Remove XML Forms Architecture (XFA) data.- Opening file a.pdf.\n", 0), 0u) << log;
    EXPECT_NE(log.find("0x80410101 - E - "), std::string::npos) << log;
    EXPECT_EQ(h.Echo(), "  Remove XML Forms Architecture (XFA) data.- Opening file a.pdf.\n");
    // Without verbose mode nothing is echoed.
    SLoggedHandler quiet;
    quiet.m_handler.Report(0x06430001, reinterpret_cast<const unsigned short*>(u"a.pdf"));
    EXPECT_EQ(quiet.Echo(), "");
    EXPECT_EQ(quiet.Log(), "- Opening file a.pdf.\n");
}

TEST(CliUsage, IsTheGoldenText) {
    BSE::CLibrary::GetInstance()->SetProductName(
        reinterpret_cast<const unsigned short*>(u"Tarnwell\u2122 PDF to PDF/A Converter Shell"));
    std::FILE* pOut = std::tmpfile();
    PrintUsage("pdfa-converter", pOut);
    const std::string text = ReadBack(pOut);
    std::fclose(pOut);
    EXPECT_EQ(text, ReadWhole(PDFA_TEST_SOURCE_DIR "/data/usage.txt"));
}

} // namespace
