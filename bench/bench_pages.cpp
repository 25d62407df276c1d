// The page tree at scale: appending pages to a new document, then fetching every page of the
// written file forward and backward, each phase in a child process of its own so that its
// peak RSS is its own. Run for a quarter of the pages and for all, to show that time per page
// and memory stay flat; then "qpdf --show-pages" on the same file for comparison.
//
//   bench_pages [N [FILE]]    N pages (100000 by default) into FILE (a temporary file by
//                             default, removed afterwards)
//
// bench-libs: pdf_document
#include "startup/startup.h"
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "pdf/document/document.h"
#include "streams/filestream.h"
#include "streams/outputfilestream.h"
#include "streams/streamerrorhandler.h"
#include "bench_process.h"

namespace {

bool Create(const char* szPath, long nPages) {
    BSE::CStreamErrorHandler handler;
    BSE::CObjectPtr<BSE::COutputFileStream> pOutput(new BSE::COutputFileStream(szPath, &handler));
    if (!pOutput->IsValid())
        return false;
    bool bOK = true;
    {
        PDF::CDocument document(&handler);
        if (!document.Create(pOutput, PDF::CString(), PDF::CString(), -1, 0, nullptr, nullptr, PDF::CString(), false,
                             false))
            return false;
        for (long i = 0; i < nPages && bOK; ++i) {
            PDF::CObjectPtr pPage = document.GetPageTree()->CreatePageObject();
            bOK = !pPage.IsNull() && document.AppendPage(PDF::CPage(pPage));
        }
        bOK = document.Close() && bOK;
    }
    return bOK && pOutput->Commit();
}

bool Fetch(const char* szPath, bool bBackward) {
    BSE::CStreamErrorHandler handler;
    BSE::CObjectPtr<BSE::CFileStream> pInput(new BSE::CFileStream(szPath, BSE::CFileStream::eRead, &handler));
    PDF::CDocument document(&handler);
    if (!pInput->IsValid() || !document.Open(pInput, PDF::CTextString(), false))
        return false;
    const int n = document.GetPageCount();
    long nFound = 0;
    for (int k = 0; k < n; ++k) {
        PDF::CPage page = document.GetPage(bBackward ? n - k : k + 1);
        nFound += !page.IsNull();
        page.Unload();
    }
    return nFound == n && document.Close();
}

// Runs the phase in a child; prints its time and peak RSS.
bool Phase(const char* szName, long nPages, const char* szPath, int nKind) {
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        const bool bOK = nKind == 0 ? Create(szPath, nPages) : Fetch(szPath, nKind == 2);
        _exit(bOK ? 0 : 1);
    }
    int status = 0;
    rusage usage{};
    if (pid < 0 || wait4(pid, &status, 0, &usage) < 0)
        return false;
    const double s = bench::Seconds(start);
    std::printf("%-9s %7ld pages  %8.3f s  %7.2f us/page  peak RSS %7ld KiB\n", szName, nPages, s, s * 1e6 / nPages,
                usage.ru_maxrss);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace

int main(int argc, char** argv) {
    PDF::InstallServices();
    const long nPages = argc > 1 ? std::atol(argv[1]) : 100000;
    std::string path = argc > 2 ? argv[2] : "";
    const bool bTemporary = path.empty();
    if (bTemporary)
        path = "/tmp/bench_pages_" + std::to_string(getpid()) + ".pdf";
    if (nPages < 4) {
        std::fprintf(stderr, "usage: bench_pages [N [FILE]] with N >= 4\n");
        return 2;
    }
    bool bOK = true;
    for (long n : {nPages / 4, nPages}) {
        bOK = Phase("append", n, path.c_str(), 0) && bOK;
        bOK = Phase("forward", n, path.c_str(), 1) && bOK;
        bOK = Phase("backward", n, path.c_str(), 2) && bOK;
    }
    const auto start = std::chrono::steady_clock::now();
    const int nExit = std::system(("qpdf --show-pages '" + path + "' > /dev/null").c_str());
    const double s = bench::Seconds(start);
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    std::printf("%-9s %7ld pages  %8.3f s  %7.2f us/page  peak RSS %7ld KiB (qpdf --show-pages, exit %d)\n", "qpdf",
                nPages, s, s * 1e6 / nPages, usage.ru_maxrss, nExit);
    if (bTemporary)
        std::remove(path.c_str());
    return bOK ? 0 : 1;
}
