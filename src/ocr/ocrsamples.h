// A read-only stream over the samples of an OCR image: bytes per row times height bytes from
// the start of the sample array. It does not own the samples.
#pragma once

#include "base/object.h"
#include "ocr/ocrengine.h"
#include "streams/stream.h"

namespace TIFF {

class COcrImageSamplesStream : public BSE::CObject, public BSE::IBasicStream<unsigned char> {
public:
    explicit COcrImageSamplesStream(const COCRImage& image);

    bool IsValid() const override { return m_pStart != nullptr; }
    std::int64_t GetLength() override { return m_pEnd - m_pStart; }
    bool IsReReadable() override { return true; }
    bool Reset() override;
    // n = -1 goes to the end; positions stay between start and end.
    bool Skip(std::int64_t n) override;
    std::int64_t Tell() override { return m_pPos - m_pStart; }
    // A negative position counts from the end.
    bool Seek(std::int64_t position) override;
    std::size_t GetBlockSize() override { return 8192; }
    std::size_t Read(unsigned char* buffer, std::size_t n) override;
    // As Read: the whole-read helpers of the stream interface read through it.
    std::ptrdiff_t ReadEx(unsigned char* buffer, std::size_t n) override {
        return static_cast<std::ptrdiff_t>(Read(buffer, n));
    }
    std::size_t Write(const unsigned char*, std::size_t) override { return 0; }
    bool IsFile() override { return false; }
    const char* GetName() override { return nullptr; }

private:
    void MoveTo(std::int64_t offset);

    const unsigned char* m_pStart;
    const unsigned char* m_pPos;
    const unsigned char* m_pEnd;
};

} // namespace TIFF
