#include "net/chunked.h"

#include <cstring>
#include <string>

#include "base/lasterror.h"
#include "base/trace.h"
#include "net/http.h"
#include "net/httpmessage.h"
#include "net/httpline.h"
#include "base/limits.h"

namespace BSE {

namespace {
constexpr const char* kComponent = "HTTP Chunk Decoder";
} // namespace

// ---------------------------------------------------------------------------
// CChunkedDecodeFilter

CChunkedDecodeFilter::CChunkedDecodeFilter(CTCPInputStream* reader, IErrorContext* errorContext)
    : CDecodeFilter(reader, errorContext), m_pReader(reader) {}

CChunkedDecodeFilter::~CChunkedDecodeFilter() {
    // Only what already waits in the reader's buffer is looked at: a destructor never waits
    // for the network.
    if (!m_bEndOfData && !m_bFailed && m_pReader &&
        (m_nLeft > 0 || m_pReader->m_position < m_pReader->m_count))
        BSE_TRACE("E", kComponent, "Data left on stream close.\n");
}

std::size_t CChunkedDecodeFilter::OnRead(unsigned char* buffer, std::size_t n) {
    const std::ptrdiff_t got = ReadEx(buffer, n);
    return got < 0 ? 0 : static_cast<std::size_t>(got);
}

std::size_t CChunkedDecodeFilter::Read(unsigned char* buffer, std::size_t n) {
    const std::ptrdiff_t got = ReadEx(buffer, n);
    return got < 0 ? 0 : static_cast<std::size_t>(got);
}

std::ptrdiff_t CChunkedDecodeFilter::ReadEx(unsigned char* buffer, std::size_t n) {
    if (m_bEndOfData)
        return 0;
    if (m_bFailed || !m_pReader || buffer == nullptr) {
        if (!m_bFailed)
            SetLastError(new CErrnoError(22));
        return -1;
    }
    if (n == 0)
        return 0;
    std::string line;
    auto fail = [this](std::uint32_t code) -> std::ptrdiff_t {
        m_bFailed = true;
        if (code != 0)
            SetLastError(new CError(code));
        return -1;
    };
    if (m_nLeft < 0) {
        const EHttpLine kind = ReadHttpLine(*m_pReader, line, kChunkLineLimit);
        if (kind == EHttpLine::eError)
            return fail(0);
        if (kind == EHttpLine::eEnd)
            return fail(kHttpShortBody);
        const std::int64_t limit = GetNetLimit(ENetLimit::BodyBytes);
        std::uint64_t size = 0;
        if (!ParseHttpChunkSize(line, limit > 0 ? static_cast<std::uint64_t>(limit) : 0, size)) {
            BSE_TRACE("E", kComponent, "Invalid chunk.");
            return fail(kHttpChunkError);
        }
        m_nLeft = static_cast<std::int64_t>(size);
    }
    if (m_nLeft == 0) {
        // The trailer: lines up to the empty one, bounded like a head.
        const std::int64_t maxLines = GetNetLimit(ENetLimit::HeaderLines);
        for (std::int64_t count = 0;; ++count) {
            const EHttpLine kind = ReadHttpLine(*m_pReader, line, kChunkLineLimit);
            if (kind == EHttpLine::eError)
                return fail(0);
            if (kind == EHttpLine::eEnd)
                return fail(kHttpShortBody);
            if (line.empty())
                break;
            if (count >= maxLines) {
                BSE_TRACE("E", kComponent, "Too many trailer lines.");
                return fail(kHttpFormatError);
            }
        }
        m_bEndOfData = true;
        SetLastError(nullptr);
        return 0;
    }
    if (static_cast<std::uint64_t>(m_nLeft) < n)
        n = static_cast<std::size_t>(m_nLeft);
    const std::ptrdiff_t got = m_pReader->ReadEx(buffer, n);
    if (got < 0)
        return fail(0);
    if (got == 0)
        return fail(kHttpShortBody);
    m_nLeft -= got;
    m_nPosition += got;
    if (m_nLeft == 0) {
        // The line end behind the chunk data.
        const EHttpLine kind = ReadHttpLine(*m_pReader, line, kChunkLineLimit);
        if (kind == EHttpLine::eError)
            return fail(0);
        m_nLeft = -1;
    }
    SetLastError(nullptr);
    return got;
}

bool CChunkedDecodeFilter::Reset() {
    if (!CDecodeFilter::Reset())
        return false;
    m_nLeft = -1;
    m_bFailed = false;
    return true;
}

bool CChunkedDecodeFilter::SkipToEndOfData() {
    unsigned char scratch[8192];
    while (ReadEx(scratch, sizeof scratch) > 0) {
    }
    return true;
}

// ---------------------------------------------------------------------------
// CChunkedEncodeFilter

CChunkedEncodeFilter::CChunkedEncodeFilter(IBasicStream<unsigned char>* inner, std::size_t chunkSize)
    : CEncodeFilter(new CTextOutputStream(inner, eEncodingUtf8, false, CTextOutputStream::eLineEndCRLF), nullptr),
      m_buffer(chunkSize > 0 ? chunkSize : 8192) {}

CChunkedEncodeFilter::~CChunkedEncodeFilter() {
    Close();
}

bool CChunkedEncodeFilter::WriteChunk() {
    if (m_nCount == 0)
        return true;
    CTextOutputStream* text = Text();
    const bool ok = text->Printf("%lx\n", static_cast<unsigned long>(m_nCount)) &&
                    text->WriteAll(m_buffer.data(), m_nCount) && text->Printf("\n");
    m_nCount = 0;
    return ok;
}

std::size_t CChunkedEncodeFilter::OnWrite(const unsigned char* data, std::size_t n) {
    std::size_t taken = 0;
    while (taken < n) {
        std::size_t k = m_buffer.size() - m_nCount;
        if (k > n - taken)
            k = n - taken;
        std::memcpy(m_buffer.data() + m_nCount, data + taken, k);
        m_nCount += k;
        taken += k;
        if (m_nCount == m_buffer.size() && !WriteChunk())
            return 0;
    }
    return n;
}

bool CChunkedEncodeFilter::OnClose() {
    CTextOutputStream* text = Text();
    const bool ok = WriteChunk() && text->Printf("%x\n\n", 0u);
    return text->Flush() && ok;
}

} // namespace BSE
