// Whole-font conversions in memory: CID-keyed conversion, Type 1 export with PFM
// metrics, multiple-master instances and the OpenType font with CFF outlines.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "base/memory.h"
#include "conv_test_util.h"
#include "fonts/cff/tables.h"
#include "fonts/cffconv/converters.h"
#include "fonts/cffconv/otf.h"
#include "fonts/type1/pfm.h"
#include "streams/bufferedstream.h"
#include "streams/memorystream.h"

using namespace convtest;

namespace {

// Returns the bytes of the written set, or an empty vector when CCFF::Write fails, which is why
// the tests check for empty() first. The inner block releases the buffered stream before the
// length is taken, so that no bytes still waiting in its buffer are missed.
Bytes Write(CFF::CCFF& cff) {
    BSE::CObjectPtr<BSE::CMemoryStream> memory(new BSE::CMemoryStream());
    bool ok;
    {
        BSE::CObjectPtr<BSE::CBufferedOutputStream> out(new BSE::CBufferedOutputStream(memory.Get(), true));
        ok = cff.Write(out.Get());
    }
    Bytes bytes(static_cast<std::size_t>(memory->GetLength()));
    memory->ReadAt(0, bytes.data(), bytes.size());
    return ok ? bytes : Bytes();
}

// Both streams are gone when this returns, while the callers go on using the fonts, so the set
// can't depend on the streams after reading.
bool Read(CFF::CCFF& cff, const Bytes& bytes) {
    BSE::CObjectPtr<BSE::CMemoryStream> memory(new BSE::CMemoryStream(bytes.data(), bytes.size()));
    BSE::CObjectPtr<BSE::CBufferedInputStream> in(new BSE::CBufferedInputStream(memory.Get(), true));
    return cff.Read(in.Get(), true);
}

// A name-keyed font "Test" of n glyphs named by standard SIDs 0 .. n-1 (at most 391).
CFF::CDictionary* MakeFont(CFF::CCFF& cff, const std::vector<std::vector<SToken>>& glyphs) {
    cff.names.SetCount(1);
    cff.names[0].Assign("Test-Name", 9);
    cff.topDicts.SetCount(1);
    auto* font = new CFF::CDictionary(&cff);
    cff.fonts[0] = font;
    font->charStrings.SetCount(static_cast<int>(glyphs.size()));
    font->charset.resize(glyphs.size());
    for (std::size_t i = 0; i < glyphs.size(); ++i) {
        const Bytes b = Encode(glyphs[i], true);
        font->charStrings[static_cast<int>(i)].Assign(b.data(), b.size());
        // Glyph index and SID are the same number here. The tests rely on it when they use the
        // result of FindStandardSID directly as a glyph index.
        font->charset[i] = static_cast<std::uint16_t>(i);
    }
    std::memcpy(font->encoding, CFF::kStandardEncoding, sizeof font->encoding);
    return font;
}

TEST(CffConvFonts, CIDConversionOf300Glyphs) {
    CFF::CCFF cff;
    std::vector<std::vector<SToken>> glyphs(300, std::vector<SToken>{Op(14)});
    CFF::CDictionary* font = MakeFont(cff, glyphs);
    font->nBlueValues = 2;
    font->BlueValues[1] = 10;
    font->StdVW = 70;
    font->defaultWidthX = 500;
    font->subrs.SetCount(2);
    // The two subroutines differ in their operand: 0x8b is 0 and 0x8c is 1, each followed by
    // return (0x0b). Swapped or doubled entries would fail the comparison below.
    font->subrs[0].Assign("\x8b\x0b", 2);
    font->subrs[1].Assign("\x8c\x0b", 2);
    EXPECT_TRUE(CFF::ConvertToCIDFont(cff));
    ASSERT_TRUE(font->IsCIDFont());
    for (int g = 0; g < 300; ++g)
        ASSERT_EQ(font->charset[static_cast<std::size_t>(g)], g);
    EXPECT_EQ(font->CIDCount, 300);
    EXPECT_STREQ(cff.GetString(font->Registry), "Adobe");
    EXPECT_STREQ(cff.GetString(font->Ordering), "Identity");
    EXPECT_EQ(font->Supplement, 1);
    ASSERT_EQ(font->GetFDCount(), 1);
    EXPECT_EQ(font->fdSelect, std::vector<std::uint8_t>(300, 0));
    const CFF::CDictionary& fd = *font->fdArray[0];
    // The matrix moves from the Top DICT to the Font DICT. A CID-keyed font combines the two, so a
    // 0.001 left in both places would scale the outlines twice.
    EXPECT_TRUE(fd.bFontMatrix);
    EXPECT_FALSE(font->bFontMatrix);
    EXPECT_EQ(fd.FontMatrix[0], 0.001);
    EXPECT_EQ(fd.StdVW, 70);
    EXPECT_EQ(fd.BlueValues[1], 10);
    // The Private values and the local subroutines have to go along, because the glyphs of a
    // CID-keyed font take them from the Font DICT that fdSelect names.
    EXPECT_EQ(fd.defaultWidthX, 500);
    EXPECT_TRUE(fd.subrs == font->subrs);

    const Bytes first = Write(cff);
    ASSERT_FALSE(first.empty());
    CFF::CCFF back;
    ASSERT_TRUE(Read(back, first));
    ASSERT_TRUE(back.GetFont(0)->IsCIDFont());
    EXPECT_EQ(back.GetFont(0)->GetGlyphCount(), 300);
    EXPECT_EQ(back.GetFont(0)->charset[299], 299);
    EXPECT_EQ(back.GetFont(0)->fdArray[0]->subrs.count, 2);
    // A second conversion changes nothing.
    EXPECT_TRUE(CFF::ConvertToCIDFont(back));
    EXPECT_EQ(Write(back), first);
}

TEST(CffConvFonts, CIDConversionResolvesOnlyAccentedCharacters) {
    CFF::CCFF cff;
    std::vector<std::vector<SToken>> glyphs(200, std::vector<SToken>{Op(14)});
    const int A = CFF::FindStandardSID("A"), acute = CFF::FindStandardSID("acute");
    glyphs[static_cast<std::size_t>(A)] = {10, 0, Op(21), 100, 100, Op(5), Op(14)};
    glyphs[static_cast<std::size_t>(acute)] = {50, 60, Op(1), 0, 0, Op(21), 20, 20, Op(5), Op(14)};
    // The operand -107 calls subroutine 0, since a font with fewer than 1240 subroutines has a
    // bias of 107.
    glyphs[1] = {-107, Op(10), Op(14)}; // calls a subroutine: kept as it is
    // Five operands before endchar: the width 50, then the accent offset (100, 100) and the
    // Standard codes 65 (A) and 194 (acute). This is the Type 2 form of an accented character.
    glyphs[2] = {50, 100, 100, 65, 194, Op(14)};
    CFF::CDictionary* font = MakeFont(cff, glyphs);
    font->subrs.SetCount(1);
    const Bytes subr = Encode({5, 5, Op(21), Op(11)}, true);
    font->subrs[0].Assign(subr.data(), subr.size());
    const Bytes before1 = ToBytes(font->charStrings[1]);
    CFF::ConvertToCIDFont(cff);
    EXPECT_EQ(ToBytes(font->charStrings[1]), before1);
    // The width 50 stays in front. A runs from (10, 0) to (110, 100), and its rmoveto with dy = 0
    // is written as hmoveto (22). The accent starts at (0, 0) + (100, 100), so the move from the
    // end of A is -10 horizontally. The hstem of acute and the endchar of A are dropped: a hint
    // after the outline has begun would be invalid, and an early endchar would cut off the accent.
    EXPECT_EQ(ToBytes(font->charStrings[2]), Encode({50, 10, Op(22), 100, 100, Op(5), -10, Op(22), 20, 20,
                                                     Op(5), Op(14)},
                                                    true));
}

// A CID-keyed font of three glyphs over two Font DICTs of other default and nominal widths
// (the second with a local subroutine that glyph 1 calls): glyph 1 in the second, advancing by
// 300 + 40; glyphs 0 and 2 in the first, advancing by its default of 500.
CFF::CDictionary* MakeTwoFontDictFont(CFF::CCFF& cff) {
    // In glyph 1 the leading 40 is the width operand and -107 calls local subroutine 0. That
    // subroutine doesn't exist yet when the font is converted; it is added to the second Font DICT
    // below.
    CFF::CDictionary* font = MakeFont(cff, {{Op(14)},
                                            {40, 10, 0, Op(21), -107, Op(10), Op(14)},
                                            {20, 0, Op(21), 30, 30, Op(5), Op(14)}});
    EXPECT_TRUE(CFF::ConvertToCIDFont(cff));
    CFF::CDictionary& first = *font->fdArray[0];
    first.defaultWidthX = 500;
    first.nominalWidthX = 100;
    first.StdVW = 70;
    // The copy is made after the first dictionary got its values and carries its font matrix
    // along. Equal matrices are what lets the conversion to a name-keyed font succeed; a later
    // test changes one of them to be refused.
    font->fdArray.push_back(first.Copy(&cff));
    CFF::CDictionary& second = *font->fdArray[1];
    second.defaultWidthX = 900;
    second.nominalWidthX = 300;
    second.StdVW = 40;
    second.subrs.SetCount(1);
    const Bytes subr = Encode({5, 5, Op(5), Op(11)}, true);
    second.subrs[0].Assign(subr.data(), subr.size());
    font->fdSelect = {0, 1, 0};
    return font;
}

// Chosen glyphs of a CID-keyed font made a name-keyed font: the glyphs in the order given (one
// twice, under two names), each drawn and advancing as before with the subroutines written out,
// the Private values of the second glyph's Font DICT, no Font DICTs, CID values or subroutines
// left; written and read back the same. Font DICTs of other matrices, a glyph outside the font
// and a list without names for each glyph leave the font as it was.
TEST(CffConvFonts, NameKeyedConversionOfChosenGlyphs) {
    CFF::CCFF cff;
    CFF::CDictionary* font = MakeTwoFontDictFont(cff);
    // The drawings are recorded before the conversion, since the font is changed in place and the
    // original widths and subroutine calls are gone afterwards.
    CRecorder before(font);
    const std::string a = before.Run(1), b = before.Run(2);
    EXPECT_EQ(a, "w340 M10,0 L15,5 E");
    EXPECT_EQ(b, "w500 M20,0 L50,30 E");
    // New glyph 1 is old glyph 2, and new glyphs 2 and 3 are both old glyph 1. The empty name
    // belongs to glyph 0, which gets SID 0 whatever the list says.
    ASSERT_TRUE(CFF::ConvertToNameKeyed(cff, {0, 2, 1, 1}, {"", "b", "a", "a.alt"}));
    EXPECT_FALSE(font->IsCIDFont());
    EXPECT_EQ(font->GetFDCount(), 0);
    EXPECT_TRUE(font->fdSelect.empty());
    EXPECT_EQ(font->subrs.count, 0);
    EXPECT_EQ(cff.globalSubrs.count, 0);
    // The second glyph in the list is old glyph 2, which fdSelect puts in the first Font DICT.
    // Hence 70 and not the 40 of the other one.
    EXPECT_EQ(font->StdVW, 70);
    // With a nominal width of 0, a width operand is the advance itself. Glyphs from Font DICTs
    // with the nominal widths 100 and 300 can then share one Private DICT: the old operand 40 over
    // 300 has to be written as 340.
    EXPECT_EQ(font->nominalWidthX, 0);
    EXPECT_TRUE(font->bFontMatrix);
    EXPECT_EQ(font->FontMatrix[0], 0.001);
    // Runs on the converted set and again on the one read back. A failed ASSERT inside leaves the
    // lambda but not the test, so the steps after it still run.
    auto check = [&](CFF::CCFF& set) {
        CFF::CDictionary* f = set.GetFont(0);
        ASSERT_EQ(f->GetGlyphCount(), 4);
        ASSERT_EQ(f->charset.size(), 4u);
        EXPECT_EQ(f->charset[0], 0);
        EXPECT_STREQ(set.GetString(f->charset[1]), "b");
        EXPECT_STREQ(set.GetString(f->charset[2]), "a");
        EXPECT_STREQ(set.GetString(f->charset[3]), "a.alt");
        CRecorder after(f);
        EXPECT_EQ(after.Run(1), b);
        EXPECT_EQ(after.Run(2), a);
        EXPECT_EQ(after.Run(3), a);
    };
    check(cff);
    const Bytes written = Write(cff);
    ASSERT_FALSE(written.empty());
    CFF::CCFF back;
    ASSERT_TRUE(Read(back, written));
    EXPECT_FALSE(back.GetFont(0)->IsCIDFont());
    check(back);

    const struct {
        const char* szWhat;
        std::vector<int> glyphs;
        std::vector<std::string> names;
        bool bOtherMatrix;
    } refused[] = {
        {"Font DICTs of other matrices", {0, 1, 2}, {"", "a", "b"}, true},
        {"a glyph outside the font", {0, 3}, {"", "a"}, false},
        {"a name missing", {0, 1, 2}, {"", "a"}, false},
    };
    for (const auto& r : refused) {
        // Each case starts from a new font, so a conversion that wrongly changed it can't affect
        // the next case.
        CFF::CCFF other;
        CFF::CDictionary* f = MakeTwoFontDictFont(other);
        if (r.bOtherMatrix)
            f->fdArray[1]->FontMatrix[0] = f->fdArray[1]->FontMatrix[3] = 0.002;
        // Taken after the matrix change and before the attempt. Equal bytes afterwards show that a
        // refusal leaves no half-done conversion behind.
        const Bytes unchanged = Write(other);
        EXPECT_FALSE(CFF::ConvertToNameKeyed(other, r.glyphs, r.names)) << r.szWhat;
        EXPECT_TRUE(f->IsCIDFont()) << r.szWhat;
        EXPECT_EQ(Write(other), unchanged) << r.szWhat;
    }
}

TEST(CffConvFonts, ExportWritesEachWidthTheCFFNameAndPFMMetrics) {
    CFF::CCFF cff;
    const int A = CFF::FindStandardSID("A");
    std::vector<std::vector<SToken>> glyphs(40, std::vector<SToken>{Op(14)});
    // The width operand 150 is relative to nominalWidthX: 300 + 150 = 450. The other glyphs have
    // no operand and take defaultWidthX, 500.
    glyphs[static_cast<std::size_t>(A)] = {150, 10, 0, Op(21), 5, 5, Op(5), Op(14)};
    CFF::CDictionary* font = MakeFont(cff, glyphs);
    font->defaultWidthX = 500;
    font->nominalWidthX = 300;
    font->FullName = cff.GetSID("Test Name");
    font->Notice = cff.GetSID("A notice");
    const double bbox[] = {-10, -200, 900, 800};
    std::copy(bbox, bbox + 4, font->FontBBox);
    const double blues[] = {-10, 0, 450, 460, 700, 710, 720, 730};
    std::copy(blues, blues + 8, font->BlueValues);
    font->nBlueValues = 8;
    font->ItalicAngle = -12.5;
    PFB::CPFB t;
    PFM::CPFM pfm;
    ASSERT_TRUE(CFF::ExportType1(*font, t, pfm));
    EXPECT_STREQ(t.m_szFontName, "Test-Name");
    EXPECT_STREQ(t.m_szFullName, "Test Name");
    EXPECT_STREQ(t.m_szNotice, "A notice");
    ASSERT_EQ(t.m_nGlyphs, 40);
    EXPECT_STREQ(t.m_aszGlyphNames[static_cast<std::size_t>(A)], "A");
    EXPECT_STREQ(t.m_aszEncoding[65], "A");
    // Each glyph's own width: 450 for A, defaultWidthX for the others.
    const Bytes a(t.m_apCharStrings[static_cast<std::size_t>(A)],
                  t.m_apCharStrings[static_cast<std::size_t>(A)] + t.m_anCharStringLengths[static_cast<std::size_t>(A)]);
    // Type 1 states the side bearing and width in hsbw (13) at the start, here 0 and 450. The
    // closepath (9) is added because Type 2 closes a contour by itself and Type 1 doesn't.
    EXPECT_EQ(a, Encode({0, 450, Op(13), 10, Op(22), 5, 5, Op(5), Op(9), Op(14)}, false));
    const Bytes b(t.m_apCharStrings[3], t.m_apCharStrings[3] + t.m_anCharStringLengths[3]);
    EXPECT_EQ(b, Encode({0, 500, Op(13), Op(14)}, false));
    // The source font has no subroutines. Type 1 reserves the first four entries of Subrs for flex
    // and hint replacement.
    EXPECT_EQ(t.m_nSubrs, 4);
    EXPECT_STREQ(pfm.m_szFaceName, "Test-Name");
    // The metrics are indexed by character code and not by glyph. Code 65 finds A with 450 and
    // code 66 finds B with 500; code 0 has no character in the Standard encoding and still gets
    // 500.
    EXPECT_EQ(pfm.m_aWidths[65], 450);
    EXPECT_EQ(pfm.m_aWidths[66], 500);
    EXPECT_EQ(pfm.m_aWidths[0], 500);
    EXPECT_EQ(pfm.dfFirstChar, 0);
    EXPECT_EQ(pfm.dfLastChar, 255);
    EXPECT_EQ(pfm.dfAscent, 800);
    EXPECT_EQ(pfm.dfInternalLeading, 0);
    // -12.5 becomes -12: the fraction is dropped towards zero, where rounding down would give -13.
    EXPECT_EQ(pfm.dfItalic, -12);
    EXPECT_EQ(pfm.dfPitchAndFamily, 1);
    // Both heights match lower edges of the alignment zones set above: 720 starts the last zone
    // (720 to 730) and 450 the first one above the baseline (450 to 460).
    EXPECT_EQ(pfm.etmCapHeight, 720);
    EXPECT_EQ(pfm.etmXHeight, 450);
}

// A two-master font on a weight axis and a width axis (0 to 1000 each), the masters
// at (0, 0) and (0, 1000); W0 = 0.
struct SMaster {
    SMaster() {
        mm.m_szFontName = mm.AddString("Serif");
        mm.m_nAxes = 2;
        mm.m_nMasters = 2;
        // Four numbers for each axis, as pairs of a design coordinate and its normalised value: 0
        // maps to 0 and 1000 to 1. The positions on the next line use the normalised values, two
        // for each master.
        mm.m_adBlendDesignMap = {0, 0, 1000, 1, 0, 0, 1000, 1};
        mm.m_adBlendDesignPositions = {0, 0, 0, 1};
        mm.m_adWeightVector = {1, 0};
        mm.m_adDesignVector[0] = 0;
        mm.m_adDesignVector[1] = 0;
        for (int m = 0; m < 2; ++m) {
            auto master = std::make_unique<PFB::CPFB>();
            master->m_dStdVW = m == 0 ? 80 : 120;
            master->m_nBlueValues = 2;
            master->m_adBlueValues[1] = m == 0 ? 10 : 20;
            master->m_dItalicAngle = m == 0 ? 0 : -10;
            mm.m_aMasters.push_back(std::move(master));
        }
        mm.m_nBlueValues = 2;
        // The width is left to the interpreter: a, b - a, then 2 arguments to OtherSubr 14, whose
        // single result is a + w1 x (b - a), with w1 the weight of the second master. For 500 and
        // 1500 a weight of 0.1 gives 600. The pop brings the result back to the stack, where hsbw
        // takes it together with the side bearing 0.
        const auto blendedWidth = [](int a, int b) {
            return std::vector<SToken>{0, a, b - a, 2, 14, Op(12, 16), Op(12, 17), Op(13)};
        };
        // Glyph 1: width 500 at W0, 600 at W0 + 100. Glyph 2: 500 everywhere.
        std::vector<SToken> g1 = blendedWidth(500, 1500);
        g1.insert(g1.end(), {10, 0, Op(21), 100, 0, Op(5), Op(14)});
        std::vector<SToken> g2 = blendedWidth(500, 500);
        g2.insert(g2.end(), {10, 0, Op(21), 100, 0, Op(5), Op(14)});
        // A (3), acute (4) with hints, Aacute (5).
        const std::vector<std::vector<SToken>> glyphs = {
            {0, 500, Op(13), Op(14)},
            g1,
            g2,
            {10, 600, Op(13), 0, 50, Op(1), 0, 0, Op(21), 300, 700, Op(5), Op(14)},
            {20, 300, Op(13), 500, 60, Op(1), 0, 700, Op(21), 80, 150, Op(5), Op(14)},
            {10, 600, Op(13), 20, 150, 100, 65, 194, Op(12, 6)},
        };
        const char* names[] = {".notdef", "one", "two", "A", "acute", "Aacute"};
        mm.ResizeGlyphs(static_cast<int>(glyphs.size()));
        for (std::size_t i = 0; i < glyphs.size(); ++i) {
            const Bytes b = Encode(glyphs[i], false);
            // The memory comes from the BSE allocator and is handed to SetCharString with its
            // length; nothing here releases it afterwards.
            auto* data = static_cast<unsigned char*>(BSE::AllocateOrThrow(b.size()));
            std::memcpy(data, b.data(), b.size());
            mm.SetCharString(static_cast<int>(i), data, static_cast<std::int64_t>(b.size()));
            mm.m_aszGlyphNames[i] = mm.AddString(names[i]);
        }
        mm.m_aszEncoding[65] = mm.m_aszGlyphNames[3];
    }
    CFF::CPFB_MM mm;
};

TEST(CffConvFonts, MultipleMasterInstanceValues) {
    SMaster s;
    CFF::CCFF cff;
    const double design[3] = {400, 500, 0};
    ASSERT_TRUE(s.mm.CreateInstance(cff, design, nullptr));
    ASSERT_EQ(cff.names.count, 1);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(cff.names[0].data)), "Serif_400wt_500wd");
    const CFF::CDictionary& f = *cff.GetFont(0);
    EXPECT_STREQ(cff.GetString(f.FullName), "Serif_400wt_500wd");
    EXPECT_STREQ(cff.GetString(f.FamilyName), "Serif_400wt_500wd");
    // Weights at (400, 500): 0.6 x 0.5 for each master.
    EXPECT_DOUBLE_EQ(f.StdVW, 0.3 * 80 + 0.3 * 120);
    // The two weights add up to 0.6, as there are no masters at the heavy end of the weight axis,
    // and they aren't scaled up to 1. So the value is 3 + 6 = 9, StdVW is 24 + 36 = 60 and the
    // angle is -3.
    EXPECT_DOUBLE_EQ(f.BlueValues[1], 0.3 * 10 + 0.3 * 20);
    EXPECT_DOUBLE_EQ(f.ItalicAngle, 0.3 * -10);
    // The third design value is the slant. At 0 it leaves the matrix upright even though the
    // blended ItalicAngle is -3.
    EXPECT_EQ(f.FontMatrix[2], 0);
    EXPECT_FALSE(f.ForceBold);
    EXPECT_EQ(f.GetGlyphCount(), 6);
    EXPECT_STREQ(cff.GetString(f.encoding[65]), "A");
    ASSERT_FALSE(Write(cff).empty());

    const double slanted[3] = {400, 500, -12};
    // The threshold is compared with the design value as given. 0.7 on an axis of 0 to 1000 would
    // normalise to 0.0007 and 400 to 0.4, both below 0.5, yet both instances are expected to be
    // bold. A threshold of 0 turns the flag off, as the last instance shows.
    s.mm.m_dForceBoldThreshold = 0.5;
    const double bold[3] = {0.7, 0, 0};
    CFF::CCFF b;
    ASSERT_TRUE(s.mm.CreateInstance(b, slanted, nullptr));
    // The shortened 3.14159 matters: with a full pi the result would move by about 1.7e-10, more
    // than the tolerance of 1e-12. The skew is the sine of the angle and not its tangent, and the
    // given angle replaces the blended one in ItalicAngle.
    EXPECT_NEAR(b.GetFont(0)->FontMatrix[2], std::sin(12 * 3.14159 / 180) * 0.001, 1e-12);
    EXPECT_EQ(b.GetFont(0)->ItalicAngle, -12);
    EXPECT_TRUE(b.GetFont(0)->ForceBold);
    // The set b is used again, so each successful call has to replace font 0; the flag going from
    // true to false below depends on it.
    ASSERT_TRUE(s.mm.CreateInstance(b, bold, nullptr));
    EXPECT_TRUE(b.GetFont(0)->ForceBold);
    s.mm.m_dForceBoldThreshold = 0;
    ASSERT_TRUE(s.mm.CreateInstance(b, bold, nullptr));
    EXPECT_FALSE(b.GetFont(0)->ForceBold);

    CFF::CPFB_MM plain; // no masters
    EXPECT_FALSE(plain.CreateInstance(b, design, nullptr));
}

TEST(CffConvFonts, MultipleMasterNameOfAnyLength) {
    SMaster s;
    const std::string longName(5000, 'N');
    s.mm.m_szFontName = s.mm.AddString(longName.c_str());
    CFF::CCFF cff;
    // The coordinates enter the name as 32-bit integers. The first is exactly the smallest one,
    // and 1e12 is clamped to the largest, 2147483647. Together with the 5000 letters this needs a
    // name buffer that grows with its content.
    const double design[3] = {-2147483648.0, 1e12, 0};
    ASSERT_TRUE(s.mm.CreateInstance(cff, design, nullptr));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(cff.names[0].data), cff.names[0].len),
              longName + "_-2147483648wt_2147483647wd");
}

TEST(CffConvFonts, MultipleMasterTargetWidths) {
    SMaster s;
    CFF::CCFF cff;
    const double design[3] = {0, 0, 0};
    // One target width for each glyph, where 0 keeps the glyph's own width, as for Aacute with
    // 600. Glyph 2 can't reach 520 by changing weights, so half of the missing 20 units goes to
    // its left: the outline from 10 to 110 moves to 20 to 120.
    const double widths[6] = {0, 550, 520, 0, 0, 0};
    ASSERT_TRUE(s.mm.CreateInstance(cff, design, widths));
    CFF::CDictionary* f = cff.GetFont(0);
    // The instance holds Type 2 charstrings, so the Type 2 recorder can draw them. In the accented
    // glyph the acute starts at (20, 700) in its own space; with the accent origin at (140, 100)
    // that becomes (160, 800).
    CRecorder r(f);
    // Glyph 1 reaches 550 at W0 + 50 (weights 0.95 and 0.05): no shift needed.
    EXPECT_EQ(r.Run(1), "w550 M10,0 L110,0 E");
    // Glyph 2 is 500 wide all along the axis: W0 stays (no division by zero) and the
    // outline is centred in the target width.
    EXPECT_EQ(r.Run(2), "w520 M20,0 L120,0 E");
    // The accented character: one outline, the accent's hints left out, one endchar;
    // the accent's origin at (150 - 20 + 10, 100).
    EXPECT_EQ(r.Run(5), "w600 H0,50 M10,0 L310,700 M160,800 L240,950 E");
}

TEST(CffConvFonts, OpenTypeFontWithCFFTable) {
    OTF::COTF otf;
    EXPECT_EQ(otf.m_nDirectoryCount, 1);
    EXPECT_EQ(otf.m_aDirectory[0].m_nTag, TTF::MakeTag("CFF "));
    EXPECT_EQ(otf.m_aDirectory[0].m_pTable, &otf.m_cff);
    EXPECT_EQ(otf.m_nSfntVersion, TTF::MakeTag("OTTO"));
    EXPECT_EQ(otf.m_nVersionToWrite, TTF::MakeTag("OTTO"));
    const unsigned char bytes[] = {1, 0, 4, 1, 9, 8, 7};
    otf.m_cff.Assign(bytes, sizeof bytes);
    // This table gets data but no directory entry, so it doesn't reach the file: the size checked
    // below has room for one table.
    otf.m_vorg.Assign(bytes, 3);
    // Both tables treat their content as plain bytes: Serialize and Parse report false and leave
    // the data untouched. The casts give the list elements one common pointer type.
    for (TTF::CTable* table : {static_cast<TTF::CTable*>(&otf.m_cff), static_cast<TTF::CTable*>(&otf.m_vorg)}) {
        const Bytes before(table->m_pData, table->m_pData + table->m_nSize);
        EXPECT_FALSE(table->Serialize(otf));
        EXPECT_FALSE(table->Parse(otf));
        EXPECT_EQ(Bytes(table->m_pData, table->m_pData + table->m_nSize), before);
    }
    // The tag is already in the directory, so its entry is reused and the count stays at 1.
    EXPECT_TRUE(otf.SetTable(TTF::MakeTag("CFF "), &otf.m_cff));
    EXPECT_EQ(otf.m_nDirectoryCount, 1);
    BSE::CObjectPtr<BSE::CMemoryStream> memory(new BSE::CMemoryStream());
    {
        BSE::CObjectPtr<BSE::CBufferedOutputStream> out(new BSE::CBufferedOutputStream(memory.Get(), true));
        ASSERT_TRUE(otf.Write(out.Get()));
    }
    Bytes file(static_cast<std::size_t>(memory->GetLength()));
    memory->ReadAt(0, file.data(), file.size());
    // 12 bytes of header, 16 for the one directory entry, and the 7 bytes of data padded to 8,
    // since sfnt tables are aligned to four bytes. The data therefore starts at 12 + 16 = 28.
    ASSERT_EQ(file.size(), 12u + 16u + 8u);
    EXPECT_EQ(Bytes(file.begin(), file.begin() + 6), (Bytes{'O', 'T', 'T', 'O', 0, 1}));
    EXPECT_EQ(Bytes(file.begin() + 28, file.begin() + 35), Bytes(bytes, bytes + sizeof bytes));
}

} // namespace
