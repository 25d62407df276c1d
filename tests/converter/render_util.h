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

} // namespace convtest
