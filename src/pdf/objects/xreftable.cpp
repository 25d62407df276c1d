// The cross-reference table and the reading of cross-reference streams.
#include "pdf/objects/xreftable.h"

#include <algorithm>
#include <bit>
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

namespace {

// How a type packs its two values: the first one plus nBias in nFirstBits, then the second in
// the bits left.
struct SLayout {
    // Width of the first value, counted from the lowest bit; the second value gets 55 minus this,
    // so 31 bits for a compressed entry and 16 for the others.
    int nFirstBits;
    // Lets the position -1 of an unwritten object be packed: it is kept as 0, and offset 0 as 1.
    int64_t nBias;
};
// Must equal the width of SRecord::m_nData. Store checks the second value against it, so a larger
// number here would let high bits be cut off silently.
constexpr int kDataBits = 55;

constexpr SLayout LayoutOf(uint64_t nType) {
    return nType == eXRefCompressed ? SLayout{24, 0} : SLayout{39, 1};
}

// The smallest ring of listed numbers.
constexpr size_t kMinRing = 64;

} // namespace

// Entries -------------------------------------------------------------------------------------

CXRefTable::~CXRefTable() {
    Clear();
}

CXRefTable::SRecord* CXRefTable::Lookup(int n) const {
    if (n < 0)
        return nullptr;
    const size_t nPage = static_cast<size_t>(n) / kPageSize;
    if (nPage >= m_pages.size() || m_pages[nPage] == nullptr)
        return nullptr;
    return &m_pages[nPage][n % kPageSize];
}

int64_t CXRefTable::Storable(int64_t nPosition) {
    // The limits are symmetric around -1: the lowest position kept is -kMaxFilePosition - 1.
    return std::clamp(nPosition, -kMaxFilePosition - 1, kMaxFilePosition);
}

CXRefEntry CXRefTable::Decode(int n, const SRecord& r) const {
    CXRefEntry e;
    e.m_nType = static_cast<EXRefType>(r.m_nType);
    e.m_bSet = r.m_bSet;
    // The wide bit promises that m_wide has the number, so the iterator is used without a check.
    // Only Store changes the two, and always together.
    if (r.m_bWide) {
        const auto it = m_wide.find(n);
        e.m_nPosition = it->second.first;
        e.m_nSecond = static_cast<int32_t>(it->second.second);
    } else {
        const SLayout l = LayoutOf(r.m_nType);
        // Undoes the packing in Store. An in-use entry at offset 1000 with generation 2 is kept as
        // 1001 | 2 << 39: the low 39 bits give 1001, less the bias 1000, and the shift gives 2.
        e.m_nPosition = static_cast<int64_t>(r.m_nData & ((uint64_t{1} << l.nFirstBits) - 1)) - l.nBias;
        e.m_nSecond = static_cast<int32_t>(r.m_nData >> l.nFirstBits);
    }
    return e;
}

void CXRefTable::Store(int n, SRecord& r, EXRefType nType, int64_t nFirst, int64_t nSecond) {
    const SLayout l = LayoutOf(nType);
    const int nSecondBits = kDataBits - l.nFirstBits;
    // For an in-use entry the positions -1 to 2^39 - 2 fit, since the bias is added first; -2 or
    // 2^39 - 1 goes to the map, as does a generation of 65536.
    const bool bFits = nFirst >= -l.nBias && nFirst + l.nBias < (int64_t{1} << l.nFirstBits) && nSecond >= 0 &&
                       nSecond < (int64_t{1} << nSecondBits);
    if (bFits) {
        // The bit still tells of the old values here, so it has to be tested before it is cleared;
        // otherwise the old pair would stay in the map.
        if (r.m_bWide)
            m_wide.erase(n);
        r.m_bWide = 0;
        r.m_nData = static_cast<uint64_t>(nFirst + l.nBias) | static_cast<uint64_t>(nSecond) << l.nFirstBits;
    } else {
        // The insertion is the one step that can fail, and it comes before any change to the
        // record, which is how a throw leaves the entry as it was.
        try {
            m_wide[n] = {nFirst, nSecond};
        } catch (const std::bad_alloc&) {
            throw BSE::GetOutOfMemoryError();
        }
        r.m_bWide = 1;
        r.m_nData = 0;
    }
    r.m_nType = nType;
}

// The bit and the hash table change together, because ObjectOf looks in m_held only when the bit
// is set. The caller must release the object or pass the reference on.
CIndirectObject* CXRefTable::TakeObject(int n, SRecord& r) {
    if (!r.m_bHeld)
        return nullptr;
    r.m_bHeld = 0;
    return m_held.Erase(n).m_pObject;
}

// No reference is added for the caller: the pointer holds only until the table lets the object go,
// which a sweep inside a later GetObject can do.
CIndirectObject* CXRefTable::GetHeldObject(int n) const {
    const SRecord* r = Lookup(n);
    return r != nullptr ? ObjectOf(n, *r) : nullptr;
}

CXRefEntry CXRefTable::GetEntry(int n) const {
    const SRecord* r = Lookup(n);
    return r != nullptr ? Decode(n, *r) : CXRefEntry{};
}

CXRefTable::SRecord* CXRefTable::GetOrAddRecord(int n) {
    if (n < 0 || n >= kMaxObjectNumber)
        return nullptr;
    // Number 100, for example, is slot 4 of page 3. Pages skipped on the way stay null, which
    // Lookup and Clear allow for.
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
        auto* pPage = new (std::nothrow) SRecord[kPageSize];
        if (pPage == nullptr)
            throw BSE::GetOutOfMemoryError();
        // All bits zero make a valid record: type free, not set, not tracked, no object held,
        // values not in the map.
        std::memset(static_cast<void*>(pPage), 0, sizeof(SRecord) * kPageSize);
        m_pages[nPage] = pPage;
    }
    // Raised only after the page exists, so a failed allocation leaves the size alone. Remove
    // never lowers it; Clear alone resets it.
    if (n >= m_nSize)
        m_nSize = n + 1;
    return &m_pages[nPage][n % kPageSize];
}

// A later call for the same number replaces the earlier entry, so the order in which
// cross-reference sections are applied decides which one counts.
void CXRefTable::SetEntry(int n, int nGeneration, int64_t nOffset, int nStream, int nIndex) {
    if (m_bUpdating)
        return; // an object's Seek below tells the file, which tells this table again
    if (nStream >= 0 && n == nStream)
        return; // an object cannot live in itself
    SRecord* r = GetOrAddRecord(n);
    if (r == nullptr)
        return;
    if (nStream < 0)
        Store(n, *r, eXRefInUse, Storable(nOffset), nGeneration);
    else
        Store(n, *r, eXRefCompressed, static_cast<uint32_t>(nStream), nIndex);
    r->m_bSet = 1;
    CIndirectObject* pObject = ObjectOf(n, *r);
    if (pObject == nullptr)
        return;
    m_bUpdating = true;
    if (nStream < 0) {
        // An object already at this offset keeps its loaded value, so setting the same entry again
        // costs no reload.
        if (pObject->Tell() != nOffset) {
            pObject->Unload();
            pObject->Seek(nOffset);
        }
    } else {
        // The position is 0 for every compressed object and cannot show a move to another stream,
        // so the value is dropped each time. GetObject and IsIdle use the same 0.
        pObject->Unload();
        pObject->Seek(0);
    }
    // A later section that reuses the number with another generation (an incremental update
    // after the object was freed) defines the object: the one object of the number takes that
    // generation, so that reading it at the new place finds the identity it expects. An object
    // made before that section was read (for an older section's stream, say) would otherwise
    // keep the old one.
    const int nEntryGeneration = nStream < 0 ? nGeneration : 0;
    // A negative generation number in the object is left as it is.
    if (pObject->m_nGenNumber >= 0 && pObject->m_nGenNumber != nEntryGeneration) {
        pObject->Unload();
        pObject->m_nGenNumber = nEntryGeneration;
    }
    m_bUpdating = false;
}

// An object held for the number is not released here: GetObject answers null from now on, and a
// sweep lets the object go once nothing else needs it.
void CXRefTable::SetFree(int n, int nGeneration, int nNext) {
    SRecord* r = GetOrAddRecord(n);
    if (r == nullptr)
        return;
    Store(n, *r, eXRefFree, nNext, nGeneration);
    r->m_bSet = 1;
    // Flags remembered for a released object must not pass to an object that later reuses the
    // number.
    r->m_nFlags = 0;
    // Entry 0 is the head of the free list in a PDF file. The flag stays set until Clear, even if
    // the entry changes later.
    if (n == 0)
        m_bFreeListHead = true;
}

void CXRefTable::Remove(int n, bool bMarkFree) {
    if (n < 0 || n >= m_nSize)
        return;
    SRecord* r = Lookup(n);
    if (r == nullptr)
        return;
    // The tracked bit is left alone, since the number is still in the ring. The next sweep finds
    // no object and drops it; if the number is reused before that, the bit keeps it from being
    // listed twice.
    CIndirectObject* pObject = TakeObject(n, *r);
    Store(n, *r, eXRefFree, 65535, 0); // fits: nothing is allocated
    r->m_bSet = bMarkFree ? 1 : 0;
    r->m_nFlags = 0;
    // Released last, when the record no longer refers to the object.
    if (pObject != nullptr)
        pObject->Release();
}

void CXRefTable::Clear() {
    // Values first, so that objects that refer to each other are freed.
    for (size_t nPage = 0; nPage < m_pages.size(); ++nPage)
        for (int i = 0; m_pages[nPage] != nullptr && i < kPageSize; ++i) {
            const int n = static_cast<int>(nPage) * kPageSize + i;
            if (CIndirectObject* p = ObjectOf(n, m_pages[nPage][i])) {
                // Dropping a value can release other objects and, through a cycle, references to
                // this one; the extra reference keeps it alive until the call returns.
                CObjectPtr hold(p);
                p->SetLoadedValue(CObjectPtr(), CObjectPtr());
            }
        }
    for (size_t nPage = 0; nPage < m_pages.size(); ++nPage) {
        SRecord* pPage = m_pages[nPage];
        if (pPage == nullptr)
            continue;
        // The table's own references are given back one by one here, because m_held does not
        // release what it holds.
        for (int i = 0; i < kPageSize; ++i)
            if (CIndirectObject* p = TakeObject(static_cast<int>(nPage) * kPageSize + i, pPage[i]))
                p->Release();
        delete[] pPage;
        m_pages[nPage] = nullptr;
    }
    m_pages.clear();
    m_pages.shrink_to_fit();
    m_nSize = 0;
    m_bFreeListHead = false;
    m_held.Clear();
    m_wide.clear();
    delete[] m_pRing;
    m_pRing = nullptr;
    // With capacity and count both 0, the next GetObject allocates a ring before it lists a
    // number. The file pointer is kept, so the table can be filled again.
    m_nRingCapacity = 0;
    m_nHead = 0;
    m_nListed = 0;
    m_nSurvivors = 0;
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
        // These are the values GetObject would pass to a new object. If they differ, releasing
        // this one would lose a change.
        return p->GetGenNumber() == e.m_nSecond && p->Tell() == e.m_nPosition;
    case eXRefCompressed:
        return p->GetGenNumber() == 0 && p->Tell() == 0;
    default:
        return true; // nobody gets the object of a free entry again
    }
}

bool CXRefTable::KeepListed(int n) {
    SRecord* r = Lookup(n);
    if (r == nullptr)
        return false;
    CIndirectObject* p = ObjectOf(n, *r);
    if (p != nullptr && !IsIdle(Decode(n, *r), p))
        return true;
    // Cleared whenever the number leaves the list, so that the next GetObject lists it again.
    r->m_bTracked = 0;
    if (p == nullptr)
        return false; // removed meanwhile
    // Must match the flags GetObject gives to new objects: 0 for compressed entries, 3 for those
    // in use.
    const int nDefault = r->m_nType == eXRefCompressed ? 0 : 3;
    const int nFlags = p->GetFlags();
    // The added 1 keeps flags of 0 apart from "nothing remembered": an in-use object with flags 0
    // is noted as 1, and GetObject subtracts the 1 again.
    r->m_nFlags = r->m_nType == eXRefFree || nFlags == nDefault ? 0 : static_cast<unsigned>(nFlags + 1);
    TakeObject(n, *r);
    p->Release(); // the last reference: the object goes
    return false;
}

bool CXRefTable::ResizeRing(size_t nCapacity) {
    // On failure the old ring is untouched, so Sweep can ignore a failed shrink while GetObject
    // has to throw when it cannot grow.
    int* pNew = new (std::nothrow) int[nCapacity];
    if (pNew == nullptr)
        return false;
    for (size_t i = 0; i < m_nListed; ++i)
        pNew[i] = Listed(i);
    delete[] m_pRing;
    m_pRing = pNew;
    m_nRingCapacity = nCapacity;
    // Listed still reads the old ring during the copy, which puts the first listed number at index
    // 0; head, capacity and pointer are switched only afterwards.
    m_nHead = 0;
    return true;
}

// Example: survivors 1 2 and new numbers 3 4 5, with 1 and 4 idle. The first loop leaves 1 2 3 5;
// the second drops 1 and moves 2 to the end, giving 3 5 2, all survivors now.
void CXRefTable::Sweep(size_t nSurvivors) {
    nSurvivors = std::min(nSurvivors, m_nSurvivors);
    // The new numbers, compacted where they are: they become the last survivors.
    size_t nKept = m_nSurvivors;
    for (size_t i = m_nSurvivors; i < m_nListed; ++i)
        if (KeepListed(Listed(i)))
            Listed(nKept++) = Listed(i);
    m_nListed = nKept;
    // The survivors looked at go after them, each into the place the one before left.
    for (size_t i = 0; i < nSurvivors; ++i) {
        const int n = Listed(0);
        // The mask wraps the head, which is why the capacity must be a power of 2. Taking the
        // first number off frees the slot that the append below may need, so the ring cannot
        // overflow.
        m_nHead = (m_nHead + 1) & (m_nRingCapacity - 1);
        --m_nListed;
        if (KeepListed(n))
            Listed(m_nListed++) = n;
    }
    m_nSurvivors = m_nListed;
    // A ring that emptied shrinks (when memory for it can be had), with room for the new
    // numbers until the next sweep.
    if (m_nRingCapacity > kMinRing && 4 * (m_nListed + kSweepMinimum) <= m_nRingCapacity)
        ResizeRing(m_nRingCapacity / 2);
}

void CXRefTable::ReleaseIdleObjects() {
    Sweep(m_nSurvivors);
}

int CXRefTable::GetStreamNumber(int n) {
    const SRecord* r = Lookup(n);
    // The mask keeps the result from being negative, so -1 can only mean that the entry is not
    // compressed.
    return r != nullptr && r->m_nType == eXRefCompressed ? static_cast<int>(Decode(n, *r).m_nPosition & 0x7FFFFFFF)
                                                          : -1;
}

int CXRefTable::GetStreamIndex(int n) {
    const SRecord* r = Lookup(n);
    return r != nullptr && r->m_nType == eXRefCompressed ? Decode(n, *r).m_nSecond : -1;
}

// Changes the index alone: a held object is neither unloaded nor moved. Stream number 0 is
// refused.
bool CXRefTable::SetStreamIndex(int n, int nIndex) {
    SRecord* r = Lookup(n);
    if (r == nullptr || r->m_nType != eXRefCompressed)
        return false;
    const int64_t nStream = Decode(n, *r).m_nPosition;
    if (static_cast<int>(nStream) <= 0)
        return false;
    Store(n, *r, eXRefCompressed, nStream, nIndex);
    return true;
}

CObjectPtr CXRefTable::GetObject(int n, int nGeneration) {
    SRecord* r = Lookup(n);
    if (r == nullptr || n >= m_nSize || r->m_nType == eXRefFree)
        return CObjectPtr();
    const CXRefEntry e = Decode(n, *r);
    // A wrong generation is only reported, and only at threshold 0; the caller still gets the
    // object, with the entry's generation.
    if (e.m_nType == eXRefInUse && nGeneration != e.m_nSecond && m_pFile != nullptr) {
        BSE::CErrorHandler* pHandler = BSE::GetErrorHandler(m_pFile);
        if (pHandler != nullptr && pHandler->GetThreshold() == 0) {
            auto* pError = new BSE::CError(MSG::kGenerationNumberOfTheObjectDoesnt);
            pError->Add("n1", nGeneration);
            pError->Add("n2", static_cast<int>(e.m_nSecond));
            BSE::ReportError(m_pFile, pError);
        }
    }
    if (CIndirectObject* pHeld = ObjectOf(n, *r))
        return CObjectPtr(pHeld);
    // Listed before the object is made. If making it fails, the number stays listed without an
    // object, and the next sweep removes it.
    if (!r->m_bTracked) {
        // The ring grows from 0 to 64, then doubles. Listed must not be used while the capacity is
        // 0, as its mask needs a real ring.
        if (m_nListed == m_nRingCapacity && !ResizeRing(std::max(kMinRing, 2 * m_nRingCapacity)))
            throw BSE::GetOutOfMemoryError();
        Listed(m_nListed++) = n;
        r->m_bTracked = 1;
    }
    CIndirectObject* p;
    if (e.m_nType == eXRefInUse)
        p = new CIndirectObject(n, e.m_nSecond, m_pFile, e.m_nPosition, 3);
    else
        p = new CIndirectObject(n, 0, m_pFile, 0, 0);
    if (r->m_nFlags != 0) {
        p->SetFlags(static_cast<int>(r->m_nFlags) - 1); // those of the object released before
        r->m_nFlags = 0;
    }
    try {
        // No reference has been counted yet, so a failed insertion deletes the object directly,
        // and the held bit is set only after success.
        m_held.Insert(SHeld{p, n});
    } catch (...) {
        delete p;
        throw;
    }
    r->m_bHeld = 1;
    // The table's reference; pResult adds the caller's, and the count of 2 is what makes IsIdle
    // refuse the object in the sweep below.
    p->AddRef();
    CObjectPtr pResult(p);
    // The new object is held by pResult, so the sweep keeps it.
    const size_t nNew = m_nListed - m_nSurvivors;
    if (nNew >= kSweepMinimum)
        Sweep(nNew);
    return pResult;
}

// Cross-reference streams ---------------------------------------------------------------------

bool ReadXRefStream(CObject* pStream, CXRefTable& table, bool* pDamaged) {
    if (BSE::IsNull(pStream))
        return false;
    CObjectPtr pSize = (*pStream)["Size"];
    if (pSize.IsNull() || pSize->GetIntegerValue() == 0)
        return false;
    // A missing "W", or one that is not an array, leaves all widths 0 and is refused below.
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
        // An odd last element is ignored: three elements make one pair. With fewer than two there
        // are no rows to read, which counts as success.
        nPairs = pIndex->GetSize() / 2;
        if (nPairs == 0)
            return true;
    }
    bool bAnyRead = false;
    for (int i = 0; i < nPairs; ++i) {
        int64_t nFirst = 0;
        // Without "Index" the single pair runs from 0 for "Size" rows.
        int64_t nCount = pSize->GetIntegerValue();
        if (!pIndex.IsNull() && pIndex->IsArray()) {
            CObjectPtr a = pIndex[2 * i], b = pIndex[2 * i + 1];
            nFirst = a.IsNull() ? 0 : a->GetIntegerValue();
            nCount = b.IsNull() ? 0 : b->GetIntegerValue();
        }
        bool bPairRead = false;
        // A negative count gives no rows. A huge one ends with the data, since each row takes at
        // least one byte.
        for (int64_t nRow = 0; nRow < nCount; ++nRow) {
            uint64_t f[3] = {0, 0, 0};
            for (int k = 0; k < 3; ++k) {
                for (int64_t j = 0; j < w[k]; ++j) {
                    const int b = in->ReadByte();
                    if (b < 0) {
                        BSE_TRACE("E", "XRef Stream", "Stream is too short.");
                        // Rows already stored stay in the table, and one complete row is enough
                        // for success; the partial row is dropped.
                        return bPairRead || bAnyRead;
                    }
                    // Fields are big-endian. With widths 1 2 1, the bytes 1, 4, 210, 0 give type
                    // 1, offset 4 * 256 + 210 = 1234 and generation 0.
                    f[k] = f[k] << 8 | static_cast<uint64_t>(b);
                }
            }
            // A type field of width 0 means that every row is an in-use entry.
            const uint64_t nType = w[0] == 0 ? 1 : f[0];
            const int64_t n = nFirst + nRow;
            bPairRead = true;
            // The row's bytes are already consumed, so skipping it keeps the following rows
            // aligned.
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
                // The mask matters for the stream number: a negative one would make SetEntry take
                // the row for an in-use entry.
                table.SetEntry(nNumber, 0, 0, static_cast<int>(f[1] & 0x7FFFFFFF), static_cast<int>(f[2] & 0x7FFFFFFF));
                break;
            default:
                BSE_TRACE("E", "XRef Stream", "Invalid object type %d", static_cast<int>(nType));
                // The entry of this number stays as it was, and reading goes on with the next row;
                // the caller decides what the damage means.
                if (pDamaged != nullptr)
                    *pDamaged = true;
                break;
            }
        }
        bAnyRead = bAnyRead || bPairRead;
    }
    return true;
}

} // namespace PDF
