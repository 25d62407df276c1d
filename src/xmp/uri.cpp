/*
 * Splits URI texts into scheme, authority, path, query and fragment, joins such parts again, and
 * interns the results by text. A null component means absent and an empty one means present but
 * empty, a difference that both parsing and composing keep. Resolving a reference picks each
 * component from the reference or the base and ends in the Intern that takes components. The pool
 * answers plain pointers, which the reference held by its map keeps alive.
 */
#include "xmp/uri.h"

#include <cstdlib>
#include <vector>

#include "base/text.h"

namespace XML {

namespace {

using U16String = BSE::CBasicString<unsigned short>;

// The range has no terminator of its own, so it goes through a string first. The caller owns the
// copy, which Clear frees.
unsigned short* DupRange(const unsigned short* p, size_t n) {
    U16String s(p, n);
    return BSE::StrDupU16(s.GetData());
}

bool IsDelimiter(unsigned short c) { return c == ':' || c == '/' || c == '?' || c == '#'; }

} // namespace

CUri::CUri(const unsigned short* szText) {
    if (!szText)
        return;
    m_szText = BSE::StrDupU16(szText);
    const unsigned short* p = szText;
    const unsigned short* s = p;
    // The first delimiter decides whether there is a scheme: in "a/b:c" the slash comes first, so
    // the colon stays in the path.
    while (*s && !IsDelimiter(*s))
        ++s;
    if (*s == ':') {
        m_szScheme = DupRange(p, static_cast<size_t>(s - p));
        p = s + 1;
    }
    if (p[0] == '/' && p[1] == '/') {
        p += 2;
        const unsigned short* e = p;
        while (*e && *e != '/' && *e != '?' && *e != '#')
            ++e;
        m_szAuthority = DupRange(p, static_cast<size_t>(e - p));
        p = e;
    }
    const unsigned short* e = p;
    while (*e && *e != '?' && *e != '#')
        ++e;
    m_szPath = DupRange(p, static_cast<size_t>(e - p));
    p = e;
    // A bare "?" at the end gives an empty query rather than a null one, so composing the parts
    // gives the mark back.
    if (*p == '?') {
        ++p;
        e = p;
        while (*e && *e != '#')
            ++e;
        m_szQuery = DupRange(p, static_cast<size_t>(e - p));
        p = e;
    }
    if (*p == '#')
        m_szFragment = BSE::StrDupU16(p + 1);
}

CUri::CUri(const unsigned short* szScheme, const unsigned short* szAuthority, const unsigned short* szPath,
           const unsigned short* szQuery, const unsigned short* szFragment) {
    if (!szPath)
        return;
    m_szScheme = BSE::StrDupU16(szScheme);
    m_szAuthority = BSE::StrDupU16(szAuthority);
    m_szPath = BSE::StrDupU16(szPath);
    m_szQuery = BSE::StrDupU16(szQuery);
    m_szFragment = BSE::StrDupU16(szFragment);
    m_szText = BSE::StrDupU16(Compose(szScheme, szAuthority, szPath, szQuery, szFragment).GetData());
}

CUri::CUri(const unsigned short* szText, const unsigned short* szScheme, const unsigned short* szAuthority,
           const unsigned short* szPath, const unsigned short* szQuery, const unsigned short* szFragment) {
    if (!szPath)
        return;
    // The text isn't checked against the components; the pool passes the text it has just composed
    // from them.
    m_szText = BSE::StrDupU16(szText);
    m_szScheme = BSE::StrDupU16(szScheme);
    m_szAuthority = BSE::StrDupU16(szAuthority);
    m_szPath = BSE::StrDupU16(szPath);
    m_szQuery = BSE::StrDupU16(szQuery);
    m_szFragment = BSE::StrDupU16(szFragment);
}

CUri::~CUri() { Clear(); }

void CUri::Clear() {
    for (unsigned short** pp : {&m_szText, &m_szScheme, &m_szAuthority, &m_szPath, &m_szQuery, &m_szFragment}) {
        // free accepts the null of an absent component, and nulling the field afterwards makes the
        // URI invalid and a second call harmless.
        std::free(*pp);
        *pp = nullptr;
    }
}

U16String CUri::Compose(const unsigned short* szScheme, const unsigned short* szAuthority,
                        const unsigned short* szPath, const unsigned short* szQuery,
                        const unsigned short* szFragment) {
    U16String s;
    if (szScheme) {
        s.Append(szScheme);
        s.Append(static_cast<unsigned short>(':'));
    }
    if (szAuthority) {
        s.Append(static_cast<unsigned short>('/'));
        s.Append(static_cast<unsigned short>('/'));
        s.Append(szAuthority);
    }
    s.Append(szPath);
    if (szQuery) {
        s.Append(static_cast<unsigned short>('?'));
        s.Append(szQuery);
    }
    if (szFragment) {
        s.Append(static_cast<unsigned short>('#'));
        s.Append(szFragment);
    }
    return s;
}

// Walks the segments once and keeps them on a stack: for "/a/b/../c" it pushes a and b, pops b at
// "..", pushes c and joins the rest to "/a/c". A ".." on an empty stack is just dropped.
U16String RemoveDotSegments(const unsigned short* szPath) {
    U16String result;
    if (!szPath)
        return result;
    // Segments as (start, length) ranges of the input; the stack of kept segments.
    struct SSegment {
        const unsigned short* p;
        size_t n;
    };
    std::vector<SSegment> kept;
    const unsigned short* p = szPath;
    bool bLeadingSlash = *p == '/';
    if (bLeadingSlash)
        ++p;
    bool bTrailingSlash = false;
    bool bFirst = true;
    for (;;) {
        const unsigned short* e = p;
        while (*e && *e != '/')
            ++e;
        size_t n = static_cast<size_t>(e - p);
        bool bLast = *e == 0;
        bool bDot = n == 1 && p[0] == '.';
        bool bDotDot = n == 2 && p[0] == '.' && p[1] == '.';
        if (bDot || bDotDot) {
            if (bDotDot && !kept.empty())
                kept.pop_back();
            // For "../a" the first segment goes but its slash stays, giving "/a"; a lone ".."
            // gives an empty text.
            if (bFirst && !bLeadingSlash && !bLast)
                bLeadingSlash = true;
            bTrailingSlash = bLast;
        } else {
            // Empty segments are kept too: the one behind the last slash of "a/b/" makes the join
            // below end in a slash.
            kept.push_back({p, n});
            bTrailingSlash = false;
        }
        bFirst = false;
        if (bLast)
            break;
        p = e + 1;
    }
    if (bLeadingSlash)
        result.Append(static_cast<unsigned short>('/'));
    for (size_t i = 0; i < kept.size(); ++i) {
        if (i)
            result.Append(static_cast<unsigned short>('/'));
        result.Append(kept[i].p, kept[i].n);
    }
    // When nothing is kept, "/a/.." is already "/" from the leading slash, and adding another here
    // would give "//".
    if (bTrailingSlash && !kept.empty())
        result.Append(static_cast<unsigned short>('/'));
    return result;
}

CUri* CUriPool::Intern(const unsigned short* szText) {
    if (!szText)
        return nullptr;
    if (CUri* p = m_map.Lookup(szText))
        return p;
    // The holder keeps the new object alive until the map has its own reference.
    BSE::CObjectPtr<CUri> uri(new CUri(szText));
    m_map.SetAt(szText, uri.Get());
    return uri.Get();
}

CUri* CUriPool::Intern(CUri* pUri) {
    if (BSE::IsNull(pUri) || !pUri->IsValid() || !pUri->GetText())
        return nullptr;
    CUri* p = m_map.Lookup(pUri->GetText());
    if (p && p->IsValid())
        return p;
    BSE::CObjectPtr<CUri> hold(pUri);
    m_map.SetAt(pUri->GetText(), pUri);
    return pUri;
}

CUri* CUriPool::Intern(const unsigned short* szScheme, const unsigned short* szAuthority,
                       const unsigned short* szPath, const unsigned short* szQuery,
                       const unsigned short* szFragment) {
    if (!szPath)
        return nullptr;
    U16String text = CUri::Compose(szScheme, szAuthority, szPath, szQuery, szFragment);
    // The text alone decides, so a valid URI already pooled under it is answered with the
    // components it was first given.
    CUri* p = m_map.Lookup(text.GetData());
    if (p && p->IsValid())
        return p;
    BSE::CObjectPtr<CUri> uri(new CUri(text.GetData(), szScheme, szAuthority, szPath, szQuery, szFragment));
    m_map.SetAt(text.GetData(), uri.Get());
    return uri.Get();
}

CUri* CUriPool::Lookup(const CUri* pUri) const {
    if (BSE::IsNull(pUri) || !pUri->GetText())
        return nullptr;
    return m_map.Lookup(pUri->GetText());
}

CUri* CUriPool::Lookup(const unsigned short* szText) const {
    return szText ? m_map.Lookup(szText) : nullptr;
}

CUri* CUriPool::Resolve(CUri* pBase, CUri* pReference) {
    if (BSE::IsNull(pReference))
        return nullptr;
    // The reference is answered as it is, without interning, so its pointer can differ from that
    // of a pooled URI with the same text.
    if (BSE::IsNull(pBase) || !pReference->IsValid() || pReference->GetScheme())
        return pReference;
    const bool bBaseValid = pBase->IsValid();
    const unsigned short* szScheme = bBaseValid ? pBase->GetScheme() : nullptr;
    const unsigned short* szFragment = pReference->GetFragment();
    const unsigned short* szAuthority;
    const unsigned short* szQuery;
    // Declared out here because szPath may point into it until Intern has run.
    U16String path;
    const unsigned short* szPath;
    if (pReference->GetAuthority()) {
        szAuthority = pReference->GetAuthority();
        szPath = pReference->GetPath();
        szQuery = pReference->GetQuery();
    } else {
        szAuthority = bBaseValid ? pBase->GetAuthority() : nullptr;
        const unsigned short* szRef = pReference->GetPath();
        const unsigned short* szBasePath = bBaseValid ? pBase->GetPath() : nullptr;
        // A valid reference has a path, so its first character can be read. An empty path, as in
        // "#f" or "?x", takes the path of the base; the base's query comes along for "#f" but not
        // for "?x".
        if (!szRef[0]) {
            szPath = szBasePath;
            szQuery = pReference->GetQuery() ? pReference->GetQuery()
                                              : (bBaseValid ? pBase->GetQuery() : nullptr);
        } else {
            szQuery = pReference->GetQuery();
            if (szRef[0] == '/') {
                path = RemoveDotSegments(szRef);
            } else if (szAuthority && szBasePath && !szBasePath[0]) {
                U16String merged;
                merged.Append(static_cast<unsigned short>('/'));
                merged.Append(szRef);
                path = RemoveDotSegments(merged.GetData());
            } else {
                U16String merged;
                if (szBasePath) {
                    const unsigned short* slash = BSE::StrRChrU16(szBasePath, '/');
                    // Keeps the base path up to and including its last slash: "/a/b" and "../c"
                    // merge to "/a/../c", which becomes "/c".
                    if (slash)
                        merged.Append(szBasePath, static_cast<size_t>(slash - szBasePath) + 1);
                }
                merged.Append(szRef);
                path = RemoveDotSegments(merged.GetData());
            }
            szPath = path.GetData();
        }
    }
    // Reached with null when the base is invalid and the reference has an empty path and no
    // authority.
    if (!szPath)
        return nullptr;
    return Intern(szScheme, szAuthority, szPath, szQuery, szFragment);
}

} // namespace XML
