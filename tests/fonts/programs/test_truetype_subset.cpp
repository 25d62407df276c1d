// Subsets of TrueType programs read back with fontTools: kept glyphs keep their bytes,
// metrics and names, the others are empty, and the character maps keep the codes of the
// kept glyphs only.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>

#include "fonts/programs/truetypeprogram.h"
#include "program_test_util.h"

namespace {

std::string Shell(const std::string& command) {
    std::string out;
    if (std::FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        std::size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
            out.append(buffer, n);
        pclose(pipe);
    }
    return out;
}

std::string Temp(const char* name) { return "/tmp/pdfa_ttsubset_" + std::to_string(getpid()) + "_" + name; }

std::unique_ptr<PDF::CFontProgramTrueType> Read(const std::string& path) {
    auto p = std::make_unique<PDF::CFontProgramTrueType>();
    BSE::CObjectPtr<BSE::CFileStream> file(new BSE::CFileStream(path.c_str(), BSE::CFileStream::eRead));
    if (!file->IsValid() || !programtest::ReadProgram(*p, file.Get()))
        return nullptr;
    return p;
}

// The fixture font of truetype_fixture.py: .notdef, space, A, B, Adieresis, glyph5 (a
// circle) ... glyph9 (with options "composites=1", glyph6 to glyph9 are composites).
std::string Fixture(const char* name, const std::string& options) {
    const std::string path = Temp(name);
    Shell("/usr/bin/python3 '" PDFA_TEST_SOURCE_DIR "/truetype_fixture.py' '" + path + "' " + options);
    return path;
}

// Subsets the font at the path to the glyphs given (completed through components when
// asked), writes it and answers the oracle's verdict on the kept glyph list.
std::string SubsetAndCheck(const std::string& path, std::initializer_list<int> glyphs, bool complete,
                           const char* expected) {
    auto p = Read(path);
    if (!p)
        return "not read";
    unsigned char* usage = p->GetBuffer();
    if (usage == nullptr)
        return "no usage buffer";
    for (int g : glyphs)
        usage[g] = 1;
    if (complete)
        p->CompleteSubset();
    if (!p->Subset(0))
        return "refused";
    const std::string out = path + ".sub";
    const std::string bytes = programtest::WriteProgram(*p);
    if (std::FILE* f = std::fopen(out.c_str(), "wb")) {
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    std::string verdict = Shell("/usr/bin/python3 '" PDFA_TEST_SOURCE_DIR "/subset_oracle.py' ttfglyphs '" + path +
                                "' '" + out + "' " + expected);
    std::remove(out.c_str());
    return verdict;
}

TEST(TrueTypeSubset, KeptGlyphsKeepTheirIndexes) {
    struct SCase {
        const char* options;
        std::initializer_list<int> used;
        bool complete;
        const char* kept;
    };
    const SCase cases[] = {
        // Glyphs 1, 2 and 4 become empty; six glyphs and seven loca entries remain; glyph5
        // keeps its own post name under a new index.
        {"", {0, 3, 5}, false, "0,3,5"},
        {"cmaps=3.1.4,1.0.0,0.3.6,3.0.4", {0, 3, 5}, false, "0,3,5"},
        // Only .notdef: one glyph, no code left but explicit ones of glyph 0.
        {"", {0}, false, "0"},
        // A composite keeps its components and theirs.
        {"composites=1", {9}, true, "0,2,3,5,6,8,9"},
        {"composites=1 post=3", {7}, true, "0,3,7"},
    };
    for (const SCase& c : cases) {
        const std::string path = Fixture("fixture.ttf", c.options);
        EXPECT_EQ(SubsetAndCheck(path, c.used, c.complete, c.kept), "ok\n") << c.options << " " << c.kept;
        std::remove(path.c_str());
    }
}

TEST(TrueTypeSubset, CountsAndNames) {
    const std::string path = Fixture("names.ttf", "");
    auto p = Read(path);
    ASSERT_TRUE(p);
    unsigned char* usage = p->GetBuffer();
    ASSERT_NE(usage, nullptr);
    usage[3] = usage[5] = 1;
    ASSERT_TRUE(p->Subset(0));
    EXPECT_EQ(p->GetGlyphCount(), 6);
    const TTF::CTTF& font = p->GetModel();
    EXPECT_EQ(font.m_post.m_aNames.size(), 1u);
    ASSERT_EQ(font.m_post.m_aNameIndex.size(), 6u);
    EXPECT_EQ(font.m_post.m_aNameIndex[5], 258);
    EXPECT_EQ(font.m_post.m_aNameIndex[4], 0);
    EXPECT_LE(font.m_hhea.m_nNumberOfLongMetrics, 6);
    const char* const* names = p->GetGlyphNames();
    ASSERT_NE(names, nullptr);
    EXPECT_STREQ(names[3], "B");
    EXPECT_STREQ(names[5], "glyph5");
    std::remove(path.c_str());
}

TEST(TrueTypeSubset, WithoutUsageNothingChanges) {
    const std::string path = Fixture("none.ttf", "");
    auto p = Read(path);
    ASSERT_TRUE(p);
    EXPECT_FALSE(p->Subset(0));
    EXPECT_EQ(p->GetGlyphCount(), 10);
    std::remove(path.c_str());
}

} // namespace
