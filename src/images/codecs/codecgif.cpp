// The GIF codec.
#include "images/codecs/codecgif.h"

#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "images/codecs/gif/gif.h"
#include "base/limits.h"

namespace PDF {

namespace {

// Adapts a C-style GIF library to the codec interface, passing it the codec's streams through two
// callbacks. When reading, DoOpen takes the header, DoReadImage decodes the first image, and
// DoReadRow copies rows out of the library's buffer. When writing, the header goes out in
// DoBeginImage, the pixels in DoEndImage, and the closing comment and trailer in DoClose, so a
// file is complete only after a successful close. Both directions keep their state in one SState,
// whose pixel rows run bottom-up while the codec counts rows from the top.
std::string& ClosingComment() {
    static std::string text = "https://www.corvane.com/vellumar";
    return text;
}

size_t ReadAdapter(void* pUser, unsigned char* pBuffer, size_t n) {
    auto* p = static_cast<BSE::IBasicStream<unsigned char>*>(pUser);
    return p != nullptr ? p->ReadAll(pBuffer, n) : 0;
}

size_t WriteAdapter(void* pUser, const unsigned char* pData, size_t n) {
    auto* p = static_cast<BSE::IBasicStream<unsigned char>*>(pUser);
    // All or nothing: a partly accepted block is reported as 0 bytes written.
    return p != nullptr && p->WriteAll(pData, n) ? n : 0;
}

// The user data of the library: always the stream interface itself (the classes derive from
// more than one base).
void* AsUser(BSE::IBasicStream<unsigned char>* p) { return p; }

} // namespace

struct CCodecGIF::SState {
    GifContext* context = nullptr;
    // Borrowed from the context, so it must not be used once the state is reset.
    const unsigned char* pixels = nullptr; // reading: the library's buffer
    std::vector<unsigned char> own;        // writing: the rows, bottom-up
    bool writing = false;
    bool haveImage = false;
    bool failed = false; // a write of the file failed
    size_t stride = 0;
    ~SState() { GifFree(context); }
};

CCodecGIF::CCodecGIF(BSE::IErrorContext* pErrorContext) : CCodec(pErrorContext) {}

CCodecGIF::~CCodecGIF() { DoClose(); }

void CCodecGIF::SetClosingComment(const char* szText) { ClosingComment() = szText != nullptr ? szText : ""; }

const char* CCodecGIF::GetClosingComment() { return ClosingComment().c_str(); }

bool CCodecGIF::Probe(BSE::CBufferedInputStream* pStream) {
    if (BSE::IsNull(pStream))
        return false;
    GifContext* p = nullptr;
    if (GifCreate(&p) != GIF_OK)
        return false;
    // Uses a context of its own, which leaves an image already open in this codec untouched.
    const bool bOK = GifSetIO(p, AsUser(pStream), &ReadAdapter, &WriteAdapter) == GIF_OK && GifProbe(p) == GIF_OK;
    GifFree(p);
    return bOK;
}

bool CCodecGIF::DoOpen(BSE::CBufferedInputStream* pStream) {
    m_pState.reset(new SState);
    if (GifCreate(&m_pState->context) != GIF_OK ||
        GifSetIO(m_pState->context, AsUser(pStream), &ReadAdapter, &WriteAdapter) != GIF_OK ||
        GifReadHeader(m_pState->context) != GIF_OK) {
        m_pState.reset();
        return false;
    }
    // Set before any image is decoded, so that the decoder's memory limit is in force when
    // DoReadImage runs.
    m_pState->context->maxBuffer = static_cast<size_t>(BSE::GetLimit(BSE::ELimit::DecoderMemory));
    m_iImageCount = 1;
    return true;
}

bool CCodecGIF::DoCreate(BSE::IBasicStream<unsigned char>* pStream) {
    m_pState.reset(new SState);
    m_pState->writing = true;
    if (GifCreate(&m_pState->context) != GIF_OK ||
        GifSetIO(m_pState->context, AsUser(pStream), &ReadAdapter, &WriteAdapter) != GIF_OK) {
        m_pState.reset();
        return false;
    }
    return true;
}

bool CCodecGIF::DoClose() {
    if (!m_pState)
        return false;
    bool bOK = true;
    // Only a file being written needs an ending: the comment extension (0xFE), then the trailer
    // ';'. The chain stops at the first failure, and a failure noted earlier makes the close fail
    // even if these bytes go through.
    if (m_pState->writing) {
        GifContext* c = m_pState->context;
        GifSetComment(c, GetClosingComment());
        bOK = GifWriteByte(c, '!') == GIF_OK && GifWriteExtension(c, 0xFE) == GIF_OK && GifWriteByte(c, ';') == GIF_OK;
        bOK = bOK && !m_pState->failed && m_pOutput && m_pOutput->Flush();
    }
    m_pState.reset();
    return bOK;
}

bool CCodecGIF::DoReadImage(int iIndex) {
    if (!m_pState || m_pState->writing)
        return false;
    if (iIndex == m_iCurrentImage && m_pState->haveImage)
        return true;
    if (m_pState->haveImage)
        return false; // the stream has moved past the first image
    ClearImage();
    GifContext* c = m_pState->context;
    for (;;) {
        const int t = GifReadBlockType(c);
        // Extensions may precede the image, and the transparent index fetched further down comes
        // from one of them, so they are read rather than treated as an error.
        if (t == '!') {
            GifReadExtension(c);
            continue;
        }
        if (t != ',')
            return false;
        break;
    }
    // Success is judged by whether pixel data exist, not by the return value. An image with fewer
    // rows than its height can thus still be shown, with DoReadRow supplying the missing ones.
    GifReadImage(c);
    const int w = GifGetWidth(c), h = GifGetHeight(c);
    if (GifGetImageData(c) == nullptr || !CheckImageSize(w, h, w))
        return false;
    m_iWidth = w;
    m_iHeight = h;
    m_dResolutionX = m_dResolutionY = m_dDefaultResolution;
    m_iBitsPerComponent = 8;
    m_iComponents = 1;
    m_iColorType = eCodecPalette;
    int nBits = 0;
    const unsigned char* pTable = GifGetColorTable(c, &nBits);
    m_iPaletteSize = 256;
    // Zeroed and sized for 256 entries whatever the table holds. With 4 bits, 16 entries (48
    // bytes) are copied, and a pixel index above 15 still lands inside the buffer, on black.
    m_pPalette = new unsigned char[256 * 3]();
    if (pTable != nullptr && nBits > 0) {
        m_iPaletteSize = 1 << nBits;
        std::memcpy(m_pPalette, pTable, static_cast<size_t>(m_iPaletteSize) * 3);
    } else {
        // No colour table at all: a grey ramp.
        for (int i = 0; i < 256; ++i)
            m_pPalette[3 * i] = m_pPalette[3 * i + 1] = m_pPalette[3 * i + 2] = static_cast<unsigned char>(i);
    }
    // Negative stands for no transparent colour, as DoBeginImage also reads it.
    int iTransparent = -1;
    GifGetTransparent(c, &iTransparent);
    m_iTransparentIndex = iTransparent;
    m_pState->pixels = GifGetImageData(c);
    m_pState->stride = c->pixelStride;
    m_nRowBytes = static_cast<size_t>(w);
    // Rounded up to a multiple of 4: a width of 5 gives 8.
    m_nRowStride = (static_cast<size_t>(w) + 3) & ~size_t(3);
    m_pState->haveImage = true;
    return true;
}

bool CCodecGIF::DoReadRow(int iRow, unsigned char* pBuffer) {
    if (!m_pState || m_pState->pixels == nullptr || iRow < 0 || iRow >= m_iHeight)
        return false;
    const GifContext* c = m_pState->context;
    const size_t y = static_cast<size_t>(iRow);
    // Rows the decoder did not deliver read as index 0 and still count as success.
    if (y >= c->pixelRows) {
        std::memset(pBuffer, 0, m_nRowBytes);
        return true;
    }
    const size_t n = m_nRowBytes < c->pixelStride ? m_nRowBytes : c->pixelStride;
    std::memcpy(pBuffer, m_pState->pixels + (c->pixelRows - 1 - y) * c->pixelStride, n);
    std::memset(pBuffer + n, 0, m_nRowBytes - n);
    return true;
}

bool CCodecGIF::DoBeginImage() {
    if (!m_pState || !m_pState->writing || m_iImageCount >= 1 || !m_pState->own.empty())
        return false;
    if ((m_iColorType != eCodecGray && m_iColorType != eCodecPalette) || m_iBitsPerComponent != 8 || m_iComponents != 1)
        return false;
    // GIF stores width and height in 16 bits each.
    if (m_iWidth > 0xFFFF || m_iHeight > 0xFFFF || !CheckImageSize(m_iWidth, m_iHeight, m_iWidth))
        return false;
    GifContext* c = m_pState->context;
    unsigned char* pTable = GifAllocColorTable(c, 8);
    if (pTable == nullptr)
        return false;
    if (m_iColorType == eCodecPalette && m_pPalette != nullptr) {
        const int n = m_iPaletteSize < 256 ? m_iPaletteSize : 256;
        std::memcpy(pTable, m_pPalette, static_cast<size_t>(n) * 3);
    } else {
        for (int i = 0; i < 256; ++i)
            pTable[3 * i] = pTable[3 * i + 1] = pTable[3 * i + 2] = static_cast<unsigned char>(i);
    }
    // 0x8000 is outside the 8-bit index range, so no pixel can match it. This has to be set before
    // the graphic control extension (0xF9) below is written, since that block carries the index
    // and must precede its image.
    GifSetTransparent(c, m_iTransparentIndex >= 0 && m_iTransparentIndex < 256 ? m_iTransparentIndex : 0x8000);
    GifSetColorTable(c, 8, pTable);
    GifSetWidth(c, m_iWidth);
    GifSetHeight(c, m_iHeight);
    if (GifWriteHeader(c, 1) != GIF_OK || GifWriteByte(c, '!') != GIF_OK || GifWriteExtension(c, 0xF9) != GIF_OK) {
        m_pState->failed = true;
        return false;
    }
    m_nRowBytes = static_cast<size_t>(m_iWidth);
    m_nRowStride = (m_nRowBytes + 3) & ~size_t(3);
    try {
        m_pState->own.assign(m_nRowStride * static_cast<size_t>(m_iHeight), 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

bool CCodecGIF::DoWriteRow(int iRow, const unsigned char* pData) {
    if (!m_pState || m_pState->own.empty() || iRow < 0 || iRow >= m_iHeight)
        return false;
    std::memcpy(m_pState->own.data() + static_cast<size_t>(m_iHeight - 1 - iRow) * m_nRowStride, pData, m_nRowBytes);
    return true;
}

bool CCodecGIF::DoEndImage() {
    if (!m_pState || m_pState->own.empty())
        return false;
    GifContext* c = m_pState->context;
    bool bOK = GifSetImageData(c, m_pState->own.data()) == GIF_OK && GifSetInterlace(c, 0) == GIF_OK &&
               GifWriteByte(c, ',') == GIF_OK && GifWriteImage(c) == GIF_OK;
    // Released only after GifWriteImage has used the pixels. An empty buffer also makes further
    // DoWriteRow and DoEndImage calls fail.
    std::vector<unsigned char>().swap(m_pState->own);
    if (!bOK)
        m_pState->failed = true;
    return bOK;
}

} // namespace PDF
