// Conformance codes: plain PDF versions and PDF/A levels, with their names.
#include "pdf/objects/compliance.h"

#include <cstring>

#include "base/text.h"

namespace PDF {

namespace {

// Display names and versions are kept here, lookup names in the list further down; a new code
// needs an entry in both.
struct SCode {
    TPDFCompliance m_nCode;
    const char* m_szDisplayName;
    int m_nMajor;
    int m_nMinor;
};

// Every known code with its display name and PDF version.
const SCode s_codes[] = {
    {kCompliancePDF10, "PDF 1.0", 1, 0},   {kCompliancePDF11, "PDF 1.1", 1, 1},
    {kCompliancePDF12, "PDF 1.2", 1, 2},   {kCompliancePDF13, "PDF 1.3", 1, 3},
    {kCompliancePDF14, "PDF 1.4", 1, 4},   {kCompliancePDFA1b, "PDF/A-1b", 1, 4},
    {kCompliancePDFA1a, "PDF/A-1a", 1, 4}, {kCompliancePDF15, "PDF 1.5", 1, 5},
    {kCompliancePDF16, "PDF 1.6", 1, 6},   {kCompliancePDF17, "PDF 1.7", 1, 7},
    {kCompliancePDFA2b, "PDF/A-2b", 1, 7}, {kCompliancePDFA2u, "PDF/A-2u", 1, 7},
    {kCompliancePDFA2a, "PDF/A-2a", 1, 7}, {kCompliancePDFA3b, "PDF/A-3b", 1, 7},
    {kCompliancePDFA3u, "PDF/A-3u", 1, 7}, {kCompliancePDFA3a, "PDF/A-3a", 1, 7},
    {kCompliancePDF20, "PDF 2.0", 2, 0},
};

// Null for 0 and for every code without a record; callers use this to tell known codes from
// unknown ones.
const SCode* FindCode(TPDFCompliance nCode) {
    for (const SCode& c : s_codes)
        if (c.m_nCode == nCode)
            return &c;
    return nullptr;
}

// A single list expanded twice, so the 8-bit and the UTF-16 table can't differ in order or codes.
#define PDFA_COMPLIANCE_NAMES(X)                                                                             \
    X("pdf1.0", kCompliancePDF10)                                                                            \
    X("pdf1.1", kCompliancePDF11)                                                                            \
    X("pdf1.2", kCompliancePDF12)                                                                            \
    X("pdf1.3", kCompliancePDF13)                                                                            \
    X("pdf1.4", kCompliancePDF14)                                                                            \
    X("pdf1.5", kCompliancePDF15)                                                                            \
    X("pdf1.6", kCompliancePDF16)                                                                            \
    X("pdf1.7", kCompliancePDF17)                                                                            \
    X("pdf2.0", kCompliancePDF20)                                                                            \
    X("pdfa-1a", kCompliancePDFA1a)                                                                          \
    X("pdfa-1b", kCompliancePDFA1b)                                                                          \
    X("pdfa-2a", kCompliancePDFA2a)                                                                          \
    X("pdfa-2b", kCompliancePDFA2b)                                                                          \
    X("pdfa-2u", kCompliancePDFA2u)                                                                          \
    X("pdfa-3a", kCompliancePDFA3a)                                                                          \
    X("pdfa-3b", kCompliancePDFA3b)                                                                          \
    X("pdfa-3u", kCompliancePDFA3u)

#define PDFA_NARROW(name, code) {name, code},
// The empty u"" literal joins with the name to make it a UTF-16 literal. The cast is needed
// because char16_t and unsigned short are distinct types.
#define PDFA_WIDE(name, code) {reinterpret_cast<const unsigned short*>(u"" name), code},

const CComplianceStr<char> s_names[] = {PDFA_COMPLIANCE_NAMES(PDFA_NARROW)};
const CComplianceStr<unsigned short> s_wideNames[] = {PDFA_COMPLIANCE_NAMES(PDFA_WIDE)};

#undef PDFA_NARROW
#undef PDFA_WIDE
#undef PDFA_COMPLIANCE_NAMES

// GetComplianceStrs hands out a bare pointer without an end record, so callers depend on
// kComplianceStrCount. Adding a name without raising the count stops the build here.
static_assert(sizeof s_names / sizeof s_names[0] == kComplianceStrCount);
static_assert(sizeof s_wideNames / sizeof s_wideNames[0] == kComplianceStrCount);

const unsigned short s_unknownWide[] = {'u', 'n', 'k', 0};

} // namespace

template <> const CComplianceStr<char>* GetComplianceStrs<char>() {
    return s_names;
}
template <> const CComplianceStr<unsigned short>* GetComplianceStrs<unsigned short>() {
    return s_wideNames;
}

// Code 0 has no record and also gives "unk". The result points to static data and must not be
// freed.
template <> const char* ConvertCompliance<char>(TPDFCompliance nCode) {
    for (const CComplianceStr<char>& r : s_names)
        if (r.m_nCode == nCode)
            return r.m_szName;
    return "unk";
}

template <> const unsigned short* ConvertCompliance<unsigned short>(TPDFCompliance nCode) {
    for (const CComplianceStr<unsigned short>& r : s_wideNames)
        if (r.m_nCode == nCode)
            return r.m_szName;
    return s_unknownWide;
}

// "unk" is not in the table, so it gives 0: an unknown code does not survive a trip through its
// name.
TPDFCompliance FindCompliance(const char* szName) {
    if (szName == nullptr)
        return 0;
    for (const CComplianceStr<char>& r : s_names)
        if (std::strcmp(r.m_szName, szName) == 0)
            return r.m_nCode;
    return 0;
}

TPDFCompliance FindComplianceW(const unsigned short* szName) {
    if (szName == nullptr)
        return 0;
    for (const CComplianceStr<unsigned short>& r : s_wideNames)
        if (BSE::StrCmpU16(r.m_szName, szName) == 0)
            return r.m_nCode;
    return 0;
}

// The code is stored even when unknown; flag, part and level are then cleared. A new PDF/A code
// needs a case in both switches, or it would end up with a part but no level, or the reverse.
void CCompliance::Set(TPDFCompliance nCode) {
    m_nCode = nCode;
    switch (nCode) {
    case kCompliancePDFA1b:
    case kCompliancePDFA1a:
        m_nPart = 1;
        break;
    case kCompliancePDFA2b:
    case kCompliancePDFA2u:
    case kCompliancePDFA2a:
        m_nPart = 2;
        break;
    case kCompliancePDFA3b:
    case kCompliancePDFA3u:
    case kCompliancePDFA3a:
        m_nPart = 3;
        break;
    default:
        m_nPart = 0;
        break;
    }
    // The flag follows from the part, so it has to be set after the first switch.
    m_bPDFA = m_nPart != 0;
    switch (nCode) {
    case kCompliancePDFA1b:
    case kCompliancePDFA2b:
    case kCompliancePDFA3b:
        m_nLevel = 1;
        break;
    case kCompliancePDFA2u:
    case kCompliancePDFA3u:
        m_nLevel = 2;
        break;
    case kCompliancePDFA1a:
    case kCompliancePDFA2a:
    case kCompliancePDFA3a:
        m_nLevel = 3;
        break;
    default:
        m_nLevel = 0;
        break;
    }
}

// Plain 1.x codes are computed: 1.4 gives 0x1000 + 0x400 = 0x1400. The limit of 7 keeps a version
// such as 1.8 from producing a code that has no record. The result is never a PDF/A code, so an
// earlier part and level are lost.
void CCompliance::SetVersion(const CVersion& version) {
    if (version.m_nMajor == 1 && version.m_nMinor >= 0 && version.m_nMinor <= 7)
        Set(0x1000 + 0x100 * version.m_nMinor);
    else if (version.m_nMajor == 2 && version.m_nMinor == 0)
        Set(kCompliancePDF20);
    else
        Set(0);
}

// For parts 2 and 3 the level is the last digit: part 3 level 2 gives 0x1710 + 2 = 0x1712,
// PDF/A-3u. Part 1 doesn't follow this pattern, as level 3 has the code 0x1402, so its two codes
// are named. Part 1 level 2 doesn't exist and gives 0.
void CCompliance::SetPartAndLevel(int nPart, int nLevel) {
    TPDFCompliance nCode = 0;
    if ((nPart == 2 || nPart == 3) && nLevel >= 1 && nLevel <= 3)
        nCode = (nPart == 2 ? 0x1700 : 0x1710) + nLevel;
    else if (nPart == 1 && nLevel == 1)
        nCode = kCompliancePDFA1b;
    else if (nPart == 1 && nLevel == 3)
        nCode = kCompliancePDFA1a;
    Set(nCode);
}

// The 0.0 returned for code 0 and unknown codes compares lower than every known version.
CVersion CCompliance::GetVersion() const {
    const SCode* p = FindCode(m_nCode);
    return p ? CVersion(p->m_nMajor, p->m_nMinor) : CVersion();
}

// Raising drops PDF/A: PDF/A-1b raised to 1.7 becomes plain PDF 1.7. A version that is equal or
// lower leaves the code, and with it the PDF/A claim, untouched.
void CCompliance::RaiseVersion(const CVersion& version) {
    if (version > GetVersion())
        SetVersion(version);
}

void CCompliance::Merge(const CCompliance* pOther) {
    if (pOther == nullptr || pOther->m_nCode == 0)
        return;
    if (m_nCode == 0) {
        *this = *pOther;
        return;
    }
    const CVersion mine = GetVersion();
    const CVersion theirs = pOther->GetVersion();
    // PDF/A is lost here even when both sides have it: PDF/A-1a (1.4) with PDF/A-2b (1.7) gives
    // plain PDF 1.7.
    if (mine != theirs) {
        SetVersion(mine < theirs ? theirs : mine);
        return;
    }
    // Versions are equal here, so part 1 only meets part 1, and parts 2 and 3 meet each other.
    // PDF/A-2a with PDF/A-3b takes part 3 and level 1, giving PDF/A-3b. If only one side is PDF/A,
    // the plain version remains.
    if (m_bPDFA && pOther->m_bPDFA)
        SetPartAndLevel(m_nPart > pOther->m_nPart ? m_nPart : pOther->m_nPart,
                        m_nLevel < pOther->m_nLevel ? m_nLevel : pOther->m_nLevel);
    else
        SetVersion(mine);
}

// This object is the requirement and pOther the file's compliance, so the two can't be swapped. A
// requirement of 0 accepts everything, even null.
bool CCompliance::IsMetBy(const CCompliance* pOther) const {
    if (m_nCode == 0)
        return true;
    if (pOther == nullptr || pOther->m_nCode == 0)
        return false;
    if (m_bPDFA) {
        // Part 3 also accepts part 2, but not the other way round, and part 1 accepts only itself.
        // A higher level meets a lower one: PDF/A-3b is met by PDF/A-2u, while PDF/A-2u is not met
        // by PDF/A-2b.
        const bool bPart = pOther->m_nPart == m_nPart || (m_nPart == 3 && pOther->m_nPart == 2);
        return bPart && pOther->m_nLevel >= m_nLevel;
    }
    const CVersion mine = GetVersion();
    const CVersion theirs = pOther->GetVersion();
    // A plain requirement is an upper limit within one major version: PDF 1.7 is met by PDF/A-1b,
    // which is 1.4, but PDF 2.0 is not met by PDF 1.7.
    return mine.m_nMajor == theirs.m_nMajor && theirs.m_nMinor <= mine.m_nMinor;
}

bool CCompliance::IsSameMajorVersion(const CCompliance* pOther) const {
    if (m_nCode == 0 || pOther == nullptr || pOther->m_nCode == 0)
        return true;
    return GetVersion().m_nMajor == pOther->GetVersion().m_nMajor;
}

template <class T> void CCompliance::GetDisplayName(BSE::CBasicString<T>& text, bool bAppend) const {
    const SCode* p = FindCode(m_nCode);
    // Returns before the Clear, so an unknown code keeps the old text even when bAppend is false.
    if (p == nullptr)
        return;
    if (!bAppend)
        text.Clear();
    // Display names are plain ASCII, so widening each char gives correct UTF-16.
    for (const char* q = p->m_szDisplayName; *q; ++q)
        text.Append(static_cast<T>(*q));
}

// The template's body is visible only in this file, so each character type in use has to be
// instantiated here, matching the extern declarations in the header.
template void CCompliance::GetDisplayName<char>(BSE::CBasicString<char>&, bool) const;
template void CCompliance::GetDisplayName<unsigned short>(BSE::CBasicString<unsigned short>&, bool) const;

} // namespace PDF
