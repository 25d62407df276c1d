// XMP trees from RDF graphs and back: the XMP restrictions of RDF and their findings.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "packet_test_util.h"
#include "xmp/rdfgraph.h"
#include "xmp/rdfxml.h"
#include "xmp/xmprdf.h"

using namespace xmp_test;
using namespace XMP;

namespace {

// Starts with a blank so that it can be appended directly after an element name or another
// attribute.
const std::string kEx = " xmlns:ex='http://ex.example/'";

// Makes one rdf:Description with the ex namespace declared. The second argument is a whole
// attribute, so a test can choose another subject than the empty one.
std::string Desc(const std::string& content, const std::string& about = "rdf:about=''") {
    return "<rdf:Description " + about + kEx + ">" + content + "</rdf:Description>";
}

// A namespace object is a valid key only for trees that use its pool, so it is looked up through
// the tree at hand each time.
XML::CUri* Ex(CMeta* m) { return m->GetUriPool()->Intern(U(u"http://ex.example/")); }

// Descriptions with the same rdf:about are one resource, and their properties end up in one tree
// without a finding. Two different subjects make the read fail even in lax mode. The properties of
// both are still kept, and the first subject becomes the tree's about value.
TEST(XmpRdf, DescriptionsOfOneResourceMerge) {
    SRead same(Packet(Desc("<ex:a>1</ex:a>") + Desc("<ex:b>2</ex:b>")), true);
    EXPECT_FALSE(same.failed);
    EXPECT_TRUE(same.collector.m_findings.empty());
    EXPECT_EQ(same.Meta()->GetPropertyCount(), 2);
    SRead two(Packet(Desc("<ex:a>1</ex:a>", "rdf:about='urn:one'") + Desc("<ex:b>2</ex:b>", "rdf:about='urn:two'")), false);
    EXPECT_TRUE(two.failed);
    EXPECT_EQ(two.collector.Codes(), (std::vector<uint32_t>{0x0A09C403u}));
    EXPECT_EQ(two.Meta()->GetPropertyCount(), 2) << "the properties of both";
    EXPECT_EQ(Utf8(two.Meta()->GetAbout()->GetText()), "urn:one");
}

// A top-level description without rdf:about is accepted. It gives one finding in strict mode and
// none otherwise, and it is not a failure in either mode.
TEST(XmpRdf, BlankTopLevelDescriptions) {
    SRead lax(Packet("<rdf:Description" + kEx + "><ex:a>1</ex:a></rdf:Description>"), false);
    EXPECT_TRUE(lax.collector.m_findings.empty());
    EXPECT_FALSE(lax.failed);
    EXPECT_EQ(lax.Meta()->GetPropertyCount(), 1);
    SRead strict(Packet("<rdf:Description" + kEx + "><ex:a>1</ex:a></rdf:Description>"), true);
    EXPECT_EQ(strict.collector.Codes(), (std::vector<uint32_t>{0x0A09C40Cu}));
    EXPECT_FALSE(strict.failed);
}

// A resource with an rdf:value is not read as a structure. The rdf:value becomes the literal
// itself and its sibling ex:q becomes a qualifier on it. The writer has to turn this back into the
// same form.
TEST(XmpRdf, ValueWithQualifiersRoundTrips) {
    SRead r(Packet(Desc("<ex:p rdf:parseType='Resource'><rdf:value>v</rdf:value><ex:q>qv</ex:q></ex:p>")), true);
    EXPECT_TRUE(r.collector.m_findings.empty());
    CNode* p = r.Meta()->GetProperty(Ex(r.Meta()), U(u"p"));
    ASSERT_NE(p, nullptr);
    ASSERT_TRUE(p->IsLiteral());
    EXPECT_EQ(Utf8(p->GetValue()), "v");
    ASSERT_TRUE(p->HasQualifiers());
    EXPECT_EQ(Utf8(p->GetQualifier(Ex(r.Meta()), U(u"q"))->GetValue()), "qv");
    std::string text = Written(r.packet);
    EXPECT_NE(text.find("<ex:p rdf:parseType=\"Resource\">\n        <rdf:value>v</rdf:value>\n        <ex:q>qv</ex:q>"),
              std::string::npos)
        << text;
}

// Numbered items count from 1 and slots from 0, so rdf:_3 lands in slot 2 of an array of three.
// The slots before it are null, and code that walks an array must expect that.
TEST(XmpRdf, ArrayItems) {
    SRead r(Packet(Desc("<ex:a><rdf:Bag><rdf:_3>c</rdf:_3></rdf:Bag></ex:a>")), true);
    EXPECT_TRUE(r.collector.m_findings.empty());
    CArray* a = r.Meta()->GetProperty(Ex(r.Meta()), U(u"a"))->AsArray();
    ASSERT_NE(a, nullptr);
    ASSERT_EQ(a->GetCount(), 3);
    EXPECT_EQ(a->GetAt(0), nullptr);
    EXPECT_EQ(a->GetAt(1), nullptr);
    EXPECT_EQ(Utf8(a->GetAt(2)->GetValue()), "c");
    // The array is written compacted: the empty slots are gone, the item stays.
    BSE::CObjectPtr<XML::CUriPool> pool(r.Meta()->GetUriPool());
    SRead back(Written(r.packet), true, pool);
    CArray* written = back.Meta()->GetProperty(Ex(back.Meta()), U(u"a"))->AsArray();
    ASSERT_EQ(written->GetCount(), 1);
    EXPECT_EQ(Utf8(written->GetAt(0)->GetValue()), "c");
    // The number 0, a name from another namespace and a name without a number are not array items.
    // Each is dropped with one finding and a failure, and the proper item beside it stays.
    for (const char* item : {"<rdf:_0>z</rdf:_0>", "<ex:foreign>f</ex:foreign>", "<rdf:_x>x</rdf:_x>"}) {
        SRead bad(Packet(Desc(std::string("<ex:a><rdf:Seq><rdf:li>1</rdf:li>") + item + "</rdf:Seq></ex:a>")), false);
        SCOPED_TRACE(item);
        EXPECT_TRUE(bad.failed);
        EXPECT_EQ(bad.collector.Count(0x8A094405u), 1);
        EXPECT_EQ(bad.Meta()->GetProperty(Ex(bad.Meta()), U(u"a"))->AsArray()->GetCount(), 1);
    }
    // An item number far beyond the array's items is refused instead of growing the array.
    SRead far(Packet(Desc("<ex:a><rdf:Seq><rdf:_4000000000>1</rdf:_4000000000><rdf:_900000>2</rdf:_900000></rdf:Seq></ex:a>")),
              false);
    EXPECT_TRUE(far.failed);
    // Both numbers are refused, so the array stays empty. The first, 4000000000, is also larger
    // than a signed 32-bit integer can hold.
    EXPECT_EQ(far.Meta()->GetProperty(Ex(far.Meta()), U(u"a"))->AsArray()->GetCount(), 0);
}

// Repeating a property with an equal value is harmless: lax mode is silent and strict mode reports
// it without failing. Two different values fail in both respects, with the same code, and the
// finding names the property.
TEST(XmpRdf, RepeatedProperties) {
    SRead equal(Packet(Desc("<ex:a>1</ex:a><ex:a>1</ex:a>")), false);
    EXPECT_FALSE(equal.failed);
    EXPECT_TRUE(equal.collector.m_findings.empty());
    SRead equalStrict(Packet(Desc("<ex:a>1</ex:a><ex:a>1</ex:a>")), true);
    EXPECT_FALSE(equalStrict.failed);
    EXPECT_EQ(equalStrict.collector.Codes(), (std::vector<uint32_t>{0x0A09C40Eu}));
    // The property between the two makes the order visible. The later value 2 replaces 1, but "a"
    // must still come before "b".
    SRead different(Packet(Desc("<ex:a>1</ex:a><ex:b>x</ex:b><ex:a>2</ex:a>")), false);
    EXPECT_TRUE(different.failed);
    ASSERT_EQ(different.collector.Codes(), (std::vector<uint32_t>{0x0A09C40Eu}));
    EXPECT_EQ(different.collector.m_findings[0].Prop("prefix"), "ex");
    EXPECT_EQ(different.collector.m_findings[0].Prop("name"), "a");
    XMP::CMeta* m = different.Meta();
    EXPECT_EQ(Utf8(m->GetProperty(Ex(m), U(u"a"))->GetValue()), "2") << "the later value stays";
    EXPECT_EQ(Utf8(m->GetPropertyName(m->GetFirstPosition())), "a") << "in the earlier place";
}

// RDF types and datatypes have no place in the tree, so they are reported and dropped while the
// content is kept. Inside a property both cause a failure. The finding for a typed node carries
// the prefix and name of the type.
TEST(XmpRdf, TypesAndTypedLiterals) {
    SRead typed(Packet(Desc("<ex:a><ex:Thing><ex:f>1</ex:f></ex:Thing></ex:a>")), false);
    EXPECT_TRUE(typed.failed);
    ASSERT_EQ(typed.collector.Codes(), (std::vector<uint32_t>{0x0A09C407u}));
    EXPECT_EQ(typed.collector.m_findings[0].Prop("prefix"), "ex");
    EXPECT_EQ(typed.collector.m_findings[0].Prop("name"), "Thing");
    CNode* a = typed.Meta()->GetProperty(Ex(typed.Meta()), U(u"a"));
    ASSERT_NE(a, nullptr);
    EXPECT_TRUE(a->IsStructure());
    EXPECT_EQ(Utf8(a->AsStructure()->GetProperty(Ex(typed.Meta()), U(u"f"))->GetValue()), "1");
    SRead literal(Packet(Desc("<ex:n rdf:datatype='http://www.w3.org/2001/XMLSchema#int'>5</ex:n>")), false);
    EXPECT_TRUE(literal.failed);
    EXPECT_EQ(literal.collector.Codes(), (std::vector<uint32_t>{0x0A09C408u}));
    EXPECT_EQ(Utf8(literal.Meta()->GetProperty(Ex(literal.Meta()), U(u"n"))->GetValue()), "5");
    // A type on the top-level node is milder than one on a nested node: it has a code of its own
    // and does not set the failed flag.
    SRead top(Packet("<ex:Top rdf:about=''" + kEx + "><ex:a>1</ex:a></ex:Top>"), true);
    EXPECT_FALSE(top.failed);
    EXPECT_EQ(top.collector.Codes(), (std::vector<uint32_t>{0x0A09C404u}));
    EXPECT_EQ(top.Meta()->GetPropertyCount(), 1);
}

// The URI ends in a letter, whereas the other namespaces here end in "/" or "#". Only strict mode
// reports this. The last argument changes the code: with 1 it is 0x0A09440B and with 4 it is
// 0x0A09C40B.
TEST(XmpRdf, NamespacesThatDoNotEndProperly) {
    const std::string body = "<rdf:Description rdf:about='' xmlns:bad='http://bad.example/ns'><bad:a>1</bad:a></rdf:Description>";
    SRead level1(Packet(body), true, nullptr, 1);
    EXPECT_EQ(level1.collector.Codes(), (std::vector<uint32_t>{0x0A09440Bu}));
    SRead level4(Packet(body), true, nullptr, 4);
    ASSERT_EQ(level4.collector.Codes(), (std::vector<uint32_t>{0x0A09C40Bu}));
    EXPECT_EQ(level4.collector.m_findings[0].Prop("uri"), "http://bad.example/ns");
    SRead lax(Packet(body), false);
    EXPECT_TRUE(lax.collector.m_findings.empty());
}

// References can turn a short RDF text into an endless or enormous tree. The test covers a
// resource that refers to itself, one that is reached by very many paths, and a long chain.
TEST(XmpRdf, CircularReferencesAndSharedResourcesAreBounded) {
    SRead self(Packet(Desc("<ex:me rdf:resource='urn:self'/>", "rdf:about='urn:self'")), false);
    EXPECT_TRUE(self.failed);
    // The property points back at the resource that holds it, so following it would never end. It
    // is cut with a single finding.
    EXPECT_EQ(self.collector.Count(0x8A09440Du), 1);
    // Each resource refers twice to the next: reading every path would take 2^40 steps.
    std::string body;
    for (int i = 0; i < 40; ++i)
        body += "<rdf:Description rdf:about='urn:n" + std::to_string(i) + "'" + kEx + "><ex:l rdf:resource='urn:n" +
                std::to_string(i + 1) + "'/><ex:r rdf:resource='urn:n" + std::to_string(i + 1) + "'/></rdf:Description>";
    auto start = std::chrono::steady_clock::now();
    SRead shared(Packet(body), false);
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 5.0);
    ASSERT_TRUE(shared.packet);
    EXPECT_TRUE(shared.failed);
    // The bound is reported once for the whole read, not once for each path that is cut, so the
    // list of findings stays small too.
    EXPECT_EQ(shared.collector.Count(0x8A09440Du), 1);
    // A long chain of references is cut at the nesting bound.
    std::string chain;
    // With 3000 links and only one path, the total work is small here, so it is depth alone that
    // is tested.
    for (int i = 0; i < 3000; ++i)
        chain += "<rdf:Description rdf:about='urn:c" + std::to_string(i) + "'" + kEx + "><ex:next rdf:resource='urn:c" +
                 std::to_string(i + 1) + "'/></rdf:Description>";
    SRead deep(Packet(chain), false);
    ASSERT_TRUE(deep.packet);
    EXPECT_TRUE(deep.failed);
}

// Calls the generator directly instead of writing a packet, so the element tree can be examined
// before it is turned into text.
TEST(XmpRdf, WritingGivesRdfItsPrefixAndTheToolkit) {
    BSE::CObjectPtr<CMeta> meta(new CMeta());
    XML::CUri* ns = meta->GetUriPool()->Intern(U(u"http://n/"));
    meta->SetLiteral(ns, U(u"p"), U(u"v"));
    // The document shares the tree's pool, so the same URI gives the same object in both. The
    // pointer comparison at the end depends on that.
    BSE::CObjectPtr<XML::CDocument> doc(new XML::CDocument(meta->GetUriPool()));
    CRdfGenerator generator;
    BSE::CObjectPtr<XML::CElement> x = generator.Generate(meta, doc, RDF::CXmlGenerator::eXmpOptions);
    ASSERT_TRUE(x);
    EXPECT_EQ(Utf8(x->GetName()), "x:xmpmeta");
    EXPECT_EQ(x->GetParentNode(), nullptr) << "not attached yet";
    U16String tk;
    EXPECT_TRUE(x->GetAttributeNS(doc->GetUri(U(u"adobe:ns:meta/")), U(u"xmptk"), tk));
    EXPECT_EQ(Utf8(tk.GetData()), "Tarnwell(TM) XMP Library 6.27.2.6 (https://www.tarnwell.com)");
    XML::CUri* rdf = meta->GetUriPool()->Intern(RDF::CGraph::GetRdfNamespaceText());
    // Generating has a side effect on the tree: the rdf namespace had no prefix set by this test
    // and has one afterwards.
    EXPECT_EQ(Utf8(meta->GetPrefix(rdf)), "rdf");
    XML::CElement* r = x->GetFirstChildElement();
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(Utf8(r->GetName()), "rdf:RDF");
    // The unprefixed namespace is the default namespace of its description.
    EXPECT_EQ(Utf8(r->GetFirstChildElement()->GetFirstChildElement()->GetName()), "p");
    // The name "p" alone does not show which namespace it is in, so the URI object is compared as
    // well.
    EXPECT_EQ(r->GetFirstChildElement()->GetFirstChildElement()->GetNamespaceUri(), doc->GetUri(U(u"http://n/")));
}



} // namespace
