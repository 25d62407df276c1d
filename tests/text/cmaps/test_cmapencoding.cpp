// The predefined CMaps and CID-to-Unicode tables, and the encodings over them:
// the built-in tables agree with Adobe's CMap files read through the embedded-CMap
// and ToUnicode readers, and the encodings answer as their chains say.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "../../base/trace_capture.h"
#include "cmap_test_util.h"
#include "text/cmaps/cjktables.h"
#include "text/cmaps/cmapencoding.h"
#include "text/cmaps/embeddedcmap.h"
#include "text/cmaps/tounicode.h"
#include "text/encodings/encoding.h"

namespace {

using namespace PDF;

// Where the CMap source files are looked up. The tests that compare against them are skipped when
// they are not there; the others need no files.
const char* const kCMapDir = "/usr/share/poppler/cMap";

// The 75 names the tables must know. Tests loop over this list, and the count of CMaps in the
// tables is compared with the same number, so an added CMap needs its name here and the count
// changed.
const char* const kNames[] = {
    "83pv-RKSJ-H",      "90ms-RKSJ-H",      "90ms-RKSJ-V",    "90msp-RKSJ-H",   "90msp-RKSJ-V",
    "90pv-RKSJ-H",      "Add-RKSJ-H",       "Add-RKSJ-V",     "B5pc-H",         "B5pc-V",
    "CNS-EUC-H",        "CNS-EUC-V",        "ETen-B5-H",      "ETen-B5-V",      "ETenms-B5-H",
    "ETenms-B5-V",      "ETHK-B5-H",        "ETHK-B5-V",      "EUC-H",          "EUC-V",
    "Ext-RKSJ-H",       "Ext-RKSJ-V",       "GB-EUC-H",       "GB-EUC-V",       "GBK-EUC-H",
    "GBK-EUC-V",        "GBK2K-H",          "GBK2K-V",        "GBKp-EUC-H",     "GBKp-EUC-V",
    "GBT-EUC-H",        "GBT-EUC-V",        "GBpc-EUC-H",     "GBpc-EUC-V",     "H",
    "HKdla-B5-H",       "HKdla-B5-V",       "HKdlb-B5-H",     "HKdlb-B5-V",     "HKgccs-B5-H",
    "HKgccs-B5-V",      "HKm314-B5-H",      "HKm314-B5-V",    "HKm471-B5-H",    "HKm471-B5-V",
    "HKscs-B5-H",       "HKscs-B5-V",       "Identity-H",     "Identity-V",     "KSC-EUC-H",
    "KSC-EUC-V",        "KSCms-UHC-H",      "KSCms-UHC-HW-H", "KSCms-UHC-HW-V", "KSCms-UHC-V",
    "KSCpc-EUC-H",      "UniCNS-UCS2-H",    "UniCNS-UCS2-V",  "UniCNS-UTF16-H", "UniCNS-UTF16-V",
    "UniGB-UCS2-H",     "UniGB-UCS2-V",     "UniGB-UTF16-H",  "UniGB-UTF16-V",  "UniJIS-UCS2-H",
    "UniJIS-UCS2-HW-H", "UniJIS-UCS2-HW-V", "UniJIS-UCS2-V",  "UniJIS-UTF16-H", "UniJIS-UTF16-V",
    "UniKS-UCS2-H",     "UniKS-UCS2-V",     "UniKS-UTF16-H",  "UniKS-UTF16-V",  "V",
};

// Tries the four collection directories in turn and returns the first path that opens, or an empty
// string. The tests also call it with "H" to find out whether the files are installed at all.
std::string FindCMapFile(const std::string& name) {
    for (const char* sub : {"Adobe-Japan1", "Adobe-CNS1", "Adobe-GB1", "Adobe-Korea1"}) {
        const std::string path = std::string(kCMapDir) + "/" + sub + "/" + name;
        std::ifstream in(path);
        if (in)
            return path;
    }
    return "";
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Derives the collection from the name alone, so that the records are checked against something
// other than themselves. The order of the tests matters little, but the kind of match does.
std::string ExpectedOrdering(const std::string& n) {
    if (n.rfind("Identity", 0) == 0)
        return "Identity";
    // "EUC-" counts only at the start of the name: GB-EUC-H, KSC-EUC-H and CNS-EUC-H contain it
    // too and belong to other collections.
    if (n.rfind("UniJIS", 0) == 0 || n.find("RKSJ") != std::string::npos || n.rfind("EUC-", 0) == 0 ||
        n == "H" || n == "V")
        return "Japan1";
    if (n.rfind("GB", 0) == 0 || n.rfind("UniGB", 0) == 0)
        return "GB1";
    if (n.rfind("KSC", 0) == 0 || n.rfind("UniKS", 0) == 0)
        return "Korea1";
    // What remains are the Big Five, Hong Kong, CNS and UniCNS names.
    return "CNS1";
}

// The parent is the CMap that answers for codes a record does not hold itself. An empty result
// means that the record stands alone.
std::string ExpectedParent(const std::string& n) {
    if (n == "CNS-EUC-V" || n == "Identity-V")
        return "";
    // The HW-V variant does not follow the general rule below: its parent is UniJIS-UCS2-H and not
    // UniJIS-UCS2-HW-H.
    if (n == "UniJIS-UCS2-HW-H" || n == "UniJIS-UCS2-HW-V" || n == "UniJIS-UCS2-V")
        return "UniJIS-UCS2-H";
    // A horizontal CMap that still has a parent, which gives ETenms-B5-V a chain of three records.
    if (n == "ETenms-B5-H")
        return "ETen-B5-H";
    // Replaces the last letter, so "90ms-RKSJ-V" gives "90ms-RKSJ-H" and the bare "V" gives "H".
    if (n.back() == 'V')
        return n.substr(0, n.size() - 1) + "H";
    return "";
}

TEST(CJKTablesTest, RecordsFollowTheirNames) {
    EXPECT_EQ(CCJKTables::GetCMap(nullptr), nullptr);
    EXPECT_EQ(CCJKTables::GetCMap("Foo"), nullptr);
    // Names are matched with their case; the lower-case spelling is unknown.
    EXPECT_EQ(CCJKTables::GetCMap("identity-h"), nullptr);
    for (const char* name : kNames) {
        SCOPED_TRACE(name);
        const SPredefinedCMap* r = CCJKTables::GetCMap(name);
        ASSERT_NE(r, nullptr);
        EXPECT_STREQ(r->m_szName, name);
        EXPECT_EQ(r->m_szOrdering, ExpectedOrdering(name));
        EXPECT_EQ(r->m_nWMode, std::string(name).back() == 'V' ? 1 : 0);
        // A record without a parent holds a null pointer, which must become an empty string before
        // it can be compared as text.
        EXPECT_EQ(r->m_szParent ? r->m_szParent : "", ExpectedParent(name));
        // Every list sorted by first code, without overlaps.
        const std::pair<const SCodeRange*, int> lists[] = {{r->m_pRanges1, r->m_nRanges1},
                                                           {r->m_pRanges2, r->m_nRanges2},
                                                           {r->m_pNotdef1, r->m_nNotdef1},
                                                           {r->m_pNotdef2, r->m_nNotdef2}};
        for (const auto& [ranges, count] : lists) {
            for (int i = 0; i < count; ++i) {
                EXPECT_LE(ranges[i].m_nFirst, ranges[i].m_nLast);
                if (i > 0) {
                    // Strictly greater, because a code shared by two neighbours would have two
                    // answers: a range ending at 0x7E may be followed by one starting at 0x7F, not
                    // at 0x7E.
                    EXPECT_GT(ranges[i].m_nFirst, ranges[i - 1].m_nLast);
                }
            }
        }
        // One-byte lists hold one-byte codes; Unicode CMaps have two-byte codes only.
        for (int i = 0; i < r->m_nRanges1; ++i)
            EXPECT_LE(r->m_pRanges1[i].m_nLast, 0xFF);
        if (std::string(name).rfind("Uni", 0) == 0) {
            EXPECT_EQ(r->m_nRanges1, 0);
        }
    }
    // The table names the collections exactly.
    for (const char* ordering : {"CNS1", "GB1", "Japan1", "Korea1", "Identity"}) {
        const SCIDToUnicode* t = CCJKTables::GetUnicodeTable(ordering);
        ASSERT_NE(t, nullptr) << ordering;
        EXPECT_STREQ(t->m_szOrdering, ordering);
    }
    // Identity has a table record, but one without ranges, so a caller must be ready for an empty
    // list as well as for a null pointer.
    EXPECT_EQ(CCJKTables::GetUnicodeTable("Identity")->m_nRanges, 0);
    EXPECT_EQ(CCJKTables::GetUnicodeTable("japan1"), nullptr);
    EXPECT_EQ(CCJKTables::GetUnicodeTable(nullptr), nullptr);
    // The counts below are read straight from the global object's fields, so Init is called before
    // them.
    g_cjkTables.Init();
    EXPECT_EQ(g_cjkTables.m_nCMaps, 75);
    EXPECT_EQ(g_cjkTables.m_nTables, 4);
}

// Every one- and two-byte code of every predefined CMap gives the CID that Adobe's
// CMap file gives when it is read as an embedded CMap.
TEST(CJKTablesTest, CMapsAgreeWithTheirSourceFiles) {
    if (FindCMapFile("H").empty())
        GTEST_SKIP() << "poppler-data is not installed";
    for (const char* name : kNames) {
        // The Identity CMaps are left out of the comparison with the files; their codes are
        // checked in the tests further down.
        if (std::string(name).rfind("Identity", 0) == 0)
            continue;
        SCOPED_TRACE(name);
        const std::string path = FindCMapFile(name);
        ASSERT_FALSE(path.empty());
        // Starts with empty tables; Read then fills them from the file. The name, the writing mode
        // and the lookups of this object mean something only after that.
        CEmbeddedCMapEncoding file(nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr);
        cmaptest::CRecordingContext context;
        ASSERT_TRUE(file.Read(cmaptest::Stream(ReadFile(path)).Get(), &context));
        // A file that parses with reported errors could still match by luck, so the recording
        // context must have stayed empty.
        EXPECT_TRUE(context.m_reported.empty());
        CStandardCMapEncoding table(name);
        EXPECT_STREQ(table.GetName(), name);
        EXPECT_STREQ(file.GetName(), name);
        EXPECT_EQ(table.GetWMode(), file.GetWMode());
        // Mismatches are counted and checked once, as a check per code could print up to 256 +
        // 65536 failures for one CMap.
        int mismatches = 0;
        // The mask turns the answer -1 for an unmapped code into 0xFFFF, so the two sides agree on
        // a missing code whether they give -1 or 0xFFFF.
        for (int code = 0; code <= 0xFF; ++code)
            mismatches += (table.GetCIDFromCode1(code) & 0xFFFF) != (file.GetCIDFromCode1(code) & 0xFFFF);
        for (int code = 0; code <= 0xFFFF; ++code)
            mismatches += (table.GetCIDFromCode2(code) & 0xFFFF) != (file.GetCIDFromCode2(code) & 0xFFFF);
        EXPECT_EQ(mismatches, 0);
    }
}

// Every CID of the four collections gives the text of Adobe's
// Adobe-<collection>-UCS2 CMap read as a ToUnicode CMap over Identity-H.
TEST(CJKTablesTest, CIDToUnicodeAgreesWithTheSourceFiles) {
    if (FindCMapFile("H").empty())
        GTEST_SKIP() << "poppler-data is not installed";
    for (const char* ordering : {"CNS1", "GB1", "Japan1", "Korea1"}) {
        SCOPED_TRACE(ordering);
        // With Identity-H a code equals its CID, so the codes in the UCS2 file can be looked up
        // directly as CIDs.
        CStandardCMapEncoding identity("Identity-H");
        const std::string path = FindCMapFile(std::string("Adobe-") + ordering + "-UCS2");
        std::unique_ptr<CToUnicode> file(
            CToUnicode::Read(cmaptest::Stream(ReadFile(path)).Get(), &identity, false));
        ASSERT_NE(file, nullptr);
        CStandardCMapEncoding encoding("Identity-H");
        // The encoding remains Identity-H for its codes and takes only the collection's
        // CID-to-Unicode table, after which GetOrdering names that collection.
        encoding.SetUnicodeTable(ordering);
        ASSERT_STREQ(encoding.GetOrdering(), ordering);
        ASSERT_TRUE(encoding.HasMappings());
        const int count = encoding.GetCIDCount();
        // Keeps the loop below from passing on an empty or tiny table.
        EXPECT_GT(count, 8000);
        int mismatches = 0;
        // Starts at 1 because CID 0 has a fixed answer of its own, checked after the loop.
        for (int cid = 1; cid < count; ++cid) {
            unsigned short a[16], b[16];
            const int na = encoding.GetUnicode(static_cast<unsigned short>(cid), a, 16);
            const int nb = file->GetUnicode(static_cast<unsigned short>(cid), b, 16);
            // The ToUnicode reader keeps the ligatures ff, fi, fl, ffi, ffl as U+FB00 to U+FB04.
            if (nb == 1 && b[0] >= 0xFB00 && b[0] <= 0xFB04 && na >= 2)
                continue;
            // The lengths are compared first, so memcmp only looks at units that both calls have
            // written.
            if (na != nb || std::memcmp(a, b, na * sizeof a[0]) != 0)
                ++mismatches;
        }
        EXPECT_EQ(mismatches, 0);
        // CID 0 stands for U+FFFD.
        unsigned short u[2] = {0, 0};
        EXPECT_EQ(encoding.GetUnicode(0, u, 2), 1);
        EXPECT_EQ(u[0], 0xFFFD);
    }
}

TEST(CMapEncodingTest, ChainOfAVerticalCMap) {
    std::unique_ptr<CEncoding> e(CEncoding::Create("UniJIS-UCS2-V", true));
    ASSERT_NE(e, nullptr);
    // Create returns the base class, while the chain can be inspected only through
    // CStandardCMapEncoding.
    auto* standard = dynamic_cast<CStandardCMapEncoding*>(e.get());
    ASSERT_NE(standard, nullptr);
    // Record 0 is the CMap asked for and the following ones are its parents. A lookup goes through
    // them in this order, so the vertical record overrides the horizontal one.
    ASSERT_EQ(standard->GetChainLength(), 2);
    EXPECT_STREQ(standard->GetChainRecord(0)->m_szName, "UniJIS-UCS2-V");
    EXPECT_STREQ(standard->GetChainRecord(1)->m_szName, "UniJIS-UCS2-H");
    EXPECT_EQ(e->GetWMode(), 1);
    EXPECT_STREQ(e->GetName(), "UniJIS-UCS2-V");
    EXPECT_STREQ(e->GetOrdering(), "Japan1");
    EXPECT_EQ(e->GetCodeLength(), 2);
    EXPECT_FALSE(e->IsIdentity());
    // "A" is only in the horizontal record; U+3001 has a vertical form of its own.
    CStandardCMapEncoding horizontal("UniJIS-UCS2-H");
    EXPECT_EQ(e->GetCIDFromCode2(0x0041), horizontal.GetCIDFromCode2(0x0041));
    EXPECT_EQ(horizontal.GetCIDFromCode2(0x0041), 34);
    EXPECT_NE(e->GetCIDFromCode2(0x3001), horizontal.GetCIDFromCode2(0x3001));
    // Neither record of the chain has one-byte ranges, so the one-byte lookup finds nothing
    // although 0x0041 is mapped as a two-byte code.
    EXPECT_EQ(e->GetCIDFromCode1(0x41), -1);

    // Three levels: ETenms-B5-V, ETenms-B5-H, ETen-B5-H.
    CStandardCMapEncoding etenms("ETenms-B5-V");
    ASSERT_EQ(etenms.GetChainLength(), 3);
    EXPECT_STREQ(etenms.GetChainRecord(2)->m_szName, "ETen-B5-H");
    std::unique_ptr<CStandardCMapEncoding> created(CStandardCMapEncoding::Create("ETenms-B5-V"));
    ASSERT_NE(created, nullptr);
    EXPECT_EQ(created->GetChainLength(), 3);
}

TEST(CMapEncodingTest, UnknownNamesAndIdentity) {
    {
        // The capture lives in its own block, so it covers only the lookup of the unknown name.
        pdfa_test::CTraceCapture trace;
        std::unique_ptr<CEncoding> e(CEncoding::Create("Foo", true));
        ASSERT_NE(e, nullptr);
        EXPECT_TRUE(trace.Has("E", "Font Encoding", "Unknown encoding Foo."));
        // CEncoding::Create replaces an unknown name by Identity-H and traces an error, so its
        // caller still gets a usable object. CStandardCMapEncoding::Create, tested below, returns
        // null for the same name.
        EXPECT_STREQ(e->GetName(), "Identity-H");
        EXPECT_TRUE(e->IsIdentity());
        EXPECT_EQ(e->GetCIDFromCode2(0x1234), 0x1234);
    }
    EXPECT_EQ(CStandardCMapEncoding::Create("Foo"), nullptr);
    EXPECT_EQ(CStandardCMapEncoding::Create(nullptr), nullptr);

    // A cidCount of -1 means that the count is not checked for that row. A codeLength of 0 stands
    // for a CMap that mixes one- and two-byte codes, as 90ms-RKSJ-H does.
    struct Case {
        const char* name;
        bool identity;
        int wmode;
        int codeLength;
        int cidCount;
    } cases[] = {
        {"Identity-H", true, 0, 2, 0x10000},
        {"Identity-V", true, 1, 2, 0x10000},
        {"90ms-RKSJ-H", false, 0, 0, 0xFC4B + 1},
        {"UniKS-UCS2-H", false, 0, 2, -1},
        {"V", false, 1, 2, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<CStandardCMapEncoding> e(CStandardCMapEncoding::Create(c.name));
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->IsIdentity(), c.identity);
        EXPECT_EQ(e->GetWMode(), c.wmode);
        EXPECT_EQ(e->GetCodeLength(), c.codeLength);
        if (c.cidCount >= 0) {
            EXPECT_EQ(e->GetCIDCount(), c.cidCount);
        }
    }
    // The constructor takes a null name as Identity-H, whereas the static Create above returns
    // null for it.
    CStandardCMapEncoding null(nullptr);
    EXPECT_STREQ(null.GetName(), "Identity-H");
    EXPECT_EQ(null.GetCIDFromCode2(0xFFFF), 0xFFFF);
    EXPECT_FALSE(null.HasMappings());
    EXPECT_STREQ(null.GetOrdering(), "Identity");
}

TEST(CMapEncodingTest, CodesAndCIDsBothWays) {
    CStandardCMapEncoding e("90ms-RKSJ-H");
    // One-byte codes, two-byte codes and the notdef range below 0x20.
    EXPECT_EQ(e.GetCIDFromCode1(0x41), 231 + 0x21);
    // Code 0x05 gets CID 231 from the notdef range. That is also the start of the printable codes,
    // where 0x41 is 0x21 places after 0x20 and so gives 231 + 33 = 264.
    EXPECT_EQ(e.GetCIDFromCode1(0x05), 231);
    EXPECT_EQ(e.GetCIDFromCode2(0x8140), 633);
    // The two-byte lookup does not fall back to the one-byte ranges: 0x01 has a notdef CID as a
    // single byte, but 0x0001 has none.
    EXPECT_EQ(e.GetCIDFromCode2(0x0001), -1);
    int checked = 0;
    // Every seventh code from 0x8140 to 0x9FFC makes 1125 samples. Unmapped ones are passed over,
    // so the count after the loop proves that enough were really checked.
    for (int code = 0x8140; code <= 0x9FFC; code += 7) {
        const int cid = e.GetCIDFromCode2(static_cast<unsigned short>(code));
        if (cid < 0)
            continue;
        unsigned char bytes[2] = {0, 0};
        const int length = e.GetCodeFromCID(cid, bytes);
        ASSERT_GT(length, 0) << cid;
        // A two-byte code comes back low byte first, so 0x8140 is stored as 0x40, 0x81 and has to
        // be put together in that order.
        const int back =
            length == 1 ? e.GetCIDFromCode1(bytes[0]) : e.GetCIDFromCode2(bytes[0] | (bytes[1] << 8));
        // The CID is compared and not the code, because two codes may share a CID and
        // GetCodeFromCID can return only one of them.
        EXPECT_EQ(back, cid);
        ++checked;
    }
    EXPECT_GT(checked, 500);
    unsigned char bytes[2] = {0, 0};
    EXPECT_EQ(e.GetCodeFromCID(231 + 0x21, bytes), 1);
    EXPECT_EQ(bytes[0], 0x41);
    EXPECT_EQ(e.GetCodeFromCID(633, bytes), 2);
    EXPECT_EQ(bytes[0], 0x40);
    EXPECT_EQ(bytes[1], 0x81);
    // 60000 is below the CID count of this CMap, 0xFC4C or 64588, but no code leads to it; the
    // length 0 says so.
    EXPECT_EQ(e.GetCodeFromCID(60000, bytes), 0);
}

TEST(CMapEncodingTest, UnicodeOfCIDs) {
    CStandardCMapEncoding e("UniJIS-UCS2-H");
    ASSERT_STREQ(e.GetOrdering(), "Japan1");
    EXPECT_TRUE(e.HasMappings());
    unsigned short u[8] = {};
    EXPECT_EQ(e.GetUnicode(0, u, 8), 1);
    EXPECT_EQ(u[0], 0xFFFD);
    EXPECT_EQ(e.GetUnicode(34, u, 8), 1);
    EXPECT_EQ(u[0], 'A');
    EXPECT_EQ(e.GetUnicodeChar(34), static_cast<unsigned int>('A'));
    // Unicode to CID and back through the code of the CMap.
    for (unsigned short v : {0x3042, 0x4E00, 0x0041, 0xFF21}) {
        // GetCode takes a Unicode value and returns a CID, not a character code of the CMap, which
        // is why its result can go straight into GetUnicodeChar.
        const int cid = e.GetCode(v);
        ASSERT_GE(cid, 0) << v;
        EXPECT_EQ(e.GetUnicodeChar(static_cast<unsigned short>(cid)), v);
    }
    EXPECT_EQ(e.GetCode(0xE000), -1);
    {
        pdfa_test::CTraceCapture trace;
        // A CID without text returns length 0 and leaves two trace entries with the same message,
        // one under each category.
        EXPECT_EQ(e.GetUnicode(65000, u, 8), 0);
        EXPECT_TRUE(trace.Has("E", "ToUnicode", "Unicode for CID 65000 not found."));
        EXPECT_TRUE(trace.Has("E", "Font Encoding", "Unicode for CID 65000 not found."));
    }
    // The table of the first CIDs.
    int table[40];
    // Entry n of the table is the code point of CID n, so the 40 entries cover CIDs 0 to 39.
    EXPECT_TRUE(e.GetUnicodeTable(table, 40));
    EXPECT_EQ(table[0], 0xFFFD);
    EXPECT_EQ(table[34], 'A');
    EXPECT_EQ(table[1], ' ');
    // A CID with a surrogate pair is a string entry: GetUnicodeChar combines it and the
    // table holds the code point.
    const SCIDToUnicode* t = e.GetUnicodeTableData();
    // An assertion, because with no string entries the loop below would find nothing to check.
    ASSERT_GT(t->m_nStrings, 0);
    bool sawPair = false;
    for (int i = 0; i < t->m_nStrings && !sawPair; ++i) {
        // m_nIndex is the position in the shared pool where the zero-terminated text of this entry
        // starts.
        const unsigned short* text = t->m_pPool + t->m_pStrings[i].m_nIndex;
        // Looks for a text of exactly one surrogate pair: a high surrogate first and the
        // terminator in the third place.
        if (text[0] >= 0xD800 && text[0] <= 0xDBFF && text[2] == 0) {
            const unsigned short cid = t->m_pStrings[i].m_nFirst;
            // For example D840 DCFF gives 0x10000 + (0x40 << 10) + 0xFF = 0x200FF.
            const unsigned int cp = 0x10000 + ((text[0] - 0xD800) << 10) + (text[1] - 0xDC00);
            EXPECT_EQ(e.GetUnicodeChar(cid), cp);
            // One more than the CID, so that the index cid itself exists in the table.
            std::vector<int> all(cid + 1);
            e.GetUnicodeTable(all.data(), cid + 1);
            EXPECT_EQ(static_cast<unsigned int>(all[cid]), cp);
            sawPair = true;
        }
    }
    EXPECT_TRUE(sawPair);
    unsigned int bits[4] = {1, 1, 1, 1};
    e.GetUnicodeRangeBits(bits);
    EXPECT_TRUE(bits[0] & 1u);         // Basic Latin
    EXPECT_TRUE(bits[1] & (1u << 17)); // bit 49: Hiragana
    EXPECT_TRUE(bits[1] & (1u << 27)); // bit 59: CJK ideographs
}

// The orders by value that speed up Unicode-to-CID and CID-to-code give the first
// range in list order, as a scan of the list does.
TEST(CMapEncodingTest, ValueLookupsAgreeWithAScan) {
    // The plain reference search: the index of the first range whose values contain v, or -1. The
    // lower bound must be tested first, since the unsigned difference would wrap to a huge number
    // for a smaller v.
    const auto scan = [](const SCodeRange* ranges, int count, unsigned v) {
        for (int i = 0; i < count; ++i)
            if (v >= ranges[i].m_nValue &&
                v - ranges[i].m_nValue <= unsigned(ranges[i].m_nLast - ranges[i].m_nFirst))
                return i;
        return -1;
    };
    for (const char* ordering : {"CNS1", "GB1", "Japan1", "Korea1"}) {
        CStandardCMapEncoding e("Identity-H");
        e.SetUnicodeTable(ordering);
        const SCIDToUnicode* t = e.GetUnicodeTableData();
        // The order by value must exist for these collections, as it is what this test sets
        // against the scan.
        ASSERT_NE(t->m_pByUnicode, nullptr);
        for (unsigned u = 0; u <= 0xFFFF; u += 5) {
            const int i = scan(t->m_pRanges, t->m_nRanges, u);
            // Inverts a range: the CID lies as far after the first CID as the character lies after
            // the first character.
            const int expected = i < 0 ? -1 : t->m_pRanges[i].m_nFirst + int(u - t->m_pRanges[i].m_nValue);
            ASSERT_EQ(e.GetCode(static_cast<unsigned short>(u)), expected) << ordering << " " << u;
        }
    }
    for (const char* name : {"UniJIS-UCS2-HW-V", "90ms-RKSJ-H", "GBK-EUC-V", "KSCms-UHC-HW-H"}) {
        CStandardCMapEncoding e(name);
        for (int cid = 0; cid < 0x10000; cid += 7) {
            int expectedLength = 0;
            unsigned expectedCode = 0;
            // Mirrors the search order of GetCodeFromCID: record by record from the CMap itself to
            // its parents, and within a record the one-byte ranges before the two-byte ones. The
            // first hit ends the search.
            for (int k = 0; k < e.GetChainLength() && !expectedLength; ++k) {
                const SPredefinedCMap* r = e.GetChainRecord(k);
                int i = scan(r->m_pRanges1, r->m_nRanges1, cid);
                if (i >= 0) {
                    expectedLength = 1;
                    expectedCode = r->m_pRanges1[i].m_nFirst + (cid - r->m_pRanges1[i].m_nValue);
                    break;
                }
                i = scan(r->m_pRanges2, r->m_nRanges2, cid);
                if (i >= 0) {
                    expectedLength = 2;
                    expectedCode = r->m_pRanges2[i].m_nFirst + (cid - r->m_pRanges2[i].m_nValue);
                }
            }
            unsigned char bytes[2] = {0, 0};
            const int length = e.GetCodeFromCID(cid, bytes);
            ASSERT_EQ(length, expectedLength) << name << " " << cid;
            if (length == 1) {
                ASSERT_EQ(bytes[0], expectedCode) << name << " " << cid;
            } else if (length == 2) {
                ASSERT_EQ(bytes[0] | (bytes[1] << 8), int(expectedCode)) << name << " " << cid;
            }
        }
    }
}

TEST(CMapEncodingTest, StringEntriesAddTheOffset) {
    // One call of CopyStringUnicode per row: the text of an entry, the distance of the CID from
    // the entry's first CID, the room in the output and the units expected. The offset is added to
    // the last unit, and an overflow carries into the unit before: 0041 FFFF plus 1 is 0042 0000.
    struct Case {
        std::vector<unsigned short> text;
        unsigned int offset;
        int capacity;
        std::vector<unsigned short> expected;
    } cases[] = {
        {{0xD840, 0xDCFF}, 0, 4, {0xD840, 0xDCFF}},         {{0xD840, 0xDCFF}, 1, 4, {0xD840, 0xDD00}},
        {{0xD840, 0xDCFF}, 2, 4, {0xD840, 0xDD01}},         {{0x0041, 0xFFFF}, 1, 4, {0x0042, 0x0000}},
        {{0x0041, 0x0042, 0x0043}, 0, 2, {0x0041, 0x0042}},
    };
    for (const auto& c : cases) {
        std::vector<unsigned short> text = c.text;
        // CopyStringUnicode gets no length, so the text must end with a zero unit.
        text.push_back(0);
        unsigned short out[8] = {};
        const int n = CopyStringUnicode(text.data(), c.offset, out, c.capacity, 7);
        // Only the n returned units are compared. The length has to come from the return value,
        // since a carry can leave 0x0000 as a valid last unit.
        EXPECT_EQ(std::vector<unsigned short>(out, out + n), c.expected);
    }
    pdfa_test::CTraceCapture trace;
    const unsigned short text[] = {1, 2, 3, 0};
    unsigned short out[2];
    // Three units do not fit into two: the text is cut to the capacity, the shortened length is
    // returned and the error names the CID passed last.
    EXPECT_EQ(CopyStringUnicode(text, 0, out, 2, 9), 2);
    EXPECT_TRUE(trace.Has("E", "ToUnicode", "ToUnicode string overflow for CID 9."));
}

TEST(CMapEncodingTest, FirstUseFromSeveralThreads) {
    // Decoding on first use happens once; every thread sees the same record.
    const char* names[] = {"KSCms-UHC-HW-V", "GBK2K-H", "HKscs-B5-V", "UniCNS-UTF16-V"};
    for (const char* name : names) {
        // Both vectors get their full size before the threads start. Each thread writes only its
        // own element, so no lock is needed and no reallocation can move the data.
        std::vector<const SPredefinedCMap*> seen(8);
        std::vector<int> cids(8);
        std::vector<std::thread> threads;
        // Each thread gets its own copy of i, because the counter goes on changing while the
        // threads run. The rest is captured by reference, which holds since the threads are joined
        // before the iteration ends.
        for (int i = 0; i < 8; ++i)
            threads.emplace_back([&, i]() {
                seen[i] = CCJKTables::GetCMap(name);
                CStandardCMapEncoding e(name);
                cids[i] = e.GetCIDFromCode2(0x8140);
            });
        // The results may be read only after all joins, and the checks then run on the test's own
        // thread.
        for (auto& t : threads)
            t.join();
        for (int i = 1; i < 8; ++i) {
            // The pointers themselves must be equal: a record decoded twice would give the same
            // CIDs but a different address.
            EXPECT_EQ(seen[i], seen[0]);
            EXPECT_EQ(cids[i], cids[0]);
        }
    }
}

} // namespace
