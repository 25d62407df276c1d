// The graphics writer: its state stack, stroke styles, paints and transparencies written only
// when they change, inline images that keep what their data needs, tiling-pattern paints, and
// pages that qpdf, pdfimages and mutool read back as drawn.
#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <fstream>
#include <sstream>
#include <string>

#include "../../colour/function_test_util.h"
#include "../../common/testregex.h"
#include "../creator/creator_test_util.h"
#include "../objects/tool_test_util.h"
#include "content_test_util.h"
#include "fonts/programs/fontprogram.h"
#include "pdf/content/graphicswriter.h"
#include "text/fonts/font.h"
#include "pdf/objects/indirect.h"
#include "pdf/objects/streamobjects.h"
#include "pdf/objects/values.h"
#include "streams/filestream.h"

namespace {

using doctest::SCreated;

// Copies the writer's whole content from offset 0, sized by its current length, so a test can call
// it in the middle of drawing and compare two results.
std::string Written(PDF::CGraphics& g) {
    BSE::CMemoryStream* p = g.GetContent();
    std::string s(static_cast<size_t>(p->GetLength()), '\0');
    p->ReadAt(0, reinterpret_cast<unsigned char*>(s.data()), s.size());
    return s;
}

// An inline image object as the content parser makes them: a dictionary with encoded data.
PDF::CObjectPtr InlineImage(const std::string& dictionary, const std::string& data) {
    PDF::CObjectPtr pImage(new PDF::CIndirectObject(-2, nullptr, -1));
    pImage->SetValueObject(pdfa_test::ParseObject(dictionary));
    // The length is passed along with the pointer, so encoded data with zero bytes inside stays
    // whole.
    BSE::CObjectPtr<BSE::CMemoryStream> pData(new BSE::CMemoryStream(data.data(), data.size()));
    pImage->SetStreamObject(PDF::CObjectPtr(new PDF::CStreamObject(pData)));
    return pImage;
}

// A new writer has nothing to restore, takes 49 saves and refuses the next one. Restoring is then
// possible exactly 49 times.
TEST(GraphicsWriter, StateStackHoldsFiftyEntries) {
    SCreated doc;
    PDF::CGraphics g(doc.m_pDocument.get());
    EXPECT_FALSE(g.Restore());
    for (int i = 0; i < 49; ++i)
        ASSERT_TRUE(g.Save()) << i;
    // The content is kept from before the refused save. An equal result afterwards shows that the
    // failed call wrote no "q", which would have no matching "Q".
    const std::string before = Written(g);
    EXPECT_FALSE(g.Save());
    EXPECT_EQ(Written(g), before);
    std::string saves;
    for (int i = 0; i < 49; ++i)
        saves += "q\n";
    EXPECT_EQ(before, saves);
    // The refused save must not have taken an entry either: 49 restores succeed and the following
    // one fails.
    for (int i = 0; i < 49; ++i)
        ASSERT_TRUE(g.Restore());
    EXPECT_FALSE(g.Restore());
}

TEST(GraphicsWriter, PaintsAndStrokesAreWrittenWhenTheyChange) {
    SCreated doc;
    PDF::CGraphics g(doc.m_pDocument.get());
    PDF::CPath* pPath = g.NewPath();
    pPath->Rectangle(0, 0, 1, 1);
    PDF::CPaint* pGray = g.NewGrayPaint(nullptr, 0.5);
    // A second paint object with the same value. The expected text has no "g" for it, so paints
    // are compared by their colour and not by their address.
    PDF::CPaint* pSameGray = g.NewGrayPaint(nullptr, 0.5);
    PDF::CPaint* pRed = g.NewRGBPaint(nullptr, 1, 0, 0);
    ASSERT_TRUE(g.FillPath(pPath, pGray, false));
    ASSERT_TRUE(g.FillPath(pPath, pGray, false));
    ASSERT_TRUE(g.FillPath(pPath, pSameGray, false));
    ASSERT_TRUE(g.FillPath(pPath, pRed, false));
    const std::string re = "0.000000 0.000000 1.000000 1.000000 re\n";
    // Three fills share the single "0.500000 g". Only the red paint brings a new colour operator,
    // while the path is written again for every fill.
    EXPECT_EQ(Written(g), "0.500000 g\n" + re + "f\n" + re + "f\n" + re +
                              "f\n1.000000 0.000000 0.000000 rg\n" + re + "f\n");
    // A stroke style differing only in its width writes only the width.
    PDF::CGraphics s(doc.m_pDocument.get());
    const double dash[2] = {3, 1};
    // The expected text shows the order of the arguments: cap 1 (J), join 2 (j), two dash lengths,
    // the dashes, width 0.5 (w), miter limit 4 (M) and dash phase 0.
    PDF::CStroke* pThin = s.NewStroke(1, 2, 2, dash, 0.5, 4, 0);
    PDF::CStroke* pThick = s.NewStroke(1, 2, 2, dash, 2, 4, 0);
    // The path and the red paint were made through g but are drawn by s. The new writer has its
    // own record of what is set, so it writes the colour and the full stroke style once more.
    s.StrokePath(pPath, pThin, pRed, false);
    s.StrokePath(pPath, pThick, pRed, false);
    // The second stroke differs from the first in one value, 2 instead of 0.5, and adds just
    // "2.000000 w". The cap, join, miter limit, dash and colour still hold.
    EXPECT_EQ(Written(s), "0.500000 w\n1 J\n2 j\n4.000000 M\n[3.000000 1.000000 ] 0.000000 d\n"
                          "1.000000 0.000000 0.000000 RG\n" +
                              re + "S\n2.000000 w\n" + re + "S\n");
}

TEST(GraphicsWriter, TransparencyKeepsItsExtGState) {
    SCreated doc;
    PDF::CGraphics g(doc.m_pDocument.get());
    PDF::CPath* pPath = g.NewPath();
    pPath->Rectangle(0, 0, 1, 1);
    PDF::CTransparency* pHalf = g.NewTransparency(false, 1, 0.5);
    PDF::CPaint* pA = g.NewGrayPaint(pHalf, 0.2);
    // This paint has no transparency and is drawn between two uses of pA, so the writer has to
    // leave the half-transparent state and then select it again.
    PDF::CPaint* pB = g.NewGrayPaint(nullptr, 0.3);
    g.FillPath(pPath, pA, false);
    g.FillPath(pPath, pB, false);
    g.FillPath(pPath, pA, false);
    const std::string s = Written(g);
    const size_t first = s.find(" gs\n");
    ASSERT_NE(first, std::string::npos) << s;
    // Everything before the first " gs" is taken as the name, slash included. That works only
    // because selecting the state is the first thing written; an earlier operator would end up in
    // the name and the second search would fail.
    const std::string name = s.substr(0, first);
    EXPECT_NE(s.find(name + " gs\n", first + 1), std::string::npos) << s;
    PDF::CObjectPtr pStates = g.GetResources()["ExtGState"];
    ASSERT_FALSE(pStates.IsNull());
    // One entry after three fills: the second use of pA goes by the name already given, and the
    // paint without transparency adds no state.
    EXPECT_EQ(pStates->GetSize(), 1);
    PDF::CObjectPtr pState = pStates->GetValue(pStates->GetBegin());
    EXPECT_EQ(pState["ca"]->GetRealValue(), 0.5);
    EXPECT_STREQ(pState["BM"]->GetName(), "Multiply");
}

TEST(GraphicsWriter, InlineImagesKeepWhatTheirDataNeeds) {
    SCreated doc;
    PDF::CGraphics g(doc.m_pDocument.get());
    // Eight one-bit samples fill exactly one byte. A stencil mask has no colour of its own and is
    // painted in the current fill colour, which is why the null paint puts "0.000000 g" before
    // "BI".
    PDF::CObjectPtr pMask = InlineImage("<< /W 8 /H 1 /IM true >>", "\x0F");
    ASSERT_TRUE(g.DrawInlineImage(pMask, nullptr));
    EXPECT_EQ(Written(g), "0.000000 g\nBI\n/W 8\n/H 1\n/BPC 0\n/IM true\nID\n\x0F\nEI\n");
    PDF::CGraphics h(doc.m_pDocument.get());
    // The dictionary comes with full key and filter names and must leave with the short ones. Its
    // data, a single hex byte, is no Flate stream: what matters here is the dictionary written.
    PDF::CObjectPtr pImage =
        InlineImage("<< /Width 2 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceRGB /Filter "
                    "[/ASCIIHexDecode /FlateDecode] "
                    "/DecodeParms [null << /Predictor 2 /Colors 3 /Columns 2 >>] /Decode [1 0 1 0 1 0] >>",
                    "00>");
    ASSERT_TRUE(h.DrawInlineImage(pImage, nullptr));
    const std::string s = Written(h);
    EXPECT_NE(s.find("/W 2\n/H 1\n/BPC 8\n/CS /RGB\n"), std::string::npos) << s;
    EXPECT_NE(s.find("/F [/AHx/Fl]\n"), std::string::npos) << s;
    // The null has to stay. Parameters are matched to filters by position, so without it the
    // predictor would go to the hex filter instead of Flate.
    EXPECT_NE(s.find("/DP [null <<"), std::string::npos) << s;
    EXPECT_NE(s.find("/Predictor 2"), std::string::npos) << s;
    // This Decode array inverts the three components; if it were dropped, the image would show in
    // the opposite colours.
    EXPECT_NE(s.find("/D [1 0 1 0 1 0]\n"), std::string::npos) << s;
    EXPECT_EQ(s.find("/IM"), std::string::npos) << s;
}

TEST(GraphicsWriter, UncolouredPatternsNameTheirBaseSpace) {
    SCreated doc;
    PDF::CDocument* pDocument = doc.m_pDocument.get();
    PDF::CGraphics g(pDocument);
    PDF::CObjectPtr pCell = pDocument->GetFile()->CreateIndirectObject(0, 0, 3);
    PDF::CForm* pForm = g.NewForm(pCell);
    DOC::CColorValue red;
    // Three components select RGB. Only the first is set, and the "1.000000 0.000000 0.000000"
    // expected below relies on the others starting at zero.
    red.m_nCount = 3;
    red.m_aComponents[0] = 1;
    PDF::CTilingPatternPaint* pPaint = g.NewTilingPatternPaint(red, pForm, 10, 10);
    PDF::CPath* pPath = g.NewPath();
    pPath->Rectangle(0, 0, 1, 1);
    g.FillPath(pPath, pPaint, false);
    const std::string s = Written(g);
    PDF::CObjectPtr pSpaces = g.GetResources()["ColorSpace"];
    ASSERT_FALSE(pSpaces.IsNull());
    // The writer chooses the resource names, so the test reads them from the resource dictionaries
    // and builds the expected content from them.
    const std::string space = pSpaces->GetKey(pSpaces->GetBegin());
    PDF::CObjectPtr pSpace = pSpaces->GetValue(pSpaces->GetBegin());
    ASSERT_TRUE(pSpace->IsArray());
    // The second element is the base space. It tells a reader how to take the three numbers that
    // precede the pattern's name in "scn".
    EXPECT_STREQ(pSpace[1]->GetName(), "DeviceRGB");
    PDF::CObjectPtr pPatterns = g.GetResources()["Pattern"];
    const std::string pattern = pPatterns->GetKey(pPatterns->GetBegin());
    EXPECT_EQ(s, "/" + space + " cs\n1.000000 0.000000 0.000000 /" + pattern + " scn\n" +
                     "0.000000 0.000000 1.000000 1.000000 re\nf\n");
    // The paint type is recorded in the cell itself: 2 means that the cell gives only a shape and
    // the colour comes from outside.
    EXPECT_EQ(pCell["PaintType"]->GetIntegerValue(), 2);
    // A coloured pattern goes by the bare Pattern space.
    PDF::CGraphics c(pDocument);
    // A default colour value, with no components set, asks for a coloured pattern.
    PDF::CTilingPatternPaint* pColoured =
        c.NewTilingPatternPaint(DOC::CColorValue(), c.NewForm(pCell), 10, 10);
    c.FillPath(pPath, pColoured, false);
    // The 13 characters run through the slash of the pattern's name, so the check also proves that
    // no colour numbers come between "cs" and the name.
    EXPECT_EQ(Written(c).compare(0, 13, "/Pattern cs\n/"), 0) << Written(c);
}

TEST(GraphicsWriter, TextAndOperators) {
    PDF::InstallContentServices();
    SCreated doc;
    PDF::CDocument* pDocument = doc.m_pDocument.get();
    PDF::CFont* pFont = pDocument->GetHelvetica();
    ASSERT_NE(pFont, nullptr);
    PDF::CGraphics g(pDocument);
    const unsigned short text[] = {'H', 'i', 0};
    ASSERT_TRUE(g.DrawText(text, pFont, nullptr, nullptr, 10, 20, 12, nullptr));
    PDF::CObjectPtr pFonts = g.GetResources()["Font"];
    ASSERT_FALSE(pFonts.IsNull());
    const std::string name = pFonts->GetKey(pFonts->GetBegin());
    // The null paint gives black, 10 and 20 become the "Td" operands and 12 the font size. The
    // font's name is whatever the writer put into the resources.
    EXPECT_EQ(Written(g), "0.000000 g\nBT\n0 Tr\n10.000000 20.000000 Td\n/" + name +
                              " 12.000000 Tf\n0 Tc\n0 Tw\n0 TL\n(Hi) Tj\nET\n");
    PDF::CGraphics simple(pDocument);
    const unsigned short escaped[] = {'a', '(', '\\', 0};
    ASSERT_TRUE(simple.DrawSimpleText(escaped, pFont, nullptr));
    EXPECT_NE(Written(simple).find("(a\\(\\\\) Tj\nET\n"), std::string::npos) << Written(simple);
    EXPECT_FALSE(simple.DrawText(text, nullptr, nullptr, nullptr, 0, 0, 1, nullptr));
    PDF::CGraphics state(pDocument);
    PDF::STextRecord record;
    record.m_dX = 5;
    record.m_dFontSize = 9;
    // The scaling is a factor here but a percentage in the content: 0.5 becomes "50.000000 Tz".
    record.m_dHorizontalScaling = 0.5;
    record.m_pText = text;
    record.m_nCount = 2;
    ASSERT_TRUE(state.DrawTextWithState(&record, pFont, nullptr, nullptr, nullptr, 2));
    // The final argument, 2, is the rendering mode written with "Tr". Fields of the record left
    // unset are expected as zeros. The search stops at the slash because the font's name follows.
    EXPECT_NE(
        Written(state).find("BT\n2 Tr\n0.000000 Tc\n0.000000 Tw\n0.000000 TL\n0.000000 Ts\n50.000000 Tz\n"
                            "5.000000 0.000000 Td\n/"),
        std::string::npos)
        << Written(state);
    EXPECT_NE(Written(state).find(" 9.000000 Tf\n(Hi) Tj\nET\n"), std::string::npos) << Written(state);
    // Operators replay one call each.
    PDF::CGraphics ops(pDocument);
    PDF::CPath* pPath = ops.NewPath();
    pPath->Rectangle(0, 0, 2, 2);
    PDF::CSaveOperator save;
    PDF::CTransformOperator scale(2, 0, 0, 2, 0, 0);
    PDF::CFillOperator fill(pPath, ops.NewGrayPaint(nullptr, 1));
    PDF::CRestoreOperator restore;
    PDF::CSequenceOperator sequence;
    // The sequence holds plain pointers to operators on the stack. They are declared before it and
    // so outlive it. The loop writes them one by one rather than through the sequence.
    sequence.m_operators = {&save, &scale, &fill, &restore};
    for (PDF::COperator* p : sequence.m_operators)
        EXPECT_TRUE(p->Write(ops));
    EXPECT_EQ(Written(ops), "q\n2.000000 0.000000 0.000000 2.000000 0.000000 0.000000 cm\n1.000000 g\n"
                            "0.000000 0.000000 2.000000 2.000000 re\nf\nQ\n");
    // The save and restore above cancelled out, so the stack is empty and the operator passes on
    // the writer's refusal.
    EXPECT_FALSE(restore.Write(ops));
}

std::string Deflate(const std::string& data) {
    // compressBound gives the largest size the result can have. compress then changes n to the
    // size really used, and the string is cut to it.
    uLongf n = compressBound(static_cast<uLong>(data.size()));
    std::string out(n, '\0');
    compress(reinterpret_cast<Bytef*>(out.data()), &n, reinterpret_cast<const Bytef*>(data.data()),
             static_cast<uLong>(data.size()));
    out.resize(n);
    return out;
}

std::string Hex(const std::string& data) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string s;
    // The unsigned type matters: a byte such as 0x80 would be negative as a signed char and its
    // shifted value would index before the table. Here it gives "80". The closing ">" is the hex
    // filter's end marker.
    for (unsigned char c : data) {
        s += kHex[c >> 4];
        s += kHex[c & 15];
    }
    return s + ">";
}

TEST(GraphicsWriter, PagesReadBackAsDrawn) {
    for (const char* sz : {"qpdf --version", "mutool -v", "pdfimages -v"})
        if (tooltest::Shell(std::string(sz) + " >/dev/null 2>&1").m_nExit != 0)
            GTEST_SKIP() << sz << " is not available";
    // Four RGB pixels: red, green, blue and grey. The count of 12 is needed because the second
    // byte is zero, where a plain C string would end.
    const std::string samples("\xFF\x00\x00\x00\xFF\x00\x00\x00\xFF\x80\x80\x80", 12);
    SCreated doc;
    ASSERT_TRUE(doc.m_bCreated);
    ASSERT_TRUE(doc.AppendPages(1));
    PDF::CDocument* pDocument = doc.m_pDocument.get();
    {
        // The inner scope ends the writer and the page handle before the document is finished and
        // read back.
        PDF::CPage page = pDocument->GetPage(1);
        PDF::CGraphics g(page, pDocument);
        PDF::CPath* pPath = g.NewPath();
        pPath->Rectangle(10, 10, 100, 50);
        g.FillPath(pPath, g.NewRGBPaint(nullptr, 1, 0, 0), false);
        PDF::CPath* pLine = g.NewPath();
        pLine->MoveTo(10, 100);
        pLine->LineTo(200, 100);
        g.StrokePath(pLine, g.NewStroke(0, 0, 0, nullptr, 3, 10, 0), g.NewCMYKPaint(nullptr, 0, 1, 0, 0),
                     false);
        g.Save();
        // An image fills the unit square, so this matrix makes it 50 by 50 units with its corner
        // at (300, 300). The save and restore around it keep the matrix from later content.
        const double m[6] = {50, 0, 0, 50, 300, 300};
        g.Concat(m);
        // Filters are listed in decoding order, the reverse of encoding: the samples are deflated
        // first and turned into hex last, so hex comes first in the array.
        PDF::CObjectPtr pImage =
            InlineImage("<< /W 2 /H 2 /BPC 8 /CS /DeviceRGB /F [/AHx /Fl] >>", Hex(Deflate(samples)));
        EXPECT_TRUE(g.DrawInlineImage(pImage, nullptr));
        g.Restore();
    }
    const std::string pdf = doc.Finish();
    // Despite its name this is a prefix for file names, used for the PDF and for pdfimages'
    // output. The process number keeps test programs running at the same time apart.
    const std::string dir = ::testing::TempDir() + "graphics-" + std::to_string(getpid());
    const std::string path = dir + ".pdf";
    std::ofstream(path, std::ios::binary) << pdf;
    EXPECT_EQ(tooltest::Shell("qpdf --check " + tooltest::Quoted(path) + " >/dev/null 2>&1").m_nExit, 0);
    const tooltest::SRun trace = tooltest::Shell("mutool trace " + tooltest::Quoted(path) + " 2>/dev/null");
    EXPECT_NE(trace.m_out.find("<fill_path"), std::string::npos) << trace.m_out;
    EXPECT_NE(trace.m_out.find("colorspace=\"DeviceRGB\" color=\"1 0 0\""), std::string::npos) << trace.m_out;
    EXPECT_NE(trace.m_out.find("linewidth=\"3\""), std::string::npos) << trace.m_out;
    EXPECT_NE(trace.m_out.find("colorspace=\"DeviceCMYK\" color=\"0 1 0 0\""), std::string::npos)
        << trace.m_out;
    EXPECT_NE(trace.m_out.find("<fill_image"), std::string::npos) << trace.m_out;
    ASSERT_EQ(tooltest::Shell("pdfimages " + tooltest::Quoted(path) + " " + tooltest::Quoted(dir) + " 2>&1")
                  .m_nExit,
              0);
    std::ifstream in(dir + "-000.ppm", std::ios::binary);
    std::stringstream ppm;
    ppm << in.rdbuf();
    // A binary PPM of 2 by 2 pixels with maximum 255. After this header come the raw RGB bytes,
    // which must equal the 12 samples put in.
    const std::string header = "P6\n2 2\n255\n";
    ASSERT_EQ(ppm.str().compare(0, header.size(), header), 0) << ppm.str().substr(0, 20);
    EXPECT_EQ(ppm.str().substr(header.size()), samples);
    std::remove(path.c_str());
    std::remove((dir + "-000.ppm").c_str());
}

} // namespace

namespace {

// Text drawn with a subset font made by the creator: the subset written when the document is
// completed holds the glyphs and codes shown, so that readers find an embedded subset, the text
// and its ink.
TEST(GraphicsWriter, DrawnTextSurvivesInALaterSubset) {
    const char* const szDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    if (access(szDejaVu, R_OK) != 0)
        GTEST_SKIP() << "DejaVu Sans is not installed";
    for (const char* sz : {"pdffonts -v", "pdftotext -v"})
        if (tooltest::Shell(std::string(sz) + " >/dev/null 2>&1").m_nExit != 0)
            GTEST_SKIP() << sz << " is not available";
    creatortest::SCreator doc;
    ASSERT_TRUE(doc.m_bCreated);
    BSE::CObjectPtr<BSE::CFileStream> pProgram(new BSE::CFileStream(szDejaVu, BSE::CFileStream::eRead, nullptr));
    PDF::CFont* pFont = doc->CreateFont(pProgram.Get(), nullptr, "WinAnsiEncoding", true, true);
    ASSERT_NE(pFont, nullptr);
    ASSERT_NE(pFont->GetGlyphMap(), nullptr);
    // The glyph number behind the code for "S", needed below to look up that glyph's mark.
    const int nGlyphS = pFont->GetGlyphMap()['S'];
    PDF::CPage page = doc->CreatePage();
    ASSERT_FALSE(page.IsNull());
    page.SetMediaBox(BSE::CRect(0, 0, 300, 100));
    {
        PDF::CGraphics g(page, doc.m_pDocument.get());
        const unsigned short text[] = {'S', 'u', 'b', 's', 'e', 't', ' ', 'k', 'e', 'p', 't', 0};
        ASSERT_TRUE(g.DrawText(text, pFont, nullptr, nullptr, 10, 40, 24, nullptr));
    }
    PDF::CFontProgram* pFontProgram = pFont->GetFontProgram();
    ASSERT_NE(pFontProgram, nullptr);
    // The buffer is indexed by glyph number. Drawing the text must have set the byte for "S" to 1,
    // and the length is checked before that byte is read.
    const unsigned char* pMarks = pFontProgram->GetBuffer();
    ASSERT_NE(pMarks, nullptr);
    ASSERT_LT(nGlyphS, pFontProgram->GetBufferLength());
    EXPECT_EQ(pMarks[nGlyphS], 1);
    EXPECT_TRUE(pFont->GetUsedCodes().Test('S'));
    // "A" does not occur in the text, so its code must stay unmarked; a font that marked all codes
    // would fail here.
    EXPECT_FALSE(pFont->GetUsedCodes().Test('A'));
    ASSERT_TRUE(doc->AppendPage(page));
    // The subset depends on the text shown, so this step has to follow the drawing. Closing comes
    // after it, and only then is the stream read.
    EXPECT_TRUE(doc->CompletePendingObjects());
    doc->Close();
    std::string pdf(static_cast<size_t>(doc.m_pStream->GetLength()), '\0');
    // Goes back to the start, since Read continues from the stream's current position.
    doc.m_pStream->Reset();
    doc.m_pStream->Read(reinterpret_cast<unsigned char*>(pdf.data()), pdf.size());
    const std::string path = ::testing::TempDir() + "graphics-subset-" + std::to_string(getpid()) + ".pdf";
    std::ofstream(path, std::ios::binary) << pdf;
    const tooltest::SRun fonts = tooltest::Shell("pdffonts " + tooltest::Quoted(path) + " 2>&1");
    ASSERT_EQ(fonts.m_nExit, 0) << fonts.m_out;
    // The subset-tagged name, a TrueType font, embedded and subset.
    EXPECT_TRUE(testregex::Search(fonts.m_out, "[A-Z]{6}\\+DejaVuSans +TrueType +WinAnsi +yes +yes"))
        << fonts.m_out;
    const tooltest::SRun text = tooltest::Shell("pdftotext " + tooltest::Quoted(path) + " - 2>&1");
    ASSERT_EQ(text.m_nExit, 0);
    EXPECT_NE(text.m_out.find("Subset kept"), std::string::npos) << text.m_out;
    // The glyphs have their outlines: the text leaves ink on the page.
    if (tooltest::Shell("pdftoppm -v >/dev/null 2>&1").m_nExit == 0) {
        // At 72 dots per inch one pixel stands for one unit, so the page becomes 300 by 100 pixels
        // of one grey byte each, sent to standard output.
        const tooltest::SRun gray = tooltest::Shell("pdftoppm -r 72 -gray -singlefile " + tooltest::Quoted(path) + " 2>/dev/null");
        ASSERT_EQ(gray.m_nExit, 0);
        size_t nHeader = 0;
        // Skips the three header lines (type, size, maximum) and stops on the first pixel. With
        // shorter output the loop ends at the end of the data, no dark pixel is counted and the
        // test fails.
        for (int nLines = 0; nHeader < gray.m_out.size() && nLines < 3; ++nHeader)
            nLines += gray.m_out[nHeader] == '\n';
        int nDark = 0;
        for (size_t i = nHeader; i < gray.m_out.size(); ++i)
            nDark += static_cast<unsigned char>(gray.m_out[i]) < 128;
        // A blank page would give no dark pixels; 24-point text gives well over a hundred of the
        // 30000.
        EXPECT_GT(nDark, 100);
    }
    // After a failure the PDF is left in place so that it can be examined.
    if (!HasFailure())
        std::remove(path.c_str());
}

} // namespace
