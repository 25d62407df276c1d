// The content parser: operator sequences with their codes and calls, the graphics-object
// checks, the bounds on hostile content, forms, marked content and the graphics state.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "base/messagecodes.h"
#include "content_test_util.h"
#include "base/limits.h"
#include "streams/memorystream.h"

namespace {

using contenttest::SParsed;
using contenttest::Stream;

// One row of the table: a content stream and what parsing it must and must not produce. The lists
// are checked one by one, so an empty list asks for nothing, and a finding or call that a row
// leaves out goes unnoticed.
struct SCase {
    const char* m_szContent;
    std::vector<uint32_t> m_codes;     // each reported at least once
    std::vector<uint32_t> m_absent;    // never reported
    std::vector<std::string> m_ops;    // each reached
    std::vector<std::string> m_notOps; // never reached
    // The value Parse must return. Rows with a finding mostly still expect true: bad operands or a
    // missing resource are reported and reading goes on. False is for content that ends early, as
    // after "foo" or "<zz>".
    bool m_bResult;
};

class OperatorSequences : public ::testing::TestWithParam<SCase> {};

TEST_P(OperatorSequences, ReportAndCall) {
    const SCase& c = GetParam();
    // Each row gets the same resources, with /F1 as the sole entry. Rows naming /F9 or /Nope
    // therefore test a lookup that fails.
    SParsed parsed(c.m_szContent, "/Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >>");
    for (uint32_t code : c.m_codes)
        EXPECT_GT(parsed.Count(code), 0) << std::hex << code << " in " << c.m_szContent;
    for (uint32_t code : c.m_absent)
        EXPECT_EQ(parsed.Count(code), 0) << std::hex << code << " in " << c.m_szContent;
    for (const std::string& op : c.m_ops)
        EXPECT_TRUE(parsed.Has(op)) << op << " in " << c.m_szContent << ": " << parsed.All();
    for (const std::string& op : c.m_notOps)
        EXPECT_FALSE(parsed.Has(op)) << op << " in " << c.m_szContent << ": " << parsed.All();
    EXPECT_EQ(parsed.m_bResult, c.m_bResult) << c.m_szContent;
}

// With too many operands the last ones count: "1 2 3 m" moves to 2 3. With too few the numbers
// given are not used: "10 l" draws to 0 0. Out-of-range values are either clamped ("-1 w" gives 0,
// "150 i" gives 100) or dropped without a call (5 J, 9 Tr, a dash of 17 elements). Between BX and
// EX an unknown operator and its operands raise no finding. "I" and "rl" are reported like "foo",
// yet reading continues after them.
INSTANTIATE_TEST_SUITE_P(
    Parser, OperatorSequences,
    ::testing::Values(
        SCase{"1 2 3 m", {0x80410503}, {}, {"MoveTo 2 3"}, {}, true},
        SCase{"0 0 m 10 l", {0x80410503}, {}, {"MoveTo 0 0", "LineTo 0 0"}, {"LineTo 10 0"}, true},
        SCase{"BT /F1 12 Tf (a) Tj", {0x80410513}, {}, {"ShowText a", "EndText"}, {}, true},
        SCase{"(a) Tj", {0x80410512}, {}, {"BeginText"}, {"ShowText a"}, true},
        SCase{"BT /F1 0 Tf (a) Tj ET", {}, {0x80410512}, {}, {"ShowText a"}, true},
        SCase{"0 0 m 10 10 l BT ET", {0x00410516}, {0x8041051A}, {"EndPath"}, {}, true},
        SCase{"BT /F1 10 Tf 0 0 m 10 10 l S (x) Tj ET",
              {0x8041051A, 0x80410513, 0x80410512},
              {},
              {"Stroke lw=1", "ShowText x", "SetTextMatrix 1 0 0 1 0 0"},
              {},
              true},
        SCase{"h", {0x00418514}, {}, {}, {}, true},
        SCase{"f", {0x00410518}, {}, {}, {"Fill 0(0)"}, true},
        SCase{"5 J 9 Tr", {0x8041050A}, {}, {}, {"SetLineCap 5", "SetTextRenderingMode 9"}, true},
        SCase{"[1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17] 0 d", {0x8041050A}, {}, {}, {"SetDashPattern 17 0"}, true},
        SCase{"[1 2] 3 d", {}, {0x8041050A}, {"SetDashPattern 2 3"}, {}, true},
        SCase{"-1 w 150 i", {0x8041050A}, {}, {"SetLineWidth 0", "SetFlatness 100"}, {}, true},
        SCase{"0 0 m foo 1 1 l S", {0x80410502}, {}, {"MoveTo 0 0"}, {"LineTo 1 1"}, false},
        SCase{"I rl 0 0 m 1 1 l S", {0x80410502}, {}, {"LineTo 1 1", "Stroke lw=1"}, {}, true},
        SCase{"BX 1 2 foo EX 0 0 m 1 1 l S", {}, {0x80410502, 0x80410503}, {"LineTo 1 1"}, {}, true},
        SCase{"BX 1 ] [ 2 foo EX 0 0 m 1 1 l S", {}, {0x80410502, 0x80410503, 0x80410504}, {"LineTo 1 1"}, {}, true},
        SCase{"0 0 m <zz> 1 1 l S", {0x80410501}, {}, {}, {"LineTo 1 1"}, false},
        SCase{"q q Q Q Q", {0x80410321}, {}, {}, {}, true},
        SCase{"EI ID 0 0 m 1 1 l S", {0x80410502}, {}, {"Stroke lw=1"}, {}, true},
        SCase{"2 w /X << /A [[[1]]] /B (s) >> BDC 0 0 m 1 1 l S EMC", {}, {0x80410509}, {"Stroke lw=2"}, {}, true},
        SCase{"/X 1 BDC EMC", {0x80410509, 0x80410507}, {}, {}, {}, true},
        // A colour space sets its initial colour: fills after "0.5 g /DeviceRGB cs" are black.
        SCase{"0.5 g /DeviceRGB cs 0 0 10 10 re f", {}, {}, {"Fill 1(0,0,0)"}, {}, true},
        SCase{"0.5 g 0 0 10 10 re f /DeviceCMYK cs 0 0 10 10 re f", {}, {}, {"Fill 0(0.5)", "Fill 2(0,0,0,1)"}, {}, true},
        SCase{"/Nope cs 0 0 10 10 re f", {0x8041050C}, {}, {}, {}, true},
        SCase{"BT /F9 10 Tf (a) Tj ET", {0x8041050B}, {}, {"ShowText a"}, {}, true}));

// The three endings differ in how the first text object closes: by a path inside it, by ET, or by
// ET with a path after it. The same matrices are expected for all three.
TEST(Parser, TextShownWithoutABeginGoesOnWhereTheLastTextStopped) {
    // "ab" in Helvetica 10 advances 11.12: text shown after the text object ended, by a path
    // or by ET, without a new BT, starts there, as viewers keep the matrices; the next Td still
    // moves from the line start (5 7).
    for (const char* szEnd : {"0 0 m 10 10 l S", "ET", "ET 0 0 m 10 10 l S"}) {
        // Traced: Td puts the line start at 5 7, and both letters are 0.556 em wide, so "ab" at
        // size 10 ends at 5 + 2 * 5.56 = 16.12. The last Td must give 7 - 12 = -5 with x back at
        // 5, not 16.12.
        const std::string content =
            std::string("BT /F1 10 Tf 5 7 Td (ab) Tj ") + szEnd + " (x) Tj 0 -12 Td (y) Tj ET";
        SParsed parsed(content, "/Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >>");
        // One finding for two strings: (x) is shown outside a text object and reported, while (y)
        // adds no second one.
        EXPECT_EQ(parsed.Count(0x80410512), 1) << content;
        EXPECT_TRUE(parsed.Has("SetTextMatrix 1 0 0 1 16.12 7")) << content << ": " << parsed.All();
        // The line matrix, unlike the text matrix, does not move as text is shown, so it tells
        // whether Td started from the line start. It is read after the final ET and must still
        // hold its values.
        const double* lm = parsed.m_pParser->GetGraphicsState().m_aTextLineMatrix;
        EXPECT_DOUBLE_EQ(lm[4], 5) << content;
        EXPECT_DOUBLE_EQ(lm[5], -5) << content;
    }
    // Before any text object the text starts at the origin.
    SParsed first("/F1 10 Tf (x) Tj", "/Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >>");
    EXPECT_TRUE(first.Has("SetTextMatrix 1 0 0 1 0 0")) << first.All();
}

// Operands pile up when no operator consumes them. Overflow is handled as an end of the content
// with a false result, not by dropping operands, so the path behind the zeros never reaches a
// call.
TEST(Parser, FullOperandStackEndsTheParse) {
    std::string content;
    // 20481 zeros must overflow the stack, while the 20000 further down, plus the two operands of
    // m, must fit. A changed stack size has to stay between these counts or the loops must change
    // with it.
    for (int i = 0; i < 20481; ++i)
        content += "0 ";
    content += "0 0 m 1 1 l S";
    SParsed parsed(content);
    EXPECT_EQ(parsed.Count(0x80410504), 1);
    EXPECT_FALSE(parsed.m_bResult);
    EXPECT_FALSE(parsed.Has("Stroke lw=1"));
    // Just below the limit everything is read; the operands left over are reported.
    content.clear();
    for (int i = 0; i < 20000; ++i)
        content += "0 ";
    SParsed below(content + "0 0 m 1 1 l S");
    EXPECT_EQ(below.Count(0x80410504), 0);
    EXPECT_TRUE(below.Has("Stroke lw=1"));
    EXPECT_TRUE(below.m_bResult);
}

// Saves may nest deeper than the parser likes, but each must still be counted. If the excess q
// were ignored, their Q would pop outer states too early and be reported as unpaired.
TEST(Parser, DeepSavesStillPairWithTheirRestores) {
    std::string content;
    for (int i = 0; i < 3000; ++i)
        content += "q ";
    // The width is set at the innermost level, so the stroke at width 1 after 3000 restores shows
    // that the outermost state came back unchanged.
    content += "5 w ";
    for (int i = 0; i < 3000; ++i)
        content += "Q ";
    content += "0 0 m 1 1 l S Q";
    SParsed parsed(content);
    EXPECT_TRUE(parsed.Has("Stroke lw=1")) << "the outermost Q restores the width";
    // Reported once for the whole run of 3000 saves, not once for each level.
    EXPECT_EQ(parsed.Count(0x80410511), 1);
    EXPECT_EQ(parsed.Count(0x80410321), 1) << "only the unpaired last Q";
    // The surplus Q must leave the depth at 0, not take it below.
    EXPECT_EQ(parsed.m_pParser->GetStateDepth(), 0);
}

// q saves the state inside the text object, ET closes that object, and Q then brings the saved
// state back. The restored counter has to be negative; the test fixes its sign, not its value.
TEST(Parser, TextObjectCounterAfterRestore) {
    SParsed parsed("BT q ET Q");
    EXPECT_LT(parsed.m_pParser->GetGraphicsState().m_nTextObject, 0);
}

// Counts through the nesting: BDC and 60 BMC open 61 levels and the first 60 EMC leave one open,
// so the fill is still hidden. The 61st EMC closes the group and the last stroke shows. If levels
// past the depth limit were not counted, their EMC would close the hidden group early and the fill
// would appear.
TEST(Parser, HiddenOptionalContentAndDeepMarkedContent) {
    // Hidden group: nothing painted; 60 nested levels inside; EMC pops only its own.
    std::string content = "/OC /L1 BDC ";
    for (int i = 0; i < 60; ++i)
        content += "/X BMC ";
    content += "0 0 m 1 1 l S ";
    for (int i = 0; i < 60; ++i)
        content += "EMC ";
    content += "0 0 m 2 2 l f EMC 0 0 m 3 3 l S";
    SParsed parsed(content);
    // Two strokes are in the content. The one inside the 60 levels must not be painted, so the
    // single call belongs to the path to 3 3.
    EXPECT_EQ(parsed.CountOps("Stroke"), 1) << parsed.All();
    EXPECT_FALSE(parsed.Has("Fill 0(0)")) << "still inside the hidden group";
    EXPECT_TRUE(parsed.Has("LineTo 3 3"));
    EXPECT_EQ(parsed.Count(0x80410519), 1);
    // Visible nesting past the depth: the content after the last EMC is visible.
    SParsed visible("/OC /Unknown BDC 0 0 m 1 1 l S EMC");
    EXPECT_EQ(visible.CountOps("Stroke"), 1);
}

TEST(Parser, FormsSelfDrawingDeepAndEmpty) {
    // 6: a form drawing itself; 7: an empty form; 8..: a chain of forms each drawing the next.
    std::vector<std::string> extra = {
        Stream("/Type /XObject /Subtype /Form /BBox [0 0 10 10] /Resources << /XObject << /Self 6 0 R >> >>",
               "0 0 m 1 1 l S /Self Do"),
        Stream("/Type /XObject /Subtype /Form /BBox [0 0 10 10]", "")};
    // Enough links to pass the depth limit for nested forms. Objects are numbered on from 6, so
    // the chain takes 8 to 47: link i is object 8 + i and draws object 9 + i as /N. Inserting a
    // form before the chain shifts these numbers.
    const int nChain = 40;
    for (int i = 0; i < nChain; ++i) {
        const std::string next = std::to_string(8 + i + 1);
        // The last link draws no further form, so it needs no resources; its path to 5 5 would be
        // the sign that the whole chain had run.
        std::string res = i + 1 < nChain ? "/Resources << /XObject << /N " + next + " 0 R >> >>" : "";
        extra.push_back(Stream("/Type /XObject /Subtype /Form /BBox [0 0 10 10] " + res,
                               i + 1 < nChain ? "/N Do" : "0 0 m 5 5 l S"));
    }
    SParsed parsed("/Self Do /Empty Do /Chain Do", "/XObject << /Self 6 0 R /Empty 7 0 R /Chain 8 0 R >>", extra);
    EXPECT_EQ(parsed.Count(0x8041080E), 1);
    // This stroke comes from the first pass through /Self. A second would mean that the form had
    // drawn itself again or that the end of the chain was reached.
    EXPECT_EQ(parsed.CountOps("Stroke"), 1);
    EXPECT_GE(parsed.Count(0x80410515), 1);
    EXPECT_EQ(parsed.Count(0x8041051B), 1);
    EXPECT_FALSE(parsed.Has("LineTo 5 5")) << "the form past the depth is skipped";
    // Skipping a form is no failure of the page: the result stays true after all three Do
    // operators.
    EXPECT_TRUE(parsed.m_bResult);
}

// The form sets width 3 and has no q or Q of its own. The page strokes again after its Q and must
// be back at the default width 1.
TEST(Parser, FormMatrixAndResources) {
    std::vector<std::string> extra = {Stream(
        "/Type /XObject /Subtype /Form /BBox [0 0 10 10] /Matrix [2 0 0 2 5 5] /Resources << >>", "3 w 0 0 m 1 1 l S")};
    SParsed parsed("q 1 0 0 1 10 10 cm /Fm Do Q 0 0 m 1 1 l S", "/XObject << /Fm 6 0 R >>", extra);
    EXPECT_TRUE(parsed.Has("Stroke lw=3"));
    EXPECT_TRUE(parsed.Has("Stroke lw=1")) << "the form's state does not leak";
}

// Tz takes a percentage, so 2 is stored as 0.02. T* moves down by the leading, from 0 to -12, and
// the line matrix keeps that value after ET.
TEST(Parser, TextState) {
    SParsed parsed("BT 2 Tz 12 TL T* ET");
    const PDF::CGraphicsState& gs = parsed.m_pParser->GetGraphicsState();
    EXPECT_DOUBLE_EQ(gs.m_dHorizontalScaling, 0.02);
    EXPECT_DOUBLE_EQ(gs.m_aTextLineMatrix[5], -12);
}

// The dictionaries are applied in turn and each changes just the entries it has: the stroke alpha
// from G1 must survive G2, which sets the fill alpha.
TEST(Parser, ExtGState) {
    std::string dash = "[";
    for (int i = 0; i < 20; ++i)
        dash += "1 ";
    dash += "]";
    SParsed parsed("/G1 gs /G2 gs /Missing gs",
                   "/ExtGState << /G1 << /LW 4 /D [" + dash + " 2] /SMask /None /CA 0.5 /BM /Multiply >> "
                   "/G2 << /SMask /Luminosity /ca 0.25 >> >>");
    const PDF::CGraphicsState& gs = parsed.m_pParser->GetGraphicsState();
    EXPECT_EQ(gs.m_dLineWidth, 4);
    // The 20-element dash is shortened to 16 and its phase kept. The d operator behaves
    // differently: the table above expects no call at all for an array of 17.
    EXPECT_EQ(gs.m_nDashCount, 16);
    EXPECT_EQ(gs.m_dDashPhase, 2);
    EXPECT_EQ(gs.m_dStrokeAlpha, 0.5);
    EXPECT_EQ(gs.m_dFillAlpha, 0.25);
    EXPECT_EQ(gs.m_nBlendMode, 1);
    // Neither /None nor another bare name leaves a mask in the state.
    EXPECT_TRUE(gs.m_pSoftMask.IsNull());
    EXPECT_EQ(parsed.Count(0x8041050D), 1);
}

// Matrix elements compare with a tolerance: a difference of 0.000005 is still equal, 0.00002 is
// not.
TEST(GraphicsState, Equality) {
    PDF::CGraphicsState a(nullptr), b(nullptr);
    EXPECT_TRUE(a == b);
    b.m_aCTM[4] = 0.000005;
    EXPECT_TRUE(a == b);
    b.m_aCTM[4] = 0.00002;
    EXPECT_FALSE(a == b);
    // Copying a back clears the matrix difference, so each check below depends on the one field
    // changed before it.
    b = a;
    b.m_nTextObject = 5;
    EXPECT_TRUE(a == b) << "the text-object counter is not compared";
    b.m_dLineWidth = 2;
    EXPECT_FALSE(a == b);
}

// The 5000 nested arrays sit in a property list, which has to be turned into an object. Whatever
// becomes of it, recursion must stay bounded and the path after BDC must still be stroked.
TEST(Parser, OperandObjectsNestBounded) {
    std::string deep;
    for (int i = 0; i < 5000; ++i)
        deep += "[";
    for (int i = 0; i < 5000; ++i)
        deep += "]";
    SParsed parsed("/X << /A " + deep + " >> BDC 0 0 m 1 1 l S EMC");
    EXPECT_TRUE(parsed.Has("Stroke lw=1"));
    // No operand is left once the content has ended, and asking for one then gives null.
    PDF::CContentParser::SOperand* p = parsed.m_pParser->GetOperand(1);
    EXPECT_EQ(p, nullptr);
}

} // namespace

namespace {

// Page 1 of a file of the content parsed at a PDF/A level (so read strictly), with or without the
// number check: the operations and the result; the findings are in the opened file's recorder.
struct SParsedAtLevel {
    // Owns the document and the recorder, so findings can be read after the constructor has
    // returned and the parser is gone.
    contenttest::SOpened m_opened;
    std::vector<std::string> m_ops;
    bool m_bResult = false;

    // The comma expression installs the content services before the file is opened. A call in the
    // constructor body would come too late, since m_opened is built before the body runs.
    SParsedAtLevel(const std::string& content, PDF::TPDFCompliance nLevel, bool bNumberCheck)
        : m_opened((PDF::InstallContentServices(), contenttest::PagePdf(content, ""))) {
        PDF::CDocument* pDocument = m_opened.m_pDocument.get();
        // The level is set before the page and its contents are fetched, so everything read from
        // here on is read at that level.
        pDocument->GetFile()->SetCompliance(nLevel, false);
        PDF::CPage page = pDocument->GetPage(1);
        BSE::CObjectPtr<PDF::IByteStream> pContents = page.GetContents();
        // The parser writes its calls through the pointer into m_ops, a member, so they outlast
        // this local parser.
        contenttest::CRecorder parser(pDocument, pContents, BSE::CRect(0, 0, 200, 200), &m_ops);
        parser.SetNumberCheck(bNumberCheck);
        PDF::CParserContext context(pDocument, page.GetResourcesDict());
        m_bResult = parser.Parse(&context, false);
    }
};

// The number check by part: PDF/A-1 clamps to 32767; PDF/A-2 and -3 read a non-zero real closer
// to 0 than 1.175e-38 as 0, and leave 0 and such a real under PDF/A-1 alone.
TEST(Parser, NumberCheckByPart) {
    const std::string tiny = "0." + std::string(40, '0') + "1"; // 1e-41
    // Hides the SCase at the top of the file. Counts are per number: two tiny operands give two
    // findings. A zero written as 0.0 or -0.0 is no finding, and 37 zeros followed by 12 make
    // 1.2e-38, just above the bound, so that value is kept. Under PDF/A-1 the same tiny number
    // passes unchanged.
    struct SCase {
        PDF::TPDFCompliance level;
        std::string content;
        const char* op;
        uint32_t code;
        int count;
    } cases[] = {
        {PDF::kCompliancePDFA1b, "40000 0 m 1 1 l S", "MoveTo 32767 0", 0x0041831F, 1},
        {PDF::kCompliancePDFA2b, tiny + " -" + tiny + " m 1 1 l S", "MoveTo 0 0", 0x00418316, 2},
        {PDF::kCompliancePDFA3b, "1 " + tiny + " m 1 1 l S", "MoveTo 1 0", 0x00418316, 1},
        {PDF::kCompliancePDFA1b, tiny + " 0 m 1 1 l S", "MoveTo 1e-41 0", 0x00418316, 0},
        {PDF::kCompliancePDFA2b, "0.0 -0.0 m 1 1 l S", "MoveTo 0 0", 0x00418316, 0},
        {PDF::kCompliancePDFA2b, "0." + std::string(37, '0') + "12 0 m 1 1 l S", "MoveTo 1.2e-38 0", 0x00418316,
         0},
    };
    for (const SCase& c : cases) {
        SParsedAtLevel parsed(c.content, c.level, true);
        const std::vector<std::string>& ops = parsed.m_ops;
        EXPECT_TRUE(parsed.m_bResult) << c.content;
        EXPECT_NE(std::find(ops.begin(), ops.end(), c.op), ops.end())
            << c.content << ": " << (ops.empty() ? std::string() : ops[0]);
        EXPECT_EQ(parsed.m_opened.m_recorder.Count(c.code), c.count) << c.content;
    }
}

// Strict reading (a PDF/A file) refuses a sign without digits: it is reported and read as 0, as
// viewers read it, and the content goes on; another token that strict reading refuses still ends
// the content.
TEST(Parser, LoneSignIsReadAsZero) {
    // A lone sign takes the place of an operand: "3 -" gives 3 0 and "- -4" gives 0 -4. In the TJ
    // array it stands between two strings. "-.5" and "+2" have digits and are not reported. The
    // bad hex string is the token that ends the content.
    struct SCase {
        std::string content;
        const char* op;
        bool bReadOn;
        int nReported;
    } cases[] = {
        {"3 - m 7 7 l S", "MoveTo 3 0", true, 1},
        {"- -4 m 7 7 l S", "MoveTo 0 -4", true, 1},
        {"BT [(a)-(b)] TJ ET 0 0 m 7 7 l S", "MoveTo 0 0", true, 1},
        {"-.5 +2 m 7 7 l S", "MoveTo -0.5 2", true, 0},
        {"0 0 m 7 7 <4G> l S", "MoveTo 0 0", false, 1},
    };
    for (const SCase& c : cases) {
        // The number check is off, so the findings counted here come from strict reading alone.
        SParsedAtLevel parsed(c.content, PDF::kCompliancePDFA2b, false);
        const std::vector<std::string>& ops = parsed.m_ops;
        EXPECT_EQ(parsed.m_bResult, c.bReadOn) << c.content;
        EXPECT_NE(std::find(ops.begin(), ops.end(), c.op), ops.end()) << c.content;
        // In each row the line to 7 7 is drawn after the doubtful token, so this call shows
        // whether reading went on.
        EXPECT_EQ(std::find(ops.begin(), ops.end(), "LineTo 7 7") != ops.end(), c.bReadOn) << c.content;
        EXPECT_EQ(parsed.m_opened.m_recorder.Count(MSG::kUnexpectedTokenWasFound), c.nReported) << c.content;
    }
}

// Each matrix turns the page and moves its box to the origin. The box is 100 by 200 at (10, 20).
// For 90 degrees x' = y - 20 and y' = 110 - x: corner (110, 20) goes to (0, 0) and (10, 220) to
// (200, 100). The row with -180 covers a negative angle.
TEST(Parser, PageTransformation) {
    PDF::InstallContentServices();
    contenttest::SOpened opened(contenttest::PagePdf("", ""));
    const char sz[] = "q";
    BSE::CObjectPtr<BSE::CMemoryStream> pStream(new BSE::CMemoryStream(sz, 1));
    struct SCase {
        int m_nRotation;
        double m_a[6];
    } cases[] = {{0, {1, 0, 0, 1, -10, -20}},
                 {90, {0, -1, 1, 0, -20, 100 + 10}},
                 {-180, {-1, 0, 0, -1, 100 + 10, 200 + 20}},
                 {270, {0, 1, -1, 0, 200 + 20, -10}}};
    for (const SCase& c : cases) {
        PDF::CContentParser parser(opened.m_pDocument.get(), pStream, BSE::CRect(10, 20, 110, 220), c.m_nRotation);
        // Rewind alone must set up the page matrix: it is read here with no operator parsed.
        parser.Rewind(true);
        const double* m = parser.GetGraphicsState().m_aCTM;
        for (int i = 0; i < 6; ++i)
            EXPECT_NEAR(m[i], c.m_a[i], 1e-9) << "rotation " << c.m_nRotation << " element " << i;
    }
}

} // namespace

namespace {

using SOperand = PDF::CContentParserBase::SOperand;

// Builds operand records by hand, so sequences the scanner might not deliver can be tested. Names
// are all "K" and integers all 7; other types carry nothing but their type.
std::vector<SOperand> Records(const std::vector<int>& types) {
    std::vector<SOperand> r;
    for (int t : types) {
        SOperand o;
        o.m_nType = t;
        if (t == PDF::eTokName)
            o.m_name = "K";
        if (t == PDF::eTokInteger) {
            // An integer record holds its value twice, as an integer and as a real.
            o.m_nValue = 7;
            o.m_dValue = 7;
        }
        r.push_back(o);
    }
    return r;
}

TEST(Parser, ParseOperandObject) {
    PDF::InstallContentServices();
    contenttest::SOpened opened(contenttest::PagePdf("", ""));
    BSE::CObjectPtr<BSE::CMemoryStream> pStream(new BSE::CMemoryStream("q", 1));
    PDF::CContentParser parser(opened.m_pDocument.get(), pStream, BSE::CRect(), 0);
    using namespace PDF;
    // << /K [7 7] >> 7: the dictionary, and the record left over reported.
    std::vector<SOperand> r = Records({eTokDictBegin, eTokName, eTokArrayBegin, eTokInteger, eTokInteger,
                                       eTokArrayEnd, eTokDictEnd, eTokInteger});
    CObjectPtr p = parser.ParseOperandObject(nullptr, r.data(), static_cast<int>(r.size()));
    ASSERT_FALSE(p.IsNull());
    ASSERT_TRUE(p->IsDictionary());
    EXPECT_EQ(p["K"]->GetSize(), 2);
    // A record left over is reported but does not cost the caller the finished dictionary.
    EXPECT_EQ(opened.m_recorder.Count(0x80410503), 1);
    // A key that is no name, a run that ends inside a group, an end where an object starts.
    for (const std::vector<int>& bad : {std::vector<int>{eTokDictBegin, eTokInteger, eTokInteger, eTokDictEnd},
                                        std::vector<int>{eTokArrayBegin, eTokInteger},
                                        std::vector<int>{eTokArrayEnd}}) {
        std::vector<SOperand> b = Records(bad);
        EXPECT_TRUE(parser.ParseOperandObject(nullptr, b.data(), static_cast<int>(b.size())).IsNull());
    }
    // One recorder serves the whole test, so counts add up: three bad runs give 3, and the deep
    // nesting below makes it 4.
    EXPECT_EQ(opened.m_recorder.Count(0x80410502), 3);
    // Nested deeper than the object parser allows: no object, no stack exhaustion.
    std::vector<int> deep(20000, eTokArrayBegin);
    // As many ends as begins, so the run is balanced and depth is the one thing that can make it
    // fail.
    deep.insert(deep.end(), 20000, eTokArrayEnd);
    std::vector<SOperand> d = Records(deep);
    EXPECT_TRUE(parser.ParseOperandObject(nullptr, d.data(), static_cast<int>(d.size())).IsNull());
    EXPECT_EQ(opened.m_recorder.Count(0x80410502), 4);
}

} // namespace

namespace {

// No form here draws itself. The work grows by repetition: eleven levels with ten Do each would
// run the innermost form 10^11 times, so a bound on the total work is needed.
TEST(Parser, FormsThatMultiplyTheirWorkAreBounded) {
    // Twelve levels of forms, each drawing the next ten times: 10^12 operators unbounded.
    std::vector<std::string> extra;
    const int nLevels = 12;
    for (int i = 0; i < nLevels; ++i) {
        // The forms are objects 6 to 17, each naming the next as /N; the last one has a path
        // instead and no resources.
        const std::string next = std::to_string(6 + i + 1);
        std::string body;
        if (i + 1 < nLevels)
            for (int k = 0; k < 10; ++k)
                body += "/N Do ";
        else
            body = "0 0 m 1 1 l S";
        const std::string res = i + 1 < nLevels ? "/Resources << /XObject << /N " + next + " 0 R >> >>" : "";
        extra.push_back(contenttest::Stream("/Type /XObject /Subtype /Form /BBox [0 0 10 10] " + res, body));
    }
    // A steady clock, so a change of the system time during the run cannot distort the
    // measurement.
    const auto start = std::chrono::steady_clock::now();
    SParsed parsed("/F Do 0 0 m 9 9 l S", "/XObject << /F 6 0 R >>", extra);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
#if defined(__SANITIZE_ADDRESS__)
    const double kBound = 150; // the budget's 2^24 operators run slowly under the sanitizers
#else
    const double kBound = 30;
#endif
    EXPECT_LT(seconds, kBound);
    // Reported once, although the budget runs out with several forms still open and many Do left
    // to run.
    EXPECT_EQ(parsed.Count(0x8041051C), 1);
    EXPECT_TRUE(parsed.Has("LineTo 9 9")) << "the page's own content goes on";
}

} // namespace

namespace {

// Content beyond the bytes one content stream may have is cut there (a Flate bomb of operators
// would take minutes otherwise): the limit is reported, not the operator it happened to cut.
TEST(Parser, ContentBeyondTheByteLimitIsCutAndTold) {
    BSE::CLimitGuard guard(BSE::ELimit::DecodedBytes, 64 << 10);
    std::string content;
    for (int i = 0; i < 10000; ++i)
        content += "1 0 0 1 0 0 cm\n";
    // The same content as hex digits, 300000 characters that decode back to 150000 bytes.
    std::string hex;
    static const char kDigits[] = "0123456789ABCDEF";
    for (unsigned char c : content) {
        hex += kDigits[c >> 4];
        hex += kDigits[c & 15];
    }
    // Both cases carry the same operators but meet the limit in different places, and both must
    // end alike. The ">" closes the hex data, so the limit is what ends it early.
    const struct {
        const char* m_szName;
        std::string m_stream;
    } cases[] = {
        {"plain content, cut by the parser", contenttest::Stream("", content)},
        {"decoded content, cut by the decoder", contenttest::Stream("/Filter /ASCIIHexDecode", hex + ">")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.m_szName);
        PDF::InstallContentServices();
        contenttest::SOpened opened(contenttest::MakePdf(
            {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
             "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources << >> /Contents 4 0 R >>", c.m_stream}));
        PDF::CPage page = opened.m_pDocument->GetPage(1);
        BSE::CObjectPtr<PDF::IByteStream> pContents = page.GetContents();
        std::vector<std::string> ops;
        contenttest::CRecorder parser(opened.m_pDocument.get(), pContents, BSE::CRect(0, 0, 200, 200), &ops);
        PDF::CParserContext context(opened.m_pDocument.get(), page.GetResourcesDict());
        // Cut content gives a false result even though each operator read before the cut was well
        // formed.
        EXPECT_FALSE(parser.Parse(&context, false));
        // A lower bound, as the test does not fix how often the limit is reported.
        EXPECT_GE(opened.m_recorder.Count(BSE::kLimitExceededCode), 1);
        // This is the code the table above expects for a wrong number of operands. The operator
        // split by the cut must not raise it.
        EXPECT_EQ(opened.m_recorder.Count(0x80410503), 0);
    }
}

} // namespace
