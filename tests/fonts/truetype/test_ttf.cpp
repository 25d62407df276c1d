// The font file: directory, checksums, collections, the checks of Load and the bounds that
// hold on hostile fonts.
#include <gtest/gtest.h>

#include <string>

#include "../../base/trace_capture.h"
#include "fonts/truetype/ttf.h"
#include "ttf_test_util.h"

namespace {

using namespace ttftest;

bool HasMessage(const pdfa_test::CTraceCapture& trace, const std::string& message) {
    for (const auto& f : trace.Lines())
        if (f.size() == 7 && f[5] == "TTF" && f[6] == message)
            return true;
    return false;
}

Bytes PostTable() {
    CBE w;
    w.U32(0x00030000).U32(0).S16(-100).S16(50).Zeros(20);
    return w.b;
}

Bytes NameTable(const char* postscriptName) {
    CBE strings;
    for (const char* p = postscriptName; *p; ++p)
        strings.U16(static_cast<unsigned char>(*p));
    CBE w;
    w.U16(0).U16(1).U16(18).U16(3).U16(1).U16(0x409).U16(6).U16(static_cast<unsigned>(strings.b.size())).U16(0);
    w.Raw(strings.b);
    return w.b;
}

Bytes EightTableFont(const char* name = "Fixture-Regular") {
    auto tables = BasicTables({Square(), Square(), CompositeGlyph({1})});
    tables.push_back({"post", PostTable()});
    tables.push_back({"name", NameTable(name)});
    return Sfnt(tables);
}

TEST(TrueTypeFile, EightTableDirectory) {
    TTF::CTTF font;
    ASSERT_TRUE(ReadFont(font, EightTableFont()));
    EXPECT_FALSE(font.m_bRepaired);
    Bytes out;
    ASSERT_TRUE(WriteFont(font, out));
    EXPECT_EQ(U16At(out, 4), 8u);
    EXPECT_EQ(U16At(out, 6), 128u);
    EXPECT_EQ(U16At(out, 8), 3u);
    EXPECT_EQ(U16At(out, 10), 0u);
    EXPECT_EQ(U32At(out, 12 + 8), 140u); // the first table's offset
    EXPECT_EQ(WordSum(out), 0xB1B0AFBAu);
    EXPECT_EQ(font.m_nFileSize, static_cast<std::int64_t>(out.size()));
    std::uint32_t last = 0;
    for (int i = 0; i < 8; ++i) {
        const std::uint32_t tag = U32At(out, 12 + 16 * i);
        EXPECT_GT(tag, last);
        last = tag;
        const std::uint32_t offset = U32At(out, 12 + 16 * i + 8), length = U32At(out, 12 + 16 * i + 12);
        EXPECT_EQ(offset % 4, 0u);
        std::uint32_t sum = 0;
        for (std::uint32_t k = 0; k < (length + 3) / 4; ++k)
            sum += U32At(out, offset + 4 * k);
        if (tag == TTF::MakeTag("head"))
            sum -= U32At(out, offset + 8);
        EXPECT_EQ(sum, U32At(out, 12 + 16 * i + 4)) << std::hex << tag;
    }
    // Written again it is the same file.
    Bytes again;
    ASSERT_TRUE(WriteFont(font, again));
    EXPECT_EQ(again, out);
}

TEST(TrueTypeFile, UnknownTagsDroppedAndAdjustmentCleared) {
    auto tables = BasicTables({Square()});
    tables.push_back({"COLR", Bytes(12, 1)});
    tables.push_back({"kern", Bytes(8, 2)});
    TTF::CTTF font;
    ASSERT_TRUE(ReadFont(font, Sfnt(tables)));
    EXPECT_EQ(font.GetTable(TTF::MakeTag("COLR")), nullptr);
    EXPECT_NE(font.GetTable(TTF::MakeTag("kern")), nullptr);
    EXPECT_EQ(U32At(Bytes(font.m_head.m_pData, font.m_head.m_pData + 12), 8), 0u);
    EXPECT_EQ(font.m_head.m_nCheckSumAdjustment, 0u);
    Bytes out;
    ASSERT_TRUE(WriteFont(font, out));
    TTF::CTTF again;
    ASSERT_TRUE(ReadFont(again, out));
    EXPECT_EQ(again.m_nDirectoryCount, 7);
}

TEST(TrueTypeFile, VersionsAndRefusals) {
    const std::pair<std::uint32_t, bool> versions[] = {
        {0x00010000, true}, {TTF::MakeTag("true"), true}, {TTF::MakeTag("OTTO"), true}, {0x00020000, false}};
    for (const auto& v : versions) {
        TTF::CTTF font;
        EXPECT_EQ(ReadFont(font, Sfnt(BasicTables({Square()}), v.first)), v.second) << std::hex << v.first;
    }
    // "OTTO" is not checked: a font without head reads.
    TTF::CTTF otf;
    EXPECT_TRUE(ReadFont(otf, Sfnt({{"CFF ", Bytes(8, 1)}}, TTF::MakeTag("OTTO"))));
    struct SCase {
        const char* drop;
        const char* message;
    } cases[] = {{"head", "head table missing."}, {"hhea", "hhea table missing."}, {"maxp", "maxp table missing."},
                 {"hmtx", "hmtx table missing."}};
    for (const SCase& c : cases) {
        pdfa_test::CTraceCapture trace;
        auto tables = BasicTables({Square(), Square()});
        tables.erase(std::remove_if(tables.begin(), tables.end(), [&](const auto& t) { return t.first == c.drop; }),
                     tables.end());
        TTF::CTTF font;
        EXPECT_FALSE(ReadFont(font, Sfnt(tables))) << c.drop;
        EXPECT_TRUE(HasMessage(trace, c.message)) << c.message;
    }
    pdfa_test::CTraceCapture trace;
    auto tables = BasicTables({Square()});
    tables[0].second = Head(0, 0x12345678);
    TTF::CTTF font;
    EXPECT_FALSE(ReadFont(font, Sfnt(tables)));
    EXPECT_TRUE(HasMessage(trace, "head magicNumber wrong."));
    EXPECT_FALSE(font.Read(nullptr, nullptr, true));
}

TEST(TrueTypeFile, MetricsLengths) {
    // 10 bytes too many are cut; 2 bytes short are rebuilt.
    for (int extra : {10, -2}) {
        pdfa_test::CTraceCapture trace;
        auto tables = BasicTables({Square(), Square(), Square()});
        tables[2].second = Maxp(3);
        tables[1].second = Hhea(2);
        Bytes hmtx = Hmtx(2);
        CBE w;
        w.Raw(hmtx).S16(7).Zeros(static_cast<std::size_t>(std::max(extra, 0)));
        hmtx = w.b;
        if (extra < 0)
            hmtx.resize(hmtx.size() - 2);
        tables[3].second = hmtx;
        TTF::CTTF font;
        ASSERT_TRUE(ReadFont(font, Sfnt(tables)));
        if (extra > 0) {
            EXPECT_EQ(font.m_hmtx.m_nSize, 10u);
            EXPECT_FALSE(font.m_bRepaired);
        } else {
            EXPECT_TRUE(HasMessage(trace, "hmtx table too short."));
            EXPECT_TRUE(font.m_bRepaired);
            Bytes out;
            ASSERT_TRUE(WriteFont(font, out));
            EXPECT_EQ(font.m_hmtx.m_nSize, 10u);
        }
    }
}

TEST(TrueTypeFile, VerticalMetrics) {
    auto tables = BasicTables({Square(), Square()});
    tables.push_back({"vhea", Hhea(2)});
    tables.push_back({"vmtx", Hmtx(2)});
    {
        TTF::CTTF font;
        ASSERT_TRUE(ReadFont(font, Sfnt(tables)));
        ASSERT_NE(font.GetTable(TTF::MakeTag("vmtx")), nullptr);
        font.RemoveTable(TTF::MakeTag("vmtx"));
        Bytes out;
        ASSERT_TRUE(WriteFont(font, out));
        bool vhea = false, vmtx = false;
        for (unsigned i = 0; i < U16At(out, 4); ++i) {
            vhea |= U32At(out, 12 + 16 * i) == TTF::MakeTag("vhea");
            vmtx |= U32At(out, 12 + 16 * i) == TTF::MakeTag("vmtx");
        }
        EXPECT_TRUE(vhea);
        EXPECT_FALSE(vmtx);
    }
    {
        pdfa_test::CTraceCapture trace;
        auto shortTables = tables;
        shortTables.back().second.resize(6);
        shortTables.push_back({"VORG", Bytes(8, 0)});
        TTF::CTTF font;
        ASSERT_TRUE(ReadFont(font, Sfnt(shortTables)));
        EXPECT_TRUE(HasMessage(trace, "vmtx table missing."));
        EXPECT_EQ(font.GetTable(TTF::MakeTag("vhea")), nullptr);
        EXPECT_EQ(font.GetTable(TTF::MakeTag("vmtx")), nullptr);
        EXPECT_EQ(font.GetTable(TTF::MakeTag("VORG")), nullptr);
    }
    {
        // A long-metric count above numGlyphs is lowered, and vhea written with it.
        auto large = tables;
        large[6].second = Hhea(5);
        TTF::CTTF font;
        ASSERT_TRUE(ReadFont(font, Sfnt(large)));
        EXPECT_EQ(font.m_vhea.m_nNumberOfLongMetrics, 2);
        Bytes out;
        ASSERT_TRUE(WriteFont(font, out));
        TTF::CTTF again;
        ASSERT_TRUE(ReadFont(again, out));
        EXPECT_EQ(U16At(Bytes(again.m_vhea.m_pData, again.m_vhea.m_pData + 36), 34), 2u);
    }
    {
        // An empty vhea entered under its tag is written as an entry of length 0.
        TTF::CTTF font;
        ASSERT_TRUE(ReadFont(font, Sfnt(BasicTables({Square()}))));
        font.m_vhea.m_nNumberOfLongMetrics = 0;
        font.SetTable(TTF::MakeTag("vhea"), &font.m_vhea);
        Bytes out;
        ASSERT_TRUE(WriteFont(font, out));
        bool found = false;
        for (unsigned i = 0; i < U16At(out, 4); ++i)
            if (U32At(out, 12 + 16 * i) == TTF::MakeTag("vhea")) {
                found = true;
                EXPECT_EQ(U32At(out, 12 + 16 * i + 12), 0u);
            }
        EXPECT_TRUE(found);
        EXPECT_EQ(WordSum(out), 0xB1B0AFBAu);
    }
}

// A collection of the fonts, each with its own tables.
Bytes Collection(const std::vector<Bytes>& fonts, std::uint32_t claimed = 0) {
    CBE w;
    w.Tag("ttcf").U32(0x00010000).U32(claimed != 0 ? claimed : static_cast<std::uint32_t>(fonts.size()));
    std::uint32_t offset = 12 + 4 * static_cast<std::uint32_t>(fonts.size());
    for (const Bytes& f : fonts) {
        w.U32(offset);
        offset += static_cast<std::uint32_t>(f.size());
    }
    for (const Bytes& f : fonts) {
        // Each member's table offsets move by where the member starts.
        Bytes member = f;
        const std::uint32_t base = static_cast<std::uint32_t>(w.b.size());
        for (unsigned i = 0; i < U16At(member, 4); ++i) {
            const std::size_t at = 12 + 16 * i + 8;
            const std::uint32_t o = U32At(member, at) + base;
            member[at] = static_cast<unsigned char>(o >> 24);
            member[at + 1] = static_cast<unsigned char>(o >> 16);
            member[at + 2] = static_cast<unsigned char>(o >> 8);
            member[at + 3] = static_cast<unsigned char>(o);
        }
        w.Raw(member);
    }
    return w.b;
}

std::u16string PostScriptName(TTF::CTTF& font) {
    std::u16string s;
    for (const auto& r : font.m_name.m_aRecords)
        if (r.m_nNameID == 6)
            for (std::size_t i = 0; i < r.m_text.GetLength(); ++i)
                s += static_cast<char16_t>(r.m_text[i]);
    return s;
}

TEST(TrueTypeFile, CollectionMembers) {
    const Bytes ttc = Collection({EightTableFont("First-Font"), EightTableFont("Second-Font"), EightTableFont("Third")});
    struct SCase {
        const char16_t* name;
        const char16_t* chosen;
        bool traced;
    } cases[] = {{u"Second-Font", u"Second-Font", false}, {u" Second -  Font ", u"Second-Font", false},
                 {u"Third", u"Third", false}, {u"Fourth", u"First-Font", true}, {nullptr, u"First-Font", false}};
    for (const SCase& c : cases) {
        pdfa_test::CTraceCapture trace;
        TTF::CTTF font;
        ASSERT_TRUE(ReadFont(font, ttc, reinterpret_cast<const unsigned short*>(c.name)));
        EXPECT_EQ(PostScriptName(font), c.chosen);
        EXPECT_EQ(HasMessage(trace, "Font \"Fourth\" not found in collection."), c.traced);
    }
    // No members: refused.
    TTF::CTTF font;
    EXPECT_FALSE(ReadFont(font, Collection({})));
}

TEST(TrueTypeHostile, CollectionClaiming2To31Members) {
    const Bytes ttc = Collection({EightTableFont("Only")}, 0x80000000u);
    for (const char16_t* name : {u"Missing", static_cast<const char16_t*>(nullptr)}) {
        TTF::CTTF font;
        EXPECT_TRUE(ReadFont(font, ttc, reinterpret_cast<const unsigned short*>(name)));
        EXPECT_EQ(PostScriptName(font), u"Only");
    }
}

TEST(TrueTypeHostile, DirectoryPlaces) {
    // 60 entries of known tags, some repeated: at most 50 places, the first of each tag.
    const char* const tags[] = {"acnt", "avar", "bdat", "bhed", "bloc", "bsln", "cvar", "EBSC", "fdsc", "feat",
                                "fmtx", "fvar", "gasp", "gvar", "hdmx", "hsty", "just", "kern", "lcar", "mort",
                                "morx", "opbd", "prop", "trak", "Zapf", "EBDT", "EBLC", "BASE", "GDEF", "GPOS",
                                "GSUB", "JSTF", "DSIG", "LTSH", "PCLT", "VDMX", "cvt ", "fpgm", "prep", "name",
                                "OS/2", "post", "VORG", "CFF ", "cmap"};
    auto tables = BasicTables({Square()});
    tables.push_back({"head", Bytes(54, 0xEE)}); // a repeated head: the first one counts
    for (const char* t : tags)
        tables.push_back({t, Bytes(4, 0x11)});
    for (int i = 0; i < 8; ++i)
        tables.push_back({tags[i], Bytes(4, 0x22)});
    ASSERT_GE(tables.size(), 60u);
    pdfa_test::CTraceCapture trace;
    TTF::CTTF font;
    ASSERT_TRUE(ReadFont(font, Sfnt(tables)));
    EXPECT_EQ(font.m_nDirectoryCount, TTF::CTTF::kMaxTables);
    EXPECT_TRUE(trace.HasPrefix("TTF", "More than 50 tables"));
    EXPECT_TRUE(trace.HasPrefix("TTF", "Table 0x68656164 appears again"));
    EXPECT_EQ(font.GetTable(TTF::MakeTag("acnt"))->m_pData[0], 0x11);
    for (int i = 0; i < font.m_nDirectoryCount; ++i)
        for (int k = i + 1; k < font.m_nDirectoryCount; ++k)
            EXPECT_NE(font.m_aDirectory[i].m_nTag, font.m_aDirectory[k].m_nTag);
    Bytes out;
    ASSERT_TRUE(WriteFont(font, out));
    EXPECT_EQ(WordSum(out), 0xB1B0AFBAu);
    // The directory is full: another table is not entered.
    TTF::CTable extra;
    EXPECT_FALSE(font.SetTable(TTF::MakeTag("trak") + 1, &extra));
}

TEST(TrueTypeHostile, DirectoryClaiming65535Tables) {
    pdfa_test::CTraceCapture trace;
    TTF::CTTF font;
    ASSERT_TRUE(ReadFont(font, Sfnt(BasicTables({Square()}), 0x00010000, 65535)));
    EXPECT_TRUE(trace.HasPrefix("TTF", "Table directory ends after"));
    EXPECT_LE(font.m_nDirectoryCount, TTF::CTTF::kMaxTables);
}

TEST(TrueTypeHostile, TruncatedTablesReadZeros) {
    pdfa_test::CTraceCapture trace;
    auto tables = BasicTables({Square(), Square()});
    tables[2].second.resize(12); // maxp 1.0 cut after maxContours
    tables.push_back({"OS/2", Bytes(70, 1)});
    TTF::CTTF font;
    ASSERT_TRUE(ReadFont(font, Sfnt(tables)));
    EXPECT_TRUE(HasMessage(trace, "GetByte() beyond table length"));
    EXPECT_EQ(font.m_maxp.m_nMaxComponentDepth, 0);
    EXPECT_EQ(font.m_os2.m_nSTypoAscender, 0);
}

// A memory stream that does not tell its length, as a filtered font stream does not.
class CUnknownLength : public BSE::CMemoryStream {
public:
    CUnknownLength(const void* p, std::size_t n) : BSE::CMemoryStream(p, n) {}
    std::int64_t GetLength() override { return -1; }
};

TEST(TrueTypeHostile, TableLengthsBeyondTheData) {
    // glyf, the last table, claims more than the file holds: cut short, or a length of gigabytes
    // (one changed byte of the directory). The table keeps the bytes that are there, whether the
    // stream tells its length or not, and the font is marked repaired.
    const Bytes whole = Sfnt(BasicTables({Square(), Square()}));
    const std::size_t entry = 12 + 16 * 5;
    ASSERT_EQ(U32At(whole, entry), TTF::MakeTag("glyf"));
    const std::uint32_t glyfOffset = U32At(whole, entry + 8);
    Bytes huge = whole;
    huge[entry + 12] = 0xC0;
    Bytes cut = whole;
    cut.resize(cut.size() - 40);
    struct SCase {
        const char* what;
        const Bytes& file;
        bool knownLength;
    } cases[] = {{"cut, length known", cut, true},   {"cut, length unknown", cut, false},
                 {"3 GiB, length known", huge, true}, {"3 GiB, length unknown", huge, false}};
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        pdfa_test::CTraceCapture trace;
        BSE::CObjectPtr<BSE::CMemoryStream> memory(c.knownLength ? new BSE::CMemoryStream(c.file.data(), c.file.size())
                                                                 : new CUnknownLength(c.file.data(), c.file.size()));
        BSE::CObjectPtr<BSE::CBufferedInputStream> input(new BSE::CBufferedInputStream(memory.Get(), true));
        TTF::CTTF font;
        const bool read = font.Read(input.Get(), nullptr, true);
        EXPECT_TRUE(font.m_bRepaired);
        EXPECT_TRUE(trace.HasPrefix("TTF", "TTF: table 0x676c7966 claims"));
        if (&c.file == &huge) {
            // Both glyphs are there: the font reads as before the damage.
            EXPECT_TRUE(read);
            const TTF::CTable* glyf = font.GetTable(TTF::MakeTag("glyf"));
            ASSERT_NE(glyf, nullptr);
            EXPECT_EQ(glyf->m_nSize, c.file.size() - glyfOffset);
            Bytes out;
            EXPECT_TRUE(WriteFont(font, out));
        }
    }
}

TEST(TrueTypeHostile, CutProgramWithGarbageCmapCannotBeRead) {
    // A program whose data end short (its last table claims 20 bytes more than there are) and
    // whose cmap table is garbage, as a damaged stream decodes to other bytes from some point on:
    // no record of the cmap can be read, and the program cannot be read (written repaired, its
    // copy had no character map). The same program whole, its cmap garbage alone, is read.
    std::vector<std::pair<std::string, Bytes>> tables = BasicTables({Square(), Square()});
    tables.emplace_back("cmap", Bytes(64, 0x5A));
    tables.emplace_back("DSIG", Bytes(40, 0x01));
    const Bytes whole = Sfnt(tables);
    Bytes cut = whole;
    cut.resize(cut.size() - 20);
    pdfa_test::CTraceCapture trace;
    TTF::CTTF font;
    EXPECT_FALSE(ReadFont(font, cut));
    EXPECT_TRUE(HasMessage(trace, "Damaged font: its cmap table cannot be read."));
    TTF::CTTF sound;
    EXPECT_TRUE(ReadFont(sound, whole));
}

TEST(TrueTypeHostile, CompositeUsingItself) {
    pdfa_test::CTraceCapture trace;
    TTF::CTTF font;
    EXPECT_FALSE(ReadFont(font, Sfnt(BasicTables({Square(), CompositeGlyph({1})}))));
    EXPECT_TRUE(HasMessage(trace, "Infinite recursion of composite glyphs."));
    EXPECT_TRUE(HasMessage(trace, "Invalid composite glyph 1"));
}

TEST(TrueTypeHostile, ChainOf65000NestedComposites) {
    const unsigned n = 65000;
    std::vector<Bytes> glyphs;
    glyphs.push_back(Square());
    for (unsigned i = 1; i + 1 < n; ++i)
        glyphs.push_back(CompositeGlyph({i + 1}));
    glyphs.push_back(Square());
    CBE glyf, loca;
    for (const Bytes& g : glyphs) {
        loca.U32(static_cast<std::uint32_t>(glyf.b.size()));
        glyf.Raw(g);
    }
    loca.U32(static_cast<std::uint32_t>(glyf.b.size()));
    const Bytes file = Sfnt({{"head", Head(1)}, {"hhea", Hhea(1)}, {"maxp", Maxp(n)}, {"hmtx", Hmtx(1)},
                             {"loca", loca.b}, {"glyf", glyf.b}});
    pdfa_test::CTraceCapture trace;
    TTF::CTTF font;
    EXPECT_FALSE(ReadFont(font, file));
    EXPECT_TRUE(HasMessage(trace, "Composite glyphs nested deeper than 64 levels."));
    EXPECT_TRUE(HasMessage(trace, "Invalid composite glyph 1"));
}

TEST(TrueTypeHostile, SwappedLocaEntries) {
    const std::vector<Bytes> glyphs = {Square(), SimpleGlyph({{0, 0}, {1, 1}}), SimpleGlyph({{0, 0}, {2, 2}, {2, 0}}),
                                       SimpleGlyph({{0, 0}, {3, 3}, {3, 0}, {0, 3}}), SimpleGlyph({{0, 0}, {4, 4}}),
                                       Square()};
    auto tables = BasicTables(glyphs);
    Bytes& loca = tables[4].second;
    std::swap(loca[6], loca[8]);
    std::swap(loca[7], loca[9]);
    pdfa_test::CTraceCapture trace;
    TTF::CTTF font;
    ASSERT_TRUE(ReadFont(font, Sfnt(tables)));
    EXPECT_TRUE(HasMessage(trace, "loca table not in ascending order."));
    EXPECT_TRUE(HasMessage(trace, "Recover loca / glyf table."));
    EXPECT_TRUE(font.m_bRepaired);
    std::uint32_t last = 0;
    for (unsigned i = 0; i <= glyphs.size(); ++i) {
        const std::uint32_t entry = 2 * U16At(Bytes(font.m_loca.m_pData, font.m_loca.m_pData + font.m_loca.m_nSize), 2 * i);
        EXPECT_GE(entry, last) << i;
        last = entry;
    }
    // Every glyph decodes from its new place; the glyphs around the swap keep theirs.
    const unsigned expectedPoints[] = {4, 2, 3, 4, 2, 4};
    for (unsigned i = 0; i < glyphs.size(); ++i) {
        font.m_glyf.m_nPosition = 2 * U16At(Bytes(font.m_loca.m_pData, font.m_loca.m_pData + font.m_loca.m_nSize), 2 * i);
        ASSERT_TRUE(font.m_glyf.Parse(font)) << i;
        if (i != 3 && i != 4) {
            EXPECT_EQ(font.m_glyf.GetPointCount(), expectedPoints[i]) << i;
        }
    }
}

TEST(TrueTypeFontCheck, Repairs) {
    // A glyph that viewers cannot draw (a composite naming glyph numGlyphs, a simple glyph whose
    // points run past its bytes) is emptied, as viewers draw nothing for it; it does not take
    // glyph 0's outline, and the glyphs around it keep theirs.
    {
        CBE overrun;
        overrun.S16(1).S16(0).S16(0).S16(100).S16(100).U16(4000).U16(0).Zeros(4);
        const std::vector<std::pair<Bytes, const char*>> damaged = {
            {CompositeGlyph({3}), "Invalid component 1: glyphIndex 3 out of range."},
            {overrun.b, "Unable to load glyph 1."}};
        for (const auto& [glyph, message] : damaged) {
            pdfa_test::CTraceCapture trace;
            TTF::CTTF font;
            ASSERT_TRUE(ReadFont(font, Sfnt(BasicTables({Square(), glyph, SimpleGlyph({{0, 0}, {2, 2}, {2, 0}})}))))
                << message;
            EXPECT_TRUE(HasMessage(trace, message));
            EXPECT_TRUE(font.m_bRepaired) << message;
            EXPECT_TRUE(font.m_bGlyphsLost) << message;
            const Bytes loca(font.m_loca.m_pData, font.m_loca.m_pData + font.m_loca.m_nSize);
            EXPECT_EQ(U16At(loca, 2), U16At(loca, 4)) << message;
            EXPECT_EQ(font.m_loca.m_aGlyphSizes[1], 0u) << message;
            for (const auto& [index, points] : {std::pair<unsigned, unsigned>{0, 4}, {2, 3}}) {
                font.m_glyf.m_nPosition = 2 * U16At(loca, 2 * index);
                ASSERT_TRUE(font.m_glyf.Parse(font)) << message << " " << index;
                EXPECT_EQ(font.m_glyf.GetPointCount(), points) << message << " " << index;
            }
        }
    }
    // A loca entry beyond glyf (a damaged entry): the glyph it ends is empty, as viewers' font
    // engines draw it, not the bytes from its offset to the end of glyf (glyph 0's square at
    // offset 0 here); only the last glyph is cut at the end of glyf and keeps its outline.
    {
        const std::vector<Bytes> glyphs = {Square(), Square(), SimpleGlyph({{0, 0}, {2, 2}, {2, 0}})};
        for (const unsigned entry : {2u, 3u}) {
            auto tables = BasicTables(glyphs);
            Bytes& loca = tables[4].second;
            if (entry == 2) {
                // Glyph 1 starts where glyph 0 does and ends beyond glyf.
                loca[2] = loca[0];
                loca[3] = loca[1];
            }
            loca[2 * entry] = 0x7F;
            loca[2 * entry + 1] = 0xFF;
            pdfa_test::CTraceCapture trace;
            TTF::CTTF font;
            ASSERT_TRUE(ReadFont(font, Sfnt(tables))) << entry;
            EXPECT_TRUE(HasMessage(trace, "loca entry points outside glyph range.")) << entry;
            const unsigned glyph = entry - 1;
            if (entry == 2) {
                EXPECT_TRUE(font.m_bGlyphsLost);
                EXPECT_EQ(font.m_loca.m_aGlyphSizes[glyph], 0u);
            } else {
                const Bytes written(font.m_loca.m_pData, font.m_loca.m_pData + font.m_loca.m_nSize);
                font.m_glyf.m_nPosition = 2 * U16At(written, 2 * glyph);
                ASSERT_TRUE(font.m_glyf.Parse(font));
                EXPECT_EQ(font.m_glyf.GetPointCount(), 3u);
            }
        }
    }
    // Maxima raised from the glyphs; a loca format above 1.
    {
        pdfa_test::CTraceCapture trace;
        auto tables = BasicTables({Square(), CompositeGlyph({0, 0})});
        tables[2].second = Maxp(2, 1, 3);
        TTF::CTTF font;
        ASSERT_TRUE(ReadFont(font, Sfnt(tables)));
        EXPECT_TRUE(HasMessage(trace, "Number of points > maxPoints."));
        EXPECT_EQ(font.m_maxp.m_nMaxPoints, 4);
        EXPECT_EQ(font.m_maxp.m_nMaxCompositePoints, 100);
        EXPECT_EQ(font.m_maxp.m_nMaxComponentDepth, 3);
        EXPECT_TRUE(font.m_bRepaired);
    }
    // A maxp whose maxima are below the glyphs' (maxContours and maxCompositeContours 0, or a
    // version 0.5 table without maxima: damaged tables): viewers draw the glyphs, so none is
    // lost; the maxima are raised to the glyphs' counts, and the program written with them (a
    // table of version 1.0) reads without repairs.
    {
        CBE zeros, short05;
        zeros.U32(0x00010000).U16(3).U16(100).U16(0).U16(100).U16(0).U16(2).Zeros(14).U16(2).U16(1);
        short05.U32(0x00005000).U16(3);
        for (const Bytes& maxp : {zeros.b, short05.b}) {
            SCOPED_TRACE(maxp.size());
            pdfa_test::CTraceCapture trace;
            auto tables = BasicTables({Square(), Square(), CompositeGlyph({1, 1})});
            tables[2].second = maxp;
            TTF::CTTF font;
            ASSERT_TRUE(ReadFont(font, Sfnt(tables)));
            EXPECT_FALSE(font.m_bGlyphsLost);
            EXPECT_TRUE(font.m_bRepaired);
            EXPECT_EQ(font.m_maxp.m_nMaxContours, 1);
            EXPECT_EQ(font.m_maxp.m_nMaxCompositeContours, 2);
            for (unsigned glyph = 1; glyph < 3; ++glyph)
                EXPECT_GT(font.m_loca.m_aGlyphSizes[glyph], 0u) << glyph;
            Bytes written;
            ASSERT_TRUE(WriteFont(font, written));
            TTF::CTTF again;
            ASSERT_TRUE(ReadFont(again, written));
            EXPECT_FALSE(again.m_bRepaired);
            EXPECT_EQ(again.m_maxp.m_nVersion, TTF::Cmaxp::kVersion10);
            EXPECT_EQ(again.m_maxp.m_nMaxContours, 1);
            EXPECT_EQ(again.m_maxp.m_nMaxCompositeContours, 2);
            const Bytes loca(again.m_loca.m_pData, again.m_loca.m_pData + again.m_loca.m_nSize);
            again.m_glyf.m_nPosition = 2 * U16At(loca, 2);
            ASSERT_TRUE(again.m_glyf.Parse(again));
            EXPECT_EQ(again.m_glyf.GetPointCount(), 4u);
        }
    }
    // A zero-contour glyph with bytes is emptied.
    {
        pdfa_test::CTraceCapture trace;
        CBE zero;
        zero.S16(0).Zeros(10);
        TTF::CTTF font;
        ASSERT_TRUE(ReadFont(font, Sfnt(BasicTables({Square(), zero.b, Square()}))));
        EXPECT_TRUE(HasMessage(trace, "Zero contour glyph."));
        EXPECT_FALSE(font.m_bGlyphsLost); // a tidy glyph without contours is no damage
        const Bytes loca(font.m_loca.m_pData, font.m_loca.m_pData + font.m_loca.m_nSize);
        EXPECT_EQ(U16At(loca, 2), U16At(loca, 4));
    }
    // Without the glyph check, a broken glyph is left as it is.
    {
        CBE broken;
        broken.S16(-7).Zeros(10);
        TTF::CTTF font;
        EXPECT_TRUE(ReadFont(font, Sfnt(BasicTables({Square(), broken.b})), nullptr, false));
        EXPECT_FALSE(font.m_bRepaired);
        TTF::CTTF checked;
        pdfa_test::CTraceCapture trace;
        EXPECT_TRUE(ReadFont(checked, Sfnt(BasicTables({Square(), broken.b, Square()}))));
        EXPECT_TRUE(HasMessage(trace, "Unable to load glyph 1."));
        EXPECT_TRUE(HasMessage(trace, "Invalid numberOfContours."));
    }
    // Only broken glyphs: the font is kept with every glyph empty, as viewers keep it and draw
    // nothing for its codes.
    {
        CBE broken;
        broken.S16(-7).Zeros(10);
        TTF::CTTF font;
        ASSERT_TRUE(ReadFont(font, Sfnt(BasicTables({broken.b, broken.b}))));
        EXPECT_TRUE(font.m_bGlyphsLost);
        const Bytes loca(font.m_loca.m_pData, font.m_loca.m_pData + font.m_loca.m_nSize);
        for (unsigned i = 0; i < 3; ++i)
            EXPECT_EQ(U16At(loca, 2 * i), i == 0 ? 0u : 8u) << i; // glyph 0 the 16 zero bytes of an empty glyf
        EXPECT_EQ(font.m_loca.m_aGlyphSizes[0] + font.m_loca.m_aGlyphSizes[1], 0u);
    }
}

TEST(TrueTypeFontCheck, LargeGlyfGetsLongLoca) {
    // 1000 glyphs of 130 bytes fit a short loca (130,000 bytes); rebuilt, each padded to
    // 132 bytes, they pass 0x1FFFF. Glyph 1 has zero contours, which calls for the rebuild.
    const unsigned n = 1000;
    Bytes glyph = Square();
    glyph.resize(130, 0);
    std::vector<Bytes> glyphs(n, glyph);
    CBE zero;
    zero.S16(0).Zeros(128);
    glyphs[1] = zero.b;
    CBE glyf, loca;
    for (const Bytes& g : glyphs) {
        loca.U16(static_cast<unsigned>(glyf.b.size() / 2));
        glyf.Raw(g);
    }
    loca.U16(static_cast<unsigned>(glyf.b.size() / 2));
    auto tables = std::vector<std::pair<std::string, Bytes>>{{"head", Head(0)}, {"hhea", Hhea(n)}, {"maxp", Maxp(n)},
                                                            {"hmtx", Hmtx(n)}, {"loca", loca.b}, {"glyf", glyf.b}};
    TTF::CTTF font;
    ASSERT_TRUE(ReadFont(font, Sfnt(tables)));
    EXPECT_EQ(font.m_head.m_nIndexToLocFormat, 1);
    EXPECT_EQ(font.m_loca.m_nSize, (n + 1) * 4);
    Bytes out;
    ASSERT_TRUE(WriteFont(font, out));
    TTF::CTTF again;
    ASSERT_TRUE(ReadFont(again, out));
    EXPECT_EQ(again.m_head.m_nIndexToLocFormat, 1);
    EXPECT_FALSE(again.m_bRepaired);
}

// A stream that takes a fixed number of bytes and then refuses.
class CFailingStream : public BSE::CObject, public BSE::IBasicStream<unsigned char> {
public:
    explicit CFailingStream(std::size_t room) : m_nRoom(room) {}
    bool IsValid() const override { return true; }
    bool Reset() override { return Seek(0); }
    std::int64_t Tell() override { return m_nPosition; }
    bool Seek(std::int64_t position) override {
        m_nPosition = position;
        return true;
    }
    std::size_t Read(unsigned char*, std::size_t) override { return 0; }
    std::size_t Write(const unsigned char*, std::size_t n) override {
        if (n > m_nRoom)
            return 0;
        m_nRoom -= n;
        m_nPosition += static_cast<std::int64_t>(n);
        return n;
    }

private:
    std::size_t m_nRoom;
    std::int64_t m_nPosition = 0;
};

TEST(TrueTypeFile, WriteErrorsAreReported) {
    TTF::CTTF font;
    ASSERT_TRUE(ReadFont(font, EightTableFont()));
    Bytes whole;
    ASSERT_TRUE(WriteFont(font, whole));
    for (std::size_t room : {std::size_t{0}, std::size_t{100}, whole.size() - 1}) {
        BSE::CObjectPtr<CFailingStream> sink(new CFailingStream(room));
        BSE::CObjectPtr<BSE::CBufferedOutputStream> output(new BSE::CBufferedOutputStream(sink.Get(), true));
        EXPECT_FALSE(font.Write(output.Get())) << room;
    }
    BSE::CObjectPtr<CFailingStream> sink(new CFailingStream(whole.size()));
    BSE::CObjectPtr<BSE::CBufferedOutputStream> output(new BSE::CBufferedOutputStream(sink.Get(), true));
    EXPECT_TRUE(font.Write(output.Get()));
    EXPECT_FALSE(font.Write(nullptr));
}

} // namespace
