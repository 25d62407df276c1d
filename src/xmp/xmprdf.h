// XMP trees from RDF graphs and RDF graphs from XMP trees, with the XMP restrictions of RDF.
#pragma once

#include "base/errorcontext.h"
#include "base/object.h"
#include "xmp/rdfgraph.h"
#include "xmp/xmlnode.h"
#include "xmp/xmpnode.h"

namespace XMP {

// The maker's web address, named by the toolkit text of written packets and by the default
// producer of documents.
extern const char16_t kMakerWebAddress[];

// Reads a graph into a tree. Deviations never stop the reading: the tree holds whatever
// could be stored, and the failed flag tells that the metadata is not valid XMP. All
// reports go to the graph's error context.
//
// Bounds: resources nest at most kMaxResourceDepth deep, the graph's resources are
// visited at most kResourceVisitsPerNode times per property and resource of the graph
// (a resource shared by many properties is read for each), and an rdf:_N item may lie at
// most kMaxArrayGap beyond the properties of its array; beyond these the reading of that
// part stops with the circular-reference or array finding. The object of an rdf:value
// property is read once (as the value, not again among the qualifiers), and the object of
// an rdf:type property is not read at all, since nothing of it is stored.
class CRdfParser : public RDF::IVisitor {
public:
    CRdfParser() = default;
    ~CRdfParser() override = default;

    // Level 1 for the rules of PDF/A-1, 4 for PDF/A-2 and later. Null for an invalid graph.
    BSE::CObjectPtr<CMeta> Parse(RDF::CGraph* pGraph, int nLevel, BSE::IErrorContext* pContext, bool bStrict);
    bool HasFailed() const { return m_bFailed; }

    int VisitGraph(RDF::CGraph* pGraph) override;
    int VisitPlainLiteral(RDF::CPlainLiteral* pLiteral) override;
    int VisitTypedLiteral(RDF::CTypedLiteral* pLiteral) override;
    int VisitProperty(RDF::CProperty* pProperty) override;
    int VisitResource(RDF::CResource* pResource) override;

    CRdfParser(const CRdfParser&) = delete;
    CRdfParser& operator=(const CRdfParser&) = delete;

private:
    void Report(BSE::IError* pError);
    void ReportCircular();
    // The prefix and local name of a URI for a report.
    void AddName(BSE::CError* pError, XML::CUri* pUri);

    RDF::CGraph* m_pGraph = nullptr;
    int m_nLevel = 4;
    bool m_bStrict = false;
    BSE::CObjectPtr<CMeta> m_pTree;
    BSE::CObjectPtr<CNode> m_pResult;
    bool m_bQualifier = false;
    BSE::CObjectPtr<CNode> m_pParent;
    int m_nParentProperties = 0; // properties of the resource that the parent was read from
    bool m_bTopLevel = false;
    bool m_bFailed = false;
    int m_nDepth = 0;
    long long m_nVisits = 0;
    long long m_nVisitBudget = 0;
    bool m_bCircularReported = false;
};

// Builds a graph from a tree, over the tree's namespace pool.
class CRdfGenerator : public IVisitor {
public:
    CRdfGenerator() = default;
    ~CRdfGenerator() override = default;

    BSE::CObjectPtr<RDF::CGraph> BuildGraph(CMeta* pTree);
    // A new x:xmpmeta element of the document holding the RDF/XML of the tree, written with
    // the writer options (RDF::CXmlGenerator); not yet attached.
    BSE::CObjectPtr<XML::CElement> Generate(CMeta* pTree, XML::CDocument* pDocument, int nOptions);

    int VisitMeta(CMeta* pNode) override;
    int VisitStructure(CStructure* pNode) override;
    int VisitSeq(CSeq* pNode) override;
    int VisitBag(CBag* pNode) override;
    int VisitAlt(CAlt* pNode) override;
    int VisitLiteral(CLiteral* pNode) override;

    // The toolkit text written as x:xmptk.
    static const unsigned short* GetToolkitText();

    CRdfGenerator(const CRdfGenerator&) = delete;
    CRdfGenerator& operator=(const CRdfGenerator&) = delete;

private:
    void FillResource(RDF::CResource* pResource, CStructure* pNode);
    void FillArray(CArray* pNode, const unsigned short* szType);

    BSE::CObjectPtr<RDF::CNode> m_pResult;
    BSE::CObjectPtr<RDF::CGraph> m_pGraph;
};

} // namespace XMP
