// Text encodings of byte streams: detection, display names and the charset readers.
//
// An encoding code holds the kind in its low byte (1 the locale's multibyte
// encoding, 2 UTF-8, 3 UTF-16, 4 UTF-32; 0 none) and the byte order in the next
// byte (1 little-endian, 2 big-endian, 0 none given): 0x103 is UTF-16
// little-endian, 0x203 UTF-16 big-endian. UTF-16 and UTF-32 without a byte order
// are read and written little-endian; the order of UTF-8 and of the locale's
// encoding is ignored.
//
// The charset readers are streams: a decode reader delivers the wide characters
// (one code point per wchar_t) of a byte stream, an encode reader delivers the
// bytes of a wide-character stream in an encoding. Malformed input (a broken
// UTF-8 sequence, an unpaired surrogate, a value beyond U+10FFFF, a cut last
// character, a sequence the locale cannot read) is delivered as U+FFFD; a
// character the wanted encoding cannot represent is written as U+FFFD (the
// locale's encoding: '?').
#pragma once

#include <cstddef>
#include <cstdint>
#include <cwchar>
#include <vector>

#include "streams/filter.h"
#include "streams/stream.h"

namespace BSE {

class IErrorContext;

enum EEncodingKind {
    eEncodingNone = 0,
    eEncodingLocal = 1,
    eEncodingUtf8 = 2,
    eEncodingUtf16 = 3,
    eEncodingUtf32 = 4,
};

enum EByteOrder {
    eByteOrderNone = 0,
    eByteOrderLittleEndian = 1,
    eByteOrderBigEndian = 2,
};

inline int GetEncodingKind(int code) { return code & 0xFF; }
inline int GetEncodingByteOrder(int code) { return (code >> 8) & 0xFF; }
inline int MakeEncodingCode(int kind, int byteOrder) { return kind | (byteOrder << 8); }

// The code with the byte order written out for UTF-16 and UTF-32 (none given:
// little-endian) and dropped for the other kinds, so that two codes for the same
// encoding compare equal.
int NormalizeEncodingCode(int code);

// The encoding of the first bytes of the stream, read from its current position
// (at most limit bytes; the position is restored afterwards, by Seek, or by Reset
// when the position is unknown): a byte-order mark first (UTF-8, UTF-32 LE/BE,
// UTF-16 LE/BE), then the pattern of zero bytes (UTF-32 and UTF-16 of either
// order), then well-formed UTF-8 (plain ASCII counts as UTF-8). 0 when none is
// found, for an empty, null or invalid stream.
int DetectEncoding(IBasicStream<unsigned char>* stream, std::size_t limit);
// The same over bytes in memory. complete tells whether the bytes are the whole
// text; when not, a UTF-8 sequence cut at their end does not count against UTF-8.
int DetectEncoding(const unsigned char* data, std::size_t length, bool complete);

// The display name: "UTF-8", "UTF-16" or "UTF-32", followed by " (LE)" or " (BE)"
// for a byte order; "unknown encoding" for any other kind.
const char* GetEncodingName(int code);

// A stream of wide characters decoded from a source byte stream. Derived readers
// implement Read (wide characters, capacity) -> count, 0 at the end of the source.
// Reset resets the source and then calls OnReset; Skip and Seek read through Read.
template <class TIn> class CCharsetDecodeReader;

template <>
class CCharsetDecodeReader<unsigned char> : public CBasicFilter<wchar_t, unsigned char> {
public:
    CCharsetDecodeReader(IBasicStream<unsigned char>* source, IErrorContext* errorContext);

    // The number of characters is not known beforehand.
    std::int64_t GetLength() override { return -1; }
    bool IsReReadable() override;
    bool Reset() override;
    // Reads and drops n characters; -1 reads to the end.
    bool Skip(std::int64_t n) override;
    // Not known in general.
    std::int64_t Tell() override { return -1; }
    // Reset, then Skip; negative positions are refused.
    bool Seek(std::int64_t position) override;
    // Reading streams take no data.
    std::size_t Write(const wchar_t*, std::size_t) override { return 0; }

protected:
    ~CCharsetDecodeReader() override = default;

    // Back to the decoder's first state after the source was reset.
    virtual void OnReset() {}
};

// A decode reader for UTF-8, UTF-16 and UTF-32 of either byte order.
class CUnicodeDecodeReader : public CCharsetDecodeReader<unsigned char> {
public:
    // encoding: an encoding code of kind 2, 3 or 4.
    CUnicodeDecodeReader(IBasicStream<unsigned char>* source, int encoding,
                         IErrorContext* errorContext = nullptr);

    std::size_t Read(wchar_t* buffer, std::size_t n) override;

protected:
    ~CUnicodeDecodeReader() override = default;
    void OnReset() override;

private:
    // Moves what is left to the front and reads more; false when nothing is left.
    bool Fill(std::size_t wanted);

    int m_nKind;
    bool m_bBigEndian;
    std::vector<unsigned char> m_buffer;
    std::size_t m_nStart = 0;
    std::size_t m_nEnd = 0;
    bool m_bSourceEnded = false;
};

// A decode reader for the locale's multibyte encoding (through the C library).
class CLocalDecodeReader : public CCharsetDecodeReader<unsigned char> {
public:
    CLocalDecodeReader(IBasicStream<unsigned char>* source, IErrorContext* errorContext = nullptr);

    std::size_t Read(wchar_t* buffer, std::size_t n) override;

protected:
    ~CLocalDecodeReader() override = default;
    void OnReset() override;

private:
    bool Fill();

    std::vector<unsigned char> m_buffer;
    std::size_t m_nStart = 0;
    std::size_t m_nEnd = 0;
    bool m_bSourceEnded = false;
    std::mbstate_t m_state{};
};

// The decode reader for an encoding code (a new object, count 0), or null for a
// kind without one or a null source.
CCharsetDecodeReader<unsigned char>* CreateDecodeReader(IBasicStream<unsigned char>* source,
                                                        int encoding,
                                                        IErrorContext* errorContext = nullptr);

// A byte stream that encodes the wide characters of an inner character reader
// (held by a counted reference) in an encoding: UTF-8, UTF-16 or UTF-32 of either
// byte order, or the locale's multibyte encoding. Every character is written,
// a leading U+FEFF too.
class CCharsetEncodeReader : public CBasicFilter<unsigned char, wchar_t> {
public:
    CCharsetEncodeReader(IBasicStream<wchar_t>* inner, int encoding,
                         IErrorContext* errorContext = nullptr);

    // Valid with a valid inner reader and a kind of 1 to 4.
    bool IsValid() const override;
    std::int64_t GetLength() override { return -1; }
    bool IsReReadable() override;
    // Resets the inner reader and the pending output.
    bool Reset() override;
    // Reads and drops n bytes; -1 reads to the end.
    bool Skip(std::int64_t n) override;
    // The bytes delivered since the start.
    std::int64_t Tell() override { return m_nPosition; }
    // Reset, then Skip; negative positions are refused.
    bool Seek(std::int64_t position) override;
    std::size_t GetBlockSize() override { return kDefaultBlockSize; }
    std::size_t Read(unsigned char* buffer, std::size_t n) override;
    std::size_t Write(const unsigned char*, std::size_t) override { return 0; }

    int GetEncoding() const { return m_nEncoding; }

protected:
    ~CCharsetEncodeReader() override = default;

private:
    // Encodes the next characters of the inner reader; false at its end.
    bool Produce();

    int m_nEncoding;
    std::vector<unsigned char> m_pending;
    std::size_t m_nPendingStart = 0;
    bool m_bInnerEnded = false;
};

// The encode reader for UTF-8.
class CUtf8EncodeReader : public CCharsetEncodeReader {
public:
    explicit CUtf8EncodeReader(IBasicStream<wchar_t>* inner, IErrorContext* errorContext = nullptr)
        : CCharsetEncodeReader(inner, eEncodingUtf8, errorContext) {}

protected:
    ~CUtf8EncodeReader() override = default;
};

// Appends the bytes of length UTF-16 units in the encoding (kinds 1 to 4; any
// other kind appends nothing). An unpaired surrogate is written as U+FFFD, in the
// locale's encoding a character it cannot represent as '?'.
void AppendEncodedText(std::vector<unsigned char>& out, const unsigned short* text,
                       std::size_t length, int encoding);

// A stream that delivers the input in the wanted encoding. A source of kind 0 is
// detected from the first 1024 bytes (DetectEncoding; the stream must be able to go
// back to where it stood), and the fallback is taken when nothing is detected. When
// source and wanted encoding are the same, the input stream itself is answered;
// otherwise a new reader (count 0) over a decode reader for the source. Null for a
// missing or invalid stream, a wanted kind of 0, or an encoding without a reader.
IBasicStream<unsigned char>* CreateCharsetReader(IBasicStream<unsigned char>* stream, int wanted,
                                                 int source, int fallback,
                                                 IErrorContext* errorContext = nullptr);

} // namespace BSE
