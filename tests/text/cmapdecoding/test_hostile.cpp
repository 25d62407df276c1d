// Hostile CMaps stay bounded: a 10 MB ToUnicode CMap of one huge bfrange list loads in time
// linear in its size, a CMap needing more than 65,536 code tables keeps what it has, and
// rectangles that would visit far too many cells stop at the work bound.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "doubles.h"
#include "text/cmapdecoding/unicodedecoder.h"
#include "text/cmapdecoding/widthdecoder.h"

namespace {

using namespace cmapdecodingtest;
using DOC::CUnicodeDecoder;

double LoadSeconds(CUnicodeDecoder& d, const std::string& program) {
    CObjectPtr<CTestCidFont> font(new CTestCidFont());
    font->m_pToUnicode = new CTestToUnicode(program);
    const auto start = std::chrono::steady_clock::now();
    d.Load(font.Get(), 0, nullptr);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

std::string Decode(const CUnicodeDecoder& d, const std::string& hex) {
    const std::string b = Hex(hex);
    CUnicodeDecoder::CText out;
    d.DecodeString(reinterpret_cast<const unsigned char*>(b.data()), b.size(), out);
    return Units(out);
}

// One bfrange line whose list holds count destinations (of four digits).
std::string HugeList(std::size_t count) {
    std::string body =
        "1 begincodespacerange <0000> <FFFF> endcodespacerange\n1 beginbfrange <0000> <FFFF> [";
    body.reserve(count * 7 + 200);
    char item[8];
    for (std::size_t i = 0; i < count; ++i) {
        std::snprintf(item, sizeof item, "<%04X>", static_cast<unsigned int>(0x4E00 + (i & 0xFFF)));
        body += item;
    }
    return Program(body + "] endbfrange");
}

TEST(CmapHostile, HugeBfrangeListLoadsInLinearTime) {
    const std::string small = HugeList((10u << 20) / 6 / 4);
    const std::string big = HugeList((10u << 20) / 6);
    ASSERT_GT(big.size(), 9u << 20);
    CUnicodeDecoder a, b;
    const double ts = LoadSeconds(a, small);
    const double tb = LoadSeconds(b, big);
    std::printf("%zu bytes in %.3f s, %zu bytes in %.3f s\n", small.size(), ts, big.size(), tb);
    EXPECT_LT(tb, 30.0);
    // Four times the size takes about four times as long (generously bounded).
    EXPECT_LT(tb, 12 * ts + 1.0);
    // The list maps one code per string, the last byte wrapping without carry: code 0000 keeps
    // the last string given for it.
    const std::size_t count = (10u << 20) / 6;
    const std::size_t last = (count - 1) - ((count - 1) % 256);
    char expected[8];
    std::snprintf(expected, sizeof expected, "%04X", static_cast<unsigned int>(0x4E00 + (last & 0xFFF)));
    EXPECT_EQ(Decode(b, "0000"), expected);
    EXPECT_EQ(Decode(b, "0100"), "FFFD");
}

TEST(CmapHostile, CodeTablesStopGrowingAndKeepWhatTheyHave) {
    // Three-byte codes, one table per pair of first bytes: 65,793 tables would be needed.
    std::string body = "256 beginbfchar\n";
    char line[32];
    for (unsigned int a = 0; a < 256; ++a)
        for (unsigned int b = 0; b < 256; ++b) {
            std::snprintf(line, sizeof line, "<%02X%02X01> <0041>\n", a, b);
            body += line;
        }
    CUnicodeDecoder d;
    LoadSeconds(d, Program(body + "endbfchar"));
    EXPECT_TRUE(d.GetPrimary().IsFull());
    EXPECT_EQ(Decode(d, "000001"), "0041");
    EXPECT_EQ(Decode(d, "FE1201"), "0041");
    EXPECT_EQ(Decode(d, "FFFF01"), "FFFD FFFD FFFD");
}

TEST(CmapHostile, HugeRectanglesStopAtTheWorkBound) {
    // Each line would fill 255 * 255 * 255 cells of four-byte codes.
    std::string body = "200 begincodespacerange\n";
    for (int i = 0; i < 200; ++i)
        body += "<00000000> <FEFEFEFE>\n";
    body += "endcodespacerange 1 beginbfchar <41414141> <0041> endbfchar";
    CUnicodeDecoder d;
    const double t = LoadSeconds(d, Program(body));
    EXPECT_LT(t, 60.0);
    EXPECT_EQ(Decode(d, "00000000"), "FFFD");

    // Many CID lines over the same codes: each one is cheap.
    std::string lines = "2000 begincidrange\n";
    for (int i = 0; i < 2000; ++i)
        lines += "<00000000> <000000FF> 5\n";
    CObjectPtr<CTestCidFont> font(new CTestCidFont());
    font->m_pEncoding = new CTestCustomCmap(Program(lines + "endcidrange"), Info("Adobe", "Identity", 0));
    DOC::CWidthDecoder widths;
    widths.Load(font.Get(), nullptr);
    const unsigned char code[4] = {0, 0, 0, 7};
    const unsigned char* p = code;
    std::size_t n = 4;
    EXPECT_EQ(widths.Decode(p, n), 0);
}

} // namespace
