// Text showing against the embedded program of the font: a code whose glyph the program lacks
// (or whose glyph is .notdef where that must be avoided) is replaced like a missing character,
// a replacement must itself have a usable glyph, shown glyphs are marked in the program's usage
// buffer, and a locked simple font records the codes shown.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "../../base/trace_capture.h"
#include "../document/document_test_util.h"
#include "content_test_util.h"
#include "fonts/programs/fontprogram.h"
#include "pdf/creator/creator.h"
#include "pdf/content/contentgeneratorex.h"
#include "pdf/objects/dictionary.h"
#include "streams/memorystream.h"
#include "text/fonts/font.h"

namespace {

using G = PDF::CContentGeneratorEx;

// The tests need real font programs from the system and skip themselves where either of these two
// is absent.
const char kTrueTypePath[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const char kType1Path[] = "/usr/share/fonts/type1/urw-base35/NimbusSans-Regular.t1";
const char kComponent[] = "PDF Content Generator";

// A file that cannot be opened gives an empty string, which the fixture takes as "not installed".
std::string FileBytes(const char* szPath) {
    std::ifstream in(szPath, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string Contents(BSE::CMemoryStream* pStream) {
    std::string s(static_cast<size_t>(pStream->GetLength()), '\0');
    pStream->ReadAt(0, reinterpret_cast<unsigned char*>(s.data()), s.size());
    return s;
}

// 224 entries, one for each code from FirstChar 32 to LastChar 255 in the font dictionaries below.
std::string Widths() {
    std::string w = "[";
    for (int i = 32; i <= 255; ++i)
        w += "500 ";
    return w + "]";
}

// A one-byte ToUnicode CMap mapping code 0x95 to the bullet.
std::string BulletToUnicode() {
    const std::string data =
        "/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CMapName /Test def /CMapType 2 def\n"
        "1 begincodespacerange <00> <FF> endcodespacerange\n"
        "1 beginbfchar <95> <2022> endbfchar\n"
        "endcmap CMapName currentdict /CMap defineresource pop end end";
    return contenttest::Stream("", data);
}

// Objects from 6 on:
//  6 a Type 1 font over WinAnsiEncoding, Nimbus Sans embedded, whose code 128 names a glyph the
//    program lacks (Ohorn) and code 31 names .notdef;
//  9 the same with the bullet's code 149 naming the missing glyph, kept as the bullet by the
//    ToUnicode map (so the bullet's glyph is unusable);
//  13 a Type 0 font (Identity-H, CIDs are glyphs) with DejaVu Sans embedded, whose ToUnicode
//    gives the bullet a CID beyond the program's glyphs and the space CID 3.
std::vector<std::string> FontObjects(const std::string& type1, const std::string& trueType, int nGlyphs) {
    // Left without its closing brackets, so that each use can add its own font file entry.
    const std::string descriptor =
        "<< /Type /FontDescriptor /FontName /Test /Flags 32 /FontBBox [0 0 1000 1000] /ItalicAngle 0 "
        "/Ascent 800 /Descent -200 /CapHeight 700 /StemV 80 ";
    char bullet[8];
    // Five beyond the glyph count is a CID with no glyph, whatever the installed version of the
    // font. It is written as the four hex digits that the two-byte codespace needs.
    std::snprintf(bullet, sizeof(bullet), "%04X", nGlyphs + 5);
    // Three characters are mapped: the bullet, the space at CID 3 and A at CID 0x24. Any other
    // character, such as x, has no code in this font.
    const std::string cmap =
        "/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CMapName /Test def /CMapType 2 def\n"
        "1 begincodespacerange <0000> <FFFF> endcodespacerange\n"
        "3 beginbfchar <" + std::string(bullet) + "> <2022> <0003> <0020> <0024> <0041> endbfchar\n"
        "endcmap CMapName currentdict /CMap defineresource pop end end";
    // Ends just before the Differences array; each font adds its own array and closes both
    // dictionaries.
    const std::string simple =
        "<< /Type /Font /Subtype /Type1 /BaseFont /NimbusSans-Regular /FirstChar 32 /LastChar 255 /Widths " +
        Widths() + " /Encoding << /Type /Encoding /BaseEncoding /WinAnsiEncoding /Differences ";
    // The position in this list decides the object number, starting at 6, and references such as 7
    // 0 R are written out. An entry inserted in the middle would shift every reference behind it.
    return {
        simple + "[31 /.notdef 128 /Ohorn] >> /FontDescriptor 7 0 R >>",
        descriptor + "/FontFile 8 0 R >>",
        contenttest::Stream("", type1),
        simple + "[149 /Ohorn] >> /ToUnicode 12 0 R /FontDescriptor 10 0 R >>",
        descriptor + "/FontFile 11 0 R >>",
        contenttest::Stream("", type1),
        BulletToUnicode(),
        "<< /Type /Font /Subtype /Type0 /BaseFont /DejaVuSans /Encoding /Identity-H /DescendantFonts [14 0 R] "
        "/ToUnicode 17 0 R >>",
        "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /DejaVuSans /CIDSystemInfo << /Registry (Adobe) "
        "/Ordering (Identity) /Supplement 0 >> /FontDescriptor 15 0 R /CIDToGIDMap /Identity /DW 600 >>",
        descriptor + "/FontFile2 16 0 R >>",
        contenttest::Stream("", trueType),
        contenttest::Stream("", cmap),
    };
}

// The glyph count of the program, read once.
int GlyphCount(const std::string& program) {
    BSE::CObjectPtr<BSE::CMemoryStream> s(new BSE::CMemoryStream());
    s->Write(reinterpret_cast<const unsigned char*>(program.data()), program.size());
    // Writing leaves the stream at its end; the program has to be read from the start.
    s->Reset();
    std::unique_ptr<PDF::CFontProgram> p(PDF::CFontProgram::Create(s.Get(), nullptr, true));
    // Zero stands for a program that could not be read. The check for more than 1000 glyphs then
    // fails instead of the cases running on meaningless CIDs.
    return p != nullptr ? p->GetGlyphCount() : 0;
}

// Opens a document with the three fonts and sets up a generator for it. If a font file is absent,
// m_program stays empty and the pointers null, so every test must check m_program before using
// anything else.
struct SFixture {
    explicit SFixture(PDF::TPDFCompliance nCode = 0) {
        m_program = FileBytes(kTrueTypePath);
        const std::string type1 = FileBytes(kType1Path);
        if (m_program.empty() || type1.empty()) {
            m_program.clear();
            return;
        }
        // The count is needed before the document is built, as the composite font's ToUnicode map
        // is made from it.
        m_nGlyphs = GlyphCount(m_program);
        m_opened.reset(
            new doctest::SOpened(contenttest::PagePdf("", "", FontObjects(type1, m_program, m_nGlyphs))));
        // The compliance is set before the generator is created and before a font is loaded. Zero
        // leaves the document as it was opened.
        if (nCode != 0)
            (*m_opened)->SetCompliance(nCode);
        PDF::InstallContentServices();
        PDF::InstallCreatorServices();
        m_pStream = BSE::CObjectPtr<BSE::CMemoryStream>(new BSE::CMemoryStream());
        m_pResources = PDF::CObjectPtr(new PDF::CDictionaryObject());
        m_pGenerator.reset(new G(m_opened->m_pDocument.get(), m_pResources.Get(), m_pStream.Get()));
    }
    // Takes the object number given in the list above FontObjects: 6, 9 or 13.
    PDF::CFont* Font(int nObject) { return (*m_opened)->GetFont((*m_opened)->GetFile()->GetObject(nObject, 0)); }
    // The content after the font and position lines.
    std::string Text() {
        // Closes the generator, so this comes after the last text has been shown; the ET it writes
        // is part of the result.
        m_pGenerator->Close();
        const std::string s = Contents(m_pStream.Get());
        // Everything up to the first Td is cut, which removes the font name chosen by the
        // generator and allows exact comparison.
        const size_t n = s.find("Td\n");
        return n == std::string::npos ? s : s.substr(n + 3);
    }
    std::string m_program;
    int m_nGlyphs = 0;
    std::unique_ptr<doctest::SOpened> m_opened;
    BSE::CObjectPtr<BSE::CMemoryStream> m_pStream;
    PDF::CObjectPtr m_pResources;
    // Declared last and so destroyed first, while the document, the resources and the stream it
    // points to still exist.
    std::unique_ptr<G> m_pGenerator;
};

// A row gives the font by object number, the input as Unicode or as codes, and the expected
// content without the closing ET. A null trace also demands that no message beginning with "Font"
// is written.
struct SCase {
    const char* m_szName;
    PDF::TPDFCompliance m_nCode;
    int m_nFont;
    std::u16string m_text;
    bool m_bUnicode;
    bool m_bResult;
    const char* m_szExpected;
    // The trace written, or none.
    const char* m_szTrace;
};

class ChecksGlyphs : public ::testing::TestWithParam<SCase> {};

TEST_P(ChecksGlyphs, ReplacesWhatTheProgramCannotShow) {
    const SCase& c = GetParam();
    // Starts capturing before the fixture exists, so that messages from the loading of the font
    // are seen too.
    pdfa_test::CTraceCapture trace;
    SFixture f(c.m_nCode);
    if (f.m_program.empty())
        GTEST_SKIP() << "DejaVu Sans or Nimbus Sans is not installed";
    ASSERT_GT(f.m_nGlyphs, 1000);
    PDF::CFont* pFont = f.Font(c.m_nFont);
    ASSERT_NE(pFont, nullptr);
    // Without an embedded program there would be no glyphs to check the codes against, and the
    // cases would prove nothing.
    ASSERT_NE(pFont->GetFontProgram(), nullptr);
    G& g = *f.m_pGenerator;
    g.SetFont(pFont);
    g.SetFontSize(10);
    g.SetTextPosition(10, 10);
    EXPECT_EQ(g.ShowText(reinterpret_cast<const unsigned short*>(c.m_text.data()), nullptr,
                         static_cast<int>(c.m_text.size()), c.m_bUnicode),
              c.m_bResult);
    EXPECT_EQ(f.Text(), std::string(c.m_szExpected) + "ET\n");
    if (c.m_szTrace != nullptr)
        EXPECT_TRUE(trace.Has("D", kComponent, c.m_szTrace)) << c.m_szTrace;
    else
        EXPECT_FALSE(trace.HasPrefix(kComponent, "Font"));
}

std::string CaseName(const ::testing::TestParamInfo<SCase>& info) { return info.param.m_szName; }

// U+01A0 is Ohorn, which font 6 encodes as code 128 but its program lacks, so the bullet 127
// (0x7F) is shown. U+012C given as a code is 300, beyond the 256 codes of a simple font. In font 9
// the bullet itself has no glyph, and the space takes over. In font 13 x has no code and the
// bullet's CID lies beyond the glyphs, which again leaves the space, CID 3.
INSTANTIATE_TEST_SUITE_P(
    Generator, ChecksGlyphs,
    ::testing::Values(
        SCase{"GlyphsPresent", 0, 6, u"AB", true, true, "(AB) Tj\n", nullptr},
        // The bullet is WinAnsiEncoding's code 127.
        SCase{"GlyphMissingIsBullet", 0, 6, u"A\u01A0", true, false, "<417F> Tj\n",
              "Font program does not contain glyph for Unicode U+01A0"},
        SCase{"CodeGlyphMissingIsBullet", 0, 6, u"\u0080", false, false, "<7F> Tj\n",
              "Font program does not contain glyph for code U+0080"},
        SCase{"NotdefGlyphShownElsewhere", 0, 6, u"\u001F", false, true, "<1F> Tj\n", nullptr},
        SCase{"NotdefGlyphAvoidedUnderPdfA2", PDF::kCompliancePDFA2b, 6, u"\u001F", false, false, "<7F> Tj\n",
              "Font program does not contain glyph for code U+001F"},
        SCase{"CodeBeyondTheTable", 0, 6, u"\u012C", false, false, "<7F> Tj\n",
              "Font's encoding does not contain Unicode U+012C"},
        SCase{"UnusableBulletGivesSpace", 0, 9, u"A\u2022", true, false, "(A ) Tj\n",
              "Font program does not contain glyph for Unicode U+2022"},
        SCase{"CompositeFallbackNeedsAGlyph", 0, 13, u"x", true, false, "<0003> Tj\n",
              "Font encoding does not contain Unicode U+0078"}),
    CaseName);

TEST(GeneratorGlyphs, ShownGlyphsAndCodesAreMarked) {
    SFixture f;
    if (f.m_program.empty())
        GTEST_SKIP() << "DejaVu Sans or Nimbus Sans is not installed";
    PDF::CFont* pFont = f.Font(6);
    ASSERT_NE(pFont, nullptr);
    PDF::CFontProgram* pProgram = pFont->GetFontProgram();
    ASSERT_NE(pProgram, nullptr);
    // Maps a character code to a glyph index of the program. The usage buffer is indexed by glyph,
    // the set of used codes by code.
    const unsigned short* pMap = pFont->GetGlyphMap();
    ASSERT_NE(pMap, nullptr);
    const int nBulletCode = pFont->GetToUnicode()->GetCode(0x2022);
    ASSERT_EQ(nBulletCode, 127);
    const int nA = pMap['A'], nB = pMap['B'], nBullet = pMap[nBulletCode];
    // Glyph 0 is .notdef, so A must lie above it for the mark to mean anything.
    ASSERT_GT(nA, 0);
    ASSERT_LT(nBullet, pProgram->GetGlyphCount());
    // The font's object is locked while it is written: the codes shown are recorded too.
    ASSERT_TRUE(f.Font(6)->GetObject()->Lock());
    G& g = *f.m_pGenerator;
    g.SetFont(pFont);
    g.SetFontSize(10);
    g.SetTextPosition(10, 10);
    // The missing Ohorn is replaced, hence false. The replacement is what gets marked, not the
    // character asked for.
    EXPECT_FALSE(g.ShowText(reinterpret_cast<const unsigned short*>(u"A\u01A0"), nullptr, -1, true));
    // Widths are measured without marking anything.
    EXPECT_TRUE(g.GetTextWidth(reinterpret_cast<const unsigned short*>(u"B"), -1, true) > 0);
    const unsigned char* pUsed = pProgram->GetBuffer();
    ASSERT_NE(pUsed, nullptr);
    EXPECT_EQ(pUsed[nA], 1);
    EXPECT_EQ(pUsed[nBullet], 1);
    // B was measured but not shown. Marking it would count a glyph as used that no content needs.
    EXPECT_EQ(pUsed[nB], 0);
    const CCodeSet& codes = pFont->GetUsedCodes();
    ASSERT_EQ(pFont->GetCodeCount(), 256);
    EXPECT_TRUE(codes.Test('A'));
    EXPECT_TRUE(codes.Test(nBulletCode));
    // Code 128 was looked up and rejected, so it must not count as shown.
    EXPECT_FALSE(codes.Test(128));
    EXPECT_FALSE(codes.Test('B'));
    // Pairs with the Lock above, before the fixture releases the document.
    pFont->GetObject()->Unlock();
}

TEST(GeneratorGlyphs, UnlockedFontsRecordNoCodes) {
    SFixture f(PDF::kCompliancePDFA2b);
    if (f.m_program.empty())
        GTEST_SKIP() << "DejaVu Sans or Nimbus Sans is not installed";
    PDF::CFont* pFont = f.Font(6);
    ASSERT_NE(pFont, nullptr);
    G& g = *f.m_pGenerator;
    g.SetFont(pFont);
    g.SetFontSize(10);
    g.SetTextPosition(10, 10);
    // A dropped code 0 marks nothing; the glyphs after it are.
    const unsigned short codes[] = {0, 'A'};
    EXPECT_TRUE(g.ShowText(codes, nullptr, 2, false));
    EXPECT_EQ(f.Text(), "[(A)] TJ\nET\n");
    // The same kind of text as in the test above, but without the lock: the glyph is still marked,
    // the code is not recorded.
    EXPECT_EQ(pFont->GetUsedCodes().CountSet(), 0);
    const unsigned char* pUsed = pFont->GetFontProgram()->GetBuffer();
    EXPECT_EQ(pUsed[pFont->GetGlyphMap()['A']], 1);
    EXPECT_EQ(pUsed[0], 0);
}

TEST(GeneratorGlyphs, CompositeCIDsMarkTheirGlyphs) {
    SFixture f(PDF::kCompliancePDFA2b);
    if (f.m_program.empty())
        GTEST_SKIP() << "DejaVu Sans or Nimbus Sans is not installed";
    PDF::CFont* pFont = f.Font(13);
    ASSERT_NE(pFont, nullptr);
    G& g = *f.m_pGenerator;
    g.SetFont(pFont);
    g.SetFontSize(10);
    g.SetTextPosition(10, 10);
    // Both characters are found through the ToUnicode map, A as CID 0x24 and the space as CID 3.
    EXPECT_TRUE(g.ShowText(reinterpret_cast<const unsigned short*>(u"A "), nullptr, -1, true));
    // CID input beyond the glyphs is CID 0, which falls back under notdef avoidance.
    const unsigned short beyond[] = {static_cast<unsigned short>(f.m_nGlyphs)};
    EXPECT_FALSE(g.ShowText(beyond, nullptr, 1, false));
    EXPECT_EQ(f.Text(), "<00240003> Tj\n<0003> Tj\nET\n");
    const unsigned char* pUsed = pFont->GetFontProgram()->GetBuffer();
    // CIDToGIDMap is Identity, so the CID in the content is also the index in the usage buffer.
    EXPECT_EQ(pUsed[0x24], 1);
    EXPECT_EQ(pUsed[3], 1);
    // The CID that fell back to 0 was never shown, so .notdef must remain unmarked.
    EXPECT_EQ(pUsed[0], 0);
}

} // namespace
