// The copy and release visitors: a long /Next chain is copied without nesting, a /Parent left
// unfollowed never dangles, and releasing ends on cycles and keeps what /Dest and /Parent
// reach.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "linearizer/pdcopyobj.h"
#include "linearizer/pdinputdoc.h"
#include "copy_test_util.h"

namespace {

using SFiles = pdtest::SCopyFiles;

TEST(CopyObj, ALongNextChainIsCopiedWhole) {
    // Page 3 refers to the outline root 4, whose items 5 onwards form one /Next chain.
    const int n = 30000;
    std::vector<std::string> bodies = {"<< /Type /Catalog /Pages 2 0 R /Outlines 4 0 R >>",
                                       "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                       "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] /Outline 4 0 R >>",
                                       "<< /Type /Outlines /First 5 0 R /Last " + std::to_string(4 + n) +
                                           " 0 R /Count " + std::to_string(n) + " >>"};
    for (int i = 0; i < n; ++i) {
        const int self = 5 + i;
        std::string item = "<< /Title (i) /Parent 4 0 R";
        if (i > 0)
            item += " /Prev " + std::to_string(self - 1) + " 0 R";
        if (i + 1 < n)
            item += " /Next " + std::to_string(self + 1) + " 0 R";
        bodies.push_back(item + " >>");
    }
    SFiles f(bodies);
    ASSERT_TRUE(f.m_in.CopyPagesByIndex(&f.m_out, 1, 1));
    const std::int64_t root = f.Written(4);
    ASSERT_TRUE(f.Reopen());
    PDAttr* outline = f.Back(root);
    ASSERT_NE(outline, nullptr);
    int items = 0;
    const PDValue* next = outline->Get("/First");
    while (next != nullptr && next->Type() == PDValue::eReference && items <= n) {
        PDAttr* item = f.Back(next->Number());
        if (item == nullptr)
            break;
        ++items;
        next = item->Get("/Next");
    }
    EXPECT_EQ(items, n);
}

TEST(CopyObj, UnfollowedParentsNeverDangle) {
    // Page 3 reaches 5, whose parent 6 is copied through it; 7 is copied by hand, its parent 8
    // only when /Parent is followed.
    const std::vector<std::string> bodies = {
        "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] /Uses 5 0 R >>", "<< /Unused true >>",
        "<< /Parent 6 0 R /X 1 >>", "<< /Y 2 >>", "<< /Parent 8 0 R /Parent2 6 0 R >>", "<< /Z 3 >>"};
    for (bool follow : {false, true}) {
        SFiles f(bodies);
        ASSERT_TRUE(f.m_in.CopyPagesByIndex(&f.m_out, 1, 1));
        PDCopyObjNoParent copy(&f.m_in, &f.m_out, 0, follow);
        ASSERT_TRUE(copy.CopyFrom(f.m_in.GetPage(7)));
        const std::int64_t seven = f.Written(7);
        ASSERT_TRUE(f.Reopen());
        PDAttr* d = f.Back(seven);
        ASSERT_NE(d, nullptr);
        const PDValue* parent = d->Get("/Parent");
        ASSERT_NE(parent, nullptr);
        if (follow) {
            ASSERT_EQ(parent->Type(), PDValue::eReference);
            PDAttr* p = f.Back(parent->Number());
            ASSERT_NE(p, nullptr);
            EXPECT_NE(p->Get("/Z"), nullptr);
        } else {
            EXPECT_EQ(parent->Type(), PDValue::eToken);
            EXPECT_EQ(std::string(parent->Text().Data()), "null");
        }
        // Other references are followed either way.
        const PDValue* other = d->Get("/Parent2");
        ASSERT_NE(other, nullptr);
        ASSERT_EQ(other->Type(), PDValue::eReference);
        EXPECT_NE(f.Back(other->Number()), nullptr);
    }
}

TEST(CopyObj, ReleaseEndsOnCyclesAndKeepsWhatDestAndParentReach) {
    // 3 and 4 refer to each other (/Next, /Prev); 5 is reached only through /Dest and /Parent.
    const std::vector<std::string> bodies = {
        "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [6 0 R] /Count 1 >>",
        "<< /Next 4 0 R /Dest 5 0 R >>", "<< /Prev 3 0 R /Parent 5 0 R /Page 6 0 R >>", "<< /Kept true >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] >>"};
    SFiles f(bodies);
    for (int i = 3; i <= 6; ++i)
        ASSERT_NE(f.m_in.GetObject(i), nullptr);
    PDObj* slot = f.m_in.GetObject(3);
    f.m_in.ReleaseObj(slot, true);
    EXPECT_EQ(slot, nullptr);
    EXPECT_EQ(f.m_in.CachedObject(3), nullptr);
    EXPECT_EQ(f.m_in.CachedObject(4), nullptr);
    EXPECT_NE(f.m_in.CachedObject(5), nullptr);
    EXPECT_NE(f.m_in.CachedObject(6), nullptr); // pages stay
    f.m_out.Close();
}

} // namespace
