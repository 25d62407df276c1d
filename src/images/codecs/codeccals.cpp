// The CALS raster reader.
#include "images/codecs/codeccals.h"

#include <cstdio>
#include <cstring>

#include "streams/ccittfax.h"
#include "streams/embeddedstream.h"

namespace PDF {

namespace {

// Opening a file parses fixed-offset text records into the codec's image fields and wraps the
// bytes after them in a stream, without decoding anything. That one stream serves two consumers:
// the encoded stream handed out as it is, and the fax decoder behind the row reader. Both move its
// position, so each use rewinds it first. DoOpen has to succeed before rows can be read, because
// Decode takes its dimensions and its data from there.
constexpr size_t kHeaderSize = 2048;
constexpr size_t kRecordSize = 128;

// The record at the offset as a zero-terminated text.
void Record(const unsigned char* pHeader, size_t nOffset, char (&szOut)[kRecordSize + 1]) {
    // A record fills its 128 bytes without a terminator, and sscanf needs one to stop at.
    std::memcpy(szOut, pHeader + nOffset, kRecordSize);
    szOut[kRecordSize] = 0;
}

} // namespace

CCodecCALS::CCodecCALS(BSE::IErrorContext* pErrorContext) : CCodec(pErrorContext) {}

CCodecCALS::~CCodecCALS() {
    DoClose();
    m_pData = nullptr;
}

bool CCodecCALS::Probe(BSE::CBufferedInputStream* pStream) {
    if (!pStream->Reset())
        return false;
    unsigned char b[kRecordSize];
    const size_t n = pStream->ReadAll(b, sizeof b);
    return n >= 9 && std::memcmp(b, "srcdocid:", 9) == 0;
}

int CCodecCALS::OrientationOf(int a, int b) {
    // The first value picks the rotation and a second value of 90 swaps in the mirrored partner:
    // (90, 270) gives 6, (90, 90) gives 7. Unlisted rotations count as 0.
    int o = a == 0 ? 1 : a == 90 ? 6 : a == 180 ? 3 : a == 270 ? 8 : 1;
    if (b == 90)
        o = o == 1 ? 2 : o == 3 ? 4 : o == 6 ? 7 : o == 8 ? 5 : o;
    return o;
}

bool CCodecCALS::DoOpen(BSE::CBufferedInputStream* pStream) {
    DoClose();
    m_pData = nullptr;
    if (!pStream->Reset())
        return false;
    std::vector<unsigned char> header(kHeaderSize);
    if (pStream->ReadAll(header.data(), kHeaderSize) != kHeaderSize || std::memcmp(header.data(), "srcdocid:", 9) != 0)
        return false;
    m_bDecode = false;
    m_iColorType = eCodecGray;
    m_iCompression = 6;
    m_iBitsPerComponent = 1;
    m_iComponents = 1;
    m_iImageCount = 1;
    char szRecord[kRecordSize + 1];
    int w = 0, h = 0;
    Record(header.data(), 1024, szRecord);
    // A record that does not match leaves the zeros in place, so a missing size shows up as 0 by 0
    // rather than as a failed open.
    std::sscanf(szRecord, "rpelcnt: %d,%d", &w, &h);
    m_iWidth = w;
    m_iHeight = h;
    double d = 0;
    Record(header.data(), 1152, szRecord);
    std::sscanf(szRecord, "rdensty: %lf", &d);
    m_dResolutionX = m_dResolutionY = d;
    int a = 0, b = 0;
    Record(header.data(), 896, szRecord);
    std::sscanf(szRecord, "rorient: %d,%d", &a, &b);
    m_iOrientation = OrientationOf(a, b);
    m_nRowBytes = m_nRowStride = m_iWidth > 0 ? (static_cast<size_t>(m_iWidth) + 7) / 8 : 0;
    BSE::IBasicStream<unsigned char>* pFile = pStream->GetInnerStream();
    if (pFile == nullptr)
        return false;
    const int64_t nLength = pFile->GetLength();
    // A negative length means unknown and is passed on as -1 instead of being reduced by the
    // header size.
    m_pData = new BSE::CEmbeddedStream(pFile, static_cast<int64_t>(kHeaderSize),
                                       nLength >= 0 ? nLength - static_cast<int64_t>(kHeaderSize) : -1);
    return true;
}

bool CCodecCALS::Decode() {
    // Set before the checks so that a failed decode is not repeated for each row; DoReadRow
    // recognises the failure by the empty buffer.
    m_bDecoded = true;
    if (!m_pData || !CheckImageSize(m_iWidth, m_iHeight, static_cast<int64_t>(m_nRowBytes)))
        return false;
    m_pData->Reset();
    BSE::CCCITTFaxParameters params;
    // A negative K selects pure two-dimensional coding, which is Group 4.
    params.m_iK = -1;
    params.m_iColumns = m_iWidth;
    params.m_iRows = m_iHeight;
    BSE::CObjectPtr<BSE::CCCITTFaxDecodeFilter> pFilter(new BSE::CCCITTFaxDecodeFilter(m_pData.Get(), params, m_pErrorContext));
    if (!pFilter->IsValid())
        return false;
    // Rows that cannot be decoded stay white.
    m_image.assign(m_nRowBytes * static_cast<size_t>(m_iHeight), 0xFF);
    pFilter->ReadAll(m_image.data(), m_image.size());
    pFilter = nullptr;
    m_pData->Reset();
    return true;
}

bool CCodecCALS::DoReadRow(int iRow, unsigned char* pBuffer) {
    if (!m_bDecoded)
        Decode();
    if (m_image.empty() || static_cast<size_t>(iRow + 1) * m_nRowBytes > m_image.size())
        return false;
    std::memcpy(pBuffer, m_image.data() + static_cast<size_t>(iRow) * m_nRowBytes, m_nRowBytes);
    return true;
}

BSE::IBasicStream<unsigned char>* CCodecCALS::DoGetEncodedStream() {
    if (!m_pData)
        return nullptr;
    m_pData->Reset();
    return m_pData.Get();
}

bool CCodecCALS::DoClose() {
    std::vector<unsigned char>().swap(m_image);
    m_bDecoded = false;
    return false;
}

} // namespace PDF
