// Copiers for the document structures whose links a plain object copy would get wrong: the
// outline tree, article threads with their bead rings, and the logical structure tree. Each is
// made for one use over a source and a target file and shares the target's copy records with
// every other copier between the two files, so an object copied once is found again.
//
// Bounds. Sibling chains and bead rings are walked iteratively and end at the first item met a
// second time. Outline items nested deeper than kMaxOutlineDepth are copied by the plain object
// copier (whose queue bounds its recursion), so that deep outlines copy completely with a
// bounded stack; their links then are those of the source, mapped to the copies. The structure
// tree goes through the object copier's own indirect visit, which queues what lies too deep.
#pragma once

#include <vector>

#include "pdf/objects/copier.h"

namespace PDF {

// The outline tree: Prev, Next, Parent, First, Last and Count are rebuilt from the copies; a
// loop in a chain ends it (traced "Loop detected in tree for obj %d"). Only dictionaries reached
// as the outline root, a First or a Next are outline items; every other value (actions,
// destinations, structure elements) is copied plainly, so that their own Next or Parent entries
// stay.
class CTreeCopier : public CObjectCopier {
public:
    static constexpr int kMaxOutlineDepth = 200;

    CTreeCopier(CFileImpl* pSourceFile, CFileImpl* pTargetFile) : CObjectCopier(pSourceFile, pTargetFile) {}
    // The copy of the outline root (the catalog's Outlines value).
    CObjectPtr CopyOutlines(CObject* pOutlines);
    CObjectPtr TraverseIndirectObject(CObject* pObject) override;

private:
    CObjectPtr TraverseItem(CObject* pObject);
    void CopyItemDictionary(CObject* pSource, CObject* pTarget);
    void CopyChildren(CObject* pSource, CObject* pFirst, CObject* pTarget);

    bool m_bItem = false; // the next indirect visit is of an outline item
    int m_nItemDepth = 0;
};

// Article threads and bead rings: beads are linked again in a ring (N, V); a bead's page (P)
// points to the page's copy when the page was copied and is left out otherwise.
class CListCopier : protected CObjectCopier {
public:
    enum EMode { ePlain = 0, eBead = 1, eThread = 2 };

    CListCopier(CFileImpl* pSourceFile, CFileImpl* pTargetFile) : CObjectCopier(pSourceFile, pTargetFile) {}
    // The copy of the bead; the whole ring it belongs to is copied.
    CObjectPtr CopyBeadChain(CObject* pBead);
    // The copy of the thread dictionary.
    CObjectPtr CopyThread(CObject* pThread);

protected:
    CObjectPtr TraverseIndirectObject(CObject* pObject) override;

private:
    void CopyDictionary(CObject* pSource, CObject* pTarget);
    int m_nMode = ePlain;
};

// The logical structure tree: each element's kids (K) are copied before its other entries, new
// objects get flags 2 and every source object is unloaded after its copy.
class CStructTreeCopier : protected CObjectCopier {
public:
    enum EMode { ePlain = 0, eElement = 1, eRoot = 2 };

    CStructTreeCopier(CFileImpl* pSourceFile, CFileImpl* pTargetFile);
    CObjectPtr CopyRoot(CObject* pRoot);

protected:
    CObjectPtr TraverseDictionary(CObject* pObject) override;
    CObjectPtr TraverseIndirectObject(CObject* pObject) override;

private:
    int m_nMode = ePlain;
};

} // namespace PDF
