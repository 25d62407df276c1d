/*
 * Resolves a multiple-master font at one design point. CreateInstance turns the design coordinates
 * into master weights, blends the dictionary values with them into the destination model, then
 * passes the source charstrings one by one through CType1CharStringBlender. The weight vector of
 * the source font is the state they share: SetDesignVector has to run before whatever reads the
 * weights, and the source font is left with the last weights set.
 */
#include "fonts/type1/multiplemaster.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "fonts/type1/pfb.h"

namespace PFB {

void CType1CharStringBlender::OnOtherSubr(int number, int count) {
    switch (number) {
    case 0:
        CType1CharStringCopier::OnOtherSubr(number, count);
        // Writes the two pops (12 17, twice) that belong to the flex end, because OnPop writes
        // nothing in this class. They bring the end point back to the stack for the
        // setcurrentpoint, which the copier writes without numbers.
        m_pGenerator->AddByte(12);
        m_pGenerator->AddByte(17);
        m_pGenerator->AddByte(12);
        m_pGenerator->AddByte(17);
        break;
    case 1:
    case 2:
        CType1CharStringCopier::OnOtherSubr(number, count);
        break;
    case 3:
        // A pop that takes slot 0 now yields 3, so a callsubr using it enters subroutine 3,
        // whatever number the charstring had passed.
        if (m_nPSCount > 0)
            m_aPSStack[0] = SEntry{3, 3.0};
        break;
    default:
        break;
    }
}

// A pop written for a dropped othersubr would find nothing to take when the new charstring runs.
void CType1CharStringBlender::OnPop() {}

int CType1CharStringBlender::BlendCharString(const unsigned char* data, std::int64_t length,
                                             unsigned char*& result, std::int64_t& resultLength) {
    CType1CharStringGenerator generator;
    m_pGenerator = &generator;
    ResetState();
    const int r = Parse(data, length);
    m_pGenerator = nullptr;
    // A failed parse does not discard the output: whatever was written up to that point is handed
    // over beside the result code.
    resultLength = generator.GetLength();
    result = generator.Detach();
    if (resultLength == 0) {
        BSE::Free(result);
        result = nullptr;
    }
    return r;
}

bool CPFB::CreateInstance(CPFB& d, const double design[3], const double* widths) {
    // The destination must be another model, since clearing it would destroy the masters read
    // below.
    if (!IsMultipleMaster() || &d == this)
        return false;
    const int k = m_nMasters;
    // The design coordinates: the record's first values, then the font's own.
    double coordinates[kMaxAxes];
    for (int a = 0; a < kMaxAxes; ++a)
        coordinates[a] = a < 3 ? design[a] : m_adDesignVector[a];
    // Changes the weights but not m_adDesignVector, which the glyph loop still reads as the font's
    // own coordinates.
    SetDesignVector(coordinates);
    d.Clear();

    char name[64];
    std::snprintf(name, sizeof name, "_%dwt_%dwd", static_cast<int>(ClampToInt32(design[0])),
                  static_cast<int>(ClampToInt32(design[1])));
    // Weight 400 and width 600 turn the name Foo into Foo_400wt_600wd; a missing name leaves just
    // the suffix.
    const std::string fontName = std::string(m_szFontName != nullptr ? m_szFontName : "") + name;
    d.m_szFontName = d.AddString(fontName.c_str());
    d.m_szFullName = d.m_szFontName;
    d.m_szFamilyName = d.m_szFontName;

    // Names are copied because the source's texts die with its pool; null and the shared texts
    // belong to no pool and pass as they are.
    for (int c = 0; c < 256; ++c)
        d.m_aszEncoding[c] = IsNoGlyph(m_aszEncoding[c]) ? m_aszEncoding[c] : d.AddString(m_aszEncoding[c]);
    d.m_iPaintType = m_iPaintType;
    d.m_iFontType = m_iFontType;
    for (int i = 0; i < 6; ++i)
        d.m_adFontMatrix[i] = m_adFontMatrix[i];
    for (int i = 0; i < 4; ++i)
        d.m_adFontBBox[i] = m_adFontBBox[i];
    d.m_iUniqueID = m_iUniqueID;
    d.m_dStrokeWidth = m_dStrokeWidth;
    d.m_iFID = m_iFID;
    d.m_bIsFixedPitch = m_bIsFixedPitch;
    d.m_iBlueShift = m_iBlueShift;
    d.m_iBlueFuzz = m_iBlueFuzz;
    d.m_iLanguageGroup = m_iLanguageGroup;
    d.m_dExpansionFactor = m_dExpansionFactor;
    d.m_iLenIV = m_iLenIV;
    d.m_szVersion = d.AddString(m_szVersion);
    d.m_szNotice = d.AddString(m_szNotice);
    d.m_szCopyright = d.AddString(m_szCopyright);
    d.m_szWeight = d.AddString(m_szWeight);

    const double slant = design[2];
    // A slant of -12 degrees with a horizontal scale of 0.001 gives sin(12°) × 0.001, about
    // 0.000208, a lean to the right.
    if (slant != 0)
        d.m_adFontMatrix[2] = std::sin(-slant * 3.14159 / 180) * d.m_adFontMatrix[0];

    double values[kMaxMasters];
    // Uses the weights of the requested point, so these blends must come before the glyph loop,
    // which may move the weights for single glyphs.
    const auto blend = [&](auto field) {
        for (int m = 0; m < k; ++m)
            values[m] = field(*m_aMasters[static_cast<std::size_t>(m)]);
        return Blend(values);
    };
    d.m_dItalicAngle = slant != 0 ? slant : blend([](const CPFB& p) { return p.m_dItalicAngle; });
    d.m_dUnderlinePosition = blend([](const CPFB& p) { return p.m_dUnderlinePosition; });
    d.m_dUnderlineThickness = blend([](const CPFB& p) { return p.m_dUnderlineThickness; });
    d.m_dBlueScale = blend([](const CPFB& p) { return p.m_dBlueScale; });
    d.m_dStdHW = blend([](const CPFB& p) { return p.m_dStdHW; });
    d.m_dStdVW = blend([](const CPFB& p) { return p.m_dStdVW; });
    struct SArray {
        double* (*values)(CPFB&);
        std::int32_t CPFB::*count;
        int capacity;
    };
    static const SArray kArrays[] = {
        {[](CPFB& p) { return p.m_adBlueValues; }, &CPFB::m_nBlueValues, kMaxBlueValues},
        {[](CPFB& p) { return p.m_adOtherBlues; }, &CPFB::m_nOtherBlues, kMaxOtherBlues},
        {[](CPFB& p) { return p.m_adFamilyBlues; }, &CPFB::m_nFamilyBlues, kMaxFamilyBlues},
        {[](CPFB& p) { return p.m_adFamilyOtherBlues; }, &CPFB::m_nFamilyOtherBlues, kMaxFamilyOtherBlues},
        {[](CPFB& p) { return p.m_adStemSnapH; }, &CPFB::m_nStemSnapH, kMaxStemSnap},
        {[](CPFB& p) { return p.m_adStemSnapV; }, &CPFB::m_nStemSnapV, kMaxStemSnap},
    };
    for (const SArray& a : kArrays) {
        // Bounds the index for the masters' arrays and the destination's alike, as they share one
        // capacity.
        const int n = std::min<int>(this->*a.count, a.capacity);
        d.*a.count = n;
        for (int i = 0; i < n; ++i) {
            for (int m = 0; m < k; ++m)
                values[m] = a.values(*m_aMasters[static_cast<std::size_t>(m)])[i];
            a.values(d)[i] = Blend(values);
        }
    }
    // With a threshold of 600, weight 700 is bold and weight 600 is not; a threshold of 0 turns
    // the test off.
    d.m_bForceBold = m_dForceBoldThreshold != 0 && m_dForceBoldThreshold < design[0];

    d.ResizeGlyphs(m_nGlyphs);
    for (int i = 0; i < m_nGlyphs; ++i)
        d.m_aszGlyphNames[static_cast<std::size_t>(i)] = d.AddString(m_aszGlyphNames[static_cast<std::size_t>(i)]);

    CType1CharWidthParser widthParser(this);
    CType1CharStringBlender blender(this);
    for (int i = 0; i < m_nGlyphs; ++i) {
        const unsigned char* data = m_apCharStrings[static_cast<std::size_t>(i)];
        const std::int64_t length = m_anCharStringLengths[static_cast<std::size_t>(i)];
        if (widths != nullptr) {
            // Starts from the font's own width coordinate again, so that one glyph's solution does
            // not carry over to the next. With widths given, design[1] therefore does not shape
            // the outlines.
            coordinates[1] = m_adDesignVector[1];
            SetDesignVector(coordinates);
            if (std::fabs(widths[i]) > 0.0001) {
                widthParser.ParseWidth(data, length);
                const double w1 = widthParser.m_dWx;
                // Measures the width at a second point 100 units along the axis and solves
                // linearly. With own coordinate 500, trial widths 400 and 450 and a request of
                // 430, the result is 500 + 30 × 100 / 50 = 560.
                coordinates[1] = m_adDesignVector[1] + 100;
                SetDesignVector(coordinates);
                widthParser.ParseWidth(data, length);
                const double w2 = widthParser.m_dWx;
                // Equal trial widths say nothing about the width axis: the font's own
                // width coordinate stays.
                coordinates[1] = w2 != w1 ? m_adDesignVector[1] + (widths[i] - w1) * 100 / (w2 - w1)
                                          : m_adDesignVector[1];
                SetDesignVector(coordinates);
            }
        }
        unsigned char* blended = nullptr;
        std::int64_t blendedLength = 0;
        // The result code is not looked at, so a glyph that fails keeps its partial output. The
        // destination takes over the buffer.
        blender.BlendCharString(data, length, blended, blendedLength);
        d.SetCharString(i, blended, blendedLength);
    }
    return true;
}

} // namespace PFB
