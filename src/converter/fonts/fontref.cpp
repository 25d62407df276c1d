/*
 * Keeps the state that a conversion holds for each font beside the font itself: its program, and
 * its tables from codes to glyphs, new codes and text. A reference starts with pointers borrowed
 * from the CFont; a replaced glyph map, encoding or text map is then held by the reference, behind
 * Own(), or in a pool that references share. Text is looked up in the reference's own map first,
 * then in its replacement encoding, then in the font. The tables are indexed by code and bounded
 * by m_nCodeCount, so they have to grow together. A descriptor's program can be parked to a
 * compact form, and has to be restored by Unpark before m_pProgram is used again.
 */
#include "converter/fonts/fontref.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/text.h"
#include "fonts/programs/fontprogram.h"
#include "fonts/programs/truetypeprogram.h"
#include "pdf/objects/utilities.h"
#include "text/cmaps/tounicode.h"
#include "text/encodings/encoding.h"
#include "text/fonts/font.h"
#include "text/fonts/sharedpools.h"
#include "text/fonts/parkedprogram.h"
#include "text/fonts/tounicodeguesser.h"

namespace PDF {

CFontDescRef::~CFontDescRef() {
    delete m_pOwnedProgram;
}

// On success m_pProgram is null until Unpark, and an owned program has been deleted, so pointers
// to it taken earlier are invalid. A program that came from a font file is parked inside that
// CFontFile instead.
bool CFontDescRef::Park(CFontFile* pFile, bool bWritten) {
    if (IsParked() || m_pProgram == nullptr)
        return false;
    if (m_pOwnedProgram != nullptr) {
        // Only the program in use may be parked. If m_pProgram pointed elsewhere, clearing it
        // below would lose a program that the parked form does not contain.
        if (m_pOwnedProgram != m_pProgram)
            return false;
        // A program that reads its glyphs from an installed font file as they are used holds its
        // tables alone: it stays (its written form would read every glyph).
        if (auto* pTrueType = dynamic_cast<CFontProgramTrueType*>(m_pOwnedProgram);
            pTrueType != nullptr && pTrueType->ReadsGlyphsFromFile())
            return false;
        // The parked form is made before the program is deleted, so a failure here leaves the
        // descriptor with a usable program.
        m_pParked = CParkedFontProgram::Park(m_pOwnedProgram, bWritten);
        if (m_pParked == nullptr)
            return false;
        m_nParkedBytes = m_pParked->GetSize();
        delete m_pOwnedProgram;
        m_pOwnedProgram = nullptr;
    } else {
        if (pFile == nullptr)
            pFile = m_pFile;
        // The order matters: the file is asked for its program only once it is known to hold a
        // parsed one that is not parked, and ParkProgram, which changes the file, runs only after
        // every other test has passed.
        if (pFile == nullptr || !pFile->HasParsedProgram() || pFile->IsProgramParked() ||
            CFontFile::GetFontProgram(pFile) != m_pProgram || !pFile->ParkProgram(bWritten))
            return false;
        // Unpark takes the program back from m_pFile, so a file passed in by the caller has to be
        // remembered.
        m_pFile = pFile;
        m_bFileParked = 1;
    }
    m_pProgram = nullptr;
    return true;
}

// Does nothing when nothing is parked, so it can be called before any use of the program. A
// restored program is a new object owned by this descriptor; one parked in its file is fetched
// from the file again and stays the file's.
void CFontDescRef::Unpark() {
    if (m_pParked != nullptr) {
        m_pOwnedProgram = m_pParked->Restore().release();
        m_pProgram = m_pOwnedProgram;
        m_pParked.reset();
    } else if (m_bFileParked) {
        m_pProgram = CFontFile::GetFontProgram(m_pFile);
        m_bFileParked = 0;
    }
}

// The result says whether advances are recorded, not whether a glyph changed: it is true even for
// a null program.
bool CFontDescRef::ApplyAdvances(CFontProgram* pProgram) const {
    if (!HasAdvances())
        return false;
    const std::vector<double>& widths = m_pAdvanceRecord->m_advanceWidths;
    const int nGlyphs = pProgram != nullptr ? pProgram->GetGlyphCount() : 0;
    const double* pHas = pProgram != nullptr ? pProgram->GetWidths() : nullptr;
    // NaN marks a glyph without a recorded advance. Recorded {500, NaN, 600} over {500, 400, 550}
    // sets glyph 2 alone. The widths are fetched again after each change because SetAdvance may
    // replace the array that pHas points to.
    for (size_t g = 0; pHas != nullptr && g < widths.size() && static_cast<int>(g) < nGlyphs; ++g)
        if (!std::isnan(widths[g]) && pHas[g] != widths[g] && pProgram->SetAdvance(static_cast<int>(g), widths[g]))
            pHas = pProgram->GetWidths();
    return true;
}

// Deletes only what the descriptor owns. A program that belongs to a CFontFile is merely
// forgotten, together with the file and the parked state, so Unpark has nothing to bring back
// afterwards.
void CFontDescRef::DropProgram() {
    m_pParked.reset();
    delete m_pOwnedProgram;
    m_pOwnedProgram = nullptr;
    m_pProgram = nullptr;
    m_pFile = nullptr;
    m_bFileParked = 0;
    m_nParkedBytes = 0;
    m_bLargeFileProgram = 0;
}

// Every font of the input has a reference: what few of them own stays out of it (SOwned).
static_assert(sizeof(void*) != 8 || sizeof(CFontRef) == 56, "a font reference grew");

namespace {

// The glyph maps the references share (ShareGlyphMap): the copies of a font that a merged
// document repeats make equal maps.
FontDetail::CSharedArrayPool<unsigned short>& SharedMaps() {
    // The pool is allocated once and not deleted, so a reference destroyed while the process ends
    // can still give its map back.
    static auto* const pPool = new FontDetail::CSharedArrayPool<unsigned short>();
    return *pPool;
}

// The flag makes sure that each acquired map is released once. A map that is owned or borrowed
// from the font is left as it is.
void GiveBackSharedMap(CFontRef* pRef) {
    if (!pRef->m_bMapShared)
        return;
    SharedMaps().Release(pRef->m_pGlyphMap);
    pRef->m_bMapShared = 0;
    pRef->m_pGlyphMap = nullptr;
}

} // namespace

// m_pGlyphMap points into the storage of m_ownedMap, so code that resizes or replaces that vector
// must set the pointer again. An empty map does not create an SOwned just to hold nothing.
void SetOwnedMap(CFontRef* pRef, BSE::CCompactVector<unsigned short>&& map) {
    GiveBackSharedMap(pRef);
    if (map.empty() && pRef->m_pOwned == nullptr) {
        pRef->m_pGlyphMap = nullptr;
        return;
    }
    BSE::CCompactVector<unsigned short>& owned = pRef->Own().m_ownedMap;
    owned = std::move(map);
    pRef->m_pGlyphMap = owned.data();
}

// pMap must have n entries. A null pMap with n above 0 stands for a map that gives 0xFFFF for
// every code, which differs from having no map, where GetGlyph returns the code itself.
void ShareGlyphMap(CFontRef* pRef, const unsigned short* pMap, std::size_t n) {
    if (n == 0) {
        SetOwnedMap(pRef, BSE::CCompactVector<unsigned short>());
        return;
    }
    const unsigned short* pShared = nullptr;
    if (pMap != nullptr) {
        pShared = SharedMaps().Acquire(pMap, n);
    } else {
        std::vector<unsigned short> none(n, 0xFFFF);
        pShared = SharedMaps().Acquire(none.data(), n);
    }
    // The old map is given up only after the new one is acquired, since pMap may point into the
    // very array that the reference holds now.
    GiveBackSharedMap(pRef);
    if (pRef->m_pOwned != nullptr)
        pRef->m_pOwned->m_ownedMap = BSE::CCompactVector<unsigned short>();
    pRef->m_pGlyphMap = pShared;
    pRef->m_bMapShared = 1;
}

// The encoding and the maps in SOwned are raw pointers, so they are deleted here, before the
// unique_ptr frees the struct. The guess counts as owned only once m_bGuessComputed is set.
CFontRef::~CFontRef() {
    GiveBackSharedMap(this);
    if (m_pOwned != nullptr) {
        delete m_pOwned->m_pEncoding;
        delete m_pOwned->m_pToUnicode;
        if (m_bGuessComputed)
            delete m_pOwned->m_pGuess;
    }
}

// Creates the struct on first use. Code that only reads should test m_pOwned or use the getters,
// or else every font would pay for tables that few need.
CFontRef::SOwned& CFontRef::Own() {
    if (m_pOwned == nullptr)
        m_pOwned = std::make_unique<SOwned>();
    return *m_pOwned;
}

namespace {
// Lets the getters below return a reference to an empty table without creating an SOwned.
const BSE::CCompactVector<int32_t> kNoTable;
}

const BSE::CCompactVector<int32_t>& CFontRef::GetWidthCorrections() const {
    return m_pOwned != nullptr ? m_pOwned->m_widthCorrections : kNoTable;
}

const BSE::CCompactVector<int32_t>& CFontRef::GetRemapTable() const {
    return m_pOwned != nullptr ? m_pOwned->m_remap : kNoTable;
}

// Turning the remap on fills the table only when it is empty, with each code mapped to itself (0,
// 1, 2 for three codes), so repeated calls keep the entries that RemapCode has set. Turning it off
// discards them.
void CFontRef::EnableRemap(bool bOn) {
    m_bRemap = bOn ? 1 : 0;
    if (!bOn) {
        if (m_pOwned != nullptr)
            m_pOwned->m_remap.clear();
        return;
    }
    BSE::CCompactVector<int32_t>& remap = Own().m_remap;
    if (remap.empty()) {
        remap.resize(static_cast<size_t>(std::max(m_nCodeCount, 0)));
        for (size_t i = 0; i < remap.size(); ++i)
            remap[i] = static_cast<int32_t>(i);
    }
}

// A code outside the table stands for itself, so an empty table changes nothing. The flag m_bRemap
// is not looked at.
int CFontRef::Remap(int nCode) const {
    const BSE::CCompactVector<int32_t>& remap = GetRemapTable();
    if (nCode < 0 || static_cast<size_t>(nCode) >= remap.size())
        return nCode;
    return remap[static_cast<size_t>(nCode)];
}

// Without a set of used codes, no code counts as used.
bool CFontRef::IsUsed(int nCode) const {
    return m_pUsedCodes != nullptr && nCode >= 0 && nCode < m_nCodeCount && m_pUsedCodes->Test(nCode);
}

// With no map the code is the glyph index and has no range check. With a map, 0xFFFF answers for
// codes outside it, the same value that fills entries without a glyph.
unsigned int CFontRef::GetGlyph(int nCode) const {
    if (m_pGlyphMap == nullptr)
        return static_cast<unsigned int>(nCode);
    if (nCode < 0 || nCode >= m_nCodeCount)
        return 0xFFFF;
    return m_pGlyphMap[nCode];
}

// The used codes and the glyph map are borrowed, not copied: pFont must outlive the reference, and
// a resize of its tables makes these pointers stale unless they are set again, as GrowCodeTables
// does.
std::unique_ptr<CFontRef> MakeFontRef(CFont* pFont) {
    auto pRef = std::make_unique<CFontRef>();
    pRef->m_pFont = pFont;
    pRef->m_nCodeCount = std::max(pFont->GetCodeCount(), 0);
    pRef->m_pUsedCodes = &pFont->GetUsedCodes();
    pRef->m_pGlyphMap = pFont->GetGlyphMap();
    pRef->m_bSymbolic = pFont->IsSymbolic() ? 1 : 0;
    // A TrueType font without an encoding over a symbolic program (no (3,1) subtable) whose
    // descriptor says both symbolic and nonsymbolic (a damaged value) is one viewers read by its
    // symbolic flag: its codes reach the glyphs through the program's symbolic map, not through
    // the glyph names of the standard encoding, which the reading by its nonsymbolic flag gives
    // (those drew other glyphs, or none). The copy reads it as viewers do, and writes it
    // symbolic; before, it wrote the font nonsymbolic over that program, with Differences of the
    // standard encoding's names that the program could not map. (Over a program with a (3,1)
    // subtable, or with an encoding, viewers draw its codes by their names, as it is read.)
    const int nFlags = CFontDescriptor::GetFlags(pFont->GetFontDescriptor());
    CObject* pDict = pFont->GetDictionary();
    CFontProgram* pProgram = !pFont->IsComposite() && pFont->GetFontType() == 2 &&
                                     (nFlags & eFontSymbolic) != 0 && (nFlags & eFontNonsymbolic) != 0 &&
                                     pDict != nullptr && GetEntry(pDict, "Encoding").IsNull()
                                 ? pFont->GetFontProgram()
                                 : nullptr;
    if (pProgram != nullptr && (pProgram->GetFlags() & eFontSymbolic) != 0)
        if (const unsigned short* pMap = pProgram->GetCodeToGlyphMap(pRef->m_nCodeCount, true, nullptr)) {
            pRef->m_bSymbolic = 1;
            BSE::CCompactVector<unsigned short> map;
            // The reference takes a copy, so the map does not depend on how long the program keeps
            // its array; the program may be parked or dropped later.
            map.assign(pMap, pMap + pRef->m_nCodeCount);
            SetOwnedMap(pRef.get(), std::move(map));
        }
    return pRef;
}

CEncoding* GetEncoding(CFontRef* pRef, CFont* pFont) {
    if (CEncoding* pReplacement = pRef != nullptr ? pRef->GetReplacementEncoding() : nullptr)
        return pReplacement;
    return pFont->GetEncoding();
}

// A replacement encoding hides the font's own ToUnicode map altogether. SetEncoding therefore
// saves the texts that would be lost into the reference's own map, which comes first here.
const IToUnicode* GetToUnicode(CFontRef* pRef, CFont* pFont) {
    if (pRef != nullptr) {
        if (pRef->GetOwnedToUnicode() != nullptr)
            return pRef->GetOwnedToUnicode();
        if (CEncoding* pReplacement = pRef->GetReplacementEncoding())
            return pReplacement;
    }
    return pFont->GetToUnicode();
}

bool IsToUnicodeRepaired(CFont* pFont) {
    const auto* pMap = dynamic_cast<const CToUnicode*>(pFont->GetToUnicode());
    return pMap != nullptr && pMap->WasRepaired();
}

// An encoding used as the map only needs to have mappings. A map read from a ToUnicode stream must
// also give something other than mere numbers.
bool GivesCharacters(const IToUnicode* pMap) {
    const auto* pRead = dynamic_cast<const CToUnicode*>(pMap);
    return pMap != nullptr && pMap->HasMappings() && !(pRead != nullptr && pRead->GivesNumbers());
}

// The entry has to be a stream and must also have been read as a CToUnicode; a font whose text
// comes from its encoding does not count.
bool HasInputToUnicodeMap(CFont* pFont) {
    CObject* pDict = pFont->GetDictionary();
    if (pDict == nullptr)
        return false;
    CObjectPtr pStream = (*pDict)["ToUnicode"];
    return pStream && pStream->IsStream() && dynamic_cast<const CToUnicode*>(pFont->GetToUnicode()) != nullptr;
}

// Without a replacement encoding the map comes from pFont, and the reference gets none of its own.
// With one, the stream is read again over the replacement, or a new map is built on it.
CToUnicode* GetOrCreateToUnicode(CFontRef* pRef, CFont* pFont) {
    if (pRef != nullptr && pRef->GetOwnedToUnicode() != nullptr)
        return pRef->GetOwnedToUnicode();
    CEncoding* pReplacement = pRef != nullptr ? pRef->GetReplacementEncoding() : nullptr;
    if (pReplacement == nullptr)
        return pFont->GetOrCreateToUnicode();
    CToUnicode* pMap = nullptr;
    CObject* pDict = pFont->GetDictionary();
    if (pDict != nullptr) {
        CObjectPtr pStream = (*pDict)["ToUnicode"];
        if (pStream && pStream->IsStream())
            pMap = CToUnicode::Create(pStream.Get(), pReplacement, false);
    }
    if (pMap == nullptr) {
        pMap = new CToUnicode(pReplacement);
        pFont->AddCodesOfUnknownNames(*pMap, pReplacement);
    }
    // The reference owns the map from here on: later calls return it from the first test, and
    // SetEncoding or the destructor deletes it.
    pRef->Own().m_pToUnicode = pMap;
    return pMap;
}

const IToUnicode* GetUnicodeMapping(CFontRef* pRef, CFont* pFont) {
    if (pRef == nullptr)
        return GetToUnicode(pRef, pFont);
    // The flag is set before the guess is made, so a font for which nothing can be guessed is not
    // tried again. A guess ranks above all the maps that GetToUnicode can return.
    if (!pRef->m_bGuessComputed) {
        pRef->m_bGuessComputed = 1;
        if (CToUnicodeGuesser* pGuess = pFont->GuessToUnicode(true, true, true, false))
            pRef->Own().m_pGuess = pGuess;
    }
    if (pRef->GetGuess() != nullptr)
        return pRef->GetGuess();
    return GetToUnicode(pRef, pFont);
}

std::u16string GetFontName(CFont* pFont) {
    std::u16string name;
    if (const unsigned short* p = pFont->GetName())
        for (; *p != 0 && name.size() < 255; ++p)
            name.push_back(static_cast<char16_t>(*p));
    // A BaseFont that neither UTF-8 nor the locale reads is taken byte for byte as Latin-1.
    if (name.empty())
        if (const char* sz = pFont->GetBaseFontName())
            for (; *sz != 0 && name.size() < 255; ++sz)
                name.push_back(static_cast<char16_t>(static_cast<unsigned char>(*sz)));
    return name;
}

// Skips a subset tag and drops spaces: "ABCDEF+Times New" becomes "TimesNew". Only the place of
// the plus sign is tested, not the six characters before it. A name of just seven characters is
// kept whole, so that the result is not empty.
std::u16string GetFontLookupName(const std::u16string& name) {
    std::u16string out;
    size_t i = name.size() > 7 && name[6] == u'+' ? 7 : 0;
    for (; i < name.size() && out.size() < 255; ++i)
        if (name[i] != u' ')
            out.push_back(name[i]);
    return out;
}

bool HasWidthsArray(CFont* pFont) {
    CObject* pDict = pFont != nullptr ? pFont->GetDictionary() : nullptr;
    if (pDict == nullptr)
        return false;
    CObjectPtr pFirst = (*pDict)["FirstChar"];
    CObjectPtr pWidths = (*pDict)["Widths"];
    // An array loaded only for this test is dropped again (the copy reads it anew).
    CObjectLoadGuard widthsGuard(pWidths, IsUnloadedIndirect(pWidths));
    // FirstChar is required too, because it tells which code the first width belongs to.
    return pFirst && pFirst->IsInteger() && pWidths && pWidths->IsArray();
}

// Rejects values that merely repeat the code or are not characters, so that they do not pass for
// real text.
bool IsRealUnicode(unsigned int nUnit, int nCode) {
    if (nUnit < 0x20)
        return false;
    if (nUnit > 0xFFFF)
        return nUnit <= 0x10FFFF;
    // A unit from 0xE000 up whose low 12 bits equal the code is only the code in disguise: 0xF041
    // is rejected for code 0x41 but accepted for code 0x42.
    if ((nUnit & 0xE000) == 0xE000 && static_cast<int>(nUnit & 0xFFF) == nCode)
        return false;
    const unsigned int high = (nUnit >> 8) & 0xFF;
    // Here the low byte alone is compared. 0xF141 for code 0x41 passes the test above, whose 12
    // bits give 0x141, and is caught by this one.
    if ((high == 0xF1 || high == 0xF2) && static_cast<int>(nUnit & 0xFF) == nCode)
        return false;
    if (nUnit == 0xFEFF || (nUnit >= 0xFFF9 && nUnit <= 0xFFFF))
        return false;
    return !(nUnit >= 0xD800 && nUnit <= 0xDFFF);
}

// Zero means that the code has no single character: it has no text, or a text of several
// characters, such as "f" and "i" for a ligature.
char32_t CodePointOf(const IToUnicode* pMap, int nCode) {
    if (pMap == nullptr || nCode < 0 || nCode > 0xFFFF)
        return 0;
    unsigned short units[3] = {0, 0, 0};
    const int n = pMap->GetUnicode(static_cast<unsigned short>(nCode), units, 3);
    if (n == 1)
        return units[0];
    // Two units are one character when they are a surrogate pair.
    wchar_t wide[2];
    if (n == 2 && BSE::Utf16ToWide(units, 2, wide, 2) == 1)
        return static_cast<char32_t>(wide[0]);
    return 0;
}

// The result is indexed by code and has n entries. Codes above 0xFFFF keep 0, and a negative n
// gives an empty vector.
std::vector<char32_t> CodePointsOf(const IToUnicode* pMap, int n) {
    std::vector<char32_t> codePoints(static_cast<std::size_t>(std::max(n, 0)), 0);
    for (int c = 0; c < n && c <= 0xFFFF; ++c)
        codePoints[static_cast<std::size_t>(c)] = CodePointOf(pMap, c);
    return codePoints;
}

// Has to run before the used codes are changed through the reference, because until then the
// pointer leads to the font's own set. A second call does nothing.
void OwnUsedCodes(CFontRef* pRef) {
    if (pRef->m_pUsedCodes == nullptr || pRef->OwnsUsedCodes())
        return;
    CCodeSet& owned = pRef->Own().m_usedCodes;
    owned = *pRef->m_pUsedCodes;
    owned.Resize(pRef->m_nCodeCount);
    pRef->m_pUsedCodes = &owned;
}

void RemapCode(CFontRef* pRef, CFont* pFont, int nCode, int nNewCode) {
    if (nCode < 0 || nCode >= pRef->m_nCodeCount)
        return;
    // Mapping a code to itself only resets an existing entry. It neither creates a table nor
    // touches the used codes.
    if (nNewCode == nCode) {
        if (!pRef->GetRemapTable().empty())
            pRef->Own().m_remap[static_cast<size_t>(nCode)] = nCode;
        return;
    }
    pRef->EnableRemap(true);
    pRef->Own().m_remap[static_cast<size_t>(nCode)] = nNewCode;
    if (pRef->m_pUsedCodes != nullptr) {
        OwnUsedCodes(pRef);
        // The mark moves with the code: after 65 goes to 130, 65 is unused and 130 is used. A new
        // code outside the range has no place in the set and is not marked.
        pRef->m_pUsedCodes->Clear(nCode);
        if (nNewCode >= 0 && nNewCode < pRef->m_nCodeCount)
            pRef->m_pUsedCodes->Set(nNewCode);
    }
    if (nNewCode < 0 || nNewCode > 0xFFFF)
        return;
    const IToUnicode* pMap = GetToUnicode(pRef, pFont);
    if (pMap == nullptr)
        return;
    unsigned short text[32];
    const int n = pMap->GetUnicode(static_cast<unsigned short>(nNewCode), text, 32);
    if (n <= 0 || (n == 1 && !IsRealUnicode(text[0], nCode)))
        return;
    CToUnicode* pOwn = GetOrCreateToUnicode(pRef, pFont);
    if (pOwn != nullptr && pOwn->SetMapping(static_cast<unsigned short>(nNewCode), text, n))
        pOwn->Compact();
}

// The table holds pointers, not copies of the names, so it should not be kept after the encoding
// is replaced.
std::vector<const char*> GetGlyphNameTable(const CEncoding* pEncoding, int nCount) {
    std::vector<const char*> names;
    if (pEncoding == nullptr || nCount <= 0)
        return names;
    names.resize(static_cast<size_t>(nCount), nullptr);
    for (int c = 0; c < nCount; ++c)
        names[static_cast<size_t>(c)] = pEncoding->GetGlyphName(c);
    return names;
}

std::vector<unsigned short> GlyphLookupTexts(CFontRef* pRef, CFont* pFont, const std::vector<const char*>& names) {
    if (names.empty() || pFont == nullptr)
        return {};
    return pFont->GetGlyphLookupTexts(names.data(), static_cast<int>(names.size()), GetToUnicode(pRef, pFont));
}

// Takes ownership of pEncoding, which must not be the one already held, since that is deleted
// first. The reference's own text map goes too, as it was built on the old encoding. Null just
// removes both.
void SetEncoding(CFontRef* pRef, CEncoding* pEncoding, CFont* pFont) {
    if (pEncoding == nullptr && pRef->m_pOwned == nullptr)
        return;
    CFontRef::SOwned& owned = pRef->Own();
    delete owned.m_pEncoding;
    owned.m_pEncoding = pEncoding;
    delete owned.m_pToUnicode;
    owned.m_pToUnicode = nullptr;
    if (pEncoding == nullptr)
        return;
    const IToUnicode* pOwn = pFont->GetToUnicode();
    const bool bRealMap = dynamic_cast<const CToUnicode*>(pOwn) != nullptr;
    const bool bRemap = pRef->m_bRemap != 0;
    // When the font's text comes from its encoding and no code has moved, there is no separate map
    // whose texts need saving.
    if (pOwn == nullptr || (!bRealMap && !bRemap))
        return;
    auto pMap = std::make_unique<CToUnicode>(pEncoding);
    bool bAdded = false;
    for (int i = 0; i < pRef->m_nCodeCount && i <= 0xFFFF; ++i) {
        int a = i;
        if (bRemap) {
            a = pRef->Remap(i);
            // A moved code is taken even if it is not marked as used, because RemapCode clears the
            // mark of the old code. A code that stays in place must be used.
            if (a < 0 || a > 0xFFFF || (a == i && !pRef->IsUsed(i)))
                continue;
        } else if (!pRef->IsUsed(i)) {
            continue;
        }
        unsigned short oldText[32];
        const int nOld = pOwn->GetUnicode(static_cast<unsigned short>(i), oldText, 32);
        if (nOld <= 0)
            continue;
        unsigned short newText[32];
        const int nNew = pEncoding->GetUnicode(static_cast<unsigned short>(a), newText, 32);
        // Only texts that the new encoding would change are stored, under the new code. If 65 with
        // text "A" moved to 130 and the encoding gives another text for 130, the map gets 130 with
        // "A". Lengths are compared first, so memcmp reads only units that both calls filled.
        if (nNew != nOld || std::memcmp(oldText, newText, static_cast<size_t>(nOld) * sizeof(unsigned short)) != 0) {
            pMap->AddMapping(static_cast<unsigned short>(a), static_cast<unsigned short>(a), oldText, nOld);
            bAdded = true;
        }
    }
    bool bDictMap = false;
    if (CObject* pDict = pFont->GetDictionary())
        bDictMap = static_cast<bool>((*pDict)["ToUnicode"]);
    // With a remap, a font that has a ToUnicode entry gets its own map even if no text differs,
    // since the entry's map goes by the old codes. Otherwise an empty map is dropped and
    // GetToUnicode falls back to the encoding.
    if (bAdded || (bDictMap && bRemap)) {
        pMap->Compact();
        pRef->Own().m_pToUnicode = pMap.release();
        pFont->m_nProblems |= 0x400;
    }
}

// Tables only grow; a count that is not larger changes nothing.
void GrowCodeTables(CFontRef* pRef, CFont* pFont, int nNewCount) {
    const int nOld = pRef->m_nCodeCount;
    if (nOld >= nNewCount)
        return;
    const size_t oldSize = static_cast<size_t>(std::max(nOld, 0));
    const size_t newSize = static_cast<size_t>(nNewCount);
    if (pRef->m_pGlyphMap != nullptr) {
        BSE::CCompactVector<unsigned short> map;
        // A map of the font or the pool is copied, as others may be reading it; an owned one is
        // moved. This comes before ResizeCodes, which may move the font's arrays while m_pGlyphMap
        // still points there.
        if (!pRef->OwnsGlyphMap())
            map.assign(pRef->m_pGlyphMap, pRef->m_pGlyphMap + oldSize);
        else
            map = std::move(pRef->m_pOwned->m_ownedMap);
        map.resize(newSize, 0xFFFF);
        SetOwnedMap(pRef, std::move(map));
    }
    const bool bOwnedUsed = pRef->m_pUsedCodes != nullptr && pRef->OwnsUsedCodes();
    pFont->ResizeCodes(nOld, nNewCount);
    if (bOwnedUsed)
        pRef->m_pOwned->m_usedCodes.Resize(nNewCount);
    else if (pRef->m_pUsedCodes != nullptr)
        pRef->m_pUsedCodes = &pFont->GetUsedCodes();
    if (pRef->m_pOwned != nullptr) {
        if (!pRef->m_pOwned->m_widthCorrections.empty())
            pRef->m_pOwned->m_widthCorrections.resize(newSize, 0);
        BSE::CCompactVector<int32_t>& remap = pRef->m_pOwned->m_remap;
        if (!remap.empty()) {
            remap.resize(newSize);
            // New codes map to themselves, as Remap answered for them before: growing from 256 to
            // 300 adds entries 256 to 299. Left at zero, they would all turn into code 0.
            for (size_t i = oldSize; i < newSize; ++i)
                remap[i] = static_cast<int32_t>(i);
        }
    }
    // The count goes up last, because GetGlyph and IsUsed accept the new codes as soon as it does.
    pRef->m_nCodeCount = nNewCount;
}

} // namespace PDF
