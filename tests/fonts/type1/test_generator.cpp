// The charstring generator (number encodings, operator choice) and the copier (every
// subroutine inlined, flex kept as its othersubr calls).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "fonts/type1/generator.h"
#include "fonts/type1/pfb.h"
#include "type1_test_util.h"

namespace {

using namespace t1test;

TEST(Type1Generator, AddInteger) {
    const struct {
        int value;
        Bytes bytes;
    } cases[] = {
        {0, {139}},           {107, {246}},          {108, {247, 0}},
        {1131, {250, 255}},   {1132, {255, 0, 0, 4, 108}}, {-108, {251, 0}},
        {-1131, {254, 255}},  {-1132, {255, 255, 255, 251, 148}}, {-107, {32}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CharString([&](PFB::CType1CharStringGenerator& g) { g.AddInteger(c.value); }), c.bytes)
            << c.value;
        // The interpreter reads the value back.
        PFB::CPFB font;
        PFB::CType1CharStringParser p(&font);
        EXPECT_EQ(p.Parse(c.bytes.data(), static_cast<int64_t>(c.bytes.size())), 1);
        EXPECT_EQ(p.m_aStack[0].m_iValue, c.value);
    }
}

TEST(Type1Generator, AddNumber) {
    const auto number = [](double v) {
        return CharString([&](PFB::CType1CharStringGenerator& g) { g.AddNumber(v); });
    };
    const auto integers = [](std::initializer_list<int> values, Bytes tail = {}) {
        return CharString([&](PFB::CType1CharStringGenerator& g) {
            for (int v : values)
                g.AddInteger(v);
            for (unsigned char b : tail)
                g.AddByte(b);
        });
    };
    EXPECT_EQ(number(2.5), integers({32000, 12800}, {12, 12}));
    EXPECT_EQ(number(0.999), integers({1}));
    EXPECT_EQ(number(20000.5), integers({20001}));
    EXPECT_EQ(number(-7), integers({-7}));
    // A small value keeps the divisor at 32000.
    EXPECT_EQ(number(0.25), integers({8000, 32000}, {12, 12}));
    // The interpreter's div gives the value back closely.
    for (double v : {2.5, -13.37, 0.1, 999.99}) {
        const Bytes b = number(v);
        PFB::CPFB font;
        PFB::CType1CharStringParser p(&font);
        ASSERT_EQ(p.Parse(b.data(), static_cast<int64_t>(b.size())), 1);
        // The divisor is 32000 / |v|: the quotient is within |v| / 16000 of the value.
        EXPECT_NEAR(p.m_aStack[0].m_dValue, v, std::fabs(v) / 16000 + 1e-4);
    }
}

TEST(Type1Generator, ShortestOperators) {
    const Bytes move = CharString([](PFB::CType1CharStringGenerator& g) { g.MoveTo(0, 0); });
    EXPECT_EQ(move, (Bytes{139, 4})); // to the current point: 0 vmoveto
    const Bytes path = CharString([](PFB::CType1CharStringGenerator& g) {
        g.MoveTo(10, 0);   // hmoveto
        g.LineTo(10, 20);  // vlineto
        g.LineTo(15, 25);  // rlineto
        g.CurveTo(15, 30, 20, 35, 25, 35); // vertical start, horizontal end: vhcurveto
        g.CurveTo(30, 35, 35, 40, 35, 45); // horizontal start, vertical end: hvcurveto
        g.CurveTo(36, 46, 37, 47, 38, 49); // rrcurveto
        g.ClosePath();
        g.EndChar();
    });
    const Bytes expected = {139 + 10, 22, 139 + 20, 7, 139 + 5, 139 + 5, 5, 139 + 5, 139 + 5, 139 + 5, 139 + 5, 30,
                            139 + 5, 139 + 5, 139 + 5, 139 + 5, 31, 139 + 1, 139 + 1, 139 + 1, 139 + 1, 139 + 1,
                            139 + 2, 8, 9, 14};
    EXPECT_EQ(path, expected);
    EXPECT_EQ(CharString([](PFB::CType1CharStringGenerator& g) { g.SetWidth(10, 0, 500, 0); }),
              (Bytes{139 + 10, 248, 136, 13}));
    EXPECT_EQ(CharString([](PFB::CType1CharStringGenerator& g) { g.SetWidth(1, 2, 3, 4); }),
              (Bytes{140, 141, 142, 143, 12, 7}));
}

TEST(Type1Generator, DetachHandsOverTheBuffer) {
    PFB::CType1CharStringGenerator g;
    for (int i = 0; i < 1000; ++i)
        g.AddInteger(i);
    const int length = g.GetLength();
    unsigned char* p = g.Detach();
    ASSERT_NE(p, nullptr);
    EXPECT_GT(length, 1000);
    EXPECT_EQ(p[0], 139);
    EXPECT_EQ(g.GetLength(), 0);
    std::free(p);
}

// A copier of the font's charstrings.
Bytes Copy(PFB::CPFB& font, const Bytes& b) {
    PFB::CType1CharStringGenerator g;
    PFB::CType1CharStringCopier copier(&font);
    copier.m_pGenerator = &g;
    EXPECT_GE(copier.Parse(b.data(), static_cast<int64_t>(b.size())), 0);
    return Bytes(g.GetData(), g.GetData() + g.GetLength());
}

TEST(Type1Copier, InlinesSubroutines) {
    PFB::CPFB font;
    font.ResizeSubrs(1);
    font.SetSubr(0, Buffer({139 + 5, 139 + 6, 5, 11}), 4);
    const Bytes b = {139 + 10, 247, 0, 13, 139, 10, 139 + 3, 139 + 4, 1, 9, 14};
    const Bytes expected = {139 + 10, 247, 0, 13, 139 + 5, 139 + 6, 5, 139 + 3, 139 + 4, 1, 9, 14};
    EXPECT_EQ(Copy(font, b), expected);
}

TEST(Type1Copier, KeepsFlexAsOtherSubrCalls) {
    PFB::CPFB font;
    // 0 1 callothersubr, 3 4 rmoveto, 0 2 callothersubr, 7 12 setcurrentpoint
    const Bytes b = {139, 139 + 1, 12, 16, 139 + 3, 139 + 4, 21, 139, 139 + 2, 12, 16, 139 + 7, 139 + 12, 12, 33, 14};
    EXPECT_EQ(Copy(font, b), b);
    // A flex end: 50 7 12 3 0 callothersubr pop pop setcurrentpoint. The pops leave the
    // point on the stack, so setcurrentpoint is written without numbers.
    const Bytes end = {139 + 50, 139 + 7, 139 + 12, 139 + 3, 139, 12, 16, 12, 17, 12, 17, 12, 33, 14};
    EXPECT_EQ(Copy(font, end), end);
}

TEST(Type1Copier, CopiesSeacAndHints) {
    PFB::CPFB font;
    const Bytes b = CharString([](PFB::CType1CharStringGenerator& g) {
        g.SetWidth(0, 0, 500, 0);
        for (int v : {1, 2, 3, 4, 5, 6})
            g.AddInteger(v);
        g.AddByte(12);
        g.AddByte(2);
        g.AddByte(12);
        g.AddByte(0);
        g.Seac(65, 194, 10, 20, 30);
    });
    EXPECT_EQ(Copy(font, b), b);
}

} // namespace
