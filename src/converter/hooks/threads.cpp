// Article threads in the copy: each thread and its beads get one copy each, and the beads are
// linked again by a loop over the input's N chain into a closed ring whose T is the thread.
// Choice made here: a chain that ends without coming back to its first bead (which the format
// does not allow) is closed all the same; so is one cut at a bead that cannot be copied.
#include <deque>
#include <set>
#include <utility>
#include <string>

#include "converter/converter.h"
#include "converter/hooks/keytags.h"
#include "converter/hooks/structure.h"
#include "converter/reporting.h"
#include "pdf/objects/array.h"
#include "pdf/objects/dictionary.h"
#include "pdf/objects/utilities.h"

namespace PDF {

namespace {

// The copy of a thread or bead made now gets its entries; links set on it meanwhile (by a
// ring walk that reached it from elsewhere) stay.
void SetThreadCopyValue(CObject* pCopy, const CObjectPtr& pValue) {
    CObjectPtr pOld = pCopy->GetValueObject();
    if (!pOld.IsNull() && pOld->IsDictionary())
        for (const char* szLink : {"N", "V"})
            if (!(*pOld)[szLink].IsNull() && (*pValue)[szLink].IsNull())
                pValue->AddEntry(szLink, (*pOld)[szLink]);
    pCopy->SetValueObject(pValue);
}

} // namespace

// The entries of a thread or bead copied into its new copy: a thread's first bead with its
// ring, a bead's thread and its page (only as the copy of a page of the page tree); a bead's
// links are made by the ring walk. Every other entry is copied without a role.
void CConverter::FillThreadCopy(CObject* pInput, const CObjectPtr& pCopy, bool bBead, bool& bDeferred) {
    ScopedObjectAssignment<const void*> role(m_keyTag, nullptr);
    CObjectPtr pValue = DirectValue(pInput);
    if (pValue.IsNull() || !pValue->IsDictionary())
        pValue = new CDictionaryObject();
    CObjectPtr pDictionary(new CDictionaryObject());
    for (int nPos = pValue->GetBegin(); nPos != pValue->GetEnd(); nPos = pValue->GetNext(nPos)) {
        const char* szKey = pValue->GetKey(nPos);
        if (szKey == nullptr)
            continue;
        const std::string key(szKey);
        if (bBead && (key == "N" || key == "V"))
            continue;
        CObjectPtr pEntry = pValue->GetValue(nPos);
        m_keyTag = bBead && key == "P" ? PageKeys : nullptr;
        CObjectPtr pResult;
        if (!bBead && key == "F") {
            if (m_threadDepth > kMaxThreadNesting) {
                // Threads reached through the beads of other threads this deep get their ring
                // when the outermost copy is done; the copy stays held until then.
                m_pendingThreads.emplace_back(pCopy, pEntry);
                bDeferred = true;
                continue;
            }
            pResult = CopyBeadRing(pEntry.Get());
        } else if (bBead && key == "T") {
            pResult = CopyThread(pEntry.Get());
        } else {
            pResult = Traverse(pEntry.Get());
        }
        if (!pResult.IsNull())
            pDictionary->AddEntry(szKey, pResult);
    }
    SetThreadCopyValue(pCopy.Get(), pDictionary);
    CObjectPtr pStream = pInput->GetStreamObject();
    if (!pStream.IsNull())
        pCopy->SetStreamObject(Traverse(pStream.Get()));
}

CObjectPtr CConverter::CopyThreadNow(CObject* pThread) {
    bool bCreated = false;
    CObjectPtr pCopy =
        GetOrCreateOutputCopy(GetOutputFile(), pThread, pThread != nullptr ? pThread->GetFlags() : 3, bCreated);
    if (pCopy.IsNull() || !bCreated || pCopy->IsLocked())
        return pCopy;
    pCopy->Lock();
    bool bDeferred = false;
    {
        struct SUnlock {
            CObject* p;
            ~SUnlock() { p->Unlock(); }
        } unlock{pCopy.Get()};
        FillThreadCopy(pThread, pCopy, false, bDeferred);
    }
    if (bDeferred)
        pCopy->Lock();
    else if (GetFlush())
        pCopy->Flush(true);
    return pCopy;
}

namespace {

struct SThreadNesting {
    explicit SThreadNesting(int& n) : m_n(n) { ++m_n; }
    ~SThreadNesting() { --m_n; }
    SThreadNesting(const SThreadNesting&) = delete;
    SThreadNesting& operator=(const SThreadNesting&) = delete;
    int& m_n;
};

} // namespace

// A thread or a bead ring copied one nesting level deeper; the rings put aside follow when the
// outermost copy is done.
CObjectPtr CConverter::CopyThreadPart(CObject* pObject, bool bBead) {
    CObjectPtr pCopy;
    {
        SThreadNesting nesting(m_threadDepth);
        pCopy = bBead ? CopyBeadRingNow(pObject) : CopyThreadNow(pObject);
    }
    FinishPendingThreads();
    return pCopy;
}

CObjectPtr CConverter::CopyThread(CObject* pThread) {
    return CopyThreadPart(pThread, false);
}

CObjectPtr CConverter::CopyBeadRing(CObject* pBead) {
    return CopyThreadPart(pBead, true);
}

// The rings of the threads put aside, one after the other, once the outermost copy is done.
void CConverter::FinishPendingThreads() {
    if (m_threadDepth != 0 || m_finishingThreads)
        return;
    ScopedObjectAssignment<bool> finishing(m_finishingThreads, true);
    while (!m_pendingThreads.empty()) {
        std::pair<CObjectPtr, CObjectPtr> pending = m_pendingThreads.front();
        m_pendingThreads.pop_front();
        CObjectPtr pRing;
        {
            SThreadNesting nesting(m_threadDepth);
            pRing = CopyBeadRingNow(pending.second.Get());
        }
        if (!pRing.IsNull())
            pending.first->AddEntry("F", pRing);
        pending.first->Unlock();
        if (GetFlush())
            pending.first->Flush(true);
    }
}

CObjectPtr CConverter::CopyBeadRingNow(CObject* pBead) {
    CObjectPtr pFirst, pPrevious, pExisting;
    CObjectPtr pInput(pBead);
    std::set<CObject*> walk;
    bool bClosed = false;
    auto writeOut = [this](const CObjectPtr& p) {
        if (!p.IsNull() && GetFlush())
            p->Flush(true);
    };
    while (!pInput.IsNull()) {
        bool bCreated = false;
        CObjectPtr pCopy = GetOrCreateOutputCopy(GetOutputFile(), pInput.Get(), pInput->GetFlags(), bCreated);
        if (pCopy.IsNull()) {
            // A bead that cannot be copied ends the chain; the beads before it stay linked.
            break;
        }
        if (!bCreated) {
            // Round to a bead copied before: the ring closes there, at this walk's first bead
            // when the chain runs back into a bead of this walk.
            if (!pPrevious.IsNull()) {
                CObjectPtr pClose = walk.count(pCopy.Get()) != 0 ? pFirst : pCopy;
                pClose->AddEntry("V", pPrevious);
                pPrevious->AddEntry("N", pClose);
                writeOut(pPrevious);
                bClosed = true;
            }
            if (pFirst.IsNull())
                pExisting = pCopy;
            break;
        }
        walk.insert(pCopy.Get());
        if (!pCopy->IsLocked()) {
            pCopy->Lock();
            struct SUnlock {
                CObject* p;
                ~SUnlock() { p->Unlock(); }
            } unlock{pCopy.Get()};
            bool bDeferred = false;
            FillThreadCopy(pInput.Get(), pCopy, true, bDeferred);
        }
        if (pPrevious.IsNull()) {
            pFirst = pCopy;
            // Held until the ring is closed, so that it is written once, complete.
            pFirst->Lock();
        } else {
            pCopy->Lock();
            pCopy->AddEntry("V", pPrevious);
            pCopy->Unlock();
            pPrevious->AddEntry("N", pCopy);
            writeOut(pPrevious);
        }
        pPrevious = pCopy;
        pInput = (*pInput)["N"];
    }
    if (pFirst.IsNull())
        return pExisting;
    // A chain that ends without coming round is closed into a ring all the same.
    if (!bClosed) {
        pFirst->AddEntry("V", pPrevious);
        pPrevious->AddEntry("N", pFirst);
    }
    pFirst->Unlock();
    writeOut(pPrevious);
    writeOut(pFirst);
    return pFirst;
}

CObjectPtr CConverter::CopyPageBeads(const CObjectPtr& pBeads) {
    CObjectPtr pResult(new CArrayObject());
    CObjectPtr pArray = DirectValue(pBeads.Get());
    const int nCount = !pArray.IsNull() && pArray->IsArray() ? pArray->GetSize() : 0;
    for (int i = 0; i < nCount; ++i) {
        CObjectPtr pBead = CopyBeadRing((*pArray)[i].Get());
        if (!pBead.IsNull())
            pResult->Add(pBead);
    }
    return pResult;
}

} // namespace PDF
