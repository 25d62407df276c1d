// Validation of a large flat document: a file of N pages (default 100000), made with qpdf from a
// one-page PDF/A-1b file, validated for PDF/A-1b; also a file of N/10 pages, to show that the
// peak memory stays flat in the page count (pages and page-tree nodes are unloaded after their
// check).
//
//   bench_validate [N]   makes both files in the temporary folder, prints for each the page
//                        count, the time, the peak resident set and whether the run conformed
//   bench_validate --merged [COPIES]
//                        merges the pass files of the corpus's graphics families COPIES times
//                        (default 20) into one file with qpdf (the first file's catalog, with
//                        its output intent, stays), validates it for PDF/A-1b and PDF/A-2b, runs
//                        Apache PDFBox Preflight's PDF/A-1b validator on the same file when Java
//                        and the jars are installed, and prints time, peak resident set and the
//                        ratio of Preflight's time to ours (the corpus: BENCH_CORPUS, else
//                        ../shared/corpus/verapdf beside the repository)
// bench-libs: validator pdf_content images_object text_fonts text_cmaps pdf_document colour xmp
#include "startup/startup.h"
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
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
#include "../tests/validator/pdf_builder.h"
#include "../tests/validator/preflight_util.h"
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
         pdftest::MetadataStream(pdftest::XmpPacket("1", "B")),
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

int Validate(const std::string& path, PDF::TPDFCompliance nLevel = PDF::kCompliancePDFA1b) {
    CQuietHandler handler;
    BSE::CObjectPtr<BSE::CFileStream> pInput(new BSE::CFileStream(path.c_str(), BSE::CFileStream::eRead, &handler));
    PDF::CDocument document(&handler);
    int nExit;
    {
        PDF::CValidator validator(&document);
        if (!validator.Open(pInput.Get(), PDF::CTextString(), nLevel))
            return 2;
        nExit = !validator.Validate() ? 2 : validator.m_bConforming ? 0 : 1;
    }
    document.Close();
    return nExit;
}

std::string CorpusRoot() {
    // BENCH_CORPUS, else the shared material beside the repository whose build/bin holds this
    // program.
    if (const char* sz = std::getenv("BENCH_CORPUS"))
        return sz;
    std::error_code error;
    const std::filesystem::path exe = std::filesystem::canonical("/proc/self/exe", error);
    return (exe.parent_path().parent_path().parent_path().parent_path() / "shared" / "corpus" / "verapdf").string();
}

int Merged(int nCopies, const std::string& base) {
    std::vector<std::string> files;
    const std::string root = CorpusRoot();
    for (const char* szFamily : {"PDF_A-1b/6.2 Graphics", "PDF_A-2b/6.2 Graphics"}) {
        const std::filesystem::path dir = std::filesystem::path(root) / szFamily;
        if (!std::filesystem::exists(dir))
            continue;
        for (const auto& e : std::filesystem::recursive_directory_iterator(dir))
            if (e.is_regular_file() && e.path().filename().string().find("-pass-") != std::string::npos &&
                e.path().extension() == ".pdf")
                files.push_back(e.path().string());
    }
    std::sort(files.begin(), files.end());
    if (files.empty()) {
        std::printf("no corpus files under %s\n", root.c_str());
        return 1;
    }
    const std::string merged = base + "-merged.pdf";
    std::vector<std::string> args{"qpdf", files.front(), "--pages"};
    for (int i = 0; i < nCopies; ++i)
        args.insert(args.end(), files.begin(), files.end());
    args.insert(args.end(), {"--", merged});
    if (bench::RunProgram(args).m_nExit > 3) {
        std::printf("could not merge the files (qpdf)\n");
        return 1;
    }
    std::printf("%zu files x %d copies (%lld bytes)\n", files.size(), nCopies, bench::FileSize(merged));
    double dOurs1b = 0;
    for (PDF::TPDFCompliance nLevel : {PDF::kCompliancePDFA1b, PDF::kCompliancePDFA2b}) {
        const bench::SRun run = bench::InChild([&] { return Validate(merged, nLevel); });
        if (nLevel == PDF::kCompliancePDFA1b)
            dOurs1b = run.m_dSeconds;
        std::printf("pdfcheck %s: %.2f s, peak %ld KiB, %s\n", nLevel == PDF::kCompliancePDFA1b ? "pdfa-1b" : "pdfa-2b",
                    run.m_dSeconds, run.m_nPeakKiB,
                    run.m_nExit == 0 ? "conforming" : run.m_nExit == 1 ? "not conforming" : "not validated");
    }
    const std::string classPath = preflighttest::ClassPath();
    if (!preflighttest::Installed())
        std::printf("Preflight: not installed\n");
    else {
        const bench::SRun run =
            bench::RunProgram({"/usr/bin/java", "-cp", classPath, "org.apache.pdfbox.preflight.Validator_A1b", merged});
        std::printf("Preflight Validator_A1b: %.2f s, peak %ld KiB, exit %d; Preflight / ours (pdfa-1b): %.1f\n",
                    run.m_dSeconds, run.m_nPeakKiB, run.m_nExit, dOurs1b > 0 ? run.m_dSeconds / dOurs1b : 0.0);
    }
    if (std::getenv("BENCH_KEEP") == nullptr)
        std::remove(merged.c_str());
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    PDF::InstallServices();
    const char* tmp = std::getenv("TMPDIR");
    const std::string base = std::string(tmp != nullptr ? tmp : "/tmp") + "/bench-validate-" + std::to_string(getpid());
    if (argc > 1 && std::string(argv[1]) == "--merged")
        return Merged(argc > 2 ? std::max(1, std::atoi(argv[2])) : 20, base);
    const int n = argc > 1 ? std::atoi(argv[1]) : 100000;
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
