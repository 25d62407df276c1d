// The linearized rewrite against "qpdf --linearize" on the same file: time and peak RSS of
// each (each runs in a child process of its own), and the ratios.
//
//   bench_linearize FILE...   the outputs go to a temporary folder and are removed
//
// Large merged files to try it on can be made from a corpus file with qpdf, for example
//   for i in $(seq 4000); do ln -s multicolumn.pdf l$i.pdf; done
//   qpdf --empty --keep-files-open=n --pages l*.pdf -- big.pdf
// bench-libs: linearizer
#include "startup/startup.h"
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "linearizer/pdldriver.h"
#include "bench_process.h"

namespace {


} // namespace

int main(int argc, char** argv) {
    PDF::InstallServices();
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_linearize FILE...\n");
        return 2;
    }
    char folder[] = "/tmp/bench_linearize-XXXXXX";
    if (mkdtemp(folder) == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::string ours = std::string(folder) + "/ours.pdf", theirs = std::string(folder) + "/qpdf.pdf";
    int exitCode = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string input = argv[i];
        const bench::SRun a = bench::InChild([&] {
            SPDLRewrite job;
            return PDLRewriteFile(input.c_str(), ours.c_str(), job) == kPDLOk ? 0 : 1;
        });
        const bench::SRun b = bench::InChild([&] {
            std::freopen("/dev/null", "w", stdout);
            std::freopen("/dev/null", "w", stderr);
            execlp("qpdf", "qpdf", "--linearize", input.c_str(), theirs.c_str(), static_cast<char*>(nullptr));
            _exit(127);
            return 127;
        });
        std::error_code ec;
        std::printf("%s: %.1f MB\n", input.c_str(), static_cast<double>(std::filesystem::file_size(input, ec)) / 1048576);
        std::printf("  linearize:        %.3f s, peak RSS %ld KiB (exit %d)\n", a.m_dSeconds, a.m_nPeakKiB, a.m_nExit);
        std::printf("  qpdf --linearize: %.3f s, peak RSS %ld KiB (exit %d)\n", b.m_dSeconds, b.m_nPeakKiB, b.m_nExit);
        if (b.m_dSeconds > 0 && b.m_nPeakKiB > 0)
            std::printf("  ratio ours/qpdf: time %.2f, peak RSS %.2f\n", a.m_dSeconds / b.m_dSeconds,
                        static_cast<double>(a.m_nPeakKiB) / static_cast<double>(b.m_nPeakKiB));
        if (a.m_nExit != 0)
            exitCode = 1;
        std::filesystem::remove(ours, ec);
        std::filesystem::remove(theirs, ec);
    }
    std::filesystem::remove_all(folder);
    return exitCode;
}
