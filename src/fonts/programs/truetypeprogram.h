// The font-program interface over a TrueType font model: embedded TrueType programs,
// installed .ttf files and members of collections. Metrics come from head, hhea, OS/2
// and post, codes and names from the cmap subtables and the post table.
#pragma once

#include <algorithm>
#include <utility>
#include <vector>

#include "base/codeset.h"
#include "fonts/programs/fontprogram.h"
#include "fonts/programs/glyphrangelist.h"
#include "fonts/truetype/ttf.h"

namespace PDF {

class CEncoding;

namespace FontProgramDetail {
// Little-endian 16- and 32-bit values into a hash.
void Feed16(BSE::CHashFunction& hash, unsigned value);
void Feed32(BSE::CHashFunction& hash, std::uint32_t value);
// The Unicode value of a code in one of the encoding blocks (0 when undefined).
unsigned short EncodingBlockUnicode(int block, unsigned code);
// Rebuilds a subtable as format 4 from (code, glyph) pairs with codes below 0xFFFF
// (sorted here; of pairs with the same code the lowest glyph stays) through the glyph
// range list.
void RebuildFormat4(TTF::CCMap::SRecord& r, std::vector<std::pair<unsigned, unsigned>>& pairs);
} // namespace FontProgramDetail

class CFontProgramTrueType : public CFontProgram {
public:
    CFontProgramTrueType();
    ~CFontProgramTrueType() override;

    bool IsCIDFont() override { return true; }
    int GetOutlineFormat() override { return 2; }
    int GetFontFileFormat() override { return 2; }
    const char* GetFileNameFormat() override { return "fnt%d.ttf"; }
    bool Read(BSE::CBufferedInputStream* stream, const unsigned short* fontName, bool tolerant) override;
    bool Write(BSE::CBufferedOutputStream* stream) override;
    bool WriteInstallable(BSE::CBufferedOutputStream* stream, IFontView* font, const char* fileName, bool flag1,
                          bool flag2) override;
    bool ReduceCMaps(unsigned int flags) override;
    bool Normalize() override;
    const unsigned short* GetFontName() override;
    int GetFirstChar() override { return 32; }
    int GetLastChar() override { return 255; }
    const double* GetWidths() override;
    const char* const* GetGlyphNames() override;
    bool SetGlyphNames(const char* const*) override { return false; }
    const char* const* GetEncoding() override;
    const unsigned short* GetUnicodes() override;
    bool GetFontMatrix(double matrix[6]) override;
    const char* GetFontStretch() override;
    int GetFontWeight() override;
    unsigned int GetFlags() override;
    bool GetFontBBox(double box[4]) override;
    double GetItalicAngle() override;
    double GetAscent() override;
    double GetDescent() override;
    double GetLeading() override;
    double GetCapHeight() override;
    double GetXHeight() override;
    double GetStemV() override { return 0; }
    double GetStemH() override { return 0; }
    const unsigned short* GetCodeToGlyphMap(int n, bool symbolic, const char* const* names,
                                            const unsigned short* unicodes = nullptr) override;
    const unsigned short* GetUnicodeToGlyphMap(int n, const unsigned short* unicodes) override;
    const unsigned short* GetGlyphToCodeMap() override;
    bool GetCodePageRange(unsigned int& range1, unsigned int& range2) override;
    bool GetUnicodeRanges(CToUnicode::CRangeList& unicodeToGlyph,
                          CToUnicode::CRangeList& glyphToUnicode) override;
    // The groups above the basic plane of the font's (3,10) subtable, else of the first other
    // that has such groups.
    void GetSupplementaryGroups(std::vector<SCodePointGroup>& groups) override;
    int GetCodeCount(bool simple) override { return simple ? 256 : GetGlyphCount(); }
    int GetCodeBase() override { return 0; }
    int GetGlyphCount() override { return m_font.m_maxp.m_nNumGlyphs; }
    bool HasGlyph(int glyph) override;
    const COutline* GetOutline(int glyph, bool hints) override;
    bool SetFontName(const unsigned short* name) override;
    bool SetEncoding(const char* const*) override { return true; }
    bool SetFontStretch() override { return true; }
    bool SetFontWeight(int weight) override;
    bool SetFlags(unsigned int flags) override;
    bool ExtendFontBBox(double llx, double lly, double urx, double ury) override;
    bool SetItalicAngle(double angle) override;
    bool SetAscent(double value) override;
    bool SetDescent(double value) override;
    bool SetLeading(double value) override;
    bool SetCapHeight(double) override { return true; }
    bool SetXHeight(double) override { return true; }
    bool SetStemV(double) override { return true; }
    bool SetStemH(double) override { return true; }
    bool Subset(unsigned int options) override;
    bool CompleteSubset() override;
    int OnMerge(CFontProgram* other, unsigned int flags) override;
    void HashFont(BSE::CHashFunction& hash) override;
    void HashGlyph(BSE::CHashFunction& hash, int glyph, bool flag) override;
    int DuplicateGlyph(int glyph, int code, const char* name) override;
    std::int64_t GetLength1() override { return m_font.m_nFileSize; }

    // The first subtable of the platform and encoding whose format is 0, 4 or 6; -1
    // when none.
    int FindCmap(int platform, int encoding) const;
    // The subtable for symbolic or non-symbolic use; -1 when none. A format-2 subtable
    // chosen is converted to format 4 (Windows) or 0 where it can be.
    int SelectCmap(bool symbolic);
    // Makes the font symbolic: its Unicode or Macintosh subtable becomes a (3,0) one with
    // the codes in 0xF000..0xF0FF. The other way is not possible (traced). True.
    bool SetSymbolic(bool symbolic);
    // Adapts the font to the widths a PDF font declares (thousandths, 256 codes, the first n
    // of them with the used codes when given): glyphs and advances are scaled in x, the font renamed.
    // False without a name or units per em.
    bool Tailor(const unsigned short* name, const char* const* names, const double* widths, int n,
                const CCodeSet* usage);
    // Gives a glyph another advance (thousandths of the em; the outline stays where it is).
    // False, nothing changed, for a glyph the font does not have or without units per em.
    bool SetAdvance(int glyph, double width) override;

    // Merges another subset of the same font into this one: 0 aborted or not a subset of the
    // same font (nothing changed), 1 merged, 2 the other adds nothing. Flag 1 (strict) asks
    // for equal glyph indexes. With a glyph list (entries 0x10000 | index of this font,
    // 0x20000 | index of the other), the merged glyph order is given.
    int MergeWith(CFontProgram* other, unsigned int flags, const std::vector<std::uint32_t>* glyphList);
    // The tables the merge requires equal (hinting programs, character-map count, glyph data
    // and vertical metrics present in both or neither); false traced.
    bool CheckMergeable(CFontProgramTrueType& other);
    // True when glyph a of this font equals glyph b of the other (components through the
    // glyph map of the other's indexes, filled on the way; with metrics also the advances
    // and side bearings). Component chains end at a depth bound and on cycles.
    bool CompareGlyphs(int a, CFontProgramTrueType& other, int b, std::vector<int>& map, bool metrics);

    // The outline of a glyph at a nesting depth (components are built too); owned by
    // the outline cache.
    const COutline* BuildOutline(int glyph, int depth);

    TTF::CTTF& GetModel() { return m_font; }
    // True while the glyphs are read from the font file as they are used (a program that Create
    // read with EGlyphReading::eWhenUsed, until a step that rewrites glyf reads the rest).
    bool ReadsGlyphsFromFile() const { return m_font.HasDeferredGlyphs(); }

private:
    const TTF::CCMap::SRecord* Cmap(int i) const {
        return i < 0 ? nullptr : &m_font.m_cmap.m_aRecords[static_cast<std::size_t>(i)];
    }
    // The glyph of a code in a format-4 segment.
    static unsigned SegmentGlyph(const TTF::CCMap::SRecord& r, std::size_t segment, unsigned code);
    // Visits every code of every real format-4 segment with its glyph.
    template <class F> static void ForEachCode(const TTF::CCMap::SRecord& r, F&& visit);
    // The length of OS/2 and post as read (their bytes may be dropped by a setter later).
    std::uint32_t OS2Length() const { return std::max(m_font.m_os2.m_nSize, m_nOS2Length); }
    std::uint32_t PostLength() const { return std::max(m_font.m_post.m_nSize, m_nPostLength); }
    const char* PostName(unsigned glyph) const;
    // The bytes of a glyph in glyf: false for an empty glyph or one outside the font.
    bool GlyphRange(int glyph, std::uint32_t& start, std::uint32_t& end) const;
    // Decodes a glyph into the glyf table's current glyph; false when empty or bad.
    bool DecodeGlyph(int glyph);
    // The points of a glyph with its components placed, in glyph order (the coordinates
    // anchored components are matched against); false when they cannot be had.
    bool FlatPoints(int glyph, int depth, std::vector<SPoint>& out, std::vector<unsigned char>& marks,
                    std::size_t& budget);
    void HashGlyphAt(BSE::CHashFunction& hash, int glyph, bool metrics, int depth,
                     std::vector<unsigned char>& marks, std::size_t& budget);
    // Maps the codes by the subtable; a code whose name (or text) the subtable may not resolve
    // is marked in unresolved (of n entries, where given). True when a code is so marked.
    bool MapCodes(const TTF::CCMap::SRecord& r, int n, bool symbolic, const char* const* names,
                  const unsigned short* unicodes, std::vector<unsigned char>* unresolvedCodes = nullptr);
    // The subtable of the Unicode tables: (3,1), else (3,0) (symbolic), else (1,0), else
    // the one for non-symbolic use; -1.
    int UnicodeCmap(bool& symbolic);
    // OS/2 first and last character from a format-4 subtable; the OS/2 bytes go.
    void SetCharIndexes(const TTF::CCMap::SRecord& r);
    void DropOS2();
    // Moves a chosen (3,0) subtable into the area 0xF000..0xF0FF.
    void RepairSymbolic(TTF::CCMap::SRecord& r);
    // Drops the caches built from the character maps.
    void DropCmapCaches();
    // Marks the subtables of a format the table is not written with (a damaged format number)
    // as invalid: the writer leaves them out, so none of them is one to keep or convert.
    void ForgetUnwrittenCmaps();
    // The parts of WriteInstallable: a rebuilt copy written, the character maps adapted
    // to the PDF font, the symbolic (3,0) subtable over 0xF000..0xF0FF.
    bool WriteRebuilt(BSE::CBufferedOutputStream* stream, IFontView* font, CEncoding* encoding, bool composite,
                      int n);
    void AdaptCmaps(IFontView* font, CEncoding* encoding, bool composite, bool symbolic, int n);
    void MakeSymbolCmap(int n);
    // The VORG records of the used glyphs under their new numbers.
    template <class F> void RenumberVerticalOrigins(const std::vector<std::uint16_t>& newIndex, F&& used);

    // The merge's parts (truetypemerge.cpp).
    bool GlyphBytes(int glyph, const unsigned char*& data, std::uint32_t& length);
    bool CompareAt(int a, CFontProgramTrueType& other, int b, std::vector<int>& map, bool metrics, int depth,
                   std::vector<unsigned char>& marks);
    int MergeCmapsAndGlyphs(CFontProgramTrueType& other, bool strict, std::vector<std::uint32_t>& list,
                            std::vector<int>& map);
    void BuildMerged(CFontProgramTrueType& other, const std::vector<std::uint32_t>& list,
                     const std::vector<int>& map);

    TTF::CTTF m_font;
    std::vector<unsigned short> m_aGlyphToCode;
    bool m_bGlyphToCode = false;
    std::uint32_t m_nOS2Length = 0, m_nPostLength = 0;
    unsigned short m_aName[256] = {};
};

template <class F> void CFontProgramTrueType::ForEachCode(const TTF::CCMap::SRecord& r, F&& visit) {
    const std::size_t segCount = std::min({r.GetSegCount(), r.m_aStartCode.size(), r.m_aEndCode.size(),
                                           r.m_aIdDelta.size(), r.m_aIdRangeOffset.size()});
    for (std::size_t i = 0; i + 1 < segCount; ++i)
        for (unsigned c = r.m_aStartCode[i]; c <= r.m_aEndCode[i] && c < 0xFFFF; ++c)
            visit(c, SegmentGlyph(r, i, c));
}

} // namespace PDF
