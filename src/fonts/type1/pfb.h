// The Type 1 font model: one Type 1 font program held in decoded form.
//
// The clear-text font dictionary and FontInfo, the Private values, the Subrs and
// CharStrings with their encryption removed, the data of a multiple-master font, the
// data of a CID-keyed font (filled by the CFF code), and the lengths of the three parts
// of the font file from the last read or write.
//
// Texts of the model (font names, glyph names, encoding entries, axis types) are not
// owned one by one: they point into the model's string pool or to one of the two
// shared texts, SharedNotdef() and SharedEmpty(). An encoding entry that is one of the
// two shared texts has no glyph; AddString gives the shared texts for ".notdef" and "",
// so every such entry of a model is one of them.
//
// Charstring and subroutine buffers handed to the model come from the C allocator
// (BSE::AllocateOrThrow) and are freed with free by whoever owns them; those the reader
// decrypts lie in one block of the model instead, which ReleaseCharString,
// SetCharString, SetSubr and Clear know and never free one by one.
//
// Bounds (the model's fixed capacities):
// - blue and stem arrays hold 14, 10, 14, 10, 12 and 12 values; longer arrays are cut
//   by the reader (with a trace);
// - at most 4 design axes and 16 masters: a font with more is read without its
//   multiple-master data (with a trace);
// - lenIV is read as -1 (no encryption) for any negative value and cut to 4096.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/memory.h"

namespace BSE {
class CBufferedInputStream;
class CBufferedOutputStream;
} // namespace BSE

namespace PDF {
class CObject;
class CString;
} // namespace PDF

namespace PFB {

// The one shared ".notdef" text and the one shared empty text.
const char* SharedNotdef();
const char* SharedEmpty();
// True for null and for the two shared texts: an encoding entry that names no glyph.
bool IsNoGlyph(const char* name);
// Whether CPFB::Write writes the glyph name as it is: regular PostScript characters only (no
// delimiter, nothing outside 0x21 to 0x7E), at most 127 bytes. It writes another name with "_"
// for those bytes, made unique, in its Encoding and CharStrings alike.
bool IsWrittenName(const char* name);

// Bytes handed out from a few large blocks that are freed together. Reserve makes one
// block of a known total; without a reservation a block grows the pool by at least half
// its size, so that a pool holds few blocks.
class CBytePool {
public:
    // One block with room for n more bytes, unless the last block has that room.
    void Reserve(std::size_t n);
    // n bytes (at least one), not initialised, valid until Clear.
    unsigned char* Allocate(std::size_t n);
    // Whether the pointer lies in one of the pool's blocks.
    bool Owns(const void* p) const;
    // The bytes of all blocks.
    std::size_t GetSize() const { return m_nTotal; }
    void Clear();

private:
    struct SFree {
        void operator()(unsigned char* p) const { BSE::Free(p); }
    };
    struct SBlock {
        std::unique_ptr<unsigned char, SFree> m_pData;
        std::size_t m_nSize;
    };
    std::vector<SBlock> m_aBlocks;
    std::size_t m_nUsed = 0; // in the last block
    std::size_t m_nTotal = 0;
};

class CPFB : public BSE::CThrowingNew {
public:
    static constexpr int kMaxBlueValues = 14;
    static constexpr int kMaxOtherBlues = 10;
    static constexpr int kMaxFamilyBlues = 14;
    static constexpr int kMaxFamilyOtherBlues = 10;
    static constexpr int kMaxStemSnap = 12;
    static constexpr int kMaxAxes = 4;
    static constexpr int kMaxMasters = 16;

    CPFB();
    virtual ~CPFB();
    CPFB(const CPFB&) = delete;
    CPFB& operator=(const CPFB&) = delete;

    // Every default of the model, nothing freed.
    void Init();
    // Frees everything the model owns, then Init.
    void Clear();

    // A pooled copy of the text: null for null; the shared ".notdef" for ".notdef"; the
    // shared empty text for ""; otherwise a new copy (equal texts are not merged).
    const char* AddString(const char* text);
    // The same for counted bytes: null for an empty string; the shared ".notdef" for
    // the seven bytes ".notdef"; otherwise a new zero-terminated copy.
    const char* AddString(const PDF::CString& text);
    const char* AddString(const unsigned char* data, std::size_t length);

    // A pooled copy of the font name becomes FontName and FullName (and the CID font
    // name of a CID-keyed model); a pooled copy of the family name becomes FamilyName.
    void SetFontName(const char* familyName, const char* fontName);

    bool IsMultipleMaster() const { return !m_aMasters.empty(); }
    // One coordinate per axis, in axis order: computes the weight vector.
    void SetDesignVector(const double* coordinates);
    // The sum over the masters of weight × value (0 without masters).
    double Blend(const double* values) const;

    // Reads a Type 1 font program (PFB, PFA or the three parts as a PDF font file
    // embeds them); with check every charstring is interpreted and the failing ones
    // emptied. False when the stream cannot be reset, "eexec" is missing, or the
    // PostScript program fails or defines no font.
    bool Read(BSE::CBufferedInputStream* stream, bool check);
    // Clears the model and fills it from a font dictionary.
    void Load(PDF::CObject* font);
    // Writes the font program, with PFB segment headers when pfb is set. False for a
    // null or invalid stream and when the stream reports a write error.
    bool Write(BSE::CBufferedOutputStream* stream, bool pfb);
    // Builds a plain Type 1 model of one instance into the destination (cleared first):
    // design = {weight, width, slant in degrees}; widths, when given, one requested
    // advance width per glyph. False, nothing done, without multiple-master data.
    bool CreateInstance(CPFB& destination, const double design[3], const double* widths);

    // Charstring and subroutine lengths are kept as 32-bit counts (a longer length is
    // cut to the largest one).
    // Replaces glyph i's charstring by a buffer of the C allocator (taken over).
    void SetCharString(int i, unsigned char* data, std::int64_t length);
    // Frees glyph i's charstring (unless it lies in the model's block); null, length 0.
    void ReleaseCharString(int i);
    // Moves the charstrings and subroutines that lie in the model's block into a block of
    // their size when they fill less than half of it (after glyphs were dropped).
    void CompactCharStrings();
    // Appends a glyph; its charstring buffer is taken over. Answers its index.
    int AddGlyph(const char* pooledName, unsigned char* data, std::int64_t length);
    // Makes the three glyph arrays n long, empty; glyph 0 is named ".notdef".
    void ResizeGlyphs(int n);
    // Makes the two Subrs arrays n long, empty.
    void ResizeSubrs(int n);
    void SetSubr(int i, unsigned char* data, std::int64_t length);
    // The first glyph with the name, or -1.
    int FindGlyph(const char* name) const;

    bool m_bPFB = false;
    bool m_bHexEncrypted = false;
    const char* m_szFontName = nullptr;
    const char* m_aszEncoding[256];
    std::int32_t m_iPaintType = 0;
    std::int32_t m_iFontType = 1;
    double m_adFontMatrix[6];
    double m_adFontBBox[4];
    std::int32_t m_iUniqueID = 0;
    double m_dStrokeWidth = 0;
    std::vector<const char*> m_aszGlyphNames;
    std::vector<unsigned char*> m_apCharStrings;
    std::vector<std::int32_t> m_anCharStringLengths;
    std::int32_t m_nGlyphs = 0;
    std::int32_t m_iFID = 0;
    const char* m_szVersion = nullptr;
    const char* m_szNotice = nullptr;
    const char* m_szCopyright = nullptr;
    const char* m_szFullName = nullptr;
    const char* m_szFamilyName = nullptr;
    const char* m_szWeight = nullptr;
    double m_dItalicAngle = 0;
    bool m_bIsFixedPitch = false;
    double m_dUnderlinePosition = -100;
    double m_dUnderlineThickness = 50;
    std::vector<unsigned char*> m_apSubrs;
    std::vector<std::int32_t> m_anSubrLengths;
    std::int32_t m_nSubrs = 0;
    double m_adBlueValues[kMaxBlueValues];
    std::int32_t m_nBlueValues = 0;
    double m_adOtherBlues[kMaxOtherBlues];
    std::int32_t m_nOtherBlues = 0;
    double m_adFamilyBlues[kMaxFamilyBlues];
    std::int32_t m_nFamilyBlues = 0;
    double m_adFamilyOtherBlues[kMaxFamilyOtherBlues];
    std::int32_t m_nFamilyOtherBlues = 0;
    double m_dBlueScale = 0.039625;
    std::int32_t m_iBlueShift = 7;
    std::int32_t m_iBlueFuzz = 1;
    double m_dStdHW = 0;
    double m_dStdVW = 0;
    double m_adStemSnapH[kMaxStemSnap];
    std::int32_t m_nStemSnapH = 0;
    double m_adStemSnapV[kMaxStemSnap];
    std::int32_t m_nStemSnapV = 0;
    bool m_bForceBold = false;
    std::int32_t m_iLanguageGroup = 0;
    std::int32_t m_iLenIV = 4;
    double m_dExpansionFactor = 0.06;
    const char* m_szCIDFontName = nullptr;
    const char* m_szRegistry = nullptr;
    const char* m_szOrdering = nullptr;
    std::int32_t m_iSupplement = 0;
    std::int32_t m_iCIDFontVersion = 0;
    std::int32_t m_iCIDFontRevision = 0;
    std::int32_t m_iCIDFontType = 0;
    std::int32_t m_iCIDCount = 8720;
    std::int32_t m_iUIDBase = 0;
    std::int32_t m_nFDs = 0;
    std::vector<std::unique_ptr<CPFB>> m_aFDArray;
    std::vector<unsigned char> m_abFDSelect;
    std::int32_t m_nAxes = 0;
    std::int32_t m_nMasters = 0;
    std::vector<std::unique_ptr<CPFB>> m_aMasters;
    std::vector<double> m_adWeightVector;
    std::vector<double> m_adBlendDesignPositions;
    std::vector<double> m_adBlendDesignMap;
    std::vector<const char*> m_aszBlendAxisTypes;
    double m_dForceBoldThreshold = 0;
    double m_adDesignVector[kMaxAxes];
    std::int64_t m_nLength1 = 0;
    std::int64_t m_nLength2 = 0;
    std::int64_t m_nLength3 = 0;
    // Set by Read when it had to correct the program: m_bRepaired when it completed or cut
    // what the program gives (a missing .notdef glyph, an oversized lenIV), m_bDamaged when
    // the data end before what the segment headers announce.
    bool m_bRepaired = false;
    bool m_bDamaged = false;
    // The number of pooled texts.
    std::int32_t m_nStrings = 0;

private:
    void FreeGlyphs();
    void FreeSubrs();
    // Frees a charstring or subroutine buffer unless it lies in the block.
    void FreeBytes(unsigned char* data);
    // The room Load reserves: the pooled texts of the font dictionary, and the
    // decrypted charstrings and subroutines.
    void ReserveFor(PDF::CObject* font);
    // A stored charstring or subroutine decrypted into the block (null for no bytes).
    unsigned char* DecryptIntoBlock(const PDF::CString& stored, std::int64_t& plainLength);

    CBytePool m_texts;
    CBytePool m_charStrings;
};

} // namespace PFB
