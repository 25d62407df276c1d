// The outline checks: counts, links, parents and cycles through Next and First, and outlines of
// any depth end at once.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "interactive_util.h"

namespace {

using checkutil::Check;
using checkutil::SResult;
using interactivetest::CountOf;
using interactivetest::SInteractiveDoc;

// Builds outline trees as lists of object strings and checks at PDF/A-2b how often a code is
// reported and what its text says. Most faulty trees are one common tree with a single object
// replaced, so that a finding can be tied to that change. Position k of a list becomes object 6 +
// k, which is why the entries must keep their order.
constexpr PDF::TPDFCompliance kLevel = PDF::kCompliancePDFA2b;

// The outline root is object 6; items follow from 7.
SInteractiveDoc WithOutline(const std::vector<std::string>& objects) {
    SInteractiveDoc d;
    d.m_catalog = " /Outlines 6 0 R";
    d.m_extra = objects;
    return d;
}

// Root 6 with three items 7, 8, 9; the second open with two children 10, 11.
std::vector<std::string> ThreeItems(const std::string& rootCount, const std::string& secondCount = "2") {
    // rootCount is the whole entry with its leading space, or empty to leave it out; secondCount
    // is the number alone. The root count that fits is 5, three items and two open children, or 3
    // when the second item is closed.
    return {"<< /Type /Outlines /First 7 0 R /Last 9 0 R" + rootCount + " >>",
            "<< /Title (a) /Parent 6 0 R /Next 8 0 R >>",
            "<< /Title (b) /Parent 6 0 R /Prev 7 0 R /Next 9 0 R /First 10 0 R /Last 11 0 R /Count " + secondCount + " >>",
            "<< /Title (c) /Parent 6 0 R /Prev 8 0 R >>",
            "<< /Title (b1) /Parent 8 0 R /Next 11 0 R >>",
            "<< /Title (b2) /Parent 8 0 R /Prev 10 0 R >>"};
}


TEST(Outlines, CountsLinksAndCycles) {
    struct SCase {
        const char* m_szName;
        std::vector<std::string> m_objects;
        uint32_t m_nCode;
        int m_nCount;
        const char* m_szText; // a part of the finding's text, or null
    };
    std::vector<std::string> nextCycle = ThreeItems(" /Count 5");
    // Position 3 is object 9, the last item; its Next leads back to object 7, so the walk 7, 8, 9
    // would start over.
    nextCycle[3] = "<< /Title (c) /Parent 6 0 R /Prev 8 0 R /Next 7 0 R >>";
    std::vector<std::string> firstCycle = ThreeItems(" /Count 5");
    // Object 11 names its own parent, object 8, as its child, so going down through First returns
    // to 8.
    firstCycle[5] = "<< /Title (b2) /Parent 8 0 R /Prev 10 0 R /First 8 0 R /Last 8 0 R /Count 1 >>";
    std::vector<std::string> badPrev = ThreeItems(" /Count 5");
    badPrev[1] = "<< /Title (a) /Parent 6 0 R /Next 8 0 R /Prev 9 0 R >>";
    std::vector<std::string> badParent = ThreeItems(" /Count 5");
    badParent[4] = "<< /Title (b1) /Parent 6 0 R /Next 11 0 R >>";
    std::vector<std::string> destAndAction = ThreeItems(" /Count 5");
    destAndAction[1] = "<< /Title (a) /Parent 6 0 R /Next 8 0 R /Dest [3 0 R /Fit] /A << /S /Launch /F (x) >> >>";
    // A count of 0 means that the code must not appear. A root count of -5 passes, so its sign is
    // not held against it under 0x80410607. A missing root count draws two codes, one of them for
    // the value, which is taken as 0.
    const SCase cases[] = {
        {"count 5", ThreeItems(" /Count 5"), 0x80410607, 0, nullptr},
        {"count 4", ThreeItems(" /Count 4"), 0x80410607, 1, "is 4 but must be 5"},
        {"count -5", ThreeItems(" /Count -5"), 0x80410607, 0, nullptr},
        {"closed item", ThreeItems(" /Count 3", "-2"), 0x80410607, 0, nullptr},
        {"root without count", ThreeItems(""), 0x80410604, 1, nullptr},
        {"root without count, value", ThreeItems(""), 0x80410607, 1, "is 0 but must be 5"},
        {"Next back to the first item", nextCycle, 0x80410609, 1, "<cyclic reference>"},
        {"First back to an ancestor", firstCycle, 0x80410609, 1, "<cyclic reference>"},
        {"first item with Prev", badPrev, 0x80410607, 1, "but must be 0 0 R"},
        {"wrong parent", badParent, 0x80410607, 1, "Parent"},
        {"Dest and A", destAndAction, 0x0041860C, 1, nullptr},
        {"Dest and A, both checked", destAndAction, 0x00418609, 1, nullptr},
    };
    for (const SCase& c : cases) {
        const SResult r = Check(WithOutline(c.m_objects).Build(), kLevel);
        // Stops when nothing was validated, since the cases that expect no finding would pass on
        // such a run.
        ASSERT_TRUE(r.m_bValidated) << c.m_szName;
        EXPECT_EQ(CountOf(r, c.m_nCode), c.m_nCount) << c.m_szName << "\n" << r.Codes();
        if (c.m_szText != nullptr) {
            const checkutil::SFinding* f = r.Find(c.m_nCode);
            ASSERT_NE(f, nullptr) << c.m_szName;
            EXPECT_NE(f->m_text.find(c.m_szText), std::string::npos) << c.m_szName << ": " << f->m_text;
        }
    }
}

TEST(Outlines, DeepAndLongOutlinesEndQuickly) {
    // A chain of 2000 nested items: each the only child of the one before.
    const int n = 2000;
    std::vector<std::string> deep{"<< /Type /Outlines /First 7 0 R /Last 7 0 R /Count " + std::to_string(n) + " >>"};
    for (int i = 0; i < n; ++i) {
        const std::string parent = std::to_string(6 + i) + " 0 R";
        const std::string child = std::to_string(8 + i) + " 0 R";
        // Item i is object 7 + i, its parent 6 + i and its child 8 + i. The count is the number of
        // items below it, 1999 for i = 0; the last item has neither child nor count.
        deep.push_back("<< /Title (x) /Parent " + parent +
                       (i + 1 < n ? " /First " + child + " /Last " + child + " /Count " + std::to_string(n - i - 1) : std::string()) +
                       " >>");
    }
    const SResult r = Check(WithOutline(deep).Build(), kLevel);
    ASSERT_TRUE(r.m_bValidated);
    EXPECT_LT(r.m_dSeconds, 10.0);
    // 20000 siblings with a Next cycle at the end.
    const int m = 20000;
    std::vector<std::string> wide{"<< /Type /Outlines /First 7 0 R /Last " + std::to_string(6 + m) + " 0 R /Count " +
                                  std::to_string(m) + " >>"};
    // The last item, object 20006, points Next back to object 7; the others point to their
    // successor.
    for (int i = 0; i < m; ++i)
        wide.push_back("<< /Title (x) /Parent 6 0 R" +
                       (i > 0 ? " /Prev " + std::to_string(6 + i) + " 0 R" : std::string()) + " /Next " +
                       std::to_string(i + 1 < m ? 8 + i : 7) + " 0 R >>");
    const SResult w = Check(WithOutline(wide).Build(), kLevel);
    ASSERT_TRUE(w.m_bValidated);
    // The cycle is reported once, and the root count still agrees with the 20000 siblings although
    // the chain never ends.
    EXPECT_EQ(CountOf(w, 0x80410609), 1) << w.Codes();
    EXPECT_EQ(CountOf(w, 0x80410607), 0) << w.Codes();
    EXPECT_LT(w.m_dSeconds, 20.0);
}

} // namespace
