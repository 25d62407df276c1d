// Trees whose nodes are shared (a kid listed twice, or by two parents) are walked once per node
// (form fields, outline items, name and number trees, Next actions, page trees):
// thirty levels of sharing, which reach the last level 2^30 times, end at once, and what is
// wrong with the sharing is told.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "interactive_util.h"

namespace {

using checkutil::Check;
using checkutil::SResult;
using interactivetest::CountOf;
using interactivetest::SInteractiveDoc;

constexpr PDF::TPDFCompliance kLevel = PDF::kCompliancePDFA2b;
constexpr int kLevels = 30;

std::string Ref(int n) {
    return std::to_string(n) + " 0 R";
}

// Fields 6.. : each lists its one kid twice; the last is a text field.
SInteractiveDoc FieldsListingAKidTwice() {
    SInteractiveDoc d;
    d.m_catalog = " /AcroForm << /Fields [6 0 R] >>";
    for (int i = 0; i < kLevels; ++i) {
        const std::string parent = i == 0 ? std::string() : " /Parent " + Ref(5 + i);
        d.m_extra.push_back(i + 1 < kLevels ? "<< /T (f" + std::to_string(i) + ")" + parent + " /Kids [" + Ref(7 + i) + " " +
                                                  Ref(7 + i) + "] >>"
                                            : "<< /T (leaf) /FT /Tx" + parent + " >>");
    }
    return d;
}

// Two fields per level (6 + 2i and 7 + 2i), both with the two fields of the next level as kids,
// whose Parent is the first.
SInteractiveDoc FieldsSharedByTwoParents() {
    SInteractiveDoc d;
    d.m_catalog = " /AcroForm << /Fields [6 0 R 7 0 R] >>";
    for (int i = 0; i < kLevels; ++i) {
        const std::string parent = i == 0 ? std::string() : " /Parent " + Ref(4 + 2 * i);
        const std::string kids = i + 1 < kLevels ? " /Kids [" + Ref(8 + 2 * i) + " " + Ref(9 + 2 * i) + "]" : " /FT /Tx";
        d.m_extra.push_back("<< /T (a)" + parent + kids + " >>");
        d.m_extra.push_back("<< /T (b)" + parent + kids + " >>");
    }
    return d;
}

// Root 6; two items per level (7 + 2i and 8 + 2i) whose children are both the two items of the
// next level, with the first as their Parent.
SInteractiveDoc OutlineItemsSharingChildren() {
    SInteractiveDoc d;
    d.m_catalog = " /Outlines 6 0 R";
    d.m_extra.push_back("<< /Type /Outlines /First 7 0 R /Last 8 0 R /Count 2 >>");
    for (int i = 0; i < kLevels; ++i) {
        const int a = 7 + 2 * i;
        const std::string parent = " /Parent " + Ref(i == 0 ? 6 : a - 2);
        const std::string kids =
            i + 1 < kLevels ? " /First " + Ref(a + 2) + " /Last " + Ref(a + 3) + " /Count -2" : std::string();
        d.m_extra.push_back("<< /Title (a)" + parent + " /Next " + Ref(a + 1) + kids + " >>");
        d.m_extra.push_back("<< /Title (b)" + parent + " /Prev " + Ref(a) + kids + " >>");
    }
    return d;
}

// A name tree (the embedded files) or number tree (the structure's ParentTree) from node 6 whose
// every node lists its one kid twice; the last node holds one entry.
SInteractiveDoc TreeListingAKidTwice(bool bNumbers) {
    SInteractiveDoc d;
    d.m_catalog = bNumbers ? " /StructTreeRoot << /Type /StructTreeRoot /ParentTree 6 0 R >>"
                           : " /Names << /EmbeddedFiles 6 0 R >>";
    for (int i = 0; i < kLevels; ++i) {
        const std::string limits = i == 0 ? std::string() : bNumbers ? " /Limits [0 0]" : " /Limits [(a) (a)]";
        d.m_extra.push_back(i + 1 < kLevels ? "<< /Kids [" + Ref(7 + i) + " " + Ref(7 + i) + "]" + limits + " >>"
                            : bNumbers      ? "<< /Nums [0 []]" + limits + " >>"
                                            : "<< /Names [(a) << /Type /Filespec /F (a) >>]" + limits + " >>");
    }
    return d;
}

// Actions 6.. : each lists its one successor twice in its Next array.
SInteractiveDoc ActionsListingTheNextTwice() {
    SInteractiveDoc d;
    d.m_catalog = " /OpenAction 6 0 R";
    for (int i = 0; i < kLevels; ++i)
        d.m_extra.push_back("<< /S /GoTo /D [3 0 R /Fit]" +
                            (i + 1 < kLevels ? " /Next [" + Ref(7 + i) + " " + Ref(7 + i) + "]" : std::string()) + " >>");
    return d;
}

TEST(SharedTrees, ThirtyLevelsOfSharingEndAtOnce) {
    struct SCase {
        const char* m_szName;
        SInteractiveDoc m_doc;
        uint32_t m_nCode; // a finding that must be told, or 0
        int m_nCount;     // how often at least
    };
    const SCase cases[] = {
        {"fields listing a kid twice", FieldsListingAKidTwice(), 0, 0},
        {"fields shared by two parents", FieldsSharedByTwoParents(), 0x80410607, kLevels - 1},
        {"outline items sharing children", OutlineItemsSharingChildren(), 0x80410607, kLevels - 1},
        {"name tree listing a kid twice", TreeListingAKidTwice(false), 0, 0},
        {"number tree listing a kid twice", TreeListingAKidTwice(true), 0, 0},
        {"actions listing the next twice", ActionsListingTheNextTwice(), 0, 0},
    };
    for (const SCase& c : cases)
        for (const bool bPreAnalysis : {false, true}) {
            const SResult r = Check(c.m_doc.Build(), kLevel, bPreAnalysis);
            ASSERT_TRUE(r.m_bValidated) << c.m_szName;
            EXPECT_LT(r.m_dSeconds, 1.0) << c.m_szName << (bPreAnalysis ? " (pre-analysis)" : "");
            // A shared node is no cycle.
            EXPECT_EQ(CountOf(r, 0x80410609), 0) << c.m_szName << "\n" << r.Codes();
            if (c.m_nCode != 0)
                EXPECT_GE(CountOf(r, c.m_nCode), c.m_nCount) << c.m_szName << "\n" << r.Codes();
        }
}

// A page tree whose nodes list their one kid twice, thirty levels deep, down to one page: the
// page is reached again and again, which is told, and the walk ends at once.
TEST(SharedTrees, PageTreeReachingAPageTwice) {
    std::vector<std::string> objects{"<< /Type /Catalog /Pages 2 0 R /Metadata 4 0 R >>",
                                     "<< /Type /Pages /Kids [6 0 R 6 0 R] /Count 2 >>",
                                     "<< /Type /Page /Parent " + Ref(5 + kLevels) + " /MediaBox [0 0 200 200] /Contents 5 0 R >>",
                                     pdftest::MetadataStream(pdftest::XmpPacket("2", "B")), checkutil::Stream("", "")};
    for (int i = 0; i < kLevels; ++i)
        objects.push_back("<< /Type /Pages /Parent " + Ref(i == 0 ? 2 : 5 + i) + " /Kids [" +
                          (i + 1 < kLevels ? Ref(7 + i) + " " + Ref(7 + i) : std::string("3 0 R 3 0 R")) + "] /Count 2 >>");
    const SResult r = Check(pdftest::BuildPdf(objects), kLevel);
    ASSERT_TRUE(r.m_bValidated);
    EXPECT_LT(r.m_dSeconds, 1.0);
    EXPECT_FALSE(r.m_bConforming);
    EXPECT_GE(CountOf(r, 0x80410403), kLevels) << r.Codes();
}

} // namespace
