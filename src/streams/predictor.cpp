/*
 * Turns predicted image rows back into plain samples while they are pulled from the inner decoder.
 * The constructor settles the mode and the row sizes once; DecodeMore then reads row by row,
 * undoes the prediction in place and passes the bytes to the output. PNG rows build on the
 * previous decoded row, so they must be handled in order. An error at the end of the input is held
 * back while bytes made before it are still to be delivered; Finish then reports it.
 */
#include "streams/predictor.h"

#include <cstdlib>
#include <cstring>

#include "base/error.h"
#include "base/limits.h"
#include "base/messagecodes.h"

namespace BSE {

namespace {
// "Unexpected end of stream or invalid number of bytes in stream."
constexpr std::uint32_t kShortRow = MSG::kUnexpectedEndOfStreamOrInvalid;
// Output made by one DecodeMore before it hands the bytes out.
constexpr std::size_t kOutputChunk = 65536;

// Values from 10 up count as PNG, with no upper bound; apart from 2, everything below, including 0
// and negative values, passes through.
bool IsPassThrough(int predictor) {
    return predictor != 2 && predictor < 10;
}

// Picks the neighbour nearest to a + b - c, with ties going to a, then b. For a = 10, b = 20, c =
// 12 the estimate is 18, the distances are 8, 2 and 6, and b is the answer.
int Paeth(int a, int b, int c) {
    const int p = a + b - c;
    const int pa = std::abs(p - a);
    const int pb = std::abs(p - b);
    const int pc = std::abs(p - c);
    if (pa <= pb && pa <= pc)
        return a;
    return pb <= pc ? b : c;
}
} // namespace

CPredictionDecodeFilter::CPredictionDecodeFilter(IBasicStream<unsigned char>* inner,
                                                 const CPredictionParameters& params,
                                                 IErrorContext* errorContext)
    : CBufferedDecodeFilter(inner, errorContext), m_params(params),
      m_bPassThrough(IsPassThrough(params.m_iPredictor)) {
    if (IsNull(errorContext)) {
        if (auto* filter = dynamic_cast<CFilter*>(inner); !IsNull(filter))
            m_pErrorContext = filter->GetErrorContext();
    }
    if (m_bPassThrough)
        return;
    // Widened to 64 bits so that colors * bpc cannot overflow for any 32-bit color count.
    const std::int64_t colors = params.m_iColors;
    const std::int64_t columns = params.m_iColumns;
    const std::int64_t bpc = params.m_iBitsPerComponent;
    // An early return leaves m_bGeometryValid false, which makes IsValid fail and DecodeMore end
    // at once.
    if (colors < 1 || columns < 1 || (bpc != 1 && bpc != 2 && bpc != 4 && bpc != 8 && bpc != 16))
        return;
    // The row as read, the previous row and the output buffer each hold a row.
    const std::int64_t budget = GetLimit(ELimit::DecoderMemory) / 4;
    const std::int64_t pixelBits = colors * bpc;
    // Dividing the budget by pixelBits bounds pixelBits * columns before it is computed, so the
    // product below cannot overflow.
    if (pixelBits > budget * 8 || columns > budget * 8 / pixelBits)
        return;
    // Rows are padded to whole bytes: 10 columns of one 1-bit color take (10 + 7) / 8 = 2 bytes.
    const std::int64_t rowBytes = (pixelBits * columns + 7) / 8;
    if (rowBytes + 1 > budget)
        return;
    m_bGeometryValid = true;
    m_bPNG = params.m_iPredictor >= 10;
    m_nRowBytes = static_cast<std::size_t>(rowBytes);
    m_nPixelBytes = static_cast<std::size_t>((pixelBits + 7) / 8); // whole bytes, at least 1
    // A PNG row has its type byte in front: 100 columns of three 8-bit colors are 300 bytes, read
    // as 301.
    m_row.resize(m_nRowBytes + (m_bPNG ? 1 : 0));
    if (m_bPNG)
        m_previous.assign(m_nRowBytes, 0);
}

bool CPredictionDecodeFilter::IsValid() const {
    return (m_bPassThrough || m_bGeometryValid) && CBufferedDecodeFilter::IsValid();
}

bool CPredictionDecodeFilter::OnReset() {
    // The first PNG row is predicted from a row of zeros, so a restart has to bring that state
    // back.
    if (m_bPNG)
        std::fill(m_previous.begin(), m_previous.end(), 0);
    m_bDone = false;
    m_bInnerFailed = false;
    m_uError = 0;
    return true;
}

bool CPredictionDecodeFilter::Finish() {
    m_bDone = true;
    if (m_uError != 0) {
        return EndWithPendingError(m_uError);
    } else if (m_bInnerFailed) {
        // The inner decoder reported its error; this filter only ends with it.
        ReportDecodeError(nullptr);
        // Cleared so that a further call does not report the same failure again.
        m_bInnerFailed = false;
    }
    return false;
}

std::size_t CPredictionDecodeFilter::OnRead(unsigned char* buffer, std::size_t n) {
    // Pass-through data skips the rows and the output buffer; the reads go straight to the input.
    // Only an empty read needs the check whether the inner decoder failed.
    if (!m_bPassThrough)
        return CBufferedDecodeFilter::OnRead(buffer, n);
    if (!m_pInput)
        return 0;
    const std::size_t got = m_pInput->Read(buffer, n);
    if (got == 0) {
        auto* inner = dynamic_cast<CDecodeFilter*>(m_pInner.Get());
        if (!IsNull(inner) && inner->HasDecodeError())
            ReportDecodeError(nullptr);
    }
    return got;
}

void CPredictionDecodeFilter::UndoTIFF(unsigned char* row, std::size_t length) const {
    const int colors = m_params.m_iColors;
    const int bpc = m_params.m_iBitsPerComponent;
    if (bpc == 8) {
        // The first pixel is stored as it is. Going forward matters, because each byte adds the
        // already restored one of the same color: 10 20 30 1 1 1 becomes 10 20 30 11 21 31. Sums
        // wrap at 256.
        for (std::size_t i = static_cast<std::size_t>(colors); i < length; ++i)
            row[i] = static_cast<unsigned char>(row[i] + row[i - colors]);
    } else if (bpc == 16) {
        const std::size_t step = static_cast<std::size_t>(colors) * 2;
        // Samples have the high byte first and are added as whole 16-bit values, so a carry passes
        // from the low to the high byte. An odd last byte of a short row stays unchanged.
        for (std::size_t i = step; i + 1 < length; i += 2) {
            const unsigned value = ((row[i] << 8) | row[i + 1]) + ((row[i - step] << 8) | row[i - step + 1]);
            row[i] = static_cast<unsigned char>(value >> 8);
            row[i + 1] = static_cast<unsigned char>(value);
        }
    } else {
        // Packed samples of 1, 2 or 4 bits, most significant first.
        const std::size_t samples = length * 8 / static_cast<std::size_t>(bpc);
        const unsigned mask = (1u << bpc) - 1;
        auto get = [&](std::size_t j) {
            const std::size_t bit = j * static_cast<std::size_t>(bpc);
            return (row[bit / 8] >> (8 - bpc - bit % 8)) & mask;
        };
        // Limited to the real samples, so the padding bits at the end of a row are not changed.
        const std::size_t count = std::min(samples, static_cast<std::size_t>(colors) *
                                                        static_cast<std::size_t>(m_params.m_iColumns));
        for (std::size_t j = static_cast<std::size_t>(colors); j < count; ++j) {
            const unsigned value = (get(j) + get(j - colors)) & mask;
            const std::size_t bit = j * static_cast<std::size_t>(bpc);
            // For 2-bit samples, sample 5 starts at bit 10: byte 1, shift 8 - 2 - 2 = 4. The mask
            // then replaces just these bits.
            const int shift = static_cast<int>(8 - bpc - bit % 8);
            unsigned char& b = row[bit / 8];
            b = static_cast<unsigned char>((b & ~(mask << shift)) | (value << shift));
        }
    }
}

// Works in place on the row without its type byte. The length must not exceed m_nRowBytes, the
// size of the previous row. Left of the first pixel, the neighbours count as 0.
void CPredictionDecodeFilter::UndoPNG(int type, unsigned char* row, std::size_t length) const {
    const unsigned char* up = m_previous.data();
    const std::size_t bpp = m_nPixelBytes;
    switch (type) {
    case 1: // Sub
        for (std::size_t i = bpp; i < length; ++i)
            row[i] = static_cast<unsigned char>(row[i] + row[i - bpp]);
        break;
    case 2: // Up
        for (std::size_t i = 0; i < length; ++i)
            row[i] = static_cast<unsigned char>(row[i] + up[i]);
        break;
    case 3: // Average
        for (std::size_t i = 0; i < length; ++i) {
            const int left = i >= bpp ? row[i - bpp] : 0;
            // The sum is an int, so it is not cut to 8 bits before halving: 200 and 100 average to
            // 150.
            row[i] = static_cast<unsigned char>(row[i] + ((left + up[i]) >> 1));
        }
        break;
    case 4: // Paeth
        for (std::size_t i = 0; i < length; ++i) {
            const int left = i >= bpp ? row[i - bpp] : 0;
            const int upLeft = i >= bpp ? up[i - bpp] : 0;
            row[i] = static_cast<unsigned char>(row[i] + Paeth(left, up[i], upLeft));
        }
        break;
    default: // None, and unknown types
        break;
    }
}

bool CPredictionDecodeFilter::DecodeMore() {
    if (m_bDone || !m_pInput || !m_bGeometryValid)
        return Finish();
    const std::size_t want = m_row.size();
    std::size_t produced = 0;
    while (produced < kOutputChunk) {
        const std::size_t got = m_pInput->Read(m_row.data(), want);
        // A short read is taken as the end. A failure of the inner decoder goes before the
        // short-row error, so that one cause is not reported as two.
        if (got < want) {
            m_bDone = true;
            auto* inner = dynamic_cast<CDecodeFilter*>(m_pInner.Get());
            if (!IsNull(inner) && inner->HasDecodeError())
                m_bInnerFailed = true;
            else if (got > 0)
                m_uError = kShortRow;
        }
        // A PNG type byte without data gives no output, but as a short row it has already set its
        // error.
        if (got == 0 || (m_bPNG && got == 1))
            break;
        unsigned char* data = m_row.data();
        std::size_t length = got;
        if (m_bPNG) {
            const int type = data[0];
            ++data;
            --length;
            UndoPNG(type, data, length);
            // Copied after the undoing, since the next row is predicted from decoded bytes.
            std::memcpy(m_previous.data(), data, length);
        } else {
            UndoTIFF(data, length);
        }
        PutBytes(data, length);
        produced += length;
        if (m_bDone)
            break;
    }
    // Bytes go out first; when the input has ended, the next call finds m_bDone set and lets
    // Finish report what is pending.
    if (produced > 0)
        return true;
    return Finish();
}

} // namespace BSE
