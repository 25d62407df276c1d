// Every font file under /usr/share/fonts (each collection member too) is found under the
// PostScript name fc-query reports, with weight, italic, fixed pitch and metrics as fontTools
// reads them; a second start reads the same fonts from the cache.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>

#include "fonts/installed/fontcollection.h"
#include "installed_test_util.h"

namespace {

using namespace installedtest;

// Compares the installed-font collection with what an external Python script reports for the same
// directory. The script's output is parsed into one face per line, and each face is then looked up
// in the collection and compared field by field. The comparison runs twice under a temporary HOME,
// first with no cache and then with the one left by the first run, so both ways of loading must
// give the same records.
struct SFace {
    std::string path, name;
    bool sfnt = false;
    double weight = 0, ascent = 0, descent = 0, xheight = 0, capheight = 0, avg = 0;
    bool italic = false, fixed = false;
};

// Runs the script and reads tab-separated lines of 11 fields. If the pipe cannot be opened or the
// script prints nothing, the list is empty and the caller's size check fails.
std::vector<SFace> Oracle(const std::string& root) {
    const std::string command = "/usr/bin/python3 " PDFA_TEST_SOURCE_DIR "/installed_oracle.py '" + root + "'";
    std::vector<SFace> faces;
    FILE* p = ::popen(command.c_str(), "r");
    if (p == nullptr)
        return faces;
    char line[8192];
    while (std::fgets(line, sizeof line, p) != nullptr) {
        std::vector<std::string> f;
        std::stringstream in(line);
        std::string field;
        while (std::getline(in, field, '\t'))
            f.push_back(field);
        // Counted while the newline is still attached. With an empty last column the newline alone
        // forms the eleventh field; stripped earlier, getline would yield only ten and the face
        // would be lost.
        if (f.size() != 11)
            continue;
        if (!f.back().empty() && f.back().back() == '\n')
            f.back().pop_back();
        SFace face;
        face.path = f[0];
        face.name = f[1];
        face.sfnt = f[2] == "1";
        // std::stod throws on empty text, so the numbers are converted only for sfnt faces; other
        // faces keep the zeros.
        if (face.sfnt) {
            face.weight = std::stod(f[3]);
            face.italic = f[4] == "1";
            face.fixed = f[5] == "1";
            face.ascent = std::stod(f[6]);
            face.descent = std::stod(f[7]);
            face.xheight = std::stod(f[8]);
            face.capheight = std::stod(f[9]);
            face.avg = std::stod(f[10]);
        }
        faces.push_back(face);
    }
    ::pclose(p);
    return faces;
}

void Check(PDF::CInstalledFontCollection& collection, const std::vector<SFace>& faces) {
    for (const SFace& face : faces) {
        SCOPED_TRACE(face.path + " " + face.name);
        const std::u16string name = U(face.name.c_str());
        EXPECT_NE(collection.FindFont(P(name)), nullptr);
        // The record of that file under that name.
        const PDF::CInstalledFont* f = nullptr;
        // Several files can carry the same PostScript name, and FindFont returns just one font.
        // The search by path and name makes sure that this very file is compared.
        for (int i = 0; i < collection.GetFontCount() && f == nullptr; ++i) {
            const PDF::CInstalledFont* c = collection.GetFontAt(i);
            if (!c->m_path.IsEmpty() && face.path == c->m_path.GetData() &&
                name == reinterpret_cast<const char16_t*>(c->m_mainName.GetData()))
                f = c;
        }
        // A fatal failure leaves only this function: the remaining faces go unchecked, but the
        // calling test carries on.
        ASSERT_NE(f, nullptr);
        if (!face.sfnt) {
            EXPECT_EQ(f->m_dWeight, 400);
            EXPECT_EQ(f->m_dAverageWidth, 600);
            continue;
        }
        EXPECT_EQ(f->m_dWeight, face.weight);
        EXPECT_EQ(f->m_bItalic, face.italic);
        EXPECT_EQ(f->m_bFixedPitch, face.fixed);
        EXPECT_EQ(f->m_dAscent, face.ascent);
        EXPECT_EQ(f->m_dDescent, face.descent);
        EXPECT_EQ(f->m_dXHeight, face.xheight);
        EXPECT_EQ(f->m_dCapHeight, face.capheight);
        EXPECT_EQ(f->m_dAverageWidth, face.avg);
    }
}

TEST(SystemFonts, EveryFontFileAgreesWithTheOracles) {
    const std::string root = "/usr/share/fonts";
    if (::system("command -v fc-query >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "fc-query missing";
    const std::vector<SFace> faces = Oracle(root);
    // Without a minimum, an empty list would let Check pass without comparing anything.
    ASSERT_GT(faces.size(), 50u);
    CTempDir home;
    // Has to be set before the first collection is created, so that the run neither finds nor
    // changes the user's own cache.
    CEnv env("HOME", home.path.c_str());
    {
        PDF::CInstalledFontCollection collection(false);
        collection.AddDirectory(root.c_str());
        Check(collection, faces);
    }
    // The second start: from the cache.
    pdfa_test::CTraceCapture trace;
    // The capture above starts after the first collection is gone, so its messages belong to this
    // one alone.
    PDF::CInstalledFontCollection collection(false);
    collection.AddDirectory(root.c_str());
    Check(collection, faces);
    EXPECT_TRUE(trace.HasPrefix("Font Collection", "Loaded "));
    EXPECT_FALSE(trace.HasPrefix("Font Collection", "Creating font cache"));
}

} // namespace
