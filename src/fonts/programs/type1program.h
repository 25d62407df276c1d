// The font-program interface over a Type 1 font model (embedded FontFile streams,
// installed PFB and PFA fonts).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "fonts/programs/fontprogram.h"
#include "fonts/type1/pfb.h"

namespace PFM {
class CPFM;
} // namespace PFM

namespace PDF {

class CGlyphNameIndex;

class CFontProgramType1 : public CFontProgram {
public:
    CFontProgramType1();
    ~CFontProgramType1() override;

    bool IsCIDFont() override;
    int GetOutlineFormat() override { return 1; }
    int GetFontFileFormat() override { return 1; }
    const char* GetFileNameFormat() override { return "fnt%d.pfb"; }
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
    bool SetGlyphNames(const char* const*) override { return false; }
    const char* const* GetEncoding() override;
    const unsigned short* GetUnicodes() override;
    bool GetFontMatrix(double matrix[6]) override;
    const char* GetFontStretch() override { return "Normal"; }
    int GetFontWeight() override;
    unsigned int GetFlags() override;
    bool GetFontBBox(double box[4]) override;
    double GetItalicAngle() override { return m_font.m_dItalicAngle; }
    double GetAscent() override;
    double GetDescent() override;
    double GetLeading() override { return 0; }
    double GetCapHeight() override { return 0; }
    double GetXHeight() override { return 0; }
    double GetStemV() override { return m_font.m_dStdVW; }
    double GetStemH() override { return m_font.m_dStdHW; }
    const unsigned short* GetCodeToGlyphMap(int n, bool symbolic, const char* const* names) override;
    const unsigned short* GetUnicodeToGlyphMap(int, const unsigned short*) override { return nullptr; }
    const unsigned short* GetGlyphToCodeMap() override { return nullptr; }
    bool GetUnicodeRanges(CToUnicode::CRangeList&, CToUnicode::CRangeList&) override { return false; }
    int GetCodeCount(bool) override { return 256; }
    int GetCodeBase() override { return 0; }
    int GetGlyphCount() override { return m_font.m_nGlyphs; }
    bool HasGlyph(int glyph) override;
    const COutline* GetOutline(int glyph, bool hints) override;
    bool SetFontName(const unsigned short* name) override;
    bool SetEncoding(const char* const* names) override;
    bool SetFontStretch() override { return false; }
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
    std::int64_t GetLength1() override { return m_font.m_nLength1; }

    PFB::CPFB& GetModel() { return m_font; }

private:
    // The glyphs by name, built on first use and dropped when the glyphs change.
    const CGlyphNameIndex& Names();
    void DropNames();

    std::unique_ptr<CGlyphNameIndex> m_pNames;
    PFB::CPFB m_font;
    // The metrics record of the installable output, made by its first write.
    std::unique_ptr<PFM::CPFM> m_pPFM;

    // The program as a Type 1 font for the PDF font (PFB segments and a PFM file beside the
    // output with install); type1install.cpp.
    bool WriteType1(BSE::CBufferedOutputStream* stream, IFontView* font, const char* fileName, bool install,
                    bool unicode);
    // The font name of the last GetFontName, zero-terminated.
    std::vector<unsigned short> m_aName;
};

namespace FontProgramDetail {
// Under the Unicode flag: every code of a simple PDF font whose glyph name in the model's
// encoding is not in the glyph list gets the name "uniXXXX" of the code's Unicode value in
// the PDF font's encoding, in the encoding and on every glyph of the old name (type1install.cpp).
void RenameGlyphsForUnicode(PFB::CPFB& model, IFontView* font);
// Measures the charstrings of the model when its font box has no width or height: the box
// {x minimum, x maximum, y minimum, y maximum} grown from the font box; false when the font
// box has an area.
bool MeasureEmptyFontBBox(PFB::CPFB& model, double box[4]);
// The metrics file of a font file: the last path component's extension replaced by ".pfm",
// ".pfm" appended to a name without one.
std::string MetricsPath(const char* fileName);
// Writes the record into the metrics file of the font file; false when no file name is
// given or the file cannot be written.
bool WriteMetricsFile(PFM::CPFM& pfm, const char* fileName);
} // namespace FontProgramDetail

} // namespace PDF
