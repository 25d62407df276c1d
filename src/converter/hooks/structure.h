// The converted logical structure and outline tree: the copier that rebuilds the kids (K) of
// structure elements with consistent parents, the standard types that role maps are repaired
// to, and the bounds of the recursive tree copies.
#pragma once

#include "pdf/objects/copier.h"

namespace PDF {

class CConverter;

// Outline items nested deeper than this keep their own entries but lose their children (traced
// "Outline tree nested deeper than %d levels cut at obj %d"); it stays below the copier's
// deferral depth so that every item is filled while its parent links it.
constexpr int kMaxOutlineCopyDepth = 128;
// Structure elements nested deeper than this are dropped from their parent's K (traced); the
// pre analysis drops structure deeper than 400 levels altogether.
constexpr int kMaxStructTreeDepth = 512;

// The standard structure type that a common custom type stands for, or null.
const char* MapStructureTypeToStandard(const char* szType);

// The output copy of an input object, made when there is none yet (created tells which); null
// when the object has no number or its file is not registered with the target.
CObjectPtr GetOrCreateOutputCopy(CFileImpl* pTarget, CObject* pObject, int nFlags, bool& bCreated);

// Copies structure elements for the converter: each kept kid's P is the element that lists
// it (reported where the input's P is lost or names another object), kids whose target was
// not copied are dropped, an element already placed under another parent is not listed a
// second time; marked-content and object references and every other value go through the
// converter's own hooks.
class CCNVStructTreeCopier : public CObjectCopier {
public:
    CCNVStructTreeCopier(CConverter* pConverter, CFileImpl* pSourceFile, CFileImpl* pTargetFile);

    // The output K of an element or root from the input K; pParent is the output indirect
    // object that lists the kids (null for a direct dictionary), pInputParent the input object
    // whose K it is (null for a direct dictionary). Null when no kid is kept.
    CObjectPtr CopyKids(CObject* pKids, CObject* pParent, CObject* pInputParent);

    CObjectPtr TraverseDictionary(CObject* pObject) override;
    CObjectPtr TraverseIndirectObject(CObject* pObject) override;

private:
    // The kept kids of K under the parent (an output indirect object, or null), appended to out.
    void CopyKidList(CObject* pKids, CObjectPtr& pParent, CObject* pOut, CObject* pOwner);
    CObjectPtr CopyElementKid(CObject* pKid, CObjectPtr& pParent, CObject* pOwner);
    CObjectPtr HandToConverter(CObject* pValue, const void* pRole);
    // Reports a kid whose input P does not name the input object that lists it (lost, naming
    // another object), which its copy's P names.
    void ReportParentRepaired(CObject* pKid);

    CConverter* m_pConverter;
    CObjectPtr m_pCurrentElement;
    // The input object of the element being copied, and the one whose kids are being copied
    // (null for a direct dictionary).
    CObjectPtr m_pCurrentInput;
    CObjectPtr m_pInputParent;
    CObject* m_pCreatedNow = nullptr;
    int m_nElementDepth = 0;
};

} // namespace PDF
