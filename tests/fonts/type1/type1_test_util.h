// Helpers of the Type 1 tests: fonts built in memory, font programs written as text with
// the Type 1 encryption, reading and writing through memory, and the peer script.
#pragma once

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "fonts/type1/eexec.h"
#include "fonts/type1/generator.h"
#include "fonts/type1/pfb.h"
#include "streams/bufferedstream.h"
#include "streams/memorystream.h"
#include "../../pdf/objects/tool_test_util.h"

namespace t1test {

using Bytes = std::vector<unsigned char>;

inline Bytes ToBytes(const std::string& s) {
    return Bytes(s.begin(), s.end());
}

// Each byte becomes one char, zeros and bytes above 127 included, so encrypted data can travel in
// a std::string as long as its size is used and not a terminator.
inline std::string ToString(const Bytes& b) {
    return std::string(b.begin(), b.end());
}

// A charstring as stored in a font: lenIV leading bytes of 0x80 and the bytes, encrypted.
inline std::string StoredCharString(const Bytes& plain, int lenIV = 4) {
    // lenIV must not be negative, as the cast would turn it into a huge size. Zero gives no
    // leading bytes, but the charstring is still encrypted.
    Bytes b(static_cast<size_t>(lenIV), 0x80);
    b.insert(b.end(), plain.begin(), plain.end());
    PFB::Encrypt(b.data(), b.size(), PFB::kCharStringKey);
    return ToString(b);
}

// The private part encrypted with the eexec key (4 leading bytes).
inline Bytes EexecEncrypt(const std::string& plain) {
    // With the standard eexec key 55665 (0xD971) the first encrypted byte is 0x80 ^ 0xD9 = 0x59,
    // the letter Y. That is no hex digit, so a reader can tell this binary form from the hex form.
    Bytes b(4, 0x80);
    b.insert(b.end(), plain.begin(), plain.end());
    PFB::Encrypt(b.data(), b.size(), PFB::kEexecKey);
    return b;
}

inline std::string Hex(const Bytes& b) {
    static const char* digits = "0123456789abcdef";
    std::string s;
    for (size_t i = 0; i < b.size(); ++i) {
        s += digits[b[i] >> 4];
        s += digits[b[i] & 15];
        // A line holds 32 bytes, which is 64 digits. The newline after the loop is added in every
        // case, so 33 bytes give a full line and a line of two digits, while exactly 32 bytes end
        // in an empty line.
        if (i % 32 == 31)
            s += '\n';
    }
    return s + "\n";
}

inline std::string ZeroLines() {
    std::string s;
    for (int i = 0; i < 8; ++i)
        s += std::string(64, '0') + "\n";
    // The cleartomark removes the mark that the end of PrivateText pushes before it closes the
    // file.
    return s + "cleartomark\n";
}

// "/name n RD <bytes> ND" lines of a CharStrings dictionary.
inline std::string CharStringEntry(const std::string& name, const Bytes& plain) {
    const std::string stored = StoredCharString(plain);
    // The number counts the stored bytes with the 4 leading ones: a charstring of 4 bytes is
    // announced as 8. RD reads exactly that many after one space, so a wrong count or a second
    // space would shift everything behind it.
    return "/" + name + " " + std::to_string(stored.size()) + " RD " + stored + " ND\n";
}

// A plain Type 1 program: the clear text (ending in "currentfile eexec") and the private
// text with its CharStrings entries and Subrs given as PostScript.
inline std::string ClearText(const std::string& fontName, const std::string& extra = "") {
    // The extra text lands inside the font dictionary and has to bring its own newline. The eexec
    // line must stay last, because the encrypted bytes follow directly after its newline.
    return "%!PS-AdobeFont-1.0: " + fontName + " 001.000\n"
           "12 dict begin\n/FontInfo 8 dict dup begin\n/FullName (" + fontName + ") readonly def\n"
           "/ItalicAngle 0 def\n/UnderlinePosition -120 def\n/UnderlineThickness 40 def\nend readonly def\n"
           "/FontName /" + fontName + " def\n/Encoding StandardEncoding def\n/PaintType 0 def\n/FontType 1 def\n"
           "/FontMatrix [0.001 0 0 0.001 0 0] readonly def\n/FontBBox {0 0 1000 1000} readonly def\n" + extra +
           "currentdict end\ncurrentfile eexec\n";
}

inline std::string PrivateText(const std::string& charStrings, int glyphs, const std::string& subrs = "",
                               const std::string& extra = "") {
    // The glyph count is written as given and not compared with the entries. No lenIV entry is
    // written, so the default of 4 holds, as in StoredCharString; charstrings stored with another
    // value need a /lenIV line in the extra text.
    return "dup /Private 8 dict dup begin\n/RD {string currentfile exch readstring pop} executeonly def\n"
           "/ND {noaccess def} executeonly def\n/NP {noaccess put} executeonly def\n"
           "/BlueValues [-10 0 500 510] def\n" + extra + "/MinFeature {16 16} def\n/password 5839 def\n" + subrs +
           "2 index /CharStrings " + std::to_string(glyphs) + " dict dup begin\n" + charStrings +
           "end\nend\nreadonly put\nnoaccess put\ndup /FontName get exch definefont pop\nmark currentfile closefile\n";
}

inline std::string SubrsText(const std::vector<Bytes>& subrs) {
    std::string s = "/Subrs " + std::to_string(subrs.size()) + " array\n";
    for (size_t i = 0; i < subrs.size(); ++i) {
        const std::string stored = StoredCharString(subrs[i]);
        // The position in the vector is the subroutine number that a callsubr must use. NP stores
        // one element, and the closing ND defines the finished array.
        s += "dup " + std::to_string(i) + " " + std::to_string(stored.size()) + " RD " + stored + " NP\n";
    }
    return s + "ND\n";
}

// The embedded (binary, unsegmented) form with an optional trailer of zeros.
inline Bytes EmbeddedFont(const std::string& clear, const std::string& priv, bool trailer = true) {
    Bytes b = ToBytes(clear);
    const Bytes e = EexecEncrypt(priv);
    b.insert(b.end(), e.begin(), e.end());
    if (trailer) {
        // The newline parts the binary data from the zeros.
        const std::string z = "\n" + ZeroLines();
        b.insert(b.end(), z.begin(), z.end());
    }
    return b;
}

inline void AppendSegment(Bytes& b, int type, const Bytes& data) {
    b.push_back(0x80);
    b.push_back(static_cast<unsigned char>(type));
    // The length is written low byte first: 258 bytes give 02 01 00 00.
    const auto n = static_cast<uint32_t>(data.size());
    for (int i = 0; i < 4; ++i)
        b.push_back(static_cast<unsigned char>(n >> (8 * i)));
    b.insert(b.end(), data.begin(), data.end());
}

inline Bytes PfbFont(const std::string& clear, const std::string& priv) {
    Bytes b;
    AppendSegment(b, 1, ToBytes(clear));
    AppendSegment(b, 2, EexecEncrypt(priv));
    AppendSegment(b, 1, ToBytes(ZeroLines()));
    // The end marker is type 3 and carries no length, so AppendSegment can't write it.
    b.push_back(0x80);
    b.push_back(0x03);
    return b;
}

inline bool ReadFont(PFB::CPFB& font, const Bytes& data, bool check = true) {
    BSE::CObjectPtr<BSE::CMemoryStream> memory(new BSE::CMemoryStream(data.data(), data.size()));
    BSE::CObjectPtr<BSE::CBufferedInputStream> in(new BSE::CBufferedInputStream(memory.Get()));
    return font.Read(in.Get(), check);
}

inline Bytes WriteFont(PFB::CPFB& font, bool pfb, bool* ok = nullptr) {
    BSE::CObjectPtr<BSE::CMemoryStream> memory(new BSE::CMemoryStream());
    bool result;
    {
        // The buffered stream lives in its own block so that it is released before the memory
        // stream is measured and read; bytes still held in its buffer would be missing from the
        // result.
        BSE::CObjectPtr<BSE::CBufferedOutputStream> out(new BSE::CBufferedOutputStream(memory.Get()));
        result = font.Write(out.Get(), pfb);
    }
    // The bytes are returned even when the write failed, so a caller that cares must pass ok.
    if (ok != nullptr)
        *ok = result;
    Bytes b(static_cast<size_t>(memory->GetLength()));
    // Writing left the position at the end, so it is set back before reading.
    memory->Reset();
    memory->ReadAll(b.data(), b.size());
    return b;
}

// A charstring made by the generator.
inline Bytes CharString(const std::function<void(PFB::CType1CharStringGenerator&)>& draw) {
    PFB::CType1CharStringGenerator g;
    draw(g);
    // The bytes are copied out before the generator goes away. They are plain: encryption is left
    // to StoredCharString or to the font writer.
    return Bytes(g.GetData(), g.GetData() + g.GetLength());
}

inline unsigned char* Buffer(const Bytes& b) {
    // An empty charstring still gets a block of one byte, so the pointer is a real allocation.
    // Nothing here frees it; FillModel hands it on to the font.
    auto* p = static_cast<unsigned char*>(BSE::AllocateOrThrow(b.size() ? b.size() : 1));
    if (!b.empty())
        std::memcpy(p, b.data(), b.size());
    return p;
}

// A model with the glyphs given by name and charstring (".notdef" first when missing).
inline void FillModel(PFB::CPFB& font, const char* name, const std::vector<std::pair<std::string, Bytes>>& glyphs) {
    font.Clear();
    font.m_szFontName = font.AddString(name);
    font.m_szFullName = font.m_szFontName;
    font.ResizeGlyphs(0);
    // The glyph is given in plain charstring bytes: numbers are stored plus 139, so 139 is 0 and
    // 239 is 100, then 13 is hsbw and 14 is endchar. It has side bearing 0, width 100 and no
    // outline.
    font.AddGlyph(PFB::SharedNotdef(), Buffer({139, 139 + 100, 13, 14}), 4);
    for (const auto& g : glyphs)
        font.AddGlyph(font.AddString(g.first.c_str()), Buffer(g.second), static_cast<int64_t>(g.second.size()));
}

inline bool WriteFile(const std::string& path, const Bytes& b) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr)
        return false;
    const bool ok = std::fwrite(b.data(), 1, b.size(), f) == b.size();
    // fclose comes first in the condition so that the file is closed after a short write too, and
    // an error while flushing counts as failure.
    return std::fclose(f) == 0 && ok;
}

inline Bytes ReadFile(const std::string& path) {
    Bytes b;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    // A file that can't be opened gives the same empty result as an empty file.
    if (f == nullptr)
        return b;
    unsigned char chunk[65536];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0)
        b.insert(b.end(), chunk, chunk + n);
    std::fclose(f);
    return b;
}

// A stream that takes a number of bytes, then refuses every write.
class CFailingStream : public BSE::CObject, public BSE::IBasicStream<unsigned char> {
public:
    explicit CFailingStream(size_t room) : m_nRoom(room) {}
    bool IsValid() const override { return true; }
    // The count of bytes taken is kept, so a reset gives no new room.
    bool Reset() override { return true; }
    std::int64_t Tell() override { return static_cast<std::int64_t>(m_nWritten); }
    std::size_t Read(unsigned char*, std::size_t) override { return 0; }
    std::size_t Write(const unsigned char*, std::size_t n) override {
        // The inner min keeps the subtraction from going below zero. With room for 10, two writes
        // of 6 take 6 and then 4, and later ones take 0.
        const size_t take = std::min(n, m_nRoom - std::min(m_nRoom, m_nWritten));
        m_nWritten += take;
        return take;
    }

private:
    size_t m_nRoom;
    size_t m_nWritten = 0;
};

// A fresh temporary folder, removed by the destructor.
class CTempDir {
public:
    CTempDir() {
        // mkdtemp replaces the X characters in place, so this has to be a writable array.
        char name[] = "/tmp/pdfa-type1-XXXXXX";
        const char* p = ::mkdtemp(name);
        m_path = p != nullptr ? p : "/tmp";
    }
    ~CTempDir() {
        std::error_code ec;
        std::filesystem::remove_all(m_path, ec);
    }
    std::string operator/(const std::string& name) const { return m_path + "/" + name; }
    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
};

// The peer script with the arguments; its exit code and its output (errors included).
inline tooltest::SRun Peer(const std::string& args) {
    // Only the script path is quoted. The arguments go to the shell as they are, so the caller
    // quotes paths within them.
    return tooltest::Shell("/usr/bin/python3 " + tooltest::Quoted(std::string(PDFA_TEST_SOURCE_DIR) + "/t1peer.py") +
                           " " + args + " 2>&1");
}

inline bool HavePeers() {
    // The static makes the probe run once per process. The commands are chained, so one absent
    // tool or Python module makes the whole answer false.
    static const bool have =
        tooltest::Shell("command -v t1disasm >/dev/null && command -v t1binary >/dev/null && "
                        "command -v t1ascii >/dev/null && /usr/bin/python3 -c 'import fontTools.t1Lib' 2>/dev/null")
            .m_nExit == 0;
    return have;
}

} // namespace t1test
