#include "streams/invert.h"

namespace BSE {

CInvertDecodeFilter::CInvertDecodeFilter(IBasicStream<unsigned char>* source)
    : CDecodeFilter(source, nullptr) {}

bool CInvertDecodeFilter::IsValid() const {
    return m_pInner && m_pInner->IsValid();
}

std::int64_t CInvertDecodeFilter::GetLength() {
    return m_pInner ? m_pInner->GetLength() : -1;
}

std::size_t CInvertDecodeFilter::OnRead(unsigned char* buffer, std::size_t n) {
    if (!m_pInner)
        return 0;
    const std::ptrdiff_t got = m_pInner->ReadEx(buffer, n);
    if (got <= 0) {
        // A failing source ends this stream with a failure too; the source reported it.
        if (got < 0)
            ReportDecodeError(nullptr);
        return 0;
    }
    for (std::ptrdiff_t i = 0; i < got; ++i)
        buffer[i] = static_cast<unsigned char>(~buffer[i]);
    return static_cast<std::size_t>(got);
}

} // namespace BSE
