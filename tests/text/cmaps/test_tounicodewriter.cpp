// The ToUnicode CMap writer: the exact program text for the code spaces, the grouping of codes
// into ranges and blocks, placeholders, ligatures, long texts, the registry text, and failures.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "streams/memorystream.h"
#include "text/cmaps/cmapencoding.h"
#include "text/cmaps/embeddedcmap.h"
#include "text/cmaps/tounicode.h"
#include "text/encodings/encoding.h"

namespace {

using namespace PDF;

// char16_t and unsigned short are distinct types of the same width here, so the cast passes a u""
// literal on without copying it.
const unsigned short* U16(const char16_t* s) {
    return reinterpret_cast<const unsigned short*>(s);
}

// The fixed text before and after the variable part. Tests that compare the whole output join
// kHeader, Info, the code spaces, any ranges and kTrailer, so a changed space or line break fails
// them.
const std::string kHeader = "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n";
const std::string kTrailer = "endcmap CMapName\ncurrentdict /CMap defineresource pop\nend\nend\n";

// The name is passed with its slash and already escaped, because the registry string and the CMap
// name escape the same characters differently.
std::string Info(const std::string& registry, const std::string& name) {
    return "/CIDSystemInfo << /Registry (" + registry + ") /Ordering (UCS) /Supplement 0 >> def\n/CMapName " + name +
           " def\n/CMapType 2 def\n";
}

std::string Written(const CToUnicode& map, const char16_t* registry = u"Adobe", const CCodeSet* used = nullptr,
                    int count = 0, bool skip = false) {
    BSE::CObjectPtr<BSE::CMemoryStream> out(new BSE::CMemoryStream());
    EXPECT_TRUE(map.Write(out.Get(), U16(registry), used, count, skip));
    // The length is taken before Reset, which goes back to the start so that Read returns what
    // Write has just put there.
    std::string s(static_cast<size_t>(out->GetLength()), '\0');
    out->Reset();
    if (!s.empty())
        out->Read(reinterpret_cast<unsigned char*>(s.data()), s.size());
    return s;
}

// InstallCMapEncodings has to come before Create: until CMap encodings are installed, asking for
// one by name gives null. The caller owns the result.
std::unique_ptr<CEncoding> IdentityH() {
    InstallCMapEncodings();
    return std::unique_ptr<CEncoding>(CEncoding::Create("Identity-H", true));
}

TEST(ToUnicodeWriter, EmptyIdentityMapping) {
    auto enc = IdentityH();
    ASSERT_NE(enc, nullptr);
    CToUnicode map(enc.get());
    // With nothing mapped, a two-byte code space of one full block, <0000> to <00FF>, is still
    // written, but no beginbfrange block.
    EXPECT_EQ(Written(map), kHeader + Info("Adobe", "/Adobe") +
                                "1 begincodespacerange\n<0000> <00FF>\nendcodespacerange\n" + kTrailer);
}

TEST(ToUnicodeWriter, WinAnsiBaseAnswers) {
    std::unique_ptr<CEncoding> enc(CEncoding::Create("WinAnsiEncoding", false));
    CToUnicode map(enc.get());
    // The map has no entries of its own, so these texts come from the base encoding. The run stops
    // at 7E because WinAnsi gives code 0x7F a bullet, U+2022, which does not continue the values
    // 0020 to 007E.
    const std::string s = Written(map, u"Adobe", nullptr, 256);
    EXPECT_NE(s.find("1 begincodespacerange\n<00> <FF>\nendcodespacerange\n"), std::string::npos) << s;
    EXPECT_NE(s.find(" beginbfrange\n<20> <7E> <0020>\n"), std::string::npos) << s;
}

TEST(ToUnicodeWriter, OneRunOfCIDs) {
    auto enc = IdentityH();
    CToUnicode map(enc.get());
    // 26 codes whose values rise in step collapse into one range, and the code space ends at the
    // last mapped code, 5A.
    for (unsigned short c = 0x41; c <= 0x5A; ++c)
        map.SetUnicode(c, c);
    map.Compact();
    EXPECT_EQ(Written(map), kHeader + Info("Adobe", "/Adobe") +
                                "1 begincodespacerange\n<0000> <005A>\nendcodespacerange\n"
                                "1 beginbfrange\n<0041> <005A> <0041>\nendbfrange\n" +
                                kTrailer);
}

TEST(ToUnicodeWriter, RunsBreakAtBlocksOf256) {
    auto enc = IdentityH();
    CToUnicode map(enc.get());
    // Codes and values both rise by one throughout, yet the range is cut between 00FF and 0100,
    // since the first and last code of a range must share their high byte.
    map.SetUnicode(0xFE, 0x100);
    map.SetUnicode(0xFF, 0x101);
    map.SetUnicode(0x100, 0x102);
    map.Compact();
    const std::string s = Written(map);
    EXPECT_NE(s.find("2 beginbfrange\n<00FE> <00FF> <0100>\n<0100> <0100> <0102>\nendbfrange\n"), std::string::npos)
        << s;
}

TEST(ToUnicodeWriter, BlocksOfAHundred) {
    auto enc = IdentityH();
    CToUnicode map(enc.get());
    // The codes 0, 2, 4 up to 498 are never adjacent, so each needs its own range. The 250 ranges
    // then split into blocks of 100, 100 and 50.
    for (int i = 0; i < 250; ++i)
        map.SetUnicode(static_cast<unsigned short>(2 * i), static_cast<unsigned short>(0x4E00 + 3 * i));
    map.Compact();
    const std::string s = Written(map);
    size_t pos = 0;
    for (const char* block : {"100 beginbfrange\n", "100 beginbfrange\n", "50 beginbfrange\n"}) {
        pos = s.find(block, pos);
        ASSERT_NE(pos, std::string::npos) << block;
        // Stepping past the match makes the second "100 beginbfrange" a different block from the
        // first.
        ++pos;
    }
    size_t ends = 0;
    for (size_t p = s.find("endbfrange\n"); p != std::string::npos; p = s.find("endbfrange\n", p + 1))
        ++ends;
    EXPECT_EQ(ends, 3u);
}

TEST(ToUnicodeWriter, LigaturesLongTextsAndPlaceholders) {
    auto enc = IdentityH();
    CToUnicode map(enc.get());
    // The two letters come out as the single ligature character U+FB01.
    const unsigned short fi[] = {'f', 'i'};
    map.AddMapping(5, 5, fi, 2);
    unsigned short longText[14];
    // Only the first 11 of these 14 letters, 0061 to 006B, are expected in the output.
    for (int i = 0; i < 14; ++i)
        longText[i] = static_cast<unsigned short>('a' + i);
    map.AddMapping(9, 9, longText, 14);
    // U+F041 lies in the private use area. It is written by default and left out when skip is
    // true, while its neighbour 0x42 stays either way.
    map.SetUnicode(0x41, 0xF041);
    map.SetUnicode(0x42, 0x43);
    map.Compact();
    const std::string all = Written(map);
    EXPECT_NE(all.find("<0005> <0005> <FB01>\n"), std::string::npos) << all;
    EXPECT_NE(all.find("<0009> <0009> <006100620063006400650066006700680069006A006B>\n"), std::string::npos) << all;
    EXPECT_NE(all.find("<0041> <0041> <F041>\n"), std::string::npos) << all;
    const std::string skipped = Written(map, u"Adobe", nullptr, 0, true);
    EXPECT_EQ(skipped.find("<0041> <0041>"), std::string::npos) << skipped;
    EXPECT_NE(skipped.find("<0042> <0042> <0043>\n"), std::string::npos) << skipped;
    // Used-code flags select the codes.
    CCodeSet used(0x50);
    // With only 0x42 flagged, the mapped codes 5, 9 and 0x41 drop out and a single range remains.
    used.Set(0x42);
    const std::string chosen = Written(map, u"Adobe", &used, 0x50);
    EXPECT_NE(chosen.find("1 beginbfrange\n<0042> <0042> <0043>\n"), std::string::npos) << chosen;
}

TEST(ToUnicodeWriter, RegistryIsEscaped) {
    auto enc = IdentityH();
    CToUnicode map(enc.get());
    // PDFDocEncoding bytes: é is 0xE9; a character without a code becomes '?'.
    std::string s = Written(map, u"Caf\u00E9\u4E00");
    // 0xE9 is 351 in octal, the escape used inside the string, while the name below writes the
    // same byte in hexadecimal as #E9.
    EXPECT_NE(s.find("/Registry (Caf\\351?) "), std::string::npos) << s;
    EXPECT_NE(s.find("/CMapName /Caf#E9? def\n"), std::string::npos) << s;
    // A ")" cannot end the string early and inject PostScript.
    s = Written(map, u"X) /Ordering (Bad) >> def (");
    EXPECT_NE(s.find("/Registry (X\\) /Ordering \\(Bad\\) >> def \\() /Ordering (UCS)"), std::string::npos) << s;
    EXPECT_NE(s.find("/CMapName /X#29#20#2FOrdering#20#28Bad#29#20#3E#3E#20def#20#28 def\n"), std::string::npos) << s;
    // The text is a\b. A single backslash left as it is would make PostScript read \b as a
    // backspace.
    s = Written(map, u"a\\b");
    EXPECT_NE(s.find("/Registry (a\\\\b)"), std::string::npos) << s;
}

TEST(ToUnicodeWriter, MixedCodeLengths) {
    InstallCMapEncodings();
    // The one-byte codes 20 to 7E take CIDs 1 to 95, and the two-byte codes take CIDs from 100 at
    // 8140.
    const SCodeRange one[] = {{0x20, 0x7E, 1}};
    const SCodeRange two[] = {{0x8140, 0x9FFC, 100}};
    CEmbeddedCMapEncoding enc(one, 1, two, 1, nullptr, 0, nullptr, 0, "Mixed", 0, "Japan1");
    // Length 0 stands for codes of differing lengths.
    ASSERT_EQ(enc.GetCodeLength(), 0);
    CToUnicode map(&enc);
    for (int cid = 1; cid <= 95; ++cid)
        map.SetUnicode(static_cast<unsigned short>(cid), static_cast<unsigned short>(0x1F + cid));
    // Mappings are set by CID, not by code. Lead byte 0x81 gives CID 100 and 0x9F gives 100 +
    // 0x1E00 = 7780, below the count of 0x3000 passed to Write. The writer has to turn CID 100
    // back into code 8140.
    for (int lead = 0x81; lead <= 0x9F; ++lead)
        map.SetUnicode(static_cast<unsigned short>(100 + lead * 256 + 0x40 - 0x8140),
                       static_cast<unsigned short>(0x4E00 + lead));
    map.Compact();
    const std::string s = Written(map, u"Adobe", nullptr, 0x3000);
    // Each code length gets its own code space, and the two-byte one is widened to whole blocks:
    // 8140 to 9FFC becomes 8100 to 9FFF.
    EXPECT_NE(s.find("2 begincodespacerange\n  <20> <7E>\n  <8100> <9FFF>\nendcodespacerange\n"), std::string::npos)
        << s;
    EXPECT_NE(s.find("<20> <7E> <0020>\n"), std::string::npos) << s;
    EXPECT_NE(s.find("<8140> <8140> <4E81>\n"), std::string::npos) << s;
}

// A stream that refuses every byte.
class CFullStream : public BSE::CMemoryStream {
public:
    std::size_t Write(const unsigned char*, std::size_t) override { return 0; }
};

TEST(ToUnicodeWriter, Failures) {
    CToUnicode none(nullptr);
    BSE::CObjectPtr<BSE::CMemoryStream> out(new BSE::CMemoryStream());
    EXPECT_FALSE(none.Write(out.Get(), U16(u"Adobe"), nullptr, 0, false)) << "no base encoding";
    auto enc = IdentityH();
    CToUnicode map(enc.get());
    EXPECT_TRUE(map.Write(nullptr, U16(u"Adobe"), nullptr, 0, false)) << "a null stream asks whether it could";
    BSE::CObjectPtr<BSE::CMemoryStream> full(new CFullStream());
    EXPECT_FALSE(map.Write(full.Get(), U16(u"Adobe"), nullptr, 0, false)) << "the stream reported an error";
}

} // namespace
