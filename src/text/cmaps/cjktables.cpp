/*
 * Decodes the compiled-in CMap and CID-to-Unicode tables on demand and looks them up by name.
 * State holds one SState, whose constructor sorts the CMap records by name while their range lists
 * are still empty. GetCMap finds a record by binary search and Record then fills its lists through
 * CDecoder under a once flag; GetUnicodeTable does the same through Table. The pointers handed out
 * lead into SState's fixed arrays and into vectors that are left alone after filling, so callers
 * keep them without owning them. FindRangeByValue is the reverse search, from a value to the range
 * that holds it.
 */
#include "text/cmaps/cjktables.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <vector>

namespace PDF {

namespace {

// One predefined CMap as compiled in: its ranges delta-coded (see cjktables.inc).
struct SEncodedCMap {
    const char* m_szName;
    const char* m_szOrdering;
    // Null for a CMap without a parent. The parent is linked by name and looked up by whoever
    // follows the chain.
    const char* m_szParent;
    int m_nWMode;
    // Four range lists in one text, in the order Record reads them: one-byte codes, two-byte
    // codes, one-byte notdef, two-byte notdef.
    const char* m_szData;
};

struct SEncodedCIDToUnicode {
    const char* m_szOrdering;
    // The ranges, then the string entries, then a count and the units of the string pool, all in
    // one text.
    const char* m_szData;
};

#include "text/cmaps/cjktables.inc"

constexpr int kEncodedCMapCount = static_cast<int>(sizeof kEncodedCMaps / sizeof kEncodedCMaps[0]);
// The two extra records are Identity-H and Identity-V, which SState adds itself. Its arrays are
// sized by kCMapCount, so a table of another length would overrun them or leave records without a
// name.
static_assert(kEncodedCMapCount + 2 == CCJKTables::kCMapCount);
static_assert(sizeof kEncodedCIDToUnicode / sizeof kEncodedCIDToUnicode[0] == CCJKTables::kTableCount);

const SCodeRange kIdentityRange = {0x0000, 0xFFFF, 0};
const SPredefinedCMap kIdentityH = {"Identity-H", "Identity", nullptr, nullptr, 0, &kIdentityRange, 1,
                                    nullptr,      0,          nullptr, 0,       0, nullptr,         nullptr};
const SPredefinedCMap kIdentityV = {"Identity-V", "Identity", nullptr, nullptr, 0, &kIdentityRange, 1,
                                    nullptr,      0,          nullptr, 0,       1, nullptr,         nullptr};
const SCIDToUnicode kIdentityTable = {"Identity", nullptr, 0, nullptr, 0, nullptr, nullptr};

// The order of a range list by value, kept beside the decoded list.
struct SBuiltOrder {
    // m_view points into m_order, and Build hands out the address of m_view: a built object has to
    // stay in place with its order unchanged.
    std::vector<int> m_order;
    SValueOrder m_view{nullptr, 0};

    const SValueOrder* Build(const std::vector<SCodeRange>& ranges) {
        // Short lists get no order; FindRangeByValue takes the null as the sign to scan the list
        // from the front.
        if (ranges.size() < 8)
            return nullptr;
        m_order.resize(ranges.size());
        for (std::size_t i = 0; i < ranges.size(); ++i)
            m_order[i] = static_cast<int>(i);
        std::stable_sort(m_order.begin(), m_order.end(),
                         [&ranges](int a, int b) { return ranges[a].m_nValue < ranges[b].m_nValue; });
        // The widest range tells FindRangeByValue how far below a value it has to look. A reversed
        // range has a negative width and does not count.
        int span = 0;
        for (const SCodeRange& r : ranges)
            span = std::max(span, r.m_nLast - r.m_nFirst);
        m_view = SValueOrder{m_order.data(), span};
        return &m_view;
    }
};

// Reads the numbers of a base64 text of unsigned LEB128 numbers. The data is our
// own, but a fault in it ends the reading with zeros rather than running off.
class CDecoder {
public:
    // Collects six bits per character and takes out a byte whenever eight are there: "rAI=" gives
    // the bytes AC 02, and the two bits left over are dropped.
    explicit CDecoder(const char* text) {
        unsigned int bits = 0;
        int count = 0;
        for (const char* p = text; *p && *p != '='; ++p) {
            const int v = Value(*p);
            // Characters outside the base64 alphabet, such as line breaks, are passed over without
            // disturbing the bits collected so far.
            if (v < 0)
                continue;
            bits = (bits << 6) | static_cast<unsigned>(v);
            count += 6;
            if (count >= 8) {
                count -= 8;
                m_bytes.push_back(static_cast<unsigned char>((bits >> count) & 0xFF));
            }
        }
    }

    // Seven bits per byte, lowest group first, with the high bit saying that more follows: AC 02
    // is 0x2C + (2 << 7) = 300. Five bytes at most are taken, enough for 32 bits.
    std::uint32_t Next() {
        std::uint32_t value = 0;
        for (int shift = 0; shift < 35 && m_nPos < m_bytes.size(); shift += 7) {
            const unsigned char b = m_bytes[m_nPos++];
            value |= static_cast<std::uint32_t>(b & 0x7F) << shift;
            if (!(b & 0x80))
                return value;
        }
        return value;
    }

    // A list of ranges: count, then per range the gap, the length and the value
    // difference.
    template <class T> void ReadRanges(std::vector<T>& out) {
        const std::uint32_t n = Next();
        // The cap keeps a wrong count from reserving a huge block; a longer list would still grow
        // as it is read.
        out.reserve(std::min<std::uint32_t>(n, 1u << 17));
        // Starting at -1 makes the first gap equal to the first code itself.
        std::int64_t prevLast = -1;
        std::int64_t prevEnd = 0;
        // With gap 32, length 94 and value difference 2 (meaning +1), the first range is 32 to 126
        // with value 1. The value expected next is then 96, so a following range that continues
        // both codes and values is stored as gap 0 and difference 0. Gaps cannot be negative,
        // which leaves the list ascending and free of overlaps.
        for (std::uint32_t i = 0; i < n && m_nPos < m_bytes.size(); ++i) {
            const std::int64_t first = prevLast + 1 + Next();
            const std::int64_t last = first + Next();
            const std::uint32_t z = Next();
            // The sign sits in the lowest bit: 0, 1, 2, 3 stand for 0, -1, 1, -2.
            const std::int64_t diff = (z & 1) ? -static_cast<std::int64_t>((z + 1) / 2) : z / 2;
            const std::int64_t value = prevEnd + diff;
            T entry{};
            entry.m_nFirst = static_cast<unsigned short>(first);
            entry.m_nLast = static_cast<unsigned short>(last);
            Assign(entry, value);
            out.push_back(entry);
            prevLast = last;
            prevEnd = value + (last - first) + 1;
        }
    }

private:
    static int Value(char c) {
        if (c >= 'A' && c <= 'Z')
            return c - 'A';
        if (c >= 'a' && c <= 'z')
            return c - 'a' + 26;
        if (c >= '0' && c <= '9')
            return c - '0' + 52;
        if (c == '+')
            return 62;
        if (c == '/')
            return 63;
        return -1;
    }
    static void Assign(SCodeRange& e, std::int64_t v) { e.m_nValue = static_cast<unsigned short>(v); }
    static void Assign(SStringEntry& e, std::int64_t v) { e.m_nIndex = static_cast<unsigned int>(v); }

    std::vector<unsigned char> m_bytes;
    std::size_t m_nPos = 0;
};

struct SDecodedCMap {
    std::vector<SCodeRange> m_lists[4];
    SBuiltOrder m_byCID[2];
};

struct SDecodedTable {
    std::vector<SCodeRange> m_ranges;
    std::vector<SStringEntry> m_strings;
    std::vector<unsigned short> m_pool;
    SBuiltOrder m_byUnicode;
};

// The records sorted by name, with the decoded data behind them. Built once; the
// ranges of a record are filled on its first lookup.
struct SState {
    // The constructor fixes the order; from then on one index means the same CMap in the records,
    // the encoded pointers, the once flags and the decoded lists.
    SPredefinedCMap m_aRecords[CCJKTables::kCMapCount];
    const SEncodedCMap* m_apEncoded[CCJKTables::kCMapCount]; // null for the Identity records
    std::once_flag m_aRecordOnce[CCJKTables::kCMapCount];
    SDecodedCMap m_aDecoded[CCJKTables::kCMapCount];
    SCIDToUnicode m_aTables[CCJKTables::kTableCount];
    std::once_flag m_aTableOnce[CCJKTables::kTableCount];
    SDecodedTable m_aDecodedTables[CCJKTables::kTableCount];

    SState() {
        int n = 0;
        for (const SEncodedCMap& e : kEncodedCMaps) {
            // Name, ordering, parent and writing mode are there from the start; the lists stay
            // null with count 0 until Record fills them.
            m_aRecords[n] = SPredefinedCMap{
                e.m_szName, e.m_szOrdering, e.m_szParent, nullptr, 0, nullptr, 0, nullptr, 0, nullptr,
                0,          e.m_nWMode,     nullptr,      nullptr};
            m_apEncoded[n++] = &e;
        }
        m_aRecords[n] = kIdentityH;
        m_apEncoded[n++] = nullptr;
        m_aRecords[n] = kIdentityV;
        m_apEncoded[n++] = nullptr;
        // Sort both arrays together by name in byte order.
        int order[CCJKTables::kCMapCount];
        for (int i = 0; i < n; ++i)
            order[i] = i;
        // GetCMap compares with strcmp as well; its binary search depends on this same order.
        std::sort(order, order + n, [this](int a, int b) {
            return std::strcmp(m_aRecords[a].m_szName, m_aRecords[b].m_szName) < 0;
        });
        SPredefinedCMap records[CCJKTables::kCMapCount];
        const SEncodedCMap* encoded[CCJKTables::kCMapCount];
        for (int i = 0; i < n; ++i) {
            records[i] = m_aRecords[order[i]];
            encoded[i] = m_apEncoded[order[i]];
        }
        for (int i = 0; i < n; ++i) {
            m_aRecords[i] = records[i];
            m_apEncoded[i] = encoded[i];
        }
        for (int i = 0; i < CCJKTables::kTableCount; ++i)
            m_aTables[i] =
                SCIDToUnicode{kEncodedCIDToUnicode[i].m_szOrdering, nullptr, 0, nullptr, 0, nullptr, nullptr};
    }

    // Fills record i in place on the first call; other threads asking for the same record wait in
    // call_once. The Identity records have nothing to decode and return as they are.
    const SPredefinedCMap* Record(int i) {
        std::call_once(m_aRecordOnce[i], [this, i]() {
            const SEncodedCMap* e = m_apEncoded[i];
            if (!e)
                return;
            CDecoder decoder(e->m_szData);
            SDecodedCMap& d = m_aDecoded[i];
            // The lists follow one another in a single stream, so each must be read in turn, even
            // when it turns out empty.
            for (auto& list : d.m_lists)
                decoder.ReadRanges(list);
            SPredefinedCMap& r = m_aRecords[i];
            r.m_pRanges1 = d.m_lists[0].empty() ? nullptr : d.m_lists[0].data();
            r.m_nRanges1 = static_cast<int>(d.m_lists[0].size());
            r.m_pRanges2 = d.m_lists[1].empty() ? nullptr : d.m_lists[1].data();
            r.m_nRanges2 = static_cast<int>(d.m_lists[1].size());
            r.m_pNotdef1 = d.m_lists[2].empty() ? nullptr : d.m_lists[2].data();
            r.m_nNotdef1 = static_cast<int>(d.m_lists[2].size());
            r.m_pNotdef2 = d.m_lists[3].empty() ? nullptr : d.m_lists[3].data();
            r.m_nNotdef2 = static_cast<int>(d.m_lists[3].size());
            r.m_pByCID1 = d.m_byCID[0].Build(d.m_lists[0]);
            r.m_pByCID2 = d.m_byCID[1].Build(d.m_lists[1]);
        });
        return &m_aRecords[i];
    }

    const SCIDToUnicode* Table(int i) {
        std::call_once(m_aTableOnce[i], [this, i]() {
            CDecoder decoder(kEncodedCIDToUnicode[i].m_szData);
            SDecodedTable& d = m_aDecodedTables[i];
            decoder.ReadRanges(d.m_ranges);
            decoder.ReadRanges(d.m_strings);
            const std::uint32_t n = decoder.Next();
            d.m_pool.reserve(std::min<std::uint32_t>(n, 1u << 20));
            for (std::uint32_t k = 0; k < n; ++k)
                d.m_pool.push_back(static_cast<unsigned short>(decoder.Next()));
            // Every pool index must leave room for its terminator.
            d.m_pool.push_back(0);
            // An index past the pool is moved to the final zero, so such an entry reads as an
            // empty text. That zero also ends a text whose own terminator is absent.
            for (SStringEntry& s : d.m_strings)
                if (s.m_nIndex >= d.m_pool.size())
                    s.m_nIndex = static_cast<unsigned int>(d.m_pool.size() - 1);
            SCIDToUnicode& t = m_aTables[i];
            t.m_pRanges = d.m_ranges.empty() ? nullptr : d.m_ranges.data();
            t.m_nRanges = static_cast<int>(d.m_ranges.size());
            t.m_pStrings = d.m_strings.empty() ? nullptr : d.m_strings.data();
            t.m_nStrings = static_cast<int>(d.m_strings.size());
            t.m_pPool = d.m_pool.data();
            t.m_pByUnicode = d.m_byUnicode.Build(d.m_ranges);
        });
        return &m_aTables[i];
    }
};

// Built on the first call; the language makes concurrent first callers wait for the constructor.
SState& State() {
    static SState state;
    return state;
}

} // namespace

int FindRangeByValue(const SCodeRange* ranges, int count, const SValueOrder* order, unsigned int v) {
    // Compares the distance from the first value, not the code: a range 0x20 to 0x25 with value
    // 100 holds 100 to 105. Reversed ranges hold nothing.
    const auto holds = [ranges, v](int i) {
        const SCodeRange& r = ranges[i];
        return r.m_nLast >= r.m_nFirst && v >= r.m_nValue &&
               v - r.m_nValue <= static_cast<unsigned>(r.m_nLast - r.m_nFirst);
    };
    if (!order) {
        for (int i = 0; i < count; ++i)
            if (holds(i))
                return i;
        return -1;
    }
    // The ranges whose first value lies in [v - largest span, v], the last of them
    // first; the one earliest in the list wins.
    const int* o = order->m_pOrder;
    int lo = 0, hi = count; // first position whose value is above v
    while (lo < hi) {
        const int mid = lo + (hi - lo) / 2;
        if (ranges[o[mid]].m_nValue <= v)
            lo = mid + 1;
        else
            hi = mid;
    }
    int best = -1;
    // With a largest span of 10 and v = 50, only ranges starting at 40 to 50 can hold v, so the
    // walk stops at the first start below 40. Taking the smallest list index gives the same answer
    // as the plain scan above.
    for (int p = lo - 1; p >= 0 && ranges[o[p]].m_nValue + static_cast<unsigned>(order->m_nMaxSpan) >= v;
         --p) {
        if ((best < 0 || o[p] < best) && holds(o[p]))
            best = o[p];
    }
    return best;
}

CCJKTables g_cjkTables;

CCJKTables::~CCJKTables() = default;

void CCJKTables::Init() {
    const auto attach = [this]() {
        // Attaching exposes the records without decoding them: a reader of m_pCMaps sees null
        // lists for a CMap that GetCMap has not yet been asked for.
        SState& state = State();
        m_nCMaps = kCMapCount;
        m_pCMaps = state.m_aRecords;
        m_nTables = kTableCount;
        m_pTables = state.m_aTables;
    };
    if (this != &g_cjkTables) {
        attach();
        return;
    }
    // Once for the program-wide instance, so that two first uses at once do not race.
    static std::once_flag once;
    std::call_once(once, attach);
}

const SPredefinedCMap* CCJKTables::GetCMap(const char* name) {
    if (!name)
        return nullptr;
    // The Identity CMaps are answered from constants, without building the state.
    if (std::strcmp(name, "Identity-H") == 0)
        return &kIdentityH;
    if (std::strcmp(name, "Identity-V") == 0)
        return &kIdentityV;
    g_cjkTables.Init();
    SState& state = State();
    int lo = 0, hi = kCMapCount - 1;
    // Record writes only list fields, so the names can be compared here while another thread is
    // filling a record.
    while (lo <= hi) {
        const int mid = (lo + hi) / 2;
        const int cmp = std::strcmp(name, state.m_aRecords[mid].m_szName);
        if (cmp == 0)
            return state.Record(mid);
        if (cmp < 0)
            hi = mid - 1;
        else
            lo = mid + 1;
    }
    return nullptr;
}

const SCIDToUnicode* CCJKTables::GetUnicodeTable(const char* ordering) {
    if (!ordering)
        return nullptr;
    if (std::strcmp(ordering, "Identity") == 0)
        return &kIdentityTable;
    g_cjkTables.Init();
    SState& state = State();
    for (int i = 0; i < kTableCount; ++i) {
        if (std::strcmp(ordering, state.m_aTables[i].m_szOrdering) == 0)
            return state.Table(i);
    }
    return nullptr;
}

} // namespace PDF
