// Unicode corrections of a document's fonts from an INI file: a section per base font name
// (without subset tag), entries "code = unit unit ...".
#include <cstdint>
#include <string>
#include <vector>

#include "base/string.h"
#include "base/trace.h"
#include "pdf/creator/creatorfontdetail.h"
#include "pdf/document/document.h"
#include "streams/inifile.h"
#include "text/cmaps/tounicode.h"
#include "text/fonts/font.h"

namespace PDF {

namespace {

// Applies Unicode corrections from an INI file to the cached fonts of a document. For each cached
// font that is not a CID font, the section with its base name is looked up, its entries are parsed
// number by number, and the font's ToUnicode map is changed in place. A refused entry is traced
// and skipped while the others still apply; the failure only shows in the false result, which
// passes from the font to the whole update.
constexpr const char* kComponent = "PDF Document";
// More units than a mapping can usefully hold make the entry invalid.
constexpr size_t kMaxUnits = 256;

// A number of a key or value: blanks (1 to 32) skipped, then "0x" and hexadecimal digits, a
// quoted character, or a decimal number with an optional minus sign; clamped to 32 bits. The
// reading position moves past it.
int64_t ReadNumber(const unsigned short*& p) {
    while (*p >= 1 && *p <= 32)
        ++p;
    // The cap of 2^32 is applied after each digit, so a digit string of any length cannot overflow
    // the 64-bit accumulator.
    const int64_t kLimit = int64_t(1) << 32;
    int64_t v = 0;
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
        p += 2;
        for (;; ++p) {
            const unsigned c = *p;
            const int d = c >= '0' && c <= '9' ? int(c - '0')
                          : c >= 'a' && c <= 'f' ? int(c - 'a' + 10)
                          : c >= 'A' && c <= 'F' ? int(c - 'A' + 10)
                                                 : -1;
            if (d < 0)
                break;
            v = std::min(v * 16 + d, kLimit);
        }
        return v;
    }
    // 'A' in quotes gives 65 and moves three units on. A quote that is not closed after one unit
    // uses up the rest of the text and gives 0.
    if (p[0] == '\'') {
        if (p[1] != 0 && p[2] == '\'') {
            v = p[1];
            p += 3;
        } else {
            while (*p != 0)
                ++p;
        }
        return v;
    }
    const bool bNegative = *p == '-';
    if (bNegative)
        ++p;
    for (; *p >= '0' && *p <= '9'; ++p)
        v = std::min(v * 10 + (*p - '0'), kLimit);
    return bNegative ? -v : v;
}

bool UpdateFont(CFont* pFont, const BSE::CIniSection* pSection, const std::string& name) {
    bool bResult = true;
    const int nCount = pFont->GetCodeCount();
    // A font without a map has nothing to correct, which does not count as a failure.
    CToUnicode* pMap = pFont->GetOrCreateToUnicode();
    if (pMap == nullptr)
        return true;
    for (int pos = pSection->GetStartPosition(); pos != pSection->GetEndPosition();
         pos = pSection->GetNextPosition(pos)) {
        const unsigned short* pKey = pSection->GetKeyAt(pos);
        const unsigned short* pValue = pSection->GetValueAt(pos);
        if (pKey == nullptr)
            continue;
        const int64_t nCode = ReadNumber(pKey);
        std::vector<unsigned short> units;
        bool bInvalid = false;
        unsigned nLast = 0;
        for (const unsigned short* p = pValue; p != nullptr;) {
            const int64_t n = ReadNumber(p);
            // Zero ends the sequence, be it from the end of the text or from something that is no
            // number, so U+0000 cannot be a target.
            if (n == 0)
                break;
            // A unit keeps the low 16 bits, so a character beyond 0xFFFF has to be written as its
            // two surrogates.
            nLast = static_cast<unsigned>(n) & 0xFFFF;
            if (nLast == 0xFEFF || units.size() >= kMaxUnits)
                bInvalid = true;
            units.push_back(static_cast<unsigned short>(nLast));
            // Only a space right after a number continues the list: "0x66 0x69" stops at the
            // space, reads on and yields two units.
            if (*p != ' ' || bInvalid)
                break;
        }
        if (bInvalid || nCode < 0 || nCode >= nCount) {
            BSE_TRACE("E", kComponent, "Invalid cid %lld or unicode 0x%x for font %s.", static_cast<long long>(nCode),
                      nLast, name.c_str());
            bResult = false;
            continue;
        }
        const unsigned short code = static_cast<unsigned short>(nCode);
        // One unit replaces the value of the code directly; any other length goes in as a range
        // whose two ends are the same code.
        if (units.size() == 1) {
            pMap->SetUnicode(code, units[0]);
        } else if (!pMap->AddMapping(code, code, units.data(), static_cast<int>(units.size()))) {
            BSE_TRACE("E", kComponent,
                      "Failed to add mapping from cid %d to unicodes sequence 0x%x 0x%x ... to ToUnicode cmap.",
                      static_cast<int>(code), units.empty() ? 0u : units[0], units.size() < 2 ? 0u : units[1]);
            bResult = false;
        }
    }
    BSE_TRACE("D", kComponent, "Updated ToUnicode cmap of font %s.", name.c_str());
    // Compacting waits until all entries are in. It and the dirty mark happen even when every
    // entry was refused.
    pMap->Compact();
    if (pFont->GetDictionary() != nullptr)
        pFont->GetDictionary()->SetDirty(true);
    return bResult;
}

bool UpdateFontUnicodes(CDocument* pDocument, BSE::IBasicStream<unsigned char>* pFile) {
    BSE::CObjectPtr<BSE::CIniFile> pIni(BSE::CIniFile::Load(pFile));
    if (pIni.IsNull())
        return false;
    bool bResult = true;
    pDocument->ForEachCachedFont([&](CFont* pFont) {
        if (pFont == nullptr || pFont->IsCIDFont())
            return;
        const char* szBase = pFont->GetBaseFontName();
        std::string name = szBase != nullptr ? szBase : "";
        // A subset tag is six characters and a plus sign: "ABCDEF+Arial" is looked up as "Arial".
        // The size test keeps at least one character of the name.
        if (name.size() > 7 && name[6] == '+')
            name.erase(0, 7);
        if (name.empty())
            return;
        const BSE::CBasicString<unsigned short> section(name.c_str());
        if (section.GetData() == nullptr)
            return;
        const BSE::CIniSection* pSection = pIni->GetSection(section.GetData());
        // A font without a section is left untouched and does not affect the result.
        if (pSection != nullptr && !UpdateFont(pFont, pSection, name))
            bResult = false;
    });
    return bResult;
}

} // namespace

void InstallFontUnicodeUpdater() {
    CDocument::SetFontUnicodeUpdater(&UpdateFontUnicodes);
}

} // namespace PDF
