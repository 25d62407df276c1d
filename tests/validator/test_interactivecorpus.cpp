// The annotation, action, form and embedded-file families of the veraPDF corpus agree with the
// pass or fail of each file's name (except the file rows of the disagreement table); no pass
// file of any folder draws a finding of these checks; and the embedded files handed to the
// embedded-file check are those pdfdetach lists.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "../common/testregex.h"
#include "../common/corpus_files.h"
#include "corpus_util.h"
#include "disagreements.h"

namespace {

const std::string& VeraRoot() {
    // The trailing slash matters: callers cut this many characters off a full path, and the rest
    // must begin with the folder name, such as PDF_A-2b, for the pattern and the table lookup to
    // match. Being static, the string is built once and the returned reference stays valid.
    static const std::string s = std::string(PDFA_SHARED_DIR) + "/corpus/verapdf/";
    return s;
}

bool InInteractiveFamilies(const std::string& relative) {
    // The pattern is anchored at the start, so it expects a path relative to VeraRoot. The blank
    // after a section number ends it: 6.6.1 followed by a blank matches, but a folder numbered
    // 6.6.10 would not.
    static const std::string families("^(PDF_A-1b/6\\.6 Actions/6\\.6\\.1 |PDF_A-2b/6\\.3 Annotations/6\\.3\\.[123] |"
                                     "PDF_A-2b/6\\.4 Interactive forms/6\\.4\\.1 |PDF_A-2b/6\\.5 Action/6\\.5\\.[12] |"
                                     "PDF_A-3b/6\\.8 Embedded files/)");
    return testregex::Search(relative, families);
}

TEST(InteractiveCorpus, FamiliesAgreeWithTheNames) {
    std::vector<std::string> files;
    for (const std::string& f : corpustest::CorpusFiles({"/corpus/verapdf"}, true, ".pdf"))
        if (InInteractiveFamilies(f.substr(VeraRoot().size())))
            files.push_back(f);
    // The number is fixed so that a corpus that is missing or has changed, or a pattern that no
    // longer matches, stops the test here instead of letting it pass on fewer files.
    ASSERT_EQ(files.size(), 45u);
    const checktest::SFamilyRun run = checktest::RunFamilies(files, VeraRoot());
    // The 7 and the 38 add up to the 45 files, so none may drop out of both counts. Whoever adds a
    // family to the pattern has to adjust all three numbers.
    EXPECT_EQ(run.m_nPass, 7);
    EXPECT_EQ(run.m_nFail, 38);
    for (const std::string& f : run.m_failures)
        ADD_FAILURE() << f;
}

TEST(InteractiveCorpus, PassFilesDrawNoFindingOfTheseChecks) {
    std::vector<std::string> files = corpustest::CorpusFiles({"/corpus/verapdf"}, true, ".pdf");
    // The expected result is part of the file name in this corpus. Only names with -pass- stay,
    // since a finding in a fail file would say nothing about a false alarm.
    files.erase(std::remove_if(files.begin(), files.end(),
                               [](const std::string& f) { return f.find("-pass-") == std::string::npos; }),
                files.end());
    // Each file costs a run of the check tool, which is much slower when built with a sanitizer,
    // so one file in eight has to do there.
    if (tooltest::kSanitized)
        files = corpustest::EveryNth(files, 8);
    // Codes only these checks report, and the context descriptions of their objects.
    static const char* const kCodes[] = {"0x00418609", "0x03418615", "0x00418621", "0x0041860C", "0x8341060F",
                                         "0x83410610", "0x83410611", "0x80410609", "0x0041860F", "0x00418610",
                                         "0x0041880B", "0x03418613", "0x0341860C"};
    static const char* const kContexts[] = {"\"file specification\"", "\"embedded file\"", "\"outline", "\"form fields\"",
                                            "annotation", "action"};
    // The callbacks of ForEachFile share the failure list, so each push to it takes this lock. The
    // tool runs and the parsing work on locals and need none.
    std::mutex mutex;
    std::vector<std::string> failures;
    checktest::ForEachFile(files.size(), [&](size_t i) {
        const std::string relative = files[i].substr(VeraRoot().size());
        // A file with a row in the disagreement table is left out, because its result is already
        // known not to follow from its name.
        const checktest::SExpected* pRow = checktest::FindRow(relative);
        if (pRow != nullptr)
            return;
        const tooltest::SProcess run = checktest::RunCheck({files[i], "--level", checktest::Level(relative)});
        std::istringstream lines(run.m_out);
        for (std::string line; std::getline(lines, line);) {
            if (line.compare(0, 2, "0x") != 0 || line.compare(0, 4, "0x03") == 0)
                continue;
            bool bMine = false;
            // The comparison covers ten characters, 0x and eight digits, at the start of the line.
            // A code quoted later in a message text therefore does not count.
            for (const char* szCode : kCodes)
                bMine = bMine || line.compare(0, 10, szCode) == 0;
            const size_t q = line.find('"');
            for (const char* szContext : kContexts)
                bMine = bMine || (q != std::string::npos && line.find(szContext, q) == q);
            if (bMine) {
                std::lock_guard<std::mutex> lock(mutex);
                failures.push_back(relative + ": " + line);
            }
        }
    });
    // The order in which files finish can change from run to run. Sorting makes the report of two
    // runs comparable, and reporting after the loop keeps the gtest macros out of the callbacks.
    std::sort(failures.begin(), failures.end());
    for (const std::string& f : failures)
        ADD_FAILURE() << f;
}

// Files where the names differ from pdfdetach's, with the reason.
const struct {
    // Relative to the corpus folder and not to VeraRoot, which is why the entries begin with qpdf
    // or verapdf. The comparison is for equality, so a renamed file falls back into the test.
    const char* m_szPath;
    // For the reader only; the test looks at the path alone.
    const char* m_szReason;
} kNameDifferences[] = {
    {"qpdf/qtest/nontrivial-crypt-filter.pdf", "does not open here (0x80410112)"},
    {"qpdf/qtest/unfilterable-with-crypt.pdf", "does not open here (0x80410112)"},
    {"qpdf/qtest/utf16le.pdf", "a UTF-16LE name with its byte-order mark: poppler reads the bytes as PDFDocEncoding"},
    {"verapdf/PDF_A-2b/6.3 Annotations/6.3.2 Annotation dictionaries/veraPDF test suite 6-3-2-t01-fail-p.pdf",
     "a file attachment whose specification embeds no file: pdfdetach lists the name, nothing is embedded"},
    {"verapdf/PDF_A-2b/6.3 Annotations/6.3.3 Annotation appearances/veraPDF test suite 6-3-3-t01-fail-p.pdf",
     "a file attachment whose specification embeds no file: pdfdetach lists the name, nothing is embedded"},
};

// Reads the names from two kinds of output. Numbered lines, as pdfdetach writes them, are cut
// after the first colon and blank, so "2: a: b.txt" gives "a: b.txt", and a heading such as "2
// embedded files" is passed over for want of a colon. In this mode szPrefix is not read and may be
// null; in the other it must be a string. As a set, the result holds a name once even when several
// attachments share it.
std::set<std::string> NameSet(const std::string& text, const char* szPrefix, bool bNumbered) {
    std::set<std::string> names;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        if (bNumbered) {
            // The colon must not be the first character and the line must begin with a digit. The
            // cast is needed because isdigit is undefined for a negative char, which a byte from
            // 0x80 on can be.
            const size_t colon = line.find(": ");
            if (colon != std::string::npos && colon > 0 && std::isdigit(static_cast<unsigned char>(line[0])))
                names.insert(line.substr(colon + 2));
        } else if (line.compare(0, std::strlen(szPrefix), szPrefix) == 0)
            names.insert(line.substr(std::strlen(szPrefix)));
    }
    return names;
}

TEST(InteractiveCorpus, EmbeddedFileNamesAreThoseOfPdfdetach) {
    const char* const szDetach = "/usr/bin/pdfdetach";
    if (::access(szDetach, X_OK) != 0)
        GTEST_SKIP() << "pdfdetach is not installed";
    const std::string root = std::string(PDFA_SHARED_DIR) + "/corpus/";
    std::vector<std::string> files = corpustest::CorpusFiles({"/corpus"}, true, ".pdf");
    // Without files the loop would compare nothing, so a missing corpus is reported at this point.
    ASSERT_GT(files.size(), 1000u);
    // pdfdetach is cheap: it lists every file; the check tool runs on those with attachments
    // and on every eighth of the others.
    std::mutex mutex;
    std::vector<std::string> failures;
    int nCompared = 0;
    const std::vector<std::string> sample = tooltest::kSanitized ? corpustest::EveryNth(files, 16) : corpustest::EveryNth(files, 8);
    checktest::ForEachFile(files.size(), [&](size_t i) {
        const std::string relative = files[i].substr(root.size());
        for (const auto& d : kNameDifferences)
            if (relative == d.m_szPath)
                return;
        // The sample brings in files without attachments as well. Those show that the check tool
        // does not report names where pdfdetach finds none.
        const bool bSampled = std::find(sample.begin(), sample.end(), files[i]) != sample.end();
        // Under the sanitizers only the sample is compared.
        if (tooltest::kSanitized && !bSampled)
            return;
        tooltest::SProcessLimits limits;
        // A limit per file, so that one document on which pdfdetach hangs cannot hold up the whole
        // run.
        limits.m_nSeconds = 20;
        const tooltest::SProcess detach = tooltest::RunProcess({szDetach, "-list", files[i]}, limits);
        const std::set<std::string> expected = NameSet(detach.m_out, nullptr, true);
        // Nothing listed and not in the sample: the run of the check tool is saved. A file with
        // attachments goes on whether it is in the sample or not.
        if (expected.empty() && !bSampled)
            return;
        const tooltest::SProcess run = checktest::RunCheck({files[i], "--level", "pdfa-3b", "--embedded-names"});
        const std::set<std::string> names = NameSet(run.m_out, "embedded file ", false);
        // Taken only after both tools have run, so that the slow part is not serialised. From here
        // to the end of the callback it covers the counter and the failure list.
        std::lock_guard<std::mutex> lock(mutex);
        ++nCompared;
        if (names != expected) {
            // Gives both sets in full, for example "x.pdf: pdfdetach [a.txt], ours [b.txt]", so
            // that the difference can be seen without running the tools again.
            std::string text = relative + ": pdfdetach";
            for (const std::string& s : expected)
                text += " [" + s + "]";
            text += ", ours";
            for (const std::string& s : names)
                text += " [" + s + "]";
            failures.push_back(text);
        }
    });
    // A lower bound for the files really compared. If pdfdetach printed nothing usable, or the
    // early returns caught too many files, the loop would otherwise end without a failure and
    // prove little.
    EXPECT_GT(nCompared, tooltest::kSanitized ? 50 : 150);
    std::sort(failures.begin(), failures.end());
    for (const std::string& f : failures)
        ADD_FAILURE() << f;
}

} // namespace
