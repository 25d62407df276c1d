/*
 * Joins a namespace URI and a local name into one interned URI, and keeps the tables that split it
 * again. GetQualifiedName fills m_localNames and m_namespaces together, so GetLocalName and
 * GetNamespace answer only for names that passed through it. The tables compare URI pointers, not
 * text, so a URI of another pool must go through ImportUri before a lookup can find it.
 */
#include "xmp/namespacepool.h"

#include <cstdlib>

#include "base/string.h"
#include "base/text.h"

namespace RDF {

namespace {

// The map holds bare pointers, so the copies are freed here first; RemoveAll then leaves no freed
// pointer behind.
template <class M> void FreeValues(M& map) {
    for (int pos = map.GetStartPosition(); pos < map.GetEndPosition(); pos = map.GetNextPosition(pos))
        std::free(map.GetValueAt(pos));
    map.RemoveAll();
}

} // namespace

CUriNamespacePool::CUriNamespacePool(XML::CUriPool* pPool)
    : m_pPool(BSE::IsNull(pPool) ? new XML::CUriPool() : pPool) {}

CUriNamespacePool::~CUriNamespacePool() {
    FreeValues(m_localNames);
    FreeValues(m_prefixes);
    m_namespaces.RemoveAll();
}

XML::CUri* CUriNamespacePool::GetUri(const unsigned short* szText) { return szText ? m_pPool->Intern(szText) : nullptr; }

XML::CUri* CUriNamespacePool::ImportUri(XML::CUri* pUri) {
    if (BSE::IsNull(pUri) || !pUri->GetText())
        return nullptr;
    if (XML::CUri* p = m_pPool->Lookup(pUri))
        return p;
    return m_pPool->Intern(pUri->GetText());
}

XML::CUri* CUriNamespacePool::MakeUri(const unsigned short* szScheme, const unsigned short* szAuthority,
                                      const unsigned short* szPath, const unsigned short* szQuery,
                                      const unsigned short* szFragment) {
    return m_pPool->Intern(szScheme, szAuthority, szPath, szQuery, szFragment);
}

// The pool's Resolve takes the base first, the reverse of the order here.
XML::CUri* CUriNamespacePool::ResolveUri(XML::CUri* pReference, XML::CUri* pBase) {
    return m_pPool->Resolve(pBase, pReference);
}

XML::CUri* CUriNamespacePool::GetQualifiedName(XML::CUri* pNamespace, const unsigned short* szLocalName) {
    XML::CUri* ns = ImportUri(pNamespace);
    if (!ns || !szLocalName)
        return nullptr;
    size_t nNs = BSE::StrLenU16(ns->GetText());
    size_t nLocal = BSE::StrLenU16(szLocalName);
    if (nNs + nLocal > kMaxQualifiedName)
        return nullptr;
    BSE::CBasicString<unsigned short> text(ns->GetText(), nNs);
    text.Append(szLocalName, nLocal);
    XML::CUri* q = m_pPool->Intern(text.GetData());
    if (!q)
        return nullptr;
    // The joined text alone does not tell where it was split. After "urn:a" + "bc", the call
    // "urn:ab" + "c" gives the same URI but another namespace and answers null, so the first split
    // stays valid for everyone who holds the name.
    if (m_localNames.Lookup(q))
        return m_namespaces.Lookup(q) == ns ? q : nullptr;
    m_namespaces.SetAt(q, ns);
    m_localNames.SetAt(q, BSE::StrDupU16(szLocalName));
    return q;
}

const unsigned short* CUriNamespacePool::GetLocalName(XML::CUri* pQualifiedName) const {
    return BSE::IsNull(pQualifiedName) ? nullptr : m_localNames.Lookup(pQualifiedName);
}

XML::CUri* CUriNamespacePool::GetNamespace(XML::CUri* pQualifiedName) const {
    return BSE::IsNull(pQualifiedName) ? nullptr : m_namespaces.Lookup(pQualifiedName);
}

const unsigned short* CUriNamespacePool::GetPrefix(XML::CUri* pNamespace) const {
    return BSE::IsNull(pNamespace) ? nullptr : m_prefixes.Lookup(pNamespace);
}

const unsigned short* CUriNamespacePool::SetPrefix(XML::CUri* pNamespace, const unsigned short* szPrefix) {
    if (BSE::IsNull(pNamespace) || !szPrefix)
        return nullptr;
    XML::CUri* ns = ImportUri(pNamespace);
    if (!ns)
        return nullptr;
    // The copy is made before the old text is freed, because szPrefix may be the very pointer that
    // GetPrefix answered. That earlier pointer is dead once this returns.
    unsigned short* copy = BSE::StrDupU16(szPrefix);
    unsigned short* old = m_prefixes.Lookup(ns);
    m_prefixes.SetAt(ns, copy);
    std::free(old);
    return copy;
}

} // namespace RDF
