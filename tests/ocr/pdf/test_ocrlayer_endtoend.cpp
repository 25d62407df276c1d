// The program with the Replay engine: a page of known words is rendered (pdftoppm, 300 dpi,
// gray) and wrapped as an image PDF; the job holds the words' boxes from pdftotext -bbox of the
// original. The output's words, x extents and export rows are checked, the invisible text, the
// rendering and the file structure; non-Latin words come through; barcodes reach the XMP
// metadata.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "ocr_layer_pdf.h"

namespace {

namespace fs = std::filesystem;
using ocrlayertest::MakePdf;

// A file that cannot be opened reads as an empty string, so the size, content or parse checks of
// the callers have to notice it.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Turns the wait status into the command's exit code. A shell ended by a signal or not started at
// all gives -1, so a result of 0 means that the command ran and succeeded.
int Shell(const std::string& command) {
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Captures standard output only and drops the exit status: a command that fails or does not start
// shows up as short or empty text. Standard error goes to the test's own log unless the command
// redirects it.
std::string Output(const std::string& command) {
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buffer[4096];
        size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, p)) > 0)
            out.append(buffer, n);
        pclose(p);
    }
    return out;
}

struct SWord {
    std::string text;
    double x0, y0, x1, y1;
};

// Reads both the -bbox and the -bbox-layout form, as only the word elements are matched and the
// nesting around them is passed over. The words keep the order of the listing, and y counts from
// the top of the page. The text is taken as it stands in the markup, with entities left undecoded.
std::vector<SWord> Words(const std::string& bbox) {
    std::vector<SWord> words;
    static const std::regex r(
        "<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" yMax=\"([0-9.]+)\">([^<]*)</word>");
    for (std::sregex_iterator it(bbox.begin(), bbox.end(), r), end; it != end; ++it)
        words.push_back({(*it)[5], std::stod((*it)[1]), std::stod((*it)[2]), std::stod((*it)[3]), std::stod((*it)[4])});
    return words;
}

// The OCR XML of a job: fragments with boxes in pixels (300 dpi) and their baselines; barcodes.
struct SFragment {
    std::string text;
    double x0, y0, x1, y1; // points, y from the top
    double baseline;       // points from the top
    double size;
};

// The text is written without XML escaping, so fragments must not hold markup characters. The
// string passed as "more" lands behind the text block, still inside the page content; the barcode
// test puts its elements there.
std::string JobXml(int width, int height, const std::vector<SFragment>& fragments, const std::string& more = "") {
    // Pixels per point at 300 dpi, about 4.17: a baseline at 100 pt becomes pixel row 417.
    const double k = 300.0 / 72;
    std::string xml = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<page xmlns=\"http://ns.pdfa-converter.org/ocr\" "
                      "version=\"4\" bb=\"0 0 " +
                      std::to_string(width) + " " + std::to_string(height) +
                      "\" res=\"300 300\">\n<page-content bb=\"0 0 " + std::to_string(width) + " " +
                      std::to_string(height) + "\" res=\"300 300\"><textblock><paragraph bb=\"0 0 " +
                      std::to_string(width) + " " + std::to_string(height) + "\">\n";
    for (const SFragment& f : fragments) {
        // Each edge is rounded before the differences are taken, so origin plus relative box gives
        // back exactly these pixels. The origin is the left end of the baseline and y grows
        // downwards, which makes the top negative. A box 10..60 by 10..30 pt with baseline 28
        // gives l 42, t 42, r 250, b 125 and base 117, written as origin "42 117" and box "0 -75
        // 208 8".
        const long l = std::lround(f.x0 * k), t = std::lround(f.y0 * k), r = std::lround(f.x1 * k),
                   b = std::lround(f.y1 * k), base = std::lround(f.baseline * k);
        xml += "<text tf=\"1 0 0 1 " + std::to_string(l) + " " + std::to_string(base) + "\" bb=\"0 " +
               std::to_string(t - base) + " " + std::to_string(r - l) + " " + std::to_string(b - base) +
               "\" font-name=\"Arial\" font-family=\"sans\" font-size=\"" + std::to_string(f.size) + "\">" + f.text +
               "</text>\n";
    }
    return xml + "</paragraph></textblock>" + more + "</page-content></page>\n";
}

class OcrLayerEndToEnd : public testing::Test {
protected:
    // A skip or a failed assertion here keeps the test body from running, but TearDown still runs;
    // it therefore has to cope with an empty m_dir.
    void SetUp() override {
        if (!fs::exists(PDFA_CONVERTER))
            GTEST_SKIP() << "the program is not built";
        // mkdtemp writes the chosen name into this buffer, so it must be a writable array and not
        // a pointer to a literal.
        char name[] = "/tmp/pdfa-ocrlayer-XXXXXX";
        m_dir = mkdtemp(name) != nullptr ? name : "";
        ASSERT_FALSE(m_dir.empty());
        fs::create_directory(m_dir + "/jobs");
    }
    void TearDown() override {
        if (!m_dir.empty())
            fs::remove_all(m_dir);
    }
    std::string P(const std::string& name) const { return m_dir + "/" + name; }
    // Renders a PDF's page at 300 dpi gray into an image PDF of a 612 x 300 page turned by the
    // rotation, the image placed so that the turned page shows it as the source page looks.
    // Mirrored: the samples flipped left to right and drawn mirrored.
    std::pair<int, int> Wrap(const std::string& source, int nRotation, bool bMirrored, const std::string& target) {
        // The pair {0, 0} reports a failed rendering; the caller asserts on the width before it
        // uses the size.
        if (Shell("pdftoppm -r 300 -gray '" + source + "' '" + P("render") + "'") != 0)
            return {0, 0};
        const std::string pgm = ReadFile(P("render-1.pgm"));
        std::istringstream in(pgm);
        std::string magic;
        int w = 0, h = 0, maxval = 0;
        in >> magic >> w >> h >> maxval;
        // In a binary PGM exactly one whitespace byte separates the maximum value from the
        // samples. The stream stands right behind the last digit, hence the + 1; skipping
        // whitespace in general could swallow samples that happen to have such a value.
        std::string samples = pgm.substr(static_cast<size_t>(in.tellg()) + 1);
        // Each matrix sends the image's top left corner to the page corner that /Rotate brings to
        // the top left. For 90 the image point (0, 1) goes to (-612 + 612, 0) = (0, 0), the page's
        // lower left corner, which a clockwise quarter turn shows at the top left.
        const char* szMatrix = nRotation == 90    ? "0 300 -612 0 612 0"
                               : nRotation == 180 ? "-612 0 0 -300 612 300"
                               : nRotation == 270 ? "0 -300 612 0 0 300"
                                                  : "612 0 0 300 0 0";
        // The two flips cancel out on the page, while the stored samples stay mirrored. The matrix
        // chosen above is replaced, so mirroring works only together with rotation 0.
        if (bMirrored) {
            for (int y = 0; y < h; ++y)
                std::reverse(samples.begin() + static_cast<long>(y) * w, samples.begin() + static_cast<long>(y + 1) * w);
            szMatrix = "-612 0 0 300 612 0";
        }
        const std::string box = "/MediaBox [0 0 612 300] /Rotate " + std::to_string(nRotation);
        const std::string cm = std::string("q ") + szMatrix + " cm /Im1 Do Q";
        // The temporary stream is closed at the end of the statement, so the file is complete
        // before another program opens it. The image is referred to as object 5, the number of the
        // first extra object in a file of one page; with two pages it is 7.
        std::ofstream(target, std::ios::binary)
            << MakePdf({{box + " /Resources << /XObject << /Im1 5 0 R >> >>", cm}},
                       {"<< /Type /XObject /Subtype /Image /Width " + std::to_string(w) + " /Height " +
                        std::to_string(h) + " /ColorSpace /DeviceGray /BitsPerComponent 8 /Length " +
                        std::to_string(samples.size()) + " >>\nstream\n" + samples + "\nendstream"});
        return {w, h};
    }
    // Runs inside the temporary directory, so the file names in the options are relative to it.
    // Both output streams go to out.txt, which the callers print when the exit code is not 0.
    int Convert(const std::string& options) {
        return Shell("cd '" + m_dir + "' && env PDFOCRPLUGINPATH='" + PDFA_OCR_PLUGIN_DIR + "' PDF_TRACE_OUTPUT='" +
                     P("trace.csv") + "' '" + PDFA_CONVERTER + "' -ocr 'Replay@" + P("jobs") + "' " + options +
                     " > out.txt 2>&1");
    }
    std::string m_dir;
};

// Words written with Helvetica: text, x, baseline from the top of the shown page, size.
struct SSourceWord {
    const char* text;
    double x, top, size;
};
// The order matters: the test pairs these entries by index with the words that pdftotext lists, so
// they stand in reading order, line by line and left to right.
const SSourceWord kWords[] = {{"Hello", 40, 100, 24}, {"World", 120, 100, 24}, {"Quick", 40, 180, 18}, {"brown", 110, 180, 18}};

// The name becomes part of the test's name and so may hold only letters, digits and underscores.
// The rotation is the page's /Rotate value.
struct SPlacement {
    const char* name;
    int rotation;
    bool mirrored;
};

class OcrLayerWords : public OcrLayerEndToEnd, public testing::WithParamInterface<SPlacement> {};

TEST_P(OcrLayerWords, WordsLandWhereTheImageShowsThem) {
    const SPlacement& c = GetParam();
    // The page as it shows.
    const double height = c.rotation == 90 || c.rotation == 270 ? 612 : 300;
    // The sides are 612 and 300, together 912, so a quarter turn swaps them: height 612 gives
    // width 300.
    const double width = 912 - height;
    std::string content = "BT\n";
    for (const SSourceWord& w : kWords)
        content += "/F1 " + std::to_string(w.size) + " Tf 1 0 0 1 " + std::to_string(w.x) + " " +
                   std::to_string(height - w.top) + " Tm (" + w.text + ") Tj\n";
    content += "ET";
    std::ofstream(P("src.pdf"), std::ios::binary)
        << MakePdf({{"/MediaBox [0 0 " + std::to_string(width) + " " + std::to_string(height) +
                         "] /Resources << /Font << /F1 5 0 R >> >>",
                     content}},
                   {"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"});
    const auto size = Wrap(P("src.pdf"), c.rotation, c.mirrored, P("in.pdf"));
    ASSERT_GT(size.first, 0);
    const std::vector<SWord> original = Words(Output("pdftotext -bbox '" + P("src.pdf") + "' -"));
    // The loops below index kWords and the found words together, so a split or merged word must
    // stop the test here.
    ASSERT_EQ(original.size(), 4u);
    std::vector<SFragment> fragments;
    // The boxes are those pdftotext measured, but it reports neither baseline nor font size, so
    // these come from the source table. The coordinates are those of the page as shown, for turned
    // and mirrored images too.
    for (size_t i = 0; i < original.size(); ++i)
        fragments.push_back({original[i].text, original[i].x0, original[i].y0, original[i].x1, original[i].y1,
                             kWords[i].top, kWords[i].size});
    std::ofstream(P("jobs/job-1.xml")) << JobXml(size.first, size.second, fragments);
    ASSERT_EQ(Convert("-ocx out.tsv in.pdf out.pdf"), 0) << ReadFile(P("out.txt"));
    // The words and their x extents.
    const std::vector<SWord> got = Words(Output("pdftotext -bbox-layout '" + P("out.pdf") + "' - 2>/dev/null"));
    ASSERT_EQ(got.size(), original.size()) << Output("pdftotext -bbox-layout '" + P("out.pdf") + "' -");
    for (size_t i = 0; i < got.size(); ++i) {
        SCOPED_TRACE(original[i].text);
        EXPECT_EQ(got[i].text, original[i].text);
        // Rounding to pixels costs at most half a pixel, 0.12 pt, so the tolerance of 1 pt leaves
        // room for the scaling of the text. The vertical extents depend on the metrics of the font
        // in use and are not compared with the original.
        EXPECT_NEAR(got[i].x0, original[i].x0, 1.0);
        EXPECT_NEAR(got[i].x1, original[i].x1, 1.0);
        // The baseline lies inside the word's box.
        EXPECT_LT(got[i].y0, kWords[i].top);
        EXPECT_GT(got[i].y1, kWords[i].top);
    }
    // The export (in page coordinates): the header and one row of 12 fields per word; on the
    // unturned page baselines and left edges within 1 pt and the whole file as recorded.
    std::istringstream rows(ReadFile(P("out.tsv")));
    std::string line;
    std::getline(rows, line);
    EXPECT_EQ(line, "Page\tImage\tFontSize\tFontName\tFontFamily\tFontStyles\tBaseline\tLeft\tTop\tRight\tBottom\tString");
    for (size_t i = 0; i < original.size(); ++i) {
        ASSERT_TRUE(std::getline(rows, line));
        std::vector<std::string> fields;
        std::stringstream s(line);
        // Empty fields between two tabs are kept, but an empty one at the very end would be lost.
        // The last field is the word itself, so 12 fields are expected.
        for (std::string field; std::getline(s, field, '\t');)
            fields.push_back(field);
        ASSERT_EQ(fields.size(), 12u) << line;
        EXPECT_EQ(fields[0], "1");
        EXPECT_EQ(fields[3], "Arial");
        // Page coordinates count y from the bottom: a baseline 100 from the top is expected at
        // 200. On a turned page they differ from the shown coordinates in "original", so the
        // numbers are not compared there.
        if (c.rotation == 0) {
            EXPECT_NEAR(std::stod(fields[6]), 300 - kWords[i].top, 1.0) << line;
            EXPECT_NEAR(std::stod(fields[7]), original[i].x0, 1.0) << line;
        }
        EXPECT_EQ(fields[11], original[i].text);
    }
    // The mirrored placement also has rotation 0, so it must export byte for byte the same file as
    // the upright one.
    if (c.rotation == 0) {
        EXPECT_EQ(ReadFile(P("out.tsv")), ReadFile(std::string(PDFA_OCR_PDF_FIXTURES) + "/words-ocx.tsv"));
    }
    // Invisible text, a clean file, and the same rendering as the input.
    EXPECT_NE(Output("qpdf --qdf --object-streams=disable '" + P("out.pdf") + "' - 2>/dev/null").find("3 Tr"),
              std::string::npos);
    // qpdf returns a nonzero code for warnings as well as for errors, so neither is accepted.
    EXPECT_EQ(Shell("qpdf --check '" + P("out.pdf") + "' > /dev/null 2>&1"), 0);
    ASSERT_EQ(Shell("cd '" + m_dir + "' && pdftoppm -r 36 -gray in.pdf a && pdftoppm -r 36 -gray out.pdf b"), 0);
    const std::string a = ReadFile(P("a-1.pgm")), b = ReadFile(P("b-1.pgm"));
    ASSERT_EQ(a.size(), b.size());
    // The largest difference of a single pixel counts, not an average, so even one small visible
    // glyph can fail the test. The casts are needed where char is signed: 0xFF against 0x00 would
    // otherwise differ by 1 instead of 255.
    int d = 0;
    for (size_t i = 0; i < a.size(); ++i)
        d = std::max(d, std::abs(static_cast<unsigned char>(a[i]) - static_cast<unsigned char>(b[i])));
    EXPECT_LE(d, c.mirrored ? 64 : 8);
}

INSTANTIATE_TEST_SUITE_P(Placements, OcrLayerWords,
                         testing::Values(SPlacement{"Upright", 0, false}, SPlacement{"Rotated90", 90, false},
                                         SPlacement{"Rotated180", 180, false}, SPlacement{"Rotated270", 270, false},
                                         SPlacement{"Mirrored", 0, true}),
                         [](const testing::TestParamInfo<SPlacement>& info) { return info.param.name; });

// Greek, Cyrillic and Japanese words under the WinAnsi road of the OCR layer are not lost.
TEST_F(OcrLayerEndToEnd, NonLatinWordsAreKept) {
    // 300 x 100 pt at 300 dpi are 1250 x 417 pixels, and one byte each makes the 521250 of
    // /Length. The size, the length and the arguments of JobXml below must change together.
    std::ofstream(P("in.pdf"), std::ios::binary)
        << MakePdf({{"/MediaBox [0 0 300 100] /Resources << /XObject << /Im1 5 0 R >> >>", "q 300 0 0 100 0 0 cm /Im1 Do Q"}},
                   {"<< /Type /XObject /Subtype /Image /Width 1250 /Height 417 /ColorSpace /DeviceGray "
                    "/BitsPerComponent 8 /Length 521250 >>\nstream\n" +
                    std::string(521250, '\xF0') + "\nendstream"});
    const std::vector<SFragment> fragments = {{"Latin", 10, 10, 60, 30, 28, 12},
                                              {"\xCE\x95\xCE\xBB\xCE\xBB\xCE\xAC\xCE\xB4\xCE\xB1", 70, 10, 130, 30, 28, 12},
                                              {"\xD0\x9C\xD0\xB8\xD1\x80", 140, 10, 190, 30, 28, 12},
                                              {"\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E", 200, 10, 260, 30, 28, 12}};
    std::ofstream(P("jobs/job-1.xml")) << JobXml(1250, 417, fragments);
    ASSERT_EQ(Convert("in.pdf out.pdf"), 0) << ReadFile(P("out.txt"));
    const std::string text = Output("pdftotext '" + P("out.pdf") + "' - 2>/dev/null");
    // Only the presence of each word is checked, not its place. The comparison is of UTF-8 bytes,
    // as pdftotext writes them.
    for (const SFragment& f : fragments)
        EXPECT_NE(text.find(f.text), std::string::npos) << f.text << "\n" << text;
    EXPECT_EQ(Shell("qpdf --check '" + P("out.pdf") + "' > /dev/null 2>&1"), 0);
}

// Barcodes of two pages in one bag in page order, with the extension schema once.
TEST_F(OcrLayerEndToEnd, BarcodesInXmpMetadata) {
    // 100 x 100 samples on a page of 100 x 100 pt: one pixel per point, so the pixel boxes of the
    // barcodes can be read as points.
    const std::string image = "<< /Type /XObject /Subtype /Image /Width 100 /Height 100 /ColorSpace /DeviceGray "
                              "/BitsPerComponent 8 /Length 10000 >>\nstream\n" +
                              std::string(10000, '\xF0') + "\nendstream";
    const std::string page1 = "/MediaBox [0 0 100 100] /Resources << /XObject << /Im1 7 0 R >> >>";
    const std::string page2 = "/MediaBox [0 0 100 100] /Resources << /XObject << /Im1 8 0 R >> >>";
    std::ofstream(P("in.pdf"), std::ios::binary)
        << MakePdf({{page1, "q 100 0 0 100 0 0 cm /Im1 Do Q"}, {page2, "q 100 0 0 100 0 0 cm /Im1 Do Q"}},
                   {image, image});
    // The first barcode has a type and an encoding, the second neither, so the counts below also
    // show that absent attributes produce no elements.
    const std::string barcodes1 = "<barcode bb=\"0 0 100 50\" type=\"QRCode\" encoding=\"hex\">48656C6C6F</barcode>"
                                  "<barcode bb=\"10 60 30 70\">plain</barcode>";
    const std::string barcodes2 = "<barcode bb=\"0 0 10 10\" type=\"Code39\">second</barcode>";
    std::ofstream(P("jobs/job-1.xml")) << JobXml(100, 100, {}, barcodes1);
    // The number in the job's name is that of the page: this barcode is the one expected with page
    // 2.
    std::ofstream(P("jobs/job-2.xml")) << JobXml(100, 100, {}, barcodes2);
    ASSERT_EQ(Convert("-ocbc in.pdf out.pdf"), 0) << ReadFile(P("out.txt"));
    const std::string meta = Output("pdfinfo -meta '" + P("out.pdf") + "' 2>/dev/null");
    auto count = [&](const std::string& what) {
        int n = 0;
        for (size_t at = meta.find(what); at != std::string::npos; at = meta.find(what, at + 1))
            ++n;
        return n;
    };
    EXPECT_EQ(count("<ocr:Barcode>"), 1) << meta;
    const size_t hex = meta.find("48656C6C6F"), plain = meta.find(">plain<"), second = meta.find(">second<");
    // Asserting the last position is enough. A missing earlier entry would be npos, the largest
    // value of size_t, and would fail one of the two comparisons that follow.
    ASSERT_NE(second, std::string::npos) << meta;
    EXPECT_LT(hex, plain);
    EXPECT_LT(plain, second);
    EXPECT_EQ(count("<bc:encoding>hex</bc:encoding>"), 1) << meta;
    // Type code 0 ("plain") has no type.
    EXPECT_EQ(count("<bc:type>"), 2) << meta;
    EXPECT_EQ(count("<bc:page>2</bc:page>"), 1) << meta;
    // 100 x 50 pixels at 72 dpi.
    EXPECT_NE(meta.find("<stDim:w>100</stDim:w>"), std::string::npos) << meta;
    // The job states a resolution of 300, at which 100 x 50 pixels would be 24 x 12 pt; the
    // expected size follows from how large the page draws the image.
    EXPECT_NE(meta.find("<stDim:h>50</stDim:h>"), std::string::npos) << meta;
    EXPECT_EQ(count("http://ns.pdfa-converter.org/xmp/ns/ocr/1#</pdfaSchema:namespaceURI>"), 1) << meta;
}

} // namespace
