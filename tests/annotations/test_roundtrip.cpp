// Every annotation of the corpus loaded and stored again through pdfdoc: the output must pass
// qpdf's check and keep the input's entries but for the changes a store makes on purpose
// (roundtrip.py names each). The files run in parallel; under the sanitizers a fixed quarter.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../pdf/objects/tool_test_util.h"

namespace {

namespace fs = std::filesystem;

std::vector<std::string> CorpusFiles() {
    std::vector<std::string> files;
    for (const char* szFolder : {"/corpus/samples", "/corpus/verapdf", "/corpus/qpdf/qtest"}) {
        const fs::path root = fs::path(PDFA_SHARED_DIR) / fs::path(szFolder).relative_path();
        if (!fs::exists(root))
            continue;
        for (const auto& entry : fs::recursive_directory_iterator(root))
            if (entry.is_regular_file() && entry.path().extension() == ".pdf")
                files.push_back(entry.path().string());
    }
    std::sort(files.begin(), files.end());
    return files;
}

TEST(AnnotationRoundTrip, Corpus) {
    if (std::system("qpdf --version >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "qpdf is not installed";
    std::vector<std::string> files = CorpusFiles();
    if (files.empty())
        GTEST_SKIP() << "no corpus";
    // Every second file, every fourth under the sanitizers, all with the full corpus.
    {
        std::vector<std::string> subset;
        for (size_t i = 0; i < files.size(); i += tooltest::CorpusStride(2, 4))
            subset.push_back(files[i]);
        files.swap(subset);
    }
    char szTemplate[] = "/tmp/annotrtXXXXXX";
    const char* szDir = mkdtemp(szTemplate);
    ASSERT_NE(szDir, nullptr);
    const std::string dir = szDir, list = dir + "/files.txt", log = dir + "/log.txt";
    {
        std::ofstream out(list);
        for (const std::string& f : files)
            out << f << "\n";
    }
    const std::string command = "/usr/bin/python3 '" PDFA_TEST_SOURCE_DIR "/roundtrip.py' '" + tooltest::ToolPath("pdfdoc") +
                                "' '" + dir + "' -j 3 --list '" + list + "' > '" + log + "' 2>&1";
    const int rc = std::system(command.c_str());
    std::ifstream in(log);
    const std::string report((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(rc, 0) << report;
    // Not vacuous: files with annotations were stored.
    EXPECT_EQ(report.find(" 0 files stored"), std::string::npos) << report;
    std::printf("%s", report.c_str());
    fs::remove_all(dir);
}

} // namespace
