// Copying a whole PDF file through the object copier and the writer ("pdfobj copy"), against
// qpdf rewriting the same file: time and peak RSS of each, and the ratios. Memory should stay
// flat as the file grows, since copies are written as they are finished and the source's
// values are dropped again; run it on two sizes of file to see that.
//
//   bench_copy FILE...    for each file runs "pdfobj copy FILE OUT" (the pdfobj next to this
//                         program), then "qpdf FILE OUT", and prints size, seconds and peak
//                         RSS of both; the outputs go to a temporary folder and are removed
//
// Large files to try it on can be made from a corpus file with qpdf, through links of distinct
// names (qpdf shares the objects of pages taken twice from the same file), for example
//   for i in $(seq 4000); do ln -s multicolumn.pdf l$i.pdf; done
//   qpdf --empty --keep-files-open=n --pages l*.pdf -- big.pdf
#include "startup/startup.h"
#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>
#include "bench_process.h"


namespace {



} // namespace

int main(int argc, char** argv) {
    PDF::InstallServices();
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_copy FILE...\n");
        return 2;
    }
    std::error_code ec;
    const std::string tool =
        (std::filesystem::read_symlink("/proc/self/exe", ec).parent_path() / "pdfobj").string();
    if (access(tool.c_str(), X_OK) != 0) {
        std::fprintf(stderr, "%s missing: build the pdfobj target\n", tool.c_str());
        return 1;
    }
    char folder[] = "/tmp/bench_copy-XXXXXX";
    if (mkdtemp(folder) == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::string ours = std::string(folder) + "/ours.pdf", theirs = std::string(folder) + "/qpdf.pdf";
    int nExit = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string input = argv[i];
        const bench::SRun copy = bench::RunProgram({tool, "copy", input, ours});
        const long long nOurs = bench::FileSize(ours);
        const bench::SRun q = bench::RunProgram({"qpdf", input, theirs});
        const long long nTheirs = bench::FileSize(theirs);
        std::printf("%s: %.1f MB\n", input.c_str(), static_cast<double>(bench::FileSize(input)) / 1048576);
        std::printf("  pdfobj copy: %.3f s, peak RSS %ld KiB, output %.1f MB (exit %d)\n", copy.m_dSeconds,
                    copy.m_nPeakKiB, static_cast<double>(nOurs) / 1048576, copy.m_nExit);
        std::printf("  qpdf:        %.3f s, peak RSS %ld KiB, output %.1f MB (exit %d)\n", q.m_dSeconds, q.m_nPeakKiB,
                    static_cast<double>(nTheirs) / 1048576, q.m_nExit);
        if (q.m_dSeconds > 0 && q.m_nPeakKiB > 0)
            std::printf("  ratio pdfobj/qpdf: time %.2f, peak RSS %.2f\n", copy.m_dSeconds / q.m_dSeconds,
                        static_cast<double>(copy.m_nPeakKiB) / static_cast<double>(q.m_nPeakKiB));
        if (copy.m_nExit != 0)
            nExit = 1;
        std::filesystem::remove(ours, ec);
        std::filesystem::remove(theirs, ec);
    }
    std::filesystem::remove_all(folder, ec);
    return nExit;
}
