// The CMap program readers of the validator.
#include "validator/cmapparser.h"

#include <cstring>

#include "base/trace.h"
#include "pdf/objects/values.h"

namespace PDF {

namespace {

constexpr const char* kTraceCategory = "CMap validator";

// The values index kNames in ReadSection, so both must keep the same order.
enum ESection { eCodeSpace, eCidChar, eCidRange, eNotdefChar, eNotdefRange };

int OperatorCode(const char* szName) { return PS::CScanner::LookupOperator(szName); }

// The scanner may deliver a word as a plain name or as one of its operator kinds, so both are
// accepted before the text is compared.
bool IsWord(const PS::CScanner& s, const char* szWord) {
    return (s.m_iKind == PS::eTokName || s.m_iKind >= PS::eTokFirstOperator) && std::strcmp(s.m_szName, szWord) == 0;
}

} // namespace

// Operators shared by both parsers. The return value says whether the word was handled here;
// bResult carries the outcome and counts only when it was. On false the caller goes on to its own
// words.
bool HandleCommonCMapOperator(PS::CParser& parser, int nKind, const char* szWord, PDF::CObjectPtr& pCMapDict,
                              std::string& useCMapName, bool& bResult) {
    // Looked up once, on the first call, and kept for all later ones.
    static const int kDefineResource = OperatorCode("defineresource");
    static const int kFindResource = OperatorCode("findresource");
    bResult = true;
    if (nKind == kDefineResource) {
        // Operands come off in reverse order: category, then the instance, which is the CMap
        // dictionary, then the key. A later defineresource replaces the dictionary captured
        // before.
        parser.Pop();
        pCMapDict = parser.Pop();
        parser.Pop();
        return true;
    }
    if (nKind == kFindResource) {
        parser.Pop();
        parser.Pop();
        return true;
    }
    if (nKind != PS::eTokName)
        return false;
    if (std::strcmp(szWord, "usecmap") == 0) {
        PDF::CObjectPtr p = parser.Pop();
        // An operand that is not a name leaves the string empty, which the validator reads as no
        // usecmap at all.
        useCMapName = !p.IsNull() && p->IsName() && p->GetName() != nullptr ? p->GetName() : "";
        return true;
    }
    if (std::strcmp(szWord, "begincmap") == 0 || std::strcmp(szWord, "endcmap") == 0)
        return true;
    if (std::strcmp(szWord, "CMapName") == 0) {
        PDF::CObjectPtr pName = new PDF::CNameObject("CMapName");
        parser.Push(pName.Get());
        return true;
    }
    return false;
}

// Returns the code's length in bytes, or -1 if the token is not a string. Bytes combine high
// first, so <8140> gives 0x8140. For lengths other than 1 and 2 nCode is left untouched, and the
// caller must go by the length.
int CCMapParser::ReadCode(uint16_t& nCode) {
    const PS::CScanner& s = m_scanner;
    if (s.m_iKind != PS::eTokString)
        return -1;
    const int n = s.m_iStringLength;
    if (n == 1)
        nCode = s.m_aString[0];
    else if (n == 2)
        nCode = static_cast<uint16_t>((s.m_aString[0] << 8) | s.m_aString[1]);
    return n;
}

// Reads entries up to szEnd, taking the count that precedes the begin word from the stack. The
// count does not steer the loop; it is compared at the end, so "2 begincidrange" followed by three
// entries fails. Entries stored before a failure stay in the lists.
bool CCMapParser::ReadSection(const char* szEnd, int nKind) {
    PDF::CObjectPtr pCount = Pop();
    if (pCount.IsNull() || !pCount->IsInteger())
        return false;
    const int64_t nCount = pCount->GetIntegerValue();
    PS::CScanner& s = m_scanner;
    int64_t nEntries = 0;
    static const char* const kNames[] = {"codespacerange", "cidchar", "cidrange", "notdefchar", "notdefrange"};
    for (;;) {
        if (!s.GetToken())
            return false;
        if (IsWord(s, szEnd))
            break;
        uint16_t nLow = 0, nHigh = 0;
        const int nLowLength = ReadCode(nLow);
        if (nLowLength < 0)
            return false;
        int nLength = nLowLength;
        if (nKind == eCodeSpace || nKind == eCidRange || nKind == eNotdefRange) {
            // Both ends of a range must have the same byte length: <00> <80> is read, <00> <8000>
            // fails the section.
            if (!s.GetToken() || ReadCode(nHigh) != nLowLength)
                return false;
        } else {
            // A single code becomes a range of one, so cidchar and cidrange entries share the same
            // lists and the same containment check.
            nHigh = nLow;
        }
        uint16_t nValue = nLow;
        if (nKind != eCodeSpace) {
            if (!s.GetToken() || s.m_iKind != PS::eTokInteger || s.m_iInteger < 0 || s.m_iInteger > 65535)
                return false;
            nValue = static_cast<uint16_t>(s.m_iInteger);
        }
        // Counted before the entry can be skipped, so notdef entries and unsupported lengths still
        // count towards the declared total though they are not stored.
        ++nEntries;
        if (nKind == eNotdefChar || nKind == eNotdefRange)
            continue;
        if (nLength != 1 && nLength != 2) {
            BSE_TRACE("I", kTraceCategory, "Unsupported code length %d of %s.", nLength, kNames[nKind]);
            continue;
        }
        const SRange r{nLow, nHigh, nValue};
        if (nKind == eCodeSpace)
            (nLength == 1 ? m_CodeSpaces1 : m_CodeSpaces2).push_back(r);
        else
            (nLength == 1 ? m_CidRanges1 : m_CidRanges2).push_back(r);
    }
    return nEntries == nCount;
}

// False covers both a section that failed to read and a word that is not accepted in this kind of
// CMap.
bool CCMapParser::OnOperator(int nKind, const char* szWord) {
    bool bResult = true;
    if (HandleCommonCMapOperator(*this, nKind, szWord, m_pCMapDict, m_UseCMapName, bResult))
        return bResult;
    if (nKind != PS::eTokName)
        return false;
    if (std::strcmp(szWord, "usefont") == 0 || std::strcmp(szWord, "beginusematrix") == 0 ||
        std::strcmp(szWord, "endusematrix") == 0) {
        // Takes the one operand off, whose value plays no part in the checks.
        Pop();
        return true;
    }
    if (std::strcmp(szWord, "begincodespacerange") == 0)
        return ReadSection("endcodespacerange", eCodeSpace);
    if (std::strcmp(szWord, "begincidchar") == 0)
        return ReadSection("endcidchar", eCidChar);
    if (std::strcmp(szWord, "begincidrange") == 0)
        return ReadSection("endcidrange", eCidRange);
    if (std::strcmp(szWord, "beginnotdefchar") == 0)
        return ReadSection("endnotdefchar", eNotdefChar);
    if (std::strcmp(szWord, "beginnotdefrange") == 0)
        return ReadSection("endnotdefrange", eNotdefRange);
    // beginbfchar, beginbfrange and everything else: a CMap used as an encoding maps to CIDs.
    return false;
}

// Consumes tokens without looking at them. Running out of tokens before the end word gives false,
// so an unterminated section is an error.
bool CToUnicodeParser::SkipTo(const char* szEnd) {
    PS::CScanner& s = m_scanner;
    for (;;) {
        if (!s.GetToken())
            return false;
        if (IsWord(s, szEnd))
            return true;
    }
}

// Accepts the bf sections that CCMapParser rejects, and rejects the cid and notdef sections. Their
// entries are skipped and not stored, so no statement about the mappings can be drawn from this
// parser.
bool CToUnicodeParser::OnOperator(int nKind, const char* szWord) {
    bool bResult = true;
    if (HandleCommonCMapOperator(*this, nKind, szWord, m_pCMapDict, m_UseCMapName, bResult))
        return bResult;
    if (nKind != PS::eTokName)
        return false;
    if (std::strcmp(szWord, "begincodespacerange") == 0)
        return SkipTo("endcodespacerange");
    if (std::strcmp(szWord, "beginbfchar") == 0) {
        // Drops the declared entry count, which is not compared with the entries that follow.
        Pop();
        return SkipTo("endbfchar");
    }
    if (std::strcmp(szWord, "beginbfrange") == 0) {
        Pop();
        return SkipTo("endbfrange");
    }
    return false;
}

} // namespace PDF
