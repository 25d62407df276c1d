// Whole pages at 150 dpi through the page renderer (pdfrender page, beside this program) and
// pdftoppm -r 150 in one run: the PDF files of a folder (recursively, the sample corpus by
// default) and two generated pages (shapes, text and an image; an Indexed image over
// DeviceCMYK); per file and in total the times, the peak memories and both ratios (time and
// memory, ours over pdftoppm's).
//
//   bench_render_pages [FOLDER [DPI]]
//
// bench-libs: base
#include "startup/startup.h"
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

#include "bench_process.h"

#ifndef PDFA_SHARED_DIR
#define PDFA_SHARED_DIR "../shared"
#endif

namespace {

// A one-page PDF of the content with font F1 (Helvetica) and image Im1 (dictionary entries and
// samples).
std::string PagePdf(const std::string& content, const std::string& imageDict, const std::string& image) {
    std::vector<std::string> bodies = {
        "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 5 0 R >> /XObject << /Im1 "
        "6 0 R >> >> /Contents 4 0 R >>",
        "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
        "<< /Type /XObject /Subtype /Image " + imageDict + " /Length " + std::to_string(image.size()) +
            " >>\nstream\n" + image + "\nendstream"};
    std::string pdf = "%PDF-1.7\n";
    std::vector<size_t> offsets;
    for (size_t i = 0; i < bodies.size(); ++i) {
        offsets.push_back(pdf.size());
        pdf += std::to_string(i + 1) + " 0 obj\n" + bodies[i] + "\nendobj\n";
    }
    const size_t xref = pdf.size();
    pdf += "xref\n0 " + std::to_string(bodies.size() + 1) + "\n0000000000 65535 f \n";
    for (size_t o : offsets) {
        char line[32];
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", o);
        pdf += line;
    }
    pdf += "trailer\n<< /Size " + std::to_string(bodies.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    return pdf;
}

// Shapes, text and an RGB image.
std::string GeneratedPage() {
    std::string content = "BT /F1 12 Tf 72 720 Td (Generated page) Tj ET ";
    for (int i = 0; i < 400; ++i)
        content += std::to_string(0.1 + (i % 9) / 10.0) + " 0.3 0.6 rg " + std::to_string(20 + (i * 37) % 560) + " " +
                   std::to_string(20 + (i * 53) % 740) + " 30 20 re f ";
    content += "q 200 0 0 200 200 300 cm /Im1 Do Q";
    std::string image;
    for (int i = 0; i < 64 * 64; ++i)
        image += static_cast<char>((i * 7) & 0xFF), image += static_cast<char>((i / 64) * 4), image += '\x80';
    return PagePdf(content, "/Width 64 /Height 64 /ColorSpace /DeviceRGB /BitsPerComponent 8", image);
}

// A 400 × 300 image of 256 CMYK colours (Indexed over DeviceCMYK) over most of the page.
std::string IndexedCmykPage() {
    std::string table;
    for (int i = 0; i < 256; ++i) {
        char entry[9];
        std::snprintf(entry, sizeof entry, "%02X%02X%02X%02X", (i * 37) & 255, (i * 91) & 255, (i * 13) & 255,
                      (i * 5) & 127);
        table += entry;
    }
    std::string image;
    for (int y = 0; y < 300; ++y)
        for (int x = 0; x < 400; ++x)
            image += static_cast<char>(((x * 3 + y * 5) / 4) & 255);
    return PagePdf("q 500 0 0 375 56 200 cm /Im1 Do Q",
                   "/Width 400 /Height 300 /ColorSpace [/Indexed /DeviceCMYK 255 <" + table + ">] /BitsPerComponent 8",
                   image);
}

} // namespace

int main(int argc, char** argv) {
    PDF::InstallServices();
    const std::string folder = argc > 1 ? argv[1] : std::string(PDFA_SHARED_DIR) + "/corpus/samples";
    const int nDpi = argc > 2 ? std::atoi(argv[2]) : 150;
    if (nDpi < 1 || nDpi > 1200) {
        std::fprintf(stderr, "dpi must be 1..1200\n");
        return 2;
    }
    std::string self = argv[0];
    const size_t slash = self.rfind('/');
    const std::string dir = slash == std::string::npos ? "." : self.substr(0, slash);
    const std::string scratch = "/tmp/bench_render_pages_" + std::to_string(getpid());
    std::vector<std::string> files;
    std::error_code error;
    for (auto it = std::filesystem::recursive_directory_iterator(folder, error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error))
        if (it->path().extension() == ".pdf")
            files.push_back(it->path().string());
    std::sort(files.begin(), files.end());
    const std::vector<std::pair<std::string, std::string>> generatedPages = {
        {scratch + "_generated.pdf", GeneratedPage()}, {scratch + "_indexed_cmyk.pdf", IndexedCmykPage()}};
    for (const auto& [path, data] : generatedPages)
        if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
            std::fwrite(data.data(), 1, data.size(), f);
            std::fclose(f);
            files.push_back(path);
        }
    double dOurs = 0, dPeer = 0;
    long nOursPeak = 0, nPeerPeak = 0;
    for (const std::string& file : files) {
        const bench::SRun ours = bench::RunProgram(
            {dir + "/pdfrender", "page", file, "1", "-o", scratch + ".ppm", "--dpi", std::to_string(nDpi)});
        const bench::SRun peer =
            bench::RunProgram({"pdftoppm", "-r", std::to_string(nDpi), "-f", "1", "-l", "1", "-singlefile", file,
                               scratch + "_peer"});
        std::printf("%-60s ours exit %d %.3f s %ld KiB | pdftoppm exit %d %.3f s %ld KiB\n",
                    std::filesystem::path(file).filename().string().c_str(), ours.m_nExit, ours.m_dSeconds,
                    ours.m_nPeakKiB, peer.m_nExit, peer.m_dSeconds, peer.m_nPeakKiB);
        if (ours.m_nExit == 0 && peer.m_nExit == 0) {
            dOurs += ours.m_dSeconds;
            dPeer += peer.m_dSeconds;
            nOursPeak = std::max(nOursPeak, ours.m_nPeakKiB);
            nPeerPeak = std::max(nPeerPeak, peer.m_nPeakKiB);
        }
    }
    std::printf("total: ours %.3f s peak %ld KiB, pdftoppm %.3f s peak %ld KiB\n", dOurs, nOursPeak, dPeer, nPeerPeak);
    if (dPeer > 0 && nPeerPeak > 0)
        std::printf("time ratio %.2f, memory ratio %.2f\n", dOurs / dPeer, double(nOursPeak) / double(nPeerPeak));
    for (const auto& page : generatedPages)
        std::remove(page.first.c_str());
    std::remove((scratch + ".ppm").c_str());
    std::remove((scratch + "_peer.ppm").c_str());
    return 0;
}
