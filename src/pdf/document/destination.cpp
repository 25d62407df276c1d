#include "pdf/document/destination.h"

#include <cstring>

#include "pdf/document/document.h"
#include "pdf/document/nametree.h"
#include "pdf/objects/values.h"

namespace PDF {

CDestination::CDestination(CDocument* pDocument, const CObjectPtr& pDestination) {
    if (pDocument == nullptr || pDestination.IsNull())
        return;
    CObjectPtr pCatalog = pDocument->GetCatalog();
    CObjectPtr d = pDestination;
    if (d->IsString()) {
        CObjectPtr pNames = pCatalog.IsNull() ? CObjectPtr() : pCatalog["Names"];
        CObjectPtr pTree = pNames.IsNull() || !pNames->IsDictionary() ? CObjectPtr() : pNames["Dests"];
        if (pTree.IsNull())
            return;
        d = FindNameTreeEntry(pTree, d->GetStringValue());
        if (d.IsNull())
            return;
    }
    if (d->IsName()) {
        CObjectPtr pDests = pCatalog.IsNull() ? CObjectPtr() : pCatalog["Dests"];
        if (pDests.IsNull() || !pDests->IsDictionary())
            return;
        d = pDests[d->GetName()];
        if (d.IsNull())
            return;
    }
    if (d->IsDictionary())
        d = d["D"];
    if (!d.IsNull() && d->IsArray())
        CObjectPtr::operator=(d);
}

CObjectPtr CDestination::GetPageObject() const {
    return IsNull() ? CObjectPtr() : (*this)[0];
}

int CDestination::GetPageNumber(CDocument* pDocument) const {
    CObjectPtr pPage = GetPageObject();
    // A destination without a page names no page (not the first one).
    if (pPage.IsNull())
        return 0;
    if (pPage->GetObjNumber() > 0) {
        CBTree* pTree = pDocument != nullptr ? pDocument->GetPageTree() : nullptr;
        return pTree != nullptr ? pTree->GetIndexOf(pPage) : 0;
    }
    if (pPage->IsInteger()) {
        const int64_t n = pPage->GetIntegerValue();
        return n >= 0 && n < 0x7FFFFFFF ? static_cast<int>(n) + 1 : 0;
    }
    return 0;
}

const char* CDestination::GetType() const {
    if (IsNull())
        return nullptr;
    CObjectPtr p = (*this)[1];
    return !p.IsNull() && p->IsName() ? p->GetName() : nullptr;
}

CObjectPtr CDestination::ElementFor(const char* const* pTypes, const int* pIndexes, int n) const {
    const char* szType = GetType();
    if (szType == nullptr)
        return CObjectPtr();
    for (int i = 0; i < n; ++i)
        if (std::strcmp(szType, pTypes[i]) == 0)
            return pIndexes[i] < Get()->GetSize() ? (*this)[pIndexes[i]] : CObjectPtr();
    return CObjectPtr();
}

CObjectPtr CDestination::GetLeft() const {
    static const char* const kTypes[] = {"XYZ", "FitV", "FitR", "FitBV"};
    static const int kIndexes[] = {2, 2, 2, 2};
    return ElementFor(kTypes, kIndexes, 4);
}

CObjectPtr CDestination::GetTop() const {
    static const char* const kTypes[] = {"XYZ", "FitH", "FitR", "FitBH"};
    static const int kIndexes[] = {3, 2, 5, 2};
    return ElementFor(kTypes, kIndexes, 4);
}

CObjectPtr CDestination::GetRight() const {
    static const char* const kTypes[] = {"FitR"};
    static const int kIndexes[] = {4};
    return ElementFor(kTypes, kIndexes, 1);
}

CObjectPtr CDestination::GetBottom() const {
    static const char* const kTypes[] = {"FitR"};
    static const int kIndexes[] = {3};
    return ElementFor(kTypes, kIndexes, 1);
}

CObjectPtr CDestination::GetZoom() const {
    static const char* const kTypes[] = {"XYZ"};
    static const int kIndexes[] = {4};
    return ElementFor(kTypes, kIndexes, 1);
}

} // namespace PDF
