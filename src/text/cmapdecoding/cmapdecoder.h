// The byte-indexed code table of the document model's CMap consumers: a tree of
// 256-cell tables into which whole code ranges are inserted the way CMap lines state
// them, and from which a code is read byte by byte until a cell says where the code
// ends. The cell holding a value also holds the code's length, so splitting a string
// into codes and mapping them is one walk, one table step per code byte, without
// search or allocation.
//
// A cell is one byte of kind (low nibble) and remaining length (high nibble) followed by
// the payload: a leaf's value, or a link's 16-bit table index. A range leaf of remaining
// length r stands for 256^r codes at once; its value is advanced by the number the
// remaining bytes form, as the value's traits say.
//
// Bounds on hostile CMaps: a decoder holds at most kMaxTables tables; once full it stops
// growing (traced once) and keeps what it has, codes that would need another table
// staying as they were. The cells one decoder may write or visit while it is filled are
// bounded as well (kMaxWork; past it further insertions are dropped, traced once), so
// filling takes time linear in the CMap. Codes of more than 16 bytes are not stored.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <vector>

#include "base/trace.h"

namespace DOC {

// How a value of a code table advances. Advance gives the value n codes further on;
// Offset gives the number a range leaf's remaining code bytes stand for.
template <class T> struct CCmapValueTraits;

// The integer member: plus n; all remaining bytes count.
template <> struct CCmapValueTraits<std::uint32_t> {
    static std::uint32_t Advance(std::uint32_t v, std::uint64_t n) {
        return static_cast<std::uint32_t>(v + n);
    }
    static std::uint64_t Offset(const unsigned char* rest, std::size_t r) {
        std::uint32_t n = 0;
        for (std::size_t i = 0; i < r; ++i)
            n = (n << 8) | rest[i];
        return n;
    }
};

// The width member: plus n; the remaining bytes as a 32-bit integer.
template <> struct CCmapValueTraits<double> {
    static double Advance(double v, std::uint64_t n) { return v + static_cast<double>(n); }
    static std::uint64_t Offset(const unsigned char* rest, std::size_t r) {
        return CCmapValueTraits<std::uint32_t>::Offset(rest, r);
    }
};

namespace CmapDecoderDetail {
// "Code length conflict in CMap", and the traces of the bounds.
void TraceConflict();
void TraceTableLimit();
void TraceWorkLimit();
void TraceCodeLength(std::size_t n);
} // namespace CmapDecoderDetail

template <class T> class CCmapDecoder {
    static_assert(std::is_trivially_copyable_v<T>, "code-table values are copied bytewise");

public:
    using CTraits = CCmapValueTraits<T>;

    enum ECellKind : unsigned char { eEmpty = 0, eSingle = 1, eRange = 2, eLink = 3 };

    static constexpr std::size_t kPayload = sizeof(T) > 2 ? sizeof(T) : 2;
    static constexpr std::size_t kCellSize = 1 + kPayload;
    static constexpr std::size_t kTableSize = 256 * kCellSize;
    static constexpr std::size_t kMaxTables = 65536;
    static constexpr std::size_t kMaxCodeLength = 16;
    static constexpr std::uint64_t kMaxWork = std::uint64_t(1) << 27;

    CCmapDecoder() : m_data(kTableSize, 0), m_nTables(1) {}

    // The bytes consumed with the value, 0 when the code has no value, -1 when the input
    // ends inside a code.
    int Lookup(const unsigned char* code, std::size_t length, T& value) const {
        std::size_t table = 0;
        for (std::size_t i = 0;; ++i) {
            if (i >= length)
                return -1;
            const unsigned char* cell = Cell(table, code[i]);
            switch (cell[0] & 0x0F) {
            case eLink:
                table = ReadIndex(cell);
                continue;
            case eSingle:
            case eRange: {
                const std::size_t r = cell[0] >> 4;
                if (i + 1 + r > length)
                    return -1;
                std::memcpy(&value, cell + 1, sizeof(T));
                if ((cell[0] & 0x0F) == eRange)
                    value = CTraits::Advance(value, CTraits::Offset(code + i + 1, r));
                return static_cast<int>(i + 1 + r);
            }
            default:
                return 0;
            }
        }
    }

    // Maps every code of the rectangle low..high (both n bytes) to value, advanced per
    // code when range is set. Without override, codes that have a value keep it.
    void InsertRange(const unsigned char* low, const unsigned char* high, std::size_t n, const T& value,
                     bool range, bool override) {
        if (!CheckLength(n))
            return;
        Insert(0, low, high, n, value, range, override);
    }
    // Unmaps every code of the rectangle low..high.
    void RemoveRange(const unsigned char* low, const unsigned char* high, std::size_t n) {
        if (!CheckLength(n))
            return;
        Remove(0, low, high, n);
    }

    std::size_t GetTableCount() const { return m_nTables; }
    bool IsFull() const { return m_nTables >= kMaxTables; }

    // The table a cell links to, made if needed (a leaf there is pushed down into it);
    // -1 when the decoder is full.
    long GetChildTable(std::size_t table, unsigned char c) {
        unsigned char* cell = Cell(table, c);
        if ((cell[0] & 0x0F) == eLink)
            return static_cast<long>(ReadIndex(cell));
        if (m_nTables >= kMaxTables) {
            if (!m_bTableLimitTraced) {
                m_bTableLimitTraced = true;
                CmapDecoderDetail::TraceTableLimit();
            }
            return -1;
        }
        const std::size_t index = m_nTables++;
        m_data.resize(m_nTables * kTableSize, 0);
        cell = Cell(table, c);
        const unsigned char kind = cell[0] & 0x0F;
        if (kind == eSingle || kind == eRange) {
            const std::size_t r = cell[0] >> 4;
            if (r == 0) {
                CmapDecoderDetail::TraceConflict();
            } else {
                T value;
                std::memcpy(&value, cell + 1, sizeof(T));
                const std::uint64_t step = kind == eRange ? Power(r - 1) : 0;
                m_nWork += 256;
                for (std::size_t j = 0; j < 256; ++j) {
                    unsigned char* child = Cell(index, static_cast<unsigned char>(j));
                    child[0] = static_cast<unsigned char>(((r - 1) << 4) | kind);
                    const T v = kind == eRange ? CTraits::Advance(value, j * step) : value;
                    std::memcpy(child + 1, &v, sizeof(T));
                }
            }
        }
        cell[0] = static_cast<unsigned char>((cell[0] & 0xF0) | eLink);
        std::memset(cell + 1, 0, kPayload);
        cell[1] = static_cast<unsigned char>(index >> 8);
        cell[2] = static_cast<unsigned char>(index);
        return static_cast<long>(index);
    }

private:
    static std::uint64_t Power(std::size_t r) {
        std::uint64_t p = 1;
        for (std::size_t i = 0; i < r; ++i)
            p <<= 8; // wraps beyond 8 bytes: the value rules reduce it anyway
        return p;
    }
    static bool IsFull(const unsigned char* low, const unsigned char* high, std::size_t rest) {
        for (std::size_t i = 0; i < rest; ++i)
            if (low[i] != 0x00 || high[i] != 0xFF)
                return false;
        return true;
    }
    static std::size_t ReadIndex(const unsigned char* cell) {
        return (static_cast<std::size_t>(cell[1]) << 8) | cell[2];
    }
    unsigned char* Cell(std::size_t table, unsigned char c) {
        return m_data.data() + table * kTableSize + c * kCellSize;
    }
    const unsigned char* Cell(std::size_t table, unsigned char c) const {
        return m_data.data() + table * kTableSize + c * kCellSize;
    }
    bool CheckLength(std::size_t n) {
        if (n == 0 || n > kMaxCodeLength) {
            CmapDecoderDetail::TraceCodeLength(n);
            return false;
        }
        return true;
    }
    bool Spend() {
        if (m_nWork < kMaxWork) {
            ++m_nWork;
            return true;
        }
        if (!m_bWorkTraced) {
            m_bWorkTraced = true;
            CmapDecoderDetail::TraceWorkLimit();
        }
        return false;
    }
    void WriteLeaf(unsigned char* cell, std::size_t rest, bool range, const T& value) {
        cell[0] = static_cast<unsigned char>((rest << 4) | (range ? eRange : eSingle));
        std::memset(cell + 1, 0, kPayload);
        std::memcpy(cell + 1, &value, sizeof(T));
    }

    void Insert(std::size_t table, const unsigned char* low, const unsigned char* high, std::size_t n,
                T value, bool range, bool override) {
        static const unsigned char zeros[kMaxCodeLength] = {};
        static const unsigned char ones[kMaxCodeLength] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                                           0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
        const std::size_t rest = n - 1;
        const std::uint64_t step = range ? Power(rest) : 0;
        const bool whole = IsFull(low + 1, high + 1, rest);
        for (unsigned int c = low[0]; c <= high[0]; ++c) {
            if (!Spend())
                return;
            const auto byte = static_cast<unsigned char>(c);
            if (whole) {
                unsigned char* cell = Cell(table, byte);
                const unsigned char kind = cell[0] & 0x0F;
                if ((kind == eSingle || kind == eRange) && static_cast<std::size_t>(cell[0] >> 4) != rest)
                    CmapDecoderDetail::TraceConflict();
                if (override || kind == eEmpty)
                    WriteLeaf(cell, rest, range, value);
                else if (kind == eLink && rest > 0)
                    Insert(ReadIndex(cell), zeros, ones, rest, value, range, false);
            } else {
                const long child = GetChildTable(table, byte);
                if (child >= 0)
                    Insert(static_cast<std::size_t>(child), low + 1, high + 1, rest, value, range, override);
            }
            value = CTraits::Advance(value, step);
        }
    }

    void Remove(std::size_t table, const unsigned char* low, const unsigned char* high, std::size_t n) {
        const std::size_t rest = n - 1;
        const bool whole = IsFull(low + 1, high + 1, rest);
        for (unsigned int c = low[0]; c <= high[0]; ++c) {
            if (!Spend())
                return;
            const auto byte = static_cast<unsigned char>(c);
            unsigned char* cell = Cell(table, byte);
            const unsigned char kind = cell[0] & 0x0F;
            if (whole) {
                if ((kind == eSingle || kind == eRange) && static_cast<std::size_t>(cell[0] >> 4) != rest)
                    CmapDecoderDetail::TraceConflict();
                std::memset(cell, 0, kCellSize);
            } else if (kind != eEmpty) { // nothing to remove below an empty cell
                const long child = GetChildTable(table, byte);
                if (child >= 0)
                    Remove(static_cast<std::size_t>(child), low + 1, high + 1, rest);
            }
        }
    }

    std::vector<unsigned char> m_data;
    std::size_t m_nTables;
    std::uint64_t m_nWork = 0;
    bool m_bTableLimitTraced = false;
    bool m_bWorkTraced = false;
};

} // namespace DOC
