// The CFF font model: INDEX sizes, strings and SIDs, dictionary defaults and copies.
#include <gtest/gtest.h>

#include "cff_test_util.h"
#include "fonts/cff/cff.h"
#include "fonts/cff/tables.h"

namespace {

using cfftest::Bytes;

// The size is two bytes of count, one of offset size, one offset more than there are entries, and
// the data. An INDEX without entries is only its count.
TEST(CFFModel, IndexSizeFollowsTheOffsetSize) {
    CFF::CIndex index;
    EXPECT_EQ(index.GetSize(), 2);
    index.SetCount(1);
    index[0].Resize(255);
    EXPECT_EQ(index.GetSize(), 2 + 1 + 2 * 2 + 255); // the last offset 256 needs two bytes
    index[0].Resize(254);
    EXPECT_EQ(index.GetSize(), 2 + 1 + 2 * 1 + 254);
    // Growing adds empty entries, and setting the count to 0 brings back the two-byte size.
    index.SetCount(3);
    EXPECT_EQ(index.count, 3);
    EXPECT_EQ(index[2].len, 0u);
    index.SetCount(0);
    EXPECT_EQ(index.GetSize(), 2);
}

// The zero stands after the data and is not part of len, so a block can be used as a C string.
// Shrinking must write a new zero at the new end: "abc" cut to one byte reads "a".
TEST(CFFModel, BlocksKeepATerminatingZero) {
    CFF::CData d;
    d.Assign("abc", 3);
    ASSERT_EQ(d.len, 3u);
    EXPECT_STREQ(reinterpret_cast<const char*>(d.data), "abc");
    d.Resize(1);
    EXPECT_STREQ(reinterpret_cast<const char*>(d.data), "a");
}

// Standard strings take the SIDs 0 to 390, so the first string of the font's own gets 391. Looking
// up a standard string adds nothing to the String INDEX, and asking twice for the same custom
// string adds it once.
TEST(CFFModel, StandardStringsAndTheStringIndex) {
    CFF::CCFF cff;
    EXPECT_EQ(cff.GetSID(".notdef"), 0);
    EXPECT_EQ(cff.GetSID("space"), 1);
    EXPECT_EQ(cff.GetSID("Semibold"), 390);
    EXPECT_EQ(cff.strings.count, 0);
    EXPECT_EQ(cff.GetSID("Custom"), 391);
    EXPECT_EQ(cff.GetSID("Custom"), 391);
    EXPECT_EQ(cff.strings.count, 1);
    EXPECT_EQ(cff.GetSID(""), 0);
    EXPECT_EQ(cff.GetSID(nullptr), 0);
    EXPECT_STREQ(cff.GetString(391), "Custom");
    EXPECT_STREQ(cff.GetString(1), "space");
    // SID 0 also stands for "no string": null and empty text map to it, and it gives null back
    // instead of ".notdef".
    EXPECT_EQ(cff.GetString(0), nullptr);
    EXPECT_EQ(cff.GetString(65000), nullptr); // "Invalid SID"
    // Five entries cover the SIDs 391 to 395, so 400 is still past the end.
    cff.strings.SetCount(5);
    EXPECT_EQ(cff.GetString(400), nullptr); // "String not defined"
    // Every standard string is found again by the bisection search.
    for (int sid = 0; sid < CFF::kStandardStringCount; ++sid)
        EXPECT_EQ(CFF::FindStandardSID(CFF::kStandardStrings[sid]), sid);
}

// The values are compared exactly, without a tolerance, so a default must be the same double as
// the literal here.
TEST(CFFModel, ResetGivesTheDefaults) {
    CFF::CDictionary d;
    EXPECT_EQ(d.UnderlinePosition, -100);
    EXPECT_EQ(d.UnderlineThickness, 50);
    EXPECT_EQ(d.BlueScale, 0.039625);
    EXPECT_EQ(d.BlueShift, 7);
    EXPECT_EQ(d.BlueFuzz, 1);
    EXPECT_EQ(d.ExpansionFactor, 0.06);
    EXPECT_EQ(d.CharstringType, 2);
    EXPECT_EQ(d.CIDCount, 8720);
    const double matrix[6] = {0.001, 0, 0, 0.001, 0, 0};
    EXPECT_TRUE(std::equal(d.FontMatrix, d.FontMatrix + 6, matrix));
    EXPECT_FALSE(d.bFontMatrix);
    EXPECT_FALSE(d.IsCIDFont());
}

// The copy takes over values and local subroutines, but its glyphs and charset stay empty, and its
// owner is the one given to its constructor.
TEST(CFFModel, CopyFromTakesDictValuesAndSubrsOnly) {
    auto cff = cfftest::MakeFontSet({{14}, {14}}, {{11}, {0x8b, 11}});
    CFF::CDictionary& source = *cff->fonts[0];
    source.ItalicAngle = -12.5;
    source.nBlueValues = 2;
    source.BlueValues[0] = -15;
    source.BlueValues[1] = 0;
    source.StdVW = 88;
    // A power of two is held exactly in a double, so the comparison after the copy can be exact.
    source.FontMatrix[0] = 1.0 / 2048;
    source.bFontMatrix = true;
    CFF::CDictionary copy(cff.get());
    EXPECT_TRUE(copy.CopyFrom(source));
    EXPECT_EQ(copy.ItalicAngle, -12.5);
    EXPECT_EQ(copy.nBlueValues, 2);
    EXPECT_EQ(copy.BlueValues[0], -15);
    EXPECT_EQ(copy.StdVW, 88);
    EXPECT_EQ(copy.FontMatrix[0], 1.0 / 2048);
    EXPECT_TRUE(copy.subrs == source.subrs);
    EXPECT_EQ(copy.charStrings.count, 0);
    EXPECT_TRUE(copy.charset.empty());
    EXPECT_EQ(copy.owner, cff.get());
}

TEST(CFFModel, EncryptionStepsInvertEachOther) {
    // Both directions start from the same key but need a state of their own, one for encrypting
    // and one for decrypting.
    std::uint16_t e = 4330, d = 4330;
    for (int c = 0; c < 256; ++c)
        EXPECT_EQ(CFF::DecryptByte(CFF::EncryptByte(static_cast<unsigned char>(c), e), d), c);
    // The first byte of a charstring encrypted with the key 4330 and a zero byte.
    std::uint16_t r = 4330;
    // Encryption combines the plain byte with the high byte of the key by exclusive or, so a zero
    // byte shows that high byte itself: 4330 >> 8 is 16.
    EXPECT_EQ(CFF::EncryptByte(0, r), 4330 >> 8);
}

} // namespace
