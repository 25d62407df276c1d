// The document walk at scale: the sample files merged by qpdf, N times and 4 N times over,
// each walked in a child process of its own (every page with its resources, its content
// streams decoded to the end and its annotations' appearances), to show that time per page
// grows linearly and the peak RSS stays flat; then "qpdf --check" on the larger file.
//
//   bench_walk [N [SHARED]]   N copies of the samples (100 by default) of the shared folder
//                             (../shared by default)
//
// bench-libs: pdf_document
#include "startup/startup.h"
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "pdf/document/document.h"
#include "pdf/document/traverser.h"
#include "streams/filestream.h"
#include "streams/streamerrorhandler.h"
#include "bench_process.h"

#ifndef PDFA_SHARED_DIR
#define PDFA_SHARED_DIR "../shared"
#endif

namespace {

class CReadingWalker : public PDF::CDocumentTraverser {
public:
    long m_nPages = 0;
    long m_nStreams = 0;
    long long m_nBytes = 0;
    long m_nResources = 0;

    bool TraversePage(PDF::CObject* pPage, int nNumber) override {
        ++m_nPages;
        return PDF::CDocumentTraverser::TraversePage(pPage, nNumber);
    }
    bool OnResource(const char*, const char*, PDF::CObject*) override {
        ++m_nResources;
        return true;
    }
    bool OnContentStream(PDF::CObject* pStream) override {
        BSE::CObjectPtr<PDF::IByteStream> pData(pStream->OnGetDecodedStream());
        ++m_nStreams;
        if (pData.IsNull() || !pData->IsValid())
            return true;
        unsigned char buffer[8192];
        for (;;) {
            const size_t n = pData->Read(buffer, sizeof buffer);
            if (n == 0)
                break;
            m_nBytes += static_cast<long long>(n);
        }
        return true;
    }
};

bool Walk(const char* szPath) {
    BSE::CStreamErrorHandler handler;
    BSE::CObjectPtr<BSE::CFileStream> pInput(new BSE::CFileStream(szPath, BSE::CFileStream::eRead, &handler));
    PDF::CDocument document(&handler);
    if (!pInput->IsValid() || !document.Open(pInput, PDF::CTextString(), false))
        return false;
    CReadingWalker walker;
    walker.SetDocument(&document);
    const bool bOK = walker.Traverse();
    std::printf("          %ld pages, %ld content streams, %lld bytes decoded, %ld resources\n",
                walker.m_nPages, walker.m_nStreams, walker.m_nBytes, walker.m_nResources);
    std::fflush(stdout);
    return bOK && document.Close();
}

bool Phase(const std::string& path, int nCopies) {
    std::fflush(stdout);
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0)
        _exit(Walk(path.c_str()) ? 0 : 1);
    int status = 0;
    rusage usage{};
    if (pid < 0 || wait4(pid, &status, 0, &usage) < 0)
        return false;
    std::printf("walk      %4d copies  %8.3f s  peak RSS %7ld KiB  (%s, file %ld KiB)\n", nCopies,
                bench::Seconds(start), usage.ru_maxrss,
                WIFEXITED(status) && WEXITSTATUS(status) == 0 ? "ok" : "failed",
                static_cast<long>(std::filesystem::file_size(path) >> 10));
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// qpdf merges the files nCopies times over; the arguments go through a file, as one command
// line would be too long.
bool Merge(const std::vector<std::string>& files, int nCopies, const std::string& out) {
    const std::string args = out + ".args";
    std::FILE* p = std::fopen(args.c_str(), "w");
    if (p == nullptr)
        return false;
    std::fprintf(p, "--empty\n--pages\n");
    for (int i = 0; i < nCopies; ++i)
        for (const std::string& f : files)
            std::fprintf(p, "%s\n", f.c_str());
    std::fprintf(p, "--\n%s\n", out.c_str());
    std::fclose(p);
    const int n = std::system(("qpdf '@" + args + "' 2>/dev/null").c_str());
    std::remove(args.c_str());
    return WIFEXITED(n) && (WEXITSTATUS(n) == 0 || WEXITSTATUS(n) == 3);
}

} // namespace

int main(int argc, char** argv) {
    PDF::InstallServices();
    const int nCopies = argc > 1 ? std::atoi(argv[1]) : 100;
    if (nCopies < 1) {
        std::fprintf(stderr, "usage: bench_walk [N] with N >= 1\n");
        return 2;
    }
    const std::string shared = argc > 2 ? argv[2] : PDFA_SHARED_DIR;
    std::vector<std::string> files;
    for (const auto& e : std::filesystem::recursive_directory_iterator(shared + "/corpus/samples"))
        if (e.is_regular_file() && e.path().extension() == ".pdf" &&
            e.path().filename() != "unreadablemetadata.pdf") // damaged: qpdf merges it with warnings only
            files.push_back(e.path().string());
    const std::string base = "/tmp/bench_walk_" + std::to_string(getpid());
    // The larger file merges the smaller one four times (one command line for all the copies
    // would be too long).
    const std::string small = base + "_1.pdf", large = base + "_4.pdf";
    if (!Merge(files, nCopies, small) || !Merge({small}, 4, large)) {
        std::fprintf(stderr, "bench_walk: qpdf could not merge the samples\n");
        std::remove(small.c_str());
        return 1;
    }
    bool bOK = Phase(small, nCopies);
    bOK = Phase(large, 4 * nCopies) && bOK;
    std::remove(small.c_str());
    const auto start = std::chrono::steady_clock::now();
    const int nExit = std::system(("qpdf --check '" + large + "' > /dev/null 2>&1").c_str());
    const double s = bench::Seconds(start);
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    std::printf(
        "qpdf      %4d copies  %8.3f s  peak RSS %7ld KiB  (qpdf --check, exit %d; RSS the largest child)\n",
        4 * nCopies, s, usage.ru_maxrss, WEXITSTATUS(nExit));
    std::remove(large.c_str());
    return bOK ? 0 : 1;
}
