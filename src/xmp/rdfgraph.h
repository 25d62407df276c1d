// The RDF graph: resources (named by a URI or blank), literals (plain with an optional
// language, or typed with a datatype) and properties that link a resource to an object.
//
// The graph alone owns its resources. Properties hold their objects through
// RDF::IObjectNode: a literal is its own object node, a resource is reached through its
// reference object, so that no cycles of references arise. Properties of a resource keep
// their insertion order. Every URI is interned in the graph's pool.
#pragma once

#include "base/array.h"
#include "base/errorcontext.h"
#include "base/map.h"
#include "base/object.h"
#include "base/string.h"
#include "xmp/namespacepool.h"
#include "xmp/uri.h"

namespace RDF {

class CGraph;
class CNode;
class CResource;
class CLiteral;
class CPlainLiteral;
class CTypedLiteral;
class CProperty;

// The visitor over the graph; each visitor drives its own walk.
class IVisitor {
public:
    virtual int VisitGraph(CGraph* pGraph) = 0;
    virtual int VisitPlainLiteral(CPlainLiteral* pLiteral) = 0;
    virtual int VisitTypedLiteral(CTypedLiteral* pLiteral) = 0;
    virtual int VisitProperty(CProperty* pProperty) = 0;
    virtual int VisitResource(CResource* pResource) = 0;
    virtual ~IVisitor() = default;
};

// What a property points to.
class IObjectNode : public virtual BSE::IObject {
public:
    // The node behind the object (null once a resource is gone).
    virtual CNode* GetNode() = 0;

protected:
    ~IObjectNode() override = default;
};

class CNode : public BSE::CObject {
public:
    explicit CNode(CGraph* pGraph) : m_pGraph(pGraph) {}
    bool IsValid() const override { return m_pGraph != nullptr; }
    CGraph* GetGraph() const { return m_pGraph; }
    virtual int Accept(IVisitor* pVisitor) = 0;
    // The object node through which a property points to this node.
    virtual IObjectNode* GetObjectNode() = 0;

protected:
    ~CNode() override = default;
    CGraph* m_pGraph; // not counted
};

// The reference object of a resource.
class CResourceRef : public BSE::CObject, public IObjectNode {
public:
    explicit CResourceRef(CResource* pResource) : m_pResource(pResource) {}
    bool IsValid() const override { return m_pResource != nullptr; }
    CNode* GetNode() override;

protected:
    ~CResourceRef() override = default;

private:
    friend class CResource;
    CResource* m_pResource; // not counted
};

class CResource : public CNode {
public:
    // Named with a URI of the graph's pool, or blank (null URI).
    CResource(CGraph* pGraph, XML::CUri* pUri);

    // The graph and the URI are set (a blank resource does not count as valid).
    bool IsValid() const override { return m_pGraph && !m_pUri.IsNull(); }
    int Accept(IVisitor* pVisitor) override;
    IObjectNode* GetObjectNode() override;

    XML::CUri* GetUri() const { return m_pUri.Get(); }
    bool IsBlank() const { return m_pUri.IsNull(); }

    // Appends a property when both the URI and the object are set: a resource object
    // leaves the graph's unreferenced blank resources, and the property's namespace joins
    // the resource's namespaces. Null (nothing added) when incomplete.
    CProperty* AddProperty(XML::CUri* pUri, CNode* pObject);
    // Takes the property at the index out (null for a bad index).
    BSE::CObjectPtr<CProperty> RemoveProperty(int nIndex);
    int GetPropertyCount() const { return m_properties.GetCount(); }
    CProperty* GetProperty(int nIndex) const;
    // The index of the first property with that URI object after nAfter (-1: from the
    // start); the count when there is none (also for a null URI).
    int FindProperty(XML::CUri* pUri, int nAfter = -1) const;
    // The same matching the property's namespace.
    int FindPropertyInNamespace(XML::CUri* pNamespace, int nAfter = -1) const;

    // The namespaces the properties use, in the order of their first use.
    int GetNamespaceCount() const { return m_namespaces.GetCount(); }
    XML::CUri* GetNamespaceAt(int nIndex) const { return m_namespaces.GetAt(nIndex); }

    // The number of visits in progress (for readers that detect circular references).
    int m_nVisits = 0;
    // The resource is in its graph's list of unreferenced blank resources.
    bool m_bUnreferenced = false;

protected:
    ~CResource() override;

private:
    BSE::CObjectPtr<XML::CUri> m_pUri;
    BSE::CObjectArray<CProperty*> m_properties;
    BSE::CBasicArray<XML::CUri*> m_namespaces;
    BSE::CValueKeyPtrMap<XML::CUri*, XML::CUri*> m_namespaceSet;
    BSE::CObjectPtr<CResourceRef> m_pRef;
};

class CLiteral : public CNode, public IObjectNode {
public:
    CLiteral(CGraph* pGraph, const unsigned short* szText);

    bool IsValid() const override { return m_pGraph && m_bHasText; }
    IObjectNode* GetObjectNode() override { return this; }
    CNode* GetNode() override { return this; }

    const unsigned short* GetText() const { return m_bHasText ? m_sText.GetData() : nullptr; }
    // Copies at most n units into the buffer; answers the smaller of n and the text length
    // plus one (0 without text or buffer).
    size_t GetText(unsigned short* pBuffer, size_t n) const;
    // Null matches only null.
    bool TextEquals(const unsigned short* szText) const;

protected:
    ~CLiteral() override = default;

private:
    BSE::CBasicString<unsigned short> m_sText;
    bool m_bHasText;
};

class CPlainLiteral : public CLiteral {
public:
    CPlainLiteral(CGraph* pGraph, const unsigned short* szText, const unsigned short* szLanguage);
    int Accept(IVisitor* pVisitor) override;

    // Null for none.
    const unsigned short* GetLanguage() const { return m_bHasLanguage ? m_sLanguage.GetData() : nullptr; }
    size_t GetLanguage(unsigned short* pBuffer, size_t n) const;
    bool LanguageEquals(const unsigned short* szLanguage) const;

protected:
    ~CPlainLiteral() override = default;

private:
    BSE::CBasicString<unsigned short> m_sLanguage;
    bool m_bHasLanguage;
};

class CTypedLiteral : public CLiteral {
public:
    CTypedLiteral(CGraph* pGraph, const unsigned short* szText, XML::CUri* pDatatype);
    // Valid only with a datatype.
    bool IsValid() const override { return CLiteral::IsValid() && !m_pDatatype.IsNull(); }
    int Accept(IVisitor* pVisitor) override;
    XML::CUri* GetDatatype() const { return m_pDatatype.Get(); }

protected:
    ~CTypedLiteral() override = default;

private:
    BSE::CObjectPtr<XML::CUri> m_pDatatype;
};

class CProperty : public BSE::CObject {
public:
    CProperty(XML::CUri* pUri, IObjectNode* pObject) : m_pUri(pUri), m_pObject(pObject) {}
    bool IsValid() const override { return !m_pUri.IsNull() && !m_pObject.IsNull(); }
    int Accept(IVisitor* pVisitor);

    XML::CUri* GetUri() const { return m_pUri.Get(); }
    // The object's node (null when there is none).
    CNode* GetObject() const { return m_pObject ? m_pObject->GetNode() : nullptr; }
    // Replaces the object; answers the new object's node.
    CNode* SetObject(CNode* pNode);

protected:
    ~CProperty() override = default;

private:
    BSE::CObjectPtr<XML::CUri> m_pUri;
    BSE::CObjectPtr<IObjectNode> m_pObject;
};

class CGraph : public BSE::CObject, public BSE::CBasicErrorContext {
public:
    // A new namespace table over the URI pool (a new pool when null).
    explicit CGraph(XML::CUriPool* pPool = nullptr, BSE::IErrorContext* pParent = nullptr);
    // Over a namespace table (a new one with its own pool when null).
    explicit CGraph(CUriNamespacePool* pNamespaces, BSE::IErrorContext* pParent = nullptr);

    bool IsValid() const override { return !m_pNamespaces.IsNull(); }
    virtual int Accept(IVisitor* pVisitor);

    // Takes a reference on the table (or makes one) and interns the RDF namespace in it.
    void SetNamespacePool(CUriNamespacePool* pNamespaces);
    CUriNamespacePool* GetNamespacePool() const { return m_pNamespaces.Get(); }

    // With a URI: the named resource for exactly that URI object, created when absent and
    // bCreate is set. Without: a new blank resource when bCreate is set. Otherwise null.
    CResource* GetResource(XML::CUri* pUri, bool bCreate);
    // New literals bound to the graph (their properties keep them).
    CPlainLiteral* CreatePlainLiteral(const unsigned short* szText, const unsigned short* szLanguage);
    CTypedLiteral* CreateTypedLiteral(const unsigned short* szText, XML::CUri* pDatatype);

    XML::CUri* GetUri(const unsigned short* szText);
    // The namespace text followed by the local name, interned (the split is recorded);
    // null when it cannot be formed.
    XML::CUri* GetPropertyUri(XML::CUri* pNamespace, const unsigned short* szLocalName);
    XML::CUri* GetNamespace(XML::CUri* pProperty) const;
    const unsigned short* GetLocalName(XML::CUri* pProperty) const;
    const unsigned short* GetPrefix(XML::CUri* pNamespace) const;
    void SetPrefix(XML::CUri* pNamespace, const unsigned short* szPrefix);
    XML::CUri* GetRdfNamespace() const { return m_pRdfNamespace.Get(); }
    // The RDF URI of a local name (rdf:type, rdf:Seq, rdf:_1 ...).
    XML::CUri* GetRdfUri(const unsigned short* szLocalName) { return GetPropertyUri(m_pRdfNamespace, szLocalName); }

    // Named resources in creation order.
    int GetStartResourcePosition() const { return m_named.GetStartPosition(); }
    int GetEndResourcePosition() const { return m_named.GetEndPosition(); }
    int GetNextResourcePosition(int nPos) const { return m_named.GetNextPosition(nPos); }
    CResource* GetResourceAt(int nPos) const { return m_named.GetValueAt(nPos); }
    int GetNamedResourceCount() const { return m_named.GetCount(); }
    // Blank resources in creation order, and those that are no property's object.
    int GetBlankResourceCount() const { return m_blank.GetCount(); }
    CResource* GetBlankResourceAt(int nIndex) const { return m_blank.GetAt(nIndex); }
    int GetUnreferencedResourceCount() const { return m_unreferenced.GetCount(); }
    CResource* GetUnreferencedResourceAt(int nIndex) const { return m_unreferenced.GetAt(nIndex); }

    // A resource became a property's object.
    void OnReferenced(CResource* pResource);

    // The graph passes reports to its parent unchanged.
    void OnAddContextInfo(BSE::IError*) override {}

    // The W3C RDF syntax namespace.
    static const unsigned short* GetRdfNamespaceText();

    CGraph(const CGraph&) = delete;
    CGraph& operator=(const CGraph&) = delete;

protected:
    ~CGraph() override;

private:
    BSE::CObjectPtr<CUriNamespacePool> m_pNamespaces;
    BSE::CObjectPtr<XML::CUri> m_pRdfNamespace;
    BSE::CValueKeyObjectMap<XML::CUri*, CResource*> m_named;
    BSE::CObjectArray<CResource*> m_blank;
    BSE::CObjectArray<CResource*> m_unreferenced;
};

} // namespace RDF
