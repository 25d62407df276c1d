/*
 * Turns an XML element tree into an RDF graph and a graph back into XML. The reader is a visitor
 * steered by m_eState: the state decides whether an element is taken as a node, a property or a
 * literal, and the object just read goes back to the caller in m_pResult, where null means that no
 * statement is added. The writer visits graph, resources, properties and literals; m_pParent
 * passes down the element to fill and m_pPropertyElement passes the finished one up. Namespace
 * declarations live in m_declared as long as the SScope that made them. Both directions recurse,
 * so shared members are saved or reset around nested visits.
 */
#include "xmp/rdfxml.h"

#include <libxml/tree.h>

#include "base/error.h"
#include "base/format.h"
#include "base/messagecodes.h"
#include "base/text.h"
#include "xmp/xmlprivate.h"

namespace RDF {

using XML::Is;
using XML::LocalNameOf;
using XML::U16;
using U16String = BSE::CBasicString<unsigned short>;

namespace {

constexpr uint32_t kNotImplemented = MSG::kRDFFeatureIsNotImplemented;
constexpr uint32_t kLiAttribute = MSG::kRdfLiIsNotAllowedAs;
constexpr uint32_t kRemoved = MSG::kRDFFeatureHasBeenRemovedFrom;
constexpr uint32_t kReservedName = MSG::kInvalidUseOfTheReservedRDF;
constexpr uint32_t kRdfNamespaceUsed = MSG::kRDFNamespaceShouldNotBeUsed;
constexpr uint32_t kParseTypeUnknown = MSG::kRdfParseTypeNotRecognized;
constexpr uint32_t kNoNamespace = MSG::kPropertyWithoutNamespaceIsIgnored;
constexpr uint32_t kInvalidUri = MSG::kInvalidURIReference;
constexpr uint32_t kUnqualifiedAttribute = MSG::kUnqualifiedRDFAttributeIsDeprecatedUse;
constexpr uint32_t kNotAllowed = MSG::kRDFFeatureIsNotAllowed;
constexpr uint32_t kSeveralIdentifiers = MSG::kRDFResourcesShouldHaveOnlyOne;

// Counted in UTF-16 units. A prefix of this length plus "_", a number of ten digits and the
// terminator takes 76 units, which fits the 96-unit buffer in CXmlGenerator::Declare.
constexpr size_t kMaxPrefix = 64;

BSE::CError* Feature(uint32_t code, const char* szFeature) {
    auto* e = new BSE::CError(code);
    e->Add("feature", szFeature);
    return e;
}

BSE::CError* WithText(uint32_t code, const char* szName, const unsigned short* szValue) {
    auto* e = new BSE::CError(code);
    e->Add(szName, szValue);
    return e;
}

bool IsAnyOf(const U16String& s, std::initializer_list<const char16_t*> names) {
    for (const char16_t* n : names)
        if (Is(s, n))
            return true;
    return false;
}

// A longer prefix is cut, not refused, so the text stored in the graph can differ from the one in
// the document.
U16String PrefixOf(XML::CNode* pNode) {
    U16String p(pNode->GetPrefix());
    if (p.GetLength() > kMaxPrefix)
        p.Resize(kMaxPrefix);
    return p;
}

U16String ValueOf(XML::CNode* pNode) { return U16String(pNode ? pNode->GetValue() : nullptr); }

// Whether the text is a name XML takes as a namespace prefix (an NCName: no colon, no "*").
bool IsPrefixName(const unsigned short* szText) {
    if (szText == nullptr || *szText == 0)
        return false;
    size_t n = 0;
    while (szText[n] != 0)
        ++n;
    // libxml2 works on UTF-8, so the UTF-16 text has to be converted before the check.
    const std::string utf8 = BSE::Utf16ToUtf8Text(szText, n);
    // The second argument 0 forbids blanks around the name; the function returns 0 for a valid
    // name.
    return xmlValidateNCName(reinterpret_cast<const xmlChar*>(utf8.c_str()), 0) == 0;
}

} // namespace

// ---------------------------------------------------------------------------------------
// Reader

BSE::CObjectPtr<CGraph> CXmlParser::Parse(XML::CNode* pNode, int nOptions, XML::CUri* pRdfNamespace) {
    // Gives an empty pointer for a null or invalid node and for one without a document. Otherwise
    // a graph comes back even if parts of the input were reported and skipped.
    BSE::CObjectPtr<CGraph> result;
    if (BSE::IsNull(pNode) || !pNode->IsValid())
        return result;
    XML::CDocument* doc = pNode->GetOwnerDocument();
    if (!doc)
        return result;
    // The graph is built on the document's URI pool, because the reader compares namespaces by
    // pointer, as in ns == m_pRdf.
    m_pGraph = new CGraph(doc->GetUriPool(), doc);
    m_nOptions = nOptions;
    // A caller may name another namespace that is to be read as the RDF one. NamespaceOf then maps
    // it to the graph's own, so the graph holds a single RDF namespace.
    m_pRdf = BSE::IsNull(pRdfNamespace) ? m_pGraph->GetRdfNamespace() : pRdfNamespace;
    m_pXml = doc->GetUri(U16(u"http://www.w3.org/XML/1998/namespace"));
    m_eState = eStart;
    m_pSubject = nullptr;
    m_nLiCounter = 0;
    m_pResult = nullptr;
    pNode->Accept(this);
    m_eState = eStart;
    m_pResult = nullptr;
    // The result has to take the graph before the member is cleared; afterwards the parser no
    // longer refers to it.
    result = m_pGraph;
    m_pGraph = nullptr;
    return result;
}

// Reporting does not end the parse by itself. Whether the construct is dropped or still read
// depends on whether the caller returns after this call.
void CXmlParser::Report(XML::CNode* pNode, BSE::IError* pError) { BSE::ReportError(pNode, pError); }

XML::CUri* CXmlParser::NamespaceOf(XML::CNode* pNode) {
    XML::CUri* ns = pNode->GetNamespaceUri();
    return ns && ns == m_pRdf ? m_pGraph->GetRdfNamespace() : ns;
}

// The qualified form wins: with both rdf:resource and a plain resource attribute on one element,
// the plain one is not looked at.
XML::CAttr* CXmlParser::FindSyntaxAttribute(XML::CElement* pElement, const unsigned short* szName) {
    if (XML::CAttr* a = pElement->GetAttributeNodeNS(m_pRdf, szName))
        return a;
    return pElement->GetAttributeNodeNS(nullptr, szName);
}

// Nothing is traversed here. The handlers call CTraverser::VisitElement by its qualified name when
// they want attributes and children visited; an unqualified call would land in this override again
// for the same element.
int CXmlParser::VisitElement(XML::CElement* pNode) {
    switch (m_eState) {
    case eStart:
        Top(pNode);
        break;
    case eNodeExpected:
        NodeElement(pNode, false);
        break;
    case eLiteralExpected:
        Literal(pNode);
        break;
    case eInNode:
        Property(pNode);
        break;
    }
    return 0;
}

// Attributes matter in two states. In the others, such as eNodeExpected while the attributes of
// rdf:RDF are visited, they are ignored.
int CXmlParser::VisitAttribute(XML::CAttr* pNode) {
    if (m_eState == eInNode) {
        XML::CUri* ns = pNode->GetNamespaceUri();
        if (ns == m_pRdf || !ns) {
            // These names are RDF syntax, looked at by NodeElement and Property themselves, so
            // they must not become statements. A plain "type" attribute is not in the list and
            // goes on to Property, which reads it as rdf:type.
            U16String local = LocalNameOf(pNode);
            if (IsAnyOf(local, {u"about", u"aboutEach", u"aboutEachPrefix", u"ID", u"parseType", u"resource", u"nodeID"}))
                return 0;
        }
        U16String prefix(pNode->GetPrefix());
        // Skips attributes such as xml:lang and xml:base, which say something about the XML and
        // not about the subject. The length is tested first so that the three index accesses stay
        // in range.
        if (prefix.GetLength() >= 3 && prefix[0] == 'x' && prefix[1] == 'm' && prefix[2] == 'l')
            return 0;
        Property(pNode);
    } else if (m_eState == eLiteralExpected) {
        Literal(pNode);
    }
    return 0;
}

void CXmlParser::Top(XML::CElement* pElement) {
    // rdf:RDF is just a container: its children are visited in this state and become node
    // elements. Any other root element is itself taken as the one node.
    m_eState = eNodeExpected;
    if (IsRdf(pElement) && Is(LocalNameOf(pElement), u"RDF"))
        CTraverser::VisitElement(pElement);
    else
        NodeElement(pElement, false);
    m_eState = eStart;
}

// Reads an element as a resource and leaves it in m_pResult. With bPropertyElement the element is
// a property that also stands for its own object: then "resource" and not "about" identifies it,
// and its name gives no type.
void CXmlParser::NodeElement(XML::CElement* pElement, bool bPropertyElement) {
    // Cleared before the checks, so that an early return cannot hand an object read earlier to
    // Property.
    m_pResult = nullptr;
    XML::CUriPool* pool = m_pGraph->GetNamespacePool()->GetUriPool();
    XML::CUri* identifier = nullptr;
    bool bFound = false;
    // 1. The identifier.
    for (XML::CAttr* a = pElement->GetFirstAttribute(); a; a = a->GetNextAttribute()) {
        XML::CUri* ns = a->GetNamespaceUri();
        // Attributes of foreign namespaces are properties and get their turn in step 4.
        // Unqualified ones go on, since they may be the old spelling of the syntax attributes.
        if (ns && ns != m_pRdf)
            continue;
        U16String local = LocalNameOf(a);
        XML::CUri* candidate = nullptr;
        if (Is(local, u"nodeID")) {
            // The option changes the message only; in both cases the element is given up and
            // yields no resource.
            Report(a, Feature((m_nOptions & eStrictNodeId) ? kNotImplemented : kNotAllowed, "rdf:nodeID"));
            return;
        }
        if (Is(local, u"bagID")) {
            Report(a, Feature(kRemoved, "rdf:bagID"));
            return;
        }
        if (bPropertyElement) {
            if (Is(local, u"resource"))
                candidate = pool->Intern(ValueOf(a).GetData());
        } else if (Is(local, u"about")) {
            U16String value = ValueOf(a);
            candidate = pool->Intern(value.GetData());
            // A value such as "#part" is reported unless eStrictId is set, but it is still used as
            // the identifier.
            if (value[0] == '#' && !(m_nOptions & eStrictId))
                Report(a, Feature(kNotAllowed, "fragment-only URI-reference(rdf:about='#...')"));
        } else if (Is(local, u"ID")) {
            U16String value = ValueOf(a);
            // rdf:ID names a fragment, so the value is interned as the last component alone and
            // completed from the base URI below. It is reported in both modes and yet kept.
            candidate = pool->Intern(nullptr, nullptr, U16(u""), nullptr, value.GetData());
            Report(a, Feature((m_nOptions & eStrictId) ? kNotImplemented : kNotAllowed, "rdf:ID"));
        } else if (Is(local, u"aboutEach") || Is(local, u"aboutEachPrefix")) {
            Report(a, Feature(kRemoved, Is(local, u"aboutEach") ? "rdf:aboutEach" : "rdf:aboutEachPrefix"));
            return;
        }
        if (!candidate)
            continue;
        // Relative references are completed with the base URI of this element, which may differ
        // from that of the document.
        XML::CUri* resolved = pool->Resolve(pElement->GetBaseUri(), candidate);
        // Reached only for an attribute that gave an identifier, so other unqualified attributes
        // draw no message here.
        if (!ns) {
            auto* e = new BSE::CError(kUnqualifiedAttribute);
            e->Add("attr1", local.GetData());
            e->Add("attr2", local.GetData());
            Report(a, e);
        }
        // For example rdf:about together with rdf:ID. The whole element is dropped, contents
        // included, because its subject would be ambiguous.
        if (bFound) {
            Report(a, new BSE::CError(kSeveralIdentifiers));
            return;
        }
        bFound = true;
        identifier = resolved;
    }
    // 3 (checked first, so that a failing element makes no resource). The type.
    XML::CUri* typeUri = nullptr;
    U16String typePrefix;
    XML::CUri* typeNamespace = nullptr;
    if (!bPropertyElement) {
        XML::CUri* ns = pElement->GetNamespaceUri();
        U16String local = LocalNameOf(pElement);
        // Stays false for an element without a namespace, which is therefore read like
        // rdf:Description.
        bool bTyped = false;
        if (ns && ns == m_pRdf) {
            if (Is(local, u"Description")) {
                bTyped = false;
            } else if (IsAnyOf(local, {u"Seq", u"Bag", u"Alt", u"Statement", u"Property", u"XMLLiteral", u"List"})) {
                bTyped = true;
            } else if (IsAnyOf(local, {u"RDF", u"ID", u"about", u"bagID", u"parseType", u"resource", u"nodeID", u"li",
                                       u"aboutEach", u"aboutEachPrefix"})) {
                auto* e = new BSE::CError(kReservedName);
                e->Add("n1", local.GetData());
                e->Add("n2", "typed node element name");
                Report(pElement, e);
                return;
            } else {
                // An unknown name in the RDF namespace is reported but still used as a type,
                // unlike the syntax names above, which end the element.
                Report(pElement, WithText(kRdfNamespaceUsed, "name", local.GetData()));
                bTyped = true;
            }
        } else if (ns) {
            bTyped = true;
        }
        if (bTyped) {
            typeNamespace = NamespaceOf(pElement);
            typeUri = m_pGraph->GetPropertyUri(typeNamespace, local.GetData());
            typePrefix = PrefixOf(pElement);
        }
    }
    // 2. The subject.
    CResource* subject = m_pGraph->GetResource(identifier, true);
    if (typeUri) {
        CResource* type = m_pGraph->GetResource(typeUri, true);
        subject->AddProperty(m_pGraph->GetRdfUri(U16(u"type")), type);
        if (!typePrefix.IsEmpty())
            m_pGraph->SetPrefix(typeNamespace, typePrefix.GetData());
    }
    // 4. The contents: attributes, then property elements.
    EState savedState = m_eState;
    // Nested nodes come back into this method through Property, so subject, state and counter
    // belong to one level. If the first rdf:li of a bag holds another bag, the inner items start
    // at _1 and the outer bag goes on with _2.
    CResource* savedSubject = m_pSubject;
    unsigned int savedCounter = m_nLiCounter;
    m_eState = eInNode;
    m_pSubject = subject;
    m_nLiCounter = 0;
    // Runs the base traversal over attributes and children; in state eInNode these arrive in
    // Property with the new subject.
    CTraverser::VisitElement(pElement);
    m_eState = savedState;
    m_pSubject = savedSubject;
    m_nLiCounter = savedCounter;
    // Set after the traversal, because the Property calls made during it clear m_pResult.
    m_pResult = subject;
}

// Serves property elements and property attributes alike. It adds at most one statement to the
// current subject, at the very end, so a return on the way leaves the subject without it.
void CXmlParser::Property(XML::CNode* pNode) {
    CResource* subject = m_pSubject;
    if (!subject)
        return;
    const bool bElement = pNode->GetNodeType() == XML::eElementNode;
    XML::CUri* ns = pNode->GetNamespaceUri();
    U16String name = LocalNameOf(pNode);
    XML::CUri* propertyNs = NamespaceOf(pNode);
    bool bType = false;
    // 1, 2. The name.
    if (!ns) {
        // A name without a namespace cannot form a property URI. "type" is the one exception and
        // is read as rdf:type.
        if (!Is(name, u"type")) {
            Report(pNode, WithText(kNoNamespace, "property", name.GetData()));
            return;
        }
        propertyNs = m_pGraph->GetRdfNamespace();
        bType = true;
    } else if (ns == m_pRdf) {
        unsigned int n = 0;
        // Known terms and item names such as _3 pass without a message. Other names in the RDF
        // namespace are either refused as syntax or, if unknown, reported and kept.
        if (IsAnyOf(name, {u"subject", u"predicate", u"object", u"type", u"value", u"first", u"rest", u"li"}) ||
            XML::ParseItemName(name.GetData(), n)) {
            bType = Is(name, u"type");
        } else if (IsAnyOf(name, {u"Description", u"RDF", u"ID", u"about", u"bagID", u"parseType", u"resource",
                                  u"nodeID", u"aboutEach", u"aboutEachPrefix"})) {
            auto* e = new BSE::CError(kReservedName);
            e->Add("n1", name.GetData());
            e->Add("n2", "property name");
            Report(pNode, e);
            return;
        } else {
            Report(pNode, WithText(kRdfNamespaceUsed, "name", name.GetData()));
        }
        // 3. rdf:li becomes the next rdf:_n of the subject.
        if (Is(name, u"li")) {
            // As an attribute rdf:li is reported, but it still takes the next number.
            if (!bElement)
                Report(pNode, new BSE::CError(kLiAttribute));
            unsigned short buf[16];
            // The counter starts at 0 and is raised first, so the items become _1, _2 and so on.
            // Items written as rdf:_n do not move it: an rdf:li after a lone rdf:_5 becomes _1.
            // "_" and ten digits fit the 16 units.
            BSE::SPrintfU16(buf, 16, U16(u"_%u"), ++m_nLiCounter);
            name = buf;
        }
    }
    // 4. The property URI.
    XML::CUri* uri = m_pGraph->GetPropertyUri(propertyNs, name.GetData());
    if (ns) {
        // The prefix is kept with the graph so that CXmlGenerator can ask for it when writing.
        U16String prefix = PrefixOf(pNode);
        if (!prefix.IsEmpty())
            m_pGraph->SetPrefix(propertyNs, prefix.GetData());
    }
    if (!uri)
        return;
    // Stays empty if the object was refused further down; then no statement is added.
    BSE::CObjectPtr<CNode> object;
    if (bElement) {
        auto* element = static_cast<XML::CElement*>(pNode);
        // 5. Reification is not done.
        if (XML::CAttr* id = element->GetAttributeNodeNS(m_pRdf, U16(u"ID")))
            Report(id, Feature(kNotImplemented, "rdf:ID"));
        if (XML::CAttr* bag = element->GetAttributeNodeNS(m_pRdf, U16(u"bagID")))
            Report(bag, Feature(kRemoved, "rdf:bagID"));
        // 6. The object.
        XML::CUri* outside[] = {m_pRdf, m_pXml};
        // The first form that matches wins: parseType, resource, nodeID, a child element, property
        // attributes, and last the text. The literal has to be last because it would accept
        // anything.
        if (XML::CAttr* parseType = FindSyntaxAttribute(element, U16(u"parseType"))) {
            U16String type = ValueOf(parseType);
            if (Is(type, u"Literal")) {
                Report(parseType, Feature(kNotImplemented, "parseType='Literal'"));
                return;
            }
            if (Is(type, u"Collection")) {
                Report(parseType, Feature(kNotImplemented, "parseType='Collection'"));
                return;
            }
            if (!Is(type, u"Resource")) {
                Report(parseType, WithText(kParseTypeUnknown, "type", type.GetData()));
                return;
            }
            // The element doubles as the object: its children become properties of a new node.
            // Passing true keeps the property's name from being read as that node's type.
            NodeElement(element, true);
            object = m_pResult;
        } else if (FindSyntaxAttribute(element, U16(u"resource"))) {
            NodeElement(element, true);
            object = m_pResult;
        } else if (XML::CAttr* nodeId = FindSyntaxAttribute(element, U16(u"nodeID"))) {
            Report(nodeId, Feature(kNotImplemented, "rdf:nodeID"));
            return;
        } else if (XML::CElement* child = element->GetFirstChildElement()) {
            // Child elements count only if none of the syntax attributes above is present. The
            // first child becomes the object; elements after it are not read.
            EState saved = m_eState;
            m_eState = eNodeExpected;
            NodeElement(child, false);
            m_eState = saved;
            object = m_pResult;
        } else if (element->HasAttributeOutsideNamespaces(outside, 2)) {
            // Attributes of the RDF and XML namespaces do not count here, so an element with just
            // xml:lang or rdf:datatype remains a literal, while one with, say, ex:title describes
            // a resource.
            NodeElement(element, true);
            object = m_pResult;
        } else if (bType) {
            // The object of rdf:type is a resource, so the text is read as a URI and not stored as
            // a literal.
            U16String text;
            element->GetTextContent(text);
            object = m_pGraph->GetResource(m_pGraph->GetUri(text.GetData()), true);
        } else {
            Literal(element);
            object = m_pResult;
        }
    } else if (bType) {
        object = m_pGraph->GetResource(m_pGraph->GetUri(ValueOf(pNode).GetData()), true);
    } else {
        Literal(pNode);
        object = m_pResult;
    }
    m_pResult = nullptr;
    // 7.
    if (object)
        subject->AddProperty(uri, object);
}

// Leaves the literal in m_pResult, or null if the datatype is unusable, in which case Property
// adds nothing.
void CXmlParser::Literal(XML::CNode* pNode) {
    m_pResult = nullptr;
    U16String text;
    pNode->GetTextContent(text);
    if (pNode->GetNodeType() == XML::eElementNode) {
        auto* element = static_cast<XML::CElement*>(pNode);
        if (XML::CAttr* datatype = element->GetAttributeNodeNS(m_pRdf, U16(u"datatype"))) {
            U16String value = ValueOf(datatype);
            XML::CUri* uri = m_pGraph->GetUri(value.GetData());
            // A datatype has to be an absolute URI; it is not completed from the base, so a bare
            // "integer" is reported and the literal dropped.
            if (!uri || !uri->IsValid() || uri->IsRelative()) {
                Report(datatype, WithText(kInvalidUri, "uri", value.GetData()));
                return;
            }
            m_pResult = m_pGraph->CreateTypedLiteral(text.GetData(), uri);
            return;
        }
    }
    U16String language;
    // An empty language, as written with xml:lang="", counts as none.
    bool bLanguage = pNode->GetLanguage(language) && !language.IsEmpty();
    m_pResult = m_pGraph->CreatePlainLiteral(text.GetData(), bLanguage ? language.GetData() : nullptr);
}

// ---------------------------------------------------------------------------------------
// Writer

CXmlGenerator::SScope::~SScope() {
    // A declaration holds for its element and what is inside it. Once that element is done the
    // entries must go, or a later sibling would use a prefix that is not declared for it.
    for (XML::CUri* uri : m_declared)
        m_pWriter->m_declared.RemoveKey(uri);
    // The shared scope is a local object of VisitGraph or WriteResource, so the pointer must not
    // outlast it. Clearing it also lets the next top-level resource provide its own.
    if (m_pWriter->m_pSharedScope == this)
        m_pWriter->m_pSharedScope = nullptr;
}

// Gives an empty pointer for a null or invalid graph or document. The finished rdf:RDF element is
// returned without being linked into the document here.
BSE::CObjectPtr<XML::CElement> CXmlGenerator::Generate(CGraph* pGraph, XML::CDocument* pDocument, int nOptions) {
    BSE::CObjectPtr<XML::CElement> result;
    if (BSE::IsNull(pGraph) || !pGraph->IsValid() || BSE::IsNull(pDocument) || !pDocument->IsValid())
        return result;
    m_pGraph = pGraph;
    m_pDocument = pDocument;
    m_nOptions = nOptions;
    m_pResultElement = nullptr;
    pGraph->Accept(this);
    return m_pResultElement;
}

XML::CElement* CXmlGenerator::NewElement(const unsigned short* szName) { return m_pDocument->CreateElement(szName); }

// Returns the declaration in force for the namespace or adds one to the element of pScope. Null
// means that there is no namespace, no element to declare on, or no prefix that was accepted.
XML::CNamespaceDecl* CXmlGenerator::Declare(SScope* pScope, XML::CUri* pNamespace) {
    if (BSE::IsNull(pNamespace))
        return nullptr;
    if (XML::CNamespaceDecl* d = m_declared.Lookup(pNamespace))
        return d;
    if (!pScope || !pScope->m_pElement)
        return nullptr;
    // The graph may come from another document, so its URI is interned again in the pool of the
    // document being written. m_declared is still keyed by the graph's URI.
    XML::CUri* uri = m_pDocument->GetUriPool()->Intern(pNamespace->GetText());
    const unsigned short* preferred = m_pGraph->GetPrefix(pNamespace);
    // The attributes of the RDF syntax need a prefix: without a preferred one, "rdf".
    if (!preferred && pNamespace == m_pGraph->GetRdfNamespace())
        preferred = U16(u"rdf");
    // A preferred prefix that is no XML name (the text of a damaged extension schema's prefix,
    // "pdfua*d") would make the packet one no reader parses: one is invented instead.
    if (preferred && !IsPrefixName(preferred))
        preferred = U16(u"ns");
    XML::CNamespaceDecl* d = pScope->m_pElement->DeclareNamespace(uri, preferred);
    // Refused (the prefix is declared on that element already): invent one.
    if (!d) {
        std::u16string base;
        for (const unsigned short* p = preferred; p && *p; ++p)
            base.push_back(static_cast<char16_t>(*p));
        // The suffix counter is kept per prefix and scope, so a second clash over "ex" continues
        // after the numbers already tried instead of starting again.
        int& next = pScope->m_nextSuffix[base];
        // The limit makes the search end even if the element refuses all declarations.
        for (int tries = 0; !d && tries < 100000; ++tries) {
            unsigned short buf[96];
            BSE::SPrintfU16(buf, 96, U16(u"%s_%d"), preferred ? preferred : U16(u""), next++);
            d = pScope->m_pElement->DeclareNamespace(uri, buf);
        }
    }
    if (!d)
        return nullptr;
    // Both entries are needed: the map for finding the declaration, the list so that ~SScope can
    // take it out again.
    m_declared.SetAt(pNamespace, d);
    pScope->m_declared.push_back(pNamespace);
    return d;
}

int CXmlGenerator::VisitGraph(CGraph* pGraph) {
    m_pRdfElement = NewElement(U16(u"RDF"));
    if (!m_pRdfElement)
        return 0;
    SScope scope(this, m_pRdfElement);
    // Declared first on the root, because m_pRdfDecl is used below for about, resource, parseType
    // and datatype. This scope lasts for the whole traversal, so nested lookups of the RDF
    // namespace find it.
    m_pRdfDecl = Declare(&scope, pGraph->GetRdfNamespace());
    m_pRdfElement->SetNamespace(m_pRdfDecl);
    if (m_nOptions & eDeclareOnRoot)
        m_pSharedScope = &scope;
    for (int p = pGraph->GetStartResourcePosition(); p < pGraph->GetEndResourcePosition();
         p = pGraph->GetNextResourcePosition(p)) {
        CResource* r = pGraph->GetResourceAt(p);
        if (!r)
            continue;
        // Set again for each resource, since VisitProperty points m_pParent at its own element and
        // clears m_bTopLevel.
        m_pParent = m_pRdfElement;
        m_bTopLevel = true;
        r->Accept(this);
    }
    m_pSharedScope = nullptr;
    m_pResultElement = m_pRdfElement;
    return 0;
}

int CXmlGenerator::VisitResource(CResource* pResource) {
    const int n = pResource->GetPropertyCount();
    if ((m_nOptions & eDescriptionPerNs) && m_bTopLevel) {
        // The properties grouped by namespace, the groups in the order of first use.
        std::vector<std::vector<int>> groups(static_cast<size_t>(pResource->GetNamespaceCount()));
        BSE::CValueKeyPtrMap<XML::CUri*, void*> index;
        // Positions are stored plus one, so that the null of a failed lookup differs from the
        // first group: position 0 is stored as 1 and read back as groups[1 - 1].
        for (int i = 0; i < pResource->GetNamespaceCount(); ++i)
            index.SetAt(pResource->GetNamespaceAt(i), reinterpret_cast<void*>(static_cast<uintptr_t>(i + 1)));
        for (int i = 0; i < n; ++i) {
            XML::CUri* ns = m_pGraph->GetNamespace(pResource->GetProperty(i)->GetUri());
            if (auto g = reinterpret_cast<uintptr_t>(ns ? index.Lookup(ns) : nullptr))
                groups[g - 1].push_back(i);
        }
        XML::CElement* parent = m_pParent;
        for (int i = 0; i < pResource->GetNamespaceCount(); ++i) {
            // Writing the previous group has moved both members, so they are restored before the
            // next Description.
            m_pParent = parent;
            m_bTopLevel = true;
            WriteResource(pResource, pResource->GetNamespaceAt(i), &groups[static_cast<size_t>(i)]);
        }
    } else {
        WriteResource(pResource, nullptr, nullptr);
    }
    return 0;
}

// Writes a resource in one of several forms, chosen by options, nesting and URI. Null for
// pRestriction and pIndices means the whole resource; otherwise just the listed properties are
// written.
void CXmlGenerator::WriteResource(CResource* pResource, XML::CUri* pRestriction, const std::vector<int>* pIndices) {
    XML::CElement* parent = m_pParent;
    const bool bTop = m_bTopLevel;
    XML::CUri* uri = pResource->GetUri();
    // 1. The type candidate.
    CResource* type = nullptr;
    // A resource split by namespace has several elements, so none is named after its type;
    // rdf:type is then written like other properties of its group.
    if (!pRestriction) {
        int i = pResource->FindProperty(m_pGraph->GetRdfUri(U16(u"type")));
        if (CProperty* p = pResource->GetProperty(i)) {
            auto* t = dynamic_cast<CResource*>(p->GetObject());
            // The type can name the element only if it is a resource whose URI has a namespace
            // part.
            if (t && t->GetUri() && m_pGraph->GetNamespace(t->GetUri()))
                type = t;
        }
    }
    // 2.
    if ((m_nOptions & eResourceAttribute) && !bTop && uri) {
        // The reference alone is written; the properties of the nested resource do not appear at
        // this place.
        parent->SetAttributeNS(m_pRdfDecl, U16(u"resource"), uri->GetText());
        return;
    }
    XML::CElement* element;
    bool bTyped = false;
    // eNoTypedNodes has an effect only together with eParseTypeResource; alone it does not switch
    // typed nodes off.
    const bool bTypedAllowed =
        (m_nOptions & eTypedNodes) && !((m_nOptions & eParseTypeResource) && (m_nOptions & eNoTypedNodes));
    if (bTypedAllowed && type) {
        // 3.
        element = NewElement(m_pGraph->GetLocalName(type->GetUri()));
        if (!element)
            return;
        if (uri)
            element->SetAttributeNS(m_pRdfDecl, U16(u"about"), uri->GetText());
        parent->AppendChild(element);
        bTyped = true;
    } else if ((m_nOptions & eParseTypeResource) && !bTop) {
        // 4.
        parent->SetAttributeNS(m_pRdfDecl, U16(u"parseType"), U16(u"Resource"));
        // No new element is made: the properties go straight into the property element, as
        // rdf:parseType="Resource" demands.
        element = parent;
    } else {
        // 5.
        element = NewElement(U16(u"Description"));
        if (!element)
            return;
        element->SetNamespace(m_pRdfDecl);
        parent->AppendChild(element);
        if (uri)
            element->SetAttributeNS(m_pRdfDecl, U16(u"about"), uri->GetText());
        // A nested resource with a URI is only referred to, so in this form two named resources
        // that point at each other do not recurse endlessly.
        if (uri && !bTop)
            return;
    }
    // 6.
    SScope scope(this, element);
    // A scope shared from the root takes precedence. Otherwise the first element of the top-level
    // resource carries the declarations of everything below it, until ~SScope clears the pointer.
    if ((m_nOptions & eDeclareOnTop) && bTop && !m_pSharedScope)
        m_pSharedScope = &scope;
    CNode* leaveOut = nullptr;
    if (bTyped) {
        // The element had to exist before its namespace could be declared on it, so the namespace
        // is set only now.
        XML::CNamespaceDecl* d = Declare(m_pSharedScope ? m_pSharedScope : &scope, m_pGraph->GetNamespace(type->GetUri()));
        element->SetNamespace(d);
        // The element's name already states the type, so the property with this object is not
        // written a second time.
        leaveOut = type;
    }
    // 7.
    std::vector<int> all;
    if (!pIndices) {
        for (int i = 0; i < pResource->GetPropertyCount(); ++i)
            all.push_back(i);
        pIndices = &all;
    }
    WriteProperties(element, &scope, pResource, *pIndices, leaveOut);
}

// Works in two passes: first it marks the properties that may become attributes, then it writes
// all in the given order. Those not marked go through VisitProperty and are appended as elements.
void CXmlGenerator::WriteProperties(XML::CElement* pElement, SScope* pScope, CResource* pResource,
                                    const std::vector<int>& indices, CNode* pLeaveOut) {
    // Runs parallel to indices: entry k belongs to property indices[k], not to property k.
    std::vector<bool> candidate(indices.size(), false);
    if (m_nOptions & eLiteralAttributes) {
        // 1. Plain literals that occur once and share the first candidate's language.
        BSE::CValueKeyPtrMap<XML::CUri*, void*> count;
        for (int i : indices) {
            XML::CUri* pu = pResource->GetProperty(i)->GetUri();
            // The count is kept in the pointer itself; a missing entry is null and so counts as 0.
            count.SetAt(pu, reinterpret_cast<void*>(reinterpret_cast<uintptr_t>(count.Lookup(pu)) + 1));
        }
        U16String language;
        bool bFirst = true;
        bool bFirstCandidate = false;
        for (size_t k = 0; k < indices.size(); ++k) {
            CProperty* p = pResource->GetProperty(indices[k]);
            XML::CUri* pu = p->GetUri();
            XML::CUri* ns = m_pGraph->GetNamespace(pu);
            unsigned int item = 0;
            // Items stay elements so that VisitProperty can write them as rdf:li.
            if (ns == m_pGraph->GetRdfNamespace() && XML::ParseItemName(m_pGraph->GetLocalName(pu), item))
                continue;
            // An attribute cannot be in a default namespace: a namespace without a
            // preferred prefix is written as element.
            auto* literal = dynamic_cast<CPlainLiteral*>(p->GetObject());
            if (!literal || !m_pGraph->GetPrefix(ns))
                continue;
            U16String lang(literal->GetLanguage());
            // The first suitable literal fixes the language, as one xml:lang has to serve all
            // attributes of the element. With "en", "de", "en" on three different properties, the
            // first and third become attributes and the second an element.
            if (bFirst) {
                language = lang;
                bFirst = false;
            }
            if (lang == language) {
                // A property met a second time is written as element.
                bool bOnce = reinterpret_cast<uintptr_t>(count.Lookup(pu)) == 1;
                candidate[k] = bOnce;
                if (bOnce)
                    bFirstCandidate = true;
            }
        }
        if (bFirstCandidate && !language.IsEmpty())
            pElement->SetLanguage(language.GetData());
    }
    // 2.
    unsigned int savedCounter = m_nLiCounter;
    // Holds the number of the next expected item, so it starts at 1, unlike the reader's counter.
    // The old value is put back at the end because resources nest.
    m_nLiCounter = 1;
    for (size_t k = 0; k < indices.size(); ++k) {
        CProperty* p = pResource->GetProperty(indices[k]);
        XML::CUri* ns = m_pGraph->GetNamespace(p->GetUri());
        if (candidate[k]) {
            XML::CNamespaceDecl* d = Declare(m_pSharedScope ? m_pSharedScope : pScope, ns);
            // The cast holds because candidate[k] is set only where the dynamic_cast to
            // CPlainLiteral succeeded.
            auto* literal = static_cast<CLiteral*>(p->GetObject());
            BSE::CBasicString<char> name(m_pGraph->GetLocalName(p->GetUri()));
            BSE::CBasicString<char> value(literal->GetText());
            pElement->SetAttributeNS(d, name.GetData(), value.GetData());
            continue;
        }
        if (pLeaveOut && p->GetObject() == pLeaveOut)
            continue;
        // Cleared first, so that a property for which no element could be made appends nothing.
        m_pPropertyElement = nullptr;
        p->Accept(this);
        if (m_pPropertyElement)
            pElement->AppendChild(m_pPropertyElement);
        m_pPropertyElement = nullptr;
    }
    m_nLiCounter = savedCounter;
}

int CXmlGenerator::VisitProperty(CProperty* pProperty) {
    XML::CUri* uri = pProperty->GetUri();
    XML::CUri* ns = m_pGraph->GetNamespace(uri);
    U16String name(m_pGraph->GetLocalName(uri));
    unsigned int item = 0;
    // Items become rdf:li only while they continue the sequence. _1, _2, _4 are written as li, li,
    // _4, because 3 was expected; reading that back gives the same numbers.
    if (ns == m_pGraph->GetRdfNamespace() && XML::ParseItemName(name.GetData(), item) && item == m_nLiCounter) {
        name = U16(u"li");
        ++m_nLiCounter;
    }
    // The element is unlinked (and unreferenced) until WriteProperties appends it.
    XML::CElement* element = NewElement(name.GetData());
    if (!element)
        return 0;
    {
        // The scope covers the object too, so content of this element can use the prefixes
        // declared on it.
        SScope scope(this, element);
        XML::CNamespaceDecl* d = Declare(m_pSharedScope ? m_pSharedScope : &scope, ns);
        if (d)
            element->SetNamespace(d);
        // Tells WriteResource that the object is nested, which permits the shorter forms that use
        // this element itself.
        m_bTopLevel = false;
        m_pParent = element;
        if (CNode* object = pProperty->GetObject())
            object->Accept(this);
    }
    // Set after the object has been visited, because a nested WriteProperties resets the member to
    // null.
    m_pPropertyElement = element;
    return 0;
}

void CXmlGenerator::WriteLiteralText(CLiteral* pLiteral) {
    // Null text is written as empty text.
    if (m_pParent)
        m_pParent->SetTextContent(pLiteral->GetText() ? pLiteral->GetText() : U16(u""));
}

int CXmlGenerator::VisitPlainLiteral(CPlainLiteral* pLiteral) {
    WriteLiteralText(pLiteral);
    if (!m_pParent)
        return 0;
    U16String current;
    bool bCurrent = m_pParent->GetLanguage(current) && !current.IsEmpty();
    const unsigned short* lang = pLiteral->GetLanguage();
    bool bLang = lang && lang[0];
    // Nothing to do if neither side has a language or both have the same one. Otherwise it is set,
    // and an empty xml:lang cancels a language the literal does not have.
    if (bCurrent == bLang && (!bLang || current == lang))
        return 0;
    m_pParent->SetLanguage(bLang ? lang : U16(u""));
    return 0;
}

int CXmlGenerator::VisitTypedLiteral(CTypedLiteral* pLiteral) {
    WriteLiteralText(pLiteral);
    // The datatype goes into rdf:datatype, from which CXmlParser::Literal makes a typed literal
    // again.
    if (m_pParent && pLiteral->GetDatatype())
        m_pParent->SetAttributeNS(m_pRdfDecl, U16(u"datatype"), pLiteral->GetDatatype()->GetText());
    return 0;
}

} // namespace RDF
