// The document extractor over small files: what the walk records, its bounds, and page labels.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "content_test_util.h"
#include "images/object/image.h"
#include "pdf/content/documentextractor.h"

namespace {

using contenttest::Stream;

// Object 1 catalog (with the extra entries), 2 pages with the given kids, then the bodies.
std::string Pdf(const std::string& catalog, const std::vector<std::string>& bodies, const std::string& kids,
                int nCount) {
    std::vector<std::string> all = {"<< /Type /Catalog /Pages 2 0 R " + catalog + " >>",
                                    "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(nCount) + " >>"};
    all.insert(all.end(), bodies.begin(), bodies.end());
    return readertest::MakePdf(all);
}

std::string Page(const std::string& resources) {
    return "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] /Resources << " + resources + " >> >>";
}

const std::string kImage =
    Stream("/Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8", "x");

TEST(DocumentExtractor, ImagesAndFormsAreRecordedOnceAndSelfReferenceEnds) {
    PDF::InstallContentServices();
    // 3..5 pages, 6 the image, 7 a form that lists itself and the image, 8 a font.
    const std::string res = "/XObject << /Im 6 0 R /Fm 7 0 R >> /Font << /F1 8 0 R >>";
    doctest::SOpened opened(Pdf("",
                                {Page(res), Page(res), Page("/XObject << /Im 6 0 R >>"), kImage,
                                 Stream("/Type /XObject /Subtype /Form /BBox [0 0 1 1] /Resources << /XObject << "
                                        "/Self 7 0 R /Im 6 0 R >> >>",
                                        "/Self Do /Im Do"),
                                 "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"},
                                "3 0 R 4 0 R 5 0 R", 3));
    ASSERT_TRUE(opened.m_bOpened);
    PDF::CExtractor extractor;
    extractor.SetDocument(opened.m_pDocument.get());
    PDF::CImage* pImage = extractor.GetFirstImage();
    ASSERT_NE(pImage, nullptr);
    EXPECT_EQ(pImage->GetObject()->GetObjNumber(), 6);
    EXPECT_EQ(extractor.GetNextImage(), nullptr);
    EXPECT_EQ(extractor.GetFormNumbers(), std::vector<int>({7}));
    EXPECT_EQ(extractor.GetFontNumbers(), std::vector<int>({8}));
    // No user data was written into the objects.
    EXPECT_EQ(opened.m_pDocument->GetFile()->GetObject(6, 0)->GetUserData(), nullptr);
    extractor.SetDocument(nullptr);
}

TEST(DocumentExtractor, DeepFormChainsEndAtTheNestingLimit) {
    PDF::InstallContentServices();
    std::vector<std::string> bodies = {Page("/XObject << /F 4 0 R >>")};
    const int nForms = 300;
    for (int i = 0; i < nForms; ++i)
        bodies.push_back(Stream("/Type /XObject /Subtype /Form /BBox [0 0 1 1] /Resources << /XObject << /F " +
                                    std::to_string(5 + i) + " 0 R >> >>",
                                ""));
    doctest::SOpened opened(Pdf("", bodies, "3 0 R", 1));
    PDF::CExtractor extractor;
    extractor.SetDocument(opened.m_pDocument.get());
    extractor.GetFirstForm();
    EXPECT_LE(extractor.GetFormNumbers().size(), static_cast<size_t>(PDF::kMaxInventoryNesting));
    EXPECT_GE(extractor.GetFormNumbers().size(), static_cast<size_t>(PDF::kMaxInventoryNesting - 2));
    extractor.SetDocument(nullptr);
}

TEST(DocumentExtractor, PageLabels) {
    PDF::InstallContentServices();
    std::vector<std::string> bodies;
    std::string kids;
    for (int i = 0; i < 6; ++i) {
        bodies.push_back(Page(""));
        kids += std::to_string(3 + i) + " 0 R ";
    }
    doctest::SOpened opened(Pdf("/PageLabels << /Kids [9 0 R] >>", bodies, kids, 6));
    // The label tree lives in object 9 (after the six pages).
    PDF::CExtractor extractor;
    extractor.SetDocument(opened.m_pDocument.get());
    EXPECT_EQ(extractor.GetPageLabel(1), "");
    extractor.SetDocument(nullptr);

    std::vector<std::string> withTree = bodies;
    withTree.push_back("<< /Nums [0 << /S /r >> 4 << /S /D /St 1 /P (A-) >> 5 << /S /A /St 28 >>] >>");
    doctest::SOpened labelled(Pdf("/PageLabels << /Kids [9 0 R] >>", withTree, kids, 6));
    extractor.SetDocument(labelled.m_pDocument.get());
    const char* const expected[] = {"i", "ii", "iii", "iv", "A-1", "BB"};
    for (int n = 1; n <= 6; ++n)
        EXPECT_EQ(extractor.GetPageLabel(n), expected[n - 1]) << n;
    extractor.SetDocument(nullptr);
}

TEST(DocumentExtractor, LabelNumbersAreBounded) {
    struct SCase {
        int64_t n;
        const char* style;
        std::string text;
    } cases[] = {
        {4, "R", "IV"},         {9, "r", "ix"},         {1994, "R", "MCMXCIV"}, {40, "r", "xl"},
        {28, "A", "BB"},        {1, "a", "a"},          {0, "A", ""},           {-3, "R", ""},
        {7, "D", "7"},          {5, "X", ""},           {int64_t(1) << 31, "A", ""},
        {int64_t(1) << 31, "R", ""},
    };
    for (const SCase& c : cases)
        EXPECT_EQ(PDF::CExtractor::FormatLabelNumber(c.n, c.style, PDF::kMaxPageLabelLength), c.text)
            << c.n << " " << c.style;
    // A label that would be longer than the limit is cut to it.
    EXPECT_EQ(PDF::CExtractor::FormatLabelNumber(26 * 2000, "a", PDF::kMaxPageLabelLength), "");
    EXPECT_EQ(PDF::CExtractor::FormatLabelNumber(26 * 10 + 1, "a", 5), "");
    EXPECT_EQ(PDF::CExtractor::FormatLabelNumber(26 * 3 + 1, "a", 5), "aaaa");
}

TEST(DocumentExtractor, HugeStartsGiveBoundedLabels) {
    PDF::InstallContentServices();
    std::vector<std::string> bodies = {Page(""), Page(""),
                                       "<< /Nums [0 << /S /A /St 2147483647 /P (X) >> 1 << /S /D /St 2147483647 >>] >>"};
    doctest::SOpened opened(Pdf("/PageLabels 5 0 R", bodies, "3 0 R 4 0 R", 2));
    PDF::CExtractor extractor;
    extractor.SetDocument(opened.m_pDocument.get());
    // In letters the number would be 82 million characters: only the prefix remains.
    EXPECT_EQ(extractor.GetPageLabel(1), "X");
    EXPECT_EQ(extractor.GetPageLabel(2), "2147483647");
    extractor.SetDocument(nullptr);
}

} // namespace
