// Embedded and associated files in converted files: removed, kept or converted by a nested
// run as the target allows; file specifications completed; files added from the command
// line attached to pages or the document; the data path through temporary files; bounded
// nesting and name trees that loop.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "../../common/testregex.h"
#include "../../pdf/objects/reader_test_util.h"
#include "../../pdf/objects/tool_test_util.h"
#include "../converter_test_util.h"
#include "pdf/document/document.h"
#include "base/limits.h"

namespace embeddedtest {

namespace fs = std::filesystem;

class CEmbedFolder {
public:
    CEmbedFolder() {
        std::string pattern = (fs::temp_directory_path() / "embedded-XXXXXX").string();
        if (mkdtemp(pattern.data()) != nullptr)
            m_path = pattern;
    }
    ~CEmbedFolder() {
        std::error_code ec;
        fs::remove_all(m_path, ec);
    }
    CEmbedFolder(const CEmbedFolder&) = delete;
    CEmbedFolder& operator=(const CEmbedFolder&) = delete;
    std::string Path(const std::string& name) const { return m_path + "/" + name; }
    std::string Write(const std::string& name, const std::string& data) const {
        std::ofstream file(Path(name), std::ios::binary);
        file << data;
        return Path(name);
    }

private:
    std::string m_path;
};

std::string ReadEmbedFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

tooltest::SProcess ConvertEmbed(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {tooltest::ToolPath("pdfconvert")};
    argv.insert(argv.end(), args.begin(), args.end());
    tooltest::SProcessLimits limits;
    limits.m_nSeconds = 120;
    return tooltest::RunProcess(argv, limits);
}

std::string QpdfShow(const std::string& file, const std::string& object) {
    return tooltest::RunProcess({"/usr/bin/qpdf", "--show-object=" + object, file}).m_out;
}

std::string QpdfReference(const std::string& text, const std::string& key) {
    testregex::Groups g;
    return testregex::Search(text, "/" + key + " (\\d+) 0 R", &g) ? g[1] : std::string();
}

std::string CatalogOf(const std::string& file) {
    return QpdfShow(file, QpdfReference(QpdfShow(file, "trailer"), "Root"));
}

// The names pdfdetach lists.
std::vector<std::string> DetachList(const std::string& file) {
    std::vector<std::string> names;
    const std::string text = tooltest::RunProcess({"/usr/bin/pdfdetach", "-list", file}).m_out;
    for (const testregex::Groups& m : testregex::All(text, "\\d+: ([^\\n]+)"))
        names.push_back(m[1]);
    return names;
}

// A one-page file without content.
std::string PlainPdf(int nPages = 1) {
    std::vector<std::string> bodies = {"<< /Type /Catalog /Pages 2 0 R >>", "", "<< /Length 0 >>\nstream\n\nendstream"};
    std::string kids;
    for (int i = 0; i < nPages; ++i) {
        kids += std::to_string(4 + i) + " 0 R ";
        bodies.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 3 0 R >>");
    }
    bodies[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(nPages) + " >>";
    return readertest::MakePdf(bodies);
}

// A one-page file whose EmbeddedFiles tree holds the files (name, subtype, data) as objects
// from 5 on; the tree's extra text replaces the plain Names array when given.
struct SEmbedded {
    std::string name;
    std::string subtype;
    std::string data;
    std::string spec; // extra file-specification entries
};

std::string PdfWithFiles(const std::vector<SEmbedded>& files, const std::string& tree = "") {
    std::vector<std::string> bodies = {"", "<< /Type /Pages /Kids [4 0 R] /Count 1 >>",
                                       "<< /Length 0 >>\nstream\n\nendstream",
                                       "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 3 0 R >>"};
    std::string names;
    for (const SEmbedded& f : files) {
        const int n = static_cast<int>(bodies.size()) + 1;
        bodies.push_back("<< /Type /Filespec /F (" + f.name + ") /EF << /F " + std::to_string(n + 1) + " 0 R >> " +
                         f.spec + " >>");
        bodies.push_back("<< /Type /EmbeddedFile /Subtype /" + f.subtype + " /Params << /Size " +
                         std::to_string(f.data.size()) + " /CheckSum <00> >> /Length " + std::to_string(f.data.size()) +
                         " >>\nstream\n" + f.data + "\nendstream");
        names += "(" + f.name + ") " + std::to_string(n) + " 0 R ";
    }
    bodies[0] = "<< /Type /Catalog /Pages 2 0 R /Names << /EmbeddedFiles " +
                (tree.empty() ? "<< /Names [" + names + "] >>" : tree) + " >> >>";
    return readertest::MakePdf(bodies);
}

size_t CountOf(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

// A text file under PDF/A-2b goes with its event (result 5, 0 with mask 0); under PDF/A-3b it
// stays with an AFRelationship, listed in the catalog's AF, its Params kept (ModDate added).
TEST(ConverterEmbeddedFiles, TextFileByTarget) {
    CEmbedFolder folder;
    const std::string in = folder.Write("in.pdf", PdfWithFiles({{"a.txt", "text#2Fplain", "hello", ""}}));
    const tooltest::SProcess r2 = ConvertEmbed({in, folder.Path("a2.pdf"), "--level", "pdfa-2b"});
    EXPECT_EQ(r2.m_nExit, 5) << r2.m_out;
    EXPECT_NE(r2.m_out.find("Remove embedded file 'a.txt' because it cannot be converted to PDF/A: It is not a PDF file."),
              std::string::npos)
        << r2.m_out;
    EXPECT_TRUE(DetachList(folder.Path("a2.pdf")).empty());
    EXPECT_EQ(ConvertEmbed({in, folder.Path("m.pdf"), "--level", "pdfa-2b", "--mask", "0"}).m_nExit, 0);
    // PDF/A-1b: the tree is converted, the output has no embedded files.
    const tooltest::SProcess r1 = ConvertEmbed({in, folder.Path("a1.pdf"), "--level", "pdfa-1b"});
    EXPECT_EQ(r1.m_nExit, 5) << r1.m_out;
    EXPECT_NE(r1.m_out.find("Remove embedded file 'a.txt'."), std::string::npos) << r1.m_out;
    EXPECT_TRUE(DetachList(folder.Path("a1.pdf")).empty());
    EXPECT_EQ(CatalogOf(folder.Path("a1.pdf")).find("/EmbeddedFiles"), std::string::npos);

    const std::string out = folder.Path("a3.pdf");
    const tooltest::SProcess r3 = ConvertEmbed({in, out, "--level", "pdfa-3b"});
    EXPECT_EQ(r3.m_nExit, 0) << r3.m_out;
    EXPECT_NE(r3.m_out.find("Copy embedded file 'a.txt'."), std::string::npos) << r3.m_out;
    EXPECT_EQ(DetachList(out), std::vector<std::string>{"a.txt"});
    const std::string catalog = CatalogOf(out);
    testregex::Groups g;
    ASSERT_TRUE(testregex::Search(catalog, "/AF \\[ (\\d+) 0 R \\]", &g)) << catalog;
    const std::string spec = QpdfShow(out, g[1]);
    EXPECT_NE(spec.find("/AFRelationship /Unspecified"), std::string::npos) << spec;
    EXPECT_NE(spec.find("/UF (a.txt)"), std::string::npos) << spec;
    const std::string stream = QpdfShow(out, QpdfReference(spec, "F"));
    EXPECT_NE(stream.find("/Subtype /text#2fplain"), std::string::npos) << stream;
    EXPECT_NE(stream.find("/CheckSum"), std::string::npos) << stream;
    EXPECT_NE(stream.find("/ModDate"), std::string::npos) << stream;
    EXPECT_EQ(tooltest::RunProcess({"/usr/bin/pdfdetach", "-save", "1", "-o", folder.Path("x.txt"), out}).m_nExit, 0);
    EXPECT_EQ(ReadEmbedFile(folder.Path("x.txt")), "hello");
}

// The file specification rules, under PDF/A-3b.
TEST(ConverterEmbeddedFiles, FileSpecificationRules) {
    CEmbedFolder folder;
    const std::string in = folder.Write(
        "in.pdf", PdfWithFiles({{"a.txt", "text#2Fplain", "a", "/AFRelationship /Foo /Thumb 3 0 R"},
                                {"b.txt", "text#2Fplain", "b", "/AFRelationship /ABCD_Custom /UF (ub.txt)"},
                                {"c.txt", "text#2Fplain", "c", "/Type /Foo /AFRelationship (Data)"},
                                {"d.txt", "text#2Fplain", "d", "/UF (ud.txt)"}}));
    // The F of the third is replaced by a UF alone: F is made from UF, and the file stays.
    std::string data = ReadEmbedFile(in);
    const size_t at = data.find("/F (c.txt)");
    ASSERT_NE(at, std::string::npos);
    data.replace(at, 10, "/UF(c.txt)");
    // The F of the fourth becomes a DOS name: F is then made from UF.
    const size_t atD = data.find("/F (d.txt)");
    ASSERT_NE(atD, std::string::npos);
    data.replace(atD, 10, "/DOS(DTXT)");
    const std::string fixed = folder.Write("in2.pdf", data);
    const std::string out = folder.Path("out.pdf");
    const tooltest::SProcess r = ConvertEmbed({fixed, out, "--level", "pdfa-3b"});
    ASSERT_TRUE(r.m_nExit == 0 || r.m_nExit == 5) << r.m_out;
    EXPECT_EQ(DetachList(out), (std::vector<std::string>{"a.txt", "ub.txt", "c.txt", "ud.txt"}));
    const std::string catalog = CatalogOf(out);
    std::vector<std::string> specs;
    testregex::Groups g;
    ASSERT_TRUE(testregex::Search(catalog, "/AF \\[([^\\]]*)\\]", &g)) << catalog;
    for (const testregex::Groups& m : testregex::All(g[1], "(\\d+) 0 R"))
        specs.push_back(QpdfShow(out, m[1]));
    ASSERT_EQ(specs.size(), 4u) << catalog;
    EXPECT_TRUE(testregex::Search(specs[0], "/AFRelationship /Unspecified")) << specs[0];
    EXPECT_TRUE(testregex::Search(specs[0], "/UF \\(a.txt\\)")) << specs[0];
    EXPECT_EQ(specs[0].find("/Thumb"), std::string::npos) << specs[0];
    EXPECT_TRUE(testregex::Search(specs[1], "/AFRelationship /ABCD_Custom")) << specs[1];
    EXPECT_TRUE(testregex::Search(specs[1], "/F \\(b.txt\\)")) << specs[1];
    EXPECT_TRUE(testregex::Search(specs[2], "/F \\(c.txt\\)")) << specs[2];
    EXPECT_TRUE(testregex::Search(specs[2], "/UF \\(c.txt\\)")) << specs[2];
    EXPECT_TRUE(testregex::Search(specs[3], "/F \\(ud.txt\\)")) << specs[3];
    EXPECT_TRUE(testregex::Search(specs[3], "/DOS \\(DTXT\\)")) << specs[3];
}

// Entries of a /Filespec dictionary or of an embedded file that the analysis rejects (a damaged
// file's numbers for names, a description or parameters) are left out or made anew, reported,
// under PDF/A-3b: the file stays, and the output passes the analysis.
TEST(ConverterEmbeddedFiles, EntriesOfAnotherKind) {
    CEmbedFolder folder;
    const struct {
        const char* m_szSpec;   // entries of the /Filespec dictionary besides its EF
        const char* m_szParams; // the embedded file's Params
        const char* m_szEvent;
        const char* m_szName; // the name pdfdetach lists (none where null)
        const char* m_szFiles = "<< /F 6 0 R >>"; // the EF
        const char* m_szType = "/Type /Filespec";
        const char* m_szPage = ""; // extra entries of the page
    } cases[] = {
        {"/F 0 /UF (a.txt)", "<< /Size 1 >>", "The value of the key F must not be of type integer.", "a.txt"},
        {"/F (a.txt) /UF /a.txt", "<< /Size 1 >>", "The value of the key UF must not be of type name.", "a.txt"},
        {"/F (a.txt) /Desc 5", "<< /Size 1 >>", "The value of the key Desc must not be of type integer.", "a.txt"},
        {"/F (a.txt) /DOS [ ]", "<< /Size 1 >>", "The value of the key DOS must not be of type array.", "a.txt"},
        {"/F 0 /UF 0", "<< /Size 1 >>", "The key F is required but missing.", "attachment"},
        {"/F (a.txt)", "7", "The value of the key Params must not be of type integer.", "a.txt"},
        {"/F (a.txt)", "<< /Size 1 /ModDate 7 >>", nullptr, "a.txt"},
        // Names that are an object the file lost (7, null) are none: F is made of those that
        // remain, or the file is named so; a specification whose names and files are all lost
        // names nothing and goes.
        {"/F 7 0 R /UF (a.txt)", "<< /Size 1 >>", nullptr, "a.txt"},
        {"/F 7 0 R", "<< /Size 1 >>", "The key F is required but missing.", "attachment"},
        {"/UF 7 0 R", "<< /Size 1 >>", "The key F is required but missing.", nullptr, "7 0 R"},
        // A specification without Type that a damaged key of the page names before the tree
        // reaches it: copied as it was there, the tree took that copy, without the Type, UF and
        // AFRelationship its role adds, or with the names and files that name no file.
        {"/F (a.txt)", "<< /Size 1 >>", nullptr, "a.txt", "<< /F 6 0 R >>", "", "/Xnnots [5 0 R]"},
        {"/UF 6 0 R", "<< /Size 1 >>", "The key F is required but missing.", nullptr, "6 0 R", "", "/Xnnots [5 0 R]"},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.m_szSpec + std::string(" ") + c.m_szParams);
        const std::string in = folder.Write(
            "kind" + std::to_string(n) + ".pdf",
            readertest::MakePdf({"<< /Type /Catalog /Pages 2 0 R /Names << /EmbeddedFiles << /Names [(a) 5 0 R] >> >> >>",
                                 "<< /Type /Pages /Kids [4 0 R] /Count 1 >>", "<< /Length 0 >>\nstream\n\nendstream",
                                 "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 3 0 R " +
                                     std::string(c.m_szPage) + " >>",
                                 "<< " + std::string(c.m_szType) + " " + c.m_szSpec + " /EF " + c.m_szFiles + " >>",
                                 "<< /Type /EmbeddedFile /Subtype /text#2Fplain /Params " + std::string(c.m_szParams) +
                                     " /Length 1 >>\nstream\na\nendstream",
                                 "null"}));
        const std::string out = folder.Path("kind" + std::to_string(n++) + "-out.pdf");
        const tooltest::SProcess r = ConvertEmbed({in, out, "--level", "pdfa-3b"});
        EXPECT_TRUE(r.m_nExit == 0 || r.m_nExit == 5) << r.m_out;
        if (c.m_szEvent != nullptr)
            EXPECT_NE(r.m_out.find(c.m_szEvent), std::string::npos) << r.m_out;
        EXPECT_EQ(r.m_out.find("Post analysis errors"), std::string::npos) << r.m_out;
        EXPECT_EQ(DetachList(out), c.m_szName != nullptr ? std::vector<std::string>{c.m_szName}
                                                         : std::vector<std::string>()) << r.m_out;
    }
}

// An embedded PDF without a claim is converted by a nested run whose lines stand one level
// deeper; an embedded PDF/A-1b that conforms stays unchanged; both under PDF/A-2b.
TEST(ConverterEmbeddedFiles, NestedConversionUnderPdfA2) {
    CEmbedFolder folder;
    const std::string plain = folder.Write("plain.pdf", PlainPdf());
    const tooltest::SProcess r1 = ConvertEmbed({plain, folder.Path("a1.pdf"), "--level", "pdfa-1b"});
    ASSERT_EQ(r1.m_nExit, 0) << r1.m_out;
    const std::string a1 = ReadEmbedFile(folder.Path("a1.pdf"));
    const std::string in = folder.Write("in.pdf", PdfWithFiles({{"inner.pdf", "application#2Fpdf", PlainPdf(), ""},
                                                                {"a1.pdf", "application#2Fpdf", a1, ""}}));
    const std::string out = folder.Path("out.pdf");
    const tooltest::SProcess r = ConvertEmbed({in, out, "--level", "pdfa-2b"});
    EXPECT_EQ(r.m_nExit, 0) << r.m_out;
    EXPECT_NE(r.m_out.find("  - Processing embedded file inner.pdf.\n    - Opening file inner.pdf."), std::string::npos)
        << r.m_out;
    EXPECT_NE(r.m_out.find("Convert embedded file 'inner.pdf' to PDF/A-2b."), std::string::npos) << r.m_out;
    EXPECT_NE(r.m_out.find("Copy embedded file 'a1.pdf'."), std::string::npos) << r.m_out;
    EXPECT_EQ(DetachList(out), (std::vector<std::string>{"a1.pdf", "inner.pdf"}));
    // The converted file has a new Size and ModDate and no CheckSum; the copied one keeps its Params.
    const std::string json = tooltest::RunProcess({"/usr/bin/qpdf", "--json", out}).m_out;
    EXPECT_EQ(CountOf(json, "\"/Subtype\": \"/application/pdf\""), 2u);
    EXPECT_EQ(CountOf(json, "\"/CheckSum\""), 1u);
    // The converted file claims PDF/A-2b; the copied one is the input's file byte for byte.
    ASSERT_EQ(tooltest::RunProcess({"/usr/bin/pdfdetach", "-saveall", "-o", folder.Path(""), out}).m_nExit, 0);
    EXPECT_EQ(ReadEmbedFile(folder.Path("a1.pdf")), a1);
    const std::string inner = ReadEmbedFile(folder.Path("inner.pdf"));
    EXPECT_NE(inner.find("pdfaid:part"), std::string::npos);
    const tooltest::SProcess check = ConvertEmbed({folder.Path("inner.pdf"), folder.Path("chk.pdf"), "--level",
                                                   "pdfa-2b", "--analyze-only"});
    EXPECT_EQ(check.m_nExit, 0) << check.m_out;
}

// Whether an embedded file is a PDF file is read from its data: a PDF/A-1b file named without
// ".pdf" under an octet-stream Subtype is copied (and written as application/pdf), a JPEG file
// named ".pdf" under a PDF Subtype goes as not a PDF file; under PDF/A-2b.
TEST(ConverterEmbeddedFiles, PdfFilesAreKnownByTheirData) {
    CEmbedFolder folder;
    const std::string plain = folder.Write("plain.pdf", PlainPdf());
    ASSERT_EQ(ConvertEmbed({plain, folder.Path("a1.pdf"), "--level", "pdfa-1b"}).m_nExit, 0);
    const std::string a1 = ReadEmbedFile(folder.Path("a1.pdf"));
    const std::string jpeg("\xFF\xD8\xFF\xE0\x00\x10JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00\xFF\xD9", 22);
    const std::string in = folder.Write("in.pdf", PdfWithFiles({{"report", "application#2Foctet-stream", a1, ""},
                                                                {"photo.pdf", "application#2Fpdf", jpeg, ""}}));
    const std::string out = folder.Path("out.pdf");
    const tooltest::SProcess r = ConvertEmbed({in, out, "--level", "pdfa-2b"});
    EXPECT_EQ(r.m_nExit, 5) << r.m_out;
    EXPECT_NE(r.m_out.find("Copy embedded file 'report'."), std::string::npos) << r.m_out;
    EXPECT_NE(r.m_out.find("Remove embedded file 'photo.pdf' because it cannot be converted to PDF/A: It is not a PDF "
                           "file."),
              std::string::npos)
        << r.m_out;
    EXPECT_EQ(DetachList(out), std::vector<std::string>{"report"});
    const std::string json = tooltest::RunProcess({"/usr/bin/qpdf", "--json", out}).m_out;
    EXPECT_EQ(CountOf(json, "\"/Subtype\": \"/application/pdf\""), 1u) << json.substr(0, 2000);
}

// Embedded PDF files nested 20 deep: converted down to the fixed depth, deeper ones removed
// with their event; the run ends in bounded time.
TEST(ConverterEmbeddedFiles, DeepNestingIsBounded) {
    CEmbedFolder folder;
    std::string data = PlainPdf();
    for (int i = 20; i >= 1; --i)
        data = PdfWithFiles({{"level" + std::to_string(i) + ".pdf", "application#2Fpdf", data, ""}});
    const std::string in = folder.Write("in.pdf", data);
    const tooltest::SProcess r = ConvertEmbed({in, folder.Path("out.pdf"), "--level", "pdfa-2b"});
    EXPECT_EQ(r.m_nExit, 5) << r.m_out;
    EXPECT_FALSE(r.m_bTimedOut);
    EXPECT_EQ(CountOf(r.m_out, "Embedded files are nested too deeply."), 1u) << r.m_out;
    EXPECT_NE(r.m_out.find("Remove embedded file 'level5.pdf' because it cannot be converted to PDF/A-2b: "
                           "Embedded files are nested too deeply."),
              std::string::npos)
        << r.m_out;
    for (int i = 1; i <= 4; ++i)
        EXPECT_NE(r.m_out.find("Convert embedded file 'level" + std::to_string(i) + ".pdf' to PDF/A-2b."),
                  std::string::npos)
            << i;
}

// An EmbeddedFiles tree whose Kids lead back to the root ends with a reported error.
TEST(ConverterEmbeddedFiles, LoopingTreeIsReported) {
    CEmbedFolder folder;
    std::vector<std::string> bodies = {
        "<< /Type /Catalog /Pages 2 0 R /Names << /EmbeddedFiles 5 0 R >> >>",
        "<< /Type /Pages /Kids [4 0 R] /Count 1 >>",
        "<< /Length 0 >>\nstream\n\nendstream",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 3 0 R >>",
        "<< /Kids [6 0 R 5 0 R] >>",
        "<< /Kids [5 0 R 7 0 R] >>",
        "<< /Names [(a.txt) 8 0 R] >>",
        "<< /Type /Filespec /F (a.txt) /EF << /F 9 0 R >> >>",
        "<< /Type /EmbeddedFile /Length 1 >>\nstream\na\nendstream",
    };
    const std::string in = folder.Write("in.pdf", readertest::MakePdf(bodies));
    const tooltest::SProcess r = ConvertEmbed({in, folder.Path("out.pdf"), "--level", "pdfa-3b"});
    EXPECT_TRUE(r.m_nExit == 0 || r.m_nExit == 5) << r.m_out;
    EXPECT_FALSE(r.m_bTimedOut);
    EXPECT_NE(r.m_out.find("The name tree refers to one of its nodes again or is nested too deeply."),
              std::string::npos)
        << r.m_out;
    EXPECT_EQ(DetachList(folder.Path("out.pdf")), std::vector<std::string>{"a.txt"});
}

// Files added on the command line: a page association beyond the page count becomes the
// document's under PDF/A-3b and a plain embedded file under PDF/A-2b; page files go to
// their page's AF in page order.
TEST(ConverterEmbeddedFiles, FilesToEmbedAndAssociate) {
    CEmbedFolder folder;
    const std::string in = folder.Write("in.pdf", PlainPdf(3));
    const std::string note = folder.Write("note.txt", "note");
    const std::string p2 = folder.Write("p2.txt", "two");
    const std::string p1 = folder.Write("p1.txt", "one");
    const std::string pdf = folder.Write("inner.pdf", PlainPdf());
    for (const char* szLevel : {"pdfa-3b", "pdfa-2b"}) {
        SCOPED_TRACE(szLevel);
        const bool bPart3 = std::string(szLevel) == "pdfa-3b";
        const std::string out = folder.Path(std::string(szLevel) + ".pdf");
        const tooltest::SProcess r =
            ConvertEmbed({in, out, "--level", szLevel, "--no-post-analysis", "--associate", "5", "Data", "text/plain", note, "--associate",
                          "2", "Source", "", p2, "--associate", "1", "", "", p1, "--embed", pdf});
        ASSERT_EQ(r.m_nExit, 0) << r.m_out;
        EXPECT_EQ(DetachList(out).size(), 4u);
        const std::string catalog = CatalogOf(out);
        testregex::Groups g;
        const bool bDocumentAF = testregex::Search(catalog, "/AF \\[([^\\]]*)\\]", &g);
        EXPECT_EQ(bDocumentAF, bPart3) << catalog;
        if (bPart3) {
            // The document holds note.txt and the plain embedded PDF.
            EXPECT_EQ(testregex::All(g[1], "\\d+ 0 R").size(), 2u) << catalog;
            const std::string noteSpec = QpdfShow(out, testregex::All(g[1], "(\\d+) 0 R")[0][1]);
            EXPECT_NE(noteSpec.find("/AFRelationship /Data"), std::string::npos) << noteSpec;
            EXPECT_NE(noteSpec.find("note.txt"), std::string::npos) << noteSpec;
        }
        const std::string pages = QpdfShow(out, QpdfReference(catalog, "Pages"));
        std::vector<std::string> kids;
        for (const testregex::Groups& m : testregex::All(pages, "(\\d+) 0 R"))
            kids.push_back(m[1]);
        ASSERT_EQ(kids.size(), 3u) << pages;
        for (int i = 0; i < 3; ++i) {
            const std::string page = QpdfShow(out, kids[static_cast<size_t>(i)]);
            const bool bAF = page.find("/AF") != std::string::npos;
            EXPECT_EQ(bAF, bPart3 && i < 2) << page;
            if (bAF) {
                testregex::Groups a;
                ASSERT_TRUE(testregex::Search(page, "/AF (?:\\[ )?(\\d+) 0 R", &a)) << page;
                const std::string spec = QpdfShow(out, a[1]);
                EXPECT_NE(spec.find(i == 0 ? "p1.txt" : "p2.txt"), std::string::npos) << spec;
            }
        }
    }
}

// Invoice names: under PDF/A-3b with a ZUGFeRD 1.0 invoice an embedded "ZUGFeRD-invoice.xml"
// goes, "zugferd-invoice.xml" (another family's name) stays; the invoice is added.
TEST(ConverterEmbeddedFiles, InvoiceNameConflicts) {
    CEmbedFolder folder;
    const std::string in =
        folder.Write("in.pdf", PdfWithFiles({{"ZUGFeRD-invoice.xml", "text#2Fxml", "<a/>", ""},
                                             {"zugferd-invoice.xml", "text#2Fxml", "<b/>", ""}}));
    const std::string invoice = folder.Write(
        "invoice.xml",
        "<?xml version=\"1.0\"?>\n<rsm:CrossIndustryDocument xmlns:rsm=\"urn:ferd:CrossIndustryDocument:invoice:1p0\" "
        "xmlns:ram=\"urn:un:unece:uncefact:data:standard:ReusableAggregateBusinessInformationEntity:12\">"
        "<rsm:SpecifiedExchangedDocumentContext><ram:GuidelineSpecifiedDocumentContextParameter><ram:ID>"
        "urn:ferd:CrossIndustryDocument:invoice:1p0:basic</ram:ID></ram:GuidelineSpecifiedDocumentContextParameter>"
        "</rsm:SpecifiedExchangedDocumentContext></rsm:CrossIndustryDocument>");
    const std::string out = folder.Path("out.pdf");
    const tooltest::SProcess r = ConvertEmbed({in, out, "--level", "pdfa-3b", "--invoice", "zf1bas", invoice});
    EXPECT_EQ(r.m_nExit, 5) << r.m_out;
    EXPECT_NE(r.m_out.find("Remove embedded file 'ZUGFeRD-invoice.xml' because it cannot be copied: Potential "
                           "conflicts with newly added invoice."),
              std::string::npos)
        << r.m_out;
    EXPECT_NE(r.m_out.find("Copy embedded file 'zugferd-invoice.xml'."), std::string::npos) << r.m_out;
    EXPECT_EQ(DetachList(out), (std::vector<std::string>{"ZUGFeRD-invoice.xml", "zugferd-invoice.xml"}));
    ASSERT_EQ(tooltest::RunProcess({"/usr/bin/pdfdetach", "-saveall", "-o", folder.Path(""), out}).m_nExit, 0);
    EXPECT_NE(ReadEmbedFile(folder.Path("ZUGFeRD-invoice.xml")).find("CrossIndustryDocument"), std::string::npos);
}

// The data of an embedded file pass through a temporary file of mode 0600 that goes with the
// stream; data beyond the decoded-bytes limit count as unreadable.
TEST(ConverterEmbeddedFiles, DataThroughTemporaryFile) {
    const std::string pdf = PdfWithFiles({{"a.txt", "text#2Fplain", "hello", ""}});
    convtest::CLog log;
    PDF::CDocument document(log.Handler());
    BSE::CObjectPtr<BSE::CMemoryStream> pMemory = readertest::MemoryOf(pdf);
    ASSERT_TRUE(document.Open(pMemory.Get(), PDF::CTextString(), false));
    PDF::CFileConverter converter(log.Handler());
    PDF::CEmbeddedFileRecord record;
    record.stream = document.GetFile()->GetObject(6, 0);
    ASSERT_FALSE(record.stream.IsNull());
    std::string path;
    {
        BSE::CObjectPtr<BSE::IBasicStream<unsigned char>> pData = converter.OpenEmbeddedFileData(record);
        ASSERT_TRUE(pData);
        ASSERT_TRUE(pData->IsFile());
        path = pData->GetFileName();
        struct stat info {};
        ASSERT_EQ(::stat(path.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0600u);
        std::vector<unsigned char> bytes;
        ASSERT_TRUE(pData->ReadToBuffer(bytes));
        EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "hello");
    }
    EXPECT_FALSE(fs::exists(path));
    const int64_t nSaved = BSE::SetLimit(BSE::ELimit::DecodedBytes, 4);
    EXPECT_FALSE(converter.OpenEmbeddedFileData(record));
    BSE::SetLimit(BSE::ELimit::DecodedBytes, nSaved);
    document.Close();

    // Data that do not decode: under PDF/A-3 the file goes with its event rather than being
    // written empty.
    PDF::CDocument broken(log.Handler());
    BSE::CObjectPtr<BSE::CMemoryStream> pBroken = readertest::MemoryOf(readertest::MakePdf(
        {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [] /Count 0 >>",
         "<< /Type /EmbeddedFile /Filter /FlateDecode /Length 9 >>\nstream\nnot flate\nendstream"}));
    ASSERT_TRUE(broken.Open(pBroken.Get(), PDF::CTextString(), false));
    PDF::CEmbeddedFileRecord unreadable;
    unreadable.stream = broken.GetFile()->GetObject(3, 0);
    unreadable.name = u"b.bin";
    converter.SetCompliance(PDF::kCompliancePDFA3b);
    converter.ConvertEmbeddedFile(unreadable, PDF::CTextString());
    EXPECT_TRUE(unreadable.processed);
    EXPECT_FALSE(unreadable.keep);
    EXPECT_NE(log.Text().find("Remove embedded file 'b.bin' because it cannot be read: Invalid stream."),
              std::string::npos)
        << log.Text();
    broken.Close();
}

// The program takes -ef and -af: a page association beyond the page count goes to the
// document under PDF/A-3b; under PDF/A-2b the files are plain embedded files without AF.
TEST(ConverterEmbeddedFiles, ProgramEmbedsAndAssociates) {
    CEmbedFolder folder;
    const std::string in = folder.Write("in.pdf", PlainPdf(3));
    const std::string note = folder.Write("note.txt", "note");
    for (const char* szLevel : {"pdfa-3b", "pdfa-2b"}) {
        SCOPED_TRACE(szLevel);
        const std::string out = folder.Path(std::string(szLevel) + ".pdf");
        tooltest::SProcessLimits limits;
        limits.m_nSeconds = 120;
        const tooltest::SProcess r = tooltest::RunProcess(
            {tooltest::ToolPath("pdfa-converter"), "-cl", szLevel, "-af", "5;Data;text/plain;;" + note, in, out},
            limits);
        const bool bPart3 = std::string(szLevel) == "pdfa-3b";
        // A text file makes a PDF/A-2 output fail its post analysis.
        EXPECT_EQ(r.m_nExit, bPart3 ? 0 : 6) << r.m_out << r.m_err << ReadEmbedFile(folder.Path(std::string(szLevel) + "-log.txt"));
        EXPECT_EQ(DetachList(out), std::vector<std::string>{"note.txt"});
        EXPECT_EQ(CatalogOf(out).find("/AF") != std::string::npos, bPart3) << CatalogOf(out);
    }
}

// The attachment sample: removed with its event under PDF/A-2b (5; 0 with mask 0), kept with
// an AFRelationship under PDF/A-3b; the embedded-file fail files of PDF/A-3b convert to output
// that passes the post analysis.
TEST(ConverterEmbeddedFiles, CorpusFilesWithAttachments) {
    CEmbedFolder folder;
    const std::string sample = PDFA_SHARED_DIR "/corpus/samples/025-attachment/with-attachment.pdf";
    const tooltest::SProcess r2 = ConvertEmbed({sample, folder.Path("a2.pdf"), "--level", "pdfa-2b"});
    EXPECT_EQ(r2.m_nExit, 5) << r2.m_out;
    EXPECT_NE(r2.m_out.find("* EmbeddedFile: Remove embedded file 'image.png'"), std::string::npos) << r2.m_out;
    EXPECT_TRUE(DetachList(folder.Path("a2.pdf")).empty());
    EXPECT_EQ(ConvertEmbed({sample, folder.Path("m.pdf"), "--level", "pdfa-2b", "--mask", "0"}).m_nExit, 0);
    const tooltest::SProcess r3 = ConvertEmbed({sample, folder.Path("a3.pdf"), "--level", "pdfa-3b"});
    EXPECT_EQ(r3.m_nExit, 0) << r3.m_out;
    EXPECT_EQ(DetachList(folder.Path("a3.pdf")), std::vector<std::string>{"image.png"});
    const std::string json = tooltest::RunProcess({"/usr/bin/qpdf", "--json", folder.Path("a3.pdf")}).m_out;
    EXPECT_NE(json.find("\"/AFRelationship\": \"/Unspecified\""), std::string::npos);
    const std::string dir = PDFA_SHARED_DIR "/corpus/verapdf/PDF_A-3b/6.8 Embedded files";
    for (const auto& entry : fs::directory_iterator(dir)) {
        if (entry.path().filename().string().find("fail") == std::string::npos)
            continue;
        SCOPED_TRACE(entry.path().string());
        const tooltest::SProcess r = ConvertEmbed({entry.path().string(), folder.Path("v.pdf"), "--level", "pdfa-3b"});
        EXPECT_EQ(r.m_nExit, 0) << r.m_out;
        EXPECT_NE(r.m_out.find("Post analysis for"), std::string::npos) << r.m_out;
    }
}

// PDF/A-2b: a kept PDF/A file listed in a page's AF becomes an embedded file under a name
// that neither the input nor the output uses; one listed in the tree as well stays once.
TEST(ConverterEmbeddedFiles, AssociatedFilesMovedUnderFreeNames) {
    CEmbedFolder folder;
    const std::string plain = folder.Write("plain.pdf", PlainPdf());
    ASSERT_EQ(ConvertEmbed({plain, folder.Path("a1.pdf"), "--level", "pdfa-1b"}).m_nExit, 0);
    const std::string a1 = ReadEmbedFile(folder.Path("a1.pdf"));
    auto stream = [&](const std::string& data) {
        return "<< /Type /EmbeddedFile /Subtype /application#2Fpdf /Length " + std::to_string(data.size()) +
               " >>\nstream\n" + data + "\nendstream";
    };
    const std::string in = folder.Write(
        "in.pdf",
        readertest::MakePdf({"<< /Type /Catalog /Pages 2 0 R /Names << /EmbeddedFiles << /Names [(a.pdf) 5 0 R] >> >> >>",
                             "<< /Type /Pages /Kids [4 0 R] /Count 1 >>", "<< /Length 0 >>\nstream\n\nendstream",
                             "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 3 0 R /AF [7 0 R 5 0 R] >>",
                             "<< /Type /Filespec /F (a.pdf) /EF << /F 6 0 R >> >>", stream(a1),
                             "<< /Type /Filespec /F (a.pdf) /AFRelationship /Data /EF << /F 8 0 R >> >>", stream(a1)}));
    const std::string out = folder.Path("out.pdf");
    const tooltest::SProcess r = ConvertEmbed({in, out, "--level", "pdfa-2b"});
    EXPECT_EQ(r.m_nExit, 0) << r.m_out;
    EXPECT_EQ(DetachList(out).size(), 2u);
    const std::string json = tooltest::RunProcess({"/usr/bin/qpdf", "--json", out}).m_out;
    EXPECT_NE(json.find("\"u:a.pdf1\""), std::string::npos) << json.substr(0, 4000);
    EXPECT_EQ(json.find("\"u:a.pdf2\""), std::string::npos);
    const std::string pages = QpdfShow(out, QpdfReference(CatalogOf(out), "Pages"));
    testregex::Groups g;
    ASSERT_TRUE(testregex::Search(pages, "(\\d+) 0 R", &g)) << pages;
    EXPECT_EQ(QpdfShow(out, g[1]).find("/AF"), std::string::npos);
}

// A structure element's AF lists a text file and a PDF/A file: under PDF/A-2b the text file
// is removed with its event, the PDF/A file moves to the EmbeddedFiles tree and the output
// passes the post analysis; under PDF/A-3b both stay in the element's AF.
TEST(ConverterEmbeddedFiles, StructureElementAssociatedFiles) {
    CEmbedFolder folder;
    const std::string plain = folder.Write("plain.pdf", PlainPdf());
    ASSERT_EQ(ConvertEmbed({plain, folder.Path("a1.pdf"), "--level", "pdfa-1b"}).m_nExit, 0);
    const std::string a1 = ReadEmbedFile(folder.Path("a1.pdf"));
    auto stream = [](const std::string& subtype, const std::string& data) {
        return "<< /Type /EmbeddedFile /Subtype /" + subtype + " /Length " + std::to_string(data.size()) +
               " >>\nstream\n" + data + "\nendstream";
    };
    const std::string in = folder.Write(
        "in.pdf",
        readertest::MakePdf(
            {"<< /Type /Catalog /Pages 2 0 R /MarkInfo << /Marked true >> /StructTreeRoot 5 0 R >>",
             "<< /Type /Pages /Kids [4 0 R] /Count 1 >>",
             "<< /Length 31 >>\nstream\n/Formula << /MCID 0 >> BDC EMC\nendstream",
             "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 3 0 R /StructParents 0 >>",
             "<< /Type /StructTreeRoot /K [6 0 R] /ParentTree << /Nums [0 [6 0 R]] >> >>",
             "<< /Type /StructElem /S /Formula /P 5 0 R /Pg 4 0 R /K 0 /AF [7 0 R 9 0 R] >>",
             "<< /Type /Filespec /F (a.tex) /UF (a.tex) /AFRelationship /Source /EF << /F 8 0 R /UF 8 0 R >> >>",
             stream("application#2Fx-tex", "\\frac{1}{2}"),
             "<< /Type /Filespec /F (b.pdf) /AFRelationship /Supplement /EF << /F 10 0 R >> >>",
             stream("application#2Fpdf", a1)}));
    struct SCase {
        const char* szLevel;
        int nExit;
        std::vector<std::string> tree; // the files of the EmbeddedFiles tree
        size_t nStreams;               // embedded-file streams in the output
    };
    for (const SCase& c : {SCase{"pdfa-2b", 5, {"b.pdf"}, 1}, SCase{"pdfa-3b", 0, {}, 2}}) {
        SCOPED_TRACE(c.szLevel);
        const std::string out = folder.Path(std::string(c.szLevel) + ".pdf");
        const tooltest::SProcess r = ConvertEmbed({in, out, "--level", c.szLevel});
        EXPECT_EQ(r.m_nExit, c.nExit) << r.m_out;
        EXPECT_NE(r.m_out.find("Post analysis for"), std::string::npos) << r.m_out;
        EXPECT_EQ(r.m_out.find("Remove embedded file 'a.tex'") != std::string::npos, c.nExit == 5) << r.m_out;
        EXPECT_EQ(DetachList(out), c.tree);
        const std::string json = tooltest::RunProcess({"/usr/bin/qpdf", "--json", out}).m_out;
        EXPECT_EQ(CountOf(json, "\"/Type\": \"/EmbeddedFile\""), c.nStreams) << json.substr(0, 4000);
        EXPECT_EQ(json.find("\"/AF\"") != std::string::npos, c.nExit == 0) << json.substr(0, 4000);
    }
}

} // namespace embeddedtest

namespace embeddedtest {

// An engine that counts the images it is given and recognises nothing.
class CCountingOcrPlugin : public BSE::CObject, public TIFF::IOCRPlugin {
public:
    class CEngine : public TIFF::COCREngine {
    public:
        explicit CEngine(int& nJobs) : m_nJobs(nJobs) {}
        void Reserved1() override {}
        bool IsOk() override { return true; }
        const unsigned short* GetErrorText() override { return m_none.GetData(); }
        bool SetLanguages(const char*) override { return true; }
        bool SetParameters(const char*) override { return true; }
        int32_t StartJob(TIFF::COCRImage*, bool) override { return ++m_nJobs; }
        int32_t WaitJob(int, bool) override { return -1; }
        TIFF::COCRResult* GetResult(int) override { return nullptr; }
        TIFF::COCRImage* GetImage(int) override { return nullptr; }
        void Reserved3(int) override {}
        void ReleaseJob(int) override {}
        int& m_nJobs;
        BSE::CBasicString<unsigned short> m_none{"none"};
    };
    bool IsValid() const override { return true; }
    const char* GetName() const override { return "counting"; }
    TIFF::COCREngine* CreateEngine(const unsigned short*) override {
        ++m_nCreated;
        return new CEngine(m_nJobs);
    }
    void DestroyEngine(TIFF::COCREngine* p) override {
        ++m_nDestroyed;
        delete p;
    }
    const unsigned short* GetLastError() const override { return m_none.GetData(); }
    BSE::CBasicString<unsigned short> m_none{"none"};
    int m_nCreated = 0;
    int m_nDestroyed = 0;
    int m_nJobs = 0;
};

// A nested conversion of an embedded PDF file recognises its images with the engine of the
// run, which stays the run's own.
TEST(ConverterEmbeddedFiles, NestedConversionUsesTheRunsOcrEngine) {
    // An embedded file with one scanned page: a gray image filling it at 300 dpi.
    std::string samples(static_cast<size_t>(300) * 200, '\xff');
    for (size_t i = 0; i < samples.size(); i += 7)
        samples[i] = '\x10';
    const std::string scan = readertest::MakePdf(
        {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
         "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 72 48] /Resources << /XObject << /Im1 5 0 R >> >> "
         "/Contents 4 0 R >>",
         "<< /Length 28 >>\nstream\nq 72 0 0 48 0 0 cm /Im1 Do Q\nendstream",
         "<< /Type /XObject /Subtype /Image /Width 300 /Height 200 /ColorSpace /DeviceGray /BitsPerComponent 8 "
         "/Length " + std::to_string(samples.size()) + " >>\nstream\n" + samples + "\nendstream"});
    const std::string pdf = PdfWithFiles({{"scan.pdf", "application#2Fpdf", scan, ""}});
    convtest::CLog log;
    PDF::CDocument document(log.Handler());
    BSE::CObjectPtr<BSE::CMemoryStream> pMemory = readertest::MemoryOf(pdf);
    ASSERT_TRUE(document.Open(pMemory.Get(), PDF::CTextString(), false));
    BSE::CObjectPtr<CCountingOcrPlugin> pPlugin(new CCountingOcrPlugin());
    {
        PDF::CFileConverter converter(log.Handler());
        converter.SetCompliance(PDF::kCompliancePDFA2b);
        converter.GetPluginRegistry().Add(pPlugin);
        ASSERT_TRUE(converter.SetEngine("counting", nullptr));
        PDF::CEmbeddedFileRecord record;
        record.stream = document.GetFile()->GetObject(6, 0);
        record.name = u"scan.pdf";
        record.isPdf = true;
        ASSERT_FALSE(record.stream.IsNull());
        converter.ConvertEmbeddedFile(record, PDF::CTextString());
        EXPECT_TRUE(record.processed) << log.Text();
        EXPECT_GE(pPlugin->m_nJobs, 1) << log.Text();
        EXPECT_EQ(pPlugin->m_nDestroyed, 0) << "the nested run must not destroy the run's engine";
        EXPECT_NE(converter.GetEngine(), nullptr);
    }
    EXPECT_EQ(pPlugin->m_nCreated, 1);
    EXPECT_EQ(pPlugin->m_nDestroyed, 1);
    document.Close();
}

} // namespace embeddedtest
