// Program-wide pools of unchanging tables shared by their contents, for what many fonts hold
// alike (the copies of a font that a merged document repeats): equal tables are one instance,
// counted; the last holder frees it; a holder that changes its table takes one of its own first.
// Safe to use from several threads. Used by the font objects and the converter's font references
// (not installed).
//
// CSharedArrayPool holds arrays of plain values (equal bit for bit); CSharedObjectPool holds heap
// objects that nobody ever changes (equal by the pool's functions).
#pragma once

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <string_view>
#include <type_traits>
#include <unordered_map>

#include "base/memory.h"

namespace PDF {
namespace FontDetail {

template <class T> class CSharedArrayPool {
    static_assert(std::is_trivially_copyable_v<T>, "the pool copies and compares bytes");

public:
    CSharedArrayPool() = default;
    CSharedArrayPool(const CSharedArrayPool&) = delete;
    CSharedArrayPool& operator=(const CSharedArrayPool&) = delete;

    // A held array of the n values (n above 0); a pooled one when one has them.
    const T* Acquire(const T* pValues, std::size_t n) {
        const std::size_t nHash = HashOf(pValues, n);
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto range = m_blocks.equal_range(nHash);
        for (auto it = range.first; it != range.second; ++it) {
            SHeader* h = it->second;
            if (h->m_nCount == n && std::memcmp(DataOf(h), pValues, n * sizeof(T)) == 0) {
                ++h->m_nRefs;
                return DataOf(h);
            }
        }
        SHeader* h = NewBlock(pValues, n);
        h->m_nHash = nHash;
        try {
            m_blocks.emplace(nHash, h);
            h->m_bPooled = true;
        } catch (...) {
            // Without room in the pool the array serves its holder alone.
        }
        return DataOf(h);
    }

    // Drops a hold on an array of the pool (null is ignored); the last one frees it.
    void Release(const T* p) {
        if (p == nullptr)
            return;
        SHeader* h = HeaderOf(p);
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (--h->m_nRefs > 0)
                return;
            if (h->m_bPooled)
                Unpool(h);
        }
        std::free(h);
    }

    // An array the holder of p may change, with p's values: p itself when nobody else holds it
    // (taken out of the pool), else a copy (and the hold on p dropped). Release frees it too.
    T* Unshare(const T* p) {
        SHeader* h = HeaderOf(p);
        std::lock_guard<std::mutex> lock(m_mutex);
        if (h->m_nRefs == 1) {
            if (h->m_bPooled)
                Unpool(h);
            return DataOf(h);
        }
        SHeader* pCopy = NewBlock(DataOf(h), h->m_nCount);
        --h->m_nRefs;
        return DataOf(pCopy);
    }

    // The number of arrays in the pool (for tests).
    std::size_t Count() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_blocks.size();
    }

private:
    struct SHeader {
        std::size_t m_nHash;
        std::size_t m_nCount;
        int m_nRefs;
        bool m_bPooled;
    };
    // The values follow the header at this offset, aligned for any type.
    static constexpr std::size_t kOffset =
        (sizeof(SHeader) + alignof(std::max_align_t) - 1) / alignof(std::max_align_t) * alignof(std::max_align_t);

    static T* DataOf(SHeader* h) { return reinterpret_cast<T*>(reinterpret_cast<char*>(h) + kOffset); }
    static SHeader* HeaderOf(const T* p) {
        return reinterpret_cast<SHeader*>(const_cast<char*>(reinterpret_cast<const char*>(p)) - kOffset);
    }
    static std::size_t HashOf(const T* pValues, std::size_t n) {
        return std::hash<std::string_view>()(std::string_view(reinterpret_cast<const char*>(pValues), n * sizeof(T)));
    }
    // A block held once, outside the pool.
    static SHeader* NewBlock(const T* pValues, std::size_t n) {
        void* p = std::malloc(kOffset + n * sizeof(T));
        if (p == nullptr)
            throw BSE::GetOutOfMemoryError();
        auto* h = static_cast<SHeader*>(p);
        h->m_nHash = 0;
        h->m_nCount = n;
        h->m_nRefs = 1;
        h->m_bPooled = false;
        std::memcpy(DataOf(h), pValues, n * sizeof(T));
        return h;
    }
    void Unpool(SHeader* h) {
        const auto range = m_blocks.equal_range(h->m_nHash);
        for (auto it = range.first; it != range.second; ++it) {
            if (it->second == h) {
                m_blocks.erase(it);
                break;
            }
        }
        h->m_bPooled = false;
    }

    std::mutex m_mutex;
    std::unordered_multimap<std::size_t, SHeader*> m_blocks;
};

template <class T> class CSharedObjectPool {
public:
    using THash = std::size_t (*)(const T&);
    using TSame = bool (*)(const T&, const T&);

    CSharedObjectPool(THash hash, TSame same) : m_hash(hash), m_same(same) {}
    CSharedObjectPool(const CSharedObjectPool&) = delete;
    CSharedObjectPool& operator=(const CSharedObjectPool&) = delete;

    // A held object with the content of pNew (taken over; null gives null): a pooled one (pNew
    // is deleted), or pNew itself, pooled.
    T* Share(T* pNew) {
        if (pNew == nullptr)
            return nullptr;
        const std::size_t nHash = m_hash(*pNew);
        T* pShared = nullptr;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            const auto range = m_byHash.equal_range(nHash);
            for (auto it = range.first; it != range.second; ++it) {
                if (m_same(*it->second, *pNew)) {
                    pShared = it->second;
                    ++m_entries.find(pShared)->second.m_nRefs;
                    break;
                }
            }
            if (pShared == nullptr) {
                try {
                    m_entries.emplace(pNew, SEntry{nHash, 1});
                    try {
                        m_byHash.emplace(nHash, pNew);
                    } catch (...) {
                        m_entries.erase(pNew);
                        throw;
                    }
                } catch (...) {
                    // Without room in the pool the object serves its holder alone.
                }
                return pNew;
            }
        }
        delete pNew;
        return pShared;
    }

    // Drops a hold on p (null is ignored); the last one, or the only one of an object outside
    // the pool, deletes it.
    void Release(T* p) {
        if (p == nullptr)
            return;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            auto it = m_entries.find(p);
            if (it != m_entries.end()) {
                if (--it->second.m_nRefs > 0)
                    return;
                Unpool(it);
            }
        }
        delete p;
    }

    // The number of objects in the pool (for tests).
    std::size_t Count() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_entries.size();
    }

private:
    struct SEntry {
        std::size_t m_nHash;
        int m_nRefs;
    };
    using TEntries = std::unordered_map<const T*, SEntry>;

    void Unpool(typename TEntries::iterator it) {
        const auto range = m_byHash.equal_range(it->second.m_nHash);
        for (auto h = range.first; h != range.second; ++h) {
            if (h->second == it->first) {
                m_byHash.erase(h);
                break;
            }
        }
        m_entries.erase(it);
    }

    THash m_hash;
    TSame m_same;
    std::mutex m_mutex;
    TEntries m_entries;
    std::unordered_multimap<std::size_t, T*> m_byHash;
};

} // namespace FontDetail
} // namespace PDF
