// Conversion to PDF/A-2b against Ghostscript's PDF/A-2 output on the same files: time, peak
// RSS and output size of each (each in a child process of its own), as ratios to
// Ghostscript's and to the input.
//
//   bench_convert [FILE...]   run from the project folder; without files: inputs merged from the corpus samples with qpdf
//                             in /tmp/bench_convert-inputs (made once, reused): a 100-page and an
//                             800-page text file (each copy of the sample with its own fonts), the same
//                             two with one set of fonts shared by all pages, an image-heavy file, one
//                             above 100 MB, four samples each repeated four times (the repeats share
//                             their objects) and the same four samples in 6,408 pages (each copy with
//                             objects of its own)
//   bench_convert --series    our peak RSS and time (wall clock and CPU) over files of 108, 408, 1,608 and
//                             6,408 pages of the four samples, each copy with objects of its own, and the
//                             growth from 408 to 6,408 pages; and, in a run of its own that is not timed
//                             (malloc's count takes time), for the conversion without its pre-analysis the
//                             heap in use when the copy begins and the most after every 16th copied page
//   bench_convert --scaling [annotations|one-parent|fields|pages|links]
//                             our time and peak RSS on documents generated at 1, 4 and 16 times a base
//                             size (bench_documents.h: 10,000 annotations with structure parents, the
//                             same with one element as the parent of all, 100,000 form fields, 10,000
//                             pages; 250 pages with a link each whose action goes to a page, a URI or no
//                             page, with the least CPU time of three runs of "qpdf --check" beside it;
//                             all without a name), and the growth of the CPU time (which other
//                             work on the machine disturbs less than the wall clock) from each scale to
//                             the next (4 when it is linear), each the least of three runs (one for a
//                             run of more than a minute); a conversion is stopped after 600 s
//   bench_convert --object-streams
//                             the program's peak RSS and time (the least of three runs) on documents
//                             of 400, 6,400 and 25,600 pages with a Type 3 font per page
//                             (bench_documents.h), its small objects in object streams of 96
//                             members, in object streams of 4 members, and under a plain
//                             cross-reference table, and the growth of the peak from 400 pages to each
//                             size (the decoded object streams the reader keeps must cost no more
//                             than a bounded share: the streams' growth no faster than the table's)
//   bench_convert --long-content
//                             the program's peak RSS and time (the least of three runs) on one page whose
//                             content decodes to 128 MiB of "0 0 m 1 1 l S" lines (bench_documents.h),
//                             beside the same for 8 MiB: the content streams through, so the peak
//                             must not grow with it
//
// The outputs go to a temporary folder and are removed. Ghostscript runs as
//   gs -dPDFA=2 -dBATCH -dNOPAUSE -sColorConversionStrategy=RGB -dPDFACompatibilityPolicy=1
//      -sDEVICE=pdfwrite -sOutputFile=OUT IN
// bench-libs: startup converter z
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_documents.h"
#include "bench_process.h"
#include "converter/converter.h"
#include "startup/startup.h"
#include "streams/filestream.h"
#include "streams/streamerrorhandler.h"

// The shared material (the corpus), relative to the working folder unless given.
#ifndef PDFA_SHARED_DIR
#define PDFA_SHARED_DIR "../shared"
#endif

namespace {

// The fastest of three conversions of the file, with the highest peak of the three.
bench::SRun BestOfThreeConversions(const std::string& path, const std::string& out) {
    bench::SRun r;
    for (int nRun = 0; nRun < 3; ++nRun) {
        const bench::SRun run = bench::RunProgram({"build/bin/pdfa-converter", path, out});
        if (nRun == 0 || run.m_dSeconds < r.m_dSeconds)
            r = run;
        r.m_nPeakKiB = std::max(r.m_nPeakKiB, run.m_nPeakKiB);
    }
    return r;
}

namespace fs = std::filesystem;

const std::string kSamples = std::string(PDFA_SHARED_DIR) + "/corpus/samples/";

// Merges the file's pages nCopies times into the output: each copy through its own link, so that
// qpdf copies its objects anew, or with bShared the same path each time, so that the copies share
// their resources.
bool Merge(const std::vector<std::string>& files, int nCopies, const std::string& out, bool bShared) {
    if (fs::exists(out))
        return true;
    const std::string links = out + ".links";
    fs::create_directories(links);
    std::vector<std::string> arguments = {"qpdf", "--empty", "--keep-files-open=n", "--pages"};
    for (int i = 0; i < nCopies; ++i)
        for (size_t j = 0; j < files.size(); ++j) {
            const std::string link = links + "/" + std::to_string(i) + "-" + std::to_string(j) + ".pdf";
            std::error_code ec;
            if (!bShared)
                fs::create_symlink(fs::absolute(files[j]), link, ec);
            arguments.push_back(bShared ? files[j] : link);
        }
    arguments.insert(arguments.end(), {"--", out});
    const bench::SRun r = bench::RunProgram(arguments);
    fs::remove_all(links);
    return r.m_nExit == 0 || r.m_nExit == 3;
}

// The converter of the series: the heap in use when the copy begins (after the analysis and
// font preparation) and the most after every 16th copied page.
class CPhaseConverter : public PDF::CFileConverter {
public:
    using PDF::CFileConverter::CFileConverter;
    void PrepareFonts() override {
        PDF::CFileConverter::PrepareFonts();
        if (m_bPhases)
            m_nAtCopy = m_nMostInCopy = InUse();
    }
    bool CopyPage(int nPage) override {
        const bool bCopied = PDF::CFileConverter::CopyPage(nPage);
        if (m_bPhases && nPage % 16 == 0)
            m_nMostInCopy = std::max(m_nMostInCopy, InUse());
        return bCopied;
    }
    static long InUse() { return static_cast<long>(mallinfo2().uordblks / 1024); }
    bool m_bPhases = false;
    long m_nAtCopy = 0;
    long m_nMostInCopy = 0;
};

int ConvertOurs(const std::string& in, const std::string& out, bool bPhases = false) {
    PDF::InstallServices();
    BSE::CAPIErrorHandler handler;
    CPhaseConverter converter(&handler);
    converter.m_bPhases = bPhases;
    converter.SetCompliance(PDF::kCompliancePDFA2b);
    converter.m_postAnalysis = false;
    BSE::CObjectPtr<BSE::IBasicStream<unsigned char>> pInput(
        new BSE::CFileStream(in.c_str(), BSE::CFileStream::eRead, &handler));
    BSE::CObjectPtr<BSE::IBasicStream<unsigned char>> pOutput(
        new BSE::CFileStream(out.c_str(), BSE::CFileStream::eWrite, &handler));
    const int n = converter.Convert(pInput, PDF::CTextString(), pOutput);
    if (bPhases) {
        std::printf("  copy: heap in use %ld KiB at its start, at most %ld KiB after a page (+%ld KiB)\n",
                    converter.m_nAtCopy, converter.m_nMostInCopy, converter.m_nMostInCopy - converter.m_nAtCopy);
        std::fflush(stdout);
    }
    return n == 0 || n == 5 ? 0 : n;
}

// Four samples of different kinds (pdfLaTeX with outlines, another outline file, a two-column
// LaTeX file, a ReportLab overlay): 12 pages a copy.
std::vector<std::string> MixedSamples() {
    return {kSamples + "006-pdflatex-outline/pdflatex-outline.pdf",
            kSamples + "014-outlines/mistitled_outlines_example.pdf",
            kSamples + "026-latex-multicolumn/multicolumn.pdf", kSamples + "013-reportlab-overlay/reportlab-overlay.pdf"};
}

// The folder of the made inputs (made once, reused).
const std::string kInputs = "/tmp/bench_convert-inputs";

// Makes the inputs' folder and a new scratch folder for the outputs; "" when it cannot.
std::string MakeFolders() {
    fs::create_directories(kInputs);
    char scratch[] = "/tmp/bench_convert-XXXXXX";
    if (mkdtemp(scratch) == nullptr) {
        std::perror("mkdtemp");
        return "";
    }
    return scratch;
}

int Series() {
    const std::string folder = kInputs;
    const std::string scratch = MakeFolders();
    if (scratch.empty())
        return 1;
    const std::string out = scratch + "/ours.pdf";
    long nPeak408 = 0, nPeak6408 = 0;
    for (int nCopies : {9, 34, 134, 534}) {
        const std::string path = folder + "/mixed-" + std::to_string(nCopies * 12) + ".pdf";
        if (!Merge(MixedSamples(), nCopies, path, false)) {
            std::fprintf(stderr, "cannot make %s\n", path.c_str());
            return 1;
        }
        const bench::SRun r = bench::InChild([&] { return ConvertOurs(path, out); });
        std::printf("%5d pages: %.3f s (CPU %.3f s), peak RSS %ld KiB, input %.1f MB, output/input %.2f (exit %d)\n",
                    nCopies * 12, r.m_dSeconds, r.m_dCpuSeconds, r.m_nPeakKiB,
                    static_cast<double>(bench::FileSize(path)) / 1048576,
                    static_cast<double>(bench::FileSize(out)) / static_cast<double>(bench::FileSize(path)), r.m_nExit);
        std::fflush(stdout);
        bench::InChild([&] { return ConvertOurs(path, out, true); });
        if (nCopies == 34)
            nPeak408 = r.m_nPeakKiB;
        if (nCopies == 534)
            nPeak6408 = r.m_nPeakKiB;
    }
    if (nPeak408 > 0)
        std::printf("peak RSS 6,408 / 408 pages: %.3f\n", static_cast<double>(nPeak6408) / static_cast<double>(nPeak408));
    fs::remove_all(scratch);
    return 0;
}

int ObjectStreams() {
    const std::string scratch = MakeFolders();
    if (scratch.empty())
        return 1;
    const std::string out = scratch + "/ours.pdf";
    const struct SForm {
        const char* m_szName;
        long m_nPerStream;
    } forms[] = {{"object streams of 96", 96}, {"object streams of 4", 4}, {"cross-reference table", 0}};
    int exitCode = 0;
    for (const SForm& form : forms) {
        long nFirstPeak = 0;
        for (long nPages : {400, 6400, 25600}) {
            const std::string path =
                kInputs + "/type3-" + std::to_string(nPages) + "-" + std::to_string(form.m_nPerStream) + ".pdf";
            if (!fs::exists(path) && !bench::WriteType3Document(path, nPages, form.m_nPerStream)) {
                std::fprintf(stderr, "cannot write %s\n", path.c_str());
                return 1;
            }
            const bench::SRun r = BestOfThreeConversions(path, out);
            if (nFirstPeak == 0)
                nFirstPeak = r.m_nPeakKiB;
            std::printf("%-22s %6ld pages: %.3f s, peak RSS %.1f MiB (%.2f x 400 pages'), input %.1f MB (exit %d)\n",
                        form.m_szName, nPages, r.m_dSeconds, static_cast<double>(r.m_nPeakKiB) / 1024,
                        static_cast<double>(r.m_nPeakKiB) / static_cast<double>(std::max(nFirstPeak, 1L)),
                        static_cast<double>(bench::FileSize(path)) / 1048576, r.m_nExit);
            std::fflush(stdout);
            if (r.m_nExit != 0 && r.m_nExit != 5)
                exitCode = 1;
        }
    }
    fs::remove_all(scratch);
    return exitCode;
}

int Scaling(const std::string& only) {
    const std::string folder = kInputs;
    const std::string scratch = MakeFolders();
    if (scratch.empty())
        return 1;
    const std::string out = scratch + "/ours.pdf";
    const struct SKind {
        const char* name;
        long base;
        bool (*write)(const std::string&, long);
    } kinds[] = {{"annotations", 10000, [](const std::string& path, long n) { return bench::WriteAnnotationDocument(path, n); }},
                 {"one-parent", 10000,
                  [](const std::string& path, long n) { return bench::WriteAnnotationDocument(path, n, true); }},
                 {"fields", 100000, bench::WriteFieldDocument},
                 {"pages", 10000, bench::WritePageDocument},
                 {"links", 250, bench::WriteLinkDocument}};
    int exitCode = 0;
    for (const SKind& k : kinds) {
        if (!only.empty() && only != k.name)
            continue;
        double dLast = 0;
        for (long nScale : {1, 4, 16}) {
            const long n = k.base * nScale;
            const std::string path = folder + "/scaling-" + k.name + "-" + std::to_string(n) + ".pdf";
            if (!fs::exists(path) && !k.write(path, n)) {
                std::fprintf(stderr, "cannot write %s\n", path.c_str());
                return 1;
            }
            // The run of least CPU time of three (of one when it takes more than a minute).
            bench::SRun r;
            for (int nRun = 0; nRun < 3 && (nRun == 0 || r.m_dCpuSeconds < 60); ++nRun) {
                const bench::SRun run = bench::InChild([&] {
                    alarm(600);
                    return ConvertOurs(path, out);
                });
                if (nRun == 0 || run.m_dCpuSeconds < r.m_dCpuSeconds)
                    r = run;
            }
            std::printf("%-11s %2ldx (%ld): %.3f s (CPU %.3f s), peak RSS %ld KiB, input %.1f MB (exit %d)", k.name,
                        nScale, n, r.m_dSeconds, r.m_dCpuSeconds, r.m_nPeakKiB,
                        static_cast<double>(bench::FileSize(path)) / 1048576, r.m_nExit);
            if (dLast > 0)
                std::printf(", CPU time / previous scale's: %.2f", r.m_dCpuSeconds / dLast);
            if (std::string(k.name) == "links") {
                bench::SRun q;
                for (int nRun = 0; nRun < 3; ++nRun) {
                    const bench::SRun run = bench::RunProgram({"qpdf", "--check", path});
                    if (nRun == 0 || run.m_dCpuSeconds < q.m_dCpuSeconds)
                        q = run;
                }
                std::printf(", qpdf --check CPU %.3f s", q.m_dCpuSeconds);
            }
            std::printf("\n");
            std::fflush(stdout);
            dLast = r.m_dCpuSeconds;
            if (r.m_nExit != 0)
                exitCode = 1;
        }
    }
    fs::remove_all(scratch);
    return exitCode;
}

} // namespace

int LongContent() {
    const std::string scratch = MakeFolders();
    if (scratch.empty())
        return 1;
    const std::string out = scratch + "/ours.pdf";
    int exitCode = 0;
    for (long nMiB : {8, 128}) {
        const std::string path = kInputs + "/long-content-" + std::to_string(nMiB) + ".pdf";
        // Written by a child of its own: the runs' peak counts what this process holds when it
        // starts them.
        if (!fs::exists(path)) {
            const pid_t pid = fork();
            if (pid == 0)
                _exit(bench::WriteLongContentDocument(path, nMiB) ? 0 : 1);
            int status = 0;
            if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
                std::fprintf(stderr, "cannot write %s\n", path.c_str());
                return 1;
            }
        }
        const bench::SRun r = BestOfThreeConversions(path, out);
        std::printf("content of %3ld MiB: %.3f s (CPU %.3f s), peak RSS %ld KiB (exit %d)\n", nMiB, r.m_dSeconds,
                    r.m_dCpuSeconds, r.m_nPeakKiB, r.m_nExit);
        std::fflush(stdout);
        if (r.m_nExit != 0)
            exitCode = 1;
    }
    fs::remove_all(scratch);
    return exitCode;
}

int main(int argc, char** argv) {
    if (argc == 2 && std::string(argv[1]) == "--series")
        return Series();
    if (argc == 2 && std::string(argv[1]) == "--object-streams")
        return ObjectStreams();
    if (argc == 2 && std::string(argv[1]) == "--long-content")
        return LongContent();
    if ((argc == 2 || argc == 3) && std::string(argv[1]) == "--scaling")
        return Scaling(argc == 3 ? argv[2] : "");
    std::vector<std::string> inputs;
    for (int i = 1; i < argc; ++i)
        inputs.push_back(argv[i]);
    if (inputs.empty()) {
        const std::string folder = "/tmp/bench_convert-inputs";
        fs::create_directories(folder);
        const std::string text = kSamples + "006-pdflatex-outline/pdflatex-outline.pdf";
        const std::vector<std::string> images = {kSamples + "007-imagemagick-images/imagemagick-images.pdf",
                                                 kSamples + "019-grayscale-image/grayscale-image.pdf"};
        struct SInput {
            std::vector<std::string> files;
            int copies;
            const char* name;
            bool shared = false;
        } made[] = {{{text}, 25, "text-100.pdf"},
                    {{text}, 200, "text-800.pdf"},
                    {{text}, 25, "text-100-shared.pdf", true},
                    {{text}, 200, "text-800-shared.pdf", true},
                    {images, 40, "images.pdf"},
                    {{kSamples + "019-grayscale-image/grayscale-image.pdf"}, 2700, "large.pdf"},
                    {MixedSamples(), 4, "mixed-4x4.pdf", true},
                    {MixedSamples(), 534, "mixed-6408.pdf"}};
        for (const SInput& m : made) {
            const std::string path = folder + "/" + m.name;
            if (!Merge(m.files, m.copies, path, m.shared)) {
                std::fprintf(stderr, "cannot make %s\n", path.c_str());
                return 1;
            }
            inputs.push_back(path);
        }
    }
    char folder[] = "/tmp/bench_convert-XXXXXX";
    if (mkdtemp(folder) == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::string ours = std::string(folder) + "/ours.pdf", theirs = std::string(folder) + "/gs.pdf";
    int exitCode = 0;
    for (const std::string& input : inputs) {
        const bench::SRun a = bench::InChild([&] { return ConvertOurs(input, ours); });
        const bench::SRun b = bench::RunProgram({"gs", "-q", "-dPDFA=2", "-dBATCH", "-dNOPAUSE",
                                                 "-sColorConversionStrategy=RGB", "-dPDFACompatibilityPolicy=1",
                                                 "-sDEVICE=pdfwrite", "-sOutputFile=" + theirs, input});
        const double dIn = static_cast<double>(bench::FileSize(input));
        const double dOurs = static_cast<double>(bench::FileSize(ours));
        const double dTheirs = static_cast<double>(bench::FileSize(theirs));
        std::printf("%s: %.1f MB\n", input.c_str(), dIn / 1048576);
        std::printf("  ours:        %.3f s, peak RSS %ld KiB, output %.1f MB (exit %d)\n", a.m_dSeconds, a.m_nPeakKiB,
                    dOurs / 1048576, a.m_nExit);
        std::printf("  ghostscript: %.3f s, peak RSS %ld KiB, output %.1f MB (exit %d)\n", b.m_dSeconds,
                    b.m_nPeakKiB, dTheirs / 1048576, b.m_nExit);
        if (b.m_dSeconds > 0 && b.m_nPeakKiB > 0 && dTheirs > 0)
            std::printf("  ours/gs: time %.2f, peak RSS %.2f, output %.2f; ours/input: output %.2f\n",
                        a.m_dSeconds / b.m_dSeconds,
                        static_cast<double>(a.m_nPeakKiB) / static_cast<double>(b.m_nPeakKiB), dOurs / dTheirs,
                        dOurs / dIn);
        if (a.m_nExit != 0)
            exitCode = 1;
        std::error_code ec;
        fs::remove(ours, ec);
        fs::remove(theirs, ec);
    }
    fs::remove_all(folder);
    return exitCode;
}
