// A compact hash table of small entries that carry their own key, for tables that stay as
// long as a document (the objects a cross-reference table holds, the font caches).
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>

#include "base/error.h"

namespace PDF {

// Slots of a plain type, each key once: open addressing with linear probing in a power of 2
// of slots, at most 7/8 full, at least 1/4 past 16 slots (the multiplicative hash spreads
// runs of keys evenly). An empty slot is a value-initialised TSlot. TTraits gives
//   using TKey = ...;
//   static bool IsEmpty(const TSlot&);
//   static TKey KeyOf(const TSlot&);       // of a slot that is not empty
//   static uint64_t HashOf(const TKey&);
// and keys compare with ==.
template <class TSlot, class TTraits> class CProbedTable {
    static_assert(std::is_trivially_copyable_v<TSlot>, "slots are moved as plain values");

public:
    using TKey = typename TTraits::TKey;

    CProbedTable() = default;
    ~CProbedTable() { delete[] m_pSlots; }
    CProbedTable(const CProbedTable&) = delete;
    CProbedTable& operator=(const CProbedTable&) = delete;

    // The slot of the key; an empty one for none.
    TSlot Find(const TKey& key) const {
        if (m_nCount == 0)
            return TSlot{};
        for (std::size_t i = Home(key);; i = (i + 1) & (m_nCapacity - 1)) {
            const TSlot& slot = m_pSlots[i];
            if (TTraits::IsEmpty(slot) || TTraits::KeyOf(slot) == key)
                return slot;
        }
    }
    // Adds a slot (not empty) whose key is not in the table yet; throws when out of memory.
    void Insert(const TSlot& slot) {
        if (8 * (m_nCount + 1) > 7 * m_nCapacity && !Rehash(std::max<std::size_t>(16, 2 * m_nCapacity)))
            throw BSE::GetOutOfMemoryError();
        m_pSlots[FreeSlot(TTraits::KeyOf(slot))] = slot;
        ++m_nCount;
    }
    // Removes the key's slot and answers it (an empty one for none); never throws.
    TSlot Erase(const TKey& key) {
        if (m_nCount == 0)
            return TSlot{};
        const std::size_t nMask = m_nCapacity - 1;
        std::size_t i = Home(key);
        while (!TTraits::IsEmpty(m_pSlots[i]) && !(TTraits::KeyOf(m_pSlots[i]) == key))
            i = (i + 1) & nMask;
        const TSlot found = m_pSlots[i];
        if (TTraits::IsEmpty(found))
            return found;
        // Later members of the run whose home is not in (i, j] move into the gap.
        for (std::size_t j = (i + 1) & nMask; !TTraits::IsEmpty(m_pSlots[j]); j = (j + 1) & nMask) {
            const std::size_t h = Home(TTraits::KeyOf(m_pSlots[j]));
            if (((j - h) & nMask) >= ((j - i) & nMask)) {
                m_pSlots[i] = m_pSlots[j];
                i = j;
            }
        }
        m_pSlots[i] = TSlot{};
        --m_nCount;
        // A table that is mostly empty shrinks (when memory for it can be had).
        if (m_nCapacity > 16 && 4 * m_nCount < m_nCapacity)
            Rehash(m_nCapacity / 2);
        return found;
    }
    // Calls fn(slot) for every slot that is not empty, in no particular order; fn must not
    // change the table.
    template <class F> void ForEach(F fn) const {
        for (std::size_t i = 0; i < m_nCapacity; ++i)
            if (!TTraits::IsEmpty(m_pSlots[i]))
                fn(m_pSlots[i]);
    }
    void Clear() {
        delete[] m_pSlots;
        m_pSlots = nullptr;
        m_nCapacity = 0;
        m_nShift = 64;
        m_nCount = 0;
    }
    std::size_t GetCount() const { return m_nCount; }
    // The number of slots (for tests).
    std::size_t GetCapacity() const { return m_nCapacity; }

private:
    std::size_t Home(const TKey& key) const {
        return static_cast<std::size_t>((TTraits::HashOf(key) * 0x9E3779B97F4A7C15u) >> m_nShift);
    }
    std::size_t FreeSlot(const TKey& key) const {
        std::size_t i = Home(key);
        while (!TTraits::IsEmpty(m_pSlots[i]))
            i = (i + 1) & (m_nCapacity - 1);
        return i;
    }
    // Rehashes into nCapacity slots (a power of 2); false when out of memory.
    bool Rehash(std::size_t nCapacity) {
        auto* pNew = new (std::nothrow) TSlot[nCapacity]();
        if (pNew == nullptr)
            return false;
        TSlot* pOld = m_pSlots;
        const std::size_t nOld = m_nCapacity;
        m_pSlots = pNew;
        m_nCapacity = nCapacity;
        m_nShift = 64 - std::countr_zero(nCapacity);
        for (std::size_t j = 0; j < nOld; ++j)
            if (!TTraits::IsEmpty(pOld[j]))
                m_pSlots[FreeSlot(TTraits::KeyOf(pOld[j]))] = pOld[j];
        delete[] pOld;
        return true;
    }

    TSlot* m_pSlots = nullptr;
    std::size_t m_nCapacity = 0;
    int m_nShift = 64; // 64 - log2 of the capacity
    std::size_t m_nCount = 0;
};

} // namespace PDF
