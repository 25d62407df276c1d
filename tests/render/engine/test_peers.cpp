// Coverage checked against two independent renderers. Every case is one content stream: the
// test reads it into paths and paints them through the engine (flattening, dashing, stroking,
// clipping, rasterizing) and writes it as a one-page PDF that mutool and pdftoppm render at
// 72 dpi in gray. The images may differ by more than 32 in at most 0.5% of the pixels; where
// the two peers differ that much from each other, the engine must agree with one of them.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "coverage.h"
#include "render/engine/clip.h"
#include "render/engine/stroke.h"

using namespace REN;
using rentest::CCoverageSurface;

namespace {

constexpr int kSize = 200; // page of 200 × 200 points, 200 × 200 pixels at 72 dpi

struct CCase {
    const char* name;
    // The same text goes to CPainter and into the PDF. CPainter skips an operator that Operator()
    // has no branch for, while the peers still carry it out, so a case must keep to the ones
    // handled there.
    const char* content;
    // Set where the engine differs from both peers on purpose; such a case is checked at
    // 1.5% and listed.
    const char* byDesign = nullptr;
};

// In "dash round caps" the dash of length 0 is stroked as 1 unit plus two caps of radius 4, a dot
// 9 long instead of 8.
constexpr const char* kMinDash = "a zero-length dash is one device pixel long, so round dots are 1 pixel longer";
constexpr const char* kMinWidth = "lines are at least one device pixel wide; the peers snap or thin them";

const CCase kCases[] = {
    {"square on pixels", "20 20 100 60 re f"},
    {"square off pixels", "20.5 20.5 100.25 60.75 re f"},
    {"overlap nonzero", "20 20 100 100 re 60 60 100 100 re f"},
    {"overlap even-odd", "20 20 100 100 re 60 60 100 100 re f*"},
    {"bezier fill", "100 20 m 180 20 180 180 100 180 c 20 180 20 20 100 20 c h f"},
    {"bezier loop even-odd", "30 30 m 250 60 -60 160 170 170 c 100 20 l h f*"},
    {"bezier stroke", "10 w 30 30 m 60 190 140 10 170 170 c S"},
    {"butt cap", "14 w 0 J 40 100 m 160 120 l S"},
    {"round cap", "14 w 1 J 40 100 m 160 120 l S"},
    {"square cap", "14 w 2 J 40 100 m 160 120 l S"},
    {"miter join", "12 w 0 j 10 M 40 40 m 100 170 l 160 40 l S"},
    {"miter limit bevels", "12 w 0 j 1.5 M 30 40 m 100 170 l 170 40 l S"},
    {"sharp miter", "6 w 0 j 20 M 20 60 m 180 90 l 20 120 l S"},
    {"round join", "12 w 1 j 40 40 m 100 170 l 160 40 l S"},
    {"bevel join", "12 w 2 j 40 40 m 100 170 l 160 40 l S"},
    {"closed square stroke", "9 w 0 j 40 40 120 120 re S"},
    {"dash", "4 w [12 6] 0 d 20 100 m 180 100 l S"},
    {"dash phase", "4 w [12 6] 9 d 20 60 m 180 140 l S"},
    {"dash odd array", "5 w [10] 0 d 30 30 m 170 170 l S"},
    {"dashed square", "3 w [20 7] 5 d 40 40 120 120 re S"},
    {"dash round caps", "8 w 1 J [0 16] 0 d 20 100 m 180 100 l S", kMinDash},
    {"star even-odd", "100 190 m 153 10 l 10 120 l 190 120 l 47 10 l h f*"},
    {"star nonzero", "100 190 m 153 10 l 10 120 l 190 120 l 47 10 l h f"},
    {"hairline", "0 w 20 20 m 180 150 l S", kMinWidth},
    {"thin line", "0.5 w 20 150 m 180 30 l S", kMinWidth},
    {"rect clip", "40 40 120 120 re W n 0 0 m 200 200 l 200 0 l h f"},
    {"triangle clip", "100 10 m 190 190 l 10 190 l h W n 20 20 160 160 re f"},
    {"even-odd clip", "100 190 m 153 10 l 10 120 l 190 120 l 47 10 l h W* n 0 0 200 200 re f"},
    {"clipped stroke", "30 30 140 140 re W n 16 w 1 J 10 100 m 190 120 l S"},
};

// ---------------------------------------------------------------------------------------------
// The engine side: a small reader of the content operators the cases use.

class CPainter {
public:
    // PDF counts y upwards from the bottom edge and the surface has row 0 on top, so the matrix
    // maps y to 200 - y: y = 20 lands at 180.
    CPainter() : m_surface(kSize, kSize), m_device(1, 0, 0, -1, 0, kSize) {}

    // Operands precede their operator, so numbers pile up in args until a word hands them to
    // Operator(). The dash array is kept apart: in "[12 6] 9 d" the tokens "[12" and "6]" fill
    // array, and 9 lands in args as the phase.
    void Run(const std::string& content) {
        std::istringstream in(content);
        std::string tok;
        std::vector<double> args, array;
        bool inArray = false;
        while (in >> tok) {
            if (tok == "[") {
                inArray = true;
                array.clear();
            } else if (tok == "]") {
                inArray = false;
            } else if (tok[0] == '[' || tok.back() == ']') {
                // "[12" or "6]" forms
                std::string t = tok;
                if (t[0] == '[') {
                    inArray = true;
                    array.clear();
                    t = t.substr(1);
                }
                // Tested after the opening bracket is gone, because "[10]" is one token that both
                // opens and closes: "10]" remains, then "10".
                bool close = !t.empty() && t.back() == ']';
                if (close)
                    t.pop_back();
                // "[]" leaves an empty string, on which std::stod would throw.
                if (!t.empty())
                    array.push_back(std::stod(t));
                if (close)
                    inArray = false;
            } else if (isdigit(static_cast<unsigned char>(tok[0])) || tok[0] == '-' || tok[0] == '.') {
                (inArray ? array : args).push_back(std::stod(tok));
            } else {
                Operator(tok, args, array);
                args.clear();
            }
        }
    }

    const CCoverageSurface& Surface() const { return m_surface; }

private:
    // Operands are read by index, so a must hold as many numbers as the operator takes. State such
    // as width or dash lasts until it is set again.
    void Operator(const std::string& op, const std::vector<double>& a, const std::vector<double>& dash) {
        if (op == "m")
            m_path.MoveTo(a[0], a[1]);
        else if (op == "l")
            m_path.LineTo(a[0], a[1]);
        else if (op == "c")
            m_path.Bezier3To(a[0], a[1], a[2], a[3], a[4], a[5]);
        else if (op == "h")
            m_path.ClosePath();
        else if (op == "re")
            m_path.AddRectangle(a[0], a[1], a[2], a[3]);
        else if (op == "w")
            m_width = a[0];
        else if (op == "J")
            m_cap = static_cast<int>(a[0]);
        else if (op == "j")
            m_join = static_cast<int>(a[0]);
        else if (op == "M")
            m_miter = a[0];
        else if (op == "d") {
            m_dash = dash;
            m_phase = a[0];
        } else if (op == "W" || op == "W*") {
            // W changes nothing yet: the operator that ends the path still paints under the old
            // clip, and the new one applies from the next path on.
            m_clipPending = true;
            m_clipPendingEvenOdd = op == "W*";
        } else if (op == "f" || op == "f*") {
            Fill(op == "f*");
        } else if (op == "S") {
            Stroke();
        }
        if (op == "f" || op == "f*" || op == "S" || op == "n") {
            // The clip is built from m_path, so this has to run before Clear(), and after the
            // painting above.
            if (m_clipPending)
                SetClip();
            m_path.Clear();
        }
    }

    void Flattened(CPathStream& out) {
        CCurveConverter curves(&m_path, 1.0);
        CVertexTransformer device(&curves, m_device);
        out.Assign(&device);
    }

    // The first clip is stored as it is; a later one is intersected with the stored one, so the
    // clip can only shrink. m_clip and m_clipEvenOdd describe one area and change together.
    void SetClip() {
        m_clipPending = false;
        CPathStream flat;
        Flattened(flat);
        CFillPath area(flat);
        if (!m_hasClip) {
            m_clip.Assign(&area);
            m_clipEvenOdd = m_clipPendingEvenOdd;
            m_hasClip = true;
            return;
        }
        CPathStream out;
        unsigned char eo = 0;
        CPathIntersector().Intersect(area, m_clipPendingEvenOdd, m_clip, m_clipEvenOdd, out, 0, eo);
        m_clip.Assign(&out);
        m_clipEvenOdd = eo != 0;
    }

    // Expects a path in device space, as m_clip is. Clipping works on the geometry: the
    // intersection of path and clip is filled, under the rule it reports in eo. A failing
    // ASSERT_TRUE returns from this function only, so the test goes on with the path unpainted.
    void Paint(CPathStream& device, bool evenOdd) {
        if (m_hasClip) {
            CPathStream out;
            unsigned char eo = 0;
            ASSERT_TRUE(CPathIntersector().Intersect(device, evenOdd, m_clip, m_clipEvenOdd, out, 0, eo));
            rentest::Fill(m_surface, out, eo != 0);
        } else {
            rentest::Fill(m_surface, device, evenOdd);
        }
    }

    void Fill(bool evenOdd) {
        CPathStream flat;
        Flattened(flat);
        CFillPath area(flat);
        Paint(area, evenOdd);
    }

    // Curves are flattened, cut into dashes and then widened, so that a dash gets its own caps;
    // the flip comes last and the finished outline goes to Paint().
    void Stroke() {
        // One device pixel is one unit here: the minimum dash length and stroke width.
        CCurveConverter curves(&m_path, 1.0);
        CDashConverter dasher(&curves, 1.0);
        // Without a d operator m_dash is empty and the count 0, which gives a solid line.
        dasher.SetDash(m_dash.data(), static_cast<int>(m_dash.size()), m_phase);
        // A miter tip lies at most half the width times the miter limit from its corner; this is
        // twice that, plus 2. With 10 w and the default limit 10 it is 102, so the box runs from
        // -102 to 302. Too small a box could drop a dash whose cap or join still reaches the page.
        const double reach = std::max(m_width, 1.0) * std::max(m_miter, 1.0) + 2;
        dasher.SetVisibleBox(BSE::CRect(-reach, -reach, kSize + reach, kSize + reach));
        CStrokeConverter stroker(&dasher, 1.0);
        stroker.SetLineWidth(std::max(m_width, 1.0));
        stroker.SetLineCap(m_cap);
        stroker.SetLineJoin(m_join);
        stroker.SetMiterLimit(m_miter);
        CVertexTransformer device(&stroker, m_device);
        CPathStream outline(device);
        // Nonzero, so that places where the outline overlaps itself stay filled; even-odd would
        // leave holes there.
        Paint(outline, false);
    }

    CCoverageSurface m_surface;
    BSE::CTransformMatrix m_device;
    CPathStream m_path;
    // These defaults, with those for cap and join, are PDF's initial graphics state, so a case
    // that leaves one unset means the same to the peers.
    double m_width = 1, m_miter = 10, m_phase = 0;
    int m_cap = 0, m_join = 0;
    std::vector<double> m_dash;
    bool m_clipPending = false, m_clipPendingEvenOdd = false;
    bool m_hasClip = false, m_clipEvenOdd = false;
    CPathStream m_clip;
};

// ---------------------------------------------------------------------------------------------
// The peer side

std::string WritePdf(const std::string& dir, int index, const std::string& content) {
    const std::string stream = "0 g 0 G\n" + content + "\n";
    // The position gives the object number: objects[0] is written as "1 0 obj", so the references
    // 2 0 R, 3 0 R and 4 0 R depend on this order.
    std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + std::to_string(kSize) + " " + std::to_string(kSize) +
            "] /Contents 4 0 R /Resources << >> >>",
        "<< /Length " + std::to_string(stream.size()) + " >>\nstream\n" + stream + "endstream",
    };
    std::string pdf = "%PDF-1.4\n";
    std::vector<size_t> offsets;
    for (size_t i = 0; i < objects.size(); ++i) {
        // Taken before the object is appended, as the xref table needs the byte where it begins;
        // the first is 9, the length of the header line.
        offsets.push_back(pdf.size());
        pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const size_t xref = pdf.size();
    pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (size_t off : offsets) {
        char line[32];
        // An xref entry must be exactly 20 bytes: 10 digits, a space, 5 digits, a space, the
        // letter and a two-byte line end, here space and newline.
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", off);
        pdf += line;
    }
    pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    const std::string path = dir + "/case" + std::to_string(index) + ".pdf";
    // Binary mode keeps the offsets and /Length true. The temporary stream closes at the end of
    // the statement, so the file is complete on return.
    std::ofstream(path, std::ios::binary) << pdf;
    return path;
}

// A binary PGM (P5) of kSize × kSize, or empty.
std::vector<uint8_t> ReadPgm(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    int w = 0, h = 0, max = 0;
    // Another size or depth counts as a failed read, so Differing() gets images of equal size.
    if (!(in >> magic >> w >> h >> max) || magic != "P5" || w != kSize || h != kSize || max != 255)
        return {};
    // A single whitespace byte ends the header. Skipping more would eat pixels that happen to have
    // the value of a space or newline.
    in.get();
    std::vector<uint8_t> pixels(size_t(w) * h);
    in.read(reinterpret_cast<char*>(pixels.data()), static_cast<std::streamsize>(pixels.size()));
    return in ? pixels : std::vector<uint8_t>();
}

// A difference of 32 does not count, 33 does; 0.5% of the 40000 pixels is 200. The vectors must
// have equal size and not be empty, as a.size() bounds the loop and is the divisor.
double Differing(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    size_t n = 0;
    for (size_t i = 0; i < a.size(); ++i)
        n += std::abs(int(a[i]) - int(b[i])) > 32;
    return 100.0 * double(n) / double(a.size());
}

bool HaveTools() {
    return std::system("command -v mutool >/dev/null 2>&1 && command -v pdftoppm >/dev/null 2>&1") == 0;
}

// The peers render the whole table first, then the engine paints and is compared case by case.
// Limits use EXPECT, so one bad case does not hide later ones, while an unreadable peer image ends
// the test.
TEST(Peers, CoverageAgreesWithMutoolAndPdftoppm) {
    if (!HaveTools())
        GTEST_SKIP() << "mutool or pdftoppm not installed";
    char tmpl[] = "/tmp/pdfa-render-peers-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    const std::string dir = tmpl;
    const int count = static_cast<int>(sizeof kCases / sizeof kCases[0]);
    // Both peers render every case in one shell run, in the background of each other.
    std::string script;
    for (int i = 0; i < count; ++i) {
        const std::string pdf = WritePdf(dir, i, kCases[i].content);
        const std::string base = dir + "/case" + std::to_string(i);
        script += "mutool draw -q -A 8 -r 72 -c gray -o " + base + "-mu.pgm " + pdf + " 1 2>/dev/null & ";
        // -singlefile leaves out the page number, so the output is named base + "-pp.pgm".
        script += "pdftoppm -gray -r 72 -singlefile " + pdf + " " + base + "-pp 2>/dev/null & ";
        // Waiting after every fourth case keeps at most eight renderers running at a time.
        if (i % 4 == 3)
            script += "wait; ";
    }
    script += "wait";
    // A plain wait returns 0 whatever its jobs returned, so a renderer's failure shows up below as
    // an empty image.
    ASSERT_EQ(std::system(script.c_str()), 0);

    std::printf("%-24s %9s %9s %9s\n", "case", "mutool%", "pdftoppm%", "peers%");
    std::vector<std::string> disagreeing, byDesign;
    for (int i = 0; i < count; ++i) {
        const std::string base = dir + "/case" + std::to_string(i);
        const auto mu = ReadPgm(base + "-mu.pgm");
        const auto pp = ReadPgm(base + "-pp.pgm");
        ASSERT_FALSE(mu.empty()) << kCases[i].name;
        ASSERT_FALSE(pp.empty()) << kCases[i].name;
        CPainter painter;
        painter.Run(kCases[i].content);
        // Coverage 255 is full black ink, which is gray 0 in the peers' images.
        std::vector<uint8_t> ours(painter.Surface().Pixels());
        for (uint8_t& v : ours)
            v = static_cast<uint8_t>(255 - v);
        const double dMu = Differing(ours, mu), dPp = Differing(ours, pp), dPeers = Differing(mu, pp);
        std::printf("%-24s %9.3f %9.3f %9.3f\n", kCases[i].name, dMu, dPp, dPeers);
        // Tested before dPeers, so such a case is held to both peers at 1.5%, or 600 pixels, even
        // where they disagree.
        if (kCases[i].byDesign) {
            byDesign.push_back(std::string(kCases[i].name) + ": " + kCases[i].byDesign);
            EXPECT_LE(std::max(dMu, dPp), 1.5) << kCases[i].name;
        } else if (dPeers > 0.5) {
            // The peers disagree with each other: we must agree with one of them.
            disagreeing.push_back(kCases[i].name);
            EXPECT_LE(std::min(dMu, dPp), 0.5) << kCases[i].name;
        } else {
            EXPECT_LE(dMu, 0.5) << kCases[i].name << " against mutool";
            EXPECT_LE(dPp, 0.5) << kCases[i].name << " against pdftoppm";
        }
        // rmdir() at the end needs an empty directory.
        std::remove((base + "-mu.pgm").c_str());
        std::remove((base + "-pp.pgm").c_str());
        std::remove((base + ".pdf").c_str());
    }
    for (const auto& name : disagreeing)
        std::printf("peers disagree: %s\n", name.c_str());
    for (const auto& name : byDesign)
        std::printf("differs by design: %s\n", name.c_str());
    ::rmdir(dir.c_str());
}

} // namespace
