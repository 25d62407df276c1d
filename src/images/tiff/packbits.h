// PackBits (TIFF Compression 32773): the byte-oriented run-length scheme of TIFF 6.0.
// Header n: 0..127 copy the next n + 1 bytes; 129..255 repeat the next byte 257 - n
// times; 128 does nothing.
#pragma once

#include <cstdint>

#include "streams/filter.h"

namespace TIFF {

// Missing bytes inside a run read as 0xFF; the end of the source ends the output.
class CPackBitsDecodeFilter : public BSE::CBufferedDecodeFilter {
public:
    explicit CPackBitsDecodeFilter(BSE::IBasicStream<unsigned char>* pSource,
                                   BSE::IErrorContext* pErrorContext = nullptr);

protected:
    ~CPackBitsDecodeFilter() override = default;
    std::size_t OnRead(unsigned char* buffer, std::size_t n) override;
    bool OnReset() override;

private:
    int m_nHeader = 0;
    int m_nCount = 0;
    unsigned char m_nRunByte = 0;
};

// Encodes each whole row of nRowSize bytes on its own; bytes after the last whole row of
// a write are not taken. A row that cannot be written completely ends the write.
class CPackBitsEncodeFilter : public BSE::CBufferedEncodeFilter {
public:
    CPackBitsEncodeFilter(BSE::IBasicStream<unsigned char>* pDestination, std::uint64_t nRowSize,
                          BSE::IErrorContext* pErrorContext = nullptr);
    std::size_t GetBlockSize() override;

protected:
    ~CPackBitsEncodeFilter() override;
    std::size_t OnWrite(const unsigned char* data, std::size_t n) override;

private:
    bool EncodeRow(const unsigned char* row);
    bool Emit(const unsigned char* run, int length, bool literal);

    std::uint64_t m_nRowSize;
};

} // namespace TIFF
