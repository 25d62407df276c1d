// The HEIF codec over libheif.
#include "images/codecs/codecheif.h"

#include <cstring>

#include "base/trace.h"

namespace PDF {

namespace {
const char kComponent[] = "HEIF Codec";
}

Reader::Reader(BSE::IBasicStream<unsigned char>* pStream) : m_pStream(pStream) {
    if (m_pStream)
        m_pStream->Reset();
}

Reader::~Reader() = default;

int64_t Reader::get_position() const {
    return m_pStream ? m_pStream->Tell() : 0;
}

int Reader::read(void* pData, size_t nSize) {
    if (nSize == 0)
        return 0;
    if (!m_pStream || pData == nullptr)
        return 1;
    return m_pStream->ReadAll(static_cast<unsigned char*>(pData), nSize) == nSize ? 0 : 1;
}

int Reader::seek(int64_t nPosition) {
    if (m_pStream)
        m_pStream->Seek(nPosition);
    return 0;
}

heif_reader_grow_status Reader::wait_for_file_size(int64_t nTargetSize) {
    if (!m_pStream)
        return nTargetSize > 0 ? heif_reader_grow_status_size_beyond_eof : heif_reader_grow_status_size_reached;
    const int64_t nLength = m_pStream->GetLength();
    return nLength < 0 || nTargetSize > nLength ? heif_reader_grow_status_size_beyond_eof
                                                : heif_reader_grow_status_size_reached;
}

// The libheif objects of the open file; members are released in reverse order: the image,
// the handle, the reader, the context.
struct CCodecHEIF::SState {
    heif::Context context;
    std::unique_ptr<Reader> pReader;
    heif::ImageHandle handle;
    heif::Image image;
};

CCodecHEIF::CCodecHEIF(BSE::IErrorContext* pErrorContext) : CCodec(pErrorContext) {}

CCodecHEIF::~CCodecHEIF() {
    DoClose();
}

bool CCodecHEIF::Probe(BSE::CBufferedInputStream* pStream) {
    if (!pStream->Reset())
        return false;
    char b[11] = {};
    const size_t n = pStream->ReadAll(reinterpret_cast<unsigned char*>(b), 10);
    for (size_t i = 0; i < n; ++i)
        if (static_cast<unsigned char>(b[i]) < 32 || static_cast<unsigned char>(b[i]) > 127)
            b[i] = ' ';
    b[9] = 0;
    b[n < 9 ? n : 9] = 0;
    return std::strstr(b, "ftyp") != nullptr;
}

bool CCodecHEIF::DoOpen(BSE::CBufferedInputStream* pStream) {
    DoClose();
    auto pState = std::make_unique<SState>();
    try {
        pState->pReader = std::make_unique<Reader>(pStream);
        pState->context.read_from_reader(*pState->pReader);
        pState->handle = pState->context.get_primary_image_handle();
        if (pState->handle.empty())
            return false;
        // The size is known before anything is decoded.
        const int64_t w = pState->handle.get_width(), h = pState->handle.get_height();
        if (!CheckImageSize(w, h, w * 3))
            return false;
        pState->image = pState->handle.decode_image(heif_colorspace_RGB, heif_chroma_interleaved_RGB);
    } catch (const heif::Error& e) {
        BSE_TRACE("E", kComponent, "Unable to open image, error %d: %s", static_cast<int>(e.get_code()),
                  e.get_message().c_str());
        return false;
    }
    int nStride = 0;
    const uint8_t* pPlane = pState->image.get_plane(heif_channel_interleaved, &nStride);
    const int w = pState->image.get_width(heif_channel_interleaved);
    const int h = pState->image.get_height(heif_channel_interleaved);
    const int nBits = pState->image.get_bits_per_pixel(heif_channel_interleaved);
    if (pPlane == nullptr || w <= 0 || h <= 0 || nBits < 3 || nStride <= 0)
        return false;
    const size_t nRowBytes = (static_cast<size_t>(w) * 3 * static_cast<size_t>(nBits / 3) + 7) / 8;
    if (nRowBytes > static_cast<size_t>(nStride) || !CheckImageSize(w, h, static_cast<int64_t>(nRowBytes)))
        return false;
    m_iWidth = w;
    m_iHeight = h;
    m_iColorType = eCodecRGB;
    m_iComponents = 3;
    m_iBitsPerComponent = nBits / 3;
    m_dResolutionX = m_dResolutionY = 96.0;
    m_iImageCount = 1;
    m_nRowStride = static_cast<size_t>(nStride);
    m_nRowBytes = nRowBytes;
    m_pSamples = pPlane;
    m_pState = std::move(pState);
    return true;
}

bool CCodecHEIF::DoReadRow(int iRow, unsigned char* pBuffer) {
    if (m_pSamples == nullptr || iRow < 0 || iRow >= m_iHeight)
        return false;
    std::memcpy(pBuffer, m_pSamples + static_cast<size_t>(iRow) * m_nRowStride, m_nRowBytes);
    return true;
}

bool CCodecHEIF::DoClose() {
    m_pSamples = nullptr;
    m_pState.reset();
    return true;
}

} // namespace PDF
