// Conversions between CFF fonts and the other font formats: Type 2 charstrings
// rewritten as Type 1 or flattened Type 2, accented characters resolved, a CFF font
// exported as a Type 1 font with PFM metrics, a Type 1 font imported as CFF, a
// name-keyed font set made CID-keyed, and CFF instances of multiple-master fonts.
//
// The converters write through a CCharStringGenerator. An operand the generator
// refuses ends the glyph as an integer error of the interpreter does: the bytes
// written so far stay and the conversion answers 0.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "fonts/cff/cff.h"
#include "fonts/cff/charstring.h"
#include "fonts/cff/generator.h"
#include "fonts/type1/charstring.h"
#include "fonts/type1/pfb.h"

namespace PFM {
class CPFM;
}

namespace CFF {

// Throws eBadOperand when the generator refused an operand.
void CheckGenerator(const CCharStringGenerator& generator);

// Type 2 to Type 1: one Type 1 charstring per glyph, starting with hsbw 0 and the
// glyph's own advance width.
class CType2ToType1Converter : public CType2Parser {
public:
    CType2ToType1Converter(CDictionary* font, PFB::CPFB* type1);

    // Frees *data, writes glyph's Type 1 charstring into a new block of the C
    // allocator (the caller frees it) and hands it out with its length. Answers the
    // interpreter's result (0 after an integer error).
    std::int32_t Convert(int glyph, unsigned char*& data, std::int64_t& length);

    void Width(double w) override;
    void VStem(double x, double dx) override;
    void HStem(double y, double dy) override;
    void LineTo(double dx, double dy) override;
    void MoveTo(double dx, double dy) override;
    void CurveTo(double dx1, double dy1, double dx2, double dy2, double dx3, double dy3) override;
    void ClosePath() override;
    void EndChar() override;
    void Seac(std::int32_t bchar, std::int32_t achar, double asb, double adx, double ady) override;
    void Flex(double dx1, double dy1, double dx2, double dy2, double dx3, double dy3, double dx4, double dy4,
              double dx5, double dy5, double dx6, double dy6, double fd) override;

    bool started = false, hinting = false;
    CCharStringGenerator* generator = nullptr; // not owned
    PFB::CPFB* type1;                           // not owned

private:
    void Put(double v);
    void Op(int b, int escape = -1);
};

// Type 2 to Type 2: subroutines inlined, hint and counter masks dropped.
class CType2ToType2Converter : public CType2Parser {
public:
    CType2ToType2Converter(CDictionary* font, CData* output);

    // Runs glyph into the output block (sized to the bytes written). With a generator
    // already attached (a component of an accented character) it only runs the glyph
    // into it. Answers the interpreter's result (0 after an integer error).
    std::int32_t Convert(int glyph);

    void Width(double w) override;
    void VStem(double x, double dx) override;
    void HStem(double y, double dy) override;
    void LineTo(double dx, double dy) override;
    void MoveTo(double dx, double dy) override;
    void CurveTo(double dx1, double dy1, double dx2, double dy2, double dx3, double dy3) override;
    void EndChar() override;
    void Seac(std::int32_t bchar, std::int32_t achar, double asb, double adx, double ady) override;
    void Flex(double dx1, double dy1, double dx2, double dy2, double dx3, double dy3, double dx4, double dy4,
              double dx5, double dy5, double dx6, double dy6, double fd) override;

    CCharStringGenerator* generator = nullptr;
    CData* output; // not owned

protected:
    void Put(double v);
    void Op(int b, int escape = -1);
};

// Type 2 to Type 2 (subroutines inlined) that, when given a width, writes that advance in place
// of the glyph's own, against the nominal width given (the glyph's Font DICT's without one).
class CType2WidthRewriter : public CType2ToType2Converter {
public:
    using CType2ToType2Converter::CType2ToType2Converter;
    std::int32_t Convert(int glyph, const double* width, const double* nominal);

    void Width(double w) override;
    void HStem(double y, double dy) override;
    void VStem(double x, double dx) override;
    void MoveTo(double dx, double dy) override;
    void EndChar() override;
    void Seac(std::int32_t bchar, std::int32_t achar, double asb, double adx, double ady) override;

private:
    // The width goes before the first operator of the glyph.
    void PutWidth();
    const double* m_pWidth = nullptr;
    const double* m_pNominal = nullptr;
    bool m_bWidthWritten = false;
};

// Type 2 re-encoding that also replaces an accented character (endchar with four
// operands) by its base and accent outlines; the accent's hints are left out.
class CType2SeacReplacer : public CType2ToType2Converter {
public:
    CType2SeacReplacer(CDictionary* font, CData* output);
    std::int32_t Convert(int glyph);

    void Width(double w) override;
    void VStem(double x, double dx) override;
    void HStem(double y, double dy) override;
    void LineTo(double dx, double dy) override;
    void MoveTo(double dx, double dy) override;
    void CurveTo(double dx1, double dy1, double dx2, double dy2, double dx3, double dy3) override;
    void EndChar() override;
    void Seac(std::int32_t bchar, std::int32_t achar, double asb, double adx, double ady) override;
    void Flex(double dx1, double dy1, double dx2, double dy2, double dx3, double dy3, double dx4, double dy4,
              double dx5, double dy5, double dx6, double dy6, double fd) override;

    bool inSeac = false, inBase = false, replaced = false;

private:
    // Writes the pending move to the accent's origin.
    void FlushMove();
    bool pending = false;
    double pendingX = 0, pendingY = 0;
    // The first glyph with the SID of a Standard encoding code (0 for none).
    int StandardGlyph(std::int32_t code);
    std::vector<int> glyphOfSID; // built on the first accented character
};

// Type 1 to Type 2 over the Type 1 interpreter.
class CType1ToType2Converter : public PFB::CType1CharStringParser {
public:
    CType1ToType2Converter(PFB::CPFB* font, CDictionary* target);

    // Writes glyph's Type 2 charstring into output; an integer error of the run is
    // swallowed (the glyph stays as far as written). Answers 0.
    int Convert(int glyph, CData* output);

    void OnSbw(double sbx, double sby, double wx, double wy) override;
    void OnHStem(double y, double dy) override;
    void OnVStem(double x, double dx) override;
    void OnHStem3(double y0, double dy0, double y1, double dy1, double y2, double dy2) override;
    void OnVStem3(double x0, double dx0, double x1, double dx1, double x2, double dx2) override;
    void OnLineTo(double dx, double dy) override;
    void OnMoveTo(double dx, double dy) override;
    void OnCurveTo(double dx1, double dy1, double dx2, double dy2, double dx3, double dy3) override;
    void OnClosePath() override;
    void OnEndChar() override;
    int OnSeac(double asb, double adx, double ady, int bchar, int achar) override;
    void OnFlex(const double d[14]) override;

    CDictionary* target;
    CCharStringGenerator* generator = nullptr;
    double x = 0, y = 0;

protected:
    void Put(double v);
    void Op(int b, int escape = -1);
    // Runs one charstring of the font (base or accent of an accented character).
    int RunGlyph(int glyph);
};

// Type 1 export: fills the Type 1 record and the PFM record from one CFF font. False
// when an integer error leaves a glyph conversion.
bool ExportType1(CDictionary& font, PFB::CPFB& type1, PFM::CPFM& pfm);
// The value transfer of the export.
void CopyToType1(const CDictionary& font, PFB::CPFB& type1);

// Type 1 import into a new one-font font set (slot 0). False for CID-keyed and
// multiple-master records and when an integer error leaves a glyph conversion.
bool ImportType1(CCFF& cff, PFB::CPFB& type1);
bool ImportType1(CDictionary& font, PFB::CPFB& type1);

// Makes every name-keyed font of the set CID-keyed (Adobe-Identity, identity charset,
// one Font DICT, accented characters resolved). True.
bool ConvertToCIDFont(CCFF& cff);
// Makes the CID-keyed font of a one-font set name-keyed with the glyphs given, in that order
// (the first stands as .notdef): their charstrings with the subroutines written out (the
// subroutines go) and their own advances, the glyphs after the first named by names (one per
// glyph, the first unused), the Private values of the Font DICT of the second glyph (of the
// first when alone), no built-in encoding. False, the font as it was, for another set, a glyph
// outside the font, Font DICTs of other matrices, a name the String INDEX cannot take or a
// charstring that cannot be read.
bool ConvertToNameKeyed(CCFF& cff, const std::vector<int>& glyphs, const std::vector<std::string>& names);

// A multiple-master Type 1 font that produces single-master CFF instances.
class CPFB_MM : public PFB::CPFB {
public:
    CPFB_MM() = default;
    ~CPFB_MM() override = default;

    using PFB::CPFB::CreateInstance;
    // design = {weight, width, slant in degrees}; widths, when given, one target
    // advance per glyph (0: none). False for a font without masters.
    bool CreateInstance(CCFF& cff, const double* design, const double* widths);
};

} // namespace CFF
