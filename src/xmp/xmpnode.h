// The XMP data model: a tree of reference-counted nodes under a root (XMP::CMeta) with
// named top-level properties, structures with named fields, ordered, unordered and
// alternative arrays, and literals with a value and a language. Any node can carry
// qualifiers. Names are qualified names: interned URIs of a namespace URI and a local name,
// made by the tree's namespace pool, which also records one prefix per namespace.
//
// Ownership: containers (structures, arrays, and a node for its qualifier structure) hold
// one reference per child; nodes do not hold their tree. A node belongs to the tree that
// made it and is in at most one container: storing it elsewhere moves it. A node that no
// container holds counts as loose; loose nodes and nodes that outlive their container are
// detached (IsValid false, no tree) when the tree's root goes, so that nothing refers to a
// root that is gone.
//
// Every node is an error context: a report made at a node passes its containers up to the
// root and beyond, collecting the text property "XmpPath" (for example dc:creator/*[0]).
#pragma once

#include <cstdint>

#include "base/array.h"
#include "base/date.h"
#include "base/errorcontext.h"
#include "base/map.h"
#include "base/object.h"
#include "base/string.h"
#include "xmp/namespacepool.h"
#include "xmp/uri.h"

namespace XMP {

class CNode;
class CMeta;
class CStructure;
class CArray;
class CSeq;
class CBag;
class CAlt;
class CLiteral;

using U16String = BSE::CBasicString<unsigned short>;

// The visitor over XMP trees; visitors recurse by calling Accept on children themselves.
class IVisitor {
public:
    virtual int VisitMeta(CMeta* pNode) = 0;
    virtual int VisitStructure(CStructure* pNode) = 0;
    virtual int VisitSeq(CSeq* pNode) = 0;
    virtual int VisitBag(CBag* pNode) = 0;
    virtual int VisitAlt(CAlt* pNode) = 0;
    virtual int VisitLiteral(CLiteral* pNode) = 0;
    virtual ~IVisitor() = default;
};

enum ENodeKind { eKindLiteral, eKindSeq, eKindBag, eKindAlt, eKindStructure, eKindMeta };

class CNode : public BSE::CObject, public BSE::CBasicErrorContext {
public:
    // True while the node belongs to a tree.
    bool IsValid() const override { return m_pOwner != nullptr; }
    virtual int Accept(IVisitor* pVisitor) = 0;
    // The value of a literal; null for other nodes.
    virtual const unsigned short* GetValue() { return nullptr; }
    // The value interned as a URI in the tree's pool; null for other nodes.
    virtual XML::CUri* GetUriValue() { return nullptr; }
    // The value read as an XMP date; false for other nodes.
    virtual bool GetDateValue(BSE::CDate&) { return false; }
    // The path builder: see the class comment.
    void OnAddContextInfo(BSE::IError* pError) override;

    ENodeKind GetKind() const { return m_eKind; }
    bool IsLiteral() const { return m_eKind == eKindLiteral; }
    bool IsArray() const { return m_eKind == eKindSeq || m_eKind == eKindBag || m_eKind == eKindAlt; }
    bool IsStructure() const { return m_eKind == eKindStructure || m_eKind == eKindMeta; }
    bool IsMeta() const { return m_eKind == eKindMeta; }
    CLiteral* AsLiteral();
    CArray* AsArray();
    CStructure* AsStructure();
    // "literal", "seq", "bag", "alt", "structure" or "meta".
    const char* GetKindName() const;

    // The tree the node belongs to (null once detached).
    CMeta* GetMeta() const { return m_pOwner; }

    // Factory: new nodes of the same tree, with one reference held by the answer; null
    // for a detached node. Null texts give empty ones.
    BSE::CObjectPtr<CLiteral> CreateLiteral(const unsigned short* szValue, const unsigned short* szLanguage = nullptr);
    BSE::CObjectPtr<CLiteral> CreateDateLiteral(const BSE::CDate& date);
    BSE::CObjectPtr<CLiteral> CreateIntegerLiteral(int32_t nValue);
    BSE::CObjectPtr<CLiteral> CreateRealLiteral(double dValue);
    BSE::CObjectPtr<CLiteral> CreateBooleanLiteral(bool bValue);
    BSE::CObjectPtr<CSeq> CreateSeq();
    BSE::CObjectPtr<CBag> CreateBag();
    BSE::CObjectPtr<CAlt> CreateAlt();
    BSE::CObjectPtr<CStructure> CreateStructure();

    // Qualifiers, kept in a structure made on the first one.
    CNode* SetQualifier(XML::CUri* pNamespace, const unsigned short* szName, CNode* pNode);
    CNode* GetQualifier(XML::CUri* pNamespace, const unsigned short* szName) const;
    // Takes the qualifier out and hands it to the caller; an emptied qualifier structure
    // is released.
    BSE::CObjectPtr<CNode> RemoveQualifier(XML::CUri* pNamespace, const unsigned short* szName);
    bool HasQualifiers() const;
    CStructure* GetQualifiers() const { return m_pQualifiers.Get(); }
    // Positions over the qualifiers; all three are -1 without qualifiers.
    int GetFirstQualifierPosition() const;
    int GetEndQualifierPosition() const;
    int GetNextQualifierPosition(int nPos) const;
    CNode* GetQualifierAt(int nPos) const;
    XML::CUri* GetQualifierKeyAt(int nPos) const;
    XML::CUri* GetQualifierNamespaceAt(int nPos) const;
    const unsigned short* GetQualifierNameAt(int nPos) const;

    CNode(const CNode&) = delete;
    CNode& operator=(const CNode&) = delete;

protected:
    CNode(CMeta* pOwner, ENodeKind eKind);
    ~CNode() override;

    // A container takes the node (moving it out of another container first); false when
    // the node belongs to another tree or is null.
    static bool Adopt(CNode* pContainer, CNode* pChild);
    // A container lets go of its reference: a node that lives on becomes loose (or is
    // detached when its tree is going).
    static void Abandon(CNode* pContainer, CNode* pChild);
    // The node is removed from a container and handed to a caller: it becomes loose.
    static void GiveToCaller(CNode* pChild);
    // Takes a child out of this container without releasing it (for a move).
    virtual void TakeOut(CNode* pChild);
    // Marks the node and everything below it as detached from its tree.
    void DetachSubtree();
    // Releases the qualifiers (before the tree's root goes).
    void ReleaseQualifiers();
    void SetChildPtr(BSE::CContextError* pError);

    CMeta* m_pOwner;
    ENodeKind m_eKind;
    CNode* m_pContainer = nullptr; // not counted
    int m_nIndexHint = -1;         // the last known index in an array
    bool m_bLoose = false;

private:
    friend class CMeta;
    friend class CStructure;
    friend class CArray;
    void BecomeLoose();
    BSE::CObjectPtr<CStructure> m_pQualifiers;
};

// Named properties: the fields of a structured value, the qualifiers of a node, and (as
// CMeta) the top-level properties of a tree. Properties keep the order in which they were
// first stored; storing under an existing name replaces the value in its place.
class CStructure : public CNode {
public:
    int Accept(IVisitor* pVisitor) override;
    void OnAddContextInfo(BSE::IError* pError) override;

    // Namespaces may come from any URI pool; they are imported into the tree's.
    CNode* GetProperty(XML::CUri* pNamespace, const unsigned short* szName) const;
    // Stores the node under the qualified name (null, nothing stored, when the name cannot
    // be formed or the node belongs to another tree); answers the node.
    CNode* SetProperty(XML::CUri* pNamespace, const unsigned short* szName, CNode* pNode);
    // Takes the property out and hands it to the caller; null when absent.
    BSE::CObjectPtr<CNode> RemoveProperty(XML::CUri* pNamespace, const unsigned short* szName);
    bool SetLiteral(XML::CUri* pNamespace, const unsigned short* szName, const unsigned short* szValue);
    // An array of that kind holding one literal with the value.
    bool SetSeq(XML::CUri* pNamespace, const unsigned short* szName, const unsigned short* szValue);
    bool SetBag(XML::CUri* pNamespace, const unsigned short* szName, const unsigned short* szValue);
    bool SetAlt(XML::CUri* pNamespace, const unsigned short* szName, const unsigned short* szValue);
    // An alternative array holding one literal with the value and the language "x-default".
    bool SetLangAlt(XML::CUri* pNamespace, const unsigned short* szName, const unsigned short* szValue);

    // The namespace common to all properties, or null.
    XML::CUri* GetNamespace() const { return m_pCommonNamespace; }
    // Sets the common namespace and moves every property of another namespace into it
    // (the moved ones follow the others).
    void SetNamespace(XML::CUri* pNamespace);

    int GetPropertyCount() const { return m_map.GetCount(); }
    int GetFirstPosition() const { return m_map.GetStartPosition(); }
    int GetNextPosition(int nPos) const { return m_map.GetNextPosition(nPos); }
    int GetEndPosition() const { return m_map.GetEndPosition(); }
    CNode* GetPropertyAt(int nPos) const { return m_map.GetValueAt(nPos); }
    XML::CUri* GetPropertyKeyAt(int nPos) const { return m_map.GetKeyAt(nPos); }
    XML::CUri* GetPropertyNamespace(int nPos) const;
    const unsigned short* GetPropertyName(int nPos) const;
    // The position of the entry whose value is that very node, or -1.
    int FindProperty(const CNode* pNode) const;

protected:
    friend class CNode;
    CStructure(CMeta* pOwner, ENodeKind eKind = eKindStructure);
    ~CStructure() override;
    void TakeOut(CNode* pChild) override;
    // Releases every property.
    void RemoveAllProperties();
    // The qualified name of a namespace and local name in the tree's pool, or null.
    XML::CUri* QualifiedName(XML::CUri* pNamespace, const unsigned short* szName) const;
    // The path component of a property: "prefix:name", or the name without prefix.
    U16String PathComponent(XML::CUri* pKey) const;

private:
    // The property map, whose positions can also be looked up by key.
    class CPropertyMap : public BSE::CValueKeyPtrMap<XML::CUri*, CNode*> {
    public:
        int LookupPosition(XML::CUri* pKey) const {
            const uintptr_t k = reinterpret_cast<uintptr_t>(pKey);
            return BSE::CBasicMap::LookupPosition(&k, sizeof k);
        }
    };
    CPropertyMap m_map;
    BSE::CValueKeyPtrMap<const CNode*, XML::CUri*> m_keys; // child to its name
    XML::CUri* m_pCommonNamespace = nullptr;                 // not owned
};

class CArray : public CNode {
public:
    void OnAddContextInfo(BSE::IError* pError) override;

    int GetCount() const { return m_items.GetCount(); }
    // The item at an index; null for an empty slot or outside the array.
    CNode* GetAt(int nIndex) const { return m_items.GetAt(nIndex); }
    // Appends a node (of this tree); false for null or a node of another tree.
    bool Append(CNode* pNode);
    // Replaces the item at an index inside the array (null empties the slot).
    bool SetAt(int nIndex, CNode* pNode);
    // Grows with empty slots or releases the items beyond the new count.
    void SetSize(int nCount);
    // Takes the item out, moving the rest down; null for a bad index.
    BSE::CObjectPtr<CNode> RemoveAt(int nIndex);
    // The first item that is a literal whose language equals the text exactly, or null.
    CLiteral* FindLanguage(const unsigned short* szLanguage) const;
    const unsigned short* GetLanguageValue(const unsigned short* szLanguage) const;
    // The index of the item that is that node, or -1.
    int IndexOf(const CNode* pNode) const;

protected:
    friend class CNode;
    CArray(CMeta* pOwner, ENodeKind eKind) : CNode(pOwner, eKind) {}
    ~CArray() override;
    void TakeOut(CNode* pChild) override;

private:
    BSE::CBasicArray<CNode*> m_items; // one reference per non-null item
};

class CSeq : public CArray {
public:
    int Accept(IVisitor* pVisitor) override;

protected:
    friend class CNode;
    explicit CSeq(CMeta* pOwner) : CArray(pOwner, eKindSeq) {}
};

class CBag : public CArray {
public:
    int Accept(IVisitor* pVisitor) override;

protected:
    friend class CNode;
    explicit CBag(CMeta* pOwner) : CArray(pOwner, eKindBag) {}
};

class CAlt : public CArray {
public:
    int Accept(IVisitor* pVisitor) override;

protected:
    friend class CNode;
    explicit CAlt(CMeta* pOwner) : CArray(pOwner, eKindAlt) {}
};

class CLiteral : public CNode {
public:
    int Accept(IVisitor* pVisitor) override;
    const unsigned short* GetValue() override { return m_sValue.GetData(); }
    XML::CUri* GetUriValue() override;
    bool GetDateValue(BSE::CDate& date) override;

    void SetValue(const unsigned short* szValue) { m_sValue = szValue; }
    // The language; empty means none.
    const unsigned short* GetLanguage() const { return m_sLanguage.GetData(); }
    bool HasLanguage() const { return !m_sLanguage.IsEmpty(); }
    // Null gives no language.
    void SetLanguage(const unsigned short* szLanguage) { m_sLanguage = szLanguage; }

protected:
    friend class CNode;
    CLiteral(CMeta* pOwner, const unsigned short* szValue, const unsigned short* szLanguage)
        : CNode(pOwner, eKindLiteral), m_sValue(szValue), m_sLanguage(szLanguage) {}

private:
    U16String m_sValue;
    U16String m_sLanguage;
};

// The root of a tree: a structure of the top-level properties, the about URI and the
// namespace pool.
class CMeta : public CStructure {
public:
    // Over the URI pool (a new one when null); the about URI is imported (the empty URI
    // when null).
    CMeta(XML::CUri* pAbout = nullptr, XML::CUriPool* pPool = nullptr, BSE::IErrorContext* pParent = nullptr);

    bool IsValid() const override { return m_pOwner && !m_pNamespaces.IsNull() && !m_pAbout.IsNull(); }
    int Accept(IVisitor* pVisitor) override;
    // The structure's path component, then "ChildPtr" is taken out of the report.
    void OnAddContextInfo(BSE::IError* pError) override;

    XML::CUri* GetAbout() const { return m_pAbout.Get(); }
    void SetAbout(XML::CUri* pAbout);
    XML::CUriPool* GetUriPool() const { return m_pNamespaces->GetUriPool(); }
    RDF::CUriNamespacePool* GetNamespacePool() const { return m_pNamespaces.Get(); }
    const unsigned short* SetPrefix(XML::CUri* pNamespace, const unsigned short* szPrefix) {
        return m_pNamespaces->SetPrefix(pNamespace, szPrefix);
    }
    const unsigned short* GetPrefix(XML::CUri* pNamespace) const {
        return BSE::IsNull(pNamespace) ? nullptr : m_pNamespaces->GetPrefix(m_pNamespaces->ImportUri(pNamespace));
    }

    enum EStandardNamespace {
        eNsDublinCore = 0,
        eNsXmpBasic = 1,
        eNsJobTicket = 2,
        eNsMediaManagement = 3,
        eNsPagedText = 4,
        eNsRights = 5,
        eNsPdf = 6,
        eNsPdfAId = 7,
        eNsExif = 8,
        eNsTiff = 9,
        eNsPhotoshop = 10,
        eNsDimensions = 11,
        eNsThumbnail = 12,
        eNsResourceEvent = 13,
        eNsResourceRef = 14,
        eNsVersion = 15,
        eNsJob = 16,
        eNsIdentifierQualifier = 17,
        eNsCount = 18
    };
    // The URI of a standard namespace (interned on first use); null outside 0 to 17.
    XML::CUri* GetStandardNamespace(int nNumber);
    // Removes and releases every top-level property of the namespace; answers true.
    bool RemoveNamespace(XML::CUri* pNamespace);
    // The history entry: mode 0 removes xmpMM:InstanceID and xmpMM:History; modes 1 (only
    // when one of them exists) and 2 set a new InstanceID (unless bKeepIdentifier) and,
    // with an action, append a resource event. Answers true.
    bool UpdateHistory(int nMode, bool bKeepIdentifier, const unsigned short* szSoftwareAgent,
                       const BSE::CDate& date, const unsigned short* szAction,
                       const unsigned short* szParameters);

    CMeta(const CMeta&) = delete;
    CMeta& operator=(const CMeta&) = delete;

protected:
    ~CMeta() override;

private:
    friend class CNode;
    void AddLoose(CNode* pNode) { m_loose.SetAt(pNode, pNode); }
    void RemoveLoose(CNode* pNode) { m_loose.RemoveKey(pNode); }

    BSE::CObjectPtr<RDF::CUriNamespacePool> m_pNamespaces;
    BSE::CObjectPtr<XML::CUri> m_pAbout;
    BSE::CObjectPtr<XML::CUri> m_aStandard[eNsCount];
    BSE::CValueKeyPtrMap<CNode*, CNode*> m_loose;
    bool m_bDying = false;
};

} // namespace XMP
