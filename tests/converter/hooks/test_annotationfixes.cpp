// Annotations, forms and the post analysis on named corpus files and small fixtures: PDF/A-1
// link colours, kept button appearances, button states for kids without Parent, a font without
// type in the form's resources. Each output keeps its pages, text and images, passes our own
// analysis and qpdf --check, and at PDF/A-1b PDFBox Preflight.
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "../../common/testregex.h"
#include "../../pdf/objects/tool_test_util.h"
#include "../keep_util.h"
#include "../render_util.h"
#include "temp_folder.h"

namespace objhooks {
std::string WritePdf(const std::vector<std::string>& bodies);
std::string StreamBody(const std::string& dictionary, const std::string& data);
std::string ShowObject(const std::string& file, const std::string& object);
std::vector<std::string> RefsIn(const std::string& text, const std::string& key);
std::string CatalogOf(const std::string& file);
std::vector<std::string> PagesOf(const std::string& file, const std::string& catalog);
} // namespace objhooks

namespace annotfixes {

namespace fs = std::filesystem;

const std::string kCorpus = PDFA_SHARED_DIR "/corpus/";

using SFolder = hooktest::CTempFolder;

tooltest::SProcess Run(const std::vector<std::string>& args) {
    tooltest::SProcessLimits limits;
    limits.m_nSeconds = 120;
    return tooltest::RunProcess(args, limits);
}

tooltest::SProcess Convert(const std::string& in, const std::string& out, const std::string& level) {
    return Run({tooltest::ToolPath("pdfconvert"), in, out, "--level", level});
}

// Our own analysis of a file at the level (0: conforming, 8: not).
int Analyse(const std::string& file, const std::string& level) {
    return Run({tooltest::ToolPath("pdfconvert"), file, file + ".ma.pdf", "--analyze-only", "--level", level}).m_nExit;
}

std::string Expand(const std::string& file) {
    return Run({"/usr/bin/qpdf", "--qdf", "--object-streams=disable", file, "-"}).m_out;
}

bool Has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

using convtest::ImageCount;
using convtest::PageCount;
using convtest::WordOverlap;

// What every output of these tests keeps: pages, text and images of the input, our analysis
// and qpdf --check. Files for Preflight are collected by the caller.
void CheckOutput(const std::string& in, const std::string& out, const std::string& level,
                 const std::string& context, double dMinOverlap = 0.98) {
    ASSERT_TRUE(fs::exists(out)) << context;
    EXPECT_EQ(Analyse(out, level), 0) << context;
    const tooltest::SProcess check = Run({"/usr/bin/qpdf", "--check", out});
    EXPECT_TRUE(check.m_nExit == 0 || check.m_nExit == 3) << context << check.m_out;
    EXPECT_EQ(PageCount(out), PageCount(in)) << context;
    EXPECT_GE(WordOverlap(in, out), dMinOverlap) << context;
    EXPECT_EQ(ImageCount(out), ImageCount(in)) << context;
}

using convtest::ExpectPreflightPasses;

// The input converted at PDF/A-2b and PDF/A-1b at once: each conversion ends 0 (or 5 with
// bEventsAllowed, or at PDF/A-1b only with bPart1EventsAllowed) without an appearance it could
// not make, and its output keeps what
// CheckOutput checks; then check (level, output) runs for each, and Preflight judges the
// PDF/A-1b output. The outputs, PDF/A-2b first.
template <class F>
std::vector<std::string> ConvertAtBothLevels(const SFolder& folder, const std::string& in, bool bEventsAllowed,
                                             F&& check, bool bPart1EventsAllowed = false) {
    const char* const kLevels[2] = {"pdfa-2b", "pdfa-1b"};
    std::vector<std::string> outputs(2);
    tooltest::ForEachParallel(2, [&](size_t n) {
        const std::string level = kLevels[n];
        const std::string out = folder.Path(level + ".pdf");
        const tooltest::SProcess r = Convert(in, out, level);
        const bool bAllowed = bEventsAllowed || (bPart1EventsAllowed && level == "pdfa-1b");
        EXPECT_TRUE(r.m_nExit == 0 || (bAllowed && r.m_nExit == 5)) << level << r.m_out;
        EXPECT_FALSE(Has(r.m_out, "Unable to generate the appearance")) << level << r.m_out;
        CheckOutput(in, out, level, level);
        check(level, out);
        outputs[n] = out;
    });
    ExpectPreflightPasses({outputs[1]});
    return outputs;
}

// The link annotations of the expanded file, one text each.
std::vector<std::string> Links(const std::string& expanded) {
    std::vector<std::string> links;
    size_t nPos = 0;
    while ((nPos = expanded.find("/Subtype /Link", nPos)) != std::string::npos) {
        const size_t nStart = expanded.rfind(" obj", nPos);
        const size_t nEnd = expanded.find("endobj", nPos);
        links.push_back(expanded.substr(nStart, nEnd - nStart));
        nPos = nEnd;
    }
    return links;
}

// The rectangle of the first annotation of the subtype in the expanded file; false without.
bool AnnotationRect(const std::string& expanded, const std::string& subtype, double r[4]) {
    const size_t nPos = expanded.find("/Subtype /" + subtype + "\n");
    if (nPos == std::string::npos)
        return false;
    const size_t nStart = expanded.rfind(" obj", nPos), nEnd = expanded.find("endobj", nPos);
    testregex::Groups g;
    const std::string number = "\\s*(-?[0-9.]+)";
    if (!testregex::Search(expanded.substr(nStart, nEnd - nStart), "/Rect \\[" + number + number + number + number, &g))
        return false;
    for (int i = 0; i < 4; ++i)
        r[i] = std::stod(g[static_cast<size_t>(i) + 1]);
    return true;
}

// A 300 x 300 page that shows "Marked words" in Helvetica (object 6), with the annotation list
// given, object 5 and the objects from 7 on, written into the folder; the file's path.
std::string WriteMarkedWordsPage(const SFolder& folder, const std::string& annots, const std::string& object5,
                                 const std::vector<std::string>& from7 = {}) {
    std::vector<std::string> bodies = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Contents 4 0 R "
        "/Resources << /Font << /F1 6 0 R >> >> /Annots [" + annots + "] >>",
        objhooks::StreamBody("", "BT /F1 12 Tf 60 206 Td (Marked words) Tj ET"),
        object5,
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"};
    bodies.insert(bodies.end(), from7.begin(), from7.end());
    const std::string in = folder.Path("in.pdf");
    std::ofstream file(in, std::ios::binary);
    file << objhooks::WritePdf(bodies);
    return in;
}

// A highlight whose rectangle misses its quadrilaterals and an ink annotation whose rectangle
// misses its path, given directly in the page's list (as in the sample below): the appearances
// are made around the points, the rectangles written grow to enclose them, and the page shows
// both; the analysis makes the direct one's appearance too (no "Unable to generate" event).
// (At PDF/A-1 the highlight loses its blend mode, which is reported: the run may end 5.)
TEST(ConverterAnnotationFixes, MarkupRectanglesEncloseTheirPoints) {
    SFolder folder;
    const std::string in = WriteMarkedWordsPage(
        folder,
        "5 0 R << /Type /Annot /Subtype /Ink /F 4 /C [0 0 1] /Border [0 0 2] /Rect [250 20 260 30] "
        "/InkList [[50 100 80 130 110 100 80 70 50 100]] >>",
        "<< /Type /Annot /Subtype /Highlight /F 4 /C [1 1 0] /Rect [250 20 260 30] "
        "/QuadPoints [50 220 150 220 50 200 150 200] >>");
    ConvertAtBothLevels(folder, in, false, [&](const std::string& level, const std::string& out) {
        const std::string expanded = Expand(out);
        double h[4], k[4];
        ASSERT_TRUE(AnnotationRect(expanded, "Highlight", h)) << level;
        ASSERT_TRUE(AnnotationRect(expanded, "Ink", k)) << level;
        EXPECT_TRUE(h[0] <= 50 && h[1] <= 200 && h[2] >= 150 && h[3] >= 220) << level;
        // The path's box grown by the border width 2.
        EXPECT_TRUE(k[0] <= 48 && k[1] <= 68 && k[2] >= 112 && k[3] >= 132) << level;
        // The ink's leftmost and rightmost points show blue; the highlight tints its box.
        const std::vector<unsigned char> page = convtest::RenderGray(out, folder.Path(level));
        ASSERT_EQ(page.size(), 300u * 300u) << level;
        auto darkest = [&](int x, int y) {
            unsigned char v = 255;
            for (int dy = -2; dy <= 2; ++dy)
                for (int dx = -2; dx <= 2; ++dx)
                    v = std::min(v, page[static_cast<size_t>((300 - y + dy) * 300 + x + dx)]);
            return v;
        };
        EXPECT_LT(darkest(50, 100), 128) << level;
        EXPECT_LT(darkest(110, 100), 128) << level;
        long nSum = 0;
        for (int y = 82; y < 98; ++y)
            for (int x = 52; x < 58; ++x)
                nSum += page[static_cast<size_t>(y * 300 + x)];
        EXPECT_LT(nSum / (16 * 6), 250) << level;
    }, true);
}

// Annotations that no viewer shows: without a rectangle a highlight's popup, an ink annotation
// with points and an empty appearance and a square without appearance, and one without type and
// appearance. They are left out (the repair is a conversion error), so that the output passes the
// analyses and still shows none of them; the highlight keeps its place.
TEST(ConverterAnnotationFixes, AnnotationsThatNoViewerShowsAreLeftOut) {
    SFolder folder;
    const std::string in = WriteMarkedWordsPage(
        folder, "5 0 R 7 0 R 8 0 R 10 0 R 11 0 R",
        "<< /Type /Annot /Subtype /Highlight /F 4 /C [1 1 0] /Rect [50 200 150 220] "
        "/QuadPoints [50 220 150 220 50 200 150 200] /Popup 7 0 R >>",
        {"<< /Type /Annot /Subtype /Popup /Parent 5 0 R /Open false >>",
         "<< /Type /Annot /Subtype /Ink /F 4 /C [1 0 0] /InkList [[60 60 90 90]] /AP << /N 9 0 R >> >>",
         objhooks::StreamBody("/Type /XObject /Subtype /Form /BBox [0 0 0 0]", "1 0 0 RG 2 w"),
         "<< /Type /Annot /Subtype /Square /F 4 /C [0 0 1] >>",
         "<< /Type /Annot /Rect [200 50 280 90] /Contents (untyped) >>"});
    ConvertAtBothLevels(folder, in, true, [&](const std::string& level, const std::string& out) {
        const std::string expanded = Expand(out);
        for (const char* szSubtype : {"/Subtype /Popup", "/Popup ", "/Subtype /Ink", "/Subtype /Square", "untyped"})
            EXPECT_FALSE(Has(expanded, szSubtype)) << level << " " << szSubtype;
        double h[4];
        ASSERT_TRUE(AnnotationRect(expanded, "Highlight", h)) << level;
        EXPECT_TRUE(h[0] <= 50 && h[1] <= 200 && h[2] >= 150 && h[3] >= 220) << level;
        // Nothing of the ink's path shows.
        const std::vector<unsigned char> page = convtest::RenderGray(out, folder.Path(level));
        ASSERT_EQ(page.size(), 300u * 300u) << level;
        for (int d = 60; d <= 90; ++d)
            EXPECT_EQ(page[static_cast<size_t>((300 - d) * 300 + d)], 255) << level << " at " << d;
    });
}

// The sample whose highlight and ink rectangles miss their points: the PDF/A-2b output's page
// looks like the input's (within 0.5% of the pixels after 4 times down-sampling), and both
// levels keep text, pages and images and pass the analyses.
TEST(ConverterAnnotationFixes, AnnotatedSampleKeepsItsLook) {
    SFolder folder;
    const std::string in = kCorpus + "samples/024-annotations/annotated_pdf.pdf";
    const std::vector<std::string> outputs =
        ConvertAtBothLevels(folder, in, true, [](const std::string&, const std::string&) {});
    const double dShare = convtest::DifferingBlockShare(convtest::RenderRgb(in, folder.Path("in")),
                                                        convtest::RenderRgb(outputs[0], folder.Path("out")));
    EXPECT_LT(dShare, 0.005);
}

// PDF/A-1 allows the colour of an annotation only with an RGB output intent: files without
// an output intent get the generic RGB one and keep their red link borders.
TEST(ConverterAnnotationFixes, Part1LinkColoursKept) {
    SFolder folder;
    std::vector<std::string> outputs;
    for (const char* szFile : {"samples/006-pdflatex-outline/pdflatex-outline.pdf",
                               "samples/014-outlines/mistitled_outlines_example.pdf"}) {
        const std::string in = kCorpus + szFile;
        const std::string out = folder.Path(fs::path(szFile).filename().string());
        const tooltest::SProcess r = Convert(in, out, "pdfa-1b");
        EXPECT_EQ(r.m_nExit, 0) << szFile << r.m_out;
        EXPECT_TRUE(Has(r.m_out, "Generate generic RGB output intent.")) << r.m_out;
        CheckOutput(in, out, "pdfa-1b", szFile);
        const std::vector<std::string> before = Links(Expand(in)), after = Links(Expand(out));
        ASSERT_FALSE(before.empty()) << szFile;
        ASSERT_EQ(after.size(), before.size()) << szFile;
        for (size_t i = 0; i < after.size(); ++i)
            EXPECT_EQ(Has(after[i], "/C ["), Has(before[i], "/C [")) << szFile << after[i];
        const std::string expanded = Expand(out);
        EXPECT_TRUE(Has(expanded, "/S /GTS_PDFA1")) << szFile;
        outputs.push_back(out);
    }
    ExpectPreflightPasses(outputs);
}

// One page with a link of a red border; DeviceCMYK content makes the output intent CMYK, so
// the colour cannot stay in PDF/A-1: removed with an event. A gray colour with no output
// intent yet becomes the same RGB colour.
TEST(ConverterAnnotationFixes, Part1LinkColourRemovedOrConvertedWithEvent) {
    struct SCase {
        const char* content;
        const char* color;
        const char* expected; // a pattern of the output link, or null for no colour
    } cases[] = {
        {"0 0 0 1 k 10 10 50 50 re f", "[1 0 0]", nullptr},
        {"0 g 10 10 50 50 re f", "[0.5]", "/C \\[\\s*0.5\\s+0.5\\s+0.5\\s*\\]"},
    };
    SFolder folder;
    std::vector<std::string> outputs;
    int n = 0;
    for (const SCase& c : cases) {
        const std::string in = folder.Path("in" + std::to_string(n) + ".pdf");
        const std::string out = folder.Path("out" + std::to_string(n++) + ".pdf");
        {
            std::ofstream file(in, std::ios::binary);
            file << objhooks::WritePdf({
                "<< /Type /Catalog /Pages 2 0 R >>",
                "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R /Resources << >> "
                "/Annots [5 0 R] >>",
                objhooks::StreamBody("", c.content),
                std::string("<< /Type /Annot /Subtype /Link /Rect [10 100 90 120] /Border [0 0 1] /C ") + c.color +
                    " /A << /S /URI /URI (https://example.invalid/) >> >>",
            });
        }
        const tooltest::SProcess r = Convert(in, out, "pdfa-1b");
        const std::vector<std::string> links = Links(Expand(out));
        ASSERT_EQ(links.size(), 1u) << r.m_out;
        if (c.expected == nullptr) {
            EXPECT_EQ(r.m_nExit, 5) << r.m_out;
            EXPECT_TRUE(Has(r.m_out, "Remove annotation color C that the output intent does not allow.")) << r.m_out;
            EXPECT_FALSE(Has(links[0], "/C [")) << links[0];
        } else {
            EXPECT_EQ(r.m_nExit, 0) << r.m_out;
            EXPECT_TRUE(testregex::Search(links[0], c.expected)) << links[0];
        }
        EXPECT_EQ(Analyse(out, "pdfa-1b"), 0) << c.content;
        outputs.push_back(out);
    }
    ExpectPreflightPasses(outputs);
}

// Runs check(n, level, in, out) for each of the cases at PDF/A-2b and at PDF/A-1b, in parallel:
// n / 2 is the case, in and out are paths in the folder of the run's own. The outputs by n.
template <class F>
std::vector<std::string> ForEachCaseAtBothLevels(const SFolder& folder, size_t nCases, F&& check) {
    const char* const kLevels[2] = {"pdfa-2b", "pdfa-1b"};
    std::vector<std::string> outputs(2 * nCases);
    tooltest::ForEachParallel(2 * nCases, [&](size_t n) {
        outputs[n] = folder.Path("out" + std::to_string(n) + ".pdf");
        check(n, std::string(kLevels[n % 2]), folder.Path("in" + std::to_string(n) + ".pdf"), outputs[n]);
    });
    return outputs;
}

// A push button: its caption in an appearance of its own, given as a stream, as the only state
// without AS, or not at all. The ones it has stay; only the one without gets a generated one.
TEST(ConverterAnnotationFixes, PushButtonAppearanceKept) {
    struct SCase {
        const char* ap;
        bool kept;
    } cases[] = {
        {"/AP << /N 6 0 R >>", true},
        {"/AP << /N << /Off 6 0 R >> >>", true},
        {"/AP << /N << /On 6 0 R >> >> /AS /On", true},
        {"", false},
    };
    SFolder folder;
    const size_t nCases = sizeof cases / sizeof cases[0];
    auto run = [&](size_t n, const std::string& level, const std::string& in, const std::string& out) {
        const SCase& c = cases[n / 2];
        {
            std::ofstream file(in, std::ios::binary);
            file << objhooks::WritePdf({
                "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [4 0 R] >> >>",
                "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Contents 5 0 R "
                "/Resources << /Font << /F1 7 0 R >> >> /Annots [4 0 R] >>",
                std::string("<< /Type /Annot /Subtype /Widget /FT /Btn /Ff 65536 /T (Submit) /F 4 "
                            "/Rect [100 200 160 220] /P 3 0 R /MK << /BG [0.8] /CA (Submit) >> "
                            "/DA (/Helv 10 Tf 0 g) ") +
                    c.ap + " >>",
                objhooks::StreamBody("", "BT /F1 10 Tf 20 20 Td (Page) Tj ET"),
                objhooks::StreamBody("/Type /XObject /Subtype /Form /BBox [0 0 60 20] /Resources << >>",
                                     "0.2 g 0 0 60 20 re f"),
                "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
            });
        }
        const tooltest::SProcess r = Convert(in, out, level);
        EXPECT_EQ(r.m_nExit, 0) << c.ap << " " << level << r.m_out;
        const std::string expanded = Expand(out);
        // The own appearance paints a dark box and no text; the generated one shows the caption.
        EXPECT_EQ(Has(expanded, "(Submit)] TJ") || Has(expanded, "(Submit) Tj"), !c.kept) << c.ap << " " << level;
        EXPECT_EQ(Has(expanded, "0.2 scn") || Has(expanded, "0.2 g"), c.kept) << c.ap << " " << level;
        EXPECT_EQ(Analyse(out, level), 0) << c.ap << " " << level;
    };
    const std::vector<std::string> outputs = ForEachCaseAtBothLevels(folder, nCases, run);
    std::vector<std::string> part1;
    for (size_t n = 1; n < outputs.size(); n += 2)
        part1.push_back(outputs[n]);
    ExpectPreflightPasses(part1);
}

// Annotations that no page shows, whose appearance the copy has to make (none in the input, or a
// damaged one): a field's widget of each type, and a stamp, without width and height (a point,
// an empty rectangle, a rectangle lost to damage, which the copy writes empty), and a widget
// with an area that no page lists (the form alone reaches it). The analysis makes no appearance
// for them, so the fonts of one the copy made were never prepared: a font of the standard 14 or
// of the form's resources was written unembedded (ended 6, or 0 where the analysis did not
// reach the widget, and Preflight rejected it), and one the page shows elsewhere without the
// glyphs made here. Each gets a blank appearance: its text is drawn nowhere, the widget shown
// beside it keeps its own, and the outputs pass both analyses.
TEST(ConverterAnnotationFixes, AppearanceOfAnAnnotationNoPageShowsIsBlank) {
    const std::string widget = "/Type /Annot /Subtype /Widget /F 4 /P 3 0 R /T (hidden) ";
    const std::string shown = "<< /Type /Annot /Subtype /Widget /F 4 /P 3 0 R /T (shown) /FT /Tx /V (abc) "
                              "/DA (/Helv 10 Tf 0 g) /Rect [20 20 120 40] >>";
    struct SCase {
        const char* szName;
        std::string annotation; // the entries of object 4
        const char* szAnnots;   // the page's list
        std::string object7;    // another widget, or null
        const char* szHidden;   // the text of the made appearance
    } cases[] = {
        {"text field, rectangle and appearance damaged",
         widget + "/FT /Tx /V (xyz) /DA (/Helv 10 Tf 0 g) /Rect [K50 120 850 140] /AP << /N 9 0 R >>", "4 0 R",
         "null", "xyz"},
        {"text field of a point, a standard font not in the resources",
         widget + "/FT /Tx /V (xyz) /DA (/Cour 10 Tf 0 g) /Rect [50 50 50 50]", "4 0 R", "null", "xyz"},
        {"combo box", widget + "/FT /Ch /Ff 131072 /Opt [(xyz)] /V (xyz) /DA (/Helv 10 Tf 0 g) /Rect [0 0 0 0]",
         "4 0 R", "null", "xyz"},
        {"check box", widget + "/FT /Btn /V /Yes /AS /Yes /MK << /CA (4) >> /DA (/ZaDb 10 Tf 0 g) /Rect [0 0 0 0]",
         "4 0 R", "null", "4"},
        {"push button", widget + "/FT /Btn /Ff 65536 /MK << /CA (xyz) >> /DA (/Helv 10 Tf 0 g) /Rect [0 0 0 0]",
         "4 0 R", "null", "xyz"},
        {"text field beside one shown in the same font",
         widget + "/FT /Tx /V (xyz) /DA (/Helv 10 Tf 0 g) /Rect [0 0 0 0]", "4 0 R 7 0 R", shown, "xyz"},
        {"text field with an area that no page lists",
         widget + "/FT /Tx /V (xyz) /DA (/Helv 10 Tf 0 g) /Rect [20 60 120 80]", "", "null", "xyz"},
        {"text field that no page lists beside one shown in the same font",
         widget + "/FT /Tx /V (xyz) /DA (/Helv 10 Tf 0 g) /Rect [20 60 120 80]", "7 0 R", shown, "xyz"},
        {"stamp of a point", "/Type /Annot /Subtype /Stamp /F 4 /P 3 0 R /Name /Approved /Rect [50 50 50 50]", "4 0 R",
         "null", "APPROVED"},
    };
    SFolder folder;
    auto run = [&](size_t n, const std::string& level, const std::string& in, const std::string& out) {
        const SCase& c = cases[n / 2];
        const std::string context = std::string(c.szName) + " " + level;
        const bool bStamp = Has(c.annotation, "/Stamp");
        {
            std::ofstream file(in, std::ios::binary);
            file << objhooks::WritePdf({
                std::string("<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [") +
                    (bStamp ? "" : c.object7 == "null" ? "4 0 R" : "4 0 R 7 0 R") +
                    "] /DR << /Font << /Helv 5 0 R >> >> /DA (/Helv 10 Tf 0 g) >> >>",
                "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                std::string("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 6 0 R "
                            "/Resources << /Font << /F1 5 0 R >> >> /Annots [") +
                    c.szAnnots + "] >>",
                "<< " + c.annotation + " >>",
                "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
                objhooks::StreamBody("", "BT /F1 12 Tf 20 150 Td (Page) Tj ET"),
                c.object7,
            });
        }
        const tooltest::SProcess r = Convert(in, out, level);
        EXPECT_TRUE(r.m_nExit == 0 || r.m_nExit == 5) << context << r.m_out;
        EXPECT_EQ(Analyse(out, level), 0) << context;
        const std::string expanded = Expand(out);
        EXPECT_FALSE(Has(expanded, std::string("(") + c.szHidden + ")] TJ")) << context;
        EXPECT_EQ(Has(expanded, "(abc)] TJ"), c.object7 != "null") << context;
    };
    const std::vector<std::string> outputs = ForEachCaseAtBothLevels(folder, sizeof cases / sizeof cases[0], run);
    std::vector<std::string> part1;
    for (size_t n = 1; n < outputs.size(); n += 2)
        part1.push_back(outputs[n]);
    ExpectPreflightPasses(part1);
}

// The off states in dictionaries of appearance states of the expanded file.
size_t OffStates(const std::string& expanded) {
    std::istringstream in(expanded);
    size_t n = 0;
    for (std::string line; std::getline(in, line);)
        n += testregex::Search(line, "^\\s+/Off \\d+ 0 R$") ? 1 : 0;
    return n;
}

// The form as qpdf reads it: one line per widget of a field (full name, type, value, shown
// state), sorted.
std::vector<std::string> FormFields(const std::string& file) {
    const std::string json = Run({"/usr/bin/qpdf", "--json=2", "--json-key=acroform", file}).m_out;
    std::vector<std::string> fields;
    for (const testregex::Groups& g :
         testregex::All(json, "\"appearancestate\": \"([^\"]*)\"[^{}]*\\}[^{}]*\"fieldtype\": \"([^\"]*)\"[^{}]*"
                              "\"fullname\": \"([^\"]*)\"[^{}]*\"value\": (\"[^\"]*\"|\\w+)"))
        fields.push_back(g[3] + " " + g[2] + " " + g[4] + " " + g[1]);
    std::sort(fields.begin(), fields.end());
    return fields;
}

// The objects of the expanded file with Parent and Kids but neither T nor Type Pages: field
// nodes without a name.
size_t NamelessFieldNodes(const std::string& expanded) {
    size_t n = 0;
    for (size_t nPos = expanded.find(" obj\n<<\n"); nPos != std::string::npos;
         nPos = expanded.find(" obj\n<<\n", nPos + 1)) {
        const size_t nEnd = expanded.find("\nendobj", nPos);
        const std::string object = expanded.substr(nPos, nEnd == std::string::npos ? std::string::npos : nEnd - nPos);
        // The keys of the object's own dictionary (indented by two).
        std::set<std::string> keys;
        std::istringstream in(object);
        for (std::string line; std::getline(in, line);)
            if (line.compare(0, 3, "  /") == 0) {
                const size_t nSpace = line.find(' ', 3);
                keys.insert(line.substr(3, nSpace == std::string::npos ? std::string::npos : nSpace - 3));
            }
        if (keys.count("Parent") != 0 && keys.count("Kids") != 0 && keys.count("T") == 0 &&
            !Has(object, "/Type /Pages"))
            ++n;
    }
    return n;
}

// Radio and check boxes, some of them kids that a field lists without a Parent of their own,
// one below a field without a name between a radio field and it: the copies keep their
// dictionaries of states and the form qpdf reads (each radio field with its three widgets), the
// outputs pass their post analysis, and at PDF/A-1b Preflight, which takes a field without a
// name among a radio field's kids for a widget: the copy has the widget there instead.
// (The embedded ZapfDingbats of the radio marks gives pdftotext no text for its two marks:
// 44 of the 46 words stay.)
TEST(ConverterAnnotationFixes, ButtonStatesKeptForKidsWithoutParent) {
    SFolder folder;
    struct SJob {
        std::string file, level;
    };
    std::vector<SJob> jobs;
    for (const char* szFile : {"qpdf/qtest/button-set.pdf", "qpdf/qtest/button-set-broken.pdf",
                               "qpdf/qtest/button-set-out.pdf"})
        for (const char* szLevel : {"pdfa-2b", "pdfa-1b"})
            jobs.push_back({szFile, szLevel});
    std::vector<std::string> part1;
    tooltest::ForEachParallel(jobs.size(), [&](size_t i) {
        const std::string in = kCorpus + jobs[i].file;
        const std::string out = folder.Path("out" + std::to_string(i) + ".pdf");
        const std::string context = jobs[i].file + " " + jobs[i].level;
        const tooltest::SProcess r = Convert(in, out, jobs[i].level);
        EXPECT_EQ(r.m_nExit, 0) << context << r.m_out;
        EXPECT_FALSE(Has(r.m_out, "The appearance must have state dictionaries")) << r.m_out;
        CheckOutput(in, out, jobs[i].level, context, 0.95);
        const std::string expanded = Expand(out);
        // Every radio and check box widget keeps its off state.
        EXPECT_EQ(OffStates(expanded), OffStates(Expand(in))) << context;
        const std::vector<std::string> fields = FormFields(in);
        EXPECT_EQ(std::count_if(fields.begin(), fields.end(),
                                [](const std::string& f) { return f.compare(0, 3, "r1 ") == 0; }),
                  3)
            << context;
        EXPECT_EQ(FormFields(out), fields) << context;
        // The input has a field without a name between r1 and a widget; the output has none.
        EXPECT_GT(NamelessFieldNodes(Expand(in)), 0u) << context;
        EXPECT_EQ(NamelessFieldNodes(expanded), 0u) << context;
    });
    for (size_t i = 1; i < jobs.size(); i += 2)
        part1.push_back(folder.Path("out" + std::to_string(i) + ".pdf"));
    ExpectPreflightPasses(part1);
}

// The bottom of the Rect of each kid of the form's first field, in the order of its Kids.
std::vector<double> FirstFieldKidBottoms(const std::string& file) {
    testregex::Groups g;
    if (!testregex::Search(objhooks::ShowObject(file, "trailer"), "/Root (\\d+) 0 R", &g))
        return {};
    std::string form = objhooks::ShowObject(file, g[1]);
    if (testregex::Search(form, "/AcroForm (\\d+) 0 R", &g))
        form = objhooks::ShowObject(file, g[1]);
    if (!testregex::Search(form, "/Fields \\[ (\\d+) 0 R", &g))
        return {};
    const std::string field = objhooks::ShowObject(file, g[1]);
    if (!testregex::Search(field, "/Kids \\[([^\\]]*)\\]", &g))
        return {};
    std::vector<double> bottoms;
    for (const testregex::Groups& kid : testregex::All(g[1], "(\\d+) 0 R")) {
        testregex::Groups r;
        if (testregex::Search(objhooks::ShowObject(file, kid[1]), "/Rect \\[ \\S+ (\\S+)", &r))
            bottoms.push_back(std::stod(r[1]));
    }
    return bottoms;
}

// A radio field whose kids are a widget and a field without a name holding two more widgets
// (one of them without Parent): the copy lists the three widgets in this order as the field's
// own, keeps the form that qpdf reads, and passes Preflight at PDF/A-1b.
TEST(ConverterAnnotationFixes, NamelessWidgetGroupJoinsItsField) {
    SFolder folder;
    const std::string in = folder.Path("in.pdf");
    auto widget = [](const char* szState, const char* szAS, int nBottom, const char* szParent) {
        const std::string bottom = std::to_string(nBottom), top = std::to_string(nBottom + 12);
        return std::string("<< /Type /Annot /Subtype /Widget /F 4 /P 3 0 R ") + szParent + " /Rect [100 " + bottom +
               " 112 " + top + "] /AS /" + szAS + " /AP << /N << /" + szState + " 9 0 R /Off 10 0 R >> >> >>";
    };
    {
        std::ofstream file(in, std::ios::binary);
        file << objhooks::WritePdf({
            "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [4 0 R] >> >>",
            "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
            "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Contents 11 0 R /Resources << /Font << /F1 12 0 R "
            ">> >> /Annots [6 0 R 7 0 R 8 0 R] >>",
            "<< /FT /Btn /Ff 49152 /T (choice) /V /b /Kids [6 0 R 5 0 R] >>",
            "<< /FT /Btn /DA (/Helv 0 Tf 0 g) /Parent 4 0 R /Kids [7 0 R 8 0 R] >>",
            widget("a", "Off", 200, "/Parent 4 0 R"),
            widget("b", "b", 170, ""),
            widget("c", "Off", 140, "/Parent 5 0 R"),
            objhooks::StreamBody("/Type /XObject /Subtype /Form /BBox [0 0 12 12] /Resources << >>",
                                 "0 g 2 2 8 8 re f"),
            objhooks::StreamBody("/Type /XObject /Subtype /Form /BBox [0 0 12 12] /Resources << >>",
                                 "0 G 0.5 0.5 11 11 re S"),
            objhooks::StreamBody("", "BT /F1 10 Tf 120 172 Td (Second choice) Tj ET"),
            "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
        });
    }
    const std::vector<double> order = {200, 170, 140};
    ASSERT_EQ(FirstFieldKidBottoms(in), std::vector<double>({200})) << "the fixture: the group has no Rect";
    ConvertAtBothLevels(folder, in, false, [&](const std::string& level, const std::string& out) {
        EXPECT_EQ(FirstFieldKidBottoms(out), order) << level;
        EXPECT_EQ(NamelessFieldNodes(Expand(out)), 0u) << level;
        const std::vector<std::string> fields = FormFields(out);
        EXPECT_EQ(fields, FormFields(in)) << level;
        EXPECT_EQ(fields, std::vector<std::string>({"choice /Btn \"/b\" /Off", "choice /Btn \"/b\" /Off",
                                                    "choice /Btn \"/b\" /b"}))
            << level;
    });
}

// Radio widgets that name their field through Parent while the field's Kids do not list them
// (the form's Fields lists the widgets, or the field alone, or nothing; the field lists one of
// them, or none): the copy makes them the field's kids as viewers take them, reports the repair,
// and keeps the field a radio field whose widgets keep their states (the copy did not know them
// as buttons and failed its own analysis, or made each widget a field of its own).
TEST(ConverterAnnotationFixes, WidgetsBecomeKidsOfTheFieldTheyName) {
    SFolder folder;
    const struct {
        const char* m_szName;
        const char* m_szFields;
        const char* m_szKids;
    } cases[] = {
        {"the form lists the widgets", "[6 0 R 7 0 R]", ""},
        {"the form lists the field", "[5 0 R]", ""},
        {"the form lists the field, the field one widget", "[5 0 R]", "/Kids [6 0 R]"},
        {"the form lists nothing", "[]", ""},
    };
    auto widget = [](const char* szState, const char* szAS, int nBottom) {
        const std::string bottom = std::to_string(nBottom), top = std::to_string(nBottom + 12);
        return std::string("<< /Type /Annot /Subtype /Widget /F 4 /P 3 0 R /Parent 5 0 R /Rect [100 ") + bottom +
               " 112 " + top + "] /AS /" + szAS + " /AP << /N << /" + szState + " 8 0 R /Off 9 0 R >> >> >>";
    };
    tooltest::ForEachParallel(std::size(cases), [&](size_t i) {
        const auto& c = cases[i];
        const std::string in = folder.Path("in" + std::to_string(i) + ".pdf");
        const std::string out = folder.Path("out" + std::to_string(i) + ".pdf");
        {
            std::ofstream file(in, std::ios::binary);
            file << objhooks::WritePdf({
                std::string("<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields ") + c.m_szFields + " >> >>",
                "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Contents 4 0 R /Resources << >> "
                "/Annots [6 0 R 7 0 R] >>",
                objhooks::StreamBody("", "0 0 m 10 10 l S"),
                std::string("<< /FT /Btn /Ff 49152 /T (choice) /V /a ") + c.m_szKids + " >>",
                widget("a", "a", 200),
                widget("b", "Off", 170),
                objhooks::StreamBody("/Type /XObject /Subtype /Form /BBox [0 0 12 12] /Resources << >>",
                                     "0 g 2 2 8 8 re f"),
                objhooks::StreamBody("/Type /XObject /Subtype /Form /BBox [0 0 12 12] /Resources << >>",
                                     "0 G 0.5 0.5 11 11 re S"),
            });
        }
        const tooltest::SProcess r = Convert(in, out, "pdfa-2b");
        EXPECT_EQ(r.m_nExit, 5) << c.m_szName << r.m_out;
        EXPECT_TRUE(Has(r.m_out, "Add form field to the kids of the parent field that it names.")) << c.m_szName
                                                                                                    << r.m_out;
        CheckOutput(in, out, "pdfa-2b", c.m_szName);
        EXPECT_EQ(FirstFieldKidBottoms(out), std::vector<double>({200, 170})) << c.m_szName;
        EXPECT_EQ(FormFields(out), std::vector<std::string>({"choice /Btn \"/a\" /Off", "choice /Btn \"/a\" /a"}))
            << c.m_szName;
    });
}

// A widget whose Parent is no field (the page tree's root, a dictionary of Kids outside the
// form) gets no parent's Kids: the page tree and that dictionary stay as they are, and the
// output passes its analysis (the page tree got the widget as a kid, and every page lost its
// Parent).
TEST(ConverterAnnotationFixes, WidgetsNamingNoFieldLeaveTheirParentAlone) {
    SFolder folder;
    for (const char* szParent : {"2 0 R", "7 0 R"}) {
        const std::string in = folder.Path("in.pdf"), out = folder.Path("out.pdf");
        {
            std::ofstream file(in, std::ios::binary);
            file << objhooks::WritePdf({
                "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [6 0 R] >> >>",
                "<< /Type /Pages /Kids [3 0 R 5 0 R] /Count 2 >>",
                "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Contents 4 0 R /Resources << >> "
                "/Annots [6 0 R] >>",
                objhooks::StreamBody("", "0 0 m 10 10 l S"),
                "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Contents 4 0 R /Resources << >> >>",
                std::string("<< /Type /Annot /Subtype /Widget /FT /Tx /T (t) /F 4 /P 3 0 R /Parent ") + szParent +
                    " /Rect [100 100 200 120] /AP << /N 8 0 R >> >>",
                "<< /Kids [] >>",
                objhooks::StreamBody("/Type /XObject /Subtype /Form /BBox [0 0 100 20] /Resources << >>",
                                     "0 G 0.5 0.5 99 19 re S"),
            });
        }
        const tooltest::SProcess r = Convert(in, out, "pdfa-2b");
        EXPECT_TRUE(r.m_nExit == 0 || r.m_nExit == 5) << szParent << r.m_out;
        EXPECT_FALSE(Has(r.m_out, "Add form field to the kids")) << szParent << r.m_out;
        CheckOutput(in, out, "pdfa-2b", szParent);
    }
}

// An empty font in the form's default resources: dropped, and the post analysis checks what an
// analysis of the output checks.
TEST(ConverterAnnotationFixes, FontWithoutTypeDroppedFromFormResources) {
    SFolder folder;
    std::vector<std::string> outputs;
    const std::string in = kCorpus + "qpdf/qtest/dr-with-indirect-item.pdf";
    for (const char* szLevel : {"pdfa-2b", "pdfa-1b"}) {
        const std::string out = folder.Path(std::string(szLevel) + ".pdf");
        const tooltest::SProcess r = Convert(in, out, szLevel);
        EXPECT_EQ(r.m_nExit, 0) << szLevel << r.m_out;
        CheckOutput(in, out, szLevel, szLevel);
        const std::string expanded = Expand(out);
        EXPECT_FALSE(testregex::Search(expanded, "/F <<\\s*>>")) << expanded;
        if (std::string(szLevel) == "pdfa-1b")
            outputs.push_back(out);
    }
    ExpectPreflightPasses(outputs);
}

// A checked box whose appearance stream has no bounding box (a form asking for appearances):
// the stream cannot be kept, so an appearance is made in its place. The output shows the
// box's check mark (ZapfDingbats "4", U+2714, in an embedded font) and passes its analysis;
// before, the analysis took the stream for an appearance and the copy wrote an empty one.
TEST(ConverterAnnotationFixes, AppearanceWithoutBBoxIsMadeAgain) {
    SFolder folder;
    const std::string in = folder.Path("in.pdf");
    {
        std::ofstream file(in, std::ios::binary);
        file << objhooks::WritePdf({
            "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [4 0 R] /NeedAppearances true /DR << /Font << "
            "/ZaDb 6 0 R >> >> >> >>",
            "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
            "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Annots [4 0 R] >>",
            "<< /Type /Annot /Subtype /Widget /FT /Btn /T (agree) /V /Yes /AS /Yes /F 4 /P 3 0 R "
            "/Rect [100 100 120 120] /DA (/ZaDb 0 Tf 0 g) /AP << /N << /Yes 5 0 R /Off /Off >> >> >>",
            objhooks::StreamBody("/Resources << /Font << /ZaDb 6 0 R >> >>", "BT /ZaDb 16 Tf 2 4 Td (4) Tj ET"),
            "<< /Type /Font /Subtype /Type1 /BaseFont /ZapfDingbats >>",
        });
    }
    tooltest::ForEachParallel(2, [&](size_t n) {
        const std::string level = n == 0 ? "pdfa-2b" : "pdfa-1b";
        const std::string out = folder.Path(level + ".pdf");
        const tooltest::SProcess r = Convert(in, out, level);
        EXPECT_EQ(r.m_nExit, 0) << level << r.m_out;
        EXPECT_EQ(Analyse(out, level), 0) << level;
        EXPECT_EQ(convtest::Words(out), std::vector<std::string>({"\u2714"})) << level;
    });
}

// A radio button and a check box shown off whose off state only a down or rollover appearance
// has (the normal one lost, as in a damaged file): the copy keeps normal appearances alone, so
// the off state a viewer makes from the entries (in the colours of MK) is made and written
// with the other states; before, the copy left the state without an appearance and failed its
// own analysis (exit 6, the colours of MK in device colour spaces).
TEST(ConverterAnnotationFixes, ButtonStateWithoutNormalAppearanceIsMade) {
    struct SCase {
        const char* field;
        const char* ap;
    } cases[] = {
        {"/FT /Btn /Ff 49152 /T (choice)", "/N << /On 5 0 R >> /D << /On 5 0 R /Off 6 0 R >>"},
        {"/FT /Btn /T (agree)", "/N << /On 5 0 R >> /R << /Off 6 0 R >>"},
    };
    SFolder folder;
    auto run = [&](size_t n, const std::string& level, const std::string& in, const std::string& out) {
        const SCase& c = cases[n / 2];
        const std::string context = std::string(c.field) + " " + level;
        {
            std::ofstream file(in, std::ios::binary);
            file << objhooks::WritePdf({
                "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [4 0 R] >> >>",
                "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Annots [4 0 R] >>",
                std::string("<< /Type /Annot /Subtype /Widget ") + c.field +
                    " /AS /Off /F 4 /P 3 0 R /Rect [100 100 118 118] /BS << /S /I /W 1 >> "
                    "/MK << /BC [0 0 0] /BG [1 0 0] >> /AP << " +
                    c.ap + " >> >>",
                objhooks::StreamBody("/Type /XObject /Subtype /Form /BBox [0 0 18 18] /Resources << >>",
                                     "0.5 g 4 4 10 10 re f"),
                objhooks::StreamBody("/Type /XObject /Subtype /Form /BBox [0 0 18 18] /Resources << >>",
                                     "0.75 g 0 0 18 18 re f"),
            });
        }
        const tooltest::SProcess r = Convert(in, out, level);
        EXPECT_EQ(r.m_nExit, 0) << context << r.m_out;
        EXPECT_EQ(Analyse(out, level), 0) << context;
        // The normal appearances hold the kept on state and a made off state.
        const std::string expanded = Expand(out);
        EXPECT_TRUE(testregex::Search(expanded, "/N <<\\s*/Off \\d+ 0 R\\s*/On \\d+ 0 R\\s*>>"))
            << context << expanded;
    };
    ForEachCaseAtBothLevels(folder, sizeof cases / sizeof cases[0], run);
}

// A widget that its field lists without a Parent of its own (no appearance can be made for it
// from the input, reported), whose states show none by its AS, or without AS by its value or
// off state: poppler and MuPDF show nothing of a state AS names but the states lack, and poppler
// the sole state of a button without AS. The copy of a radio button writes a blank appearance for
// the state AS names, AS naming the sole state, or AS naming a blank off state; a widget of no
// field type gets a blank appearance. Before, the analysis of the button's output made the
// appearance a viewer makes for it (its field now its Parent) in the device colours of MK, and
// the run ended 6; the other widget showed its first state. Each output is drawn as poppler draws
// the input.
TEST(ConverterAnnotationFixes, StateThatNoAppearanceShowsIsShownAsViewersShowIt) {
    struct SCase {
        const char* szName;
        const char* szField;      // entries of the field
        const char* szWidget;     // AS and AP of the widget
        const char* szAS;         // AS of the copy
        const char* szAppearance; // the entry of the copy's normal appearance shown
        bool bBlank;              // whether that appearance is blank
    } cases[] = {
        {"AS naming a state the states lack", "/FT /Btn /Ff 49152 /V /On",
         "/AS /Missing /AP << /N << /On 6 0 R /Off 7 0 R >> >>", "Missing", "/Missing (\\d+) 0 R", true},
        {"no AS and a sole state", "/FT /Btn /Ff 49152", "/AP << /N << /On 6 0 R >> >>", "On", "/On (\\d+) 0 R",
         false},
        {"no AS and states of neither the value nor off", "/FT /Btn /Ff 49152 /V /Zed",
         "/AP << /N << /On 6 0 R /Yes 6 0 R >> >>", "Off", "/Off (\\d+) 0 R", true},
        {"AS naming a state the states lack, of no field type", "",
         "/AS /Missing /AP << /N << /On 6 0 R /Off 7 0 R >> >>", "Missing", "/N (\\d+) 0 R", true},
    };
    SFolder folder;
    auto run = [&](size_t n, const std::string& level, const std::string& in, const std::string& out) {
        const SCase& c = cases[n / 2];
        const std::string context = std::string(c.szName) + " " + level;
        {
            std::ofstream file(in, std::ios::binary);
            file << objhooks::WritePdf({
                "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [4 0 R] >> >>",
                "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots [5 0 R] >>",
                std::string("<< /T (radio) ") + c.szField + " /Kids [5 0 R] >>",
                std::string("<< /Type /Annot /Subtype /Widget /Rect [20 20 80 80] /F 4 ") +
                    "/MK << /BC [0 0 0] /BG [1 1 1] >> " + c.szWidget + " >>",
                objhooks::StreamBody("/Type /XObject /Subtype /Form /BBox [0 0 60 60] /Resources << >>",
                                     "0 0 0 rg 10 10 40 40 re f"),
                objhooks::StreamBody("/Type /XObject /Subtype /Form /BBox [0 0 60 60] /Resources << >>",
                                     "0.5 0.5 0.5 RG 2 w 2 2 56 56 re S"),
            });
        }
        const tooltest::SProcess r = Convert(in, out, level);
        EXPECT_EQ(r.m_nExit, 5) << context << r.m_out;
        EXPECT_TRUE(Has(r.m_out, "Unable to generate the appearance")) << context << r.m_out;
        EXPECT_EQ(Analyse(out, level), 0) << context;
        const std::string page = objhooks::ShowObject(out, objhooks::PagesOf(out, objhooks::CatalogOf(out)).at(0));
        const std::vector<std::string> annots = objhooks::RefsIn(page, "Annots");
        ASSERT_EQ(annots.size(), 1u) << context << page;
        const std::string widget = objhooks::ShowObject(out, annots[0]);
        EXPECT_TRUE(Has(widget, std::string("/AS /") + c.szAS + " ")) << context << widget;
        testregex::Groups g;
        ASSERT_TRUE(testregex::Search(widget, c.szAppearance, &g)) << context << widget;
        const tooltest::SProcess data =
            annotfixes::Run({"/usr/bin/qpdf", "--show-object=" + g[1], "--filtered-stream-data", out});
        EXPECT_EQ(Has(data.m_out, " re"), !c.bBlank) << context << data.m_out;
        const convtest::SRgbPage before = convtest::RenderRgb(in, in + ".r");
        const convtest::SRgbPage after = convtest::RenderRgb(out, out + ".r");
        EXPECT_EQ(convtest::DifferingBlockShare(before, after), 0.0) << context;
    };
    ForEachCaseAtBothLevels(folder, sizeof cases / sizeof cases[0], run);
}

// Annotation entries whose values are of a kind their keys do not take (damage left a number, a
// name or a string where a text, a name, an array, a dictionary or a number belongs), on a square
// annotation and on a widget that is its text field: each leaves the copy, reported, and the
// annotation stays with its appearance (the copy kept the value, exit 6); values of the right
// kind stay.
TEST(ConverterAnnotationFixes, EntriesOfAKindTheirKeysDoNotTakeLeftOut) {
    SFolder folder;
    const struct {
        const char* m_szEntry;
        const char* m_szKind; // as the event names it, null for an entry that stays
    } cases[] = {
        {"/Contents 7", "integer"}, {"/NM 1", "integer"},      {"/M /D", "name"},         {"/T 2", "integer"},
        {"/AS (On)", "string"},     {"/Border 5", "integer"},  {"/C 1", "integer"},       {"/BS /Foo", "name"},
        {"/Popup 5", "integer"},    {"/CA /x", "name"},        {"/BS << /W 2 >>", nullptr}, {"/C [1 0 0]", nullptr},
        {"/Contents (note)", nullptr},
    };
    for (const bool bWidget : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(bWidget ? "widget " : "square ") + c.m_szEntry);
            const std::string key = std::string(c.m_szEntry).substr(1, std::string(c.m_szEntry).find(' ') - 1);
            const std::string name = std::string(bWidget ? "w-" : "s-") + key + (c.m_szKind == nullptr ? "-ok" : "");
            const std::string in = folder.Path(name + ".pdf");
            {
                // A widget's own name, when its T is the entry tested, is the field's name.
                const std::string field = key == "T" ? "/FT /Tx" : "/FT /Tx /T (f)";
                std::ofstream file(in, std::ios::binary);
                file << objhooks::WritePdf(
                    {std::string("<< /Type /Catalog /Pages 2 0 R ") + (bWidget ? "/AcroForm << /Fields [5 0 R] >> " : "") +
                         ">>",
                     "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                     "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R /Annots [5 0 R] >>",
                     objhooks::StreamBody("", "0 0 1 rg 120 120 50 50 re f"),
                     std::string("<< /Type /Annot /Subtype ") + (bWidget ? "/Widget " + field : "/Square") +
                         " /F 4 /P 3 0 R /Rect [10 10 50 30] /AP << /N 6 0 R >> " + c.m_szEntry + " >>",
                     objhooks::StreamBody("/Type /XObject /Subtype /Form /BBox [0 0 40 20]", "0 0 40 20 re f")});
            }
            const std::string out = folder.Path(name + "-out.pdf");
            const tooltest::SProcess r = Convert(in, out, "pdfa-2b");
            EXPECT_EQ(r.m_nExit, c.m_szKind != nullptr ? 5 : 0) << r.m_out;
            if (c.m_szKind != nullptr)
                EXPECT_TRUE(Has(r.m_out, "* Corrupt: The value of the key " + key + " must not be of type " +
                                             c.m_szKind + "."))
                    << r.m_out;
            EXPECT_EQ(Analyse(out, "pdfa-2b"), 0);
            const std::string expanded = Expand(out);
            EXPECT_TRUE(Has(expanded, bWidget ? "/Subtype /Widget" : "/Subtype /Square")) << expanded;
            EXPECT_TRUE(testregex::Search(expanded, "/AP <<\\s*/N \\d+ 0 R")) << expanded;
            // (qpdf writes each entry of a dictionary on a line of its own.)
            if (c.m_szKind != nullptr)
                EXPECT_FALSE(Has(expanded, "\n  " + std::string(c.m_szEntry) + "\n")) << expanded;
            else
                EXPECT_TRUE(Has(expanded, "\n  /" + key + " ")) << expanded;
        }
    }
}

} // namespace annotfixes

namespace annotfixes {

// An annotation's rectangle that ran on over the entries after it (a damaged file that lost its
// closing bracket: arrays, names, a null, a dictionary among its elements) is the rectangle of
// its first four numbers, as viewers read it: reported as the analysis names the first element
// after them (the copy kept them all, exit 6), a square stays with its appearance.
TEST(ConverterAnnotationFixes, RectangleRunningOverEntriesKeepsItsFirstFourNumbers) {
    SFolder folder;
    const struct {
        const char* m_szName;
        const char* m_szSubtype;
        const char* m_szRect;
    } cases[] = {
        {"link over a colour and a rectangle", "/Link", "[10 10 50 30 [1 0 0] /Rect [0 0 1 1] /A null]"},
        {"square over a name", "/Square", "[10 10 50 30 /C [1 0 0]]"},
        {"square over a dictionary", "/Square", "[10 10 50 30 /BS << /W 2 >> 7]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.m_szName);
        const std::string in = folder.Path("rect.pdf"), out = folder.Path("rect-out.pdf");
        {
            std::ofstream file(in, std::ios::binary);
            file << objhooks::WritePdf(
                {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                 "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R /Annots [5 0 R] >>",
                 objhooks::StreamBody("", "0 0 1 rg 120 120 50 50 re f"),
                 std::string("<< /Type /Annot /Subtype ") + c.m_szSubtype + " /F 4 /P 3 0 R /Rect " + c.m_szRect +
                     " /AP << /N 6 0 R >> >>",
                 objhooks::StreamBody("/Type /XObject /Subtype /Form /BBox [0 0 40 20]", "0 0 40 20 re f")});
        }
        const tooltest::SProcess r = Convert(in, out, "pdfa-2b");
        EXPECT_EQ(r.m_nExit, 5) << r.m_out;
        EXPECT_TRUE(Has(r.m_out, "* Corrupt: The value of the key Rect[4] must be of type number.")) << r.m_out;
        EXPECT_EQ(Analyse(out, "pdfa-2b"), 0);
        const std::string expanded = Expand(out);
        double rect[4] = {0, 0, 0, 0};
        ASSERT_TRUE(AnnotationRect(expanded, std::string(c.m_szSubtype).substr(1), rect)) << expanded;
        EXPECT_EQ(std::vector<double>(rect, rect + 4), (std::vector<double>{10, 10, 50, 30}));
        EXPECT_TRUE(testregex::Search(expanded, "/Rect \\[\\s*10\\s+10\\s+50\\s+30\\s*\\]")) << expanded;
        if (std::string(c.m_szSubtype) == "/Square")
            EXPECT_TRUE(testregex::Search(expanded, "/AP <<\\s*/N \\d+ 0 R")) << expanded;
    }
}

// Numbers of an annotation beyond those the level allows (a damaged file's) are written within
// them: a rectangle the appearance generator read from the input is written at the limit, as
// the copy writes the input's own; flags beyond 32 bits are the low 32 bits viewers read, so a
// square whose low flags hide nothing keeps the appearance made from its colour, and one whose
// low flags hide it gets the blank one. Each output passes the analysis.
TEST(ConverterAnnotationFixes, NumbersBeyondTheLimitAreWrittenWithinIt) {
    SFolder folder;
    const struct {
        const char* m_szName;
        const char* m_szAnnotation;
        const char* m_szLevel;
        const char* m_szWritten; // a pattern the annotation's object matches in the output
        int m_nBlank;            // 1: the appearance is the blank one, 0: one made from the entries, -1: either
    } cases[] = {
        {"circle without border, rectangle beyond 2^31", "/Subtype /Circle /Border [0 0 0] /F 4 /Rect [0 0 612 7000001948]",
         "pdfa-2b", "/Rect \\[\\s*0\\s+0\\s+612\\s+2147483647(\\.0*)?\\s*\\]", -1},
        {"circle without border, rectangle beyond 2^15", "/Subtype /Circle /Border [0 0 0] /F 4 /Rect [0 0 612 7000001948]",
         "pdfa-1b", "/Rect \\[\\s*0\\s+0\\s+612\\s+32767(\\.0*)?\\s*\\]", -1},
        {"widget without rectangle, flags beyond 2^31", "/Subtype /Widget /FT /Btn /T (b) /AS /Off /F 71000000000004",
         "pdfa-2b", "/F -104370172\\b", -1},
        {"square, flags beyond 2^31 that hide nothing", "/Subtype /Square /C [1 0 0] /Rect [20 20 180 180] /F 71000000000004",
         "pdfa-2b", "/F -104370172\\b", 0},
        {"square, flags below -2^31 whose low bits hide it", "/Subtype /Square /C [1 0 0] /Rect [20 20 180 180] /F -71000000000004",
         "pdfa-2b", "/F 104369884\\b", 1},
        {"square, flags below -2^31 whose low bits hide it, part 1", "/Subtype /Square /C [1 0 0] /Rect [20 20 180 180] /F -71000000000004",
         "pdfa-1b", "/F 104370140\\b", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.m_szName);
        const std::string in = folder.Path("limit.pdf"), out = folder.Path("limit-out.pdf");
        {
            std::ofstream file(in, std::ios::binary);
            file << objhooks::WritePdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [4 0 R] >>",
                                        std::string("<< /Type /Annot /P 3 0 R ") + c.m_szAnnotation + " >>"});
        }
        const tooltest::SProcess r = Convert(in, out, c.m_szLevel);
        EXPECT_TRUE(r.m_nExit == 0 || r.m_nExit == 5) << r.m_out;
        EXPECT_EQ(Analyse(out, c.m_szLevel), 0);
        const std::string page = objhooks::ShowObject(out, objhooks::PagesOf(out, objhooks::CatalogOf(out)).at(0));
        const std::vector<std::string> annots = objhooks::RefsIn(page, "Annots");
        ASSERT_EQ(annots.size(), 1u) << page;
        const std::string annotation = objhooks::ShowObject(out, annots[0]);
        EXPECT_TRUE(testregex::Search(annotation, c.m_szWritten)) << annotation;
        if (c.m_nBlank >= 0)
            EXPECT_EQ(Has(Expand(out), "% Empty appearance"), c.m_nBlank == 1) << annotation;
    }
}

// Annotations without a subtype name (with a normal appearance, with a string for a subtype,
// given directly in Annots) are no annotations a viewer shows: each is removed, the page
// reports the corrupt input, the square beside them stays, and the output passes the analysis.
TEST(ConverterAnnotationFixes, AnnotationWithoutSubtypeRemoved) {
    SFolder folder;
    const std::string in = folder.Path("in.pdf");
    {
        std::ofstream file(in, std::ios::binary);
        file << objhooks::WritePdf(
            {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
             "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R /Annots [5 0 R 6 0 R "
             "<< /Type /Annot /Rect [10 150 60 190] /Contents (direct) >> 8 0 R] >>",
             objhooks::StreamBody("", "0 0 1 rg 20 20 50 50 re f"),
             "<< /Type /Annot /Rect [100 100 150 150] /AP << /N 7 0 R >> >>",
             "<< /Type /Annot /Subtype (Square) /Rect [10 10 60 60] >>",
             objhooks::StreamBody("/Type /XObject /Subtype /Form /BBox [0 0 50 50]", "1 0 0 rg 0 0 50 50 re f"),
             "<< /Type /Annot /Subtype /Square /Rect [120 10 180 60] /C [1 0 0] /AP << /N 9 0 R >> >>",
             objhooks::StreamBody("/Type /XObject /Subtype /Form /BBox [120 10 180 60]",
                                  "1 0 0 RG 2 w 122 12 56 46 re S")});
    }
    const std::string out = folder.Path("out.pdf");
    const tooltest::SProcess r = Convert(in, out, "pdfa-2b");
    EXPECT_EQ(r.m_nExit, 5) << r.m_out;
    EXPECT_TRUE(Has(r.m_out, "* Corrupt: Remove annotation without subtype. (page 1)")) << r.m_out;
    EXPECT_EQ(Analyse(out, "pdfa-2b"), 0);
    const std::string expanded = Expand(out);
    double rect[4];
    ASSERT_TRUE(AnnotationRect(expanded, "Square", rect)) << expanded;
    EXPECT_EQ(rect[0], 120);
    EXPECT_EQ(testregex::All(expanded, "/Type /Annot").size(), 1u) << expanded;
}

// An annotation whose P is no reference (damage left a number, a name or a direct dictionary):
// the entry goes, reported, and the output passes its own analysis (the copy kept the number,
// exit 6); a P naming the page stays.
TEST(ConverterAnnotationFixes, PageEntryThatIsNoReferenceLeftOut) {
    SFolder folder;
    const struct {
        const char* m_szName;
        const char* m_szP;
        bool m_bKept;
    } cases[] = {{"number", "12", false}, {"name", "/Page", false}, {"dictionary", "<< /Type /Page >>", false},
                 {"the page", "3 0 R", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.m_szName);
        const std::string in = folder.Path(std::string(c.m_szName) + ".pdf");
        {
            std::ofstream file(in, std::ios::binary);
            file << objhooks::WritePdf(
                {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                 "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R /Annots [5 0 R] >>",
                 objhooks::StreamBody("", "0 0 1 rg 20 20 50 50 re f"),
                 "<< /Type /Annot /Subtype /Link /Rect [10 10 60 60] /Border [0 0 0] /F 4 /P " +
                     std::string(c.m_szP) + " >>"});
        }
        const std::string out = folder.Path(std::string(c.m_szName) + "-out.pdf");
        const tooltest::SProcess r = Convert(in, out, "pdfa-2b");
        EXPECT_EQ(r.m_nExit, c.m_bKept ? 0 : 5) << r.m_out;
        EXPECT_EQ(Has(r.m_out, "The value of the key P must be an indirect object."), !c.m_bKept) << r.m_out;
        EXPECT_EQ(Analyse(out, "pdfa-2b"), 0);
        const std::string expanded = Expand(out);
        EXPECT_EQ(testregex::Search(expanded, "/Subtype /Link[^>]*/P \\d+ 0 R") ||
                      testregex::Search(expanded, "/P \\d+ 0 R[^>]*/Subtype /Link"),
                  c.m_bKept)
            << expanded;
    }
}

} // namespace annotfixes
