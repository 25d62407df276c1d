// The non-recursive walk and copy of an object graph.
//
// CObjectTraverserNonRec walks everything reachable from an object without recursing through
// indirect references: a reference met during the walk is put on an explicit stack (last in,
// first out), and the outermost Traverse call works the stack off before it returns, visiting
// the content of each indirect object once (a bit per source object number). Only direct
// values nested in one another are walked by recursion, so the call stack grows with the
// nesting of direct values (bounded by the traverser's depth limit), not with the length of
// reference chains (page trees, outline chains, action chains, annotation cycles).
//
// CObjectCopierNonRec copies with the same discipline from a source file into a target file:
// a reference gives the target's copy of the object (made and locked on first sight, then
// queued); a queued copy is filled with the copies of the source's value and stream object,
// unlocked and, with the flush flag, written out at once. Dictionaries and arrays are rebuilt,
// scalars and stream data objects are shared with the source. A value nested deeper than the
// traverser's limit is dropped from the copy (traced, IsDepthExceeded answers true).
//
// Pending objects are held by counted pointers while they wait: a file may release indirect
// objects that nobody holds.
#pragma once

#include <vector>

#include "base/bitvector.h"
#include "pdf/objects/object.h"
#include "pdf/objects/pdffile.h"
#include "pdf/objects/traverser.h"

namespace PDF {

class CObjectTraverserNonRec : public CObjectTraverser {
public:
    CObjectTraverserNonRec() = default;
    CObjectTraverserNonRec(const CObjectTraverserNonRec&) = delete;
    CObjectTraverserNonRec& operator=(const CObjectTraverserNonRec&) = delete;

    // Dispatches as the base does, except that an indirect object goes to TraverseReference;
    // the outermost call then works off the pending objects (ProcessPending) before it returns.
    CObjectPtr Traverse(CObject* pObject) override;
    // Visits the object's value and stream object (results dropped); no lock is taken: the
    // visited bits keep an object from being entered twice. Answers the object.
    CObjectPtr TraverseIndirectObject(CObject* pObject) override;

    // Queues the object (every time it is met; the drain skips repeats) and answers it.
    virtual CObjectPtr TraverseReference(CObject* pObject);
    // Pops pending objects until none is left; each object not visited yet is visited
    // (TraverseIndirectObject) and marked.
    virtual void ProcessPending();

    // The object number a walk keys an object by: 0 for a null or unnumbered object.
    static size_t NumberOf(CObject* pObject);

protected:
    // Grows the bit vector so that it holds bit n.
    static void Reserve(CBitVector& bits, size_t n) {
        if (bits.GetSize() <= n)
            bits.SetSize(n + 1);
    }
    bool IsVisited(size_t n) const { return m_visited.GetBit(n); }
    void SetVisited(size_t n) {
        Reserve(m_visited, n);
        m_visited.SetBit(n, true);
    }
    // The next pending object (null when none is left).
    CObjectPtr PopPending();
    // After a failure of the outermost call: forgets what is still queued.
    virtual void AbandonPending() { m_pending.clear(); }

    bool m_bProcessing = false;
    CBitVector m_visited;
    std::vector<CObjectPtr> m_pending;

private:
    int m_nActiveCalls = 0;
};

class CObjectCopierNonRec : public CObjectTraverserNonRec {
public:
    // Flush flag on, flags 3, then SetFiles. Either file may be null.
    explicit CObjectCopierNonRec(CFileImpl* pSourceFile = nullptr, CFileImpl* pTargetFile = nullptr);
    // (A failure that leaves the outermost Traverse unlocks and forgets the queued copies.)
    ~CObjectCopierNonRec() override = default;
    CObjectCopierNonRec(const CObjectCopierNonRec&) = delete;
    CObjectCopierNonRec& operator=(const CObjectCopierNonRec&) = delete;

    // Stores both files; when both are given, the target registers the source and the source
    // records the target. True when both are given and registered.
    bool SetFiles(CFileImpl* pSourceFile, CFileImpl* pTargetFile);
    CFileImpl* GetSourceFile() const { return m_sourceFile; }
    CFileImpl* GetTargetFile() const { return m_targetFile; }

    bool GetFlush() const { return m_bFlush; }
    void SetFlush(bool bFlush) { m_bFlush = bFlush; }
    // The object-stream flags of new copies; 3 gives each copy the flags of its source object.
    int GetFlags() const { return m_iNewObjectFlags; }
    void SetFlags(int nFlags) { m_iNewObjectFlags = nFlags; }

    // A new dictionary with TraverseEntry's result for each entry (null: the entry is absent).
    CObjectPtr TraverseDictionary(CObject* pObject) override;
    // A new array of the source's size with TraverseElement's result at each index.
    CObjectPtr TraverseArray(CObject* pObject) override;
    // Fills the target's copy of the object with the copies of the source's value and stream
    // object and answers it; without a copy: traced ("Indirect object has not been created."),
    // null.
    CObjectPtr TraverseIndirectObject(CObject* pObject) override;
    // The target's copy of the object (null when none can be made); a copy made now is locked
    // and queued.
    CObjectPtr TraverseReference(CObject* pObject) override;
    // Fills each queued copy not filled yet, unlocks it and, with the flush flag, flushes it.
    void ProcessPending() override;

protected:
    // A value beyond the depth limit is dropped from the copy.
    CObjectPtr OnDepthExceeded(CObject* pObject) override;

    // The target's copy of the source, made now when bCreated; null when none can be made. A
    // copy made now is locked and marked as made by this copier.
    CObjectPtr GetOrCreateCopy(CObject* pSource, bool& bCreated);
    // True when this copier made the copy of source object n.
    bool IsMadeHere(size_t n) const { return m_madeHere.GetBit(n); }
    // Fills the copy of the popped source (TraverseIndirectObject), marks it, unlocks and
    // flushes the copy, and drops the source's value again when it was loaded for the copy.
    void ProcessObject(CObject* pSource);

    bool m_bFlush = true;
    CFileImpl* m_sourceFile = nullptr;
    CFileImpl* m_targetFile = nullptr;
    int m_iNewObjectFlags = 3;

    // Unlocks the copies of the objects still queued and forgets them.
    void AbandonPending() override;

private:
    CBitVector m_madeHere;
};

} // namespace PDF
