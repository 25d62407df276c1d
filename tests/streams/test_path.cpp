// Path texts: dot-segment removal, merging, the relative test, for 8-bit and UTF-16 paths.
#include <gtest/gtest.h>

#include <string>

#include "streams/path.h"

using namespace BSE;

namespace {

using U16 = std::basic_string<unsigned short>;

// Turns each char into one 16-bit unit with no UTF-8 decoding, which suits the plain ASCII texts
// of the tables; FromU16 narrows the units back the same way.
U16 ToU16(const std::string& s) {
    return U16(s.begin(), s.end());
}

std::string FromU16(const U16& s) {
    return std::string(s.begin(), s.end());
}

// One table feeds both the 8-bit and the UTF-16 test, so a new row checks PathRemoveDotSegments
// and NormalizePath alike.
struct DotCase {
    const char* in;
    const char* out;
};

const DotCase kDotCases[] = {
    {"/a/b/../c/./d", "/a/c/d"},
    {"/../a", "/a"},
    {"../../b", "../../b"},
    {"../a/../../b", "../../b"},
    {"a/..", "./"},
    {"a//b", "a//b"},
    {"", ""},
    {".", "./"},
    {"..", "../"},
    {"./", "./"},
    {"/", "/"},
    {"/.", "/"},
    {"/..", "/"},
    {"/a/b/..", "/a/"},
    {"/a/b/.", "/a/b/"},
    {"a/./b/./", "a/b/"},
    {"..a/.b/...", "..a/.b/..."},
    {"/a/b/c/../../../../x", "/x"},
    {"a/b/../../../x/..", "../"},
    {"mid/content=5/../6", "mid/6"},
};

} // namespace

// The path is edited in place. In "a/b/../../../x/.." the first two ".." cancel b and a, the third
// has nothing left to cancel and stays, and the last cancels x, giving "../". A rooted path drops
// such surplus ".." instead, and a relative path that cancels out entirely becomes "./", not
// empty.
TEST(Path, RemoveDotSegments8Bit) {
    for (const DotCase& c : kDotCases) {
        std::string path = c.in;
        EXPECT_TRUE(PathRemoveDotSegments(path));
        EXPECT_EQ(path, c.out) << "in: " << c.in;
    }
}

TEST(Path, NormalizePathUtf16GivesTheSameResults) {
    for (const DotCase& c : kDotCases) {
        U16 path = ToU16(c.in);
        EXPECT_TRUE(NormalizePath(path));
        EXPECT_EQ(FromU16(path), c.out) << "in: " << c.in;
    }
}

// The last segment of the base gives way to the path: "g" on "/a/b/c" is "/a/b/g", and "nobase",
// having no slash, contributes nothing. An empty path takes the whole base, last segment included,
// yet still normalised.
TEST(Path, MergeWithBase) {
    struct Case {
        const char *path, *base, *out;
    } cases[] = {
        {"../g", "/a/b/c", "/a/g"},
        {"", "/a/b", "/a/b"},
        {"", "/a/./b/../c", "/a/c"},
        {"g", "/a/b/c", "/a/b/g"},
        {"./g/", "/a/b/c", "/a/b/g/"},
        {"/g", "/a/b/c", "/g"},
        {"/x/../y", "/a/b", "/y"},
        {"g", "nobase", "g"},
        {"../../../../g", "/a/b/c", "/g"},
        {"g", "/a/b/", "/a/b/g"},
        {"", "", ""},
    };
    for (const auto& c : cases) {
        std::string path = c.path;
        EXPECT_TRUE(PathMerge(path, std::string(c.base)));
        EXPECT_EQ(path, c.out) << c.path << " + " << c.base;

        U16 wide = ToU16(c.path);
        EXPECT_TRUE(CombinePath(wide, ToU16(c.base)));
        EXPECT_EQ(FromU16(wide), c.out) << c.path << " + " << c.base;
    }
}

TEST(Path, IsRelative) {
    EXPECT_TRUE(PathIsRelative(""));
    // The cast states the character width, which a bare nullptr would leave open. Null counts as
    // relative, like the empty text.
    EXPECT_TRUE(PathIsRelative(static_cast<const char*>(nullptr)));
    EXPECT_TRUE(PathIsRelative("a/b"));
    EXPECT_TRUE(PathIsRelative("./a"));
    EXPECT_FALSE(PathIsRelative("/a"));
    const unsigned short abs[] = {'/', 'x', 0};
    const unsigned short rel[] = {'x', 0};
    EXPECT_FALSE(PathIsRelative(abs));
    EXPECT_TRUE(PathIsRelative(rel));
}

TEST(Path, ManySegmentsHaveNoLimit) {
    // 200 segments, then 150 of them taken back.
    std::string path;
    std::string expected;
    for (int i = 0; i < 200; ++i)
        path += "/s" + std::to_string(i);
    // Each "/.." drops the nearest segment still standing, so 200 - 150 leaves s0 to s49.
    for (int i = 0; i < 50; ++i)
        expected += "/s" + std::to_string(i);
    for (int i = 0; i < 150; ++i)
        path += "/..";
    path += "/end";
    expected += "/end";
    EXPECT_TRUE(PathRemoveDotSegments(path));
    EXPECT_EQ(path, expected);
}
