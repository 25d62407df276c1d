// Copy maps between files: for each source file registered with a target file, the numbers of
// the copies that the target holds of the source's objects, so that each source object is copied
// once and every later reference points to the same copy.
//
// Neither side holds a reference on the other: the pointers are plain, and each side removes
// itself from the other when it closes (CCopyMaps::Detach).
#pragma once

#include <vector>

#include "pdf/objects/object.h"

namespace PDF {

class CFileImpl;

// A two-level table from object number to an int (0: no entry): pages of 128 values,
// allocated (zero-filled) on first store. Small pages fit the gaps that freed objects leave in
// the heap, so that a table that grows through a long copy does not grow the heap with it.
// Numbers at or above kMaxObjectNumber (base/limits.h), which no object has, are not kept: the
// page array stays bounded whatever number is asked for.
class CObjectNumberMap {
public:
    static constexpr int kPageSize = 128;

    CObjectNumberMap() = default;
    ~CObjectNumberMap() { Free(); }
    CObjectNumberMap(const CObjectNumberMap&) = delete;
    CObjectNumberMap& operator=(const CObjectNumberMap&) = delete;
    CObjectNumberMap(CObjectNumberMap&& o) noexcept;
    CObjectNumberMap& operator=(CObjectNumberMap&& o) noexcept;

    // Room in the page array for the numbers below nSize. Allocation failure traces "Failed to
    // allocate object map of size %d." (severity E, component "PDF Obj Map") and throws the
    // out-of-memory error.
    void Reserve(int nSize);
    // A negative number, or one at or above kMaxObjectNumber, does nothing.
    void Set(int nNumber, int nValue);
    // 0 for a negative number, a number beyond the pages or a missing page.
    int Get(int nNumber) const;
    void Reset(int nNumber);
    void Free();

    int GetPageCount() const { return m_nPageCount; }
    bool HasPage(int nPage) const { return nPage >= 0 && nPage < m_nPageCount && m_pPages[nPage] != nullptr; }

private:
    int** m_pPages = nullptr;
    int m_nPageCount = 0;
};

// What a file keeps of the copy maps: the sources registered with it (as a target) and the
// targets it is registered with (as a source). The file owns one and forwards to it.
//
// Wrong arguments are traced (severity E, component "PDF File": "Invalid file.", "Invalid object
// number %d.", "Input file not found.") and give a null result; nothing goes to an error context.
class CCopyMaps {
public:
    explicit CCopyMaps(CFileImpl* pOwner) : m_pOwner(pOwner) {}
    ~CCopyMaps() = default;
    CCopyMaps(const CCopyMaps&) = delete;
    CCopyMaps& operator=(const CCopyMaps&) = delete;

    // On the target file. Registering a source again changes nothing; a new registration gets
    // the next index (indexes are never reused) and a map sized for the source's main table.
    bool RegisterSourceFile(CFileImpl* pSource);
    void UnregisterSourceFile(CFileImpl* pSource);
    // -1 when not registered.
    int GetSourceIndex(CFileImpl* pSource) const;
    // A null source, number 0 or an unregistered source do nothing.
    void MapCopiedObject(CFileImpl* pSource, int nSourceNumber, int nTargetNumber);
    void UnmapCopiedObject(CFileImpl* pSource, CObject* pSourceObject);
    void UnmapCopiedObject(CFileImpl* pSource, int nSourceNumber);
    // Gives an unmapped positive source number of a registered source the owner's next object
    // number, as GetOrCreateCopiedObject would with flags 3, without making the object: it is
    // made locked on the first request for the copy, so that copies made late keep the numbers
    // of their reservation while nothing is held for them meanwhile. False, nothing changed,
    // otherwise.
    bool ReserveCopiedObject(CFileImpl* pSource, int nSourceNumber);
    // The owner's object mapped for the source number (made, locked, when it was reserved), or
    // null.
    CObjectPtr GetCopiedObject(CFileImpl* pSource, int nSourceNumber);
    // Whether the source number has a copy, made or reserved (without making a reserved one).
    bool IsCopied(CFileImpl* pSource, int nSourceNumber) const;
    // The mapped object (bCreated false), or a new object of the owner with the flags, mapped
    // for the source number unless that is negative (bCreated true).
    CObjectPtr GetOrCreateCopiedObject(CFileImpl* pSource, int nSourceNumber, bool& bCreated, int nFlags);

    // On the source file.
    bool AddTargetFile(CFileImpl* pTarget);
    void RemoveTargetFile(CFileImpl* pTarget);
    bool HasTargetFile(CFileImpl* pTarget) const;

    // When the owner closes: every source forgets it as a target, every target forgets it as a
    // source, and its maps are freed. getMaps answers the copy maps of another file (or null).
    template <class F> void Detach(F getMaps) {
        for (SSource& e : m_sources) {
            if (e.m_pFile != nullptr) {
                if (CCopyMaps* p = getMaps(e.m_pFile))
                    p->RemoveTargetFile(m_pOwner);
                e.m_map.Free();
                e.m_pFile = nullptr;
            }
        }
        for (CFileImpl*& pTarget : m_targets) {
            if (pTarget != nullptr) {
                if (CCopyMaps* p = getMaps(pTarget))
                    p->UnregisterSourceFile(m_pOwner);
                pTarget = nullptr;
            }
        }
    }

private:
    struct SSource {
        CFileImpl* m_pFile = nullptr; // null: an empty slot
        // The target number of each source number; negated while reserved (no object made).
        CObjectNumberMap m_map;
        int m_nIndex = 0;
    };

    SSource* Find(CFileImpl* pSource);
    const SSource* Find(CFileImpl* pSource) const;

    CFileImpl* m_pOwner;
    std::vector<SSource> m_sources;
    std::vector<CFileImpl*> m_targets; // null: an empty slot
    int m_nNextSourceIndex = 0;
};

} // namespace PDF
