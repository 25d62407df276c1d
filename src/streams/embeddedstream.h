// A window onto an inner stream, read as a stream of its own.
//
// The window starts at an offset of the inner stream; its length is clamped to
// what the inner stream holds from the offset on, and 0 (or a negative length)
// reaches to the inner stream's end, which may be unknown. Reading positions the
// inner stream at the window's offset plus the position (only when it stands
// elsewhere), so a window over a shared input advances that input. Writing
// appends at the inner stream's current position and extends the window.
#pragma once

#include "streams/filter.h"

namespace BSE {

class CEmbeddedStream : public CFilter {
public:
    CEmbeddedStream(IBasicStream<unsigned char>* inner, std::int64_t offset, std::int64_t length);

    bool IsReReadable() override;
    // To the window's end; with an unknown length nothing happens and the answer is false.
    bool Skip(std::int64_t n) override;
    std::size_t Read(unsigned char* buffer, std::size_t n) override;
    std::ptrdiff_t ReadEx(unsigned char* buffer, std::size_t n) override;
    std::size_t Write(const unsigned char* data, std::size_t n) override;

    std::int64_t GetOffset() const { return m_nOffset; }

protected:
    ~CEmbeddedStream() override = default;

private:
    std::int64_t m_nOffset;
};

} // namespace BSE
