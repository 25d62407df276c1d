// The PDF array.
#include "pdf/objects/array.h"

namespace PDF {

namespace {

// Whatever IsNull accepts as null is stored as a plain nullptr, so an element is either nullptr or
// holds one reference.
CObject* Acquire(CObject* p) {
    if (BSE::IsNull(p))
        return nullptr;
    static_cast<BSE::IObject*>(p)->AddRef();
    return p;
}

} // namespace

CArrayObject::~CArrayObject() {
    for (CObject* p : m_elements)
        ReleaseNested(p);
}

CObjectPtr CArrayObject::operator[](int nIndex) {
    return CObjectPtr(m_elements.GetAt(nIndex));
}

void CArrayObject::SetAt(int nIndex, const CObjectPtr& pValue) {
    if (nIndex < 0 || nIndex >= m_elements.GetCount())
        return;
    // Taking the new reference first matters when the same object is set again: releasing first
    // could destroy it.
    CObject* pNew = Acquire(pValue.Get());
    CObject* pOld = m_elements[nIndex];
    m_elements[nIndex] = pNew;
    ReleaseNested(pOld);
}

void CArrayObject::Add(const CObjectPtr& pValue) {
    m_elements.Reserve(m_elements.GetCount() + 1); // may throw before a reference is taken
    m_elements.Add(Acquire(pValue.Get()));
}

void CArrayObject::SetSize(int nCount) {
    if (nCount < 0)
        nCount = 0;
    for (int i = m_elements.GetCount() - 1; i >= nCount; --i) {
        CObject* p = m_elements[i];
        // The element leaves the array before its release, so code run by that release never meets
        // it here. Going from 5 to 2 elements releases 4, 3, then 2.
        m_elements[i] = nullptr;
        m_elements.SetSize(i);
        ReleaseNested(p);
    }
    if (nCount > m_elements.GetCount())
        m_elements.SetSize(nCount);
}

void CArrayObject::Insert(int nIndex) {
    if (nIndex < 0 || nIndex > m_elements.GetCount())
        return;
    m_elements.InsertAt(nIndex, nullptr);
}

void CArrayObject::Delete(int nIndex) {
    if (nIndex < 0 || nIndex >= m_elements.GetCount())
        return;
    CObject* p = m_elements[nIndex];
    // Removed first for the same reason as in SetSize.
    m_elements.RemoveAt(nIndex);
    ReleaseNested(p);
}

} // namespace PDF
