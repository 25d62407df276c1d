// The numbers of converted content read back as the values of the input's operands: glyph
// metrics, text positions, colours, paths and matrices, at PDF/A-1 and PDF/A-2.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "content_convert_util.h"
#include "pdf/objects/streamdata.h"

namespace contentnumberstest {

using contentconvtest::DecodedStream;
using contentconvtest::SConverted;
using PDF::CObjectPtr;

// The numbers before the n-th (from 0) operator op of content, as a reader reads them; empty
// when there is no such operator.
std::vector<double> Operands(const std::string& content, const std::string& op, int n = 0) {
    // Collects the numbers seen since the last token that was not one, which are the operands of
    // the operator that comes next.
    std::vector<double> numbers;
    size_t i = 0;
    while (i < content.size()) {
        const size_t nStart = content.find_first_not_of(" \r\n\t", i);
        if (nStart == std::string::npos)
            break;
        // Searching from nStart + 1 keeps a delimiter that starts a token inside it, so each token
        // has at least one character and the loop advances. "[(A)] TJ" splits into "[", "(A", ")",
        // "]" and "TJ".
        size_t nEnd = content.find_first_of(" \r\n\t[]()<>/", nStart + 1);
        if (nEnd == std::string::npos)
            nEnd = content.size();
        const std::string token = content.substr(nStart, nEnd - nStart);
        i = nEnd;
        char* pEnd = nullptr;
        const double d = std::strtod(token.c_str(), &pEnd);
        // strtod must consume the whole token. It also takes exponents, "inf" and "nan", which PDF
        // numbers do not have, so tokens with those letters are refused and an output written as
        // "1e-05" fails the comparison.
        if (!token.empty() && pEnd == token.c_str() + token.size() && token.find_first_of("eEnNiI") == std::string::npos) {
            numbers.push_back(d);
            continue;
        }
        // The count goes down only when the token is the operator sought. For "10 20 Td 5 0 Td"
        // and n = 1, the first Td lowers n to 0 and the second returns 5 and 0.
        if (token == op && n-- == 0)
            return numbers;
        // Any other token ends the operand list, so numbers of an earlier operator never leak into
        // a later one.
        numbers.clear();
    }
    return {};
}

// Reads expected numbers with the same strtod as Operands, so equal decimal values give identical
// doubles. An empty string gives an empty list, as for T*, which has no operands.
std::vector<double> Values(const std::string& texts) {
    std::vector<double> v;
    const char* p = texts.c_str();
    for (char* pEnd = nullptr;; p = pEnd) {
        const double d = std::strtod(p, &pEnd);
        // strtod leaves the end pointer at the start when it finds no number, which is how the end
        // of the text stops the loop.
        if (pEnd == p)
            break;
        v.push_back(d);
    }
    return v;
}

const char* const kHelvetica = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>";

// Each case runs at both levels, and the operands found in the output must equal the expected ones
// exactly, without a tolerance; a writer that rounds to a few decimals fails here.
TEST(ContentNumbers, OperandsReadBackAsTheInputs) {
    const struct {
        const char* name;
        std::string content;
        // It can differ from the input's operator: colours set with g and RG are read back from
        // scn and SCN.
        const char* op; // the operator of the output that carries the numbers
        // Counted from 0. "Td from a position" takes 1 because its first Td only places the text,
        // while the scaled case is placed by Tm and takes 0.
        int nth;
        const char* operands;
    } cases[] = {
        {"gray colour", "0.12345678 g 0 0 10 10 re f", "scn", 0, "0.12345678"},
        {"RGB colour", "0.12345678 0.000012345 0.987654321 RG 0 0 m 1 1 l S", "SCN", 0,
         "0.12345678 0.000012345 0.987654321"},
        {"Tm near the identity", "BT /F1 12 Tf 1.0000001 0 0 1 72.123456 700.654321 Tm (A) Tj ET", "Tm", 0,
         "1.0000001 0 0 1 72.123456 700.654321"},
        {"Tm of a scale only near the identity", "BT /F1 12 Tf 1 0 0 0.99999999 0 0 Tm (A) Tj ET", "Tm", 0,
         "1 0 0 0.99999999 0 0"},
        {"Td", "BT /F1 12 Tf 12.3456789 0 Td (A) Tj ET", "Td", 0, "12.3456789 0"},
        {"Td from a position", "BT /F1 12 Tf 72.5 700.25 Td (A) Tj 0.000012345 -14.3456789 Td (B) Tj ET", "Td", 1,
         "0.000012345 -14.3456789"},
        {"Td in a scaled text space",
         "BT /F1 12 Tf 1.5 0 0 1.5 100.123 200.456 Tm (A) Tj 3.1415926 -12.3456789 Td (B) Tj ET", "Td", 0,
         "3.1415926 -12.3456789"},
        {"TD", "BT /F1 12 Tf 72.5 700.25 Td (A) Tj 0 -14.3456789 TD (B) Tj T* (C) Tj ET", "TD", 0,
         "0 -14.3456789"},
        {"T* after a TD", "BT /F1 12 Tf 72.5 700.25 Td (A) Tj 0 -14.3456789 TD (B) Tj T* (C) Tj ET", "T*", 0, ""},
        {"Tz", "BT /F1 12 Tf 33.3 Tz (A) Tj ET", "Tz", 0, "33.3"},
        {"Tc", "BT /F1 12 Tf 0.000012345 Tc (A) Tj ET", "Tc", 0, "0.000012345"},
        {"m and l", "31999.9999 0.5 m 100 200.000001 l S", "l", 0, "100 200.000001"},
        {"m", "31999.9999 0.5 m 100 200.000001 l S", "m", 0, "31999.9999 0.5"},
        {"re", "5.5555555 60.1234567 33.3333333 10.0000001 re f", "re", 0,
         "5.5555555 60.1234567 33.3333333 10.0000001"},
        {"cm", "1.00000012 0 0 1.00000012 0.123456789 0.987654321 cm 0 0 m 1 1 l S", "cm", 0,
         "1.00000012 0 0 1.00000012 0.123456789 0.987654321"},
    };
    for (const PDF::TPDFCompliance nLevel : {PDF::kCompliancePDFA1b, PDF::kCompliancePDFA2b}) {
        for (const auto& c : cases) {
            // The resources refer to the font as object 6, the number of the first extra object; a
            // second one would be 7.
            SConverted converted(c.content, "/Font << /F1 6 0 R >>", {kHelvetica}, nLevel);
            EXPECT_EQ(converted.m_nResult, 0) << c.name << "\n" << converted.m_log.Text();
            const std::string out = converted.Content();
            // Operands returns an empty list both for a missing operator and for one without
            // operands, so the operator's text is looked for separately.
            EXPECT_NE(out.find(c.op), std::string::npos) << c.name << ": " << out;
            EXPECT_EQ(Operands(out, c.op, c.nth), Values(c.operands)) << c.name << ": " << out;
        }
    }
}

// The metrics of Type 3 glyph procedures stay those of the font's Widths.
TEST(ContentNumbers, Type3GlyphMetricsKeepTheirWidths) {
    // The first number of d0 repeats the first entry of Widths below. The two must still agree
    // after the conversion, so neither may be rounded apart from the other.
    const std::string square = "2555.2969 0 d0 200 0 1800 1800 re f";
    const std::string triangle = "1000.00049 0 0.5 -0.25 1000.00049 1800.1234567 d1 200 0 m 900 0 l 500 1800 l f";
    // The extra objects are numbered from 6: the font, then its procedures sq as 7 and tri as 8,
    // which CharProcs refers to.
    const std::vector<std::string> extra = {
        "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 2560 2048] /FontMatrix [0.00048828125 0 0 0.00048828125 0 0] "
        "/CharProcs << /sq 7 0 R /tri 8 0 R >> /Encoding << /Type /Encoding /Differences [65 /sq /tri] >> "
        "/FirstChar 65 /LastChar 66 /Widths [2555.2969 1000.00049] /Resources << >> >>",
        contenttest::Stream("", square), contenttest::Stream("", triangle)};
    for (const PDF::TPDFCompliance nLevel : {PDF::kCompliancePDFA1b, PDF::kCompliancePDFA2b}) {
        SConverted converted("BT /T3 24 Tf 10 20 Td (AB) Tj ET", "/Font << /T3 6 0 R >>", extra, nLevel);
        EXPECT_EQ(converted.m_nResult, 0) << converted.m_log.Text();
        CObjectPtr pFonts = converted.m_pResources.IsNull() ? CObjectPtr() : converted.m_pResources["Font"];
        ASSERT_FALSE(pFonts.IsNull());
        // Takes the first font of the dictionary by position, so the test does not depend on the
        // name the output gives it.
        CObjectPtr pFont = pFonts[pFonts->GetKey(pFonts->GetBegin())];
        ASSERT_FALSE(pFont.IsNull());
        CObjectPtr pWidths = pFont["Widths"];
        ASSERT_FALSE(pWidths.IsNull());
        // Asserted, not just expected, because the entries are indexed right after.
        ASSERT_EQ(pWidths->GetSize(), 2);
        EXPECT_EQ(pWidths[0]->GetRealValue(), 2555.2969);
        EXPECT_EQ(pWidths[1]->GetRealValue(), 1000.00049);
        const std::string sq = DecodedStream(pFont["CharProcs"]["sq"]);
        const std::string tri = DecodedStream(pFont["CharProcs"]["tri"]);
        EXPECT_EQ(Operands(sq, "d0"), Values("2555.2969 0")) << sq;
        EXPECT_EQ(Operands(tri, "d1"), Values("1000.00049 0 0.5 -0.25 1000.00049 1800.1234567")) << tri;
        // Index 1 picks the second line of the triangle, "500 1800 l"; this checks that path
        // operands after the metrics also survive.
        EXPECT_EQ(Operands(tri, "l", 1), Values("500 1800")) << tri;
    }
}

} // namespace contentnumberstest
