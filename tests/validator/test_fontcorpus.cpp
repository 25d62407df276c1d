// The veraPDF corpus and the font checks: no pass file of any folder draws a finding of the font
// checks (a finding in a font context, or a code only they report). Under the sanitizers a fixed
// part of the corpus is run.
#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "../common/corpus_files.h"
#include "../common/testregex.h"
#include "corpus_util.h"

namespace {

constexpr size_t kSanitizedStride = 6;

TEST(FontCorpus, PassFilesDrawNoFontFinding) {
    const std::string root = std::string(PDFA_SHARED_DIR) + "/corpus/verapdf/";
    std::vector<std::string> files = corpustest::CorpusFiles({"/corpus/verapdf"}, true, ".pdf");
    files.erase(std::remove_if(files.begin(), files.end(),
                               [](const std::string& f) { return f.find("-pass-") == std::string::npos; }),
                files.end());
    ASSERT_GT(files.size(), 200u);
    if (tooltest::kSanitized)
        files = corpustest::EveryNth(files, kSanitizedStride);
    // A font context ("font ...", "font descriptor of ...", "font file of ...") or a code of the
    // font checks alone.
    const std::string finding("^(0x[0-9A-F]{8}) 0x[0-9A-F]+ -?[0-9]+ -?[0-9]+ \"(font[^\"]*)?");
    static const char* const kCodes[] = {"0x00418704", "0x03418531", "0x83410531", "0x83410532", "0x80410701",
                                         "0x80410702", "0x80410703", "0x80410705", "0x00418609", "0x03418527",
                                         "0x03418529", "0x03418618", "0x03418619", "0x0341861A", "0x00418623",
                                         "0x00418624", "0x0041880A", "0x8041050A"};
    std::mutex mutex;
    std::vector<std::string> failures;
    checktest::ForEachFile(files.size(), [&](size_t i) {
        const std::string relative = files[i].substr(root.size());
        const tooltest::SProcess run = checktest::RunCheck({files[i], "--level", checktest::Level(relative)});
        std::string problem = checktest::Problem(run);
        size_t start = 0;
        while (problem.empty() && start < run.m_out.size()) {
            size_t end = run.m_out.find('\n', start);
            if (end == std::string::npos)
                end = run.m_out.size();
            const std::string line = run.m_out.substr(start, end - start);
            start = end + 1;
            testregex::Groups m;
            if (!testregex::Search(line, finding, &m))
                continue;
            const bool bCode = std::find(std::begin(kCodes), std::end(kCodes), m[1]) != std::end(kCodes);
            if (bCode || !m[2].empty())
                problem = line;
        }
        if (!problem.empty()) {
            std::lock_guard<std::mutex> lock(mutex);
            failures.push_back(relative + ": " + problem);
        }
    });
    std::sort(failures.begin(), failures.end());
    for (const std::string& f : failures)
        ADD_FAILURE() << f;
}

} // namespace
