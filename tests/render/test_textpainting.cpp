// Text painting: corpus pages with embedded TrueType, Type 1, CFF, CID and Type 3 fonts and a
// page of every text rendering mode rendered by the pdfrender tool and by pdftoppm, compared at a
// quarter of their size; the painting rules and the glyph caches checked in process; Type 3
// procedures that show their own font bounded.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "../base/trace_capture.h"
#include "render/rendererfonts.h"
#include "render_peer_util.h"

namespace {

const std::string kHelvetica = "/Font << /F1 5 0 R >>";
const std::vector<std::string> kHelveticaObjects = {
    "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"};

std::vector<int> PixelsOf(peertest::SInProcessPage& page) {
    std::vector<int> out;
    for (int y = 0; y < page.m_nHeight; ++y)
        for (int x = 0; x < page.m_nWidth; ++x)
            for (int c = 0; c < 3; ++c)
                out.push_back(page.At(x, y, c));
    return out;
}

bool AllWhite(const std::vector<int>& pixels) {
    return std::all_of(pixels.begin(), pixels.end(), [](int v) { return v == 255; });
}

// A page of Helvetica text rendered in process.
std::vector<int> RenderText(const std::string& content, uint32_t nFlags = 0, int64_t* pBitmaps = nullptr,
                            int64_t* pOutlines = nullptr, int64_t* pLoads = nullptr, int nSide = 100) {
    const std::string pdf = painttest::PagesPdf({content}, kHelvetica, nSide, nSide, kHelveticaObjects);
    peertest::SInProcessPage page(pdf, nSide, nSide, nFlags);
    EXPECT_TRUE(page.Render());
    if (pBitmaps)
        *pBitmaps = page.Renderer().GetBitmapGlyphs();
    if (pOutlines)
        *pOutlines = page.Renderer().GetOutlineGlyphs();
    if (pLoads) {
        const PDF::CImageRendererFont* pFont = page.Font("F1");
        *pLoads = pFont ? pFont->m_nGlyphLoads : -1;
    }
    return PixelsOf(page);
}

TEST(TextPaintingPeers, CorpusPagesAsPopplerPaintsThem) {
    std::vector<std::string> files;
    for (const auto& e : std::filesystem::recursive_directory_iterator(std::string(PDFA_SHARED_DIR) +
                                                                       "/corpus/samples"))
        if (e.path().extension() == ".pdf")
            files.push_back(e.path().string());
    std::sort(files.begin(), files.end());
    const size_t nStride = tooltest::CorpusStride(4, 8);
    for (size_t i = 0; i < files.size(); i += nStride) {
        SCOPED_TRACE(files[i]);
        // Every page by one peer call (stem-N.ppm); files the peer cannot open are not compared.
        const std::string stem = peertest::ScratchPath("corpus_text_" + std::to_string(i));
        tooltest::RunProcess({"/usr/bin/pdftoppm", "-r", "150", "-hide-annotations", files[i], stem});
        for (int nPage = 1;; ++nPage) {
            rendertest::SPnm ours, poppler;
            std::string number = std::to_string(nPage);
            bool bRead = false;
            for (int nPad = 0; nPad < 4 && !bRead; ++nPad, number = "0" + number)
                bRead = rendertest::ReadPnm(stem + "-" + number + ".ppm", poppler);
            if (!bRead)
                break;
            SCOPED_TRACE(nPage);
            ASSERT_TRUE(peertest::RenderOurs(files[i], "corpus_text", 150, ours, {"--page", std::to_string(nPage)}));
            // Glyph bitmaps are placed at quarter pixels across, as poppler places them (the
            // pdflatex pages of body text differ least well: below 0.9 %).
            EXPECT_LE(peertest::QuarterDiffering(ours, poppler), 0.01);
        }
    }
}

// Liberation Sans embedded as a TrueType font (object 5, its program object 6; every width 600),
// so that both renderers draw the same glyphs.
std::vector<std::string> EmbeddedSansObjects() {
    std::ifstream in("/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf", std::ios::binary);
    const std::string program((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string widths;
    for (int c = 32; c <= 126; ++c)
        widths += " 600";
    return {"<< /Type /Font /Subtype /TrueType /BaseFont /LiberationSans /FirstChar 32 /LastChar 126 /Widths [" +
                widths +
                "] /Encoding /WinAnsiEncoding /FontDescriptor << /Type /FontDescriptor /FontName /LiberationSans "
                "/Flags 32 /FontBBox [-200 -300 1200 1000] /ItalicAngle 0 /Ascent 900 /Descent -200 /CapHeight 700 "
                "/StemV 80 /FontFile2 6 0 R >> >>",
            contenttest::Stream("/Length1 " + std::to_string(program.size()), program)};
}

TEST(TextPaintingPeers, RenderingModesAsPopplerPaintsThem) {
    std::string content = "1 0 0 RG 0 0 1 rg 1.5 w";
    for (int mode = 0; mode < 8; ++mode)
        content += " BT /F1 36 Tf " + std::to_string(mode) + " Tr 10 " + std::to_string(320 - 42 * mode) +
                   " Td (Mode " + std::to_string(mode) + " Hg) Tj ET";
    // A clip mode shows what is painted after it inside the glyphs.
    content += " 0 1 0 rg 0 0 300 360 re f";
    const std::string file =
        peertest::WriteScratch(painttest::PagesPdf({content}, kHelvetica, 300, 360, EmbeddedSansObjects()), "modes");
    rendertest::SPnm ours, poppler, mu;
    ASSERT_TRUE(peertest::RenderOurs(file, "modes", 150, ours));
    ASSERT_TRUE(peertest::RenderPoppler(file, "modes", 150, poppler));
    const bool bMu = peertest::RenderMutool(file, "modes", 150, mu);
    EXPECT_LE(peertest::QuarterDiffering(ours, poppler, bMu ? &mu : nullptr), 0.01);
}

TEST(TextPaintingRules, ScalingWidthsAndInvisibleText) {
    // Th 0 draws nothing and moves nothing.
    EXPECT_TRUE(AllWhite(RenderText("BT /F1 40 Tf 0 Tz 10 30 Td (HH) Tj ET")));
    EXPECT_EQ(RenderText("BT /F1 40 Tf 10 30 Td 0 Tz (HH) Tj 100 Tz (H) Tj ET"),
              RenderText("BT /F1 40 Tf 10 30 Td (H) Tj ET"));
    // Invisible text advances like painted text.
    EXPECT_EQ(RenderText("BT /F1 30 Tf 5 30 Td 3 Tr (AW) Tj 0 Tr (H) Tj ET"),
              RenderText("BT /F1 30 Tf 5 30 Td 1 g (AW) Tj 0 g (H) Tj ET"));
    EXPECT_FALSE(AllWhite(RenderText("BT /F1 30 Tf 5 30 Td 3 Tr (AW) Tj 0 Tr (H) Tj ET")));
}

TEST(TextPaintingRules, BitmapsBelow256PixelsOutlinesFrom256) {
    int64_t nBitmaps = 0, nOutlines = 0;
    RenderText("BT /F1 255 Tf 0 20 Td (l) Tj ET", 0, &nBitmaps, &nOutlines);
    EXPECT_EQ(nBitmaps, 1);
    EXPECT_EQ(nOutlines, 0);
    RenderText("BT /F1 256 Tf 0 20 Td (l) Tj ET", 0, &nBitmaps, &nOutlines);
    EXPECT_EQ(nBitmaps, 0);
    EXPECT_EQ(nOutlines, 1);
    // Stroked or clipping text is outlined at any size.
    RenderText("BT /F1 20 Tf 1 Tr 0 20 Td (l) Tj ET", 0, &nBitmaps, &nOutlines);
    EXPECT_EQ(nBitmaps, 0);
    EXPECT_EQ(nOutlines, 1);
}

TEST(TextPaintingRules, RepeatedGlyphIsLoadedOnce) {
    int64_t nLoads = 0;
    RenderText("BT /F1 20 Tf 0 20 Td (AAAA) Tj (AAAA) Tj ET", 0, nullptr, nullptr, &nLoads);
    EXPECT_EQ(nLoads, 1);
    // As outlines too; another size is another glyph.
    RenderText("BT /F1 20 Tf 1 Tr 0 20 Td (AAAA) Tj 0 Tr /F1 30 Tf (AA) Tj ET", 0, nullptr, nullptr, &nLoads);
    EXPECT_EQ(nLoads, 2);
}

TEST(TextPaintingRules, BilevelThinStrokeOfFilledTextIsDropped) {
    const uint32_t kBilevel = PDF::eRenderNoAntiAliasing;
    const std::vector<int> filled = RenderText("BT /F1 40 Tf 0 0 1 rg 5 30 Td (Hg) Tj ET", kBilevel);
    EXPECT_EQ(RenderText("BT /F1 40 Tf 0 0 1 rg 1 0 0 RG 1 w 2 Tr 5 30 Td (Hg) Tj ET", kBilevel), filled);
    EXPECT_NE(RenderText("BT /F1 40 Tf 0 0 1 rg 1 0 0 RG 4 w 2 Tr 5 30 Td (Hg) Tj ET", kBilevel), filled);
    // Anti-aliased, the thin stroke stays.
    EXPECT_NE(RenderText("BT /F1 40 Tf 0 0 1 rg 1 0 0 RG 1 w 2 Tr 5 30 Td (Hg) Tj ET"),
              RenderText("BT /F1 40 Tf 0 0 1 rg 5 30 Td (Hg) Tj ET"));
}

// Type 3 fonts --------------------------------------------------------------------------------

// Font object 5 with glyphs A (object 6) and B (object 7) and, for the form case, form object 8.
std::string Type3Page(const std::string& content, const std::string& glyphA, const std::string& glyphB,
                      const std::string& form = "0 0 1 1 re f") {
    const std::string font =
        "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] /FontMatrix [0.001 0 0 0.001 0 0] "
        "/CharProcs << /a 6 0 R /b 7 0 R >> /Encoding << /Type /Encoding /Differences [65 /a /b] >> "
        "/FirstChar 65 /LastChar 66 /Widths [1000 1000] "
        "/Resources << /Font << /T3 5 0 R >> /XObject << /Fm 8 0 R >> >> >>";
    return painttest::PagesPdf({content}, "/Font << /T3 5 0 R >>", 100, 100,
                               {font, contenttest::Stream("", glyphA), contenttest::Stream("", glyphB),
                                contenttest::Stream("/Type /XObject /Subtype /Form /BBox [0 0 1000 1000] "
                                                    "/Resources << /Font << /T3 5 0 R >> >>",
                                                    form)});
}

TEST(TextPaintingType3, CachedGlyphsDrawnFromTheCacheUnderTheirRotation) {
    const std::string square = "1000 0 0 0 1000 1000 d1 100 100 800 800 re f";
    {
        peertest::SInProcessPage page(Type3Page("BT /T3 20 Tf 10 10 Td (AAA) Tj ET", square, square), 100, 100);
        ASSERT_TRUE(page.Render());
        EXPECT_EQ(page.Renderer().GetType3Renders(), 1);
        EXPECT_EQ(page.Renderer().GetType3CacheDraws(), 3);
        EXPECT_EQ(page.Renderer().GetType3Runs(), 0);
        // The square of the second glyph is painted black, its margin not.
        EXPECT_EQ(page.At(40, 20, 0), 0);
        EXPECT_EQ(page.At(30, 20, 0), 255);
        const PDF::CImageRendererFont* pFont = page.Font("T3");
        ASSERT_NE(pFont, nullptr);
        EXPECT_EQ(pFont->GetGlyphCount(), 1);
    }
    {
        peertest::SInProcessPage page(
            Type3Page("BT /T3 20 Tf 10 10 Td (A) Tj ET BT /T3 20 Tf 0 1 -1 0 60 60 Tm (A) Tj ET", square, square),
            100, 100);
        ASSERT_TRUE(page.Render());
        EXPECT_EQ(page.Renderer().GetType3Renders(), 2);
        const PDF::CImageRendererFont* pFont = page.Font("T3");
        ASSERT_NE(pFont, nullptr);
        EXPECT_EQ(pFont->GetGlyphCount(), 2) << "another rotation, another key";
    }
    // Th 0 draws nothing.
    peertest::SInProcessPage page(Type3Page("BT /T3 20 Tf 0 Tz 10 10 Td (AAA) Tj ET", square, square), 100, 100);
    ASSERT_TRUE(page.Render());
    EXPECT_TRUE(AllWhite(PixelsOf(page)));
    EXPECT_EQ(page.Renderer().GetType3Renders(), 0);
}

TEST(TextPaintingType3, GlyphShowingItsOwnFontIsEnteredOnce) {
    struct SCase {
        const char* m_szName;
        std::string m_glyphA;
        std::string m_glyphB;
        std::string m_form;
        int64_t m_nRuns; // procedures run into the page
    };
    const SCase cases[] = {
        {"directly, coloured (run as content)", "1000 0 d0 0 0 500 500 re f BT /T3 1 Tf (A) Tj ET", "", "", 1},
        {"directly, cached shape", "1000 0 0 0 1000 1000 d1 0 0 500 500 re f BT /T3 1 Tf (AA) Tj ET", "", "", 0},
        {"through a form", "1000 0 d0 0 0 500 500 re f /Fm Do", "", "BT /T3 0.5 Tf (AA) Tj ET", 1},
        {"through another glyph", "1000 0 d0 0 0 500 500 re f BT /T3 1 Tf (B) Tj ET",
         "1000 0 d0 BT /T3 1 Tf (AB) Tj ET", "", 1},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.m_szName);
        pdfa_test::CTraceCapture trace;
        const auto start = std::chrono::steady_clock::now();
        peertest::SInProcessPage page(Type3Page("BT /T3 40 Tf 10 10 Td (AAAA) Tj ET", c.m_glyphA,
                                                c.m_glyphB.empty() ? "1000 0 d0" : c.m_glyphB,
                                                c.m_form.empty() ? "0 0 1 1 re f" : c.m_form),
                                      100, 100);
        ASSERT_TRUE(page.Render());
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
        EXPECT_EQ(page.Renderer().GetType3Runs(), c.m_nRuns * 4);
        EXPECT_GE(page.Renderer().GetType3Skips(), c.m_nRuns > 0 ? 1 : 0);
        EXPECT_TRUE(trace.HasPrefix("PDF Renderer", "Type 3 font obj 5 shown inside its own glyph procedure"));
        // The glyphs themselves are painted.
        EXPECT_EQ(page.At(15, 15, 0), 0);
    }
}

} // namespace

namespace {

TEST(TextPaintingType3, LongGlyphNamesMakeWholeKeys) {
    // Glyph names of any length: two names that differ only after 4000 characters are two glyphs.
    const std::string stem(4000, 'n');
    const std::string font =
        "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] /FontMatrix [0.001 0 0 0.001 0 0] "
        "/CharProcs << /" + stem + "a 6 0 R /" + stem + "b 7 0 R >> /Encoding << /Type /Encoding /Differences [65 /" +
        stem + "a /" + stem + "b] >> /FirstChar 65 /LastChar 66 /Widths [1000 1000] >>";
    const std::string pdf = painttest::PagesPdf(
        {"BT /T3 20 Tf 10 10 Td (ABAB) Tj ET"}, "/Font << /T3 5 0 R >>", 100, 100,
        {font, contenttest::Stream("", "1000 0 0 0 1000 1000 d1 0 0 1000 500 re f"),
         contenttest::Stream("", "1000 0 0 0 1000 1000 d1 0 500 1000 500 re f")});
    peertest::SInProcessPage page(pdf, 100, 100);
    ASSERT_TRUE(page.Render());
    EXPECT_EQ(page.Renderer().GetType3Renders(), 2);
    EXPECT_EQ(page.Renderer().GetType3CacheDraws(), 4);
    // A paints its lower half, B its upper half.
    EXPECT_EQ(page.At(20, 12, 0), 0);
    EXPECT_EQ(page.At(20, 27, 0), 255);
    EXPECT_EQ(page.At(40, 12, 0), 255);
    EXPECT_EQ(page.At(40, 27, 0), 0);
}

TEST(TextPaintingType3, ImagesInsideCachedGlyphsAreShapes) {
    // A gray image inside a d1 glyph, at its own size: its dark sample covers, its white one
    // does not; the glyph is painted in the fill colour.
    for (const char* szImage : {"BI /W 2 /H 1 /CS /G /BPC 8 /F /AHx ID 00FF> EI", "/Im Do"}) {
        SCOPED_TRACE(szImage);
        const std::string glyph = std::string("1000 0 0 0 1000 1000 d1 q 1000 0 0 500 0 0 cm ") + szImage + " Q";
        const std::string font =
            "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] /FontMatrix [0.001 0 0 0.001 0 0] "
            "/CharProcs << /a 6 0 R >> /Encoding << /Type /Encoding /Differences [65 /a] >> "
            "/FirstChar 65 /LastChar 65 /Widths [1000] /Resources << /XObject << /Im 7 0 R >> >> >>";
        const std::string pdf = painttest::PagesPdf(
            {"0 0 1 rg BT /T3 40 Tf 10 10 Td (A) Tj ET"}, "/Font << /T3 5 0 R >>", 100, 100,
            {font, contenttest::Stream("", glyph),
             contenttest::Stream("/Type /XObject /Subtype /Image /Width 2 /Height 1 /ColorSpace /DeviceGray "
                                 "/BitsPerComponent 8",
                                 std::string("\x00\xFF", 2))});
        peertest::SInProcessPage page(pdf, 100, 100);
        ASSERT_TRUE(page.Render());
        EXPECT_EQ(page.Renderer().GetType3CacheDraws(), 1);
        EXPECT_EQ(page.At(15, 15, 0), 0);    // dark sample: blue
        EXPECT_EQ(page.At(15, 15, 2), 255);
        EXPECT_EQ(page.At(45, 15, 0), 255);  // white sample: nothing
        EXPECT_EQ(page.At(45, 15, 2), 255);
        EXPECT_EQ(page.At(15, 45, 0), 255);  // above the image
    }
}

TEST(TextPaintingType3, ImageMasksInsideCachedGlyphsAreShapes) {
    // An image mask inside a d1 glyph, read at its own size: the glyph raster covers where it paints.
    const std::string glyph = "1000 0 0 0 1000 1000 d1 q 1000 0 0 500 0 0 cm BI /W 2 /H 1 /IM true /F /AHx ID 40> EI Q";
    peertest::SInProcessPage page(Type3Page("BT /T3 40 Tf 10 10 Td (A) Tj ET", glyph, glyph), 100, 100);
    ASSERT_TRUE(page.Render());
    EXPECT_EQ(page.Renderer().GetType3CacheDraws(), 1);
    EXPECT_EQ(page.At(15, 15, 0), 0);   // mask sample 0
    EXPECT_EQ(page.At(45, 15, 0), 255); // mask sample 1
    EXPECT_EQ(page.At(15, 45, 0), 255); // above the mask
}

} // namespace
