/*
 * Wraps a PDF file specification, which may be a dictionary or a bare string, and reads, builds
 * and rebases the names in it. Reading goes through one lookup that tries a requested key and then
 * the known name keys in a fixed order. SetFileName replaces the held object with a new
 * dictionary, whereas resolving against a base edits a held dictionary in place. An FS entry of
 * URL changes how a name is judged relative, so the resolving methods depend on when it is set.
 */
#include "pdf/document/filespec.h"

#include <cstring>
#include <string>

#include "base/text.h"
#include "base/trace.h"
#include "pdf/objects/dictionary.h"
#include "pdf/objects/textstring.h"
#include "pdf/objects/values.h"
#include "streams/path.h"

namespace PDF {

namespace {

constexpr const char* kComponent = "CFileSpec";

// The name string of a file specification under the key or the first name key; the object itself
// for a non-dictionary.
CObjectPtr NameObject(CObject* pSpec, const char* szKey) {
    if (pSpec == nullptr)
        return CObjectPtr();
    if (!pSpec->IsDictionary())
        return CObjectPtr(pSpec);
    // The requested key is a preference, not a condition: asking for "UF" in a dictionary that has
    // only F returns the F string. Callers that need exactly one key must test for it themselves.
    if (szKey != nullptr) {
        CObjectPtr p = (*pSpec)[szKey];
        if (!p.IsNull())
            return p;
    }
    for (const char* szName : CFileSpec::kNameKeys) {
        CObjectPtr p = (*pSpec)[szName];
        if (!p.IsNull())
            return p;
    }
    return CObjectPtr();
}

typedef std::basic_string<unsigned short> UnitString;

UnitString ToU16(const CUtf16String& s) {
    return UnitString(s.GetData(), s.GetLength());
}

CUtf16String FromU16(const UnitString& s) {
    return CUtf16String(s.data(), s.size());
}

CObjectPtr TextStringObject(const unsigned short* szText) {
    CTextString text(szText);
    return CObjectPtr(new CStringObject(text));
}

// Used for the F entry, which holds the name in PDFDocEncoding, while UF gets the text string form
// from the function above.
CObjectPtr ByteStringObject(const unsigned short* szText) {
    CTextString text(szText);
    CString bytes;
    text.ToPDFDocEncoding(bytes);
    return CObjectPtr(new CStringObject(bytes));
}

} // namespace

// The order is the preference order of the lookups: UF, the Unicode name, wins over F, and the
// platform keys come last.
const char* const CFileSpec::kNameKeys[CFileSpec::kNameKeyCount] = {"UF", "F", "DOS", "Mac", "Unix"};

// A platform that SetFileName refuses leaves the new object without a specification.
CFileSpec::CFileSpec(const unsigned short* szName, const char* szPlatform) {
    SetFileName(szName, szPlatform);
}

bool CFileSpec::GetFileName(CObject* pSpec, CUtf16String& name, const char* szKey) {
    if (pSpec == nullptr)
        return false;
    // A null specification fails silently, while a name that is missing or not a string is traced.
    // In both cases the caller's text is untouched.
    CObjectPtr pName = NameObject(pSpec, szKey);
    if (pName.IsNull() || !pName->IsString()) {
        BSE_TRACE("E", kComponent, "CFileSpec::GetFileName() could not retrieve a valid string from object");
        return false;
    }
    CTextString text(pName->GetStringValue());
    name.Assign(text.GetUnicode());
    return true;
}

bool CFileSpec::GetFileName(CUtf16String& name, const char* szKey) const {
    // Read into a local first, so that name changes only when the FS check below passes too. An FS
    // entry that is not a name is treated as absent; any other name than URL makes the call fail.
    CUtf16String local;
    if (!GetFileName(m_pObject.Get(), local, szKey))
        return false;
    CObjectPtr pFS = m_pObject->IsDictionary() ? m_pObject["FS"] : CObjectPtr();
    if (pFS.IsNull() || !pFS->IsName() || IsName(pFS, "URL")) {
        // A URL keeps its text unchanged (no detour through the locale, which would lose
        // characters it cannot represent).
        name = local;
        return true;
    }
    BSE_TRACE("E", kComponent,
              "CFileSpec::GetFileName() found \"FS\" entry that is !=\"URL\". This results in unknown behaviour.");
    return false;
}

bool CFileSpec::IsURL() const {
    return !m_pObject.IsNull() && m_pObject->IsDictionary() && IsName(m_pObject["FS"], "URL");
}

bool CFileSpec::IsRelative(const char* szKey) const {
    CObjectPtr pName = NameObject(m_pObject.Get(), szKey);
    const CString* pBytes = !pName.IsNull() && pName->IsString() ? &pName->GetStringValue() : nullptr;
    const int n = pBytes != nullptr ? pBytes->GetLength() : 0;
    if (IsURL())
        return n == 0 || std::memchr(pBytes->GetData(), ':', static_cast<size_t>(n)) == nullptr;
    return n == 0 || pBytes->GetData()[0] != '/';
}

bool CFileSpec::ResolveAgainstBase(const CFileSpec& base, const char* szKey) {
    // Having nothing to resolve is a success: true does not mean that the name was changed.
    if (m_pObject.IsNull() || !IsRelative(szKey))
        return true;
    CUtf16String baseName, name;
    if (!GetFileName(base.m_pObject.Get(), baseName, szKey) || !GetFileName(m_pObject.Get(), name, szKey)) {
        BSE_TRACE("E", kComponent, "CFileSpec::ResolveAgainstBase() could not retrieve filename");
        return false;
    }
    UnitString path = ToU16(name);
    // path is both input and output: it goes in as the relative name and comes back combined with
    // the base.
    BSE::CombinePath(path, ToU16(baseName));
    const CUtf16String result = FromU16(path);
    if (!m_pObject->IsDictionary()) {
        // A bare string is replaced by a new object, so other holders of the old string see no
        // change; a dictionary is edited in place and they do.
        m_pObject = ByteStringObject(result.GetData());
        return true;
    }
    const char* szWrite = szKey != nullptr ? szKey : "F";
    m_pObject->AddEntry(szWrite, std::strcmp(szWrite, "UF") == 0 ? TextStringObject(result.GetData())
                                                                   : ByteStringObject(result.GetData()));
    return true;
}

bool CFileSpec::ResolveAllAgainstBase(const CFileSpec& base) {
    if (m_pObject.IsNull())
        return true;
    if (m_pObject->IsDictionary()) {
        for (const char* szKey : kNameKeys)
            if (!m_pObject[szKey].IsNull())
                ResolveAgainstBase(base, szKey);
        // Set after the loop, because IsRelative reads FS: with it already in place, "/a.pdf"
        // would be judged by the colon test and count as relative instead of absolute.
        if (base.IsURL())
            m_pObject->AddEntry("FS", CObjectPtr(new CNameObject("URL")));
    }
    return true;
}

bool CFileSpec::SetFileName(const unsigned short* szName, const char* szPlatform) {
    static const unsigned short kHttp[] = {'h', 't', 't', 'p', ':', '/', '/', 0};
    static const unsigned short kHttps[] = {'h', 't', 't', 'p', 's', ':', '/', '/', 0};
    const bool bUrl = szPlatform != nullptr
                          ? std::strcmp(szPlatform, "URL") == 0
                          : szName != nullptr && (BSE::StrNCmpU16(szName, kHttp, 7) == 0 ||
                                                  BSE::StrNCmpU16(szName, kHttps, 8) == 0);
    if (!bUrl && szPlatform != nullptr && std::strcmp(szPlatform, "UNIX") != 0) {
        BSE_TRACE("E", kComponent, "CFileSpec::SetFileName() was used with szPlatform != Unix in Unix Environment");
        return false;
    }
    CObjectPtr pSpec(new CDictionaryObject());
    pSpec->AddEntry("Type", CObjectPtr(new CNameObject("Filespec")));
    if (bUrl) {
        pSpec->AddEntry("FS", CObjectPtr(new CNameObject("URL")));
        pSpec->AddEntry("UF", TextStringObject(szName));
        pSpec->AddEntry("F", ByteStringObject(szName));
    } else if (szPlatform != nullptr) {
        // The platform key PDF defines (and GetFileName reads) is spelt Unix.
        pSpec->AddEntry("Unix", TextStringObject(szName));
    } else {
        pSpec->AddEntry("UF", TextStringObject(szName));
        pSpec->AddEntry("F", ByteStringObject(szName));
    }
    // Assigned only once the dictionary is complete; a refused platform returns earlier and keeps
    // the previous specification.
    m_pObject = pSpec;
    return true;
}

CObjectPtr CFileSpec::GetEmbeddedFileStream(const char* szKey) const {
    if (m_pObject.IsNull() || !m_pObject->IsDictionary())
        return CObjectPtr();
    CObjectPtr pEF = m_pObject["EF"];
    if (pEF.IsNull() || !pEF->IsDictionary())
        return CObjectPtr();
    // Unlike the name lookup, an explicit key has no fallback here: if EF lacks it, the result is
    // null even when another key has a stream.
    if (szKey != nullptr)
        return pEF[szKey];
    for (const char* szName : kNameKeys) {
        CObjectPtr p = pEF[szName];
        if (!p.IsNull())
            return p;
    }
    return CObjectPtr();
}

bool CFileSpec::GetDescription(CUtf16String& description) const {
    // Cleared first, so a specification without a Desc string yields an empty text and not the
    // caller's old one. The result is true either way.
    description.Assign(static_cast<const unsigned short*>(nullptr));
    CObjectPtr pDesc = !m_pObject.IsNull() && m_pObject->IsDictionary() ? m_pObject["Desc"] : CObjectPtr();
    if (!pDesc.IsNull() && pDesc->IsString()) {
        CTextString text(pDesc->GetStringValue());
        description.Assign(text.GetUnicode());
    }
    return true;
}

// The returned text belongs to the name object in the specification, so a caller that outlives it
// must take a copy.
const char* CFileSpec::GetAFRelationship() const {
    if (m_pObject.IsNull() || !m_pObject->IsDictionary())
        return nullptr;
    CObjectPtr p = m_pObject["AFRelationship"];
    return !p.IsNull() && p->IsName() ? p->GetName() : nullptr;
}

} // namespace PDF
