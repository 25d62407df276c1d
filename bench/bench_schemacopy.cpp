// Copying a whole document through the schema-driven non-recursive document copier
// ("pdfdoc copy --schema"), against the plain document copier ("pdfdoc copy") and qpdf
// rewriting the same file: time and peak RSS of each, and the ratios to qpdf. Memory should
// stay flat as the file grows, since each copy is written as soon as it is filled and the
// source's values are dropped again; run it on two sizes of file to see that.
//
//   bench_schemacopy FILE...   for each file runs the three copies (the pdfdoc next to this
//                              program) and prints size, seconds and peak RSS of each; the
//                              outputs go to a temporary folder and are removed
//
// Large files can be made from a corpus file with qpdf, through links of distinct names, e.g.
//   for i in $(seq 4000); do ln -s multicolumn.pdf l$i.pdf; done
//   qpdf --empty --keep-files-open=n --pages l*.pdf -- big.pdf
#include "startup/startup.h"
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_process.h"

int main(int argc, char** argv) {
    PDF::InstallServices();
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_schemacopy FILE...\n");
        return 2;
    }
    std::error_code ec;
    const std::string tool = (std::filesystem::read_symlink("/proc/self/exe", ec).parent_path() / "pdfdoc").string();
    if (access(tool.c_str(), X_OK) != 0) {
        std::fprintf(stderr, "%s missing: build the pdfdoc target\n", tool.c_str());
        return 1;
    }
    char folder[] = "/tmp/bench_schemacopy-XXXXXX";
    if (mkdtemp(folder) == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::string output = std::string(folder) + "/out.pdf";
    int nExit = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string input = argv[i];
        struct SRow {
            const char* m_szName;
            std::vector<std::string> m_arguments;
        };
        const SRow rows[] = {{"pdfdoc copy --schema", {tool, "copy", "--schema", input, output}},
                             {"pdfdoc copy", {tool, "copy", input, output}},
                             {"qpdf", {"qpdf", input, output}}};
        std::printf("%s: %.1f MB\n", input.c_str(), static_cast<double>(bench::FileSize(input)) / 1048576);
        bench::SRun runs[3];
        for (int r = 0; r < 3; ++r) {
            runs[r] = bench::RunProgram(rows[r].m_arguments);
            std::printf("  %-21s %.3f s, peak RSS %ld KiB, output %.1f MB (exit %d)\n", rows[r].m_szName,
                        runs[r].m_dSeconds, runs[r].m_nPeakKiB,
                        static_cast<double>(bench::FileSize(output)) / 1048576, runs[r].m_nExit);
            std::filesystem::remove(output, ec);
        }
        for (int r = 0; r < 2; ++r)
            if (runs[2].m_dSeconds > 0 && runs[2].m_nPeakKiB > 0)
                std::printf("  ratio %s / qpdf: time %.2f, peak RSS %.2f\n", rows[r].m_szName,
                            runs[r].m_dSeconds / runs[2].m_dSeconds,
                            static_cast<double>(runs[r].m_nPeakKiB) / static_cast<double>(runs[2].m_nPeakKiB));
        if (runs[0].m_nExit != 0)
            nExit = 1;
    }
    std::filesystem::remove_all(folder, ec);
    return nExit;
}
