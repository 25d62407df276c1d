/*
 * Decodes and encodes PackBits data as stream filters. The decoder is a small state machine whose
 * current header, remaining count and repeat byte outlive a read, so a run may be split over
 * several reads. The encoder works row by row: OnWrite hands whole rows to EncodeRow, which
 * collects up to 128 bytes and passes each finished run to Emit. No run crosses a row boundary.
 */
#include "images/tiff/packbits.h"

#include <algorithm>

namespace TIFF {

CPackBitsDecodeFilter::CPackBitsDecodeFilter(BSE::IBasicStream<unsigned char>* pSource,
                                             BSE::IErrorContext* pErrorContext)
    : BSE::CBufferedDecodeFilter(pSource, pErrorContext) {}

bool CPackBitsDecodeFilter::OnReset() {
    // Header 0 with count 0 makes the next read fetch a header; it also clears the -1 left by the
    // end of the source.
    m_nHeader = 0;
    m_nCount = 0;
    m_nRunByte = 0;
    return true;
}

std::size_t CPackBitsDecodeFilter::OnRead(unsigned char* buffer, std::size_t n) {
    if (buffer == nullptr || n == 0)
        return 0;
    BSE::CBufferedInputStream* in = m_pInput.Get();
    std::size_t done = 0;
    while (done < n) {
        if (m_nCount > 0) {
            if (m_nHeader <= 127) {
                const int b = in->ReadByte();
                buffer[done++] = static_cast<unsigned char>(b < 0 ? 0xFF : b);
            } else {
                buffer[done++] = m_nRunByte;
            }
            --m_nCount;
            continue;
        }
        // A negative header stays set, so later reads deliver nothing until OnReset.
        if (m_nHeader < 0 || in == nullptr)
            break;
        m_nHeader = in->ReadByte();
        if (m_nHeader < 0)
            break;
        if (m_nHeader <= 127) {
            m_nCount = m_nHeader + 1;
        } else if (m_nHeader > 128) {
            const int b = in->ReadByte();
            m_nRunByte = static_cast<unsigned char>(b < 0 ? 0xFF : b);
            // Header 255 gives 2 repeats, 129 gives 128. Header 128 enters neither branch, and the
            // loop fetches the next header.
            m_nCount = 257 - m_nHeader;
        }
    }
    return done;
}

CPackBitsEncodeFilter::CPackBitsEncodeFilter(BSE::IBasicStream<unsigned char>* pDestination,
                                             std::uint64_t nRowSize, BSE::IErrorContext* pErrorContext)
    : BSE::CBufferedEncodeFilter(pDestination, pErrorContext), m_nRowSize(nRowSize) {}

CPackBitsEncodeFilter::~CPackBitsEncodeFilter() {
    // Close is called here because virtual calls no longer reach this class's OnWrite once the
    // base destructor runs.
    Close();
}

std::size_t CPackBitsEncodeFilter::GetBlockSize() {
    if (m_nRowSize == 0)
        return 8192;
    // The largest multiple of the row size within 8192, but at least one row: 3000 gives 6000,
    // 10000 gives 10000.
    return static_cast<std::size_t>(m_nRowSize * std::max<std::uint64_t>(1, 8192 / m_nRowSize));
}

bool CPackBitsEncodeFilter::Emit(const unsigned char* run, int length, bool literal) {
    BSE::CBufferedOutputStream* out = m_pOutput.Get();
    if (out == nullptr || length <= 0)
        return out != nullptr;
    // A single byte goes out as a literal with header 0, since a repeat header stands for at least
    // 2.
    if (literal || length == 1) {
        if (!out->WriteByte(static_cast<unsigned char>(length - 1)))
            return false;
        for (int i = 0; i < length; ++i)
            if (!out->WriteByte(run[i]))
                return false;
        return true;
    }
    return out->WriteByte(static_cast<unsigned char>(257 - length)) && out->WriteByte(run[0]);
}

bool CPackBitsEncodeFilter::EncodeRow(const unsigned char* row) {
    unsigned char run[128];
    int l = 0;
    bool literal = true;
    for (std::uint64_t k = 0; k < m_nRowSize; ++k) {
        const unsigned char c = row[k];
        run[l++] = c;
        if (l == 1)
            continue;
        if (l == 2) {
            // The second byte decides the kind of run.
            literal = c != run[0];
            continue;
        }
        if (literal) {
            // Two equal bytes end a literal. For A B C C, the literal A B is written and C C
            // starts a repeat.
            if (c == run[l - 2]) {
                if (!Emit(run, l - 2, true))
                    return false;
                run[0] = run[1] = c;
                l = 2;
                literal = false;
            } else if (l == 128) {
                if (!Emit(run, 128, true))
                    return false;
                l = 0;
            }
        } else if (c != run[0]) {
            // The newest byte is not part of the repeat, hence l - 1; it opens the next run.
            if (!Emit(run, l - 1, false))
                return false;
            run[0] = c;
            l = 1;
            literal = true;
        } else if (l == 128) {
            if (!Emit(run, 128, false))
                return false;
            l = 0;
        }
    }
    return l == 0 || Emit(run, l, literal);
}

std::size_t CPackBitsEncodeFilter::OnWrite(const unsigned char* data, std::size_t n) {
    if (data == nullptr || n == 0 || m_nRowSize == 0 || n < m_nRowSize)
        return 0;
    std::size_t done = 0;
    while (n - done >= m_nRowSize) {
        // A failed row is not counted in the result, even if some of its runs were already
        // written.
        if (!EncodeRow(data + done))
            break;
        done += static_cast<std::size_t>(m_nRowSize);
    }
    return done;
}

} // namespace TIFF
