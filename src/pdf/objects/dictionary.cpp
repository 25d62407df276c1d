// The PDF dictionary.
#include "pdf/objects/dictionary.h"

#include <cstring>

#include "base/map.h"
#include "base/memory.h"

namespace PDF {

// A key with its value. The union is told apart by m_nLength alone: 15 characters plus terminator
// fit inline, 16 need a heap block. Entries live in raw memory that is grown by reallocation and
// get no constructor call, so the members must stay plain data.
struct CDictionaryObject::SEntry {
    // Keys of up to this many bytes (terminator included) are held in the entry.
    static constexpr uint32_t kInline = 16;

    union {
        char m_aKey[kInline];
        char* m_pKey;
    };
    CObject* m_pValue;
    uint32_t m_nLength; // key bytes with the terminator; 0 for a hole
    uint32_t m_nHash;

    const char* GetKey() const { return m_nLength <= kInline ? m_aKey : m_pKey; }
    bool IsHole() const { return m_nLength == 0; }
    // Comparing length and hash first avoids most byte comparisons. A hole can't match, as a
    // searched length includes the terminator and is at least 1.
    bool Matches(const char* szKey, uint32_t nLength, uint32_t nHash) const {
        return m_nLength == nLength && m_nHash == nHash && std::memcmp(GetKey(), szKey, nLength) == 0;
    }
};

namespace {

// Entries beyond this are refused (the position is an int).
constexpr int kMaxEntries = 1 << 28;
// Must be a power of two: slots are found by masking with the slot count minus 1.
constexpr int kMinIndexSlots = 32;

uint32_t HashKey(const char* szKey, uint32_t nLength) {
    return static_cast<uint32_t>(BSE::CBasicMap::Hash(szKey, nLength));
}

// Takes the reference that an entry owns; ReleaseNested gives it back.
CObject* Acquire(CObject* p) {
    if (BSE::IsNull(p))
        return nullptr;
    static_cast<BSE::IObject*>(p)->AddRef();
    return p;
}

} // namespace

CDictionaryObject::~CDictionaryObject() {
    for (int i = 0; i < m_nEnd; ++i) {
        SEntry& e = m_pEntries[i];
        if (e.m_nLength > SEntry::kInline)
            BSE::Free(e.m_pKey);
        ReleaseNested(e.m_pValue);
    }
    BSE::Free(m_pEntries);
    BSE::Free(m_pIndex);
}

int CDictionaryObject::Find(const char* szKey, uint32_t nLength, uint32_t nHash) const {
    if (m_pIndex == nullptr) {
        for (int i = 0; i < m_nEnd; ++i)
            if (m_pEntries[i].Matches(szKey, nLength, nHash))
                return i;
        return -1;
    }
    // The index block holds the number of slots, the number of slots in use, then the slots
    // themselves: entry positions, or -1 when empty.
    const uint32_t nMask = static_cast<uint32_t>(m_pIndex[0]) - 1;
    const int32_t* pSlots = m_pIndex + 2;
    // The index is never more than half full, so an empty slot ends every search.
    for (uint32_t nSlot = nHash & nMask;; nSlot = (nSlot + 1) & nMask) {
        const int32_t nPos = pSlots[nSlot];
        if (nPos < 0)
            return -1;
        if (m_pEntries[nPos].Matches(szKey, nLength, nHash))
            return nPos;
    }
}

// Makes at least four slots per live key: 8 keys get 32 slots, 9 get 64. Holes aren't entered, so
// a rebuild also clears out slots left by deleted keys.
void CDictionaryObject::BuildIndex(int nLive) {
    int nSlots = kMinIndexSlots;
    while (nSlots < 4 * nLive)
        nSlots *= 2;
    int32_t* pIndex = static_cast<int32_t*>(
        BSE::AllocateOrThrow(BSE::MultiplyOrThrow(static_cast<size_t>(nSlots) + 2, sizeof(int32_t))));
    pIndex[0] = nSlots;
    pIndex[1] = 0;
    std::memset(pIndex + 2, 0xFF, static_cast<size_t>(nSlots) * sizeof(int32_t));
    // The old index is freed only now, so a failed allocation leaves it in use.
    BSE::Free(m_pIndex);
    m_pIndex = pIndex;
    for (int i = 0; i < m_nEnd; ++i)
        if (!m_pEntries[i].IsHole())
            IndexInsert(i);
}

// The entry must already be filled in, as its hash picks the slot, and its key must not be in the
// index yet, since the search stops at the first free or deleted slot.
void CDictionaryObject::IndexInsert(int nPos) {
    const uint32_t nMask = static_cast<uint32_t>(m_pIndex[0]) - 1;
    int32_t* pSlots = m_pIndex + 2;
    for (uint32_t nSlot = m_pEntries[nPos].m_nHash & nMask;; nSlot = (nSlot + 1) & nMask) {
        const int32_t nOld = pSlots[nSlot];
        if (nOld < 0) {
            pSlots[nSlot] = nPos;
            ++m_pIndex[1];
            return;
        }
        if (m_pEntries[nOld].IsHole()) { // a deleted key's slot is taken over
            // This slot is already in the count of used ones, so the count stays.
            pSlots[nSlot] = nPos;
            return;
        }
    }
}

// Makes room for one more entry and its index slot. It may move the entries, so references into
// m_pEntries taken before the call are no longer valid.
void CDictionaryObject::Reserve() {
    if (m_nEnd >= kMaxEntries)
        BSE::ThrowOutOfMemory();
    if (m_nEnd == m_nCapacity) {
        const int nCapacity = m_nCapacity == 0 ? 4 : m_nCapacity * 2;
        m_pEntries = static_cast<SEntry*>(BSE::ReallocateOrThrow(
            m_pEntries, BSE::MultiplyOrThrow(static_cast<size_t>(nCapacity), sizeof(SEntry))));
        m_nCapacity = nCapacity;
    }
    if (m_nEnd + 1 > kLinearLimit) {
        // Rebuilds before the index gets more than half full: with 32 slots, the 17th used one
        // triggers it. The size follows the live keys, so after many deletions the new index need
        // not be larger.
        if (m_pIndex == nullptr || 2 * (m_pIndex[1] + 1) > m_pIndex[0])
            BuildIndex(m_nCount + 1);
    }
}

CObjectPtr CDictionaryObject::operator[](const char* szKey) {
    if (szKey == nullptr)
        return CObjectPtr();
    const uint32_t nLength = static_cast<uint32_t>(std::strlen(szKey) + 1);
    const int nPos = Find(szKey, nLength, HashKey(szKey, nLength));
    return nPos < 0 ? CObjectPtr() : CObjectPtr(m_pEntries[nPos].m_pValue);
}

int CDictionaryObject::GetIndex(const char* szKey) {
    if (szKey == nullptr)
        return -1;
    const uint32_t nLength = static_cast<uint32_t>(std::strlen(szKey) + 1);
    const int nPos = Find(szKey, nLength, HashKey(szKey, nLength));
    // Unlike AddEntry, which answers the position in any case, this treats a key with a null value
    // as absent.
    return nPos < 0 || m_pEntries[nPos].m_pValue == nullptr ? -1 : nPos;
}

// Skips holes and null values and answers m_nEnd when nothing is left; a negative position starts
// from the front. Deleting entries during a walk is possible because positions don't shift.
int CDictionaryObject::GetNext(int nPos) {
    int i = nPos < 0 ? 0 : nPos + 1;
    while (i < m_nEnd && (m_pEntries[i].IsHole() || m_pEntries[i].m_pValue == nullptr))
        ++i;
    return i < m_nEnd ? i : m_nEnd;
}

int CDictionaryObject::GetBegin() {
    return GetNext(-1);
}

const char* CDictionaryObject::GetKey(int nPos) {
    if (nPos < 0 || nPos >= m_nEnd || m_pEntries[nPos].IsHole())
        return nullptr;
    // A short key lies inside the entry itself, so the pointer lasts only until the entries are
    // reallocated or this one is deleted.
    return m_pEntries[nPos].GetKey();
}

CObjectPtr CDictionaryObject::GetValue(int nPos) {
    if (nPos < 0 || nPos >= m_nEnd)
        return CObjectPtr();
    // A hole has a null value and needs no check of its own.
    return CObjectPtr(m_pEntries[nPos].m_pValue);
}

int CDictionaryObject::AddEntry(const char* szKey, const CObjectPtr& pValue) {
    if (szKey == nullptr)
        return -1;
    const size_t nKeyLength = std::strlen(szKey) + 1;
    // Keeps the length within 32 bits, so the cast below can't cut it.
    if (nKeyLength > 0x7FFFFFFFu)
        BSE::ThrowOutOfMemory();
    const uint32_t nLength = static_cast<uint32_t>(nKeyLength);
    const uint32_t nHash = HashKey(szKey, nLength);
    const int nFound = Find(szKey, nLength, nHash);
    if (nFound >= 0) {
        SEntry& e = m_pEntries[nFound];
        CObject* pOld = e.m_pValue;
        // The new value is acquired before the old one is released, as both may be the same
        // object.
        e.m_pValue = Acquire(pValue.Get());
        ReleaseNested(pOld);
        return nFound;
    }
    // Everything that may throw comes before the dictionary changes.
    Reserve();
    char* pHeapKey = nullptr;
    if (nLength > SEntry::kInline) {
        pHeapKey = static_cast<char*>(BSE::AllocateOrThrow(nLength));
        std::memcpy(pHeapKey, szKey, nLength);
    }
    // New entries go at the end and holes aren't refilled, which keeps insertion order and
    // existing positions.
    const int nPos = m_nEnd;
    SEntry& e = m_pEntries[nPos];
    if (pHeapKey != nullptr)
        e.m_pKey = pHeapKey;
    else
        std::memcpy(e.m_aKey, szKey, nLength);
    e.m_nLength = nLength;
    e.m_nHash = nHash;
    e.m_pValue = Acquire(pValue.Get());
    ++m_nEnd;
    ++m_nCount;
    // An index just built by Reserve doesn't contain this entry yet, because m_nEnd hadn't moved.
    if (m_pIndex != nullptr)
        IndexInsert(nPos);
    return nPos;
}

void CDictionaryObject::DeleteEntry(const char* szKey) {
    if (szKey == nullptr)
        return;
    const uint32_t nLength = static_cast<uint32_t>(std::strlen(szKey) + 1);
    const int nPos = Find(szKey, nLength, HashKey(szKey, nLength));
    if (nPos < 0)
        return;
    // The entry stays as a hole; an index slot that points at it is passed over by searches.
    SEntry& e = m_pEntries[nPos];
    // This test needs the old length, so it must come before m_nLength is cleared.
    if (e.m_nLength > SEntry::kInline)
        BSE::Free(e.m_pKey);
    CObject* pOld = e.m_pValue;
    e.m_pValue = nullptr;
    e.m_nLength = 0;
    --m_nCount;
    // Released last, when the dictionary is consistent again, because this may destroy the object.
    ReleaseNested(pOld);
}

} // namespace PDF
