// Conformance codes: plain PDF versions and PDF/A levels, with their names.
#pragma once

#include "base/string.h"

namespace PDF {

// A conformance code: 0x1000 * major + 0x100 * minor for the PDF version, the low bits for the
// PDF/A part and level (see the constants). 0 means no compliance; every other code is unknown
// and behaves as 0 where a version is asked for.
typedef int TPDFCompliance;

constexpr TPDFCompliance kCompliancePDF10 = 0x1000;
constexpr TPDFCompliance kCompliancePDF11 = 0x1100;
constexpr TPDFCompliance kCompliancePDF12 = 0x1200;
constexpr TPDFCompliance kCompliancePDF13 = 0x1300;
constexpr TPDFCompliance kCompliancePDF14 = 0x1400;
constexpr TPDFCompliance kCompliancePDFA1b = 0x1401;
constexpr TPDFCompliance kCompliancePDFA1a = 0x1402;
constexpr TPDFCompliance kCompliancePDF15 = 0x1500;
constexpr TPDFCompliance kCompliancePDF16 = 0x1600;
constexpr TPDFCompliance kCompliancePDF17 = 0x1700;
constexpr TPDFCompliance kCompliancePDFA2b = 0x1701;
constexpr TPDFCompliance kCompliancePDFA2u = 0x1702;
constexpr TPDFCompliance kCompliancePDFA2a = 0x1703;
constexpr TPDFCompliance kCompliancePDFA3b = 0x1711;
constexpr TPDFCompliance kCompliancePDFA3u = 0x1712;
constexpr TPDFCompliance kCompliancePDFA3a = 0x1713;
constexpr TPDFCompliance kCompliancePDF20 = 0x2000;

// A PDF version.
struct CVersion {
    int m_nMajor = 0;
    int m_nMinor = 0;

    CVersion() = default;
    CVersion(int nMajor, int nMinor) : m_nMajor(nMajor), m_nMinor(nMinor) {}
    bool operator==(const CVersion& o) const { return m_nMajor == o.m_nMajor && m_nMinor == o.m_nMinor; }
    bool operator!=(const CVersion& o) const { return !(*this == o); }
    // Major first, then minor.
    bool operator<(const CVersion& o) const {
        return m_nMajor != o.m_nMajor ? m_nMajor < o.m_nMajor : m_nMinor < o.m_nMinor;
    }
    bool operator>(const CVersion& o) const { return o < *this; }
};

// One record of the name table.
template <class T> struct CComplianceStr {
    const T* m_szName;
    TPDFCompliance m_nCode;
};

// The number of records of the name table.
constexpr int kComplianceStrCount = 17;

// The name table for 8-bit (char) and UTF-16 (unsigned short) names: the plain versions 1.0 to
// 1.7 and 2.0 ("pdf1.0" ...), then "pdfa-1a", "pdfa-1b", "pdfa-2a", "pdfa-2b", "pdfa-2u",
// "pdfa-3a", "pdfa-3b", "pdfa-3u"; kComplianceStrCount records.
template <class T> const CComplianceStr<T>* GetComplianceStrs();
template <> const CComplianceStr<char>* GetComplianceStrs<char>();
template <> const CComplianceStr<unsigned short>* GetComplianceStrs<unsigned short>();

// The table name of a code, "unk" for an unknown code.
template <class T> const T* ConvertCompliance(TPDFCompliance nCode);
template <> const char* ConvertCompliance<char>(TPDFCompliance nCode);
template <> const unsigned short* ConvertCompliance<unsigned short>(TPDFCompliance nCode);

// The code whose table name equals the name exactly (case-sensitive); 0 when none.
TPDFCompliance FindCompliance(const char* szName);
TPDFCompliance FindComplianceW(const unsigned short* szName);

// The non-zero real closest to 0 that PDF/A-2 and PDF/A-3 admit (in magnitude).
constexpr double kSmallestPDFAReal = 1.175e-38;

// True for a non-zero real closer to 0 than kSmallestPDFAReal (0, -0 and NaN are not).
inline bool IsBelowSmallestReal(double x) { return x != 0 && x > -kSmallestPDFAReal && x < kSmallestPDFAReal; }

// A conformance code with its PDF/A flag, part (1 to 3, else 0) and level (1 b, 2 u, 3 a, else
// 0); flag, part and level are always derived from the code.
class CCompliance {
public:
    CCompliance() = default;
    explicit CCompliance(TPDFCompliance nCode) { Set(nCode); }
    explicit CCompliance(const CVersion& version) { SetVersion(version); }

    // Sets the code and derives flag, part and level.
    void Set(TPDFCompliance nCode);
    // The plain code of a version: 1.0 to 1.7 and 2.0; anything else gives 0.
    void SetVersion(const CVersion& version);
    // Part 1 level 1 or 3, part 2 or 3 level 1 to 3; anything else gives 0.
    void SetPartAndLevel(int nPart, int nLevel);

    TPDFCompliance GetCode() const { return m_nCode; }
    bool IsPDFA() const { return m_bPDFA; }
    int GetPart() const { return m_nPart; }
    int GetLevel() const { return m_nLevel; }
    // The PDF version of the code; 0.0 for 0 and unknown codes.
    CVersion GetVersion() const;

    // When the version is higher than the code's, the code becomes the plain code of it.
    void RaiseVersion(const CVersion& version);
    // The least compliance both can claim together: a code 0 takes the other over; different
    // versions give the plain higher version; PDF/A on both sides of one version gives the
    // higher part with the lower level; otherwise the plain version. Null or 0: no change.
    void Merge(const CCompliance* pOther);
    // Whether a file of compliance pOther meets this requirement.
    bool IsMetBy(const CCompliance* pOther) const;
    // True when either code is 0 (or pOther is null), else whether the major versions agree.
    bool IsSameMajorVersion(const CCompliance* pOther) const;

    // Writes the display name ("PDF/A-2b", "PDF 1.7") into the string, appending with bAppend;
    // an unknown code leaves the string as it is.
    template <class T> void GetDisplayName(BSE::CBasicString<T>& text, bool bAppend) const;

private:
    TPDFCompliance m_nCode = 0;
    bool m_bPDFA = false;
    int m_nPart = 0;
    int m_nLevel = 0;
};

extern template void CCompliance::GetDisplayName<char>(BSE::CBasicString<char>&, bool) const;
extern template void CCompliance::GetDisplayName<unsigned short>(BSE::CBasicString<unsigned short>&,
                                                                 bool) const;

} // namespace PDF
