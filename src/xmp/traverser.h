// The default walker over the document model, and the namespace normaliser built on it.
#pragma once

#include "base/map.h"
#include "xmp/xmlnode.h"

namespace XML {

// Every visit walks on: an element visits its attributes, then its children; every other
// node its children. A visit answering n other than 0 stops the walk of its parent's
// children, which then answers n - 1: 1 skips the rest of the siblings, 2 also the rest of
// the parent's siblings, and so on.
class CTraverser : public IVisitor {
public:
    // Starts a walk at the node; answers the node's visit.
    int Traverse(CNode* pNode);

    // Accepts each child in document order, as above.
    int VisitChildren(CNode* pNode);
    // Accepts each attribute of an element in document order, the same way.
    int VisitAttributes(CNode* pNode);

    int VisitNode(CNode* pNode) override { return VisitChildren(pNode); }
    int VisitAttribute(CAttr* pNode) override;
    int VisitDocument(CDocument* pNode) override;
    int VisitDocumentFragment(CDocumentFragment* pNode) override;
    int VisitElement(CElement* pNode) override;
    int VisitProcessingInstruction(CProcessingInstruction* pNode) override;
    int VisitText(CText* pNode) override;
    int VisitCData(CCData* pNode) override;
    int VisitComment(CComment* pNode) override;
};

// Removes namespace declarations that repeat one already in scope: an element whose
// namespace URI is in scope is pointed at the declaration in scope and loses its own.
class CNamespaceNormalizer : public CTraverser {
public:
    CNamespaceNormalizer() = default;

    int VisitElement(CElement* pNode) override;
    int VisitAttribute(CAttr* pNode) override;

private:
    // Namespace URI text to the declaration in scope for it.
    BSE::CObjectMap<unsigned short*, CNamespaceDecl*> m_scope;
    // Declarations that must stay (an attribute uses them while the one in scope is a
    // default declaration).
    BSE::CValueKeyPtrMap<CNamespaceDecl*, CNamespaceDecl*> m_keep;
};

} // namespace XML
