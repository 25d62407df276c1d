// The codec base: lifecycle, format fields and the whole-image streams.
#include "images/codecs/codec.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "base/error.h"
#include "base/limits.h"

namespace PDF {

// Guards the calls into a concrete codec and turns its rows into whole-image streams. The public
// methods test the stream and their arguments, then hand over to the matching Do method, which
// works on the same format fields and palette. Reading runs Open, ReadImage, then ReadRow or the
// stream getters; writing runs Create, the setters, BeginImage, WriteRow, EndImage and Close.
// GetSampleStream gives out the encoded data when decoding is off and the codec supplies them;
// otherwise MakeStreams decodes the image row by row and splits off a mask or alpha.
CCodec::CCodec(BSE::IErrorContext* pErrorContext) : m_pErrorContext(pErrorContext) {}

// DoClose belongs to the derived class, which is already gone here, so finishing a written file
// takes a Close before destruction.
CCodec::~CCodec() {
    m_pOutput = nullptr;
    m_pInput = nullptr;
    m_pAlphaStream = nullptr;
    m_pMaskStream = nullptr;
    m_pSampleStream = nullptr;
    delete[] m_pPalette;
}

bool CCodec::Open(BSE::CBufferedInputStream* pStream) {
    if (BSE::IsNull(this))
        return false;
    Close();
    if (BSE::IsNull(pStream) || !pStream->IsValid() || !pStream->Reset())
        return false;
    // Set before DoOpen, so that Close after a failure finds an open stream and lets DoClose undo
    // a half-finished open.
    m_pInput = pStream;
    const bool bOK = DoOpen(pStream);
    if (!bOK)
        Close();
    return bOK;
}

bool CCodec::Create(BSE::IBasicStream<unsigned char>* pStream) {
    if (BSE::IsNull(this))
        return false;
    Close();
    if (BSE::IsNull(pStream) || !pStream->IsValid())
        return false;
    m_pOutput = new BSE::CBufferedOutputStream(pStream);
    const bool bOK = DoCreate(m_pOutput.Get());
    if (!bOK)
        Close();
    return bOK;
}

bool CCodec::Close() {
    if (BSE::IsNull(this))
        return false;
    const bool bOpen = m_pInput || m_pOutput;
    // DoClose runs while the streams are still held, so a codec can write trailing data before the
    // flush below.
    const bool bOK = bOpen ? DoClose() : false;
    m_pInput = nullptr;
    if (m_pOutput) {
        m_pOutput->Flush();
        m_pOutput = nullptr;
    }
    m_iCurrentImage = -1;
    m_iImageCount = 0;
    ClearImage();
    return bOK;
}

bool CCodec::ReadImage(int iIndex) {
    if (BSE::IsNull(this) || !m_pInput)
        return false;
    if (iIndex < 1 || iIndex > m_iImageCount)
        return false;
    m_bHistogramValid = false;
    m_bEncodedRefused = false;
    m_bRowError = false;
    m_bRowWarned = false;
    const bool bOK = DoReadImage(iIndex);
    // 0 marks a failed read and -1 that none was tried since Close; MakeStreams and SetDecode
    // treat both as no current image.
    m_iCurrentImage = bOK ? iIndex : 0;
    return bOK;
}

bool CCodec::BeginImage() {
    if (BSE::IsNull(this) || !m_pOutput)
        return false;
    if (m_iColorType == eCodecPalette && (m_pPalette == nullptr || m_iPaletteSize <= 0))
        return false;
    return DoBeginImage();
}

bool CCodec::EndImage() {
    if (BSE::IsNull(this) || !m_pOutput)
        return false;
    // On failure the fields stay and the image is not counted.
    if (!DoEndImage())
        return false;
    ClearImage();
    ++m_iImageCount;
    return true;
}

// Unlike ReadRow, this does not test the row number; DoWriteRow has to.
bool CCodec::WriteRow(int iRow, const unsigned char* pData) {
    if (BSE::IsNull(this) || !m_pOutput || pData == nullptr)
        return false;
    return DoWriteRow(iRow, pData);
}

bool CCodec::ReadRow(int iRow, unsigned char* pBuffer) {
    if (BSE::IsNull(this) || !m_pInput || pBuffer == nullptr || iRow < 0 || iRow >= m_iHeight)
        return false;
    return DoReadRow(iRow, pBuffer);
}

BSE::IBasicStream<unsigned char>* CCodec::GetEncodedStream() {
    if (BSE::IsNull(this) || (!m_pInput && !m_pOutput))
        return nullptr;
    if (m_bEncodedRefused)
        return nullptr;
    BSE::IBasicStream<unsigned char>* p = DoGetEncodedStream();
    // A refusal is remembered only with decoding off; it lasts until ReadImage clears the flag.
    if (p == nullptr && !m_bDecode)
        m_bEncodedRefused = true;
    return p;
}

void CCodec::SetDecode(bool bDecode) {
    if (BSE::IsNull(this) || bDecode == m_bDecode)
        return;
    m_bDecode = bDecode;
    if (m_iCurrentImage > 0)
        ReadImage(m_iCurrentImage);
}

bool CCodec::ProbeStream(BSE::CBufferedInputStream* pStream) {
    if (BSE::IsNull(this) || BSE::IsNull(pStream) || !pStream->Reset())
        return false;
    return Probe(pStream);
}

void CCodec::ClearImage() {
    m_pSampleStream = nullptr;
    m_pMaskStream = nullptr;
    m_pAlphaStream = nullptr;
    ResetFormat();
}

// Leaves the image count, current index, decode flag, default resolution and row-error flags
// alone, so EndImage can clear the fields between two images of one file.
void CCodec::ResetFormat() {
    delete[] m_pPalette;
    m_pPalette = nullptr;
    m_iWidth = m_iHeight = 0;
    m_nRowBytes = m_nRowStride = m_nDataSize = 0;
    m_iBitsPerComponent = m_iComponents = m_iPaletteSize = 0;
    m_iColorTransform = m_iColorType = m_iCompression = 0;
    m_dResolutionX = m_dResolutionY = 0.0;
    m_iQuality = 75;
    m_iTransparentIndex = -1;
    m_iOrientation = 1;
    m_bPremultiplied = m_bReverseBitOrder = false;
    m_bInvertedCMYK = true;
    m_bHistogramValid = false;
}

bool CCodec::CheckImageSize(int64_t nWidth, int64_t nHeight, int64_t nRowBytes) {
    // The order matters: each factor passes its own limit before the products are formed, which
    // keeps these small. A zero or negative size fails too and is reported with the same code.
    const bool bOK = nWidth > 0 && nHeight > 0 && nRowBytes > 0 && nWidth <= BSE::GetLimit(BSE::ELimit::ImageWidth) &&
                     nHeight <= BSE::GetLimit(BSE::ELimit::ImageHeight) &&
                     nWidth * nHeight <= BSE::GetLimit(BSE::ELimit::ImagePixels) &&
                     nRowBytes <= BSE::GetLimit(BSE::ELimit::BufferSize) &&
                     nRowBytes * nHeight <= BSE::GetLimit(BSE::ELimit::DecodedBytes);
    if (!bOK)
        BSE::ReportError(m_pErrorContext, new BSE::CError(BSE::kLimitExceededCode));
    return bOK;
}

void CCodec::ReadRowOrFill(int iRow, unsigned char* pBuffer) {
    if (ReadRow(iRow, pBuffer))
        return;
    // Overwrites whatever a failed read left behind; the buffer must hold m_nRowBytes. Going on
    // with zeros keeps the later rows at their proper offsets.
    std::memset(pBuffer, 0, m_nRowBytes);
    m_bRowError = true;
    if (!m_bRowWarned) {
        m_bRowWarned = true;
        auto* pError = new BSE::CError(kCodecRowWarning);
        pError->Add("row", iRow);
        BSE::ReportError(m_pErrorContext, pError);
    }
}

BSE::IBasicStream<unsigned char>* CCodec::GetSampleStream() {
    if (BSE::IsNull(this) || (!m_pInput && !m_pOutput))
        return nullptr;
    if (m_pSampleStream)
        return m_pSampleStream.Get();
    // Encoded data become the sample stream as they are, and m_iCompression keeps naming their
    // compression.
    if (!m_bDecode) {
        BSE::IBasicStream<unsigned char>* p = GetEncodedStream();
        if (p != nullptr) {
            m_pSampleStream = p;
            return p;
        }
    }
    if (!MakeStreams()) {
        m_pSampleStream = nullptr;
        m_pMaskStream = nullptr;
        m_pAlphaStream = nullptr;
        return nullptr;
    }
    // The stream now holds plain decoded rows, so the file's compression no longer applies.
    m_iCompression = 0;
    return m_pSampleStream.Get();
}

bool CCodec::MakeStreams() {
    if (m_iCurrentImage <= 0 || m_iBitsPerComponent <= 0 || m_iComponents <= 0)
        return false;
    if (!CheckImageSize(m_iWidth, m_iHeight, static_cast<int64_t>(m_nRowBytes)))
        return false;
    const size_t w = static_cast<size_t>(m_iWidth);
    const size_t h = static_cast<size_t>(m_iHeight);
    m_nDataSize = h * m_nRowBytes;
    std::vector<unsigned char> row(m_nRowBytes);
    const bool bAlpha = m_iColorType == eCodecGrayAlpha || m_iColorType == eCodecRGBAlpha || m_iColorType == eCodecCMYKAlpha;
    if (bAlpha) {
        // Colour and alpha are split by copying whole bytes, so packed samples cannot be handled.
        if (m_iBitsPerComponent % 8 != 0)
            return false;
        const size_t a = static_cast<size_t>(m_iBitsPerComponent / 8);
        // Bytes of colour per pixel, with a for alpha: 8-bit RGBA gives c = 3 and a = 1, 16-bit
        // CMYK with alpha gives c = 8 and a = 2.
        const size_t c = m_iColorType == eCodecGrayAlpha ? a : static_cast<size_t>(m_iComponents - 1) * a;
        // Without this, p would run past the row when the codec's row length does not cover its
        // pixels.
        if ((c + a) * w > m_nRowBytes)
            return false;
        BSE::CObjectPtr<BSE::CMemoryStream> pSamples(new BSE::CMemoryStream(h * w * c, 8192));
        BSE::CObjectPtr<BSE::CMemoryStream> pAlpha(new BSE::CMemoryStream(h * w * a, 8192));
        std::vector<unsigned char> colour(w * c), alpha(w * a);
        bool bOpaque = true;
        for (size_t y = 0; y < h; ++y) {
            ReadRowOrFill(static_cast<int>(y), row.data());
            const unsigned char* p = row.data();
            for (size_t x = 0; x < w; ++x) {
                std::memcpy(&colour[x * c], p, c);
                p += c;
                // One alpha byte below 255 is enough to keep the alpha stream. A row zeroed by
                // ReadRowOrFill has alpha 0 and therefore counts as transparent.
                for (size_t i = 0; i < a; ++i)
                    bOpaque = bOpaque && p[i] == 255;
                std::memcpy(&alpha[x * a], p, a);
                p += a;
            }
            if (!pSamples->WriteAll(colour.data(), colour.size()) || !pAlpha->WriteAll(alpha.data(), alpha.size()))
                return false;
        }
        pSamples->Reset();
        pAlpha->Reset();
        // The members are set after the last row has succeeded, so an early return leaves no
        // partial stream in them.
        m_pSampleStream = pSamples.Get();
        if (!bOpaque)
            m_pAlphaStream = pAlpha.Get();
        return true;
    }
    const bool bMask = m_iTransparentIndex >= 0;
    BSE::CObjectPtr<BSE::CMemoryStream> pSamples(new BSE::CMemoryStream(bMask ? m_nDataSize : 0, 8192));
    BSE::CObjectPtr<BSE::CMemoryStream> pMask;
    std::vector<unsigned char> mask;
    if (bMask) {
        // One bit a pixel, each row padded to a whole byte: a width of 10 takes 2 bytes.
        pMask = new BSE::CMemoryStream(((w + 7) / 8) * h, 8192);
        mask.resize((w + 7) / 8);
    }
    for (size_t y = 0; y < h; ++y) {
        ReadRowOrFill(static_cast<int>(y), row.data());
        if (!pSamples->WriteAll(row.data(), row.size()))
            return false;
        if (bMask) {
            // One byte a pixel: the mask is meant for 8-bit palette rows.
            std::fill(mask.begin(), mask.end(), 0);
            const size_t n = std::min(w, row.size());
            // A set bit marks a transparent pixel, leftmost in the high bit: x = 10 sets 0x20 in
            // byte 1.
            for (size_t x = 0; x < n; ++x)
                if (row[x] == static_cast<unsigned char>(m_iTransparentIndex))
                    mask[x >> 3] |= static_cast<unsigned char>(0x80u >> (x & 7));
            if (!pMask->WriteAll(mask.data(), mask.size()))
                return false;
        }
    }
    pSamples->Reset();
    m_pSampleStream = pSamples.Get();
    if (bMask) {
        pMask->Reset();
        m_pMaskStream = pMask.Get();
    }
    return true;
}

BSE::IBasicStream<unsigned char>* CCodec::GetMaskStream() {
    // The mask is a by-product of building the samples, so they are made first; later calls find
    // them cached.
    if (GetSampleStream() == nullptr)
        return nullptr;
    return m_pMaskStream.Get();
}

BSE::IBasicStream<unsigned char>* CCodec::GetAlphaStream() {
    if (GetSampleStream() == nullptr)
        return nullptr;
    return m_pAlphaStream.Get();
}

} // namespace PDF
