// The cross-reference table of a PDF file and the reading of cross-reference streams.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <utility>
#include <vector>

#include "pdf/objects/object.h"
#include "pdf/objects/probedtable.h"

namespace PDF {

class CFile;
class CIndirectObject;

// Entry types.
enum EXRefType : uint8_t { eXRefFree = 0, eXRefInUse = 1, eXRefCompressed = 2 };

// One entry, as GetEntry answers it. In use: the offset relative to the header (-1 for a new,
// unwritten object) and the generation. Compressed: the object-stream number and the index in
// it. Free: the next free object number and the generation.
struct CXRefEntry {
    int64_t m_nPosition = 0;
    int32_t m_nSecond = 0;
    EXRefType m_nType = eXRefFree;
    bool m_bSet = false; // the entry was written (a free entry that the data name, not a gap)
};

// One entry per object number, in pages of 32 entries allocated on first write (small pages fit
// the gaps that freed objects leave in the heap, so that the table of a file written through a
// long copy does not grow the heap with it); numbers
// outside the pages (or negative ones) answer a zero entry. Numbers at or above
// kMaxObjectNumber (base/limits.h) are never allocated.
//
// An entry is kept in 8 bytes: the type and the state bits, and both values packed in 55 bits
// (in use and free: 39 bits for the position + 1, 16 for the generation; compressed: 24 bits
// for the stream number, 31 for the index). An entry whose values do not fit (rare: offsets
// from 512 GiB on, generations above 65535, negative values) keeps them in a map by number.
// Positions are kept up to 48 bits: larger ones become the largest, past the end of any file.
// The objects held for entries are in a hash table by number, which the entry's bit points to.
//
// Idle objects are released, so that memory stays flat in the number of objects used: an
// entry's object that only the table holds (reference count 1), that is clean, not locked (nor
// being loaded, which counts as a lock), without user data, without a loaded value or stream
// object, and with the generation and position that a new object of the entry would get, loses
// nothing when it goes, since the next GetObject makes an equal one from the entry (its flags,
// when they are not the entry's default, are kept in the entry). The numbers of the objects made
// since the last sweep and of the survivors of earlier sweeps are listed, the survivors in the
// order of their last look; when kSweepMinimum new ones are listed, a sweep looks at them and at
// as many of the survivors, the longest unseen first (amortised O(1) per object made). So at
// most kSweepMinimum idle new objects wait, however many objects are held, and a survivor that
// became idle is looked at again before as many objects as there are survivors are made. The
// list is a ring that grows and shrinks with the number of listed objects.
class CXRefTable {
public:
    explicit CXRefTable(CFile* pFile = nullptr) : m_pFile(pFile) {}
    virtual ~CXRefTable();
    CXRefTable(const CXRefTable&) = delete;
    CXRefTable& operator=(const CXRefTable&) = delete;

    void SetFile(CFile* pFile) { m_pFile = pFile; }

    CXRefEntry GetEntry(int n) const;
    // nStream < 0: in use at the offset with the generation; else compressed in that stream at
    // that index (ignored when n equals the stream number). An object whose place changes is
    // unloaded and gets the new position. Allocates the page and raises the size to n + 1 when
    // needed.
    void SetEntry(int n, int nGeneration, int64_t nOffset, int nStream, int nIndex);
    void SetFree(int n, int nGeneration, int nNext);
    // The entry becomes free; with bMarkFree it counts as marked free by cross-reference data
    // (IsMarkedFree), without it is a gap that no data describe.
    void Remove(int n, bool bMarkFree = true);
    void Clear();

    // True for an entry that cross-reference data marked free (a deleted object).
    bool IsMarkedFree(int n) const {
        const SRecord* r = Lookup(n);
        return r != nullptr && r->m_nType == eXRefFree && r->m_bSet;
    }

    int GetStreamNumber(int n);
    int GetStreamIndex(int n);
    bool SetStreamIndex(int n, int nIndex);

    // The indirect object of an in-use or compressed entry, created on first request; null for
    // a free entry or a number outside the table.
    CObjectPtr GetObject(int n, int nGeneration);
    // The object that the table holds for the number now (made by GetObject and not released
    // since), null for none; nothing is made.
    CIndirectObject* GetHeldObject(int n) const;

    int GetSize() const { return m_nSize; }
    bool HasFreeListHead() const { return m_bFreeListHead; }

    // The number of entries that hold an object now.
    int GetObjectCount() const { return static_cast<int>(m_held.GetCount()); }
    // Releases the idle objects among all those listed now (GetObject sweeps a part of them when
    // enough were made).
    void ReleaseIdleObjects();

    // New objects made between two sweeps.
    static constexpr size_t kSweepMinimum = 1024;

private:
    static constexpr int kPageSize = 32;

    // An entry as the pages keep it.
    struct SRecord {
        uint64_t m_nType : 2;
        uint64_t m_bSet : 1;
        uint64_t m_bTracked : 1; // the number is in the list of objects to look at
        uint64_t m_bHeld : 1; // the table holds an object for the number (m_held)
        uint64_t m_bWide : 1; // the values are in m_wide
        // 0, or 1 + the flags (0 to 3) of a released object whose flags were not those a new
        // object of the entry gets; the next object made for the entry takes them.
        uint64_t m_nFlags : 3;
        uint64_t m_nData : 55; // the packed values (see above)
    };
    static_assert(sizeof(SRecord) == 8, "a cross-reference entry grew");

    // The held objects by their numbers (CProbedTable; 16 bytes a slot, the number beside the
    // object, so that a probe reads no object); each object holds one reference, which the
    // caller gives and takes.
    struct SHeld {
        CIndirectObject* m_pObject;
        int m_nNumber;
    };
    struct SHeldTraits {
        using TKey = int;
        static bool IsEmpty(const SHeld& s) { return s.m_pObject == nullptr; }
        static int KeyOf(const SHeld& s) { return s.m_nNumber; }
        static uint64_t HashOf(int n) { return static_cast<uint32_t>(n); }
    };
    using CHeldObjects = CProbedTable<SHeld, SHeldTraits>;

    SRecord* Lookup(int n) const;
    // The page's record of n, allocated when needed; null for numbers that are never kept.
    SRecord* GetOrAddRecord(int n);
    // The record's values: position (or stream number) and generation (or index).
    CXRefEntry Decode(int n, const SRecord& r) const;
    // Gives the record of n the type and values; throws when out of memory, leaving it as it was.
    void Store(int n, SRecord& r, EXRefType nType, int64_t nFirst, int64_t nSecond);
    // The positions that an entry can keep: larger ones become the largest, smaller ones the
    // smallest.
    static int64_t Storable(int64_t nPosition);
    CIndirectObject* ObjectOf(int n, const SRecord& r) const { return r.m_bHeld ? m_held.Find(n).m_pObject : nullptr; }
    // Takes the number's object from the table (the table's reference goes to the caller).
    CIndirectObject* TakeObject(int n, SRecord& r);
    // True when the entry's object can go without loss (see above).
    static bool IsIdle(const CXRefEntry& e, CIndirectObject* p);
    // Looks at the listed number: true when its object stays (it stays listed), false when it
    // was released or is gone (it leaves the list).
    bool KeepListed(int n);
    // Looks at the new numbers and at the first nSurvivors survivors (at most all), which then
    // go to the end of the list when they stay.
    void Sweep(size_t nSurvivors);
    // The i-th listed number.
    int& Listed(size_t i) { return m_pRing[(m_nHead + i) & (m_nRingCapacity - 1)]; }
    // Moves the list into a ring of nCapacity (a power of 2, at least m_nListed); false when out
    // of memory.
    bool ResizeRing(size_t nCapacity);

    int m_nSize = 0;
    std::vector<SRecord*> m_pages;
    CFile* m_pFile;
    bool m_bFreeListHead = false;
    bool m_bUpdating = false;
    CHeldObjects m_held;
    // The values of the entries that do not fit in their record: position (or stream number)
    // and generation (or index).
    std::unordered_map<int, std::pair<int64_t, int64_t>> m_wide;
    // The listed numbers (each once: see m_bTracked), a ring from m_nHead: m_nSurvivors
    // survivors, longest unseen first, then the numbers of the objects made since the last
    // sweep.
    int* m_pRing = nullptr;
    size_t m_nRingCapacity = 0;
    size_t m_nHead = 0;
    size_t m_nListed = 0;
    size_t m_nSurvivors = 0;
};

// Fills the table from a cross-reference stream (an indirect stream object). False when
// "Size" is missing or 0, when the widths are unusable (all 0, or one negative or above
// kMaxXRefFieldWidth), when the data cannot be read, or when the data end before a row of the
// first pair was complete. Reading stops at the end of the data whatever "Index" declares.
// pDamaged (when given) is set when a row has a type that no entry has (damaged data, whose
// other rows, free entries among them, are no more to be trusted).
bool ReadXRefStream(CObject* pStream, CXRefTable& table, bool* pDamaged = nullptr);

} // namespace PDF
