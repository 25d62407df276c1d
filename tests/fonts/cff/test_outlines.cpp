// The Type 2 interpreter against fontTools: every glyph's advance and outline (absolute
// points of every move, line and curve, subroutines and flex included) as our
// interpreter reports them must equal what fontTools draws (outline_oracle.py).
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "../../../tools/fonttool/cffsource.h"
#include "fonts/cff/charstring.h"

namespace {

#if defined(__SANITIZE_ADDRESS__)
// Builds with the address sanitizer run much slower, so they compare every 7th glyph only.
constexpr int kStride = 7;
#else
constexpr int kStride = 1;
#endif

// Writes each call with absolute coordinates in the oracle's format.
class COutline : public CFF::CType2Parser {
public:
    explicit COutline(CFF::CDictionary* font) : CType2Parser(font) {}
    // The parser passes distances from the current point, and x and y still hold the point before
    // the step. The sums here are right only as long as the parser moves x and y after the call.
    void MoveTo(double dx, double dy) override { Point("M", dx, dy); }
    void LineTo(double dx, double dy) override { Point("L", dx, dy); }
    // Each pair is relative to the point before it, so the sums build up. From (10, 20) the
    // distances 1 2 3 4 5 6 give the points (11, 22), (14, 26) and (19, 32).
    void CurveTo(double dx1, double dy1, double dx2, double dy2, double dx3, double dy3) override {
        char line[200];
        std::snprintf(line, sizeof line, "C %.3f %.3f %.3f %.3f %.3f %.3f\n", x + dx1, y + dy1, x + dx1 + dx2,
                      y + dy1 + dy2, x + dx1 + dx2 + dx3, y + dy1 + dy2 + dy3);
        text += line;
    }
    void Point(const char* letter, double dx, double dy) {
        char line[100];
        std::snprintf(line, sizeof line, "%s %.3f %.3f\n", letter, x + dx, y + dy);
        text += line;
    }
    // Holds the outline of one glyph. Parsing only appends to it, so the caller must clear it
    // between glyphs.
    std::string text;
};

// Lists every stride-th glyph from 0 as a heading with number and advance, followed by its
// outline. Failures to open or read are returned as text, so they show up in the comparison as a
// difference in the first line.
std::string Ours(const char* path, int face, int stride) {
    std::string error;
    fonttool::ByteStreamPtr data = fonttool::OpenCFFData(path, face, &error);
    if (data.IsNull())
        return "cannot open: " + error;
    CFF::CCFF cff;
    BSE::CObjectPtr<BSE::CBufferedInputStream> in(new BSE::CBufferedInputStream(data.Get(), true));
    if (!cff.Read(in.Get(), false))
        return "cannot read";
    CFF::CDictionary* font = cff.GetFont(0);
    COutline outline(font);
    std::string all;
    for (int g = 0; g < font->GetGlyphCount(); g += stride) {
        // One parser object serves all glyphs, so the text of the glyph before must go first.
        outline.text.clear();
        outline.Parse(g);
        char head[64];
        // The heading is made after Parse, because the width is known only once the charstring has
        // run.
        std::snprintf(head, sizeof head, "glyph %d %.3f\n", g, outline.width);
        all += head;
        // After an error the part of the outline drawn so far is left out and the line "error"
        // takes its place.
        all += outline.error != 0 ? "error\n" : outline.text;
    }
    return all;
}

// Runs the Python script with the same path, face and stride, and collects its output through a
// temporary file that is removed afterwards. A failing script is recorded as a test failure, but
// the comparison still goes on with whatever was written.
std::string Oracle(const char* path, int face, int stride) {
    const std::string out = ::testing::TempDir() + "/cff-outline-oracle.txt";
    const std::string command = "/usr/bin/python3 '" PDFA_TEST_SOURCE_DIR "/outline_oracle.py' '" +
                                std::string(path) + "' " + std::to_string(face) + " " +
                                std::to_string(stride) + " > '" + out + "'";
    EXPECT_EQ(std::system(command.c_str()), 0);
    std::ifstream in(out);
    std::stringstream s;
    s << in.rdbuf();
    std::remove(out.c_str());
    return s.str();
}

// The first line where the two texts differ, with its glyph.
std::string FirstDifference(const std::string& a, const std::string& b) {
    std::istringstream sa(a), sb(b);
    std::string la, lb, glyph;
    while (true) {
        // Both texts are read in each round, even when one has ended, so that the lines stay
        // paired. If only one has ended, that counts as a difference too.
        const bool ga = static_cast<bool>(std::getline(sa, la)), gb = static_cast<bool>(std::getline(sb, lb));
        if (!ga && !gb)
            return "";
        // Remembers the latest glyph heading on our side, so that a differing coordinate line can
        // be traced to its glyph.
        if (la.rfind("glyph", 0) == 0)
            glyph = la;
        if (ga != gb || la != lb)
            return glyph + ": ours \"" + la + "\", fontTools \"" + lb + "\"";
    }
}

TEST(CFFOutlines, InterpreterMatchesFontTools) {
    const char* fonts[] = {"/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf",
                           "/usr/share/fonts/opentype/urw-base35/P052-Italic.otf",
                           "/usr/share/fonts/opentype/cantarell/Cantarell-Regular.otf",
                           "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc"};
    int compared = 0;
    for (const char* path : fonts) {
        if (!std::filesystem::exists(path))
            continue;
        // The collection: every 16th glyph is enough to meet all its subroutine forms.
        const int stride = std::string(path).find("CJK") != std::string::npos ? 16 * kStride : kStride;
        // Both sides must get the same stride, or their glyph headings would not line up. For the
        // collection under the address sanitizer it is 16 * 7 = 112.
        EXPECT_EQ(FirstDifference(Ours(path, 0, stride), Oracle(path, 0, stride)), "") << path;
        ++compared;
    }
    // A missing font is passed over, and the test counts as skipped only when none of the four was
    // there to compare.
    if (compared == 0)
        GTEST_SKIP() << "no OpenType CFF fonts installed";
}

} // namespace
