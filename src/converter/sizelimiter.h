// An output stream wrapper that refuses every write that would make the output longer than a
// limit and remembers that it did (the conversion then stops and ends with the abort for the
// limit); every other operation passes through. It never throws: the encoders write their rest
// into it from their destructors.
#pragma once

#include <cstdint>

#include "base/object.h"
#include "streams/stream.h"

namespace PDF {

class CFileSizeLimiter : public BSE::CObject, public BSE::IBasicStream<unsigned char> {
public:
    CFileSizeLimiter(BSE::IBasicStream<unsigned char>* pStream, int64_t nLimit);
    CFileSizeLimiter(const CFileSizeLimiter&) = delete;
    CFileSizeLimiter& operator=(const CFileSizeLimiter&) = delete;

    bool IsValid() const override { return m_pStream && m_pStream->IsValid(); }
    int64_t GetLength() override { return m_pStream ? m_pStream->GetLength() : 0; }
    bool IsReReadable() override { return m_pStream ? m_pStream->IsReReadable() : false; }
    bool Reset() override;
    bool Skip(int64_t n) override;
    int64_t Tell() override { return m_pStream ? m_pStream->Tell() : 0; }
    bool Seek(int64_t nPosition) override;
    size_t GetBlockSize() override { return m_pStream ? m_pStream->GetBlockSize() : 1; }
    size_t Read(unsigned char* pBuffer, size_t n) override;
    // Writes nothing and answers 0 when the write would end beyond the limit; the limit then
    // counts as reached for good, also when later writes fit.
    size_t Write(const unsigned char* pData, size_t n) override;
    bool IsFile() override { return m_pStream ? m_pStream->IsFile() : false; }
    const char* GetName() override { return m_pStream ? m_pStream->GetName() : nullptr; }
    BSE::IStreamBase<unsigned char>* Clone() override { return m_pStream ? m_pStream->Clone() : nullptr; }

    BSE::IBasicStream<unsigned char>* GetStream() const { return m_pStream.Get(); }
    int64_t GetLimit() const { return m_nLimit; }
    bool HasReachedLimit() const { return m_bLimitReached; }

protected:
    ~CFileSizeLimiter() override = default;

private:
    BSE::CObjectPtr<BSE::IBasicStream<unsigned char>> m_pStream;
    bool m_bPositionKnown = false;
    int64_t m_nPosition = 0;
    int64_t m_nLimit;
    bool m_bLimitReached = false;
};

// Whether a write into the output (an output file stream, also under a limiter) failed: the
// data is lost, so the conversion stops, ends with 2 and says nothing more (what it would say
// next would come from the missing data); the output file's owner reports the failure with the
// system's reason.
bool OutputWriteFailed(BSE::IBasicStream<unsigned char>* pOutput);

// Whether the output is a size limiter that refused a write.
bool OutputLimitReached(BSE::IBasicStream<unsigned char>* pOutput);

// Whether data meant for the output is lost: a failed write or a reached size limit. Either stops
// the copy, and nothing is said about the input after it.
bool OutputLost(BSE::IBasicStream<unsigned char>* pOutput);

} // namespace PDF
