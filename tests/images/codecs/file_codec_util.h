// Helpers of the tests of the file codecs: decoding a file into rows, writing rows into a file,
// an output stream that refuses bytes after a number of them, and running peer tools on files
// of a temporary folder.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "codec_test_util.h"

namespace codectest {

// Takes the first nAccept bytes, then refuses every write.
class CRefusingStream : public BSE::CMemoryStream {
public:
    explicit CRefusingStream(size_t nAccept) : m_nAccept(nAccept) {}
    size_t Write(const unsigned char* data, size_t n) override {
        if (m_nTaken >= m_nAccept)
            return 0;
        const size_t k = std::min(n, m_nAccept - m_nTaken);
        m_nTaken += k;
        return BSE::CMemoryStream::Write(data, k);
    }
    size_t m_nAccept, m_nTaken = 0;
};

struct SDecoded {
    bool ok = false;
    int w = 0, h = 0, bits = 0, components = 0, type = -1, transparent = -1;
    double resX = 0, resY = 0;
    Bytes palette;
    std::vector<Bytes> rows;
};

// Opens the data with the codec, reads image iIndex and all of its rows.
inline SDecoded Decode(PDF::CCodec& codec, const Bytes& data, int iIndex = 1) {
    SDecoded d;
    auto pInput = Input(data);
    if (!codec.Open(pInput.Get()) || !codec.ReadImage(iIndex))
        return d;
    d.w = codec.GetWidth();
    d.h = codec.GetHeight();
    d.bits = codec.GetBitsPerComponent();
    d.components = codec.GetComponents();
    d.type = codec.GetColorType();
    d.transparent = codec.GetTransparentIndex();
    d.resX = codec.GetResolutionX();
    d.resY = codec.GetResolutionY();
    if (codec.GetPalette() != nullptr)
        d.palette.assign(codec.GetPalette(), codec.GetPalette() + 3 * codec.GetPaletteSize());
    for (int y = 0; y < d.h; ++y) {
        Bytes row(codec.GetRowBytes());
        if (!codec.ReadRow(y, row.data()))
            return d;
        d.rows.push_back(row);
    }
    d.ok = true;
    codec.Close();
    return d;
}

struct SEncode {
    int w = 0, h = 0, bits = 8, components = 1, type = PDF::eCodecGray, transparent = -1;
    double res = 0;
    bool premultiplied = false;
    Bytes palette;
    std::vector<Bytes> rows;
};

// Writes one image through the codec into the stream; false when any step fails.
inline bool EncodeInto(PDF::CCodec& codec, const SEncode& s, BSE::IBasicStream<unsigned char>* pOut) {
    if (!codec.Create(pOut))
        return false;
    codec.SetWidth(s.w);
    codec.SetHeight(s.h);
    codec.SetBitsPerComponent(s.bits);
    codec.SetComponents(s.components);
    codec.SetColorType(s.type);
    codec.SetTransparentIndex(s.transparent);
    codec.SetPremultiplied(s.premultiplied);
    codec.SetResolutionX(s.res);
    codec.SetResolutionY(s.res);
    if (!s.palette.empty()) {
        auto* p = new unsigned char[s.palette.size()];
        std::copy(s.palette.begin(), s.palette.end(), p);
        codec.SetPalette(p);
        codec.SetPaletteSize(static_cast<int>(s.palette.size() / 3));
    }
    if (!codec.BeginImage())
        return false;
    for (int y = 0; y < s.h; ++y)
        if (!codec.WriteRow(y, s.rows[static_cast<size_t>(y)].data()))
            return false;
    const bool bOK = codec.EndImage();
    return codec.Close() && bOK;
}

inline Bytes Encode(PDF::CCodec& codec, const SEncode& s, bool* pOK = nullptr) {
    BSE::CObjectPtr<BSE::CMemoryStream> p(new BSE::CMemoryStream());
    const bool bOK = EncodeInto(codec, s, p.Get());
    if (pOK != nullptr)
        *pOK = bOK;
    return bOK ? Contents(p.Get()) : Bytes();
}

// A temporary folder of one test, removed at the end.
class CTempDir {
public:
    CTempDir() {
        char szTemplate[] = "/tmp/codecfileXXXXXX";
        const char* p = mkdtemp(szTemplate);
        m_path = p != nullptr ? p : "/tmp";
    }
    ~CTempDir() { std::system(("rm -rf '" + m_path + "'").c_str()); }
    std::string Path(const std::string& name) const { return m_path + "/" + name; }
    std::string m_path;
};

inline bool HasTool(const char* szName) {
    return std::system((std::string("command -v ") + szName + " >/dev/null 2>&1").c_str()) == 0;
}

// Runs a command line (its own redirections kept, its errors dropped); the exit status.
inline int Shell(const std::string& command) { return std::system(("(" + command + ") 2>/dev/null").c_str()); }

inline Bytes ReadFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

inline void WriteFile(const std::string& path, const Bytes& data) {
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
}

inline Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

// The output of a command (standard output only).
inline std::string Capture(const std::string& command) {
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (p == nullptr)
        return out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0)
        out.append(buf, n);
    pclose(p);
    return out;
}

// The rows of an image as one byte string.
inline Bytes Joined(const std::vector<Bytes>& rows) {
    Bytes out;
    for (const Bytes& r : rows)
        out.insert(out.end(), r.begin(), r.end());
    return out;
}

} // namespace codectest
