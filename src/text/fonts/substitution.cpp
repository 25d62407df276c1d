// The font-taking parts of the installed fonts: the characteristics of a PDF font, the
// standard substitute and the substitution pipeline of GetNearestFont.
#include <cstring>
#include <memory>

#include "base/text.h"
#include "base/trace.h"
#include "fonts/installed/fontcollection.h"
#include "pdf/objects/library.h"
#include "streams/inifile.h"
#include "text/encodings/encoding.h"
#include "text/encodings/standard14.h"
#include "text/fonts/font.h"
#include "text/fonts/fontdetail.h"
#include "text/fonts/multiplemaster.h"

namespace PDF {

namespace {

constexpr const char* kComponent = "GetNearestFont";
// Counts 16-bit units and is applied after the spaces have gone, so they do not use up the limit.
constexpr std::size_t kMaxName = 255;

using CText = BSE::CBasicString<unsigned short>;

// Only the pointer type changes: nothing is copied, so the result lives as long as the text passed
// in (here mostly literals).
const unsigned short* U16(const char16_t* s) {
    return reinterpret_cast<const unsigned short*>(s);
}

// The font's name without a subset tag and without spaces, at most 255 units.
CText PlainName(CFont* pFont) {
    // A font without a name gives an empty text, so callers need no null check.
    const unsigned short* name = pFont->GetName();
    CText text(name != nullptr ? name : U16(u""));
    // The tag is told by the '+' at index 6 alone: "ABCDEF+Arial" becomes "Arial". The length must
    // be above 7 so that something remains; "ABCDEF+" is left as it is. This runs before spaces
    // are removed, since that would shift the index.
    if (text.GetLength() > 7 && text[6] == '+')
        text.Mid(7);
    RemoveSpaces(text);
    if (text.GetLength() > kMaxName)
        text.SetLength(kMaxName);
    return text;
}

// The comparison is case-sensitive and the words used here are in lower case, so the text must be
// lowered first, as SetFromFont does. The word may stand anywhere in the text.
bool Contains(const CText& text, const char* word) {
    const std::size_t n = std::strlen(word);
    if (n > text.GetLength())
        return false;
    for (std::size_t i = 0; i + n <= text.GetLength(); ++i) {
        std::size_t k = 0;
        while (k < n && text[i + k] == static_cast<unsigned char>(word[k]))
            ++k;
        if (k == n)
            return true;
    }
    return false;
}

// The code-page bits of a CJK ordering (0 for others).
std::int32_t OrderingCodePages(const char* ordering) {
    // The results are single bits from 17 to 20, which callers combine with bit 0: "Japan1" gives
    // 1 | 0x20000 = 0x20001. An unknown ordering adds nothing.
    if (ordering == nullptr)
        return 0;
    if (std::strcmp(ordering, "Japan1") == 0)
        return 0x20000;
    if (std::strcmp(ordering, "Korea1") == 0)
        return 0x80000;
    if (std::strcmp(ordering, "CNS1") == 0)
        return 0x100000;
    if (std::strcmp(ordering, "GB1") == 0)
        return 0x40000;
    return 0;
}

// A value of the font configuration's section for the key, spaces removed and cut to 255
// units; false when there is none.
bool ConfiguredName(const char16_t* section, const CText& key, CText& value) {
    BSE::CIniFile* ini = CLibrary::GetInstance()->GetFontConfiguration();
    const BSE::CIniSection* s = BSE::CIniFile::GetSection(ini, U16(section));
    const unsigned short* v = s != nullptr ? s->GetValue(key.GetData()) : nullptr;
    // The value is left untouched here, so a caller can go on with the name it had.
    if (v == nullptr)
        return false;
    value = v;
    RemoveSpaces(value);
    if (value.GetLength() > kMaxName)
        value.SetLength(kMaxName);
    return true;
}

void TraceReplaced(const char* how, CFont* pFont, const unsigned short* found) {
    // Tested first so that the two names are not converted to text when tracing is off.
    if (BSE::CTracer::IsEnabled()) {
        const unsigned short* name = pFont->GetName();
        BSE_TRACE("D", kComponent, "Font %s replaced by %s %s.", InstalledFontText(name).c_str(), how,
                  InstalledFontText(found).c_str());
    }
}

} // namespace

// The steps run from the descriptor's statements to guesses from the name and the widths, and
// later steps rely on what earlier ones set. Without a descriptor, the fields read from it keep
// the values the object came with; a null font changes nothing.
void CFontCharacteristics::SetFromFont(CFont* pFont) {
    if (pFont == nullptr)
        return;
    // 1. Code pages.
    m_nCodePages1 = 1;
    m_nCodePages2 = 0;
    const bool composite = pFont->IsComposite();
    CEncoding* encoding = pFont->GetEncoding();
    if (composite && encoding != nullptr) {
        const char* ordering = encoding->GetOrdering();
        // "Identity" names no script, so such a font keeps bit 0 only.
        if (ordering != nullptr && std::strcmp(ordering, "Identity") != 0)
            m_nCodePages1 |= OrderingCodePages(ordering);
    }
    // 2. The name in lower case.
    CText name = PlainName(pFont);
    BSE::StrLowerU16(name.GetData());
    // 3. Descriptor flags.
    CFontDescriptor* descriptor = pFont->GetFontDescriptor();
    // The masks are those of the PDF descriptor's Flags entry. Whether the font is symbolic is
    // asked of the font itself, not taken from the flags.
    if (descriptor != nullptr) {
        const int flags = CFontDescriptor::GetFlags(descriptor);
        m_bFixedPitch = (flags & 1) != 0;
        m_bSerif = (flags & 2) != 0;
        m_bScript = (flags & 8) != 0;
        m_bItalic = (flags & 64) != 0;
        m_bBold = (flags & 0x40000) != 0;
        m_bSymbolic = pFont->IsSymbolic();
    }
    // 4. Name words.
    if (!m_bFixedPitch && (Contains(name, "courier") || Contains(name, "console")))
        m_bFixedPitch = true;
    // The sans words are tested first because "sansserif" also contains "serif". Either group
    // overrides the descriptor's serif flag.
    if (Contains(name, "helvetica") || Contains(name, "arial") || Contains(name, "sans"))
        m_bSerif = false;
    else if (Contains(name, "times") || Contains(name, "book") || Contains(name, "serif"))
        m_bSerif = true;
    if (!m_bItalic && (Contains(name, "italic") || Contains(name, "oblique")))
        m_bItalic = true;
    // 5. Italic angle.
    m_dItalicAngle = CFontDescriptor::GetItalicAngle(descriptor);
    // An italic font that states no angle gets a usual slant. The reverse does not hold: a stated
    // angle does not set the italic flag.
    if (m_dItalicAngle == 0 && m_bItalic)
        m_dItalicAngle = -15;
    // 6. Weight.
    if (descriptor != nullptr) {
        m_dWeight = CFontDescriptor::GetFontWeight(descriptor);
        // Zero stands for a weight not given; the bold flag then decides.
        if (m_dWeight == 0)
            m_dWeight = m_bBold ? 700 : 400;
    }
    // 7. Weight words.
    struct SWords {
        // Lets a word move the weight in its own direction only: "bold" raises 400 to 700 but does
        // not pull 800 down, and "light" does nothing to a weight of 300 or less.
        bool (*applies)(double);
        const char* words[2];
        double weight;
        bool bold;
    };
    // The first match ends the search, so the longer bold words stand before "bold", which they
    // contain: "semibold" with weight 400 becomes 600, not 700.
    static const SWords tests[] = {
        {[](double w) { return w < 900; }, {"black", "heavy"}, 900, true},
        {[](double w) { return w < 800; }, {"extrabold", "ultrabold"}, 800, true},
        {[](double w) { return w < 600; }, {"semibold", "demibold"}, 600, true},
        {[](double w) { return w < 700; }, {"bold", "fett"}, 700, true},
        {[](double w) { return w < 500; }, {"medium", nullptr}, 500, false},
        {[](double w) { return w > 300; }, {"light", nullptr}, 300, false},
        {[](double w) { return w > 200; }, {"extralight", "ultralight"}, 200, false},
        {[](double w) { return w > 100; }, {"thin", nullptr}, 100, false},
    };
    bool worded = false;
    for (const SWords& t : tests) {
        if (!t.applies(m_dWeight))
            continue;
        if (Contains(name, t.words[0]) || (t.words[1] != nullptr && Contains(name, t.words[1]))) {
            m_dWeight = t.weight;
            m_bBold = t.bold;
            worded = true;
            break;
        }
    }
    // With no word applied, the number decides and replaces the descriptor's bold flag. A "bold"
    // font already at 700 comes here too, as its test wants less than 700, and is bold by 700 >=
    // 600.
    if (!worded)
        m_bBold = m_dWeight >= 600;
    // 8. Average width.
    m_dAverageWidth = CFontDescriptor::GetAvgWidth(descriptor);
    if (m_dAverageWidth == 0 && !composite && !m_bSymbolic) {
        // Frequencies of the letters a to z in thousandths. They add up to 834, and the 166 of the
        // space below completes 1000.
        static const int weights[26] = {64, 14, 27, 35, 100, 20, 14, 42, 63, 3, 6, 35, 20,
                                        56, 56, 17, 4,  49, 56, 71, 31, 10, 18, 3,  18, 2};
        const double* widths = pFont->GetWidths();
        double sum = 0, total = 0, first = -1;
        bool same = true, used = false;
        for (int i = 0; i < 26 && encoding != nullptr && widths != nullptr; ++i) {
            const int code = CEncoding::GetCodeFromUnicode(encoding, static_cast<unsigned>('a' + i));
            // The range is checked before the code is used as an index. Letters without a code or
            // width are left out of both sums, so they do not pull the average down.
            if (code < 0 || code > 255 || widths[code] == 0)
                continue;
            const double w = widths[code];
            sum += weights[i] * w;
            total += weights[i];
            // Widths are compared with that of the first letter found, and exactly; one differing
            // letter is enough to rule out a fixed pitch.
            if (used && w != first)
                same = false;
            if (!used)
                first = w;
            used = true;
        }
        // The space counts for the average but not for the fixed-pitch test.
        const int space = encoding != nullptr ? CEncoding::GetCodeFromUnicode(encoding, 0x20) : -1;
        if (space >= 0) {
            const double w = pFont->GetWidth(space);
            if (w != 0) {
                sum += 166 * w;
                total += 166;
            }
        }
        // Divided by the weights actually met, not by 1000: with only "e" at 500 and the space at
        // 250, (100 * 500 + 166 * 250) / 266 is about 344.
        if (total != 0)
            m_dAverageWidth = sum / total;
        // Letters without widths tell of a fixed pitch only where the font gives widths (a
        // font without /Widths takes those of the font that stands in for it).
        const CObjectPtr pGiven = FontDetail::Entry(pFont->GetObject(), "Widths");
        // This only ever sets the flag; a fixed pitch found from the descriptor or the name stays,
        // even when the widths differ.
        if (used ? same : !pGiven.IsNull())
            m_bFixedPitch = true;
    }
    // Must follow the fixed-pitch test, whose result picks the default.
    if (m_dAverageWidth == 0)
        m_dAverageWidth = m_bFixedPitch ? 600 : 400;
    // 9. Vertical metrics.
    if (descriptor != nullptr) {
        m_dAscent = CFontDescriptor::GetAscent(descriptor);
        m_dDescent = CFontDescriptor::GetDescent(descriptor);
        m_dXHeight = CFontDescriptor::GetXHeight(descriptor);
        m_dCapHeight = CFontDescriptor::GetCapHeight(descriptor);
    }
    // Nothing above determines these two, so they are cleared in case the object was filled
    // before.
    m_bOldStyle = false;
    m_bUnclassified = false;
}

CInstalledFont* CInstalledFontCollection::FindStandardSubstitute(CFont* pFont) {
    if (pFont == nullptr || pFont->IsComposite())
        return nullptr;
    CFontCharacteristics c;
    c.SetFromFont(pFont);
    // Indexed by the sum below. The last two groups of four are equal, so for a fixed-pitch font
    // the serif flag makes no difference.
    static const int records[16] = {4, 7, 5, 6, 12, 11, 9, 10, 0, 3, 1, 2, 0, 3, 1, 2};
    // A serif bold italic font gives 4 + 2 + 1 = 7, record 10; a fixed-pitch bold one gives 8 + 2
    // = 10, or 14 with serifs, and record 1 both times.
    const int index = (c.m_bSerif ? 4 : 0) + (c.m_bFixedPitch ? 8 : 0) + (c.m_bBold ? 2 : 0) + (c.m_bItalic ? 1 : 0);
    return FindStandardFont(records[index]);
}

// The match is case-sensitive and may lie anywhere in the name. nAt is set only on a match; the
// result points to a static table and must not be freed.
const SFontStyleSuffix* FindFontStyleSuffix(const unsigned short* pName, std::size_t nLength, std::size_t& nAt) {
    // ",BoldItalic" must come before ",Bold", which it begins with: "Arial,BoldItalic" gives
    // position 5 and flags 13, where ",Bold" would give 5 and lose the italic.
    static const SFontStyleSuffix kSuffixes[] = {{",BoldItalic", 1 + 4 + 8}, {",Bold", 1 + 4}, {",Italic", 1 + 8}};
    if (pName == nullptr)
        return nullptr;
    for (const SFontStyleSuffix& suffix : kSuffixes) {
        const std::size_t n = std::strlen(suffix.m_szSuffix);
        for (std::size_t i = 0; i + n <= nLength; ++i) {
            std::size_t k = 0;
            while (k < n && pName[i + k] == static_cast<unsigned char>(suffix.m_szSuffix[k]))
                ++k;
            if (k == n) {
                nAt = i;
                return &suffix;
            }
        }
    }
    return nullptr;
}

const char* CFont::GetStyle() {
    const CText name = PlainName(this);
    std::size_t nAt = 0;
    const SFontStyleSuffix* pSuffix = FindFontStyleSuffix(name.GetData(), name.GetLength(), nAt);
    // Skips the comma, so ",Bold" gives "Bold". The text is a literal of the suffix table and
    // outlives the local name.
    return pSuffix != nullptr ? pSuffix->m_szSuffix + 1 : nullptr;
}

// Each step may rewrite the name, and the following steps search with the rewritten one. nFlags
// stays 0 unless a style suffix had to be cut off to find the font.
CInstalledFont* CInstalledFontCollection::FindFontByName(CFont* pFont, unsigned int& nFlags) {
    nFlags = 0;
    if (pFont == nullptr)
        return nullptr;
    // 1. The name.
    CText name = PlainName(pFont);
    // 2. A configured replacement.
    CText configured;
    if (ConfiguredName(u"Replace", name, configured))
        name = configured;
    // 3. A standard alias.
    const int record = FindStandardFontAlias(name.GetData());
    if (record >= 0) {
        // The substitute name stays in force when it is not installed, so the steps below look for
        // it and not for the alias. The record is kept for step 6.
        name = U16(g_standardFonts[record].m_szSubstituteName);
        if (CInstalledFont* font = FindFont(name.GetData())) {
            TraceReplaced("installed font", pFont, name.GetData());
            return font;
        }
    }
    // 4. A configured font name.
    if (ConfiguredName(u"Fonts", name, configured))
        name = configured;
    if (CInstalledFont* font = FindFont(name.GetData())) {
        TraceReplaced("installed font", pFont, name.GetData());
        return font;
    }
    // 5. Style suffixes.
    auto unmapped = [pFont]() {
        const IToUnicode* toUnicode = pFont->GetToUnicode();
        return toUnicode == nullptr || !toUnicode->HasMappings();
    };
    // A simple, non-symbolic font with ToUnicode mappings skips this step, and its suffix is not
    // cut off.
    if (pFont->IsComposite() || pFont->IsSymbolic() || unmapped()) {
        std::size_t at = 0;
        if (const SFontStyleSuffix* suffix = FindFontStyleSuffix(name.GetData(), name.GetLength(), at)) {
            CText cut(name.GetData(), at);
            if (CInstalledFont* font = FindFont(cut.GetData())) {
                TraceReplaced("installed font", pFont, cut.GetData());
                // Tells the caller which style the found font lacks: "Foo,Bold" found as "Foo"
                // gives 5. Set only on success, so a failed search goes on with 0.
                nFlags = suffix->m_nFlags;
                return font;
            }
        }
    }
    // 6. Alternatives of the standard font.
    if (record >= 0) {
        // The list ends with a null pointer and is in order of preference: the first one installed
        // wins.
        for (const char16_t* const* p = GetStandardFontAlternatives(record); *p != nullptr; ++p)
            if (CInstalledFont* font = FindFont(U16(*p))) {
                TraceReplaced("installed font", pFont, U16(*p));
                nFlags = 0;
                return font;
            }
    }
    return nullptr;
}

// nFlags tells how the font was found: 0 by its name, 1 plus style bits by its name without the
// suffix, 1 by ordering or likeness, 2 for an instance made for this font.
CInstalledFont* CInstalledFontCollection::GetNearestFont(CFont* pFont,
                                                         std::vector<std::unique_ptr<CInstalledFont>>* pCreated,
                                                         unsigned int& nFlags, const CCodeSet* pUsed) {
    nFlags = 0;
    if (pFont == nullptr)
        return nullptr;
    // 1. to 6. The name.
    if (CInstalledFont* font = FindFontByName(pFont, nFlags))
        return font;
    // 7. CJK fonts by their ordering.
    CEncoding* encoding = pFont->GetEncoding();
    const char* ordering = encoding != nullptr ? encoding->GetOrdering() : nullptr;
    if (ordering != nullptr && std::strcmp(ordering, "Identity") != 0) {
        CFontCharacteristics wanted;
        // Only the code pages are filled in; weight, slant and the like are not considered for
        // this search.
        wanted.m_nCodePages1 = 1 | OrderingCodePages(ordering);
        wanted.m_nCodePages2 = 0;
        if (CInstalledFont* font = FindCJKFont(wanted)) {
            TraceReplaced("CJK font", pFont, font->m_mainName.GetData());
            nFlags = 1;
            return font;
        }
    }
    // 8. The characteristics.
    CFontCharacteristics c;
    // Left until here because it reads descriptor, name and widths, which a font found by name or
    // ordering does not need.
    c.SetFromFont(pFont);
    // 9. A multiple-master instance.
    if (pCreated != nullptr && !pFont->IsComposite() && !pFont->IsSymbolic()) {
        if (CInstalledFont* instance = CreateMultipleMasterInstance(pFont, c, pUsed)) {
            TraceReplaced("multiple master font", pFont, instance->m_mainName.GetData());
            // The caller's list becomes the owner; the pointer returned is valid only as long as
            // that entry lives. Without a list nobody would own the instance, so none is made.
            pCreated->emplace_back(instance);
            nFlags = 2;
            return instance;
        }
    }
    // 10. The nearest font.
    CInstalledFont* font = FindBestMatch(c);
    if (font == nullptr) {
        BSE_TRACE("E", kComponent, "No substition found for font %s.", InstalledFontText(pFont->GetName()).c_str());
        return nullptr;
    }
    TraceReplaced("nearest font", pFont, font->m_mainName.GetData());
    nFlags = 1;
    return font;
}

} // namespace PDF
