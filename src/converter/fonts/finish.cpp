// The later steps of font preparation: fonts shown only invisibly lose defective programs,
// references shared by fonts of different kinds, the code-to-glyph maps, .notdef, missing
// glyphs, width corrections and kept glyphs of each program, the symbolic descriptor flags and
// the Unicode completion of the accessible levels.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "base/error.h"
#include "base/messagecodes.h"
#include "base/text.h"
#include "base/trace.h"
#include "converter/converter.h"
#include "converter/fonts/fontref.h"
#include "converter/fonts/fontwriter.h"
#include "fonts/cff/cff.h"
#include "fonts/cffconv/converters.h"
#include "fonts/installed/installedfont.h"
#include "fonts/programs/cffprogram.h"
#include "fonts/programs/fontprogram.h"
#include "fonts/programs/opentypeprogram.h"
#include "fonts/programs/glyphrangelist.h"
#include "fonts/programs/truetypeprogram.h"
#include "fonts/programs/type1program.h"
#include "fonts/truetype/ttf.h"
#include "fonts/type1/pfb.h"
#include "text/encodings/glyphlist.h"
#include "pdf/content/charprocparser.h"
#include "pdf/objects/name.h"
#include "text/cmaps/cjktables.h"
#include "text/cmaps/cmapencoding.h"
#include "text/cmaps/embeddedcmap.h"
#include "text/cmaps/tounicode.h"
#include "text/encodings/encoding.h"
#include "text/fonts/font.h"
#include "text/encodings/standard14.h"
#include "text/fonts/fontencodings.h"

namespace PDF {

namespace {

// The CFF program of a bare CFF or an OpenType CFF program; null for other kinds.
CFontProgramType1C* CffPartOf(CFontProgram* pProgram) {
    if (auto* pCFF = dynamic_cast<CFontProgramType1C*>(pProgram))
        return pCFF;
    if (auto* pOpenType = dynamic_cast<CFontProgramOpenType*>(pProgram))
        if (pOpenType->GetOutlineFormat() == 3)
            return &pOpenType->GetOutlinePart();
    return nullptr;
}

// A simple TrueType font read as nonsymbolic whose descriptor says symbolic too (a damaged value)
// is written nonsymbolic, which needs an encoding of its own that the analysis of the input did
// not ask for (it judged the font by its symbolic flag): the font is re-encoded, with its
// program, without one, or with one that goes.
void ReencodeWhereWrittenNonsymbolic(CFont* pFont, bool bSymbolic) {
    if (!bSymbolic && (CFontDescriptor::GetFlags(pFont->GetFontDescriptor()) & eFontSymbolic) != 0)
        pFont->m_nProblems |= 0x2;
}

constexpr const char* kFinishComponent = "CNV";
constexpr uint32_t kCorruptFontCode = MSG::kFileContainsCorruptFontsAndCannot;

[[noreturn]] void ThrowCorruptFont() {
    BSE_TRACE("E", kFinishComponent, "File contains corrupt fonts.");
    throw new BSE::CError(kCorruptFontCode);
}

// The text of a code through a mapping: the unit count (0 when none), up to 32 units.
int TextOf(const IToUnicode* pMap, int nCode, unsigned short text[32]) {
    if (pMap == nullptr || nCode < 0 || nCode > 0xFFFF)
        return 0;
    return std::max(pMap->GetUnicode(static_cast<unsigned short>(nCode), text, 32), 0);
}

bool HasRealText(const IToUnicode* pMap, int nCode) {
    unsigned short text[32];
    const int n = TextOf(pMap, nCode, text);
    return n > 1 || (n == 1 && IsRealUnicode(text[0], nCode));
}

// Per CID (0 to 0xFFFF), whether a range of the CMap's own maps a code to it.
std::vector<bool> CIDsOfOwnRanges(const CEmbeddedCMapEncoding& cmap) {
    std::vector<bool> reached(0x10000, false);
    for (const CToUnicode::CRangeList* pList : {&cmap.GetRanges1(), &cmap.GetRanges2()})
        for (int i = 0; i < pList->GetCount(); ++i) {
            const SCodeRange& r = (*pList)[i];
            for (int k = 0; k <= static_cast<int>(r.m_nLast) - static_cast<int>(r.m_nFirst) && r.m_nValue + k <= 0xFFFF; ++k)
                reached[static_cast<size_t>(r.m_nValue + k)] = true;
        }
    for (const CToUnicode::CRangeList* pList : {&cmap.GetNotdefRanges1(), &cmap.GetNotdefRanges2()})
        for (int i = 0; i < pList->GetCount(); ++i)
            reached[(*pList)[i].m_nValue] = true;
    return reached;
}

bool IsInvalidSingle(const unsigned short* text, int n) {
    return n == 1 && CToUnicode::IsNoTextUnit(text[0]);
}

bool IsPrivateUseText(const unsigned short* text, int n) {
    for (int i = 0; i < n; ++i) {
        const unsigned int u = text[i];
        if (u >= 0xE000 && u <= 0xF8FF)
            return true;
        // Supplementary planes 15 and 16 are all private use (high surrogates DB80 to DBFF).
        if (u >= 0xDB80 && u <= 0xDBFF)
            return true;
    }
    return false;
}

// The code a code is written as (through the remap table when remapping is on); -1 when the
// code is dropped or that code is not shown.
int ShownTarget(const CFontRef* pRef, int nCode) {
    const int t = pRef->m_bRemap ? pRef->Remap(nCode) : nCode;
    return t >= 0 && pRef->IsUsed(t) ? t : -1;
}

bool HasName(const CEncoding* pEncoding, const char* szName) {
    const char* szOwn = pEncoding != nullptr ? pEncoding->GetName() : nullptr;
    return szOwn != nullptr && std::strcmp(szOwn, szName) == 0;
}

bool IsIdentityOrdering(const CEncoding* pEncoding) {
    const char* szOrdering = pEncoding != nullptr ? pEncoding->GetOrdering() : nullptr;
    return szOrdering == nullptr || std::strcmp(szOrdering, "Identity") == 0;
}

void OwnMap(CFontRef* pRef, const unsigned short* pMap, int nCount) {
    ShareGlyphMap(pRef, pMap, static_cast<size_t>(std::max(nCount, 0)));
}

// Whether the reference has a map of its own (its copy or a shared one), not the font's.
bool HasOwnedMap(const CFontRef* pRef) {
    return pRef->m_pGlyphMap != nullptr &&
           (pRef->m_bMapShared || pRef->OwnsGlyphMap());
}

void SetMapEntry(CFontRef* pRef, int nCode, unsigned int nGlyph) {
    // A shared map is copied before it changes.
    if (pRef->m_bMapShared || !HasOwnedMap(pRef)) {
        BSE::CCompactVector<unsigned short> map;
        map.resize(static_cast<size_t>(std::max(pRef->m_nCodeCount, 0)));
        for (int c = 0; c < pRef->m_nCodeCount; ++c)
            map[static_cast<size_t>(c)] = static_cast<unsigned short>(pRef->GetGlyph(c));
        SetOwnedMap(pRef, std::move(map));
    }
    if (nCode >= 0 && nCode < pRef->m_nCodeCount)
        pRef->OwnedGlyphMap()[static_cast<size_t>(nCode)] = static_cast<unsigned short>(nGlyph);
}

void SetUsed(CFontRef* pRef, int nCode, bool bUsed) {
    if (pRef->m_pUsedCodes == nullptr || nCode < 0 || nCode >= pRef->m_nCodeCount)
        return;
    OwnUsedCodes(pRef);
    if (bUsed)
        pRef->m_pUsedCodes->Set(nCode);
    else
        pRef->m_pUsedCodes->Clear(nCode);
}

// Whether a glyph draws something (an index outside the program stands for glyph 0).
bool DrawsGlyph(CFontProgram* pProgram, unsigned int nGlyph) {
    if (pProgram == nullptr)
        return false;
    if (nGlyph == 0xFFFF || static_cast<int>(nGlyph) >= pProgram->GetGlyphCount())
        nGlyph = 0;
    return pProgram->HasGlyph(static_cast<int>(nGlyph));
}

int LargestCode(const CFont* pFont, CEncoding* pEncoding) {
    (void)pFont;
    return pEncoding != nullptr && pEncoding->GetCodeLength() == 1 ? 255 : 65534;
}

// Adds the code's text to the reference's own ToUnicode.
void AddText(CFontRef* pRef, CFont* pFont, int nCode, const unsigned short* text, int n) {
    if (n <= 0 || nCode < 0 || nCode > 0xFFFF)
        return;
    if (CToUnicode* pOwn = GetOrCreateToUnicode(pRef, pFont))
        pOwn->SetMapping(static_cast<unsigned short>(nCode), text, n);
}

// The code that takes over code 0 shows it with code 0's width.
void MoveCodeZeroWidth(CFont* pFont, int nTarget) {
    const double* pWidths = pFont->GetCodeCount() > 0 ? pFont->GetWidths() : nullptr;
    if (pWidths != nullptr)
        pFont->SetCodeWidth(nTarget, pWidths[0]);
}

// A width in whole units; widths of damaged fonts beyond any glyph's (or not a number) are held
// at a million units, so that their differences stay integers.
int32_t WholeWidth(double d) {
    constexpr double kLimit = 1e6;
    return static_cast<int32_t>(std::isnan(d) ? 0.0 : std::clamp(d, -kLimit, kLimit) + 0.5);
}

} // namespace

void CConverter::PrepareType3Font(CFont* pFont) {
    RenameType3Glyphs(pFont);
    CorrectType3Widths(pFont);
}

void CConverter::RenameType3Glyphs(CFont* pFont) {
    if ((pFont->m_nProblems & 0x1) == 0)
        return;
    CFontRef* pRef = GetFontRef(pFont);
    const CEncoding* pEncoding = pFont->GetEncoding();
    const bool bNotdefBad = m_compliance.GetPart() >= 2;
    std::unique_ptr<CDifferenceEncoding> pNew;
    const int nLast = std::min(pRef->m_nCodeCount, 256);
    for (int c = 0; c < nLast; ++c) {
        if (pRef->m_pUsedCodes != nullptr && !pRef->IsUsed(c))
            continue;
        const char* szName = pEncoding != nullptr ? pEncoding->GetGlyphName(c) : nullptr;
        const bool bBad = szName == nullptr || *szName == 0 || (bNotdefBad && std::strcmp(szName, ".notdef") == 0);
        if (bBad && !pNew) {
            const char* szBase = nullptr;
            const char* szOwn = pEncoding != nullptr ? pEncoding->GetName() : nullptr;
            if (szOwn != nullptr && (std::strcmp(szOwn, "MacRomanEncoding") == 0 || std::strcmp(szOwn, "WinAnsiEncoding") == 0))
                szBase = szOwn;
            pNew = std::make_unique<CDifferenceEncoding>(szBase);
            for (int k = 0; k < c; ++k)
                if (pRef->m_pUsedCodes == nullptr || pRef->IsUsed(k))
                    if (const char* szKept = pEncoding != nullptr ? pEncoding->GetGlyphName(k) : nullptr)
                        pNew->SetGlyphName(k, szKept);
        }
        if (bBad) {
            pNew->SetGlyphName(c, "notdef");
            pFont->m_nProblems |= 0x4;
        } else if (pNew) {
            pNew->SetGlyphName(c, szName);
        }
    }
    if (pNew) {
        pNew->Update();
        SetEncoding(pRef, pNew.release(), pFont);
        pFont->m_nProblems |= 0x2;
    }
}

void CConverter::CorrectType3Widths(CFont* pFont) {
    if ((pFont->m_nProblems & 0x80) == 0)
        return;
    CFontRef* pRef = GetFontRef(pFont);
    const double* pWidths = pFont->GetWidths();
    if (pWidths == nullptr || pRef->m_nCodeCount <= 0)
        return;
    BSE::CCompactVector<int32_t>& corrections = pRef->Own().m_widthCorrections;
    corrections.assign(static_cast<size_t>(pRef->m_nCodeCount), 0);
    const CEncoding* pEncoding = GetEncoding(pRef, pFont);
    // The width each glyph's copy declares (a procedure that declares none declares the width
    // UndeclaredType3Width gives it; .notdef then 0).
    auto declared = [&](const char* szName, double dDefault) {
        if (szName == nullptr)
            return dDefault;
        BSE::CObjectPtr<IByteStream> pProc = pFont->GetCharProc(szName);
        if (!pProc || !pProc->Reset())
            return dDefault;
        CCharProcParser parser(pFont->GetDocument(), pProc.Get());
        if (parser.ParseGlyphMetrics())
            return parser.m_dWidthX;
        return std::strcmp(szName, ".notdef") == 0 ? dDefault : UndeclaredType3Width(pEncoding, pWidths, szName);
    };
    const double dDefault = declared(".notdef", 0);
    double m[6];
    pFont->GetFontMatrix(m);
    const double dScale = m[0] * 1000.0;
    int32_t nLargest = 0;
    for (int c = 0; c < 256 && c < pRef->m_nCodeCount; ++c) {
        if (!pRef->IsUsed(c))
            continue;
        const double dWidth = declared(pEncoding != nullptr ? pEncoding->GetGlyphName(c) : nullptr, dDefault);
        const double dCorrection = (dWidth - pWidths[c]) * dScale;
        if (std::isfinite(dCorrection) && std::fabs(dCorrection) < 1e9) {
            corrections[static_cast<size_t>(c)] = static_cast<int32_t>(dCorrection);
            nLargest = std::max(nLargest, std::abs(corrections[static_cast<size_t>(c)]));
        }
    }
    ReportWidthCorrection(pFont, nLargest);
}

void CConverter::PrepareTrueTypeCMap(CFont* pFont) {
    if (pFont->IsComposite() || pFont->IsType3())
        return;
    CFontRef* pRef = FindFontRef(pFont);
    if (pRef != nullptr && pRef->m_bTextDropped)
        return;
    // A font's own program read before as another kind is not read again. A program read for
    // this step alone goes after it: the step only reads its cmap records, and the pass would
    // otherwise hold as many parsed programs as the document's bound allows.
    CFontFile* pReadHere = nullptr;
    if (pRef == nullptr || pRef->m_pDescRef == nullptr) {
        CFontDescriptor* pDescriptor = pFont->GetFontDescriptor();
        CFontFile* pFile = pDescriptor != nullptr ? pDescriptor->GetFontFile(pFont) : nullptr;
        if (pDescriptor == nullptr || CFontFile::IsKnownNonTrueType(pFile) ||
            (pFile != nullptr && !CFontFile::IsKnownTrueType(pFile) && pFont->IsKnownNonTrueTypeProgram()))
            return;
        if (pFile != nullptr && !pFile->HasParsedProgram())
            pReadHere = pFile;
    }
    struct SRelease {
        CFontFile*& m_pFile;
        ~SRelease() {
            if (m_pFile != nullptr)
                m_pFile->ReleaseProgram();
        }
    } release{pReadHere};
    CFontProgram* pProgram =
        pRef != nullptr && pRef->m_pDescRef != nullptr ? pRef->m_pDescRef->m_pProgram : pFont->GetFontProgram();
    const bool bSymbolic = pRef != nullptr ? pRef->m_bSymbolic != 0 : pFont->IsSymbolic();
    auto* pTrueType = dynamic_cast<CFontProgramTrueType*>(pProgram);
    if (pTrueType == nullptr) {
        // (A TrueType font without a program that reads is written as one too.)
        if (pProgram == nullptr && pFont->GetFontType() == 2)
            ReencodeWhereWrittenNonsymbolic(pFont, bSymbolic);
        return;
    }
    TTF::CTTF& model = pTrueType->GetModel();
    auto& records = model.m_cmap.m_aRecords;
    auto find = [&records](int nPlatform, int nEncoding) -> int {
        for (size_t i = 0; i < records.size(); ++i) {
            const auto& r = records[i];
            if (r.m_nPlatformID == nPlatform && r.m_nEncodingID == nEncoding &&
                (r.m_nFormat == 0 || r.m_nFormat == 4 || r.m_nFormat == 6))
                return static_cast<int>(i);
        }
        return -1;
    };
    if (!bSymbolic) {
        const int nUnicode = find(3, 1);
        if (nUnicode >= 0) {
            if (records[static_cast<size_t>(nUnicode)].m_nFormat != 4)
                pFont->m_nProblems |= 0x10;
        } else {
            bool bDifferences = false;
            if (CObject* pDict = pFont->GetDictionary()) {
                CObjectPtr pEncoding = (*pDict)["Encoding"];
                bDifferences = pEncoding && pEncoding->IsDictionary() && static_cast<bool>((*pEncoding)["Differences"]);
            }
            const int nMac = find(1, 0);
            const bool bMacOnly = nMac >= 0 && records[static_cast<size_t>(nMac)].m_nFormat == 0;
            if (bDifferences || (pFont->m_nProblems & 0x2) || !bMacOnly)
                pFont->m_nProblems |= 0x10;
        }
    } else if (std::count_if(records.begin(), records.end(),
                             [](const auto& r) { return TTF::CCMap::GetWrittenLength(r) != 0; }) != 1 ||
               std::none_of(records.begin(), records.end(), [](const auto& r) {
                   return TTF::CCMap::GetWrittenLength(r) != 0 && (r.m_nPlatformID == 3 || r.m_nPlatformID == 1) &&
                          r.m_nEncodingID == 0;
               })) {
        // One (3,0) subtable: also for a program without any, whose codes are glyph indexes. A
        // record of a format the program is not written with (one a damaged table's bytes gave)
        // is left out of the copy, and counts as none; so does the one subtable of a platform no
        // reader looks up for a symbolic font (a damaged platform number: 4611).
        pFont->m_nProblems |= 0x10;
    }
    if (pFont->m_nProblems & 0x10) {
        // The rebuild changes the program in place: it stays with its font file.
        CFontFile::KeepFontProgram(pFont, true);
        RebuildTrueTypeCMap(pFont, pRef, pTrueType, bSymbolic);
    }
    ReencodeWhereWrittenNonsymbolic(pFont, bSymbolic);
}

void CConverter::RebuildTrueTypeCMap(CFont* pFont, CFontRef* pRef, CFontProgram* pFontProgram, bool bSymbolic) {
    auto* pProgram = dynamic_cast<CFontProgramTrueType*>(pFontProgram);
    if (pProgram == nullptr)
        return;
    const int n = pRef != nullptr ? pRef->m_nCodeCount : std::max(pFont->GetCodeCount(), 0);
    const unsigned short* pMap = pRef != nullptr && pRef->m_pGlyphMap != nullptr ? pRef->m_pGlyphMap : pFont->GetGlyphMap();
    const CCodeSet* pUsed = pRef != nullptr ? pRef->m_pUsedCodes : &pFont->GetUsedCodes();
    const int nGlyphs = pProgram->GetGlyphCount();
    CGlyphRangeList ranges;
    if (!bSymbolic) {
        const CEncoding* pEncoding = GetEncoding(pRef, pFont);
        if (pEncoding == nullptr)
            return;
        // The shown codes first: of two codes of one glyph name (a shown one, and another that
        // the encoding names so too) the first mapping of the name stays, and it is the glyph
        // of the shown code.
        for (const bool bShownPass : {true, false}) {
            for (int c = 0; c < n; ++c) {
                const bool bShown = pUsed == nullptr || pUsed->Test(c);
                if (bShown != bShownPass)
                    continue;
                const int g = pMap != nullptr ? pMap[c] : c;
                if (g >= nGlyphs)
                    continue;
                const unsigned short u = GetUnicodeFromGlyphName(pEncoding->GetGlyphName(c));
                if (u != 0) {
                    ranges.Add(u, u, static_cast<unsigned>(g));
                    continue;
                }
                if (bShown) {
                    // A shown code without a known glyph name: the encoding is rewritten instead.
                    pFont->m_nProblems |= 0x2;
                    return;
                }
            }
        }
    } else {
        for (int c = 0; c < n && c < 256; ++c) {
            const int g = pMap != nullptr ? pMap[c] : c;
            if (g < nGlyphs)
                ranges.Add(0xF000u + static_cast<unsigned>(c), 0xF000u + static_cast<unsigned>(c), static_cast<unsigned>(g));
        }
    }
    TTF::CTTF& model = pProgram->GetModel();
    auto& records = model.m_cmap.m_aRecords;
    const uint16_t nEncoding = bSymbolic ? 0 : 1;
    TTF::CCMap::SRecord* pRecord = nullptr;
    for (auto& r : records)
        if (r.m_nPlatformID == 3 && r.m_nEncodingID == nEncoding) {
            pRecord = &r;
            break;
        }
    if (pRecord == nullptr) {
        model.m_cmap.m_nVersion = 0;
        records.emplace_back();
        pRecord = &records.back();
        pRecord->m_nPlatformID = 3;
        pRecord->m_nEncodingID = nEncoding;
        model.m_cmap.m_nNumTables = static_cast<uint16_t>(records.size());
        model.SetTable(TTF::MakeTag("cmap"), &model.m_cmap);
    }
    pRecord->Free();
    pRecord->m_nLanguage = 0;
    if (!ranges.WriteSubtable(*pRecord, 4))
        return;
    // The table is written from its subtables; the program's caches built from it go.
    model.m_cmap.Free();
    pProgram->Clear();
}

void CConverter::RemoveInvisibleDefectivePrograms() {
    const size_t n = m_preparedFonts.size();
    std::vector<unsigned char> eligible(n, 0);
    // The descriptor dictionary of each font with a descriptor, and the font's position.
    std::vector<std::pair<int64_t, size_t>> dictionaries;
    CDocument* pInput = GetInput();
    for (size_t i = 0; i < n; ++i) {
        CFont* pFont = m_preparedFonts[i];
        SFontStep release(pInput, pFont);
        const CFontDescriptor* pFontDescriptor = pFont->GetFontDescriptor();
        if (pFontDescriptor != nullptr) {
            dictionaries.emplace_back(DescriptorDictKey(pFontDescriptor), i);
        }
        if (pFontDescriptor == nullptr || (pFont->m_nProblems & 0x40000000u) != 0)
            continue;
        const CEncoding* pEncoding = pFont->GetEncoding();
        const char* szName = pEncoding != nullptr ? pEncoding->GetName() : nullptr;
        if (szName != nullptr && std::strcmp(szName, "IntrinsicEncoding") == 0)
            continue;
        const IToUnicode* pMap = pFont->GetToUnicode();
        eligible[i] = pMap != nullptr && pMap->HasMappings() ? 1 : 0;
    }
    // A descriptor that a visibly shown font also uses keeps its program for all of them.
    for (const SDescriptorGroup& group : m_descriptorGroups) {
        const std::span<const uint32_t> positions = FontsOfGroup(group);
        bool bAll = true;
        for (size_t i : positions)
            bAll = bAll && eligible[i] != 0;
        if (!bAll)
            for (size_t i : positions)
                eligible[i] = 0;
    }
    // So does a descriptor dictionary that stands under several descriptors (a simple font's and
    // a composite font's over one program): the program goes from the dictionary for all.
    std::sort(dictionaries.begin(), dictionaries.end());
    for (size_t nBegin = 0; nBegin < dictionaries.size();) {
        size_t nEnd = nBegin;
        bool bAll = true;
        for (; nEnd < dictionaries.size() && dictionaries[nEnd].first == dictionaries[nBegin].first; ++nEnd)
            bAll = bAll && eligible[dictionaries[nEnd].second] != 0;
        if (!bAll)
            for (size_t k = nBegin; k < nEnd; ++k)
                eligible[dictionaries[k].second] = 0;
        nBegin = nEnd;
    }
    std::vector<unsigned char> handled(n, 0);
    for (size_t i = 0; i < n; ++i) {
        CFont* pFont = m_preparedFonts[i];
        if (!eligible[i] || handled[i])
            continue;
        SFontStep release(pInput, pFont);
        CFontRef* pRef = FindFontRef(pFont);
        if (pRef != nullptr && pRef->m_bTextDropped)
            continue;
        CFontProgram* pProgram = pFont->GetFontProgram();
        if (pProgram == nullptr && (pFont->m_nProblems & 0x100) == 0)
            continue;
        const uint32_t m = pFont->m_nProblems & 0x311;
        if (m == 0)
            continue;
        if (m == 1 && pProgram != nullptr) {
            pRef = GetFontRef(pFont);
            bool bAllDrawn = pRef->m_pUsedCodes != nullptr;
            const int nGlyphs = pProgram->GetGlyphCount();
            for (int c = 1; bAllDrawn && c < pRef->m_nCodeCount; ++c) {
                if (!pRef->IsUsed(c))
                    continue;
                const unsigned int g = pRef->GetGlyph(c);
                bAllDrawn = g != 0 && static_cast<int>(g) < nGlyphs;
            }
            if (bAllDrawn)
                continue;
        }
        CFontDescriptor* pDescriptor = pFont->GetFontDescriptor();
        for (size_t k : FontsOfDescriptor(pDescriptor)) {
            handled[k] = 1;
            CFont* pShared = m_preparedFonts[k];
            CFontRef* pSharedRef = GetFontRef(pShared);
            pSharedRef->m_bProgramRemoved = 1;
            const bool bMissing = (pShared->m_nProblems & 0x1) != 0;
            pShared->m_nProblems &= ~0x390u;
            // (So is one whose program, of another kind, goes.)
            if (!pShared->IsComposite() && pShared->GetFontType() == 2)
                ReencodeWhereWrittenNonsymbolic(pShared, pSharedRef->m_bSymbolic != 0);
            if (m_compliance.GetPart() >= 2 && bMissing && pSharedRef->IsUsed(0))
                MoveInvisibleCodeZero(pShared, pSharedRef);
            if (m_compliance.GetPart() >= 2 && bMissing && !pShared->IsComposite())
                MoveInvisibleUnnamedCodes(pShared, pSharedRef);
            pSharedRef->m_pDescRef = nullptr;
            CEncoding* pEncoding = GetEncoding(pSharedRef, pShared);
            if (pEncoding != nullptr && pEncoding->GetCIDCount() > 0)
                pSharedRef->m_nCodeCount = std::min(pSharedRef->m_nCodeCount, pEncoding->GetCIDCount());
            pSharedRef->m_pUsedCodes = nullptr;
            if (pSharedRef->m_pOwned != nullptr)
                pSharedRef->m_pOwned->m_usedCodes = CCodeSet();
        }
        if (CObject* pDict = pDescriptor->GetDictionary()) {
            pDict->DeleteEntry("FontFile");
            pDict->DeleteEntry("FontFile2");
            pDict->DeleteEntry("FontFile3");
        }
    }
}

void CConverter::DropUnreadableProgram(CFont* pFont) {
    if (pFont->IsType3())
        return;
    CFontDescriptor* pDescriptor = pFont->GetFontDescriptor();
    CObject* pDict = pDescriptor != nullptr ? pDescriptor->GetDictionary() : nullptr;
    if (pDict == nullptr)
        return;
    bool bNamed = false;
    for (const char* szKey : {"FontFile", "FontFile2", "FontFile3"})
        bNamed = bNamed || !GetEntry(pDict, szKey).IsNull();
    // The program's own reference (a substitute, or the program chosen) writes a descriptor of
    // its own; a font without one is copied with the input's descriptor.
    const CFontRef* pRef = FindFontRef(pFont);
    // (The analysis marks a program it could not read as one to rewrite: only such a program is
    // read again.)
    const CFontDescRef* pDescRef = pRef != nullptr ? pRef->m_pDescRef : nullptr;
    if (!bNamed || (pDescRef != nullptr && (pDescRef->m_pProgram != nullptr || pDescRef->IsParked())) ||
        (pFont->m_nProblems & 0x100) == 0 || pFont->GetFontProgram() != nullptr)
        return;
    // Nothing reads the program (the analysis of the output could not either): the fonts that
    // copy the descriptor name none, as those whose defective program goes (above).
    for (const char* szKey : {"FontFile", "FontFile2", "FontFile3"})
        pDict->DeleteEntry(szKey);
}

void CConverter::MoveInvisibleUnnamedCodes(CFont* pFont, CFontRef* pRef) {
    // (As the analysis reads a font without program: a symbolic TrueType font's names do not
    // matter.)
    if (pRef->m_pUsedCodes == nullptr || (pFont->GetFontType() == 2 && pFont->IsSymbolic()))
        return;
    const CEncoding* pEncoding = GetEncoding(pRef, pFont);
    auto named = [&](int c) {
        const char* sz = pEncoding != nullptr ? pEncoding->GetGlyphName(c) : nullptr;
        return sz != nullptr && *sz != 0;
    };
    const int n = std::min(pRef->m_nCodeCount, 256);
    for (int c = 0; c < n; ++c) {
        if (!pRef->IsUsed(c) || named(c))
            continue;
        unsigned short text[32];
        const int nText = TextOf(GetToUnicode(pRef, pFont), c, text);
        const int nCode = nText == 1 && IsRealUnicode(text[0], c) && pEncoding != nullptr ? pEncoding->GetCode(text[0]) : -1;
        RemapCode(pRef, pFont, c, nCode > 0 && nCode < n && nCode != c && named(nCode) ? nCode : -1);
    }
}

void CConverter::MoveInvisibleCodeZero(CFont* pFont, CFontRef* pRef) {
    unsigned short text[32];
    const int n = TextOf(pFont->GetToUnicode(), 0, text);
    const bool bReal = n > 1 || (n == 1 && IsRealUnicode(text[0], 0));
    if (!bReal) {
        RemapCode(pRef, pFont, 0, -1);
        return;
    }
    CEncoding* pEncoding = pFont->GetEncoding();
    if (!pFont->IsComposite()) {
        if (n == 1 && pEncoding != nullptr) {
            const int nCode = pEncoding->GetCode(text[0]);
            if (nCode > 0)
                RemapCode(pRef, pFont, 0, nCode);
        }
        return;
    }
    if (!IsIdentityOrdering(pEncoding))
        return;
    const int nLargest = LargestCode(pFont, pEncoding);
    for (int c = 1; c <= nLargest; ++c) {
        if (c >= pRef->m_nCodeCount) {
            GrowCodeTables(pRef, pFont, c + 1);
            RemapCode(pRef, pFont, 0, c);
            return;
        }
        const bool bFree = pRef->m_pUsedCodes != nullptr ? !pRef->IsUsed(c) : !HasRealText(pFont->GetToUnicode(), c);
        if (bFree) {
            RemapCode(pRef, pFont, 0, c);
            return;
        }
    }
    RemapCode(pRef, pFont, 0, -1);
}

void CConverter::SeparateMixedKinds() {
    // Fonts of one descriptor reference in list order; a simple font that shares it with a
    // composite one is written as a composite font too.
    std::unordered_map<CFontDescRef*, std::vector<CFont*>> byDescRef;
    for (CFont* pFont : m_preparedFonts) {
        CFontRef* pRef = FindFontRef(pFont);
        if (pRef != nullptr && pRef->m_pDescRef != nullptr && !pFont->IsType3())
            byDescRef[pRef->m_pDescRef].push_back(pFont);
    }
    for (auto& [pDescRef, fonts] : byDescRef) {
        if (fonts.size() < 2)
            continue;
        pDescRef->m_bShared = 1;
        bool bComposite = false;
        bool bSimple = false;
        for (CFont* pFont : fonts) {
            const bool b = pFont->IsComposite() || FindFontRef(pFont)->m_bCompositeRewrite;
            bComposite = bComposite || b;
            bSimple = bSimple || !b;
        }
        if (!bComposite || !bSimple)
            continue;
        for (CFont* pFont : fonts) {
            CFontRef* pRef = FindFontRef(pFont);
            if (pFont->IsComposite() || pRef->m_bCompositeRewrite)
                continue;
            pRef->m_bCompositeRewrite = 1;
            pRef->EnableRemap(false);
            SetEncoding(pRef, nullptr, pFont);
            if (pRef->OwnsUsedCodes()) {
                pRef->m_pOwned->m_usedCodes = CCodeSet();
                pRef->m_pUsedCodes = &pFont->GetUsedCodes();
                pRef->m_nCodeCount = std::max(pFont->GetCodeCount(), 0);
            }
        }
    }
}

void CConverter::FinishFontProgram(CFont* pFont) {
    CFontRef* pRef = FindFontRef(pFont);
    if (pRef == nullptr || pRef->m_pDescRef == nullptr || pRef->m_bTextDropped || pFont->IsType3())
        return;
    CFontDescRef* pDescRef = pRef->m_pDescRef;
    ConvertCompositeType1(pFont, pRef, pDescRef);
    RebuildCIDToGIDMap(pFont, pRef, pDescRef);
    ConvertProgramForm(pFont, pRef, pDescRef);
    SetUpGlyphMap(pFont, pRef, pDescRef);
    // (A stand-in program's map is made only now.)
    RebuildCIDToGIDMap(pFont, pRef, pDescRef);
    ConvertProgramForm(pFont, pRef, pDescRef);
    if (m_compliance.GetPart() >= 2 && (pFont->IsComposite() || pRef->m_bCompositeRewrite))
        MoveShownCodeZero(pFont, pRef, pDescRef);
    // Before PDF/A-2 the analysis finds no glyph missing for a code of invisible text, but the
    // CIDSet of a composite font (one the copy writes so too) lists every shown CID, whose glyph
    // the program must hold: such a font's shown codes without a glyph get one as well.
    const bool bCIDSetLater = m_compliance.GetPart() == 1 && (pFont->IsComposite() || pRef->m_bCompositeRewrite);
    if ((pFont->m_nProblems & 0x1) || bCIDSetLater)
        AddMissingGlyphs(pFont, pRef, pDescRef);
    CorrectWidths(pFont, pRef, pDescRef);
    MatchTrueTypeCmapKind(pFont, pRef, pDescRef);
    if (m_compliance.GetPart() == 1 && pDescRef->m_pProgram != nullptr) {
        const int nFormat = pDescRef->m_pProgram->GetOutlineFormat();
        if (pFont->IsComposite() || pRef->m_bCompositeRewrite)
            pDescRef->m_bCIDSetWanted = 1;
        else if (nFormat == 1 || nFormat == 3)
            pDescRef->m_bCharSetWanted = 1;
    }
    MarkKeptGlyphs(pFont, pRef, pDescRef);
}

namespace {

// The map of the codes of a simple font to the glyphs of the installed TrueType program that
// stands in for it, made by the Unicode of the codes' glyph names, with the codes it leaves
// without a glyph given the glyph of their name in the program, else of a stand-in character of
// the name. Such a glyph is drawn as a copy that the program's character map gives the Unicode
// of the name, by which viewers find the glyph of a name.
std::vector<unsigned short> FillStandInGlyphs(CFontProgram* pProgram, const CEncoding* pEncoding,
                                              const unsigned short* pByUnicode, int n) {
    // (The program's map goes with the next one it makes.)
    const std::vector<unsigned short> byUnicode(pByUnicode, pByUnicode + n);
    std::vector<unsigned short> map = byUnicode;
    const int nGlyphs = pProgram->GetGlyphCount();
    const auto isGlyph = [nGlyphs](unsigned short g) { return g != 0 && static_cast<int>(g) < nGlyphs; };
    const std::vector<const char*> names = GetGlyphNameTable(pEncoding, std::min(n, 256));
    auto missing = [&](int c) {
        const char* sz = c < static_cast<int>(names.size()) ? names[static_cast<size_t>(c)] : nullptr;
        return !isGlyph(map[static_cast<size_t>(c)]) && sz != nullptr && *sz != 0 && std::strcmp(sz, ".notdef") != 0;
    };
    const int nNamed = static_cast<int>(names.size());
    if (nNamed == 0)
        return map;
    // The glyph names of the program's post table.
    if (auto* pTrueType = dynamic_cast<CFontProgramTrueType*>(pProgram)) {
        std::unordered_map<std::string, unsigned short> byName;
        const TTF::CPost& post = pTrueType->GetModel().m_post;
        for (int g = nGlyphs - 1; g > 0; --g)
            if (const char* sz = post.GetGlyphName(static_cast<unsigned>(g)); sz != nullptr && *sz != 0)
                byName[sz] = static_cast<unsigned short>(g);
        for (int c = 0; c < nNamed; ++c)
            if (missing(c))
                if (auto at = byName.find(names[static_cast<size_t>(c)]); at != byName.end())
                    map[static_cast<size_t>(c)] = at->second;
    }
    // The characters that stand in for a name: the others it stands for by the glyph list,
    // then those of the installed fonts.
    auto standIns = [](const char* szName) {
        std::vector<unsigned short> all;
        for (const unsigned short* p : {GetGlyphNameAlternates(szName), FindStandInUnicodes(szName)})
            for (; p != nullptr && *p != 0; ++p)
                if (std::find(all.begin(), all.end(), *p) == all.end())
                    all.push_back(*p);
        return all;
    };
    for (std::size_t k = 0;; ++k) {
        std::vector<unsigned short> unicodes(static_cast<size_t>(nNamed), 0);
        bool bAny = false;
        for (int c = 0; c < nNamed; ++c) {
            if (!missing(c))
                continue;
            const std::vector<unsigned short> candidates = standIns(names[static_cast<size_t>(c)]);
            if (k < candidates.size()) {
                unicodes[static_cast<size_t>(c)] = candidates[k];
                bAny = true;
            }
        }
        const unsigned short* pByStandIn = bAny ? pProgram->GetUnicodeToGlyphMap(nNamed, unicodes.data()) : nullptr;
        if (pByStandIn == nullptr)
            break;
        for (int c = 0; c < nNamed; ++c)
            if (unicodes[static_cast<size_t>(c)] != 0 && isGlyph(pByStandIn[c]))
                map[static_cast<size_t>(c)] = pByStandIn[c];
    }
    // One copy per name: the character map gives a name's Unicode one glyph, so that a second
    // copy for another code of the same name (the base encoding's mu beside the Differences')
    // took the entry from the first, which then drew nothing.
    std::unordered_map<std::string, unsigned short> copies;
    for (int c = 0; c < nNamed; ++c) {
        if (isGlyph(byUnicode[static_cast<size_t>(c)]) || !isGlyph(map[static_cast<size_t>(c)]))
            continue;
        const char* szName = names[static_cast<size_t>(c)];
        const std::string key = std::to_string(map[static_cast<size_t>(c)]) + ' ' + szName;
        if (auto at = copies.find(key); at != copies.end()) {
            map[static_cast<size_t>(c)] = at->second;
            continue;
        }
        if (const int nCopy = pProgram->DuplicateGlyph(map[static_cast<size_t>(c)], c, szName); nCopy > 0) {
            map[static_cast<size_t>(c)] = static_cast<unsigned short>(nCopy);
            copies.emplace(key, static_cast<unsigned short>(nCopy));
        }
    }
    return map;
}

} // namespace

void CConverter::SetUpGlyphMap(CFont* pFont, CFontRef* pRef, CFontDescRef* pDescRef) {
    CEncoding* pEncoding = GetEncoding(pRef, pFont);
    CFontProgram* pProgram = pDescRef->m_pProgram;
    if (pEncoding == nullptr)
        return;
    if ((pFont->m_nProblems & 0x81) == 0 && !(pRef->m_pUsedCodes != nullptr && pProgram != nullptr))
        return;
    if (HasOwnedMap(pRef))
        return;
    const int n = pRef->m_nCodeCount;
    const bool bComposite = pFont->IsComposite();
    auto programMap = [&]() -> const unsigned short* {
        std::vector<const char*> names = GetGlyphNameTable(pEncoding, bComposite ? 0 : std::min(n, 256));
        const std::vector<unsigned short> texts = GlyphLookupTexts(pRef, pFont, names);
        return pProgram->GetCodeToGlyphMap(n, pRef->m_bSymbolic != 0, names.empty() ? nullptr : names.data(),
                                           texts.empty() ? nullptr : texts.data());
    };
    const unsigned short* pMap = nullptr;
    std::vector<unsigned short> byCodePoint, standIns;
    bool bDone = false;
    if (pDescRef->m_pOwnedProgram != nullptr && pProgram != nullptr) {
        const bool bTrueType = pProgram->GetOutlineFormat() == 2;
        if (!bComposite && (!bTrueType || pRef->m_bSymbolic)) {
            pMap = programMap();
            bDone = pMap != nullptr;
        } else if (bComposite && IsIdentityOrdering(pEncoding) && !pDescRef->m_bHadProgram && pDescRef->m_bOwnDesign) {
            pMap = pFont->GetGlyphMap();
            bDone = true;
        } else {
            // A stand-in finds the glyph of each code by the code's Unicode: the font's own text
            // where the font had a program, and where the code is a CID of the Identity
            // ordering, which names no character (poppler and MuPDF draw such a font by its
            // text too), when that text gives characters (a CMap of CIDs given as the
            // /ToUnicode gives none: the stand-in keeps the CIDs' glyphs); else the character
            // its collection gives the CID (the encoding's).
            const IToUnicode* pOwnText = GetToUnicode(pRef, pFont);
            const bool bOwnText = pDescRef->m_bHadProgram ||
                                  (bComposite && IsIdentityOrdering(pEncoding) && GivesCharacters(pOwnText));
            const IToUnicode* pSource = bOwnText ? pOwnText : static_cast<const IToUnicode*>(pEncoding);
            if (pSource != nullptr && pSource->HasMappings() && n > 0) {
                byCodePoint = pProgram->GetGlyphsOfCodePoints(n, CodePointsOf(pSource, n).data());
                pMap = byCodePoint.empty() ? nullptr : byCodePoint.data();
                bDone = pMap != nullptr;
                if (pMap != nullptr && !bComposite && !pDescRef->m_bHadProgram) {
                    standIns = FillStandInGlyphs(pProgram, pEncoding, pMap, n);
                    pMap = standIns.data();
                }
            }
        }
    }
    if (!bDone) {
        if (bComposite || pProgram == nullptr)
            pMap = pFont->GetGlyphMap();
        else
            pMap = programMap();
    }
    if (pMap != nullptr) {
        OwnMap(pRef, pMap, n);
    } else if (bComposite && pProgram != nullptr) {
        const int nGlyphs = pProgram->GetGlyphCount();
        BSE::CCompactVector<unsigned short> identity;
        identity.assign(static_cast<size_t>(std::max(n, 0)), 0xFFFF);
        for (int c = 0; c < n && c < nGlyphs; ++c)
            identity[static_cast<size_t>(c)] = static_cast<unsigned short>(c);
        SetOwnedMap(pRef, std::move(identity));
    }
}

void CConverter::MoveShownCodeZero(CFont* pFont, CFontRef* pRef, CFontDescRef* pDescRef) {
    if (pRef->m_nCodeCount <= 0)
        return;
    CFontProgram* pProgram = pDescRef->m_pProgram;
    CEncoding* pEncoding = GetEncoding(pRef, pFont);
    const bool bIdentity = (pEncoding != nullptr && pEncoding->IsIdentity()) || pRef->m_bCompositeRewrite;
    // (Of an embedded CMap the codes of CID 0 move to the new CID in the CMap itself.)
    auto* pCMap = bIdentity ? nullptr : dynamic_cast<CEmbeddedCMapEncoding*>(pEncoding);
    unsigned short text[32];
    const int nText = TextOf(GetToUnicode(pRef, pFont), 0, text);
    const bool bReal = nText > 1 || (nText == 1 && IsRealUnicode(text[0], 0));
    if (!bReal) {
        // .notdef without a character is not shown; a drawn glyph stays as an outline.
        const bool bDraws = pFont->GetFontProgram() != nullptr && !pRef->m_bProgramRemoved &&
                            DrawsGlyph(pProgram, pRef->GetGlyph(0));
        if (pRef->IsUsed(0) || pRef->m_pUsedCodes == nullptr)
            RemapCode(pRef, pFont, 0, bDraws ? -2 : -1);
        return;
    }
    if (!pRef->IsUsed(0))
        return;
    if (!bIdentity && pCMap == nullptr)
        return;
    // A free CID: of Identity codes one without text (the code is the CID), through a CMap one
    // that no code reaches.
    const int nLargest = pCMap != nullptr ? 0xFFFE : LargestCode(pFont, pEncoding);
    const IToUnicode* pMap = GetToUnicode(pRef, pFont);
    const std::vector<bool> byCode = pCMap != nullptr ? CIDsOfOwnRanges(*pCMap) : std::vector<bool>();
    auto reached = [&](int c) {
        unsigned char code[2];
        if (pCMap != nullptr && (byCode[static_cast<size_t>(c)] ||
                                 (pCMap->GetParent() != nullptr && pCMap->GetParent()->GetCodeFromCID(c, code) != 0)))
            return true;
        return HasRealText(pMap, c);
    };
    int nFree = -1;
    for (int c = 1; c <= nLargest; ++c) {
        if (c >= pRef->m_nCodeCount) {
            nFree = c;
            break;
        }
        if (!pRef->IsUsed(c) && pRef->GetGlyph(c) == 0xFFFF && !reached(c)) {
            nFree = c;
            break;
        }
    }
    if (nFree < 0)
        return;
    unsigned int nGlyph = pRef->GetGlyph(0);
    if (nGlyph == 0xFFFF)
        nGlyph = 0;
    if (nGlyph == 0) {
        if (pProgram == nullptr) {
            nGlyph = static_cast<unsigned int>(nFree);
        } else {
            const int nCopy = pProgram->DuplicateGlyph(0, nFree, nullptr);
            if (nCopy <= 0)
                return;
            nGlyph = static_cast<unsigned int>(nCopy);
        }
    }
    if (nFree >= pRef->m_nCodeCount)
        GrowCodeTables(pRef, pFont, nFree + 1);
    MoveCodeZeroWidth(pFont, nFree);
    pDescRef->m_bProgramChanged = 1;
    SetMapEntry(pRef, nFree, nGlyph);
    pFont->m_nProblems |= 0x80;
    if (pCMap != nullptr) {
        // The CMap's codes of CID 0 show the new CID: the CMap is written from the encoding,
        // the content keeps its codes.
        pCMap->MoveCID(0, static_cast<unsigned short>(nFree));
        if (pRef->m_pUsedCodes != nullptr) {
            OwnUsedCodes(pRef);
            pRef->m_pUsedCodes->Clear(0);
            pRef->m_pUsedCodes->Set(nFree);
        }
        if (pRef->GetReplacementEncoding() != pCMap)
            pFont->m_nProblems |= 0x2;
        // A code whose CID was beyond the limit (a damaged CMap's, read as CID 0) is one poppler
        // and MuPDF draw nothing for, where the new CID draws the .notdef glyph: reported.
        if (pCMap->HasCIDsBeyondLimit()) {
            const BSE::CError text(MSG::kMaximumValueOfACIDExceeded);
            AddConversionEvent(2, 1, ErrorMessage(&text));
        }
    } else {
        RemapCode(pRef, pFont, 0, nFree);
    }
    if (m_compliance.GetLevel() >= 2 && !IsUsableUnicode(text, nText, nFree)) {
        text[0] = 0x20;
        AddText(pRef, pFont, nFree, text, 1);
    } else {
        AddText(pRef, pFont, nFree, text, nText);
    }
    pFont->m_nProblems |= 0x400;
}

void CConverter::AddMissingGlyphs(CFont* pFont, CFontRef* pRef, CFontDescRef* pDescRef) {
    CFontProgram* pProgram = pDescRef->m_pProgram;
    const bool bComposite = pFont->IsComposite() || pRef->m_bCompositeRewrite;
    if (!bComposite && pProgram == nullptr) {
        // At PDF/A-2 a shown code needs its glyph name also where it has a character: it moves
        // to the code that names the character, or is dropped.
        if (m_compliance.GetPart() >= 2)
            MoveInvisibleUnnamedCodes(pFont, pRef);
        // Codes without a glyph name and without a character are dropped.
        const CEncoding* pEncoding = GetEncoding(pRef, pFont);
        const IToUnicode* pMap = GetToUnicode(pRef, pFont);
        const bool bNotdefBad = m_compliance.GetPart() >= 2;
        for (int c = 0; c < pRef->m_nCodeCount; ++c) {
            if (!pRef->IsUsed(c))
                continue;
            const char* szName = pEncoding != nullptr ? pEncoding->GetGlyphName(c) : nullptr;
            const bool bNoName = szName == nullptr || *szName == 0 || (bNotdefBad && std::strcmp(szName, ".notdef") == 0);
            unsigned short units[2];
            const int n = pMap != nullptr ? pMap->GetUnicode(static_cast<unsigned short>(c), units, 2) : 0;
            const bool bReal = n > 1 || (n == 1 && IsRealUnicode(units[0], c));
            if (bNoName && !bReal)
                RemapCode(pRef, pFont, c, -1);
        }
        return;
    }
    if (!bComposite) {
        if (!pRef->m_bProgramRemoved && pRef->m_pUsedCodes != nullptr) {
            if (pProgram->GetOutlineFormat() == 2)
                AddMissingTrueTypeGlyphs(pFont, pRef, pDescRef);
            else
                AddMissingNamedGlyphs(pFont, pRef, pDescRef);
        }
        // A font that the step rewrites as composite (a code of text without a glyph name) gets
        // the glyphs of a composite font for its other codes without a glyph.
        if (!pRef->m_bCompositeRewrite)
            return;
    }
    // (A composite font whose program could not be read has no glyphs to add to.)
    if (pRef->m_pUsedCodes == nullptr || pProgram == nullptr)
        return;
    const int nGlyphs = pProgram->GetGlyphCount();
    const bool bZeroBad = m_compliance.GetPart() >= 2;
    // A CID-keyed CFF program reaches a glyph through the CID its charset gives it, one per glyph:
    // each CID needs a copy of its own. Through a /CIDToGIDMap one copy serves every CID. (A
    // name-keyed CFF program is written CID-keyed with the glyph's index as its CID: it is made
    // CID-keyed here, so that a copy takes the CID of its code.)
    bool bCopyPerCID = pProgram->IsCIDFont() && CffPartOf(pProgram) != nullptr;
    int nCopy = 0;
    for (int c = 1; c < pRef->m_nCodeCount; ++c) {
        if (!pRef->IsUsed(c))
            continue;
        const unsigned int g = pRef->GetGlyph(c);
        if (!(static_cast<int>(g) >= nGlyphs || (bZeroBad && g == 0)))
            continue;
        if (nCopy == 0 && !bCopyPerCID)
            if (CFontProgramType1C* pCFF = CffPartOf(pProgram); pCFF != nullptr && !pCFF->IsCIDFont()) {
                CFF::CCFF& model = pCFF->GetModel();
                if (model.GetFont(0) == nullptr || !CFF::ConvertToCIDFont(model))
                    return;
                model.GetFont(0)->Supplement = 0; // Adobe-Identity-0
                pCFF->Clear();
                bCopyPerCID = true;
            }
        if (nCopy == 0 || bCopyPerCID)
            nCopy = pProgram->DuplicateGlyph(0, c, nullptr);
        if (nCopy <= 0)
            return;
        SetMapEntry(pRef, c, static_cast<unsigned int>(nCopy));
        pDescRef->m_bProgramChanged = 1;
        if (m_compliance.GetPart() == 1)
            pDescRef->m_bCIDSetWanted = 1;
        pFont->m_nProblems |= 0x80;
    }
}

void CConverter::AddMissingTrueTypeGlyphs(CFont* pFont, CFontRef* pRef, CFontDescRef* pDescRef) {
    CFontProgram* pProgram = pDescRef->m_pProgram;
    const bool bLater = m_compliance.GetPart() >= 2;
    const CEncoding* pEncoding = GetEncoding(pRef, pFont);
    CFontProgram* pOwn = pFont->GetFontProgram();
    const unsigned short* pOwnMap = pFont->GetGlyphMap();
    auto ownDraws = [&](int c) {
        return pOwn != nullptr && DrawsGlyph(pOwn, pOwnMap != nullptr ? pOwnMap[c] : static_cast<unsigned>(c));
    };
    auto realText = [&](int c) { return HasRealText(GetToUnicode(pRef, pFont), c); };
    auto copyOfNotdef = [&](int c, const char* szName) {
        const int nCopy = pProgram->DuplicateGlyph(0, c, szName);
        if (nCopy <= 0)
            return false;
        SetMapEntry(pRef, c, static_cast<unsigned int>(nCopy));
        pDescRef->m_bProgramChanged = 1;
        pFont->m_nProblems |= 0x80;
        return true;
    };
    const int n = std::min(pRef->m_nCodeCount, 256);
    if (pRef->m_bSymbolic) {
        for (int c = 0; c < n; ++c) {
            if (!pRef->IsUsed(c))
                continue;
            const unsigned int g = pRef->GetGlyph(c);
            if (!(g == 0xFFFF || (bLater && g == 0)))
                continue;
            if (!realText(c)) {
                RemapCode(pRef, pFont, c, ownDraws(c) ? -2 - c : -1);
                continue;
            }
            if (c != 0) {
                copyOfNotdef(c, nullptr);
                continue;
            }
            // Code 0 moves to a free code of its own.
            int nFree = -1;
            for (int k = 1; k <= 255 && k < pRef->m_nCodeCount; ++k)
                if (!pRef->IsUsed(k) && (pRef->m_pGlyphMap == nullptr || pRef->GetGlyph(k) == 0xFFFF)) {
                    nFree = k;
                    break;
                }
            if (nFree < 0) {
                RemapCode(pRef, pFont, 0, -1);
                continue;
            }
            if (pRef->m_pGlyphMap != nullptr && !copyOfNotdef(nFree, nullptr))
                continue;
            unsigned short text[32];
            const int nText = TextOf(GetToUnicode(pRef, pFont), 0, text);
            pDescRef->m_bProgramChanged = 1;
            pFont->m_nProblems |= 0x80;
            RemapCode(pRef, pFont, 0, nFree);
            MoveCodeZeroWidth(pFont, nFree);
            AddText(pRef, pFont, nFree, text, nText);
            pFont->m_nProblems |= 0x400;
        }
        return;
    }
    for (int c = 0; c < n; ++c) {
        if (!pRef->IsUsed(c))
            continue;
        const char* szName = pEncoding != nullptr ? pEncoding->GetGlyphName(c) : nullptr;
        const bool bNoName = szName == nullptr || *szName == 0 || (bLater && std::strcmp(szName, ".notdef") == 0);
        if (!bNoName)
            continue;
        if (!realText(c) || pRef->m_bReplaced) {
            RemapCode(pRef, pFont, c, ownDraws(c) ? -2 - c : -1);
            continue;
        }
        pRef->m_bCompositeRewrite = 1;
        if (!bLater) {
            SetMapEntry(pRef, c, 0);
            pFont->m_nProblems |= 0x80;
            continue;
        }
        if (c != 0) {
            copyOfNotdef(c, nullptr);
            continue;
        }
        int nFree = -1;
        for (int k = 1; k < pRef->m_nCodeCount; ++k)
            if (!pRef->IsUsed(k) && pRef->GetGlyph(k) == 0xFFFF) {
                nFree = k;
                break;
            }
        if (nFree < 0) {
            copyOfNotdef(0, nullptr);
            continue;
        }
        unsigned short text[32];
        const int nText = TextOf(GetToUnicode(pRef, pFont), 0, text);
        RemapCode(pRef, pFont, 0, nFree);
        MoveCodeZeroWidth(pFont, nFree);
        AddText(pRef, pFont, nFree, text, nText);
        copyOfNotdef(nFree, nullptr);
    }
    if (pRef->m_bCompositeRewrite)
        return;
    for (int c = 0; c < n; ++c) {
        if (!pRef->IsUsed(c) || (pRef->m_bRemap && pRef->Remap(c) < 0))
            continue;
        const unsigned int g = pRef->GetGlyph(c);
        if (g == 0xFFFF || (bLater && g == 0))
            copyOfNotdef(c, pEncoding != nullptr ? pEncoding->GetGlyphName(c) : nullptr);
    }
}

namespace {

// The name, or the name with a number after it, that no glyph of the program has.
std::string UnusedGlyphName(CFontProgram* pProgram, const std::string& name) {
    const char* const* pNames = pProgram != nullptr ? pProgram->GetGlyphNames() : nullptr;
    const int nGlyphs = pNames != nullptr ? pProgram->GetGlyphCount() : 0;
    std::unordered_set<std::string> taken;
    for (int g = 0; g < nGlyphs; ++g)
        if (pNames[g] != nullptr)
            taken.insert(pNames[g]);
    std::string candidate = name;
    for (int n = 1; taken.count(candidate) != 0; ++n)
        candidate = name + "." + std::to_string(n);
    return candidate;
}

} // namespace

void CConverter::AddMissingNamedGlyphs(CFont* pFont, CFontRef* pRef, CFontDescRef* pDescRef) {
    CFontProgram* pProgram = pDescRef->m_pProgram;
    const bool bLater = m_compliance.GetPart() >= 2;
    const CEncoding* pEncoding = GetEncoding(pRef, pFont);
    const char* szBase = "WinAnsiEncoding";
    if (HasName(pEncoding, "MacRomanEncoding"))
        szBase = "MacRomanEncoding";
    else if (const auto* pDifferences = dynamic_cast<const CDifferenceEncoding*>(pEncoding))
        if (HasName(pDifferences->GetBaseEncoding(), "MacRomanEncoding"))
            szBase = "MacRomanEncoding";
    std::unique_ptr<CDifferenceEncoding> pNew;
    const int n = std::min(pRef->m_nCodeCount, 256);
    auto start = [&](int nUpTo) {
        if (pNew)
            return;
        pNew = std::make_unique<CDifferenceEncoding>(szBase);
        for (int k = 0; k < nUpTo; ++k)
            if (pRef->IsUsed(k))
                if (const char* szKept = pEncoding != nullptr ? pEncoding->GetGlyphName(k) : nullptr)
                    pNew->SetGlyphName(k, szKept);
        pFont->m_nProblems |= 0x80;
    };
    int nNotdefCopy = 0;
    for (int c = 0; c < n; ++c) {
        if (!pRef->IsUsed(c))
            continue;
        const char* szName = pEncoding != nullptr ? pEncoding->GetGlyphName(c) : nullptr;
        const bool bMissing = szName == nullptr || *szName == 0;
        const bool bNotdef = bMissing || std::strcmp(szName, ".notdef") == 0;
        if (!bLater && bMissing) {
            start(c);
            pNew->SetGlyphName(c, ".notdef");
            continue;
        }
        // (Before PDF/A-2 a code may show .notdef.)
        if (!bNotdef || !bLater) {
            if (pNew)
                pNew->SetGlyphName(c, szName);
            if (bNotdef)
                continue;
            // A name that is no UTF-8 text is one the copy cannot write as it is at PDF/A-2, nor a
            // Type 1 or CFF program name a glyph with once it is repaired: the code gets a name of
            // its own in a new encoding, and the program the code's glyph (a copy of .notdef for a
            // name it lacks) under that name. So does a name with a control byte or a delimiter in
            // it at every part: a Type 1 program is written with another name for its glyph, which
            // the encoding would not give.
            std::string repaired;
            const bool bRenamed = dynamic_cast<CFontProgramType1*>(pProgram) != nullptr && !PFB::IsWrittenName(szName);
            if ((bLater && RepairNameText(szName, repaired)) || bRenamed) {
                start(c);
                const std::string own = UnusedGlyphName(pProgram, "c" + std::to_string(c));
                pNew->SetGlyphName(c, own.c_str());
                const unsigned int nGlyph = pRef->GetGlyph(c);
                const int nCopy =
                    pProgram->DuplicateGlyph(nGlyph == 0xFFFF ? 0 : static_cast<int>(nGlyph), c, own.c_str());
                if (nCopy > 0) {
                    SetMapEntry(pRef, c, static_cast<unsigned int>(nCopy));
                    pDescRef->m_bProgramChanged = 1;
                }
                continue;
            }
            if (pRef->GetGlyph(c) == 0xFFFF) {
                const int nCopy = pProgram->DuplicateGlyph(0, c, szName);
                if (nCopy > 0) {
                    SetMapEntry(pRef, c, static_cast<unsigned int>(nCopy));
                    pDescRef->m_bProgramChanged = 1;
                    pFont->m_nProblems |= 0x80;
                }
            }
            continue;
        }
        start(c);
        unsigned short text[32];
        int nText = TextOf(GetToUnicode(pRef, pFont), c, text);
        int nTarget = c;
        if (c == 0) {
            // Code 0 is not shown: it moves to a free code, one without a name first.
            int nFree = -1;
            for (int k = 1; k < n && nFree < 0; ++k) {
                const char* szOther = pEncoding != nullptr ? pEncoding->GetGlyphName(k) : nullptr;
                if (!pRef->IsUsed(k) && (szOther == nullptr || *szOther == 0 || std::strcmp(szOther, ".notdef") == 0))
                    nFree = k;
            }
            for (int k = 1; k < n && nFree < 0; ++k)
                if (!pRef->IsUsed(k))
                    nFree = k;
            if (nFree > 0) {
                RemapCode(pRef, pFont, 0, nFree);
                MoveCodeZeroWidth(pFont, nFree);
                nTarget = nFree;
                pFont->m_nProblems |= 0x80;
            }
        }
        if (m_compliance.GetLevel() >= 2 && !IsUsableUnicode(text, nText, nTarget)) {
            text[0] = 0x20;
            nText = 1;
        }
        AddText(pRef, pFont, nTarget, text, nText);
        pFont->m_nProblems |= 0x400;
        pNew->SetGlyphName(nTarget, "notdef");
        if (nNotdefCopy == 0)
            nNotdefCopy = pProgram->DuplicateGlyph(0, nTarget, "notdef");
        if (nNotdefCopy > 0) {
            SetMapEntry(pRef, nTarget, static_cast<unsigned int>(nNotdefCopy));
            pDescRef->m_bProgramChanged = 1;
        }
    }
    if (pNew) {
        pNew->Update();
        SetEncoding(pRef, pNew.release(), pFont);
    }
}

void CConverter::CorrectWidths(CFont* pFont, CFontRef* pRef, CFontDescRef* pDescRef) {
    CFontProgram* pProgram = pDescRef->m_pProgram;
    // (A font whose program is that of a font file under other descriptors too is checked
    // against the advances another such font's widths gave it.)
    const bool bSharedFile = pDescRef->m_pOwnedProgram == nullptr && pDescRef->m_bHadProgram &&
                             !m_sharedFontFiles.empty() &&
                             std::binary_search(m_sharedFontFiles.begin(), m_sharedFontFiles.end(), FontFileNumber(pFont));
    if (((pFont->m_nProblems & 0x80) == 0 && !bSharedFile) || pProgram == nullptr)
        return;
    const CEncoding* pEncoding = GetEncoding(pRef, pFont);
    if (pEncoding != nullptr && pEncoding->GetWMode() != 0)
        return;
    if (pRef->m_pGlyphMap == nullptr)
        ThrowCorruptFont();
    const double* pProgramWidths = pProgram->GetWidths();
    const double* pFontWidths = pFont->GetWidths();
    if (pProgramWidths == nullptr || pFontWidths == nullptr)
        return;
    const int nGlyphs = pProgram->GetGlyphCount();
    if (nGlyphs <= 0)
        return; // no glyph to take an advance (a damaged program)
    const int n = std::min(std::max(pFont->GetCodeCount(), 0), pRef->m_nCodeCount);
    auto glyphOf = [&](int c) -> int {
        const int t = ShownTarget(pRef, c);
        if (t < 0)
            return -1;
        const unsigned int g = pRef->GetGlyph(t);
        return g == 0xFFFF || static_cast<int>(g) >= nGlyphs ? 0 : static_cast<int>(g);
    };
    // A simple font without widths of its own (no /Widths, no standard metrics for a code) is
    // drawn by the advances of its program, or of the one that stands in for it: they become
    // its widths.
    if (!pFont->IsComposite() && !HasWidthsArray(pFont)) {
        for (int c = 0; c < n; ++c) {
            const int g = glyphOf(c);
            if (g >= 0 && pFontWidths[c] == 0)
                pFont->SetCodeWidth(c, pProgramWidths[g]);
        }
        pFontWidths = pFont->GetWidths();
    }
    // Each shown glyph advances by the font's width (of the first font and code that show it)
    // where the program can take that advance without a change of the glyph's look: the text
    // then needs no position corrections, which split or join its words for text extraction.
    // A glyph shown again with another width keeps the program's advance and is corrected.
    CFontDescRef* pRecord = AdvanceRecord(pFont, pDescRef);
    pDescRef->m_pAdvanceRecord = pRecord;
    // (Another program of the font file takes the advances given before.)
    if (pDescRef->ApplyAdvances(pProgram))
        pProgramWidths = pProgram->GetWidths();
    std::vector<unsigned char>& given = pRecord->m_advanceGiven;
    given.resize(static_cast<size_t>(std::max(nGlyphs, 0)), 0);
    bool bGiven = false; // an advance beyond rounding was given to the program
    // (A program that fonts under other descriptors read keeps its advances: the copies of
    // some of those fonts are written from it as it is, whose widths were its own.)
    for (int c = 0; c < n && !bSharedFile; ++c) {
        const int g = glyphOf(c);
        if (g < 0 || given[static_cast<size_t>(g)] != 0)
            continue;
        given[static_cast<size_t>(g)] = 1;
        const double dOld = pProgramWidths[g];
        if (WholeWidth(dOld) != WholeWidth(pFontWidths[c]) &&
            pProgram->SetAdvance(g, pFontWidths[c])) {
            std::vector<double>& widths = pRecord->m_advanceWidths;
            if (widths.size() <= static_cast<size_t>(g))
                widths.resize(static_cast<size_t>(std::max(nGlyphs, g + 1)), std::nan(""));
            widths[static_cast<size_t>(g)] = pFontWidths[c];
            bGiven = bGiven || std::fabs(dOld - pFontWidths[c]) > 1.0;
            // A copy of the font file would keep the advances it had: the copied font writes
            // the program (an installed one is written anyway).
            if (!pDescRef->m_bHadProgram)
                pDescRef->m_bProgramChanged = 1;
        }
    }
    pProgramWidths = pProgram->GetWidths();
    int32_t nLargest = 0;
    for (int c = 0; c < n; ++c) {
        const int g = glyphOf(c);
        if (g < 0)
            continue;
        const int32_t p = WholeWidth(pProgramWidths[g]);
        const int32_t w = WholeWidth(pFontWidths[c]);
        if (p == w)
            continue;
        BSE::CCompactVector<int32_t>& corrections = pRef->Own().m_widthCorrections;
        if (corrections.empty())
            corrections.assign(static_cast<size_t>(pRef->m_nCodeCount), 0);
        corrections[static_cast<size_t>(c)] += p - w;
        nLargest = std::max(nLargest, std::abs(p - w));
    }
    // A substitute's other widths are the substitution's, which reports itself. The input's own
    // program changed by the font's widths is told, though nothing of the page's look or text
    // changes.
    if (pDescRef->m_bHadProgram && !pRef->m_bReplaced) {
        if (bGiven)
            ReportEvent(0x20, 0x6000001, MSG::kFontProgramOfFontIsGiven, "font", GetFontName(pFont));
        ReportWidthCorrection(pFont, nLargest);
    }
}

// Glyphs moved back by a width correction keep their look, but text extraction sees the moved
// glyphs' boxes overlap or part (a word may fall apart): a correction beyond rounding is a repair.
void CConverter::ReportWidthCorrection(CFont* pFont, int32_t nLargest) {
    if (nLargest > 1)
        ReportEvent(2, 0x2000002, MSG::kGlyphWidthsOfFontDoNot, "font", GetFontName(pFont));
}

int64_t CConverter::FontFileNumber(CFont* pFont) {
    CFontDescriptor* pDescriptor = pFont != nullptr ? pFont->GetFontDescriptor() : nullptr;
    CObject* pDict = pDescriptor != nullptr ? pDescriptor->GetDictionary() : nullptr;
    if (pDict == nullptr)
        return 0;
    for (const char* szKey : {"FontFile", "FontFile2", "FontFile3"})
        if (CObjectPtr pFile = (*pDict)[szKey])
            return pFile->GetObjNumber();
    return 0;
}

CFontDescRef* CConverter::AdvanceRecord(CFont* pFont, CFontDescRef* pDescRef) {
    // The references of one font file read one program (parked in the file between their
    // uses): they share the record of the first of them.
    if (pDescRef->m_pOwnedProgram != nullptr || !pDescRef->m_bHadProgram)
        return pDescRef;
    const int64_t nFile = FontFileNumber(pFont);
    return nFile > 0 ? m_advanceRecords.try_emplace(static_cast<int>(nFile), pDescRef).first->second : pDescRef;
}

void CConverter::MarkKeptGlyphs(CFont* pFont, CFontRef* pRef, CFontDescRef* pDescRef) {
    CFontProgram* pProgram = pDescRef->m_pProgram;
    // A font without a record of its shown codes (its program went for invisible text) shows any
    // of its codes: written composite, whose CIDSet lists the CIDs of the text, it keeps the
    // glyph of every code. (A simple one keeps none.)
    const bool bEveryCode = pRef->m_pUsedCodes == nullptr && (pFont->IsComposite() || pRef->m_bCompositeRewrite);
    if ((pRef->m_pUsedCodes == nullptr && !bEveryCode) || pProgram == nullptr)
        return;
    unsigned char* pBuffer = pProgram->GetBuffer();
    if (pBuffer == nullptr || (pRef->m_pGlyphMap == nullptr && pFont->GetFontType() != 2 && !pFont->IsComposite()))
        ThrowCorruptFont();
    const int nGlyphs = std::min(pProgram->GetGlyphCount(), pProgram->GetBufferLength());
    for (int c = 0; c < pRef->m_nCodeCount; ++c) {
        if (!bEveryCode && !pRef->m_bReplaced && !pRef->IsUsed(c))
            continue;
        const unsigned int g = pRef->GetGlyph(c);
        if (static_cast<int>(g) < nGlyphs)
            pBuffer[g] = 1;
    }
}

void CConverter::SetDescriptorFlags() {
    // Per font-file stream, the descriptor references whose programs come from it.
    std::unordered_map<const CObject*, std::vector<CFontDescRef*>> byFile;
    // The font-file objects keyed, held so that their keys stay theirs while each font's
    // objects are unloaded after it (only the file objects stay, not what they contain).
    std::vector<CObjectPtr> keyedFiles;
    std::vector<std::pair<CFontDescRef*, uint32_t>> options;
    for (CFont* pFont : m_preparedFonts) {
        SFontObjectsUnload unload{pFont};
        CFontDescriptor* pDescriptor = pFont->GetFontDescriptor();
        CFontRef* pRef = FindFontRef(pFont);
        CFontDescRef* pDescRef = pRef != nullptr ? pRef->m_pDescRef : nullptr;
        if (pDescriptor == nullptr && pDescRef == nullptr)
            continue;
        const bool bComposite = pFont->IsComposite() || (pRef != nullptr && pRef->m_bCompositeRewrite);
        const bool bSymbolic = pRef != nullptr ? pRef->m_bSymbolic != 0 : pFont->IsSymbolic();
        const uint32_t nOption = bComposite ? 1u : (bSymbolic ? 4u : 2u);
        if (!pFont->IsComposite() && pDescriptor != nullptr) {
            const int nFlags = CFontDescriptor::GetFlags(pDescriptor);
            int nWanted = nFlags & ~(eFontSymbolic | eFontNonsymbolic);
            nWanted |= nOption == 4 ? eFontSymbolic : (nOption == 2 ? eFontNonsymbolic : 0);
            if (nWanted != nFlags) {
                if (pDescRef == nullptr) {
                    auto it = m_fontDescRefByDescriptor.find(pDescriptor->GetIdentity());
                    if (it != m_fontDescRefByDescriptor.end()) {
                        pDescRef = it->second;
                    } else {
                        m_fontDescRefs.push_back(std::make_unique<CFontDescRef>());
                        pDescRef = m_fontDescRefs.back().get();
                        pDescRef->m_pProgram = pFont->GetFontProgram();
                        CFontFile::KeepFontProgram(pFont, true);
                        pDescRef->m_bHadProgram = pDescRef->m_pProgram != nullptr ? 1 : 0;
                        m_fontDescRefByDescriptor[pDescriptor->GetIdentity()] = pDescRef;
                    }
                }
                pDescRef->m_nNewFlags = static_cast<uint32_t>(nWanted);
            }
        }
        if (pDescRef == nullptr)
            continue;
        options.emplace_back(pDescRef, nOption);
        if (pDescriptor != nullptr && pDescriptor->GetDictionary() != nullptr) {
            CObject* pDict = pDescriptor->GetDictionary();
            for (const char* szKey : {"FontFile", "FontFile2", "FontFile3"}) {
                CObjectPtr pFile = (*pDict)[szKey];
                if (pFile) {
                    if (byFile.count(pFile.Get()) == 0)
                        keyedFiles.push_back(pFile);
                    byFile[pFile.Get()].push_back(pDescRef);
                    options.back().second |= 0x80000000u; // marks the entry as having a file
                    break;
                }
            }
        }
    }
    // Every reference of a font-file stream gets the options of all fonts of that stream.
    std::unordered_map<CFontDescRef*, const std::vector<CFontDescRef*>*> fileOf;
    for (auto& [pFile, refs] : byFile) {
        (void)pFile;
        for (CFontDescRef* p : refs)
            fileOf[p] = &refs;
    }
    for (auto& [pDescRef, nOption] : options) {
        const uint32_t nKind = nOption & 0x7;
        pDescRef->m_nProgramOptions |= nKind;
        auto it = fileOf.find(pDescRef);
        if (it != fileOf.end())
            for (CFontDescRef* p : *it->second)
                p->m_nProgramOptions |= nKind;
    }
}

void CConverter::CompleteUnicode(CFont* pFont) {
    CFontRef* pExisting = FindFontRef(pFont);
    if (pExisting != nullptr && pExisting->m_bTextDropped)
        return;
    CFontRef* pRef = GetFontRef(pFont);
    const bool bAccessible = m_compliance.GetLevel() >= 3;
    auto markAll = [&]() {
        pRef->EnableRemap(true);
        pRef->m_bRemappedForUnicode = 1;
        BSE::CCompactVector<int32_t>& remap = pRef->Own().m_remap;
        for (int c = 0; c < pRef->m_nCodeCount; ++c) {
            const int t = remap[static_cast<size_t>(c)];
            if (t >= 0)
                remap[static_cast<size_t>(c)] = -2 - t;
        }
    };
    if (bAccessible && (pFont->m_nProblems & 0x4)) {
        const IToUnicode* pGuess = GetUnicodeMapping(pRef, pFont);
        if (pGuess == nullptr || !pGuess->HasMappings()) {
            markAll();
            return;
        }
    }
    if (pRef->m_pUsedCodes == nullptr)
        return;
    const bool bComposite = pFont->IsComposite();
    const CCodeSet* pShown = m_usedCodes.Find(pFont);
    bool bAdded = false;
    bool bKept = false;
    bool bRemapped = false;
    // A shown code took a placeholder: no source gave it a usable value.
    bool bMadeUp = false;
    std::unordered_set<int> placeholders;
    CToUnicode* pOwn = nullptr;
    // The texts made for codes without one, added to the map after the walk: the walk's
    // lookups then search the map as it was read (additions out of order would make every
    // later lookup scan it), and a code met again takes the text made for it.
    std::vector<std::pair<unsigned short, std::u16string>> made;
    std::unordered_map<int, size_t> madeAt;
    const int nCount = pRef->m_nCodeCount;
    for (int i = 0; i < nCount; ++i) {
        const int t = ShownTarget(pRef, i);
        if (t < 0 || t > 0xFFFF)
            continue;
        const bool bRecorded = pShown == nullptr || i >= pShown->GetCount() || pShown->Test(i);
        unsigned short text[32];
        int n = 0;
        if (auto it = madeAt.find(t); it != madeAt.end()) {
            const std::u16string& own = made[it->second].second;
            n = static_cast<int>(own.size());
            std::copy(own.begin(), own.end(), text);
            bMadeUp = bMadeUp || (bRecorded && placeholders.count(t) != 0);
        } else {
            n = TextOf(GetToUnicode(pRef, pFont), t, text);
        }
        if (n <= 0 || IsInvalidSingle(text, n)) {
            // A value the font's ToUnicode gives that stands for no character takes the valid
            // value readers take alike, not a guess: the output reads as the input.
            const int nStated = StatedNoTextUnit(GetToUnicode(pRef, pFont), t);
            if (nStated >= 0) {
                text[0] = ValidNoTextStandIn(static_cast<unsigned short>(nStated));
                n = 1;
            } else if (n = TextOf(GetUnicodeMapping(pRef, pFont), t, text); n <= 0 || IsInvalidSingle(text, n)) {
                text[0] = static_cast<unsigned short>(bComposite ? 0xE000 + i % 6399 : 0xF000 + i);
                n = 1;
                // Fonts that share a program share its used codes: only a code this font
                // shows outside ActualText changes the output's text.
                bMadeUp = bMadeUp || bRecorded;
                placeholders.insert(t);
            }
            if (pOwn == nullptr)
                pOwn = GetOrCreateToUnicode(pRef, pFont);
            if (pOwn != nullptr) {
                madeAt[t] = made.size();
                made.emplace_back(static_cast<unsigned short>(t), std::u16string(text, text + n));
                bAdded = true;
            }
        }
        if (!bAccessible || !IsPrivateUseText(text, n)) {
            bKept = true;
            continue;
        }
        if (!bRecorded) {
            bKept = true;
            continue;
        }
        pRef->EnableRemap(true);
        pRef->Own().m_remap[static_cast<size_t>(i)] = -2 - t;
        SetUsed(pRef, t, false);
        bRemapped = true;
    }
    for (const auto& [nCode, own] : made)
        pOwn->AddMapping(nCode, nCode, reinterpret_cast<const unsigned short*>(own.data()), static_cast<int>(own.size()));
    if (pOwn != nullptr && bAdded)
        pOwn->Compact();
    if (bAccessible && !bKept && bRemapped) {
        markAll();
        return;
    }
    if (bAdded)
        pFont->m_nProblems |= 0x800;
    // The output's text of such a code differs from the input's: a repair the run reports. At
    // the accessible level a placeholder shown outside ActualText is dropped above instead.
    if (bMadeUp && !bAccessible)
        ReportEvent(2, 0x2000005, MSG::kSomeCharactersOfFontHaveNo, "font", GetFontName(pFont));
}

} // namespace PDF

namespace PDF {

namespace {

// The ranges of a predefined CMap's chain (last record first) that reach a used CID below the
// count, with the prefix sums of the used table.
void KeepUsedRanges(const SCodeRange* pRanges, int nRanges, int nCount, const std::vector<int>& usedSums,
                    bool bUsedTable, CToUnicode::CRangeList& out) {
    for (int i = 0; pRanges != nullptr && i < nRanges; ++i) {
        const SCodeRange& r = pRanges[i];
        const int c0 = r.m_nValue;
        const int c1 = r.m_nValue + (r.m_nLast - r.m_nFirst);
        if (c1 < c0 || c0 >= nCount)
            continue;
        if (bUsedTable) {
            const int hi = std::min(c1, nCount - 1);
            if (usedSums[static_cast<size_t>(hi) + 1] - usedSums[static_cast<size_t>(c0)] == 0)
                continue;
        }
        out.Append() = r;
    }
}

// The font's name as PDFDocEncoding bytes ("?" for characters it lacks), at most 255.
std::string PdfDocName(const std::u16string& name) {
    static const std::unique_ptr<CEncoding> pDoc(CEncoding::Create("PDFDocEncoding", false));
    std::string out;
    for (char16_t u : name) {
        if (out.size() >= 255)
            break;
        const int c = pDoc ? pDoc->GetCode(static_cast<unsigned short>(u)) : -1;
        out.push_back(c > 0 && c < 256 ? static_cast<char>(c) : '?');
    }
    return out;
}

} // namespace

void CConverter::ReplacePredefinedCMap(CFont* pFont, CFontRef* pRef) {
    const auto* pCMap = dynamic_cast<const CStandardCMapEncoding*>(pFont->GetEncoding());
    if (pCMap == nullptr)
        return;
    const int n = pRef->m_nCodeCount;
    std::vector<int> usedSums(static_cast<size_t>(std::max(n, 0)) + 1, 0);
    for (int c = 0; c < n; ++c)
        usedSums[static_cast<size_t>(c) + 1] = usedSums[static_cast<size_t>(c)] + (pRef->IsUsed(c) ? 1 : 0);
    const bool bUsedTable = pRef->m_pUsedCodes != nullptr;
    CToUnicode::CRangeList ranges1, ranges2, notdef1, notdef2;
    for (int i = pCMap->GetChainLength() - 1; i >= 0; --i) {
        const SPredefinedCMap* pRecord = pCMap->GetChainRecord(i);
        if (pRecord == nullptr)
            continue;
        KeepUsedRanges(pRecord->m_pRanges1, pRecord->m_nRanges1, n, usedSums, bUsedTable, ranges1);
        KeepUsedRanges(pRecord->m_pRanges2, pRecord->m_nRanges2, n, usedSums, bUsedTable, ranges2);
        KeepUsedRanges(pRecord->m_pNotdef1, pRecord->m_nNotdef1, n, usedSums, bUsedTable, notdef1);
        KeepUsedRanges(pRecord->m_pNotdef2, pRecord->m_nNotdef2, n, usedSums, bUsedTable, notdef2);
    }
    for (CToUnicode::CRangeList* pList : {&ranges1, &ranges2, &notdef1, &notdef2})
        pList->Sort();
    std::string name = PdfDocName(GetFontName(pFont));
    CFontProgram* pProgram = pRef->m_pDescRef != nullptr ? pRef->m_pDescRef->m_pProgram : nullptr;
    if (name.find('?') != std::string::npos && pProgram != nullptr && pProgram->GetFontName() != nullptr) {
        std::u16string other;
        if (const unsigned short* pTag = pProgram->GetSubsetTag()) {
            for (; *pTag != 0; ++pTag)
                other.push_back(static_cast<char16_t>(*pTag));
            other.push_back(u'+');
        }
        for (const unsigned short* p = pProgram->GetFontName(); *p != 0 && other.size() < 255; ++p)
            other.push_back(static_cast<char16_t>(*p));
        const std::string second = PdfDocName(other);
        if (second.find('?') == std::string::npos)
            name = second;
    }
    const SPredefinedCMap* pFirst = pCMap->GetChainLength() > 0 ? pCMap->GetChainRecord(0) : nullptr;
    const char* szOrdering = pFirst != nullptr && pFirst->m_szOrdering != nullptr ? pFirst->m_szOrdering : pCMap->GetOrdering();
    auto* pNew = new CEmbeddedCMapEncoding(ranges1.GetData(), ranges1.GetCount(), ranges2.GetData(), ranges2.GetCount(),
                                           notdef1.GetData(), notdef1.GetCount(), notdef2.GetData(),
                                           notdef2.GetCount(), name.c_str(), pCMap->GetWMode(), szOrdering);
    // The CIDs keep the characters the font was read with: those of the descendant's collection
    // where the CMap's own ordering gives none (Identity-H over a Japan1 CIDFont). A stand-in
    // finds its glyphs by them (SetUpGlyphMap).
    if (const SCIDToUnicode* pTable = pCMap->GetUnicodeTableData(); pTable != nullptr && pTable->m_szOrdering != nullptr)
        pNew->SetUnicodeTable(pTable->m_szOrdering);
    SetEncoding(pRef, pNew, pFont);
}

} // namespace PDF

namespace PDF {

// A font whose stand-in program is a non-symbolic TrueType one is written as such a font, whose
// encoding PDF/A restricts: WinAnsi or MacRoman, at PDF/A-2 and later with differences that name
// glyph-list glyphs only. The input's encoding was judged for the font it had (a Type 1 font may
// name any glyph), so the stand-in's is judged here, and re-encoded where it breaks the rule. So
// is that of a font of another kind whose own program is a TrueType one (a Type 1 font over a
// FontFile2, a damaged dictionary): its copy is written as a TrueType font (RepairFontSubtype),
// and the encoding the analysis judged was a Type 1 font's; one it lacks, or a name of an
// encoding other than those two, is re-encoded too.
void CConverter::CheckSubstituteEncoding(CFont* pFont) {
    CFontRef* pRef = FindFontRef(pFont);
    if (pRef == nullptr || pRef->m_pDescRef == nullptr || pRef->m_bSymbolic || pFont->IsComposite() ||
        (pFont->m_nProblems & 0x2) != 0 || !m_compliance.IsPDFA())
        return;
    CFontProgram* pProgram = pRef->m_pDescRef->m_pProgram;
    if (pProgram == nullptr)
        return;
    CObject* pDict = pFont->GetDictionary();
    const bool bOwnProgram = pRef->m_pDescRef->m_bHadProgram;
    if (bOwnProgram) {
        if ((pFont->m_nProblems & 0x200) == 0 || pProgram->GetOutlineFormat() != 2 || pDict == nullptr ||
            IsName(DirectValue((*pDict)["Subtype"].Get()).Get(), "TrueType"))
            return;
    } else if (pProgram->GetFontFileFormat() != 2) {
        return;
    }
    CObjectPtr pEncoding = pDict != nullptr ? DirectValue((*pDict)["Encoding"].Get()) : CObjectPtr();
    if (pEncoding.IsNull() || !pEncoding->IsDictionary()) {
        const char* szName = !pEncoding.IsNull() && pEncoding->IsName() ? pEncoding->GetName() : nullptr;
        if (bOwnProgram && (szName == nullptr || (std::strcmp(szName, "WinAnsiEncoding") != 0 &&
                                               std::strcmp(szName, "MacRomanEncoding") != 0)))
            pFont->m_nProblems |= 0x2;
        return;
    }
    CObjectPtr pDifferences = DirectValue((*pEncoding)["Differences"].Get());
    const bool bDifferences = !pDifferences.IsNull() && pDifferences->IsArray() && pDifferences->GetSize() > 0;
    CObjectPtr pBase = DirectValue((*pEncoding)["BaseEncoding"].Get());
    const char* szBase = !pBase.IsNull() && pBase->IsName() ? pBase->GetName() : nullptr;
    bool bAllowed = szBase != nullptr &&
                    (std::strcmp(szBase, "WinAnsiEncoding") == 0 || std::strcmp(szBase, "MacRomanEncoding") == 0);
    if (m_compliance.GetPart() == 1)
        bAllowed = bAllowed && !bDifferences;
    else if (bDifferences)
        for (int i = 0, n = pDifferences->GetSize(); i < n && bAllowed; ++i) {
            CObjectPtr d = DirectValue((*pDifferences)[i].Get());
            if (d.IsNull() || !d->IsName())
                continue;
            const char* szName = d->GetName() != nullptr ? d->GetName() : "";
            bAllowed = szName[0] != 0 && FindGlyphIndex(szName) >= 0 && !IsDingbatStyleName(szName);
        }
    if (!bAllowed)
        pFont->m_nProblems |= 0x2;
}

void CConverter::ReencodeFont(CFont* pFont) {
    CFontRef* pRef = FindFontRef(pFont);
    if (pRef == nullptr || pRef->m_bTextDropped)
        return;
    if (pFont->IsComposite())
        ReplacePredefinedCMap(pFont, pRef);
    else
        ReencodeSimpleFont(pFont, pRef);
}

void CConverter::ReencodeSimpleFont(CFont* pFont, CFontRef* pRef) {
    CFontDescRef* pDescRef = pRef->m_pDescRef;
    CFontProgram* pProgram = pDescRef != nullptr ? pDescRef->m_pProgram : nullptr;
    const bool bHasProgram = pProgram != nullptr;
    const bool bTrueType = bHasProgram ? pProgram->GetOutlineFormat() == 2 : pFont->GetFontType() == 2;
    const bool bSymbolic = pRef->m_bSymbolic != 0;
    const bool bReplaced = pRef->m_bReplaced != 0;
    CEncoding* pEncoding = pFont->GetEncoding();
    const int nCount = std::min(pRef->m_nCodeCount, 256);
    auto shown = [&](int c) { return pRef->m_pUsedCodes == nullptr || pRef->IsUsed(c); };
    auto nameOf = [&](int c) { return pEncoding != nullptr ? pEncoding->GetGlyphName(c) : nullptr; };
    auto dictHasToUnicode = [&]() {
        CObject* pDict = pFont->GetDictionary();
        return pDict != nullptr && static_cast<bool>((*pDict)["ToUnicode"]);
    };
    // Renumbers the shown codes into a named encoding; false (nothing changed) when a code is
    // refused.
    auto renumber = [&](const char* szTarget, const std::function<bool(int, int)>& accept) {
        std::unique_ptr<CEncoding> pTarget(CEncoding::Create(szTarget, false));
        if (!pTarget)
            return false;
        BSE::CCompactVector<int32_t> remap;
        remap.resize(256);
        CCodeSet used(256);
        for (int c = 0; c < 256; ++c)
            remap[static_cast<size_t>(c)] = c;
        for (int c = 0; c < nCount; ++c) {
            if (!shown(c))
                continue;
            const char* szName = nameOf(c);
            const bool bNoName = szName == nullptr || *szName == 0 || std::strcmp(szName, ".notdef") == 0;
            const int nNew = bNoName ? -1 : pTarget->GetCodeFromGlyphName(szName);
            if (!accept(c, nNew))
                return false;
            remap[static_cast<size_t>(c)] = nNew;
            if (nNew >= 0 && nNew < 256)
                used.Set(nNew);
        }
        // A code not shown whose number a shown code took is no longer that code: its width
        // and text are not the new code's.
        for (int c = 0; c < 256; ++c)
            if (!shown(c) && used.Test(c) && remap[static_cast<size_t>(c)] == c)
                remap[static_cast<size_t>(c)] = -1;
        GrowCodeTables(pRef, pFont, 256);
        CFontRef::SOwned& owned = pRef->Own();
        owned.m_remap = std::move(remap);
        pRef->m_bRemap = 1;
        owned.m_usedCodes = std::move(used);
        pRef->m_pUsedCodes = &owned.m_usedCodes;
        pRef->m_nCodeCount = 256;
        SetEncoding(pRef, pTarget.release(), pFont);
        if (bHasProgram)
            pFont->m_nProblems |= 0x80;
        return true;
    };
    auto mapFromUnicode = [&]() {
        if (!bHasProgram || pRef->m_nCodeCount <= 0)
            return;
        const int n = pRef->m_nCodeCount;
        std::vector<unsigned short> unicodes(static_cast<size_t>(n), 0);
        const IToUnicode* pSource = pEncoding;
        if (pSource == nullptr || !pSource->HasMappings())
            pSource = pFont->GetToUnicode();
        for (int c = 0; c < n && c <= 0xFFFF; ++c) {
            unsigned short units[2] = {0, 0};
            if (bSymbolic)
                units[0] = static_cast<unsigned short>(c);
            else if (pSource == nullptr || pSource->GetUnicode(static_cast<unsigned short>(c), units, 2) != 1)
                units[0] = 0;
            unicodes[static_cast<size_t>(c)] = units[0];
        }
        if (const unsigned short* pMap = pProgram->GetUnicodeToGlyphMap(n, unicodes.data())) {
            BSE::CCompactVector<unsigned short> owned;
            owned.assign(pMap, pMap + n);
            SetOwnedMap(pRef, std::move(owned));
        }
    };
    if (bTrueType && bSymbolic) {
        const std::u16string lookup = GetFontLookupName(GetFontName(pFont));
        const int nStandard = FindStandardFontAlias(reinterpret_cast<const unsigned short*>(lookup.c_str()));
        if (nStandard < 0)
            return;
        const char* szBuiltIn = g_standardFonts[nStandard].m_szEncoding;
        const bool bDone = renumber(szBuiltIn != nullptr ? szBuiltIn : "StandardEncoding", [&](int c, int nNew) {
            return bReplaced || !bHasProgram || (nNew != -1 && (nNew == 32 || c != 32));
        });
        if (!bDone)
            pRef->m_bCompositeRewrite = 1;
        else if (dictHasToUnicode())
            pFont->m_nProblems |= 0x400;
        return;
    }
    if (bTrueType && m_compliance.GetPart() == 1) {
        if (HasName(pEncoding, "IntrinsicEncoding") ||
            (pFont->IsSymbolic() && (HasName(pEncoding, "WinAnsiEncoding") || HasName(pEncoding, "MacRomanEncoding")))) {
            pRef->m_bCompositeRewrite = 1;
            mapFromUnicode();
            return;
        }
        if (HasName(pEncoding, "WinAnsiEncoding") || HasName(pEncoding, "MacRomanEncoding"))
            return;
        const bool bStandard = pDescRef != nullptr && pDescRef->m_bStandardFont;
        auto target = [&](int c, int nNew, bool bWinAnsi) {
            const char* szName = nameOf(c);
            const bool bNoName = szName == nullptr || *szName == 0 || std::strcmp(szName, ".notdef") == 0;
            if (bNoName && (bStandard || !bHasProgram))
                return true; // dropped
            if (bWinAnsi)
                return bReplaced || !bHasProgram || !(nNew == -1 || (c == 32) != (nNew == 32));
            return bReplaced || (nNew != -1 && (nNew == c || (c != 32 && nNew != 32)));
        };
        if (renumber("WinAnsiEncoding", [&](int c, int nNew) { return target(c, nNew, true); }) ||
            renumber("MacRomanEncoding", [&](int c, int nNew) { return target(c, nNew, false); })) {
            pFont->m_nProblems &= ~0x4u;
            return;
        }
        pRef->m_bCompositeRewrite = 1;
        pRef->EnableRemap(false);
        return;
    }
    // A differences encoding over a base that keeps the names the program knows.
    const char* szBase = "WinAnsiEncoding";
    if (HasName(pEncoding, "MacRomanEncoding") || HasName(pEncoding, "StandardEncoding")) {
        szBase = "MacRomanEncoding";
    } else if (const auto* pDifferences = dynamic_cast<const CDifferenceEncoding*>(pEncoding)) {
        if (HasName(pDifferences->GetBaseEncoding(), "MacRomanEncoding"))
            szBase = "MacRomanEncoding";
    } else if (bTrueType && HasName(pEncoding, "IntrinsicEncoding")) {
        szBase = nullptr;
    }
    if (szBase == nullptr) {
        pRef->EnableRemap(false);
        pRef->m_bCompositeRewrite = 1;
        mapFromUnicode();
        return;
    }
    auto pNew = std::make_unique<CDifferenceEncoding>(szBase);
    std::vector<int> dropped;
    const bool bStandard = pDescRef != nullptr && pDescRef->m_bStandardFont;
    CFontProgram* pOwn = pFont->GetFontProgram();
    const unsigned short* pOwnMap = pFont->GetGlyphMap();
    // Without a record of the shown codes (none was kept, or a program that went took it along)
    // every code counts as shown and keeps its name. One without a name it may have is not known
    // to be shown: left to the base encoding, but dropped where the program went, as its text
    // still needs the name.
    for (int c = 0; c < pRef->m_nCodeCount && c < 256; ++c) {
        if (!shown(c))
            continue;
        const char* szName = nameOf(c);
        const int nIndex = FindGlyphIndex(szName);
        if (!bTrueType) {
            if (szName != nullptr)
                pNew->SetGlyphName(c, szName);
            continue;
        }
        if (nIndex > 0 && !IsDingbatStyleName(szName)) {
            pNew->SetGlyphName(c, szName);
            continue;
        }
        if (pRef->m_pUsedCodes == nullptr) {
            if (pRef->m_bProgramRemoved)
                dropped.push_back(c);
            continue;
        }
        bool bFatal;
        if (IsDingbatStyleName(szName)) {
            bFatal = !(bReplaced || !bHasProgram);
        } else {
            const bool bDraws = pOwn != nullptr && DrawsGlyph(pOwn, pOwnMap != nullptr ? pOwnMap[c] : static_cast<unsigned>(c));
            bFatal = (bDraws || (!bStandard && pDescRef != nullptr && pDescRef->m_bHadProgram)) &&
                     !(bReplaced || !bHasProgram);
        }
        if (bFatal) {
            pRef->m_bCompositeRewrite = 1;
            pRef->EnableRemap(false);
            return;
        }
        dropped.push_back(c);
    }
    for (int c : dropped)
        RemapCode(pRef, pFont, c, -1);
    pFont->m_nProblems &= ~0x4u;
    if (bHasProgram)
        pFont->m_nProblems |= 0x80;
    pNew->Update();
    SetEncoding(pRef, pNew.release(), pFont);
}

} // namespace PDF

namespace PDF {

namespace {

unsigned int SingleUnicode(CFont* pFont, int nCode) {
    unsigned short units[2] = {0, 0};
    const IToUnicode* pMap = pFont->GetToUnicode();
    return pMap != nullptr && nCode >= 0 && nCode <= 0xFFFF &&
                   pMap->GetUnicode(static_cast<unsigned short>(nCode), units, 2) == 1
               ? units[0]
               : 0;
}

void ReplaceProgram(CFontDescRef* pDescRef, CFontProgram* pNew) {
    if (pDescRef->m_pOwnedProgram != pNew)
        delete pDescRef->m_pOwnedProgram;
    pDescRef->m_pOwnedProgram = pNew;
    pDescRef->m_pProgram = pNew;
}

// Whether the font is composite, without a program of its own, and a CFF program stands in for
// it whose glyphs the code-to-glyph map has chosen. Such a program reaches its glyphs through its
// charset only, and only a bare CFF program is read so by every viewer (a CFF program inside an
// OpenType one is often drawn by glyph index).
bool IsCffStandIn(CFont* pFont, CFontRef* pRef, CFontDescRef* pDescRef) {
    CFontProgram* pProgram = pDescRef->m_pProgram;
    return pProgram != nullptr && pFont->IsComposite() && pDescRef->m_pOwnedProgram != nullptr &&
           !pDescRef->m_bHadProgram && HasOwnedMap(pRef) && CffPartOf(pProgram) != nullptr;
}


} // namespace

void CConverter::ConvertCompositeType1(CFont* pFont, CFontRef* pRef, CFontDescRef* pDescRef) {
    CFontProgram* pProgram = pDescRef->m_pProgram;
    if (!(pFont->IsComposite() || pRef->m_bCompositeRewrite) || dynamic_cast<CFontProgramType1*>(pProgram) == nullptr)
        return;
    // Every font of the program is composite or written as one (a simple font that shares it with
    // a composite one), at least one of them composite, and none has a map of its own yet.
    const std::vector<CFontRef*> refs = pDescRef->m_bShared ? RefsOfDescRef(pDescRef) : std::vector<CFontRef*>{pRef};
    bool bComposite = false;
    for (const CFontRef* pOther : refs) {
        if (HasOwnedMap(pOther) || !(pOther->m_pFont->IsComposite() || pOther->m_bCompositeRewrite))
            return;
        bComposite = bComposite || pOther->m_pFont->IsComposite();
    }
    const char* const* pBuiltIn = pProgram->GetEncoding();
    if (!bComposite || pBuiltIn == nullptr)
        return;
    std::unique_ptr<CFontProgram> pCFF(ConvertType1ToCFF(pProgram));
    if (!pCFF)
        return;
    const int nGlyphs = pCFF->GetGlyphCount();
    // The glyph of each code through the glyph names (0xFFFF for none), for the first n codes.
    auto glyphsOfNames = [&](const std::vector<const char*>& names, int n) {
        std::vector<unsigned short> glyphs(static_cast<size_t>(std::max(n, 0)), 0xFFFF);
        if (const unsigned short* pMap = pCFF->GetCodeToGlyphMap(n, false, names.data()))
            for (int c = 0; c < n; ++c)
                if (pMap[c] < nGlyphs)
                    glyphs[static_cast<size_t>(c)] = pMap[c];
        return glyphs;
    };
    // Viewers draw a CID with the glyph that the program's built-in encoding gives its low byte,
    // and a code of a simple font with the glyph of its name.
    const std::vector<unsigned short> byLowByte = glyphsOfNames(std::vector<const char*>(pBuiltIn, pBuiltIn + 256), 256);
    for (CFontRef* pOther : refs) {
        const int n = std::max(pOther->m_nCodeCount, 0);
        BSE::CCompactVector<unsigned short> map;
        map.assign(static_cast<size_t>(n), 0xFFFF);
        if (pOther->m_pFont->IsComposite()) {
            for (int c = 0; c < n; ++c)
                map[static_cast<size_t>(c)] = byLowByte[static_cast<size_t>(c & 0xFF)];
        } else {
            const int nSimple = std::min(n, 256);
            const std::vector<unsigned short> byName =
                glyphsOfNames(GetGlyphNameTable(GetEncoding(pOther, pOther->m_pFont), nSimple), nSimple);
            for (int c = 0; c < nSimple; ++c)
                map[static_cast<size_t>(c)] = byName[static_cast<size_t>(c)];
        }
        SetOwnedMap(pOther, std::move(map));
    }
    ReplaceProgram(pDescRef, pCFF.release());
    pDescRef->m_bProgramChanged = 1;
    pDescRef->m_bFromType1 = 1;
}

void CConverter::RebuildCIDToGIDMap(CFont* pFont, CFontRef* pRef, CFontDescRef* pDescRef) {
    CFontProgram* pProgram = pDescRef->m_pProgram;
    // The glyphs a stand-in's map chose for the CIDs go into its charset, and so do those a
    // program converted from Type 1 draws for them.
    const bool bStandIn = IsCffStandIn(pFont, pRef, pDescRef) || pDescRef->m_bFromType1;
    if (pProgram == nullptr || ((pFont->m_nProblems & 0x1200) == 0 && !bStandIn))
        return;
    bool bApplies = (pFont->m_nProblems & 0x1000) != 0 || bStandIn;
    if (!bApplies && pFont->IsComposite() && CffPartOf(pProgram) != nullptr) {
        bool bMapStream = false;
        if (CObject* pDict = pFont->GetDictionary()) {
            CObjectPtr pDescendants = (*pDict)["DescendantFonts"];
            CObjectPtr pDescendant = pDescendants ? (*pDescendants)[0] : CObjectPtr();
            CObjectPtr pMap = pDescendant ? (*pDescendant)["CIDToGIDMap"] : CObjectPtr();
            bMapStream = pMap && pMap->IsStream();
        }
        bApplies = pFont->GetFontType() == 2 || bMapStream;
    }
    if (!bApplies || pDescRef->m_nCIDToGIDMapState == 1)
        return;
    auto fail = [&]() {
        pDescRef->m_nCIDToGIDMapState = 2;
        ReportEvent(1, 1, MSG::kUnableToConvertNonStandardCIDToGIDMap, "font", GetFontName(pFont));
    };
    if (pDescRef->m_nCIDToGIDMapState == 2) {
        fail();
        return;
    }
    std::vector<std::pair<CFont*, CFontRef*>> gathered;
    if (!pDescRef->m_bShared) {
        gathered.emplace_back(pFont, pRef);
    } else {
        for (CFont* pOther : m_preparedFonts) {
            CFontRef* pOtherRef = FindFontRef(pOther);
            if (pOtherRef != nullptr && pOtherRef->m_pDescRef == pDescRef)
                gathered.emplace_back(pOther, pOtherRef);
        }
    }
    for (const auto& [pF, pR] : gathered)
        if (!pF->IsComposite() && !pR->m_bCompositeRewrite) {
            fail();
            return;
        }
    // The other fonts of a shared stand-in choose their glyphs first: the charset serves them all.
    if (bStandIn)
        for (const auto& [pF, pR] : gathered)
            if (!HasOwnedMap(pR))
                SetUpGlyphMap(pF, pR, pDescRef);
    const int nGlyphs = pProgram->GetGlyphCount();
    std::vector<unsigned short> table(static_cast<size_t>(std::max(nGlyphs, 0)), 0xFFFF);
    for (const auto& [pF, pR] : gathered) {
        for (int c = 0; c < pR->m_nCodeCount && c <= 0xFFFF; ++c) {
            const unsigned int g = pR->GetGlyph(c);
            if (g == 0xFFFF)
                continue;
            if (g >= table.size()) {
                fail();
                return;
            }
            unsigned short& slot = table[g];
            if (slot == c || slot == 0xFFFF) {
                slot = static_cast<unsigned short>(c);
                continue;
            }
            const int p = slot;
            if (pR->m_pUsedCodes != nullptr) {
                if (!pR->IsUsed(c))
                    continue;
                if (!pR->IsUsed(p)) {
                    slot = static_cast<unsigned short>(c);
                    continue;
                }
            }
            const int nCopy = pProgram->DuplicateGlyph(static_cast<int>(g), c, nullptr);
            if (nCopy <= 0 && pR->m_pUsedCodes != nullptr) {
                // A program without room for another glyph (a stand-in of 65535 glyphs): the
                // code has no glyph of its own, and is drawn as the outline of the glyph the
                // other code keeps.
                RemapCode(pR, pF, c, -2 - p);
                continue;
            }
            if (nCopy <= 0) {
                BSE_TRACE("I", kFinishComponent, "Collision in of font CIDToGIDMap %s of gid %d: %d U+%04x vs %d U+%04x",
                          BSE::Utf16ToUtf8Text(reinterpret_cast<const unsigned short*>(GetFontName(pF).c_str()),
                                               GetFontName(pF).size())
                              .c_str(),
                          static_cast<int>(g), c, SingleUnicode(pF, c), p, SingleUnicode(pF, p));
                fail();
                return;
            }
            SetMapEntry(pR, c, static_cast<unsigned int>(nCopy));
            if (static_cast<size_t>(nCopy) >= table.size())
                table.resize(static_cast<size_t>(nCopy) + 1, 0xFFFF);
            table[static_cast<size_t>(nCopy)] = static_cast<unsigned short>(c);
        }
    }
    // Glyphs without a CID take free ones; a CID is free when no gathered font shows it.
    auto isFree = [&](int nCid) {
        for (const auto& [pF, pR] : gathered)
            if (pR->m_pUsedCodes != nullptr && nCid < pR->m_nCodeCount && pR->IsUsed(nCid))
                return false;
        return true;
    };
    int nNext = 1;
    bool bFirst = true;
    bool bIdentity = true;
    for (size_t g = 0; g < table.size(); ++g) {
        if (table[g] == 0xFFFF) {
            while (!bFirst && nNext <= 65534 && !isFree(nNext))
                ++nNext;
            if (nNext > 65534) {
                fail();
                return;
            }
            bFirst = false;
            table[g] = static_cast<unsigned short>(nNext++);
        }
        bIdentity = bIdentity && table[g] == g;
    }
    if (!bIdentity) {
        CFontProgramType1C* pCFF = CffPartOf(pProgram);
        if (pCFF == nullptr) {
            fail();
            return;
        }
        CFF::CCFF& model = pCFF->GetModel();
        if (model.GetFont(0) == nullptr || (!model.GetFont(0)->IsCIDFont() && !CFF::ConvertToCIDFont(model))) {
            fail();
            return;
        }
        CFF::CDictionary* pDict = model.GetFont(0);
        pDict->charset.resize(static_cast<size_t>(std::max(pDict->GetGlyphCount(), 0)), 0);
        for (size_t g = 0; g < table.size() && g < pDict->charset.size(); ++g)
            pDict->charset[g] = table[g];
        pCFF->Clear();
        pDescRef->m_bProgramChanged = 1;
    }
    int nSize = 0;
    for (const auto& [pF, pR] : gathered)
        nSize = std::max(nSize, pR->m_nCodeCount);
    BSE::CCompactVector<unsigned short> map;
    map.assign(static_cast<size_t>(nSize), 0xFFFF);
    for (size_t g = 0; g < table.size(); ++g) {
        if (bIdentity && g < map.size())
            map[g] = static_cast<unsigned short>(g);
        else if (!bIdentity && table[g] < map.size())
            map[table[g]] = static_cast<unsigned short>(g);
    }
    for (const auto& [pF, pR] : gathered) {
        (void)pF;
        SetOwnedMap(pR, BSE::CCompactVector<unsigned short>(map));
    }
    pDescRef->m_nCIDToGIDMapState = 1;
}

void CConverter::ConvertProgramForm(CFont* pFont, CFontRef* pRef, CFontDescRef* pDescRef) {
    auto* pOpenType = dynamic_cast<CFontProgramOpenType*>(pDescRef->m_pProgram);
    // A stand-in whose charset now has the glyphs of all fonts sharing it goes bare as well.
    const bool bStandIn = pOpenType != nullptr && IsCffStandIn(pFont, pRef, pDescRef) &&
                          pDescRef->m_nCIDToGIDMapState == 1;
    if (!pFont->IsComposite() && !pRef->m_bCompositeRewrite) {
        std::unique_ptr<CFontProgram> pNameKeyed(DropStrayCIDKeys(pDescRef->m_pProgram));
        if (pNameKeyed) {
            ReplaceProgram(pDescRef, pNameKeyed.release());
            pDescRef->m_bProgramChanged = 1;
            return;
        }
    }
    if (pOpenType == nullptr)
        return;
    const bool bCFF = CffPartOf(pOpenType) != nullptr;
    // A simple font cannot carry a CFF program with CIDFont operators: such a part goes bare and
    // name-keyed, with the glyphs of the font's codes, at every part.
    if (bCFF && !pFont->IsComposite() && !pRef->m_bCompositeRewrite && !pDescRef->m_bShared &&
        pRef->m_pGlyphMap != nullptr && CffPartOf(pOpenType)->IsCIDFont()) {
        const int n = pRef->m_nCodeCount;
        std::vector<unsigned short> map;
        std::unique_ptr<CFontProgram> pNew(MakeNameKeyedCFF(pOpenType, pRef->m_pGlyphMap, n, pRef->m_pUsedCodes,
                                                            GetGlyphNameTable(GetEncoding(pRef, pFont), std::min(n, 256)),
                                                            map));
        if (pNew) {
            BSE::CCompactVector<unsigned short> owned;
            owned.assign(map.data(), map.data() + map.size());
            SetOwnedMap(pRef, std::move(owned));
            ReplaceProgram(pDescRef, pNew.release());
            pDescRef->m_bProgramChanged = 1;
        }
        return;
    }
    // A shared program is changed for one of its fonts only where it serves every one of them as
    // it did (the PDF/A-1 form of a simple font's OpenType program, checked below).
    const bool bSimple = !pFont->IsComposite() && !pRef->m_bCompositeRewrite;
    const bool bSharedBare = pDescRef->m_bShared && bSimple && m_compliance.GetPart() == 1;
    if (((pFont->m_nProblems & 0x200) == 0 || (pDescRef->m_bShared && !bSharedBare)) && !bStandIn)
        return;
    const int nType = pFont->GetFontType();
    if (pFont->IsComposite()) {
        if (!bCFF ||
            !((nType == 2 && pDescRef->m_nCIDToGIDMapState == 1) || nType == 0 || nType == 3 || bStandIn))
            return;
        std::unique_ptr<CFontProgram> pClone(pOpenType->Clone());
        if (!pClone || pClone->GetOutlineFormat() != 3 || dynamic_cast<CFontProgramType1C*>(pClone.get()) == nullptr)
            return;
        ReplaceProgram(pDescRef, pClone.release());
        pDescRef->m_bProgramChanged = 1;
        return;
    }
    // PDF/A-1 knows no OpenType programs: a simple font's goes bare, TrueType or CFF (a CFF
    // part with CIDFont operators cannot serve a simple font).
    if (m_compliance.GetPart() != 1)
        return;
    std::unique_ptr<CFontProgram> pClone(pOpenType->Clone());
    if (!pClone || pClone->GetOutlineFormat() != (bCFF ? 3 : 2))
        return;
    if (bCFF && (dynamic_cast<CFontProgramType1C*>(pClone.get()) == nullptr || pClone->IsCIDFont()))
        return;
    // Each font of the program reaches the glyphs of its shown codes in the bare program as in the
    // OpenType one.
    const std::vector<CFontRef*> refs = pDescRef->m_bShared ? RefsOfDescRef(pDescRef) : std::vector<CFontRef*>{pRef};
    for (CFontRef* pOther : refs) {
        CFont* pOtherFont = pOther->m_pFont;
        if (pOtherFont->IsComposite() || pOther->m_bCompositeRewrite)
            return;
        if (pOther->m_pUsedCodes == nullptr)
            continue;
        const int n = pOther->m_nCodeCount;
        std::vector<const char*> names = GetGlyphNameTable(GetEncoding(pOther, pOtherFont), std::min(n, 256));
        const char* const* pNames = names.empty() ? nullptr : names.data();
        const unsigned short* pOld = pOpenType->GetCodeToGlyphMap(n, pOther->m_bSymbolic != 0, pNames);
        std::vector<unsigned short> oldMap;
        if (pOld != nullptr)
            oldMap.assign(pOld, pOld + n);
        const unsigned short* pNew = pClone->GetCodeToGlyphMap(n, pOther->m_bSymbolic != 0, pNames);
        for (int c = 0; c < n; ++c) {
            if (!pOther->IsUsed(c))
                continue;
            const unsigned int a = oldMap.empty() ? static_cast<unsigned>(c) : oldMap[static_cast<size_t>(c)];
            const unsigned int b = pNew == nullptr ? static_cast<unsigned>(c) : pNew[c];
            if (a != b)
                return;
        }
    }
    ReplaceProgram(pDescRef, pClone.release());
}

void CConverter::MatchTrueTypeCmapKind(CFont* pFont, CFontRef* pRef, CFontDescRef* pDescRef) {
    if (pFont->IsComposite() || pDescRef->m_pOwnedProgram != nullptr)
        return;
    auto* pTrueType = dynamic_cast<CFontProgramTrueType*>(pDescRef->m_pProgram);
    if (pTrueType == nullptr)
        return;
    // A non-symbolic font whose program needed a Unicode character map, where its rebuild gave
    // way to a shown code without a glyph name, has one still to get: the steps since left such
    // codes out of the text or gave the font a rewrite. Without it a reader takes each code for
    // the glyph of that index, which is not the code's glyph (its width the copy wrote) once the
    // program was changed.
    if (!pRef->m_bSymbolic && !pRef->m_bCompositeRewrite && (pFont->m_nProblems & 0x10) != 0) {
        const auto& records = pTrueType->GetModel().m_cmap.m_aRecords;
        const bool bUnicodeMap = std::any_of(records.begin(), records.end(), [](const auto& r) {
            return r.m_nPlatformID == 3 && r.m_nEncodingID == 1 && r.m_nFormat == 4;
        });
        if (!bUnicodeMap)
            RebuildTrueTypeCMap(pFont, pRef, pTrueType, false);
    }
    // A changed program of the font's own gets the character map of the font's kind.
    if (!pDescRef->m_bProgramChanged)
        return;
    const bool bProgramSymbolic = (pTrueType->GetFlags() & eFontSymbolic) != 0;
    if (bProgramSymbolic != (pRef->m_bSymbolic != 0))
        pTrueType->SetSymbolic(pRef->m_bSymbolic != 0);
}

} // namespace PDF
