// The input document on the corpus: for every file of the samples, the veraPDF suite and
// qpdf's test files that qpdf checks cleanly and that is not encrypted, the page count and the
// page object numbers equal qpdf's; "pdlin copy" of the whole file and of a middle range gives
// (the page tree's structure kept, the pages by index or the pages of a tree walk, in turn)
// a file qpdf checks cleanly, with the pages, their text and their boxes of the input's pages
// (the text of files with form fields is not compared: a copy carries no /AcroForm).
// The samples and a fixed subset of the other files are run (every third, every eighth under the
// sanitizers, all with PDFA_FULL_CORPUS).
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <iostream>
#include <mutex>
#include <string>
#include <vector>

#include "../common/qpdf_oracle.h"
#include "linearizer/pddiag.h"
#include "linearizer/pdinputdoc.h"

namespace {

using tooltest::ForEachParallel;
using tooltest::Quoted;
using tooltest::Shell;

bool Has(const char* command) {
    return Shell(std::string(command) + " >/dev/null 2>&1").m_nExit == 0;
}

// The page lines of "pdfinfo -box" for the range, without their page numbers.
std::string Boxes(const std::string& path, int first, int last) {
    const std::string out = Shell("timeout 30 pdfinfo -box -f " + std::to_string(first) + " -l " +
                                  std::to_string(last) + " " + Quoted(path) + " 2>/dev/null")
                                .m_out;
    std::string lines, line;
    for (char c : out) {
        if (c != '\n') {
            line += c;
            continue;
        }
        if (line.rfind("Page ", 0) == 0) {
            size_t at = 4;
            while (at < line.size() && line[at] == ' ')
                ++at;
            while (at < line.size() && line[at] >= '0' && line[at] <= '9')
                ++at;
            lines += line.substr(at) + "\n";
        }
        line.clear();
    }
    return lines;
}

std::string Text(const std::string& path, int first, int last) {
    return Shell("timeout 30 pdftotext -q -f " + std::to_string(first) + " -l " + std::to_string(last) + " " +
                 Quoted(path) + " - 2>/dev/null")
        .m_out;
}

// Page count and every page's object number against qpdf's list; a page beyond the last one
// must not be found.
void ComparePages(PDFInput& input, const std::vector<long long>& pages, std::vector<std::string>& problems) {
    const int count = input.PageCount();
    if (count != static_cast<int>(pages.size()))
        problems.push_back("page count " + std::to_string(count) + ", qpdf " + std::to_string(pages.size()));
    for (int p = 0; p < count && p < static_cast<int>(pages.size()); ++p) {
        PDPage* page = input.FindPage(p);
        if (page == nullptr || page->m_number != pages[static_cast<size_t>(p)]) {
            problems.push_back("page " + std::to_string(p + 1) + " is object " +
                               std::to_string(page != nullptr ? page->m_number : 0) + ", qpdf " +
                               std::to_string(pages[static_cast<size_t>(p)]));
            break;
        }
    }
    if (input.FindPage(count) != nullptr || input.Error() != kPDErrPageTree)
        problems.push_back("a page beyond the last one was found");
}

} // namespace

// The three walks of a copy, taken in turn by file and range.
const char* const kWalks[] = {"--tree", "--index", "--by-tree"};

TEST(InputDocumentCorpus, PagesAndCopiesAgreeWithQpdf) {
    if (!qpdftest::HasQpdf())
        GTEST_SKIP() << "qpdf is not installed";
    const bool poppler = Has("pdftotext -v") && Has("pdfinfo -v");
    std::vector<std::string> files = qpdftest::CorpusFiles({"/corpus/samples"}, true, ".pdf");
    std::vector<std::string> more = qpdftest::CorpusFiles({"/corpus/verapdf", "/corpus/qpdf/qtest"}, true);
    for (size_t i = 0; i < more.size(); ++i)
        if (i % tooltest::CorpusStride(3, 8) == 0)
            files.push_back(more[i]);
    const std::string pdlin = tooltest::ToolPath("pdlin");
    ASSERT_TRUE(std::filesystem::exists(pdlin)) << pdlin << " is not built";
    char pattern[] = "/tmp/pdlin-copy-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string dir = pattern;
    PDSetDiagnosticTarget("/dev/null");
    std::mutex mutex;
    std::vector<std::string> failures;
    std::atomic<int> compared{0}, copies{0}, forms{0}, unread{0};
    ForEachParallel(files.size(), [&](size_t i) {
        const std::string& path = files[i];
        if (qpdftest::CheckExit(path) != 0 || qpdftest::IsEncrypted(path))
            return;
        const std::vector<long long> pages = qpdftest::Pages(path);
        if (pages.empty())
            return;
        std::vector<std::string> problems;
        bool form = false; // field appearances are drawn through the catalog's /AcroForm
        {
            PDFInput input;
            input.m_allowVersion2 = true;
            if (!input.Open(path.c_str(), 0, "")) {
                problems.push_back("does not open: error " + std::to_string(input.Error()));
            } else {
                PDObjHolder root(&input, input.Root());
                form = root.Get() != nullptr && root->Value() != nullptr &&
                       root->Value()->Type() == PDValue::eDictionary &&
                       root->Value()->Dict()->Get("/AcroForm") != nullptr;
                ComparePages(input, pages, problems);
                ++compared;
            }
        }
        const int n = static_cast<int>(pages.size());
        const int ranges[2][2] = {{1, n}, {n >= 3 ? 2 : 1, n >= 3 ? n - 1 : n}};
        for (int r = 0; r < (n >= 3 ? 2 : 1); ++r) {
            const int first = ranges[r][0], last = ranges[r][1];
            const std::string out = dir + "/" + std::to_string(i) + "-" + std::to_string(r) + ".pdf";
            const std::string what = "copy " + std::to_string(first) + ".." + std::to_string(last) + ": ";
            const tooltest::SRun run =
                Shell("timeout 60 " + Quoted(pdlin) + " copy " + Quoted(path) + " " + Quoted(out) + " " +
                      std::to_string(first) + " " + std::to_string(last) + " " + kWalks[(i + r) % 3] +
                      " 2>&1");
            if (run.m_nExit != 0) {
                problems.push_back(what + "exit " + std::to_string(run.m_nExit) + ": " +
                                   run.m_out.substr(0, 200));
                continue;
            }
            ++copies;
            if (const int check = qpdftest::CheckExit(out); check != 0)
                problems.push_back(what + "qpdf --check exits " + std::to_string(check));
            const std::string count =
                Shell("timeout 30 qpdf --show-npages " + Quoted(out) + " 2>/dev/null").m_out;
            if (count != std::to_string(last - first + 1) + "\n")
                problems.push_back(what + "pages " + count);
            // Poppler reads no pages of some files qpdf reads: nothing to compare.
            const std::string boxes = poppler ? Boxes(path, first, last) : std::string();
            if (!boxes.empty()) {
                if (!form && Text(out, 1, last - first + 1) != Text(path, first, last))
                    problems.push_back(what + "the text differs");
                if (Boxes(out, 1, last - first + 1) != boxes)
                    problems.push_back(what + "the boxes differ");
            } else if (poppler) {
                ++unread;
            }
            if (form)
                ++forms;
            std::filesystem::remove(out);
        }
        std::lock_guard<std::mutex> lock(mutex);
        for (const std::string& problem : problems)
            failures.push_back(path + ": " + problem);
    });
    PDSetDiagnosticTarget(nullptr);
    std::filesystem::remove_all(dir);
    std::cout << files.size() << " files, " << compared << " compared with qpdf, " << copies << " copies ("
              << forms << " of form files: text not compared, the copy carries no /AcroForm; " << unread
              << " of files poppler reads no pages of)\n";
    for (const std::string& f : failures)
        ADD_FAILURE() << f;
    EXPECT_GT(compared.load(), tooltest::kSanitized ? 20 : 60);
}

// Encrypted files of qpdf's test suite, opened with the password their name gives (or the empty
// one): page count and page objects as qpdf finds them.
TEST(InputDocumentCorpus, EncryptedFilesWithTheirPasswordsAgreeWithQpdf) {
    if (!qpdftest::HasQpdf())
        GTEST_SKIP() << "qpdf is not installed";
    const std::string qtest = PDFA_SHARED_DIR "/corpus/qpdf/qtest/";
    const struct {
        const char* file;
        const char* password;
    } cases[] = {
        {"V4.pdf", ""},
        {"V4-clearmeta.pdf", ""},
        {"enc-R2,V1,U=view,O=master.pdf", "view"},
        {"enc-R2,V1,U=view,O=view.pdf", "view"},
        {"enc-R3,V2.pdf", ""},
        {"enc-R3,V2,O=master.pdf", ""},
        {"enc-R3,V2,U=view,O=master.pdf", "view"},
        {"enc-XI-R6,V5,O=master.pdf", ""},
        {"enc-XI-R6,V5,U=view,attachments,cleartext-metadata.pdf", "view"},
        {"enc-XI-R6,V5,U=wwwww,O=wwwww.pdf", "wwwww"},
        {"job-json-encrypt-128.pdf", "u"},
        {"metadata-crypt-filter.pdf", ""},
        {"pages-copy-encryption.pdf", "user"},
    };
    PDSetDiagnosticTarget("/dev/null");
    int compared = 0;
    for (const auto& c : cases) {
        const std::string path = qtest + c.file;
        if (!std::filesystem::exists(path))
            continue;
        const std::vector<long long> pages = qpdftest::Pages(path, c.password);
        ASSERT_FALSE(pages.empty()) << c.file << ": qpdf lists no pages";
        PDFInput input;
        input.m_allowVersion2 = true;
        ASSERT_TRUE(input.Open(path.c_str(), 0, c.password)) << c.file << ": error " << input.Error();
        std::vector<std::string> problems;
        ComparePages(input, pages, problems);
        for (const std::string& problem : problems)
            ADD_FAILURE() << c.file << ": " << problem;
        ++compared;
    }
    EXPECT_GT(compared, 10);
}
