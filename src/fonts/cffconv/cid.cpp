// A name-keyed CFF font made CID-keyed: accented characters resolved, identity
// charset, Adobe-Identity, one Font DICT with the font's Private values and Subrs.
#include <algorithm>

#include "fonts/cffconv/converters.h"

namespace CFF {

namespace {

void MakeFontDict(const CDictionary& font, CDictionary& fd) {
    fd.PaintType = font.PaintType;
    fd.FontType = font.FontType;
    fd.CharstringType = font.CharstringType;
    std::copy(font.FontMatrix, font.FontMatrix + 6, fd.FontMatrix);
    // The Font DICT carries the matrix, present or default: the Top DICT no longer does.
    fd.bFontMatrix = true;
    std::copy(font.FontBBox, font.FontBBox + 4, fd.FontBBox);
    fd.UniqueID = font.UniqueID;
    fd.StrokeWidth = font.StrokeWidth;
    fd.FID = font.FID;
    fd.ItalicAngle = font.ItalicAngle;
    fd.isFixedPitch = font.isFixedPitch;
    fd.UnderlinePosition = font.UnderlinePosition;
    fd.UnderlineThickness = font.UnderlineThickness;
    fd.PostScript = font.PostScript;
    fd.initialRandomSeed = font.initialRandomSeed;
    std::copy(font.BlueValues, font.BlueValues + 14, fd.BlueValues);
    fd.nBlueValues = font.nBlueValues;
    std::copy(font.OtherBlues, font.OtherBlues + 10, fd.OtherBlues);
    fd.nOtherBlues = font.nOtherBlues;
    std::copy(font.FamilyBlues, font.FamilyBlues + 14, fd.FamilyBlues);
    fd.nFamilyBlues = font.nFamilyBlues;
    std::copy(font.FamilyOtherBlues, font.FamilyOtherBlues + 10, fd.FamilyOtherBlues);
    fd.nFamilyOtherBlues = font.nFamilyOtherBlues;
    fd.BlueScale = font.BlueScale;
    fd.BlueShift = font.BlueShift;
    fd.BlueFuzz = font.BlueFuzz;
    fd.StdHW = font.StdHW;
    fd.StdVW = font.StdVW;
    std::copy(font.StemSnapH, font.StemSnapH + 12, fd.StemSnapH);
    fd.nStemSnapH = font.nStemSnapH;
    std::copy(font.StemSnapV, font.StemSnapV + 12, fd.StemSnapV);
    fd.nStemSnapV = font.nStemSnapV;
    fd.ForceBold = font.ForceBold;
    fd.LanguageGroup = font.LanguageGroup;
    fd.lenIV = font.lenIV;
    fd.ExpansionFactor = font.ExpansionFactor;
    fd.defaultWidthX = font.defaultWidthX;
    fd.nominalWidthX = font.nominalWidthX;
    fd.subrs = font.subrs;
}

} // namespace

bool ConvertToCIDFont(CCFF& cff) {
    for (int i = 0; i < cff.topDicts.count && i < kMaxFonts; ++i) {
        CDictionary* font = cff.fonts[i];
        if (font == nullptr || font->IsCIDFont())
            continue;
        const int n = font->GetGlyphCount();
        {
            CData block;
            CType2SeacReplacer replacer(font, &block);
            for (int g = 0; g < n; ++g) {
                replacer.Convert(g);
                if (replacer.replaced)
                    font->charStrings[g] = std::move(block);
                block.Free();
            }
        }
        font->charset.resize(static_cast<std::size_t>(n));
        for (int g = 0; g < n; ++g)
            font->charset[static_cast<std::size_t>(g)] = static_cast<std::uint16_t>(g);
        font->FontName = font->BaseFontName;
        font->Registry = cff.GetSID("Adobe");
        font->Ordering = cff.GetSID("Identity");
        font->Supplement = 1;
        font->CIDFontVersion = 1;
        font->CIDFontRevision = 0;
        font->CIDFontType = 0;
        font->CIDCount = n;
        font->UIDBase = 0;
        auto fd = std::make_unique<CDictionary>(&cff);
        MakeFontDict(*font, *fd);
        font->bFontMatrix = false;
        font->fdArray.clear();
        font->fdArray.push_back(std::move(fd));
        font->fdSelect.assign(static_cast<std::size_t>(n), 0);
    }
    return true;
}

} // namespace CFF
