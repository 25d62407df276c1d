// The PD layer's ToUnicode CMap reader and encoding.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "linearizer/pdtounicode.h"
#include "pd_test_util.h"

namespace {

// Formats a lookup as the returned count, a colon and the units in hex, for example "2: 0042
// 0043". The count comes from GetUnicode and the units from the output bytes, high byte first, so
// a mismatch between them shows in the comparison.
std::string Map(PDUnicodeEncoding& enc, int code) {
    PDString out;
    const int n = enc.GetUnicode(code, out);
    std::string s = std::to_string(n) + ":";
    char b[8];
    for (int i = 0; i + 1 < out.Length(); i += 2) {
        std::snprintf(b, sizeof b, " %04X", out[i] * 256 + out[i + 1]);
        s += b;
    }
    return s;
}

// The caller owns the result. Tests often pass a literal, whose temporary string ends with the
// statement, so their lookups run after the CMap text is gone.
PDUnicodeEncoding* Read(const std::string& cmap) {
    auto* e = new PDUnicodeEncoding();
    e->ReadCMap(cmap.data(), static_cast<std::int64_t>(cmap.size()));
    return e;
}

TEST(PDToUnicode, Codespaces) {
    // One-byte and two-byte ranges may share a section. The bounds are stored as plain numbers:
    // <8140> is 0x81 * 256 + 0x40 = 33088.
    std::unique_ptr<PDUnicodeEncoding> e(Read("2 begincodespacerange <00> <7F> <8140> <FFFC> endcodespacerange"));
    ASSERT_EQ(e->Codespaces().Count(), 2);
    EXPECT_EQ(e->Codespaces()[0].m_first, 0);
    EXPECT_EQ(e->Codespaces()[0].m_last, 127);
    EXPECT_EQ(e->Codespaces()[1].m_first, 33088);
    EXPECT_EQ(e->Codespaces()[1].m_last, 65532);
}

TEST(PDToUnicode, Mappings) {
    // In a range, the destination moves with the code: 0x42 is one past 0x41, so <0061> becomes
    // 0062. In an array, the offset picks the element, and a code without one gives "0:". Nine
    // destination units are cut to eight, and an odd last byte is dropped.
    const struct {
        const char* cmap;
        int code;
        const char* expected;
    } cases[] = {
        {"1 beginbfrange <0041> <0043> <0061> endbfrange", 0x42, "1: 0062"},
        {"1 beginbfrange <0041> <0043> <0061> endbfrange", 0x44, "0:"},
        {"1 beginbfrange <0010> <0012> [<0041> <00420043>] endbfrange", 0x10, "1: 0041"},
        {"1 beginbfrange <0010> <0012> [<0041> <00420043>] endbfrange", 0x11, "2: 0042 0043"},
        {"1 beginbfrange <0010> <0012> [<0041> <00420043>] endbfrange", 0x12, "0:"},
        {"1 beginbfchar <0003> <00660066> endbfchar", 3, "2: 0066 0066"},
        {"1 beginbfchar <0003> <0041004200430044004500460047004800490050> endbfchar", 3,
         "8: 0041 0042 0043 0044 0045 0046 0047 0048"},
        {"1 beginbfchar <0003> <004100> endbfchar", 3, "1: 0041"},
        // Offset form: the last unit of a multi-unit destination moves.
        {"1 beginbfrange <0020> <0022> <00660066> endbfrange", 0x21, "2: 0066 0067"},
        // The first range that holds the code decides, before character records.
        {"1 beginbfchar <0005> <0058> endbfchar 1 beginbfrange <0000> <000F> <0030> endbfrange", 5, "1: 0035"},
        // A count larger than the entries: the section ends at its end keyword.
        {"9 beginbfchar <0001> <0041> endbfchar 1 beginbfchar <0002> <0042> endbfchar", 2, "1: 0042"},
        // An array that is never closed ends at the end of the CMap.
        {"1 beginbfrange <0001> <0005> [<0041> <0042>", 2, "1: 0042"},
        // A count far beyond the data reads what is there.
        {"2147483647 beginbfchar <0007> <0047>", 7, "1: 0047"},
        {"", 1, "0:"},
        {"1 beginbfchar", 1, "0:"},
    };
    for (const auto& c : cases) {
        // Each row gets a new encoding, so no record or remembered lookup carries over from the
        // row before.
        std::unique_ptr<PDUnicodeEncoding> e(Read(c.cmap));
        EXPECT_EQ(Map(*e, c.code), c.expected) << c.cmap;
    }
}

TEST(PDToUnicode, SectionsShorterThanTheirCountAreReported) {
    pdtest::CDiagnostics diag;
    std::unique_ptr<PDUnicodeEncoding> e(Read("2147483647 beginbfchar <0007> <0047>"));
    // CharCount tells how many entries were read, not how many the section declared. This section
    // stops at the end of the data, the next one at its end keyword.
    EXPECT_EQ(e->CharCount(), 1);
    std::unique_ptr<PDUnicodeEncoding> r(Read("3 beginbfrange <0001> <0002> <0041> endbfrange"));
    EXPECT_EQ(r->RangeCount(), 1);
    const std::string text = diag.Text();
    EXPECT_NE(text.find("CMap: bfchar ends after 1 of 2147483647 entries\n"), std::string::npos) << text;
    EXPECT_NE(text.find("CMap: bfrange ends after 1 of 3 entries\n"), std::string::npos) << text;
}

TEST(PDToUnicode, FromUnicode) {
    std::unique_ptr<PDUnicodeEncoding> e(Read("1 beginbfrange <0041> <0043> <0061> endbfrange "
                                              "1 beginbfrange <0010> <0012> [<0031> <0032>] endbfrange "
                                              "1 beginbfchar <0090> <20AC> endbfchar"));
    // The reverse lookup undoes the offset: 0x62 is one past 0x61, which gives 0x41 + 1 = 0x42.
    // For an array the element's index is added, so 0x32 gives 0x11.
    EXPECT_EQ(e->FromUnicode(0x62), 0x42);
    EXPECT_EQ(e->FromUnicode(0x32), 0x11);
    EXPECT_EQ(e->FromUnicode(0x20AC), 0x90);
    // 0x41 occurs only as a source code, never as a destination, so nothing is found.
    EXPECT_EQ(e->FromUnicode(0x41), -1);
    EXPECT_EQ(e->FromWinAnsi(0x62), 0x42);
    EXPECT_EQ(e->GetName(0x42), nullptr);
    EXPECT_EQ(e->GetCode("b"), 0);
    e->m_name = "/90ms-RKSJ-H";
    // With this name, a hit in a range comes back with the top bit set, while the hit in a
    // character record below stays plain. As an int the result is negative, so a caller must
    // compare with -1 and not test the sign.
    EXPECT_EQ(static_cast<unsigned>(e->FromUnicode(0x62)), 0x80000042u);
    EXPECT_EQ(e->FromUnicode(0x20AC), 0x90);
}

TEST(PDToUnicode, LargeCMapStaysLinear) {
    std::string cmap = "50000 beginbfchar\n";
    char line[64];
    for (int i = 0; i < 50000; ++i) {
        // All 50000 codes fit in four hex digits. The destinations repeat after 1000 values, from
        // 4E00 to 51E7, so many codes share one.
        std::snprintf(line, sizeof line, "<%04X> <%04X>\n", i, 0x4E00 + (i % 1000));
        cmap += line;
    }
    cmap += "endbfchar\n";
    std::unique_ptr<PDUnicodeEncoding> e(Read(cmap));
    EXPECT_EQ(e->CharCount(), 50000);
    // Every code looked up twice: remembered lookups keep this fast.
    for (int round = 0; round < 2; ++round)
        for (int i = 0; i < 50000; i += 7)
            ASSERT_EQ(Map(*e, i).substr(0, 2), "1:");
}

} // namespace
