// The Tesseract engine plug-in through the program: words of written pages recognised (compared
// with the known text and with the tesseract program), a turned page, barcodes in the metadata,
// the processed image only when asked, the not-installed check and the refused settings.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <ZXing/BitMatrix.h>
#include <ZXing/MultiFormatWriter.h>

#include "../pdf/ocr_layer_pdf.h"
#include "../plugins/ocr_plugin_test_util.h"
#include "../../pdf/objects/tool_test_util.h"

namespace {

using namespace ocrplugintest;

struct STessRun {
    int m_nExit = -1;
    std::string m_out, m_err;
};

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

bool HasTool(const char* name) {
    return std::system(("command -v " + std::string(name) + " > /dev/null 2>&1").c_str()) == 0;
}

// A shell command in the folder; its exit status.
int ShellIn(const std::string& folder, const std::string& command) {
    const int status = std::system(("cd '" + folder + "' && " + command).c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The program with the built plug-ins (one recognition thread), in the folder.
STessRun Convert(const std::string& folder, const std::string& args, const std::string& env = "") {
    STessRun r;
    const std::string command = "env OMP_THREAD_LIMIT=1 PDFOCRPLUGINPATH='" + std::string(PDFA_OCR_PLUGIN_DIR) + "' " +
                                env + " '" + PDFA_CONVERTER + "' " + args + " > out.txt 2> err.txt";
    r.m_nExit = ShellIn(folder, command);
    r.m_out = ReadFile(folder + "/out.txt");
    r.m_err = ReadFile(folder + "/err.txt");
    return r;
}

// A one-page PDF of the size in points showing the lines in a TrueType font that is not embedded.
std::string TextPdf(const std::vector<std::string>& lines, const std::string& font, double size, int w = 216,
                    int h = 144) {
    std::string content = "BT /F1 " + std::to_string(size) + " Tf " + std::to_string(size * 1.2) + " TL 12 " +
                          std::to_string(h - 12 + size * 0.2) + " Td";
    for (const std::string& l : lines)
        content += " (" + l + ") '";
    content += " ET";
    // No lines: a grey square only.
    if (lines.empty())
        content = "0.5 g 10 10 50 50 re f";
    return ocrlayertest::MakePdf({{"/MediaBox [0 0 " + std::to_string(w) + " " + std::to_string(h) +
                                       "] /Resources << /Font << /F1 5 0 R >> >>",
                                   content}},
                                 {"<< /Type /Font /Subtype /TrueType /BaseFont /" + font + " /Encoding /WinAnsiEncoding >>"});
}

std::vector<std::string> Words(const std::string& text) {
    std::vector<std::string> words;
    std::istringstream in(text);
    for (std::string w; in >> w;)
        words.push_back(w);
    return words;
}

// The longest common subsequence of two word lists, as index pairs.
std::vector<std::pair<size_t, size_t>> Align(const std::vector<std::string>& a, const std::vector<std::string>& b) {
    std::vector<std::vector<int>> n(a.size() + 1, std::vector<int>(b.size() + 1, 0));
    for (size_t i = a.size(); i-- > 0;)
        for (size_t j = b.size(); j-- > 0;)
            n[i][j] = a[i] == b[j] ? n[i + 1][j + 1] + 1 : std::max(n[i + 1][j], n[i][j + 1]);
    std::vector<std::pair<size_t, size_t>> pairs;
    for (size_t i = 0, j = 0; i < a.size() && j < b.size();) {
        if (a[i] == b[j])
            pairs.emplace_back(i++, j++);
        else if (n[i + 1][j] >= n[i][j + 1])
            ++i;
        else
            ++j;
    }
    return pairs;
}

double Agreement(const std::vector<std::string>& expected, const std::vector<std::string>& got) {
    return expected.empty() ? 0 : double(Align(expected, got).size()) / double(expected.size());
}

struct SBox {
    std::string m_word;
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

double IoU(const SBox& a, const SBox& b) {
    const double w = std::min(a.x1, b.x1) - std::max(a.x0, b.x0), h = std::min(a.y1, b.y1) - std::max(a.y0, b.y0);
    if (w <= 0 || h <= 0)
        return 0;
    const double i = w * h;
    return i / ((a.x1 - a.x0) * (a.y1 - a.y0) + (b.x1 - b.x0) * (b.y1 - b.y0) - i);
}

// The text layer's box is the font's (ascent to descent), the tesseract program's the ink's:
// words without ascenders and descenders (like "a" or "over") are half as high in it. Those
// count when their boxes overlap across with IoU >= 0.5 and the ink lies inside ours.
bool XOverlapInside(const SBox& ink, const SBox& font) {
    const double i = std::min(ink.x1, font.x1) - std::max(ink.x0, font.x0);
    const double u = std::max(ink.x1, font.x1) - std::min(ink.x0, font.x0);
    return u > 0 && i / u >= 0.5 && ink.y0 >= font.y0 - 1 && ink.y1 <= font.y1 + 1;
}

// The words of "pdftotext -bbox" in points and the page width.
std::vector<SBox> PdfBoxes(const std::string& html, double& pageWidth) {
    std::vector<SBox> boxes;
    pageWidth = 0;
    const size_t p = html.find("<page width=\"");
    if (p != std::string::npos)
        pageWidth = std::atof(html.c_str() + p + 13);
    for (size_t at = html.find("<word "); at != std::string::npos; at = html.find("<word ", at + 1)) {
        SBox b;
        if (std::sscanf(html.c_str() + at, "<word xMin=\"%lf\" yMin=\"%lf\" xMax=\"%lf\" yMax=\"%lf\"", &b.x0, &b.y0,
                        &b.x1, &b.y1) != 4)
            continue;
        const size_t s = html.find('>', at) + 1, e = html.find("</word>", s);
        b.m_word = html.substr(s, e - s);
        boxes.push_back(b);
    }
    return boxes;
}

// The words of "tesseract ... tsv" in pixels.
std::vector<SBox> TsvBoxes(const std::string& tsv) {
    std::vector<SBox> boxes;
    std::istringstream in(tsv);
    std::string line;
    std::getline(in, line);
    while (std::getline(in, line)) {
        std::vector<std::string> f;
        std::istringstream cells(line);
        for (std::string c; std::getline(cells, c, '\t');)
            f.push_back(c);
        if (f.size() < 12 || f[0] != "5" || Words(f[11]).empty())
            continue;
        SBox b;
        b.m_word = f[11];
        b.x0 = std::atof(f[6].c_str());
        b.y0 = std::atof(f[7].c_str());
        b.x1 = b.x0 + std::atof(f[8].c_str());
        b.y1 = b.y0 + std::atof(f[9].c_str());
        boxes.push_back(b);
    }
    return boxes;
}

// The mean difference of two gray renderings at 30 dpi; -1 when they differ in size.
double MeanRenderDifference(const std::string& folder, const std::string& a, const std::string& b) {
    if (ShellIn(folder, "pdftoppm -r 30 -gray " + a + " ra && pdftoppm -r 30 -gray " + b + " rb") != 0)
        return -1;
    const std::string x = ReadFile(folder + "/ra-1.pgm"), y = ReadFile(folder + "/rb-1.pgm");
    if (x.size() != y.size() || x.empty())
        return -1;
    double d = 0;
    for (size_t i = 0; i < x.size(); ++i)
        d += std::abs(static_cast<unsigned char>(x[i]) - static_cast<unsigned char>(y[i]));
    return d / double(x.size());
}

struct SGray {
    int w = 0, h = 0;
    std::string pixels;
};

// A binary PGM file (P5, maxval 255, no comments).
SGray ReadPgm(const std::string& path) {
    SGray g;
    const std::string data = ReadFile(path);
    int maxval = 0, n = 0;
    if (std::sscanf(data.c_str(), "P5 %d %d %d%n", &g.w, &g.h, &maxval, &n) != 3 || maxval != 255)
        return SGray();
    g.pixels = data.substr(size_t(n) + 1);
    if (g.pixels.size() != size_t(g.w) * g.h)
        return SGray();
    return g;
}

void WritePgm(const std::string& path, const SGray& g) {
    std::ofstream(path, std::ios::binary) << "P5\n" << g.w << " " << g.h << "\n255\n" << g.pixels;
}

// The image turned clockwise by the angle about its centre (nearest pixel, white outside).
SGray Turn(const SGray& g, double degrees) {
    SGray t = g;
    const double a = degrees * M_PI / 180, c = std::cos(a), s = std::sin(a), cx = g.w / 2.0, cy = g.h / 2.0;
    for (int y = 0; y < g.h; ++y)
        for (int x = 0; x < g.w; ++x) {
            const double dx = x - cx, dy = y - cy;
            const int sx = int(std::lround(cx + dx * c + dy * s)), sy = int(std::lround(cy - dx * s + dy * c));
            t.pixels[size_t(y) * g.w + x] =
                sx >= 0 && sx < g.w && sy >= 0 && sy < g.h ? g.pixels[size_t(sy) * g.w + sx] : '\xff';
        }
    return t;
}

// The clockwise skew of the text lines in degrees (-6 to 6 by halves): the angle whose
// projection of the dark pixels has the sharpest profile.
double Skew(const SGray& g) {
    double best = 0, bestScore = -1;
    for (int i = -12; i <= 12; ++i) {
        const double a = i * 0.5 * M_PI / 180, c = std::cos(a), s = std::sin(a);
        std::vector<double> bins(size_t(g.h + g.w) * 2, 0);
        for (int y = 0; y < g.h; ++y)
            for (int x = 0; x < g.w; ++x)
                if (static_cast<unsigned char>(g.pixels[size_t(y) * g.w + x]) < 128)
                    bins[size_t(std::lround(y * c - x * s + g.w))] += 1;
        double score = 0;
        for (const double b : bins)
            score += b * b;
        if (score > bestScore)
            bestScore = score, best = i * 0.5;
    }
    return best;
}

class TesseractPlugin : public testing::Test {
protected:
    void SetUp() override {
        if (!fs::exists(PDFA_CONVERTER) || !fs::exists(std::string(PDFA_OCR_PLUGIN_DIR) + "/tesseract.ocr"))
            GTEST_SKIP() << "the program or the plug-in is not built";
        for (const char* tool : {"pdftoppm", "img2pdf", "pdftotext", "tesseract", "qpdf"})
            if (!HasTool(tool))
                GTEST_SKIP() << tool << " is missing";
    }
    // Writes the PDF, renders it at 300 dpi ("-gray" or "-mono -tiff") and wraps the page image.
    std::string ScannedPdf(const std::string& name, const std::string& pdf, const std::string& render,
                           const std::string& turn = "") {
        std::ofstream(m_tmp.Path() + "/" + name + ".pdf", std::ios::binary) << pdf;
        const bool tiff = render.find("-tiff") != std::string::npos;
        std::string image = name + "-1." + (tiff ? "tif" : "pgm");
        EXPECT_EQ(ShellIn(m_tmp.Path(), "pdftoppm -r 300 " + render + " " + name + ".pdf " + name), 0);
        if (!turn.empty()) {
            EXPECT_EQ(ShellIn(m_tmp.Path(), "pnmflip " + turn + " " + image + " > " + name + "-t.pgm"), 0);
            image = name + "-t.pgm";
        }
        EXPECT_EQ(ShellIn(m_tmp.Path(), "img2pdf " + image + " -o " + name + "-scan.pdf"), 0);
        m_image = image;
        return name + "-scan.pdf";
    }
    CTempFolder m_tmp;
    std::string m_image;
};

const std::vector<std::string> kEnglish = {"The quick brown fox jumps over", "the lazy dog near a river bank.",
                                           "Seven wizards quietly pack boxes", "of yellow jugs before dinner."};

std::vector<std::string> KnownWords(const std::vector<std::string>& lines) {
    std::string all;
    for (const std::string& l : lines)
        all += l + " ";
    return Words(all);
}

// Serif and sans pages, gray and bitonal: the words of the text layer against the known words and
// those of the tesseract program, their boxes against its boxes, the output checked and rendered.
TEST_F(TesseractPlugin, RecognisesWrittenPages) {
    if (tooltest::kSanitized)
        GTEST_SKIP() << "too slow under the sanitizers";
    struct SCase {
        const char* name;
        const char* font;
        double size;
        const char* render;
    } cases[] = {
        {"serif", "LiberationSerif", 12, "-gray"},
        {"sans", "LiberationSans", 10, "-mono -tiff"},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string scan = ScannedPdf(c.name, TextPdf(kEnglish, c.font, c.size), c.render);
        const STessRun r = Convert(m_tmp.Path(), "-ocr Tesseract -ocl eng " + scan + " out.pdf");
        ASSERT_EQ(r.m_nExit, 0) << r.m_err;
        const std::vector<std::string> got = Words(tooltest::Shell("pdftotext '" + m_tmp.Path() + "/out.pdf' -").m_out);
        EXPECT_GE(Agreement(KnownWords(kEnglish), got), 0.95) << testing::PrintToString(got);
        const std::string tess =
            tooltest::Shell("cd '" + m_tmp.Path() + "' && OMP_THREAD_LIMIT=1 tesseract " + m_image + " - -l eng 2>/dev/null").m_out;
        EXPECT_GE(Agreement(Words(tess), got), 0.98) << tess;
        // Boxes: the tesseract program's words (pixels) against the text layer's (points).
        ASSERT_EQ(ShellIn(m_tmp.Path(), "OMP_THREAD_LIMIT=1 tesseract " + m_image + " boxes -l eng tsv 2>/dev/null"), 0);
        const std::vector<SBox> theirs = TsvBoxes(ReadFile(m_tmp.Path() + "/boxes.tsv"));
        double pageWidth = 0;
        const std::vector<SBox> ours =
            PdfBoxes(tooltest::Shell("pdftotext -bbox '" + m_tmp.Path() + "/out.pdf' -").m_out, pageWidth);
        ASSERT_FALSE(theirs.empty());
        ASSERT_GT(pageWidth, 0);
        const double scale = pageWidth / (216.0 * 300 / 72);
        std::vector<std::string> a, b;
        for (const SBox& x : theirs)
            a.push_back(x.m_word);
        for (const SBox& x : ours)
            b.push_back(x.m_word);
        const auto pairs = Align(a, b);
        size_t overlapping = 0;
        std::string apart;
        for (const auto& [i, j] : pairs) {
            SBox t = theirs[i];
            t.x0 *= scale, t.y0 *= scale, t.x1 *= scale, t.y1 *= scale;
            if (IoU(t, ours[j]) >= 0.5 || XOverlapInside(t, ours[j]))
                ++overlapping;
            else
                apart += " " + t.m_word + "(" + std::to_string(IoU(t, ours[j])) + ": " + std::to_string(t.y0) + "-" +
                         std::to_string(t.y1) + " / " + std::to_string(ours[j].y0) + "-" + std::to_string(ours[j].y1) + ")";
        }
        EXPECT_GE(overlapping, pairs.size() * 95 / 100) << overlapping << " of " << pairs.size() << ":" << apart;
        EXPECT_EQ(ShellIn(m_tmp.Path(), "qpdf --check out.pdf > /dev/null"), 0);
        // The invisible text changes nothing: renders as the same conversion without OCR.
        ASSERT_EQ(Convert(m_tmp.Path(), scan + " plain.pdf").m_nExit, 0);
        const double d = MeanRenderDifference(m_tmp.Path(), "plain.pdf", "out.pdf");
        EXPECT_GE(d, 0);
        EXPECT_LE(d, 0.01);
    }
}

TEST_F(TesseractPlugin, RecognisesGermanAndTurnedPages) {
    if (tooltest::kSanitized)
        GTEST_SKIP() << "too slow under the sanitizers";
    // Umlauts and sharp s in WinAnsi: "Grüße aus München und Köln, die Bären essen süße Äpfel im großen Wald."
    const std::vector<std::string> german = {"Gr\xfc\xdf" "e aus M\xfc" "nchen und K\xf6ln,", "die B\xe4ren essen s\xfc\xdf" "e",
                                             "\xc4pfel im gro\xdf" "en Wald."};
    const std::string scan = ScannedPdf("de", TextPdf(german, "LiberationSans", 12), "-gray");
    const STessRun r = Convert(m_tmp.Path(), "-ocr Tesseract -ocl deu " + scan + " de-out.pdf");
    ASSERT_EQ(r.m_nExit, 0) << r.m_err;
    const std::vector<std::string> expected = Words(
        "Gr\u00fc\u00dfe aus M\u00fcnchen und K\u00f6ln, die B\u00e4ren essen s\u00fc\u00dfe \u00c4pfel im gro\u00dfen Wald.");
    const std::vector<std::string> got = Words(tooltest::Shell("pdftotext '" + m_tmp.Path() + "/de-out.pdf' -").m_out);
    EXPECT_GE(Agreement(expected, got), 0.95) << testing::PrintToString(got);

    // The page turned a quarter anticlockwise reads in order; with -oca the page turns upright.
    const std::string turned = ScannedPdf("turned", TextPdf(kEnglish, "LiberationSerif", 12), "-gray", "-r90");
    const STessRun t = Convert(m_tmp.Path(), "-ocr Tesseract -ocl eng -oca " + turned + " turned-out.pdf");
    ASSERT_EQ(t.m_nExit, 0) << t.m_err;
    EXPECT_GE(Agreement(KnownWords(kEnglish),
                        Words(tooltest::Shell("pdftotext '" + m_tmp.Path() + "/turned-out.pdf' -").m_out)),
              0.95);
    const std::string info = tooltest::Shell("pdfinfo '" + m_tmp.Path() + "/turned-out.pdf'").m_out;
    const size_t rot = info.find("Page rot:");
    ASSERT_NE(rot, std::string::npos) << info;
    EXPECT_EQ(std::atoi(info.c_str() + rot + 9), 90) << info;
    EXPECT_EQ(ShellIn(m_tmp.Path(), "qpdf --check turned-out.pdf > /dev/null"), 0);
}

// A page scanned 3 degrees askew: with -occs the page is straightened by the skew the engine
// reports, and the text layer reads in order.
TEST_F(TesseractPlugin, CorrectsTheReportedSkew) {
    if (tooltest::kSanitized)
        GTEST_SKIP() << "too slow under the sanitizers";
    ScannedPdf("straight", TextPdf(kEnglish, "LiberationSerif", 12), "-gray");
    const SGray askew = Turn(ReadPgm(m_tmp.Path() + "/" + m_image), 3);
    ASSERT_GT(askew.w, 0);
    EXPECT_NEAR(Skew(askew), 3, 0.5);
    WritePgm(m_tmp.Path() + "/askew.pgm", askew);
    ASSERT_EQ(ShellIn(m_tmp.Path(), "img2pdf --imgsize 300dpi askew.pgm -o askew.pdf"), 0);
    const STessRun r = Convert(m_tmp.Path(), "-ocr Tesseract -ocl eng -occs askew.pdf out.pdf");
    ASSERT_EQ(r.m_nExit, 0) << r.m_err;
    ASSERT_EQ(ShellIn(m_tmp.Path(), "pdftoppm -r 150 -gray out.pdf straightened"), 0);
    EXPECT_NEAR(Skew(ReadPgm(m_tmp.Path() + "/straightened-1.pgm")), 0, 0.5);
    EXPECT_GE(Agreement(KnownWords(kEnglish), Words(tooltest::Shell("pdftotext '" + m_tmp.Path() + "/out.pdf' -").m_out)),
              0.95);
}

// A page image with a QR code, a Code 128 and an EAN-13: zbarimg reads the rendered page, and
// the program with -ocbc writes the same values and their names to the metadata.
TEST_F(TesseractPlugin, ReadsBarcodesIntoTheMetadata) {
    if (tooltest::kSanitized)
        GTEST_SKIP() << "too slow under the sanitizers";
    if (!HasTool("qrencode") || !HasTool("zbarimg"))
        GTEST_SKIP() << "qrencode or zbarimg is missing";
    const int w = 900, h = 600;
    std::vector<unsigned char> page(size_t(w) * h, 255);
    auto paste = [&](const std::vector<std::string>& rows, int x0, int y0, int scale) {
        for (size_t y = 0; y < rows.size(); ++y)
            for (size_t x = 0; x < rows[y].size(); ++x)
                if (rows[y][x] == '#')
                    for (int dy = 0; dy < scale; ++dy)
                        for (int dx = 0; dx < scale; ++dx) {
                            const size_t px = x0 + x * scale + dx, py = y0 + y * scale + dy;
                            if (px < size_t(w) && py < size_t(h))
                                page[py * w + px] = 0;
                        }
    };
    // qrencode draws two characters per module.
    const std::string qr = tooltest::Shell("qrencode -t ASCII -m 0 'HELLO-123'").m_out;
    std::vector<std::string> qrRows;
    {
        std::istringstream in(qr);
        for (std::string line; std::getline(in, line);) {
            std::string row;
            for (size_t i = 0; i < line.size(); i += 2)
                row.push_back(line[i]);
            qrRows.push_back(row);
        }
    }
    paste(qrRows, 40, 40, 8);
    auto linear = [&](ZXing::BarcodeFormat format, const std::string& value, int x0, int y0) {
        const ZXing::BitMatrix m = ZXing::MultiFormatWriter(format).setMargin(0).encode(value, 0, 1);
        std::string row;
        for (int x = 0; x < m.width(); ++x)
            row.push_back(m.get(x, 0) ? '#' : ' ');
        std::vector<std::string> rows(40, std::string());
        for (std::string& r : rows)
            r = row;
        // Two pixels a module.
        std::vector<std::string> wide(40);
        for (size_t y = 0; y < rows.size(); ++y)
            for (const char c : rows[y])
                wide[y] += std::string(2, c);
        paste(wide, x0, y0, 2);
    };
    linear(ZXing::BarcodeFormat::Code128, "PDFA-128", 400, 60);
    linear(ZXing::BarcodeFormat::EAN13, "4006381333931", 400, 300);
    {
        std::ofstream out(m_tmp.Path() + "/codes.pgm", std::ios::binary);
        out << "P5\n" << w << " " << h << "\n255\n";
        out.write(reinterpret_cast<const char*>(page.data()), std::streamsize(page.size()));
    }
    ASSERT_EQ(ShellIn(m_tmp.Path(), "img2pdf --imgsize 300dpi codes.pgm -o codes.pdf"), 0);
    ASSERT_EQ(ShellIn(m_tmp.Path(), "pdftoppm -r 300 -gray codes.pdf rendered"), 0);
    const std::string zbar = tooltest::Shell("zbarimg -q '" + m_tmp.Path() + "/rendered-1.pgm'").m_out;
    for (const char* v : {"QR-Code:HELLO-123", "CODE-128:PDFA-128", "EAN-13:4006381333931"})
        EXPECT_NE(zbar.find(v), std::string::npos) << v << "\n" << zbar;
    const STessRun r = Convert(m_tmp.Path(), "-ocr Tesseract -ocl eng -ocbc codes.pdf out.pdf");
    ASSERT_EQ(r.m_nExit, 0) << r.m_err;
    const std::string xmp = tooltest::Shell("pdfinfo -meta '" + m_tmp.Path() + "/out.pdf'").m_out;
    for (const char* v : {"HELLO-123", "PDFA-128", "4006381333931", "QRCode", "Code128", "EAN13"})
        EXPECT_NE(xmp.find(std::string(">") + v + "<"), std::string::npos) << v << "\n" << xmp;
    EXPECT_NE(xmp.find("bc:value"), std::string::npos);
    EXPECT_NE(xmp.find("bc:type"), std::string::npos);
}

// The processed image comes only when asked: with -ocri the page shows exactly the thresholded
// pixels (those tesseract writes itself), without it the original gray image (in the
// output's gray substitute).
TEST_F(TesseractPlugin, ProcessedImageOnlyWhenAsked) {
    if (tooltest::kSanitized)
        GTEST_SKIP() << "the fifty jobs are the recognition under the sanitizers";
    if (!HasTool("pdfimages") || !HasTool("pnmtopnm") || !HasTool("tifftopnm"))
        GTEST_SKIP() << "pdfimages or netpbm is missing";
    const std::string scan = ScannedPdf("small", TextPdf({"Small page"}, "LiberationSans", 14, 144, 36), "-gray");
    const STessRun plain = Convert(m_tmp.Path(), "-ocr Tesseract -ocl eng " + scan + " plain.pdf");
    ASSERT_EQ(plain.m_nExit, 0) << plain.m_err;
    EXPECT_NE(tooltest::Shell("pdfimages -list '" + m_tmp.Path() + "/plain.pdf'").m_out.find(" icc     1   8 "),
              std::string::npos);
    const STessRun asked = Convert(m_tmp.Path(), "-ocr Tesseract -ocl eng -ocri -occs " + scan + " asked.pdf");
    // The re-embedded image's DeviceGray gets the output's substitute: the output conforms.
    ASSERT_EQ(asked.m_nExit, 0) << asked.m_err;
    ASSERT_EQ(ShellIn(m_tmp.Path(), "pdfimages -png asked.pdf img && pngtopnm img-000.png > ours.pbm"), 0);
    ASSERT_EQ(ShellIn(m_tmp.Path(), "OMP_THREAD_LIMIT=1 tesseract " + m_image +
                                        " x -l eng -c tessedit_write_images=1 > /dev/null 2>&1 && tifftopnm x.processed.tif > theirs.pbm 2>/dev/null"),
              0);
    const std::string ours = ReadFile(m_tmp.Path() + "/ours.pbm"), theirs = ReadFile(m_tmp.Path() + "/theirs.pbm");
    EXPECT_FALSE(ours.empty());
    EXPECT_TRUE(ours == theirs) << ours.size() << " against " << theirs.size() << " bytes";
}

// Fifty pages, fifty jobs of one engine in a row (under the sanitizers: no leak).
TEST_F(TesseractPlugin, FiftyJobsInARow) {
    ScannedPdf("tiny", TextPdf({"Small"}, "LiberationSans", 14, 72, 32), "-gray");
    std::string pages;
    for (int i = 0; i < 50; ++i)
        pages += " " + m_image;
    ASSERT_EQ(ShellIn(m_tmp.Path(), "img2pdf" + pages + " -o fifty.pdf"), 0);
    const STessRun many = Convert(m_tmp.Path(), "-ocr Tesseract -ocl eng fifty.pdf fifty-out.pdf");
    EXPECT_EQ(many.m_nExit, 0) << many.m_err;
    EXPECT_EQ(many.m_err.find("LeakSanitizer"), std::string::npos) << many.m_err;
    const std::vector<std::string> got =
        Words(tooltest::Shell("pdftotext '" + m_tmp.Path() + "/fifty-out.pdf' -").m_out);
    EXPECT_EQ(std::count(got.begin(), got.end(), "Small"), 50);
}

// Listed by -le; an empty tessdata folder makes it not installed; parameters other than psm, oem
// and conf and languages that are not installed names are refused before any recognition.
TEST_F(TesseractPlugin, ContractAndSafeSettings) {
    // A page without images: no recognition runs.
    std::ofstream(m_tmp.Path() + "/text.pdf", std::ios::binary) << TextPdf({}, "LiberationSans", 12);
    const STessRun listed = Convert(m_tmp.Path(), "-le");
    EXPECT_NE(listed.m_out.find("\n - Tesseract\n"), std::string::npos) << listed.m_out;
    const std::string empty = m_tmp.Folder("empty-tessdata");
    const STessRun none = Convert(m_tmp.Path(), "-le", "TESSDATA_PREFIX='" + empty + "'");
    EXPECT_EQ(none.m_out.find("Tesseract"), std::string::npos) << none.m_out;
    const STessRun notInstalled =
        Convert(m_tmp.Path(), "-ocr Tesseract text.pdf out.pdf", "TESSDATA_PREFIX='" + empty + "'");
    EXPECT_EQ(notInstalled.m_nExit, 3);
    EXPECT_NE(notInstalled.m_err.find("Tesseract is not installed: no language data (.traineddata) in " + empty),
              std::string::npos)
        << notInstalled.m_err;

    const STessRun good = Convert(m_tmp.Path(), "-ocr Tesseract -ocp 'psm=6;oem=1;conf=50' -ocl eng+deu text.pdf out.pdf");
    EXPECT_EQ(good.m_nExit, 0) << good.m_err;
    // Under the sanitizers the first two cases of each table.
    const std::vector<std::string> parameters = {"tessedit_write_images=1", "debug_file=/tmp/x",
                                                 "user_words_file=/etc/passwd", "user_patterns_file=/etc/passwd",
                                                 "unknown=1", "psm=14", "psm=6;debug_file=x"};
    const std::vector<std::string> languages = {"../eng", "eng+xx_none", "/usr/share/tesseract-ocr/5/tessdata/eng",
                                                "eng;touch x", "osd/"};
    const size_t nCases = tooltest::kSanitized ? 2 : parameters.size();
    for (size_t i = 0; i < std::min(nCases, parameters.size()); ++i) {
        const std::string& p = parameters[i];
        SCOPED_TRACE(p);
        const STessRun r = Convert(m_tmp.Path(), "-ocr Tesseract -ocp '" + p + "' text.pdf out.pdf");
        EXPECT_EQ(r.m_nExit, 3);
        EXPECT_NE(r.m_err.find("Couldn't set parameters " + p + ": "), std::string::npos) << r.m_err;
    }
    for (size_t i = 0; i < std::min(nCases, languages.size()); ++i) {
        const std::string& l = languages[i];
        SCOPED_TRACE(l);
        const STessRun r = Convert(m_tmp.Path(), "-ocr Tesseract -ocl '" + l + "' text.pdf out.pdf");
        EXPECT_EQ(r.m_nExit, 3);
        EXPECT_NE(r.m_err.find("Couldn't set languages " + l + ": "), std::string::npos) << r.m_err;
    }
    EXPECT_FALSE(fs::exists(m_tmp.Path() + "/x"));
    // The tessdata folder comes from the construction text only.
    const STessRun missing = Convert(m_tmp.Path(), "-ocr 'Tesseract@tessdata=" + empty + "' text.pdf out.pdf");
    EXPECT_EQ(missing.m_nExit, 3);
    EXPECT_NE(missing.m_err.find("No language data (.traineddata) in " + empty), std::string::npos) << missing.m_err;
}

} // namespace
