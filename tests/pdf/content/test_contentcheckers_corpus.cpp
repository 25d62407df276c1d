// "pdfdoc qq" and "pdfdoc color" over every file of the samples and veraPDF corpora: each run ends within its limits
// without a crash and reports, while the pages are checked, only the codes the checkers and their
// content parser define; on a part of them the repaired file reparses balanced and passes
// qpdf --check whenever the input does. Under the sanitizers a fixed part of the corpus is run.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "../../common/corpus_files.h"
#include "../objects/reader_test_util.h"
#include "../objects/tool_test_util.h"

namespace {

constexpr int kSeconds = tooltest::kSanitized ? 90 : 20;
constexpr size_t kStride = tooltest::kSanitized ? 8 : 1;
constexpr size_t kCheckStride = tooltest::kSanitized ? 32 : 4;

// What checking a page may report: the checkers' own codes and those of the content parser they
// run (syntax, operands, resources, nesting and limits).
constexpr uint32_t kCheckCodes[] = {
    0x80410321, // unmatched Q
    0x8041080E, // a form that contains itself
    0x00410516, 0x00410518, 0x0041831F, 0x00418320, 0x00418514, 0x0041851A, 0x0342851A, // warnings
    0x80410218, // an inline image's data of the wrong length
    0x80410501, 0x80410502, 0x80410503, 0x80410504, // tokens, operators, operand counts and stack
    0x80410506, 0x80410507, 0x80410508, 0x80410509, 0x8041050A, // operand types and ranges
    0x8041050B, 0x8041050C, 0x8041050D, 0x8041050E, 0x8041050F, // unknown resources
    0x80410511, 0x80410512, 0x80410513, 0x80410514, 0x80410519, 0x8041051A, // nesting of operators
    0x80410515, 0x8041051B, 0x8041051C, // forms that cannot be entered
};

// The codes of the tool's "check 0x%08X" lines.
std::vector<uint32_t> CheckCodes(const std::string& out) {
    std::vector<uint32_t> codes;
    std::istringstream lines(out);
    std::string line;
    unsigned code = 0;
    while (std::getline(lines, line))
        if (std::sscanf(line.c_str(), "check 0x%8X", &code) == 1)
            codes.push_back(code);
    return codes;
}

// The tool's check codes that are not in the table, as "qq 0x80410000" and the like.
std::string UnexpectedCodes(const char* szTool, const tooltest::SProcess& run) {
    std::string out;
    for (uint32_t code : CheckCodes(run.m_out)) {
        if (std::find(std::begin(kCheckCodes), std::end(kCheckCodes), code) != std::end(kCheckCodes))
            continue;
        char sz[32];
        std::snprintf(sz, sizeof sz, " %s 0x%08X", szTool, static_cast<unsigned>(code));
        out += sz;
    }
    return out;
}

class CTempDir {
public:
    CTempDir() {
        char sz[] = "/tmp/pdfa_qq_corpus_XXXXXX";
        m_path = mkdtemp(sz) != nullptr ? sz : "/tmp";
    }
    ~CTempDir() { tooltest::Shell("rm -rf " + tooltest::Quoted(m_path)); }
    std::string operator/(const std::string& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

tooltest::SProcess RunTool(const std::vector<std::string>& args) {
    tooltest::SProcessLimits limits;
    limits.m_nSeconds = kSeconds;
    limits.m_nMaxOutput = 1 << 16;
    std::vector<std::string> argv = {tooltest::ToolPath("pdfdoc")};
    argv.insert(argv.end(), args.begin(), args.end());
    return tooltest::RunProcess(argv, limits);
}

tooltest::SProcess RunQq(const std::string& in, const std::string& out) { return RunTool({"qq", in, out}); }

std::string Problem(const tooltest::SProcess& run) {
    if (run.m_bTimedOut)
        return "timed out";
    if (run.m_nSignal != 0)
        return "signal " + std::to_string(run.m_nSignal);
    if (run.m_nExit != 0 && run.m_nExit != 1)
        return "exit " + std::to_string(run.m_nExit);
    return std::string();
}

int QpdfCheck(const std::string& path) {
    return tooltest::Shell("timeout 60 qpdf --check " + tooltest::Quoted(path) + " >/dev/null 2>&1").m_nExit;
}

// The check lines hold what the checkers report and nothing of opening the file: this one's
// cross-reference offset is off, its page restores twice and draws a form that draws itself.
TEST(ContentCheckersCorpus, ToolsTellTheCheckCodesApart) {
    const std::string content = "Q Q q /Self Do";
    std::string pdf = readertest::MakePdf(
        {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
         "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Resources << /XObject << /Self 5 0 R >> >> "
         "/Contents 4 0 R >>",
         "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream",
         "<< /Subtype /Form /BBox [0 0 10 10] /Resources << /XObject << /Self 5 0 R >> >> /Length 8 >>\n"
         "stream\n/Self Do\nendstream"});
    const size_t nAt = pdf.rfind("startxref\n") + 10;
    pdf.insert(nAt, "1");
    CTempDir dir;
    const std::string in = dir / "in.pdf";
    std::ofstream(in, std::ios::binary) << pdf;
    const tooltest::SProcess qq = RunQq(in, dir / "out.pdf");
    const tooltest::SProcess color = RunTool({"color", in});
    ASSERT_EQ(qq.m_nExit, 0) << qq.m_err;
    ASSERT_EQ(color.m_nExit, 0) << color.m_err;
    EXPECT_NE(qq.m_err.find("0x8041010B"), std::string::npos) << qq.m_err;
    EXPECT_EQ(CheckCodes(qq.m_out), std::vector<uint32_t>({0x80410321}));
    const std::vector<uint32_t> codes = CheckCodes(color.m_out);
    EXPECT_NE(std::find(codes.begin(), codes.end(), 0x8041080Eu), codes.end()) << color.m_out;
    EXPECT_EQ(std::find(codes.begin(), codes.end(), 0x8041010Bu), codes.end()) << color.m_out;
}

TEST(ContentCheckersCorpus, EveryPageParsesAndRepairsReparseBalanced) {
    std::vector<std::string> files = corpustest::CorpusFiles({"/corpus/samples", "/corpus/verapdf"}, true);
    ASSERT_FALSE(files.empty());
    files = corpustest::EveryNth(files, kStride);
    const bool bQpdf = tooltest::Shell("qpdf --version >/dev/null 2>&1").m_nExit == 0;
    CTempDir dir;
    std::mutex mutex;
    std::vector<std::string> failures;
    tooltest::ForEachParallel(files.size(), [&](size_t i) {
        const std::string out = dir / ("o" + std::to_string(i) + ".pdf");
        const tooltest::SProcess run = RunQq(files[i], out);
        std::string problem = Problem(run);
        if (problem.empty()) {
            const tooltest::SProcess color = RunTool({"color", files[i]});
            problem = Problem(color);
            const std::string unexpected = UnexpectedCodes("qq", run) + UnexpectedCodes("color", color);
            if (problem.empty() && !unexpected.empty())
                problem = "unexpected codes while checking:" + unexpected;
        }
        if (problem.empty() && run.m_nExit == 0 && i % kCheckStride == 0) {
            const std::string again = dir / ("r" + std::to_string(i) + ".pdf");
            const tooltest::SProcess rerun = RunQq(out, again);
            if (rerun.m_nExit != 0 || rerun.m_err.find("0x80410321") != std::string::npos ||
                rerun.m_out.find("0x80410321") != std::string::npos)
                problem = "repaired content not balanced: " + rerun.m_err.substr(0, 300);
            else if (bQpdf && QpdfCheck(files[i]) == 0 && QpdfCheck(out) != 0)
                problem = "qpdf --check fails after the repair";
            unlink(again.c_str());
        }
        unlink(out.c_str());
        if (!problem.empty()) {
            std::lock_guard<std::mutex> lock(mutex);
            failures.push_back(files[i] + ": " + problem);
        }
    });
    std::sort(failures.begin(), failures.end());
    for (const std::string& f : failures)
        ADD_FAILURE() << f;
}

} // namespace
