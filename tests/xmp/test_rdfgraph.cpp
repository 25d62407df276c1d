// The RDF graph and the namespace pool shared with XMP trees.
#include <gtest/gtest.h>

#include <string>

#include "xmp/namespacepool.h"
#include "xmp/rdfgraph.h"
#include "xmp_test_util.h"

using namespace xmp_test;

namespace {

// Checks the pool that interns namespaces and qualified names, and the graph of resources,
// properties and literals that uses such names. URIs are compared by pointer, since equal text in
// one pool gives one object. The graph tests share a fixture with a fresh graph: a URI leads to a
// resource, a property joins a resource to a literal or another resource, and the graph keeps the
// resources alive. Many checks fix what null, absent or oversized arguments return.
TEST(NamespacePool, QualifiedNamesRecordTheirSplit) {
    BSE::CObjectPtr<RDF::CUriNamespacePool> pool(new RDF::CUriNamespacePool());
    XML::CUri* ns = pool->GetUri(U(u"http://n/"));
    XML::CUri* q = pool->GetQualifiedName(ns, U(u"name"));
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(Utf8(q->GetText()), "http://n/name");
    EXPECT_EQ(pool->GetQualifiedName(ns, U(u"name")), q);
    EXPECT_EQ(pool->GetNamespace(q), ns);
    EXPECT_EQ(Utf8(pool->GetLocalName(q)), "name");
    EXPECT_EQ(pool->GetNamespace(ns), nullptr);
    EXPECT_EQ(pool->GetLocalName(nullptr), nullptr);
    // A namespace of another pool is imported.
    BSE::CObjectPtr<XML::CUriPool> other(new XML::CUriPool());
    EXPECT_EQ(pool->GetQualifiedName(other->Intern(U(u"http://n/")), U(u"name")), q);
    // The same text split another way.
    XML::CUri* nb = pool->GetUri(U(u"http://n/b"));
    XML::CUri* first = pool->GetQualifiedName(nb, U(u"c"));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(pool->GetQualifiedName(ns, U(u"bc")), nullptr);
    EXPECT_EQ(pool->GetQualifiedName(nullptr, U(u"x")), nullptr);
    EXPECT_EQ(pool->GetQualifiedName(ns, nullptr), nullptr);
}

TEST(NamespacePool, QualifiedNamesHaveAtMost255Units) {
    BSE::CObjectPtr<RDF::CUriNamespacePool> pool(new RDF::CUriNamespacePool());
    std::string nsText = "http://n/";
    XML::CUri* ns = pool->GetUri(W(nsText).GetData());
    // The namespace has 9 units, so 246 letters reach exactly 255 and pass, while 247 letters make
    // 256 and are refused. The limit is on the whole name, not on the local part.
    std::string fits(255 - nsText.size(), 'a');
    std::string tooLong(256 - nsText.size(), 'b');
    EXPECT_NE(pool->GetQualifiedName(ns, W(fits).GetData()), nullptr);
    EXPECT_EQ(pool->GetQualifiedName(ns, W(tooLong).GetData()), nullptr);
}

TEST(NamespacePool, Prefixes) {
    BSE::CObjectPtr<RDF::CUriNamespacePool> pool(new RDF::CUriNamespacePool());
    XML::CUri* a = pool->GetUri(U(u"http://a/"));
    XML::CUri* b = pool->GetUri(U(u"http://b/"));
    EXPECT_EQ(pool->GetPrefix(a), nullptr);
    EXPECT_EQ(Utf8(pool->SetPrefix(b, U(u"b1"))), "b1");
    EXPECT_EQ(Utf8(pool->SetPrefix(a, U(u"a1"))), "a1");
    // Changing a prefix replaces the text but keeps the place of the namespace in the order
    // checked below.
    EXPECT_EQ(Utf8(pool->SetPrefix(b, U(u"b2"))), "b2");
    EXPECT_EQ(Utf8(pool->GetPrefix(b)), "b2");
    // A null prefix is refused and does not clear the one already set.
    EXPECT_EQ(pool->SetPrefix(a, nullptr), nullptr);
    EXPECT_EQ(Utf8(pool->GetPrefix(a)), "a1");
    // In the order in which the namespaces first got a prefix.
    std::string order;
    for (int p = pool->GetFirstNamespacePosition(); p < pool->GetEndNamespacePosition();
         p = pool->GetNextNamespacePosition(p))
        order += Utf8(pool->GetPrefix(pool->GetNamespaceAt(p))) + " ";
    EXPECT_EQ(order, "b2 a1 ");
}

// GoogleTest makes a new fixture object for each test, so the resource counts checked below do not
// include resources of other tests.
class CGraphTest : public ::testing::Test {
protected:
    BSE::CObjectPtr<RDF::CGraph> graph{new RDF::CGraph(static_cast<XML::CUriPool*>(nullptr))};
    XML::CUri* Uri(const char16_t* text) { return graph->GetUri(U(text)); }
};

TEST_F(CGraphTest, ResourcesByUriObject) {
    ASSERT_TRUE(graph->IsValid());
    EXPECT_EQ(Utf8(graph->GetRdfNamespace()->GetText()), "http://www.w3.org/1999/02/22-rdf-syntax-ns#");
    XML::CUri* u = Uri(u"urn:r");
    RDF::CResource* r = graph->GetResource(u, true);
    EXPECT_EQ(graph->GetResource(u, true), r);
    EXPECT_EQ(graph->GetResource(u, false), r);
    EXPECT_EQ(graph->GetResource(Uri(u"urn:absent"), false), nullptr);
    // A null URI finds nothing here because creation is off; with creation on, the same null asks
    // for a new blank resource.
    EXPECT_EQ(graph->GetResource(nullptr, false), nullptr);
    BSE::CObjectPtr<XML::CUriPool> other(new XML::CUriPool());
    RDF::CResource* r2 = graph->GetResource(other->Intern(U(u"urn:r")), true);
    EXPECT_NE(r2, r) << "the same text from another pool is another resource";
    EXPECT_TRUE(r->IsValid());
    // The two are r and r2. The failed lookup of urn:absent added nothing, and asking again for
    // urn:r returned the existing resource.
    EXPECT_EQ(graph->GetNamedResourceCount(), 2);
    EXPECT_EQ(graph->GetUnreferencedResourceCount(), 0) << "named resources are not in the unreferenced list";
}

TEST_F(CGraphTest, BlankResourcesLeaveTheUnreferencedListWhenUsed) {
    RDF::CResource* top = graph->GetResource(nullptr, true);
    // A second null request makes another blank resource instead of returning the first, so the
    // count becomes 2.
    RDF::CResource* blank = graph->GetResource(nullptr, true);
    EXPECT_FALSE(blank->IsValid()) << "a blank resource does not count as valid";
    EXPECT_EQ(graph->GetBlankResourceCount(), 2);
    EXPECT_EQ(graph->GetUnreferencedResourceCount(), 2);
    XML::CUri* ns = Uri(u"http://n/");
    XML::CUri* p = graph->GetPropertyUri(ns, U(u"p"));
    XML::CUri* q = graph->GetPropertyUri(ns, U(u"q"));
    ASSERT_NE(top->AddProperty(p, blank), nullptr);
    ASSERT_NE(top->AddProperty(q, blank), nullptr);
    EXPECT_EQ(graph->GetBlankResourceCount(), 2);
    // The blank resource is now the object of two properties but leaves the list just once, so the
    // count goes from 2 to 1. What remains is top, to which no property points.
    ASSERT_EQ(graph->GetUnreferencedResourceCount(), 1);
    EXPECT_EQ(graph->GetUnreferencedResourceAt(0), top);
    EXPECT_EQ(top->GetProperty(0)->GetObject(), blank);
}

TEST_F(CGraphTest, PropertiesKeepTheirOrder) {
    RDF::CResource* r = graph->GetResource(Uri(u"urn:r"), true);
    XML::CUri* ns1 = Uri(u"http://one/");
    XML::CUri* ns2 = Uri(u"http://two/");
    XML::CUri* a = graph->GetPropertyUri(ns1, U(u"a"));
    XML::CUri* b = graph->GetPropertyUri(ns2, U(u"b"));
    // The properties end up as b, a, b at indexes 0, 1 and 2. Repeated names are kept as separate
    // properties, not merged.
    r->AddProperty(b, graph->CreatePlainLiteral(U(u"1"), nullptr));
    r->AddProperty(a, graph->CreatePlainLiteral(U(u"2"), U(u"en")));
    r->AddProperty(b, graph->CreateTypedLiteral(U(u"3"), Uri(u"http://t/int")));
    // Held by a pointer of its own, since both calls that follow are refused and no property takes
    // the literal.
    BSE::CObjectPtr<RDF::CPlainLiteral> unused(graph->CreatePlainLiteral(U(u"x"), nullptr));
    EXPECT_EQ(r->AddProperty(nullptr, unused), nullptr);
    EXPECT_EQ(r->AddProperty(a, nullptr), nullptr);
    ASSERT_EQ(r->GetPropertyCount(), 3);
    EXPECT_EQ(r->GetProperty(0)->GetUri(), b);
    EXPECT_EQ(r->GetProperty(1)->GetUri(), a);
    // An index equal to the count gives null. Searches report a miss with that same value, so
    // their result can go straight into GetProperty.
    EXPECT_EQ(r->GetProperty(3), nullptr);
    EXPECT_EQ(r->FindProperty(b), 0);
    // The second argument is the index after which the search goes on: after 0 it finds the b at
    // 2, and after 2 it finds nothing and returns the count, 3.
    EXPECT_EQ(r->FindProperty(b, 0), 2);
    EXPECT_EQ(r->FindProperty(b, 2), 3);
    EXPECT_EQ(r->FindProperty(nullptr), 3);
    EXPECT_EQ(r->FindPropertyInNamespace(ns1), 1);
    EXPECT_EQ(r->FindPropertyInNamespace(ns2, 0), 2);
    ASSERT_EQ(r->GetNamespaceCount(), 2);
    // Namespaces are listed in the order of their first use by a property, and b, from ns2, was
    // added first.
    EXPECT_EQ(r->GetNamespaceAt(0), ns2);
    EXPECT_EQ(r->GetNamespaceAt(1), ns1);
    // The removed property is handed to the caller and can still be read, while the later ones
    // move down.
    BSE::CObjectPtr<RDF::CProperty> removed = r->RemoveProperty(1);
    ASSERT_TRUE(removed);
    EXPECT_EQ(removed->GetUri(), a);
    EXPECT_EQ(r->GetPropertyCount(), 2);
    EXPECT_EQ(r->GetNamespaceCount(), 2) << "the namespaces stay";
    EXPECT_FALSE(r->RemoveProperty(7));
}

TEST_F(CGraphTest, Literals) {
    BSE::CObjectPtr<RDF::CPlainLiteral> plain(graph->CreatePlainLiteral(U(u"text"), nullptr));
    EXPECT_TRUE(plain->IsValid()) << "a plain literal without language is valid";
    EXPECT_EQ(plain->GetLanguage(), nullptr);
    EXPECT_TRUE(plain->TextEquals(U(u"text")));
    EXPECT_FALSE(plain->TextEquals(nullptr));
    EXPECT_TRUE(plain->LanguageEquals(nullptr));
    unsigned short buf[8];
    // The result counts the closing zero: four letters and the zero make 5. With room for 3 units
    // the result is 3, and without a buffer it is 0.
    EXPECT_EQ(plain->GetText(buf, 8), 5u);
    EXPECT_EQ(Utf8(buf), "text");
    EXPECT_EQ(plain->GetText(buf, 3), 3u);
    EXPECT_EQ(plain->GetText(nullptr, 3), 0u);
    BSE::CObjectPtr<RDF::CPlainLiteral> none(graph->CreatePlainLiteral(nullptr, nullptr));
    EXPECT_FALSE(none->IsValid());
    // Null text equals null, and a literal with text does not equal null, as checked above.
    EXPECT_TRUE(none->TextEquals(nullptr));
    EXPECT_EQ(none->GetText(buf, 8), 0u);
    BSE::CObjectPtr<RDF::CTypedLiteral> typed(graph->CreateTypedLiteral(U(u"1"), nullptr));
    EXPECT_FALSE(typed->IsValid()) << "a typed literal needs a datatype";
    BSE::CObjectPtr<RDF::CTypedLiteral> typed2(graph->CreateTypedLiteral(U(u"1"), Uri(u"http://t/int")));
    EXPECT_TRUE(typed2->IsValid());
}

TEST_F(CGraphTest, PropertyUrisAreBounded) {
    XML::CUri* ns = Uri(u"http://n/");
    // The length bound of the pool holds for property names made through the graph too, so 300
    // letters give null.
    EXPECT_EQ(graph->GetPropertyUri(ns, W(std::string(300, 'x')).GetData()), nullptr);
    XML::CUri* p = graph->GetPropertyUri(ns, U(u"p"));
    EXPECT_EQ(graph->GetNamespace(p), ns);
    EXPECT_EQ(Utf8(graph->GetLocalName(p)), "p");
    graph->SetPrefix(ns, U(u"n"));
    EXPECT_EQ(Utf8(graph->GetPrefix(ns)), "n");
}

TEST_F(CGraphTest, PropertiesOutliveNothing) {
    // A property pointing to a resource does not keep the resource alive; the graph does.
    BSE::CObjectPtr<RDF::CProperty> kept;
    {
        BSE::CObjectPtr<RDF::CGraph> g(new RDF::CGraph(static_cast<XML::CUriPool*>(nullptr)));
        RDF::CResource* a = g->GetResource(g->GetUri(U(u"urn:a")), true);
        RDF::CResource* b = g->GetResource(nullptr, true);
        kept = a->AddProperty(g->GetPropertyUri(g->GetRdfNamespace(), U(u"value")), b);
        // With a pointing to b and b to a, properties that owned their objects would keep both
        // resources alive after the graph is gone, and the check at the end would find b instead
        // of null.
        b->AddProperty(g->GetPropertyUri(g->GetRdfNamespace(), U(u"value")), a); // a cycle of properties
        EXPECT_EQ(kept->GetObject(), b);
    }
    EXPECT_EQ(kept->GetObject(), nullptr) << "the resource went with its graph";
}

} // namespace
