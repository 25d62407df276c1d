// A stream that reads from a source and records every byte it obtained in a cache stream:
// the inline-image reader decodes through it to keep the encoded bytes the filters read.
#pragma once

#include "base/object.h"
#include "streams/bufferedstream.h"
#include "streams/stream.h"

namespace PDF {

class CCachingReader : public BSE::CObject, public BSE::IBasicStream<unsigned char> {
public:
    CCachingReader(BSE::IBasicStream<unsigned char>* pSource, BSE::IBasicStream<unsigned char>* pCache);

    bool IsValid() const override;
    std::int64_t GetLength() override;
    bool IsReReadable() override { return false; }
    bool Reset() override;
    bool Skip(std::int64_t n) override;
    std::int64_t Tell() override;
    bool Seek(std::int64_t position) override;
    std::size_t GetBlockSize() override;
    std::size_t Read(unsigned char* buffer, std::size_t n) override;
    std::ptrdiff_t ReadEx(unsigned char* buffer, std::size_t n) override;
    std::size_t Write(const unsigned char*, std::size_t) override { return 0; }
    bool IsFile() override { return false; }
    const char* GetName() override { return nullptr; }
    IStreamBase<unsigned char>* Clone() override { return nullptr; }

protected:
    ~CCachingReader() override = default;

private:
    BSE::CObjectPtr<BSE::IBasicStream<unsigned char>> m_pSource;
    BSE::CObjectPtr<BSE::IBasicStream<unsigned char>> m_pCache;
};

// The bytes of a buffered input from its current position on, of unknown length: reading
// advances the input; skipping to the end does nothing and answers false.
class CInputWindow : public BSE::CObject, public BSE::IBasicStream<unsigned char> {
public:
    // With bBeforeEnd a read hands out no byte at or past a place where an inline image's data
    // may end (the white space before an "EI", or the "EI"): there, and where the buffered
    // input cannot show enough of what follows, one byte a read. Decoders that read ahead then
    // take no byte past their data's end, while the data between such places comes in blocks.
    CInputWindow(BSE::CBufferedInputStream* pInput, bool bBeforeEnd);

    bool IsValid() const override { return m_pInput && m_pInput->IsValid(); }
    std::int64_t GetLength() override { return -1; }
    bool IsReReadable() override { return false; }
    bool Reset() override { return m_nPosition == 0; }
    bool Skip(std::int64_t n) override;
    std::int64_t Tell() override { return m_nPosition; }
    bool Seek(std::int64_t position) override { return position == m_nPosition; }
    std::size_t GetBlockSize() override { return 4096; }
    std::size_t Read(unsigned char* buffer, std::size_t n) override;
    std::ptrdiff_t ReadEx(unsigned char* buffer, std::size_t n) override {
        return static_cast<std::ptrdiff_t>(Read(buffer, n));
    }
    std::size_t Write(const unsigned char*, std::size_t) override { return 0; }
    bool IsFile() override { return false; }
    const char* GetName() override { return nullptr; }
    IStreamBase<unsigned char>* Clone() override { return nullptr; }

protected:
    ~CInputWindow() override = default;

private:
    // How many of the next n bytes a read may hand out (bBeforeEnd): at least 1. Looks at no
    // more than n + 1 bytes.
    std::size_t BytesBeforeEnd(std::size_t n);

    BSE::CObjectPtr<BSE::CBufferedInputStream> m_pInput;
    std::int64_t m_nPosition = 0;
    bool m_bBeforeEnd;
};

} // namespace PDF
