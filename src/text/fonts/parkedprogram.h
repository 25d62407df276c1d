// A parsed font program kept compactly while nothing needs it parsed: its written bytes and its
// glyph-usage buffer, from which an equal program is read again when it is needed. The bytes are
// kept as written while the parked programs of this process keep at most kUncompressedBound
// bytes so (a program parked and read again several times is then neither compressed nor
// expanded each time), beyond that flate-compressed when that makes them smaller.
#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace PDF {

class CFontProgram;

// Counts n bytes more on a counter of bytes kept by the process while it stays within the
// bound; false (nothing counted) beyond it.
bool TakeWithinBound(std::atomic<std::size_t>& nCounter, std::size_t n, std::size_t nBound);

class CParkedFontProgram {
public:
    static constexpr std::size_t kUncompressedBound = std::size_t(8) << 20;

    CParkedFontProgram() = default;
    ~CParkedFontProgram();
    CParkedFontProgram(const CParkedFontProgram&) = delete;
    CParkedFontProgram& operator=(const CParkedFontProgram&) = delete;

    // The program's compact form (the program itself unchanged); null when it cannot be kept
    // so: a Type 1 program (its written form is not its read form), a subset tag already given
    // (unless bDropTag: the program read back has none), a failed write, or a written form that
    // reads back as a program differing from it in its written bytes, kind, name, flags,
    // metrics, glyph count, glyph names or encoding.
    // With pSource, a program read afresh from the data the program came from: when the two
    // do not differ in any of these, only the usage buffer is kept (IsSourceForm) and the
    // program comes back from the data read again. Instead of pSource, the source form's digest
    // of a program read from those data before (GetSourceDigest) tells the same.
    static std::unique_ptr<CParkedFontProgram> Park(CFontProgram* pProgram, bool bDropTag = false,
                                                    CFontProgram* pSource = nullptr,
                                                    const std::string& sourceDigest = std::string());
    // A new program read from the bytes, with the usage buffer; null when it cannot be read
    // (Park read it back, so only when memory runs out) or the source form is kept.
    std::unique_ptr<CFontProgram> Restore() const;
    // Whether only the usage buffer is kept: the program is read again from its source, then
    // given the buffer (SetUsage; false when the program read has no buffer of its length).
    bool IsSourceForm() const { return m_bSource; }
    bool SetUsage(CFontProgram* pProgram) const;
    // The SHA-256 digest of what Park compared of the program read from the source (the
    // source form only).
    const std::string& GetSourceDigest() const { return m_sourceDigest; }
    // The bytes held.
    std::size_t GetSize() const { return m_data.size() + m_usage.size(); }
    // Whether the bytes are kept compressed.
    bool IsCompressed() const { return m_nLength != 0; }
    // The bytes that parked programs of this process keep uncompressed now.
    static std::size_t GetUncompressedBytes();

private:
    std::string m_data;
    // The written length when m_data holds it compressed, else 0.
    std::size_t m_nLength = 0;
    std::vector<unsigned char> m_usage;
    // The bytes counted against kUncompressedBound.
    std::size_t m_nUncompressed = 0;
    bool m_bSource = false;
    std::string m_sourceDigest;
};

} // namespace PDF
