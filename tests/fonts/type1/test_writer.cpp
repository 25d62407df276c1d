// The Type 1 writer: its lines, the encoding tidied and the 12-code duplication, the
// encryption of the private part and the charstrings, the two forms, names and texts that
// cannot steer the written PostScript, and write errors.
#include <gtest/gtest.h>

#include <cstring>

#include "fonts/type1/pfb.h"
#include "type1_test_util.h"

namespace {

using namespace t1test;

// Fills a font model, writes it with WriteFont and looks for exact lines in the result, then often
// reads the bytes back into a second model. PrivatePart and ClearPart cut the output by the part
// lengths that the write stores in the model, so they must be given the bytes of the latest write,
// and in the embedded form, which has no segment headers. Writing also changes the model: encoding
// entries are tidied and copies of glyphs may be added. The box below has 13 bytes: sidebearing
// 50, width 500, a move by 10 20, two lines of 100, closepath and endchar.
const Bytes kBox = {139 + 50, 248, 136, 13, 139 + 10, 139 + 20, 21, 139 + 100, 6, 139 + 100, 7, 9, 14};

// The private part of an embedded-form font, decrypted.
std::string PrivatePart(const Bytes& font, const PFB::CPFB& model) {
    Bytes b(font.begin() + model.m_nLength1, font.begin() + model.m_nLength1 + model.m_nLength2);
    PFB::Decrypt(b.data(), b.size(), PFB::kEexecKey);
    // The first four decrypted bytes are the lead-in of the encryption and no PostScript, so the
    // text starts after them.
    return std::string(b.begin() + 4, b.end());
}

std::string ClearPart(const Bytes& font, const PFB::CPFB& model) {
    return std::string(font.begin(), font.begin() + model.m_nLength1);
}

TEST(Type1Writer, EmbeddedFormLines) {
    PFB::CPFB font;
    FillModel(font, "Box", {{"A", kBox}});
    const Bytes out = WriteFont(font, false);
    const std::string clear = ClearPart(out, font);
    // A search backwards that may start no later than position 0 succeeds just when the text
    // begins with these lines.
    EXPECT_EQ(clear.rfind("%!FontType1-1.0: Box 001.000\n11 dict begin\n/FontInfo 16 dict dup begin\n", 0), 0u);
    EXPECT_NE(clear.find("/FontName /Box def\n"), std::string::npos);
    // No encoded glyph: the only encoding line.
    EXPECT_NE(clear.find("0 1 255 {1 index exch /.notdef put} for\ndup 0 /.notdef put\nreadonly def\n"),
              std::string::npos);
    EXPECT_NE(clear.find("/FontMatrix [0.001 0 0 0.001 0 0] readonly def\n/FontBBox {0 0 0 0} readonly def\n"),
              std::string::npos);
    EXPECT_EQ(clear.substr(clear.size() - 18), "currentfile eexec\n");
    const std::string priv = PrivatePart(out, font);
    EXPECT_EQ(priv.rfind("dup /Private 18 dict dup begin\n/RD {string currentfile exch readstring pop}", 0), 0u);
    EXPECT_NE(priv.find("% This code to be used for hint replacement only.\n/OtherSubrs\n[{} {} {}\n"), std::string::npos);
    EXPECT_NE(priv.find("/BlueValues [] def\n"), std::string::npos);
    EXPECT_NE(priv.find("/MinFeature {16 16} def\n/password 5839 def\n/Subrs 0 array\nND\n"), std::string::npos);
    // A 13-byte charstring with lenIV 4 is written as 17 bytes.
    EXPECT_NE(priv.find("/A 17 RD "), std::string::npos);
    EXPECT_NE(priv.find("end\nend\nreadonly put\nnoaccess put\ndup /FontName get exch definefont pop\n"
                        "mark currentfile closefile\n"),
              std::string::npos);
    // Eight lines of 64 zeros with their line feeds, 8 * 65 = 520, and the 12 bytes of
    // "cleartomark" with its line feed.
    EXPECT_EQ(font.m_nLength3, 8 * 65 + 12);
    EXPECT_EQ(std::string(out.end() - 12, out.end()), "cleartomark\n");
    // The PFB form has no OtherSubrs and starts with its header.
    const Bytes pfb = WriteFont(font, true);
    ASSERT_GT(pfb.size(), 6u);
    EXPECT_EQ(pfb[0], 0x80);
    EXPECT_EQ(pfb[1], 0x01);
    // The lengths in the model now belong to the PFB write. The cipher text lies behind the 6-byte
    // header of the first segment, the clear text and the 6-byte header of the second segment.
    Bytes cipher(pfb.begin() + 6 + font.m_nLength1 + 6, pfb.begin() + 6 + font.m_nLength1 + 6 + font.m_nLength2);
    PFB::Decrypt(cipher.data(), cipher.size(), PFB::kEexecKey);
    EXPECT_EQ(ToString(cipher).find("OtherSubrs"), std::string::npos);
    // Read back, the glyph is the same.
    PFB::CPFB again;
    ASSERT_TRUE(ReadFont(again, out));
    ASSERT_EQ(again.m_nGlyphs, 2);
    EXPECT_EQ(Bytes(again.m_apCharStrings[1], again.m_apCharStrings[1] + again.m_anCharStringLengths[1]), kBox);
}

TEST(Type1Writer, CharStringEncryption) {
    PFB::CPFB font;
    const Bytes ten = {139, 248, 136, 13, 139 + 1, 139 + 2, 5, 9, 14, 14};
    FillModel(font, "Ten", {{"t", ten}});
    // The model is passed by reference, so the lengths are read inside PrivatePart, after the
    // write in the first argument has set them.
    const std::string priv = PrivatePart(WriteFont(font, false), font);
    const size_t at = priv.find("/t 14 RD ");
    ASSERT_NE(at, std::string::npos);
    // "/t 14 RD " is 9 characters long, and exactly 14 bytes of binary data follow it: the four
    // lead-in bytes and the ten of the charstring. The data may hold any byte, so its end is found
    // by counting and not by searching.
    Bytes stored(priv.begin() + static_cast<long>(at) + 9, priv.begin() + static_cast<long>(at) + 9 + 14);
    PFB::Decrypt(stored.data(), stored.size(), PFB::kCharStringKey);
    EXPECT_EQ(Bytes(stored.begin(), stored.begin() + 4), Bytes(4, 0x80));
    EXPECT_EQ(Bytes(stored.begin() + 4, stored.end()), ten);
    EXPECT_EQ(priv.substr(at + 9 + 14, 4), " ND\n");
    // lenIV -1: written as they are.
    font.m_iLenIV = -1;
    const std::string plain = PrivatePart(WriteFont(font, false), font);
    EXPECT_NE(plain.find("/lenIV -1 def\n"), std::string::npos);
    EXPECT_NE(plain.find("/t 10 RD " + ToString(ten) + " ND\n"), std::string::npos);
}

TEST(Type1Writer, PrivateValues) {
    PFB::CPFB font;
    FillModel(font, "P", {});
    font.m_nBlueValues = 2;
    font.m_adBlueValues[0] = 0.4;
    font.m_adBlueValues[1] = -15.5;
    font.m_dStdHW = 31.5;
    font.m_nStemSnapV = 2;
    font.m_adStemSnapV[0] = 80;
    font.m_adStemSnapV[1] = 92.25;
    font.m_iBlueShift = 9;
    font.m_iLanguageGroup = 1;
    font.m_iUniqueID = 4711;
    const Bytes out = WriteFont(font, false);
    const std::string priv = PrivatePart(out, font);
    // Blue values are written as whole numbers, cut towards zero: 0.4 becomes 0 and -15.5 becomes
    // -15, not -16. The stem widths below keep their fractions.
    EXPECT_NE(priv.find("/BlueValues [0 -15 ] def\n"), std::string::npos);
    EXPECT_EQ(priv.find("/OtherBlues"), std::string::npos);
    EXPECT_NE(priv.find("/BlueShift 9 def\n"), std::string::npos);
    // BlueScale and StdVW were not set in this model, and such entries are left out instead of
    // being written with a default.
    EXPECT_EQ(priv.find("/BlueScale"), std::string::npos);
    EXPECT_NE(priv.find("/StdHW [31.5] def\n"), std::string::npos);
    EXPECT_EQ(priv.find("/StdVW"), std::string::npos);
    EXPECT_NE(priv.find("/StemSnapV [80 92.25 ] def\n"), std::string::npos);
    EXPECT_NE(priv.find("/ForceBold false def\n/LanguageGroup 1 def\n/RndStemUp false def\n"), std::string::npos);
    EXPECT_NE(priv.find("/UniqueID 4711 def\n"), std::string::npos);
    EXPECT_NE(ClearPart(out, font).find("/UniqueID 4711 def\n"), std::string::npos);
}

TEST(Type1Writer, EncodingIsTidiedAndHeavyGlyphsDuplicated) {
    PFB::CPFB font;
    FillModel(font, "E", {{"A", kBox}, {"B", kBox}});
    font.m_aszEncoding[65] = font.AddString("A");
    font.m_aszEncoding[66] = font.AddString("Missing");
    for (int c = 100; c < 112; ++c)
        font.m_aszEncoding[c] = font.AddString("B");
    const Bytes out = WriteFont(font, false);
    const std::string clear = ClearPart(out, font);
    EXPECT_NE(clear.find("dup 65 /A put\n"), std::string::npos);
    EXPECT_EQ(clear.find("dup 66 "), std::string::npos);
    // The write corrects the model as well as the output: a code whose name matches no glyph now
    // points to the shared .notdef, compared here by address.
    EXPECT_EQ(font.m_aszEncoding[66], PFB::SharedNotdef());
    ASSERT_EQ(font.m_nGlyphs, 5);
    EXPECT_STREQ(font.m_aszGlyphNames[3], "B_1");
    EXPECT_STREQ(font.m_aszGlyphNames[4], "B_2");
    for (int c = 100; c < 112; ++c) {
        // The twelve codes of B are split into runs of five: 100 to 104 keep B, 105 to 109 go to
        // B_1 and the last two to B_2. With .notdef, A and B already there, the two copies make
        // five glyphs.
        const char* expected = c < 105 ? "B" : c < 110 ? "B_1" : "B_2";
        EXPECT_STREQ(font.m_aszEncoding[c], expected) << c;
        EXPECT_NE(clear.find("dup " + std::to_string(c) + " /" + expected + " put\n"), std::string::npos) << c;
    }
    EXPECT_EQ(font.m_anCharStringLengths[4], static_cast<int64_t>(kBox.size()));
    // The copy has bytes of its own. Two glyphs that shared one buffer could not be released
    // independently.
    EXPECT_NE(font.m_apCharStrings[4], font.m_apCharStrings[2]);
    // A second write adds nothing.
    WriteFont(font, false);
    EXPECT_EQ(font.m_nGlyphs, 5);
}

TEST(Type1Writer, NamesAndTextsCannotSteerThePostScript) {
    PFB::CPFB font;
    const char* evil = "Evil) def /Foo (x\n/Injected true def %";
    FillModel(font, "Bad)Name\n/FontType 3 def", {{"a(b)", kBox}, {"c/d\n", kBox}, {"a_b_", kBox}, {"plain", kBox}});
    font.m_szFullName = font.AddString(evil);
    font.m_szFamilyName = font.AddString("Fam\\ily)");
    font.m_szWeight = font.AddString("W\xe9ight\r");
    font.m_szVersion = font.AddString("1.0\n/Bad true def");
    font.m_aszEncoding[65] = font.m_aszGlyphNames[1];
    font.m_aszEncoding[66] = font.m_aszGlyphNames[2];
    font.m_aszEncoding[67] = font.m_aszGlyphNames[3];
    const Bytes out = WriteFont(font, false);
    const std::string clear = ClearPart(out, font);
    // Inside a string, brackets and control characters become octal codes: "(" is \050, ")" is
    // \051 and the line feed \012. The text can thus neither close its string early nor begin a
    // new line. A backslash is doubled, and the byte 0xE9 becomes \351.
    EXPECT_NE(clear.find("/FullName (Evil\\051 def /Foo \\050x\\012/Injected true def %) readonly def\n"),
              std::string::npos);
    EXPECT_NE(clear.find("/FamilyName (Fam\\\\ily\\051) readonly def\n"), std::string::npos);
    EXPECT_NE(clear.find("/Weight (W\\351ight\\015) readonly def\n"), std::string::npos);
    // A name has no escapes, so the bracket, the line feed, the slash and the spaces each turn
    // into an underscore, and the whole text stays one name.
    EXPECT_NE(clear.find("/FontName /Bad_Name__FontType_3_def def\n"), std::string::npos);
    EXPECT_EQ(clear.find("\n/Bad true def"), std::string::npos);
    // Each name keeps only regular characters; "a(b)" becomes "a_b_", so the font's own
    // "a_b_" keeps its name and the cleaned one is made unique.
    EXPECT_NE(clear.find("dup 65 /a_b__1 put\n"), std::string::npos);
    EXPECT_NE(clear.find("dup 66 /c_d_ put\n"), std::string::npos);
    EXPECT_NE(clear.find("dup 67 /a_b_ put\n"), std::string::npos);
    // Our reader takes the texts back exactly and finds the same names in Encoding and
    // CharStrings.
    PFB::CPFB again;
    ASSERT_TRUE(ReadFont(again, out));
    EXPECT_STREQ(again.m_szFullName, evil);
    EXPECT_STREQ(again.m_szFamilyName, "Fam\\ily)");
    EXPECT_STREQ(again.m_szWeight, "W\xe9ight\r");
    // The font name carried "/FontType 3 def". Had it been taken as PostScript, the type read back
    // here could be 3.
    EXPECT_EQ(again.m_iFontType, 1);
    ASSERT_EQ(again.m_nGlyphs, 5);
    for (int c : {65, 66, 67})
        EXPECT_GE(again.FindGlyph(again.m_aszEncoding[c]), 1) << c;
    // So do the peers.
    if (!HavePeers())
        GTEST_SKIP() << "t1utils or fontTools missing";
    CTempDir dir;
    const std::string path = dir / "evil.t1";
    ASSERT_TRUE(WriteFile(path, out));
    const tooltest::SRun r = Peer("draws " + tooltest::Quoted(path));
    EXPECT_EQ(r.m_nExit, 0) << r.m_out;
    // The same list of names is expected twice in a row. It shows the renamed "a_b__1" next to the
    // "a_b_" that kept its name.
    EXPECT_NE(r.m_out.find(".notdef a_b_ a_b__1 c_d_ plain\n.notdef a_b_ a_b__1 c_d_ plain"), std::string::npos)
        << r.m_out;
}

// A program that names no font (a damaged file's "/FontName /UPDF 0 def" defines UPDF, not the
// name) was written without /FontName, so its private part's definefont failed and our reader
// could not read the copy back ("The embedded font program ... cannot be read."). It takes the
// full name, else the family name, else a plain one.
TEST(Type1Writer, ProgramWithoutFontNameIsWrittenReadable) {
    const struct {
        const char* szFull;
        const char* szFamily;
        const char* szExpected;
    } cases[] = {{"Lucida Typewriter", "LucidaTypewriter", "/FontName /Lucida_Typewriter def\n"},
                 {nullptr, "LucidaTypewriter", "/FontName /LucidaTypewriter def\n"},
                 {nullptr, nullptr, "/FontName /Untitled def\n"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.szExpected);
        PFB::CPFB font;
        FillModel(font, "Box", {{"A", kBox}});
        // FillModel has given the font a name, so it is taken away afterwards, and the two other
        // names are set or cleared for the case.
        font.m_szFontName = nullptr;
        font.m_szFullName = c.szFull != nullptr ? font.AddString(c.szFull) : nullptr;
        font.m_szFamilyName = c.szFamily != nullptr ? font.AddString(c.szFamily) : nullptr;
        const Bytes out = WriteFont(font, false);
        // In the first case the full and the family name differ by a space, so the underscore in
        // the result proves that the full name came first.
        EXPECT_NE(ClearPart(out, font).find(c.szExpected), std::string::npos) << ClearPart(out, font);
        PFB::CPFB again;
        ASSERT_TRUE(ReadFont(again, out));
        EXPECT_EQ(again.m_nGlyphs, 2);
    }
}

TEST(Type1Writer, WriteErrorsAnswerFalse) {
    PFB::CPFB font;
    FillModel(font, "F", {{"A", kBox}});
    EXPECT_FALSE(font.Write(nullptr, false));
    for (bool pfb : {false, true}) {
        const size_t size = WriteFont(font, pfb).size();
        // The failure falls at the very start, early in the text, halfway and on the last byte, in
        // both forms. The last one shows that Write must pass on what is still buffered before it
        // answers.
        for (size_t room : {size_t(0), size_t(100), size / 2, size - 1}) {
            BSE::CObjectPtr<CFailingStream> sink(new CFailingStream(room));
            BSE::CObjectPtr<BSE::CBufferedOutputStream> out(new BSE::CBufferedOutputStream(sink.Get()));
            EXPECT_FALSE(font.Write(out.Get(), pfb)) << room;
        }
    }
    BSE::CObjectPtr<CFailingStream> roomy(new CFailingStream(1 << 20));
    BSE::CObjectPtr<BSE::CBufferedOutputStream> out(new BSE::CBufferedOutputStream(roomy.Get()));
    // The same model was used in all the failed writes before, so this also shows that a failed
    // write leaves it fit to be written again.
    EXPECT_TRUE(font.Write(out.Get(), true));
}

} // namespace
