// Hostile content stays bounded, each case reported and the rest of the page kept: deep
// form chains stop at the nesting bound shared by every parse of a thread, a full operand
// stack ends the stream, and ParseWithTimeout hands back after its slice of thread time.
#include <gtest/gtest.h>

#include <chrono>

#include "docmodel_test_util.h"

namespace {

using dmtest::SParsed;
using dmtest::Stream;

// Forms 6, 7, ... each painting the next; the last paints a path.
std::vector<std::string> FormChain(int nForms) {
    std::vector<std::string> forms;
    for (int i = 0; i < nForms; ++i) {
        const std::string next = i + 1 < nForms ? "/X" + std::to_string(i + 1) + " Do" : "0 0 m 1 1 l S";
        forms.push_back(Stream("/Subtype /Form /BBox [0 0 1 1] /Resources << /XObject << /X" + std::to_string(i + 1) +
                                   " " + std::to_string(i + 7) + " 0 R >> >>",
                               next));
    }
    return forms;
}

TEST(Hostile, DeepFormChainStopsAtTheNestingBound) {
    const auto start = std::chrono::steady_clock::now();
    SParsed p("/X0 Do 0 0 m 1 1 l f", "/XObject << /X0 6 0 R >>", FormChain(10000));
    EXPECT_TRUE(p.m_bResult);
    EXPECT_FALSE(p.m_pRecorder->m_bNestedOk);
    EXPECT_EQ(p.m_pRecorder->m_nForms, PDFDOC::kMaxNestedContentDepth) << "the last one refused: the page is the first parse";
    EXPECT_EQ(p.Count(0x8041051B), 1);
    EXPECT_EQ(p.Log().at(p.Log().size() - 2), "Path n=2 fill=DeviceGray(0) stroke=- lw=1") << "the page goes on";
    EXPECT_EQ(PDFDOC::CNestedContentGuard::GetDepth(), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
}

TEST(Hostile, ShortChainIsEnteredWhole) {
    SParsed p("/X0 Do", "/XObject << /X0 6 0 R >>", FormChain(5));
    EXPECT_TRUE(p.m_pRecorder->m_bNestedOk);
    EXPECT_EQ(p.m_pRecorder->m_nForms, 5);
    EXPECT_EQ(p.CountOps("Path"), 1);
}

TEST(Hostile, FullOperandStackEndsTheStream) {
    std::string content;
    for (int i = 0; i < 25000; ++i)
        content += "1 ";
    content += "0 0 m 1 1 l S";
    SParsed p(content);
    EXPECT_FALSE(p.m_bResult);
    EXPECT_GE(p.Count(0x80410504), 1);
    EXPECT_EQ(p.CountOps("Path"), 0);
    std::string fits;
    for (int i = 0; i < 20000; ++i)
        fits += "1 ";
    SParsed q(fits + "n 0 0 m 1 1 l S");
    EXPECT_TRUE(q.m_bResult);
    EXPECT_EQ(q.CountOps("Path"), 2);
}

int64_t g_nFakeClock = 0;
int64_t FakeClock() { return g_nFakeClock += 700000000; } // 0.7 s of thread time per reading

TEST(Hostile, ParseWithTimeoutSlicesThreadTime) {
    PDF::InstallContentServices();
    dmtest::SOpened opened(dmtest::PagePdf("0 0 m 1 1 l S 0 0 m 1 1 l S 0 0 m 1 1 l S 0 0 m 1 1 l S", ""));
    PDF::CPage page = opened->GetPage(1);
    BSE::CObjectPtr<PDF::IByteStream> pContents = page.GetContents();
    dmtest::CRecorder recorder(opened.m_pDocument.get());
    PDFDOC::CContentStreamParser parser(opened.m_pDocument.get(), pContents, page.GetResourcesDict(), nullptr, true);
    PDFDOC::SetThreadClock(&FakeClock);
    ASSERT_TRUE(parser.BeginParse(&recorder, 0));
    int nSlices = 0;
    while (!parser.ParseWithTimeout() && nSlices < 100)
        ++nSlices;
    PDFDOC::SetThreadClock(nullptr);
    // Start at 0.7 s; each operator reads the clock once: over 2 s after the third.
    EXPECT_EQ(nSlices, 4) << "13 operators and the end";
    EXPECT_EQ(recorder.m_log.size(), 5u);
    EXPECT_EQ(recorder.m_log.back(), "End");
    // The thread clock counts this thread only.
    const int64_t a = PDFDOC::GetThreadClock();
    volatile double x = 0;
    for (int i = 0; i < 2000000; ++i)
        x = x + i;
    EXPECT_GT(PDFDOC::GetThreadClock(), a);
}

} // namespace
