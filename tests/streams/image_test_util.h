// Helpers for the tests of the DCT and JPX filters: images made by the test,
// PNM files for the oracle tools, a scratch folder, a context that records
// codes and messages, and reading a decoder to its end.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/errorcontext.h"
#include "streams/memorystream.h"
#include "streams/stream.h"

namespace imagetest {

using Bytes = std::vector<unsigned char>;

// Interleaved samples, one byte each (two, big-endian, for depth 16).
struct SImage {
    int width = 0;
    int height = 0;
    int components = 0;
    int depth = 8;
    Bytes samples;
};

// A smooth image (so that lossy coding stays close), different per component.
inline SImage MakeImage(int width, int height, int components, int depth = 8, unsigned seed = 1) {
    SImage im{width, height, components, depth, {}};
    const unsigned maxValue = (1u << depth) - 1;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < components; ++c) {
                const double phase = 0.7 * c + 0.3 * seed;
                const double f = 0.5 + 0.45 * std::sin(0.11 * x + phase) * std::cos(0.07 * y - phase);
                const unsigned v = static_cast<unsigned>(f * maxValue + 0.5);
                if (depth == 16) {
                    im.samples.push_back(static_cast<unsigned char>(v >> 8));
                    im.samples.push_back(static_cast<unsigned char>(v));
                } else {
                    im.samples.push_back(static_cast<unsigned char>(v));
                }
            }
    return im;
}

// P5 (1 component) or P6 (3 components); maxval 2^depth - 1.
inline Bytes ToPNM(const SImage& im) {
    const std::string header = std::string(im.components == 1 ? "P5" : "P6") + "\n" + std::to_string(im.width) +
                               " " + std::to_string(im.height) + "\n" + std::to_string((1u << im.depth) - 1) +
                               "\n";
    Bytes out(header.begin(), header.end());
    out.insert(out.end(), im.samples.begin(), im.samples.end());
    return out;
}

// Parses a binary PNM (P5/P6); components 0 when it is none.
inline SImage ParsePNM(const Bytes& data) {
    SImage im;
    if (data.size() < 2 || data[0] != 'P' || (data[1] != '5' && data[1] != '6'))
        return im;
    std::size_t at = 2;
    long values[3] = {0, 0, 0};
    for (long& v : values) {
        while (at < data.size() && (isspace(data[at]) || data[at] == '#')) {
            if (data[at] == '#')
                while (at < data.size() && data[at] != '\n')
                    ++at;
            else
                ++at;
        }
        while (at < data.size() && isdigit(data[at]))
            v = v * 10 + (data[at++] - '0');
    }
    ++at; // one white-space byte
    im.width = static_cast<int>(values[0]);
    im.height = static_cast<int>(values[1]);
    im.components = data[1] == '5' ? 1 : 3;
    im.depth = values[2] > 255 ? 16 : 8;
    if (at <= data.size())
        im.samples.assign(data.begin() + static_cast<std::ptrdiff_t>(at), data.end());
    return im;
}

// The largest difference between two sample buffers of equal size (256 when the sizes differ).
inline int MaxDifference(const Bytes& a, const Bytes& b) {
    if (a.size() != b.size())
        return 256;
    int worst = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        worst = std::max(worst, std::abs(int(a[i]) - int(b[i])));
    return worst;
}

// A scratch folder, removed with its files.
class CScratch {
public:
    CScratch() {
        char name[] = "/tmp/imagefilters-XXXXXX";
        if (mkdtemp(name) == nullptr)
            ADD_FAILURE() << "cannot make a scratch folder";
        m_path = name;
    }
    ~CScratch() { std::system(("rm -rf '" + m_path + "'").c_str()); }
    std::string Path(const std::string& name) const { return m_path + "/" + name; }
    void Write(const std::string& name, const Bytes& data) const {
        std::ofstream out(Path(name), std::ios::binary);
        out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
    }
    Bytes Read(const std::string& name) const {
        std::ifstream in(Path(name), std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

private:
    std::string m_path;
};

// Runs a shell command quietly; true when it succeeds.
inline bool Run(const std::string& command) {
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

// Records the code and the "msg" property of every error it receives.
class CRecordingContext : public BSE::CBasicErrorContext {
public:
    void OnReportError(BSE::IError* error) override {
        if (BSE::IsNull(error))
            return;
        m_codes.push_back(error->GetCode());
        std::string text;
        if (auto* e = dynamic_cast<BSE::CContextError*>(error)) {
            for (const unsigned short* p = e->GetText("msg"); p != nullptr && *p != 0; ++p)
                text += static_cast<char>(*p);
        }
        m_messages.push_back(text);
        BSE::DeleteError(error);
    }
    bool Has(std::uint32_t code) const {
        for (std::uint32_t c : m_codes)
            if (c == code)
                return true;
        return false;
    }
    std::string Dump() const {
        std::string s;
        char line[32];
        for (std::size_t i = 0; i < m_codes.size(); ++i) {
            std::snprintf(line, sizeof line, "0x%08X ", m_codes[i]);
            s += line + m_messages[i] + "\n";
        }
        return s;
    }
    std::vector<std::uint32_t> m_codes;
    std::vector<std::string> m_messages;
};

struct SRead {
    Bytes data;
    bool failed = false; // ReadEx answered -1
};

inline SRead ReadAll(BSE::IBasicStream<unsigned char>* s, std::size_t chunk = 4096) {
    SRead r;
    Bytes buffer(chunk);
    for (;;) {
        const std::ptrdiff_t got = s->ReadEx(buffer.data(), chunk);
        if (got < 0) {
            r.failed = true;
            break;
        }
        if (got == 0)
            break;
        r.data.insert(r.data.end(), buffer.begin(), buffer.begin() + got);
    }
    return r;
}

inline BSE::CObjectPtr<BSE::CMemoryStream> MemoryOf(const Bytes& data) {
    return BSE::CObjectPtr<BSE::CMemoryStream>(new BSE::CMemoryStream(data.data(), data.size()));
}

inline Bytes Contents(BSE::CMemoryStream* s) {
    s->Reset();
    Bytes out;
    s->ReadToBuffer(out);
    return out;
}

} // namespace imagetest
