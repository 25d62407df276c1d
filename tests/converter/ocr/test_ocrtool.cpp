// The OCR layer through its test tool and the peers: where the recognised words land, that
// the text is invisible, old OCR text by mode, the export file, re-embedded images, page
// rotation, skew and failures.
#include <gtest/gtest.h>

#include <cmath>

#include "ocr_test_util.h"

namespace {

using namespace ocrtest;

// The word lies inside the box (top-left origin, points) within one point and fills most of it.
void ExpectInside(const SWordBox& w, double x1, double y1, double x2, double y2) {
    // One point of slack on each side absorbs rounding and font metrics. EXPECT is used rather
    // than ASSERT, so one failing side does not hide the others.
    EXPECT_GE(w.x1, x1 - 1) << w.text;
    EXPECT_LE(w.x2, x2 + 1) << w.text;
    EXPECT_GE(w.y1, y1 - 1) << w.text;
    EXPECT_LE(w.y2, y2 + 1) << w.text;
    // Containment alone would also hold for a word squeezed to a sliver, so its width must exceed
    // half of the box. For a box 150 points wide the word has to be wider than 75. The height is
    // not tested this way.
    EXPECT_GT(w.x2 - w.x1, (x2 - x1) * 0.5) << w.text;
}

// Returns the first word with exactly this text, or null when there is none. The pointer leads
// into the caller's vector, so the result of Words has to be kept in a variable for as long as the
// pointer is used. Duplicates go unnoticed here; tests that care about them use CountWord.
const SWordBox* Find(const std::vector<SWordBox>& words, const std::string& text) {
    for (const auto& w : words)
        if (w.text == text)
            return &w;
    return nullptr;
}

// Builds a PDF of one page with a gray image placed by the six matrix numbers in cm. The text
// operators follow the closing Q, so their coordinates are page points, untouched by cm, and they
// are painted after the image. The font resource /F1 is there even when text is empty.
std::string OneImagePage(const std::string& cm, int w = 60, int h = 40, const std::string& text = "") {
    CPdfBuilder pdf;
    const int nImage = pdf.AddGrayImage(w, h);
    const int nFont = pdf.AddFont();
    pdf.AddPage("/XObject << /Im1 " + std::to_string(nImage) + " 0 R >> /Font << /F1 " + std::to_string(nFont) +
                    " 0 R >>",
                "q " + cm + " cm /Im1 Do Q " + text);
    return pdf.Build();
}

// Checks the placement on real scans, where the scale is not a whole number and the image does not
// start at the page corner.
TEST(OcrTool, WordsLandOnTheFaxScans) {
    STempDir dir;
    // PDFA_SHARED_DIR must expand to a string literal, because it is joined to the path by literal
    // concatenation.
    const std::string in = PDFA_SHARED_DIR "/corpus/qpdf/qtest/fax-decode-parms.pdf";
    // A word line holds left, top, width and height in image pixels from the top-left corner, then
    // the text. Hello thus spans 300 to 900 across and 400 to 520 down, the numbers used in the
    // expectations below.
    WriteFile(dir / "replay.txt", "word 300 400 600 120 Hello\nword 1000 2000 800 150 World\n");
    const auto run = Ocr(in, dir / "out.pdf", "--engine " + tooltest::Quoted("fake@" + (dir / "replay.txt")));
    ASSERT_EQ(run.m_nExit, 0) << run.m_out;
    EXPECT_TRUE(QpdfClean(dir / "out.pdf"));
    // Pages 7 and 8 draw a 2500 x 3250 scan at 300 dpi: 600 x 780 points from (20, 30) on
    // pages 860 points high. A pixel is 0.24 points.
    for (int nPage : {7, 8}) {
        const auto words = Words(dir / "out.pdf", nPage);
        const SWordBox* pHello = Find(words, "Hello");
        const SWordBox* pWorld = Find(words, "World");
        // The pointers are dereferenced below, so a missing word has to end the test here; an
        // EXPECT would go on into a null pointer.
        ASSERT_NE(pHello, nullptr) << nPage;
        ASSERT_NE(pWorld, nullptr) << nPage;
        // The gap between the page's top edge and the scan's, 50 points, which turns the bottom-up
        // placement into the top-left origin of the word boxes.
        const double top = 860 - 30 - 780;
        // In points, Hello is expected from x 92 to 236 and from y 146 to 174.8: 20 + 72, 20 +
        // 216, 50 + 96 and 50 + 124.8.
        ExpectInside(*pHello, 20 + 300 * 0.24, top + 400 * 0.24, 20 + 900 * 0.24, top + 520 * 0.24);
        ExpectInside(*pWorld, 20 + 1000 * 0.24, top + 2000 * 0.24, 20 + 1800 * 0.24, top + 2150 * 0.24);
        EXPECT_EQ(Render(in, nPage), Render(dir / "out.pdf", nPage)) << "text must be invisible";
    }
}

// Images drawn turned or mirrored: the engine sees them upright, and each word lands where its
// box lies in the upright image.
TEST(OcrTool, WordsFollowTurnedAndMirroredImages) {
    // The matrices are chosen so that the drawn box is 300 x 200 points from (50, 100), or 200 x
    // 300 from (50, 50) when the axes are swapped. For "0 300 -200 0 250 50" x runs from 250 - 200
    // = 50 to 250 and y from 50 to 350. Only the orientation differs within each group.
    struct SCase {
        const char* cm;
        bool bSwapped;
    } cases[] = {
        {"300 0 0 200 50 100", false},  {"0 300 -200 0 250 50", true}, {"0 -300 200 0 50 350", true},
        {"-300 0 0 200 350 100", false}, {"-300 0 0 -200 350 300", false}, {"300 0 0 -200 50 300", false},
    };
    STempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cm);
        WriteFile(dir / "in.pdf", OneImagePage(c.cm));
        // Upright image: 60 x 40 pixels, or 40 x 60 when the axes are swapped.
        const double W = c.bSwapped ? 40 : 60, H = c.bSwapped ? 60 : 40;
        // The box ends at pixel 34 across and 16 down, so the same line fits both the 60 x 40 and
        // the 40 x 60 upright image.
        WriteFile(dir / "replay.txt", "word 4 6 30 10 Alpha\n");
        const auto run = Ocr(dir / "in.pdf", dir / "out.pdf", "--engine fake@" + (dir / "replay.txt"));
        ASSERT_EQ(run.m_nExit, 0) << run.m_out;
        EXPECT_EQ(Jobs(run), 1);
        // The image's box on the page, top-left origin.
        double m[6];
        std::sscanf(c.cm, "%lf %lf %lf %lf %lf %lf", &m[0], &m[1], &m[2], &m[3], &m[4], &m[5]);
        // An image fills the unit square, so its corners on the page are the matrix origin, the
        // origin plus either column, and the origin plus both. Taking the minimum and maximum of
        // all four works for negative and swapped entries alike.
        const double xs[4] = {m[4], m[4] + m[0], m[4] + m[2], m[4] + m[0] + m[2]};
        const double ys[4] = {m[5], m[5] + m[1], m[5] + m[3], m[5] + m[1] + m[3]};
        const double X0 = std::min(std::min(xs[0], xs[1]), std::min(xs[2], xs[3]));
        const double X1 = std::max(std::max(xs[0], xs[1]), std::max(xs[2], xs[3]));
        // The page is 400 points high and PDF counts y upwards, so the largest y gives the top
        // edge. For the first case Y0 is 400 - 300 = 100 and Y1 is 400 - 100 = 300.
        const double Y0 = 400 - std::max(std::max(ys[0], ys[1]), std::max(ys[2], ys[3]));
        const double Y1 = 400 - std::min(std::min(ys[0], ys[1]), std::min(ys[2], ys[3]));
        // Both scales come to 5 points per pixel in each case: 300 / 60 and 200 / 40, or 200 / 40
        // and 300 / 60 when swapped.
        const double sx = (X1 - X0) / W, sy = (Y1 - Y0) / H;
        const auto words = Words(dir / "out.pdf");
        const SWordBox* p = Find(words, "Alpha");
        ASSERT_NE(p, nullptr);
        // 34 and 16 are the word's right and bottom pixels, 4 + 30 and 6 + 10. With 5 points per
        // pixel the word is expected 20 to 170 points from the left edge of the image's box and 30
        // to 80 from its top.
        ExpectInside(*p, X0 + 4 * sx, Y0 + 6 * sy, X0 + 34 * sx, Y0 + 16 * sy);
        EXPECT_EQ(Render(dir / "in.pdf"), Render(dir / "out.pdf"));
    }
}

// The counterpart of the invisibility checks: with --text-color the rendered page has to change.
TEST(OcrTool, TextColourMakesTheWordsShow) {
    STempDir dir;
    WriteFile(dir / "in.pdf", OneImagePage("300 0 0 200 50 100"));
    WriteFile(dir / "replay.txt", "word 4 6 30 10 Alpha\n");
    const auto run =
        Ocr(dir / "in.pdf", dir / "out.pdf", "--engine fake@" + (dir / "replay.txt") + " --text-color 1,0,0");
    ASSERT_EQ(run.m_nExit, 0) << run.m_out;
    EXPECT_NE(Render(dir / "in.pdf"), Render(dir / "out.pdf"));
    EXPECT_TRUE(QpdfClean(dir / "out.pdf"));
    // QDF form uncompresses the content streams and the tool "strings" drops binary bytes, so that
    // the PDF operators can be searched as plain text.
    const std::string content =
        tooltest::Shell("qpdf --qdf --object-streams=disable " + tooltest::Quoted(dir / "out.pdf") + " - | strings")
            .m_out;
    // "1 0 0 rg" sets the red fill colour given on the command line. "3 Tr" is the invisible
    // rendering mode; the input carries no text, so finding it would mean that the OCR layer is
    // still hidden.
    EXPECT_NE(content.find("1 0 0 rg"), std::string::npos);
    EXPECT_EQ(content.find("3 Tr"), std::string::npos);
}

// One image XObject drawn on three pages: recognised on its first use only.
TEST(OcrTool, ImageOnThreePagesIsRecognisedOnce) {
    STempDir dir;
    CPdfBuilder pdf;
    // One object is shared by all the pages, so the number of jobs tells whether recognition goes
    // by image or by drawing.
    const int nImage = pdf.AddGrayImage(60, 40);
    for (int i = 0; i < 3; ++i)
        pdf.AddPage("/XObject << /Im1 " + std::to_string(nImage) + " 0 R >>", "q 300 0 0 200 50 100 cm /Im1 Do Q");
    WriteFile(dir / "in.pdf", pdf.Build());
    WriteFile(dir / "replay.txt", "word 4 6 30 10 Alpha\n");
    const auto run = Ocr(dir / "in.pdf", dir / "out.pdf", "--engine fake@" + (dir / "replay.txt"));
    ASSERT_EQ(run.m_nExit, 0) << run.m_out;
    EXPECT_EQ(Jobs(run), 1);
    EXPECT_EQ(CountWord(Words(dir / "out.pdf", 1), "Alpha"), 1);
    // The words go into the content of the page where the image was first met, not into the shared
    // image, so page 2 shows the image without text. An image inside a shared form behaves
    // otherwise, see FormsAndAnnotations.
    EXPECT_EQ(CountWord(Words(dir / "out.pdf", 2), "Alpha"), 0);
    EXPECT_TRUE(QpdfClean(dir / "out.pdf"));
}

// Modes on a document that carries a text layer already.
TEST(OcrTool, OldOcrTextByMode) {
    STempDir dir;
    WriteFile(dir / "in.pdf", OneImagePage("300 0 0 200 50 100"));
    WriteFile(dir / "replay.txt", "word 4 6 30 10 Alpha\n");
    // Another word in another place: which of the two is found tells which run wrote the layer.
    WriteFile(dir / "replay2.txt", "word 4 20 30 10 Beta\n");
    const std::string engine1 = "--engine fake@" + (dir / "replay.txt");
    const std::string engine2 = "--engine fake@" + (dir / "replay2.txt");
    // once.pdf is the input of the three runs that follow, so the test ends here if it cannot be
    // made. No --mode is given, and the next run relies on mode 1 being the default as well.
    ASSERT_EQ(Ocr(dir / "in.pdf", dir / "once.pdf", engine1).m_nExit, 0);

    // Mode 1 on its own output: the image has OCR text, no second layer.
    auto run = Ocr(dir / "once.pdf", dir / "twice.pdf", engine2);
    EXPECT_EQ(Jobs(run), 0) << run.m_out;
    auto words = Words(dir / "twice.pdf");
    EXPECT_EQ(CountWord(words, "Alpha"), 1);
    EXPECT_EQ(CountWord(words, "Beta"), 0);

    // Mode 2: the old invisible text is replaced.
    run = Ocr(dir / "once.pdf", dir / "replaced.pdf", engine2 + " --mode 2");
    EXPECT_EQ(Jobs(run), 1) << run.m_out;
    words = Words(dir / "replaced.pdf");
    EXPECT_EQ(CountWord(words, "Alpha"), 0);
    EXPECT_EQ(CountWord(words, "Beta"), 1);

    // Mode 3 without an engine: the old text goes, the image stays.
    run = Ocr(dir / "once.pdf", dir / "removed.pdf", "--mode 3");
    EXPECT_EQ(run.m_nExit, 0) << run.m_out;
    EXPECT_EQ(Jobs(run), 0);
    // The scan had no text of its own, so once the OCR layer is gone no word at all may be left.
    EXPECT_TRUE(Words(dir / "removed.pdf").empty());
    EXPECT_EQ(Render(dir / "in.pdf"), Render(dir / "removed.pdf"));
    EXPECT_TRUE(QpdfClean(dir / "removed.pdf"));
}

// Mode 3 drops invisible text only; clipping text and visible text stay in every mode.
TEST(OcrTool, ClippingAndVisibleTextStay) {
    STempDir dir;
    // One text object with three rendering modes: 3 is invisible, 7 only adds to the clipping
    // path, 0 fills. Td moves are relative, so the words start at x 60, 160 and 260, all at y 20
    // and thus below the image, whose lower edge is at y 100.
    const std::string text = "BT /F1 12 Tf 3 Tr 60 20 Td (Old) Tj 7 Tr 100 0 Td (Clip) Tj 0 Tr 100 0 Td (Vis) Tj ET";
    WriteFile(dir / "in.pdf", OneImagePage("300 0 0 200 50 100", 60, 40, text));
    for (const char* mode : {"1", "2", "3", "4"}) {
        SCOPED_TRACE(mode);
        // No engine is given in any mode, so whatever changes in the text comes from the mode
        // alone. Mode 2 keeps the old word here, unlike in OldOcrTextByMode, where an engine
        // supplied a new layer.
        const auto run = Ocr(dir / "in.pdf", dir / "out.pdf", std::string("--mode ") + mode);
        ASSERT_EQ(run.m_nExit, 0) << run.m_out;
        const auto words = Words(dir / "out.pdf");
        EXPECT_EQ(CountWord(words, "Clip"), 1);
        EXPECT_EQ(CountWord(words, "Vis"), 1);
        // The std::string makes this a comparison of characters; two const char pointers would be
        // compared by address.
        EXPECT_EQ(CountWord(words, "Old"), std::string(mode) == "3" ? 0 : 1);
    }
}

// Mode 4 recognises nothing in a document that shows text; without text it recognises.
TEST(OcrTool, ModeFourOnlyWithoutText) {
    STempDir dir;
    WriteFile(dir / "replay.txt", "word 4 6 30 10 Alpha\n");
    const std::string engine = "--engine fake@" + (dir / "replay.txt") + " --mode 4";
    // The text stands at y 20, below the image. In mode 1 text there would not count as covering
    // the image, but mode 4 asks about the whole document, so there is no job.
    WriteFile(dir / "text.pdf", OneImagePage("300 0 0 200 50 100", 60, 40, "BT /F1 12 Tf 60 20 Td (x) Tj ET"));
    auto run = Ocr(dir / "text.pdf", dir / "out.pdf", engine);
    EXPECT_EQ(Jobs(run), 0) << run.m_out;
    WriteFile(dir / "scan.pdf", OneImagePage("300 0 0 200 50 100"));
    run = Ocr(dir / "scan.pdf", dir / "out.pdf", engine);
    EXPECT_EQ(Jobs(run), 1) << run.m_out;
    // Text shown only inside a form on a later page counts too.
    CPdfBuilder pdf;
    const int nImage = pdf.AddGrayImage(60, 40);
    const int nFont = pdf.AddFont();
    // The form brings its own font resource, and the page that draws it has no text operators
    // itself. The text is found only by following Do into the form.
    const int nForm = pdf.AddStream("/Type /XObject /Subtype /Form /BBox [0 0 100 100] /Resources << /Font << /F1 " +
                                        std::to_string(nFont) + " 0 R >> >>",
                                    "BT /F1 12 Tf 10 10 Td (y) Tj ET");
    // The image comes on page 1 and the text on page 2, so a decision made page by page while
    // copying would start a job too early.
    pdf.AddPage("/XObject << /Im1 " + std::to_string(nImage) + " 0 R >>", "q 300 0 0 200 50 100 cm /Im1 Do Q");
    pdf.AddPage("/XObject << /Fm1 " + std::to_string(nForm) + " 0 R >>", "/Fm1 Do");
    WriteFile(dir / "form.pdf", pdf.Build());
    run = Ocr(dir / "form.pdf", dir / "out.pdf", engine);
    EXPECT_EQ(Jobs(run), 0) << run.m_out;
}

// Small images, masked images and inline images are never recognised.
TEST(OcrTool, ImagesThatAreNoCandidates) {
    STempDir dir;
    CPdfBuilder pdf;
    // One side is 9 pixels and the other 200, once each way, so the short side has to rule the
    // image out whichever it is.
    const int nSmall = pdf.AddGrayImage(9, 200);
    const int nTiny = pdf.AddGrayImage(200, 9);
    const int nMask = pdf.AddGrayImage(12, 12);
    // These two are 40 x 40, and a side of 40 pixels is accepted in the other tests, so it is the
    // mask that excludes them: a soft mask here, a colour key range in the next one.
    const int nMasked = pdf.AddGrayImage(40, 40, "/SMask " + std::to_string(nMask) + " 0 R");
    const int nMasked2 = pdf.AddGrayImage(40, 40, "/Mask [0 10]");
    // The data must be exactly 20 x 20 = 400 bytes at 8 bits per sample, or a reader would look
    // for EI in the wrong place.
    std::string inlineImage = "q 100 0 0 100 10 10 cm BI /W 20 /H 20 /CS /G /BPC 8 ID\n" + std::string(400, '\x80') +
                              "\nEI Q";
    pdf.AddPage("/XObject << /A " + std::to_string(nSmall) + " 0 R /B " + std::to_string(nTiny) + " 0 R /C " +
                    std::to_string(nMasked) + " 0 R /D " + std::to_string(nMasked2) + " 0 R >>",
                "q 50 0 0 50 0 0 cm /A Do /B Do /C Do /D Do Q " + inlineImage);
    WriteFile(dir / "in.pdf", pdf.Build());
    WriteFile(dir / "replay.txt", "word 1 1 5 5 Alpha\n");
    const auto run = Ocr(dir / "in.pdf", dir / "out.pdf", "--engine fake@" + (dir / "replay.txt"));
    ASSERT_EQ(run.m_nExit, 0) << run.m_out;
    EXPECT_EQ(Jobs(run), 0);
    EXPECT_EQ(Render(dir / "in.pdf"), Render(dir / "out.pdf"));
}

// Runs the export with three words, then with a document that has none, and checks encoding,
// header, column count and line ends.
TEST(OcrTool, ExportRowsAreUtf8) {
    STempDir dir;
    WriteFile(dir / "in.pdf", OneImagePage("300 0 0 200 50 100"));
    WriteFile(dir / "replay.txt",
              "word 4 6 20 8 Plain\nword 4 16 20 8 \xCE\xB1\xCE\xB2\xCE\xB3\xCE\xB4\nword 30 16 20 8 "
              "\xE6\x96\x87\xE5\xAD\x97\n");
    const auto run = Ocr(dir / "in.pdf", dir / "out.pdf",
                         "--engine fake@" + (dir / "replay.txt") + " --export " + tooltest::Quoted(dir / "ocr.tsv"));
    ASSERT_EQ(run.m_nExit, 0) << run.m_out;
    // Converting from UTF-8 to UTF-8 changes nothing, but iconv exits with an error on an invalid
    // byte sequence, which makes it a validator.
    EXPECT_EQ(tooltest::Shell("iconv -f UTF-8 -t UTF-8 " + tooltest::Quoted(dir / "ocr.tsv") + " >/dev/null 2>&1")
                  .m_nExit,
              0);
    const std::string text = ReadFile(dir / "ocr.tsv");
    // rfind with position 0 can match only at the start of the text, so this is a "starts with"
    // test.
    EXPECT_EQ(text.rfind("Page\tImage\tFontSize\tFontName\tFontFamily\tFontStyles\tBaseline\tLeft\tTop\tRight\tBottom\t"
                         "String\n",
                         0),
              0u);
    std::istringstream lines(text);
    std::string line;
    int nRows = 0;
    while (std::getline(lines, line)) {
        // Twelve columns need 11 tabs. The count holds for the header as well as for each word, so
        // an empty field must still keep its tab.
        EXPECT_EQ(std::count(line.begin(), line.end(), '\t'), 11) << line;
        ++nRows;
    }
    // The header and one row for each of the three words.
    EXPECT_EQ(nRows, 4);
    // The string is the last column, so a tab before and a newline after it prove that the field
    // holds the word and nothing else.
    EXPECT_NE(text.find("\tPlain\n"), std::string::npos);
    EXPECT_NE(text.find("\t\xCE\xB1\xCE\xB2\xCE\xB3\xCE\xB4\n"), std::string::npos);
    EXPECT_NE(text.find("\t\xE6\x96\x87\xE5\xAD\x97\n"), std::string::npos);
    // Without an image the export is the header line alone.
    WriteFile(dir / "empty.pdf", stamptest::MakePdf({stamptest::SPage{}}));
    ASSERT_EQ(Ocr(dir / "empty.pdf", dir / "out2.pdf",
                  "--engine fake@" + (dir / "replay.txt") + " --export " + tooltest::Quoted(dir / "ocr2.tsv"))
                  .m_nExit,
              0);
    const std::string header = ReadFile(dir / "ocr2.tsv");
    EXPECT_EQ(std::count(header.begin(), header.end(), '\n'), 1);
}

// Re-embedding the engine's image: one bit through CCITT G4, eight bits through DCT.
TEST(OcrTool, ReembeddedImages) {
    STempDir dir;
    WriteFile(dir / "in.pdf", OneImagePage("300 0 0 200 50 100"));
    // A 64 x 40 bitonal image (PBM marks black with 1) and a 64 x 40 gray one.
    std::string pbm = "P4\n64 40\n";
    // 64 pixels take 8 bytes a row, 320 bytes in all. The first row starts 0F F0 and the pattern
    // swaps every 5 rows, so row 5 starts F0 0F. An image with black and white exchanged would
    // differ from the first byte on.
    for (int y = 0; y < 40; ++y)
        for (int b = 0; b < 8; ++b)
            pbm += static_cast<char>((y / 5 + b) % 2 ? 0xF0 : 0x0F);
    WriteFile(dir / "p.pbm", pbm);
    std::string pgm = "P5\n64 40\n255\n";
    // A ramp from 0 to 63 * 4 = 252, the same in each row because the width is 64; the values fit
    // one byte.
    for (int i = 0; i < 64 * 40; ++i)
        pgm += static_cast<char>(i % 64 * 4);
    WriteFile(dir / "p.pgm", pgm);
    // The "processed" line names the image that the fake engine hands back. It is 64 pixels wide
    // while the page's image is 60, so the width found in the output tells which of them was
    // embedded.
    WriteFile(dir / "bits.txt", "processed " + (dir / "p.pbm") + "\nword 4 6 30 10 Alpha\n");
    WriteFile(dir / "gray.txt", "processed " + (dir / "p.pgm") + "\nword 4 6 30 10 Alpha\n");

    auto run = Ocr(dir / "in.pdf", dir / "bits.pdf", "--reembed --engine fake@" + (dir / "bits.txt"));
    ASSERT_EQ(run.m_nExit, 0) << run.m_out;
    EXPECT_TRUE(QpdfClean(dir / "bits.pdf"));
    std::string list = tooltest::Shell("pdfimages -list " + tooltest::Quoted(dir / "bits.pdf")).m_out;
    EXPECT_NE(list.find("ccitt"), std::string::npos) << list;
    const std::string objects = stamptest::QpdfObjects(dir / "bits.pdf");
    // A negative K selects pure two-dimensional coding, which is Group 4. Columns has to be the
    // new width, or the decoder would break the rows at the wrong pixel.
    EXPECT_NE(objects.find("\"/K\": -1"), std::string::npos);
    EXPECT_NE(objects.find("\"/Columns\": 64"), std::string::npos);
    tooltest::Shell("pdfimages " + tooltest::Quoted(dir / "bits.pdf") + " " + tooltest::Quoted(dir / "x"));
    // CCITT coding is lossless, so the extracted file has to equal the engine's image byte for
    // byte, header and polarity included.
    EXPECT_EQ(ReadFile(dir / "x-000.pbm"), pbm);
    EXPECT_EQ(CountWord(Words(dir / "bits.pdf"), "Alpha"), 1);

    run = Ocr(dir / "in.pdf", dir / "gray.pdf", "--reembed --engine fake@" + (dir / "gray.txt"));
    ASSERT_EQ(run.m_nExit, 0) << run.m_out;
    EXPECT_TRUE(QpdfClean(dir / "gray.pdf"));
    list = tooltest::Shell("pdfimages -list " + tooltest::Quoted(dir / "gray.pdf")).m_out;
    EXPECT_NE(list.find("jpeg"), std::string::npos) << list;
    // The spaces follow the column layout of the pdfimages listing: width, height, colour.
    EXPECT_NE(list.find("   64    40  gray"), std::string::npos) << list;

    // The JPEG quality: 80 by default. The JPEG stream is compared, not the file (the file
    // identifier differs from run to run, and with it the length of its written form).
    const auto jpeg = [&](const std::string& pdf) {
        // With -j the DCT stream is written out unchanged. Each call writes the same j-000.jpg, so
        // its bytes are read and returned before the next call.
        tooltest::Shell("pdfimages -j " + tooltest::Quoted(pdf) + " " + tooltest::Quoted(dir / "j"));
        return ReadFile(dir / "j-000.jpg");
    };
    std::vector<std::string> streams;
    for (const char* q : {"10", "80", "95"}) {
        ASSERT_EQ(Ocr(dir / "in.pdf", dir / "q.pdf",
                      std::string("--jpeg-quality ") + q + " --reembed --engine fake@" + (dir / "gray.txt"))
                      .m_nExit,
                  0);
        streams.push_back(jpeg(dir / "q.pdf"));
    }
    // An empty first stream would satisfy the size comparison below without proving anything.
    ASSERT_FALSE(streams[0].empty());
    EXPECT_LT(streams[0].size(), streams[1].size());
    EXPECT_LT(streams[1].size(), streams[2].size());
    // gray.pdf was made without --jpeg-quality, so equality with the second stream, the one made
    // with 80, pins the default.
    EXPECT_EQ(jpeg(dir / "gray.pdf"), streams[1]);

    // Without --reembed the input image stays.
    run = Ocr(dir / "in.pdf", dir / "kept.pdf", "--engine fake@" + (dir / "gray.txt"));
    // gray.txt still delivers a processed image; without the option it must not reach the page.
    EXPECT_EQ(Render(dir / "in.pdf"), Render(dir / "kept.pdf"));
}

// The page starts with /Rotate 180, so the detected angle has to be combined with the old one
// rather than replace it.
TEST(OcrTool, DetectedRotationTurnsThePage) {
    STempDir dir;
    CPdfBuilder pdf;
    const int nImage = pdf.AddGrayImage(60, 40);
    pdf.AddPage("/XObject << /Im1 " + std::to_string(nImage) + " 0 R >>", "q 300 0 0 200 50 100 cm /Im1 Do Q", 400,
                400, "/Rotate 180");
    WriteFile(dir / "in.pdf", pdf.Build());
    WriteFile(dir / "p.pgm", "P5\n2 2\n255\n\x10\x20\x30\x40");
    struct SCase {
        // The expected value is the old rotation plus the detected one, modulo 360: 180 + 270 =
        // 450 gives 90, 180 + 180 = 360 gives 0, and 180 + 0 stays 180.
        int nDetected;
        const char* szExpected;
    } cases[] = {{270, "rot:   90\n"}, {180, "rot:   0\n"}, {0, "rot:   180\n"}};
    for (const auto& c : cases) {
        // There is no word line: the page is turned even though nothing was recognised on it.
        WriteFile(dir / "r.txt", "processed " + (dir / "p.pgm") + "\nrotation " + std::to_string(c.nDetected) + "\n");
        const auto run = Ocr(dir / "in.pdf", dir / "out.pdf", "--rotate-page --engine fake@" + (dir / "r.txt"));
        ASSERT_EQ(run.m_nExit, 0) << run.m_out;
        const std::string info = tooltest::Shell("pdfinfo -f 1 -l 1 " + tooltest::Quoted(dir / "out.pdf")).m_out;
        EXPECT_NE(info.find(c.szExpected), std::string::npos) << c.nDetected << "\n" << info;
        // pdfinfo prints 0 both for a key of 0 and for no key, so the objects are searched as
        // well. When the sum is 0 the key has to be gone, not written as 0.
        const bool bKey = stamptest::QpdfObjects(dir / "out.pdf").find("\"/Rotate\"") != std::string::npos;
        EXPECT_EQ(bKey, c.nDetected != 180) << c.nDetected;
    }
}

// Runs the same skewed result with and without --correct-skew. With it the image is drawn
// differently; without it the drawing stays and only the text is adapted.
TEST(OcrTool, SkewCompensationDrawsTheImageDeskewed) {
    STempDir dir;
    WriteFile(dir / "in.pdf", OneImagePage("300 0 0 200 50 100"));
    // 60 x 40 samples of one byte make 2400, the same size as the image on the page.
    WriteFile(dir / "p.pgm", "P5\n60 40\n255\n" + std::string(2400, '\x80'));
    WriteFile(dir / "r.txt", "processed " + (dir / "p.pgm") + "\nskew 0.05\nword 4 6 30 10 Alpha\n");
    auto content = [&](const std::string& file) {
        return tooltest::Shell("qpdf --qdf --object-streams=disable " + tooltest::Quoted(file) + " - | strings").m_out;
    };
    auto run = Ocr(dir / "in.pdf", dir / "comp.pdf", "--correct-skew --engine fake@" + (dir / "r.txt"));
    ASSERT_EQ(run.m_nExit, 0) << run.m_out;
    const std::string comp = content(dir / "comp.pdf");
    // A rotating cm between the image's placement and its Do.
    const size_t nDo = comp.find("/Im1 Do");
    ASSERT_NE(nDo, std::string::npos);
    // Searching backwards from Do finds the last matrix set before the image is drawn, the one
    // that applies directly to it.
    const size_t nCm = comp.rfind(" cm", nDo);
    ASSERT_NE(nCm, std::string::npos);
    // Without a further matrix, the 40 characters before this cm would hold the placement "300 0 0
    // 200 50 100". The offset needs at least 40 characters before the operator, since a wrapped
    // one would make substr throw.
    EXPECT_EQ(comp.substr(nCm - 40, 40).find("300 0 0 200"), std::string::npos) << comp.substr(nCm - 60, 80);
    EXPECT_NE(Render(dir / "in.pdf"), Render(dir / "comp.pdf"));
    EXPECT_EQ(CountWord(Words(dir / "comp.pdf"), "Alpha"), 1);
    // Without compensation the image stays and the text follows the skewed scan.
    run = Ocr(dir / "in.pdf", dir / "skewed.pdf", "--engine fake@" + (dir / "r.txt"));
    ASSERT_EQ(run.m_nExit, 0) << run.m_out;
    EXPECT_EQ(Render(dir / "in.pdf"), Render(dir / "skewed.pdf"));
    EXPECT_EQ(CountWord(Words(dir / "skewed.pdf"), "Alpha"), 1);
}

// Failures set the page's error and leave the image as it was.
TEST(OcrTool, FailuresNeverStopTheCopy) {
    STempDir dir;
    WriteFile(dir / "in.pdf", OneImagePage("300 0 0 200 50 100"));
    struct SCase {
        // The first three replays fail at the start, in the job and while the text is made. The
        // last one is in order, but its 60 x 40 image has 2400 one-byte pixels against a limit of
        // 1000.
        const char* szReplay;
        const char* szOptions;
        const char* szError;
    } cases[] = {
        {"fail-start engine is busy\nword 4 6 30 10 Alpha\n", "", "page 1: OCR error: 'engine is busy'"},
        {"fail-job page unreadable\nword 4 6 30 10 Alpha\n", "", "page 1: OCR error: 'page unreadable'"},
        {"fail-text\nword 4 6 30 10 Alpha\n", "", "page 1: OCR error: 'Error generating OCR text.'"},
        {"word 4 6 30 10 Alpha\n", "--max-engine-image 1000", "page 1: OCR error: 'Failed to allocate memory'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.szError);
        WriteFile(dir / "r.txt", c.szReplay);
        const auto run =
            Ocr(dir / "in.pdf", dir / "out.pdf", std::string(c.szOptions) + " --engine fake@" + (dir / "r.txt"));
        // A failed recognition is reported in the output only; the exit code stays 0 because the
        // copy itself succeeded.
        EXPECT_EQ(run.m_nExit, 0) << run.m_out;
        EXPECT_NE(run.m_out.find(c.szError), std::string::npos) << run.m_out;
        EXPECT_TRUE(QpdfClean(dir / "out.pdf"));
        EXPECT_EQ(Render(dir / "in.pdf"), Render(dir / "out.pdf"));
        // Each replay also offers the word Alpha, so its absence shows that a failed page gets no
        // partial text layer.
        EXPECT_EQ(CountWord(Words(dir / "out.pdf"), "Alpha"), 0);
    }
}

} // namespace

namespace {

using namespace ocrtest;

// Mode 1: text lying on an image marks it as recognised already: invisible text anywhere in
// the content, visible text only before the image is drawn. An image under a singular matrix is
// never covered, and it is not recognised either (it shows at no size).
TEST(OcrTool, TextOnAnImageMeansItHasOcrText) {
    STempDir dir;
    WriteFile(dir / "replay.txt", "word 4 6 30 10 Alpha\n");
    const std::string engine = "--engine fake@" + (dir / "replay.txt");
    // The image covers x 50 to 350 and y 100 to 300, so text at (60, 150) lies on it and text at
    // (60, 20) does not. Clipping text on the image does not count as OCR text, hence one job in
    // the last case. The all-zero matrix has no job for its own reason: the image shrinks to a
    // point.
    struct SCase {
        const char* szBefore;
        const char* szCm;
        const char* szAfter;
        int nJobs;
    } cases[] = {
        {"", "300 0 0 200 50 100", "BT /F1 12 Tf 3 Tr 60 150 Td (Old) Tj ET", 0},
        {"BT /F1 12 Tf 60 150 Td (Seen) Tj ET", "300 0 0 200 50 100", "", 0},
        {"", "300 0 0 200 50 100", "BT /F1 12 Tf 60 150 Td (Later) Tj ET", 1},
        {"BT /F1 12 Tf 60 20 Td (Elsewhere) Tj ET", "300 0 0 200 50 100", "", 1},
        {"BT /F1 12 Tf 3 Tr 60 150 Td (Old) Tj ET", "0 0 0 0 50 100", "", 0},
        {"BT /F1 12 Tf 7 Tr 60 150 Td (Clip) Tj ET", "300 0 0 200 50 100", "", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.szBefore) + " | " + c.szCm + " | " + c.szAfter);
        CPdfBuilder pdf;
        const int nImage = pdf.AddGrayImage(60, 40);
        const int nFont = pdf.AddFont();
        // The text before and after stands outside q and Q, so its positions are page coordinates
        // and can be compared with the image's box directly.
        pdf.AddPage("/XObject << /Im1 " + std::to_string(nImage) + " 0 R >> /Font << /F1 " + std::to_string(nFont) +
                        " 0 R >>",
                    std::string(c.szBefore) + " q " + c.szCm + " cm /Im1 Do Q " + c.szAfter);
        WriteFile(dir / "in.pdf", pdf.Build());
        const auto run = Ocr(dir / "in.pdf", dir / "out.pdf", engine);
        ASSERT_EQ(run.m_nExit, 0) << run.m_out;
        EXPECT_EQ(Jobs(run), c.nJobs);
        EXPECT_TRUE(QpdfClean(dir / "out.pdf"));
    }
}

// Images inside form XObjects are recognised too, the form copied once; annotations that were
// direct dictionaries become indirect objects.
TEST(OcrTool, FormsAndAnnotations) {
    STempDir dir;
    CPdfBuilder pdf;
    const int nImage = pdf.AddGrayImage(60, 40);
    // The form draws the image without a matrix of its own, over the unit square. Its size of 300
    // x 200 points comes only from the cm on the page, so the matrices have to be combined across
    // the form to place the words.
    const int nForm = pdf.AddStream("/Type /XObject /Subtype /Form /BBox [0 0 1 1] /Resources << /XObject << /Im1 " +
                                        std::to_string(nImage) + " 0 R >> >>",
                                    "/Im1 Do");
    // Both pages draw the same form, and each has its own annotation written directly into the
    // /Annots array.
    for (int i = 0; i < 2; ++i)
        pdf.AddPage("/XObject << /Fm1 " + std::to_string(nForm) + " 0 R >>", "q 300 0 0 200 50 100 cm /Fm1 Do Q",
                    400, 400, "/Annots [ << /Type /Annot /Subtype /Square /Rect [10 10 40 40] >> ]");
    WriteFile(dir / "in.pdf", pdf.Build());
    WriteFile(dir / "replay.txt", "word 4 6 30 10 Alpha\n");
    const auto run = Ocr(dir / "in.pdf", dir / "out.pdf", "--engine fake@" + (dir / "replay.txt"));
    ASSERT_EQ(run.m_nExit, 0) << run.m_out;
    EXPECT_EQ(Jobs(run), 1);
    EXPECT_TRUE(QpdfClean(dir / "out.pdf"));
    EXPECT_EQ(CountWord(Words(dir / "out.pdf", 1), "Alpha"), 1);
    EXPECT_EQ(CountWord(Words(dir / "out.pdf", 2), "Alpha"), 1) << "the form's copy carries the text";
    EXPECT_EQ(Render(dir / "in.pdf", 2), Render(dir / "out.pdf", 2));
    const std::string objects = stamptest::QpdfObjects(dir / "out.pdf");
    // One form in the output means that the two pages still share the copy, and that the text was
    // added to it rather than put in a second form.
    EXPECT_EQ(stamptest::CountOccurrences(objects, "\"/Subtype\": \"/Form\""), 1) << objects;
    // One square for each page: turning the annotations into objects neither loses nor merges
    // them.
    EXPECT_EQ(stamptest::CountOccurrences(objects, "\"/Subtype\": \"/Square\""), 2) << objects;
    EXPECT_EQ(objects.find("\"/Annots\": [{"), std::string::npos) << objects;
}

} // namespace

namespace {

using namespace ocrtest;

// The image the engine gets: upright (turned by the drawing and the page rotation), resampled
// from the threshold on, one bit when asked.
TEST(OcrTool, EngineImageSizes) {
    STempDir dir;
    // The resolution is pixels over inches: 7.2 points are 0.1 inch, so 60 pixels make 600 dpi,
    // and halving gives 30 x 20. 10.8 points are 0.15 inch, which makes 400 dpi, and 300 dpi
    // leaves 45 x 30. At 300 points wide the scan has only 14.4 dpi and is not enlarged.
    struct SCase {
        const char* szCm;
        const char* szPage;
        const char* szOptions;
        const char* szExpect;
    } cases[] = {
        {"300 0 0 200 50 100", "", "", "60 40 8"},
        {"300 0 0 200 50 100", "", "--bitonal", "60 40 1"},
        {"0 300 -200 0 250 50", "", "", "40 60 8"},
        {"300 0 0 200 50 100", "/Rotate 90", "", "40 60 8"},
        {"7.2 0 0 4.8 50 100", "", "", "30 20 8"},   // 600 dpi: to 300
        {"10.8 0 0 7.2 50 100", "", "", "45 30 8"},  // 400 dpi: the threshold counts
        {"14.4 0 0 9.6 50 100", "", "", "60 40 8"},  // 300 dpi
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.szCm) + " " + c.szPage + " " + c.szOptions);
        CPdfBuilder pdf;
        const int nImage = pdf.AddGrayImage(60, 40);
        pdf.AddPage("/XObject << /Im1 " + std::to_string(nImage) + " 0 R >>",
                    std::string("q ") + c.szCm + " cm /Im1 Do Q", 400, 400, c.szPage);
        WriteFile(dir / "in.pdf", pdf.Build());
        // The "expect" line gives the width, height and bits per pixel that the engine should
        // receive.
        WriteFile(dir / "r.txt", std::string("expect ") + c.szExpect + "\nword 1 1 10 10 Alpha\n");
        const auto run =
            Ocr(dir / "in.pdf", dir / "out.pdf", std::string(c.szOptions) + " --engine fake@" + (dir / "r.txt"));
        ASSERT_EQ(run.m_nExit, 0) << run.m_out;
        // This is the check of the size. The exit code says nothing about it, since a page with an
        // OCR error also ends with 0.
        EXPECT_EQ(run.m_out.find("OCR error"), std::string::npos) << run.m_out;
        EXPECT_EQ(Jobs(run), 1);
    }
}

} // namespace

namespace {

using namespace ocrtest;

// An image whose data end early is copied as it is, without an error of memory.
TEST(OcrTool, TruncatedImageData) {
    STempDir dir;
    CPdfBuilder pdf;
    // The dictionary promises 60 x 40 = 2400 bytes but the stream has 500, which is 8 full rows
    // and 20 pixels of the ninth.
    const int nImage = pdf.AddStream(
        "/Type /XObject /Subtype /Image /Width 60 /Height 40 /ColorSpace /DeviceGray /BitsPerComponent 8",
        std::string(500, '\x40'));
    pdf.AddPage("/XObject << /Im1 " + std::to_string(nImage) + " 0 R >>", "q 300 0 0 200 50 100 cm /Im1 Do Q");
    WriteFile(dir / "in.pdf", pdf.Build());
    WriteFile(dir / "r.txt", "word 1 1 10 10 Alpha\n");
    const auto run = Ocr(dir / "in.pdf", dir / "out.pdf", "--engine fake@" + (dir / "r.txt"));
    ASSERT_EQ(run.m_nExit, 0) << run.m_out;
    // The same message stands for an image over --max-engine-image in FailuresNeverStopTheCopy;
    // short data must not be reported as that.
    EXPECT_EQ(run.m_out.find("Failed to allocate memory"), std::string::npos) << run.m_out;
    EXPECT_TRUE(QpdfClean(dir / "out.pdf"));
    EXPECT_EQ(Render(dir / "in.pdf"), Render(dir / "out.pdf"));
}

} // namespace

namespace {

using namespace ocrtest;

// An indexed input is re-embedded with Flate, an image mask stays a mask; an engine that
// cannot be set stops the tool with the engine's text.
TEST(OcrTool, ReembeddedIndexedImagesAndMasks) {
    STempDir dir;
    // Every third sample is index 1, which the palette <00FF> maps to white, and the others are
    // index 0, black. 60 is divisible by 3, so the pattern forms vertical stripes.
    std::string samples(60 * 40, '\0');
    for (size_t i = 0; i < samples.size(); i += 3)
        samples[i] = '\1';
    // A row of 60 one-bit pixels is padded to whole bytes, so it takes 8 bytes and not 7.5.
    std::string mask(8 * 40, '\x0F');
    struct SCase {
        // The processed images match their headers: 8 x 4 gray pixels are 32 bytes, and 16 x 4
        // bits are 2 bytes a row, 8 in all.
        std::string dict, data, processed, expected;
    } cases[] = {
        {"/ColorSpace [/Indexed /DeviceGray 1 <00FF>] /BitsPerComponent 8", samples, "P5\n8 4\n255\n" + std::string(32, 'a'),
         "image"},
        {"/ImageMask true /BitsPerComponent 1", mask, "P4\n16 4\n" + std::string(8, '\x33'), "ccitt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        CPdfBuilder pdf;
        const int nImage =
            pdf.AddStream("/Type /XObject /Subtype /Image /Width 60 /Height 40 " + c.dict, c.data);
        pdf.AddPage("/XObject << /Im1 " + std::to_string(nImage) + " 0 R >>", "q 300 0 0 200 50 100 cm /Im1 Do Q");
        WriteFile(dir / "in.pdf", pdf.Build());
        WriteFile(dir / "p.pnm", c.processed);
        WriteFile(dir / "r.txt", "processed " + (dir / "p.pnm") + "\nword 1 1 6 2 Alpha\n");
        const auto run = Ocr(dir / "in.pdf", dir / "out.pdf", "--reembed --engine fake@" + (dir / "r.txt"));
        ASSERT_EQ(run.m_nExit, 0) << run.m_out;
        EXPECT_TRUE(QpdfClean(dir / "out.pdf"));
        const std::string list = tooltest::Shell("pdfimages -list " + tooltest::Quoted(dir / "out.pdf")).m_out;
        EXPECT_NE(list.find(" " + c.expected + " "), std::string::npos) << list;
    }
    // out.pdf is overwritten in each round, so it now holds the mask case. That case has to stay
    // last in the table.
    EXPECT_NE(stamptest::QpdfObjects(dir / "out.pdf").find("\"/ImageMask\": true"), std::string::npos);
    const auto run = Ocr(dir / "in.pdf", dir / "out.pdf", "--engine fake@" + (dir / "missing.txt"));
    // An engine that cannot be set up ends the tool with 2, while an engine that fails later, on a
    // page, leaves the exit code at 0.
    EXPECT_EQ(run.m_nExit, 2);
    EXPECT_NE(run.m_out.find("Couldn't set OCR engine fake@"), std::string::npos) << run.m_out;
    EXPECT_NE(run.m_out.find("cannot be read"), std::string::npos) << run.m_out;
}

} // namespace
