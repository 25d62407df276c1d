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
#include "content_convert_util.h"
#include "converter/content/glyphrewrite.h"
#include "converter/fonts/fontref.h"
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
        {"remapped code with the width difference", "[(AD)] TJ", {{65, 66}}, {}, R"(\[\(B\)-100\(D\)\] TJ)", true},
        {"dropped code between two adjustments", "[(D) 120 (CD)] TJ", {{67, -1}}, {}, R"(\[\(D\)-180\(D\)\] TJ)",
         true},
        {"dropped code loses its character spacing", "2 Tc [(D) 120 (CD)] TJ", {{67, -1}}, {},
         R"(\[\(D\)-280\(D\)\] TJ)", true},
        {"outlined code between kept codes", "[(EDE)] TJ", {{68, -70}}, {},
         R"(^BT /DevGrayCS cs ET /F1 20 Tf [^B]* h f BT 20 100 Td \[\(E\)-770\(E\)\] TJ)", true},
        {"all codes outlined", "[(DD)] TJ", {{68, -70}}, {}, R"( h f BT 50\.8 100 Td \[\(E\)\] TJ ET$)", true},
        {"outlined code stays text when the text clips", "4 Tr [(D)] TJ 0 Tr", {{68, -70}}, {},
         R"(^BT /DevGrayCS cs /F1 20 Tf 4 Tr 20 100 Td \[\(D\)\] TJ 0 Tr)", false},
        {"replaced space loses its word spacing", "5 Tw [(D E)] TJ", {{32, 33}}, {}, R"(\[\(D!\)-250\(E\)\] TJ)",
         true},
        {"adjustments of 0.4 vanish, of 0.6 stay", "[(D) 0.4 (E) 0.6 (D)] TJ", {{70, 70}}, {},
         R"(\[\(DE\)0\.6\(D\)\] TJ)", true},
        {"width correction after a kept code", "[(DE)] TJ", {}, {{68, 30}}, R"(\[\(D\)30\(E\)\] TJ)", false},
    };
    return cases;
}

// Gray pixels of the first page rendered by poppler at 72 dpi, empty on failure.
std::vector<unsigned char> RenderPage(const std::string& pdf, const std::string& base) {
    {
        std::ofstream file(base + ".pdf", std::ios::binary);
        file << pdf;
    }
    tooltest::RunProcess({"/usr/bin/pdftoppm", "-r", "72", "-gray", "-singlefile", base + ".pdf", base});
    std::ifstream file(base + ".pgm", std::ios::binary);
    std::string magic;
    int w = 0, h = 0, max = 0;
    file >> magic >> w >> h >> max;
    file.get();
    if (magic != "P5" || w <= 0 || h <= 0 || max != 255)
        return {};
    std::vector<unsigned char> pixels(static_cast<size_t>(w) * static_cast<size_t>(h));
    file.read(reinterpret_cast<char*>(pixels.data()), static_cast<std::streamsize>(pixels.size()));
    return file ? pixels : std::vector<unsigned char>();
}

std::function<void(CRecordingConverter&)> Decisions(const SRewriteCase& c) {
    return [&c](CRecordingConverter& converter) {
        for (PDF::CFont* pFont : converter.m_preparedFonts) {
            PDF::CFontRef* pRef = converter.GetFontRef(pFont);
            if (!c.m_remap.empty())
                pRef->EnableRemap(true);
            for (const auto& [nCode, nNew] : c.m_remap)
                if (nCode < static_cast<int>(pRef->m_remap.size()))
                    pRef->m_remap[static_cast<size_t>(nCode)] = nNew;
            if (!c.m_corrections.empty())
                pRef->m_widthCorrections.assign(static_cast<size_t>(std::max(pRef->m_nCodeCount, 256)), 0);
            for (const auto& [nCode, nWidth] : c.m_corrections)
                pRef->m_widthCorrections[static_cast<size_t>(nCode)] = nWidth;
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

} // namespace glyphrewritetest
