// The document level over the corpus, through the test tool "pdfdoc" and the oracles qpdf and
// exiftool:
// - every file of the samples and of the veraPDF suite has the pages that qpdf lists, in its
//   order, and claims the conformance that exiftool reads from its pdfaid properties (else
//   its header version);
// - every file of the qpdf corpus opens or is refused with a reported error, quickly and
//   within bounded memory;
// - new documents: 8001 pages pass qpdf's check with a balanced tree, a name tree of 4097
//   embedded files is listed whole and in order, encryption opens with either password and
//   is refused for PDF/A.
//
// The tool is run from the folder of this test program (the build's bin folder). Under the
// sanitizers a fixed part of the large folders is run.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "../objects/tool_test_util.h"
#include "base/hash.h"
#include "document_test_util.h"
#include "pdf/document/document.h"
#include "pdf/objects/dictionary.h"
#include "pdf/objects/values.h"
#include "streams/memorystream.h"
#include "streams/outputfilestream.h"
#include "../../common/corpus_files.h"

namespace {

using tooltest::CJsonReader;
using tooltest::ForEachParallel;
using tooltest::Quoted;
using tooltest::RunProcess;
using tooltest::Shell;
using tooltest::SJson;

// Applies to a single run of the tool, since RunTool hands it on with every call. A test over many
// files may take far longer in total.
constexpr int kSeconds = 20;
// The 64-bit type matters: RunTool shifts this value left by 20 to get bytes, and 2048 << 20 is
// 2147483648, one more than a 32-bit int can hold.
constexpr uint64_t kAddressSpaceMiB = 2048;
// Peak use is compared after the run has ended, in KiB, so 512 becomes 524288. It lies well below
// the address space limit, which acts during the run: a file that needs too much memory is then
// normally named with its peak instead of failing on an allocation. The sanitizers' own
// bookkeeping counts as memory of the process, hence the larger value there.
constexpr long kPeakMiB = tooltest::kSanitized ? 2048 : 512;
// Under the sanitizers every kSanitizedStride-th file of the large folders is run.
constexpr size_t kSanitizedStride = 8;

// A program that is not installed makes the shell answer a nonzero exit code, and so does one that
// hangs, because timeout ends it after 30 seconds. Callers pass a harmless version query and skip
// their test on false.
bool Has(const char* szCommand) {
    return Shell(std::string("timeout 30 ") + szCommand + " >/dev/null 2>&1").m_nExit == 0;
}

// bSubset has an effect only under the sanitizers; a normal build gets the whole list with either
// value.
std::vector<std::string> FilesOf(const std::vector<std::string>& folders, bool bSubset) {
    const std::vector<std::string> files = corpustest::CorpusFiles(folders, true);
    return bSubset && tooltest::kSanitized ? corpustest::EveryNth(files, kSanitizedStride) : files;
}

// The files of the comparisons with other programs: every second (every kSanitizedStride-th
// under the sanitizers, all with the full corpus).
std::vector<std::string> PeerFilesOf(const std::vector<std::string>& folders) {
    return corpustest::EveryNth(corpustest::CorpusFiles(folders, true), tooltest::CorpusStride(2, kSanitizedStride));
}

// The arguments go to RunProcess as separate strings, so paths with blanks, which the veraPDF
// names contain, need no Quoted here. Command lines given to Shell do need it.
tooltest::SProcess RunTool(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {tooltest::ToolPath("pdfdoc")};
    argv.insert(argv.end(), args.begin(), args.end());
    tooltest::SProcessLimits limits;
    limits.m_nSeconds = kSeconds;
    // AddressSanitizer reserves a huge range of addresses for its shadow memory at start, so a
    // process under it could not even begin with this limit set.
    if (!tooltest::kSanitized)
        limits.m_nAddressSpace = kAddressSpaceMiB << 20;
    return RunProcess(argv, limits);
}

// The lines of the tool's "info" output that begin with the word.
std::vector<std::string> Lines(const std::string& out, const std::string& word) {
    // Only the rest of each line is kept, in the order of the output. No match gives an empty
    // vector, which callers use to notice that the tool printed nothing of that kind.
    std::vector<std::string> lines;
    std::istringstream in(out);
    std::string line;
    // The blank is part of the comparison and keeps words apart that begin alike: "page" matches
    // "page 1 12" and gives "1 12", but does not match "pages 8001".
    while (std::getline(in, line))
        if (line.compare(0, word.size() + 1, word + " ") == 0)
            lines.push_back(line.substr(word.size() + 1));
    return lines;
}

// qpdf's page objects "page N: O G R" in order.
std::vector<std::string> QpdfPages(const std::string& path, bool& bOK) {
    // Error messages are dropped: whether qpdf could read the file is told by its exit code alone,
    // through bOK.
    tooltest::SRun r = Shell("timeout 30 qpdf --show-pages " + Quoted(path) + " 2>/dev/null");
    // qpdf exits with 3 when it only had warnings and still did its work, so a damaged but
    // readable file counts as read. Its code for errors is 2.
    bOK = r.m_nExit == 0 || r.m_nExit == 3;
    std::vector<std::string> pages;
    std::istringstream in(r.m_out);
    std::string line;
    while (std::getline(in, line)) {
        int n = 0, o = 0, g = 0;
        // A line "page 3: 12 0 R" becomes "3 12", the form of the tool's own "page" lines, so both
        // lists can be compared as strings. The generation is read but left out. The content lines
        // that qpdf prints below each page do not begin with "page" and fall through.
        if (std::sscanf(line.c_str(), "page %d: %d %d R", &n, &o, &g) == 3)
            pages.push_back(std::to_string(n) + " " + std::to_string(o));
    }
    return pages;
}

// Files that qpdf reads and the object layer refuses, with the reason.
const std::map<std::string, const char*> kPageExceptions = {
};

// Both programs must agree on refusing a file as well as on its pages. For files that open, the
// count is compared first and then the whole list, so a wrong order or another object number is
// found too.
TEST(Corpus, PagesAgreeWithQpdf) {
    if (!Has("qpdf --version"))
        GTEST_SKIP() << "qpdf is not installed";
    const std::vector<std::string> files = PeerFilesOf({"/corpus/samples", "/corpus/verapdf"});
    ASSERT_FALSE(files.empty());
    std::mutex mutex;
    std::vector<std::string> failures;
    // The body runs on several threads at once. It reads the shared list of files, keeps its
    // results in locals and takes the mutex only to add to the failures, which are reported
    // together after the loop.
    ForEachParallel(files.size(), [&](size_t i) {
        const std::string& path = files[i];
        bool bQpdf = false;
        const std::vector<std::string> expected = QpdfPages(path, bQpdf);
        const tooltest::SProcess run = RunTool({"info", path});
        std::string problem;
        if (!bQpdf) {
            // Exit 1 is the tool's answer for a refused file. Any other code is a problem here, so
            // a crash on a file that qpdf refuses does not pass as a refusal.
            if (run.m_nExit != 1)
                problem = "qpdf refuses it, the tool does not";
        } else if (run.m_nExit != 0) {
            problem = "not opened: " + run.m_err.substr(0, 200);
        } else {
            const std::vector<std::string> pages = Lines(run.m_out, "page");
            const std::vector<std::string> n = Lines(run.m_out, "pages");
            // Exactly one "pages" line is required. The test for its number comes first because
            // n[0] may be read only when there is an element.
            if (n.size() != 1 || n[0] != std::to_string(expected.size()))
                problem = "page count " + (n.empty() ? std::string("?") : n[0]) + " instead of " +
                          std::to_string(expected.size());
            else if (pages != expected)
                problem = "page objects differ";
        }
        // Exceptions are found by the bare file name, so an entry holds for a file of that name in
        // whichever folder it lies.
        if (!problem.empty() && !kPageExceptions.count(std::filesystem::path(path).filename().string())) {
            std::lock_guard<std::mutex> lock(mutex);
            failures.push_back(path + ": " + problem);
        }
    });
    for (const std::string& f : failures)
        ADD_FAILURE() << f;
}

// Files where exiftool's pdfaid tags and the claim read from the XMP data model differ, with
// the reason.
const std::map<std::string, const char*> kConformanceExceptions = {
    {"veraPDF test suite 6-6-4-t01-fail-a.pdf", "the properties use the namespace http://www.aiim.org/pdfa/ "
                                                "(not the PDF/A identification namespace) with "
                                                "the prefix pdfaid: exiftool goes by the prefix"},
    {"veraPDF test suite 6-6-4-t01-fail-b.pdf", "the identification namespace is bound to the prefix pdfa: "
                                                "exiftool files it under XMP-pdfa, not XMP-pdfaid"},
    {"veraPDF test suite 6-1-2-t01-fail-a.pdf",
     "the header is preceded by a blank: exiftool reads no metadata, the file opens with its header found"},
};

// The expected claim is worked out in two steps: the pdfaid tags if they name a known level, else
// the version in the file header. The tool prints the same words, such as "pdfa-2b" or "pdf-1.7",
// so a string comparison is enough.
TEST(Corpus, ConformanceAgreesWithExiftool) {
    if (!Has("exiftool -ver"))
        GTEST_SKIP() << "exiftool is not installed";
    const std::vector<std::string> files = PeerFilesOf({"/corpus/samples", "/corpus/verapdf"});
    // One exiftool run over all files, as JSON.
    std::string command = "exiftool -json -q -q -XMP-pdfaid:Part -XMP-pdfaid:Conformance";
    // The paths go through a file, one per line, which exiftool reads with -@. Thousands of paths
    // on the command line could exceed the system's limit on its length.
    const std::string list = ::testing::TempDir() + "pdfdoc_exiftool_files.txt";
    {
        std::FILE* p = std::fopen(list.c_str(), "w");
        ASSERT_NE(p, nullptr);
        for (const std::string& f : files)
            std::fprintf(p, "%s\n", f.c_str());
        // The file has to be closed before exiftool starts, else the last paths could still sit in
        // the buffer of this process.
        std::fclose(p);
    }
    const tooltest::SRun exif = Shell(command + " -@ " + Quoted(list) + " 2>/dev/null");
    std::remove(list.c_str());
    SJson json;
    // The exit code of exiftool is not looked at, since a single unreadable file among many can
    // change it. What counts is that the output parses as JSON.
    ASSERT_TRUE(CJsonReader(exif.m_out).Read(json));
    std::map<std::string, std::pair<std::string, std::string>> claims;
    for (const SJson& e : json.m_elements) {
        const SJson* pFile = e.Find("SourceFile");
        const SJson* pPart = e.Find("Part");
        const SJson* pLevel = e.Find("Conformance");
        // The key is the path as exiftool repeats it from the list, so it matches the strings in
        // files. A missing tag becomes an empty string, and such a pair is not in the table below.
        if (pFile != nullptr)
            claims[pFile->m_text] = {pPart ? pPart->m_text : "", pLevel ? pLevel->m_text : ""};
    }
    // Only these exact pairs count as a claim. Part 1 has no level U, and a pair such as {"1", ""}
    // is not found, so that file is expected to show its header version.
    const std::map<std::pair<std::string, std::string>, std::string> table = {
        {{"1", "A"}, "pdfa-1a"}, {{"1", "B"}, "pdfa-1b"}, {{"2", "A"}, "pdfa-2a"}, {{"2", "U"}, "pdfa-2u"},
        {{"2", "B"}, "pdfa-2b"}, {{"3", "A"}, "pdfa-3a"}, {{"3", "U"}, "pdfa-3u"}, {{"3", "B"}, "pdfa-3b"}};
    std::mutex mutex;
    std::vector<std::string> failures;
    int nPDFA = 0;
    ForEachParallel(files.size(), [&](size_t i) {
        const std::string& path = files[i];
        const std::string name = std::filesystem::path(path).filename().string();
        std::string expected;
        // find is used and not the index operator: the map is shared by all threads, and an index
        // with an unknown path would insert an entry while others read.
        auto it = claims.find(path);
        if (it != claims.end() && table.count(it->second))
            expected = table.at(it->second);
        // Reached when the file has no tags or tags outside the table. The header is looked for in
        // the first 1023 bytes and need not be at the very start.
        if (expected.empty()) {
            std::FILE* p = std::fopen(path.c_str(), "rb");
            char header[1024] = {};
            const size_t n = p ? std::fread(header, 1, sizeof header - 1, p) : 0;
            if (p)
                std::fclose(p);
            // The length is passed on, so zero bytes in a binary file do not cut the text short. A
            // file that cannot be opened gives an empty text and the result "none".
            const std::string text(header, n);
            const size_t at = text.find("%PDF-");
            // "%PDF-" has 5 characters and the version 3, so at + 8 must not exceed the bytes
            // read. With "%PDF-1.7" at 0 the result is "pdf-1.7"; a file that ends after "%PDF-1"
            // gives "none".
            expected = at == std::string::npos || at + 8 > n ? "none" : "pdf-" + text.substr(at + 5, 3);
        }
        const tooltest::SProcess run = RunTool({"info", path});
        const std::vector<std::string> got = Lines(run.m_out, "conformance");
        // The exit code is not needed: a run that fails prints no "conformance" line, and the text
        // used instead equals no expected value.
        const std::string claim = got.size() == 1 ? got[0] : "(not opened)";
        // Taken before the counter and not only before a failure is added, because nPDFA is shared
        // by the threads as well.
        std::lock_guard<std::mutex> lock(mutex);
        // Four characters are enough to tell the two kinds apart: "pdfa-1b" begins with "pdfa",
        // while "pdf-1.7" begins with "pdf-".
        nPDFA += expected.compare(0, 4, "pdfa") == 0;
        if (claim != expected && !kConformanceExceptions.count(name))
            failures.push_back(path + ": " + claim + " instead of " + expected);
    });
    // Without this the test could pass although exiftool read no pdfaid tags, if every file were
    // compared by its header version alone.
    EXPECT_GT(nPDFA, 0);
    for (const std::string& f : failures)
        ADD_FAILURE() << f;
}

TEST(Corpus, QpdfFilesOpenOrAreRefusedQuickly) {
    // The whole folder is run even under the sanitizers, since one short "info" run per file is
    // all this test needs.
    const std::vector<std::string> files = FilesOf({"/corpus/qpdf"}, false);
    ASSERT_FALSE(files.empty());
    std::mutex mutex;
    std::vector<std::string> failures;
    ForEachParallel(files.size(), [&](size_t i) {
        const tooltest::SProcess run = RunTool({"info", files[i]});
        std::string problem;
        // The order decides which reason is named. A timeout and a signal come first, as the exit
        // code says little after either. The peak is tested for refused files too, since exit 1
        // with a reported error falls through to it. Only a file that opens must also have a page
        // count.
        if (run.m_bTimedOut)
            problem = "timed out";
        else if (run.m_nSignal != 0)
            problem = "killed by signal " + std::to_string(run.m_nSignal);
        else if (run.m_nExit == 1 && run.m_err.find(" - E - ") == std::string::npos)
            problem = "refused without a reported error";
        else if (run.m_nExit != 0 && run.m_nExit != 1)
            problem = "exit " + std::to_string(run.m_nExit) + ": " + run.m_err.substr(0, 300);
        else if (run.m_nPeakKiB > kPeakMiB * 1024)
            problem = "peak memory " + std::to_string(run.m_nPeakKiB / 1024) + " MiB";
        else if (run.m_nExit == 0 && Lines(run.m_out, "pages").size() != 1)
            problem = "no page count";
        if (!problem.empty()) {
            std::lock_guard<std::mutex> lock(mutex);
            failures.push_back(files[i] + ": " + problem);
        }
    });
    for (const std::string& f : failures)
        ADD_FAILURE() << f;
}

// The page, walk and destination commands end on every qpdf file, hostile ones included:
// quickly, within bounded memory, with exit 0 or 1.
TEST(Corpus, QpdfFilesArePagedAndWalkedQuickly) {
    // Three runs per file make this the longer test, so a subset is taken under the sanitizers.
    const std::vector<std::string> files = FilesOf({"/corpus/qpdf/qtest", "/corpus/qpdf/fuzz"}, true);
    ASSERT_FALSE(files.empty());
    std::mutex mutex;
    std::vector<std::string> failures;
    ForEachParallel(files.size(), [&](size_t i) {
        // All three commands are run even when an earlier one fails, and each failure names its
        // command. Exit 1 is accepted here without a look at the error text, which the test above
        // checks for "info".
        for (const char* szCommand : {"pages", "walk", "dests"}) {
            const tooltest::SProcess run = RunTool({szCommand, files[i]});
            std::string problem;
            if (run.m_bTimedOut)
                problem = "timed out";
            else if (run.m_nSignal != 0)
                problem = "killed by signal " + std::to_string(run.m_nSignal);
            else if (run.m_nExit != 0 && run.m_nExit != 1)
                problem = "exit " + std::to_string(run.m_nExit) + ": " + run.m_err.substr(0, 300);
            else if (run.m_nPeakKiB > kPeakMiB * 1024)
                problem = "peak memory " + std::to_string(run.m_nPeakKiB / 1024) + " MiB";
            if (!problem.empty()) {
                std::lock_guard<std::mutex> lock(mutex);
                failures.push_back(files[i] + ": " + szCommand + ": " + problem);
            }
        }
    });
    for (const std::string& f : failures)
        ADD_FAILURE() << f;
}

// Checks a written page tree through qpdf's JSON: every node has at most 20 kids, a Count
// equal to the pages below it and the Parent it is listed under. Answers the pages found.
int CheckTree(const std::map<std::string, const SJson*>& objects, const std::string& ref,
              const std::string& parent, int nDepth, std::vector<std::string>& problems) {
    // qpdf's JSON names an object "obj:12 0 R" and writes a reference to it as the string "12 0
    // R", so the text of a Kids entry leads to its object with only the prefix added.
    auto it = objects.find("obj:" + ref);
    // The depth limit ends the recursion if the tree refers back to itself. A correct tree stays
    // far below it: with 20 kids per node, 8001 pages need four levels of nodes.
    if (it == objects.end() || nDepth > 10) {
        problems.push_back("missing " + ref);
        // A lost kid counts as no page, so the Count of the nodes above it is reported as wrong as
        // well.
        return 0;
    }
    const SJson* pValue = it->second->Find("value");
    const SJson* pType = pValue ? pValue->Find("/Type") : nullptr;
    const SJson* pParent = pValue ? pValue->Find("/Parent") : nullptr;
    // The root is called with an empty parent and must have no Parent entry at all. Every other
    // node must name exactly the node whose Kids led here, which also exposes a node listed under
    // two parents.
    if ((parent.empty() && pParent != nullptr) ||
        (!parent.empty() && (!pParent || pParent->m_text != parent)))
        problems.push_back(ref + ": wrong Parent");
    // Whatever is not a Pages node counts as one page. An object without a value also returns
    // here, so pValue is not null in the lines below.
    if (pType == nullptr || pType->m_text != "/Pages")
        return 1;
    const SJson* pKids = pValue->Find("/Kids");
    const SJson* pCount = pValue->Find("/Count");
    // A node without Kids is reported with the same text as one with too many.
    if (pKids == nullptr || pKids->m_elements.size() > 20)
        problems.push_back(ref + ": more than 20 kids");
    // The pages are counted from the leaves up and never taken from Count, so each node's Count is
    // compared with an independent number. A node with 20 pages directly below it must say "20".
    int n = 0;
    if (pKids != nullptr)
        for (const SJson& k : pKids->m_elements)
            n += CheckTree(objects, k.m_text, ref, nDepth + 1, problems);
    if (pCount == nullptr || pCount->m_text != std::to_string(n))
        problems.push_back(ref + ": wrong Count");
    return n;
}

// Three levels of nodes with 20 kids each hold 20 * 20 * 20 = 8000 pages. One page more forces a
// fourth level, so the test covers the step where the tree grows at its root.
TEST(Created, EightThousandAndOnePagesMakeABalancedTree) {
    if (!Has("qpdf --version"))
        GTEST_SKIP() << "qpdf is not installed";
    const std::string out = ::testing::TempDir() + "pdfdoc_pages_8001.pdf";
    const tooltest::SProcess run = RunTool({"create", out, "--pages", "8001"});
    ASSERT_EQ(run.m_nExit, 0) << run.m_err;
    // Exit 0 is demanded, so a mere warning of qpdf, exit 3, fails here too.
    EXPECT_EQ(Shell("qpdf --check " + Quoted(out) + " >/dev/null 2>&1").m_nExit, 0);
    EXPECT_EQ(Shell("qpdf --show-npages " + Quoted(out)).m_out, "8001\n");
    const tooltest::SRun json = Shell("qpdf --json=2 " + Quoted(out));
    SJson root;
    ASSERT_TRUE(CJsonReader(json.m_out).Read(root));
    const SJson* pQpdf = root.Find("qpdf");
    // In version 2 of qpdf's JSON this array has two elements: facts about the file, then the
    // objects by name.
    ASSERT_TRUE(pQpdf != nullptr && pQpdf->m_elements.size() == 2);
    // The map points into root and copies nothing, so root must stay alive and unchanged while
    // objects is used.
    std::map<std::string, const SJson*> objects;
    for (const auto& m : pQpdf->m_elements[1].m_members)
        objects[m.first] = &m.second;
    // The way to the page tree is the one a reader takes: the trailer's Root names the catalog,
    // whose Pages entry names the root node.
    const SJson* pTrailer = objects["trailer"]->Find("value");
    const std::string catalog = pTrailer->Find("/Root")->m_text;
    const std::string pages = objects["obj:" + catalog]->Find("value")->Find("/Pages")->m_text;
    std::vector<std::string> problems;
    EXPECT_EQ(CheckTree(objects, pages, "", 0, problems), 8001);
    // front() is evaluated only when the expectation fails, that is when the vector has an
    // element, because the streamed message is skipped on success.
    EXPECT_TRUE(problems.empty()) << problems.front();
    // The tool reads it back.
    const tooltest::SProcess info = RunTool({"info", out});
    EXPECT_EQ(Lines(info.m_out, "pages"), std::vector<std::string>{"8001"});
    std::remove(out.c_str());
}

// Each revision is written to the same path, over the file of the one before. Both passwords are
// tried with qpdf, as an independent reader, and with the tool.
TEST(Created, EncryptionOpensWithEitherPasswordAndIsNoPDFA) {
    if (!Has("qpdf --version"))
        GTEST_SKIP() << "qpdf is not installed";
    const std::string out = ::testing::TempDir() + "pdfdoc_encrypted.pdf";
    for (const char* szRevision : {"2", "3", "4", "6"}) {
        const tooltest::SProcess run =
            RunTool({"create", out, "--pages", "2", "--encrypt", szRevision, "u", "o"});
        ASSERT_EQ(run.m_nExit, 0) << run.m_err;
        for (const char* szPassword : {"u", "o"}) {
            EXPECT_EQ(Shell(std::string("qpdf --password=") + szPassword + " --check " + Quoted(out) +
                            " >/dev/null 2>&1")
                          .m_nExit,
                      0)
                << szRevision << " " << szPassword;
            const tooltest::SProcess info = RunTool({"info", out, "-p", szPassword});
            // That the file opens is not enough, because a password given for a plain file would
            // do no harm. The tool must also say that the file is encrypted.
            EXPECT_EQ(Lines(info.m_out, "encrypted"), std::vector<std::string>{"yes"});
        }
        // The counterpart of the checks above: a password that is neither of the two must fail,
        // which shows that the file really is protected.
        EXPECT_NE(Shell("qpdf --password=x --check " + Quoted(out) + " >/dev/null 2>&1").m_nExit, 0);
    }
    // The last encrypted file has to go first, else the check below that the refused command
    // leaves no file would find this one.
    std::remove(out.c_str());
    const tooltest::SProcess refused =
        RunTool({"create", out, "--pdfa", "pdfa-2b", "--encrypt", "4", "u", "o"});
    EXPECT_EQ(refused.m_nExit, 1);
    // Exit 1 alone could come from any other failure, such as a bad argument. The code in the
    // message ties the refusal to the combination tested here.
    EXPECT_NE(refused.m_err.find("0x0341860D"), std::string::npos) << refused.m_err;
    EXPECT_FALSE(std::filesystem::exists(out));
    // PDF/A alone is fine and claimed.
    const tooltest::SProcess pdfa = RunTool({"create", out, "--pdfa", "pdfa-3u", "--pages", "1"});
    EXPECT_EQ(pdfa.m_nExit, 0);
    // PDF/A-3 builds on PDF 1.7, so this is the version that the new file has to show.
    EXPECT_EQ(Lines(RunTool({"info", out}).m_out, "version"), std::vector<std::string>{"1.7"});
    std::remove(out.c_str());
}

// This test writes through the classes of the library and not through the tool, then lets qpdf
// list the result. Equal keys at equal positions prove that no entry is lost and that the tree is
// sorted.
TEST(Created, NameTreeOfEmbeddedFilesIsListedByQpdf) {
    if (!Has("qpdf --version"))
        GTEST_SKIP() << "qpdf is not installed";
    const std::string out = ::testing::TempDir() + "pdfdoc_attachments.pdf";
    constexpr int kFiles = 4097;
    {
        // Declared first in its block and so destroyed last: the stream and the document both get
        // its address. The block ends before qpdf runs, so both are gone when the file is read.
        readertest::CCodeRecorder recorder;
        BSE::CObjectPtr<BSE::COutputFileStream> pOutput(new BSE::COutputFileStream(out.c_str(), &recorder));
        ASSERT_TRUE(pOutput->IsValid());
        PDF::CDocument doc(&recorder);
        ASSERT_TRUE(doc.Create(pOutput, PDF::CString(), PDF::CString(), -1, 0, nullptr, nullptr,
                               PDF::CString(), false, false));
        PDF::CFileImpl* pFile = doc.GetFile();
        // Added in reverse order: the tree sorts them.
        for (int i = kFiles - 1; i >= 0; --i) {
            char szName[32];
            // The zeros in front make the order of the bytes equal to the order of the numbers.
            // Without them "file10.txt" would sort before "file9.txt" and the comparison at the
            // end would fail.
            std::snprintf(szName, sizeof szName, "file%05d.txt", i);
            PDF::CObjectPtr pData = pFile->CreateIndirectObject(0, 0, 3);
            BSE::CObjectPtr<BSE::CMemoryStream> pBytes(new BSE::CMemoryStream(szName, std::strlen(szName)));
            pData->Encode(pBytes, nullptr, nullptr);
            pData->AddEntry("Type", PDF::CObjectPtr(new PDF::CNameObject("EmbeddedFile")));
            pData->Flush(true);
            // Builds the chain that PDF prescribes for an attachment: the name tree leads to a
            // Filespec, its EF dictionary to the stream with the bytes. Each file contains its own
            // name as its data.
            PDF::CObjectPtr pEF(new PDF::CDictionaryObject());
            pEF->AddEntry("F", pData);
            PDF::CObjectPtr pSpec = pFile->CreateIndirectObject(0, 0, 3);
            pSpec->AddEntry("Type", PDF::CObjectPtr(new PDF::CNameObject("Filespec")));
            pSpec->AddEntry(
                "F", PDF::CObjectPtr(new PDF::CStringObject(szName, static_cast<int>(std::strlen(szName)))));
            pSpec->AddEntry("EF", pEF);
            pSpec->Flush(true);
            PDF::CTextString key{PDF::CString(szName)};
            // Every name is used once, so AddUnique must succeed each time. The assertion leaves
            // the test at the first failure and spares thousands of messages that follow from it.
            ASSERT_TRUE(doc.GetEmbeddedFilesTree().AddUnique(key, pSpec));
        }
        PDF::CObjectPtr pPage = doc.GetPageTree()->CreatePageObject();
        ASSERT_TRUE(doc.AppendPage(PDF::CPage(pPage)));
        // The document is closed before the stream it writes to is committed. In the other order
        // the commit would come before the document is finished.
        ASSERT_TRUE(doc.Close());
        ASSERT_TRUE(pOutput->Commit());
    }
    EXPECT_EQ(Shell("qpdf --check " + Quoted(out) + " >/dev/null 2>&1").m_nExit, 0);
    const tooltest::SRun list = Shell("qpdf --list-attachments " + Quoted(out));
    std::istringstream in(list.m_out);
    std::string line;
    std::vector<std::string> keys;
    // qpdf prints the key first on each line, then a blank and the object. A line that begins with
    // "file00007.txt " gives "file00007.txt"; the names contain no blank, so the first one ends
    // the key.
    while (std::getline(in, line))
        if (line.compare(0, 4, "file") == 0)
            keys.push_back(line.substr(0, line.find(' ')));
    // An assertion and not an expectation, because the loop below reads keys by index up to
    // kFiles.
    ASSERT_EQ(keys.size(), static_cast<size_t>(kFiles));
    for (int i = 0; i < kFiles; ++i) {
        char szName[32];
        std::snprintf(szName, sizeof szName, "file%05d.txt", i);
        ASSERT_EQ(keys[static_cast<size_t>(i)], szName);
    }
    std::remove(out.c_str());
}

// Pages, boxes, content, destinations, appended text and signature values ------------------

// The tool's "pages" output: per page the five boxes and the rotation, the content digest.
struct SPageFacts {
    // Keyed by the tool's words "media", "crop", "bleed", "trim" and "art"; each value has four
    // numbers in the order printed.
    std::map<std::string, std::vector<double>> m_boxes;
    // Kept as the tool prints it, so it may be negative or 360 and more. Whoever compares it has
    // to reduce it first.
    int m_nRotate = 0;
    // The MD5 of the page's content in hexadecimal, or "none" for a page without content streams.
    std::string m_contents;
};

std::vector<SPageFacts> PageFacts(const std::string& out) {
    std::vector<SPageFacts> pages;
    std::istringstream in(out);
    std::string line;
    while (std::getline(in, line)) {
        // Reads the output as a sequence: a "page" line starts a new record and the lines after it
        // fill the last one. Lines before the first page and lines with other words, such as
        // "resources", are passed over.
        std::istringstream words(line);
        std::string word;
        words >> word;
        if (word == "page") {
            pages.emplace_back();
        } else if (pages.empty()) {
            continue;
        } else if (word == "rotate") {
            words >> pages.back().m_nRotate;
        } else if (word == "contents") {
            words >> pages.back().m_contents;
        } else if (word == "media" || word == "crop" || word == "bleed" || word == "trim" || word == "art") {
            // Numbers missing from the line stay 0, so a box always has four elements, as Box and
            // the clipping rely on.
            std::vector<double> v(4, 0);
            for (double& d : v)
                words >> d;
            pages.back().m_boxes[word] = v;
        }
    }
    return pages;
}

// Both sides are rounded to the two decimals that pdfinfo prints and then compared as text. The
// tiny addend turns a negative zero into a positive one, which would else print as "-0.00" and
// differ from "0.00". The vector must have four elements.
std::string Box(const std::vector<double>& v) {
    char sz[128];
    std::snprintf(sz, sizeof sz, "%.2f %.2f %.2f %.2f", v[0] + 1e-9, v[1] + 1e-9, v[2] + 1e-9, v[3] + 1e-9);
    return sz;
}

TEST(Corpus, BoxesAgreeWithPdfinfo) {
    if (!Has("pdfinfo -v"))
        GTEST_SKIP() << "pdfinfo is not installed";
    const std::vector<std::string> files = PeerFilesOf({"/corpus/samples", "/corpus/verapdf"});
    std::mutex mutex;
    std::vector<std::string> failures;
    ForEachParallel(files.size(), [&](size_t i) {
        const std::string& path = files[i];
        const std::string name = std::filesystem::path(path).filename().string();
        const tooltest::SProcess run = RunTool({"pages", path});
        // A file that the tool refuses is a failure unless it is listed as an exception. The
        // return leaves only the work on this file.
        if (run.m_nExit != 0) {
            if (!kPageExceptions.count(name)) {
                std::lock_guard<std::mutex> lock(mutex);
                failures.push_back(path + ": not opened");
            }
            return;
        }
        const std::vector<SPageFacts> pages = PageFacts(run.m_out);
        if (pages.empty())
            return;
        // pdfinfo describes only the first page unless told otherwise, so the range is set to all
        // pages that the tool found.
        const tooltest::SRun info = Shell("timeout 60 pdfinfo -box -f 1 -l " + std::to_string(pages.size()) +
                                          " " + Quoted(path) + " 2>/dev/null");
        std::istringstream in(info.m_out);
        std::string line;
        // Shared by all calls of the lambda. The language guarantees that a static local is set up
        // once even when several threads arrive together, and afterwards it is only read.
        static const std::map<std::string, std::string> kKeys = {{"MediaBox:", "media"},
                                                                 {"CropBox:", "crop"},
                                                                 {"BleedBox:", "bleed"},
                                                                 {"TrimBox:", "trim"},
                                                                 {"ArtBox:", "art"}};
        std::string problem;
        while (std::getline(in, line) && problem.empty()) {
            std::istringstream words(line);
            std::string word, key;
            size_t n = 0;
            // Accepts lines such as "Page 1 MediaBox: 0 0 612 792". General lines like "Pages: 5"
            // fail at the first word. The range test protects the index n - 1 below.
            if (!(words >> word >> n >> key) || word != "Page" || n < 1 || n > pages.size())
                continue;
            const SPageFacts& page = pages[n - 1];
            if (key == "rot:") {
                // The remainder of a negative number is negative in C++, so 360 is added and the
                // remainder taken again: -90 gives -90, then 270, and 450 gives 90.
                int nRotate = 0;
                words >> nRotate;
                // poppler reduces Rotate into 0 .. 359.
                if ((page.m_nRotate % 360 + 360) % 360 != nRotate)
                    problem = "page " + std::to_string(n) + " rotate " + std::to_string(page.m_nRotate);
                continue;
            }
            auto it = kKeys.find(key);
            if (it == kKeys.end())
                continue;
            std::vector<double> theirs(4, 0);
            for (double& d : theirs)
                words >> d;
            std::vector<double> mine = page.m_boxes.at(it->second);
            if (it->second == "bleed" || it->second == "trim" || it->second == "art") {
                // poppler clips these boxes to the media box.
                const std::vector<double>& media = page.m_boxes.at("media");
                // The larger of the lower corners and the smaller of the upper ones. With a media
                // box 0 0 612 792 a trim box -10 -10 600 800 becomes 0 0 600 792. The crop box is
                // compared as the tool prints it.
                mine = {std::max(mine[0], media[0]), std::max(mine[1], media[1]), std::min(mine[2], media[2]),
                        std::min(mine[3], media[3])};
            }
            if (Box(mine) != Box(theirs))
                problem = "page " + std::to_string(n) + " " + it->second + " " + Box(mine) + " instead of " +
                          Box(theirs);
        }
        if (!problem.empty()) {
            std::lock_guard<std::mutex> lock(mutex);
            failures.push_back(path + ": " + problem);
        }
    });
    for (const std::string& f : failures)
        ADD_FAILURE() << f;
}

// qpdf's content stream objects per page.
std::vector<std::vector<std::string>> QpdfContents(const std::string& path) {
    const tooltest::SRun r = Shell("timeout 30 qpdf --show-pages " + Quoted(path) + " 2>/dev/null");
    std::vector<std::vector<std::string>> pages;
    std::istringstream in(r.m_out);
    std::string line;
    while (std::getline(in, line)) {
        // The lines below "page N:" that consist of a reference, such as "12 0 R", are the content
        // streams, and only the object number is kept. A page without content keeps an empty list,
        // so the positions still match the page numbers. A file that qpdf refuses gives no pages
        // at all.
        int o = 0, g = 0;
        char c = 0;
        if (line.compare(0, 5, "page ") == 0)
            pages.emplace_back();
        else if (!pages.empty() && std::sscanf(line.c_str(), " %d %d %c", &o, &g, &c) == 3 && c == 'R')
            pages.back().push_back(std::to_string(o));
    }
    return pages;
}

TEST(Corpus, ContentsAndWalkAgreeWithQpdf) {
    if (!Has("qpdf --version"))
        GTEST_SKIP() << "qpdf is not installed";
    std::vector<std::string> files = FilesOf({"/corpus/samples"}, false);
    // A fixed part of the veraPDF files, which are many and small.
    const std::vector<std::string> vera = FilesOf({"/corpus/verapdf"}, false);
    // The step is 8, so files 0, 8, 16 and so on are taken; under the sanitizers it is 32. The
    // samples are always run in full.
    for (size_t i = 0; i < vera.size(); i += kSanitizedStride * (tooltest::kSanitized ? 4 : 1))
        files.push_back(vera[i]);
    std::mutex mutex;
    std::vector<std::string> failures;
    ForEachParallel(files.size(), [&](size_t i) {
        const std::string& path = files[i];
        const std::string name = std::filesystem::path(path).filename().string();
        if (kPageExceptions.count(name))
            return;
        // Three views of one file are compared: qpdf's list of streams, the tool's walk over the
        // objects and the tool's digest of the decoded content. The first comparison shows that
        // the right streams are found, the last that they are decoded and joined correctly.
        const std::vector<std::vector<std::string>> expected = QpdfContents(path);
        const std::vector<SPageFacts> pages = PageFacts(RunTool({"pages", path}).m_out);
        const tooltest::SProcess walk = RunTool({"walk", path});
        std::vector<std::vector<std::string>> walked;
        std::istringstream in(walk.m_out);
        std::string line;
        while (std::getline(in, line)) {
            if (line.compare(0, 5, "page ") == 0)
                walked.emplace_back();
            else if (line.compare(0, 8, "content ") == 0 && !walked.empty())
                walked.back().push_back(line.substr(8));
        }
        std::string problem;
        // These checks also guard the loop below, which runs over expected and uses the same index
        // for pages. It is entered only while problem is empty.
        if (walked != expected)
            problem = "the walk lists other content streams";
        else if (pages.size() != expected.size())
            problem = "page count";
        for (size_t n = 0; n < expected.size() && problem.empty(); ++n) {
            std::string joined;
            for (size_t k = 0; k < expected[n].size(); ++k) {
                // A single blank goes between two streams, so that a token at the end of one does
                // not merge with the start of the next. The digests agree only if the tool joins
                // them in the same way.
                if (k > 0)
                    joined += ' ';
                joined += Shell("qpdf --show-object=" + expected[n][k] + " --filtered-stream-data " +
                                Quoted(path) + " 2>/dev/null")
                              .m_out;
            }
            // A page without streams gives "none", while a page whose streams are empty gets the
            // MD5 of no data. The two cases stay distinct.
            std::string digest = "none";
            if (!expected[n].empty()) {
                unsigned char md5[16];
                BSE::CHashMD5 hash;
                hash.Compute(joined.data(), joined.size(), md5);
                // 32 digits and the final zero. Each snprintf writes two digits and a zero that
                // the next one overwrites, hence the size 3.
                char sz[33];
                for (int b = 0; b < 16; ++b)
                    std::snprintf(sz + 2 * b, 3, "%02x", md5[b]);
                digest = sz;
            }
            if (pages[n].m_contents != digest)
                problem = "page " + std::to_string(n + 1) + " content differs";
        }
        if (!problem.empty()) {
            std::lock_guard<std::mutex> lock(mutex);
            failures.push_back(path + ": " + problem);
        }
    });
    for (const std::string& f : failures)
        ADD_FAILURE() << f;
}

// Files whose destinations pdfinfo reads and the tool does not, with the reason.
const std::map<std::string, const char*> kDestExceptions = {
    {"issue-202.pdf",
     "the trailer is nested too deeply: qpdf refuses the file, poppler reconstructs another one"},
};

TEST(Corpus, DestinationsAgreeWithPdfinfo) {
    if (!Has("pdfinfo -v"))
        GTEST_SKIP() << "pdfinfo is not installed";
    std::vector<std::string> files = FilesOf({"/corpus/samples", "/corpus/qpdf/qtest"}, false);
    std::mutex mutex;
    std::vector<std::string> failures;
    int nCompared = 0;
    ForEachParallel(files.size(), [&](size_t i) {
        const std::string& path = files[i];
        // The folders also hold files of other kinds, so only names that end in ".pdf" are used.
        // The length is tested first because the subtraction would wrap around for a shorter path.
        if (path.size() < 4 || path.compare(path.size() - 4, 4, ".pdf") != 0 ||
            kDestExceptions.count(std::filesystem::path(path).filename().string()))
            return;
        const tooltest::SRun info = Shell("timeout 30 pdfinfo -dests " + Quoted(path) + " 2>/dev/null");
        std::map<std::string, std::string> theirs;
        std::istringstream in(info.m_out);
        std::string line;
        while (std::getline(in, line)) {
            int nPage = 0;
            char szType[16] = {0};
            // A line of pdfinfo looks like: 1 [ XYZ 72 700 null ] "name". The header line has no
            // quote and is skipped. As npos is tested first, back() is not called on an empty
            // line.
            const size_t q = line.find(" \"");
            if (q == std::string::npos || line.back() != '"' ||
                std::sscanf(line.c_str(), " %d [ %15s", &nPage, szType) != 2)
                continue;
            // The name lies between the quotes: it starts 2 after q, and taking 3 off the rest
            // drops the blank and both quotes. Only the page and the type are compared, not the
            // coordinates.
            theirs[line.substr(q + 2, line.size() - q - 3)] = std::to_string(nPage) + " " + szType;
        }
        // Files without named destinations are not counted in nCompared. Whatever the tool lists
        // beyond pdfinfo's names is not a failure, since the comparison goes through theirs.
        if (theirs.empty())
            return;
        const tooltest::SProcess run = RunTool({"dests", path});
        std::map<std::string, std::string> mine;
        std::istringstream out(run.m_out);
        while (std::getline(out, line)) {
            // The search starts from the end because a name may itself contain " page ": "dest a
            // page b page 3 type XYZ" gives the name "a page b" and the value "3 XYZ".
            const size_t p = line.rfind(" page ");
            if (line.compare(0, 5, "dest ") != 0 || p == std::string::npos)
                continue;
            int nPage = 0;
            char szType[16] = {0};
            if (std::sscanf(line.c_str() + p, " page %d type %15s", &nPage, szType) == 2)
                mine.emplace(line.substr(5, p - 5), std::to_string(nPage) + " " + szType);
        }
        // Held for the whole comparison, which is cheap next to the two runs above. A name that
        // the tool lacks reads as an empty string from mine and is reported as different.
        std::lock_guard<std::mutex> lock(mutex);
        ++nCompared;
        for (const auto& e : theirs)
            if (mine[e.first] != e.second)
                failures.push_back(path + ": " + e.first + " is " + mine[e.first] + " instead of " +
                                   e.second);
    });
    // Proves that pdfinfo's output was understood at least once. If its format changed, theirs
    // would be empty for every file and the test would otherwise pass without comparing anything.
    EXPECT_GT(nCompared, 0);
    for (const std::string& f : failures)
        ADD_FAILURE() << f;
}

// Sample files to which no text is appended, with the reason.
const std::map<std::string, const char*> kAppendExceptions = {
    {"unreadablemetadata.pdf",
     "its cross-reference data is broken (rebuilt when read): an update cannot refer to it, "
     "the tool refuses it"},
};

TEST(Corpus, AppendedTextShowsOnEveryPage) {
    if (!Has("qpdf --version") || !Has("pdftotext -v"))
        GTEST_SKIP() << "qpdf or pdftotext is not installed";
    const std::vector<std::string> files = FilesOf({"/corpus/samples"}, false);
    std::mutex mutex;
    std::vector<std::string> failures;
    ForEachParallel(files.size(), [&](size_t i) {
        const std::string& path = files[i];
        const std::string name = std::filesystem::path(path).filename().string();
        // The index makes the name unique, since several files are written at the same time.
        const std::string out = ::testing::TempDir() + "pdfdoc_append_" + std::to_string(i) + ".pdf";
        const tooltest::SProcess run = RunTool({"append", path, out, "Appended Marker"});
        std::string problem;
        // An exception is tested as well: the tool must refuse the file with exit 1 and leave no
        // output. Should it learn to handle the file, the test fails and the entry can go.
        if (kAppendExceptions.count(name)) {
            if (run.m_nExit != 1 || std::filesystem::exists(out))
                problem = "the damaged file is not refused";
        } else if (run.m_nExit != 0) {
            problem = "append failed: " + run.m_err.substr(0, 200);
        } else if (Shell("qpdf --check " + Quoted(out) + " >/dev/null 2>&1").m_nExit != 0) {
            problem = "qpdf --check fails";
        } else {
            // The number is followed by a line break, which atoi ignores. Pages are then compared
            // one at a time, so a problem can name its page.
            const int nPages = std::atoi(Shell("qpdf --show-npages " + Quoted(out)).m_out.c_str());
            for (int n = 1; n <= nPages && problem.empty(); ++n) {
                const std::string range = " -f " + std::to_string(n) + " -l " + std::to_string(n) + " ";
                // In content order: the appended text comes after the old.
                std::string before = Shell("pdftotext -raw" + range + Quoted(path) + " - 2>/dev/null").m_out;
                std::string after = Shell("pdftotext -raw" + range + Quoted(out) + " - 2>/dev/null").m_out;
                const size_t p = after.find("Appended Marker");
                if (p == std::string::npos) {
                    problem = "no text on page " + std::to_string(n);
                    break;
                }
                // 15 is the length of "Appended Marker". With the first occurrence cut out, what
                // remains must be the text of the source page.
                after.erase(p, 15);
                // The new text can change where pdftotext breaks lines, so white space is left out
                // on both sides. The cast is needed because isspace is undefined for negative
                // values, which bytes of UTF-8 text have where char is signed.
                auto squeeze = [](std::string s) {
                    s.erase(
                        std::remove_if(s.begin(), s.end(),
                                       [](char c) { return std::isspace(static_cast<unsigned char>(c)); }),
                        s.end());
                    return s;
                };
                if (squeeze(before) != squeeze(after))
                    problem = "the old text of page " + std::to_string(n) + " changed";
            }
            // Each page gets its own new font name: names are unique in the document.
            const tooltest::SProcess pages = RunTool({"pages", out});
            std::set<std::string> fontLines;
            for (const std::string& l : Lines(pages.m_out, "resources"))
                if (l.compare(0, 5, "Font ") == 0)
                    fontLines.insert(l);
            if (problem.empty() && fontLines.empty())
                problem = "no font resources";
        }
        // Runs on every path, also when no file was written; the result of remove is not used.
        std::remove(out.c_str());
        if (!problem.empty()) {
            std::lock_guard<std::mutex> lock(mutex);
            failures.push_back(path + ": " + problem);
        }
    });
    for (const std::string& f : failures)
        ADD_FAILURE() << f;
}

// The tool must return the signature bytes exactly as they stand in the file. They are compared
// with qpdf's view of the same object, and openssl then confirms that they parse as a CMS
// structure.
TEST(Corpus, SignatureValuesAgreeWithQpdf) {
    if (!Has("qpdf --version") || !Has("openssl version"))
        GTEST_SKIP() << "qpdf or openssl is not installed";
    for (const char* szFile : {"digitally-signed.pdf", "minimal-signed-restricted.pdf"}) {
        const std::string path = std::string(PDFA_SHARED_DIR) + "/corpus/qpdf/qtest/" + szFile;
        const std::vector<std::string> fields = Lines(RunTool({"info", path}).m_out, "signature");
        // Each of the two files has one signature. The rest of the line names the field's object
        // and is used as it is for the tool and for qpdf.
        ASSERT_EQ(fields.size(), 1u) << szFile;
        const std::string out = ::testing::TempDir() + "pdfdoc_sigvalue.der";
        // Goes through the shell and not through RunTool, because the output is binary and is
        // redirected to a file for xxd and openssl.
        const tooltest::SRun value = Shell(Quoted(tooltest::ToolPath("pdfdoc")) + " sigvalue " +
                                           Quoted(path) + " " + fields[0] + " > " + Quoted(out));
        ASSERT_EQ(value.m_nExit, 0) << szFile;
        // The value dictionary's Contents as qpdf shows it, in hexadecimal.
        const tooltest::SRun field = Shell("qpdf --show-object=" + fields[0] + " " + Quoted(path));
        const size_t v = field.m_out.find("/V ");
        ASSERT_NE(v, std::string::npos);
        // Takes the characters between "/V " and the next blank: "/V 12 0 R" gives "12". This
        // relies on the value being a reference and not a dictionary written in place.
        const std::string number = field.m_out.substr(v + 3, field.m_out.find(' ', v + 3) - v - 3);
        const tooltest::SRun sig = Shell("qpdf --show-object=" + number + " " + Quoted(path));
        const size_t c = sig.m_out.find("/Contents <");
        ASSERT_NE(c, std::string::npos);
        // 11 is the length of "/Contents <", so the digits run from there to the closing bracket.
        // Zeros that pad the reserved space are part of the string and must be in the tool's
        // output too.
        const std::string hex = sig.m_out.substr(c + 11, sig.m_out.find('>', c) - c - 11);
        // xxd breaks its output into lines, so the breaks are removed to get one string. It writes
        // small letters, and qpdf's digits are brought to the same case below.
        const tooltest::SRun mine = Shell("xxd -p " + Quoted(out) + " | tr -d '\\n'");
        std::string theirs = hex;
        std::transform(theirs.begin(), theirs.end(), theirs.begin(),
                       [](char ch) { return static_cast<char>(std::tolower(ch)); });
        EXPECT_EQ(mine.m_out, theirs) << szFile;
        EXPECT_EQ(
            Shell("openssl cms -cmsout -inform DER -print -in " + Quoted(out) + " >/dev/null 2>&1").m_nExit,
            0)
            << szFile;
        std::remove(out.c_str());
    }
}

} // namespace
