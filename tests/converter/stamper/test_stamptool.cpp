// The stamp test tool on whole files: where stamps land (checked against rendered pages),
// restamping, background and foreground content, failed pages, PDF/A files and layers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "converter/stamper/stampmodel.h"
#include "stamp_test_util.h"

namespace {

using stamptest::SPage;

// Runs the stamp tool on whole PDF files and judges the results from outside. Most tests write a
// small PDF and a stamp XML into a temporary folder, call Stamp, then check the exit code and
// messages, the structure that qpdf and Info report, and the text or images that the Poppler tools
// find. Tests of where ink lands render the first page of two files through RenderPair and count
// differing pixels with RenderedDifference. Those two share a.png and b.png in the test's folder,
// so the rendering has to come first and the next pair overwrites the last.
const std::string kCorpus = PDFA_SHARED_DIR "/corpus";

// What pageinfo.py prints of a file.

std::string Text(const std::string& file, int nPage) {
    // Limiting both the first and the last page to nPage keeps text of other pages from satisfying
    // a search. Error output is dropped, so a file that cannot be read gives an empty string and
    // the caller's search for a word fails.
    return tooltest::Shell("pdftotext -f " + std::to_string(nPage) + " -l " + std::to_string(nPage) + " " +
                           tooltest::Quoted(file) + " - 2>/dev/null")
        .m_out;
}

// Renders the first pages of two files at 72 dpi (as a.png and b.png in the folder).
void RenderPair(const stamptest::STempDir& dir, const std::string& a, const std::string& b) {
    // At 72 dpi one pixel is one PDF point, so page coordinates can be used as pixel positions
    // without scaling. The option -singlefile keeps the page number out of the name; without it
    // the result would not be a.png, which RenderedDifference expects.
    tooltest::Shell("pdftoppm -r 72 -f 1 -l 1 -singlefile -png " + tooltest::Quoted(a) + " " + (dir / "a") + " 2>/dev/null");
    tooltest::Shell("pdftoppm -r 72 -f 1 -l 1 -singlefile -png " + tooltest::Quoted(b) + " " + (dir / "b") + " 2>/dev/null");
}

// The number of pixels that differ between the two rendered pages, with a rectangle (pixels,
// inclusive) painted over in both first when given.
long RenderedDifference(const stamptest::STempDir& dir, const int* pMask) {
    // Needs the a.png and b.png of an earlier RenderPair in the same folder.
    const std::string pa = dir / "a", pb = dir / "b";
    std::string command;
    // The masked copies go to am.png and bm.png and leave the rendered pages untouched. A caller
    // can therefore ask first with a mask and then without one after a single rendering.
    if (pMask != nullptr) {
        const std::string draw = " -fill black -draw 'rectangle " + std::to_string(pMask[0]) + "," +
                                 std::to_string(pMask[1]) + " " + std::to_string(pMask[2]) + "," +
                                 std::to_string(pMask[3]) + "'";
        command = "convert " + pa + ".png" + draw + " " + pa + "m.png && convert " + pb + ".png" + draw + " " + pb +
                  "m.png && compare -metric AE " + pa + "m.png " + pb + "m.png null: 2>&1";
    } else {
        // The metric AE counts the pixels that differ. ImageMagick prints it to the error stream,
        // hence the redirection into the output that is parsed.
        command = "compare -metric AE " + pa + ".png " + pb + ".png null: 2>&1";
    }
    try {
        // Reads the number at the start of the output and ignores what follows it. Output that
        // starts with no number, such as an error message, makes stol throw.
        return std::stol(tooltest::Shell(command).m_out);
    } catch (...) {
        // A failed comparison must not look like a result. The value -1 fails both kinds of check
        // made here, equality with 0 and being greater than some area.
        return -1;
    }
}

long DifferingPixels(const stamptest::STempDir& dir, const std::string& a, const std::string& b) {
    RenderPair(dir, a, b);
    return RenderedDifference(dir, nullptr);
}

// Page variables make the content differ from page to page, so one stamp needs a form for each of
// the three pages. The form list checked at the end would not grow like this for a stamp with
// fixed text.
TEST(StampTool, PageNumbersOnACorpusFile) {
    stamptest::STempDir dir;
    stamptest::WriteFile(dir / "s.xml",
                         "<stamps><stamp page=\"all\" name=\"N\" relativepos=\"-10 -10\">"
                         "<fillrectangle rect=\"0 0 0 0\" color=\"1 1 0.8\"/>"
                         "<text font=\"DejaVu Sans\" size=\"12\" position=\"5 5\" align=\"bottom\" format=\"true\">"
                         "Page {PageNumber} of {PageCount}</text></stamp></stamps>");
    const std::string in = kCorpus + "/samples/026-latex-multicolumn/multicolumn.pdf";
    const auto r = stamptest::Stamp(in, dir / "out.pdf", dir / "s.xml");
    EXPECT_EQ(r.m_nExit, 0) << r.m_out;
    // The second page shows that the number is worked out per page: a form shared by all pages
    // would repeat the number of the first one.
    EXPECT_NE(Text(dir / "out.pdf", 2).find("Page 2 of 3"), std::string::npos);
    EXPECT_TRUE(stamptest::QpdfClean(dir / "out.pdf")) << stamptest::QpdfCheck(dir / "out.pdf");
    // The page-specific stamp has one form per page.
    EXPECT_NE(stamptest::Info(dir / "out.pdf").find("stamp /N /M /X1 /X2 /X3"), std::string::npos) << stamptest::Info(dir / "out.pdf");
}

// Stamping again with the same name has to replace the earlier annotations and links, not add to
// them, and must leave the user's own annotations alone.
TEST(StampTool, RestampingReplacesTheStamp) {
    stamptest::STempDir dir;
    // A user's link named like the stamp, and one an earlier run of the stamp made.
    const std::string links = "/Annots [ 8 0 R 9 0 R ]";
    // The object numbers 8 and 9 in the link array have to match those that MakePdf gives the two
    // extra objects in a file of two pages.
    std::vector<SPage> pages(2);
    pages[0].extra = links;
    // Both names start with the stamp's name, A. Only A-7 has the form of stamp name, hyphen and
    // number that the tool uses for its links, so it counts as an old link and goes, while
    // Appendix stays. Matching on the first letter alone would delete the user's link.
    stamptest::WriteFile(dir / "in.pdf",
                         stamptest::MakePdf(pages, "",
                                            {"<< /Type /Annot /Subtype /Link /Rect [0 0 10 10] /NM (Appendix) >>",
                                             "<< /Type /Annot /Subtype /Link /Rect [0 0 10 10] /NM (A-7) >>"}));
    stamptest::WriteFile(dir / "s.xml",
                         "<stamps><stamp page=\"all\" name=\"A\" relativepos=\"20 20\">"
                         "<text font=\"DejaVu Sans\" size=\"10\">See <link uri=\"https://example.org/\">here</link></text>"
                         "</stamp></stamps>");
    ASSERT_EQ(stamptest::Stamp(dir / "in.pdf", dir / "one.pdf", dir / "s.xml").m_nExit, 0);
    ASSERT_EQ(stamptest::Stamp(dir / "one.pdf", dir / "two.pdf", dir / "s.xml").m_nExit, 0);
    // The same counts hold after one run and after two. A run that added instead of replacing
    // would show 2 in the second file.
    for (const char* szFile : {"one.pdf", "two.pdf"}) {
        const std::string info = stamptest::Info(dir / szFile);
        EXPECT_TRUE(stamptest::QpdfClean(dir / szFile)) << szFile;
        EXPECT_EQ(stamptest::CountOccurrences(info, "page 1 annot /Stamp A F196"), 1) << info;
        EXPECT_EQ(stamptest::CountOccurrences(info, "page 2 annot /Stamp A F196"), 1) << info;
        // Link numbers start at 0 on every page, so both pages have an A-0.
        EXPECT_EQ(stamptest::CountOccurrences(info, "page 1 annot /Link A-0 F132"), 1) << info;
        EXPECT_EQ(stamptest::CountOccurrences(info, "page 2 annot /Link A-0 F132"), 1) << info;
        EXPECT_EQ(stamptest::CountOccurrences(info, "annot /Link Appendix"), 1) << info;
        EXPECT_EQ(stamptest::CountOccurrences(info, "A-7"), 0) << info;
        // Info is searched with case, so the annotation lines with /Stamp do not count here. What
        // is counted is the stamp's own entry, which must stay single for both pages and after the
        // second run.
        EXPECT_EQ(stamptest::CountOccurrences(info, "stamp "), 1) << info;
        EXPECT_NE(info.find("stamp /A /M /X"), std::string::npos) << info;
    }
    // In place: the update replaces the stamp too.
    ASSERT_EQ(stamptest::Stamp(dir / "two.pdf", dir / "three.pdf", dir / "s.xml", "--in-place").m_nExit, 0);
    const std::string info = stamptest::Info(dir / "three.pdf");
    EXPECT_TRUE(stamptest::QpdfClean(dir / "three.pdf")) << stamptest::QpdfCheck(dir / "three.pdf");
    // This counts over the whole file: one on each of the two pages. A stamp left behind by the
    // update would raise it.
    EXPECT_EQ(stamptest::CountOccurrences(info, "annot /Stamp A F196"), 2) << info;
    EXPECT_EQ(stamptest::CountOccurrences(info, "annot /Link A-0 F132"), 2) << info;
    // The text before the link and the text inside it are separate pieces in the XML; finding them
    // as one phrase shows that they stay on one line with the space between them.
    EXPECT_NE(Text(dir / "three.pdf", 1).find("See here"), std::string::npos);
}

// Where a stamp lands: the rendered page changes only inside the placed rectangle.
TEST(StampTool, PixelsChangeOnlyWhereTheStampIsPlaced) {
    stamptest::STempDir dir;
    // The reference page goes through the tool as well, with no stamps, so that both files
    // compared were written the same way and differ only by the stamp.
    stamptest::WriteFile(dir / "none.xml", "<stamps/>");
    // The cases cover the four page rotations, a landscape page with automatic orientation and a
    // larger page scaled relative to A4. The attributes are used twice, in the stamp file and for
    // the expected rectangle below, so a new attribute value also has to be recognised there.
    const struct {
        SPage page;
        const char* szAttributes;
    } cases[] = {
        {{595, 842, 0, "", ""}, "relativepos=\"-20 -30\""},
        {{595, 842, 90, "", ""}, "relativepos=\"-20 -30\""},
        {{595, 842, 180, "", ""}, "relativepos=\"-20 -30\" type=\"foreground\""},
        {{595, 842, 270, "", ""}, "relativepos=\"20 -30\" rotate=\"90\""},
        {{842, 595, 0, "", ""}, "relativepos=\"-20 -30\" autoorientation=\"true\""},
        {{842, 1191, 0, "", ""}, "relativepos=\"-20 -30\" scale=\"relToA4\""},
    };
    for (const auto& c : cases) {
        const std::string label = std::string(c.szAttributes) + " rotate " + std::to_string(c.page.rotate);
        stamptest::WriteFile(dir / "in.pdf", stamptest::MakePdf({c.page}));
        stamptest::WriteFile(dir / "s.xml", std::string("<stamps><stamp page=\"1\" size=\"100 40\" ") + c.szAttributes +
                                                ("><fillrectangle rect=\"0 0 0 0\" color=\"1 0 0\"/></stamp></stamps>"));
        ASSERT_EQ(stamptest::Stamp(dir / "in.pdf", dir / "plain.pdf", dir / "none.xml").m_nExit, 0);
        ASSERT_EQ(stamptest::Stamp(dir / "in.pdf", dir / "stamped.pdf", dir / "s.xml").m_nExit, 0) << label;
        EXPECT_TRUE(stamptest::QpdfClean(dir / "stamped.pdf")) << label;
        // A stamp with a type attribute is drawn into the page content here, so only the other
        // cases have an annotation to look for.
        if (std::string(c.szAttributes).find("type=") == std::string::npos) {
            // An unnamed stamp annotation is named after its form XObject.
            const std::string info = stamptest::Info(dir / "stamped.pdf");
            EXPECT_NE(info.find("page 1 annot /Stamp stamp-"), std::string::npos) << info;
        }
        // The rectangle the placement gives, in pixels of the page as shown.
        BSE::CObjectPtr<PDF::CXOStamp> pStamp(new PDF::CXOStamp());
        const std::string xml = std::string("<x ") + c.szAttributes + "/>";
        double rel[2] = {0, 0};
        // The 13 skips the characters of the attribute name, the equals sign and the opening
        // quote. For "-20 -30" this leaves rel as -20 and -30.
        std::sscanf(xml.substr(xml.find("relativepos=\"") + 13).c_str(), "%lf %lf", &rel[0], &rel[1]);
        pStamp->m_relX = rel[0];
        pStamp->m_relY = rel[1];
        // These fields are set by hand from a text search, which knows just the values the cases
        // use. Another angle or scale would silently be taken as 0 and give a wrong expected
        // rectangle.
        pStamp->m_bAutoOrientation = xml.find("autoorientation") != std::string::npos;
        pStamp->m_nScale = xml.find("relToA4") != std::string::npos ? 1 : 0;
        pStamp->m_nRotate = xml.find("rotate=\"90\"") != std::string::npos ? 90 : 0;
        BSE::CTransformMatrix m;
        const BSE::CRect box(0, 0, c.page.w, c.page.h);
        // Gets the stamp size and the page box without the page's rotation applied; the resulting
        // matrix maps the stamp into the page's own coordinates.
        pStamp->ComputePlacement(BSE::CRect(0, 0, 100, 40), box, c.page.rotate, m);
        BSE::CRect r(0, 0, 100, 40);
        m.TransformRect(r);
        double px1, py1, px2, py2;
        // Converts from page coordinates, with the origin at the bottom left and y upwards, to
        // pixels of the page as shown, with the origin at the top left and y downwards. Without
        // rotation y is mirrored: on a page 842 high, y from 772 to 812 becomes rows 30 to 70. At
        // 90 degrees the page's bottom left corner is shown at the top left, so x and y simply
        // change places. At 270 degrees both are mirrored too, and the shown width is the page's
        // height.
        switch (c.page.rotate) {
        case 90: px1 = r.y1, px2 = r.y2, py1 = r.x1, py2 = r.x2; break;
        case 180: px1 = c.page.w - r.x2, px2 = c.page.w - r.x1, py1 = r.y1, py2 = r.y2; break;
        case 270: px1 = c.page.h - r.y2, px2 = c.page.h - r.y1, py1 = c.page.w - r.x2, py2 = c.page.w - r.x1; break;
        default: px1 = r.x1, px2 = r.x2, py1 = c.page.h - r.y2, py2 = c.page.h - r.y1; break;
        }
        // Rounds outwards and adds one pixel on each side, so that smoothed edges do not count as
        // changes outside. An edge pair of 30 and 70 gives a mask from 29 to 71.
        const int mask[4] = {static_cast<int>(std::floor(px1)) - 1, static_cast<int>(std::floor(py1)) - 1,
                             static_cast<int>(std::ceil(px2)) + 1, static_cast<int>(std::ceil(py2)) + 1};
        RenderPair(dir, dir / "plain.pdf", dir / "stamped.pdf");
        // With the expected rectangle blackened in both pictures, whatever still differs lies
        // outside it.
        EXPECT_EQ(RenderedDifference(dir, mask), 0) << label;
        // And the stamp fills its rectangle.
        const long nChanged = RenderedDifference(dir, nullptr);
        // Without this check a stamp that was not drawn at all would pass the one above. The fill
        // rectangle of size 0 0 covers the whole stamp, so at scale 1 about 100 x 40 = 4000 pixels
        // change and more than 3200 are required; the rest is a margin for edges.
        EXPECT_GT(nChanged, 0.8 * (px2 - px1) * (py2 - py1)) << label;
    }
}

TEST(StampTool, BackgroundLiesUnderTheContent) {
    stamptest::STempDir dir;
    SPage page;
    // An opaque fill over the whole page hides whatever lies beneath it, which is what tells
    // background from foreground below.
    page.content = "0.2 0.4 0.6 rg 0 0 595 842 re f";
    stamptest::WriteFile(dir / "in.pdf", stamptest::MakePdf({page}));
    stamptest::WriteFile(dir / "none.xml", "<stamps/>");
    // Both variants differ only in the type, and each holds two stamps of that type so that the
    // sharing of a content stream can be checked.
    auto stampFile = [](const char* szType) {
        return std::string("<stamps><stamp page=\"1\" type=\"") + szType +
               "\" align=\"center middle\"><fillrectangle rect=\"0 0 200 200\" color=\"1 0 0\"/></stamp>"
               "<stamp page=\"1\" type=\"" + szType + "\"><fillrectangle rect=\"0 0 50 50\" color=\"0 1 0\"/></stamp></stamps>";
    };
    stamptest::WriteFile(dir / "back.xml", stampFile("background"));
    stamptest::WriteFile(dir / "fore.xml", stampFile("foreground"));
    ASSERT_EQ(stamptest::Stamp(dir / "in.pdf", dir / "plain.pdf", dir / "none.xml").m_nExit, 0);
    ASSERT_EQ(stamptest::Stamp(dir / "in.pdf", dir / "back.pdf", dir / "back.xml").m_nExit, 0);
    ASSERT_EQ(stamptest::Stamp(dir / "in.pdf", dir / "fore.pdf", dir / "fore.xml").m_nExit, 0);
    // No visible change alone would also fit a stamp that was never added; the count of content
    // streams below rules that out.
    EXPECT_EQ(DifferingPixels(dir, dir / "plain.pdf", dir / "back.pdf"), 0);
    // The red square alone covers about 200 x 200 = 40000 pixels at 72 dpi.
    EXPECT_GT(DifferingPixels(dir, dir / "plain.pdf", dir / "fore.pdf"), 200 * 200);
    // Two stamps of a kind share one new content stream; the foreground encloses the page's
    // own content in q ... Q (a save stream before it).
    EXPECT_NE(stamptest::Info(dir / "back.pdf").find("page 1 contents 2"), std::string::npos) << stamptest::Info(dir / "back.pdf");
    EXPECT_NE(stamptest::Info(dir / "fore.pdf").find("page 1 contents 3"), std::string::npos) << stamptest::Info(dir / "fore.pdf");
    EXPECT_TRUE(stamptest::QpdfClean(dir / "back.pdf"));
    EXPECT_TRUE(stamptest::QpdfClean(dir / "fore.pdf"));
}

// One stamp that fails must cost neither the file nor the other stamp on the page: the tool
// reports the error with exit code 2 and still writes a valid output.
TEST(StampTool, AFailedPageStillLeavesAValidFile) {
    stamptest::STempDir dir;
    stamptest::WriteFile(dir / "in.pdf", stamptest::MakePdf(std::vector<SPage>(2)));
    stamptest::WriteFile(dir / "none.xml", "<stamps/>");
    // The second stamp cannot be laid out (automatic font size without stamp size).
    stamptest::WriteFile(dir / "s.xml", "<stamps><stamp page=\"all\" type=\"foreground\">"
                                        "<fillrectangle rect=\"10 10 100 100\" color=\"0 0 1\"/></stamp>"
                                        "<stamp page=\"all\" type=\"foreground\"><text font=\"DejaVu Sans\" size=\"auto\">x</text>"
                                        "</stamp></stamps>");
    ASSERT_EQ(stamptest::Stamp(dir / "in.pdf", dir / "plain.pdf", dir / "none.xml").m_nExit, 0);
    const auto r = stamptest::Stamp(dir / "in.pdf", dir / "out.pdf", dir / "s.xml");
    EXPECT_EQ(r.m_nExit, 2) << r.m_out;
    EXPECT_NE(r.m_out.find("Stamping error: Unable to create stamp instance on page"), std::string::npos) << r.m_out;
    EXPECT_TRUE(stamptest::QpdfClean(dir / "out.pdf")) << stamptest::QpdfCheck(dir / "out.pdf");
    // The limit of 6400 pixels lies below the area of the blue rectangle, so it is reached only if
    // the first stamp was drawn although the second failed.
    EXPECT_GT(DifferingPixels(dir, dir / "plain.pdf", dir / "out.pdf"), 80 * 80);
}

TEST(StampTool, MessagesOfTheStampFile) {
    stamptest::STempDir dir;
    stamptest::WriteFile(dir / "in.pdf", stamptest::MakePdf(std::vector<SPage>(1)));
    // The message is searched for as a part of the output. Those ending in a colon and a space are
    // followed by a cause that is not compared. A null message goes with the case that succeeds.
    const struct {
        const char* szXml;
        int nExit;
        const char* szMessage;
    } cases[] = {
        {"<stamps><stamp page=\"1\"><text>{x</text></stamp>", 2, "message Stamping error: Invalid XML stamp file: "},
        {"<stamps><stamp name=\"Q\"><text>x</text></stamp></stamps>", 2,
         "message Stamping error: Stamp not used: No pages configured and no existing stamp named \"Q\" found."},
        {"<stamps><stamp page=\"1\"><text font=\"NoSuchFontAnywhere\">x</text></stamp></stamps>", 2,
         "message Stamping error: Unable to find font \"NoSuchFontAnywhere\"."},
        {"<stamps><stamp page=\"1\"><text font=\"../../etc/passwd\">x</text></stamp></stamps>", 2,
         "message Stamping error: Unable to find font \"../../etc/passwd\": "},
        {"<stamps><stamp page=\"1\"><text format=\"true\">{PageNumber:%s%n}</text></stamp></stamps>", 2,
         "message Stamping error: Unable to format number \"%s%n\"."},
        // Fonts by installed name (spaces removed) and by file in an allowed folder.
        {"<stamps><stamp page=\"1\"><text font=\"Liberation Serif\" size=\"10\">x</text></stamp></stamps>", 0, nullptr},
        {"<stamps><stamp page=\"1\"><text font=\"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf\">x</text></stamp></stamps>",
         2, "message Stamping error: Unable to find font \"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf\": "},
    };
    // All cases write the same stamp file and output, so the XML text in the failure message tells
    // which one broke.
    for (const auto& c : cases) {
        stamptest::WriteFile(dir / "s.xml", c.szXml);
        const auto r = stamptest::Stamp(dir / "in.pdf", dir / "out.pdf", dir / "s.xml");
        EXPECT_EQ(r.m_nExit, c.nExit) << c.szXml << r.m_out;
        if (c.szMessage != nullptr)
            EXPECT_NE(r.m_out.find(c.szMessage), std::string::npos) << r.m_out;
        // The output has to be valid in the failing cases too, not only where the exit code is 0.
        EXPECT_TRUE(stamptest::QpdfClean(dir / "out.pdf")) << c.szXml;
    }
    stamptest::WriteFile(dir / "s.xml", "<stamps><stamp page=\"1\"><text font=\"/usr/share/fonts/truetype/dejavu/"
                                        "DejaVuSans.ttf\" size=\"10\" fontencoding=\"WinAnsi\">Allowed</text></stamp></stamps>");
    // The last case above names the same font file and is refused. Here its folder tree is
    // allowed, and that makes the difference.
    const auto r = stamptest::Stamp(dir / "in.pdf", dir / "out.pdf", dir / "s.xml", "--allow-dir /usr/share/fonts");
    EXPECT_EQ(r.m_nExit, 0) << r.m_out;
    EXPECT_NE(Text(dir / "out.pdf", 1).find("Allowed"), std::string::npos);
}

} // namespace

namespace {

// Two stamps on two pages, stamped twice, must end up with a single embedded font.
TEST(StampTool, WinAnsiFontsAreSharedAcrossStampsAndRuns) {
    stamptest::STempDir dir;
    stamptest::WriteFile(dir / "in.pdf", stamptest::MakePdf(std::vector<SPage>(2)));
    stamptest::WriteFile(dir / "s.xml",
                         "<stamps><stamp page=\"all\" name=\"W\" relativepos=\"30 30\"><text font=\"Liberation Sans\" "
                         "size=\"10\" fontencoding=\"WinAnsi\">One</text></stamp><stamp page=\"all\" name=\"V\" "
                         "relativepos=\"30 60\"><text font=\"Liberation Sans\" size=\"10\" fontencoding=\"WinAnsi\">Two"
                         "</text></stamp></stamps>");
    ASSERT_EQ(stamptest::Stamp(dir / "in.pdf", dir / "one.pdf", dir / "s.xml").m_nExit, 0);
    ASSERT_EQ(stamptest::Stamp(dir / "one.pdf", dir / "two.pdf", dir / "s.xml").m_nExit, 0);
    for (const char* szFile : {"one.pdf", "two.pdf"}) {
        EXPECT_NE(stamptest::Info(dir / szFile).find("font /LiberationSans-WinAnsiEncoding"), std::string::npos);
        // Lists the fonts of the file, with error output included so that it shows when the check
        // fails.
        const std::string fonts = tooltest::Shell("pdffonts " + tooltest::Quoted(dir / szFile) + " 2>&1").m_out;
        // The space after the name ends the match at the name's end, so a longer font name does
        // not count. A font per stamp would give 2 here, and a second run that did not find the
        // existing font would add another.
        EXPECT_EQ(stamptest::CountOccurrences(fonts, "LiberationSans "), 1) << fonts;
    }
    // The second run replaced both stamps, so this also shows that text set in the reused font can
    // still be read back.
    EXPECT_NE(Text(dir / "two.pdf", 2).find("Two"), std::string::npos);
}

TEST(StampTool, LinksAndNewLayers) {
    stamptest::STempDir dir;
    stamptest::WriteFile(dir / "in.pdf", stamptest::MakePdf(std::vector<SPage>(1)));
    // One span unrotated: a rectangle only; two spans, or a turn by 45 degrees: QuadPoints.
    stamptest::WriteFile(dir / "s.xml",
                         "<stamps><stamp page=\"1\" name=\"K\" relativepos=\"30 30\" layer=\"One\"><text font=\"DejaVu Sans\" "
                         "size=\"10\"><link uri=\"https://a.test/\">plain</link> <link uri=\"https://b.test/\">two<span "
                         "size=\"14\">spans</span></link></text></stamp>"
                         "<stamp page=\"1\" name=\"R\" relativepos=\"30 200\" layer=\"Two\"><rotate angle=\"45\">"
                         "<text font=\"DejaVu Sans\" size=\"10\" position=\"40 0\" align=\"bottom\"><link uri=\"https://c.test/\">"
                         "turned</link></text></rotate></stamp></stamps>");
    const auto r = stamptest::Stamp(dir / "in.pdf", dir / "out.pdf", dir / "s.xml");
    ASSERT_EQ(r.m_nExit, 0) << r.m_out;
    const std::string info = stamptest::Info(dir / "out.pdf");
    // The line break right after the flags is part of the check: it shows that nothing follows, so
    // this link has no QuadPoints.
    EXPECT_NE(info.find("page 1 annot /Link K-0 F132\n"), std::string::npos) << info;
    // Each quadrilateral takes eight numbers, so two spans give 16 and the single turned span of R
    // gives 8. Numbering starts again at 0 for each stamp, hence K-0, K-1 and R-0.
    EXPECT_NE(info.find("page 1 annot /Link K-1 F132 Q16"), std::string::npos) << info;
    EXPECT_NE(info.find("page 1 annot /Link R-0 F132 Q8"), std::string::npos) << info;
    // Two new layers in a file without optional content.
    EXPECT_NE(info.find("layer u:One\nlayer u:Two"), std::string::npos) << info;
    EXPECT_NE(info.find("default u:Default /ON /View order 2"), std::string::npos) << info;
    EXPECT_TRUE(stamptest::QpdfClean(dir / "out.pdf"));
}

TEST(StampTool, ImagesFromTheStampFolder) {
    stamptest::STempDir dir;
    stamptest::STempDir other;
    // The first picture has just two colours, red with a blue corner, and so suits both a palette
    // and a one-bit compression. The copy in the second folder has the same content, so only its
    // place can be the reason for refusing it.
    tooltest::Shell("convert -size 40x20 xc:red -fill blue -draw 'rectangle 0,0 19,9' " + (dir / "pal.png") +
                    " && convert -size 40x20 xc:green " + (dir / "photo.jpg") + " && cp " + (dir / "pal.png") + " " +
                    (other / "outside.png"));
    std::vector<SPage> pages(2);
    stamptest::WriteFile(dir / "in.pdf", stamptest::MakePdf(pages));
    // The file names are relative and are looked up in the folder of the stamp file. The name may
    // be given as src or as filename.
    stamptest::WriteFile(dir / "s.xml",
                         "<stamps><stamp page=\"1\" relativepos=\"50 50\" type=\"foreground\">"
                         "<image src=\"pal.png\" rect=\"0 0 80 40\"/>"
                         "<image filename=\"photo.jpg\" rect=\"100 0 80 40\" compression=\"Flate\"/></stamp>"
                         "<stamp page=\"1\" relativepos=\"50 150\"><image src=\"pal.png\" rect=\"0 0 80 40\" "
                         "compression=\"CCITTFax\"/></stamp></stamps>");
    const auto r = stamptest::Stamp(dir / "in.pdf", dir / "out.pdf", dir / "s.xml");
    EXPECT_EQ(r.m_nExit, 0) << r.m_out;
    EXPECT_TRUE(stamptest::QpdfClean(dir / "out.pdf")) << stamptest::QpdfCheck(dir / "out.pdf");
    const std::string list = tooltest::Shell("pdfimages -list " + tooltest::Quoted(dir / "out.pdf") + " 2>&1").m_out;
    // The first use of the palette picture names no compression and keeps its palette; the second
    // asks for CCITT and has to appear as such.
    EXPECT_NE(list.find(" index "), std::string::npos) << list;
    EXPECT_NE(list.find(" ccitt "), std::string::npos) << list;
    // Counts the table rows that start with page number 1. Three images are expected although
    // there are two picture files, because the palette picture is embedded once per compression.
    EXPECT_EQ(stamptest::CountOccurrences(list, "\n   1 "), 3) << list;
    // Error output was merged into the list, so damaged image data would show up here.
    EXPECT_EQ(list.find("Error"), std::string::npos) << list;
    // Images outside the stamp file's folder are not read unless the folder is allowed.
    const std::string outside = "<stamps><stamp page=\"1\"><image src=\"" + (other / "outside.png") +
                                "\" rect=\"0 0 10 10\"/></stamp></stamps>";
    stamptest::WriteFile(dir / "o.xml", outside);
    auto refused = stamptest::Stamp(dir / "in.pdf", dir / "o.pdf", dir / "o.xml");
    EXPECT_EQ(refused.m_nExit, 2);
    // The message must name the full path. The cause after the colon is not compared.
    EXPECT_NE(refused.m_out.find("Invalid XML stamp file: Unable to read image " + (other / "outside.png") + ": "),
              std::string::npos)
        << refused.m_out;
    // Input and stamp file are the same as in the refused run; only the allowed folder is new.
    auto allowed = stamptest::Stamp(dir / "in.pdf", dir / "o.pdf", dir / "o.xml", "--allow-dir " + other.m_path.string());
    EXPECT_EQ(allowed.m_nExit, 0) << allowed.m_out;
}

// A black-and-white palette image stamped with DCT compression becomes a gray image (DCT does
// not apply to one bit); with Flate it keeps its palette.
TEST(StampTool, BlackAndWhitePaletteBeforeDct) {
    stamptest::STempDir dir;
    // Draws a checkerboard with squares of 4 x 4 pixels, where index 0 is white and 1 is black.
    // Pixel (5, 1) gives (1 + 0) % 2 = 1 and is black. Saving with bits=1 makes it a true one-bit
    // palette image, the case under test.
    const auto made = tooltest::Shell("/usr/bin/python3 -c \"from PIL import Image\n"
                                      "im = Image.new('P', (16, 16)); im.putpalette([255, 255, 255, 0, 0, 0])\n"
                                      "[im.putpixel((x, y), (x // 4 + y // 4) % 2) for x in range(16) for y in range(16)]\n"
                                      "im.save('" + (dir / "bw.png") + "', bits=1)\" 2>&1");
    // Without the interpreter or the library there is no picture to stamp, which says nothing
    // about the tool, so the test is skipped instead of failing.
    if (made.m_nExit != 0)
        GTEST_SKIP() << "no Python imaging library: " << made.m_out;
    std::vector<SPage> pages(1);
    stamptest::WriteFile(dir / "in.pdf", stamptest::MakePdf(pages));
    struct SCase {
        const char* szCompression;
        const char* szColor; // the pdfimages colour column
    };
    // The order matters: the DCT pass stores the checksum that the Flate pass compares with.
    for (const SCase& c : {SCase{"DCT", " gray "}, SCase{"Flate", " index "}}) {
        SCOPED_TRACE(c.szCompression);
        stamptest::WriteFile(dir / "s.xml", std::string("<stamps><stamp page=\"1\"><image src=\"bw.png\" rect=\"0 0 80 80\" "
                                                        "compression=\"") + c.szCompression + "\"/></stamp></stamps>");
        const auto r = stamptest::Stamp(dir / "in.pdf", dir / "out.pdf", dir / "s.xml");
        // Stops the whole test on failure, so the Flate pass never compares with a checksum that
        // was not written.
        ASSERT_EQ(r.m_nExit, 0) << r.m_out;
        EXPECT_TRUE(stamptest::QpdfClean(dir / "out.pdf")) << stamptest::QpdfCheck(dir / "out.pdf");
        const std::string list = tooltest::Shell("pdfimages -list " + tooltest::Quoted(dir / "out.pdf") + " 2>&1").m_out;
        EXPECT_NE(list.find(c.szColor), std::string::npos) << list;
        EXPECT_EQ(list.find("Error"), std::string::npos) << list;
        // The page looks the same either way: white comes first in the palette.
        const std::string render = tooltest::Shell("pdftoppm -gray -r 36 " + tooltest::Quoted(dir / "out.pdf") + " | md5sum").m_out;
        // Equal checksums mean that both renderings agree in every pixel. If the conversion to
        // gray had swapped black and white, the colour column above would still be right and only
        // this comparison would fail.
        if (std::string(c.szCompression) == "DCT")
            stamptest::WriteFile(dir / "dct.md5", render);
        else
            EXPECT_EQ(render, stamptest::ReadFile(dir / "dct.md5"));
    }
}

} // namespace
