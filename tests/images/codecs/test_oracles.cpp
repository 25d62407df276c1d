// Import and export through imgtool against ImageMagick, poppler, qpdf, pngcheck and djpeg
// (compare_oracles.py does the work; it prints one line per miss).
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <string>

namespace {

std::string ToolDirectory() {
    char path[4096];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0)
        return ".";
    path[n] = 0;
    std::string s(path);
    return s.substr(0, s.rfind('/'));
}

// Runs the comparison; its output and exit code.
int RunComparison(const std::string& arguments, std::string& output) {
    const std::string command = "/usr/bin/python3 " PDFA_TEST_SOURCE_DIR "/compare_oracles.py " + ToolDirectory() +
                                "/imgtool " + arguments + " 2>&1";
    std::FILE* p = popen(command.c_str(), "r");
    if (p == nullptr)
        return -1;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0)
        output.append(buffer, n);
    return pclose(p);
}

TEST(CodecOracles, ImportedImagesMatchImageMagickAndPoppler) {
    std::string output;
    EXPECT_EQ(RunComparison("import", output), 0) << output;
    EXPECT_NE(output.find(" 0 failed"), std::string::npos) << output;
}

TEST(CodecOracles, ExportedCorpusImagesMatchPoppler) {
#if defined(__SANITIZE_ADDRESS__)
    const char* szLimit = " 3 150"; // a fixed subset under the sanitizers
#elif defined(PDFA_FULL_CORPUS)
    const char* szLimit = " 3";
#else
    const char* szLimit = " 3 0 4"; // every fourth file
#endif
    std::string output;
    EXPECT_EQ(RunComparison(std::string("export ") + PDFA_SHARED_DIR "/corpus" + szLimit, output), 0) << output;
    EXPECT_NE(output.find(" 0 failed"), std::string::npos) << output;
}

} // namespace
