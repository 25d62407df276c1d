// The installed-font collection: the built-in font, font folders (twice, pending, links and
// loops), collection files, replacements from the font configuration, the CJK search, scores
// and ties, and lookups from several threads while the collection loads.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <thread>

#include "fonts/installed/fontcollection.h"
#include "installed_test_util.h"
#include "fonts/programs/fontprogram.h"
#include "pdf/objects/library.h"

namespace {

using namespace installedtest;

// Gives text for null too, so a failed comparison prints a name and does not crash.
std::u16string Name(const PDF::CInstalledFont* f) {
    return f == nullptr ? u"(none)" : std::u16string(reinterpret_cast<const char16_t*>(f->m_mainName.GetData()));
}

// Points HOME at an empty folder, so the user's own fonts stay out of the counts. The order of the
// members matters: env reads home.path when it is made, and is destroyed first, so HOME is
// restored before the folder goes.
struct CHome {
    CHome() : env("HOME", home.path.c_str()) {}
    CTempDir home;
    CEnv env;
};

TEST(FontCollection, BuiltInFontWithoutFolders) {
    CHome h;
    PDF::CInstalledFontCollection collection(false);
    EXPECT_EQ(collection.FindFont(nullptr), nullptr);
    EXPECT_EQ(collection.GetFontCount(), 0) << "a null name does not load";
    // The first lookup with a real name loads the collection. Case does not count in names, but
    // spaces do, as the last two expectations show.
    const PDF::CInstalledFont* z = collection.FindFont(P(u"zapfdingbats"));
    ASSERT_NE(z, nullptr);
    EXPECT_EQ(Name(z), u"ZapfDingbats");
    // The built-in font is told by its empty path; its bytes are held in m_data.
    EXPECT_TRUE(z->m_path.IsEmpty());
    EXPECT_FALSE(z->m_data.empty());
    EXPECT_EQ(collection.FindFont(P(u"ZAPFDINGBATS")), z);
    EXPECT_EQ(collection.FindFont(P(u"Zapf Dingbats")), nullptr) << "names are looked up as given";
}

TEST(FontCollection, FoldersLoadedOnceByTheirText) {
    CHome h;
    CTempDir dir;
    WriteFile(dir / "a.ttf", BuiltInFont());
    PDF::CInstalledFontCollection collection(false);
    // Loads the built-in font up front, so that what LoadDirectory answers below counts only the
    // folder's fonts.
    collection.Load();
    pdfa_test::CTraceCapture trace;
    EXPECT_EQ(collection.LoadDirectory(dir.path.c_str()), 1);
    EXPECT_EQ(collection.LoadDirectory(dir.path.c_str()), 0);
    EXPECT_TRUE(trace.Has("D", "Font Collection", "Font directory is already loaded, skipping " + dir.path));
    // Folders are compared as text, not by what they lead to, so a trailing slash makes this a new
    // one. That gives the count of 3: the built-in font and a.ttf twice.
    EXPECT_EQ(collection.LoadDirectory((dir.path + "/").c_str()), 1) << "another text: loaded again";
    EXPECT_EQ(collection.GetFontCount(), 3);
}

TEST(FontCollection, PendingFoldersAndFoldersAddedLater) {
    CHome h;
    CTempDir first, second;
    // Both files are the built-in font, so all three entries have the same name and the lookups
    // show which one wins.
    Bytes a = BuiltInFont();
    WriteFile(first / "a.ttf", a);
    WriteFile(second / "b.ttf", a);
    PDF::CInstalledFontCollection collection(false);
    collection.AddDirectory(first.path.c_str());
    EXPECT_EQ(collection.GetFontCount(), 0) << "pending until the first lookup";
    // This lookup does the loading: the built-in font first, then the pending folder.
    EXPECT_NE(collection.FindFont(P(u"ZapfDingbats")), nullptr);
    ASSERT_EQ(collection.GetFontCount(), 2);
    EXPECT_TRUE(collection.GetFontAt(0)->m_path.IsEmpty()) << "the built-in font comes first";
    EXPECT_EQ(std::string(collection.GetFontAt(1)->m_path.GetData()), first / "a.ttf");
    // The collection is loaded by now, so the folder is read in this call and no lookup is needed.
    collection.AddDirectory(second.path.c_str());
    ASSERT_EQ(collection.GetFontCount(), 3) << "loaded at once";
    EXPECT_EQ(collection.FindFont(P(u"ZapfDingbats")), collection.GetFontAt(2)) << "the later font wins the name";
}

TEST(FontCollection, LinkLoopIsWalkedOnce) {
    CHome h;
    CTempDir dir;
    ::mkdir((dir / "sub").c_str(), 0755);
    WriteFile(dir / "sub/a.ttf", BuiltInFont());
    // Leads from sub back to the top folder, an endless walk if links were followed without a
    // check.
    ASSERT_EQ(::symlink(dir.path.c_str(), (dir / "sub/loop").c_str()), 0);
    // A second way to the same folder: a.ttf can now be reached through sub, again and the loop,
    // yet must be added once.
    ASSERT_EQ(::symlink((dir / "sub").c_str(), (dir / "again").c_str()), 0);
    PDF::CInstalledFontCollection collection(false);
    collection.Load();
    EXPECT_EQ(collection.LoadDirectory(dir.path.c_str()), 1);
}

TEST(FontCollection, CollectionFileAddsEveryMember) {
    const std::string ttc = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc";
    if (::access(ttc.c_str(), R_OK) != 0)
        GTEST_SKIP() << "no " << ttc;
    CHome h;
    CTempDir dir;
    // A link saves copying the large file. The paths checked below are those of the link and not
    // of its target.
    ASSERT_EQ(::symlink(ttc.c_str(), (dir / "cjk.ttc").c_str()), 0);
    PDF::CInstalledFontCollection collection(false);
    collection.AddDirectory(dir.path.c_str());
    const PDF::CInstalledFont* jp = collection.FindFont(P(u"NotoSansCJKjp-Regular"));
    const PDF::CInstalledFont* kr = collection.FindFont(P(u"NotoSansCJKkr-Regular"));
    ASSERT_NE(jp, nullptr);
    ASSERT_NE(kr, nullptr);
    EXPECT_NE(jp, kr);
    EXPECT_EQ(std::string(jp->m_path.GetData()), dir / "cjk.ttc");
    EXPECT_EQ(std::string(kr->m_path.GetData()), dir / "cjk.ttc");
    // The built-in font and at least five members of the collection file.
    EXPECT_GE(collection.GetFontCount(), 1 + 5);
    // The caller owns the program. All members share one path, so the name has to select the right
    // one.
    std::unique_ptr<PDF::CFontProgram> program(kr->CreateProgram());
    EXPECT_NE(program, nullptr) << "the member is opened by its name";
}

TEST(FontCollection, FindCJKFontOrders) {
    CHome h;
    PDF::CInstalledFontCollection collection(false);
    // Adds a made-up font with only a name, a path and code pages. The font is passed to the
    // collection and not deleted here; the pointer is kept for comparing.
    auto add = [&](const char16_t* name, std::int32_t c1) {
        auto* f = new PDF::CInstalledFont();
        f->m_mainName = reinterpret_cast<const unsigned short*>(name);
        f->m_path = "/x";
        f->m_nCodePages1 = c1;
        collection.AddFont(f);
        return f;
    };
    // Comes before the added fonts, so the built-in font is already in the list when they follow.
    collection.Load();
    auto* latin = add(u"Latin", 1);
    auto* unicode = add(u"ArialUnicodeMS", 0);
    // Has no code pages set, yet the Korean case expects it: that search goes by the names of
    // known fonts.
    auto* batang = add(u"Batang", 0);
    // 0x20001 is bit 17, Japanese, and bit 0, Latin 1, of the code page ranges in the OS/2 table.
    auto* jp = add(u"NotoSansCJKjp-Regular", 0x20001);
    PDF::CFontCharacteristics w;
    struct Case {
        std::int32_t c1;
        std::uint32_t c2;
        PDF::CInstalledFont* expected;
    };
    // Each case sets one wish and names the font that should win. In the last one neither the CJK
    // fonts nor the Unicode font is expected, but the built-in one.
    const Case cases[] = {
        {0x80001, 0, batang},     // Korean before the Unicode font
        {0x20001, 0, jp},         // the Japanese list
        {0x40001, 0, unicode},    // no Chinese font: the Unicode font of the last group
        {0x800000, 0, collection.FindFont(P(u"ZapfDingbats"))},
    };
    for (const Case& c : cases) {
        w.m_nCodePages1 = c.c1;
        w.m_nCodePages2 = c.c2;
        EXPECT_EQ(collection.FindCJKFont(w), c.expected) << std::hex << c.c1;
    }
    // Has the built-in font alone, so there is no Unicode font to fall back on.
    PDF::CInstalledFontCollection bare(false);
    bare.Load();
    w.m_nCodePages1 = 0;
    w.m_nCodePages2 = 0;
    EXPECT_EQ(bare.FindCJKFont(w), nullptr) << "nothing wanted, no Unicode font";
    w.m_nCodePages1 = 1;
    PDF::CInstalledFontCollection withLatin(false);
    withLatin.Load();
    auto* l = new PDF::CInstalledFont();
    l->m_mainName = P(u"Plain");
    // 3 holds bits 0 and 1 and the wish is bit 0 alone: more code pages than wanted do no harm.
    l->m_nCodePages1 = 3;
    withLatin.AddFont(l);
    EXPECT_EQ(withLatin.FindCJKFont(w), l) << "the first font holding every code page";
    (void)latin;
}

TEST(FontCollection, ScoresAndTies) {
    PDF::CFontCharacteristics wanted;
    // Lower scores are better and 0 is a perfect match. A missing code page or a symbolic font
    // costs so much that smaller differences cannot make up for it.
    wanted.m_nCodePages1 = 0x20001;
    PDF::CInstalledFont latin;
    latin.m_nCodePages1 = 1;
    EXPECT_GE(latin.Score(wanted), 65000) << "a Latin font against a Japanese wish";
    PDF::CInstalledFont symbolic;
    symbolic.m_nCodePages1 = 0x20001;
    // The code pages match here, so the penalty comes from the symbolic flag alone.
    symbolic.m_bSymbolic = true;
    EXPECT_GE(symbolic.Score(wanted), 65000);
    PDF::CFontCharacteristics w;
    PDF::CInstalledFont same;
    EXPECT_EQ(same.Score(w), 0) << "defaults match";
    PDF::CInstalledFont f;
    f.m_bFixedPitch = true;
    // The cost is lopsided: 350 for a fixed-pitch font nobody asked for, 15000 for a proportional
    // one where fixed pitch is wanted.
    EXPECT_EQ(f.Score(w), 350);
    w.m_bFixedPitch = true;
    f.m_bFixedPitch = false;
    EXPECT_EQ(f.Score(w), 15000);
    PDF::CFontCharacteristics italic;
    italic.m_bItalic = true;
    italic.m_dItalicAngle = -12;
    PDF::CInstalledFont i;
    i.m_bItalic = true;
    i.m_dItalicAngle = -15;
    i.m_dWeight = 700;
    i.m_dAverageWidth = 620;
    // The angles differ by 3, the weight of 700 is 300 above the default and counts 30 times, and
    // the average width adds 2: 9005 in all.
    EXPECT_DOUBLE_EQ(i.Score(italic), 3 + 30 * 300 + 2);

    CHome h;
    PDF::CInstalledFontCollection collection(false);
    collection.Load();
    auto* a = new PDF::CInstalledFont();
    a->m_mainName = P(u"A");
    a->m_nCodePages1 = 1;
    auto* b = new PDF::CInstalledFont();
    b->m_mainName = P(u"B");
    b->m_nCodePages1 = 1;
    collection.AddFont(a);
    collection.AddFont(b);
    PDF::CFontCharacteristics plain;
    plain.m_nCodePages1 = 1;
    // The opposite of a lookup by name, where the later font wins.
    EXPECT_EQ(collection.FindBestMatch(plain), a) << "the first of equal scores";
}

TEST(FontCollection, ReplaceSectionNamesFonts) {
    CHome h;
    CTempDir config;
    WriteFile(config / "fonts.ini",
              Bytes{'['});
    // Both names are written with spaces, while the lookup and the trace have them without: spaces
    // are dropped from the entries. The second entry leads to a font that is not installed and
    // must give null.
    const std::string ini = "[Replace]\nMy Font = Zapf Dingbats\nNobody = NoSuchFont\n";
    WriteFile(config / "fonts.ini", Bytes(ini.begin(), ini.end()));
    CEnv env("PDFFONTDIR", config.path.c_str());
    // Ends the library so that it starts afresh with the folder set in PDFFONTDIR.
    PDF::CLibrary::GetHandle().Terminate();
    CTempDir dir;
    WriteFile(dir / "a.ttf", BuiltInFont());
    PDF::CInstalledFontCollection collection(false);
    collection.AddDirectory(dir.path.c_str());
    pdfa_test::CTraceCapture trace;
    const PDF::CInstalledFont* z = collection.FindFont(P(u"ZapfDingbats"));
    ASSERT_NE(z, nullptr);
    EXPECT_EQ(collection.FindFont(P(u"MyFont")), z);
    EXPECT_EQ(collection.FindFont(P(u"Nobody")), nullptr);
    EXPECT_TRUE(trace.Has("D", "Font Collection", "Replace pdf font MyFont with installed font ZapfDingbats."));
    // Ends it once more, so that the replacements do not reach later tests.
    PDF::CLibrary::GetHandle().Terminate();
}

TEST(FontCollection, LookupsFromEightThreadsWhileLoading) {
    CHome h;
    CTempDir dir;
    for (int i = 0; i < 20; ++i)
        WriteFile(dir / ("f" + std::to_string(i) + ".ttf"), BuiltInFont());
    PDF::CInstalledFontCollection collection(false);
    // Only noted here: the loading is left to the lookups, so that the threads meet in it.
    collection.AddDirectory(dir.path.c_str());
    // Sized before the threads start. Each writes only its own element and the vector never grows,
    // so the results need no lock.
    std::vector<const PDF::CInstalledFont*> found(8, nullptr);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            // Even threads look up by name, odd ones by characteristics, so both ways into the
            // loading are tried. t is captured by value because the loop changes it.
            found[static_cast<std::size_t>(t)] =
                t % 2 == 0 ? collection.FindFont(P(u"zapfdingbats")) : collection.FindBestMatch(PDF::CFontCharacteristics());
        });
    // All threads must have ended before their results are read.
    for (auto& th : threads)
        th.join();
    EXPECT_EQ(collection.GetFontCount(), 21) << "loaded once";
    // The built-in font is at 0 and the files at 1 to 20; all have the same name, so the last one
    // wins. A lookup that saw a half-loaded list would give an earlier font.
    for (int t = 0; t < 8; t += 2)
        EXPECT_EQ(found[static_cast<std::size_t>(t)], collection.GetFontAt(20));
    for (int t = 1; t < 8; t += 2)
        EXPECT_NE(found[static_cast<std::size_t>(t)], nullptr);
}

TEST(FontCollection, InstalledIntoTheLibrary) {
    PDF::InstallInstalledFonts();
    EXPECT_NE(PDF::CLibrary::GetInstance()->GetInstalledFontCollection(), nullptr);
}

} // namespace
