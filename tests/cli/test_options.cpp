// The command-line parser: its failures and what the accepted options set.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "cli/errorhandler.h"
#include "cli/options.h"
#include "signature/settings/signaturesettings.h"
#include "converter/converter.h"
#include "pdf/document/embeddedfile.h"

namespace {

// One parse of the arguments (after the program name) on fresh objects.
struct SParse {
    explicit SParse(std::vector<std::string> args) : m_args(std::move(args)) {
        std::vector<const char*> argv = {"pdfa-converter"};
        for (const std::string& a : m_args)
            argv.push_back(a.c_str());
        m_result = ParseArguments(static_cast<int>(argv.size()), argv.data(), m_run, m_converter, m_settings, m_handler);
    }
    std::vector<std::string> m_args;
    CErrorHandler m_handler;
    PDF::CFileConverter m_converter{&m_handler};
    CSignatureSettings m_settings;
    CRunValues m_run;
    SParseResult m_result;
};

std::string TempFile(const std::string& content) {
    char name[] = "/tmp/cli-opt-XXXXXX";
    const int fd = ::mkstemp(name);
    if (fd >= 0) {
        if (!content.empty() && ::write(fd, content.data(), content.size()) < 0)
            std::perror("write");
        ::close(fd);
    }
    return name;
}

TEST(CliOptions, FailuresGiveTheirTextAndExitCode3) {
    const struct {
        std::vector<std::string> args;
        std::string text;
        bool usage;
    } kCases[] = {
        {{"-cl", "pdf1.7"}, "Invalid compliance level pdf1.7.\n", true},
        {{"-cl", "PDFA-2B"}, "Invalid compliance level PDFA-2B.\n", true},
        {{"-cem", "2"}, "Invalid conversion error mask.\n", false},
        {{"-cem", "-1"}, "Invalid conversion error mask.\n", false},
        {{"-q"}, "Invalid option -q.\n", true},
        {{"-qx", "5"}, "Invalid option -qx.\n", true},
        {{"-p"}, "Invalid option -p.\n", true},
        {{"-pw", "x"}, "Invalid option -pw.\n", true},
        {{"-ocx"}, "Invalid file for ocr text export.\n", false},
        {{"-ocz"}, "Invalid option -ocz.\n", true},
        {{"-ocrx"}, "Invalid option -ocrx.\n", true},
        {{"-ocm", "5"}, "Invalid ocr mode 5.\n", false},
        {{"-tsx", "u"}, "Invalid option -tsx.\n", true},
        {{"-wx", "u"}, "Invalid option -wx.\n", true},
        {{"-b"}, "Invalid option -b.\n", true},
        {{"-"}, "Invalid option -.\n", true},
        {{"-x"}, "Invalid option -x.\n", true},
        {{"--verbose"}, "Invalid option --verbose.\n", true},
        {{"a.pdf", "b.pdf", "c.pdf"}, "Too many parameters (c.pdf).\n", true},
        {{"-cs", "/nonexistent.icc"}, "Invalid color space profile /nonexistent.icc\n", false},
        {{"-oi", "/nonexistent.icc"}, "Invalid output intent profile /nonexistent.icc\n", false},
        {{"-ax", "/nonexistent.xmp"}, "Invalid XMP metadata file /nonexistent.xmp.\n", false},
        {{"-ef", "/nonexistent.txt"}, "Failed to open file /nonexistent.txt.\n", true},
        {{"-af", "0;Data;text/plain;d;"}, "Failed to open associated file (null).\n", true},
        {{"-ai", "zz;/etc/hostname"}, "Invalid invoice type zz.\n", true},
        {{"-ai", "zf;/nonexistent.xml"}, "Failed to open invoice file /nonexistent.xml.\n", true},
        {{"-s", "/nonexistent.xml"}, "Invalid stamp file /nonexistent.xml.\n", true},
        {{"-cpf", "Key", "/nonexistent.bin"}, "Invalid file specified for session property Key\n", false},
        {{"-uf", "/nonexistent.txt"}, "Failed to open file /nonexistent.txt.\n", false},
        {{"--secret-file", "-p", "/nonexistent.txt"}, "Cannot read secret file /nonexistent.txt.\n", false},
        {{"--secret-file", "-p", "/tmp"}, "Cannot read secret file /tmp.\n", false},
        {{"--secret-env", "-p", "CLI_TEST_UNSET_VARIABLE"}, "Environment variable CLI_TEST_UNSET_VARIABLE is not set.\n",
         false},
        {{"--secret-env", "-v", "HOME"}, "Invalid option -v.\n", true},
        {{"--secret-file", "-p"}, "Invalid option --secret-file.\n", true},
    };
    ::unsetenv("CLI_TEST_UNSET_VARIABLE");
    for (const auto& c : kCases) {
        SParse p(c.args);
        EXPECT_EQ(p.m_result.nExit, 3) << c.args[0];
        EXPECT_EQ(p.m_result.message, c.text) << c.args[0];
        EXPECT_EQ(p.m_result.bUsage, c.usage) << c.args[0];
    }
}

TEST(CliOptions, AcceptedSpellingsSetTheirValues) {
    {
        SParse p({"-ar", "10", "20", "100", "50", "-fsl", "2", "-cem", "0", "-cl", "pdfa-1b", "-tXu", "http://t/",
                  "-n", "-ocbcx", "-clx", "pdfa-3u", "-verbose", "-ux", "-rx", "-q", "55", "-ocm", "3"});
        ASSERT_EQ(p.m_result.nExit, -1) << p.m_result.message;
        EXPECT_EQ(p.m_settings.m_rect.x1, 10);
        EXPECT_EQ(p.m_settings.m_rect.y1, 20);
        EXPECT_EQ(p.m_settings.m_rect.x2, 110);
        EXPECT_EQ(p.m_settings.m_rect.y2, 70);
        EXPECT_EQ(p.m_converter.m_outputSizeLimit, 2097152);
        EXPECT_EQ(p.m_converter.m_errorMask, 0u);
        EXPECT_EQ(p.m_converter.m_compliance.GetCode(), 0x1712);
        EXPECT_EQ(p.m_settings.m_timeStampUrl, u"http://t/");
        EXPECT_TRUE(p.m_converter.GetNoCache());
        EXPECT_TRUE(p.m_converter.m_bBitonal);
        EXPECT_FALSE(p.m_converter.m_bEmbedBarcodes);
        EXPECT_TRUE(p.m_handler.m_verbose);
        EXPECT_EQ(p.m_converter.m_nJpegQuality, 55);
        EXPECT_EQ(p.m_converter.m_nMode, 3);
    }
    {
        // A trailing -id has no effect and its key is a file name; a last one-argument option
        // ends the parsing.
        SParse p({"-id", "Title"});
        ASSERT_EQ(p.m_result.nExit, -1);
        EXPECT_TRUE(p.m_run.m_hasInput);
        EXPECT_EQ(p.m_run.m_input, "Title");
        SParse q({"in.pdf", "-ocm"});
        EXPECT_EQ(q.m_result.nExit, -1);
        EXPECT_EQ(q.m_converter.m_nMode, 1);
    }
    {
        // "-af ;;;;f" embeds associated with the document, "-ef f" without association.
        const std::string file = TempFile("data");
        SParse p({"-af", ";;;;" + file, "-ef", file, "-ai", ";" + file + ";Alternative"});
        ASSERT_EQ(p.m_result.nExit, -1) << p.m_result.message;
        ASSERT_EQ(p.m_run.m_embeddedFiles.size(), 2u);
        EXPECT_EQ(p.m_run.m_embeddedFiles[0]->GetAssociatedPage(), 0);
        EXPECT_EQ(p.m_run.m_embeddedFiles[1]->GetAssociatedPage(), -1);
        EXPECT_EQ(p.m_run.m_invoiceTypes, 524287u);
        EXPECT_EQ(p.m_run.m_invoiceRelationship, "Alternative");
        ::unlink(file.c_str());
    }
    {
        SParse p({"-cn", "Jane", "-cno", "0A1B", "-ci", "CA", "-cfp", "01:ab", "-co", "-csl", "0", "-csn", "MY",
                  "-afs1", "12.5", "-af2", "Courier", "-at1", "T1", "-st", "ETSI.CAdES.detached", "-ap", "3"});
        ASSERT_EQ(p.m_result.nExit, -1);
        EXPECT_EQ(p.m_settings.m_name, u"Jane");
        EXPECT_EQ(p.m_settings.m_serialNumber, u"0A1B");
        EXPECT_EQ(p.m_settings.m_issuer, u"CA");
        EXPECT_EQ(p.m_settings.m_signerFingerprint[0], 0x01);
        EXPECT_EQ(p.m_settings.m_signerFingerprint[1], 0xAB);
        EXPECT_EQ(p.m_settings.m_nEmbedRevocationInfo, 0);
        EXPECT_EQ(p.m_settings.m_nStoreLocation, 0);
        EXPECT_EQ(p.m_settings.m_store, u"MY");
        EXPECT_EQ(p.m_settings.m_dFontSize1, 12.5);
        EXPECT_EQ(p.m_settings.m_fontName2, u"Courier");
        EXPECT_EQ(p.m_settings.m_text1, u"T1");
        EXPECT_EQ(p.m_settings.m_filter, "Adobe.PPKLite");
        EXPECT_EQ(p.m_settings.m_subFilter, "ETSI.CAdES.detached");
        EXPECT_EQ(p.m_settings.m_nPage, 3);
    }
}

TEST(CliOptions, SecretsComeFromAFileOrTheEnvironment) {
    const std::string file = TempFile("s3cret-pw\r\nsecond line\n");
    ::setenv("CLI_TEST_SECRET", "env-pin", 1);
    SParse p({"--secret-file", "-p", file, "--secret-env", "-wpc", "CLI_TEST_SECRET", "--secret-env", "-cps",
              "Password", "CLI_TEST_SECRET", "--secret-file", "-tsc", file, "--secret-env", "-cp", "CLI_TEST_SECRET"});
    ASSERT_EQ(p.m_result.nExit, -1) << p.m_result.message;
    EXPECT_EQ(p.m_run.m_password, "s3cret-pw");
    EXPECT_EQ(p.m_settings.m_proxyCredentials, u"env-pin");
    EXPECT_EQ(p.m_settings.m_timeStampCredentials, u"s3cret-pw");
    EXPECT_EQ(p.m_settings.m_provider, u"env-pin");
    const SIG::CSessionProperty* pProperty =
        p.m_converter.GetSessionProperties().Find(reinterpret_cast<const unsigned short*>(u"Password"));
    EXPECT_NE(pProperty, nullptr);
    ::unsetenv("CLI_TEST_SECRET");
    ::unlink(file.c_str());
    SParse help({"--help"});
    EXPECT_TRUE(help.m_run.m_help);
}

TEST(CliOptions, ProxyPropertyTakesTheCredentialsOfItsOwnOption) {
    CSignatureSettings settings;
    settings.m_proxyUrl = u"http://olduser:oldpw@proxy.example.org:3128/";
    EXPECT_EQ(ComposeProxyUrl(settings), "http://proxy.example.org:3128/");
    settings.m_proxyCredentials = u"user:pw";
    EXPECT_EQ(ComposeProxyUrl(settings), "http://user:pw@proxy.example.org:3128/");
}

TEST(CliOptions, LogPathDropsTheExtensionOfTheLastComponent) {
    const std::pair<const char*, const char*> kCases[] = {
        {"out.pdf", "out-log.txt"},         {"a.b/out", "a.b/out-log.txt"}, {"out.tar.pdf", "out.tar-log.txt"},
        {"dir/.pdf", "dir/.pdf-log.txt"},   {"report", "report-log.txt"},   {"x/y.z/report", "x/y.z/report-log.txt"},
    };
    for (const auto& [szOut, szLog] : kCases)
        EXPECT_EQ(GetLogPath(szOut), szLog) << szOut;
}

} // namespace
