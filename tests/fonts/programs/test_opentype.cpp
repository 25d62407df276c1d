// The OpenType program: widths and the character map against fontTools, how its two
// parts share the operations, writing it back, and Clone.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sstream>

#include "fonts/programs/opentypeprogram.h"
#include "streams/memorystream.h"
#include "truetype_test_util.h"

namespace {

using PDF::CFontProgramOpenType;

// The first font has glyph names and the second is CID-keyed and packed in a collection, so the
// tests meet both kinds of CFF outlines.
const char* const kNimbus = "/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf";
const char* const kCJK = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc";

// Lets a test parse bytes it has written or altered itself; null means that the program refused
// them.
std::unique_ptr<CFontProgramOpenType> ReadBytes(const std::string& bytes) {
    BSE::CObjectPtr<BSE::CMemoryStream> memory(new BSE::CMemoryStream(bytes.data(), bytes.size()));
    auto p = std::make_unique<CFontProgramOpenType>();
    BSE::CObjectPtr<BSE::CBufferedInputStream> in(new BSE::CBufferedInputStream(memory.Get(), true));
    if (!p->Read(in.Get(), nullptr, true))
        return nullptr;
    return p;
}

// A file that cannot be opened gives an empty string and no error, so callers should check the
// size before they index into it.
std::string FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Every width (hmtx) and every BMP code of fontTools' best cmap.
void CompareWithFontTools(CFontProgramOpenType& p, const std::string& path, int member) {
    // The script's lines start with a letter: W for a glyph and its width, U for a code and its
    // glyph. The member number picks the face in a collection and is 0 for a plain font.
    std::istringstream oracle(truetypetest::Shell("/usr/bin/python3 '" PDFA_TEST_SOURCE_DIR "/truetype_oracle.py' '" +
                                                  path + "' " + std::to_string(member)));
    const double* widths = p.GetWidths();
    ASSERT_NE(widths, nullptr);
    std::vector<unsigned short> codes;
    std::vector<int> glyphs;
    std::string kind;
    // Reporting stops after five differences, so that one systematic error does not print
    // thousands of lines.
    int widthLines = 0, failures = 0;
    while (oracle >> kind && failures < 5) {
        if (kind == "W") {
            int g;
            double w;
            oracle >> g >> w;
            // The index comes from outside the program, so it is checked before it is used on the
            // width array.
            ASSERT_LT(g, p.GetGlyphCount());
            ++widthLines;
            if (std::abs(widths[g] - w) > 1e-6) {
                ADD_FAILURE() << "width of glyph " << g << ": " << widths[g] << ", fontTools " << w;
                ++failures;
            }
        } else if (kind == "U") {
            unsigned code;
            int g;
            oracle >> code >> g;
            codes.push_back(static_cast<unsigned short>(code));
            glyphs.push_back(g);
        } else {
            std::string rest;
            // Skips the remainder of an unknown line, so that the next word read is again the
            // start of a line.
            std::getline(oracle, rest);
        }
    }
    EXPECT_EQ(widthLines, p.GetGlyphCount());
    // Guards against an oracle that failed or printed no codes, in which case the loop below would
    // pass without comparing anything.
    ASSERT_GT(codes.size(), 100u);
    // All codes go into one request, and the answer is parallel to them: map[i] belongs to
    // codes[i].
    const unsigned short* map = p.GetUnicodeToGlyphMap(static_cast<int>(codes.size()), codes.data());
    ASSERT_NE(map, nullptr);
    for (std::size_t i = 0; i < codes.size() && failures < 5; ++i)
        if (map[i] != glyphs[i]) {
            ADD_FAILURE() << "U+" << std::hex << codes[i] << std::dec << ": " << map[i] << ", fontTools " << glyphs[i];
            ++failures;
        }
}

TEST(OpenTypeProgram, AgreesWithFontTools) {
    auto nimbus = truetypetest::ReadFile<CFontProgramOpenType>(kNimbus);
    ASSERT_NE(nimbus, nullptr);
    EXPECT_EQ(nimbus->GetOutlineFormat(), 3);
    EXPECT_FALSE(nimbus->IsCIDFont());
    EXPECT_EQ(nimbus->GetGlyphCount(), nimbus->GetOutlinePart().GetGlyphCount());
    CompareWithFontTools(*nimbus, kNimbus, 0);

    // The face of the collection is chosen by its name here but by number for fontTools, so "Noto
    // Sans CJK KR" and member 1 have to be the same face.
    const std::u16string kr = u"Noto Sans CJK KR";
    auto cjk = truetypetest::ReadFile<CFontProgramOpenType>(kCJK, reinterpret_cast<const unsigned short*>(kr.c_str()));
    ASSERT_NE(cjk, nullptr);
    EXPECT_TRUE(cjk->IsCIDFont());
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(cjk->GetFontName())), u"NotoSansCJKkr-Regular");
    CompareWithFontTools(*cjk, kCJK, 1);
}

TEST(OpenTypeProgram, PartsShareTheOperations) {
    auto p = truetypetest::ReadFile<CFontProgramOpenType>(kNimbus);
    ASSERT_NE(p, nullptr);
    // The table part's hmtx covers every glyph: its widths are handed out.
    EXPECT_EQ(p->GetWidths(), p->GetTablePart().GetWidths());
    EXPECT_EQ(p->GetFontFileFormat(), 3);
    EXPECT_STREQ(p->GetFileNameFormat(), "fnt%d.otf");
    double box[4];
    ASSERT_TRUE(p->GetFontBBox(box));
    EXPECT_NE(p->GetAscent(), 0);

    // A code-to-glyph request and a Unicode request after it each give their own answer.
    const char* const* encoding = p->GetEncoding();
    ASSERT_NE(encoding, nullptr);
    const unsigned short* byCode = p->GetCodeToGlyphMap(256, false, encoding);
    ASSERT_NE(byCode, nullptr);
    // The glyph is copied out before the next request, so the test does not depend on the array
    // behind byCode surviving it.
    const unsigned short glyphOfA = byCode['A'];
    // B stands before A, so an answer given in code order instead of request order would be
    // noticed.
    const unsigned short unicodes[] = {0x42, 0x41};
    const unsigned short* byUnicode = p->GetUnicodeToGlyphMap(2, unicodes);
    ASSERT_NE(byUnicode, nullptr);
    EXPECT_EQ(byUnicode[1], glyphOfA);
    EXPECT_NE(byUnicode[0], glyphOfA);

    // Setters reach both parts.
    const std::u16string name = u"ABCDEF+Renamed";
    // Set once on the whole program, then read back from the outline part and the table part
    // separately.
    EXPECT_TRUE(p->SetFontName(reinterpret_cast<const unsigned short*>(name.c_str())));
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(p->GetOutlinePart().GetFontName())), name);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(p->GetTablePart().GetFontName())), name);

    // A duplicate refused by the outline part leaves the table part alone; one made
    // there is made in both.
    const int tables = p->GetTablePart().GetGlyphCount();
    // Code 0 with no name is refused, and the answer 0 reports it. If the table part had grown all
    // the same, the two parts would disagree on the number of glyphs.
    EXPECT_EQ(p->DuplicateGlyph(glyphOfA, 0, nullptr), 0);
    EXPECT_EQ(p->GetTablePart().GetGlyphCount(), tables);
    const int added = p->DuplicateGlyph(glyphOfA, 0xE0, nullptr);
    // The new glyph is appended, so its index equals the old glyph count.
    EXPECT_EQ(added, tables);
    EXPECT_EQ(p->GetTablePart().GetGlyphCount(), tables + 1);
    EXPECT_EQ(p->GetGlyphCount(), tables + 1);
}

TEST(OpenTypeProgram, WrittenFontReadsBack) {
    auto p = truetypetest::ReadFile<CFontProgramOpenType>(kNimbus);
    ASSERT_NE(p, nullptr);
    unsigned char* usage = p->GetBuffer();
    ASSERT_NE(usage, nullptr);
    const unsigned short text[] = {'H', 'i'};
    // These are glyph numbers of the full font; subsetting renumbers the glyphs, which is why the
    // map is asked for again after reading back.
    const unsigned short* map = p->GetUnicodeToGlyphMap(2, text);
    ASSERT_NE(map, nullptr);
    usage[map[0]] = usage[map[1]] = 1;
    EXPECT_TRUE(p->CompleteSubset());
    // The test marked two glyphs; CompleteSubset has added the third by itself.
    EXPECT_EQ(usage[0], 1); // .notdef
    EXPECT_TRUE(p->Subset(2));
    // .notdef, H and i remain, and both parts must have dropped the others, or hmtx and CFF would
    // not match in the written file.
    EXPECT_EQ(p->GetGlyphCount(), 3);
    EXPECT_EQ(p->GetTablePart().GetGlyphCount(), 3);
    const std::string bytes = programtest::WriteProgram(*p);
    // "OTTO" is the signature of an sfnt file with CFF outlines; a TrueType one begins
    // differently.
    ASSERT_EQ(bytes.compare(0, 4, "OTTO"), 0);
    auto back = ReadBytes(bytes);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->GetGlyphCount(), 3);
    const unsigned short* again = back->GetUnicodeToGlyphMap(2, text);
    ASSERT_NE(again, nullptr);
    // The order of the full font is kept without gaps: after .notdef at 0 come H at 1 and i at 2.
    EXPECT_EQ(again[0], 1);
    EXPECT_EQ(again[1], 2);
    EXPECT_DOUBLE_EQ(back->GetWidths()[1], p->GetWidths()[1]);
}

TEST(OpenTypeProgram, CFFTableBytesServeEachWriteAlone) {
    auto p = truetypetest::ReadFile<CFontProgramOpenType>(kNimbus);
    ASSERT_NE(p, nullptr);
    // The pointer is kept across both writes, so the same table entry is seen before, between and
    // after them.
    const TTF::CTable* cff = p->GetTablePart().GetModel().GetTable(TTF::MakeTag("CFF "));
    ASSERT_NE(cff, nullptr);
    // The outline part holds the font: the table's bytes are made for a write and go after it,
    // so that a program is not held twice between writes.
    EXPECT_EQ(cff->m_nSize, 0u);
    const std::string first = programtest::WriteProgram(*p);
    EXPECT_EQ(cff->m_nSize, 0u);
    EXPECT_EQ(cff->m_pData, nullptr);
    const std::string second = programtest::WriteProgram(*p);
    // Two empty results would be equal as well, so the size is checked before the comparison.
    ASSERT_GT(first.size(), 1000u);
    // The second write has to produce the table bytes again from the outline part, with the same
    // result.
    EXPECT_EQ(first, second);
    auto back = ReadBytes(second);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->GetGlyphCount(), p->GetGlyphCount());
}

TEST(OpenTypeProgram, EmptyCFFTableReadsWithoutOutlines) {
    std::string bytes = FileBytes(kNimbus);
    ASSERT_GT(bytes.size(), 12u);
    // The table count is a big-endian 16-bit number at offset 4. The casts keep bytes above 127
    // from turning negative where char is signed.
    const int tables = (static_cast<unsigned char>(bytes[4]) << 8) | static_cast<unsigned char>(bytes[5]);
    bool found = false;
    for (int i = 0; i < tables; ++i) {
        // The directory starts at offset 12 and its records have 16 bytes: tag, checksum, offset
        // and length. The third record starts at 12 + 32 = 44 and has its length at 56.
        const std::size_t entry = 12 + 16 * static_cast<std::size_t>(i);
        if (bytes.compare(entry, 4, "CFF ") == 0) {
            // Sets the length to zero; the table stays listed, so it is present but empty.
            bytes.replace(entry + 12, 4, std::string(4, '\0'));
            found = true;
        }
    }
    ASSERT_TRUE(found);
    auto p = ReadBytes(bytes);
    ASSERT_NE(p, nullptr);
    // The font is accepted but reported as format 2 instead of the 3 of an intact one, and the
    // glyph count falls to 0 even though the other tables are untouched.
    EXPECT_EQ(p->GetOutlineFormat(), 2);
    EXPECT_EQ(p->GetGlyphCount(), 0);
    EXPECT_EQ(p->GetOutline(1, false), nullptr);
    EXPECT_EQ(p->GetBuffer(), nullptr);
}

TEST(OpenTypeProgram, CompleteSubsetRefusedWithVerticalOrigins) {
    auto p = truetypetest::ReadFile<CFontProgramOpenType>(kCJK);
    ASSERT_NE(p, nullptr);
    ASSERT_NE(p->GetTablePart().GetModel().GetTable(TTF::MakeTag("VORG")), nullptr);
    // Asked before GetBuffer has been called, so there are no marks to complete yet.
    EXPECT_FALSE(p->CompleteSubset()); // no buffer
    unsigned char* usage = p->GetBuffer();
    ASSERT_NE(usage, nullptr);
    usage[5] = 1;
    // Refused again although marks now exist, this time because of the VORG table. The marks must
    // stay as set: .notdef is not added, unlike in the test of the written font.
    EXPECT_FALSE(p->CompleteSubset());
    EXPECT_EQ(usage[0], 0);
    EXPECT_EQ(usage[5], 1);
}

TEST(OpenTypeProgram, NormalizeGivesIdentityCIDs) {
    auto p = truetypetest::ReadFile<CFontProgramOpenType>(kCJK);
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(p->Normalize());
    const auto& charset = p->GetOutlinePart().GetFont()->charset;
    // More than 1000 entries ensure that the loop looks at glyph 997 at least, and not just at
    // glyph 0, which would match in any font.
    ASSERT_GT(charset.size(), 1000u);
    // A sample in steps of 997 is compared, as the face has a great many glyphs.
    for (std::size_t g = 0; g < charset.size(); g += 997)
        EXPECT_EQ(charset[g], g);
}

TEST(OpenTypeProgram, CloneGivesTheOutlineProgram) {
    auto p = truetypetest::ReadFile<CFontProgramOpenType>(kNimbus);
    ASSERT_NE(p, nullptr);
    unsigned char* usage = p->GetBuffer();
    ASSERT_NE(usage, nullptr);
    // Scattered marks, so that a buffer copied with an offset or cleared for the clone would not
    // match.
    usage[0] = usage[7] = usage[40] = 1;
    std::unique_ptr<PDF::CFontProgram> clone(p->Clone());
    ASSERT_NE(clone, nullptr);
    // The clone is a bare CFF program without the OpenType tables around it.
    auto* cff = dynamic_cast<PDF::CFontProgramType1C*>(clone.get());
    ASSERT_NE(cff, nullptr);
    EXPECT_EQ(cff->GetGlyphCount(), p->GetGlyphCount());
    // Fatal, because the loop below reads both buffers up to this length.
    ASSERT_EQ(cff->GetBufferLength(), p->GetBufferLength());
    const unsigned char* copied = cff->GetBuffer();
    for (int g = 0; g < cff->GetBufferLength(); ++g)
        EXPECT_EQ(copied[g], usage[g]) << g;

    // Without CFF outlines the clone is a TrueType program of the tables.
    std::string bytes = FileBytes(kNimbus);
    const int tables = (static_cast<unsigned char>(bytes[4]) << 8) | static_cast<unsigned char>(bytes[5]);
    for (int i = 0; i < tables; ++i) {
        const std::size_t entry = 12 + 16 * static_cast<std::size_t>(i);
        if (bytes.compare(entry, 4, "CFF ") == 0)
            bytes.replace(entry + 12, 4, std::string(4, '\0'));
    }
    auto bare = ReadBytes(bytes);
    ASSERT_NE(bare, nullptr);
    std::unique_ptr<PDF::CFontProgram> tables2(bare->Clone());
    // The tables alone have no glyph data: a TrueType program, or none when it cannot
    // be read as one; never a program of another kind.
    if (tables2 != nullptr) {
        EXPECT_NE(dynamic_cast<PDF::CFontProgramTrueType*>(tables2.get()), nullptr);
    }
    // Making a TrueType program from the tables must not alter the source, which still carries the
    // OpenType version.
    EXPECT_EQ(bare->GetTablePart().GetModel().m_nSfntVersion, TTF::CTTF::kVersionOpenType);
}

} // namespace
