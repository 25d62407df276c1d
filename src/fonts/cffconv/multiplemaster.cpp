// CFF instances of multiple-master Type 1 fonts.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>

#include "fonts/cff/tables.h"
#include "fonts/cffconv/converters.h"
#include "fonts/cffconv/sidcache.h"

namespace CFF {

namespace {

// The converter of one glyph of an instance: blended values (the interpreter runs the
// blend othersubrs), an optional target width with the outline centred in it, and
// accented characters drawn as one outline.
class CBlender : public CType1ToType2Converter {
public:
    // The name map is kept by reference and must outlive the blender. CreateInstance builds it
    // once and makes a new blender for each glyph, so the shifts start at zero every time.
    CBlender(PFB::CPFB* font, CDictionary* target_, const std::unordered_map<std::string_view, int>& glyphs)
        : CType1ToType2Converter(font, target_), m_glyphs(glyphs) {}

    // Only the composite or plain glyph passes its width on to the base class. A component met
    // during OnSeac has a side bearing and width command too, but it just adjusts the current
    // point, as the charstring may state its width only once.
    void OnSbw(double sbx, double sby, double wx, double wy) override {
        if (inSeac) {
            // A component: its points keep the composite's shift, the accent's also the
            // offset that seac gives it.
            m_dX += m_shiftX + (inAccent ? m_accentX : 0);
            // Centring is horizontal only, so vertically just the accent has an offset.
            m_dY += inAccent ? m_accentY : 0;
            return;
        }
        if (std::fabs(targetWidth) > 1e-7) {
            // Half of the missing width goes to the left: a glyph 500 wide with a target of 600
            // moves right by 50 and is written with width 600. A target below the glyph's width
            // gives a negative shift.
            m_shiftX = (targetWidth - wx) / 2;
            m_dX += m_shiftX;
            wx = targetWidth;
        }
        CType1ToType2Converter::OnSbw(sbx, sby, wx, wy);
    }
    // The accent's hints are dropped, here and in the three methods below, because Type 2 wants
    // all stem hints before the first path operator and the base outline has been written by then.
    void OnHStem(double y0, double dy) override {
        if (!inAccent)
            CType1ToType2Converter::OnHStem(y0, dy);
    }
    void OnVStem(double x0, double dx) override {
        if (!inAccent)
            CType1ToType2Converter::OnVStem(x0, dx);
    }
    void OnHStem3(double y0, double dy0, double y1, double dy1, double y2, double dy2) override {
        if (!inAccent)
            CType1ToType2Converter::OnHStem3(y0, dy0, y1, dy1, y2, dy2);
    }
    void OnVStem3(double x0, double dx0, double x1, double dx1, double x2, double dx2) override {
        if (!inAccent)
            CType1ToType2Converter::OnVStem3(x0, dx0, x1, dx1, x2, dx2);
    }
    // The base's endchar is held back, since it would finish the charstring before the accent is
    // drawn; the accent's own endchar ends the composite.
    void OnEndChar() override {
        if (!inSeac || inAccent)
            CType1ToType2Converter::OnEndChar();
    }
    // Draws base and accent by two nested runs into the same charstring, with inSeac and inAccent
    // telling the other callbacks which one is running. A component that is itself accented is
    // refused with -2, which also keeps the nesting to one level. The code range is checked
    // because Find indexes the Standard encoding table with it.
    int OnSeac(double asb, double adx, double ady, int bchar, int achar) override {
        if (inSeac || bchar < 0 || bchar > 255 || achar < 0 || achar > 255)
            return -2;
        // The accent's origin lies at (adx - asb + sbx, ady) from the base's (the seac
        // rule of the Type 1 format), sbx being the composite's side bearing.
        m_accentX = adx - asb + m_dSbx;
        // With adx 200, asb 50 and a composite side bearing of 40 the accent goes 190 to the
        // right; OnSbw adds the centring shift on top.
        m_accentY = ady;
        // The components' own side bearing commands can replace these two members, so the
        // composite's values are saved here and put back after both runs.
        const double sbx = m_dSbx, sby = m_dSby;
        inSeac = true;
        inAccent = false;
        int r = RunGlyph(Find(bchar));
        if (r >= 0) {
            inAccent = true;
            // The index is kept because a missing accent (-1) runs no charstring and so no
            // endchar; the one held back from the base has to be written below.
            const int accent = Find(achar);
            r = RunGlyph(accent);
            // An accent that draws nothing still ends the glyph.
            if (accent < 0)
                CType1ToType2Converter::OnEndChar();
        }
        // Reset on failure as well, so that later callbacks are not taken for those of a
        // component.
        inSeac = inAccent = false;
        m_dSbx = sbx;
        m_dSby = sby;
        return r < 0 ? r : 0;
    }

    double targetWidth = 0;
    bool inSeac = false, inAccent = false;

private:
    // Goes from code to SID to standard name to glyph, whatever encoding the font itself uses:
    // code 65 is SID 34, "A", and the map gives the glyph of that name. Answers -1 for an
    // unassigned code or a name the font lacks.
    int Find(int code) const {
        const std::uint16_t sid = kStandardEncoding[code];
        if (sid == 0)
            return -1;
        const auto it = m_glyphs.find(kStandardStrings[sid]);
        return it == m_glyphs.end() ? -1 : it->second;
    }

    const std::unordered_map<std::string_view, int>& m_glyphs;
    double m_shiftX = 0, m_accentX = 0, m_accentY = 0;
};

} // namespace

// Sets the design vector, rebuilds cff as a one-font set, then copies, blends and converts. A
// refused call leaves cff untouched, as the check comes before Clear. The design vector of this
// font is changed for good: it stays where the last glyph put it. When widths is given it needs an
// entry for each glyph.
bool CPFB_MM::CreateInstance(CCFF& cff, const double* design, const double* widths) {
    // 1. and 2.
    if (!IsMultipleMaster() || design == nullptr)
        return false;
    // Only weight and width come from design; further axes keep their current coordinate.
    // design[2] is the slant in degrees, not an axis.
    double coordinates[kMaxAxes];
    for (int a = 0; a < kMaxAxes; ++a)
        coordinates[a] = a < 2 ? design[a] : m_adDesignVector[a];
    // Has to come before the first Blend and before any glyph is run, since both depend on the
    // current design vector.
    SetDesignVector(coordinates);

    // 3. The instance name, as long as the font name is.
    std::string name = m_szFontName != nullptr ? m_szFontName : "";
    // The font name "Foo" with a design of 400 and 600 gives "Foo_400wt_600wd".
    name += "_" + std::to_string(PFB::ClampToInt32(design[0])) + "wt_" + std::to_string(PFB::ClampToInt32(design[1])) +
            "wd";
    cff.Clear();
    cff.names.SetCount(1);
    cff.names[0].Assign(name.data(), name.size());
    cff.topDicts.SetCount(1);
    auto* font = new CDictionary(&cff);
    cff.fonts[0] = font;
    // Created after Clear, because the SIDs it remembers belong to the String INDEX of the set
    // being built.
    CSIDCache sids(cff);

    // 4. Copied values.
    for (int code = 0; code < 256; ++code)
        font->encoding[code] = PFB::IsNoGlyph(m_aszEncoding[code]) ? 0 : sids.Get(m_aszEncoding[code]);
    font->PaintType = m_iPaintType;
    font->FontType = m_iFontType;
    std::memcpy(font->FontMatrix, m_adFontMatrix, sizeof font->FontMatrix);
    font->bFontMatrix = true;
    std::memcpy(font->FontBBox, m_adFontBBox, sizeof font->FontBBox);
    font->UniqueID = m_iUniqueID;
    font->StrokeWidth = m_dStrokeWidth;
    const int n = std::max(m_nGlyphs, 0);
    font->charset.assign(static_cast<std::size_t>(n), 0);
    // The keys are views into this font's glyph names, which must stay in place until the last
    // glyph is converted. Of several glyphs with the same name, emplace keeps the first.
    std::unordered_map<std::string_view, int> glyphs;
    for (int g = 0; g < n; ++g) {
        const char* glyphName = m_aszGlyphNames[static_cast<std::size_t>(g)];
        font->charset[static_cast<std::size_t>(g)] = PFB::IsNoGlyph(glyphName) ? 0 : sids.Get(glyphName);
        if (glyphName != nullptr)
            glyphs.emplace(glyphName, g);
    }
    font->FID = m_iFID;
    font->isFixedPitch = m_bIsFixedPitch;
    font->BlueShift = m_iBlueShift;
    font->BlueFuzz = m_iBlueFuzz;
    font->LanguageGroup = m_iLanguageGroup;
    font->ExpansionFactor = m_dExpansionFactor;
    font->lenIV = m_iLenIV;
    font->version = sids.Get(m_szVersion);
    font->Notice = sids.Get(m_szNotice);
    font->Copyright = sids.Get(m_szCopyright);
    font->Weight = sids.Get(m_szWeight);
    font->FullName = font->FamilyName = sids.Get(name.c_str());
    font->FontName = font->FullName;

    // 5. The slant.
    if (design[2] != 0)
        font->FontMatrix[2] = std::sin(-design[2] * 3.14159 / 180) * font->FontMatrix[0];

    // 6. Blended values.
    const int k = std::min<int>(m_nMasters, static_cast<int>(m_aMasters.size()));
    double values[kMaxMasters];
    // Collects one value from each master into the shared scratch array and blends it at the
    // current design vector.
    const auto blend = [&](auto field) {
        for (int m = 0; m < k; ++m)
            values[m] = field(*m_aMasters[static_cast<std::size_t>(m)]);
        return Blend(values);
    };
    // A slant given by the caller wins over the masters' angle and so agrees with the matrix entry
    // set above.
    font->ItalicAngle = design[2] != 0 ? design[2] : blend([](const CPFB& p) { return p.m_dItalicAngle; });
    font->UnderlinePosition = blend([](const CPFB& p) { return p.m_dUnderlinePosition; });
    font->UnderlineThickness = blend([](const CPFB& p) { return p.m_dUnderlineThickness; });
    font->BlueScale = blend([](const CPFB& p) { return p.m_dBlueScale; });
    font->StdHW = blend([](const CPFB& p) { return p.m_dStdHW; });
    font->StdVW = blend([](const CPFB& p) { return p.m_dStdVW; });
    // One row per array: how to reach it in a master, how many entries this font declares, and
    // where values and count go in the CFF dictionary.
    const struct {
        const double* (*from)(const CPFB&);
        std::int32_t count;
        double* to;
        std::int32_t* toCount;
        int bound;
    } arrays[] = {
        {[](const CPFB& p) -> const double* { return p.m_adBlueValues; }, m_nBlueValues, font->BlueValues,
         &font->nBlueValues, 14},
        {[](const CPFB& p) -> const double* { return p.m_adOtherBlues; }, m_nOtherBlues, font->OtherBlues,
         &font->nOtherBlues, 10},
        {[](const CPFB& p) -> const double* { return p.m_adFamilyBlues; }, m_nFamilyBlues, font->FamilyBlues,
         &font->nFamilyBlues, 14},
        {[](const CPFB& p) -> const double* { return p.m_adFamilyOtherBlues; }, m_nFamilyOtherBlues,
         font->FamilyOtherBlues, &font->nFamilyOtherBlues, 10},
        {[](const CPFB& p) -> const double* { return p.m_adStemSnapH; }, m_nStemSnapH, font->StemSnapH,
         &font->nStemSnapH, 12},
        {[](const CPFB& p) -> const double* { return p.m_adStemSnapV; }, m_nStemSnapV, font->StemSnapV,
         &font->nStemSnapV, 12},
    };
    for (const auto& a : arrays) {
        const int count = std::clamp<int>(a.count, 0, a.bound);
        *a.toCount = count;
        // Entry i is blended from entry i of each master, so the arrays are mixed position by
        // position with the count taken from this font.
        for (int i = 0; i < count; ++i) {
            for (int m = 0; m < k; ++m)
                values[m] = a.from(*m_aMasters[static_cast<std::size_t>(m)])[i];
            a.to[i] = Blend(values);
        }
    }

    // 7. and 8.
    font->ForceBold = m_dForceBoldThreshold != 0 && m_dForceBoldThreshold < design[0];
    const double w0 = m_adDesignVector[1];
    // Type 2 charstrings state a width as its difference from nominalWidthX, so both values must
    // be set before the glyphs are converted: with w0 at 600, a width of 650 is stored as 50.
    font->defaultWidthX = font->nominalWidthX = w0;

    // 9. to 11. The glyphs.
    font->charStrings.SetCount(n);
    PFB::CType1CharWidthParser widthParser(this);
    for (int g = 0; g < n; ++g) {
        double target = 0;
        if (widths != nullptr) {
            // The previous glyph may have moved the width axis, so each one starts again from the
            // reference coordinate w0. A target of 0 leaves the axis there.
            coordinates[1] = w0;
            SetDesignVector(coordinates);
            target = widths[g];
            if (std::fabs(target) > 1e-7) {
                const unsigned char* data = m_apCharStrings[static_cast<std::size_t>(g)];
                const std::int64_t length = m_anCharStringLengths[static_cast<std::size_t>(g)];
                widthParser.ParseWidth(data, length);
                const double v = widthParser.m_dWx;
                // A second measurement 100 units along the axis gives the slope, taking the width
                // as linear in the coordinate. With w0 500, v 480, w 520 and a target of 560, the
                // coordinate becomes 500 + 80 * 100 / 40 = 700.
                coordinates[1] = w0 + 100;
                SetDesignVector(coordinates);
                widthParser.ParseWidth(data, length);
                const double w = widthParser.m_dWx;
                // A width that does not change along the axis keeps the reference
                // coordinate; the centring below still gives the target width.
                coordinates[1] = std::fabs(w - v) > 1e-7 ? w0 + (target - v) * 100 / (w - v) : w0;
                SetDesignVector(coordinates);
            }
        }
        // Made after the final SetDesignVector, since running the glyph blends at the coordinates
        // then in force.
        CBlender blender(this, font, glyphs);
        // Any gap left between the blended width and the target is closed by the centring in
        // OnSbw; 0 keeps the blended width.
        blender.targetWidth = target;
        // An integer error inside a glyph is swallowed by Convert, so that glyph stays as far as
        // written and the instance still counts as made.
        blender.Convert(g, &font->charStrings[g]);
    }
    return true;
}

} // namespace CFF
