// The colour value record: comparison, setting and packing.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "colour/values/colorvalue.h"

using DOC::CColorValue;

namespace {

// Sets the count from the list length and leaves the components after it as the constructor made
// them. The list must fit the component array.
CColorValue Make(std::initializer_list<double> components) {
    CColorValue v;
    int i = 0;
    for (double c : components)
        v.m_aComponents[i++] = c;
    v.m_nCount = i;
    return v;
}

} // namespace

TEST(ColorValue, DefaultIsEmpty) {
    CColorValue v;
    EXPECT_EQ(v.m_nCount, 0);
    EXPECT_FALSE(v.IsSet());
    for (double c : v.m_aComponents)
        EXPECT_EQ(c, 0.0);
}

TEST(ColorValue, Comparison) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct {
        CColorValue a, b;
        bool equal;
    } cases[] = {
        {Make({0.5}), Make({0.5}), true},
        {Make({0.1, 0.2, 0.3}), Make({0.1, 0.2, 0.3}), true},
        {Make({0.1, 0.2, 0.3}), Make({0.1, 0.2, 0.31}), false},
        {Make({0.5}), Make({0.5, 0.0, 0.0}), false}, // counts differ
        {Make({nan}), Make({nan}), false},           // a NaN never compares equal
        {Make({0.0}), Make({-0.0}), true},           // compared as doubles
    };
    // Both operators are checked on each pair, so != must be the exact opposite of ==, even for
    // NaN, where == is false and != is true.
    for (const auto& c : cases) {
        EXPECT_EQ(c.a == c.b, c.equal);
        EXPECT_EQ(c.a != c.b, !c.equal);
    }
    // Count 0 compares equal whatever the components hold; so do components past the count.
    CColorValue a = Make({1, 2, 3}), b = Make({4, 5, 6});
    a.m_nCount = b.m_nCount = 0;
    EXPECT_TRUE(a == b);
    // The 9.0 and 7.0 sit at index 1, which a count of 1 leaves out, so only the equal 0.25 values
    // are compared.
    a = Make({0.25, 9.0});
    b = Make({0.25, 7.0});
    a.m_nCount = b.m_nCount = 1;
    EXPECT_TRUE(a == b);
    // A hostile count never reads past the components.
    a.m_nCount = b.m_nCount = 1000;
    // With the larger count, index 1 matters again, and 9.0 against 7.0 makes the values differ.
    EXPECT_FALSE(a == b);
    // A negative count acts like 0: no component is compared, so the values are equal.
    a.m_nCount = b.m_nCount = -5;
    EXPECT_TRUE(a == b);
}

TEST(ColorValue, AssignmentCopiesEverything) {
    CColorValue a = Make({0.1, 0.2, 0.3, 0.4});
    // Index 31 lies past the count of 4. Equality ignores it, so it needs its own check below to
    // show that the whole array was copied.
    a.m_aComponents[31] = 7.0;
    CColorValue b;
    b = a;
    EXPECT_EQ(b.m_nCount, 4);
    EXPECT_EQ(b.m_aComponents[31], 7.0);
    EXPECT_TRUE(a == b);
}

TEST(ColorValue, SetFromPackedRGB) {
    CColorValue v;
    v.SetRGB(0x00FFFFFF);
    EXPECT_EQ(v, Make({1.0, 1.0, 1.0}));
    v.SetRGB(0x00336699); // R 0x99, G 0x66, B 0x33
    EXPECT_EQ(v, Make({0x99 / 255.0, 0x66 / 255.0, 0x33 / 255.0}));
    // -1 means no colour, and it must clear the three components set just before.
    v.SetRGB(-1);
    EXPECT_EQ(v.m_nCount, 0);

    // Red is the low byte, so full red alone gives its luma weight, 0.299. Blue is in bits 16 to
    // 23 and gives 0.114.
    v.SetGrayFromRGB(0x000000FF);
    ASSERT_EQ(v.m_nCount, 1);
    EXPECT_DOUBLE_EQ(v.m_aComponents[0], 0.299);
    v.SetGrayFromRGB(0x00FF0000);
    EXPECT_DOUBLE_EQ(v.m_aComponents[0], 0.114);
    v.SetGrayFromRGB(-1);
    EXPECT_EQ(v.m_nCount, 0);
}

TEST(ColorValue, ToRGB) {
    const double inf = std::numeric_limits<double>::infinity();
    struct {
        CColorValue v;
        int32_t rgb;
    } cases[] = {
        {Make({0.5}), 0x7F7F7F},           // trunc(127.5) = 127
        {Make({1.0}), 0xFFFFFF},
        {Make({1.0, 0.0, 0.5}), 0x7F00FF}, // R in the low byte
        {Make({0.1, 0.2, 0.3, 0.4}), 0},   // CMYK is not packed
        {Make({0.1, 0.2}), 0},
        {Make({1.5}), 0x7E7E7E},           // 382 keeps its low 8 bits, no clamping
        {Make({-0.5, 0.0, 0.0}), 0x000081}, // trunc(-127.5) = -127, low byte 0x81
        {Make({inf}), 0},
        {CColorValue(), 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.v.ToRGB(), c.rgb) << c.v.m_aComponents[0];
}

// A single component is gray and goes to K alone, inverted. Four components are packed with C in
// the top byte and K in the lowest, each truncated: 0.25 * 255 = 63.75 becomes 0x3F. Three
// components give 0.
TEST(ColorValue, CMYKPacking) {
    struct {
        CColorValue v;
        uint32_t cmyk;
    } cases[] = {
        {Make({1.0}), 0x00000000},
        {Make({0.0}), 0x000000FF},
        {Make({0.5}), 0x00000080}, // 255 - 127
        {Make({1.0, 0.0, 0.5, 0.25}), 0xFF007F3F},
        {Make({0.2, 0.4, 0.6}), 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.v.ToCMYK(), c.cmyk);

    CColorValue v;
    v.SetCMYK(0xFF804000u);
    EXPECT_EQ(v, Make({1.0, 128 / 255.0, 64 / 255.0, 0.0}));
    // The way in divides by 255 and the way out truncates, so a product that fell just below 128
    // would come back as 127. The round trip must return the same bytes.
    EXPECT_EQ(v.ToCMYK(), 0xFF804000u);
    v.SetCMYK(10, 20, 30, 40);
    EXPECT_EQ(v, Make({10 / 255.0, 20 / 255.0, 30 / 255.0, 40 / 255.0}));
    EXPECT_EQ(v.ToCMYK(), 0x0A141E28u);
}
