// Conformance codes, their derived part and level, names, merges and requirements.
#include <gtest/gtest.h>

#include <string>

#include "pdf/objects/compliance.h"
#include "pdf/objects/file.h"

using PDF::CCompliance;
using PDF::CVersion;

namespace {

// Views a char16_t literal as the library's 16-bit character type. Nothing is copied, so the
// result lives only as long as the argument; a temporary string must outlast the call it is passed
// to.
const unsigned short* U(const char16_t* s) {
    return reinterpret_cast<const unsigned short*>(s);
}

// Keeps the low byte of each unit, which is exact for the ASCII names compared here. Null gives an
// empty string, so a lookup that answers null shows up as a failed comparison and not as a crash.
std::string Narrow(const unsigned short* s) {
    std::string out;
    for (; s && *s; ++s)
        out += static_cast<char>(*s);
    return out;
}

// One expected row. Part and level are 0 for plain PDF versions; for PDF/A, level 1 stands for b,
// 2 for u and 3 for a.
struct SCodeRow {
    int code;
    const char* name;
    const char* display;
    int major, minor;
    bool pdfa;
    int part, level;
};

// The level can't be read off the last digit of the code: 0x1402 is level 3 (PDF/A-1a), because
// part 1 has no u level, while 0x1702 is level 2.
const SCodeRow kCodes[] = {
    {0x1000, "pdf1.0", "PDF 1.0", 1, 0, false, 0, 0},  {0x1100, "pdf1.1", "PDF 1.1", 1, 1, false, 0, 0},
    {0x1200, "pdf1.2", "PDF 1.2", 1, 2, false, 0, 0},  {0x1300, "pdf1.3", "PDF 1.3", 1, 3, false, 0, 0},
    {0x1400, "pdf1.4", "PDF 1.4", 1, 4, false, 0, 0},  {0x1401, "pdfa-1b", "PDF/A-1b", 1, 4, true, 1, 1},
    {0x1402, "pdfa-1a", "PDF/A-1a", 1, 4, true, 1, 3}, {0x1500, "pdf1.5", "PDF 1.5", 1, 5, false, 0, 0},
    {0x1600, "pdf1.6", "PDF 1.6", 1, 6, false, 0, 0},  {0x1700, "pdf1.7", "PDF 1.7", 1, 7, false, 0, 0},
    {0x1701, "pdfa-2b", "PDF/A-2b", 1, 7, true, 2, 1}, {0x1702, "pdfa-2u", "PDF/A-2u", 1, 7, true, 2, 2},
    {0x1703, "pdfa-2a", "PDF/A-2a", 1, 7, true, 2, 3}, {0x1711, "pdfa-3b", "PDF/A-3b", 1, 7, true, 3, 1},
    {0x1712, "pdfa-3u", "PDF/A-3u", 1, 7, true, 3, 2}, {0x1713, "pdfa-3a", "PDF/A-3a", 1, 7, true, 3, 3},
    {0x2000, "pdf2.0", "PDF 2.0", 2, 0, false, 0, 0},
};

// Takes each code to its names and back again, in narrow and wide characters, so a mismatch
// between the two directions or the two widths fails on the row named by the trace.
TEST(Compliance, EveryCodeWithItsNamesVersionPartAndLevel) {
    for (const SCodeRow& r : kCodes) {
        SCOPED_TRACE(r.name);
        const CCompliance c(r.code);
        EXPECT_EQ(c.GetCode(), r.code);
        EXPECT_EQ(c.IsPDFA(), r.pdfa);
        EXPECT_EQ(c.GetPart(), r.part);
        EXPECT_EQ(c.GetLevel(), r.level);
        EXPECT_EQ(c.GetVersion(), CVersion(r.major, r.minor));
        EXPECT_STREQ(PDF::CFile::ConvertCompliance<char>(r.code), r.name);
        EXPECT_EQ(Narrow(PDF::CFile::ConvertCompliance<unsigned short>(r.code)), r.name);
        EXPECT_EQ(PDF::FindCompliance(r.name), r.code);
        const std::u16string wide(r.name, r.name + std::string(r.name).size());
        EXPECT_EQ(PDF::FindComplianceW(U(wide.c_str())), r.code);
        BSE::CBasicString<char> display;
        c.GetDisplayName(display, false);
        EXPECT_STREQ(display.GetData(), r.display);
        // The buffer starts with text to show that the display name is appended, not assigned. The
        // flag goes with the buffer's character type: true for 16-bit units, false for char.
        BSE::CBasicString<unsigned short> wideDisplay(U(u"Level: "));
        c.GetDisplayName(wideDisplay, true);
        EXPECT_EQ(Narrow(wideDisplay.GetData()), std::string("Level: ") + r.display);
        // A version alone leads back only to a plain code, since 1.7 is shared by 0x1700 and six
        // PDF/A codes; those must be rebuilt from part and level.
        if (!r.pdfa) {
            CCompliance fromVersion(CVersion(r.major, r.minor));
            EXPECT_EQ(fromVersion.GetCode(), r.code);
        } else {
            CCompliance fromPart;
            fromPart.SetPartAndLevel(r.part, r.level);
            EXPECT_EQ(fromPart.GetCode(), r.code);
        }
    }
}

// The table is ordered by name, not by code: "pdfa-1a" (0x1402) stands before "pdfa-1b" (0x1401),
// and "pdf2.0" before both.
TEST(Compliance, TheNameTablesOrder) {
    const char* expected[] = {"pdf1.0",  "pdf1.1",  "pdf1.2",  "pdf1.3",  "pdf1.4",  "pdf1.5",
                              "pdf1.6",  "pdf1.7",  "pdf2.0",  "pdfa-1a", "pdfa-1b", "pdfa-2a",
                              "pdfa-2b", "pdfa-2u", "pdfa-3a", "pdfa-3b", "pdfa-3u"};
    // Stops the build when the table's size changes, which also keeps the loop below from reading
    // past the expected names.
    static_assert(sizeof expected / sizeof expected[0] == PDF::kComplianceStrCount);
    const auto* narrow = PDF::GetComplianceStrs<char>();
    const auto* wide = PDF::GetComplianceStrs<unsigned short>();
    for (int i = 0; i < PDF::kComplianceStrCount; ++i) {
        EXPECT_STREQ(narrow[i].m_szName, expected[i]);
        EXPECT_EQ(Narrow(wide[i].m_szName), expected[i]);
        EXPECT_EQ(narrow[i].m_nCode, wide[i].m_nCode);
        EXPECT_EQ(narrow[i].m_nCode, PDF::FindCompliance(expected[i]));
    }
}

TEST(Compliance, UnknownCodesAndNames) {
    // Some of these lie next to real codes, such as 0x1704 just after PDF/A-2a. They must give
    // zeros throughout, not a version or part decoded from some of their digits.
    for (int code : {0, 0x1704, 0x1800, 0x1410, -1}) {
        SCOPED_TRACE(code);
        const CCompliance c(code);
        EXPECT_FALSE(c.IsPDFA());
        EXPECT_EQ(c.GetPart(), 0);
        EXPECT_EQ(c.GetLevel(), 0);
        EXPECT_EQ(c.GetVersion(), CVersion(0, 0));
        EXPECT_STREQ(PDF::CFile::ConvertCompliance<char>(code), "unk");
        EXPECT_EQ(Narrow(PDF::ConvertCompliance<unsigned short>(code)), "unk");
        // An unknown code leaves the buffer as it was, so a caller can't take "unk" for a display
        // name.
        BSE::CBasicString<char> display("unchanged");
        c.GetDisplayName(display, false);
        EXPECT_STREQ(display.GetData(), "unchanged");
    }
    // Lookup is case-sensitive and needs the whole name. "unk" is output only: it doesn't lead
    // back to a code.
    for (const char* name : {"PDFA-2B", "pdfa-2", "pdfa-1u", "", "unk"})
        EXPECT_EQ(PDF::FindCompliance(name), 0) << name;
    EXPECT_EQ(PDF::FindCompliance(nullptr), 0);
    EXPECT_EQ(PDF::FindComplianceW(U(u"PDFA-2B")), 0);
    EXPECT_EQ(PDF::FindComplianceW(nullptr), 0);
}

TEST(Compliance, SetVersionAndSetPartAndLevelRefuseWhatHasNoCode) {
    struct Case {
        int a, b;
        bool version; // SetVersion(a, b), else SetPartAndLevel(a, b)
        int code;
    } cases[] = {
        {1, 8, true, 0},  {2, 1, true, 0},  {0, 0, true, 0},  {1, -1, true, 0}, {3, 0, true, 0},
        {1, 2, false, 0}, {1, 0, false, 0}, {2, 4, false, 0}, {4, 1, false, 0}, {0, 1, false, 0},
    };
    for (const Case& c : cases) {
        // Starting from a valid PDF/A code shows that a refused call resets the code to 0; keeping
        // the old one would fail here.
        CCompliance compliance(0x1701);
        if (c.version)
            compliance.SetVersion(CVersion(c.a, c.b));
        else
            compliance.SetPartAndLevel(c.a, c.b);
        EXPECT_EQ(compliance.GetCode(), c.code) << c.a << "," << c.b;
        EXPECT_FALSE(compliance.IsPDFA());
    }
}

TEST(Compliance, RaiseVersion) {
    // Raising to a higher version gives up PDF/A: 0x1401 (1.4) raised to 1.5 becomes plain 0x1500.
    // An equal or lower version changes nothing, and a higher one without a code, such as 1.8,
    // gives 0.
    struct Case {
        int code;
        CVersion version;
        int result;
    } cases[] = {
        {0x1701, CVersion(2, 0), 0x2000}, {0x1701, CVersion(1, 7), 0x1701}, {0x1701, CVersion(1, 5), 0x1701},
        {0x1401, CVersion(1, 5), 0x1500}, {0, CVersion(1, 3), 0x1300},      {0x1300, CVersion(1, 8), 0},
    };
    for (const Case& c : cases) {
        CCompliance compliance(c.code);
        compliance.RaiseVersion(c.version);
        EXPECT_EQ(compliance.GetCode(), c.result) << std::hex << c.code;
    }
}

TEST(Compliance, Merge) {
    // Parts 2 and 3 merge to the higher part and the lower level: 2b with 3u gives part 3, level
    // 1, so 0x1711. Part 1 with part 2, or PDF/A with plain PDF, falls back to the plain code of
    // the higher version. Code 0 is neutral on either side.
    struct Case {
        int mine, other, result;
    } cases[] = {
        {0x1701, 0x1712, 0x1711}, // PDF/A-2b with PDF/A-3u: PDF/A-3b
        {0x1701, 0x1700, 0x1700}, // with PDF 1.7: PDF 1.7
        {0x1401, 0x1701, 0x1700}, // PDF/A-1b with PDF/A-2b: PDF 1.7
        {0x1402, 0x1401, 0x1401}, {0x1703, 0x1702, 0x1702}, {0x1713, 0x1703, 0x1713},
        {0x1400, 0x1600, 0x1600}, {0x1700, 0x2000, 0x2000}, {0x2000, 0x1401, 0x2000},
        {0, 0x1702, 0x1702},      {0x1702, 0, 0x1702},
    };
    for (const Case& c : cases) {
        CCompliance compliance(c.mine);
        const CCompliance other(c.other);
        compliance.Merge(&other);
        EXPECT_EQ(compliance.GetCode(), c.result) << std::hex << c.mine << " + " << c.other;
        // The merged object must answer like one built directly from the resulting code, so its
        // PDF/A state and level may not lag behind the code.
        EXPECT_EQ(compliance.IsPDFA(), CCompliance(c.result).IsPDFA());
        EXPECT_EQ(compliance.GetLevel(), CCompliance(c.result).GetLevel());
    }
    CCompliance compliance(0x1702);
    compliance.Merge(nullptr);
    EXPECT_EQ(compliance.GetCode(), 0x1702);
}

TEST(Compliance, IsMetByAndIsSameMajorVersion) {
    // For PDF/A, a part 3 requirement accepts part 2 of at least the same level, but 2u isn't met
    // by 3u. A plain requirement takes files of its own version or lower within the same major
    // version: 1.7 doesn't meet 2.0.
    struct Case {
        int requirement, file;
        bool met;
    } cases[] = {
        {0x1712, 0x1703, true},  // PDF/A-3u by PDF/A-2a
        {0x1712, 0x1701, false}, // not by PDF/A-2b
        {0x1712, 0x1402, false}, // not by PDF/A-1a
        {0x1712, 0x1713, true},  {0x1712, 0x1711, false}, {0x1702, 0x1712, false},
        {0x1401, 0x1402, true},  {0x1402, 0x1401, false}, {0x1701, 0x1700, false},
        {0x1600, 0x1400, true},  // PDF 1.6 by 1.4
        {0x1600, 0x1700, false}, // not by 1.7
        {0x1600, 0x2000, false}, // not by 2.0
        {0x1700, 0x1703, true},  {0x2000, 0x1700, false}, {0, 0, true},
        {0x1400, 0, false},
    };
    for (const Case& c : cases) {
        const CCompliance requirement(c.requirement);
        const CCompliance file(c.file);
        EXPECT_EQ(requirement.IsMetBy(&file), c.met) << std::hex << c.requirement << " by " << c.file;
    }
    // Null counts as a file with code 0: it meets only the requirement that is itself 0.
    EXPECT_TRUE(CCompliance(0).IsMetBy(nullptr));
    EXPECT_FALSE(CCompliance(0x1400).IsMetBy(nullptr));

    // Code 0 and null have no version to conflict with, so they match in both directions; only two
    // known major versions, 2 and 1 here, can differ.
    const CCompliance pdf20(0x2000);
    const CCompliance pdfa2b(0x1701);
    const CCompliance none(0);
    EXPECT_FALSE(pdf20.IsSameMajorVersion(&pdfa2b));
    EXPECT_TRUE(pdfa2b.IsSameMajorVersion(&pdfa2b));
    EXPECT_TRUE(pdf20.IsSameMajorVersion(&none));
    EXPECT_TRUE(none.IsSameMajorVersion(&pdf20));
    EXPECT_TRUE(pdf20.IsSameMajorVersion(nullptr));
}

} // namespace
