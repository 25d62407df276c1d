// The page tree: balanced appends, lookups by index and by object, repairs of inconsistent
// trees, and hostile trees (cycles, shared and repeated kids, deep nesting, wrong counts) that
// end quickly with an error or a trace.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "colour/pdfcolorspace.h"
#include "document_test_util.h"
#include "pdf/objects/dictionary.h"
#include "pdf/objects/utilities.h"
#include "pdf/objects/values.h"

namespace {

using doctest::MakePdf;
using doctest::SCreated;
using doctest::SOpened;

constexpr uint32_t kInvalidKids = 0x80410403;

int CountOf(const PDF::CObjectPtr& p) {
    PDF::CObjectPtr c = p["Count"];
    return c.IsNull() ? -1 : static_cast<int>(c->GetIntegerValue());
}

int KidsOf(const PDF::CObjectPtr& p) {
    PDF::CObjectPtr k = p["Kids"];
    return k.IsNull() ? -1 : k->GetSize();
}

// Objects: 1 catalog, 2 root, then the pages 3 .. 2 + n under the root.
std::string FlatTree(int n, const std::string& rootExtra = "") {
    std::vector<std::string> bodies = {"<< /Type /Catalog /Pages 2 0 R >>"};
    std::string kids;
    for (int i = 0; i < n; ++i)
        kids += std::to_string(3 + i) + " 0 R ";
    bodies.push_back("<< /Type /Pages /Kids [" + kids + "] " + rootExtra + " >>");
    for (int i = 0; i < n; ++i)
        bodies.push_back("<< /Type /Page /Parent 2 0 R >>");
    return MakePdf(bodies);
}

TEST(PageTree, AppendsFillTheRootThenGrowByLevels) {
    SCreated doc;
    ASSERT_TRUE(doc.m_bCreated);
    ASSERT_TRUE(doc.AppendPages(20));
    PDF::CObjectPtr pRoot = doc->GetPageTree()->GetRoot();
    EXPECT_EQ(KidsOf(pRoot), 20);
    EXPECT_EQ(CountOf(pRoot), 20);
    ASSERT_TRUE(doc.AppendPages(1));
    pRoot = doc->GetPageTree()->GetRoot();
    EXPECT_EQ(CountOf(pRoot), 21);
    ASSERT_EQ(KidsOf(pRoot), 2);
    PDF::CObjectPtr pSecond = pRoot["Kids"][1];
    EXPECT_EQ(CountOf(pSecond), 1);
    EXPECT_TRUE(pSecond["Parent"] == pRoot.Get());
    ASSERT_TRUE(doc.AppendPages(380));
    pRoot = doc->GetPageTree()->GetRoot();
    EXPECT_EQ(CountOf(pRoot), 401);
    EXPECT_EQ(KidsOf(pRoot), 2) << "the 401st page makes the third level";
    EXPECT_EQ(doc->GetPageCount(), 401);
    // Every page is known by number and finds its number again.
    for (int i : {1, 20, 21, 400, 401}) {
        PDF::CObjectPtr p = doc->GetPageTree()->GetPage(i);
        ASSERT_FALSE(p.IsNull()) << i;
        EXPECT_EQ(doc->GetPageTree()->GetIndexOf(p), i);
    }
    EXPECT_TRUE(doc->GetPageTree()->GetPage(0).IsNull());
    EXPECT_TRUE(doc->GetPageTree()->GetPage(402).IsNull());
    const std::string written = doc.Finish();
    SOpened reopened(written);
    ASSERT_TRUE(reopened.m_bOpened);
    EXPECT_EQ(reopened->GetPageCount(), 401);
    EXPECT_TRUE(reopened.m_recorder.m_codes.empty());
}

TEST(PageTree, FullNodesOfTheLastLevelHoldNoPageHandles) {
    SCreated doc;
    ASSERT_TRUE(doc.m_bCreated);
    // Pages 401 on fill the third level by nodes of 20: 401-420 and 421-440 are complete.
    ASSERT_TRUE(doc.AppendPages(445));
    PDF::CBTree* pTree = doc->GetPageTree();
    std::vector<int> numbers(1, 0);
    for (int i = 1; i <= 445; ++i)
        numbers.push_back(pTree->GetPage(i)->GetObjNumber());
    PDF::CXRefTable& table = doc->GetFile()->GetMainTable();
    table.ReleaseIdleObjects();
    for (int i = 401; i <= 440; ++i)
        EXPECT_EQ(table.GetHeldObject(numbers[static_cast<size_t>(i)]), nullptr) << i;
    for (int i = 441; i <= 445; ++i)
        EXPECT_NE(table.GetHeldObject(numbers[static_cast<size_t>(i)]), nullptr) << "the open node lists " << i;
    // A walk reads a complete node as it was; appends go on after it.
    PDF::CObjectPtr pPage = pTree->GetPage(405);
    EXPECT_EQ(KidsOf(pPage["Parent"]), 0);
    EXPECT_EQ(pTree->GetIndexOf(pPage), 405);
    EXPECT_EQ(KidsOf(pPage["Parent"]), 20);
    ASSERT_TRUE(doc.AppendPages(20));
    for (int i = 446; i <= 465; ++i)
        numbers.push_back(pTree->GetPage(i)->GetObjNumber());
    EXPECT_EQ(CountOf(pTree->GetRoot()), 465);
    // The written tree lists every page in order under nodes of 20.
    SOpened reopened(doc.Finish());
    ASSERT_TRUE(reopened.m_bOpened);
    ASSERT_EQ(reopened->GetPageCount(), 465);
    for (int i = 1; i <= 465; ++i) {
        PDF::CObjectPtr p = reopened->GetPageTree()->GetPage(i);
        ASSERT_FALSE(p.IsNull()) << i;
        EXPECT_EQ(p->GetObjNumber(), numbers[static_cast<size_t>(i)]) << i;
        if (i > 400)
            EXPECT_EQ(KidsOf(p["Parent"]), i <= 460 ? 20 : 5) << i;
    }
    EXPECT_TRUE(reopened.m_recorder.m_codes.empty());
}

TEST(PageTree, AppendedPagesGetDefaultsUnlessInherited) {
    SCreated doc;
    PDF::CObjectPtr pPage = doc->GetPageTree()->CreatePageObject();
    ASSERT_TRUE(doc->AppendPage(PDF::CPage(pPage)));
    // Written out and unloaded: read what the tree wrote through a second document.
    SOpened reopened(doc.Finish());
    PDF::CPage page = reopened->GetPage(1);
    PDF::CObjectPtr pBox = page.GetObjectPtr()["MediaBox"];
    ASSERT_FALSE(pBox.IsNull());
    EXPECT_EQ(pBox->GetSize(), 4);
    EXPECT_DOUBLE_EQ(pBox[2]->GetRealValue(), 612);
    EXPECT_DOUBLE_EQ(pBox[3]->GetRealValue(), 792);
    EXPECT_FALSE(page.GetObjectPtr()["Resources"].IsNull());

    // A page whose parent chain gives MediaBox and Resources keeps none of its own.
    SCreated second;
    PDF::CObjectPtr pRoot = second->GetPageTree()->GetRoot();
    pRoot->AddEntry("MediaBox", PDF::CreateRectArray(BSE::CRect(0, 0, 100, 100)));
    pRoot->AddEntry("Resources", PDF::CObjectPtr(new PDF::CDictionaryObject()));
    PDF::CObjectPtr pOther = second->GetPageTree()->CreatePageObject();
    pOther->AddEntry("Parent", pRoot);
    ASSERT_TRUE(second->AppendPage(PDF::CPage(pOther)));
    SOpened again(second.Finish());
    PDF::CPage other = again->GetPage(1);
    EXPECT_TRUE(other.GetObjectPtr()["MediaBox"].IsNull());
    EXPECT_TRUE(other.GetObjectPtr()["Resources"].IsNull());
    BSE::CRect box;
    other.GetMediaBox(box);
    EXPECT_DOUBLE_EQ(box.x2, 100);
}

TEST(PageTree, TabsFollowTheLevelA) {
    struct SCase {
        PDF::TPDFCompliance m_nCode;
        bool m_bTabs;
    } cases[] = {{PDF::kCompliancePDFA2a, true}, {PDF::kCompliancePDFA3a, true}, {PDF::kCompliancePDFA1a, false},
                 {PDF::kCompliancePDFA2b, false}, {0, false}};
    for (const SCase& c : cases) {
        SCreated doc(c.m_nCode);
        PDF::CObjectPtr p = doc->GetPageTree()->CreatePageObject();
        EXPECT_TRUE(PDF::IsName(p["Type"], "Page"));
        EXPECT_EQ(PDF::IsName(p["Tabs"], "S"), c.m_bTabs) << std::hex << c.m_nCode;
        p->Unlock();
    }
}

TEST(PageTree, AppendWithoutPagesRootMakesOne) {
    SCreated doc;
    doc->GetCatalog()->DeleteEntry("Pages");
    EXPECT_EQ(doc->GetPageCount(), 0);
    ASSERT_TRUE(doc.AppendPages(3));
    EXPECT_EQ(doc->GetPageCount(), 3);
    SOpened reopened(doc.Finish());
    ASSERT_TRUE(reopened.m_bOpened);
    EXPECT_EQ(reopened->GetPageCount(), 3);
}

TEST(PageTree, RootWithoutCountIsCountedAndRepaired) {
    // 1 catalog, 2 root without Count: kids 3 (node with two pages), 4 (empty node), 5 page.
    SOpened doc(MakePdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] >>",
                         "<< /Type /Pages /Parent 2 0 R /Kids [6 0 R 7 0 R] >>",
                         "<< /Type /Pages /Parent 2 0 R /Kids [] >>", "<< /Type /Page /Parent 2 0 R >>",
                         "<< /Type /Page /Parent 3 0 R >>", "<< /Type /Page /Parent 3 0 R >>"}));
    ASSERT_TRUE(doc.m_bOpened);
    EXPECT_EQ(doc->GetPageCount(), 3);
    PDF::CObjectPtr pRoot = doc->GetPageTree()->GetRoot();
    EXPECT_EQ(CountOf(pRoot), 3);
    EXPECT_EQ(KidsOf(pRoot), 2) << "the empty subtree is dropped";
    EXPECT_EQ(CountOf(pRoot["Kids"][0]), 2);
    const int expected[] = {6, 7, 5};
    for (int i = 1; i <= 3; ++i)
        EXPECT_EQ(doc->GetPageTree()->GetPage(i)->GetObjNumber(), expected[i - 1]);
}

// Kids that name one kid instead of an array of kids become the array of that kid, whether the
// count is read or made.
TEST(PageTree, KidsNamingOneKidBecomeItsArray) {
    const std::vector<std::string> trees[] = {
        {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids 3 0 R /Count 1 >>",
         "<< /Type /Page /Parent 2 0 R >>"},
        {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids 3 0 R >>", "<< /Type /Page /Parent 2 0 R >>"},
        {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
         "<< /Type /Pages /Parent 2 0 R /Kids 4 0 R /Count 1 >>", "<< /Type /Page /Parent 3 0 R >>"},
    };
    for (const std::vector<std::string>& tree : trees) {
        SOpened doc(MakePdf(tree));
        ASSERT_TRUE(doc.m_bOpened);
        EXPECT_EQ(doc->GetPageCount(), 1) << tree[1];
        PDF::CObjectPtr pPage = doc->GetPageTree()->GetPage(1);
        ASSERT_FALSE(pPage.IsNull()) << tree[1];
        EXPECT_EQ(pPage->GetObjNumber(), static_cast<int>(tree.size())) << tree[1];
        EXPECT_EQ(KidsOf(doc->GetPageTree()->GetRoot()), 1) << tree[1];
    }
}

TEST(PageTree, CountingWalksANodeSharedByTwoParentsTwice) {
    // Node 3 (one page) is a kid of the root and of node 4; the root has no Count. Viewers read
    // its page at both places: pages 5, 5 and 6.
    SOpened doc(MakePdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R 4 0 R] >>",
                         "<< /Type /Pages /Parent 2 0 R /Kids [5 0 R] >>",
                         "<< /Type /Pages /Parent 2 0 R /Kids [3 0 R 6 0 R] >>", "<< /Type /Page /Parent 3 0 R >>",
                         "<< /Type /Page /Parent 4 0 R >>"}));
    ASSERT_TRUE(doc.m_bOpened);
    EXPECT_EQ(doc->GetPageCount(), 3);
    PDF::CObjectPtr pSecond = doc->GetPageTree()->GetRoot()["Kids"][1];
    EXPECT_EQ(KidsOf(pSecond), 2) << "kept under the second parent";
    EXPECT_EQ(doc->GetPageTree()->GetPage(2)->GetObjNumber(), 5);
    EXPECT_EQ(doc->GetPageTree()->GetPage(3)->GetObjNumber(), 6);
    EXPECT_EQ(doc.m_recorder.Count(kInvalidKids), 0) << "counting reports nothing";
}

TEST(PageTree, WrongRootCountIsRecounted) {
    for (const char* szCount : {"/Count -1", "/Count 100000000", "/Count 2.5", "/Count /Three"}) {
        SOpened doc(FlatTree(3, szCount));
        ASSERT_TRUE(doc.m_bOpened);
        EXPECT_EQ(doc->GetPageCount(), 3) << szCount;
        EXPECT_FALSE(doc->GetPage(3).IsNull());
    }
}

TEST(PageTree, ParentEntriesAreRepairedAndSharedNodesWalkedAgain) {
    // Node 3 is a kid of the root and of node 4; its Parent names the catalog.
    const std::string pdf =
        MakePdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 4 >>",
                 "<< /Type /Pages /Parent 1 0 R /Kids [5 0 R] /Count 1 >>",
                 "<< /Type /Pages /Parent 2 0 R /Kids [3 0 R 6 0 R] /Count 2 >>", "<< /Type /Page /Parent 3 0 R >>",
                 "<< /Type /Page /Parent 4 0 R >>"});
    SOpened doc(pdf);
    ASSERT_TRUE(doc.m_bOpened);
    EXPECT_EQ(doc->GetPageTree()->GetPage(1)->GetObjNumber(), 5);
    PDF::CObjectPtr pNode = doc->GetPageTree()->GetRoot()["Kids"][0];
    EXPECT_EQ(pNode["Parent"]->GetObjNumber(), 2) << "the Parent entry names the actual parent";
    EXPECT_EQ(doc.m_recorder.Count(kInvalidKids), 0);
    // Node 3 reached again under node 4 gives its page there too, as viewers read it.
    PDF::CObjectPtr pPage = doc->GetPageTree()->GetPage(2);
    ASSERT_FALSE(pPage.IsNull());
    EXPECT_EQ(pPage->GetObjNumber(), 5);
    EXPECT_EQ(doc->GetPageTree()->GetPage(3)->GetObjNumber(), 6);
    EXPECT_EQ(doc.m_recorder.Count(kInvalidKids), 0);
}

// A tree whose levels repeat their only kid twice: a naive walk visits 2^levels pages.
std::string DoublingTree(int nLevels) {
    std::vector<std::string> bodies = {"<< /Type /Catalog /Pages 2 0 R >>"};
    for (int i = 0; i < nLevels; ++i) {
        const int nSelf = 2 + i;
        const std::string parent = i == 0 ? "" : "/Parent " + std::to_string(nSelf - 1) + " 0 R ";
        bodies.push_back("<< /Type /Pages " + parent + "/Kids [" + std::to_string(nSelf + 1) + " 0 R " +
                         std::to_string(nSelf + 1) + " 0 R] >>");
    }
    bodies.push_back("<< /Type /Page /Parent " + std::to_string(1 + nLevels) + " 0 R >>");
    return MakePdf(bodies);
}

TEST(PageTree, HostileTreesEndQuickly) {
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"kids cycle", MakePdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] >>",
                                "<< /Type /Pages /Parent 2 0 R /Kids [4 0 R 2 0 R] >>",
                                "<< /Type /Pages /Parent 3 0 R /Kids [3 0 R 5 0 R] >>",
                                "<< /Type /Page /Parent 4 0 R >>"})},
        {"self kid", MakePdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [2 0 R 3 0 R] /Count 5 >>",
                              "<< /Type /Page /Parent 2 0 R >>"})},
        {"doubling", DoublingTree(60)},
        {"deep", [] {
             std::vector<std::string> bodies = {"<< /Type /Catalog /Pages 2 0 R >>"};
             for (int i = 0; i < 3000; ++i)
                 bodies.push_back("<< /Type /Pages /Kids [" + std::to_string(3 + i) + " 0 R] >>");
             bodies.push_back("<< /Type /Page >>");
             return MakePdf(bodies);
         }()},
    };
    for (const auto& c : cases) {
        const auto start = std::chrono::steady_clock::now();
        SOpened doc(c.second);
        ASSERT_TRUE(doc.m_bOpened) << c.first;
        const int n = doc->GetPageCount();
        // A node listed twice is walked twice, within a bound of a few kids per object.
        EXPECT_LE(n, std::string(c.first) == "doubling" ? 4 * 64 + 1024 : 2) << c.first;
        for (int i = 0; i <= n + 1; ++i) {
            PDF::CPage page = doc->GetPage(i);
            if (!page.IsNull()) {
                EXPECT_GT(doc->GetPageTree()->GetIndexOf(page.GetObjectPtr()), 0) << c.first;
            }
            page.Unload();
        }
        doc->GetPageTree()->BuildIndex();
        // Writing out the tree goes through the repaired (changed) nodes once each.
        doc->GetCatalog()->SetDirty(true);
        doc->PrepareSave();
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_LT(seconds, 5.0) << c.first;
    }
}

TEST(PageTree, OnePageListedManyTimesIsCountedOnce) {
    // The root lists page 3 ten thousand times and has no Count: the count, larger than the
    // file's object count, is made once, not again for every page asked for.
    std::string kids;
    for (int i = 0; i < 10000; ++i)
        kids += "3 0 R ";
    SOpened doc(MakePdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [" + kids + "] >>",
                         "<< /Type /Page /Parent 2 0 R >>"}));
    ASSERT_TRUE(doc.m_bOpened);
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(doc->GetPageCount(), 10000);
    for (int i = 1; i <= 10000; ++i) {
        PDF::CPage page = doc->GetPage(i);
        ASSERT_EQ(page.GetObject()->GetObjNumber(), 3);
        page.Unload();
    }
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 3.0);
}

TEST(PageTree, PagesOfAFlatTreeAskedInTurnReadTheTreeOnce) {
    // The root's Count is trusted, so no walk has recorded the pages yet: the first page not
    // known is found by a walk of the whole tree, which records every page, not by a walk up to
    // it (which made asking for each page in turn quadratic in the pages of a node).
    constexpr int kPages = 10000;
    SOpened doc(FlatTree(kPages, "/Count " + std::to_string(kPages)));
    ASSERT_TRUE(doc.m_bOpened);
    ASSERT_EQ(doc->GetPageCount(), kPages);
    const auto start = std::chrono::steady_clock::now();
    for (int i = 1; i <= kPages; ++i) {
        PDF::CPage page = doc->GetPage(i);
        ASSERT_FALSE(page.IsNull()) << i;
        ASSERT_EQ(page.GetObject()->GetObjNumber(), 2 + i);
        page.Unload();
    }
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 3.0);
    // A page beyond a Count that is too large is still looked for, and not found.
    SOpened wrong(FlatTree(3, "/Count 4"));
    ASSERT_TRUE(wrong.m_bOpened);
    for (int i = 1; i <= 3; ++i)
        EXPECT_EQ(wrong->GetPageTree()->GetPage(i)->GetObjNumber(), 2 + i) << i;
}

TEST(PageTree, HostileCountsInLookupsStayBounded) {
    // The root claims 3 pages (a believable count) but an inner node claims a huge one.
    SOpened doc(MakePdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 3 >>",
                         "<< /Type /Pages /Parent 2 0 R /Kids [5 0 R] /Count 2147483647 >>",
                         "<< /Type /Page /Parent 2 0 R >>", "<< /Type /Page /Parent 3 0 R >>"}));
    ASSERT_TRUE(doc.m_bOpened);
    EXPECT_EQ(doc->GetPageTree()->GetPage(1)->GetObjNumber(), 5);
    EXPECT_TRUE(doc->GetPageTree()->GetPage(3).IsNull());
}

TEST(PageTree, PagesAndNodesAreNeverTakenForColourSpaces) {
    SOpened doc(FlatTree(2));
    ASSERT_TRUE(doc.m_bOpened);
    for (int i = 1; i <= 2; ++i)
        doc->GetPage(i);
    PDF::CObjectPtr pPage = doc->GetPageTree()->GetPage(1);
    PDF::CObjectPtr pRoot = doc->GetPageTree()->GetRoot();
    EXPECT_EQ(pPage->GetUserData(), nullptr);
    EXPECT_EQ(pRoot->GetUserData(), nullptr);
    EXPECT_EQ(PDF::CreateColorSpace(doc.m_pDocument.get(), pPage.Get()), nullptr);
    EXPECT_EQ(PDF::CreateColorSpace(doc.m_pDocument.get(), pRoot.Get()), nullptr);
    // Walking again after that still finds the pages.
    EXPECT_EQ(doc->GetPageTree()->GetIndexOf(pPage), 1);
    EXPECT_EQ(doc->GetPageCount(), 2);
}

TEST(PageTree, FetchingRegistersOnePageObject) {
    SOpened doc(FlatTree(3));
    PDF::CPage a = doc->GetPage(2);
    PDF::CPage b = doc->GetPage(2);
    PDF::CPage_new* p = doc->FindPage(a.GetObjectPtr());
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->GetPageNumber(), 2);
    EXPECT_EQ(doc->FindSemanticObject(a.GetObject()->GetObjNumber()), p);
    EXPECT_TRUE(doc->GetPage(0).IsNull());
    EXPECT_TRUE(doc->GetPage(4).IsNull());
    a.Unload();
    EXPECT_EQ(doc->FindSemanticObject(b.GetObject()->GetObjNumber()), nullptr) << "Unload drops the page object";
    // A changed page is kept.
    PDF::CPage c = doc->GetPage(3);
    c.GetObject()->AddEntry("Rotate", PDF::CObjectPtr(new PDF::CIntegerObject(90)));
    c.Unload();
    EXPECT_NE(doc->FindSemanticObject(c.GetObject()->GetObjNumber()), nullptr);
    EXPECT_EQ(c.GetRotate(), 90);
}

TEST(PageTree, InheritedEntriesEndOnParentCycles) {
    SOpened doc(MakePdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 /Parent 3 0 R >>",
                         "<< /Type /Page /Parent 2 0 R >>"}));
    PDF::CPage page = doc->GetPage(1);
    EXPECT_TRUE(page.GetInheritedEntry("Rotate").IsNull());
    BSE::CRect box;
    page.GetCropBox(box);
    EXPECT_DOUBLE_EQ(box.x2, 612);
    EXPECT_DOUBLE_EQ(box.y2, 792);
}

} // namespace

namespace {

TEST(PageTree, KnownPagesAreAnsweredByNumberWithoutLoadingThem) {
    // Objects: catalog 1, root 2 with the Count 3, pages 3 .. 5.
    SOpened doc(FlatTree(3, "/Count 3"));
    ASSERT_TRUE(doc.m_bOpened);
    PDF::CBTree* pTree = doc->GetPageTree();
    ASSERT_NE(pTree, nullptr);
    PDF::CXRefTable& table = doc->GetFile()->GetMainTable();
    auto unloaded = [&table](int n) {
        PDF::CObjectPtr p = table.GetObject(n, 0);
        p->Unload();
        return p;
    };
    ASSERT_EQ(doc->GetPageCount(), 3);
    // The Count is trusted: no page's number is known yet, so nothing is answered.
    EXPECT_FALSE(pTree->IsKnownPage(unloaded(4)));
    for (int i = 1; i <= 3; ++i)
        ASSERT_FALSE(pTree->GetPage(i).IsNull());
    const struct {
        int m_nObject;
        bool m_bPage;
    } cases[] = {{3, true}, {4, true}, {5, true}, {1, false}, {2, false}, {6, false}, {99, false}};
    for (const auto& c : cases) {
        PDF::CObjectPtr p = table.GetObject(c.m_nObject, 0);
        if (p.IsNull()) {
            EXPECT_FALSE(c.m_bPage) << c.m_nObject;
            continue;
        }
        p->Unload();
        EXPECT_EQ(pTree->IsKnownPage(p.Get()), c.m_bPage) << c.m_nObject;
        EXPECT_TRUE(PDF::IsUnloadedIndirect(p.Get())) << c.m_nObject << " was loaded";
    }
    EXPECT_FALSE(pTree->IsKnownPage(nullptr));
    EXPECT_FALSE(pTree->IsKnownPage(PDF::CObjectPtr(new PDF::CDictionaryObject()).Get())) << "a direct dictionary";
}

} // namespace

namespace {

// A tree read from a file is indexed once, when first asked: later questions, pages or not,
// are answered from the index without walking the tree again (a walk per question made a
// document of a link per page quadratic). The tree is changed in memory after the first
// question: a walk would now find the catalog as a fourth page; the index does not.
TEST(PageTree, ObjectsThatAreNoPagesAreAnsweredFromTheIndex) {
    SOpened doc(FlatTree(3, "/Count 3"));
    ASSERT_TRUE(doc.m_bOpened);
    PDF::CBTree* pTree = doc->GetPageTree();
    ASSERT_NE(pTree, nullptr);
    PDF::CXRefTable& table = doc->GetFile()->GetMainTable();
    PDF::CObjectPtr pCatalog = table.GetObject(1, 0);
    EXPECT_EQ(pTree->GetIndexOf(pCatalog), 0);
    PDF::CObjectPtr pRoot = pTree->GetRoot();
    pRoot->Lock();
    PDF::CObjectPtr pKids = pRoot["Kids"];
    ASSERT_FALSE(pKids.IsNull());
    pKids->Add(pCatalog);
    const struct {
        int m_nObject;
        int m_nIndex;
    } cases[] = {{3, 1}, {4, 2}, {5, 3}, {1, 0}, {2, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(pTree->GetIndexOf(table.GetObject(c.m_nObject, 0)), c.m_nIndex) << c.m_nObject;
    pRoot->Unlock();
}

} // namespace

namespace {

// Counts the repairs of the page tree's Kids told to the file's listeners.
class CKidsRepairs : public PDF::CFileEventListener {
public:
    void OnStructureRepaired(PDF::CFileImpl*, uint32_t nCode) override { m_nRepairs += nCode == kInvalidKids; }
    int m_nRepairs = 0;
};

// Pages of an object stream whose data are damaged: those whose places are cut off (the data
// end before them, or in the header that places them) cannot be read. Viewers keep the tree's
// count and show an empty page there; so does the tree, with an empty page of the node that
// lists it (its box inherited), reported once. A place that reads as a value followed by more
// (the bytes that a fault in the data made) holds no page either: read as the reference to the
// root that its bytes begin with, the root's pages came twice. (Before, the lost pages counted
// no page: the pages after them moved up and the count found the last ones missing, or with a
// count to make, the document lost them; a converter wrote 1 of 3 pages, or none.)
TEST(PageTree, PagesOfACutObjectStreamAreEmptyPagesOfTheirNode) {
    const std::string page = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 50] /Resources << >> >>";
    const std::string nested = "<< /Type /Page /Parent 7 0 R /Resources << >> >>";
    const std::string boxed = "<< /Type /Pages /Kids [4 0 R 5 0 R 6 0 R] /Count 3 /MediaBox [0 0 300 200] >>";
    const struct {
        const char* m_szName;
        std::string m_root; // object 2; object 3 is the object stream
        std::vector<std::pair<int, std::string>> m_members;
        int m_nKept;
        bool m_bXRefStream;
        std::vector<int> m_pages; // the pages' object numbers, negative for an empty page
        double m_dEmptyWidth;     // the box of the empty pages
    } cases[] = {
        {"page in the cut data, cross-reference stream", boxed, {{4, page}, {5, page}, {6, page}}, 1, true,
         {4, -5, -6}, 300},
        {"page in the cut data, classic table", boxed, {{4, page}, {5, page}, {6, page}}, 1, false, {4, -5, -6}, 300},
        {"root without Count", "<< /Type /Pages /Kids [4 0 R 5 0 R 6 0 R] /MediaBox [0 0 300 200] >>",
         {{4, page}, {5, page}, {6, page}}, 2, true, {4, 5, -6}, 300},
        {"header cut", "<< /Type /Pages /Kids [4 0 R 5 0 R 6 0 R] /Count 3 >>",
         {{4, page}, {5, page}, {6, page}}, -2, true, {-4, -5, -6}, 612},
        {"a place that holds a reference to the root and more", boxed,
         {{4, page}, {5, "02 0 R /Type /Page >>"}, {6, page}}, 3, true, {4, -5, 6}, 300},
        {"a place that holds a number and more", boxed, {{4, page}, {5, "1 574 587 600"}, {6, page}}, 3, false,
         {4, -5, 6}, 300},
        {"page of a nested node", "<< /Type /Pages /Kids [4 0 R 7 0 R] /Count 3 >>",
         {{4, page}, {7, "<< /Type /Pages /Parent 2 0 R /Kids [8 0 R 9 0 R] /Count 2 /MediaBox [0 0 400 100] >>"},
          {8, nested}, {9, nested}},
         3, true, {4, 8, -9}, 400},
        // An intermediate node that is lost is one empty page, as viewers that find no node there
        // show it; the root's count is made again.
        {"intermediate node in the cut data", "<< /Type /Pages /Kids [4 0 R 7 0 R] /Count 3 /MediaBox [0 0 300 200] >>",
         {{4, page}, {7, "<< /Type /Pages /Parent 2 0 R /Kids [8 0 R 9 0 R] /Count 2 >>"}, {8, nested}, {9, nested}},
         1, true, {4, -7}, 300},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.m_szName);
        SOpened doc(readertest::CutObjectStreamPdf({"<< /Type /Catalog /Pages 2 0 R >>", c.m_root}, c.m_members,
                                                   c.m_nKept, c.m_bXRefStream));
        ASSERT_TRUE(doc.m_bOpened);
        CKidsRepairs repairs;
        doc->GetFile()->AddListener(&repairs);
        doc->GetPageTree()->Mend();
        const int nPages = static_cast<int>(c.m_pages.size());
        EXPECT_EQ(doc->GetPageCount(), nPages);
        for (int i = 1; i <= nPages && doc->GetPageCount() == nPages; ++i) {
            const int nExpected = c.m_pages[static_cast<size_t>(i) - 1];
            PDF::CPage page = doc->GetPage(i);
            if (page.IsNull()) {
                ADD_FAILURE() << "no page " << i;
                continue;
            }
            EXPECT_EQ(page.GetObject()->GetObjNumber(), std::abs(nExpected)) << i;
            EXPECT_EQ(doc->GetPageTree()->GetIndexOf(page.GetObjectPtr()), i);
            if (nExpected > 0)
                continue;
            EXPECT_TRUE(PDF::IsName(page.GetObjectPtr()["Type"], "Page")) << i;
            EXPECT_TRUE(page.GetContentsEntry().IsNull()) << i;
            BSE::CRect box;
            page.GetMediaBox(box);
            EXPECT_DOUBLE_EQ(box.x2, c.m_dEmptyWidth) << i;
        }
        // (A root without Count is counted, and so mended, while the file opens.)
        if (c.m_root.find("/Count") != std::string::npos)
            EXPECT_EQ(repairs.m_nRepairs, 1);
        doc->GetFile()->RemoveListener(&repairs);
    }
}

} // namespace
