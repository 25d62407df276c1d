#include "streams/flate.h"

#include <algorithm>
#include <limits>
#include <memory>
#include <vector>

#include "base/error.h"

namespace BSE {

namespace {
constexpr int kWindowBits = 15;
constexpr int kMemoryLevel = 9;
// The most one zlib call takes or gives (its counts are 32-bit).
constexpr std::size_t kMaxChunk = std::numeric_limits<uInt>::max();
} // namespace

CFlateDecodeFilter::CFlateDecodeFilter(IBasicStream<unsigned char>* inner, IErrorContext* errorContext,
                                       bool rawDeflate)
    : CBufferedDecodeFilter(inner, errorContext) {
    m_bInitialized = inflateInit2(&m_zstream, rawDeflate ? -kWindowBits : kWindowBits) == Z_OK;
}

CFlateDecodeFilter::~CFlateDecodeFilter() {
    if (m_bInitialized)
        inflateEnd(&m_zstream);
}

bool CFlateDecodeFilter::IsValid() const {
    return m_bInitialized && CBufferedDecodeFilter::IsValid();
}

bool CFlateDecodeFilter::OnReset() {
    m_bDone = false;
    return m_bInitialized && inflateReset(&m_zstream) == Z_OK;
}

std::size_t CFlateDecodeFilter::OnRead(unsigned char* buffer, std::size_t n) {
    if (m_bDone || !m_bInitialized || !m_pInput)
        return 0;
    CBufferedInputStream& in = *m_pInput;
    std::size_t done = 0;
    while (done < n) {
        // At the end of the input zlib may still hold output: it is asked once more.
        const bool atEnd = in.m_pCur >= in.m_pBuffer + in.m_nLength && !in.Refill();
        m_zstream.next_in = in.m_pCur;
        m_zstream.avail_in = atEnd ? 0 : static_cast<uInt>(in.m_pBuffer + in.m_nLength - in.m_pCur);
        m_zstream.next_out = buffer + done;
        m_zstream.avail_out = static_cast<uInt>(std::min(n - done, kMaxChunk));
        const uInt room = m_zstream.avail_out;
        const unsigned char* const from = in.m_pCur;
        const int result = inflate(&m_zstream, Z_NO_FLUSH);
        if (!atEnd)
            in.m_pCur = m_zstream.next_in;
        done += room - m_zstream.avail_out;
        if (result == Z_STREAM_END) {
            m_bDone = true;
            break;
        }
        if (result != Z_OK && result != Z_BUF_ERROR) {
            m_bDone = true;
            const char* text = m_zstream.msg != nullptr ? m_zstream.msg : zError(result);
            ReportDecodeError(new CError(kFlateDataError, "msg", text));
            break;
        }
        if (in.m_pCur == from && m_zstream.avail_out == room) {
            // No progress: the input ended inside the data (zlib cannot be stuck
            // with input and room for output).
            m_bDone = true;
            ReportDecodeError(new CError(kFlateEndOfInput));
            break;
        }
    }
    return done;
}

// A deflate state with its parameters. A thread keeps a few that its filters gave back (never
// more than were in use at once, at most kKeptStates): a stream then takes one, reset, instead of
// allocating a few hundred kilobytes of state and freeing them again at its end, which made the
// heap's top shrink and grow for every stream. A reset state writes what a new one would.
struct CFlateEncodeFilter::SState {
    z_stream m_zstream{};
    int m_nLevel = 0;
    int m_nWindowBits = 0;
    bool m_bInitialized = false;
    ~SState() {
        if (m_bInitialized)
            deflateEnd(&m_zstream);
    }
};

namespace {
constexpr std::size_t kKeptStates = 4;
} // namespace

std::vector<std::unique_ptr<CFlateEncodeFilter::SState>>& CFlateEncodeFilter::KeptStates() {
    thread_local std::vector<std::unique_ptr<SState>> kept;
    return kept;
}

CFlateEncodeFilter::CFlateEncodeFilter(IBasicStream<unsigned char>* output, IErrorContext* errorContext,
                                       bool rawDeflate, bool fast)
    : CBufferedEncodeFilter(output, errorContext) {
    const int nLevel = fast ? 1 : Z_DEFAULT_COMPRESSION;
    const int nWindowBits = rawDeflate ? -kWindowBits : kWindowBits;
    auto& kept = KeptStates();
    auto it = std::find_if(kept.begin(), kept.end(), [&](const std::unique_ptr<SState>& p) {
        return p->m_nLevel == nLevel && p->m_nWindowBits == nWindowBits;
    });
    if (it != kept.end()) {
        m_pState = std::move(*it);
        kept.erase(it);
    } else {
        m_pState = std::make_unique<SState>();
        m_pState->m_nLevel = nLevel;
        m_pState->m_nWindowBits = nWindowBits;
        m_pState->m_bInitialized = deflateInit2(&m_pState->m_zstream, nLevel, Z_DEFLATED, nWindowBits, kMemoryLevel,
                                                Z_DEFAULT_STRATEGY) == Z_OK;
    }
}

z_stream* CFlateEncodeFilter::Stream() const {
    return &m_pState->m_zstream;
}

CFlateEncodeFilter::~CFlateEncodeFilter() {
    Close();
    auto& kept = KeptStates();
    if (m_pState->m_bInitialized && kept.size() < kKeptStates && deflateReset(Stream()) == Z_OK) {
        Stream()->next_in = nullptr;
        Stream()->next_out = nullptr;
        try {
            kept.push_back(std::move(m_pState));
        } catch (const std::bad_alloc&) {
            // The state goes with the filter.
        }
    }
}

bool CFlateEncodeFilter::IsValid() const {
    return m_pState->m_bInitialized && CBufferedEncodeFilter::IsValid();
}

bool CFlateEncodeFilter::Deflate(int flush) {
    CBufferedOutputStream& out = *m_pOutput;
    for (;;) {
        unsigned char* limit = out.m_pBuffer + out.m_nCapacity;
        if (out.m_pWrite >= limit) {
            if (!out.Flush())
                return false;
            limit = out.m_pBuffer + out.m_nCapacity;
        }
        Stream()->next_out = out.m_pWrite;
        Stream()->avail_out = static_cast<uInt>(std::min<std::size_t>(limit - out.m_pWrite, kMaxChunk));
        const int result = deflate(Stream(), flush);
        out.m_pWrite = Stream()->next_out;
        if (result == Z_STREAM_END)
            return true;
        if (result != Z_OK && result != Z_BUF_ERROR)
            return false;
        // Without Z_FINISH deflate is done once it took all input and left room.
        if (flush == Z_NO_FLUSH && Stream()->avail_in == 0 && Stream()->avail_out > 0)
            return true;
    }
}

std::size_t CFlateEncodeFilter::OnWrite(const unsigned char* data, std::size_t n) {
    if (!IsValid())
        return 0;
    std::size_t taken = 0;
    while (taken < n) {
        const std::size_t chunk = std::min(n - taken, kMaxChunk);
        Stream()->next_in = const_cast<unsigned char*>(data + taken);
        Stream()->avail_in = static_cast<uInt>(chunk);
        const bool ok = Deflate(Z_NO_FLUSH);
        taken += chunk - Stream()->avail_in;
        Stream()->next_in = nullptr;
        Stream()->avail_in = 0;
        if (!ok)
            break;
    }
    return taken;
}

bool CFlateEncodeFilter::OnClose() {
    if (!IsValid())
        return false;
    Stream()->next_in = nullptr;
    Stream()->avail_in = 0;
    if (!Deflate(Z_FINISH))
        return false;
    return CBufferedEncodeFilter::OnClose();
}

} // namespace BSE
