// Widgets without appearances get them through "pdfdoc appearances"; two renderers (poppler
// and MuPDF) must draw every page without an error, find each shown value inside its widget,
// and show the check mark and the radio dot only in the on state, a radio button's circle in
// its background colour.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "../common/testregex.h"
#include "../pdf/objects/reader_test_util.h"
#include "../pdf/objects/tool_test_util.h"

namespace {

namespace fs = std::filesystem;

// One row of the test form. FormPdf turns it into an object, and the render test uses the same row
// to know what to look for and where.
struct SWidget {
    std::string body;   // the widget dictionary's entries
    std::string shown;  // the word a renderer must find ("" for none)
    // Left, bottom, right and top in PDF points, with the origin at the bottom left of the page.
    double rect[4];
};

// Four %g numbers take at most 13 characters each, 57 with brackets and spaces, so the buffer
// cannot cut the text short.
std::string RectText(const double* r) {
    char s[96];
    std::snprintf(s, sizeof s, "[%g %g %g %g]", r[0], r[1], r[2], r[3]);
    return s;
}

// The order matters: the pixel checks address rows by index, 12 to 16 for the check boxes and
// radio buttons and 19 for "radiobg". Add new rows at the end.
const std::vector<SWidget>& Widgets() {
    // The shown word is often not V itself: the combo box has V "b" but displays "Banana", the
    // password shows six asterisks for six letters, -1234.5 is formatted as "-$1,234.50", and TI 2
    // scrolls L3 into view. The comb leaves it empty because its cells split the value into single
    // characters.
    static const std::vector<SWidget> widgets = {
        {"/FT /Tx /T (single) /V (Hello) /DA (/Helv 12 Tf 0 g)", "Hello", {50, 740, 250, 760}},
        {"/FT /Tx /T (multi) /Ff 4096 /V (First line of a longer text that wraps around) /DA (/Helv 10 Tf 0 g)", "wraps",
         {50, 640, 200, 720}},
        {"/FT /Tx /T (comb) /Ff 16777216 /MaxLen 6 /V (ABC123) /DA (/Helv 0 Tf 0 g)", "", {300, 740, 420, 760}},
        {"/FT /Tx /T (password) /Ff 8192 /V (secret) /DA (/Helv 12 Tf 0 g)", "******", {300, 700, 420, 720}},
        {"/FT /Tx /T (auto) /V (Automatic) /DA (/Helv 0 Tf 0 g)", "Automatic", {300, 650, 420, 690}},
        {"/FT /Tx /T (centred) /Q 1 /V (Centre) /DA (/Helv 12 Tf 0 g)", "Centre", {50, 600, 250, 620}},
        {"/FT /Tx /T (right) /Q 2 /V (Right) /DA (/Helv 12 Tf 0 g)", "Right", {50, 570, 250, 590}},
        {"/FT /Tx /T (turned) /V (Turned) /DA (/Helv 12 Tf 0 g) /MK << /R 90 >>", "Turned", {460, 500, 480, 700}},
        {"/FT /Ch /T (combo) /Ff 131072 /V (b) /Opt [[(a) (Apple)] [(b) (Banana)]] /DA (/Helv 12 Tf 0 g)", "Banana",
         {50, 520, 250, 540}},
        {"/FT /Ch /T (listI) /Opt [(One) (Two) (Three)] /I [1] /DA (/Helv 12 Tf 0 g)", "Three", {50, 420, 150, 500}},
        {"/FT /Ch /T (listV) /Opt [(Alpha) (Beta) (Gamma)] /V (Gamma) /DA (/Helv 12 Tf 0 g)", "Gamma",
         {200, 420, 300, 500}},
        {"/FT /Ch /T (listTI) /Opt [(L1) (L2) (L3) (L4)] /TI 2 /DA (/Helv 12 Tf 0 g)", "L3", {350, 420, 450, 500}},
        {"/FT /Btn /T (check) /V /Yes /AS /Yes /MK << /BG [1] /BC [0] >> /DA (/ZaDb 0 Tf 0 g)", "", {50, 340, 80, 370}},
        {"/FT /Btn /T (cross) /V /Yes /AS /Yes /MK << /BG [1] /BC [0] /CA (8) >> /DA (/ZaDb 0 Tf 0 g)", "",
         {100, 340, 130, 370}},
        {"/FT /Btn /T (checkoff) /V /Off /AS /Off /MK << /BG [1] /BC [0] >> /DA (/ZaDb 0 Tf 0 g)", "",
         {150, 340, 180, 370}},
        {"/FT /Btn /T (radioon) /Ff 49152 /V /A /AS /A /MK << /BG [1] /BC [0] >> /DA (/ZaDb 0 Tf 0 g)", "",
         {250, 340, 280, 370}},
        {"/FT /Btn /T (radiooff) /Ff 49152 /AS /Off /MK << /BG [1] /BC [0] >> /DA (/ZaDb 0 Tf 0 g)", "",
         {300, 340, 330, 370}},
        {"/FT /Btn /T (push) /Ff 65536 /MK << /BG [0.9] /BC [0] /CA (Press) >> /DA (/Helv 0 Tf 0 g)", "Press",
         {400, 330, 500, 370}},
        {"/FT /Tx /T (amount) /V (-1234.5) /DA (/Helv 12 Tf 0 g) /AA << /F << /S /JavaScript /JS "
         "(AFNumber_Format\\(2, 0, 0, 0, \"$\", true\\);) >> >>",
         "-$1,234.50", {50, 260, 250, 280}},
        {"/FT /Btn /T (radiobg) /Ff 49152 /AS /Off /MK << /BG [0.6] /BC [0] >> /DA (/ZaDb 0 Tf 0 g)", "",
         {350, 340, 380, 370}},
    };
    return widgets;
}

std::string FormPdf() {
    // Entry i becomes object i + 1. The catalog and the page stay empty at first because they list
    // the widgets, whose references are collected in the loop.
    std::vector<std::string> bodies = {"", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>", ""};
    std::string annots, fields;
    for (size_t i = 0; i < Widgets().size(); ++i) {
        const SWidget& w = Widgets()[i];
        // Objects 1 to 3 are the catalog, the page tree and the page, so widget 0 is object 4.
        const std::string ref = std::to_string(i + 4) + " 0 R ";
        annots += ref;
        // Field and widget share one dictionary, so the same reference goes into both Annots and
        // Fields.
        fields += ref;
        bodies.push_back("<< /Type /Annot /Subtype /Widget /F 4 /P 3 0 R /Rect " + RectText(w.rect) + " " + w.body + " >>");
    }
    // The AcroForm has no DR, so the names /Helv and /ZaDb in the widgets' DA strings have no font
    // behind them in the input.
    bodies[0] = "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [" + fields + "] >> >>";
    bodies[2] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 600 800] /Annots [" + annots + "] >>";
    return readertest::MakePdf(bodies);
}

struct STempDir {
    fs::path path;
    STempDir() {
        static int nNext = 0;
        // The process id separates test programs running at the same time, the counter separates
        // directories within one of them.
        path = fs::temp_directory_path() / ("widgetrender-" + std::to_string(::getpid()) + "-" + std::to_string(nNext++));
        fs::create_directories(path);
    }
    ~STempDir() {
        // Setting the variable to any value, even an empty one, keeps the files for inspection.
        if (std::getenv("PDFA_KEEP_TEST_FILES") != nullptr)
            return;
        // The error_code form of remove_all reports a failed removal without throwing, which must
        // not happen in a destructor.
        std::error_code ec;
        fs::remove_all(path, ec);
    }
};

// The gray value at (x, y) in PDF points of a 72 dpi PGM of a 600 x 800 page.
struct SGrayImage {
    int width = 0, height = 0;
    std::vector<unsigned char> pixels;
    // Reads a binary PGM with one byte per pixel, rows from the top down. Returns false for
    // another format, an empty size or a file that ends too early.
    bool Read(const fs::path& file) {
        std::ifstream in(file, std::ios::binary);
        std::string magic;
        int maxval = 0;
        in >> magic >> width >> height >> maxval;
        // Exactly one whitespace byte separates the header from the pixels, and >> leaves it
        // unread. Without this call all pixels would be shifted by one.
        in.get();
        if (magic != "P5" || width <= 0 || height <= 0)
            return false;
        pixels.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
        in.read(reinterpret_cast<char*>(pixels.data()), static_cast<std::streamsize>(pixels.size()));
        return in.good();
    }
    // The darkest pixel in a square of half-size r points about (x, y).
    int Darkest(double x, double y, int r) const {
        // Starts at white, so a square that lies wholly outside the image gives 255.
        int best = 255;
        // At 72 dpi a pixel is a point, but image rows count from the top: y = 355 falls in row
        // 445.
        const int cx = static_cast<int>(x), cy = static_cast<int>(800 - y);
        for (int j = cy - r; j <= cy + r; ++j)
            for (int i = cx - r; i <= cx + r; ++i)
                if (i >= 0 && j >= 0 && i < width && j < height)
                    best = std::min(best, static_cast<int>(pixels[static_cast<size_t>(j) * static_cast<size_t>(width) + static_cast<size_t>(i)]));
        return best;
    }
};

TEST(WidgetRender, AppearancesDrawAndShowTheirValues) {
    // Checked before the directory is made, so a skipped run leaves nothing on disk.
    if (std::system("pdftoppm -v >/dev/null 2>&1") != 0 || std::system("mutool -v >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "poppler-utils or mupdf-tools are not installed";
    STempDir dir;
    const fs::path in = dir.path / "in.pdf", out = dir.path / "out.pdf";
    {
        // The inner block closes the stream, which flushes the file before another process opens
        // it.
        std::ofstream f(in, std::ios::binary);
        f << FormPdf();
    }
    tooltest::SProcess run = tooltest::RunProcess({tooltest::ToolPath("pdfdoc"), "appearances", in.string(), out.string()});
    ASSERT_EQ(run.m_nExit, 0) << run.m_err;
    // The exit code can be 0 even so; the tool's output is searched as well.
    EXPECT_EQ(run.m_out.find("result no"), std::string::npos) << run.m_out;

    // Both renderers draw the page without an error.
    tooltest::SProcess poppler = tooltest::RunProcess({"/usr/bin/pdftoppm", "-r", "72", "-gray", out.string(), (dir.path / "p").string()});
    EXPECT_EQ(poppler.m_nExit, 0);
    EXPECT_EQ(poppler.m_err, "");
    tooltest::SProcess mupdf = tooltest::RunProcess({"/usr/bin/mutool", "draw", "-r", "72", "-o", (dir.path / "m.png").string(), out.string()});
    EXPECT_EQ(mupdf.m_nExit, 0);
    // Looser than the check on poppler: other messages on MuPDF's error output are accepted.
    EXPECT_EQ(mupdf.m_err.find("error"), std::string::npos) << mupdf.m_err;

    // Every shown value: a pdftotext word inside the widget's Rect, and in MuPDF's text.
    tooltest::SProcess words = tooltest::RunProcess({"/usr/bin/pdftotext", "-bbox", out.string(), "-"});
    ASSERT_EQ(words.m_nExit, 0);
    tooltest::SProcess text = tooltest::RunProcess({"/usr/bin/mutool", "draw", "-F", "txt", "-o", "-", out.string()});
    ASSERT_EQ(text.m_nExit, 0);
    // The groups are xMin, yMin, xMax, yMax and the word, in that order.
    const std::string word = "<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" yMax=\"([0-9.]+)\">([^<]*)</word>";
    // A multimap, because the same word may stand in several places on the page.
    std::multimap<std::string, std::array<double, 4>> boxes;
    // pdftotext measures y from the top. Flipping swaps the two edges, so yMin 42 and yMax 56
    // become a bottom of 744 and a top of 758, in the same order as SWidget::rect.
    for (const testregex::Groups& g : testregex::All(words.m_out, word))
        boxes.insert({g[5], {std::stod(g[1]), 800 - std::stod(g[4]), std::stod(g[3]), 800 - std::stod(g[2])}});
    for (const SWidget& w : Widgets()) {
        if (w.shown.empty())
            continue;
        EXPECT_NE(text.m_out.find(w.shown), std::string::npos) << w.shown;
        auto range = boxes.equal_range(w.shown);
        bool bInside = false;
        for (auto it = range.first; it != range.second; ++it) {
            const auto& b = it->second;
            // One matching word inside is enough. Half a point of slack allows for rounding and
            // for glyph boxes that touch the edge.
            bInside = bInside || (b[0] >= w.rect[0] - 0.5 && b[1] >= w.rect[1] - 0.5 && b[2] <= w.rect[2] + 0.5 && b[3] <= w.rect[3] + 0.5);
        }
        EXPECT_TRUE(bInside) << w.shown << " not found inside " << RectText(w.rect);
    }
    // The comb shows its characters one by one, each a word of its own cell.
    EXPECT_NE(boxes.find("A"), boxes.end());

    // Pixels: the symbol in the middle of the on boxes, nothing in the middle of the off ones.
    SGrayImage image;
    // pdftoppm adds the page number to the prefix "p".
    ASSERT_TRUE(image.Read(dir.path / "p-1.pgm"));
    // Takes the darkest of 7 by 7 pixels around the middle, so a thin or slightly shifted symbol
    // is still hit while the border stays out of reach.
    auto centre = [&](size_t i) {
        const double* r = Widgets()[i].rect;
        return image.Darkest((r[0] + r[2]) / 2, (r[1] + r[3]) / 2, 3);
    };
    // Black symbols come out well below 100, the white background well above 200; the gap leaves
    // room for smoothed edges.
    EXPECT_LT(centre(12), 100) << "check mark";
    EXPECT_LT(centre(13), 100) << "cross";
    EXPECT_GT(centre(14), 200) << "check box off";
    EXPECT_LT(centre(15), 100) << "radio dot";
    EXPECT_GT(centre(16), 200) << "radio off";
    // A radio button's circle is filled with its background colour (0.6 of 255).
    EXPECT_NEAR(centre(19), 153, 12) << "radio background";
}

// A text widget without DA anywhere: the AcroForm gets the default DA and Helv in DR, as qpdf
// reads the written file.
TEST(WidgetRender, DefaultAppearanceInTheAcroForm) {
    if (std::system("qpdf --version >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "qpdf is not installed";
    STempDir dir;
    const fs::path in = dir.path / "noda.pdf", out = dir.path / "noda-out.pdf";
    {
        std::ofstream f(in, std::ios::binary);
        // The AcroForm is an object of its own, number 5, so that it can be looked up by that
        // number in the output. This relies on the tool keeping object numbers.
        f << readertest::MakePdf({"<< /Type /Catalog /Pages 2 0 R /AcroForm 5 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                  "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots [4 0 R] >>",
                                  "<< /Type /Annot /Subtype /Widget /FT /Tx /T (t) /V (Text) /Rect [10 10 150 30] /P 3 0 R >>",
                                  "<< /Fields [4 0 R] >>"});
    }
    tooltest::SProcess run = tooltest::RunProcess({tooltest::ToolPath("pdfdoc"), "appearances", in.string(), out.string()});
    ASSERT_EQ(run.m_nExit, 0) << run.m_err;
    // qpdf also exits with a nonzero code for mere warnings, so 0 demands a file without either.
    EXPECT_EQ(tooltest::RunProcess({"/usr/bin/qpdf", "--check", out.string()}).m_nExit, 0);
    tooltest::SProcess json = tooltest::RunProcess({"/usr/bin/qpdf", "--json", "--json-key=qpdf", out.string()});
    ASSERT_EQ(json.m_nExit, 0) << json.m_err;
    // The AcroForm object 5: its DA and its DR's font Helv (a reference to a Helvetica font).
    const size_t nForm = json.m_out.find("\"obj:5 0 R\"");
    ASSERT_NE(nForm, std::string::npos);
    // Cuts out the text up to the next object. The search starts one character later, or it would
    // find this same key and give an empty piece. For the last object find returns npos, and
    // substr then runs to the end.
    const std::string acroForm = json.m_out.substr(nForm, json.m_out.find("\"obj:", nForm + 1) - nForm);
    // The "u:" is qpdf's mark for a text string in its JSON.
    EXPECT_NE(acroForm.find("\"/DA\": \"u:/Helv 0 Tf 0 g\""), std::string::npos) << acroForm;
    testregex::Groups m;
    // Captures the object number of the font, so Helv has to be a reference and the first entry in
    // Font.
    ASSERT_TRUE(testregex::Search(acroForm, "\"/Font\": \\{\\s*\"/Helv\": \"([0-9]+) 0 R\"", &m)) << acroForm;
    const size_t nFont = json.m_out.find("\"obj:" + m[1] + " 0 R\"");
    ASSERT_NE(nFont, std::string::npos);
    const std::string font = json.m_out.substr(nFont, json.m_out.find("\"obj:", nFont + 1) - nFont);
    EXPECT_NE(font.find("\"/BaseFont\": \"/Helvetica\""), std::string::npos) << font;
}

} // namespace
