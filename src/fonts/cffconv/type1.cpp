// Type 1 to Type 2: the charstring converter and the import of a Type 1 font record.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/trace.h"
#include "fonts/cffconv/converters.h"
#include "fonts/cffconv/paths.h"
#include "fonts/cffconv/sidcache.h"

namespace CFF {

// Turns Type 1 glyph programs into Type 2 charstrings and fills a CFF dictionary from a Type 1
// font record. The base parser interprets a glyph and calls the handlers here, which write Type 2
// operators to the generator that Convert keeps open for one glyph. The handlers track in x and y
// the point the written path has reached, apart from the parser's own m_dX and m_dY, so a path
// step first makes up any difference. ImportType1 copies the font-wide values, then sets the
// widths that OnSbw reads, and converts the glyphs last.
CType1ToType2Converter::CType1ToType2Converter(PFB::CPFB* font, CDictionary* target_)
    : CType1CharStringParser(font), target(target_) {}

void CType1ToType2Converter::Put(double v) {
    SWriter{generator}.PutValue(v);
}

void CType1ToType2Converter::Op(int b, int escape) {
    generator->PutOperator(b, escape);
}

int CType1ToType2Converter::RunGlyph(int glyph) {
    if (m_pFont == nullptr || glyph < 0 || glyph >= m_pFont->m_nGlyphs)
        return 0;
    return Parse(m_pFont->m_apCharStrings[static_cast<std::size_t>(glyph)],
                 m_pFont->m_anCharStringLengths[static_cast<std::size_t>(glyph)]);
}

int CType1ToType2Converter::Convert(int glyph, CData* output) {
    // The generator lives in this stack frame, so handlers can write only during RunGlyph; the
    // pointer is cleared before gen goes out of scope.
    CCharStringGenerator gen(output, false, true);
    generator = &gen;
    x = y = 0;
    ResetState();
    try {
        RunGlyph(glyph);
    } catch (int) {
        // The glyph stays as far as it was written.
    }
    generator = nullptr;
    gen.Finish();
    return 0;
}

void CType1ToType2Converter::OnSbw(double, double, double wx, double) {
    // Type 2 omits a width equal to defaultWidthX and otherwise stores its difference from
    // nominalWidthX in front of the first operator's operands. With both at 600, as the import
    // sets them, an advance of 600 writes nothing and 650 writes 50.
    if (wx != target->defaultWidthX)
        Put(wx - target->nominalWidthX);
}

void CType1ToType2Converter::OnHStem(double y0, double dy) {
    // Type 1 measures stems from the sidebearing point, Type 2 from the character origin, hence
    // the added sidebearing.
    Put(y0 + m_dSby);
    Put(dy);
    Op(1);
}

void CType1ToType2Converter::OnVStem(double x0, double dx) {
    Put(x0 + m_dSbx);
    Put(dx);
    Op(3);
}

void CType1ToType2Converter::OnHStem3(double y0, double dy0, double y1, double dy1, double y2, double dy2) {
    // Type 2 gives each further stem as the gap from the far edge of the one before. Stems at 0,
    // 100 and 200, each 20 wide, with a zero sidebearing become 0 20 80 20 80 20.
    for (double v : {y0 + m_dSby, dy0, y1 - y0 - dy0, dy1, y2 - y1 - dy1, dy2})
        Put(v);
    Op(1);
}

void CType1ToType2Converter::OnVStem3(double x0, double dx0, double x1, double dx1, double x2, double dx2) {
    for (double v : {x0 + m_dSbx, dx0, x1 - x0 - dx0, dx1, x2 - x1 - dx1, dx2})
        Put(v);
    Op(3);
}

void CType1ToType2Converter::OnLineTo(double dx, double dy) {
    // m_dX - x is what the written path still lacks to reach the parser's point. With the parser
    // at 50, the path at 0 and dx 100, the step written is 150 and x becomes 150.
    const double ex = m_dX - x + dx, ey = m_dY - y + dy;
    x += ex;
    y += ey;
    SWriter w{generator};
    PutLine(w, ex, ey, 5, 7, 6);
}

void CType1ToType2Converter::OnMoveTo(double dx, double dy) {
    const double ex = m_dX - x + dx, ey = m_dY - y + dy;
    x += ex;
    y += ey;
    SWriter w{generator};
    PutLine(w, ex, ey, 21, 4, 22);
}

void CType1ToType2Converter::OnCurveTo(double dx1, double dy1, double dx2, double dy2, double dx3, double dy3) {
    // The first control point alone needs the correction, since the other two are relative to the
    // point before them.
    const double ex1 = m_dX - x + dx1, ey1 = m_dY - y + dy1;
    x += ex1 + dx2 + dx3;
    y += ey1 + dy2 + dy3;
    SWriter w{generator};
    PutCurve(w, ex1, ey1, dx2, dy2, dx3, dy3);
}

// Type 2 has no closepath operator: the next moveto or the endchar closes the subpath.
void CType1ToType2Converter::OnClosePath() {}

void CType1ToType2Converter::OnEndChar() {
    Op(14);
}

int CType1ToType2Converter::OnSeac(double asb, double adx, double ady, int bchar, int achar) {
    // An endchar with four extra operands is the Type 2 form of seac. It places the accent by its
    // origin, so asb is taken off and the composite's sidebearing added: adx 120, asb 30 and a
    // sidebearing of 50 give 140.
    for (double v : {adx - asb + m_dSbx, ady + m_dSby, static_cast<double>(bchar), static_cast<double>(achar)})
        Put(v);
    Op(14);
    return 0;
}

void CType1ToType2Converter::OnFlex(const double d[14]) {
    // The depth the charstring gave to othersubr 0 (its first argument).
    const double fd = m_nPSCount >= 3 ? m_aPSStack[0].m_dValue : 50;
    // The first pair leads to the flex reference point and the second from there to the first
    // control point. Type 2 has no reference point, so the two are summed, which leaves six pairs
    // and the depth.
    Put(m_dX - x + d[0] + d[2]);
    Put(m_dY - y + d[1] + d[3]);
    for (int i = 4; i < 14; ++i)
        Put(d[i]);
    Put(fd);
    Op(12, 35);
    x = m_adFlexX[7];
    y = m_adFlexY[7];
}

// ---------------------------------------------------------------------------
// The import

bool ImportType1(CCFF& cff, PFB::CPFB& type1) {
    const char* name = type1.m_szFullName;
    // An empty name counts as missing. When all three are missing, the names of cff stay as they
    // were.
    if (name == nullptr || *name == 0)
        name = type1.m_szFontName;
    if (name == nullptr || *name == 0)
        name = type1.m_szFamilyName;
    if (name != nullptr && *name != 0) {
        cff.names.SetCount(1);
        cff.names[0].Assign(name, std::strlen(name));
    }
    cff.topDicts.SetCount(1);
    // The old dictionary is replaced before the overload below can refuse the font, so cff holds a
    // new one either way.
    delete cff.fonts[0];
    cff.fonts[0] = new CDictionary(&cff);
    return ImportType1(*cff.fonts[0], type1);
}

bool ImportType1(CDictionary& font, PFB::CPFB& t) {
    if (t.m_szRegistry != nullptr || t.m_nAxes > 0 || t.IsMultipleMaster())
        return false;
    if (font.owner == nullptr)
        return false;
    font.ForceBold = t.m_bForceBold;
    font.BlueScale = t.m_dBlueScale;
    font.ExpansionFactor = t.m_dExpansionFactor;
    font.isFixedPitch = t.m_bIsFixedPitch;
    // The size comes from the destination, so each source array must have the same element type
    // and at least as many elements.
    std::memcpy(font.FontBBox, t.m_adFontBBox, sizeof font.FontBBox);
    std::memcpy(font.FontMatrix, t.m_adFontMatrix, sizeof font.FontMatrix);
    font.bFontMatrix = true;
    font.ItalicAngle = t.m_dItalicAngle;
    font.StdHW = t.m_dStdHW;
    font.StdVW = t.m_dStdVW;
    // The counts are capped at the most entries the format allows; the arrays are copied whole,
    // and the count tells how many entries are in use.
    font.nStemSnapH = std::min(t.m_nStemSnapH, 12);
    font.nStemSnapV = std::min(t.m_nStemSnapV, 12);
    std::memcpy(font.StemSnapH, t.m_adStemSnapH, sizeof font.StemSnapH);
    std::memcpy(font.StemSnapV, t.m_adStemSnapV, sizeof font.StemSnapV);
    font.BlueFuzz = t.m_iBlueFuzz;
    font.StrokeWidth = t.m_dStrokeWidth;
    font.UnderlinePosition = t.m_dUnderlinePosition;
    font.UnderlineThickness = t.m_dUnderlineThickness;
    font.BlueShift = t.m_iBlueShift;
    font.nBlueValues = std::min(t.m_nBlueValues, 14);
    font.nOtherBlues = std::min(t.m_nOtherBlues, 10);
    font.nFamilyBlues = std::min(t.m_nFamilyBlues, 14);
    font.nFamilyOtherBlues = std::min(t.m_nFamilyOtherBlues, 10);
    std::memcpy(font.BlueValues, t.m_adBlueValues, sizeof font.BlueValues);
    std::memcpy(font.OtherBlues, t.m_adOtherBlues, sizeof font.OtherBlues);
    std::memcpy(font.FamilyBlues, t.m_adFamilyBlues, sizeof font.FamilyBlues);
    std::memcpy(font.FamilyOtherBlues, t.m_adFamilyOtherBlues, sizeof font.FamilyOtherBlues);
    font.FID = t.m_iFID;
    font.FontType = t.m_iFontType;
    font.LanguageGroup = t.m_iLanguageGroup;
    font.lenIV = t.m_iLenIV;
    font.PaintType = t.m_iPaintType;
    font.UIDBase = t.m_iUIDBase;
    font.UniqueID = t.m_iUniqueID;

    CSIDCache sids(*font.owner);
    font.Copyright = sids.Get(t.m_szCopyright);
    font.FamilyName = sids.Get(t.m_szFamilyName);
    font.FullName = sids.Get(t.m_szFullName);
    font.Notice = sids.Get(t.m_szNotice);
    font.version = sids.Get(t.m_szVersion);
    font.Weight = sids.Get(t.m_szWeight);
    font.FontName = sids.Get(t.m_szFontName);
    for (int code = 0; code < 256; ++code) {
        const char* glyphName = t.m_aszEncoding[code];
        font.encoding[code] = PFB::IsNoGlyph(glyphName) ? 0 : sids.Get(glyphName);
    }
    const int n = std::max(t.m_nGlyphs, 0);
    // The charset is indexed by glyph number, in the same order as charStrings below.
    font.charset.assign(static_cast<std::size_t>(n), 0);
    for (int g = 0; g < n; ++g) {
        const char* glyphName = t.m_aszGlyphNames[static_cast<std::size_t>(g)];
        font.charset[static_cast<std::size_t>(g)] = PFB::IsNoGlyph(glyphName) ? 0 : sids.Get(glyphName);
    }
    // Must be set before the glyphs are converted, because OnSbw encodes each advance against
    // these two values. Changing them later would alter the advances already written.
    font.defaultWidthX = font.nominalWidthX = 600;
    font.charStrings.SetCount(n);
    for (int g = 0; g < n; ++g) {
        CType1ToType2Converter converter(&t, &font);
        // A glyph whose program breaks off keeps what was written and does not fail the import.
        converter.Convert(g, &font.charStrings[g]);
    }
    return true;
}

} // namespace CFF
