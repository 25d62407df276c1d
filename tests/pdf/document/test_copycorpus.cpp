// The document copier over the corpus, through the test tool "pdfdoc" and the oracles qpdf,
// poppler, exiftool and xmllint:
// - every file of the samples and of the veraPDF suite copies into a file that passes qpdf's
//   check with the same page count; for the samples each page renders and extracts as the
//   input's, the outlines (titles, nesting, open state) and the structure tree are kept;
// - a page range gives those pages only;
// - a PDF/A-2b copy of an input with Info only carries the synchronised XMP packet;
// - taking over an encryption without owner password keeps revision and permissions;
// - the identification and synchronisation checks pass and fail the veraPDF files of the
//   document information dictionary and identification clauses as the suite expects;
// - the repair of packets whose extension schemas cannot be repaired gives valid packets.
//
// Files are run in parallel; a fixed part of the veraPDF files is run (every second, every eighth
// under the sanitizers, all with PDFA_FULL_CORPUS).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "../objects/tool_test_util.h"
#include "../../common/copy_oracles.h"
#include "../../common/corpus_files.h"

namespace {

using tooltest::ForEachParallel;
using tooltest::Quoted;
using tooltest::Shell;

// Reaches only the runs that ask FilesOf for a subset, which is the veraPDF copy test; the other
// tests pass false and run their whole folder.
constexpr size_t kSanitizedStride = 8;

// The answer is the exit status alone: a command that is not installed, or one that runs past 30
// seconds, ends with another status than 0 and counts as absent. The tests then skip instead of
// failing.
bool Has(const char* szCommand) {
    return Shell(std::string("timeout 30 ") + szCommand + " >/dev/null 2>&1").m_nExit == 0;
}

// The result can be empty, so each caller asserts on its size before the run; a loop over no files
// would otherwise pass without having tested a thing.
std::vector<std::string> FilesOf(const std::string& folder, bool bSubset) {
    const std::vector<std::string> files = corpustest::CorpusFiles({folder}, true, ".pdf");
    return bSubset ? corpustest::EveryNth(files, tooltest::CorpusStride(2, kSanitizedStride)) : files;
}

// The arguments go to the tool as separate strings and not through a shell, so callers pass paths
// with blanks as they are. Quoted belongs only to the commands given to Shell or Out.
tooltest::SProcess RunTool(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {tooltest::ToolPath("pdfdoc")};
    argv.insert(argv.end(), args.begin(), args.end());
    tooltest::SProcessLimits limits;
    limits.m_nSeconds = tooltest::kSanitized ? 120 : 30;
    return tooltest::RunProcess(argv, limits);
}

// All tests share one directory and one prefix, so a name has to be unique among the files in use
// at the same time; parallel jobs put their index into it.
std::string Temp(const std::string& name) {
    return ::testing::TempDir() + "pdfdoc_copy_" + name;
}

// Only the standard output comes back; a caller that needs the exit status uses Shell. The text is
// pasted in between, so in a list of commands the time limit covers the first one and the
// redirection the last one.
std::string Out(const std::string& command) {
    return Shell("timeout 60 " + command + " 2>/dev/null").m_out;
}

// Files that the copy does not take, with the reason.
const std::map<std::string, const char*> kCopyExceptions = {
    {"veraPDF test suite 6-1-2-t01-fail-b.pdf",
     "the header %PDF-a.4 names no version: the file layer refuses it (0x80410104), qpdf reads on"},
    {"unreadablemetadata.pdf",
     "its cross-reference data and trailer are unreadable: no pages are found, qpdf "
     "recovers them"},
};

// Each job makes one copy and runs the checks until the first one fails, so a file is reported
// with one problem at most. Jobs only collect texts under the mutex; the failures are raised after
// the parallel part. With bCompareContent false, qpdf is the only oracle that is needed.
void CheckCopies(const std::vector<std::string>& files, bool bCompareContent) {
    std::mutex mutex;
    std::vector<std::string> failures;
    ForEachParallel(files.size(), [&](size_t i) {
        const std::string& in = files[i];
        const std::string name = std::filesystem::path(in).filename().string();
        // The letter keeps the two callers apart when they run at the same time: file 3 of the
        // samples is written to a name ending in 3s.pdf, file 3 of the veraPDF run to one ending
        // in 3v.pdf.
        const std::string out = Temp(std::to_string(i) + (bCompareContent ? "s" : "v") + ".pdf");
        const tooltest::SProcess run = RunTool({"copy", in, out});
        std::string problem;
        // Listed files are known by name without folder and must end with exit status 1. A listed
        // file that is copied after all is reported, so the list cannot keep entries that no
        // longer apply.
        if (kCopyExceptions.count(name)) {
            if (run.m_nExit != 1)
                problem = "copied, although listed as an exception";
        } else if (run.m_nExit != 0) {
            // qpdf also gives a status other than 0 when it has only warnings, so a copy that it
            // reads with warnings is refused here too.
            problem = "not copied: " + run.m_err.substr(0, 300);
        } else if (Shell("timeout 60 qpdf --check " + Quoted(out) + " >/dev/null 2>&1").m_nExit != 0) {
            // The two outputs are compared as text, which is enough for a plain page number and
            // its newline.
            problem = "qpdf --check fails on the copy";
        } else if (Out("qpdf --show-npages " + Quoted(in)) != Out("qpdf --show-npages " + Quoted(out))) {
            problem = "page count differs";
        } else if (bCompareContent) {
            // The dearer comparisons come last and run only on a copy that passed the checks
            // above. The two renderings get prefixes of their own, ending in a and b, so that the
            // pages of one do not overwrite those of the other.
            if (Out("pdftotext " + Quoted(in) + " -") != Out("pdftotext " + Quoted(out) + " -"))
                problem = "text differs";
            else if (copyoracle::PageRenderSums(in, Temp(std::to_string(i) + "a")) !=
                     copyoracle::PageRenderSums(out, Temp(std::to_string(i) + "b")))
                problem = "rendering differs";
            else if (copyoracle::OutlineTree(in) != copyoracle::OutlineTree(out))
                problem = "outlines differ";
            else if (Out("pdfinfo -struct-text " + Quoted(in)) != Out("pdfinfo -struct-text " + Quoted(out)))
                problem = "structure tree differs";
        }
        // This is reached after a failed run too; removing a file that does not exist is no error.
        std::filesystem::remove(out);
        // Several jobs may end at once, and push_back on a shared vector needs the lock. The order
        // of the entries is therefore the order in which jobs finish, not that of the files.
        if (!problem.empty()) {
            std::lock_guard<std::mutex> lock(mutex);
            failures.push_back(in + ": " + problem);
        }
    });
    // Read without the lock, which relies on ForEachParallel returning only when its jobs are
    // done.
    for (const std::string& f : failures)
        ADD_FAILURE() << f;
}

// The two poppler programs stand for the whole set of tools: pdfinfo, which CheckCopies also
// calls, comes with them.
bool HasOracles() {
    return Has("qpdf --version") && Has("pdftotext -v") && Has("pdftoppm -v");
}

TEST(DocumentCopyCorpus, SamplesCopyWithSameContentOutlinesAndStructure) {
    if (!HasOracles())
        GTEST_SKIP() << "qpdf or poppler is not installed";
    const std::vector<std::string> files = FilesOf("/corpus/samples", false);
    ASSERT_FALSE(files.empty());
    CheckCopies(files, true);
}

TEST(DocumentCopyCorpus, VeraPdfFilesCopyCleanly) {
    if (!Has("qpdf --version"))
        GTEST_SKIP() << "qpdf is not installed";
    // The subset keeps the run short; the content is not compared, so poppler is not asked for.
    const std::vector<std::string> files = FilesOf("/corpus/verapdf", true);
    ASSERT_FALSE(files.empty());
    CheckCopies(files, false);
}

TEST(DocumentCopyCorpus, PageRangeGivesThosePages) {
    if (!HasOracles())
        GTEST_SKIP() << "qpdf or poppler is not installed";
    const std::string in = Temp("range_in.pdf");
    const std::string source =
        std::string(PDFA_SHARED_DIR) + "/corpus/samples/006-pdflatex-outline/pdflatex-outline.pdf";
    // Six pages: the sample's four and two more of them.
    ASSERT_EQ(Shell("qpdf --empty --pages " + Quoted(source) + " " + Quoted(source) + " 1-2 -- " + Quoted(in))
                  .m_nExit,
              0);
    const std::string out = Temp("range_out.pdf");
    // The range crosses the seam of the joined input: its pages 3, 4 and 5 are the sample's pages
    // 3, 4 and 1. A copier that took wrong pages would show in the text comparison below, not in
    // the page count.
    const tooltest::SProcess run = RunTool({"copy", in, out, "--pages", "3-5"});
    ASSERT_EQ(run.m_nExit, 0) << run.m_err;
    EXPECT_EQ(Out("qpdf --show-npages " + Quoted(out)), "3\n");
    EXPECT_EQ(Out("pdftotext " + Quoted(out) + " -"), Out("pdftotext -f 3 -l 5 " + Quoted(in) + " -"));
    EXPECT_EQ(Shell("qpdf --check " + Quoted(out) + " >/dev/null 2>&1").m_nExit, 0);
    // A range outside the document is refused.
    const tooltest::SProcess bad = RunTool({"copy", in, Temp("range_bad.pdf"), "--pages", "7-9"});
    // The input ends at page 6, so 7-9 has no page in common with it. The tool must end with
    // status 1 and name the error code, which tells this refusal from other failures.
    EXPECT_EQ(bad.m_nExit, 1);
    EXPECT_NE(bad.m_err.find("0x80300052"), std::string::npos) << bad.m_err;
}

// exiftool's line "[GROUP] Name : value" answers the value.
std::map<std::string, std::string> ExifTags(const std::string& path) {
    std::map<std::string, std::string> tags;
    // With -a exiftool also lists tags that occur more than once, and -G1 puts the group in
    // brackets before each name; the lookups of the tests rely on that prefix.
    std::istringstream in(Out("exiftool -a -G1 -XMP:all -PDF:all " + Quoted(path)));
    std::string line;
    while (std::getline(in, line)) {
        // The first separator ends the name, so a value that itself contains " : " stays whole.
        // Lines without a separator hold no tag.
        const size_t colon = line.find(" : ");
        if (colon == std::string::npos)
            continue;
        // exiftool pads names with blanks to align the values. Only the blanks at the end are cut;
        // those between the group and the name remain part of the key.
        std::string key = line.substr(0, colon);
        while (!key.empty() && key.back() == ' ')
            key.pop_back();
        // A repeated key gets the first free number: three equal keys K are stored as K, K#1 and
        // K#2, so no value replaces an earlier one.
        std::string::size_type n = 0;
        while (tags.count(n == 0 ? key : key + "#" + std::to_string(n)))
            ++n;
        tags[n == 0 ? key : key + "#" + std::to_string(n)] = line.substr(colon + 3);
    }
    return tags;
}

TEST(DocumentCopyCorpus, PdfA2bCopyOfInfoOnlyInputCarriesSynchronisedXmp) {
    if (!Has("exiftool -ver") || !Has("xmllint --version") || !Has("qpdf --version"))
        GTEST_SKIP() << "exiftool, xmllint or qpdf is not installed";
    const std::string in =
        std::string(PDFA_SHARED_DIR) + "/corpus/samples/006-pdflatex-outline/pdflatex-outline.pdf";
    // The key has to match exiftool's padding to the blank: the group fills a column of 16
    // characters, so eight blanks follow the eight characters of [XMP-dc].
    ASSERT_TRUE(ExifTags(in).count("[XMP-dc]        Title") == 0) << "the sample is expected to carry no XMP";
    const std::string out = Temp("a2b.pdf");
    const tooltest::SProcess run = RunTool({"copy", in, out, "--pdfa", "pdfa-2b", "--info", "Title",
                                            "Copied Title", "--info", "Author", "Jane"});
    ASSERT_EQ(run.m_nExit, 0) << run.m_err;
    std::map<std::string, std::string> tags = ExifTags(out);
    // The group is matched from the start and with its closing bracket, so [XMP-xmp] does not also
    // find [XMP-xmpMM]. The name may stand anywhere in the key, the first match in key order wins,
    // and a missing tag gives an empty string.
    auto tag = [&](const char* szGroup, const char* szName) {
        for (const auto& t : tags)
            if (t.first.compare(0, std::strlen(szGroup), szGroup) == 0 &&
                t.first.find(szName) != std::string::npos)
                return t.second;
        return std::string();
    };
    EXPECT_EQ(tag("[XMP-dc]", "Title"), "Copied Title");
    // The Info entry Author corresponds to the creator of the Dublin Core schema, hence the
    // different name on the XMP side.
    EXPECT_EQ(tag("[XMP-dc]", "Creator"), "Jane");
    EXPECT_EQ(tag("[XMP-pdfaid]", "Part"), "2");
    EXPECT_EQ(tag("[XMP-pdfaid]", "Conformance"), "B");
    EXPECT_EQ(tag("[PDF]", "Title"), "Copied Title");
    // Has to be checked on its own: if both dates were missing, the next comparison would hold for
    // two empty strings.
    EXPECT_FALSE(tag("[XMP-xmp]", "Modify Date").empty());
    EXPECT_EQ(tag("[XMP-xmp]", "Modify Date"), tag("[PDF]", "Modify Date"));
    EXPECT_EQ(tag("[XMP-xmp]", "Create Date"), tag("[PDF]", "Create Date"));
    EXPECT_EQ(tag("[XMP-xmp]", "Metadata Date"), tag("[XMP-xmp]", "Modify Date"));
    EXPECT_EQ(tag("[XMP-pdf]", "Producer"), tag("[PDF]", "Producer"));
    EXPECT_EQ(tag("[XMP-xmpMM]", "History Action"), "converted");
    EXPECT_EQ(tag("[XMP-xmpMM]", "History Instance ID").compare(0, 9, "urn:uuid:"), 0);
    EXPECT_EQ(tag("[XMP-xmpMM]", "History Instance ID"), tag("[XMP-xmpMM]", "Instance ID"));
    // The packet itself: well-formed XML, valid XMP for PDF/A-2.
    const std::string number = Out("qpdf --show-object=trailer " + Quoted(out) +
                                   " >/dev/null; qpdf --show-object=$(qpdf --show-object=trailer " +
                                   Quoted(out) + " | sed -n 's/.*\\/Root \\([0-9]*\\) 0 R.*/\\1/p') " +
                                   Quoted(out) + " | sed -n 's/.*\\/Metadata \\([0-9]*\\) 0 R.*/\\1/p'");
    // The commands above went from the trailer to the catalog and from there to its Metadata
    // entry. The number still ends in the newline of sed, which is cut below; on an empty string
    // that size() - 1 would wrap around.
    ASSERT_FALSE(number.empty());
    const std::string packet = Temp("a2b.xml");
    ASSERT_EQ(Shell(Quoted(tooltest::ToolPath("pdfobj")) + " stream " + Quoted(out) + " " +
                    number.substr(0, number.size() - 1) + " > " + Quoted(packet))
                  .m_nExit,
              0);
    EXPECT_EQ(Shell("xmllint --noout " + Quoted(packet)).m_nExit, 0);
    EXPECT_EQ(Shell(Quoted(tooltest::ToolPath("xmptool")) + " validate --part 2 " + Quoted(packet)).m_out,
              "valid\n");
    // The same validation as above, but with the tool finding the packet in the PDF itself instead
    // of being given the extracted file.
    EXPECT_EQ(Shell(Quoted(tooltest::ToolPath("xmptool")) + " validate --part 2 --pdf " + Quoted(out)).m_out,
              "valid\n");
    const tooltest::SProcess check = RunTool({"metadata", out, "--check", "pdfa-2b"});
    EXPECT_EQ(check.m_nExit, 0) << check.m_out;
}

TEST(DocumentCopyCorpus, TakenOverEncryptionKeepsRevisionAndPermissions) {
    if (!Has("qpdf --version"))
        GTEST_SKIP() << "qpdf is not installed";
    const std::string source =
        std::string(PDFA_SHARED_DIR) + "/corpus/samples/026-latex-multicolumn/multicolumn.pdf";
    const std::string in = Temp("enc_in.pdf");
    ASSERT_EQ(Shell("qpdf --encrypt '' OWNER 256 --print=none --modify=none -- " + Quoted(source) + " " +
                    Quoted(in))
                  .m_nExit,
              0);
    const std::string out = Temp("enc_out.pdf");
    // No password is handed to the tool, so the copier has to take the encryption over without
    // knowing OWNER.
    const tooltest::SProcess run = RunTool({"copy", in, out, "--takeover"});
    ASSERT_EQ(run.m_nExit, 0) << run.m_err;
    // Keeps the lines for the revision, the permissions and the password that opened the file. P
    // holds the permissions as one number, so the lines that spell out each permission need no
    // comparison.
    auto lines = [](const std::string& text) {
        std::vector<std::string> kept;
        std::istringstream s(text);
        std::string line;
        while (std::getline(s, line))
            if (line.compare(0, 4, "R = ") == 0 || line.compare(0, 4, "P = ") == 0 ||
                line.find("password") != std::string::npos)
                kept.push_back(line);
        return kept;
    };
    const std::vector<std::string> expected = lines(Out("qpdf --show-encryption " + Quoted(in)));
    const std::vector<std::string> got = lines(Out("qpdf --show-encryption " + Quoted(out)));
    EXPECT_EQ(got, expected);
    // Also makes sure that the lists compared above were not both empty.
    EXPECT_NE(std::find(got.begin(), got.end(), "Supplied password is user password"), got.end());
    EXPECT_EQ(Shell("qpdf --check " + Quoted(out) + " >/dev/null 2>&1").m_nExit, 0);
    // The owner password of the copy is no empty one: it does not open it as owner.
    EXPECT_EQ(Out("qpdf --show-encryption --password='' " + Quoted(out)).find("owner password"),
              std::string::npos);
}

// The checks over the veraPDF files of the information-dictionary and identification clauses:
// -pass- files pass, -fail- files fail, except those listed with the reason.
const std::map<std::string, const char*> kCheckExceptions = {
    {"PDF_A-2b veraPDF test suite 6-6-4-t01-fail-b.pdf",
     "the identification namespace is bound to the prefix pdfa: the values are right, the prefix is a "
     "matter of the schema validation, not of these checks"},
};

TEST(DocumentCopyCorpus, IdentificationAndSynchronisationChecksOnVeraPdf) {
    struct SFolder {
        const char* m_szFolder;
        const char* m_szLevel;
    };
    const SFolder kFolders[] = {
        {"/corpus/verapdf/PDF_A-1b/6.7 Metadata/6.7.3 Document information dictionary", "pdfa-1b"},
        {"/corpus/verapdf/PDF_A-1b/6.7 Metadata/6.7.11 Version and conformance level identification",
         "pdfa-1b"},
        {"/corpus/verapdf/PDF_A-2b/6.6 Metadata/6.6.4 Version and conformance level identification",
         "pdfa-2b"},
    };
    std::vector<std::pair<std::string, std::string>> runs;
    for (const SFolder& folder : kFolders)
        for (const std::string& f : FilesOf(folder.m_szFolder, false))
            runs.emplace_back(f, folder.m_szLevel);
    // A lower bound over all three folders together, so that a missing or moved folder does not
    // pass unnoticed.
    ASSERT_GE(runs.size(), 15u);
    std::mutex mutex;
    std::vector<std::string> failures;
    ForEachParallel(runs.size(), [&](size_t i) {
        const std::string& path = runs[i].first;
        const std::string name = std::filesystem::path(path).filename().string();
        // The level's prefix tells files of the two parts apart in kCheckExceptions, whose keys
        // have the form "PDF_A-2b " and then the file name.
        const std::string key =
            std::string(runs[i].second == std::string("pdfa-1b") ? "PDF_A-1b " : "PDF_A-2b ") + name;
        const tooltest::SProcess run = RunTool({"metadata", path, "--check", runs[i].second});
        const bool bPass = name.find("-pass-") != std::string::npos;
        // The verdict is read from the printed line, not from the exit status, so a run that
        // crashes or times out before printing one is reported as having no result and not as a
        // failed check.
        const bool bPassed = run.m_out.find("check passed\n") != std::string::npos;
        const bool bFailed = run.m_out.find("check failed\n") != std::string::npos;
        std::string problem;
        // A listed exception turns the expected verdict around. For 6-6-4-t01-fail-b.pdf bPass is
        // false and the key is listed, so the check is expected to pass; for a fail file that is
        // not listed it is expected to fail.
        if (!bPassed && !bFailed)
            problem = "no result: " + run.m_err.substr(0, 200);
        else if (bPassed != (bPass != (kCheckExceptions.count(key) != 0)))
            problem = std::string(bPassed ? "passes" : "fails") + ": " + run.m_out;
        if (!problem.empty()) {
            std::lock_guard<std::mutex> lock(mutex);
            failures.push_back(path + ": " + problem);
        }
    });
    for (const std::string& f : failures)
        ADD_FAILURE() << f;
}

// Packets whose extension schemas hold value types that cannot be repaired (a value type
// without namespace URI, one used but not defined): the repair drops what depends on them, and
// the repaired packet validates, alone and in a PDF/A-2b copy (whose packet is then kept).
TEST(DocumentCopyCorpus, RepairedExtensionSchemasValidate) {
    const std::vector<std::string> files = FilesOf("/corpus/verapdf/PDF_A-2b/6.6 Metadata/6.6.2 Metadata "
                                                   "streams/6.6.2.3 Schemas/6.6.2.3.3 Extension schema "
                                                   "container schemas",
                                                   false);
    ASSERT_GE(files.size(), 10u);
    const std::string xmptool = Quoted(tooltest::ToolPath("xmptool"));
    std::mutex mutex;
    std::vector<std::string> failures;
    ForEachParallel(files.size(), [&](size_t i) {
        const std::string& path = files[i];
        const std::string packet = Temp("repaired_" + std::to_string(i) + ".xml");
        const std::string copy = Temp("repaired_" + std::to_string(i) + ".pdf");
        std::string problem;
        // The repaired packet goes to a file of its own, and the input PDF stays as it is for the
        // copy further down.
        if (Shell(xmptool + " repair --part 2 --options 0x17FF --pdf " + Quoted(path) + " " + Quoted(packet) +
                  " >/dev/null 2>&1")
                .m_nExit != 0)
            problem = "not repaired";
        else if (Shell(xmptool + " validate --part 2 " + Quoted(packet) + " 2>/dev/null").m_out != "valid\n")
            problem = "the repaired packet is invalid";
        else {
            // The copy starts from the original file, not from the packet repaired above, so the
            // copier has to do its own repair. Dropping the packet does not have to show in the
            // exit status or in the final validation, since a new packet can be valid too; that is
            // why the error output is searched for the code.
            const tooltest::SProcess run = RunTool({"copy", path, copy, "--pdfa", "pdfa-2b"});
            if (run.m_nExit != 0)
                problem = "not copied: " + run.m_err.substr(0, 200);
            else if (run.m_err.find("0x0341853F") != std::string::npos)
                problem = "the copy dropped the repaired packet as invalid";
            else if (Shell(xmptool + " validate --part 2 --pdf " + Quoted(copy) + " 2>/dev/null").m_out !=
                     "valid\n")
                problem = "the copy's packet is invalid";
        }
        // Both are removed whichever step failed; the copy does not exist if the repair or the
        // first validation did not succeed.
        std::filesystem::remove(packet);
        std::filesystem::remove(copy);
        if (!problem.empty()) {
            std::lock_guard<std::mutex> lock(mutex);
            failures.push_back(path + ": " + problem);
        }
    });
    for (const std::string& f : failures)
        ADD_FAILURE() << f;
}

} // namespace
