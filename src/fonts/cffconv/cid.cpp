// A name-keyed CFF font made CID-keyed: accented characters resolved, identity
// charset, Adobe-Identity, one Font DICT with the font's Private values and Subrs. And the
// other way: chosen glyphs of a CID-keyed font as a name-keyed font.
#include <algorithm>
#include <cstring>

#include "base/geometry.h"
#include "fonts/cffconv/converters.h"

namespace CFF {

namespace {

// The values of a Private DICT (the Subrs aside).
void CopyPrivateValues(const CDictionary& from, CDictionary& to) {
    // The arrays are copied at full capacity, and the counts tell how much of them is in use. Size
    // and offsets of the Private DICT are not copied, since CWriter works them out for each
    // dictionary.
    std::copy(from.BlueValues, from.BlueValues + 14, to.BlueValues);
    to.nBlueValues = from.nBlueValues;
    std::copy(from.OtherBlues, from.OtherBlues + 10, to.OtherBlues);
    to.nOtherBlues = from.nOtherBlues;
    std::copy(from.FamilyBlues, from.FamilyBlues + 14, to.FamilyBlues);
    to.nFamilyBlues = from.nFamilyBlues;
    std::copy(from.FamilyOtherBlues, from.FamilyOtherBlues + 10, to.FamilyOtherBlues);
    to.nFamilyOtherBlues = from.nFamilyOtherBlues;
    to.BlueScale = from.BlueScale;
    to.BlueShift = from.BlueShift;
    to.BlueFuzz = from.BlueFuzz;
    to.StdHW = from.StdHW;
    to.StdVW = from.StdVW;
    std::copy(from.StemSnapH, from.StemSnapH + 12, to.StemSnapH);
    to.nStemSnapH = from.nStemSnapH;
    std::copy(from.StemSnapV, from.StemSnapV + 12, to.StemSnapV);
    to.nStemSnapV = from.nStemSnapV;
    to.ForceBold = from.ForceBold;
    to.LanguageGroup = from.LanguageGroup;
    to.lenIV = from.lenIV;
    to.ExpansionFactor = from.ExpansionFactor;
    to.initialRandomSeed = from.initialRandomSeed;
    to.defaultWidthX = from.defaultWidthX;
    to.nominalWidthX = from.nominalWidthX;
}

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
    CopyPrivateValues(font, fd);
    // The charstrings still contain calls to local subroutines, and in a CID-keyed font those are
    // looked up through the glyph's Font DICT.
    fd.subrs = font.subrs;
}

} // namespace

// Fonts that are CID-keyed already and empty slots are passed over, so a second call changes
// nothing. Glyph order stays as it is.
bool ConvertToCIDFont(CCFF& cff) {
    for (int i = 0; i < cff.topDicts.count && i < kMaxFonts; ++i) {
        CDictionary* font = cff.fonts[i];
        if (font == nullptr || font->IsCIDFont())
            continue;
        const int n = font->GetGlyphCount();
        {
            CData block;
            // Accents must be resolved first: such a charstring names its base and accent by
            // standard character codes, which are found through glyph names, and the identity
            // charset below removes those.
            CType2SeacReplacer replacer(font, &block);
            for (int g = 0; g < n; ++g) {
                replacer.Convert(g);
                if (replacer.replaced)
                    font->charStrings[g] = std::move(block);
                // The replacer keeps pointing to this one block, so it is emptied for the next
                // glyph, whether its content was moved out or not.
                block.Free();
            }
        }
        font->charset.resize(static_cast<std::size_t>(n));
        // From here on the charset holds CIDs instead of SIDs, with glyph 5 as CID 5. This is why
        // CIDCount is set to the glyph count.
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
        // The matrix now sits in the Font DICT. Left in the Top DICT as well, it would be applied
        // twice.
        font->bFontMatrix = false;
        font->fdArray.clear();
        font->fdArray.push_back(std::move(fd));
        font->fdSelect.assign(static_cast<std::size_t>(n), 0);
    }
    return true;
}

// With a null width, charstrings keep the width they have. Otherwise it is replaced, counted from
// nominal or, if that is null, from the glyph font's own nominal width. Only the pointers are
// stored, so both values must outlive the call.
std::int32_t CType2WidthRewriter::Convert(int glyph, const double* width, const double* nominal) {
    m_pWidth = width;
    m_pNominal = nominal;
    m_bWidthWritten = false;
    return CType2ToType2Converter::Convert(glyph);
}

// The old width is swallowed when a new one is given; otherwise the charstring would carry two.
void CType2WidthRewriter::Width(double w) {
    if (m_pWidth == nullptr)
        CType2ToType2Converter::Width(w);
}

// In Type 2 the width is an extra operand before the first stem, move or endchar. Each of these
// overrides therefore calls PutWidth first, and the flag lets only the first of them write it.
void CType2WidthRewriter::HStem(double y0, double dy) {
    PutWidth();
    CType2ToType2Converter::HStem(y0, dy);
}

void CType2WidthRewriter::VStem(double x0, double dx) {
    PutWidth();
    CType2ToType2Converter::VStem(x0, dx);
}

void CType2WidthRewriter::MoveTo(double dx, double dy) {
    PutWidth();
    CType2ToType2Converter::MoveTo(dx, dy);
}

// Covers glyphs without hints or outline, such as a space, where this is the first operator.
void CType2WidthRewriter::EndChar() {
    PutWidth();
    CType2ToType2Converter::EndChar();
}

void CType2WidthRewriter::Seac(std::int32_t bchar, std::int32_t achar, double asb, double adx, double ady) {
    PutWidth();
    CType2ToType2Converter::Seac(bchar, achar, asb, adx, ady);
}

void CType2WidthRewriter::PutWidth() {
    if (m_pWidth == nullptr || m_bWidthWritten)
        return;
    // The operand is a difference: an advance of 600 with a nominal width of 550 is written as 50,
    // with a nominal width of 0 as 600.
    Put(*m_pWidth - (m_pNominal != nullptr ? *m_pNominal : GlyphFont().nominalWidthX));
    m_bWidthWritten = true;
}

// Entry i of glyphs becomes glyph i, and entry 0 takes the place of .notdef, so names[0] is not
// used. The assignments to the font start only after the last check, so a false result comes
// before any of them.
bool ConvertToNameKeyed(CCFF& cff, const std::vector<int>& glyphs, const std::vector<std::string>& names) {
    CDictionary* font = cff.GetFont(0);
    // Exactly one font is required because the global subroutines, which all fonts of a set share,
    // are emptied below.
    if (font == nullptr || !font->IsCIDFont() || cff.GetFontCount() != 1 || glyphs.empty() ||
        names.size() != glyphs.size())
        return false;
    const int n = font->GetGlyphCount();
    for (int g : glyphs)
        if (g < 0 || g >= n)
            return false;
    // The Private values of the first glyph after .notdef; every glyph's Font DICT has the
    // same matrix (or none), for the one matrix of a name-keyed font.
    const CDictionary& fd = font->GetGlyphDictionary(glyphs.size() > 1 ? glyphs[1] : glyphs[0]);
    static const double kNone[6] = {1, 0, 0, 1, 0, 0};
    auto matrixOf = [&](int g) {
        const CDictionary& own = font->GetGlyphDictionary(g);
        // A glyph without a Font DICT matrix of its own yields kNone. That array is static, so its
        // address can later tell no matrix from an explicit identity.
        return own.bFontMatrix && &own != font ? own.FontMatrix : kNone;
    };
    const double* pMatrix = matrixOf(glyphs.front());
    for (int g : glyphs)
        if (!std::equal(pMatrix, pMatrix + 6, matrixOf(g)))
            return false;
    std::vector<std::uint16_t> charset(glyphs.size(), 0);
    // SID 0 belongs to .notdef, so a name that yields it cannot identify another glyph and ends
    // the conversion.
    for (std::size_t i = 1; i < glyphs.size(); ++i)
        if ((charset[i] = cff.GetSID(names[i].c_str())) == 0)
            return false;
    // Each charstring with its subroutines written out and its own advance, written against a
    // nominal width of 0 (the glyphs' Font DICTs had nominal widths of their own).
    CIndex charStrings;
    charStrings.SetCount(static_cast<int>(glyphs.size()));
    const double zero = 0;
    for (std::size_t i = 0; i < glyphs.size(); ++i) {
        // The advance has to be read before rewriting, while the glyph's own Font DICT still
        // supplies the default and nominal widths. The results collect in a separate INDEX,
        // leaving the source charstrings intact for the glyphs still to come.
        CType2WidthParser widthParser(font);
        widthParser.ParseWidth(glyphs[i]);
        const double width = widthParser.width;
        CType2WidthRewriter rewriter(font, &charStrings[static_cast<int>(i)]);
        rewriter.Convert(glyphs[i], &width, &zero);
        if (rewriter.error != 0 || widthParser.error != 0)
            return false;
    }
    if (pMatrix != kNone) {
        // The Font DICT's matrix, then the Top DICT's (alone without one).
        BSE::CTransformMatrix m(pMatrix[0], pMatrix[1], pMatrix[2], pMatrix[3], pMatrix[4], pMatrix[5]);
        if (font->bFontMatrix) {
            // Both matrices merge into one: a scale of 0.5 in the Font DICT and 0.002 in the Top
            // DICT give 0.001. Without a Font DICT matrix this block is skipped and the Top DICT
            // keeps its own.
            const double* t = font->FontMatrix;
            m = BSE::CTransformMatrix(t[0], t[1], t[2], t[3], t[4], t[5]);
            m.Multiply(BSE::CTransformMatrix(pMatrix[0], pMatrix[1], pMatrix[2], pMatrix[3], pMatrix[4], pMatrix[5]));
        }
        const double r[6] = {m.a, m.b, m.c, m.d, m.e, m.f};
        std::copy(r, r + 6, font->FontMatrix);
        font->bFontMatrix = true;
    }
    // Must come before fdArray is cleared, because fd refers to a dictionary owned by it.
    CopyPrivateValues(fd, *font);
    font->defaultWidthX = font->nominalWidthX = 0;
    font->subrs.SetCount(0);
    cff.globalSubrs.SetCount(0);
    font->charStrings = charStrings;
    font->charset = std::move(charset);
    // No code is assigned to any glyph. EncodingBytes turns this into a format byte and a count,
    // both 0.
    std::memset(font->encoding, 0, sizeof font->encoding);
    font->Registry = font->Ordering = 0;
    font->Supplement = 0;
    font->CIDFontVersion = 0;
    font->CIDFontRevision = font->CIDFontType = font->UIDBase = 0;
    // The default, which WriteTopDict leaves out.
    font->CIDCount = 8720;
    font->FontName = 0;
    font->UniqueID = 0;
    font->nXUID = 0;
    font->fdArray.clear();
    std::vector<std::uint8_t>().swap(font->fdSelect);
    return true;
}

} // namespace CFF
