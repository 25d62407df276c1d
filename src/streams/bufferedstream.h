// Buffered reading and writing over another byte stream.
//
// Both classes open their window to the scanners and writers that work on it
// directly: a reader takes bytes inline while m_pCur < m_pBuffer + m_nLength and
// calls Refill when the window is used up; a writer stores bytes inline while
// m_pWrite < m_pBuffer + m_nCapacity and calls Flush when the buffer is full.
//
// ReadUInt16/ReadUInt32 and WriteUInt32 are members taking the value and using
// the stream's byte-order flag; the free functions of the same names take the
// stream (null gives -1 / false) and call the members.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>

#include "base/object.h"
#include "streams/stream.h"

namespace BSE {

class CBufferedInputStream : public CObject, public IBasicStream<unsigned char> {
public:
    // The buffer has the inner stream's block size unless that is the default 8192;
    // then it has the requested size (8192 when 0 is requested).
    CBufferedInputStream(IBasicStream<unsigned char>* inner, bool bigEndian = false,
                         std::size_t requestedSize = kDefaultBlockSize);
    ~CBufferedInputStream() override;
    CBufferedInputStream(const CBufferedInputStream&) = delete;
    CBufferedInputStream& operator=(const CBufferedInputStream&) = delete;

    bool IsValid() const override;
    std::int64_t GetLength() override;
    bool IsReReadable() override;
    bool Reset() override;
    bool Skip(std::int64_t n) override;
    // The window position plus the offset of the current byte.
    std::int64_t Tell() override;
    // -1 means the end of the input, other negative positions count back from the
    // length. False when the position cannot be reached.
    bool Seek(std::int64_t position) override;
    std::size_t GetBlockSize() override { return m_nCapacity; }
    std::size_t Read(unsigned char* buffer, std::size_t n) override;
    std::ptrdiff_t ReadEx(unsigned char* buffer, std::size_t n) override;
    bool IsFile() override;
    const char* GetName() override;

    // Loads the next window after the current one. False at the end of the input
    // or on an error; then the end flag is set and stays set until Reset or Seek.
    // After true at least one byte is available.
    virtual bool Refill();

    // The next byte, or -1 when no byte is left.
    int ReadByte() {
        if (m_pCur < m_pBuffer + m_nLength || Refill())
            return *m_pCur++;
        return -1;
    }
    // The next byte without taking it, or -1.
    int PeekByte() {
        if (m_pCur < m_pBuffer + m_nLength || Refill())
            return *m_pCur;
        return -1;
    }
    // Two or four bytes in the stream's byte order; -1 at the end of the data.
    int ReadUInt16();
    std::int64_t ReadUInt32();

    // Reads the current line: stores at most size - 1 of its bytes (the rest of the
    // line is consumed and dropped), consumes one line end (CR, LF or CR LF),
    // terminates the text with a zero and answers the count stored. At the end of
    // the input it stops there.
    std::size_t ReadLine(char* buffer, std::size_t size);

    // Forgets the window (position -1, empty): the next read loads from the inner
    // stream at its current position. Used after someone else moved or wrote it.
    void DiscardWindow();

    IBasicStream<unsigned char>* GetInnerStream() const { return m_pInner.Get(); }
    bool IsEndOfData() const { return m_bEndOfData; }

    // The window, open to scanners that work on it directly.
    unsigned char* m_pCur = nullptr;    // the current byte
    unsigned char* m_pBuffer = nullptr; // the window start
    std::size_t m_nLength = 0;          // the filled length of the window
    std::int64_t m_nPosition = 0;       // the window's position in the inner stream, -1 unknown
    bool m_bEndOfData = false;          // set when a refill found no more data
    bool m_bBigEndian = false;          // order of multi-byte reads

protected:
    CObjectPtr<IBasicStream<unsigned char>> m_pInner;
    std::size_t m_nCapacity = 0;
};

class CBufferedOutputStream : public CObject, public IBasicStream<unsigned char> {
public:
    // The buffer has the inner stream's block size (8192 without inner stream).
    // bigEndian: multi-byte writes put the most significant byte first.
    CBufferedOutputStream(IBasicStream<unsigned char>* inner, bool bigEndian = false);
    // Flushes through the base flush; a class overriding Flush flushes in its own destructor.
    ~CBufferedOutputStream() override;
    CBufferedOutputStream(const CBufferedOutputStream&) = delete;
    CBufferedOutputStream& operator=(const CBufferedOutputStream&) = delete;

    bool IsValid() const override;
    // The inner stream's length, or the end of the buffered data when that is further.
    std::int64_t GetLength() override;
    bool Reset() override;
    // The logical output position.
    std::int64_t Tell() override;
    // Within the buffered window only the write pointer moves; otherwise the buffer
    // is flushed and the inner stream positioned.
    bool Seek(std::int64_t position) override;
    std::size_t GetBlockSize() override { return m_nCapacity; }
    std::size_t Read(unsigned char* buffer, std::size_t n) override;
    std::ptrdiff_t ReadEx(unsigned char* buffer, std::size_t n) override;
    std::size_t Write(const unsigned char* data, std::size_t n) override;
    bool IsFile() override;
    const char* GetName() override;

    // Writes the buffer to the inner stream at the tracked position; false when the
    // inner stream refuses the data (the stream is then no longer valid).
    virtual bool Flush();

    // Puts one byte; false when a needed flush fails.
    bool WriteByte(unsigned char b) {
        if (m_pWrite >= m_pBuffer + m_nCapacity && !Flush())
            return false;
        *m_pWrite++ = b;
        return true;
    }
    // Writes a zero-terminated text; true also for a null text.
    bool WriteString(const char* text);
    // Four bytes in the stream's byte order.
    bool WriteUInt32(std::uint32_t value);
    // printf-style formatted 8-bit text.
    bool WriteFormatV(const char* format, va_list args);

    IBasicStream<unsigned char>* GetInnerStream() const { return m_pInner.Get(); }

    // The buffer, open to writers that work on it directly.
    unsigned char* m_pWrite = nullptr;  // the write pointer
    unsigned char* m_pBuffer = nullptr; // the buffer start
    std::size_t m_nCapacity = 0;        // the buffer size
    bool m_bBigEndian = false;          // order of multi-byte writes

protected:
    // The buffered bytes: up to the write pointer or the furthest byte written
    // before a seek back inside the buffer, whichever is further.
    std::size_t BufferedCount() const;
    bool MarkFailed();

    CObjectPtr<IBasicStream<unsigned char>> m_pInner;
    std::int64_t m_nPosition = 0;        // the inner position of the buffer start, -1 unknown
    unsigned char* m_pHigh = nullptr;    // furthest byte written before a seek back
    bool m_bFailed = false;
};

// Thin wrappers taking the stream; a null stream gives -1 / false.
int ReadUInt16(CBufferedInputStream* stream);
std::int64_t ReadUInt32(CBufferedInputStream* stream);
bool WriteUInt32(CBufferedOutputStream* stream, std::uint32_t value);

} // namespace BSE
