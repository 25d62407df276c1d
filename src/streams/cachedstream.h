// An input stream with a block cache over an inner stream, so that its data can
// be read again from the start any number of times, also when the inner stream
// cannot be read twice.
//
// The data start where the inner stream stands at construction. What has been
// read is kept in memory up to the CacheMemory limit and in a temporary file
// beyond it.
#pragma once

#include "streams/filter.h"

namespace BSE {

class CCachedInputStream : public CFilter {
public:
    explicit CCachedInputStream(IBasicStream<unsigned char>* inner,
                                IErrorContext* errorContext = nullptr);

    bool IsValid() const override;
    bool IsReReadable() override { return true; }
    // False when the cache could not keep the data read so far.
    bool Reset() override;
    bool Skip(std::int64_t n) override;
    bool Seek(std::int64_t position) override;
    std::size_t Read(unsigned char* buffer, std::size_t n) override;
    std::ptrdiff_t ReadEx(unsigned char* buffer, std::size_t n) override;

protected:
    ~CCachedInputStream() override = default;

private:
    bool Append(const unsigned char* data, std::size_t n);

    CObjectPtr<IBasicStream<unsigned char>> m_pCache;
    std::int64_t m_nCached = 0;
    bool m_bInFile = false;
    bool m_bBroken = false;
    bool m_bSourceEnd = false;
};

} // namespace BSE
