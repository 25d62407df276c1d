// The Type 2 charstring converters: Type 1 output, flattened Type 2 output and the
// replacement of accented characters.
#include <gtest/gtest.h>

#include <cstdlib>

#include "conv_test_util.h"
#include "fonts/cff/tables.h"
#include "fonts/cffconv/converters.h"

using namespace convtest;

namespace {

// A font set of one font whose glyph i has the charstring and the SID of names[i].
struct SFont {
    SFont(const std::vector<std::vector<SToken>>& glyphs, const std::vector<const char*>& names = {},
          const std::vector<std::vector<SToken>>& subrs = {}) {
        cff.names.SetCount(1);
        cff.names[0].Assign("Test", 4);
        cff.topDicts.SetCount(1);
        font = new CFF::CDictionary(&cff);
        cff.fonts[0] = font;
        font->defaultWidthX = 500;
        font->nominalWidthX = 400;
        font->charStrings.SetCount(static_cast<int>(glyphs.size()));
        font->charset.resize(glyphs.size());
        for (std::size_t i = 0; i < glyphs.size(); ++i) {
            const Bytes b = Encode(glyphs[i], true);
            font->charStrings[static_cast<int>(i)].Assign(b.data(), b.size());
            font->charset[i] = i < names.size() ? cff.GetSID(names[i]) : static_cast<std::uint16_t>(i);
        }
        font->subrs.SetCount(static_cast<int>(subrs.size()));
        for (std::size_t i = 0; i < subrs.size(); ++i) {
            const Bytes b = Encode(subrs[i], true);
            font->subrs[static_cast<int>(i)].Assign(b.data(), b.size());
        }
    }
    Bytes Type1(int glyph) {
        PFB::CPFB record;
        CFF::CType2ToType1Converter converter(font, &record);
        unsigned char* data = static_cast<unsigned char*>(std::malloc(4)); // freed by Convert
        std::int64_t length = 0;
        converter.Convert(glyph, data, length);
        Bytes out(data, data + length);
        std::free(data);
        return out;
    }
    Bytes Type2(int glyph) {
        CFF::CData out;
        CFF::CType2ToType2Converter converter(font, &out);
        converter.Convert(glyph);
        return ToBytes(out);
    }
    CFF::CCFF cff;
    CFF::CDictionary* font;
};

TEST(CffConvType2, MoveAndLineWithTheGlyphsOwnWidth) {
    // Width operand 20 over nominalWidthX 400: the glyph is 420 wide, not defaultWidthX.
    SFont f({{20, 0, 100, Op(21), 50, 0, Op(5), Op(14)}});
    EXPECT_EQ(f.Type1(0), Encode({0, 420, Op(13), 100, Op(4), 50, Op(6), Op(9), Op(14)}, false));
    EXPECT_EQ(f.Type2(0), Encode({20, 100, Op(4), 50, Op(6), Op(14)}, true));
}

TEST(CffConvType2, DefaultWidthGoesIntoHsbwWithoutWidthOperand) {
    SFont f({{10, 10, Op(21), Op(14)}});
    EXPECT_EQ(f.Type1(0), Encode({0, 500, Op(13), 10, 10, Op(21), Op(14)}, false));
}

TEST(CffConvType2, ClosePathBeforeSecondMoveInTypeOneOnly) {
    SFont f({{0, 0, Op(21), 10, 0, Op(5), 0, 10, Op(21), 5, 0, Op(5), Op(14)}});
    EXPECT_EQ(f.Type1(0), Encode({0, 500, Op(13), 0, Op(22), 10, Op(6), Op(9), 10, Op(4), 5, Op(6), Op(9), Op(14)},
                                 false));
    EXPECT_EQ(f.Type2(0), Encode({0, Op(22), 10, Op(6), 10, Op(4), 5, Op(6), Op(14)}, true));
}

TEST(CffConvType2, CurveOperatorChoice) {
    SFont f({{0, 0, Op(21), 0, 10, 20, 30, 40, 0, Op(8), 10, 0, 20, 30, 0, 40, Op(8), 1, 2, 3, 4, 5, 6, Op(8),
              Op(14)}});
    EXPECT_EQ(f.Type2(0), Encode({0, Op(22), 10, 20, 30, 40, Op(30), 10, 20, 30, 40, Op(31), 1, 2, 3, 4, 5, 6,
                                  Op(8), Op(14)},
                                 true));
}

struct SFlexCase {
    const char* name;
    std::vector<SToken> input;  // the flex operator and its operands
    std::vector<SToken> output; // what the Type 2 writer makes of it
};

TEST(CffConvType2, FlexChoices) {
    const SFlexCase cases[] = {
        // flex1 ending at the start's height: hflex1.
        {"flex1 level", {10, 5, 10, 5, 10, 0, 10, 0, 10, -5, 10, Op(12, 37)},
         {10, 5, 10, 5, 10, 10, 10, -5, 10, Op(12, 36)}},
        // flex1 ending elsewhere: flex with all deltas and depth 50.
        {"flex1 vertical", {5, 10, 5, 10, 0, 10, -5, 10, -5, 10, 10, Op(12, 37)},
         {5, 10, 5, 10, 0, 10, -5, 10, -5, 10, 0, 10, 50, Op(12, 35)}},
        // hflex stays hflex.
        {"hflex", {10, 10, 5, 10, 10, 10, 10, Op(12, 34)}, {10, 10, 5, 10, 10, 10, 10, Op(12, 34)}},
        // A depth other than 50 keeps flex even for a level flex.
        {"flex depth 20", {10, 0, 10, 5, 10, 0, 10, 0, 10, -5, 10, 0, 20, Op(12, 35)},
         {10, 0, 10, 5, 10, 0, 10, 0, 10, -5, 10, 0, 20, Op(12, 35)}},
    };
    for (const SFlexCase& c : cases) {
        std::vector<SToken> glyph = {0, 0, Op(21)};
        glyph.insert(glyph.end(), c.input.begin(), c.input.end());
        glyph.push_back(Op(14));
        std::vector<SToken> expected = {0, Op(22)};
        expected.insert(expected.end(), c.output.begin(), c.output.end());
        expected.push_back(Op(14));
        SFont f({glyph});
        EXPECT_EQ(f.Type2(0), Encode(expected, true)) << c.name;
    }
}

TEST(CffConvType2, FlexInTypeOneUsesTheFlexSubroutines) {
    SFont f({{0, 0, Op(21), 10, 0, 10, 5, 10, 0, 10, 0, 10, -5, 10, 0, 50, Op(12, 35), Op(14)}});
    // Reference point (30, 0), the first point relative to it, five more, the end point.
    EXPECT_EQ(f.Type1(0), Encode({0,  500, Op(13), 0,     Op(22), 1,  Op(10), 30, 0,  Op(21), 2,  Op(10),
                                  -20, 0,   Op(21), 2,     Op(10), 10, 5,      Op(21), 2,  Op(10), 10, 0,
                                  Op(21), 2, Op(10), 10,   0,      Op(21), 2,  Op(10), 10, -5, Op(21), 2,
                                  Op(10), 10, 0,     Op(21), 2,     Op(10), 50, 60,     0,  0,  Op(10), Op(9),
                                  Op(14)},
                                 false));
}

TEST(CffConvType2, SubroutinesAreInlined) {
    SFont f({{-107, Op(10), Op(14)}}, {}, {{10, 0, Op(21), 5, 0, Op(5), Op(11)}});
    EXPECT_EQ(f.Type2(0), Encode({10, Op(22), 5, Op(6), Op(14)}, true));
    EXPECT_EQ(f.Type1(0), Encode({0, 500, Op(13), 10, Op(22), 5, Op(6), Op(9), Op(14)}, false));
}

TEST(CffConvType2, StemsWithTheirAbsoluteEdges) {
    SFont f({{10, 20, 40, 10, Op(1), 5, 6, Op(3), Op(14)}});
    EXPECT_EQ(f.Type2(0), Encode({10, 20, Op(1), 70, 10, Op(1), 5, 6, Op(3), Op(14)}, true));
}

TEST(CffConvType2, AccentedCharacterSeacInBothWriters) {
    SFont f({{Op(14)}, {150, 100, 65, 194, Op(14)}});
    EXPECT_EQ(f.Type1(1), Encode({0, 500, Op(13), 0, 150, 100, 65, 194, Op(12, 6)}, false));
    EXPECT_EQ(f.Type2(1), Encode({150, 100, 65, 194, Op(14)}, true));
}

// .notdef, A, acute and Aacute (A with the accent at (150, 100)).
SFont SeacFont() {
    return SFont({{Op(14)},
                  {0, 50, Op(1), 10, 0, Op(21), 300, 700, Op(5), Op(14)},
                  {500, 60, Op(1), 100, 700, Op(21), 80, 150, Op(5), Op(14)},
                  {150, 100, 65, 194, Op(14)}},
                 {".notdef", "A", "acute", "Aacute"});
}

TEST(CffConvType2, SeacReplacerDrawsBaseAndAccent) {
    SFont f = SeacFont();
    CFF::CData out;
    CFF::CType2SeacReplacer replacer(f.font, &out);
    replacer.Convert(3);
    EXPECT_TRUE(replacer.replaced);
    EXPECT_FALSE(replacer.inSeac);
    f.font->charStrings[3] = out;
    CRecorder recorder(f.font);
    // The base's hints stay, the accent's go; one outline, one endchar.
    EXPECT_EQ(recorder.Run(3), "w500 H0,50 M10,0 L310,700 M250,800 L330,950 E");

    CFF::CData plain;
    CFF::CType2SeacReplacer other(f.font, &plain);
    other.Convert(1);
    EXPECT_FALSE(other.replaced);
}

TEST(CffConvType2, SeacWhoseComponentIsAccentedDoesNotRecurse) {
    // Glyph 1 is named A and is itself an accented character made of A.
    SFont f({{Op(14)}, {0, 0, 65, 65, Op(14)}}, {".notdef", "A"});
    CFF::CData out;
    CFF::CType2SeacReplacer replacer(f.font, &out);
    replacer.Convert(1);
    EXPECT_TRUE(replacer.replaced);
    CRecorder recorder(f.font);
    f.font->charStrings[1] = out;
    EXPECT_EQ(recorder.Run(1), "w500 E");
}

TEST(CffConvType2, RefusedOperandEndsTheGlyph) {
    // The accent lands 30000 units beyond the base's end: the move's operand exceeds
    // what a Type 2 charstring carries, so the glyph ends as after an integer error.
    SFont f({{Op(14)}, {-30000, 0, Op(21), Op(14)}, {0, 0, Op(21), 10, 0, Op(5), Op(14)}, {}},
            {".notdef", "A", "acute", "Aacute"});
    const Bytes b = Encode({30000, 0, 65, 194, Op(14)}, true);
    f.font->charStrings[3].Assign(b.data(), b.size());
    CFF::CData out;
    CFF::CType2SeacReplacer replacer(f.font, &out);
    EXPECT_EQ(replacer.Convert(3), 0);
    EXPECT_EQ(replacer.error, CFF::eBadOperand);
    EXPECT_EQ(ToBytes(out), Encode({-30000, Op(22)}, true));
}

} // namespace
