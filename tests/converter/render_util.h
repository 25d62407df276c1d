// Pages rendered by poppler for comparing a converted file with its input.
#pragma once

#include <fstream>
#include <string>
#include <vector>

#include "../pdf/objects/tool_test_util.h"

namespace convtest {

// Gray pixels of the first page of the file rendered by poppler at 72 dpi (P5 data, written to
// BASE.pgm), empty on failure.
inline std::vector<unsigned char> RenderGray(const std::string& pdf, const std::string& base) {
    tooltest::RunProcess({"/usr/bin/pdftoppm", "-r", "72", "-gray", "-singlefile", pdf, base});
    std::ifstream file(base + ".pgm", std::ios::binary);
    std::string magic;
    int w = 0, h = 0, max = 0;
    file >> magic >> w >> h >> max;
    file.get();
    if (magic != "P5" || w <= 0 || h <= 0 || max != 255)
        return {};
    std::vector<unsigned char> pixels(static_cast<size_t>(w) * static_cast<size_t>(h));
    file.read(reinterpret_cast<char*>(pixels.data()), static_cast<std::streamsize>(pixels.size()));
    return file ? pixels : std::vector<unsigned char>();
}

// RGB pixels, three bytes each, row by row.
struct SRgbPage {
    int w = 0, h = 0;
    std::vector<unsigned char> pixels;
};

// The pixels of a P6 file with 255 levels; empty on failure.
inline SRgbPage ReadRgb(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::string magic;
    SRgbPage page;
    int max = 0;
    file >> magic >> page.w >> page.h >> max;
    file.get();
    if (magic != "P6" || page.w <= 0 || page.h <= 0 || max != 255)
        return {};
    page.pixels.resize(3 * static_cast<size_t>(page.w) * static_cast<size_t>(page.h));
    file.read(reinterpret_cast<char*>(page.pixels.data()), static_cast<std::streamsize>(page.pixels.size()));
    return file ? page : SRgbPage();
}

// The RGB pixels of a page of the file (the first by default) rendered by poppler at 72 dpi (P6
// data, written to BASE.ppm); empty on failure.
inline SRgbPage RenderRgb(const std::string& pdf, const std::string& base, int nPage = 1) {
    const std::string number = std::to_string(nPage);
    tooltest::RunProcess({"/usr/bin/pdftoppm", "-r", "72", "-f", number, "-l", number, "-singlefile", pdf, base});
    return ReadRgb(base + ".ppm");
}

// The same drawn by MuPDF, for content that poppler reads otherwise than MuPDF and Ghostscript.
inline SRgbPage RenderRgbMupdf(const std::string& pdf, const std::string& base, int nPage = 1) {
    tooltest::RunProcess(
        {"/usr/bin/mutool", "draw", "-q", "-r", "72", "-c", "rgb", "-o", base + ".ppm", pdf, std::to_string(nPage)});
    return ReadRgb(base + ".ppm");
}

// The share of the 4 x 4 blocks (the pages down-sampled 4 times) whose mean differs by more
// than 32 in a channel, so that metric-compatible substitute fonts do not count; 1 for pages
// of different sizes or without pixels.
inline double DifferingBlockShare(const SRgbPage& a, const SRgbPage& b) {
    if (a.w != b.w || a.h != b.h || a.w < 4 || a.h < 4 || a.pixels.empty() || b.pixels.empty())
        return 1.0;
    const int bw = a.w / 4, bh = a.h / 4;
    size_t nDiffering = 0;
    for (int by = 0; by < bh; ++by)
        for (int bx = 0; bx < bw; ++bx) {
            bool bDiffers = false;
            for (int c = 0; c < 3 && !bDiffers; ++c) {
                int sum = 0;
                for (int y = 4 * by; y < 4 * by + 4; ++y)
                    for (int x = 4 * bx; x < 4 * bx + 4; ++x) {
                        const size_t i = 3 * (static_cast<size_t>(y) * static_cast<size_t>(a.w) + static_cast<size_t>(x)) +
                                         static_cast<size_t>(c);
                        sum += static_cast<int>(a.pixels[i]) - static_cast<int>(b.pixels[i]);
                    }
                bDiffers = sum > 32 * 16 || sum < -32 * 16;
            }
            nDiffering += bDiffers ? 1 : 0;
        }
    return static_cast<double>(nDiffering) / (static_cast<double>(bw) * static_cast<double>(bh));
}

// The input and the output of a conversion, given as bytes, written to BASE-in.pdf and
// BASE-out.pdf and compared as DifferingBlockShare does; -1 when the input renders to nothing.
inline double DifferingShareOfBytes(const std::string& input, const std::string& output, const std::string& base) {
    std::ofstream(base + "-in.pdf", std::ios::binary) << input;
    std::ofstream(base + "-out.pdf", std::ios::binary) << output;
    const SRgbPage in = RenderRgb(base + "-in.pdf", base + "-in");
    const SRgbPage out = RenderRgb(base + "-out.pdf", base + "-out");
    return in.pixels.empty() ? -1.0 : DifferingBlockShare(in, out);
}

} // namespace convtest
