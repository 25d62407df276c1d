// Text streams: a text writer and a text reader over byte streams.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/object.h"
#include "base/string.h"
#include "streams/encoding.h"
#include "streams/stream.h"

namespace BSE {

// A text writer over a byte stream (held by a counted reference).
//
// Encodings: 1 the current locale's multibyte encoding, 2 UTF-8, 3 UTF-16
// little-endian, 5 written like 1; any other code traces "Encoding not
// supported." and writes UTF-16 little-endian. With the byte-order-mark flag a
// UTF-8 stream starts with EF BB BF and a UTF-16 one with FF FE; the locale's
// encoding writes none. (Encoding 1 converts through the locale, so in a
// single-byte locale each character is its one byte.)
//
// Line ends: 1 CR LF, 2 LF, 3 CR (any other value: LF); a line feed in written
// text, UTF-16 or 8-bit, is written as the line-end mode says. Bytes written
// through the stream interface pass unchanged.
//
// 8-bit text (Printf formats and their "%s" arguments) is written byte for byte in
// the 8-bit encodings; in UTF-16 each byte becomes one unit. A character the
// locale's encoding cannot represent is written as '?'.
//
// Output is buffered: it reaches the byte stream when the buffer fills, on Flush,
// and at the latest when the text stream is destroyed (its last reference).
class CTextOutputStream : public CObject, public IBasicStream<unsigned char> {
public:
    enum ELineEnd { eLineEndCRLF = 1, eLineEndLF = 2, eLineEndCR = 3 };

    CTextOutputStream(IBasicStream<unsigned char>* stream, int encoding = eEncodingUtf8,
                      bool byteOrderMark = false, int lineEnd = eLineEndLF);
    CTextOutputStream(const CTextOutputStream&) = delete;
    CTextOutputStream& operator=(const CTextOutputStream&) = delete;

    // The byte stream's validity (false without one).
    bool IsValid() const override;
    // The byte stream's position plus what is buffered, or -1.
    std::int64_t Tell() override;
    bool Reset() override { return false; }
    // A writing stream delivers nothing.
    std::size_t Read(unsigned char*, std::size_t) override { return 0; }
    // Bytes pass unchanged (through the buffer); the count taken, 0 without a valid stream.
    std::size_t Write(const unsigned char* data, std::size_t n) override;

    // Writes the buffered bytes to the byte stream; false when it refused them
    // (they are dropped then).
    bool Flush();

    // UTF-16 text through the encoding (length kZeroTerminated: up to the
    // terminator). False when a write failed or without a valid stream.
    bool WriteText(const unsigned short* text, std::size_t length = kZeroTerminated);
    // 8-bit text, as described above.
    bool WriteText(const char* text, std::size_t length = kZeroTerminated);

    // printf-style output of an 8-bit format: "%d", "%i", "%u", "%x", "%X", "%o",
    // "%c" (one byte), "%e", "%g", "%p" as in C (with flags, width, precision and
    // length modifiers), "%s" an 8-bit text, "%S" a UTF-16 text, "%f" a real in the
    // shortest decimal form with at most 14 significant digits (with a precision:
    // at most that many decimals), "%%". A null text writes nothing. False when a
    // write failed, for an unknown conversion (the output stops there) or a null
    // format.
    bool Printf(const char* format, ...);
    bool PrintfV(const char* format, va_list args);
    // The same on a text stream that may be null (null writes nothing: false).
    static bool Printf(CTextOutputStream* stream, const char* format, ...);

    // printf-style output of a UTF-16 format through the base layer's formatter
    // (VSPrintfU16: "%s" a UTF-16 text, "%S" an 8-bit text, ...), in the stream's
    // encoding. False when a write failed or the format was refused.
    bool WriteFormat(const unsigned short* format, ...);
    bool WriteFormatV(const unsigned short* format, va_list args);
    static bool WriteFormatV(CTextOutputStream* stream, const unsigned short* format,
                             va_list args);

    // The encoding code given (3 after an unsupported one) and the line-end mode.
    int GetEncoding() const { return m_nEncoding; }
    int GetLineEnd() const { return m_nLineEnd; }
    IBasicStream<unsigned char>* GetStream() const { return m_pStream.Get(); }

protected:
    ~CTextOutputStream() override;

private:
    // Appends to the buffer and flushes it when it is full.
    bool PutText(const unsigned short* text, std::size_t n);
    bool PutBytes(const char* text, std::size_t n);
    bool PutNewLine();
    bool FlushIfFull();
    bool PutPadding(std::size_t count, char fill);

    CObjectPtr<IBasicStream<unsigned char>> m_pStream;
    int m_nEncoding;
    int m_nOutputCode; // the code for AppendEncodedText
    int m_nLineEnd;
    std::vector<unsigned char> m_buffer;
};

// A text reader over a byte stream (held by a counted reference). It reads ahead
// on construction (up to the limit, 8192 bytes by default); a byte-order mark at
// the start selects UTF-8 or UTF-16 of either byte order and is skipped. Without
// one the encoding given is read: 0 means UTF-8, and so does a code of a kind
// without a reader. The two flags are reserved (callers pass 0).
//
// Characters are delivered as UTF-16 code units: a character outside the basic
// plane as two successive units. Malformed input reads as U+FFFD.
class CTextInputStream : public CObject {
public:
    // The longest line ReadLine keeps, in units; the rest of a longer line is dropped.
    static constexpr std::size_t kMaxLineLength = 1 << 20;
    // The most units ReadAll reads by default.
    static constexpr std::size_t kMaxTextLength = 1 << 26;

    CTextInputStream(IBasicStream<unsigned char>* stream, int encoding = 0, int flags1 = 0,
                     int flags2 = 0, std::size_t limit = 8192);
    CTextInputStream(const CTextInputStream&) = delete;
    CTextInputStream& operator=(const CTextInputStream&) = delete;

    // True over a valid byte stream.
    bool IsValid() const override;
    // The encoding being read (after the byte-order mark was looked at).
    int GetEncoding() const { return m_nEncoding; }

    // The next UTF-16 code unit, or -1 at the end.
    int ReadChar();
    // The next line without its line end (CR LF, LF or CR), zero-terminated and
    // valid until the next read; null at the end. length receives its units.
    const unsigned short* ReadLine(std::size_t* length = nullptr);
    // True when the last line read was longer than kMaxLineLength and was cut.
    bool IsLineCut() const { return m_bLineCut; }
    // Appends the rest of the text to text; false (with what was read appended) when
    // it holds more than maxLength units or the stream is not valid.
    bool ReadAll(CBasicString<unsigned short>& text, std::size_t maxLength = kMaxTextLength);

protected:
    ~CTextInputStream() override = default;

private:
    int PeekChar();
    bool FillChars();

    CObjectPtr<IBasicStream<unsigned char>> m_pStream;
    CObjectPtr<CCharsetDecodeReader<unsigned char>> m_pDecoder;
    int m_nEncoding = eEncodingUtf8;
    wchar_t m_chars[1024];
    std::size_t m_nCharPos = 0;
    std::size_t m_nCharEnd = 0;
    int m_nPendingUnit = -1; // the low surrogate of a split character
    bool m_bEnded = false;
    CBasicString<unsigned short> m_line;
    bool m_bLineCut = false;
};

} // namespace BSE
