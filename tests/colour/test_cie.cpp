// CalGray, CalRGB and Lab: parameters read from the dictionary with their defaults, the fixed
// answers, sample decoding and conversion through the CMS profile.
#include <gtest/gtest.h>

#include <vector>

#include "colourspace_test_util.h"

using pdfa_test::CColorTestDocument;

namespace {

// Copies just the components in use, so comparing the vectors checks their count as well as their
// values.
std::vector<double> Values(const DOC::CColorValue& v) { return std::vector<double>(v.m_aComponents, v.m_aComponents + v.m_nCount); }

// A missing or unusable entry takes its default: white 1 1 1, black 0 0 0, gamma 1. An array that
// is too short is used all the same and filled up with zeros, so [0.1] becomes 0.1 0 0. A negative
// gamma is passed on as it is.
TEST(CalGray, ParametersAndDefaults) {
    struct SCase {
        const char* text;
        std::vector<double> white, black;
        double gamma;
    } cases[] = {
        {"[/CalGray << /Gamma 2 >>]", {1, 1, 1}, {0, 0, 0}, 2},
        {"[/CalGray << /WhitePoint [0.9505 1 1.089] /BlackPoint [0.1] /Gamma 1.8 >>]", {0.9505, 1, 1.089}, {0.1, 0, 0}, 1.8},
        // Invalid parameter objects are ignored.
        {"[/CalGray << /WhitePoint 3 /Gamma /Two >>]", {1, 1, 1}, {0, 0, 0}, 1},
        {"[/CalGray 5]", {1, 1, 1}, {0, 0, 0}, 1},
        {"[/CalGray << /Gamma -2 >>]", {1, 1, 1}, {0, 0, 0}, -2},
    };
    // One document serves all cases and keeps their spaces and definitions until the test ends.
    CColorTestDocument doc;
    for (const auto& c : cases) {
        SCase copy = c;
        PDF::CColorSpace* p = doc.Make(c.text);
        ASSERT_NE(p, nullptr) << c.text;
        // The cast checks that the family name led to the right class, beyond what the family
        // number and name below can show.
        auto* g = dynamic_cast<PDF::CCalGrayColorSpace*>(p);
        ASSERT_NE(g, nullptr);
        DOC::CColorValue v;
        g->GetWhitePoint(v);
        EXPECT_EQ(Values(v), copy.white) << c.text;
        g->GetBlackPoint(v);
        EXPECT_EQ(Values(v), copy.black) << c.text;
        g->GetGamma(v);
        // Gamma is a single component here, while CalRGB gives three.
        EXPECT_EQ(Values(v), std::vector<double>{copy.gamma}) << c.text;
        EXPECT_EQ(p->GetFamily(), 3);
        EXPECT_STREQ(p->GetName(), "CalGray");
        EXPECT_EQ(p->GetComponentCount(), 1);
        EXPECT_TRUE(p->IsGray());
        EXPECT_FALSE(p->IsColored());
        EXPECT_STREQ(p->GetComponentName(0), "Gray");
        EXPECT_EQ(p->GetComponentName(1), nullptr);
        // A CIE-based space stands for itself, so it has neither an alternate nor a base space.
        EXPECT_EQ(p->GetAlternateColorSpace(), nullptr);
        EXPECT_EQ(p->GetBaseColorSpace(), nullptr);
    }
}

TEST(CalRGB, ParametersAndDefaults) {
    CColorTestDocument doc;
    PDF::CColorSpace* p = doc.Make("[/CalRGB << /Gamma [2.2 2.2] >>]");
    ASSERT_NE(p, nullptr);
    DOC::CColorValue v;
    p->GetGamma(v);
    // The third value is 0 and not the default 1: once a Gamma array is present it replaces the
    // defaults altogether, and what it lacks becomes zero. The second definition has no Gamma and
    // does get 1 1 1.
    EXPECT_EQ(Values(v), (std::vector<double>{2.2, 2.2, 0}));
    p->GetMatrix(v);
    // Without a Matrix entry the identity is used, listed here as nine numbers in the order of the
    // PDF array.
    EXPECT_EQ(Values(v), (std::vector<double>{1, 0, 0, 0, 1, 0, 0, 0, 1}));
    p->GetWhitePoint(v);
    EXPECT_EQ(Values(v), (std::vector<double>{1, 1, 1}));

    p = doc.Make("[/CalRGB << /Matrix [0.4 0.2 0.02 0.35 0.7 0.1 0.2 0.07 0.95] /WhitePoint [0.95 1 1.09] >>]");
    p->GetMatrix(v);
    EXPECT_EQ(Values(v), (std::vector<double>{0.4, 0.2, 0.02, 0.35, 0.7, 0.1, 0.2, 0.07, 0.95}));
    p->GetGamma(v);
    EXPECT_EQ(Values(v), (std::vector<double>{1, 1, 1}));
    EXPECT_EQ(p->GetFamily(), 4);
    EXPECT_STREQ(p->GetComponentName(2), "Blue");
    EXPECT_EQ(p->GetComponentName(3), nullptr);
    const unsigned char px[3] = {255, 0, 51};
    ASSERT_TRUE(p->DecodeSample(px, v));
    // Bytes map linearly onto the range 0 to 1, so 51 becomes 51/255 = 0.2.
    EXPECT_EQ(Values(v), (std::vector<double>{1, 0, 0.2}));
}

TEST(Lab, RangeAndDecoding) {
    CColorTestDocument doc;
    PDF::CColorSpace* p = doc.Make("[/Lab << >>]");
    ASSERT_NE(p, nullptr);
    const double* r = p->GetRange();
    // The range holds a minimum and a maximum per component. The first pair is fixed at 0 to 100
    // for L*; a Range entry supplies only the four numbers for a* and b*.
    EXPECT_EQ(std::vector<double>(r, r + 6), (std::vector<double>{0, 100, -100, 100, -100, 100}));
    DOC::CColorValue v;
    const unsigned char px[3] = {255, 0, 255};
    ASSERT_TRUE(p->DecodeSample(px, v));
    EXPECT_EQ(Values(v), (std::vector<double>{100, -100, 100}));

    p = doc.Make("[/Lab << /Range [-128 127 -128 127] /WhitePoint [0.9642 1 0.8249] >>]");
    // The pointer must be fetched again, since the range belongs to the space and p now points to
    // another one.
    r = p->GetRange();
    EXPECT_EQ(std::vector<double>(r, r + 6), (std::vector<double>{0, 100, -128, 127, -128, 127}));
    const unsigned char mid[3] = {0, 128, 128};
    ASSERT_TRUE(p->DecodeSample(mid, v));
    // With the range -128 to 127 one byte step is exactly one unit, so byte 128 gives -128 + 128 =
    // 0. With the default range of -100 to 100 no byte gives exactly 0.
    EXPECT_DOUBLE_EQ(v.m_aComponents[1], 0);
    EXPECT_STREQ(p->GetComponentName(0), "L*");
    EXPECT_EQ(p->GetFamily(), 5);
}

TEST(CieSpaces, ConvertThroughProfiles) {
    // The default constructor argument selects Little CMS, through which these conversions run.
    CColorTestDocument doc;
    // The inputs are ends of the component ranges, whose results are plain: the white of each
    // space must become RGB white, and full red with this matrix must become RGB red. As 0 and 1
    // stay the same under a gamma curve, the cases don't depend on the curve of the target.
    struct SCase {
        const char* text;
        std::vector<double> value;
        double r, g, b;
    } cases[] = {
        {"[/CalGray << /WhitePoint [0.9505 1 1.089] >>]", {1}, 1, 1, 1},
        {"[/CalGray << /WhitePoint [0.9505 1 1.089] >>]", {0}, 0, 0, 0},
        {"[/CalRGB << /WhitePoint [0.9505 1 1.089] /Matrix [0.4124 0.2126 0.0193 0.3576 0.7152 0.1192 0.1805 0.0722 0.9505] >>]",
         {1, 0, 0}, 1, 0, 0},
        {"[/Lab << /WhitePoint [0.9642 1 0.8249] >>]", {100, 0, 0}, 1, 1, 1},
    };
    for (auto& c : cases) {
        PDF::CColorSpace* p = doc.Make(c.text);
        ASSERT_NE(p->GetProfile(), nullptr) << c.text;
        double rgb[3];
        ASSERT_TRUE(p->ToRGB(c.value.data(), rgb)) << c.text;
        // The tolerance of 0.05, about 13 byte steps, leaves room for the rounding of samples and
        // profiles.
        EXPECT_NEAR(rgb[0], c.r, 0.05) << c.text;
        EXPECT_NEAR(rgb[1], c.g, 0.05) << c.text;
        EXPECT_NEAR(rgb[2], c.b, 0.05) << c.text;
    }
}

} // namespace
