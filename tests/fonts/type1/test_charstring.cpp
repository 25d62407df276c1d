// The charstring interpreter: number encodings, operators and their errors, the othersubr
// protocol (flex, hint replacement, blends), seac, the width parser, and the bounds against
// hostile charstrings (recursive subroutines, seac loops, bad blend arguments).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../../base/trace_capture.h"
#include "fonts/type1/charstring.h"
#include "fonts/type1/pfb.h"
#include "type1_test_util.h"

namespace {

using namespace t1test;

// Records the callbacks as text.
class CRecorder : public PFB::CType1CharStringParser {
public:
    using CType1CharStringParser::CType1CharStringParser;
    void OnSbw(double a, double b, double c, double d) override { Add("sbw", {a, b, c, d}); }
    void OnLineTo(double dx, double dy) override { Add("line", {dx, dy}); }
    void OnMoveTo(double dx, double dy) override { Add("move", {dx, dy}); }
    void OnCurveTo(double a, double b, double c, double d, double e, double f) override {
        Add("curve", {a, b, c, d, e, f});
    }
    void OnHStem(double y, double dy) override { Add("hstem", {y, dy}); }
    void OnEndChar() override { Add("endchar", {}); }
    void OnSetCurrentPoint(double x, double y) override { Add("setcurrentpoint", {x, y}); }
    void Add(const std::string& op, std::initializer_list<double> args) {
        std::string s = op;
        for (double v : args) {
            char b[32];
            std::snprintf(b, sizeof b, " %g", v);
            s += b;
        }
        m_calls.push_back(s);
    }
    std::vector<std::string> m_calls;
};

// In these tests a result of zero or more is the count of numbers left on the stack; -2 is an
// error and -3 a subroutine number out of range.
int Interpret(PFB::CType1CharStringParser& p, const Bytes& b) {
    return p.Parse(b.data(), static_cast<int64_t>(b.size()));
}

TEST(Type1CharString, NumberEncodings) {
    // Bytes 32 to 246 stand for v - 139, which is why the tests write n as 139 + n. 247 to 250
    // start a two-byte positive number: {250, 255} is 3 * 256 + 255 + 108 = 1131. 251 to 254
    // mirror that for negatives, and 255 leads a signed 32-bit big-endian value. The cases sit on
    // the edges of these ranges.
    const struct {
        Bytes bytes;
        int value;
    } cases[] = {
        {{139}, 0}, {{247, 0}, 108}, {{251, 0}, -108}, {{255, 0, 0, 1, 0}, 256}, {{32}, -107}, {{246}, 107},
        {{250, 255}, 1131}, {{254, 255}, -1131}, {{255, 255, 255, 255, 255}, -1},
    };
    PFB::CPFB font;
    for (const auto& c : cases) {
        PFB::CType1CharStringParser p(&font);
        EXPECT_EQ(Interpret(p, c.bytes), 1);
        EXPECT_EQ(p.m_aStack[0].m_iValue, c.value);
        EXPECT_EQ(p.m_aStack[0].m_dValue, c.value);
    }
}

TEST(Type1CharString, StackErrors) {
    pdfa_test::CTraceCapture trace;
    PFB::CPFB font;
    {
        PFB::CType1CharStringParser p(&font);
        // Parentheses matter here: they build 121 bytes of value 139, each pushing a zero, while
        // braces would build just the two bytes 121 and 139.
        EXPECT_EQ(Interpret(p, Bytes(121, 139)), -2);
        EXPECT_TRUE(trace.Has("E", "PFB", "Stack overflow"));
    }
    {
        PFB::CType1CharStringParser p(&font);
        EXPECT_EQ(Interpret(p, {139, 5}), -2); // rlineto with one number
        // An error must also leave the stack empty, without the one number pushed before the
        // operator.
        EXPECT_EQ(p.m_nDepth, 0);
        EXPECT_TRUE(trace.Has("E", "PFB", "Stack underflow"));
    }
    {
        PFB::CType1CharStringParser p(&font);
        EXPECT_EQ(Interpret(p, {139, 0}), -2);
        EXPECT_TRUE(trace.Has("I", "PFB", "Unknown operator 0."));
        // The same parser runs again after a failure. 12 is the escape prefix, so the message
        // names both bytes.
        EXPECT_EQ(Interpret(p, {12, 99}), -2);
        EXPECT_TRUE(trace.Has("I", "PFB", "Unknown operator (12, 99)"));
    }
    {
        // A number cut off by the end reads 0 for the missing byte.
        PFB::CType1CharStringParser p(&font);
        // 248 opens a two-byte number: (248 - 247) * 256 + 0 + 108 = 364. The error is only
        // traced; the number is still pushed and the result is not negative.
        EXPECT_EQ(Interpret(p, {248}), 1);
        EXPECT_EQ(p.m_aStack[0].m_iValue, 256 + 108);
        EXPECT_TRUE(trace.Has("E", "PFB", "Parser error"));
    }
}

TEST(Type1CharString, CallSubrOutOfRange) {
    pdfa_test::CTraceCapture trace;
    PFB::CPFB font;
    font.ResizeSubrs(2);
    PFB::CType1CharStringParser p(&font);
    // Two subroutines have the numbers 0 and 1, so 2 is the first one out of range.
    EXPECT_EQ(Interpret(p, {139 + 2, 10}), -3);
    EXPECT_TRUE(trace.Has("E", "PFB", "Invalid subr no. 2"));
}

TEST(Type1CharString, CallSubrInlinesAndReturns) {
    PFB::CPFB font;
    font.ResizeSubrs(1);
    font.SetSubr(0, Buffer({139 + 5, 139 + 6, 5, 11, 139 + 99}), 5); // 5 6 rlineto return (99 never read)
    CRecorder p(&font);
    // Runs 0 callsubr endchar. The line must come from the subroutine's own numbers, and endchar
    // shows that the caller resumes after the return.
    EXPECT_EQ(Interpret(p, {139, 10, 14}), 0);
    ASSERT_EQ(p.m_calls.size(), 2u);
    EXPECT_EQ(p.m_calls[0], "line 5 6");
    EXPECT_EQ(p.m_calls[1], "endchar");
}

TEST(Type1CharString, Div) {
    PFB::CPFB font;
    PFB::CType1CharStringParser p(&font);
    // 3 4 div leaves 0.75 in m_dValue but 0 in m_iValue, so code that needs the quotient must read
    // the double.
    EXPECT_EQ(Interpret(p, {139 + 3, 139 + 4, 12, 12}), 1);
    EXPECT_EQ(p.m_aStack[0].m_iValue, 0);
    EXPECT_DOUBLE_EQ(p.m_aStack[0].m_dValue, 0.75);
    PFB::CType1CharStringParser q(&font);
    // Division by zero is not an error: it pushes 0 and parsing goes on.
    EXPECT_EQ(Interpret(q, {139 + 3, 139, 12, 12}), 1);
    EXPECT_EQ(q.m_aStack[0].m_iValue, 0);
    EXPECT_EQ(q.m_aStack[0].m_dValue, 0);
}

TEST(Type1CharString, WidthParserStopsAtHsbw) {
    PFB::CPFB font;
    PFB::CType1CharWidthParser p(&font);
    // Reads 20 208 hsbw, since {247, 100} is 100 + 108, followed by 5 5 rlineto endchar. Had the
    // line been run, m_dX would be 25 instead of the side bearing 20.
    const Bytes b = {139 + 20, 247, 100, 13, 139 + 5, 139 + 5, 5, 14};
    EXPECT_EQ(p.ParseWidth(b.data(), static_cast<int64_t>(b.size())), 0);
    EXPECT_EQ(p.m_dWx, 208);
    EXPECT_EQ(p.m_dSbx, 20);
    EXPECT_EQ(p.m_dX, 20); // no rlineto ran
}

TEST(Type1CharString, EndCharDoesNotStop) {
    PFB::CPFB font;
    CRecorder p(&font);
    // Interpretation goes on to the end of the bytes, so a subclass cannot take OnEndChar as the
    // last callback.
    EXPECT_EQ(Interpret(p, {14, 139 + 1, 139 + 2, 5}), 0);
    ASSERT_EQ(p.m_calls.size(), 2u);
    EXPECT_EQ(p.m_calls[1], "line 1 2");
}

// The standard flex of the Type 1 format: start, the reference move and six moves each
// followed by othersubr 2, then othersubr 0 with pop pop setcurrentpoint.
Bytes Flex() {
    return CharString([](PFB::CType1CharStringGenerator& g) {
        g.AddInteger(0);
        g.AddInteger(100);
        g.AddByte(13); // hsbw: current point (0, 0)
        // Arguments go on the stack first, then their count, then the othersubr number, and 12 16
        // makes the call; callers therefore add the arguments before using this helper.
        const auto othersubr = [&](int n, int count) {
            g.AddInteger(count);
            g.AddInteger(n);
            g.AddByte(12);
            g.AddByte(16);
        };
        othersubr(1, 0);
        // The first move goes to the reference point and the second starts from there, so both
        // belong to the first control point: (10, 0) + (5, 10) = (15, 10).
        const int moves[7][2] = {{10, 0}, {5, 10}, {5, 10}, {10, 0}, {10, 0}, {5, -10}, {5, -10}};
        for (const auto& m : moves) {
            g.AddInteger(m[0]);
            g.AddInteger(m[1]);
            g.AddByte(21);
            othersubr(2, 0);
        }
        g.AddInteger(50);
        g.AddInteger(40);
        g.AddInteger(0);
        othersubr(0, 3);
        g.AddByte(12);
        g.AddByte(17);
        g.AddByte(12);
        g.AddByte(17);
        g.AddByte(12);
        g.AddByte(33);
        g.AddByte(14);
    });
}

TEST(Type1CharString, FlexBecomesTwoCurves) {
    PFB::CPFB font;
    CRecorder p(&font);
    const Bytes b = Flex();
    EXPECT_EQ(Interpret(p, b), 0);
    // The first curve joins the reference move with the next three moves, and the second takes the
    // last three. No "move" entry may appear, because moves inside a flex are collected instead of
    // reported.
    const std::vector<std::string> expected = {"sbw 0 0 100 0", "curve 15 10 5 10 10 0", "curve 10 0 5 -10 5 -10",
                                               "setcurrentpoint 50 0", "endchar"};
    EXPECT_EQ(p.m_calls, expected);
    // The seven moves add up to (50, 0), and the current point has to end there.
    EXPECT_EQ(p.m_dX, 50);
    EXPECT_EQ(p.m_dY, 0);
}

TEST(Type1CharString, HintReplacementCallsSubr3) {
    PFB::CPFB font;
    font.ResizeSubrs(6);
    // Subroutines 3 and 5 draw different stems, so the recorded call tells which of them ran.
    font.SetSubr(3, Buffer({139 + 3, 139 + 33, 1, 11}), 4); // 3 33 hstem return
    font.SetSubr(5, Buffer({139 + 5, 139 + 55, 1, 11}), 4);
    CRecorder p(&font);
    // 5 1 3 callothersubr pop callsubr
    EXPECT_EQ(Interpret(p, {139 + 5, 139 + 1, 139 + 3, 12, 16, 12, 17, 10}), 0);
    ASSERT_EQ(p.m_calls.size(), 1u);
    EXPECT_EQ(p.m_calls[0], "hstem 3 33");
}

TEST(Type1CharString, BlendOthersubr15) {
    PFB::CPFB font;
    font.m_nMasters = 2;
    font.m_adWeightVector = {0.5, 0.5};
    PFB::CType1CharStringParser p(&font);
    // 10 20 2 4  4 15 callothersubr pop pop
    EXPECT_EQ(Interpret(p, {139 + 10, 139 + 20, 139 + 2, 139 + 4, 139 + 4, 139 + 15, 12, 16, 12, 17, 12, 17}), 2);
    EXPECT_DOUBLE_EQ(p.m_aStack[0].m_dValue, 11);
    EXPECT_DOUBLE_EQ(p.m_aStack[1].m_dValue, 22);
}

TEST(Type1CharString, BlendWithWrongArgumentCountIsRefused) {
    pdfa_test::CTraceCapture trace;
    PFB::CPFB font;
    font.m_nMasters = 2;
    font.m_adWeightVector = {0.5, 0.5};
    PFB::CType1CharStringParser p(&font);
    // Passes three arguments where two masters need four.
    EXPECT_EQ(Interpret(p, {139 + 10, 139 + 20, 139 + 2, 139 + 3, 139 + 15, 12, 16}), -2);
    EXPECT_TRUE(trace.HasPrefix("PFB", "Invalid blend"));
    // A font without masters refuses every blend.
    PFB::CPFB plain;
    PFB::CType1CharStringParser q(&plain);
    EXPECT_EQ(Interpret(q, {139 + 10, 139 + 1, 139 + 14, 12, 16}), -2);
}

TEST(Type1CharString, HostileRecursionEndsWithMinus2) {
    pdfa_test::CTraceCapture trace;
    PFB::CPFB font;
    font.ResizeSubrs(3);
    font.SetSubr(0, Buffer({139, 10}), 2);      // calls itself
    font.SetSubr(1, Buffer({139 + 2, 10}), 2);  // 1 -> 2
    font.SetSubr(2, Buffer({139 + 1, 10}), 2);  // 2 -> 1
    font.ResizeGlyphs(2);
    // glyph 1 "A" (StandardEncoding 65) is a seac whose base is itself.
    font.m_aszGlyphNames[1] = font.AddString("A");
    // The accent code is 65 as well, so both components resolve through the name "A" to this same
    // glyph.
    const Bytes selfSeac = CharString([](PFB::CType1CharStringGenerator& g) { g.Seac(65, 65, 0, 0, 0); });
    font.SetCharString(1, Buffer(selfSeac), static_cast<int64_t>(selfSeac.size()));
    {
        PFB::CType1CharStringParser p(&font);
        EXPECT_EQ(Interpret(p, {139, 10}), -2);
        EXPECT_TRUE(trace.HasPrefix("PFB", "Subroutines nested deeper than 10"));
    }
    {
        PFB::CType1CharStringParser p(&font);
        // Subroutines 1 and 2 call each other in turn, so a test for a direct self-call would not
        // end this; the nesting limit does.
        EXPECT_EQ(Interpret(p, {139 + 1, 10}), -2);
    }
    {
        PFB::CType1CharStringParser p(&font);
        // Stops at the first component, since a seac may not contain another; the subroutine depth
        // plays no part.
        EXPECT_EQ(Interpret(p, selfSeac), -2);
        EXPECT_TRUE(trace.Has("E", "PFB", "Seac inside a seac component."));
    }
    {
        // Ten levels are allowed: subr i calls subr i + 1 up to 9.
        PFB::CPFB deep;
        // Pins the limit from the allowed side: the outer call enters subroutine 0 as level one
        // and subroutine 9 is level ten. An off-by-one in the depth check would fail here.
        deep.ResizeSubrs(10);
        for (int i = 0; i < 9; ++i)
            deep.SetSubr(i, Buffer({static_cast<unsigned char>(139 + i + 1), 10, 11}), 3);
        deep.SetSubr(9, Buffer({11}), 1);
        PFB::CType1CharStringParser p(&deep);
        EXPECT_EQ(Interpret(p, {139, 10}), 0);
    }
}

TEST(Type1CharString, SeacCodesOutsideTheRangeAreRefused) {
    pdfa_test::CTraceCapture trace;
    PFB::CPFB font;
    PFB::CType1CharStringParser p(&font);
    // 300 does not fit the 256 entries of StandardEncoding, so the codes must be checked before
    // they index it.
    const Bytes b = CharString([](PFB::CType1CharStringGenerator& g) { g.Seac(300, 65, 0, 0, 0); });
    EXPECT_EQ(Interpret(p, b), -2);
    EXPECT_TRUE(trace.HasPrefix("PFB", "Invalid seac codes 300 and 65"));
}

TEST(Type1CharString, SeacComposesBaseAndAccent) {
    PFB::CPFB font;
    font.ResizeGlyphs(3);
    // Seac finds its components by glyph name: StandardEncoding maps 65 to "A" and 194 to "acute",
    // so these names must match exactly.
    font.m_aszGlyphNames[1] = font.AddString("A");
    font.m_aszGlyphNames[2] = font.AddString("acute");
    const Bytes a = {139 + 10, 247, 0, 13, 139 + 5, 139 + 6, 5, 14};    // 10 108 hsbw 5 6 rlineto endchar
    const Bytes acute = {139 + 2, 139 + 50, 13, 139 + 7, 6, 14};        // 2 50 hsbw 7 hlineto endchar
    font.SetCharString(1, Buffer(a), 8);
    font.SetCharString(2, Buffer(acute), 6);
    CRecorder p(&font);
    // The generator takes base and accent codes first, then the accent's side bearing 3 and its
    // offset 20, 30.
    const Bytes seac = CharString([](PFB::CType1CharStringGenerator& g) { g.Seac(65, 194, 3, 20, 30); });
    EXPECT_EQ(Interpret(p, seac), 0);
    // The base runs completely before the accent, and each reports its own sbw and endchar, so a
    // subclass sees two of both for one glyph. The offset 20, 30 does not show in these relative
    // callbacks.
    const std::vector<std::string> expected = {"sbw 10 0 108 0", "line 5 6", "endchar", "sbw 2 0 50 0", "line 7 0",
                                               "endchar"};
    EXPECT_EQ(p.m_calls, expected);
}

} // namespace
