// Reading the PBM, PGM and PPM files that pdftoppm and the renderer test tool write.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace rendertest {

struct SPnm {
    char m_kind = 0; // '4' PBM, '5' PGM, '6' PPM
    int m_nWidth = 0, m_nHeight = 0, m_nMax = 0;
    std::vector<unsigned char> m_data;

    int Channels() const { return m_kind == '6' ? 3 : 1; }
    // Sample c of pixel (x, y) scaled to 0..255 (PBM: 1 is black).
    int At(int x, int y, int c) const {
        if (m_kind == '4') {
            const size_t stride = static_cast<size_t>(m_nWidth + 7) / 8;
            const int bit = (m_data[y * stride + x / 8] >> (7 - x % 8)) & 1;
            return bit ? 0 : 255;
        }
        const size_t i = (static_cast<size_t>(y) * m_nWidth + x) * Channels() + c;
        if (m_nMax > 255)
            return ((m_data[2 * i] << 8) | m_data[2 * i + 1]) * 255 / m_nMax;
        return m_data[i];
    }
};

// The next header number of a PNM file, after white space and '#' comments.
inline bool ReadPnmNumber(std::FILE* f, int& n) {
    int c = std::fgetc(f);
    while (c == '#' || c == ' ' || c == '\n' || c == '\r' || c == '\t') {
        if (c == '#')
            while (c != EOF && c != '\n')
                c = std::fgetc(f);
        c = std::fgetc(f);
    }
    if (c == EOF)
        return false;
    std::ungetc(c, f);
    return std::fscanf(f, "%d", &n) == 1;
}

inline bool ReadPnm(const std::string& path, SPnm& pnm) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return false;
    char magic[3] = {};
    bool ok = std::fscanf(f, "%2s", magic) == 1 && magic[0] == 'P' && ReadPnmNumber(f, pnm.m_nWidth) &&
              ReadPnmNumber(f, pnm.m_nHeight);
    pnm.m_kind = magic[1];
    pnm.m_nMax = 1;
    if (ok && pnm.m_kind != '4')
        ok = ReadPnmNumber(f, pnm.m_nMax);
    ok = ok && std::fgetc(f) != EOF;
    if (ok) {
        unsigned char b[65536];
        for (size_t n; (n = std::fread(b, 1, sizeof b, f)) > 0;)
            pnm.m_data.insert(pnm.m_data.end(), b, b + n);
    }
    std::fclose(f);
    return ok;
}

} // namespace rendertest
