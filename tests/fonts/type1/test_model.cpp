// The font model: defaults, the string pool and its shared texts, font names, and the
// weight vector of a multiple-master font.
#include <gtest/gtest.h>

#include <string>
#include <vector>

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

TEST(Type1Model, BytePool) {
    PFB::CBytePool pool;
    int outside = 0;
    EXPECT_EQ(pool.GetSize(), 0u);
    EXPECT_FALSE(pool.Owns(&outside));
    // A reservation is one block of its size, handed out in order.
    pool.Reserve(10);
    unsigned char* a = pool.Allocate(4);
    unsigned char* b = pool.Allocate(6);
    EXPECT_EQ(b, a + 4);
    EXPECT_EQ(pool.GetSize(), 10u);
    EXPECT_TRUE(pool.Owns(a));
    EXPECT_TRUE(pool.Owns(b + 5));
    EXPECT_FALSE(pool.Owns(b + 6)) << "one past the block";
    EXPECT_FALSE(pool.Owns(&outside));
    // Past the reservation: a block of at least 256 bytes; an empty request takes a byte of it.
    unsigned char* c = pool.Allocate(0);
    EXPECT_TRUE(pool.Owns(c));
    EXPECT_EQ(pool.GetSize(), 266u);
    unsigned char* d = pool.Allocate(1000);
    EXPECT_TRUE(pool.Owns(d) && pool.Owns(d + 999));
    EXPECT_EQ(pool.GetSize(), 1266u);
    pool.Clear();
    EXPECT_EQ(pool.GetSize(), 0u);
    // Many small requests: the blocks grow with the pool, so that at most about half is spare.
    for (int i = 0; i < 100000; ++i)
        pool.Allocate(10);
    EXPECT_LE(pool.GetSize(), 2u * 1000000u);
    EXPECT_GE(pool.GetSize(), 1000000u);
}

TEST(Type1Model, TextsOfThePool) {
    // Every pooled text stays readable while more are added (the pool grows by blocks).
    PFB::CPFB font;
    std::vector<const char*> texts;
    for (int i = 0; i < 2000; ++i)
        texts.push_back(font.AddString(("glyph" + std::to_string(i)).c_str()));
    EXPECT_EQ(font.m_nStrings, 2000);
    for (int i = 0; i < 2000; ++i)
        ASSERT_STREQ(texts[static_cast<std::size_t>(i)], ("glyph" + std::to_string(i)).c_str());
}

} // namespace
