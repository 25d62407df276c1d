/*
 * Moves bytes between an inner stream and the hooks of a codec. On the read side, Read checks the
 * end flag and the size limit and calls OnRead, which in the buffered base copies from an output
 * buffer that DecodeMore refills. On the write side, Write hands data to OnWrite until Close sets
 * the end flag and runs OnClose. The position and the end flag are kept here, so codecs supply
 * only their hooks. A decode error does not discard earlier output: those bytes are delivered
 * first, then the stream ends.
 */
#include "streams/filter.h"

#include <algorithm>
#include <cstring>

#include "base/error.h"
#include "base/errorcontext.h"
#include "base/trace.h"
#include "base/limits.h"

namespace BSE {

namespace {
constexpr const char* kFilterComponent = "BSE Filter";
}

// ---------------------------------------------------------------------------
// CDelegateFilter

CDelegateFilter::CDelegateFilter(IBasicStream<unsigned char>* inner, const char* name)
    : CFilter(inner, nullptr) {
    if (name != nullptr) {
        m_name = name;
        // The flag tells an empty name from none: with "" GetName answers "", with null it asks
        // the inner stream.
        m_bHasName = true;
    }
}

bool CDelegateFilter::IsValid() const {
    return m_pInner && m_pInner->IsValid();
}

std::int64_t CDelegateFilter::GetLength() {
    return m_pInner ? m_pInner->GetLength() : 0;
}

bool CDelegateFilter::IsReReadable() {
    return m_pInner && m_pInner->IsReReadable();
}

bool CDelegateFilter::Reset() {
    m_nPosition = 0;
    return true;
}

bool CDelegateFilter::Skip(std::int64_t n) {
    if (n > 0)
        m_nPosition += n;
    return true;
}

std::int64_t CDelegateFilter::Tell() {
    // The counter moved by Skip, Seek and Reset shows only when there is no inner stream.
    return m_pInner ? m_pInner->Tell() : m_nPosition;
}

bool CDelegateFilter::Seek(std::int64_t position) {
    m_nPosition = position;
    return true;
}

std::size_t CDelegateFilter::GetBlockSize() {
    return m_pInner ? m_pInner->GetBlockSize() : 1;
}

std::size_t CDelegateFilter::Read(unsigned char* buffer, std::size_t n) {
    return m_pInner ? m_pInner->Read(buffer, n) : 0;
}

std::ptrdiff_t CDelegateFilter::ReadEx(unsigned char* buffer, std::size_t n) {
    return m_pInner ? m_pInner->ReadEx(buffer, n) : -1;
}

std::size_t CDelegateFilter::Write(const unsigned char* data, std::size_t n) {
    return m_pInner ? m_pInner->Write(data, n) : 0;
}

bool CDelegateFilter::IsFile() {
    return m_pInner && m_pInner->IsFile();
}

const char* CDelegateFilter::GetName() {
    if (m_bHasName)
        return m_name.c_str();
    return m_pInner ? m_pInner->GetName() : nullptr;
}

IStreamBase<unsigned char>* CDelegateFilter::Clone() {
    // The clone is the inner stream's own, so it carries neither this filter nor its name.
    return m_pInner ? m_pInner->Clone() : nullptr;
}

// ---------------------------------------------------------------------------
// CDecodeFilter

CDecodeFilter::CDecodeFilter(IBasicStream<unsigned char>* inner, IErrorContext* errorContext)
    : CFilter(inner, errorContext) {
    // The base constructor took the inner stream's length, which is the encoded size and says
    // nothing about the decoded one.
    m_nLength = -1;
}

bool CDecodeFilter::IsValid() const {
    // A generator without inner stream is valid by itself.
    return m_pInner.IsNull() || m_pInner->IsValid();
}

bool CDecodeFilter::Reset() {
    m_bEndOfData = false;
    m_bDecodeError = false;
    m_nPosition = 0;
    if (m_pInner)
        return m_pInner->Reset();
    return true;
}

bool CDecodeFilter::Skip(std::int64_t n) {
    if (n < 0)
        return SkipToEndOfData();
    unsigned char scratch[4096];
    // The chunk must be at least 1 and fit scratch: a block size of 0 becomes 1, 65536 becomes
    // 4096.
    const std::size_t chunk = std::clamp<std::size_t>(GetBlockSize(), 1, sizeof scratch);
    while (n > 0) {
        const std::size_t want = static_cast<std::size_t>(std::min<std::int64_t>(n, chunk));
        const std::size_t got = Read(scratch, want);
        if (got == 0) {
            // The data ended before n bytes were dropped; the position stays at the end reached.
            m_bEndOfData = true;
            return false;
        }
        n -= static_cast<std::int64_t>(got);
    }
    return true;
}

bool CDecodeFilter::SkipToEndOfData() {
    unsigned char scratch[4096];
    const std::size_t chunk = std::clamp<std::size_t>(GetBlockSize(), 1, sizeof scratch);
    while (Read(scratch, chunk) > 0) {
    }
    return true;
}

bool CDecodeFilter::Seek(std::int64_t position) {
    if (position < 0)
        return false;
    // Decoding only runs forward. From 500, a seek to 200 resets and drops 200 bytes, while a seek
    // to 700 just drops 200 more. The difference passed to Skip is therefore never negative, which
    // would mean skipping to the end.
    if (position < m_nPosition && !Reset())
        return false;
    return Skip(position - m_nPosition);
}

std::size_t CDecodeFilter::Read(unsigned char* buffer, std::size_t n) {
    if (m_bEndOfData || buffer == nullptr || n == 0)
        return 0;
    // A decoder never delivers more than the limit for one stream.
    const std::int64_t limit = GetLimit(ELimit::DecodedBytes);
    if (m_nPosition >= limit) {
        ReportDecodeError(new CError(kLimitExceededCode));
        // ReportDecodeError leaves the end flag alone; setting it here keeps later reads from
        // reporting the limit again.
        m_bEndOfData = true;
        return 0;
    }
    // With a limit of 1000 and a position of 900, a request for 4096 is cut to 100.
    n = static_cast<std::size_t>(std::min<std::int64_t>(static_cast<std::int64_t>(n),
                                                        limit - m_nPosition));
    const std::size_t got = OnRead(buffer, n);
    // Zero from OnRead is final until Reset, so a codec must not answer 0 merely because nothing
    // is ready yet.
    if (got == 0)
        m_bEndOfData = true;
    m_nPosition += static_cast<std::int64_t>(got);
    return got;
}

std::ptrdiff_t CDecodeFilter::ReadEx(unsigned char* buffer, std::size_t n) {
    const std::size_t got = Read(buffer, n);
    // Bytes decoded before the error are returned with their count first; -1 follows when nothing
    // is left.
    if (got == 0 && m_bDecodeError)
        return -1;
    return static_cast<std::ptrdiff_t>(got);
}

std::size_t CDecodeFilter::Write(const unsigned char*, std::size_t) {
    BSE_TRACE("E", kFilterComponent, "Writing to input stream.");
    return 0;
}

void CDecodeFilter::ReportDecodeError(IError* error) {
    // The stream ends once the bytes decoded before the error are delivered: a buffered
    // decoder stops decoding, and the next read that yields nothing ends the stream.
    m_bDecodeError = true;
    // A null error marks the stream as failed without reporting anything.
    if (error != nullptr)
        ReportError(GetErrorContext(), error);
}

// ---------------------------------------------------------------------------
// CBufferedDecodeFilter

CBufferedDecodeFilter::CBufferedDecodeFilter(IBasicStream<unsigned char>* inner,
                                             IErrorContext* errorContext)
    : CDecodeFilter(inner, errorContext) {
    // Without a usable inner stream no reader is made, which makes the filter invalid and its
    // reads empty.
    if (m_pInner && m_pInner->IsValid())
        m_pInput = new CBufferedInputStream(m_pInner.Get(), false, kDefaultBlockSize);
}

bool CBufferedDecodeFilter::IsValid() const {
    return m_pInput && m_pInput->IsValid();
}

bool CBufferedDecodeFilter::Reset() {
    m_bEndOfData = false;
    m_bDecodeError = false;
    m_nPosition = 0;
    m_nOutStart = 0;
    m_nOutEnd = 0;
    if (!m_pInput || !m_pInput->Reset())
        return false;
    // This runs last, so that a decoder that reads its header here finds the input at its start
    // and the output buffer empty.
    return OnReset();
}

std::size_t CBufferedDecodeFilter::GetBlockSize() {
    return m_pInput ? m_pInput->GetBlockSize() : 1;
}

bool CBufferedDecodeFilter::SkipToEndOfData() {
    CDecodeFilter::SkipToEndOfData();
    // A decoder may stop at its own end mark with input left over; the reader is moved past that
    // too.
    if (m_pInput)
        m_pInput->Skip(-1);
    return true;
}

std::size_t CBufferedDecodeFilter::OnRead(unsigned char* buffer, std::size_t n) {
    if (!m_pInput)
        return 0;
    std::size_t done = 0;
    // Fills the request over several rounds: for 100 bytes with 30 pending, it copies 30, lets
    // DecodeMore append, say, 4096, copies 70 and keeps 4026 for the next read.
    while (done < n) {
        if (m_nOutStart == m_nOutEnd) {
            m_nOutStart = 0;
            m_nOutEnd = 0;
            // After an error the decoder is not called again. Otherwise, when it answers false but
            // has appended bytes, the loop may call it once more, so DecodeMore must be able to
            // answer false repeatedly.
            if (m_bDecodeError || !DecodeMore()) {
                // Bytes appended before the end are still delivered.
                if (m_nOutStart == m_nOutEnd)
                    break;
            }
        }
        const std::size_t chunk = std::min(n - done, m_nOutEnd - m_nOutStart);
        std::memcpy(buffer + done, m_out.data() + m_nOutStart, chunk);
        m_nOutStart += chunk;
        done += chunk;
    }
    return done;
}

void CBufferedDecodeFilter::GrowOutput(std::size_t n) {
    const std::size_t need = m_nOutEnd + n;
    if (need <= m_out.size())
        return;
    // With a buffer of 4096, start 3000, end 4000 and n 500, the 1000 pending bytes move to the
    // front and 1500 fit. With start 0 nothing can be gained, and the buffer grows to 8192.
    if (m_nOutStart > 0 && m_nOutEnd - m_nOutStart + n <= m_out.size()) {
        // Move the pending bytes to the front instead of growing.
        std::memmove(m_out.data(), m_out.data() + m_nOutStart, m_nOutEnd - m_nOutStart);
        m_nOutEnd -= m_nOutStart;
        m_nOutStart = 0;
        return;
    }
    // At least doubling keeps the total copying proportional to the output when bytes are added
    // one at a time.
    m_out.resize(std::max<std::size_t>({need, m_out.size() * 2, 4096}));
}

bool CBufferedDecodeFilter::EndWithPendingError(std::uint32_t& pendingError) {
    // Lets a decoder hand out good bytes first and report the stored code on its next call;
    // clearing it prevents a second report.
    if (pendingError != 0) {
        ReportDecodeError(new CError(pendingError));
        pendingError = 0;
    }
    return false;
}

void CBufferedDecodeFilter::PutBytes(const unsigned char* data, std::size_t n) {
    if (n == 0)
        return;
    GrowOutput(n);
    // The copy follows GrowOutput, which may move the buffer, so data must not point into the
    // output buffer itself.
    std::memcpy(m_out.data() + m_nOutEnd, data, n);
    m_nOutEnd += n;
}

unsigned char* CBufferedDecodeFilter::ReserveOutput(std::size_t n) {
    GrowOutput(n);
    // The pointer holds only until the next call that may grow or compact the buffer, and the
    // bytes do not count until CommitOutput, which must not exceed n.
    return m_out.data() + m_nOutEnd;
}

// ---------------------------------------------------------------------------
// CEncodeFilter

CEncodeFilter::CEncodeFilter(IBasicStream<unsigned char>* output, IErrorContext* errorContext)
    : CFilter(output, errorContext) {
    m_nLength = -1;
}

std::size_t CEncodeFilter::Read(unsigned char*, std::size_t) {
    BSE_TRACE("E", kFilterComponent, "Reading from output stream.");
    return 0;
}

std::ptrdiff_t CEncodeFilter::ReadEx(unsigned char* buffer, std::size_t n) {
    Read(buffer, n);
    return -1;
}

std::size_t CEncodeFilter::Write(const unsigned char* data, std::size_t n) {
    if (m_bEndOfData || data == nullptr || n == 0 || !IsValid())
        return 0;
    const std::size_t taken = OnWrite(data, n);
    // Only the bytes taken are counted; the encoder may take fewer than n, and the caller offers
    // the rest again.
    m_nPosition += static_cast<std::int64_t>(taken);
    return taken;
}

bool CEncodeFilter::Close() {
    if (m_bEndOfData)
        return true;
    // Set before OnClose, so the final step runs at most once: a repeated Close, for example from
    // a destructor, answers true even if the first one failed.
    m_bEndOfData = true;
    // An encoder without a usable output has nothing to finish.
    if (!IsValid())
        return false;
    return OnClose();
}

// ---------------------------------------------------------------------------
// CBufferedEncodeFilter

CBufferedEncodeFilter::CBufferedEncodeFilter(IBasicStream<unsigned char>* output,
                                             IErrorContext* errorContext, bool bigEndian)
    : CEncodeFilter(output, errorContext) {
    if (m_pInner && m_pInner->IsValid())
        m_pOutput = new CBufferedOutputStream(m_pInner.Get(), bigEndian);
}

// A derived encoder's OnClose cannot run from here, because that part of the object is already
// destroyed; only bytes that reached the writer are still flushed.
CBufferedEncodeFilter::~CBufferedEncodeFilter() {
    // Releasing the writer flushes it.
    m_pOutput = nullptr;
}

bool CBufferedEncodeFilter::IsValid() const {
    return m_pOutput && m_pOutput->IsValid();
}

bool CBufferedEncodeFilter::OnClose() {
    // A failed flush makes Close answer false, which is how the caller learns that buffered bytes
    // did not get out.
    return m_pOutput && m_pOutput->Flush();
}

} // namespace BSE
