// The font-program interface over an OpenType font with CFF outlines ('OTTO'): two
// complete programs, one over the sfnt tables (cmap, hmtx, OS/2, post, name, ...) and
// one over the CFF font of the 'CFF ' table, each operation forwarded to one of them,
// applied to both or combined from both. The glyph-usage buffer belongs to this
// program and is lent to a part for the calls that need it.
#pragma once

#include "fonts/programs/cffprogram.h"
#include "fonts/programs/truetypeprogram.h"

namespace PDF {

class CFontProgramOpenType : public CFontProgram {
public:
    CFontProgramOpenType();
    ~CFontProgramOpenType() override;

    bool IsCIDFont() override;
    int GetOutlineFormat() override;
    int GetFontFileFormat() override { return 3; }
    const char* GetFileNameFormat() override { return "fnt%d.otf"; }
    bool Read(BSE::CBufferedInputStream* stream, const unsigned short* fontName, bool tolerant) override;
    bool Write(BSE::CBufferedOutputStream* stream) override;
    bool WriteInstallable(BSE::CBufferedOutputStream* stream, IFontView* font, const char* fileName, bool flag1,
                          bool flag2) override;
    bool ReduceCMaps(unsigned int flags) override;
    bool Normalize() override;
    const unsigned short* GetFontName() override { return m_table.GetFontName(); }
    int GetFirstChar() override { return m_table.GetFirstChar(); }
    int GetLastChar() override { return m_table.GetLastChar(); }
    const double* GetWidths() override;
    const char* const* GetGlyphNames() override { return m_outline.GetGlyphNames(); }
    bool SetGlyphNames(const char* const* names) override { return m_outline.SetGlyphNames(names); }
    const char* const* GetEncoding() override { return m_outline.GetEncoding(); }
    const unsigned short* GetUnicodes() override { return m_table.GetUnicodes(); }
    bool GetFontMatrix(double matrix[6]) override;
    const char* GetFontStretch() override { return m_table.GetFontStretch(); }
    int GetFontWeight() override { return m_table.GetFontWeight(); }
    unsigned int GetFlags() override { return m_table.GetFlags(); }
    bool GetFontBBox(double box[4]) override;
    double GetItalicAngle() override { return m_table.GetItalicAngle(); }
    double GetAscent() override;
    double GetDescent() override;
    double GetLeading() override { return m_table.GetLeading(); }
    double GetCapHeight() override { return m_table.GetCapHeight(); }
    double GetXHeight() override { return m_table.GetXHeight(); }
    double GetStemV() override { return m_table.GetStemV(); }
    double GetStemH() override { return m_table.GetStemH(); }
    const unsigned short* GetCodeToGlyphMap(int n, bool symbolic, const char* const* names,
                                            const unsigned short* unicodes = nullptr) override;
    const unsigned short* GetUnicodeToGlyphMap(int n, const unsigned short* unicodes) override;
    const unsigned short* GetGlyphToCodeMap() override { return m_outline.GetGlyphToCodeMap(); }
    bool GetCodePageRange(unsigned int& range1, unsigned int& range2) override {
        return m_table.GetCodePageRange(range1, range2);
    }
    bool GetUnicodeRanges(CToUnicode::CRangeList& unicodeToGlyph, CToUnicode::CRangeList& glyphToUnicode) override {
        return m_table.GetUnicodeRanges(unicodeToGlyph, glyphToUnicode);
    }
    void GetSupplementaryGroups(std::vector<SCodePointGroup>& groups) override {
        m_table.GetSupplementaryGroups(groups);
    }
    int GetCodeCount(bool simple) override { return m_outline.GetCodeCount(simple); }
    int GetCodeBase() override { return m_table.GetCodeBase(); }
    int GetGlyphCount() override { return m_outline.GetGlyphCount(); }
    bool HasGlyph(int glyph) override { return m_outline.HasGlyph(glyph); }
    const COutline* GetOutline(int glyph, bool hints) override { return m_outline.GetOutline(glyph, hints); }
    bool SetFontName(const unsigned short* name) override;
    bool SetEncoding(const char* const* names) override { return m_outline.ReplaceEncoding(names); }
    bool SetFontStretch() override;
    bool SetFontWeight(int weight) override;
    bool SetFlags(unsigned int flags) override;
    bool ExtendFontBBox(double llx, double lly, double urx, double ury) override;
    bool SetItalicAngle(double angle) override;
    bool SetAscent(double value) override;
    bool SetDescent(double value) override;
    bool SetLeading(double value) override;
    bool SetCapHeight(double value) override;
    bool SetXHeight(double value) override;
    bool SetStemV(double value) override;
    bool SetStemH(double value) override;
    bool Subset(unsigned int options) override;
    bool CompleteSubset() override;
    int OnMerge(CFontProgram* other, unsigned int flags) override;
    void HashFont(BSE::CHashFunction& hash) override;
    void HashGlyph(BSE::CHashFunction& hash, int glyph, bool flag) override;
    int DuplicateGlyph(int glyph, int code, const char* name) override;
    bool SetAdvance(int glyph, double width) override;
    std::int64_t GetLength1() override { return 0; }

    // The outline program as a program of its own (the caller owns it): a copy of the bare
    // CFF font for a CFF-based font, else the tables written and read again as a TrueType
    // font; the usage bytes go with it. Null when it cannot be made.
    CFontProgram* Clone();

    CFontProgramTrueType& GetTablePart() { return m_table; }
    CFontProgramType1C& GetOutlinePart() { return m_outline; }

private:
    // Runs f with the usage buffer lent to the part (it comes back afterwards).
    template <class F> auto Lend(CFontProgram& part, F&& f) -> decltype(f());
    // Applies a setter to the outline part, then the table part: the outline part's
    // result when the table part's is true.
    template <class F> bool SetBoth(F&& f);
    // Runs f (a write of the table part) with the CFF table holding the outline part's bytes,
    // which go again afterwards: between writes the outline part alone holds the font. False,
    // f not run, when the bytes cannot be made.
    template <class F> bool WithOutlineTable(F&& f);

    CFontProgramTrueType m_table;
    CFontProgramType1C m_outline;
};

} // namespace PDF
