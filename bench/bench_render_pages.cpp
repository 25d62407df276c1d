// Whole pages at 150 dpi through the page renderer (pdfrender page, beside this program) and
// pdftoppm -r 150 in one run: the PDF files of a folder (recursively, the sample corpus by
// default) and three generated pages (shapes, text and an image; an Indexed image over
// DeviceCMYK; a blank page, which shows the start-up and the output of a page). Each round runs
// every file through both programs, which one first alternating by round; per file the median
// times, the peak memories and the time ratio (ours over pdftoppm's), then per kind of page
// (text, vector, image, cmyk, blank; by the sample's name) and in total the sums of the medians
// with both ratios (time and memory).
//
//   bench_render_pages [FOLDER [DPI [ROUNDS]]]      ROUNDS 1..99, default 5
//
// bench-libs: base
#include "startup/startup.h"
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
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

// An empty page: what every page costs.
std::string BlankPage() { return PagePdf("", "/Width 1 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8", "\x80"); }

// The kind of page 1 of a file, by its name: the generated pages and the samples of the corpus.
const char* KindOf(const std::string& name) {
    static const std::pair<const char*, const char*> kinds[] = {
        {"_indexed_cmyk.pdf", "cmyk"},   {"_blank.pdf", "blank"},           {"_generated.pdf", "vector"},
        {"annotated_pdf", "vector"},     {"reportlab-overlay", "vector"},   {"imagemagick-", "image"},
        {"grayscale-image", "image"},    {"pdflatex-outline", "text"},      {"mistitled_outlines", "text"},
        {"multicolumn", "text"},         {"crazyones", "text"},             {"output_with_metadata", "text"},
        {"with-attachment", "text"},
    };
    for (const auto& [part, kind] : kinds)
        if (name.find(part) != std::string::npos)
            return kind;
    return "other";
}

double Median(std::vector<double> v) {
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

struct STimes {
    std::vector<double> m_ours, m_peer;
    long m_nOursPeak = 0, m_nPeerPeak = 0;
    bool m_bFailed = false; // a run of either program failed: left out of the sums
};

struct SSums {
    double m_dOurs = 0, m_dPeer = 0;
    long m_nOursPeak = 0, m_nPeerPeak = 0;
    void Add(double dOurs, double dPeer, const STimes& t) {
        m_dOurs += dOurs;
        m_dPeer += dPeer;
        m_nOursPeak = std::max(m_nOursPeak, t.m_nOursPeak);
        m_nPeerPeak = std::max(m_nPeerPeak, t.m_nPeerPeak);
    }
};

} // namespace

int main(int argc, char** argv) {
    PDF::InstallServices();
    const std::string folder = argc > 1 ? argv[1] : std::string(PDFA_SHARED_DIR) + "/corpus/samples";
    const int nDpi = argc > 2 ? std::atoi(argv[2]) : 150;
    const int nRounds = argc > 3 ? std::atoi(argv[3]) : 5;
    if (nDpi < 1 || nDpi > 1200 || nRounds < 1 || nRounds > 99) {
        std::fprintf(stderr, "dpi must be 1..1200, rounds 1..99\n");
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
        {scratch + "_generated.pdf", GeneratedPage()},
        {scratch + "_indexed_cmyk.pdf", IndexedCmykPage()},
        {scratch + "_blank.pdf", BlankPage()}};
    for (const auto& [path, data] : generatedPages)
        if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
            std::fwrite(data.data(), 1, data.size(), f);
            std::fclose(f);
            files.push_back(path);
        }
    std::vector<STimes> times(files.size());
    for (int round = 0; round < nRounds; ++round)
        for (size_t i = 0; i < files.size(); ++i) {
            STimes& t = times[i];
            const auto runOurs = [&] {
                const bench::SRun r = bench::RunProgram({dir + "/pdfrender", "page", files[i], "1", "-o",
                                                         scratch + ".ppm", "--dpi", std::to_string(nDpi)});
                t.m_ours.push_back(r.m_dSeconds);
                t.m_nOursPeak = std::max(t.m_nOursPeak, r.m_nPeakKiB);
                t.m_bFailed |= r.m_nExit != 0;
            };
            const auto runPeer = [&] {
                const bench::SRun r = bench::RunProgram({"pdftoppm", "-r", std::to_string(nDpi), "-f", "1", "-l",
                                                         "1", "-singlefile", files[i], scratch + "_peer"});
                t.m_peer.push_back(r.m_dSeconds);
                t.m_nPeerPeak = std::max(t.m_nPeerPeak, r.m_nPeakKiB);
                t.m_bFailed |= r.m_nExit != 0;
            };
            if (round % 2) {
                runPeer();
                runOurs();
            } else {
                runOurs();
                runPeer();
            }
        }
    std::printf("%d rounds at %d dpi, median seconds\n", nRounds, nDpi);
    std::map<std::string, SSums> kinds;
    SSums total;
    for (size_t i = 0; i < files.size(); ++i) {
        const STimes& t = times[i];
        const double dOurs = Median(t.m_ours), dPeer = Median(t.m_peer);
        const std::string name = std::filesystem::path(files[i]).filename().string();
        std::printf("%-6s %-48s ours %.4f s %6ld KiB | pdftoppm %.4f s %6ld KiB | %.2f%s\n", KindOf(name),
                    name.c_str(), dOurs, t.m_nOursPeak, dPeer, t.m_nPeerPeak, dPeer > 0 ? dOurs / dPeer : 0,
                    t.m_bFailed ? " (a run failed: not counted)" : "");
        if (t.m_bFailed)
            continue;
        kinds[KindOf(name)].Add(dOurs, dPeer, t);
        total.Add(dOurs, dPeer, t);
    }
    for (const auto& [kind, sums] : kinds)
        if (sums.m_dPeer > 0 && sums.m_nPeerPeak > 0)
            std::printf("kind %-6s ours %.4f s, pdftoppm %.4f s: time ratio %.2f, memory ratio %.2f\n", kind.c_str(),
                        sums.m_dOurs, sums.m_dPeer, sums.m_dOurs / sums.m_dPeer,
                        double(sums.m_nOursPeak) / double(sums.m_nPeerPeak));
    std::printf("total: ours %.3f s peak %ld KiB, pdftoppm %.3f s peak %ld KiB\n", total.m_dOurs, total.m_nOursPeak,
                total.m_dPeer, total.m_nPeerPeak);
    if (total.m_dPeer > 0 && total.m_nPeerPeak > 0)
        std::printf("time ratio %.2f, memory ratio %.2f\n", total.m_dOurs / total.m_dPeer,
                    double(total.m_nOursPeak) / double(total.m_nPeerPeak));
    for (const auto& page : generatedPages)
        std::remove(page.first.c_str());
    std::remove((scratch + ".ppm").c_str());
    std::remove((scratch + "_peer.ppm").c_str());
    return 0;
}
