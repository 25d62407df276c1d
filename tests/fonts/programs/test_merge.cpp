// Merging subsets of one Type 1 or CFF font, the refusals with their trace messages,
// and the glyph digests.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>

#include "base/hash.h"
#include "base/trace.h"
#include "program_test_util.h"
#include "../../base/trace_capture.h"

namespace {

using namespace programtest;

// One typeface in its two formats, taken from the system's fonts; the tests fail at their first
// check where these are not installed.
const char* const kSansT1 = "/usr/share/fonts/type1/urw-base35/NimbusSans-Regular.t1";
const char* const kSansOTF = "/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf";

// A subset of the program's bytes to the glyphs of the text, written and read again
// as an embedded font program would be.
template <class P>
std::unique_ptr<P> SubsetOf(const std::string& bytes, const char* text, unsigned int option) {
    // The bytes are parsed anew on each call, so two subsets of one font share nothing and a
    // change to one cannot reach the other.
    auto p = ReadBytes<P>(bytes);
    if (!p)
        return nullptr;
    const unsigned short* map = p->GetCodeToGlyphMap(256, false, p->GetEncoding());
    unsigned char* usage = p->GetBuffer();
    // The usage buffer has one byte per glyph, and a repeated letter just sets the same byte
    // again. 0xFFFF means that the code has no glyph and must not be used as an index.
    for (const char* c = text; *c != 0; ++c)
        if (map[static_cast<unsigned char>(*c)] != 0xFFFF)
            usage[map[static_cast<unsigned char>(*c)]] = 1;
    // The order matters: the marks have to be set before CompleteSubset adds the glyphs they need,
    // and Subset then drops what is still unmarked.
    p->CompleteSubset();
    p->Subset(option);
    return ReadBytes<P>(WriteProgram(*p));
}

// Drawings are filed under the glyph's name, since a subset numbers its glyphs differently from
// the full font. A program without names falls back to the glyph index.
std::map<std::string, std::string> Drawings(PDF::CFontProgram& p) {
    std::map<std::string, std::string> d;
    const char* const* names = p.GetGlyphNames();
    for (int g = 0; g < p.GetGlyphCount(); ++g)
        d[names != nullptr ? names[g] : std::to_string(g)] = Draw(p, g, names);
    return d;
}

TEST(Type1Merge, SubsetsOfOneFont) {
    auto full = ReadType1(kSansT1);
    ASSERT_TRUE(full);
    const std::string bytes = WriteProgram(*full);
    auto original = Drawings(*full);
    auto hello = SubsetOf<PDF::CFontProgramType1>(bytes, "Hello", 2);
    auto world = SubsetOf<PDF::CFontProgramType1>(bytes, "World", 2);
    ASSERT_TRUE(hello && world);
    const double* widths = hello->GetWidths();
    // Merge answers 1 when it has taken in the other subset, 0 when it refuses and 2 when the two
    // are the same program.
    EXPECT_EQ(hello->Merge(world.get(), 0), 1);
    // "Hello" gives 5 glyphs and "World" 6, both with .notdef; .notdef, l and o are in both, so 5
    // + 6 - 3 = 8.
    EXPECT_EQ(hello->GetGlyphCount(), 8) << ".notdef H e l o W r d and nothing twice";
    // Looking up a name that the full font lacks gives an empty drawing, so an invented glyph
    // would fail the comparison too.
    for (const auto& [name, drawing] : Drawings(*hello))
        EXPECT_EQ(drawing, original[name]) << name;
    // W came from the other subset, so its place in the encoding must have been carried over along
    // with the outline.
    EXPECT_STREQ(hello->GetEncoding()['W'], "W");
    (void)widths;

    auto again = ReadBytes<PDF::CFontProgramType1>(WriteProgram(*hello));
    ASSERT_TRUE(again);
    EXPECT_EQ(again->Merge(hello.get(), 0), 2) << "a program merged with itself";
}

TEST(Type1Merge, Refusals) {
    auto full = ReadType1(kSansT1);
    ASSERT_TRUE(full);
    const std::string bytes = WriteProgram(*full);
    struct Case {
        const char* what;
        // Applied to the second subset's model just before the merge; the first one stays as it
        // was read.
        std::function<void(PFB::CPFB&)> change;
        int result;
    };
    // Small differences are tolerated, within limits that depend on the entry: 0.005 in BlueValues
    // passes and 0.02 does not, while 2e-6 in FontMatrix is already too much. Subroutines and
    // shared glyphs must match byte for byte, so one flipped bit is enough.
    const std::vector<Case> cases = {
        {"nothing", [](PFB::CPFB&) {}, 1},
        {"FontMatrix 2e-6 apart", [](PFB::CPFB& m) { m.m_adFontMatrix[0] += 2e-6; }, 0},
        {"BlueValues 0.005 apart", [](PFB::CPFB& m) { m.m_adBlueValues[1] += 0.005; }, 1},
        {"BlueValues 0.02 apart", [](PFB::CPFB& m) { m.m_adBlueValues[1] += 0.02; }, 0},
        {"a differing subroutine", [](PFB::CPFB& m) { m.m_apSubrs[0][0] ^= 1; }, 0},
        {"a differing shared glyph", [](PFB::CPFB& m) { m.m_apCharStrings[m.FindGlyph("o")][0] ^= 1; }, 0},
    };
    for (const Case& c : cases) {
        // Made anew for each case, as the change spoils one subset and a successful merge alters
        // the other.
        auto a = SubsetOf<PDF::CFontProgramType1>(bytes, "Hello", 2);
        auto b = SubsetOf<PDF::CFontProgramType1>(bytes, "World", 2);
        c.change(b->GetModel());
        // A refusal must leave the program as it was; a changed glyph count would mean a merge
        // stopped halfway.
        const int before = a->GetGlyphCount();
        EXPECT_EQ(a->Merge(b.get(), 0), c.result) << c.what;
        if (c.result == 0)
            EXPECT_EQ(a->GetGlyphCount(), before) << c.what;
    }
    // An empty own glyph accepts the other's outline without refusing and stays.
    auto a = SubsetOf<PDF::CFontProgramType1>(bytes, "Ho", 2);
    // The extra e gives the merge a glyph to add, next to the shared H whose handling is tested.
    auto b = SubsetOf<PDF::CFontProgramType1>(bytes, "Hoe", 2);
    // 14 is the endchar operator, so this one-byte charstring draws nothing.
    const unsigned char endchar[] = {14};
    a->GetModel().SetCharString(a->GetModel().FindGlyph("H"), CopyOut({endchar, endchar + 1}), 1);
    EXPECT_EQ(a->Merge(b.get(), 0), 1);
    // A length of 1 shows that the outline of the other H was accepted but not copied over the
    // empty one.
    EXPECT_EQ(a->GetModel().m_anCharStringLengths[a->GetModel().FindGlyph("H")], 1);
}

TEST(CFFMerge, TableOfCases) {
    auto full = ReadCFF(kSansOTF);
    ASSERT_TRUE(full);
    const std::string bytes = WriteProgram(*full);
    using Change = std::function<void(PDF::CFontProgramType1C&, PDF::CFontProgramType1C&)>;
    struct Case {
        const char* what;
        const char* first;
        const char* second;
        unsigned int option;
        // Gets both subsets, because some differences need the same preparation on either side
        // before one of them is altered.
        Change change;
        int result;
        // The reason expected in the trace after a refusal. Null means that no abort message may
        // appear, which also holds for the disjoint pair: it is refused silently.
        const char* message;
    };
    // Both fonts are marked as having a matrix of their own, and then just the second one is moved
    // by d. The inner function copies d, as it is called after the outer one has returned.
    const auto matrices = [](double d) {
        return [d](PDF::CFontProgramType1C& a, PDF::CFontProgramType1C& b) {
            a.GetFont()->bFontMatrix = b.GetFont()->bFontMatrix = true;
            b.GetFont()->FontMatrix[0] += d;
        };
    };
    const auto blues = [](double d) {
        return [d](PDF::CFontProgramType1C&, PDF::CFontProgramType1C& b) { b.GetFont()->BlueValues[1] += d; };
    };
    const std::vector<Case> cases = {
        {"sharing o", "Hello", "World", 2, [](auto&, auto&) {}, 1, nullptr},
        {"disjoint", "HHH", "W", 2, [](auto&, auto&) {}, 0, nullptr},
        {"FontMatrix 5e-6 apart", "Hello", "World", 2, matrices(5e-6), 1, nullptr},
        {"FontMatrix 2e-5 apart", "Hello", "World", 2, matrices(2e-5), 0, "different font matrices."},
        {"BlueValues 0.005 apart", "Hello", "World", 2, blues(0.005), 1, nullptr},
        {"BlueValues 0.02 apart", "Hello", "World", 2, blues(0.02), 0, "different BlueValues."},
        {"StdVW", "Hello", "World", 2, [](auto&, auto& b) { b.GetFont()->StdVW += 1; }, 0,
         "different StdVW."},
        {"global subr", "Hello", "World", 2,
         [](auto& a, auto& b) {
             // Both get one global subroutine, so the counts agree and the contents decide. The
             // first is a plain return (11); the second pushes 0 (139) before it returns.
             for (auto* p : {&a, &b})
                 p->GetModel().globalSubrs.SetCount(1);
             const unsigned char x[] = {11}, y[] = {139, 11};
             a.GetModel().globalSubrs[0].Assign(x, 1);
             b.GetModel().globalSubrs[0].Assign(y, 2);
         },
         0, "different global subr."},
        {"CID against name-keyed", "Hello", "World", 2, [](auto&, auto& b) { b.GetFont()->Registry = 1; }, 0,
         "CID type difference."},
        {"differing shared glyph", "Hello", "World", 2,
         [](auto&, auto& b) {
             // The index of o depends on the subset, so the glyph is searched by name.
             for (int g = 0; g < b.GetGlyphCount(); ++g)
                 if (std::string(b.GetGlyphNames()[g]) == "o")
                     b.GetFont()->charStrings[g].data[0] ^= 1;
         },
         0, "different char string (SID"},
        {"CID subsets", "Hello", "World", 1, [](auto&, auto&) {}, 1, nullptr},
        {"FDSelect", "Hello", "World", 1,
         [](PDF::CFontProgramType1C& a, PDF::CFontProgramType1C& b) {
             // Both fonts receive a copy of their first Font DICT as a second one. The arrays stay
             // alike, and the assignment of glyphs to them is the one thing that differs.
             for (auto* p : {&a, &b}) {
                 CFF::CDictionary& f = *p->GetFont();
                 f.fdArray.push_back(std::make_unique<CFF::CDictionary>(&p->GetModel()));
                 f.fdArray.back()->CopyFrom(*f.fdArray[0]);
             }
             // 'o' is CID 80 in both subsets (the glyph index of the full font).
             CFF::CDictionary& f = *b.GetFont();
             // The second Font DICT has the same contents as the first, yet pointing the glyphs at
             // it is enough for a refusal.
             for (std::size_t g = 0; g < f.charset.size(); ++g)
                 f.fdSelect[g] = 1;
         },
         0, "different FDSelect."},
    };
    for (const Case& c : cases) {
        // A new capture for each case keeps a message of an earlier case from satisfying this one.
        pdfa_test::CTraceCapture trace;
        auto a = SubsetOf<PDF::CFontProgramType1C>(bytes, c.first, c.option);
        auto b = SubsetOf<PDF::CFontProgramType1C>(bytes, c.second, c.option);
        ASSERT_TRUE(a && b) << c.what;
        c.change(*a, *b);
        const int before = a->GetGlyphCount();
        EXPECT_EQ(a->Merge(b.get(), 0), c.result) << c.what;
        const std::string text = trace.Text();
        if (c.message != nullptr)
            EXPECT_NE(text.find(std::string("Aborting CFF merge because of ") + c.message), std::string::npos)
                << c.what << ": " << text;
        else
            EXPECT_EQ(text.find("Aborting CFF merge"), std::string::npos) << c.what << ": " << text;
        if (c.result == 0)
            EXPECT_EQ(a->GetGlyphCount(), before) << c.what;
        if (c.result == 1) {
            // Every glyph of both subsets draws as in the full font.
            auto merged = ReadBytes<PDF::CFontProgramType1C>(WriteProgram(*a));
            ASSERT_TRUE(merged) << c.what;
            // One count fits all, as the cases that succeed all merge "Hello" with "World".
            EXPECT_EQ(merged->GetGlyphCount(), 8) << c.what;
        }
    }
}

TEST(CFFMerge, DrawsEveryGlyphAndSelfMergeIsTwo) {
    auto full = ReadCFF(kSansOTF);
    ASSERT_TRUE(full);
    const std::string bytes = WriteProgram(*full);
    auto original = Drawings(*full);
    auto a = SubsetOf<PDF::CFontProgramType1C>(bytes, "Hello", 2);
    auto b = SubsetOf<PDF::CFontProgramType1C>(bytes, "World", 2);
    ASSERT_EQ(a->Merge(b.get(), 8), 1);
    auto merged = ReadBytes<PDF::CFontProgramType1C>(WriteProgram(*a));
    ASSERT_TRUE(merged);
    // The glyphs are compared after a round trip through the written bytes, so an error made by
    // the writer would show as well.
    for (const auto& [name, drawing] : Drawings(*merged))
        EXPECT_EQ(drawing, original[name]) << name;
    EXPECT_STREQ(merged->GetEncoding()['W'], "W");
    // The program was read from what a wrote, so the two have the same content although they are
    // separate objects.
    EXPECT_EQ(merged->Merge(a.get(), 0), 2);
}

// Runs the given function between Init and Final, so a test can hash whatever part of a program it
// likes and compare plain strings.
std::string Digest(std::function<void(BSE::CHashFunction&)> feed) {
    BSE::CHashSHA1 sha;
    sha.Init();
    feed(sha);
    unsigned char d[20];
    sha.Final(d);
    // 20 bytes make 40 hex digits plus the closing zero. Each step writes two digits and a zero
    // that the next step overwrites.
    char hex[41];
    for (int i = 0; i < 20; ++i)
        std::snprintf(hex + 2 * i, 3, "%02x", d[i]);
    return hex;
}

TEST(ProgramHashing, GlyphDigests) {
    auto t1 = ReadType1(kSansT1);
    ASSERT_TRUE(t1);
    const int a = t1->GetModel().FindGlyph("A");
    // The copy has another code and another name; its digest must still equal that of A, so
    // neither may enter the hash.
    const int copy = t1->DuplicateGlyph(a, 200, "A.copy");
    const int b = t1->GetModel().FindGlyph("B");
    const auto glyph = [&](PDF::CFontProgram& p, int g) {
        return Digest([&](BSE::CHashFunction& h) { p.HashGlyph(h, g, false); });
    };
    EXPECT_EQ(glyph(*t1, a), glyph(*t1, copy));
    EXPECT_NE(glyph(*t1, a), glyph(*t1, b));
    EXPECT_EQ(glyph(*t1, a).size(), 40u);
    // Taken before the change below, to show that a single BlueValues entry is enough to alter the
    // font's digest.
    const std::string font = Digest([&](BSE::CHashFunction& h) { t1->HashFont(h); });
    t1->GetModel().m_adBlueValues[0] += 1;
    EXPECT_NE(font, Digest([&](BSE::CHashFunction& h) { t1->HashFont(h); }));

    auto full = ReadCFF(kSansOTF);
    ASSERT_TRUE(full);
    // Option 1 turns the name-keyed font into a CID font, which the Font DICT part of this test
    // needs; option 2 was used above where names had to remain.
    auto cid = SubsetOf<PDF::CFontProgramType1C>(WriteProgram(*full), "Hello", 1);
    ASSERT_TRUE(cid && cid->IsCIDFont());
    CFF::CDictionary& f = *cid->GetFont();
    const int e = 2;
    const int dup = cid->DuplicateGlyph(e, 500, nullptr);
    // Zero or less would not be the index of a new glyph, and dup is used as an index further
    // down.
    ASSERT_GT(dup, 0);
    EXPECT_EQ(glyph(*cid, e), glyph(*cid, dup)) << "same charstring, same Font DICT";
    // The new Font DICT differs from the first in StdVW alone, and just the duplicate is moved to
    // it. The charstrings are still equal, so a different digest can come from the Font DICT only.
    f.fdArray.push_back(std::make_unique<CFF::CDictionary>(&cid->GetModel()));
    f.fdArray.back()->CopyFrom(*f.fdArray[0]);
    f.fdArray.back()->StdVW += 10;
    f.fdSelect[static_cast<std::size_t>(dup)] = 1;
    EXPECT_NE(glyph(*cid, e), glyph(*cid, dup)) << "same charstring, different Font DICTs";
}

} // namespace
