/*
 * Looks up and adds entries of a PDF resource dictionary, reached through the CObjectPtr base.
 * Lookups pass through GetResource, which falls back along the chain of parents; additions change
 * only this object's own dictionary. Fonts, colour spaces and the names of shared ExtGStates are
 * cached per dictionary, so SetObject has to drop them when the dictionary changes. Names returned
 * by the adding methods live in m_names, which is not emptied with the caches.
 */
#include "pdf/document/resources.h"

#include <cstdio>
#include <cstring>

#include "base/trace.h"
#include "colour/pdfcolorspace.h"
#include "pdf/document/document.h"
#include "pdf/objects/dictionary.h"
#include "pdf/objects/values.h"

namespace PDF {

namespace {
constexpr const char* kComponent = "PDF Resources";

// The terminator is part of the key, so "F1" has length 3 and the empty name still has a key of
// length 1. Lookup and SetAt must use the same length to meet.
size_t KeyLength(const char* szName) {
    return std::strlen(szName) + 1;
}
} // namespace

CResources::~CResources() = default;

// A std::set does not move its strings when others are inserted, so the returned pointer stays
// valid, and asking for the same name again gives the same pointer. Null is kept as the empty
// name.
const char* CResources::Keep(const char* szName) {
    return m_names.insert(szName != nullptr ? szName : "").first->c_str();
}

// The cached ExtGState names stand for entries of the current dictionary and would point nowhere
// in another one. The parent and the names handed out stay.
void CResources::ClearCaches() {
    m_colorSpaces.RemoveAll();
    m_fonts.RemoveAll();
    m_extGStates.RemoveAll();
}

void CResources::SetObject(const CObjectPtr& pResources) {
    ClearCaches();
    // The base assignment is called by name because this class deletes its own.
    CObjectPtr::operator=(pResources);
}

// The fallback works per name, not per category: if the form has a Font dictionary with F1 only,
// F2 is still searched for in the parent. Levels without a usable dictionary are skipped.
CObjectPtr CResources::GetResource(const char* szCategory, const char* szName) const {
    if (szCategory == nullptr)
        return CObjectPtr();
    // The chain of parents is walked iteratively; it is as deep as the forms are nested.
    for (const CResources* p = this; p != nullptr; p = p->m_pParent) {
        if (p->IsNull() || !p->Get()->IsDictionary())
            continue;
        CObjectPtr pCategory = (*p->Get())[szCategory];
        if (pCategory.IsNull() || !pCategory->IsDictionary())
            continue;
        CObjectPtr pResource = pCategory[szName != nullptr ? szName : ""];
        if (!pResource.IsNull())
            return pResource;
    }
    return CObjectPtr();
}

CFont* CResources::GetFont(CDocument* pDocument, const char* szName) {
    if (szName == nullptr)
        return nullptr;
    // A cached name is answered without walking the parents, so the parent has to be set before
    // the first lookup.
    if (void* p = m_fonts.Lookup(szName, KeyLength(szName)))
        return static_cast<CFont*>(p);
    CObjectPtr pFont = GetResource("Font", szName);
    if (pFont.IsNull()) {
        BSE_TRACE("E", kComponent, "Font resource not found %s", szName);
        return nullptr;
    }
    CFont* pResult = pDocument != nullptr ? pDocument->GetFont(pFont) : nullptr;
    // Only successes are cached, so a font that is added after a failed lookup is found the next
    // time.
    if (pResult != nullptr)
        m_fonts.SetAt(szName, KeyLength(szName), pResult);
    return pResult;
}

CColorSpace* CResources::GetColorSpace(CDocument* pDocument, const char* szName) {
    if (szName == nullptr)
        return nullptr;
    if (void* p = m_colorSpaces.Lookup(szName, KeyLength(szName)))
        return static_cast<CColorSpace*>(p);
    if (pDocument == nullptr)
        return nullptr;
    // The three device names go straight to the document, so a ColorSpace entry with such a name
    // is not consulted. Other names reach the document only when no entry exists or no colour
    // space could be made from it.
    const bool bDevice = std::strcmp(szName, "DeviceGray") == 0 || std::strcmp(szName, "DeviceRGB") == 0 ||
                         std::strcmp(szName, "DeviceCMYK") == 0;
    if (!bDevice) {
        CObjectPtr pObject = GetResource("ColorSpace", szName);
        if (!pObject.IsNull()) {
            if (CColorSpace* p = CreateColorSpace(pDocument, pObject.Get())) {
                m_colorSpaces.SetAt(szName, KeyLength(szName), p);
                return p;
            }
        }
    }
    return pDocument->GetColorSpaceByName(szName);
}

CObjectPtr CResources::GetXObject(CDocument* pDocument, const char* szName) const {
    (void)pDocument;
    CObjectPtr p = GetResource("XObject", szName);
    if (p.IsNull())
        BSE_TRACE("E", kComponent, "XObject resource not found %s", szName != nullptr ? szName : "");
    return p;
}

// Reuses the name of an entry that is this very object, else creates the category if needed and
// adds the object under a free name. The format must hold one %d: the search for a free name
// relies on the text changing with n.
const char* CResources::AddResource(CDocument* pDocument, const char* szCategory, const char* szFormat,
                                    CObject* pObject) {
    if (IsNull() || !Get()->IsDictionary())
        return nullptr;
    CObject* pResources = Get();
    CObjectPtr pCategory = (*pResources)[szCategory];
    if (pCategory.IsNull() || !pCategory->IsDictionary()) {
        pCategory = new CDictionaryObject();
        pResources->AddEntry(szCategory, pCategory);
    } else {
        for (int i = pCategory->GetBegin(); i != pCategory->GetEnd(); i = pCategory->GetNext(i)) {
            CObjectPtr pValue = pCategory->GetValue(i);
            // Objects are compared by address, so two dictionaries with equal content get two
            // names.
            if (!pValue.IsNull() && pValue.Get() == pObject)
                return Keep(pCategory->GetKey(i));
        }
        // A category without an object number is stored inside the resource dictionary, so the
        // change is marked there.
        if (pCategory->GetObjNumber() <= 0)
            pResources->SetDirty(true);
    }
    // Without a document the numbering starts at the size of the category: with F0 and F2 present,
    // n is 2, "F2" is taken, and the new name becomes "F3".
    int n = pDocument != nullptr ? static_cast<int>(pDocument->TakeResourceNumber()) : pCategory->GetSize();
    char szName[64];
    std::snprintf(szName, sizeof szName, szFormat, n);
    while (!pCategory[szName].IsNull()) {
        ++n;
        if (pDocument != nullptr)
            pDocument->TakeResourceNumber();
        std::snprintf(szName, sizeof szName, szFormat, n);
    }
    pCategory->AddEntry(szName, CObjectPtr(pObject));
    return Keep(szName);
}

void CResources::SetResource(const char* szCategory, const char* szName, CObject* pObject) {
    if (IsNull() || !Get()->IsDictionary() || szCategory == nullptr || szName == nullptr)
        return;
    CObjectPtr pCategory = (*Get())[szCategory];
    if (pCategory.IsNull() || !pCategory->IsDictionary()) {
        pCategory = new CDictionaryObject();
        Get()->AddEntry(szCategory, pCategory);
    }
    if (pCategory[szName].IsNull())
        pCategory->AddEntry(szName, CObjectPtr(pObject));
}

const char* CResources::GetOverprintExtGState(CDocument* pDocument, bool bop, bool bOP, int nOPM) {
    char szKey[256];
    std::snprintf(szKey, sizeof szKey, "op=%d;OP=%d;OPM=%d", bop ? 1 : 0, bOP ? 1 : 0, nOPM);
    // The settings form the key, for example "op=0;OP=1;OPM=1", so equal settings share one
    // dictionary. The name passes through Keep so that it outlives the cache entry.
    if (const char* szName = m_extGStates.Lookup(szKey))
        return Keep(szName);
    CObjectPtr pState(new CDictionaryObject());
    // In PDF, OP also sets op when op is absent, so op is written only when the two differ.
    if (bop != bOP)
        pState->AddEntry("op", CObjectPtr(new CBooleanObject(bop)));
    pState->AddEntry("OP", CObjectPtr(new CBooleanObject(bOP)));
    if (nOPM != -1)
        pState->AddEntry("OPM", CObjectPtr(new CIntegerObject(nOPM)));
    const char* szName = AddExtGState(pDocument, pState);
    if (szName == nullptr)
        return nullptr;
    m_extGStates.SetAt(szKey, szName);
    return szName;
}

const char* CResources::GetTransparencyExtGState(CDocument* pDocument, const char* szBM, bool bAIS,
                                                 CObject* pSMask, double dca, double dCA) {
    const bool bHasMask = !BSE::IsNull(pSMask);
    const int nMask = bHasMask ? pSMask->GetObjNumber() : 0;
    // A direct soft mask has no object number to tell it from another one, and its key would equal
    // that of no mask at all. Such states are neither looked up nor remembered, and each call adds
    // a new one.
    const bool bUseKey = !bHasMask || nMask > 0;
    char szKey[256];
    std::snprintf(szKey, sizeof szKey, "ca=%f;CA=%f;BM=%s;AIS=%d;SMask=%d", dca, dCA,
                  szBM != nullptr ? szBM : "", bAIS ? 1 : 0, nMask);
    if (bUseKey) {
        if (const char* szName = m_extGStates.Lookup(szKey))
            return Keep(szName);
    }
    CObjectPtr pState(new CDictionaryObject());
    // An omitted ca, CA or BM leaves the value in force unchanged when the state is applied.
    if (dca != -1)
        pState->AddEntry("ca", CObjectPtr(new CRealObject(dca)));
    if (dCA != -1)
        pState->AddEntry("CA", CObjectPtr(new CRealObject(dCA)));
    if (szBM != nullptr)
        pState->AddEntry("BM", CObjectPtr(new CNameObject(szBM)));
    pState->AddEntry("AIS", CObjectPtr(new CBooleanObject(bAIS)));
    // Without a mask the name None is written, because leaving the entry out would keep a soft
    // mask set earlier.
    pState->AddEntry("SMask", bHasMask ? CObjectPtr(pSMask) : CObjectPtr(new CNameObject("None")));
    const char* szName = AddExtGState(pDocument, pState);
    if (szName == nullptr || !bUseKey)
        return szName;
    m_extGStates.SetAt(szKey, szName);
    return szName;
}

} // namespace PDF
