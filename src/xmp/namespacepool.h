// The namespaces, qualified names and prefixes shared by an XMP tree and its RDF graphs.
#pragma once

#include "base/map.h"
#include "base/object.h"
#include "xmp/uri.h"

namespace RDF {

// Wraps a URI pool. A qualified name is the URI whose text is a namespace URI's text
// immediately followed by a local name; the pool remembers for each qualified name its
// namespace and local name, and for each namespace at most one prefix. Every map is keyed
// by the pointer of an interned URI.
class CUriNamespacePool : public BSE::CObject {
public:
    // Over the given URI pool, or a new one.
    explicit CUriNamespacePool(XML::CUriPool* pPool = nullptr);

    bool IsValid() const override { return !m_pPool.IsNull(); }

    XML::CUriPool* GetUriPool() const { return m_pPool.Get(); }
    // The interned URI of a text (null for null).
    XML::CUri* GetUri(const unsigned short* szText);
    // The URI of the same text in this pool (for a URI of any pool).
    XML::CUri* ImportUri(XML::CUri* pUri);
    XML::CUri* MakeUri(const unsigned short* szScheme, const unsigned short* szAuthority,
                       const unsigned short* szPath, const unsigned short* szQuery,
                       const unsigned short* szFragment);
    XML::CUri* ResolveUri(XML::CUri* pReference, XML::CUri* pBase);

    // The qualified name of a namespace (of any pool) and a local name, recording the
    // split; null when the text needs 256 units or more, or when the same text was
    // recorded before with another split.
    XML::CUri* GetQualifiedName(XML::CUri* pNamespace, const unsigned short* szLocalName);
    // What was recorded for a qualified name, or null.
    const unsigned short* GetLocalName(XML::CUri* pQualifiedName) const;
    XML::CUri* GetNamespace(XML::CUri* pQualifiedName) const;

    // The prefix of a namespace, or null.
    const unsigned short* GetPrefix(XML::CUri* pNamespace) const;
    // Records a copy of the prefix, replacing an earlier one; answers the copy (null, and
    // nothing recorded, for a null argument).
    const unsigned short* SetPrefix(XML::CUri* pNamespace, const unsigned short* szPrefix);

    // The namespaces that have a prefix, in the order in which they first got one.
    int GetFirstNamespacePosition() const { return m_prefixes.GetStartPosition(); }
    int GetEndNamespacePosition() const { return m_prefixes.GetEndPosition(); }
    int GetNextNamespacePosition(int nPos) const { return m_prefixes.GetNextPosition(nPos); }
    XML::CUri* GetNamespaceAt(int nPos) const { return m_prefixes.GetKeyAt(nPos); }

    // The longest qualified name text, in UTF-16 units.
    static constexpr size_t kMaxQualifiedName = 255;

    CUriNamespacePool(const CUriNamespacePool&) = delete;
    CUriNamespacePool& operator=(const CUriNamespacePool&) = delete;

protected:
    ~CUriNamespacePool() override;

private:
    BSE::CObjectPtr<XML::CUriPool> m_pPool;
    BSE::CValueKeyPtrMap<XML::CUri*, unsigned short*> m_localNames; // owned copies
    BSE::CValueKeyPtrMap<XML::CUri*, XML::CUri*> m_namespaces;
    BSE::CValueKeyPtrMap<XML::CUri*, unsigned short*> m_prefixes; // owned copies
};

} // namespace RDF
