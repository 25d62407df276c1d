// The TrueType programs embedded in the corpus PDFs (FontFile2 streams) against
// fontTools: every glyph's width and post name, every BMP code of the best character
// map, and every glyph's decomposed outline. Fonts fontTools cannot read are counted,
// not judged. The oracle runs in three processes; under the sanitizers a fixed subset.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include "../../pdf/objects/tool_test_util.h"
#include "../truetype/corpus_fonts.h"
#include "truetype_outline_compare.h"
#include "truetype_test_util.h"

namespace fs = std::filesystem;

namespace {

// Pulls the FontFile2 streams out of the PDFs into a temporary directory, has the oracle script
// describe them as text, and checks our reading of the same files against that text. The path is
// the key throughout: it goes on the script's command line, comes back in the section header and
// is opened again by Compare, so the directory must outlive the comparison. Worker threads only
// collect script output; parsing and comparing run on the main thread after the join.
struct SOracleFont {
    std::map<int, std::string> widths, names;
    // Runs parallel to glyphs: codes[i] maps to glyphs[i], so both grow together.
    std::vector<unsigned short> codes;
    std::vector<int> glyphs;
    std::string outlines;
};

// The oracle's sections ("font PATH" or "error PATH") by path.
void ParseOracle(const std::string& text, std::map<std::string, SOracleFont>& fonts, int& unreadable) {
    std::istringstream in(text);
    // Null outside a readable font's section, which drops lines before the first header and after
    // an "error" line.
    SOracleFont* current = nullptr;
    for (std::string line; std::getline(in, line);) {
        if (line.compare(0, 6, "error ") == 0) {
            ++unreadable;
            current = nullptr;
        } else if (line.compare(0, 5, "font ") == 0) {
            // A std::map keeps its elements in place, so the pointer holds while later fonts are
            // inserted. The record exists from the header on, so a font with no further lines is
            // still judged.
            current = &fonts[line.substr(5)];
        } else if (current != nullptr && line.size() > 2 && (line[0] == 'W' || line[0] == 'N') && line[1] == ' ') {
            std::istringstream l(line.substr(2));
            int g;
            std::string value;
            // Values stay text: "N 36 A" stores names[36] = "A".
            l >> g >> value;
            (line[0] == 'W' ? current->widths : current->names)[g] = value;
        } else if (current != nullptr && line.compare(0, 2, "U ") == 0) {
            std::istringstream l(line.substr(2));
            unsigned code;
            int g;
            l >> code >> g;
            current->codes.push_back(static_cast<unsigned short>(code));
            current->glyphs.push_back(g);
        } else if (current != nullptr) {
            // Outline lines are kept raw for OracleOutlines; getline took the line ending, so it
            // is put back.
            current->outlines += line;
            current->outlines += '\n';
        }
    }
}

// Gives a width the oracle's spelling, so that widths compare as strings: 0.5 becomes "0.500000".
std::string Fixed6(double v) {
    char b[64];
    std::snprintf(b, sizeof b, "%.6f", v);
    return b;
}

// The disagreements of one font (at most a few reported).
int Compare(const std::string& path, const SOracleFont& o, std::size_t& glyphs, std::size_t& codes) {
    auto p = truetypetest::ReadFile<PDF::CFontProgramTrueType>(path);
    if (!p) {
        ADD_FAILURE() << path << ": not read, but fontTools reads it";
        return 1;
    }
    // Normalize may relabel a Unicode subtable, so it comes before the code lookup.
    p->Normalize();
    int failures = 0;
    auto fail = [&](const std::string& what) {
        // Counts every disagreement but reports three, so one bad font cannot flood the log.
        if (++failures <= 3)
            ADD_FAILURE() << path << ": " << what;
    };
    const double* widths = p->GetWidths();
    const char* const* names = p->GetGlyphNames();
    for (const auto& [g, w] : o.widths) {
        // Tested first because widths[g] would otherwise read past the array.
        if (g >= p->GetGlyphCount())
            fail("glyph " + std::to_string(g) + " beyond the glyph count");
        else if (widths == nullptr || Fixed6(widths[g]) != w)
            fail("width of glyph " + std::to_string(g) + ": " + (widths ? Fixed6(widths[g]) : "none") + ", fontTools " + w);
    }
    for (const auto& [g, n] : o.names)
        if (g < p->GetGlyphCount() && (names == nullptr || n != names[g]))
            fail("name of glyph " + std::to_string(g) + ": " + (names ? names[g] : "none") + ", fontTools " + n);
    if (!o.codes.empty()) {
        // One call looks up all codes; the result is indexed by position in o.codes, not by code.
        const unsigned short* map = p->GetUnicodeToGlyphMap(static_cast<int>(o.codes.size()), o.codes.data());
        for (std::size_t i = 0; i < o.codes.size(); ++i)
            if (map == nullptr || map[i] != o.glyphs[i])
                fail("code " + std::to_string(o.codes[i]) + ": glyph " + (map ? std::to_string(map[i]) : "none") +
                     ", fontTools " + std::to_string(o.glyphs[i]));
    }
    codes += o.codes.size();
    const auto outlines = truetypetest::OracleOutlines(o.outlines);
    glyphs += outlines.size();
    for (const auto& [g, expected] : outlines) {
        const double identity[6] = {1, 0, 0, 1, 0, 0};
        std::vector<truetypetest::Contour> ours;
        truetypetest::DrawDecomposed(*p, g, identity, 0, ours);
        // Equal counts are required before the loop, which keeps expected[i] in range. Contours
        // must also agree in order.
        bool same = ours.size() == expected.size();
        for (std::size_t i = 0; same && i < ours.size(); ++i)
            same = truetypetest::SameContour(ours[i], expected[i]);
        if (!same)
            fail("glyph " + std::to_string(g) + " has " + std::to_string(ours.size()) + " contours, fontTools " +
                 std::to_string(expected.size()));
    }
    return failures;
}

TEST(TrueTypeCorpus, FontFile2StreamsAgreeWithFontTools) {
    char name[] = "/tmp/pdfa-ttcorpus-XXXXXX";
    const char* made = mkdtemp(name);
    ASSERT_NE(made, nullptr);
    const std::string dir = made;
    int counter = 0;
    for (const std::string& pdf : corpusfonts::CorpusPdfs())
        corpusfonts::ExtractFontStreams(pdf, dir, counter, false);
    std::vector<std::string> fonts;
    for (const auto& e : fs::directory_iterator(dir))
        fonts.push_back(e.path().string());
    // Directory order is unspecified; sorting makes the subset and the shares repeatable.
    std::sort(fonts.begin(), fonts.end());
    ASSERT_GT(fonts.size(), 20u);
    if (tooltest::kSanitized) {
        std::vector<std::string> subset;
        // The + 1 keeps the step above zero and the subset at 40 fonts or fewer: 200 fonts give
        // step 6 and 34 fonts.
        for (std::size_t i = 0; i < fonts.size(); i += fonts.size() / 40 + 1)
            subset.push_back(fonts[i]);
        fonts = subset;
    }
    // Three oracle processes over interleaved shares of the fonts.
    constexpr int kShares = 3;
    std::string outputs[kShares];
    std::vector<std::thread> workers;
    // Each worker writes only its own outputs[s] and just reads fonts, so no lock is needed; s is
    // captured by value because the loop goes on changing it.
    for (int s = 0; s < kShares; ++s)
        workers.emplace_back([&, s] {
            std::string command = "/usr/bin/python3 '" PDFA_TEST_SOURCE_DIR "/truetype_oracle.py' --many";
            for (std::size_t i = static_cast<std::size_t>(s); i < fonts.size(); i += kShares)
                command += " '" + fonts[i] + "'";
            outputs[s] = truetypetest::Shell(command + " 2>/dev/null");
        });
    for (std::thread& t : workers)
        t.join();
    std::map<std::string, SOracleFont> oracle;
    int unreadable = 0;
    for (const std::string& out : outputs)
        ParseOracle(out, oracle, unreadable);
    int judged = 0, disagreeing = 0;
    std::size_t glyphs = 0, codes = 0;
    for (const auto& [path, o] : oracle) {
        ++judged;
        if (Compare(path, o, glyphs, codes) != 0)
            ++disagreeing;
    }
    EXPECT_EQ(disagreeing, 0);
    // A font with neither a "font" nor an "error" section, as when an oracle process dies midway,
    // shows up here.
    EXPECT_EQ(judged + unreadable, static_cast<int>(fonts.size()));
    // These lower bounds keep the test from passing when hardly anything was compared.
    EXPECT_GT(judged, static_cast<int>(fonts.size()) / 2);
    EXPECT_GT(glyphs, 1000u);
    EXPECT_GT(codes, 1000u);
    std::printf("%zu FontFile2 streams: %d judged (%zu outlines, %zu codes), %d unreadable by fontTools, "
                "%d disagreeing\n",
                fonts.size(), judged, glyphs, codes, unreadable, disagreeing);
    std::error_code ec;
    fs::remove_all(dir, ec);
}

} // namespace
