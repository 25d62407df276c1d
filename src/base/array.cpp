// Growable arrays: plain elements, owned UTF-16 strings and counted object pointers.
#include "base/array.h"

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "base/memory.h"
#include "base/text.h"

namespace BSE {

namespace {

// The byte size of the storage class that holds n bytes (beyond the inline 8 bytes).
size_t SizeClass(size_t n) { return CBuffer<8>::SizeClass(n); }

} // namespace

// Frees nothing, so call it only when the object owns no heap block: FreeStorage frees first,
// TakeFrom has handed the block on. The capacity is the number of whole elements in 8 bytes (2 for
// 4-byte elements, 0 for 12-byte ones), and IsHeap compares with that same quotient to tell which
// union member is live.
void CArrayStorage::InitEmpty(size_t nElem) {
    m_pHeap = nullptr;
    m_nCount = 0;
    m_nCapacity = static_cast<int>(8 / nElem);
}

void CArrayStorage::Reserve(long long n, size_t nElem) {
    if (n <= m_nCapacity)
        return;
    // Dividing the limit instead of multiplying n keeps the byte count below from wrapping.
    if (n > INT_MAX || static_cast<unsigned long long>(n) > (SIZE_MAX / 4) / nElem)
        ThrowOutOfMemory();
    size_t bytes = SizeClass(static_cast<size_t>(n) * nElem);
    // The capacity takes in the whole size class: 5 pointers of 8 bytes need 40 bytes, the class
    // gives 64, so the capacity becomes 8.
    long long cap = static_cast<long long>(bytes / nElem);
    if (cap > INT_MAX)
        cap = INT_MAX;
    void* p = AllocateOrThrow(bytes);
    size_t used = static_cast<size_t>(m_nCount) * nElem;
    // Data and IsHeap still describe the old storage here. The pointer shares its bytes with the
    // inline elements, so it and the capacity are replaced only after the copy and the free.
    std::memcpy(p, Data(nElem), used);
    std::memset(static_cast<unsigned char*>(p) + used, 0, bytes - used);
    if (IsHeap(nElem))
        Free(m_pHeap);
    m_pHeap = p;
    m_nCapacity = static_cast<int>(cap);
}

void CArrayStorage::FreeStorage(size_t nElem) {
    if (IsHeap(nElem))
        Free(m_pHeap);
    InitEmpty(nElem);
}

void CArrayStorage::CopyFrom(const CArrayStorage& other, size_t nElem) {
    // Growth comes first, so a throw leaves count and contents as they were. The copy is bytewise:
    // arrays whose elements own something must duplicate strings or add references themselves.
    Reserve(other.m_nCount, nElem);
    std::memcpy(Data(nElem), other.Data(nElem), static_cast<size_t>(other.m_nCount) * nElem);
    m_nCount = other.m_nCount;
}

void CArrayStorage::TakeFrom(CArrayStorage& other, size_t nElem) {
    // Besides freeing, this sets the inline capacity, which the branch for inline elements below
    // relies on.
    FreeStorage(nElem);
    if (other.IsHeap(nElem)) {
        m_pHeap = other.m_pHeap;
        m_nCapacity = other.m_nCapacity;
    } else {
        std::memcpy(m_inline, other.m_inline, sizeof m_inline);
    }
    m_nCount = other.m_nCount;
    // The block now belongs to this array, so the source is reset without freeing it.
    other.InitEmpty(nElem);
}

void CArrayStorage::InsertSlots(int index, int n, size_t nElem) {
    // Adding in 64 bits lets a sum beyond INT_MAX reach the check in Reserve instead of
    // overflowing. Data is fetched afterwards because growth moves the elements.
    Reserve(static_cast<long long>(m_nCount) + n, nElem);
    unsigned char* p = static_cast<unsigned char*>(Data(nElem));
    // The ranges may overlap, hence memmove. With count 5, index 2 and n 1, elements 2 to 4 move
    // to 3 to 5, then slot 2 is cleared.
    std::memmove(p + (static_cast<size_t>(index) + n) * nElem, p + static_cast<size_t>(index) * nElem,
                 static_cast<size_t>(m_nCount - index) * nElem);
    std::memset(p + static_cast<size_t>(index) * nElem, 0, static_cast<size_t>(n) * nElem);
    m_nCount += n;
}

void CArrayStorage::RemoveSlots(int index, int n, size_t nElem) {
    unsigned char* p = static_cast<unsigned char*>(Data(nElem));
    // With count 5, index 1 and n 2, the 2 elements from index 3 move to index 1. Slots 3 and 4
    // keep their old bytes beyond the new count.
    std::memmove(p + static_cast<size_t>(index) * nElem, p + (static_cast<size_t>(index) + n) * nElem,
                 static_cast<size_t>(m_nCount - index - n) * nElem);
    m_nCount -= n;
}

void CArrayStorage::Resize(int n, size_t nElem, bool bZero) {
    Reserve(n, nElem);
    // Reserve clears only newly allocated storage; slots left by an earlier shrink still hold old
    // values and are cleared here. SetCount passes false to keep what the caller wrote.
    if (bZero && n > m_nCount)
        std::memset(static_cast<unsigned char*>(Data(nElem)) + static_cast<size_t>(m_nCount) * nElem, 0,
                    static_cast<size_t>(n - m_nCount) * nElem);
    m_nCount = n;
}

void* CArrayStorage::Scratch(size_t nElem) {
    alignas(std::max_align_t) static thread_local unsigned char s_scratch[kScratchSize];
    // Clearing at each call hides an earlier stray write from the next user. The calls of one
    // thread share this buffer, so two scratch references name the same slot.
    std::memset(s_scratch, 0, nElem < kScratchSize ? nElem : kScratchSize);
    return s_scratch;
}

// Owned UTF-16 strings ----------------------------------------------------------------------

CBasicArray<unsigned short*>::CBasicArray(const CBasicArray& other) { *this = other; }

CBasicArray<unsigned short*>& CBasicArray<unsigned short*>::operator=(const CBasicArray& other) {
    if (this == &other)
        return *this;
    // The old strings are freed here, then each text is duplicated, so the two arrays never share
    // a string.
    RemoveAll();
    m_items.Reserve(other.GetCount());
    for (int i = 0; i < other.GetCount(); ++i)
        AddCopy(other.GetAt(i));
    return *this;
}

CBasicArray<unsigned short*>& CBasicArray<unsigned short*>::operator=(CBasicArray&& other) noexcept {
    if (this != &other) {
        // The move of m_items frees only its pointer block, so the strings it points to must be
        // freed first.
        RemoveAll();
        m_items = static_cast<CBasicArray<void*>&&>(other.m_items);
    }
    return *this;
}

unsigned short* CBasicArray<unsigned short*>::AddCopy(const unsigned short* szText) {
    m_items.Reserve(m_items.GetCount() + 1); // before the copy: nothing leaks if this throws
    static const unsigned short s_empty[1] = {0};
    unsigned short* copy = StrDupU16(IsNull(szText) ? s_empty : szText);
    m_items.Add(copy);
    return copy;
}

void CBasicArray<unsigned short*>::RemoveAt(int i) {
    if (i < 0 || i >= m_items.GetCount())
        return;
    std::free(m_items[i]); // copies come from StrDupU16
    m_items.RemoveAt(i);
}

void CBasicArray<unsigned short*>::RemoveAll() {
    for (void* p : m_items)
        std::free(p);
    // Only the count drops to 0; the pointer block stays for later additions.
    m_items.RemoveAll();
}

// Counted object pointers -------------------------------------------------------------------

namespace {

// Answers a true nullptr for whatever IsNull accepts, so stored elements can be compared and
// released uniformly.
IObject* Acquire(IObject* p) {
    if (IsNull(p))
        return nullptr;
    p->AddRef();
    return p;
}

void ReleaseObject(IObject* p) {
    if (!IsNull(p))
        p->Release();
}

// Releases the elements of a detached list, so that a destructor that reaches back into
// the array it came from sees that array already in its new state.
void ReleaseAll(CBasicArray<IObject*>& items) {
    for (IObject* p : items)
        ReleaseObject(p);
}

} // namespace

// The member copy duplicates pointers only; the loop adds the reference that each copied element
// must hold.
CIObjectArray::CIObjectArray(const CIObjectArray& other) : m_items(other.m_items) {
    for (IObject* p : m_items)
        Acquire(p);
}

CIObjectArray& CIObjectArray::operator=(const CIObjectArray& other) {
    if (this == &other)
        return *this;
    // The new list is complete, references included, before m_items changes: a throw while copying
    // leaves this array untouched, and releasing the old elements cannot affect the copy.
    CBasicArray<IObject*> copy(other.m_items);
    for (IObject* p : copy)
        Acquire(p);
    CBasicArray<IObject*> old(static_cast<CBasicArray<IObject*>&&>(m_items));
    m_items = static_cast<CBasicArray<IObject*>&&>(copy);
    ReleaseAll(old);
    return *this;
}

CIObjectArray& CIObjectArray::operator=(CIObjectArray&& other) noexcept {
    if (this == &other)
        return *this;
    // The old elements are set aside and released last, when this array already holds the new list
    // and the source is empty.
    CBasicArray<IObject*> old(static_cast<CBasicArray<IObject*>&&>(m_items));
    m_items = static_cast<CBasicArray<IObject*>&&>(other.m_items);
    ReleaseAll(old);
    return *this;
}

int CIObjectArray::Add(IObject* pObject) {
    m_items.Reserve(m_items.GetCount() + 1); // grow first: a throw leaves no stray reference
    return m_items.Add(Acquire(pObject));
}

bool CIObjectArray::SetAt(int i, IObject* pObject) {
    if (i < 0 || i >= m_items.GetCount())
        return false;
    // The new reference is taken before the old one is dropped. Setting the same object again at a
    // count of 1 goes 1, 2, 1 and never reaches 0.
    IObject* old = m_items[i];
    m_items[i] = Acquire(pObject);
    ReleaseObject(old);
    return true;
}

bool CIObjectArray::InsertAt(int i, IObject* pObject) {
    if (i < 0 || i > m_items.GetCount())
        return false;
    // With the index checked and the room made, the insertion cannot fail after Acquire has taken
    // its reference.
    m_items.Reserve(m_items.GetCount() + 1);
    return m_items.InsertAt(i, Acquire(pObject));
}

void CIObjectArray::RemoveAt(int i) {
    if (i < 0 || i >= m_items.GetCount())
        return;
    // Released only after the slot is gone, so a destructor that calls back finds the shortened
    // array.
    IObject* old = m_items[i];
    m_items.RemoveAt(i);
    ReleaseObject(old);
}

void CIObjectArray::RemoveAll() {
    // Moving the list out also gives up its heap block: the capacity falls back to the inline one,
    // unlike CBasicArray::RemoveAll.
    CBasicArray<IObject*> old(static_cast<CBasicArray<IObject*>&&>(m_items));
    ReleaseAll(old);
}

void CIObjectArray::SetSize(int n) {
    if (n < 0)
        n = 0;
    if (n >= m_items.GetCount()) {
        m_items.SetSize(n);
        return;
    }
    // With count 5 and n 2, elements 2 to 4 go to the tail, the count becomes 2, and only then are
    // they released. Reserving the whole tail first means a throw comes before anything changes.
    CBasicArray<IObject*> tail;
    tail.Reserve(m_items.GetCount() - n);
    for (int i = n; i < m_items.GetCount(); ++i)
        tail.Add(m_items[i]);
    m_items.SetSize(n);
    ReleaseAll(tail);
}

int CIObjectArray::Find(const IObject* pObject) const {
    // Add and the other setters store such pointers as nullptr, so searching for one finds the
    // first null slot.
    if (IsNull(pObject))
        pObject = nullptr;
    for (int i = 0; i < m_items.GetCount(); ++i)
        if (m_items[i] == pObject)
            return i;
    return m_items.GetCount();
}

} // namespace BSE
