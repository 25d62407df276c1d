// The outline tree in the copy: every item is rebuilt from the input's First and Next chains,
// its links (First, Last, Prev, Next, Parent, Count) set by its parent, never copied. Loops,
// items under two parents and trees nested too deep are cut where they go wrong.
#include <cstdint>
#include <string>
#include <vector>

#include "base/messagecodes.h"
#include "base/trace.h"
#include "converter/converter.h"
#include "converter/hooks/keytags.h"
#include "converter/hooks/structure.h"
#include "converter/reporting.h"
#include "pdf/document/visited.h"
#include "pdf/objects/dictionary.h"
#include "pdf/objects/utilities.h"
#include "pdf/objects/values.h"

namespace PDF {

namespace {

constexpr uint32_t kFlagStructElement = 0x20000;

// The input items locked by one item's copy: unlocked and unloaded when it is done.
class COutlineVisits {
public:
    COutlineVisits() = default;
    COutlineVisits(const COutlineVisits&) = delete;
    COutlineVisits& operator=(const COutlineVisits&) = delete;
    ~COutlineVisits() {
        for (CObjectPtr& p : m_items) {
            p->Unlock();
            p->Unload();
        }
    }
    std::vector<CObjectPtr> m_items;
};

void LockOutlineItem(std::vector<CObjectPtr>& visited, CObject* p) {
    p->Lock();
    visited.emplace_back(p);
}

// Whether the item may be entered: an indirect object not locked by an item higher up or
// earlier in its chain.
bool IsEnterableItem(CObject* p) {
    return p != nullptr && p->GetType() == eIndirect && !p->IsLocked();
}

int ItemNumber(CObject* p) {
    return p != nullptr && p->GetType() == eIndirect ? p->GetObjNumber() : 0;
}

// Whether the item a First or Next names may be one: a value of another kind than a dictionary
// (a damaged reference) is no item, and viewers end the chain before it, as the copy does
// (reported). (An object the file lacks is null, no item either, and ends the chain as before.)
bool IsItemDictionary(CConverter* pConverter, const char* szKey, CObject* pItem) {
    CObjectPtr pValue = DirectValue(pItem);
    if (pValue.IsNull() || pValue->IsDictionary())
        return true;
    BSE::CError text(MSG::kValueOfTheKeyMustBeOfType_80410603, "key", szKey);
    text.Add("type", "dictionary");
    pConverter->AddConversionEvent(2, 1, ErrorMessage(&text));
    return false;
}

bool IsDestinationValue(CObject* p) {
    return p != nullptr && (p->IsArray() || p->IsString() || p->IsName());
}

} // namespace

CObjectPtr CConverter::TraverseOutlineItem(CObject* pItem) {
    ScopedObjectAssignment<const void*> role(m_keyTag, OutlinesTag);
    return Traverse(pItem);
}

CObjectPtr CConverter::CopyDirectOutlines(CObject* pDictionary) {
    CObjectPtr pCopy = GetOutputFile()->CreateIndirectObject(0, 0, 1);
    if (pCopy.IsNull())
        return pCopy;
    pCopy->Lock();
    {
        struct SUnlock {
            CObject* p;
            ~SUnlock() { p->Unlock(); }
        } unlock{pCopy.Get()};
        CopyOutlineItem(pDictionary, pCopy.Get());
    }
    if (GetFlush())
        pCopy->Flush(true);
    return pCopy;
}

void CConverter::CopyOutlineItem(CObject* pSource, CObject* pCopy) {
    if (pCopy->GetFlags() == 3)
        pCopy->SetFlags(1);
    CObjectPtr pValue = DirectValue(pSource);
    // Links its parent set already (an item filled after it was linked) stay.
    CObjectPtr pOld = pCopy->GetValueObject();
    CObjectPtr pItem(new CDictionaryObject());
    if (!pOld.IsNull() && pOld->IsDictionary())
        for (const char* szLink : {"Parent", "Prev", "Next"})
            if (!(*pOld)[szLink].IsNull())
                pItem->AddEntry(szLink, (*pOld)[szLink]);
    pCopy->SetValueObject(pItem);
    if (pValue.IsNull() || !pValue->IsDictionary())
        return;
    ScopedObjectAssignment<const void*> role(m_keyTag, m_keyTag);
    COutlineVisits visits;
    // The item itself is on the path: a First leading back to it is a loop.
    if (pSource->GetType() == eIndirect)
        LockOutlineItem(visits.m_items, pSource);
    ++m_outlineDepth;
    struct SDepth {
        int& n;
        ~SDepth() { --n; }
    } depth{m_outlineDepth};

    for (int nPos = pValue->GetBegin(); nPos != pValue->GetEnd(); nPos = pValue->GetNext(nPos)) {
        const char* szKey = pValue->GetKey(nPos);
        if (szKey == nullptr)
            continue;
        const std::string key(szKey);
        if (key == "Prev" || key == "Next" || key == "Last" || key == "Parent" || key == "Count")
            continue;
        CObjectPtr pEntry = pValue->GetValue(nPos);
        if (key == "Type" && IsSameObject(pSource, GetEntry(GetInputFile()->GetRoot().Get(), "Outlines").Get())) {
            // The outline root is of the type of outline dictionaries, whatever a damaged Type
            // says.
            CObjectPtr pType = DirectValue(pEntry.Get());
            if (pType.IsNull() || !pType->IsName() || std::string(pType->GetName()) != "Outlines") {
                BSE::CError text(MSG::kValueOfTheKeyIsButMustBe_80410607, "key", "Type");
                text.Add("v1", !pType.IsNull() && pType->IsName() ? pType->GetName() : "");
                text.Add("v2", "Outlines");
                AddConversionEvent(2, 1, ErrorMessage(&text));
            }
            pCopy->AddEntry("Type", CObjectPtr(new CNameObject("Outlines")));
            continue;
        }
        if (key == "First") {
            CopyOutlineChildren(pValue.Get(), pEntry.Get(), pCopy, visits.m_items);
            continue;
        }
        CObjectPtr pResult;
        const char* szStored = szKey;
        CObjectPtr pDirect = DirectValue(pEntry.Get());
        if (key == "A" || (key == "Dest" && !pDirect.IsNull() && pDirect->IsDictionary())) {
            m_keyTag = ActionKeys;
            pResult = Traverse(pEntry.Get());
            if (IsDestinationValue(pResult.Get())) {
                // A go-to action in an object of its own leaves its destination there: the item
                // holds it directly.
                szStored = "Dest";
                pResult = DirectValue(pResult.Get());
            } else {
                szStored = "A";
            }
        } else if (key == "Dest") {
            m_keyTag = DestTag;
            pResult = Traverse(pEntry.Get());
        } else if (key == "SE") {
            if ((GetObjectFlags(pEntry.Get()) & kFlagStructElement) != 0 && pEntry->GetType() == eIndirect &&
                pEntry->GetFile() == static_cast<CFile*>(GetInputFile()))
                pResult = GetOutputFile()->GetCopiedObject(GetInputFile(), pEntry->GetObjNumber());
        } else {
            m_keyTag = key == "Title" ? OutlineItemTag : nullptr;
            pResult = Traverse(pEntry.Get());
        }
        // An action or destination removed in its own object leaves that object empty. A key
        // that is no UTF-8 text (a damaged name) is written as the text it reads as.
        std::string repaired;
        if (!DirectValue(pResult.Get()).IsNull())
            pCopy->AddEntry(m_compliance.GetPart() >= 2 && RepairNameText(szStored, repaired) ? repaired.c_str()
                                                                                           : szStored,
                            pResult);
    }
}

// An item needs a title text: a damaged item without one, or with a value of another kind, is
// kept (its destination and children stay reachable) under an empty title.
void CConverter::RepairOutlineTitle(CObject* pItem) {
    CObjectPtr pTitle = DirectValue((*pItem)["Title"].Get());
    if (!pTitle.IsNull() && pTitle->IsString())
        return;
    if (pTitle.IsNull()) {
        const BSE::CError text(MSG::kKeyIsRequiredButMissing_80410604, "key", "Title");
        AddConversionEvent(2, 1, ErrorMessage(&text));
    } else {
        BSE::CError text(MSG::kValueOfTheKeyMustNot, "key", "Title");
        text.Add("type", ValueKindName(pTitle.Get()));
        AddConversionEvent(2, 1, ErrorMessage(&text));
    }
    pItem->AddEntry("Title", CObjectPtr(new CStringObject()));
}

void CConverter::CopyOutlineChildren(CObject* pSource, CObject* pFirst, CObject* pCopy, std::vector<CObjectPtr>& visited) {
    if (m_outlineDepth > kMaxOutlineCopyDepth) {
        BSE_TRACE("E", "CNV", "Outline tree nested deeper than %d levels cut at obj %d", kMaxOutlineCopyDepth,
                  ItemNumber(pSource));
        return;
    }
    // No child is written out before its links are set.
    const bool bFlush = m_bFlush;
    ScopedObjectAssignment<bool> flush(m_bFlush, false);
    if (!IsEnterableItem(pFirst)) {
        BSE_TRACE("E", "CNV", "Loop detected in tree for obj %d", ItemNumber(pFirst));
        return;
    }
    if (!IsItemDictionary(this, "First", pFirst))
        return;
    LockOutlineItem(visited, pFirst);
    CObjectPtr pChild = TraverseOutlineItem(pFirst);
    if (pChild.IsNull() || pChild->GetType() != eIndirect || pChild.Get() == pCopy || pChild->IsLocked() ||
        !(*pChild)["Parent"].IsNull()) {
        BSE_TRACE("E", "CNV", "Invalid hierarchy detected in outline tree for obj %d", ItemNumber(pFirst));
        return;
    }
    pCopy->AddEntry("First", pChild);
    int64_t nTotal = 0;
    CObjectPtr pInput(pFirst);
    for (;;) {
        CObjectPtr pCount = (*pChild)["Count"];
        const int64_t nCount = !pCount.IsNull() && pCount->IsInteger() ? pCount->GetIntegerValue() : 0;
        nTotal += nCount > 0 ? nCount + 1 : 1;
        pChild->AddEntry("Parent", CObjectPtr(pCopy));
        RepairOutlineTitle(pChild.Get());
        pInput = (*pInput)["Next"];
        if (pInput.IsNull())
            break;
        if (!IsEnterableItem(pInput.Get())) {
            BSE_TRACE("E", "CNV", "Loop detected in outline tree for obj %d", ItemNumber(pInput.Get()));
            break;
        }
        if (!IsItemDictionary(this, "Next", pInput.Get()))
            break;
        LockOutlineItem(visited, pInput.Get());
        CObjectPtr pNext = TraverseOutlineItem(pInput.Get());
        if (pNext.IsNull() || pNext->GetType() != eIndirect || pNext.Get() == pCopy || pNext->IsLocked() ||
            !(*pNext)["Parent"].IsNull()) {
            BSE_TRACE("E", "CNV", "Invalid hierarchy detected in outline tree for obj %d", ItemNumber(pInput.Get()));
            break;
        }
        pChild->AddEntry("Next", pNext);
        pNext->AddEntry("Prev", pChild);
        pChild->Flush(true);
        pChild = pNext;
    }
    pCopy->AddEntry("Last", pChild);
    if (nTotal > INT32_MAX)
        nTotal = INT32_MAX;
    CObjectPtr pOwnCount = DirectValue((*pSource)["Count"].Get());
    const bool bClosed = !pOwnCount.IsNull() && pOwnCount->IsInteger() && pOwnCount->GetIntegerValue() < 0;
    pCopy->AddEntry("Count", CObjectPtr(new CIntegerObject(bClosed ? -nTotal : nTotal)));
    if (bFlush)
        pChild->Flush(true);
}

} // namespace PDF
