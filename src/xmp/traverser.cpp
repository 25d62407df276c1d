/*
 * Walks a libxml2 tree depth first by handing the wrapper of each node to a visitor, whose default
 * methods walk on into what lies below. The answers of the visits steer the walk: a non-zero one
 * ends a sibling list and goes up one smaller. The namespace normaliser rides on the same walk
 * with a map of the namespace URIs in scope, filled on the way down and emptied on the way up.
 */
#include "xmp/traverser.h"

#include <libxml/tree.h>

namespace XML {

namespace {

// The children pointer of an entity reference leads to the entity's declaration, so following it
// would leave the tree.
bool WalksChildren(xmlNodePtr n) {
    return n && n->type != XML_ENTITY_REF_NODE && n->type != XML_DTD_NODE;
}

// Accepts each node of a sibling list; the node objects are held while they are visited
// and the walk goes on from a node that is still in place.
int WalkList(IVisitor* pVisitor, xmlNodePtr pParent, xmlNodePtr pFirst) {
    xmlNodePtr c = pFirst;
    while (c) {
        BSE::CObjectPtr<CNode> node(WrapNode(c));
        if (!node) {
            c = c->next;
            continue;
        }
        int r = node->Accept(pVisitor);
        // An answer of 2 stops this list and becomes 1, which stops the parent's list and becomes
        // 0 there.
        if (r != 0)
            return r - 1;
        // Read again after the visit, which may have unlinked or moved the node; its next pointer
        // would then no longer lead along this list.
        xmlNodePtr n = node->GetXmlNode();
        if (!n || n->parent != pParent)
            break;
        c = n->next;
    }
    return 0;
}

} // namespace

int CTraverser::Traverse(CNode* pNode) { return BSE::IsNull(pNode) ? 0 : pNode->Accept(this); }

int CTraverser::VisitChildren(CNode* pNode) {
    if (BSE::IsNull(pNode) || !pNode->GetXmlNode() || !WalksChildren(pNode->GetXmlNode()))
        return 0;
    xmlNodePtr n = pNode->GetXmlNode();
    return WalkList(this, n, n->children);
}

int CTraverser::VisitAttributes(CNode* pNode) {
    if (BSE::IsNull(pNode) || !pNode->GetXmlNode() || pNode->GetXmlNode()->type != XML_ELEMENT_NODE)
        return 0;
    xmlNodePtr n = pNode->GetXmlNode();
    // The cast works because xmlAttr begins with the same fields as xmlNode, type, parent and next
    // among them.
    return WalkList(this, n, reinterpret_cast<xmlNodePtr>(n->properties));
}

int CTraverser::VisitAttribute(CAttr* pNode) { return VisitChildren(pNode); }
int CTraverser::VisitDocument(CDocument* pNode) { return VisitChildren(pNode); }
int CTraverser::VisitDocumentFragment(CDocumentFragment* pNode) { return VisitChildren(pNode); }
int CTraverser::VisitProcessingInstruction(CProcessingInstruction* pNode) { return VisitChildren(pNode); }
int CTraverser::VisitText(CText* pNode) { return VisitChildren(pNode); }
int CTraverser::VisitCData(CCData* pNode) { return VisitChildren(pNode); }
int CTraverser::VisitComment(CComment* pNode) { return VisitChildren(pNode); }

int CTraverser::VisitElement(CElement* pNode) {
    int r = VisitAttributes(pNode);
    if (r != 0)
        return r;
    return VisitChildren(pNode);
}

int CNamespaceNormalizer::VisitElement(CElement* pNode) {
    CNamespaceDecl* own = pNode->GetNamespaceDecl();
    if (!own || !own->GetHref())
        return CTraverser::VisitElement(pNode);
    const unsigned short* href = own->GetHref();
    BSE::CObjectPtr<CNamespaceDecl> ownHold(own);
    if (CNamespaceDecl* inScope = m_scope.Lookup(href)) {
        if (inScope == own)
            return CTraverser::VisitElement(pNode);
        pNode->SetNamespace(inScope);
        int r = CTraverser::VisitElement(pNode);
        // Unlinking waits until the walk below has pointed the descendants that used this
        // declaration at the one in scope.
        if (!m_keep.Lookup(own) && own->GetXmlNs() && pNode->GetXmlNode()) {
            // Unlink the repeated declaration when this very element declares it.
            xmlNodePtr n = pNode->GetXmlNode();
            xmlNsPtr target = own->GetXmlNs();
            xmlNsPtr* link = &n->nsDef;
            while (*link && *link != target)
                link = &(*link)->next;
            if (*link) {
                *link = target->next;
                target->next = nullptr;
                own->Release(); // the element's reference; the record goes with the object
            }
        }
        return r;
    }
    m_scope.SetAt(href, own);
    int r = CTraverser::VisitElement(pNode);
    // Later siblings don't inherit this declaration, so it must leave the scope before they are
    // visited.
    m_scope.RemoveKey(href);
    return r;
}

int CNamespaceNormalizer::VisitAttribute(CAttr* pNode) {
    CNamespaceDecl* own = pNode->GetNamespaceDecl();
    if (!own || !own->GetHref())
        return 0;
    CNamespaceDecl* inScope = m_scope.Lookup(own->GetHref());
    if (!inScope || inScope == own)
        return 0;
    // An attribute without a prefix is in no namespace, so a default declaration can't serve it
    // and its own must stay.
    if (inScope->GetPrefix())
        pNode->SetNamespace(inScope);
    else
        m_keep.SetAt(own, own);
    return 0;
}

} // namespace XML
