#include "xmp/xmlnode.h"

#include <libxml/entities.h>
#include <libxml/tree.h>
#include <libxml/xinclude.h>
#include <libxml/xmlmemory.h>

#include <atomic>
#include <cstring>
#include <string>
#include <unordered_map>
#include <utility>

#include "base/error.h"
#include "base/format.h"
#include "base/memory.h"
#include "base/text.h"
#include "base/trace.h"
#include "xmp/xmlprivate.h"
#include "base/limits.h"

namespace XML {

namespace {

// Bumped by every change of a tree's structure or names, so that cached sibling positions
// are rebuilt.
std::atomic<uint64_t> g_nEditGeneration{1};

void Touch() { g_nEditGeneration.fetch_add(1, std::memory_order_relaxed); }

// Declaration nodes of a document type are freed by libxml2 without its deregister
// callback, so the model never wraps them (nor the namespace records of XPath).
bool IsWrappableType(int type) {
    return type != XML_ELEMENT_DECL && type != XML_ATTRIBUTE_DECL && type != XML_ENTITY_DECL &&
           type != XML_NAMESPACE_DECL;
}

// Children that the model walks: not those of entity references (the entity's
// declaration) nor of document types (declarations).
xmlNodePtr ChildrenOf(xmlNodePtr n) {
    if (!n || n->type == XML_ENTITY_REF_NODE || n->type == XML_DTD_NODE || n->type == XML_ATTRIBUTE_DECL ||
        n->type == XML_ELEMENT_DECL || n->type == XML_ENTITY_DECL || n->type == XML_NAMESPACE_DECL)
        return nullptr;
    return n->children;
}

xmlNodePtr LastChildOf(xmlNodePtr n) { return ChildrenOf(n) ? n->last : nullptr; }

bool HasAttributeList(xmlNodePtr n) { return n && n->type == XML_ELEMENT_NODE; }

void FreeXmlNode(xmlNodePtr n) {
    if (!n)
        return;
    if (n->type == XML_ATTRIBUTE_NODE)
        xmlFreeProp(reinterpret_cast<xmlAttrPtr>(n));
    else if (n->type == XML_DOCUMENT_NODE || n->type == XML_HTML_DOCUMENT_NODE)
        xmlFreeDoc(reinterpret_cast<xmlDocPtr>(n));
    else
        xmlFreeNode(n);
}

// Clears the private pointers of a copied subtree (attributes included).
void ClearPrivate(xmlNodePtr n) {
    for (; n; n = n->next) {
        n->_private = nullptr;
        if (n->type == XML_ELEMENT_NODE) {
            for (xmlAttrPtr a = n->properties; a; a = a->next) {
                a->_private = nullptr;
                ClearPrivate(a->children);
            }
            for (xmlNsPtr ns = n->nsDef; ns; ns = ns->next)
                ns->_private = nullptr;
        }
        if (n->type != XML_ENTITY_REF_NODE)
            ClearPrivate(n->children);
    }
}

// Owns a string answered by libxml2.
struct CXmlString {
    explicit CXmlString(xmlChar* p) : m_p(p) {}
    ~CXmlString() {
        if (m_p)
            xmlFree(m_p);
    }
    CXmlString(const CXmlString&) = delete;
    CXmlString& operator=(const CXmlString&) = delete;
    const char* c() const { return reinterpret_cast<const char*>(m_p); }
    xmlChar* m_p;
};

bool Utf16Equals(const unsigned short* a, const unsigned short* b) {
    if (!a || !b)
        return a == b;
    return BSE::StrCmpU16(a, b) == 0;
}

std::string QualifiedName(xmlNodePtr n) {
    std::string s;
    if (!n || !n->name)
        return s;
    if ((n->type == XML_ELEMENT_NODE || n->type == XML_ATTRIBUTE_NODE) && n->ns && n->ns->prefix) {
        s = reinterpret_cast<const char*>(n->ns->prefix);
        s += ':';
    }
    s += reinterpret_cast<const char*>(n->name);
    return s;
}

} // namespace

// ---------------------------------------------------------------------------------------
// Conversions

char* CopyUtf16ToUtf8(const unsigned short* szText, size_t* pnLength) {
    if (pnLength)
        *pnLength = 0;
    if (!szText)
        return nullptr;
    size_t need = BSE::Utf16ToUtf8(szText, BSE::kZeroTerminated, nullptr, 0);
    if (need == 0)
        return nullptr;
    char* p = static_cast<char*>(BSE::AllocateOrThrow(need));
    if (BSE::Utf16ToUtf8(szText, BSE::kZeroTerminated, p, need) == 0) {
        BSE::Free(p);
        return nullptr;
    }
    if (pnLength)
        *pnLength = need - 1;
    return p;
}

unsigned short* CopyUtf8ToUtf16(const char* szText) {
    if (!szText)
        return nullptr;
    size_t need = BSE::Utf8ToUtf16(szText, BSE::kZeroTerminated, nullptr, 0);
    if (need == 0)
        return nullptr;
    auto* p = static_cast<unsigned short*>(BSE::AllocateOrThrow(BSE::MultiplyOrThrow(need, sizeof(unsigned short))));
    if (BSE::Utf8ToUtf16(szText, BSE::kZeroTerminated, p, need) == 0) {
        BSE::Free(p);
        return nullptr;
    }
    return p;
}

const char* GetQNameLocalPart(const char* szQName) {
    if (!szQName)
        return nullptr;
    const char* c = std::strchr(szQName, ':');
    return c ? c + 1 : szQName;
}

bool LookupText(const unsigned short* szText, const unsigned short* const* pTable, int nCount,
                const int* pValues, int& nValue) {
    if (!szText || !pTable)
        return false;
    for (int i = 0; i < nCount; ++i) {
        if (pTable[i] && BSE::StrCmpU16(pTable[i], szText) == 0) {
            nValue = pValues ? pValues[i] : i;
            return true;
        }
    }
    return false;
}

CUtf8::CUtf8(const unsigned short* szText) { m_p = CopyUtf16ToUtf8(szText, &m_n); }
CUtf8::~CUtf8() { BSE::Free(m_p); }

// ---------------------------------------------------------------------------------------
// Wrapping

CNode* WrapNode(_xmlNode* pNode) {
    if (BSE::IsNull(pNode))
        return nullptr;
    if (pNode->_private)
        return static_cast<CNode*>(pNode->_private);
    if (!IsWrappableType(pNode->type))
        return nullptr;
    CNode* obj;
    switch (pNode->type) {
    case XML_ELEMENT_NODE:
        obj = new CElement(pNode);
        break;
    case XML_ATTRIBUTE_NODE:
        obj = new CAttr(pNode);
        break;
    case XML_TEXT_NODE:
        obj = new CText(pNode);
        break;
    case XML_CDATA_SECTION_NODE:
        obj = new CCData(pNode);
        break;
    case XML_PI_NODE:
        obj = new CProcessingInstruction(pNode);
        break;
    case XML_COMMENT_NODE:
        obj = new CComment(pNode);
        break;
    case XML_DOCUMENT_FRAG_NODE:
        obj = new CDocumentFragment(pNode);
        break;
    case XML_DOCUMENT_NODE:
    case XML_HTML_DOCUMENT_NODE:
        BSE_TRACE("E", "XML Document", "This code should never be reached!");
        return new CDocument(reinterpret_cast<xmlDocPtr>(pNode), nullptr, nullptr);
    default:
        obj = new CNode(pNode);
        break;
    }
    if (pNode->parent)
        obj->TakeTreeReference();
    else
        obj->UpdateOrphanState();
    return obj;
}

// ---------------------------------------------------------------------------------------
// CNode

CNode::CNode(_xmlNode* pNode) : m_pNode(pNode) {
    if (m_pNode)
        m_pNode->_private = this;
}

CNode::~CNode() {
    UnregisterOrphan();
    if (m_pNode) {
        xmlNodePtr n = m_pNode;
        m_pNode = nullptr;
        n->_private = nullptr;
        if (!n->parent && n->type != XML_DOCUMENT_NODE && n->type != XML_HTML_DOCUMENT_NODE) {
            Touch();
            FreeXmlNode(n);
        }
    }
}

void CNode::OnNodeFreed(_xmlNode* pNode) {
    if (!pNode)
        return;
    if (pNode->type == XML_ELEMENT_NODE) {
        for (xmlNsPtr ns = pNode->nsDef; ns; ns = ns->next)
            CNamespaceDecl::OnNsFreed(ns);
    } else if (pNode->type == XML_DOCUMENT_NODE || pNode->type == XML_HTML_DOCUMENT_NODE) {
        for (xmlNsPtr ns = reinterpret_cast<xmlDocPtr>(pNode)->oldNs; ns; ns = ns->next)
            CNamespaceDecl::OnNsFreed(ns);
    }
    if (!IsWrappableType(pNode->type))
        return;
    auto* obj = static_cast<CNode*>(pNode->_private);
    if (!obj)
        return;
    Touch();
    pNode->_private = nullptr;
    obj->m_pNode = nullptr;
    obj->UnregisterOrphan();
    obj->DropTreeReference();
}

void CNode::TakeTreeReference() {
    if (!m_bTreeReference) {
        m_bTreeReference = true;
        AddRef();
    }
}

void CNode::DropTreeReference() {
    if (m_bTreeReference) {
        m_bTreeReference = false;
        Release();
    }
}

CDocument* CNode::GetDocumentObject() const {
    if (!m_pNode)
        return nullptr;
    if (m_pNode->type == XML_DOCUMENT_NODE || m_pNode->type == XML_HTML_DOCUMENT_NODE)
        return static_cast<CDocument*>(const_cast<CNode*>(this));
    if (!m_pNode->doc)
        return nullptr;
    return dynamic_cast<CDocument*>(WrapNode(reinterpret_cast<xmlNodePtr>(m_pNode->doc)));
}

const unsigned short* CNode::ToScratch(const char* szText) {
    if (!szText)
        return nullptr;
    CDocument* doc = GetDocumentObject();
    return doc ? doc->SetScratch(szText) : nullptr;
}

void CNode::UnregisterOrphan() {
    if (m_pOrphanOf) {
        m_pOrphanOf->RemoveOrphan(this);
        m_pOrphanOf = nullptr;
    }
}

void CNode::UpdateOrphanState() {
    if (!m_pNode || m_pNode->parent || m_pNode->type == XML_DOCUMENT_NODE ||
        m_pNode->type == XML_HTML_DOCUMENT_NODE) {
        UnregisterOrphan();
        return;
    }
    CDocument* doc = GetDocumentObject();
    if (doc == m_pOrphanOf)
        return;
    UnregisterOrphan();
    if (doc) {
        doc->AddOrphan(this);
        m_pOrphanOf = doc;
    }
}

int CNode::Accept(IVisitor* pVisitor) { return pVisitor ? pVisitor->VisitNode(this) : 0; }

BSE::IErrorContext* CNode::GetParentContext() {
    if (!m_pNode || !m_pNode->parent)
        return nullptr;
    return WrapNode(m_pNode->parent);
}

BSE::CErrorHandler* CNode::OnGetErrorHandler() {
    if (BSE::IErrorContext* parent = GetParentContext())
        return parent->OnGetErrorHandler();
    BSE_TRACE("I", "BSE Reporting", "No error context.");
    return nullptr;
}

void CNode::OnReportError(BSE::IError* pError) {
    if (!pError)
        return;
    OnAddContextInfo(pError);
    if (BSE::IErrorContext* parent = GetParentContext()) {
        parent->OnReportError(pError);
        return;
    }
    BSE_TRACE("I", "BSE Reporting", "Error 0x%08X not reported.", pError->GetCode());
    BSE::DeleteError(pError);
}

void CNode::OnReport(uint32_t code, va_list args) {
    if (BSE::IErrorContext* parent = GetParentContext()) {
        parent->OnReport(code, args);
        return;
    }
    BSE_TRACE("I", "BSE Reporting", "Message %d not reported.", static_cast<int>(code));
}

void CNode::AddChildPtr(BSE::IError* pError) {
    auto* e = dynamic_cast<BSE::CContextError*>(pError);
    if (!e)
        return;
    delete e->Remove("ChildPtr");
    e->AddPointer("ChildPtr", static_cast<const CNode*>(this));
}

void CNode::OnAddContextInfo(BSE::IError* pError) { AddChildPtr(pError); }

std::string NodeNameUtf8(_xmlNode* pNode) {
    if (!pNode)
        return std::string();
    switch (pNode->type) {
    case XML_ELEMENT_NODE:
    case XML_ATTRIBUTE_NODE:
        return QualifiedName(pNode);
    case XML_TEXT_NODE:
        return "#text";
    case XML_CDATA_SECTION_NODE:
        return "#cdata-section";
    case XML_COMMENT_NODE:
        return "#comment";
    case XML_DOCUMENT_NODE:
    case XML_HTML_DOCUMENT_NODE:
        return "#document";
    case XML_DOCUMENT_FRAG_NODE:
        return "#document-fragment";
    default:
        return pNode->name ? reinterpret_cast<const char*>(pNode->name) : "";
    }
}

const unsigned short* CNode::GetNodeName() {
    if (!m_pNode)
        return nullptr;
    return ToScratch(NodeNameUtf8(m_pNode).c_str());
}

const unsigned short* CNode::GetNodeValue() {
    if (!m_pNode)
        return nullptr;
    switch (m_pNode->type) {
    case XML_TEXT_NODE:
    case XML_CDATA_SECTION_NODE:
    case XML_COMMENT_NODE:
    case XML_PI_NODE:
    case XML_ATTRIBUTE_NODE: {
        CXmlString s(xmlNodeGetContent(m_pNode));
        return ToScratch(s.c() ? s.c() : "");
    }
    case XML_ELEMENT_NODE:
    case XML_DOCUMENT_NODE:
    case XML_DOCUMENT_FRAG_NODE:
    case XML_ENTITY_REF_NODE:
    case XML_ENTITY_NODE:
    case XML_DOCUMENT_TYPE_NODE:
    case XML_NOTATION_NODE:
        return nullptr;
    default:
        return ToScratch(reinterpret_cast<const char*>(m_pNode->content));
    }
}

// Navigation ------------------------------------------------------------------------------

CNode* CNode::GetParentNode() { return m_pNode ? WrapNode(m_pNode->parent) : nullptr; }

CDocument* CNode::GetOwnerDocument() { return GetDocumentObject(); }

CNode* CNode::GetFirstChild() {
    for (xmlNodePtr c = ChildrenOf(m_pNode); c; c = c->next)
        if (CNode* o = WrapNode(c))
            return o;
    return nullptr;
}

CNode* CNode::GetLastChild() {
    for (xmlNodePtr c = LastChildOf(m_pNode); c; c = c->prev)
        if (CNode* o = WrapNode(c))
            return o;
    return nullptr;
}

CNode* CNode::GetPreviousSibling() {
    if (!m_pNode || m_pNode->type == XML_ATTRIBUTE_NODE)
        return nullptr;
    for (xmlNodePtr c = m_pNode->prev; c; c = c->prev)
        if (CNode* o = WrapNode(c))
            return o;
    return nullptr;
}

CNode* CNode::GetNextSibling() {
    if (!m_pNode || m_pNode->type == XML_ATTRIBUTE_NODE)
        return nullptr;
    for (xmlNodePtr c = m_pNode->next; c; c = c->next)
        if (CNode* o = WrapNode(c))
            return o;
    return nullptr;
}

template <class F> CElement* CNode::FindElement(_xmlNode* pStart, bool bForward, F match) {
    for (xmlNodePtr c = pStart; c; c = bForward ? c->next : c->prev) {
        if (c->type == XML_ELEMENT_NODE && match(c))
            return static_cast<CElement*>(WrapNode(c));
    }
    return nullptr;
}

namespace {
auto AnyElement = [](xmlNodePtr) { return true; };
} // namespace

CElement* CNode::GetFirstChildElement() { return FindElement(ChildrenOf(m_pNode), true, AnyElement); }
CElement* CNode::GetLastChildElement() { return FindElement(LastChildOf(m_pNode), false, AnyElement); }
CElement* CNode::GetNextSiblingElement() {
    if (!m_pNode || m_pNode->type == XML_ATTRIBUTE_NODE)
        return nullptr;
    return FindElement(m_pNode->next, true, AnyElement);
}
CElement* CNode::GetPreviousSiblingElement() {
    if (!m_pNode || m_pNode->type == XML_ATTRIBUTE_NODE)
        return nullptr;
    return FindElement(m_pNode->prev, false, AnyElement);
}
CElement* CNode::GetParentElement() {
    if (!m_pNode || !m_pNode->parent || m_pNode->parent->type != XML_ELEMENT_NODE)
        return nullptr;
    return static_cast<CElement*>(WrapNode(m_pNode->parent));
}

namespace {

// The interned namespace URI of a node's namespace record (null without one).
CUri* NamespaceUriOf(xmlNodePtr n, CDocument* pDoc) {
    if (!n || !n->ns)
        return nullptr;
    CNamespaceDecl* d = CNamespaceDecl::Wrap(n->ns, pDoc);
    return d ? d->GetUri() : nullptr;
}

} // namespace

#define XML_FIND_ELEMENT(Name, Start, Forward)                                                     \
    CElement* CNode::Name(CUri* pNamespace, const unsigned short* szLocalName) {                   \
        if (!m_pNode)                                                                              \
            return nullptr;                                                                        \
        if (m_pNode->type == XML_ATTRIBUTE_NODE && (Start) != ChildrenOf(m_pNode) &&               \
            (Start) != LastChildOf(m_pNode))                                                       \
            return nullptr;                                                                        \
        CUtf8 name(szLocalName);                                                                   \
        if (!name.c())                                                                             \
            return nullptr;                                                                        \
        CDocument* doc = GetDocumentObject();                                                      \
        return FindElement(Start, Forward, [&](xmlNodePtr c) {                                     \
            return xmlStrEqual(c->name, name.x()) && NamespaceUriOf(c, doc) == pNamespace;         \
        });                                                                                        \
    }                                                                                              \
    CElement* CNode::Name(CUri* pNamespace) {                                                      \
        if (!m_pNode)                                                                              \
            return nullptr;                                                                        \
        if (m_pNode->type == XML_ATTRIBUTE_NODE && (Start) != ChildrenOf(m_pNode) &&               \
            (Start) != LastChildOf(m_pNode))                                                       \
            return nullptr;                                                                        \
        CDocument* doc = GetDocumentObject();                                                      \
        return FindElement(Start, Forward, [&](xmlNodePtr c) { return NamespaceUriOf(c, doc) == pNamespace; }); \
    }

XML_FIND_ELEMENT(FindChildElement, ChildrenOf(m_pNode), true)
XML_FIND_ELEMENT(FindLastChildElement, LastChildOf(m_pNode), false)
XML_FIND_ELEMENT(FindNextSiblingElement, m_pNode->next, true)
XML_FIND_ELEMENT(FindPreviousSiblingElement, m_pNode->prev, false)

#undef XML_FIND_ELEMENT

template <class F> CAttr* CNode::FindAttribute(_xmlNode* pStart, bool bForward, F match) {
    for (xmlAttrPtr a = reinterpret_cast<xmlAttrPtr>(pStart); a; a = bForward ? a->next : a->prev) {
        if (match(a))
            return static_cast<CAttr*>(WrapNode(reinterpret_cast<xmlNodePtr>(a)));
    }
    return nullptr;
}

namespace {

xmlNodePtr FirstAttr(xmlNodePtr n) {
    return HasAttributeList(n) ? reinterpret_cast<xmlNodePtr>(n->properties) : nullptr;
}

xmlNodePtr LastAttr(xmlNodePtr n) {
    xmlAttrPtr a = HasAttributeList(n) ? n->properties : nullptr;
    while (a && a->next)
        a = a->next;
    return reinterpret_cast<xmlNodePtr>(a);
}

xmlNodePtr NextAttr(xmlNodePtr n) {
    return n && n->type == XML_ATTRIBUTE_NODE ? reinterpret_cast<xmlNodePtr>(reinterpret_cast<xmlAttrPtr>(n)->next) : nullptr;
}

xmlNodePtr PrevAttr(xmlNodePtr n) {
    return n && n->type == XML_ATTRIBUTE_NODE ? reinterpret_cast<xmlNodePtr>(reinterpret_cast<xmlAttrPtr>(n)->prev) : nullptr;
}

auto AnyAttr = [](xmlAttrPtr) { return true; };

} // namespace

CAttr* CNode::GetFirstAttribute() { return FindAttribute(FirstAttr(m_pNode), true, AnyAttr); }
CAttr* CNode::GetLastAttribute() { return FindAttribute(LastAttr(m_pNode), false, AnyAttr); }
CAttr* CNode::GetNextAttribute() { return FindAttribute(NextAttr(m_pNode), true, AnyAttr); }
CAttr* CNode::GetPreviousAttribute() { return FindAttribute(PrevAttr(m_pNode), false, AnyAttr); }

#define XML_FIND_ATTRIBUTE(Name, Start, Forward)                                                   \
    CAttr* CNode::Name(CUri* pNamespace) {                                                         \
        CDocument* doc = GetDocumentObject();                                                      \
        return FindAttribute(Start, Forward, [&](xmlAttrPtr a) {                                   \
            return NamespaceUriOf(reinterpret_cast<xmlNodePtr>(a), doc) == pNamespace;             \
        });                                                                                        \
    }

XML_FIND_ATTRIBUTE(FindFirstAttribute, FirstAttr(m_pNode), true)
XML_FIND_ATTRIBUTE(FindLastAttribute, LastAttr(m_pNode), false)
XML_FIND_ATTRIBUTE(FindNextAttribute, NextAttr(m_pNode), true)
XML_FIND_ATTRIBUTE(FindPreviousAttribute, PrevAttr(m_pNode), false)

#undef XML_FIND_ATTRIBUTE

bool CNode::HasAttributes() { return FirstAttr(m_pNode) != nullptr; }

bool CNode::HasChildNodes() { return ChildrenOf(m_pNode) != nullptr; }

bool CNode::HasAttributeOutsideNamespaces(CUri* const* ppNamespaces, int nCount) {
    if (!HasAttributeList(m_pNode))
        return false;
    CDocument* doc = GetDocumentObject();
    for (xmlAttrPtr a = m_pNode->properties; a; a = a->next) {
        if (!a->ns)
            continue;
        CUri* uri = NamespaceUriOf(reinterpret_cast<xmlNodePtr>(a), doc);
        bool bListed = false;
        for (int i = 0; i < nCount && ppNamespaces; ++i)
            if (ppNamespaces[i] == uri) {
                bListed = true;
                break;
            }
        if (!bListed)
            return true;
    }
    return false;
}

// Names ------------------------------------------------------------------------------------

bool CNode::NameEquals(const unsigned short* szName) { return Utf16Equals(GetNodeName(), szName); }

const unsigned short* CNode::GetLocalName() {
    return m_pNode ? ToScratch(reinterpret_cast<const char*>(m_pNode->name)) : nullptr;
}

bool CNode::HasLocalName(const unsigned short* szName) {
    if (!m_pNode || !m_pNode->name || !szName)
        return false;
    CUtf8 name(szName);
    return name.c() && xmlStrEqual(m_pNode->name, name.x());
}

const unsigned short* CNode::GetPrefix() {
    if (!m_pNode || (m_pNode->type != XML_ELEMENT_NODE && m_pNode->type != XML_ATTRIBUTE_NODE) || !m_pNode->ns)
        return nullptr;
    return ToScratch(reinterpret_cast<const char*>(m_pNode->ns->prefix));
}

bool CNode::HasPrefix(const unsigned short* szPrefix) {
    if (!m_pNode || (m_pNode->type != XML_ELEMENT_NODE && m_pNode->type != XML_ATTRIBUTE_NODE) || !m_pNode->ns ||
        !m_pNode->ns->prefix)
        return szPrefix == nullptr;
    if (!szPrefix)
        return false;
    CUtf8 p(szPrefix);
    return p.c() && xmlStrEqual(m_pNode->ns->prefix, p.x());
}

int CNode::GetNodeType() const {
    if (!m_pNode)
        return 0;
    int t = static_cast<int>(m_pNode->type);
    return t > 12 ? 0 : t;
}

CNamespaceDecl* CNode::GetNamespaceDecl() {
    if (!m_pNode || (m_pNode->type != XML_ELEMENT_NODE && m_pNode->type != XML_ATTRIBUTE_NODE))
        return nullptr;
    return CNamespaceDecl::Wrap(m_pNode->ns, GetDocumentObject());
}

CUri* CNode::GetNamespaceUri() {
    CNamespaceDecl* d = GetNamespaceDecl();
    return d ? d->GetUri() : nullptr;
}

bool CNode::IsInNamespace(CUri* pNamespace) {
    if (!m_pNode)
        return false;
    return GetNamespaceUri() == pNamespace;
}

bool CNode::ReconcileNamespaces() {
    if (!m_pNode || !m_pNode->doc)
        return false;
    Touch();
    return xmlReconciliateNs(m_pNode->doc, m_pNode) >= 0;
}

bool CNode::SetNodeName(const unsigned short* szName) {
    if (!m_pNode)
        return false;
    CUtf8 name(szName);
    if (!name.c())
        return false;
    Touch();
    xmlNodeSetName(m_pNode, name.x());
    return true;
}

// Text -------------------------------------------------------------------------------------

namespace {

bool HasTextContent(xmlNodePtr n) {
    return n && n->type != XML_DOCUMENT_NODE && n->type != XML_HTML_DOCUMENT_NODE &&
           n->type != XML_DOCUMENT_TYPE_NODE && n->type != XML_NOTATION_NODE;
}

} // namespace

const unsigned short* CNode::GetTextContent() {
    if (!HasTextContent(m_pNode))
        return nullptr;
    CXmlString s(xmlNodeGetContent(m_pNode));
    return ToScratch(s.c());
}

bool CNode::GetTextContent(U16String& sText) {
    sText.Clear();
    if (!HasTextContent(m_pNode))
        return false;
    CXmlString s(xmlNodeGetContent(m_pNode));
    if (!s.c())
        return false;
    sText = U16String(s.c());
    return true;
}

bool CNode::SetTextContent(const unsigned short* szText) {
    if (!m_pNode)
        return false;
    CUtf8 text(szText);
    CXmlString escaped(xmlEncodeSpecialChars(m_pNode->doc, text.c() ? text.x() : BAD_CAST ""));
    Touch();
    xmlNodeSetContent(m_pNode, escaped.m_p ? escaped.m_p : BAD_CAST "");
    return true;
}

bool CNode::TextEquals(const unsigned short* szText) {
    U16String s;
    bool has = GetTextContent(s);
    if (!has || !szText)
        return !has && !szText;
    return s == szText;
}

bool CNode::GetTextAsInteger(int& nValue) {
    U16String s;
    if (!GetTextContent(s))
        return false;
    int v = 0;
    if (BSE::SScanfU16(s.GetData(), U16(u"%d"), &v) != 1)
        return false;
    nValue = v;
    return true;
}

bool CNode::GetTextAsDouble(double& dValue) {
    U16String s;
    if (!GetTextContent(s))
        return false;
    double v = 0;
    if (BSE::SScanfU16(s.GetData(), U16(u"%lf"), &v) != 1)
        return false;
    dValue = v;
    return true;
}

bool CNode::GetTextAsHex(unsigned int& nValue) {
    U16String s;
    if (!GetTextContent(s))
        return false;
    unsigned int v = 0;
    if (BSE::SScanfU16(s.GetData(), U16(u"%x"), &v) != 1)
        return false;
    nValue = v;
    return true;
}

bool CNode::GetTextAsBoolean(bool& bValue) {
    U16String s;
    if (!GetTextContent(s))
        return false;
    const unsigned short* t = s.GetData();
    if (t[0] == '1' || BSE::StrNICmpU16(t, U16(u"true"), 4) == 0 || BSE::StrNICmpU16(t, U16(u"yes"), 3) == 0) {
        bValue = true;
        return true;
    }
    if (t[0] == '0' || BSE::StrNICmpU16(t, U16(u"false"), 5) == 0 || BSE::StrNICmpU16(t, U16(u"no"), 2) == 0) {
        bValue = false;
        return true;
    }
    return false;
}

bool CNode::GetTextAsDate(BSE::CDate& date) {
    U16String s;
    if (!GetTextContent(s))
        return false;
    return date.Parse(s.GetData(), BSE::CDate::eKindXml);
}

namespace {

template <class T> int ScanList(CNode* pNode, T* pValues, int nCount, const unsigned short* szFormat) {
    U16String s;
    if (!pNode->GetTextContent(s) || !pValues)
        return 0;
    const unsigned short* p = s.GetData();
    while (*p == ' ')
        ++p;
    int n = 0;
    while (*p && n < nCount) {
        T v{};
        if (BSE::SScanfU16(p, szFormat, &v) == 1)
            pValues[n] = v;
        ++n;
        while (*p && *p != ' ')
            ++p;
        while (*p == ' ')
            ++p;
    }
    return n;
}

} // namespace

int CNode::GetTextAsIntegerList(int* pValues, int nCount) { return ScanList(this, pValues, nCount, U16(u"%d")); }

int CNode::GetTextAsDoubleList(double* pValues, int nCount) {
    return ScanList(this, pValues, nCount, U16(u"%lf"));
}

CUri* CNode::GetTextAsUri() {
    U16String s;
    CDocument* doc = GetDocumentObject();
    if (!doc || !GetTextContent(s))
        return nullptr;
    return doc->GetUri(s.GetData());
}

bool CNode::IsBlank() {
    if (!m_pNode || (m_pNode->type != XML_TEXT_NODE && m_pNode->type != XML_CDATA_SECTION_NODE))
        return false;
    return xmlIsBlankNode(m_pNode) != 0;
}

bool CNode::HasNonBlankText() {
    for (xmlNodePtr c = ChildrenOf(m_pNode); c; c = c->next) {
        if ((c->type == XML_TEXT_NODE || c->type == XML_CDATA_SECTION_NODE) && !xmlIsBlankNode(c))
            return true;
    }
    return false;
}

const unsigned short* CNode::GetLanguage() {
    if (!m_pNode)
        return nullptr;
    CXmlString s(xmlNodeGetLang(m_pNode));
    return ToScratch(s.c());
}

bool CNode::GetLanguage(U16String& sLanguage) {
    sLanguage.Clear();
    if (!m_pNode)
        return false;
    CXmlString s(xmlNodeGetLang(m_pNode));
    if (!s.c())
        return false;
    sLanguage = U16String(s.c());
    return true;
}

bool CNode::LanguageEquals(const unsigned short* szLanguage) {
    U16String s;
    bool has = GetLanguage(s);
    if (!has || !szLanguage)
        return !has && !szLanguage;
    return s == szLanguage;
}

bool CNode::SetLanguage(const unsigned short* szLanguage) {
    if (!m_pNode || (m_pNode->type != XML_ELEMENT_NODE))
        return false;
    CUtf8 lang(szLanguage);
    xmlNodeSetLang(m_pNode, lang.c() ? lang.x() : BAD_CAST "");
    return true;
}

CUri* CNode::GetBaseUri() {
    if (!m_pNode || !m_pNode->doc)
        return nullptr;
    CDocument* doc = GetDocumentObject();
    CXmlString s(xmlNodeGetBase(m_pNode->doc, m_pNode));
    if (!doc || !s.c())
        return nullptr;
    U16String u(s.c());
    return doc->GetUri(u.GetData());
}

// Editing ----------------------------------------------------------------------------------

namespace {

// Parents that take children, and the nodes that can be linked as children. With these
// libxml2's linking calls cannot fail.
bool IsParentType(int type) {
    return type == XML_ELEMENT_NODE || type == XML_DOCUMENT_NODE || type == XML_DOCUMENT_FRAG_NODE;
}

bool IsChildType(int type) {
    return type == XML_ELEMENT_NODE || type == XML_TEXT_NODE || type == XML_CDATA_SECTION_NODE ||
           type == XML_PI_NODE || type == XML_COMMENT_NODE || type == XML_ENTITY_REF_NODE;
}

// The namespace records that the elements and attributes of a subtree point to belong to
// the subtree's ancestors. A subtree taken out of its tree, or moved into another
// document, gets declarations of its own for them, so that it never points to records
// that go with its former ancestors.
void MakeSelfContained(xmlNodePtr pNode) {
    if (pNode && pNode->type == XML_ELEMENT_NODE && pNode->doc)
        xmlReconciliateNs(pNode->doc, pNode);
}

} // namespace

CNode* CNode::LinkChild(CNode* pNode, CNode* pReference, bool bBefore) {
    if (!m_pNode || BSE::IsNull(pNode) || !pNode->m_pNode || !IsParentType(m_pNode->type))
        return nullptr;
    xmlNodePtr child = pNode->m_pNode;
    xmlNodePtr ref = nullptr;
    if (bBefore) {
        if (BSE::IsNull(pReference) || !pReference->m_pNode || pReference->m_pNode->parent != m_pNode)
            return nullptr;
        ref = pReference->m_pNode;
    }
    if (child->type == XML_DOCUMENT_FRAG_NODE) {
        if (child == m_pNode)
            return nullptr;
        Touch();
        while (pNode->m_pNode && pNode->m_pNode->children) {
            xmlNodePtr c = pNode->m_pNode->children;
            BSE::CObjectPtr<CNode> item(WrapNode(c));
            if (!item || !IsChildType(c->type)) {
                xmlUnlinkNode(c);
                xmlFreeNode(c);
                continue;
            }
            pNode->RemoveChild(item);
            LinkChild(item, pReference, bBefore);
        }
        return nullptr;
    }
    if (!IsChildType(child->type) || (ref && ref == child))
        return nullptr;
    // A node cannot become a child of itself or of its own descendant.
    for (xmlNodePtr a = m_pNode; a; a = a->parent)
        if (a == child)
            return nullptr;
    Touch();
    // A node linked elsewhere is unlinked first and keeps the tree's reference.
    if (child->parent) {
        xmlUnlinkNode(child);
        MakeSelfContained(child);
    }
    const bool bOtherDocument = child->doc != m_pNode->doc;
    pNode->UnregisterOrphan();
    pNode->TakeTreeReference();
    // A merged text node is freed by libxml2, which drops the tree's reference again.
    xmlNodePtr result = ref ? xmlAddPrevSibling(ref, child) : xmlAddChild(m_pNode, child);
    if (bOtherDocument && result == child)
        MakeSelfContained(child);
    return WrapNode(result);
}

CNode* CNode::AppendChild(CNode* pNode) { return LinkChild(pNode, nullptr, false); }

CNode* CNode::InsertBefore(CNode* pNode, CNode* pReference) {
    if (BSE::IsNull(pReference))
        return AppendChild(pNode);
    return LinkChild(pNode, pReference, true);
}

CNode* CNode::PrependChild(CNode* pNode) {
    CNode* first = GetFirstChild();
    return first ? InsertBefore(pNode, first) : AppendChild(pNode);
}

BSE::CObjectPtr<CNode> CNode::ReplaceChild(CNode* pNew, CNode* pOld) {
    BSE::CObjectPtr<CNode> result;
    if (!m_pNode || BSE::IsNull(pNew) || BSE::IsNull(pOld) || !pNew->m_pNode || !pOld->m_pNode ||
        pOld->m_pNode->parent != m_pNode || pNew == pOld || !IsChildType(pNew->m_pNode->type) ||
        !IsChildType(pOld->m_pNode->type))
        return result;
    for (xmlNodePtr a = m_pNode; a; a = a->parent)
        if (a == pNew->m_pNode)
            return result;
    Touch();
    result = pOld;
    pNew->UnregisterOrphan();
    if (!pNew->m_pNode->parent)
        pNew->TakeTreeReference();
    const bool bOtherDocument = pNew->m_pNode->doc != m_pNode->doc;
    if (pNew->m_pNode->parent) {
        xmlUnlinkNode(pNew->m_pNode);
        MakeSelfContained(pNew->m_pNode);
    }
    xmlReplaceNode(pOld->m_pNode, pNew->m_pNode);
    if (bOtherDocument)
        MakeSelfContained(pNew->m_pNode);
    MakeSelfContained(pOld->m_pNode);
    pOld->DropTreeReference();
    pOld->UpdateOrphanState();
    return result;
}

BSE::CObjectPtr<CNode> CNode::RemoveChild(CNode* pNode) {
    BSE::CObjectPtr<CNode> result;
    if (!m_pNode || BSE::IsNull(pNode) || !pNode->m_pNode || pNode->m_pNode->parent != m_pNode)
        return result;
    Touch();
    result = pNode;
    xmlUnlinkNode(pNode->m_pNode);
    MakeSelfContained(pNode->m_pNode);
    pNode->DropTreeReference();
    pNode->UpdateOrphanState();
    return result;
}

BSE::CObjectPtr<CNode> CNode::CloneNode(CDocument* pTarget) {
    BSE::CObjectPtr<CNode> result;
    if (!m_pNode)
        return result;
    xmlDocPtr doc = BSE::IsNull(pTarget) ? m_pNode->doc : pTarget->GetXmlDoc();
    if (m_pNode->type == XML_DOCUMENT_NODE) {
        xmlDocPtr copy = xmlCopyDoc(reinterpret_cast<xmlDocPtr>(m_pNode), 1);
        if (!copy)
            return result;
        ClearPrivate(reinterpret_cast<xmlNodePtr>(copy));
        auto* self = static_cast<CDocument*>(this);
        result = new CDocument(copy, self->GetUriPool(), self->GetParentContext());
        return result;
    }
    if (!doc)
        return result;
    xmlNodePtr copy = xmlDocCopyNode(m_pNode, doc, 1);
    if (!copy)
        return result;
    xmlNodePtr next = copy->next;
    copy->next = nullptr;
    ClearPrivate(copy);
    copy->next = next;
    result = WrapNode(copy);
    return result;
}

CElement* CNode::AddChildElement(const unsigned short* szName) {
    if (!m_pNode || m_pNode->type != XML_ELEMENT_NODE)
        return nullptr;
    CUtf8 name(szName);
    if (!name.c())
        return nullptr;
    Touch();
    xmlNodePtr n = xmlNewChild(m_pNode, nullptr, name.x(), nullptr);
    return n ? static_cast<CElement*>(WrapNode(n)) : nullptr;
}

CElement* CNode::AddChildElement(CNamespaceDecl* pDecl, const unsigned short* szName) {
    if (!m_pNode)
        return nullptr;
    CUtf8 name(szName);
    if (!name.c())
        return nullptr;
    if (!BSE::IsNull(pDecl) && pDecl->GetXmlNs()) {
        if (m_pNode->type != XML_ELEMENT_NODE && m_pNode->type != XML_DOCUMENT_NODE &&
            m_pNode->type != XML_DOCUMENT_FRAG_NODE)
            return nullptr;
        Touch();
        xmlNodePtr n = xmlNewChild(m_pNode, pDecl->GetXmlNs(), name.x(), nullptr);
        return n ? static_cast<CElement*>(WrapNode(n)) : nullptr;
    }
    CDocument* doc = GetDocumentObject();
    if (!doc)
        return nullptr;
    BSE::CObjectPtr<CElement> e(doc->CreateElement(nullptr, szName));
    if (!e || !AppendChild(e))
        return nullptr;
    return e.Get();
}

bool CNode::ProcessXIncludes() {
    if (!m_pNode)
        return false;
    Touch();
    for (int pass = 0; pass < kMaxXIncludePasses; ++pass) {
        int n = xmlXIncludeProcessTreeFlags(m_pNode, XML_PARSE_NONET);
        if (n < 0)
            return false;
        if (n == 0)
            return true;
    }
    return true;
}

// ---------------------------------------------------------------------------------------
// CNSNode, CElement, CAttr and the rest

std::string CNSNode::GetQualifiedNameUtf8() const { return QualifiedName(m_pNode); }

const unsigned short* CNSNode::GetNodeName() {
    if (!m_pNode)
        return nullptr;
    return ToScratch(QualifiedName(m_pNode).c_str());
}

CNamespaceDecl* CNSNode::SetNamespace(CNamespaceDecl* pDecl) {
    if (!m_pNode || BSE::IsNull(pDecl) || !pDecl->GetXmlNs())
        return nullptr;
    Touch();
    xmlSetNs(m_pNode, pDecl->GetXmlNs());
    return pDecl;
}

int CElement::Accept(IVisitor* pVisitor) { return pVisitor ? pVisitor->VisitElement(this) : 0; }
int CAttr::Accept(IVisitor* pVisitor) { return pVisitor ? pVisitor->VisitAttribute(this) : 0; }
int CText::Accept(IVisitor* pVisitor) { return pVisitor ? pVisitor->VisitText(this) : 0; }
int CCData::Accept(IVisitor* pVisitor) { return pVisitor ? pVisitor->VisitCData(this) : 0; }
int CProcessingInstruction::Accept(IVisitor* pVisitor) {
    return pVisitor ? pVisitor->VisitProcessingInstruction(this) : 0;
}
int CComment::Accept(IVisitor* pVisitor) { return pVisitor ? pVisitor->VisitComment(this) : 0; }
int CDocumentFragment::Accept(IVisitor* pVisitor) {
    return pVisitor ? pVisitor->VisitDocumentFragment(this) : 0;
}

const unsigned short* CAttr::GetNodeValue() {
    if (!m_pNode)
        return nullptr;
    CXmlString s(xmlNodeGetContent(m_pNode));
    return ToScratch(s.c() ? s.c() : "");
}

struct CElement::SPathCache {
    uint64_t nGeneration = 0;
    std::unordered_map<const xmlNode*, std::pair<int, int>> positions;
};

CElement::~CElement() = default;

void CElement::GetChildPosition(_xmlNode* pChild, int& nPosition, int& nCount) {
    nPosition = 0;
    nCount = 0;
    uint64_t gen = g_nEditGeneration.load(std::memory_order_relaxed);
    if (!m_pPathCache || m_pPathCache->nGeneration != gen) {
        if (!m_pPathCache)
            m_pPathCache = std::make_unique<SPathCache>();
        m_pPathCache->positions.clear();
        m_pPathCache->nGeneration = gen;
        std::unordered_map<std::string, int> counts;
        std::vector<std::pair<const xmlNode*, std::string>> order;
        for (xmlNodePtr c = ChildrenOf(m_pNode); c; c = c->next) {
            if (c->type != XML_ELEMENT_NODE)
                continue;
            std::string q = QualifiedName(c);
            int pos = ++counts[q];
            m_pPathCache->positions[c] = {pos, 0};
            order.emplace_back(c, std::move(q));
        }
        for (auto& [node, name] : order)
            m_pPathCache->positions[node].second = counts[name];
    }
    auto it = m_pPathCache->positions.find(pChild);
    if (it != m_pPathCache->positions.end()) {
        nPosition = it->second.first;
        nCount = it->second.second;
    }
}

namespace {

constexpr size_t kStepUnits = 63; // a step fills a buffer of 64 units with its terminator

U16String CutStep(const std::string& s, const char* szLead) {
    U16String u(szLead ? szLead : "");
    u.Append(U16String(s.c_str()));
    if (u.GetLength() > kStepUnits)
        u.Resize(kStepUnits);
    return u;
}

void ReplaceTextProperty(BSE::CContextError* e, const char* szName, const U16String& value) {
    delete e->Remove(szName);
    e->Add(szName, value.GetData());
}

} // namespace

void CElement::OnAddContextInfo(BSE::IError* pError) {
    auto* e = dynamic_cast<BSE::CContextError*>(pError);
    if (e && m_pNode) {
        const void* child = e->GetPointer("ChildPtr");
        if (child) {
            U16String step;
            bool bFound = false;
            for (xmlAttrPtr a = m_pNode->properties; a && !bFound; a = a->next) {
                if (a->_private == child) {
                    step = CutStep(QualifiedName(reinterpret_cast<xmlNodePtr>(a)), "@");
                    bFound = true;
                }
            }
            for (xmlNodePtr c = ChildrenOf(m_pNode); c && !bFound; c = c->next) {
                if (c->_private != child)
                    continue;
                bFound = true;
                if (c->type == XML_ELEMENT_NODE) {
                    step = CutStep(QualifiedName(c), nullptr);
                    int pos = 0, count = 0;
                    GetChildPosition(c, pos, count);
                    if (count >= 2) {
                        unsigned short buf[24];
                        BSE::SPrintfU16(buf, 24, U16(u"[%d]"), pos);
                        step.Append(buf);
                        if (step.GetLength() > kStepUnits)
                            step.Resize(kStepUnits);
                    }
                }
            }
            const unsigned short* old = e->GetText("XPath");
            if (old) {
                U16String path(step);
                path.Append(static_cast<unsigned short>('/'));
                path.Append(old);
                ReplaceTextProperty(e, "XPath", path);
            } else {
                ReplaceTextProperty(e, "XPath", step);
            }
        }
    }
    AddChildPtr(pError);
}

size_t CElement::GetAttribute(const unsigned short* szName, unsigned short* pBuffer, size_t nCapacity) {
    if (!m_pNode || m_pNode->type != XML_ELEMENT_NODE)
        return 0;
    CUtf8 name(szName);
    if (!name.c())
        return 0;
    CXmlString v(xmlGetProp(m_pNode, name.x()));
    if (!v.c())
        return 0;
    return CopyToBuffer(v.c(), pBuffer, nCapacity);
}

size_t CElement::GetAttributeNS(CUri* pNamespace, const unsigned short* szName, unsigned short* pBuffer,
                                size_t nCapacity) {
    U16String s;
    if (!GetAttributeNS(pNamespace, szName, s))
        return 0;
    size_t need = s.GetLength() + 1;
    if (!pBuffer)
        return need;
    if (nCapacity < need)
        return need;
    std::memcpy(pBuffer, s.GetData(), need * sizeof(unsigned short));
    return need;
}

bool CElement::GetAttributeNS(CUri* pNamespace, const unsigned short* szName, U16String& sValue) {
    sValue.Clear();
    if (!m_pNode || m_pNode->type != XML_ELEMENT_NODE)
        return false;
    CUtf8 name(szName);
    if (!name.c())
        return false;
    xmlChar* v;
    if (BSE::IsNull(pNamespace)) {
        v = xmlGetNoNsProp(m_pNode, name.x());
    } else {
        CUtf8 href(pNamespace->GetText());
        v = href.c() ? xmlGetNsProp(m_pNode, name.x(), href.x()) : nullptr;
    }
    CXmlString value(v);
    if (!value.c())
        return false;
    sValue = U16String(value.c());
    return true;
}

bool CElement::SetAttribute(const unsigned short* szName, const unsigned short* szValue) {
    if (!m_pNode || m_pNode->type != XML_ELEMENT_NODE)
        return false;
    CUtf8 name(szName), value(szValue);
    if (!name.c())
        return false;
    Touch();
    return xmlSetProp(m_pNode, name.x(), value.c() ? value.x() : BAD_CAST "") != nullptr;
}

bool CElement::SetAttributeNS(CNamespaceDecl* pDecl, const unsigned short* szName, const unsigned short* szValue) {
    CUtf8 name(szName), value(szValue);
    return SetAttributeNS(pDecl, name.c(), value.c() ? value.c() : "");
}

bool CElement::SetAttributeNS(CNamespaceDecl* pDecl, const char* szName, const char* szValue) {
    if (!m_pNode || m_pNode->type != XML_ELEMENT_NODE || !szName)
        return false;
    xmlNsPtr ns = BSE::IsNull(pDecl) ? nullptr : pDecl->GetXmlNs();
    Touch();
    return xmlSetNsProp(m_pNode, ns, BAD_CAST szName, BAD_CAST(szValue ? szValue : "")) != nullptr;
}

bool CElement::RemoveAttribute(const unsigned short* szName) {
    if (!m_pNode || m_pNode->type != XML_ELEMENT_NODE)
        return false;
    CUtf8 name(szName);
    if (!name.c())
        return false;
    Touch();
    return xmlUnsetProp(m_pNode, name.x()) == 0;
}

bool CElement::RemoveAttributeNS(CUri* pNamespace, const unsigned short* szName) {
    CAttr* a = GetAttributeNodeNS(pNamespace, szName);
    if (!a || !a->GetXmlNode())
        return false;
    Touch();
    return xmlRemoveProp(reinterpret_cast<xmlAttrPtr>(a->GetXmlNode())) == 0;
}

CAttr* CElement::GetAttributeNode(const unsigned short* szName) {
    if (!m_pNode || m_pNode->type != XML_ELEMENT_NODE)
        return nullptr;
    CUtf8 name(szName);
    if (!name.c())
        return nullptr;
    for (xmlAttrPtr a = m_pNode->properties; a; a = a->next)
        if (xmlStrEqual(a->name, name.x()))
            return static_cast<CAttr*>(WrapNode(reinterpret_cast<xmlNodePtr>(a)));
    return nullptr;
}

CAttr* CElement::GetAttributeNodeNS(CUri* pNamespace, const unsigned short* szName) {
    if (!m_pNode || m_pNode->type != XML_ELEMENT_NODE)
        return nullptr;
    CUtf8 name(szName);
    if (!name.c())
        return nullptr;
    CUtf8 href(BSE::IsNull(pNamespace) ? nullptr : pNamespace->GetText());
    for (xmlAttrPtr a = m_pNode->properties; a; a = a->next) {
        if (!xmlStrEqual(a->name, name.x()))
            continue;
        bool match = BSE::IsNull(pNamespace) ? a->ns == nullptr
                                             : (a->ns && href.c() && xmlStrEqual(a->ns->href, href.x()));
        if (match)
            return static_cast<CAttr*>(WrapNode(reinterpret_cast<xmlNodePtr>(a)));
    }
    return nullptr;
}

bool CElement::HasAttribute(const unsigned short* szName) { return GetAttributeNode(szName) != nullptr; }

bool CElement::HasAttributeNS(CUri* pNamespace, const unsigned short* szName) {
    return GetAttributeNodeNS(pNamespace, szName) != nullptr;
}

CNamespaceDecl* CElement::DeclareNamespace(CUri* pUri, const unsigned short* szPrefix) {
    if (!m_pNode || m_pNode->type != XML_ELEMENT_NODE || BSE::IsNull(pUri) || !pUri->GetText())
        return nullptr;
    CUtf8 href(pUri->GetText());
    CUtf8 prefix(szPrefix);
    if (!href.c() || (szPrefix && !prefix.c()))
        return nullptr;
    xmlNsPtr ns = xmlNewNs(m_pNode, href.x(), prefix.c() ? prefix.x() : nullptr);
    if (!ns)
        return nullptr;
    Touch();
    return CNamespaceDecl::Create(ns, pUri);
}

// ---------------------------------------------------------------------------------------
// CNamespaceDecl

CNamespaceDecl::CNamespaceDecl(_xmlNs* pNs, CUri* pUri) : m_pNs(pNs), m_pUri(pUri) {
    if (pNs && pNs->prefix) {
        m_sPrefix = U16String(reinterpret_cast<const char*>(pNs->prefix));
        m_bHasPrefix = true;
    }
    if (pNs)
        pNs->_private = this;
    AddRef(); // the declaring element's reference
}

CNamespaceDecl::~CNamespaceDecl() {
    if (m_pNs) {
        m_pNs->_private = nullptr;
        xmlFreeNs(m_pNs);
        m_pNs = nullptr;
    }
}

CNamespaceDecl* CNamespaceDecl::Create(_xmlNs* pNs, CUri* pUri) { return new CNamespaceDecl(pNs, pUri); }

CNamespaceDecl* CNamespaceDecl::Wrap(_xmlNs* pNs, CDocument* pOwner) {
    if (BSE::IsNull(pNs))
        return nullptr;
    if (pNs->_private)
        return static_cast<CNamespaceDecl*>(pNs->_private);
    CUri* uri = nullptr;
    if (!BSE::IsNull(pOwner) && pNs->href) {
        U16String href(reinterpret_cast<const char*>(pNs->href));
        uri = pOwner->GetUri(href.GetData());
    }
    return new CNamespaceDecl(pNs, uri);
}

void CNamespaceDecl::OnNsFreed(_xmlNs* pNs) {
    if (!pNs)
        return;
    auto* obj = static_cast<CNamespaceDecl*>(pNs->_private);
    if (!obj)
        return;
    pNs->_private = nullptr;
    obj->m_pNs = nullptr;
    obj->Release();
}

} // namespace XML
