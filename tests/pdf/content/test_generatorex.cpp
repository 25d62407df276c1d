// The content writer with a lazily written state: only differences are written, in order; the
// matrices around a soft-mask change; text positioning by the shortest operator; the q stack;
// device colours; inline-image lengths; shared ExtGStates.
#include <unistd.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>

#include <fstream>

#include "../../common/testregex.h"
#include "../document/document_test_util.h"
#include "../objects/tool_test_util.h"
#include "content_test_util.h"
#include "colour/pdfcolorspace.h"
#include "pdf/content/contentgeneratorex.h"
#include "pdf/objects/array.h"
#include "pdf/objects/dictionary.h"
#include "text/fonts/font.h"
#include "pdf/objects/values.h"
#include "streams/memorystream.h"

namespace {

using G = PDF::CContentGeneratorEx;

// The string is sized from the stream's length and filled from offset 0, so bytes such as a zero
// code survive and the result does not depend on where the last write ended.
std::string Contents(BSE::CMemoryStream* pStream) {
    std::string s(static_cast<size_t>(pStream->GetLength()), '\0');
    pStream->ReadAt(0, reinterpret_cast<unsigned char*>(s.data()), s.size());
    return s;
}

// Bundles what a generator needs for one test. The member order matters: document, resources and
// stream are built before the generator that receives their raw pointers, and they are destroyed
// after it.
struct SWriter {
    // The compliance code goes to the document, not to the generator, which therefore has to learn
    // of limits such as those of PDF/A-1 through the document.
    explicit SWriter(PDF::TPDFCompliance nCode = 0)
        : m_doc(nCode), m_pResources(new PDF::CDictionaryObject()), m_pStream(new BSE::CMemoryStream()),
          m_generator(m_doc.m_pDocument.get(), m_pResources.Get(), m_pStream.Get()) {}
    // Close has to come before the read, because it ends an open text object: the cases whose last
    // step is a flush in text still expect a final ET. It adds no Q for a save left open, as
    // TextPositionTStar shows with its single q.
    std::string Finish() {
        m_generator.Close();
        return Contents(m_pStream.Get());
    }
    doctest::SCreated m_doc;
    PDF::CObjectPtr m_pResources;
    BSE::CObjectPtr<BSE::CMemoryStream> m_pStream;
    G m_generator;
};

// The smallest painted path. Painting is what brings the pending state out, and it comes out
// before the path: a width of 2 followed by this gives "2 w" and then "0 0 m", since PDF allows no
// state operators between the construction of a path and its painting.
void Line(G& g) {
    g.MoveTo(0, 0);
    g.LineTo(1, 1);
    g.Stroke();
}

struct SCase {
    const char* m_szName;
    PDF::TPDFCompliance m_nCode;
    // Runs against a fresh generator whose requested and written states still agree, so whatever
    // the steps leave at its initial value must not appear in the content.
    std::function<void(G&)> m_steps;
    // A regular expression of the whole content.
    const char* m_szExpected;
};

class WritesState : public ::testing::TestWithParam<SCase> {};

// Compares the whole content, so a superfluous operator fails a case as surely as a missing one.
// The patterns leave the number in names like /GS1 open with \d+, because the generator picks it.
TEST_P(WritesState, ExactBytes) {
    const SCase& c = GetParam();
    SWriter writer(c.m_nCode);
    c.m_steps(writer.m_generator);
    const std::string s = writer.Finish();
    EXPECT_TRUE(testregex::Match(s, c.m_szExpected)) << s;
}

// GoogleTest needs parameter names that are unique within the suite and made of letters, digits or
// underscores, so new cases must keep to that.
std::string CaseName(const ::testing::TestParamInfo<SCase>& info) { return info.param.m_szName; }

// The first two cases show the difference rule. A width of 1 is the initial value in PDF, so no w
// is written for it; a width of 2 asked for twice is written before the first path and not before
// the second.
INSTANTIATE_TEST_SUITE_P(
    Generator, WritesState,
    ::testing::Values(
        SCase{"NothingUntilSet", 0, [](G& g) { g.SetLineWidth(1); Line(g); }, "0 0 m\n1 1 l\nS\n"},
        SCase{"LineWidthOnce", 0,
              [](G& g) { g.SetLineWidth(2); Line(g); g.SetLineWidth(2); Line(g); },
              "2 w\n0 0 m\n1 1 l\nS\n0 0 m\n1 1 l\nS\n"},
        SCase{"LineParametersInOrder", 0,
              [](G& g) {
                  // The parameters are set in nearly the reverse of the order expected. The
                  // content still has w, J, j, M, d, ri, i, so the order comes from the writer's
                  // comparison of states and not from the calls.
                  const double dash[2] = {3, 2};
                  g.SetDashPattern(dash, 2, 1);
                  // A miter limit below 1 has no meaning in PDF, so 0.5 comes out as "1 M".
                  g.SetMiterLimit(0.5);
                  g.SetLineJoin(1);
                  g.SetLineCap(2);
                  g.SetLineWidth(4);
                  g.SetRenderingIntent("Saturation");
                  g.SetFlatness(2);
                  Line(g);
              },
              "4 w\n2 J\n1 j\n1 M\n\\[3 2 \\] 1 d\n/Saturation ri\n2 i\n0 0 m\n1 1 l\nS\n"},
        SCase{"DashKeepsSixteen", 0,
              [](G& g) {
                  // Twenty entries go in and the first sixteen come out; 17 to 20 are dropped
                  // while the phase 0 is still written.
                  double dash[20];
                  for (int i = 0; i < 20; ++i)
                      dash[i] = i + 1;
                  g.SetDashPattern(dash, 20, 0);
                  Line(g);
              },
              "\\[1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 \\] 0 d\n0 0 m\n1 1 l\nS\n"},
        // A matrix near the identity is kept with its values; at a precision it counts as the identity.
        SCase{"TinyMatrixKept", 0, [](G& g) { g.ConcatMatrix(1, 0, 0, 1, 0.0000001, 0); Line(g); },
              "1 0 0 1 0.0000001 0 cm\n0 0 m\n1 1 l\nS\n"},
        SCase{"TinyMatrixNotWrittenAtAPrecision", 0,
              [](G& g) {
                  // With six decimals the offset 0.0000001 rounds to nothing, so no cm appears.
                  // Without the precision, TinyMatrixKept expects the same matrix in full.
                  g.m_nPrecision = 6;
                  g.ConcatMatrix(1, 0, 0, 1, 0.0000001, 0);
                  Line(g);
              },
              "0 0 m\n1 1 l\nS\n"},
        SCase{"MatricesFold", 0,
              [](G& g) { g.ConcatMatrix(2, 0, 0, 2, 0, 0); g.ConcatMatrix(1, 0, 0, 1, 10, 10); Line(g); },
              "2 0 0 2 20 20 cm\n0 0 m\n1 1 l\nS\n"},
        SCase{"CmAroundSoftMaskChange", 0,
              [](G& g) {
                  // Two matrices in a row normally fold into one cm: in MatricesFold the offset 10
                  // 10 inside a doubled space becomes 20 20. Here a soft mask is set between them.
                  // A mask is placed by the matrix in force when its gs runs, so the scaling must
                  // be written before the gs and the translation after it; folding them would
                  // shift the mask.
                  g.ConcatMatrix(2, 0, 0, 2, 0, 0);
                  PDF::CObjectPtr pMask(new PDF::CDictionaryObject());
                  // The mask needs no group here, since the content refers to it just by the name
                  // of its ExtGState.
                  pMask->AddEntry("S", PDF::CObjectPtr(new PDF::CNameObject("Luminosity")));
                  g.SetSoftMask(pMask.Get());
                  g.ConcatMatrix(1, 0, 0, 1, 10, 10);
                  Line(g);
              },
              "2 0 0 2 0 0 cm\n/GS\\d+ gs\n1 0 0 1 10 10 cm\n0 0 m\n1 1 l\nS\n"},
        SCase{"AlphaAndOverprintGs", 0,
              [](G& g) {
                  // Alpha goes through a setter, while overprint and blend mode are changed
                  // straight in the requested state. Both ways are picked up, because the writer
                  // compares states when something is painted. Two gs lines precede the first path
                  // and none the second.
                  g.SetFillAlpha(0.5);
                  g.GetRequestedState().m_bFillOverprint = true;
                  g.GetRequestedState().m_nBlendMode = 2;
                  Line(g);
                  Line(g);
              },
              "/GS\\d+ gs\n/GS\\d+ gs\n0 0 m\n1 1 l\nS\n0 0 m\n1 1 l\nS\n"},
        SCase{"DeviceColours", 0,
              [](G& g) {
                  // The fill is set first and the stroke second, yet the stroke's K comes out
                  // before the fill's rg: this order too is the writer's own.
                  PDF::CDocument* pDoc = g.GetRequestedState().GetDocument();
                  DOC::CColorValue rgb;
                  rgb.m_nCount = 3;
                  // Component 1 is not assigned and is expected as 0 in "1 0 0.25 rg", so the test
                  // relies on a new colour value starting with zeros.
                  rgb.m_aComponents[0] = 1;
                  rgb.m_aComponents[2] = 0.25;
                  g.SetFillColorSpace(pDoc->GetStandardColorSpace(1));
                  g.SetFillColor(rgb);
                  DOC::CColorValue cmyk;
                  cmyk.m_nCount = 4;
                  // No precision is set, so the third is written with sixteen digits.
                  cmyk.m_aComponents[3] = 1.0 / 3;
                  g.SetStrokeColorSpace(pDoc->GetStandardColorSpace(2));
                  g.SetStrokeColor(cmyk);
                  Line(g);
                  Line(g);
              },
              "0 0 0 0.3333333333333333 K\n1 0 0.25 rg\n0 0 m\n1 1 l\nS\n0 0 m\n1 1 l\nS\n"},
        SCase{"TextPositionTd", 0,
              [](G& g) {
                  // Each flush with true as its first argument brings the text position out
                  // without showing text. The first one also opens the text object.
                  g.SetTextPosition(100, 700);
                  g.FlushGraphicsState(true, false);
                  // From 700 to 686 is a move of 0 -14. Such a move straight down is written with
                  // TD, which also sets the leading to 14.
                  g.SetTextPosition(100, 686);
                  g.FlushGraphicsState(true, false);
                  // The position is unchanged, so this flush must write nothing.
                  g.SetTextPosition(100, 686);
                  g.FlushGraphicsState(true, false);
                  // The offset is taken from the last written position: 120.5 - 100 = 20.5 and 690
                  // - 686 = 4. The upward move uses Td, which leaves the leading alone.
                  g.SetTextPosition(120.5, 690);
                  g.FlushGraphicsState(true, false);
              },
              "BT\n100 700 Td\n0 -14 TD\n20.5 4 Td\nET\n"},
        SCase{"TextPositionTStar", 0,
              [](G& g) {
                  // With the leading already 14, the step from 700 to 686 is exactly one line, and
                  // the two characters of T* replace the operands of a Td.
                  g.SetLeading(14);
                  // The save writes the pending leading before its q. Written after it, the
                  // leading would be lost again at the matching Q.
                  g.SaveGraphicsState();
                  g.SetTextPosition(100, 700);
                  g.FlushGraphicsState(true, false);
                  g.SetTextPosition(100, 686);
                  g.FlushGraphicsState(true, false);
              },
              "14 TL\nq\nBT\n100 700 Td\nT\\*\nET\n"},
        SCase{"TdInRotatedTextSpace", 0,
              [](G& g) {
                  // This matrix turns text space by 90 degrees, so its x axis points up the page.
                  // The move from (100, 100) to (100, 110) is therefore 10 along the text's own x
                  // axis and is written as "10 0 Td".
                  g.SetTextMatrix(0, 1, -1, 0, 100, 100);
                  g.FlushGraphicsState(true, false);
                  g.SetTextPosition(100, 110);
                  g.FlushGraphicsState(true, false);
              },
              "BT\n0 1 -1 0 100 100 Tm\n10 0 Td\nET\n"},
        SCase{"ScaledTextSpace", 0,
              [](G& g) {
                  // The two ways of moving use different units. TranslateTextPosition takes
                  // distances outside the text matrix, so 10 and 8 are divided by the scales 2 and
                  // 4 to give "5 2 Td". MoveTextPosition takes text space units, and 1 1 is
                  // written as it is.
                  g.SetTextMatrix(2, 0, 0, 4, 0, 0);
                  g.FlushGraphicsState(true, false);
                  g.TranslateTextPosition(10, 8);
                  g.FlushGraphicsState(true, false);
                  g.MoveTextPosition(1, 1);
                  g.FlushGraphicsState(true, false);
              },
              "BT\n2 0 0 4 0 0 Tm\n5 2 Td\n1 1 Td\nET\n"},
        SCase{"FarTdUnderPdfA1", PDF::kCompliancePDFA1b,
              [](G& g) {
                  // PDF/A-1 limits real numbers to 32767, so 40000 cannot be an operand. The
                  // position is then written as a full Tm with the clamped value instead of a Td.
                  g.SetTextPosition(40000, 10);
                  g.FlushGraphicsState(true, false);
              },
              "BT\n1 0 0 1 32767 10 Tm\nET\n"},
        SCase{"FarTdElsewhere", PDF::kCompliancePDFA2b,
              [](G& g) {
                  // PDF/A-2 does not have that limit, and the same position stays a plain Td with
                  // 40000.
                  g.SetTextPosition(40000, 10);
                  g.FlushGraphicsState(true, false);
              },
              "BT\n40000 10 Td\nET\n"},
        SCase{"TextMatrixAfterQInText", 0,
              [](G& g) {
                  g.SetTextPosition(50, 60);
                  g.FlushGraphicsState(true, false);
                  // q is not allowed inside a text object, so the object is closed first. The next
                  // BT resets the text matrix to the identity, and the position has to be set up
                  // again, here with a complete Tm.
                  g.SaveGraphicsState();
                  g.FlushGraphicsState(true, false);
                  // Q needs the same treatment as q: ET before it, then a new BT and Tm. Without
                  // the second Tm, text after the restore would start at the origin.
                  g.RestoreGraphicsState();
                  g.FlushGraphicsState(true, false);
              },
              "BT\n50 60 Td\nET\nq\nBT\n1 0 0 1 50 60 Tm\nET\nQ\nBT\n1 0 0 1 50 60 Tm\nET\n"},
        SCase{"TextMatrixAfterCmInText", 0,
              [](G& g) {
                  g.SetTextPosition(50, 60);
                  g.FlushGraphicsState(true, false);
                  // cm is not allowed between BT and ET either. The text matrix keeps its values
                  // 50 60 across it, so the position on the page moves by the 5 5 of the new
                  // matrix.
                  g.ConcatMatrix(1, 0, 0, 1, 5, 5);
                  g.FlushGraphicsState(true, false);
              },
              "BT\n50 60 Td\nET\n1 0 0 1 5 5 cm\nBT\n1 0 0 1 50 60 Tm\nET\n"},
        SCase{"QRestoresAndDropsPendingCm", 0,
              [](G& g) {
                  g.SetLineWidth(3);
                  g.SaveGraphicsState();
                  g.SetLineWidth(5);
                  Line(g);
                  // Nothing is painted under this matrix before the restore. Q would undo it at
                  // once, so no cm may appear.
                  g.ConcatMatrix(2, 0, 0, 2, 0, 0);
                  // After Q the reader is back at the width saved by q. The generator must know
                  // this, as the next path is expected without another "3 w".
                  g.RestoreGraphicsState();
                  Line(g);
              },
              "3 w\nq\n5 w\n0 0 m\n1 1 l\nS\nQ\n0 0 m\n1 1 l\nS\n"}),
    CaseName);

TEST(GeneratorEx, DeepNestingRestoresEachLevel) {
    SWriter writer;
    G& g = writer.m_generator;
    const int kDepth = 150;
    for (int i = 1; i <= kDepth; ++i) {
        // The width is pending until the save, which writes it before the q; level 150 thus begins
        // with "150 w", "q", "1000 w".
        g.SetLineWidth(i);
        g.SaveGraphicsState();
    }
    EXPECT_EQ(g.GetStackDepth(), kDepth);
    for (int i = kDepth; i >= 1; --i) {
        // Each level changes the width after its q, so the restore has something to undo. The 1000
        // must be written anew at every level because the previous Q has taken it back.
        g.SetLineWidth(1000);
        Line(g);
        g.RestoreGraphicsState();
        EXPECT_EQ(g.GetRequestedState().m_dLineWidth, i);
        // The written state has to come back along with the requested one. If it kept 1000 after
        // the Q, the next comparison would be made against a width the reader no longer has.
        EXPECT_EQ(g.GetWrittenState().m_dLineWidth, i);
    }
    // The last Q has already brought back 1, so this request changes nothing and the path follows
    // the Q directly.
    g.SetLineWidth(1);
    Line(g);
    const std::string s = writer.Finish();
    // Every level's width is written once before its q, and 1000 inside each level, since
    // each Q brings back the width of its own q; the last line is back at 1.
    int n = 0;
    for (size_t at = s.find("1000 w\n"); at != std::string::npos; at = s.find("1000 w\n", at + 1))
        ++n;
    EXPECT_EQ(n, kDepth);
    // The tail is 16 characters long: 2 for the Q line, 6 each for the m and l lines and 2 for S.
    EXPECT_EQ(s.substr(s.size() - 16), "Q\n0 0 m\n1 1 l\nS\n");
    EXPECT_NE(s.find("\n150 w\nq\n1000 w\n"), std::string::npos);
}

TEST(GeneratorEx, NestingBeyondTheLimitRewritesState) {
    SWriter writer;
    G& g = writer.m_generator;
    // More saves than the generator keeps states for, in contrast to the 150 levels of the test
    // above, which are all remembered.
    const int kDepth = 1030;
    g.SetLineWidth(7);
    for (int i = 0; i < kDepth; ++i)
        g.SaveGraphicsState();
    // A width other than the saved one makes the restore matter: the reader returns to 7, but the
    // generator cannot tell.
    g.SetLineWidth(3);
    Line(g);
    g.RestoreGraphicsState();
    // The state of that q is unknown: what is asked for is written again.
    g.SetLineWidth(7);
    Line(g);
    const std::string s = writer.Finish();
    // At a remembered level a width of 7 after the Q would be left out as unchanged. Here it must
    // be written again, since leaving it out would rest on a state the generator does not know.
    EXPECT_NE(s.find("Q\n7 w\n0 0 m\n"), std::string::npos);
}

TEST(GeneratorEx, PdfA1ClampsTextMatrix) {
    SWriter writer(PDF::kCompliancePDFA1b);
    // One offset beyond the limit on either side of zero: both must be clamped, each keeping its
    // sign.
    writer.m_generator.SetTextMatrix(1, 0, 0, 1, 40000, -40000);
    writer.m_generator.FlushGraphicsState(true, false);
    EXPECT_EQ(writer.Finish(), "BT\n1 0 0 1 32767 -32767 Tm\nET\n");
    // Each clamped value is recorded, so the two offsets count twice.
    EXPECT_EQ(writer.m_doc.m_recorder.Count(0x0041831F), 2);
}

TEST(GeneratorEx, SharedExtGStates) {
    SWriter writer;
    // The second generator writes to a stream of its own, so that the two contents can be
    // compared, while the resources are shared.
    BSE::CObjectPtr<BSE::CMemoryStream> pOther(new BSE::CMemoryStream());
    // Both generators get this same resources object. That is what lets the second find the
    // ExtGState the first has made for alpha 0.5 instead of adding another.
    PDF::CResources target(writer.m_pResources);
    G a(writer.m_doc.m_pDocument.get(), &target, writer.m_pStream.Get());
    G b(writer.m_doc.m_pDocument.get(), &target, pOther.Get());
    a.SetFillAlpha(0.5);
    b.SetFillAlpha(0.5);
    Line(a);
    Line(b);
    a.Close();
    b.Close();
    // The streams are read directly because Finish would close the writer's own generator, which
    // has drawn nothing here.
    const std::string sa = Contents(writer.m_pStream.Get());
    // The text up to the first space is the resource name, for example /GS1. Equal names mean that
    // both contents use one entry.
    EXPECT_EQ(sa.substr(0, sa.find(' ')), Contents(pOther.Get()).substr(0, sa.find(' ')));
    EXPECT_EQ(sa.substr(0, 3), "/GS");
}

TEST(GeneratorEx, InlineImageLength) {
    for (PDF::TPDFCompliance nCode : {PDF::kCompliancePDF20, PDF::kCompliancePDF17}) {
        SWriter writer(nCode);
        PDF::CObjectPtr pDict(new PDF::CDictionaryObject());
        pDict->AddEntry("W", PDF::CObjectPtr(new PDF::CIntegerObject(3)));
        // The length given is wrong for the three bytes of data. Under PDF 2.0, which defines this
        // key for inline images, it must be replaced by 3; under 1.7 the key must vanish.
        pDict->AddEntry("L", PDF::CObjectPtr(new PDF::CIntegerObject(99)));
        BSE::CObjectPtr<BSE::CMemoryStream> pData(new BSE::CMemoryStream("abc", 3));
        writer.m_generator.WriteInlineImage(pDict.Get(), pData.Get());
        EXPECT_EQ(writer.Finish(), nCode == PDF::kCompliancePDF20 ? "BI\n/W 3\n/L 3\nID\nabc\nEI\n" : "BI\n/W 3\nID\nabc\nEI\n");
    }
}

// A standard font with WinAnsiEncoding: every code 500 wide, space 278, A 667.
PDF::CObjectPtr StandardFont() {
    PDF::CObjectPtr pDict(new PDF::CDictionaryObject());
    pDict->AddEntry("Type", PDF::CObjectPtr(new PDF::CNameObject("Font")));
    pDict->AddEntry("Subtype", PDF::CObjectPtr(new PDF::CNameObject("Type1")));
    pDict->AddEntry("BaseFont", PDF::CObjectPtr(new PDF::CNameObject("Helvetica")));
    pDict->AddEntry("Encoding", PDF::CObjectPtr(new PDF::CNameObject("WinAnsiEncoding")));
    // The widths start at code 0, so that code has an advance of 500 too. The cases that drop code
    // 0 depend on it: they expect a gap of exactly that size.
    pDict->AddEntry("FirstChar", PDF::CObjectPtr(new PDF::CIntegerObject(0)));
    pDict->AddEntry("LastChar", PDF::CObjectPtr(new PDF::CIntegerObject(255)));
    PDF::CObjectPtr pWidths(new PDF::CArrayObject());
    // The index is the code itself. At font size 10 the advances are 6.67 for A, 2.78 for the
    // space and 5 for the rest, the numbers the expected distances are made of.
    for (int i = 0; i < 256; ++i)
        pWidths->Add(PDF::CObjectPtr(new PDF::CIntegerObject(i == 32 ? 278 : (i == 65 ? 667 : 500))));
    pDict->AddEntry("Widths", pWidths);
    return pDict;
}

struct STextCase {
    const char* m_szName;
    PDF::TPDFCompliance m_nCode;
    std::u16string m_text;
    // Tells whether the text holds Unicode values to be encoded or character codes to be shown as
    // they are.
    bool m_bUnicode;
    // The advance wanted for each character, in the units of the text position. Empty means that
    // no positions are passed and the font's widths apply.
    std::vector<double> m_positions;
    // False when a character had to be replaced; the text is shown all the same.
    bool m_bResult;
    // After the font line.
    const char* m_szExpected;
    // How far the text position moves in x. It includes the advance of a dropped code 0 and any
    // widening by the positions.
    double m_dMovedX;
};

class ShowsText : public ::testing::TestWithParam<STextCase> {};

TEST_P(ShowsText, BytesAndTextMatrix) {
    const STextCase& c = GetParam();
    SWriter writer(c.m_nCode);
    PDF::CObjectPtr pDict = StandardFont();
    PDF::CType1Font font(writer.m_doc.m_pDocument.get(), pDict.Get());
    G& g = writer.m_generator;
    g.SetFont(&font);
    g.SetFontSize(10);
    g.SetTextPosition(100, 700);
    const auto* pText = reinterpret_cast<const unsigned short*>(c.m_text.c_str());
    // An empty vector has to become a null pointer, which is how the caller asks for the natural
    // advances.
    EXPECT_EQ(g.ShowText(pText, c.m_positions.empty() ? nullptr : c.m_positions.data(),
                         static_cast<int>(c.m_text.size()), c.m_bUnicode),
              c.m_bResult);
    EXPECT_NEAR(g.GetRequestedState().m_aTextMatrix[4] - 100, c.m_dMovedX, 1e-9);
    // Showing text moves the reader's text matrix without a positioning operator. The written
    // state must follow exactly, or the next Td would be computed from the wrong point.
    EXPECT_EQ(g.GetWrittenState().m_aTextMatrix[4], g.GetRequestedState().m_aTextMatrix[4]);
    const std::string s = writer.Finish();
    EXPECT_TRUE(testregex::Match(s, std::string("BT\n/F\\d+ 10 Tf\n100 700 Td\n") + c.m_szExpected + "ET\n"))
        << s;
}

std::string TextCaseName(const ::testing::TestParamInfo<STextCase>& info) { return info.param.m_szName; }

// In LargerPosition the second A asks for 10 instead of its natural 6.67. The extra 3.33 at size
// 10 is 333 thousandths, negative because TJ subtracts its numbers, and the total is 6.67 + 10 +
// 6.67 = 23.34. In CodeZeroDroppedUnderPdfA2 the code goes but its advance of 500 stays as -500,
// so the distance 6.67 + 5 + 5 = 16.67 equals that of the case which keeps the code.
INSTANTIATE_TEST_SUITE_P(
    Generator, ShowsText,
    ::testing::Values(
        STextCase{"Tj", 0, u"A b", true, {}, true, "\\(A b\\) Tj\n", 6.67 + 2.78 + 5},
        STextCase{"MissingIsBullet", 0, u"A\u4E00", true, {}, false, "<4195> Tj\n", 6.67 + 5},
        STextCase{"PositionsEqualAdvances", 0, u"AA", true, {6.67, 6.67}, true, "\\[\\(AA\\)\\] TJ\n", 13.34},
        STextCase{"LargerPosition", 0, u"AAA", true, {6.67, 10, 6.67}, true,
                  "\\[\\(AA\\)-333\\(A\\)\\] TJ\n", 23.34},
        STextCase{"CodeZeroDroppedUnderPdfA2", PDF::kCompliancePDFA2b, std::u16string(u"A\0B", 3), false, {}, true,
                  "\\[\\(A\\)-500\\(B\\)\\] TJ\n", 16.67},
        STextCase{"CodeZeroKeptElsewhere", PDF::kCompliancePDF17, std::u16string(u"A\0B", 3), false, {}, true,
                  "\\[<410042>\\] TJ\n", 16.67}),
    TextCaseName);

TEST(GeneratorEx, TextWidthsAndStrings) {
    SWriter writer;
    PDF::CObjectPtr pDict = StandardFont();
    PDF::CType1Font font(writer.m_doc.m_pDocument.get(), pDict.Get());
    G& g = writer.m_generator;
    // No font is set yet; an empty text must still measure 0.
    EXPECT_EQ(g.GetTextWidth(reinterpret_cast<const unsigned short*>(u""), 0, true), 0);
    g.SetFont(&font);
    g.SetFontSize(10);
    // Word spacing is added to the space, 2.78 + 1 = 3.78, and the scaling set next halves the
    // widths and the spacing alike.
    g.SetWordSpacing(1);
    g.SetHorizontalScaling(0.5);
    // A length of -1 takes the text up to its terminating zero.
    EXPECT_NEAR(g.GetTextWidth(reinterpret_cast<const unsigned short*>(u"A A"), -1, true), (6.67 + 3.78 + 6.67) / 2, 1e-9);
    g.SetTextPosition(0, 0);
    g.ShowString("A ");
    EXPECT_NEAR(g.GetRequestedState().m_aTextMatrix[4], (6.67 + 3.78) / 2, 1e-9);
    // A number moves the text by its negative in thousandths of the font size: 1000 / 1000 * 10 is
    // 10, halved by the horizontal scaling to 5. The count of 1 passed below leaves the second
    // operand out.
    const PDF::CContentParserBase::SOperand a[2] = {PDF::CContentParserBase::SOperand(-1000),
                                                     PDF::CContentParserBase::SOperand(0)};
    g.ShowStringArray(a, 1);
    EXPECT_NEAR(g.GetRequestedState().m_aTextMatrix[4], (6.67 + 3.78) / 2 + 5, 1e-9);
    // The next line is reached from the line start, and sets the leading.
    g.SetTextPosition(0, -20);
    g.FlushGraphicsState(true, false);
    const std::string s = writer.Finish();
    EXPECT_NE(s.find("(A ) Tj\n[<>-1000] TJ\n0 -20 TD\n"), std::string::npos) << s;
}

// The page of the content, with the font under the name the writer chose, as a file; the path.
std::string WritePage(const std::string& content, const std::string& name) {
    // The widths repeat those of StandardFont, so a reader of the file advances by the same
    // amounts as the generator did.
    const std::string font =
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding /FirstChar 0 /LastChar 255 "
        "/Widths [" + [] {
            std::string w;
            for (int i = 0; i < 256; ++i)
                w += (i == 32 ? "278 " : (i == 65 ? "667 " : "500 "));
            return w;
        }() + "] >>";
    // The font is the first additional object of the page file and is referred to as object 6.
    const std::string pdf = contenttest::PagePdf(content, "/Font << /" + name + " 6 0 R >>", {font});
    // Process id, font name and content length keep the files of parallel test runs apart. The
    // caller removes the file.
    const std::string path = ::testing::TempDir() + "generator_text_" + std::to_string(getpid()) + "_" + name + std::to_string(content.size()) + ".pdf";
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // an external tool opens it.
    std::ofstream(path, std::ios::binary) << pdf;
    return path;
}

// The generator chooses the font's resource name, so it is taken from the first Tf of the content.
// F0 is returned if there is none.
std::string FontName(const std::string& content) {
    testregex::Groups m;
    return testregex::Search(content, "/(F\\d+) ", &m) ? m[1] : std::string("F0");
}

TEST(GeneratorEx, ShownTextReadsBack) {
    SWriter writer;
    PDF::CObjectPtr pDict = StandardFont();
    PDF::CType1Font font(writer.m_doc.m_pDocument.get(), pDict.Get());
    G& g = writer.m_generator;
    g.SetFont(&font);
    g.SetFontSize(12);
    g.SetTextPosition(20, 150);
    EXPECT_TRUE(g.ShowText(reinterpret_cast<const unsigned short*>(u"Hello W\u00F6rld"), nullptr, -1, true));
    g.SetTextPosition(20, 130);
    // The ideograph has no code in WinAnsiEncoding, so the call reports false, but the characters
    // around it must still be shown with a bullet between them.
    EXPECT_FALSE(g.ShowText(reinterpret_cast<const unsigned short*>(u"a\u4E00b"), nullptr, -1, true));
    const std::string content = writer.Finish();
    const std::string path = WritePage(content, FontName(content));
    const tooltest::SRun run = tooltest::Shell("pdftotext -raw " + tooltest::Quoted(path) + " - 2>/dev/null");
    ASSERT_EQ(run.m_nExit, 0);
    EXPECT_NE(run.m_out.find("Hello W\xC3\xB6rld"), std::string::npos) << run.m_out;
    // The literal is split because a hexadecimal escape runs on over further hex digits, and the b
    // would become part of it.
    EXPECT_NE(run.m_out.find("a\xE2\x80\xA2" "b"), std::string::npos) << run.m_out;
    EXPECT_EQ(tooltest::Shell("qpdf --check " + tooltest::Quoted(path) + " >/dev/null 2>&1").m_nExit, 0);
    std::remove(path.c_str());
}

TEST(GeneratorEx, DroppedCodeZeroKeepsGlyphsInPlace) {
    if (tooltest::Shell("mutool -v >/dev/null 2>&1").m_nExit != 0)
        GTEST_SKIP() << "mutool is not installed";
    SWriter writer(PDF::kCompliancePDFA2b);
    PDF::CObjectPtr pDict = StandardFont();
    PDF::CType1Font font(writer.m_doc.m_pDocument.get(), pDict.Get());
    G& g = writer.m_generator;
    g.SetFont(&font);
    g.SetFontSize(10);
    g.SetTextPosition(20, 100);
    // Code 0 appears singly and doubled between visible codes, so both one gap and the sum of two
    // gaps are tested.
    const unsigned short codes[] = {'A', 0, 'B', 0, 0, 'A', 'B'};
    const double positions[] = {7, 5, 5, 5, 5, 7.333, 5};
    EXPECT_TRUE(g.ShowText(codes, positions, 7, false));
    // The next text starts where a reader stands after the run.
    g.ShowString("B");
    const std::string content = writer.Finish();
    EXPECT_EQ(content.find("<00>"), std::string::npos);
    const std::string path = WritePage(content, FontName(content));
    const tooltest::SRun run = tooltest::Shell("mutool trace " + tooltest::Quoted(path) + " 2>/dev/null");
    // The file is removed before the assertions, so a failing one leaves nothing behind.
    std::remove(path.c_str());
    ASSERT_EQ(run.m_nExit, 0);
    std::vector<double> xs;
    for (const auto& g : testregex::All(run.m_out, "<g [^>]*x=\"([-0-9.]+)\""))
        xs.push_back(std::stod(g[1]));
    // Summing the positions from 20 gives the starts: A at 20, B at 20 + 7 + 5 = 32, A at 32 + 5 +
    // 5 + 5 = 47, B at 47 + 7.333 = 54.333, and the separate B at 59.333.
    const std::vector<double> expected = {20, 32, 47, 54.333, 59.333};
    ASSERT_EQ(xs.size(), expected.size()) << content << run.m_out;
    // The tolerance leaves room for rounding in the TJ numbers; 7.333 against a natural 6.67, for
    // example, is 66.3 thousandths.
    for (size_t i = 0; i < xs.size(); ++i)
        EXPECT_NEAR(xs[i], expected[i], 0.01) << i << "\n" << content;
}

} // namespace
