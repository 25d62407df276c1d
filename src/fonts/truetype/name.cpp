// name: the naming table.
#include <algorithm>

#include "base/trace.h"
#include "fonts/truetype/tables.h"
#include "fonts/truetype/ttf.h"
#include "text/encodings/encoding.h"

namespace TTF {

namespace {

using CText = BSE::CBasicString<unsigned short>;

// A record a reader prefers: Macintosh with language 0 or Windows with language 0x409.
bool IsPreferred(const CName::SRecord& r) {
    // The encoding is not looked at here; DecodeRecord decides whether the text can be used.
    return (r.m_nPlatformID == 1 && r.m_nLanguageID == 0) || (r.m_nPlatformID == 3 && r.m_nLanguageID == 0x409);
}

// Compares two texts with the spaces (U+0020) skipped.
int CompareIgnoringSpaces(const unsigned short* a, const unsigned short* b) {
    // Units are compared by number, and the end of a text sorts before everything else. "Arial MT"
    // equals "ArialMT", and trailing spaces do not count. Both texts must end in 0.
    for (;;) {
        while (*a == 0x20)
            ++a;
        while (*b == 0x20)
            ++b;
        if (*a != *b)
            return *a < *b ? -1 : 1;
        if (*a == 0)
            return 0;
        ++a;
        ++b;
    }
}

// The whole text must match, case included. The length is tested before each unit is read, and the
// last comparison rejects longer texts, such as "Regular Italic" against "Regular".
bool IsText(const CText& text, const char* ascii) {
    std::size_t i = 0;
    for (; ascii[i] != 0; ++i)
        if (i >= text.GetLength() || text[i] != static_cast<unsigned char>(ascii[i]))
            return false;
    return i == text.GetLength();
}

} // namespace

// Works in two passes: first the records, which lie in a row, then their texts, which may lie
// anywhere behind the string offset. False means an empty table only; a damaged one gives true
// with the records that could be kept.
bool CName::Parse(CTTF&) {
    m_aRecords.clear();
    m_nPosition = 0;
    if (m_nSize == 0) {
        m_nCount = 0;
        return false;
    }
    m_nFormat = GetUShort();
    m_nCount = GetUShort();
    m_nStringOffset = GetUShort();
    // No more records than the table can hold.
    m_aRecords.reserve(std::min<std::size_t>(m_nCount, m_nSize / 12));
    for (unsigned i = 0; i < m_nCount; ++i) {
        SRecord r;
        r.m_nPlatformID = GetUShort();
        r.m_nEncodingID = GetUShort();
        r.m_nLanguageID = GetUShort();
        r.m_nNameID = GetUShort();
        r.m_nLength = GetUShort();
        r.m_nOffset = GetUShort();
        // Records that reach the end leave no room for text, so the earlier ones are dropped too.
        // In a table of 30 bytes with two records, the second ends at 6 + 24 = 30 and no names
        // remain.
        if (m_nPosition >= m_nSize) {
            BSE_TRACE("E", kTraceComponent, "Invalid name table, no names.");
            m_aRecords.clear();
            m_nCount = 0;
            return true;
        }
        // Only this record is skipped; the ones after it are still read.
        if (r.m_nOffset >= m_nSize) {
            BSE_TRACE("E", kTraceComponent, "Name record offset points outside of name table.");
            continue;
        }
        m_aRecords.push_back(std::move(r));
    }
    // The count must match the list again after skipped records.
    m_nCount = static_cast<std::uint16_t>(m_aRecords.size());
    // Records may share their text, but the texts stay a bounded multiple of the table.
    std::uint64_t budget = 8ull * m_nSize + 65536;
    for (SRecord& r : m_aRecords) {
        m_nPosition = static_cast<std::uint32_t>(m_nStringOffset) + r.m_nOffset;
        // Macintosh texts have one byte a character, the others two. An odd length loses its last
        // byte here: 7 bytes give 3 units.
        std::size_t units = r.m_nPlatformID == 1 ? r.m_nLength : r.m_nLength / 2u;
        // Many records can point at one long text, so the sum is limited: a table of 1000 bytes
        // allows 73536 units. A record beyond the rest of the budget stays with an empty text, and
        // shorter ones after it can still fit.
        if (units > budget) {
            BSE_TRACE("E", kTraceComponent, "Name records hold more text than the name table; texts dropped.");
            units = 0;
        }
        budget -= units;
        unsigned short* text = r.m_text.Reserve(units);
        for (std::size_t k = 0; k < units; ++k)
            text[k] = r.m_nPlatformID == 1 ? GetByte() : GetUShort();
        r.m_text.SetLength(units);
    }
    return true;
}

// Offsets are assigned before anything is written, since records precede the texts. Texts are laid
// end to end, so records that shared text on reading each get their own copy. Layout goes by
// m_nLength, which must be kept in step when a text is changed.
bool CName::Serialize(CTTF&) {
    m_nCount = static_cast<std::uint16_t>(std::min<std::size_t>(m_aRecords.size(), 0xFFFF));
    // The texts start behind a header of 6 bytes and 12 bytes a record: 42 for three records.
    m_nStringOffset = static_cast<std::uint16_t>(6 + 12u * m_nCount);
    std::uint32_t total = 0;
    for (std::size_t i = 0; i < m_nCount; ++i) {
        m_aRecords[i].m_nOffset = static_cast<std::uint16_t>(total);
        total += m_aRecords[i].m_nLength;
    }
    SetSize(static_cast<std::uint32_t>(6 + 12u * m_nCount) + total);
    m_nPosition = 0;
    PutUShort(m_nFormat);
    PutUShort(m_nCount);
    PutUShort(m_nStringOffset);
    for (std::size_t i = 0; i < m_nCount; ++i) {
        const SRecord& r = m_aRecords[i];
        PutUShort(r.m_nPlatformID);
        PutUShort(r.m_nEncodingID);
        PutUShort(r.m_nLanguageID);
        PutUShort(r.m_nNameID);
        PutUShort(r.m_nLength);
        PutUShort(r.m_nOffset);
    }
    for (std::size_t i = 0; i < m_nCount; ++i) {
        const SRecord& r = m_aRecords[i];
        // The next text is placed from this start, not from where writing stopped. A two-byte text
        // of length 5 writes 4 bytes, yet the next one belongs at start + 5.
        const std::uint32_t start = m_nPosition;
        if (r.m_nPlatformID == 1) {
            // The loop runs to the recorded length, filling a shorter text with zeros and cutting
            // a longer one, so the offsets above hold.
            for (std::size_t k = 0; k < r.m_nLength; ++k)
                PutByte(static_cast<std::uint8_t>(k < r.m_text.GetLength() ? r.m_text[k] : 0));
        } else {
            for (std::size_t k = 0; k < r.m_nLength / 2u; ++k)
                PutUShort(k < r.m_text.GetLength() ? r.m_text[k] : 0);
        }
        // An odd length leaves its last byte 0.
        m_nPosition = start + r.m_nLength;
    }
    return true;
}

// Appends without looking for a record of the same IDs, so a second call adds a second record. The
// table bytes do not change until Serialize.
void CName::AddName(std::uint16_t platformID, std::uint16_t nameID, const unsigned short* text) {
    if (text == nullptr)
        return;
    SRecord r;
    r.m_nPlatformID = platformID;
    r.m_nNameID = nameID;
    std::size_t length = 0;
    while (text[length] != 0)
        ++length;
    if (platformID == 1) {
        length = std::min<std::size_t>(length, 0xFFFF);
        r.m_nLength = static_cast<std::uint16_t>(length);
        for (std::size_t k = 0; k < length; ++k) {
            // A character without a MacRoman code becomes a question mark, which keeps one byte a
            // character and the length above right.
            const int code = PDF::g_macRomanEncoding.GetCode(text[k]);
            r.m_text.Append(static_cast<unsigned short>(code < 0 ? '?' : code));
        }
    } else {
        // Two bytes a unit: 0x7FFF units make 0xFFFE bytes, the largest even length the 16-bit
        // field holds.
        length = std::min<std::size_t>(length, 0x7FFF);
        r.m_nLanguageID = 0x409;
        r.m_nLength = static_cast<std::uint16_t>(2 * length);
        r.m_text.Assign(text, length);
    }
    m_aRecords.push_back(std::move(r));
    m_nCount = static_cast<std::uint16_t>(m_aRecords.size());
}

// Returns the first match in record order, or null. The language must be 0x409 on every platform,
// so a Macintosh record with language 0 is not found. The pointer belongs to the record and must
// not be kept across changes to the list.
const unsigned short* CName::GetString(std::uint16_t nameID, std::uint16_t platformID) const {
    for (const SRecord& r : m_aRecords)
        if (r.m_nNameID == nameID && r.m_nPlatformID == platformID && r.m_nLanguageID == 0x409)
            return r.m_text.GetData();
    return nullptr;
}

// The text is cleared first, so a failed call also overwrites what the caller had in it. MacRoman
// codes without a Unicode value are left out, and encodings not handled here give an empty text
// and false.
bool CName::DecodeRecord(const SRecord& record, CText& text) {
    text.Clear();
    if (record.m_nPlatformID == 1 && record.m_nEncodingID == 0) {
        for (std::size_t k = 0; k < record.m_text.GetLength(); ++k) {
            unsigned short u = 0;
            if (PDF::g_macRomanEncoding.GetUnicode(record.m_text[k] & 0xFF, u))
                text.Append(u);
        }
    } else if (record.m_nPlatformID == 0 ||
               (record.m_nPlatformID == 3 && (record.m_nEncodingID == 0 || record.m_nEncodingID == 1))) {
        text.Assign(record.m_text.GetData(), record.m_text.GetLength());
    }
    return !text.IsEmpty();
}

// The steps build on each other: the style is needed for the family names, PostScript names get
// the first chance to be primary, and the other names are gathered unsorted before being cleaned
// up. False means that no usable name was found.
bool CName::GetFontNames(CText& family, CText& style, CText& primary, BSE::CBasicArray<unsigned short*>& others) const {
    family.Clear();
    style.Clear();
    primary.Clear();
    others.RemoveAll();
    CText text;
    // 1. The style.
    bool found = false;
    // The first preferred record that decodes wins; the fallback below has no break, so there the
    // last one that decodes stays.
    for (const SRecord& r : m_aRecords)
        if (r.m_nNameID == 2 && IsPreferred(r) && DecodeRecord(r, text)) {
            style = text;
            found = true;
            break;
        }
    if (!found)
        for (const SRecord& r : m_aRecords)
            if (r.m_nNameID == 2 && DecodeRecord(r, text))
                style = text;
    // 2. PostScript names.
    for (const SRecord& r : m_aRecords) {
        if (r.m_nNameID != 6 || !DecodeRecord(r, text))
            continue;
        if (primary.IsEmpty() && IsPreferred(r))
            primary = text;
        else
            others.AddCopy(text.GetData());
    }
    // 3. Family names (with the style) and full names.
    const bool appendStyle = !style.IsEmpty() && !IsText(style, "Regular") && !IsText(style, "Normal");
    bool haveFamily = false;
    for (const SRecord& r : m_aRecords) {
        if (r.m_nNameID == 1 && DecodeRecord(r, text)) {
            // The family is taken before the style is appended: the family stays "Arial" while the
            // name passed on becomes "Arial,Bold".
            if (!haveFamily && IsPreferred(r)) {
                family = text;
                haveFamily = true;
            }
            if (appendStyle) {
                text.Append(static_cast<unsigned short>(','));
                text.Append(style);
            }
            // A family name becomes primary only when no preferred PostScript name was found.
            if (primary.IsEmpty() && IsPreferred(r))
                primary = text;
            else
                others.AddCopy(text.GetData());
        } else if (r.m_nNameID == 4 && DecodeRecord(r, text)) {
            others.AddCopy(text.GetData());
        }
    }
    // 4. Sorted, without repeats and without the primary name.
    CArray<const unsigned short*> list;
    // The list holds pointers into others, which must stay unchanged until the kept names are
    // copied.
    for (int i = 0; i < others.GetCount(); ++i)
        list.push_back(others.GetAt(i));
    std::stable_sort(list.begin(), list.end(),
                     [](const unsigned short* a, const unsigned short* b) { return CompareIgnoringSpaces(a, b) < 0; });
    BSE::CBasicArray<unsigned short*> kept;
    for (std::size_t i = 0; i < list.size(); ++i) {
        // Of equal neighbours the last is kept. The sort is stable, so that is the one found last
        // among the records.
        if (i + 1 < list.size() && CompareIgnoringSpaces(list[i], list[i + 1]) == 0)
            continue;
        if (!primary.IsEmpty() && CompareIgnoringSpaces(list[i], primary.GetData()) == 0)
            continue;
        kept.AddCopy(list[i]);
    }
    others = kept;
    // 5. The first other name when there is no primary one.
    if (primary.IsEmpty() && others.GetCount() > 0) {
        // The text is taken over before its entry is removed. The list is sorted, so this is the
        // lowest name in that order.
        primary = others.GetAt(0);
        others.RemoveAt(0);
    }
    return !primary.IsEmpty();
}

} // namespace TTF
