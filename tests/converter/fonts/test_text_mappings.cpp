// The check of the input's ToUnicode and ActualText information before the copy: severities
// and messages of both results.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <unistd.h>

#include "../../pdf/objects/reader_test_util.h"
#include "../../pdf/objects/tool_test_util.h"
#include "../converter_test_util.h"
#include "converter/converter.h"
#include "converter/fonts/fontwriter.h"
#include "streams/filestream.h"
#include "streams/memorystream.h"
#include "text/cmaps/tounicode.h"

namespace textmappings {

namespace fs = std::filesystem;
using TMappingStreamPtr = BSE::CObjectPtr<BSE::IBasicStream<unsigned char>>;

// Records both results of the check as the converter computes them.
class CMappingConverter : public PDF::CFileConverter {
public:
    using PDF::CFileConverter::CFileConverter;
    void CheckTextMappings(int nFlags, PDF::STextCheckResult& tagging, PDF::STextCheckResult& unicode) override {
        PDF::CFileConverter::CheckTextMappings(nFlags, tagging, unicode);
        m_tagging = tagging;
        m_unicode = unicode;
        m_bChecked = true;
    }
    PDF::STextCheckResult m_tagging, m_unicode;
    bool m_bChecked = false;
};

// One page showing the text with font F1 (its dictionary given), tagged or not.
std::string MappingPdf(const std::string& font, const std::string& text, bool bTagged,
                       const std::vector<std::string>& extra = {}, bool bActualText = false) {
    const std::string shown = "BT /F1 12 Tf 10 700 Td " + text + " Tj ET";
    const std::string marked = bActualText ? "/Span << /ActualText (+) >> BDC " + shown + " EMC" : shown;
    const std::string content = bTagged ? "/P << /MCID 0 >> BDC " + marked + " EMC" : marked;
    std::vector<std::string> bodies = {
        bTagged ? "<< /Type /Catalog /Pages 2 0 R /MarkInfo << /Marked true >> /StructTreeRoot 6 0 R >>"
                : "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 5 0 R >> >> "
        "/Contents 4 0 R /StructParents 0 >>",
        "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream",
        font,
        "<< /Type /StructTreeRoot /K 7 0 R /ParentTree << /Nums [0 [7 0 R]] >> >>",
        "<< /Type /StructElem /S /P /P 6 0 R /Pg 3 0 R /K 0 >>",
    };
    bodies.insert(bodies.end(), extra.begin(), extra.end());
    return readertest::MakePdf(bodies);
}

struct SMappingCase {
    const char* szWhat;
    std::string font;
    std::string text;
    bool bTagged;
    std::vector<std::string> extra; // objects 8 and on
    int nTagging;
    const char16_t* szTagging;
    int nUnicode;
    const char16_t* szUnicode;
    PDF::TPDFCompliance nCompliance = PDF::kCompliancePDFA2u;
    bool bActualText = false; // the text shown inside a span with ActualText
};

// A ToUnicode CMap stream with one code mapped (codes of the given byte count).
std::string OneCodeToUnicode(const std::string& code, const std::string& unicode) {
    const std::string space = code.size() == 2 ? "<00> <FF>" : "<0000> <FFFF>";
    const std::string cmap = "/CIDInit /ProcSet findresource begin 12 dict begin begincmap 1 begincodespacerange " +
                             space + " endcodespacerange 1 beginbfchar <" + code + "> <" + unicode +
                             "> endbfchar endcmap CMapName currentdict /CMap defineresource pop end end";
    return "<< /Length " + std::to_string(cmap.size()) + " >>\nstream\n" + cmap + "\nendstream";
}

// The installed LiberationSans program, empty when it is not installed.
std::string LiberationSans() {
    std::ifstream in("/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf", std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Object 5: a composite font over the objects of CompositeFontObjects.
const char* const kCompositeFont = "<< /Type /Font /Subtype /Type0 /BaseFont /LiberationSans /Encoding /Identity-H "
                                   "/DescendantFonts [9 0 R] /ToUnicode 8 0 R >>";

// Objects 8 to 11 of a composite font (object 5, Identity-H over an embedded TrueType program
// whose glyphs 43 and 2331 have outlines) whose ToUnicode maps one two-byte code.
std::vector<std::string> CompositeFontObjects(const std::string& program, const std::string& code,
                                              const std::string& unicode) {
    return {
        OneCodeToUnicode(code, unicode),
        "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /LiberationSans /CIDSystemInfo << /Registry (Adobe) "
        "/Ordering (Identity) /Supplement 0 >> /FontDescriptor 10 0 R /CIDToGIDMap /Identity /DW 556 >>",
        "<< /Type /FontDescriptor /FontName /LiberationSans /Flags 32 /FontBBox [-544 -303 1302 980] /ItalicAngle 0 "
        "/Ascent 905 /Descent -212 /CapHeight 700 /StemV 80 /FontFile2 11 0 R >>",
        "<< /Length " + std::to_string(program.size()) + " /Length1 " + std::to_string(program.size()) +
            " >>\nstream\n" + program + "\nendstream",
    };
}

TEST(TextMappings, SeveritiesAndMessages) {
    PDF::InstallServices();
    const std::string helvetica = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>";
    const std::string cmap = "/CIDInit /ProcSet findresource begin 12 dict begin begincmap 1 begincodespacerange <00> <FF> "
                             "endcodespacerange 2 beginbfchar <48> <FFFF> <81> <FFFF> endbfchar endcmap CMapName "
                             "currentdict /CMap defineresource pop end end";
    const std::string unmapped =
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding /ToUnicode 8 0 R >>";
    const std::string notdef = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding << /BaseEncoding "
                               "/WinAnsiEncoding /Differences [129 /.notdef] >> /ToUnicode 8 0 R >>";
    const std::string cmapStream = "<< /Length " + std::to_string(cmap.size()) + " >>\nstream\n" + cmap + "\nendstream";
    // Names the glyph list lacks whose text its naming rules give, at codes where the base
    // encoding has no character.
    const std::string composedNames = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding << /BaseEncoding "
                                      "/WinAnsiEncoding /Differences [1 /T_h /f_f_i /percent.oldstyle] >> >>";
    const std::string program = LiberationSans();
    if (program.empty())
        GTEST_SKIP() << "font not installed";
    const std::string composite = kCompositeFont;
    const std::string type3 = "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] /FontMatrix [0.001 0 0 0.001 0 0] "
                              "/FirstChar 65 /LastChar 65 /Widths [500] /Encoding << /Type /Encoding /Differences [65 /A] "
                              ">> /CharProcs << /A 9 0 R >> /Resources << >> /ToUnicode 8 0 R >>";
    const std::string glyph = "500 0 d0 0 0 500 500 re f";
    const std::string glyphStream = "<< /Length " + std::to_string(glyph.size()) + " >>\nstream\n" + glyph + "\nendstream";
    const char16_t* const kIncomplete = u"Incomplete ToUnicode information for font LiberationSans.";
    const char16_t* const kPua = u"Missing ActualText entries for text using Unicode PUA of font LiberationSans.";
    const SMappingCase cases[] = {
        // Composite fonts: code 0 (checked from 0 in PDF/A-1) carries no text, its placeholder
        // U+E000 is PUA of code 0; a non-zero code with a glyph is text.
        {"composite, used code 0 unmapped", composite, "<0000>", true, CompositeFontObjects(program, "0100", "0041"),
         1, kPua, 1, kIncomplete, PDF::kCompliancePDFA1a},
        // Glyph 2331 (a breve) has an outline and no character in the program's Unicode map.
        {"composite, used code 2331 unmapped", composite, "<091B>", true, CompositeFontObjects(program, "0100", "0041"),
         0, u"", 2, kIncomplete},
        // The program maps "H" to glyph 43: that value stands for the missing one.
        {"composite, used code 43 unmapped", composite, "<002B>", true, CompositeFontObjects(program, "0100", "0041"),
         0, u"", 0, u""},
        // A value that stands for no character is the code's text, written as the valid value
        // readers take alike (U+FFFD): no guess, no placeholder, nothing missing.
        {"composite, used code 43 mapped to U+FFFF", composite, "<002B>", true,
         CompositeFontObjects(program, "002B", "FFFF"), 0, u"", 0, u""},
        {"composite, used code 2331 mapped to U+0000", composite, "<091B>", true,
         CompositeFontObjects(program, "091B", "0000"), 0, u"", 0, u""},
        {"composite, code 43 mapped to PUA", composite, "<002B>", true, CompositeFontObjects(program, "002B", "E100"),
         2, kPua, 0, u""},
        // Inside ActualText the PUA text needs nothing more.
        {"composite, code 43 mapped to PUA inside ActualText", composite, "<002B>", true,
         CompositeFontObjects(program, "002B", "E100"), 0, u"", 0, u"", PDF::kCompliancePDFA2u, true},
        // A Type 3 glyph whose text is PUA always needs ActualText.
        {"Type 3, code 65 mapped to PUA", type3, "(A)", true, {OneCodeToUnicode("41", "E100"), glyphStream}, 2,
         u"Missing ActualText entries for text using Unicode PUA of font Unknown.", 0, u""},
        // A value that stands for no character is the code's text (written as U+FFFD).
        {"a .notdef code mapped to U+FFFF", notdef, "(\\201)", true, {cmapStream}, 0, u"", 0, u""},
        {"ligature and suffixed names", composedNames, "(\\001\\002\\003)", true, {}, 0, u"", 0, u""},
        {"a code mapped to U+FFFF", unmapped, "(H)", true, {cmapStream}, 0, u"", 0, u""},
        {"untagged, every code mapped", helvetica, "(Hello)", false, {}, 2, u"Input file contains no tagging information.", 0,
         u""},
        {"tagged, every code mapped", helvetica, "(Hello)", true, {}, 0, u"", 0, u""},
    };
    const fs::path folder = fs::temp_directory_path() / "text-mappings-test";
    fs::create_directories(folder);
    for (const SMappingCase& c : cases) {
        const std::string path = (folder / "in.pdf").string();
        std::ofstream(path, std::ios::binary) << MappingPdf(c.font, c.text, c.bTagged, c.extra, c.bActualText);
        convtest::CLog log;
        CMappingConverter converter(log.Handler());
        converter.SetCompliance(c.nCompliance);
        converter.m_postAnalysis = false;
        TMappingStreamPtr pInput(new BSE::CFileStream(path.c_str(), BSE::CFileStream::eRead, log.Handler()));
        BSE::CObjectPtr<BSE::CMemoryStream> pMemory(new BSE::CMemoryStream());
        TMappingStreamPtr pOutput(pMemory.Get());
        converter.Convert(pInput, PDF::CTextString(), pOutput);
        ASSERT_TRUE(converter.m_bChecked) << c.szWhat;
        EXPECT_EQ(converter.m_tagging.severity, c.nTagging) << c.szWhat;
        EXPECT_TRUE(converter.m_tagging.message == c.szTagging) << c.szWhat << " "
            << std::string(converter.m_tagging.message.begin(), converter.m_tagging.message.end());
        EXPECT_EQ(converter.m_unicode.severity, c.nUnicode) << c.szWhat;
        EXPECT_TRUE(converter.m_unicode.message == c.szUnicode) << c.szWhat << " "
            << std::string(converter.m_unicode.message.begin(), converter.m_unicode.message.end());
    }
    std::error_code ec;
    fs::remove_all(folder, ec);
}

struct SCompositeUsableCase {
    std::vector<unsigned short> used; // empty: every code below the count
    int nCount;
    bool bUsable;
};

// A composite mapping over two-byte codes: 0x0100 and 0x0200 map to placeholder-like values
// (their own low twelve bits above U+E000), 0x0301 to a CJK character.
TEST(TextMappings, UsableUnicodeOfCompositeMapping) {
    PDF::CToUnicode mapping(nullptr);
    mapping.SetUnicode(0x0100, 0xE100);
    mapping.SetUnicode(0x0200, 0xE200);
    mapping.SetUnicode(0x0301, 0x4E2D);
    mapping.Compact();
    const SCompositeUsableCase cases[] = {
        {{0x0100, 0x0200}, 0x400, false},
        {{0x0100, 0x0301}, 0x400, true},
        {{}, 0x301, false}, // the count ends the search before the usable code
        {{}, 0x302, true},
    };
    for (const SCompositeUsableCase& c : cases) {
        CCodeSet table(c.nCount);
        for (unsigned short code : c.used)
            table.Set(code);
        EXPECT_EQ(PDF::HasUsableUnicode(&mapping, c.used.empty() ? nullptr : &table, c.nCount), c.bUsable)
            << c.used.size() << " used codes, count " << c.nCount;
    }
}

struct SOwnCMapCase {
    const char* szWhat;
    const char* szSpace;  // the code space ranges of both CMaps
    const char* szCids;   // the cidrange entries of the font's CMap
    const char* szTexts;  // the bfrange entries of its ToUnicode
    const char* szShown;  // the content's strings
    const char* szText;   // what the output must read
};

// A composite font whose embedded CMap is no identity: its codes (one-byte, two-byte or both)
// map to CIDs other than the codes, the glyph indexes of the embedded LiberationSans (space 3,
// "A" 36, "a" 68), and its ToUnicode is keyed by those codes. Converted at the Unicode level, the
// output passes its own analysis and the validator, and reads as shown.
TEST(TextMappings, CompositeFontWithItsOwnCMapReadsAtTheUnicodeLevel) {
    const std::string program = LiberationSans();
    if (program.empty())
        GTEST_SKIP() << "font not installed";
    auto stream = [](const std::string& dict, const std::string& data) {
        return "<< " + dict + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
    };
    auto cmapProgram = [](const std::string& name, const std::string& space, const std::string& body) {
        return "/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CIDSystemInfo << /Registry (Adobe) "
               "/Ordering (Identity) /Supplement 0 >> def /CMapName /" + name + " def\n" + space + "\n" + body +
               "\nendcmap CMapName currentdict /CMap defineresource pop end end";
    };
    // The program's advances of the glyphs the CMaps reach.
    const std::string widths = "3 [278] 36 [667 667 722 722 667 611 778 722 278 500 667 556 833 722 778 667 778 722 667 "
                               "611 722 667 944 667 667 611] 68 [556 556 500 556 556 278 556 556 222 222 500 222 833 "
                               "556 556 556 556 333 500 278 556 500 722 500 500 500]";
    const SOwnCMapCase cases[] = {
        {"one- and two-byte codes", "2 begincodespacerange <20> <7E> <8140> <817E> endcodespacerange",
         "3 begincidrange <20> <20> 3 <41> <5A> 36 <8141> <815A> 68 endcidrange",
         "3 beginbfrange <20> <20> <0020> <41> <5A> <0041> <8141> <815A> <0061> endbfrange",
         "(HELLO WORLD) Tj 0 -20 Td <81488145814C814C814F> Tj", "HELLO WORLD\nhello"},
        {"one-byte codes", "1 begincodespacerange <00> <FF> endcodespacerange",
         "2 begincidrange <20> <20> 3 <61> <7A> 36 endcidrange", "2 beginbfrange <20> <20> <0020> <61> <7A> <0041> endbfrange",
         "(hello world) Tj", "HELLO WORLD"},
        {"two-byte codes", "1 begincodespacerange <0000> <FFFF> endcodespacerange",
         "2 begincidrange <0120> <0120> 3 <0141> <015A> 68 endcidrange",
         "2 beginbfrange <0120> <0120> <0020> <0141> <015A> <0061> endbfrange", "<0148014501200157014F> Tj",
         "he wo"},
    };
    const fs::path folder = fs::temp_directory_path() / ("text-mappings-own-cmap-" + std::to_string(getpid()));
    fs::create_directories(folder);
    for (const SOwnCMapCase& c : cases) {
        const std::string content = std::string("BT /F1 12 Tf 10 700 Td ") + c.szShown + " ET";
        const std::vector<std::string> bodies = {
            "<< /Type /Catalog /Pages 2 0 R >>",
            "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
            "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 5 0 R >> >> "
            "/Contents 4 0 R >>",
            stream("", content),
            "<< /Type /Font /Subtype /Type0 /BaseFont /LiberationSans /Encoding 6 0 R /DescendantFonts [7 0 R] "
            "/ToUnicode 10 0 R >>",
            stream("/Type /CMap /CMapName /OwnCodes /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) "
                   "/Supplement 0 >>",
                   cmapProgram("OwnCodes", c.szSpace, c.szCids)),
            "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /LiberationSans /CIDSystemInfo << /Registry (Adobe) "
            "/Ordering (Identity) /Supplement 0 >> /FontDescriptor 8 0 R /CIDToGIDMap /Identity /DW 556 /W [" +
                widths + "] >>",
            "<< /Type /FontDescriptor /FontName /LiberationSans /Flags 32 /FontBBox [-544 -303 1302 980] "
            "/ItalicAngle 0 /Ascent 905 /Descent -212 /CapHeight 700 /StemV 80 /FontFile2 9 0 R >>",
            stream("/Length1 " + std::to_string(program.size()), program),
            stream("", cmapProgram("OwnCodes-UCS", c.szSpace, c.szTexts)),
        };
        const std::string input = (folder / "in.pdf").string(), output = (folder / "out.pdf").string();
        std::ofstream(input, std::ios::binary) << readertest::MakePdf(bodies);
        tooltest::SProcessLimits limits;
        limits.m_nSeconds = 120;
        const std::string converter = tooltest::ToolPath("pdfa-converter");
        const tooltest::SProcess run = tooltest::RunProcess({converter, "-cl", "pdfa-2u", input, output}, limits);
        EXPECT_EQ(run.m_nExit, 0) << c.szWhat << "\n" << run.m_out;
        EXPECT_EQ(tooltest::RunProcess({converter, "-ma", "-cl", "pdfa-2u", output, (folder / "ma.pdf").string()},
                                       limits)
                      .m_nExit,
                  0)
            << c.szWhat;
        const tooltest::SRun text = tooltest::Shell("pdftotext '" + output + "' - 2>/dev/null");
        EXPECT_NE(text.m_out.find(c.szText), std::string::npos) << c.szWhat << "\n" << text.m_out;
        fs::remove(output);
    }
    std::error_code ec;
    fs::remove_all(folder, ec);
}

struct SMadeUpCase {
    const char* szWhat;
    std::string font;
    std::string text;
    std::vector<std::string> extra; // objects 8 and on
    int nExit;
    bool bReported; // the placeholder message is in the log
};

// At the Unicode level a shown code that no source gives a usable value takes a private-use
// placeholder: the output then reads differently from the input, which the run reports as a
// repair (exit 5). Codes with a value of their own convert without it.
TEST(TextMappings, PlaceholderTextIsReported) {
    const std::string program = LiberationSans();
    if (program.empty())
        GTEST_SKIP() << "font not installed";
    const std::string composite = kCompositeFont;
    // Objects 8 to 11: the ToUnicode (two-byte codes), the CIDFont with the program's advances
    // of the space (CID 3, no outline), "a" (CID 68) and the CIDs without a glyph (shown as
    // .notdef), its descriptor and program.
    auto objects = [&](const std::string& texts) {
        const std::string cmap = "/CIDInit /ProcSet findresource begin 12 dict begin begincmap 1 begincodespacerange "
                                 "<0000> <FFFF> endcodespacerange 2 beginbfchar " + texts +
                                 " endbfchar endcmap CMapName currentdict /CMap defineresource pop end end";
        std::vector<std::string> list = CompositeFontObjects(program, "0000", "0000");
        list[0] = "<< /Length " + std::to_string(cmap.size()) + " >>\nstream\n" + cmap + "\nendstream";
        list[1] = "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /LiberationSans /CIDSystemInfo << /Registry (Adobe) "
                  "/Ordering (Identity) /Supplement 0 >> /FontDescriptor 10 0 R /CIDToGIDMap /Identity /DW 556 "
                  "/W [3 [278] 8192 [750 750]] >>";
        return list;
    };
    const std::string kMessage = "have no usable Unicode value; they are mapped to private-use values.";
    const SMadeUpCase cases[] = {
        // CIDs 0x2000 and 0x2001 lie beyond the program's glyphs: no source has a character.
        {"a CID without a glyph, unmapped", composite, "<00442000>", objects("<2002> <0041> <0044> <0061>"), 5,
         true},
        // A value that stands for no character is the code's text: written as the valid value
        // readers take alike, nothing made up.
        {"a CID without a glyph mapped to U+0000", composite, "<00442000>", objects("<2000> <0000> <0044> <0061>"),
         0, false},
        {"a CID without a glyph mapped to U+FFFF", composite, "<00442001>", objects("<2001> <FFFF> <0044> <0061>"),
         0, false},
        {"a CID without a glyph mapped to a space", composite, "<00442000>", objects("<2000> <0020> <0044> <0061>"),
         0, false},
        {"the unmapped code not shown", composite, "<0044>", objects("<2000> <FFFF> <0044> <0061>"), 0, false},
        // The program maps the space to glyph 3: its value serves.
        {"a blank glyph the program maps", composite, "<00440003>", objects("<0003> <FFFF> <0044> <0061>"), 0, false},
    };
    const fs::path folder = fs::temp_directory_path() / ("text-mappings-made-up-" + std::to_string(getpid()));
    fs::create_directories(folder);
    const std::string input = (folder / "in.pdf").string(), output = (folder / "out.pdf").string();
    for (const SMadeUpCase& c : cases) {
        std::ofstream(input, std::ios::binary) << MappingPdf(c.font, c.text, false, c.extra);
        tooltest::SProcessLimits limits;
        limits.m_nSeconds = 120;
        const tooltest::SProcess run =
            tooltest::RunProcess({tooltest::ToolPath("pdfa-converter"), "-cl", "pdfa-2u", input, output}, limits);
        std::ifstream logFile((folder / "out-log.txt").string());
        const std::string log((std::istreambuf_iterator<char>(logFile)), std::istreambuf_iterator<char>());
        EXPECT_EQ(run.m_nExit, c.nExit) << c.szWhat << "\n" << log;
        EXPECT_EQ(log.find(kMessage) != std::string::npos, c.bReported) << c.szWhat << "\n" << log;
        fs::remove(output);
        fs::remove(folder / "out-log.txt");
    }
    std::error_code ec;
    fs::remove_all(folder, ec);
}

} // namespace textmappings

namespace textmappings {

struct SDamagedToUnicodeCase {
    const char* szWhat;
    std::string first, second; // the bodies of the two fonts' ToUnicode CMaps
    bool bType3;               // Type 3 fonts, else Type 1 fonts (Helvetica, the glyphs A and B)
    int nExit;
};

// Two fonts whose ToUnicode CMaps alone give the text "Hi": Type 3 fonts whose Differences name
// their glyphs by numbers (/g642 /g67: no text of their own), Type 1 fonts whose names say "AB". One CMap has entries that viewers skip or
// read over their values; the output reads as the input in pdftotext, the damaged CMap's repair
// reported (exit 5).
TEST(TextMappings, DamagedToUnicodeKeepsWhatViewersRead) {
    const std::string good = "2 beginbfchar <01> <0048> <02> <0069> endbfchar";
    const SDamagedToUnicodeCase cases[] = {
        {"second font after one whose text no viewer reads", "2 beginbfchar <01> /H <02> /i endbfchar", good, true,
         5},
        {"a range whose codes differ in length", "1 beginbfrange <01> <0002> <0048> endbfrange",
         "1 beginbfrange <01> <0002> [<0048> <0069>] endbfrange", true, 5},
        {"an entry of a wrong kind before good ones", good,
         "3 beginbfchar <01> /H <01> <0048> <02> <0069> endbfchar", true, 5},
        {"a malformed code space range", "1 begincodespacerange <00> endcodespacerange " + good,
         "1 begincodespacerange 0 255 endcodespacerange " + good, true, 5},
        {"a section that endcmap ends", "2 beginbfchar <01> <0048> <02> <0069>", good, true, 5},
        {"simple fonts, a range whose codes differ in length", "1 beginbfrange <0001> <02> <0048> endbfrange",
         good, false, 5},
    };
    if (!tooltest::Shell("command -v pdftotext").m_out.size())
        GTEST_SKIP() << "pdftotext is not installed";
    auto stream = [](const std::string& data) {
        return "<< /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
    };
    auto cmap = [](const std::string& body) {
        return "/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CIDSystemInfo << /Registry (Adobe) "
               "/Ordering (UCS) /Supplement 0 >> def /CMapName /Adobe-Identity-UCS def /CMapType 2 def\n" +
               (body.find("codespacerange") == std::string::npos
                    ? std::string("1 begincodespacerange <00> <FF> endcodespacerange\n")
                    : std::string()) +
               body + "\nendcmap CMapName currentdict /CMap defineresource pop end end";
    };
    const fs::path folder = fs::temp_directory_path() / ("text-mappings-damaged-" + std::to_string(getpid()));
    fs::create_directories(folder);
    for (const SDamagedToUnicodeCase& c : cases) {
        auto font = [&](int toUnicode) {
            const std::string encoding = c.bType3 ? "/Encoding << /Type /Encoding /Differences [1 /g642 /g67] >> "
                                                  : "/Encoding << /Type /Encoding /Differences [1 /A /B] >> ";
            if (!c.bType3)
                return "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /FirstChar 1 /LastChar 2 /Widths [722 222] " +
                       encoding + "/ToUnicode " + std::to_string(toUnicode) + " 0 R >>";
            return "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] /FontMatrix [0.001 0 0 0.001 0 0] "
                   "/FirstChar 1 /LastChar 2 /Widths [600 600] " + encoding +
                   "/CharProcs << /g642 10 0 R /g67 11 0 R >> /Resources << >> /ToUnicode " +
                   std::to_string(toUnicode) + " 0 R >>";
        };
        const std::vector<std::string> bodies = {
            "<< /Type /Catalog /Pages 2 0 R >>",
            "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
            "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 5 0 R /F2 6 0 R >> >> "
            "/Contents 4 0 R >>",
            stream("BT /F1 24 Tf 72 700 Td <0102> Tj ET BT /F2 24 Tf 72 600 Td <0102> Tj ET"),
            font(7),
            font(8),
            stream(cmap(c.first)),
            stream(cmap(c.second)),
            "<< >>",
            stream("600 0 0 0 500 700 d1 0 0 500 700 re f"),
            stream("600 0 0 0 500 500 d1 0 0 500 500 re f"),
        };
        const std::string input = (folder / "in.pdf").string(), output = (folder / "out.pdf").string();
        std::ofstream(input, std::ios::binary) << readertest::MakePdf(bodies);
        tooltest::SProcessLimits limits;
        limits.m_nSeconds = 120;
        const tooltest::SProcess run =
            tooltest::RunProcess({tooltest::ToolPath("pdfa-converter"), input, output}, limits);
        EXPECT_EQ(run.m_nExit, c.nExit) << c.szWhat << "\n" << run.m_out;
        const std::string expected = tooltest::Shell("pdftotext '" + input + "' - 2>/dev/null").m_out;
        EXPECT_NE(expected.find("Hi"), std::string::npos) << c.szWhat << "\n" << expected;
        EXPECT_EQ(tooltest::Shell("pdftotext '" + output + "' - 2>/dev/null").m_out, expected) << c.szWhat;
        fs::remove(output);
    }
    std::error_code ec;
    fs::remove_all(folder, ec);
}

} // namespace textmappings

namespace textmappings {

// Type 3, simple TrueType and composite fonts whose ToUnicode maps the shown code 0x48 ("H"; for
// the composite font CID 43, the glyph of "H") to a value that stands for no character, alone or
// beside the code of "A" mapped to "A" (shown as "AHA"). The
// output reads in pdftotext as the input reads: no text made from the code, the encoding or a
// guess. At the basic level the value is kept as written; at the Unicode level it is written as
// the valid value readers take alike (a space for U+0000, U+FFFD for U+FFFE, U+FFFF and lone
// surrogates, the word joiner U+2060 for the zero-width no-break space U+FEFF, which pdftotext
// shows as that character). The output passes its analysis.
TEST(TextMappings, ValuesThatStandForNoCharacterReadAsInTheInput) {
    const std::string program = LiberationSans();
    if (program.empty())
        GTEST_SKIP() << "font not installed";
    if (tooltest::Shell("command -v pdftotext").m_out.empty() || tooltest::Shell("command -v qpdf").m_out.empty())
        GTEST_SKIP() << "pdftotext or qpdf is not installed";
    auto stream = [](const std::string& dict, const std::string& data) {
        return "<< " + dict + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
    };
    enum EKind { eType3, eTrueType, eComposite };
    // The code of "H" and of "A" as the content and the ToUnicode write them.
    auto codeH = [](EKind kind) { return std::string(kind == eComposite ? "002B" : "48"); };
    auto codeA = [](EKind kind) { return std::string(kind == eComposite ? "0024" : "41"); };
    auto input = [&](EKind kind, const std::string& value, bool bValid) {
        const std::string entries = bValid ? "2 beginbfchar <" + codeH(kind) + "> <" + value + "> <" + codeA(kind) +
                                                 "> <0041> endbfchar"
                                           : "1 beginbfchar <" + codeH(kind) + "> <" + value + "> endbfchar";
        const std::string cmap =
            "/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CIDSystemInfo << /Registry (Adobe) "
            "/Ordering (UCS) /Supplement 0 >> def /CMapName /Adobe-Identity-UCS def /CMapType 2 def\n" +
            std::string(kind == eComposite ? "1 begincodespacerange <0000> <FFFF> endcodespacerange\n"
                                           : "1 begincodespacerange <00> <FF> endcodespacerange\n") +
            entries + "\nendcmap CMapName currentdict /CMap defineresource pop end end";
        const std::string shown = bValid ? "<" + codeA(kind) + codeH(kind) + codeA(kind) + ">" : "<" + codeH(kind) + ">";
        std::vector<std::string> bodies = {
            "<< /Type /Catalog /Pages 2 0 R >>",
            "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
            "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 100] /Resources << /Font << /F1 5 0 R >> >> "
            "/Contents 4 0 R >>",
            stream("", "BT /F1 40 Tf 20 30 Td " + shown + " Tj ET"),
        };
        if (kind == eComposite) {
            bodies.push_back("<< /Type /Font /Subtype /Type0 /BaseFont /LiberationSans /Encoding /Identity-H "
                             "/DescendantFonts [6 0 R] /ToUnicode 9 0 R >>");
            bodies.push_back("<< /Type /Font /Subtype /CIDFontType2 /BaseFont /LiberationSans /CIDSystemInfo << "
                             "/Registry (Adobe) /Ordering (Identity) /Supplement 0 >> /FontDescriptor 7 0 R "
                             "/CIDToGIDMap /Identity /DW 667 /W [43 [722]] >>");
            bodies.push_back("<< /Type /FontDescriptor /FontName /LiberationSans /Flags 32 /FontBBox [-544 -303 1302 "
                             "980] /ItalicAngle 0 /Ascent 905 /Descent -212 /CapHeight 700 /StemV 80 /FontFile2 8 0 R >>");
            bodies.push_back(stream("/Length1 " + std::to_string(program.size()), program));
        } else if (kind == eType3) {
            bodies.push_back("<< /Type /Font /Subtype /Type3 /FontBBox [0 0 600 600] /FontMatrix [0.001 0 0 0.001 0 0] "
                             "/FirstChar 65 /LastChar 72 /Widths [600 0 0 0 0 0 0 600] /Encoding << /Type /Encoding "
                             "/Differences [65 /g501 72 /g500] >> /CharProcs << /g500 6 0 R /g501 7 0 R >> "
                             "/Resources << >> /ToUnicode 8 0 R >>");
            bodies.push_back(stream("", "600 0 d0 100 0 400 400 re f"));
            bodies.push_back(stream("", "600 0 d0 100 0 m 500 0 l 300 500 l f"));
        } else {
            bodies.push_back("<< /Type /Font /Subtype /TrueType /BaseFont /LiberationSans /FirstChar 65 /LastChar 72 "
                             "/Widths [667 667 722 722 667 611 778 722] /Encoding /WinAnsiEncoding "
                             "/FontDescriptor 6 0 R /ToUnicode 8 0 R >>");
            bodies.push_back("<< /Type /FontDescriptor /FontName /LiberationSans /Flags 32 /FontBBox [-544 -303 1302 "
                             "980] /ItalicAngle 0 /Ascent 905 /Descent -212 /CapHeight 700 /StemV 80 /FontFile2 7 0 R >>");
            bodies.push_back(stream("/Length1 " + std::to_string(program.size()), program));
        }
        bodies.push_back(stream("", cmap));
        return readertest::MakePdf(bodies);
    };
    const struct {
        const char* szValue;
        const char* szStandIn; // written at the Unicode level
    } values[] = {{"0000", "0020"}, {"FFFE", "FFFD"}, {"FFFF", "FFFD"},
                  {"FEFF", "2060"}, {"D800", "FFFD"}, {"DC00", "FFFD"}};
    const fs::path folder = fs::temp_directory_path() / ("text-mappings-no-text-" + std::to_string(getpid()));
    fs::create_directories(folder);
    const std::string in = (folder / "in.pdf").string(), out = (folder / "out.pdf").string();
    tooltest::SProcessLimits limits;
    limits.m_nSeconds = 120;
    for (const EKind kind : {eType3, eTrueType, eComposite}) {
        for (const auto& v : values) {
            for (const bool bValid : {false, true}) {
                std::ofstream(in, std::ios::binary) << input(kind, v.szValue, bValid);
                const std::string expected = tooltest::Shell("pdftotext '" + in + "' - 2>/dev/null").m_out;
                // No viewer reads the code's own letter.
                ASSERT_EQ(expected.find('H'), std::string::npos) << expected;
                for (const char* szLevel : {"pdfa-2b", "pdfa-2u"}) {
                    const bool bUnicode = std::string(szLevel) == "pdfa-2u";
                    SCOPED_TRACE(std::string(kind == eType3 ? "Type 3" : kind == eTrueType ? "TrueType" : "composite") +
                                 ", U+" + v.szValue +
                                 (bValid ? " beside A" : " alone") + ", " + szLevel);
                    fs::remove(out);
                    const tooltest::SProcess run =
                        tooltest::RunProcess({tooltest::ToolPath("pdfa-converter"), "-cl", szLevel, in, out}, limits);
                    EXPECT_EQ(run.m_nExit, 0) << run.m_out;
                    std::string wanted = expected;
                    if (bUnicode && std::string(v.szValue) == "FEFF")
                        for (size_t at; (at = wanted.find("\xEF\xBB\xBF")) != std::string::npos;)
                            wanted.replace(at, 3, "\xE2\x81\xA0");
                    EXPECT_EQ(tooltest::Shell("pdftotext '" + out + "' - 2>/dev/null").m_out, wanted);
                    const std::string entry = "<" + codeH(kind) + "> <" + codeH(kind) + "> <" +
                                              (bUnicode ? v.szStandIn : v.szValue) + ">";
                    const std::string written =
                        tooltest::Shell("qpdf --qdf --object-streams=disable '" + out + "' - 2>/dev/null").m_out;
                    EXPECT_NE(written.find(entry), std::string::npos) << entry;
                }
            }
        }
    }
    std::error_code ec;
    fs::remove_all(folder, ec);
}

} // namespace textmappings

namespace textmappings {

struct SPartialMapCase {
    const char* szWhat;
    int nKind;                // 0 composite (Identity-H, CIDs as glyphs of LiberationSans), 1 TrueType, 2 Type 3
    const char* szEntries;    // the ToUnicode's bfrange entries
    const char* szShown;      // the content's string
};

// A ToUnicode CMap that leaves codes the page shows without an entry: the output keeps the font's
// map, so that pdftotext reads the output as it reads the input (a composite font's codes outside
// the map read as no text, not as the code values readers make without a map; a simple font's
// as its encoding gives them), at exit 0 and without a log line about the map.
TEST(TextMappings, MapMissingShownCodesIsKept) {
    const std::string program = LiberationSans();
    if (program.empty())
        GTEST_SKIP() << "font not installed";
    if (tooltest::Shell("command -v pdftotext").m_out.empty() || tooltest::Shell("command -v qpdf").m_out.empty())
        GTEST_SKIP() << "pdftotext or qpdf is not installed";
    const SPartialMapCase cases[] = {
        {"composite, no shown code in the map", 0, "2 beginbfrange <0003> <00FF> <0020> <0100> <011A> <011D> endbfrange",
         "<0248024902240245>"},
        {"composite, two shown codes in the map", 0, "1 beginbfrange <0003> <00FF> <0020> endbfrange",
         "<0248003600370249>"},
        {"TrueType, no shown code in the map", 1, "1 beginbfrange <20> <21> <0020> endbfrange", "(HAH)"},
        {"TrueType, one shown code in the map", 1, "1 beginbfrange <41> <41> <0042> endbfrange", "(HAH)"},
        {"Type 3, no shown code in the map", 2, "1 beginbfrange <20> <21> <0020> endbfrange", "(HAH)"},
        {"Type 3, one shown code in the map", 2, "1 beginbfrange <41> <41> <0042> endbfrange", "(HAH)"},
    };
    auto stream = [](const std::string& dict, const std::string& data) {
        return "<< " + dict + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
    };
    const fs::path folder = fs::temp_directory_path() / ("text-mappings-partial-" + std::to_string(getpid()));
    fs::create_directories(folder);
    const std::string in = (folder / "in.pdf").string(), out = (folder / "out.pdf").string();
    tooltest::SProcessLimits limits;
    limits.m_nSeconds = 120;
    for (const SPartialMapCase& c : cases) {
        const std::string cmap =
            "/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CIDSystemInfo << /Registry (Adobe) "
            "/Ordering (UCS) /Supplement 0 >> def /CMapName /Adobe-Identity-UCS def /CMapType 2 def\n" +
            std::string(c.nKind == 0 ? "1 begincodespacerange <0000> <FFFF> endcodespacerange\n"
                                     : "1 begincodespacerange <00> <FF> endcodespacerange\n") +
            c.szEntries + "\nendcmap CMapName currentdict /CMap defineresource pop end end";
        std::vector<std::string> bodies = {
            "<< /Type /Catalog /Pages 2 0 R >>",
            "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
            "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 100] /Resources << /Font << /F1 5 0 R >> >> "
            "/Contents 4 0 R >>",
            stream("", std::string("BT /F1 30 Tf 20 30 Td ") + c.szShown + " Tj ET"),
        };
        if (c.nKind == 0) {
            bodies.push_back("<< /Type /Font /Subtype /Type0 /BaseFont /LiberationSans /Encoding /Identity-H "
                             "/DescendantFonts [6 0 R] /ToUnicode 9 0 R >>");
            bodies.push_back("<< /Type /Font /Subtype /CIDFontType2 /BaseFont /LiberationSans /CIDSystemInfo << "
                             "/Registry (Adobe) /Ordering (Identity) /Supplement 0 >> /FontDescriptor 7 0 R "
                             "/CIDToGIDMap /Identity /DW 556 /W [54 [667 611]] >>");
            bodies.push_back("<< /Type /FontDescriptor /FontName /LiberationSans /Flags 32 /FontBBox [-544 -303 1302 "
                             "980] /ItalicAngle 0 /Ascent 905 /Descent -212 /CapHeight 700 /StemV 80 /FontFile2 8 0 R >>");
            bodies.push_back(stream("/Length1 " + std::to_string(program.size()), program));
        } else if (c.nKind == 1) {
            bodies.push_back("<< /Type /Font /Subtype /TrueType /BaseFont /LiberationSans /FirstChar 65 /LastChar 72 "
                             "/Widths [667 667 722 722 667 611 778 722] /Encoding /WinAnsiEncoding "
                             "/FontDescriptor 6 0 R /ToUnicode 8 0 R >>");
            bodies.push_back("<< /Type /FontDescriptor /FontName /LiberationSans /Flags 32 /FontBBox [-544 -303 1302 "
                             "980] /ItalicAngle 0 /Ascent 905 /Descent -212 /CapHeight 700 /StemV 80 /FontFile2 7 0 R >>");
            bodies.push_back(stream("/Length1 " + std::to_string(program.size()), program));
        } else {
            bodies.push_back("<< /Type /Font /Subtype /Type3 /FontBBox [0 0 600 600] /FontMatrix [0.001 0 0 0.001 0 0] "
                             "/FirstChar 65 /LastChar 72 /Widths [600 0 0 0 0 0 0 600] /Encoding << /Type /Encoding "
                             "/Differences [65 /A 72 /H] >> /CharProcs << /H 6 0 R /A 7 0 R >> "
                             "/Resources << >> /ToUnicode 8 0 R >>");
            bodies.push_back(stream("", "600 0 d0 100 0 400 400 re f"));
            bodies.push_back(stream("", "600 0 d0 100 0 m 500 0 l 300 500 l f"));
        }
        bodies.push_back(stream("", cmap));
        std::ofstream(in, std::ios::binary) << readertest::MakePdf(bodies);
        const std::string expected = tooltest::Shell("pdftotext '" + in + "' - 2>/dev/null").m_out;
        for (const char* szLevel : {"pdfa-1b", "pdfa-2b"}) {
            SCOPED_TRACE(std::string(c.szWhat) + ", " + szLevel);
            fs::remove(out);
            const tooltest::SProcess run =
                tooltest::RunProcess({tooltest::ToolPath("pdfa-converter"), "-cl", szLevel, in, out}, limits);
            EXPECT_EQ(run.m_nExit, 0) << run.m_out;
            EXPECT_EQ(tooltest::Shell("pdftotext '" + out + "' - 2>/dev/null").m_out, expected);
            const std::string written =
                tooltest::Shell("qpdf --qdf --object-streams=disable '" + out + "' - 2>/dev/null").m_out;
            EXPECT_NE(written.find("/ToUnicode"), std::string::npos);
        }
    }
    std::error_code ec;
    fs::remove_all(folder, ec);
}

} // namespace textmappings
