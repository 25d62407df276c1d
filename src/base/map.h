// The hash map keyed by bytes and the typed maps built on it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "base/array.h"
#include "base/object.h"

namespace BSE {

// A hash map from byte keys (copied) to pointer values (not owned: no reference is taken,
// owners release or delete values first).
//
// Entries {key copy, key length, value} are appended in insertion order; an index table of
// entry indices (-1 empty), a power of two of at least 32 slots, is searched by linear
// probing from the one-at-a-time hash of the key bytes. The table is rebuilt when a new key
// would fill half of its slots (removed entries keep theirs until the rebuild, unless a new
// key takes it over); it then has at least four slots per live entry, so it doubles from 32
// to 64 slots when the 16th key is stored.
//
// Positions are entry indices: a walk from GetStartPosition through GetNextPosition to
// GetEndPosition yields the entries in the order their keys were first stored. Removal
// keeps the entry's place (without key), so a walk may remove the entry it stands on.
// Storing a new key may compact the entries when as many were removed as are live, which
// renumbers the positions.
class CBasicMap {
public:
    CBasicMap() = default;
    // Copies the keys in their order; the values are copied as pointers.
    CBasicMap(const CBasicMap& other);
    CBasicMap& operator=(const CBasicMap& other);
    ~CBasicMap();

    // Replaces the value of an existing key in its place (the old value untouched) or
    // appends a new entry; answers the entry's position. Growth failure throws the
    // out-of-memory error.
    int SetAt(const void* pKey, size_t nKeyLength, void* pValue);
    // Removes the key; answers its value, null when it is absent.
    void* RemoveKey(const void* pKey, size_t nKeyLength);
    // The value of the key, or null.
    void* Lookup(const void* pKey, size_t nKeyLength) const;
    // The position of the key, or -1.
    int LookupPosition(const void* pKey, size_t nKeyLength) const;
    // The number of keys in the map.
    int GetCount() const { return m_nCount; }
    bool IsEmpty() const { return m_nCount == 0; }
    // Frees the keys and the table.
    void RemoveAll();

    int GetStartPosition() const { return GetNextUsed(0); }
    int GetNextPosition(int nPos) const { return GetNextUsed(nPos < 0 ? 0 : nPos + 1); }
    int GetEndPosition() const { return m_entries.GetCount(); }
    // The key at a position (null for a removed entry or a position outside), its length.
    const void* GetKeyAt(int nPos, size_t* pnKeyLength = nullptr) const;
    void* GetValueAt(int nPos) const { return m_entries.GetAt(nPos).pValue; }
    // Replaces the value at the position of a key in the map.
    void SetValueAt(int nPos, void* pValue);

    // The number of slots of the index table (0 before the first key).
    int GetTableSize() const { return m_table.GetCount(); }
    // Jenkins one-at-a-time over the bytes, on a signed 32-bit value with arithmetic shifts.
    static int32_t Hash(const void* pKey, size_t nKeyLength);

private:
    struct SEntry {
        unsigned char* pKey; // null for a removed entry
        size_t nLength;
        void* pValue;
        int32_t nHash;
    };

    int GetNextUsed(int nPos) const;
    int FindSlot(const void* pKey, size_t nKeyLength, int32_t nHash, int* pFree) const;
    void Rebuild(int nLive);

    CBasicArray<SEntry> m_entries;
    CBasicArray<int> m_table;
    int m_nCount = 0;     // live entries
    int m_nUsedSlots = 0; // table slots that point at an entry, live or removed
    int m_nRemoved = 0;   // removed entries in m_entries
};

// A map from pointer values (their 8 bytes) to pointers; nothing is owned.
template <class K, class V> class CValueKeyPtrMap;

template <class K, class V> class CValueKeyPtrMap<K*, V*> : protected CBasicMap {
public:
    int SetAt(K* pKey, V* pValue) {
        const uintptr_t k = reinterpret_cast<uintptr_t>(pKey);
        return CBasicMap::SetAt(&k, sizeof k, const_cast<void*>(static_cast<const void*>(pValue)));
    }
    V* Lookup(K* pKey) const {
        const uintptr_t k = reinterpret_cast<uintptr_t>(pKey);
        return static_cast<V*>(CBasicMap::Lookup(&k, sizeof k));
    }
    V* RemoveKey(K* pKey) {
        const uintptr_t k = reinterpret_cast<uintptr_t>(pKey);
        return static_cast<V*>(CBasicMap::RemoveKey(&k, sizeof k));
    }
    K* GetKeyAt(int nPos) const {
        uintptr_t k = 0;
        if (const void* p = CBasicMap::GetKeyAt(nPos))
            std::memcpy(&k, p, sizeof k);
        return reinterpret_cast<K*>(k);
    }
    V* GetValueAt(int nPos) const { return static_cast<V*>(CBasicMap::GetValueAt(nPos)); }

    using CBasicMap::GetCount;
    using CBasicMap::IsEmpty;
    using CBasicMap::RemoveAll;
    using CBasicMap::GetStartPosition;
    using CBasicMap::GetNextPosition;
    using CBasicMap::GetEndPosition;
};

// A map from pointer values (their 8 bytes) to counted objects: each non-null value holds
// one reference, released when it is replaced, removed (see RemoveKey), cleared or destroyed.
class CValueKeyIObjectMap : protected CBasicMap {
public:
    CValueKeyIObjectMap() = default;
    CValueKeyIObjectMap(const CValueKeyIObjectMap&) = delete;
    CValueKeyIObjectMap& operator=(const CValueKeyIObjectMap&) = delete;
    ~CValueKeyIObjectMap() { RemoveAll(); }

    int SetAt(const void* pKey, IObject* pObject);
    IObject* Lookup(const void* pKey) const;
    // Takes the entry out; the map's reference passes to the caller.
    CObjectPtr<IObject> RemoveKey(const void* pKey);
    // As a set keyed by identity: adds the object once (with a reference) under its own
    // address; true when it was added now.
    bool AddUnique(IObject* pObject);
    bool Contains(const IObject* pObject) const;
    void RemoveAll();

    const void* GetKeyAt(int nPos) const;
    IObject* GetValueAt(int nPos) const { return static_cast<IObject*>(CBasicMap::GetValueAt(nPos)); }

    using CBasicMap::GetCount;
    using CBasicMap::IsEmpty;
    using CBasicMap::GetStartPosition;
    using CBasicMap::GetNextPosition;
    using CBasicMap::GetEndPosition;
};

template <class K, class V> class CValueKeyObjectMap;

// CValueKeyIObjectMap typed, e.g. CValueKeyObjectMap<PDF::CObject*, PDFDOC::CImage*>.
template <class K, class V> class CValueKeyObjectMap<K*, V*> : public CValueKeyIObjectMap {
public:
    int SetAt(K* pKey, V* pValue) {
        return CValueKeyIObjectMap::SetAt(pKey, IsNull(pValue) ? nullptr : static_cast<IObject*>(pValue));
    }
    V* Lookup(K* pKey) const { return dynamic_cast<V*>(CValueKeyIObjectMap::Lookup(pKey)); }
    CObjectPtr<V> RemoveKey(K* pKey) {
        CObjectPtr<IObject> p = CValueKeyIObjectMap::RemoveKey(pKey);
        return CObjectPtr<V>(dynamic_cast<V*>(p.Get()));
    }
    K* GetKeyAt(int nPos) const { return static_cast<K*>(const_cast<void*>(CValueKeyIObjectMap::GetKeyAt(nPos))); }
    V* GetValueAt(int nPos) const { return dynamic_cast<V*>(CValueKeyIObjectMap::GetValueAt(nPos)); }
};

template <class K> class CIObjectMap;

// A map from zero-terminated texts of C (char or unsigned short; the key is the text's bytes
// with the terminator, compared exactly) to counted objects. A null key stores nothing and
// finds nothing.
template <class C> class CIObjectMap<C*> : protected CBasicMap {
public:
    CIObjectMap() = default;
    CIObjectMap(const CIObjectMap&) = delete;
    CIObjectMap& operator=(const CIObjectMap&) = delete;
    ~CIObjectMap() { RemoveAll(); }

    // Stores the object with a reference under a copy of the key, releasing a replaced one;
    // answers the position, -1 for a null key.
    int SetAt(const C* szKey, IObject* pObject);
    IObject* Lookup(const C* szKey) const;
    // Takes the entry out; the map's reference passes to the caller; null when absent.
    CObjectPtr<IObject> RemoveKey(const C* szKey);
    // Releases every value and empties the map.
    void RemoveAll();

    const C* GetKeyAt(int nPos) const { return static_cast<const C*>(CBasicMap::GetKeyAt(nPos)); }
    IObject* GetValueAt(int nPos) const { return static_cast<IObject*>(CBasicMap::GetValueAt(nPos)); }

    using CBasicMap::GetCount;
    using CBasicMap::IsEmpty;
    using CBasicMap::GetStartPosition;
    using CBasicMap::GetNextPosition;
    using CBasicMap::GetEndPosition;
};

extern template class CIObjectMap<char*>;
extern template class CIObjectMap<unsigned short*>;

template <class K, class V> class CObjectMap;

// CIObjectMap typed for its values, e.g. CObjectMap<char*, PDF::CObject*>.
template <class C, class V> class CObjectMap<C*, V*> : public CIObjectMap<C*> {
public:
    int SetAt(const C* szKey, V* pValue) {
        return CIObjectMap<C*>::SetAt(szKey, IsNull(pValue) ? nullptr : static_cast<IObject*>(pValue));
    }
    V* Lookup(const C* szKey) const { return dynamic_cast<V*>(CIObjectMap<C*>::Lookup(szKey)); }
    CObjectPtr<V> RemoveKey(const C* szKey) {
        CObjectPtr<IObject> p = CIObjectMap<C*>::RemoveKey(szKey);
        return CObjectPtr<V>(dynamic_cast<V*>(p.Get()));
    }
    V* GetValueAt(int nPos) const { return dynamic_cast<V*>(CIObjectMap<C*>::GetValueAt(nPos)); }
};

// A map from zero-terminated texts of C to owned copies of texts of C (char or unsigned
// short). A null value is stored as an empty text; a null key stores nothing.
template <class C> class CStringMap : protected CBasicMap {
public:
    CStringMap() = default;
    CStringMap(const CStringMap& other);
    CStringMap& operator=(const CStringMap& other);
    ~CStringMap() { RemoveAll(); }

    // Stores a copy of the value (freeing one it replaces); answers the position, -1 for a
    // null key.
    int SetAt(const C* szKey, const C* szValue);
    const C* Lookup(const C* szKey) const;
    // Frees the value and removes the key; true when it was there.
    bool RemoveKey(const C* szKey);
    void RemoveAll();

    const C* GetKeyAt(int nPos) const { return static_cast<const C*>(CBasicMap::GetKeyAt(nPos)); }
    const C* GetValueAt(int nPos) const { return static_cast<const C*>(CBasicMap::GetValueAt(nPos)); }

    using CBasicMap::GetCount;
    using CBasicMap::IsEmpty;
    using CBasicMap::GetStartPosition;
    using CBasicMap::GetNextPosition;
    using CBasicMap::GetEndPosition;
};

extern template class CStringMap<char>;
extern template class CStringMap<unsigned short>;

// Names (zero-terminated UTF-16) to pointers without regard to letter case. The key of an
// entry is the lower-cased name with its terminator; its value is a record owned by the map
// that keeps the name as it was given and the pointer (not owned). Names of any length.
class CNoCaseStringMap : protected CBasicMap {
public:
    CNoCaseStringMap() = default;
    CNoCaseStringMap(const CNoCaseStringMap&) = delete;
    CNoCaseStringMap& operator=(const CNoCaseStringMap&) = delete;
    ~CNoCaseStringMap() { RemoveAll(); }

    // The pointer mapped to the name, or null (also for a null name).
    void* Find(const unsigned short* szName) const;
    // Maps the name to the pointer, replacing an earlier mapping of the same name in any
    // letter case (the name is then kept as given now); answers the position, -1 for null.
    int SetAt(const unsigned short* szName, void* pValue);
    // Frees every record and empties the map.
    void RemoveAll();

    // The name as it was given, and the pointer, at a position.
    const unsigned short* GetNameAt(int nPos) const;
    void* GetValueAt(int nPos) const;

    using CBasicMap::GetCount;
    using CBasicMap::IsEmpty;
    using CBasicMap::GetStartPosition;
    using CBasicMap::GetNextPosition;
    using CBasicMap::GetEndPosition;
};

} // namespace BSE
