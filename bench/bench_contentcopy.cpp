// Copying the content of every page through the content copier, against mutool rewriting the
// same file with "clean -s" (which parses and rewrites every content stream): time and peak RSS
// of each, and the ratios.
//
//   bench_contentcopy [PAGES]   writes a file of PAGES (default 200) pages of dense paths
//                               (lines, curves, rectangles, colour and width changes, saves)
//                               and text (Tj and TJ in a standard font), then runs
//                               "pdfcontent copy FILE OUT" (the test tool beside this program)
//                               and "mutool clean -s FILE OUT" (also with -z, which compresses
//                               the rewritten streams as the copy does); files go to a temporary folder
//                               and are removed
//
// bench-libs: z
#include "startup/startup.h"
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench_process.h"

namespace {

// compressBound gives the largest size the result can have, so the buffer is big enough. compress2
// then replaces n with the real size, and resize cuts off the unused tail. The zlib format it
// produces is what /FlateDecode expects.
std::string Deflate(const std::string& data) {
    uLongf n = compressBound(static_cast<uLong>(data.size()));
    std::string out(n, '\0');
    compress2(reinterpret_cast<Bytef*>(out.data()), &n, reinterpret_cast<const Bytef*>(data.data()),
              static_cast<uLong>(data.size()), 6);
    out.resize(n);
    return out;
}

// One page of content: about 6000 path operators and 120 lines of text.
std::string PageContent(int nPage) {
    std::string s;
    char line[256];
    // Seeding from the page number makes pages differ while a given page draws the same sequence
    // in every run.
    unsigned seed = 12345u + static_cast<unsigned>(nPage);
    auto next = [&seed] {
        // Unsigned arithmetic wraps at 32 bits by definition. The low 8 bits are dropped because
        // they repeat with a short period in this kind of generator. The result lies in 0 to 599,
        // inside the 612 x 792 page; the first value for page 0 is 438.
        seed = seed * 1103515245u + 12345u;
        return static_cast<int>((seed >> 8) % 600);
    };
    for (int block = 0; block < 100; ++block) {
        // The remainders keep each colour component below 1 and vary the width from 0.25 to 1.75.
        // The q opened here is closed by the Q after the rectangle.
        std::snprintf(line, sizeof line, "q %.3f %.3f %.3f RG %.2f w\n", (block % 7) / 7.0, (block % 5) / 5.0,
                      (block % 3) / 3.0, 0.25 + (block % 4) * 0.5);
        s += line;
        std::snprintf(line, sizeof line, "%d %d m\n", next(), next());
        s += line;
        for (int i = 0; i < 20; ++i) {
            // The loop index serves as the decimals, so i = 5 gives 438.5 and i = 12 gives 438.12,
            // mixing numbers of different lengths.
            std::snprintf(line, sizeof line, "%d.%d %d.%d l\n", next(), i, next(), i);
            s += line;
            std::snprintf(line, sizeof line, "%d %d %d %d %d.5 %d.25 c\n", next(), next(), next(), next(),
                          next(), next());
            s += line;
        }
        // Paints one path made of the m and 40 segments, 20 lines and 20 curves.
        s += "S\n";
        std::snprintf(line, sizeof line, "%.2f g %d %d %d %d re f Q\n", (block % 9) / 9.0, next(), next(),
                      next() / 10, next() / 10);
        s += line;
    }
    s += "BT /F1 9 Tf 11 TL 36 760 Td\n";
    for (int i = 0; i < 120; ++i) {
        if (i % 2 == 0)
            s += "(The quick brown fox jumps over the lazy dog, line of dense text.) Tj T*\n";
        else
            s += "[(Kerned) -120 (text) 250 (in) -80 (an array) 30 (of strings)] TJ T*\n";
        if (i % 30 == 29)
            s += "0 0 1 rg 1.5 Tc 0 Tc 0 g\n";
    }
    s += "ET\n";
    return s;
}

// Builds the whole file in memory, so the size of body at any moment is the file offset of what
// comes next. Returns false if the file cannot be opened or the write fails.
bool WriteFile(const std::string& path, int nPages) {
    std::ofstream out(path, std::ios::binary);
    std::vector<long long> offsets;
    std::string body = "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n";
    // Numbers objects by call order: the offset is stored first, and the new count is the object's
    // number. Changing the order of the calls below changes the numbers that the references rely
    // on.
    auto object = [&](const std::string& text) {
        offsets.push_back(static_cast<long long>(body.size()));
        body += std::to_string(offsets.size()) + " 0 obj\n" + text + "\nendobj\n";
    };
    object("<< /Type /Catalog /Pages 2 0 R >>");
    std::string kids;
    // The page objects do not exist yet, so their numbers are predicted. Objects 1 to 3 are
    // catalog, page tree and font; page i is then 4 + 2 * i and its content 5 + 2 * i. With 200
    // pages the last pair is 402 and 403.
    for (int i = 0; i < nPages; ++i)
        kids += std::to_string(4 + 2 * i) + " 0 R ";
    object("<< /Type /Pages /Count " + std::to_string(nPages) + " /Kids [" + kids + "] >>");
    object("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
    for (int i = 0; i < nPages; ++i) {
        object("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 3 0 R >> >> "
               "/Contents " +
               std::to_string(5 + 2 * i) + " 0 R >>");
        const std::string data = Deflate(PageContent(i));
        // The compressed data may contain NUL bytes; joining std::string objects keeps them, and
        // /Length is the compressed size.
        object("<< /Length " + std::to_string(data.size()) + " /Filter /FlateDecode >>\nstream\n" + data +
               "\nendstream");
    }
    const long long xref = static_cast<long long>(body.size());
    // The + 1 counts the free entry for object 0, which has no offset in the list.
    body += "xref\n0 " + std::to_string(offsets.size() + 1) + "\n0000000000 65535 f \n";
    for (long long o : offsets) {
        char entry[32];
        std::snprintf(entry, sizeof entry, "%010lld 00000 n \n", o);
        body += entry;
    }
    body += "trailer\n<< /Size " + std::to_string(offsets.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
            std::to_string(xref) + "\n%%EOF\n";
    out << body;
    return static_cast<bool>(out);
}

} // namespace

int main(int argc, char** argv) {
    PDF::InstallServices();
    const int nPages = argc > 1 ? std::atoi(argv[1]) : 200;
    // Text that is not a number becomes 0 in atoi and ends here too.
    if (nPages <= 0) {
        std::fprintf(stderr, "usage: bench_contentcopy [PAGES]\n");
        return 2;
    }
    // A writable array, because mkdtemp replaces the X's in place with the name it chose.
    char folder[] = "/tmp/bench_contentcopy-XXXXXX";
    if (mkdtemp(folder) == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::string input = std::string(folder) + "/dense.pdf";
    const std::string ours = std::string(folder) + "/ours.pdf";
    const std::string theirs = std::string(folder) + "/mutool.pdf";
    if (!WriteFile(input, nPages)) {
        std::fprintf(stderr, "cannot write %s\n", input.c_str());
        return 1;
    }
    std::error_code ec;
    // Finds pdfcontent beside the running program whatever the working folder is. If the link
    // cannot be read, the path is left as plain "pdfcontent".
    const std::string tool =
        (std::filesystem::read_symlink("/proc/self/exe", ec).parent_path() / "pdfcontent").string();
    const bench::SRun copy = bench::RunProgram({tool, "copy", input, ours});
    const bench::SRun clean = bench::RunProgram({"mutool", "clean", "-s", input, theirs});
    // Read now, because the next run writes to the same output path; the size printed for -z is
    // read after that run.
    const long long nTheirs = bench::FileSize(theirs);
    // The same with the rewritten streams compressed, as the copy's are.
    const bench::SRun cleanZ = bench::RunProgram({"mutool", "clean", "-s", "-z", input, theirs});
    std::printf("%d pages of dense paths and text, %.1f MB\n", nPages,
                static_cast<double>(bench::FileSize(input)) / 1048576);
    std::printf("  content copier (pdfcontent copy): %.3f s, peak RSS %ld KiB, output %.1f MB (exit %d)\n",
                copy.m_dSeconds, copy.m_nPeakKiB, static_cast<double>(bench::FileSize(ours)) / 1048576,
                copy.m_nExit);
    std::printf("  mutool clean -s:                  %.3f s, peak RSS %ld KiB, output %.1f MB (exit %d)\n",
                clean.m_dSeconds, clean.m_nPeakKiB, static_cast<double>(nTheirs) / 1048576, clean.m_nExit);
    std::printf("  mutool clean -s -z:               %.3f s, peak RSS %ld KiB, output %.1f MB (exit %d)\n",
                cleanZ.m_dSeconds, cleanZ.m_nPeakKiB, static_cast<double>(bench::FileSize(theirs)) / 1048576,
                cleanZ.m_nExit);
    // Guards the divisions against a zero time or peak. Below 1 the copier did better: 1.5 s
    // against 2 s prints 0.75.
    if (clean.m_dSeconds > 0 && clean.m_nPeakKiB > 0)
        std::printf("  ratio copier/mutool: time %.2f, peak RSS %.2f\n", copy.m_dSeconds / clean.m_dSeconds,
                    static_cast<double>(copy.m_nPeakKiB) / static_cast<double>(clean.m_nPeakKiB));
    if (cleanZ.m_dSeconds > 0)
        std::printf("  ratio copier/mutool -z: time %.2f\n", copy.m_dSeconds / cleanZ.m_dSeconds);
    // Must follow the prints above, which still read file sizes from the folder. With ec, a failed
    // removal does not throw.
    std::filesystem::remove_all(folder, ec);
    // The copier alone decides the result; a mutool failure shows in its printed exit code.
    return copy.m_nExit == 0 ? 0 : 1;
}
