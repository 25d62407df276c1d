// A CFF font exported as a Type 1 font record with PFM metrics.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "base/memory.h"
#include "fonts/cffconv/converters.h"
#include "fonts/type1/pfm.h"

namespace CFF {

namespace {

// Fills a Type 1 record and a PFM record from one CFF font. ExportType1 writes the PFM names, lets
// CopyToType1 transfer the dictionary values, then splits by keying: a CID-keyed font gets one
// sub-record per Font DICT, a name-keyed one gets glyph names, an encoding and PFM widths.
// Charstrings follow, copied or converted by CharstringType, and the PFM metrics come last. Texts
// are held as SIDs and resolved through the owning font set, so a font without an owner yields
// null for each of them. A glyph whose conversion throws turns the result false without stopping
// the run.
const char* StringOf(const CDictionary& font, int sid) {
    return font.owner != nullptr ? font.owner->GetString(sid) : nullptr;
}

// The Name INDEX entry of a font of its set, or null for a Font DICT.
const char* NameOf(const CDictionary& font) {
    const CCFF* cff = font.owner;
    if (cff == nullptr)
        return nullptr;
    // A font's slot in the set is also its index in the Name INDEX, so the font is found by
    // address. An empty name entry counts as no name, and CopyToType1 then falls back to the
    // FontName string.
    for (int i = 0; i < kMaxFonts && i < cff->names.count; ++i)
        if (cff->fonts[i] == &font && cff->names[i].data != nullptr && cff->names[i].len > 0)
            return reinterpret_cast<const char*>(cff->names[i].data);
    return nullptr;
}

// The flex and hint-replacement subroutines 0 to 3 that converted charstrings call.
void AddStandardSubrs(PFB::CPFB& t) {
    static const std::vector<unsigned char> kSubrs[4] = {
        {142, 139, 12, 16, 12, 17, 12, 17, 12, 33, 11}, // 3 0 callothersubr pop pop setcurrentpoint return
        {139, 140, 12, 16, 11},                         // 0 1 callothersubr return
        {139, 141, 12, 16, 11},                         // 0 2 callothersubr return
        {11},                                           // return
    };
    t.ResizeSubrs(4);
    for (int i = 0; i < 4; ++i) {
        // Each subroutine gets a block of its own because SetSubr is handed the pointer and
        // nothing here frees it afterwards; the static tables serve every export and must not be
        // given away.
        auto* data = static_cast<unsigned char*>(BSE::AllocateOrThrow(kSubrs[i].size()));
        std::memcpy(data, kSubrs[i].data(), kSubrs[i].size());
        t.SetSubr(i, data, static_cast<std::int64_t>(kSubrs[i].size()));
    }
}

// Copies at most as many values as the source array holds and the Type 1 field accepts, and stores
// the number copied in n. A count of 20 with a 14-element source and a bound of 12 gives 12; a
// negative count gives 0. Entries of the target past n keep their old content, so readers have to
// go by n.
template <std::size_t N> void CopyArray(const double (&from)[N], int count, double* to, std::int32_t& n, int bound) {
    n = std::clamp(count, 0, std::min<int>(bound, static_cast<int>(N)));
    std::copy(from, from + n, to);
}

} // namespace

// Runs for the exported font and again for each of its Font DICTs, so it handles dictionary values
// only; glyph tables, CID data and charstrings are left to ExportType1.
void CopyToType1(const CDictionary& font, PFB::CPFB& t) {
    t.m_szVersion = t.AddString(StringOf(font, font.version));
    t.m_szNotice = t.AddString(StringOf(font, font.Notice));
    t.m_szCopyright = t.AddString(StringOf(font, font.Copyright));
    t.m_szFullName = t.AddString(StringOf(font, font.FullName));
    t.m_szFamilyName = t.AddString(StringOf(font, font.FamilyName));
    t.m_szWeight = t.AddString(StringOf(font, font.Weight));
    // FontName is a PostScript name: the font's CFF name (its FontName string for a Font
    // DICT); FullName, a human-readable name, stays FullName.
    const char* name = NameOf(font);
    if (name == nullptr)
        name = StringOf(font, font.FontName);
    if (name == nullptr)
        name = StringOf(font, font.FullName);
    t.m_szFontName = t.AddString(name);
    t.m_dItalicAngle = font.ItalicAngle;
    t.m_bIsFixedPitch = font.isFixedPitch;
    t.m_dUnderlinePosition = font.UnderlinePosition;
    t.m_dUnderlineThickness = font.UnderlineThickness;
    t.m_iPaintType = font.PaintType;
    t.m_iFontType = font.FontType;
    std::copy(font.FontMatrix, font.FontMatrix + 6, t.m_adFontMatrix);
    std::copy(font.FontBBox, font.FontBBox + 4, t.m_adFontBBox);
    t.m_iUniqueID = font.UniqueID;
    t.m_dStrokeWidth = font.StrokeWidth;
    t.m_iFID = font.FID;
    CopyArray(font.BlueValues, font.nBlueValues, t.m_adBlueValues, t.m_nBlueValues, PFB::CPFB::kMaxBlueValues);
    CopyArray(font.OtherBlues, font.nOtherBlues, t.m_adOtherBlues, t.m_nOtherBlues, PFB::CPFB::kMaxOtherBlues);
    CopyArray(font.FamilyBlues, font.nFamilyBlues, t.m_adFamilyBlues, t.m_nFamilyBlues, PFB::CPFB::kMaxFamilyBlues);
    CopyArray(font.FamilyOtherBlues, font.nFamilyOtherBlues, t.m_adFamilyOtherBlues, t.m_nFamilyOtherBlues,
              PFB::CPFB::kMaxFamilyOtherBlues);
    t.m_dBlueScale = font.BlueScale;
    t.m_iBlueShift = font.BlueShift;
    t.m_iBlueFuzz = font.BlueFuzz;
    t.m_dStdHW = font.StdHW;
    t.m_dStdVW = font.StdVW;
    CopyArray(font.StemSnapH, font.nStemSnapH, t.m_adStemSnapH, t.m_nStemSnapH, PFB::CPFB::kMaxStemSnap);
    CopyArray(font.StemSnapV, font.nStemSnapV, t.m_adStemSnapV, t.m_nStemSnapV, PFB::CPFB::kMaxStemSnap);
    t.m_bForceBold = font.ForceBold;
    t.m_iLanguageGroup = font.LanguageGroup;
    // Not final for Type 2 fonts: ExportType1 replaces a negative value by 4 once it has converted
    // the glyphs.
    t.m_iLenIV = font.lenIV;
    t.m_dExpansionFactor = font.ExpansionFactor;
    t.m_iUIDBase = font.UIDBase;
}

// Both records are filled to the end even when the answer is false. A CharstringType other than 1
// or 2 brings no charstrings over and still answers true.
bool ExportType1(CDictionary& font, PFB::CPFB& t, PFM::CPFM& pfm) {
    // 1. The font name into the PFM's two name fields.
    const CCFF* cff = font.owner;
    // Both fields are zeroed whole because the copies below write no terminator: they stop at
    // least one byte before the end of the field, and that zero ends the text.
    std::memset(pfm.m_szFaceName, 0, sizeof pfm.m_szFaceName);
    std::memset(pfm.m_szDriverInfo, 0, sizeof pfm.m_szDriverInfo);
    if (cff != nullptr && cff->names.count > 0 && cff->names[0].data != nullptr) {
        const std::size_t n = std::min<std::size_t>(cff->names[0].len, PFM::CPFM::kFaceNameSize - 1);
        std::memcpy(pfm.m_szFaceName, cff->names[0].data, n);
        std::memcpy(pfm.m_szDriverInfo, cff->names[0].data, std::min<std::size_t>(n, PFM::CPFM::kDriverInfoSize - 1));
    }
    // 2. The values.
    CopyToType1(font, t);
    const int n = font.GetGlyphCount();
    if (font.IsCIDFont()) {
        // 3. The CID-keyed data with one record per Font DICT.
        t.m_iCIDCount = font.CIDCount;
        t.m_iCIDFontRevision = font.CIDFontRevision;
        t.m_iCIDFontType = font.CIDFontType;
        t.m_iCIDFontVersion = static_cast<std::int32_t>(font.CIDFontVersion);
        t.m_iSupplement = font.Supplement;
        t.m_szCIDFontName = t.AddString(StringOf(font, font.FontName));
        t.m_szOrdering = t.AddString(StringOf(font, font.Ordering));
        t.m_szRegistry = t.AddString(StringOf(font, font.Registry));
        // Emptied first so that exporting into a record used before does not append to its old
        // Font DICT records.
        t.m_aFDArray.clear();
        for (const auto& fd : font.fdArray) {
            auto record = std::make_unique<PFB::CPFB>();
            CopyToType1(*fd, *record);
            t.m_aFDArray.push_back(std::move(record));
        }
        t.m_nFDs = static_cast<std::int32_t>(t.m_aFDArray.size());
        // The selector holds a Font DICT index per glyph, so the records pushed above must keep
        // the order of font.fdArray. The PFM width table is not written on this path.
        t.m_abFDSelect = font.fdSelect;
        t.ResizeGlyphs(n);
    } else {
        // 4. Glyph names, encoding and the PFM widths.
        t.ResizeGlyphs(n);
        for (int g = 0; g < n; ++g) {
            // A glyph beyond the end of the charset, or one whose SID has no string, is named
            // .notdef, so each slot gets a name.
            const char* glyphName =
                static_cast<std::size_t>(g) < font.charset.size() ? StringOf(font, font.charset[g]) : nullptr;
            t.m_aszGlyphNames[static_cast<std::size_t>(g)] = t.AddString(glyphName != nullptr ? glyphName : ".notdef");
        }
        for (int code = 0; code < 256; ++code) {
            const char* glyphName = StringOf(font, font.encoding[code]);
            t.m_aszEncoding[code] = t.AddString(glyphName != nullptr ? glyphName : ".notdef");
        }
        // One entry for each 16-bit SID, so the SIDs of the encoding can index it without a range
        // check; -1 marks a SID that no glyph carries.
        std::vector<int> glyphOfSID(65536, -1);
        for (int g = 0; g < n && static_cast<std::size_t>(g) < font.charset.size(); ++g)
            glyphOfSID[font.charset[static_cast<std::size_t>(g)]] = g; // the last glyph wins
        // One parser serves all lookups: ParseWidth leaves its result in widths.width, which has
        // to be read before the next glyph is parsed.
        CType2WidthParser widths(&font);
        const auto widthOf = [&](int g) {
            if (g < 0 || g >= n)
                return 0;
            widths.ParseWidth(g);
            return static_cast<int>(PFB::ClampToInt32(widths.width));
        };
        // The width of glyph 0 stands in for codes that are unencoded (SID 0) or name a glyph the
        // font lacks. In a font without glyphs it is 0.
        const int notdefWidth = widthOf(0);
        for (int code = 0; code < 256; ++code) {
            const std::uint16_t sid = font.encoding[code];
            // The encoding gives a SID, the table turns it into a glyph. If glyphs 5 and 9 both
            // carry SID 34, a code encoded as SID 34 gets the width of glyph 9.
            pfm.m_aWidths[code] = sid != 0 && glyphOfSID[sid] >= 0 ? widthOf(glyphOfSID[sid]) : notdefWidth;
        }
    }
    // 5. The charstrings.
    bool ok = true;
    // Charstrings already in Type 1 form are copied byte for byte, so the lenIV taken from the
    // font stays as it is. An empty one is skipped and its slot stays as ResizeGlyphs left it.
    if (font.CharstringType == 1) {
        for (int g = 0; g < n; ++g) {
            const CData& cs = font.charStrings[g];
            if (cs.len == 0)
                continue;
            auto* data = static_cast<unsigned char*>(BSE::AllocateOrThrow(cs.len));
            std::memcpy(data, cs.data, cs.len);
            t.SetCharString(g, data, static_cast<std::int64_t>(cs.len));
        }
    } else if (font.CharstringType == 2) {
        AddStandardSubrs(t);
        CType2ToType1Converter converter(&font, &t);
        for (int g = 0; g < n; ++g) {
            // Has to start as null for each glyph: Convert frees the block it is handed, and the
            // previous one has already gone to SetCharString.
            unsigned char* data = nullptr;
            std::int64_t length = 0;
            try {
                converter.Convert(g, data, length);
            } catch (int) {
                ok = false;
            }
            // Also reached after a caught error, so the slot then gets whatever Convert had put
            // into data and length by that time.
            t.SetCharString(g, data, length);
        }
        // Converted charstrings are encrypted with the usual four bytes.
        if (t.m_iLenIV < 0)
            t.m_iLenIV = 4;
    }
    // 6. The PFM metrics.
    pfm.dfFirstChar = 0;
    pfm.dfLastChar = 255;
    pfm.dfAscent = PFB::ClampToInt32(font.FontBBox[3]);
    // The height of the font box beyond 1000 units: a box from -200 to 900 gives an ascent of 900
    // and a leading of 900 + 200 - 1000 = 100.
    pfm.dfInternalLeading = pfm.dfAscent - PFB::ClampToInt32(font.FontBBox[1]) - 1000;
    const std::int32_t italic = PFB::ClampToInt32(font.ItalicAngle);
    pfm.dfItalic = italic;
    pfm.dfPitchAndFamily = italic != 0 ? 1 : 0;
    // BlueValues holds bottom and top edges in pairs, so index 6 is the lower edge of the fourth
    // zone and index 2, used for the x-height, that of the second.
    pfm.etmCapHeight = PFB::ClampToInt32(font.BlueValues[6]);
    pfm.etmXHeight = PFB::ClampToInt32(font.BlueValues[2]);
    return ok;
}

} // namespace CFF
