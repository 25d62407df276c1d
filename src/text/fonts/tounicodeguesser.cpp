// Guessing Unicode values for fonts.
#include "text/fonts/tounicodeguesser.h"

#include <cstdio>
#include <cstring>
#include <algorithm>
#include <unordered_map>
#include <memory>
#include <string>
#include <vector>

#include "base/hash.h"
#include "fonts/installed/fontcollection.h"
#include "fonts/installed/outlineindex.h"
#include "fonts/programs/fontprogram.h"
#include "pdf/objects/library.h"
#include "streams/bufferedstream.h"
#include "text/encodings/encoding.h"
#include "text/encodings/glyphlist.h"
#include "text/fonts/font.h"
#include "text/fonts/fontencodings.h"

namespace PDF {

namespace {

// Finds Unicode values for codes that a font's own mapping leaves open. GuessToUnicode chooses the
// sources by font kind: glyph names, an installed font of the same name, then the embedded
// program's own table, each later one tried only while there are no guesses yet. Private-use
// values fill the remaining gaps last, so they can't take the place of a real guess. In lookups
// the font's own mapping (m_pInner) answers first and the guesses stand behind it. GetUnicodeMap
// runs the guessing once per font and keeps the result.
bool IsNumberLead(char c) {
    return c == 'C' || c == 'c' || c == 'G' || c == 'g' || c == '.';
}
bool IsHex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// The kind of data by its first bytes: 1 Type 1, 2 TrueType (or a collection), 3 CFF, 4
// OpenType, 0 unknown.
int DataKind(BSE::IBasicStream<unsigned char>* data) {
    BSE::CObjectPtr<BSE::CBufferedInputStream> in(new BSE::CBufferedInputStream(data, true, 8192));
    unsigned char h[4] = {};
    if (!in->Reset() || in->Read(h, 4) != 4)
        return 0;
    // The probe has read from the shared stream, so it is rewound for whoever reads it next.
    data->Reset();
    if ((h[0] == 0 && h[1] == 1 && h[2] == 0 && h[3] == 0) || std::memcmp(h, "true", 4) == 0 ||
        std::memcmp(h, "ttcf", 4) == 0)
        return 2;
    if (std::memcmp(h, "OTTO", 4) == 0)
        return 4;
    if ((h[0] == 0x80 && h[1] == 1) || (h[0] == '%' && h[1] == '!'))
        return 1;
    // CFF has no signature, so its header fields are checked for plausible values: major version
    // 1, a header size of 4 to 8 and an offset size of 1 to 4. The bytes 01 00 04 02 pass.
    if (h[0] == 1 && h[2] >= 4 && h[2] <= 8 && h[3] >= 1 && h[3] <= 4)
        return 3;
    return 0;
}

// An OpenType file can hold either TrueType or CFF outlines, so kind 4 fits both formats 2 and 3.
// This is a coarse test on the first bytes; GuessFromInstalledFont compares the exact formats once
// it has created the installed program.
bool KindFits(int outlineFormat, int kind) {
    switch (outlineFormat) {
    case 2:
        return kind == 2 || kind == 4;
    case 3:
        return kind == 3 || kind == 4;
    case 1:
        return kind == 1;
    default:
        return false;
    }
}

bool IsNoText(unsigned short u) {
    return u == 0 || u == 0xFEFF || u == 0xFFFE || u == 0xFFFF || (u >= 0xD800 && u <= 0xDFFF);
}

} // namespace

CToUnicodeGuesser::CToUnicodeGuesser(const IToUnicode* pInner, const IToUnicode* pBase)
    : CToUnicode(pBase), m_pInner(pInner) {}

bool CToUnicodeGuesser::HasMappings() const {
    if (m_pInner != nullptr && m_pInner->HasMappings())
        return true;
    if (GetStringMappings().GetCount() > 0)
        return true;
    const CRangeList& ranges = GetRangeList();
    for (int i = 0; i < ranges.GetCount(); ++i) {
        const int first = ranges[i].m_nFirst, value = ranges[i].m_nValue;
        // Ranges that merely shift the code into private use do not count as mappings. A fill
        // range starting at 0x41 has the value 0xE041 or 0xF041 and is passed over; a range from
        // 0x41 to U+0041 counts.
        if (value != ((first + 0xE000) & 0xFFFF) && value != ((first + 0xF000) & 0xFFFF))
            return true;
    }
    return false;
}

int CToUnicodeGuesser::GetUnicode(unsigned short code, unsigned short* out, int capacity) const {
    if (m_pInner != nullptr) {
        const int n = m_pInner->GetUnicode(code, out, capacity);
        if (n > 1 || (n == 1 && !IsNoText(out[0])))
            return n;
        // A value that is no text (U+0000, a byte-order mark, a non-character or a lone
        // surrogate) gives way to a guessed character, not to a private-use fill.
        if (n == 1) {
            // The guess goes to a separate buffer so that out still holds the inner value if the
            // guess turns out no better.
            unsigned short own[32];
            const int nOwn = CToUnicode::GetUnicode(code, own, 32);
            // A fill is recognised by its distance from the code: for code 0x41 the values 0xE041
            // and 0xF041 are fills. The inner value is then returned although it is no text.
            const bool bFill = nOwn == 1 && (own[0] == static_cast<unsigned short>(code + 0xE000) ||
                                             own[0] == static_cast<unsigned short>(code + 0xF000));
            if (nOwn > 1 || (nOwn == 1 && !bFill && !IsNoText(own[0]))) {
                // A longer guess is cut to the caller's capacity, and the return value is the
                // number of units copied.
                const int nCopy = std::min(nOwn, capacity);
                std::copy(own, own + nCopy, out);
                return nCopy;
            }
            return n;
        }
    }
    return CToUnicode::GetUnicode(code, out, capacity);
}

bool CToUnicodeGuesser::GetUnicodeTable(int* table, int count) const {
    if (m_pInner != nullptr && m_pInner->GetUnicodeTable(table, count)) {
        // The inner table wins entry by entry, and only its zero entries take a guess. Without an
        // inner table the guesses alone fill it.
        std::vector<int> own(static_cast<std::size_t>(count > 0 ? count : 0), 0);
        if (count > 0 && CToUnicode::GetUnicodeTable(own.data(), count))
            for (int i = 0; i < count; ++i)
                if (table[i] == 0)
                    table[i] = own[static_cast<std::size_t>(i)];
        return true;
    }
    return CToUnicode::GetUnicodeTable(table, count);
}

void CToUnicodeGuesser::GetUnicodeRangeBits(unsigned int bits[4]) const {
    unsigned int inner[4] = {0, 0, 0, 0};
    if (m_pInner != nullptr)
        m_pInner->GetUnicodeRangeBits(inner);
    CToUnicode::GetUnicodeRangeBits(bits);
    for (int i = 0; i < 4; ++i)
        bits[i] |= inner[i];
}

int CToUnicodeGuesser::GetCode(unsigned short unicode) const {
    if (m_pInner != nullptr) {
        const int code = m_pInner->GetCode(unicode);
        // -1 is the answer for a character without a code; code 0 is a valid hit and must not fall
        // through to the guesses.
        if (code != -1)
            return code;
    }
    return CToUnicode::GetCode(unicode);
}

// Returns false only when there are no glyph names to work from. True does not promise that a
// guess was made: it is also the answer when no code needed one.
bool CToUnicodeGuesser::GuessFromGlyphNames(const CEncoding* pEncoding, bool bSymbolic) {
    // 1. The names and the base encoding.
    const char* const* names = pEncoding != nullptr ? pEncoding->GetGlyphNames() : nullptr;
    if (names == nullptr)
        return false;
    const auto* differences = dynamic_cast<const CDifferenceEncoding*>(pEncoding);
    // Without a difference encoding there is no base, and the steps below that consult it are
    // passed over.
    const CEncoding* base = differences != nullptr ? differences->GetBaseEncoding() : nullptr;
    // 2. The codes that need a guess.
    bool need[256] = {};
    bool any = false;
    for (int c = 0; c < 256; ++c) {
        const char* n = names[c];
        if (n == nullptr || *n == 0 || std::strcmp(n, ".notdef") == 0)
            continue;
        unsigned short units[32];
        // One unit from the inner mapping is enough to leave the code alone, even if that unit is
        // no text.
        if (m_pInner != nullptr && m_pInner->GetUnicode(static_cast<unsigned short>(c), units, 32) > 0)
            continue;
        need[c] = true;
        any = true;
    }
    if (!any)
        return true;
    // 3. The survey.
    long commonLength = -2;
    bool numberedSeen = false, decimal = false, decimalStarted = false;
    for (int c = 0; c < 256; ++c) {
        if (!need[c])
            continue;
        const char* n = names[c];
        const long len = static_cast<long>(std::strlen(n));
        commonLength = commonLength == -2 ? len : (commonLength == len ? len : -1);
        if (!IsNumberLead(n[0]))
            continue;
        bool numbered = true, digitsOnly = true;
        for (const char* p = n + 1; *p != 0; ++p) {
            if (!IsHex(*p))
                numbered = false;
            if (*p < '0' || *p > '9')
                digitsOnly = false;
        }
        if (!numbered)
            continue;
        if (n[1] == 0) {
            if (!decimalStarted) {
                decimal = true;
                decimalStarted = true;
            }
        } else {
            // The number base is decided for the whole font, since a name such as "C41" could mean
            // 41 or 0x41. One numbered name with a hex letter is enough: "C65" and "C66" stay
            // decimal, but adding "C6A" makes them all hexadecimal.
            decimal = decimalStarted ? decimal && digitsOnly : digitsOnly;
            decimalStarted = true;
        }
        numberedSeen = true;
    }
    const CWinAnsiEncoding& winAnsi = g_winAnsiEncoding;
    const CStandardEncoding& standard = g_standardEncoding;
    // 4. The guesses.
    for (int c = 0; c < 256; ++c) {
        if (!need[c])
            continue;
        const char* n = names[c];
        unsigned int v = 0;
        bool stepA = false;
        // a. A numbered name.
        if ((decimal || numberedSeen) && IsNumberLead(n[0])) {
            unsigned long number = 0;
            bool ok = true;
            for (const char* p = n + 1; *p != 0; ++p) {
                // A closing "._" is not part of the number, so "C65._" reads as 65.
                if (*p == '.' && p[1] == '_' && p[2] == 0)
                    break;
                if (*p >= '0' && *p <= '9')
                    number = number * (decimal ? 10 : 16) + static_cast<unsigned long>(*p - '0');
                else if (*p >= 'a' && *p <= 'f')
                    number = number * 16 + static_cast<unsigned long>(*p - 'a' + 10);
                else if (*p >= 'A' && *p <= 'F')
                    number = number * 16 + static_cast<unsigned long>(*p - 'A' + 10);
                else {
                    ok = false;
                    break;
                }
                // Without this cap a long run of digits could wrap around and come back as a
                // small, valid-looking code. Once capped, the number stays above 255 whatever
                // digits follow.
                if (number > 0xFFFF)
                    number = 0x10000; // stays above 255
            }
            if (ok) {
                // Set even when the number is above 255 or has no WinAnsi value. The name is then
                // not tried in step b, but step c can still supply a candidate.
                stepA = true;
                unsigned short u = 0;
                if (number <= 255 && winAnsi.GetUnicode(static_cast<unsigned short>(number), &u, 1) == 1)
                    v = u;
            }
        }
        // b. uniXXXX, or the base encoding's code of the name.
        if (!stepA) {
            // The length must be exactly 7 and the last four characters hex digits before sscanf
            // reads them: "uni0041" gives 0x41. The prefix may be in either case.
            if (std::strlen(n) == 7 && (n[0] == 'u' || n[0] == 'U') && (n[1] == 'n' || n[1] == 'N') &&
                (n[2] == 'i' || n[2] == 'I') && IsHex(n[3]) && IsHex(n[4]) && IsHex(n[5]) && IsHex(n[6])) {
                unsigned int x = 0;
                std::sscanf(n + 3, "%04X", &x);
                v = x;
            } else if (base != nullptr) {
                const int code = base->GetCodeFromGlyphName(n);
                if (code >= 0)
                    v = static_cast<unsigned int>(code);
            }
        }
        // c. The base encoding's value of the code.
        if (v == 0 && base != nullptr) {
            unsigned short u = 0;
            if (base->GetUnicode(static_cast<unsigned short>(c), &u, 1) == 1)
                v = u;
        }
        // d. Names of two characters take the candidate.
        if (v != 0 && commonLength == 2) {
            SetUnicode(static_cast<unsigned short>(c), static_cast<unsigned short>(v));
            continue;
        }
        // e. The glyph list; a name it lacks by its naming rules, which read a suffix
        // ("one.oldstyle", "percent.oldstyle") and ligatures ("f_f_i", "T_h") from the name
        // itself and so come before the candidate of the code's position.
        const int index = FindGlyphIndex(n);
        // A name that is listed with the value 0 skips this branch and the two below it, so only
        // StandardEncoding can still give it a value.
        if (index >= 0 && GetGlyphListEntry(index).m_nUnicode != 0) {
            SetUnicode(static_cast<unsigned short>(c), GetGlyphListEntry(index).m_nUnicode);
            continue;
        }
        if (index < 0) {
            unsigned short text[32];
            const int count = GetUnicodesFromGlyphName(n, text, 32);
            if (count == 1)
                SetUnicode(static_cast<unsigned short>(c), text[0]);
            else if (count > 1)
                AddMapping(static_cast<unsigned short>(c), static_cast<unsigned short>(c), text, count);
            if (count > 0)
                continue;
        }
        if (index < 0 && v != 0) {
            SetUnicode(static_cast<unsigned short>(c), static_cast<unsigned short>(v));
            continue;
        }
        // f. StandardEncoding at the code.
        if (!bSymbolic) {
            unsigned short u = 0;
            if (standard.GetUnicode(static_cast<unsigned short>(c), &u, 1) == 1 && u != 0)
                SetUnicode(static_cast<unsigned short>(c), u);
        }
    }
    return true;
}

bool CToUnicodeGuesser::GuessFromInstalledFont(CFont* pFont, bool bMatchOutlines) {
    if (pFont == nullptr)
        return false;
    // 1. The installed font of the same name.
    const unsigned short* fullName = pFont->GetName();
    if (fullName == nullptr)
        return false;
    BSE::CBasicString<unsigned short> name(fullName);
    // The collection is searched without the subset tag, so "ABCDEF+Name" is looked up as "Name".
    if (name.GetLength() > 7 && name[6] == '+')
        name.Mid(7);
    CInstalledFontCollection* collection = CLibrary::GetInstance()->GetInstalledFontCollection();
    CInstalledFont* installed = collection != nullptr ? collection->FindFont(name.GetData()) : nullptr;
    if (installed == nullptr)
        return false;
    // 2. and 3. Its data, of the embedded program's kind.
    CFontProgram* embedded = pFont->GetFontProgram();
    // Without an embedded program there is nothing to compare with, and the installed font is
    // accepted by name alone.
    if (embedded != nullptr) {
        BSE::IBasicStream<unsigned char>* raw = installed->OpenData();
        if (raw == nullptr)
            return false;
        BSE::CObjectPtr<BSE::IBasicStream<unsigned char>> data(raw);
        // The smart pointer holds its own reference, so the one that came with OpenData is given
        // back here and the stream goes away with the pointer.
        raw->Release();
        if (!KindFits(embedded->GetOutlineFormat(), DataKind(data.Get())))
            return false;
    }
    const int n = pFont->GetCodeCount();
    const unsigned short* glyphMap = pFont->GetGlyphMap();
    if (bMatchOutlines && embedded != nullptr) {
        // 4. and 5. By outline: the digest of each embedded glyph that a code shows (each glyph
        // once), then the installed font's values of those digests (its index digests its glyphs
        // once, as far as lookups need them).
        const int count = embedded->GetGlyphCount();
        std::vector<SGlyphDigest> wanted;
        // One entry per code: the index of its glyph's digest in wanted, or -1 for a code whose
        // glyph lies beyond the embedded program.
        std::vector<int> slots(static_cast<std::size_t>(std::max(n, 0)), -1);
        std::unordered_map<int, int> slotOfGlyph;
        CGlyphDigester digester;
        for (int c = 0; c < n; ++c) {
            const int glyph = glyphMap != nullptr ? glyphMap[c] : c;
            if (glyph >= count)
                continue;
            // The size of wanted is the index the next digest will get. If codes 3 and 7 both show
            // glyph 12, the second emplace finds the existing entry, nothing is digested again and
            // both codes share one slot.
            const auto [it, fresh] = slotOfGlyph.emplace(glyph, static_cast<int>(wanted.size()));
            if (fresh)
                wanted.push_back(digester.Digest(*embedded, glyph));
            slots[static_cast<std::size_t>(c)] = it->second;
        }
        std::vector<unsigned short> found;
        // A failed outline search ends the attempt; it does not go on to matching by index below.
        if (!FindUnicodesByOutline(*installed, embedded->GetOutlineFormat(), wanted, found) || n < 1)
            return false;
        std::vector<int> table(static_cast<std::size_t>(n), 0);
        for (int c = 0; c < n; ++c)
            if (slots[static_cast<std::size_t>(c)] >= 0)
                table[static_cast<std::size_t>(c)] = found[static_cast<std::size_t>(slots[static_cast<std::size_t>(c)])];
        SetUnicodes(table.data(), n);
        return true;
    }
    // 4. The installed program.
    std::unique_ptr<CFontProgram> program(installed->CreateProgram());
    if (program == nullptr)
        return false;
    // The kind test above lets an OpenType file through for either outline format, so the real
    // format is checked here.
    if (embedded != nullptr && embedded->GetOutlineFormat() != program->GetOutlineFormat())
        return false;
    // 5. The installed glyphs' values.
    const unsigned short* unicodes = program->GetUnicodes();
    if (unicodes == nullptr)
        return false;
    const int limit = program->GetGlyphCount();
    if (n < 1)
        return false;
    std::vector<int> table(static_cast<std::size_t>(n), 0);
    // 6. By index.
    const bool cidType2 = pFont->IsComposite() && pFont->GetFontType() == 2;
    const unsigned short* codeToGlyph = nullptr;
    if (!cidType2) {
        CEncoding* encoding = pFont->GetEncoding();
        codeToGlyph = program->GetCodeToGlyphMap(n, pFont->IsSymbolic(),
                                                 encoding != nullptr ? encoding->GetGlyphNames() : nullptr);
    }
    for (int c = 0; c < n; ++c) {
        int index;
        if (cidType2)
            index = glyphMap != nullptr ? glyphMap[c] : c;
        else
            index = codeToGlyph != nullptr ? codeToGlyph[c] : -1;
        // A missing map gives -1. That and an index beyond the installed glyphs leave the entry at
        // 0.
        if (index >= 0 && index < limit)
            table[static_cast<std::size_t>(c)] = unicodes[index];
    }
    // 7. The guesses.
    SetUnicodes(table.data(), n);
    return true;
}

bool CToUnicodeGuesser::GuessFromEmbeddedProgram(CFont* pFont) {
    // The program is asked for only when the font has a descriptor.
    CFontProgram* program = pFont != nullptr && pFont->GetFontDescriptor() != nullptr ? pFont->GetFontProgram() : nullptr;
    const unsigned short* unicodes = program != nullptr ? program->GetUnicodes() : nullptr;
    const unsigned short* glyphMap = pFont != nullptr ? pFont->GetGlyphMap() : nullptr;
    // A composite font without a map shows glyph CID.
    if (unicodes == nullptr || (glyphMap == nullptr && !pFont->IsComposite()))
        return false;
    const int n = pFont->GetCodeCount();
    const int limit = program->GetGlyphCount();
    if (n < 1)
        return false;
    std::vector<int> table(static_cast<std::size_t>(n), 0);
    for (int c = 0; c < n; ++c) {
        const int glyph = glyphMap != nullptr ? glyphMap[c] : c;
        // Glyph 0 is the missing-glyph shape, so whatever value the program gives it says nothing
        // about the code.
        if (glyph <= 0 || glyph >= limit)
            continue;
        const unsigned short u = unicodes[glyph];
        // Control characters, private-use values, surrogates and values from U+FFF0 up are not
        // taken as text. A glyph with U+F041 leaves its code open, while one with U+0041 settles
        // it.
        if (u >= 0x20 && !(u >= 0xE000 && u <= 0xF8FF) && !(u >= 0xD800 && u <= 0xDFFF) && u < 0xFFF0)
            table[static_cast<std::size_t>(c)] = u;
    }
    SetUnicodes(table.data(), n);
    return true;
}

void CToUnicodeGuesser::FillPrivateUse(int nCount, unsigned short nBase) {
    Compact();
    // Coverage is noted in full before the first AddMapping, so the loop below does not depend on
    // a list that it is changing.
    std::vector<bool> covered(static_cast<std::size_t>(nCount), false);
    const CRangeList& ranges = GetRangeList();
    for (int i = 0; i < ranges.GetCount(); ++i)
        for (int c = ranges[i].m_nFirst; c <= ranges[i].m_nLast && c < nCount; ++c)
            covered[static_cast<std::size_t>(c)] = true;
    for (int c = 0; c < nCount;) {
        if (covered[static_cast<std::size_t>(c)]) {
            ++c;
            continue;
        }
        int last = c;
        while (last + 1 < nCount && !covered[static_cast<std::size_t>(last + 1)])
            ++last;
        // Each gap becomes one range whose value is the base plus its first code. With base
        // 0xF000, count 256 and 0x41 to 0x5A covered, the gaps are 0x00 to 0x40 from U+F000 and
        // 0x5B to 0xFF from U+F05B. HasMappings and GetUnicode know fills by this offset, so it
        // must match theirs.
        const unsigned short value = static_cast<unsigned short>(nBase + c);
        AddMapping(static_cast<unsigned short>(c), static_cast<unsigned short>(last), &value, 1);
        c = last + 1;
    }
}

void CToUnicodeGuesser::FillPrivateUseCID() {
    // 6400 is the size of the private-use area U+E000 to U+F8FF, so CID 6399 gets U+F8FF and
    // higher CIDs get no fill.
    FillPrivateUse(6400, 0xE000);
}

void CToUnicodeGuesser::FillPrivateUseCode() {
    // One-byte codes go to U+F000 to U+F0FF, an offset of their own apart from the CID fill.
    FillPrivateUse(256, 0xF000);
}

// The font's guessing operations.
CToUnicodeGuesser* CFont::GuessToUnicode(bool bInstalled, bool bOutlines, bool bNames, bool bPrivateUse) {
    CEncoding* encoding = GetEncoding();
    if (encoding == nullptr)
        return nullptr;
    // The guesser keeps the pointer from GetToUnicode as its inner mapping, so that mapping has to
    // outlive it.
    std::unique_ptr<CToUnicodeGuesser> guesser(new CToUnicodeGuesser(GetToUnicode(), encoding));
    if (IsComposite()) {
        const char* ordering = encoding->GetOrdering();
        // Composite fonts with any other encoding or ordering get no guesses here.
        if (encoding->IsIdentity() && ordering != nullptr && std::strcmp(ordering, "Identity") == 0) {
            if (bInstalled)
                guesser->GuessFromInstalledFont(this, bOutlines);
            // The embedded program's own Unicode map, through the CID-to-glyph map.
            if (!guesser->HasGuesses())
                guesser->GuessFromEmbeddedProgram(this);
            if (bPrivateUse)
                guesser->FillPrivateUseCID();
        }
    } else {
        const bool symbolic = GetFontType() == 2 && IsSymbolic();
        // Names are used only from these two kinds of encoding; with any other kind the font goes
        // straight to the sources below.
        if (bNames && (dynamic_cast<CDifferenceEncoding*>(encoding) != nullptr ||
                       dynamic_cast<CIntrinsicEncoding*>(encoding) != nullptr))
            guesser->GuessFromGlyphNames(encoding, symbolic);
        // Both program-based sources are limited to symbolic fonts and run only if the names gave
        // nothing, so they do not mix with guesses from names.
        if (bInstalled && !guesser->HasGuesses() && symbolic)
            guesser->GuessFromInstalledFont(this, bOutlines);
        if (!guesser->HasGuesses() && symbolic)
            guesser->GuessFromEmbeddedProgram(this);
        if (bPrivateUse)
            guesser->FillPrivateUseCode();
    }
    if (!guesser->HasGuesses())
        return nullptr;
    guesser->Compact();
    // The guess stands on the font's mapping.
    m_bToUnicodeKept = true;
    return guesser.release();
}

const IToUnicode* CFont::GetUnicodeMap() {
    if (!m_bGuessed) {
        // Outline matching is off here, so an installed font is matched by glyph index and no
        // glyphs are digested.
        std::unique_ptr<CToUnicodeGuesser> pGuess(GuessToUnicode(true, false, true, true));
        if (pGuess != nullptr)
            Seldom().m_pGuesser = pGuess.release();
        // Set after a fruitless attempt too, so the search is not repeated on each call. If the
        // guessing throws, the flag stays clear and the next call tries again.
        m_bGuessed = true;
    }
    // The pointer returned stays with the font's record, and callers must not delete it. Without a
    // guess the font's own mapping is the answer, which may be null.
    if (CToUnicodeGuesser* pGuess = m_pSeldom != nullptr ? m_pSeldom->m_pGuesser : nullptr)
        return pGuess;
    return GetToUnicode();
}

} // namespace PDF
