/*
 * Walks or copies a graph of objects with an explicit queue in place of recursion through
 * references. Traverse sends an indirect object to TraverseReference, which queues it, and the
 * outermost Traverse then drains the queue through the virtual ProcessPending. The copier replaces
 * those steps: TraverseReference obtains a locked copy from the target file, and ProcessObject
 * later fills, unlocks and flushes it. The queue and the visited bits are shared by both classes
 * and outlast a single Traverse call, so an object handled once is skipped by later calls on the
 * same instance. The copier needs a target file set before it meets a reference, or it gives null
 * for it.
 */
#include "schema/nonrec.h"

#include "base/trace.h"
#include "pdf/objects/array.h"
#include "pdf/objects/dictionary.h"
#include "pdf/objects/containercopy.h"
#include "pdf/objects/indirect.h"

namespace PDF {

namespace {

// Counts one active Traverse call while it lives.
class CNonRecCall {
public:
    // The count is lowered in the destructor so that it is right again when an exception leaves
    // Traverse.
    explicit CNonRecCall(int& nCalls) : m_nCalls(nCalls) { ++m_nCalls; }
    ~CNonRecCall() { --m_nCalls; }
    CNonRecCall(const CNonRecCall&) = delete;
    CNonRecCall& operator=(const CNonRecCall&) = delete;

private:
    int& m_nCalls;
};

// Null for a null object, and also when the object's file is not a CFileImpl, since the cast then
// fails.
CFileImpl* NonRecFileOf(CObject* pObject) {
    return BSE::IsNull(pObject) ? nullptr : dynamic_cast<CFileImpl*>(pObject->GetFile());
}

} // namespace

// CObjectTraverserNonRec ----------------------------------------------------------------------

size_t CObjectTraverserNonRec::NumberOf(CObject* pObject) {
    if (BSE::IsNull(pObject))
        return 0;
    const int n = pObject->GetObjNumber();
    return n > 0 ? static_cast<size_t>(n) : 0;
}

CObjectPtr CObjectTraverserNonRec::Traverse(CObject* pObject) {
    CNonRecCall call(m_nActiveCalls);
    CObjectPtr pResult;
    // The count already includes this call, so 1 means that no other Traverse is running. Nested
    // calls leave the queue alone, which keeps the call stack short.
    const bool bOutermost = m_nActiveCalls == 1 && !m_bProcessing;
    try {
        if (!BSE::IsNull(pObject) && pObject->GetType() == eIndirect)
            pResult = TraverseReference(pObject);
        else
            pResult = CObjectTraverser::Traverse(pObject);
        // The result is fixed before the queue is drained, so a copy returned from here is already
        // the final object and is filled during the drain.
        if (bOutermost) {
            m_bProcessing = true;
            ProcessPending();
            m_bProcessing = false;
        }
    } catch (...) {
        // Nested calls just pass the exception on; the outermost one resets the flag and clears
        // the queue, leaving the instance without stale entries.
        if (bOutermost) {
            m_bProcessing = false;
            AbandonPending();
        }
        throw;
    }
    return pResult;
}

CObjectPtr CObjectTraverserNonRec::TraverseReference(CObject* pObject) {
    // Grown at queueing time because ProcessPending reads the bit before SetVisited has had a
    // chance to grow the vector.
    Reserve(m_visited, NumberOf(pObject));
    m_pending.emplace_back(pObject);
    return pObject;
}

CObjectPtr CObjectTraverserNonRec::PopPending() {
    if (m_pending.empty())
        return CObjectPtr();
    // Moved out before pop_back destroys the slot, so the object remains held while the caller
    // works on it.
    CObjectPtr pObject = std::move(m_pending.back());
    m_pending.pop_back();
    return pObject;
}

void CObjectTraverserNonRec::ProcessPending() {
    while (!m_pending.empty()) {
        CObjectPtr pObject = PopPending();
        if (pObject.IsNull())
            continue;
        const size_t n = NumberOf(pObject);
        if (IsVisited(n))
            continue;
        TraverseIndirectObject(pObject);
        // Marked after the visit. If object 5 refers to itself, the visit queues 5 again while its
        // bit is still clear; the repeat is then popped, found visited and skipped.
        SetVisited(n);
    }
}

CObjectPtr CObjectTraverserNonRec::TraverseIndirectObject(CObject* pObject) {
    if (BSE::IsNull(pObject))
        return CObjectPtr();
    CObjectPtr pValue = pObject->GetValueObject();
    Traverse(pValue.Get());
    CObjectPtr pStream = pObject->GetStreamObject();
    Traverse(pStream.Get());
    return pObject;
}

// CObjectCopierNonRec -------------------------------------------------------------------------

CObjectCopierNonRec::CObjectCopierNonRec(CFileImpl* pSourceFile, CFileImpl* pTargetFile) {
    SetFiles(pSourceFile, pTargetFile);
}

bool CObjectCopierNonRec::SetFiles(CFileImpl* pSourceFile, CFileImpl* pTargetFile) {
    // Both pointers are kept even when the registration fails; the return value alone reports
    // that.
    m_sourceFile = pSourceFile;
    m_targetFile = pTargetFile;
    return RegisterCopyFiles(pSourceFile, pTargetFile);
}

CObjectPtr CObjectCopierNonRec::TraverseDictionary(CObject* pObject) {
    if (BSE::IsNull(pObject))
        return CObjectPtr(new CDictionaryObject());
    // Passing this copier in routes each entry back through its virtual methods, which is how a
    // derived class can handle entries by key.
    return CopyDictionaryEntries(*this, pObject);
}

CObjectPtr CObjectCopierNonRec::TraverseArray(CObject* pObject) {
    if (BSE::IsNull(pObject))
        return CObjectPtr(new CArrayObject());
    return CopyArrayElements(*this, pObject);
}

CObjectPtr CObjectCopierNonRec::OnDepthExceeded(CObject*) {
    return CObjectPtr();
}

CObjectPtr CObjectCopierNonRec::GetOrCreateCopy(CObject* pSource, bool& bCreated) {
    bCreated = false;
    if (m_targetFile == nullptr || BSE::IsNull(pSource))
        return CObjectPtr();
    const size_t n = NumberOf(pSource);
    if (n == 0) {
        // Not in its file's table: no copy could be found again, so none is made.
        BSE_TRACE("E", "PDF copier", "Indirect object has not been created.");
        return CObjectPtr();
    }
    const int nFlags = m_iNewObjectFlags == 3 ? pSource->GetFlags() : m_iNewObjectFlags;
    // A source file that the target has not registered gives null (the target traces why).
    CObjectPtr pCopy = m_targetFile->GetOrCreateCopiedObject(NonRecFileOf(pSource), static_cast<int>(n), bCreated, nFlags);
    if (pCopy.IsNull()) {
        // Cleared so that a caller testing bCreated does not queue a source that has no copy.
        bCreated = false;
        return pCopy;
    }
    // Only a copy made by this call is locked and marked. One that existed before keeps its state,
    // because its lock may belong to somebody else.
    if (bCreated) {
        Reserve(m_visited, n);
        Reserve(m_madeHere, n);
        m_madeHere.SetBit(n, true);
        pCopy->Lock();
    }
    return pCopy;
}

CObjectPtr CObjectCopierNonRec::TraverseReference(CObject* pObject) {
    bool bCreated = false;
    CObjectPtr pCopy = GetOrCreateCopy(pObject, bCreated);
    // A source is queued when its copy is made, not each time it is met; later references simply
    // receive the same copy.
    if (bCreated)
        m_pending.emplace_back(pObject);
    return pCopy;
}

CObjectPtr CObjectCopierNonRec::TraverseIndirectObject(CObject* pObject) {
    CObjectPtr pCopy;
    // Looks the copy up and never makes one, so GetOrCreateCopy must have run for this object
    // first.
    if (m_targetFile != nullptr && !BSE::IsNull(pObject))
        pCopy = m_targetFile->GetCopiedObject(NonRecFileOf(pObject), pObject->GetObjNumber());
    if (pCopy.IsNull()) {
        BSE_TRACE("E", "PDF copier", "Indirect object has not been created.");
        return CObjectPtr();
    }
    CObjectPtr pValue = pObject->GetValueObject();
    pCopy->SetValueObject(Traverse(pValue.Get()));
    CObjectPtr pStream = pObject->GetStreamObject();
    pCopy->SetStreamObject(Traverse(pStream.Get()));
    return pCopy;
}

void CObjectCopierNonRec::ProcessObject(CObject* pSource) {
    const size_t n = NumberOf(pSource);
    // The copy made and locked when the source was reached; it stays locked while it fills.
    CObjectPtr pLocked;
    // Limited to copies made here, so that a lock set by another owner is not released below.
    if (m_targetFile != nullptr && n > 0 && IsMadeHere(n))
        pLocked = m_targetFile->GetCopiedObject(NonRecFileOf(pSource), static_cast<int>(n));
    // Whether the source's value is loaded now for the copy (it is dropped again after).
    auto* pIndirect = dynamic_cast<CIndirectObject*>(pSource);
    // Counts as already loaded when the source is no CIndirectObject; the test after the copy then
    // stops before it dereferences the null pointer.
    const bool bHadValue = pIndirect == nullptr || pIndirect->IsLoaded();
    CObjectPtr pCopy;
    try {
        pCopy = TraverseIndirectObject(pSource);
    } catch (...) {
        // Marked on failure too, so that AbandonPending skips this source if it is still queued
        // and does not unlock its copy again.
        SetVisited(n);
        if (!pLocked.IsNull() && pLocked->IsLocked())
            pLocked->Unlock();
        throw;
    }
    SetVisited(n);
    const bool bLoadedForCopy = !bHadValue && pIndirect->IsLoaded();
    if (!pLocked.IsNull() && pLocked->IsLocked())
        pLocked->Unlock();
    // The order of the tests matters: the source is unloaded only after a flush that reported
    // success, and only if its value was loaded for this copy. A value that was loaded beforehand
    // stays.
    if (!pCopy.IsNull() && m_bFlush && pCopy->Flush(true) && bLoadedForCopy)
        pSource->Unload(); // leaves a dirty or locked source alone
}

void CObjectCopierNonRec::ProcessPending() {
    while (!m_pending.empty()) {
        CObjectPtr pObject = PopPending();
        if (pObject.IsNull() || IsVisited(NumberOf(pObject)))
            continue;
        ProcessObject(pObject);
    }
}

// Releases the locks set in GetOrCreateCopy for copies that will no longer be filled; without this
// they would stay locked after the failure.
void CObjectCopierNonRec::AbandonPending() {
    for (CObjectPtr& pSource : m_pending) {
        const size_t n = NumberOf(pSource);
        if (pSource.IsNull() || n == 0 || IsVisited(n) || m_targetFile == nullptr)
            continue;
        CObjectPtr pCopy = m_targetFile->GetCopiedObject(NonRecFileOf(pSource), static_cast<int>(n));
        if (!pCopy.IsNull() && pCopy->IsLocked())
            pCopy->Unlock();
        SetVisited(n); // so that a repeat in the queue is not unlocked twice
    }
    m_pending.clear();
}

} // namespace PDF
