// "pdfdm info" and "pdfdm remake" against the peers: boxes and Rotate as pdfinfo reads them,
// image compressions as pdfimages lists them, and shadings re-created through the factories of
// a new document rendered by pdftoppm exactly as the originals. Corpus files run in parallel;
// under the sanitizers a fixed subset runs.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "../common/corpus_files.h"
#include "../pdf/objects/reader_test_util.h"
#include "../pdf/objects/tool_test_util.h"

namespace {

// Every eighth corpus file runs under the sanitizers, every second one otherwise.
constexpr size_t kSanitizedStride = 8;
// Limits the pages pdfinfo is asked for in each file. The tool may list more, but only pages
// pdfinfo reported are compared.
constexpr int kMaxPages = 8;

// Every external program goes through here, so a hanging tool or peer is limited to 30 seconds
// instead of blocking the whole run.
tooltest::SProcess Exec(const std::vector<std::string>& argv) {
    tooltest::SProcessLimits limits;
    limits.m_nSeconds = 30;
    return tooltest::RunProcess(argv, limits);
}

std::vector<std::string> CorpusPdfs() {
    std::vector<std::string> files;
    for (const std::string& f : corpustest::CorpusFiles({"/corpus/samples", "/corpus/verapdf"}, true, ".pdf"))
        files.push_back(f);
    return tooltest::kSanitized ? corpustest::EveryNth(files, kSanitizedStride) : corpustest::EveryNth(files, 2);
}

// page -> "rot R media ... crop ... bleed ... trim ... art ..." with two decimals.
std::map<int, std::string> PdfinfoBoxes(const std::string& out) {
    // The lines for one page arrive one box at a time, so they are first gathered by page and key
    // and joined only at the end in a fixed order.
    std::map<int, std::map<std::string, std::string>> pages;
    std::istringstream in(out);
    std::string line;
    while (std::getline(in, line)) {
        int page = 0;
        char key[32] = {};
        double a, b, c, d;
        // Six conversions mean a complete box line. A "rot" line also begins to match, with "rot"
        // as its key, but yields only three values and therefore falls through to the second
        // pattern.
        if (std::sscanf(line.c_str(), "Page %d %31[A-Za-z]: %lf %lf %lf %lf", &page, key, &a, &b, &c, &d) == 6) {
            char sz[128];
            // Adding 0.0 turns a negative zero into a plain zero, which would otherwise print as
            // "-0.00" and differ from "0.00". ToolBoxes does the same, since the two results are
            // compared as text.
            std::snprintf(sz, sizeof sz, "%.2f %.2f %.2f %.2f", a + 0.0, b + 0.0, c + 0.0, d + 0.0);
            pages[page][key] = sz;
        } else if (std::sscanf(line.c_str(), "Page %d rot: %lf", &page, &a) == 2) {
            pages[page]["rot"] = std::to_string(static_cast<int>(a));
        }
    }
    std::map<int, std::string> result;
    // A box that pdfinfo did not print becomes an empty text here, so the page still gets a line
    // and the gap shows up as a difference.
    for (auto& [page, m] : pages)
        result[page] = "rot " + m["rot"] + " media " + m["MediaBox"] + " crop " + m["CropBox"] + " bleed " +
                       m["BleedBox"] + " trim " + m["TrimBox"] + " art " + m["ArtBox"];
    return result;
}

// Brings the tool's one line per page into exactly the text PdfinfoBoxes builds. The labels, their
// order and the number format must stay the same in both functions.
std::map<int, std::string> ToolBoxes(const std::string& out) {
    std::map<int, std::string> result;
    std::istringstream in(out);
    std::string line;
    while (std::getline(in, line)) {
        int page = 0, rot = 0;
        double v[20];
        // 22 conversions are the page, the rotation and five boxes of four numbers. Lines of other
        // kinds, and incomplete ones, are passed over.
        if (std::sscanf(line.c_str(),
                        "page %d rotate %d media %lf %lf %lf %lf crop %lf %lf %lf %lf bleed %lf %lf %lf %lf "
                        "trim %lf %lf %lf %lf art %lf %lf %lf %lf",
                        &page, &rot, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &v[7], &v[8], &v[9], &v[10],
                        &v[11], &v[12], &v[13], &v[14], &v[15], &v[16], &v[17], &v[18], &v[19]) != 22)
            continue;
        // Formats the four numbers starting at index i, so the boxes begin at 0, 4, 8, 12 and 16.
        auto box = [&](int i) {
            char sz[128];
            std::snprintf(sz, sizeof sz, "%.2f %.2f %.2f %.2f", v[i] + 0.0, v[i + 1] + 0.0, v[i + 2] + 0.0,
                          v[i + 3] + 0.0);
            return std::string(sz);
        };
        // Rotation is brought into 0 to 359. The extra 360 is needed because % keeps the sign in
        // C++: -90 gives -90, then 270, and 450 gives 90.
        result[page] = "rot " + std::to_string(((rot % 360) + 360) % 360) + " media " + box(0) + " crop " + box(4) +
                       " bleed " + box(8) + " trim " + box(12) + " art " + box(16);
    }
    return result;
}

TEST(PdfModelTool, BoxesAndRotateAsPdfinfoReadsThem) {
    const std::vector<std::string> files = CorpusPdfs();
    // Guards against passing on an empty or unmounted corpus, and holds for the thinned-out list
    // under the sanitizers too.
    ASSERT_GT(files.size(), 20u);
    // The workers only collect their findings under this lock. They are reported after the
    // parallel loop, one failure per file.
    std::mutex mutex;
    std::vector<std::string> failures;
    tooltest::ForEachParallel(files.size(), [&](size_t i) {
        const tooltest::SProcess peer =
            Exec({"/usr/bin/pdfinfo", "-box", "-f", "1", "-l", std::to_string(kMaxPages), files[i]});
        // A file the peer cannot read gives nothing to compare with and is left out.
        if (peer.m_nExit != 0)
            return;
        const tooltest::SProcess tool = Exec({tooltest::ToolPath("pdfdm"), "info", files[i]});
        // The tool's exit code is not looked at. If it fails and prints nothing, the map is empty
        // and every page pdfinfo listed becomes a difference.
        std::map<int, std::string> expected = PdfinfoBoxes(peer.m_out), got = ToolBoxes(tool.m_out);
        std::string problem;
        // Runs over the peer's pages only. Indexing a page the tool did not list yields an empty
        // text, which counts as a mismatch.
        for (auto& [page, boxes] : expected)
            if (got[page] != boxes)
                problem += "\n  page " + std::to_string(page) + " pdfinfo: " + boxes + "\n  page " +
                           std::to_string(page) + " pdfdm:   " + got[page];
        if (!problem.empty()) {
            std::lock_guard<std::mutex> lock(mutex);
            failures.push_back(files[i] + problem);
        }
    });
    for (const std::string& f : failures)
        ADD_FAILURE() << f;
}

// Translates a PDF filter name into the word pdfimages uses in its "enc" column. Filters without a
// format of their own there, such as FlateDecode, all read "image".
std::string Enc(const std::string& filter) {
    if (filter == "DCTDecode")
        return "jpeg";
    if (filter == "JPXDecode")
        return "jpx";
    if (filter == "JBIG2Decode")
        return "jbig2";
    if (filter == "CCITTFaxDecode")
        return "ccitt";
    return "image";
}

TEST(PdfModelTool, ImageCompressionsAsPdfimagesListsThem) {
    const std::vector<std::string> files = CorpusPdfs();
    std::mutex mutex;
    std::vector<std::string> failures;
    // Counts the comparisons really made, so that the test cannot pass by skipping every file.
    // Atomic because the workers raise it without the lock.
    std::atomic<int> nCompared{0};
    tooltest::ForEachParallel(files.size(), [&](size_t i) {
        const tooltest::SProcess peer = Exec({"/usr/bin/pdfimages", "-list", files[i]});
        if (peer.m_nExit != 0)
            return;
        const tooltest::SProcess tool = Exec({tooltest::ToolPath("pdfdm"), "info", files[i]});
        std::map<int, std::string> ours;
        std::istringstream in(tool.m_out);
        std::string line;
        while (std::getline(in, line)) {
            int obj = 0;
            char filter[64] = {};
            // The width 63 leaves room for the closing zero in the 64 characters of filter.
            if (std::sscanf(line.c_str(), "image %d compression %63s", &obj, filter) == 2)
                ours[obj] = Enc(filter);
        }
        std::istringstream list(peer.m_out);
        std::string problem;
        while (std::getline(list, line)) {
            std::istringstream fields(line);
            // The columns of the listing split at white space: 0 is the page, 2 the type, 8 the
            // encoding, 10 the object number and 11 the generation. The header and the dashed rule
            // below it are told apart by their first field.
            std::vector<std::string> f;
            for (std::string s; fields >> s;)
                f.push_back(s);
            // Mask rows name the object of the image they belong to.
            if (f.size() < 12 || f[0] == "page" || f[0][0] == '-' || f[2] != "image")
                continue;
            // atoi gives 0 for text without leading digits, which is how an image without an
            // object number is recognised.
            const int obj = std::atoi(f[10].c_str());
            if (obj == 0)
                continue; // inline image
            ++nCompared;
            // count is asked first, because indexing the map would insert an empty entry and make
            // a missing image look listed.
            if (ours.count(obj) == 0 || ours[obj] != f[8])
                problem += "\n  object " + std::to_string(obj) + " pdfimages " + f[8] + " pdfdm " +
                           (ours.count(obj) ? ours[obj] : "missing");
        }
        if (!problem.empty()) {
            std::lock_guard<std::mutex> lock(mutex);
            failures.push_back(files[i] + problem);
        }
    });
    // The sanitized run sees far fewer files, so it is held to a lower minimum.
    EXPECT_GT(nCompared.load(), tooltest::kSanitized ? 2 : 10);
    for (const std::string& f : failures)
        ADD_FAILURE() << f;
}

// Shadings written by the test, re-created by the tool ------------------------------------------------

std::string Stream(const std::string& dict, const std::string& data) {
    // Length counts the data alone. The line break before "endstream" lies outside it.
    return "<< " + dict + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
}

// Takes byte values from 0 to 255. Those above 127 may become negative as char but keep their bit
// pattern, so 255 is written as the byte FF.
std::string Bytes(std::initializer_list<int> values) {
    std::string s;
    for (int v : values)
        s += static_cast<char>(v);
    return s;
}

// One page (100 x 100 unless given) painting with the content over the resources; the extra objects from 6 on.
std::string ShadingPdf(const std::string& content, const std::string& resources, const std::vector<std::string>& extra,
                       const std::string& mediaBox = "[0 0 100 100]") {
    // Five bodies come first, the last an empty dictionary that only holds number 5, so the extra
    // objects start at 6. The references in the shading cases and the numbering in CJsonToPdf both
    // depend on that.
    std::vector<std::string> bodies = {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                       "<< /Type /Page /Parent 2 0 R /MediaBox " + mediaBox + " /Resources " + resources +
                                           " /Contents 4 0 R >>",
                                       Stream("", content), "<< >>"};
    bodies.insert(bodies.end(), extra.begin(), extra.end());
    return readertest::MakePdf(bodies);
}

const std::string kRedBlue = "<< /FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [0 0 1] /N 1 >>";
// Three samples of three bytes: red at 0, green at 0.5 and blue at 1.
const std::string kSampled =
    Stream("/FunctionType 0 /Domain [0 1] /Range [0 1 0 1 0 1] /Size [3] /BitsPerSample 8",
           Bytes({255, 0, 0, 0, 255, 0, 0, 0, 255}));
// Calls object 7 for both halves of the domain. The second Encode pair runs backwards, so with
// kRedBlue as object 7 the colour goes from red to blue at 0.5 and back to red.
const std::string kStitching = "<< /FunctionType 3 /Domain [0 1] /Functions [7 0 R 7 0 R] /Bounds [0.5] "
                               "/Encode [0 1 1 0] >>";

// The name serves both as the stem of the files written for the case and as the label in a
// failure.
struct SShadingCase {
    const char* szName;
    std::string pdf;
};

std::vector<SShadingCase> ShadingCases() {
    // The shading is the first extra object, hence 6 0 R. What it refers to follows in order as 7
    // and 8, so reordering the extras of a case breaks its references.
    const std::string sh = "<< /Shading << /Sh0 6 0 R >> >>";
    const std::string paint = "/Sh0 sh";
    std::vector<SShadingCase> cases;
    cases.push_back({"axial-sampled-extend",
                     ShadingPdf(paint, sh,
                                {"<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [20 20 80 80] /Function 7 0 R "
                                 "/Extend [true true] >>",
                                 kSampled})});
    // Object 8 is the stitching function and it calls object 7, so both must be present in this
    // order. Only the outer circle is extended, which leaves the inside of the radius 5 circle
    // unpainted, and the BBox cuts the result to 10 to 90.
    cases.push_back({"radial-stitching-background",
                     ShadingPdf("q 0 0 100 100 re W n /Sh0 sh Q 0 0 0 rg", sh,
                                {"<< /ShadingType 3 /ColorSpace /DeviceRGB /Coords [50 50 5 50 50 40] /Function 8 0 R "
                                 "/Extend [false true] /BBox [10 10 90 90] >>",
                                 kRedBlue, kStitching})});
    // Background applies when a shading is used as a pattern, not with the sh operator, so this
    // case fills a rectangle. The pattern matrix moves the axis from 0..50 to 25..75, and the
    // strips on both sides show the green background.
    cases.push_back({"pattern-background",
                     ShadingPdf("/Pattern cs /P0 scn 0 0 100 100 re f", "<< /Pattern << /P0 8 0 R >> >>",
                                {"<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 50 0] /Function 7 0 R "
                                 "/Background [0 1 0] >>",
                                 kRedBlue,
                                 "<< /Type /Pattern /PatternType 2 /Shading 6 0 R /Matrix [1 0 0 1 25 0] >>"})});
    // The Matrix stretches the unit square over the page. The function leaves x and y on the stack
    // and pushes 0.5, giving red, green and blue: the point (50, 25) is painted as 0.5, 0.25, 0.5.
    cases.push_back({"function-based",
                     ShadingPdf(paint, sh,
                                {"<< /ShadingType 1 /ColorSpace /DeviceRGB /Domain [0 1 0 1] "
                                 "/Matrix [100 0 0 100 0 0] /Function 7 0 R >>",
                                 Stream("/FunctionType 4 /Domain [0 1 0 1] /Range [0 1 0 1 0 1]", "{ 0.5 }")})});
    // Two functions in a row: object 7 gives the tint along the axis, object 8 turns the tint into
    // CMYK. Halfway, at x 50, the tint 0.5 becomes 0, 0.25, 0.5, 0.
    cases.push_back({"separation-tint",
                     ShadingPdf(paint, sh,
                                {"<< /ShadingType 2 /ColorSpace [/Separation /Spot /DeviceCMYK 8 0 R] "
                                 "/Coords [0 0 100 0] /Function 7 0 R >>",
                                 "<< /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1 >>",
                                 "<< /FunctionType 2 /Domain [0 1] /C0 [0 0 0 0] /C1 [0 0.5 1 0] /N 1 >>"})});
    // Object 7 gives two components, t and 1 - t. The tint transform leaves them in place and
    // pushes a zero for blue, so t 0.25 is painted as RGB 0.25, 0.75, 0.
    cases.push_back({"nchannel-tint",
                     ShadingPdf(paint, sh,
                                {"<< /ShadingType 2 /ColorSpace [/DeviceN [/A /B] /DeviceRGB 8 0 R] "
                                 "/Coords [0 0 100 100] /Function 7 0 R >>",
                                 "<< /FunctionType 2 /Domain [0 1] /C0 [0 1] /C1 [1 0] /N 1 >>",
                                 Stream("/FunctionType 4 /Domain [0 1 0 1] /Range [0 1 0 1 0 1]",
                                        "{ 0 }")})});
    // The colours are interpolated in Lab, with negative a and b values that the Range entry has
    // to admit. At t 0.5 the function gives L 50, a 5 and b -5.
    cases.push_back({"lab",
                     ShadingPdf(paint, sh,
                                {"<< /ShadingType 2 /ColorSpace [/Lab << /WhitePoint [0.9505 1 1.089] "
                                 "/Range [-100 100 -100 100] >>] /Coords [0 0 100 0] /Function 7 0 R >>",
                                 "<< /FunctionType 2 /Domain [0 1] /C0 [20 -50 30] /C1 [80 60 -40] /N 1 >>"})});
    // Each vertex takes four bytes: flag, x, y and a single colour component. The coordinates
    // decode to themselves, giving a triangle at (10, 10), (90, 10) and (50, 90). Flag 0 marks the
    // start of a new triangle.
    cases.push_back({"indexed-mesh",
                     ShadingPdf(paint, sh,
                                {Stream("/ShadingType 4 /ColorSpace [/Indexed /DeviceRGB 1 <ff000000ff00>] "
                                        "/BitsPerCoordinate 8 /BitsPerComponent 8 /BitsPerFlag 8 "
                                        "/Decode [0 255 0 255 0 1]",
                                        Bytes({0, 10, 10, 0, 0, 90, 10, 1, 0, 50, 90, 1}))})});
    // Six bytes per vertex: flag, x, y and the three colour components. Decode maps 0..255 to
    // 0..100, so the corners are (0, 0) in red, (100, 0) in green and about (50, 100) in blue.
    cases.push_back({"free-mesh",
                     ShadingPdf(paint, sh,
                                {Stream("/ShadingType 4 /ColorSpace /DeviceRGB /BitsPerCoordinate 8 "
                                        "/BitsPerComponent 8 /BitsPerFlag 8 /Decode [0 100 0 100 0 1 0 1 0 1]",
                                        Bytes({0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 255, 0, 0, 128, 255, 0, 0, 255}))})});
    // A lattice has no flags, so a vertex is x, y and one parameter that object 7 turns into a
    // colour. Two rows of two vertices carry the parameters 0, 1, about 0.5 and 1.
    cases.push_back({"lattice-function",
                     ShadingPdf(paint, sh,
                                {Stream("/ShadingType 5 /ColorSpace /DeviceRGB /BitsPerCoordinate 8 "
                                        "/BitsPerComponent 8 /VerticesPerRow 2 /Decode [0 100 0 100 0 1] "
                                        "/Function 7 0 R",
                                        Bytes({0, 0, 0, 255, 0, 255, 0, 255, 128, 255, 255, 255})),
                                 kRedBlue})});
    // One patch: a flag byte, twelve boundary points and four corner colours, 1 + 24 + 12 = 37
    // bytes.
    std::string coons = Bytes({0});
    // The boundary runs from the lower left corner up the left edge and on around the square. The
    // control points sit at thirds of each edge (85 and 170 of 255), which makes the edges
    // straight.
    const int points[12][2] = {{0, 0},     {0, 85},   {0, 170},  {0, 255},   {85, 255},  {170, 255},
                               {255, 255}, {255, 170}, {255, 85}, {255, 0},   {170, 0},   {85, 0}};
    for (auto& p : points)
        coons += Bytes({p[0], p[1]});
    // Corner colours in the order the boundary reaches them: red lower left, green upper left,
    // blue upper right, yellow lower right.
    coons += Bytes({255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 0});
    cases.push_back({"coons",
                     ShadingPdf(paint, sh,
                                {Stream("/ShadingType 6 /ColorSpace /DeviceRGB /BitsPerCoordinate 8 "
                                        "/BitsPerComponent 8 /BitsPerFlag 8 /Decode [0 100 0 100 0 1 0 1 0 1]",
                                        coons)})});
    // A tensor patch has four inner control points between the boundary and the colours. 25 bytes
    // are the flag and the twelve points, so the new ones go in there; they too sit at thirds of
    // the square.
    std::string tensor = coons.substr(0, 25) + Bytes({85, 85, 85, 170, 170, 170, 170, 85}) + coons.substr(25);
    cases.push_back({"tensor",
                     ShadingPdf(paint, sh,
                                {Stream("/ShadingType 7 /ColorSpace /DeviceRGB /BitsPerCoordinate 8 "
                                        "/BitsPerComponent 8 /BitsPerFlag 8 /Decode [0 100 0 100 0 1 0 1 0 1]",
                                        tensor)})});
    return cases;
}

// A result of its own, so that callers can tell a comparison of two empty pages from a real
// difference. The built-in cases treat it as a failure, the corpus test only notes it.
const char* const kBlank = "pdftoppm paints nothing of the input";

// Writes the file, re-creates it with "pdfdm remake" and answers what differs between the
// pictures pdftoppm makes of the two ("" when nothing does).
std::string RemakeDifference(const std::filesystem::path& dir, const std::string& name, const std::string& pdf) {
    const std::string in = (dir / (name + ".pdf")).string();
    const std::string out = (dir / (name + "-out.pdf")).string();
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // the tool opens it.
    std::ofstream(in, std::ios::binary) << pdf;
    const tooltest::SProcess remake = Exec({tooltest::ToolPath("pdfdm"), "remake", in, out});
    if (remake.m_nExit != 0)
        return "remake exit " + std::to_string(remake.m_nExit) + ": " + remake.m_err;
    // The output must be sound as a file before its picture counts. qpdf also exits non-zero for
    // mere warnings, so those fail the case too.
    if (Exec({"/usr/bin/qpdf", "--check", out}).m_nExit != 0)
        return "qpdf --check fails on the output";
    const std::string a = (dir / (name + "-a")).string();
    const std::string b = (dir / (name + "-b")).string();
    // With -singlefile pdftoppm adds no page number to the name, so the pictures are the given
    // roots plus ".png".
    if (Exec({"/usr/bin/pdftoppm", "-r", "72", "-png", "-singlefile", in, a}).m_nExit != 0 ||
        Exec({"/usr/bin/pdftoppm", "-r", "72", "-png", "-singlefile", out, b}).m_nExit != 0)
        return "pdftoppm fails";
    // compare writes the number of differing pixels to its error output, and "null:" drops the
    // difference image. The 1% fuzz lets tiny rounding differences in a colour pass.
    const tooltest::SProcess cmp =
        Exec({"/usr/bin/compare", "-metric", "AE", "-fuzz", "1%", a + ".png", b + ".png", "null:"});
    // Keeps the text up to the first blank or line end. With neither present find_first_of gives
    // npos and the whole text remains.
    const std::string ae = cmp.m_err.substr(0, cmp.m_err.find_first_of(" \n"));
    if (ae != "0")
        return "compare -metric AE gives " + cmp.m_err;
    // The picture is not blank: the shading was painted at all.
    const tooltest::SProcess mean = Exec({"/usr/bin/convert", a + ".png", "-format", "%[fx:mean]", "info:"});
    // A mean of 1 is an all-white page. The first picture is enough here, as the two were just
    // found equal.
    if (std::atof(mean.m_out.c_str()) >= 0.999)
        return kBlank;
    return std::string();
}

TEST(PdfModelTool, RemakeKeepsThePictures) {
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("pdfdm_remake_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    // EXPECT rather than ASSERT, so one bad case neither hides the others nor skips removing the
    // directory.
    for (const SShadingCase& c : ShadingCases())
        EXPECT_EQ(RemakeDifference(dir, c.szName, c.pdf), "") << c.szName;
    std::filesystem::remove_all(dir);
}

} // namespace

namespace {

TEST(PdfModelTool, InfoEntriesAsPdfinfoShowsThem) {
    const std::vector<std::string> files = CorpusPdfs();
    // Only these six are compared. Other lines of pdfinfo, such as page counts, have no
    // counterpart in the information dictionary.
    static const char* const kKeys[] = {"Title", "Subject", "Keywords", "Author", "Creator", "Producer"};
    std::mutex mutex;
    std::vector<std::string> failures;
    std::atomic<int> nCompared{0};
    tooltest::ForEachParallel(files.size(), [&](size_t i) {
        // UTF-8 is asked for explicitly, as the texts are compared byte for byte with the tool's.
        const tooltest::SProcess peer = Exec({"/usr/bin/pdfinfo", "-enc", "UTF-8", files[i]});
        if (peer.m_nExit != 0)
            return;
        const tooltest::SProcess tool = Exec({tooltest::ToolPath("pdfdm"), "info", files[i]});
        std::map<std::string, std::string> ours, theirs;
        std::istringstream in(tool.m_out);
        std::string line;
        while (std::getline(in, line))
            if (line.compare(0, 5, "info ") == 0) {
                // The key starts after the five characters of "info ". For an entry without a
                // value there is no second space: space is npos, the length stays huge and substr
                // takes the rest of the line as the key.
                const size_t space = line.find(' ', 5);
                ours[line.substr(5, space - 5)] = space == std::string::npos ? "" : line.substr(space + 1);
            }
        std::istringstream list(peer.m_out);
        while (std::getline(list, line)) {
            // The first colon ends the key, so colons inside a value stay part of it.
            const size_t colon = line.find(':');
            if (colon == std::string::npos)
                continue;
            const size_t start = line.find_first_not_of(' ', colon + 1);
            std::string value = start == std::string::npos ? "" : line.substr(start);
            // Entry texts end at a zero character, which pdfinfo prints.
            value = value.substr(0, value.find('\0'));
            theirs[line.substr(0, colon)] = value;
        }
        std::string problem;
        for (const char* szKey : kKeys) {
            // An entry shown by only one side is not judged here; the test is about the text of
            // those both show.
            if (theirs.count(szKey) == 0 || ours.count(szKey) == 0)
                continue;
            const std::string& value = ours[szKey];
            // Values that run over lines or end in spaces are shown otherwise.
            if (value.find_first_of("\r\n") != std::string::npos || (!value.empty() && value.back() == ' '))
                continue;
            ++nCompared;
            if (value != theirs[szKey])
                problem += std::string("\n  ") + szKey + " pdfinfo '" + theirs[szKey] + "' pdfdm '" + value + "'";
        }
        if (!problem.empty()) {
            std::lock_guard<std::mutex> lock(mutex);
            failures.push_back(files[i] + problem);
        }
    });
    // So many entries have to be compared in the sanitized run as well.
    EXPECT_GT(nCompared.load(), 20);
    for (const std::string& f : failures)
        ADD_FAILURE() << f;
}

} // namespace

namespace {

// Function values as "pdfdm info" lists them against the dictionaries "qpdf --json" shows -------------

std::string NumberText(const std::string& s) {
    // Brings numbers written differently to one text: "1", "1.0" and "1.000000" all become "1",
    // and 0.33333333 becomes "0.333333". Whatever is not a number from start to end, such as a
    // name or a reference, comes back unchanged.
    char* pEnd = nullptr;
    const double d = std::strtod(s.c_str(), &pEnd);
    if (pEnd == s.c_str() || *pEnd != 0)
        return s;
    char sz[32];
    // Comparing with 0 catches negative zero too, which %g would print as "-0".
    std::snprintf(sz, sizeof sz, "%.6g", d == 0 ? 0.0 : d);
    return sz;
}

// Writes a JSON value in the form ListedValues gives to the tool's output. Arrays are handled
// recursively, with a space before each element but the first, so [0, 1.0] becomes "[0 1]".
std::string QpdfText(const tooltest::SJson& v) {
    if (v.m_type == tooltest::SJson::eNumber)
        return NumberText(v.m_text);
    if (v.m_type != tooltest::SJson::eArray)
        return v.m_text;
    std::string s = "[";
    for (const auto& e : v.m_elements)
        s += (s.size() > 1 ? " " : "") + QpdfText(e);
    return s + "]";
}

// "/Key value /Key [a b] ..." into key -> normalised value text.
std::map<std::string, std::string> ListedValues(std::istringstream& in) {
    // Reads on from where the caller left the stream, after the object and generation numbers. A
    // key without a value ends the reading, and a key that comes twice keeps its last value.
    std::map<std::string, std::string> values;
    std::string key, token;
    while (in >> key) {
        if (!(in >> token))
            break;
        std::string value;
        if (token[0] == '[') {
            std::vector<std::string> items;
            // The brackets stick to the first and last tokens: "[0" and "1]" give the items 0 and
            // 1. A single "[0]" opens and closes in one token, and "[]" leaves no item.
            token = token.substr(1);
            for (;;) {
                const bool bEnd = !token.empty() && token.back() == ']';
                if (bEnd)
                    token.pop_back();
                if (!token.empty())
                    items.push_back(token);
                // Also stops when the line ends before a closing bracket, keeping the items read
                // so far.
                if (bEnd || !(in >> token))
                    break;
            }
            // References stay "N G R".
            value = "[";
            for (size_t i = 0; i < items.size(); ++i) {
                // The numbers of a reference bypass NumberText, whose six significant digits would
                // change a large object number: 1234567 would become 1.23457e+06.
                if (i + 2 < items.size() && items[i + 2] == "R") {
                    value += (value.size() > 1 ? " " : "") + items[i] + " " + items[i + 1] + " R";
                    i += 2;
                } else {
                    value += (value.size() > 1 ? " " : "") + NumberText(items[i]);
                }
            }
            value += "]";
        } else {
            value = NumberText(token);
        }
        values[key] = value;
    }
    return values;
}

TEST(PdfModelTool, FunctionValuesAsQpdfShowsThem) {
    const std::vector<std::string> files = CorpusPdfs();
    std::mutex mutex;
    std::vector<std::string> failures;
    std::atomic<int> nCompared{0};
    tooltest::ForEachParallel(files.size(), [&](size_t i) {
        const tooltest::SProcess tool = Exec({tooltest::ToolPath("pdfdm"), "info", files[i]});
        std::vector<std::pair<std::string, std::map<std::string, std::string>>> listed;
        std::istringstream in(tool.m_out);
        for (std::string line; std::getline(in, line);) {
            std::istringstream fields(line);
            std::string word;
            int n = 0, g = 0;
            // Function lines with object number 0 have no object to look up in qpdf's output and
            // are passed over.
            if (!(fields >> word) || word != "function" || !(fields >> n >> g) || n == 0)
                continue;
            // The same key qpdf gives its objects, for example "obj:7 0 R".
            listed.emplace_back("obj:" + std::to_string(n) + " " + std::to_string(g) + " R", ListedValues(fields));
        }
        // Saves the qpdf run for files in which the tool lists no function to check.
        if (listed.empty())
            return;
        const tooltest::SProcess peer = Exec({"/usr/bin/qpdf", "--json=2", "--json-key=qpdf", files[i]});
        tooltest::SJson root;
        // Judged by whether the output can be read, not by the exit code, since qpdf also exits
        // non-zero for files it merely warns about.
        if (peer.m_out.empty() || !tooltest::CJsonReader(peer.m_out).Read(root))
            return;
        const tooltest::SJson* pQpdf = root.Find("qpdf");
        // In this JSON version "qpdf" is an array of two: a header first, then the objects by key.
        if (pQpdf == nullptr || pQpdf->m_elements.size() < 2)
            return;
        std::string problem;
        for (auto& [object, ours] : listed) {
            const tooltest::SJson* pObject = pQpdf->m_elements[1].Find(object.c_str());
            // Stream objects keep their dictionary under "stream" and "dict", the others directly
            // under "value". Sampled and calculator functions are streams, exponential and
            // stitching ones plain dictionaries.
            const tooltest::SJson* pStream = pObject ? pObject->Find("stream") : nullptr;
            const tooltest::SJson* pDict =
                pStream ? pStream->Find("dict") : pObject ? pObject->Find("value") : nullptr;
            if (pDict == nullptr || pDict->m_type != tooltest::SJson::eObject) {
                // An array of functions is accepted if the tool also calls it "array". Anything
                // else without a dictionary is a mismatch, and there are no entries left to
                // compare.
                if (pDict == nullptr || pDict->m_type != tooltest::SJson::eArray || ours["/FunctionType"] != "array")
                    problem += "\n  " + object + ": not a function dictionary in qpdf";
                continue;
            }
            // Answers an empty text for an absent entry, which the defaults below rely on.
            auto shown = [&](const char* szKey) -> std::string {
                const tooltest::SJson* p = pDict->Find(szKey);
                return p ? QpdfText(*p) : std::string();
            };
            // Entries the dictionary leaves out read as their defaults.
            std::map<std::string, std::string> theirs;
            for (const char* szKey : {"/FunctionType", "/Domain", "/Range", "/Size", "/BitsPerSample", "/Order",
                                      "/Encode", "/Decode", "/C0", "/C1", "/N", "/Bounds", "/Functions"})
                theirs[szKey] = shown(szKey);
            const std::string type = theirs["/FunctionType"];
            // Sampled functions: Order defaults to 1, Decode to the Range, and Encode to 0 up to
            // Size - 1 for each input. A Size of [4 5] gives "[0 3 0 4]". to_string writes
            // "3.000000", which NumberText shortens to "3".
            if (type == "0") {
                if (theirs["/Order"].empty())
                    theirs["/Order"] = "1";
                if (theirs["/Decode"].empty())
                    theirs["/Decode"] = theirs["/Range"];
                if (theirs["/Encode"].empty() && pDict->Find("/Size") != nullptr) {
                    std::string e = "[";
                    for (const auto& s : pDict->Find("/Size")->m_elements)
                        e += std::string(e.size() > 1 ? " " : "") + "0 " + NumberText(std::to_string(std::atof(s.m_text.c_str()) - 1));
                    theirs["/Encode"] = e + "]";
                }
            } else if (type == "2") {
                if (theirs["/C0"].empty())
                    theirs["/C0"] = "[0]";
                if (theirs["/C1"].empty())
                    theirs["/C1"] = "[1]";
            }
            if (type != "0" && type != "4" && theirs["/Range"].empty())
                theirs.erase("/Range"); // the model gives the outputs' count without bounds
            // Goes by what the tool lists. A key it lists but the dictionary lacks, with no
            // default filled in, meets an empty text and is reported.
            for (auto& [key, value] : ours) {
                if (theirs.count(key) == 0)
                    continue;
                ++nCompared;
                if (value != theirs[key])
                    problem += "\n  " + object + " " + key + " qpdf " + theirs[key] + " pdfdm " + value;
            }
        }
        if (!problem.empty()) {
            std::lock_guard<std::mutex> lock(mutex);
            failures.push_back(files[i] + problem);
        }
    });
    // The sanitized subset is too small to count on enough functions, so no minimum is set for it.
    if (!tooltest::kSanitized)
        EXPECT_GT(nCompared.load(), 10);
    for (const std::string& f : failures)
        ADD_FAILURE() << f;
}

} // namespace

namespace {

// The corpus's own shadings, each painted alone on a page and re-created by "pdfdm remake" -----------

// Objects of qpdf's JSON (streams decoded) written back as PDF bodies, numbered from 6 on in the
// order first met.
class CJsonToPdf {
public:
    // Only a reference to the objects is kept, so the parsed JSON must outlive the writer.
    explicit CJsonToPdf(const tooltest::SJson& objects) : m_objects(objects) {}
    // The body of the object (by its "N G R"), with what it refers to; false when it cannot be
    // written (missing objects, streams qpdf could not decode, too deep).
    bool Add(const std::string& reference) { return Reference(reference, 0).size() > 0 && m_bGood; }
    // The first body belongs to the first object added, so with one Add per writer the requested
    // object is always 6 0 R. The page resources built by the corpus test rely on that.
    const std::vector<std::string>& Bodies() const { return m_bodies; }

private:
    std::string Reference(const std::string& reference, int nDepth) {
        // An object met again gets the number it already has. That keeps shared objects shared and
        // also ends cycles, because the number is recorded before the body is built.
        const auto it = m_numbers.find(reference);
        if (it != m_numbers.end())
            return std::to_string(it->second) + " 0 R";
        const tooltest::SJson* pObject = m_objects.Find(("obj:" + reference).c_str());
        // The depth counts every nested value, arrays and dictionaries included, not only
        // references. The comma expression marks the whole result as failed and still returns
        // something printable.
        if (pObject == nullptr || nDepth > 8)
            return m_bGood = false, "null";
        // The number and an empty slot are taken first, since building the body may add further
        // objects behind it.
        const int n = 6 + static_cast<int>(m_bodies.size());
        m_numbers[reference] = n;
        m_bodies.emplace_back();
        std::string body;
        if (const tooltest::SJson* pStream = pObject->Find("stream")) {
            const tooltest::SJson* pDict = pStream->Find("dict");
            const tooltest::SJson* pData = pStream->Find("data");
            // A Filter still present means the data is still encoded. Writing it under a rebuilt
            // dictionary would give a wrong stream, so the object is given up.
            if (pDict == nullptr || pData == nullptr || pDict->Find("/Filter") != nullptr)
                return m_bGood = false, "null";
            const std::string data = tooltest::FromBase64(pData->m_text);
            body = "<<";
            // Length is written anew for the decoded data, and DecodeParms belonged to the filter
            // that is gone.
            for (const auto& [key, value] : pDict->m_members)
                if (key != "/Length" && key != "/DecodeParms")
                    body += " " + key + " " + Value(value, nDepth + 1);
            body += " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
        } else if (const tooltest::SJson* pValue = pObject->Find("value")) {
            body = Value(*pValue, nDepth + 1);
        }
        // Stored by index and not through a reference taken earlier, because nested objects may
        // have made the vector move its elements.
        m_bodies[static_cast<size_t>(n - 6)] = body;
        return std::to_string(n) + " 0 R";
    }
    std::string Value(const tooltest::SJson& v, int nDepth) {
        switch (v.m_type) {
        case tooltest::SJson::eString: {
            int n = 0, g = 0;
            char r = 0;
            // Strings in qpdf's JSON carry a "u:" or "b:" prefix, so a bare "7 0 R" can only be a
            // reference. It gets its new number on the way out.
            if (std::sscanf(v.m_text.c_str(), "%d %d %c", &n, &g, &r) == 3 && r == 'R')
                return Reference(v.m_text, nDepth);
            // Binary strings are in hexadecimal already and need only the angle brackets.
            if (v.m_text.compare(0, 2, "b:") == 0)
                return "<" + v.m_text.substr(2) + ">";
            if (v.m_text.compare(0, 2, "u:") == 0) {
                // Text goes out as hexadecimal as well, which spares escaping brackets and
                // backslashes: "A(" becomes <4128>.
                std::string hex = "<";
                for (unsigned char c : v.m_text.substr(2)) {
                    char sz[3];
                    std::snprintf(sz, sizeof sz, "%02x", c);
                    hex += sz;
                }
                return hex + ">";
            }
            return v.m_text; // a name
        }
        case tooltest::SJson::eArray: {
            std::string s = "[";
            for (const auto& e : v.m_elements)
                s += " " + Value(e, nDepth + 1);
            return s + " ]";
        }
        case tooltest::SJson::eObject: {
            std::string s = "<<";
            for (const auto& [key, value] : v.m_members)
                s += " " + key + " " + Value(value, nDepth + 1);
            return s + " >>";
        }
        default:
            // The remaining types, numbers among them, are written with the text the reader kept
            // for them.
            return v.m_text;
        }
    }

    const tooltest::SJson& m_objects;
    // From the original "N G R" to the number in the new file.
    std::map<std::string, int> m_numbers;
    std::vector<std::string> m_bodies;
    // Once false it stays false: a single part that cannot be written spoils the object that
    // refers to it.
    bool m_bGood = true;
};

TEST(PdfModelTool, RemakeKeepsTheCorpusShadings) {
    // The corpus's shadings sit in forms and soft masks, which remake does not carry: each
    // shading pattern, and each shading no pattern holds, is painted here alone over a letter page.
    const std::vector<std::string> files =
        corpustest::CorpusFiles({"/corpus/samples", "/corpus/verapdf"}, true, ".pdf");
    std::vector<std::string> shaded;
    for (const std::string& f : files) {
        // A search in the raw bytes, so shadings whose dictionaries lie in compressed object
        // streams do not bring a file in. It saves running qpdf on the whole corpus.
        std::ifstream in(f, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (bytes.find("/ShadingType") != std::string::npos)
            shaded.push_back(f);
    }
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("pdfdm_corpus_remake_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    std::mutex mutex;
    std::vector<std::string> failures, misses;
    int nCompared = 0;
    tooltest::ForEachParallel(shaded.size(), [&](size_t i) {
        // Stream data comes inline as base64. The generalized level undoes general filters such as
        // Flate but not image formats like DCT, which Reference then recognises by their remaining
        // Filter.
        const tooltest::SProcess peer = Exec({"/usr/bin/qpdf", "--json=2", "--json-key=qpdf",
                                              "--json-stream-data=inline", "--decode-level=generalized", shaded[i]});
        tooltest::SJson root;
        if (peer.m_out.empty() || !tooltest::CJsonReader(peer.m_out).Read(root))
            return;
        const tooltest::SJson* pQpdf = root.Find("qpdf");
        if (pQpdf == nullptr || pQpdf->m_elements.size() < 2)
            return;
        const tooltest::SJson& objects = pQpdf->m_elements[1];
        // The dictionary of a stream, otherwise the plain value. It can be null, so the callers
        // check before looking anything up.
        auto dictOf = [](const tooltest::SJson& object) {
            const tooltest::SJson* pStream = object.Find("stream");
            return pStream ? pStream->Find("dict") : object.Find("value");
        };
        // Shadings of shading patterns are painted through their pattern (and its matrix).
        std::map<std::string, std::string> painted; // object -> content
        // Patterns are handled in a first pass over all objects, so that the second knows which
        // shadings they cover no matter which object comes first.
        for (const auto& [key, object] : objects.m_members) {
            const tooltest::SJson* pDict = dictOf(object);
            const tooltest::SJson* pType = pDict ? pDict->Find("/PatternType") : nullptr;
            const tooltest::SJson* pShading = pDict ? pDict->Find("/Shading") : nullptr;
            if (pType == nullptr || pType->m_text != "2" || key.compare(0, 4, "obj:") != 0)
                continue;
            painted[key] = "/Pattern cs /P0 scn 0 0 612 792 re f";
            // Only a shading given by reference is an object of its own. The empty content marks
            // it as painted through its pattern; a direct one is written along with the pattern
            // anyway.
            if (pShading != nullptr && pShading->m_type == tooltest::SJson::eString)
                painted["obj:" + pShading->m_text] = "";
        }
        for (const auto& [key, object] : objects.m_members) {
            const tooltest::SJson* pDict = dictOf(object);
            if (pDict == nullptr || pDict->Find("/ShadingType") == nullptr || painted.count(key) != 0)
                continue;
            painted[key] = "/Sh0 sh";
            // A shading with a BBox is painted with the box filling the page, as the content
            // that paints it maps it.
            const tooltest::SJson* pBox = pDict->Find("/BBox");
            // A BBox given by reference has no elements here, and the shading is then painted
            // without mapping.
            if (pBox != nullptr && pBox->m_elements.size() == 4) {
                double v[4];
                for (int k = 0; k < 4; ++k)
                    v[k] = std::atof(pBox->m_elements[static_cast<size_t>(k)].m_text.c_str());
                // Keeps flat or reversed boxes out of the divisions below; they stay with the
                // plain "sh".
                if (v[2] - v[0] > 1e-6 && v[3] - v[1] > 1e-6) {
                    char sz[160];
                    // Scales the box to 612 by 792 and moves its lower left corner to the origin.
                    // [10 20 110 220] gives the scales 6.12 and 3.96 and the offsets -61.2 and
                    // -79.2, so x 110 lands on 612 and y 220 on 792.
                    std::snprintf(sz, sizeof sz, "q %g 0 0 %g %g %g cm /Sh0 sh Q", 612 / (v[2] - v[0]),
                                  792 / (v[3] - v[1]), -v[0] * 612 / (v[2] - v[0]), -v[1] * 792 / (v[3] - v[1]));
                    painted[key] = sz;
                }
            }
        }
        for (const auto& [key, content] : painted) {
            if (content.empty())
                continue;
            // A new writer for each object, so the numbering starts at 6 again and an earlier
            // failure does not carry over.
            CJsonToPdf writer(objects);
            // All workers share one directory, so the index of the file goes before the object
            // number: "obj:12 0 R" in file 3 is named "3-12".
            const std::string name = std::to_string(i) + "-" + key.substr(4, key.find(' ') - 4);
            if (!writer.Add(key.substr(4))) {
                std::lock_guard<std::mutex> lock(mutex);
                failures.push_back(shaded[i] + " " + key + ": not written back from qpdf's objects");
                continue;
            }
            // The second character tells "/Pattern" from "/Sh0" and decides under which resource
            // category object 6 is entered.
            const bool bPattern = content[0] == '/' && content[1] == 'P';
            const std::string pdf = ShadingPdf(content, bPattern ? "<< /Pattern << /P0 6 0 R >> >>" : "<< /Shading << /Sh0 6 0 R >> >>",
                                               writer.Bodies(), "[0 0 612 792]");
            // Runs several external programs, so it stays outside the lock. The lock taken next
            // covers both lists and nCompared, which is a plain int.
            const std::string difference = RemakeDifference(dir, name, pdf);
            std::lock_guard<std::mutex> lock(mutex);
            if (difference == kBlank) {
                misses.push_back(shaded[i] + " " + key + ": " + difference); // e.g. no ColorSpace
                continue;
            }
            ++nCompared;
            if (!difference.empty())
                failures.push_back(shaded[i] + " " + key + ": " + difference);
        }
    });
    std::filesystem::remove_all(dir);
    // Only pictures that show something are counted, so a corpus of blank results cannot pass.
    EXPECT_GT(nCompared, 3);
    std::printf("%d corpus shadings painted alike\n", nCompared);
    // Blank cases are printed and not failed: equal empty pages prove nothing either way, but the
    // output should show what was left unchecked.
    for (const std::string& m : misses)
        std::printf("not compared: %s\n", m.c_str());
    for (const std::string& f : failures)
        ADD_FAILURE() << f;
}

} // namespace
