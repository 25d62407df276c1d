// Subsets of TrueType programs read back with fontTools: kept glyphs keep their bytes,
// metrics and names, the others are empty, and the character maps keep the codes of the
// kept glyphs only.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "fonts/programs/truetypeprogram.h"
#include "program_test_util.h"
#include "../truetype/ttf_test_util.h"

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

TEST(TrueTypeSubset, TablesOfACFFBasedFontRenumber) {
    const char* const font = "/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf";
    auto p = Read(font);
    if (!p)
        GTEST_SKIP();
    const TTF::CTTF& model = p->GetModel();
    ASSERT_EQ(model.m_loca.m_nSize, 0u);
    const auto before = model.m_hmtx.m_aMetrics;
    ASSERT_GT(before.size(), 5u);
    const unsigned short* map = p->GetUnicodeToGlyphMap(1, reinterpret_cast<const unsigned short*>(u"A"));
    ASSERT_NE(map, nullptr);
    const unsigned a = map[0];
    ASSERT_GT(a, 0u);
    unsigned char* usage = p->GetBuffer();
    usage[0] = usage[a] = 1;
    ASSERT_TRUE(p->Subset(0));
    EXPECT_EQ(p->GetGlyphCount(), 2);
    ASSERT_EQ(model.m_hmtx.m_aMetrics.size(), 2u);
    EXPECT_EQ(model.m_hmtx.m_aMetrics[1].m_nAdvance, before[a].m_nAdvance);
    for (const TTF::CCMap::SRecord& r : model.m_cmap.m_aRecords) {
        if (r.m_nFormat == 4 && r.m_nPlatformID == 3) {
            EXPECT_EQ(r.GetGlyph(0x41), 1);
        }
    }
}

TEST(TrueTypeSubset, WithoutUsageNothingChanges) {
    const std::string path = Fixture("none.ttf", "");
    auto p = Read(path);
    ASSERT_TRUE(p);
    EXPECT_FALSE(p->Subset(0));
    EXPECT_EQ(p->GetGlyphCount(), 10);
    std::remove(path.c_str());
}

// A copy of glyph 2 (A) under code 0x41, read back by fontTools: the new glyph's bytes and
// metrics against glyph 2's, and each character map as "platform.encoding code:glyph ...".
std::string DuplicateAndRead(const std::string& options, const char* name) {
    const std::string path = Fixture("dup.ttf", options);
    auto p = Read(path);
    std::remove(path.c_str());
    if (!p)
        return "not read";
    const int added = p->DuplicateGlyph(2, 0x41, name);
    const std::string out = path + ".dup";
    const std::string bytes = programtest::WriteProgram(*p);
    if (std::FILE* f = std::fopen(out.c_str(), "wb")) {
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    const std::string read = Shell(
        "/usr/bin/python3 -c \"\nimport sys\nfrom fontTools.ttLib import TTFont\n"
        "f = TTFont(sys.argv[1]); o = f.getGlyphOrder(); g = f['glyf']\n"
        "print(f['maxp'].numGlyphs, g[o[10]].compile(g) == g[o[2]].compile(g), f['hmtx'][o[10]] == f['hmtx'][o[2]])\n"
        "for t in f['cmap'].tables: print('%d.%d.%d' % (t.platformID, t.platEncID, t.format), "
        "' '.join('%X:%d' % (c, f.getGlyphID(n)) for c, n in sorted(t.cmap.items()) if f.getGlyphID(n) in (2, 10)))\n"
        "\" '" + out + "'");
    std::remove(out.c_str());
    return std::to_string(added) + " " + read;
}

TEST(TrueTypeDuplicate, CopiesTheGlyphUnderANewCode) {
    struct SCase {
        const char* options;
        const char* name;
        const char* expected;
    };
    const SCase cases[] = {
        // A segment holds code 0x41 (the last real one lies at U+0301): the code is the copy's, as
        // the code map reads it, not the one of the last segment's high byte (U+0341), which
        // no code map reads.
        {"cmaps=3.1.4", nullptr, "10 11 True True\n3.1.4 41:10\n"},
        {"cmaps=3.0.4", nullptr, "10 11 True True\n3.0.4 F041:10\n"},
        // A format-6 subtable comes back as format 4; a format-0 one takes the code.
        {"cmaps=1.0.6,3.1.0", nullptr, "10 11 True True\n1.0.4 41:10\n3.1.0 41:10\n"},
        // With a name, its Unicode value is the code.
        {"cmaps=3.1.4,1.0.0", "A", "10 11 True True\n1.0.0 41:10\n3.1.4 41:10\n"},
    };
    for (const SCase& c : cases)
        EXPECT_EQ(DuplicateAndRead(c.options, c.name), c.expected) << c.options;
}

// A program whose glyf holds only glyph 0 as 16 zero bytes (as a font whose every glyph was lost
// is left) and whose one character map is a (1,0) format 0 subtable, of the given glyph count:
// glyph 0 copied under code 0x41 is written so that the program read back needs no repair and
// its character map gives the code the copy (not its index cut to a byte).
TEST(TrueTypeDuplicate, CopiesOfAnEmptyGlyphAndGlyphsBeyondAByteReadBack) {
    struct SCase {
        const char* m_szName;
        unsigned m_nGlyphs;
    };
    const SCase cases[] = {
        {"two glyphs: the copy of the zero glyph is empty", 2},
        {"300 glyphs: the copy is glyph 300, beyond a format 0 subtable's byte", 300},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.m_szName);
        std::vector<ttftest::Bytes> glyphs(c.m_nGlyphs);
        glyphs[0] = ttftest::Bytes(16, 0);
        ttftest::CBE cmap;
        cmap.U16(0).U16(1).U16(1).U16(0).U32(12).U16(0).U16(262).U16(0).Zeros(256);
        std::vector<std::pair<std::string, ttftest::Bytes>> tables = ttftest::BasicTables(glyphs);
        tables.emplace_back("cmap", cmap.b);
        const ttftest::Bytes sfnt = ttftest::Sfnt(tables);
        auto p = programtest::ReadBytes<PDF::CFontProgramTrueType>(std::string(sfnt.begin(), sfnt.end()));
        ASSERT_TRUE(p);
        ASSERT_EQ(p->GetGlyphCount(), static_cast<int>(c.m_nGlyphs));
        EXPECT_EQ(p->DuplicateGlyph(0, 0x41, nullptr), static_cast<int>(c.m_nGlyphs));
        const std::string written = programtest::WriteProgram(*p);
        TTF::CTTF font;
        ASSERT_TRUE(ttftest::ReadFont(font, ttftest::Bytes(written.begin(), written.end())));
        EXPECT_FALSE(font.m_bRepaired);
        EXPECT_EQ(font.m_maxp.m_nNumGlyphs, c.m_nGlyphs + 1);
        ASSERT_EQ(font.m_cmap.m_aRecords.size(), 1u);
        EXPECT_EQ(font.m_cmap.m_aRecords[0].GetGlyph(0x41), c.m_nGlyphs);
    }
}

TEST(TrueTypeDuplicate, Refusals) {
    const std::string path = Fixture("refuse.ttf", "");
    auto p = Read(path);
    std::remove(path.c_str());
    ASSERT_TRUE(p);
    EXPECT_EQ(p->DuplicateGlyph(10, 0x41, nullptr), 0);
    EXPECT_EQ(p->DuplicateGlyph(-1, 0x41, nullptr), 0);
    EXPECT_EQ(p->DuplicateGlyph(2, 0, nullptr), 0);
    EXPECT_EQ(p->GetGlyphCount(), 10);
    p->GetBuffer();
    EXPECT_EQ(p->DuplicateGlyph(2, 0x41, nullptr), 10);
    EXPECT_EQ(p->GetGlyphCount(), 11);
    EXPECT_EQ(p->GetBufferLength(), 11);
    EXPECT_EQ(p->GetWidths()[10], p->GetWidths()[2]);
}

TEST(TrueTypeSubset, DamagedFontsEnd) {
    const std::string path = Fixture("damaged.ttf", "composites=1 cmaps=3.1.4,1.0.6,0.3.0");
    std::ifstream in(path, std::ios::binary);
    const std::string original((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::remove(path.c_str());
    ASSERT_GT(original.size(), 100u);
    std::uint32_t seed = 4711;
    auto next = [&] { return seed = seed * 1103515245u + 12345u, (seed >> 8) & 0xFFFFFF; };
    int read = 0;
    for (int round = 0; round < 300; ++round) {
        std::string bytes = original;
        const int changes = 1 + static_cast<int>(next() % 8);
        for (int k = 0; k < changes; ++k)
            bytes[next() % bytes.size()] = static_cast<char>(next() & 0xFF);
        auto p = programtest::ReadBytes<PDF::CFontProgramTrueType>(bytes);
        if (p == nullptr)
            continue;
        ++read;
        if (p->DuplicateGlyph(static_cast<int>(next() % 12), 0x41, round % 2 == 0 ? "A" : nullptr) > 0)
            programtest::WriteProgram(*p);
        unsigned char* usage = p->GetBuffer();
        if (usage == nullptr)
            continue;
        for (int g = 0; g < p->GetBufferLength(); ++g)
            usage[g] = static_cast<unsigned char>(next() % 2);
        p->CompleteSubset();
        EXPECT_TRUE(p->Subset(0));
        programtest::WriteProgram(*p);
        p->GetWidths();
        p->GetGlyphNames();
        for (int g = 0; g < p->GetGlyphCount(); ++g)
            p->GetOutline(g, false);
    }
    EXPECT_GT(read, 100);
}

} // namespace
