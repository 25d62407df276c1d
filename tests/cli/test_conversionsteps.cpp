// Steps of the conversion seen from the command line, each over a small file made here: hidden
// layers of a PDF/A-1 output, a portfolio reduced to its initial document, the description of a
// removed signature, the font switches -ofn and -ep, an annotation stored as a direct
// dictionary without appearance, a structure tree root stored directly, the attributes of a
// DeviceN colour space and an appearance converted where it draws.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "../common/testregex.h"
#include "../converter/stamper/stamp_test_util.h"
#include "../pdf/objects/reader_test_util.h"
#include "../pdf/objects/tool_test_util.h"

namespace clisteps {

namespace fs = std::filesystem;

using stamptest::ReadFile;
using stamptest::WriteFile;
using STemp = stamptest::STempDir;

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

tooltest::SProcess Converter(std::vector<std::string> args) {
    args.insert(args.begin(), tooltest::ToolPath("pdfa-converter"));
    tooltest::SProcessLimits limits;
    limits.m_nSeconds = 120;
    return tooltest::RunProcess(args, limits);
}

std::string Stream(const std::string& data, const std::string& extra = "") {
    return "<< /Length " + std::to_string(data.size()) + " " + extra + " >>\nstream\n" + data + "\nendstream";
}

const char* const kHelvetica = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>";

// Catalog, page tree, one page with font F1 (object 5) and the content; the page's extra
// entries and the catalog's are given. Objects 6 on are appended.
std::vector<std::string> OnePage(const std::string& content, const std::string& catalogExtra = "",
                                 const std::string& pageExtra = "", const std::string& resourcesExtra = "") {
    return {"<< /Type /Catalog /Pages 2 0 R " + catalogExtra + " >>",
            "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
            "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 5 0 R >> " +
                resourcesExtra + " >> /Contents 4 0 R " + pageExtra + " >>",
            Stream(content), kHelvetica};
}

std::string Text(const std::string& text, int y) {
    return "BT /F1 24 Tf 72 " + std::to_string(y) + " Td (" + text + ") Tj ET ";
}

// PDF/A-1 has no optional content: a layer that is off but not locked is shown, a locked one
// stays hidden.
TEST(CliConversionSteps, HiddenUnlockedLayerKeepsItsTextInPdfA1) {
    struct SCase {
        const char* szName;
        const char* szConfiguration;
        bool bHiddenTextKept;
    };
    const SCase cases[] = {
        {"off", "/OFF [6 0 R]", true},
        {"off-locked", "/OFF [6 0 R] /Locked [6 0 R]", false},
        {"base-off", "/BaseState /OFF /ON [7 0 R]", true},
        // A radio-button partner that is on keeps the group off.
        {"radio-partner-on", "/OFF [6 0 R] /RBGroups [[6 0 R 7 0 R]]", false},
        {"radio-partners-off", "/OFF [6 0 R 7 0 R] /RBGroups [[6 0 R 7 0 R]]", true},
    };
    STemp dir;
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.szName);
        std::vector<std::string> bodies =
            OnePage(Text("Visible words", 700) + "/OC /L1 BDC " + Text("Layer words", 600) + "EMC",
                    std::string("/OCProperties << /OCGs [6 0 R 7 0 R] /D << ") + c.szConfiguration + " >> >>", "",
                    "/Properties << /L1 6 0 R >>");
        bodies.push_back("<< /Type /OCG /Name (Layer) >>");
        bodies.push_back("<< /Type /OCG /Name (Other layer) >>");
        const std::string in = dir / (std::string(c.szName) + ".pdf"), out = dir / (std::string(c.szName) + "-a.pdf");
        WriteFile(in, readertest::MakePdf(bodies));
        const auto r = Converter({"-cl", "pdfa-1b", in, out});
        ASSERT_EQ(r.m_nExit, 0) << ReadFile(dir / (std::string(c.szName) + "-a-log.txt"));
        const std::string text = tooltest::Shell("pdftotext " + tooltest::Quoted(out) + " -").m_out;
        EXPECT_TRUE(Contains(text, "Visible words")) << text;
        EXPECT_EQ(Contains(text, "Layer words"), c.bHiddenTextKept) << text;
    }
}

// A portfolio converted to PDF/A-1 becomes its initial document: the run says so with an event
// that the default mask counts, and succeeds when the mask leaves it out.
TEST(CliConversionSteps, PortfolioReducedToItsInitialDocumentIsAnEvent) {
    STemp dir;
    const std::string inner = readertest::MakePdf(OnePage(Text("Initial document", 700)));
    std::vector<std::string> bodies =
        OnePage(Text("Cover sheet", 700), "/Collection << /Type /Collection /D (a.pdf) /View /T >> "
                                          "/Names << /EmbeddedFiles << /Names [(a.pdf) 6 0 R] >> >>");
    bodies.push_back("<< /Type /Filespec /F (a.pdf) /UF (a.pdf) /EF << /F 7 0 R >> >>");
    bodies.push_back(Stream(inner, "/Type /EmbeddedFile"));
    const std::string in = dir / "portfolio.pdf";
    WriteFile(in, readertest::MakePdf(bodies));
    const std::string kLine = "EmbeddedFile: Convert collection to it's initial document.";

    auto r = Converter({"-cl", "pdfa-1b", in, dir / "a.pdf"});
    EXPECT_EQ(r.m_nExit, 5);
    EXPECT_TRUE(Contains(ReadFile(dir / "a-log.txt"), "* " + kLine)) << ReadFile(dir / "a-log.txt");
    EXPECT_TRUE(Contains(tooltest::Shell("pdftotext " + tooltest::Quoted(dir / "a.pdf") + " -").m_out, "Initial document"));

    r = Converter({"-cl", "pdfa-1b", "-cem", "0", in, dir / "b.pdf"});
    EXPECT_EQ(r.m_nExit, 0);
    EXPECT_TRUE(Contains(ReadFile(dir / "b-log.txt"), "- " + kLine)) << ReadFile(dir / "b-log.txt");

    // PDF/A-2 keeps the collection: no such event.
    r = Converter({"-cl", "pdfa-2b", "-cem", "0", in, dir / "c.pdf"});
    EXPECT_FALSE(Contains(ReadFile(dir / "c-log.txt"), kLine)) << ReadFile(dir / "c-log.txt");
}

// The removed signature is described by its kind and its signer: the signing certificate's
// subject, else the signature's Name. A signature whose widget paints an appearance takes it off
// the page: that is a visual difference, unless signed fields become stamps ("-fs").
TEST(CliConversionSteps, RemovedSignatureIsDescribed) {
    STemp dir;
    struct SCase {
        const char* szName;
        std::string appearance; // entries of the widget
        std::vector<std::string> options;
        int nExit;
        bool bVisualDiff;
    };
    const std::string kPainted = "/AP << /N 8 0 R >>";
    const std::vector<SCase> cases = {
        {"plain", "", {}, 0, false},
        {"painted", kPainted, {}, 5, true},
        {"painted-stamp", kPainted, {"-fs"}, 0, false},
        {"painted-hidden", kPainted + " /F 2", {}, 0, false},
    };
    for (const SCase& c : cases) {
        std::vector<std::string> bodies =
            OnePage(Text("Signed page", 700), "/AcroForm << /Fields [6 0 R] /SigFlags 3 >>", "/Annots [6 0 R]");
        const std::string flags = c.appearance.find("/F ") == std::string::npos ? " /F 4" : "";
        bodies.push_back("<< /FT /Sig /T (Sig1) /Type /Annot /Subtype /Widget /Rect [100 100 200 150] /P 3 0 R" +
                         flags + " /V 7 0 R " + c.appearance + " >>");
        bodies.push_back("<< /Type /Sig /Filter /Adobe.PPKLite /SubFilter /adbe.pkcs7.detached /Name (Jane Example) "
                         "/M (D:20240101000000Z) /ByteRange [0 10 20 10] /Contents <3082> >>");
        bodies.push_back(Stream("0 0 1 rg 10 10 80 30 re f", "/Type /XObject /Subtype /Form /BBox [0 0 100 50]"));
        const std::string in = dir / (std::string(c.szName) + ".pdf");
        WriteFile(in, readertest::MakePdf(bodies));
        std::vector<std::string> args = c.options;
        for (const std::string& a : {std::string("-cl"), std::string("pdfa-2b"), in, dir / (std::string(c.szName) + "-out.pdf")})
            args.push_back(a);
        EXPECT_EQ(Converter(args).m_nExit, c.nExit) << c.szName;
        const std::string log = ReadFile(dir / (std::string(c.szName) + "-out-log.txt"));
        EXPECT_TRUE(Contains(log, "- Signature: Remove document signature of \"Jane Example\". (on page 1)"))
            << c.szName << log;
        EXPECT_EQ(Contains(log, "* VisualDiff: Remove document signature of \"Jane Example\". (on page 1)"),
                  c.bVisualDiff)
            << c.szName << log;
    }

    // A signed file of the corpus: the name comes from its certificate, and its visible
    // signature leaves the page.
    const std::string signedCorpus = PDFA_SHARED_DIR "/corpus/qpdf/qtest/digitally-signed.pdf";
    EXPECT_EQ(Converter({"-cl", "pdfa-2b", signedCorpus, dir / "b.pdf"}).m_nExit, 5);
    EXPECT_TRUE(Contains(ReadFile(dir / "b-log.txt"), "Remove document signature of \"John Doe\".")) << ReadFile(dir / "b-log.txt");
}

// -ofn takes installed programs in place of identical embedded ones; -ep embeds a predefined
// CMap that is not Identity.
TEST(CliConversionSteps, FontSwitchesChangeTheOutput) {
    const std::string ttfPath = "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf";
    if (!fs::exists(ttfPath))
        GTEST_SKIP() << "needs " << ttfPath;
    STemp dir;
    // A TrueType font whose embedded program is the installed one.
    std::vector<std::string> embedded = OnePage(Text("Hello", 700));
    // Its widths are the program's for "Hello" (H 722, l 222, e and o 556).
    std::string widths;
    for (int i = 32; i <= 126; ++i)
        widths += i == 'H' ? " 722" : i == 'l' ? " 222" : " 556";
    embedded[4] = "<< /Type /Font /Subtype /TrueType /BaseFont /LiberationSans /FirstChar 32 /LastChar 126 /Widths [" +
                  widths + "] /Encoding /WinAnsiEncoding /FontDescriptor 6 0 R >>";
    embedded.push_back("<< /Type /FontDescriptor /FontName /LiberationSans /Flags 32 /FontBBox [-203 -303 1050 910] "
                       "/ItalicAngle 0 /Ascent 905 /Descent -212 /CapHeight 729 /StemV 80 /FontFile2 7 0 R >>");
    const std::string ttf = ReadFile(ttfPath);
    embedded.push_back(Stream(ttf, "/Length1 " + std::to_string(ttf.size())));
    WriteFile(dir / "embedded.pdf", readertest::MakePdf(embedded));
    // A composite font with a predefined CMap.
    std::vector<std::string> composite = OnePage("BT /F1 24 Tf 72 700 Td <00480069> Tj ET");
    composite[4] = "<< /Type /Font /Subtype /Type0 /BaseFont /LiberationSans /Encoding /UniGB-UCS2-H "
                   "/DescendantFonts [6 0 R] >>";
    composite.push_back("<< /Type /Font /Subtype /CIDFontType2 /BaseFont /LiberationSans /CIDSystemInfo << /Registry "
                        "(Adobe) /Ordering (GB1) /Supplement 2 >> /FontDescriptor 7 0 R /DW 600 >>");
    composite.push_back("<< /Type /FontDescriptor /FontName /LiberationSans /Flags 32 /FontBBox [0 -200 1000 900] "
                        "/ItalicAngle 0 /Ascent 900 /Descent -200 /CapHeight 700 /StemV 80 >>");
    WriteFile(dir / "composite.pdf", readertest::MakePdf(composite));

    struct SCase {
        const char* szOption;
        const char* szInput;
        // Without the option the output has the first text, with it the second.
        const char* szWithout;
        const char* szWith;
        bool bInLog; // the texts are looked for in the log, else in pdffonts' listing
    };
    const SCase cases[] = {
        {"-ofn", "embedded.pdf", nullptr, "Embed font 'LiberationSans'.", true},
        {"-ep", "composite.pdf", "UniGB-UCS2-H", "Custom", false},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.szOption);
        std::string seen[2];
        for (int i = 0; i < 2; ++i) {
            const std::string name = std::string(c.szOption + 1) + std::to_string(i);
            std::vector<std::string> args = {"-cl", "pdfa-2b"};
            if (i == 1)
                args.push_back(c.szOption);
            args.push_back(dir / c.szInput);
            args.push_back(dir / (name + ".pdf"));
            ASSERT_EQ(Converter(args).m_nExit, 0) << ReadFile(dir / (name + "-log.txt"));
            seen[i] = c.bInLog ? ReadFile(dir / (name + "-log.txt"))
                               : tooltest::Shell("pdffonts " + tooltest::Quoted(dir / (name + ".pdf"))).m_out;
        }
        if (c.szWithout != nullptr)
            EXPECT_TRUE(Contains(seen[0], c.szWithout)) << seen[0];
        EXPECT_FALSE(Contains(seen[0], c.szWith)) << seen[0];
        EXPECT_TRUE(Contains(seen[1], c.szWith)) << seen[1];
    }
    // The installed program replaced the embedded one: the output is much smaller.
    EXPECT_LT(fs::file_size(dir / "ofn1.pdf") * 4, fs::file_size(dir / "ofn0.pdf"));
}

// An annotation stored as a direct dictionary without appearance gets its appearance like an
// indirect one: the run succeeds and the output passes qpdf and our own analysis.
TEST(CliConversionSteps, DirectAnnotationWithoutAppearanceConverts) {
    STemp dir;
    const std::string square = "<< /Type /Annot /Subtype /Square /Rect [100 100 200 200] /C [1 0 0] /F 4 >>";
    for (const bool bDirect : {true, false}) {
        SCOPED_TRACE(bDirect ? "direct" : "indirect");
        std::vector<std::string> bodies =
            OnePage(Text("Annotated page", 700), "", bDirect ? "/Annots [" + square + "]" : "/Annots [6 0 R]");
        if (!bDirect)
            bodies.push_back(square);
        const std::string name = bDirect ? "direct" : "indirect";
        const std::string in = dir / (name + ".pdf"), out = dir / (name + "-a.pdf");
        WriteFile(in, readertest::MakePdf(bodies));
        const auto r = Converter({"-cl", "pdfa-2b", in, out});
        const std::string log = ReadFile(dir / (name + "-a-log.txt"));
        EXPECT_EQ(r.m_nExit, 0) << log;
        EXPECT_FALSE(Contains(log, "Unable to generate the appearance")) << log;
        EXPECT_EQ(tooltest::Shell("qpdf --check " + tooltest::Quoted(out) + " >/dev/null 2>&1").m_nExit, 0);
        EXPECT_EQ(Converter({"-ma", "-cl", "pdfa-2b", out, dir / (name + "-ma.pdf")}).m_nExit, 0);
        const std::string shown = tooltest::Shell("qpdf --qdf --object-streams=disable " + tooltest::Quoted(out) + " -").m_out;
        EXPECT_TRUE(Contains(shown, "/AP")) << "the square has an appearance";
    }
}

std::string ShowObject(const std::string& file, const std::string& object) {
    return tooltest::Shell("qpdf --show-object=" + object + " " + tooltest::Quoted(file) + " 2>/dev/null").m_out;
}

std::string ReferenceIn(const std::string& text, const std::string& pattern) {
    testregex::Groups g;
    return testregex::Search(text, pattern, &g) ? g[1] : std::string();
}

// A structure tree root stored directly in the catalog: its first-level kids point at it.
TEST(CliConversionSteps, DirectStructureTreeRootIsTheParentOfItsKids) {
    STemp dir;
    std::vector<std::string> bodies =
        OnePage("/P << /MCID 0 >> BDC " + Text("Tagged words", 700) + "EMC",
                "/MarkInfo << /Marked true >> /StructTreeRoot << /Type /StructTreeRoot /K [6 0 R] "
                "/ParentTree << /Nums [0 [7 0 R]] >> >>",
                "/StructParents 0");
    bodies.push_back("<< /Type /StructElem /S /Document /K [7 0 R] >>");
    bodies.push_back("<< /Type /StructElem /S /P /P 6 0 R /Pg 3 0 R /K 0 >>");
    const std::string in = dir / "tagged.pdf", out = dir / "tagged-a.pdf";
    WriteFile(in, readertest::MakePdf(bodies));
    ASSERT_EQ(Converter({"-cl", "pdfa-2b", in, out}).m_nExit, 0) << ReadFile(dir / "tagged-a-log.txt");
    const std::string catalog = ShowObject(out, ReferenceIn(ShowObject(out, "trailer"), "/Root (\\d+) 0 R"));
    const std::string root = ReferenceIn(catalog, "/StructTreeRoot (\\d+) 0 R");
    ASSERT_FALSE(root.empty()) << catalog;
    const std::string rootText = ShowObject(out, root);
    const std::string kid = ReferenceIn(rootText, "/K \\[ (\\d+) 0 R");
    ASSERT_FALSE(kid.empty()) << rootText;
    const std::string kidText = ShowObject(out, kid);
    EXPECT_EQ(ReferenceIn(kidText, "/P (\\d+) 0 R"), root) << kidText;
    EXPECT_TRUE(Contains(rootText, "/ParentTree")) << rootText;
    EXPECT_EQ(Converter({"-ma", "-cl", "pdfa-2b", out, dir / "tagged-ma.pdf"}).m_nExit, 0);
}

// The objects of the file (by number) that nothing refers to, cross-reference streams aside.
std::vector<std::string> UnreferencedObjects(const std::string& file) {
    const std::string json = tooltest::Shell("qpdf --json=2 --json-key=qpdf " + tooltest::Quoted(file)).m_out;
    std::vector<std::string> keys, found;
    std::vector<size_t> at;
    for (const testregex::Groups& g : testregex::All(json, "\"obj:(\\d+) 0 R\": \\{"))
        keys.push_back(g[1]);
    std::string references;
    for (const testregex::Groups& g : testregex::All(json, "[^:]\"(\\d+) 0 R\""))
        references += " " + g[1] + " ";
    for (const std::string& key : keys) {
        const size_t begin = json.find("\"obj:" + key + " 0 R\"");
        const size_t end = json.find("\"obj:", begin + 1);
        const std::string block = json.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
        // The cross-reference stream and the object streams are reached through the trailer.
        if (!Contains(references, " " + key + " ") && !Contains(block, "\"/XRef\"") && !Contains(block, "\"/ObjStm\""))
            found.push_back(key);
    }
    return found;
}

// The attributes of a DeviceN colour space are complete before they are written: the colorant
// added from the document's Separation is in them and no copy is left behind unreferenced.
TEST(CliConversionSteps, DeviceNAttributesAreWrittenOnceComplete) {
    STemp dir;
    const std::string tint = "<< /FunctionType 2 /Domain [0 1] /C0 [0 0 0 0] /C1 [0 1 0 0] /N 1 >>";
    std::vector<std::string> bodies =
        OnePage("/CS0 cs 0.5 0.2 scn 10 10 100 100 re f /CS1 cs 0.7 scn 200 200 50 50 re f", "", "",
                "/ColorSpace << /CS0 [/DeviceN [/Spot1 /Cyan] /DeviceCMYK 6 0 R 7 0 R] /CS1 [/Separation /Spot1 "
                "/DeviceCMYK " + tint + "] >>");
    bodies.push_back("<< /FunctionType 4 /Domain [0 1 0 1] /Range [0 1 0 1 0 1 0 1] /Length 20 >>\nstream\n"
                     "{ 0 0 3 -1 roll }   \nendstream");
    bodies.push_back("<< /Colorants 8 0 R >>");
    bodies.push_back("<< >>");
    const std::string in = dir / "devicen.pdf", out = dir / "devicen-a.pdf";
    WriteFile(in, readertest::MakePdf(bodies));
    ASSERT_EQ(Converter({"-cl", "pdfa-2b", in, out}).m_nExit, 0) << ReadFile(dir / "devicen-a-log.txt");
    const std::string page = tooltest::Shell("qpdf --qdf --object-streams=disable " + tooltest::Quoted(out) + " -").m_out;
    EXPECT_TRUE(testregex::Search(page, "/Colorants <<\\s*/Spot1 \\[\\s*/Separation")) << page;
    EXPECT_EQ(UnreferencedObjects(out), std::vector<std::string>());
}

// An appearance is converted in the state its placement sets up: the pattern that stands in for
// transparency under PDF/A-1 has its spacing on the page, not in the stretched form space.
TEST(CliConversionSteps, AppearanceIsConvertedWhereItDraws) {
    STemp dir;
    const std::string ap = "/GS0 gs 0 0 1 rg 0 0 10 10 re f";
    std::vector<std::string> bodies = OnePage(Text("Annotated page", 700), "", "/Annots [6 0 R]");
    bodies.push_back("<< /Type /Annot /Subtype /Square /Rect [100 100 300 300] /F 4 /AP << /N 7 0 R >> >>");
    bodies.push_back(Stream(ap, "/Type /XObject /Subtype /Form /BBox [0 0 10 10] /Resources << /ExtGState << /GS0 << "
                                "/ca 0.5 >> >> >>"));
    const std::string in = dir / "ap.pdf", out = dir / "ap-a.pdf";
    WriteFile(in, readertest::MakePdf(bodies));
    ASSERT_EQ(Converter({"-cl", "pdfa-1b", "-cem", "0", in, out}).m_nExit, 0) << ReadFile(dir / "ap-a-log.txt");
    const std::string shown = tooltest::Shell("qpdf --qdf --object-streams=disable " + tooltest::Quoted(out) + " -").m_out;
    // The form is stretched 20 times: the hatch pattern's matrix undoes that.
    EXPECT_TRUE(testregex::Search(shown, "/Matrix \\[\\s*0\\.05\\s+0\\s+0\\s+0\\.05\\s+0\\s+0\\s*\\]\\s*/PaintType 2"))
        << shown;
    EXPECT_EQ(Converter({"-ma", "-cl", "pdfa-1b", out, dir / "ap-ma.pdf"}).m_nExit, 0);
}

} // namespace clisteps
