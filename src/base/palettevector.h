// A vector of 32-bit values that few distinct values fill (flag words of every object of a
// file, say): each entry is one byte, the index of its value in a palette of the distinct
// values met; past 256 distinct values the vector turns into plain 32-bit entries.
#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

namespace BSE {

class CPaletteVector {
public:
    std::size_t size() const { return m_bWide ? m_wide.size() : m_codes.size(); }
    bool empty() const { return size() == 0; }
    // New entries hold 0.
    void resize(std::size_t n) {
        if (m_bWide)
            m_wide.resize(n, 0);
        else
            m_codes.resize(n, 0);
    }
    // Empty, with its memory freed.
    void clear() {
        std::vector<uint8_t>().swap(m_codes);
        std::vector<uint32_t>().swap(m_wide);
        m_palette.assign(1, 0);
        m_codeOf.clear();
        m_bWide = false;
    }
    uint32_t Get(std::size_t i) const { return m_bWide ? m_wide[i] : m_palette[m_codes[i]]; }
    uint32_t operator[](std::size_t i) const { return Get(i); }
    // 0 outside the vector.
    uint32_t GetOr0(std::size_t i) const { return i < size() ? Get(i) : 0; }
    void Set(std::size_t i, uint32_t nValue) {
        if (!m_bWide) {
            const int nCode = CodeOf(nValue);
            if (nCode >= 0) {
                m_codes[i] = static_cast<uint8_t>(nCode);
                return;
            }
            Widen();
        }
        m_wide[i] = nValue;
    }
    void Or(std::size_t i, uint32_t nBits) {
        const uint32_t nOld = Get(i);
        if ((nOld | nBits) != nOld)
            Set(i, nOld | nBits);
    }
    // Every entry ANDed with the mask.
    void AndAll(uint32_t nMask) {
        if (m_bWide) {
            for (uint32_t& n : m_wide)
                n &= nMask;
            return;
        }
        // Values may fall together: the first code of a value stays the one new entries get.
        m_codeOf.clear();
        for (std::size_t nCode = 0; nCode < m_palette.size(); ++nCode) {
            m_palette[nCode] &= nMask;
            m_codeOf.emplace(m_palette[nCode], static_cast<uint8_t>(nCode));
        }
    }
    // The bytes the entries take (for benchmarks and tests).
    std::size_t EntryBytes() const { return m_bWide ? m_wide.size() * sizeof(uint32_t) : m_codes.size(); }

private:
    // The value's code, made when the palette has room; -1 when it is full.
    int CodeOf(uint32_t nValue) {
        if (nValue == 0)
            return 0;
        auto it = m_codeOf.find(nValue);
        if (it != m_codeOf.end())
            return it->second;
        if (m_palette.size() >= 256)
            return -1;
        m_palette.push_back(nValue);
        const auto nCode = static_cast<uint8_t>(m_palette.size() - 1);
        m_codeOf.emplace(nValue, nCode);
        return nCode;
    }
    void Widen() {
        m_wide.resize(m_codes.size());
        for (std::size_t i = 0; i < m_codes.size(); ++i)
            m_wide[i] = m_palette[m_codes[i]];
        std::vector<uint8_t>().swap(m_codes);
        m_palette.assign(1, 0);
        m_codeOf.clear();
        m_bWide = true;
    }

    std::vector<uint8_t> m_codes;
    std::vector<uint32_t> m_wide;
    std::vector<uint32_t> m_palette{0};
    std::unordered_map<uint32_t, uint8_t> m_codeOf{{0u, uint8_t{0}}};
    bool m_bWide = false;
};

} // namespace BSE
