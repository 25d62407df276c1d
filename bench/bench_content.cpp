// Content parsing throughput in bounded memory.
//
//   bench_content make FILE [MEGABYTES]   writes a one-page PDF whose unfiltered content
//                                         stream has that many MB (default 100) of paths,
//                                         colours, state changes, text and inline images
//   bench_content FILE                    parses the page's content with the content parser,
//                                         prints MB/s and the peak RSS, then times
//                                         "qpdf --check" (which tokenises content streams) on
//                                         the same file and prints the ratio
// bench-libs: pdf_content images_object text_fonts text_cmaps pdf_document colour
#include "startup/startup.h"
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "pdf/content/contentparser.h"
#include "pdf/document/document.h"
#include "pdf/document/page.h"
#include "streams/filestream.h"
#include "bench_process.h"

namespace {

// Writes the file front to back and notes byte offsets as it goes, for the cross-reference table
// at the end. The content goes to disk chunk by chunk, so memory use does not grow with the
// requested size. Returns 1 when the file cannot be opened.
int Make(const char* path, long megabytes) {
    std::FILE* f = std::fopen(path, "wb");
    if (f == nullptr)
        return 1;
    // The q/Q and BT/ET pairs balance within the chunk, so repeating it never nests deeper. The
    // inline image is 4 x 2 samples of 8 bits in one gray channel, hence exactly 8 data bytes,
    // "abcdefgh".
    const char kChunk[] = "q 1 0 0 1 10.5 20.25 cm 0.5 0.2 0.1 rg 10 10 100 50 re f Q\n"
                          "BT /F1 12 Tf 72 700 Td 14 TL (Hello, world) Tj T* [(Kern) -120 (ing)] TJ ET\n"
                          "1.5 w 0 0 1 RG 0 0 m 100 100 l 50 0 25 25 0 50 c S\n"
                          "/GS1 gs [3 2] 0 d 0.1 0.2 0.3 0.4 k 5 5 20 20 re B\n"
                          "BI /W 4 /H 2 /BPC 8 /CS /G ID abcdefgh EI\n";
    const long long total = static_cast<long long>(megabytes) << 20;
    // The - 1 leaves out the terminating NUL. Division rounds down to whole chunks, so no operator
    // is cut and the stream may be slightly shorter than asked. A size of 0 gives an empty stream.
    const long long reps = total / (sizeof kChunk - 1);
    const long long length = reps * static_cast<long long>(sizeof kChunk - 1);
    std::string head = "%PDF-1.7\n";
    long offsets[6];
    std::string objects[5] = {
        "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> "
        "/ExtGState << /GS1 << /LW 2 /CA 0.5 >> >> >> >>",
        "", ""};
    // One width for each code from 32 to 126: 126 - 32 + 1 = 95.
    std::string widths;
    for (int i = 0; i < 95; ++i)
        widths += "500 ";
    objects[4] = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /FirstChar 32 /LastChar 126 /Widths [" +
                 widths + "] >>";
    std::fputs(head.c_str(), f);
    // Index i holds object i + 1, so i == 3 is object 4, the page's /Contents. Its text in objects
    // stays empty because the stream is written here instead.
    for (int i = 0; i < 5; ++i) {
        offsets[i] = std::ftell(f);
        std::fprintf(f, "%d 0 obj\n", i + 1);
        if (i == 3) {
            // /Length precedes the data, which is why length is worked out beforehand. The newline
            // before endstream is not counted in it.
            std::fprintf(f, "<< /Length %lld >>\nstream\n", length);
            for (long long r = 0; r < reps; ++r)
                std::fwrite(kChunk, 1, sizeof kChunk - 1, f);
            std::fputs("\nendstream", f);
        } else {
            std::fputs(objects[i].c_str(), f);
        }
        std::fputs("\nendobj\n", f);
    }
    const long xref = std::ftell(f);
    // A cross-reference entry must be exactly 20 bytes: 10 digits, space, 5 digits, space, letter
    // and a two-byte line end.
    std::fprintf(f, "xref\n0 6\n0000000000 65535 f\r\n");
    for (int i = 0; i < 5; ++i)
        std::fprintf(f, "%010ld 00000 n\r\n", offsets[i]);
    std::fprintf(f, "trailer\n<< /Size 6 /Root 1 0 R >>\nstartxref\n%ld\n%%%%EOF\n", xref);
    std::fclose(f);
    std::printf("wrote %s: content %lld bytes\n", path, length);
    return 0;
}

// Counts the operators it reaches, nothing else.
class CCounter : public PDF::CContentParser {
public:
    using CContentParser::CContentParser;
    // Counts before handing the code on, and returns the base class's result unchanged so that
    // parsing proceeds as it would without the counter.
    int OnOperator(int nCode) override {
        ++m_nOperators;
        return CContentParser::OnOperator(nCode);
    }
    long long m_nOperators = 0;
};

// Returns 1 when the file does not open or the page has no content. An incomplete parse or a
// failing qpdf shows in the printed lines but still returns 0.
int Run(const char* path) {
    BSE::CObjectPtr<BSE::CFileStream> pInput(new BSE::CFileStream(path, BSE::CFileStream::eRead));
    PDF::CDocument document(static_cast<BSE::IErrorContext*>(nullptr));
    if (!pInput->IsValid() || !document.Open(pInput, PDF::CTextString(), false)) {
        std::fprintf(stderr, "cannot open %s\n", path);
        return 1;
    }
    PDF::CPage page = document.GetPage(1);
    BSE::CObjectPtr<PDF::IByteStream> pContents = page.GetContents();
    if (!pContents) {
        std::fprintf(stderr, "no content\n");
        return 1;
    }
    const double megabytes = static_cast<double>(pContents->GetLength()) / (1 << 20);
    // Opening the document and fetching the page come before the clock starts; setting up the
    // parser and its context is timed.
    const auto start = std::chrono::steady_clock::now();
    CCounter parser(&document, pContents, BSE::CRect(0, 0, 612, 792), 0);
    PDF::CParserContext context(&document, page.GetResourcesDict());
    const bool bRead = parser.Parse(&context, false);
    const double seconds = bench::Seconds(start);
    std::printf("parsed %.1f MB, %lld operators, read to the end: %s\n", megabytes, parser.m_nOperators,
                bRead ? "yes" : "no");
    std::printf("content parser: %.2f s, %.1f MB/s, peak RSS %ld KiB\n", seconds, megabytes / seconds,
                bench::PeakRSSKiB());
    const std::string command = std::string("qpdf --check '") + path + "' >/dev/null 2>&1";
    const auto qstart = std::chrono::steady_clock::now();
    // The time includes starting the shell and qpdf.
    const int rc = std::system(command.c_str());
    const double qseconds = bench::Seconds(qstart);
    // Both rates divide the same size, so their ratio reduces to qpdf's time over the parser's: 6
    // s against 2 s prints 3.00, and above 1 the parser is faster.
    std::printf("qpdf --check: %.2f s (exit %d), %.1f MB/s; content parser / qpdf speed ratio %.2f\n", qseconds,
                rc, megabytes / qseconds, qseconds / seconds);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    PDF::InstallServices();
    // "make" counts as the command when a file name follows; alone it is taken as the file to
    // parse. A size that is not a number becomes 0.
    if (argc >= 3 && std::string(argv[1]) == "make")
        return Make(argv[2], argc >= 4 ? std::atol(argv[3]) : 100);
    if (argc == 2)
        return Run(argv[1]);
    std::fprintf(stderr, "usage: bench_content make FILE [MEGABYTES] | bench_content FILE\n");
    return 2;
}
