// The font-program interface of Type 1 and CFF programs: metrics and flags, maps,
// subset tags, outlines with hints and seac compounds, the charstring checkers, and
// hostile charstrings.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <set>
#include <span>
#include <vector>

#include "../cff/cff_test_util.h"
#include "fonts/cff/tables.h"
#include "fonts/programs/charstrings.h"
#include "fonts/programs/truetypeprogram.h"
#include "program_test_util.h"

namespace {

using programtest::CCharString;
using namespace programtest;
using PDF::CFontProgram;

const char* const kSansT1 = "/usr/share/fonts/type1/urw-base35/NimbusSans-Regular.t1";
const char* const kSansOTF = "/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf";
const char* const kCJK = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc";

std::string Tag(const unsigned short* t) {
    std::string s;
    for (; t != nullptr && *t != 0; ++t)
        s.push_back(static_cast<char>(*t));
    return s;
}

std::vector<unsigned char> Plain(int width) {
    return CCharString().N(0).N(width).Op(kHsbw).Op(kEndChar).bytes;
}

// ---- subset tags ----

TEST(ProgramSubsetTag, ThePartsExamples) {
    struct Case {
        std::vector<unsigned char> usage;
        const char* tag;
    };
    const std::vector<Case> cases = {
        {{1, 0, 1}, "AAAAAF"},
        {{0, 0, 0}, "AAAAAA"},
        {std::vector<unsigned char>(25, 1), "BKSOJM"},
    };
    for (const Case& c : cases) {
        PDF::CFontProgramType1 p;
        std::vector<std::pair<const char*, std::vector<unsigned char>>> glyphs(c.usage.size(),
                                                                               {"g", Plain(500)});
        SetType1Glyphs(p, glyphs);
        EXPECT_EQ(p.ComputeSubsetTag(), nullptr) << "no tag without usage buffer";
        unsigned char* usage = p.GetBuffer();
        ASSERT_NE(usage, nullptr);
        std::copy(c.usage.begin(), c.usage.end(), usage);
        EXPECT_EQ(Tag(p.ComputeSubsetTag()), c.tag);
    }
    PDF::CFontProgramType1 empty;
    EXPECT_EQ(empty.GetBuffer(), nullptr);
    EXPECT_EQ(empty.ComputeSubsetTag(), nullptr);
}

TEST(ProgramSubsetTag, DifferentSubsetsInOneOutputNeverShareATag) {
    // {0, 5} and {0, 29} of a 48-glyph font fold to the same value.
    PDF::CSubsetTagSet used;
    std::vector<std::pair<const char*, std::vector<unsigned char>>> glyphs(48, {"g", Plain(500)});
    PDF::CFontProgramType1 a, b, c;
    for (auto* p : {&a, &b, &c})
        SetType1Glyphs(*p, glyphs);
    a.GetBuffer()[0] = a.GetBuffer()[5] = 1;
    b.GetBuffer()[0] = b.GetBuffer()[29] = 1;
    c.GetBuffer()[0] = c.GetBuffer()[5] = 1;
    EXPECT_EQ(Tag(a.ComputeSubsetTag()), Tag(b.ComputeSubsetTag())) << "the fold alone collides";
    const std::string ta = Tag(a.ComputeSubsetTag(&used));
    const std::string tb = Tag(b.ComputeSubsetTag(&used));
    const std::string tc = Tag(c.ComputeSubsetTag(&used));
    EXPECT_NE(ta, tb);
    EXPECT_EQ(ta, tc) << "the same subset keeps its tag";

    // Many random subsets of one real font in one output.
    auto base = ReadType1(kSansT1);
    ASSERT_TRUE(base);
    const std::string bytes = WriteProgram(*base);
    std::mt19937 random(12345);
    std::set<std::string> tags, rawTags;
    int collisions = 0;
    std::set<std::vector<unsigned char>> subsets;
    PDF::CSubsetTagSet output;
    for (int i = 0; i < 300; ++i) {
        auto p = ReadBytes<PDF::CFontProgramType1>(bytes);
        ASSERT_TRUE(p);
        unsigned char* usage = p->GetBuffer();
        const int n = p->GetGlyphCount();
        // Few glyphs, so that folds collide often.
        for (int k = 0; k < 2; ++k)
            usage[random() % static_cast<unsigned>(n)] = 1;
        const std::vector<unsigned char> subset(usage, usage + n);
        const std::string raw = Tag(p->ComputeSubsetTag());
        const std::string tag = Tag(p->ComputeSubsetTag(&output));
        if (subsets.insert(subset).second) {
            collisions += rawTags.insert(raw).second ? 0 : 1;
            EXPECT_TRUE(tags.insert(tag).second) << "tag " << tag << " repeated for a different subset";
        }
    }
    EXPECT_GT(collisions, 0) << "the fold alone should have collided";
}

// ---- Type 1 metrics ----

TEST(Type1Program, WeightFlagsAscentDescent) {
    struct Case {
        const char* weight;
        double italic;
        bool fixed;
        std::vector<double> blues, other;
        double bottom, top;
        int expectWeight;
        unsigned expectFlags;
        double ascent, descent;
    };
    const std::vector<Case> cases = {
        {"Bold", 0, false, {-15, 0, 480, 495, 700, 712}, {}, -200, 690, 700, 32, 700, -200},
        {"Bold Italic", -12, true, {-15, 0}, {-250, -240}, -200, 690, 400, 97, 690, -250},
        {"bold", 0, false, {-15, 0}, {}, 10, -5, 400, 32, 0, 0},
        {nullptr, 0, false, {}, {}, -100, 800, 400, 32, 800, -100},
    };
    for (const Case& c : cases) {
        PDF::CFontProgramType1 p;
        SetType1Glyphs(p, {{".notdef", Plain(250)}});
        PFB::CPFB& m = p.GetModel();
        m.m_szWeight = c.weight != nullptr ? m.AddString(c.weight) : nullptr;
        m.m_dItalicAngle = c.italic;
        m.m_bIsFixedPitch = c.fixed;
        m.m_nBlueValues = static_cast<int>(c.blues.size());
        std::copy(c.blues.begin(), c.blues.end(), m.m_adBlueValues);
        m.m_nOtherBlues = static_cast<int>(c.other.size());
        std::copy(c.other.begin(), c.other.end(), m.m_adOtherBlues);
        m.m_adFontBBox[1] = c.bottom;
        m.m_adFontBBox[3] = c.top;
        EXPECT_EQ(p.GetFontWeight(), c.expectWeight) << (c.weight ? c.weight : "none");
        EXPECT_EQ(p.GetFlags(), c.expectFlags);
        EXPECT_EQ(p.GetAscent(), c.ascent);
        EXPECT_EQ(p.GetDescent(), c.descent);
    }
}

TEST(Type1Program, InterfaceEdges) {
    auto p = ReadType1(kSansT1);
    ASSERT_TRUE(p);
    EXPECT_FALSE(p->IsCIDFont());
    EXPECT_EQ(p->GetOutlineFormat(), 1);
    EXPECT_EQ(p->GetFontFileFormat(), 1);
    EXPECT_STREQ(p->GetFileNameFormat(), "fnt%d.pfb");
    double box[4];
    EXPECT_FALSE(p->GetFontBBox(box)) << "Type 1 fills the box and answers false";
    EXPECT_EQ(box[0], -210);
    unsigned r1 = 1, r2 = 1;
    EXPECT_TRUE(p->GetCodePageRange(r1, r2));
    EXPECT_EQ(r1, 0u);
    EXPECT_EQ(r2, 0u);
    EXPECT_TRUE(p->SetStemH(77));
    EXPECT_EQ(p->GetStemH(), 77);
    EXPECT_EQ(p->GetStemV(), 93);
    EXPECT_EQ(p->GetCodeCount(false), 256);
    EXPECT_EQ(p->GetUnicodeToGlyphMap(1, nullptr), nullptr);
    EXPECT_FALSE(p->WriteInstallable(nullptr, nullptr, "x.pfb", false, false));

    // Code-to-glyph by names: ".notdef" is glyph 0, empty and unknown names none.
    const char* names[4] = {".notdef", "", "A", "nosuchglyph"};
    const unsigned short* map = p->GetCodeToGlyphMap(4, false, names);
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map[0], 0);
    EXPECT_EQ(map[1], 0xFFFF);
    EXPECT_STREQ(p->GetGlyphNames()[map[2]], "A");
    EXPECT_EQ(map[3], 0xFFFF);
    EXPECT_EQ(p->GetUnicodes()[map[2]], 'A');

    // DuplicateGlyph refuses code 256; Subset with every glyph marked removes nothing.
    EXPECT_EQ(p->DuplicateGlyph(1, 256, "A.copy"), 0);
    const double* widths = p->GetWidths();
    unsigned char* usage = p->GetBuffer();
    std::fill(usage, usage + p->GetGlyphCount(), 1);
    EXPECT_FALSE(p->Subset(2));
    EXPECT_EQ(p->GetWidths(), widths) << "caches kept";

    // An empty encoding has first char 255 and last char 0.
    const char* none[256] = {};
    EXPECT_TRUE(p->ReplaceEncoding(none));
    EXPECT_EQ(p->GetFirstChar(), 255);
    EXPECT_EQ(p->GetLastChar(), 0);

    PDF::CFontProgramType1 empty;
    EXPECT_EQ(empty.GetAverageWidth(), 0);
    EXPECT_EQ(empty.GetMaxWidth(), 0);
    PDF::CFontProgramType1 negative;
    SetType1Glyphs(negative, {{".notdef", Plain(-100)}, {"a", Plain(-5)}});
    EXPECT_EQ(negative.GetMaxWidth(), 0);
    EXPECT_DOUBLE_EQ(negative.GetAverageWidth(), -52.5);
}

TEST(Type1Program, DuplicateRenameAndSubsetKeepEncoding) {
    auto p = ReadType1(kSansT1);
    ASSERT_TRUE(p);
    const int n = p->GetGlyphCount();
    const int a = p->GetCodeToGlyphMap(256, false, p->GetEncoding())['A'];
    p->GetWidths();
    const int copy = p->DuplicateGlyph(a, 200, "A.alt");
    EXPECT_EQ(copy, n);
    EXPECT_EQ(p->GetGlyphCount(), n + 1);
    EXPECT_EQ(p->GetWidths()[copy], p->GetWidths()[a]);
    EXPECT_STREQ(p->GetEncoding()[200], "A.alt");
    EXPECT_EQ(Draw(*p, copy, nullptr), Draw(*p, a, nullptr));

    const std::u16string name = u"ABCDEF+Name\u00e9";
    EXPECT_TRUE(p->SetFontName(reinterpret_cast<const unsigned short*>(name.c_str())));
    EXPECT_STREQ(p->GetModel().m_szFontName, "ABCDEF+Name\xe9");
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(p->GetFontName())), name);
}

TEST(Type1Program, GlyphNameIndex) {
    // Names as merged, renamed or subset fonts hold them: one name on several glyphs, an
    // empty name, a missing one.
    PDF::CFontProgramType1 p;
    SetType1Glyphs(p, {{".notdef", Plain(0)}, {"b", Plain(1)}, {"a", Plain(2)}, {"b", Plain(3)}, {"", Plain(4)},
                       {"c", Plain(5)}, {"b", Plain(6)}, {"ba", Plain(7)}});
    PFB::CPFB& m = p.GetModel();
    m.m_aszGlyphNames[5] = nullptr;
    const PDF::CGlyphNameIndex index(m);
    const struct {
        const char* name;
        std::vector<int> all;
    } cases[] = {{".notdef", {0}}, {"b", {1, 3, 6}}, {"a", {2}}, {"", {4}}, {"ba", {7}},
                 {"c", {}},        {"B", {}},        {"bb", {}}, {"", {4}}, {nullptr, {}}};
    for (const auto& c : cases) {
        const std::span<const int> all = index.FindAll(c.name);
        EXPECT_EQ(std::vector<int>(all.begin(), all.end()), c.all) << (c.name ? c.name : "null");
        EXPECT_EQ(index.Find(c.name), c.all.empty() ? -1 : c.all.front()) << (c.name ? c.name : "null");
    }

    // A full font: every name finds the first glyph of that name, and the code map of the
    // encoding the glyph of each code's name.
    auto full = ReadType1(kSansT1);
    ASSERT_TRUE(full);
    const PFB::CPFB& f = full->GetModel();
    const PDF::CGlyphNameIndex names(f);
    for (int g = 0; g < f.m_nGlyphs; ++g) {
        const char* name = f.m_aszGlyphNames[static_cast<std::size_t>(g)];
        ASSERT_EQ(names.Find(name), f.FindGlyph(name)) << name;
    }
    const char* const* encoding = full->GetEncoding();
    const unsigned short* map = full->GetCodeToGlyphMap(256, false, encoding);
    ASSERT_NE(map, nullptr);
    int mapped = 0;
    for (int c = 0; c < 256; ++c) {
        const int g = *encoding[c] == 0 ? -1 : f.FindGlyph(encoding[c]);
        EXPECT_EQ(map[c], g < 0 ? 0xFFFF : g) << c;
        mapped += g > 0 ? 1 : 0;
    }
    EXPECT_GT(mapped, 140);
}

TEST(Type1Program, EncodingIsTheModels) {
    // The standard encoding and a font's own one, read from the fonts; codes without a
    // name are empty texts.
    const struct {
        const char* path;
        int code;
        const char* name;
    } cases[] = {{kSansT1, 'A', "A"}, {kSansT1, 0, ""}, {kSansT1, 0xC1, "grave"},
                 {"/usr/share/fonts/type1/urw-base35/StandardSymbolsPS.t1", 'a', "alpha"},
                 {"/usr/share/fonts/type1/urw-base35/StandardSymbolsPS.t1", 0, ""}};
    for (const auto& c : cases) {
        auto p = ReadType1(c.path);
        ASSERT_TRUE(p) << c.path;
        const char* const* e = p->GetEncoding();
        ASSERT_NE(e, nullptr);
        EXPECT_STREQ(e[c.code], c.name) << c.path << " " << c.code;
    }
    auto p = ReadType1(kSansT1);
    ASSERT_TRUE(p);
    PFB::CPFB& m = p->GetModel();
    // A missing entry reads as the empty text.
    m.m_aszEncoding[66] = nullptr;
    const char* const* e = p->GetEncoding();
    EXPECT_STREQ(e[66], "");
    EXPECT_TRUE(PFB::IsNoGlyph(e[66]));
    // A replaced encoding, a duplicated glyph and a merge show in the handed-out table.
    const char* names[256] = {};
    names['x'] = "A";
    EXPECT_TRUE(p->ReplaceEncoding(names));
    e = p->GetEncoding();
    EXPECT_STREQ(e['x'], "A");
    EXPECT_STREQ(e['A'], "");
    EXPECT_EQ(p->GetCodeToGlyphMap(256, false, e)['x'], m.FindGlyph("A"));
    const int copy = p->DuplicateGlyph(m.FindGlyph("B"), 'y', "B.alt");
    EXPECT_STREQ(p->GetEncoding()['y'], "B.alt");
    EXPECT_EQ(p->GetCodeToGlyphMap(256, false, p->GetEncoding())['y'], copy);
    // A CID-keyed model hands out none.
    m.m_szRegistry = m.AddString("Adobe");
    EXPECT_EQ(p->GetEncoding(), nullptr);
}

TEST(Type1Program, SubsetKeepsTheCharstrings) {
    // A subset of a few glyphs of a full font (its charstrings move into a block of their
    // own): the kept glyphs, the subroutines and the written program are those of the
    // original.
    auto original = ReadType1(kSansT1);
    auto p = ReadType1(kSansT1);
    ASSERT_TRUE(original && p);
    const PFB::CPFB& o = original->GetModel();
    const PFB::CPFB& m = p->GetModel();
    const unsigned short* map = p->GetCodeToGlyphMap(256, false, p->GetEncoding());
    unsigned char* usage = p->GetBuffer();
    for (const char* c = "Hello"; *c != 0; ++c)
        usage[map[static_cast<unsigned char>(*c)]] = 1;
    ASSERT_TRUE(p->CompleteSubset());
    ASSERT_TRUE(p->Subset(2));
    ASSERT_EQ(p->GetGlyphCount(), 5) << ".notdef H e l o";
    using Bytes = std::vector<unsigned char>;
    for (int g = 0; g < m.m_nGlyphs; ++g) {
        const auto gi = static_cast<std::size_t>(g);
        const int k = o.FindGlyph(m.m_aszGlyphNames[gi]);
        ASSERT_GE(k, 0);
        const auto ki = static_cast<std::size_t>(k);
        ASSERT_EQ(m.m_anCharStringLengths[gi], o.m_anCharStringLengths[ki]);
        EXPECT_EQ(Bytes(m.m_apCharStrings[gi], m.m_apCharStrings[gi] + m.m_anCharStringLengths[gi]),
                  Bytes(o.m_apCharStrings[ki], o.m_apCharStrings[ki] + o.m_anCharStringLengths[ki]));
        EXPECT_EQ(Draw(*p, g, nullptr), Draw(*original, k, nullptr));
    }
    ASSERT_EQ(m.m_nSubrs, o.m_nSubrs);
    for (int i = 0; i < m.m_nSubrs; ++i) {
        const auto si = static_cast<std::size_t>(i);
        ASSERT_EQ(m.m_anSubrLengths[si], o.m_anSubrLengths[si]);
        EXPECT_EQ(Bytes(m.m_apSubrs[si], m.m_apSubrs[si] + m.m_anSubrLengths[si]),
                  Bytes(o.m_apSubrs[si], o.m_apSubrs[si] + o.m_anSubrLengths[si]));
    }
    // Written and read again: the same glyphs.
    auto again = ReadBytes<PDF::CFontProgramType1>(WriteProgram(*p));
    ASSERT_TRUE(again);
    const PFB::CPFB& a = again->GetModel();
    ASSERT_EQ(a.m_nGlyphs, 5);
    for (int g = 0; g < a.m_nGlyphs; ++g) {
        const auto gi = static_cast<std::size_t>(g);
        const auto ki = static_cast<std::size_t>(o.FindGlyph(a.m_aszGlyphNames[gi]));
        EXPECT_EQ(Bytes(a.m_apCharStrings[gi], a.m_apCharStrings[gi] + a.m_anCharStringLengths[gi]),
                  Bytes(o.m_apCharStrings[ki], o.m_apCharStrings[ki] + o.m_anCharStringLengths[ki]));
    }
}

// ---- the document's Type 1 models ----

namespace {

std::string FileBytes(const char* path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::unique_ptr<CFontProgram> CreateThrough(PDF::CType1ModelCache& cache, const std::string& bytes) {
    BSE::CObjectPtr<BSE::CMemoryStream> data(new BSE::CMemoryStream(bytes.data(), bytes.size()));
    return std::unique_ptr<CFontProgram>(cache.Create(data.Get()));
}

// What the analysis asks of a program: names, widths, encoding, maps, metrics and outlines.
std::string Answers(CFontProgram& p) {
    std::string s = Tag(p.GetFontName()) + " glyphs " + std::to_string(p.GetGlyphCount()) + " flags " +
                    std::to_string(p.GetFlags()) + " first " + std::to_string(p.GetFirstChar()) + " last " +
                    std::to_string(p.GetLastChar()) + " ascent " + Num(p.GetAscent()) + " descent " +
                    Num(p.GetDescent()) + "\n";
    double box[4];
    p.GetFontBBox(box);
    for (double v : box)
        s += Num(v) + " ";
    const char* const* names = p.GetGlyphNames();
    const double* widths = p.GetWidths();
    for (int g = 0; g < p.GetGlyphCount(); ++g)
        s += std::string(names[g] != nullptr ? names[g] : "-") + " " + Num(widths[g]) + (p.HasGlyph(g) ? "\n" : " x\n");
    const char* const* encoding = p.GetEncoding();
    const unsigned short* map = p.GetCodeToGlyphMap(256, false, encoding);
    for (int c = 0; c < 256; ++c)
        s += std::string(encoding[c]) + "=" + std::to_string(map[c]) + " ";
    for (int g = 0; g < p.GetGlyphCount(); g += 7)
        s += Draw(p, g, nullptr);
    return s;
}

} // namespace

// Programs of byte-identical Type 1 data read through one cache: one parse, and each answers as
// a program read alone, with state of its own (usage). The first change gives a program a model
// of its own (what it handed out before stays valid); the other programs, and later ones of the
// same data, keep the model as read. Other data, and data the reader had to correct, are parsed
// on their own.
TEST(Type1ModelCache, IdenticalDataShareOneModelUntilAChange) {
    const std::string sans = FileBytes(kSansT1);
    const std::string symbol = FileBytes("/usr/share/fonts/type1/urw-base35/StandardSymbolsPS.t1");
    if (sans.empty() || symbol.empty())
        GTEST_SKIP() << "the Type 1 fonts are not installed";
    auto Type1 = [](const std::unique_ptr<CFontProgram>& p) { return dynamic_cast<PDF::CFontProgramType1*>(p.get()); };
    PDF::CType1ModelCache cache;
    auto a = CreateThrough(cache, sans), b = CreateThrough(cache, sans), c = CreateThrough(cache, symbol);
    ASSERT_TRUE(Type1(a) && Type1(b) && Type1(c));
    EXPECT_EQ(cache.GetParsed(), 2);
    EXPECT_EQ(cache.GetShared(), 1);
    EXPECT_TRUE(Type1(a)->SharesModel() && Type1(b)->SharesModel() && Type1(c)->SharesModel());
    EXPECT_EQ(&Type1(a)->GetReadModel(), &Type1(b)->GetReadModel());
    EXPECT_NE(&Type1(a)->GetReadModel(), &Type1(c)->GetReadModel());
    auto alone = ReadBytes<PDF::CFontProgramType1>(sans);
    auto symbolAlone = ReadBytes<PDF::CFontProgramType1>(symbol);
    ASSERT_TRUE(alone && symbolAlone);
    const std::string expected = Answers(*alone);
    EXPECT_EQ(Answers(*a), expected);
    EXPECT_EQ(Answers(*b), expected);
    EXPECT_EQ(Answers(*c), Answers(*symbolAlone));
    EXPECT_TRUE(Type1(a)->SharesModel() && Type1(b)->SharesModel()) << "reading changes nothing";
    a->GetBuffer()[3] = 1;
    EXPECT_EQ(b->GetBuffer()[3], 0);

    // Changes to b (and the same to a program read alone): b's model becomes its own with the
    // first one; the names and widths handed out before stay valid through a renaming.
    const char* const* handedOut = b->GetGlyphNames();
    const double* widthsOut = b->GetWidths();
    const std::string name1 = handedOut[1];
    const double width1 = widthsOut[1];
    const std::u16string renamed = u"ABCDEF+Renamed";
    for (CFontProgram* p : {static_cast<CFontProgram*>(b.get()), static_cast<CFontProgram*>(alone.get())}) {
        EXPECT_TRUE(p->SetFontName(reinterpret_cast<const unsigned short*>(renamed.c_str())));
        if (p == b.get()) {
            EXPECT_FALSE(Type1(b)->SharesModel());
            EXPECT_EQ(b->GetGlyphNames(), handedOut);
            EXPECT_EQ(handedOut[1], name1);
            EXPECT_EQ(widthsOut[1], width1);
        }
        const unsigned short* map = p->GetCodeToGlyphMap(256, false, p->GetEncoding());
        const int n = p->GetGlyphCount();
        EXPECT_EQ(p->DuplicateGlyph(map['A'], 200, "A.alt"), n);
        unsigned char* usage = p->GetBuffer();
        for (const char* t = "Hello"; *t != 0; ++t)
            usage[map[static_cast<unsigned char>(*t)]] = 1;
        usage[p->GetGlyphCount() - 1] = 1;
        ASSERT_TRUE(p->CompleteSubset());
        ASSERT_TRUE(p->Subset(2));
    }
    EXPECT_EQ(Answers(*b), Answers(*alone));
    EXPECT_EQ(WriteProgram(*b), WriteProgram(*alone));
    EXPECT_EQ(Type1(b)->GetModel().m_nGlyphs, 6) << ".notdef H e l o A.alt";

    // a and a later program of the data still read the model as read.
    auto fresh = ReadBytes<PDF::CFontProgramType1>(sans);
    ASSERT_TRUE(fresh);
    EXPECT_TRUE(Type1(a)->SharesModel());
    EXPECT_EQ(Answers(*a), Answers(*fresh));
    auto d = CreateThrough(cache, sans);
    ASSERT_TRUE(Type1(d));
    EXPECT_EQ(cache.GetParsed(), 2);
    EXPECT_EQ(Answers(*d), Answers(*fresh));
    // Writing is a change of the model's lengths: the written program is that of a program read
    // alone.
    EXPECT_EQ(WriteProgram(*d), WriteProgram(*fresh));
    EXPECT_FALSE(Type1(d)->SharesModel());

    // Data that differ in one byte are parsed on their own.
    std::string other = sans;
    const std::size_t nVersion = other.find("/version");
    ASSERT_NE(nVersion, std::string::npos);
    other[other.find('(', nVersion) + 1] = '9';
    auto e = CreateThrough(cache, other);
    ASSERT_TRUE(Type1(e));
    EXPECT_EQ(cache.GetParsed(), 3);
    EXPECT_NE(&Type1(e)->GetReadModel(), &Type1(a)->GetReadModel());

    // Data that end before what a segment header announces (the clear part, then the rest
    // announced 1000 bytes longer): read each time, never kept.
    auto Segment = [](const std::string& bytes, std::size_t nAnnounced) {
        std::string segment = "\x80\x01";
        for (int i = 0; i < 4; ++i)
            segment += static_cast<char>((nAnnounced >> (8 * i)) & 0xFF);
        return segment + bytes;
    };
    std::size_t nClear = sans.find("eexec") + 5;
    while (nClear < sans.size() && (sans[nClear] == '\r' || sans[nClear] == '\n'))
        ++nClear;
    const std::string damaged =
        Segment(sans.substr(0, nClear), nClear) + Segment(sans.substr(nClear), sans.size() - nClear + 1000);
    for (int k = 1; k <= 2; ++k) {
        auto f = CreateThrough(cache, damaged);
        ASSERT_TRUE(Type1(f));
        EXPECT_TRUE(Type1(f)->GetReadModel().m_bDamaged);
        EXPECT_FALSE(Type1(f)->SharesModel());
        EXPECT_EQ(cache.GetParsed(), 3 + k);
    }
    // Data of another kind go the common way.
    const std::string otf = FileBytes(kSansOTF);
    if (!otf.empty()) {
        auto g = CreateThrough(cache, otf);
        EXPECT_NE(g, nullptr);
        EXPECT_EQ(Type1(g), nullptr);
        EXPECT_EQ(cache.GetParsed(), 5);
    }
}

// The programs of one kept model hand out one encoding table, that of a program read alone
// (every entry a text); it stays valid when a program takes a model of its own and when the
// model's entry is dropped from the cache. A dropped entry's model stays with the programs that
// read it: later programs of the data parse them again.
TEST(Type1ModelCache, OneEncodingPerModelOutlivesTheEntry) {
    const std::string sans = FileBytes(kSansT1);
    if (sans.empty())
        GTEST_SKIP() << "the Type 1 font is not installed";
    auto Type1 = [](const std::unique_ptr<CFontProgram>& p) { return dynamic_cast<PDF::CFontProgramType1*>(p.get()); };
    auto Names = [](const char* const* encoding) {
        std::vector<std::string> names;
        for (int c = 0; c < 256; ++c)
            names.push_back(encoding[c] != nullptr ? encoding[c] : "(null)");
        return names;
    };
    auto alone = ReadBytes<PDF::CFontProgramType1>(sans);
    ASSERT_TRUE(alone);
    const std::vector<std::string> expected = Names(alone->GetEncoding());

    PDF::CType1ModelCache cache;
    auto a = CreateThrough(cache, sans), b = CreateThrough(cache, sans);
    ASSERT_TRUE(Type1(a) && Type1(b));
    const char* const* encodingA = a->GetEncoding();
    const char* const* encodingB = b->GetEncoding();
    EXPECT_EQ(encodingA, encodingB);
    EXPECT_EQ(Names(encodingA), expected);
    EXPECT_EQ(a->GetEncoding(), encodingA);

    // b's own model: its encoding is its own from then on, what it handed out before unchanged.
    const std::u16string renamed = u"Renamed";
    ASSERT_TRUE(b->SetFontName(reinterpret_cast<const unsigned short*>(renamed.c_str())));
    EXPECT_FALSE(Type1(b)->SharesModel());
    EXPECT_NE(b->GetEncoding(), encodingB);
    EXPECT_EQ(Names(b->GetEncoding()), expected);
    EXPECT_EQ(Names(encodingB), expected);

    // Other data, each one byte apart, fill the cache until the entry of a's model is dropped.
    const std::size_t nVersion = sans.find("/version");
    ASSERT_NE(nVersion, std::string::npos);
    const std::size_t nAt = sans.find('(', nVersion) + 1;
    for (std::size_t k = 0; k < PDF::CType1ModelCache::kMaxEntries; ++k) {
        std::string other = sans;
        other[nAt] = static_cast<char>('A' + k % 26);
        other[nAt + 1] = static_cast<char>('a' + k / 26);
        ASSERT_TRUE(Type1(CreateThrough(cache, other)));
    }
    const long nParsed = cache.GetParsed();
    EXPECT_EQ(nParsed, 1 + static_cast<long>(PDF::CType1ModelCache::kMaxEntries));
    EXPECT_TRUE(Type1(a)->SharesModel());
    EXPECT_EQ(a->GetEncoding(), encodingA);
    EXPECT_EQ(Names(encodingA), expected);
    EXPECT_EQ(Answers(*a), Answers(*alone));
    auto c = CreateThrough(cache, sans);
    ASSERT_TRUE(Type1(c));
    EXPECT_EQ(cache.GetParsed(), nParsed + 1);
    EXPECT_NE(&Type1(c)->GetReadModel(), &Type1(a)->GetReadModel());
    EXPECT_EQ(Names(c->GetEncoding()), expected);
    EXPECT_EQ(WriteProgram(*a), WriteProgram(*alone));
}

// TrueType programs of byte-identical data read through one cache read one block of glyph
// data; a subset gives its program bytes of its own, the other programs write what a program
// read alone writes. Other data keep their own glyph data.
TEST(Type1ModelCache, TrueTypeProgramsOfEqualDataShareTheirGlyphData) {
    const std::string sans = FileBytes("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
    const std::string other = FileBytes("/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf");
    if (sans.empty() || other.empty())
        GTEST_SKIP() << "the TrueType fonts are not installed";
    auto TrueType = [](const std::unique_ptr<CFontProgram>& p) { return dynamic_cast<PDF::CFontProgramTrueType*>(p.get()); };
    PDF::CType1ModelCache cache;
    auto a = CreateThrough(cache, sans), b = CreateThrough(cache, sans), c = CreateThrough(cache, other);
    ASSERT_TRUE(TrueType(a) && TrueType(b) && TrueType(c));
    EXPECT_EQ(cache.GetSharedGlyphData(), 1);
    const TTF::CTable& glyfA = TrueType(a)->GetModel().m_glyf;
    const TTF::CTable& glyfB = TrueType(b)->GetModel().m_glyf;
    EXPECT_EQ(glyfA.m_pData, glyfB.m_pData);
    EXPECT_NE(TrueType(c)->GetModel().m_glyf.m_pData, glyfA.m_pData);
    auto alone = ReadBytes<PDF::CFontProgramTrueType>(sans);
    auto subsetAlone = ReadBytes<PDF::CFontProgramTrueType>(sans);
    ASSERT_TRUE(alone && subsetAlone);
    for (CFontProgram* p : {static_cast<CFontProgram*>(a.get()), static_cast<CFontProgram*>(subsetAlone.get())}) {
        unsigned char* usage = p->GetBuffer();
        ASSERT_NE(usage, nullptr);
        usage[36] = usage[72] = 1;
        ASSERT_TRUE(p->Subset(0));
    }
    EXPECT_NE(glyfA.m_pData, glyfB.m_pData);
    EXPECT_TRUE(WriteProgram(*a) == WriteProgram(*subsetAlone));
    EXPECT_TRUE(WriteProgram(*b) == WriteProgram(*alone));
    // A later program of the data reads the block b still reads.
    auto d = CreateThrough(cache, sans);
    ASSERT_TRUE(TrueType(d));
    EXPECT_EQ(TrueType(d)->GetModel().m_glyf.m_pData, glyfB.m_pData);
    EXPECT_TRUE(WriteProgram(*d) == WriteProgram(*alone));
}

// ---- CFF metrics and maps ----

TEST(CFFProgram, NameKeyedInterface) {
    auto p = ReadCFF(kSansOTF);
    ASSERT_TRUE(p);
    CFF::CDictionary& f = *p->GetFont();
    EXPECT_EQ(p->GetOutlineFormat(), 3);
    EXPECT_EQ(p->GetFontFileFormat(), 3);
    EXPECT_STREQ(p->GetFileNameFormat(), "fnt%d.cff");
    EXPECT_EQ(p->GetCodeBase(), 0xF000);
    EXPECT_EQ(p->GetFontWeight(), 400);
    double box[4];
    EXPECT_TRUE(p->GetFontBBox(box));
    struct Case {
        bool fixed;
        double italic;
        bool forceBold;
        unsigned flags;
    };
    for (const Case& c :
         {Case{false, 0, false, 32}, Case{true, -12, false, 97}, Case{false, 0, true, 0x40020}}) {
        f.isFixedPitch = c.fixed;
        f.ItalicAngle = c.italic;
        f.ForceBold = c.forceBold;
        EXPECT_EQ(p->GetFlags(), c.flags);
    }
    const double blues[] = {-15, 0, 480, 495, 700, 712}, other[] = {-250, -240};
    std::copy(std::begin(blues), std::end(blues), f.BlueValues);
    f.nBlueValues = 6;
    std::copy(std::begin(other), std::end(other), f.OtherBlues);
    f.nOtherBlues = 2;
    f.FontBBox[1] = -200;
    f.FontBBox[3] = 690;
    EXPECT_EQ(p->GetAscent(), 700);
    EXPECT_EQ(p->GetDescent(), -250);
    EXPECT_TRUE(p->SetAscent(800));
    EXPECT_EQ(p->GetAscent(), 800);
    EXPECT_TRUE(p->SetStemV(55));
    EXPECT_EQ(p->GetStemV(), 55);
    EXPECT_TRUE(p->ExtendFontBBox(-5000, -5000, 5000, 5000));
    p->GetFontBBox(box);
    EXPECT_EQ(box[0], -5000);
    EXPECT_EQ(box[3], 5000);

    // Unicode values from glyph names, with the uniXXXX form.
    const int g5 = 5;
    const char* names[] = {".notdef", "A", "uni20AC", "nosuchname"};
    std::vector<const char*> all(p->GetGlyphNames(), p->GetGlyphNames() + p->GetGlyphCount());
    all[1] = names[1];
    all[2] = names[2];
    all[3] = names[3];
    EXPECT_TRUE(p->SetGlyphNames(all.data()));
    const unsigned short* u = p->GetUnicodes();
    EXPECT_EQ(u[1], 'A');
    EXPECT_EQ(u[2], 0x20AC);
    EXPECT_EQ(u[3], 0);

    // DuplicateGlyph without name: g5.dup1 when g5.dup0 is taken; code 0 refused.
    p->GetModel().GetSID("g5.dup0");
    const int n = p->GetGlyphCount();
    EXPECT_EQ(p->DuplicateGlyph(5, 0, nullptr), 0);
    EXPECT_EQ(p->DuplicateGlyph(5, 200, nullptr), n);
    EXPECT_STREQ(p->GetGlyphNames()[n], "g5.dup1");
    EXPECT_STREQ(p->GetEncoding()[200], "g5.dup1");
    EXPECT_TRUE(f.charStrings[n] == f.charStrings[5]);
}

TEST(CFFProgram, CIDKeyedInterface) {
    if (!std::filesystem::exists(kCJK))
        GTEST_SKIP();
    auto p = ReadCFF(kCJK);
    ASSERT_TRUE(p);
    EXPECT_TRUE(p->IsCIDFont());
    EXPECT_EQ(p->GetFlags() & 0x24, 4u);
    EXPECT_EQ(p->GetEncoding(), nullptr);
    EXPECT_EQ(p->GetGlyphNames(), nullptr);
    EXPECT_FALSE(p->SetGlyphNames(nullptr));
    EXPECT_EQ(p->GetCodeBase(), 0x8000);
    const unsigned short* cids = p->GetGlyphToCodeMap();
    ASSERT_NE(cids, nullptr);
    const int codes = p->GetCodeCount(false);
    const unsigned short* map = p->GetCodeToGlyphMap(codes, false, nullptr);
    ASSERT_NE(map, nullptr);
    for (int g = 1; g < p->GetGlyphCount(); g += 1009)
        EXPECT_EQ(map[cids[g]], g);
}

TEST(CFFProgram, CodeToGlyphWithoutNamesUsesCIDs) {
    auto p = ReadCFF(kSansOTF);
    ASSERT_TRUE(p);
    CFF::CDictionary& f = *p->GetFont();
    // A CID-keyed font whose glyph 3 has CID 7.
    unsigned char* usage = p->GetBuffer();
    std::fill(usage, usage + 6, 1);
    ASSERT_TRUE(p->Subset(1));
    ASSERT_TRUE(p->IsCIDFont());
    f.charset = {0, 1, 2, 7, 8, 9};
    const unsigned short* map = p->GetCodeToGlyphMap(10, false, nullptr);
    EXPECT_EQ(map[7], 3);
    EXPECT_EQ(map[3], 0xFFFF);
    EXPECT_EQ(p->GetCodeCount(false), 10);
}

TEST(CFFProgram, SubsetOptions) {
    auto p = ReadCFF(kSansOTF);
    ASSERT_TRUE(p);
    const int n = p->GetGlyphCount();
    EXPECT_FALSE(p->Subset(2)) << "no usage buffer";
    unsigned char* usage = p->GetBuffer();
    usage[0] = usage[3] = usage[7] = 1;
    EXPECT_FALSE(p->Subset(1 | 4));
    EXPECT_FALSE(p->IsCIDFont());
    EXPECT_EQ(p->GetGlyphCount(), n);
    EXPECT_TRUE(p->Subset(2));
    EXPECT_FALSE(p->IsCIDFont());
    EXPECT_EQ(p->GetGlyphCount(), 3);
    EXPECT_EQ(p->GetBufferLength(), n);
    EXPECT_EQ(p->GetBuffer()[2], 1);
    EXPECT_EQ(p->GetBuffer()[3], 0);
}

// ---- outlines ----

const CFontProgram::CPath* PathOf(const CFontProgram::COutline* o) {
    return o != nullptr && o->m_nKind == 0 ? static_cast<const CFontProgram::CPath*>(o) : nullptr;
}

TEST(ProgramOutlines, Type1EdgeCases) {
    PDF::CFontProgramType1 p;
    SetType1Glyphs(
        p, {
               {".notdef", Plain(250)},
               // hsbw and closepath only
               {"a", CCharString().N(0).N(500).Op(kHsbw).Op(kClosePath).Op(kEndChar).bytes},
               // ghost stems and a plain negative width
               {"b", CCharString()
                         .N(0)
                         .N(500)
                         .Op(kHsbw)
                         .N(100)
                         .N(-20)
                         .Op(kHStem)
                         .N(200)
                         .N(-21)
                         .Op(kHStem)
                         .N(300)
                         .N(-5)
                         .Op(kHStem)
                         .N(10)
                         .N(10)
                         .Op(kRMoveTo)
                         .N(10)
                         .N(0)
                         .Op(kRLineTo)
                         .Op(kClosePath)
                         .Op(kEndChar)
                         .bytes},
               // a point on a vertical stem edge and on a later horizontal one
               {"c", CCharString()
                         .N(0)
                         .N(500)
                         .Op(kHsbw)
                         .N(10)
                         .N(20)
                         .Op(kVStem)
                         .N(10)
                         .N(5)
                         .Op(kHStem)
                         .N(10)
                         .N(10)
                         .Op(kRMoveTo)
                         .N(0)
                         .N(100)
                         .Op(kRLineTo)
                         .Op(kEndChar)
                         .bytes},
               // seac of A and of code 0 (no glyph)
               {"d", CCharString().N(0).N(500).Op(kHsbw).N(0).N(100).N(200).N('A').N(0).Esc(kSeac).bytes},
               {"A", CCharString()
                         .N(0)
                         .N(500)
                         .Op(kHsbw)
                         .N(0)
                         .N(0)
                         .Op(kRMoveTo)
                         .N(10)
                         .N(0)
                         .Op(kRLineTo)
                         .Op(kEndChar)
                         .bytes},
           });
    EXPECT_EQ(p.GetOutline(0, false), nullptr) << "hsbw and endchar draw nothing";
    EXPECT_EQ(p.GetOutline(1, false), nullptr) << "closepath without points";
    const CFontProgram::CPath* b = PathOf(p.GetOutline(2, true));
    ASSERT_NE(b, nullptr);
    ASSERT_EQ(b->m_nHints, 3);
    const std::vector<std::pair<double, unsigned char>> expect = {{100, 0x24}, {200, 0x14}, {300, 0x04}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(b->m_aHints[i].position, expect[i].first);
        EXPECT_EQ(b->m_aHints[i].width, 0);
        EXPECT_EQ(b->m_aHints[i].flags, expect[i].second);
    }
    ASSERT_EQ(b->m_nPoints, 2);
    EXPECT_EQ(b->m_aFlags[0], 0);
    EXPECT_EQ(b->m_aFlags[1], 0x81);
    const CFontProgram::CPath* c = PathOf(p.GetOutline(3, true));
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->m_aPointHints[0].x, 0);
    EXPECT_EQ(c->m_aPointHints[0].y, -1) << "only the first matching hint";
    const CFontProgram::COutline* d = p.GetOutline(4, false);
    ASSERT_NE(d, nullptr);
    ASSERT_EQ(d->m_nKind, 1u);
    const auto* compound = static_cast<const CFontProgram::CCompound*>(d);
    ASSERT_EQ(compound->GetCount(), 2);
    EXPECT_EQ(compound->m_aComponents[0].glyph, 5);
    EXPECT_EQ(compound->m_aComponents[1].glyph, 0) << "an accent not in the font is glyph 0";
    EXPECT_EQ(compound->m_aComponents[1].m[4], 100);
    EXPECT_EQ(compound->m_aComponents[1].m[5], 200);
    EXPECT_EQ(p.GetOutline(6, false), nullptr);
    EXPECT_EQ(p.GetOutline(-1, false), nullptr);
}

TEST(ProgramOutlines, Type2HintMaskAndSeac) {
    auto p = ReadCFF(kSansOTF);
    ASSERT_TRUE(p);
    CFF::CDictionary& f = *p->GetFont();
    const auto set = [&](int g, const std::vector<unsigned char>& b) {
        f.charStrings[g].Assign(b.data(), b.size());
    };
    // Three hstems, hint mask 0xA0, then a line.
    std::vector<unsigned char> masked =
        CCharString().N(0).N(10).N(10).N(10).N(10).N(10).Op(kHStem).Op(kHintMask).bytes;
    masked.push_back(0xA0);
    const std::vector<unsigned char> tail =
        CCharString().N(0).N(0).Op(kRMoveTo).N(10).N(0).Op(kRLineTo).Op(kEndChar).bytes;
    masked.insert(masked.end(), tail.begin(), tail.end());
    set(1, masked);
    const CFontProgram::CPath* path = PathOf(p->GetOutline(1, true));
    ASSERT_NE(path, nullptr);
    ASSERT_EQ(path->m_nHints, 3);
    EXPECT_EQ(path->m_aHints[0].flags & 1, 0);
    EXPECT_EQ(path->m_aHints[1].flags & 1, 1);
    EXPECT_EQ(path->m_aHints[2].flags & 1, 0);
    // The endchar form of seac: a compound of the charset glyphs of the standard codes.
    set(2, CCharString().N(30).N(40).N('A').N(194).Op(kEndChar).bytes);
    const CFontProgram::COutline* o = p->GetOutline(2, false);
    ASSERT_NE(o, nullptr);
    ASSERT_EQ(o->m_nKind, 1u);
    const auto* compound = static_cast<const CFontProgram::CCompound*>(o);
    EXPECT_STREQ(p->GetGlyphNames()[compound->m_aComponents[0].glyph], "A");
    EXPECT_STREQ(p->GetGlyphNames()[compound->m_aComponents[1].glyph], "acute");
    EXPECT_EQ(compound->m_aComponents[1].m[4], 30);
}

// ---- checkers ----

TEST(ProgramCheckers, Type2Emptiness) {
    auto p = ReadCFF(kSansOTF);
    ASSERT_TRUE(p);
    CFF::CDictionary& f = *p->GetFont();
    struct Case {
        std::vector<unsigned char> cs;
        bool has;
    };
    const std::vector<Case> cases = {
        {CCharString().Op(kEndChar).bytes, false},
        {CCharString().N(0).N(0).N('A').N(194).Op(kEndChar).bytes, false},
        {CCharString().N(10).N(10).Op(kRMoveTo).N(10).N(10).Op(kRLineTo).Op(kEndChar).bytes, false},
        {CCharString().N(10).N(10).Op(kRMoveTo).N(10).N(0).Op(kRLineTo).Op(kEndChar).bytes, true},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        f.charStrings[1].Assign(cases[i].cs.data(), cases[i].cs.size());
        EXPECT_EQ(p->HasGlyph(1), cases[i].has) << "case " << i;
    }
    EXPECT_FALSE(p->HasGlyph(p->GetGlyphCount()));
}

TEST(ProgramCheckers, SeacMarksComponents) {
    // Type 1: a base named twice marks both.
    PDF::CFontProgramType1 t1;
    const auto draw =
        CCharString().N(0).N(500).Op(kHsbw).N(0).N(0).Op(kRMoveTo).N(5).N(0).Op(kRLineTo).Op(kEndChar).bytes;
    SetType1Glyphs(
        t1, {{".notdef", Plain(250)},
             {"A", draw},
             {"acute", draw},
             {"A", draw},
             {"Aacute", CCharString().N(0).N(500).Op(kHsbw).N(0).N(0).N(0).N('A').N(194).Esc(kSeac).bytes},
             {"B", draw}});
    unsigned char* usage = t1.GetBuffer();
    usage[4] = 1;
    EXPECT_TRUE(t1.CompleteSubset());
    EXPECT_EQ(std::vector<unsigned char>(usage, usage + 6), (std::vector<unsigned char>{1, 1, 1, 1, 1, 0}));
    // The subset keeps exactly those, and the seac still finds its components.
    EXPECT_TRUE(t1.Subset(2));
    ASSERT_EQ(t1.GetGlyphCount(), 5);
    EXPECT_STREQ(t1.GetGlyphNames()[4], "Aacute");
    EXPECT_EQ(t1.GetBufferLength(), 6);
    EXPECT_EQ(t1.GetBuffer()[5], 0);
    const CFontProgram::COutline* accented = t1.GetOutline(4, false);
    ASSERT_TRUE(accented != nullptr && accented->m_nKind == 1);
    EXPECT_EQ(static_cast<const CFontProgram::CCompound*>(accented)->m_aComponents[0].glyph, 1);
    EXPECT_EQ(static_cast<const CFontProgram::CCompound*>(accented)->m_aComponents[1].glyph, 2);

    // Type 2: an accent code without standard SID marks only the base.
    auto p = ReadCFF(kSansOTF);
    ASSERT_TRUE(p);
    CFF::CDictionary& f = *p->GetFont();
    const auto seac = CCharString().N(0).N(0).N('A').N(0).Op(kEndChar).bytes;
    f.charStrings[5].Assign(seac.data(), seac.size());
    unsigned char* u2 = p->GetBuffer();
    u2[5] = 1;
    EXPECT_TRUE(p->CompleteSubset());
    int marked = 0;
    for (int g = 0; g < p->GetGlyphCount(); ++g)
        marked += u2[g];
    EXPECT_EQ(marked, 3) << ".notdef, the seac glyph and its base";
    EXPECT_EQ(u2[PDF::FindGlyphBySID(f, CFF::kStandardEncoding['A'])], 1);

    // The global-subroutine checker marks what a glyph calls.
    CFF::CCFF& cff = p->GetModel();
    if (cff.globalSubrs.count > 0) {
        std::vector<unsigned char> used(static_cast<std::size_t>(cff.globalSubrs.count), 0);
        const int bias = CFF::CType2Parser::Bias(cff.globalSubrs.count);
        const auto call = CCharString().N(0 - bias).Op(kCallGSubr).Op(kEndChar).bytes;
        f.charStrings[6].Assign(call.data(), call.size());
        PDF::CType2GSubrChecker checker(&f, used.data(), static_cast<int>(used.size()));
        checker.Check(6);
        EXPECT_EQ(used[0], 1);
    }
}

// ---- hostile charstrings ----

TEST(ProgramHostile, Type1RecursionEnds) {
    PDF::CFontProgramType1 p;
    SetType1Glyphs(
        p, {
               {".notdef", Plain(250)},
               {"A", CCharString()
                         .N(0)
                         .N(500)
                         .Op(kHsbw)
                         .N(0)
                         .N(0)
                         .Op(kRMoveTo)
                         .N(0)
                         .Op(kCallSubr)
                         .Op(kEndChar)
                         .bytes},
               // a seac of itself
               {"B", CCharString().N(0).N(500).Op(kHsbw).N(0).N(0).N(0).N('B').N('B').Esc(kSeac).bytes},
           });
    PFB::CPFB& m = p.GetModel();
    m.ResizeSubrs(1);
    const auto self = CCharString().N(1).N(0).Op(kRLineTo).N(0).Op(kCallSubr).Op(kReturn).bytes;
    m.SetSubr(0, CopyOut(self), static_cast<std::int64_t>(self.size()));

    PDF::CType1CharstringToOutlineConverter outline(&m, true);
    std::unique_ptr<CFontProgram::COutline> o(
        outline.Convert(m.m_apCharStrings[1], m.m_anCharStringLengths[1]));
    EXPECT_LT(outline.m_iResult, 0);
    double box[4] = {1e9, -1e9, 1e9, -1e9};
    PDF::CType1CharstringToBBoxConverter bbox(&m);
    EXPECT_TRUE(bbox.AddCharstring(m.m_apCharStrings[1], m.m_anCharStringLengths[1], box));
    EXPECT_LT(bbox.m_iResult, 0);
    unsigned char* usage = p.GetBuffer();
    PDF::CType1SeacChecker seac(&m, usage);
    EXPECT_LT(seac.Check(m.m_apCharStrings[1], m.m_anCharStringLengths[1]), 0);
    // The self seac: a compound of itself, and the checker marks it without looping.
    const CFontProgram::COutline* b = p.GetOutline(2, false);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->m_nKind, 1u);
    usage[2] = 1;
    EXPECT_TRUE(p.CompleteSubset());
    EXPECT_EQ(usage[2], 1);
    EXPECT_TRUE(p.GetWidths() != nullptr);
}

TEST(ProgramHostile, Type2RecursionEnds) {
    auto p = ReadCFF(kSansOTF);
    ASSERT_TRUE(p);
    CFF::CDictionary& f = *p->GetFont();
    CFF::CCFF& cff = p->GetModel();
    cff.globalSubrs.SetCount(1);
    const auto self = CCharString().N(1).N(0).Op(kRLineTo).N(-107).Op(kCallGSubr).Op(kReturn).bytes;
    cff.globalSubrs[0].Assign(self.data(), self.size());
    const auto glyph = CCharString().N(0).N(0).Op(kRMoveTo).N(-107).Op(kCallGSubr).Op(kEndChar).bytes;
    f.charStrings[1].Assign(glyph.data(), glyph.size());
    PDF::CType2CharstringToOutlineConverter outline(&f, true);
    std::unique_ptr<CFontProgram::COutline> o(outline.Convert(1));
    EXPECT_NE(outline.error, 0);
    PDF::CType2CharstringChecker checker(&f);
    EXPECT_FALSE(checker.IsEmpty(1)) << "the first line draws";
    const auto noDraw = CCharString().N(0).N(0).Op(kRMoveTo).N(-107).Op(kCallGSubr).Op(kEndChar).bytes;
    const auto selfOnly = CCharString().N(-107).Op(kCallGSubr).Op(kReturn).bytes;
    cff.globalSubrs[0].Assign(selfOnly.data(), selfOnly.size());
    f.charStrings[2].Assign(noDraw.data(), noDraw.size());
    PDF::CType2CharstringChecker checker2(&f);
    EXPECT_TRUE(checker2.IsEmpty(2));
    EXPECT_NE(checker2.error, 0);
    unsigned char* usage = p->GetBuffer();
    usage[2] = 1;
    PDF::CType2SeacChecker seac(&f, usage);
    seac.Check(2);
    EXPECT_NE(seac.error, 0);
    EXPECT_TRUE(p->GetWidths() != nullptr);
}

} // namespace

namespace {

// A program that reports Unicode ranges, to run the base code-page computation.
class CRangedProgram : public PDF::CFontProgramType1 {
public:
    std::vector<std::pair<unsigned short, unsigned short>> ranges;
    bool GetUnicodeRanges(PDF::CToUnicode::CRangeList& unicodes, PDF::CToUnicode::CRangeList&) override {
        for (const auto& [first, last] : ranges)
            unicodes.Add(first, last, 1, false);
        return true;
    }
};

TEST(ProgramCodePages, BaseComputationOverReportedRanges) {
    struct Case {
        std::vector<std::pair<unsigned short, unsigned short>> ranges;
        unsigned int range1;
    };
    const std::vector<Case> cases = {
        {{{0x20, 0x20}}, 0x1DF01FF},
        {{{0x21, 0x21}}, 0x5F01FF},
        {{{0x00, 0x1F}}, 0x1F01FF},
        {{{0x20, 0x22}}, 0x1DF01FF | 0x5F01FF | 0x1F01FF},
        {{}, 0},
    };
    for (const Case& c : cases) {
        CRangedProgram p;
        p.ranges = c.ranges;
        unsigned int r1 = 7, r2 = 7;
        EXPECT_TRUE(p.GetCodePageRange(r1, r2));
        EXPECT_EQ(r1, c.range1);
        EXPECT_EQ(r2, 0u);
    }
}

} // namespace

namespace {

// A bare CFF font set of the charstrings, as bytes; FullName set to the SID given.
std::string CffBytes(const std::vector<std::vector<unsigned char>>& glyphs, std::uint16_t nFullName = 0) {
    auto cff = cfftest::MakeFontSet(glyphs);
    cff->GetFont(0)->FullName = nFullName;
    const cfftest::Bytes bytes = cfftest::WriteBytes(*cff);
    return std::string(bytes.begin(), bytes.end());
}

} // namespace

// CFF data read through one cache whose glyphs all ran without a repair are not run again when
// they are read again (also through a cache given what the first knows), and the program read
// then writes what the first did; data with a glyph that does not run are refused at every read,
// and data the reader repairs are run (and repaired) at every read.
TEST(Type1ModelCache, CffDataThatRanCleanlyAreNotRunAgain) {
    const std::string good = CffBytes({{14}, {139, 139, 21, 14}});
    const std::string bad = CffBytes({{14}, {10, 14}}); // callsubr without a number
    const std::string repaired = CffBytes({{14}, {139, 139, 21, 14}}, 600); // FullName undefined
    PDF::CType1ModelCache cache;
    auto a = CreateThrough(cache, good);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(cache.GetKnownRuns(), 0);
    auto b = CreateThrough(cache, good);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(cache.GetKnownRuns(), 1);
    EXPECT_EQ(WriteProgram(*b), WriteProgram(*a));
    EXPECT_EQ(CreateThrough(cache, bad), nullptr);
    EXPECT_EQ(CreateThrough(cache, bad), nullptr);
    EXPECT_EQ(cache.GetKnownRuns(), 1);
    for (int i = 0; i < 2; ++i) {
        auto p = CreateThrough(cache, repaired);
        auto* cff = dynamic_cast<PDF::CFontProgramType1C*>(p.get());
        ASSERT_NE(cff, nullptr);
        EXPECT_TRUE(cff->GetModel().repaired);
        EXPECT_EQ(cff->GetFont()->FullName, 0);
    }
    EXPECT_EQ(cache.GetKnownRuns(), 1);
    // Another document's cache given what this one knows reads the data without a run, and
    // what it learns, this one knows.
    const std::string other = CffBytes({{14}, {139, 139, 21, 14}, {14}});
    PDF::CType1ModelCache output;
    EXPECT_EQ(CreateThrough(output, good) != nullptr, true);
    EXPECT_EQ(output.GetKnownRuns(), 0) << "a cache of its own knows nothing yet";
    PDF::CType1ModelCache shared;
    shared.ShareKnownCffData(cache.GetKnownCffData());
    auto c = CreateThrough(shared, good);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(shared.GetKnownRuns(), 1);
    EXPECT_EQ(WriteProgram(*c), WriteProgram(*a));
    ASSERT_NE(CreateThrough(shared, other), nullptr);
    ASSERT_NE(CreateThrough(cache, other), nullptr);
    EXPECT_EQ(cache.GetKnownRuns(), 2);
}

namespace {

// A stream over bytes that counts what its readers take from it.
class CCountingStream : public BSE::CSpanStream {
public:
    CCountingStream(const unsigned char* data, std::int64_t length) : BSE::CSpanStream(data, length) {}
    std::size_t Read(unsigned char* buffer, std::size_t n) override {
        const std::size_t k = BSE::CSpanStream::Read(buffer, n);
        m_nRead += k;
        return k;
    }
    std::size_t m_nRead = 0;

protected:
    ~CCountingStream() override = default;
};

} // namespace

// CFF data read through the cache are taken from their stream once (the digest's pass), however
// large: the program is read from the bytes kept then, and writes what a program read alone from
// the stream does, whether its glyphs are run or already known.
TEST(Type1ModelCache, CffDataAreTakenFromTheirStreamOnce) {
    std::vector<std::vector<unsigned char>> glyphs{{14}};
    for (int g = 0; g < 3000; ++g)
        glyphs.push_back({139, 139, 21, static_cast<unsigned char>(32 + g % 200), 139, 5, 14});
    const std::string bytes = CffBytes(glyphs);
    ASSERT_GT(bytes.size(), 8192u * 2) << "more than one buffer of the reader";
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    BSE::CObjectPtr<BSE::CMemoryStream> plain(new BSE::CMemoryStream(bytes.data(), bytes.size()));
    std::unique_ptr<CFontProgram> alone(CFontProgram::Create(plain.Get(), nullptr, true));
    ASSERT_NE(alone, nullptr);
    PDF::CType1ModelCache cache;
    for (int pass = 0; pass < 2; ++pass) {
        BSE::CObjectPtr<CCountingStream> counted(new CCountingStream(data, static_cast<std::int64_t>(bytes.size())));
        std::unique_ptr<CFontProgram> p(cache.Create(counted.Get()));
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(counted->m_nRead, bytes.size()) << "pass " << pass;
        EXPECT_EQ(WriteProgram(*p), WriteProgram(*alone)) << "pass " << pass;
    }
    EXPECT_EQ(cache.GetKnownRuns(), 1);
}
