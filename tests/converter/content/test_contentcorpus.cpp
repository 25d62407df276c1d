// A sample of the shared corpus (samples/ and verapdf/, the veraPDF files also at their folder's
// level) converted in-process; each output keeps its page count, passes "qpdf --check", renders
// like its input at 72 dpi (compare -metric AE -fuzz 3%) and gives the same text (pdftotext).
// With PDFA_FULL_CORPUS every file is converted.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "../../common/testregex.h"
#include "../../pdf/objects/tool_test_util.h"
#include "../converter_test_util.h"
#include "streams/filestream.h"

namespace contentcorpustest {

namespace fs = std::filesystem;

// One conversion to run: an input file and the level it is converted to, so a file tested at two
// levels gives two jobs.
struct SJob {
    std::string file;
    PDF::TPDFCompliance level;
};

// Lists the conversions in a fixed order, folder by folder and file by file within each. Every
// file gets a PDF/A-2b job, and a file whose path names another conformance level gets a second
// job at that level.
std::vector<SJob> CorpusJobs() {
    std::vector<SJob> jobs;
    for (const char* szFolder : {"samples", "verapdf"}) {
        std::vector<std::string> files;
        std::error_code ec;
        const fs::path root = fs::path(PDFA_SHARED_DIR) / "corpus" / szFolder;
        // The error_code overload turns a folder that cannot be opened into the end iterator, so
        // it adds no files here instead of throwing; the test itself asserts that some jobs
        // remain.
        for (auto it = fs::recursive_directory_iterator(root, ec); it != fs::recursive_directory_iterator(); ++it)
            if (it->is_regular_file() && it->path().extension() == ".pdf")
                files.push_back(it->path().string());
        // Directory iteration has no specified order. Sorting keeps the job indices the same from
        // run to run, so that the stride picks the same sample.
        std::sort(files.begin(), files.end());
        for (const std::string& f : files) {
            jobs.push_back({f, PDF::kCompliancePDFA2b});
            testregex::Groups g;
            // Only paths with a level folder match. "/PDF_A-1a/" gives part 1 and letter 'a',
            // hence PDF/A-1a; files without such a folder keep their single 2b job.
            if (testregex::Search(f, "/PDF_A-([123])([abu])/", &g)) {
                const int nPart = g[1][0] - '0';
                const char c = g[2][0];
                // Part 1 has no level u, so any letter but 'a' falls to 1b there, while parts 2
                // and 3 tell all three letters apart.
                const PDF::TPDFCompliance n =
                    nPart == 1   ? (c == 'a' ? PDF::kCompliancePDFA1a : PDF::kCompliancePDFA1b)
                    : nPart == 2 ? (c == 'a' ? PDF::kCompliancePDFA2a : c == 'u' ? PDF::kCompliancePDFA2u
                                                                                  : PDF::kCompliancePDFA2b)
                                 : (c == 'a' ? PDF::kCompliancePDFA3a : c == 'u' ? PDF::kCompliancePDFA3u
                                                                                  : PDF::kCompliancePDFA3b);
                // The 2b job is already in the list; without this test a file under "/PDF_A-2b/"
                // would be converted and compared twice.
                if (n != PDF::kCompliancePDFA2b)
                    jobs.push_back({f, n});
            }
        }
    }
    return jobs;
}

// Converts in-process; the result code.
int ConvertFile(const std::string& in, const std::string& out, PDF::TPDFCompliance nLevel) {
    // Declared first and so destroyed last: the converter and both streams are given its handler.
    convtest::CLog log;
    PDF::CFileConverter converter(log.Handler());
    converter.SetCompliance(nLevel);
    converter.m_errorMask = 0;
    // The output is not analysed by the converter here, since the test judges it with external
    // tools.
    converter.m_postAnalysis = false;
    BSE::CObjectPtr<BSE::IBasicStream<unsigned char>> pInput(
        new BSE::CFileStream(in.c_str(), BSE::CFileStream::eRead, log.Handler()));
    BSE::CObjectPtr<BSE::IBasicStream<unsigned char>> pOutput(
        new BSE::CFileStream(out.c_str(), BSE::CFileStream::eWrite, log.Handler()));
    const int n = converter.Convert(pInput, PDF::CTextString(), pOutput);
    // Drops this function's reference to the output stream before the result goes back, as other
    // processes read the file by its path afterwards.
    pOutput = nullptr;
    return n;
}

int PageCount(const std::string& file) {
    // qpdf exits with a nonzero code for warnings as well as errors, so -1 stands for both. The
    // test skips an input that gives -1 but reports such an output as a page count mismatch.
    const tooltest::SProcess r = tooltest::RunProcess({"/usr/bin/qpdf", "--show-npages", file});
    return r.m_nExit == 0 ? std::atoi(r.m_out.c_str()) : -1;
}

std::string Text(const std::string& file) {
    // The "-" argument sends the text to standard output, where it is captured, so no file is left
    // behind.
    return tooltest::RunProcess({"/usr/bin/pdftotext", "-q", file, "-"}).m_out;
}

// The differing pixels of each page rendered at 72 dpi (-1 for a page that did not render).
std::vector<long> PixelDifferences(const std::string& a, const std::string& b, const std::string& folder, int nPages) {
    // The exit codes are not looked at: a page that failed to render shows up below as a missing
    // image file.
    tooltest::RunProcess({"/usr/bin/pdftoppm", "-q", "-r", "72", a, folder + "/a"});
    tooltest::RunProcess({"/usr/bin/pdftoppm", "-q", "-r", "72", b, folder + "/b"});
    std::vector<long> out;
    for (int i = 1; i <= nPages; ++i) {
        // pdftoppm pads page numbers to the width of the document's last page number, so page 3 is
        // "a-3.ppm" in a short file and "a-03.ppm" in one of 12 pages. Trying widths 1 to 4 finds
        // either without knowing which was used.
        auto page = [&](const std::string& prefix) {
            for (int nDigits = 1; nDigits <= 4; ++nDigits) {
                // Large enough for any page number: a dash, up to 10 digits, ".ppm" and the
                // terminating zero make 16 characters.
                char sz[16];
                std::snprintf(sz, sizeof sz, "-%0*d.ppm", nDigits, i);
                if (fs::exists(prefix + sz))
                    return prefix + sz;
            }
            return std::string();
        };
        const std::string pa = page(folder + "/a"), pb = page(folder + "/b");
        if (pa.empty() || pb.empty()) {
            // A page that renders from neither file counts as equal, because the conversion
            // changed nothing there. A page that renders from only one of them is a difference.
            out.push_back(pa.empty() && pb.empty() ? 0 : -1);
            continue;
        }
        const tooltest::SProcess r =
            tooltest::RunProcess({"/usr/bin/compare", "-metric", "AE", "-fuzz", "3%", pa, pb, "null:"});
        // compare exits with 0 for equal and 1 for differing images, both with a valid pixel count
        // on standard error; higher codes mean that it could not compare, for instance because the
        // sizes differ in a way it rejects.
        out.push_back(r.m_nExit == 0 || r.m_nExit == 1 ? std::atol(r.m_err.c_str()) : -1);
    }
    return out;
}

// Files whose output differs for a reason outside the content conversion, with that reason.
struct SKnown {
    // A fragment searched for anywhere in the input's path; a folder in front of the name narrows
    // the match.
    const char* file;
    const char* reason;
};
const SKnown kKnownDifferences[] = {
    {"019-grayscale-image/grayscale-image.pdf", "DeviceGray image replaced by the calibrated substitute"},
    {"6-2-3-3-t02-pass-a.pdf", "device colour replaced by the calibrated substitute"},
    {"6-2-4-3-t03-fail-b.pdf", "device colour replaced by the calibrated substitute"},
    {"6-2-10-t03-fail-f.pdf", "device colour replaced by the calibrated substitute"},
    {"6-2-10-t03-fail-g.pdf", "device colour replaced by the calibrated substitute"},
    {"6-2-10-t03-fail-h.pdf", "device colour replaced by the calibrated substitute"},
    {"6-2-10-t04-fail-d.pdf", "device colour replaced by the calibrated substitute"},
    // Tiling patterns painted in device colour: the generated CMYK profile, which the renderer
    // cannot link, or the calibrated substitute.
    {"6-2-3-3-t01-fail-i.pdf", "device colour of a tiling pattern replaced"},
    {"6-2-3-3-t01-fail-j.pdf", "device colour of a tiling pattern replaced"},
    {"6-2-3-3-t01-fail-k.pdf", "device colour of a tiling pattern replaced"},
    {"6-2-3-3-t01-fail-l.pdf", "device colour of a tiling pattern replaced"},
    {"6-2-3-3-t01-fail-p.pdf", "device colour of a tiling pattern replaced"},
    {"6-2-3-3-t01-fail-t.pdf", "device colour of a tiling pattern replaced"},
    {"6-2-3-3-t02-fail-b.pdf", "device colour of a tiling pattern replaced"},
    {"6-2-3-3-t02-fail-c.pdf", "device colour of a tiling pattern replaced"},
    {"6-2-8-3-t01-fail-b.pdf", "JPEG 2000 image over a replaced device colour space"},
    {"6-2-8-3-t05-fail-a.pdf", "JPEG 2000 image over a replaced device colour space"},
    {"6-2-4-4-t03-fail-b.pdf", "incompatible colorants unified"},
    {"6-1-12-t02-fail-c.pdf", "numbers beyond the PDF/A-1 implementation limits clamped"},
    {"6-1-13-t09-fail-e.pdf", "oversized page boundary reduced"},
    {"6-8-t02-fail-c.pdf", "file attachment annotation appearance (annotation hooks)"},
    {"6-8-t02-pass-c.pdf", "file attachment annotation appearance (annotation hooks)"},
    {"6-3-3-t01-fail-o.pdf", "ink annotation without appearance: viewers draw the path their own way, the output "
                             "gets a made appearance"},
    {"6-2-11-7-2-t02-fail-c.pdf", "a shown code mapped to U+FEFF gets its private-use placeholder in the new "
                                  "ToUnicode at the Unicode level"},
    {"006-pdflatex-outline/pdflatex-outline.pdf", "the new ToUnicode gives the ligature glyph \"ff\" its own "
                                                  "character U+FB00, where the input's text was read from the "
                                                  "glyph name as two letters"},
    // Conforming inputs copied unchanged: qpdf warns about their own linearization hint tables.
    {"6-1-3-t02-pass-a.pdf", "the input's own hint tables (copied unchanged)"},
    {"6-1-12-t02-pass-a.pdf", "the input's own hint tables (copied unchanged)"},
};

// A match excuses whatever problem was found for the file, at every level it is converted to, and
// not just the difference its reason describes.
bool IsKnownDifference(const std::string& file) {
    for (const SKnown& k : kKnownDifferences)
        if (file.find(k.file) != std::string::npos)
            return true;
    return false;
}

TEST(ContentCorpus, PagesLookAndReadTheSame) {
    PDF::InstallServices();
    const std::vector<SJob> all = CorpusJobs();
    std::vector<SJob> jobs;
    // The step through the job list; it must be at least 1 for the loop below to advance.
    const size_t nStride = tooltest::CorpusStride(30, 400);
    for (size_t i = 0; i < all.size(); i += nStride)
        jobs.push_back(all[i]);
    ASSERT_FALSE(jobs.empty());
    // mkdtemp overwrites the six X in place with a unique suffix, so it needs a writable buffer,
    // and the name is only valid after the call.
    std::string pattern = (fs::temp_directory_path() / "content-corpus-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const std::string folder = pattern;
    // Our side in-process, one file after the other.
    std::vector<int> results(jobs.size());
    // The index names the output file and the result slot, and the comparison below relies on the
    // same numbering. All outputs are finished before the first worker starts.
    for (size_t i = 0; i < jobs.size(); ++i)
        results[i] = ConvertFile(jobs[i].file, folder + "/" + std::to_string(i) + ".pdf", jobs[i].level);
    std::mutex mutex;
    std::vector<std::string> failures;
    size_t nCompared = 0;
    // Workers share only the failures and the counter, both changed under the mutex; the results
    // are only read, and each worker's files carry its own index.
    tooltest::ForEachParallel(jobs.size(), [&](size_t i) {
        const std::string out = folder + "/" + std::to_string(i) + ".pdf";
        const std::string& in = jobs[i].file;
        std::string problem;
        const int nIn = PageCount(in);
        // Results 5 and 6 still leave an output that can be compared, so they go on to the checks
        // like 0.
        if (results[i] != 0 && results[i] != 5 && results[i] != 6) {
            // Inputs that cannot be converted (damaged, encrypted) give no output to compare.
        } else if (nIn < 0) {
        } else if (PageCount(out) != nIn) {
            problem = "page count " + std::to_string(PageCount(out)) + " for " + std::to_string(nIn);
        } else if (tooltest::RunProcess({"/usr/bin/qpdf", "--check", out}).m_nExit != 0) {
            problem = "qpdf --check fails";
        } else {
            // Each job renders into its own folder, since the image prefixes "a" and "b" are the
            // same for all jobs.
            const std::string pages = folder + "/p" + std::to_string(i);
            fs::create_directory(pages);
            const std::vector<long> diff = PixelDifferences(in, out, pages, nIn);
            // The index is zero-based and the message one-based: 15 differing pixels at p = 1 read
            // "page 2: 15 pixels; ".
            for (size_t p = 0; p < diff.size(); ++p)
                if (diff[p] != 0)
                    problem += "page " + std::to_string(p + 1) + ": " + std::to_string(diff[p]) + " pixels; ";
            if (Text(in) != Text(out))
                problem += "text differs";
            // The rendered pages go as soon as they are compared, so that images of the whole
            // sample never pile up on disk.
            std::error_code ec;
            fs::remove_all(pages, ec);
            // This lock ends with the else branch. It must be released before the block below
            // locks the same mutex, which is not recursive.
            std::lock_guard<std::mutex> lock(mutex);
            ++nCompared;
        }
        if (!problem.empty() && !IsKnownDifference(in)) {
            std::lock_guard<std::mutex> lock(mutex);
            failures.push_back(in + " (level " + std::to_string(jobs[i].level) + "): " + problem);
        }
    });
    std::error_code ec;
    fs::remove_all(folder, ec);
    // Workers finish in varying order; sorting makes the report repeatable.
    std::sort(failures.begin(), failures.end());
    for (const std::string& f : failures)
        ADD_FAILURE() << f;
    std::printf("%zu of %zu files compared, %zu differ\n", nCompared, jobs.size(), failures.size());
}

} // namespace contentcorpustest
