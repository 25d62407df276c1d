// The searches of the catalog hook on objects of small files: optional-content lists (nested
// and self-containing), the visibility of a group in a configuration, and the root and flat
// name of form fields over broken, looping and very long Parent chains.
#include <string>
#include <vector>

#include "../../base/trace_capture.h"
#include "../../pdf/document/document_test_util.h"
#include "converter/hooks/catalog.h"
#include "pdf/objects/array.h"
#include "pdf/objects/dictionary.h"
#include "pdf/objects/pdffile.h"
#include "pdf/objects/values.h"

namespace cataloghook {

using PDF::CObjectPtr;

// A catalog (object 1) and a page tree (object 2) in front of the bodies given (objects 3 on).
std::string FileWith(const std::vector<std::string>& bodies) {
    std::vector<std::string> all = {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [] /Count 0 >>"};
    all.insert(all.end(), bodies.begin(), bodies.end());
    return doctest::MakePdf(all);
}

CObjectPtr Object(doctest::SOpened& file, int n) {
    return file->GetFile()->GetObject(n, 0);
}

std::string Utf8(const std::u16string& s) {
    return std::string(s.begin(), s.end());
}

TEST(ConverterCatalogSearches, OptionalContentListsNestedAndLooping) {
    // 3: an Order with a nested array and a reference to itself; 4 and 5 groups; 6 an array
    // holding 7, which holds 6 again.
    doctest::SOpened file(FileWith({"[4 0 R [(label) [5 0 R]] 3 0 R]", "<< /Type /OCG /Name (a) >>",
                                    "<< /Type /OCG /Name (b) >>", "[7 0 R]", "[6 0 R]"}));
    ASSERT_TRUE(file.m_bOpened);
    CObjectPtr pOrder = Object(file, 3), pLoop = Object(file, 6);
    EXPECT_TRUE(PDF::ContainsObject(pOrder.Get(), Object(file, 4).Get()));
    EXPECT_TRUE(PDF::ContainsObject(pOrder.Get(), Object(file, 5).Get()));
    EXPECT_FALSE(PDF::ContainsObject(pLoop.Get(), Object(file, 4).Get()));
    EXPECT_FALSE(PDF::ContainsObject(nullptr, Object(file, 4).Get()));

    BSE::CPaletteVector flags;
    flags.resize(8);
    EXPECT_FALSE(PDF::ReferencesUsedOcg(pOrder.Get(), flags));
    flags.Set(5, 0x80000);
    EXPECT_TRUE(PDF::ReferencesUsedOcg(pOrder.Get(), flags));
    EXPECT_FALSE(PDF::ReferencesUsedOcg(pLoop.Get(), flags));
    EXPECT_FALSE(PDF::ReferencesUsedOcg(nullptr, flags));
    // Numbers outside the flags table count as unused.
    BSE::CPaletteVector shortFlags;
    shortFlags.resize(5);
    EXPECT_FALSE(PDF::ReferencesUsedOcg(pOrder.Get(), shortFlags));
}

TEST(ConverterCatalogSearches, VisibilityByBaseState) {
    doctest::SOpened file(FileWith({"<< /Type /OCG /Name (g) >>"}));
    ASSERT_TRUE(file.m_bOpened);
    CObjectPtr pGroup = Object(file, 3);
    struct SCase {
        const char* base; // null: no BaseState
        bool on;
        const char* before; // the list that holds the group before, or null
        const char* on_list;
        const char* off_list; // where the group is afterwards ("" for nowhere)
    } cases[] = {
        {nullptr, true, "OFF", "", ""},     {nullptr, false, nullptr, "", "OFF"}, {"ON", false, nullptr, "", "OFF"},
        {"OFF", true, nullptr, "ON", ""},   {"OFF", false, "ON", "", ""},        {"Unchanged", true, nullptr, "ON", ""},
        {"Unchanged", false, nullptr, "", "OFF"}, {"ON", false, "OFF", "", "OFF"},
    };
    for (const SCase& c : cases) {
        CObjectPtr pConfig(new PDF::CDictionaryObject());
        if (c.base != nullptr)
            pConfig->AddEntry("BaseState", CObjectPtr(new PDF::CNameObject(c.base)));
        if (c.before != nullptr) {
            CObjectPtr pList(new PDF::CArrayObject());
            pList->Add(pGroup);
            pConfig->AddEntry(c.before, pList);
        }
        PDF::SetOCGVisibility(pConfig.Get(), pGroup.Get(), c.on);
        auto count = [&](const char* szKey) {
            CObjectPtr pList = (*pConfig)[szKey];
            return pList.IsNull() ? -1 : pList->GetSize();
        };
        const std::string where = std::string(c.base ? c.base : "-") + (c.on ? " on" : " off");
        // The group is listed exactly once where it belongs and nowhere else.
        EXPECT_EQ(count("ON") == 1, std::string(c.on_list) == "ON") << where;
        EXPECT_EQ(count("OFF") == 1, std::string(c.off_list) == "OFF") << where;
        EXPECT_LE(count("ON"), 1) << where;
        EXPECT_LE(count("OFF"), 1) << where;
    }
}

TEST(ConverterCatalogFields, RootsAndFlatNames) {
    // 3 root (a) with kid 4 (b) with kid 5 (c); 6 (x) claims parent 3, which does not list it;
    // 7 and 8 are each other's parent and kid; 9 has no parent.
    doctest::SOpened file(FileWith({"<< /T (a) /Kids [4 0 R] >>", "<< /T (b) /Parent 3 0 R /Kids [5 0 R] >>",
                                    "<< /T (c) /Parent 4 0 R >>", "<< /T (x) /Parent 3 0 R >>",
                                    "<< /T (l) /Parent 8 0 R /Kids [8 0 R] >>", "<< /T (m) /Parent 7 0 R /Kids [7 0 R] >>",
                                    "<< /T (single) >>"}));
    ASSERT_TRUE(file.m_bOpened);
    struct SCase {
        int field;
        int root; // 0: broken
        const char* flat;
    } cases[] = {{5, 3, "a_b_c"}, {4, 3, "a_b"}, {6, 0, "a_x"}, {7, 0, "m_l"}, {9, 9, "single"}};
    for (const SCase& c : cases) {
        CObjectPtr pField = Object(file, c.field);
        CObjectPtr pRoot = PDF::FindFieldRoot(pField.Get());
        EXPECT_EQ(pRoot.IsNull() ? 0 : pRoot->GetObjNumber(), c.root) << c.field;
        std::u16string name;
        PDF::GetFlatFieldName(pField.Get(), name);
        EXPECT_EQ(Utf8(name), c.flat) << c.field;
    }
}

// Long partial names give a flat name of at most the limit that ends with the field's own name.
TEST(ConverterCatalogFields, FlatNameLengthBounded) {
    const std::string a(10000, 'a'), b(10000, 'b'), c(10000, 'c');
    doctest::SOpened file(FileWith({"<< /T (" + a + ") /Kids [4 0 R] >>", "<< /T (" + b + ") /Parent 3 0 R /Kids [5 0 R] >>",
                                    "<< /T (" + c + ") /Parent 4 0 R >>"}));
    ASSERT_TRUE(file.m_bOpened);
    std::u16string name;
    PDF::GetFlatFieldName(Object(file, 5).Get(), name);
    ASSERT_EQ(name.size(), PDF::kMaxFlatFieldName);
    EXPECT_EQ(Utf8(name.substr(name.size() - 10001)), "_" + c);
    EXPECT_EQ(name.find(u'a'), std::u16string::npos);
}

// A Parent chain of 100,000 fields (each listed by its parent) ends at the named limit with a
// trace instead of walking or recursing through all of it.
TEST(ConverterCatalogFields, LongParentChainBounded) {
    constexpr int kFields = 100000;
    std::vector<std::string> bodies;
    bodies.reserve(kFields);
    for (int i = 0; i < kFields; ++i) {
        const int n = 3 + i;
        std::string body = "<< /T (f" + std::to_string(i % 10) + ")";
        if (i > 0)
            body += " /Kids [" + std::to_string(n - 1) + " 0 R]";
        if (i + 1 < kFields)
            body += " /Parent " + std::to_string(n + 1) + " 0 R";
        bodies.push_back(body + " >>");
    }
    doctest::SOpened file(FileWith(bodies));
    ASSERT_TRUE(file.m_bOpened);
    pdfa_test::CTraceCapture trace;
    CObjectPtr pLeaf = Object(file, 3);
    EXPECT_TRUE(PDF::FindFieldRoot(pLeaf.Get()).IsNull());
    EXPECT_TRUE(trace.Contains("Form field hierarchy deeper than 1024 levels.")) << trace.Text();
    std::u16string name;
    PDF::GetFlatFieldName(pLeaf.Get(), name);
    // The leaf and at most the limit's number of parents.
    EXPECT_EQ(name.size(), static_cast<size_t>(PDF::kMaxFieldChain + 1) * 3 - 1);
    EXPECT_EQ(Utf8(name.substr(name.size() - 5)), "f1_f0");
    // A chain within the limit finds its root.
    CObjectPtr pNearTop = Object(file, 3 + kFields - 100);
    CObjectPtr pRoot = PDF::FindFieldRoot(pNearTop.Get());
    ASSERT_FALSE(pRoot.IsNull());
    EXPECT_EQ(pRoot->GetObjNumber(), 3 + kFields - 1);
}

} // namespace cataloghook
