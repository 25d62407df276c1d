/*
 * Remembers, for each registered source file, which object number of the owning file holds the
 * copy of a source object. A source has to be registered first; until then its lookups find
 * nothing and its mappings are dropped. An entry is 0 (no copy), negative (a number is reserved
 * but the object is not made) or positive (the number of the copy), and a successful request for a
 * copy leaves it positive. The reverse direction, the targets of a file acting as a source, is a
 * plain list beside it. Both lists keep emptied slots, marked by a null file pointer, and reuse
 * them for later registrations.
 */
#include "pdf/objects/copymap.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <new>

#include "base/limits.h"
#include "base/memory.h"
#include "base/trace.h"
#include "pdf/objects/pdffile.h"

namespace PDF {

// CObjectNumberMap ----------------------------------------------------------------------------

CObjectNumberMap::CObjectNumberMap(CObjectNumberMap&& o) noexcept
    : m_pPages(o.m_pPages), m_nPageCount(o.m_nPageCount) {
    // The moved-from map must end up empty, or its destructor would free the pages that this map
    // now owns.
    o.m_pPages = nullptr;
    o.m_nPageCount = 0;
}

CObjectNumberMap& CObjectNumberMap::operator=(CObjectNumberMap&& o) noexcept {
    // Without this test a self-move would free the pages and then keep pointing at them.
    if (this != &o) {
        Free();
        m_pPages = o.m_pPages;
        m_nPageCount = o.m_nPageCount;
        o.m_pPages = nullptr;
        o.m_nPageCount = 0;
    }
    return *this;
}

void CObjectNumberMap::Reserve(int nSize) {
    if (nSize <= 0)
        return;
    // Rounds up to whole pages: a size of 300 gives (300 + 127) / 128 = 3 pages. The sum is 64-bit
    // so that a size near the int limit cannot overflow it.
    const int64_t nPages = (std::min<int64_t>(nSize, kMaxObjectNumber) + kPageSize - 1) / kPageSize;
    if (nPages <= m_nPageCount)
        return;
    // The result goes to a local first: when realloc fails, the old array is still valid and still
    // owned by the map, which stays usable after the throw.
    int** pPages = static_cast<int**>(std::realloc(m_pPages, static_cast<size_t>(nPages) * sizeof(int*)));
    if (pPages == nullptr) {
        BSE_TRACE("E", "PDF Obj Map", "Failed to allocate object map of size %d.", nSize);
        BSE::ThrowOutOfMemory();
    }
    // realloc leaves the added slots uninitialised, while Get, Set and Free take any non-null slot
    // for an allocated page.
    for (int64_t i = m_nPageCount; i < nPages; ++i)
        pPages[i] = nullptr;
    m_pPages = pPages;
    m_nPageCount = static_cast<int>(nPages);
}

void CObjectNumberMap::Set(int nNumber, int nValue) {
    if (nNumber < 0 || nNumber >= kMaxObjectNumber)
        return;
    // Number 300 lands in page 2, slot 44 (300 - 2 * 128).
    const int nPage = nNumber / kPageSize;
    if (nPage >= m_nPageCount)
        Reserve(nNumber + 1);
    if (m_pPages[nPage] == nullptr) {
        int* pPage = static_cast<int*>(std::calloc(kPageSize, sizeof(int)));
        if (pPage == nullptr)
            BSE::ThrowOutOfMemory();
        m_pPages[nPage] = pPage;
    }
    m_pPages[nPage][nNumber % kPageSize] = nValue;
}

int CObjectNumberMap::Get(int nNumber) const {
    if (nNumber < 0)
        return 0;
    const int nPage = nNumber / kPageSize;
    if (nPage >= m_nPageCount || m_pPages[nPage] == nullptr)
        return 0;
    return m_pPages[nPage][nNumber % kPageSize];
}

void CObjectNumberMap::Reset(int nNumber) {
    if (nNumber < 0)
        return;
    const int nPage = nNumber / kPageSize;
    if (nPage < m_nPageCount && m_pPages[nPage] != nullptr)
        m_pPages[nPage][nNumber % kPageSize] = 0;
}

void CObjectNumberMap::Free() {
    for (int i = 0; i < m_nPageCount; ++i)
        std::free(m_pPages[i]);
    // Resetting both members afterwards makes a second Free harmless and lets the map be filled
    // again.
    std::free(m_pPages);
    m_pPages = nullptr;
    m_nPageCount = 0;
}

// CCopyMaps -----------------------------------------------------------------------------------

CCopyMaps::SSource* CCopyMaps::Find(CFileImpl* pSource) {
    // Empty slots hold a null file, so a null argument would otherwise match one of them. The
    // returned pointer leads into m_sources and is valid only until that vector grows.
    if (pSource == nullptr)
        return nullptr;
    for (SSource& e : m_sources)
        if (e.m_pFile == pSource)
            return &e;
    return nullptr;
}

const CCopyMaps::SSource* CCopyMaps::Find(CFileImpl* pSource) const {
    return const_cast<CCopyMaps*>(this)->Find(pSource);
}

bool CCopyMaps::RegisterSourceFile(CFileImpl* pSource) {
    if (pSource == nullptr)
        return false;
    if (Find(pSource) != nullptr)
        return true;
    SSource* pEntry = nullptr;
    for (SSource& e : m_sources) {
        if (e.m_pFile == nullptr) {
            pEntry = &e;
            break;
        }
    }
    if (pEntry == nullptr) {
        m_sources.emplace_back();
        pEntry = &m_sources.back();
    }
    pEntry->m_map.Free();
    pEntry->m_map.Reserve(pSource->GetMainTable().GetSize());
    // Set only after Reserve, which can throw: the slot then still counts as empty instead of
    // holding a half-registered source.
    pEntry->m_pFile = pSource;
    pEntry->m_nIndex = m_nNextSourceIndex++;
    return true;
}

void CCopyMaps::UnregisterSourceFile(CFileImpl* pSource) {
    if (pSource == nullptr)
        return;
    for (SSource& e : m_sources) {
        // The slot stays in the vector for reuse; its old index is not handed out again, since a
        // new registration takes the next counter value.
        if (e.m_pFile == pSource) {
            e.m_map.Free();
            e.m_pFile = nullptr;
        }
    }
}

int CCopyMaps::GetSourceIndex(CFileImpl* pSource) const {
    const SSource* pEntry = Find(pSource);
    return pEntry != nullptr ? pEntry->m_nIndex : -1;
}

void CCopyMaps::MapCopiedObject(CFileImpl* pSource, int nSourceNumber, int nTargetNumber) {
    if (pSource == nullptr || nSourceNumber == 0)
        return;
    if (SSource* pEntry = Find(pSource))
        pEntry->m_map.Set(nSourceNumber, nTargetNumber);
}

void CCopyMaps::UnmapCopiedObject(CFileImpl* pSource, CObject* pSourceObject) {
    if (!BSE::IsNull(pSourceObject))
        UnmapCopiedObject(pSource, pSourceObject->GetObjNumber());
}

void CCopyMaps::UnmapCopiedObject(CFileImpl* pSource, int nSourceNumber) {
    // Storing 0 is the same as having no entry, so the next GetOrCreateCopiedObject makes a new
    // copy.
    MapCopiedObject(pSource, nSourceNumber, 0);
}

bool CCopyMaps::ReserveCopiedObject(CFileImpl* pSource, int nSourceNumber) {
    // The number is stored negated: if the owner reserves 57, the entry becomes -57. The test for
    // a nonzero entry refuses both finished copies and earlier reservations, so no second number
    // is used up.
    SSource* pEntry = Find(pSource);
    if (pEntry == nullptr || m_pOwner == nullptr || nSourceNumber <= 0 || pEntry->m_map.Get(nSourceNumber) != 0)
        return false;
    // The number CreateIndirectObject would give, in use and not written yet.
    pEntry->m_map.Set(nSourceNumber, -m_pOwner->ReserveObjectNumber());
    return true;
}

bool CCopyMaps::IsCopied(CFileImpl* pSource, int nSourceNumber) const {
    const SSource* pEntry = nSourceNumber > 0 ? Find(pSource) : nullptr;
    return pEntry != nullptr && pEntry->m_map.Get(nSourceNumber) != 0;
}

CObjectPtr CCopyMaps::GetCopiedObject(CFileImpl* pSource, int nSourceNumber) {
    if (pSource == nullptr) {
        BSE_TRACE("E", "PDF File", "Invalid file.");
        return CObjectPtr();
    }
    if (nSourceNumber <= 0) {
        BSE_TRACE("E", "PDF File", "Invalid object number %d.", nSourceNumber);
        return CObjectPtr();
    }
    SSource* pEntry = Find(pSource);
    if (pEntry == nullptr) {
        BSE_TRACE("E", "PDF File", "Input file not found.");
        return CObjectPtr();
    }
    const int nTarget = pEntry->m_map.Get(nSourceNumber);
    if (nTarget == 0 || m_pOwner == nullptr)
        return CObjectPtr();
    if (nTarget > 0)
        return m_pOwner->GetObject(nTarget, 0);
    // Reserved: the object is made now.
    const int nReserved = -nTarget;
    // If this gives null, the entry stays negative and a later request tries the same number
    // again.
    CObjectPtr pCopy = m_pOwner->GetObject(nReserved, 0);
    if (!pCopy.IsNull()) {
        // Turning the entry positive (-57 becomes 57) makes later calls take the branch above, so
        // the object is locked here only once.
        pEntry->m_map.Set(nSourceNumber, nReserved);
        pCopy->Lock();
    }
    return pCopy;
}

CObjectPtr CCopyMaps::GetOrCreateCopiedObject(CFileImpl* pSource, int nSourceNumber, bool& bCreated,
                                              int nFlags) {
    // Stays false for a reserved object that is made during this call too, so CObjectCopier
    // returns that object without filling it.
    bCreated = false;
    // Only a positive number can have a copy; asking for another one would trace in vain.
    if (pSource != nullptr && nSourceNumber > 0 && Find(pSource) != nullptr) {
        CObjectPtr pCopy = GetCopiedObject(pSource, nSourceNumber);
        if (!pCopy.IsNull())
            return pCopy;
    }
    if (pSource == nullptr) {
        BSE_TRACE("E", "PDF File", "Invalid file.");
        return CObjectPtr();
    }
    SSource* pEntry = Find(pSource);
    if (pEntry == nullptr) {
        BSE_TRACE("E", "PDF File", "Input file not found.");
        return CObjectPtr();
    }
    if (m_pOwner == nullptr)
        return CObjectPtr();
    // Also reached when a mapped number no longer yields an object; the new number then replaces
    // the old entry.
    CObjectPtr pNew = m_pOwner->CreateIndirectObject(0, 0, nFlags);
    if (pNew.IsNull())
        return pNew;
    bCreated = true;
    // Sources without a positive number are not recorded, so each call for one creates another
    // object.
    if (nSourceNumber > 0)
        pEntry->m_map.Set(nSourceNumber, pNew->GetObjNumber());
    return pNew;
}

bool CCopyMaps::AddTargetFile(CFileImpl* pTarget) {
    if (pTarget == nullptr)
        return false;
    if (HasTargetFile(pTarget))
        return true;
    for (CFileImpl*& p : m_targets) {
        if (p == nullptr) {
            p = pTarget;
            return true;
        }
    }
    m_targets.push_back(pTarget);
    return true;
}

void CCopyMaps::RemoveTargetFile(CFileImpl* pTarget) {
    // Clears the slot rather than erasing it; AddTargetFile fills it again.
    for (CFileImpl*& p : m_targets)
        if (p == pTarget)
            p = nullptr;
}

bool CCopyMaps::HasTargetFile(CFileImpl* pTarget) const {
    // A null argument would otherwise match an emptied slot and be reported as a target.
    if (pTarget == nullptr)
        return false;
    for (CFileImpl* p : m_targets)
        if (p == pTarget)
            return true;
    return false;
}

} // namespace PDF
