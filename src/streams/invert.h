// A decoder that inverts every bit of its source.
#pragma once

#include "streams/filter.h"

namespace BSE {

// Delivers every byte of the source with all its bits inverted; as long as the
// source. Valid when the source is.
class CInvertDecodeFilter : public CDecodeFilter {
public:
    explicit CInvertDecodeFilter(IBasicStream<unsigned char>* source);

    bool IsValid() const override;
    std::int64_t GetLength() override;

protected:
    ~CInvertDecodeFilter() override = default;
    std::size_t OnRead(unsigned char* buffer, std::size_t n) override;
};

} // namespace BSE
