// The renderer fonts against other programs: glyph origins and names of `pdfrender glyphs`
// against `mutool trace` on corpus pages, a face for every font `pdffonts` lists as embedded,
// the substitution chain through the alias table and fonts.ini with its trace, and a Type 3
// glyph raster against the glyph pdftoppm draws. Peers run on a fixed sample (every 4th file,
// a handful under the sanitizers), three files at a time.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "../common/corpus_files.h"
#include "../pdf/objects/tool_test_util.h"
#include "paint_test_util.h"
#include "render/rendererfonts.h"

namespace {

template <class F> void ForEachOfThree(size_t nCount, F&& work) {
    std::atomic<size_t> next{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 3; ++t)
        threads.emplace_back([&] {
            for (size_t i = next++; i < nCount; i = next++)
                work(i);
        });
    for (std::thread& t : threads)
        t.join();
}

struct SGlyph {
    std::string m_name;
    double m_x = 0, m_y = 0;
    int m_nRun = 0;
    double m_dSize = 0;
};

std::string GlyphAttribute(const std::string& line, const char* szKey) {
    const std::string key = std::string(" ") + szKey;
    const size_t at = line.find(key);
    if (at == std::string::npos)
        return std::string();
    size_t start = at + key.size();
    if (start < line.size() && line[start] == '"') {
        const size_t end = line.find('"', start + 1);
        return line.substr(start + 1, end == std::string::npos ? std::string::npos : end - start - 1);
    }
    const size_t end = line.find(' ', start);
    return line.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

std::vector<SGlyph> OurGlyphs(const std::string& file) {
    tooltest::SProcess r =
        tooltest::RunProcess({tooltest::ToolPath("pdfrender"), "glyphs", file, "--page", "1"});
    std::vector<SGlyph> out;
    std::istringstream in(r.m_out);
    for (std::string line; std::getline(in, line);) {
        line = " " + line;
        SGlyph g;
        g.m_name = GlyphAttribute(line, "name=");
        g.m_x = std::atof(GlyphAttribute(line, "x=").c_str());
        g.m_y = std::atof(GlyphAttribute(line, "y=").c_str());
        g.m_nRun = std::atoi(GlyphAttribute(line, "run=").c_str());
        g.m_dSize = std::atof(GlyphAttribute(line, "size=").c_str());
        out.push_back(g);
    }
    return out;
}

// The glyphs of mutool's trace of page 1, each text block once (a stroke after an equal fill,
// a clip after an equal fill, are the same glyphs again).
std::vector<SGlyph> MutoolGlyphs(const std::string& file) {
    tooltest::SProcess r = tooltest::RunProcess({"/usr/bin/mutool", "trace", file, "1"});
    std::vector<std::vector<SGlyph>> blocks;
    std::vector<SGlyph> current;
    bool bIn = false;
    std::istringstream in(r.m_out);
    auto same = [](const std::vector<SGlyph>& a, const std::vector<SGlyph>& b) {
        if (a.size() != b.size())
            return false;
        for (size_t i = 0; i < a.size(); ++i)
            if (a[i].m_name != b[i].m_name || a[i].m_x != b[i].m_x || a[i].m_y != b[i].m_y)
                return false;
        return true;
    };
    for (std::string line; std::getline(in, line);) {
        const size_t p = line.find_first_not_of(' ');
        if (p == std::string::npos)
            continue;
        const std::string s = line.substr(p);
        const bool bOpen = s.rfind("<fill_text", 0) == 0 || s.rfind("<stroke_text", 0) == 0 ||
                           s.rfind("<clip_text", 0) == 0 || s.rfind("<clip_stroke_text", 0) == 0 ||
                           s.rfind("<ignore_text", 0) == 0;
        const bool bClose = s.rfind("</fill_text", 0) == 0 || s.rfind("</stroke_text", 0) == 0 ||
                            s.rfind("</clip_text", 0) == 0 || s.rfind("</clip_stroke_text", 0) == 0 ||
                            s.rfind("</ignore_text", 0) == 0;
        if (bOpen) {
            bIn = true;
            current.clear();
        } else if (bClose) {
            if (bIn && (blocks.empty() || !same(blocks.back(), current)))
                blocks.push_back(current);
            bIn = false;
        } else if (bIn && s.rfind("<g ", 0) == 0) {
            SGlyph g;
            g.m_name = GlyphAttribute(s, "glyph=");
            g.m_x = std::atof(GlyphAttribute(s, "x=").c_str());
            g.m_y = std::atof(GlyphAttribute(s, "y=").c_str());
            current.push_back(g);
        }
    }
    std::vector<SGlyph> out;
    for (const auto& b : blocks)
        out.insert(out.end(), b.begin(), b.end());
    return out;
}

bool IsDigits(const std::string& s) {
    return !s.empty() && s.find_first_not_of("0123456789") == std::string::npos;
}

std::vector<std::string> SampleFiles(size_t nStride) {
    std::vector<std::string> all =
        corpustest::CorpusFiles({"/corpus/samples", "/corpus/verapdf"}, true, ".pdf");
    return corpustest::EveryNth(all, nStride);
}

// Origins within 0.01 pt. MuPDF keeps glyph widths as whole numbers of glyph units, so along a
// run of a font with fractional widths its origins drift from the exact ones by at most half a
// unit per glyph: there the allowance grows by 0.0005 × size per earlier glyph of the run.
TEST(GlyphCorpus, OriginsAndNamesAsMutoolTrace) {
    const std::vector<std::string> files = SampleFiles(tooltest::kSanitized ? 40 : 4);
    std::mutex lock;
    int nCompared = 0, nGlyphs = 0;
    std::vector<std::string> failures;
    ForEachOfThree(files.size(), [&](size_t i) {
        const std::vector<SGlyph> ours = OurGlyphs(files[i]);
        if (ours.empty())
            return; // no text, or the file does not open here
        const std::vector<SGlyph> theirs = MutoolGlyphs(files[i]);
        std::string problem;
        // Text of annotation appearances follows the page's own in mutool's trace.
        if (theirs.size() < ours.size())
            problem = "glyph count " + std::to_string(ours.size()) + " vs " + std::to_string(theirs.size());
        int nInRun = 0;
        for (size_t k = 0; problem.empty() && k < ours.size(); ++k) {
            nInRun = k > 0 && ours[k].m_nRun == ours[k - 1].m_nRun ? nInRun + 1 : 0;
            const double tolerance = 0.01 + 0.0005 * std::fabs(ours[k].m_dSize) * nInRun;
            if (std::fabs(ours[k].m_x - theirs[k].m_x) > tolerance ||
                std::fabs(ours[k].m_y - theirs[k].m_y) > tolerance)
                problem = "glyph " + std::to_string(k) + " at " + std::to_string(ours[k].m_x) + " " +
                          std::to_string(ours[k].m_y) + " vs " + std::to_string(theirs[k].m_x) + " " +
                          std::to_string(theirs[k].m_y);
            else if (ours[k].m_name != "-" && !theirs[k].m_name.empty() && !IsDigits(theirs[k].m_name) &&
                     ours[k].m_name != theirs[k].m_name)
                problem =
                    "glyph " + std::to_string(k) + " named " + ours[k].m_name + " vs " + theirs[k].m_name;
        }
        std::lock_guard<std::mutex> guard(lock);
        ++nCompared;
        nGlyphs += static_cast<int>(ours.size());
        if (!problem.empty())
            failures.push_back(files[i] + ": " + problem);
    });
    for (const std::string& f : failures)
        ADD_FAILURE() << f;
    EXPECT_GT(nCompared, tooltest::kSanitized ? 1 : 10);
    std::printf("compared %d pages, %d glyphs\n", nCompared, nGlyphs);
}

// An embedded TrueType program shown as a composite font in both writing modes and as a simple
// font, with character and word spacing (word spacing only for the one-byte code 32), horizontal
// scaling, rise and TJ adjustments: origins and names as mutool places them.
TEST(GlyphCorpus, CompositeAndSimpleRunsAsMutoolTrace) {
    const std::string fontPath = "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf";
    std::ifstream fontFile(fontPath, std::ios::binary);
    ASSERT_TRUE(fontFile.good()) << fontPath;
    std::stringstream fontBytes;
    fontBytes << fontFile.rdbuf();
    const std::string program = fontBytes.str();
    const std::string content = "BT /C 20 Tf 3 Tw 1 Tc 50 700 Td [<00240025> -500 <00030026>] TJ ET "
                                "BT /V 20 Tf 2 Tw 300 700 Td [<00240025> 300 <00030026>] TJ ET "
                                "BT /S 20 Tf 5 Tw 0.5 Tc 80 Tz 3 Ts 50 600 Td [(A B) -250 (C)] TJ (AB) Tj ET";
    std::string widths;
    for (int c = 32; c <= 67; ++c)
        widths += c == 32 ? "278 " : "600 ";
    const std::string pdf = painttest::PagesPdf(
        {content}, "/Font << /C 5 0 R /V 6 0 R /S 7 0 R >>", 612, 792,
        {"<< /Type /Font /Subtype /Type0 /BaseFont /LiberationSans /Encoding /Identity-H /DescendantFonts [8 "
         "0 R] >>",
         "<< /Type /Font /Subtype /Type0 /BaseFont /LiberationSans /Encoding /Identity-V /DescendantFonts [8 "
         "0 R] >>",
         "<< /Type /Font /Subtype /TrueType /BaseFont /LiberationSans /FirstChar 32 /LastChar 67 /Widths [" +
             widths + "] /Encoding /WinAnsiEncoding /FontDescriptor 9 0 R >>",
         "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /LiberationSans /CIDSystemInfo << /Registry "
         "(Adobe) /Ordering "
         "(Identity) /Supplement 0 >> /DW 1000 /W [3 [278] 36 [668 668 722]] /W2 [37 [-900 300 800]] "
         "/CIDToGIDMap /Identity /FontDescriptor 9 0 R >>",
         "<< /Type /FontDescriptor /FontName /LiberationSans /Flags 32 /FontBBox [-544 -303 1302 980] "
         "/ItalicAngle 0 "
         "/Ascent 905 /Descent -212 /CapHeight 729 /StemV 80 /FontFile2 10 0 R >>",
         contenttest::Stream("", program)});
    const std::string dir = testing::TempDir() + "glyphcorpus_runs";
    std::filesystem::create_directories(dir);
    const std::string file = dir + "/runs.pdf";
    {
        std::ofstream out(file, std::ios::binary);
        out << pdf;
    }
    const std::vector<SGlyph> ours = OurGlyphs(file);
    const std::vector<SGlyph> theirs = MutoolGlyphs(file);
    ASSERT_EQ(ours.size(), 14u);
    ASSERT_EQ(theirs.size(), ours.size());
    for (size_t k = 0; k < ours.size(); ++k) {
        EXPECT_NEAR(ours[k].m_x, theirs[k].m_x, 0.01) << k;
        EXPECT_NEAR(ours[k].m_y, theirs[k].m_y, 0.01) << k;
        EXPECT_EQ(ours[k].m_name, theirs[k].m_name) << k;
    }
}

// Every font pdffonts lists as embedded gets a face from its program (fonts of the content, of
// the resources and of annotation appearances).
TEST(GlyphCorpus, FaceForEveryEmbeddedFont) {
    const std::vector<std::string> files = SampleFiles(tooltest::kSanitized ? 40 : 4);
    std::mutex lock;
    int nFaces = 0;
    std::vector<std::string> failures;
    ForEachOfThree(files.size(), [&](size_t i) {
        tooltest::SProcess ours = tooltest::RunProcess({tooltest::ToolPath("pdfrender"), "fonts", files[i]});
        if (ours.m_nExit != 0)
            return; // does not open here
        tooltest::SProcess peer = tooltest::RunProcess({"/usr/bin/pdffonts", files[i]});
        std::istringstream in(peer.m_out);
        std::vector<int> embedded;
        int nLine = 0;
        for (std::string line; std::getline(in, line); ++nLine) {
            if (nLine < 2)
                continue;
            std::istringstream words(line);
            std::vector<std::string> w;
            for (std::string x; words >> x;)
                w.push_back(x);
            if (w.size() >= 6 && w[w.size() - 5] == "yes")
                embedded.push_back(std::atoi(w[w.size() - 2].c_str()));
        }
        std::string problem;
        int nHere = 0;
        for (int object : embedded) {
            const std::string key = "font " + std::to_string(object) + " ";
            const size_t at = ours.m_out.find(key);
            if (at == std::string::npos) {
                problem += " [font " + std::to_string(object) + " not listed]";
                continue;
            }
            const std::string line = ours.m_out.substr(at, ours.m_out.find('\n', at) - at);
            const bool bType3 = line.find("kind=Type3") != std::string::npos;
            if (!bType3 && line.find("face=yes") == std::string::npos)
                problem += " [" + line + "]";
            else if (!bType3 && line.find("source=installed") != std::string::npos)
                problem += " [not from its program: " + line + "]";
            else
                ++nHere;
        }
        std::lock_guard<std::mutex> guard(lock);
        nFaces += nHere;
        if (!problem.empty())
            failures.push_back(files[i] + ":" + problem);
    });
    for (const std::string& f : failures)
        ADD_FAILURE() << f;
    EXPECT_GT(nFaces, tooltest::kSanitized ? 1 : 20);
}

// A document font without program, named ABCDEF+Arial,Bold: searched as Arial,Bold, the alias
// table makes it Helvetica-Bold, and the Fonts section of fonts.ini in PDFFONTDIR names the
// installed NimbusSans-Bold; the trace says so.
TEST(GlyphCorpus, SubstitutionThroughAliasesAndFontsIni) {
    const std::string dir = testing::TempDir() + "glyphcorpus_subst";
    std::filesystem::create_directories(dir);
    {
        std::ofstream ini(dir + "/fonts.ini");
        ini << "[Fonts]\nHelvetica-Bold=Nimbus Sans-Bold\n";
    }
    const std::string pdf = painttest::PagesPdf(
        {"BT /F1 12 Tf 10 10 Td (Hi) Tj /F2 12 Tf (Hi) Tj ET"}, "/Font << /F1 5 0 R /F2 6 0 R >>", 100, 100,
        {"<< /Type /Font /Subtype /TrueType /BaseFont /ABCDEF+Arial,Bold /Encoding /WinAnsiEncoding >>",
         "<< /Type /Font /Subtype /TrueType /BaseFont /ABCDEF+Arial,Bold /Encoding /WinAnsiEncoding >>"});
    const std::string file = dir + "/subst.pdf";
    {
        std::ofstream out(file, std::ios::binary);
        out << pdf;
    }
    const std::string trace = dir + "/trace.csv";
    std::remove(trace.c_str());
    tooltest::SProcessLimits limits;
    limits.m_env = {"PDFFONTDIR=" + dir, "PDF_TRACE_OUTPUT=" + trace};
    tooltest::SProcess r = tooltest::RunProcess({tooltest::ToolPath("pdfrender"), "fonts", file}, limits);
    ASSERT_EQ(r.m_nExit, 0) << r.m_err;
    // Both fonts: the installed NimbusSans-Bold, one face for the file and search name.
    EXPECT_NE(r.m_out.find("search=\"NimbusSans-Bold\""), std::string::npos) << r.m_out;
    EXPECT_NE(r.m_out.find("NimbusSans-Bold"), std::string::npos) << r.m_out;
    std::ifstream in(trace);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("Font ABCDEF+Arial,Bold replaced by installed font NimbusSans-Bold."),
              std::string::npos)
        << text.str().substr(0, 2000);
    // The face is opened once: the glyphs of both fonts come from the same glyph indices.
    tooltest::SProcess g =
        tooltest::RunProcess({tooltest::ToolPath("pdfrender"), "glyphs", file, "--page", "1"}, limits);
    ASSERT_EQ(g.m_nExit, 0);
    std::istringstream lines(g.m_out);
    std::vector<std::string> gids;
    for (std::string line; std::getline(lines, line);)
        gids.push_back(GlyphAttribute(" " + line, "gid="));
    ASSERT_EQ(gids.size(), 4u) << g.m_out;
    EXPECT_EQ(gids[0], gids[2]);
    EXPECT_EQ(gids[1], gids[3]);
    EXPECT_NE(gids[0], "0");
}

// The Symbol and ZapfDingbats mappings choose glyphs by the glyph names of the standard encodings;
// a substituted symbolic font on a Windows symbol map looks codes up at 0xF000 + code; a font name
// that looks like a path is only a lookup key.
TEST(GlyphCorpus, SymbolMappingsAndSymbolCmaps) {
    const std::string dir = testing::TempDir() + "glyphcorpus_symbol";
    std::filesystem::create_directories(dir);
    {
        std::ofstream ini(dir + "/fonts.ini");
        ini << "[Fonts]\nWingdings=ZapfDingbats\n";
    }
    const std::string pdf = painttest::PagesPdf(
        {"BT /S 12 Tf 10 10 Td (ab) Tj /Z 12 Tf (l4) Tj /W 12 Tf (AB) Tj /P 12 Tf (x) Tj ET"},
        "/Font << /S 5 0 R /Z 6 0 R /W 7 0 R /P 9 0 R >>", 100, 100,
        {"<< /Type /Font /Subtype /Type1 /BaseFont /Symbol >>",
         "<< /Type /Font /Subtype /Type1 /BaseFont /ZapfDingbats >>",
         "<< /Type /Font /Subtype /TrueType /BaseFont /Wingdings /FontDescriptor 8 0 R >>",
         "<< /Type /FontDescriptor /FontName /Wingdings /Flags 4 /FontBBox [0 0 1000 1000] /ItalicAngle 0 "
         "/Ascent 900 /Descent -200 /CapHeight 700 /StemV 80 >>",
         "<< /Type /Font /Subtype /Type1 /BaseFont /..#2F..#2F..#2F..#2Fetc#2Fpasswd /Encoding "
         "/WinAnsiEncoding >>"});
    const std::string file = dir + "/symbol.pdf";
    {
        std::ofstream out(file, std::ios::binary);
        out << pdf;
    }
    tooltest::SProcessLimits limits;
    limits.m_env = {"PDFFONTDIR=" + dir};
    tooltest::SProcess g =
        tooltest::RunProcess({tooltest::ToolPath("pdfrender"), "glyphs", file, "--page", "1"}, limits);
    ASSERT_EQ(g.m_nExit, 0) << g.m_err;
    struct SCase {
        const char* m_szCode;
        const char* m_szFont;
        const char* m_szName;
    };
    const SCase cases[] = {{"97", "Symbol", "alpha"},      {"98", "Symbol", "beta"},
                           {"108", "ZapfDingbats", "a71"}, {"52", "ZapfDingbats", "a20"},
                           {"65", "Wingdings", "a10"},     {"66", "Wingdings", "a29"}};
    for (const SCase& c : cases) {
        bool bFound = false;
        std::istringstream lines(g.m_out);
        for (std::string line; std::getline(lines, line);) {
            line = " " + line;
            if (GlyphAttribute(line, "code=") == c.m_szCode && GlyphAttribute(line, "font=") == c.m_szFont) {
                bFound = true;
                EXPECT_EQ(GlyphAttribute(line, "name="), c.m_szName) << line;
            }
        }
        EXPECT_TRUE(bFound) << c.m_szFont << " " << c.m_szCode << "\n" << g.m_out;
    }
    tooltest::SProcess f = tooltest::RunProcess({tooltest::ToolPath("pdfrender"), "fonts", file}, limits);
    ASSERT_EQ(f.m_nExit, 0);
    const size_t at = f.m_out.find("etc/passwd kind");
    ASSERT_NE(at, std::string::npos) << f.m_out;
    const std::string line = f.m_out.substr(at, f.m_out.find('\n', at) - at);
    EXPECT_EQ(line.find("installed=\"/etc"), std::string::npos) << line;
    EXPECT_EQ(line.find("installed=\".."), std::string::npos) << line;
}

// The raster of a d1 glyph against the glyph pdftoppm draws at 300 dpi, at most 1 % of the box
// differing by more than 12 %.
TEST(GlyphCorpus, Type3RasterAsPdftoppm) {
    const std::string dir = testing::TempDir() + "glyphcorpus_t3";
    std::filesystem::create_directories(dir);
    // A glyph with a curve and a hole, shown at 72 pt with its origin at (36, 36).
    const std::string glyph =
        "1000 0 0 0 800 800 d1 100 100 m 700 100 l 400 700 l h 300 250 m 500 250 l 400 450 l "
        "h f 600 600 m 700 600 700 700 650 750 c 600 700 l f";
    const std::string pdf =
        painttest::PagesPdf({"BT /T3 72 Tf 36 36 Td (A) Tj ET"}, "/Font << /T3 5 0 R >>", 144, 144,
                            {"<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] /FontMatrix [0.001 0 "
                             "0 0.001 0 0] /CharProcs "
                             "<< /g 6 0 R >> /Encoding << /Type /Encoding /Differences [65 /g] >> /FirstChar "
                             "65 /LastChar 65 /Widths "
                             "[1000] /Resources << >> >>",
                             contenttest::Stream("", glyph)});
    const std::string file = dir + "/t3.pdf";
    {
        std::ofstream out(file, std::ios::binary);
        out << pdf;
    }
    // Ours: the glyph matrix of 72 pt at 300 dpi on a page with rows from the top.
    doctest::SOpened opened(pdf);
    ASSERT_TRUE(opened.m_bOpened);
    PDF::InstallContentServices();
    const double s = 300.0 / 72;
    painttest::SPageRenderer renderer(opened.m_pDocument.get(), 144, 144, 0);
    PDF::CPage page = opened.m_pDocument->GetPage(1);
    PDF::CObjectPtr pFonts = (*page.GetResourcesDict())["Font"];
    PDF::CFont* pFont = opened.m_pDocument->GetFont((*pFonts)["T3"].Get());
    PDF::STextRun run;
    run.m_pRenderer = renderer.m_pRenderer.Get();
    run.m_pFont = renderer->GetDocument()->FindOrCreateFont(pFont);
    ASSERT_NE(run.m_pFont, nullptr);
    const double k = 0.001 * 72 * s;
    const BSE::CTransformMatrix m(k, 0, 0, -k, 36 * s, (144 - 36) * s);
    const PDF::SGlyphCacheEntry* pEntry = nullptr;
    ASSERT_EQ(PDF::RenderType3Glyph(run, pEntry, "g", nullptr, m), 1);
    ASSERT_NE(pEntry, nullptr);
    const int w = pEntry->m_pSurface->GetWidth(), h = pEntry->m_pSurface->GetHeight();
    {
        std::ofstream out(dir + "/ours.pgm", std::ios::binary);
        out << "P5\n" << w << " " << h << "\n255\n";
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                out.put(static_cast<char>(255 - pEntry->m_pSurface->GetRow(y)[x]));
    }
    // The peer's page; the glyph's raster starts where the origin lands less the entry's origin.
    tooltest::SRun peer = tooltest::Shell("pdftoppm -r 300 -gray " + tooltest::Quoted(file) + " " +
                                          tooltest::Quoted(dir + "/peer") + " 2>&1");
    ASSERT_EQ(peer.m_nExit, 0) << peer.m_out;
    const int x0 = static_cast<int>(std::lround(36 * s - pEntry->m_dOriginX));
    const int y0 = static_cast<int>(std::lround((144 - 36) * s - pEntry->m_dOriginY));
    tooltest::SRun crop =
        tooltest::Shell("convert " + tooltest::Quoted(dir + "/peer-1.pgm") + " -crop " + std::to_string(w) +
                        "x" + std::to_string(h) + "+" + std::to_string(x0) + "+" + std::to_string(y0) +
                        " +repage " + tooltest::Quoted(dir + "/peer.pgm") + " 2>&1");
    ASSERT_EQ(crop.m_nExit, 0) << crop.m_out;
    tooltest::SRun cmp =
        tooltest::Shell("compare -metric AE -fuzz 12% " + tooltest::Quoted(dir + "/ours.pgm") + " " +
                        tooltest::Quoted(dir + "/peer.pgm") + " null: 2>&1");
    const double differing = std::atof(cmp.m_out.c_str());
    EXPECT_LE(differing, 0.01 * w * h) << cmp.m_out << " of " << w << "x" << h;
    // The glyph is drawn at all: a good part of the box is ink.
    int nInk = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            nInk += pEntry->m_pSurface->GetRow(y)[x] > 128;
    EXPECT_GT(nInk, w * h / 10);
}

} // namespace
