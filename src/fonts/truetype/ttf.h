// A whole TrueType or OpenType font in memory: the table directory, the standard tables
// decoded into their objects and every other table as plain bytes. Read takes a font or
// one member of a collection from a stream, Load checks and repairs it, Write writes a
// complete font file with a sorted directory, the table checksums and head's
// checkSumAdjustment.
//
// The tables' two hooks are CTable::Serialize (fields to bytes) and CTable::Parse (bytes
// to fields); derived fonts (the OpenType font with CFF outlines) use the same pair.
#pragma once

#include <cstdint>
#include <memory>

#include "fonts/truetype/cmap.h"
#include "fonts/truetype/glyf.h"
#include "fonts/truetype/table.h"
#include "fonts/truetype/tables.h"

namespace BSE {
class CBufferedInputStream;
class CBufferedOutputStream;
} // namespace BSE

namespace TTF {

// Compares two UTF-16 texts with the spaces skipped (names of collection members).
bool EqualIgnoringSpaces(const unsigned short* a, const unsigned short* b);

class CTTF : public BSE::CThrowingNew {
public:
    static constexpr std::uint32_t kVersionTrueType = 0x00010000;
    static constexpr std::uint32_t kVersionTrue = MakeTag("true");
    static constexpr std::uint32_t kVersionOpenType = MakeTag("OTTO");
    static constexpr std::uint32_t kVersionCollection = MakeTag("ttcf");
    // The places of the table directory.
    static constexpr int kMaxTables = 50;
    static constexpr int kMaxStandardTables = 20;
    // The deepest nesting of composite glyphs the check follows.
    static constexpr int kMaxCompositeNesting = 64;

    struct SDirectoryEntry {
        std::uint32_t m_nTag = 0, m_nChecksum = 0, m_nOffset = 0, m_nLength = 0;
        CTable* m_pTable = nullptr;
        bool m_bOwned = false;
    };
    struct SStandardTable {
        std::uint32_t m_nTag = 0;
        CTable* m_pTable = nullptr;
    };

    CTTF();
    virtual ~CTTF();
    CTTF(const CTTF&) = delete;
    CTTF& operator=(const CTTF&) = delete;

    // Reads a font, or the member of a collection whose names match fontName (UTF-16,
    // spaces ignored; null: the first member), then Loads it (not for "OTTO").
    bool Read(BSE::CBufferedInputStream* stream, const unsigned short* fontName, bool glyphCheck);
    // Checks and repairs the tables; false when the font cannot be used.
    bool Load(bool glyphCheck);
    // Writes the font; false for a missing or invalid stream and when the stream reports
    // a write or flush error.
    bool Write(BSE::CBufferedOutputStream* stream);

    CTable* GetTable(std::uint32_t tag) const;
    // Enters a table (not owned) under a tag, replacing an entry of that tag. False when
    // the directory is full.
    bool SetTable(std::uint32_t tag, CTable* table);
    void RemoveTable(std::uint32_t tag);

    static std::uint32_t CalcTableChecksum(const CTable& table);

    // The composite check: resolves a composite (its contours and points become its
    // entries), adds the glyph's contours and points to the totals and raises maxDepth.
    // contours[g] marks unresolved composites (kUnresolved) and those in progress.
    static constexpr int kUnresolved = -1;
    static constexpr int kInProgress = -2;
    bool CheckComposite(CArray<int>& points, CArray<int>& contours, std::uint16_t glyph, int depth,
                        int& components, int& totalContours, int& totalPoints, int& maxDepth);

    // Reduces and normalises the font for embedding in PDF; true when the font is "OTTO"
    // or has glyphs.
    bool PrepareForEmbedding(bool composite, bool symbolic);

    // True for a tag a reader keeps.
    static bool IsKnownTag(std::uint32_t tag);

    // The bytes of a glyph as loca places them within glyf (bounded by the table); false for an
    // empty glyph or one outside the font. Of a font whose glyphs are left in the stream the glyph
    // is read from it the first time (and checked: one that does not decode is empty), and the
    // bytes stay valid while the font does not change.
    bool GetGlyphBytes(std::uint32_t glyph, const unsigned char*& data, std::uint32_t& length);
    // The range of a glyph's bytes in glyf (loca's entries, one beyond the table read as its
    // last, the end bounded by the table); false for an empty glyph or one outside the font.
    bool GetGlyphRange(std::uint32_t glyph, std::uint32_t& start, std::uint32_t& end) const;
    // True while the glyphs are left in the stream (m_bDeferGlyphs).
    bool HasDeferredGlyphs() const { return m_pGlyphSource != nullptr; }
    // The length of glyf, also of one left in the stream.
    std::uint32_t GetGlyfLength() const;
    // The glyphs whose bytes were read from the stream (or given by a step) so far.
    int GetGlyphReadCount() const;
    // Reads the whole glyf table of a font whose glyphs are left in the stream, which it lets go,
    // and checks the glyphs as Read checks those of a font read whole; the result of that check
    // (true for a font whose glyphs are in memory already).
    bool LoadGlyphs();
    // Appends a glyph's n bytes to glyf as the bytes of glyph (padded with zeros to length): where
    // they begin. Of a font whose glyphs are left in the stream they are kept with the glyphs
    // read, and LoadGlyphs places them. The caller enters them in loca.
    std::uint32_t AppendGlyph(std::uint32_t glyph, const unsigned char* data, std::uint32_t n, std::uint32_t length);
    // Of a font whose glyphs are left in the stream: gives a glyph new bytes (kept with the glyphs
    // read), and has every glyph whose bytes no step gave encoded anew (decoded and encoded, as a
    // step that writes every glyph again encodes them): those read at once, the others as they are
    // read. LoadGlyphs then builds glyf from the glyphs as they read, with a long loca.
    void ReplaceDeferredGlyph(std::uint32_t glyph, const unsigned char* data, std::uint32_t length);
    void ReencodeDeferredGlyphs();
    // Lets the stream go without reading the rest of glyf: the caller has just replaced the table.
    void EndDeferredGlyphs() { m_pGlyphSource.reset(); }

    std::uint32_t m_nSfntVersion = 0;
    CCMap m_cmap;
    CHead m_head;
    Chhea m_hhea;
    Chmtx m_hmtx;
    Cmaxp m_maxp;
    CName m_name;
    COS_2 m_os2;
    CPost m_post;
    CTTF_loca m_loca;
    CGlyf m_glyf;
    CTable m_cvt, m_prep, m_fpgm;
    Cvhea m_vhea;
    Cvmtx m_vmtx;
    std::int64_t m_nFileSize = 0;
    bool m_bRepaired = false;
    // A table claimed more bytes than the font holds (a repair of m_bRepaired that the reader
    // of a PDF reports as damage of the file).
    bool m_bTableCut = false;
    // The font check emptied glyphs that could not be read (a repair that is damage as well).
    bool m_bGlyphsLost = false;
    std::uint16_t m_nEntrySelector = 0, m_nRangeShift = 0, m_nSearchRange = 0, m_nNumTables = 0;
    SDirectoryEntry m_aDirectory[kMaxTables];
    int m_nDirectoryCount = 0;
    std::uint32_t m_nVersionToWrite = kVersionTrueType;
    // A table whose bytes Read leaves in the stream (0: none): its directory entry keeps the
    // offset and length, its table holds no bytes (the reader of its contents reads them there).
    std::uint32_t m_nTagLeftInStream = 0;
    // Set before Read: the glyf table of a TrueType font that the stream holds whole is left
    // there (the font keeps the stream) and each glyph is read when it is first asked for; the
    // glyphs are then checked one by one as they are read, not all while the font is read. A
    // font whose loca needs repairs is read whole.
    bool m_bDeferGlyphs = false;
    SStandardTable m_aStandardTables[kMaxStandardTables];
    int m_nStandardTableCount = 0;

protected:
    // The standard-table object of a tag, or null.
    CTable* FindStandardTable(std::uint32_t tag) const;
    void ReleaseDirectory();

private:
    // Read's one pass: a table that claims more bytes than the font holds keeps those there
    // (keepCut) or none, and sets cut.
    bool ReadFont(BSE::CBufferedInputStream* stream, const unsigned short* fontName, bool glyphCheck, bool keepCut,
                  bool& cut);
    bool CheckGlyphs(bool glyphCheck);
    // Drops the cmap records that cannot be read; true when a record of a known platform and
    // format (0, 4 or 6) is left.
    bool CheckCMap();
    bool ReadDirectory(BSE::CBufferedInputStream* stream, std::int64_t length, std::uint16_t numTables,
                       SDirectoryEntry* entries, int& count, bool trace);
    std::int64_t FindMember(BSE::CBufferedInputStream* stream, std::int64_t length, const unsigned short* fontName);
    void DestroyEntry(SDirectoryEntry& entry);

    // glyf left in the stream: where it lies and the glyphs read from it so far.
    struct SGlyphSource;
    std::shared_ptr<SGlyphSource> m_pGlyphSource;
    // The glyph check that Read was asked for (LoadGlyphs runs it).
    bool m_bGlyphCheck = false;
};

// The values of an offset table for a number of tables: searchRange, entrySelector and
// rangeShift, with a factor of 16 (directory) or 2 (cmap segments).
void ComputeSearchValues(unsigned count, unsigned unit, std::uint16_t& searchRange, std::uint16_t& entrySelector,
                         std::uint16_t& rangeShift);

} // namespace TTF
