// The entries of font dictionaries, as the analysis's key tables check them, met by the copy: each
// row is a file made here whose font, descendant font, character collection (CIDSystemInfo) or
// encoding dictionary has one entry of a kind the table does not accept (a damaged value), or a
// Subtype of another kind. The copy repairs the entry as viewers read it or leaves it out, reported
// as the analysis names it: the output passes its own analysis (never exit 6), and its page looks
// as the input's does.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "../../pdf/objects/reader_test_util.h"
#include "../../pdf/objects/tool_test_util.h"
#include "../render_util.h"
#include "conversion_run.h"

namespace fontdictionaries {

const char* const kLiberationSans = "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf";

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

convtest::SRgbPage RenderMuPdf(const std::string& pdf, const std::string& base) {
    tooltest::Shell("mutool draw -q -r 72 -o " + tooltest::Quoted(base + ".ppm") + " " + tooltest::Quoted(pdf) +
                    " 1 >/dev/null 2>&1");
    return convtest::ReadRgb(base + ".ppm");
}

std::string Stream(const std::string& data, const std::string& extra = "") {
    return "<< /Length " + std::to_string(data.size()) + extra + " >>\nstream\n" + data + "\nendstream";
}

// The fonts the rows damage: an embedded Type 1 font, a Type 1 font without a program (the copy
// embeds the installed one), a simple TrueType font and a Type 0 font over an embedded
// CIDFontType2.
enum class EFont { kType1, kType1Substituted, kTrueType, kSymbolicTrueType, kComposite, kCompositeCMap, kType3, kFormFont };

// The dictionary of the font a row's entry is in: the font's, its descendant's, the descendant's
// character collection, the encoding dictionary, an embedded CMap's stream dictionary and its
// collection.
enum class EDict { kFont, kDescendant, kCollection, kEncoding, kCMap, kCMapCollection };

struct SRow {
    const char* m_szName;
    EFont m_font;
    EDict m_dict;
    const char* m_szKey;
    const char* m_szValue; // (empty: the entry is removed)
    // The analysis's message for the input's entry, which the copy's event names too (null where
    // the copy writes the font anew without an event of its own).
    const char* m_szCheck;
    // Whether poppler draws the input's text as the copy's (it draws none of a composite font
    // whose collection is damaged; MuPDF draws it, as the copy's).
    bool m_bPopplerDraws = true;
    // Whether MuPDF draws the input as poppler does (it draws nothing of a Type 3 font whose
    // encoding has a name it does not know, which poppler reads as the standard encoding; the
    // copy draws what poppler draws).
    bool m_bMuPdfDraws = true;
};

using TEntries = std::vector<std::pair<std::string, std::string>>;

// The dictionary of the entries, the row's key given the row's value where the row is of the
// dictionary (added when the key is not among them).
std::string Dict(TEntries entries, const SRow& row, EDict dict) {
    bool bFound = row.m_dict != dict;
    std::string text = "<<";
    for (auto& [k, v] : entries) {
        if (!bFound && k == row.m_szKey) {
            bFound = true;
            v = row.m_szValue;
        }
        if (!v.empty())
            text += " /" + k + " " + v;
    }
    if (!bFound)
        text += " /" + std::string(row.m_szKey) + " " + row.m_szValue;
    return text + " >>";
}

// A page showing "ABC" with the row's font, the row's entry damaged; empty when the program the
// font needs is not installed.
std::string FileOf(const SRow& row) {
    const std::string page =
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> >> >>";
    std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                        page};
    // (The rows of a TrueType font's Subtype name a glyph no glyph list knows, which the copy
    // repairs for a TrueType font.)
    const bool bGlyphIndexName = row.m_font == EFont::kTrueType && std::string(row.m_szKey) == "Subtype";
    const std::string encoding = Dict({{"Type", "/Encoding"}, {"BaseEncoding", "/WinAnsiEncoding"},
                                       {"Differences", bGlyphIndexName ? "[67 /g120]" : "[67 /C]"}},
                                      row, EDict::kEncoding);
    if (row.m_font == EFont::kType3) {
        // (The glyph A, a square, is drawn through the encoding's name.)
        objects.push_back(Stream("BT /F1 24 Tf 10 100 Td (A) Tj ET"));
        objects.push_back(Dict({{"Type", "/Font"}, {"Subtype", "/Type3"}, {"FontBBox", "[0 0 750 750]"},
                                {"FontMatrix", "[0.001 0 0 0.001 0 0]"}, {"CharProcs", "<< /A 6 0 R >>"},
                                {"Encoding", "<< /Type /Encoding /Differences [65 /A] >>"}, {"FirstChar", "65"},
                                {"LastChar", "65"}, {"Widths", "[1000]"}},
                               row, EDict::kFont));
        objects.push_back(Stream("1000 0 0 0 750 750 d1 0 0 750 750 re f"));
        return readertest::MakePdf(objects);
    }
    if (row.m_font == EFont::kFormFont) {
        // The form's default font, which no text shows.
        objects[0] = "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [] /DR << /Font << /F1 5 0 R >> >> >> >>";
        objects.push_back(Stream("0 0 m 10 10 l S"));
        objects.push_back(Dict({{"Type", "/Font"}, {"Subtype", "/Type1"}, {"BaseFont", "/NimbusSans-Regular"},
                                {"FirstChar", "65"}, {"LastChar", "67"}, {"Widths", "[667 667 722]"},
                                {"Encoding", "/WinAnsiEncoding"},
                                {"FontDescriptor", "<< /Type /FontDescriptor /FontName /NimbusSans-Regular /Flags 32 "
                                                   "/FontBBox [-210 -299 1032 1075] /ItalicAngle 0 /Ascent 905 "
                                                   "/Descent -212 /CapHeight 700 /StemV 80 >>"}},
                               row, EDict::kFont));
        return readertest::MakePdf(objects);
    }
    if (row.m_font == EFont::kType1 || row.m_font == EFont::kType1Substituted) {
        const bool bEmbedded = row.m_font == EFont::kType1;
        const std::string name = "/NimbusSans-Regular";
        objects.push_back(Stream("BT /F1 24 Tf 10 100 Td (ABC) Tj ET"));
        objects.push_back(Dict({{"Type", "/Font"}, {"Subtype", "/Type1"}, {"BaseFont", name}, {"FirstChar", "65"},
                                {"LastChar", "67"}, {"Widths", "[667 667 722]"}, {"Encoding", encoding},
                                {"FontDescriptor", "6 0 R"}},
                               row, EDict::kFont));
        std::string descriptor = "<< /Type /FontDescriptor /FontName " + name +
                                 " /Flags 32 /FontBBox [-210 -299 1032 1075] /ItalicAngle 0 /Ascent 905 /Descent -212 "
                                 "/CapHeight 700 /StemV 80";
        std::string program = "<< /Unused true >>";
        if (bEmbedded) {
            program = fontconvtest::NimbusSansFontFile();
            if (program.empty())
                return "";
            descriptor += " /FontFile 7 0 R";
        }
        objects.push_back(descriptor + " >>");
        objects.push_back(program);
        return readertest::MakePdf(objects);
    }
    const std::string program = ReadFile(kLiberationSans);
    if (program.empty())
        return "";
    const std::string descriptor = std::string("<< /Type /FontDescriptor /FontName /LiberationSans /Flags ") +
                                   (row.m_font == EFont::kSymbolicTrueType ? "4 " : "32 ") +
                                   "/FontBBox [-1114 -621 2666 2007] /ItalicAngle 0 /Ascent 905 /Descent -212 "
                                   "/CapHeight 729 /StemV 80 /FontFile2 7 0 R >>";
    if (row.m_font == EFont::kTrueType || row.m_font == EFont::kSymbolicTrueType) {
        objects.push_back(Stream("BT /F1 24 Tf 10 100 Td (ABC) Tj ET"));
        objects.push_back(Dict({{"Type", "/Font"}, {"Subtype", "/TrueType"}, {"BaseFont", "/LiberationSans"},
                                {"FirstChar", "65"}, {"LastChar", "67"}, {"Widths", "[667 667 722]"},
                                {"Encoding", row.m_font == EFont::kSymbolicTrueType ? "/WinAnsiEncoding" : encoding},
                                {"FontDescriptor", "6 0 R"}},
                               row, EDict::kFont));
        objects.push_back(descriptor);
        objects.push_back(Stream(program, " /Length1 " + std::to_string(program.size())));
        return readertest::MakePdf(objects);
    }
    // (Glyphs 36 to 38 of the program are A, B and C.)
    objects.push_back(Stream("BT /F1 24 Tf 10 100 Td <002400250026> Tj ET"));
    const bool bCMap = row.m_font == EFont::kCompositeCMap;
    objects.push_back(Dict({{"Type", "/Font"}, {"Subtype", "/Type0"}, {"BaseFont", "/LiberationSans"},
                            {"Encoding", bCMap ? "9 0 R" : "/Identity-H"}, {"DescendantFonts", "[8 0 R]"}},
                           row, EDict::kFont));
    objects.push_back(descriptor);
    objects.push_back(Stream(program, " /Length1 " + std::to_string(program.size())));
    const std::string collection =
        Dict({{"Registry", "(Adobe)"}, {"Ordering", "(Identity)"}, {"Supplement", "0"}}, row, EDict::kCollection);
    objects.push_back(Dict({{"Type", "/Font"}, {"Subtype", "/CIDFontType2"}, {"BaseFont", "/LiberationSans"},
                            {"CIDSystemInfo", collection}, {"FontDescriptor", "6 0 R"}, {"DW", "1000"},
                            {"W", "[36 [667 667 722]]"}, {"CIDToGIDMap", "/Identity"}},
                           row, EDict::kDescendant));
    if (bCMap) {
        // An identity CMap of its own.
        const std::string program =
            "/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CIDSystemInfo << /Registry (Adobe) "
            "/Ordering (Identity) /Supplement 0 >> def /CMapName /Own-H def /CMapType 1 def 1 begincodespacerange "
            "<0000> <FFFF> endcodespacerange 1 begincidrange <0000> <FFFF> 0 endcidrange endcmap CMapName currentdict "
            "/CMap defineresource pop end end";
        const std::string collection = Dict({{"Registry", "(Adobe)"}, {"Ordering", "(Identity)"}, {"Supplement", "0"}},
                                            row, EDict::kCMapCollection);
        std::string dict = Dict({{"Type", "/CMap"}, {"CMapName", "/Own-H"}, {"CIDSystemInfo", collection}}, row,
                                EDict::kCMap);
        dict.erase(dict.size() - 3); // (" >>": the stream's Length follows)
        objects.push_back(dict + " /Length " + std::to_string(program.size()) + " >>\nstream\n" + program +
                          "\nendstream");
    }
    return readertest::MakePdf(objects);
}

const SRow kRows[] = {
    // A CIDFont's DW of another kind reads as the default width, 1000.
    {"dw-name", EFont::kComposite, EDict::kDescendant, "DW", "/X", "The value of the key DW must not be of type name."},
    {"dw-boolean", EFont::kComposite, EDict::kDescendant, "DW", "true",
     "The value of the key DW must not be of type boolean."},
    {"dw-string", EFont::kComposite, EDict::kDescendant, "DW", "(x)",
     "The value of the key DW must not be of type string."},
    {"dw2-one-number", EFont::kComposite, EDict::kDescendant, "DW2", "[880]",
     "The DW2 array has 1 but must have 2 elements."},
    // A collection's Registry or Ordering of another kind: a name's text, else the CMap's.
    {"registry-integer", EFont::kComposite, EDict::kCollection, "Registry", "0",
     "The value of the key Registry must not be of type integer.", false},
    {"registry-name", EFont::kComposite, EDict::kCollection, "Registry", "/Adobe",
     "The value of the key Registry must not be of type name.", false},
    {"registry-boolean", EFont::kComposite, EDict::kCollection, "Registry", "true",
     "The value of the key Registry must not be of type boolean.", false},
    {"registry-dictionary", EFont::kComposite, EDict::kCollection, "Registry", "<< >>",
     "The value of the key Registry must not be of type dictionary.", false},
    {"ordering-array", EFont::kComposite, EDict::kCollection, "Ordering", "[ ]",
     "The value of the key Ordering must not be of type array.", false},
    // A simple font's Encoding of another kind reads as the font's own encoding, also where the
    // copy embeds the font's program anew.
    {"encoding-real-substituted", EFont::kType1Substituted, EDict::kFont, "Encoding", "1.5",
     "The value of the key Encoding must be of type name or dictionary."},
    {"encoding-integer-substituted", EFont::kType1Substituted, EDict::kFont, "Encoding", "0",
     "The value of the key Encoding must be of type name or dictionary."},
    {"base-encoding-integer", EFont::kType1, EDict::kEncoding, "BaseEncoding", "-1",
     "The value of the key BaseEncoding must not be of type integer."},
    {"base-encoding-string", EFont::kType1, EDict::kEncoding, "BaseEncoding", "(x)",
     "The value of the key BaseEncoding must not be of type string."},
    {"name-integer-truetype", EFont::kTrueType, EDict::kFont, "Name", "5",
     "The value of the key Name must not be of type integer."},
    // A TrueType font whose Subtype is of another kind is read as the TrueType font its program
    // is; the copy writes it so, its Differences repaired as any TrueType font's are.
    {"subtype-array-truetype", EFont::kTrueType, EDict::kFont, "Subtype", "[ ]", nullptr},
    {"subtype-string-truetype", EFont::kTrueType, EDict::kFont, "Subtype", "(x)", nullptr},
    // A symbolic one is written without its Encoding, as a symbolic TrueType font is.
    {"subtype-string-symbolic-truetype", EFont::kSymbolicTrueType, EDict::kFont, "Subtype", "(x)", nullptr},
    // A Type 3 font's encoding of another name than the simple encodings' reads as the standard
    // encoding, whose names the copy writes as Differences.
    {"encoding-other-name-type3", EFont::kType3, EDict::kFont, "Encoding", "/X",
     "The value of the key Encoding is X but must be WinAnsiEncoding or MacRomanEncoding or MacExpertEncoding.", true,
     false},
    // A descriptor written in its font that has no entry goes by the font's name.
    {"descriptor-empty-in-font", EFont::kFormFont, EDict::kFont, "FontDescriptor", "<< >>",
     "The key FontName is required but missing."},
    // An embedded CMap's dictionary is read by its program.
    {"cmap-type-integer", EFont::kCompositeCMap, EDict::kCMap, "Type", "0",
     "The value of the key Type must not be of type integer."},
    {"cmap-name-missing", EFont::kCompositeCMap, EDict::kCMap, "CMapName", "",
     "The key CMapName is required but missing."},
    {"cmap-collection-supplement-name", EFont::kCompositeCMap, EDict::kCMapCollection, "Supplement", "/X",
     "The value of the key Supplement must not be of type name."},
    // (A damaged reference naming the CMap itself read as nothing while the CMap's copy was being
    // filled: written as a reference to that copy.)
    {"cmap-collection-supplement-the-cmap", EFont::kCompositeCMap, EDict::kCMapCollection, "Supplement", "9 0 R",
     "The value of the key Supplement must not be of type stream."},
};

TEST(FontDictionaries, EveryEntryTheAnalysisChecksIsMetByTheCopy) {
    for (const SRow& row : kRows) {
        SCOPED_TRACE(row.m_szName);
        const std::string pdf = FileOf(row);
        if (pdf.empty())
            continue; // (the program the row needs is not installed)
        double dPoppler = 1, dMuPdf = 1;
        const fontconvtest::SConverted r = fontconvtest::ConvertAt2b(
            pdf, "font-dictionaries", row.m_szName, [&](const std::string& in, const std::string& out) {
                dPoppler = convtest::DifferingBlockShare(convtest::RenderRgb(in, in + "-p"),
                                                         convtest::RenderRgb(out, out + "-p"));
                dMuPdf = convtest::DifferingBlockShare(RenderMuPdf(in, in + "-m"), RenderMuPdf(out, out + "-m"));
            });
        EXPECT_TRUE(r.m_nExit == 0 || r.m_nExit == 5) << "exit " << r.m_nExit << "\n" << r.m_log;
        EXPECT_EQ(r.m_log.find("Post analysis errors"), std::string::npos) << r.m_log;
        if (row.m_szCheck != nullptr)
            EXPECT_NE(r.m_log.find(std::string("* Corrupt: ") + row.m_szCheck), std::string::npos) << r.m_log;
        if (row.m_bPopplerDraws)
            EXPECT_EQ(dPoppler, 0.0) << "poppler draws the copy differently";
        if (row.m_bMuPdfDraws)
            EXPECT_EQ(dMuPdf, 0.0) << "MuPDF draws the copy differently";
    }
}

} // namespace fontdictionaries
