// What the copy paints is what the input paints, where the copier writes state at once: mutool
// traces the input and the copy that "pdfcontent copy" makes, and every paint (its line width,
// colour space, colour, alpha and transformation) must agree.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "../objects/tool_test_util.h"
#include "content_test_util.h"

namespace {

// The paint lines of a trace, in order.
std::vector<std::string> Paints(const std::string& trace) {
    std::vector<std::string> paints;
    std::istringstream in(trace);
    for (std::string line; std::getline(in, line);) {
        for (const char* sz :
             {"<fill_path", "<stroke_path", "<fill_image", "<fill_text", "<fill_shade", "<clip_path"})
            if (line.compare(0, std::strlen(sz), sz) == 0)
                paints.push_back(line);
    }
    return paints;
}

struct SCase {
    const char* m_szName;
    const char* m_szContent;
    const char* m_szResources;
    int m_nPaints;
};

class CopyTrace : public ::testing::TestWithParam<SCase> {};

TEST_P(CopyTrace, PaintsAgree) {
    if (tooltest::Shell("mutool -v >/dev/null 2>&1").m_nExit != 0)
        GTEST_SKIP() << "mutool is not installed";
    const SCase& c = GetParam();
    const std::string base =
        ::testing::TempDir() + "copytrace-" + std::to_string(getpid()) + "-" + c.m_szName;
    std::ofstream(base + ".pdf", std::ios::binary) << contenttest::PagePdf(c.m_szContent, c.m_szResources);
    const tooltest::SProcess copy =
        tooltest::RunProcess({tooltest::ToolPath("pdfcontent"), "copy", base + ".pdf", base + "-copy.pdf"});
    ASSERT_EQ(copy.m_nExit, 0) << copy.m_err;
    const std::vector<std::string> input =
        Paints(tooltest::Shell("mutool trace " + tooltest::Quoted(base + ".pdf") + " 2>/dev/null").m_out);
    const std::vector<std::string> output = Paints(
        tooltest::Shell("mutool trace " + tooltest::Quoted(base + "-copy.pdf") + " 2>/dev/null").m_out);
    EXPECT_EQ(static_cast<int>(input.size()), c.m_nPaints);
    EXPECT_EQ(input, output);
    std::remove((base + ".pdf").c_str());
    std::remove((base + "-copy.pdf").c_str());
}

INSTANTIATE_TEST_SUITE_P(
    States, CopyTrace,
    ::testing::Values(
        // After the ExtGState's width 2, "5 w" strokes at 5 again.
        SCase{"width", "5 w 10 10 m 100 10 l S /GSw2 gs 10 20 m 100 20 l S 5 w 10 30 m 100 30 l S",
              "/ExtGState << /GSw2 << /LW 2 >> >>", 3},
        // A width asked for before the ExtGState does not outlive it.
        SCase{"before", "3 w /GSw2 gs 10 10 m 100 10 l S", "/ExtGState << /GSw2 << /LW 2 >> >>", 1},
        // The alpha the ExtGState sets and the one set again after it.
        SCase{"alpha", "/GSa gs 0 0 10 10 re f /GSb gs /GSa gs 0 0 20 20 re f",
              "/ExtGState << /GSa << /ca 0.5 >> /GSb << /ca 1 >> >>", 2},
        // A device space selected with no colour after it paints its initial colour.
        SCase{"initial", "0.5 g /DeviceRGB cs 0 0 10 10 re f 1 0 0 1 K /DeviceCMYK CS 0 0 m 9 9 l S", "", 2},
        SCase{"initialsaved", "0.5 g /DeviceGray cs q 0 0 10 10 re f Q 0 0 5 5 re f", "", 2},
        // cs then sc.
        SCase{"colour", "/DeviceRGB cs 1 0 0 sc 0 0 10 10 re f", "", 1},
        // Saves and transformations.
        SCase{"saves", "q 2 0 0 2 10 10 cm 0 0 10 10 re f Q 0 0 10 10 re f q 0 0 1 rg", "", 2}),
    [](const ::testing::TestParamInfo<SCase>& info) { return std::string(info.param.m_szName); });

} // namespace
