// Named destinations: the hash map, the output's name tree (one root, leaves with /Limits),
// lookups in an input's old-style dictionary and name tree, and their copy with the pages.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "linearizer/pdinputdoc.h"
#include "linearizer/pdnames.h"
#include "linearizer/pdoutputdoc.h"
#include "pd_test_util.h"

namespace {

using pdtest::MakePdf;

// The table doubles when a key brings the count to half the size plus two: 32 / 2 + 2 = 18, then
// 64 / 2 + 2 = 34. Add returns the address of the key's value slot, and the map's own address
// serves as a value that is not null.
TEST(NameMap, GrowsAtTheEighteenthAndTheThirtyFourthKey) {
    PDBasicMap map;
    EXPECT_EQ(map.Size(), 32);
    for (int i = 1; i <= 34; ++i) {
        *map.Add(("k" + std::to_string(i)).c_str()) = &map;
        const int expected = i < 18 ? 32 : i < 34 ? 64 : 128;
        EXPECT_EQ(map.Size(), expected) << i;
    }
    // Looking up all keys after both growths shows that each one was placed anew for the larger
    // table.
    for (int i = 1; i <= 34; ++i)
        EXPECT_EQ(map.Find(("k" + std::to_string(i)).c_str()), &map) << i;
    EXPECT_EQ(map.Count(), 34);
}

TEST(NameMap, CollidingKeysAreBothFoundAndRemovalKeepsTheRunFindable) {
    PDBasicMap map;
    // "a" and "c" hash apart; find two keys with the same first slot.
    std::vector<std::string> same;
    // While the map is empty, Index gives the slot where a key's search starts. These slots must
    // be gathered before the first Add, because afterwards Index steps past slots taken by other
    // keys.
    const int slot = map.Index("x0");
    for (int i = 1; same.size() < 2 && i < 10000; ++i)
        if (map.Index(("x" + std::to_string(i)).c_str()) == slot)
            same.push_back("x" + std::to_string(i));
    // Stops the test before same[0] and same[1] are read if the bounded search found too few keys.
    ASSERT_EQ(same.size(), 2u);
    // Only the three addresses matter, as distinct values to tell the keys apart. The integers are
    // never read.
    int values[3];
    *map.Add("x0") = &values[0];
    *map.Add(same[0].c_str()) = &values[1];
    *map.Add(same[1].c_str()) = &values[2];
    // The second key sits one slot further on. The modulo covers a start in the last slot: from 31
    // in a table of 32 the run goes on at 0.
    EXPECT_EQ(map.Index(same[0].c_str()), (slot + 1) % map.Size());
    EXPECT_EQ(map.Find("x0"), &values[0]);
    EXPECT_EQ(map.Find(same[1].c_str()), &values[2]);
    // This removes the head of the run. A plain hole there would end the search for the other two
    // keys, which start at the same slot, so removal has to keep them reachable.
    map.Remove("x0");
    EXPECT_EQ(map.Find("x0"), nullptr);
    EXPECT_EQ(map.Find(same[0].c_str()), &values[1]);
    EXPECT_EQ(map.Find(same[1].c_str()), &values[2]);
}

TEST(NameTree, LeafLayoutTable) {
    // Each row holds the number of names, the records per leaf and the number of leaves. The leaf
    // count is rounded down and the last leaf takes the rest: 620 names at 25 give 24 leaves, 23
    // of them with 25 records and one with 620 - 575 = 45.
    struct SCase {
        int m_n, m_size, m_leaves;
    } cases[] = {{1, 1, 1}, {40, 40, 1}, {41, 20, 2}, {600, 20, 30}, {620, 25, 24}, {1000, 35, 28}};
    for (const SCase& c : cases) {
        int size = 0, leaves = 0;
        PDFOutput::LeafLayout(c.m_n, size, leaves);
        EXPECT_EQ(size, c.m_size) << c.m_n;
        EXPECT_EQ(leaves, c.m_leaves) << c.m_n;
    }
}

// Copies the bytes, so the result stays usable after the output object is gone.
std::string Data(const PDFile& f) {
    return std::string(reinterpret_cast<const char*>(f.OutputData()), static_cast<size_t>(f.OutputLength()));
}

// An output of three pages with the named destinations d0000.. (page i % 3).
std::string Written(int n, std::vector<std::string>* extra = nullptr) {
    PDFOutput out;
    // Checks in this helper are EXPECT, since ASSERT needs a function that returns void.
    EXPECT_GT(out.OpenOutputBuffer(), 0);
    for (int p = 0; p < 3; ++p) {
        const std::int64_t number = out.NewObjectNumber();
        // The page must name its parent, so the number is reserved and the page added first, and
        // the dictionary is built with the parent number AddPage returns.
        const std::int64_t parent = out.AddPage(number);
        PDValue* v = PDValue::NewDictionary();
        v->Dict()->SaveAttrVal(v->Dict()->AddKey("/Type"), new PDValue("/Page"));
        v->Dict()->SaveAttrVal(4, PDValue::NewReference(parent));
        v->Dict()->SaveAttrVal(12, new PDValue("[0 0 10 10]"));
        PDObj page(PDObj::eOther, v, nullptr);
        page.m_number = number;
        EXPECT_TRUE(page.Write(&out, 0));
    }
    // Descending order forces the output to sort: for n = 41 the first name added is d0040 and the
    // last d0000.
    for (int i = n - 1; i >= 0; --i) { // unsorted on purpose
        char name[16];
        std::snprintf(name, sizeof name, "d%04d", i);
        EXPECT_TRUE(out.AddNamedDest(name, i % 3, "Fit"));
    }
    // Results are not checked here, because callers pass names that may be refused or dropped.
    if (extra != nullptr)
        for (const std::string& e : *extra)
            out.AddNamedDest(e.c_str(), 0, "Fit");
    EXPECT_TRUE(out.Close());
    return Data(out);
}

TEST(NameTree, FortyFortyOneAndAThousandDestinations) {
    struct SCase {
        int m_n;
        std::vector<int> m_leaves; // records per leaf; empty: one root with /Names
    } cases[] = {{40, {}}, {41, {20, 21}}, {1000, std::vector<int>(27, 35)}};
    // 27 leaves of 35 hold 945 names, and the last one takes the other 55.
    cases[2].m_leaves.push_back(55);
    for (const SCase& c : cases) {
        const std::string data = Written(c.m_n);
        PDFInput in;
        ASSERT_TRUE(in.OpenBuffer(data.data(), static_cast<std::int64_t>(data.size())));
        const std::int64_t root = in.GetDestsTree();
        ASSERT_GT(root, 0) << c.m_n;
        PDPage* node = in.GetPage(root);
        ASSERT_NE(node, nullptr);
        const PDValue* kids = node->Dict()->Get("/Kids");
        // Up to 40 names fit in the root itself, which then has /Names and no /Kids.
        if (c.m_leaves.empty()) {
            EXPECT_EQ(kids, nullptr);
            int entries = 0;
            for (const PDValue* e = node->Dict()->Get("/Names")->First(); e != nullptr; e = e->Next())
                ++entries;
            // /Names alternates name and destination, so 40 names make 80 entries.
            EXPECT_EQ(entries, 2 * c.m_n);
        } else {
            ASSERT_NE(kids, nullptr) << c.m_n;
            std::vector<int> sizes;
            for (const PDValue* k = kids->First(); k != nullptr; k = k->Next()) {
                PDPage* leaf = in.GetPage(k->Number());
                ASSERT_NE(leaf, nullptr);
                EXPECT_NE(leaf->Dict()->Get("/Limits"), nullptr);
                int entries = 0;
                for (const PDValue* e = leaf->Dict()->Get("/Names")->First(); e != nullptr; e = e->Next())
                    ++entries;
                sizes.push_back(entries / 2);
            }
            EXPECT_EQ(sizes, c.m_leaves) << c.m_n;
        }
        // First, middle and last name. With 41 names the middle one is d0020, the first record of
        // the second leaf, so a wrong choice at the leaf border would show. Its page is 20 % 3 =
        // 2.
        for (int i : {0, c.m_n / 2, c.m_n - 1}) {
            char name[16];
            std::snprintf(name, sizeof name, "d%04d", i);
            EXPECT_EQ(in.GetNamedDestPage(name), i % 3) << name;
        }
        // A miss is -1, since 0 is the first page.
        EXPECT_EQ(in.GetNamedDestPage("nothing"), -1);
    }
}

TEST(NameTree, RepeatedAndEmptyNamesAreWrittenOnce) {
    std::vector<std::string> extra = {"", "d0001"};
    const std::string data = Written(3, &extra);
    PDFInput in;
    ASSERT_TRUE(in.OpenBuffer(data.data(), static_cast<std::int64_t>(data.size())));
    PDPage* root = in.GetPage(in.GetDestsTree());
    ASSERT_NE(root, nullptr);
    int entries = 0;
    for (const PDValue* e = root->Dict()->Get("/Names")->First(); e != nullptr; e = e->Next())
        ++entries;
    // Three names with their destinations make six entries. The empty name and the second d0001
    // add nothing.
    EXPECT_EQ(entries, 6);
}

TEST(NameTree, AddersTable) {
    PDFOutput out;
    ASSERT_GT(out.OpenOutputBuffer(), 0);
    EXPECT_TRUE(out.AddNamedDest("a", 0, "/Fit"));
    // The first destination of a name stays. A repeat returns false and changes nothing, as the
    // /FitH check at the end confirms.
    EXPECT_FALSE(out.AddNamedDest("a", 1, "/FitH"));
    EXPECT_TRUE(out.AddNamedDestXYZ("b", 0, 0, 700, 0));
    EXPECT_TRUE(out.AddNamedDestXYZ("c", 0, 10, 700, 1.5f));
    // The test frees v itself after one accepted and one refused call, so ownership stays with the
    // caller in both cases.
    PDValue* v = PDValue::NewArray();
    EXPECT_TRUE(out.AddNamedDestValue("d", v));
    EXPECT_FALSE(out.AddNamedDestValue("a", v));
    PDValue::Free(v);
    // Refused names are not counted: a, b, c and d remain.
    EXPECT_EQ(out.NamedDestCount(), 4);
    // The name tree is written by Close, so the data is taken after it.
    out.Close();
    const std::string data = Data(out);
    // This comes from "b": with left and zoom 0 all three operands are written as null, the 700
    // included. "c" keeps its numbers.
    EXPECT_NE(data.find("/XYZ null null null"), std::string::npos);
    EXPECT_NE(data.find("/XYZ 10 700 1.5"), std::string::npos);
    EXPECT_NE(data.find("/Fit"), std::string::npos) << data;
    // The search for /Fit would also match /FitH, so this separate check is needed to show that
    // the refused destination is absent.
    EXPECT_EQ(data.find("/FitH"), std::string::npos);
}

TEST(NameTree, LookupsInAnInput) {
    // A direct /Dests tree in /Names with one leaf whose /Limits exclude "zz"; an old-style
    // /Dests dictionary in the second document.
    const std::string a = MakePdf(
        {"<< /Type /Catalog /Pages 2 0 R /Names << /Dests << /Kids [4 0 R] >> >> >>",
         "<< /Type /Pages /Kids [3 0 R] /Count 1 >>", "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 1 1] >>",
         "<< /Limits [(a) (m)] /Names [(a) [3 0 R /Fit] (m) 5 0 R (zz) [3 0 R /Fit]] >>",
         "<< /D [3 0 R /FitH 5] >>"});
    PDFInput in;
    ASSERT_TRUE(in.OpenBuffer(a.data(), static_cast<std::int64_t>(a.size())));
    // Must be read before the first lookup, which adds an object. The new object takes the next
    // free number, equal to the old count.
    const int before = in.GetIdCount();
    EXPECT_EQ(in.GetNamedDestPage("a"), 0);
    EXPECT_EQ(in.GetDestsTree(), before); // the direct tree became an added object
    // "m" points through a reference to a dictionary, and the page is found in the array under its
    // /D.
    EXPECT_EQ(in.GetNamedDestPage("m"), 0);
    EXPECT_EQ(in.GetNamedDestPage("zz"), -1); // beyond the leaf's limits
    // The caller owns what FindNamedDest returns, so it is released with PDValue::Free.
    std::unique_ptr<PDValue, void (*)(PDValue*)> m(in.FindNamedDest("m"), PDValue::Free);
    ASSERT_NE(m, nullptr);
    // The reference is followed but the dictionary is returned whole, not reduced to its /D array.
    EXPECT_EQ(m->Type(), PDValue::eDictionary);

    const std::string b = MakePdf(
        {"<< /Type /Catalog /Pages 2 0 R /Dests 4 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
         "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 1 1] >>", "<< /One#20Two [3 0 R /Fit] >>"});
    PDFInput old;
    ASSERT_TRUE(old.OpenBuffer(b.data(), static_cast<std::int64_t>(b.size())));
    // #20 in a PDF name stands for a space, so the lookup has to compare the decoded key.
    EXPECT_EQ(old.GetNamedDestPage("One Two"), 0);
    // A key that merely begins with the name is no match.
    EXPECT_EQ(old.GetNamedDestPage("One"), -1);
}

TEST(NameTree, CopyKeepsTheDestinationsOfCopiedPagesAndEndsLoops) {
    // Pages 3..5; the tree's kid 7 lists itself as a kid.
    const std::string a = MakePdf(
        {"<< /Type /Catalog /Pages 2 0 R /Names << /Dests 6 0 R >> >>",
         "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 /MediaBox [0 0 1 1] >>",
         "<< /Type /Page /Parent 2 0 R >>", "<< /Type /Page /Parent 2 0 R >>",
         "<< /Type /Page /Parent 2 0 R >>", "<< /Kids [7 0 R] >>",
         "<< /Kids [7 0 R 6 0 R] /Names [(first) [3 0 R /Fit] (second) [4 0 R /Fit] (third) [5 0 R /Fit] "
         "(empty) [] (remote) [0 /Fit]] >>"});
    PDFInput in;
    ASSERT_TRUE(in.OpenBuffer(a.data(), static_cast<std::int64_t>(a.size())));
    PDFOutput out;
    ASSERT_GT(out.OpenOutputBuffer(), 0);
    // Pages are given from 1, first and last included. They must be copied before the
    // destinations, because CopyNamedDests keeps the names whose pages are already in the output.
    ASSERT_TRUE(in.CopyPages(&out, 2, 3));
    in.CopyNamedDests(&out);
    // Of five names two stay: the page of "first" was not copied, "empty" has no page, and
    // "remote" has the number 0 in place of a page reference. Kid 7 also leads back to the root 6,
    // so the walk must stop at nodes it has seen.
    EXPECT_EQ(out.NamedDestCount(), 2);
    ASSERT_TRUE(out.Close());
    const std::string data = Data(out);
    PDFInput back;
    ASSERT_TRUE(back.OpenBuffer(data.data(), static_cast<std::int64_t>(data.size())));
    // Page numbers are those of the output: the second input page is now 0 and the third 1.
    EXPECT_EQ(back.GetNamedDestPage("second"), 0);
    EXPECT_EQ(back.GetNamedDestPage("third"), 1);
    EXPECT_EQ(back.GetNamedDestPage("first"), -1);
    // A plain return, not a skip, because the checks above have already run.
    if (std::system("pdfinfo -v > /dev/null 2>&1") != 0)
        return;
    char name[] = "/tmp/pd-dests-XXXXXX";
    const int fd = mkstemp(name);
    ASSERT_GE(fd, 0);
    // Only the unique name is needed. The file is written through a stream, which closes before
    // pdfinfo starts.
    close(fd);
    std::ofstream(name, std::ios::binary) << data;
    FILE* p = popen((std::string("pdfinfo -dests ") + name + " 2>/dev/null").c_str(), "r");
    std::string text;
    char buffer[512];
    while (p != nullptr && fgets(buffer, sizeof buffer, p) != nullptr)
        text += buffer;
    if (p != nullptr)
        pclose(p);
    // Removed before the last checks, so a failing one leaves no file behind.
    unlink(name);
    EXPECT_NE(text.find("   1 [ XYZ null null null      ] \"second\""), std::string::npos) << text;
    EXPECT_NE(text.find("   2 [ XYZ null null null      ] \"third\""), std::string::npos) << text;
}

} // namespace
