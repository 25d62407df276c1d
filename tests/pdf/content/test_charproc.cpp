// Type 3 glyph procedures: the metrics of "d0" and "d1", found before the first drawing
// operator only.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "pdf/content/charprocparser.h"
#include "streams/memorystream.h"

namespace {

// Feeds short glyph procedures to the parser and checks whether metrics were found, whether the
// glyph counts as coloured and which six numbers were read. Rows of a table run through one
// parameterised test; a separate test looks at the graphics state that the same kind of parse
// leaves behind.
struct SGlyphCase {
    const char* m_szContent;
    bool m_bFound;
    bool m_bColored;
    double m_aValues[6]; // wx wy llx lly urx ury
};

class GlyphMetrics : public ::testing::TestWithParam<SGlyphCase> {};

TEST_P(GlyphMetrics, FromTheProcedure) {
    const SGlyphCase& c = GetParam();
    PDF::InstallContentServices();
    BSE::CObjectPtr<BSE::CMemoryStream> pStream(new BSE::CMemoryStream(c.m_szContent, std::strlen(c.m_szContent)));
    PDF::CCharProcParser parser(nullptr, pStream);
    // The members compared below get their values from this call, so it has to come first.
    EXPECT_EQ(parser.ParseGlyphMetrics(), c.m_bFound) << c.m_szContent;
    EXPECT_EQ(parser.m_bColored, c.m_bColored);
    const double got[6] = {parser.m_dWidthX, parser.m_dWidthY, parser.m_dLLX,
                           parser.m_dLLY,   parser.m_dURX,    parser.m_dURY};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(got[i], c.m_aValues[i]) << c.m_szContent << " value " << i;
}

// A d1 with four operands instead of six gives no metrics: the values stay zero and the coloured
// flag stays true. Tf and cm may stand before d0, but the m in "0 0 m 500 0 d0" ends the search.
INSTANTIATE_TEST_SUITE_P(
    CharProcs, GlyphMetrics,
    ::testing::Values(SGlyphCase{"0 0 d0 0 0 m 1 1 l S", true, true, {0, 0, 0, 0, 0, 0}},
                      SGlyphCase{"1000 0 0 0 750 750 d1 0 0 750 750 re f", true, false, {1000, 0, 0, 0, 750, 750}},
                      SGlyphCase{"q 1 0 0 1 0 0 cm 500 0 d0 Q", true, true, {500, 0, 0, 0, 0, 0}},
                      SGlyphCase{"0 0 m 500 0 d0", false, true, {0, 0, 0, 0, 0, 0}},
                      SGlyphCase{"", false, true, {0, 0, 0, 0, 0, 0}},
                      SGlyphCase{"/F1 1 Tf 250 0 d0", true, true, {250, 0, 0, 0, 0, 0}},
                      SGlyphCase{"600 0 -10 -20 d1", false, true, {0, 0, 0, 0, 0, 0}}));

TEST(GlyphMetrics, UncolouredFlagOfTheState) {
    PDF::InstallContentServices();
    const char sz[] = "1000 0 0 0 750 750 d1";
    // The terminating zero of the array is not part of the procedure.
    BSE::CObjectPtr<BSE::CMemoryStream> pStream(new BSE::CMemoryStream(sz, sizeof sz - 1));
    PDF::CCharProcParser parser(nullptr, pStream);
    EXPECT_TRUE(parser.ParseGlyphMetrics());
    // After d1 the state carries the opposite of m_bColored.
    EXPECT_TRUE(parser.GetGraphicsState().m_bUncolouredGlyph);
}

} // namespace
