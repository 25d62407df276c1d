// Text showing in composite fonts: Unicode text becomes CIDs through the font's Unicode map and
// two-byte codes through its CMap, widths come from /W (and /W2 in vertical writing), a
// symbolic font finds characters in the private-use area, and shown strings move the text
// matrix so that no full Tm is needed after them. Read back by pdftotext.
#include <unistd.h>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "../../common/testregex.h"
#include "../document/document_test_util.h"
#include "../objects/tool_test_util.h"
#include "content_test_util.h"
#include "fonts/programs/fontprogram.h"
#include "pdf/content/contentgeneratorex.h"
#include "pdf/objects/dictionary.h"
#include "streams/memorystream.h"
#include "text/cmaps/cmapencoding.h"
#include "text/cmaps/tounicode.h"
#include "text/encodings/encoding.h"
#include "text/fonts/font.h"

namespace {

using G = PDF::CContentGeneratorEx;

std::string Contents(BSE::CMemoryStream* pStream) {
    std::string s(static_cast<size_t>(pStream->GetLength()), '\0');
    pStream->ReadAt(0, reinterpret_cast<unsigned char*>(s.data()), s.size());
    return s;
}

// A ToUnicode CMap of Identity-H CIDs.
std::string ToUnicodeStream(const std::vector<std::pair<int, unsigned short>>& mappings) {
    PDF::InstallCMapEncodings();
    std::unique_ptr<PDF::CEncoding> enc(PDF::CEncoding::Create("Identity-H", true));
    PDF::CToUnicode map(enc.get());
    for (const auto& m : mappings)
        map.SetUnicode(static_cast<unsigned short>(m.first), m.second);
    map.Compact();
    BSE::CObjectPtr<BSE::CMemoryStream> out(new BSE::CMemoryStream());
    EXPECT_TRUE(map.Write(out.Get(), reinterpret_cast<const unsigned short*>(u"Adobe"), nullptr, 0, false));
    const std::string data = Contents(out.Get());
    return "<< /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
}

// Objects from 6 on: 6 a horizontal Type 0 font, 9 the same CIDFont written vertically,
// 10 a symbolic Type 0 font whose characters lie at U+F000 onwards.
std::vector<std::string> FontObjects() {
    return {
        "<< /Type /Font /Subtype /Type0 /BaseFont /Arial /Encoding /Identity-H /DescendantFonts [7 0 R] "
        "/ToUnicode 8 0 R >>",
        "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /Arial /CIDSystemInfo << /Registry (Adobe) /Ordering "
        "(Identity) /Supplement 0 >> /DW 1000 /W [1 [600 700] 3 5 400] /W2 [1 [-900 300 880]] >>",
        ToUnicodeStream({{1, 'H'}, {2, 0xE9}, {3, 0x4E2D}, {4, 0x2022}, {5, 0x20}}),
        "<< /Type /Font /Subtype /Type0 /BaseFont /Arial /Encoding /Identity-V /DescendantFonts [7 0 R] "
        "/ToUnicode 8 0 R >>",
        "<< /Type /Font /Subtype /Type0 /BaseFont /Sym /Encoding /Identity-H /DescendantFonts [11 0 R] "
        "/ToUnicode 13 0 R >>",
        "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /Sym /CIDSystemInfo << /Registry (Adobe) /Ordering "
        "(Identity) /Supplement 0 >> /FontDescriptor 12 0 R /DW 500 >>",
        "<< /Type /FontDescriptor /FontName /Sym /Flags 4 /FontBBox [0 0 1000 1000] /ItalicAngle 0 /Ascent 800 "
        "/Descent -200 /CapHeight 700 /StemV 80 >>",
        ToUnicodeStream({{5, 0xF041}, {6, 0xF042}}),
        "<< /Type /Font /Subtype /Type0 /BaseFont /Jp /Encoding /UniJIS-UCS2-H /DescendantFonts [15 0 R] >>",
        "<< /Type /Font /Subtype /CIDFontType0 /BaseFont /Jp /CIDSystemInfo << /Registry (Adobe) /Ordering "
        "(Japan1) /Supplement 2 >> /DW 1000 >>",
    };
}

struct SComposite {
    SComposite() : m_opened(contenttest::PagePdf("", "", FontObjects())) {
        PDF::InstallFontObjects();
        m_pHorizontal = m_opened->GetFont(m_opened->GetFile()->GetObject(6, 0));
        m_pVertical = m_opened->GetFont(m_opened->GetFile()->GetObject(9, 0));
        m_pSymbolic = m_opened->GetFont(m_opened->GetFile()->GetObject(10, 0));
        m_pResources = PDF::CObjectPtr(new PDF::CDictionaryObject());
        m_pStream = BSE::CObjectPtr<BSE::CMemoryStream>(new BSE::CMemoryStream());
        m_pGenerator.reset(new G(m_opened.m_pDocument.get(), m_pResources.Get(), m_pStream.Get()));
    }
    std::string Finish() {
        m_pGenerator->Close();
        return Contents(m_pStream.Get());
    }
    doctest::SOpened m_opened;
    PDF::CFont* m_pHorizontal = nullptr;
    PDF::CFont* m_pVertical = nullptr;
    PDF::CFont* m_pSymbolic = nullptr;
    PDF::CObjectPtr m_pResources;
    BSE::CObjectPtr<BSE::CMemoryStream> m_pStream;
    std::unique_ptr<G> m_pGenerator;
};

const unsigned short* U(const char16_t* s) {
    return reinterpret_cast<const unsigned short*>(s);
}

TEST(GeneratorComposite, WidthsComeFromTheCIDFont) {
    SComposite c;
    ASSERT_NE(c.m_pHorizontal, nullptr);
    ASSERT_TRUE(c.m_pHorizontal->IsComposite());
    G& g = *c.m_pGenerator;
    g.SetFont(c.m_pHorizontal);
    EXPECT_FALSE(g.GetRequestedState().m_bVertical);
    g.SetFontSize(10);
    g.SetCharSpacing(1);
    g.SetWordSpacing(2);
    double w[5] = {};
    EXPECT_TRUE(g.GetCharWidths(U(u"H\u00E9\u4E2D "), w, 4, true));
    // 600, 700 and 400 from /W, plus Tc; the space (CID 5, 400 wide) also gets Tw.
    EXPECT_DOUBLE_EQ(w[0], 7);
    EXPECT_DOUBLE_EQ(w[1], 8);
    EXPECT_DOUBLE_EQ(w[2], 5);
    EXPECT_DOUBLE_EQ(w[3], 7);
    // CID input: CID 9 has the default width.
    const unsigned short cids[] = {9};
    EXPECT_TRUE(g.GetCharWidths(cids, w, 1, false));
    EXPECT_DOUBLE_EQ(w[0], 11);
    // A missing character is measured as the bullet (CID 4, 400 wide) and reported.
    EXPECT_FALSE(g.GetCharWidths(U(u"x"), w, 1, true));
    EXPECT_DOUBLE_EQ(w[0], 5);
    g.SetHorizontalScaling(0.5);
    EXPECT_DOUBLE_EQ(g.GetTextWidth(U(u"HH"), 2, true), 7);
}

TEST(GeneratorComposite, ShownTextReadsBackAndMovesTheTextMatrix) {
    SComposite c;
    ASSERT_NE(c.m_pHorizontal, nullptr);
    G& g = *c.m_pGenerator;
    g.SetFont(c.m_pHorizontal);
    g.SetFontSize(10);
    g.SetTextPosition(20, 100);
    EXPECT_TRUE(g.ShowText(U(u"H\u00E9\u4E2D"), nullptr, -1, true));
    EXPECT_DOUBLE_EQ(g.GetRequestedState().m_aTextMatrix[4], 20 + 6 + 7 + 4);
    // Codes shown as a string move the text matrix by their widths: the next text needs no Tm.
    g.ShowString(PDF::CString(std::string("\x00\x01\x00\x02", 4).data(), 4));
    EXPECT_DOUBLE_EQ(g.GetRequestedState().m_aTextMatrix[4], 20 + 17 + 13);
    EXPECT_FALSE(g.ShowText(U(u"x"), nullptr, -1, true));
    const double positions[] = {10, 8};
    EXPECT_TRUE(g.ShowText(U(u"HH"), positions, 2, true));
    g.SetTextPosition(20, 50);
    EXPECT_TRUE(g.ShowText(U(u"\u4E2D"), nullptr, -1, true));
    const std::string content = c.Finish();
    EXPECT_EQ(content.find(" Tm"), std::string::npos) << content;
    // The missing character is written as the bullet; the positions as TJ adjustments.
    EXPECT_NE(content.find("20 100 Td\n<000100020003> Tj\n<00010002> Tj\n<0004> Tj\n"), std::string::npos)
        << content;
    EXPECT_NE(content.find("<0004>"), std::string::npos) << content;
    EXPECT_TRUE(testregex::Search(content, "\\[<0001> ?-400 ?<0001> ?-200\\] ?TJ")) << content;
    EXPECT_NE(content.find("0 -50 TD"), std::string::npos) << content;

    testregex::Groups m;
    ASSERT_TRUE(testregex::Search(content, "/(F\\d+) ", &m));
    if (tooltest::Shell("pdftotext -v >/dev/null 2>&1").m_nExit != 0)
        GTEST_SKIP() << "pdftotext is not installed";
    const std::string pdf = contenttest::PagePdf(content, "/Font << /" + m[1] + " 6 0 R >>", FontObjects());
    const std::string path = ::testing::TempDir() + "generator_composite_" + std::to_string(getpid()) + ".pdf";
    std::ofstream(path, std::ios::binary) << pdf;
    const tooltest::SRun run = tooltest::Shell("pdftotext -raw " + tooltest::Quoted(path) + " - 2>/dev/null");
    std::remove(path.c_str());
    ASSERT_EQ(run.m_nExit, 0);
    // H, e acute, the CJK character, then H e acute, the bullet and HH on the same line.
    EXPECT_NE(run.m_out.find("H\xC3\xA9\xE4\xB8\xAD"), std::string::npos) << run.m_out;
    EXPECT_NE(run.m_out.find("\xE2\x80\xA2"), std::string::npos) << run.m_out;
    EXPECT_NE(run.m_out.find("\n\xE4\xB8\xAD"), std::string::npos) << run.m_out;
}

TEST(GeneratorComposite, VerticalWritingMovesDown) {
    SComposite c;
    ASSERT_NE(c.m_pVertical, nullptr);
    G& g = *c.m_pGenerator;
    g.SetFont(c.m_pVertical);
    EXPECT_TRUE(g.GetRequestedState().m_bVertical);
    g.SetFontSize(10);
    g.SetHorizontalScaling(0.5);
    g.SetTextPosition(100, 100);
    // CID 1 has w1y -900 from /W2, CID 2 the default -1000; Tz does not apply.
    EXPECT_TRUE(g.ShowText(U(u"H\u00E9"), nullptr, -1, true));
    EXPECT_DOUBLE_EQ(g.GetRequestedState().m_aTextMatrix[4], 100);
    EXPECT_DOUBLE_EQ(g.GetRequestedState().m_aTextMatrix[5], 100 - 9 - 10);
    g.ShowString(PDF::CString(std::string("\x00\x01", 2).data(), 2));
    EXPECT_DOUBLE_EQ(g.GetRequestedState().m_aTextMatrix[5], 100 - 28);
    // A string array: strings by their widths, numbers along the y axis without Tz.
    PDF::CContentParserBase::SOperand a[3] = {PDF::CContentParserBase::SOperand(0),
                                              PDF::CContentParserBase::SOperand(-500),
                                              PDF::CContentParserBase::SOperand(0)};
    a[0].m_nType = 6;
    a[0].m_string = PDF::CString(std::string("\x00\x02", 2).data(), 2);
    g.ShowStringArray(a, 2);
    EXPECT_DOUBLE_EQ(g.GetRequestedState().m_aTextMatrix[5], 100 - 28 - 10 + 5);
    EXPECT_DOUBLE_EQ(g.GetRequestedState().m_aTextMatrix[4], 100);
    // Back to a horizontal font.
    g.SetFont(c.m_pHorizontal);
    EXPECT_FALSE(g.GetRequestedState().m_bVertical);
}

TEST(GeneratorComposite, SymbolicFontFindsPrivateUseCharacters) {
    SComposite c;
    ASSERT_NE(c.m_pSymbolic, nullptr);
    ASSERT_TRUE(c.m_pSymbolic->IsSymbolic());
    G& g = *c.m_pGenerator;
    g.SetFont(c.m_pSymbolic);
    g.SetFontSize(10);
    g.SetTextPosition(20, 100);
    EXPECT_TRUE(g.ShowText(U(u"AB"), nullptr, -1, true));
    // Not mapped even at U+F000 onwards, no bullet, space or question mark: CID 0.
    EXPECT_FALSE(g.ShowText(U(u"C"), nullptr, -1, true));
    const std::string content = c.Finish();
    EXPECT_NE(content.find("<00050006>"), std::string::npos) << content;
    EXPECT_NE(content.find("<0000>"), std::string::npos) << content;
}

TEST(GeneratorComposite, CMapGivesTheCodeOfTheCID) {
    SComposite c;
    PDF::CFont* pFont = c.m_opened->GetFont(c.m_opened->GetFile()->GetObject(14, 0));
    ASSERT_NE(pFont, nullptr);
    PDF::CEncoding* pEncoding = pFont->GetEncoding();
    ASSERT_NE(pEncoding, nullptr);
    ASSERT_FALSE(pEncoding->IsIdentity());
    const int nCID = pEncoding->GetCIDFromCode2(0x3042);
    ASSERT_GT(nCID, 0);
    G& g = *c.m_pGenerator;
    g.SetFont(pFont);
    g.SetFontSize(10);
    g.SetTextPosition(20, 100);
    // The CID of HIRAGANA A is written as its two-byte code 0x3042, most significant byte first.
    const unsigned short cid[] = {static_cast<unsigned short>(nCID)};
    EXPECT_TRUE(g.ShowText(cid, nullptr, 1, false));
    EXPECT_DOUBLE_EQ(g.GetRequestedState().m_aTextMatrix[4], 30);
    // A CID the CMap has no code for writes nothing of it and is reported.
    const unsigned short unknown[] = {60000};
    EXPECT_FALSE(g.ShowText(unknown, nullptr, 1, false));
    const std::string content = c.Finish();
    EXPECT_NE(content.find("(0B) Tj"), std::string::npos) << content;
}

std::string FileBytes(const char* szPath) {
    std::ifstream in(szPath, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(GeneratorComposite, EmbeddedProgramLimitsAndMarksGlyphs) {
    const std::string ttf = FileBytes("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
    if (ttf.empty())
        GTEST_SKIP() << "DejaVu Sans is not installed";
    const std::string file = "<< /Length " + std::to_string(ttf.size()) + " >>\nstream\n" + ttf + "\nendstream";
    doctest::SOpened opened(contenttest::PagePdf(
        "", "",
        {"<< /Type /Font /Subtype /Type0 /BaseFont /DejaVuSans /Encoding /Identity-H /DescendantFonts [7 0 R] >>",
         "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /DejaVuSans /CIDSystemInfo << /Registry (Adobe) "
         "/Ordering (Identity) /Supplement 0 >> /FontDescriptor 8 0 R /CIDToGIDMap /Identity >>",
         "<< /Type /FontDescriptor /FontName /DejaVuSans /Flags 32 /FontBBox [0 0 1000 1000] /ItalicAngle 0 "
         "/Ascent 800 /Descent -200 /CapHeight 700 /StemV 80 /FontFile2 9 0 R >>",
         file}));
    PDF::InstallFontObjects();
    PDF::CFont* pFont = opened->GetFont(opened->GetFile()->GetObject(6, 0));
    ASSERT_NE(pFont, nullptr);
    PDF::CFontProgram* pProgram = pFont->GetFontProgram();
    ASSERT_NE(pProgram, nullptr);
    const int nGlyphs = pProgram->GetGlyphCount();
    ASSERT_GT(nGlyphs, 40);
    PDF::CObjectPtr pResources(new PDF::CDictionaryObject());
    BSE::CObjectPtr<BSE::CMemoryStream> pStream(new BSE::CMemoryStream());
    G g(opened.m_pDocument.get(), pResources.Get(), pStream.Get());
    g.SetFont(pFont);
    g.SetFontSize(10);
    g.SetTextPosition(20, 100);
    const unsigned short cids[] = {36, static_cast<unsigned short>(nGlyphs)};
    EXPECT_TRUE(g.ShowText(cids, nullptr, 1, false));
    // A CID beyond the program's glyphs is reported and shown as CID 0.
    EXPECT_FALSE(g.ShowText(cids + 1, nullptr, 1, false));
    g.Close();
    const std::string content = Contents(pStream.Get());
    EXPECT_NE(content.find("<0024> Tj"), std::string::npos) << content;
    EXPECT_NE(content.find("[<0000>] TJ"), std::string::npos) << content;
    const unsigned char* pUsed = pProgram->GetBuffer();
    ASSERT_NE(pUsed, nullptr);
    EXPECT_EQ(pUsed[36], 1);
    EXPECT_EQ(pUsed[0], 1);
    EXPECT_EQ(pUsed[37], 0);
}

} // namespace
