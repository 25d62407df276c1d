// The filter framework: streams over an inner stream.
//
// One filter is one small class:
// - A decoder derives CBufferedDecodeFilter, reads its input through m_pInput (a
//   buffered reader over the inner stream) and implements DecodeMore, which
//   appends at least one decoded byte to the output buffer (PutByte, PutBytes,
//   ReserveOutput/CommitOutput) or answers false at the end of the data. A
//   decoder that can decode straight into the caller's buffer implements OnRead
//   instead. The base keeps the position and the end flag.
// - An encoder derives CBufferedEncodeFilter (or CEncodeFilter), implements
//   OnWrite, which takes data and pushes encoded bytes to m_pOutput (a buffered
//   writer over the inner stream), and OnClose, which writes the rest. The data is
//   complete once Close has run; every encoder whose OnClose does work calls
//   Close() from its own destructor, so that releasing the encoder finishes it.
// - A decoder that finds an error reports it with ReportDecodeError: the error
//   goes to the filter's error context, and the stream ends with what was decoded
//   so far (ReadEx then answers -1).
//
// The virtual operations follow the stream interface (Reset before Skip); the
// filters' own hooks come after the interface's operations.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/object.h"
#include "streams/bufferedstream.h"
#include "streams/stream.h"

namespace BSE {

class IErrorContext;
class IError;

// A stream of TOut units over an inner stream of TIn units: holds the inner
// stream (a counted reference), the position, the length (the inner stream's
// length at construction, -1 when unknown) and the error context (not counted).
// Validity is the inner stream's validity.
template <class TOut, class TIn> class CBasicFilter : public CObject, public IBasicStream<TOut> {
public:
    CBasicFilter(IBasicStream<TIn>* inner, IErrorContext* errorContext)
        : m_pInner(inner), m_pErrorContext(errorContext) {
        m_nLength = m_pInner ? m_pInner->GetLength() : -1;
    }
    CBasicFilter(const CBasicFilter&) = delete;
    CBasicFilter& operator=(const CBasicFilter&) = delete;

    bool IsValid() const override { return m_pInner && m_pInner->IsValid(); }
    std::int64_t GetLength() override { return m_nLength; }
    bool Reset() override {
        m_nPosition = 0;
        return true;
    }
    // n forward, -1 to the length (false when the length is unknown).
    bool Skip(std::int64_t n) override {
        if (n < 0) {
            if (m_nLength < 0)
                return false;
            m_nPosition = m_nLength;
            return true;
        }
        m_nPosition += n;
        return true;
    }
    std::int64_t Tell() override { return m_nPosition; }
    // Within 0 and the length; a negative position counts from the end.
    bool Seek(std::int64_t position) override {
        if (position < 0) {
            if (m_nLength < 0 || position < -m_nLength)
                return false;
            position += m_nLength;
        }
        if (m_nLength >= 0 && position > m_nLength)
            return false;
        m_nPosition = position;
        return true;
    }
    std::size_t GetBlockSize() override { return m_pInner ? m_pInner->GetBlockSize() : 1; }

    IBasicStream<TIn>* GetInnerStream() const { return m_pInner.Get(); }
    IErrorContext* GetErrorContext() const {
        return IsNull(m_pErrorContext) ? nullptr : m_pErrorContext;
    }

protected:
    ~CBasicFilter() override = default;

    CObjectPtr<IBasicStream<TIn>> m_pInner;
    std::int64_t m_nPosition = 0;
    std::int64_t m_nLength = -1;
    IErrorContext* m_pErrorContext;
};

class CFilter : public CBasicFilter<unsigned char, unsigned char> {
public:
    CFilter(IBasicStream<unsigned char>* inner, IErrorContext* errorContext)
        : CBasicFilter(inner, errorContext) {}

protected:
    ~CFilter() override = default;
};

// A stream that passes everything to an inner stream (or nothing, without one),
// with a name of its own. Skip, Seek and Reset only move its own counter.
class CDelegateFilter : public CFilter {
public:
    CDelegateFilter(IBasicStream<unsigned char>* inner, const char* name);

    bool IsValid() const override;
    std::int64_t GetLength() override;
    bool IsReReadable() override;
    bool Reset() override;
    bool Skip(std::int64_t n) override;
    std::int64_t Tell() override;
    bool Seek(std::int64_t position) override;
    std::size_t GetBlockSize() override;
    std::size_t Read(unsigned char* buffer, std::size_t n) override;
    std::ptrdiff_t ReadEx(unsigned char* buffer, std::size_t n) override;
    std::size_t Write(const unsigned char* data, std::size_t n) override;
    bool IsFile() override;
    // The name given at construction, else the inner stream's.
    const char* GetName() override;
    IStreamBase<unsigned char>* Clone() override;

protected:
    ~CDelegateFilter() override = default;

    std::string m_name;
    bool m_bHasName = false;
};

// The read-side filter base. It can also be made without inner stream and error
// context, for generators that produce their data themselves.
class CDecodeFilter : public CFilter {
public:
    CDecodeFilter(IBasicStream<unsigned char>* inner = nullptr,
                  IErrorContext* errorContext = nullptr);

    bool IsValid() const override;
    // m_nLength, which is -1 unless a subclass knows the length.
    std::int64_t GetLength() override { return m_nLength; }
    // As the inner stream (a generator without one: true): decoding again from the start
    // reads the inner stream again.
    bool IsReReadable() override { return m_pInner.IsNull() || m_pInner->IsReReadable(); }
    // Clears the end flag, sets the position to 0 and resets the inner stream.
    bool Reset() override;
    // Reads and drops n bytes through Read; -1 calls SkipToEndOfData.
    bool Skip(std::int64_t n) override;
    // False for a position below 0; resets first when the position lies behind.
    bool Seek(std::int64_t position) override;
    // Serves OnRead and keeps the position and the end flag.
    std::size_t Read(unsigned char* buffer, std::size_t n) override;
    // As Read, but -1 once the data ended because of an error.
    std::ptrdiff_t ReadEx(unsigned char* buffer, std::size_t n) override;
    // Refused: traces "Writing to input stream." and answers 0.
    std::size_t Write(const unsigned char* data, std::size_t n) override;

    // Reads to the end of the data; true by default.
    virtual bool SkipToEndOfData();

    bool IsEndOfData() const { return m_bEndOfData; }
    bool HasDecodeError() const { return m_bDecodeError; }
    // Decoded bytes that a read hands out without reading more of the inner stream (0: none, or
    // not known).
    virtual std::size_t GetReadyBytes() const { return 0; }

protected:
    ~CDecodeFilter() override = default;

    // The codec read: up to n decoded bytes into the buffer; 0 at the end of the
    // data or after an error.
    virtual std::size_t OnRead(unsigned char* buffer, std::size_t n) = 0;

    // Reports the error (which is consumed) to the error context; the data end once the
    // bytes decoded before it are delivered.
    void ReportDecodeError(IError* error);

    bool m_bEndOfData = false;
    bool m_bDecodeError = false;
};

// The decode-filter base over an inner stream read through a buffered reader.
class CBufferedDecodeFilter : public CDecodeFilter {
public:
    CBufferedDecodeFilter(IBasicStream<unsigned char>* inner, IErrorContext* errorContext);

    // The buffered reader's validity (false without one).
    bool IsValid() const override;
    // Clears the end flag, sets the position to 0, empties the output buffer and
    // resets the reader; subclasses reset their decoder state in OnReset.
    bool Reset() override;
    // The reader's block size (1 without a reader).
    std::size_t GetBlockSize() override;
    // Reads through Read until the end, then skips the reader to its end.
    bool SkipToEndOfData() override;
    // What the output buffer holds.
    std::size_t GetReadyBytes() const override { return PendingOutput(); }

    CBufferedInputStream* GetInput() const { return m_pInput.Get(); }

protected:
    ~CBufferedDecodeFilter() override = default;

    // Serves the output buffer, calling DecodeMore whenever it is empty.
    std::size_t OnRead(unsigned char* buffer, std::size_t n) override;
    // Decode some more: append at least one byte to the output buffer, or answer
    // false at the end of the data (bytes appended before are still delivered).
    virtual bool DecodeMore() { return false; }
    // Called by Reset after the reader was reset: back to the decoder's first state.
    virtual bool OnReset() { return true; }
    // Ends the data for DecodeMore: a pending error code (0: none) is reported once and
    // cleared; answers false, which DecodeMore passes on.
    bool EndWithPendingError(std::uint32_t& pendingError);

    // The output buffer.
    void PutByte(unsigned char b) {
        if (m_nOutEnd == m_out.size())
            GrowOutput(1);
        m_out[m_nOutEnd++] = b;
    }
    void PutBytes(const unsigned char* data, std::size_t n);
    // Room for n bytes at the end of the output; CommitOutput(k) adds k of them.
    unsigned char* ReserveOutput(std::size_t n);
    void CommitOutput(std::size_t n) { m_nOutEnd += n; }
    std::size_t PendingOutput() const { return m_nOutEnd - m_nOutStart; }

    CObjectPtr<CBufferedInputStream> m_pInput;

private:
    void GrowOutput(std::size_t n);

    std::vector<unsigned char> m_out;
    std::size_t m_nOutStart = 0;
    std::size_t m_nOutEnd = 0;
};

// The write-side filter base. Reading is refused; the position counts the bytes
// taken; the length is -1; the end flag is set once the filter is closed.
class CEncodeFilter : public CFilter {
public:
    CEncodeFilter(IBasicStream<unsigned char>* output, IErrorContext* errorContext);

    bool IsReReadable() override { return false; }
    bool Reset() override { return false; }
    bool Skip(std::int64_t) override { return false; }
    bool Seek(std::int64_t) override { return false; }
    // Refused: traces "Reading from output stream." and answers 0 (ReadEx -1).
    std::size_t Read(unsigned char* buffer, std::size_t n) override;
    std::ptrdiff_t ReadEx(unsigned char* buffer, std::size_t n) override;
    // Serves OnWrite and keeps the position; 0 once the filter is closed or when
    // it is not valid.
    std::size_t Write(const unsigned char* data, std::size_t n) override;

    // Finishes the encoded data (OnClose) once; later writes are refused. An
    // invalid encoder is closed without OnClose, and the answer is false.
    bool Close();
    bool IsClosed() const { return m_bEndOfData; }

protected:
    ~CEncodeFilter() override = default;

    // Takes up to n bytes and answers the count taken (0 on an error).
    virtual std::size_t OnWrite(const unsigned char* data, std::size_t n) = 0;
    // Writes what is left to the inner stream.
    virtual bool OnClose() { return true; }

    bool m_bEndOfData = false;
};

// The encode-filter base that writes through a buffered writer over the inner
// stream; the writer is flushed when the filter is closed and when it is destroyed.
class CBufferedEncodeFilter : public CEncodeFilter {
public:
    CBufferedEncodeFilter(IBasicStream<unsigned char>* output, IErrorContext* errorContext,
                          bool bigEndian = false);

    bool IsValid() const override;

    CBufferedOutputStream* GetOutput() const { return m_pOutput.Get(); }

protected:
    ~CBufferedEncodeFilter() override;

    // Flushes the writer; an encoder's OnClose writes its rest, then calls this.
    bool OnClose() override;

    CObjectPtr<CBufferedOutputStream> m_pOutput;
};

} // namespace BSE
