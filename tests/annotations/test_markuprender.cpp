// Markup annotations without appearances get them through "pdfdoc appearances"; poppler and
// MuPDF must draw every page without an error, show the stroke colour on the border, the
// interior colour inside and nothing outside Rect, and agree with each other over the box.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../pdf/objects/reader_test_util.h"
#include "../pdf/objects/tool_test_util.h"

namespace {

namespace fs = std::filesystem;

// MarkupPdf writes the same 200 by 200 as a literal MediaBox, and ToPixel flips and turns points
// with this value. The two must change together, or the samples miss their targets.
constexpr double kPage = 200;   // page side in points
// Pixels per point for the "-r 100" given to both renderers; a page of 200 points becomes about
// 278 pixels wide.
constexpr double kScale = 100.0 / 72.0;

// Channels are int, not bytes, so that -1 can mark "no colour" in SPage and differences can go
// negative.
struct SColor {
    int r, g, b;
};
constexpr SColor kRed{255, 0, 0}, kBlue{0, 0, 255}, kGreen{0, 255, 0}, kYellow{255, 255, 0}, kBlack{0, 0, 0};

struct SSample {
    // Given before rotation, with the origin at the lower left. ToPixel applies the turn, so one
    // sample serves every rotation.
    double x, y; // page space
    SColor color;
};

struct SPage {
    // Pasted unchanged into the annotation dictionary. The test also searches it for "/Link" and
    // "/Graph" to choose which checks apply and how strict they are.
    std::string body;            // the annotation's entries
    int rotate = 0;
    std::vector<SSample> samples; // colours found within 2 px of the point
    // A negative red means there is nothing to look for. Entries that leave this member out get
    // that default.
    SColor anywhere{-1, 0, 0};    // a colour found somewhere inside the box
};

// Writes the corners as upper left, upper right, lower left, lower right, not around the outline.
// Quad(50, 80, 150, 120) gives [50 120 150 120 50 80 150 80].
std::string Quad(double x1, double y1, double x2, double y2) {
    char b[320];
    std::snprintf(b, sizeof b, "/Rect [%g %g %g %g] /QuadPoints [%g %g %g %g %g %g %g %g]", x1, y1, x2, y2, x1, y2, x2, y2, x1, y1,
                  x2, y1);
    return b;
}

std::vector<SPage> Pages() {
    // Sample points follow from the geometry of each body. The circle has Rect from x = 40, an RD
    // inset of 2 and a border of 3, so the middle of its border is at 40 + 2 + 1.5 = 43.5. The
    // dimension line at y = 100 with LL 20 and LLO 3 is expected at 123. Line and polygon bodies
    // carry no Rect; the test takes it from the output file.
    std::vector<SPage> pages = {
        {"/Subtype /Square /Rect [50 50 150 150] /C [1 0 0] /IC [0 0 1] /BS << /W 4 >>", 0, {{52, 100, kRed}, {100, 100, kBlue}}},
        {"/Subtype /Circle /Rect [40 60 160 140] /C [1 0 0] /IC [0 1 0] /RD [2 2 2 2] /BS << /W 3 >>", 0,
         {{43.5, 100, kRed}, {100, 100, kGreen}}},
        {"/Subtype /Square /Rect [50 50 150 150] /C [0 0 1] /BS << /W 3 /S /D /D [6 3] >>", 0, {{53.5, 51.5, kBlue}}},
        {"/Subtype /Polygon /Vertices [50 50 150 50 100 150] /C [0 0 1] /IC [1 1 0] /BS << /W 2 >>", 0,
         {{100, 51, kBlue}, {100, 80, kYellow}}},
        {"/Subtype /PolyLine /Vertices [40 60 100 140 160 60] /C [0 0 1] /IC [1 0 0] /LE [/ClosedArrow /Circle] /BS << /W 2 >>", 0,
         {{70, 100, kBlue}}},
        {"/Subtype /Line /L [40 100 160 100] /C [0 0 1] /LL 20 /LLE 5 /LLO 3 /BS << /W 2 >>", 0, {{100, 123, kBlue}}},
        {"/Subtype /Ink /Rect [30 30 170 170] /C [0 1 0] /BS << /W 3 >> /InkList [[40 40 60 80 80 120 100 140 130 150 160 160]]", 0,
         {}, kGreen},
        {"/Subtype /Text /Name /Comment /Rect [80 80 100 98]", 0, {{90, 96, kYellow}}},
        {"/Subtype /Text /Name /Note /C [0 0 1] /Rect [80 80 98 100]", 0, {{90, 82, kBlue}}},
        {"/Subtype /FileAttachment /FS << /Type /Filespec /F (a.txt) >> /Name /Graph /C [0 0 1] /Rect [80 80 100 100]", 0, {{92, 86, kBlue}}},
        {"/Subtype /FileAttachment /FS << /Type /Filespec /F (a.txt) >> /Name /Paperclip /C [1 0 0] /Rect [80 80 100 100]", 0, {}, kRed},
        {"/Subtype /FileAttachment /FS << /Type /Filespec /F (a.txt) >> /Name /Tag /C [0 1 0] /Rect [80 80 100 100]", 0, {}, kGreen},
        {"/Subtype /FileAttachment /FS << /Type /Filespec /F (a.txt) >> /C [1 0 0] /Rect [80 80 100 100]", 0, {}, kRed},
        {"/Subtype /Stamp /Name /SBApproved /Rect [20 80 180 130]", 0, {}, {41, 66, 18}},
        {"/Subtype /Stamp /Name /SBNotApproved /Rect [20 80 180 130]", 0, {}, {145, 15, 5}},
        {"/Subtype /Stamp /Name /SBDraft /Rect [20 80 180 130]", 0, {}, {65, 65, 106}},
        {"/Subtype /Stamp /Name /Greeting /Rect [20 80 180 130]", 0, {}, {41, 66, 18}},
        {"/Subtype /Stamp /Name /Picture /Rect [50 50 150 150]", 0, {{100, 100, kRed}}},
        {"/Subtype /Link /Rect [50 90 150 110] /C [0 0 1] /Border [0 0 2] /QuadPoints [60 108 140 108 60 92 140 92]", 0,
         {{100, 93, kBlue}, {61, 100, kBlue}}},
        {"/Subtype /Link /Rect [50 90 150 110] /C [0 0 1] /BS << /W 2 /S /U >>", 0, {{100, 91, kBlue}}},
    };
    // Every pair of line endings, each on a line of its own.
    const char* endings[] = {"None", "OpenArrow", "ClosedArrow", "Square", "Circle", "Diamond", "Butt", "ROpenArrow", "RClosedArrow", "Slash"};
    // Steps by two, so the ten names give five pages and endings[i + 1] stays within the array. An
    // odd number of names would read past its end.
    for (int i = 0; i < 10; i += 2)
        pages.push_back({std::string("/Subtype /Line /L [50 100 150 100] /C [0 0 1] /IC [1 0 0] /BS << /W 2 >> /LE [/") + endings[i] +
                             " /" + endings[i + 1] + "]",
                         0, {{100, 100, kBlue}}});
    // Text markup on turned pages: the quadrilateral upright in page space.
    for (int rotate : {0, 90, 180, 270}) {
        // The box is 100 by 40 points in page space for all four turns, so at 90 and 270 degrees
        // it stands on its short side in the image.
        const std::string q = Quad(50, 80, 150, 120);
        pages.push_back({"/Subtype /Highlight /C [1 1 0] " + q, rotate, {{100, 100, kYellow}}});
        // These three draw thin lines whose height within the quadrilateral is not fixed here, so
        // the colour is searched over the whole box instead of at a point.
        pages.push_back({"/Subtype /Underline /C [0 0 1] " + q, rotate, {}, kBlue});
        pages.push_back({"/Subtype /StrikeOut /C [1 0 0] " + q, rotate, {}, kRed});
        pages.push_back({"/Subtype /Squiggly /C [0 1 0] " + q, rotate, {}, kGreen});
    }
    return pages;
}

// The image of the image stamp: 2 x 2 red pixels.
std::string ImageObject() {
    // The explicit length is required: the data holds zero bytes, and without it the string would
    // end after the first 0xFF.
    const std::string data("\xFF\x00\x00\xFF\x00\x00\xFF\x00\x00\xFF\x00\x00", 12);
    return "<< /Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceRGB /BitsPerComponent 8 /Length 12 >>\nstream\n" +
           data + "\nendstream";
}

// Object 1 catalog, 2 pages, then page and annotation pairs, then the image.
std::string MarkupPdf(const std::vector<SPage>& pages, int& nImage) {
    // The body at index i stands for object i + 1. The page tree at index 1 stays empty until the
    // loop has collected the kids.
    std::vector<std::string> bodies = {"<< /Type /Catalog /Pages 2 0 R >>", ""};
    std::string kids;
    for (size_t i = 0; i < pages.size(); ++i) {
        // Page i is object 3 + 2i and its annotation 4 + 2i: for i = 2, objects 7 and 8. ReadRects
        // computes the same numbers, so a further object per page has to be reflected there.
        const int nPage = static_cast<int>(3 + 2 * i);
        kids += std::to_string(nPage) + " 0 R ";
        bodies.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Rotate " + std::to_string(pages[i].rotate) +
                         " /Annots [" + std::to_string(nPage + 1) + " 0 R] >>");
        bodies.push_back("<< /Type /Annot /F 4 /P " + std::to_string(nPage) + " 0 R " + pages[i].body + " >>");
    }
    bodies[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages.size()) + " >>";
    bodies.push_back(ImageObject());
    // The image was pushed last, so the number of bodies is its object number. The test hands it
    // to pdfdoc for the Picture stamp.
    nImage = static_cast<int>(bodies.size());
    return readertest::MakePdf(bodies);
}

// An image in the binary PPM form both renderers are told to write: three bytes a pixel, rows from
// the top down.
struct SRender {
    int width = 0, height = 0;
    std::vector<unsigned char> rgb;
    // False for a file that is missing, of another kind or too short. When the file cannot be
    // opened the extractions fail, magic stays empty, and the check below catches it.
    bool Read(const fs::path& file) {
        std::ifstream in(file, std::ios::binary);
        std::string magic;
        int maxval = 0;
        in >> magic >> width >> height >> maxval;
        // Extraction stops right after maxval and leaves the one whitespace character that ends
        // the header. Unless it is taken here, every channel would be shifted by a byte.
        in.get();
        if (magic != "P6" || width <= 0 || height <= 0)
            return false;
        rgb.resize(static_cast<size_t>(width) * static_cast<size_t>(height) * 3);
        in.read(reinterpret_cast<char*>(rgb.data()), static_cast<std::streamsize>(rgb.size()));
        // Reading exactly the requested count does not set the end-of-file flag, while a short
        // read sets eof and fail. Bytes after the pixels are ignored.
        return in.good();
    }
    SColor At(int u, int v) const {
        // Coordinates outside the image give the nearest edge pixel. FindNear and BlockDifference
        // depend on this, since their windows may reach over the border. The image must not be
        // empty.
        u = std::clamp(u, 0, width - 1), v = std::clamp(v, 0, height - 1);
        const size_t i = (static_cast<size_t>(v) * static_cast<size_t>(width) + static_cast<size_t>(u)) * 3;
        return {rgb[i], rgb[i + 1], rgb[i + 2]};
    }
};

// The pixel of a page point on a page turned by the rotation.
void ToPixel(double x, double y, int rotate, int& u, int& v) {
    // Image rows run downwards and page y upwards, hence the flip. The turns are clockwise: on a
    // page turned by 90 the point (50, 80) gets px = 80, py = 50 and so pixel (111, 69).
    double px = x, py = kPage - y;
    if (rotate == 90)
        px = y, py = x;
    else if (rotate == 180)
        px = kPage - x, py = y;
    else if (rotate == 270)
        px = kPage - y, py = kPage - x;
    // Truncation selects the pixel that contains the point. Callers allow for rounding with a
    // margin of 2 pixels.
    u = static_cast<int>(px * kScale), v = static_cast<int>(py * kScale);
}

// Sum over the three channels, from 0 for equal colours to 765 between black and white. The limits
// of 90 and 30 used with it are on this scale.
int ColorDistance(const SColor& a, const SColor& b) { return std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b); }

// A pixel shows the colour: close to it, or, for a pure colour on a thin anti-aliased line,
// its full channels clearly above its empty ones (black: all channels dark).
bool ShowsColor(const SColor& p, const SColor& c) {
    if (ColorDistance(p, c) < 90)
        return true;
    // Handles a thin line blended with the white page. Blue at half coverage is about (128, 128,
    // 255), 256 away from pure blue, yet its blue channel exceeds the others by 127 and passes the
    // limit of 60.
    const int pc[3] = {p.r, p.g, p.b}, cc[3] = {c.r, c.g, c.b};
    int high = 255, low = 0, nHigh = 0;
    for (int i = 0; i < 3; ++i) {
        // Mixed colours such as the stamps' (41, 66, 18) have no clearly full or empty channels,
        // so they can match only by the distance above.
        if (cc[i] != 0 && cc[i] != 255)
            return false;
        if (cc[i] == 255)
            high = std::min(high, pc[i]), ++nHigh;
        else
            low = std::max(low, pc[i]);
    }
    // high is the weakest of the channels that should be full, low the strongest of those that
    // should be empty. White has no empty channel to compare with, so nHigh == 3 never matches
    // here and white is left to the distance test.
    return nHigh == 0 ? low < 100 : nHigh < 3 && high - low > 60;
}

// Searches a square of 2r + 1 pixels a side, 25 pixels for r = 2, and stops at the first match.
bool FindNear(const SRender& img, int u, int v, int r, const SColor& c) {
    for (int j = v - r; j <= v + r; ++j)
        for (int i = u - r; i <= u + r; ++i)
            if (ShowsColor(img.At(i, j), c))
                return true;
    return false;
}

// The mean colour distance of the two renderings over the box, in blocks of 8 by 8 pixels
// (thin lines are anti-aliased differently by the two, and the two substitute different
// fonts for the standard ones).
double BlockDifference(const SRender& a, const SRender& b, int u1, int v1, int u2, int v2) {
    long nSum = 0, nBlocks = 0;
    for (int v = v1; v <= v2; v += 8)
        for (int u = u1; u <= u2; u += 8) {
            // The channels are summed over the block before they are compared, so a line that lies
            // a pixel off in one rendering cancels out as long as it stays in the same block.
            int sa[3] = {}, sb[3] = {};
            for (int j = v; j < v + 8; ++j)
                for (int i = u; i < u + 8; ++i) {
                    const SColor p = a.At(i, j), q = b.At(i, j);
                    sa[0] += p.r, sa[1] += p.g, sa[2] += p.b, sb[0] += q.r, sb[1] += q.g, sb[2] += q.b;
                }
            // Dividing by the 64 pixels brings the result to the 0 to 765 scale of ColorDistance.
            // A block half black in one image and all white in the other gives 32 * 765 / 64 =
            // 382. Blocks at the right and lower edges may extend up to 7 pixels past the box.
            nSum += (std::abs(sa[0] - sb[0]) + std::abs(sa[1] - sb[1]) + std::abs(sa[2] - sb[2])) / 64;
            ++nBlocks;
        }
    return nBlocks == 0 ? 0 : static_cast<double>(nSum) / static_cast<double>(nBlocks);
}

// The pixel box of a page rectangle on a turned page.
void PixelBox(const double* rect, int rotate, int& u1, int& v1, int& u2, int& v2) {
    int a, b, c, d;
    ToPixel(rect[0], rect[1], rotate, a, b);
    ToPixel(rect[2], rect[3], rotate, c, d);
    // Sorting is needed even without rotation because y is flipped. Rect [50 80 150 120] has its
    // corners at (69, 166) and (208, 111), which gives u 69 to 208 and v 111 to 166.
    u1 = std::min(a, c), u2 = std::max(a, c), v1 = std::min(b, d), v2 = std::max(b, d);
}

// The Rect written into the output for annotation object n (qpdf reads it back).
bool ReadRects(const fs::path& file, size_t nPages, std::vector<std::array<double, 4>>& rects) {
    // One qpdf call per annotation.
    for (size_t i = 0; i < nPages; ++i) {
        // Uses the object numbers assigned in MarkupPdf, so it relies on pdfdoc keeping them in
        // the output.
        tooltest::SProcess obj = tooltest::RunProcess({"/usr/bin/qpdf", "--show-object=" + std::to_string(4 + 2 * i), file.string()});
        // For bodies given without a Rect, finding the key here also shows that the tool added
        // one.
        const size_t at = obj.m_out.find("/Rect [");
        if (at == std::string::npos)
            return false;
        std::array<double, 4> r{};
        // The offset 7 skips "/Rect [" itself. Anything but four plain numbers counts as a
        // failure.
        if (std::sscanf(obj.m_out.c_str() + at + 7, "%lf %lf %lf %lf", &r[0], &r[1], &r[2], &r[3]) != 4)
            return false;
        rects.push_back(r);
    }
    return true;
}

// Working directory named after the process id, so test processes running side by side do not
// share files. Tests within one process use the same path one after the other.
struct STempDir {
    fs::path path;
    STempDir() {
        path = fs::temp_directory_path() / ("markuprender-" + std::to_string(::getpid()));
        fs::create_directories(path);
    }
    ~STempDir() {
        // Setting this variable, to any value, leaves the PDF and the images in place for
        // inspection.
        if (std::getenv("PDFA_KEEP_TEST_FILES") != nullptr)
            return;
        // The overload with an error code reports failure through ec instead of throwing, which a
        // destructor must not do. A failed removal is ignored.
        std::error_code ec;
        fs::remove_all(path, ec);
    }
};

// A status of 0 means the shell found the program and it ran. If one of the three is absent, the
// tests are skipped rather than failed.
bool HavePeers() {
    return std::system("pdftoppm -v >/dev/null 2>&1") == 0 && std::system("mutool -v >/dev/null 2>&1") == 0 &&
           std::system("qpdf --version >/dev/null 2>&1") == 0;
}

TEST(MarkupRender, TwoRenderersDrawWhatWasAsked) {
    if (!HavePeers())
        GTEST_SKIP() << "poppler-utils, mupdf-tools or qpdf are not installed";
    STempDir dir;
    // The index into this vector ties everything together: the page and object numbers, the entry
    // in rects and the numbers in the image file names.
    const std::vector<SPage> pages = Pages();
    int nImage = 0;
    const fs::path in = dir.path / "in.pdf", out = dir.path / "out.pdf";
    {
        // The inner scope closes the stream, which flushes it, before pdfdoc opens the file.
        // MarkupPdf also sets nImage here, and the command line below needs it.
        std::ofstream f(in, std::ios::binary);
        f << MarkupPdf(pages, nImage);
    }
    // The keys Greeting and Picture match the /Name entries of two stamps in Pages().
    tooltest::SProcess run = tooltest::RunProcess({tooltest::ToolPath("pdfdoc"), "appearances", in.string(), out.string(), "--stamp-text",
                                                   "Greeting=Hello", "--stamp-image", "Picture=" + std::to_string(nImage)});
    ASSERT_EQ(run.m_nExit, 0) << run.m_err;
    EXPECT_EQ(run.m_out.find("result no"), std::string::npos) << run.m_out;

    tooltest::SProcess poppler = tooltest::RunProcess({"/usr/bin/pdftoppm", "-r", "100", out.string(), (dir.path / "p").string()});
    EXPECT_EQ(poppler.m_nExit, 0);
    // Poppler may exit with 0 and still complain, so its error output has to be empty. For MuPDF
    // only messages containing "error" count.
    EXPECT_EQ(poppler.m_err, "");
    // "-c rgb" together with pnm yields the P6 files that SRender::Read accepts.
    tooltest::SProcess mupdf =
        tooltest::RunProcess({"/usr/bin/mutool", "draw", "-r", "100", "-c", "rgb", "-F", "pnm", "-o", (dir.path / "m%d.pnm").string(), out.string()});
    EXPECT_EQ(mupdf.m_nExit, 0);
    EXPECT_EQ(mupdf.m_err.find("error"), std::string::npos) << mupdf.m_err;
    std::vector<std::array<double, 4>> rects;
    ASSERT_TRUE(ReadRects(out, pages.size(), rects));

    // pdftoppm pads page numbers to the width of the last one: page 7 of these 41 is p-07.ppm,
    // while mutool writes m7.pnm. Two digits suffice up to 99 pages.
    const int nDigits = pages.size() >= 10 ? 2 : 1;
    for (size_t i = 0; i < pages.size(); ++i) {
        const SPage& page = pages[i];
        char name[32];
        std::snprintf(name, sizeof name, "p-%0*zu.ppm", nDigits, i + 1);
        SRender a, b;
        ASSERT_TRUE(a.Read(dir.path / name)) << name;
        ASSERT_TRUE(b.Read(dir.path / ("m" + std::to_string(i + 1) + ".pnm"))) << i;
        // MuPDF draws no link appearances, and poppler adds its own border of a link's Rect:
        // links are checked in poppler's rendering inside Rect only.
        const bool bLink = page.body.find("/Link") != std::string::npos;
        // A radius of 2 pixels absorbs the truncation in ToPixel and the different anti-aliasing
        // of the two renderers.
        for (const SSample& s : page.samples) {
            int u, v;
            ToPixel(s.x, s.y, page.rotate, u, v);
            EXPECT_TRUE(FindNear(a, u, v, 2, s.color)) << page.body << " poppler at " << s.x << " " << s.y;
            EXPECT_TRUE(bLink || FindNear(b, u, v, 2, s.color)) << page.body << " mupdf at " << s.x << " " << s.y;
        }
        int u1, v1, u2, v2;
        PixelBox(rects[i].data(), page.rotate, u1, v1, u2, v2);
        if (page.anywhere.r >= 0) {
            // The window is a square over the longer side, so it reaches past the box on the
            // shorter one. For a box of u 69 to 208 and v 111 to 166 it is centred on (138, 138)
            // with r = 69. Colour found beyond the box would still fail the check for paint
            // outside Rect.
            const int cu = (u1 + u2) / 2, cv = (v1 + v2) / 2, r = std::max(u2 - u1, v2 - v1) / 2;
            EXPECT_TRUE(FindNear(a, cu, cv, r, page.anywhere)) << page.body << " poppler";
            EXPECT_TRUE(FindNear(b, cu, cv, r, page.anywhere)) << page.body << " mupdf";
        }
        // Nothing painted outside Rect (a margin of 2 pixels for the edge's anti-aliasing),
        // and the renderers agree over the box.
        int nPainted = 0;
        for (int v = 0; v < a.height; ++v)
            for (int u = 0; u < a.width; ++u) {
                const bool bInside = u >= u1 - 2 && u <= u2 + 2 && v >= v1 - 2 && v <= v2 + 2;
                // Paint by either renderer counts, and a pixel counts once. A distance of up to 30
                // from white passes as background.
                if (!bInside && (ColorDistance(a.At(u, v), {255, 255, 255}) > 30 || ColorDistance(b.At(u, v), {255, 255, 255}) > 30))
                    ++nPainted;
            }
        EXPECT_EQ(nPainted, 0) << page.body;
        // The Graph icon is drawn with lines of 0.39: at 100 dpi poppler shows them as whole
        // black pixels, MuPDF as gray ones (at 400 dpi the two agree).
        const double dTolerance = page.body.find("/Graph") != std::string::npos ? 100 : 40;
        // A link's MuPDF rendering lacks the appearance, so a comparison would only measure its
        // absence.
        if (!bLink) {
            EXPECT_LT(BlockDifference(a, b, u1, v1, u2, v2), dTolerance) << page.body;
        }
    }
}

TEST(MarkupRender, CorpusAnnotationsGetAppearances) {
    if (!HavePeers())
        GTEST_SKIP() << "poppler-utils, mupdf-tools or qpdf are not installed";
    // PDFA_SHARED_DIR must be defined as a string literal, since it is joined with the path by
    // adjacency.
    const fs::path in = PDFA_SHARED_DIR "/corpus/samples/024-annotations/annotated_pdf.pdf";
    if (!fs::exists(in))
        GTEST_SKIP() << "no corpus";
    STempDir dir;
    const fs::path out = dir.path / "annotated.pdf";
    tooltest::SProcess run = tooltest::RunProcess({tooltest::ToolPath("pdfdoc"), "appearances", in.string(), out.string()});
    ASSERT_EQ(run.m_nExit, 0) << run.m_err;
    // Looks in the tool's report for a normal appearance made for each of these subtypes. The
    // rendering below is checked for errors only, not for colours.
    for (const char* subtype : {"Text", "Highlight", "Ink"})
        EXPECT_NE(run.m_out.find(std::string("subtype ") + subtype + " state - kind N result yes"), std::string::npos) << run.m_out;
    tooltest::SProcess poppler = tooltest::RunProcess({"/usr/bin/pdftoppm", "-r", "100", out.string(), (dir.path / "p").string()});
    EXPECT_EQ(poppler.m_nExit, 0);
    EXPECT_EQ(poppler.m_err, "");
    tooltest::SProcess mupdf =
        tooltest::RunProcess({"/usr/bin/mutool", "draw", "-r", "100", "-o", (dir.path / "m%d.png").string(), out.string()});
    EXPECT_EQ(mupdf.m_nExit, 0);
    EXPECT_EQ(mupdf.m_err.find("error"), std::string::npos) << mupdf.m_err;
    // Checks the file structure independently of the renderers, which may repair damage silently.
    // qpdf also returns a nonzero status for mere warnings.
    tooltest::SProcess check = tooltest::RunProcess({"/usr/bin/qpdf", "--check", out.string()});
    EXPECT_EQ(check.m_nExit, 0) << check.m_out;
}

} // namespace
