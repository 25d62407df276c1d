// The schema walk of fonts against pdffonts: on a file the test writes (Type 1 with and without
// a font file, multiple master, TrueType, Type 3 with glyph resources naming the font itself,
// Type 0 over CIDFontType0 and CIDFontType2, an embedded CMap, a font without Subtype) and on a
// sample of the corpus, each font pdffonts lists by object has the class of its type, its
// descendant the class of its CID type, its font file the font-file class exactly where it is
// embedded and its ToUnicode the CMap class exactly where pdffonts finds one.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "pdf/objects/pdffile.h"
#include "schema/schema.h"
#include "streams/filestream.h"
#include "tests/pdf/objects/reader_test_util.h"
#include "tests/pdf/objects/tool_test_util.h"
#include "tools/pdfschema/walker.h"
#include "walk_test_util.h"

namespace {

using schematest::CWalkLines;

// One line of pdffonts that names an object.
struct SPdfFont {
    // Object and generation number come from the last two columns of the line. The object number
    // is what ties a pdffonts line to the walk, whose paths begin with it.
    int nObj = 0;
    int nGen = 0;
    std::string type;  // "Type 1C", "CID TrueType", "unknown", ...
    // True only where the column holds exactly "yes"; any other word counts as no. The same goes
    // for bUnicode.
    bool bEmbedded = false;
    bool bUnicode = false;
};

// The order matters: RunPdffonts keeps the last entry that matches the end of the type words. "CID
// TrueType" also ends in " TrueType", so the CID names must stand after the plain ones, or CID
// fonts would be taken for simple fonts.
const char* const kPdffontsTypes[] = {"Type 1", "Type 1C", "Type 1C (OT)", "Type 3", "TrueType", "TrueType (OT)",
                                      "CID Type 0", "CID Type 0C", "CID Type 0C (OT)", "CID TrueType",
                                      "CID TrueType (OT)", "unknown"};

// The fonts pdffonts lists with an object ID; false when it cannot read the file.
bool RunPdffonts(const std::string& path, std::vector<SPdfFont>& fonts) {
    // The path is quoted for the shell, and the time limit keeps a file that pdffonts cannot
    // finish from stalling the run. Such a file ends with a non-zero exit and is reported like an
    // unreadable one.
    const tooltest::SRun run = tooltest::Shell("timeout 30 pdffonts " + tooltest::Quoted(path) + " 2>/dev/null");
    if (run.m_nExit != 0)
        return false;
    std::istringstream in(run.m_out);
    std::string line;
    // The first two lines are the table header. After them a line needs at least eight words, one
    // for each column with a one-word type, and its last two words must be digits only; a line
    // that names no object ID there is passed over.
    for (int nLine = 0; std::getline(in, line); ++nLine) {
        std::istringstream words(line);
        std::vector<std::string> t;
        for (std::string w; words >> w;)
            t.push_back(w);
        // name, type (words), encoding, emb, sub, uni, number, generation
        if (nLine < 2 || t.size() < 8 || t.back().find_first_not_of("0123456789") != std::string::npos ||
            t[t.size() - 2].find_first_not_of("0123456789") != std::string::npos)
            continue;
        // Columns are counted from the end of the line, because a font name or a type may take
        // several words while the last six columns take one word each.
        const size_t n = t.size();
        std::string words1;
        // Collects the words between the first word and the encoding, which sits at n - 6. For
        // "ABCDEF+Emb Type 1 WinAnsi yes yes yes 6 0", n is 9, so words 1 and 2 are joined to
        // "Type 1".
        for (size_t i = 1; i + 6 < n; ++i)
            words1 += (words1.empty() ? "" : " ") + t[i];
        SPdfFont f;
        // A font name with spaces leaves part of itself in words1: "My Font TrueType" gives "Font
        // TrueType". So an entry also matches as the end of words1, provided a blank stands before
        // it. The loop runs on after a match so that the longer CID name can replace the plain
        // one.
        for (const char* sz : kPdffontsTypes) {
            const std::string k = sz;
            if (words1 == k || (words1.size() > k.size() && words1.compare(words1.size() - k.size() - 1, k.size() + 1,
                                                                            " " + k) == 0))
                f.type = k;
        }
        // A line whose type is not in the table is left out of the list altogether, so it is
        // neither compared nor counted as "unknown".
        if (f.type.empty())
            continue;
        f.nObj = std::atoi(t[n - 2].c_str());
        f.nGen = std::atoi(t[n - 1].c_str());
        // emb is the fifth word from the end and uni the third; the sub column between them is not
        // read. In the nine-word example above these are words 4 and 6.
        f.bEmbedded = t[n - 5] == "yes";
        f.bUnicode = t[n - 3] == "yes";
        fonts.push_back(f);
    }
    return true;
}

// The schema class expected for a simple font. The empty result for CID types and "unknown" has a
// meaning of its own: CompareFont then expects a Type 0 font.
std::string SimpleClassOf(const std::string& type) {
    if (type == "Type 1" || type == "Type 1C" || type == "Type 1C (OT)")
        return "CType1Font";
    if (type == "TrueType" || type == "TrueType (OT)")
        return "CTrueTypeFont";
    return type == "Type 3" ? "CType3Font" : "";
}

// The class expected of the descendant of a Type 0 font, empty for simple fonts and "unknown". The
// corpus test also uses a non-empty result to count CID fonts.
std::string CIDClassOf(const std::string& type) {
    if (type == "CID Type 0" || type == "CID Type 0C" || type == "CID Type 0C (OT)")
        return "CCIDFontType0";
    return type == "CID TrueType" || type == "CID TrueType (OT)" ? "CCIDFontType2" : "";
}

// What a comparison found: faults by kind ("type", "emb", "uni", "W", "CharProcs").
struct SFontFaults {
    // Kind first, then the text. The kind is kept apart from the text because the corpus test
    // excuses "emb" and "uni" faults of damaged entries by it.
    std::vector<std::pair<std::string, std::string>> faults;
    int nCIDWidths = 0;  // CID fonts whose W array was looked at
    int nGlyphs = 0;     // glyph procedures looked at
};

// Compares the walk's lines of one font (listed at fontPath) with pdffonts' line.
void CompareFont(const CWalkLines& walk, const std::string& fontPath, const SPdfFont& f, SFontFaults& r) {
    const std::string at = "object " + std::to_string(f.nObj) + " (" + f.type + ")";
    // Records a fault instead of failing at once, so that the caller decides which faults count.
    // Each text starts with the object number and the pdffonts type.
    auto fault = [&](const char* szKind, const std::string& text) { r.faults.emplace_back(szKind, at + ": " + text); };
    // A set, tested by membership: the font passes when the wanted class is among those the walk
    // gave the object.
    const std::set<std::string>& types = walk.TypesOf(f.nObj);
    const std::string simple = SimpleClassOf(f.type);
    const std::string cid = CIDClassOf(f.type);
    // Only the first element of DescendantFonts is followed. The path is worked out before the
    // type is known, as both the "unknown" branch and the CID branch need it.
    const std::string descendant = walk.Child(walk.Child(fontPath, "/DescendantFonts"), "[0]");
    if (f.type == "unknown") {
        // Neither a simple font nor a Type 0 font over a CID font.
        for (const char* sz : {"CType1Font", "CTrueTypeFont", "CType3Font"})
            if (types.count(sz))
                fault("type", std::string("typed ") + sz);
        // For "unknown" the class CType0Font alone is no fault, only together with a proper CID
        // font below it. Object 12 of the written file is such a case: its descendant has a string
        // as Subtype and is typed CDict, so the font passes.
        const std::string d = walk.TypeAt(descendant);
        if (types.count("CType0Font") && (d == "CCIDFontType0" || d == "CCIDFontType2"))
            fault("type", "a Type 0 font over " + d);
        // The emb and uni columns are not compared for an "unknown" font.
        return;
    }
    // A CID type in the pdffonts line describes the descendant, while the object number is that of
    // the Type 0 font above it. Hence CType0Font is wanted whenever there is no simple class.
    const std::string want = simple.empty() ? "CType0Font" : simple;
    if (!types.count(want)) {
        fault("type", "not typed " + want);
        // With the wrong class on the font itself, the checks of its entries would only add faults
        // that follow from this one.
        return;
    }
    std::string descriptor = walk.Child(fontPath, "/FontDescriptor");
    if (!cid.empty()) {
        const std::string d = walk.TypeAt(descendant);
        if (d != cid)
            fault("type", "descendant " + d + ", expected " + cid);
        // In a composite font the descriptor, and with it the font file, belongs to the CID font,
        // so the path found on the Type 0 font is replaced before the font file is looked for.
        descriptor = walk.Child(descendant, "/FontDescriptor");
        // W is typed throughout: every element a number or a slice.
        const std::string w = walk.Child(descendant, "/W");
        // W is optional, so a CID font without a typed W is no fault. The counter lets the tests
        // prove that some W arrays were in fact looked at.
        if (walk.TypeAt(w) == "CCIDWidths") {
            ++r.nCIDWidths;
            // For object 19, W is [1 [500 600] 3 5 700.5]: element 1 must be a slice and the four
            // numbers CReal. Only the direct elements are judged here, not the numbers inside a
            // slice.
            for (const auto& [p, e] : walk.Children(w))
                if (e->type != "CReal" && e->type != "CCIDWidthsSlice")
                    fault("W", p + " " + e->type);
        }
    }
    // A Type 3 font draws its glyphs with content streams and has no font file, so its emb column
    // is not compared and its glyph procedures are checked instead.
    if (f.type != "Type 3") {
        // One typed font file under any of the three keys is enough. Which key it is does not
        // matter here, since pdffonts only tells whether the font is embedded.
        bool bFile = false;
        for (const char* sz : {"/FontFile", "/FontFile2", "/FontFile3"})
            bFile = bFile || walk.TypeAt(walk.Child(descriptor, sz)) == "CFontFile";
        if (bFile != f.bEmbedded)
            fault("emb", std::string("font file ") + (bFile ? "typed" : "not typed") + " where emb is " +
                             (f.bEmbedded ? "yes" : "no"));
    } else {
        const std::string procs = walk.Child(fontPath, "/CharProcs");
        for (const auto& [p, e] : walk.Children(procs)) {
            ++r.nGlyphs;
            if (e->type != "CCharProc")
                fault("CharProcs", p + " " + e->type);
        }
        // "(no line)" is what the lookup gives for a path the walk did not list. Resources may be
        // absent from a Type 3 font, but where the entry exists it must have its class.
        const std::string res = walk.TypeAt(walk.Child(fontPath, "/Resources"));
        if (res != "CResources" && res != "(no line)")
            fault("CharProcs", "Resources " + res);
    }
    // Compared for simple, Type 3 and composite fonts alike, and always on the font pdffonts
    // lists. A ToUnicode in the descendant, as in object 22, does not count.
    const bool bCMap = walk.TypeAt(walk.Child(fontPath, "/ToUnicode")) == "CUCSCMap";
    if (bCMap != f.bUnicode)
        fault("uni", std::string("ToUnicode ") + (bCMap ? "typed" : "not typed") + " where uni is " +
                         (f.bUnicode ? "yes" : "no"));
}

// A shell that cannot find the program also ends with a non-zero exit, so both tests skip rather
// than fail on a machine without pdffonts.
bool PdffontsAvailable() { return tooltest::Shell("timeout 30 pdffonts -v >/dev/null 2>&1").m_nExit == 0; }

// Builds a stream object whose Length is the size of the data alone: 9 for "1000 0 d0". The line
// break before endstream is not part of it. Further keys go in through dict, which may be empty.
std::string FontStm(const std::string& dict, const std::string& data) {
    return "<< " + dict + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
}

// A one-page file whose ten fonts are objects 5 to 13 and 29. Each one sets up a different case,
// and the objects behind them supply descriptors, encodings, CMaps and font files.
std::string FontsPdf() {
    const std::string kIdentity = "/CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >>";
    const std::string kMetrics = "/Flags 32 /FontBBox [0 0 1 1] /ItalicAngle 0 /Ascent 1 /Descent 0 /CapHeight 1 /StemV 1";
    // A CMap with a code space but no mappings. It serves both as ToUnicode (objects 15 and 20)
    // and as the embedded encoding of a Type 0 font (object 21).
    const std::string kCMap = "/CIDInit /ProcSet findresource begin 12 dict begin begincmap 1 begincodespacerange "
                              "<0000> <FFFF> endcodespacerange endcmap end end";
    // Objects are numbered by their place in the list, starting at 1. The references inside the
    // texts and the paths in the test below rely on these numbers, so a new object belongs at the
    // end. The font files hold a single byte, as only their presence and class are compared.
    return readertest::MakePdf({
        "<< /Type /Catalog /Pages 2 0 R >>",                                                          // 1
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",                                                  // 2
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R /Resources << /Font << /F1 5 0 R"
        " /F2 6 0 R /F3 7 0 R /F4 8 0 R /F5 9 0 R /F6 10 0 R /F7 11 0 R /F8 12 0 R /F9 13 0 R /F10 29 0 R >> >> >>",  // 3
        FontStm("", "BT /F1 9 Tf (a) Tj /F2 9 Tf (a) Tj /F3 9 Tf (a) Tj /F4 9 Tf (a) Tj /F5 9 Tf (a) Tj /F6 9 Tf <0001> Tj"
                    " /F7 9 Tf <0001> Tj /F8 9 Tf <0001> Tj /F9 9 Tf (a) Tj /F10 9 Tf (a) Tj ET"),  // 4
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Name /F1 /Encoding /WinAnsiEncoding >>",  // 5
        "<< /Type /Font /Subtype /Type1 /BaseFont /ABCDEF+Emb /FirstChar 97 /LastChar 97 /Widths [500]"
        " /FontDescriptor 14 0 R /Encoding << /Type /Encoding /BaseEncoding /WinAnsiEncoding /Differences [97 /a] >>"
        " /ToUnicode 15 0 R >>",                                                                       // 6
        "<< /Type /Font /Subtype /MMType1 /BaseFont /MinionMM /FirstChar 97 /LastChar 97 /Widths [500] /Encoding 16 0 R >>",  // 7
        "<< /Type /Font /Subtype /TrueType /BaseFont /Arial /FirstChar 97 /LastChar 97 /Widths [500]"
        " /FontDescriptor 17 0 R /Encoding /WinAnsiEncoding >>",                                       // 8
        "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1 1] /FontMatrix [0.001 0 0 0.001 0 0] /CharProcs << /a 18 0 R >>"
        " /Encoding << /Differences [97 /a] >> /FirstChar 97 /LastChar 97 /Widths [1000]"
        " /Resources << /Font << /Self 9 0 R >> >> >>",                                                // 9
        "<< /Type /Font /Subtype /Type0 /BaseFont /CIDZero /Encoding /Identity-H /DescendantFonts [19 0 R]"
        " /ToUnicode 20 0 R >>",                                                                       // 10
        "<< /Type /Font /Subtype /Type0 /BaseFont /CIDTwo /Encoding 21 0 R /DescendantFonts [22 0 R] >>",  // 11
        "<< /Type /Font /Subtype /Type0 /BaseFont /CIDOther /Encoding /Identity-H"
        " /DescendantFonts [<< /Type /Font /Subtype (CIDFontType2) /BaseFont /X >>] >>",               // 12
        "<< /Type /Font /BaseFont /Times-Roman >>",                                                    // 13
        "<< /Type /FontDescriptor /FontName /ABCDEF+Emb " + kMetrics + " /FontFile 23 0 R /CharSet (/a) >>",  // 14
        FontStm("", kCMap),                                                                            // 15
        "<< /Type /Encoding /Differences [97 /a] >>",                                                  // 16
        "<< /Type /FontDescriptor /FontName /Arial " + kMetrics + " /FontFile2 24 0 R >>",             // 17
        FontStm("", "1000 0 d0"),                                                                      // 18
        "<< /Type /Font /Subtype /CIDFontType0 /BaseFont /CIDZero " + kIdentity +
            " /FontDescriptor 25 0 R /W [1 [500 600] 3 5 700.5] /DW 1000 >>",                          // 19
        FontStm("", kCMap),                                                                            // 20
        FontStm("/Type /CMap /CMapName /Custom " + kIdentity, kCMap),                                  // 21
        "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /CIDTwo " + kIdentity + " /FontDescriptor 26 0 R"
        " /CIDToGIDMap /Identity /W [1 [500]] /W2 [1 1 800 (x) /n] /ToUnicode 20 0 R >>",             // 22
        FontStm("/Length1 1 /Length2 1 /Length3 0", "x"),                                              // 23
        FontStm("/Length1 1", "x"),                                                                    // 24
        "<< /Type /FontDescriptor /FontName /CIDZero " + kMetrics +
            " /FontFile3 27 0 R /CIDSet 28 0 R /Style << /Panose <00> >> >>",                          // 25
        "<< /Type /FontDescriptor /FontName /CIDTwo " + kMetrics + " /Lang /ja >>",                    // 26
        FontStm("/Subtype /CIDFontType0C", "x"),                                                       // 27
        FontStm("", "x"),                                                                              // 28
        "<< /Type /Font /Subtype /Type1 /BaseFont /Courier /Encoding 30 0 R >>",                       // 29
        FontStm("/Type /Encoding", "x"),                                                               // 30
    });
}

// Writes the data into a directory named after the process, so that runs side by side do not
// overwrite each other. The test that calls this removes the whole directory when it is done.
std::string FontTempFile(const char* szName, const std::string& data) {
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("schema-fonts-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string path = (dir / szName).string();
    // The stream is a temporary that ends with this statement, so the file is written and closed
    // before another program opens the returned path.
    std::ofstream(path, std::ios::binary) << data;
    return path;
}

TEST(SchemaFontWalk, WrittenFontsAgreeWithPdffonts) {
    if (!PdffontsAvailable())
        GTEST_SKIP() << "pdffonts missing";
    const std::string path = FontTempFile("fonts.pdf", FontsPdf());
    // Runs the built tool as a separate process, so its command line and its output format are
    // tested along with the walk.
    const tooltest::SRun run = tooltest::Shell("timeout 60 " + tooltest::Quoted(tooltest::ToolPath("pdfschema")) +
                                               " walk " + tooltest::Quoted(path) + " 2>/dev/null");
    ASSERT_EQ(run.m_nExit, 0);
    const CWalkLines walk(run.m_out);
    std::vector<SPdfFont> fonts;
    ASSERT_TRUE(RunPdffonts(path, fonts));
    // Every font of the page, the one without Subtype and the one over an unplaced CID font
    // among them ("unknown" to pdffonts).
    ASSERT_EQ(fonts.size(), 10u);
    SFontFaults r;
    int nUnknown = 0;
    // The fonts hang off the page here, so PathOf is asked where the walk lists each object; in
    // the corpus test the walk starts at the font itself.
    for (const SPdfFont& f : fonts) {
        nUnknown += f.type == "unknown";
        CompareFont(walk, walk.PathOf(f.nObj), f, r);
    }
    for (const auto& [kind, text] : r.faults)
        ADD_FAILURE() << kind << " " << text;
    // Objects 13 (no Subtype) and 12 (a descendant that is no CID font).
    EXPECT_EQ(nUnknown, 2);
    // The W arrays of objects 19 and 22; the W2 of object 22 is not counted. The one glyph
    // procedure is /a of object 9. Without these counts, a walk that lists no such entries would
    // pass unnoticed.
    EXPECT_EQ(r.nCIDWidths, 2);
    EXPECT_EQ(r.nGlyphs, 1);
    // The lines pdffonts does not judge.
    const std::map<std::string, std::string> lines = {
        {"3/Resources/Font/F3", "CType1Font"},  // MMType1
        {"3/Resources/Font/F9", "-"},           // no Subtype
        {"3/Resources/Font/F10", "CType1Font"},
        {"29/Encoding", "CDifferenceEncoding"},  // an indirect stream passes as its dictionary
        {"30/Type", "-"},
        {"5/Name", "CVolatile<1, CName>"},
        {"5/Encoding", "CPredefinedEncoding"},
        {"6/Encoding", "CDifferenceEncoding"},
        {"6/Encoding/BaseEncoding", "CPredefinedEncoding"},
        {"6/Encoding/Differences", "CDifferences"},
        {"6/Encoding/Differences[1]", "-"},
        {"6/Widths", "CWidths"},
        {"6/Widths[0]", "-"},
        {"6/FirstChar", "-"},
        {"7/Encoding", "CDifferenceEncoding"},
        {"14/CharSet", "CCharSet"},
        {"14/Flags", "CFontDescFlags"},
        {"14/FontBBox", "CFontBBox"},
        {"14/FontBBox[3]", "CReal"},
        {"14/Ascent", "-"},
        {"23/Length1", "CVolatile<1, CInteger>"},
        {"23/Length2", "CVolatile<1, CInteger>"},
        {"23/Length3", "-"},
        {"9/FontMatrix", "CMatrix"},
        {"9/Resources", "CResources"},
        {"9/Resources/Font/Self", "CType3Font"},
        {"18/Length", "-"},
        {"10/Encoding", "CPredefinedCMap"},
        {"11/Encoding", "CEmbeddedCMap"},
        {"21/CIDSystemInfo", "CCIDSystemInfo"},
        {"21/CIDSystemInfo/Registry", "-"},
        {"21/CMapName", "-"},
        {"19/CIDSystemInfo", "CCIDSystemInfo"},
        {"19/W[0]", "CReal"},
        {"19/W[1]", "CCIDWidthsSlice"},
        {"19/W[1][1]", "-"},
        {"19/W[4]", "CReal"},
        {"19/DW", "-"},
        {"25/FontFile3", "CFontFile"},
        {"25/CIDSet", "CCIDSet"},
        {"25/Style", "CStyle"},
        {"25/Style/Panose", "-"},
        {"27/Subtype", "-"},
        {"22/CIDToGIDMap", "CCIDToGIDMap"},
        {"22/W2", "CCIDWidths"},
        {"22/W2[2]", "CReal"},
        {"22/W2[3]", "-"},
        {"22/W2[4]", "-"},
        {"22/ToUnicode", "-"},  // no key of a CID font
        {"26/Lang", "CName"},
        {"12/DescendantFonts", "CDescendantFonts"},
        {"12/DescendantFonts[0]", "CDict"},
        {"12/DescendantFonts[0]/BaseFont", "-"},
    };
    for (const auto& [p, type] : lines)
        EXPECT_EQ(walk.TypeAt(p), type) << p;
    // The lookup gives null for a path that was not listed; the fallback of 0 turns that into a
    // failed expectation instead of a crash. The expected 1 is the number in the class name
    // CVolatile<1, ...>.
    EXPECT_EQ(walk.At("5/Name") ? walk.At("5/Name")->nVolatile : 0, 1);
    EXPECT_EQ(walk.At("23/Length1") ? walk.At("23/Length1")->nVolatile : 0, 1);
    // The Type 3 font is walked once although its glyph resources name it.
    EXPECT_EQ(walk.Count("9/Type"), 1);
    // The table above expects the line of Self itself to be typed CType3Font. Only the descent
    // below it must not happen, since that would follow the font into itself again.
    EXPECT_EQ(walk.Count("9/Resources/Font/Self/Type"), 0);
    std::filesystem::remove_all(std::filesystem::path(path).parent_path());
}

// Whether the entry under szKey of the dictionary is there without being a stream (a damaged
// file: pdffonts sees no font file or CMap where the schema types the entry).
bool FontEntryIsNoStream(PDF::CObjectPtr pDict, const char* szKey) {
    // An absent dictionary, or an object of another kind in its place, has no entries and so no
    // damaged one. Callers may therefore pass a null descriptor.
    if (pDict.IsNull() || !pDict->IsDictionary())
        return false;
    PDF::CObjectPtr p = pDict[szKey];
    // An absent entry gives false: there pdffonts and the schema agree that nothing is embedded,
    // and no fault needs excusing.
    return !p.IsNull() && !p->IsStream();
}

TEST(SchemaFontWalk, CorpusFontsAgreeWithPdffonts) {
    if (!PdffontsAvailable())
        GTEST_SKIP() << "pdffonts missing";
    const std::vector<std::string> files = schematest::CorpusPdfFiles();
    if (files.empty())
        GTEST_SKIP() << "no corpus";
    // Every nStride-th file of the corpus is taken, which spreads the sample over the whole list.
    const size_t nStride = tooltest::CorpusStride(6, 40);
    // Guards total and the counters below, which the parallel calls share.
    std::mutex mutex;
    SFontFaults total;
    int nFiles = 0, nFonts = 0, nCID = 0, nUnreadable = 0, nDamaged = 0;
    // The division rounds up so that the tail of the list is sampled too: 13 files with a stride
    // of 6 give three calls, for files 0, 6 and 12. The last index always stays below the number
    // of files.
    tooltest::ForEachParallel((files.size() + nStride - 1) / nStride, [&](size_t i) {
        const std::string& path = files[i * nStride];
        std::vector<SPdfFont> fonts;
        // A file that pdffonts cannot read, or that has no font with an object ID, gives nothing
        // to compare and enters none of the counters.
        if (!RunPdffonts(path, fonts) || fonts.empty())
            return;
        BSE::CObjectPtr<BSE::CFileStream> pInput(new BSE::CFileStream(path.c_str(), BSE::CFileStream::eRead, nullptr));
        PDF::CFileImpl file(nullptr);
        // The tests run from left to right: the file is opened only on valid input, and an
        // encrypted one must also authenticate before its objects are read. A file that does not
        // get through counts its fonts as not read, which is reported but is no failure.
        if (!pInput->IsValid() || !file.Open(pInput) || (file.IsEncrypted() && !file.Authenticate(""))) {
            file.Close();
            std::lock_guard<std::mutex> lock(mutex);
            nUnreadable += static_cast<int>(fonts.size());
            return;
        }
        // Results are gathered in locals first and merged once at the end, so the lock is not held
        // while a file is walked.
        SFontFaults r;
        int nNotRead = 0, nBad = 0, nHere = 0, nCIDHere = 0;
        for (const SPdfFont& f : fonts) {
            PDF::CObjectPtr pFont = file.GetObject(f.nObj, f.nGen);
            if (pFont.IsNull() || !pFont->IsDictionary()) {
                ++nNotRead;
                continue;
            }
            // The walk of the tool from the font, typed as a font map types it.
            std::ostringstream out;
            // The walk starts at the font with its object number as the path, which is why
            // CompareFont gets that number as fontPath.
            pdfschema::Walk(pFont.Get(), f.nObj, CTX::CFont::GetType(pFont.Get()), out);
            const CWalkLines walk(out.str());
            // Kept per font, because the damage flags worked out below apply to this font's faults
            // alone.
            SFontFaults one;
            CompareFont(walk, std::to_string(f.nObj), f, one);
            // A font file or ToUnicode entry that is no stream is typed all the same.
            PDF::CObjectPtr pCIDFont = pFont["DescendantFonts"];
            // Goes where CompareFont goes: to the first descendant of a composite font, or to the
            // font itself when there is no DescendantFonts array. The descriptor is then read from
            // that object.
            pCIDFont = !pCIDFont.IsNull() && pCIDFont->IsArray() ? pCIDFont[0] : pFont;
            PDF::CObjectPtr pDescriptor = pCIDFont.IsNull() || !pCIDFont->IsDictionary() ? PDF::CObjectPtr()
                                                                                        : pCIDFont["FontDescriptor"];
            const bool bNoStreamFile = FontEntryIsNoStream(pDescriptor, "FontFile") ||
                                       FontEntryIsNoStream(pDescriptor, "FontFile2") ||
                                       FontEntryIsNoStream(pDescriptor, "FontFile3");
            // Read from the listed font, not from its descendant, to match the uni check.
            const bool bNoStreamCMap = FontEntryIsNoStream(pFont, "ToUnicode");
            for (auto& fault : one.faults) {
                // A damaged entry excuses only the fault it can cause: a font file that is no
                // stream excuses "emb", a ToUnicode that is no stream excuses "uni". Other faults
                // of the same font still fail the test.
                if ((fault.first == "emb" && bNoStreamFile) || (fault.first == "uni" && bNoStreamCMap))
                    ++nBad;
                else
                    r.faults.push_back(std::move(fault));
            }
            r.nCIDWidths += one.nCIDWidths;
            r.nGlyphs += one.nGlyphs;
            // Counts only fonts that were compared, so the thresholds at the end rest on real
            // comparisons.
            ++nHere;
            nCIDHere += !CIDClassOf(f.type).empty();
        }
        file.Close();
        // Held until the call ends, so the failures of one file are also reported together.
        std::lock_guard<std::mutex> lock(mutex);
        ++nFiles;
        nFonts += nHere;
        nCID += nCIDHere;
        nDamaged += nBad;
        nUnreadable += nNotRead;
        total.nCIDWidths += r.nCIDWidths;
        total.nGlyphs += r.nGlyphs;
        for (const auto& [kind, text] : r.faults)
            ADD_FAILURE() << path << ": " << kind << " " << text;
    });
    std::printf("%d files, %d fonts (%d CID, %d with W, %d glyph procedures) agree with pdffonts; %d fonts not "
                "read, %d with a damaged entry\n",
                nFiles, nFonts, nCID, total.nCIDWidths, total.nGlyphs, nUnreadable, nDamaged);
    // Lower bounds against a test that passes because hardly anything was compared. A sanitizer
    // build on the sampled corpus sees fewer files and gets the smaller bound.
    EXPECT_GT(nFonts, tooltest::kSanitized && !tooltest::kFullCorpus ? 10 : 100);
    // In a sanitizer build without the full corpus, the sample may hold too few CID fonts to
    // demand a number of them.
    if (!tooltest::kSanitized || tooltest::kFullCorpus) {
        EXPECT_GT(nCID, 3);
        EXPECT_GT(total.nCIDWidths, 2);
    }
}

}  // namespace
