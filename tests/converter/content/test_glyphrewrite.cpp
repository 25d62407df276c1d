// Glyph rewriting of text-showing operators: codes the font preparation renumbered, dropped or set
// aside for outline drawing, width corrections and word spacing, with the glyphs left where the
// input put them (checked by rendering input and output with poppler).
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "../../common/testregex.h"
#include "../../pdf/objects/tool_test_util.h"
#include "../render_util.h"
#include "content_convert_util.h"
#include "converter/content/glyphrewrite.h"
#include "converter/fonts/fontref.h"
#include "fonts/programs/truetypeprogram.h"
#include "pdf/content/contentgeneratorex.h"
#include "pdf/objects/dictionary.h"
#include "streams/memorystream.h"
#include "text/fonts/font.h"

namespace glyphrewritetest {

namespace fs = std::filesystem;
using contentconvtest::CRecordingConverter;
using contentconvtest::SConverted;

const char* const kRewriteFontFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

std::string ReadWholeFile(const char* szPath) {
    std::ifstream file(szPath, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

// Codes 32 and 33 are spaces, 65 and 66 both show A, 67 is a space, 68 D, 69 E.
std::string SimpleFontObjects(std::vector<std::string>& extra) {
    static const std::string program = ReadWholeFile(kRewriteFontFile);
    std::string widths;
    for (int c = 32; c <= 69; ++c) {
        const int w = c == 65 ? 600 : c == 66 ? 500 : c == 67 ? 300 : c == 68 ? 770 : c == 69 ? 632 : 318;
        widths += std::to_string(w) + " ";
    }
    extra.push_back("<< /Type /Font /Subtype /TrueType /BaseFont /DejaVuSans /FirstChar 32 /LastChar 69 /Widths [" +
                    widths +
                    "] /Encoding << /Type /Encoding /BaseEncoding /WinAnsiEncoding /Differences [33 /space 66 /A "
                    "67 /space] >> /FontDescriptor 7 0 R >>");
    extra.push_back("<< /Type /FontDescriptor /FontName /DejaVuSans /Flags 32 /FontBBox [-1021 -463 1793 1232] "
                    "/ItalicAngle 0 /Ascent 928 /Descent -236 /CapHeight 729 /StemV 80 /FontFile2 8 0 R >>");
    extra.push_back(contenttest::Stream("/Length1 " + std::to_string(program.size()), program));
    return "/Font << /F1 6 0 R >>";
}

struct SRewriteCase {
    const char* m_szName;
    std::string m_text; // the operators between "BT /F1 20 Tf 20 100 Td" and "(E) Tj ET"
    std::vector<std::pair<int, int>> m_remap; // remap entries; remapping on when not empty
    std::vector<std::pair<int, int>> m_corrections;
    std::string m_expected; // a regular expression the output content must match
    bool m_bRender;         // the output renders as the input
};

const std::vector<SRewriteCase>& RewriteCases() {
    static const std::vector<SRewriteCase> cases = {
        // Code 65 shows A at 600 units, the program's A is 1401 of 2048 units (684.08203125) wide:
        // the program takes the input's width as the glyph's advance, so the remapped code needs
        // no adjustment to keep the next glyph in its place (the rendering below checks it).
        {"remapped code with the width difference", "[(AD)] TJ", {{65, 66}}, {}, R"(\[\(BD\)\] TJ)", true},
        {"dropped code between two adjustments", "[(D) 120 (CD)] TJ", {{67, -1}}, {}, R"(\[\(D\)-180\(D\)\] TJ)",
         true},
        {"dropped code loses its character spacing", "2 Tc [(D) 120 (CD)] TJ", {{67, -1}}, {},
         R"(\[\(D\)-280\(D\)\] TJ)", true},
        {"outlined code between kept codes", "[(EDE)] TJ", {{68, -70}}, {},
         R"(^BT /DevGrayCS cs ET [^B]* h f BT /F1 20 Tf 20 100 Td \[\(E\)-770\(E\)\] TJ)", true},
        {"all codes outlined", "[(DD)] TJ", {{68, -70}}, {}, R"( h f BT /F1 20 Tf 50\.8 100 Td \[\(E\)\] TJ ET$)", true},
        {"outlined code stays text when the text clips", "4 Tr [(D)] TJ 0 Tr", {{68, -70}}, {},
         R"(^BT /DevGrayCS cs /F1 20 Tf 4 Tr 20 100 Td \[\(D\)\] TJ 0 Tr)", false},
        {"replaced space loses its word spacing", "5 Tw [(D E)] TJ", {{32, 33}}, {}, R"(\[\(D!\)-250\(E\)\] TJ)",
         true},
        {"adjustments of 0.4 vanish, of 0.6 stay", "[(D) 0.4 (E) 0.6 (D)] TJ", {{70, 70}}, {},
         R"(\[\(DE\)0\.6\(D\)\] TJ)", true},
        {"width correction after a kept code", "[(DE)] TJ", {}, {{68, 30}}, R"(\[\(D\)30\(E\)\] TJ)", false},
        // An adjustment beyond the number limit becomes a text position (one farther than any
        // page, as here, is held at the limit).
        {"adjustment beyond the 32-bit bound", "[(D) 1" + std::string(38, '0') + " (CD)] TJ", {{67, -1}}, {},
         R"(\[\(D\)\] TJ 1 0 0 1 -2147483648 100 Tm \[\(D\)\] TJ)", false},
    };
    return cases;
}

// Gray pixels of the first page of the PDF (written to BASE.pdf) rendered by poppler at 72 dpi,
// empty on failure.
std::vector<unsigned char> RenderPage(const std::string& pdf, const std::string& base) {
    {
        std::ofstream file(base + ".pdf", std::ios::binary);
        file << pdf;
    }
    return convtest::RenderGray(base + ".pdf", base);
}

std::function<void(CRecordingConverter&)> Decisions(const SRewriteCase& c) {
    return [&c](CRecordingConverter& converter) {
        for (const auto& pFontRef : converter.m_fontRefs) {
            PDF::CFontRef* pRef = pFontRef.get();
            if (!c.m_remap.empty())
                pRef->EnableRemap(true);
            for (const auto& [nCode, nNew] : c.m_remap)
                if (nCode < static_cast<int>(pRef->GetRemapTable().size()))
                    pRef->Own().m_remap[static_cast<size_t>(nCode)] = nNew;
            if (!c.m_corrections.empty())
                pRef->Own().m_widthCorrections.assign(static_cast<size_t>(std::max(pRef->m_nCodeCount, 256)), 0);
            for (const auto& [nCode, nWidth] : c.m_corrections)
                pRef->Own().m_widthCorrections[static_cast<size_t>(nCode)] = nWidth;
        }
    };
}

TEST(GlyphRewriting, TextArraysKeepTheirGlyphsWhereTheInputHadThem) {
    if (!fs::exists(kRewriteFontFile))
        GTEST_SKIP() << "fonts not installed";
    const bool bRender = fs::exists("/usr/bin/pdftoppm");
    const fs::path dir = fs::temp_directory_path() / ("glyphrewrite-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    int nCase = 0;
    for (const SRewriteCase& c : RewriteCases()) {
        SCOPED_TRACE(c.m_szName);
        std::vector<std::string> extra;
        const std::string resources = SimpleFontObjects(extra);
        const std::string input =
            contenttest::PagePdf("BT /F1 20 Tf 20 100 Td " + c.m_text + " (E) Tj ET", resources, extra);
        SConverted out("", "", {}, PDF::kCompliancePDFA2b, input, Decisions(c));
        ASSERT_TRUE(out.m_pOutput && out.m_pOutput->m_bOpened) << out.m_log.Text();
        EXPECT_TRUE(testregex::Search(out.Content(), c.m_expected)) << out.Content();
        if (!c.m_bRender || !bRender)
            continue;
        const std::string base = (dir / std::to_string(nCase++)).string();
        const std::vector<unsigned char> a = RenderPage(input, base + "-in");
        const std::vector<unsigned char> b = RenderPage(out.m_bytes, base + "-out");
        ASSERT_FALSE(a.empty());
        ASSERT_EQ(a.size(), b.size());
        int nInk = 0, nDifferent = 0;
        for (size_t i = 0; i < a.size(); ++i) {
            nInk += a[i] < 128;
            nDifferent += std::abs(static_cast<int>(a[i]) - static_cast<int>(b[i])) > 96;
        }
        EXPECT_GT(nInk, 40);
        EXPECT_LE(nDifferent, nInk / 50) << out.Content();
    }
    std::error_code ec;
    fs::remove_all(dir, ec);
}

// The same program as a composite font (Identity-H, CIDs are glyphs) with a ToUnicode mapping
// that gives CID 0x41 U+F041 (a private-use mirror of the code) and CID 0x44 U+0044.
std::string CompositeFontObjects(std::vector<std::string>& extra) {
    static const std::string program = ReadWholeFile(kRewriteFontFile);
    extra.push_back("<< /Type /Font /Subtype /Type0 /BaseFont /DejaVuSans /Encoding /Identity-H "
                    "/DescendantFonts [7 0 R] /ToUnicode 9 0 R >>");
    extra.push_back("<< /Type /Font /Subtype /CIDFontType2 /BaseFont /DejaVuSans /CIDSystemInfo << /Registry "
                    "(Adobe) /Ordering (Identity) /Supplement 0 >> /DW 600 /CIDToGIDMap /Identity "
                    "/FontDescriptor 8 0 R >>");
    extra.push_back("<< /Type /FontDescriptor /FontName /DejaVuSans /Flags 32 /FontBBox [-1021 -463 1793 1232] "
                    "/ItalicAngle 0 /Ascent 928 /Descent -236 /CapHeight 729 /StemV 80 /FontFile2 10 0 R >>");
    const std::string cmap = "/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CMapName /T def "
                             "/CMapType 2 def 1 begincodespacerange <0000> <FFFF> endcodespacerange "
                             "2 beginbfchar <0041> <F041> <0044> <0044> endbfchar endcmap CMapName currentdict "
                             "/CMap defineresource pop end end";
    extra.push_back(contenttest::Stream("", cmap));
    extra.push_back(contenttest::Stream("/Length1 " + std::to_string(program.size()), program));
    return "/Font << /F1 6 0 R >>";
}

size_t CountOf(const std::vector<std::string>& texts, const std::string& text) {
    size_t n = 0;
    for (const std::string& t : texts)
        n += t.find(text) != std::string::npos;
    return n;
}

// Codes beyond the prepared code count are outlines when their Unicode is no real character;
// an odd last byte is removed with its event, once.
TEST(GlyphRewriting, CompositeCodesByTheirUnicodeAndInvalidBytes) {
    if (!fs::exists(kRewriteFontFile))
        GTEST_SKIP() << "fonts not installed";
    const auto smallCount = [](CRecordingConverter& converter) {
        for (const auto& pRef : converter.m_fontRefs)
            pRef->m_nCodeCount = 0x30;
    };
    std::vector<std::string> extra;
    const std::string resources = CompositeFontObjects(extra);
    {
        SConverted out("", "", {}, PDF::kCompliancePDFA2b,
                       contenttest::PagePdf("BT /F1 20 Tf 20 100 Td [<00440041>] TJ <0044> Tj ET", resources, extra),
                       smallCount);
        ASSERT_TRUE(out.m_pOutput && out.m_pOutput->m_bOpened) << out.m_log.Text();
        // D stays text, the code with U+F041 becomes its outline; the D after it keeps its place.
        EXPECT_TRUE(testregex::Search(out.Content(), R"(^BT /DevGrayCS cs ET 32\.99\d* 96\.\d+ m .* h f BT /F1 20 Tf 20 100 Td \[<0044>-600\] TJ \[<0044>\] TJ ET$)"))
            << out.Content();
    }
    {
        // In vertical writing the outline stands at the pen less the glyph's position vector (DW
        // 600, no DW2: 300 880), the pen one em (20) down after the D: its glyph box starts 6 to
        // the left and 17.6 below where it does in horizontal writing.
        std::vector<std::string> vertical = extra;
        vertical[0].replace(vertical[0].find("/Identity-H"), 11, "/Identity-V");
        SConverted out("", "", {}, PDF::kCompliancePDFA2b,
                       contenttest::PagePdf("BT /F1 20 Tf 20 100 Td [<00440041>] TJ ET", resources, vertical),
                       smallCount);
        ASSERT_TRUE(out.m_pOutput && out.m_pOutput->m_bOpened) << out.m_log.Text();
        EXPECT_TRUE(testregex::Search(out.Content(), R"(^BT /DevGrayCS cs ET 14\.99\d* 58\.\d+ m .* h f BT )"))
            << out.Content();
    }
    {
        SConverted out("", "", {}, PDF::kCompliancePDFA2b,
                       contenttest::PagePdf("BT /F1 20 Tf 20 100 Td [<004400>] TJ ET", resources, extra));
        ASSERT_TRUE(out.m_pOutput && out.m_pOutput->m_bOpened) << out.m_log.Text();
        EXPECT_EQ(CountOf(out.m_events, "Remove invalid string in text-showing operator with font 'DejaVuSans"), 1u)
            << out.m_log.Text();
        EXPECT_TRUE(testregex::Search(out.Content(), R"(\[<0044>-\d+\] TJ ET$)")) << out.Content();
    }
    {
        // Invisible text records no event.
        SConverted out("", "", {}, PDF::kCompliancePDFA2b,
                       contenttest::PagePdf("BT /F1 20 Tf 3 Tr 20 100 Td [<004400>] TJ ET", resources, extra));
        ASSERT_TRUE(out.m_pOutput && out.m_pOutput->m_bOpened) << out.m_log.Text();
        EXPECT_EQ(CountOf(out.m_events, "Remove invalid string in text-showing operator"), 0u) << out.m_log.Text();
    }
}

// Codes that the font's encoding rejects (a CMap whose two-byte codes end at <7FFF>), and a
// last byte of a string that no second one completes, show no glyph in viewers: they are removed with their
// event and the glyphs after them keep their places. (The copy wrote code 0 in
// their place, whose glyph the output font may lack: the output failed its own analysis.)
TEST(GlyphRewriting, InvalidCodesAreRemovedAndTheGlyphsAfterThemKeepTheirPlaces) {
    if (!fs::exists(kRewriteFontFile))
        GTEST_SKIP() << "fonts not installed";
    std::vector<std::string> extra;
    const std::string resources = CompositeFontObjects(extra);
    extra[0].replace(extra[0].find("/Identity-H"), 11, "11 0 R");
    extra.push_back(contenttest::Stream(
        "/Type /CMap /CMapName /Low /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >>",
        "/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CMapName /Low def /CMapType 1 def "
        "1 begincodespacerange <0000> <7FFF> endcodespacerange 1 begincidrange <0000> <7FFF> 0 endcidrange "
        "endcmap CMapName currentdict /CMap defineresource pop end end"));
    const struct {
        const char* m_szName;
        const char* m_szText;
        const char* m_szExpected;
    } cases[] = {
        // The removed code's width (DW 600) and its character spacing move the next glyph.
        {"a rejected two-byte code", "2 Tc [<00448041> -100 <0044>] TJ", R"(\[<0044>-800<0044>\] TJ ET$)"},
        {"an incomplete last code", "[<004480>] TJ <0044> Tj", R"(\[<0044>-600\] TJ \[<0044>\] TJ ET$)"},
        {"only rejected codes", "[<8041FFFF>] TJ <0044> Tj", R"(^BT /DevGrayCS cs /F1 20 Tf 44 100 Td \[<0044>\] TJ ET$)"},
        // Each string's codes are read by themselves: the last byte of a string and the first
        // of the next make no code (the copy read them as one, a code the input did not show).
        {"incomplete last codes of strings", "[<004400> <44> <0044>] TJ", R"(\[<0044>-1200<0044>\] TJ ET$)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.m_szName);
        SConverted out("", "", {}, PDF::kCompliancePDFA2b,
                       contenttest::PagePdf(std::string("BT /F1 20 Tf 20 100 Td ") + c.m_szText + " ET", resources, extra));
        ASSERT_TRUE(out.m_pOutput && out.m_pOutput->m_bOpened) << out.m_log.Text();
        EXPECT_TRUE(testregex::Search(out.Content(), c.m_szExpected)) << out.Content();
        EXPECT_EQ(out.Content().find("<0000"), std::string::npos) << out.Content();
        EXPECT_EQ(CountOf(out.m_events, "Remove invalid string in text-showing operator with font 'DejaVuSans"), 1u)
            << out.m_log.Text();
    }
}

// A program whose glyph 1 is a compound of itself and the square glyph 2.
class CSelfCompoundProgram : public PDF::CFontProgramTrueType {
public:
    CSelfCompoundProgram() {
        m_self.Add(1, 0, 0);
        m_self.Add(2, 5, 0);
        m_square.Allocate(4, 0);
        m_square.AddPoint(PDF::CFontProgram::kMove, 0, 0);
        m_square.AddPoint(PDF::CFontProgram::kLine, 10, 0);
        m_square.AddPoint(PDF::CFontProgram::kLine, 10, 10);
        m_square.AddPoint(PDF::CFontProgram::kLine, 0, 10);
    }
    int GetGlyphCount() override { return 3; }
    const COutline* GetOutline(int glyph, bool) override {
        return glyph == 1 ? static_cast<const COutline*>(&m_self) : glyph == 2 ? &m_square : nullptr;
    }

private:
    CCompound m_self;
    CPath m_square;
};

struct SPathWriter {
    PDF::CObjectPtr m_pResources{new PDF::CDictionaryObject()};
    BSE::CObjectPtr<BSE::CMemoryStream> m_pStream{new BSE::CMemoryStream()};
    std::unique_ptr<PDF::CContentGeneratorEx> m_pGen;
    explicit SPathWriter(PDF::CDocument* pDocument)
        : m_pGen(new PDF::CContentGeneratorEx(pDocument, m_pResources.Get(), m_pStream.Get())) {}
    std::string Content() {
        m_pGen->Close();
        std::string s(static_cast<size_t>(m_pStream->GetLength()), '\0');
        m_pStream->ReadAt(0, reinterpret_cast<unsigned char*>(s.data()), s.size());
        return s;
    }
};

TEST(GlyphRewriting, OutlinesAreMappedClosedBoundedAndPaintedByTheRenderingMode) {
    SConverted page("");
    ASSERT_TRUE(page.m_pOutput && page.m_pOutput->m_bOpened);
    PDF::CDocument* pDocument = page.m_pOutput->m_pDocument.get();
    CSelfCompoundProgram program;
    const double scale[6] = {2, 0, 0, 2, 1, 0};
    {
        SPathWriter writer(pDocument);
        bool bStarted = false;
        PDF::AppendGlyphOutline(writer.m_pGen.get(), scale, &program, bStarted, 2);
        PDF::PaintGlyphPath(writer.m_pGen.get(), true);
        EXPECT_TRUE(bStarted);
        EXPECT_NE(writer.Content().find("1 0 m\n21 0 l\n21 20 l\n1 20 l\nh\nf\n"), std::string::npos)
            << writer.Content();
    }
    {
        // The compound that contains itself ends at the depth bound.
        SPathWriter writer(pDocument);
        bool bStarted = false;
        PDF::AppendGlyphOutline(writer.m_pGen.get(), scale, &program, bStarted, 1);
        PDF::PaintGlyphPath(writer.m_pGen.get(), true);
        EXPECT_EQ(testregex::All(writer.Content(), " m\n").size(), static_cast<size_t>(PDF::kMaxGlyphOutlineDepth));
    }
    const std::vector<std::pair<int, std::string>> modes = {{0, "h\nf\n"},    {1, "s\n"},     {2, "b\n"},
                                                            {3, "h\nn\n"},    {4, "h\nW\nf\n"}, {5, "W\ns\n"},
                                                            {6, "W\nb\n"},    {7, "W\nn\n"}, {-1, "h\nf\n"}};
    for (const auto& [nMode, paint] : modes) {
        SCOPED_TRACE(nMode);
        SPathWriter writer(pDocument);
        writer.m_pGen->SetTextRenderingMode(nMode);
        bool bStarted = false;
        PDF::AppendGlyphOutline(writer.m_pGen.get(), scale, &program, bStarted, 2);
        PDF::PaintGlyphPath(writer.m_pGen.get(), true);
        const std::string content = writer.Content();
        EXPECT_EQ(content.substr(content.size() - std::min(content.size(), paint.size())), paint) << content;
    }
}

} // namespace glyphrewritetest
