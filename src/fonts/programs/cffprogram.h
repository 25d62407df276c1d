// The font-program interface over a CFF font model: bare CFF programs (name-keyed or
// CID-keyed) and the CFF part of an OpenType program. The model holds one font, the
// first of its Name INDEX.
#pragma once

#include "fonts/cff/cff.h"
#include "fonts/programs/fontprogram.h"

namespace PDF {

class CFontProgramType1C : public CFontProgram {
public:
    CFontProgramType1C();
    ~CFontProgramType1C() override;

    bool IsCIDFont() override;
    int GetOutlineFormat() override { return 3; }
    int GetFontFileFormat() override { return 3; }
    const char* GetFileNameFormat() override { return "fnt%d.cff"; }
    bool Read(BSE::CBufferedInputStream* stream, const unsigned short* fontName, bool tolerant) override;
    bool Write(BSE::CBufferedOutputStream* stream) override;
    bool WriteInstallable(BSE::CBufferedOutputStream* stream, IFontView* font, const char* fileName, bool flag1,
                          bool flag2) override;
    bool ReduceCMaps(unsigned int) override { return true; }
    bool Normalize() override { return true; }
    const unsigned short* GetFontName() override;
    int GetFirstChar() override;
    int GetLastChar() override;
    const double* GetWidths() override;
    const char* const* GetGlyphNames() override;
    bool SetGlyphNames(const char* const* names) override;
    const char* const* GetEncoding() override;
    const unsigned short* GetUnicodes() override;
    bool GetFontMatrix(double matrix[6]) override;
    const char* GetFontStretch() override { return "Normal"; }
    int GetFontWeight() override { return 400; }
    unsigned int GetFlags() override;
    bool GetFontBBox(double box[4]) override;
    double GetItalicAngle() override;
    double GetAscent() override;
    double GetDescent() override;
    double GetLeading() override { return 0; }
    double GetCapHeight() override { return 0; }
    double GetXHeight() override { return 0; }
    double GetStemV() override;
    double GetStemH() override;
    const unsigned short* GetCodeToGlyphMap(int n, bool symbolic, const char* const* names,
                                            const unsigned short* unicodes = nullptr) override;
    const unsigned short* GetUnicodeToGlyphMap(int n, const unsigned short* unicodes) override;
    const unsigned short* GetGlyphToCodeMap() override;
    bool GetUnicodeRanges(CToUnicode::CRangeList&, CToUnicode::CRangeList&) override { return false; }
    int GetCodeCount(bool simple) override;
    int GetCodeBase() override { return IsCIDFont() ? 0x8000 : 0xF000; }
    int GetGlyphCount() override;
    bool HasGlyph(int glyph) override;
    const COutline* GetOutline(int glyph, bool hints) override;
    bool SetFontName(const unsigned short* name) override;
    bool SetEncoding(const char* const* names) override;
    bool SetFontStretch() override { return true; }
    bool SetFontWeight(int weight) override;
    bool SetFlags(unsigned int flags) override;
    bool ExtendFontBBox(double llx, double lly, double urx, double ury) override;
    bool SetItalicAngle(double angle) override;
    bool SetAscent(double value) override;
    bool SetDescent(double value) override;
    bool SetLeading(double) override { return true; }
    bool SetCapHeight(double) override { return true; }
    bool SetXHeight(double) override { return true; }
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

    CFF::CCFF& GetModel() { return m_cff; }
    // After a merge that answered 1: the merged glyph order, 0x10000 | own index or
    // 0x20000 | index in the other program.
    const std::vector<std::uint32_t>& GetMergeGlyphList() const { return m_aMergeList; }
    // The font of the model (null before a successful Read).
    CFF::CDictionary* GetFont() const { return m_cff.GetFont(0); }
    // The font matrix that applies to a glyph (Top DICT and its Font DICT).
    void GetGlyphMatrix(int glyph, double matrix[6]) const;

private:
    // The program converted into a Type 1 font with PFB segments for the PDF font (its PFM
    // beside the output with install); type1install.cpp.
    bool WriteType1(BSE::CBufferedOutputStream* stream, IFontView* font, const char* fileName, bool install,
                    bool unicode);
    const char* GlyphName(int glyph) const;
    // The first glyph of every SID, built on first use and dropped when the glyphs change.
    const std::vector<int>& SIDs();
    void DropSIDs() { m_aSIDIndex.clear(); }

    std::vector<int> m_aSIDIndex;

    CFF::CCFF m_cff;
    std::vector<std::uint32_t> m_aMergeList;
    std::vector<unsigned short> m_aCIDs;
    bool m_bCIDs = false;
    unsigned short m_aName[128] = {};
};

} // namespace PDF
