// A walk over a whole document in reading order: the interactive form's default resources,
// then the page tree depth-first, and for each page its own resources, its content streams and
// its annotations' normal appearances. Every step is virtual; a false result stops the walk.
//
// Each page-tree node is walked once (a node shared by several parents, or listed twice, is
// passed over the second time), at most kMaxPageTreeDepth levels deep; content arrays are
// followed at most kMaxContentsDepth levels and each indirect array once. A Kids entry that
// comes back to a node being walked reports 0x80410403 and stops the walk.
#pragma once

#include "pdf/document/visited.h"
#include "pdf/objects/object.h"

namespace PDF {

class CDocument;

class CDocumentTraverser {
public:
    CDocumentTraverser() = default;
    virtual ~CDocumentTraverser() = default;
    CDocumentTraverser(const CDocumentTraverser&) = delete;
    CDocumentTraverser& operator=(const CDocumentTraverser&) = delete;

    // False without a document or catalog; else the walk from the catalog.
    bool Traverse();

    virtual void SetDocument(CDocument* pDocument) { m_pDocument = pDocument; }
    virtual bool TraverseDocument(CObject* pCatalog);
    virtual bool TraversePageTreeNode(CObject* pNode, int* pnCounter);
    virtual bool TraversePage(CObject* pPage, int nNumber);
    virtual bool TraverseAnnotation(CObject* pAnnotation, CObject* pPage);
    virtual bool TraverseResources(CObject* pResources);
    virtual bool OnResource(const char* szCategory, const char* szName, CObject* pObject);
    virtual bool TraverseContents(CObject* pContents);
    virtual bool OnContentStream(CObject* pStream);

protected:
    CDocument* GetDocument() const { return m_pDocument; }

private:
    bool WalkNode(CObject* pNode, int* pnCounter, int nDepth);
    bool WalkContents(CObject* pContents, int nDepth);
    void ReportInvalidNode();

    CDocument* m_pDocument = nullptr;
    CVisitedSet m_nodes;         // the page-tree nodes walked
    CVisitedSet m_contentArrays; // the content arrays of the current page walked
    int m_nDepth = 0;            // of the node being walked
};

} // namespace PDF
