/*
 * Answers code, CID and Unicode questions by searching range lists that belong to CCJKTables; the
 * encodings hold pointers to them and free none. Building a CStandardCMapEncoding resolves the
 * chain of records from the named CMap to its parents, then picks the Unicode table by the first
 * record's ordering. Forward lookups try the CID ranges of the whole chain before any notdef
 * range, while reverse lookups stop at the first record that has the CID. The Unicode side in
 * CCMapEncoding looks at ranges first and at string entries second, and works the same whatever
 * CMap produced the CID.
 */
#include "text/cmaps/cmapencoding.h"

#include <algorithm>
#include <cstring>

#include "base/string.h"
#include "base/text.h"
#include "base/trace.h"
#include "text/encodings/cmapfactory.h"

namespace PDF {

namespace {

CEncoding* CreatePredefined(const char* name) {
    return new CStandardCMapEncoding(name);
}

} // namespace

// The count of 2 covers one character and the terminating zero. The third element leaves room for
// a second character, so that a longer text can be told from a single code point.
long GetSingleCodePoint(const unsigned short* text) {
    wchar_t wide[3] = {0, 0, 0};
    if (text && BSE::Utf16ToWide(text, BSE::kZeroTerminated, wide, 3) == 2)
        return static_cast<long>(wide[0]);
    return -1;
}

void InstallCMapEncodings() {
    SetCMapEncodingFactory(&CreatePredefined);
}

int CopyStringUnicode(const unsigned short* text, unsigned int offset, unsigned short* out, int capacity,
                      int cid) {
    // No terminator is written; callers go by the returned count.
    int n = 0;
    for (; text && text[n] != 0; ++n) {
        // A null buffer is treated like a full one: nothing is stored and a non-empty text is
        // traced as an overflow.
        if (n >= capacity || !out) {
            BSE_TRACE("E", "ToUnicode", "ToUnicode string overflow for CID %d.", cid);
            break;
        }
        out[n] = text[n];
    }
    if (offset != 0 && n > 0) {
        // Adds the offset to the last unit and carries upwards: D840 DC0B with offset 2 becomes
        // D840 DC0D, and 0041 FFFF with offset 1 becomes 0042 0000. A carry out of the first unit
        // is lost.
        unsigned int carry = offset & 0xFFFF;
        for (int i = n - 1; i >= 0 && carry != 0; --i) {
            const unsigned int sum = out[i] + carry;
            out[i] = static_cast<unsigned short>(sum & 0xFFFF);
            carry = sum >> 16;
        }
    }
    return n;
}

int GetTableUnicode(const SCIDToUnicode* table, unsigned short cid, unsigned short* out, int capacity) {
    if (!table)
        return 0;
    const int r = FindRange(table->m_pRanges, table->m_nRanges, cid);
    if (r >= 0) {
        const SCodeRange& range = table->m_pRanges[r];
        // A range from CID 100 with value 0x4E00 gives 0x4E05 for CID 105.
        const unsigned int value = range.m_nValue + (cid - range.m_nFirst);
        // A value of 0, or one above 0xFFFE, does not count as text; the string entries get their
        // chance before the CID is given up.
        if (value >= 1 && value <= 0xFFFE && capacity > 0 && out) {
            out[0] = static_cast<unsigned short>(value);
            return 1;
        }
    }
    const int s = FindRange(table->m_pStrings, table->m_nStrings, cid);
    if (s >= 0) {
        const SStringEntry& entry = table->m_pStrings[s];
        // The entry's text belongs to its first CID; the distance of this CID from it is what
        // CopyStringUnicode adds.
        const int n =
            CopyStringUnicode(table->m_pPool + entry.m_nIndex, cid - entry.m_nFirst, out, capacity, cid);
        if (n > 0)
            return n;
    }
    BSE_TRACE("E", "ToUnicode", "Unicode for CID %d not found.", static_cast<int>(cid));
    return 0;
}

// CCMapEncoding ---------------------------------------------------------------------------------

bool CCMapEncoding::HasMappings() const {
    return m_pUnicodeTable && m_pUnicodeTable->m_nRanges > 1;
}

int CCMapEncoding::GetUnicode(unsigned short cid, unsigned short* out, int capacity) const {
    // GetTableUnicode has already traced a miss under "ToUnicode"; this method adds a second trace
    // under "Font Encoding".
    const int n = GetTableUnicode(m_pUnicodeTable, cid, out, capacity);
    if (n == 0)
        BSE_TRACE("E", "Font Encoding", "Unicode for CID %d not found.", static_cast<int>(cid & 0xFFFF));
    return n;
}

bool CCMapEncoding::GetUnicodeTable(int* table, int count) const {
    // Without a buffer the call only asks whether the table has ranges, and nothing is written.
    if (!table || count <= 0)
        return m_pUnicodeTable && m_pUnicodeTable->m_nRanges > 0;
    // The index is the CID and 0 means no Unicode, so cells that no entry reaches must be cleared
    // first.
    std::fill(table, table + count, 0);
    const SCIDToUnicode* t = m_pUnicodeTable;
    if (!t)
        return false;
    bool used = t->m_nRanges > 0;
    for (int i = 0; i < t->m_nRanges; ++i) {
        const SCodeRange& r = t->m_pRanges[i];
        // Ranges are cut at the end of the buffer: with count 10, a range 5 to 20 of value 0x41
        // fills cells 5 to 9 with 0x41 to 0x45.
        const int last = std::min<int>(r.m_nLast, count - 1);
        for (int cid = r.m_nFirst; cid <= last; ++cid)
            table[cid] = r.m_nValue + (cid - r.m_nFirst);
    }
    for (int i = 0; i < t->m_nStrings; ++i) {
        const SStringEntry& s = t->m_pStrings[i];
        if (s.m_nFirst >= count)
            continue;
        // A cell holds one code point, so entries with longer texts are passed over. Strings are
        // written after the ranges, so a string's code point replaces a range value for the same
        // CID.
        const long cp = GetSingleCodePoint(t->m_pPool + s.m_nIndex);
        if (cp < 0)
            continue;
        used = true;
        const int last = std::min<int>(s.m_nLast, count - 1);
        for (int cid = s.m_nFirst; cid <= last; ++cid)
            table[cid] = static_cast<int>(cp + (cid - s.m_nFirst));
    }
    return used;
}

void CCMapEncoding::GetUnicodeRangeBits(unsigned int bits[4]) const {
    bits[0] = bits[1] = bits[2] = bits[3] = 0;
    if (!m_pUnicodeTable)
        return;
    // String entries add no bits; only the Unicode spans of the ranges count.
    for (int i = 0; i < m_pUnicodeTable->m_nRanges; ++i) {
        const SCodeRange& r = m_pUnicodeTable->m_pRanges[i];
        AddUnicodeRangeBits(r.m_nValue, r.m_nValue + (r.m_nLast - r.m_nFirst), bits);
    }
}

int CCMapEncoding::GetCode(unsigned short unicode) const {
    const SCIDToUnicode* t = m_pUnicodeTable;
    if (!t)
        return -1;
    // The inverse of the range step in GetTableUnicode: with first CID 100 and value 0x4E00,
    // Unicode 0x4E05 gives CID 105.
    const int i = FindRangeByValue(t->m_pRanges, t->m_nRanges, t->m_pByUnicode, unicode);
    return i >= 0 ? t->m_pRanges[i].m_nFirst + (unicode - t->m_pRanges[i].m_nValue) : -1;
}

void CCMapEncoding::SetUnicodeTable(const char* ordering) {
    // An unknown or null ordering leaves the encoding without a table, even if it had one before.
    m_pUnicodeTable = CCJKTables::GetUnicodeTable(ordering);
}

const char* CCMapEncoding::GetOrdering() const {
    return m_pUnicodeTable ? m_pUnicodeTable->m_szOrdering : "Identity";
}

int CCMapEncoding::GetCIDCount() const {
    const SCIDToUnicode* t = m_pUnicodeTable;
    if (!t)
        return 0;
    // Looking at the last entry of each list is enough because the decoded lists ascend by CID.
    int count = 0;
    if (t->m_nRanges > 0)
        count = t->m_pRanges[t->m_nRanges - 1].m_nLast + 1;
    if (t->m_nStrings > 0)
        count = std::max(count, t->m_pStrings[t->m_nStrings - 1].m_nLast + 1);
    return count;
}

// CStandardCMapEncoding -------------------------------------------------------------------------

CStandardCMapEncoding::CStandardCMapEncoding(const char* name) {
    if (!name)
        name = "Identity-H";
    const SPredefinedCMap* record = CCJKTables::GetCMap(name);
    if (!record) {
        BSE_TRACE("E", "Font Encoding", "Unknown encoding %s.", name);
        // Identity-H is a constant in CCJKTables, so the chain has a first record in this branch
        // too, which the SetUnicodeTable call below depends on.
        m_apChain[m_nChain++] = CCJKTables::GetCMap("Identity-H");
    } else {
        // A parent that cannot be found just ends the chain here, whereas Create refuses the whole
        // CMap. The limit also stops parents that lead back to themselves.
        while (record && m_nChain < kMaxChain) {
            m_apChain[m_nChain++] = record;
            record = record->m_szParent ? CCJKTables::GetCMap(record->m_szParent) : nullptr;
        }
    }
    SetUnicodeTable(m_apChain[0]->m_szOrdering);
}

CStandardCMapEncoding* CStandardCMapEncoding::Create(const char* name) {
    // The chain is collected in a local array and the object is allocated once every parent
    // followed has been found, so the early null returns have nothing to free. A chain longer than
    // kMaxChain is cut, not refused. The caller owns the result.
    const SPredefinedCMap* chain[kMaxChain];
    int n = 0;
    const SPredefinedCMap* record = CCJKTables::GetCMap(name);
    if (!record)
        return nullptr;
    while (record && n < kMaxChain) {
        chain[n++] = record;
        if (!record->m_szParent)
            break;
        record = CCJKTables::GetCMap(record->m_szParent);
        if (!record)
            return nullptr;
    }
    CStandardCMapEncoding* encoding = new CStandardCMapEncoding();
    for (int i = 0; i < n; ++i)
        encoding->m_apChain[i] = chain[i];
    encoding->m_nChain = n;
    encoding->SetUnicodeTable(chain[0]->m_szOrdering);
    return encoding;
}

bool CStandardCMapEncoding::IsIdentity() const {
    // Judged by the ranges and not by the name, so Identity-V counts as well. A CMap with a parent
    // does not, whatever its ranges say.
    if (m_nChain != 1)
        return false;
    const SPredefinedCMap* r = m_apChain[0];
    const auto is = [](const SCodeRange& range, unsigned short last) {
        return range.m_nFirst == 0 && range.m_nLast == last && range.m_nValue == 0;
    };
    if (r->m_nRanges1 == 1 && r->m_nRanges2 == 0)
        return is(r->m_pRanges1[0], 0xFF);
    if (r->m_nRanges2 == 1 && r->m_nRanges1 == 0)
        return is(r->m_pRanges2[0], 0xFFFF);
    return false;
}

const char* CStandardCMapEncoding::GetName() const {
    return m_nChain > 0 ? m_apChain[0]->m_szName : "Unknown";
}

int CStandardCMapEncoding::GetWMode() const {
    return m_nChain > 0 ? m_apChain[0]->m_nWMode : 0;
}

int CStandardCMapEncoding::GetCID(unsigned short code, bool twoBytes) const {
    // Two passes over the chain: a notdef range in the named CMap must not hide a CID range in one
    // of its parents. With a range 0x20 to 0x7E of value 1, code 0x41 gives CID 34.
    for (int i = 0; i < m_nChain; ++i) {
        const SPredefinedCMap* r = m_apChain[i];
        const SCodeRange* ranges = twoBytes ? r->m_pRanges2 : r->m_pRanges1;
        const int k = FindRange(ranges, twoBytes ? r->m_nRanges2 : r->m_nRanges1, code);
        if (k >= 0)
            return ranges[k].m_nValue + (code - ranges[k].m_nFirst);
    }
    for (int i = 0; i < m_nChain; ++i) {
        const SPredefinedCMap* r = m_apChain[i];
        const SCodeRange* ranges = twoBytes ? r->m_pNotdef2 : r->m_pNotdef1;
        const int k = FindRange(ranges, twoBytes ? r->m_nNotdef2 : r->m_nNotdef1, code);
        // A notdef range gives its one CID for all its codes, so no offset is added.
        if (k >= 0)
            return ranges[k].m_nValue;
    }
    return -1;
}

int CStandardCMapEncoding::GetCIDFromCode1(unsigned short code) const {
    return GetCID(code, false);
}

int CStandardCMapEncoding::GetCIDFromCode2(unsigned short code) const {
    return GetCID(code, true);
}

int CStandardCMapEncoding::GetCodeFromCID(int cid, unsigned char code[2]) const {
    if (cid < 0 || cid > 0xFFFF)
        return 0;
    // One-byte ranges are tried before two-byte ones in each record, and notdef ranges are not
    // searched. A one-byte answer leaves code[1] untouched.
    for (int i = 0; i < m_nChain; ++i) {
        const SPredefinedCMap* r = m_apChain[i];
        int k = FindRangeByValue(r->m_pRanges1, r->m_nRanges1, r->m_pByCID1, static_cast<unsigned>(cid));
        if (k >= 0) {
            code[0] =
                static_cast<unsigned char>(r->m_pRanges1[k].m_nFirst + (cid - r->m_pRanges1[k].m_nValue));
            return 1;
        }
        k = FindRangeByValue(r->m_pRanges2, r->m_nRanges2, r->m_pByCID2, static_cast<unsigned>(cid));
        if (k >= 0) {
            // The low byte comes first: code 0x8140 is returned as 0x40, 0x81.
            const unsigned int c = r->m_pRanges2[k].m_nFirst + (cid - r->m_pRanges2[k].m_nValue);
            code[0] = static_cast<unsigned char>(c & 0xFF);
            code[1] = static_cast<unsigned char>(c >> 8);
            return 2;
        }
    }
    return 0;
}

int CStandardCMapEncoding::GetCodeLength() const {
    // 0 stands for a chain that mixes both lengths as well as for one without CID ranges.
    bool one = false, two = false;
    for (int i = 0; i < m_nChain; ++i) {
        one = one || m_apChain[i]->m_nRanges1 > 0;
        two = two || m_apChain[i]->m_nRanges2 > 0;
    }
    if (one && !two)
        return 1;
    if (two && !one)
        return 2;
    return 0;
}

int CStandardCMapEncoding::GetCIDCount() const {
    if (m_nChain == 0)
        return CCMapEncoding::GetCIDCount();
    const SPredefinedCMap* r = m_apChain[m_nChain - 1];
    int count = 0;
    if (r->m_nRanges2 > 0)
        count = r->m_pRanges2[r->m_nRanges2 - 1].m_nLast + 1;
    if (r->m_nRanges1 > 0)
        count = std::max(count, r->m_pRanges1[r->m_nRanges1 - 1].m_nLast + 1);
    return count;
}

} // namespace PDF
