// The object copier: copies PDF objects from one open file (the source) into another (the
// target) by walking them with the traverser.
//
// Dictionaries and arrays are rebuilt as new objects, each indirect object of the source becomes
// exactly one new indirect object of the target, and scalar objects and stream data objects are
// shared with the source (so a copied stream keeps the source's filters and encoded data). To
// copy an object, call Traverse on it and take the result.
//
// Which copy belongs to which source object is kept by the target file's copy maps, not by the
// copier: the mapping is recorded before the value of a new copy is walked, so references back
// to an object whose copy is still being built resolve to that copy (cycles copy in one pass),
// and a later copier between the same two files finds the copies made before. A source object
// that cannot be copied (no file, or a file that is not registered with the target) gives null:
// the entry disappears from a copied dictionary and becomes a null element of a copied array.
//
// Depth. Direct nesting is bounded by the traverser's limit; a value that lies deeper is dropped
// (the traverser traces it and IsDepthExceeded answers true). Indirect objects nested deeper than
// kMaxIndirectDepth copies, or met deeper than kDeferDepth values, are not walked recursively: their copy is made, mapped and locked as
// usual, and put in a queue that the outermost Traverse (or TraverseIndirectObject) call works off
// iteratively before it returns. So long chains (outline items linked by /Next, /Parent and /Kids
// chains) copy completely with a bounded stack, and every copy is complete when the outermost call
// returns. A queued copy stays locked until it is filled, so that nothing flushes it empty.
//
// An indirect source object without a positive number (one that is not in its file's table) has
// no entry in the copy map and gets a new copy each time it is reached; only while its own copy is
// being filled does a reference back to it answer that copy, so that such a cycle ends.
//
// Memory. When the flush flag is set and a finished copy was written (Flush answered true), the
// source object's value is dropped again (Unload) if it was loaded for this copy, i.e. it had no
// value before. Unload leaves dirty and locked objects alone, and a clean object reads the same
// value from its file the next time it is asked, so nothing is lost; values that somebody had
// loaded before the copy stay loaded. The indirect objects left idle so (in both files) are then
// released by their files' tables. Copying a large file so keeps the memory of both files flat.
#pragma once

#include <deque>
#include <utility>
#include <vector>

#include "pdf/objects/object.h"
#include "pdf/objects/pdffile.h"
#include "pdf/objects/traverser.h"

namespace PDF {

class CObjectCopier : public CObjectTraverser {
public:
    // Indirect objects whose copies are walked one inside the other, at most; deeper ones wait in
    // the queue of the outermost call.
    static constexpr int kMaxIndirectDepth = 256;
    // Values nested this deep (direct and indirect together) queue the indirect objects they
    // reach, so that the traverser's limit is never met through chains of objects: a value read
    // from a file holds at most a few hundred direct levels.
    static constexpr int kDeferDepth = kMaxDepth / 2;

    // Flush flag on, flags 3, then SetFiles. Either file may be null.
    CObjectCopier(CFileImpl* pSourceFile = nullptr, CFileImpl* pTargetFile = nullptr);
    ~CObjectCopier() override;
    CObjectCopier(const CObjectCopier&) = delete;
    CObjectCopier& operator=(const CObjectCopier&) = delete;

    // Stores both files; when both are given, registers the source with the target and the
    // target with the source (each once). True when both are given and registered.
    bool SetFiles(CFileImpl* pSourceFile, CFileImpl* pTargetFile);
    CFileImpl* GetSourceFile() const { return m_pSourceFile; }
    CFileImpl* GetTargetFile() const { return m_pTargetFile; }

    // Write each finished copy of an indirect object out at once (Flush with references).
    bool GetFlush() const { return m_bFlush; }
    void SetFlush(bool bFlush) { m_bFlush = bFlush; }
    // The object-stream flags of new copies; 3 gives each copy the flags of its source object.
    int GetFlags() const { return m_nFlags; }
    void SetFlags(int nFlags) { m_nFlags = nFlags; }

    // Works off the queue of deferred copies before the outermost call returns.
    CObjectPtr Traverse(CObject* pObject) override;
    // A new dictionary with TraverseEntry's result for each entry (null: the entry is absent).
    CObjectPtr TraverseDictionary(CObject* pObject) override;
    // A new array of the source's size with TraverseElement's result at each index.
    CObjectPtr TraverseArray(CObject* pObject) override;
    // The target's copy of the indirect object (null when none can be made). A copy that existed
    // already, or a new one that is locked, is answered as it is; a new one is filled with the
    // copies of the source's value and stream object, unlocked and, with the flush flag, flushed.
    CObjectPtr TraverseIndirectObject(CObject* pObject) override;
    // Whether the copy is one of this copier's that is being filled, or waits in the queue to be,
    // in the given context: it is complete once the walk that reached it first returns.
    bool IsCopyToBeFilledIn(CObject* pCopy, const void* pContext) const;

protected:
    // A value beyond the depth limit is dropped from the copy.
    CObjectPtr OnDepthExceeded(CObject* pObject) override;
    // Sets the locked new copy's value and stream object to the copies of the source's. The
    // context is what GetFillContext answered when the copy was made, so that a copy filled
    // later from the queue is filled in the state of the walk that reached it.
    virtual void FillCopyContent(CObject* pSource, CObject* pCopy, const void* pContext);
    // A subclass's state of the walk, kept with each new copy until it is filled (null here).
    virtual const void* GetFillContext() const { return nullptr; }

    bool m_bFlush = true;
    CFileImpl* m_pSourceFile = nullptr;
    CFileImpl* m_pTargetFile = nullptr;
    int m_nFlags = 3;

private:
    struct SPending {
        CObjectPtr m_pSource;
        CObjectPtr m_pCopy; // locked until it is filled
        const void* m_pContext;
    };

    class CActiveCall;

    CObjectPtr CopyIndirectObject(CObject* pSource);
    // Fills the locked copy with the copies of the source's value and stream object, unlocks it,
    // flushes it when asked and drops the source's value when that was loaded for the copy.
    void FillCopy(CObject* pSource, CObject* pCopy, const void* pContext);
    void WorkOffPending();
    // After a failure: the queued copies are unlocked and forgotten.
    void AbandonPending();

    int m_nActiveCalls = 0;
    int m_nIndirectDepth = 0;
    std::deque<SPending> m_pending;
    // The copies being filled (the innermost last), with their contexts.
    std::vector<std::pair<const CObject*, const void*>> m_filling;
    // Sources without a positive number whose copies are being filled, with those copies.
    std::vector<std::pair<CObject*, CObject*>> m_unnumbered;
};

} // namespace PDF
