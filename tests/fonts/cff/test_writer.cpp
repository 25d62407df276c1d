// Writing: operand and real bytes in the three dialects, DICT encoders, Subrs placement,
// encodings with supplements, and the refusals and failures of Write.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

#include "cff_test_util.h"
#include "fonts/cff/charstring.h"
#include "fonts/cff/generator.h"

namespace {

using cfftest::Bytes;

// The two switches of CCharStringGenerator pick the dialect: the first is true for eDict, the
// second for eType2, and eType1 leaves both false. The same number can therefore come out as
// different bytes in each mode.
enum EMode { eDict, eType2, eType1 };

Bytes Opnd(EMode mode, int v, bool* ok = nullptr) {
    CFF::CData out;
    CFF::CCharStringGenerator g(&out, mode == eDict, mode == eType2);
    const bool r = g.PutOpnd(v);
    // Success needs both the return value of the call and a generator not marked as failed. It is
    // taken before Finish, so it reports on the one number just put.
    if (ok)
        *ok = r && !g.IsFailed();
    g.Finish();
    return cfftest::ToBytes(out);
}

Bytes Real(EMode mode, double v, bool* ok = nullptr) {
    CFF::CData out;
    CFF::CCharStringGenerator g(&out, mode == eDict, mode == eType2);
    const bool r = g.PutReal(v);
    if (ok)
        *ok = r && !g.IsFailed();
    g.Finish();
    return cfftest::ToBytes(out);
}

// The values sit on the edges of the encoding ranges. One byte is v + 139, so 107 gives 246. From
// 108 two bytes are used: 1131 = (250 - 247) x 256 + 255 + 108. At 1132 the range ends and prefix
// 28 carries 16 bits, 0x046c. Beyond 16 bits a DICT uses prefix 29 and Type 1 uses 255, each with
// a 32-bit integer. In Type 2, prefix 255 means 16.16 fixed point, which has no room for 40000.
TEST(CFFWriter, PutOpndBytes) {
    EXPECT_EQ(Opnd(eType2, 107), (Bytes{246}));
    EXPECT_EQ(Opnd(eType2, 108), (Bytes{247, 0}));
    EXPECT_EQ(Opnd(eType2, -108), (Bytes{251, 0}));
    EXPECT_EQ(Opnd(eType2, 1131), (Bytes{250, 255}));
    EXPECT_EQ(Opnd(eType2, -1131), (Bytes{254, 255}));
    EXPECT_EQ(Opnd(eDict, 1132), (Bytes{28, 0x04, 0x6c}));
    EXPECT_EQ(Opnd(eDict, 40000), (Bytes{29, 0, 0, 0x9c, 0x40}));
    EXPECT_EQ(Opnd(eType1, 40000), (Bytes{255, 0, 0, 0x9c, 0x40}));
    EXPECT_EQ(Opnd(eType2, -32768), (Bytes{28, 0x80, 0}));
    bool ok = true;
    EXPECT_EQ(Opnd(eType2, 40000, &ok), Bytes{}); // the format cannot carry it: the charstring fails
    EXPECT_FALSE(ok);
    Opnd(eType2, 32767, &ok);
    EXPECT_TRUE(ok);
}

TEST(CFFWriter, PutRealBytes) {
    // 0.5 x 65536 = 32768, or 0x8000, the low half of the 16.16 number.
    EXPECT_EQ(Real(eType2, 0.5), (Bytes{255, 0, 0, 0x80, 0}));
    // Type 1 has no fractional operand, so the value becomes a quotient: 16000 32000 div, where
    // div is the operator 12 12.
    EXPECT_EQ(Real(eType1, 0.5), cfftest::Concat({Opnd(eType1, 16000), Opnd(eType1, 32000), {12, 12}}));
    // A DICT real packs one character per nibble after the prefix 30: a is the point, e the minus
    // and f the end. 0.5 becomes ".500000" without its leading zero, giving a 5 0 0 0 0 0 f. With
    // an odd count of nibbles, as for 1.5, a second f fills the last byte. The negative -0.25
    // keeps its zero: e 0 a 2 5.
    EXPECT_EQ(Real(eDict, 0.5), (Bytes{30, 0xa5, 0x00, 0x00, 0x0f}));
    EXPECT_EQ(Real(eDict, 1.5), (Bytes{30, 0x1a, 0x50, 0x00, 0x00, 0xff}));
    EXPECT_EQ(Real(eDict, -0.25), (Bytes{30, 0xe0, 0xa2, 0x50, 0x00, 0x0f}));
    EXPECT_EQ(Real(eDict, 0.039625), (Bytes{30, 0xa0, 0x39, 0x62, 0x5f})); // "%f" holds it: the same bytes
    // A whole value takes the integer form, 3 + 139 = 142, with no real prefix.
    EXPECT_EQ(Real(eDict, 3.0), (Bytes{142}));
    bool ok = true;
    Real(eType2, 40000.5, &ok); // outside 16.16
    EXPECT_FALSE(ok);
    Real(eType2, -32768.5, &ok);
    EXPECT_FALSE(ok);
    Real(eType2, 32767.5, &ok);
    EXPECT_TRUE(ok);
}

// The DICT real read back from its bytes.
double ReadBack(const Bytes& bytes) {
    CFF::CDictionary d;
    CFF::CData block;
    cfftest::SetData(block, cfftest::Concat({bytes, {10}})); // StdHW
    CFF::CDictParser parser(&d);
    parser.Parse(&block, true);
    return d.StdHW;
}

TEST(CFFWriter, DictRealsReadBackTheSameDouble) {
    // The comparison is exact, with no tolerance. 0.1 + 0.2 differs from 0.3 in the 17th
    // significant digit, so a writer that cut its digits earlier would read back as another
    // double.
    for (double v : {1.0 / 2048, -1.0 / 2048, 0.001, 1.0 / 3, 2.004, 1e-9, -123456.789, 6.02e23, 0.1 + 0.2})
        EXPECT_EQ(ReadBack(Real(eDict, v)), v) << v;
    // 1/2048 needs more than the six "%f" digits.
    EXPECT_EQ(Real(eDict, 1.0 / 2048).size(), 8u);
}

// Switches LC_NUMERIC to a locale with a decimal comma, compiling one with localedef
// into a temporary folder when none is installed; false when neither works.
bool UseCommaLocale(const std::string& folder) {
    // setlocale returns null when the locale is missing and then leaves the current one in place,
    // so a false result from this function means that nothing has to be restored.
    if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr)
        return true;
    const std::string command = "mkdir -p '" + folder + "' && localedef -i de_DE -f UTF-8 '" + folder +
                                "/de_DE.UTF-8' > /dev/null 2>&1";
    if (std::system(command.c_str()) != 0)
        return false;
    // LOCPATH tells the C library where to look for compiled locales, so it must be set before the
    // second setlocale call.
    setenv("LOCPATH", folder.c_str(), 1);
    return std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
}

TEST(CFFWriter, DictRealsIgnoreTheLocale) {
    const std::string folder = ::testing::TempDir() + "/cff-locales-" + std::to_string(getpid());
    const bool ok = UseCommaLocale(folder);
    // The folder can go at this point because the locale has already been loaded. Removing it
    // before the skip below cleans up on both paths.
    std::system(("rm -rf '" + folder + "'").c_str());
    if (!ok)
        GTEST_SKIP() << "no locale with a decimal comma";
    char text[32];
    std::snprintf(text, sizeof text, "%f", 0.5);
    // Both reals are encoded while the comma locale is active. The switch back to "C" comes before
    // the expectations, so a failing one can't leave the comma locale to later tests. As a result
    // ReadBack runs under "C", and it is the writing that is tested here against the comma.
    const Bytes half = Real(eDict, 0.5), small = Real(eDict, 1.0 / 2048);
    std::setlocale(LC_NUMERIC, "C");
    EXPECT_STREQ(text, "0,500000"); // the locale is in effect
    EXPECT_EQ(half, (Bytes{30, 0xa5, 0x00, 0x00, 0x0f}));
    EXPECT_EQ(ReadBack(small), 1.0 / 2048);
}

TEST(CFFWriter, DefaultTopDictHasPrivateAndFontNameOnly) {
    CFF::CDictionary d;
    CFF::CData out;
    d.WriteTopDict(out);
    // 139 is the operand 0, so this reads: 0 0 Private (18), then 0 FontName (12 38). Size, offset
    // and name are all still zero in a new dictionary.
    EXPECT_EQ(cfftest::ToBytes(out), (Bytes{139, 139, 18, 139, 12, 38}));
    // The buffer still holds the six bytes of the Top DICT. Length 0 afterwards shows that the
    // call replaces the content instead of appending to it.
    d.WritePrivateDict(out);
    EXPECT_EQ(out.len, 0u);
}

TEST(CFFWriter, SubrsFollowTheReservedPrivateSpace) {
    auto cff = cfftest::MakeFontSet({{14}}, {{11}, {11}});
    const Bytes bytes = cfftest::WriteBytes(*cff);
    ASSERT_FALSE(bytes.empty());
    const CFF::CDictionary& font = *cff->fonts[0];
    // The reserved Private DICT held a five-byte Subrs offset; the final one is shorter.
    EXPECT_EQ(font.subrsOffset, 6);
    // The size counts just the two bytes in use, 145 19, which read as 6 Subrs (145 - 139 = 6).
    // The space reserved was six bytes, a five-byte offset and its operator, so four zeros follow.
    // The offset is counted from the start of the Private DICT and has to skip them: with 2
    // instead of 6 a reader would take the zeros for the Subrs INDEX.
    EXPECT_EQ(font.privateSize, 2);
    const auto at = static_cast<std::size_t>(font.privateOffset);
    EXPECT_EQ(Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                    bytes.begin() + static_cast<std::ptrdiff_t>(at + 6)),
              (Bytes{145, 19, 0, 0, 0, 0}));
    CFF::CCFF read;
    ASSERT_TRUE(cfftest::ReadBytes(read, bytes, true));
    EXPECT_TRUE(read.fonts[0]->subrs == font.subrs);
}

TEST(CFFWriter, EncodingsWithSupplements) {
    auto cff = cfftest::MakeFontSet({{14}, {14}, {14}, {14}});
    CFF::CDictionary& font = *cff->fonts[0];
    std::memset(font.encoding, 0, sizeof font.encoding);
    // Format 0 lists codes by glyph position starting at glyph 1, so glyph 2 needs an entry even
    // though it has no code; otherwise 0x43 would fall to glyph 2. The filler 0 would encode glyph
    // 2 at code 0, which the supplement (code 0, SID 0) takes back. The second code of glyph 1
    // becomes the supplement (0x61, SID 1).
    font.encoding[0x41] = 1; // glyph 1
    font.encoding[0x61] = 1; // glyph 1 again: a supplement
    font.encoding[0x43] = 3; // glyph 3; glyph 2 has no code
    Bytes bytes = cfftest::WriteBytes(*cff);
    ASSERT_FALSE(bytes.empty());
    const auto at = static_cast<std::size_t>(font.encodingOffset);
    // Format 0x80, three codes (glyph 2 gets code 0), then supplements for 0x61 and for
    // code 0, which must stay unencoded.
    EXPECT_EQ(Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                    bytes.begin() + static_cast<std::ptrdiff_t>(at + 12)),
              (Bytes{0x80, 3, 0x41, 0, 0x43, 2, 0, 0, 0, 0x61, 0, 1}));
    CFF::CCFF read;
    ASSERT_TRUE(cfftest::ReadBytes(read, bytes, true));
    EXPECT_TRUE(std::equal(font.encoding, font.encoding + 256, read.fonts[0]->encoding));
    // The Standard and Expert encodings are written as their predefined offsets.
    std::memcpy(font.encoding, CFF::kExpertEncoding, sizeof font.encoding);
    bytes = cfftest::WriteBytes(*cff);
    // CFF reserves the offsets 0 and 1 for the Standard and Expert encodings, so this 1 is an
    // identifier and not a position in the file. Write stores it in the dictionary.
    EXPECT_EQ(font.encodingOffset, 1);
}

TEST(CFFWriter, WriteRefusesWhatTheFormatCannotHold) {
    auto cff = cfftest::MakeFontSet({{14}});
    // The cases share one set, and each count is put back before the next is tried. The successful
    // write further down shows that the set is sound again, so each refusal came from its own
    // change.
    cff->topDicts.SetCount(2);
    EXPECT_TRUE(cfftest::WriteBytes(*cff).empty()); // slot 1 is empty
    cff->topDicts.SetCount(17);
    EXPECT_TRUE(cfftest::WriteBytes(*cff).empty()); // more than 16 fonts
    cff->topDicts.SetCount(1);
    cff->names.SetCount(2);
    EXPECT_TRUE(cfftest::WriteBytes(*cff).empty()); // a name without a font
    cff->names.SetCount(1);
    EXPECT_FALSE(cfftest::WriteBytes(*cff).empty());
    cff = cfftest::MakeFontSet({{14}});
    cff->fonts[0]->Registry = cff->GetSID("Adobe");
    EXPECT_TRUE(cfftest::WriteBytes(*cff).empty()); // CID-keyed without Font DICTs
}

// A stream that takes a fixed number of bytes, then refuses.
class CShortStream : public BSE::CObject, public BSE::IBasicStream<unsigned char> {
public:
    explicit CShortStream(std::size_t room) : m_room(room) {}
    bool IsValid() const override { return true; }
    bool Reset() override { return true; }
    std::size_t Read(unsigned char*, std::size_t) override { return 0; }
    // Takes what still fits and reports the count. With room for 5, a write of 8 returns 5 and the
    // next returns 0. IsValid stays true throughout, so the short count is the one sign of failure
    // that the caller gets. k never exceeds m_room, so the unsigned subtraction can't wrap.
    std::size_t Write(const unsigned char*, std::size_t n) override {
        const std::size_t k = std::min(n, m_room);
        m_room -= k;
        m_written += static_cast<std::int64_t>(k);
        return k;
    }
    std::int64_t Tell() override { return m_written; }

private:
    std::size_t m_room;
    std::int64_t m_written = 0;
};

TEST(CFFWriter, WriteFailsWhenTheStreamRefusesData) {
    // 3000 charstrings of 20 bytes make 60000 bytes, far more than the 10000 the sink takes, so
    // the refusal comes in the middle of the font data.
    auto cff = cfftest::MakeFontSet(std::vector<Bytes>(3000, Bytes(20, 139)));
    BSE::CObjectPtr<CShortStream> sink(new CShortStream(10000));
    BSE::CObjectPtr<BSE::CBufferedOutputStream> out(new BSE::CBufferedOutputStream(sink.Get(), true));
    EXPECT_FALSE(cff->Write(out.Get()));
}

} // namespace

namespace {

TEST(CFFWriter, FontSetOfSeveralFontsReadsBack) {
    auto cff = cfftest::MakeFontSet({{14}, {140, 141, 21, 14}}, {{11}});
    cff->names.SetCount(3);
    cff->topDicts.SetCount(3);
    cff->names[1].Assign("Second", 6);
    cff->names[2].Assign("Third", 5);
    // The fonts differ in each compared value, so a mix-up between them shows. Font 1 has 2 glyphs
    // with SIDs 0 and 11, angle -0.5 and nominal width 100; font 2 has 3 glyphs with SIDs 0, 21
    // and 22, angle -1 and nominal width 200. Glyph 0 keeps SID 0, which stands for .notdef.
    for (int i = 1; i < 3; ++i) {
        auto* font = new CFF::CDictionary(cff.get());
        cff->fonts[i] = font;
        font->charStrings.SetCount(i + 1);
        font->charset.assign(static_cast<std::size_t>(i + 1), 0);
        for (int g = 0; g <= i; ++g) {
            cfftest::SetData(font->charStrings[g], {14});
            font->charset[static_cast<std::size_t>(g)] = static_cast<std::uint16_t>(g == 0 ? 0 : g + 10 * i);
        }
        font->ItalicAngle = -i * 0.5;
        font->nominalWidthX = 100 * i;
    }
    // The two subroutines get no data, so this also covers INDEX entries of length zero.
    cff->fonts[2]->subrs.SetCount(2);
    std::memcpy(cff->fonts[1]->encoding, CFF::kStandardEncoding, sizeof cff->fonts[1]->encoding);
    const Bytes bytes = cfftest::WriteBytes(*cff);
    ASSERT_FALSE(bytes.empty());
    CFF::CCFF read;
    ASSERT_TRUE(cfftest::ReadBytes(read, bytes, true));
    ASSERT_EQ(read.GetFontCount(), 3);
    for (int i = 0; i < 3; ++i) {
        const CFF::CDictionary& a = *cff->fonts[i];
        const CFF::CDictionary& b = *read.fonts[i];
        EXPECT_TRUE(a.charStrings == b.charStrings) << i;
        EXPECT_TRUE(a.subrs == b.subrs) << i;
        EXPECT_EQ(a.charset, b.charset) << i;
        EXPECT_TRUE(std::equal(a.encoding, a.encoding + 256, b.encoding)) << i;
        EXPECT_EQ(a.ItalicAngle, b.ItalicAngle) << i;
        EXPECT_EQ(a.nominalWidthX, b.nominalWidthX) << i;
    }
    EXPECT_EQ(cfftest::WriteBytes(read), bytes); // writing what was read gives the same bytes
}

} // namespace
