// The PDF array.
#pragma once

#include "base/array.h"
#include "pdf/objects/object.h"

namespace PDF {

// An ordered sequence of objects; an element may be null, each non-null element holds one
// reference. Reads outside the array answer null; Delete outside it does nothing; SetAt
// outside 0..size-1 and Insert outside 0..size do nothing; a negative size counts as 0.
class CArrayObject : public CObject {
public:
    CArrayObject() = default;

    int GetType() override { return eArray; }
    bool IsArray() override { return true; }

    int GetSize() override { return m_elements.GetCount(); }
    CObjectPtr operator[](int nIndex) override;
    using CObject::operator[];
    // Takes a reference on the new value, then releases the element at the index.
    void SetAt(int nIndex, const CObjectPtr& pValue) override;
    void Add(const CObjectPtr& pValue) override;
    // Releases the elements from the last down to the one at the index count; growing appends
    // null elements.
    void SetSize(int nCount) override;
    // Inserts a null element at the index (0..size), moving the elements from there up.
    void Insert(int nIndex) override;
    // Releases the element and moves the ones behind it down.
    void Delete(int nIndex) override;

protected:
    ~CArrayObject() override;

private:
    BSE::CBasicArray<CObject*> m_elements;
};

} // namespace PDF
