// The Unicode decoder: the value kinds, ToUnicode CMaps with their parents, simple fonts
// by their encodings, CID-keyed fonts through the CID-to-Unicode tables with the CID
// system checks, and the bounds on UseCMap chains.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "doubles.h"
#include "text/cmapdecoding/unicodedecoder.h"

namespace {

using namespace cmapdecodingtest;
using DOC::CUnicodeDecoder;
using DOC::CUnicodeValue;

// Each test fills font doubles, loads a CUnicodeDecoder from them and compares the decoded UTF-16
// units, written as hex, with the expected ones. Decode checks a whole string, while DecodeOne
// also gives the bytes one code took, which tells a two-byte code without a value from two unknown
// single bytes. Load takes its mapping from a ToUnicode CMap, from a simple font's encoding, or
// from CIDs and the font's CID system, and the tests go through these sources in turn. Problems
// that Load reports are collected in a CRecordingContext.
std::string Decode(const CUnicodeDecoder& d, const std::string& hex) {
    const std::string b = Hex(hex);
    CUnicodeDecoder::CText out;
    d.DecodeString(reinterpret_cast<const unsigned char*>(b.data()), b.size(), out);
    return Units(out);
}

// Decodes one code: its text and the bytes it took.
std::pair<std::string, std::size_t> DecodeOne(const CUnicodeDecoder& d, const std::string& hex) {
    return DecodeFirst(d, Hex(hex));
}

// The callers keep their own CObjectPtr to the encoding while the font is in use, so several fonts
// or decoders can share one.
CObjectPtr<CTestCidFont> CidFont(DOC::ICmapEncoding* encoding, DOC::CCidSystemInfo info) {
    CObjectPtr<CTestCidFont> font(new CTestCidFont());
    font->m_pEncoding = encoding;
    font->m_info = std::move(info);
    return font;
}

// The font is local, so after the return the test holds no reference to it and decoding rests on
// what Load left in the decoder. An exception from Load passes through to the caller, with the
// decoder still usable for checks.
void LoadToUnicode(CUnicodeDecoder& d, const std::string& body, CRecordingContext* context = nullptr) {
    CObjectPtr<CTestCidFont> font(new CTestCidFont());
    font->m_pToUnicode = new CTestToUnicode(Program(body));
    d.Load(font.Get(), CUnicodeDecoder::kLenient, context);
}

TEST(UnicodeValue, KindsAndAdvancing) {
    // A single unit wraps at 16 bits: 0xFFFF + 2 gives 0x0001.
    EXPECT_EQ(CUnicodeValue::Unit(0xFFFF).Advance(2).GetUnit(), 0x0001);
    const CUnicodeValue pair = CUnicodeValue::Pair(0xD83D, 0xDE00);
    EXPECT_EQ(pair.GetHighSurrogate(), 0xD83D);
    EXPECT_EQ(pair.GetLowSurrogate(), 0xDE00);
    EXPECT_EQ(pair.Advance(1).GetLowSurrogate(), 0xDE01);
    EXPECT_EQ(pair.Advance(1).GetHighSurrogate(), 0xD83D);
    // No carry into the high surrogate.
    EXPECT_EQ(CUnicodeValue::Pair(0xD83D, 0xDFFF).Advance(1).GetHighSurrogate(), 0xD83D);
    const CUnicodeValue s = CUnicodeValue::String(300, 255);
    EXPECT_EQ(s.GetKind(), CUnicodeValue::eString);
    EXPECT_EQ(s.GetStringIndex(), 300u);
    // The delta of a string value wraps at 8 bits, 255 + 2 = 257 becoming 1, while the index 300
    // shows that the string number needs more than a byte.
    EXPECT_EQ(s.Advance(2).GetDelta(), 1u);
}

TEST(UnicodeDecoder, ToUnicodeMappings) {
    CUnicodeDecoder d;
    // A range advances the last unit of its destination by the distance from its first code. Code
    // 0042 gives 0061 + 1, 0101 moves the low surrogate from DE00 to DE01, and 0202 changes the
    // final 0043 of the string to 0045.
    LoadToUnicode(d, "1 begincodespacerange <0000> <FFFF> endcodespacerange\n"
                     "4 beginbfrange <0041> <0043> <0061>\n"
                     "<0100> <0102> <D83DDE00>\n"
                     "<0200> <0202> <004100420043>\n"
                     "<0300> <0301> <>\n"
                     "endbfrange\n"
                     "2 beginbfchar <0500> <00660069> <0501> <0058> endbfchar");
    EXPECT_EQ(Decode(d, "0042"), "0062");
    EXPECT_EQ(Decode(d, "0101"), "D83D DE01");
    EXPECT_EQ(Decode(d, "0200 0201 0202"), "0041 0042 0043 0041 0042 0044 0041 0042 0045");
    EXPECT_EQ(Decode(d, "0500"), "0066 0069");
    // An empty destination: no text.
    EXPECT_EQ(Decode(d, "0300 0501"), "0058");
    // An unmapped code of the code space: one U+FFFD for its two bytes.
    EXPECT_EQ(DecodeOne(d, "1234 0041"), std::make_pair(std::string("FFFD"), std::size_t(2)));
    // A single trailing byte: U+FFFD, and the string ends.
    EXPECT_EQ(Decode(d, "0041 00"), "0061 FFFD");
    // The three strings are the destination of the 0200 range, the empty one and the 0066 0069 of
    // code 0500. Single units and surrogate pairs take no string, and the codes of a range share
    // one.
    EXPECT_EQ(d.GetStringCount(), 3u);
}

TEST(UnicodeDecoder, ToUnicodeCodeLengthsComeFromTheCodeSpace) {
    CUnicodeDecoder d;
    // One-byte codes run from 00 to 80, two-byte codes from 8140 to 9FFC. A0 lies outside both and
    // appears only in the notdef line.
    LoadToUnicode(d, "2 begincodespacerange <00> <80> <8140> <9FFC> endcodespacerange\n"
                     "2 beginbfchar <41> <0041> <8150> <3042> endbfchar\n"
                     "1 beginnotdefrange <A0> <A0> 1 endnotdefrange");
    // Code 8151 is in the code space but has no value, so its two bytes give one U+FFFD together,
    // just as the single byte 42 does.
    EXPECT_EQ(Decode(d, "41 8150 42 8151"), "0041 3042 FFFD FFFD");
    EXPECT_EQ(DecodeOne(d, "8151").second, 2u);
    EXPECT_EQ(DecodeOne(d, "A0").second, 1u);
    // Outside the code space: one byte at a time.
    EXPECT_EQ(DecodeOne(d, "FF41").second, 1u);
}

TEST(UnicodeDecoder, CidLineInToUnicodeIsTakenAsUnit) {
    CUnicodeDecoder d;
    // The CID number is used as a UTF-16 unit: 65 is 0041, and code 22 is two further, 67 or 0043.
    LoadToUnicode(d, "1 begincidrange <20> <22> 65 endcidrange");
    EXPECT_EQ(Decode(d, "20 22"), "0041 0043");
}

TEST(UnicodeDecoder, ParserErrorKeepsWhatWasFilled) {
    CUnicodeDecoder d;
    // The name /B stands where a destination string belongs. Code 41 was stored before the parser
    // reached it, so it keeps its value after the exception, and 42 stays unmapped.
    EXPECT_THROW(LoadToUnicode(d, "2 beginbfchar <41> <0061> <42> /B endbfchar"), BSE::CError);
    EXPECT_EQ(Decode(d, "41 42"), "0061 FFFD");
}

TEST(UnicodeDecoder, ParentsComeFirstAndChildrenOverride) {
    CObjectPtr<CTestToUnicode> parent(
        new CTestToUnicode(Program("2 beginbfchar <01> <0041> <02> <0042> endbfchar")));
    CObjectPtr<CTestCidFont> font(new CTestCidFont());
    // Code 02 is mapped in both CMaps. The child is applied after the parent, so its 0062 replaces
    // 0042, while 01 comes through from the parent.
    font->m_pToUnicode = new CTestToUnicode(Program("1 beginbfchar <02> <0062> endbfchar"), parent.Get());
    CUnicodeDecoder d;
    d.Load(font.Get(), 0, nullptr);
    EXPECT_EQ(Decode(d, "01 02"), "0041 0062");
}

TEST(UnicodeDecoder, UseCMapChainsAreBounded) {
    // 20 levels: code <NN> mapped at level NN; only the 16 nearest levels are read.
    CObjectPtr<DOC::IToUnicode> chain;
    // Counts down so that the CMap made last, level 0, is the font's own and each earlier one is
    // the parent of the next. Level 19 ends up farthest from the font.
    for (int level = 19; level >= 0; --level) {
        char line[64];
        std::snprintf(line, sizeof line, "1 beginbfchar <%02X> <0041> endbfchar", level);
        chain = CObjectPtr<DOC::IToUnicode>(new CTestToUnicode(Program(line), chain.Get()));
    }
    CObjectPtr<CTestCidFont> font(new CTestCidFont());
    font->m_pToUnicode = chain;
    CUnicodeDecoder d;
    d.Load(font.Get(), 0, nullptr);
    // Code 0F belongs to level 15, the sixteenth CMap read, and still has its value. Codes 10 and
    // 13 belong to levels 16 and 19, past the bound.
    EXPECT_EQ(Decode(d, "00 0F 10 13"), "0041 0041 FFFD FFFD");

    // A cycle ends.
    CObjectPtr<CCycleToUnicode> a(new CCycleToUnicode(Program("1 beginbfchar <01> <0041> endbfchar")));
    CObjectPtr<CCycleToUnicode> b(new CCycleToUnicode(Program("1 beginbfchar <02> <0042> endbfchar")));
    // Both CMaps must exist before they can name each other as parent, so the cycle is closed only
    // here.
    a->m_pParent = b.Get();
    b->m_pParent = a.Get();
    font->m_pToUnicode = a.Get();
    CUnicodeDecoder c;
    // That Load returns at all is half of the check; the other half is that both CMaps were read
    // before the walk stopped.
    c.Load(font.Get(), 0, nullptr);
    EXPECT_EQ(Decode(c, "01 02"), "0041 0042");
}

// An embedded font gets a font file that cannot be parsed, so Load finds a program present but no
// built-in encoding in it. A test that needs a real program sets m_fontFile itself.
CObjectPtr<CTestSimpleFont> SimpleFont(DOC::ISimpleEncoding* encoding, bool embedded, bool symbolic) {
    CObjectPtr<CTestSimpleFont> font(new CTestSimpleFont());
    font->m_pEncoding = encoding;
    if (embedded)
        font->m_fontFile = "not a font program";
    font->m_bSymbolic = symbolic;
    return font;
}

TEST(UnicodeDecoder, SimpleFontEncodings) {
    using P = CTestPredefinedEncoding;
    // The rows without an encoding show the fallbacks. A font that is not symbolic gets the
    // standard encoding, where 27 is 2019 and not 0027. A symbolic font without a program and an
    // embedded TrueType font get no values, whereas an embedded Type 1 font with an unreadable
    // program still falls back to the standard encoding. In the Differences row, the unknown name
    // at 42 leaves the base encoding's "B" in place.
    const struct {
        const char* m_szName;
        CObjectPtr<DOC::ISimpleEncoding> m_pEncoding;
        bool m_bEmbedded, m_bSymbolic;
        int m_nFileType;
        const char* m_szCodes;
        const char* m_szText;
    } cases[] = {
        {"WinAnsi", new P(P::eWinAnsi), true, false, 2, "80 81 41 A0", "20AC 2022 0041 00A0"},
        {"MacRoman", new P(P::eMacRoman), false, false, 1, "80 CA D2", "00C4 00A0 201C"},
        {"MacExpert", new P(P::eMacExpert), false, false, 1, "56", "FB00"},
        {"Standard by default", nullptr, false, false, 1, "27 60 41", "2019 2018 0041"},
        {"symbolic, no program", nullptr, false, true, 2, "41", "FFFD"},
        {"embedded TrueType", nullptr, true, false, 2, "41", "FFFD"},
        {"embedded Type 1 without readable program", nullptr, true, false, 1, "27", "2019"},
        {"Differences over WinAnsi",
         new CTestDifferences(new P(P::eWinAnsi),
                              {{0x41, "Alpha"}, {0x42, "no.such.glyph"}, {0x43, "germandbls"}}),
         false, false, 1, "41 42 43 44", "0391 0042 00DF 0044"},
        {"Differences without base", new CTestDifferences(nullptr, {{0x80, "Euro"}}), false, false, 1,
         "80 41", "20AC 0041"},
    };
    for (const auto& c : cases) {
        CObjectPtr<CTestSimpleFont> font = SimpleFont(c.m_pEncoding.Get(), c.m_bEmbedded, c.m_bSymbolic);
        font->m_nFileType = c.m_nFileType;
        CUnicodeDecoder d;
        // The lenient flag matters for the Differences row with the unknown glyph name; the next
        // test loads a similar list without it.
        d.Load(font.Get(), CUnicodeDecoder::kLenient, nullptr);
        EXPECT_EQ(Decode(d, c.m_szCodes), c.m_szText) << c.m_szName;
    }
}

TEST(UnicodeDecoder, UnknownGlyphNamesWithoutLenientFlag) {
    CObjectPtr<DOC::ISimpleEncoding> differences(
        new CTestDifferences(new CTestPredefinedEncoding(2), {{0x41, "Alpha"}, {0x42, "no.such.glyph"}}));
    CObjectPtr<CTestSimpleFont> font = SimpleFont(differences.Get(), false, false);
    CUnicodeDecoder d;
    // Without the flag one unknown name affects the whole list: even 41, whose name "Alpha" is
    // known, gives U+FFFD, where the lenient load gives 0391.
    d.Load(font.Get(), 0, nullptr);
    // Every code named in the list loses its value; the others keep the base's.
    EXPECT_EQ(Decode(d, "41 42 43"), "FFFD FFFD 0043");
}

TEST(UnicodeDecoder, Type3AndNamedSymbolFonts) {
    CObjectPtr<CTestType3Font> type3(new CTestType3Font());
    CUnicodeDecoder plain;
    plain.Load(type3.Get(), 0, nullptr);
    EXPECT_EQ(Decode(plain, "27"), "2019");
    // The same font is changed and read by a new decoder. Being symbolic with no encoding of its
    // own, it no longer gets the standard encoding, so 27 loses its value.
    type3->m_bSymbolic = true;
    CUnicodeDecoder symbolic;
    symbolic.Load(type3.Get(), 0, nullptr);
    EXPECT_EQ(Decode(symbolic, "27"), "FFFD");

    CObjectPtr<CTestSimpleFont> symbol = SimpleFont(nullptr, false, true);
    // The font has no encoding and is symbolic, which otherwise leaves codes without a value. Here
    // the font name alone selects the built-in encoding, so 61 is alpha for Symbol and 21 is 2701
    // for ZapfDingbats.
    symbol->m_name = "Symbol";
    CUnicodeDecoder s;
    s.Load(symbol.Get(), 0, nullptr);
    EXPECT_EQ(Decode(s, "61 62"), "03B1 03B2");
    symbol->m_name = "ZapfDingbats";
    CUnicodeDecoder z;
    z.Load(symbol.Get(), 0, nullptr);
    EXPECT_EQ(Decode(z, "21"), "2701");
}

TEST(UnicodeDecoder, BuiltInEncodingOfAnEmbeddedProgram) {
    // The test depends on a font installed on the system and is skipped where the file cannot be
    // opened.
    std::ifstream in("/usr/share/fonts/type1/urw-base35/StandardSymbolsPS.t1", std::ios::binary);
    if (!in)
        GTEST_SKIP() << "no Type 1 symbol font installed";
    std::stringstream data;
    data << in.rdbuf();
    CObjectPtr<CTestSimpleFont> font = SimpleFont(nullptr, false, true);
    // Replaces the empty program left by SimpleFont with the real one. The font has no encoding
    // entry, so the values have to come from the encoding inside the program.
    font->m_fontFile = data.str();
    font->m_nFileType = DOC::IStreamFont::eType1;
    font->m_name = "StandardSymbolsPS";
    CUnicodeDecoder d;
    d.Load(font.Get(), CUnicodeDecoder::kLenient, nullptr);
    // "Delta" has the glyph list's value U+2206.
    EXPECT_EQ(Decode(d, "61 44"), "03B1 2206");
}

TEST(UnicodeDecoder, IdentityWithJapan1) {
    CObjectPtr<DOC::ICmapEncoding> identity(
        new CTestStandardCmap("Identity-H", Info("Adobe", "Identity", 0)));
    CRecordingContext context;
    CUnicodeDecoder d;
    d.Load(CidFont(identity.Get(), Info("Adobe", "Japan1", 6)).Get(), 0, &context);
    EXPECT_TRUE(context.m_reported.empty());
    // CID 34 is "A", 843 is HIRAGANA LETTER A; FF00 has a CID too (and no Unicode value).
    EXPECT_EQ(Decode(d, "0022 034B"), "0041 3042");
    EXPECT_EQ(DecodeOne(d, "FF00"), std::make_pair(std::string("FFFD"), std::size_t(2)));
}

TEST(UnicodeDecoder, UnknownCidSystemDecodesEveryTwoByteCodeToReplacement) {
    CObjectPtr<DOC::ICmapEncoding> identity(
        new CTestStandardCmap("Identity-H", Info("Adobe", "Identity", 0)));
    CRecordingContext context;
    CUnicodeDecoder d;
    d.Load(CidFont(identity.Get(), Info("Vendor", "Japan1", 2)).Get(), 0, &context);
    // Fatal, because the checks below read the first report. The ordering "Japan1" alone is not
    // enough: with the registry "Vendor" the CID system counts as unknown.
    ASSERT_EQ(context.m_reported.size(), 1u);
    EXPECT_EQ(context.m_reported[0].m_nCode, 0x80310015u);
    EXPECT_EQ(context.m_reported[0].Get("registry"), "Vendor");
    EXPECT_EQ(context.m_reported[0].Get("ordering"), "Japan1");
    EXPECT_EQ(context.m_reported[0].Get("supplement"), "2");
    // The samples include both ends of the two-byte codes and the row FF. Each must take two bytes
    // and give a single U+FFFD, so the text stays in step although nothing can be decoded.
    for (const char* code : {"0000", "0022", "FEFF", "FF00", "FFFF"})
        EXPECT_EQ(DecodeOne(d, code), std::make_pair(std::string("FFFD"), std::size_t(2))) << code;
}

TEST(UnicodeDecoder, PredefinedCMapThroughItsCharacterCollection) {
    CObjectPtr<DOC::ICmapEncoding> cmap(new CTestStandardCmap("UniJIS-UCS2-H", Info("Adobe", "Japan1", 4)));
    CRecordingContext context;
    CUnicodeDecoder d;
    d.Load(CidFont(cmap.Get(), Info("Adobe", "Japan1", 6)).Get(), 0, &context);
    // The font has supplement 6 and the CMap supplement 4; a difference in the supplement alone is
    // not reported.
    EXPECT_TRUE(context.m_reported.empty());
    // The codes of this CMap are UCS-2 values, so going from code to CID and back to Unicode must
    // return the same numbers.
    EXPECT_EQ(Decode(d, "0041 3042 65E5"), "0041 3042 65E5");
    CObjectPtr<DOC::ICmapEncoding> gb(new CTestStandardCmap("GBK-EUC-H", Info("Adobe", "GB1", 2)));
    CUnicodeDecoder g;
    g.Load(CidFont(gb.Get(), Info("Adobe", "GB1", 2)).Get(), 0, &context);
    // GBK-EUC-H mixes lengths: 41 is a one-byte code and B0A1 a two-byte one.
    EXPECT_EQ(Decode(g, "41 B0A1"), "0041 554A");
    EXPECT_TRUE(context.m_reported.empty());
}

TEST(UnicodeDecoder, CidSystemConflicts) {
    // A null property marks the pairs that must load without a report. The ordering "Identity"
    // goes with any other here, whether it is the font's or the encoding's.
    const struct {
        DOC::CCidSystemInfo m_font, m_encoding;
        const char* m_szProperty;
    } cases[] = {
        {Info("Adobe", "Japan1", 6), Info("Other", "Japan1", 6), "registry"},
        {Info("Adobe", "Japan1", 6), Info("Adobe", "GB1", 2), "ordering"},
        {Info("Adobe", "Japan1", 6), Info("Adobe", "Identity", 0), nullptr},
        {Info("Adobe", "Identity", 0), Info("Adobe", "Japan1", 2), nullptr},
    };
    for (const auto& c : cases) {
        CObjectPtr<DOC::ICmapEncoding> cmap(
            new CTestCustomCmap(Program("1 begincidchar <0041> 34 endcidchar"), c.m_encoding));
        CRecordingContext context;
        CUnicodeDecoder d;
        d.Load(CidFont(cmap.Get(), c.m_font).Get(), 0, &context);
        if (c.m_szProperty == nullptr) {
            EXPECT_TRUE(context.m_reported.empty());
            // Code 0041 is mapped to CID 34, which is "A" in Japan1. Both quiet rows give this
            // text, so the side that is not Identity decides which CID-to-Unicode table is used.
            EXPECT_EQ(Decode(d, "0041"), "0041");
            continue;
        }
        ASSERT_EQ(context.m_reported.size(), 1u) << c.m_szProperty;
        const SReported& r = context.m_reported[0];
        EXPECT_EQ(r.m_nCode, 0x80310014u);
        EXPECT_EQ(r.Get("property"), c.m_szProperty);
        // The first letter is enough to tell "registry" from "ordering", the two properties in the
        // table. For the second row the report must name "Japan1" for the font and "GB1" for the
        // encoding.
        EXPECT_EQ(r.Get("font"), c.m_szProperty[0] == 'r' ? c.m_font.m_registry : c.m_font.m_ordering);
        EXPECT_EQ(r.Get("encoding"),
                  c.m_szProperty[0] == 'r' ? c.m_encoding.m_registry : c.m_encoding.m_ordering);
        // Still read: the code length holds, the text is U+FFFD.
        EXPECT_EQ(DecodeOne(d, "0041"), std::make_pair(std::string("FFFD"), std::size_t(2)));
    }
}

TEST(UnicodeDecoder, EmbeddedCMapWithParentAndNotdef) {
    CObjectPtr<DOC::ICmapEncoding> parent(new CTestStandardCmap("UniJIS-UCS2-H", Info("Adobe", "Japan1", 4)));
    CObjectPtr<DOC::ICmapEncoding> child(new CTestCustomCmap(
        Program("1 begincidchar <0041> 843 endcidchar 1 beginnotdefrange <E000> <E0FF> 1 endnotdefrange"),
        Info("Adobe", "Japan1", 4), parent.Get()));
    CUnicodeDecoder d;
    d.Load(CidFont(child.Get(), Info("Adobe", "Japan1", 4)).Get(), 0, nullptr);
    // The child's CID 843 for 0041 replaces the parent's, giving 3042, and 0042 still comes from
    // the parent. E010 falls in the notdef range, whose CID gives no text but U+FFFD.
    EXPECT_EQ(Decode(d, "0041 0042 E010"), "3042 0042 FFFD");
    EXPECT_EQ(DecodeOne(d, "E010").second, 2u);
}

TEST(UnicodeDecoder, EmbeddedCMapCyclesEnd) {
    // The plain pointer is kept because the parent is set through the concrete type further down;
    // holdA takes a reference straight away.
    auto* a = new CTestCustomCmap(Program("1 begincidchar <0041> 34 endcidchar"), Info("Adobe", "Japan1", 4));
    CObjectPtr<DOC::ICmapEncoding> holdA(a);
    CObjectPtr<CTestCustomCmap> b(
        new CTestCustomCmap(Program("1 begincidchar <0042> 35 endcidchar"), Info("Adobe", "Japan1", 4), a));
    // Closes the cycle: b was made with a as its parent, and now a gets b. Load has to end and
    // still use the mappings of both.
    a->m_pRawParent = b.Get();
    CUnicodeDecoder d;
    d.Load(CidFont(a, Info("Adobe", "Japan1", 4)).Get(), 0, nullptr);
    EXPECT_EQ(Decode(d, "0041 0042"), "0041 0042");
}

TEST(UnicodeDecoder, EmbeddedCMapChainsAreBounded) {
    // 20 levels: code <00NN> has the CID of "A" at level NN; only the 16 nearest are read.
    CObjectPtr<DOC::ICmapEncoding> chain;
    // Built from the far end, so that level 0 is the font's encoding and level 19 its most distant
    // parent.
    for (int level = 19; level >= 0; --level) {
        char line[64];
        std::snprintf(line, sizeof line, "1 begincidchar <00%02X> 34 endcidchar", level);
        chain = CObjectPtr<DOC::ICmapEncoding>(
            new CTestCustomCmap(Program(line), Info("Adobe", "Japan1", 4), chain.Get()));
    }
    CUnicodeDecoder d;
    d.Load(CidFont(chain.Get(), Info("Adobe", "Japan1", 4)).Get(), 0, nullptr);
    EXPECT_EQ(Decode(d, "0000 000F"), "0041 0041");
    // Level 16 is past the bound, so nothing maps 0010. These CMaps declare no code space, and the
    // code gives one U+FFFD for each of its bytes.
    EXPECT_EQ(Decode(d, "0010"), "FFFD FFFD");
}

TEST(UnicodeDecoder, OtherFontsMapNothing) {
    CUnicodeDecoder d;
    // Load accepts a null font. The decoder then knows no codes and gives U+FFFD for each byte.
    d.Load(nullptr, 0, nullptr);
    EXPECT_EQ(Decode(d, "4142"), "FFFD FFFD");
}

} // namespace
