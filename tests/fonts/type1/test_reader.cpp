// The Type 1 reader: the PFB, PFA and embedded forms with their part lengths, the
// PostScript of the font program, Load's defaults, the charstring check, and bounds
// against hostile programs.
#include <gtest/gtest.h>

#include <chrono>
#include <algorithm>
#include <cstring>

#include "../../base/trace_capture.h"
#include "base/memory.h"
#include "fonts/type1/pfb.h"
#include "type1_test_util.h"

namespace {

using namespace t1test;

// Builds small Type 1 programs as text, reads them through ReadFont and checks the model that CPFB
// is left with. ClearText and PrivateText supply the two halves of a program, CharStringEntry and
// SubrsText the entries of the private half, and PfbFont or EmbeddedFont wraps them into a file
// form. Several cases read with the charstring check switched off, since their glyph bytes are
// plain data and no valid charstrings. A trace capture has to exist before the read whose messages
// it is asked for. In the bytes below 139 stands for 0, and 248, 136 gives (248 - 247) * 256 + 136
// + 108 = 500.
const Bytes kGlyphA = {139 + 20, 248, 136, 13, 139 + 10, 139 + 20, 5, 9, 14}; // 20 500 hsbw 10 20 rlineto ...

std::string TwoGlyphs() {
    return CharStringEntry(".notdef", {139, 248, 136, 13, 14}) + CharStringEntry("A", kGlyphA);
}

TEST(Type1Reader, PfbWithBinarySegment) {
    const std::string clear = ClearText("TestFont");
    const std::string priv = PrivateText(TwoGlyphs(), 2);
    PFB::CPFB font;
    ASSERT_TRUE(ReadFont(font, PfbFont(clear, priv)));
    EXPECT_TRUE(font.m_bPFB);
    EXPECT_FALSE(font.m_bHexEncrypted);
    EXPECT_EQ(font.m_nLength1, static_cast<int64_t>(clear.size()));
    // The encrypted part starts with four extra bytes ahead of the text, so it is 4 longer than
    // priv. The segment headers of the PFB form count in none of the three lengths.
    EXPECT_EQ(font.m_nLength2, static_cast<int64_t>(priv.size() + 4));
    EXPECT_EQ(font.m_nLength3, static_cast<int64_t>(ZeroLines().size()));
    EXPECT_STREQ(font.m_szFontName, "TestFont");
    EXPECT_STREQ(font.m_szFullName, "TestFont");
    ASSERT_EQ(font.m_nGlyphs, 2);
    // Compares pointers, not texts: the name .notdef has to be the shared string itself and not a
    // copy of it.
    EXPECT_EQ(font.m_aszGlyphNames[0], PFB::SharedNotdef());
    EXPECT_STREQ(font.m_aszGlyphNames[1], "A");
    ASSERT_EQ(font.m_anCharStringLengths[1], static_cast<int64_t>(kGlyphA.size()));
    EXPECT_EQ(Bytes(font.m_apCharStrings[1], font.m_apCharStrings[1] + kGlyphA.size()), kGlyphA);
    EXPECT_STREQ(font.m_aszEncoding[65], "A");
    EXPECT_EQ(font.m_nBlueValues, 4);
    EXPECT_EQ(font.m_adBlueValues[2], 500);
    EXPECT_EQ(font.m_dUnderlinePosition, -120);
}

TEST(Type1Reader, UnsegmentedForms) {
    const std::string clear = ClearText("TestFont");
    const std::string priv = PrivateText(TwoGlyphs(), 2);
    const Bytes cipher = EexecEncrypt(priv);
    const struct {
        const char* what;
        std::string afterEexec; // replaces the line feed after "eexec"
        bool hex;
        bool trailer;
        std::string afterBody = ""; // data bytes between the cipher text and the trailer
    } cases[] = {
        {"binary with zeros", "\n", false, true},
        {"binary without trailer", "\n", false, false},
        {"binary after CR LF", "\r\n", false, true},
        {"hexadecimal", "\n", true, true},
        // White space, short runs of zeros and a tab (no white space here) still belong to the
        // part; only the line feed before the zero lines does not.
        {"binary with white space and zeros at its end", "\n", false, true, " \r\n00 \n0\t"},
    };
    for (const auto& c : cases) {
        // The clear text ends in a line feed, which is dropped here so that each case can put its
        // own line end after "eexec". That line end counts as part of the clear text, so with CR
        // LF the first length grows by one.
        std::string text = clear.substr(0, clear.size() - 1) + c.afterEexec;
        const int64_t length1 = static_cast<int64_t>(text.size());
        const std::string body = (c.hex ? Hex(cipher) : ToString(cipher)) + c.afterBody;
        text += body;
        const std::string trailer = c.trailer ? "\n" + ZeroLines() : "";
        text += trailer;
        PFB::CPFB font;
        ASSERT_TRUE(ReadFont(font, ToBytes(text))) << c.what;
        EXPECT_FALSE(font.m_bPFB) << c.what;
        EXPECT_EQ(font.m_bHexEncrypted, c.hex) << c.what;
        EXPECT_EQ(font.m_nLength1, length1) << c.what;
        // The hexadecimal part ends before the line feed that precedes the zeros.
        const int64_t length2 = static_cast<int64_t>(body.size()) - (c.hex ? 1 : 0);
        // In the last case the nine bytes after the cipher text count as encrypted part, although
        // some of them are zeros and white space. The search back from the trailer therefore must
        // not swallow them.
        EXPECT_EQ(font.m_nLength2, length2) << c.what;
        // The three lengths together cover the whole text. What the first two leave over belongs
        // to the trailer, including the line feed before the zeros; without a trailer the third
        // length is 0.
        EXPECT_EQ(font.m_nLength3, static_cast<int64_t>(text.size()) - length1 - length2) << c.what;
        EXPECT_EQ(font.m_nGlyphs, 2) << c.what;
        EXPECT_EQ(font.m_anCharStringLengths[1], static_cast<int64_t>(kGlyphA.size())) << c.what;
    }
}

TEST(Type1Reader, Failures) {
    pdfa_test::CTraceCapture trace;
    PFB::CPFB font;
    // The clear text ends before any "eexec", so the reader runs out of data while it still looks
    // for the encrypted part.
    EXPECT_FALSE(ReadFont(font, ToBytes("%!PS-AdobeFont-1.0: X\n/FontName /X def\n")));
    EXPECT_TRUE(trace.Has("E", "PFB", "EOF encountered."));
    // A program without definefont.
    const std::string priv = "dup /Private 8 dict dup begin\n/BlueValues [] def\nend\nmark currentfile closefile\n";
    // The private part runs to its closefile without an unknown name, but no font was defined on
    // the way, which counts as a failure just like a parse error.
    EXPECT_FALSE(ReadFont(font, EmbeddedFont(ClearText("X"), priv)));
    EXPECT_TRUE(trace.Has("E", "PFB", "Error while parsing PostScript."));
    // A program with an unknown name.
    EXPECT_FALSE(ReadFont(font, EmbeddedFont(ClearText("X", "/Foo bogusname def\n"), PrivateText("", 0))));
    EXPECT_FALSE(font.Read(nullptr, true));
}

TEST(Type1Reader, MissingNotdefShortSubrAndBadGlyph) {
    pdfa_test::CTraceCapture trace;
    const std::string glyphs = CharStringEntry("A", kGlyphA) + CharStringEntry("B", {139, 139, 13, 139, 0, 14});
    const std::string subrs = SubrsText({{11}, {}, {139, 11}});
    // Subr 1 is as long as lenIV: absent.
    PFB::CPFB font;
    ASSERT_TRUE(ReadFont(font, EmbeddedFont(ClearText("X"), PrivateText(glyphs, 2, subrs))));
    // The program declares two glyphs and the model holds three: the missing .notdef is put in at
    // index 0, which moves A to 1 and B to 2. Its charstring is the single byte 14, endchar, so it
    // draws nothing.
    ASSERT_EQ(font.m_nGlyphs, 3);
    EXPECT_EQ(font.m_aszGlyphNames[0], PFB::SharedNotdef());
    ASSERT_EQ(font.m_anCharStringLengths[0], 1);
    EXPECT_EQ(font.m_apCharStrings[0][0], 14);
    EXPECT_TRUE(trace.Has("D", "PFB", ".notdef glyph is missing"));
    ASSERT_EQ(font.m_nSubrs, 3);
    EXPECT_EQ(font.m_anSubrLengths[0], 1);
    // An absent subroutine keeps its slot with a null pointer and length 0. Subr 2 therefore stays
    // at index 2, and calls by number still reach the right one.
    EXPECT_EQ(font.m_apSubrs[1], nullptr);
    EXPECT_EQ(font.m_anSubrLengths[1], 0);
    EXPECT_EQ(font.m_anSubrLengths[2], 2);
    // Glyph B holds the unknown operator 0: it keeps its name and is emptied by the check.
    EXPECT_STREQ(font.m_aszGlyphNames[2], "B");
    EXPECT_EQ(font.m_anCharStringLengths[2], 0);
    EXPECT_EQ(font.m_anCharStringLengths[1], static_cast<int64_t>(kGlyphA.size()));
    // Without the check it stays.
    PFB::CPFB unchecked;
    ASSERT_TRUE(ReadFont(unchecked, EmbeddedFont(ClearText("X"), PrivateText(glyphs, 2, subrs)), false));
    // All six bytes of B are kept, the unknown operator among them, because the last argument of
    // ReadFont turned the check off.
    EXPECT_EQ(unchecked.m_anCharStringLengths[2], 6);
}

TEST(Type1Reader, DecryptedBytesShareOneBlock) {
    // Two subroutines and four glyphs of 40 bytes each (read unchecked: the bytes are data).
    const std::vector<Bytes> subrs = {{11}, {139, 11}};
    std::vector<Bytes> plain;
    std::string glyphs;
    for (int g = 0; g < 4; ++g) {
        // Every glyph is filled with a byte of its own, 1 to 4, so that a pointer to the wrong
        // place in the block shows up in the comparison.
        plain.push_back(Bytes(40, static_cast<unsigned char>(g + 1)));
        glyphs += CharStringEntry(g == 0 ? ".notdef" : "g" + std::to_string(g), plain.back());
    }
    PFB::CPFB font;
    ASSERT_TRUE(ReadFont(font, EmbeddedFont(ClearText("X"), PrivateText(glyphs, 4, SubrsText(subrs))), false));
    ASSERT_EQ(font.m_nGlyphs, 4);
    ASSERT_EQ(font.m_nSubrs, 2);
    // The subroutines first, then the glyphs, in one block of exactly their bytes.
    const unsigned char* start = font.m_apSubrs[0];
    // Subr 0 has one byte, so subr 1 follows at start + 1. With its two bytes the subroutines end
    // at start + 3, and the four glyphs share the next 4 * 40 = 160 bytes. The order of the glyphs
    // among themselves is left open.
    EXPECT_EQ(font.m_apSubrs[1], start + 1);
    for (int g = 0; g < 4; ++g) {
        const unsigned char* p = font.m_apCharStrings[static_cast<std::size_t>(g)];
        EXPECT_TRUE(p >= start + 3 && p + 40 <= start + 3 + 160) << g;
        ASSERT_EQ(font.m_anCharStringLengths[static_cast<std::size_t>(g)], 40);
        EXPECT_EQ(Bytes(p, p + 40), plain[static_cast<std::size_t>(g)]) << g;
    }
    // Replacing and releasing block bytes frees only buffers handed in (the sanitizer
    // build checks every free).
    auto* own = static_cast<unsigned char*>(BSE::AllocateOrThrow(3));
    std::memcpy(own, "abc", 3);
    font.SetCharString(1, own, 3);
    EXPECT_EQ(font.m_apCharStrings[1], own);
    font.ReleaseCharString(2);
    EXPECT_EQ(font.m_apCharStrings[2], nullptr);
    EXPECT_EQ(font.m_anCharStringLengths[2], 0);
    font.SetSubr(1, nullptr, 0);
    // There are four glyphs, so index 7 does not exist. The call must leave the model as it is.
    font.ReleaseCharString(7);
    // Glyph 3 is untouched; Clear frees the block once and the own buffer once.
    EXPECT_EQ(Bytes(font.m_apCharStrings[3], font.m_apCharStrings[3] + 40), plain[3]);
    font.Clear();
    EXPECT_EQ(font.m_nGlyphs, 0);
}

TEST(Type1Reader, CompactingKeepsTheBytes) {
    const std::vector<Bytes> subrs = {{11}, {139, 139, 10, 11}};
    std::vector<Bytes> plain;
    std::string glyphs;
    for (int g = 0; g < 10; ++g) {
        plain.push_back(Bytes(30 + static_cast<std::size_t>(g), static_cast<unsigned char>(0x20 + g)));
        glyphs += CharStringEntry(g == 0 ? ".notdef" : "g" + std::to_string(g), plain.back());
    }
    const Bytes data = EmbeddedFont(ClearText("X"), PrivateText(glyphs, 10, SubrsText(subrs)));
    // Released glyphs, and whether the rest is moved into a block of its own (when it
    // fills less than half of the block).
    const struct {
        std::vector<int> released;
        // The block holds 5 bytes of subroutines and 30 + 31 + ... + 39 = 345 of glyphs, 350 in
        // all. Without glyphs 1 to 3 there remain 254, more than half, and nothing moves. Without
        // glyphs 1 to 6 there remain 149, less than 175, and the rest moves. With all ten released
        // the 5 subroutine bytes alone are moved.
        bool moved;
    } cases[] = {{{}, false}, {{1, 2, 3}, false}, {{1, 2, 3, 4, 5, 6}, true}, {{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, true}};
    for (const auto& c : cases) {
        PFB::CPFB font;
        ASSERT_TRUE(ReadFont(font, data, false));
        for (int g : c.released)
            font.ReleaseCharString(g);
        // A buffer handed in stays where it is.
        auto* own = static_cast<unsigned char*>(BSE::AllocateOrThrow(2));
        own[0] = 1;
        own[1] = 2;
        // The new glyph gets index 10, behind the ten that were read. Its two bytes lie outside
        // the block, so compacting has to leave its pointer alone.
        font.AddGlyph(font.AddString("own"), own, 2);
        // The old pointers are kept to see whether the addresses change. After the compaction they
        // are compared but no longer read through.
        std::vector<const unsigned char*> before(font.m_apCharStrings.begin(), font.m_apCharStrings.end());
        const unsigned char* subr = font.m_apSubrs[1];
        font.CompactCharStrings();
        // Subroutines and glyphs share the block, so the subroutine pointer has to move in the
        // same cases as the glyph pointers. One that stayed behind would point into the old block.
        EXPECT_EQ(font.m_apSubrs[1] != subr, c.moved) << c.released.size();
        EXPECT_EQ(font.m_apCharStrings[10], own);
        EXPECT_EQ(Bytes(font.m_apSubrs[1], font.m_apSubrs[1] + 4), subrs[1]);
        EXPECT_EQ(font.m_apSubrs[0][0], 11);
        for (int g = 0; g < 10; ++g) {
            const auto gi = static_cast<std::size_t>(g);
            if (std::find(c.released.begin(), c.released.end(), g) != c.released.end()) {
                // A released glyph keeps its index with a null pointer. Compacting closes the gaps
                // in the block, not those in the glyph numbers.
                EXPECT_EQ(font.m_apCharStrings[gi], nullptr);
                continue;
            }
            EXPECT_EQ(font.m_apCharStrings[gi] != before[gi], c.moved) << g;
            ASSERT_EQ(font.m_anCharStringLengths[gi], static_cast<int64_t>(plain[gi].size()));
            EXPECT_EQ(Bytes(font.m_apCharStrings[gi], font.m_apCharStrings[gi] + plain[gi].size()), plain[gi]) << g;
        }
    }
}

TEST(Type1Reader, FontInfoDefaults) {
    // FontInfo without UnderlinePosition: 0; no FontInfo: -100 and 50.
    const std::string withInfo = "%!\n10 dict begin\n/FontInfo 2 dict dup begin\n/Weight (Bold) readonly def\n"
                                 "end readonly def\n/FontName /Y def\ncurrentdict end\ncurrentfile eexec\n";
    const std::string without = "%!\n10 dict begin\n/FontName /Y def\ncurrentdict end\ncurrentfile eexec\n";
    PFB::CPFB a, b;
    ASSERT_TRUE(ReadFont(a, EmbeddedFont(withInfo, PrivateText(TwoGlyphs(), 2))));
    // The defaults -100 and 50 stand in for a missing dictionary, not for a missing entry. Here
    // FontInfo exists with just a Weight, so both underline values are 0 and the full name is
    // null.
    EXPECT_EQ(a.m_dUnderlinePosition, 0);
    EXPECT_EQ(a.m_dUnderlineThickness, 0);
    EXPECT_STREQ(a.m_szWeight, "Bold");
    EXPECT_EQ(a.m_szFullName, nullptr);
    ASSERT_TRUE(ReadFont(b, EmbeddedFont(without, PrivateText(TwoGlyphs(), 2))));
    EXPECT_EQ(b.m_dUnderlinePosition, -100);
    EXPECT_EQ(b.m_dUnderlineThickness, 50);
    // Without an Encoding every code is empty.
    EXPECT_EQ(b.m_aszEncoding[65], PFB::SharedEmpty());
}

TEST(Type1Reader, LongArraysAreCut) {
    pdfa_test::CTraceCapture trace;
    std::string blues = "/BlueValues [";
    for (int i = 0; i < 20; ++i)
        blues += std::to_string(i * 10) + " ";
    blues += "] def\n/StemSnapH [1 2 3 4 5 6 7 8 9 10 11 12 13 14] def\n/OtherBlues [";
    for (int i = 0; i < 12; ++i)
        blues += std::to_string(-i * 10) + " ";
    blues += "] def\n";
    std::string priv = PrivateText(TwoGlyphs(), 2, "", blues);
    // The later BlueValues replace the helper's own.
    PFB::CPFB font;
    ASSERT_TRUE(ReadFont(font, EmbeddedFont(ClearText("X"), priv)));
    EXPECT_EQ(font.m_nBlueValues, 14);
    // The first 14 of the 20 values 0, 10, 20 and so on are kept, so the last one is 13 * 10 =
    // 130. StemSnapH is cut from 14 to 12 values and OtherBlues from 12 to 10 in the same way.
    EXPECT_EQ(font.m_adBlueValues[13], 130);
    EXPECT_EQ(font.m_nStemSnapH, 12);
    EXPECT_EQ(font.m_nOtherBlues, 10);
    EXPECT_TRUE(trace.HasPrefix("PFB", "BlueValues has 20 values"));
    EXPECT_TRUE(trace.HasPrefix("PFB", "StemSnapH has 14 values"));
}

TEST(Type1Reader, HugeReadStringReadsOnlyWhatIsThere) {
    // The string operator is asked for 2147483647 bytes, the largest signed 32-bit number, while
    // three bytes follow. The read has to fail at the end of the data, and the time limit below
    // catches a reader that works through the declared length.
    const std::string priv = "dup /Private 8 dict dup begin\n/RD {string currentfile exch readstring pop} executeonly def\n"
                             "/BlueValues [] def\n/Subrs 1 array\ndup 0 2147483647 RD abc";
    const auto start = std::chrono::steady_clock::now();
    PFB::CPFB font;
    EXPECT_FALSE(ReadFont(font, EmbeddedFont(ClearText("X"), priv, false)));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

TEST(Type1Reader, ValuesThatHoldTheirContainerAreNotStored) {
    // "/x currentdict ND" and "dup 0 1 index NP" would store a container into itself.
    pdfa_test::CTraceCapture trace;
    // In the second definition "1 index" fetches the array again from below the index 0, so NP
    // would put the array into its own element 0.
    const std::string extra = "/Self currentdict ND\n/Loop 1 array dup 0 1 index NP ND\n";
    PFB::CPFB font;
    EXPECT_TRUE(ReadFont(font, EmbeddedFont(ClearText("X"), PrivateText(TwoGlyphs(), 2, "", extra))));
    // Refusing the two values does not end the reading: the glyphs that come after them in the
    // private part still arrive.
    EXPECT_EQ(font.m_nGlyphs, 2);
    EXPECT_TRUE(trace.Has("E", "PFB", "A value that holds its own container is not stored."));
}

// A multiple-master clear text with the given axes and masters.
std::string MultipleMasterClear(int axes, int masters) {
    std::string types, positions, map;
    for (int a = 0; a < axes; ++a) {
        types += "/Weight ";
        map += "[[0 0] [1000 1]] ";
    }
    // Each master gets one position per axis, 0 for even and 1 for odd masters, so one axis and
    // two masters give [0] [1].
    for (int m = 0; m < masters; ++m) {
        positions += "[";
        for (int a = 0; a < axes; ++a)
            positions += (m % 2 ? "1 " : "0 ");
        positions += "] ";
    }
    // Just the three Blend entries built above follow the arguments. The weight vector, design
    // vector and box lists are fixed for two masters on one axis, so other counts do not agree
    // with them.
    return "%!\n14 dict begin\n/FontInfo 6 dict dup begin\n/BlendAxisTypes [" + types + "] def\n"
           "/BlendDesignPositions [" + positions + "] def\n/BlendDesignMap [" + map + "] def\nend readonly def\n"
           "/FontName /MM def\n/Blend 3 dict dup begin\n/FontBBox {{0 0} {0 0} {500 600} {700 800}} def\n"
           "end def\n/WeightVector [0.5 0.5] def\n/DesignVector [500] def\n/FontBBox {0 0 600 750} readonly def\n"
           "currentdict end\ncurrentfile eexec\n";
}

TEST(Type1Reader, MultipleMasterData) {
    PFB::CPFB font;
    ASSERT_TRUE(ReadFont(font, EmbeddedFont(MultipleMasterClear(1, 2), PrivateText(TwoGlyphs(), 2))));
    ASSERT_TRUE(font.IsMultipleMaster());
    EXPECT_EQ(font.m_nAxes, 1);
    EXPECT_EQ(font.m_nMasters, 2);
    EXPECT_STREQ(font.m_aszBlendAxisTypes[0], "Weight");
    // Nested arrays are stored flat: the map [[0 0] [1000 1]] becomes four numbers in a row, and
    // the positions follow master by master.
    EXPECT_EQ(font.m_adBlendDesignMap, (std::vector<double>{0, 0, 1000, 1}));
    EXPECT_EQ(font.m_adBlendDesignPositions, (std::vector<double>{0, 1}));
    EXPECT_EQ(font.m_adWeightVector, (std::vector<double>{0.5, 0.5}));
    EXPECT_EQ(font.m_adDesignVector[0], 500);
    // The box in Blend is grouped by coordinate and then by master: {0 0} {0 0} {500 600} {700
    // 800}. Entry 2 of master 0 is thus the first number of the third group, 500, and entry 3 of
    // master 1 the second of the fourth, 800.
    EXPECT_EQ(font.m_aMasters[0]->m_adFontBBox[2], 500);
    EXPECT_EQ(font.m_aMasters[1]->m_adFontBBox[3], 800);
    // Without a Private dictionary in Blend the masters keep the defaults.
    EXPECT_EQ(font.m_aMasters[1]->m_nBlueValues, 0);
}

TEST(Type1Reader, TooManyAxesOrMastersAreRefused) {
    pdfa_test::CTraceCapture trace;
    // Both pairs lie one above what the Type 1 format allows, 4 axes and 16 masters, with the
    // other number kept valid. The font is still read, but as an ordinary one with no axes.
    for (const auto& [axes, masters] : {std::pair{5, 2}, std::pair{1, 17}}) {
        PFB::CPFB font;
        ASSERT_TRUE(ReadFont(font, EmbeddedFont(MultipleMasterClear(axes, masters), PrivateText(TwoGlyphs(), 2))));
        EXPECT_FALSE(font.IsMultipleMaster());
        EXPECT_EQ(font.m_nAxes, 0);
        EXPECT_EQ(font.m_nGlyphs, 2);
    }
    EXPECT_TRUE(trace.HasPrefix("PFB", "Multiple-master font with 5 axes"));
    EXPECT_TRUE(trace.HasPrefix("PFB", "Multiple-master font with 1 axes and 17 masters"));
}

TEST(Type1Reader, ReadingAgainReplacesTheModel) {
    PFB::CPFB font;
    ASSERT_TRUE(ReadFont(font, EmbeddedFont(ClearText("First"), PrivateText(TwoGlyphs(), 2))));
    // The second program has another form, another name and fewer glyphs than the first, so a
    // glyph or string left over from the first read would show.
    ASSERT_TRUE(ReadFont(font, PfbFont(ClearText("Second"), PrivateText(CharStringEntry(".notdef", {14}), 1))));
    EXPECT_STREQ(font.m_szFontName, "Second");
    EXPECT_EQ(font.m_nGlyphs, 1);
}

} // namespace
