// Installed-font records read from font files: names, characteristics from the OS/2, head and
// post tables, rejected fonts, Type 1 files, collection members and fonts held in memory.
#include <gtest/gtest.h>

#include <memory>

#include "fonts/installed/installedfont.h"
#include "installed_test_util.h"
#include "streams/bufferedstream.h"
#include "streams/filestream.h"
#include "streams/memorystream.h"

namespace {

using namespace installedtest;

// Builds installed-font records from bytes or from a file and checks the fields each record ends
// up with. The helpers wrap a raw stream in an 8192-byte buffered stream and leave all reading to
// the record's constructor, so the tests only inspect its result. A font that is turned down still
// yields an object, but IsUsable() is false; where a test checks the reason, it reads it from a
// trace capture that has to be opened before the record is built. Tests that rely on a system font
// skip when the file cannot be read.
std::unique_ptr<PDF::CInstalledFont> FromBytes(const Bytes& data, const unsigned short* name = nullptr) {
    BSE::CObjectPtr<BSE::CMemoryStream> memory(new BSE::CMemoryStream(data.data(), data.size()));
    BSE::CObjectPtr<BSE::CBufferedInputStream> in(new BSE::CBufferedInputStream(memory.Get(), false, 8192));
    return std::make_unique<PDF::CInstalledFont>(in.Get(), name);
}

// The optional name picks a member of a collection; null asks for no particular one. Unlike a
// memory stream, the file stream has a name, which ends up in m_path.
std::unique_ptr<PDF::CInstalledFont> FromFile(const std::string& path, const unsigned short* name = nullptr) {
    BSE::CObjectPtr<BSE::CFileStream> file(new BSE::CFileStream(path.c_str(), BSE::CFileStream::eRead));
    BSE::CObjectPtr<BSE::CBufferedInputStream> in(new BSE::CBufferedInputStream(file.Get(), false, 8192));
    return std::make_unique<PDF::CInstalledFont>(in.Get(), name);
}

TEST(InstalledFont, BuiltInFontInMemory) {
    const auto font = FromBytes(BuiltInFont());
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(font->m_mainName.GetData())), u"ZapfDingbats");
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(font->m_familyName.GetData())), u"ZapfDingbats");
    EXPECT_TRUE(font->m_path.IsEmpty()) << "a memory stream has no name";
    // Without a path the font cannot be opened again later, so the record has to carry the
    // complete bytes itself.
    EXPECT_EQ(font->m_data, BuiltInFont()) << "the data is kept";
    EXPECT_EQ(font->m_dWeight, 400);
    EXPECT_FALSE(font->m_bBold);
    EXPECT_TRUE(font->m_bUnclassified) << "family class 0";
    EXPECT_EQ(font->m_dAscent, 857);
}

TEST(InstalledFont, CharacteristicsFromTables) {
    // Family class holds the class in its high byte and the subclass in its low byte: 0x0302 is
    // class 3, subclass 2. Subclass 0 counts as unclassified even when the class is known, which
    // is why the 0x0C00 row expects symbolic and unclassified together.
    struct Case {
        const char* what;
        unsigned upm, ascender, weight, familyClass;
        double ascent;
        bool bold, serif, script, symbolic, unclassified, oldStyle;
    };
    // Ascent is scaled to 1000 units per em and loses its fraction: 1854 * 1000 / 2048 = 905.27
    // gives 905. The other rows use 1000 units, so their ascender comes through unchanged. Weights
    // 599 and 600 sit on either side of the bold threshold, and 0xF001 is negative when read as a
    // signed 16-bit number.
    const Case cases[] = {
        {"2048 units", 2048, 1854, 400, 0x0802, 905, false, false, false, false, false, false},
        {"weight 600", 1000, 800, 600, 0x0802, 800, true, false, false, false, false, false},
        {"weight 599", 1000, 800, 599, 0x0802, 800, false, false, false, false, false, false},
        {"sans serif, subclass 0", 1000, 800, 400, 0x0800, 800, false, false, false, false, true, false},
        {"modern serif, subclass 2", 1000, 800, 400, 0x0302, 800, false, true, true, false, false, false},
        {"symbolic", 1000, 800, 400, 0x0C00, 800, false, false, false, true, true, false},
        {"oldstyle", 1000, 800, 400, 0x0101, 800, false, true, false, false, false, true},
        {"freeform", 1000, 800, 400, 0x0701, 800, false, true, false, false, true, false},
        {"negative class", 1000, 800, 400, 0xF001, 800, false, false, false, false, true, false},
    };
    for (const Case& c : cases) {
        // Each case patches a fresh copy, so no value from an earlier row carries over.
        Bytes font = BuiltInFont();
        PatchTable(font, "head", kHeadUnitsPerEm, c.upm);
        PatchTable(font, "OS/2", kOS2TypoAscender, c.ascender);
        PatchTable(font, "OS/2", kOS2Weight, c.weight);
        PatchTable(font, "OS/2", kOS2FamilyClass, c.familyClass);
        const auto f = FromBytes(font);
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(f->m_mainName.IsEmpty());
        EXPECT_EQ(f->m_dAscent, c.ascent);
        EXPECT_EQ(f->m_dWeight, c.weight);
        EXPECT_EQ(f->m_bBold, c.bold);
        EXPECT_EQ(f->m_bSerif, c.serif);
        EXPECT_EQ(f->m_bScript, c.script);
        EXPECT_EQ(f->m_bSymbolic, c.symbolic);
        EXPECT_EQ(f->m_bUnclassified, c.unclassified);
        EXPECT_EQ(f->m_bOldStyle, c.oldStyle);
    }
}

TEST(InstalledFont, RejectedFonts) {
    // One capture serves all the fonts below. That works because each message looked for is
    // different, so an earlier font cannot satisfy a later check.
    pdfa_test::CTraceCapture trace;
    Bytes noPost = BuiltInFont();
    // The table's bytes stay in the file; only its tag changes, so a lookup of "post" finds
    // nothing.
    RenameTable(noPost, "post", "xost");
    const auto a = FromBytes(noPost);
    EXPECT_TRUE(a->m_mainName.IsEmpty());
    EXPECT_FALSE(a->IsUsable());
    EXPECT_TRUE(trace.Has("E", "Font Collection", "Font stream is missing required tables."));

    Bytes noUnits = BuiltInFont();
    // Units per em is the divisor when metrics are scaled, so zero has to be refused before any
    // scaling.
    PatchTable(noUnits, "head", kHeadUnitsPerEm, 0);
    const auto b = FromBytes(noUnits);
    EXPECT_FALSE(b->IsUsable());
    EXPECT_TRUE(trace.Has("E", "Font Collection", "Fontstream has invalid head table."));

    // A table that claims more bytes than the file holds.
    Bytes cut = BuiltInFont();
    cut.resize(cut.size() / 2);
    EXPECT_FALSE(FromBytes(cut)->IsUsable());

    // A hundred bytes of 'A' hold no font at all. This input fails at finding a name, not at the
    // table checks that stopped the fonts above.
    const Bytes junk(100, 0x41);
    EXPECT_FALSE(FromBytes(junk)->IsUsable());
    EXPECT_TRUE(trace.Has("E", "Font Collection", "Unable to extract font name of font stream."));
}

TEST(InstalledFont, Type1FileHasDefaults) {
    const std::string path = "/usr/share/fonts/X11/Type1/NimbusSans-Regular.pfb";
    if (::access(path.c_str(), R_OK) != 0)
        GTEST_SKIP() << "no " << path;
    const auto f = FromFile(path);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(f->m_mainName.GetData())), u"NimbusSans-Regular");
    EXPECT_EQ(std::string(f->m_path.GetData()), path);
    EXPECT_TRUE(f->m_data.empty());
    // Average width 600 and weight 400 are the values a record starts with; a Type 1 file has no
    // OS/2 table to replace them.
    EXPECT_EQ(f->m_dAverageWidth, 600);
    EXPECT_EQ(f->m_dWeight, 400);
}

TEST(InstalledFont, CollectionMembers) {
    const std::string path = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc";
    if (::access(path.c_str(), R_OK) != 0)
        GTEST_SKIP() << "no " << path;
    const auto kr = FromFile(path, P(u"NotoSansCJKkr-Regular"));
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(kr->m_mainName.GetData())), u"NotoSansCJKkr-Regular");
    EXPECT_EQ(std::string(kr->m_path.GetData()), path);
    // Opened after the first load, so the message below can only come from the request for the
    // unknown member. That request is no failure: it logs at level "I" and falls back.
    pdfa_test::CTraceCapture trace;
    const auto first = FromFile(path, P(u"NoSuchMember"));
    EXPECT_TRUE(trace.Has("I", "Font Collection", "Font \"NoSuchMember\" not found in collection."));
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(first->m_mainName.GetData())), u"NotoSansCJKjp-Regular")
        << "the first member";
}

TEST(InstalledFont, CharacteristicsRecordImage) {
    PDF::CFontCharacteristics c;
    // As a little-endian 32-bit value, -2 is FE FF FF FF, so byte 0 is 0xFE. The second code page
    // field follows in bytes 4 to 7; 0x80000001 is stored as 01 00 00 80, which puts 0x80 in byte
    // 7.
    c.m_nCodePages1 = -2;
    c.m_nCodePages2 = 0x80000001;
    c.m_dAscent = 905;
    c.m_dItalicAngle = -12.5;
    c.m_bFixedPitch = true;
    c.m_bUnclassified = true;
    unsigned char image[PDF::CFontCharacteristics::kRecordSize];
    c.Store(image);
    EXPECT_EQ(image[0], 0xFE);
    EXPECT_EQ(image[7], 0x80) << "little-endian code pages 2";
    // Flags take one byte each from offset 64, so the third is at 66 and the eighth at 71.
    EXPECT_EQ(image[64 + 2], 1) << "fixed pitch is the third flag";
    EXPECT_EQ(image[71], 1);
    PDF::CFontCharacteristics d;
    d.Load(image);
    EXPECT_EQ(d.m_nCodePages1, -2);
    EXPECT_EQ(d.m_nCodePages2, 0x80000001u);
    EXPECT_EQ(d.m_dAscent, 905);
    EXPECT_EQ(d.m_dItalicAngle, -12.5);
    // Never assigned in this test: 600 is the default.
    EXPECT_EQ(d.m_dAverageWidth, 600);
    EXPECT_TRUE(d.m_bFixedPitch);
    EXPECT_FALSE(d.m_bBold);
}

} // namespace
