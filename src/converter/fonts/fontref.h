// The converter's record of what it decided for one font (CFontRef) and for one font program
// that several fonts may share (CFontDescRef). Font preparation fills both before the copy;
// the writers of fonts, descriptors and ToUnicode streams read them during the copy.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/codeset.h"
#include "base/compactvector.h"
#include "base/object.h"
#include "pdf/objects/object.h"

namespace PDF {

class CFont;
class CFontDescriptor;
class CFontFile;
class CParkedFontProgram;
class CFontProgram;
class CEncoding;
class CToUnicode;
class CToUnicodeGuesser;
class IToUnicode;

class CFontDescRef {
public:
    CFontDescRef() = default;
    ~CFontDescRef();
    CFontDescRef(const CFontDescRef&) = delete;
    CFontDescRef& operator=(const CFontDescRef&) = delete;

    CObjectPtr m_pDescriptor;
    CFontProgram* m_pOwnedProgram = nullptr;
    CFontProgram* m_pProgram = nullptr;
    unsigned char m_bProgramChanged = 0;
    unsigned char m_bOwnDesign = 1;
    unsigned char m_bCIDSetWanted = 0;
    unsigned char m_bCharSetWanted = 0;
    unsigned char m_bShared = 0;
    unsigned char m_bStandardFont = 0;
    unsigned char m_bHadProgram = 0;
    uint32_t m_nProgramOptions = 0;
    uint32_t m_nNewFlags = 0;
    unsigned char m_bMultipleMasterInstance = 0;
    unsigned char m_bSimulateBold = 0;
    // The program holds the glyphs that its first font shows, no more: no other font shares it.
    unsigned char m_bShownGlyphsOnly = 0;
    // The program is a CFF program made of a composite font's Type 1 program: its CIDs reach their
    // glyphs through the charset that the CIDToGIDMap rebuild gives it.
    unsigned char m_bFromType1 = 0;
    // For an installed program loaded for a simple font, a hash of the font's widths (0: none):
    // only simple fonts of the same widths share it, as its advances become their widths.
    std::size_t m_nMetrics = 0;
    // Per glyph, whether a font's width gave its advance: fonts after it keep that advance.
    std::vector<unsigned char> m_advanceGiven;
    // Per glyph, the advance a font's width gave it (NaN: none), kept in the record of the
    // programs of one font file, whose references may each read a program of their own.
    std::vector<double> m_advanceWidths;
    // The reference whose record this one follows (null: none; itself for its own program).
    CFontDescRef* m_pAdvanceRecord = nullptr;
    // Gives the program the advances of the record: every program of one font file written
    // alike. True when the record has any.
    bool ApplyAdvances(CFontProgram* pProgram) const;
    bool HasAdvances() const { return m_pAdvanceRecord != nullptr && !m_pAdvanceRecord->m_advanceWidths.empty(); }
    int32_t m_nCIDToGIDMapState = 0;

    // While no page uses the fonts of the reference (between the preparation and the first
    // use in the copy, and between uses in the copy) the program is kept compactly (Park): the
    // reference's own program in m_pParked, a font file's program in that file (m_pFile);
    // m_pProgram and m_pOwnedProgram are null meanwhile. Unpark parses it again and sets them
    // as they were.
    std::unique_ptr<CParkedFontProgram> m_pParked;
    // The font file whose program m_pProgram is, once parked there or kept parsed as large.
    CFontFile* m_pFile = nullptr;
    unsigned char m_bFileParked = 0;
    // The font file's program (in m_pFile) is large: it stays parsed rather than parked while
    // the large programs kept parsed stay within their budget (CConverter::KeepsProgramParsed).
    unsigned char m_bLargeFileProgram = 0;
    // Listed among the references whose program may be parked again (see CConverter), and the
    // release interval of its last use.
    unsigned char m_bParkListed = 0;
    uint32_t m_nLastUse = 0;
    // The size of the reference's own program when it was last parked (0: never); for a large
    // program of a font file (m_bLargeFileProgram), its size as KeepsProgramParsed took it.
    std::size_t m_nParkedBytes = 0;
    // The font references of the preparation that point here: m_nRefCount entries of
    // CConverter::m_descRefMembers from m_nFirstRef (set when the preparation ends).
    uint32_t m_nFirstRef = 0;
    uint32_t m_nRefCount = 0;
    bool IsParked() const { return m_pParked != nullptr || m_bFileParked; }
    // Parks the program: its own when owned, else that of the font file, which must hold it
    // (the file parked before when null). A program with a subset tag only with bWritten (its
    // font file is written: the tag is read no more). False, nothing changed, when it cannot
    // be parked.
    bool Park(CFontFile* pFile, bool bWritten);
    void Unpark();
    // Drops the program, parsed or parked, and the font file it was parked in: for a reference
    // whose fonts are gone.
    void DropProgram();
};

// One for every font of the input: the members are ordered to keep it small, and what few
// references have is in SOwned.
class CFontRef {
public:
    CFontRef() = default;
    ~CFontRef();
    CFontRef(const CFontRef&) = delete;
    CFontRef& operator=(const CFontRef&) = delete;

    // Renumbering of codes through the remap table: on makes the identity table unless one
    // exists, off frees it.
    void EnableRemap(bool bOn);
    // The remap entry of a code (the code itself without table or outside it).
    int Remap(int nCode) const;
    // The used mark of a code (false outside the table or without one).
    bool IsUsed(int nCode) const;
    // The glyph of a code through the map (the code itself without map, 0xFFFF outside it).
    unsigned int GetGlyph(int nCode) const;

    // What few references own, made on first use (Own): used codes changed here, width
    // corrections, the renumbering table, a generated ToUnicode, the guess, the glyph map of the
    // reference's own and the replacement encoding.
    struct SOwned {
        CCodeSet m_usedCodes;
        BSE::CCompactVector<int32_t> m_widthCorrections;
        BSE::CCompactVector<int32_t> m_remap;
        CToUnicode* m_pToUnicode = nullptr;
        CToUnicodeGuesser* m_pGuess = nullptr;
        BSE::CCompactVector<unsigned short> m_ownedMap;
        CEncoding* m_pEncoding = nullptr;
    };
    SOwned& Own();
    // Read without making them: empty tables and null pointers for a reference without.
    const BSE::CCompactVector<int32_t>& GetWidthCorrections() const;
    const BSE::CCompactVector<int32_t>& GetRemapTable() const;
    CToUnicode* GetOwnedToUnicode() const { return m_pOwned != nullptr ? m_pOwned->m_pToUnicode : nullptr; }
    CToUnicodeGuesser* GetGuess() const { return m_pOwned != nullptr ? m_pOwned->m_pGuess : nullptr; }
    // Whether the used codes are the reference's own (changed here).
    bool OwnsUsedCodes() const { return m_pOwned != nullptr && m_pUsedCodes == &m_pOwned->m_usedCodes; }
    // The replacement encoding (SetEncoding), null for none.
    CEncoding* GetReplacementEncoding() const { return m_pOwned != nullptr ? m_pOwned->m_pEncoding : nullptr; }
    // Whether the glyph map is the reference's own (SetOwnedMap), a table of at least one value.
    bool OwnsGlyphMap() const {
        return m_pOwned != nullptr && !m_pOwned->m_ownedMap.empty() && m_pGlyphMap == m_pOwned->m_ownedMap.data();
    }
    // The glyph map as the reference's own, to change (OwnsGlyphMap must hold).
    unsigned short* OwnedGlyphMap() { return m_pOwned->m_ownedMap.data(); }

    CFont* m_pFont = nullptr;
    CFontDescRef* m_pDescRef = nullptr;
    // The used codes: the font's (GetUsedCodes) or, once changed here, the owned ones
    // (OwnsUsedCodes); null when the reference keeps no used codes.
    CCodeSet* m_pUsedCodes = nullptr;
    // The glyph map: the font's, the reference's own (SOwned::m_ownedMap, SetOwnedMap) or one of
    // the program-wide pool of equal maps, which nobody changes (m_bMapShared, ShareGlyphMap).
    const unsigned short* m_pGlyphMap = nullptr;
    std::unique_ptr<SOwned> m_pOwned;
    int32_t m_nCodeCount = 0;
    unsigned char m_bGuessComputed = 0;
    unsigned char m_bSymbolic = 0;
    unsigned char m_bCompositeRewrite = 0;
    unsigned char m_bRemap = 0;
    unsigned char m_bProgramRemoved = 0;
    unsigned char m_bTextDropped = 0;
    unsigned char m_bRemappedForUnicode = 0;
    // The font's own program was found equal to an installed font, which replaces it.
    unsigned char m_bReplaced = 0;
    unsigned char m_bMapShared = 0;
};

// A new font reference for the font (its m_pFont): code count and used codes from the font,
// the symbolic decision computed when still unknown. The caller owns it.
std::unique_ptr<CFontRef> MakeFontRef(CFont* pFont);
// The replacement encoding when there is one, else the font's own.
CEncoding* GetEncoding(CFontRef* pRef, CFont* pFont);
// The generated ToUnicode, else the replacement encoding, else the font's own mapping.
const IToUnicode* GetToUnicode(CFontRef* pRef, CFont* pFont);
// The generated ToUnicode; made over the replacement encoding (from the font's /ToUnicode
// stream when it has one) when missing; without replacement the font's own ToUnicode object.
CToUnicode* GetOrCreateToUnicode(CFontRef* pRef, CFont* pFont);
// Whether reading the font's /ToUnicode CMap skipped entries it could not read.
bool IsToUnicodeRepaired(CFont* pFont);
// Whether the mapping gives characters: it has mappings, and none is a number (a CMap of CIDs
// given as the /ToUnicode, or the Identity name), which names no character.
bool GivesCharacters(const IToUnicode* pMap);
// Whether the font's dictionary has a /ToUnicode CMap stream that was read as the font's map:
// the copy keeps a map for it also where none of the codes shown has text in it, so that those
// codes read as no text, as in the input (without a map, readers make text from the codes).
bool HasInputToUnicodeMap(CFont* pFont);
// The guess of the font (asked for once, also when it was null), else GetToUnicode.
const IToUnicode* GetUnicodeMapping(CFontRef* pRef, CFont* pFont);

// False for values that do not stand for a real character of the code: controls below U+0020,
// private-use mirrors of the code (U+E000 + code pattern, U+F100/U+F200 + code), U+FEFF,
// U+FFF9 to U+FFFF, surrogates and values beyond U+10FFFF.
bool IsRealUnicode(unsigned int nUnit, int nCode);
// The Unicode of a code as one value: its one unit, or the code point of its surrogate pair; 0
// when the map gives the code no unit or more than one character.
char32_t CodePointOf(const IToUnicode* pMap, int nCode);
// CodePointOf each of the first n codes (0 from U+10000 on, which a map does not hold).
std::vector<char32_t> CodePointsOf(const IToUnicode* pMap, int n);
// Gives the reference the map as its own glyph map (the pooled one it held is given back).
void SetOwnedMap(CFontRef* pRef, BSE::CCompactVector<unsigned short>&& map);
// Gives the reference a pooled glyph map with the n values (0xFFFF beyond pMap's count when
// pMap is null): references of equal maps share one, which nobody changes; a change makes it
// the reference's own first (SetOwnedMap).
void ShareGlyphMap(CFontRef* pRef, const unsigned short* pMap, std::size_t n);
// Makes the used codes the reference's own copy (of the codes below its count) so that changes
// do not reach the font; nothing without used codes or when they are its own already.
void OwnUsedCodes(CFontRef* pRef);
// Moves a code to a new code (-1 drops it, -2 - c draws code c as outline), keeping the used
// marks and the Unicode text of the new code.
void RemapCode(CFontRef* pRef, CFont* pFont, int nCode, int nNewCode);
// The glyph name of every code below the count (null where the encoding has none); empty
// without an encoding.
std::vector<const char*> GetGlyphNameTable(const CEncoding* pEncoding, int nCount);
// The texts by which a TrueType program finds the glyphs of names (GetGlyphNameTable's) that the
// glyph list does not know: the font's GetGlyphLookupTexts over the reference's ToUnicode.
std::vector<unsigned short> GlyphLookupTexts(CFontRef* pRef, CFont* pFont, const std::vector<const char*>& names);
// Gives the reference its replacement encoding (owned from then on; null removes it) and,
// when the font has a /ToUnicode mapping or codes are renumbered, a generated ToUnicode that
// keeps the text of every shown code (flag 0x400 when one is kept).
void SetEncoding(CFontRef* pRef, CEncoding* pEncoding, CFont* pFont);
// The CFF part of an OpenType program as a new program (owned by the caller), null when there
// is none: name-keyed for simple fonts; for composite fonts CID-keyed with each glyph's CID the
// code that reaches it (through the font's Unicode values), null when two shown codes need
// one glyph or no Unicode values are known.
CFontProgram* ExtractCFF(CFontProgram* pProgram, CFont* pFont, int nCodes, const CCodeSet* pUsed);
// The glyph-to-CID table of a composite font's CFF: every glyph that a code reaches (through
// the map; the code itself without one) takes that code, a shown code winning over one that is
// not; every other glyph the next CID from 1 up that is neither given nor shown. False when two shown codes
// (or any two codes without a used table) need one glyph or the CIDs pass 65534.
bool BuildGlyphCids(const unsigned short* pMap, int nCodes, int nGlyphs, const CCodeSet* pUsed,
                    std::vector<unsigned short>& cids);
// The CID-keyed CFF part of an OpenType program made a bare name-keyed CFF program for a simple
// font (owned by the caller): .notdef and the glyphs that the map gives the codes (the used ones
// with a used table), each named by the code's glyph name (a code without one by "c" and the
// code), codes of one name sharing a glyph, with the built-in encoding of those codes; map
// becomes the codes' glyphs in it. Null for another program or when the conversion fails.
CFontProgram* MakeNameKeyedCFF(CFontProgram* pProgram, const unsigned short* pMap, int nCodes, const CCodeSet* pUsed,
                               const std::vector<const char*>& names, std::vector<unsigned short>& map);
// A Type 1 program as a new CFF program (owned by the caller); null when it cannot be imported.
CFontProgram* ConvertType1ToCFF(CFontProgram* pProgram);
// A bare CFF program read name-keyed (without Font DICTs: its glyphs are reached by their names)
// whose DICTs set the CID keys all the same (a ROS in a damaged Private DICT) as a new program
// (owned by the caller) without them: the name-keyed font viewers draw. Null for another program.
CFontProgram* DropStrayCIDKeys(CFontProgram* pProgram);
// Grows every per-code table of the reference (and of the font) to the new count.
void GrowCodeTables(CFontRef* pRef, CFont* pFont, int nNewCount);
// The font's name as it reports it (with a subset tag), at most 255 units.
std::u16string GetFontName(CFont* pFont);
// The name by which fonts are looked up: the subset tag and every blank removed.
std::u16string GetFontLookupName(const std::u16string& name);
// Whether the dictionary of a simple font gives its widths: an integer /FirstChar and a
// /Widths array.
bool HasWidthsArray(CFont* pFont);
// Whether two glyphs of two programs have the same outline (compounds compared to a bounded
// depth).
bool IsSameGlyph(CFontProgram* pA, int nGlyphA, CFontProgram* pB, int nGlyphB);
// The key of a font whose program was made for it alone: "<descriptor number>-" and 32
// upper-case hexadecimal digits (as many as fit). False, with only the prefix written, when
// the font has no name or no widths.
bool GetFontKey(char* szBuffer, int nSize, CFont* pFont, CFontDescriptor* pDescriptor);

} // namespace PDF
