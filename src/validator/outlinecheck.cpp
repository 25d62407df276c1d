// The outline checks: the sibling chains of the outline tree with their links, cycles and
// counts, and each item's destination, action and structure element. Each item is walked once:
// an item shared by two chains is told once and its subtree is not walked again.
#include <cstring>
#include <vector>

#include "base/messagecodes.h"
#include "base/trace.h"
#include "validator/contentchecks.h"

namespace PDF {

using namespace checkkinds;

namespace {

// Count is not marked required here because CheckOutlineChain decides that: a missing Count is
// told there once the chain below turns out to have items.
const CValidator::KeySpec kOutlinesKeys[] = {
    {"Type", kName, 0, "Outlines"},
    {"Count", kInteger, 0, nullptr},
};

// The links Parent, Prev, Next, First and Last have no rows: the walk compares them with the
// objects it really met, which a type check could not do.
const CValidator::KeySpec kOutlineItemKeys[] = {
    {"Title", kString | kRequired, 0, nullptr},
    {"Count", kInteger, 0, nullptr},
    {"Dest", kArray | kName | kString, 0, nullptr},
    {"A", kDict, 0, nullptr},
    {"SE", kDict | 0x10000, 0, nullptr},
    {"C", kArrayOfReal, 0, nullptr},
    {"F", kInteger, 0, nullptr},
};

// Two empty links count as equal, so a first item without Prev matches the empty pPrevious of
// CheckOutlineChain. One empty link never matches a present one. Two direct objects with equal
// content still differ, since the second comparison needs an indirect a.
bool SameOutlineObject(const CObjectPtr& a, const CObjectPtr& b) {
    if (a.IsNull() || b.IsNull())
        return a.IsNull() && b.IsNull();
    return a.Get() == b.Get() || (a->IsIndirect() && *a.Get() == b.Get());
}

} // namespace

// The order of the arguments matters: the link found in the file becomes v1 and the one the walk
// expects becomes v2. Either may be empty, as when a first item has a Prev.
void CValidator::OutlineLinkIssue(const char* szKey, const CObjectPtr& pFound, const CObjectPtr& pExpected) {
    BSE::CError* p = NewIssue(MSG::kValueOfTheKeyIsButMustBe_80410607, 0x2, "key", szKey);
    p->Add("v1", ReferenceText(pFound.Get()).GetData());
    p->Add("v2", ReferenceText(pExpected.Get()).GetData());
    BSE::ReportError(this, p);
}

// Recurses together with OnOutlineItem, which calls back here for an item's own children. The
// parent's Last and Count can be compared only after the loop, when the last item and the sum are
// known.
void CValidator::CheckOutlineChain(const CObjectPtr& pParent, CObjectPtr pItem) {
    std::vector<CObjectPtr> visited;
    CObjectPtr pPrevious;
    int64_t nSum = 0;
    bool bShared = false;
    while (!pItem.IsNull() && pItem->IsDictionary()) {
        OnCheckpoint();
        // An item met before in another chain belongs to two parents: the one it does not
        // name is told, and the chain, walked once already, is not walked again.
        if (pItem->IsIndirect() && !m_OutlineItemsWalked.insert(pItem->GetObjNumber()).second) {
            CObjectPtr pItemParent = pItem["Parent"];
            if (!SameOutlineObject(pItemParent, pParent))
                OutlineLinkIssue("Parent", pItemParent, pParent);
            bShared = true;
            break;
        }
        // Items stay locked until their whole chain is done, so a lock tells deeper levels that an
        // item is on the path or an earlier sibling. Only items whose Lock succeeded are kept,
        // which pairs each Unlock below with one Lock.
        if (pItem->IsIndirect() && pItem->Lock())
            visited.push_back(pItem);
        OnOutlineItem(pItem, pParent);
        CObjectPtr pPrev = pItem["Prev"];
        if (!SameOutlineObject(pPrev, pPrevious))
            OutlineLinkIssue("Prev", pPrev, pPrevious);
        CObjectPtr pCount = pItem["Count"];
        const int64_t nCount = !pCount.IsNull() && pCount->IsInteger() ? pCount->GetIntegerValue() : -1;
        // An open item adds itself and its visible descendants, a closed one or one without Count
        // just itself: Counts of none, 2 and -4 give 1 + 3 + 1 = 5. The cap keeps the + 1 from
        // overflowing on a Count near the 64-bit limit.
        const int64_t nContribution = nCount < 0 ? 1 : (nCount > (int64_t(1) << 40) ? (int64_t(1) << 40) : nCount) + 1;
        pPrevious = pItem;
        CObjectPtr pNext = pItem["Next"];
        nSum += nContribution;
        // A locked Next leads back into this chain or to an ancestor. pPrevious and nSum already
        // include the current item, so Last and Count are still compared after the break.
        if (!pNext.IsNull() && pNext->IsIndirect() && pNext->IsLocked()) {
            BSE::CError* p = NewIssue(MSG::kKeyHasAValueWhichIsProhibited_80410609, 0x2, "key", "Next");
            p->Add("val", "<cyclic reference>");
            BSE::ReportError(this, p);
            break;
        }
        pItem = pNext;
    }
    for (CObjectPtr& p : visited) {
        p->Unlock();
        if (!p->IsLocked())
            p->Unload();
    }
    // The walk stopped early, so nSum and pPrevious cover just part of the chain and would give
    // false issues for Last and Count.
    if (bShared)
        return;
    CObjectPtr pLast = pParent["Last"];
    if (!SameOutlineObject(pLast, pPrevious))
        OutlineLinkIssue("Last", pLast, pPrevious);
    CObjectPtr pCount = pParent["Count"];
    const bool bHasCount = !pCount.IsNull() && pCount->IsInteger();
    if (nSum != 0 && pCount.IsNull()) {
        Issue(MSG::kKeyIsRequiredButMissing_80410604, 0x2, "key", "Count");
        m_iIssueCategories |= 0x2;
    }
    const int64_t nCount = bHasCount ? pCount->GetIntegerValue() : 0;
    // The sign tells open from closed, so just the size is compared and the expected value keeps
    // the sign: a Count of -3 over a sum of 5 is told as -3 that must be -5.
    if ((nCount < 0 ? -nCount : nCount) != nSum) {
        BSE::CError* p = NewIssue(MSG::kValueOfTheKeyIsButMustBe_80410607, 0x2, "key", "Count");
        p->Add("v1", std::to_string(nCount).c_str());
        p->Add("v2", std::to_string(nCount < 0 ? -nSum : nSum).c_str());
        BSE::ReportError(this, p);
        m_iIssueCategories |= 0x2;
    }
}

bool CValidator::OnOutlines(const CObjectPtr& pOutlines) {
    OnCheckpoint();
    if (pOutlines.IsNull() || !pOutlines->IsDictionary())
        return true;
    CStaticContextDescription desc(&m_pContextDesc, "outlines");
    {
        CObjectScope scope(this, pOutlines.Get());
        CheckKeys(MakeKeyTable(kOutlinesKeys), pOutlines.Get(), 0x2);
    }
    // The root is on the path while its items are walked.
    CScopedLock lock(pOutlines.Get());
    // Both must start fresh: numbers left from an earlier walk would make its items look shared,
    // and their subtrees would be skipped.
    m_iOutlineDepth = 0;
    m_OutlineItemsWalked.clear();
    CheckOutlineChain(pOutlines, pOutlines["First"]);
    m_OutlineItemsWalked.clear();
    return true;
}

bool CValidator::OnOutlineItem(const CObjectPtr& pItem, const CObjectPtr& pParent) {
    if (pItem.IsNull() || !pItem->IsDictionary())
        return true;
    CStaticContextDescription desc(&m_pContextDesc, "outline item");
    CObjectPtr pFirst;
    {
        CObjectScope scope(this, pItem.Get());
        CheckKeys(MakeKeyTable(kOutlineItemKeys), pItem.Get(), 0x2);
        CObjectPtr pItemParent = pItem["Parent"];
        if (!SameOutlineObject(pItemParent, pParent))
            OutlineLinkIssue("Parent", pItemParent, pParent);
        CheckDestinationAndAction(pItem);
        pFirst = pItem["First"];
        // First leads to the item itself, an ancestor or another locked item. Emptying pFirst
        // keeps the walk from descending into the loop.
        if (!pFirst.IsNull() && pFirst->IsIndirect() && pFirst->IsLocked()) {
            BSE::CError* p = NewIssue(MSG::kKeyHasAValueWhichIsProhibited_80410609, 0x2, "key", "First");
            p->Add("val", "<cyclic reference>");
            BSE::ReportError(this, p);
            pFirst = CObjectPtr();
        }
        if (m_bConversionHints) {
            CObjectPtr pSE = pItem["SE"];
            // The test reads flags kept by object number, so whatever sets them must have run
            // before the outlines are checked.
            if (!pSE.IsNull() && !(GetObjectFlags(ObjectNumber(pSE.Get())) & 0x20000)) {
                BSE::CError* p = NewIssue(MSG::kKeyHasAValue, 0x20000, "key", "SE");
                p->Add("val", "that is not a structure element");
                BSE::ReportError(this, p);
            }
        }
    }
    if (!pFirst.IsNull()) {
        // Bounds the recursion, which takes two calls per level. The item itself has been checked
        // by now; its children are left out with a trace message and no issue.
        if (m_iOutlineDepth >= kMaxOutlineCheckDepth) {
            BSE_TRACE("E", "PDF Validator", "Outline items nested deeper than %d levels are not checked.", kMaxOutlineCheckDepth);
            return true;
        }
        ++m_iOutlineDepth;
        CheckOutlineChain(pItem, pFirst);
        --m_iOutlineDepth;
    }
    return true;
}

} // namespace PDF
