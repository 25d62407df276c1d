// URIs split into their components, and the pool that interns them so that within one
// pool one URI text has one object and equality is pointer equality.
#pragma once

#include "base/map.h"
#include "base/object.h"
#include "base/string.h"

namespace XML {

// A URI: the whole text and its components, each a zero-terminated UTF-16 text or null.
// A URI never changes after construction. It is valid when its path is set (possibly
// empty); it is relative when it has no scheme.
class CUri : public BSE::CObject {
public:
    // Parses the text (null: an invalid URI).
    explicit CUri(const unsigned short* szText);
    // Copies the components and composes the text; a null path leaves the URI invalid
    // with every field null.
    CUri(const unsigned short* szScheme, const unsigned short* szAuthority, const unsigned short* szPath,
         const unsigned short* szQuery, const unsigned short* szFragment);
    // Takes the text and all five components as given, composing nothing; a null path
    // leaves it invalid.
    CUri(const unsigned short* szText, const unsigned short* szScheme, const unsigned short* szAuthority,
         const unsigned short* szPath, const unsigned short* szQuery, const unsigned short* szFragment);

    bool IsValid() const override { return m_szPath != nullptr; }
    bool IsRelative() const { return m_szScheme == nullptr; }

    const unsigned short* GetText() const { return m_szText; }
    const unsigned short* GetScheme() const { return m_szScheme; }
    const unsigned short* GetAuthority() const { return m_szAuthority; }
    const unsigned short* GetPath() const { return m_szPath; }
    const unsigned short* GetQuery() const { return m_szQuery; }
    const unsigned short* GetFragment() const { return m_szFragment; }

    // The text composed from components: "scheme:", "//authority", path, "?query",
    // "#fragment", each part only when given (a null path composes as empty).
    static BSE::CBasicString<unsigned short> Compose(const unsigned short* szScheme,
                                                     const unsigned short* szAuthority,
                                                     const unsigned short* szPath,
                                                     const unsigned short* szQuery,
                                                     const unsigned short* szFragment);

    CUri(const CUri&) = delete;
    CUri& operator=(const CUri&) = delete;

protected:
    ~CUri() override;

private:
    void Clear();

    unsigned short* m_szText = nullptr;
    unsigned short* m_szScheme = nullptr;
    unsigned short* m_szAuthority = nullptr;
    unsigned short* m_szPath = nullptr;
    unsigned short* m_szQuery = nullptr;
    unsigned short* m_szFragment = nullptr;
};

// Removes the dot segments of a path: "." segments are dropped, ".." drops the segment
// before it (never climbing above the start), and a path whose last segment is a dot
// segment ends with a slash. A leading dot segment of a relative path is dropped with its
// dots, leaving the slash that followed it at the start.
BSE::CBasicString<unsigned short> RemoveDotSegments(const unsigned short* szPath);

// Interned URIs. The pool holds a reference on every URI in it; URIs leave it only when
// the pool is destroyed.
class CUriPool : public BSE::CObject {
public:
    CUriPool() = default;

    bool IsValid() const override { return true; }

    // The URI with exactly that text, created and added when absent; null for null.
    CUri* Intern(const unsigned short* szText);
    // A valid pooled URI of the same text in place of the given one; otherwise the given
    // object is added (replacing an invalid entry of that text) and answered. Null for a
    // null or invalid URI.
    CUri* Intern(CUri* pUri);
    // A URI built from components and interned by its composed text (null path: null).
    CUri* Intern(const unsigned short* szScheme, const unsigned short* szAuthority,
                 const unsigned short* szPath, const unsigned short* szQuery,
                 const unsigned short* szFragment);
    // The pooled URI with the same text, or null; adds nothing.
    CUri* Lookup(const CUri* pUri) const;
    // The pooled URI of a text, or null; adds nothing.
    CUri* Lookup(const unsigned short* szText) const;
    // The reference resolved against the base, interned in the pool. The reference itself
    // when the base is null or the reference is invalid or has a scheme; null when the
    // composed path is missing.
    CUri* Resolve(CUri* pBase, CUri* pReference);

    int GetCount() const { return m_map.GetCount(); }

    CUriPool(const CUriPool&) = delete;
    CUriPool& operator=(const CUriPool&) = delete;

protected:
    ~CUriPool() override = default;

private:
    BSE::CObjectMap<unsigned short*, CUri*> m_map;
};

} // namespace XML
