#include "pdf/document/btree.h"

#include <algorithm>
#include <unordered_set>

#include "base/error.h"
#include "base/messagecodes.h"
#include "base/trace.h"
#include "pdf/document/document.h"
#include "pdf/document/page.h"
#include "pdf/document/visited.h"
#include "pdf/objects/array.h"
#include "pdf/objects/dictionary.h"
#include "pdf/objects/error.h"
#include "pdf/objects/indirect.h"
#include "pdf/objects/pdffile.h"
#include "pdf/objects/utilities.h"
#include "pdf/objects/values.h"

namespace PDF {

namespace {

constexpr int kFanOut = 20;
constexpr uint32_t kInvalidKids = MSG::kPageTreeNodeHasAMissingOrInvalidKids;

int64_t CountOf(CObject* pNode) {
    CObjectPtr p = (*pNode)["Count"];
    if (p.IsNull() || !p->IsInteger())
        return 0;
    const int64_t n = p->GetIntegerValue();
    return n < 0 ? 0 : n;
}

// The object a kid names: a kid whose object's value is a reference again is the object at the
// end of that chain (viewers follow it), so that a chain back to a node on a walk's path closes
// a cycle there instead of walking that node's kids once more.
CObjectPtr ChainEnd(CObject* pKid) {
    CObjectPtr pObject(pKid);
    for (int i = 0; i < kMaxReferenceChain; ++i) {
        auto* pIndirect = dynamic_cast<CIndirectObject*>(pObject.Get());
        CObjectPtr pValue = pIndirect == nullptr ? CObjectPtr() : pIndirect->GetValueObject();
        if (pValue.IsNull() || dynamic_cast<CIndirectObject*>(pValue.Get()) == nullptr)
            break;
        pObject = pValue;
    }
    return pObject;
}

} // namespace

// The nodes on the path of one walk (a node met again there closes a cycle), its depth, and the
// kids it may still visit: a node listed twice is walked twice, as viewers read it, so that
// nodes sharing their kids level by level cannot make a walk longer than a bound set by the
// number of the file's objects.
struct CBTree::SWalk {
    std::unordered_set<uintptr_t> m_path;    // the nodes of the current path
    std::unordered_set<uintptr_t> m_entered; // every node entered, to know a node met again
    int m_nDepth = 0;
    int m_nAgain = 0; // the nodes met again on the current path
    bool m_bBudget = false;
    int64_t m_nSteps = 0; // the kids that walks below such nodes may still visit
};

// Enters a node for the time it lives: false (and nothing entered) when the node is on the
// walk's path, so that listing it there closes a cycle.
class CBTree::CEntered {
public:
    CEntered(SWalk& walk, CObject* pNode) : m_walk(walk), m_nKey(ObjectKey(pNode)) {
        m_bEntered = walk.m_path.insert(m_nKey).second;
        if (m_bEntered && !walk.m_entered.insert(m_nKey).second) {
            m_bAgain = true;
            ++walk.m_nAgain;
        }
    }
    ~CEntered() {
        if (!m_bEntered)
            return;
        m_walk.m_path.erase(m_nKey);
        if (m_bAgain)
            --m_walk.m_nAgain;
    }
    CEntered(const CEntered&) = delete;
    CEntered& operator=(const CEntered&) = delete;
    bool IsEntered() const { return m_bEntered; }

private:
    SWalk& m_walk;
    uintptr_t m_nKey;
    bool m_bEntered = false;
    bool m_bAgain = false;
};

CBTree::CBTree(CFileImpl* pFile, CDocument* pDocument, const CCompliance* pCompliance)
    : m_pFile(pFile), m_pDocument(pDocument), m_pCompliance(pCompliance) {
    const int nCount = GetCount();
    if (static_cast<int>(m_pageNumbers.size()) < nCount + 1)
        m_pageNumbers.resize(static_cast<size_t>(nCount) + 1, 0);
}

CBTree::~CBTree() = default;

CObjectPtr CBTree::GetCatalog() {
    return m_pFile != nullptr ? m_pFile->GetRoot() : CObjectPtr();
}

CObjectPtr CBTree::GetRoot() {
    CObjectPtr pCatalog = GetCatalog();
    if (pCatalog.IsNull() || !pCatalog->IsDictionary())
        return CObjectPtr();
    return pCatalog["Pages"];
}

int CBTree::GetObjectCount() {
    return m_pFile != nullptr ? m_pFile->GetMainTable().GetSize() : 0;
}

CObjectPtr CBTree::KnownPage(int nIndex) {
    const int n = m_pageNumbers[static_cast<size_t>(nIndex)];
    const CXRefEntry& e = m_pFile->GetMainTable().GetEntry(n);
    return m_pFile->GetObject(n, e.m_nType == eXRefInUse ? e.m_nSecond : 0);
}

std::vector<CBTree::SParked>::iterator CBTree::FindParked(int nNode) {
    return std::lower_bound(m_parked.begin(), m_parked.end(), nNode,
                            [](const SParked& e, int n) { return e.m_nNode < n; });
}

CObjectPtr CBTree::KidsOf(CObject* pNode) {
    if (!m_parked.empty() && pNode->GetFile() == m_pFile) {
        const int n = pNode->GetObjNumber();
        auto it = FindParked(n);
        if (it != m_parked.end() && it->m_nNode == n && it->m_nFirst != 0) {
            const int nFirst = it->m_nFirst;
            it->m_nFirst = 0; // filled again (the entry goes with the next Flush)
            CObjectPtr pKids = (*pNode)["Kids"];
            if (!pKids.IsNull() && !pKids->IsIndirect() && pKids->IsArray() && pKids->GetSize() == 0)
                for (int i = nFirst; i < nFirst + kFanOut; ++i)
                    pKids->Add(KnownPage(i));
        }
    }
    CObjectPtr pKids = (*pNode)["Kids"];
    // Kids that name one kid rather than an array of kids: the array of that kid.
    if (!pKids.IsNull() && pKids->IsDictionary() && m_pDocument != nullptr) {
        CObjectPtr pArray(new CArrayObject());
        pArray->Add(pKids);
        pNode->AddEntry("Kids", pArray);
        ReportRepair(kInvalidKids);
        return pArray;
    }
    return pKids;
}

void CBTree::Park(CObject* pNode) {
    // Only a node that stays locked until FlushNode, listing exactly the last pages appended.
    const int n = pNode->GetObjNumber();
    if (n <= 0 || pNode->GetFile() != m_pFile || !pNode->IsDirty() || !pNode->IsLocked())
        return;
    CObjectPtr pKids = (*pNode)["Kids"];
    const int nLast = static_cast<int>(m_pageNumbers.size()) - 1;
    const int nFirst = nLast - kFanOut + 1;
    if (pKids.IsNull() || pKids->IsIndirect() || !pKids->IsArray() || pKids->GetSize() != kFanOut || nFirst < 1)
        return;
    for (int i = 0; i < kFanOut; ++i) {
        // The page's number gives this very object while it is held.
        CObjectPtr pKid = pKids[i];
        if (pKid.IsNull() || !pKid->IsIndirect() || KnownPage(nFirst + i).Get() != pKid.Get())
            return;
    }
    auto it = FindParked(n);
    if (it != m_parked.end() && it->m_nNode == n)
        it->m_nFirst = nFirst;
    else
        m_parked.insert(it, SParked{n, nFirst});
    pNode->AddEntry("Kids", CObjectPtr(new CArrayObject()));
}

uint8_t CBTree::GetKind(CObject* pNode) const {
    const int n = pNode->GetObjNumber();
    if (n <= 0 || static_cast<size_t>(n) / kKindsPerByte >= m_kinds.size())
        return eUnknown;
    const unsigned nShift = 2 * (static_cast<unsigned>(n) % kKindsPerByte);
    return static_cast<uint8_t>((m_kinds[static_cast<size_t>(n) / kKindsPerByte] >> nShift) & 3);
}

void CBTree::SetKind(CObject* pNode, uint8_t nKind) {
    const int n = pNode->GetObjNumber();
    if (n <= 0 || m_pDocument == nullptr)
        return;
    const size_t nByte = static_cast<size_t>(n) / kKindsPerByte;
    if (nByte >= m_kinds.size())
        m_kinds.resize(std::max(nByte + 1, m_kinds.size() * 2), 0);
    const unsigned nShift = 2 * (static_cast<unsigned>(n) % kKindsPerByte);
    uint8_t& b = m_kinds[nByte];
    b = static_cast<uint8_t>((b & ~(3u << nShift)) | (static_cast<unsigned>(nKind) << nShift));
}

void CBTree::RecordPage(int nIndex, CObject* pPage, bool bGrow) {
    if (nIndex <= 0)
        return;
    if (bGrow && static_cast<size_t>(nIndex) >= m_pageNumbers.size())
        m_pageNumbers.resize(static_cast<size_t>(nIndex) + 1, 0);
    if (static_cast<size_t>(nIndex) < m_pageNumbers.size())
        m_pageNumbers[static_cast<size_t>(nIndex)] = pPage->GetObjNumber();
}

void CBTree::ReportInvalidNode(CObject* pNode) {
    if (m_pFile == nullptr)
        return;
    BSE::ReportError(m_pFile, new CError(kInvalidKids, pNode->GetObjNumber()));
}

namespace {

// Both null (a root and no parent) or the same object.
bool SameObject(CObject* a, CObject* b) {
    return (BSE::IsNull(a) && BSE::IsNull(b)) || IsSameObject(a, b);
}

} // namespace

bool CBTree::Step(SWalk& walk) {
    // A first walk of each node reads each Kids entry once; only walks again are bounded.
    if (walk.m_nAgain == 0)
        return true;
    if (!walk.m_bBudget) {
        walk.m_bBudget = true;
        walk.m_nSteps = 4 * int64_t{GetObjectCount()} + 1024;
    }
    return walk.m_nSteps-- > 0;
}

bool CBTree::Locate(SWalk& walk, CObject* pKid, CObject* pParent, int nFirst, int& nCount) {
    nCount = 0;
    // A page passed on the way is released again if this search loaded it; one held elsewhere
    // keeps its value.
    const bool bLoadedHere = IsUnloadedIndirect(pKid);
    const CObjectPtr pTarget = ChainEnd(pKid);
    CObject* pNode = pTarget.Get();
    if (BSE::IsNull(pNode) || SameObject(pNode, pParent) ||
        !(pNode->IsDictionary() || ReadAsLostPage(pNode, pParent)) || pNode->IsStream() || !Step(walk))
        return false;
    CObjectPtr pKids;
    if (!IsLeafKind(GetKind(pNode)))
        pKids = KidsOf(pNode);
    if (!pKids.IsNull()) {
        // An intermediate node.
        if (walk.m_nDepth >= kMaxPageTreeDepth) {
            BSE_TRACE("E", "PDF Document", "Page tree nested too deeply.");
            ReportInvalidNode(pNode);
            return false;
        }
        CObjectPtr pEntry = (*pNode)["Parent"];
        // A node met before is listed again (by its parent or another node): walked again as it is.
        if (!SameObject(pEntry, pParent) && GetKind(pNode) != eTreeNode) {
            if (m_pDocument == nullptr) {
                ReportInvalidNode(pNode);
                return false;
            }
            if (BSE::IsNull(pParent))
                pNode->DeleteEntry("Parent");
            else
                pNode->AddEntry("Parent", CObjectPtr(pParent));
            ReportRepair(MSG::kPageOrPageTreeNodeHas);
        }
        const CEntered entered(walk, pNode);
        if (!entered.IsEntered()) {
            ReportInvalidNode(pNode);
            return false;
        }
        SetKind(pNode, eTreeNode);
        if (!pKids->IsArray() || pKids->GetSize() == 0)
            return false;
        const int64_t nNodeCount = CountOf(pNode);
        nCount = static_cast<int>(std::min<int64_t>(nNodeCount, INT32_MAX));
        if (m_nSearchIndex != 0 && (m_nSearchIndex < nFirst || m_nSearchIndex >= int64_t{nFirst} + nNodeCount))
            return false;
        const int nKids = pKids->GetSize();
        ++walk.m_nDepth;
        int nIndex = nFirst;
        bool bFound = false;
        for (int i = 0; i < nKids && !bFound; ++i) {
            CObjectPtr pKid = pKids[i];
            int nSub = 0;
            bFound = Locate(walk, pKid, pNode, nIndex, nSub);
            if (nIndex > INT32_MAX - nSub)
                break;
            nIndex += nSub;
        }
        --walk.m_nDepth;
        // A node this search loaded goes again: kept, its Kids would hold every page's handle.
        if (bLoadedHere)
            pNode->Unload();
        return bFound;
    }
    // A page leaf.
    SetKind(pNode, LeafKind(pNode));
    nCount = 1;
    RepairPageParent(pNode, pParent);
    RecordPage(nFirst, pNode, false);
    if (m_nSearchIndex != 0 && nFirst == m_nSearchIndex) {
        m_pCurrentPage = pNode;
        return true;
    }
    if (m_nSearchIndex == 0 && SameObject(pNode, m_pCurrentPage)) {
        m_nSearchIndex = nFirst;
        return true;
    }
    if (bLoadedHere)
        pNode->Unload();
    return false;
}

void CBTree::CountSubtree(SWalk& walk, CObject* pKid, CObject* pParent, int nFirst, int& nCount) {
    nCount = 0;
    const CObjectPtr pTarget = ChainEnd(pKid);
    CObject* pNode = pTarget.Get();
    if (BSE::IsNull(pNode) || SameObject(pNode, pParent) ||
        !(pNode->IsDictionary() || ReadAsLostPage(pNode, pParent)) || pNode->IsStream() || !Step(walk))
        return;
    CObjectPtr pKids;
    if (!IsLeafKind(GetKind(pNode)))
        pKids = KidsOf(pNode);
    if (pKids.IsNull()) {
        SetKind(pNode, LeafKind(pNode));
        nCount = 1;
        RepairPageParent(pNode, pParent);
        RecordPage(nFirst, pNode, true);
        pNode->Unload();
        return;
    }
    if (walk.m_nDepth >= kMaxPageTreeDepth) {
        BSE_TRACE("E", "PDF Document", "Page tree nested too deeply.");
        return;
    }
    CObjectPtr pEntry = (*pNode)["Parent"];
    if (!SameObject(pEntry, pParent) && GetKind(pNode) != eTreeNode) {
        if (m_pDocument == nullptr)
            return;
        if (BSE::IsNull(pParent))
            pNode->DeleteEntry("Parent");
        else
            pNode->AddEntry("Parent", CObjectPtr(pParent));
        ReportRepair(MSG::kPageOrPageTreeNodeHas);
    }
    const CEntered entered(walk, pNode);
    if (!entered.IsEntered())
        return;
    SetKind(pNode, eTreeNode);
    if (!pKids->IsArray() || pKids->GetSize() == 0)
        return;
    const int nKids = pKids->GetSize();
    CObjectPtr pNewKids(new CArrayObject());
    bool bDropped = false;
    bool bDamaged = false;
    int64_t nTotal = 0;
    ++walk.m_nDepth;
    for (int i = 0; i < nKids; ++i) {
        CObjectPtr pKid = pKids[i];
        int nSub = 0;
        const int64_t nNext = std::min<int64_t>(int64_t{nFirst} + nTotal, INT32_MAX);
        CountSubtree(walk, pKid, pNode, static_cast<int>(nNext), nSub);
        if (nSub > 0) {
            pNewKids->Add(pKid);
            nTotal += nSub;
        } else {
            // An intermediate node without kids goes too, but it is no damage to report.
            bDropped = true;
            bDamaged = bDamaged || !IsEmptyNode(pKid);
        }
    }
    --walk.m_nDepth;
    nCount = static_cast<int>(std::min<int64_t>(nTotal, INT32_MAX));
    // The node is changed only where it was wrong, so that a sound tree stays clean; a walk cut
    // short by its bound changes nothing more (a node listed again holds all its kids).
    if (walk.m_bBudget && walk.m_nSteps < 0)
        return;
    if (bDropped)
        pNode->AddEntry("Kids", pNewKids);
    if (bDamaged)
        ReportRepair(kInvalidKids);
    CObjectPtr pOldCount = (*pNode)["Count"];
    if (pOldCount.IsNull() || !pOldCount->IsInteger() || pOldCount->GetIntegerValue() != nCount) {
        pNode->AddEntry("Count", CObjectPtr(new CIntegerObject(nCount)));
        ReportRepair(MSG::kPageTreeNodeHasAMissingOrInvalidCount);
    }
}

bool CBTree::IsEmptyNode(CObject* pNode) {
    if (BSE::IsNull(pNode) || !pNode->IsDictionary() || pNode->IsStream() || GetKind(pNode) != eTreeNode)
        return false;
    CObjectPtr pKids = (*pNode)["Kids"];
    return !pKids.IsNull() && pKids->IsArray() && pKids->GetSize() == 0;
}

bool CBTree::ReadAsLostPage(CObject* pKid, CObject* pParent) {
    auto* pObject = dynamic_cast<CIndirectObject*>(pKid);
    if (pObject == nullptr || m_pDocument == nullptr || BSE::IsNull(pParent) || pObject->GetFile() != m_pFile ||
        pObject->GetObjNumber() <= 0 || pObject->GetGenNumber() < 0 || pObject->IsDirty() || pObject->IsLoaded())
        return false;
    // An object the cross-reference data hold but that does not load (its object stream's data
    // are cut, its place holds something else): the page it most likely was is gone. Viewers
    // show an empty page there and keep the tree's count; so does the tree, with a page of the
    // node's inherited entries (its box) and no content, made once.
    if (m_pFile->GetMainTable().GetEntry(pObject->GetObjNumber()).m_nType == eXRefFree || pObject->Load())
        return false;
    CObjectPtr pPage(new CDictionaryObject());
    pPage->AddEntry("Type", CObjectPtr(new CNameObject("Page")));
    pPage->AddEntry("Parent", CObjectPtr(pParent));
    pObject->SetValueObject(pPage);
    BSE_TRACE("W", "PDF Document", "Page object %d cannot be read; it is an empty page.", pObject->GetObjNumber());
    ReportRepair(kInvalidKids);
    return true;
}

void CBTree::RepairPageParent(CObject* pPage, CObject* pParent) {
    if (m_pDocument == nullptr || BSE::IsNull(pParent))
        return;
    CObjectPtr pEntry = (*pPage)["Parent"];
    if (!pEntry.IsNull() && pEntry->IsDictionary() && !pEntry->IsStream())
        return;
    pPage->AddEntry("Parent", CObjectPtr(pParent));
    ReportRepair(MSG::kPageOrPageTreeNodeHas);
}

void CBTree::ReportRepair(uint32_t nCode) {
    // Once per kind of entry: a tree of many wrong nodes is one repair.
    const unsigned nBit = nCode == kInvalidKids ? 1u : nCode == MSG::kPageOrPageTreeNodeHas ? 2u : 4u;
    if (m_pFile == nullptr || m_pDocument == nullptr || (m_nRepairsReported & nBit) != 0)
        return;
    m_nRepairsReported |= nBit;
    m_pFile->NotifyStructureRepair(nCode);
}

int CBTree::GetCount() {
    // Found once: a count that had to be made by walking the tree (which may list one page
    // many times, more often than the file has objects) is not made again.
    if (m_nCount >= 0)
        return m_nCount;
    CObjectPtr pRoot = GetRoot();
    if (pRoot.IsNull() || !pRoot->IsDictionary())
        return m_nCount = 0;
    CObjectPtr pCount = pRoot["Count"];
    if (!pCount.IsNull() && pCount->IsInteger()) {
        const int64_t n = pCount->GetIntegerValue();
        if (n >= 0 && n <= GetObjectCount())
            return m_nCount = static_cast<int>(n);
    }
    const int nCount = Recount(pRoot);
    pRoot->AddEntry("Count", CObjectPtr(new CIntegerObject(nCount)));
    ReportRepair(MSG::kPageTreeNodeHasAMissingOrInvalidCount);
    return m_nCount = nCount;
}

int CBTree::Recount(CObject* pRoot) {
    SWalk walk;
    int nCount = 0;
    CountSubtree(walk, pRoot, nullptr, 1, nCount);
    if (static_cast<int>(m_pageNumbers.size()) < nCount + 1)
        m_pageNumbers.resize(static_cast<size_t>(nCount) + 1, 0);
    return nCount;
}

void CBTree::Mend() {
    CObjectPtr pRoot = GetRoot();
    if (m_pDocument == nullptr || pRoot.IsNull() || !pRoot->IsDictionary() || KidsOf(pRoot).IsNull())
        return;
    m_nCount = Recount(pRoot);
    m_sortedIndex.clear();
    m_bIndexComplete = false;
}

CObjectPtr CBTree::GetPage(int nIndex) {
    if (nIndex < 1 || nIndex > GetCount())
        return CObjectPtr();
    if (static_cast<size_t>(nIndex) < m_pageNumbers.size() && m_pageNumbers[static_cast<size_t>(nIndex)] != 0) {
        CObjectPtr p = KnownPage(nIndex);
        if (!p.IsNull())
            return p;
    }
    // A page not known yet: one walk of the whole tree records every page, so that asking for
    // the pages one after the other reads the tree once, not once per page.
    if (!m_bWalkedWhole && !m_bAppended && static_cast<size_t>(nIndex) < m_pageNumbers.size()) {
        m_bWalkedWhole = true;
        Search(CObjectPtr());
        if (m_pageNumbers[static_cast<size_t>(nIndex)] != 0) {
            CObjectPtr p = KnownPage(nIndex);
            if (!p.IsNull())
                return p;
        }
    }
    m_nSearchIndex = nIndex;
    m_pCurrentPage = nullptr;
    SWalk walk;
    int nCount = 0;
    CObjectPtr pRoot = GetRoot();
    Locate(walk, pRoot, nullptr, 1, nCount);
    CObjectPtr pPage = m_pCurrentPage;
    m_pCurrentPage = nullptr;
    return pPage;
}

int CBTree::GetIndexOf(const CObjectPtr& pPage) {
    if (pPage.IsNull())
        return 0;
    const int nNumber = pPage->GetObjNumber();
    if (nNumber > 0 && pPage->GetFile() == m_pFile) {
        // A tree read from a file is indexed when first asked; one being appended to is
        // searched until it is indexed again.
        if (!m_bAppended && !IsIndexCurrent())
            BuildIndex();
        if (!m_sortedIndex.empty()) {
            auto it = std::lower_bound(m_sortedIndex.begin(), m_sortedIndex.end(), std::make_pair(nNumber, 0));
            if (it != m_sortedIndex.end() && it->first == nNumber)
                return it->second;
            // Every page's number is in a current index: an object not found there is no page.
            if (IsIndexCurrent())
                return 0;
        }
    }
    return Search(pPage);
}

int CBTree::Search(const CObjectPtr& pPage) {
    m_nSearchIndex = 0;
    m_pCurrentPage = pPage;
    SWalk walk;
    int nCount = 0;
    CObjectPtr pRoot = GetRoot();
    const bool bFound = Locate(walk, pRoot, nullptr, 1, nCount);
    m_pCurrentPage = nullptr;
    const int nIndex = bFound ? m_nSearchIndex : 0;
    m_nSearchIndex = 0;
    return nIndex;
}

bool CBTree::IsIndexCurrent() const {
    return m_bIndexComplete && m_nCount >= 0 && static_cast<int>(m_sortedIndex.size()) == m_nCount;
}

bool CBTree::BuildIndex() {
    const int nCount = GetCount();
    if (static_cast<int>(m_sortedIndex.size()) == nCount)
        return true;
    auto known = [&](int i) {
        return static_cast<size_t>(i) < m_pageNumbers.size() ? m_pageNumbers[static_cast<size_t>(i)] : 0;
    };
    // One walk of the whole tree records the number of every page it passes (a search for no
    // object), so that a tree whose pages are not known yet is read once, not once per page.
    bool bUnknown = false;
    for (int i = 1; i <= nCount && !bUnknown; ++i)
        bUnknown = known(i) == 0;
    if (bUnknown)
        Search(CObjectPtr());
    m_sortedIndex.assign(static_cast<size_t>(nCount), {0, 0});
    bool bComplete = true;
    for (int i = nCount; i >= 1; --i) {
        int n = known(i);
        if (n == 0) {
            CObjectPtr p = GetPage(i);
            n = p.IsNull() ? 0 : p->GetObjNumber();
            // A page that is a direct object has no number, and no object of the file is it.
            bComplete = bComplete && !p.IsNull();
        }
        m_sortedIndex[static_cast<size_t>(i) - 1] = {n, i};
    }
    std::sort(m_sortedIndex.begin(), m_sortedIndex.end());
    m_bIndexComplete = bComplete;
    return true;
}

bool CBTree::IsKnownPage(CObject* pObject) {
    if (pObject == nullptr || m_nCount < 0 || pObject->GetFile() != m_pFile)
        return false;
    const int nNumber = pObject->GetObjNumber();
    if (nNumber <= 0)
        return false;
    if (static_cast<int>(m_sortedIndex.size()) != m_nCount) {
        // Made from the recorded numbers only: a page whose number is not known would have to
        // be searched for. The pages found known stay counted, so each call goes on from there.
        if (m_pageNumbers.size() <= static_cast<size_t>(m_nCount))
            return false;
        while (m_nNumbersKnown < m_nCount && m_pageNumbers[static_cast<size_t>(m_nNumbersKnown) + 1] != 0)
            ++m_nNumbersKnown;
        if (m_nNumbersKnown < m_nCount)
            return false;
        m_sortedIndex.assign(static_cast<size_t>(m_nCount), {0, 0});
        for (int i = 1; i <= m_nCount; ++i)
            m_sortedIndex[static_cast<size_t>(i) - 1] = {m_pageNumbers[static_cast<size_t>(i)], i};
        std::sort(m_sortedIndex.begin(), m_sortedIndex.end());
        m_bIndexComplete = true;
    }
    auto it = std::lower_bound(m_sortedIndex.begin(), m_sortedIndex.end(), std::make_pair(nNumber, 0));
    return it != m_sortedIndex.end() && it->first == nNumber;
}

namespace {

void SetPageEntries(CObject* pPage, const CCompliance* pCompliance) {
    pPage->AddEntry("Type", CObjectPtr(new CNameObject("Page")));
    if (pCompliance != nullptr && pCompliance->GetLevel() == 3 && pCompliance->GetVersion() > CVersion(1, 4))
        pPage->AddEntry("Tabs", CObjectPtr(new CNameObject("S")));
}

} // namespace

CObjectPtr CBTree::CreatePageObject() {
    if (m_pFile == nullptr)
        return CObjectPtr();
    CObjectPtr pPage = m_pFile->CreateIndirectObject(0, 0, 3);
    if (pPage.IsNull())
        return pPage;
    pPage->Lock();
    SetPageEntries(pPage, m_pCompliance);
    return pPage;
}

uint8_t CBTree::LeafKind(CObject* pNode) const {
    const uint8_t nKind = GetKind(pNode);
    if (IsLeafKind(nKind))
        return nKind;
    return IsOfAnotherKindThanPage(pNode) ? eLeafOfAnotherKind : ePageLeaf;
}

CObjectPtr CBTree::PageObjectOfAnotherKind(const CObjectPtr& pSourcePage) {
    if (pSourcePage.IsNull() || pSourcePage->GetObjNumber() <= 0)
        return CreatePageObject();
    CObjectPtr& pPage = m_pagesOfAnotherKind[pSourcePage->GetObjNumber()];
    if (pPage.IsNull())
        pPage = CreatePageObject();
    return pPage;
}

bool CBTree::IsPageOfAnotherKind(CObject* pPage) {
    if (BSE::IsNull(pPage))
        return false;
    const uint8_t nKind = GetKind(pPage);
    return IsLeafKind(nKind) ? nKind == eLeafOfAnotherKind : IsOfAnotherKindThanPage(pPage);
}

bool CBTree::IsOfAnotherKindThanPage(CObject* pPage) {
    if (BSE::IsNull(pPage))
        return false;
    if (pPage->IsStream())
        return true;
    CObjectPtr pType = (*pPage)["Type"];
    // (A node without kids that the tree reads as a page, as viewers do, is one.)
    if (!pType.IsNull() && pType->IsName())
        return !IsName(pType, "Page") && !IsName(pType, "Pages");
    // So is one without Type, unless the entry of another kind's type says what it is (a
    // shading, a pattern, a function, a dictionary of a subtype such as an annotation or a font)
    // and it has neither a box nor resources of a page.
    CObjectPtr pSubtype = (*pPage)["Subtype"];
    const bool bOtherKind = !(*pPage)["ShadingType"].IsNull() || !(*pPage)["PatternType"].IsNull() ||
                            !(*pPage)["FunctionType"].IsNull() || (!pSubtype.IsNull() && pSubtype->IsName());
    return bOtherKind && (*pPage)["MediaBox"].IsNull() && (*pPage)["Resources"].IsNull();
}

CObjectPtr CBTree::CreatePageObject(const CObjectPtr& pSourcePage) {
    if (m_pFile == nullptr || pSourcePage.IsNull())
        return CObjectPtr();
    auto* pSource = dynamic_cast<CFileImpl*>(pSourcePage->GetFile());
    if (pSource == nullptr)
        return CObjectPtr();
    if (IsOfAnotherKindThanPage(pSourcePage.Get())) {
        // (Listed twice, it is copied twice, as a page below.)
        CObjectPtr pPage = PageObjectOfAnotherKind(pSourcePage);
        return pPage.IsNull() || IsLeafKind(GetKind(pPage.Get())) ? CreatePageObject() : pPage;
    }
    bool bCreated = false;
    CObjectPtr pPage = m_pFile->GetOrCreateCopiedObject(pSource, pSourcePage->GetObjNumber(), bCreated, 3);
    if (pPage.IsNull())
        return pPage;
    // A source page that the source tree lists twice is copied twice: the second copy is a page
    // object of its own, so that this tree lists every page object once (the pages look alike
    // and share their content).
    if (!bCreated && IsLeafKind(GetKind(pPage.Get()))) {
        BSE_TRACE("W", "PDF Document", "Page object %d is listed more than once; a copy is made.",
                  pSourcePage->GetObjNumber());
        return CreatePageObject();
    }
    pPage->Lock();
    SetPageEntries(pPage, m_pCompliance);
    return pPage;
}

CObjectPtr CBTree::NewNode(CObject* pParent) {
    CObjectPtr pNode = m_pFile->CreateIndirectObject(0, 0, 3);
    if (pNode.IsNull())
        return pNode;
    pNode->Lock();
    pNode->AddEntry("Type", CObjectPtr(new CNameObject("Pages")));
    pNode->AddEntry("Kids", CObjectPtr(new CArrayObject()));
    pNode->AddEntry("Count", CObjectPtr(new CIntegerObject(0)));
    if (!BSE::IsNull(pParent))
        pNode->AddEntry("Parent", CObjectPtr(pParent));
    SetKind(pNode, eTreeNode);
    return pNode;
}

CObjectPtr CBTree::Insert(CObject* pNode, int nLevel) {
    CObjectPtr pHold(pNode);
    if (nLevel == 0) {
        CObjectPtr pRoot = (*pNode)["Pages"];
        if (pRoot.IsNull() || !pRoot->IsDictionary()) {
            // A catalog without a page tree gets one, so that the page is not lost.
            pRoot = NewNode(nullptr);
            if (pRoot.IsNull())
                return m_pCurrentPage;
            pNode->AddEntry("Pages", pRoot);
            m_nDepth = 1;
        }
        CObjectPtr r = Insert(pRoot, 1);
        if (r.IsNull())
            return r;
        // The root is full: the tree grows by one level.
        CObjectPtr pNewRoot = NewNode(nullptr);
        if (pNewRoot.IsNull())
            return m_pCurrentPage;
        pNewRoot->AddEntry("Count", CObjectPtr(new CIntegerObject(CountOf(pRoot))));
        CObjectPtr pKids = pNewRoot["Kids"];
        pKids->Add(pRoot);
        pRoot->AddEntry("Parent", pNewRoot);
        pNode->AddEntry("Pages", pNewRoot);
        ++m_nDepth;
        std::vector<uint8_t> flushed;
        FlushNode(pRoot, flushed, 0);
        pNode = pNewRoot;
        pHold = pNewRoot;
        nLevel = 1;
    }
    CObjectPtr pKids = KidsOf(pNode);
    if (pKids.IsNull() || !pKids->IsArray()) {
        pKids = new CArrayObject();
        pNode->AddEntry("Kids", pKids);
    }
    if (nLevel >= m_nDepth) {
        if (pKids->GetSize() >= kFanOut)
            return m_pCurrentPage;
        pKids->Add(m_pCurrentPage);
        m_pCurrentPage->AddEntry("Parent", CObjectPtr(pNode));
    } else {
        CObjectPtr pChild;
        if (pKids->GetSize() == 0) {
            pChild = NewNode(pNode);
            if (pChild.IsNull())
                return m_pCurrentPage;
            pKids->Add(pChild);
        } else {
            pChild = pKids[pKids->GetSize() - 1];
        }
        CObjectPtr r = Insert(pChild, nLevel + 1);
        if (!r.IsNull()) {
            // The full child gets no more pages.
            if (nLevel + 1 == m_nDepth)
                Park(pChild);
            if (pKids->GetSize() >= kFanOut)
                return m_pCurrentPage;
            pChild = NewNode(pNode);
            if (pChild.IsNull())
                return m_pCurrentPage;
            pKids->Add(pChild);
            if (!Insert(pChild, nLevel + 1).IsNull())
                return m_pCurrentPage;
        }
    }
    pNode->AddEntry("Count", CObjectPtr(new CIntegerObject(CountOf(pNode) + 1)));
    return CObjectPtr();
}

int CBTree::AppendPage(const CObjectPtr& pPage) {
    if (pPage.IsNull() || m_pFile == nullptr)
        return 0;
    CObjectPtr pCatalog = GetCatalog();
    if (pCatalog.IsNull() || !pCatalog->IsDictionary())
        return 0;
    if (GetInheritedEntry(pPage, "MediaBox").IsNull())
        pPage->AddEntry("MediaBox", CreateRectArray(GetDefaultMediaBox()));
    if (GetInheritedEntry(pPage, "Resources").IsNull())
        pPage->AddEntry("Resources", CObjectPtr(new CDictionaryObject()));
    m_pCurrentPage = pPage;
    CObjectPtr r = Insert(pCatalog, 0);
    m_pCurrentPage = nullptr;
    if (!r.IsNull())
        return 0;
    if (m_pageNumbers.empty())
        m_pageNumbers.push_back(0);
    m_pageNumbers.push_back(pPage->GetObjNumber());
    m_nCount = GetCount() + 1;
    m_bAppended = true;
    SetKind(pPage, ePageLeaf);
    while (pPage->IsLocked())
        pPage->Unlock();
    if (!pPage->Flush(true))
        return 0;
    pPage->Unload();
    return static_cast<int>(m_pageNumbers.size());
}

void CBTree::FlushNode(CObject* pNode, std::vector<uint8_t>& flushed, int nDepth) {
    if (BSE::IsNull(pNode) || nDepth > kMaxPageTreeDepth)
        return;
    const int n = pNode->GetObjNumber();
    if (n > 0) {
        if (static_cast<size_t>(n) >= flushed.size())
            flushed.resize(static_cast<size_t>(n) + 1, 0);
        if (flushed[static_cast<size_t>(n)] != 0)
            return;
        flushed[static_cast<size_t>(n)] = 1;
    }
    if (pNode->IsDirty()) {
        CObjectPtr pType = (*pNode)["Type"];
        if (IsName(pType, "Pages")) {
            CObjectPtr pKids = KidsOf(pNode);
            const int nKids = !pKids.IsNull() && pKids->IsArray() ? pKids->GetSize() : 0;
            for (int i = 0; i < nKids; ++i) {
                CObjectPtr pKid = pKids[i];
                if (!pKid.IsNull() && pKid->IsIndirect())
                    FlushNode(pKid, flushed, nDepth + 1);
            }
        } else if (IsName(pType, "Catalog")) {
            CObjectPtr pPages = (*pNode)["Pages"];
            if (!pPages.IsNull() && pPages->IsIndirect())
                FlushNode(pPages, flushed, nDepth + 1);
        }
    }
    if (pNode->IsLocked()) {
        pNode->Unlock();
        pNode->Flush(true);
    }
}

void CBTree::Flush() {
    CObjectPtr pCatalog = GetCatalog();
    std::vector<uint8_t> flushed;
    FlushNode(pCatalog, flushed, 0);
    std::erase_if(m_parked, [](const SParked& e) { return e.m_nFirst == 0; });
}

bool CBTree::LoadAllPages() {
    for (int i = GetCount(); i >= 1; --i)
        if (static_cast<size_t>(i) >= m_pageNumbers.size() || m_pageNumbers[static_cast<size_t>(i)] == 0)
            GetPage(i);
    return true;
}

} // namespace PDF
