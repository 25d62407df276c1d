// The Type 2 charstring interpreter: width rules, stems and masks, subroutine bias and
// bounds, seac, flex forms and operand checks.
#include <gtest/gtest.h>

#include <sstream>

#include "cff_test_util.h"
#include "fonts/cff/charstring.h"

namespace {

using cfftest::Bytes;

// Records the callbacks as text.
class CRecorder : public CFF::CType2Parser {
public:
    explicit CRecorder(CFF::CDictionary* font) : CType2Parser(font) {}
    // The base method runs first because the text shows the member width, not the operand: with a
    // nominal width of 100, operand 10 is recorded as 110.
    void Width(double w) override {
        CType2Parser::Width(w);
        out << "width " << width << ";";
    }
    void HStem(double y0, double dy) override { out << "hstem " << y0 << " " << dy << ";"; }
    void VStem(double x0, double dx) override { out << "vstem " << x0 << " " << dx << ";"; }
    // Records the number of mask bytes and not their values, which is enough to check how many
    // stems were counted.
    void HintMask(const unsigned char*, int bytes) override { out << "hintmask " << bytes << ";"; }
    void CntrMask(const unsigned char*, int bytes) override { out << "cntrmask " << bytes << ";"; }
    void MoveTo(double dx, double dy) override { out << "move " << dx << " " << dy << ";"; }
    void LineTo(double dx, double dy) override { out << "line " << dx << " " << dy << ";"; }
    void CurveTo(double a, double b, double c, double d, double e, double f) override {
        out << "curve " << a << " " << b << " " << c << " " << d << " " << e << " " << f << ";";
    }
    // The expected texts show when the parser calls this: before a move that follows drawing, and
    // before the end of a glyph with an open path.
    void ClosePath() override { out << "close;"; }
    // Gets the number with the bias already added. Recording does not replace the call: the
    // operators of the subroutine follow in the text.
    void CallSubr(int n) override { out << "subr " << n << ";"; }
    void CallGSubr(int n) override { out << "gsubr " << n << ";"; }
    void EndChar() override { out << "end;"; }
    // The order differs from the operands of endchar: 1 2 3 4 there arrives as base 3, accent 4,
    // asb 0, adx 1, ady 2.
    void Seac(std::int32_t b, std::int32_t a, double asb, double adx, double ady) override {
        out << "seac " << b << " " << a << " " << asb << " " << adx << " " << ady << ";";
    }
    // Default stream formatting prints whole doubles without a decimal point, and the expected
    // texts rely on that.
    std::ostringstream out;
};

// Operand bytes of small integers.
unsigned char N(int v) {
    return static_cast<unsigned char>(v + 139);
}

struct SRun {
    std::string calls;
    int error;
};

// Builds a font set whose single glyph has index 0, with optional local and global subroutines,
// and returns the recorded calls with the parser's error, 0 meaning none. The font set has to stay
// alive while the recorder uses its dictionary.
SRun RunGlyph(const Bytes& glyph, std::vector<Bytes> subrs = {}, std::vector<Bytes> gsubrs = {},
              double nominal = 0, double defaultWidth = 0) {
    auto cff = cfftest::MakeFontSet({glyph}, subrs, gsubrs);
    // The widths belong to the font dictionary and must be set before Parse, which turns a width
    // operand into the final width.
    cff->fonts[0]->nominalWidthX = nominal;
    cff->fonts[0]->defaultWidthX = defaultWidth;
    CRecorder r(cff->fonts[0]);
    r.Parse(0);
    return {r.out.str(), r.error};
}

// A width is found by counting operands at the first stem, move or endchar. hstem takes pairs, so
// three operands mean a leading width; rmoveto (21) takes two, hmoveto (22) one, endchar none or
// four, and one more than that is the width. Without a width operand no Width call is recorded.
TEST(CFFType2, WidthAndStemRules) {
    // Stem positions are relative to the end of the previous stem: 20 30 5 6 gives 20 with extent
    // 30, then 20 + 30 + 5 = 55 with extent 6.
    struct Case {
        Bytes glyph;
        std::string calls;
    } cases[] = {
        {{N(10), N(20), N(30), 1, 14}, "width 110;hstem 20 30;end;"}, // odd hstem: width first
        {{N(20), N(30), N(5), N(6), 3, 14}, "vstem 20 30;vstem 55 6;end;"},
        {{N(1), N(2), N(3), 21, 14}, "width 101;move 2 3;end;"},
        {{N(2), N(3), 21, 14}, "move 2 3;end;"},
        {{N(7), N(4), 22, 14}, "width 107;move 4 0;end;"},
        {{N(4), 4, 14}, "move 0 4;end;"},
        {{N(9), 14}, "width 109;end;"},
        {{N(1), N(1), 21, N(5), N(0), 5, N(1), N(1), 21, 14}, "move 1 1;line 5 0;close;move 1 1;end;"},
        {{N(1), N(2), N(3), N(4), 14}, "seac 3 4 0 1 2;"},
        {{N(9), N(1), N(2), N(3), N(4), 14}, "width 109;seac 3 4 0 1 2;"},
    };
    // A nominal width of 100 makes the recorded width differ from the operand, so a forgotten
    // addition would show.
    for (const Case& c : cases) {
        const SRun r = RunGlyph(c.glyph, {}, {}, 100);
        EXPECT_EQ(r.error, 0) << c.calls;
        EXPECT_EQ(r.calls, c.calls);
    }
}

// A mask has one bit per stem, rounded up to whole bytes: eight stems take 1 byte, nine take 2. A
// wrong count would make the parser read mask bytes as operators or operands.
TEST(CFFType2, MasksReadOneByteForEightStems) {
    Bytes glyph;
    for (int i = 0; i < 9; ++i) {
        glyph.push_back(N(10));
        glyph.push_back(N(5));
    }
    glyph.push_back(1); // nine hstems
    Bytes two = glyph;
    // Nine bits need the second byte, 0x80. If it were left over, it would be read as a number.
    two.insert(two.end(), {19, 0xff, 0x80, 14});
    EXPECT_EQ(RunGlyph(two).calls.find("hintmask 2;") != std::string::npos, true);
    // The first 16 bytes are eight pairs without the hstem operator, which is why the tail starts
    // with its own 1.
    Bytes eight(glyph.begin(), glyph.begin() + 16);
    eight.insert(eight.end(), {1, 20, 0xff, 14});
    EXPECT_NE(RunGlyph(eight).calls.find("cntrmask 1;"), std::string::npos);
    // Pairs before hintmask are vertical stems first: 8 + 1 stems, two mask bytes.
    Bytes before(glyph.begin(), glyph.begin() + 16);
    // The implied vstem must be counted before the mask length is worked out, otherwise the second
    // 0xff would be taken as the start of a five-byte number.
    before.insert(before.end(), {1, N(3), N(4), 19, 0xff, 0xff, 14});
    const SRun r = RunGlyph(before);
    EXPECT_NE(r.calls.find("vstem 3 4;hintmask 2;end;"), std::string::npos) << r.calls;
}

TEST(CFFType2, MoreThan256StemsEndTheGlyph) {
    Bytes glyph;
    // 24 pairs fill the operand stack with 48 numbers, so the stems have to come in several
    // operators. Ten rounds give 240 stems and the eleventh passes 256 with 264.
    for (int k = 0; k < 11; ++k) { // 11 x 24 stems
        for (int i = 0; i < 24; ++i) {
            glyph.push_back(N(1));
            glyph.push_back(N(1));
        }
        glyph.push_back(k == 0 ? 1 : 18);
    }
    glyph.push_back(14);
    EXPECT_EQ(RunGlyph(glyph).error, CFF::eTooManyStems);
}

// The bias depends on the number of subroutines: 107 below 1240, 1131 below 33900 and 32768 from
// there on. It is added to the operand, so with ten subroutines -107 calls number 0.
TEST(CFFType2, SubroutineBias) {
    std::vector<Bytes> ten(10, Bytes{11});
    ten[0] = {N(7), N(8), 21, 11};
    EXPECT_EQ(RunGlyph({N(-107), 10, 14}, ten).calls, "subr 0;move 7 8;end;");
    std::vector<Bytes> many(1240, Bytes{11});
    // This subroutine has no return operator (11). Its end must act as one, since the endchar of
    // the glyph is still expected afterwards.
    many[1131] = {N(1), N(2), 21};
    EXPECT_EQ(RunGlyph({N(0), 10, 14}, many).calls, "subr 1131;move 1 2;end;");
    std::vector<Bytes> huge(33900, Bytes{});
    EXPECT_EQ(CFF::CType2Parser::Bias(1239), 107);
    EXPECT_EQ(CFF::CType2Parser::Bias(1240), 1131);
    EXPECT_EQ(CFF::CType2Parser::Bias(33899), 1131);
    EXPECT_EQ(CFF::CType2Parser::Bias(33900), 32768);
    // 0 + 107 is out of range for a single global subroutine. The failed call is not recorded and
    // the glyph stops before its endchar.
    EXPECT_EQ(RunGlyph({N(0), 29, 14}, {}, {Bytes{N(3), 4}}).calls, ""); // no global subr 107
    EXPECT_EQ(RunGlyph({N(-107), 29, 14}, {}, {Bytes{N(3), 4}}).calls, "gsubr 0;move 0 3;end;");
    // -97 + 107 = 10, one past the last valid index 9.
    EXPECT_EQ(RunGlyph({N(-97), 10, 14}, ten).error, CFF::eBadSubrNumber); // biased number 10 of 10
}

TEST(CFFType2, HostileSubroutinesAreBounded) {
    // A subroutine calling itself.
    EXPECT_EQ(RunGlyph({N(-107), 10, 14}, {Bytes{N(-107), 10}}).error, CFF::eSubrTooDeep);
    // Ten levels of subroutines each calling the next twice: 2^10 calls deep in operators.
    std::vector<Bytes> fan(12);
    // The operand i - 106 plus the bias 107 is i + 1, the next subroutine. The chain from 0 to 11
    // nests twelve deep, so the depth limit is met on the first way down.
    for (int i = 0; i < 11; ++i)
        fan[static_cast<std::size_t>(i)] = {static_cast<unsigned char>(N(i - 106)),
                                            10,
                                            static_cast<unsigned char>(N(i - 106)),
                                            10,
                                            N(0),
                                            N(0),
                                            5};
    fan[11] = {N(0), N(0), 5};
    EXPECT_EQ(RunGlyph({N(-107), 10, 14}, fan).error, CFF::eSubrTooDeep);
    // A wide fan within the depth: each level calls the next four times.
    std::vector<Bytes> wide(10);
    // Ten nested levels are accepted, so depth alone does not stop this one. Subroutine 9 would
    // run 4^9 = 262144 times; the limit on operators has to end the glyph.
    for (int i = 0; i < 9; ++i) {
        const unsigned char next = static_cast<unsigned char>(N(i - 106));
        wide[static_cast<std::size_t>(i)] = {next, 10, next, 10, next, 10, next, 10};
    }
    wide[9] = {N(0), N(0), 5};
    EXPECT_EQ(RunGlyph({N(-107), 10, 14}, wide).error, CFF::eTooManyOperators);
}

// The glyphs give an operator fewer operands than it needs, from none for vmoveto to five of six
// for rrcurveto. The two call operators (10 and 29) fail as well when there is no number to take.
TEST(CFFType2, TooFewOperandsFailWithUnderflow) {
    for (const Bytes& glyph : std::vector<Bytes>{{4, 14},
                                                 {N(1), 21, 14},
                                                 {N(1), 5, 14},
                                                 {N(1), 24, 14},
                                                 {N(1), N(2), N(3), N(4), N(5), 8, 14},
                                                 {N(1), 26, 14},
                                                 {N(1), N(2), N(3), 30, 14},
                                                 {10, 14},
                                                 {29, 14}}) {
        // The byte before the final endchar is the operator under test, printed to tell the cases
        // apart.
        EXPECT_EQ(RunGlyph(glyph).error, CFF::eStackUnderflow) << int(glyph[glyph.size() - 2]);
    }
}

TEST(CFFType2, LineOrCurveOperatorWithoutOperandsDrawsNothing) {
    // Producers that repeat the last operator before endchar ("88 hlineto hlineto endchar"):
    // the empty repeat adds no segment and no error; the glyph draws as without it.
    struct Case {
        // operands is a count the operator accepts without an error; the ASSERT below checks this
        // for the plain glyph before the two are compared.
        unsigned char op;
        int operands;
    } cases[] = {{5, 2},  {6, 1},  {7, 1},  {8, 6},  {24, 2},
                 {25, 6}, {26, 4}, {27, 4}, {30, 4}, {31, 4}};
    for (const Case& c : cases) {
        Bytes plain = {N(10), N(20), 21};
        // The opening move has exactly two operands, so none of these numbers can be taken for a
        // width.
        for (int i = 1; i <= c.operands; ++i)
            plain.push_back(N(i));
        plain.push_back(c.op);
        Bytes repeated = plain;
        // The first operator has emptied the stack, so the repeated one finds no operands.
        repeated.push_back(c.op);
        plain.push_back(14);
        repeated.push_back(14);
        const SRun expected = RunGlyph(plain);
        // If the plain glyph failed, comparing it with the repeated one would prove nothing, so
        // the test stops here.
        ASSERT_EQ(expected.error, 0) << int(c.op);
        const SRun r = RunGlyph(repeated);
        EXPECT_EQ(r.error, 0) << int(c.op);
        EXPECT_EQ(r.calls, expected.calls) << int(c.op);
    }
    EXPECT_EQ(RunGlyph({N(10), N(20), 21, N(88), 6, 6, 14}).calls, "move 10 20;line 88 0;close;end;");
    // A glyph of nothing but an empty line draws nothing at all.
    EXPECT_EQ(RunGlyph({6, 14}).calls, "end;");
    // Moves keep needing their operands.
    EXPECT_EQ(RunGlyph({N(10), N(20), 21, 22, 14}).error, CFF::eStackUnderflow);
}

// The short curve operators leave out coordinates that are zero. 26 starts and ends vertical and
// 27 horizontal; an odd extra operand of 26 comes first and is the missing dx1. 30 and 31
// alternate between vertical and horizontal starts, and a fifth operand is the last missing
// coordinate: 1 2 3 4 5 with 31 gives an end of 5 4. These glyphs have no move, and the path is
// still closed.
TEST(CFFType2, CurveForms) {
    struct Case {
        Bytes glyph;
        std::string calls;
    } cases[] = {
        {{N(1), N(2), N(3), N(4), 26, 14}, "curve 0 1 2 3 0 4;close;end;"},
        {{N(9), N(1), N(2), N(3), N(4), 26, 14}, "curve 9 1 2 3 0 4;close;end;"},
        {{N(1), N(2), N(3), N(4), 27, 14}, "curve 1 0 2 3 4 0;close;end;"},
        {{N(1), N(2), N(3), N(4), N(5), 30, 14}, "curve 0 1 2 3 4 5;close;end;"},
        {{N(1), N(2), N(3), N(4), N(5), 31, 14}, "curve 1 0 2 3 5 4;close;end;"},
        {{N(1), N(2), N(3), N(4), N(5), N(6), N(7), N(8), 30, 14},
         "curve 0 1 2 3 4 0;curve 5 0 6 7 0 8;close;end;"},
        {{N(1), N(2), N(3), N(4), N(5), N(6), N(7), N(8), 24, 14}, "curve 1 2 3 4 5 6;line 7 8;close;end;"},
        {{N(1), N(2), N(3), N(4), N(5), N(6), N(7), N(8), 25, 14}, "line 1 2;curve 3 4 5 6 7 8;close;end;"},
        {{N(1), N(2), N(3), N(4), N(5), N(6), 25, 14}, "curve 1 2 3 4 5 6;close;end;"},
        {{N(1), N(2), N(3), 6, 14}, "line 1 0;line 0 2;line 3 0;close;end;"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RunGlyph(c.glyph).calls, c.calls);
}

// The flex operators draw two curves and the short forms derive the rest. hflex (12 34) returns to
// its starting height, hence -3 after 3. hflex1 (12 36) does the same with -(2 + 4 + 8) = -14.
// flex1 (12 37) sums the first five pairs: with dx 10 and dy 5 the last operand, 4, is dx6 and dy6
// becomes -5. With equal sums it is dy6 instead.
TEST(CFFType2, FlexForms) {
    struct Case {
        Bytes glyph;
        std::string calls;
    } cases[] = {
        {{N(1), N(2), N(3), N(4), N(5), N(6), N(7), 12, 34, 14},
         "curve 1 0 2 3 4 0;curve 5 0 6 -3 7 0;close;end;"},
        {{N(1), N(2), N(3), N(4), N(5), N(6), N(7), N(8), N(9), 12, 36, 14},
         "curve 1 2 3 4 5 0;curve 6 0 7 8 9 -14;close;end;"},
        // flex1 with equal extents (dx = dy = 5): the last operand is dy6
        {{N(1), N(1), N(1), N(1), N(1), N(1), N(1), N(1), N(1), N(1), N(4), 12, 37, 14},
         "curve 1 1 1 1 1 1;curve 1 1 1 1 -5 4;close;end;"},
        {{N(2), N(1), N(2), N(1), N(2), N(1), N(2), N(1), N(2), N(1), N(4), 12, 37, 14},
         "curve 2 1 2 1 2 1;curve 2 1 2 1 4 -5;close;end;"},
        {{N(1), N(2), 12, 35, N(0), N(0), 21, 14}, "close;move 0 0;end;"}, // too few: only opens the path
    };
    for (const Case& c : cases)
        EXPECT_EQ(RunGlyph(c.glyph).calls, c.calls);
    // The current point moves by the whole flex.
    auto cff = cfftest::MakeFontSet(
        {{N(1), N(2), N(3), N(4), N(5), N(6), N(7), N(8), N(9), N(10), N(11), N(12), N(50), 12, 35, 14}});
    // The recorder is used directly, since RunGlyph returns the text and not the position.
    CRecorder r(cff->fonts[0]);
    r.Parse(0);
    // Six pairs add up to 36 and 42; the thirteenth operand, 50, is the flex depth and must not
    // move the point. CurveTo in the recorder does not update x and y, so the parser has to keep
    // them itself.
    EXPECT_EQ(r.x, 1 + 3 + 5 + 7 + 9 + 11);
    EXPECT_EQ(r.y, 2 + 4 + 6 + 8 + 10 + 12);
}

// Glyph 0 has two operands at hstem, so it carries no width and gets the default 500. Its later
// move has three operands; a parser that went on would take the 1 for a width and answer 101.
TEST(CFFType2, WidthParserStopsAtTheFirstHint) {
    auto cff =
        cfftest::MakeFontSet({{N(10), N(20), 1, N(1), N(2), N(3), 21, 14}, {N(3), N(1), N(2), 21, 14}});
    cff->fonts[0]->defaultWidthX = 500;
    cff->fonts[0]->nominalWidthX = 100;
    CFF::CType2WidthParser w(cff->fonts[0]);
    w.ParseWidth(0);
    EXPECT_EQ(w.width, 500);
    // The same parser object is used again, so the result of glyph 0 must not carry over: 100 + 3
    // = 103.
    w.ParseWidth(1);
    EXPECT_EQ(w.width, 103);
}

TEST(CFFType2, StackOverflowEndsTheGlyph) {
    // 49 numbers are one more than the 48 the stack holds. With no operator in the glyph, the
    // error has to come from pushing the last number.
    const SRun r = RunGlyph(Bytes(49, N(1)));
    EXPECT_EQ(r.error, CFF::eStackOverflow);
}

} // namespace
