/*
 * Walks a graph of PDF objects depth first, with Traverse choosing the hook and the container
 * hooks handing their parts back to it through TraverseElement and TraverseEntry. Simple values
 * and stream data are leaves and come back unchanged. Two pieces of state bound the walk: the
 * nesting counter limits recursion, and the lock on an indirect object ends cycles. What the parts
 * answer is dropped here, so an override that rebuilds a container has to collect those results
 * itself.
 */
#include "pdf/objects/traverser.h"

#include "base/trace.h"

namespace PDF {

namespace {

// Counts one level of nesting for as long as it lives.
class CDepthGuard {
public:
    // Holds the counter by reference, so the level is given back on every way out of Traverse,
    // also when a hook throws.
    explicit CDepthGuard(int& nDepth) : m_nDepth(nDepth) { ++m_nDepth; }
    ~CDepthGuard() { --m_nDepth; }
    CDepthGuard(const CDepthGuard&) = delete;
    CDepthGuard& operator=(const CDepthGuard&) = delete;

private:
    int& m_nDepth;
};

} // namespace

CObjectPtr CObjectTraverser::Traverse(CObject* pObject) {
    if (BSE::IsNull(pObject))
        return TraverseNull(nullptr);
    // Tested before the level is counted: at 4095 the object is still entered and becomes level
    // 4096, while its parts find 4096 and are refused. Null was answered above and so never sets
    // the flag.
    if (m_nDepth >= kMaxDepth) {
        if (!m_bDepthExceeded)
            BSE_TRACE("E", "PDF Object", "Traverse: nesting too deep");
        m_bDepthExceeded = true;
        return OnDepthExceeded(pObject);
    }
    CDepthGuard guard(m_nDepth);
    switch (pObject->GetType()) {
    case 0:
        return TraverseNull(pObject);
    case eBoolean:
        return TraverseBoolean(pObject);
    case eInteger:
        return TraverseInteger(pObject);
    case eReal:
        return TraverseReal(pObject);
    case eString:
        return TraverseString(pObject);
    case eName:
        return TraverseName(pObject);
    case eArray:
        return TraverseArray(pObject);
    case eDictionary:
        return TraverseDictionary(pObject);
    case eStream:
        return TraverseStream(pObject);
    case eIndirect:
        return TraverseIndirectObject(pObject);
    default:
        return pObject;
    }
}

CObjectPtr CObjectTraverser::TraverseNull(CObject* pObject) {
    return pObject;
}

CObjectPtr CObjectTraverser::TraverseBoolean(CObject* pObject) {
    return pObject;
}

CObjectPtr CObjectTraverser::TraverseInteger(CObject* pObject) {
    return pObject;
}

CObjectPtr CObjectTraverser::TraverseReal(CObject* pObject) {
    return pObject;
}

CObjectPtr CObjectTraverser::TraverseString(CObject* pObject) {
    return pObject;
}

CObjectPtr CObjectTraverser::TraverseName(CObject* pObject) {
    return pObject;
}

CObjectPtr CObjectTraverser::TraverseDictionary(CObject* pObject) {
    if (BSE::IsNull(pObject))
        return CObjectPtr();
    const int nEnd = pObject->GetEnd();
    for (int nPos = pObject->GetBegin(); nPos != nEnd; nPos = pObject->GetNext(nPos)) {
        // The local pointer keeps a reference to the value while the hook works on the raw
        // pointer.
        CObjectPtr pValue = pObject->GetValue(nPos);
        TraverseEntry(pObject->GetKey(nPos), pValue.Get());
    }
    return pObject;
}

CObjectPtr CObjectTraverser::TraverseArray(CObject* pObject) {
    if (BSE::IsNull(pObject))
        return CObjectPtr();
    // Read once: elements a hook appends during the walk are not visited.
    const int nSize = pObject->GetSize();
    for (int i = 0; i < nSize; ++i) {
        CObjectPtr pElement = (*pObject)[i];
        TraverseElement(i, pElement.Get());
    }
    return pObject;
}

CObjectPtr CObjectTraverser::TraverseStream(CObject* pObject) {
    return pObject;
}

CObjectPtr CObjectTraverser::TraverseIndirectObject(CObject* pObject) {
    const bool bObject = !BSE::IsNull(pObject);
    // Who holds the lock is not asked, so an object the caller locked beforehand is passed over as
    // well.
    if (bObject && pObject->IsLocked())
        return pObject;
    if (bObject)
        pObject->Lock();
    CObjectPtr pValue = bObject ? pObject->GetValueObject() : CObjectPtr();
    Traverse(pValue.Get());
    CObjectPtr pStream = bObject ? pObject->GetStreamObject() : CObjectPtr();
    Traverse(pStream.Get());
    // Released only after both walks, since a reference back to this object may sit under the
    // value or under the stream.
    if (bObject)
        pObject->Unlock();
    return pObject;
}

CObjectPtr CObjectTraverser::TraverseElement(int, CObject* pElement) {
    return Traverse(pElement);
}

CObjectPtr CObjectTraverser::TraverseEntry(const char*, CObject* pValue) {
    return Traverse(pValue);
}

} // namespace PDF
