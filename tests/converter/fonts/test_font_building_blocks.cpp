// The font references' tables and the CIDSet and CIDToGIDMap data generators.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <vector>

#include "../../common/testregex.h"
#include "../../pdf/document/document_test_util.h"
#include "converter/fonts/cidstreams.h"
#include "converter/fonts/fontref.h"
#include "fonts/programs/fontprogram.h"
#include "streams/filestream.h"
#include "text/cmaps/tounicode.h"
#include "text/fonts/font.h"

namespace fontblocks {

using Bytes = std::vector<unsigned char>;

// Reads a generator to its end with a buffer of the given size.
Bytes ReadInPieces(BSE::CDecodeFilter* pStream, size_t nPiece) {
    Bytes out;
    std::vector<unsigned char> buffer(nPiece);
    // A read of 0 bytes is taken as the end. The bound stops a generator that never returns 0, so
    // it fails the byte comparison instead of hanging the run.
    for (int guard = 0; guard < 100000; ++guard) {
        const size_t n = pStream->Read(buffer.data(), buffer.size());
        if (n == 0)
            break;
        // Only the n bytes just read are taken: after a short read the rest of the buffer still
        // holds bytes of an earlier one.
        out.insert(out.end(), buffer.begin(), buffer.begin() + static_cast<long>(n));
    }
    return out;
}

// One row for the CIDSet generator: a presence table and what it must become. The bits run from
// the high end of each byte, so CIDs 0 and 4 give 0x80 + 0x08 = 0x88.
struct SCIDSetCase {
    // One entry per CID, nonzero where the CID is present.
    std::vector<unsigned char> table;
    // The highest present CID plus one, not the table's size, and at least 1 because CID 0 counts
    // as present. The byte length follows from it, rounded up: 5 gives 1 byte, 9 gives 2, 17 gives
    // 3.
    int count;
    Bytes bytes;
};

TEST(FontCIDStreams, CIDSetBitsWholeAndInPieces) {
    const SCIDSetCase cases[] = {
        // Trailing absent CIDs are not written; CID 0 always present.
        {{1, 0, 0, 0, 1, 0, 0, 0, 0, 0}, 5, {0x88}},
        {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 1, {0x80}},
        {{1, 1, 1, 1, 1, 1, 1, 1, 1}, 9, {0xFF, 0x80}},
        {{0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}, 17, {0xC0, 0x00, 0x80}},
        {{0}, 1, {0x80}},
    };
    for (const SCIDSetCase& c : cases) {
        // Pieces of 1 and 2 bytes make the longer rows continue over several reads, which shows
        // that the generator keeps its place; 4096 takes each row in one read.
        for (size_t piece : {size_t(1), size_t(2), size_t(4096)}) {
            BSE::CObjectPtr<PDF::CCIDSetStream> pStream(
                new PDF::CCIDSetStream(static_cast<int>(c.table.size()), c.table.data()));
            EXPECT_TRUE(pStream->IsValid());
            EXPECT_EQ(pStream->GetCount(), c.count);
            EXPECT_EQ(pStream->GetLength(), static_cast<int64_t>(c.bytes.size()));
            EXPECT_EQ(ReadInPieces(pStream.Get(), piece), c.bytes) << "piece " << piece;
            EXPECT_TRUE(pStream->IsEndOfData());
        }
    }
    // A positive count does not make the stream valid when there is no table behind it.
    BSE::CObjectPtr<PDF::CCIDSetStream> pNull(new PDF::CCIDSetStream(4, nullptr));
    EXPECT_FALSE(pNull->IsValid());
}

TEST(FontCIDStreams, CIDToGIDMapBigEndianWithUnmappedAsGlyphZero) {
    // 0xFFFF marks a CID without a glyph and must come out as glyph 0, not as the bytes FF FF.
    const unsigned short table[] = {0x1234, 0xFFFF, 0x0001, 0xABCD};
    const Bytes expected = {0x12, 0x34, 0x00, 0x00, 0x00, 0x01, 0xAB, 0xCD};
    // The odd sizes check that an entry of two bytes is never split between reads. A piece of 1 is
    // left out: such a read returns 0, which ReadInPieces would take as the end.
    for (size_t piece : {size_t(2), size_t(3), size_t(5), size_t(8192)}) {
        BSE::CObjectPtr<PDF::CCIDToGIDStream> pStream(new PDF::CCIDToGIDStream(4, table));
        EXPECT_EQ(pStream->GetLength(), 8);
        EXPECT_EQ(ReadInPieces(pStream.Get(), piece), expected) << "piece " << piece;
        EXPECT_TRUE(pStream->IsEndOfData());
    }
    // A buffer of one byte reads nothing and does not end the data.
    BSE::CObjectPtr<PDF::CCIDToGIDStream> pStream(new PDF::CCIDToGIDStream(4, table));
    // The value is a marker: it must still be there after the read, since nothing may be written
    // when no whole entry fits.
    unsigned char one = 0x55;
    EXPECT_EQ(pStream->Read(&one, 1), 0u);
    EXPECT_FALSE(pStream->IsEndOfData());
    EXPECT_EQ(one, 0x55);
    // Reset after a partial read starts again at CID 0.
    unsigned char three[3];
    EXPECT_EQ(pStream->Read(three, 3), 2u);
    // The second entry is the unmapped one, so this read yields 00 00 and overwrites the 0x12 that
    // the first read left in three[0].
    EXPECT_EQ(pStream->Read(three, 3), 2u);
    EXPECT_EQ(three[0], 0x00);
    EXPECT_TRUE(pStream->Reset());
    EXPECT_EQ(ReadInPieces(pStream.Get(), 4), expected);
    // No entries: invalid and empty.
    BSE::CObjectPtr<PDF::CCIDToGIDStream> pEmpty(new PDF::CCIDToGIDStream(0, table));
    EXPECT_FALSE(pEmpty->IsValid());
    EXPECT_EQ(pEmpty->GetLength(), 0);
    unsigned char buffer[4];
    EXPECT_EQ(pEmpty->Read(buffer, 4), 0u);
}

TEST(FontCIDStreams, BlockSizeIsTheLengthAtMost8192) {
    // 10000 entries of two bytes are 20000 bytes, well over the 8192 limit; three entries are 6
    // bytes, below it.
    std::vector<unsigned short> glyphs(10000, 7);
    BSE::CObjectPtr<PDF::CCIDToGIDStream> pLarge(new PDF::CCIDToGIDStream(10000, glyphs.data()));
    EXPECT_EQ(pLarge->GetBlockSize(), 8192u);
    BSE::CObjectPtr<PDF::CCIDToGIDStream> pSmall(new PDF::CCIDToGIDStream(3, glyphs.data()));
    EXPECT_EQ(pSmall->GetBlockSize(), 6u);
    // A large table is produced a buffer at a time, never more than asked for.
    unsigned char buffer[100];
    EXPECT_EQ(pLarge->Read(buffer, sizeof buffer), 100u);
    // The position counts bytes, not entries: 100 after 50 entries.
    EXPECT_EQ(pLarge->Tell(), 100);
}

TEST(FontUnicode, IsRealUnicodeTable) {
    struct SCase {
        unsigned int unit;
        int code;
        bool real;
    };
    // A private use value whose low byte repeats the code tells nothing about the character:
    // U+F041 under code 65 (0x41) is not real, while U+F141 under code 66 is. Surrogates, values
    // below 0x20 and the specials U+FEFF, U+FFF9 and U+FFFD are refused under the codes given,
    // with U+FFF8 as the accepted neighbour.
    const SCase cases[] = {
        {0x0041, 65, true},  {0xF041, 65, false}, {0xE041, 65, false}, {0xF141, 65, false},
        {0xF241, 65, false}, {0xF141, 66, true},  {0xE041, 66, true},  {0xFEFF, 1, false},
        {0xFFFD, 1, false},  {0xFFF9, 1, false},  {0xFFF8, 1, true},   {0xD800, 1, false},
        {0xDFFF, 1, false},  {0x0020, 32, true},  {0x001F, 31, false}, {0x0000, 0, false},
        {0x00E9, 233, true},
    };
    for (const SCase& c : cases)
        EXPECT_EQ(PDF::IsRealUnicode(c.unit, c.code), c.real) << std::hex << c.unit << " code " << c.code;
}

TEST(FontRefs, EnableRemapKeepsTheFirstTableAndRenewsAfterOff) {
    PDF::CFontRef ref;
    // The count has to be set before EnableRemap, which sizes the identity table by it: 4 codes
    // give 0 to 3.
    ref.m_nCodeCount = 4;
    ref.EnableRemap(true);
    ASSERT_EQ(ref.GetRemapTable(), (std::vector<int32_t>{0, 1, 2, 3}));
    // The changed entry is the witness: it must survive a second EnableRemap(true) and be gone
    // once the table was switched off and made anew.
    ref.Own().m_remap[2] = 9;
    ref.EnableRemap(true);
    EXPECT_EQ(ref.GetRemapTable()[2], 9);
    ref.EnableRemap(false);
    EXPECT_TRUE(ref.GetRemapTable().empty());
    EXPECT_EQ(ref.m_bRemap, 0);
    ref.EnableRemap(true);
    EXPECT_EQ(ref.GetRemapTable()[2], 2);
    // A code past the table's four entries maps to itself.
    EXPECT_EQ(ref.Remap(7), 7);
}

TEST(FontRefs, DescriptorReferenceStartsAsOwnDesign) {
    PDF::CFontDescRef desc;
    EXPECT_EQ(desc.m_bOwnDesign, 1);
    EXPECT_EQ(desc.m_pProgram, nullptr);
    EXPECT_EQ(desc.m_nCIDToGIDMapState, 0);
    PDF::CFontRef ref;
    EXPECT_EQ(ref.m_pDescRef, nullptr);
    EXPECT_EQ(ref.m_bTextDropped, 0);
    // Without a glyph map the code itself is the glyph index.
    EXPECT_EQ(ref.GetGlyph(5), 5u);
}

// A document with simple fonts (objects 3 on).
struct SFontDoc {
    // The font objects are installed once the document is open, and before Font() first asks it
    // for a font.
    explicit SFontDoc(const std::vector<std::string>& fonts) : m_opened(Pdf(fonts)) { PDF::InstallFontObjects(); }
    static std::string Pdf(const std::vector<std::string>& fonts) {
        std::vector<std::string> bodies = {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [] /Count 0 >>"};
        // Objects are numbered by their place in the list, from 1. The catalog and the page tree
        // take 1 and 2, so the first font given is object 3.
        bodies.insert(bodies.end(), fonts.begin(), fonts.end());
        return readertest::MakePdf(bodies);
    }
    PDF::CFont* Font(int n) { return m_opened->GetFont(m_opened->GetFile()->GetObject(n, 0)); }
    doctest::SOpened m_opened;
};

const char* const kHelvetica =
    "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>";

TEST(FontRefs, RemapCodeMarksUsedCodesAndKeepsTheFontsTable) {
    SFontDoc doc({kHelvetica});
    PDF::CFont* pFont = doc.Font(3);
    ASSERT_NE(pFont, nullptr);
    CCodeSet& fontUsed = pFont->GetUsedCodes();
    // Marked in the font itself, so that dropping the code in the reference can be told from
    // clearing it in the font.
    fontUsed.Set(5);
    std::unique_ptr<PDF::CFontRef> pRef = PDF::MakeFontRef(pFont);
    ASSERT_EQ(pRef->m_nCodeCount, 256);
    // The same code: nothing changes, no table is made.
    PDF::RemapCode(pRef.get(), pFont, 5, 5);
    EXPECT_TRUE(pRef->GetRemapTable().empty());
    // Dropping: the identity table first, the code unused, the font's own table untouched.
    PDF::RemapCode(pRef.get(), pFont, 5, -1);
    ASSERT_EQ(pRef->GetRemapTable().size(), 256u);
    // -1 stands for a dropped code; the other entries keep their identity values.
    EXPECT_EQ(pRef->GetRemapTable()[5], -1);
    EXPECT_EQ(pRef->GetRemapTable()[6], 6);
    EXPECT_FALSE(pRef->IsUsed(5));
    EXPECT_TRUE(fontUsed.Test(5));
    // Moving code 65 to 200 marks 200 used and gives 200 the text of the encoding there.
    pRef->m_pUsedCodes->Set(65);
    // The used mark moves with the code, which is why 65 is marked first: afterwards 200 is used
    // and 65 is not.
    PDF::RemapCode(pRef.get(), pFont, 65, 200);
    EXPECT_TRUE(pRef->IsUsed(200));
    EXPECT_FALSE(pRef->IsUsed(65));
    EXPECT_EQ(pRef->Remap(65), 200);
}

TEST(FontRefs, EqualGlyphMapsAreSharedUntilOneChanges) {
    SFontDoc doc({kHelvetica});
    PDF::CFont* pFont = doc.Font(3);
    ASSERT_NE(pFont, nullptr);
    std::vector<unsigned short> map(256);
    // Each code maps to the glyph after it, so a lookup through the map (65 gives 66) differs from
    // the identity answer of a reference without one.
    for (size_t c = 0; c < map.size(); ++c)
        map[c] = static_cast<unsigned short>(c + 1);
    std::unique_ptr<PDF::CFontRef> a = PDF::MakeFontRef(pFont);
    std::unique_ptr<PDF::CFontRef> b = PDF::MakeFontRef(pFont);
    PDF::ShareGlyphMap(a.get(), map.data(), map.size());
    PDF::ShareGlyphMap(b.get(), map.data(), map.size());
    EXPECT_EQ(a->m_pGlyphMap, b->m_pGlyphMap);
    // The shared map is a copy, not the caller's array, so it does not depend on the caller
    // keeping that array.
    EXPECT_NE(a->m_pGlyphMap, map.data());
    EXPECT_EQ(a->GetGlyph(65), 66u);
    // A reference that grows its tables takes a map of its own; the other keeps the shared one.
    PDF::GrowCodeTables(a.get(), pFont, 300);
    EXPECT_NE(a->m_pGlyphMap, b->m_pGlyphMap);
    EXPECT_EQ(a->GetGlyph(65), 66u);
    // The codes added by growing map to 0xFFFF, no glyph, and not to their own number.
    EXPECT_EQ(a->GetGlyph(299), 0xFFFFu);
    EXPECT_EQ(b->GetGlyph(255), 256u);
    // Without values the shared map maps nothing; the last holder gives a map back.
    std::unique_ptr<PDF::CFontRef> c = PDF::MakeFontRef(pFont);
    PDF::ShareGlyphMap(c.get(), nullptr, 4);
    EXPECT_EQ(c->GetGlyph(3), 0xFFFFu);
    // The reference a already left the shared map when it grew, so b is its last holder here.
    // Sharing the same values again afterwards must give a working map and not the released one.
    b.reset();
    c.reset();
    std::unique_ptr<PDF::CFontRef> d = PDF::MakeFontRef(pFont);
    PDF::ShareGlyphMap(d.get(), map.data(), map.size());
    EXPECT_EQ(d->GetGlyph(0), 1u);
}

TEST(FontRefs, GrowCodeTablesExtendsEveryTable) {
    SFontDoc doc({kHelvetica});
    PDF::CFont* pFont = doc.Font(3);
    ASSERT_NE(pFont, nullptr);
    std::unique_ptr<PDF::CFontRef> pRef = PDF::MakeFontRef(pFont);
    // Each table gets values that differ from what growing fills in, so kept and added entries can
    // be told apart.
    BSE::CCompactVector<unsigned short> map;
    map.assign(256, 3);
    PDF::SetOwnedMap(pRef.get(), std::move(map));
    pRef->Own().m_widthCorrections.assign(256, 1);
    pRef->EnableRemap(true);
    pRef->Own().m_remap[10] = 11;
    // Each table has its own filler for codes 256 to 299: 0xFFFF for the glyph map, 0 for the
    // width corrections, the code itself for the remap table.
    PDF::GrowCodeTables(pRef.get(), pFont, 300);
    EXPECT_EQ(pRef->m_nCodeCount, 300);
    EXPECT_EQ(pRef->GetGlyph(255), 3u);
    EXPECT_EQ(pRef->GetGlyph(299), 0xFFFFu);
    EXPECT_EQ(pRef->GetWidthCorrections().size(), 300u);
    EXPECT_EQ(pRef->GetWidthCorrections()[299], 0);
    EXPECT_EQ(pRef->GetRemapTable()[10], 11);
    EXPECT_EQ(pRef->GetRemapTable()[299], 299);
    EXPECT_FALSE(pRef->IsUsed(299));
    pRef->m_pUsedCodes->Set(299);
    EXPECT_TRUE(pRef->IsUsed(299));
    // A smaller count changes nothing.
    PDF::GrowCodeTables(pRef.get(), pFont, 100);
    EXPECT_EQ(pRef->m_nCodeCount, 300);
}

TEST(FontRefs, UnicodeLookupsPreferTheReferencesOwnMappings) {
    SFontDoc doc({kHelvetica});
    PDF::CFont* pFont = doc.Font(3);
    ASSERT_NE(pFont, nullptr);
    // Without a reference: the font's own answers.
    EXPECT_EQ(PDF::GetEncoding(nullptr, pFont), pFont->GetEncoding());
    EXPECT_EQ(PDF::GetToUnicode(nullptr, pFont), pFont->GetToUnicode());
    std::unique_ptr<PDF::CFontRef> pRef = PDF::MakeFontRef(pFont);
    PDF::CToUnicode* pOwn = PDF::GetOrCreateToUnicode(pRef.get(), pFont);
    EXPECT_EQ(pOwn, pFont->GetOrCreateToUnicode());
    // The guess is asked for once, also when it is null.
    const PDF::IToUnicode* pFirst = PDF::GetUnicodeMapping(pRef.get(), pFont);
    // The flag records that the guess was asked for, apart from its result; a null guess could not
    // show that by itself.
    EXPECT_EQ(pRef->m_bGuessComputed, 1);
    PDF::CToUnicodeGuesser* pGuess = pRef->GetGuess();
    EXPECT_EQ(PDF::GetUnicodeMapping(pRef.get(), pFont), pFirst);
    EXPECT_EQ(pRef->GetGuess(), pGuess);
}

TEST(FontKeys, KeyOfNumberAndDigestTable) {
    // By their place in the list the fonts are objects 3, 4 and 5 and the descriptor is 6, the
    // number both fonts refer to. Fonts 4 and 5 differ in their encoding alone, so only that can
    // make their keys differ.
    SFontDoc doc({kHelvetica,
                  "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding /FirstChar 65 "
                  "/LastChar 66 /Widths [500 600] /FontDescriptor 6 0 R >>",
                  "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /MacRomanEncoding /FirstChar 65 "
                  "/LastChar 66 /Widths [500 600] /FontDescriptor 6 0 R >>",
                  "<< /Type /FontDescriptor /FontName /Helvetica /Flags 32 >>"});
    char a[64], b[64], c[64];
    PDF::CFont* pA = doc.Font(4);
    PDF::CFont* pB = doc.Font(5);
    ASSERT_TRUE(pA != nullptr && pB != nullptr);
    ASSERT_TRUE(PDF::GetFontKey(a, 64, pA, pA->GetFontDescriptor()));
    ASSERT_TRUE(PDF::GetFontKey(b, 64, pB, pB->GetFontDescriptor()));
    const std::string keyA = a, keyB = b;
    // The key is the descriptor's object number, a hyphen and 32 hexadecimal digits.
    EXPECT_EQ(keyA.size(), 2u + 32u) << keyA;
    EXPECT_EQ(keyA.substr(0, 2), "6-");
    EXPECT_TRUE(testregex::Match(keyA, "6-[0-9A-F]{32}")) << keyA;
    // Another encoding, another key; the same font again, the same key.
    EXPECT_NE(keyA, keyB);
    ASSERT_TRUE(PDF::GetFontKey(c, 64, pA, pA->GetFontDescriptor()));
    EXPECT_EQ(keyA, std::string(c));
    // A short buffer takes as many digits as fit; no descriptor gives number 0.
    ASSERT_TRUE(PDF::GetFontKey(c, 10, pA, nullptr));
    // Ten bytes hold nine characters and the closing null: "0-" and seven digits. They equal the
    // first digits of the key made with the descriptor, so here only the number in front changes.
    EXPECT_EQ(std::string(c), "0-" + keyA.substr(2, 7));
}

} // namespace fontblocks

namespace fontblocks {

struct SGlyphCidCase {
    const char* what;
    // The glyph of each code, indexed by code.
    std::vector<unsigned short> map; // empty: identity
    int codes;
    int glyphs;
    std::vector<unsigned char> used; // empty: no used table
    // False when no table can give every shown code its own glyph, as when two shown codes share
    // one.
    bool ok;
    // The CID given to each glyph, indexed by glyph: the reverse direction of map.
    std::vector<unsigned short> cids;
};

TEST(FontProgramForms, GlyphCidsTable) {
    // A glyph takes the code that shows it as its CID, and the rest take free CIDs in rising
    // order. With the map {0, 3} and 5 glyphs, glyph 0 gets 0, glyph 3 gets 1, and glyphs 1, 2 and
    // 4 get 2, 3 and 4. A shown code that reaches no glyph stays reserved, so that it does not
    // start to show one.
    const SGlyphCidCase cases[] = {
        {"identity map", {}, 3, 3, {1, 1, 1}, true, {0, 1, 2}},
        {"unreached glyphs take free CIDs", {0, 3}, 2, 5, {1, 1}, true, {0, 2, 3, 1, 4}},
        {"a shown code wins over an unshown one", {0, 2, 2}, 3, 3, {1, 0, 1}, true, {0, 1, 2}},
        {"an unshown code keeps out of a shown one's glyph", {0, 2, 2}, 3, 3, {1, 1, 0}, true, {0, 2, 1}},
        {"two shown codes on one glyph", {0, 2, 2}, 3, 3, {1, 1, 1}, false, {}},
        {"no used table and a shared glyph", {0, 1, 1}, 3, 2, {}, false, {}},
        {"codes beyond the program; shown codes are not reused", {0, 9, 9}, 3, 3, {1, 1, 1}, true, {0, 3, 4}},
        {"given CIDs are not reused", {0, 1, 2, 3}, 4, 6, {1, 1, 0, 1}, true, {0, 1, 2, 3, 4, 5}},
        {"free CIDs skip shown codes", {5, 6, 7, 8}, 4, 9, {0, 0, 1, 0}, true, {4, 5, 6, 7, 8, 0, 1, 2, 3}},
    };
    for (const SGlyphCidCase& c : cases) {
        SCOPED_TRACE(c.what);
        CCodeSet used(static_cast<int>(c.used.size()));
        for (size_t i = 0; i < c.used.size(); ++i)
            if (c.used[i] != 0)
                used.Set(static_cast<int>(i));
        std::vector<unsigned short> cids;
        const bool ok = PDF::BuildGlyphCids(c.map.empty() ? nullptr : c.map.data(), c.codes, c.glyphs,
                                            c.used.empty() ? nullptr : &used, cids);
        EXPECT_EQ(ok, c.ok);
        // After a failed build the contents of cids are not part of what is checked.
        if (ok && c.ok)
            EXPECT_EQ(cids, c.cids);
    }
    // CIDs run out above 65534.
    std::vector<unsigned short> cids;
    std::vector<unsigned short> map(1, 0);
    // One code serves glyph 0; the other 69999 glyphs would each need a free CID, more than there
    // are.
    EXPECT_FALSE(PDF::BuildGlyphCids(map.data(), 1, 70000, nullptr, cids));
}

TEST(FontProgramForms, ExtractCFFTable) {
    const char* const kOtf = "/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf";
    const char* const kTtf = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    if (!std::filesystem::exists(kOtf) || !std::filesystem::exists(kTtf))
        GTEST_SKIP() << "fonts not installed";
    auto load = [](const char* path) {
        BSE::CObjectPtr<BSE::IBasicStream<unsigned char>> pData(new BSE::CFileStream(path, BSE::CFileStream::eRead, nullptr));
        return std::unique_ptr<PDF::CFontProgram>(PDF::CFontProgram::Create(pData.Get(), nullptr, false));
    };
    const std::string type0 =
        "<< /Type /Font /Subtype /Type0 /BaseFont /NimbusSans-Regular /Encoding /Identity-H /DescendantFonts [5 0 R] >>";
    const std::string cid =
        "<< /Type /Font /Subtype /CIDFontType0 /BaseFont /NimbusSans-Regular "
        "/CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> /DW 1000 >>";
    // The order matters: the simple font becomes object 3, the composite one 4 and its CIDFont 5,
    // the number written in type0's DescendantFonts.
    SFontDoc doc({kHelvetica, type0, cid});
    PDF::CFont* pSimple = doc.Font(3);
    PDF::CFont* pComposite = doc.Font(4);
    ASSERT_NE(pSimple, nullptr);
    ASSERT_NE(pComposite, nullptr);
    auto pOtf = load(kOtf);
    auto pTtf = load(kTtf);
    ASSERT_TRUE(pOtf && pTtf);
    // Simple font: the bare CFF, name-keyed, with every glyph.
    std::unique_ptr<PDF::CFontProgram> pCFF(PDF::ExtractCFF(pOtf.get(), pSimple, 256, nullptr));
    ASSERT_TRUE(pCFF);
    EXPECT_EQ(pCFF->GetOutlineFormat(), 3);
    EXPECT_FALSE(pCFF->IsCIDFont());
    // No glyph may be lost on the way from the OpenType program to the bare table.
    EXPECT_EQ(pCFF->GetGlyphCount(), pOtf->GetGlyphCount());
    // Not an OpenType program; a composite font whose codes mean no Unicode values.
    EXPECT_EQ(PDF::ExtractCFF(pTtf.get(), pSimple, 256, nullptr), nullptr);
    EXPECT_EQ(PDF::ExtractCFF(pOtf.get(), pComposite, 100, nullptr), nullptr);
    EXPECT_EQ(PDF::ExtractCFF(nullptr, pSimple, 256, nullptr), nullptr);
}

TEST(FontProgramForms, Type1ImportedAsCFF) {
    const char* const kPfb = "/usr/share/fonts/type1/urw-base35/NimbusSans-Regular.t1";
    if (!std::filesystem::exists(kPfb))
        GTEST_SKIP() << "fonts not installed";
    BSE::CObjectPtr<BSE::IBasicStream<unsigned char>> pData(new BSE::CFileStream(kPfb, BSE::CFileStream::eRead, nullptr));
    std::unique_ptr<PDF::CFontProgram> pType1(PDF::CFontProgram::Create(pData.Get(), nullptr, false));
    ASSERT_TRUE(pType1);
    // Checked first, since the conversion below is meant for a program of outline format 1; the
    // result has format 3.
    ASSERT_EQ(pType1->GetOutlineFormat(), 1);
    std::unique_ptr<PDF::CFontProgram> pCFF(PDF::ConvertType1ToCFF(pType1.get()));
    ASSERT_TRUE(pCFF);
    EXPECT_EQ(pCFF->GetOutlineFormat(), 3);
    EXPECT_EQ(pCFF->GetGlyphCount(), pType1->GetGlyphCount());
    // A program that is already CFF is not converted again: the answer is null, not a copy.
    EXPECT_EQ(PDF::ConvertType1ToCFF(pCFF.get()), nullptr);
}

} // namespace fontblocks
