// The document-wide font checks after the walk: per font of the document's cache, embedding,
// Type 3 glyphs and widths, the ToUnicode requirement and the Unicode of the shown codes,
// CIDToGIDMap, OpenType programs and the widths against the program; then per embedded
// program of a subset font, the CIDSet and CharSet against the glyphs the content uses.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/messagecodes.h"
#include "fonts/programs/fontprogram.h"
#include "fonts/programs/opentypeprogram.h"
#include "pdf/content/charprocparser.h"
#include "pdf/document/document.h"
#include "pdf/objects/streamdata.h"
#include "text/encodings/encoding.h"
#include "text/fonts/font.h"
#include "validator/cmapparser.h"
#include "validator/contentchecks.h"

namespace PDF {

using namespace fontproblems;

namespace {

const unsigned short kEmpty[] = {0};

// The result is never null: a font without a name gives a pointer to the single zero of kEmpty, so
// callers pass it on to the messages without a test.
const unsigned short* NameOfFont(CFont* pFont) {
    const unsigned short* sz = pFont->GetName();
    return sz != nullptr ? sz : kEmpty;
}

// The private use area of the basic plane and those of planes 15 and 16. The last two code points
// of each of these planes are noncharacters, hence the ends at FFFD.
bool IsPrivateUse(uint32_t c) {
    return (c >= 0xE000 && c <= 0xF8FF) || (c >= 0xF0000 && c <= 0xFFFFD) || (c >= 0x100000 && c <= 0x10FFFD);
}

// Takes UTF-16 units and stops at the first private use character. Pairs have to be joined first,
// as planes 15 and 16 are out of reach of a single unit: DB80 DC00 gives 0x10000 + (0x380 << 10) +
// 0 = 0xF0000, which is private use. A lone surrogate stays as it is and falls in none of the
// ranges.
bool HasPrivateUse(const unsigned short* u, int n) {
    for (int i = 0; i < n; ++i) {
        uint32_t c = u[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < n && u[i + 1] >= 0xDC00 && u[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (u[i + 1] - 0xDC00);
            // Steps over the low half; the loop's own increment then steps over the high one.
            ++i;
        }
        if (IsPrivateUse(c))
            return true;
    }
    return false;
}

// A name of at least 7 bytes with '+' as the 7th.
bool Tagged(const char* sz) { return sz != nullptr && std::strlen(sz) >= 7 && sz[6] == '+'; }

// A CharSet ("/A/B/C") against a program's glyph names (a glyph without a name has a null or
// empty one): the names of the glyphs that the CharSet lacks, in glyph order, then the CharSet's
// names that no glyph has, sorted (neither with .notdef). The block: the two counts (32 bits
// each), then the names, each ended by a zero byte; empty when both lists are.
std::vector<unsigned char> CharSetMisses(const CString& s, const char* const* names, int nGlyphs) {
    // The views point into the bytes of s and the strings of names, so nothing is copied until the
    // block is built, and both must stay unchanged until then.
    std::vector<std::string_view> charset;
    const unsigned char* d = s.GetData();
    const int nLength = d != nullptr ? s.GetLength() : 0;
    // Bytes outside a name are skipped, so "/A x/B" gives A and B and drops the x.
    for (int i = 0; i < nLength;) {
        if (d[i] != '/') {
            ++i;
            continue;
        }
        int j = i + 1;
        // A name ends at white space, a control byte or a PDF delimiter. The bytes are unsigned,
        // so those above 127 belong to the name. A zero byte can't get into a name either, which
        // the zero-ended list in the block relies on.
        while (j < nLength && d[j] != '/' && d[j] > ' ' && d[j] != '(' && d[j] != ')' && d[j] != '[' &&
               d[j] != ']' && d[j] != '<' && d[j] != '>' && d[j] != '{' && d[j] != '}' && d[j] != '%')
            ++j;
        charset.emplace_back(reinterpret_cast<const char*>(d + i + 1), static_cast<size_t>(j - i - 1));
        // Stays on the byte that ended the name, since it may be the slash of the next one.
        i = j;
    }
    // The sort serves twice: unique drops only neighbouring duplicates, and the binary search
    // below needs the order.
    std::sort(charset.begin(), charset.end());
    charset.erase(std::unique(charset.begin(), charset.end()), charset.end());
    // had[k] tells whether some glyph bears charset[k], so charset must not be changed or sorted
    // again after this.
    std::vector<bool> had(charset.size());
    std::vector<std::string_view> lacking, unlisted;
    for (int g = 0; g < nGlyphs; ++g) {
        const char* szName = names[g];
        // Unnamed glyphs can't be listed in a CharSet, and .notdef is not demanded of one.
        if (szName == nullptr || szName[0] == 0 || std::strcmp(szName, ".notdef") == 0)
            continue;
        const std::string_view name(szName);
        const auto it = std::lower_bound(charset.begin(), charset.end(), name);
        if (it != charset.end() && *it == name)
            had[static_cast<size_t>(it - charset.begin())] = true;
        else
            lacking.push_back(name);
    }
    // What no glyph has marked is left over. Going through charset in its order is what makes this
    // list sorted.
    for (size_t k = 0; k < charset.size(); ++k)
        if (!had[k] && charset[k] != ".notdef")
            unlisted.push_back(charset[k]);
    std::vector<unsigned char> block;
    if (lacking.empty() && unlisted.empty())
        return block;
    // For example "/A/B" against the glyphs .notdef, A and C lacks C and has B too many: the
    // counts are 1 and 1, then come "C", 0, "B", 0, in all 8 + 4 = 12 bytes.
    const uint32_t counts[2] = {static_cast<uint32_t>(lacking.size()), static_cast<uint32_t>(unlisted.size())};
    block.resize(sizeof counts);
    std::memcpy(block.data(), counts, sizeof counts);
    for (const auto* list : {&lacking, &unlisted})
        for (std::string_view name : *list) {
            // A view carries no terminator, so the zero is added by hand; the reader in
            // CheckSubsetSets steps from name to name with strlen.
            block.insert(block.end(), name.begin(), name.end());
            block.push_back(0);
        }
    return block;
}

} // namespace

// Called at the start of each turn of both font loops. Facts therefore have to live in blocks of
// their own and must not point into a program.
void CValidator::ReleaseFontPrograms() {
    if (m_pDocument != nullptr)
        m_pDocument->ReleaseFontPrograms();
}

namespace {

// A facts block: the glyph count (32 bits), the format, the flags below, the length of the
// widths' block (32 bits); then the widths' block and the CharSet misses, when there are.
constexpr size_t kFactsHeader = 2 * sizeof(uint32_t) + 2;
// Bits of the one flags byte. The last two say which of the trailing parts were written, as a part
// that is absent leaves no bytes behind.
enum : uint8_t { kFactOpenType = 1, kFactNames = 2, kFactWidths = 4, kFactMisses = 8 };

} // namespace

// The layout is shared with Decode, and both must change together: glyph count at 0, format at 4,
// flags at 5, length of the widths at 6, data from 10. The flags for widths and misses come from
// the two arguments, not from the pointers of this object.
std::vector<unsigned char> CValidator::SProgramFacts::Encode(const std::vector<unsigned char>& widths,
                                                             const std::vector<unsigned char>& misses) const {
    const uint8_t nFlags = static_cast<uint8_t>((m_bOpenType ? kFactOpenType : 0) | (m_bNames ? kFactNames : 0) |
                                                (!widths.empty() ? kFactWidths : 0) |
                                                (!misses.empty() ? kFactMisses : 0));
    const auto nGlyphs = static_cast<uint32_t>(m_nGlyphs);
    // Lets Decode find the misses without knowing how widths are encoded: with 40 bytes of widths
    // they begin at 10 + 40 = 50.
    const auto nWidths = static_cast<uint32_t>(widths.size());
    std::vector<unsigned char> block(kFactsHeader);
    std::memcpy(block.data(), &nGlyphs, sizeof nGlyphs);
    block[sizeof nGlyphs] = m_nFormat;
    block[sizeof nGlyphs + 1] = nFlags;
    // Offset 6 is not aligned for a 32-bit value, so it is copied bytewise here and in Decode.
    std::memcpy(block.data() + sizeof nGlyphs + 2, &nWidths, sizeof nWidths);
    block.insert(block.end(), widths.begin(), widths.end());
    block.insert(block.end(), misses.begin(), misses.end());
    return block;
}

// A null block stands for a descriptor whose program could not be read, and gives the default
// facts. With a block, m_bProgram is set and the two pointers lead into the block itself, so the
// facts can be used only as long as the block exists.
CValidator::SProgramFacts CValidator::SProgramFacts::Decode(const unsigned char* pBlock) {
    SProgramFacts facts;
    if (pBlock == nullptr)
        return facts;
    uint32_t nGlyphs = 0, nWidths = 0;
    std::memcpy(&nGlyphs, pBlock, sizeof nGlyphs);
    std::memcpy(&nWidths, pBlock + sizeof nGlyphs + 2, sizeof nWidths);
    const uint8_t nFlags = pBlock[sizeof nGlyphs + 1];
    facts.m_bProgram = true;
    facts.m_nGlyphs = static_cast<int>(nGlyphs);
    facts.m_nFormat = pBlock[sizeof nGlyphs];
    facts.m_bOpenType = (nFlags & kFactOpenType) != 0;
    facts.m_bNames = (nFlags & kFactNames) != 0;
    if (nFlags & kFactWidths)
        facts.m_pWidths = pBlock + kFactsHeader;
    if (nFlags & kFactMisses)
        facts.m_pCharSetMisses = pBlock + kFactsHeader + nWidths;
    return facts;
}

// The three go together. The map holds pointers to blocks of the store, and m_lastFacts points
// into one of them; without the reset, ProgramFactsOf could go on handing out facts of a block
// that is gone. The swap with an empty map also gives up memory that a plain clear may keep.
void CValidator::ForgetProgramFacts() {
    decltype(m_ProgramFacts)().swap(m_ProgramFacts);
    m_FactsStore.Clear();
    m_lastFactsDescriptor.reset();
}

// Loads the program at each call, but notes its facts just at the first call for a descriptor.
// Returns null when the font has no descriptor or its program can't be loaded.
CFontProgram* CValidator::ReadProgramNotingFacts(CFont* pFont) {
    CFontDescriptor* pFD = pFont != nullptr ? pFont->GetFontDescriptor() : nullptr;
    if (pFD == nullptr)
        return nullptr;
    CFontProgram* pProgram = CFontDescriptor::LoadFontProgram(pFD, pFont);
    // Data that the read decoded to their end without an error need not be decoded again by
    // the copy to find out.
    if (const CFontFile* pFile = pFD->GetFontFile(pFont); pFile != nullptr && pFile->GetDecodedLength() >= 0)
        if (CObject* pStream = pFile->GetHeldObject();
            ObjectNumber(pStream) != 0 && HasOnlyPlainFilters(CObjectPtr(pStream)["Filter"].Get()))
            SetObjectFlags(ObjectNumber(pStream), kObjectDecodesCleanly);
    // The null entry goes in before the program is looked at, so a failed read is remembered as
    // well and ProgramFactsOf doesn't try it again. An entry that exists is left as it is.
    auto [it, bNew] = m_ProgramFacts.try_emplace(pFD->GetIdentity(), nullptr);
    if (!bNew || pProgram == nullptr)
        return pProgram;
    SProgramFacts facts;
    facts.m_bOpenType = dynamic_cast<CFontProgramOpenType*>(pProgram) != nullptr;
    facts.m_nFormat = static_cast<uint8_t>(pProgram->GetFontFileFormat());
    facts.m_nGlyphs = pProgram->GetGlyphCount();
    std::vector<unsigned char> widths, misses;
    // The comparison of widths in CheckDocumentFonts runs for PDF/A alone, so other documents save
    // the memory.
    if (m_Compliance.IsPDFA() && facts.m_nGlyphs > 0)
        if (const double* w = pProgram->GetWidths())
            widths = WidthTable::Encode(w, static_cast<size_t>(facts.m_nGlyphs));
    CObjectPtr pCharSet = CObjectPtr(pFD->GetDictionary())["CharSet"];
    const bool bCharSet = !pCharSet.IsNull() && pCharSet->IsString();
    // The same two formats that CheckSubsetSets accepts for a CharSet; a change to one condition
    // needs the other. For other programs the names are not even asked for.
    const char* const* names =
        bCharSet && (facts.m_nFormat == 1 || facts.m_nFormat == 3) ? pProgram->GetGlyphNames() : nullptr;
    if (names != nullptr) {
        // Says that the names were compared. Without it, an empty list of misses could mean either
        // a full match or no comparison at all.
        facts.m_bNames = true;
        misses = CharSetMisses(pCharSet->GetStringValue(), names, facts.m_nGlyphs);
    }
    // The map gets just the pointer; the block stays in m_FactsStore until ForgetProgramFacts.
    it->second = m_FactsStore.Keep(facts.Encode(widths, misses));
    return pProgram;
}

// Returns true as soon as there is an entry, even one for a program that could not be read.
// Callers therefore test m_bProgram as well. The facts of the last descriptor stay decoded, which
// serves runs of calls for the same one.
bool CValidator::ProgramFactsOf(CFont* pFont, SProgramFacts& facts) {
    CFontDescriptor* pFD = pFont != nullptr ? pFont->GetFontDescriptor() : nullptr;
    if (pFD == nullptr)
        return false;
    // Descriptors go as idle ones and come again: they are told apart by identity.
    const CFontDescriptor::TIdentity id = pFD->GetIdentity();
    if (id != m_lastFactsDescriptor) {
        auto it = m_ProgramFacts.find(id);
        // No entry means that the program was not read before. The read adds one, so the map is
        // searched again and the old end iterator is not used further.
        if (it == m_ProgramFacts.end()) {
            ReadProgramNotingFacts(pFont);
            it = m_ProgramFacts.find(id);
        }
        if (it == m_ProgramFacts.end())
            return false;
        m_lastFacts = SProgramFacts::Decode(it->second);
        m_lastFactsDescriptor = id;
    }
    facts = m_lastFacts;
    return true;
}

// Works in two passes. The loop judges each font by itself and collects its findings as bits of
// m_nProblems, next to the messages; CheckSubsetSets then takes the same list by descriptor.
// Without a document neither runs.
void CValidator::CheckDocumentFonts() {
    if (m_pDocument == nullptr)
        return;
    std::vector<CFont*> fonts;
    // CID fonts are left out because they are checked through the Type 0 font that has them as
    // descendant; taken alone they would be looked at twice. Fonts in m_EarlierFonts are skipped
    // too.
    m_pDocument->ForEachCachedFont([this, &fonts](CFont* pFont) {
        if (dynamic_cast<CCIDFont*>(pFont) == nullptr && m_EarlierFonts.count(pFont) == 0)
            fonts.push_back(pFont);
    });
    const bool bPDFA = m_Compliance.IsPDFA();
    const int nPart = m_Compliance.GetPart();
    // Zero outside PDF/A, so the tests for level 2 or 3 below need no test of bPDFA beside them.
    // The part is not treated that way.
    const int nLevel = bPDFA ? m_Compliance.GetLevel() : 0;
    for (CFont* pFont : fonts) {
        OnCheckpoint();
        ReleaseFontPrograms();
        // Declared before pDict, scope and desc, so it is destroyed after them, also when the turn
        // is left by continue.
        SFontObjectsRelease release{this, &pFont, 1};
        CObjectPtr pDict(pFont->GetDictionary());
        CObjectScope scope(this, pDict.Get());
        CFontContextDescription desc(&m_pContextDesc, pDict.Get());
        const bool bUsed = (pFont->m_nProblems & kVisible) != 0;
        const bool bType3 = pFont->IsType3();
        // What the program gives, noted when the walk read it (read now otherwise).
        SProgramFacts facts;
        // A Type 3 font draws its glyphs with content streams and has no program to look for. For
        // the others, both the entry and m_bProgram have to be there.
        const bool bProgram = !bType3 && ProgramFactsOf(pFont, facts) && facts.m_bProgram;
        if (!bType3 && !bProgram && bUsed)
            pFont->m_nProblems |= kNotEmbedded;
        CEncoding* pEncoding = pFont->GetEncoding();
        // The checks below need the encoding, so the turn ends here. kNotEmbedded may be set by
        // then, but its message is not given for such a font.
        if (pEncoding == nullptr) {
            Issue(MSG::kKeyIsRequiredButMissing_80410604, 0x2, "key", "Encoding");
            continue;
        }
        if (bPDFA && (pFont->m_nProblems & kNotEmbedded)) {
            BSE::CError* p = NewIssue(MSG::kFontMustBeEmbedded_00418704, 0x100);
            p->Add("font", NameOfFont(pFont));
            BSE::ReportError(this, p);
        }
        // A negative count becomes 0, so the loops over the codes just don't run.
        const int nCount = std::max(pFont->GetCodeCount(), 0);
        // The walk is over: the font's code sets keep just the words of their codes from now on.
        CCodeSet& used = pFont->GetUsedCodes();
        used.Compact();
        auto itProps = m_FontProps.find(pFont);
        // Points into m_FontProps and is null for a font without an entry. The map must keep the
        // entry while this turn goes on.
        const CFontProps* pProps = itProps != m_FontProps.end() ? &itProps->second : nullptr;
        if (itProps != m_FontProps.end())
            itProps->second.Compact();
        // Type 3 glyphs and their widths.
        if (bType3) {
            CObjectPtr pCharProcs = pDict["CharProcs"];
            const double dScale = pFont->GetGlyphScale();
            // Goes by the shown codes: a faulty glyph that no text uses is not reported. Missing
            // names and glyphs are reported for any document, differing widths for PDF/A alone.
            for (int code = 0; code < nCount; ++code) {
                if (!used.Test(code))
                    continue;
                OnCheckpoint();
                const char* szName = pEncoding->GetGlyphName(code);
                std::string name;
                if (szName == nullptr || szName[0] == 0) {
                    pFont->m_nProblems |= kGlyphMissing;
                    BSE::CError* p = NewIssue(MSG::kEncodingForCharacterCodeInFont, 0x100);
                    p->Add("code", code);
                    p->Add("font", NameOfFont(pFont));
                    BSE::ReportError(this, p);
                    // The width is then compared with that of .notdef, when CharProcs has one.
                    name = ".notdef";
                } else {
                    name = szName;
                    const bool bNoEntry = pCharProcs.IsNull() || !pCharProcs->IsDictionary() || pCharProcs[szName].IsNull();
                    // From part 2 on, showing .notdef is itself reported, even when CharProcs has
                    // an entry for it.
                    if (bNoEntry || (nPart >= 2 && name == ".notdef")) {
                        pFont->m_nProblems |= kGlyphMissing;
                        BSE::CError* p = NewIssue(MSG::kGlyphForCharacterInFontIs, 0x100);
                        p->Add("cid", code);
                        p->Add("font", NameOfFont(pFont));
                        BSE::ReportError(this, p);
                        name = ".notdef";
                    }
                }
                // Remains 0 when there is no glyph stream, it can't be decoded or its metrics
                // aren't found. The declared width must then be near 0 too, or the code is
                // reported.
                double dWidth = 0;
                CObjectPtr pProc = !pCharProcs.IsNull() && pCharProcs->IsDictionary() ? pCharProcs[name.c_str()] : CObjectPtr();
                if (!pProc.IsNull() && pProc->IsStream()) {
                    BSE::CObjectPtr<IByteStream> pData(GetDecodedStream(pProc.Get()));
                    if (pData && pData->IsValid()) {
                        CObjectScope procScope(this, pProc.Get());
                        CCharProcContextDescription procDesc(&m_pContextDesc);
                        CObjectPtr pGroup = pProc["Group"];
                        if (!pGroup.IsNull())
                            OnTransparencyGroup(pGroup);
                        CCharProcParser parser(m_pDocument, pData.Get());
                        if (parser.ParseGlyphMetrics() && parser.m_bMetricsFound)
                            dWidth = parser.m_dWidthX;
                    }
                }
                // The difference is brought to thousandths of text space, with a tolerance of 1.
                // At a scale of 0.001, widths of 500 and 502 differ by 2 and are reported, while
                // 500 and 500.5 pass.
                if (bPDFA && std::fabs((dWidth - pFont->GetWidth(code)) * dScale * 1000) > 1) {
                    pFont->m_nProblems |= kWidths;
                    BSE::CError* p = NewIssue(MSG::kWidthForCharacterInFontDoes, 0x100);
                    p->Add("font", NameOfFont(pFont));
                    p->Add("cid", code);
                    BSE::ReportError(this, p);
                }
            }
        }
        // The ToUnicode CMap must at least define a CMap.
        CObjectPtr pToUnicodeStream = pDict["ToUnicode"];
        const bool bToUnicode = !pToUnicodeStream.IsNull() && pToUnicodeStream->IsStream();
        if (bToUnicode) {
            // A stream that can't be decoded leaves this false and so counts the same as one that
            // holds no CMap.
            bool bValid = false;
            BSE::CObjectPtr<IByteStream> pData(GetDecodedStream(pToUnicodeStream.Get()));
            if (pData && pData->IsValid()) {
                CToUnicodeParser parser(pData.Get());
                bValid = parser.Parse() && !parser.m_pCMapDict.IsNull();
            }
            if (!bValid) {
                pFont->m_nProblems |= kToUnicodeInvalid;
                // The problem bit is set in any case; the message needs level 2 or 3, or the
                // conversion hints, which have a message of their own.
                const bool bReport = nLevel >= 2 || m_bConversionHints;
                if (bReport) {
                    BSE::CError* p = NewIssue(nLevel >= 2 ? MSG::kValueOfTheKeyIsButMustBe_80410607 : MSG::kValueOfTheKeyIsButMustBe_83420607, 0x200, "key", "ToUnicode");
                    p->Add("v1", "invalid");
                    p->Add("v2", "compliant to the ToUnicode CMap format");
                    BSE::ReportError(this, p);
                }
            }
        }
        if (pProps != nullptr && NeedsToUnicode(pFont))
            pFont->m_nProblems |= kNeedsToUnicode;
        // Tells whether the shown codes are looked up one by one below. From level 2 on, this
        // happens whenever there is a ToUnicode stream. A font that needs one and has none gets a
        // single message for the key instead of one per code.
        bool bUnicodePass = false;
        if (nLevel >= 2 && (pFont->m_nProblems & kNeedsToUnicode)) {
            if (bToUnicode)
                bUnicodePass = true;
            else
                Issue(MSG::kKeyIsRequiredButMissing_00418604, 0x200, "key", "ToUnicode");
        } else if (bToUnicode) {
            // Below level 2 the pass serves only to set kUnicodeUnknown, so it runs just when
            // error objects are to be marked.
            bUnicodePass = nLevel >= 2 || m_bMarkErrorObjects;
        }
        if (bUnicodePass) {
            const IToUnicode* pMap = pFont->GetToUnicode();
            // Code 0 is looked at for PDF/A part 1 and passed over otherwise.
            const int nFirst = bPDFA && nPart == 1 ? 0 : 1;
            for (int code = nFirst; code < nCount; ++code) {
                if (!used.Test(code))
                    continue;
                unsigned short u[32];
                // Stays 0 without a map or for a code above 0xFFFF, which the 16-bit key can't
                // express. Such a code has no Unicode. A negative result is treated alike.
                int n = 0;
                // The font's mapping is keyed like the used set: by CID for a composite font.
                if (pMap != nullptr && code <= 0xFFFF)
                    n = pMap->GetUnicode(static_cast<unsigned short>(code), u, 32);
                if (n < 0)
                    n = 0;
                // A single U+0000, U+FEFF or U+FFFE counts as no Unicode. The test for n == 0
                // comes first, as u is not filled then.
                const bool bNone = n == 0 || (n == 1 && (u[0] == 0 || u[0] == 0xFEFF || u[0] == 0xFFFE));
                // True for a code that is in the used set but not in the set of the font's
                // properties. Without properties, or past their count, it is false and the code
                // gets no exemption.
                const bool bOnlyInActualText =
                    pProps != nullptr && code < pProps->GetCount() && !pProps->Test(code);
                if (bNone) {
                    pFont->m_nProblems |= kUnicodeUnknown;
                    // No message is given at these levels and the bit is set already, so the first
                    // such code settles it.
                    if (nLevel <= 1)
                        break;
                    // At level 3 from part 2 on, a code covered by ActualText gets no message, but
                    // the font keeps kUnicodeUnknown. At level 2 it is reported all the same.
                    if (!(nLevel == 3 && nPart >= 2 && bOnlyInActualText)) {
                        BSE::CError* p = NewIssue(MSG::kUnicodeForCidIsUnknown, 0x200);
                        p->Add("cid", code);
                        BSE::ReportError(this, p);
                    }
                } else if (nLevel == 3 && nPart >= 2 && HasPrivateUse(u, std::min(n, 32)) && !bOnlyInActualText) {
                    BSE::CError* p = NewIssue(MSG::kUnicodeForCidIsMappedTo, 0x200);
                    p->Add("cid", code);
                    BSE::ReportError(this, p);
                }
            }
        }
        if (pFont->IsComposite()) {
            auto* pType0 = dynamic_cast<CType0Font*>(pFont);
            // May be null; the cast below then gives null as well and the CIDToGIDMap is not asked
            // for.
            CCIDFont* pDescendant = pType0 != nullptr ? pType0->GetDescendantFont() : nullptr;
            if (bPDFA && dynamic_cast<CCIDType2Font*>(pDescendant) != nullptr) {
                CObjectPtr pMap = CObjectPtr(pDescendant->GetDictionary())["CIDToGIDMap"];
                if (pMap.IsNull()) {
                    // Part 1 asks for the key only when the font is embedded and used, later parts
                    // in any case.
                    if ((bProgram && bUsed) || nPart >= 2)
                        Issue(MSG::kKeyIsRequiredButMissing_80410604, 0x100, "key", "CIDToGIDMap");
                } else if (!pMap->IsStream() && !IsName(pMap.Get(), "Identity")) {
                    BSE::CError* p = NewIssue(MSG::kValueOfTheKeyIsButMustBe_80410607, 0x100, "key", "CIDToGIDMap");
                    // A value that is neither a stream nor a name is shown as an empty string.
                    p->Add("v1", pMap->IsName() ? pMap->GetName() : "");
                    p->Add("v2", "Identity");
                    BSE::ReportError(this, p);
                }
            }
            const char* szEncoding = NameOf(pDict["Encoding"]);
            const char* szCMap = pEncoding->GetName();
            // Identity codes are bare CIDs that say nothing of the character, so without the
            // program the glyph can't be told. Both the name in the dictionary and that of the
            // loaded CMap have to agree. This is not limited to PDF/A.
            if (bUsed && !bProgram && szEncoding != nullptr &&
                (std::strcmp(szEncoding, "Identity-H") == 0 || std::strcmp(szEncoding, "Identity-V") == 0) &&
                szCMap != nullptr && std::strncmp(szCMap, "Identity", 8) == 0) {
                BSE::CError* p = NewIssue(MSG::kKeyHasAValueWhichIsProhibited_80410609, 0x100, "key", "Encoding");
                p->Add("val", szEncoding);
                BSE::ReportError(this, p);
            }
        }
        if (m_Compliance.GetCode() < 0x1600 && bProgram && facts.m_bOpenType) {
            UpdateUpgradeState(m_iVisualChange);
            pFont->m_nProblems |= kWrongKind;
            BSE::CError* p = NewIssue(MSG::kFontHasAnOpenTypeFontProgram, 0x100);
            p->Add("font", NameOfFont(pFont));
            BSE::ReportError(this, p);
        }
        CheckCustomEmbedding(pFont, bUsed, bProgram);
        // Part 1 compares the widths of used fonts only, later parts those of any embedded font.
        if (bPDFA && bProgram && (bUsed || nPart >= 2)) {
            const int nGlyphs = facts.m_nGlyphs;
            const bool bVertical = pFont->IsComposite() && pEncoding->GetWMode() == 1;
            if (facts.HasWidths() && nGlyphs > 0 && !bVertical) {
                // Codes of a simple font are single bytes, so those above 255 can't occur whatever
                // the count says.
                const int nLimit = pFont->IsComposite() ? nCount : std::min(nCount, 256);
                // The font keeps its glyph map from the walk: asked for at the first shown code.
                const unsigned short* pGlyphMap = nullptr;
                bool bGlyphMap = false;
                for (int code = 0; code < nLimit; ++code) {
                    if (!used.Test(code))
                        continue;
                    if (!bGlyphMap) {
                        pGlyphMap = pFont->GetGlyphMap();
                        bGlyphMap = true;
                    }
                    // Without a glyph map the code is the glyph index. 0xFFFF marks a code without
                    // a glyph, which has no width to compare. An index past the program falls back
                    // to glyph 0: with 200 glyphs, index 250 is measured as glyph 0.
                    int nGlyph = pGlyphMap != nullptr ? pGlyphMap[code] : code;
                    if (nGlyph == 0xFFFF)
                        continue;
                    if (nGlyph >= nGlyphs)
                        nGlyph = 0;
                    // A difference of exactly 1 still passes: 500 against 501 is accepted, 500
                    // against 502 is reported.
                    if (std::fabs(facts.GetWidth(nGlyph) - pFont->GetWidth(code)) > 1) {
                        BSE::CError* p = NewIssue(MSG::kWidthForCharacterInFontDoes, 0x100);
                        p->Add("font", NameOfFont(pFont));
                        p->Add("cid", code);
                        BSE::ReportError(this, p);
                        pFont->m_nProblems |= kWidths;
                    }
                }
            }
        }
    }
    // Comes after the loop because several fonts can share a descriptor, and its sets can be
    // judged only with all of them at hand. It also drops the noted facts, so nothing after it may
    // rely on them.
    CheckSubsetSets(fonts);
}

void CValidator::CheckSubsetSets(const std::vector<CFont*>& fonts) {
    // The fonts by descriptor, each descriptor's in cache order; the descriptors in the order
    // of their first font (starts: where each one's fonts begin).
    std::vector<std::pair<CFontDescriptor*, uint32_t>> byDescriptor;
    byDescriptor.reserve(fonts.size());
    for (size_t i = 0; i < fonts.size(); ++i) {
        if (CFontDescriptor* pFD = fonts[i]->GetFontDescriptor())
            byDescriptor.emplace_back(pFD, static_cast<uint32_t>(i));
        else
            ReleaseFontObjects(fonts[i]); // looking for none read the dictionary again
    }
    // std::less orders unrelated pointers reliably, which the plain operator doesn't promise. The
    // index as second key keeps the fonts of a descriptor in cache order.
    std::sort(byDescriptor.begin(), byDescriptor.end(), [](const auto& a, const auto& b) {
        return std::less<CFontDescriptor*>()(a.first, b.first) || (a.first == b.first && a.second < b.second);
    });
    std::vector<uint32_t> starts;
    for (size_t i = 0; i < byDescriptor.size(); ++i)
        if (i == 0 || byDescriptor[i].first != byDescriptor[i - 1].first)
            starts.push_back(static_cast<uint32_t>(i));
    // Takes the chance order of addresses out of the messages. If fonts 0 to 3 have the
    // descriptors D2, D1, D2, D1 and D1 has the lower address, the groups start at 0 (font 1) and
    // 2 (font 0); sorted by first font they become 2, 0, so D2 comes first.
    std::sort(starts.begin(), starts.end(),
              [&byDescriptor](uint32_t a, uint32_t b) { return byDescriptor[a].second < byDescriptor[b].second; });
    std::vector<CFont*> list;
    for (uint32_t nStart : starts) {
        OnCheckpoint();
        ReleaseFontPrograms();
        CFontDescriptor* pFD = byDescriptor[nStart].first;
        list.clear();
        for (size_t i = nStart; i < byDescriptor.size() && byDescriptor[i].first == pFD; ++i)
            list.push_back(fonts[byDescriptor[i].second]);
        // Gets a pointer into list, so list must not be changed until the turn ends.
        SFontObjectsRelease release{this, list.data(), list.size(), pFD->GetDictionary()};
        CObjectPtr pDescriptor(pFD->GetDictionary());
        CObjectPtr pCIDSet = pDescriptor["CIDSet"];
        CObjectPtr pCharSet = pDescriptor["CharSet"];
        // Only a descriptor with a set needs its program.
        if ((pCIDSet.IsNull() || !pCIDSet->IsStream()) && (pCharSet.IsNull() || !pCharSet->IsString()))
            continue;
        // What was noted of the program (read now when nothing was).
        SProgramFacts facts;
        // The facts belong to the descriptor, so any font of the group would do. The list has at
        // least the font at nStart.
        if (!ProgramFactsOf(list.front(), facts) || !facts.m_bProgram)
            continue;
        CFontDescriptorContextDescription desc(&m_pContextDesc);
        const int nFormat = facts.m_nFormat;
        const int nProgramGlyphs = facts.m_nGlyphs;
        const bool bCIDSet = !pCIDSet.IsNull() && pCIDSet->IsStream();
        const bool bCharSet = !pCharSet.IsNull() && pCharSet->IsString() && (nFormat == 1 || nFormat == 3);
        if (!bCIDSet && !bCharSet)
            continue;
        std::vector<CFont*> cidFonts, nameFonts;
        // One tagged name is enough, whether in the descriptor, a font or a descendant font.
        // Without any, the sets are not checked at all.
        bool bSubset = Tagged(NameOf(pDescriptor["FontName"]));
        // Covers just the fonts that take part in one of the two checks, and bounds both the bytes
        // read and the CIDs tested.
        int nMaxCount = 0;
        for (CFont* pFont : list) {
            CObjectPtr pDict(pFont->GetDictionary());
            if (pFont->IsComposite() && bCIDSet)
                cidFonts.push_back(pFont);
            else if (!pFont->IsComposite() && bCharSet)
                nameFonts.push_back(pFont);
            else
                continue;
            nMaxCount = std::max(nMaxCount, pFont->GetCodeCount());
            if (Tagged(NameOf(pDict["BaseFont"])) ||
                (pFont->IsComposite() && Tagged(NameOf(pDict["DescendantFonts"][0]["BaseFont"]))))
                bSubset = true;
        }
        if (!bSubset)
            continue;
        CObjectScope scope(this, pDescriptor.Get());
        if (!cidFonts.empty()) {
            std::vector<unsigned char> bits;
            {
                BSE::CObjectPtr<IByteStream> pData(GetDecodedStream(pCIDSet.Get()));
                if (pData && pData->IsValid()) {
                    unsigned char buffer[4096];
                    // One bit per CID, rounded up to whole bytes: 10 CIDs need (10 + 7) / 8 = 2.
                    // Longer data are neither read nor kept past that.
                    const size_t nNeeded = (static_cast<size_t>(nMaxCount) + 7) / 8;
                    while (bits.size() < nNeeded) {
                        const int n = pData->Read(buffer, sizeof buffer);
                        if (n <= 0)
                            break;
                        bits.insert(bits.end(), buffer, buffer + std::min<size_t>(static_cast<size_t>(n), nNeeded - bits.size()));
                    }
                }
            }
            const int nGlyphs = nProgramGlyphs;
            bool bReported = false;
            for (int cid = 0; cid < nMaxCount; ++cid) {
                const size_t nByte = static_cast<size_t>(cid) / 8;
                // The highest bit of a byte is the lowest CID: CID 10 is in byte 1 with the mask
                // 0x80 >> 2 = 0x20. CIDs past the end of the data count as not in the set.
                const bool bBit = nByte < bits.size() && (bits[nByte] & (0x80 >> (cid % 8))) != 0;
                if (bBit) {
                    // A set bit needs a glyph in the program through at least one of the fonts,
                    // used or not. As the set is shared, a failure is reported once, under the
                    // first font.
                    bool bBacked = false;
                    for (CFont* pFont : cidFonts) {
                        if (pFont->GetCodeCount() <= cid)
                            continue;
                        const unsigned short* pMap = pFont->GetGlyphMap();
                        const int nGlyph = pMap != nullptr ? pMap[cid] : cid;
                        if (nGlyph < nGlyphs)
                            bBacked = true;
                    }
                    if (!bBacked) {
                        BSE::CError* p = NewIssue(MSG::kValueOfTheCIDSetOfFont, 0x100);
                        p->Add("cid", cid);
                        p->Add("font", NameOfFont(cidFonts.front()));
                        p->Add("v1", true);
                        p->Add("v2", false);
                        BSE::ReportError(this, p);
                        bReported = true;
                    }
                } else {
                    // A clear bit matters only if the content shows the CID. The first font that
                    // does is named and ends the search, so there is one message per CID.
                    for (CFont* pFont : cidFonts) {
                        if (pFont->GetCodeCount() > cid && pFont->GetUsedCodes().Test(cid)) {
                            BSE::CError* p = NewIssue(MSG::kValueOfTheCIDSetOfFont, 0x100);
                            p->Add("cid", cid);
                            p->Add("font", NameOfFont(pFont));
                            p->Add("v1", false);
                            p->Add("v2", true);
                            BSE::ReportError(this, p);
                            bReported = true;
                            break;
                        }
                    }
                }
            }
            // The set belongs to the shared descriptor, so all its composite fonts get the bit,
            // not just those named in messages.
            if (bReported)
                for (CFont* pFont : cidFonts)
                    pFont->m_nProblems |= kCIDSet;
        }
        if (facts.m_bNames && !nameFonts.empty()) {
            // What the program's first read found (see CharSetMisses).
            uint32_t nLacking = 0, nUnlisted = 0;
            const char* szName = nullptr;
            if (const unsigned char* pMisses = facts.m_pCharSetMisses) {
                std::memcpy(&nLacking, pMisses, sizeof nLacking);
                std::memcpy(&nUnlisted, pMisses + sizeof nLacking, sizeof nUnlisted);
                szName = reinterpret_cast<const char*>(pMisses + sizeof nLacking + sizeof nUnlisted);
            }
            bool bReported = false;
            // szName moves on through both loops, and the second starts where this one ends. This
            // loop must therefore run through all its names; the break below leaves only the
            // search among the fonts.
            for (uint32_t k = 0; k < nLacking; ++k, szName += std::strlen(szName) + 1) {
                for (CFont* pFont : nameFonts) {
                    CEncoding* pEncoding = pFont->GetEncoding();
                    // A name that the CharSet lacks is a problem only if a font shows its glyph.
                    // Name and use are linked by the code that the font's encoding gives the name;
                    // without an encoding it is -1 and the font is passed over.
                    const int nCode = pEncoding != nullptr ? pEncoding->GetCodeFromGlyphName(szName) : -1;
                    if (nCode >= 0 && nCode < pFont->GetCodeCount() && pFont->GetUsedCodes().Test(nCode)) {
                        BSE::CError* p = NewIssue(MSG::kCharSetOfTheFontMustContain, 0x100);
                        p->Add("font", NameOfFont(pFont));
                        p->Add("name", szName);
                        BSE::ReportError(this, p);
                        bReported = true;
                        break;
                    }
                }
            }
            // A listed name without a glyph is wrong whatever the content uses, so no code is
            // looked up here.
            for (uint32_t k = 0; k < nUnlisted; ++k, szName += std::strlen(szName) + 1) {
                BSE::CError* p = NewIssue(MSG::kCharSetOfTheFontMustNot, 0x100);
                p->Add("font", NameOfFont(nameFonts.front()));
                p->Add("name", szName);
                BSE::ReportError(this, p);
                bReported = true;
            }
            if (bReported)
                for (CFont* pFont : nameFonts)
                    pFont->m_nProblems |= kCharSet;
        }
    }
    // Must stay last: facts and szName above point into the blocks that this frees.
    ForgetProgramFacts();
}

} // namespace PDF
