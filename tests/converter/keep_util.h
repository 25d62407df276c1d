// What a converted file keeps of its input as poppler and qpdf read both: its pages, its words
// and its images; and PDFBox Preflight's verdict on PDF/A-1b outputs.
#pragma once

#include <algorithm>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../pdf/objects/tool_test_util.h"
#include "../validator/preflight_util.h"

namespace convtest {

// A peer program run with a time limit of two minutes.
inline tooltest::SProcess RunPeer(const std::vector<std::string>& args) {
    tooltest::SProcessLimits limits;
    limits.m_nSeconds = 120;
    return tooltest::RunProcess(args, limits);
}

// The words pdftotext finds in the file, in their order.
inline std::vector<std::string> Words(const std::string& file) {
    std::istringstream in(RunPeer({"/usr/bin/pdftotext", file, "-"}).m_out);
    std::vector<std::string> words;
    for (std::string w; in >> w;)
        words.push_back(w);
    return words;
}

// The share of the input's words (counted with repetition) that the output has; 1 for an input
// without words.
inline double WordOverlap(const std::string& in, const std::string& out) {
    std::map<std::string, int> counts;
    const std::vector<std::string> before = Words(in);
    for (const std::string& w : Words(out))
        ++counts[w];
    if (before.empty())
        return 1.0;
    size_t nKept = 0;
    for (const std::string& w : before)
        if (counts[w]-- > 0)
            ++nKept;
    return static_cast<double>(nKept) / static_cast<double>(before.size());
}

// The images pdfimages lists; -1 when it fails.
inline int ImageCount(const std::string& file) {
    const tooltest::SProcess r = RunPeer({"/usr/bin/pdfimages", "-list", file});
    if (r.m_nExit != 0)
        return -1;
    return static_cast<int>(std::count(r.m_out.begin(), r.m_out.end(), '\n')) - 2; // the two header lines
}

// The page count qpdf gives, as it prints it.
inline std::string PageCount(const std::string& file) {
    return RunPeer({"/usr/bin/qpdf", "--show-npages", file}).m_out;
}

// Every file passes Preflight (at PDF/A-1b); nothing is checked where Preflight is not installed.
inline void ExpectPreflightPasses(const std::vector<std::string>& files) {
    if (!preflighttest::Installed() || files.empty())
        return;
    const std::map<std::string, bool> verdicts = preflighttest::PreflightVerdicts(files);
    for (const std::string& f : files) {
        const auto it = verdicts.find(f);
        EXPECT_TRUE(it != verdicts.end() && it->second) << f << ": Preflight rejects it";
    }
}

} // namespace convtest
