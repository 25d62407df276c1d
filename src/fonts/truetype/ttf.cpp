// The font file: reading (collections too), the checks of Load and writing.
#include "fonts/truetype/ttf.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "base/string.h"
#include "base/text.h"
#include "base/trace.h"
#include "streams/bufferedstream.h"

namespace TTF {

namespace {

// The tags a reader keeps ("EBSC" stands twice, as in the published list).
constexpr std::uint32_t kKnownTags[] = {
    MakeTag("acnt"), MakeTag("avar"), MakeTag("bdat"), MakeTag("bhed"), MakeTag("bloc"), MakeTag("bsln"),
    MakeTag("cmap"), MakeTag("cvar"), MakeTag("cvt "), MakeTag("EBSC"), MakeTag("fdsc"), MakeTag("feat"),
    MakeTag("fmtx"), MakeTag("fpgm"), MakeTag("fvar"), MakeTag("gasp"), MakeTag("glyf"), MakeTag("gvar"),
    MakeTag("hdmx"), MakeTag("head"), MakeTag("hhea"), MakeTag("hmtx"), MakeTag("hsty"), MakeTag("just"),
    MakeTag("kern"), MakeTag("lcar"), MakeTag("loca"), MakeTag("maxp"), MakeTag("mort"), MakeTag("morx"),
    MakeTag("name"), MakeTag("opbd"), MakeTag("OS/2"), MakeTag("post"), MakeTag("prep"), MakeTag("prop"),
    MakeTag("trak"), MakeTag("vhea"), MakeTag("vmtx"), MakeTag("Zapf"), MakeTag("CFF "), MakeTag("VORG"),
    MakeTag("EBDT"), MakeTag("EBLC"), MakeTag("EBSC"), MakeTag("BASE"), MakeTag("GDEF"), MakeTag("GPOS"),
    MakeTag("GSUB"), MakeTag("JSTF"), MakeTag("DSIG"), MakeTag("LTSH"), MakeTag("PCLT"), MakeTag("VDMX"),
};

// The count is pinned, so a tag added to the list needs this number changed with it.
static_assert(sizeof kKnownTags / sizeof kKnownTags[0] == 54);

// Widened to 64 bits, so that every 32-bit value stays positive and callers can take a result
// below 0 as a failed read.
std::int64_t ReadULong(BSE::CBufferedInputStream* s) { return s->ReadUInt32(); }

// The first allocation of a table being read; it doubles while the data go on.
constexpr std::uint32_t kTableReadStep = 1 << 16;

// Reads the bytes of a table that its directory entry claims, but only as many as the stream
// holds: the allocation grows with the bytes that arrive, so a length of gigabytes costs no
// more than the data there. Answers false when the table holds fewer bytes than claimed (the
// table then keeps those it has).
bool ReadTableBytes(BSE::CBufferedInputStream* stream, std::uint32_t offset, std::uint32_t claimed, CTable& table) {
    // Emptied before anything can fail, so that a failed seek leaves the table empty and not with
    // the bytes of an earlier read.
    table.Free();
    if (claimed == 0)
        return true;
    if (!stream->Seek(offset))
        return false;
    std::uint32_t have = 0;
    std::uint32_t step = std::min(claimed, kTableReadStep);
    while (have < claimed) {
        table.SetSize(have + step);
        const std::size_t got = stream->ReadAll(table.m_pData + have, step);
        have += static_cast<std::uint32_t>(got);
        if (got < step)
            break;
        // From the second round on, a step is as large as what is already there, cut to what is
        // left. A claim of 300000 bytes is read as 65536, 65536, 131072 and 37856; a claim of
        // gigabytes over a short stream stops at the first step that comes back short.
        step = std::min(claimed - have, std::max(step, have));
    }
    // The last SetSize made room for a full step; this takes off the part that did not arrive, so
    // m_nSize counts only bytes that were read.
    table.SetSize(have);
    return have == claimed;
}

// The UTF-16 text as UTF-8 for a trace.
std::string ToTraceText(const unsigned short* text) {
    if (text == nullptr)
        return std::string();
    // The first call has no output buffer and only asks for the size, the second fills the string.
    const std::size_t size = BSE::Utf16ToUtf8(text, BSE::kZeroTerminated, nullptr, 0);
    std::string out(size, '\0');
    if (size == 0 || BSE::Utf16ToUtf8(text, BSE::kZeroTerminated, out.data(), size) == 0)
        return std::string();
    // Cuts the string at its first zero byte, so that a terminator written into the buffer does
    // not count as text.
    out.resize(std::strlen(out.c_str()));
    return out;
}

// Entry i of loca in the font's format; an index beyond the table reads its last entry.
std::uint32_t LocaOffset(const CTable& loca, bool longFormat, std::uint32_t i) {
    const std::uint32_t size = longFormat ? 4 : 2;
    if (loca.m_nSize < size)
        return 0;
    // The offset is clamped to the start of the last whole entry. A short loca of 7 bytes has last
    // = 5, less 5 % 2, so 4: index 2 and any index above it read the entry at byte 4. The product
    // is taken in 64 bits so that a large index cannot wrap round to a small offset.
    const std::uint64_t last = loca.m_nSize - size;
    const unsigned char* p = loca.m_pData + std::min<std::uint64_t>(static_cast<std::uint64_t>(i) * size, last - last % size);
    if (longFormat)
        return (static_cast<std::uint32_t>(p[0]) << 24) | (static_cast<std::uint32_t>(p[1]) << 16) |
               (static_cast<std::uint32_t>(p[2]) << 8) | p[3];
    // The short format stores half the offset: a stored 0x0123 is byte 0x0246 of glyf.
    return 2 * ((static_cast<std::uint32_t>(p[0]) << 8) | p[1]);
}

} // namespace

// Takes the place of the bytes in m_glyf while the glyf table is left in the stream. As long as
// CTTF holds one, m_glyf is empty and GetGlyphBytes, AppendGlyph and GetGlyfLength work on this; a
// null pointer means that m_glyf has the bytes. ReadFont creates it, and LoadGlyphs ends it by
// bringing the whole table into memory.
struct CTTF::SGlyphSource {
    BSE::CObjectPtr<BSE::CBufferedInputStream> m_pStream;
    // The table's place in the stream; its length with the glyphs appended since.
    std::uint32_t m_nOffset = 0, m_nFileLength = 0, m_nLength = 0;
    // The glyphs read (or appended), by index (empty for one found empty or damaged).
    std::map<std::uint32_t, CArray<unsigned char>> m_glyphs;
    // The glyphs appended: where they begin in glyf.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> m_appended;
    // The glyphs whose bytes a step gave (appended or replaced): they are not encoded anew.
    std::set<std::uint32_t> m_given;
    // Each glyph read is encoded anew (ReencodeDeferredGlyphs).
    bool m_bReencode = false;
};

namespace {

// Decodes the glyph of the bytes and encodes it anew (padded to 4), as a step that writes every
// glyph again does; a glyph that does not decode, or decodes as empty, keeps its bytes.
void Reencode(CTTF& font, CArray<unsigned char>& bytes) {
    CGlyf in;
    in.Assign(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
    if (!in.Parse(font) || (in.m_nNumberOfContours == 0 && in.m_aComponents.empty()))
        return;
    CGlyf out;
    out.MoveGlyph(in);
    out.Serialize(font);
    // The size may change here, so a caller that keeps glyph sizes has to take the new one from
    // the array.
    bytes.assign(out.m_pData, out.m_pData + out.m_nSize);
}

} // namespace

// Compares two names with the spaces of both left out: "Arial Bold" equals "ArialBold", and spaces
// at either end do not count. Case does count. A null name equals nothing, not even another null.
bool EqualIgnoringSpaces(const unsigned short* a, const unsigned short* b) {
    if (a == nullptr || b == nullptr)
        return false;
    for (;;) {
        while (*a == 0x20)
            ++a;
        while (*b == 0x20)
            ++b;
        if (*a != *b)
            return false;
        // Both characters are equal at this point, so a zero in one means that both names have
        // ended.
        if (*a == 0)
            return true;
        ++a;
        ++b;
    }
}

// Finds the largest power of two not above count and gives the three search fields of a sorted
// table with entries of unit bytes. For 15 entries of 16 bytes the power is 8: searchRange 128,
// entrySelector 3, rangeShift 240 - 128 = 112.
void ComputeSearchValues(unsigned count, unsigned unit, std::uint16_t& searchRange, std::uint16_t& entrySelector,
                         std::uint16_t& rangeShift) {
    // The loop below starts from a power of 1, which is already above a count of 0; rangeShift
    // would then wrap below zero.
    if (count == 0) {
        searchRange = entrySelector = rangeShift = 0;
        return;
    }
    unsigned power = 1, log = 0;
    while (power * 2 <= count) {
        power *= 2;
        ++log;
    }
    searchRange = static_cast<std::uint16_t>(unit * power);
    entrySelector = static_cast<std::uint16_t>(log);
    rangeShift = static_cast<std::uint16_t>(unit * count - unit * power);
}

// Decides what survives reading: ReadDirectory drops an entry whose tag is not in the list, so
// such a table is also gone from a font that is read and written again.
bool CTTF::IsKnownTag(std::uint32_t tag) {
    return std::find(std::begin(kKnownTags), std::end(kKnownTags), tag) != std::end(kKnownTags);
}

// Ties tags to the member tables, so that ReadFont fills these objects in place and their Parse
// can decode them. A known tag without a row here is read into a plain CTable on the heap, which
// the directory entry then owns.
CTTF::CTTF() {
    const SStandardTable standard[] = {
        {MakeTag("cmap"), &m_cmap}, {MakeTag("head"), &m_head}, {MakeTag("hhea"), &m_hhea},
        {MakeTag("hmtx"), &m_hmtx}, {MakeTag("maxp"), &m_maxp}, {MakeTag("name"), &m_name},
        {MakeTag("OS/2"), &m_os2},  {MakeTag("post"), &m_post}, {MakeTag("glyf"), &m_glyf},
        {MakeTag("loca"), &m_loca}, {MakeTag("cvt "), &m_cvt},  {MakeTag("prep"), &m_prep},
        {MakeTag("fpgm"), &m_fpgm}, {MakeTag("vhea"), &m_vhea}, {MakeTag("vmtx"), &m_vmtx},
    };
    for (const SStandardTable& s : standard)
        m_aStandardTables[m_nStandardTableCount++] = s;
}

CTTF::~CTTF() {
    m_pGlyphSource.reset();
    // Only the tables that ReadFont allocated are deleted; the others are members of this object
    // or belong to whoever passed them to SetTable.
    for (int i = 0; i < m_nDirectoryCount; ++i)
        if (m_aDirectory[i].m_bOwned)
            delete m_aDirectory[i].m_pTable;
    m_nDirectoryCount = 0;
}

CTable* CTTF::FindStandardTable(std::uint32_t tag) const {
    for (int i = 0; i < m_nStandardTableCount; ++i)
        if (m_aStandardTables[i].m_nTag == tag)
            return m_aStandardTables[i].m_pTable;
    return nullptr;
}

// Ends an entry according to its ownership: an owned table is deleted, any other is only emptied,
// because the object itself lives on elsewhere. The entry is reset afterwards, so a second call on
// it does nothing to the table.
void CTTF::DestroyEntry(SDirectoryEntry& entry) {
    if (entry.m_pTable != nullptr) {
        if (entry.m_bOwned)
            delete entry.m_pTable;
        else
            entry.m_pTable->Free();
    }
    entry = SDirectoryEntry{};
}

void CTTF::ReleaseDirectory() {
    for (int i = 0; i < m_nDirectoryCount; ++i)
        DestroyEntry(m_aDirectory[i]);
    m_nDirectoryCount = 0;
}

// Null has two meanings: the tag is not in the directory, or its entry has no table, as for a
// table of length 0 that ReadFont passed over.
CTable* CTTF::GetTable(std::uint32_t tag) const {
    for (int i = 0; i < m_nDirectoryCount; ++i)
        if (m_aDirectory[i].m_nTag == tag)
            return m_aDirectory[i].m_pTable;
    return nullptr;
}

// Enters a table under its tag or replaces the one there. The directory does not take ownership,
// so the table has to live as long as its entry does. A replaced table is deleted if the entry
// owned it and otherwise left as it is. With kMaxTables entries a new tag is refused and nothing
// changes.
bool CTTF::SetTable(std::uint32_t tag, CTable* table) {
    SDirectoryEntry* entry = nullptr;
    for (int i = 0; i < m_nDirectoryCount && entry == nullptr; ++i)
        if (m_aDirectory[i].m_nTag == tag)
            entry = &m_aDirectory[i];
    if (entry == nullptr) {
        if (m_nDirectoryCount >= kMaxTables) {
            BSE_TRACE("E", kTraceComponent, "Table directory full, table 0x%08x not entered.", tag);
            return false;
        }
        entry = &m_aDirectory[m_nDirectoryCount++];
    } else if (entry->m_bOwned && entry->m_pTable != table) {
        delete entry->m_pTable;
    }
    entry->m_nTag = tag;
    entry->m_pTable = table;
    entry->m_bOwned = false;
    // Checksum and offset are not known before Write, which fills them in together with the final
    // length.
    entry->m_nChecksum = 0;
    entry->m_nOffset = 0;
    entry->m_nLength = table != nullptr ? table->m_nSize : 0;
    return true;
}

void CTTF::RemoveTable(std::uint32_t tag) {
    for (int i = 0; i < m_nDirectoryCount; ++i) {
        if (m_aDirectory[i].m_nTag != tag)
            continue;
        DestroyEntry(m_aDirectory[i]);
        // Closes the gap and keeps the order. Pointer and ownership move along with each copied
        // entry, so the last slot is reset below; otherwise two slots would name the same table.
        for (int k = i + 1; k < m_nDirectoryCount; ++k)
            m_aDirectory[k - 1] = m_aDirectory[k];
        m_aDirectory[--m_nDirectoryCount] = SDirectoryEntry{};
        return;
    }
}

// Adds the table up as big-endian 32-bit words, modulo 2^32, with the padding included: a table of
// 5 bytes counts as two words. The buffer therefore has to reach up to the padded size, and what
// stands in the padding is part of the sum.
std::uint32_t CTTF::CalcTableChecksum(const CTable& table) {
    std::uint32_t sum = 0;
    const std::uint32_t padded = CTable::Padded(table.m_nSize);
    for (std::uint32_t i = 0; i < padded; i += 4)
        sum += (static_cast<std::uint32_t>(table.m_pData[i]) << 24) | (static_cast<std::uint32_t>(table.m_pData[i + 1]) << 16) |
               (static_cast<std::uint32_t>(table.m_pData[i + 2]) << 8) | table.m_pData[i + 3];
    return sum;
}

// Reads the 16-byte entries from the stream's present position, which must be just behind the
// 12-byte offset table, and compacts the usable ones into entries, which needs room for
// kMaxTables. When the stream ends early the answer is false, but count and the entries read so
// far stay valid, and both callers go on with them.
bool CTTF::ReadDirectory(BSE::CBufferedInputStream* stream, std::int64_t length, std::uint16_t numTables,
                         SDirectoryEntry* entries, int& count, bool trace) {
    count = 0;
    for (unsigned i = 0; i < numTables; ++i) {
        const std::int64_t tag = ReadULong(stream);
        const std::int64_t checksum = ReadULong(stream);
        const std::int64_t offset = ReadULong(stream);
        const std::int64_t size = ReadULong(stream);
        if (tag < 0 || checksum < 0 || offset < 0 || size < 0) {
            if (trace)
                BSE_TRACE("E", kTraceComponent, "Table directory ends after %u of %u entries.", i,
                          static_cast<unsigned>(numTables));
            return false;
        }
        const std::uint32_t t = static_cast<std::uint32_t>(tag);
        // Only the offset is tested here. An entry that begins inside the file but claims to run
        // past its end is kept; ReadTableBytes finds out later how much of it is there.
        if (!IsKnownTag(t) || offset >= length)
            continue;
        bool repeated = false;
        for (int k = 0; k < count && !repeated; ++k)
            repeated = entries[k].m_nTag == t;
        if (repeated) {
            if (trace)
                BSE_TRACE("I", kTraceComponent, "Table 0x%08x appears again; the first is kept.", t);
            continue;
        }
        if (count >= kMaxTables) {
            if (trace)
                BSE_TRACE("I", kTraceComponent, "More than %d tables; table 0x%08x dropped.", kMaxTables, t);
            // Goes on and does not stop, so that every further table is named in the trace.
            continue;
        }
        SDirectoryEntry& e = entries[count++];
        e = SDirectoryEntry{};
        e.m_nTag = t;
        e.m_nChecksum = static_cast<std::uint32_t>(checksum);
        e.m_nOffset = static_cast<std::uint32_t>(offset);
        e.m_nLength = static_cast<std::uint32_t>(size);
    }
    return true;
}

// Chooses a font of a collection and gives the offset of its offset table. The stream must stand
// just behind the collection's tag. The first font is the answer when no name is asked for and
// also when none matches; -1 means that there is no font to offer.
std::int64_t CTTF::FindMember(BSE::CBufferedInputStream* stream, std::int64_t length, const unsigned short* fontName) {
    ReadULong(stream); // the collection version
    const std::int64_t claimed = ReadULong(stream);
    // The offsets cannot be more than the file holds.
    const std::int64_t members = std::min<std::int64_t>(std::max<std::int64_t>(claimed, 0), (length - 12) / 4);
    // A count that could not be read was raised to 0 above, and one that is too high was cut: a
    // file of 112 bytes has room for at most (112 - 12) / 4 = 25 offsets.
    if (members <= 0) {
        BSE_TRACE("E", kTraceComponent, "Font collection without fonts.");
        return -1;
    }
    const std::int64_t first = ReadULong(stream);
    if (first < 0)
        return -1;
    if (fontName == nullptr || fontName[0] == 0)
        return first;
    // The bytes the search may read: a bounded multiple of the file.
    std::int64_t budget = 16 * length + (1 << 20);
    // A scratch directory, so that the search leaves m_aDirectory alone. Its entries get no table,
    // so there is nothing to release.
    SDirectoryEntry entries[kMaxTables];
    CName name;
    BSE::CBasicString<unsigned short> family, style, primary;
    BSE::CBasicArray<unsigned short*> others;
    for (std::int64_t m = 0; m < members && budget > 0; ++m) {
        // The offsets follow the tag, the version and the count, 4 bytes each: that of member 2
        // stands at byte 20. The seek is needed each time because reading a member moves the
        // stream away.
        if (!stream->Seek(12 + 4 * m))
            break;
        const std::int64_t offset = ReadULong(stream);
        if (offset < 0 || !stream->Seek(offset))
            continue;
        ReadULong(stream); // sfntVersion
        const int numTables = stream->ReadUInt16();
        stream->ReadUInt16();
        stream->ReadUInt16();
        stream->ReadUInt16();
        if (numTables < 0)
            continue;
        // Charged for each visit, since many members may point at the same directory or name
        // table: a member with 15 tables costs 252 bytes here. The budget may fall below zero
        // within a member; the loop looks at it before the next one.
        budget -= 12 + 16 * static_cast<std::int64_t>(numTables);
        int count = 0;
        // The answer is not needed, because a name entry found before the directory broke off will
        // do. Traces are off, as ReadFont reads the chosen member's directory again with them on.
        ReadDirectory(stream, length, static_cast<std::uint16_t>(numTables), entries, count, false);
        for (int i = 0; i < count; ++i) {
            if (entries[i].m_nTag != MakeTag("name"))
                continue;
            budget -= entries[i].m_nLength;
            // A name table that is cut short is not searched, so its font cannot be found by name.
            if (!ReadTableBytes(stream, entries[i].m_nOffset, entries[i].m_nLength, name))
                break;
            name.Parse(*this);
            if (!name.GetFontNames(family, style, primary, others))
                break;
            bool match = EqualIgnoringSpaces(fontName, primary.GetData());
            for (int k = 0; k < others.GetCount() && !match; ++k)
                match = EqualIgnoringSpaces(fontName, others.GetAt(k));
            if (match)
                return offset;
            break;
        }
    }
    BSE_TRACE("I", kTraceComponent, "Font \"%s\" not found in collection.", ToTraceText(fontName).c_str());
    return first;
}

// Reads the font at most twice. A second reading follows only if the first failed and had met a
// table cut short; a font that loads in spite of a cut table keeps the bytes it has.
bool CTTF::Read(BSE::CBufferedInputStream* stream, const unsigned short* fontName, bool glyphCheck) {
    bool cut = false;
    const bool read = ReadFont(stream, fontName, glyphCheck, true, cut);
    if (read || !cut)
        return read;
    // The bytes that a cut table keeps make the font unusable: read it again without them, so
    // that the checks rebuild what they can.
    BSE_TRACE("I", kTraceComponent, "TTF: reading again without the tables cut short.");
    return ReadFont(stream, fontName, glyphCheck, false, cut);
}

bool CTTF::ReadFont(BSE::CBufferedInputStream* stream, const unsigned short* fontName, bool glyphCheck,
                    bool keepCut, bool& cut) {
    // What an earlier font left goes first: its entries, the tables they name and the glyph source
    // bound to its stream.
    ReleaseDirectory();
    m_pGlyphSource.reset();
    m_bTableCut = false;
    m_bGlyphsLost = false;
    m_bGlyphCheck = glyphCheck;
    if (stream == nullptr || !stream->IsValid() || !stream->Reset())
        return false;
    // Must be set before the first value is read, as all the numbers of the file are big-endian.
    stream->m_bBigEndian = true;
    std::int64_t length = stream->GetLength();
    // With an unknown length the tests against it then pass, and the reads themselves show where
    // the data end.
    if (length < 0)
        length = INT64_MAX;
    std::int64_t version = ReadULong(stream);
    if (version == kVersionCollection) {
        const std::int64_t offset = FindMember(stream, length, fontName);
        if (offset < 0 || !stream->Seek(offset))
            return false;
        // In a collection the first four bytes were the collection's tag; the version of the
        // chosen font is read here, which leaves the stream at its table count, as for a single
        // font.
        version = ReadULong(stream);
    }
    const int numTables = stream->ReadUInt16();
    const int searchRange = stream->ReadUInt16();
    const int entrySelector = stream->ReadUInt16();
    const int rangeShift = stream->ReadUInt16();
    if (version != kVersionTrueType && version != kVersionTrue && version != kVersionOpenType &&
        version != kVersionCollection)
        return false;
    // The count came back negative, so the stream ended before it.
    if (numTables < 0)
        return false;
    m_nSfntVersion = static_cast<std::uint32_t>(version);
    m_nNumTables = static_cast<std::uint16_t>(numTables);
    m_nSearchRange = static_cast<std::uint16_t>(searchRange);
    m_nEntrySelector = static_cast<std::uint16_t>(entrySelector);
    m_nRangeShift = static_cast<std::uint16_t>(rangeShift);
    std::uint16_t sr, es, rs;
    ComputeSearchValues(static_cast<unsigned>(numTables), 16, sr, es, rs);
    // Wrong search values are only reported: nothing here searches by them, and Write computes
    // them anew.
    if (sr != searchRange || es != entrySelector || rs != rangeShift)
        BSE_TRACE("E", kTraceComponent, "Offset table contains invalid entries.");
    ReadDirectory(stream, length, static_cast<std::uint16_t>(numTables), m_aDirectory, m_nDirectoryCount, true);

    for (int i = 0; i < m_nDirectoryCount; ++i) {
        SDirectoryEntry& e = m_aDirectory[i];
        // The entry stays, but without a table. An empty glyf goes on all the same, so that its
        // entry names m_glyf.
        if (e.m_nLength == 0 && e.m_nTag != MakeTag("glyf"))
            continue;
        e.m_pTable = FindStandardTable(e.m_nTag);
        e.m_bOwned = e.m_pTable == nullptr;
        if (e.m_bOwned)
            e.m_pTable = new CTable();
        CTable& t = *e.m_pTable;
        // The entry keeps the length the file gives, while the table itself stays empty.
        if (e.m_nTag == m_nTagLeftInStream) {
            t.Free();
            continue;
        }
        // A glyf table that the stream holds whole stays there, glyphs read as they are used.
        if (m_bDeferGlyphs && e.m_nTag == MakeTag("glyf") && version != kVersionOpenType && e.m_nLength != 0 &&
            static_cast<std::int64_t>(e.m_nOffset) + e.m_nLength <= stream->GetLength()) {
            // Leaving glyf behind needs a stream whose length is known and covers the table; in
            // any other case it is read whole below. From here on m_pGlyphSource, and not the size
            // of m_glyf, tells that there are glyphs.
            t.Free();
            m_pGlyphSource = std::make_shared<SGlyphSource>();
            m_pGlyphSource->m_pStream = stream;
            m_pGlyphSource->m_nOffset = e.m_nOffset;
            m_pGlyphSource->m_nFileLength = m_pGlyphSource->m_nLength = e.m_nLength;
            continue;
        }
        if (!ReadTableBytes(stream, e.m_nOffset, e.m_nLength, t)) {
            // A length that claims more than the font holds is damage: the table keeps the
            // bytes that are there (or, on the second reading, none).
            BSE_TRACE("I", kTraceComponent, "TTF: table 0x%08x claims %u bytes, %u are there", e.m_nTag,
                      e.m_nLength, t.m_nSize);
            if (!keepCut)
                t.Free();
            // The entry now tells the bytes really held. The flag m_bTableCut is for Load, which
            // judges an unreadable cmap more strictly in a font that was cut; cut is for Read,
            // which may try again.
            e.m_nLength = t.m_nSize;
            m_bRepaired = true;
            m_bTableCut = true;
            cut = true;
        }
        // Bytes 8 to 11 hold checkSumAdjustment. It is defined over the whole file with this field
        // taken as 0, so the old value means nothing for a font that is changed; Write computes a
        // new one.
        if (e.m_nTag == MakeTag("head") && t.m_nSize >= 12)
            std::memset(t.m_pData + 8, 0, 4);
    }
    m_nFileSize = stream->GetLength();

    // The headers come before the metrics that depend on them: hmtx takes its long-metric count
    // from hhea, and vmtx from vhea. All ten are parsed whether the directory has them or not, and
    // the answers are ignored; Load then judges the required tables by size and content.
    CTable* const order[] = {&m_cmap, &m_head, &m_hhea, &m_maxp, &m_hmtx, &m_name, &m_os2, &m_post, &m_vhea, &m_vmtx};
    for (CTable* t : order)
        t->Parse(*this);
    if (BSE::CTracer::IsEnabled())
        BSE_TRACE("I", kTraceComponent, "Reading TrueType font \"%s\"...", ToTraceText(m_name.GetString(1, 3)).c_str());
    // An OpenType font of this version is done here, without the checks and repairs of Load.
    if (m_nSfntVersion == kVersionOpenType)
        return true;
    return Load(glyphCheck);
}

std::uint32_t CTTF::GetGlyfLength() const {
    return m_pGlyphSource != nullptr ? m_pGlyphSource->m_nLength : m_glyf.m_nSize;
}

int CTTF::GetGlyphReadCount() const {
    return m_pGlyphSource != nullptr ? static_cast<int>(m_pGlyphSource->m_glyphs.size()) : 0;
}

// Gives the glyph's bytes as the range from its loca entry to the next. In a short loca, entries
// 0x0010 and 0x0018 give 32 to 48. False stands for a glyph beyond the font as well as for an
// empty or reversed range; the end is cut to the length of glyf, so a range that is given lies
// inside it.
bool CTTF::GetGlyphRange(std::uint32_t glyph, std::uint32_t& start, std::uint32_t& end) const {
    if (glyph >= m_maxp.m_nNumGlyphs)
        return false;
    const bool longFormat = m_head.m_nIndexToLocFormat == 1;
    start = LocaOffset(m_loca, longFormat, glyph);
    end = std::min(LocaOffset(m_loca, longFormat, glyph + 1), GetGlyfLength());
    return start < end;
}

// Hands out a pointer into m_glyf or into the kept copy of a deferred glyph, which is read on
// first use. The pointer is borrowed: it ends when m_glyf is resized, when this glyph is replaced
// or encoded anew, or when the glyph source goes. Reading other glyphs does not disturb it,
// because the entries of a std::map stay in place.
bool CTTF::GetGlyphBytes(std::uint32_t glyph, const unsigned char*& data, std::uint32_t& length) {
    data = nullptr;
    length = 0;
    std::uint32_t start = 0, end = 0;
    if (!GetGlyphRange(glyph, start, end))
        return false;
    if (m_pGlyphSource == nullptr) {
        data = m_glyf.m_pData + start;
        length = end - start;
        return true;
    }
    // The entry is made before the glyph is read and stays even if that fails, so a damaged glyph
    // is read and reported once and is simply empty from then on.
    auto [at, added] = m_pGlyphSource->m_glyphs.try_emplace(glyph);
    CArray<unsigned char>& bytes = at->second;
    if (added) {
        bytes.resize(end - start);
        BSE::CBufferedInputStream* in = m_pGlyphSource->m_pStream.Get();
        bool ok = end <= m_pGlyphSource->m_nFileLength &&
                  in->Seek(static_cast<std::int64_t>(m_pGlyphSource->m_nOffset) + start) &&
                  in->ReadAll(bytes.data(), bytes.size()) == bytes.size();
        // The glyph is checked as the check of a font read whole checks it: one without contours,
        // one that does not decode within its bytes and a composite naming a glyph beyond the
        // font are empty.
        CGlyf decoded;
        if (ok) {
            decoded.Assign(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
            ok = decoded.m_nSize >= 2 && (decoded.m_pData[0] | decoded.m_pData[1]) != 0 && decoded.Parse(*this) &&
                 !decoded.HasOverrun();
            for (const CGlyf::SComponent& c : decoded.m_aComponents)
                ok = ok && c.m_nGlyphIndex < m_maxp.m_nNumGlyphs;
        }
        if (!ok) {
            BSE_TRACE("E", kTraceComponent, "Unable to load glyph %u.", glyph);
            // The swap gives the memory back too, which clear() need not do.
            CArray<unsigned char>().swap(bytes);
        }
        // The size noted is the number of bytes the decoder used, which may be less than the range
        // in loca, or 0 for a glyph found bad.
        std::uint32_t size = ok ? decoded.m_nPosition : 0;
        if (ok && m_pGlyphSource->m_bReencode) {
            Reencode(*this, bytes);
            size = static_cast<std::uint32_t>(bytes.size());
        }
        if (glyph < m_loca.m_aGlyphSizes.size())
            m_loca.m_aGlyphSizes[glyph] = size;
    }
    if (bytes.empty())
        return false;
    data = bytes.data();
    length = static_cast<std::uint32_t>(bytes.size());
    return true;
}

// Ends the deferred state, so that m_glyf holds everything. If the glyphs are to be encoded anew,
// glyf and loca are built afresh; otherwise the table is read as it stands in the file, the
// appended glyphs are put behind it and the glyph check that was put off is made. Without a glyph
// source there is nothing to do.
bool CTTF::LoadGlyphs() {
    if (m_pGlyphSource == nullptr)
        return true;
    if (m_pGlyphSource->m_bReencode) {
        // Every glyph as it reads now, one after the other in a new glyf with a long loca.
        const std::uint32_t count = m_maxp.m_nNumGlyphs;
        CArray<unsigned char> glyf;
        CArray<std::uint32_t> offsets(1, 0);
        offsets.reserve(count + 1);
        for (std::uint32_t g = 0; g < count; ++g) {
            const unsigned char* data = nullptr;
            std::uint32_t length = 0;
            if (GetGlyphBytes(g, data, length)) {
                glyf.insert(glyf.end(), data, data + length);
                // Each glyph starts at a multiple of 4, and one without bytes repeats the offset
                // before it. Lengths of 10, 0 and 7 give the offsets 0, 12, 12 and 20, one more
                // than there are glyphs.
                glyf.resize(CTable::Padded(static_cast<std::uint32_t>(glyf.size())), 0);
            }
            // The offsets have 32 bits; the limit stops short of the end of that range to leave
            // room for padding.
            if (glyf.size() > 0xFFFFFFF0u)
                BSE::ThrowOutOfMemory();
            offsets.push_back(static_cast<std::uint32_t>(glyf.size()));
        }
        // Only now, since GetGlyphBytes in the loop above read through the source.
        m_pGlyphSource.reset();
        if (m_head.m_nIndexToLocFormat != 1) {
            m_head.m_nIndexToLocFormat = 1;
            // The stored bytes still hold the old format. A table of size 0 is encoded from its
            // fields by Write.
            m_head.SetSize(0);
        }
        m_glyf.Assign(glyf.data(), static_cast<std::uint32_t>(glyf.size()));
        m_loca.SetSize(0);
        m_loca.SetSize(static_cast<std::uint32_t>(4 * offsets.size()));
        m_loca.m_nPosition = 0;
        for (std::uint32_t p : offsets)
            m_loca.PutULong(p);
        return true;
    }
    // Moved out of the member first, so that CheckGlyphs and what it calls find the glyphs in
    // m_glyf and no longer in the stream.
    const std::shared_ptr<SGlyphSource> source = std::move(m_pGlyphSource);
    if (!ReadTableBytes(source->m_pStream.Get(), source->m_nOffset, source->m_nFileLength, m_glyf)) {
        BSE_TRACE("I", kTraceComponent, "TTF: glyf claims %u bytes, %u are there", source->m_nFileLength,
                  m_glyf.m_nSize);
        m_bRepaired = true;
        m_bTableCut = true;
    }
    if (!source->m_appended.empty()) {
        // The new size covers the file's part and all that was appended; each appended glyph then
        // goes to the place AppendGlyph gave out for it.
        m_glyf.SetSize(source->m_nLength);
        for (const auto& [at, glyph] : source->m_appended) {
            const CArray<unsigned char>& bytes = source->m_glyphs[glyph];
            std::copy_n(bytes.begin(), std::min<std::size_t>(bytes.size(), m_glyf.m_nSize - at), m_glyf.m_pData + at);
        }
    }
    return CheckGlyphs(m_bGlyphCheck);
}

// Adds length bytes at the end of glyf, beginning with the n bytes of data, and gives the offset
// where they start. The loca table is not touched: the glyph is reached there only once the caller
// has entered the offset.
std::uint32_t CTTF::AppendGlyph(std::uint32_t glyph, const unsigned char* data, std::uint32_t n, std::uint32_t length) {
    const std::uint32_t old = GetGlyfLength();
    // Written as a subtraction, because old + length could wrap in 32 bits and pass the test.
    if (length > 0xFFFFFFF0u - old)
        BSE::ThrowOutOfMemory();
    if (m_pGlyphSource == nullptr) {
        // The bytes may be those of a glyph of glyf, which the new size moves.
        const bool inside = n != 0 && data >= m_glyf.m_pData && data < m_glyf.m_pData + old;
        // Kept as an offset, since the address in data is no longer good once SetSize has moved
        // the buffer.
        const std::uint32_t from = inside ? static_cast<std::uint32_t>(data - m_glyf.m_pData) : 0;
        m_glyf.SetSize(old + length);
        if (n != 0)
            std::memmove(m_glyf.m_pData + old, inside ? m_glyf.m_pData + from : data, n);
        return old;
    }
    // Copied into an array of its own before the map changes: data may point at the very entry
    // that is replaced next. Bytes between n and length are zero.
    CArray<unsigned char> bytes(length, 0);
    std::copy_n(data, std::min(n, length), bytes.begin());
    m_pGlyphSource->m_glyphs.insert_or_assign(glyph, std::move(bytes));
    m_pGlyphSource->m_given.insert(glyph);
    m_pGlyphSource->m_appended.emplace_back(old, glyph);
    m_pGlyphSource->m_nLength = old + length;
    return old;
}

// Puts new bytes in place of a deferred glyph and marks them as given, so that
// ReencodeDeferredGlyphs leaves them as they are. GetGlyphBytes looks at loca first, so they are
// seen only if the glyph has a range there that is not empty.
void CTTF::ReplaceDeferredGlyph(std::uint32_t glyph, const unsigned char* data, std::uint32_t length) {
    if (m_pGlyphSource == nullptr)
        return;
    m_pGlyphSource->m_glyphs.insert_or_assign(glyph, CArray<unsigned char>(data, data + length));
    m_pGlyphSource->m_given.insert(glyph);
}

// Encodes the glyphs already read and leaves the others to GetGlyphBytes, which sees the flag when
// it first reads them. A second call returns at once, so no glyph is encoded twice.
void CTTF::ReencodeDeferredGlyphs() {
    if (m_pGlyphSource == nullptr || m_pGlyphSource->m_bReencode)
        return;
    m_pGlyphSource->m_bReencode = true;
    for (auto& [glyph, bytes] : m_pGlyphSource->m_glyphs) {
        if (bytes.empty() || m_pGlyphSource->m_given.count(glyph) != 0)
            continue;
        Reencode(*this, bytes);
        if (glyph < m_loca.m_aGlyphSizes.size())
            m_loca.m_aGlyphSizes[glyph] = static_cast<std::uint32_t>(bytes.size());
    }
}

// Checks the parsed tables against each other, from the required to the optional. Without a usable
// head, hhea, maxp or hmtx the font is refused; smaller damage is repaired and noted in
// m_bRepaired. Parse must have run on the tables before, since both their sizes and their fields
// are used.
bool CTTF::Load(bool glyphCheck) {
    if (m_head.m_nSize < CHead::kSize) {
        BSE_TRACE("E", kTraceComponent, "head table missing.");
        return false;
    }
    if (m_hhea.m_nSize < CMetricsHeader::kSize) {
        BSE_TRACE("E", kTraceComponent, "hhea table missing.");
        return false;
    }
    // Six bytes hold the version and the glyph count, the part that both versions of maxp share.
    if (m_maxp.m_nSize < 6) {
        BSE_TRACE("E", kTraceComponent, "maxp table missing.");
        return false;
    }
    if (m_head.m_nMagicNumber != CHead::kMagicNumber) {
        BSE_TRACE("E", kTraceComponent, "head magicNumber wrong.");
        return false;
    }
    const std::uint16_t numGlyphs = m_maxp.m_nNumGlyphs;
    if (m_hhea.m_nNumberOfLongMetrics > numGlyphs) {
        m_hhea.m_nNumberOfLongMetrics = numGlyphs;
        // Size 0 drops the stored bytes, which still have the old count; Write then encodes the
        // table from its fields. The repairs below use the same means.
        m_hhea.SetSize(0);
        m_bRepaired = true;
    }
    if (m_hmtx.m_nSize < 4u * m_hhea.m_nNumberOfLongMetrics) {
        BSE_TRACE("E", kTraceComponent, "hmtx table missing.");
        return false;
    }
    {
        // A long metric takes 4 bytes and each remaining glyph 2, so 4 * L + 2 * (G - L) = 2 * (G
        // + L). For 100 glyphs with 3 long metrics that is 206 bytes. A shorter table is rebuilt
        // from its metrics, a longer one is cut.
        const std::uint32_t n = 2u * (numGlyphs + m_hhea.m_nNumberOfLongMetrics);
        if (m_hmtx.m_nSize < n) {
            BSE_TRACE("I", kTraceComponent, "hmtx table too short.");
            m_hmtx.SetSize(0);
            m_bRepaired = true;
        } else if (m_hmtx.m_nSize > n) {
            m_hmtx.SetSize(n);
        }
    }
    if (m_vhea.m_nSize != 0) {
        // Reading vmtx lowered the field already; the stored value tells whether vhea has
        // to be rebuilt.
        const std::uint32_t stored = m_vhea.m_nSize >= CMetricsHeader::kSize
                                         ? (static_cast<std::uint32_t>(m_vhea.m_pData[34]) << 8) | m_vhea.m_pData[35]
                                         : 0;
        if (m_vhea.m_nNumberOfLongMetrics > numGlyphs || stored > numGlyphs) {
            m_vhea.m_nNumberOfLongMetrics = numGlyphs;
            m_vhea.SetSize(0);
        }
        if (m_vmtx.m_nSize < 4u * m_vhea.m_nNumberOfLongMetrics) {
            BSE_TRACE("E", kTraceComponent, "vmtx table missing.");
            // Vertical metrics are optional, so their loss does not refuse the font. The entries
            // have to go as well: Write would serialize an empty table that is still in the
            // directory.
            m_vhea.Free();
            m_vhea.m_nNumberOfLongMetrics = 0;
            m_vmtx.Free();
            m_vmtx.m_aMetrics.clear();
            m_bRepaired = true;
            RemoveTable(MakeTag("vhea"));
            RemoveTable(MakeTag("vmtx"));
            RemoveTable(MakeTag("VORG"));
            RemoveTable(MakeTag("vrt2"));
        } else {
            const std::uint32_t n = 2u * (numGlyphs + m_vhea.m_nNumberOfLongMetrics);
            if (m_vmtx.m_nSize < n) {
                BSE_TRACE("I", kTraceComponent, "vmtx table too short.");
                m_vmtx.SetSize(0);
                m_bRepaired = true;
            } else if (m_vmtx.m_nSize > n) {
                m_vmtx.SetSize(n);
            }
        }
    }
    // A program whose data end short (a table cut) and whose cmap table is there but gives no
    // record that can be read decoded to garbage from some point on: its tables are not those
    // of the font, and no repair gives the characters' glyphs back. It is one that cannot be
    // read.
    const bool cmapPresent = m_cmap.m_nSize != 0;
    // CheckCMap runs only if there are records. An unusable cmap alone does not refuse the font;
    // it takes a cut table as well.
    const bool cmapUsable = !m_cmap.m_aRecords.empty() && CheckCMap();
    if (m_bTableCut && cmapPresent && !cmapUsable) {
        BSE_TRACE("E", kTraceComponent, "Damaged font: its cmap table cannot be read.");
        return false;
    }
    // Size 0 means that there is no table and is no error; from 68 bytes on the table is kept.
    if (m_os2.m_nSize >= 1 && m_os2.m_nSize <= 67) {
        BSE_TRACE("I", kTraceComponent, "Invalid OS/2 table.");
        m_os2.Free();
        m_bRepaired = true;
    }
    // The fixed part of post has 32 bytes, so anything shorter cannot be used.
    if (m_post.m_nSize >= 1 && m_post.m_nSize <= 31) {
        BSE_TRACE("I", kTraceComponent, "Invalid post table.");
        m_post.Free();
        m_bRepaired = true;
    }
    if (m_nSfntVersion == kVersionOpenType)
        return true;
    return CheckGlyphs(glyphCheck);
}

namespace {

// Counts what the output stream takes, so that a write or flush error is seen.
struct CWriter {
    BSE::CBufferedOutputStream* m_pStream;
    bool m_bFailed = false;
    void Bytes(const unsigned char* data, std::size_t n) {
        // The failure sticks: after the first short write nothing more goes out, so Write can test
        // the flag once at the end and not after each value.
        if (!m_bFailed && n != 0 && m_pStream->Write(data, n) != n)
            m_bFailed = true;
    }
    void UShort(std::uint16_t v) {
        const unsigned char b[2] = {static_cast<unsigned char>(v >> 8), static_cast<unsigned char>(v)};
        Bytes(b, 2);
    }
    void ULong(std::uint32_t v) {
        const unsigned char b[4] = {static_cast<unsigned char>(v >> 24), static_cast<unsigned char>(v >> 16),
                                    static_cast<unsigned char>(v >> 8), static_cast<unsigned char>(v)};
        Bytes(b, 4);
    }
};

} // namespace

// Writes the font in two passes over the sorted directory: first the entries with offsets and
// checksums, then the tables. All sizes must be final before the first pass, so missing tables are
// serialized at the start.
bool CTTF::Write(BSE::CBufferedOutputStream* stream) {
    if (stream == nullptr || !stream->IsValid())
        return false;
    // A deferred glyf would have size 0 in the loop below and be taken for a table still to be
    // encoded.
    LoadGlyphs();
    stream->m_bBigEndian = true;
    unsigned numTables = 0;
    for (int i = 0; i < m_nDirectoryCount; ++i) {
        SDirectoryEntry& e = m_aDirectory[i];
        // An entry without a table is passed over in all the loops here, so that the count in the
        // header agrees with the entries written.
        if (e.m_pTable == nullptr)
            continue;
        if (e.m_pTable->m_nSize == 0)
            e.m_pTable->Serialize(*this);
        ++numTables;
    }
    ComputeSearchValues(numTables, 16, m_nSearchRange, m_nEntrySelector, m_nRangeShift);
    m_nNumTables = static_cast<std::uint16_t>(numTables);
    CWriter out{stream};
    const std::int64_t start = stream->Tell();
    out.ULong(m_nVersionToWrite);
    out.UShort(m_nNumTables);
    out.UShort(m_nSearchRange);
    out.UShort(m_nEntrySelector);
    out.UShort(m_nRangeShift);
    m_head.m_nCheckSumAdjustment = 0;
    // The checksum of head is taken with the adjustment at 0, so the table is encoded now with 0
    // and once more when the value is known.
    m_head.Serialize(*this);
    // The format wants the entries in ascending order of tag, compared as numbers: "OS/2" comes
    // before "cmap". This reorders m_aDirectory itself.
    std::sort(m_aDirectory, m_aDirectory + m_nDirectoryCount,
              [](const SDirectoryEntry& a, const SDirectoryEntry& b) { return a.m_nTag < b.m_nTag; });
    // The tables begin behind the header and the entries: with 10 tables, at 12 + 160 = 172 bytes
    // after the start. The sum has 64 bits so that passing the 32-bit limit is noticed below.
    std::uint64_t offset = static_cast<std::uint64_t>(start < 0 ? 0 : start) + 12 + 16ull * numTables;
    std::uint32_t sum = m_nVersionToWrite + ((static_cast<std::uint32_t>(m_nNumTables) << 16) | m_nSearchRange) +
                        ((static_cast<std::uint32_t>(m_nEntrySelector) << 16) | m_nRangeShift);
    for (int i = 0; i < m_nDirectoryCount; ++i) {
        SDirectoryEntry& e = m_aDirectory[i];
        if (e.m_pTable == nullptr)
            continue;
        if (offset > 0xFFFFFFFFull) {
            BSE_TRACE("E", kTraceComponent, "Font too large to write.");
            return false;
        }
        e.m_nOffset = static_cast<std::uint32_t>(offset);
        e.m_nLength = e.m_pTable->m_nSize;
        e.m_nChecksum = CalcTableChecksum(*e.m_pTable);
        // The entry tells the length without padding, but the next table starts behind the
        // padding.
        offset += CTable::Padded(e.m_nLength);
        out.ULong(e.m_nTag);
        out.ULong(e.m_nChecksum);
        out.ULong(e.m_nOffset);
        out.ULong(e.m_nLength);
        // The checksum goes in twice: once as a word of the directory entry and once as the sum of
        // the table's own words.
        sum += e.m_nTag + e.m_nChecksum + e.m_nOffset + e.m_nLength + e.m_nChecksum;
    }
    // The constant is fixed by the TrueType format: with this adjustment in head, the words of the
    // whole font add up to it. The entry for head keeps the checksum taken with 0, as the format
    // asks.
    m_head.m_nCheckSumAdjustment = 0xB1B0AFBA - sum;
    m_head.Serialize(*this);
    for (int i = 0; i < m_nDirectoryCount && !out.m_bFailed; ++i) {
        SDirectoryEntry& e = m_aDirectory[i];
        if (e.m_pTable == nullptr)
            continue;
        // Seeks only if the stream is not already there, so tables that follow one another are
        // written straight on.
        if (stream->Tell() != e.m_nOffset && !stream->Seek(e.m_nOffset)) {
            out.m_bFailed = true;
            break;
        }
        out.Bytes(e.m_pTable->m_pData, CTable::Padded(e.m_nLength));
    }
    m_nSfntVersion = m_nVersionToWrite;
    m_nFileSize = stream->Tell();
    // Flush stands first so that it runs even after a failed write; bytes still in the buffer may
    // fail only here.
    if (!stream->Flush() || out.m_bFailed) {
        BSE_TRACE("E", kTraceComponent, "Unable to write the font.");
        return false;
    }
    return true;
}

} // namespace TTF
