// The Unicode mapping of one font: what its /ToUnicode CMap says, laid over the
// font's encoding, which answers for every code the CMap leaves open. For
// composite fonts the codes of this model are CIDs, for simple fonts the 8-bit
// codes. Also the range list that every CMap class is built from.
//
// Choices and bounds:
// - A code range that disagrees with earlier ones is resolved against them
//   (CRangeList::Add with resolve). Lists of 64 entries or more keep a bitmap of
//   the codes they have covered, so that a range over codes never covered before
//   is added without a scan. The scans one list may do are bounded
//   (kMaxResolveWork entry comparisons); past that, ranges are added without
//   resolution (traced once), so hostile input cannot make reading quadratic.
// - String mappings index their text in a pool of at most 65,535 units; texts
//   that would pass it are dropped (traced).
// - Reading a ToUnicode CMap expands at most kMaxCodesPerRead codes of bfrange
//   and cidrange entries one by one; further codes of such entries are skipped.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "base/codeset.h"
#include "base/memory.h"
#include "streams/stream.h"
#include "text/cmaps/cjktables.h"
#include "text/encodings/encoding.h"

namespace PDF {

class CObject;

class CToUnicode : public IToUnicode {
public:
    // A growable array of {first code, last code, first value} entries, mapping
    // code c in [first, last] to first value + (c - first).
    class CRangeList {
    public:
        static constexpr std::int64_t kMaxResolveWork = std::int64_t(1) << 26;

        CRangeList() = default;
        CRangeList(const CRangeList& other);
        CRangeList& operator=(const CRangeList& other);
        ~CRangeList();

        int GetCount() const { return m_nCount; }
        const SCodeRange* GetData() const { return Entries(); }
        const SCodeRange& operator[](int i) const { return Entries()[i]; }
        // Write access to an entry. Entries may be narrowed or given other values
        // through it; growing the codes they cover needs Add or Append.
        SCodeRange& GetAt(int i);

        // Count 0, storage back to its inline size.
        void RemoveAll();
        // By first code, then by last code.
        void Sort();
        // Grows the array by one (zeroed) entry and answers it.
        SCodeRange& Append();
        // Removes the entry at the index; later entries move down.
        void RemoveAt(int i);
        // Continues the last entry when the new range continues it in code and
        // value, else appends {first, last, value}. With resolve, earlier entries
        // that overlap the new one and disagree with it give way (cut, split or
        // removed) and the answer is false; otherwise true.
        bool Add(unsigned short first, unsigned short last, unsigned short value, bool resolve);
        // Sorts and merges overlapping and adjacent entries; a disagreeing overlap
        // is traced (component "Ranges") and makes the answer false.
        bool Merge() { return Merge("Ranges"); }
        // The same with the component of the conflict trace.
        bool Merge(const char* component);
        // Binary search of a sorted list: the index of the entry whose first code
        // is the last one at or below the code, when it contains the code; else -1.
        // A list that Add made out of order is searched from its newest entry back.
        int Find(unsigned short code) const;
        // Frees the bitmap of covered codes (a later Add builds it again when needed).
        void ReleaseCoverage() { m_pCoverage.reset(); }

    private:
        SCodeRange* Entries() { return m_buffer.GetAs<SCodeRange>(); }
        const SCodeRange* Entries() const { return m_buffer.GetAs<SCodeRange>(); }
        void Resolve(int newest);
        void Cover(int first, int last);
        bool IsCovered(int first, int last) const;
        void BuildCoverage();

        BSE::CBuffer<8> m_buffer;
        int m_nCount = 0;
        // Codes ever covered (a superset of the entries), from 64 entries on.
        std::unique_ptr<std::uint64_t[]> m_pCoverage;
        // No two entries overlap and disagree (so a new range over uncovered codes
        // needs no scan).
        bool m_bClean = true;
        // Every entry starts at or after the one before (false once Add appends one
        // that starts earlier, until Sort or Merge).
        bool m_bSorted = true;
        std::int64_t m_nResolveWork = 0;
        bool m_bWorkTraced = false;
    };

    static constexpr int kMaxPoolUnits = 0xFFFF;
    static constexpr std::int64_t kMaxCodesPerRead = std::int64_t(1) << 20;

    // A mapping over the base (not owned, may be null).
    explicit CToUnicode(const IToUnicode* base);
    ~CToUnicode() override;
    CToUnicode(const CToUnicode&) = delete;
    CToUnicode& operator=(const CToUnicode&) = delete;

    bool HasMappings() const override;
    int GetUnicode(unsigned short code, unsigned short* out, int capacity) const override;
    bool GetUnicodeTable(int* table, int count) const override;
    void GetUnicodeRangeBits(unsigned int bits[4]) const override;
    int GetCode(unsigned short unicode) const override;

    // Empties the reverse ranges, the ranges, the string mappings and the pool;
    // the predefined table stays.
    void Clear();
    // Gives one code a single-unit mapping; leaves the ranges unsorted.
    void SetUnicode(unsigned short code, unsigned short unicode);
    // Maps the codes first to last to a text: the ligatures "ff", "fi", "fl",
    // "ffi", "ffl" become U+FB00 to U+FB04; one unit goes to the ranges (U+0000 too,
    // which readers take as no text: the code then has that value, not its base's), other
    // texts to the string mappings. False when last is below first, or when the newest range
    // overrode earlier ones.
    bool AddMapping(unsigned short first, unsigned short last, const unsigned short* text, int count);
    // Replaces the mapping of one code, then compacts; true.
    bool SetMapping(unsigned short code, const unsigned short* text, int count);
    // Replaces everything by values[code] for the codes 0 to count - 1 (0: none).
    void SetUnicodes(const int* values, int count);
    // Sorts and merges the ranges (conflicts traced with "ToUnicode CMap") and
    // sorts the string mappings. Lookups assume a compacted mapping.
    void Compact();
    // Takes the ranges from a font program: its GetUnicodeRanges(reverse ranges,
    // ranges) fills Unicode-to-glyph and glyph-to-Unicode ranges; the codes of the
    // mapping are then glyph indexes. Null changes nothing.
    template <class TFontProgram> void ReadFromFontProgram(TFontProgram* program) {
        if (program) {
            program->GetUnicodeRanges(m_reverseRanges, m_ranges);
            m_reverseRanges.Sort();
        }
    }
    // The text the mapping itself gives a code (its ranges, string mappings and predefined
    // table, not its base), as GetUnicode answers it; 0 when it gives none.
    int GetStatedUnicode(unsigned short code, unsigned short* out, int capacity) const;
    // Whether one UTF-16 unit, as a code's whole text, is a value that stands for no character:
    // U+0000, the byte-order marks U+FEFF and U+FFFE, the non-character U+FFFF or a lone
    // surrogate.
    static bool IsNoTextUnit(unsigned short unit) {
        return unit == 0 || unit == 0xFEFF || unit == 0xFFFE || unit == 0xFFFF || (unit >= 0xD800 && unit <= 0xDFFF);
    }
    // Copies the ranges into the list; true when there are any.
    bool GetRanges(CRangeList& list) const;

    // Writes the mapping as a ToUnicode CMap program (tounicodewriter.cpp): the codes of the
    // CIDs below count (0: the base encoding's CID count) in the used set (all without one)
    // that have a text, skipping the guesser's private-use fill values with
    // skipPlaceholders; the registry text goes into /CIDSystemInfo (as an escaped string) and
    // /CMapName. False without a base encoding, for an invalid stream or when the stream
    // reports an error; true without writing anything for a null stream.
    bool Write(BSE::IBasicStream<unsigned char>* stream, const unsigned short* registry, const CCodeSet* used,
               int count, bool skipPlaceholders) const;

    // The mapping of a font's /ToUnicode value over its encoding (owned by the
    // caller), or null: a stream is read as a ToUnicode CMap; a name beginning
    // with "Identity" maps every CID of a CMap encoding to the value of its code.
    static CToUnicode* Create(CObject* toUnicode, CEncoding* encoding, bool strict);
    // Reads a ToUnicode CMap program; null for a null encoding or stream or an invalid
    // stream. Entries that cannot be read are skipped, a bfrange whose two codes (of one or
    // two bytes) differ in length is read over their values; the mapping is then marked
    // repaired.
    static CToUnicode* Read(BSE::IBasicStream<unsigned char>* stream, CEncoding* encoding, bool strict);
    // True when the encoding gives the CID a Unicode text that is worth keeping:
    // two or more units, or one unit above U+001F that is no private-use,
    // surrogate, byte-order or special value.
    static bool HasUsableUnicode(const CEncoding* encoding, int cid);

    // Whether reading skipped entries of the program that it could not read.
    bool WasRepaired() const { return m_bRepaired; }
    void SetRepaired() { m_bRepaired = true; }
    // Whether some code's text is a number the mapping was given (a cidrange or cidchar
    // destination, an integer where a text belongs, or the code itself for an Identity name):
    // a CMap of CIDs in the place of a ToUnicode CMap, which names no character (viewers skip
    // such entries). The number is kept as the code's text.
    bool GivesNumbers() const { return m_bNumbers; }
    void SetGivesNumbers() { m_bNumbers = true; }

    const CRangeList& GetRangeList() const { return m_ranges; }
    const CRangeList& GetStringMappings() const { return m_strings; }
    const CRangeList& GetReverseRanges() const { return m_reverseRanges; }
    const SCIDToUnicode* GetPredefinedTable() const { return m_pPredefined; }
    void SetPredefinedTable(const SCIDToUnicode* table) { m_pPredefined = table; }

private:
    // The zero-terminated text of a string mapping.
    const unsigned short* GetString(const SCodeRange& entry) const;
    bool AddString(unsigned short first, unsigned short last, const unsigned short* text, int count);

    const IToUnicode* m_pBase;
    CRangeList m_reverseRanges;
    CRangeList m_ranges;
    CRangeList m_strings;
    std::vector<unsigned short> m_pool;
    const SCIDToUnicode* m_pPredefined = nullptr;
    bool m_bPoolTraced = false;
    bool m_bRepaired = false;
    bool m_bNumbers = false;
};

// Bytes as a PostScript string body: backslash, parentheses and bytes outside 0x20 to 0x7E
// escaped, so that no byte of the text can end the string or the line it stands on.
std::string PostScriptString(const std::string& bytes);

} // namespace PDF
