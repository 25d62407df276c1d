// The hash map keyed by bytes and the typed maps built on it.
#include "base/map.h"

#include <cstring>

#include "base/memory.h"
#include "base/string.h"
#include "base/text.h"

namespace BSE {

namespace {

// Must be a power of two: Rebuild only doubles it, and FindSlot uses the size minus one as a bit
// mask.
constexpr int kMinTableSize = 32;

// An empty key still gets a one-byte block, because a null pKey is what marks an entry as removed.
unsigned char* CopyKey(const void* pKey, size_t n) {
    unsigned char* p = static_cast<unsigned char*>(AllocateOrThrow(n == 0 ? 1 : n));
    if (n > 0)
        std::memcpy(p, pKey, n);
    return p;
}

} // namespace

// The signed shifts copy the top bit downwards, so unsigned ones would give other hashes once bit
// 31 is set. An empty key hashes to 0. For the single byte 1 the loop leaves 1041, and the final
// steps give 9369, 9373 and then 307143837.
int32_t CBasicMap::Hash(const void* pKey, size_t nKeyLength) {
    // Additions wrap in unsigned arithmetic; the right shifts are arithmetic on the signed value.
    const unsigned char* p = static_cast<const unsigned char*>(pKey);
    uint32_t h = 0;
    for (size_t i = 0; i < nKeyLength; ++i) {
        h += p[i];
        h += h << 10;
        h ^= static_cast<uint32_t>(static_cast<int32_t>(h) >> 6);
    }
    h += h << 3;
    h ^= static_cast<uint32_t>(static_cast<int32_t>(h) >> 11);
    h += h << 15;
    return static_cast<int32_t>(h);
}

CBasicMap::CBasicMap(const CBasicMap& other) { *this = other; }

// Keys are copied, but values are taken over as bare pointers, so both maps then refer to the same
// data. CStringMap has its own assignment for that reason. If SetAt throws, the entries copied so
// far remain.
CBasicMap& CBasicMap::operator=(const CBasicMap& other) {
    if (this == &other)
        return *this;
    RemoveAll();
    for (int pos = other.GetStartPosition(); pos != other.GetEndPosition();
         pos = other.GetNextPosition(pos)) {
        const SEntry& e = other.m_entries.GetAt(pos);
        SetAt(e.pKey, e.nLength, e.pValue);
    }
    return *this;
}

// Frees keys and tables but not what the values point to. A derived map that owns its values has
// to release them before this destructor runs.
CBasicMap::~CBasicMap() { RemoveAll(); }

// Returns nPos itself when that entry is live, and the entry count when no live entry follows.
// With entries live, removed, live, a start at 1 gives 2 and a start at 3 gives 3.
int CBasicMap::GetNextUsed(int nPos) const {
    const int end = m_entries.GetCount();
    const SEntry* e = m_entries.GetData();
    while (nPos < end && e[nPos].pKey == nullptr)
        ++nPos;
    return nPos < end ? nPos : end;
}

// The slot that holds the key, or -1; *pFree gets the first slot on the probe path that a
// new entry may take (a removed entry's slot or the empty slot that ended the search).
int CBasicMap::FindSlot(const void* pKey, size_t nKeyLength, int32_t nHash, int* pFree) const {
    const int size = m_table.GetCount();
    if (pFree != nullptr)
        *pFree = -1;
    // Without a table the mask below would be all ones and the first probe would read outside it.
    // *pFree stays -1 here, so SetAt builds a table before it searches.
    if (size == 0)
        return -1;
    const int* table = m_table.GetData();
    const SEntry* entries = m_entries.GetData();
    // The size is a power of two, so the mask replaces a modulo. In a table of 32 slots the hash
    // 307143837 starts at slot 29, and the probe goes on to 30, 31 and then 0.
    const unsigned mask = static_cast<unsigned>(size) - 1;
    unsigned slot = static_cast<unsigned>(nHash) & mask;
    // The table is never more than half full, so an empty slot ends every search.
    for (;;) {
        const int idx = table[slot];
        if (idx < 0) {
            if (pFree != nullptr && *pFree < 0)
                *pFree = static_cast<int>(slot);
            return -1;
        }
        const SEntry& e = entries[idx];
        // A removed entry does not end the search, since the key may sit further along the path.
        // Stopping here would let SetAt add the same key twice.
        if (e.pKey == nullptr) {
            if (pFree != nullptr && *pFree < 0)
                *pFree = static_cast<int>(slot);
        } else if (e.nHash == nHash && e.nLength == nKeyLength &&
                   (nKeyLength == 0 || std::memcmp(e.pKey, pKey, nKeyLength) == 0)) {
            // Hash and length are compared before the bytes, which spares most calls of memcmp. An
            // empty key skips memcmp altogether, as its pointer may be null.
            return static_cast<int>(slot);
        }
        slot = (slot + 1) & mask;
    }
}

void CBasicMap::Rebuild(int nLive) {
    // At least four slots per live entry; allocated before anything changes.
    long long size = kMinTableSize;
    // Eight live entries fit the minimum of 32 slots, while nine need 36 and so get 64. The
    // product is computed in long long because 4 * nLive can exceed an int.
    while (size < 4LL * nLive)
        size *= 2;
    // Keeps the slot count within an int. The largest nLive that passes is 2^28, which needs
    // exactly 2^30 slots.
    if (size > (1LL << 30))
        ThrowOutOfMemory();
    CBasicArray<int> table;
    table.SetSize(static_cast<int>(size));
    int* t = table.GetData();
    // Filling every byte with 0xFF makes each int -1, the mark of an empty slot.
    std::memset(t, 0xFF, static_cast<size_t>(size) * sizeof(int));
    // Compact the entries when as many were removed as are live.
    if (m_nRemoved > 0 && m_nRemoved >= m_nCount) {
        // Compaction keeps the order of the entries but changes their positions, so a position
        // held across a SetAt of a new key may go stale. With 10 live and 10 removed entries the
        // array shrinks to 10; with 9 removed it keeps all 19. Copying forward in place works
        // because out never passes i.
        SEntry* e = m_entries.GetData();
        int out = 0;
        for (int i = 0; i < m_entries.GetCount(); ++i)
            if (e[i].pKey != nullptr)
                e[out++] = e[i];
        m_entries.SetSize(out);
        m_nRemoved = 0;
    }
    const unsigned mask = static_cast<unsigned>(size) - 1;
    const SEntry* e = m_entries.GetData();
    int used = 0;
    // Runs after the compaction because the table stores entry positions. Removed entries get no
    // slot, which is how their slots are reclaimed. The stored hash saves rehashing, and keys need
    // no comparison because live entries already differ.
    for (int i = 0; i < m_entries.GetCount(); ++i) {
        if (e[i].pKey == nullptr)
            continue;
        unsigned slot = static_cast<unsigned>(e[i].nHash) & mask;
        while (t[slot] >= 0)
            slot = (slot + 1) & mask;
        t[slot] = i;
        ++used;
    }
    m_table = static_cast<CBasicArray<int>&&>(table);
    m_nUsedSlots = used;
}

// Returns the entry's position. For a key already present only the value pointer changes and the
// old one is dropped, so a map that owns its values must fetch the old value first. A null key is
// treated as the empty key.
int CBasicMap::SetAt(const void* pKey, size_t nKeyLength, void* pValue) {
    if (pKey == nullptr)
        nKeyLength = 0;
    const int32_t h = Hash(pKey, nKeyLength);
    if (m_table.GetCount() == 0)
        Rebuild(1);
    int freeSlot = -1;
    const int slot = FindSlot(pKey, nKeyLength, h, &freeSlot);
    if (slot >= 0) {
        const int idx = m_table[slot];
        m_entries[idx].pValue = pValue;
        return idx;
    }
    // A new entry. Every step that may throw comes before the map takes it, so a throw
    // leaves the map without it (and otherwise whole).
    const bool newSlot = m_table[freeSlot] < 0;
    // Only a slot that was empty raises the load; reusing a removed entry's slot does not. In a
    // table of 32 the 16th used slot triggers the rebuild. With 15 live entries that gives 64
    // slots, but with 5 live ones the size stays 32 and only the removed entries' slots are
    // cleared.
    if (newSlot && 2 * (m_nUsedSlots + 1) >= m_table.GetCount()) {
        Rebuild(m_nCount + 1);
        // freeSlot was an index into the old table, so the search is repeated in the new one.
        FindSlot(pKey, nKeyLength, h, &freeSlot);
    }
    // Room is reserved before the key is copied, so that Add has no need to allocate while the new
    // key is not yet owned by an entry.
    m_entries.Reserve(m_entries.GetCount() + 1);
    unsigned char* key = CopyKey(pKey, nKeyLength);
    SEntry& e = m_entries.Add();
    e.pKey = key;
    e.nLength = nKeyLength;
    e.pValue = pValue;
    e.nHash = h;
    // A new entry goes to the end even when its slot is a reused one, so ascending positions
    // follow the order in which keys were added.
    const int idx = m_entries.GetCount() - 1;
    if (m_table[freeSlot] < 0)
        ++m_nUsedSlots;
    m_table[freeSlot] = idx;
    ++m_nCount;
    return idx;
}

// Hands the value back without freeing it. Null means either that the key was absent or that its
// value was null; LookupPosition tells the two apart.
void* CBasicMap::RemoveKey(const void* pKey, size_t nKeyLength) {
    if (pKey == nullptr)
        nKeyLength = 0;
    const int slot = FindSlot(pKey, nKeyLength, Hash(pKey, nKeyLength), nullptr);
    if (slot < 0)
        return nullptr;
    // The slot keeps pointing at the entry, which stays in place without a key.
    SEntry& e = m_entries[m_table[slot]];
    void* value = e.pValue;
    Free(e.pKey);
    e.pKey = nullptr;
    e.nLength = 0;
    e.pValue = nullptr;
    // m_nUsedSlots is left alone because the slot still takes part in probing. No other entry
    // changes its position.
    --m_nCount;
    ++m_nRemoved;
    return value;
}

void* CBasicMap::Lookup(const void* pKey, size_t nKeyLength) const {
    const int pos = LookupPosition(pKey, nKeyLength);
    return pos < 0 ? nullptr : m_entries.GetAt(pos).pValue;
}

int CBasicMap::LookupPosition(const void* pKey, size_t nKeyLength) const {
    if (m_table.GetCount() == 0)
        return -1;
    if (pKey == nullptr)
        nKeyLength = 0;
    const int slot = FindSlot(pKey, nKeyLength, Hash(pKey, nKeyLength), nullptr);
    return slot < 0 ? -1 : m_table.GetAt(slot);
}

// Values are not freed here. Replacing the arrays returns the table to size zero, so the next
// SetAt builds a new one.
void CBasicMap::RemoveAll() {
    for (const SEntry& e : m_entries)
        Free(e.pKey);
    m_entries = CBasicArray<SEntry>();
    m_table = CBasicArray<int>();
    m_nCount = 0;
    m_nUsedSlots = 0;
    m_nRemoved = 0;
}

// The pointer is to the map's own copy of the key and is valid until that entry is removed. A
// removed entry gives null and length 0, while an empty key gives a non-null pointer.
const void* CBasicMap::GetKeyAt(int nPos, size_t* pnKeyLength) const {
    const SEntry& e = m_entries.GetAt(nPos);
    if (pnKeyLength != nullptr)
        *pnKeyLength = e.nLength;
    return e.pKey;
}

// Ignores positions that are out of range or removed. The previous value is overwritten, not
// freed.
void CBasicMap::SetValueAt(int nPos, void* pValue) {
    if (nPos >= 0 && nPos < m_entries.GetCount() && m_entries[nPos].pKey != nullptr)
        m_entries[nPos].pValue = pValue;
}

// Maps to counted objects --------------------------------------------------------------------

namespace {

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

// The bytes of a text key: its units with the terminator.
size_t TextKeyLength(const char* s) { return std::strlen(s) + 1; }
size_t TextKeyLength(const unsigned short* s) { return (StrLenU16(s) + 1) * sizeof(unsigned short); }

// A null text is stored as an empty one, so the copy is never null. For the text "ab" it takes 3
// bytes as char and 6 as unsigned short.
template <class C> C* CopyText(const C* s) {
    static const C s_empty[1] = {0};
    if (s == nullptr)
        s = s_empty;
    const size_t n = TextKeyLength(s);
    C* p = static_cast<C*>(AllocateOrThrow(n));
    std::memcpy(p, s, n);
    return p;
}

// Takes every value out of a map (clearing it) and releases them afterwards, so that a
// destructor reaching back into the map finds it already empty.
void ReleaseValues(CBasicMap& map) {
    CBasicArray<IObject*> values;
    values.Reserve(map.GetCount());
    for (int pos = map.GetStartPosition(); pos != map.GetEndPosition(); pos = map.GetNextPosition(pos))
        values.Add(static_cast<IObject*>(map.GetValueAt(pos)));
    // This has to reach the base RemoveAll: the derived ones call ReleaseValues and would recurse
    // without end.
    map.RemoveAll();
    for (IObject* p : values)
        ReleaseObject(p);
}

} // namespace

// The key is the pointer's own bytes, not the data it points to. The map holds one reference for
// each object it stores.
int CValueKeyIObjectMap::SetAt(const void* pKey, IObject* pObject) {
    const int before = CBasicMap::LookupPosition(&pKey, sizeof pKey);
    IObject* old = before < 0 ? nullptr : GetValueAt(before);
    // The position is tested too, because an absent key also gives a null old value, and storing
    // null under a new key must still create an entry.
    if (old == pObject && before >= 0)
        return before;
    // Store first (this may throw), take the reference after, release the old one last.
    const int pos = CBasicMap::SetAt(&pKey, sizeof pKey, IsNull(pObject) ? nullptr : pObject);
    Acquire(pObject);
    ReleaseObject(old);
    return pos;
}

// The pointer is borrowed: no reference is added for the caller.
IObject* CValueKeyIObjectMap::Lookup(const void* pKey) const {
    return static_cast<IObject*>(CBasicMap::Lookup(&pKey, sizeof pKey));
}

// The map's own reference passes to the result, so there is neither an AddRef nor a Release here.
// An absent key gives an empty pointer.
CObjectPtr<IObject> CValueKeyIObjectMap::RemoveKey(const void* pKey) {
    CObjectPtr<IObject> result;
    result.Attach(static_cast<IObject*>(CBasicMap::RemoveKey(&pKey, sizeof pKey)));
    return result;
}

// Uses the object as its own key, which turns the map into a set. A second call with the same
// object returns false and takes no further reference.
bool CValueKeyIObjectMap::AddUnique(IObject* pObject) {
    if (IsNull(pObject) || Contains(pObject))
        return false;
    SetAt(pObject, pObject);
    return true;
}

bool CValueKeyIObjectMap::Contains(const IObject* pObject) const {
    const void* key = pObject;
    return !IsNull(pObject) && CBasicMap::LookupPosition(&key, sizeof key) >= 0;
}

void CValueKeyIObjectMap::RemoveAll() { ReleaseValues(*this); }

// Copies the pointer out of the stored key bytes. Null stands for a removed entry as well as for a
// null key.
const void* CValueKeyIObjectMap::GetKeyAt(int nPos) const {
    const void* k = CBasicMap::GetKeyAt(nPos);
    const void* p = nullptr;
    if (k != nullptr)
        std::memcpy(&p, k, sizeof p);
    return p;
}

// A null key is refused with -1 and no reference is taken, unlike CBasicMap, which takes null as
// the empty key. The terminator is part of the key, so an empty text is a key of one unit.
template <class C> int CIObjectMap<C*>::SetAt(const C* szKey, IObject* pObject) {
    if (szKey == nullptr)
        return -1;
    const size_t n = TextKeyLength(szKey);
    const int before = CBasicMap::LookupPosition(szKey, n);
    IObject* old = before < 0 ? nullptr : GetValueAt(before);
    if (old == pObject && before >= 0)
        return before;
    const int pos = CBasicMap::SetAt(szKey, n, IsNull(pObject) ? nullptr : pObject);
    Acquire(pObject);
    ReleaseObject(old);
    return pos;
}

template <class C> IObject* CIObjectMap<C*>::Lookup(const C* szKey) const {
    if (szKey == nullptr)
        return nullptr;
    return static_cast<IObject*>(CBasicMap::Lookup(szKey, TextKeyLength(szKey)));
}

template <class C> CObjectPtr<IObject> CIObjectMap<C*>::RemoveKey(const C* szKey) {
    CObjectPtr<IObject> result;
    if (szKey != nullptr)
        result.Attach(static_cast<IObject*>(CBasicMap::RemoveKey(szKey, TextKeyLength(szKey))));
    return result;
}

template <class C> void CIObjectMap<C*>::RemoveAll() { ReleaseValues(*this); }

// The member templates are defined in this source file, so other sources can link only against the
// key types instantiated here.
template class CIObjectMap<char*>;
template class CIObjectMap<unsigned short*>;

// Maps to owned texts -------------------------------------------------------------------------

template <class C> CStringMap<C>::CStringMap(const CStringMap& other) : CBasicMap() { *this = other; }

template <class C> CStringMap<C>& CStringMap<C>::operator=(const CStringMap& other) {
    if (this == &other)
        return *this;
    // SetAt copies each text again, so the two maps share no memory afterwards.
    RemoveAll();
    for (int pos = other.GetStartPosition(); pos != other.GetEndPosition(); pos = other.GetNextPosition(pos))
        SetAt(other.GetKeyAt(pos), other.GetValueAt(pos));
    return *this;
}

template <class C> int CStringMap<C>::SetAt(const C* szKey, const C* szValue) {
    if (szKey == nullptr)
        return -1;
    const size_t n = TextKeyLength(szKey);
    // The new text is copied before the old one is freed, so szValue may be the very text this map
    // holds for the key.
    C* copy = CopyText(szValue);
    const int before = CBasicMap::LookupPosition(szKey, n);
    C* old = before < 0 ? nullptr : static_cast<C*>(CBasicMap::GetValueAt(before));
    int pos;
    // When the base SetAt throws, the map has not taken the copy, and it would leak without this
    // handler.
    try {
        pos = CBasicMap::SetAt(szKey, n, copy);
    } catch (...) {
        Free(copy);
        throw;
    }
    Free(old);
    return pos;
}

// The text belongs to the map and is valid until its key is set again or removed.
template <class C> const C* CStringMap<C>::Lookup(const C* szKey) const {
    if (szKey == nullptr)
        return nullptr;
    return static_cast<const C*>(CBasicMap::Lookup(szKey, TextKeyLength(szKey)));
}

template <class C> bool CStringMap<C>::RemoveKey(const C* szKey) {
    if (szKey == nullptr)
        return false;
    const size_t n = TextKeyLength(szKey);
    if (CBasicMap::LookupPosition(szKey, n) < 0)
        return false;
    Free(CBasicMap::RemoveKey(szKey, n));
    return true;
}

// The texts go first, because the base RemoveAll discards the only pointers to them.
template <class C> void CStringMap<C>::RemoveAll() {
    for (int pos = GetStartPosition(); pos != GetEndPosition(); pos = GetNextPosition(pos))
        Free(CBasicMap::GetValueAt(pos));
    CBasicMap::RemoveAll();
}

template class CStringMap<char>;
template class CStringMap<unsigned short>;

// Names without regard to case ----------------------------------------------------------------

namespace {

// What the map stores in place of the caller's value, so that the name's original spelling
// survives beside the lower-cased key.
struct SNoCaseRecord : CThrowingNew {
    SNoCaseRecord(const unsigned short* szName, void* pValue) : m_name(szName), m_pValue(pValue) {}
    CBasicString<unsigned short> m_name; // as given
    void* m_pValue;
};

// The lower-cased name with its terminator, the key of the name.
CBasicString<unsigned short> LowerKey(const unsigned short* szName) {
    CBasicString<unsigned short> key(szName);
    StrLowerU16(key.GetData());
    return key;
}

// The terminator counts: "Size" and "SIZE" share one key of (4 + 1) * 2 = 10 bytes.
size_t KeyBytes(const CBasicString<unsigned short>& key) {
    return (key.GetLength() + 1) * sizeof(unsigned short);
}

} // namespace

void* CNoCaseStringMap::Find(const unsigned short* szName) const {
    // The table size test spares an empty map the cost of building a lower-cased key.
    if (szName == nullptr || GetTableSize() == 0)
        return nullptr;
    const CBasicString<unsigned short> key = LowerKey(szName);
    const SNoCaseRecord* r = static_cast<const SNoCaseRecord*>(CBasicMap::Lookup(key.GetData(), KeyBytes(key)));
    return r == nullptr ? nullptr : r->m_pValue;
}

// A new record replaces the old one, so the latest spelling wins: after "Size" and then "SIZE"
// there is one entry, and GetNameAt gives "SIZE".
int CNoCaseStringMap::SetAt(const unsigned short* szName, void* pValue) {
    if (szName == nullptr)
        return -1;
    const CBasicString<unsigned short> key = LowerKey(szName);
    SNoCaseRecord* record = new SNoCaseRecord(szName, pValue);
    int pos;
    try {
        const int before = CBasicMap::LookupPosition(key.GetData(), KeyBytes(key));
        SNoCaseRecord* old = before < 0 ? nullptr : static_cast<SNoCaseRecord*>(CBasicMap::GetValueAt(before));
        pos = CBasicMap::SetAt(key.GetData(), KeyBytes(key), record);
        // Deleted only after the map holds the new record. The caller's old value itself is not
        // freed.
        delete old;
    } catch (...) {
        delete record;
        throw;
    }
    return pos;
}

// Deletes the records but not the values they carry, which remain the caller's.
void CNoCaseStringMap::RemoveAll() {
    for (int pos = GetStartPosition(); pos != GetEndPosition(); pos = GetNextPosition(pos))
        delete static_cast<SNoCaseRecord*>(CBasicMap::GetValueAt(pos));
    CBasicMap::RemoveAll();
}

// The name lies inside the record, so setting the same name again or clearing the map invalidates
// the pointer.
const unsigned short* CNoCaseStringMap::GetNameAt(int nPos) const {
    const SNoCaseRecord* r = static_cast<const SNoCaseRecord*>(CBasicMap::GetValueAt(nPos));
    return r == nullptr ? nullptr : r->m_name.GetData();
}

// Unwraps the record; the base GetValueAt would return the record itself instead of the caller's
// value.
void* CNoCaseStringMap::GetValueAt(int nPos) const {
    const SNoCaseRecord* r = static_cast<const SNoCaseRecord*>(CBasicMap::GetValueAt(nPos));
    return r == nullptr ? nullptr : r->m_pValue;
}

} // namespace BSE
