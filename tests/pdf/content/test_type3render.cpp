// Type 3 boxes hold what poppler paints: each glyph of a font, shown large on a page of its own
// ("fonttool type3 --pages"), rendered by pdftoppm at 300 dpi, has every painted pixel inside
// the box we measured, mapped to the page and widened by one pixel. The fonts are the Type 3
// fonts of the corpus and fonts written here (fills, axis-aligned strokes with line widths,
// inline images, forms under a /Matrix, text inside glyph procedures in both writing
// directions). The corpus takes every 4th file with a Type 3 font (all with the full corpus, a
// fixed handful of those written in plain text under the sanitizers).
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "../../common/corpus_files.h"
#include "../objects/tool_test_util.h"
#include "type3_test_util.h"

namespace {

// Checks that the measured boxes of Type 3 glyphs enclose what is painted. Both tests end in
// CheckFont, which has fonttool write one page per glyph, has pdftoppm turn the pages into gray
// images and compares every pixel that is not white with the box fonttool printed. Fonts are
// checked in parallel, and the problems travel as strings in one result slot per font, so the
// tests report them in order after the workers are done. Without pdftoppm on the path both tests
// are skipped.
constexpr double kDpi = 300;
// Passed to fonttool as --max, which bounds the pages that have to be rendered for one font.
constexpr int kMaxGlyphsPerFont = 48;

// Known differences: a file name part and the reason.
struct SKnown {
    // Looked for anywhere in the path of the corpus file, so a directory name can match too.
    const char* m_szFile;
    // An entry with a null reason is ignored by the corpus test.
    const char* m_szReason;
};
// The single entry has no reason and so excuses nothing; it keeps the array from being empty,
// which standard C++ does not allow.
const SKnown kKnown[] = {
    {"", nullptr},
};

// The shell is asked once per name and the answer is kept, an empty one too, so a missing tool is
// not looked for again. The lock is held during the lookup because the parallel workers call this
// as well.
const std::string& ToolOnPath(const char* szName) {
    static std::mutex mutex;
    static std::vector<std::pair<std::string, std::string>> found;
    std::lock_guard<std::mutex> lock(mutex);
    for (const auto& f : found)
        if (f.first == szName)
            return f.second;
    std::string p = tooltest::Shell(std::string("command -v ") + szName).m_out;
    // The shell's answer ends in a newline, which would otherwise become part of the program path.
    while (!p.empty() && (p.back() == '\n' || p.back() == ' '))
        p.pop_back();
    found.emplace_back(szName, p);
    return found.back().second;
}

// One byte per pixel, rows from top to bottom without padding, so pixel (x, y) is at y * m_nWidth
// + x.
struct SGray {
    int m_nWidth = 0, m_nHeight = 0;
    std::string m_data;
};

// Takes only the binary form with a maximum of 255, where a pixel is one byte. Any other header,
// an empty image or a file with too few pixel bytes gives false, and the image may then be partly
// filled.
bool ReadPgm(const std::string& path, SGray& image) {
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    int maxval = 0;
    in >> magic >> image.m_nWidth >> image.m_nHeight >> maxval;
    // One whitespace byte stands between the header and the pixels, and the extraction above
    // leaves it unread. Without this step every pixel would move by one place.
    in.get();
    if (magic != "P5" || image.m_nWidth <= 0 || image.m_nHeight <= 0 || maxval != 255)
        return false;
    // Both factors are widened first, so the product is not computed in int.
    image.m_data.resize(static_cast<size_t>(image.m_nWidth) * static_cast<size_t>(image.m_nHeight));
    in.read(&image.m_data[0], static_cast<std::streamsize>(image.m_data.size()));
    return static_cast<size_t>(in.gcount()) == image.m_data.size();
}

// The problems of one font: glyph pages written, rendered and checked.
std::vector<std::string> CheckFont(const std::string& file, int nObject, const std::string& work, bool bMustPaint) {
    std::vector<std::string> problems;
    // Also creates missing parents; the corpus test relies on this, since it never creates its
    // root itself.
    std::filesystem::create_directories(work);
    const std::string pages = work + "/pages.pdf";
    tooltest::SProcessLimits limits;
    // The limit applies separately to each of the two programs run below.
    limits.m_nSeconds = tooltest::kSanitized ? 120 : 40;
    const tooltest::SProcess ours =
        tooltest::RunProcess({tooltest::ToolPath("fonttool"), "type3", file, std::to_string(nObject), "--pages", pages,
                              "--max", std::to_string(kMaxGlyphsPerFont)},
                             limits);
    if (ours.m_nExit != 0) {
        problems.push_back("fonttool type3 failed (exit " + std::to_string(ours.m_nExit) + "): " + ours.m_err);
        return problems;
    }
    std::istringstream lines(ours.m_out);
    // The first line of output is kept as text for the messages, the second holds the numbers to
    // check against.
    std::string boxLine, pageLine;
    std::getline(lines, boxLine);
    std::getline(lines, pageLine);
    std::istringstream page(pageLine);
    std::string word;
    double x1, y1, x2, y2, w, h;
    int nPages = 0;
    // The line reads "page", the box x1 y1 x2 y2, the page size and the number of pages. The size
    // is read only to get to the count, since the height in pixels comes from the image.
    if (!(page >> word >> x1 >> y1 >> x2 >> y2 >> w >> h >> nPages) || word != "page") {
        problems.push_back("no page line: " + ours.m_out);
        return problems;
    }
    if (nPages == 0)
        return problems;
    // The resolution given here must equal kDpi, or the box is scaled differently from the pixels.
    // The prefix makes pdftoppm write files named g-, a page number and an extension.
    const tooltest::SProcess render = tooltest::RunProcess(
        {ToolOnPath("pdftoppm"), "-r", "300", "-gray", pages, work + "/g"}, limits);
    if (render.m_nExit != 0) {
        problems.push_back("pdftoppm failed: " + render.m_err);
        return problems;
    }
    // The box in pixels, widened by one pixel.
    const double s = kDpi / 72;
    int nChecked = 0;
    long long nPainted = 0;
    for (const auto& entry : std::filesystem::directory_iterator(work)) {
        const std::string name = entry.path().filename().string();
        // The directory holds pages.pdf as well; searching backwards from position 0 matches only
        // at the start of the name.
        if (name.rfind("g-", 0) != 0)
            continue;
        SGray image;
        if (!ReadPgm(entry.path().string(), image)) {
            problems.push_back(name + ": not read");
            continue;
        }
        ++nChecked;
        const double left = x1 * s - 1, right = x2 * s + 1;
        // Page y grows upwards and image rows grow downwards, so the top comes from y2. With 1000
        // rows, y2 = 216 gives 1000 - 900 - 1 = 99, and y1 = 24 gives 1000 - 100 + 1 = 901.
        const double top = image.m_nHeight - y2 * s - 1, bottom = image.m_nHeight - y1 * s + 1;
        int nOutside = 0;
        int firstX = -1, firstY = -1;
        for (int py = 0; py < image.m_nHeight; ++py)
            for (int px = 0; px < image.m_nWidth; ++px) {
                const unsigned char v = static_cast<unsigned char>(image.m_data[static_cast<size_t>(py) * image.m_nWidth + px]);
                // Anything short of pure white counts as painted, which includes the faint pixels
                // of smoothed edges.
                if (v == 255)
                    continue;
                ++nPainted;
                // A pixel covers the range from px to px + 1, and both ends must be inside. With a
                // bottom of 901 row 900 still passes and row 901 does not.
                if (px >= left && px + 1 <= right && py >= top && py + 1 <= bottom)
                    continue;
                // Only the first stray pixel is remembered, which keeps it to one message per
                // page.
                if (nOutside++ == 0)
                    firstX = px, firstY = py;
            }
        if (nOutside > 0)
            problems.push_back(name + ": " + std::to_string(nOutside) + " painted pixels outside the box " + boxLine +
                               ", the first at (" + std::to_string(firstX) + ", " + std::to_string(firstY) + ")");
    }
    // Asked of the fonts written here, where a blank rendering would make the box check pass
    // without testing anything. A corpus font may have only blank glyphs.
    if (nPainted == 0 && bMustPaint)
        problems.push_back("nothing painted");
    // Images that could not be read are not in nChecked, so they show up here too.
    if (nChecked != nPages)
        problems.push_back(std::to_string(nChecked) + " of " + std::to_string(nPages) + " pages rendered");
    // The early returns above leave the directory behind; the tests remove it with their root.
    std::filesystem::remove_all(work);
    return problems;
}

// The process id keeps test processes running side by side apart. The corpus test appends a
// suffix, so neither test removes the directory of the other.
std::string WorkRoot() {
    return ::testing::TempDir() + "/type3-render-" + std::to_string(getpid());
}

TEST(Type3Render, WrittenFontsHoldWhatPopplerPaints) {
    if (ToolOnPath("pdftoppm").empty())
        GTEST_SKIP() << "pdftoppm is not installed";
    using type3test::SType3;
    struct SCase {
        const char* m_szName;
        SType3 m_font;
    };
    std::vector<SCase> cases;
    auto add = [&](const char* szName, std::vector<std::string> procs, const std::string& matrix) {
        SType3 f;
        f.m_procs = std::move(procs);
        f.m_matrix = matrix;
        // The extra objects are numbered after the procedures, so m_procs must be set before this.
        // With two procedures, objects 4 and 5, the image is object 6 and the form object 7.
        f.m_resources = type3test::CommonResources(type3test::FirstExtra(f));
        f.m_extra = type3test::CommonExtra();
        cases.push_back({szName, f});
    };
    // The matrix takes the triangle to (50, -200), (850, -200) and (450, 400). The curve of the
    // second glyph has control points at y = 900 and y = -300, which the curve itself does not
    // reach.
    add("fills", {"100 0 0 100 50 -200 cm 0 0 m 8 0 l 4 6 l h f", "10 10 600 700 re f* 0 0 m 300 900 100 -300 800 50 c f"},
        "[0.001 0 0 0.001 0 0]");
    // The projecting caps of the second glyph add half the width, so a line from y = 100 to 600
    // paints from 70 to 630. In the last glyph the uneven scale makes the 30 wide pen 15 wide on
    // vertical edges and 60 on horizontal ones.
    add("axis-aligned strokes with line widths",
        {"40 w 0 0 m 500 0 l S", "2 J 60 w 100 100 m 100 600 l S", "25 w 1 j 0 0 m 400 0 l 400 300 l h S",
         "0.5 0 0 2 0 0 cm 30 w 10 10 300 200 re B"},
        "[0.001 0 0 0.001 0 0]");
    // An image fills the unit square, which this matrix takes to x from -100 to 200 and y from -50
    // to 450.
    add("inline images", {"q 300 0 0 500 -100 -50 cm BI /W 2 /H 2 /BPC 8 /CS /G ID \x10\x80\x40\x20 EI Q"},
        "[0.001 0 0 0.001 0 0]");
    // The form's content is clipped to its box, which its own matrix moves to 5..15. The first
    // glyph therefore paints x from 115 to 145 and y from 60 to 80, and the second is turned into
    // negative x.
    add("forms under a matrix", {"q 3 0 0 2 100 50 cm /Fm1 Do Q", "q 0 1 -1 0 0 0 cm 20 0 0 20 0 0 cm /Fm1 Do Q"},
        "[0.001 0 0 0.001 0 0]");
    add("text in glyph procedures",
        {"BT /F1 500 Tf (Ag) Tj ET", "BT /F1 300 Tf 2 Tc 50 Tw 80 Tz (A A) Tj ET",
         "q 40 w BT /F1 400 Tf 1 Tr 100 Ts (H) Tj ET Q"},
        "[0.001 0 0 0.001 0 0]");
    // The codes are two bytes each. With the default vertical metrics the second glyph stands 400
    // units below the first at this size.
    add("vertical text in a glyph procedure", {"BT /F2 400 Tf 300 800 Td <00240025> Tj ET"}, "[0.001 0 0 0.001 0 0]");
    // Poppler (22.12) leaves out the translation of a Type 3 font matrix, so the case has none.
    add("a font matrix of its own scales", {"0 0 60 80 re f 30 w 0 0 m 70 0 l S"}, "[0.01 0 0 0.008 0 0]");

    const std::string root = WorkRoot();
    std::filesystem::create_directories(root);
    // Sized before the workers start, so that each writes to its own element without a lock.
    std::vector<std::vector<std::string>> results(cases.size());
    tooltest::ForEachParallel(cases.size(), [&](size_t i) {
        const std::string work = root + "/w" + std::to_string(i);
        std::filesystem::create_directories(work);
        const std::string pdf = root + "/font" + std::to_string(i) + ".pdf";
        // The temporary stream is closed at the end of the statement, so the file is complete when
        // fonttool opens it.
        std::ofstream(pdf, std::ios::binary) << type3test::Type3Pdf(cases[i].m_font);
        // Type3Pdf puts the font in object 3.
        results[i] = CheckFont(pdf, 3, work, true);
    });
    for (size_t i = 0; i < cases.size(); ++i)
        for (const std::string& p : results[i])
            ADD_FAILURE() << cases[i].m_szName << ": " << p;
    std::filesystem::remove_all(root);
}

// The files of the corpus that may hold a Type 3 font (the name in plain text or object
// streams that may hide it), then the fonts "fonttool pdf" lists as Type 3.
TEST(Type3Render, CorpusFontsHoldWhatPopplerPaints) {
    if (ToolOnPath("pdftoppm").empty())
        GTEST_SKIP() << "pdftoppm is not installed";
    std::vector<std::string> candidates;
    for (const std::string& file : corpustest::CorpusFiles({"/corpus"}, true, ".pdf")) {
        std::ifstream in(file, std::ios::binary);
        std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // Under the sanitizers only the fonts written in plain text: listing every file with object
        // streams takes too long there.
        if (data.find("/Type3") != std::string::npos ||
            (!tooltest::kSanitized && data.find("/ObjStm") != std::string::npos))
            candidates.push_back(file);
    }
    std::vector<std::pair<std::string, int>> fonts;
    std::mutex mutex;
    tooltest::ForEachParallel(candidates.size(), [&](size_t i) {
        tooltest::SProcessLimits limits;
        limits.m_nSeconds = 60;
        const tooltest::SProcess listed =
            tooltest::RunProcess({tooltest::ToolPath("fonttool"), "pdf", candidates[i]}, limits);
        std::istringstream lines(listed.m_out);
        std::string line;
        while (std::getline(lines, line)) {
            std::istringstream fields(line);
            int obj = 0;
            std::string cls;
            // Lines that do not begin with a positive object number and this class name are passed
            // over.
            if (fields >> obj >> cls && cls == "CType3Font" && obj > 0) {
                // The workers share one list, unlike the result slots elsewhere.
                std::lock_guard<std::mutex> lock(mutex);
                fonts.emplace_back(candidates[i], obj);
            }
        }
    });
    // The workers add fonts in any order; sorting makes the sample the same in every run.
    std::sort(fonts.begin(), fonts.end());
    ASSERT_FALSE(fonts.empty()) << "the corpus holds Type 3 fonts";
    std::vector<std::pair<std::string, int>> sample;
    // Counts fonts, not files: a stride of 4 over ten fonts takes those at 0, 4 and 8.
    const size_t stride = tooltest::kFullCorpus ? 1 : 4;
    for (size_t i = 0; i < fonts.size() && (!tooltest::kSanitized || sample.size() < 3); i += stride)
        sample.push_back(fonts[i]);
    const std::string root = WorkRoot() + "-corpus";
    std::vector<std::vector<std::string>> results(sample.size());
    tooltest::ForEachParallel(sample.size(), [&](size_t i) {
        results[i] = CheckFont(sample[i].first, sample[i].second, root + "/w" + std::to_string(i), false);
    });
    for (size_t i = 0; i < sample.size(); ++i) {
        const char* szReason = nullptr;
        for (const SKnown& k : kKnown)
            if (k.m_szReason != nullptr && sample[i].first.find(k.m_szFile) != std::string::npos)
                szReason = k.m_szReason;
        // The problems of a known file are printed but do not fail the test.
        for (const std::string& p : results[i]) {
            if (szReason != nullptr)
                std::printf("known: %s %d: %s (%s)\n", sample[i].first.c_str(), sample[i].second, p.c_str(), szReason);
            else
                ADD_FAILURE() << sample[i].first << " font " << sample[i].second << ": " << p;
        }
    }
    std::filesystem::remove_all(root);
}

} // namespace
