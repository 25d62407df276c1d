// The conversion run through the test tool: the results and log lines of each road, the
// output put in place only for results 0, 5 and 6, the input never written, the XMP history,
// the linearized rewrite, and the corpus run bounded in time and memory.
#include <unistd.h>

#include <fstream>

#include "../common/testregex.h"
#include "../pdf/objects/tool_test_util.h"
#include "converter_test_util.h"
#include "pdf/objects/linearize.h"
#include "streams/filestream.h"
#include "streams/outputfilestream.h"

namespace convtool {

namespace fs = std::filesystem;
using tooltest::RunProcess;
using tooltest::SProcess;

// PDFA_SHARED_DIR has to be a string literal, because it is joined with "/corpus/" at compile
// time. The path ends in a slash since the names below are appended to it directly. Those
// constants are built from this one, so it must stay above them: globals of one source file are
// initialised from top to bottom.
const std::string kCorpus = PDFA_SHARED_DIR "/corpus/";
const std::string kConforming = kCorpus + "samples/021-pdfa/crazyones-pdfa.pdf";
const std::string kVeraPass =
    kCorpus + "verapdf/PDF_A-2b/6.2 Graphics/6.2.2 Content streams/veraPDF test suite 6-2-2-t02-pass-a.pdf";
const std::string kPlain = kCorpus + "samples/006-pdflatex-outline/pdflatex-outline.pdf";

// A folder of its own for each test, removed at the end.
class CFolder {
public:
    CFolder() {
        // mkdtemp overwrites the six X characters in place and creates the folder under that name,
        // so the pattern must be a writable string that ends in them.
        std::string pattern = (fs::temp_directory_path() / "pdfconvert-test-XXXXXX").string();
        m_path = mkdtemp(pattern.data()) != nullptr ? pattern : std::string();
    }
    ~CFolder() {
        std::error_code ec;
        // The overload with an error code does not throw when the removal fails, which matters in
        // a destructor.
        fs::remove_all(m_path, ec);
    }
    std::string operator/(const char* sz) const { return m_path + "/" + sz; }
    const std::string& Path() const { return m_path; }
    // Bare names of the direct entries, files and folders alike. The order of a directory iterator
    // is unspecified, so they are sorted to let a test compare the whole list with a literal one.
    std::vector<std::string> Entries() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(m_path))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

private:
    std::string m_path;
};

// The arguments are taken by value because the tool's path is put in front of them. They go to the
// process as a list, not through a shell, so paths with blanks such as kVeraPass need no quoting
// here.
SProcess RunTool(std::vector<std::string> args, int nSeconds = 120) {
    args.insert(args.begin(), tooltest::ToolPath("pdfconvert"));
    tooltest::SProcessLimits limits;
    limits.m_nSeconds = nSeconds;
    return RunProcess(args, limits);
}

// Reads the bytes unchanged, as the tests compare whole PDF files. A file that cannot be opened
// gives an empty string rather than an error.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Replaces what the file held. The stream is closed on return, so the data is on disk before a
// tool is started on it.
void WriteFile(const std::string& path, const std::string& data) {
    std::ofstream out(path, std::ios::binary);
    out << data;
}

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// A PDF with one page that shows a gray image of 1024 x n/1024 incompressible samples.
std::string MakeLargePdf(size_t n) {
    // The size must be a multiple of 1024: the rows are 1024 samples wide and the height is n /
    // 1024, while /Length is n itself. With 4096 the image has 4 rows and its data fits exactly.
    std::string data;
    data.reserve(n);
    // A fixed seed gives the same file in every run. The multiplication wraps modulo 2^32 by
    // design, and the top byte is taken because the low bits of such a generator repeat after
    // short periods.
    uint32_t x = 12345;
    for (size_t i = 0; i < n; ++i) {
        x = x * 1103515245u + 12345u;
        data += static_cast<char>(x >> 24);
    }
    std::vector<size_t> offsets;
    // The four bytes above 127 in the second line mark the file as binary for programs that would
    // otherwise treat it as text.
    std::string pdf = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";
    // Appends one object and notes where it starts. The offset is taken before the text is added,
    // and the object's number is the count of offsets so far, so the order of the calls fixes the
    // numbers 1 to 5. The references in the bodies (2 0 R, 3 0 R, 4 0 R, 5 0 R) rely on that
    // order.
    auto add = [&](const std::string& body) {
        offsets.push_back(pdf.size());
        pdf += std::to_string(offsets.size()) + " 0 obj\n" + body + "\nendobj\n";
    };
    add("<< /Type /Catalog /Pages 2 0 R >>");
    add("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 5 0 R /Resources << /XObject << /X 4 "
        "0 R "
        ">> >> >>");
    add("<< /Type /XObject /Subtype /Image /Width 1024 /Height " + std::to_string(n / 1024) +
        " /ColorSpace /DeviceGray /BitsPerComponent 8 /Length " + std::to_string(n) + " >>\nstream\n" + data +
        "\nendstream");
    // An image fills the unit square, so the matrix scales it by 200 to cover the whole 200 x 200
    // page.
    const std::string content = "q 200 0 0 200 0 0 cm /X Do Q";
    add("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream");
    const size_t nXref = pdf.size();
    // The table has one entry more than there are objects, for object 0, the head of the free
    // list. Five objects give "0 6", and /Size in the trailer is the same 6.
    pdf += "xref\n0 " + std::to_string(offsets.size() + 1) + "\n0000000000 65535 f \n";
    for (size_t o : offsets) {
        char line[32];
        // An entry must be exactly 20 bytes long, since readers find entry i by multiplication:
        // ten digits, a blank, five digits, a blank, the letter, a blank and the line feed.
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", o);
        pdf += line;
    }
    pdf += "trailer\n<< /Size " + std::to_string(offsets.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           std::to_string(nXref) + "\n%%EOF\n";
    return pdf;
}

// The small generated PDF with a wrong cross-reference offset: the parser rebuilds the table,
// which is a corruption event.
std::string MakeDamagedPdf(const std::string& path) {
    std::string data = MakeLargePdf(4096);
    // Only the end of the file is replaced, so the objects and the trailer dictionary stay intact
    // for the rebuild. The header takes bytes 0 to 8 and the binary comment starts at 9, so offset
    // 12 points into that comment and no table is found there.
    const size_t nAt = data.rfind("startxref");
    data = data.substr(0, nAt) + "startxref\n12\n%%EOF\n";
    WriteFile(path, data);
    return path;
}

// The file with a cross-reference table made anew for its objects ("N 0 obj" at a line's start)
// and the trailer dictionary it had.
std::string WithCrossReferenceRebuilt(const std::string& pdf) {
    const std::string body = pdf.substr(0, pdf.rfind("xref"));
    std::vector<size_t> offsets;
    // The object number is the text between the line's start and " 0 obj": for a line "12 0 obj"
    // the offset of the "1" goes to offsets[12]. On the first line rfind finds no line feed, and
    // npos + 1 wraps to 0, the right start.
    for (size_t nPos = 0; (nPos = body.find(" 0 obj", nPos)) != std::string::npos; ++nPos) {
        const size_t nLine = body.rfind('\n', nPos) + 1;
        const size_t nNumber = std::stoul(body.substr(nLine, nPos - nLine));
        // The table only grows, whatever order the objects come in. Numbers without an object keep
        // 0, which no object can have because the file header is there. A number met twice keeps
        // its later position.
        offsets.resize(std::max(offsets.size(), nNumber + 1), 0);
        offsets[nNumber] = nLine;
    }
    std::string xref = "xref\n0 " + std::to_string(offsets.size()) + "\n0000000000 65535 f \n";
    for (size_t i = 1; i < offsets.size(); ++i) {
        char szEntry[32];
        // An offset of 0 marks a number without an object, which is written as a free entry. Both
        // forms keep the entry at 20 bytes.
        std::snprintf(szEntry, sizeof szEntry, "%010zu %s \n", offsets[i], offsets[i] != 0 ? "00000 n" : "65535 f");
        xref += szEntry;
    }
    // The dictionary is taken over as it stands, up to the startxref behind it. Its /Root and
    // /Size stay valid as long as the edit made to the file neither adds nor renumbers objects.
    const size_t nTrailer = pdf.rfind("trailer");
    const std::string trailer = pdf.substr(nTrailer, pdf.find("startxref", nTrailer) - nTrailer);
    return body + xref + trailer + "startxref\n" + std::to_string(body.size()) + "\n%%EOF\n";
}

// One run of the tool. The options follow the input and output paths on the command line, result
// is the exact exit code, and outExists tells whether out.pdf must be there afterwards.
struct SRoadCase {
    const char* name;
    std::string input;
    std::vector<std::string> options;
    int result;
    std::vector<std::string> lines; // each must be in the log
    bool outExists;
};

// All inputs are prepared first in one folder. Each case then writes to the same out.pdf and
// removes it, so the folder must hold just the inputs again before the next case starts.
TEST(ConverterTool, ResultsAndLogLinesOfEachRoad) {
    CFolder folder;
    const std::string notPdf = folder / "not.pdf";
    WriteFile(notPdf, "this is no PDF file\n");
    const std::string encrypted = folder / "encrypted.pdf";
    // The first word after --encrypt is the user password and the second the owner password;
    // right.txt below holds the user password.
    ASSERT_EQ(tooltest::Shell("qpdf --encrypt secret owner 256 -- " + tooltest::Quoted(kPlain) + " " +
                              tooltest::Quoted(encrypted))
                  .m_nExit,
              0);
    const std::string wrongPassword = folder / "wrong.txt";
    // Both password files end with a line feed, so the case with the right password also shows
    // that the tool does not count it as part of the password.
    WriteFile(wrongPassword, "wrong\n");
    const std::string rightPassword = folder / "right.txt";
    WriteFile(rightPassword, "secret\n");
    const std::string large = folder / "large.pdf";
    // 1536 rows of incompressible samples, so that compression cannot bring the output below the
    // limit that the size case sets.
    WriteFile(large, MakeLargePdf(1536 * 1024));
    // A stray "]" in the catalog, which is read while the file opens (the offsets stay right).
    const std::string stray = folder / "stray.pdf";
    std::string strayData = MakeLargePdf(1024);
    const std::string catalog = "<< /Type /Catalog /Pages 2 0 R >>";
    ASSERT_NE(strayData.find(catalog), std::string::npos);
    // Both texts are 33 bytes long: the two blanks dropped inside the brackets make room for "] ".
    // A different length would shift the objects behind the catalog and turn this into a
    // cross-reference case.
    strayData.replace(strayData.find(catalog), catalog.size(), "<</Type /Catalog ] /Pages 2 0 R>>");
    WriteFile(stray, strayData);

    // A conforming file whose page tree's root names a Parent, which the reading of the file mends
    // (the analysis has no finding of it): converted, the tree written mended. Copied as it was,
    // the copy's analysis rejected the root's Parent (ended 6).
    const std::string made = folder / "made.pdf";
    ASSERT_EQ(RunProcess({tooltest::ToolPath("pdfdoc"), "create", made, "--pages", "2", "--pdfa", "pdfa-2b"}).m_nExit, 0);
    std::string mendedData = ReadFile(made);
    ASSERT_NE(mendedData.find("/Type /Pages\n"), std::string::npos);
    // 13 is the length of "/Type /Pages" with its line feed. The added Parent line moves
    // everything behind it by 14 bytes, which is why the cross-reference table is rebuilt before
    // the file is written.
    mendedData.replace(mendedData.find("/Type /Pages\n"), 13, "/Type /Pages\n/Parent 1 0 R\n");
    const std::string mended = folder / "mended.pdf";
    WriteFile(mended, WithCrossReferenceRebuilt(mendedData));

    // A log line starts with "* " where the event counts as an error and with "- " where it is
    // only reported, so the prefix is part of what a case checks. With --analyze-only no output is
    // expected even for result 0.
    const SRoadCase cases[] = {
        {"page tree root naming a Parent, mended and converted",
         mended,
         {},
         5,
         {"* Corrupt: The page or page tree node has a missing or invalid \"Parent\" key.", "- Post analysis for ",
          "* Conversion errors in "},
         true},
        {"conforming input copied",
         kConforming,
         {"--level", "pdfa-1b"},
         0,
         {"- File ", " will be copied only since it is already conformant.", "- Post analysis for ",
          " converted successfully."},
         true},
        {"veraPDF pass file copied",
         kVeraPass,
         {"--no-post-analysis"},
         0,
         {" will be copied only since it is already conformant."},
         true},
        {"analyse only, conforming",
         kConforming,
         {"--analyze-only", "--level", "pdfa-1b"},
         0,
         {" converted successfully."},
         false},
        {"analyse only, not conforming", kPlain, {"--analyze-only"}, 8, {"- Analyzing "}, false},
        {"not a PDF", notPdf, {}, 1, {"* Cannot open file "}, false},
        {"wrong password", encrypted, {"--password-file", wrongPassword}, 1, {"* Cannot open file "}, false},
        {"right password",
         encrypted,
         {"--password-file", rightPassword, "--mask", "0", "--no-post-analysis"},
         0,
         {"- Analyzing ", " converted successfully."},
         true},
        {"invalid level",
         kPlain,
         {"--level", "pdf1.7"},
         4,
         {"* Abort conversion: Invalid compliance specified."},
         false},
        {"unknown level",
         kPlain,
         {"--level", "pdfa-9z"},
         4,
         {"* Abort conversion: Invalid compliance specified."},
         false},
        {"size limit below the output",
         large,
         {"--size-limit", "1"},
         4,
         {"* Abort conversion: The analysis has been stopped."},
         false},
        {"level a without tags",
         kPlain,
         {"--level", "pdfa-2a"},
         4,
         {"* Abort conversion: File cannot be converted to meet this compliance: Input file contains no "
          "tagging "
          "information."},
         false},
        {"level a downgraded",
         kPlain,
         {"--level", "pdfa-2a", "--allow-downgrade", "--no-post-analysis"},
         0,
         {"- Conformance level has been downgraded to level U."},
         true},
        {"stray token in the catalog, repaired and reported",
         stray,
         {},
         5,
         {"* Corrupt: An unexpected token was found.", "- Post analysis for ", "* Conversion errors in "},
         true},
    };
    for (const SRoadCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string out = folder / "out.pdf";
        std::vector<std::string> args = {c.input, out};
        args.insert(args.end(), c.options.begin(), c.options.end());
        // Read before the run, to serve both as proof that the input was left alone and as the
        // expected content of a plain copy.
        const std::string before = ReadFile(c.input);
        const SProcess r = RunTool(args);
        EXPECT_EQ(r.m_nExit, c.result) << r.m_out << r.m_err;
        for (const std::string& line : c.lines)
            EXPECT_TRUE(Contains(r.m_out, line)) << line << "\n" << r.m_out;
        EXPECT_EQ(fs::exists(out), c.outExists);
        // The input is never written.
        EXPECT_EQ(ReadFile(c.input), before);
        // The log tells which road was taken. On the copying road the output must equal the input
        // byte for byte, which a conversion would not give.
        if (c.result == 0 && Contains(r.m_out, "will be copied only")) {
            EXPECT_EQ(ReadFile(out), before);
        }
        std::error_code ec;
        // The error code keeps a missing output, normal for the refused cases, from throwing. The
        // removal must come before the listing below and before the next case's check that out.pdf
        // exists.
        fs::remove(out, ec);
        // No temporary file is left behind.
        auto entries = folder.Entries();
        // Listed in sorted order, as Entries returns them. A new input file made in this folder
        // has to be added here. Inputs taken from the corpus do not appear.
        EXPECT_EQ(entries, (std::vector<std::string>{"encrypted.pdf", "large.pdf", "made.pdf", "mended.pdf", "not.pdf",
                                                     "right.txt", "stray.pdf", "wrong.txt"}));
    }
}

TEST(ConverterTool, LinearizedOutputAndUpgradeRestart) {
    CFolder folder;
    const std::string out = folder / "out.pdf";
    // With mask 0 no conversion event can turn the result into 5, so the 0 below speaks for the
    // linearized road alone.
    const SProcess linearized = RunTool({kPlain, out, "--linearize", "--mask", "0", "--no-post-analysis"});
    ASSERT_EQ(linearized.m_nExit, 0) << linearized.m_out;
    EXPECT_TRUE(Contains(tooltest::Shell("qpdf --check-linearization " + tooltest::Quoted(out)).m_out,
                         "no linearization errors"));
    // The rewrite must leave no intermediate file beside the output.
    EXPECT_EQ(folder.Entries(), std::vector<std::string>{"out.pdf"});

    const std::string upgradable = kCorpus +
                                   "verapdf/PDF_A-1b/6.1 File structure/6.1.12 Implementation limits/"
                                   "veraPDF test suite 6-1-12-t02-fail-c.pdf";
    const SProcess upgraded = RunTool({upgradable, out, "--level", "pdfa-1b", "--allow-upgrade"});
    EXPECT_EQ(upgraded.m_nExit, 0) << upgraded.m_out;
    // Both lines are searched as one text, so the file must be opened again directly after the
    // upgrade message.
    const size_t nAt = upgraded.m_out.find(
        "- Conformance has been upgraded to PDF/A-2. Restarting conversion.\n- Opening file ");
    EXPECT_NE(nAt, std::string::npos) << upgraded.m_out;
    // Without the permission the run stays with PDF/A-1.
    const SProcess kept = RunTool({upgradable, out, "--level", "pdfa-1b"});
    EXPECT_FALSE(Contains(kept.m_out, "upgraded")) << kept.m_out;
}

TEST(ConverterTool, OutputThatIsTheInputIsRefused) {
    CFolder folder;
    const std::string in = folder / "in.pdf";
    fs::copy_file(kPlain, in);
    const std::string before = ReadFile(in);
    const SProcess r = RunTool({in, in});
    EXPECT_EQ(r.m_nExit, 2);
    EXPECT_EQ(ReadFile(in), before);
    // The same file under another spelling: the extra "/./" makes the two strings differ, so
    // comparing the path texts would not be enough to refuse it.
    const SProcess viaLink = RunTool({in, folder.Path() + "/./in.pdf"});
    EXPECT_EQ(viaLink.m_nExit, 2);
    EXPECT_EQ(ReadFile(in), before);
}

TEST(ConverterTool, EventsOutsideTheMaskSucceedInsideItFail) {
    CFolder folder;
    const std::string damaged = MakeDamagedPdf(folder / "damaged.pdf");
    const std::string out = folder / "out.pdf";

    // The same damage is run twice. With mask 0 the event is logged with "- " and the result is 0;
    // with the default mask below it is logged with "* " and the result is 5.
    const SProcess masked = RunTool({damaged, out, "--mask", "0", "--no-post-analysis"});
    EXPECT_EQ(masked.m_nExit, 0) << masked.m_out;
    EXPECT_TRUE(Contains(masked.m_out, "- Corrupt: Recover missing or invalid xref table.")) << masked.m_out;
    EXPECT_TRUE(Contains(masked.m_out, "- Conversion events:\n  - The input document is corrupt."))
        << masked.m_out;
    EXPECT_TRUE(fs::exists(out));

    const SProcess failed = RunTool({damaged, out, "--no-post-analysis"});
    EXPECT_EQ(failed.m_nExit, 5) << failed.m_out;
    EXPECT_TRUE(Contains(failed.m_out, "* Corrupt: Recover missing or invalid xref table.")) << failed.m_out;
    EXPECT_TRUE(Contains(failed.m_out, "  * The input document is corrupt.")) << failed.m_out;
    EXPECT_TRUE(Contains(failed.m_out, "* Conversion errors in ")) << failed.m_out;
    // One line per distinct event.
    size_t nCount = 0;
    // The search text leaves out the prefix, so a second line for the event would be counted
    // whether it was logged as an error or as a message.
    for (size_t at = failed.m_out.find("Recover missing"); at != std::string::npos;
         at = failed.m_out.find("Recover missing", at + 1))
        ++nCount;
    EXPECT_EQ(nCount, 1u);
    // Result 5 still puts the output in place.
    EXPECT_TRUE(fs::exists(out));
}

TEST(ConverterTool, FailedPostAnalysisGivesSix) {
    CFolder folder;
    const std::string out = folder / "out.pdf";
    const std::string text = folder / "note.txt";
    // The unnamed stream is destroyed at the end of the statement, which closes the file before
    // the tool reads it.
    std::ofstream(text) << "note";
    // A text file added to a PDF/A-2 output is embedded as asked, and the output fails.
    const SProcess r = RunTool({kCorpus + "samples/025-attachment/with-attachment.pdf", out, "--mask", "0", "--embed",
                                text});
    EXPECT_EQ(r.m_nExit, 6) << r.m_out;
    EXPECT_TRUE(Contains(r.m_out, "* Post analysis errors in ")) << r.m_out;
    EXPECT_TRUE(fs::exists(out));
}

TEST(ConverterTool, HistoryEntryDescribesTheConversion) {
    CFolder folder;
    const std::string out = folder / "out.pdf";
    const std::string damaged = MakeDamagedPdf(folder / "damaged.pdf");
    const SProcess r = RunTool({damaged, out, "--mask", "0", "--no-post-analysis"});
    ASSERT_EQ(r.m_nExit, 0) << r.m_out;
    const std::string q = "qpdf --show-object=";
    // The XMP packet is reached step by step: the trailer names the catalog, the catalog names the
    // metadata stream, and qpdf then writes that stream's data to a file.
    const tooltest::SRun trailer = tooltest::Shell(q + "trailer " + tooltest::Quoted(out));
    testregex::Groups root, metadata;
    ASSERT_TRUE(testregex::Search(trailer.m_out, "/Root ([0-9]+) 0 R", &root)) << trailer.m_out;
    const tooltest::SRun catalog = tooltest::Shell(q + root[1] + " " + tooltest::Quoted(out));
    ASSERT_TRUE(testregex::Search(catalog.m_out, "/Metadata ([0-9]+) 0 R", &metadata)) << catalog.m_out;
    const std::string xmp = folder / "xmp.xml";
    // The stream is written with its filters undone, since xmllint needs the plain XML.
    ASSERT_EQ(tooltest::Shell(q + metadata[1] + " --filtered-stream-data " + tooltest::Quoted(out) + " > " +
                              tooltest::Quoted(xmp))
                  .m_nExit,
              0);
    // Finds the action element whose text is "converted", goes up to its history entry and takes
    // the parameters beside it. Matching by local-name() avoids having to declare the XMP
    // namespaces to xmllint.
    const tooltest::SRun action = tooltest::Shell(
        "xmllint --xpath "
        "\"string(//*[local-name()='action'][.='converted']/../*[local-name()='parameters'])\" " +
        tooltest::Quoted(xmp));
    // xmllint ends its output with a line feed of its own.
    EXPECT_EQ(action.m_out, "Converted to PDF/A-2b:\n  - The input document is corrupt.\n\n");
}

} // namespace convtool
