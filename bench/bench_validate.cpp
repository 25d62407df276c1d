// Validation of a large flat document: a file of N pages (default 100000), made with qpdf from a
// one-page PDF/A-1b file, validated for PDF/A-1b; also a file of N/10 pages, to show that the
// peak memory stays flat in the page count (pages and page-tree nodes are unloaded after their
// check).
//
//   bench_validate [N]   makes both files in the temporary folder, prints for each the page
//                        count, the time, the peak resident set and whether the run conformed
// bench-libs: validator pdf_content images_object text_fonts text_cmaps pdf_document colour xmp
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "base/errorcontext.h"
#include "pdf/content/contentparser.h"
#include "pdf/document/document.h"
#include "streams/filestream.h"
#include "validator/validator.h"
#include "../tests/pdf/objects/reader_test_util.h"
#include "bench_process.h"

namespace {

class CQuietHandler : public BSE::CErrorHandler {
public:
    void OnReport(uint32_t, va_list) override {}
    bool OnHandleError(BSE::IError*) override { return false; }
};

std::string OnePage() {
    return readertest::MakePdf(
        {"<< /Type /Catalog /Pages 2 0 R /Metadata 4 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
         "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources << >> /Contents 5 0 R >>",
         "<< /Type /Metadata /Subtype /XML /Length 0 >>\nstream\n\nendstream",
         "<< /Length 20 >>\nstream\n0 0 m 100 100 l S q Q\nendstream"},
        "/ID [<01> <01>]", "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n");
}

// A file of n pages made by doubling with qpdf, then cutting to n.
bool MakePages(const std::string& one, int n, const std::string& out) {
    std::string current = one;
    int nPages = 1;
    const std::string step = out + ".step";
    while (nPages < n) {
        const std::string next = step + std::to_string(nPages * 2) + ".pdf";
        if (bench::RunProgram({"qpdf", "--newline-before-endstream", one, "--pages", current, current, "--", next}).m_nExit > 3)
            return false;
        if (current != one)
            std::remove(current.c_str());
        current = next;
        nPages *= 2;
    }
    const bool bOk = bench::RunProgram({"qpdf", "--newline-before-endstream", one, "--pages", current, "1-" + std::to_string(n), "--", out})
                         .m_nExit <= 3;
    if (current != one)
        std::remove(current.c_str());
    return bOk;
}

int Validate(const std::string& path) {
    PDF::InstallContentServices();
    CQuietHandler handler;
    BSE::CObjectPtr<BSE::CFileStream> pInput(new BSE::CFileStream(path.c_str(), BSE::CFileStream::eRead, &handler));
    PDF::CDocument document(&handler);
    int nExit;
    {
        PDF::CValidator validator(&document);
        if (!validator.Open(pInput.Get(), PDF::CTextString(), PDF::kCompliancePDFA1b))
            return 2;
        nExit = !validator.Validate() ? 2 : validator.m_bConforming ? 0 : 1;
    }
    document.Close();
    return nExit;
}

} // namespace

int main(int argc, char** argv) {
    const int n = argc > 1 ? std::atoi(argv[1]) : 100000;
    const char* tmp = std::getenv("TMPDIR");
    const std::string base = std::string(tmp != nullptr ? tmp : "/tmp") + "/bench-validate-" + std::to_string(getpid());
    const std::string one = base + "-1.pdf";
    std::ofstream(one, std::ios::binary) << OnePage();
    for (int nPages : {n / 10, n}) {
        const std::string path = base + "-" + std::to_string(nPages) + ".pdf";
        if (nPages < 1 || !MakePages(one, nPages, path)) {
            std::printf("could not make the %d-page file (qpdf)\n", nPages);
            continue;
        }
        const bench::SRun run = bench::InChild([&] { return Validate(path); });
        std::printf("%d pages (%lld bytes): %.2f s, peak %ld KiB, %s\n", nPages, bench::FileSize(path), run.m_dSeconds,
                    run.m_nPeakKiB,
                    run.m_nExit == 0 ? "conforming" : run.m_nExit == 1 ? "not conforming" : "not validated");
        if (std::getenv("BENCH_KEEP") == nullptr)
            std::remove(path.c_str());
    }
    std::remove(one.c_str());
    return 0;
}
