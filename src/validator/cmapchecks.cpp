// The CMap checks of composite fonts: predefined CMap names by PDF/A part, the dictionary of
// an embedded CMap stream with its UseCMap chain; and whether a font needs a ToUnicode CMap.
#include <algorithm>
#include <cstring>
#include <iterator>
#include <memory>
#include <utility>
#include <vector>
#include <string>

#include "base/messagecodes.h"
#include "pdf/objects/streamdata.h"
#include "text/cmaps/cjktables.h"
#include "validator/cmapparser.h"
#include "text/cmaps/embeddedcmap.h"
#include "text/encodings/encoding.h"
#include "text/encodings/glyphlist.h"
#include "text/fonts/font.h"
#include "validator/contentchecks.h"

namespace PDF {

using namespace checkkinds;
using namespace fontproblems;

namespace {

// Sorted by byte order for the binary search.
const char* const kListedCMaps[] = {
    "83pv-RKSJ-H",     "90ms-RKSJ-H",      "90ms-RKSJ-V",      "90msp-RKSJ-H",   "90msp-RKSJ-V",
    "90pv-RKSJ-H",     "Add-RKSJ-H",       "Add-RKSJ-V",       "B5pc-H",         "B5pc-V",
    "CNS-EUC-H",       "CNS-EUC-V",        "ETen-B5-H",        "ETen-B5-V",      "ETenms-B5-H",
    "ETenms-B5-V",     "EUC-H",            "EUC-V",            "Ext-RKSJ-H",     "Ext-RKSJ-V",
    "GB-EUC-H",        "GB-EUC-V",         "GBK-EUC-H",        "GBK-EUC-V",      "GBK2K-H",
    "GBK2K-V",         "GBKp-EUC-H",       "GBKp-EUC-V",       "GBpc-EUC-H",     "GBpc-EUC-V",
    "H",               "HKscs-B5-H",       "HKscs-B5-V",       "Identity-H",     "Identity-V",
    "KSC-EUC-H",       "KSC-EUC-V",        "KSCms-UHC-H",      "KSCms-UHC-HW-H", "KSCms-UHC-HW-V",
    "KSCms-UHC-V",     "KSCpc-EUC-H",      "UniCNS-UCS2-H",    "UniCNS-UCS2-V",  "UniCNS-UTF16-H",
    "UniCNS-UTF16-V",  "UniGB-UCS2-H",     "UniGB-UCS2-V",     "UniGB-UTF16-H",  "UniGB-UTF16-V",
    "UniJIS-UCS2-H",   "UniJIS-UCS2-HW-H", "UniJIS-UCS2-HW-V", "UniJIS-UCS2-V",  "UniJIS-UTF16-H",
    "UniJIS-UTF16-V",  "UniKS-UCS2-H",     "UniKS-UCS2-V",     "UniKS-UTF16-H",  "UniKS-UTF16-V",
    "V",
};

// All three entries are marked kRequired. The comparisons in CheckCompositeEncoding lean on that:
// they read an absent string as empty and an absent Supplement as 0, with no presence test of
// their own.
const CValidator::KeySpec kCIDSystemInfoKeys[] = {
    {"Registry", kString | kRequired, 0, nullptr},
    {"Ordering", kString | kRequired, 0, nullptr},
    {"Supplement", kInteger | kRequired, 0, nullptr},
};

// WMode and UseCMap lack kRequired. An absent WMode is read as 0 by CheckCMapProgram, and an
// absent UseCMap is an error only when the program itself runs usecmap, which
// CheckCompositeEncoding tests separately.
const CValidator::KeySpec kCMapStreamKeys[] = {
    {"Type", kName | kRequired, 0, "CMap"},
    {"CMapName", kName | kRequired, 0, nullptr},
    {"CIDSystemInfo", kDict | kRequired, 0, nullptr},
    {"WMode", kInteger, 0, nullptr},
    {"UseCMap", kName | kStream, 0, nullptr},
};

} // namespace

// The table has internal linkage, so this is how code outside this file reaches its rows. The
// pointer refers to static storage and must not be freed; an unknown key gives null. szKey goes
// straight to strcmp and must not be null.
const CValidator::KeySpec* CMapRowOf(const char* szKey) {
    for (const CValidator::KeySpec& row : kCMapStreamKeys)
        if (std::strcmp(row.m_szKey, szKey) == 0)
            return &row;
    return nullptr;
}

// Runs the program of an embedded CMap and hands back the dictionary it passed to defineresource.
// Nothing is reported here: a null or non-stream object, undecodable data, a failed parse and a
// program without a dictionary all end in the same null pointer, so callers can't tell them apart.
CObjectPtr CMapProgramDictionary(CObject* pStream) {
    if (pStream == nullptr || !pStream->IsStream())
        return CObjectPtr();
    BSE::CObjectPtr<IByteStream> pData(GetDecodedStream(pStream));
    if (!pData || !pData->IsValid())
        return CObjectPtr();
    CCMapParser parser(pData.Get());
    // Parse() can succeed without defineresource having been met, or with something other than a
    // dictionary as its operand, so the captured object is tested as well as the result.
    if (!parser.Parse() || parser.m_pCMapDict.IsNull() || !parser.m_pCMapDict->IsDictionary())
        return CObjectPtr();
    return parser.m_pCMapDict;
}

namespace {

// Compares the characters; the default ordering of const char* would compare addresses. It must
// give the same byte order in which kListedCMaps is written.
bool Less(const char* a, const char* b) { return std::strcmp(a, b) < 0; }

// A text string's bytes (empty when absent or not a string).
std::string TextOf(const CObjectPtr& p) {
    // Goes by the stored length and not by a terminator, so strings that contain zero bytes are
    // still compared in full.
    if (p.IsNull() || !p->IsString())
        return std::string();
    const CString& s = p->GetStringValue();
    return s.GetData() != nullptr ? std::string(reinterpret_cast<const char*>(s.GetData()), static_cast<size_t>(s.GetLength()))
                                  : std::string();
}

} // namespace

// Exact, case-sensitive lookup. A new name must go in at its strcmp position or the search can
// miss it and its neighbours: GBK-EUC-V stands before GBK2K-H because '-' (0x2D) sorts below '2'
// (0x32).
bool IsListedPredefinedCMap(const char* szName) {
    if (szName == nullptr)
        return false;
    return std::binary_search(std::begin(kListedCMaps), std::end(kListedCMaps), szName, Less);
}

// Three rule sets, strictest first. PDF/A-1 accepts the two Identity names, other PDF/A parts
// accept the fixed list, and without PDF/A it is enough that CCJKTables has a CMap of that name.
// The part 1 test must stay ahead of the general PDF/A test, which would otherwise let the whole
// list through.
bool CValidator::IsAllowedPredefinedCMap(const char* szName) {
    // A null name counts as allowed, so callers report nothing about it as a prohibited CMap.
    if (szName == nullptr)
        return true;
    if (m_Compliance.IsPDFA() && m_Compliance.GetPart() == 1)
        return std::strcmp(szName, "Identity-H") == 0 || std::strcmp(szName, "Identity-V") == 0;
    if (m_Compliance.IsPDFA())
        return IsListedPredefinedCMap(szName);
    return CCJKTables::GetCMap(szName) != nullptr;
}

// Checks an Encoding value, and calls itself for a UseCMap value outside PDF/A. The return value
// is true on all paths, so it says nothing about the outcome: findings go out through ReportError,
// and most also set kEncodingNotAllowed on pObject. pObject may be null, in which case the issues
// are still reported.
bool CValidator::CheckCompositeEncoding(const CObjectPtr& pEncoding, const CObjectPtr& pFont, CFont* pObject) {
    auto problem = [pObject]() {
        if (pObject != nullptr)
            pObject->m_nProblems |= kEncodingNotAllowed;
    };
    // A missing or wrongly typed value is reported without calling problem(), so the font's
    // problem flags stay as they were.
    if (pEncoding.IsNull()) {
        BSE::CError* p = NewIssue(MSG::kValueOfTheKeyMustBeOfType_80410603, 0x2, "key", "Encoding");
        p->Add("type", "name or stream");
        BSE::ReportError(this, p);
        return true;
    }
    if (pEncoding->IsName()) {
        const char* szName = pEncoding->GetName();
        if (!IsAllowedPredefinedCMap(szName)) {
            if (m_Compliance.IsPDFA() && m_Compliance.GetPart() == 1)
                UpdateUpgradeState(m_iVisualChange);
            problem();
            BSE::ReportError(this, NewIssue(MSG::kCMAPMustBeEmbedded, 0x100, "name", szName));
        }
        // A predefined name has no stream to inspect, so the check ends here whether or not the
        // name was allowed. This also ends a UseCMap chain that leads to a name.
        return true;
    }
    if (!pEncoding->IsStream()) {
        BSE::CError* p = NewIssue(MSG::kValueOfTheKeyMustBeOfType_80410603, 0x2, "key", "Encoding");
        p->Add("type", "name or stream");
        BSE::ReportError(this, p);
        return true;
    }
    CObjectScope scope(this, pEncoding.Get());
    CheckKeys(MakeKeyTable(kCMapStreamKeys), pEncoding.Get(), 0x2);
    // Held until the function returns, and so across the recursive call for UseCMap. If a chain A,
    // B, A comes back to A, the second attempt to enter fails and is reported as a cyclic
    // reference. Narrowing the lock's scope would lose this.
    CScopedLock lock(pEncoding.Get());
    if (!lock.IsEntered()) {
        problem();
        BSE::CError* p = NewIssue(MSG::kKeyHasAValueWhichIsProhibited_80410609, 0x100, "key", "Encoding");
        p->Add("val", "<cyclic reference>");
        BSE::ReportError(this, p);
        return true;
    }
    // Declared outside the block because its results are used to the end of the function, while
    // the handle on the decoded data is dropped at the end of the block. The code below reads what
    // the parser collected and does not resume parsing.
    std::unique_ptr<CCMapParser> pParser;
    {
        BSE::CObjectPtr<IByteStream> pData(GetDecodedStream(pEncoding.Get()));
        if (pData && pData->IsValid()) {
            pParser.reset(new CCMapParser(pData.Get()));
            if (!pParser->Parse() || pParser->m_pCMapDict.IsNull() || !pParser->m_pCMapDict->IsDictionary())
                pParser.reset();
        }
    }
    // Undecodable data, a parse failure and a missing CMap dictionary all arrive here as an empty
    // pointer and share one message. Past this point m_pCMapDict is known to be a dictionary,
    // which CheckCMapProgram depends on.
    if (!pParser) {
        problem();
        BSE::ReportError(this, NewIssue(MSG::kFormatErrorInCMap, 0x2, "msg", "CMap must be compliant to the Adobe CMap format."));
        return true;
    }
    CheckCMapProgram(*pParser, pEncoding, pObject);
    CObjectPtr pCMapDict = pParser->m_pCMapDict;
    // The CIDSystemInfo of the stream against the program's and the descendant's.
    CObjectPtr pInfo = pEncoding["CIDSystemInfo"];
    // An array stands for its first element, so the steps below deal with a dictionary in either
    // form.
    if (!pInfo.IsNull() && pInfo->IsArray())
        pInfo = pInfo[0];
    if (pInfo.IsNull() || !pInfo->IsDictionary()) {
        problem();
        BSE::CError* p = NewIssue(MSG::kValueOfTheKeyMustBeOfType_80410603, 0x2, "key", "CIDSystemInfo");
        p->Add("type", "dictionary");
        BSE::ReportError(this, p);
    } else {
        {
            CObjectScope infoScope(this, pInfo.Get());
            CheckKeys(MakeKeyTable(kCIDSystemInfoKeys), pInfo.Get(), 0x2);
            CObjectPtr pProgramInfo = pCMapDict["CIDSystemInfo"];
            for (const char* szKey : {"Registry", "Ordering"}) {
                const std::string mine = TextOf(pInfo[szKey]);
                const std::string theirs = TextOf(pProgramInfo[szKey]);
                // A string absent on both sides compares equal as empty. If the stream says Adobe
                // and the program has no Registry, the values are "Adobe" and "" and the mismatch
                // is reported.
                if (mine != theirs) {
                    problem();
                    BSE::CError* p = NewIssue(MSG::kValueOfTheKeyIsButMustBe_80410607, 0x100, "key", szKey);
                    p->Add("v1", mine.c_str());
                    p->Add("v2", theirs.c_str());
                    BSE::ReportError(this, p);
                }
            }
            const int64_t nMine = IntegerOr(pInfo["Supplement"], 0), nTheirs = IntegerOr(pProgramInfo["Supplement"], 0);
            // The stream and its own program must agree exactly, so 2 against 1 is reported, as is
            // 1 against 2. The font comparison further down is one-sided. For PDF/A-1 and outside
            // PDF/A, differing supplements pass.
            if (m_Compliance.IsPDFA() && m_Compliance.GetPart() >= 2 && nMine != nTheirs) {
                problem();
                BSE::CError* p = NewIssue(MSG::kValueOfTheKeyIsButMustBe_00418607, 0x100, "key", "Supplement");
                p->Add("v1", static_cast<int>(nMine));
                p->Add("v2", static_cast<int>(nTheirs));
                BSE::ReportError(this, p);
            }
        }
        CObjectPtr pDescendantInfo = pFont["DescendantFonts"][0]["CIDSystemInfo"];
        const std::string registry = TextOf(pDescendantInfo["Registry"]);
        const std::string ordering = TextOf(pDescendantInfo["Ordering"]);
        // Both strings must be present in the first descendant font; with either one missing or
        // empty, the whole comparison, Supplement included, is skipped. Since the recursion passes
        // pFont on unchanged, each embedded CMap in a chain is held against the same descendant.
        if (!registry.empty() && !ordering.empty()) {
            CObjectScope descendant(this, pFont["DescendantFonts"][0].Get());
            for (const char* szKey : {"Registry", "Ordering"}) {
                const std::string mine = TextOf(pInfo[szKey]);
                const std::string& theirs = std::strcmp(szKey, "Registry") == 0 ? registry : ordering;
                if (mine != theirs) {
                    problem();
                    BSE::CError* p = NewIssue(MSG::kValueOfTheKeyIsButMustBe_80410607, 0x100, "key", szKey);
                    p->Add("v1", mine.c_str());
                    p->Add("v2", theirs.c_str());
                    BSE::ReportError(this, p);
                }
            }
            if (m_Compliance.IsPDFA() && m_Compliance.GetPart() >= 2) {
                const int64_t nMine = IntegerOr(pInfo["Supplement"], 0);
                // With 4 in the CMap and 6 in the font the issue is raised; with 6 in the CMap and
                // 4 in the font it is not.
                const int64_t nTheirs = IntegerOr(pDescendantInfo["Supplement"], 0);
                // The CMap must cover the font's collection: a font of a later supplement than
                // its CMap has characters the CMap cannot reach.
                if (nTheirs > nMine) {
                    problem();
                    BSE::CError* p = NewIssue(MSG::kValueOfTheKeyIsButMustBe_00418607, 0x100, "key", "Supplement");
                    p->Add("v1", static_cast<int>(nMine));
                    p->Add("v2", static_cast<int>(nTheirs));
                    BSE::ReportError(this, p);
                }
            }
        }
    }
    // UseCMap: it names what the program uses; PDF/A allows only predefined names; elsewhere
    // the chain is followed (the lock above ends a cycle, the depth bound a long chain).
    CObjectPtr pUse = pEncoding["UseCMap"];
    // Empty when the program did not run usecmap. The three name comparisons are then skipped, but
    // a UseCMap key in the dictionary still goes through the checks after them.
    const std::string& used = pParser->m_UseCMapName;
    if (!used.empty()) {
        if (pUse.IsNull()) {
            problem();
            BSE::ReportError(this, NewIssue(MSG::kKeyIsRequiredButMissing_00418604, 0x100, "key", "UseCMap"));
        } else if (pUse->IsName() && used != pUse->GetName()) {
            problem();
            BSE::CError* p = NewIssue(MSG::kValueOfTheKeyIsButMustBe_80410607, 0x100, "key", "UseCMap");
            p->Add("v1", pUse->GetName());
            p->Add("v2", used.c_str());
            BSE::ReportError(this, p);
        } else if (pUse->IsStream()) {
            // A referenced stream is identified by its own CMapName, which has to equal the
            // operand of usecmap. A stream without that name counts as a mismatch and is reported
            // with an empty first value.
            const char* szName = NameOf(pUse["CMapName"]);
            if (szName == nullptr || used != szName) {
                CObjectScope useScope(this, pUse.Get());
                problem();
                BSE::CError* p = NewIssue(MSG::kValueOfTheKeyIsButMustBe_80410607, 0x100, "key", "CMapName");
                p->Add("v1", szName != nullptr ? szName : "");
                p->Add("v2", used.c_str());
                BSE::ReportError(this, p);
            }
        }
    }
    if (!pUse.IsNull()) {
        // In PDF/A the chain is not followed: a name is tested against the rules for the part, and
        // a stream is reported whatever it contains.
        if (m_Compliance.IsPDFA()) {
            if (pUse->IsName()) {
                if (!IsAllowedPredefinedCMap(pUse->GetName())) {
                    problem();
                    BSE::CError* p = NewIssue(MSG::kValueOfTheKeyIsButMustBe_80410607, 0x100, "key", "UseCMap");
                    p->Add("v1", pUse->GetName());
                    p->Add("v2", "a predefined CMap");
                    BSE::ReportError(this, p);
                }
            } else if (pUse->IsStream()) {
                problem();
                BSE::CError* p = NewIssue(MSG::kValueOfTheKeyIsButMustBe_80410607, 0x100, "key", "UseCMap");
                p->Add("v1", "embedded CMap");
                p->Add("v2", "a predefined CMap");
                BSE::ReportError(this, p);
            }
        } else if (m_iUseCMapDepth < CEmbeddedCMapEncoding::kMaxUseCMapDepth) {
            // The depth is a member shared by all levels of the recursion, so the increment and
            // decrement must stay paired around the call. A lost decrement would shorten the
            // chains followed for later fonts.
            ++m_iUseCMapDepth;
            CheckCompositeEncoding(pUse, pFont, pObject);
            --m_iUseCMapDepth;
        }
    }
    return true;
}

// Checks what the parser collected: codespace ranges first, then the mappings against them, then
// the writing mode against the stream dictionary. Findings do not stop the function, so one CMap
// can yield several issues. The parser must have succeeded and hold a CMap dictionary.
void CValidator::CheckCMapProgram(const CCMapParser& parser, const CObjectPtr& pStream, CFont* pObject) {
    auto issue = [&](const char* szMessage) {
        if (pObject != nullptr)
            pObject->m_nProblems |= kEncodingNotAllowed;
        BSE::ReportError(this, NewIssue(MSG::kFormatErrorInCMap, 0x100, "msg", szMessage));
    };
    // A program that names another CMap through usecmap may leave its codespaces to that one, so
    // the absence is an issue only without such a name.
    if (parser.m_CodeSpaces1.empty() && parser.m_CodeSpaces2.empty() && parser.m_UseCMapName.empty())
        issue("The CMap must define code space ranges.");
    // Overlaps within a list: sorted by low code, each range against the widest one before it.
    for (const std::vector<CCMapParser::SRange>* pList : {&parser.m_CodeSpaces1, &parser.m_CodeSpaces2}) {
        // Sorts indices and not the ranges, because the flags below refer to positions in the
        // program. Equal low codes keep program order through the a < b tie-break.
        std::vector<size_t> order(pList->size());
        for (size_t i = 0; i < order.size(); ++i)
            order[i] = i;
        std::sort(order.begin(), order.end(), [pList](size_t a, size_t b) {
            return (*pList)[a].m_nLow != (*pList)[b].m_nLow ? (*pList)[a].m_nLow < (*pList)[b].m_nLow : a < b;
        });
        std::vector<bool> overlapping(pList->size(), false);
        // Index of the range with the highest end so far. Comparing with the direct predecessor
        // would not do: with 00-80, 10-20 and 30-40, the third range clears the second but lies
        // inside the first.
        size_t nWidest = 0;
        for (size_t k = 0; k < order.size(); ++k) {
            const CCMapParser::SRange& r = (*pList)[order[k]];
            if (k > 0 && r.m_nLow <= (*pList)[nWidest].m_nHigh)
                overlapping[std::min(order[k], nWidest)] = true; // the earlier one overlaps a later one
            if (k == 0 || r.m_nHigh > (*pList)[nWidest].m_nHigh)
                nWidest = order[k];
        }
        // Flags are gathered first and reported afterwards, so a range involved in several
        // overlaps gives one message. In the example 00-80, 10-20, 30-40, both hits mark index 0
        // and one issue results.
        for (size_t i = 0; i < overlapping.size(); ++i)
            if (overlapping[i])
                issue("Code space ranges must not overlap.");
    }
    // Two-byte ranges whose leading bytes fall into a one-byte range.
    bool oneByte[256] = {};
    for (const CCMapParser::SRange& r : parser.m_CodeSpaces1)
        for (unsigned c = r.m_nLow; c <= r.m_nHigh && c < 256; ++c)
            oneByte[c] = true;
    for (const CCMapParser::SRange& r : parser.m_CodeSpaces2) {
        bool bConflict = false;
        for (unsigned c = r.m_nLow >> 8; c <= (r.m_nHigh >> 8u) && !bConflict; ++c)
            bConflict = oneByte[c];
        if (bConflict)
            issue("Code space ranges must not be conflicting.");
    }
    // Each mapping inside one codespace range of its length: among the ranges starting at or
    // below the mapping, the one reaching furthest.
    auto contain = [&](const std::vector<CCMapParser::SRange>& spaces, const std::vector<CCMapParser::SRange>& maps) {
        std::vector<std::pair<uint16_t, uint16_t>> sorted;
        sorted.reserve(spaces.size());
        for (const CCMapParser::SRange& r : spaces)
            sorted.emplace_back(r.m_nLow, r.m_nHigh);
        std::sort(sorted.begin(), sorted.end());
        // reach[i] is the highest end among sorted ranges 0 to i. It is needed because a range
        // that starts earlier may extend further than the one directly below the mapping.
        std::vector<uint16_t> reach(sorted.size());
        for (size_t i = 0; i < sorted.size(); ++i)
            reach[i] = i == 0 ? sorted[i].second : std::max(reach[i - 1], sorted[i].second);
        for (const CCMapParser::SRange& m : maps) {
            // Pairing the low code with 0xFFFF puts the search past all ranges that start at or
            // below it, whatever their end. With 00-80 and A0-DF, a mapping 70-90 gives n = 1 and
            // reach 80, which is below 90, so it is reported; A1-DF gives n = 2 and reach DF and
            // passes. n is 0 when no range starts low enough or the list is empty.
            auto it = std::upper_bound(sorted.begin(), sorted.end(), std::make_pair(m.m_nLow, uint16_t(0xFFFF)));
            const size_t n = static_cast<size_t>(it - sorted.begin());
            if (n == 0 || reach[n - 1] < m.m_nHigh)
                issue("Mappings in cidrange must be contained in the code space range.");
        }
    };
    contain(parser.m_CodeSpaces1, parser.m_CidRanges1);
    contain(parser.m_CodeSpaces2, parser.m_CidRanges2);
    // A missing WMode counts as 0, horizontal writing, on both sides. A stream with 1 whose
    // program sets none is reported, while 0 against a missing entry is not.
    const int64_t nStreamWMode = IntegerOr(pStream["WMode"], 0);
    const int64_t nProgramWMode = IntegerOr(parser.m_pCMapDict["WMode"], 0);
    if (nStreamWMode != nProgramWMode) {
        if (pObject != nullptr)
            pObject->m_nProblems |= kEncodingNotAllowed;
        BSE::CError* p = NewIssue(MSG::kValueOfTheKeyIsButMustBe_80410607, 0x100, "key", "WMode");
        p->Add("v1", static_cast<int>(nStreamWMode));
        p->Add("v2", static_cast<int>(nProgramWMode));
        BSE::ReportError(this, p);
    }
}

// Decides whether the codes of a font can be turned into Unicode without a ToUnicode CMap; true
// means they can't. The tests run from the general to the costly, and the glyph names are examined
// only if nothing earlier has decided. No font gives false, a font without an encoding gives true.
bool CValidator::NeedsToUnicode(CFont* pFont) {
    if (pFont == nullptr)
        return false;
    CEncoding* pEncoding = pFont->GetEncoding();
    if (pEncoding == nullptr)
        return true;
    CObjectPtr pDict(pFont->GetDictionary());
    if (pFont->IsComposite()) {
        CObjectPtr pInfo = pDict["DescendantFonts"][0]["CIDSystemInfo"];
        const std::string registry = TextOf(pInfo["Registry"]);
        const std::string ordering = TextOf(pInfo["Ordering"]);
        // The four Adobe CJK collections have published mappings from CID to Unicode. Any other
        // pair needs the CMap, such as Adobe with Identity, and so does a missing or misspelt
        // string.
        return !(registry == "Adobe" &&
                 (ordering == "Japan1" || ordering == "Korea1" || ordering == "CNS1" || ordering == "GB1"));
    }
    const char* szName = pEncoding->GetName();
    if (szName != nullptr && (std::strcmp(szName, "MacRomanEncoding") == 0 ||
                              std::strcmp(szName, "MacExpertEncoding") == 0 || std::strcmp(szName, "WinAnsiEncoding") == 0))
        return false;
    if (pFont->GetFontType() == 2) {
        CObjectPtr pDescriptor = pDict["FontDescriptor"];
        // Value 4 in Flags is the symbolic bit of a font descriptor: Flags 36 (32 + 4) gives true,
        // 32 gives false, and absent Flags read as 0 give false. IsSymbolic() is asked only when
        // there is no descriptor dictionary.
        if (!pDescriptor.IsNull() && pDescriptor->IsDictionary())
            return (IntegerOr(pDescriptor["Flags"], 0) & 4) != 0;
        return pFont->IsSymbolic();
    }
    const int n = pFont->GetCodeCount();
    const CCodeSet& used = pFont->GetUsedCodes();
    // Looks at codes the document uses, so an unnamed glyph at an unused code has no effect, and a
    // font with no used codes needs no CMap. The first used code whose glyph name is missing,
    // empty or unknown to the glyph list settles the answer.
    for (int code = 0; code < n; ++code) {
        if (!used.Test(code))
            continue;
        const char* szGlyph = pEncoding->GetGlyphName(code);
        if (szGlyph == nullptr || szGlyph[0] == 0 || FindGlyphIndex(szGlyph) <= 0)
            return true;
    }
    return false;
}

} // namespace PDF
