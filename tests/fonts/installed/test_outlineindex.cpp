// Installed glyphs found by outline: the values agree with digesting every glyph of the font (the
// first glyph of a digest answers), the glyphs are digested only as far as lookups need and once,
// a program of another outline format gets nothing, and only a few fonts' indexes are kept.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "fonts/installed/installedfont.h"
#include "fonts/installed/outlineindex.h"
#include "fonts/programs/fontprogram.h"
#include "installed_test_util.h"
#include "streams/bufferedstream.h"
#include "streams/filestream.h"
#include "streams/memorystream.h"

namespace {

using namespace installedtest;
using PDF::SGlyphDigest;

// Checks the lookup from glyph outlines to Unicode values against a plain reference built from a
// font program of the same data. A fixture supplies both sides: the installed font that is
// searched and the program whose glyphs are digested to form the queries. Lookups fill an index
// belonging to the installed font, and the digested-glyph counter shows how far that index has
// grown. The tests therefore depend on the order of lookups, and each one starts with newly
// created fonts.
std::unique_ptr<PDF::CInstalledFont> FontOf(const Bytes& data, const std::string& path) {
    BSE::CObjectPtr<BSE::IBasicStream<unsigned char>> raw;
    if (path.empty())
        raw = new BSE::CMemoryStream(data.data(), data.size());
    else
        raw = new BSE::CFileStream(path.c_str(), BSE::CFileStream::eRead);
    BSE::CObjectPtr<BSE::CBufferedInputStream> in(new BSE::CBufferedInputStream(raw.Get(), false, 8192));
    return std::make_unique<PDF::CInstalledFont>(in.Get(), nullptr);
}

// The program is opened with eWhenUsed as its glyph reading mode. Callers check the result for
// null before using it.
std::unique_ptr<PDF::CFontProgram> ProgramOf(const Bytes& data) {
    BSE::CObjectPtr<BSE::CMemoryStream> memory(new BSE::CMemoryStream(data.data(), data.size()));
    return std::unique_ptr<PDF::CFontProgram>(
        PDF::CFontProgram::Create(memory.Get(), nullptr, true, PDF::CFontProgram::EGlyphReading::eWhenUsed));
}

struct SFixture {
    const char* name;
    std::string path; // empty: the built-in font, in memory
};

// A fixture's installed font and a program of the same data.
struct SLoaded {
    explicit SLoaded(const SFixture& f)
        : data(f.path.empty() ? BuiltInFont() : ReadFile(f.path)), font(FontOf(data, f.path)), program(ProgramOf(data)) {}
    // Must stay the first member: members are initialised in order of declaration, and both font
    // and program are built from data.
    Bytes data;
    std::unique_ptr<PDF::CInstalledFont> font;
    std::unique_ptr<PDF::CFontProgram> program;
};

std::vector<SFixture> Fixtures() {
    std::vector<SFixture> fixtures{{"built-in", ""}};
    const std::string dejavu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    // An empty read means the font is not installed. The fixture is then left out instead of
    // skipping the test, so the built-in font is still covered.
    if (!ReadFile(dejavu).empty())
        fixtures.push_back({"DejaVuSans", dejavu});
    return fixtures;
}

TEST(OutlineIndex, ValuesOfEveryGlyphAgreeWithDigestingTheWholeFont) {
    for (const SFixture& f : Fixtures()) {
        SCOPED_TRACE(f.name);
        const SLoaded loaded(f);
        const auto& font = loaded.font;
        const auto& program = loaded.program;
        ASSERT_NE(program, nullptr);
        const unsigned short* unicodes = program->GetUnicodes();
        ASSERT_NE(unicodes, nullptr);
        const int count = program->GetGlyphCount();
        // Every glyph with a value digested, the first of a digest kept.
        PDF::CGlyphDigester digester;
        // emplace never overwrites, so the lowest glyph with a value owns a digest. If glyphs 5
        // and 9 share an outline and have the values 0x41 and 0x391, the second emplace fails,
        // shared goes up by one, and both glyphs are expected to give 0x41.
        std::map<SGlyphDigest, unsigned short> reference;
        std::vector<SGlyphDigest> wanted;
        int shared = 0;
        for (int g = 0; g < count; ++g) {
            wanted.push_back(digester.Digest(*program, g));
            // Value 0 means the glyph has no Unicode value. Testing it first keeps such a glyph
            // from claiming the digest ahead of a later one that has a value.
            if (unicodes[g] != 0 && !reference.emplace(wanted.back(), unicodes[g]).second)
                ++shared;
        }
        std::vector<unsigned short> found;
        ASSERT_TRUE(PDF::FindUnicodesByOutline(*font, program->GetOutlineFormat(), wanted, found));
        ASSERT_EQ(found.size(), wanted.size());
        int valued = 0;
        for (int g = 0; g < count; ++g) {
            const auto it = reference.find(wanted[static_cast<std::size_t>(g)]);
            // A glyph without a value of its own may still get one here, when its outline matches
            // a glyph that has one. Only digests missing from the reference give 0.
            EXPECT_EQ(found[static_cast<std::size_t>(g)], it != reference.end() ? it->second : 0) << "glyph " << g;
            valued += found[static_cast<std::size_t>(g)] != 0;
        }
        // Guards against a lookup that finds almost nothing.
        EXPECT_GT(valued, count / 2);
        if (f.path.empty())
            continue;
        EXPECT_GT(shared, 0) << "the font has glyphs of one outline under several values: the first answers";
    }
}

TEST(OutlineIndex, GlyphsAreDigestedAsFarAsNeededAndOnce) {
    for (const SFixture& f : Fixtures()) {
        SCOPED_TRACE(f.name);
        const SLoaded loaded(f);
        const auto& font = loaded.font;
        const auto& program = loaded.program;
        ASSERT_NE(program, nullptr);
        const int count = program->GetGlyphCount();
        const unsigned short* unicodes = program->GetUnicodes();
        int first = 0;
        while (first < count && unicodes[first] == 0)
            ++first;
        // At least one glyph must follow the first one with a value; otherwise stopping there and
        // reading the whole font would give the same count.
        ASSERT_LT(first + 1, count);
        PDF::CGlyphDigester digester;
        // The format has to match that of the installed font. A mismatch makes the call return
        // false, whereas an unknown digest returns true with 0 as its value.
        const int format = program->GetOutlineFormat();
        std::vector<unsigned short> found;
        EXPECT_EQ(PDF::GetDigestedGlyphCount(*font), 0);
        // Glyphs are digested from index 0 upward until the digest turns up. If first is 3, glyphs
        // 0 to 3 are digested and the counter reads 4.
        ASSERT_TRUE(PDF::FindUnicodesByOutline(*font, format, {digester.Digest(*program, first)}, found));
        EXPECT_EQ(found, std::vector<unsigned short>{unicodes[first]});
        EXPECT_EQ(PDF::GetDigestedGlyphCount(*font), first + 1) << "no glyph beyond the one asked for";
        // Asked again: no glyph digested again.
        ASSERT_TRUE(PDF::FindUnicodesByOutline(*font, format, {digester.Digest(*program, first)}, found));
        EXPECT_EQ(PDF::GetDigestedGlyphCount(*font), first + 1);
        // A digest of no glyph goes through the font once.
        const SGlyphDigest none{};
        ASSERT_TRUE(PDF::FindUnicodesByOutline(*font, format, {none}, found));
        EXPECT_EQ(found, std::vector<unsigned short>{0});
        EXPECT_EQ(PDF::GetDigestedGlyphCount(*font), count);
        // Results come back in the order of the request, with a miss keeping its place as 0. The
        // index is complete by now, so neither digest causes more work.
        ASSERT_TRUE(PDF::FindUnicodesByOutline(*font, format, {none, digester.Digest(*program, first)}, found));
        EXPECT_EQ(found, (std::vector<unsigned short>{0, unicodes[first]}));
        EXPECT_EQ(PDF::GetDigestedGlyphCount(*font), count);
        // Another outline format gets nothing.
        EXPECT_FALSE(PDF::FindUnicodesByOutline(*font, format + 1, {none}, found));
    }
}

TEST(OutlineIndex, OnlyAFewFontsKeepTheirIndex) {
    const Bytes data = BuiltInFont();
    const auto program = ProgramOf(data);
    ASSERT_NE(program, nullptr);
    const SGlyphDigest none{};
    // Keeps every font alive to the end, so an index can disappear only through the limit and not
    // because its font was destroyed.
    std::vector<std::unique_ptr<PDF::CInstalledFont>> fonts;
    std::vector<unsigned short> found;
    // The bound is inclusive: this makes one font more than the limit, and the last lookup pushes
    // out the index of the first font. Looking up a digest that is not found makes each index
    // complete, which gives the counts below a known value.
    for (int i = 0; i <= PDF::kMaxOutlineIndexes; ++i) {
        fonts.push_back(FontOf(data, ""));
        ASSERT_TRUE(PDF::FindUnicodesByOutline(*fonts.back(), program->GetOutlineFormat(), {none}, found));
    }
    EXPECT_EQ(PDF::GetDigestedGlyphCount(*fonts.front()), 0) << "the least recently used index went";
    for (std::size_t i = 1; i < fonts.size(); ++i)
        EXPECT_EQ(PDF::GetDigestedGlyphCount(*fonts[i]), program->GetGlyphCount());
}

} // namespace
