// Copying a whole document through the document copier (metadata, pages one by one, catalog
// with outlines, threads and structure tree), against qpdf rewriting the same file: time and
// peak RSS of each, and the ratios. Memory should stay flat as the file grows, since each page
// is unloaded after its copy and copied objects are written as they are finished; run it on two
// sizes of file to see that.
//
//   bench_doccopy FILE...   for each file copies FILE in a child process, then runs
//                           "qpdf FILE OUT", and prints size, seconds and peak RSS of both; the
//                           outputs go to a temporary folder and are removed
//
// Large files can be made from a corpus file with qpdf, through links of distinct names, e.g.
//   for i in $(seq 4000); do ln -s multicolumn.pdf l$i.pdf; done
//   qpdf --empty --keep-files-open=n --pages l*.pdf -- big.pdf
//
// bench-libs: pdf_document
#include "startup/startup.h"
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "pdf/document/doccopier.h"
#include "streams/filestream.h"
#include "streams/outputfilestream.h"
#include "bench_process.h"

namespace {


int CopyDocument(const std::string& input, const std::string& output) {
    BSE::CObjectPtr<BSE::CFileStream> pInput(new BSE::CFileStream(input.c_str(), BSE::CFileStream::eRead));
    BSE::CObjectPtr<BSE::COutputFileStream> pOutput(new BSE::COutputFileStream(output.c_str()));
    if (!pInput->IsValid() || !pOutput->IsValid())
        return 1;
    bool bOK = false;
    {
        PDF::CDocumentCopier copier(nullptr);
        bOK = copier.OpenInput(pInput, PDF::CString()) &&
              copier.Copy(pOutput, PDF::CString(), PDF::CString(), -1, 0, nullptr, nullptr);
        copier.CloseInput();
    }
    return bOK && pOutput->Commit() ? 0 : 1;
}


} // namespace

int main(int argc, char** argv) {
    PDF::InstallServices();
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_doccopy FILE...\n");
        return 2;
    }
    char folder[] = "/tmp/bench_doccopy-XXXXXX";
    if (mkdtemp(folder) == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::string ours = std::string(folder) + "/ours.pdf";
    const std::string theirs = std::string(folder) + "/qpdf.pdf";
    int nExit = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string input = argv[i];
        const bench::SRun copy = bench::InChild([&] { return CopyDocument(input, ours); });
        const long long nOurs = bench::FileSize(ours);
        const bench::SRun q = bench::InChild([&] {
            execlp("qpdf", "qpdf", input.c_str(), theirs.c_str(), static_cast<char*>(nullptr));
            return 127;
        });
        const long long nTheirs = bench::FileSize(theirs);
        std::printf("%s: %.1f MB\n", input.c_str(), static_cast<double>(bench::FileSize(input)) / 1048576);
        std::printf("  document copier: %.3f s, peak RSS %ld KiB, output %.1f MB (exit %d)\n",
                    copy.m_dSeconds, copy.m_nPeakKiB, static_cast<double>(nOurs) / 1048576, copy.m_nExit);
        std::printf("  qpdf:            %.3f s, peak RSS %ld KiB, output %.1f MB (exit %d)\n", q.m_dSeconds,
                    q.m_nPeakKiB, static_cast<double>(nTheirs) / 1048576, q.m_nExit);
        if (q.m_dSeconds > 0 && q.m_nPeakKiB > 0)
            std::printf("  ratio copier/qpdf: time %.2f, peak RSS %.2f\n", copy.m_dSeconds / q.m_dSeconds,
                        static_cast<double>(copy.m_nPeakKiB) / static_cast<double>(q.m_nPeakKiB));
        if (copy.m_nExit != 0)
            nExit = 1;
        std::error_code ec;
        std::filesystem::remove(ours, ec);
        std::filesystem::remove(theirs, ec);
    }
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
    return nExit;
}
