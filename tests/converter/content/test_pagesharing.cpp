// Pages that share their input content: a page whose converted bytes are those of an earlier
// page with the same Contents takes that page's stream, and its resource dictionary when that
// is the same too; every page is still converted with its own resources and events.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "content_convert_util.h"
#include "pdf/document/btree.h"

namespace contentsharingtest {

using contentconvtest::SConverted;
using PDF::CObjectPtr;

int ObjectOf(const CObjectPtr& p) {
    return p.IsNull() || !p->IsIndirect() ? 0 : p->GetObjNumber();
}

// The decoded content of an output page, white space runs made one blank.
std::string PageContent(const SConverted& c, int nPage) {
    CObjectPtr pPage = c.m_pOutput->m_pDocument->GetPageTree()->GetPage(nPage);
    BSE::CObjectPtr<PDF::IByteStream> pData(PDF::GetDecodedStream(pPage["Contents"]));
    if (!pData)
        return "";
    std::vector<unsigned char> data;
    pData->Reset();
    pData->ReadToBuffer(data);
    std::string out;
    for (unsigned char ch : data) {
        const bool bSpace = ch == ' ' || ch == '\n' || ch == '\r';
        if (!bSpace)
            out += static_cast<char>(ch);
        else if (!out.empty() && out.back() != ' ')
            out += ' ';
    }
    while (!out.empty() && out.back() == ' ')
        out.pop_back();
    return out;
}

TEST(ContentSharing, PagesWithTheSameContents) {
    // The line width 40000 is clamped under PDF/A-1 with an event on each page; the transparent
    // state of the fifth page's resources makes its converted content hatched (other bytes).
    const std::string content = "/GS0 gs 1 0 0 rg 0 0 10 10 re f 40000 w 0 0 m 1 1 l S";
    const std::string opaque = "<< /ExtGState << /GS0 << /LW 1 >> >> >>";
    const std::string transparent = "<< /ExtGState << /GS0 << /ca 0.5 >> >> >>";
    const std::string pdf = readertest::MakePdf({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R 6 0 R 7 0 R 8 0 R 9 0 R 14 0 R] /Count 8 /MediaBox [0 0 200 200] >>",
        "<< /Type /Page /Parent 2 0 R /Contents 10 0 R /Resources 12 0 R >>",
        "<< /Type /Page /Parent 2 0 R /Contents 10 0 R /Resources 12 0 R >>",
        "<< /Type /Page /Parent 2 0 R /Contents [10 0 R] /Resources " + opaque + " >>",
        "<< /Type /Page /Parent 2 0 R /Contents 10 0 R /Resources 12 0 R >>",
        "<< /Type /Page /Parent 2 0 R /Contents 10 0 R /Resources 13 0 R >>",
        "<< /Type /Page /Parent 2 0 R /Contents 10 0 R /Resources 12 0 R >>",
        "<< /Type /Page /Parent 2 0 R /Contents 11 0 R /Resources 12 0 R >>",
        contenttest::Stream("", content),
        contenttest::Stream("", content),
        opaque,
        transparent,
        "<< /Type /Page /Parent 2 0 R /Contents 10 0 R /Resources 13 0 R >>",
    });
    SConverted c("", "", {}, PDF::kCompliancePDFA1b, pdf);
    ASSERT_EQ(c.m_nResult, 0) << c.m_log.Text();
    ASSERT_TRUE(c.m_pOutput->m_bOpened);
    PDF::CBTree* pTree = c.m_pOutput->m_pDocument->GetPageTree();
    ASSERT_EQ(pTree->GetCount(), 8);
    std::vector<CObjectPtr> pages;
    for (int n = 1; n <= 8; ++n)
        pages.push_back(pTree->GetPage(n));
    auto contents = [&](int n) { return ObjectOf(pages[static_cast<size_t>(n - 1)]["Contents"]); };
    auto resources = [&](int n) { return ObjectOf(pages[static_cast<size_t>(n - 1)]["Resources"]); };

    const std::string plain = "/GS0 gs /DevRGBCS cs 1 0 0 scn 0 0 10 10 re f /DevGrayCS CS 32767 w 0 0 m 1 1 l S";
    for (int n : {1, 2, 3, 4, 6, 7})
        EXPECT_EQ(PageContent(c, n), plain) << "page " << n;
    EXPECT_NE(PageContent(c, 5).find("TTP010 scn"), std::string::npos) << PageContent(c, 5);
    EXPECT_EQ(PageContent(c, 8), PageContent(c, 5));

    // Every page of the shared Contents with the same bytes takes the first page's stream and
    // its indirect resource dictionary (the third lists its resources directly, with the same
    // value).
    ASSERT_NE(contents(1), 0);
    ASSERT_NE(resources(1), 0);
    for (int n : {2, 3, 4, 6}) {
        EXPECT_EQ(contents(n), contents(1)) << n;
        EXPECT_EQ(resources(n), resources(1)) << n;
    }
    // Other bytes (longer than the first page's): a stream of their own, which a later page
    // with the same result takes, after a page of the first result came between.
    EXPECT_NE(contents(5), contents(1));
    EXPECT_NE(resources(5), resources(1));
    EXPECT_EQ(contents(8), contents(5));
    EXPECT_EQ(resources(8), resources(5));
    // Another input stream with the same bytes keeps a stream of its own, as in the input.
    for (int n : {1, 2, 3, 4, 5, 6, 8})
        EXPECT_NE(contents(7), contents(n)) << n;

    // Every page is converted: the clamped line width is reported on each page.
    const std::string log = c.m_log.Text();
    for (int n = 1; n <= 8; ++n)
        EXPECT_NE(log.find("Clip number value that exceeds the allowed maximum. (content of page " + std::to_string(n) + ")"),
                  std::string::npos)
            << n << "\n" << log;
}

// Contents that recur between many others stay remembered: pages 2 to 131 alternate one shared
// Contents with 65 others, and the shared one is written once however many pages come between.
TEST(ContentSharing, RecurringContentsStayRemembered) {
    std::vector<std::string> bodies = {"<< /Type /Catalog /Pages 2 0 R >>", ""};
    const int nOthers = 65;
    const int nPages = 2 + 2 * nOthers;
    const int nFirstStream = 3 + nPages;
    std::string kids;
    for (int n = 0; n < nPages; ++n) {
        const int nStream = n % 2 == 0 ? nFirstStream : nFirstStream + 1 + n / 2;
        bodies.push_back("<< /Type /Page /Parent 2 0 R /Contents " + std::to_string(nStream) + " 0 R >>");
        kids += std::to_string(3 + n) + " 0 R ";
    }
    bodies[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(nPages) + " /MediaBox [0 0 200 200] >>";
    bodies.push_back(contenttest::Stream("", "0 0 m 1 1 l S"));
    for (int i = 0; i < nOthers + 1; ++i)
        bodies.push_back(contenttest::Stream("", std::to_string(i) + " 0 m 1 1 l S"));
    SConverted c("", "", {}, PDF::kCompliancePDFA2b, readertest::MakePdf(bodies));
    ASSERT_EQ(c.m_nResult, 0) << c.m_log.Text();
    ASSERT_TRUE(c.m_pOutput->m_bOpened);
    PDF::CBTree* pTree = c.m_pOutput->m_pDocument->GetPageTree();
    ASSERT_EQ(pTree->GetCount(), nPages);
    std::vector<int> shared;
    for (int n = 1; n <= nPages; n += 2) {
        const int nObject = ObjectOf(pTree->GetPage(n)["Contents"]);
        if (std::find(shared.begin(), shared.end(), nObject) == shared.end())
            shared.push_back(nObject);
    }
    EXPECT_EQ(shared.size(), 1u);
    // The others, each used by one page, are streams of their own.
    EXPECT_NE(ObjectOf(pTree->GetPage(2)["Contents"]), ObjectOf(pTree->GetPage(4)["Contents"]));
    EXPECT_EQ(PageContent(c, nPages - 1), "/DevGrayCS CS 0 0 m 1 1 l S");
}

} // namespace contentsharingtest
