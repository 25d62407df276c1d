// RDF/XML: the reader from an element tree into an RDF graph, and the writer of a graph
// into an element tree.
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include "base/map.h"
#include "base/object.h"
#include "xmp/rdfgraph.h"
#include "xmp/traverser.h"
#include "xmp/xmlnode.h"

namespace RDF {

// The reader accepts the RDF/XML that XMP uses (rdf:RDF, rdf:Description, typed node
// elements, rdf:about, property elements with literal, resource and nested-node values,
// rdf:parseType="Resource", property attributes, rdf:li, rdf:datatype, xml:lang and
// xml:base) and reports the rest of the syntax as not implemented, not allowed or removed.
// It never stops at an error: each report goes to the error context of the node concerned
// and reading goes on; what failed only lacks from the graph.
//
// A node element without namespace gets no type (its properties are read as those of an
// rdf:Description).
class CXmlParser : public XML::CTraverser {
public:
    // Options bit 0: rdf:ID is an error and a fragment-only rdf:about passes silently
    // (clear: both are reported as not allowed). Bit 1: rdf:nodeID on a node element is an
    // error (clear: not allowed).
    enum { eStrictId = 0x01, eStrictNodeId = 0x02 };

    CXmlParser() = default;

    // Reads a document, an rdf:RDF element or a single node element into a new graph over
    // the document's URI pool, whose parent context is the document. The RDF namespace is
    // the given URI (of the document's pool) or the W3C one; names in a given other
    // namespace are read as RDF names.
    BSE::CObjectPtr<CGraph> Parse(XML::CNode* pNode, int nOptions, XML::CUri* pRdfNamespace = nullptr);

    int VisitElement(XML::CElement* pNode) override;
    int VisitAttribute(XML::CAttr* pNode) override;

private:
    enum EState { eStart = 0, eNodeExpected = 1, eLiteralExpected = 2, eInNode = 3 };

    void Top(XML::CElement* pElement);
    // Reads a node element (with bPropertyElement: a property element read as the resource
    // it describes); leaves the subject, or null, as the result.
    void NodeElement(XML::CElement* pElement, bool bPropertyElement);
    void Property(XML::CNode* pNode);
    void Literal(XML::CNode* pNode);
    // The namespace of a node, with the reader's RDF namespace mapped onto the graph's.
    XML::CUri* NamespaceOf(XML::CNode* pNode);
    bool IsRdf(XML::CNode* pNode) { return pNode->GetNamespaceUri() == m_pRdf && m_pRdf; }
    // The attribute of that local name in the RDF namespace, else one without namespace.
    XML::CAttr* FindSyntaxAttribute(XML::CElement* pElement, const unsigned short* szName);
    void Report(XML::CNode* pNode, BSE::IError* pError);

    BSE::CObjectPtr<CGraph> m_pGraph;
    int m_nOptions = 0;
    XML::CUri* m_pRdf = nullptr;
    XML::CUri* m_pXml = nullptr;
    EState m_eState = eStart;
    CResource* m_pSubject = nullptr;
    BSE::CObjectPtr<CNode> m_pResult;
    unsigned int m_nLiCounter = 0;
};

// The writer. Its options choose among the abbreviated forms; the XMP packet writer uses
// eXmpOptions. The RDF namespace is declared with its preferred prefix, else "rdf" (the
// attributes of the RDF syntax need a prefix); a namespace without a preferred prefix is
// declared as default namespace, and its literals are never written as attributes.
class CXmlGenerator : public IVisitor {
public:
    enum {
        eResourceAttribute = 0x01,  // a named resource value as rdf:resource
        eLiteralAttributes = 0x02,  // single plain literals of one language as attributes
        eParseTypeResource = 0x04,  // a nested resource without type as rdf:parseType="Resource"
        eTypedNodes = 0x08,         // rdf:type of a known namespace as typed node element
        eNoTypedNodes = 0x10,       // with 0x04: no typed node elements
        eDeclareOnRoot = 0x20,      // all namespace declarations on rdf:RDF
        eDeclareOnTop = 0x40,       // all declarations of a top-level description on it
        eDescriptionPerNs = 0x80,   // one rdf:Description per namespace of a top-level resource
        eXmpOptions = 0xCC,
    };

    CXmlGenerator() = default;
    ~CXmlGenerator() override = default;

    // The rdf:RDF element of the graph, built in the document and not yet attached (the
    // caller appends it); null for an invalid graph or document.
    BSE::CObjectPtr<XML::CElement> Generate(CGraph* pGraph, XML::CDocument* pDocument, int nOptions);

    int VisitGraph(CGraph* pGraph) override;
    int VisitPlainLiteral(CPlainLiteral* pLiteral) override;
    int VisitTypedLiteral(CTypedLiteral* pLiteral) override;
    int VisitProperty(CProperty* pProperty) override;
    int VisitResource(CResource* pResource) override;
    // Sets the current parent's text content to the literal text.
    virtual void WriteLiteralText(CLiteral* pLiteral);

    CXmlGenerator(const CXmlGenerator&) = delete;
    CXmlGenerator& operator=(const CXmlGenerator&) = delete;

private:
    // The declarations made on one element; they leave the declared-namespace map when
    // the scope ends.
    struct SScope {
        SScope(CXmlGenerator* pWriter, XML::CElement* pElement) : m_pWriter(pWriter), m_pElement(pElement) {}
        ~SScope();
        SScope(const SScope&) = delete;
        SScope& operator=(const SScope&) = delete;
        CXmlGenerator* m_pWriter;
        XML::CElement* m_pElement;
        std::vector<XML::CUri*> m_declared;
        // The next number to try for an invented prefix, per preferred prefix.
        std::unordered_map<std::u16string, int> m_nextSuffix;
    };

    XML::CNamespaceDecl* Declare(SScope* pScope, XML::CUri* pNamespace);
    // Writes the resource, restricted to one namespace whose properties are at the indices
    // given (null restriction: all properties).
    void WriteResource(CResource* pResource, XML::CUri* pRestriction, const std::vector<int>* pIndices);
    void WriteProperties(XML::CElement* pElement, SScope* pScope, CResource* pResource,
                         const std::vector<int>& indices, CNode* pLeaveOut);
    XML::CElement* NewElement(const unsigned short* szName);

    int m_nOptions = 0;
    BSE::CObjectPtr<CGraph> m_pGraph;
    BSE::CObjectPtr<XML::CDocument> m_pDocument;
    BSE::CObjectPtr<XML::CElement> m_pResultElement;
    BSE::CObjectPtr<XML::CElement> m_pRdfElement;
    XML::CElement* m_pParent = nullptr;
    XML::CElement* m_pPropertyElement = nullptr; // the element the last property visit made
    bool m_bTopLevel = false;
    unsigned int m_nLiCounter = 1;
    BSE::CObjectPtr<XML::CNamespaceDecl> m_pRdfDecl;
    BSE::CValueKeyObjectMap<XML::CUri*, XML::CNamespaceDecl*> m_declared;
    SScope* m_pSharedScope = nullptr;
};

} // namespace RDF
