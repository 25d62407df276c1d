// RDF/XML: the reader's forms and findings, and the writer's options.
#include <gtest/gtest.h>

#include <string>

#include "streams/memorystream.h"
#include "xmp/rdfxml.h"
#include "xmp/xmlnode.h"
#include "xmp_test_util.h"

using namespace xmp_test;

namespace {

// Parses small RDF/XML texts into graphs and checks what the graph holds and which findings were
// raised, then writes graphs back and checks the text. SGraph wraps a body in an rdf:RDF root,
// parses it to a document and reads the graph from that; its helpers look up resources and
// literals by property. SWritten goes the other way, from graph to element, document and text.
// Some writer tests start from an SGraph and so depend on the reader too, while others build their
// graph by hand.
const std::string kRdf = "http://www.w3.org/1999/02/22-rdf-syntax-ns#";

// A document parsed from text and the graph read from it.
struct SGraph {
    // Declared before the document, which receives its address. Members are destroyed in reverse
    // order, so the collector outlives the document.
    CCollector collector;
    BSE::CObjectPtr<XML::CDocument> doc;
    BSE::CObjectPtr<RDF::CGraph> graph;
    // The default of ~0 sets all option bits and 0 clears them; the tests call these strict and
    // lax. A null base leaves the document without a base URI.
    SGraph(const std::string& body, int options = ~0, const char* base = nullptr) {
        std::string text = "<rdf:RDF xmlns:rdf='" + kRdf + "' xmlns:ex='http://ex.example/' xmlns:dc='http://purl.org/dc/elements/1.1/'>" +
                           body + "</rdf:RDF>";
        auto m = MemoryOf(text);
        BSE::CObjectPtr<XML::CUriPool> pool(new XML::CUriPool());
        doc = new XML::CDocument(m.Get(), base ? pool->Intern(W(base).GetData()) : nullptr, true, pool, &collector);
        EXPECT_TRUE(doc->IsValid());
        RDF::CXmlParser parser;
        // The parser is given no collector. Its findings reach the one handed to the document
        // above.
        graph = parser.Parse(doc, options);
    }
    XML::CUri* Uri(const char* text) { return graph->GetUri(W(text).GetData()); }
    XML::CUri* Ex(const char* local) { return graph->GetPropertyUri(Uri("http://ex.example/"), W(local).GetData()); }
    XML::CUri* Rdf(const char* local) { return graph->GetRdfUri(W(local).GetData()); }
    // Looks up without creating, so null means that the reader did not make this resource.
    RDF::CResource* Named(const char* uri) { return graph->GetResource(Uri(uri), false); }
    // Calls can be nested without checks between them: a null resource, a missing property and an
    // object that is a literal all give null. A missing property works because FindProperty then
    // returns the count, for which GetProperty has no entry.
    RDF::CResource* Object(RDF::CResource* r, XML::CUri* property) {
        RDF::CProperty* p = r ? r->GetProperty(r->FindProperty(property)) : nullptr;
        return p ? dynamic_cast<RDF::CResource*>(p->GetObject()) : nullptr;
    }
    std::string Text(RDF::CResource* r, XML::CUri* property) {
        RDF::CProperty* p = r ? r->GetProperty(r->FindProperty(property)) : nullptr;
        auto* l = p ? dynamic_cast<RDF::CLiteral*>(p->GetObject()) : nullptr;
        // The marker keeps a missing literal apart from one whose text is empty.
        return l ? Utf8(l->GetText()) : "<none>";
    }
};

TEST(RdfXmlReader, DescriptionsAttributesAndNesting) {
    SGraph g("<rdf:Description rdf:about='urn:s' ex:attr='A'>"
             "<ex:lit xml:lang='de'>Text</ex:lit>"
             "<ex:res rdf:resource='urn:other'/>"
             "<ex:pt rdf:parseType='Resource'><ex:inner>I</ex:inner></ex:pt>"
             "<ex:nested><rdf:Description><ex:deep>D</ex:deep></rdf:Description></ex:nested>"
             "<ex:emptyish ex:f='F'/>"
             "<rdf:type rdf:resource='http://ex.example/Thing'/>"
             "</rdf:Description>");
    EXPECT_TRUE(g.collector.m_findings.empty());
    RDF::CResource* s = g.Named("urn:s");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(g.Text(s, g.Ex("attr")), "A");
    EXPECT_EQ(g.Text(s, g.Ex("lit")), "Text");
    auto* lit = dynamic_cast<RDF::CPlainLiteral*>(s->GetProperty(s->FindProperty(g.Ex("lit")))->GetObject());
    EXPECT_EQ(Utf8(lit->GetLanguage()), "de");
    EXPECT_EQ(g.Object(s, g.Ex("res")), g.Named("urn:other"));
    RDF::CResource* pt = g.Object(s, g.Ex("pt"));
    ASSERT_NE(pt, nullptr);
    EXPECT_TRUE(pt->IsBlank());
    EXPECT_EQ(g.Text(pt, g.Ex("inner")), "I");
    EXPECT_EQ(g.Text(g.Object(s, g.Ex("nested")), g.Ex("deep")), "D");
    // An empty property element with a property attribute gets a resource as its object, and the
    // attribute becomes a literal property of that resource.
    EXPECT_EQ(g.Text(g.Object(s, g.Ex("emptyish")), g.Ex("f")), "F");
    EXPECT_EQ(g.Object(s, g.Rdf("type")), g.Named("http://ex.example/Thing"));
    // The prefix declared in the source is kept in the graph, where the writer can use it again.
    EXPECT_EQ(Utf8(g.graph->GetPrefix(g.Uri("http://ex.example/"))), "ex");
    // The resources without a URI, such as those from ex:pt and ex:nested, are each the object of
    // a property, so none is left over.
    EXPECT_EQ(g.graph->GetUnreferencedResourceCount(), 0);
}

TEST(RdfXmlReader, ContainersNumberTheirItems) {
    SGraph g("<rdf:Description rdf:about=''><ex:list><rdf:Seq><rdf:li>a</rdf:li><rdf:li>b</rdf:li><rdf:li>c</rdf:li>"
             "</rdf:Seq></ex:list><ex:alt><rdf:Alt><rdf:li xml:lang='x-default'>X</rdf:li><rdf:li xml:lang='fr'>F</rdf:li>"
             "</rdf:Alt></ex:alt></rdf:Description>");
    RDF::CResource* s = g.Named("");
    ASSERT_NE(s, nullptr);
    RDF::CResource* seq = g.Object(s, g.Ex("list"));
    ASSERT_NE(seq, nullptr);
    EXPECT_EQ(g.Object(seq, g.Rdf("type")), g.Named(("" + kRdf + "Seq").c_str()));
    // The element name rdf:Seq turns into an rdf:type property at index 0, so three items make
    // four properties and item _1 is found at index 1.
    ASSERT_EQ(seq->GetPropertyCount(), 4);
    EXPECT_EQ(seq->GetProperty(1)->GetUri(), g.Rdf("_1"));
    EXPECT_EQ(seq->GetProperty(2)->GetUri(), g.Rdf("_2"));
    EXPECT_EQ(seq->GetProperty(3)->GetUri(), g.Rdf("_3"));
    EXPECT_EQ(g.Text(seq, g.Rdf("_3")), "c");
    RDF::CResource* alt = g.Object(s, g.Ex("alt"));
    // Numbering starts again in each container: the French text is the second rdf:li of the Alt
    // and so becomes _2, whatever the Seq before it used.
    auto* fr = dynamic_cast<RDF::CPlainLiteral*>(alt->GetProperty(alt->FindProperty(g.Rdf("_2")))->GetObject());
    EXPECT_EQ(Utf8(fr->GetLanguage()), "fr");
}

TEST(RdfXmlReader, IdentifiersAndBase) {
    SGraph noBase("<rdf:Description rdf:about=''><ex:p>1</ex:p></rdf:Description>");
    EXPECT_NE(noBase.Named(""), nullptr) << "the empty URI text names the resource";
    SGraph base("<rdf:Description rdf:about='#x'><ex:p>1</ex:p></rdf:Description>", ~0, "http://h/doc?q");
    EXPECT_NE(base.Named("http://h/doc?q#x"), nullptr);
    EXPECT_TRUE(base.collector.m_findings.empty()) << "fragment-only rdf:about passes with options bit 0";
    SGraph lax("<rdf:Description rdf:about='#x'><ex:p>1</ex:p></rdf:Description>", 0);
    // With bit 0 cleared, the fragment-only name is reported once. This graph also has no base to
    // resolve it against.
    EXPECT_EQ(lax.collector.Count(0x0A098004u), 1);
}

struct SFindingCase {
    const char* name;
    const char* body;
    int options;
    // All codes expected, in the order in which they are raised.
    std::vector<uint32_t> codes;
    const char* property; // a finding property to check, or null
    const char* value;
};

TEST(RdfXmlReader, Findings) {
    // The options can decide which code is raised for the same body: rdf:nodeID gives 0x8A090001
    // with ~0 but 0x0A098004 with 0.
    const SFindingCase cases[] = {
        {"about and ID", "<rdf:Description rdf:about='urn:a' rdf:ID='i'><ex:p>1</ex:p></rdf:Description>", ~0,
         {0x8A090001u, 0x0A098007u}, nullptr, nullptr},
        {"unqualified about", "<rdf:Description about='urn:a'><ex:p>1</ex:p></rdf:Description>", ~0, {0x0A09000Bu},
         "attr2", "about"},
        {"parseType Literal", "<rdf:Description rdf:about=''><ex:p rdf:parseType='Literal'><b/></ex:p></rdf:Description>", ~0,
         {0x8A090001u}, "feature", "parseType='Literal'"},
        {"parseType other", "<rdf:Description rdf:about=''><ex:p rdf:parseType='Weird'>x</ex:p></rdf:Description>", ~0,
         {0x8A090008u}, "type", "Weird"},
        {"parseType Collection",
         "<rdf:Description rdf:about=''><ex:p rdf:parseType='Collection'><ex:x/></ex:p></rdf:Description>", ~0,
         {0x8A090001u}, "feature", "parseType='Collection'"},
        {"relative datatype", "<rdf:Description rdf:about=''><ex:p rdf:datatype='int'>1</ex:p></rdf:Description>", ~0,
         {0x8A09000Au}, "uri", "int"},
        {"nodeID strict", "<rdf:Description rdf:nodeID='n'><ex:p>1</ex:p></rdf:Description>", ~0, {0x8A090001u},
         "feature", "rdf:nodeID"},
        {"nodeID lax", "<rdf:Description rdf:nodeID='n'><ex:p>1</ex:p></rdf:Description>", 0, {0x0A098004u}, "feature",
         "rdf:nodeID"},
        {"bagID", "<rdf:Description rdf:bagID='b'><ex:p>1</ex:p></rdf:Description>", ~0, {0x8A090003u}, "feature",
         "rdf:bagID"},
        {"aboutEach", "<rdf:Description rdf:aboutEach='b'><ex:p>1</ex:p></rdf:Description>", ~0, {0x8A090003u},
         "feature", "rdf:aboutEach"},
        {"ID lax", "<rdf:Description rdf:ID='i'><ex:p>1</ex:p></rdf:Description>", 0, {0x0A098004u}, "feature", "rdf:ID"},
        {"reserved type", "<rdf:li><ex:p>1</ex:p></rdf:li>", ~0, {0x8A090005u}, "n2", "typed node element name"},
        {"reserved property", "<rdf:Description rdf:about=''><rdf:about>1</rdf:about></rdf:Description>", ~0,
         {0x8A090005u}, "n2", "property name"},
        {"rdf namespace elsewhere", "<rdf:Description rdf:about=''><rdf:thing>1</rdf:thing></rdf:Description>", ~0,
         {0x0A090006u}, "name", "thing"},
        {"li attribute", "<rdf:Seq rdf:li='1'/>", ~0, {0x8A090002u}, nullptr, nullptr},
        {"no namespace", "<rdf:Description rdf:about=''><plain>1</plain></rdf:Description>", ~0, {0x0A090009u},
         "property", "plain"},
        {"property ID", "<rdf:Description rdf:about=''><ex:p rdf:ID='r'>1</ex:p></rdf:Description>", ~0, {0x8A090001u},
         "feature", "rdf:ID"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SGraph g(c.body, c.options);
        // The whole list is compared, so an additional finding fails the case just as a missing
        // one does.
        EXPECT_EQ(g.collector.Codes(), c.codes);
        // A failed EXPECT_EQ does not stop the test, so the list must be checked before its first
        // entry is read. For the case with two codes only the first finding could be looked at
        // here.
        if (c.property && !g.collector.m_findings.empty()) {
            EXPECT_EQ(g.collector.m_findings[0].Prop(c.property), c.value);
        }
    }
}

TEST(RdfXmlReader, FailedPartsLackFromTheGraph) {
    // A node element with two identifiers adds nothing; a literal parse type drops the property.
    SGraph g("<rdf:Description rdf:about='urn:a' rdf:ID='i'><ex:p>1</ex:p></rdf:Description>"
             "<rdf:Description rdf:about='urn:b'><ex:lit rdf:parseType='Literal'><x/></ex:lit><ex:ok>1</ex:ok></rdf:Description>");
    EXPECT_EQ(g.Named("urn:a"), nullptr);
    RDF::CResource* b = g.Named("urn:b");
    ASSERT_NE(b, nullptr);
    // The count matters as well as the text: it shows that ex:lit left no property behind, not
    // even an empty one.
    EXPECT_EQ(b->GetPropertyCount(), 1);
    EXPECT_EQ(g.Text(b, g.Ex("ok")), "1");
    // Reports carry the path of the node concerned.
    SGraph p("<rdf:Description rdf:about=''><ex:p rdf:parseType='Weird'>x</ex:p></rdf:Description>");
    ASSERT_EQ(p.collector.m_findings.size(), 1u);
    // The path ends at the attribute, not at the element that carries it.
    EXPECT_EQ(p.collector.m_findings[0].Prop("XPath"), "/rdf:RDF/rdf:Description/ex:p/@rdf:parseType");
}

TEST(RdfXmlReader, TextAndChildElementTakesTheChild) {
    // The property holds text and two child elements. The first child becomes the object, and the
    // text before it does not turn the object into a literal.
    SGraph g("<rdf:Description rdf:about=''><ex:p>text<rdf:Description><ex:q>Q</ex:q></rdf:Description>"
             "<rdf:Description><ex:r>R</ex:r></rdf:Description></ex:p></rdf:Description>");
    RDF::CResource* obj = g.Object(g.Named(""), g.Ex("p"));
    ASSERT_NE(obj, nullptr);
    EXPECT_EQ(g.Text(obj, g.Ex("q")), "Q");
    EXPECT_EQ(obj->FindProperty(g.Ex("r")), obj->GetPropertyCount()) << "later child elements are not read";
}

TEST(RdfXmlReader, TypedLiteralsAndLanguages) {
    SGraph g("<rdf:Description rdf:about='' xml:lang='en'><ex:t rdf:datatype='http://www.w3.org/2001/XMLSchema#int'>5</ex:t>"
             "<ex:l>inherited</ex:l><ex:n xml:lang=''>none</ex:n></rdf:Description>");
    RDF::CResource* s = g.Named("");
    auto* t = dynamic_cast<RDF::CTypedLiteral*>(s->GetProperty(s->FindProperty(g.Ex("t")))->GetObject());
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(Utf8(t->GetDatatype()->GetText()), "http://www.w3.org/2001/XMLSchema#int");
    auto* l = dynamic_cast<RDF::CPlainLiteral*>(s->GetProperty(s->FindProperty(g.Ex("l")))->GetObject());
    // The element has no xml:lang of its own and takes en from the enclosing description.
    EXPECT_EQ(Utf8(l->GetLanguage()), "en");
    auto* n = dynamic_cast<RDF::CPlainLiteral*>(s->GetProperty(s->FindProperty(g.Ex("n")))->GetObject());
    // An empty xml:lang cancels the inherited en. The result is a null language, not an empty
    // string.
    EXPECT_EQ(n->GetLanguage(), nullptr);
}

// The writer.
struct SWritten {
    // A successful write leaves its element in this document, so each graph written gets its own
    // SWritten. Only the null graph, for which nothing is appended, goes to a used one.
    BSE::CObjectPtr<XML::CDocument> doc{new XML::CDocument()};
    std::string Write(RDF::CGraph* g, int options) {
        RDF::CXmlGenerator writer;
        BSE::CObjectPtr<XML::CElement> rdf = writer.Generate(g, doc, options);
        if (!rdf)
            return "<null>";
        // The generator makes the element for this document but does not attach it. Without this
        // call the saved text would lack it.
        doc->AppendChild(rdf);
        BSE::CObjectPtr<BSE::CMemoryStream> out(new BSE::CMemoryStream());
        doc->Save(out, false);
        return ContentOf(out);
    }
};

TEST(RdfXmlWriter, ItemsBecomeLiAgain) {
    // The reader numbers the two rdf:li as _1 and _2 and keeps the explicit _4, which leaves a gap
    // at 3. The writer may use rdf:li only while the numbers follow on: writing d that way would
    // make it _3 on the next reading.
    SGraph g("<rdf:Description rdf:about='urn:s'><ex:list><rdf:Seq><rdf:li>a</rdf:li><rdf:li>b</rdf:li><rdf:_4>d</rdf:_4>"
             "</rdf:Seq></ex:list></rdf:Description>");
    SWritten w;
    std::string text = w.Write(g.graph, RDF::CXmlGenerator::eTypedNodes | RDF::CXmlGenerator::eParseTypeResource);
    // The type property is written as the element name itself, not as an rdf:type inside an
    // rdf:Description.
    EXPECT_NE(text.find("<rdf:Seq>\n"), std::string::npos) << text;
    EXPECT_NE(text.find("<rdf:li>a</rdf:li>"), std::string::npos) << text;
    EXPECT_NE(text.find("<rdf:li>b</rdf:li>"), std::string::npos) << text;
    EXPECT_NE(text.find("<rdf:_4>d</rdf:_4>"), std::string::npos) << "a number that does not follow stays" << text;
}

TEST(RdfXmlWriter, XmpOptionsSplitByNamespace) {
    // The dc property stands between two ex properties, which shows the grouping: ex:a and ex:n
    // move together into one description and dc:b gets a second one.
    SGraph g("<rdf:Description rdf:about='urn:s'><ex:a>1</ex:a><dc:b>2</dc:b><ex:n rdf:parseType='Resource'><ex:i>3</ex:i>"
             "</ex:n></rdf:Description>");
    SWritten w;
    std::string text = w.Write(g.graph, RDF::CXmlGenerator::eXmpOptions);
    // The text is compared as a whole, so indentation and order count. Both descriptions repeat
    // the same rdf:about, which makes them one resource when read again, and each declares just
    // the prefix it needs.
    EXPECT_EQ(text,
              "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
              "  <rdf:Description xmlns:ex=\"http://ex.example/\" rdf:about=\"urn:s\">\n"
              "    <ex:a>1</ex:a>\n"
              "    <ex:n rdf:parseType=\"Resource\">\n"
              "      <ex:i>3</ex:i>\n"
              "    </ex:n>\n"
              "  </rdf:Description>\n"
              "  <rdf:Description xmlns:dc=\"http://purl.org/dc/elements/1.1/\" rdf:about=\"urn:s\">\n"
              "    <dc:b>2</dc:b>\n"
              "  </rdf:Description>\n"
              "</rdf:RDF>\n");
}

TEST(RdfXmlWriter, OtherOptions) {
    SGraph g("<rdf:Description rdf:about='urn:s' xml:lang='en'><ex:a>1</ex:a><ex:b>2</ex:b><ex:r rdf:resource='urn:o'/>"
             "<ex:n><rdf:Description><ex:i>3</ex:i></rdf:Description></ex:n></rdf:Description>");
    SWritten w;
    std::string text = w.Write(g.graph, RDF::CXmlGenerator::eResourceAttribute | RDF::CXmlGenerator::eLiteralAttributes |
                                            RDF::CXmlGenerator::eDeclareOnRoot);
    // The source also declares dc, but no property uses it, so the root closes right after the
    // declaration of ex.
    EXPECT_NE(text.find("<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\" xmlns:ex=\"http://ex.example/\">"),
              std::string::npos)
        << text;
    // Both literals inherited en from the source, so one xml:lang on the element serves them both
    // as attributes.
    EXPECT_NE(text.find("xml:lang=\"en\" ex:a=\"1\" ex:b=\"2\""), std::string::npos) << text;
    EXPECT_NE(text.find("<ex:r rdf:resource=\"urn:o\"/>"), std::string::npos) << text;
    // Without eParseTypeResource the blank object keeps its own rdf:Description. Its literal
    // becomes an attribute there, with the language stated again.
    EXPECT_NE(text.find("<ex:n>\n      <rdf:Description xml:lang=\"en\" ex:i=\"3\"/>"), std::string::npos) << text;
}

TEST(RdfXmlWriter, PrefixClashesInventAPrefix) {
    BSE::CObjectPtr<RDF::CGraph> graph(new RDF::CGraph(static_cast<XML::CUriPool*>(nullptr)));
    XML::CUri* a = graph->GetUri(U(u"http://a/"));
    XML::CUri* b = graph->GetUri(U(u"http://b/"));
    graph->SetPrefix(a, U(u"p"));
    // The graph accepts the same prefix for two namespaces; telling them apart is left to the
    // writer.
    graph->SetPrefix(b, U(u"p"));
    RDF::CResource* s = graph->GetResource(graph->GetUri(U(u"urn:s")), true);
    s->AddProperty(graph->GetPropertyUri(a, U(u"x")), graph->CreatePlainLiteral(U(u"1"), nullptr));
    s->AddProperty(graph->GetPropertyUri(b, U(u"y")), graph->CreatePlainLiteral(U(u"2"), nullptr));
    SWritten w;
    std::string text = w.Write(graph, RDF::CXmlGenerator::eDeclareOnRoot);
    EXPECT_NE(text.find("xmlns:p=\"http://a/\""), std::string::npos) << text;
    EXPECT_NE(text.find("xmlns:p_0=\"http://b/\""), std::string::npos) << text;
    EXPECT_NE(text.find("<p_0:y>2</p_0:y>"), std::string::npos) << text;
}

// A prefix that is no XML name (a damaged extension schema's "pdfua*d", or one with a colon) is
// not written: the packet would be one no reader parses. One is invented instead.
TEST(RdfXmlWriter, PrefixesThatAreNoXmlNameAreInvented) {
    // An asterisk is not allowed in an XML name, a colon would split the prefix in two, and a
    // digit cannot come first.
    for (const char16_t* szPrefix : {u"pdfua*d", u"a:b", u"1st"}) {
        BSE::CObjectPtr<RDF::CGraph> graph(new RDF::CGraph(static_cast<XML::CUriPool*>(nullptr)));
        XML::CUri* a = graph->GetUri(U(u"http://a/"));
        graph->SetPrefix(a, U(szPrefix));
        RDF::CResource* s = graph->GetResource(graph->GetUri(U(u"urn:s")), true);
        s->AddProperty(graph->GetPropertyUri(a, U(u"x")), graph->CreatePlainLiteral(U(u"1"), nullptr));
        SWritten w;
        const std::string text = w.Write(graph, RDF::CXmlGenerator::eDeclareOnRoot);
        // Nothing of the bad prefix is reused. The invented one is plain ns, as no other namespace
        // here competes for it.
        EXPECT_NE(text.find("xmlns:ns=\"http://a/\""), std::string::npos) << text;
        EXPECT_NE(text.find("<ns:x>1</ns:x>"), std::string::npos) << text;
    }
}

TEST(RdfXmlWriter, LiteralsWithoutLanguageUnderALanguage) {
    BSE::CObjectPtr<RDF::CGraph> graph(new RDF::CGraph(static_cast<XML::CUriPool*>(nullptr)));
    XML::CUri* ns = graph->GetUri(U(u"http://a/"));
    graph->SetPrefix(ns, U(u"a"));
    RDF::CResource* s = graph->GetResource(graph->GetUri(U(u"urn:s")), true);
    RDF::CResource* alt = graph->GetResource(nullptr, true);
    // Built by hand the way the reader would leave it: the type comes first, pointing to the
    // resource named by the Alt URI, and then the numbered items.
    alt->AddProperty(graph->GetRdfUri(U(u"type")), graph->GetResource(graph->GetRdfUri(U(u"Alt")), true));
    alt->AddProperty(graph->GetRdfUri(U(u"_1")), graph->CreatePlainLiteral(U(u"d"), U(u"x-default")));
    // The same language appears twice in one Alt. The graph takes both items, and the check below
    // concerns the first.
    alt->AddProperty(graph->GetRdfUri(U(u"_2")), graph->CreatePlainLiteral(U(u"t"), U(u"x-default")));
    s->AddProperty(graph->GetPropertyUri(ns, U(u"t")), alt);
    s->AddProperty(graph->GetPropertyUri(ns, U(u"typed")), graph->CreateTypedLiteral(U(u"5"), graph->GetUri(U(u"http://t/int"))));
    SWritten w;
    std::string text = w.Write(graph, RDF::CXmlGenerator::eXmpOptions);
    EXPECT_NE(text.find("<rdf:li xml:lang=\"x-default\">d</rdf:li>"), std::string::npos) << text;
    // The datatype directly follows the element name and ends the tag, so a typed literal is
    // written without xml:lang.
    EXPECT_NE(text.find("<a:typed rdf:datatype=\"http://t/int\">5</a:typed>"), std::string::npos) << text;
    // A null graph yields no element, and the helper reports that with its marker instead of
    // saving the document.
    EXPECT_EQ(w.Write(nullptr, 0), "<null>");
}

} // namespace
