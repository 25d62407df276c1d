// Comparing XMP trees and nodes.
#include <gtest/gtest.h>

#include "packet_test_util.h"
#include "xmp/xmpcompare.h"
#include "xmp/xmpnode.h"

using namespace xmp_test;
using namespace XMP;

namespace {

// Builds pairs of nodes in two trees, a and b, and checks which codes and named properties
// CCompare reports for each pair. Both trees intern their URIs in one pool, so the same namespace
// pointers serve both. Both also report to one collector, so findings from either side arrive in a
// single ordered list. The members depend on their order of declaration: the trees need the pool
// and the collector, and the namespace pointers need a tree.
class CCompareTest : public ::testing::Test {
protected:
    CCollector collector;
    BSE::CObjectPtr<XML::CUriPool> pool{new XML::CUriPool()};
    BSE::CObjectPtr<CMeta> a{new CMeta(nullptr, pool, &collector)};
    BSE::CObjectPtr<CMeta> b{new CMeta(nullptr, pool, &collector)};
    XML::CUri* dc = a->GetStandardNamespace(CMeta::eNsDublinCore);
    XML::CUri* x = pool->Intern(U(u"http://x/"));
    XML::CUri* y = pool->Intern(U(u"http://y/"));

    void SetUp() override {
        // Equal prefixes in both trees keep the prefix finding 0x0A09CC07 out of results, except
        // where a test makes prefixes differ on purpose.
        for (CMeta* m : {a.Get(), b.Get()}) {
            m->SetPrefix(dc, U(u"dc"));
            m->SetPrefix(x, U(u"x"));
            m->SetPrefix(y, U(u"y"));
        }
    }
    // The collector is emptied first, so assertions see the findings of this comparison alone. A
    // new CCompare each time means that no ignored properties or switches carry over.
    bool Compare(CNode* p, CNode* q) {
        collector.Clear();
        CCompare compare(pool);
        return compare.Compare(p, q);
    }
};

TEST_F(CCompareTest, Literals) {
    BSE::CObjectPtr<CLiteral> l1 = a->CreateLiteral(U(u"a"), U(u"en"));
    BSE::CObjectPtr<CLiteral> l2 = b->CreateLiteral(U(u"b"), U(u"de"));
    BSE::CObjectPtr<CLiteral> l3 = b->CreateLiteral(U(u"a"), U(u"en"));
    // Text and language are judged separately, so one call yields two findings: the comparison
    // goes on after the first difference.
    EXPECT_FALSE(Compare(l1, l2));
    ASSERT_EQ(collector.Codes(), (std::vector<uint32_t>{0x0A09CC02u, 0x0A09CC03u}));
    EXPECT_EQ(collector.m_findings[0].Prop("content1"), "a");
    EXPECT_EQ(collector.m_findings[0].Prop("content2"), "b");
    EXPECT_EQ(collector.m_findings[1].Prop("language2"), "de");
    EXPECT_TRUE(Compare(l1, l3));
    EXPECT_TRUE(collector.m_findings.empty());
    EXPECT_TRUE(Compare(nullptr, nullptr));
}

TEST_F(CCompareTest, ArraysAndKinds) {
    BSE::CObjectPtr<CBag> two = a->CreateBag();
    BSE::CObjectPtr<CBag> three = b->CreateBag();
    for (const char16_t* v : {u"1", u"2"})
        two->Append(a->CreateLiteral(U(v)));
    for (const char16_t* v : {u"1", u"X", u"3"})
        three->Append(b->CreateLiteral(U(v)));
    // After the size finding (2 against 3) only the common positions are paired: "1" with "1" is
    // equal, "2" with "X" gives the content finding, and "3" has no partner and adds nothing.
    EXPECT_FALSE(Compare(two, three));
    EXPECT_EQ(collector.Codes(), (std::vector<uint32_t>{0x0A09CC04u, 0x0A09CC02u})) << "two pairs compared";
    EXPECT_EQ(collector.m_findings[0].Prop("size1"), "2");
    EXPECT_EQ(collector.m_findings[0].Prop("size2"), "3");
    BSE::CObjectPtr<CSeq> seq = b->CreateSeq();
    seq->Append(b->CreateLiteral(U(u"1")));
    seq->Append(b->CreateLiteral(U(u"2")));
    // Both arrays hold "1" and "2", so the kind is the only difference and exactly one finding is
    // expected.
    EXPECT_FALSE(Compare(two, seq));
    ASSERT_EQ(collector.Codes(), (std::vector<uint32_t>{0x0A09CC01u}));
    EXPECT_EQ(collector.m_findings[0].Prop("type1"), "bag");
    EXPECT_EQ(collector.m_findings[0].Prop("type2"), "seq");
    // A literal against a structure: only their qualifiers are compared further.
    BSE::CObjectPtr<CLiteral> lit = a->CreateLiteral(U(u"v"));
    lit->SetQualifier(x, U(u"q"), a->CreateLiteral(U(u"1")));
    BSE::CObjectPtr<CStructure> st = b->CreateStructure();
    EXPECT_FALSE(Compare(lit, st));
    EXPECT_EQ(collector.Codes(), (std::vector<uint32_t>{0x0A09CC01u, 0x0A09CC05u}));
    EXPECT_EQ(collector.m_findings[0].Prop("type2"), "structure");
    // The property lr tells on which side the entry is missing: the qualifier exists on the first
    // node, so the second lacks it.
    EXPECT_EQ(collector.m_findings[1].Prop("lr"), "2");
    // Empty slots.
    BSE::CObjectPtr<CSeq> holes = a->CreateSeq();
    // SetSize leaves both slots null, and only slot 1 is filled afterwards.
    holes->SetSize(2);
    holes->SetAt(1, a->CreateLiteral(U(u"2")));
    BSE::CObjectPtr<CSeq> holes2 = b->CreateSeq();
    holes2->SetSize(2);
    holes2->SetAt(1, b->CreateLiteral(U(u"2")));
    EXPECT_TRUE(Compare(holes, holes2));
    EXPECT_FALSE(Compare(holes, seq));
    // Arrays compare compacted: the same items with and without empty slots are equal.
    BSE::CObjectPtr<CSeq> dense = b->CreateSeq();
    dense->Append(b->CreateLiteral(U(u"2")));
    EXPECT_TRUE(Compare(holes, dense));
}

TEST_F(CCompareTest, StructuresWithDifferentFieldNamespaces) {
    BSE::CObjectPtr<CStructure> s1 = a->CreateStructure();
    BSE::CObjectPtr<CStructure> s2 = b->CreateStructure();
    s1->SetLiteral(x, U(u"f"), U(u"1"));
    s1->SetLiteral(x, U(u"g"), U(u"2"));
    s2->SetLiteral(y, U(u"f"), U(u"1"));
    s2->SetLiteral(y, U(u"g"), U(u"2"));
    EXPECT_FALSE(Compare(s1, s2));
    ASSERT_EQ(collector.Codes(), (std::vector<uint32_t>{0x0A09CC0Au, 0x0A09CC07u, 0x0A09CC07u}))
        << "fields matched by local name; their prefixes differ";
    EXPECT_EQ(collector.m_findings[0].Prop("ns1"), "http://x/");
    // One extra field on each side, h in s2 and i in s1, gives one finding per side, hence the
    // count of two.
    s2->SetLiteral(y, U(u"h"), U(u"3"));
    s1->SetLiteral(x, U(u"i"), U(u"4"));
    EXPECT_FALSE(Compare(s1, s2));
    EXPECT_EQ(collector.Count(0x0A09CC09u), 2);
}

TEST_F(CCompareTest, MetasAndIgnoredProperties) {
    a->SetLiteral(dc, U(u"format"), U(u"one"));
    b->SetLiteral(dc, U(u"format"), U(u"two"));
    a->SetLiteral(x, U(u"onlyA"), U(u"1"));
    b->SetLiteral(y, U(u"onlyB"), U(u"1"));
    // The object is built here and not through the helper, because its ignored properties and its
    // URI switch must last over three comparisons. The collector is therefore cleared by hand
    // before each one.
    CCompare compare(pool);
    compare.AddIgnoredProperty(dc, U(u"format"));
    compare.AddIgnoredProperty(x, U(u"onlyA"));
    collector.Clear();
    EXPECT_FALSE(compare.Compare(a, b));
    // The ignored property is compared neither in value nor in prefix, but is still missing.
    ASSERT_EQ(collector.Codes(), (std::vector<uint32_t>{0x0A09CC06u, 0x0A09CC06u}));
    EXPECT_EQ(collector.m_findings[0].Prop("name"), "onlyA");
    EXPECT_EQ(collector.m_findings[0].Prop("lr"), "2");
    EXPECT_EQ(collector.m_findings[1].Prop("prefix"), "y");
    EXPECT_EQ(collector.m_findings[1].Prop("lr"), "1");
    // With onlyA and onlyB removed, just the ignored format property still differs, so the about
    // URI is the sole finding left.
    b->SetAbout(pool->Intern(U(u"urn:b")));
    a->RemoveProperty(x, U(u"onlyA"));
    b->RemoveProperty(y, U(u"onlyB"));
    collector.Clear();
    EXPECT_FALSE(compare.Compare(a, b));
    EXPECT_EQ(collector.Codes(), (std::vector<uint32_t>{0x0A09CC08u}));
    compare.SetCompareUris(false);
    collector.Clear();
    EXPECT_TRUE(compare.Compare(a, b));
}

TEST_F(CCompareTest, DeepDifferencesCarryPathsAndFailTheWhole) {
    for (CMeta* m : {a.Get(), b.Get()}) {
        BSE::CObjectPtr<CSeq> seq = m->CreateSeq();
        BSE::CObjectPtr<CStructure> s = m->CreateStructure();
        s->SetLiteral(x, U(u"f"), m == a.Get() ? U(u"same") : U(u"other"));
        seq->Append(m->CreateLiteral(U(u"0")));
        seq->Append(s);
        m->SetProperty(dc, U(u"list"), seq);
    }
    // The trees differ in one field, two levels below the property. The path counts items from
    // zero, so the structure, appended second, is item 1.
    EXPECT_FALSE(Compare(a, b));
    ASSERT_EQ(collector.m_findings.size(), 1u);
    EXPECT_EQ(collector.m_findings[0].Prop("XmpPath"), "dc:list/*[1]/x:f");
    // A differing prefix of a top-level property.
    b->SetPrefix(dc, U(u"dcx"));
    // The field is made equal again, so that the prefix alone must fail the comparison.
    b->GetProperty(dc, U(u"list"))->AsArray()->GetAt(1)->AsStructure()->SetLiteral(x, U(u"f"), U(u"same"));
    EXPECT_FALSE(Compare(a, b));
    ASSERT_EQ(collector.Codes(), (std::vector<uint32_t>{0x0A09CC07u}));
    EXPECT_EQ(collector.m_findings[0].Prop("prefix2"), "dcx");
}

} // namespace
