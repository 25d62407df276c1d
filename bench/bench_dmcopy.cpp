// Copying a whole document through the document-model copier (DOC::CopyDocument, as
// "pdfdm copy" runs it), against "mutool clean -s" rewriting the same file: time and peak RSS of
// each, and the ratios.
//
//   bench_dmcopy [PAGES]   writes a file of PAGES (default 200) pages, each painting one shared
//                          image and one shared font, 400 filled and stroked rectangles in
//                          changing colours and 60 lines of text (Tj and TJ), then runs
//                          "pdfdm copy FILE OUT" (the test tool beside this program) and
//                          "mutool clean -s FILE OUT"; files go to a temporary folder and are
//                          removed
//
// bench-libs: z
#include "startup/startup.h"
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../tests/pdf/objects/reader_test_util.h"
#include "bench_process.h"

namespace {

// Flate-encodes data at level 6. compressBound gives the largest size the result can need, so the
// buffer is allocated once at that size.
std::string Packed(const std::string& data) {
    uLongf n = compressBound(static_cast<uLong>(data.size()));
    std::string out(n, '\0');
    compress2(reinterpret_cast<Bytef*>(out.data()), &n, reinterpret_cast<const Bytef*>(data.data()),
              static_cast<uLong>(data.size()), 6);
    // compress2 takes n as the capacity and hands it back as the bytes written; without the cut
    // the stream would carry zero padding and the /Length taken from size() would count it.
    out.resize(n);
    return out;
}

// Builds one page's operators: the shared image, 400 rectangles, then 60 text lines. The page
// number shifts the rectangles, so neighbouring pages get different streams.
std::string Content(int nPage) {
    std::string s = "q 200 0 0 150 300 600 cm /Im0 Do Q\n";
    char buffer[160];
    for (int i = 0; i < 400; ++i) {
        // For i = 1 on page index 2, x = (37 + 22) % 560 = 59 and y = (53 + 14) % 740 = 67. The
        // largest corner is 559 + 49 = 608 by 739 + 37 = 776, inside the 612 by 792 page.
        const int x = (i * 37 + nPage * 11) % 560, y = (i * 53 + nPage * 7) % 740;
        // The colour cycles of 10, 7, 3 and 5 repeat together only after 210 rectangles, so
        // consecutive ones differ. B fills with the rg colour and strokes with the G grey.
        std::snprintf(buffer, sizeof buffer, "%.3f %.3f %.3f rg %.3f G %d %d %d %d re B\n", (i % 10) / 10.0,
                      (i % 7) / 7.0, (i % 3) / 3.0, (i % 5) / 5.0, x, y, 10 + i % 40, 8 + i % 30);
        s += buffer;
    }
    // T* moves down by the leading that 12 TL sets; at the default of 0 the lines would print on
    // top of each other.
    s += "BT /F0 10 Tf 12 TL 40 700 Td\n";
    // Every third line, 20 of the 60, goes through TJ with spacing adjustments, the others through
    // Tj.
    for (int i = 0; i < 60; ++i)
        s += i % 3 == 0 ? "[(Copied) -200 (through) 120 (the) -60 (model)] TJ T*\n"
                        : "(A line of text that the copy keeps as one string.) Tj T*\n";
    return s + "ET\n";
}

// Object numbers follow the order of the pushes: 1 catalog, 2 page tree, 3 font, 4 image, then
// page i at 5 + 2i and its content at 6 + 2i. Moving or adding a push breaks the references
// written as text.
bool MakeInput(const std::string& path, int nPages) {
    std::vector<std::string> objects;
    std::string kids;
    // The page tree is pushed before its pages, so their numbers are computed ahead; three pages
    // give 5, 7 and 9.
    for (int i = 0; i < nPages; ++i)
        kids += std::to_string(5 + 2 * i) + " 0 R ";
    objects.push_back("<< /Type /Catalog /Pages 2 0 R >>");
    objects.push_back("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(nPages) + " >>");
    objects.push_back("<< /Type /Font /Subtype /Type1 /BaseFont /Times-Roman /Encoding /WinAnsiEncoding >>");
    std::string pixels;
    // Yields 400 * 300 * 3 = 360,000 bytes, which must agree with the width, height, colour space
    // and bit depth in the image dictionary.
    for (int y = 0; y < 300; ++y)
        for (int x = 0; x < 400; ++x)
            pixels += {static_cast<char>(x % 256), static_cast<char>(y % 256), static_cast<char>((x ^ y) % 256)};
    const std::string image = Packed(pixels);
    objects.push_back("<< /Type /XObject /Subtype /Image /Width 400 /Height 300 /ColorSpace /DeviceRGB "
                      "/BitsPerComponent 8 /Filter /FlateDecode /Length " +
                      std::to_string(image.size()) + " >>\nstream\n" + image + "\nendstream");
    for (int i = 0; i < nPages; ++i) {
        objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents " +
                          std::to_string(6 + 2 * i) +
                          " 0 R /Resources << /Font << /F0 3 0 R >> /XObject << /Im0 4 0 R >> >> >>");
        // The content must directly follow its page to get the number that /Contents names;
        // /Length is the packed size.
        const std::string data = Packed(Content(i));
        objects.push_back("<< /Filter /FlateDecode /Length " + std::to_string(data.size()) + " >>\nstream\n" + data +
                          "\nendstream");
    }
    std::ofstream out(path, std::ios::binary);
    out << readertest::MakePdf(objects);
    // A file that could not be opened leaves the stream failed, so the caller gets false.
    return static_cast<bool>(out);
}

} // namespace

int main(int argc, char** argv) {
    PDF::InstallServices();
    const int nPages = argc > 1 ? std::atoi(argv[1]) : 200;
    // atoi returns 0 for text that is no number, so "abc" ends here as well as 0 and negative
    // counts.
    if (nPages <= 0) {
        std::fprintf(stderr, "usage: bench_dmcopy [PAGES]\n");
        return 2;
    }
    // mkdtemp writes the final name over the X's, so this has to be a writable array.
    char folder[] = "/tmp/bench_dmcopy-XXXXXX";
    if (mkdtemp(folder) == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::string input = std::string(folder) + "/pages.pdf";
    const std::string ours = std::string(folder) + "/copy.pdf";
    const std::string theirs = std::string(folder) + "/clean.pdf";
    if (!MakeInput(input, nPages)) {
        std::fprintf(stderr, "cannot write %s\n", input.c_str());
        return 1;
    }
    std::error_code ec;
    // Going through /proc/self/exe finds pdfdm beside this program whatever the current directory
    // is.
    const std::string tool = (std::filesystem::read_symlink("/proc/self/exe", ec).parent_path() / "pdfdm").string();
    const bench::SRun copy = bench::RunProgram({tool, "copy", input, ours});
    const bench::SRun clean = bench::RunProgram({"mutool", "clean", "-s", input, theirs});
    std::printf("%d pages (one shared image and font, rectangles and text), %.1f MB\n", nPages,
                static_cast<double>(bench::FileSize(input)) / 1048576);
    std::printf("  document-model copy (pdfdm copy): %.3f s, peak RSS %ld KiB, output %.1f MB (exit %d)\n",
                copy.m_dSeconds, copy.m_nPeakKiB, static_cast<double>(bench::FileSize(ours)) / 1048576,
                copy.m_nExit);
    std::printf("  mutool clean -s:                  %.3f s, peak RSS %ld KiB, output %.1f MB (exit %d)\n",
                clean.m_dSeconds, clean.m_nPeakKiB, static_cast<double>(bench::FileSize(theirs)) / 1048576,
                clean.m_nExit);
    // Zero times or peaks would make the division meaningless; a ratio below 1 means the copy took
    // less than mutool.
    if (clean.m_dSeconds > 0 && clean.m_nPeakKiB > 0)
        std::printf("  ratio copy/mutool: time %.2f, peak RSS %.2f\n", copy.m_dSeconds / clean.m_dSeconds,
                    static_cast<double>(copy.m_nPeakKiB) / static_cast<double>(clean.m_nPeakKiB));
    // The error_code overload does not throw on file system errors, so a failed clean-up leaves
    // the result unchanged.
    std::filesystem::remove_all(folder, ec);
    return copy.m_nExit == 0 ? 0 : 1;
}
