// The three page copies by their walk: the page tree's structure kept with pages outside the
// range pruned, the pages by index with everything their ancestors pass on, and the pages of a
// tree walk; a further copy into the same target shares what was written and makes a page
// copied again a new page; a tree that differs from the page list is copied by index.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "linearizer/pdinputdoc.h"
#include "copy_test_util.h"

namespace {

using pdtest::CDiagnostics;

// The pages of a file are told apart by their media box: page i is [0 0 i i].
std::string PageBody(int parent, int i, const std::string& extra = "") {
    return "<< /Type /Page /Parent " + std::to_string(parent) + " 0 R /MediaBox [0 0 " + std::to_string(i) + " " +
           std::to_string(i) + "] " + extra + " >>";
}

// Catalog 1, root 2 with six pages 3 to 8 under it.
std::vector<std::string> FlatSix() {
    std::vector<std::string> bodies = {"<< /Type /Catalog /Pages 2 0 R >>",
                                       "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R 6 0 R 7 0 R 8 0 R] /Count 6 "
                                       "/Rotate 90 >>"};
    for (int i = 1; i <= 6; ++i)
        bodies.push_back(PageBody(2, i));
    return bodies;
}

// Catalog 1, root 2 over nodes 3 (pages 5 to 7) and 4 (pages 8 to 10, with the node's own
// media box and resources, which its pages do not have), font 11.
std::vector<std::string> TwoLevels() {
    std::vector<std::string> bodies = {
        "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 6 >>",
        "<< /Type /Pages /Parent 2 0 R /Kids [5 0 R 6 0 R 7 0 R] /Count 3 >>",
        "<< /Type /Pages /Parent 2 0 R /Kids [8 0 R 9 0 R 10 0 R] /Count 3 /MediaBox [0 0 50 60] "
        "/Resources << /Font << /F1 11 0 R >> >> >>"};
    for (int i = 1; i <= 3; ++i)
        bodies.push_back(PageBody(3, i));
    for (int i = 4; i <= 6; ++i)
        bodies.push_back("<< /Type /Page /Parent 4 0 R /Note (page " + std::to_string(i) + ") >>");
    bodies.push_back("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    return bodies;
}

struct SCopy : pdtest::SCopyFiles {
    using SCopyFiles::SCopyFiles;
    // The media-box height of each output page (its own or inherited).
    std::vector<int> Heights() {
        std::vector<int> h;
        for (int i = 0; i < m_back.PageCount(); ++i) {
            float box[4] = {};
            PDPage* p = m_back.FindPage(i);
            if (PDPage* owner = p != nullptr ? p->FindMediaBoxOwner() : nullptr)
                owner->GetMediaBox(box);
            h.push_back(static_cast<int>(box[3]));
        }
        return h;
    }
    PDAttr* Dict(std::int64_t number) { return Back(number); }
};

std::int64_t Integer(const PDValue* v) {
    return v != nullptr && v->Type() == PDValue::eInteger ? v->Number() : -1;
}

int Length(const PDValue* array) {
    int n = 0;
    for (const PDValue* e = array != nullptr ? array->First() : nullptr; e != nullptr; e = e->Next())
        ++n;
    return n;
}

TEST(CopyWalks, TreeCopyPrunesPagesOutsideTheRange) {
    SCopy c(FlatSix());
    ASSERT_TRUE(c.m_in.CopyPageTree(&c.m_out, 3, 4));
    EXPECT_TRUE(c.m_in.WasWritten(5));
    EXPECT_FALSE(c.m_in.WasWritten(3));
    ASSERT_TRUE(c.Reopen());
    EXPECT_EQ(c.Heights(), (std::vector<int>{3, 4}));
    // The input's root is one kid of the output's tree with the two pages and its /Rotate.
    PDAttr* root = c.Dict(c.m_back.PagesRoot());
    ASSERT_NE(root, nullptr);
    ASSERT_EQ(Length(root->Get("/Kids")), 1);
    PDAttr* node = c.Dict(root->Get("/Kids")->First()->Number());
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(Integer(node->Get("/Count")), 2);
    EXPECT_EQ(Length(node->Get("/Kids")), 2);
    EXPECT_EQ(Integer(node->Get("/Rotate")), 90);
    EXPECT_EQ(c.m_back.FindPage(1)->GetRotate(), 90);
}

TEST(CopyWalks, TreeCopyKeepsNodesThatKeepPages) {
    SCopy c(TwoLevels());
    ASSERT_TRUE(c.m_in.CopyPageTree(&c.m_out, 3, 4));
    ASSERT_TRUE(c.Reopen());
    EXPECT_EQ(c.Heights(), (std::vector<int>{3, 60}));
    PDAttr* root = c.Dict(c.m_back.PagesRoot());
    ASSERT_NE(root, nullptr);
    PDAttr* top = c.Dict(root->Get("/Kids")->First()->Number());
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(Integer(top->Get("/Count")), 2);
    ASSERT_EQ(Length(top->Get("/Kids")), 2);
    for (const PDValue* k = top->Get("/Kids")->First(); k != nullptr; k = k->Next()) {
        PDAttr* node = c.Dict(k->Number());
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(Integer(node->Get("/Count")), 1);
    }
    // The second page still takes its resources from its node.
    EXPECT_NE(c.m_back.FindPage(1)->FindResources(), nullptr);
    EXPECT_EQ(c.m_back.FindPage(1)->Dict()->Get("/Resources"), nullptr);
}

TEST(CopyWalks, TreeCopyOfAWholeSubtreeBeforeTheRangeLeavesItOut) {
    SCopy c(TwoLevels());
    ASSERT_TRUE(c.m_in.CopyPageTree(&c.m_out, 4, -1));
    ASSERT_TRUE(c.Reopen());
    EXPECT_EQ(c.Heights(), (std::vector<int>{60, 60, 60}));
    PDAttr* top = c.Dict(c.Dict(c.m_back.PagesRoot())->Get("/Kids")->First()->Number());
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(Length(top->Get("/Kids")), 1);
    EXPECT_EQ(Integer(top->Get("/Count")), 3);
}

TEST(CopyWalks, CopyAllPagesTakesEveryPageWithTheTree) {
    SCopy c(TwoLevels());
    ASSERT_TRUE(c.m_in.CopyAllPages(&c.m_out));
    ASSERT_TRUE(c.Reopen());
    EXPECT_EQ(c.Heights(), (std::vector<int>{1, 2, 3, 60, 60, 60}));
    PDAttr* top = c.Dict(c.Dict(c.m_back.PagesRoot())->Get("/Kids")->First()->Number());
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(Length(top->Get("/Kids")), 2);
    EXPECT_EQ(Integer(top->Get("/Count")), 6);
}

TEST(CopyWalks, ARootOfOneNodeLeavesTheNodeOnTop) {
    // The root has only /Type, /Kids and /Count over node 3 with pages 4 and 5.
    SCopy c({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 2 >>",
             "<< /Type /Pages /Parent 2 0 R /Kids [4 0 R 5 0 R] /Count 2 /Rotate 180 >>", PageBody(3, 1),
             PageBody(3, 2)});
    ASSERT_TRUE(c.m_in.CopyPageTree(&c.m_out, 1, -1));
    EXPECT_TRUE(c.m_in.WasWritten(3));
    EXPECT_FALSE(c.m_in.WasWritten(2));
    ASSERT_TRUE(c.Reopen());
    EXPECT_EQ(c.Heights(), (std::vector<int>{1, 2}));
    PDAttr* top = c.Dict(c.Dict(c.m_back.PagesRoot())->Get("/Kids")->First()->Number());
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(Integer(top->Get("/Rotate")), 180);
    EXPECT_EQ(Length(top->Get("/Kids")), 2);
}

TEST(CopyWalks, RangesOutsideThePagesAreRefused) {
    struct SCase {
        const char* m_what;
        int m_first, m_last;
    } cases[] = {{"first above the count", 7, -1}, {"reversed", 3, 2}};
    const std::function<bool(PDFInput&, PDFile&, int, int)> walks[] = {
        [](PDFInput& in, PDFile& out, int f, int l) { return in.CopyPageTree(&out, f, l); },
        [](PDFInput& in, PDFile& out, int f, int l) { return in.CopyPagesByIndex(&out, f, l); },
        [](PDFInput& in, PDFile& out, int f, int l) { return in.CopyPagesByTree(&out, f, l); }};
    for (const SCase& k : cases) {
        for (const auto& walk : walks) {
            SCopy c(FlatSix());
            EXPECT_FALSE(walk(c.m_in, c.m_out, k.m_first, k.m_last)) << k.m_what;
            EXPECT_EQ(c.m_in.Error(), kPDErrPageTree) << k.m_what;
            ASSERT_TRUE(c.Reopen()) << k.m_what;
            EXPECT_EQ(c.m_back.PageCount(), 0) << k.m_what;
        }
    }
}

TEST(CopyWalks, FlatCopiesCarryEverythingTheAncestorsPassOn) {
    for (bool byTree : {false, true}) {
        SCopy c(TwoLevels());
        ASSERT_TRUE(byTree ? c.m_in.CopyPagesByTree(&c.m_out, 5, 5) : c.m_in.CopyPagesByIndex(&c.m_out, 5, 5));
        ASSERT_TRUE(c.Reopen());
        ASSERT_EQ(c.m_back.PageCount(), 1);
        PDAttr* page = c.m_back.FindPage(0)->Dict();
        ASSERT_NE(page->Get("/MediaBox"), nullptr) << byTree;
        ASSERT_NE(page->Get("/Resources"), nullptr) << byTree;
        EXPECT_EQ(page->Get("/Count"), nullptr);
        EXPECT_EQ(page->Get("/Kids"), nullptr);
    }
}

TEST(CopyWalks, ACopyIntoTheSameTargetSharesObjectsAndMakesNewPages) {
    SCopy c(TwoLevels());
    ASSERT_TRUE(c.m_in.CopyPagesByIndex(&c.m_out, 4, 4));
    ASSERT_TRUE(c.m_in.CopyPagesByIndex(&c.m_out, 4, 4));
    EXPECT_TRUE(c.m_in.WasWritten(8));
    ASSERT_TRUE(c.Reopen());
    ASSERT_EQ(c.m_back.PageCount(), 2);
    PDPage* a = c.m_back.FindPage(0);
    const std::int64_t first = a->m_number;
    const PDValue* fontA = a->FindResources()->Dict()->Get("/Font")->Dict()->Get("/F1");
    const std::int64_t fontNumber = fontA->Number();
    PDPage* b = c.m_back.FindPage(1);
    EXPECT_NE(b->m_number, first);
    EXPECT_EQ(b->FindResources()->Dict()->Get("/Font")->Dict()->Get("/F1")->Number(), fontNumber);
}

TEST(CopyWalks, TreeWalkCopiesFromTheFirstPageOn) {
    SCopy c(TwoLevels());
    ASSERT_TRUE(c.m_in.CopyPagesByTree(&c.m_out, 2, -1));
    ASSERT_TRUE(c.Reopen());
    EXPECT_EQ(c.Heights(), (std::vector<int>{2, 3, 60, 60, 60}));
}

// A node whose kid is neither a page nor a node: the page list ends before it, and the walks
// copy the pages of the list.
TEST(CopyWalks, ATreeThatDiffersFromThePageListIsCopiedByIndex) {
    std::vector<std::string> bodies = {"<< /Type /Catalog /Pages 2 0 R >>",
                                       "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 >>", PageBody(2, 1),
                                       PageBody(2, 2), "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"};
    for (int walk = 0; walk < 2; ++walk) {
        SCopy c(bodies);
        CDiagnostics diag;
        const int pages = c.m_in.PageCount();
        ASSERT_GE(pages, 1);
        ASSERT_TRUE(walk == 0 ? c.m_in.CopyPageTree(&c.m_out, 1, -1) : c.m_in.CopyPagesByTree(&c.m_out, 1, -1));
        EXPECT_NE(diag.Text().find("page tree and page list differ: pages copied by index\n"), std::string::npos);
        ASSERT_TRUE(c.Reopen());
        EXPECT_EQ(c.m_back.PageCount(), pages);
    }
}

} // namespace
