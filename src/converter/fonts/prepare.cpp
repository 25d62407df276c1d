// The font preparation pass of the conversion: before the copy every font of the input is
// examined, and what the output must carry for it is recorded in its font reference.
#include <algorithm>
#include <cstring>
#include <numeric>
#include <string>
#include <string_view>

#include "base/error.h"
#include "base/messagecodes.h"
#include "base/text.h"
#include "base/trace.h"
#include "converter/converter.h"
#include "converter/fonts/fontref.h"
#include "converter/fonts/fontwriter.h"
#include "converter/hooks/keytags.h"
#include "converter/reporting.h"
#include "fonts/installed/fontcollection.h"
#include "fonts/installed/installedfont.h"
#include "fonts/programs/fontprogram.h"
#include "fonts/programs/cffprogram.h"
#include "fonts/programs/opentypeprogram.h"
#include "fonts/programs/truetypeprogram.h"
#include "text/cmaps/cmapencoding.h"
#include "text/encodings/encoding.h"
#include "text/fonts/fontencodings.h"
#include "pdf/objects/library.h"
#include "pdf/objects/utilities.h"
#include "pdf/objects/values.h"
#include "text/cmaps/tounicode.h"
#include "text/fonts/font.h"

namespace PDF {

namespace {

constexpr const char* kPrepareComponent = "CNV";
constexpr uint32_t kMissingFontCode = MSG::kFontRequiredButMissingInFont;
constexpr uint32_t kCorruptFontsCode = MSG::kFileContainsCorruptFontsAndCannot;

bool IsStandardAlias(const std::u16string& lookupName) {
    return FindStandardFontAlias(reinterpret_cast<const unsigned short*>(lookupName.c_str())) >= 0;
}

// A simple font that gives no widths: no /Widths and no standard-14 name for its metrics.
bool LacksOwnWidths(CFont* pFont, const std::u16string& lookupName) {
    return !pFont->IsComposite() && !HasWidthsArray(pFont) && !IsStandardAlias(lookupName);
}

// A hash of the widths of a simple font (never 0; 0 for a composite font): simple fonts of the
// same widths can share one program whose advances are their widths.
std::size_t MetricsKey(CFont* pFont) {
    const double* pWidths = pFont->GetWidths();
    if (pFont->IsComposite() || pWidths == nullptr)
        return 0;
    const int n = std::min(std::max(pFont->GetCodeCount(), 0), 256);
    const std::string_view key(reinterpret_cast<const char*>(pWidths), static_cast<size_t>(n) * sizeof(double));
    return std::max<std::size_t>(std::hash<std::string_view>{}(key), 1);
}

BSE::IError* MissingFontError(const std::u16string& name) {
    auto* pError = new BSE::CError(kMissingFontCode);
    pError->Add("font", Ucs(name));
    return pError;
}

// An installed OpenType program (a CJK font, say) loses its vertical origins, which only
// vertical layout in the font's own right reads (in a PDF the font's W2 and DW2 give them), so
// that it is subset to the shown glyphs as other programs are.
void DropVerticalOrigins(CFontProgram* pProgram) {
    if (auto* pOpenType = dynamic_cast<CFontProgramOpenType*>(pProgram))
        pOpenType->GetTablePart().GetModel().RemoveTable(TTF::MakeTag("VORG"));
}

// The Unicode a program maps: the ranges of the basic plane sorted, the groups above it.
SUnicodeCoverage GetCoverage(CFontProgram* pProgram) {
    CToUnicode::CRangeList unicodeToGlyph;
    CToUnicode::CRangeList glyphToUnicode;
    pProgram->GetUnicodeRanges(unicodeToGlyph, glyphToUnicode);
    SUnicodeCoverage coverage;
    std::vector<SCodeRange>& sorted = coverage.m_basic;
    sorted.assign(unicodeToGlyph.GetData(), unicodeToGlyph.GetData() + unicodeToGlyph.GetCount());
    std::sort(sorted.begin(), sorted.end(), [](const SCodeRange& a, const SCodeRange& b) { return a.m_nFirst < b.m_nFirst; });
    pProgram->GetSupplementaryGroups(coverage.m_supplementary);
    return coverage;
}

// The glyph the coverage gives a code point; 0xFFFFFFFF when it has none.
uint32_t CoveredGlyph(const SUnicodeCoverage& coverage, char32_t nCodePoint) {
    if (nCodePoint > 0xFFFF)
        return FindCodePointGlyph(coverage.m_supplementary, nCodePoint);
    return MapCodeByRanges(coverage.m_basic.data(), static_cast<int>(coverage.m_basic.size()), nCodePoint);
}

// A font whose BaseFont is not valid UTF-8 (names of PDF/A-2 and later must be) is renamed by
// the font layer: subset tags off, the program's tag in front. A name the locale cannot read
// either is first written as UTF-8 of its Latin-1 reading (GetFontName), so that the font
// keeps a name.
void RenameNonUtf8Font(CFont* pFont) {
    const char* szBaseFont = pFont->GetBaseFontName();
    if (szBaseFont == nullptr || *szBaseFont == 0 || BSE::Utf8ToUtf16(szBaseFont, BSE::kZeroTerminated, nullptr, 0) != 0)
        return;
    const unsigned short* pName = pFont->GetName();
    if (pName == nullptr || pName[0] == 0) {
        CObject* pDictionary = pFont->GetObject();
        const std::u16string name = GetFontName(pFont);
        if (pDictionary == nullptr || name.empty())
            return;
        const std::string utf8 =
            BSE::Utf16ToUtf8Text(reinterpret_cast<const unsigned short*>(name.data()), name.size());
        pDictionary->AddEntry("BaseFont", CObjectPtr(new CNameObject(utf8.c_str())));
    }
    pFont->UpdateFontName();
    // A direct dictionary, found by its content, is found by the new one too (a page kept since
    // the analysis, such as one whose Parent was repaired, holds it renamed).
    if (CDocument* pDocument = pFont->GetDocument())
        pDocument->NoteFontDictionaryChanged(pFont);
}

} // namespace

std::u16string GetInstalledFontName(const CInstalledFont* pInstalled) {
    const auto& name = pInstalled->m_mainName;
    const unsigned short* p = name.GetData();
    return p == nullptr ? std::u16string() : std::u16string(reinterpret_cast<const char16_t*>(p), name.GetLength());
}

bool CConverter::HasFontWithoutProgram() {
    CDocument* pInput = GetInput();
    if (pInput == nullptr)
        return false;
    bool bMissing = false;
    pInput->ForEachCachedFont([&bMissing](CFont* p) {
        if (bMissing || p == nullptr || p->IsCIDFont() || p->IsType3())
            return;
        CFontDescriptor* pDescriptor = p->GetFontDescriptor();
        bMissing = pDescriptor == nullptr || CFontDescriptor::LoadFontProgram(pDescriptor, p) == nullptr;
    });
    return bMissing;
}

CFontRef* CConverter::Unparked(CFontRef* pRef) const {
    CFontDescRef* pDescRef = pRef->m_pDescRef;
    if (pDescRef == nullptr || m_bPreparingFonts)
        return pRef;
    if (pDescRef->IsParked()) {
        pDescRef->Unpark();
        if (!pDescRef->m_bParkListed) {
            pDescRef->m_bParkListed = 1;
            m_unparkedDescRefs.push_back(pDescRef);
        }
    }
    pDescRef->m_nLastUse = m_nParkInterval;
    return pRef;
}

CFontRef* CConverter::LookUpFontRef(CFont* pFont) const {
    const auto indexed = m_fontRefs.begin() + static_cast<std::ptrdiff_t>(m_nIndexedRefs);
    auto at = std::lower_bound(m_fontRefs.begin(), indexed, pFont, [](const std::unique_ptr<CFontRef>& p, CFont* pF) {
        return std::less<CFont*>()(p->m_pFont, pF);
    });
    if (at != indexed && (*at)->m_pFont == pFont)
        return at->get();
    return m_fontRefByFont.Find(pFont).m_pRef;
}

CFontRef* CConverter::GetFontRef(CFont* pFont) {
    if (CFontRef* pRef = LookUpFontRef(pFont))
        return Unparked(pRef);
    m_fontRefs.push_back(MakeFontRef(pFont));
    CFontRef* pRef = m_fontRefs.back().get();
    m_fontRefByFont.Insert(SFontRefSlot{pRef});
    return pRef;
}

CFontRef* CConverter::FindFontRef(CFont* pFont) const {
    CFontRef* pRef = LookUpFontRef(pFont);
    return pRef == nullptr ? nullptr : Unparked(pRef);
}

void CConverter::IndexFontRefs() {
    const auto nRefs = static_cast<uint32_t>(m_fontRefs.size());
    // The references by font: order[i] is the position before of the one at i.
    std::vector<uint32_t> order(nRefs);
    std::iota(order.begin(), order.end(), 0u);
    std::sort(order.begin(), order.end(), [this](uint32_t a, uint32_t b) {
        return std::less<CFont*>()(m_fontRefs[a]->m_pFont, m_fontRefs[b]->m_pFont);
    });
    std::vector<uint32_t> position(nRefs);
    for (uint32_t i = 0; i < nRefs; ++i)
        position[order[i]] = i;
    // Each descriptor reference's members, in the order they were made.
    for (const auto& pDescRef : m_fontDescRefs)
        pDescRef->m_nRefCount = 0;
    for (const auto& pRef : m_fontRefs)
        if (pRef->m_pDescRef != nullptr)
            ++pRef->m_pDescRef->m_nRefCount;
    uint32_t nMembers = 0;
    for (const auto& pDescRef : m_fontDescRefs) {
        pDescRef->m_nFirstRef = nMembers;
        nMembers += pDescRef->m_nRefCount;
        pDescRef->m_nRefCount = 0;
    }
    std::vector<uint32_t> members(nMembers);
    for (uint32_t i = 0; i < nRefs; ++i)
        if (CFontDescRef* pDescRef = m_fontRefs[i]->m_pDescRef)
            members[pDescRef->m_nFirstRef + pDescRef->m_nRefCount++] = position[i];
    m_descRefMembers = std::move(members);
    std::vector<std::unique_ptr<CFontRef>> sorted(nRefs);
    for (uint32_t i = 0; i < nRefs; ++i)
        sorted[i] = std::move(m_fontRefs[order[i]]);
    m_fontRefs = std::move(sorted);
    m_nIndexedRefs = nRefs;
    m_fontRefByFont.Clear();
}

std::vector<CFontRef*> CConverter::RefsOfDescRef(const CFontDescRef* pDescRef) const {
    std::vector<CFontRef*> refs;
    for (uint32_t i = 0; i < pDescRef->m_nRefCount; ++i)
        refs.push_back(m_fontRefs[m_descRefMembers[pDescRef->m_nFirstRef + i]].get());
    // The references made after the index (all before it) are looked at one by one.
    for (size_t i = m_nIndexedRefs; i < m_fontRefs.size(); ++i)
        if (m_fontRefs[i]->m_pDescRef == pDescRef)
            refs.push_back(m_fontRefs[i].get());
    return refs;
}

void CConverter::ReparkFontPrograms() noexcept {
    const uint32_t nInterval = ++m_nParkInterval;
    auto park = [](CFontDescRef* pDescRef) {
        try {
            // A subset tag is given only when the descriptor is written.
            pDescRef->Park(nullptr, !pDescRef->m_pDescriptor.IsNull());
        } catch (...) {
            // The program stays parsed.
        }
        pDescRef->m_bParkListed = 0;
    };
    auto isLarge = [](const CFontDescRef* pDescRef) {
        return pDescRef->m_bLargeFileProgram ||
               (pDescRef->m_pOwnedProgram != nullptr && pDescRef->m_nParkedBytes >= kLargeParkedProgram);
    };
    // The large programs not used lately, the most recently used first (none when the list
    // cannot be made: they are parked as the others).
    std::vector<CFontDescRef*> large;
    try {
        for (CFontDescRef* pDescRef : m_unparkedDescRefs)
            if (pDescRef->m_nLastUse + 1 < nInterval && isLarge(pDescRef))
                large.push_back(pDescRef);
    } catch (...) {
        large.clear();
    }
    std::stable_sort(large.begin(), large.end(),
                     [](const CFontDescRef* a, const CFontDescRef* b) { return a->m_nLastUse > b->m_nLastUse; });
    std::size_t nLargeKept = 0, nBytes = 0;
    for (CFontDescRef* pDescRef : large) {
        if (nBytes + pDescRef->m_nParkedBytes > kLargeProgramsKept)
            break;
        nBytes += pDescRef->m_nParkedBytes;
        ++nLargeKept;
    }
    auto keptLarge = [&large, nLargeKept](const CFontDescRef* pDescRef) {
        return std::find(large.begin(), large.begin() + static_cast<std::ptrdiff_t>(nLargeKept), pDescRef) !=
               large.begin() + static_cast<std::ptrdiff_t>(nLargeKept);
    };
    size_t nKept = 0;
    for (CFontDescRef* pDescRef : m_unparkedDescRefs) {
        const bool bStays = pDescRef->m_nLastUse + 1 >= nInterval || (nLargeKept > 0 && keptLarge(pDescRef));
        if (bStays)
            m_unparkedDescRefs[nKept++] = pDescRef;
        else
            park(pDescRef);
    }
    m_unparkedDescRefs.resize(nKept);
}

namespace {

// How many descriptor references point to each program.
std::unordered_map<const CFontProgram*, int> CountProgramHolders(
    const std::vector<std::unique_ptr<CFontDescRef>>& descRefs) {
    std::unordered_map<const CFontProgram*, int> holders;
    for (const auto& pDescRef : descRefs)
        if (pDescRef->m_pProgram != nullptr)
            ++holders[pDescRef->m_pProgram];
    return holders;
}

// The programs of font files around the steps of a preparation pass: the step's font has its
// reference's program parsed for the step, parked after it when no other reference holds it
// parsed (the references holding each program parsed are counted when the pass begins and
// follow what each step changes: only the step's own reference changes, new ones are added).
class CPassParking {
public:
    explicit CPassParking(CConverter& converter)
        : m_converter(converter), m_holders(CountProgramHolders(converter.m_fontDescRefs)) {}
    void Before(CFont* pFont) {
        m_nDescRefs = m_converter.m_fontDescRefs.size();
        CFontRef* pRef = m_converter.FindFontRef(pFont);
        m_pDescRef = pRef != nullptr ? pRef->m_pDescRef : nullptr;
        if (m_pDescRef != nullptr && m_pDescRef->IsParked()) {
            m_pDescRef->Unpark();
            Hold(m_pDescRef->m_pProgram, 1);
        }
        m_pProgram = m_pDescRef != nullptr ? m_pDescRef->m_pProgram : nullptr;
    }
    void After(CFont* pFont) {
        if (m_pDescRef != nullptr && m_pDescRef->m_pProgram != m_pProgram) {
            Hold(m_pProgram, -1);
            Hold(m_pDescRef->m_pProgram, 1);
        }
        for (size_t i = m_nDescRefs; i < m_converter.m_fontDescRefs.size(); ++i)
            Hold(m_converter.m_fontDescRefs[i]->m_pProgram, 1);
        CFontRef* pRef = m_converter.FindFontRef(pFont);
        Park(m_pDescRef, pFont);
        Park(pRef != nullptr ? pRef->m_pDescRef : nullptr, pFont);
    }

private:
    void Hold(const CFontProgram* pProgram, int n) {
        if (pProgram != nullptr)
            m_holders[pProgram] += n;
    }
    void Park(CFontDescRef* pDescRef, CFont* pFont) {
        if (pDescRef == nullptr || pDescRef->IsParked() || pDescRef->m_pProgram == nullptr ||
            pDescRef->m_pOwnedProgram != nullptr || m_holders[pDescRef->m_pProgram] != 1)
            return;
        CFontDescriptor* pDescriptor = pFont->GetFontDescriptor();
        CFontFile* pFile = pDescriptor != nullptr ? pDescriptor->GetFontFile(pFont) : nullptr;
        const CFontProgram* pProgram = pDescRef->m_pProgram;
        if (pDescriptor != nullptr && !m_converter.KeepsProgramParsed(pDescRef, pFile) && pDescRef->Park(pFile, false))
            Hold(pProgram, -1);
    }

    CConverter& m_converter;
    std::unordered_map<const CFontProgram*, int> m_holders;
    size_t m_nDescRefs = 0;
    CFontDescRef* m_pDescRef = nullptr;
    const CFontProgram* m_pProgram = nullptr;
};

} // namespace

void CConverter::ParkFontPrograms() {
    if (!m_parkFontPrograms)
        return;
    // A program that several references point to stays parsed.
    std::unordered_map<const CFontProgram*, int> holders = CountProgramHolders(m_fontDescRefs);
    for (const auto& pRef : m_fontRefs) {
        CFont* pFont = pRef->m_pFont;
        CFontDescRef* pDescRef = pRef->m_pDescRef;
        if (pDescRef == nullptr || pDescRef->m_pProgram == nullptr || pDescRef->IsParked() ||
            holders[pDescRef->m_pProgram] != 1)
            continue;
        CFontFile* pFile = nullptr;
        if (pDescRef->m_pOwnedProgram == nullptr) {
            CFontDescriptor* pDescriptor = pFont->GetFontDescriptor();
            pFile = pDescriptor != nullptr ? pDescriptor->GetFontFile(pFont) : nullptr;
        }
        if (pFile != nullptr && KeepsProgramParsed(pDescRef, pFile)) {
            // Listed for the copy's release points as if the copy had parsed it again.
            if (!pDescRef->m_bParkListed) {
                pDescRef->m_bParkListed = 1;
                m_unparkedDescRefs.push_back(pDescRef);
            }
            pDescRef->m_nLastUse = m_nParkInterval;
        } else {
            pDescRef->Park(pFile, false);
        }
        UnloadFontObjects(pFont);
    }
}

bool CConverter::KeepsProgramParsed(CFontDescRef* pDescRef, CFontFile* pFile) {
    if (pDescRef->m_pOwnedProgram != nullptr || pDescRef->m_pProgram == nullptr || pFile == nullptr)
        return false;
    if (pDescRef->m_bLargeFileProgram)
        return pDescRef->m_pFile == pFile;
    // Only a program that the file keeps parsed (the reference holds it) and could park.
    if (!pFile->HasParsedProgram() || !pFile->IsProgramKept() || pFile->IsProgramParked() ||
        CFontFile::GetFontProgram(pFile) != pDescRef->m_pProgram)
        return false;
    CObject* pStream = pFile->GetObject();
    if (pStream == nullptr || !pStream->IsStream())
        return false;
    int64_t nLength = pFile->GetDecodedLength();
    if (nLength < 0) {
        BSE::CObjectPtr<IByteStream> pRaw(pStream->GetStream());
        nLength = pRaw.IsNull() ? 0 : pRaw->GetLength();
    }
    if (nLength < static_cast<int64_t>(kLargeFileProgram) ||
        static_cast<uint64_t>(nLength) > kLargeProgramsKept - m_nLargeFileBytes)
        return false;
    const auto nBytes = static_cast<std::size_t>(nLength);
    m_nLargeFileBytes += nBytes;
    pDescRef->m_pFile = pFile;
    pDescRef->m_bLargeFileProgram = 1;
    pDescRef->m_nParkedBytes = nBytes;
    return true;
}

void CConverter::ClearFontPreparation() {
    m_fontDescRefByDescriptor.clear();
    m_advanceRecords.clear();
    m_fontDescRefByInstalledName.clear();
    m_fontDescRefByKey.clear();
    m_installedCoverage.clear();
    m_preparedFonts.clear();
    m_descriptorGroups.clear();
    m_groupedPositions.clear();
    m_descriptorBits.clear();
    std::vector<std::pair<int64_t, CFont*>>().swap(m_fontByDescriptorDict);
    std::vector<int64_t>().swap(m_sharedDescriptorDicts);
    std::vector<int64_t>().swap(m_sharedFontFiles);
    std::vector<SFontDue>().swap(m_fontsDue);
    std::vector<SFontPages>().swap(m_fontPages);
    std::vector<CFont*>().swap(m_fontsDone);
    m_nFontReleasePage = 0;
    m_unparkedDescRefs.clear();
    m_nParkInterval = 0;
    m_nLargeFileBytes = 0;
    m_fontDescRefs.clear();
    m_fontRefByFont.Clear();
    m_nIndexedRefs = 0;
    std::vector<uint32_t>().swap(m_descRefMembers);
    m_fontRefs.clear();
    m_fontInstances.clear();
    m_fontCollection.reset();
}

CInstalledFontCollection* CConverter::GetInstalledFonts() {
    if (m_fontDirectories.empty())
        return CLibrary::GetInstance()->GetInstalledFontCollection();
    if (!m_fontCollection) {
        m_fontCollection = std::make_unique<CInstalledFontCollection>(false);
        for (const std::string& dir : m_fontDirectories)
            m_fontCollection->AddDirectory(dir.c_str());
    }
    return m_fontCollection.get();
}

CInstalledFont* CConverter::FindInstalledFont(CFont* pFont, unsigned int& nFlags) {
    nFlags = 0;
    CInstalledFontCollection* pCollection = GetInstalledFonts();
    if (pCollection == nullptr)
        return nullptr;
    const CCodeSet* pUsed = m_usedCodes.FindRecorded(pFont);
    return pCollection->GetNearestFont(pFont, &m_fontInstances, nFlags, pUsed);
}

CFontProgram* CConverter::LoadInstalledProgram(CInstalledFont* pInstalled) {
    return pInstalled->CreateProgram();
}

void CConverter::CShownCodes::Take(CValidator::CFontPropsMap& props) {
    Clear();
    m_entries.reserve(props.size());
    // Each record's node goes as the record moves into the table.
    while (!props.empty()) {
        auto node = props.extract(props.begin());
        m_entries.emplace_back(node.key(), std::move(node.mapped()));
    }
    CValidator::CFontPropsMap().swap(props);
    std::sort(m_entries.begin(), m_entries.end(),
              [](const auto& a, const auto& b) { return std::less<const CFont*>()(a.first, b.first); });
}

const CCodeSet* CConverter::CShownCodes::Find(const CFont* pFont) const {
    auto at = std::lower_bound(m_entries.begin(), m_entries.end(), pFont, [](const auto& entry, const CFont* p) {
        return std::less<const CFont*>()(entry.first, p);
    });
    return at != m_entries.end() && at->first == pFont ? &at->second : nullptr;
}

CConverter::SFontStep::SFontStep(CDocument* pInput, CFont* pFont) : m_pFont(pFont) {
    pInput->ReleaseFontPrograms();
}

CConverter::SFontStep::~SFontStep() {
    UnloadFontObjects(m_pFont);
}

void CConverter::PrepareFonts() {
    CDocument* pInput = GetInput();
    if (pInput == nullptr)
        return;
    // Nothing here keeps a pointer to a descriptor or font file from one font to the next:
    // each font's release point lets its idle ones go (as the analysis's did), and the next
    // step on the font reads them again.
    pInput->ReleaseIdleDescriptors();
    std::vector<CFont*>& fonts = m_preparedFonts;
    fonts.clear();
    m_descriptorGroups.clear();
    m_groupedPositions.clear();
    m_descriptorBits.clear();
    pInput->ForEachCachedFont([&fonts](CFont* p) {
        if (p != nullptr && !p->IsCIDFont())
            fonts.push_back(p);
    });
    // Each pass over the fonts is a release point before every font: no program pointer is
    // held from one font to the next (a reference that keeps one keeps its program), and the
    // objects a step loaded for a font go after it (the next pass reads them again), so that
    // the passes hold the objects of one font at a time.
    auto eachFont = [&fonts, pInput](auto step) {
        for (CFont* pFont : fonts) {
            SFontStep release(pInput, pFont);
            step(pFont);
        }
    };
    // From the choice of programs on, the programs of font files that the references keep are
    // parked between the steps on their fonts (CPassParking).
    ScopedObjectAssignment<bool> preparing(m_bPreparingFonts, m_parkFontPrograms);
    auto eachFontParking = [this, &eachFont](auto step) {
        if (!m_parkFontPrograms) {
            eachFont(step);
            return;
        }
        CPassParking parking(*this);
        eachFont([&parking, &step](CFont* pFont) {
            parking.Before(pFont);
            step(pFont);
            parking.After(pFont);
        });
    };
    // Every font has its reference, through which the copy repairs it and writes its ToUnicode
    // (the check of the text mappings, which makes those of fonts it reads, stops at the first
    // font whose text it finds unreadable).
    for (CFont* pFont : fonts)
        GetFontRef(pFont);
    GroupDescriptorFonts();
    if (!m_keepEmbeddedFontPrograms)
        eachFont([this](CFont* pFont) {
            if (!pFont->IsType3())
                ReplaceByIdenticalInstalledFont(pFont);
        });
    eachFont([this](CFont* pFont) { CheckConvertibleFont(pFont); });
    eachFont([this](CFont* pFont) { PrepareTrueTypeCMap(pFont); });
    ShareDescriptorFlags();
    eachFont([this](CFont* pFont) { CheckFontEncoding(pFont); });
    RemoveInvisibleDefectivePrograms();
    eachFontParking([this](CFont* pFont) {
        if (pFont->IsType3())
            return;
        ChooseFontProgram(pFont);
        CheckSubstituteEncoding(pFont);
        if (pFont->m_nProblems & 0x2)
            ReencodeFont(pFont);
    });
    eachFont([this](CFont* pFont) { DropUnreadableProgram(pFont); });
    SeparateMixedKinds();
    eachFontParking([this](CFont* pFont) { FinishFontProgram(pFont); });
    SetDescriptorFlags();
    if (m_compliance.GetLevel() >= 2)
        eachFontParking([this](CFont* pFont) { CompleteUnicode(pFont); });
    pInput->ReleaseFontPrograms();
    m_bPreparingFonts = false;
    ParkFontPrograms();
    IndexFontRefs();
    // The preparation's groupings served it alone.
    std::vector<SDescriptorGroup>().swap(m_descriptorGroups);
    std::vector<uint32_t>().swap(m_groupedPositions);
    decltype(m_descriptorBits)().swap(m_descriptorBits);
    // The copy reads the new flags of descriptors alone (fontdicts.cpp).
    std::erase_if(m_fontDescRefByDescriptor, [](const auto& entry) { return entry.second->m_nNewFlags == 0; });
    // The copy finds the fonts of descriptors through m_fontByDescriptorDict.
    std::vector<CFont*>().swap(m_preparedFonts);
    // The codes the analysis saw shown served the decisions only.
    m_usedCodes.Clear();
    // The fonts' decisions are made: the objects that the analysis and the passes loaded go
    // until a page requests its fonts again, and with them the descriptors and font files
    // that nothing keeps.
    pInput->ReleaseIdleDescriptors();
    pInput->ReleaseUnusedFonts(true);
}

namespace {

// The values a sorted vector holds more than once, each once, sorted.
std::vector<int64_t> RepeatedValues(const std::vector<int64_t>& sorted) {
    std::vector<int64_t> repeated;
    for (size_t i = 1; i < sorted.size(); ++i)
        if (sorted[i] == sorted[i - 1] && (repeated.empty() || repeated.back() != sorted[i]))
            repeated.push_back(sorted[i]);
    repeated.shrink_to_fit();
    return repeated;
}

// Whether the copy of a composite font's embedded CMap must be written for the collection its
// descendant's copy says. The analysis of the input compares the two only where the descendant
// has its Registry and its Ordering as strings; one that lost either (a damaged key, a value of
// another kind, a damaged string) has the CMap's written for it (WriteLostCollection), and the
// other, a plain string of another collection, or a Supplement above the CMap's (compared from
// part 2 on) then leaves the copies of the two at odds.
bool CollectionRepairLeavesTheCMapAtOdds(CObject* pDict, int nPart) {
    CObjectPtr pEncoding = GetEntry(pDict, "Encoding");
    if (pEncoding.IsNull() || !pEncoding->IsStream())
        return false;
    CObjectPtr pCMapInfo = DirectValue(GetEntry(pEncoding.Get(), "CIDSystemInfo").Get());
    if (!pCMapInfo.IsNull() && pCMapInfo->IsArray())
        pCMapInfo = pCMapInfo->GetSize() > 0 ? DirectValue((*pCMapInfo)[0].Get()) : CObjectPtr();
    CObjectPtr pDescendant =
        DirectValue(GetElement(DirectValue(GetEntry(pDict, "DescendantFonts").Get()).Get(), 0).Get());
    CObjectPtr pInfo = DirectValue(GetEntry(pDescendant.Get(), "CIDSystemInfo").Get());
    if (pCMapInfo.IsNull() || !pCMapInfo->IsDictionary() || pInfo.IsNull() || !pInfo->IsDictionary())
        return false;
    CObjectPtr pRegistry = DirectValue(GetEntry(pInfo.Get(), "Registry").Get());
    CObjectPtr pOrdering = DirectValue(GetEntry(pInfo.Get(), "Ordering").Get());
    if (!pRegistry.IsNull() && pRegistry->IsString() && !pOrdering.IsNull() && pOrdering->IsString())
        return false;
    for (const char* szKey : {"Registry", "Ordering"}) {
        CObjectPtr pValue = std::strcmp(szKey, "Registry") == 0 ? pRegistry : pOrdering;
        CObjectPtr pCMapValue = DirectValue(GetEntry(pCMapInfo.Get(), szKey).Get());
        if (IsPlainAsciiCollectionText(pValue.Get()) && !pCMapValue.IsNull() && pCMapValue->IsString() &&
            PlainAsciiText(pValue.Get()) != PlainAsciiText(pCMapValue.Get()))
            return true;
    }
    auto supplement = [](CObject* pCollection) -> int64_t {
        CObjectPtr p = DirectValue(GetEntry(pCollection, "Supplement").Get());
        return !p.IsNull() && p->GetType() == eInteger ? p->GetIntegerValue() : 0;
    };
    return nPart >= 2 && supplement(pInfo.Get()) > supplement(pCMapInfo.Get());
}

} // namespace

void CConverter::GroupDescriptorFonts() {
    // Per font with a descriptor: the descriptor, the font's position and its descriptor
    // dictionary's key. The descriptor is read for one font at a time (it may go as an idle one
    // at the font's release point).
    struct SEntry {
        CFontDescriptor::TIdentity m_descriptor;
        int64_t m_nDictionary;
        uint32_t m_nPosition;
    };
    std::vector<SEntry> entries;
    entries.reserve(m_preparedFonts.size());
    // Per font whose descriptor names a font file: the file and the descriptor dictionary.
    std::vector<std::pair<int64_t, int64_t>> files;
    for (size_t i = 0; i < m_preparedFonts.size(); ++i) {
        CFont* pFont = m_preparedFonts[i];
        if (const CFontDescriptor* pDescriptor = pFont->GetFontDescriptor()) {
            entries.push_back({pDescriptor->GetIdentity(), DescriptorDictKey(pDescriptor),
                               static_cast<uint32_t>(i)});
            if (const int64_t nFile = FontFileNumber(pFont); nFile > 0)
                files.emplace_back(nFile, DescriptorDictKey(pDescriptor));
        }
        UnloadFontObjects(pFont);
    }
    // The font files under more than one descriptor dictionary: their fonts read one program.
    std::sort(files.begin(), files.end());
    files.erase(std::unique(files.begin(), files.end()), files.end());
    std::vector<int64_t> fileNumbers;
    fileNumbers.reserve(files.size());
    for (const auto& file : files)
        fileNumbers.push_back(file.first);
    std::vector<std::pair<int64_t, int64_t>>().swap(files);
    m_sharedFontFiles = RepeatedValues(fileNumbers);
    std::sort(entries.begin(), entries.end(), [](const SEntry& a, const SEntry& b) {
        return a.m_descriptor < b.m_descriptor || (a.m_descriptor == b.m_descriptor && a.m_nPosition < b.m_nPosition);
    });
    m_groupedPositions.clear();
    m_groupedPositions.reserve(entries.size());
    m_descriptorGroups.clear();
    // The font of each descriptor dictionary (a dictionary may stand under several descriptors)
    // whose program the dictionary's copy holds: its first composite font in list order, else
    // its first font. A composite font's codes reach its glyphs whatever character map the
    // program has, and a simple font whose program the copy makes for it gets a descriptor of
    // its own (DescriptorDictServesAnother).
    std::vector<std::pair<int64_t, uint32_t>> firsts;
    for (const SEntry& entry : entries) {
        if (m_descriptorGroups.empty() || m_descriptorGroups.back().m_descriptor != entry.m_descriptor) {
            const auto nAt = static_cast<uint32_t>(m_groupedPositions.size());
            m_descriptorGroups.push_back({entry.m_descriptor, nAt, nAt});
        }
        firsts.emplace_back(entry.m_nDictionary, entry.m_nPosition);
        m_groupedPositions.push_back(entry.m_nPosition);
        ++m_descriptorGroups.back().m_nEnd;
    }
    // The dictionaries of more than one font.
    std::vector<int64_t> dictionaries;
    dictionaries.reserve(entries.size());
    for (const SEntry& entry : entries)
        dictionaries.push_back(entry.m_nDictionary);
    std::vector<SEntry>().swap(entries);
    std::sort(dictionaries.begin(), dictionaries.end());
    m_sharedDescriptorDicts = RepeatedValues(dictionaries);
    std::vector<int64_t>().swap(dictionaries);
    m_descriptorGroups.shrink_to_fit();
    std::sort(firsts.begin(), firsts.end(), [this](const auto& a, const auto& b) {
        const bool bA = m_preparedFonts[a.second]->IsComposite(), bB = m_preparedFonts[b.second]->IsComposite();
        return a.first != b.first ? a.first < b.first : bA != bB ? bA : a.second < b.second;
    });
    firsts.erase(std::unique(firsts.begin(), firsts.end(), [](const auto& a, const auto& b) { return a.first == b.first; }),
                 firsts.end());
    std::vector<std::pair<int64_t, CFont*>> fontByDict;
    fontByDict.reserve(firsts.size());
    for (const auto& [pDictionary, nPosition] : firsts)
        fontByDict.emplace_back(pDictionary, m_preparedFonts[nPosition]);
    m_fontByDescriptorDict = std::move(fontByDict);
}

std::span<const uint32_t> CConverter::FontsOfDescriptor(const CFontDescriptor* pDescriptor) const {
    if (pDescriptor == nullptr)
        return {};
    const CFontDescriptor::TIdentity id = pDescriptor->GetIdentity();
    auto it = std::lower_bound(m_descriptorGroups.begin(), m_descriptorGroups.end(), id,
                               [](const SDescriptorGroup& g, CFontDescriptor::TIdentity key) {
                                   return g.m_descriptor < key;
                               });
    if (it == m_descriptorGroups.end() || it->m_descriptor != id)
        return {};
    return FontsOfGroup(*it);
}

void CConverter::ShareDescriptorFlags() {
    for (const SDescriptorGroup& group : m_descriptorGroups) {
        const std::span<const uint32_t> positions = FontsOfGroup(group);
        if (positions.size() < 2)
            continue;
        uint32_t nBits = 0;
        bool bReplaced = false;
        for (size_t i : positions) {
            CFont* pFont = m_preparedFonts[i];
            nBits |= pFont->m_nProblems & 0xFFFF;
            const CFontRef* pRef = FindFontRef(pFont);
            bReplaced = bReplaced || (pRef != nullptr && pRef->m_bReplaced);
        }
        for (size_t i : positions) {
            CFont* pFont = m_preparedFonts[i];
            pFont->m_nProblems |= nBits;
            if (bReplaced)
                GetFontRef(pFont)->m_bReplaced = 1;
        }
        MergeSharedDescendantCodes(positions);
    }
}

void CConverter::MergeSharedDescendantCodes(std::span<const uint32_t> positions) {
    // Type0 fonts over one descendant show the codes of each other.
    std::unordered_map<const CObject*, std::vector<CFont*>> byDescendant;
    for (size_t i : positions) {
        CFont* pFont = m_preparedFonts[i];
        CObject* pDict = pFont->IsComposite() ? pFont->GetDictionary() : nullptr;
        CObjectPtr pDescendants = pDict != nullptr ? (*pDict)["DescendantFonts"] : CObjectPtr();
        CObjectPtr pFirst = pDescendants && pDescendants->IsArray() ? (*pDescendants)[0] : CObjectPtr();
        if (pFirst)
            byDescendant[pFirst.Get()].push_back(pFont);
    }
    for (auto& [pDescendant, fonts] : byDescendant) {
        (void)pDescendant;
        if (fonts.size() < 2)
            continue;
        int nCount = 0;
        for (CFont* pFont : fonts)
            nCount = std::max(nCount, pFont->GetCodeCount());
        CCodeSet merged(nCount);
        for (CFont* pFont : fonts) {
            const CCodeSet& used = pFont->GetUsedCodes();
            for (int c = 0; c < pFont->GetCodeCount(); ++c)
                if (used.Test(c))
                    merged.Set(c);
        }
        for (CFont* pFont : fonts) {
            CCodeSet& used = pFont->GetUsedCodes();
            for (int c = 0; c < pFont->GetCodeCount(); ++c)
                if (merged.Test(c))
                    used.Set(c);
        }
    }
}

void CConverter::DropFontText(CFont* pFont) {
    CFontRef* pRef = GetFontRef(pFont);
    pRef->m_bTextDropped = 1;
    pFont->m_nProblems = 0;
    // The text disappears from the output: the mask must see it.
    ReportEvent(1, 0x1000004, MSG::kTextOfFontIsNotWritten, "font", GetFontName(pFont));
}

void CConverter::CheckConvertibleFont(CFont* pFont) {
    CObject* pDict = pFont->GetDictionary();
    if (pDict == nullptr)
        return;
    // A composite font without an encoding that names or holds a CMap (a damaged key, a value of
    // another kind) is one viewers draw no text with: its text goes, and the copy of its
    // dictionary names the CMap it was read with.
    if (pFont->IsComposite()) {
        // (A stream is asked as the entry: the value of its object is the stream's dictionary.)
        CObjectPtr pEntry = GetEntry(pDict, "Encoding");
        CObjectPtr pEncoding = DirectValue(pEntry.Get());
        if (pEncoding.IsNull() || (!pEncoding->IsName() && !pEntry->IsStream())) {
            DropFontText(pFont);
            return;
        }
        // One whose descendant is no CIDFont (DescendantFonts lost, or naming the font itself or
        // a stream: a damaged reference) has no program to draw with: the copy, as it was, had no
        // CIDFont to write. Shown by invisible text only, it is converted as when visible text
        // shows it, with the program that stands in for it in a descendant of its own.
        if ((pFont->m_nProblems & fontproblems::kUsed) != 0 && !HasCIDFontDescendant(pDict))
            pFont->m_nProblems |= fontproblems::kNotEmbedded;
    }
    if (LacksOwnWidths(pFont, GetFontLookupName(GetFontName(pFont)))) {
        // A Type 1 or TrueType font is drawn with the advances of its program, as viewers draw
        // it (of the program that stands in for it when the input does not embed one): its text
        // stays, with those advances as widths.
        CObjectPtr pSubtype = (*pDict)["Subtype"];
        if (!IsName(pSubtype.Get(), "Type1") && !IsName(pSubtype.Get(), "MMType1") &&
            !IsName(pSubtype.Get(), "TrueType")) {
            DropFontText(pFont);
            return;
        }
        // The input's own program gives the widths that the copy writes.
        if (CFontDescriptor::GetFontFileKind(pFont->GetFontDescriptor()) != 0)
            pFont->m_nProblems |= 0x80;
    }
    // Entries of the ToUnicode CMap that reading skipped: the copy's CMap is written from the
    // mappings that were read, as viewers read them.
    if (IsToUnicodeRepaired(pFont)) {
        auto* pError = new BSE::CError(MSG::kValueOfTheKeyIsButMustBe_80410607);
        pError->Add("key", "ToUnicode");
        pError->Add("v1", "invalid");
        pError->Add("v2", "compliant to the ToUnicode CMap format");
        ReportEvent(2, 0x2000007, pError);
    }
    if ((pFont->m_nProblems & 0x100) == 0)
        return;
    CFontProgram* pProgram = pFont->GetFontProgram();
    if (pProgram == nullptr) {
        ReportEvent(2, 0x2000001, MSG::kEmbeddedFontProgramIsCorruptAnd, "font", GetFontName(pFont));
        return;
    }
    // A table that claimed more bytes than the program holds, or glyphs that could not be read
    // and were emptied, are damage of the input, repaired as the program is written anew.
    if (CFontFile::WasDamaged(pProgram))
        ReportEvent(2, 0x2000006, MSG::kEmbeddedFontIsCorruptAndNeedsToBeRepaired_0342852A, "font",
                    GetFontName(pFont));
    // A program repaired while it was read keeps the font only when some shown code still means
    // or draws something. A font that shows no code (one a form's resources name) has no text to
    // drop: its dictionary, still written, gets the repairs of a sound one.
    if (!CFontFile::WasRepaired(pProgram))
        return;
    CFontRef* pRef = GetFontRef(pFont);
    if (pRef->m_bReplaced)
        return;
    const IToUnicode* pMap = pFont->GetToUnicode();
    const int nGlyphs = pProgram->GetGlyphCount();
    const CCodeSet* pShown = m_usedCodes.Find(pFont);
    bool bShown = false;
    for (int c = 0; c < pRef->m_nCodeCount; ++c) {
        if (!IsCodeShown(pShown, pRef, c))
            continue;
        bShown = true;
        unsigned short units[2];
        const int n = pMap != nullptr ? pMap->GetUnicode(static_cast<unsigned short>(c), units, 2) : 0;
        if (n == 1 && IsRealUnicode(units[0], c))
            return;
        unsigned int glyph = pRef->GetGlyph(c);
        if (glyph == 0xFFFF)
            glyph = 0;
        if (static_cast<int>(glyph) < nGlyphs && pProgram->HasGlyph(static_cast<int>(glyph)))
            return;
    }
    if (bShown)
        DropFontText(pFont);
}

void CConverter::CheckFontEncoding(CFont* pFont) {
    CFontRef* pRef = FindFontRef(pFont);
    if (pRef != nullptr && pRef->m_bTextDropped)
        return;
    if (m_embedPredefinedCMaps && pFont->IsComposite())
        if (const auto* pCMap = dynamic_cast<const CStandardCMapEncoding*>(pFont->GetEncoding())) {
            const char* szName = pCMap->GetName();
            if (szName == nullptr || std::strncmp(szName, "Identity-", 9) != 0)
                pFont->m_nProblems |= 0x2;
        }
    if (pFont->IsComposite() && CollectionRepairLeavesTheCMapAtOdds(pFont->GetDictionary(), m_compliance.GetPart()))
        pFont->m_nProblems |= 0x2;
    if (m_compliance.GetPart() >= 2)
        RenameNonUtf8Font(pFont);
    if (pFont->IsType3()) {
        if ((pFont->m_nProblems & 0xFFFF) != 0)
            PrepareType3Font(pFont);
        return;
    }
    if (pFont->GetEncoding() == nullptr || pFont->GetToUnicode() == nullptr) {
        BSE_TRACE("E", kPrepareComponent, "File contains corrupt fonts with missing encodings.");
        throw new BSE::CError(kCorruptFontsCode);
    }
}

CFontDescRef* CConverter::FindKeyedDescRef(CFont* pFont, CFontDescriptor* pDescriptor, CFontDescRef* pShared) {
    char szKey[64];
    if (!GetFontKey(szKey, sizeof szKey, pFont, pDescriptor))
        return pShared;
    auto it = m_fontDescRefByKey.find(szKey);
    return it != m_fontDescRefByKey.end() ? it->second : nullptr;
}

void CConverter::ChooseFontProgram(CFont* pFont) {
    CFontRef* pExisting = FindFontRef(pFont);
    if (pExisting != nullptr && pExisting->m_bTextDropped)
        return;
    // The program is read only for a font that can need one.
    const bool bMayEmbedAll = m_embedAllFonts && (pFont->m_nProblems & 0x80000000u);
    if ((pFont->m_nProblems & 0xFFFF) == 0 && !bMayEmbedAll)
        return;
    CFontProgram* pOwnProgram = pFont->GetFontProgram();
    const bool bEmbedAll = bMayEmbedAll && pOwnProgram == nullptr;
    if ((pFont->m_nProblems & 0xFFFF) == 0 && !bEmbedAll)
        return;
    CFontRef* pRef = GetFontRef(pFont);
    CFontDescriptor* pDescriptor = pFont->GetFontDescriptor();
    if (pDescriptor != nullptr) {
        // A symbolic font whose descriptor says otherwise is re-encoded; the fonts after it with
        // the same descriptor get its work bits.
        uint32_t& nGroupBits = m_descriptorBits[pDescriptor->GetIdentity()];
        pFont->m_nProblems |= nGroupBits;
        if (!pFont->IsComposite() && pRef->m_bSymbolic && (CFontDescriptor::GetFlags(pDescriptor) & eFontSymbolic) == 0)
            pFont->m_nProblems |= 0x2;
        nGroupBits |= pFont->m_nProblems & 0xFFFF;
        auto it = m_fontDescRefByDescriptor.find(pDescriptor->GetIdentity());
        if (it != m_fontDescRefByDescriptor.end()) {
            CFontDescRef* pShared = it->second;
            if (pShared->m_bMultipleMasterInstance)
                pShared = FindKeyedDescRef(pFont, pDescriptor, pShared);
            if (pShared != nullptr &&
                (pShared->m_bShownGlyphsOnly || (pShared->m_nMetrics != 0 && MetricsKey(pFont) != 0 &&
                                                  pShared->m_nMetrics != MetricsKey(pFont))))
                pShared = nullptr;
            if (pShared != nullptr) {
                pRef->m_pDescRef = pShared;
                pShared->m_bShared = 1;
                // A program that an earlier font of this descriptor was given for want of its
                // own is this font's too: the font is written for that program as the earlier
                // one is (a non-symbolic stand-in needs an encoding the font may not have).
                if (!pShared->m_bHadProgram && pShared->m_pProgram != nullptr && !pRef->m_bReplaced)
                    FinishInstalledProgram(pFont, pRef, *pShared);
                return;
            }
        }
    }
    const bool bMustEmbed = (pFont->m_nProblems & 0x8) != 0;
    const std::u16string name = GetFontName(pFont);
    const std::u16string lookupName = GetFontLookupName(name);
    if (name.empty()) {
        BSE_TRACE("E", kPrepareComponent, "Unable to convert font that has no name.");
        throw MissingFontError(std::u16string());
    }
    auto pDescRef = std::make_unique<CFontDescRef>();
    pDescRef->m_bStandardFont = (!pFont->IsComposite() && IsStandardAlias(lookupName)) ? 1 : 0;
    pDescRef->m_bHadProgram = pOwnProgram != nullptr ? 1 : 0;
    pDescRef->m_pProgram = pOwnProgram;
    // The reference keeps the pointer (and may change the program): it stays with its font file.
    if (pOwnProgram != nullptr)
        CFontFile::KeepFontProgram(pFont, true);
    if (bMustEmbed || bEmbedAll) {
        try {
            if (!SearchInstalledProgram(pFont, pRef, *pDescRef, name, lookupName, bMustEmbed))
                return;
        } catch (BSE::IError* pError) {
            // A simple font without widths of its own that no installed font stands in for
            // loses its text (the output is still made), as one without any substitute search.
            if (pError == nullptr || pError->GetCode() != kMissingFontCode || !LacksOwnWidths(pFont, lookupName))
                throw;
            BSE::DeleteError(pError);
            DropFontText(pFont);
            return;
        }
    }
    CFontDescRef* pNew = pDescRef.get();
    m_fontDescRefs.push_back(std::move(pDescRef));
    if (pDescriptor != nullptr) {
        m_fontDescRefByDescriptor[pDescriptor->GetIdentity()] = pNew;
        char szKey[64];
        if (pNew->m_bMultipleMasterInstance && GetFontKey(szKey, sizeof szKey, pFont, pDescriptor))
            m_fontDescRefByKey[szKey] = pNew;
    }
    pRef->m_pDescRef = pNew;
}

bool CConverter::SearchInstalledProgram(CFont* pFont, CFontRef* pRef, CFontDescRef& descRef,
                                        const std::u16string& name, const std::u16string& lookupName,
                                        bool bMustEmbed) {
    BSE_TRACE("D", kPrepareComponent, "Search font %s for embedding.", InstalledFontText(Ucs(name)).c_str());
    unsigned int nFlags = 0;
    CInstalledFont* pInstalled = FindInstalledFont(pFont, nFlags);
    const IToUnicode* pOwnMap = pFont->GetToUnicode();
    if (pInstalled != nullptr && (nFlags & 0xD) == 1 && (pOwnMap == nullptr || !pOwnMap->HasMappings()))
        pInstalled = nullptr;
    if (pInstalled == nullptr) {
        if (!bMustEmbed)
            return false;
        BSE_TRACE("E", kPrepareComponent, "No installed font found for font %s.", InstalledFontText(Ucs(name)).c_str());
        throw MissingFontError(lookupName);
    }
    const std::u16string installedName = GetInstalledFontName(pInstalled);
    const bool bInstance = (nFlags & 2) != 0;
    // One program per installed font name (instances are made for one font each).
    CFontProgram* pProgram = nullptr;
    if (!bInstance && (nFlags & 0xC) == 0) {
        auto it = m_fontDescRefByInstalledName.find(installedName);
        if (it != m_fontDescRefByInstalledName.end() &&
            (it->second->m_nMetrics == 0 || MetricsKey(pFont) == 0 || it->second->m_nMetrics == MetricsKey(pFont)))
            return ShareInstalledProgram(pFont, pRef, descRef, it->second, nFlags, name, lookupName, installedName);
    }
    pProgram = LoadInstalledProgram(pInstalled);
    if (pProgram == nullptr) {
        BSE_TRACE("E", kPrepareComponent, "Unable to read font file of font %s.", InstalledFontText(Ucs(name)).c_str());
        throw MissingFontError(lookupName);
    }
    std::unique_ptr<CFontProgram> pHeld(pProgram);
    // What the installed program covers, read before it changes form.
    SUnicodeCoverage coverage = GetCoverage(pProgram);
    if (bInstance) {
        ReportEvent(0x40, 0x7000001, MSG::kSubstituteFontWithMultipleMasterFont, "font", lookupName);
        descRef.m_bMultipleMasterInstance = 1;
        descRef.m_bOwnDesign = 1;
    } else if ((nFlags & 1) == 0) {
        ReportEvent(0x20, 0x6000000, MSG::kEmbedFont, "font", installedName);
        descRef.m_bOwnDesign = 1;
    } else {
        descRef.m_bOwnDesign = 0;
        descRef.m_bSimulateBold = (nFlags & 4) ? 1 : 0;
        if ((nFlags & 0xC) == 0)
            CheckSubstituteCoverage(pFont, pRef, coverage, name);
        if (!pFont->IsComposite() && pProgram->GetOutlineFormat() == 2 && TailorSubstitute(pFont, pRef, pProgram)) {
            descRef.m_bMultipleMasterInstance = 1;
            BSE_TRACE("D", kPrepareComponent, "Tailor font %s to font %s.", InstalledFontText(Ucs(installedName)).c_str(),
                      InstalledFontText(Ucs(name)).c_str());
        } else {
            BSE_TRACE("D", kPrepareComponent, "Substitute font %s for font %s.",
                      InstalledFontText(Ucs(installedName)).c_str(), InstalledFontText(Ucs(name)).c_str());
        }
        pFont->m_nProblems |= 0x81;
        ReportEvent(0x40, 0x7000000, MSG::kSubstituteFontWith, "font", lookupName, "subst", installedName);
        if (nFlags & 8)
            ReportEvent(1, 0x1000003, MSG::kUnableToSimulateItalicStyleOf, "font", lookupName, "subst", installedName);
    }
    if (pFont->IsComposite())
        CheckIdentityGlyphs(pFont, pRef, descRef, pProgram, coverage, lookupName);
    if (m_embedType1AsCff && pProgram->GetOutlineFormat() == 1)
        if (CFontProgram* pCFF = ConvertType1ToCFF(pProgram)) {
            pHeld.reset(pCFF);
            pProgram = pCFF;
        }
    pProgram->Normalize();
    DropVerticalOrigins(pProgram);
    const CCodeSet* pUsed = m_usedCodes.FindRecorded(pFont);
    if (pUsed != nullptr && pUsed->GetCount() < pRef->m_nCodeCount)
        pUsed = nullptr;
    // An extract that kept only this font's shown glyphs serves this font alone.
    if (CFontProgram* pCFF = ExtractCFF(pProgram, pFont, pRef->m_nCodeCount, pUsed)) {
        descRef.m_bShownGlyphsOnly = pCFF->GetGlyphCount() < pProgram->GetGlyphCount() ? 1 : 0;
        pHeld.reset(pCFF);
        pProgram = pCFF;
    }
    descRef.m_pOwnedProgram = pHeld.release();
    descRef.m_pProgram = descRef.m_pOwnedProgram;
    descRef.m_nMetrics = MetricsKey(pFont);
    descRef.m_bProgramChanged = 1;
    if (!bInstance && (nFlags & 0xC) == 0 && !descRef.m_bMultipleMasterInstance && !descRef.m_bShownGlyphsOnly) {
        m_fontDescRefByInstalledName[installedName] = &descRef;
        m_installedCoverage[installedName] = std::move(coverage);
    }
    FinishInstalledProgram(pFont, pRef, descRef);
    return true;
}

bool CConverter::ShareInstalledProgram(CFont* pFont, CFontRef* pRef, CFontDescRef& descRef, CFontDescRef* pLoaded,
                                       unsigned int nFlags, const std::u16string& name,
                                       const std::u16string& lookupName, const std::u16string& installedName) {
    // The program of this name was loaded for an earlier font: the same record serves this one,
    // and this font's text is checked against it as the first font's was. A record that the
    // replacement by identical fonts made has no coverage yet: the program's is read here.
    auto itCoverage = m_installedCoverage.find(installedName);
    if (itCoverage == m_installedCoverage.end())
        itCoverage = m_installedCoverage
                         .emplace(installedName, pLoaded->m_pProgram != nullptr ? GetCoverage(pLoaded->m_pProgram)
                                                                                : SUnicodeCoverage())
                         .first;
    const SUnicodeCoverage& coverage = itCoverage->second;
    if ((nFlags & 1) == 0) {
        ReportEvent(0x20, 0x6000000, MSG::kEmbedFont, "font", installedName);
    } else {
        CheckSubstituteCoverage(pFont, pRef, coverage, name);
        pFont->m_nProblems |= 0x81;
        ReportEvent(0x40, 0x7000000, MSG::kSubstituteFontWith, "font", lookupName, "subst", installedName);
    }
    if (pFont->IsComposite() && pLoaded->m_pProgram != nullptr)
        CheckIdentityGlyphs(pFont, pRef, *pLoaded, pLoaded->m_pProgram, coverage, lookupName);
    (void)descRef;
    pLoaded->m_bShared = 1;
    pRef->m_pDescRef = pLoaded;
    if (CFontDescriptor* pDescriptor = pFont->GetFontDescriptor())
        m_fontDescRefByDescriptor[pDescriptor->GetIdentity()] = pLoaded;
    FinishInstalledProgram(pFont, pRef, *pLoaded);
    return false;
}

void CConverter::CheckSubstituteCoverage(CFont* pFont, CFontRef* pRef, const SUnicodeCoverage& coverage,
                                         const std::u16string& name) {
    const CCodeSet* pShown = m_usedCodes.Find(pFont);
    if (pRef->m_pUsedCodes == nullptr && pShown == nullptr)
        return;
    const IToUnicode* pMap = pFont->GetToUnicode();
    for (int c = 1; c < pRef->m_nCodeCount; ++c) {
        if (!IsCodeShown(pShown, pRef, c))
            continue;
        const char32_t u = CodePointOf(pMap, c);
        if (u != 0) {
            if (!IsRealUnicode(u, c) || CoveredGlyph(coverage, u) != 0xFFFFFFFF)
                continue;
            BSE_TRACE("E", kPrepareComponent, "Installed font %s is missing U+%04X.",
                      InstalledFontText(Ucs(name)).c_str(), static_cast<unsigned int>(u));
        } else {
            BSE_TRACE("E", kPrepareComponent, "Font %s cannot be substituted, because Unicode of cid %d is missing.",
                      InstalledFontText(Ucs(name)).c_str(), c);
        }
        throw MissingFontError(GetFontLookupName(name));
    }
}

bool CConverter::IsMisreadThroughBuiltInEncoding(CFont* pFont, CFontRef* pRef, CFontProgram* pProgram) {
    // (A font with an encoding of its own is read through it, and the copy writes it; an entry
    // that is an object the file lost is none. TrueType programs are judged by their own steps.)
    if (pFont->IsComposite() || pProgram == nullptr || pProgram->GetOutlineFormat() == 2 ||
        !DirectValue(GetEntry(pFont->GetDictionary(), "Encoding").Get()).IsNull())
        return false;
    const CEncoding* pEncoding = GetEncoding(pRef, pFont);
    const char* const* pBuiltIn = pProgram->GetEncoding();
    const CCodeSet* pShown = m_usedCodes.Find(pFont);
    if (pEncoding == nullptr || (pRef->m_pUsedCodes == nullptr && pShown == nullptr))
        return false;
    for (int c = 0; c < pRef->m_nCodeCount && c < 256; ++c) {
        if (!IsCodeShown(pShown, pRef, c))
            continue;
        const char* szName = pEncoding->GetGlyphName(c);
        if (szName == nullptr || *szName == 0 || std::strcmp(szName, ".notdef") == 0)
            continue;
        const char* szBuiltIn = pBuiltIn != nullptr ? pBuiltIn[c] : nullptr;
        if (szBuiltIn == nullptr || std::strcmp(szName, szBuiltIn) != 0)
            return true;
    }
    return false;
}

void CConverter::FinishInstalledProgram(CFont* pFont, CFontRef* pRef, CFontDescRef& descRef) {
    CFontProgram* pProgram = descRef.m_pProgram;
    const int nFormat = pProgram != nullptr ? pProgram->GetOutlineFormat() : 0;
    if (pFont->IsComposite()) {
        CheckJapan1Rotation(pFont, pRef);
    } else if (nFormat == 2) {
        pFont->m_nProblems |= 0x2;
        if (!descRef.m_bHadProgram)
            pRef->m_bSymbolic = (pProgram->GetFlags() & eFontSymbolic) != 0 ? 1 : 0;
    } else if (nFormat == 1 || nFormat == 3) {
        // Named glyphs over the standard encoding are renamed for the new program.
        if (const auto* pDifferences = dynamic_cast<const CDifferenceEncoding*>(pFont->GetEncoding()))
            if (const CEncoding* pBase = pDifferences->GetBaseEncoding())
                if (pBase->GetName() != nullptr && std::strcmp(pBase->GetName(), "StandardEncoding") == 0)
                    pFont->m_nProblems |= 0x2;
        // So is a font the new program's built-in encoding would misread.
        if (IsMisreadThroughBuiltInEncoding(pFont, pRef, pProgram))
            pFont->m_nProblems |= 0x2;
    }
    pFont->m_nProblems |= 0x81;
}

void CConverter::CheckIdentityGlyphs(CFont* pFont, CFontRef* pRef, const CFontDescRef& descRef,
                                     CFontProgram* pProgram, const SUnicodeCoverage& coverage,
                                     const std::u16string& lookupName) {
    // With Identity ordering the glyphs are what the text means only through the Unicode values.
    const CEncoding* pEncoding = pFont->GetEncoding();
    const char* szOrdering = pEncoding != nullptr ? pEncoding->GetOrdering() : nullptr;
    if (szOrdering != nullptr && std::strcmp(szOrdering, "Identity") != 0)
        return;
    const IToUnicode* pOwn = pFont->GetToUnicode();
    bool bUnclear = pOwn == nullptr || !pOwn->HasMappings() || coverage.IsEmpty();
    const int nGlyphs = pProgram->GetGlyphCount();
    const CCodeSet* pShown = m_usedCodes.Find(pFont);
    // A stand-in for a font without a program of its own finds each code's glyph by the code's
    // Unicode where the font's text gives characters (SetUpGlyphMap): it draws what the text
    // means where it covers the Unicode.
    const bool bByUnicode = !descRef.m_bHadProgram && !descRef.m_bOwnDesign && GivesCharacters(pOwn);
    for (int c = 0; !bUnclear && c < pRef->m_nCodeCount && c <= 0xFFFF; ++c) {
        if (!IsCodeShown(pShown, pRef, c))
            continue;
        if (bByUnicode) {
            const char32_t u = CodePointOf(pOwn, c);
            bUnclear = u == 0 || CoveredGlyph(coverage, u) == 0xFFFFFFFF;
            continue;
        }
        const unsigned int g = pRef->GetGlyph(c);
        if (static_cast<int>(g) >= nGlyphs) {
            bUnclear = true;
        } else if (g != 0) {
            const char32_t u = CodePointOf(pOwn, c);
            bUnclear = u == 0 || CoveredGlyph(coverage, u) != g;
        }
    }
    if (bUnclear)
        ReportEvent(1, 0x1000001, MSG::kTextOfFontUnclearBecauseIts, "font", lookupName);
}

bool CConverter::TailorSubstitute(CFont* pFont, CFontRef* pRef, CFontProgram* pProgram) {
    auto* pTrueType = dynamic_cast<CFontProgramTrueType*>(pProgram);
    const double* pWidths = pFont->GetWidths();
    if (pTrueType == nullptr || pWidths == nullptr)
        return false;
    const int n = std::min(pRef->m_nCodeCount, 256);
    std::vector<const char*> names;
    if (!pRef->m_bSymbolic)
        names = GetGlyphNameTable(pFont->GetEncoding(), 256);
    const std::u16string lookup = GetFontLookupName(GetFontName(pFont));
    return pTrueType->Tailor(reinterpret_cast<const unsigned short*>(lookup.c_str()), names.empty() ? nullptr : names.data(),
                             pWidths, n, pRef->m_pUsedCodes);
}

void CConverter::CheckJapan1Rotation(CFont* pFont, CFontRef* pRef) {
    CObject* pDict = pFont->GetDictionary();
    if (pDict == nullptr || pRef->m_nCodeCount <= 7887)
        return;
    CObjectPtr pDescendants = (*pDict)["DescendantFonts"];
    CObjectPtr pDescendant = pDescendants ? (*pDescendants)[0] : CObjectPtr();
    CObjectPtr pInfo = pDescendant ? (*pDescendant)["CIDSystemInfo"] : CObjectPtr();
    CObjectPtr pOrdering = pInfo ? (*pInfo)["Ordering"] : CObjectPtr();
    if (!pOrdering || pOrdering->GetStringValue() != CString("Japan1"))
        return;
    static const int kRanges[][2] = {{7887, 7915}, {8720, 9352}, {12870, 13318}, {16469, 16777}, {20961, 21069}};
    const CCodeSet* pShown = m_usedCodes.Find(pFont);
    for (const auto& range : kRanges) {
        if (pRef->m_nCodeCount <= range[0])
            break;
        for (int c = range[0]; c <= range[1] && c < pRef->m_nCodeCount; ++c) {
            if (IsCodeShown(pShown, pRef, c)) {
                ReportEvent(1, 0x1000002, MSG::kUnableToRotateGlyphsOfFont, "font", GetFontName(pFont));
                return;
            }
        }
    }
}

} // namespace PDF
