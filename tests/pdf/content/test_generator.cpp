// The content writer: each operation's bytes, the lazy path painting, the text object kept
// in hand, TJ arrays, inline images and the closed writer.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "pdf/content/contentgenerator.h"
#include "pdf/objects/dictionary.h"
#include "pdf/objects/values.h"
#include "streams/memorystream.h"

namespace {

using PDF::CContentGenerator;

// Reads by explicit offset from 0 over the full length, so the result does not depend on where
// writing left the stream's position. The string is sized first because ReadAt fills its buffer in
// place.
std::string Contents(BSE::CMemoryStream* pStream) {
    std::string s(static_cast<size_t>(pStream->GetLength()), '\0');
    pStream->ReadAt(0, reinterpret_cast<unsigned char*>(s.data()), s.size());
    return s;
}

// Runs the steps on a new writer and answers the bytes written after Close.
std::string Written(const std::function<void(CContentGenerator&)>& steps) {
    // The generator receives a plain pointer from this owner. Declared first, the stream is
    // destroyed after the generator, so it is still there for whatever the generator does up to
    // its end.
    BSE::CObjectPtr<BSE::CMemoryStream> pStream(new BSE::CMemoryStream());
    CContentGenerator generator(pStream.Get());
    steps(generator);
    // Close also finishes what the steps left open: a pending path gets n and an open text object
    // gets ET. That is why many expected strings end with operators no step asked for. A failed
    // check here does not stop the function, so the bytes are still compared.
    EXPECT_TRUE(generator.Close());
    return Contents(pStream.Get());
}

PDF::CContentParserBase::SOperand Num(double d) { return PDF::CContentParserBase::SOperand(d); }
// Builds a string operand for the array tests. The type must be set along with the text: 6 marks
// the operand as a string, whereas Num leaves the kind to the constructor taking a double.
PDF::CContentParserBase::SOperand Str(const char* sz) {
    PDF::CContentParserBase::SOperand operand;
    operand.m_nType = 6;
    operand.m_string = sz;
    return operand;
}

// One row of the table below. The expected text is a plain C string, so the comparison would stop
// at a zero byte; output holding one needs a test of its own with an explicit length.
struct SCase {
    const char* m_szName;
    std::function<void(CContentGenerator&)> m_steps;
    const char* m_szExpected;
};

class Writes : public ::testing::TestWithParam<SCase> {};

TEST_P(Writes, ExactBytes) {
    const SCase& c = GetParam();
    EXPECT_EQ(Written(c.m_steps), c.m_szExpected);
}

// GoogleTest appends this name to the test's name, so each must be unique within the table and
// made of letters and digits, without spaces or punctuation.
std::string CaseName(const ::testing::TestParamInfo<SCase>& info) { return info.param.m_szName; }

using G = CContentGenerator;

// ClosePath and Clip are held back until the next operation shows how to write them. Stroke merges
// the close into s, and FillAndStroke into b, even with a W in between. Fill has no closing form
// in PDF, so h is written before f; EndPath likewise gives h, then W, then n. Starting a new
// subpath after a close also forces the h out, since the close belongs to the earlier subpath.
INSTANTIATE_TEST_SUITE_P(
    Generator, Writes,
    ::testing::Values(
        // Lazy paths.
        SCase{"CloseStrokeIsS", [](G& g) { g.MoveTo(0, 0); g.LineTo(10, 0); g.ClosePath(); g.Stroke(); },
              "0 0 m\n10 0 l\ns\n"},
        SCase{"CloseFillAndStrokeIsB",
              [](G& g) { g.MoveTo(0, 0); g.LineTo(10, 0); g.ClosePath(); g.Clip(); g.FillAndStroke(); },
              "0 0 m\n10 0 l\nW\nb\n"},
        SCase{"CloseFillAndStrokeEvenOdd",
              [](G& g) {
                  // The fill rule and the clip rule are separate settings: this one turns b into
                  // b* while the clip of the same path stays W.
                  g.SetFillEvenOdd(true);
                  g.MoveTo(0, 0); g.LineTo(10, 0); g.ClosePath(); g.Clip(); g.FillAndStroke();
              },
              "0 0 m\n10 0 l\nW\nb*\n"},
        SCase{"FillAndStrokeUnclosed", [](G& g) { g.MoveTo(0, 0); g.LineTo(1, 1); g.FillAndStroke(); },
              "0 0 m\n1 1 l\nB\n"},
        SCase{"CloseClipEndPath",
              [](G& g) { g.MoveTo(0, 0); g.LineTo(10, 0); g.ClosePath(); g.Clip(); g.EndPath(); },
              "0 0 m\n10 0 l\nh\nW\nn\n"},
        SCase{"CloseClipEvenOddEndPath",
              [](G& g) {
                  // The counterpart for clipping: W becomes W*. The rule is read when the held
                  // clip is written, and the closing h still comes before it.
                  g.SetClipEvenOdd(true);
                  g.MoveTo(0, 0); g.LineTo(10, 0); g.ClosePath(); g.Clip(); g.EndPath();
              },
              "0 0 m\n10 0 l\nh\nW*\nn\n"},
        SCase{"CloseFillWritesH", [](G& g) { g.MoveTo(0, 0); g.LineTo(1, 0); g.ClosePath(); g.Fill(); },
              "0 0 m\n1 0 l\nh\nf\n"},
        SCase{"FillEvenOdd", [](G& g) { g.SetFillEvenOdd(true); g.Rectangle(0, 0, 5, 5); g.Fill(); },
              "0 0 5 5 re\nf*\n"},
        SCase{"CloseThenMoveWritesH",
              [](G& g) { g.MoveTo(0, 0); g.LineTo(1, 0); g.ClosePath(); g.MoveTo(5, 5); g.LineTo(6, 5); g.Stroke(); },
              "0 0 m\n1 0 l\nh\n5 5 m\n6 5 l\nS\n"},
        SCase{"CloseThenRectangleWritesH",
              [](G& g) { g.MoveTo(0, 0); g.LineTo(1, 0); g.ClosePath(); g.Rectangle(1, 2, 3, 4); g.Stroke(); },
              "0 0 m\n1 0 l\nh\n1 2 3 4 re\nS\n"},
        SCase{"NothingBeforeMove",
              [](G& g) {
                  // With no current point each of these calls must return false and leave the
                  // stream untouched. Close then finds no path to end, so not even an n appears.
                  EXPECT_FALSE(g.LineTo(1, 1));
                  EXPECT_FALSE(g.CurveTo(1, 1, 2, 2, 3, 3));
                  EXPECT_FALSE(g.ClosePath());
                  EXPECT_FALSE(g.Clip());
                  EXPECT_FALSE(g.Stroke());
                  EXPECT_FALSE(g.Fill());
                  EXPECT_FALSE(g.FillAndStroke());
                  EXPECT_FALSE(g.EndPath());
              },
              ""},
        SCase{"PaintedPathIsEnded",
              [](G& g) { g.MoveTo(0, 0); g.LineTo(1, 0); EXPECT_TRUE(g.Stroke()); EXPECT_FALSE(g.LineTo(2, 2)); EXPECT_FALSE(g.Stroke()); },
              "0 0 m\n1 0 l\nS\n"},
        SCase{"CurveV", [](G& g) { g.MoveTo(1, 2); g.CurveTo(1, 2, 3, 4, 5, 6); g.Stroke(); },
              "1 2 m\n3 4 5 6 v\nS\n"},
        SCase{"CurveY", [](G& g) { g.MoveTo(0, 0); g.CurveTo(1, 2, 5, 6, 5, 6); g.Stroke(); },
              "0 0 m\n1 2 5 6 y\nS\n"},
        SCase{"CurveC", [](G& g) { g.MoveTo(0, 0); g.CurveTo(1, 2, 3, 4, 5, 6); g.CurveTo(5, 6, 7, 8, 7, 8); g.Stroke(); },
              "0 0 m\n1 2 3 4 5 6 c\n7 8 7 8 v\nS\n"},
        // Matrices.
        SCase{"IdentityNotWritten",
              [](G& g) { g.BeginText(); g.WriteMatrix(1, 0, 0, 1, 0, 0); EXPECT_TRUE(g.IsTextObjectOpen()); },
              "BT\nET\n"},
        SCase{"MatrixEndsPathAndText",
              [](G& g) { g.MoveTo(0, 0); g.LineTo(1, 1); g.WriteMatrix(2, 0, 0, 2, 10, 20); g.BeginText(); g.WriteMatrix(1, 0, 0, 1, 0.5, 0); },
              "0 0 m\n1 1 l\nn\n2 0 0 2 10 20 cm\nBT\nET\n1 0 0 1 0.5 0 cm\n"},
        SCase{"TinyTranslationWritten", [](G& g) { g.WriteMatrix(1, 0, 0, 1, 1e-7, 0); },
              "1 0 0 1 0.0000001 0 cm\n"},
        // Text objects.
        SCase{"EtBeforeQ", [](G& g) { g.BeginText(); EXPECT_TRUE(g.SaveGraphicsState()); },
              "BT\nET\nq\n"},
        SCase{"QEndsPathAndText",
              [](G& g) { g.SaveGraphicsState(); g.Rectangle(0, 0, 1, 1); g.RestoreGraphicsState(); g.BeginText(); g.RestoreGraphicsState(); },
              "q\n0 0 1 1 re\nn\nQ\nBT\nET\nQ\n"},
        SCase{"BeginTextEndsPath", [](G& g) { g.MoveTo(0, 0); g.BeginText(); g.EndText(); g.EndText(); },
              "0 0 m\nn\nBT\nET\n"},
        SCase{"MoveEndsText", [](G& g) { g.BeginText(); g.MoveTo(3, 4); g.Stroke(); },
              "BT\nET\n3 4 m\nS\n"},
        SCase{"StateInsideText",
              [](G& g) {
                  // None of these operators may end the text object, so the output has a single BT
                  // and ET around them all.
                  g.BeginText();
                  g.WriteLineWidth(2);
                  g.WriteFont("F1", 12);
                  g.WriteTextOffset(0, -14);
                  // A zero offset is still written as 0 0 Td, unlike the identity matrix that
                  // WriteMatrix leaves out.
                  g.WriteTextOffset(0, 0);
                  g.WriteTextMatrix(1, 0, 0, 1, 32767, 5);
                  g.WriteCharSpacing(0.25);
                  g.WriteWordSpacing(-1);
                  // The argument is a factor while Tz takes a percentage, so 0.5 is written as 50
                  // and 1.0 as 100.
                  g.WriteHorizontalScaling(0.5);
                  g.WriteHorizontalScaling(1.0);
                  g.WriteLeading(14);
                  g.WriteTextRenderingMode(3);
                  g.WriteTextRise(-2.5);
                  g.EndText();
              },
              "BT\n2 w\n/F1 12 Tf\n0 -14 Td\n0 0 Td\n1 0 0 1 32767 5 Tm\n0.25 Tc\n-1 Tw\n50 Tz\n100 Tz\n14 TL\n3 Tr\n-2.5 Ts\nET\n"},
        SCase{"StringsOnlyInText",
              [](G& g) {
                  // Outside a text object these four calls write nothing, so the expected output
                  // begins with the BT that comes from BeginText.
                  g.WriteString("x");
                  g.WriteStringOnNextLine("x");
                  g.WriteStringWithSpacing("x", 1, 2);
                  const PDF::CContentParserBase::SOperand a[1] = {Str("x")};
                  g.WriteStringArray(a, 1);
                  g.BeginText();
                  g.WriteString("ab");
                  // An empty string is still shown, as the empty hexadecimal string <>, rather
                  // than skipped.
                  g.WriteString("");
                  g.WriteStringOnNextLine("c");
                  g.WriteStringWithSpacing("d", 1, 0.5);
              },
              "BT\n(ab) Tj\n<> Tj\n(c)'\n1 0.5(d)\"\nET\n"},
        SCase{"TjArrayAlternates",
              [](G& g) {
                  // The writer makes strings and numbers alternate, starting with a string. Here
                  // the leading 5 gets an empty <> before it, and the neighbours a and b get a 0
                  // between them: [<>5(a)0(b)3].
                  const PDF::CContentParserBase::SOperand a[4] = {Num(5), Str("a"), Str("b"), Num(3)};
                  // Two numbers in a row are kept apart by an empty string, not added up: -1.5 and
                  // 2 become -1.5<>2.
                  const PDF::CContentParserBase::SOperand b[3] = {Str("a"), Num(-1.5), Num(2)};
                  g.BeginText();
                  g.WriteStringArray(a, 4);
                  g.WriteStringArray(b, 3);
                  g.WriteStringArray(nullptr, 0);
              },
              "BT\n[<>5(a)0(b)3] TJ\n[(a)-1.5<>2] TJ\n[] TJ\nET\n"},
        // Graphics state operators.
        SCase{"GraphicsState",
              [](G& g) {
                  g.WriteLineWidth(2);
                  g.WriteLineCap(1);
                  g.WriteLineJoin(2);
                  g.WriteMiterLimit(10);
                  const double dash[2] = {3, 1.5};
                  g.WriteDashPattern(dash, 2, 0.5);
                  // No dash lengths gives the empty array [] 0 d, which in PDF means a solid line,
                  // so the call must not be dropped.
                  g.WriteDashPattern(nullptr, 0, 0);
                  g.WriteRenderingIntent("Perceptual");
                  // A null name writes no operator, here and for WriteExtGState below.
                  g.WriteRenderingIntent(nullptr);
                  g.WriteFlatness(1);
                  g.WriteExtGState("GS1");
                  g.WriteExtGState(nullptr);
              },
              "2 w\n1 J\n2 j\n10 M\n[3 1.5 ] 0.5 d\n[] 0 d\n/Perceptual ri\n1 i\n/GS1 gs\n"},
        SCase{"Numbers",
              [](G& g) {
                  // At the default precision 1/3 is written with sixteen digits, while whole
                  // values such as 612.0 lose their decimal point.
                  g.WriteLineWidth(1.0 / 3);
                  g.WriteLineWidth(-0.0001);
                  g.WriteLineWidth(3.14159265358979);
                  g.WriteLineWidth(612.0);
                  // Too small to be represented in the digits written, so it comes out as a plain
                  // 0; PDF numbers have no exponent form to fall back on.
                  g.WriteLineWidth(1e-40);
                  g.m_nPrecision = 5;
                  g.WriteLineWidth(1.0 / 3);
                  // The precision limits the fraction but never cuts the integer part: at 3,
                  // 1234.5 is rounded to 1235 and not to 1230.
                  g.m_nPrecision = 3;
                  g.WriteLineWidth(1234.5);
                  // Writes the bare number with no separator or line end, so the expected text
                  // stops at 7.
                  g.WriteNumber(7);
              },
              "0.3333333333333333 w\n-0.0001 w\n3.14159265358979 w\n612 w\n0 w\n0.33333 w\n1235 w\n7"},
        SCase{"Glyphs",
              [](G& g) { g.WriteGlyphWidth(500, 0); g.WriteGlyphWidthAndBBox(600, 0, -10, -20, 590, 700); },
              "500 0 d0\n600 0 -10 -20 590 700 d1\n"},
        SCase{"PaintOperators",
              [](G& g) {
                  g.MoveTo(0, 0);
                  EXPECT_TRUE(g.PaintShading("Sh1"));
                  g.BeginText();
                  // The call fails and writes no sh, yet by the time the next BeginText has run
                  // the first text object is ended, which gives two BT and ET pairs.
                  EXPECT_FALSE(g.PaintShading(nullptr));
                  g.BeginText();
                  g.PaintXObject(nullptr);
                  // The space in the name must be escaped as #20, giving Im#201, where the last 1
                  // is the name's own digit.
                  g.PaintXObject("Im 1");
              },
              "0 0 m\nn\n/Sh1 sh\nBT\nET\nBT\nET\n/Im#201 Do\n"},
        SCase{"CloseEndsPathAndText", [](G& g) { g.MoveTo(0, 0); g.LineTo(2, 2); g.ClosePath(); },
              "0 0 m\n2 2 l\nh\nn\n"},
        SCase{"CloseEndsText", [](G& g) { g.BeginText(); }, "BT\nET\n"}),
    CaseName);

TEST(Generator, InlineImage) {
    // The length is passed explicitly, and the data itself contains a space and EI, the sequence
    // that closes an inline image. It must be copied through unchanged, ahead of the real EI.
    BSE::CObjectPtr<BSE::CMemoryStream> pData(new BSE::CMemoryStream("\x01\x02 EI", 5));
    // Moves off the start on purpose: all five bytes are expected, so the writer must not copy
    // from the current position.
    pData->Seek(3);
    PDF::CObjectPtr pDict(new PDF::CDictionaryObject());
    pDict->AddEntry("W", PDF::CObjectPtr(new PDF::CIntegerObject(2)));
    // The full key and value are expected as given, not shortened to the abbreviations inline
    // images allow.
    pDict->AddEntry("ColorSpace", PDF::CObjectPtr(new PDF::CNameObject("DeviceGray")));
    const std::string s = Written([&](G& g) {
        g.BeginText();
        g.WriteInlineImage(pDict.Get(), pData.Get());
    });
    EXPECT_EQ(s, std::string("BT\nET\nBI\n/W 2\n/ColorSpace /DeviceGray\nID\n\x01\x02 EI\nEI\n"));
}

TEST(Generator, NothingAfterClose) {
    BSE::CObjectPtr<BSE::CMemoryStream> pStream(new BSE::CMemoryStream());
    CContentGenerator g(pStream.Get());
    g.WriteLineWidth(1);
    EXPECT_TRUE(g.Close());
    // From here each call meets a closed writer and must leave the bytes alone, including
    // operations that would otherwise begin a path or text object.
    g.WriteLineWidth(2);
    g.MoveTo(0, 0);
    g.LineTo(1, 1);
    g.Stroke();
    g.BeginText();
    g.WriteString("a");
    g.WriteFont("F1", 1);
    g.WriteExtGState("G");
    g.PaintXObject("X");
    g.WriteMatrix(2, 0, 0, 2, 0, 0);
    g.SaveGraphicsState();
    // Only the first Close succeeds; a repeated one reports failure and adds nothing.
    EXPECT_FALSE(g.Close());
    EXPECT_EQ(Contents(pStream.Get()), "1 w\n");

    // A writer without a stream can be built and called, but its Close answers false.
    CContentGenerator none(nullptr);
    none.WriteLineWidth(1);
    EXPECT_FALSE(none.Close());
}

} // namespace
