// The outline tree in the copy: every item is rebuilt from the input's First and Next chains,
// its links (First, Last, Prev, Next, Parent, Count) set by its parent, never copied. Loops,
// items under two parents and trees nested too deep are cut where they go wrong, as viewers
// end a chain at an item they met before; a Last or Count that the input has wrong, a link
// cut and a destination that names no page are reported.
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
#include "validator/contextdesc.h"
#include "validator/doctraverser.h"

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

// A chain cut at an item met before (on the item's path, earlier in its chain or under another
// parent): the key that names it leads back into the tree.
void ReportOutlineCycle(CConverter* pConverter, const char* szKey) {
    BSE::CError text(MSG::kKeyHasAValueWhichIsProhibited_80410609, "key", szKey);
    text.Add("val", "<cyclic reference>");
    pConverter->AddConversionEvent(2, 1, ErrorMessage(&text));
}

// A link written otherwise than the input has it. A Count that miscounts the items below (as
// many producers write it, and viewers read only its sign) is a note, not damage.
void ReportOutlineLink(CConverter* pConverter, const char* szKey, const std::string& was, const std::string& is) {
    BSE::CError text(MSG::kValueOfTheKeyIsButMustBe_80410607, "key", szKey);
    text.Add("v1", was.c_str());
    text.Add("v2", is.c_str());
    // A Count or Last that the items do not give is a producer's miscount that viewers take as
    // the items give it: a note, no damage.
    const std::string key(szKey);
    pConverter->AddConversionEvent(key == "Count" || key == "Last" ? 0 : 2, 1, ErrorMessage(&text));
}

} // namespace

bool CConverter::IsOutlineCopy(CObject* pCopy) const {
    return pCopy != nullptr && pCopy->GetType() == eIndirect && m_outlineCopies.count(pCopy->GetObjNumber()) != 0;
}

CObjectPtr CConverter::OutlineItemCopy(CObject* pItem, bool& bAgain) {
    bAgain = false;
    CObjectPtr pCopy = TraverseOutlineItem(pItem);
    if (pCopy.IsNull() || pCopy->GetType() != eIndirect || IsOutlineCopy(pCopy.Get()) || pCopy->IsLocked())
        return pCopy;
    // An item given a copy of its own once is met again (listed under another parent too): no
    // second copy, as the copier's copy of an item is linked only once.
    if (!m_outlineItemsCopiedAnew.insert(pItem->GetObjNumber()).second) {
        bAgain = true;
        return CObjectPtr();
    }
    // (Called while the children's copies are not written out: the new item waits for its links.)
    return CopyDirectOutlines(pItem);
}

CObjectPtr CConverter::TraverseOutlineItem(CObject* pItem) {
    ScopedObjectAssignment<const void*> role(m_keyTag, OutlinesTag);
    return Traverse(pItem);
}

CObjectPtr CConverter::CopyDirectOutlines(CObject* pDictionary) {
    CObjectPtr pCopy = GetOutputFile()->CreateIndirectObject(0, 0, 1);
    if (pCopy.IsNull())
        return pCopy;
    CStaticContextDescription description(&m_contextDescription, "outlines");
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
    if (pCopy->GetType() == eIndirect)
        m_outlineCopies.insert(pCopy->GetObjNumber());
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
                ReportTypeOfAnotherName(!pType.IsNull() && pType->IsName() ? pType->GetName() : "", "Outlines");
            }
            pCopy->AddEntry("Type", CObjectPtr(new CNameObject("Outlines")));
            continue;
        }
        if (key == "First") {
            CopyOutlineChildren(pValue.Get(), pEntry.Get(), pCopy, visits.m_items);
            continue;
        }
        // An item's colour or flags of another kind (a damaged file's name) are ones viewers
        // ignore: left out, reported.
        if (IsMistypedEntry(key, pEntry.Get(), {{"C", EEntryKind::kNumbers}, {"F", EEntryKind::kInteger}}))
            continue;
        // A title of another kind (a damaged reference naming a file specification or a page)
        // is not followed: copied as the title, the object named was the copy its own role then
        // found (a file specification a go-to action names, written without its UF). The item
        // keeps an empty title, as RepairOutlineTitle gives one.
        if (IsMistypedEntry(key, pEntry.Get(), {{"Title", EEntryKind::kString}})) {
            pCopy->AddEntry("Title", CObjectPtr(new CStringObject()));
            continue;
        }
        CObjectPtr pResult;
        const char* szStored = szKey;
        CObjectPtr pDirect = DirectValue(pEntry.Get());
        if (key == "Dest" && !pDirect.IsNull() && pDirect->IsDictionary() && !pDirect->IsStream() &&
            GetEntry(pDirect.Get(), "S").IsNull()) {
            // A destination dictionary (as the Dests name tree holds, and may share): the item
            // holds its D, as viewers go to it, reported; the dictionary keeps its value.
            ReportValueOfAnotherKind("Dest", "dictionary");
            pEntry = GetEntry(pDirect.Get(), "D");
            pDirect = DirectValue(pEntry.Get());
            if (pDirect.IsNull() || !pDirect->IsArray())
                continue;
        }
        if (key == "A" || (key == "Dest" && !pDirect.IsNull() && pDirect->IsDictionary())) {
            if (key == "A" && !IsActionEntry(pEntry.Get()))
                continue;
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
            // A destination that names no page leads nowhere, as viewers find it: the item
            // stays without it (DestinationPage reports it).
            if (!pDirect.IsNull() && pDirect->GetType() != 0 && !IsDestinationValue(pDirect.Get())) {
                // A value of another kind (a damaged reference) names no destination.
                ReportValueOfAnotherKind("Dest", ValueKindName(pDirect.Get()));
                continue;
            }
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
    // The Count the copy's children give it (none without children) in place of the input's.
    CObjectPtr pInputCount = DirectValue((*pValue)["Count"].Get());
    if (!pInputCount.IsNull() && pInputCount->IsInteger()) {
        CObjectPtr pCount = (*pCopy)["Count"];
        const int64_t nWas = pInputCount->GetIntegerValue();
        const int64_t nIs = pCount.IsNull() || !pCount->IsInteger() ? 0 : pCount->GetIntegerValue();
        if ((nWas < 0 ? -nWas : nWas) != (nIs < 0 ? -nIs : nIs))
            ReportOutlineLink(this, "Count", std::to_string(nWas), std::to_string(nIs));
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
        ReportValueOfAnotherKind("Title", ValueKindName(pTitle.Get()));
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
    // Whether the input item that szKey names may be entered; a cut is reported.
    auto enterable = [&](const char* szKey, CObject* pItem) {
        if (!IsItemDictionary(this, szKey, pItem))
            return false;
        if (pItem != nullptr && pItem->GetType() != eIndirect) {
            const BSE::CError text(MSG::kValueOfTheKeyMustBeAn, "key", szKey);
            AddConversionEvent(2, 1, ErrorMessage(&text));
            return false;
        }
        if (!IsEnterableItem(pItem)) {
            if (std::string(szKey) == "First")
                BSE_TRACE("E", "CNV", "Loop detected in tree for obj %d", ItemNumber(pItem));
            else
                BSE_TRACE("E", "CNV", "Loop detected in outline tree for obj %d", ItemNumber(pItem));
            ReportOutlineCycle(this, szKey);
            return false;
        }
        return true;
    };
    // The copy of an entered item, or null when it cannot be linked here (an item listed under
    // another parent already), reported.
    auto linkable = [&](const char* szKey, CObject* pItem) {
        LockOutlineItem(visited, pItem);
        bool bAgain = false;
        CObjectPtr pItemCopy = OutlineItemCopy(pItem, bAgain);
        if (!bAgain && (pItemCopy.IsNull() || DirectValue(pItemCopy.Get()).IsNull()))
            return CObjectPtr();
        if (bAgain || pItemCopy->GetType() != eIndirect || pItemCopy.Get() == pCopy || pItemCopy->IsLocked() ||
            !(*pItemCopy)["Parent"].IsNull()) {
            BSE_TRACE("E", "CNV", "Invalid hierarchy detected in outline tree for obj %d", ItemNumber(pItem));
            ReportOutlineCycle(this, szKey);
            return CObjectPtr();
        }
        return pItemCopy;
    };
    if (!enterable("First", pFirst))
        return;
    CObjectPtr pChild = linkable("First", pFirst);
    if (pChild.IsNull())
        return;
    pCopy->AddEntry("First", pChild);
    int64_t nTotal = 0;
    CObjectPtr pInput(pFirst);
    CObjectPtr pLastInput(pFirst);
    for (;;) {
        CObjectPtr pCount = (*pChild)["Count"];
        const int64_t nCount = !pCount.IsNull() && pCount->IsInteger() ? pCount->GetIntegerValue() : 0;
        nTotal += nCount > 0 ? nCount + 1 : 1;
        pChild->AddEntry("Parent", CObjectPtr(pCopy));
        RepairOutlineTitle(pChild.Get());
        pInput = (*pInput)["Next"];
        if (pInput.IsNull() || !enterable("Next", pInput.Get()))
            break;
        CObjectPtr pNext = linkable("Next", pInput.Get());
        if (pNext.IsNull())
            break;
        pChild->AddEntry("Next", pNext);
        pNext->AddEntry("Prev", pChild);
        pChild->Flush(true);
        pChild = pNext;
        pLastInput = pInput;
    }
    pCopy->AddEntry("Last", pChild);
    // A Last that names another item than the chain's last one is the chain's last one.
    CObjectPtr pInputLast = (*pSource)["Last"];
    if (!IsSameObject(pInputLast.Get(), pLastInput.Get()))
        ReportOutlineLink(this, "Last", ReferenceText(pInputLast.Get()).GetData(),
                          ReferenceText(pLastInput.Get()).GetData());
    if (nTotal > INT32_MAX)
        nTotal = INT32_MAX;
    CObjectPtr pOwnCount = DirectValue((*pSource)["Count"].Get());
    const bool bClosed = !pOwnCount.IsNull() && pOwnCount->IsInteger() && pOwnCount->GetIntegerValue() < 0;
    pCopy->AddEntry("Count", CObjectPtr(new CIntegerObject(bClosed ? -nTotal : nTotal)));
    if (bFlush)
        pChild->Flush(true);
}

} // namespace PDF
