// The order of a document's embedded-file list under its portable collection, and the small
// collection queries.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <unordered_set>
#include <vector>

#include "base/date.h"
#include "base/text.h"
#include "pdf/document/document.h"
#include "pdf/document/filespec.h"
#include "pdf/objects/array.h"
#include "pdf/objects/textstring.h"
#include "pdf/objects/utilities.h"

namespace PDF {

namespace {

// The kind decides how SortEmbeddedFiles reads an entry's value and which field of SRecord Less
// compares first.
enum class EKind { kText, kDate, kNumber };

// One list entry with its sort value read ahead of the sort. Only the field of the chosen kind is
// filled; an entry without a usable value keeps the default there and is still listed.
struct SRecord {
    bool bHasText = false;
    std::u16string text;
    time_t date = 0;
    double number = 0;
    std::u16string fileName;
    CObjectPtr pSpec;
};

// Sort's S and A may each be a single value or an array with one item per sort key. Only the first
// item counts here, so further keys do not affect the order.
CObjectPtr FirstOf(const CObjectPtr& p) {
    return !p.IsNull() && p->IsArray() ? p[0] : p;
}

std::u16string U16(const unsigned short* sz) {
    return sz != nullptr ? std::u16string(reinterpret_cast<const char16_t*>(sz)) : std::u16string();
}

// Finds the value to sort by, null when a dictionary on the way is missing or of another type.
// Dates and size sit in the Params of the embedded stream (UF before F), the description on the
// specification itself, and any other key in its CI dictionary.
CObjectPtr SortValue(const CObjectPtr& pSpec, const std::string& key) {
    if (pSpec.IsNull() || !pSpec->IsDictionary())
        return CObjectPtr();
    if (key == "F") {
        CObjectPtr p = pSpec["UF"];
        return p.IsNull() ? pSpec["F"] : p;
    }
    if (key == "Desc")
        return pSpec["Desc"];
    if (key == "ModDate" || key == "CreationDate" || key == "Size") {
        CObjectPtr pEF = pSpec["EF"];
        CObjectPtr pStream = pEF.IsNull() || !pEF->IsDictionary() ? CObjectPtr() : pEF["UF"];
        if (pStream.IsNull() && !pEF.IsNull() && pEF->IsDictionary())
            pStream = pEF["F"];
        CObjectPtr pParams = pStream.IsNull() || !pStream->IsDictionary() ? CObjectPtr() : pStream["Params"];
        return pParams.IsNull() || !pParams->IsDictionary() ? CObjectPtr() : pParams[key.c_str()];
    }
    CObjectPtr pCI = pSpec["CI"];
    return pCI.IsNull() || !pCI->IsDictionary() ? CObjectPtr() : pCI[key.c_str()];
}

// A strict weak order: the values of the kind, then the file names.
bool Less(const SRecord& a, const SRecord& b, EKind kind) {
    switch (kind) {
    case EKind::kNumber:
        if (a.number != b.number)
            return a.number < b.number;
        break;
    case EKind::kDate:
        if (a.date != b.date)
            return a.date < b.date;
        break;
    case EKind::kText:
        if (a.bHasText != b.bHasText)
            return !a.bHasText;
        // Compares UTF-16 code units, not by language: "Z" (0x5A) comes before "a" (0x61).
        if (a.text != b.text)
            return a.text < b.text;
        break;
    }
    return a.fileName < b.fileName;
}

} // namespace

// Replaces m_embeddedFiles with a new sorted array; a list of at most one entry stays as it is.
// Without a usable Sort the order is by file name, ascending.
void CDocument::SortEmbeddedFiles() {
    if (m_embeddedFiles.IsNull() || m_embeddedFiles->GetSize() <= 1)
        return;
    CObjectPtr pCollection = m_catalog.IsNull() ? CObjectPtr() : m_catalog["Collection"];
    if (!pCollection.IsNull() && !pCollection->IsDictionary())
        pCollection = nullptr;
    CObjectPtr pSort = pCollection.IsNull() ? CObjectPtr() : pCollection["Sort"];
    if (!pSort.IsNull() && !pSort->IsDictionary())
        pSort = nullptr;
    CObjectPtr pKey = pSort.IsNull() ? CObjectPtr() : FirstOf(pSort["S"]);
    std::string key = !pKey.IsNull() && pKey->IsName() ? pKey->GetName() : "";
    CObjectPtr pAscending = pSort.IsNull() ? CObjectPtr() : FirstOf(pSort["A"]);
    const bool bAscending = pAscending.IsNull() || !pAscending->IsBoolean() || pAscending->GetBooleanValue();
    EKind kind = EKind::kText;
    if (key.empty()) {
        key = "F";
    } else {
        // A key that is not empty was read from pSort, which came from pCollection, so pCollection
        // is not null in this branch.
        CObjectPtr pSchema = pCollection["Schema"];
        CObjectPtr pField = pSchema.IsNull() || !pSchema->IsDictionary() ? CObjectPtr() : pSchema[key.c_str()];
        CObjectPtr pSubtype = pField.IsNull() || !pField->IsDictionary() ? CObjectPtr() : pField["Subtype"];
        const std::string subtype = !pSubtype.IsNull() && pSubtype->IsName() ? pSubtype->GetName() : "";
        if (subtype == "S") {
            kind = EKind::kText;
        } else if (subtype == "D") {
            kind = EKind::kDate;
        } else if (subtype == "N") {
            kind = EKind::kNumber;
        } else if (subtype == "F" || subtype == "Desc") {
            // For these subtypes the schema's field name gives way to the subtype, which SortValue
            // looks up in the file's own data: a field "Col1" of subtype Size sorts by Params'
            // Size. With S, D or N the field name stays and leads to CI.
            key = subtype;
        } else if (subtype == "ModDate" || subtype == "CreationDate") {
            key = subtype;
            kind = EKind::kDate;
        } else if (subtype == "Size") {
            key = subtype;
            kind = EKind::kNumber;
        } else {
            key = "F";
        }
    }
    const int n = m_embeddedFiles->GetSize();
    std::vector<SRecord> records(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        SRecord& r = records[static_cast<size_t>(i)];
        r.pSpec = m_embeddedFiles[i];
        CObjectPtr pValue = SortValue(r.pSpec, key);
        if (kind == EKind::kDate) {
            BSE::CDate date;
            ParseDate(date, !pValue.IsNull() && pValue->IsString() ? pValue->GetStringValue() : CString());
            // Entries whose date is not set all get 0, so their file names order them.
            r.date = date.IsSet() ? date.GetTime() : 0;
        } else if (kind == EKind::kNumber) {
            const bool bNumber = !pValue.IsNull() && (pValue->IsInteger() || pValue->IsReal());
            r.number = bNumber ? pValue->GetRealValue() : 0;
            // NaN would tie with both 1 and 2 although 1 sorts before 2, which breaks the strict
            // weak order std::stable_sort requires.
            if (std::isnan(r.number))
                r.number = 0; // a value that is no number sorts as an absent one
        } else if (!pValue.IsNull() && pValue->IsString()) {
            CTextString text(pValue->GetStringValue());
            r.bHasText = true;
            r.text = U16(text.GetUnicode());
        }
        CUtf16String name;
        if (!r.pSpec.IsNull() && CFileSpec(r.pSpec).GetFileName(name))
            r.fileName = U16(name.GetData());
    }
    std::stable_sort(records.begin(), records.end(),
                     [kind](const SRecord& a, const SRecord& b) { return Less(a, b, kind); });
    // Turns the whole order round, the file-name ties included; entries without a value, first
    // among texts when ascending, now come last.
    if (!bAscending)
        std::reverse(records.begin(), records.end());
    // One entry per specification object: a file that the tree and an annotation both name
    // is listed once, wherever the sort puts its two records.
    CObjectPtr pSorted(new CArrayObject());
    std::unordered_set<uintptr_t> listed;
    for (const SRecord& r : records) {
        if (r.pSpec.IsNull())
            continue;
        const int nObj = r.pSpec->IsIndirect() ? r.pSpec->GetObjNumber() : 0;
        // The low bit keeps the two sorts of key apart: object 6 gives 12, while a direct object
        // at 0x1000 gives 0x1001. The records hold their handles throughout the loop, so no
        // address is reused.
        const uintptr_t key = nObj > 0 ? static_cast<uintptr_t>(nObj) << 1
                                       : reinterpret_cast<uintptr_t>(r.pSpec.Get()) | 1u;
        // The first record in the final order wins and later ones are dropped.
        if (listed.insert(key).second)
            pSorted->Add(r.pSpec);
    }
    m_embeddedFiles = pSorted;
}

bool CDocument::HasCollection() {
    // (A value of another kind, such as a damaged file's number, makes no portfolio.)
    CObjectPtr pCollection = m_catalog.IsNull() ? CObjectPtr() : m_catalog["Collection"];
    return !pCollection.IsNull() && pCollection->IsDictionary();
}

// D is resolved to an entry by FindEmbeddedFileByObject, and that entry is compared with pSpec.
// Without a collection dictionary, a D or a match, no file is the initial one.
bool CDocument::IsInitialDocument(CObject* pSpec) {
    CObjectPtr pCollection = m_catalog.IsNull() ? CObjectPtr() : m_catalog["Collection"];
    CObjectPtr pD = pCollection.IsNull() || !pCollection->IsDictionary() ? CObjectPtr() : pCollection["D"];
    if (pD.IsNull() || pSpec == nullptr)
        return false;
    CObjectPtr pFound = FindEmbeddedFileByObject(pD.Get());
    if (pFound.IsNull())
        return false;
    if (pFound.Get() == pSpec)
        return true;
    // Two different object pointers can stand for the same indirect object, so the numbers decide;
    // a direct object matches only by its address.
    return pFound->IsIndirect() && pSpec->IsIndirect() && pFound->GetObjNumber() == pSpec->GetObjNumber();
}

} // namespace PDF
