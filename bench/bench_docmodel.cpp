// Throughput of the document model's content-stream parser in bounded memory.
//
//   bench_docmodel FILE    parses page 1 of FILE (made by "bench_content make FILE 100": a
//                          100 MB unfiltered content stream of paths, colours, state changes,
//                          text and inline images) into a receiver that does nothing, prints
//                          MB/s and the peak RSS, then times "mutool trace" of that page (to
//                          /dev/null) and prints the ratio
// bench-libs: docmodel pdf_content images_object text_fonts text_cmaps pdf_document colour
#include "startup/startup.h"
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "docmodel/contentstreamparser.h"
#include "pdf/document/document.h"
#include "pdf/document/page.h"
#include "streams/filestream.h"
#include "bench_process.h"

namespace {

// Counts the calls, nothing else.
class CCounter : public PDFDOC::IGraphicsOperators {
public:
    virtual ~CCounter() = default;
    // The overrides ignore their arguments and only add one, so the time measured in Run is almost
    // entirely the parser's.
    void SaveState() override { ++m_nCalls; }
    void RestoreState() override { ++m_nCalls; }
    void ConcatMatrix(const BSE::CTransformMatrix&) override { ++m_nCalls; }
    void SetSoftMask(PDF::CResources&, PDF::CObject*, const PDFDOC::SGraphicsState&) override { ++m_nCalls; }
    void PaintPath(PDF::CResources&, const BSE::CPath&, const PDFDOC::SPaint&, bool, const PDFDOC::SPaint&,
                   const PDFDOC::SLineStyle&, bool, bool, const PDFDOC::SRenderingParams&, double, double) override {
        ++m_nCalls;
    }
    void PaintImage(PDF::CResources&, PDF::CImage&, bool, const PDFDOC::SRenderingParams&, bool, double) override {
        ++m_nCalls;
    }
    void PaintImageMask(PDF::CResources&, PDF::CImage&, const PDFDOC::SPaint&, const PDFDOC::SRenderingParams&, bool,
                        double) override {
        ++m_nCalls;
    }
    // A form counts as one call; this receiver does not go into the form's own content, and the
    // same holds for groups.
    void PaintForm(PDF::CResources&, PDF::CObject*, const PDFDOC::SGraphicsState&) override { ++m_nCalls; }
    void PaintGroup(PDF::CResources&, PDF::CObject*, const PDFDOC::SGraphicsState&, bool,
                    const PDFDOC::SRenderingParams&, double) override {
        ++m_nCalls;
    }
    void PaintShading(PDF::CResources&, PDF::CObject*, bool, const PDFDOC::SRenderingParams&, double,
                      double) override {
        ++m_nCalls;
    }
    void BeginText(bool) override { ++m_nCalls; }
    void EndText() override { ++m_nCalls; }
    void ShowText(PDF::CResources&, const PDFDOC::SGraphicsState&, const PDF::CContentParserBase::SOperand*, int,
                  const BSE::CTransformMatrix&, const PDFDOC::STextState&, const PDFDOC::SPaint&,
                  const PDFDOC::SPaint&, const PDFDOC::SLineStyle&, bool, const PDFDOC::SRenderingParams&, double,
                  double) override {
        ++m_nCalls;
    }
    void EndContent(PDFDOC::CGraphicsStateStack&) override { ++m_nCalls; }
    // Printed with %lld, so the type and the format in Run have to change together.
    long long m_nCalls = 0;
};

// Parses page 1 in this process, then times mutool on the same page. Returns 1 when the file does
// not open or the page has no content; once parsing has started it returns 0, and an early stop or
// a failing mutool shows only in the printed lines.
int Run(const char* path) {
    BSE::CObjectPtr<BSE::CFileStream> pInput(new BSE::CFileStream(path, BSE::CFileStream::eRead));
    // The cast gives the null pointer a type, which selects the constructor taking an error
    // context.
    PDF::CDocument document(static_cast<BSE::IErrorContext*>(nullptr));
    // The stream is checked first, so Open is not tried on a file that could not be read.
    if (!pInput->IsValid() || !document.Open(pInput, PDF::CTextString(), false)) {
        std::fprintf(stderr, "cannot open %s\n", path);
        return 1;
    }
    // This page number has to match the 1 passed to mutool below, or the two times would cover
    // different work.
    PDF::CPage page = document.GetPage(1);
    BSE::CObjectPtr<PDF::IByteStream> pContents = page.GetContents();
    if (!pContents) {
        std::fprintf(stderr, "no content\n");
        return 1;
    }
    // Counts in units of 2^20 bytes: 104,857,600 bytes give 100.0. Both speeds divide this same
    // figure, which keeps them comparable.
    const double megabytes = static_cast<double>(pContents->GetLength()) / (1 << 20);
    // The clock starts after the file is open and the page found, so our time covers building the
    // parser and parsing; mutool's time also includes starting the process and opening the file.
    const auto start = std::chrono::steady_clock::now();
    CCounter counter;
    PDFDOC::CContentStreamParser parser(&document, pContents, page.GetResourcesDict(), nullptr, true);
    // The result only feeds the "read to the end" field; a no there means the speed was computed
    // from a length that was not fully parsed.
    const bool bRead = parser.Parse(&counter, 0);
    const double seconds = bench::Seconds(start);
    std::printf("parsed %.1f MB, %lld receiver calls, read to the end: %s\n", megabytes, counter.m_nCalls,
                bRead ? "yes" : "no");
    // The peak is taken before mutool starts, so nothing of that run can enter it.
    std::printf("content-stream parser: %.2f s, %.1f MB/s, peak RSS %ld KiB\n", seconds, megabytes / seconds,
                bench::PeakRSSKiB());
    // The quotes keep a path with blanks as one argument. Standard output is redirected first and
    // standard error then follows it, so both are discarded and no terminal output slows the
    // trace.
    const std::string command = std::string("mutool trace '") + path + "' 1 >/dev/null 2>&1";
    const auto mstart = std::chrono::steady_clock::now();
    const int rc = std::system(command.c_str());
    const double mseconds = bench::Seconds(mstart);
    // The ratio is mutool's time over the parser's, so above 1 the parser is faster: 4 s against 2
    // s prints 2.00.
    std::printf("mutool trace: %.2f s (exit %d), %.1f MB/s; parser / mutool speed ratio %.2f\n", mseconds, rc,
                megabytes / mseconds, mseconds / seconds);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    PDF::InstallServices();
    // Exactly one argument is accepted; other counts print the usage and return 2, distinct from
    // the 1 that Run returns on failure.
    if (argc == 2)
        return Run(argv[1]);
    std::fprintf(stderr, "usage: bench_docmodel FILE (made by: bench_content make FILE [MEGABYTES])\n");
    return 2;
}
