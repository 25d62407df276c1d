// The font model: defaults, the string pool and its shared texts, font names, and the
// weight vector of a multiple-master font.
#include <gtest/gtest.h>

#include "fonts/type1/pfb.h"
#include "pdf/objects/string.h"

namespace {

TEST(Type1Model, Defaults) {
    PFB::CPFB font;
    EXPECT_EQ(font.m_iFontType, 1);
    const double matrix[6] = {0.001, 0, 0, 0.001, 0, 0};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(font.m_adFontMatrix[i], matrix[i]);
    EXPECT_EQ(font.m_dBlueScale, 0.039625);
    EXPECT_EQ(font.m_iBlueShift, 7);
    EXPECT_EQ(font.m_iBlueFuzz, 1);
    EXPECT_EQ(font.m_iLenIV, 4);
    EXPECT_EQ(font.m_dExpansionFactor, 0.06);
    EXPECT_EQ(font.m_dUnderlinePosition, -100);
    EXPECT_EQ(font.m_dUnderlineThickness, 50);
    EXPECT_EQ(font.m_iCIDCount, 8720);
    for (const char* e : font.m_aszEncoding)
        EXPECT_TRUE(PFB::IsNoGlyph(e));
    EXPECT_FALSE(font.IsMultipleMaster());
}

TEST(Type1Model, StringPool) {
    PFB::CPFB font;
    EXPECT_EQ(font.AddString(static_cast<const char*>(nullptr)), nullptr);
    EXPECT_EQ(font.AddString(".notdef"), PFB::SharedNotdef());
    EXPECT_EQ(font.AddString(PFB::SharedNotdef()), PFB::SharedNotdef());
    EXPECT_EQ(font.AddString(""), PFB::SharedEmpty());
    EXPECT_EQ(font.AddString(PDF::CString(".notdef")), PFB::SharedNotdef());
    EXPECT_EQ(font.AddString(PDF::CString("")), nullptr);
    const char* a = font.AddString("A");
    const char* b = font.AddString("A");
    EXPECT_NE(a, b);
    EXPECT_STREQ(a, "A");
    EXPECT_EQ(font.m_nStrings, 2);
    // Counted bytes may hold a zero; the copy is terminated.
    const char bytes[] = {'x', 0, 'y'};
    const char* c = font.AddString(PDF::CString(bytes, 3));
    EXPECT_EQ(c[0], 'x');
    EXPECT_EQ(c[2], 'y');
    EXPECT_EQ(c[3], 0);
    font.Clear();
    EXPECT_EQ(font.m_nStrings, 0);
}

TEST(Type1Model, SetFontName) {
    PFB::CPFB font;
    font.SetFontName("Family", "Font-Bold");
    EXPECT_STREQ(font.m_szFontName, "Font-Bold");
    EXPECT_EQ(font.m_szFullName, font.m_szFontName);
    EXPECT_STREQ(font.m_szFamilyName, "Family");
    EXPECT_EQ(font.m_szCIDFontName, nullptr);
    font.m_szRegistry = font.AddString("Adobe");
    font.SetFontName(nullptr, "CIDFont");
    EXPECT_STREQ(font.m_szCIDFontName, "CIDFont");
    EXPECT_STREQ(font.m_szFullName, "CIDFont");
    EXPECT_STREQ(font.m_szFamilyName, "Family");
}

TEST(Type1Model, DesignVectorAndBlend) {
    PFB::CPFB font;
    font.m_nAxes = 1;
    font.m_nMasters = 2;
    font.m_aMasters.push_back(std::make_unique<PFB::CPFB>());
    font.m_aMasters.push_back(std::make_unique<PFB::CPFB>());
    font.m_adBlendDesignMap = {0, 0, 1000, 1};
    font.m_adBlendDesignPositions = {0, 1};
    font.m_adWeightVector = {0, 0};
    const struct {
        double coordinate, w0, w1;
    } cases[] = {{250, 0.75, 0.25}, {0, 1, 0}, {1000, 0, 1}, {-50, 1, 0}, {2000, 0, 1}, {500, 0.5, 0.5}};
    for (const auto& c : cases) {
        font.SetDesignVector(&c.coordinate);
        EXPECT_DOUBLE_EQ(font.m_adWeightVector[0], c.w0) << c.coordinate;
        EXPECT_DOUBLE_EQ(font.m_adWeightVector[1], c.w1) << c.coordinate;
    }
    const double at = 250;
    font.SetDesignVector(&at);
    const double values[2] = {100, 200};
    EXPECT_DOUBLE_EQ(font.Blend(values), 125);
    PFB::CPFB plain;
    EXPECT_EQ(plain.Blend(values), 0);
}

} // namespace
