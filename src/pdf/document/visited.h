// Object identity for the walks of the document level: whether two pointers name one object,
// and the set of the nodes a walk has entered.
#pragma once

#include <cstdint>
#include <unordered_set>

#include "pdf/objects/object.h"

namespace PDF {

// True when both name the same object: the same pointer, or indirect objects of one number in
// one file. A null pointer names nothing.
inline bool IsSameObject(CObject* a, CObject* b) {
    if (BSE::IsNull(a) || BSE::IsNull(b))
        return false;
    if (a == b)
        return true;
    return a->IsIndirect() && b->IsIndirect() && a->GetObjNumber() > 0 && a->GetObjNumber() == b->GetObjNumber() &&
           a->GetFile() == b->GetFile();
}

// A key equal for the pointers that name one object of one file: the object number of an
// indirect object, the address of a direct one.
inline uintptr_t ObjectKey(CObject* p) {
    const int n = p->GetObjNumber();
    return n > 0 ? static_cast<uintptr_t>(n) << 1 : reinterpret_cast<uintptr_t>(p) | 1;
}

// The nodes entered by one walk.
class CVisitedSet {
public:
    // False when the node was entered before.
    bool Enter(CObject* pNode) { return m_set.insert(ObjectKey(pNode)).second; }

private:
    std::unordered_set<uintptr_t> m_set;
};

} // namespace PDF
