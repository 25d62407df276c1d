// The XML document model: reference-counted node objects over the nodes of libxml2.
//
// Every node object holds one libxml2 node (null once that node is gone) and every libxml2
// node that has been looked at holds its node object in its private pointer, so there is
// at most one object per node. Ownership:
// - node objects start with no references; operations that answer a node answer a plain
//   pointer, and a caller that keeps it takes a reference;
// - while a libxml2 node is linked into a tree, the tree holds one reference on its
//   object; linking and unlinking through this model take and drop it;
// - when libxml2 frees a node, its object is detached (IsValid false) and the tree's
//   reference is dropped;
// - when the last reference to the object of an unlinked node goes, the libxml2 node is
//   freed with its subtree;
// - releasing the last reference to a document frees its whole tree, the unlinked nodes
//   made in it included; node objects still held elsewhere survive detached;
// - a subtree that is unlinked, or moved into another document, gets namespace
//   declarations of its own for the namespaces its ancestors declared;
// - a node linked elsewhere is unlinked before it is appended or inserted.
//
// Text at the interface is zero-terminated UTF-16. Texts answered as "scratch" live in
// the owner document's scratch text and stay valid until the next scratch-text operation
// on any node of the same document; callers copy them when they need them longer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "base/date.h"
#include "base/errorcontext.h"
#include "base/object.h"
#include "base/string.h"
#include "streams/stream.h"
#include "xmp/uri.h"

struct _xmlNode;
struct _xmlNs;
struct _xmlDoc;

namespace XML {

using U16String = BSE::CBasicString<unsigned short>;

class CNode;
class CNSNode;
class CElement;
class CAttr;
class CText;
class CCData;
class CProcessingInstruction;
class CComment;
class CDocument;
class CDocumentFragment;
class CNamespaceDecl;

// libxml2 node type numbers.
enum ENodeType {
    eElementNode = 1,
    eAttributeNode = 2,
    eTextNode = 3,
    eCDataNode = 4,
    eEntityRefNode = 5,
    eEntityNode = 6,
    eProcessingInstructionNode = 7,
    eCommentNode = 8,
    eDocumentNode = 9,
    eDocumentTypeNode = 10,
    eDocumentFragmentNode = 11,
    eNotationNode = 12,
};

// The visitor over the document model. Each visit answers an integer; see CTraverser for
// what the default walk makes of it.
class IVisitor {
public:
    virtual ~IVisitor() = default;
    virtual int VisitNode(CNode* pNode) = 0;
    virtual int VisitAttribute(CAttr* pNode) = 0;
    virtual int VisitDocument(CDocument* pNode) = 0;
    virtual int VisitDocumentFragment(CDocumentFragment* pNode) = 0;
    virtual int VisitElement(CElement* pNode) = 0;
    virtual int VisitProcessingInstruction(CProcessingInstruction* pNode) = 0;
    virtual int VisitText(CText* pNode) = 0;
    virtual int VisitCData(CCData* pNode) = 0;
    virtual int VisitComment(CComment* pNode) = 0;
};

// A new UTF-8 copy of a UTF-16 text (BSE::Free releases it), with its length in bytes
// when pnLength is given; null for a null text or an invalid one.
char* CopyUtf16ToUtf8(const unsigned short* szText, size_t* pnLength = nullptr);
// A new UTF-16 copy of a UTF-8 text (BSE::Free releases it); null for null or invalid text.
unsigned short* CopyUtf8ToUtf16(const char* szText);
// The part of a UTF-8 qualified name after its first colon; the whole name without one.
const char* GetQNameLocalPart(const char* szQName);

// Finds the text among the first nCount entries of the table (exact comparison). The
// answer is the entry's value when a value table is given, else its index; false when
// the text is absent.
bool LookupText(const unsigned short* szText, const unsigned short* const* pTable, int nCount,
                const int* pValues, int& nValue);

// The node object of a libxml2 node, created on first use; null for null and for the
// declaration nodes of a document type, which the model does not wrap.
CNode* WrapNode(_xmlNode* pNode);

class CNode : public BSE::CObject, public BSE::IErrorContext {
public:
    bool IsValid() const override { return m_pNode != nullptr; }

    // Calls the visitor slot of the node's class.
    virtual int Accept(IVisitor* pVisitor);
    // The error context that reports go to from here: the parent node (a document: the
    // parent context given at its construction); null at a node without parent.
    virtual BSE::IErrorContext* GetParentContext();

    BSE::CErrorHandler* OnGetErrorHandler() override;
    void OnReportError(BSE::IError* pError) override;
    void OnReport(uint32_t code, va_list args) override;
    // Plain nodes and attributes: "ChildPtr" becomes this node.
    void OnAddContextInfo(BSE::IError* pError) override;

    // Node name and value as the DOM has them (scratch text).
    virtual const unsigned short* GetNodeName();
    virtual const unsigned short* GetNodeValue();

    // The libxml2 node, or null.
    _xmlNode* GetXmlNode() const { return m_pNode; }

    // Navigation; results are node objects or null.
    CNode* GetParentNode();
    CDocument* GetOwnerDocument();
    CNode* GetFirstChild();
    CNode* GetLastChild();
    CNode* GetPreviousSibling();
    CNode* GetNextSibling();
    CElement* GetFirstChildElement();
    CElement* GetLastChildElement();
    CElement* GetNextSiblingElement();
    CElement* GetPreviousSiblingElement();
    CElement* GetParentElement();
    // The first element in that direction whose namespace URI object is the given one
    // (null: elements without namespace) and, in the forms with a name, whose local name
    // equals the text.
    CElement* FindChildElement(CUri* pNamespace, const unsigned short* szLocalName);
    CElement* FindChildElement(CUri* pNamespace);
    CElement* FindLastChildElement(CUri* pNamespace, const unsigned short* szLocalName);
    CElement* FindLastChildElement(CUri* pNamespace);
    CElement* FindNextSiblingElement(CUri* pNamespace, const unsigned short* szLocalName);
    CElement* FindNextSiblingElement(CUri* pNamespace);
    CElement* FindPreviousSiblingElement(CUri* pNamespace, const unsigned short* szLocalName);
    CElement* FindPreviousSiblingElement(CUri* pNamespace);
    // Attributes in document order (on elements; null elsewhere).
    CAttr* GetFirstAttribute();
    CAttr* GetLastAttribute();
    CAttr* GetNextAttribute();
    CAttr* GetPreviousAttribute();
    // The first attribute in that direction in that namespace (the Next and Previous forms
    // start from this attribute).
    CAttr* FindFirstAttribute(CUri* pNamespace);
    CAttr* FindLastAttribute(CUri* pNamespace);
    CAttr* FindNextAttribute(CUri* pNamespace);
    CAttr* FindPreviousAttribute(CUri* pNamespace);
    bool HasAttributes();
    bool HasChildNodes();
    // True when some attribute that has a namespace has one not in the list; attributes
    // without a namespace are not considered.
    bool HasAttributeOutsideNamespaces(CUri* const* ppNamespaces, int nCount);

    // Names (scratch text).
    const unsigned short* GetName() { return GetNodeName(); }
    bool NameEquals(const unsigned short* szName);
    const unsigned short* GetValue() { return GetNodeValue(); }
    const unsigned short* GetLocalName();
    bool HasLocalName(const unsigned short* szName);
    const unsigned short* GetPrefix();
    bool HasPrefix(const unsigned short* szPrefix);
    // The libxml2 type number; 0 for numbers above 12.
    int GetNodeType() const;
    // The declaration object of the node's namespace, or null.
    CNamespaceDecl* GetNamespaceDecl();
    CUri* GetNamespaceUri();
    bool IsInNamespace(CUri* pNamespace);
    // libxml2's namespace reconciliation of the subtree; false when it fails.
    bool ReconcileNamespaces();
    bool SetNodeName(const unsigned short* szName);

    // Text and typed values.
    // libxml2's content of the node (elements: the text of all descendants); null for
    // documents, document types and notations (scratch text).
    const unsigned short* GetTextContent();
    // The same into a string; false when there is none.
    bool GetTextContent(U16String& sText);
    // Replaces the content; the content then equals the text (on text, CDATA, comment
    // and processing-instruction nodes the escaped form becomes the content).
    bool SetTextContent(const unsigned short* szText);
    bool TextEquals(const unsigned short* szText);
    bool GetTextAsInteger(int& nValue);
    bool GetTextAsDouble(double& dValue);
    bool GetTextAsHex(unsigned int& nValue);
    bool GetTextAsBoolean(bool& bValue);
    // The parsed value, else the default.
    bool GetTextAsBooleanDefault(bool bDefault) {
        bool b = bDefault;
        GetTextAsBoolean(b);
        return b;
    }
    bool GetTextAsDate(BSE::CDate& date);
    int GetTextAsIntegerList(int* pValues, int nCount);
    int GetTextAsDoubleList(double* pValues, int nCount);
    CUri* GetTextAsUri();
    bool IsBlank();
    bool HasNonBlankText();
    // The in-scope xml:lang (scratch text), or null.
    const unsigned short* GetLanguage();
    bool GetLanguage(U16String& sLanguage);
    bool LanguageEquals(const unsigned short* szLanguage);
    // Sets xml:lang on the node; null gives an empty value.
    bool SetLanguage(const unsigned short* szLanguage);
    // The base URI of the node (xml:base chain, else the document URL), interned.
    CUri* GetBaseUri();

    // Editing.
    // A fragment's children are moved one by one; any other node is linked (a text node
    // may merge into an adjacent text node, which is then answered). Answers the node
    // that holds the content; for a fragment, null.
    CNode* AppendChild(CNode* pNode);
    CNode* InsertBefore(CNode* pNode, CNode* pReference);
    CNode* PrependChild(CNode* pNode);
    BSE::CObjectPtr<CNode> ReplaceChild(CNode* pNew, CNode* pOld);
    BSE::CObjectPtr<CNode> RemoveChild(CNode* pNode);
    // A recursive copy (into the target document when given, else into this node's).
    BSE::CObjectPtr<CNode> CloneNode(CDocument* pTarget = nullptr);
    // A child element in this element's own namespace.
    CElement* AddChildElement(const unsigned short* szName);
    // A child element in the declared namespace; without a declaration, one without
    // namespace.
    CElement* AddChildElement(CNamespaceDecl* pDecl, const unsigned short* szName);
    // libxml2's XInclude processing of the subtree until a pass substitutes nothing (at
    // most 16 passes); true when it ends without error.
    bool ProcessXIncludes();

    CNode(const CNode&) = delete;
    CNode& operator=(const CNode&) = delete;

    // The node object of a libxml2 node that is being freed: detached, the tree's
    // reference dropped (libxml2's deregister callback).
    static void OnNodeFreed(_xmlNode* pNode);

protected:
    explicit CNode(_xmlNode* pNode);
    ~CNode() override;

    // The owner document's object (null for a detached node).
    CDocument* GetDocumentObject() const;
    // Puts UTF-8 text into the owner document's scratch text (null stays null).
    const unsigned short* ToScratch(const char* szText);
    // Keeps the orphan registration in step with the node's link state.
    void UpdateOrphanState();
    void UnregisterOrphan();
    // The reference the tree holds while the node is linked.
    void TakeTreeReference();
    void DropTreeReference();
    void AddChildPtr(BSE::IError* pError);

    _xmlNode* m_pNode;

private:
    friend class CDocument;
    friend CNode* WrapNode(_xmlNode* pNode);

    CNode* LinkChild(CNode* pNode, CNode* pReference, bool bBefore);
    template <class F> CElement* FindElement(_xmlNode* pStart, bool bForward, F match);
    template <class F> CAttr* FindAttribute(_xmlNode* pStart, bool bForward, F match);

    CDocument* m_pOrphanOf = nullptr; // the document that lists this node as unlinked
    bool m_bTreeReference = false;    // the tree's reference is held
};

// Base of elements and attributes: the node name is the qualified name.
class CNSNode : public CNode {
public:
    const unsigned short* GetNodeName() override;
    // Points the element or attribute at the declaration; answers it.
    CNamespaceDecl* SetNamespace(CNamespaceDecl* pDecl);
    // The qualified name as UTF-8 (prefix, colon and local name, or the local name).
    std::string GetQualifiedNameUtf8() const;

protected:
    using CNode::CNode;
};

class CElement : public CNSNode {
public:
    int Accept(IVisitor* pVisitor) override;
    // Adds the path step of the child through which the error arrived to "XPath".
    void OnAddContextInfo(BSE::IError* pError) override;

    // Attribute value by name into a caller buffer (capacity in code units); answers the
    // capacity needed with the terminator (0 when the attribute is absent). A null buffer
    // only measures.
    size_t GetAttribute(const unsigned short* szName, unsigned short* pBuffer, size_t nCapacity);
    // By namespace URI (null: the attribute without namespace) and local name.
    size_t GetAttributeNS(CUri* pNamespace, const unsigned short* szName, unsigned short* pBuffer,
                          size_t nCapacity);
    bool GetAttributeNS(CUri* pNamespace, const unsigned short* szName, U16String& sValue);
    // Sets the property; a qualified name finds its prefix's in-scope declaration.
    bool SetAttribute(const unsigned short* szName, const unsigned short* szValue);
    // Sets a namespaced property, replacing an existing one.
    bool SetAttributeNS(CNamespaceDecl* pDecl, const unsigned short* szName, const unsigned short* szValue);
    bool SetAttributeNS(CNamespaceDecl* pDecl, const char* szName, const char* szValue);
    bool RemoveAttribute(const unsigned short* szName);
    bool RemoveAttributeNS(CUri* pNamespace, const unsigned short* szName);
    CAttr* GetAttributeNode(const unsigned short* szName);
    CAttr* GetAttributeNodeNS(CUri* pNamespace, const unsigned short* szName);
    bool HasAttribute(const unsigned short* szName);
    bool HasAttributeNS(CUri* pNamespace, const unsigned short* szName);
    // GetAttributeNode when this object is valid, else null.
    CAttr* GetAttributeNodeIfValid(const unsigned short* szName) {
        return IsValid() ? GetAttributeNode(szName) : nullptr;
    }

    // Adds a namespace declaration (null prefix: the default namespace) and answers its
    // new declaration object; null when libxml2 refuses (the prefix, or the default
    // namespace, is declared on the element already, or xml is given with the XML
    // namespace).
    CNamespaceDecl* DeclareNamespace(CUri* pUri, const unsigned short* szPrefix);

protected:
    friend CNode* WrapNode(_xmlNode* pNode);
    using CNSNode::CNSNode;
    ~CElement() override;

private:
    struct SPathCache;
    // The 1-based position of a child element among its same-named siblings, and their
    // count.
    void GetChildPosition(_xmlNode* pChild, int& nPosition, int& nCount);
    std::unique_ptr<SPathCache> m_pPathCache;
};

class CAttr : public CNSNode {
public:
    int Accept(IVisitor* pVisitor) override;
    const unsigned short* GetNodeValue() override;

protected:
    friend CNode* WrapNode(_xmlNode* pNode);
    using CNSNode::CNSNode;
};

class CText : public CNode {
public:
    int Accept(IVisitor* pVisitor) override;

protected:
    friend CNode* WrapNode(_xmlNode* pNode);
    using CNode::CNode;
};

class CCData : public CNode {
public:
    int Accept(IVisitor* pVisitor) override;

protected:
    friend CNode* WrapNode(_xmlNode* pNode);
    using CNode::CNode;
};

class CProcessingInstruction : public CNode {
public:
    int Accept(IVisitor* pVisitor) override;

protected:
    friend CNode* WrapNode(_xmlNode* pNode);
    using CNode::CNode;
};

class CComment : public CNode {
public:
    int Accept(IVisitor* pVisitor) override;

protected:
    friend CNode* WrapNode(_xmlNode* pNode);
    using CNode::CNode;
};

class CDocumentFragment : public CNode {
public:
    int Accept(IVisitor* pVisitor) override;

protected:
    friend CNode* WrapNode(_xmlNode* pNode);
    using CNode::CNode;
};

// A namespace declaration over a libxml2 namespace record (null once freed) with the
// interned URI of its text. The element that declares it owns it.
class CNamespaceDecl : public BSE::CObject {
public:
    bool IsValid() const override { return m_pNs != nullptr; }

    // The declaration object of a record, created on first use (the URI interned in the
    // owner document's pool); null for null.
    static CNamespaceDecl* Wrap(_xmlNs* pNs, CDocument* pOwner);
    // The object of a record just declared, holding the given URI object.
    static CNamespaceDecl* Create(_xmlNs* pNs, CUri* pUri);

    const unsigned short* GetHref() const { return m_pUri ? m_pUri->GetText() : nullptr; }
    // Null for a default namespace.
    const unsigned short* GetPrefix() const { return m_bHasPrefix ? m_sPrefix.GetData() : nullptr; }
    CUri* GetUri() const { return m_pUri.Get(); }
    _xmlNs* GetXmlNs() const { return m_pNs; }

    // The record is being freed with its node: detach and drop the element's reference.
    static void OnNsFreed(_xmlNs* pNs);

    CNamespaceDecl(const CNamespaceDecl&) = delete;
    CNamespaceDecl& operator=(const CNamespaceDecl&) = delete;

protected:
    CNamespaceDecl(_xmlNs* pNs, CUri* pUri);
    ~CNamespaceDecl() override;

private:
    friend class CNamespaceNormalizer;
    _xmlNs* m_pNs;
    BSE::CObjectPtr<CUri> m_pUri;
    U16String m_sPrefix;
    bool m_bHasPrefix = false;
};

// An XML document.
class CDocument : public CNode {
public:
    // A new empty document with version "1.0".
    CDocument(CUriPool* pPool = nullptr, BSE::IErrorContext* pParent = nullptr);
    // Parses a byte stream (libxml2 detects the encoding). With bIgnoreEncoding the
    // encoding named in the XML declaration is not used (for text already converted to
    // UTF-8). On failure the document object exists but is not valid; libxml2's fatal
    // errors (0x8A080000), errors (0x0A088000) and warnings (0x0A080000) have been
    // reported to the parent context.
    //
    // The input is untrusted: no network, no DTD loading, no entity substitution, no
    // XInclude, and libxml2's own bounds stay on (no "huge" option: nesting depth 256,
    // entity amplification). Start tags with more attributes than kMaxAttributesPerElement,
    // or more namespace declarations in scope than kMaxNamespacesInScope, stop the parse
    // with a fatal error. Without bKeepBlanks, whitespace-only text between elements is
    // dropped through the parser option for this parse (libxml2's process-wide default is
    // left alone).
    CDocument(BSE::IBasicStream<unsigned char>* pStream, CUri* pBaseUri, bool bKeepBlanks,
              CUriPool* pPool = nullptr, BSE::IErrorContext* pParent = nullptr,
              bool bIgnoreEncoding = false);

    int Accept(IVisitor* pVisitor) override;
    BSE::IErrorContext* GetParentContext() override { return m_pParentContext; }
    void SetParentContext(BSE::IErrorContext* pParent) { m_pParentContext = pParent; }
    // Adds the leading step of the path and removes "ChildPtr".
    void OnAddContextInfo(BSE::IError* pError) override;

    CUriPool* GetUriPool() const { return m_pPool.Get(); }
    // Takes a reference on the pool, or makes a new one; initialises libxml2 once.
    void SetUriPool(CUriPool* pPool);
    // The pool's interned URI of a text.
    CUri* GetUri(const unsigned short* szText);

    CElement* GetDocumentElement();
    // A new element with the declaration's namespace (or none); not linked.
    CElement* CreateElement(CNamespaceDecl* pDecl, const unsigned short* szName);
    CElement* CreateElement(const unsigned short* szName) { return CreateElement(nullptr, szName); }
    // Creates the element, declares the namespace on it and puts it into that namespace.
    CElement* CreateElementNS(CUri* pNamespace, const unsigned short* szPrefix, const unsigned short* szName);
    CText* CreateTextNode(const unsigned short* szText);
    CCData* CreateCDataSection(const unsigned short* szText);
    CCData* CreateCDataSection(const char* szText, size_t nLength);
    CProcessingInstruction* CreateProcessingInstruction(const unsigned short* szTarget,
                                                        const unsigned short* szData);
    CComment* CreateComment(const unsigned short* szText);
    CDocumentFragment* CreateDocumentFragment();
    // The encoding libxml2 recorded for a parsed document (scratch text), or null.
    const unsigned short* GetEncoding();
    bool EncodingEquals(const unsigned short* szEncoding);

    // Writes the document as UTF-8: the XML declaration, then every top-level node
    // followed by a line end, elements indented by two blanks per level (except inside
    // elements that contain text). Without the declaration only the top-level nodes are
    // written. Answers true.
    bool Save(BSE::IBasicStream<unsigned char>* pStream, bool bDeclaration = true);

    _xmlDoc* GetXmlDoc() const { return reinterpret_cast<_xmlDoc*>(m_pNode); }

    // The scratch text.
    const unsigned short* SetScratch(const char* szUtf8);
    const unsigned short* SetScratch(const unsigned short* szText);

protected:
    ~CDocument() override;

private:
    friend class CNode;
    friend CNode* WrapNode(_xmlNode* pNode);
    // The object of a libxml2 document that has none.
    CDocument(_xmlDoc* pDoc, CUriPool* pPool, BSE::IErrorContext* pParent);

    void AddOrphan(CNode* pNode);
    void RemoveOrphan(CNode* pNode);

    BSE::CObjectPtr<CUriPool> m_pPool;
    U16String m_sScratch;
    BSE::IErrorContext* m_pParentContext = nullptr;
    BSE::CValueKeyPtrMap<CNode*, CNode*> m_orphans;
};

} // namespace XML
