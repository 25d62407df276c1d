// The cross-reference table of a PDF file and the reading of cross-reference streams.
#pragma once

#include <cstdint>
#include <vector>

#include "pdf/objects/object.h"

namespace PDF {

class CFile;
class CIndirectObject;

// Entry types.
enum EXRefType : uint8_t { eXRefFree = 0, eXRefInUse = 1, eXRefCompressed = 2 };

// One entry. In use: the offset relative to the header (-1 for a new, unwritten object) and the
// generation. Compressed: the object-stream number (low 32 bits of the position) and the index
// in it. Free: the next free object number and the generation.
// An entry takes 16 bytes (one per object of a file): the position has 48 bits (offsets beyond
// them are kept as the largest, past the end of any file), and the entry's object is found
// through its slot in the table (GetHeldObject).
struct CXRefEntry {
    int64_t m_nPosition : 48;
    uint64_t m_nType : 2;
    uint64_t m_bSet : 1; // the entry was written (a free entry that the data name, not a gap)
    uint64_t m_bTracked : 1; // the number is in the table's list of objects to look at
    // 0, or 1 + the flags of a released object whose flags were not those a new object of the
    // entry gets; the next object made for the entry takes them.
    uint64_t m_nFlags : 8;
    int32_t m_nSecond;
    // 0 while the table holds no object for the entry (none requested, or released), else 1 +
    // the index of the object's slot; the slot holds one reference.
    uint32_t m_nSlot;
};
static_assert(sizeof(CXRefEntry) == 16, "a cross-reference entry grew");

// One entry per object number, in pages of 256 entries allocated on first write. Reads
// outside the pages (or of a negative number) answer a shared dummy that is zeroed on every
// such read; writes to it are lost. Numbers at or above kMaxObjectNumber (base/limits.h) are
// never allocated.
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
// became idle is looked at again before as many objects as there are survivors are made.
class CXRefTable {
public:
    explicit CXRefTable(CFile* pFile = nullptr) : m_pFile(pFile) {}
    virtual ~CXRefTable();
    CXRefTable(const CXRefTable&) = delete;
    CXRefTable& operator=(const CXRefTable&) = delete;

    void SetFile(CFile* pFile) { m_pFile = pFile; }

    CXRefEntry& GetEntry(int n);
    // Allocates the page and raises the size to n + 1 when needed.
    CXRefEntry& GetOrAddEntry(int n);
    // nStream < 0: in use at the offset with the generation; else compressed in that stream at
    // that index (ignored when n equals the stream number). An object whose place changes is
    // unloaded and gets the new position.
    void SetEntry(int n, int nGeneration, int64_t nOffset, int nStream, int nIndex);
    void SetFree(int n, int nGeneration, int nNext);
    void Remove(int n);
    void Clear();

    // True for an entry that cross-reference data marked free (a deleted object).
    bool IsMarkedFree(int n) const {
        const CXRefEntry* e = Lookup(n);
        return e != nullptr && e->m_nType == eXRefFree && e->m_bSet;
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
    int GetObjectCount() const { return m_nObjects; }
    // Releases the idle objects among all those listed now (GetObject sweeps a part of them when
    // enough were made).
    void ReleaseIdleObjects();

    // New objects made between two sweeps.
    static constexpr size_t kSweepMinimum = 1024;

private:
    static constexpr int kPageSize = 256;

    CXRefEntry* Lookup(int n) const;
    // The positions that an entry can keep: larger ones become the largest, smaller ones the
    // smallest.
    static int64_t Storable(int64_t nPosition);
    CIndirectObject* ObjectOf(const CXRefEntry& e) const {
        return e.m_nSlot != 0 ? m_slots[e.m_nSlot - 1] : nullptr;
    }
    // Gives the entry the object (the table's reference to it is the caller's), or with null
    // frees the entry's slot.
    void SetObjectOf(CXRefEntry& e, CIndirectObject* p);
    // True when the entry's object can go without loss (see above).
    static bool IsIdle(const CXRefEntry& e, CIndirectObject* p);
    // Looks at the listed number: true when its object stays (it stays listed), false when it
    // was released or is gone (it leaves the list).
    bool KeepListed(int n);
    // Looks at the new numbers and at the first nSurvivors survivors (at most all), which then
    // go to the end of the list when they stay.
    void Sweep(size_t nSurvivors);

    int m_nSize = 0;
    std::vector<CXRefEntry*> m_pages;
    CFile* m_pFile;
    bool m_bFreeListHead = false;
    bool m_bUpdating = false;
    CXRefEntry m_dummy{};
    int m_nObjects = 0;
    // The objects held for entries, by slot, and the free slots.
    std::vector<CIndirectObject*> m_slots;
    std::vector<uint32_t> m_freeSlots;
    // The listed numbers (each once: see m_bTracked) from m_nHead on: m_nSurvivors survivors,
    // longest unseen first, then the numbers of the objects made since the last sweep. The
    // numbers before m_nHead are spent; they are dropped when they are half of the vector.
    std::vector<int> m_tracked;
    size_t m_nHead = 0;
    size_t m_nSurvivors = 0;
};

// Fills the table from a cross-reference stream (an indirect stream object). False when
// "Size" is missing or 0, when the widths are unusable (all 0, or one negative or above
// kMaxXRefFieldWidth), when the data cannot be read, or when the data end before a row of the
// first pair was complete. Reading stops at the end of the data whatever "Index" declares.
bool ReadXRefStream(CObject* pStream, CXRefTable& table);

} // namespace PDF
