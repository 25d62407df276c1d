// Helpers for the tests of the bilevel image filters: bitmaps made by the test,
// a context that records reported errors, a scratch folder and file and command
// helpers for running the oracle tools.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

#include "base/error.h"
#include "base/errorcontext.h"
#include "streams/memorystream.h"
#include "streams/stream.h"

namespace bilevel {

// A packed bilevel image, most significant bit first, rows padded to a byte;
// a 1 bit is black.
struct CBitmap {
    int width = 0;
    int height = 0;
    std::size_t stride = 0;
    std::vector<unsigned char> bits;

    CBitmap() = default;
    CBitmap(int w, int h) : width(w), height(h), stride((static_cast<std::size_t>(w) + 7) / 8) {
        bits.assign(stride * static_cast<std::size_t>(h), 0);
    }
    bool Get(int x, int y) const { return (bits[y * stride + x / 8] >> (7 - x % 8)) & 1; }
    void Set(int x, int y, bool black) {
        unsigned char m = static_cast<unsigned char>(0x80 >> (x % 8));
        if (black)
            bits[y * stride + x / 8] |= m;
        else
            bits[y * stride + x / 8] &= static_cast<unsigned char>(~m);
    }
    // The same pixels with 0 for black (padding bits stay 0).
    std::vector<unsigned char> Inverted() const {
        std::vector<unsigned char> out(bits.size(), 0);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                if (!Get(x, y))
                    out[y * stride + x / 8] |= static_cast<unsigned char>(0x80 >> (x % 8));
        return out;
    }
};

enum EPattern {
    eRandomRuns, // runs of mixed lengths, from 1 to several thousand pixels
    eNoise,      // independent pixels: the most changes per row
    eShapes,     // slanted edges and blocks that move a little from row to row
    eWhite,
    eBlack,
    eCheckerboard // one-pixel checkerboard
};

inline CBitmap MakeBitmap(EPattern pattern, int width, int height, unsigned seed = 1) {
    CBitmap b(width, height);
    std::mt19937 rng(seed);
    for (int y = 0; y < height; ++y) {
        switch (pattern) {
        case eRandomRuns: {
            int x = 0;
            bool black = rng() % 2;
            while (x < width) {
                int kind = static_cast<int>(rng() % 10);
                int run = kind < 6   ? 1 + static_cast<int>(rng() % 8)
                          : kind < 9 ? 1 + static_cast<int>(rng() % 200)
                                     : 1 + static_cast<int>(rng() % 3000);
                for (int i = 0; i < run && x < width; ++i, ++x)
                    b.Set(x, y, black);
                black = !black;
            }
            break;
        }
        case eNoise:
            for (int x = 0; x < width; ++x)
                b.Set(x, y, rng() % 2);
            break;
        case eShapes:
            for (int x = 0; x < width; ++x) {
                bool edge = ((x + y) / 5) % 3 == 0;
                bool block = (x / 37 + y / 11) % 2 == 0 && x % 37 > 2;
                bool band = std::abs(x - width / 2) < (y % 23) + 2;
                b.Set(x, y, edge != block || band);
            }
            break;
        case eWhite:
            break;
        case eBlack:
            for (int x = 0; x < width; ++x)
                b.Set(x, y, true);
            break;
        case eCheckerboard:
            for (int x = 0; x < width; ++x)
                b.Set(x, y, (x + y) % 2);
            break;
        }
    }
    return b;
}

// Records the codes of reported errors.
class CRecordingContext : public BSE::IErrorContext {
public:
    BSE::CErrorHandler* OnGetErrorHandler() override { return nullptr; }
    void OnReportError(BSE::IError* error) override {
        m_codes.push_back(error->GetCode());
        BSE::DeleteError(error);
    }
    void OnReport(uint32_t code, va_list) override { m_codes.push_back(code); }
    void OnAddContextInfo(BSE::IError*) override {}

    std::vector<uint32_t> m_codes;
};

// A scratch folder, removed with its files at the end.
class CTempDir {
public:
    CTempDir() {
        char tmpl[] = "/tmp/bileveltestXXXXXX";
        const char* p = mkdtemp(tmpl);
        m_path = p ? p : "/tmp";
    }
    ~CTempDir() {
        std::string cmd = "rm -rf '" + m_path + "'";
        if (std::system(cmd.c_str()) != 0) {
        }
    }
    std::string Path(const std::string& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

inline std::vector<unsigned char> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), {});
}

inline void WriteFile(const std::string& path, const std::vector<unsigned char>& data) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
}

// Runs a shell command, its output dropped; true on exit status 0.
inline bool RunTool(const std::string& command) {
    std::string cmd = "(" + command + ") >/dev/null 2>&1";
    return std::system(cmd.c_str()) == 0;
}

inline bool HaveTool(const char* name) {
    std::string cmd = std::string("command -v ") + name + " >/dev/null 2>&1";
    return std::system(cmd.c_str()) == 0;
}

// Reads a stream to its end in chunks of the given size.
inline std::vector<unsigned char> ReadAll(BSE::IBasicStream<unsigned char>* s, std::size_t chunk) {
    std::vector<unsigned char> out;
    std::vector<unsigned char> buf(chunk);
    for (;;) {
        std::size_t got = s->Read(buf.data(), chunk);
        if (got == 0)
            break;
        out.insert(out.end(), buf.begin(), buf.begin() + static_cast<std::ptrdiff_t>(got));
    }
    return out;
}

// The whole content of a memory stream.
inline std::vector<unsigned char> Contents(BSE::CMemoryStream* s) {
    std::vector<unsigned char> out(static_cast<std::size_t>(s->GetLength()));
    if (!out.empty())
        s->ReadAt(0, out.data(), out.size());
    return out;
}

// A binary PBM (P4) file: 1 bits are black.
inline std::vector<unsigned char> MakePbm(const CBitmap& b) {
    std::string header = "P4\n" + std::to_string(b.width) + " " + std::to_string(b.height) + "\n";
    std::vector<unsigned char> out(header.begin(), header.end());
    out.insert(out.end(), b.bits.begin(), b.bits.end());
    return out;
}

// Parses a binary PBM file; false when it is not one.
inline bool ParsePbm(const std::vector<unsigned char>& file, CBitmap& out) {
    std::size_t pos = 0;
    auto token = [&]() {
        std::string t;
        while (pos < file.size()) {
            unsigned char c = file[pos];
            if (c == '#') {
                while (pos < file.size() && file[pos] != '\n')
                    ++pos;
            } else if (c == ' ' || c == '\n' || c == '\r' || c == '\t') {
                if (!t.empty())
                    break;
                ++pos;
            } else {
                t += static_cast<char>(c);
                ++pos;
            }
        }
        return t;
    };
    if (token() != "P4")
        return false;
    int w = std::atoi(token().c_str());
    int h = std::atoi(token().c_str());
    ++pos; // the one white-space character after the height
    if (w <= 0 || h <= 0)
        return false;
    out = CBitmap(w, h);
    if (file.size() < pos + out.bits.size())
        return false;
    std::copy(file.begin() + static_cast<std::ptrdiff_t>(pos),
              file.begin() + static_cast<std::ptrdiff_t>(pos + out.bits.size()), out.bits.begin());
    return true;
}

} // namespace bilevel
