// The cross-reference table and the reading of cross-reference streams.
#include "pdf/objects/xreftable.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <new>

#include "base/error.h"
#include "base/messagecodes.h"
#include "base/trace.h"
#include "pdf/objects/file.h"
#include "pdf/objects/indirect.h"
#include "base/limits.h"
#include "pdf/objects/streamdata.h"
#include "streams/bufferedstream.h"

namespace PDF {

CXRefTable::~CXRefTable() {
    Clear();
}

CXRefEntry* CXRefTable::Lookup(int n) const {
    if (n < 0)
        return nullptr;
    const size_t nPage = static_cast<size_t>(n) / kPageSize;
    if (nPage >= m_pages.size() || m_pages[nPage] == nullptr)
        return nullptr;
    return &m_pages[nPage][n % kPageSize];
}

int64_t CXRefTable::Storable(int64_t nPosition) {
    constexpr int64_t nLargest = (int64_t{1} << 47) - 1;
    return std::clamp(nPosition, -nLargest - 1, nLargest);
}

void CXRefTable::SetObjectOf(CXRefEntry& e, CIndirectObject* p) {
    if (p == nullptr) {
        if (e.m_nSlot != 0) {
            m_slots[e.m_nSlot - 1] = nullptr;
            m_freeSlots.push_back(e.m_nSlot - 1); // room was reserved when the slot was made
            e.m_nSlot = 0;
        }
        return;
    }
    if (e.m_nSlot != 0) {
        m_slots[e.m_nSlot - 1] = p;
        return;
    }
    uint32_t nSlot;
    if (!m_freeSlots.empty()) {
        nSlot = m_freeSlots.back();
        m_freeSlots.pop_back();
    } else {
        // Room for every slot to be free again, so that freeing one never throws.
        try {
            if (m_freeSlots.capacity() < m_slots.size() + 1)
                m_freeSlots.reserve(std::max(2 * m_freeSlots.capacity(), m_slots.size() + 1));
            m_slots.push_back(nullptr);
        } catch (const std::bad_alloc&) {
            throw BSE::GetOutOfMemoryError();
        }
        nSlot = static_cast<uint32_t>(m_slots.size() - 1);
    }
    m_slots[nSlot] = p;
    e.m_nSlot = nSlot + 1;
}

CIndirectObject* CXRefTable::GetHeldObject(int n) const {
    const CXRefEntry* e = Lookup(n);
    return e != nullptr ? ObjectOf(*e) : nullptr;
}

CXRefEntry& CXRefTable::GetEntry(int n) {
    CXRefEntry* p = Lookup(n);
    if (p != nullptr)
        return *p;
    m_dummy = CXRefEntry{};
    return m_dummy;
}

CXRefEntry& CXRefTable::GetOrAddEntry(int n) {
    if (n < 0 || n >= kMaxObjectNumber) {
        m_dummy = CXRefEntry{};
        return m_dummy;
    }
    const size_t nPage = static_cast<size_t>(n) / kPageSize;
    if (nPage >= m_pages.size()) {
        try {
            m_pages.resize(nPage + 1, nullptr);
        } catch (const std::bad_alloc&) {
            BSE_TRACE("E", "PDF XRef", "Failed to allocate XRef table of size %d.", n + 1);
            throw BSE::GetOutOfMemoryError();
        }
    }
    if (m_pages[nPage] == nullptr) {
        auto* pPage = new (std::nothrow) CXRefEntry[kPageSize];
        if (pPage == nullptr)
            throw BSE::GetOutOfMemoryError();
        std::memset(static_cast<void*>(pPage), 0, sizeof(CXRefEntry) * kPageSize);
        m_pages[nPage] = pPage;
    }
    if (n >= m_nSize)
        m_nSize = n + 1;
    return m_pages[nPage][n % kPageSize];
}

void CXRefTable::SetEntry(int n, int nGeneration, int64_t nOffset, int nStream, int nIndex) {
    if (m_bUpdating)
        return; // an object's Seek below tells the file, which tells this table again
    if (nStream >= 0 && n == nStream)
        return; // an object cannot live in itself
    CXRefEntry& e = GetOrAddEntry(n);
    if (&e == &m_dummy)
        return;
    m_bUpdating = true;
    CIndirectObject* pObject = ObjectOf(e);
    e.m_bSet = 1;
    if (nStream < 0) {
        e.m_nType = eXRefInUse;
        e.m_nPosition = Storable(nOffset);
        e.m_nSecond = nGeneration;
        if (pObject != nullptr && pObject->Tell() != nOffset) {
            pObject->Unload();
            pObject->Seek(nOffset);
        }
    } else {
        e.m_nType = eXRefCompressed;
        e.m_nPosition = static_cast<uint32_t>(nStream);
        e.m_nSecond = nIndex;
        if (pObject != nullptr) {
            pObject->Unload();
            pObject->Seek(0);
        }
    }
    // A later section that reuses the number with another generation (an incremental update
    // after the object was freed) defines the object: the one object of the number takes that
    // generation, so that reading it at the new place finds the identity it expects. An object
    // made before that section was read (for an older section's stream, say) would otherwise
    // keep the old one.
    const int nEntryGeneration = nStream < 0 ? nGeneration : 0;
    if (pObject != nullptr && pObject->m_nGenNumber >= 0 && pObject->m_nGenNumber != nEntryGeneration) {
        pObject->Unload();
        pObject->m_nGenNumber = nEntryGeneration;
    }
    m_bUpdating = false;
}

void CXRefTable::SetFree(int n, int nGeneration, int nNext) {
    CXRefEntry& e = GetOrAddEntry(n);
    if (&e == &m_dummy)
        return;
    e.m_nType = eXRefFree;
    e.m_bSet = 1;
    e.m_nFlags = 0;
    e.m_nPosition = nNext;
    e.m_nSecond = nGeneration;
    if (n == 0)
        m_bFreeListHead = true;
}

void CXRefTable::Remove(int n) {
    if (n < 0 || n >= m_nSize)
        return;
    CXRefEntry* e = Lookup(n);
    if (e == nullptr)
        return;
    CIndirectObject* pObject = ObjectOf(*e);
    SetObjectOf(*e, nullptr);
    e->m_nType = eXRefFree;
    e->m_bSet = 1;
    e->m_nFlags = 0;
    e->m_nPosition = 65535;
    e->m_nSecond = 0;
    if (pObject != nullptr) {
        --m_nObjects;
        pObject->Release();
    }
}

void CXRefTable::Clear() {
    // Values first, so that objects that refer to each other are freed.
    for (size_t i = 0; i < m_slots.size(); ++i)
        if (CIndirectObject* p = m_slots[i]) {
            CObjectPtr hold(p);
            p->SetLoadedValue(CObjectPtr(), CObjectPtr());
        }
    for (CXRefEntry* pPage : m_pages) {
        if (pPage == nullptr)
            continue;
        for (int i = 0; i < kPageSize; ++i) {
            if (CIndirectObject* p = ObjectOf(pPage[i])) {
                SetObjectOf(pPage[i], nullptr);
                p->Release();
            }
        }
        delete[] pPage;
    }
    m_pages.clear();
    m_pages.shrink_to_fit();
    m_nSize = 0;
    m_bFreeListHead = false;
    m_nObjects = 0;
    m_tracked.clear();
    m_tracked.shrink_to_fit();
    m_nHead = 0;
    m_nSurvivors = 0;
    m_slots.clear();
    m_slots.shrink_to_fit();
    m_freeSlots.clear();
    m_freeSlots.shrink_to_fit();
}

bool CXRefTable::IsIdle(const CXRefEntry& e, CIndirectObject* p) {
    // Held elsewhere, changed, pinned, annotated or holding a value: it stays.
    if (p->GetRefCount() != 1 || p->IsDirty() || p->IsLocked() || p->IsLoaded() || p->GetUserData() != nullptr)
        return false;
    const int nFlags = p->GetFlags();
    if (nFlags < 0 || nFlags > 3)
        return false; // not kept in the entry
    switch (e.m_nType) {
    case eXRefInUse:
        return p->GetGenNumber() == e.m_nSecond && p->Tell() == e.m_nPosition;
    case eXRefCompressed:
        return p->GetGenNumber() == 0 && p->Tell() == 0;
    default:
        return true; // nobody gets the object of a free entry again
    }
}

bool CXRefTable::KeepListed(int n) {
    CXRefEntry* e = Lookup(n);
    if (e == nullptr)
        return false;
    CIndirectObject* p = ObjectOf(*e);
    if (p != nullptr && !IsIdle(*e, p))
        return true;
    e->m_bTracked = 0;
    if (p == nullptr)
        return false; // removed meanwhile
    const int nDefault = e->m_nType == eXRefCompressed ? 0 : 3;
    const int nFlags = p->GetFlags();
    e->m_nFlags = e->m_nType == eXRefFree || nFlags == nDefault ? 0 : static_cast<uint8_t>(nFlags + 1);
    SetObjectOf(*e, nullptr);
    --m_nObjects;
    p->Release(); // the last reference: the object goes
    return false;
}

void CXRefTable::Sweep(size_t nSurvivors) {
    nSurvivors = std::min(nSurvivors, m_nSurvivors);
    // Room first, so that nothing below throws.
    const size_t nNeeded = m_tracked.size() + nSurvivors;
    if (nNeeded > m_tracked.capacity()) {
        try {
            m_tracked.reserve(std::max(nNeeded, 2 * m_tracked.capacity()));
        } catch (const std::bad_alloc&) {
            throw BSE::GetOutOfMemoryError();
        }
    }
    // The new numbers, compacted where they are: they become the last survivors.
    size_t nKept = m_nHead + m_nSurvivors;
    for (size_t i = nKept; i < m_tracked.size(); ++i)
        if (KeepListed(m_tracked[i]))
            m_tracked[nKept++] = m_tracked[i];
    m_tracked.resize(nKept);
    // The survivors looked at go after them.
    for (size_t i = m_nHead; i < m_nHead + nSurvivors; ++i)
        if (KeepListed(m_tracked[i]))
            m_tracked.push_back(m_tracked[i]);
    m_nHead += nSurvivors;
    m_nSurvivors = m_tracked.size() - m_nHead;
    if (m_nHead > m_tracked.size() / 2) {
        m_tracked.erase(m_tracked.begin(), m_tracked.begin() + static_cast<std::ptrdiff_t>(m_nHead));
        m_nHead = 0;
    }
}

void CXRefTable::ReleaseIdleObjects() {
    Sweep(m_nSurvivors);
}

int CXRefTable::GetStreamNumber(int n) {
    const CXRefEntry* e = Lookup(n);
    return e != nullptr && e->m_nType == eXRefCompressed ? static_cast<int>(e->m_nPosition & 0x7FFFFFFF) : -1;
}

int CXRefTable::GetStreamIndex(int n) {
    const CXRefEntry* e = Lookup(n);
    return e != nullptr && e->m_nType == eXRefCompressed ? e->m_nSecond : -1;
}

bool CXRefTable::SetStreamIndex(int n, int nIndex) {
    CXRefEntry* e = Lookup(n);
    if (e == nullptr || e->m_nType != eXRefCompressed || static_cast<int>(e->m_nPosition) <= 0)
        return false;
    e->m_nSecond = nIndex;
    return true;
}

CObjectPtr CXRefTable::GetObject(int n, int nGeneration) {
    CXRefEntry* e = Lookup(n);
    if (e == nullptr || n >= m_nSize || e->m_nType == eXRefFree)
        return CObjectPtr();
    if (e->m_nType == eXRefInUse && nGeneration != e->m_nSecond && m_pFile != nullptr) {
        BSE::CErrorHandler* pHandler = BSE::GetErrorHandler(m_pFile);
        if (pHandler != nullptr && pHandler->GetThreshold() == 0) {
            auto* pError = new BSE::CError(MSG::kGenerationNumberOfTheObjectDoesnt);
            pError->Add("n1", nGeneration);
            pError->Add("n2", static_cast<int>(e->m_nSecond));
            BSE::ReportError(m_pFile, pError);
        }
    }
    if (CIndirectObject* pHeld = ObjectOf(*e))
        return CObjectPtr(pHeld);
    if (!e->m_bTracked) {
        try {
            m_tracked.push_back(n);
        } catch (const std::bad_alloc&) {
            throw BSE::GetOutOfMemoryError();
        }
        e->m_bTracked = 1;
    }
    CIndirectObject* p;
    if (e->m_nType == eXRefInUse)
        p = new CIndirectObject(n, e->m_nSecond, m_pFile, e->m_nPosition, 3);
    else
        p = new CIndirectObject(n, 0, m_pFile, 0, 0);
    if (e->m_nFlags != 0) {
        p->SetFlags(e->m_nFlags - 1); // those of the object released before
        e->m_nFlags = 0;
    }
    try {
        SetObjectOf(*e, p);
    } catch (...) {
        delete p;
        throw;
    }
    p->AddRef();
    ++m_nObjects;
    CObjectPtr pResult(p);
    // The new object is held by pResult, so the sweep keeps it.
    const size_t nNew = m_tracked.size() - m_nHead - m_nSurvivors;
    if (nNew >= kSweepMinimum)
        Sweep(nNew);
    return pResult;
}

// Cross-reference streams ---------------------------------------------------------------------

bool ReadXRefStream(CObject* pStream, CXRefTable& table) {
    if (BSE::IsNull(pStream))
        return false;
    CObjectPtr pSize = (*pStream)["Size"];
    if (pSize.IsNull() || pSize->GetIntegerValue() == 0)
        return false;
    int64_t w[3] = {0, 0, 0};
    CObjectPtr pW = (*pStream)["W"];
    if (!pW.IsNull() && pW->IsArray())
        for (int i = 0; i < 3; ++i) {
            CObjectPtr e = pW[i];
            w[i] = e.IsNull() ? 0 : e->GetIntegerValue();
        }
    // Unusable widths are refused: a row must hold at least one byte, and no field more than
    // fits in 64 bits.
    for (int64_t v : w)
        if (v < 0 || v > kMaxXRefFieldWidth)
            return false;
    if (w[0] + w[1] + w[2] == 0)
        return false;
    BSE::CObjectPtr<IByteStream> pData(GetDecodedStream(pStream));
    if (pData.IsNull() || !pData->IsValid()) {
        BSE_TRACE("E", "XRef Stream", "Stream not readable");
        return false;
    }
    BSE::CObjectPtr<BSE::CBufferedInputStream> in(new BSE::CBufferedInputStream(pData, true, 8192));
    CObjectPtr pIndex = (*pStream)["Index"];
    int nPairs = 1;
    if (!pIndex.IsNull() && pIndex->IsArray()) {
        nPairs = pIndex->GetSize() / 2;
        if (nPairs == 0)
            return true;
    }
    bool bAnyRead = false;
    for (int i = 0; i < nPairs; ++i) {
        int64_t nFirst = 0;
        int64_t nCount = pSize->GetIntegerValue();
        if (!pIndex.IsNull() && pIndex->IsArray()) {
            CObjectPtr a = pIndex[2 * i], b = pIndex[2 * i + 1];
            nFirst = a.IsNull() ? 0 : a->GetIntegerValue();
            nCount = b.IsNull() ? 0 : b->GetIntegerValue();
        }
        bool bPairRead = false;
        for (int64_t nRow = 0; nRow < nCount; ++nRow) {
            uint64_t f[3] = {0, 0, 0};
            for (int k = 0; k < 3; ++k) {
                for (int64_t j = 0; j < w[k]; ++j) {
                    const int b = in->ReadByte();
                    if (b < 0) {
                        BSE_TRACE("E", "XRef Stream", "Stream is too short.");
                        return bPairRead || bAnyRead;
                    }
                    f[k] = f[k] << 8 | static_cast<uint64_t>(b);
                }
            }
            const uint64_t nType = w[0] == 0 ? 1 : f[0];
            const int64_t n = nFirst + nRow;
            bPairRead = true;
            if (n < 0 || n >= kMaxObjectNumber)
                continue;
            const int nNumber = static_cast<int>(n);
            switch (nType) {
            case 0:
                table.SetFree(nNumber, static_cast<int>(f[2] & 0x7FFFFFFF), static_cast<int>(f[1] & 0x7FFFFFFF));
                break;
            case 1:
                table.SetEntry(nNumber, static_cast<int>(f[2] & 0x7FFFFFFF),
                               static_cast<int64_t>(f[1] & 0x7FFFFFFFFFFFFFFFull), -1, -1);
                break;
            case 2:
                table.SetEntry(nNumber, 0, 0, static_cast<int>(f[1] & 0x7FFFFFFF), static_cast<int>(f[2] & 0x7FFFFFFF));
                break;
            default:
                BSE_TRACE("E", "XRef Stream", "Invalid object type %d", static_cast<int>(nType));
                break;
            }
        }
        bAnyRead = bAnyRead || bPairRead;
    }
    return true;
}

} // namespace PDF
