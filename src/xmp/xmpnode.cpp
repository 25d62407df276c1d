/*
 * Implements the nodes of an XMP tree and the rules for who owns them. A container holds one
 * counted reference to each child: Adopt takes it, while Abandon, TakeOut and GiveToCaller end it
 * or pass it on. A node outside a container is "loose" and listed with its CMeta, which can then
 * cut it off when the tree dies first. Structures key their children by a qualified-name URI from
 * the tree's namespace pool, and qualifiers are kept in a hidden structure of the same kind.
 * Errors climb the parent chain, each level adding its part of the path.
 */
#include "xmp/xmpnode.h"

#include <vector>

#include "base/error.h"
#include "base/format.h"
#include "base/text.h"
#include "base/uuid.h"
#include "xmp/xmlprivate.h"

namespace XMP {

using XML::U16;

namespace {

// The path component of a prefixed name fills a buffer of 64 units with its terminator.
constexpr size_t kComponentUnits = 63;

// Remove hands the old entry over, hence the delete; without it the error would get a second entry
// of the same name.
void ReplaceText(BSE::CContextError* e, const char* szName, const U16String& value) {
    delete e->Remove(szName);
    e->Add(szName, value.GetData());
}

// Puts the component in front of "XmpPath" ("%s/%s"), or makes it the path.
void PrependComponent(BSE::CContextError* e, const U16String& component) {
    // The old text is copied into the new path before ReplaceText deletes the entry it points
    // into.
    U16String path(component);
    if (const unsigned short* old = e->GetText("XmpPath")) {
        path.Append(static_cast<unsigned short>('/'));
        path.Append(old);
    }
    ReplaceText(e, "XmpPath", path);
}

} // namespace

// ---------------------------------------------------------------------------------------
// CNode

CNode::CNode(CMeta* pOwner, ENodeKind eKind) : m_pOwner(pOwner), m_eKind(eKind) {
    // A CMeta passes itself as owner while its own members are not constructed yet, so it must not
    // be entered in its loose list here.
    if (eKind != eKindMeta && m_pOwner)
        BecomeLoose();
}

CNode::~CNode() {
    // The loose list holds plain pointers; a node that stayed in it would be visited by ~CMeta
    // after its death.
    if (m_bLoose && m_pOwner)
        m_pOwner->RemoveLoose(this);
    m_bLoose = false;
    ReleaseQualifiers();
}

// Puts a node without a container under the care of its tree. The tree becomes its parent, so
// errors still find a context, and the flag keeps the node from being listed twice. Without an
// owner there is no list to join and the parent is just cleared.
void CNode::BecomeLoose() {
    if (m_eKind == eKindMeta)
        return;
    if (!m_pOwner) {
        SetParent(nullptr);
        return;
    }
    if (!m_bLoose) {
        m_bLoose = true;
        m_pOwner->AddLoose(this);
    }
    SetParent(m_pOwner);
}

// Makes the child a member of the container and takes the container's reference to it. The caller
// must then enter the child in its own table. Fails, changing nothing, for null nodes, a meta
// node, nodes of different trees, and cycles: with A holding B and B holding C, adopting A into C
// walks C, B, A and stops there.
bool CNode::Adopt(CNode* pContainer, CNode* pChild) {
    if (BSE::IsNull(pContainer) || BSE::IsNull(pChild) || !pChild->m_pOwner || pChild->IsMeta() ||
        pChild->m_pOwner != pContainer->m_pOwner)
        return false;
    // No node may contain itself.
    for (CNode* a = pContainer; a; a = a->m_pContainer)
        if (a == pChild)
            return false;
    // TakeOut releases the old container's reference, which may be the last one; this one keeps
    // the child alive until the new reference is taken.
    BSE::CObjectPtr<CNode> hold(pChild);
    if (pChild->m_pContainer)
        pChild->m_pContainer->TakeOut(pChild);
    pChild->AddRef();
    pChild->m_pContainer = pContainer;
    // A contained node is reached through its container, so it leaves the loose list.
    if (pChild->m_bLoose) {
        pChild->m_bLoose = false;
        pChild->m_pOwner->RemoveLoose(pChild);
    }
    pChild->SetParent(pContainer);
    return true;
}

// Gives up the container's reference. The container must have removed the child from its table
// beforehand, since the Release at the end may destroy it. A child that someone else still holds
// lives on as a loose node, or without any owner when the tree is being destroyed.
void CNode::Abandon(CNode* pContainer, CNode* pChild) {
    if (BSE::IsNull(pChild))
        return;
    // The child may have been adopted elsewhere in the meantime; that link must stay.
    if (pChild->m_pContainer == pContainer)
        pChild->m_pContainer = nullptr;
    pChild->m_nIndexHint = -1;
    // A count above 1 means that someone besides this container holds the node. With a count of 1
    // the Release below ends it, so listing it as loose would be wasted work.
    if (pChild->GetRefCount() > 1 && !pChild->m_pContainer) {
        if (pChild->m_pOwner && !pChild->m_pOwner->m_bDying)
            pChild->BecomeLoose();
        else {
            pChild->DetachSubtree();
            pChild->SetParent(nullptr);
        }
    }
    pChild->Release();
}

// Counterpart of Abandon for removals that return the node: the container's reference is not
// released here, because the caller has already attached it to its own pointer.
void CNode::GiveToCaller(CNode* pChild) {
    pChild->m_pContainer = nullptr;
    pChild->m_nIndexHint = -1;
    pChild->BecomeLoose();
}

// Removes a child on behalf of Adopt when it moves to another container. The base class knows one
// kind of child, the qualifier structure; structures and arrays look in their own tables first and
// come here for the rest.
void CNode::TakeOut(CNode* pChild) {
    if (m_pQualifiers && pChild == m_pQualifiers.Get()) {
        CStructure* q = m_pQualifiers.Detach();
        q->m_pContainer = nullptr;
        q->Release(); // the caller holds the node
    }
}

// Cuts a node and everything below it, qualifiers included, from a tree that is going away. The
// owner is a plain back pointer here, so a surviving node must lose it; from then on creating or
// setting children through it fails with null or false. The container links inside the subtree
// stay as they are.
void CNode::DetachSubtree() {
    m_pOwner = nullptr;
    m_bLoose = false;
    if (m_pQualifiers)
        m_pQualifiers->DetachSubtree();
    if (CStructure* s = AsStructure()) {
        for (int p = s->GetFirstPosition(); p < s->GetEndPosition(); p = s->GetNextPosition(p))
            if (CNode* c = s->GetPropertyAt(p))
                c->DetachSubtree();
    } else if (CArray* a = AsArray()) {
        for (int i = 0; i < a->GetCount(); ++i)
            if (CNode* c = a->GetAt(i))
                c->DetachSubtree();
    }
}

void CNode::ReleaseQualifiers() {
    if (!m_pQualifiers)
        return;
    // Detached first, so that the member is already null while the structure is being destroyed.
    CStructure* q = m_pQualifiers.Detach();
    Abandon(this, q);
}

// Records this node as the one the error just passed. It is stored as a CNode pointer because the
// readers compare it, as an untyped address, with other CNode pointers.
void CNode::SetChildPtr(BSE::CContextError* e) {
    delete e->Remove("ChildPtr");
    e->AddPointer("ChildPtr", static_cast<const CNode*>(this));
}

// Runs at each node while an error climbs to the root. Derived classes must add their component
// before calling this, because it replaces "ChildPtr", by which they recognise the child the error
// came from. An error from the qualifiers gets '@' in front of its path: "xml:lang" becomes
// "@xml:lang", and an array above makes it "*[0]/@xml:lang".
void CNode::OnAddContextInfo(BSE::IError* pError) {
    auto* e = dynamic_cast<BSE::CContextError*>(pError);
    if (!e)
        return;
    const void* child = e->GetPointer("ChildPtr");
    if (child && m_pQualifiers && child == static_cast<const CNode*>(m_pQualifiers.Get())) {
        U16String path;
        path.Append(static_cast<unsigned short>('@'));
        path.Append(e->GetText("XmpPath"));
        ReplaceText(e, "XmpPath", path);
    }
    SetChildPtr(e);
}

CLiteral* CNode::AsLiteral() { return IsLiteral() ? static_cast<CLiteral*>(this) : nullptr; }
CArray* CNode::AsArray() { return IsArray() ? static_cast<CArray*>(this) : nullptr; }
CStructure* CNode::AsStructure() { return IsStructure() ? static_cast<CStructure*>(this) : nullptr; }

const char* CNode::GetKindName() const {
    switch (m_eKind) {
    case eKindLiteral:
        return "literal";
    case eKindSeq:
        return "seq";
    case eKindBag:
        return "bag";
    case eKindAlt:
        return "alt";
    case eKindStructure:
        return "structure";
    case eKindMeta:
        return "meta";
    }
    return "";
}

// Like the other Create methods, makes a loose node in this node's tree. It joins the tree when it
// is set or appended somewhere, and the result is null when this node has lost its owner.
BSE::CObjectPtr<CLiteral> CNode::CreateLiteral(const unsigned short* szValue, const unsigned short* szLanguage) {
    BSE::CObjectPtr<CLiteral> p;
    if (m_pOwner)
        p = new CLiteral(m_pOwner, szValue, szLanguage);
    return p;
}

// A date that cannot be formatted gives a literal with empty text, not null.
BSE::CObjectPtr<CLiteral> CNode::CreateDateLiteral(const BSE::CDate& date) {
    unsigned short buf[32] = {0};
    if (!date.Format(buf, 32, BSE::CDate::eKindXmp))
        buf[0] = 0;
    return CreateLiteral(buf, nullptr);
}

BSE::CObjectPtr<CLiteral> CNode::CreateIntegerLiteral(int32_t nValue) {
    // The longest value, "-2147483648", takes 11 units and a terminator.
    unsigned short buf[16];
    BSE::SPrintfU16(buf, 16, U16(u"%d"), nValue);
    return CreateLiteral(buf, nullptr);
}

BSE::CObjectPtr<CLiteral> CNode::CreateRealLiteral(double dValue) {
    unsigned short buf[64];
    BSE::SPrintfU16(buf, 64, U16(u"%g"), dValue);
    return CreateLiteral(buf, nullptr);
}

BSE::CObjectPtr<CLiteral> CNode::CreateBooleanLiteral(bool bValue) {
    // XMP spells its Boolean values with a capital letter.
    return CreateLiteral(bValue ? U16(u"True") : U16(u"False"), nullptr);
}

BSE::CObjectPtr<CSeq> CNode::CreateSeq() {
    BSE::CObjectPtr<CSeq> p;
    if (m_pOwner)
        p = new CSeq(m_pOwner);
    return p;
}

BSE::CObjectPtr<CBag> CNode::CreateBag() {
    BSE::CObjectPtr<CBag> p;
    if (m_pOwner)
        p = new CBag(m_pOwner);
    return p;
}

BSE::CObjectPtr<CAlt> CNode::CreateAlt() {
    BSE::CObjectPtr<CAlt> p;
    if (m_pOwner)
        p = new CAlt(m_pOwner);
    return p;
}

BSE::CObjectPtr<CStructure> CNode::CreateStructure() {
    BSE::CObjectPtr<CStructure> p;
    if (m_pOwner)
        p = new CStructure(m_pOwner);
    return p;
}

// Sets a qualifier, making the hidden structure on first use. Returns the node, or null when it
// was not accepted; a structure made in vain is dropped again.
CNode* CNode::SetQualifier(XML::CUri* pNamespace, const unsigned short* szName, CNode* pNode) {
    if (BSE::IsNull(pNode) || !m_pOwner)
        return nullptr;
    if (!m_pQualifiers) {
        BSE::CObjectPtr<CStructure> q = CreateStructure();
        if (!q || !Adopt(this, q))
            return nullptr;
        // Attach adds no reference. The local pointer and Adopt hold one each; the local one goes
        // at the end of the block and the adopted one stays with the member.
        m_pQualifiers.Attach(q.Get()); // the reference Adopt took
    }
    CNode* r = m_pQualifiers->SetProperty(pNamespace, szName, pNode);
    if (m_pQualifiers->GetPropertyCount() == 0)
        ReleaseQualifiers();
    return r;
}

CNode* CNode::GetQualifier(XML::CUri* pNamespace, const unsigned short* szName) const {
    return m_pQualifiers ? m_pQualifiers->GetProperty(pNamespace, szName) : nullptr;
}

BSE::CObjectPtr<CNode> CNode::RemoveQualifier(XML::CUri* pNamespace, const unsigned short* szName) {
    BSE::CObjectPtr<CNode> r;
    if (!m_pQualifiers)
        return r;
    r = m_pQualifiers->RemoveProperty(pNamespace, szName);
    if (m_pQualifiers->GetPropertyCount() == 0)
        ReleaseQualifiers();
    return r;
}

// The structure may be present but empty, as when its last qualifier was adopted by another
// container, so its count matters too.
bool CNode::HasQualifiers() const { return m_pQualifiers && m_pQualifiers->GetPropertyCount() > 0; }

// Without qualifiers the first and end positions are both -1, so a loop running while position <
// end does nothing.
int CNode::GetFirstQualifierPosition() const { return m_pQualifiers ? m_pQualifiers->GetFirstPosition() : -1; }
int CNode::GetEndQualifierPosition() const { return m_pQualifiers ? m_pQualifiers->GetEndPosition() : -1; }
int CNode::GetNextQualifierPosition(int nPos) const {
    return m_pQualifiers ? m_pQualifiers->GetNextPosition(nPos) : -1;
}
CNode* CNode::GetQualifierAt(int nPos) const { return m_pQualifiers ? m_pQualifiers->GetPropertyAt(nPos) : nullptr; }
XML::CUri* CNode::GetQualifierKeyAt(int nPos) const {
    return m_pQualifiers ? m_pQualifiers->GetPropertyKeyAt(nPos) : nullptr;
}
XML::CUri* CNode::GetQualifierNamespaceAt(int nPos) const {
    return m_pQualifiers ? m_pQualifiers->GetPropertyNamespace(nPos) : nullptr;
}
const unsigned short* CNode::GetQualifierNameAt(int nPos) const {
    return m_pQualifiers ? m_pQualifiers->GetPropertyName(nPos) : nullptr;
}

// ---------------------------------------------------------------------------------------
// CStructure

CStructure::CStructure(CMeta* pOwner, ENodeKind eKind) : CNode(pOwner, eKind) {}

CStructure::~CStructure() { RemoveAllProperties(); }

// Abandon can destroy children, so they are collected and both tables emptied before the first one
// is given up. The tables hold plain pointers; emptying them releases nothing.
void CStructure::RemoveAllProperties() {
    std::vector<CNode*> children;
    for (int p = m_map.GetStartPosition(); p < m_map.GetEndPosition(); p = m_map.GetNextPosition(p))
        children.push_back(m_map.GetValueAt(p));
    m_map.RemoveAll();
    m_keys.RemoveAll();
    m_pCommonNamespace = nullptr;
    for (CNode* c : children)
        Abandon(this, c);
}

int CStructure::Accept(IVisitor* pVisitor) { return pVisitor ? pVisitor->VisitStructure(this) : 0; }

// Joins namespace and local name into one URI of the tree's pool, which is the key of m_map. Null
// means that there is no owner or no such name, and callers treat it as failure or absence.
XML::CUri* CStructure::QualifiedName(XML::CUri* pNamespace, const unsigned short* szName) const {
    if (!m_pOwner)
        return nullptr;
    return m_pOwner->GetNamespacePool()->GetQualifiedName(pNamespace, szName);
}

// The node is returned without an added reference; it stays with the structure.
CNode* CStructure::GetProperty(XML::CUri* pNamespace, const unsigned short* szName) const {
    XML::CUri* q = QualifiedName(pNamespace, szName);
    return q ? m_map.Lookup(q) : nullptr;
}

// Stores the node under the name, replacing what was there and moving the node out of its former
// container. Returns the node, or null with the old property still in place. Two tables are kept
// in step: m_map leads from key to node, m_keys from node back to key.
CNode* CStructure::SetProperty(XML::CUri* pNamespace, const unsigned short* szName, CNode* pNode) {
    XML::CUri* q = QualifiedName(pNamespace, szName);
    if (!q || BSE::IsNull(pNode))
        return nullptr;
    CNode* old = m_map.Lookup(q);
    if (old == pNode)
        return pNode;
    BSE::CObjectPtr<CNode> hold(pNode);
    if (!Adopt(this, pNode))
        return nullptr;
    // Asked after Adopt, which may just have removed this node from another name of the same
    // structure.
    bool bWasEmpty = m_map.GetCount() == 0;
    if (old)
        m_keys.RemoveKey(old);
    m_map.SetAt(q, pNode);
    m_keys.SetAt(pNode, q);
    // m_pCommonNamespace is set as long as the properties added share one namespace. After a dc
    // and then an xmp property it is null, and it stays null for further additions until the map
    // has been empty again.
    XML::CUri* ns = m_pOwner->GetNamespacePool()->GetNamespace(q);
    if (bWasEmpty)
        m_pCommonNamespace = ns;
    else if (m_pCommonNamespace != ns)
        m_pCommonNamespace = nullptr;
    // Left until both tables name the new node, since this may destroy the old one.
    if (old)
        Abandon(this, old);
    return pNode;
}

// Finds the key through m_keys, without a search. A node unknown there can still be this
// structure's qualifier structure, which the base class handles.
void CStructure::TakeOut(CNode* pChild) {
    XML::CUri* key = m_keys.Lookup(pChild);
    if (!key) {
        CNode::TakeOut(pChild);
        return;
    }
    m_keys.RemoveKey(pChild);
    m_map.RemoveKey(key);
    pChild->m_pContainer = nullptr;
    pChild->Release(); // the caller holds the node
}

// Removes the property and returns its node as a loose one, which can be set again elsewhere in
// the same tree. An unknown name gives null.
BSE::CObjectPtr<CNode> CStructure::RemoveProperty(XML::CUri* pNamespace, const unsigned short* szName) {
    BSE::CObjectPtr<CNode> r;
    XML::CUri* q = QualifiedName(pNamespace, szName);
    if (!q)
        return r;
    CNode* node = m_map.RemoveKey(q);
    if (!node)
        return r;
    m_keys.RemoveKey(node);
    r.Attach(node); // the map's reference passes to the caller
    GiveToCaller(node);
    return r;
}

bool CStructure::SetLiteral(XML::CUri* pNamespace, const unsigned short* szName, const unsigned short* szValue) {
    BSE::CObjectPtr<CLiteral> l = CreateLiteral(szValue, nullptr);
    return l && SetProperty(pNamespace, szName, l);
}

namespace {

// Builds a one-item array and sets it as the property. The item goes in first, so a failure up to
// that point leaves the existing property untouched.
bool SetArray(CStructure* s, CArray* a, XML::CUri* pNamespace, const unsigned short* szName,
              const unsigned short* szValue, const unsigned short* szLanguage) {
    if (!a)
        return false;
    BSE::CObjectPtr<CLiteral> l = s->CreateLiteral(szValue, szLanguage);
    if (!l || !a->Append(l))
        return false;
    return s->SetProperty(pNamespace, szName, a) != nullptr;
}

} // namespace

bool CStructure::SetSeq(XML::CUri* pNamespace, const unsigned short* szName, const unsigned short* szValue) {
    BSE::CObjectPtr<CSeq> a = CreateSeq();
    return SetArray(this, a, pNamespace, szName, szValue, nullptr);
}

bool CStructure::SetBag(XML::CUri* pNamespace, const unsigned short* szName, const unsigned short* szValue) {
    BSE::CObjectPtr<CBag> a = CreateBag();
    return SetArray(this, a, pNamespace, szName, szValue, nullptr);
}

bool CStructure::SetAlt(XML::CUri* pNamespace, const unsigned short* szName, const unsigned short* szValue) {
    BSE::CObjectPtr<CAlt> a = CreateAlt();
    return SetArray(this, a, pNamespace, szName, szValue, nullptr);
}

// Sets an alternative whose single item has the language "x-default", the XMP mark for the default
// text. It replaces the whole property, so items in other languages under that name go with it.
bool CStructure::SetLangAlt(XML::CUri* pNamespace, const unsigned short* szName, const unsigned short* szValue) {
    BSE::CObjectPtr<CAlt> a = CreateAlt();
    return SetArray(this, a, pNamespace, szName, szValue, U16(u"x-default"));
}

// Moves the properties of other namespaces into this one, keeping their local names. With no
// namespace to import, the properties stay and just the common namespace is cleared. Where names
// meet, the one moved last wins: a:title and then b:title both end as ns:title, holding the value
// of b:title.
void CStructure::SetNamespace(XML::CUri* pNamespace) {
    if (!m_pOwner)
        return;
    RDF::CUriNamespacePool* pool = m_pOwner->GetNamespacePool();
    XML::CUri* ns = pool->ImportUri(pNamespace);
    if (ns) {
        // Collected first, because re-keying changes the map that is being walked. The entries
        // hold references, so the nodes survive being out of the map.
        std::vector<std::pair<BSE::CObjectPtr<CNode>, U16String>> moving;
        for (int p = m_map.GetStartPosition(); p < m_map.GetEndPosition(); p = m_map.GetNextPosition(p)) {
            XML::CUri* key = m_map.GetKeyAt(p);
            if (pool->GetNamespace(key) != ns)
                moving.emplace_back(BSE::CObjectPtr<CNode>(m_map.GetValueAt(p)), U16String(pool->GetLocalName(key)));
        }
        for (auto& [node, name] : moving) {
            XML::CUri* key = m_keys.Lookup(node.Get());
            m_keys.RemoveKey(node.Get());
            m_map.RemoveKey(key);
            node->m_pContainer = nullptr;
            node->Release(); // the map's reference; "moving" holds the node
            // Puts the node into the regular uncontained state, from which SetProperty can adopt
            // it again.
            node->BecomeLoose();
            SetProperty(ns, name.GetData(), node);
        }
    }
    m_pCommonNamespace = ns;
}

XML::CUri* CStructure::GetPropertyNamespace(int nPos) const {
    return m_pOwner ? m_pOwner->GetNamespacePool()->GetNamespace(m_map.GetKeyAt(nPos)) : nullptr;
}

const unsigned short* CStructure::GetPropertyName(int nPos) const {
    return m_pOwner ? m_pOwner->GetNamespacePool()->GetLocalName(m_map.GetKeyAt(nPos)) : nullptr;
}

// Goes from node to key to position; -1 when the node is not a property of this structure.
int CStructure::FindProperty(const CNode* pNode) const {
    XML::CUri* key = BSE::IsNull(pNode) ? nullptr : m_keys.Lookup(pNode);
    return key ? m_map.LookupPosition(key) : -1;
}

// Gives "prefix:name", or the bare local name when the tree has no prefix for the namespace.
// Longer components are cut: a prefix of 5 units, the colon and a name of 70 make 76 units, of
// which 63 remain.
U16String CStructure::PathComponent(XML::CUri* pKey) const {
    U16String c;
    if (!m_pOwner)
        return c;
    RDF::CUriNamespacePool* pool = m_pOwner->GetNamespacePool();
    const unsigned short* name = pool->GetLocalName(pKey);
    const unsigned short* prefix = pool->GetPrefix(pool->GetNamespace(pKey));
    if (prefix) {
        c.Append(prefix);
        c.Append(static_cast<unsigned short>(':'));
    }
    c.Append(name);
    if (c.GetLength() > kComponentUnits)
        c.Resize(kComponentUnits);
    return c;
}

// Adds the name of the property the error came through. An error raised at this node itself, or
// coming from its qualifiers, finds no key and adds nothing here.
void CStructure::OnAddContextInfo(BSE::IError* pError) {
    if (auto* e = dynamic_cast<BSE::CContextError*>(pError)) {
        const void* child = e->GetPointer("ChildPtr");
        if (XML::CUri* key = child ? m_keys.Lookup(static_cast<const CNode*>(child)) : nullptr)
            PrependComponent(e, PathComponent(key));
    }
    CNode::OnAddContextInfo(pError);
}

// ---------------------------------------------------------------------------------------
// CArray and its kinds

CArray::~CArray() {
    // Works on a copy of the list, so that the array is already empty while its children are given
    // up and perhaps destroyed.
    BSE::CBasicArray<CNode*> items(m_items);
    m_items.RemoveAll();
    for (CNode* c : items)
        if (c)
            Abandon(this, c);
}

int CSeq::Accept(IVisitor* pVisitor) { return pVisitor ? pVisitor->VisitSeq(this) : 0; }
int CBag::Accept(IVisitor* pVisitor) { return pVisitor ? pVisitor->VisitBag(this) : 0; }
int CAlt::Accept(IVisitor* pVisitor) { return pVisitor ? pVisitor->VisitAlt(this) : 0; }

// Adds the node at the end. A node that is already in this array is moved, and its old slot stays
// empty: appending a to [a, b] gives [null, b, a].
bool CArray::Append(CNode* pNode) {
    if (BSE::IsNull(pNode))
        return false;
    BSE::CObjectPtr<CNode> hold(pNode);
    if (!Adopt(this, pNode))
        return false;
    pNode->m_nIndexHint = m_items.Add(pNode);
    return true;
}

// Replaces one slot and never extends the array; an index outside it gives false. A null node
// empties the slot and keeps the length.
bool CArray::SetAt(int nIndex, CNode* pNode) {
    if (nIndex < 0 || nIndex >= m_items.GetCount())
        return false;
    CNode* old = m_items[nIndex];
    if (old == pNode)
        return true;
    if (!BSE::IsNull(pNode)) {
        BSE::CObjectPtr<CNode> hold(pNode);
        // A node moved out of another slot of this array leaves that slot empty.
        if (!Adopt(this, pNode))
            return false;
        m_items[nIndex] = pNode;
        pNode->m_nIndexHint = nIndex;
    } else {
        m_items[nIndex] = nullptr;
    }
    if (old)
        Abandon(this, old);
    return true;
}

// A negative count is taken as 0. Shrinking from 5 to 3 gives up items 3 and 4, which are noted
// before the array forgets them.
void CArray::SetSize(int nCount) {
    if (nCount < 0)
        nCount = 0;
    int n = m_items.GetCount();
    if (nCount >= n) {
        m_items.SetSize(nCount);
        return;
    }
    std::vector<CNode*> dropped;
    for (int i = nCount; i < n; ++i)
        dropped.push_back(m_items[i]);
    m_items.SetSize(nCount);
    for (CNode* c : dropped)
        if (c)
            Abandon(this, c);
}

// Takes the slot out altogether, so later items move down, unlike in TakeOut. Their index hints
// are not updated; IndexOf copes with that. An empty slot is removed too, but gives null.
BSE::CObjectPtr<CNode> CArray::RemoveAt(int nIndex) {
    BSE::CObjectPtr<CNode> r;
    if (nIndex < 0 || nIndex >= m_items.GetCount())
        return r;
    CNode* node = m_items[nIndex];
    m_items.RemoveAt(nIndex);
    if (node) {
        r.Attach(node);
        GiveToCaller(node);
    }
    return r;
}

void CArray::TakeOut(CNode* pChild) {
    int i = IndexOf(pChild);
    if (i < 0) {
        CNode::TakeOut(pChild);
        return;
    }
    // The slot stays (empty), so that the other items keep their indices.
    m_items[i] = nullptr;
    pChild->m_pContainer = nullptr;
    pChild->m_nIndexHint = -1;
    pChild->Release();
}

// Tries the remembered index first and trusts it only if the slot really holds the node. After
// RemoveAt(0) on [a, b, c], b still has hint 1, where c is now, so the search finds it at 0.
int CArray::IndexOf(const CNode* pNode) const {
    if (BSE::IsNull(pNode))
        return -1;
    int hint = pNode->m_nIndexHint;
    if (hint >= 0 && hint < m_items.GetCount() && m_items[hint] == pNode)
        return hint;
    for (int i = 0; i < m_items.GetCount(); ++i)
        if (m_items[i] == pNode)
            return i;
    return -1;
}

// Compares the whole language text and has no fallback: "en" does not find an item marked "en-US",
// nor one marked "x-default".
CLiteral* CArray::FindLanguage(const unsigned short* szLanguage) const {
    if (!szLanguage)
        return nullptr;
    for (int i = 0; i < m_items.GetCount(); ++i) {
        CNode* c = m_items[i];
        if (c && c->IsLiteral()) {
            auto* l = static_cast<CLiteral*>(c);
            if (BSE::StrCmpU16(l->GetLanguage(), szLanguage) == 0)
                return l;
        }
    }
    return nullptr;
}

const unsigned short* CArray::GetLanguageValue(const unsigned short* szLanguage) const {
    CLiteral* l = FindLanguage(szLanguage);
    return l ? l->GetValue() : nullptr;
}

void CArray::OnAddContextInfo(BSE::IError* pError) {
    if (auto* e = dynamic_cast<BSE::CContextError*>(pError)) {
        const void* child = e->GetPointer("ChildPtr");
        int i = child ? IndexOf(static_cast<const CNode*>(child)) : -1;
        if (i >= 0) {
            unsigned short buf[16];
            BSE::SPrintfU16(buf, 16, U16(u"*[%d]"), i);
            PrependComponent(e, U16String(buf));
        }
    }
    CNode::OnAddContextInfo(pError);
}

// ---------------------------------------------------------------------------------------
// CLiteral

int CLiteral::Accept(IVisitor* pVisitor) { return pVisitor ? pVisitor->VisitLiteral(this) : 0; }

XML::CUri* CLiteral::GetUriValue() {
    return m_pOwner ? m_pOwner->GetNamespacePool()->GetUri(m_sValue.GetData()) : nullptr;
}

// The stored text is parsed at each call; false means that it does not read as an XMP date.
bool CLiteral::GetDateValue(BSE::CDate& date) { return date.Parse(m_sValue.GetData(), BSE::CDate::eKindXmp); }

// ---------------------------------------------------------------------------------------
// CMeta

namespace {

// Indexed by the namespace numbers of CMeta, so the order must follow that enumeration. The
// compiler refuses surplus entries, but does not notice swapped ones.
const char16_t* const kStandardNamespaces[CMeta::eNsCount] = {
    u"http://purl.org/dc/elements/1.1/",
    u"http://ns.adobe.com/xap/1.0/",
    u"http://ns.adobe.com/xap/1.0/bj/",
    u"http://ns.adobe.com/xap/1.0/mm/",
    u"http://ns.adobe.com/xap/1.0/t/pg/",
    u"http://ns.adobe.com/xap/1.0/rights/",
    u"http://ns.adobe.com/pdf/1.3/",
    u"http://www.aiim.org/pdfa/ns/id/",
    u"http://ns.adobe.com/exif/1.0/",
    u"http://ns.adobe.com/tiff/1.0/",
    u"http://ns.adobe.com/photoshop/1.0/",
    u"http://ns.adobe.com/xap/1.0/sType/Dimensions#",
    u"http://ns.adobe.com/xap/1.0/g/img/",
    u"http://ns.adobe.com/xap/1.0/sType/ResourceEvent#",
    u"http://ns.adobe.com/xap/1.0/sType/ResourceRef#",
    u"http://ns.adobe.com/xap/1.0/sType/Version#",
    u"http://ns.adobe.com/xap/1.0/sType/Job#",
    u"http://ns.adobe.com/xmp/Identifier/qual/1.0/",
};

} // namespace

// The tree is its own owner, which lets the node methods reach the pool in the same way at the
// root. SetAbout needs the namespace pool and so comes after its construction.
CMeta::CMeta(XML::CUri* pAbout, XML::CUriPool* pPool, BSE::IErrorContext* pParent)
    : CStructure(this, eKindMeta), m_pNamespaces(new RDF::CUriNamespacePool(pPool)) {
    SetParent(pParent);
    SetAbout(pAbout);
}

// Takes the tree apart while the members of CMeta still exist. Loose nodes are held by others and
// are cut off first. Properties and qualifiers are released here and not left to the base
// destructors, because Abandon and the child destructors still read the owner, whose m_bDying and
// loose list would be gone by then.
CMeta::~CMeta() {
    // Tells Abandon to detach surviving nodes instead of listing them as loose in a tree that is
    // ending.
    m_bDying = true;
    std::vector<CNode*> loose;
    for (int p = m_loose.GetStartPosition(); p < m_loose.GetEndPosition(); p = m_loose.GetNextPosition(p))
        loose.push_back(m_loose.GetValueAt(p));
    m_loose.RemoveAll();
    for (CNode* n : loose) {
        n->DetachSubtree();
        n->SetParent(nullptr);
    }
    RemoveAllProperties();
    ReleaseQualifiers();
}

int CMeta::Accept(IVisitor* pVisitor) { return pVisitor ? pVisitor->VisitMeta(this) : 0; }

// The root is the last node on the way up. The base class has just stored this node as "ChildPtr";
// the entry has no use outside the tree and would leave a plain node pointer in an error that may
// outlive it.
void CMeta::OnAddContextInfo(BSE::IError* pError) {
    CStructure::OnAddContextInfo(pError);
    if (auto* e = dynamic_cast<BSE::CContextError*>(pError))
        delete e->Remove("ChildPtr");
}

// The URI is imported into the tree's own pool. If none is given or the import yields none, one
// made in that pool takes its place.
void CMeta::SetAbout(XML::CUri* pAbout) {
    XML::CUri* about = BSE::IsNull(pAbout) ? nullptr : m_pNamespaces->ImportUri(pAbout);
    if (!about)
        about = m_pNamespaces->GetUri(U16(u""));
    m_pAbout = about;
}

// Looked up on first use and kept in m_aStandard, so repeated calls give the same URI object,
// which property comparisons by pointer rely on. A number out of range gives null.
XML::CUri* CMeta::GetStandardNamespace(int nNumber) {
    if (nNumber < 0 || nNumber >= eNsCount)
        return nullptr;
    if (!m_aStandard[nNumber])
        m_aStandard[nNumber] = m_pNamespaces->GetUri(U16(kStandardNamespaces[nNumber]));
    return m_aStandard[nNumber].Get();
}

// Removes the properties of one namespace at the top level; those inside nested structures stay.
// The names are copied first, because each removal changes the map being walked.
bool CMeta::RemoveNamespace(XML::CUri* pNamespace) {
    XML::CUri* ns = m_pNamespaces->ImportUri(pNamespace);
    if (!ns)
        return true;
    std::vector<U16String> names;
    for (int p = GetFirstPosition(); p < GetEndPosition(); p = GetNextPosition(p))
        if (GetPropertyNamespace(p) == ns)
            names.emplace_back(GetPropertyName(p));
    for (const U16String& name : names)
        RemoveProperty(ns, name.GetData());
    return true;
}

// Mode 0 removes the instance identifier and the history. Mode 1 updates a tree that already has
// one of them, and mode 2 also starts them in a tree without; other modes do nothing. In mode 1
// with an InstanceID but no History, the identifier is renewed and no event is written.
bool CMeta::UpdateHistory(int nMode, bool bKeepIdentifier, const unsigned short* szSoftwareAgent,
                          const BSE::CDate& date, const unsigned short* szAction, const unsigned short* szParameters) {
    XML::CUri* mm = GetStandardNamespace(eNsMediaManagement);
    XML::CUri* evt = GetStandardNamespace(eNsResourceEvent);
    if (nMode == 0) {
        RemoveProperty(mm, U16(u"InstanceID"));
        RemoveProperty(mm, U16(u"History"));
        return true;
    }
    if (nMode != 1 && nMode != 2)
        return true;
    CNode* instance = GetProperty(mm, U16(u"InstanceID"));
    CNode* history = GetProperty(mm, U16(u"History"));
    if (nMode == 1 && !instance && !history)
        return true;
    if (!GetPrefix(mm))
        SetPrefix(mm, U16(u"xmpMM"));
    U16String id(U16(u"urn:uuid:"));
    bool bNewId = false;
    if (!bKeepIdentifier) {
        BSE::CBasicString<char> uuid;
        BSE::GenerateUUID(uuid);
        id.Append(U16String(uuid.GetData()));
        SetLiteral(mm, U16(u"InstanceID"), id.GetData());
        bNewId = true;
    }
    // An event needs an action; without one the call ends with at most a new identifier.
    if ((nMode == 2 || history) && szAction) {
        BSE::CObjectPtr<CStructure> event = CreateStructure();
        SetPrefix(evt, U16(u"stEvt"));
        event->SetLiteral(evt, U16(u"action"), szAction);
        // The event names an instance only if this call made a new identifier.
        if (bNewId)
            event->SetLiteral(evt, U16(u"instanceID"), id.GetData());
        if (szParameters)
            event->SetLiteral(evt, U16(u"parameters"), szParameters);
        if (szSoftwareAgent)
            event->SetLiteral(evt, U16(u"softwareAgent"), szSoftwareAgent);
        BSE::CObjectPtr<CLiteral> when = CreateDateLiteral(date);
        event->SetProperty(evt, U16(u"when"), when);
        history = GetProperty(mm, U16(u"History"));
        CArray* array = history ? history->AsArray() : nullptr;
        // Covers a missing history as well as one that is not an array, such as a literal, which
        // the new sequence then replaces.
        if (!array) {
            BSE::CObjectPtr<CSeq> seq = CreateSeq();
            SetProperty(mm, U16(u"History"), seq);
            // The plain pointer outlives the local one because the property now holds its own
            // reference to the sequence.
            array = seq.Get();
        }
        array->Append(event);
    }
    return true;
}

} // namespace XMP
