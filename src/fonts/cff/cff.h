// A CFF font set in memory: the header, the Name, Top DICT, String and Global Subr
// INDEXes, and one CDictionary per font with its Top DICT and Private DICT values,
// charset, encoding, CharStrings, local Subrs and, for CID-keyed fonts, its Font
// DICTs and FDSelect.
//
// Class tree: CTypes is an empty common base; CData, CIndex, CDictionary, CCFF and
// CCharStringParser (charstring.h) derive from it. CData, CIndex, CDictionary and
// CCFF each have a virtual destructor, their only virtual function.
//
// Reading (reader.cpp) repairs what it can in the model and says so through
// CCFF::m_bRepaired; writing is writer.cpp, the text dump dump.cpp.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "base/limits.h"

namespace BSE {
class CBufferedInputStream;
class CBufferedOutputStream;
} // namespace BSE

namespace CFF {

class CCFF;

class CTypes {};

// A byte block. When data is present it is one byte longer than len and that byte
// is 0, so a string entry can be used as a C string.
class CData : public CTypes {
public:
    CData() = default;
    CData(const CData& other);
    CData(CData&& other) noexcept;
    CData& operator=(const CData& other);
    CData& operator=(CData&& other) noexcept;
    virtual ~CData();

    // n bytes plus the terminating zero (contents kept up to n); len = n. True;
    // allocation failure throws the out-of-memory error.
    bool Resize(std::size_t n);
    void Free();
    // Seeks to offset and reads size bytes into the block. False for a size above
    // kMaxBlockSize ("Invalid DICT size %8d"), a negative offset, no stream, a failed
    // seek or fewer bytes than size.
    bool ReadAt(BSE::CBufferedInputStream* stream, std::int64_t offset, std::size_t size);
    // Writes data[0..len); false when the stream takes less.
    bool WriteTo(BSE::CBufferedOutputStream* stream) const;
    // Replaces the contents with a copy of the bytes.
    void Assign(const void* bytes, std::size_t n);

    bool operator==(const CData& other) const;

    unsigned char* data = nullptr;
    std::uint64_t len = 0;
};

// Where the entries of an INDEX read deferred lie (model.cpp).
struct SIndexSource;

// An INDEX: count entries, every one present (possibly empty). An INDEX read deferred keeps
// its entries' bytes where they lie, in the stream it was read from (it holds a reference to
// it), and reads an entry the first time it is asked for; the stream goes when every entry
// has been read or the INDEX is emptied. Copies share the stream. The entries are held in
// blocks of kBlockEntries, a block made when one of its entries is first held: an INDEX read
// deferred costs its offsets until its entries are read, and so does a copy of it.
class CIndex : public CTypes {
public:
    static constexpr int kBlockEntries = 64;

    CIndex() = default;
    CIndex(const CIndex& other);
    CIndex& operator=(const CIndex& other);
    virtual ~CIndex() = default;

    // Drops entries from n on, appends empty ones up to n; count = n. True.
    bool SetCount(int n);
    // The written size: 2 for no entries, else 3 + offSize x (count + 1) + data.
    std::int64_t GetSize() const;
    // The offset size for the entries' total length.
    int GetOffSize() const;
    // The entries' total length (of those not read yet as their offsets give it).
    std::int64_t GetDataLength() const;
    // With bDeferred the entries' bytes are not read (the offsets are, and the last must lie
    // within the stream, which must be reference-counted: the INDEX holds it).
    bool Read(BSE::CBufferedInputStream* stream, bool bDeferred = false);
    // Writes the INDEX; false when the stream refuses data. An entry not read yet is read
    // for the write and not kept.
    bool Write(BSE::CBufferedOutputStream* stream) const;
    // Empties entry i without reading it.
    void Drop(int i);
    // The entries whose bytes are in memory: all but those of a deferred read not asked for.
    int GetReadCount() const { return count - m_nPending; }

    CData& operator[](int i) {
        Take(i);
        return Entry(i);
    }
    const CData& operator[](int i) const {
        Take(i);
        return Entry(i);
    }
    bool operator==(const CIndex& other) const;

    int count = 0;

private:
    void Take(int i) const {
        if (m_nPending != 0 && m_aPending[static_cast<std::size_t>(i)])
            ReadEntry(i, Entry(i), true);
    }
    // Entry i, its block made when it has none.
    CData& Entry(int i) const;
    // Entry i when its block is there, else null (an empty entry).
    CData* Held(int i) const {
        const auto k = static_cast<std::size_t>(i);
        const auto& block = m_blocks[k / kBlockEntries];
        return block ? &block[k % kBlockEntries] : nullptr;
    }
    // Reads entry i of the source into block (empty, traced and false when the stream fails);
    // with bHold block is the entry itself, which is marked read.
    bool ReadEntry(int i, CData& block, bool bHold) const;
    // The length of entry i, read or not.
    std::uint64_t EntryLength(int i) const;
    // Every entry left in the stream at base + its offset.
    void Defer(BSE::CBufferedInputStream* stream, std::int64_t base, std::vector<std::uint32_t>&& offsets);

    mutable std::vector<std::unique_ptr<CData[]>> m_blocks; // ceil(count / kBlockEntries)
    mutable std::shared_ptr<const SIndexSource> m_pSource;
    mutable std::vector<bool> m_aPending;
    mutable int m_nPending = 0;
};

class CDictionary;

// The Font DICTs of a CID-keyed font; a copy holds copies of the dictionaries (model.cpp).
class CFontDicts : public std::vector<std::unique_ptr<CDictionary>> {
public:
    CFontDicts() = default;
    CFontDicts(const CFontDicts& other);
    CFontDicts& operator=(const CFontDicts& other);
    CFontDicts(CFontDicts&&) noexcept = default;
    CFontDicts& operator=(CFontDicts&&) noexcept = default;
    ~CFontDicts() = default;
};

// One font; a Font DICT of a CID-keyed font is the same type. SIDs are 16-bit, 0
// meaning absent unless said otherwise. The defaults are those Reset sets.
class CDictionary : public CTypes {
public:
    explicit CDictionary(CCFF* owner = nullptr);
    CDictionary& operator=(const CDictionary&) = delete;
    virtual ~CDictionary();

    // A copy of every value, table and INDEX (its Font DICTs copied too), owned by newOwner.
    std::unique_ptr<CDictionary> Copy(CCFF* newOwner) const;

    // Every value to its default, counts 0, CharStrings and Subrs emptied, offsets 0.
    void Reset();
    // Deletes the Font DICTs, charset and FDSelect, then Reset.
    void Clear();
    // Copies the Top and Private DICT values and the local Subrs of the source by
    // writing and parsing them again (charset, encoding, CharStrings, Font DICTs and
    // FDSelect are not copied). True.
    bool CopyFrom(const CDictionary& source);

    // The DICT encoders (writer.cpp): the block is resized to the bytes written.
    void WriteTopDict(CData& out) const;
    void WritePrivateDict(CData& out) const;

    // The text dump (dump.cpp). DumpToFile with a null or empty path makes a new file
    // in the current folder named after the first font name; false when the file
    // cannot be made.
    bool DumpToFile(const char* path) const;
    bool Dump(std::FILE* file) const;

    // True for a CID-keyed font (a Registry SID is set).
    bool IsCIDFont() const { return Registry != 0; }
    int GetGlyphCount() const { return charStrings.count; }
    int GetFDCount() const { return static_cast<int>(fdArray.size()); }
    // The dictionary that holds the Private values of a glyph: fdArray[fdSelect[glyph]]
    // of a CID-keyed font, this dictionary otherwise (also when the glyph has none).
    const CDictionary& GetGlyphDictionary(int glyph) const;

    std::uint16_t encoding[256];
    std::vector<std::uint16_t> charset; // SID (or CID) per glyph
    std::int32_t PaintType;
    std::int32_t FontType;
    std::int32_t CharstringType;
    double FontMatrix[6];
    bool bFontMatrix; // FontMatrix present
    double FontBBox[4];
    std::int32_t UniqueID;
    double StrokeWidth;
    std::int32_t XUID[16];
    std::int32_t nXUID;
    std::int32_t FID;
    std::uint16_t version, Notice, Copyright, FullName, FamilyName, Weight;
    double ItalicAngle;
    bool isFixedPitch;
    double UnderlinePosition;
    double UnderlineThickness;
    std::uint16_t PostScript;
    std::int32_t initialRandomSeed;
    double BlueValues[14];
    std::int32_t nBlueValues;
    double OtherBlues[10];
    std::int32_t nOtherBlues;
    double FamilyBlues[14];
    std::int32_t nFamilyBlues;
    double FamilyOtherBlues[10];
    std::int32_t nFamilyOtherBlues;
    double BlueScale;
    std::int32_t BlueShift;
    std::int32_t BlueFuzz;
    double StdHW;
    double StdVW;
    double StemSnapH[12];
    std::int32_t nStemSnapH;
    double StemSnapV[12];
    std::int32_t nStemSnapV;
    bool ForceBold;
    std::int32_t LanguageGroup;
    std::int32_t lenIV;
    double ExpansionFactor;
    double defaultWidthX;
    double nominalWidthX;
    std::uint16_t Registry, Ordering;
    std::int32_t Supplement;
    double CIDFontVersion; // a real in practice (2.004): an integer would lose it
    std::int32_t CIDFontRevision, CIDFontType, CIDCount, UIDBase;
    CFontDicts fdArray;                                // the Font DICTs
    std::vector<std::uint8_t> fdSelect;                // Font DICT index per glyph
    std::uint16_t FontName;
    std::int32_t SyntheticBase;
    std::uint16_t BaseFontName;
    std::int32_t BaseFontBlend[48];
    std::int32_t nBaseFontBlend;
    // Offsets as found in or written to the DICT (Subrs relative to the Private DICT).
    std::int64_t privateOffset, privateSize, subrsOffset, charsetOffset, encodingOffset, charStringsOffset,
        fdArrayOffset, fdSelectOffset;
    CIndex charStrings; // one entry per glyph
    CIndex subrs;       // the local subroutines
    CCFF* owner;        // strings and global subroutines (not owned)

private:
    CDictionary(const CDictionary&) = default;
};

// A font set.
class CCFF : public CTypes {
public:
    CCFF();
    CCFF(const CCFF&) = delete;
    CCFF& operator=(const CCFF&) = delete;
    virtual ~CCFF();

    // Header defaults, empty slots (the fonts are not deleted: their new holder has
    // taken them), repaired flag cleared. The INDEXes keep their contents.
    void Reset();
    // Deletes the fonts of all slots, then Reset.
    void Clear();

    CDictionary* GetFont(int slot) const { return slot >= 0 && slot < kMaxFonts ? fonts[slot] : nullptr; }
    // The number of fonts, from the Name INDEX.
    int GetFontCount() const { return names.count; }

    // Reads a font set (reader.cpp); with check every glyph of font 0 is run. With
    // bDeferGlyphs the CharStrings and the global and local Subrs stay in the stream until a
    // glyph or subroutine is asked for (the model keeps a reference to the stream) and check
    // runs none of them.
    bool Read(BSE::CBufferedInputStream* stream, bool check, bool bDeferGlyphs = false);
    // Makes this a copy of the source: a deferred INDEX shares its stream.
    void CopyFrom(const CCFF& source);
    // Writes the font set (writer.cpp); the fonts' offsets are set to the written
    // layout. False without a usable stream, for no fonts or more than kMaxFonts, a
    // Name INDEX that does not match the Top DICT INDEX, an empty slot, a CID-keyed
    // font without Font DICTs, or when the stream refuses data.
    bool Write(BSE::CBufferedOutputStream* stream);

    // The string of a SID, or null (SID 0 or undefined; traced).
    const char* GetString(int sid) const;
    // The SID of a string, appended to the String INDEX when it is new; 0 for a
    // null or empty string and when the String INDEX is full.
    std::uint16_t GetSID(const char* text);

    std::uint8_t major, minor, hdrSize, offSize;
    CDictionary* fonts[kMaxFonts]; // owned; slot i is Name INDEX entry i
    CIndex names;
    CIndex topDicts;
    CIndex strings; // SID 391 onwards
    CIndex globalSubrs;
    bool repaired;
};

// One step of the Type 1 charstring and eexec encryption over a shared 16-bit state.
unsigned char EncryptByte(unsigned char plain, std::uint16_t& state);
unsigned char DecryptByte(unsigned char cipher, std::uint16_t& state);

// The trace component of this library.
inline constexpr const char* kTraceComponent = "CFF";

} // namespace CFF
