// The font base class, simple fonts, Type 3 glyph scale and the standard-font tables.
#include "text/fonts/font.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/text.h"
#include "base/trace.h"
#include "fonts/programs/fontprogram.h"
#include "fonts/programs/truetypeprogram.h"
#include "pdf/document/document.h"
#include "pdf/objects/indirect.h"
#include "pdf/objects/utilities.h"
#include "pdf/objects/values.h"
#include "text/cmaps/tounicode.h"
#include "text/encodings/encoding.h"
#include "text/encodings/glyphlist.h"
#include "text/encodings/standard14.h"
#include "text/fonts/fontdetail.h"
#include "text/fonts/fontencodings.h"
#include "text/fonts/sharedpools.h"
#include "text/fonts/tounicodeguesser.h"

namespace PDF {

using namespace FontDetail;

namespace {

// Answers questions about a PDF font, such as its name, flags, encoding, widths, glyph map and
// text mapping, mostly on first request and from a cache afterwards. The font dictionary is the
// main source: the name leads to a standard-14 record, the descriptor leads to the font program,
// and encoding and program together give the glyph map. Names, width tables and glyph maps sit in
// three program-wide pools shared between fonts, so a held table is given back to its pool and
// unshared before it is written. Several getters can re-enter each other through the encoding,
// which is why they set flags early or check again after creating something.
const char* NonEmptyName(CObject* p) {
    if (BSE::IsNull(p) || !p->IsName())
        return nullptr;
    const char* sz = p->GetName();
    return sz != nullptr && *sz != 0 ? sz : nullptr;
}

// The standard font alias table: name and standard-14 record.
struct SAlias {
    const char* m_szName;
    // Index into g_standardFonts. Courier takes 0 to 3 and Helvetica 4 to 7, each as regular,
    // bold, bold italic, italic; Times is ordered differently, with its upright face last at 12.
    int m_nRecord;
};
// Each spelling needs a row of its own, because the lookup compares whole names: a style after a
// comma and the same style after a hyphen are two entries.
constexpr SAlias kAliases[] = {
    {"Courier", 0},
    {"CourierNew", 0},
    {"CourierNewPSMT", 0},
    {"Courier,Bold", 1},
    {"Courier-Bold", 1},
    {"CourierNew,Bold", 1},
    {"CourierNew-Bold", 1},
    {"CourierNewPS-BoldMT", 1},
    {"Courier,BoldItalic", 2},
    {"Courier,BoldOblique", 2},
    {"Courier-BoldOblique", 2},
    {"CourierNew,BoldItalic", 2},
    {"CourierNew-BoldItalic", 2},
    {"CourierNewPS-BoldItalicMT", 2},
    {"Courier,Italic", 3},
    {"Courier,Oblique", 3},
    {"Courier-Oblique", 3},
    {"CourierNew,Italic", 3},
    {"CourierNew-Italic", 3},
    {"CourierNewPS-ItalicMT", 3},
    {"Arial", 4},
    {"ArialMT", 4},
    {"Helvetica", 4},
    {"Arial,Bold", 5},
    {"Arial-Bold", 5},
    {"Arial-BoldMT", 5},
    {"ArialMT,Bold", 5},
    {"Helvetica,Bold", 5},
    {"Helvetica-Bold", 5},
    {"Arial,BoldItalic", 6},
    {"Arial-BoldItalic", 6},
    {"Arial-BoldItalicMT", 6},
    {"ArialMT,BoldItalic", 6},
    {"Helvetica,BoldItalic", 6},
    {"Helvetica,BoldOblique", 6},
    {"Helvetica-BoldItalic", 6},
    {"Helvetica-BoldOblique", 6},
    {"Arial,Italic", 7},
    {"Arial-Italic", 7},
    {"Arial-ItalicMT", 7},
    {"ArialMT,Italic", 7},
    {"Helvetica,Italic", 7},
    {"Helvetica,Oblique", 7},
    {"Helvetica-Italic", 7},
    {"Helvetica-Oblique", 7},
    {"Symbol", 8},
    {"SymbolMT", 8},
    {"Times,Bold", 9},
    {"Times-Bold", 9},
    {"TimesNewRoman,Bold", 9},
    {"TimesNewRoman-Bold", 9},
    {"TimesNewRomanPS-Bold", 9},
    {"TimesNewRomanPS-BoldMT", 9},
    {"Times,BoldItalic", 10},
    {"Times-BoldItalic", 10},
    {"TimesNewRoman,BoldItalic", 10},
    {"TimesNewRoman-BoldItalic", 10},
    {"TimesNewRomanPS-BoldItalic", 10},
    {"TimesNewRomanPS-BoldItalicMT", 10},
    {"Times,Italic", 11},
    {"Times-Italic", 11},
    {"TimesNewRoman,Italic", 11},
    {"TimesNewRoman-Italic", 11},
    {"TimesNewRomanPS-Italic", 11},
    {"TimesNewRomanPS-ItalicMT", 11},
    {"Times-Roman", 12},
    {"TimesNewRoman", 12},
    {"TimesNewRomanPS", 12},
    {"TimesNewRomanPSMT", 12},
    {"ZapfDingbats", 13},
};
static_assert(sizeof(kAliases) / sizeof(kAliases[0]) == 70);

// The name as UTF-8 into a buffer; empty when it does not fit or cannot be converted.
void NameToUtf8(const unsigned short* name, char* szBuffer, int nSize) {
    // A buffer without room for even the terminator is left untouched; in the other cases the
    // caller gets a terminated string.
    if (nSize <= 0)
        return;
    szBuffer[0] = 0;
    if (name == nullptr)
        return;
    // Clearing the first byte again discards whatever a failed conversion may have written.
    if (BSE::Utf16ToUtf8(name, BSE::kZeroTerminated, szBuffer, static_cast<std::size_t>(nSize)) == 0)
        szBuffer[0] = 0;
}

} // namespace

// Returns the record of an exact, case-sensitive match, or -1. A subset tag is not skipped here,
// so "ABCDEF+Arial" finds nothing unless the caller steps over the first seven units.
int FindStandardFontAlias(const unsigned short* szName) {
    if (szName == nullptr)
        return -1;
    for (const SAlias& alias : kAliases) {
        std::size_t i = 0;
        // A name shorter than the alias stops the loop at its own zero, since that differs from
        // the alias character, so neither string is read past its end. Both must end together to
        // match: "ArialMT" against "Arial" stops at i = 5 with 'M' left over and is refused.
        while (alias.m_szName[i] != 0 && szName[i] == static_cast<unsigned char>(alias.m_szName[i]))
            ++i;
        if (alias.m_szName[i] == 0 && szName[i] == 0)
            return alias.m_nRecord;
    }
    return -1;
}

// Shared tables of fonts ------------------------------------------------------------------

namespace {

// The program-wide pools of the 256 widths of simple fonts and of the glyph maps of simple fonts:
// fonts with the same table, bit for bit (the copies of a font that a merged document repeats,
// the output font made over an input font), hold one. A table goes with its last font; a font
// that changes a width takes a table of its own first. Never destroyed: fonts may outlive any
// static object.
FontDetail::CSharedArrayPool<double>& WidthTables() {
    static auto* const pPool = new FontDetail::CSharedArrayPool<double>();
    return *pPool;
}

FontDetail::CSharedArrayPool<unsigned short>& GlyphMaps() {
    static auto* const pPool = new FontDetail::CSharedArrayPool<unsigned short>();
    return *pPool;
}

// The names of fonts (zero-terminated): the fonts of a document often share a few names.
FontDetail::CSharedArrayPool<unsigned short>& Names() {
    static auto* const pPool = new FontDetail::CSharedArrayPool<unsigned short>();
    return *pPool;
}

} // namespace

// CFont ------------------------------------------------------------------------------------

// The size of a font on 64-bit builds: the layout of font.h leaves no gap in CFont (the font
// view's pointer first, so that the members follow the base's object number at once).
static_assert(sizeof(void*) != 8 || (sizeof(CSimpleFont) == 120 && sizeof(CType0Font) == 120),
              "a font grew");
static_assert(sizeof(void*) != 8 || (sizeof(CFontFile) == 88 && sizeof(CFontDescriptor) == 56),
              "a font file or descriptor grew");

// The base destructor leaves the ToUnicode map that was read alone; CSimpleFont deletes its own
// before control gets here.
CFont::~CFont() {
    CObject* pObject = GetHeldObject();
    // The back pointer is cleared only if it still names this font, as another semantic object may
    // have taken the place. The cast makes the comparison use the address of the
    // CPtrSemanticObject base.
    if (pObject != nullptr && pObject->GetUserData() == static_cast<CPtrSemanticObject*>(this))
        pObject->SetUserData(nullptr);
    FreeGlyphMap();
    ClearNameCache();
    if (m_pSeldom != nullptr) {
        delete m_pSeldom->m_pGuesser;
        // The record outlives its guesser, as the steps below still work with it, so no dangling
        // pointer may stay in it.
        m_pSeldom->m_pGuesser = nullptr;
    }
    SetCompoundFont(nullptr);
    ForgetFontDescriptor();
}

// Remembers the document's descriptor and counts this font as one of its holders. Call it only
// while none is cached, or the font is counted twice while ForgetFontDescriptor takes back one. A
// null or non-dictionary object caches nothing, so a later request tries again.
void CFont::CacheFontDescriptor(CObject* pDescriptor) {
    if (BSE::IsNull(pDescriptor) || !pDescriptor->IsDictionary() || m_pDocument == nullptr)
        return;
    CFontDescriptor* p = m_pDocument->GetFontDescriptor(this, pDescriptor);
    if (p == nullptr)
        return;
    Seldom().m_pDescriptor = p;
    p->m_holders.Add();
}

// Undoes CacheFontDescriptor: the holder count goes down while the pointer is still at hand, then
// the pointer is cleared. Calling it again does nothing.
void CFont::ForgetFontDescriptor() {
    CFontDescriptor* p = GetCachedFontDescriptor();
    if (p == nullptr)
        return;
    p->m_holders.Remove();
    m_pSeldom->m_pDescriptor = nullptr;
    TrimSeldom();
}

// Gives the identity matrix, with scale 1 on both axes and no offset.
void CFont::GetFontMatrix(double m[6]) {
    m[0] = 1;
    m[1] = 0;
    m[2] = 0;
    m[3] = 1;
    m[4] = 0;
    m[5] = 0;
}

// An empty name counts as missing, so /BaseFont gives way to /Name and then to a fixed word. The
// result is never null.
const char* CFont::GetBaseFontName() {
    CObject* pDict = GetObject();
    if (const char* sz = NonEmptyName(Entry(pDict, "BaseFont")))
        return sz;
    if (const char* sz = NonEmptyName(Entry(pDict, "Name")))
        return sz;
    return "Unknown";
}

// Gives an empty string instead of null, so callers can measure or compare the result without a
// check.
const unsigned short* CFont::CachedName() const {
    static const unsigned short kEmpty[1] = {0};
    return m_pName != nullptr ? m_pName : kEmpty;
}

void CFont::ClearNameCache() {
    Names().Release(m_pName);
    m_pName = nullptr;
}

// The new name is acquired before the old one is released, so pName may point into the name the
// font holds now. The length n + 1 takes the terminating zero into the pool. An empty name is
// stored as null, which makes the next GetName read the dictionary again.
const unsigned short* CFont::SetName(const unsigned short* pName) {
    const std::size_t n = Length(pName);
    const unsigned short* pHeld = n != 0 ? Names().Acquire(pName, n + 1) : nullptr;
    ClearNameCache();
    m_pName = pHeld;
    return CachedName();
}

// Converts in two passes, the first only to measure. False means that the measuring gave no
// length, which is the caller's cue to try another character set.
bool CFont::SetNameFromUtf8(const char* szName) {
    const std::size_t n = BSE::Utf8ToUtf16(szName, BSE::kZeroTerminated, nullptr, 0);
    if (n == 0)
        return false;
    // The extra zero-filled unit guarantees the terminator that SetName measures by.
    std::vector<unsigned short> buffer(n + 1, 0);
    if (BSE::Utf8ToUtf16(szName, BSE::kZeroTerminated, buffer.data(), buffer.size()) > 0)
        SetName(buffer.data());
    return true;
}

// The name bytes are tried as UTF-8 first and, if that gives nothing, in the local character set.
// If both fail, the result is empty and the next call tries again.
const unsigned short* CFont::GetName() {
    if (m_pName == nullptr) {
        const char* sz = GetBaseFontName();
        if (!SetNameFromUtf8(sz)) {
            const std::size_t nLocal = BSE::LocalToUtf16(nullptr, 0, sz);
            if (nLocal > 0) {
                std::vector<unsigned short> buffer(nLocal + 1, 0);
                if (BSE::LocalToUtf16(buffer.data(), buffer.size(), sz) > 0)
                    SetName(buffer.data());
            }
        }
    }
    return CachedName();
}

const IToUnicode* CFont::ReadToUnicode() {
    if (!m_bToUnicodeTried) {
        // Set before the work, because making the map asks for the encoding, which can ask the
        // font again; a nested call then does not start a second read.
        m_bToUnicodeTried = true;
        CObjectPtr pToUnicode = Entry(GetObject(), "ToUnicode");
        if (!pToUnicode.IsNull() && ReadMap() == nullptr) {
            std::unique_ptr<CToUnicode> pMap(CToUnicode::Create(pToUnicode, GetEncoding(), false));
            // A nested call may have stored a map in the meantime. That one stays, and the new one
            // is deleted with its unique_ptr.
            if (pMap != nullptr && ReadMap() == nullptr)
                Seldom().m_pReadMap = pMap.release();
        }
    }
    // The map that was read wins; without one the encoding itself serves as the text mapping.
    if (CToUnicode* pMap = ReadMap())
        return pMap;
    return GetEncoding();
}

// Gives a map that can be changed, made from the encoding if the dictionary has none that can be
// read. The kept flag set first stops ReleaseReadToUnicode from throwing the map away later, and
// changes to it along with it.
CToUnicode* CFont::MakeToUnicode() {
    m_bToUnicodeKept = true;
    ReadToUnicode();
    if (ReadMap() == nullptr) {
        auto pMap = std::make_unique<CToUnicode>(GetEncoding());
        AddCodesOfUnknownNames(*pMap);
        if (ReadMap() == nullptr)
            Seldom().m_pReadMap = pMap.release();
    }
    return ReadMap();
}

namespace {

// A glyph name of an encoding that the glyph list does not know ("g120"), not .notdef.
bool IsUnknownGlyphName(const char* name) {
    return name != nullptr && name[0] != 0 && std::strcmp(name, ".notdef") != 0 &&
           FontProgramDetail::GlyphNameToUnicode(name) == 0;
}

} // namespace

// Works on simple fonts only. With a null pEncoding the font's own encoding is used.
void CFont::AddCodesOfUnknownNames(CToUnicode& map, const CEncoding* pEncoding) {
    // A simple font's code whose glyph name the glyph list does not know has the text viewers
    // read from the name by the naming rules ("uni0062", "u1F600", "f_f_i", "a.alt"), which the
    // encoding (by the glyph list alone) does not give. Viewers give the code of a simple
    // non-symbolic TrueType font as its text where no rule reads the name either ("g120"); the
    // map made for the font gives the same.
    if (IsComposite())
        return;
    if (pEncoding == nullptr)
        pEncoding = GetEncoding();
    const char* const* names = pEncoding != nullptr ? pEncoding->GetGlyphNames() : nullptr;
    if (names == nullptr)
        return;
    const bool bCodes = GetFontType() == 2 && !IsSymbolic();
    bool bAdded = false;
    for (int c = 0; c < 256; ++c) {
        const char* name = names[c];
        // Names that the glyph list knows are skipped, as the encoding already gives their text.
        if (name == nullptr || name[0] == 0 || std::strcmp(name, ".notdef") == 0 || FindGlyphIndex(name) >= 0)
            continue;
        unsigned short text[32];
        int n = GetUnicodesFromGlyphName(name, text, 32);
        if (n <= 0) {
            unsigned short unit = 0;
            // The code itself becomes the text only for a non-symbolic TrueType font, and never
            // for code 0 or for a code the map already has text for. So "g120" at code 0x41 gives
            // U+0041 if the map had nothing there.
            if (!bCodes || c == 0 || map.GetUnicode(static_cast<unsigned short>(c), &unit, 1) != 0)
                continue;
            text[0] = static_cast<unsigned short>(c);
            n = 1;
        }
        // SetMapping stands to the left of the "or", so it runs for each such code even after
        // bAdded has become true.
        bAdded = map.SetMapping(static_cast<unsigned short>(c), text, n) || bAdded;
    }
    if (bAdded)
        map.Compact();
}

void CFont::ReleaseReadToUnicode() {
    // Read again only from a dictionary that nobody changed (told without fetching one that
    // was let go of).
    if (m_bToUnicodeKept || ReadMap() == nullptr || !IsUnchangedIndirect(false))
        return;
    DeleteReadMap();
    // Without this reset the next ReadToUnicode would not look at the dictionary again and would
    // answer from the encoding alone. Pointers to the deleted map that were handed out earlier are
    // no longer valid.
    m_bToUnicodeTried = false;
}

void CFont::DeleteReadMap() {
    if (m_pSeldom == nullptr)
        return;
    delete m_pSeldom->m_pReadMap;
    m_pSeldom->m_pReadMap = nullptr;
    TrimSeldom();
}

void CFont::GetNameWithoutSubsetTag(char* szBuffer, int nSize) {
    NameToUtf8(GetName(), szBuffer, nSize);
    if (nSize > 0) {
        const std::size_t n = std::strlen(szBuffer);
        // Only the plus sign at index 6 is tested, and something must follow it: "ABCDEF+Arial"
        // has 12 bytes, so 5 characters and the terminator move to the front, while a bare
        // "ABCDEF+" stays as it is. The ranges may overlap, hence memmove.
        if (n > 7 && szBuffer[6] == '+')
            std::memmove(szBuffer, szBuffer + 7, n - 7 + 1);
    }
}

int CFont::GetCodeCount() {
    // A negative count means not yet known. A composite font with a descriptor and a program takes
    // the program's count, other fonts that of their encoding.
    if (m_nCodeCount < 0) {
        int n = 0;
        CFontProgram* pProgram = IsComposite() && GetFontDescriptor() != nullptr ? GetFontProgram() : nullptr;
        if (pProgram != nullptr) {
            n = pProgram->GetCodeCount(false);
        } else if (CEncoding* pEncoding = GetEncoding()) {
            n = pEncoding->GetCIDCount();
        }
        // A negative answer is stored as 0, or it would look like an unknown count and be worked
        // out again on each call.
        m_nCodeCount = n < 0 ? 0 : n;
    }
    return m_nCodeCount;
}

// Maps each code below GetCodeCount to a glyph. A missing descriptor or program returns null
// without setting the known flag, so the next call tries again; once the program has been asked,
// its answer is final, even a null one, until ResizeCodes resets it.
const unsigned short* CFont::GetGlyphMap() {
    if (m_bGlyphMapKnown)
        return m_pGlyphMap;
    if (GetFontDescriptor() == nullptr)
        return nullptr;
    CFontProgram* pProgram = GetFontProgram();
    if (pProgram == nullptr)
        return nullptr;
    const int n = GetCodeCount();
    const char* const* names = nullptr;
    if (!IsComposite()) {
        CEncoding* pEncoding = GetEncoding();
        names = pEncoding != nullptr ? pEncoding->GetGlyphNames() : nullptr;
    }
    // Kept in a local because the program is given a pointer into it; the vector has to live
    // through the call below.
    const std::vector<unsigned short> texts = GetGlyphLookupTexts(names, n);
    const unsigned short* pMap = pProgram->GetCodeToGlyphMap(n, IsSymbolic(), names, texts.empty() ? nullptr : texts.data());
    FreeGlyphMap();
    if (pMap != nullptr && n > 0) {
        // The program keeps its table (and may go); the font holds a copy, shared with the fonts
        // whose maps are the same. Nobody changes a map made here.
        m_pGlyphMap = const_cast<unsigned short*>(GlyphMaps().Acquire(pMap, static_cast<std::size_t>(n)));
        m_bGlyphMapShared = true;
    }
    m_bGlyphMapKnown = true;
    return m_pGlyphMap;
}

// Builds a table from code to a single UTF-16 unit, with 0 for no text, to help find glyphs whose
// names the glyph list does not know. It stays empty unless the font is a simple non-symbolic
// TrueType font with at least one such name and a text map that has mappings. The names array must
// have n entries.
std::vector<unsigned short> CFont::GetGlyphLookupTexts(const char* const* names, int n,
                                                       const IToUnicode* pToUnicode) {
    std::vector<unsigned short> texts;
    if (names == nullptr || n <= 0 || IsComposite() || GetFontType() != 2 || IsSymbolic())
        return texts;
    bool bUnknown = false;
    for (int c = 0; c < n && !bUnknown; ++c)
        bUnknown = IsUnknownGlyphName(names[c]);
    if (!bUnknown)
        return texts;
    if (pToUnicode == nullptr)
        pToUnicode = GetToUnicode();
    if (pToUnicode == nullptr || !pToUnicode->HasMappings())
        return texts;
    texts.assign(static_cast<std::size_t>(n), 0);
    bool bAny = false;
    for (int c = 0; c < n && c <= 0xFFFF; ++c) {
        unsigned short units[2] = {0, 0};
        // Room for two units lets a text of exactly one unit be told from a longer one, such as a
        // ligature's. Half of a surrogate pair is no character, so it is left out as well.
        if (pToUnicode->GetUnicode(static_cast<unsigned short>(c), units, 2) == 1 &&
            !(units[0] >= 0xD800 && units[0] <= 0xDFFF)) {
            texts[static_cast<std::size_t>(c)] = units[0];
            bAny = bAny || units[0] != 0;
        }
    }
    // A table of nothing but zeros is returned as empty, which GetGlyphMap passes on as null.
    if (!bAny)
        texts.clear();
    return texts;
}

// The flag tells the two kinds of ownership apart: a pooled map is released, any other was made
// with new[] and is deleted. The known flag is not touched, so a caller that wants the map built
// again must reset it, as ResizeCodes does.
void CFont::FreeGlyphMap() {
    if (m_bGlyphMapShared)
        GlyphMaps().Release(m_pGlyphMap);
    else
        delete[] m_pGlyphMap;
    m_pGlyphMap = nullptr;
    m_bGlyphMapShared = false;
}

// The set is sized at the first request, which fixes the code count too; ResizeCodes has to be
// told of later growth.
CCodeSet& CFont::GetUsedCodes() {
    if (!m_bUsedCodesMade) {
        m_usedCodes.Grow(GetCodeCount());
        m_bUsedCodesMade = true;
    }
    return m_usedCodes;
}

// Growing drops the glyph map, since it has an entry only for each old code. From 100 to 120,
// codes 100 to 119 start unused and the next GetGlyphMap builds 120 entries. Shrinking changes the
// count alone.
void CFont::ResizeCodes(int nOld, int nNew) {
    if (nNew > nOld) {
        if (m_bUsedCodesMade) {
            // The codes from the old count on are recorded anew, none of them used.
            m_usedCodes.Resize(nOld);
            m_usedCodes.Resize(nNew);
        }
        FreeGlyphMap();
        m_bGlyphMapKnown = false;
    }
    m_nCodeCount = nNew;
}

// Null when the font has no encoding or its encoding is not a difference encoding.
const CEncoding* CFont::GetBaseEncoding() {
    const auto* pDifferences = dynamic_cast<const CDifferenceEncoding*>(GetEncoding());
    return pDifferences != nullptr ? pDifferences->GetBaseEncoding() : nullptr;
}

CFontProgram* CFont::GetFontProgram() {
    CFontDescriptor* pDescriptor = GetFontDescriptor();
    return pDescriptor != nullptr ? CFontDescriptor::LoadFontProgram(pDescriptor, this) : nullptr;
}

// Reads /Flags straight from the dictionaries when no descriptor is cached, without creating one.
// A composite font without a descriptor of its own takes the one of its first descendant. Without
// a number the answer is 0, as if no flag were set.
int CFont::GetFlagsQuick() {
    if (CFontDescriptor* p = GetCachedFontDescriptor())
        return CFontDescriptor::GetFlags(p);
    CObject* pDict = GetObject();
    CObjectPtr pDescriptor = Entry(pDict, "FontDescriptor");
    if (pDescriptor.IsNull() && IsComposite()) {
        CObjectPtr pDescendants = Entry(pDict, "DescendantFonts");
        if (!pDescendants.IsNull() && pDescendants->IsArray())
            pDescriptor = Entry(pDescendants[0], "FontDescriptor");
    }
    CObjectPtr pFlags = Entry(pDescriptor, "Flags");
    return IsNumber(pFlags) ? static_cast<int>(pFlags->GetIntegerValue()) : 0;
}

bool CFont::IsSymbolic() {
    // Three states: 0 not yet decided, 1 no, 2 yes. The first answer stays.
    if (m_nSymbolic == 0)
        m_nSymbolic = ComputeIsSymbolic() ? 2 : 1;
    return m_nSymbolic == 2;
}

// Goes from the strongest evidence to the weakest: TrueType rules, then the flags, then a standard
// font name, and last whether /Encoding is missing.
bool CFont::ComputeIsSymbolic() {
    const int flags = GetFlagsQuick();
    CObject* pDict = GetObject();
    CObjectPtr pSubtype = Entry(pDict, "Subtype");
    CObjectPtr pEncoding = Entry(pDict, "Encoding");
    if (IsName(pSubtype, "TrueType")) {
        // The nonsymbolic flag is tested first, so it wins for a TrueType font that has both flags
        // set.
        if (flags & eFontNonsymbolic)
            return false;
        const bool bWinAnsi = IsName(pEncoding, "WinAnsiEncoding");
        const bool bMacRoman = IsName(pEncoding, "MacRomanEncoding");
        if (bWinAnsi || bMacRoman) {
            // Beyond this point the encoding is WinAnsi and the symbolic flag is set, which
            // contradict each other. The font program settles it: the font is symbolic only if a
            // TrueType program loads and has no cmap for platform 3, encoding 1 (Windows Unicode).
            if (bMacRoman || !(flags & eFontSymbolic))
                return false;
            auto* pTrueType = dynamic_cast<CFontProgramTrueType*>(GetFontProgram());
            return pTrueType != nullptr && pTrueType->FindCmap(3, 1) < 0;
        }
        if (flags & eFontSymbolic)
            return true;
    } else if (flags != 0) {
        // For other subtypes any nonzero flags decide by the symbolic bit alone, so a font with
        // just the serif flag is not symbolic. Zero flags count as unknown and fall through to the
        // name.
        return (flags & eFontSymbolic) != 0;
    }
    const unsigned short* name = GetName();
    // Steps over a subset tag, so "ABCDEF+Symbol" is looked up as "Symbol" and finds record 8.
    if (Length(name) > 7 && name[6] == '+')
        name += 7;
    const int record = FindStandardFontAlias(name);
    if (record >= 0) {
        const char* enc = g_standardFonts[record].m_szEncoding;
        // Compares addresses, not text, so the metrics table has to use these very constants for
        // its encoding names.
        return enc == kSymbolEncodingName || enc == kZapfDingbatsEncodingName;
    }
    return pEncoding.IsNull();
}

// Picks the nearest standard font from words in the name and from the flags, and always finds one.
// The words are case-sensitive, and a name too long for the buffer becomes empty, which leaves the
// choice to the flags.
int CFont::FindStandardFont() {
    char name[256];
    NameToUtf8(GetName(), name, sizeof name);
    auto has = [&name](const char* word) { return std::strstr(name, word) != nullptr; };
    // "Semibold" and its like need words of their own, as their lower-case "bold" does not match
    // "Bold".
    const bool bold = has("Semibold") || has("Demibold") || has("Bold") || has("Extrabold") || has("Ultrabold") ||
                      has("Heavy") || has("Black");
    const int flags = GetFlagsQuick();
    const bool italic = has("Oblique") || has("Italic") || (flags & eFontItalic) != 0;
    int family; // 0 Courier, 4 Helvetica, 12 Times
    // The order decides when a name has several of the words, and words in the name come before
    // the pitch and serif flags.
    if (has("Arial"))
        family = eHelvetica;
    else if (has("Courier") || has("Elite") || has("Pica"))
        family = eCourier;
    else if (has("Times") || has("Roman") || has("Century"))
        family = eTimesRoman;
    else if (has("Symbol"))
        return eSymbol;
    else if (has("Dingbats"))
        return eZapfDingbats;
    else if (flags & eFontFixedPitch)
        family = eCourier;
    else if (flags & eFontSerif)
        family = eTimesRoman;
    else
        family = eHelvetica;
    // Times cannot use the sum below: its upright face is 12 and its styles are 9 to 11, so adding
    // 1 for bold would land on ZapfDingbats at 13.
    if (family == eTimesRoman) {
        if (bold)
            return italic ? eTimesBoldItalic : eTimesBold;
        return italic ? eTimesItalic : eTimesRoman;
    }
    // For Courier and Helvetica the style is an offset from the upright face: "Arial-BoldItalic"
    // gives 4 + 2 = 6, and italic alone gives 4 + 3 = 7.
    return family + (bold ? (italic ? 2 : 1) : (italic ? 3 : 0));
}

// CSimpleFont ------------------------------------------------------------------------------

CSimpleFont::~CSimpleFont() {
    // The map was made with the encoding's pointer, so it goes first, while the encoding still
    // exists.
    DeleteReadMap();
    ReleaseEncoding(m_pEncoding);
    WidthTables().Release(m_pWidths);
}

// Falls back to the intrinsic encoding when /Encoding is missing, is the name "NULL" or yields no
// encoding. The font holds one reference to the shared instance, which the destructor gives back;
// if a nested call has already stored one, the second reference is released here.
CEncoding* CSimpleFont::GetEncoding() {
    if (m_pEncoding == nullptr) {
        CObjectPtr pEncoding = Entry(GetObject(), "Encoding");
        CEncoding* p = nullptr;
        if (!pEncoding.IsNull() && !IsName(pEncoding, "NULL"))
            p = CEncoding::CreateFromObject(pEncoding, this, false);
        if (p == nullptr)
            p = CEncoding::CreateIntrinsic(this);
        // Equal built-in and predefined encodings of many fonts are one shared instance.
        p = ShareEncoding(p);
        // A nested call (the intrinsic encoding asks the font) may have set it already.
        if (m_pEncoding == nullptr)
            m_pEncoding = p;
        else
            ReleaseEncoding(p);
    }
    return m_pEncoding;
}

const IToUnicode* CSimpleFont::GetToUnicode() {
    return ReadToUnicode();
}

CToUnicode* CSimpleFont::GetOrCreateToUnicode() {
    return MakeToUnicode();
}

void CSimpleFont::ReleaseToUnicode() { ReleaseReadToUnicode(); }

CFontDescriptor* CSimpleFont::GetFontDescriptor() {
    // A font without a usable descriptor looks in the dictionary again on each call.
    if (GetCachedFontDescriptor() == nullptr)
        CacheFontDescriptor(Entry(GetObject(), "FontDescriptor"));
    return GetCachedFontDescriptor();
}

void CSimpleFont::SetCodeWidth(int nCode, double dWidth) {
    // Loads the table first, so that the change is made on top of the real widths and a later load
    // does not overwrite it.
    GetWidths();
    if (nCode >= 0 && nCode < 256) {
        // Other fonts may hold the same table; writing without this step would change their widths
        // too.
        double* p = WidthTables().Unshare(m_pWidths);
        p[nCode] = dWidth;
        m_pWidths = p;
    }
}

// Fills 256 widths from up to three sources. Metrics of a standard font come first, but a /Widths
// array then replaces all 256 values; metrics of a substitute font are used only if neither was
// found.
const double* CSimpleFont::GetWidths() {
    if (m_bWidthsLoaded)
        return m_pWidths;
    // A request that found no source before starts from what it left (zeros, changed widths).
    double widths[256] = {};
    if (m_pWidths != nullptr)
        std::memcpy(widths, m_pWidths, sizeof(widths));
    bool bLoaded = false;
    CObject* pDict = GetObject();
    // The encoding is made only where the widths need glyph names: for an intrinsic encoding it
    // reads the font program, which a font with /Widths never needs here.
    CEncoding* pEncoding = nullptr;
    // 1. A standard font by its name.
    const int record = FindStandardFontAlias(GetName());
    if (record >= 0)
        pEncoding = GetEncoding();
    if (record >= 0 && pEncoding != nullptr) {
        const SStandardFontMetrics& metrics = g_standardFonts[record];
        // Codes without a glyph name, or whose glyph the metrics do not have, keep the width of
        // the first entry in the metrics.
        for (double& w : widths)
            w = metrics.m_pWidths[0].m_nWidth;
        for (int c = 0; c < 256; ++c) {
            const char* glyph = pEncoding->GetGlyphName(c);
            if (glyph == nullptr || *glyph == 0)
                continue;
            const int w = metrics.FindWidth(glyph);
            if (w >= 0)
                widths[c] = w;
        }
        bLoaded = true;
    }
    // 2. /Widths. The font keeps what it takes from the array: one loaded only for this read
    // is dropped again (else one array per font would stay in memory for the whole document).
    CObjectPtr pWidths = Entry(pDict, "Widths");
    CObjectLoadGuard widthsGuard(pWidths, IsUnloadedIndirect(pWidths));
    if (!pWidths.IsNull() && pWidths->IsArray()) {
        CObjectPtr pFirst = Entry(pDict, "FirstChar");
        CObjectPtr pLast = Entry(pDict, "LastChar");
        const std::int64_t nFirst = IsNumber(pFirst) ? pFirst->GetIntegerValue() : 0;
        const std::int64_t nLast = IsNumber(pLast) ? pLast->GetIntegerValue() : 255;
        const double missing = CFontDescriptor::GetMissingWidth(GetFontDescriptor());
        const std::int64_t nSize = pWidths->GetSize();
        for (int c = 0; c < 256; ++c) {
            // Codes outside FirstChar to LastChar, or past the end of a short array, get the
            // missing width. With FirstChar 32 and 95 entries, code 65 reads entry 33 and code 31
            // gets the missing width.
            if (c > nLast || c < nFirst || c - nFirst >= nSize)
                widths[c] = missing;
            else
                widths[c] = RealOf(pWidths[static_cast<int>(c - nFirst)], 0);
        }
        bLoaded = true;
    }
    // 3. Substitute metrics.
    if (!bLoaded && pEncoding == nullptr)
        pEncoding = GetEncoding();
    if (!bLoaded && pEncoding != nullptr) {
        const SStandardFontMetrics& metrics = g_standardFonts[FindStandardFont()];
        for (int c = 0; c < 256; ++c) {
            const int w = metrics.FindWidth(pEncoding->GetGlyphName(c));
            if (w >= 0)
                widths[c] = w;
        }
        bLoaded = true;
    }
    // Without any source these widths answer, and the next request tries again.
    const double* p = WidthTables().Acquire(widths, 256);
    WidthTables().Release(m_pWidths);
    m_pWidths = p;
    m_bWidthsLoaded = bLoaded;
    return m_pWidths;
}

double CSimpleFont::GetWidth(int nCode) {
    // The table has exactly 256 entries; any other code has width 0.
    if (nCode < 0 || nCode > 255)
        return 0;
    return GetWidths()[nCode];
}

// Finds the code through the glyph name, as an encoding may put the space elsewhere than at 32.
// The result 0 stands for no such glyph or no width, and callers then try the next source.
double CSimpleFont::SpaceGlyphWidth() {
    CEncoding* pEncoding = GetEncoding();
    const int code = pEncoding != nullptr ? pEncoding->GetCodeFromGlyphName("space") : -1;
    return code >= 0 && code <= 255 ? GetWidths()[code] : 0;
}

// Assumes 0.6 of the font size for a fixed-pitch font and 0.278 otherwise, turned into glyph
// units: with a scale of 0.001, 0.6 becomes 600. A zero scale cannot be divided by, so 1000 units
// are assumed.
double CSimpleFont::FixedFallback() {
    const double scale = GetGlyphScale();
    const double d = (CFontDescriptor::GetFlags(GetFontDescriptor()) & eFontFixedPitch) ? 0.6 : 0.278;
    return scale != 0 ? d / scale : d * 1000;
}

// Zero counts as unknown at each step: the space glyph, then code 32, then the missing width. The
// fallback gives a nonzero width when all of them fail.
double CSimpleFont::GetSpaceWidth() {
    double w = SpaceGlyphWidth();
    if (w != 0)
        return w;
    w = GetWidths()[32];
    if (w != 0)
        return w;
    w = CFontDescriptor::GetMissingWidth(GetFontDescriptor());
    if (w != 0)
        return w;
    return FixedFallback();
}

// Takes the width of the space glyph if there is one, and averages /Widths only without it. The
// result is kept after the first call.
double CSimpleFont::GetAverageWidth() {
    if (m_bAverageWidthKnown)
        return m_dAverageWidth;
    double w = SpaceGlyphWidth();
    if (w == 0) {
        CObjectPtr pWidths = Entry(GetObject(), "Widths");
        CObjectLoadGuard widthsGuard(pWidths, IsUnloadedIndirect(pWidths));
        if (!pWidths.IsNull() && pWidths->IsArray()) {
            double sum = 0;
            int n = 0;
            const int nSize = pWidths->GetSize();
            for (int i = 0; i < nSize; ++i) {
                const double x = RealOf(pWidths[i], 0);
                // Zero entries mark unused codes as a rule and would pull the mean down: 0, 500
                // and 700 give 600, not 400.
                if (x != 0) {
                    sum += x;
                    ++n;
                }
            }
            if (n > 0)
                w = sum / n;
        }
    }
    if (w == 0)
        w = CFontDescriptor::GetMissingWidth(GetFontDescriptor());
    if (w == 0)
        w = FixedFallback();
    m_dAverageWidth = w;
    m_bAverageWidthKnown = true;
    return w;
}

} // namespace PDF
