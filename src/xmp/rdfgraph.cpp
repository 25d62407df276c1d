/*
 * Builds and searches an RDF graph. CGraph makes the resources, CResource::AddProperty links them
 * to objects, and the Find methods step through those links. Counted references run from the graph
 * to a resource and on to its properties and reference object, which points back uncounted, so
 * resources that refer to each other can still be freed. Property URIs are best made with
 * GetPropertyUri, since the namespace searches rely on the split it records.
 */
#include "xmp/rdfgraph.h"

#include <cstring>

#include "xmp/xmlprivate.h"

namespace RDF {

using XML::U16;

// The text ends in "#", so a local name can be appended directly: "type" gives the URI ending in
// "#type".
const unsigned short* CGraph::GetRdfNamespaceText() { return U16(u"http://www.w3.org/1999/02/22-rdf-syntax-ns#"); }

// ---------------------------------------------------------------------------------------

CNode* CResourceRef::GetNode() { return m_pResource; }

CResource::CResource(CGraph* pGraph, XML::CUri* pUri) : CNode(pGraph), m_pUri(pUri) {}

// Properties elsewhere may still hold the reference object. Clearing its pointer makes their
// GetObject answer null instead of a destroyed resource.
CResource::~CResource() {
    if (m_pRef)
        m_pRef->m_pResource = nullptr;
}

int CResource::Accept(IVisitor* pVisitor) { return pVisitor ? pVisitor->VisitResource(this) : 0; }

// Made on first use and then kept, so all properties that point to this resource share one
// reference object.
IObjectNode* CResource::GetObjectNode() {
    if (!m_pRef)
        m_pRef = new CResourceRef(this);
    return m_pRef.Get();
}

CProperty* CResource::AddProperty(XML::CUri* pUri, CNode* pObject) {
    if (BSE::IsNull(pUri) || BSE::IsNull(pObject))
        return nullptr;
    // A literal answers itself here and is kept alive by the property; a resource answers its
    // reference object, which does not keep the resource alive.
    IObjectNode* object = pObject->GetObjectNode();
    if (!object)
        return nullptr;
    BSE::CObjectPtr<CProperty> property(new CProperty(pUri, object));
    if (auto* resource = dynamic_cast<CResource*>(pObject))
        if (m_pGraph)
            m_pGraph->OnReferenced(resource);
    m_properties.Add(property);
    if (m_pGraph) {
        // Only a URI recorded by GetQualifiedName has a namespace. One interned from plain text
        // through GetUri still gives a property, but adds nothing to the namespaces.
        if (XML::CUri* ns = m_pGraph->GetNamespace(pUri)) {
            // The map answers whether the namespace is known; the array keeps the order of first
            // use.
            if (!m_namespaceSet.Lookup(ns)) {
                m_namespaceSet.SetAt(ns, ns);
                m_namespaces.Add(ns);
            }
        }
    }
    return property.Get();
}

BSE::CObjectPtr<CProperty> CResource::RemoveProperty(int nIndex) {
    // This pointer holds the property across RemoveAt, which drops the array's own reference.
    BSE::CObjectPtr<CProperty> p(GetProperty(nIndex));
    if (p)
        m_properties.RemoveAt(nIndex);
    return p;
}

CProperty* CResource::GetProperty(int nIndex) const { return m_properties.GetAt(nIndex); }

int CResource::FindProperty(XML::CUri* pUri, int nAfter) const {
    int n = m_properties.GetCount();
    if (BSE::IsNull(pUri))
        return n;
    // Passing the last index found continues the search: -1 starts at 0, 2 starts at 3. A caller
    // looping over matches stops when the answer equals the property count.
    for (int i = nAfter < 0 ? 0 : nAfter + 1; i < n; ++i) {
        CProperty* p = m_properties.GetAt(i);
        if (p && p->GetUri() == pUri)
            return i;
    }
    return n;
}

int CResource::FindPropertyInNamespace(XML::CUri* pNamespace, int nAfter) const {
    int n = m_properties.GetCount();
    if (BSE::IsNull(pNamespace) || !m_pGraph)
        return n;
    for (int i = nAfter < 0 ? 0 : nAfter + 1; i < n; ++i) {
        CProperty* p = m_properties.GetAt(i);
        // A property without a recorded namespace gives null here and so never matches, as
        // pNamespace is not null.
        if (p && m_pGraph->GetNamespace(p->GetUri()) == pNamespace)
            return i;
    }
    return n;
}

// ---------------------------------------------------------------------------------------

CLiteral::CLiteral(CGraph* pGraph, const unsigned short* szText)
    : CNode(pGraph), m_sText(szText), m_bHasText(szText != nullptr) {}

namespace {

size_t CopyOut(const BSE::CBasicString<unsigned short>& s, bool has, unsigned short* pBuffer, size_t n) {
    if (!has || !pBuffer || n == 0)
        return 0;
    // The length counts the terminator. For "abc" it is 4: a buffer of 10 gets 4 units with the
    // terminator, a buffer of 2 gets "ab" without one. A full buffer is therefore terminated only
    // if it has at least 4 units.
    size_t len = s.GetLength() + 1;
    size_t k = n < len ? n : len;
    std::memcpy(pBuffer, s.GetData(), k * sizeof(unsigned short));
    return k;
}

} // namespace

size_t CLiteral::GetText(unsigned short* pBuffer, size_t n) const { return CopyOut(m_sText, m_bHasText, pBuffer, n); }

bool CLiteral::TextEquals(const unsigned short* szText) const { return XML::TextsEqual(GetText(), szText); }

CPlainLiteral::CPlainLiteral(CGraph* pGraph, const unsigned short* szText, const unsigned short* szLanguage)
    : CLiteral(pGraph, szText), m_sLanguage(szLanguage), m_bHasLanguage(szLanguage != nullptr) {}

int CPlainLiteral::Accept(IVisitor* pVisitor) { return pVisitor ? pVisitor->VisitPlainLiteral(this) : 0; }

size_t CPlainLiteral::GetLanguage(unsigned short* pBuffer, size_t n) const {
    return CopyOut(m_sLanguage, m_bHasLanguage, pBuffer, n);
}

bool CPlainLiteral::LanguageEquals(const unsigned short* szLanguage) const {
    return XML::TextsEqual(GetLanguage(), szLanguage);
}

CTypedLiteral::CTypedLiteral(CGraph* pGraph, const unsigned short* szText, XML::CUri* pDatatype)
    : CLiteral(pGraph, szText), m_pDatatype(pDatatype) {}

int CTypedLiteral::Accept(IVisitor* pVisitor) { return pVisitor ? pVisitor->VisitTypedLiteral(this) : 0; }

// ---------------------------------------------------------------------------------------

int CProperty::Accept(IVisitor* pVisitor) { return pVisitor ? pVisitor->VisitProperty(this) : 0; }

CNode* CProperty::SetObject(CNode* pNode) {
    // A null node leaves the present object in place.
    if (BSE::IsNull(pNode))
        return nullptr;
    m_pObject = pNode->GetObjectNode();
    return GetObject();
}

// ---------------------------------------------------------------------------------------

CGraph::CGraph(XML::CUriPool* pPool, BSE::IErrorContext* pParent) : BSE::CBasicErrorContext(pParent) {
    // The local pointer holds the new table until SetNamespacePool has taken its own reference.
    BSE::CObjectPtr<CUriNamespacePool> table(new CUriNamespacePool(pPool));
    SetNamespacePool(table);
}

CGraph::CGraph(CUriNamespacePool* pNamespaces, BSE::IErrorContext* pParent) : BSE::CBasicErrorContext(pParent) {
    SetNamespacePool(pNamespaces);
}

// Resources go before the namespace table, whose pool interned the URIs they use.
CGraph::~CGraph() {
    m_pRdfNamespace = nullptr;
    m_unreferenced.RemoveAll();
    m_blank.RemoveAll();
    m_named.RemoveAll();
    m_pNamespaces = nullptr;
}

int CGraph::Accept(IVisitor* pVisitor) { return pVisitor ? pVisitor->VisitGraph(this) : 0; }

void CGraph::SetNamespacePool(CUriNamespacePool* pNamespaces) {
    if (BSE::IsNull(pNamespaces))
        m_pNamespaces = new CUriNamespacePool();
    else
        m_pNamespaces = pNamespaces;
    // Interned again for each table, because GetRdfNamespace is compared by pointer with the
    // namespaces that this table answers. Splits and prefixes recorded in an earlier table do not
    // carry over, so a change of table belongs before the first resource.
    m_pRdfNamespace = m_pNamespaces->GetUri(GetRdfNamespaceText());
}

CResource* CGraph::GetResource(XML::CUri* pUri, bool bCreate) {
    if (!BSE::IsNull(pUri)) {
        // The lookup goes by pointer, so a URI of equal text from another pool would name a
        // different resource.
        if (CResource* r = m_named.Lookup(pUri))
            return r;
        if (!bCreate)
            return nullptr;
        BSE::CObjectPtr<CResource> r(new CResource(this, pUri));
        m_named.SetAt(pUri, r);
        return r.Get();
    }
    if (!bCreate)
        return nullptr;
    // Each call makes another blank resource. It enters both lists: m_blank keeps it for the life
    // of the graph, m_unreferenced only until a property points to it.
    BSE::CObjectPtr<CResource> r(new CResource(this, nullptr));
    m_blank.Add(r);
    m_unreferenced.Add(r);
    r->m_bUnreferenced = true;
    return r.Get();
}

void CGraph::OnReferenced(CResource* pResource) {
    // The flag spares the search for named resources and for blank ones that were referenced
    // before.
    if (BSE::IsNull(pResource) || !pResource->m_bUnreferenced)
        return;
    // The resource referenced is nearly always the one made last: search from the end.
    for (int i = m_unreferenced.GetCount() - 1; i >= 0; --i) {
        if (m_unreferenced.GetAt(i) == pResource) {
            pResource->m_bUnreferenced = false;
            m_unreferenced.RemoveAt(i);
            return;
        }
    }
}

// The graph keeps no reference to the literal; it lives on through the property it is added to or
// a pointer the caller holds.
CPlainLiteral* CGraph::CreatePlainLiteral(const unsigned short* szText, const unsigned short* szLanguage) {
    return new CPlainLiteral(this, szText, szLanguage);
}

CTypedLiteral* CGraph::CreateTypedLiteral(const unsigned short* szText, XML::CUri* pDatatype) {
    return new CTypedLiteral(this, szText, pDatatype);
}

XML::CUri* CGraph::GetUri(const unsigned short* szText) { return m_pNamespaces->GetUri(szText); }

XML::CUri* CGraph::GetPropertyUri(XML::CUri* pNamespace, const unsigned short* szLocalName) {
    return m_pNamespaces->GetQualifiedName(pNamespace, szLocalName);
}

XML::CUri* CGraph::GetNamespace(XML::CUri* pProperty) const { return m_pNamespaces->GetNamespace(pProperty); }

const unsigned short* CGraph::GetLocalName(XML::CUri* pProperty) const {
    return m_pNamespaces->GetLocalName(pProperty);
}

const unsigned short* CGraph::GetPrefix(XML::CUri* pNamespace) const { return m_pNamespaces->GetPrefix(pNamespace); }

// The prefix goes into the shared table, so every graph over the same table sees it.
void CGraph::SetPrefix(XML::CUri* pNamespace, const unsigned short* szPrefix) {
    m_pNamespaces->SetPrefix(pNamespace, szPrefix);
}

} // namespace RDF
