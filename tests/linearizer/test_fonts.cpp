// The PD layer's font model: standard fonts, the font dictionary, widths, encodings, composite
// fonts, and the font resource object PDFont.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "linearizer/pdfile.h"
#include "linearizer/pdfont.h"
#include "linearizer/pdfontdata.h"
#include "linearizer/pdtokens.h"
#include "linearizer/pdtounicode.h"
#include "pd_test_util.h"

namespace {

// /Length counts the data alone; the line break before endstream is not part of it.
std::string Stream(const std::string& data, const std::string& extra = "") {
    return "<< /Length " + std::to_string(data.size()) + " " + extra + " >>\nstream\n" + data + "\nendstream";
}

// Shows text held as big-endian 16-bit units in hexadecimal, each followed by a space: the bytes
// 20 AC 00 AF give "20AC 00AF ". An odd last byte is ignored.
std::string Units(const PDString& s) {
    std::string out;
    char b[8];
    for (int i = 0; i + 1 < s.Length(); i += 2) {
        std::snprintf(b, sizeof b, "%04X ", s[i] * 256 + s[i + 1]);
        out += b;
    }
    return out;
}

// Code 1 maps to "A", code 3 to the two units "ff", and the range 0x10 to 0x12 counts up from "a",
// so 0x11 is "b" and 0x12 is "c".
const char* kToUnicode = "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
                         "1 begincodespacerange <0000> <FFFF> endcodespacerange\n"
                         "2 beginbfchar <0001> <0041> <0003> <00660066> endbfchar\n"
                         "1 beginbfrange <0010> <0012> <0061> endbfrange\n"
                         "endcmap CMapName currentdict /CMap defineresource pop end end\n";

// Builds one small PDF in memory with a font object for each situation and opens it afresh for
// each test. Objects are numbered by their position in the list, and both the tests and the
// references such as "13 0 R" rely on these numbers, so new objects belong at the end.
class FontFile : public ::testing::Test {
protected:
    void SetUp() override {
        std::vector<std::string> bodies = pdtest::SimpleDocument(1);
        // The values 1 to 300 are their own positions, so a width read back tells which array
        // element it came from.
        std::string widths;
        for (int i = 1; i <= 300; ++i)
            widths += std::to_string(i) + " ";
        bodies.push_back("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica-BoldOblique >>");             // 4
        bodies.push_back("<< /Type /Font /Subtype /Type1 /BaseFont /Courier-BoldOblique >>");               // 5
        // /LastChar promises six codes but /Widths has two values, leaving 67 to 70 without one.
        bodies.push_back("<< /Type /Font /Subtype /TrueType /BaseFont /Arial /FirstChar 65 /LastChar 70 "
                         "/Widths [500 600] /Encoding /WinAnsiEncoding >>");                               // 6
        bodies.push_back("<< /Type /Font /Subtype /Type3 /FontMatrix [0.01 0 0 0.01 0 0] /FirstChar 33 "
                         "/LastChar 33 /Widths [50] /FontBBox [0 0 100 100] /Encoding << /Differences [33 /a] >> >>"); // 7
        bodies.push_back("<< /Type /Font /Subtype /Type1 /BaseFont /Foo#20Bar /Encoding << /Differences "
                         "[ 32 /space /a 65 /Euro ] >> >>");                                               // 8
        // Each number here is out of step with the 256 codes of a simple font: a negative first
        // code, a huge last code, and differences that start below 0 or run past 255.
        bodies.push_back("<< /Type /Font /Subtype /TrueType /BaseFont /Bad /FirstChar -3 /LastChar 100000 /Widths [" +
                         widths + "] /Encoding << /Differences [ -5 /A 254 /B /C /D 1000 /E ] >> >>");    // 9
        bodies.push_back("<< /Type /Font /Subtype /Type1 /BaseFont /Times-Roman /Encoding /MacRomanEncoding >>"); // 10
        bodies.push_back("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");                          // 11
        bodies.push_back("<< /Type /Font /Subtype /Type0 /BaseFont /Ming /Encoding /Identity-H "
                         "/DescendantFonts [13 0 R] /ToUnicode 14 0 R >>");                                  // 12
        // /W uses both of its forms: a list giving 500 and 600 to codes 1 and 2, and a range
        // giving 700 to codes 10 through 20. Other codes fall back to /DW, 800.
        bodies.push_back("<< /Type /Font /Subtype /CIDFontType2 /BaseFont /Ming /DW 800 /W [1 [500 600] 10 20 700] >>"); // 13
        bodies.push_back(Stream(kToUnicode));                                                                // 14
        // The descendant is a dictionary written in place, not a reference, which the loader
        // refuses.
        bodies.push_back("<< /Type /Font /Subtype /Type0 /BaseFont /Direct /Encoding /Identity-H "
                         "/DescendantFonts [<< /DW 500 >>] >>");                                            // 15
        bodies.push_back("<< /Type /Font /Subtype /Type0 /BaseFont /Kanji /Encoding /90ms-RKSJ-H "
                         "/DescendantFonts [13 0 R] /ToUnicode 17 0 R >>");                                  // 16
        // Mixes a one-byte code, 41, with a two-byte code, 8140, as Shift-JIS does.
        bodies.push_back(Stream("2 beginbfchar <41> <0041> <8140> <3000> endbfchar"));                      // 17
        bodies.push_back("<< /Type /Font /Subtype /Type0 /BaseFont /NoMap /Encoding /Identity-H "
                         "/DescendantFonts [13 0 R] >>");                                                    // 18
        // The name starts with Courier but is not one of the standard fonts, so its widths come
        // from the fallback for such names.
        bodies.push_back("<< /Type /Font /Subtype /Type1 /BaseFont /Courier-Prime >>");                      // 19
        bodies.push_back("<< /Type /Font /Subtype /TrueType /BaseFont /Indirect /FirstChar 65 /LastChar 66 "
                         "/Widths [500 600] /Encoding 21 0 R >>");                                          // 20
        bodies.push_back("<< /Type /Encoding /Differences [65 /B] >>");                                      // 21
        m_data = pdtest::MakePdf(bodies);
        ASSERT_TRUE(m_file.OpenBuffer(m_data.data(), static_cast<std::int64_t>(m_data.size())));
    }

    PDFontData* Font(int number) { return m_fonts.GetFont(&m_file, number); }

    // The file is opened on this string's memory. Members are destroyed in reverse order, so
    // declaring it first keeps the bytes alive for as long as m_file exists.
    std::string m_data;
    PDFile m_file;
    PDFontDict m_fonts;
};

TEST_F(FontFile, StandardFontsUseTheirMetrics) {
    PDFontData* hbo = Font(4);
    ASSERT_NE(hbo, nullptr);
    // The cast proves that the dictionary chose the standard font class by name, and not a general
    // font without widths.
    auto* standard = dynamic_cast<PDStandardFont*>(hbo);
    ASSERT_NE(standard, nullptr);
    // The oblique face has no metrics of its own here; it must agree with the upright bold at all
    // 256 codes.
    PDAsciiFont* bold = PDStandardFonts::s_metrics[PDStandardFonts::eHelveticaBold];
    for (int c = 0; c < 256; ++c)
        ASSERT_EQ(hbo->GetWidth(c), bold->GetWidth(c)) << c;
    EXPECT_TRUE(hbo->m_bold);
    EXPECT_TRUE(hbo->m_italic);
    EXPECT_STREQ(hbo->Name(), "Helvetica-BoldOblique");
    EXPECT_EQ(Font(4), hbo); // cached

    PDFontData* cbo = Font(5);
    ASSERT_NE(cbo, nullptr);
    PDText run;
    PDTextState state;
    // This font's characters are 610 wide in thousandths of the size, so at size 10 each advances
    // 610 * 10 / 1000 = 6.1.
    state.m_size = 10;
    cbo->MeasureText(PDString("Hello"), run, &state, nullptr);
    ASSERT_EQ(run.GetCharCount(), 5);
    EXPECT_EQ(run.ToUtf8(), "Hello");
    for (int i = 0; i < 5; ++i)
        EXPECT_DOUBLE_EQ(run.GetAdvance(i), 6.1);
}

TEST_F(FontFile, MetricTablesKeepTheirStatedValues) {
    const struct {
        int metric;
        int code;
        int width;
    } cases[] = {{PDStandardFonts::eHelvetica, 0x80, 750},        {PDStandardFonts::eHelvetica, 175, 552},
                 {PDStandardFonts::eHelvetica, 65, 667},          {PDStandardFonts::eHelvetica, 0, 750},
                 {PDStandardFonts::eHelveticaItalic, 32, 275},    {PDStandardFonts::eHelveticaItalic, 1, 742},
                 {PDStandardFonts::eTimes, 1, 778},               {PDStandardFonts::eTimesBold, 1, 746},
                 {PDStandardFonts::eCourier, 65, 600},            {PDStandardFonts::eSymbol, 1, 600},
                 {PDStandardFonts::eZapfDingbats, 1, 750},        {PDStandardFonts::eTimes, 65, 722},
                 {PDStandardFonts::eSymbol, 97, 631},             {PDStandardFonts::eZapfDingbats, 33, 974}};
    // The table pins printable codes, such as 65 in Helvetica with 667, as well as codes without a
    // printable character, such as 0 and 1, which have a width too.
    for (const auto& c : cases)
        EXPECT_EQ(PDStandardFonts::s_metrics[c.metric]->GetWidth(c.code), c.width) << c.metric << " " << c.code;
    // The first code past the table answers 0 and must not read beyond it.
    EXPECT_EQ(PDStandardFonts::s_metrics[PDStandardFonts::eHelvetica]->GetWidth(256), 0);
    // Helvetica measured through its shared standard font.
    PDFontData* h = Font(11);
    PDText run;
    PDTextState state;
    // At size 1000 an advance equals the width in the table, so the two can be compared directly.
    state.m_size = 1000;
    h->MeasureText(PDString("\x80\xaf"), run, &state, nullptr);
    // Byte 0x80 is the euro sign in this font's encoding, and 0xAF is the macron, U+00AF.
    EXPECT_EQ(Units(run), "20AC 00AF ");
    EXPECT_DOUBLE_EQ(run.GetAdvance(0), 750);
    EXPECT_DOUBLE_EQ(run.GetAdvance(1), 552);
}

TEST_F(FontFile, WidthsFromTheDictionary) {
    PDFontData* arial = Font(6);
    ASSERT_NE(arial, nullptr);
    EXPECT_EQ(arial->GetWidth(65), 500);
    EXPECT_EQ(arial->GetWidth(66), 600);
    // Code 0 has width 0, unlike the other codes without a value, which get 250 whether they lie
    // inside the declared range, like 67, or outside, like 255.
    EXPECT_EQ(arial->GetWidth(0), 0);
    EXPECT_EQ(arial->GetWidth(67), 250);
    EXPECT_EQ(arial->GetWidth(255), 250);
    EXPECT_EQ(arial->m_firstCode, 0);

    PDFontData* type3 = Font(7);
    ASSERT_NE(type3, nullptr);
    // Type 3 widths are in the font's own space and are scaled by the font matrix to thousandths:
    // 50 * 0.01 * 1000 = 500.
    EXPECT_EQ(type3->GetWidth(33), 500);
    EXPECT_FLOAT_EQ(type3->m_fontMatrix[0], 0.01f);
    EXPECT_EQ(type3->m_fontBBox[3], 100);

    // An indirect /Encoding: code 0 and the first code take /FirstChar.
    PDFontData* indirect = Font(20);
    EXPECT_EQ(indirect->GetWidth(0), 65);
    // The Arial font above, whose /Encoding is a direct name, has 0 in both places.
    EXPECT_EQ(indirect->m_firstCode, 65);

    // Without /Widths: 600 for Courier names, 450 otherwise.
    EXPECT_EQ(Font(19)->GetWidth(66), 600);
    // Object 8 has neither /Widths nor a Courier name.
    EXPECT_EQ(Font(8)->GetWidth(66), 450);
}

TEST_F(FontFile, HostileWidthsAndDifferencesStayInBounds) {
    // Must exist before the font is loaded, because the messages checked at the end are issued
    // during loading.
    pdtest::CDiagnostics diag;
    PDFontData* bad = Font(9);
    ASSERT_NE(bad, nullptr);
    // FirstChar -3: the first three values belong to no code; code 255 has value 259.
    EXPECT_EQ(bad->GetWidth(1), 5);
    // The first value belongs to code -3, so code c has the value c + 4: 1 gives 5 and 255 gives
    // 259. The remaining values, for codes above 255, are dropped.
    EXPECT_EQ(bad->GetWidth(255), 259);
    // The array does hold a value for code 0, namely 4, yet code 0 stays at 0.
    EXPECT_EQ(bad->GetWidth(0), 0);
    EXPECT_EQ(bad->GetWidth(256), 0);
    auto* diff = dynamic_cast<PDDifferenceEncoding*>(bad->RawEncoding());
    ASSERT_NE(diff, nullptr);
    // The names after 254 count upwards: /B takes 254, /C takes 255, and /D would be 256 and is
    // dropped, as are /A at -5 and /E at 1000.
    EXPECT_EQ(diff->Entry(254), 'B');
    EXPECT_EQ(diff->Entry(255), 'C');
    EXPECT_EQ(diff->EntryCount(), 256);
    // A code wrapped or clamped into range by mistake would show up as an entry below 254.
    for (int c = 0; c < 254; ++c)
        ASSERT_EQ(diff->Entry(c), 0) << c;
    const std::string text = diag.Text();
    EXPECT_NE(text.find("Font Encoding retrieval error\n"), std::string::npos);
    EXPECT_NE(text.find("Widths: codes outside 0 to 255 (-3 to 100000) are ignored\n"), std::string::npos);
    EXPECT_NE(text.find("SetDifference: code -1 outside 0 to 255\n"), std::string::npos);
}

TEST_F(FontFile, DifferencesEncoding) {
    PDFontData* foo = Font(8);
    ASSERT_NE(foo, nullptr);
    // The #20 in the PDF name is decoded to a space.
    EXPECT_STREQ(foo->Name(), "Foo Bar");
    auto* diff = dynamic_cast<PDDifferenceEncoding*>(foo->RawEncoding());
    ASSERT_NE(diff, nullptr);
    EXPECT_EQ(diff->Entry(32), 0x20);
    // A number in /Differences sets the code for the name after it and further names count on, so
    // /a lands on 33 with no number of its own.
    EXPECT_EQ(diff->Entry(33), 0x61);
    EXPECT_EQ(diff->Entry(65), 0x20AC);
    PDText run;
    // "!" is code 33 and "A" is code 65, so the text follows the differences and reads "a" and the
    // euro sign. Measuring without a text state is allowed.
    foo->MeasureText(PDString("!A"), run, nullptr, nullptr);
    EXPECT_EQ(run.ToUtf8(), "a\xE2\x82\xAC");
}

TEST_F(FontFile, EncodeTextAndDecoders) {
    PDFontData* times = Font(10);
    PDString text("\xC4");
    // Converts in place from the Latin code to the font's own encoding: A with diaeresis is 0xC4
    // going in and 128 in MacRoman.
    times->EncodeText(text);
    EXPECT_EQ(text[0], 128);

    // A decoder without Unicode for a byte and a font without encoding: the unit 0, byte.
    PDAsciiFont bare;
    PDUnicodeEncoding empty;
    PDText run;
    bare.MeasureText(PDString("\x07"), run, nullptr, nullptr);
    EXPECT_EQ(Units(run), "0007 ");
    bare.m_toUnicode = new PDUnicodeEncoding();
    // The result holds just the new unit although run still had 0007 in it: MeasureText replaces
    // the earlier content and does not append.
    bare.MeasureText(PDString("\x05"), run, nullptr, nullptr);
    EXPECT_EQ(Units(run), "0005 ");

    // The code map of an ASCII font.
    PDAsciiFont mapped;
    // The position in the map string is the code, counted from the first argument: "z" is third
    // and becomes 2. "q" is not in the map and keeps its value.
    mapped.SetCodeMap(0, PDString("xyz"));
    PDString bytes("zzq");
    mapped.EncodeText(bytes);
    EXPECT_EQ(bytes[0], 2);
    EXPECT_EQ(bytes[2], 'q');
}

TEST_F(FontFile, CompositeFonts) {
    PDFontData* ming = Font(12);
    ASSERT_NE(ming, nullptr);
    ASSERT_TRUE(ming->IsTwoByte());
    // Checks both /W forms at their edges: 10 and 20 are inside the range, 21 is not, and codes 0
    // and 3 take the default.
    const struct {
        int code;
        int width;
    } cases[] = {{1, 500}, {2, 600}, {3, 800}, {10, 700}, {20, 700}, {21, 800}, {0, 800}};
    for (const auto& c : cases)
        EXPECT_EQ(ming->GetWidth(c.code), c.width) << c.code;
    PDText run;
    PDTextState state;
    state.m_size = 10;
    // The codes contain zero bytes, so the length of 10 is passed explicitly; a plain C string
    // would end at the first byte.
    ming->MeasureText(PDString(std::string("\0\x01\0\x03\0\x11\0\x12\0\x09", 10).c_str(), 10), run, &state, nullptr);
    // Code 3 yields two units, and code 9, which has no mapping, comes through as its own number.
    EXPECT_EQ(Units(run), "0041 0066 0066 0062 0063 0009 ");
    // Metrics count codes, not units: five codes gave six units. Anything that walks the text by
    // unit must not index the metrics the same way.
    EXPECT_EQ(run.MetricCount(), 5);
    EXPECT_DOUBLE_EQ(run.GetAdvance(0), 5.0);

    // No encoding: every code has the default width.
    PDFontData* noMap = Font(18);
    ASSERT_NE(noMap, nullptr);
    // The descendant is the same object 13 that gives code 1 a width of 500 in the Ming font;
    // without a /ToUnicode map its /W is not applied.
    EXPECT_EQ(noMap->GetWidth(1), 800);
    EXPECT_EQ(noMap->GetWidth(10), 800);

    // A descendant given directly is refused by Load.
    PDObj* direct = m_file.GetObject(15);
    // Load is called directly, without the dictionary, so that its own result of 0 is what the
    // test sees.
    PDUnicodeFont f;
    EXPECT_EQ(f.Load(&m_file, direct), 0);
}

TEST_F(FontFile, ShiftJisFlagInEncodeText) {
    PDFontData* kanji = Font(16);
    ASSERT_NE(kanji, nullptr);
    // Takes the font's own encoding if there is one and otherwise the map read from /ToUnicode;
    // the checks below hold for whichever is used.
    auto* enc = dynamic_cast<PDUnicodeEncoding*>(kanji->RawEncoding() != nullptr ? kanji->RawEncoding() : kanji->GetToUnicode());
    ASSERT_NE(enc, nullptr);
    EXPECT_EQ(enc->m_name.Compare("/90ms-RKSJ-H"), 0);
    // The top bit marks a code that is one byte long, so the encoder knows to write 41 and not 00
    // 41. Two-byte codes such as 0x8140 come without it.
    EXPECT_EQ(static_cast<unsigned>(enc->FromUnicode(0x41)), 0x80000041u);
    EXPECT_EQ(enc->FromUnicode(0x3000), 0x8140);
    // Three big-endian units go in: 0041, 3000 and 20AC.
    PDString text(std::string("\0\x41\x30\x00\x20\xAC", 6).data(), 6);
    kanji->EncodeText(text);
    // 0041 shrinks to one byte, 3000 becomes 81 40, and 20AC has no code and keeps its two bytes,
    // so 6 bytes become 5.
    ASSERT_EQ(text.Length(), 5);
    EXPECT_EQ(text[0], 0x41);
    EXPECT_EQ(text[1], 0x81);
    EXPECT_EQ(text[2], 0x40);
    EXPECT_EQ(text[3], 0x20); // unmapped: kept
    EXPECT_EQ(text[4], 0xAC);
}

TEST(PDFontDictNames, GetNameCode) {
    PDFontDict dict;
    // A name needs its slash, and an unknown one gives 0. A single character is its own code, a
    // letter with digits is read as decimal, so /G65 is 65, and /xAB is read as hexadecimal, 171.
    const struct {
        const char* name;
        int code;
    } cases[] = {{"/x", 120},         {"/G65", 65},        {"/xAB", 171},    {"/Alpha", 65},  {"/quotedblleft", 147},
                 {"/nosuchglyph", 0}, {"x", 0},            {"/", 0},         {"/fl", 19},     {"/minus", 45},
                 {"/a12", 12},        {"/Euro", 128},      {"/space", 32},   {"/Omega", 189}, {"/dotlessi", 154}};
    for (const auto& c : cases)
        EXPECT_EQ(dict.GetNameCode(c.name), c.code) << c.name;
    EXPECT_EQ(dict.GetNameCode(nullptr), 0);
    // The way back is not an exact inverse: /Alpha also gives 65, but code 65 answers "A". Names
    // come back without the slash.
    EXPECT_STREQ(PDFontDict::GetCodeName(65), "A");
    EXPECT_STREQ(PDFontDict::GetCodeName(19), "fl");
    EXPECT_STREQ(PDFontDict::GetCodeName(189), "Omega");
    // A code without a name gives null, which callers must expect.
    EXPECT_EQ(PDFontDict::GetCodeName(5), nullptr);
    int count = 0;
    // The table's size is reported through the pointer; pinning it catches an entry lost or added
    // by accident.
    PDNameCodeTable(&count);
    EXPECT_EQ(count, 223);
}

TEST(PDFontDictNames, StandardFontNames) {
    PDFontDict dict;
    for (const char* n : PDStandardFonts::kNames) {
        PDFontData* f = dict.GetStandardFont(n);
        ASSERT_NE(f, nullptr) << n;
        EXPECT_STREQ(f->Name(), n);
        EXPECT_TRUE(f->m_static);
    }
    // A leading slash is accepted, and the result is the shared font object itself, not a copy.
    EXPECT_EQ(dict.GetStandardFont("/Helvetica"), PDStandardFonts::s_fonts[0]);
    // Only standard names are looked up here; Arial is not treated as another name for Helvetica.
    EXPECT_EQ(dict.GetStandardFont("Arial"), nullptr);
    EXPECT_EQ(dict.GetStandardFont("Courier-BoldOblique")->GetWidth(65), 610);
}

// The text of a value as the layer writes it.
class CStringWriter : public PDTokenWriter {
public:
    // The token writer sends its output through Put. Appending to memory has no failure to report,
    // so the answer is always true.
    bool Put(const void* data, std::int64_t n) override {
        m_text.append(static_cast<const char*>(data), static_cast<std::size_t>(n));
        return true;
    }
    std::string m_text;
};

// Gives the font's value as a single line, so that the expected texts do not depend on where the
// writer wraps.
std::string Written(const PDFont& font) {
    CStringWriter w;
    w.WriteValue(font.Value());
    std::string s;
    // Breaks become spaces first and runs are collapsed afterwards; the other order would leave
    // double spaces where a break stood beside a space.
    for (char c : w.m_text)
        s += c == '\r' || c == '\n' ? ' ' : c;
    std::string out;
    for (char c : s)
        if (!(c == ' ' && !out.empty() && out.back() == ' '))
            out += c;
    return out;
}

TEST(PDFontObject, CreateOrderAndEncodings) {
    PDFont font;
    font.Create("/F1", "/Helvetica", 5);
    EXPECT_EQ(font.m_number, 5);
    EXPECT_EQ(font.m_kind, PDObj::eOther);
    EXPECT_EQ(Written(font), "<< /Type /Font /Subtype /Type1 /Name /F1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
    // Creating again on the same object replaces the earlier entries. A base font in parentheses
    // is kept as a string, not turned into a name.
    font.Create("/F2", "(Times Roman)", 6);
    EXPECT_EQ(Written(font), "<< /Type /Font /Subtype /Type1 /Name /F2 /BaseFont (Times Roman) /Encoding /WinAnsiEncoding >>");
    EXPECT_EQ(font.Value()->Dict()->Get("/BaseFont")->Type(), PDValue::eString);

    // The cases run in order on one font, so a refused code must show the encoding left by the
    // case before it: 4 and 3 keep MacRoman from code 1. Code 0 counts as applied and removes the
    // entry.
    const struct {
        int code;
        bool applied;
        const char* encoding; // null: no /Encoding
    } cases[] = {{1, true, "/MacRomanEncoding"}, {4, false, "/MacRomanEncoding"}, {3, false, "/MacRomanEncoding"},
                 {2, true, "/WinAnsiEncoding"},  {-1, false, "/WinAnsiEncoding"}, {0, true, nullptr}};
    for (const auto& c : cases) {
        EXPECT_EQ(font.SetEncoding(c.code), c.applied) << c.code;
        const PDValue* e = font.Value()->Dict()->Get("/Encoding");
        if (c.encoding == nullptr)
            EXPECT_EQ(e, nullptr);
        else
            ASSERT_TRUE(e != nullptr && e->Text().Compare(c.encoding) == 0) << c.code;
    }
    // The last case removed /Encoding, so this also shows that a missing entry is added again.
    font.SetEncoding(1);
    EXPECT_EQ(Written(font), "<< /Type /Font /Subtype /Type1 /Name /F2 /BaseFont (Times Roman) /Encoding /MacRomanEncoding >>");
    // Replaces the encoding name with a reference to an encoding object, under the same key.
    font.SetEncodingRef(12);
    const PDValue* e = font.Value()->Dict()->Get("/Encoding");
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->Type(), PDValue::eReference);
    EXPECT_EQ(e->Number(), 12);

    // A value that is no dictionary is left alone.
    pdtest::CDiagnostics diag;
    PDFont other;
    other.SetValue(PDValue::NewInteger(3));
    other.Create("/F1", "/Helvetica", 9);
    // The number is taken over even though the value is refused, so the number alone does not tell
    // whether Create built a font.
    EXPECT_EQ(other.m_number, 9);
    EXPECT_EQ(other.Value()->Type(), PDValue::eInteger);
    EXPECT_FALSE(other.SetEncoding(1));
    EXPECT_NE(diag.Text().find("PDFont::Create - dictionary expected\n"), std::string::npos);
}

} // namespace
