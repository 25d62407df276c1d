// Growable arrays: plain elements, owned UTF-16 strings and counted object pointers.
#pragma once

#include <cstddef>
#include <type_traits>

#include "base/object.h"

namespace BSE {

// Storage of CBasicArray: 8 bytes inline (one pointer, or as many elements as fit in 8
// bytes), then heap blocks of the size classes 32 bytes and powers of two from 64 bytes.
// Storage that growth adds is zero-filled; it is not shrunk when the count falls.
// Growth beyond 2^31-1 elements or failed allocation throws the out-of-memory error.
class CArrayStorage {
protected:
    CArrayStorage() : m_pHeap(nullptr) {}
    ~CArrayStorage() = default;

    bool IsHeap(size_t nElem) const { return m_nCapacity > static_cast<int>(8 / nElem); }
    void* Data(size_t nElem) { return IsHeap(nElem) ? m_pHeap : static_cast<void*>(m_inline); }
    const void* Data(size_t nElem) const {
        return IsHeap(nElem) ? m_pHeap : static_cast<const void*>(m_inline);
    }

    void InitEmpty(size_t nElem);
    // Makes room for at least n elements, keeping the contents.
    void Reserve(long long n, size_t nElem);
    void FreeStorage(size_t nElem);
    void CopyFrom(const CArrayStorage& other, size_t nElem);
    void TakeFrom(CArrayStorage& other, size_t nElem);
    // Opens n zeroed slots at index (0 <= index <= count).
    void InsertSlots(int index, int n, size_t nElem);
    // Removes n slots from index; the range must lie inside the array.
    void RemoveSlots(int index, int n, size_t nElem);
    // Sets the count; with bZero the slots from the old count on are cleared.
    void Resize(int n, size_t nElem, bool bZero);
    // A thread's scratch slot, cleared, for writes outside the array; never the null element.
    static constexpr size_t kScratchSize = 256;
    static void* Scratch(size_t nElem);

    union {
        void* m_pHeap;
        alignas(8) unsigned char m_inline[8];
    };
    int m_nCount = 0;
    int m_nCapacity = 0;
};

// A growable array of plain (trivially copyable) elements with a 32-bit count. Reading
// outside the array answers the shared static null element (zero); writing through
// operator[] outside the array goes to a scratch slot and is lost.
template <class T> class CBasicArray : protected CArrayStorage {
    static_assert(std::is_trivially_copyable_v<T>, "CBasicArray holds plain elements");
    static_assert(alignof(T) <= alignof(std::max_align_t), "over-aligned element");

public:
    // The shared empty element; zero-initialised, usable during static initialisation.
    static const T null;

    CBasicArray() { InitEmpty(sizeof(T)); }
    CBasicArray(const CBasicArray& other) {
        InitEmpty(sizeof(T));
        CopyFrom(other, sizeof(T));
    }
    CBasicArray(CBasicArray&& other) noexcept {
        InitEmpty(sizeof(T));
        TakeFrom(other, sizeof(T));
    }
    CBasicArray& operator=(const CBasicArray& other) {
        if (this != &other)
            CopyFrom(other, sizeof(T));
        return *this;
    }
    CBasicArray& operator=(CBasicArray&& other) noexcept {
        if (this != &other)
            TakeFrom(other, sizeof(T));
        return *this;
    }
    ~CBasicArray() { FreeStorage(sizeof(T)); }

    int GetCount() const { return m_nCount; }
    bool IsEmpty() const { return m_nCount == 0; }
    int GetCapacity() const { return m_nCapacity; }
    T* GetData() { return static_cast<T*>(Data(sizeof(T))); }
    const T* GetData() const { return static_cast<const T*>(Data(sizeof(T))); }

    const T& GetAt(int i) const { return InRange(i) ? GetData()[i] : null; }
    const T& operator[](int i) const { return GetAt(i); }
    T& operator[](int i) {
        static_assert(sizeof(T) <= kScratchSize, "element too large for the scratch slot");
        return InRange(i) ? GetData()[i] : *static_cast<T*>(Scratch(sizeof(T)));
    }
    // False (and nothing stored) for an index outside the array.
    bool SetAt(int i, const T& value) {
        if (!InRange(i))
            return false;
        GetData()[i] = value;
        return true;
    }

    // Appends one zeroed slot and answers it for the caller to fill.
    T& Add() {
        InsertSlots(m_nCount, 1, sizeof(T));
        return GetData()[m_nCount - 1];
    }
    // Appends a value; answers its index.
    int Add(const T& value) {
        const T copy = value; // value may live in this array
        Add() = copy;
        return m_nCount - 1;
    }
    // Opens a zeroed slot at index (0 to count) and answers it; an index outside gives a
    // scratch slot and changes nothing.
    T& InsertAt(int i) {
        static_assert(sizeof(T) <= kScratchSize, "element too large for the scratch slot");
        if (i < 0 || i > m_nCount)
            return *static_cast<T*>(Scratch(sizeof(T)));
        InsertSlots(i, 1, sizeof(T));
        return GetData()[i];
    }
    bool InsertAt(int i, const T& value) {
        if (i < 0 || i > m_nCount)
            return false;
        const T copy = value;
        InsertSlots(i, 1, sizeof(T));
        GetData()[i] = copy;
        return true;
    }
    // Removes n elements from index i, moving the rest down; the part outside is ignored.
    void RemoveAt(int i, int n = 1) {
        if (i < 0 || n <= 0 || i >= m_nCount)
            return;
        if (n > m_nCount - i)
            n = m_nCount - i;
        RemoveSlots(i, n, sizeof(T));
    }
    // Sets the count; new slots are zero. A negative count gives 0.
    void SetSize(int n) { Resize(n < 0 ? 0 : n, sizeof(T), true); }
    void RemoveAll() { m_nCount = 0; }
    // Room for n elements without changing the count.
    void Reserve(int n) { CArrayStorage::Reserve(n, sizeof(T)); }
    // Sets the count over storage the caller has written (clamped to 0 .. capacity).
    void SetCount(int n) { Resize(n < 0 ? 0 : (n > m_nCapacity ? m_nCapacity : n), sizeof(T), false); }
    // The index of the first equal element, or the count when there is none.
    int Find(const T& value) const {
        const T* p = GetData();
        for (int i = 0; i < m_nCount; ++i)
            if (p[i] == value)
                return i;
        return m_nCount;
    }

    T* begin() { return GetData(); }
    T* end() { return GetData() + m_nCount; }
    const T* begin() const { return GetData(); }
    const T* end() const { return GetData() + m_nCount; }

private:
    bool InRange(int i) const { return i >= 0 && i < m_nCount; }
};

template <class T> const T CBasicArray<T>::null{};

// An array of owned UTF-16 strings: every string added is a copy that the array frees.
template <> class CBasicArray<unsigned short*> {
public:
    CBasicArray() = default;
    CBasicArray(const CBasicArray& other);
    CBasicArray(CBasicArray&& other) noexcept = default;
    CBasicArray& operator=(const CBasicArray& other);
    CBasicArray& operator=(CBasicArray&& other) noexcept;
    ~CBasicArray() { RemoveAll(); }

    int GetCount() const { return m_items.GetCount(); }
    bool IsEmpty() const { return m_items.IsEmpty(); }
    // The string at an index, or null outside the array.
    const unsigned short* GetAt(int i) const { return static_cast<const unsigned short*>(m_items.GetAt(i)); }
    const unsigned short* operator[](int i) const { return GetAt(i); }
    // Appends a copy of the text (null gives an empty text) and answers the copy.
    unsigned short* AddCopy(const unsigned short* szText);
    void RemoveAt(int i);
    void RemoveAll();

private:
    CBasicArray<void*> m_items;
};

// An array of counted object pointers in insertion order: each non-null element holds one
// reference. Pointer values below 4096 are stored as null.
class CIObjectArray {
public:
    CIObjectArray() = default;
    CIObjectArray(const CIObjectArray& other);
    CIObjectArray(CIObjectArray&& other) noexcept = default;
    CIObjectArray& operator=(const CIObjectArray& other);
    CIObjectArray& operator=(CIObjectArray&& other) noexcept;
    ~CIObjectArray() { RemoveAll(); }

    int GetCount() const { return m_items.GetCount(); }
    bool IsEmpty() const { return m_items.IsEmpty(); }
    // The element at an index, or null outside the array.
    IObject* GetAt(int i) const { return m_items.GetAt(i); }
    IObject* operator[](int i) const { return GetAt(i); }
    // Appends, taking a reference to a non-null object; answers the index.
    int Add(IObject* pObject);
    // Replaces an element inside the array: a reference on the new, the old released.
    bool SetAt(int i, IObject* pObject);
    // Inserts at index 0 to count, taking a reference.
    bool InsertAt(int i, IObject* pObject);
    // Releases the element and moves the rest down; an index outside does nothing.
    void RemoveAt(int i);
    // Releases every element and empties the array.
    void RemoveAll();
    // Releases the elements beyond the new count; new slots are null.
    void SetSize(int n);
    // The index of the first element that is this object, or the count.
    int Find(const IObject* pObject) const;

protected:
    CBasicArray<IObject*> m_items;
};

template <class T> class CObjectArray;

// CIObjectArray typed for its element class, e.g. CObjectArray<XMP::CNode*>.
template <class T> class CObjectArray<T*> : public CIObjectArray {
public:
    T* GetAt(int i) const { return dynamic_cast<T*>(CIObjectArray::GetAt(i)); }
    T* operator[](int i) const { return GetAt(i); }
    int Add(T* pObject) { return CIObjectArray::Add(ToObject(pObject)); }
    bool SetAt(int i, T* pObject) { return CIObjectArray::SetAt(i, ToObject(pObject)); }
    bool InsertAt(int i, T* pObject) { return CIObjectArray::InsertAt(i, ToObject(pObject)); }
    int Find(const T* pObject) const {
        return CIObjectArray::Find(IsNull(pObject) ? nullptr : static_cast<const IObject*>(pObject));
    }

private:
    static IObject* ToObject(T* p) { return IsNull(p) ? nullptr : static_cast<IObject*>(p); }
};

} // namespace BSE
