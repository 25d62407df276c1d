// Blending checked against pdftoppm without a renderer: grids of pixel-aligned rectangles are
// painted through engine surfaces with solid colours, in every blend mode, gray and RGB, at
// alpha 1 and 0.5, straight onto the page and inside isolated, non-isolated and knockout
// groups; the same scene is written as a PDF (ExtGState /BM /ca, form XObjects with /Group /I /K)
// and rendered by pdftoppm at 72 dpi. Pixels away from the rectangles' edges may differ by 4.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine_test_util.h"

using namespace rentest;

namespace {

// Draws the same grid of rectangles twice, once as PDF text converted by pdftoppm and once through
// the engine's surfaces, and compares the two pictures pixel by pixel. The constants and tables
// here are shared by both sides: columns are blend modes, rows are entries of kRows, and each cell
// holds a backdrop and two blended rectangles. WritePdf and RenderScene each walk that grid by
// themselves, so a change to the layout or the painting order in one has to be repeated in the
// other. The test writes all PDFs, converts them, then reads each result with ReadPnm and keeps
// only the pixels Interior accepts.
const char* const kModes[16] = {"Normal",   "Multiply",   "Screen",     "Overlay",   "Darken",    "Lighten",
                                "ColorDodge", "ColorBurn", "HardLight",  "SoftLight", "Difference", "Exclusion",
                                "Hue",      "Saturation", "Color",      "Luminosity"};

constexpr int kCell = 24;
constexpr int kWidth = 16 * kCell;

// One row of the grid: where the two blended rectangles are painted and with what alpha.
struct CRow {
    // WritePdf and RenderScene each derive their isolated and knockout flags from this value, so a
    // new kind needs a case in both.
    enum EKind { ePage, eIsolated, eNonIsolated, eKnockout, eKnockoutNonIsolated } kind;
    // Only 1 and 0.5 work on both sides: WritePdf maps everything below 1 to its 0.5 graphics
    // state, while RenderScene passes the number itself to the engine.
    double alpha;
};
const CRow kRows[] = {{CRow::ePage, 1},        {CRow::ePage, 0.5},         {CRow::eIsolated, 1},
                      {CRow::eIsolated, 0.5},  {CRow::eNonIsolated, 1},    {CRow::eNonIsolated, 0.5},
                      {CRow::eKnockout, 0.5},  {CRow::eKnockoutNonIsolated, 0.5}};
// Taken from the table, so a row added to kRows makes the page taller and the result array longer:
// 8 rows of 24 give a height of 192.
constexpr int kRowCount = sizeof kRows / sizeof kRows[0];
constexpr int kHeight = kRowCount * kCell;

// Rectangles of a cell in PDF units from the cell's lower-left corner: x1 y1 x2 y2.
struct CBox {
    int x1, y1, x2, y2;
};
// The three boxes stay inside the 24 units of a cell, so neighbouring cells never paint over each
// other. As painted, all three share x 10 to 14 and y 6 to 13.
const CBox kBackdrop = {2, 2, 14, 14};
const CBox kFirst = {6, 6, 18, 18};
const CBox kSecond = {10, 1, 22, 13};

// The colours need one component when rgb is false and three when it is true: ColorOp picks its
// operator by the count, the colour space is picked by the flag.
struct CScene {
    bool rgb;
    std::vector<double> backdrop, first, second;
};

std::string ColorOp(const std::vector<double>& c) {
    std::ostringstream s;
    for (double v : c)
        s << v << ' ';
    s << (c.size() == 1 ? "g" : "rg");
    return s.str();
}

// PDF wants a corner with width and height, not two corners: kSecond in the cell at 24, 168
// becomes "34 169 12 12 re f".
std::string RectOp(int cx, int cy, const CBox& b) {
    std::ostringstream s;
    s << cx + b.x1 << ' ' << cy + b.y1 << ' ' << b.x2 - b.x1 << ' ' << b.y2 - b.y1 << " re f";
    return s.str();
}

// The PDF of the scene.
std::string WritePdf(const CScene& scene) {
    // Object n sits at index n - 1. The first four places are kept for catalog, page tree, page
    // and page content, filled in last because they depend on the loop below; forms follow from
    // object 5.
    std::vector<std::string> objects(4);
    std::string page, gs = "<<";
    // One graphics state per mode and alpha, 32 in all, named G, mode index, underscore, then 0
    // for alpha 1 or 1 for alpha 0.5. The page and every form carry the same dictionary.
    for (int m = 0; m < 16; ++m)
        for (int a = 0; a < 2; ++a)
            gs += " /G" + std::to_string(m) + "_" + std::to_string(a) + " << /BM /" + kModes[m] + " /ca " +
                  (a ? "0.5" : "1") + " /CA " + (a ? "0.5" : "1") + " >>";
    gs += " >>";
    std::string xobjects = "<<";
    for (int r = 0; r < kRowCount; ++r) {
        // PDF counts y from the bottom, so row 0 gets the highest cells (192 - 24 = 168) and ends
        // up at the top of the picture, as in RenderScene.
        const int cy = kHeight - (r + 1) * kCell;
        std::string body;
        for (int m = 0; m < 16; ++m) {
            const int cx = m * kCell;
            // The backdrop goes into the page content even for group rows, and ahead of the form's
            // Do, so that a non-isolated group finds it underneath.
            page += ColorOp(scene.backdrop) + " " + RectOp(cx, cy, kBackdrop) + "\n";
            // The q and Q pair keeps the blend mode and alpha inside the cell; otherwise backdrops
            // of later rows and the forms themselves would be painted with them.
            body += "q /G" + std::to_string(m) + "_" + (kRows[r].alpha < 1 ? "1" : "0") + " gs " + ColorOp(scene.first) +
                    " " + RectOp(cx, cy, kFirst) + " " + ColorOp(scene.second) + " " + RectOp(cx, cy, kSecond) + " Q\n";
        }
        if (kRows[r].kind == CRow::ePage) {
            page += body;
            continue;
        }
        const bool isolated = kRows[r].kind == CRow::eIsolated || kRows[r].kind == CRow::eKnockout;
        const bool knockout = kRows[r].kind == CRow::eKnockout || kRows[r].kind == CRow::eKnockoutNonIsolated;
        const std::string name = "X" + std::to_string(r);
        // The number is taken before the push_back below, so size() + 1 is the one the form is
        // about to get: row 2 becomes X2, object 5.
        xobjects += " /" + name + " " + std::to_string(objects.size() + 1) + " 0 R";
        page += "/" + name + " Do\n";
        objects.push_back("<< /Type /XObject /Subtype /Form /BBox [0 0 " + std::to_string(kWidth) + " " +
                          std::to_string(kHeight) + "] /Group << /S /Transparency /CS /" +
                          (scene.rgb ? "DeviceRGB" : "DeviceGray") + " /I " + (isolated ? "true" : "false") + " /K " +
                          (knockout ? "true" : "false") + " >> /Resources << /ExtGState " + gs + " >> /Length " +
                          std::to_string(body.size()) + " >>\nstream\n" + body + "endstream");
    }
    xobjects += " >>";
    objects[0] = "<< /Type /Catalog /Pages 2 0 R >>";
    objects[1] = "<< /Type /Pages /Kids [3 0 R] /Count 1 >>";
    objects[2] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + std::to_string(kWidth) + " " +
                 std::to_string(kHeight) + "] /Contents 4 0 R /Resources << /ExtGState " + gs + " /XObject " +
                 xobjects + " >> >>";
    objects[3] = "<< /Length " + std::to_string(page.size()) + " >>\nstream\n" + page + "endstream";
    std::string pdf = "%PDF-1.4\n";
    std::vector<size_t> offsets;
    for (size_t i = 0; i < objects.size(); ++i) {
        // The cross-reference table needs the byte position where "n 0 obj" begins, so it is noted
        // before the object is appended.
        offsets.push_back(pdf.size());
        pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const size_t xref = pdf.size();
    pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (size_t off : offsets) {
        char line[32];
        // A cross-reference entry has to be exactly 20 bytes: ten digits, five digits, the letter,
        // the separators, and a space plus newline at the end.
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", off);
        pdf += line;
    }
    pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    return pdf;
}

// A span generator over a rendered group: its pixels placed where they are, with the span's
// coverage applied (the page renderer's form generator does this above the engine).
class CGroupSpanGenerator : public REN::CSpanGenerator {
public:
    // Keeps a plain pointer to the group and does not delete it, so the group has to outlive the
    // generator.
    explicit CGroupSpanGenerator(REN::CSurface* group) : m_pGroup(group) { m_nSampleSize = group->GetSampleSize(); }
    const unsigned char* Generate(int row, const REN::CSpan& span) override {
        unsigned char* out = Reserve(span.length);
        const size_t ss = static_cast<size_t>(m_nSampleSize);
        // Copies a run of neighbouring pixels from the same row and column of the group, which
        // works because group and page surfaces have the same size and origin.
        std::memcpy(out, m_pGroup->GetPixel(span.x, row), span.length * ss);
        for (int i = 0; i < span.length; ++i) {
            // Only the first two bytes of a pixel are scaled by the coverage; the colour bytes
            // from index 2 on stay as copied.
            out[i * ss] = static_cast<unsigned char>(REN::MulDiv255(out[i * ss], span.coverage));
            out[i * ss + 1] = static_cast<unsigned char>(REN::MulDiv255(out[i * ss + 1], span.coverage));
        }
        return out;
    }

private:
    REN::CSurface* m_pGroup;
};

// The cast relies on the source being a CSurface, as the group RenderScene hands to CreateXObject
// is. The other parameters are ignored.
REN::CSpanGenerator* MakeGroupGenerator(REN::ISurface*, REN::ISurface* source, int, int) {
    return new CGroupSpanGenerator(static_cast<REN::CSurface*>(source));
}

// Device rectangle of a box of cell (column m, row r).
void Paint(EREI::ISurface* s, DOC::IColorSpace* cs, const std::vector<double>& color, int m, int r, const CBox& b) {
    // For kBackdrop in row 0 the box's y 2 to 14 becomes device rows 10 to 22. A failed assertion
    // leaves only this function; the caller goes on painting.
    const int cx = m * kCell, top = r * kCell;
    // PDF y grows upwards from the cell's bottom; device rows grow downwards from the top.
    ASSERT_TRUE(FillRect(s, cs, Color(color), cx + b.x1, top + kCell - b.y2, cx + b.x2, top + kCell - b.y1));
}

// The engine's picture of the scene: colour bytes per pixel (gray or RGB), rows from the top.
std::vector<unsigned char> RenderScene(const CScene& scene) {
    CSpaces spaces;
    DOC::IColorSpace* cs = scene.rgb ? spaces.RGB() : spaces.Gray();
    REN::CColorTransformCache cache;
    // The page group starts transparent and is composed over white paper at the end.
    REN::CTransparentSurface page(&cache, 0, 1, 0, cs, kWidth, kHeight, 0);
    // Drawing through pageSurface lands in page, which is why the backdrop copies and the final
    // pixels are taken from page directly.
    BSE::CObjectPtr<EREI::ISurface> pageSurface =
        EREI::CreateTransparentSurface(0, &page, nullptr, 1, 0, 1.0, nullptr, 0, 1, 0, 1, nullptr);
    EREI::SColGenConstructors table;
    table.pfnXObject = MakeGroupGenerator;
    // The table is a local variable, so the registration is taken back below before the function
    // returns.
    EREI::SetColGenConstructors(&table);
    for (int r = 0; r < kRowCount; ++r) {
        for (int m = 0; m < 16; ++m)
            Paint(pageSurface.Get(), cs, scene.backdrop, m, r, kBackdrop);
        const CRow& row = kRows[r];
        std::unique_ptr<REN::CTransparentSurface> group;
        BSE::CObjectPtr<EREI::ISurface> target = pageSurface;
        if (row.kind != CRow::ePage) {
            const bool knockout = row.kind == CRow::eKnockout || row.kind == CRow::eKnockoutNonIsolated;
            const bool isolated = row.kind == CRow::eIsolated || row.kind == CRow::eKnockout;
            // The same knockout flag is passed twice, here and in the CreateTransparentSurface
            // call below, as 0 for knockout and 1 otherwise.
            group.reset(new REN::CTransparentSurface(&cache, 0, knockout ? 0 : 1, 0, cs, kWidth, kHeight, 0));
            REN::CTransparentSurface* backdrop = nullptr;
            if (!isolated) {
                backdrop = new REN::CTransparentSurface(&cache, 0, 1, 0, cs, kWidth, kHeight, 0);
                // The copy is made after this row's backdrop rectangles were painted, so a
                // non-isolated group starts from the page as it is at that moment.
                backdrop->CopyFrom(page, 0, 0);
            }
            target = EREI::CreateTransparentSurface(0, group.get(), nullptr, 1, 0, 1.0, nullptr, 0, 1, 0, knockout ? 0 : 1,
                                                    backdrop);
        }
        auto* attributes = Attributes(target.Get());
        for (int m = 0; m < 16; ++m) {
            attributes->SetBlendMode(m);
            attributes->SetAlpha(row.alpha);
            Paint(target.Get(), cs, scene.first, m, r, kFirst);
            Paint(target.Get(), cs, scene.second, m, r, kSecond);
        }
        // In page rows the target is pageSurface itself. Without this reset the backdrops of the
        // next row would be painted with the last mode, Luminosity, and the row's alpha.
        attributes->SetBlendMode(0);
        attributes->SetAlpha(1);
        if (group) {
            // Comes before the group is painted, since the page already holds the backdrop that
            // the group was started with.
            attributes->RemoveBackdrop();
            EREI::CColGenPtr xobject = pageSurface->GetColGenFactory()->CreateXObject(group.get(), 0, 0);
            // The group surface is as large as the page, but only its own strip is transferred:
            // row 2 covers device rows 48 to 72.
            REN::CPathStream all = DeviceRect(0, r * kCell, kWidth, (r + 1) * kCell);
            EXPECT_TRUE(pageSurface->FillPath(all, 0, xobject.Get()));
            group->ReleaseBackdrop();
        }
    }
    EREI::SetColGenConstructors(nullptr);
    Attributes(pageSurface.Get())->CompositeOnWhite();
    const int nc = scene.rgb ? 3 : 1;
    std::vector<unsigned char> out;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            for (int c = 0; c < nc; ++c)
                out.push_back(page.GetPixel(x, y)[2 + c]);
    return out;
}

// A binary PGM or PPM of the page's size, or empty.
std::vector<unsigned char> ReadPnm(const std::string& path, bool rgb) {
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    int w = 0, h = 0, max = 0;
    // Checking the size before allocating also guarantees that the caller's pixel index fits. Any
    // mismatch, like a missing file, gives an empty vector.
    if (!(in >> magic >> w >> h >> max) || magic != (rgb ? "P6" : "P5") || w != kWidth || h != kHeight || max != 255)
        return {};
    // Skips the single whitespace byte after the maximum value, which the formatted read leaves in
    // place; without it all samples would shift by one.
    in.get();
    std::vector<unsigned char> pixels(size_t(w) * h * (rgb ? 3 : 1));
    in.read(reinterpret_cast<char*>(pixels.data()), static_cast<std::streamsize>(pixels.size()));
    // A short read sets the stream's fail state, so a truncated picture also comes back empty.
    return in ? pixels : std::vector<unsigned char>();
}

// True for pixels that touch no rectangle edge (the peers anti-alias edges differently).
bool Interior(int x, int y) {
    const int m = x % kCell, top = y % kCell;
    const int px = m, py = kCell - 1 - top; // PDF units within the cell: pixel [px, px + 1]
    for (const CBox& b : {kBackdrop, kFirst, kSecond}) {
        // Drops two pixels on either side of an edge, and one beyond its ends. For the left edge
        // at x 2 that means px 0 to 3. The three tests below do the same for the other edges.
        if (px + 1 >= b.x1 - 1 && px <= b.x1 + 1 && py + 1 >= b.y1 && py <= b.y2)
            return false;
        if (px + 1 >= b.x2 - 1 && px <= b.x2 + 1 && py + 1 >= b.y1 && py <= b.y2)
            return false;
        if (py + 1 >= b.y1 - 1 && py <= b.y1 + 1 && px + 1 >= b.x1 && px <= b.x2)
            return false;
        if (py + 1 >= b.y2 - 1 && py <= b.y2 + 1 && px + 1 >= b.x1 && px <= b.x2)
            return false;
    }
    return true;
}

TEST(BlendPeers, AgreesWithPdftoppm) {
    if (std::system("command -v pdftoppm >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "pdftoppm not installed";
    // A writable array, because mkdtemp replaces the X characters in place.
    char tmpl[] = "/tmp/pdfa-blend-peers-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    const std::string dir = tmpl;
    const CScene scenes[] = {
        {false, {0.8}, {0.2}, {0.6}},
        {false, {0.4}, {0.6}, {1}},
        {true, {0.8, 0.2, 0.4}, {0.2, 0.6, 1}, {1, 0.8, 0}},
        {true, {0.2, 0.4, 0.8}, {0.6, 0.6, 0.2}, {0.4, 0, 0.6}},
    };
    std::string script;
    for (size_t i = 0; i < sizeof scenes / sizeof scenes[0]; ++i) {
        const std::string base = dir + "/scene" + std::to_string(i);
        std::ofstream(base + ".pdf", std::ios::binary) << WritePdf(scenes[i]);
        // Each conversion runs in the background and the closing "wait" collects them. With
        // -singlefile the output is the base name plus .pgm or .ppm, without a page number.
        script += std::string("pdftoppm ") + (scenes[i].rgb ? "" : "-gray ") + "-r 72 -singlefile " + base + ".pdf " +
                  base + " 2>/dev/null & ";
    }
    script += "wait";
    // A plain "wait" returns 0 even if a conversion failed; such a failure shows up as an empty
    // picture in the check after ReadPnm.
    ASSERT_EQ(std::system(script.c_str()), 0);
    for (size_t i = 0; i < sizeof scenes / sizeof scenes[0]; ++i) {
        const CScene& scene = scenes[i];
        const std::string base = dir + "/scene" + std::to_string(i);
        const auto peer = ReadPnm(base + (scene.rgb ? ".ppm" : ".pgm"), scene.rgb);
        ASSERT_FALSE(peer.empty()) << base;
        const auto ours = RenderScene(scene);
        ASSERT_EQ(ours.size(), peer.size());
        const int nc = scene.rgb ? 3 : 1;
        // Worst difference per (row, mode) cell.
        int worst[kRowCount][16] = {};
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                if (!Interior(x, y))
                    continue;
                for (int c = 0; c < nc; ++c) {
                    // Matches the order in which RenderScene appends its bytes: rows from the top,
                    // then columns, then components.
                    const size_t k = (size_t(y) * kWidth + x) * nc + c;
                    const int d = std::abs(int(ours[k]) - int(peer[k]));
                    int& w = worst[y / kCell][x / kCell];
                    if (d > w)
                        w = d;
                }
            }
        int largest = 0;
        // The overall maximum is only printed; the pass or fail decision is made per cell below,
        // so that a failure names its row and mode.
        for (int r = 0; r < kRowCount; ++r)
            for (int m = 0; m < 16; ++m)
                largest = worst[r][m] > largest ? worst[r][m] : largest;
        std::printf("scene %zu (%s): largest interior difference %d\n", i, scene.rgb ? "RGB" : "gray", largest);
        for (int r = 0; r < kRowCount; ++r)
            for (int m = 0; m < 16; ++m)
                EXPECT_LE(worst[r][m], 4) << "scene " << i << " row " << r << " (kind " << kRows[r].kind << ", alpha "
                                          << kRows[r].alpha << ") mode " << kModes[m];
        // The folder can be removed only when empty, so both files of each scene go first.
        std::remove((base + ".pdf").c_str());
        std::remove((base + (scene.rgb ? ".ppm" : ".pgm")).c_str());
    }
    ::rmdir(dir.c_str());
}

} // namespace
