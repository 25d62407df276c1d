// The XML document model: parsing, navigation, editing, ownership, typed readers, error
// paths and the bounds against hostile input.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "streams/memorystream.h"
#include "xmp/traverser.h"
#include "xmp/xmlnode.h"
#include "xmp_test_util.h"

using namespace xmp_test;
using namespace XML;

namespace {

// Holds one parsed text together with everything reported while reading it. The order of the
// fields matters: doc is given the address of collector, so collector has to be built before it
// and destroyed after it.
struct SParsed {
    CCollector collector;
    BSE::CObjectPtr<CDocument> doc;
    explicit SParsed(const std::string& text, bool keepBlanks = true) {
        auto m = MemoryOf(text);
        // Parsing takes place inside this constructor, so a test can look at IsValid() and the
        // findings straight away. Malformed text gives a document object that is not valid, not a
        // null pointer.
        doc = new CDocument(m.Get(), nullptr, keepBlanks, nullptr, &collector);
    }
};

// Serialises into memory and returns the bytes, so tests can compare whole documents as strings.
// Without the declaration the result starts at the first node but still ends with a line break.
std::string Saved(CDocument* doc, bool declaration = true) {
    BSE::CObjectPtr<BSE::CMemoryStream> out(new BSE::CMemoryStream());
    // EXPECT_TRUE is needed here because the ASSERT macros return without a value and so do not
    // compile in a function that returns a string.
    EXPECT_TRUE(doc->Save(out, declaration));
    return ContentOf(out);
}

TEST(XmlDocument, NewDocumentSavesDeclarationAndRoot) {
    BSE::CObjectPtr<CDocument> doc(new CDocument());
    ASSERT_TRUE(doc->IsValid());
    EXPECT_EQ(Utf8(doc->GetNodeName()), "#document");
    EXPECT_EQ(doc->GetNodeType(), eDocumentNode);
    doc->AppendChild(doc->CreateElement(U(u"root")));
    EXPECT_EQ(Saved(doc), "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<root/>\n");
}

TEST(XmlDocument, ParseFailuresReportFatalErrors) {
    // The four inputs fail in different ways: a root that is never closed, no input at all, an end
    // tag of another name, and a declaration with no root element after it. All of them must end
    // in the same error code.
    for (const char* text : {"<root><a>x</a>", "", "<a></b>", "<?xml version='1.0'?>"}) {
        SParsed p(text);
        SCOPED_TRACE(text);
        EXPECT_FALSE(p.doc->IsValid());
        const SFinding* f = p.collector.Find(0x8A080000u);
        ASSERT_NE(f, nullptr);
        EXPECT_TRUE(f->Has("message"));
        EXPECT_TRUE(f->Has("line"));
        EXPECT_TRUE(f->Has("column"));
        // libxml2 ends its messages with a line break, which must be gone by the time the message
        // is stored as a property.
        EXPECT_NE(f->Prop("message").back(), '\n');
    }
}

TEST(XmlDocument, ScratchTextIsOverwrittenByTheNextCall) {
    SParsed p("<r><a>first</a><b>second</b></r>");
    ASSERT_TRUE(p.doc->IsValid());
    CElement* r = p.doc->GetDocumentElement();
    CElement* a = r->GetFirstChildElement();
    CElement* b = a->GetNextSiblingElement();
    // The returned pointer is only good until the next call that fills the scratch text. Utf8
    // makes a std::string from it, which is why the comparison with "first" holds while t1 itself
    // changes later.
    const unsigned short* t1 = a->GetTextContent();
    EXPECT_EQ(Utf8(t1), "first");
    const unsigned short* t2 = b->GetTextContent();
    EXPECT_EQ(Utf8(t2), "second");
    EXPECT_EQ(Utf8(t1), "second") << "the first result lives in the same scratch text";
    // An element's text is that of all its descendants joined in document order with nothing
    // between them. The document node itself has no text content and gives null.
    EXPECT_EQ(Utf8(r->GetTextContent()), "firstsecond");
    EXPECT_EQ(p.doc->GetTextContent(), nullptr);
}

TEST(XmlDocument, AttributesInDocumentOrder) {
    SParsed p("<r a='1' b='2' c='3'><e/></r>");
    CElement* r = p.doc->GetDocumentElement();
    ASSERT_NE(r->GetLastAttribute(), nullptr);
    EXPECT_EQ(Utf8(r->GetLastAttribute()->GetName()), "c");
    EXPECT_EQ(Utf8(r->GetFirstAttribute()->GetName()), "a");
    EXPECT_EQ(Utf8(r->GetFirstAttribute()->GetNextAttribute()->GetValue()), "2");
    EXPECT_EQ(Utf8(r->GetLastAttribute()->GetPreviousAttribute()->GetName()), "b");
    EXPECT_EQ(r->GetFirstChildElement()->GetLastAttribute(), nullptr);
    EXPECT_TRUE(r->HasAttributes());
    EXPECT_FALSE(r->GetFirstChildElement()->HasAttributes());
    unsigned short buf[8];
    // The result counts 16-bit units including the terminating zero, so the one-character value
    // "2" gives 2. A null buffer of size 0 only asks for the length needed, and 0 means that there
    // is no such attribute.
    EXPECT_EQ(r->GetAttribute(U(u"b"), nullptr, 0), 2u);
    EXPECT_EQ(r->GetAttribute(U(u"b"), buf, 8), 2u);
    EXPECT_EQ(Utf8(buf), "2");
    EXPECT_EQ(r->GetAttribute(U(u"zz"), buf, 8), 0u);
}

TEST(XmlDocument, NumberListsAndTypedReaders) {
    // The list starts with a blank and has runs of two and three blanks, so the readers must treat
    // any run of blanks as one separator and must not count an empty item at the front.
    SParsed p("<r><l> 1  22   333</l><d>2.5 x 7</d><i>42</i><h>1F</h><bad>x</bad></r>");
    CElement* r = p.doc->GetDocumentElement();
    CElement* l = r->GetFirstChildElement();
    int v[5] = {0, 0, 0, 0, 0};
    // The second argument is the capacity of the array. With room for two, reading stops after 1
    // and 22, the result is the number of items taken, and v[2] keeps its 0.
    EXPECT_EQ(l->GetTextAsIntegerList(v, 2), 2);
    EXPECT_EQ(v[0], 1);
    EXPECT_EQ(v[1], 22);
    EXPECT_EQ(v[2], 0);
    EXPECT_EQ(l->GetTextAsIntegerList(v, 5), 3);
    EXPECT_EQ(v[2], 333);
    double d[3] = {-1, -1, -1};
    // The count includes items that do not scan: "2.5 x 7" gives 3 although only two slots are
    // written. Callers who must tell a bad item apart have to preset the array, as done here with
    // -1.
    EXPECT_EQ(l->GetNextSiblingElement()->GetTextAsDoubleList(d, 3), 3);
    EXPECT_DOUBLE_EQ(d[0], 2.5);
    EXPECT_DOUBLE_EQ(d[1], -1) << "an item that does not scan leaves its slot";
    EXPECT_DOUBLE_EQ(d[2], 7);
    int i = 0;
    EXPECT_TRUE(r->FindChildElement(nullptr, U(u"i"))->GetTextAsInteger(i));
    EXPECT_EQ(i, 42);
    unsigned int h = 0;
    EXPECT_TRUE(r->FindChildElement(nullptr, U(u"h"))->GetTextAsHex(h));
    EXPECT_EQ(h, 0x1Fu);
    // A failed read returns false and leaves the variable alone, so i still holds the 42 from the
    // read above.
    EXPECT_FALSE(r->FindChildElement(nullptr, U(u"bad"))->GetTextAsInteger(i));
    EXPECT_EQ(i, 42);
}

TEST(XmlDocument, NodeNamesAndValuesByKind) {
    SParsed p("<?pi data?><!--c--><p:r xmlns:p='urn:p' p:a='v'>t<![CDATA[cd]]><d>2024-01-31T23:59:59Z</d></p:r>");
    // The processing instruction and the comment stand before the root, so they are children of
    // the document and the root is only its third child. GetDocumentElement skips them.
    CNode* pi = p.doc->GetFirstChild();
    CNode* comment = pi->GetNextSibling();
    CElement* r = p.doc->GetDocumentElement();
    CNode* text = r->GetFirstChild();
    // Text and CDATA that touch stay two nodes after parsing, each with its own type and value.
    CNode* cdata = text->GetNextSibling();
    BSE::CObjectPtr<CDocumentFragment> fragment(p.doc->CreateDocumentFragment());
    // One row per node kind. Kinds without a name of their own report a fixed one starting with #,
    // and element, document and fragment have no value, written here as <null>.
    struct {
        CNode* node;
        int type;
        const char* name;
        const char* value;
    } cases[] = {
        {pi, eProcessingInstructionNode, "pi", "data"},
        {comment, eCommentNode, "#comment", "c"},
        {r, eElementNode, "p:r", "<null>"},
        {r->GetFirstAttribute(), eAttributeNode, "p:a", "v"},
        {text, eTextNode, "#text", "t"},
        {cdata, eCDataNode, "#cdata-section", "cd"},
        {p.doc.Get(), eDocumentNode, "#document", "<null>"},
        {fragment.Get(), eDocumentFragmentNode, "#document-fragment", "<null>"},
    };
    for (const auto& c : cases) {
        ASSERT_NE(c.node, nullptr) << c.name;
        EXPECT_EQ(c.node->GetNodeType(), c.type);
        EXPECT_EQ(Utf8(c.node->GetName()), c.name);
        EXPECT_EQ(Utf8(c.node->GetValue()), c.value) << c.name;
    }
    BSE::CDate date;
    EXPECT_TRUE(r->GetLastChildElement()->GetTextAsDate(date));
    EXPECT_EQ(date.GetYear(), 2024);
    // The root's text is everything joined, "tcd2024-01-31T23:59:59Z", which does not read as a
    // date, while the d element alone does.
    EXPECT_FALSE(r->GetTextAsDate(date));
    EXPECT_FALSE(cdata->IsBlank());
    EXPECT_TRUE(r->HasNonBlankText());
    // With no include elements in the document there is nothing to do, and that counts as success.
    EXPECT_TRUE(r->ProcessXIncludes());
    // Only the full sequence ]]> would end a CDATA section, so two brackets followed by another
    // character must be kept unchanged.
    BSE::CObjectPtr<CCData> made(p.doc->CreateCDataSection(U(u"a]]b")));
    EXPECT_EQ(Utf8(made->GetValue()), "a]]b");
}

// Case does not matter and a word is judged by how it begins: "yesterday" reads as true and "none"
// as false. Leading blanks are not skipped, so " true" has no value at all.
TEST(XmlDocument, BooleanWords) {
    struct {
        const char* text;
        int expected; // 1 true, 0 false, -1 no value
    } cases[] = {{"1", 1},   {"true", 1},  {"TRUE", 1}, {"Yes", 1},   {"yesterday", 1}, {"0", 0},
                 {"false", 0}, {"No", 0}, {"none", 0}, {"maybe", -1}, {"", -1},        {" true", -1}};
    for (const auto& c : cases) {
        SParsed p(std::string("<b>") + c.text + "</b>");
        CElement* b = p.doc->GetDocumentElement();
        bool value = false;
        // Starts as true so that the rows with no value can show that a failed read does not write
        // to its argument. GetTextAsBooleanDefault then has to hand back the default it was given.
        bool untouched = true;
        bool ok = b->GetTextAsBoolean(untouched);
        SCOPED_TRACE(c.text);
        if (c.expected < 0) {
            EXPECT_FALSE(ok);
            EXPECT_TRUE(untouched);
            EXPECT_TRUE(b->GetTextAsBooleanDefault(true));
        } else {
            EXPECT_TRUE(b->GetTextAsBoolean(value));
            EXPECT_EQ(value, c.expected == 1);
        }
    }
}

TEST(XmlDocument, LookupText) {
    const unsigned short* table[] = {U(u"alpha"), U(u"beta"), U(u"gamma")};
    const int values[] = {10, 20, 30};
    int v = -1;
    // Without a value table the result is the index of the match, here 1. With one it is the entry
    // at that index, so "gamma" at index 2 gives 30.
    EXPECT_TRUE(LookupText(U(u"beta"), table, 3, nullptr, v));
    EXPECT_EQ(v, 1);
    EXPECT_TRUE(LookupText(U(u"gamma"), table, 3, values, v));
    EXPECT_EQ(v, 30);
    // The count limits the search: with 2 the third entry is never reached. The comparison is
    // exact, so "Beta" does not match "beta".
    EXPECT_FALSE(LookupText(U(u"gamma"), table, 2, values, v));
    EXPECT_FALSE(LookupText(U(u"Beta"), table, 3, values, v));
}

TEST(XmlDocument, AppendedTextMergesIntoAdjacentText) {
    BSE::CObjectPtr<CDocument> doc(new CDocument());
    CElement* r = doc->CreateElement(U(u"r"));
    doc->AppendChild(r);
    BSE::CObjectPtr<CText> first(doc->CreateTextNode(U(u"ab")));
    EXPECT_EQ(r->AppendChild(first), first.Get());
    BSE::CObjectPtr<CText> second(doc->CreateTextNode(U(u"cd")));
    // libxml2 merges a text node into a neighbouring text node and frees the one passed in.
    // Callers must therefore go on with the returned node, which here is first, and not with the
    // one they appended.
    CNode* holder = r->AppendChild(second);
    EXPECT_EQ(holder, first.Get());
    // The CObjectPtr keeps the wrapper object alive, so it may still be asked, but the tree node
    // behind it is gone and IsValid() says so.
    EXPECT_FALSE(second->IsValid()) << "the merged node was freed";
    EXPECT_EQ(r->GetFirstChild(), r->GetLastChild());
    EXPECT_EQ(Utf8(r->GetTextContent()), "abcd");
}

TEST(XmlDocument, RemovedNodesAreFreedOrKept) {
    SParsed p("<r><a><x/></a><b/></r>");
    CElement* r = p.doc->GetDocumentElement();
    {
        // The returned object owns the detached subtree. As long as it is held, the node stays
        // valid without a parent and can be put back into the tree.
        BSE::CObjectPtr<CNode> removed = r->RemoveChild(r->GetFirstChildElement());
        ASSERT_TRUE(removed);
        EXPECT_TRUE(removed->IsValid());
        EXPECT_EQ(removed->GetParentNode(), nullptr);
        EXPECT_EQ(Utf8(r->GetFirstChildElement()->GetName()), "b");
        // Kept: it can be appended elsewhere in the same document.
        r->GetFirstChildElement()->AppendChild(removed);
        EXPECT_EQ(Saved(p.doc, false), "<r>\n  <b>\n    <a>\n      <x/>\n    </a>\n  </b>\n</r>\n");
    }
    BSE::CObjectPtr<CNode> b = r->RemoveChild(r->GetFirstChildElement());
    // After the move above, b holds a and a holds x, so two steps down lead to x.
    CElement* x = static_cast<CElement*>(b->GetFirstChild()->GetFirstChild());
    BSE::CObjectPtr<CElement> xHold(x);
    b = nullptr; // the removed subtree is freed with its last reference
    // Holding a descendant does not keep a removed subtree alive. Only the reference to its top
    // node does, so xHold is left with a wrapper that has no node.
    EXPECT_FALSE(xHold->IsValid());
    EXPECT_EQ(Saved(p.doc, false), "<r/>\n");
}

TEST(XmlDocument, ReleasingTheDocumentDetachesHeldNodes) {
    // Declared outside the block so that these references outlive the document, which is destroyed
    // together with p at the closing brace.
    BSE::CObjectPtr<CElement> held, orphan;
    BSE::CObjectPtr<CNamespaceDecl> decl;
    {
        SParsed p("<r xmlns:p='urn:p'><p:e a='1'/></r>");
        held = p.doc->GetDocumentElement()->GetFirstChildElement();
        decl = held->GetNamespaceDecl();
        // Created by the document but never appended. It must be detached with the document all
        // the same, although no walk over the tree would find it.
        orphan = p.doc->CreateElement(U(u"loose"));
        ASSERT_TRUE(held->IsValid());
        EXPECT_EQ(Utf8(decl->GetPrefix()), "p");
    }
    EXPECT_FALSE(held->IsValid());
    EXPECT_FALSE(orphan->IsValid());
    EXPECT_FALSE(decl->IsValid());
    // Wrappers that outlive their document answer with null instead of reading freed memory, so
    // late calls from holders stay harmless.
    EXPECT_EQ(held->GetFirstAttribute(), nullptr);
    EXPECT_EQ(held->GetTextContent(), nullptr);
    EXPECT_EQ(held->GetParentNode(), nullptr);
}

TEST(XmlDocument, ReplaceInsertPrependAndClone) {
    SParsed p("<r><a/><b/></r>");
    CElement* r = p.doc->GetDocumentElement();
    CElement* a = r->GetFirstChildElement();
    // The replaced node comes back as the same wrapper object that a points to. Holding it in old
    // is what keeps the node alive for the InsertBefore below.
    BSE::CObjectPtr<CNode> old = r->ReplaceChild(p.doc->CreateElement(U(u"z")), a);
    EXPECT_EQ(old.Get(), a);
    EXPECT_EQ(old->GetParentNode(), nullptr);
    // The children are now z and b. Inserting before the last child gives z, a, b, and the comment
    // then goes in front of them all.
    r->InsertBefore(old, r->GetLastChild());
    r->PrependChild(p.doc->CreateComment(U(u"c")));
    EXPECT_EQ(Saved(p.doc, false), "<r>\n  <!--c-->\n  <z/>\n  <a/>\n  <b/>\n</r>\n");
    // The copy includes the children and belongs to no parent, while the original stays where it
    // is.
    BSE::CObjectPtr<CNode> copy = r->CloneNode();
    ASSERT_TRUE(copy);
    EXPECT_NE(copy.Get(), r);
    EXPECT_EQ(copy->GetParentNode(), nullptr);
    EXPECT_EQ(Utf8(copy->GetFirstChildElement()->GetName()), "z");
    BSE::CObjectPtr<CDocument> other(new CDocument());
    // With a document as argument the copy is made for that document, so it can be appended there.
    // The source element is not moved.
    BSE::CObjectPtr<CNode> moved = r->CloneNode(other);
    other->AppendChild(moved);
    EXPECT_EQ(Saved(other, false), "<r>\n  <!--c-->\n  <z/>\n  <a/>\n  <b/>\n</r>\n");
    // A node cannot become its own descendant.
    EXPECT_EQ(r->GetFirstChildElement()->AppendChild(r), nullptr);
}

TEST(XmlDocument, MovedSubtreesKeepTheirNamespaces) {
    SParsed p("<r><a xmlns:p='urn:p'><p:e p:x='1'/></a></r>");
    CElement* r = p.doc->GetDocumentElement();
    CElement* a = r->GetFirstChildElement();
    // Held across the next two steps. Without the reference the subtree would be freed before it
    // could be appended again.
    BSE::CObjectPtr<CNode> moved = a->RemoveChild(a->GetFirstChildElement());
    // The result is dropped at once, which frees a and with it the xmlns:p declaration that both
    // the element p:e and its attribute p:x relied on.
    r->RemoveChild(a); // the element that declared the namespace is freed
    r->AppendChild(moved);
    // The moved element now carries the declaration itself, and only once, although element and
    // attribute both use it.
    EXPECT_EQ(Saved(p.doc, false), "<r>\n  <p:e xmlns:p=\"urn:p\" p:x=\"1\"/>\n</r>\n");
    // Moving between documents directly.
    BSE::CObjectPtr<CDocument> other(new CDocument());
    {
        SParsed p("<r xmlns:q='urn:q'><q:f/></r>");
        CElement* f = p.doc->GetDocumentElement()->GetFirstChildElement();
        // The node is taken from its old document without RemoveChild. That document ends with the
        // block, so nothing saved below may still depend on it, the declaration of q included.
        other->AppendChild(f);
    }
    EXPECT_EQ(Saved(other, false), "<q:f xmlns:q=\"urn:q\"/>\n");
}

TEST(XmlDocument, FragmentsMoveTheirChildren) {
    BSE::CObjectPtr<CDocument> doc(new CDocument());
    CElement* r = doc->CreateElement(U(u"r"));
    doc->AppendChild(r);
    BSE::CObjectPtr<CDocumentFragment> f(doc->CreateDocumentFragment());
    f->AppendChild(doc->CreateElement(U(u"a")));
    f->AppendChild(doc->CreateTextNode(U(u"t")));
    // Null is the normal result for a fragment, since its children are moved and not the fragment
    // itself. It must not be taken for a failure here, unlike with an ordinary node.
    EXPECT_EQ(r->AppendChild(f), nullptr);
    EXPECT_FALSE(f->HasChildNodes());
    // Mixed content is saved on one line, because indentation would add blanks to the text.
    EXPECT_EQ(Saved(doc, false), "<r><a/>t</r>\n");
}

TEST(XmlDocument, KeepBlanksFalseDropsWhitespaceAndSavingIndents) {
    const char* text = "<r>\n <a>\n  <b/>\n </a>\n</r>";
    SParsed kept(text, true);
    // The blank text nodes come back as read, with their one-space indentation, and saving adds no
    // indentation of its own.
    EXPECT_EQ(Saved(kept.doc, false), std::string(text) + "\n");
    SParsed dropped(text, false);
    ASSERT_TRUE(dropped.doc->IsValid());
    CElement* r = dropped.doc->GetDocumentElement();
    // No blank text node stands in front of the first element any more. That is also what lets
    // saving indent the tree afresh by two spaces a level.
    EXPECT_EQ(r->GetFirstChild(), r->GetFirstChildElement());
    EXPECT_EQ(Saved(dropped.doc, false), "<r>\n  <a>\n    <b/>\n  </a>\n</r>\n");
}

TEST(XmlDocument, NamespacesCompareByUriObject) {
    SParsed p("<r xmlns='urn:d' xmlns:p='urn:p'><p:a/><a/><x:a xmlns:x='urn:p'/></r>");
    CDocument* doc = p.doc;
    CElement* r = doc->GetDocumentElement();
    // The document's pool returns the same object for the same URI text, so the lookups below can
    // compare namespaces by pointer.
    CUri* up = doc->GetUri(U(u"urn:p"));
    CUri* ud = doc->GetUri(U(u"urn:d"));
    EXPECT_EQ(r->GetNamespaceUri(), ud);
    EXPECT_TRUE(r->IsInNamespace(ud));
    EXPECT_EQ(r->GetPrefix(), nullptr);
    CElement* pa = r->FindChildElement(up, U(u"a"));
    ASSERT_NE(pa, nullptr);
    EXPECT_EQ(Utf8(pa->GetName()), "p:a");
    EXPECT_EQ(Utf8(pa->GetLocalName()), "a");
    EXPECT_TRUE(pa->HasPrefix(U(u"p")));
    // The prefix plays no part in the match: x:a is found through urn:p although it was bound
    // under another name than p:a.
    EXPECT_EQ(Utf8(r->FindLastChildElement(up)->GetName()), "x:a");
    EXPECT_EQ(Utf8(r->FindChildElement(ud, U(u"a"))->GetName()), "a");
    // The unprefixed a in between belongs to the default namespace urn:d, so the search passes
    // over it.
    EXPECT_EQ(pa->FindNextSiblingElement(up), r->GetLastChildElement());
    EXPECT_EQ(r->GetLastChildElement()->FindPreviousSiblingElement(up, U(u"a")), pa);
    // A URI object of another pool never matches; a null URI finds elements without namespace.
    BSE::CObjectPtr<CUriPool> other(new CUriPool());
    EXPECT_EQ(r->FindChildElement(other->Intern(U(u"urn:p")), U(u"a")), nullptr);
    // Every child here is in urn:p or urn:d, the unprefixed one through the default declaration,
    // so the search for elements without a namespace finds none.
    EXPECT_EQ(r->FindChildElement(nullptr), nullptr);
}

TEST(XmlDocument, AttributesByNamespace) {
    SParsed p("<r xmlns:p='urn:p' xmlns:q='urn:q' a='1' p:a='2' q:b='3'/>");
    CElement* r = p.doc->GetDocumentElement();
    CUri* up = p.doc->GetUri(U(u"urn:p"));
    CUri* uq = p.doc->GetUri(U(u"urn:q"));
    U16String v;
    // Unlike elements, attributes without a prefix are in no namespace, so null finds a='1' while
    // urn:p finds p:a='2'.
    EXPECT_TRUE(r->GetAttributeNS(nullptr, U(u"a"), v));
    EXPECT_EQ(Utf8(v.GetData()), "1");
    EXPECT_TRUE(r->GetAttributeNS(up, U(u"a"), v));
    EXPECT_EQ(Utf8(v.GetData()), "2");
    EXPECT_FALSE(r->GetAttributeNS(up, U(u"b"), v));
    EXPECT_EQ(Utf8(r->FindFirstAttribute(uq)->GetName()), "q:b");
    EXPECT_EQ(Utf8(r->FindFirstAttribute(nullptr)->GetName()), "a");
    CUri* listed[] = {up};
    // q:b lies outside the one listed namespace. With both listed the answer is false although the
    // plain attribute a is still there, so attributes without a namespace do not count as outside.
    EXPECT_TRUE(r->HasAttributeOutsideNamespaces(listed, 1));
    CUri* both[] = {up, uq};
    EXPECT_FALSE(r->HasAttributeOutsideNamespaces(both, 2));
    EXPECT_TRUE(r->HasAttributeNS(uq, U(u"b")));
    EXPECT_TRUE(r->RemoveAttributeNS(uq, U(u"b")));
    EXPECT_FALSE(r->HasAttributeNS(uq, U(u"b")));
    EXPECT_TRUE(r->SetAttribute(U(u"q:c"), U(u"4")));
    EXPECT_TRUE(r->GetAttributeNS(uq, U(u"c"), v)) << "a qualified name finds its in-scope declaration";
    EXPECT_TRUE(r->RemoveAttribute(U(u"a")));
    EXPECT_FALSE(r->HasAttributeNS(nullptr, U(u"a")));
}

TEST(XmlDocument, DeclaringANamespaceTwiceIsRefused) {
    BSE::CObjectPtr<CDocument> doc(new CDocument());
    CElement* e = doc->CreateElementNS(doc->GetUri(U(u"urn:a")), U(u"a"), U(u"e"));
    doc->AppendChild(e);
    EXPECT_EQ(Utf8(e->GetName()), "a:e");
    // Prefix a was bound on this element when it was created, so a second binding would clash and
    // gives null. The default namespace behaves the same: the first declaration works and the
    // second is refused.
    EXPECT_EQ(e->DeclareNamespace(doc->GetUri(U(u"urn:b")), U(u"a")), nullptr);
    CNamespaceDecl* d = e->DeclareNamespace(doc->GetUri(U(u"urn:b")), nullptr);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->GetPrefix(), nullptr);
    EXPECT_EQ(e->DeclareNamespace(doc->GetUri(U(u"urn:c")), nullptr), nullptr);
    // The prefix xml is bound by the XML standard itself and cannot be declared through this call.
    EXPECT_EQ(e->DeclareNamespace(doc->GetUri(U(u"http://www.w3.org/XML/1998/namespace")), U(u"xml")), nullptr);
    // The attribute takes its prefix from the declaration passed in. As d has none, it is saved as
    // plain x.
    EXPECT_TRUE(e->SetAttributeNS(d, U(u"x"), U(u"1")));
    EXPECT_EQ(Saved(doc, false), "<a:e xmlns:a=\"urn:a\" xmlns=\"urn:b\" x=\"1\"/>\n");
}

TEST(XmlDocument, TextContentRoundTripsSpecialCharacters) {
    BSE::CObjectPtr<CDocument> doc(new CDocument());
    CElement* e = doc->CreateElement(U(u"e"));
    doc->AppendChild(e);
    // The argument is plain text and not markup. It reads back unchanged, and only saving escapes
    // < and &, while quotes need no escaping inside element text.
    EXPECT_TRUE(e->SetTextContent(U(u"a<b & \"c\" \u00e9")));
    EXPECT_EQ(Utf8(e->GetTextContent()), "a<b & \"c\" \xc3\xa9");
    EXPECT_TRUE(e->TextEquals(U(u"a<b & \"c\" \u00e9")));
    EXPECT_EQ(Saved(doc, false), "<e>a&lt;b &amp; \"c\" \xc3\xa9</e>\n");
    EXPECT_TRUE(e->SetLanguage(U(u"de")));
    EXPECT_TRUE(e->LanguageEquals(U(u"de")));
    e->SetLanguage(nullptr);
    // With the attribute removed and nothing to inherit, the language is an empty string and not
    // null.
    EXPECT_EQ(Utf8(e->GetLanguage()), "");
}

TEST(XmlDocument, LanguageAndBaseAreInherited) {
    SParsed p("<r xml:lang='en' xml:base='http://h/a/'><e xml:base='b/'><f/></e></r>");
    CElement* f = p.doc->GetDocumentElement()->GetFirstChildElement()->GetFirstChildElement();
    EXPECT_EQ(Utf8(f->GetLanguage()), "en");
    // f has no xml:base of its own. The b/ of its parent is resolved against the absolute base of
    // the root, and the result is interned in the document's pool, so it equals what GetUri
    // returns for the same text.
    CUri* base = f->GetBaseUri();
    ASSERT_NE(base, nullptr);
    EXPECT_EQ(Utf8(base->GetText()), "http://h/a/b/");
    EXPECT_EQ(base, p.doc->GetUri(U(u"http://h/a/b/")));
}

// Errors reported on nodes climb to the document and carry the node's path.
TEST(XmlDocument, ErrorsCarryTheirXPath) {
    // item occurs twice and needs a position in its path, while a, solo and x are the only ones of
    // their name among their siblings and get none.
    SParsed p("<r><item b='1'/><item b='2'/><a>text</a><solo><x/></solo></r>");
    CElement* r = p.doc->GetDocumentElement();
    CElement* second = r->GetFirstChildElement()->GetNextSiblingElement();
    struct {
        CNode* node;
        const char* path;
    } cases[] = {
        {second->GetAttributeNode(U(u"b")), "/r/item[2]/@b"},
        {r->FindChildElement(nullptr, U(u"a"))->GetFirstChild(), "/r/a/"},
        {r->FindChildElement(nullptr, U(u"solo"))->GetFirstChildElement(), "/r/solo/x"},
        {r, "/r"},
    };
    for (const auto& c : cases) {
        // The collector is shared by all rows, so it is emptied to let each row expect exactly one
        // finding.
        p.collector.Clear();
        ASSERT_NE(c.node, nullptr);
        BSE::ReportError(c.node, new BSE::CError(0x0A090006u));
        ASSERT_EQ(p.collector.m_findings.size(), 1u);
        EXPECT_EQ(p.collector.m_findings[0].Prop("XPath"), c.path);
        // The finding that reaches the collector carries the finished path and must no longer have
        // a ChildPtr property.
        EXPECT_FALSE(p.collector.m_findings[0].Has("ChildPtr"));
    }
}

TEST(XmlDocument, ErrorsWithoutContextAreDropped) {
    BSE::CObjectPtr<CDocument> doc(new CDocument());
    CElement* e = doc->CreateElement(U(u"e"));
    doc->AppendChild(e);
    // This document was created without an error handler. Reporting must then simply end at the
    // document, neither throwing nor failing on the missing handler.
    EXPECT_NO_THROW(BSE::ReportError(e, new BSE::CError(0x8A080000u)));
    EXPECT_EQ(e->OnGetErrorHandler(), nullptr);
}

class CCountingVisitor : public CTraverser {
public:
    // The name is added before the checks, so stop and quit appear in the list themselves. The
    // base method is what goes on to the attributes and children; returning early leaves those
    // out.
    int VisitElement(CElement* e) override {
        names += Utf8(e->GetLocalName());
        if (e->HasLocalName(U(u"stop")))
            return 1;
        if (e->HasLocalName(U(u"quit")))
            return 2;
        return CTraverser::VisitElement(e);
    }
    int VisitAttribute(CAttr* a) override {
        names += "@" + Utf8(a->GetLocalName());
        return 0;
    }
    std::string names;
};

TEST(XmlTraverser, ResultsStopTheWalk) {
    // A result of 1 ends the remaining siblings, so b is left out and the walk goes on with c. A
    // result of 2 ends one level more: f beside quit and g beside its parent e are left out, and h
    // is next.
    SParsed p("<r k='v'><a><stop/><b/></a><c/><d><e><quit/><f/></e><g/></d><h/></r>");
    CCountingVisitor v;
    // Each result is used up before the walk gets back to the document, so the whole traversal
    // still returns 0.
    EXPECT_EQ(v.Traverse(p.doc), 0);
    // stop skips b; quit skips f and g.
    EXPECT_EQ(v.names, "r@kastopcdequith");
}

TEST(XmlTraverser, NormaliserRemovesRepeatedDeclarations) {
    // Prefix b repeats the URI that a already stands for. The normaliser drops the inner
    // declaration and moves its users to the outer one, so b:f, which only inherits the prefix, is
    // renamed too.
    SParsed p("<a:r xmlns:a='urn:x'><b:e xmlns:b='urn:x'><b:f/></b:e></a:r>");
    CNamespaceNormalizer n;
    n.Traverse(p.doc);
    EXPECT_EQ(Saved(p.doc, false), "<a:r xmlns:a=\"urn:x\">\n  <a:e>\n    <a:f/>\n  </a:e>\n</a:r>\n");
}

// Hostile input: refused with a reported error, in bounded time and memory.
TEST(XmlHostile, EntityExpansionBombIsRefused) {
    std::string bomb = "<?xml version='1.0'?><!DOCTYPE r [<!ENTITY a0 'xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx'>";
    // Each entity refers ten times to the one before it, so a12 would stand for 10 to the power of
    // 12 copies of a0 from a text of a few kilobytes.
    for (int i = 1; i <= 12; ++i) {
        std::string prev = "&a" + std::to_string(i - 1) + ";";
        std::string body;
        for (int k = 0; k < 10; ++k)
            body += prev;
        bomb += "<!ENTITY a" + std::to_string(i) + " '" + body + "'>";
    }
    // The same entity is used once in element content and once in an attribute value, since both
    // places must be bounded.
    for (const char* use : {"<r>&a12;</r>", "<r v='&a12;'/>"}) {
        auto start = std::chrono::steady_clock::now();
        SParsed p(bomb + "]>" + use);
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        SCOPED_TRACE(use);
        EXPECT_FALSE(p.doc->IsValid());
        EXPECT_GE(p.collector.Count(0x8A080000u), 1);
        EXPECT_LT(seconds, 5.0);
    }
}

TEST(XmlHostile, ExternalEntitiesAreNotLoaded) {
    const char* path = "/tmp/pdfa-xmp-external-entity.txt";
    // The file really exists, so if its text stays out of the document, that cannot be because
    // there was nothing to load.
    FILE* f = std::fopen(path, "w");
    ASSERT_NE(f, nullptr);
    std::fputs("SECRET", f);
    std::fclose(f);
    // Two kinds of reference are tried: a general entity used in the content, and a parameter
    // entity used inside the document type itself.
    SParsed p(std::string("<!DOCTYPE r [<!ENTITY e SYSTEM 'file://") + path + "'><!ENTITY % pe SYSTEM 'file://" + path +
              "'> %pe;]><r>&e;</r>");
    // Both outcomes are accepted: the document may be refused, or it may be read with the entity
    // left out. Only the file's text must not show up.
    if (p.doc->IsValid()) {
        const unsigned short* t = p.doc->GetDocumentElement()->GetTextContent();
        EXPECT_EQ(Utf8(t).find("SECRET"), std::string::npos);
    }
    std::remove(path);
}

TEST(XmlHostile, DeepNestingIsRefused) {
    std::string deep;
    for (int i = 0; i < 100000; ++i)
        deep += "<a>";
    auto start = std::chrono::steady_clock::now();
    SParsed p(deep);
    EXPECT_FALSE(p.doc->IsValid());
    EXPECT_GE(p.collector.Count(0x8A080000u), 1);
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 5.0);
}

TEST(XmlHostile, HugeAttributeAndDeclarationCountsAreRefused) {
    std::string many = "<r";
    for (int i = 0; i < 200000; ++i)
        many += " a" + std::to_string(i) + "='1'";
    many += "/>";
    std::string decls = "<r";
    // The load is split here: 3000 declarations sit on the root and 3000 attributes on its child,
    // so neither element alone shows both numbers.
    for (int i = 0; i < 3000; ++i)
        decls += " xmlns:p" + std::to_string(i) + "='urn:" + std::to_string(i) + "'";
    decls += "><e";
    for (int i = 0; i < 3000; ++i)
        decls += " p0:x" + std::to_string(i) + "='1'";
    decls += "/></r>";
    // Declarations spread over nested elements count together while in scope.
    std::string nested;
    // No element has more than six declarations, but 200 nested levels put 1200 of them in scope
    // at the innermost one.
    for (int i = 0; i < 200; ++i)
        nested += "<e xmlns:a" + std::to_string(i) + "='urn:a' xmlns:b" + std::to_string(i) + "='urn:b' xmlns:c" +
                  std::to_string(i) + "='urn:c' xmlns:d" + std::to_string(i) + "='urn:d' xmlns:e" + std::to_string(i) +
                  "='urn:e' xmlns:f" + std::to_string(i) + "='urn:f'>";
    // A quote in a comment of the document type must not hide the start tag that follows,
    // and an entity value may not hold the attributes either.
    std::string hidden = "<!DOCTYPE r [<!-- ' -->]>" + many;
    std::string inEntity = "<!DOCTYPE r [<!ENTITY e '" + many.substr(0, many.size() - 2) + "/>'>]><r>&e;</r>";
    // The loop runs over pointers so that these very long strings are not copied into the
    // initializer list.
    for (const std::string* text : {&many, &decls, &nested, &hidden, &inEntity}) {
        auto start = std::chrono::steady_clock::now();
        SParsed p(*text);
        EXPECT_FALSE(p.doc->IsValid());
        EXPECT_GE(p.collector.Count(0x8A080000u), 1);
        EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 5.0);
    }
    // Below the bounds such documents read.
    std::string fine = "<r";
    // A thousand attributes and a thousand declarations on one element must still be accepted, so
    // the bounds may not be lowered to that.
    for (int i = 0; i < 1000; ++i)
        fine += " a" + std::to_string(i) + "='1' xmlns:p" + std::to_string(i) + "='urn:x'";
    fine += "><!-- a='1' b='2' --><![CDATA[ x='1' <y z='2'> ]]><?pi q='1'?></r>";
    // The lone quote in the comment and the things that look like attributes in the entity value,
    // instruction, comment and CDATA must not be counted. The external subset r.dtd is named only,
    // and that must not lead to a finding either.
    fine = "<!DOCTYPE r SYSTEM 'r.dtd' [<!-- ' --><!ENTITY e 'v=1'><?pi a='1'?>]>" + fine;
    SParsed ok(fine);
    EXPECT_TRUE(ok.doc->IsValid());
    EXPECT_TRUE(ok.collector.m_findings.empty());
}

TEST(XmlDocument, Utf16InputIsDetected) {
    std::u16string text = u"\ufeff<?xml version='1.0' encoding='UTF-16'?><r a='\u00e9'>x</r>";
    // The length is passed explicitly because the UTF-16 form of ASCII text is full of zero bytes,
    // at the first of which a plain C string would end. The byte order is that of the machine, and
    // the leading mark tells the parser which it is.
    std::string bytes(reinterpret_cast<const char*>(text.data()), text.size() * 2);
    SParsed p(bytes);
    ASSERT_TRUE(p.doc->IsValid());
    EXPECT_EQ(Utf8(p.doc->GetDocumentElement()->GetFirstAttribute()->GetValue()), "\xc3\xa9");
    EXPECT_EQ(Utf8(p.doc->GetEncoding()), "UTF-16");
}

} // namespace

// Entity references are replaced once after parsing, so reading the text costs no more than the
// text; what they stand for together is bounded by a multiple of the document's bytes.
TEST(XmlDocument, EntityReferencesAreReplacedWithinABound) {
    // The entity m holds markup that refers to t, and t holds an escaped ampersand. Each use of m
    // must therefore become a b element with the text T&x, so two uses read as T&xT&x.
    const std::string dtd = "<!DOCTYPE r [<!ENTITY e 'Hello'><!ENTITY t 'T&amp;x'><!ENTITY m '<b>&t;</b>'>";
    std::string big = "<!DOCTYPE r [<!ENTITY e '" + std::string(1000, 'x') + "'>]><r>";
    // Each reference takes three bytes and stands for 1000, so about 4 KB of input would grow to a
    // million characters without any nesting.
    for (int i = 0; i < 1000; ++i)
        big += "&e;";
    big += "</r>";
    std::string laughs = "<!DOCTYPE r [<!ENTITY a 'aaaaaaaaaa'>";
    // Entities b to j each refer ten times to the letter before them. Starting from the ten
    // characters of a, j would stand for 10 to the power of 10 characters.
    for (char c = 'b'; c <= 'j'; ++c) {
        laughs += std::string("<!ENTITY ") + c + " '";
        for (int i = 0; i < 10; ++i)
            laughs += std::string("&") + static_cast<char>(c - 1) + ";";
        laughs += "'>";
    }
    laughs += "]><r>&j;</r>";
    const struct {
        const char* m_szName;
        std::string m_text;
        const char* m_szContent; // the root's text, or null when the document is refused
        const char* m_szAttribute; // or the message of the refusal
    } cases[] = {
        {"text", dtd + "]><r a='&e;!'>&e; &amp; &e;</r>", "Hello & Hello", "Hello!"},
        {"markup", dtd + "]><r a='1'>&m;&m;</r>", "T&xT&x", "1"},
        {"1 MB from 4 KB", big, nullptr, "Maximum entity amplification factor exceeded"},
        // libxml2 refuses entities nesting others this far itself.
        {"nested ten levels", laughs, nullptr, "Detected an entity reference loop"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.m_szName);
        SParsed p(c.m_text);
        if (c.m_szContent == nullptr) {
            EXPECT_FALSE(p.doc->IsValid());
            const SFinding* f = p.collector.Find(0x8A080000u);
            ASSERT_NE(f, nullptr);
            // The wording is compared in full because both refusals share one error code, and only
            // the message tells which of the bounds was hit.
            EXPECT_EQ(f->Prop("message"), c.m_szAttribute);
            continue;
        }
        ASSERT_TRUE(p.doc->IsValid());
        EXPECT_EQ(p.collector.Find(0x8A080000u), nullptr);
        CElement* r = p.doc->GetDocumentElement();
        ASSERT_NE(r, nullptr);
        // No reference is left: the text is held by the tree itself.
        for (CNode* n = r->GetFirstChild(); n != nullptr; n = n->GetNextSibling())
            EXPECT_NE(n->GetNodeType(), eEntityRefNode);
        EXPECT_EQ(Utf8(r->GetTextContent()), c.m_szContent);
        U16String value;
        // References in attribute values must be replaced as well: &e;! reads as Hello! in the
        // first row.
        EXPECT_TRUE(r->GetAttributeNS(nullptr, U(u"a"), value));
        EXPECT_EQ(Utf8(value.GetData()), c.m_szAttribute);
    }
}
