// The font cache: its private folder and name, the 33-byte cache of an empty folder, reading a
// current cache, rebuilding an outdated one, atomic replacement, and hostile cache files that
// are rejected with bounds and rebuilt.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "fonts/installed/fontcache.h"
#include "fonts/installed/fontcollection.h"
#include "installed_test_util.h"

namespace {

using namespace installedtest;

// A home folder of its own and a font folder with copies of the built-in font.
struct CSetup {
    CSetup() : env("HOME", home.path.c_str()) { ::mkdir(fonts.c_str(), 0755); }
    void AddFont(const std::string& name) { WriteFile(fonts + "/" + name, BuiltInFont()); }
    // The cache file's name follows from the folder's path string alone, so it is known before any
    // load. It has to be made from the same string that Load passes to LoadDirectory: a trailing
    // slash would give another name.
    std::string CacheFile() const {
        return home.path + "/.corvane/Caches/Installed Fonts/" + PDF::FontCache::GetCacheFileName(fonts);
    }
    // Loads the font folder into a new collection without the default folders: the fonts added.
    int Load() {
        // A new collection for each call means a second Load holds no fonts from the first, so
        // what it finds comes from the cache file or the font files.
        PDF::CInstalledFontCollection collection(false);
        collection.Load();
        const int n = collection.LoadDirectory(fonts.c_str());
        count = collection.GetFontCount();
        return n;
    }
    // The order of the members matters: env and fonts are initialised from home.path, so home must
    // be declared before them. Destruction runs backwards, so env goes before the folder it names.
    CTempDir home;
    CEnv env;
    std::string fonts = home.path + "/fonts";
    int count = 0;
};

TEST(FontCache, EmptyFolderAndSecondStart) {
    CSetup s;
    {
        // The capture lives in a block of its own, so the one for the second start does not see
        // the messages of the first.
        pdfa_test::CTraceCapture trace;
        EXPECT_EQ(s.Load(), 0);
        EXPECT_TRUE(trace.HasPrefix("Font Collection", "Creating font cache "));
    }
    struct stat st;
    ASSERT_EQ(::stat(s.CacheFile().c_str(), &st), 0);
    // 33 bytes are the header alone: the version (1), the record size (4), the digest length (4),
    // the digest (20) and the number of fonts (4), with no record after them.
    EXPECT_EQ(st.st_size, 33);
    for (const char* sub : {"/.corvane", "/.corvane/Caches", "/.corvane/Caches/Installed Fonts"}) {
        ASSERT_EQ(::stat((s.home.path + sub).c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u) << sub;
    }
    const Bytes cache = ReadFile(s.CacheFile());
    EXPECT_EQ(cache[0], 7);
    // The sizes are stored with the low byte first, so a value below 256, such as 72 or 20, shows
    // in the first byte of its field at offset 1 or 5.
    EXPECT_EQ(cache[1], 72);
    EXPECT_EQ(cache[5], 20);
    pdfa_test::CTraceCapture trace;
    EXPECT_EQ(s.Load(), 0);
    EXPECT_TRUE(trace.HasPrefix("Font Collection", "Reading font cache"));
    EXPECT_FALSE(trace.HasPrefix("Font Collection", "Creating font cache"));
}

TEST(FontCache, CurrentCacheAndRenamedFile) {
    CSetup s;
    s.AddFont("a.ttf");
    s.AddFont("b.TTF");
    s.AddFont("c.ttf.bak");
    EXPECT_EQ(s.Load(), 2) << "extensions in any case; not a font extension before another";
    {
        pdfa_test::CTraceCapture trace;
        EXPECT_EQ(s.Load(), 2);
        EXPECT_TRUE(trace.HasPrefix("Font Collection", "Loaded 2 fonts from cache"));
    }
    // Editing a file in place keeps the cache; renaming one makes it outdated.
    Bytes edited = BuiltInFont();
    // One flipped bit changes the content but neither the name nor the length of the file. The
    // digest is made from the paths in the folder, so the cache still counts as current.
    edited.back() ^= 1;
    WriteFile(s.fonts + "/a.ttf", edited);
    {
        pdfa_test::CTraceCapture trace;
        EXPECT_EQ(s.Load(), 2);
        EXPECT_FALSE(trace.Has("I", "Font Collection", "Font cache is outdated (different digest)."));
    }
    // After the rename the folder still gives 2 fonts, so the count cannot show a rebuild; the
    // trace messages do.
    ASSERT_EQ(::rename((s.fonts + "/a.ttf").c_str(), (s.fonts + "/z.ttf").c_str()), 0);
    pdfa_test::CTraceCapture trace;
    EXPECT_EQ(s.Load(), 2);
    EXPECT_TRUE(trace.Has("I", "Font Collection", "Font cache is outdated (different digest)."));
    EXPECT_TRUE(trace.HasPrefix("Font Collection", "Creating font cache "));
}

TEST(FontCache, HostileCachesAreRejectedAndRebuilt) {
    CSetup s;
    s.AddFont("a.ttf");
    ASSERT_EQ(s.Load(), 1);
    const Bytes good = ReadFile(s.CacheFile());
    ASSERT_GT(good.size(), 33u + 72u);
    // The first record starts right after the 33-byte header. Its 72 bytes of characteristics come
    // first, so the length of its path is at offset 105.
    const std::size_t record = 33, pathLength = record + 72;
    // Writes the value low byte first, as the cache stores it: 80 becomes the bytes 80, 0, 0, 0.
    auto put32 = [](Bytes& b, std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            b[at + i] = static_cast<unsigned char>(v >> (8 * i));
    };
    struct Case {
        const char* what;
        std::function<void(Bytes&)> change;
        const char* message;
    };
    // A real font outside the font folder, so a cache that names it is refused for the path and
    // not because the file is missing or unreadable.
    const std::string other = s.home.path + "/elsewhere.ttf";
    WriteFile(other, BuiltInFont());
    // Each change spoils one thing in a good cache, and the message shows which check caught it.
    // Cutting to 20 bytes leaves 11 of the 20 digest bytes, which is a read error. At offset 29
    // the count 0xFFFFFFFF marks an unfinished cache and has a message other than that of
    // 0x80000000, though both are negative as signed numbers.
    const Case cases[] = {
        {"version 6", [](Bytes& b) { b[0] = 6; }, "Font cache has incompatible version."},
        {"record size", [&](Bytes& b) { put32(b, 1, 80); }, "Font cache has incompatible size of font characteristics structure."},
        {"digest length", [&](Bytes& b) { put32(b, 5, 16); }, "Font cache has incompatible digest length."},
        {"truncated in the last record", [](Bytes& b) { b.resize(b.size() - 5); }, "Invalid number of fonts in cache."},
        {"truncated in the digest", [](Bytes& b) { b.resize(20); }, "Error reading from font cache."},
        {"unfinished", [&](Bytes& b) { put32(b, 29, 0xFFFFFFFF); }, "Error reading from font cache."},
        {"count 2^31 - 1", [&](Bytes& b) { put32(b, 29, 0x7FFFFFFF); }, "Invalid number of fonts in cache."},
        {"negative count", [&](Bytes& b) { put32(b, 29, 0x80000000); }, "Invalid number of fonts in cache."},
        {"path length 2^31", [&](Bytes& b) { put32(b, pathLength, 0x80000000); }, "Invalid number of fonts in cache."},
        {"name length 2^31",
         [&](Bytes& b) {
             const std::uint32_t p = b[pathLength] | (b[pathLength + 1] << 8);
             // The name's length follows the path's 4-byte length, its p characters and a closing
             // zero. With a path of 20 characters it is at 105 + 4 + 20 + 1 = 130.
             put32(b, pathLength + 4 + p + 1, 0x80000000);
         },
         "Invalid number of fonts in cache."},
        {"a path the folder does not list",
         [&](Bytes& b) {
             const std::uint32_t p = b[pathLength] | (b[pathLength + 1] << 8);
             // The rest of the record must be copied before the resize below cuts it off; it is
             // put back behind the new path, so the path is the one thing that differs.
             const Bytes tail(b.begin() + static_cast<long>(pathLength + 4 + p + 1), b.end());
             b.resize(pathLength);
             b.resize(pathLength + 4);
             put32(b, pathLength, static_cast<std::uint32_t>(other.size()));
             b.insert(b.end(), other.begin(), other.end());
             // The closing zero is stored but not counted in the length written above.
             b.push_back(0);
             b.insert(b.end(), tail.begin(), tail.end());
         },
         "Invalid number of fonts in cache."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes bad = good;
        c.change(bad);
        WriteFile(s.CacheFile(), bad);
        pdfa_test::CTraceCapture trace;
        // The collection is made here rather than through Load, because its fonts are looked at
        // after the rebuild.
        PDF::CInstalledFontCollection collection(false);
        collection.Load();
        EXPECT_EQ(collection.LoadDirectory(s.fonts.c_str()), 1) << "rebuilt from the files";
        EXPECT_TRUE(trace.Has("E", "Font Collection", c.message));
        EXPECT_TRUE(trace.HasPrefix("Font Collection", "Creating font cache "));
        for (int i = 0; i < collection.GetFontCount(); ++i) {
            const PDF::CInstalledFont* f = collection.GetFontAt(i);
            EXPECT_TRUE(f->m_path.IsEmpty() || std::string(f->m_path.GetData()) == s.fonts + "/a.ttf")
                << "no font outside the listed files";
        }
        // The rebuilt file must match the first one byte for byte, so a cache may hold nothing
        // that varies between runs over the same files.
        EXPECT_EQ(ReadFile(s.CacheFile()), good) << "the cache is written anew";
    }
}

TEST(FontCache, PlantedLinkIsReplacedNotWrittenThrough) {
    CSetup s;
    s.AddFont("a.ttf");
    ASSERT_EQ(s.Load(), 1);
    const Bytes good = ReadFile(s.CacheFile());
    const std::string victim = s.home.path + "/victim";
    WriteFile(victim, Bytes{'k', 'e', 'e', 'p'});
    ::unlink(s.CacheFile().c_str());
    // symlink fails when the name exists, so the cache is unlinked first. The first load was
    // needed to create the folders the link is placed in.
    ASSERT_EQ(::symlink(victim.c_str(), s.CacheFile().c_str()), 0);
    EXPECT_EQ(s.Load(), 1);
    EXPECT_EQ(ReadFile(victim), (Bytes{'k', 'e', 'e', 'p'}));
    struct stat st;
    // lstat looks at the name itself. stat would follow a link that was still there and report the
    // regular file behind it, and the check would pass wrongly.
    ASSERT_EQ(::lstat(s.CacheFile().c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(ReadFile(s.CacheFile()), good);
}

TEST(FontCache, NoCacheWithoutAUsableHome) {
    CTempDir dir;
    {
        CEnv env("HOME", (dir.path + "/missing").c_str());
        EXPECT_EQ(PDF::FontCache::GetCacheFolder(true), "");
    }
    // A folder on the way that others can write is not used.
    ::mkdir((dir.path + "/.corvane").c_str(), 0777);
    ::chmod((dir.path + "/.corvane").c_str(), 0777);
    // The mode given to mkdir is reduced by the umask, for example 0777 to 0755 under 022, so the
    // chmod above is what makes the folder writable by others.
    CEnv env("HOME", dir.path.c_str());
    EXPECT_EQ(PDF::FontCache::GetCacheFolder(true), "");
    ::chmod((dir.path + "/.corvane").c_str(), 0700);
    // The same folder is accepted once its mode is 0700, so the mode was the reason for the
    // refusal.
    EXPECT_EQ(PDF::FontCache::GetCacheFolder(true), dir.path + "/.corvane/Caches/Installed Fonts");
    // Fonts are still added without a cache.
    CEnv none("HOME", (dir.path + "/missing").c_str());
    ::mkdir((dir.path + "/f").c_str(), 0755);
    WriteFile(dir.path + "/f/a.ttf", BuiltInFont());
    PDF::CInstalledFontCollection collection(false);
    collection.Load();
    EXPECT_EQ(collection.LoadDirectory((dir.path + "/f").c_str()), 1);
}

TEST(FontCache, NameAndDigest) {
    const std::string name = PDF::FontCache::GetCacheFileName("/usr/share/fonts");
    ASSERT_EQ(name.size(), 44u);
    EXPECT_EQ(name.substr(40), ".dat");
    // The first character that is not an upper-case hexadecimal digit is the dot at 40, so the 40
    // before it all are: two for each of 20 bytes.
    EXPECT_EQ(name.find_first_not_of("0123456789ABCDEF"), 40u);
    EXPECT_NE(name, PDF::FontCache::GetCacheFileName("/usr/share/fonts/"));
    const auto d1 = PDF::FontCache::ComputeDirectoryDigest({"/a.ttf", "/b.ttf"});
    EXPECT_EQ(d1.size(), 20u);
    EXPECT_NE(d1, PDF::FontCache::ComputeDirectoryDigest({"/b.ttf", "/a.ttf"})) << "the order counts";
    // Joined without their lengths, both lists would be the same text, /a.ttf/b.ttf.
    EXPECT_NE(d1, PDF::FontCache::ComputeDirectoryDigest({"/a.ttf/b.ttf"})) << "lengths separate the paths";
}

} // namespace
