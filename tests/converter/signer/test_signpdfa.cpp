// Signing PDF/A files and the corpus samples: the signatures verify with the peers, the files
// stay clean for qpdf, and our validator (for PDF/A-1b Preflight too) keeps its verdict.
#include <algorithm>
#include <mutex>

#include "../../validator/corpus_util.h"
#include "../../validator/preflight_util.h"
#include "signer_test_util.h"
#include "../../common/testregex.h"

namespace {

using namespace sigtest;

// PDFA_SHARED_DIR is a string literal joined at compile time. The trailing slash is needed because
// folder names are appended directly.
const std::string kVera = PDFA_SHARED_DIR "/corpus/verapdf/";

// Collects the files marked "-pass-" below a corpus folder and returns every nStep-th one. A full
// run takes them all, a sanitized run about nSanitized, any other run one in four.
std::vector<std::string> PassFiles(const std::string& folder, size_t nSanitized) {
    std::vector<std::string> files;
    for (const auto& e : std::filesystem::recursive_directory_iterator(kVera + folder))
        if (e.is_regular_file() && e.path().filename().string().find("-pass-") != std::string::npos)
            files.push_back(e.path().string());
    // Directory iteration has no fixed order. Sorting makes the sample, and the file that front()
    // yields, the same on each run.
    std::sort(files.begin(), files.end());
    std::vector<std::string> sample;
    // With 50 files and nSanitized = 4 the step is 12, which picks indexes 0, 12, 24, 36 and 48,
    // so one more than asked for is possible. The max() keeps the step from being 0 with few
    // files, which would make the loop endless.
    const size_t nStep =
        tooltest::kFullCorpus ? 1 : tooltest::kSanitized ? std::max<size_t>(1, files.size() / nSanitized) : 4;
    for (size_t i = 0; i < files.size(); i += nStep)
        sample.push_back(files[i]);
    return sample;
}

// The result of one signing run, copied out of it so that worker threads can check the file later
// without touching the double.
struct SSigned {
    std::string in, out;
    bool bSigned = false;
    bool bCopied = false;
    std::string error;
};

// Signs each file in this thread (the double is not shared between threads); visible on the
// first page, or invisible.
std::vector<SSigned> SignAll(const std::vector<std::string>& files, const std::string& tag, bool bVisible) {
    std::vector<SSigned> result;
    for (size_t i = 0; i < files.size(); ++i) {
        ResetDouble();
        SSigned s;
        s.in = files[i];
        // The index keeps the names apart even when two corpus folders hold files of the same
        // name. The outputs must all exist side by side, because they are checked after the last
        // one is signed.
        s.out = Folder() + "/" + tag + std::to_string(i) + ".pdf";
        CSignatureSettings settings;
        settings.m_name = U("Test Signer");
        if (bVisible) {
            settings.m_nPage = 1;
            settings.m_rect = BSE::CRect(20, 20, 180, 70);
            settings.m_fontName1 = U(kFont);
        }
        auto run = SignFile(s.in, s.out, settings);
        s.bSigned = run->bSigned;
        s.bCopied = run->bCopied;
        // m_codes and m_texts run in parallel. Each message starts on its own line, so the string
        // can be appended to "not signed" as it is.
        for (size_t k = 0; k < run->errors.m_codes.size(); ++k)
            s.error += "\n  " + run->errors.m_texts[k];
        result.push_back(s);
    }
    return result;
}

// Runs the checks in parallel, each worker collecting its problems in a local list. The shared
// list is changed under the mutex, and the test failures are raised after all workers are done.
void CheckSigned(const std::vector<SSigned>& runs, const std::string& level, bool bPreflight) {
    std::mutex mutex;
    std::vector<std::string> failures;
    const bool bRunPreflight = bPreflight && preflighttest::Installed();
    checktest::ForEachFile(runs.size(), [&](size_t i) {
        const SSigned& s = runs[i];
        std::vector<std::string> problems;
        if (!s.bSigned) {
            problems.push_back("not signed" + s.error);
        } else {
            if (Pdfsig(s.out).find("Signature is Valid") == std::string::npos)
                problems.push_back("pdfsig: " + Pdfsig(s.out).substr(0, 300));
            if (!OpensslVerifies(s.out))
                problems.push_back("openssl cms does not verify");
            if (!QpdfCheck(s.out))
                problems.push_back("qpdf --check");
            // Exit codes before and after signing are compared with each other and not with 0, so
            // a file our validator already rejects may stay rejected, while a changed verdict in
            // either direction is reported.
            const auto before = checktest::RunCheck({s.in, "--level", level});
            const auto after = checktest::RunCheck({s.out, "--level", level});
            if (before.m_nExit != after.m_nExit)
                problems.push_back("our verdict " + std::to_string(before.m_nExit) + " became " +
                                   std::to_string(after.m_nExit) + "\n" + after.m_out.substr(0, 400));
            if (bRunPreflight && i % 2 == 0) { // Preflight on every other file: it is slow
                tooltest::SProcessLimits limits;
                limits.m_nSeconds = 120;
                auto preflight = [&](const std::string& file) {
                    return tooltest::RunProcess(preflighttest::Command({file}), limits).m_nExit;
                };
                // The signed file is tried only if the input passes, so a file that Preflight
                // rejects from the start is not blamed on the signature.
                if (preflight(s.in) == 0 && preflight(s.out) != 0)
                    problems.push_back("Preflight rejects the signed file");
            }
        }
        // Taken after the slow external tools have finished, so the workers do not wait for each
        // other while those run.
        std::lock_guard<std::mutex> lock(mutex);
        for (const auto& p : problems)
            failures.push_back(s.in + ": " + p);
    });
    for (const auto& f : failures)
        ADD_FAILURE() << f;
}

TEST(SignPdfA, ConformingPdfA2bFilesStaySignedAndConforming) {
    const auto files = PassFiles("PDF_A-2b", 4);
    ASSERT_FALSE(files.empty());
    CheckSigned(SignAll(files, "a2b-", true), "pdfa-2b", false);
}

TEST(SignPdfA, ConformingPdfA1bFilesStaySignedAndConforming) {
    const auto files = PassFiles("PDF_A-1b", 4);
    ASSERT_FALSE(files.empty());
    // These files are signed without a visible field, unlike the PDF/A-2b ones, and they are the
    // ones also given to Preflight where it is installed.
    CheckSigned(SignAll(files, "a1b-", false), "pdfa-1b", preflighttest::Installed());
}

TEST(SignPdfA, CorpusSamplesVerify) {
    std::vector<std::string> files;
    for (const auto& e : std::filesystem::recursive_directory_iterator(PDFA_SHARED_DIR "/corpus/samples"))
        if (e.is_regular_file() && e.path().extension() == ".pdf")
            files.push_back(e.path().string());
    std::sort(files.begin(), files.end());
    // min() matters because resize() would otherwise fill a shorter list up with empty paths.
    if (tooltest::kSanitized)
        files.resize(std::min<size_t>(files.size(), 4));
    const auto runs = SignAll(files, "sample-", true);
    std::mutex mutex;
    std::vector<std::string> failures;
    checktest::ForEachFile(runs.size(), [&](size_t i) {
        const SSigned& s = runs[i];
        std::string problem;
        // Leaves before the lock and without a problem. A file that was copied but not signed is
        // still reported below.
        if (!s.bCopied && !s.bSigned)
            return; // a file the copier cannot copy (no pages found) is no signing case
        if (!s.bSigned)
            problem = "not signed" + s.error;
        else if (Pdfsig(s.out).find("Signature is Valid") == std::string::npos)
            problem = "pdfsig: " + Pdfsig(s.out).substr(0, 300);
        else if (!QpdfCheck(s.out))
            problem = "qpdf --check";
        std::lock_guard<std::mutex> lock(mutex);
        if (!problem.empty())
            failures.push_back(s.in + ": " + problem);
    });
    for (const auto& f : failures)
        ADD_FAILURE() << f;
}

TEST(SignPdfA, BlankFormsDifferForPdfA1AndPdfA2) {
    // front() needs a non-empty list, so both corpus folders must hold at least one passing file.
    const std::string a1 = PassFiles("PDF_A-1b", 4).front();
    const std::string a2 = PassFiles("PDF_A-2b", 4).front();
    // PDF/A-1 gets an appearance even for an invisible field, with a blank form that has no empty
    // /Resources. PDF/A-2 gets none when invisible, and when visible a blank form with an empty
    // /Resources dictionary.
    struct SCase {
        std::string file;
        bool bVisible;
        bool bAP;
        bool bBlankResources;
    } cases[] = {{a1, false, true, false}, {a2, false, false, false}, {a2, true, true, true}};
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.file + (c.bVisible ? " visible" : " invisible"));
        ResetDouble();
        CSignatureSettings settings;
        if (c.bVisible) {
            settings.m_rect = BSE::CRect(10, 10, 110, 60);
            settings.m_fontName1 = U(kFont);
        }
        const std::string out = Folder() + "/blank.pdf";
        ASSERT_TRUE(SignFile(c.file, out, settings)->bSigned);
        const std::string pdf = ReadFile(out);
        const size_t nField = pdf.find("/FT /Sig");
        ASSERT_NE(nField, std::string::npos);
        // Covers the field's object from /FT to its endobj, so an /AP belonging to another object
        // is not counted.
        const std::string widget = pdf.substr(nField, pdf.find("endobj", nField) - nField);
        EXPECT_EQ(widget.find("/AP") != std::string::npos, c.bAP) << widget;
        const size_t nBlank = pdf.find("% DSBlank");
        EXPECT_EQ(nBlank != std::string::npos, c.bAP);
        if (nBlank != std::string::npos) {
            // Searches backwards from the marker to the nearest " obj", which is the head of the
            // object that contains it. The text between the two holds the blank form's dictionary.
            const size_t nObj = pdf.rfind(" obj", nBlank);
            const std::string blank = pdf.substr(nObj, nBlank - nObj);
            EXPECT_NE(blank.find("/BBox [0 0 100 100]"), std::string::npos) << blank;
            EXPECT_EQ(testregex::Search(blank, "/Resources <<\\s*>>"), c.bBlankResources)
                << blank;
        }
    }
}

} // namespace
