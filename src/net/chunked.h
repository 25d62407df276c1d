// The chunked transfer coding of HTTP/1.1: a decoder reading a chunked body from a buffered
// connection reader and an encoder cutting an outgoing body into chunks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/object.h"
#include "net/tcpstream.h"
#include "streams/filter.h"
#include "streams/textstream.h"

namespace BSE {

// Reads size lines straight from the reader's buffer and chunk data through its ReadEx.
// Chunk sizes are hexadecimal digits without sign, bounded by the body limit; trailer
// fields are read and dropped, at most the header-line limit of them.
class CChunkedDecodeFilter : public CDecodeFilter {
public:
    CChunkedDecodeFilter(CTCPInputStream* reader, IErrorContext* errorContext);

    std::size_t GetBlockSize() override { return 8192; }
    // Read with -1 turned into 0.
    std::size_t Read(unsigned char* buffer, std::size_t n) override;
    // The count, 0 at the end of the body, -1 on an error (the last error tells which).
    std::ptrdiff_t ReadEx(unsigned char* buffer, std::size_t n) override;
    bool Reset() override;
    bool SkipToEndOfData() override;

protected:
    ~CChunkedDecodeFilter() override;
    std::size_t OnRead(unsigned char* buffer, std::size_t n) override;

private:
    CObjectPtr<CTCPInputStream> m_pReader;
    std::int64_t m_nLeft = -1; // bytes left in the chunk, -1: a size line is due
    bool m_bFailed = false;
};

// Writes chunks of the given size (the last data chunk may be shorter) and, when closed or
// destroyed, the last chunk and the empty line.
class CChunkedEncodeFilter : public CEncodeFilter {
public:
    CChunkedEncodeFilter(IBasicStream<unsigned char>* inner, std::size_t chunkSize);

protected:
    ~CChunkedEncodeFilter() override;
    std::size_t OnWrite(const unsigned char* data, std::size_t n) override;
    bool OnClose() override;

private:
    bool WriteChunk();
    CTextOutputStream* Text() const { return static_cast<CTextOutputStream*>(m_pInner.Get()); }

    std::vector<unsigned char> m_buffer;
    std::size_t m_nCount = 0;
};

} // namespace BSE
