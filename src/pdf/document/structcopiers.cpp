/*
 * Copies outlines, article threads and structure trees between two files by steering the general
 * object copier through a mode member. An entry method sets m_bItem or m_nMode and calls Traverse;
 * the overridden visit reads the mode to decide whether links are rebuilt or the object is copied
 * plainly. Outline and thread copies come from GetOrCreateCopy, which hands back a locked, empty
 * copy that FillFromSource fills. While siblings or beads are chained, m_bFlush is off, and each
 * copy is flushed by hand once its links are complete.
 */
#include "pdf/document/structcopiers.h"

#include <cstring>
#include <unordered_set>

#include "base/trace.h"
#include "pdf/objects/dictionary.h"
#include "pdf/objects/utilities.h"
#include "pdf/objects/values.h"

namespace PDF {

namespace {

// The start of the outline and thread visits: the target's copy of an indirect source object,
// and whether it was made now (and so must be filled by the caller, locked). Null when no copy
// can be made.
CObjectPtr GetOrCreateCopy(CFileImpl* pTarget, CObject* pObject, bool& bFill) {
    bFill = false;
    auto* pSource = pObject != nullptr ? dynamic_cast<CFileImpl*>(pObject->GetFile()) : nullptr;
    // The copy record is looked up by source file and object number, so an object without a file
    // or a positive number cannot be copied here.
    if (pTarget == nullptr || pSource == nullptr || pObject->GetObjNumber() <= 0)
        return CObjectPtr();
    bool bCreated = false;
    CObjectPtr pCopy =
        pTarget->GetOrCreateCopiedObject(pSource, pObject->GetObjNumber(), bCreated, pObject->GetFlags());
    // The lock taken here is released by the caller after filling. A copy that existed before
    // comes back with bFill false and needs only to be linked.
    if (!pCopy.IsNull() && bCreated && !pCopy->IsLocked()) {
        bFill = true;
        pCopy->Lock();
    }
    return pCopy;
}

// Fills a copy made now from its source: a dictionary value entry by entry through the filler
// (into a new dictionary that is the copy's value already), any other value and the stream
// object through Traverse.
template <class TTraverse, class TFill>
void FillFromSource(CObject* pObject, CObject* pCopy, TTraverse traverse, TFill fill) {
    CObjectPtr pValue = GetReferencedObject(pObject);
    if (!pValue.IsNull() && pValue->IsDictionary()) {
        // The dictionary must be in place before the entries are visited: fill adds to it through
        // pCopy, and a visit that leads back to this object gets the same copy, partly filled.
        pCopy->SetValueObject(CObjectPtr(new CDictionaryObject()));
        fill(pValue, pCopy);
    } else {
        pCopy->SetValueObject(traverse(pValue));
    }
    CObjectPtr pStream = pObject->GetStreamObject();
    if (!pStream.IsNull())
        pCopy->SetStreamObject(traverse(pStream));
}

bool IsKey(const char* szKey, const char* szName) {
    return std::strcmp(szKey, szName) == 0;
}

} // namespace

// Outlines -----------------------------------------------------------------------------------------

CObjectPtr CTreeCopier::CopyOutlines(CObject* pOutlines) {
    // Set only for an indirect root. A direct one does not pass through TraverseIndirectObject
    // itself, so the flag would be taken by the first indirect value inside it.
    m_bItem = pOutlines != nullptr && pOutlines->IsIndirect();
    CObjectPtr pCopy = Traverse(pOutlines);
    m_bItem = false;
    return pCopy;
}

// The flag holds for one visit and is cleared before anything below is traversed, so an action or
// destination inside an item is not mistaken for an item. The root is visited at depth 0 and its
// children at depth 1; items down to depth 199 are rebuilt, and those at depth 200 go to the plain
// copier.
CObjectPtr CTreeCopier::TraverseIndirectObject(CObject* pObject) {
    const bool bItem = m_bItem;
    m_bItem = false;
    if (!bItem || m_nItemDepth >= kMaxOutlineDepth || pObject->GetObjNumber() <= 0)
        return CObjectCopier::TraverseIndirectObject(pObject);
    return TraverseItem(pObject);
}

CObjectPtr CTreeCopier::TraverseItem(CObject* pObject) {
    bool bFill = false;
    CObjectPtr pCopy = GetOrCreateCopy(m_pTargetFile, pObject, bFill);
    if (!bFill)
        return pCopy;
    // The source stays locked while its subtree is copied, so that a First or Next leading
    // back to it is seen as a loop.
    pObject->Lock();
    FillFromSource(
        pObject, pCopy, [this](CObject* p) { return Traverse(p); },
        [this](CObject* pSource, CObject* pTarget) { CopyItemDictionary(pSource, pTarget); });
    pObject->Unlock();
    pCopy->Unlock();
    // Within CopyChildren m_bFlush is false, because the item still has to get its Parent, Prev
    // and Next there.
    if (m_bFlush)
        pCopy->Flush(true);
    return pCopy;
}

// Link entries are dropped and CopyChildren writes them anew. Count is written there too, so an
// item without First ends up without a Count.
void CTreeCopier::CopyItemDictionary(CObject* pSource, CObject* pTarget) {
    for (int nPos = pSource->GetBegin(); nPos != pSource->GetEnd(); nPos = pSource->GetNext(nPos)) {
        const char* szKey = pSource->GetKey(nPos);
        if (IsKey(szKey, "Prev") || IsKey(szKey, "Next") || IsKey(szKey, "Last") || IsKey(szKey, "Parent") ||
            IsKey(szKey, "Count"))
            continue;
        CObjectPtr pValue = pSource->GetValue(nPos);
        if (IsKey(szKey, "First")) {
            ++m_nItemDepth;
            CopyChildren(pSource, pValue, pTarget);
            --m_nItemDepth;
            continue;
        }
        CObjectPtr pResult = TraverseEntry(szKey, pValue);
        if (!pResult.IsNull())
            pTarget->AddEntry(szKey, pResult);
    }
}

// Copies the sibling chain that starts at pFirst and links it under pTarget. Each source sibling's
// subtree is complete before the next is visited, so the recursion goes deeper per level, not per
// sibling.
void CTreeCopier::CopyChildren(CObject* pSource, CObject* pFirst, CObject* pTarget) {
    if (pFirst == nullptr)
        return;
    // A locked source is one whose copying is still under way further up, so following it would
    // never end.
    if (pFirst->IsIndirect() && pFirst->IsLocked()) {
        BSE_TRACE("E", "pdfcopy", "Loop detected in tree for obj %d", pFirst->GetObjNumber());
        return;
    }
    const bool bFlush = m_bFlush;
    m_bFlush = false;
    std::vector<CObjectPtr> visited;
    CObjectPtr s(pFirst);
    m_bItem = s->IsIndirect();
    CObjectPtr c = Traverse(s);
    m_bItem = false;
    if (c.IsNull()) {
        m_bFlush = bFlush;
        return;
    }
    pTarget->AddEntry("First", c);
    int64_t nCount = 0;
    for (;;) {
        // Reads the copy's Count, which its own children have already set. Three children, the
        // second open with Count 2, give 1 + 3 + 1 = 5; a closed child with Count -2 adds just 1
        // for itself.
        CObjectPtr pCount = c["Count"];
        nCount += 1 + (!pCount.IsNull() && pCount->IsInteger() && pCount->GetIntegerValue() >= 0
                           ? pCount->GetIntegerValue()
                           : 0);
        // TraverseItem has released its lock by now. Locking again until the whole chain is done
        // makes a later Next to this sibling show up as a loop.
        if (s->IsIndirect()) {
            visited.push_back(s);
            s->Lock();
        }
        c->AddEntry("Parent", CObjectPtr(pTarget));
        s = s["Next"];
        if (s.IsNull())
            break;
        if (s->IsIndirect() && s->IsLocked()) {
            BSE_TRACE("E", "pdfcopy", "Loop detected in tree for obj %d", s->GetObjNumber());
            break;
        }
        m_bItem = s->IsIndirect();
        CObjectPtr n = Traverse(s);
        m_bItem = false;
        if (n.IsNull())
            break;
        c->AddEntry("Next", n);
        n->AddEntry("Prev", c);
        // With Next set, c is complete and can be flushed. n stays locked meanwhile, since c
        // refers to it and its own Parent and Next are still to come.
        n->Lock();
        c->Flush(true);
        n->Unlock();
        c = n;
    }
    pTarget->AddEntry("Last", c);
    // Only the sign is taken from the source: a negative Count marks the item as closed. The
    // number is the sum of the copies, so 5 becomes -5 for a closed item.
    CObjectPtr pSourceCount = pSource->operator[]("Count");
    const bool bClosed =
        !pSourceCount.IsNull() && pSourceCount->IsInteger() && pSourceCount->GetIntegerValue() < 0;
    // The sum is kept in 64 bits and limited before the cast; the negated limit fits an int as
    // well.
    if (nCount > INT32_MAX)
        nCount = INT32_MAX;
    pTarget->AddEntry("Count", CObjectPtr(new CIntegerObject(static_cast<int>(bClosed ? -nCount : nCount))));
    c->Flush(true);
    for (CObjectPtr& p : visited) {
        p->Unlock();
        p->Unload();
    }
    m_bFlush = bFlush;
}

// Threads and beads --------------------------------------------------------------------------------

CObjectPtr CListCopier::TraverseIndirectObject(CObject* pObject) {
    // The source is not locked here. A way back to an object being copied ends at its copy record,
    // which gives bFill false.
    if (m_nMode == ePlain || pObject->GetObjNumber() <= 0)
        return CObjectCopier::TraverseIndirectObject(pObject);
    bool bFill = false;
    CObjectPtr pCopy = GetOrCreateCopy(m_pTargetFile, pObject, bFill);
    if (!bFill)
        return pCopy;
    FillFromSource(
        pObject, pCopy, [this](CObject* p) { return Traverse(p); },
        [this](CObject* pSource, CObject* pTarget) { CopyDictionary(pSource, pTarget); });
    pCopy->Unlock();
    if (m_bFlush)
        pCopy->Flush(true);
    return pCopy;
}

// The mode for each value depends on the current mode and the key, and is put back after the
// entry, because nested visits share m_nMode.
void CListCopier::CopyDictionary(CObject* pSource, CObject* pTarget) {
    const int nMode = m_nMode;
    for (int nPos = pSource->GetBegin(); nPos != pSource->GetEnd(); nPos = pSource->GetNext(nPos)) {
        const char* szKey = pSource->GetKey(nPos);
        CObjectPtr pValue = pSource->GetValue(nPos);
        CObjectPtr pResult;
        // CopyBeadChain links the neighbours itself, so they are not followed from here.
        if (nMode == eBead && (IsKey(szKey, "V") || IsKey(szKey, "N"))) {
            continue;
        } else if (nMode == eBead && IsKey(szKey, "P")) {
            // The page is only looked up, not traversed, so copying a bead does not pull its page
            // into the target.
            auto* pPageFile = pValue.IsNull() ? nullptr : dynamic_cast<CFileImpl*>(pValue->GetFile());
            if (pPageFile != nullptr && pValue->IsIndirect())
                pResult = m_pTargetFile->GetCopiedObject(pPageFile, pValue->GetObjNumber());
        } else {
            m_nMode = nMode == eBead && IsKey(szKey, "T")     ? eThread
                      : nMode == eThread && IsKey(szKey, "F") ? eBead
                                                              : ePlain;
            pResult = Traverse(pValue);
        }
        m_nMode = nMode;
        if (!pResult.IsNull())
            pTarget->AddEntry(szKey, pResult);
    }
}

// Copies the first bead, then follows N and links each new copy to the one before it. A chain A,
// B, C whose N leads back to B stops there and is closed as A, B, C, A. A single bead becomes its
// own N and V.
CObjectPtr CListCopier::CopyBeadChain(CObject* pBead) {
    const bool bFlush = m_bFlush;
    m_bFlush = false;
    m_nMode = eBead;
    CObjectPtr c0 = Traverse(pBead);
    if (c0.IsNull() || !c0->IsDirty() || pBead == nullptr || !pBead->IsIndirect()) {
        m_bFlush = bFlush;
        return c0;
    }
    // The first bead's V is known only after the last bead is reached, so it stays locked and is
    // left out of the flushes in the loop.
    c0->Lock();
    CObjectPtr p = c0;
    // Beads already in the ring: a chain of N links that runs into a cycle not through the
    // first bead ends at the first bead met again.
    std::unordered_set<int> ring{pBead->GetObjNumber()};
    CObjectPtr s = pBead->operator[]("N");
    while (!s.IsNull() && s->IsIndirect() && ring.insert(s->GetObjNumber()).second) {
        m_nMode = eBead;
        CObjectPtr c = Traverse(s);
        if (c.IsNull())
            break;
        p->AddEntry("N", c);
        c->AddEntry("V", p);
        c->Lock();
        if (p != c0)
            p->Flush(true);
        c->Unlock();
        p = c;
        s = s["N"];
    }
    c0->AddEntry("V", p);
    p->AddEntry("N", c0);
    if (p != c0)
        p->Flush(true);
    c0->Unlock();
    c0->Flush(true);
    m_bFlush = bFlush;
    return c0;
}

// The beads are copied first, so that the thread's F finds the first bead's copy already linked in
// its ring.
CObjectPtr CListCopier::CopyThread(CObject* pThread) {
    if (pThread == nullptr)
        return CObjectPtr();
    CObjectPtr pFirst = pThread->operator[]("F");
    if (!pFirst.IsNull())
        CopyBeadChain(pFirst);
    m_nMode = eThread;
    CObjectPtr pCopy = Traverse(pThread);
    m_nMode = ePlain;
    return pCopy;
}

// Structure tree ----------------------------------------------------------------------------------

CStructTreeCopier::CStructTreeCopier(CFileImpl* pSourceFile, CFileImpl* pTargetFile)
    : CObjectCopier(pSourceFile, pTargetFile) {
    m_nFlags = 2;
}

CObjectPtr CStructTreeCopier::CopyRoot(CObject* pRoot) {
    m_nMode = eRoot;
    CObjectPtr pCopy = Traverse(pRoot);
    m_nMode = ePlain;
    return pCopy;
}

// The mode is eElement while K is traversed, so dictionaries among the kids also take their K
// first. For the other entries it is ePlain, and a K inside them is an ordinary key.
// TraverseDictionary treats eRoot and eElement alike.
CObjectPtr CStructTreeCopier::TraverseDictionary(CObject* pObject) {
    const int nMode = m_nMode;
    CObjectPtr pNew(new CDictionaryObject());
    if (nMode != ePlain) {
        CObjectPtr pKids = pObject->operator[]("K");
        if (!pKids.IsNull()) {
            m_nMode = eElement;
            CObjectPtr pResult = Traverse(pKids);
            m_nMode = nMode;
            if (!pResult.IsNull())
                pNew->AddEntry("K", pResult);
        }
    }
    for (int nPos = pObject->GetBegin(); nPos != pObject->GetEnd(); nPos = pObject->GetNext(nPos)) {
        const char* szKey = pObject->GetKey(nPos);
        if (nMode != ePlain && IsKey(szKey, "K"))
            continue;
        m_nMode = ePlain;
        CObjectPtr pResult = TraverseEntry(szKey, pObject->GetValue(nPos));
        m_nMode = nMode;
        if (!pResult.IsNull())
            pNew->AddEntry(szKey, pResult);
    }
    return pNew;
}

CObjectPtr CStructTreeCopier::TraverseIndirectObject(CObject* pObject) {
    CObjectPtr pCopy = CObjectCopier::TraverseIndirectObject(pObject);
    pObject->Unload();
    return pCopy;
}

} // namespace PDF
