// File specifications: the string or dictionary by which a PDF object names another file.
//
// A dictionary names its file under the keys UF, F, DOS, Mac and Unix, read in that order; its
// embedded-file streams stand under the same keys in EF. A dictionary whose FS is the name URL
// names a URL. Names are UTF-16 texts; a name read from a string object is decoded as a PDF
// text string.
//
// Nothing here touches the file system: a relative name is resolved against the name of a
// base file specification by text operations alone, and a path of any number of segments is
// normalised in memory proportional to its length.
#pragma once

#include "base/string.h"
#include "pdf/objects/object.h"

namespace PDF {

typedef BSE::CBasicString<unsigned short> CUtf16String;

class CFileSpec {
public:
    CFileSpec() = default;
    explicit CFileSpec(const CObjectPtr& pObject) : m_pObject(pObject) {}
    // A file specification made by SetFileName.
    CFileSpec(const unsigned short* szName, const char* szPlatform);

    CObjectPtr GetObject() const { return m_pObject; }
    void SetObject(const CObjectPtr& pObject) { m_pObject = pObject; }
    bool IsNull() const { return m_pObject.IsNull(); }

    // The name under the key (null or absent: the first of UF, F, DOS, Mac, Unix), or the
    // object itself when it is not a dictionary; it must be a string. False (traced, the out
    // string unchanged) otherwise.
    static bool GetFileName(CObject* pSpec, CUtf16String& name, const char* szKey = nullptr);
    // As the static reading; a file specification whose FS is a name other than URL fails.
    bool GetFileName(CUtf16String& name, const char* szKey = nullptr) const;
    bool IsURL() const;
    // Judged on the stored bytes: a URL is relative unless it holds a colon, any other name
    // unless its first byte is a slash; an empty name is relative.
    bool IsRelative(const char* szKey = nullptr) const;
    // Rewrites a relative name under the key as the base's name combined with it and
    // normalised. True when nothing had to be done or the key was rewritten.
    bool ResolveAgainstBase(const CFileSpec& base, const char* szKey);
    // Resolves every name key held; a URL base makes this a URL file specification. Always true.
    bool ResolveAllAgainstBase(const CFileSpec& base);
    // Replaces the object with a new dictionary naming the file. Platform null (a URL when the
    // name begins with http:// or https://), "URL" or "UNIX" (written under the key Unix);
    // any other platform is refused (false, traced).
    bool SetFileName(const unsigned short* szName, const char* szPlatform = nullptr);
    // The stream of EF under the key (null: the first of the five keys), or null.
    CObjectPtr GetEmbeddedFileStream(const char* szKey = nullptr) const;
    // The Desc text, empty when there is none. Always true.
    bool GetDescription(CUtf16String& description) const;
    // The AFRelationship name, or null.
    const char* GetAFRelationship() const;

    // The five name keys in reading order.
    static constexpr int kNameKeyCount = 5;
    static const char* const kNameKeys[kNameKeyCount];

private:
    CObjectPtr m_pObject;
};

} // namespace PDF
