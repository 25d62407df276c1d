// The linearized rewrite against "qpdf --linearize" on the same file: time and peak RSS of
// each (each runs in a child process of its own), and the ratios.
//
//   bench_linearize FILE...   the outputs go to a temporary folder and are removed
//
// Large merged files to try it on can be made from a corpus file with qpdf, for example
//   for i in $(seq 4000); do ln -s multicolumn.pdf l$i.pdf; done
//   qpdf --empty --keep-files-open=n --pages l*.pdf -- big.pdf
// bench-libs: linearizer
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

namespace {

struct SRun {
    int m_exit = -1;
    double m_seconds = 0;
    long m_peakKiB = 0;
};

// The work in a child process: its exit code, wall time and peak resident size.
SRun InChild(const std::function<int()>& work) {
    SRun r;
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid < 0)
        return r;
    if (pid == 0)
        _exit(work());
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid)
        return r;
    r.m_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    r.m_peakKiB = usage.ru_maxrss;
    r.m_exit = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

} // namespace

int main(int argc, char** argv) {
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
        const SRun a = InChild([&] {
            SPDLRewrite job;
            return PDLRewriteFile(input.c_str(), ours.c_str(), job) == kPDLOk ? 0 : 1;
        });
        const SRun b = InChild([&] {
            std::freopen("/dev/null", "w", stdout);
            std::freopen("/dev/null", "w", stderr);
            execlp("qpdf", "qpdf", "--linearize", input.c_str(), theirs.c_str(), static_cast<char*>(nullptr));
            _exit(127);
            return 127;
        });
        std::error_code ec;
        std::printf("%s: %.1f MB\n", input.c_str(), static_cast<double>(std::filesystem::file_size(input, ec)) / 1048576);
        std::printf("  linearize:        %.3f s, peak RSS %ld KiB (exit %d)\n", a.m_seconds, a.m_peakKiB, a.m_exit);
        std::printf("  qpdf --linearize: %.3f s, peak RSS %ld KiB (exit %d)\n", b.m_seconds, b.m_peakKiB, b.m_exit);
        if (b.m_seconds > 0 && b.m_peakKiB > 0)
            std::printf("  ratio ours/qpdf: time %.2f, peak RSS %.2f\n", a.m_seconds / b.m_seconds,
                        static_cast<double>(a.m_peakKiB) / static_cast<double>(b.m_peakKiB));
        if (a.m_exit != 0)
            exitCode = 1;
        std::filesystem::remove(ours, ec);
        std::filesystem::remove(theirs, ec);
    }
    std::filesystem::remove_all(folder);
    return exitCode;
}
