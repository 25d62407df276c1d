// The JPEG 2000 file codec over the JPX filters.
#include "images/codecs/codecjpx.h"

#include <algorithm>
#include <cstring>

#include "base/error.h"
#include "base/trace.h"
#include "colour/lcms.h"
#include "streams/jpx.h"
#include "base/limits.h"
#include "streams/streamerrorhandler.h"

namespace PDF {

namespace {

// Holds the whole image in one buffer in both directions. Reading decodes all rows into it in
// DoReadImage, and DoReadRow then serves them in any order, converting YCbCr to RGB on the way
// out. Writing collects rows in the same buffer between DoBeginImage and DoEndImage, which encodes
// them in one go. The open and writing flags decide which of the two applies, and the decoded
// index tells whether the buffer holds a finished image. With decoding off, the original file is
// handed out instead, provided a complete trial decode reports nothing.
const char kComponent[] = "JPX Codec";
// Colour spaces of DOC::ClcmsProfile::GetColorSpace.
constexpr int kProfileGray = 1;
constexpr int kProfileRGB = 2;
constexpr unsigned char kSignature[12] = {0x00, 0x00, 0x00, 0x0C, 0x6A, 0x50, 0x20, 0x20, 0x0D, 0x0A, 0x87, 0x0A};

// The conversion can overshoot the range, so values are limited first. The cast then truncates:
// 0.5 gives 127, not 128.
unsigned char Clamped(double v) {
    v = std::clamp(v, 0.0, 1.0);
    return static_cast<unsigned char>(v * 255.0);
}

} // namespace

CCodecJPEG2000::CCodecJPEG2000(BSE::IErrorContext* pErrorContext, bool bJPXForm)
    : CCodec(pErrorContext), m_bJPXForm(bJPXForm) {}

CCodecJPEG2000::~CCodecJPEG2000() {
    DoClose();
}

// Recognises a raw codestream by its first two bytes, otherwise the twelve-byte file signature. It
// also sets the form flag as a side effect, even when it returns false, and DoEndImage uses that
// flag for the encoder.
bool CCodecJPEG2000::Probe(BSE::CBufferedInputStream* pStream) {
    unsigned char b[12] = {};
    const size_t n = pStream->ReadAll(b, sizeof b);
    if (n >= 2 && b[0] == 0xFF && b[1] == 0x4F) {
        m_bJPXForm = false;
        return true;
    }
    m_bJPXForm = true;
    return n == sizeof b && std::memcmp(b, kSignature, sizeof b) == 0;
}

// Converts one pixel in place; all three inputs are read before the first is overwritten. Neutral
// 128, 128, 128 comes out as 128, 127, 128, because 128 / 255 lies slightly above the 0.5 that is
// subtracted.
void CCodecJPEG2000::ConvertYCC(unsigned char* p) {
    const double y = p[0] / 255.0, cb = p[1] / 255.0 - 0.5, cr = p[2] / 255.0 - 0.5;
    p[0] = Clamped(y + 1.402 * cr);
    p[1] = Clamped(y - 0.3441362862010222 * cb - 0.7141362862010222 * cr);
    p[2] = Clamped(y + 1.772 * cb);
}

// Nothing is parsed yet: a damaged file is noticed only in DoReadImage.
bool CCodecJPEG2000::DoOpen(BSE::CBufferedInputStream*) {
    DoClose();
    m_bOpen = true;
    m_bWriting = false;
    m_iImageCount = 1;
    return true;
}

bool CCodecJPEG2000::DoCreate(BSE::IBasicStream<unsigned char>*) {
    DoClose();
    m_bOpen = true;
    m_bWriting = true;
    return true;
}

bool CCodecJPEG2000::DoClose() {
    if (!m_bOpen)
        return false;
    // Swapping with an empty vector gives the memory back, which clear() would not do.
    std::vector<unsigned char>().swap(m_buffer);
    m_bOpen = m_bWriting = m_bYCC = false;
    m_iDecoded = 0;
    return true;
}

bool CCodecJPEG2000::DoReadImage(int iIndex) {
    // Image numbers start at 1, and there is only that one.
    if (!m_bOpen || m_bWriting || iIndex != 1)
        return false;
    // The image is already in the buffer. Just the compression value is refreshed, since the
    // decode flag may have changed since.
    if (m_iDecoded == iIndex && m_iCurrentImage == iIndex) {
        m_iCompression = m_bDecode ? 0 : 8;
        return true;
    }
    ClearImage();
    // Stays 0 until the last row has arrived, so a failure on the way cannot pass for a decoded
    // image.
    m_iDecoded = 0;
    m_bYCC = false;
    std::vector<unsigned char>().swap(m_buffer);
    if (!m_pInput->Reset())
        return false;
    BSE::CJPXParameters params;
    // The filter fills the parameters from the file while it is constructed; the checks and values
    // below read them back.
    BSE::CObjectPtr<BSE::CJPXDecodeFilter> pFilter(new BSE::CJPXDecodeFilter(m_pInput.Get(), params, m_pErrorContext));
    if (!pFilter->IsValid() || (params.m_iCheckFlags & BSE::eJPXFlagError) != 0)
        return false;
    const int nChannels = params.m_iChannels;
    const int nDepth = params.m_iBitDepth;
    if (nChannels <= 0 || (nDepth != 1 && nDepth != 2 && nDepth != 4 && nDepth != 8 && nDepth != 16))
        return false;
    m_iWidth = params.m_iWidth;
    m_iHeight = params.m_iHeight;
    m_iComponents = nChannels;
    // 16-bit samples are delivered as 8-bit ones; smaller depths keep their size and stay packed.
    m_iBitsPerComponent = std::min(nDepth, 8);
    m_dResolutionX = params.m_dXResolution > 0 ? params.m_dXResolution : m_dDefaultResolution;
    m_dResolutionY = params.m_dYResolution > 0 ? params.m_dYResolution : m_dDefaultResolution;

    // Remains unusable unless the colour space and the channel count fit together; the read itself
    // still succeeds in that case.
    m_iColorType = eCodecUnusable;
    const bool bPalette = !params.m_palette.empty() && params.m_iPaletteEntries > 0 && params.m_iPaletteComponents > 0;
    switch (params.m_iColorSpace) {
    case BSE::eJPXGray:
        m_iColorType = nChannels == 2 ? eCodecGrayAlpha : nChannels == 1 ? eCodecGray : eCodecUnusable;
        break;
    case BSE::eJPXRGB:
    case BSE::eJPXYCbCr:
        m_iColorType = nChannels == 4 ? eCodecRGBAlpha : nChannels == 3 ? eCodecRGB : eCodecUnusable;
        if (params.m_iColorSpace == BSE::eJPXYCbCr && m_iColorType != eCodecUnusable && m_iBitsPerComponent == 8) {
            // The buffer keeps the YCbCr samples; DoReadRow converts them row by row.
            m_bYCC = true;
            m_bDecode = true; // such data is never passed on
        }
        break;
    case BSE::eJPXICC: {
        // The embedded profile's colour space decides.
        DOC::ClcmsProfile profile(params.m_profile.data(), params.m_profile.size());
        // An unreadable profile gives -1, so it is traced as invalid and the colour type stays
        // unusable.
        const int iSpace = profile.IsValid() ? profile.GetColorSpace() : -1;
        if (iSpace < 0)
            BSE_TRACE("E", kComponent, "Invalid ICC profile embedded");
        else if (iSpace == kProfileGray && nChannels <= 2)
            m_iColorType = nChannels == 2 ? eCodecGrayAlpha : eCodecGray;
        else if (iSpace == kProfileRGB && nChannels >= 3 && nChannels <= 4)
            m_iColorType = nChannels == 4 ? eCodecRGBAlpha : eCodecRGB;
        else
            BSE_TRACE("E", kComponent, "Unexpected ICC profile color space %d", iSpace);
        break;
    }
    case BSE::eJPXCMYK:
        // Additional channels are tolerated here; they remain in the rows and count in the pixel
        // stride.
        m_iColorType = nChannels >= 4 ? eCodecCMYK : eCodecUnusable;
        break;
    case BSE::eJPXLab:
        m_iColorType = nChannels >= 3 ? eCodecLab : eCodecUnusable;
        break;
    default:
        BSE_TRACE("E", kComponent, "Unexpected color space %d", static_cast<int>(params.m_iColorSpace));
        break;
    }
    // A palette overrides the colour type chosen above, because the samples are then indexes. They
    // fit only with one channel and at most 256 entries.
    if (bPalette) {
        m_iColorType = eCodecUnusable;
        if (nChannels == 1 && params.m_iPaletteEntries <= 256) {
            const size_t n = static_cast<size_t>(params.m_iPaletteEntries);
            const size_t columns = static_cast<size_t>(params.m_iPaletteComponents);
            unsigned char* pPalette = new unsigned char[n * 3];
            // Builds RGB triples whatever the number of columns: a missing column repeats the last
            // one, so a single-column palette yields greys.
            for (size_t j = 0; j < n; ++j)
                for (size_t k = 0; k < 3; ++k)
                    pPalette[j * 3 + k] = params.m_palette[j * columns + std::min(k, columns - 1)];
            SetPalette(pPalette);
            m_iPaletteSize = static_cast<int32_t>(n);
            m_iColorType = eCodecPalette;
        }
    }

    // Rows are padded to whole bytes: 10 pixels of one 1-bit channel take (10 + 7) / 8 = 2.
    m_nRowBytes = m_nRowStride =
        (static_cast<size_t>(m_iWidth) * static_cast<size_t>(nChannels) * static_cast<size_t>(m_iBitsPerComponent) + 7) / 8;
    m_nPixelStride = static_cast<size_t>(nChannels);
    // The size comes from the file, so it is checked before the buffer is allocated.
    if (!CheckImageSize(m_iWidth, m_iHeight, static_cast<int64_t>(m_nRowBytes)))
        return false;
    m_buffer.assign(m_nRowStride * static_cast<size_t>(m_iHeight), 0);
    // The decoder's rows, 16-bit samples reduced to their high byte.
    const size_t nInRow = (static_cast<size_t>(m_iWidth) * static_cast<size_t>(nChannels) * static_cast<size_t>(nDepth) + 7) / 8;
    std::vector<unsigned char> row(nInRow);
    for (int y = 0; y < m_iHeight; ++y) {
        if (pFilter->ReadAll(row.data(), nInRow) != nInRow)
            return false;
        unsigned char* pOut = m_buffer.data() + static_cast<size_t>(y) * m_nRowStride;
        // The high byte comes first in each pair, so 0x12 0x34 is stored as 0x12. At the other
        // depths both row sizes are equal and the row is copied whole.
        if (nDepth == 16) {
            for (size_t i = 0; i < m_nRowBytes; ++i)
                pOut[i] = row[2 * i];
        } else {
            std::memcpy(pOut, row.data(), m_nRowBytes);
        }
    }
    m_iDecoded = iIndex;
    m_iCompression = m_bDecode ? 0 : 8;
    return true;
}

bool CCodecJPEG2000::DoReadRow(int iRow, unsigned char* pBuffer) {
    if (m_buffer.empty() || static_cast<size_t>(iRow + 1) * m_nRowStride > m_buffer.size())
        return false;
    std::memcpy(pBuffer, m_buffer.data() + static_cast<size_t>(iRow) * m_nRowStride, m_nRowBytes);
    // Works on the caller's copy, so reading a row twice gives the same result. The step is the
    // pixel stride, which leaves a fourth channel, the alpha, untouched.
    if (m_bYCC && m_nPixelStride >= 3)
        for (size_t x = 0; x + m_nPixelStride <= m_nRowBytes; x += m_nPixelStride)
            ConvertYCC(pBuffer + x);
    return true;
}

// Needs a successful DoReadImage first, because the trial is measured against its row size and
// height.
BSE::IBasicStream<unsigned char>* CCodecJPEG2000::DoGetEncodedStream() {
    if (m_bDecode || m_bWriting || !m_pInput || m_iDecoded == 0)
        return nullptr;
    BSE::IBasicStream<unsigned char>* pFile = m_pInput->GetInnerStream();
    if (pFile == nullptr)
        return nullptr;
    if (!pFile->Reset())
        return pFile;
    // The trial has its own handler, so its reports stay out of the codec's error context and can
    // be counted.
    BSE::CStreamErrorHandler handler;
    handler.SetThreshold(0);
    BSE::CJPXParameters params;
    params.m_iCheckFlags = 0x1B;
    bool bClean = false;
    {
        BSE::CObjectPtr<BSE::CJPXDecodeFilter> pFilter(new BSE::CJPXDecodeFilter(pFile, params, &handler));
        // The flags come back changed by the filter: the requested bits must still be set, and
        // 0x40 and 0x80 must be clear.
        if ((params.m_iCheckFlags & 0xDB) == 0x1B && pFilter->IsValid()) {
            std::vector<unsigned char> block(std::max<size_t>(pFilter->GetBlockSize(), 4096));
            int64_t nTotal = 0;
            bool bFailed = false;
            for (;;) {
                const std::ptrdiff_t n = pFilter->ReadEx(block.data(), block.size());
                // One report of any kind is enough to refuse the file, even when data keep coming.
                if (n < 0 || handler.GetReportedCodes() != 0) {
                    bFailed = true;
                    break;
                }
                if (n == 0)
                    break;
                nTotal += n;
            }
            // The trial delivers the decoder's rows; they are at least as long as ours.
            bClean = !bFailed && handler.GetReportedCodes() == 0 &&
                     nTotal >= static_cast<int64_t>(m_nRowBytes) * m_iHeight;
        }
    }
    // The filter is gone by now, its scope having ended, and the file must be handed out from its
    // start.
    if (bClean && pFile->Reset()) {
        m_iCompression = 8;
        return pFile;
    }
    // Tells the caller that the rows have to be taken decoded.
    m_iCompression = 0;
    return nullptr;
}

bool CCodecJPEG2000::DoBeginImage() {
    if (!m_bOpen || !m_bWriting || m_iImageCount >= 1)
        return false;
    // One byte per sample at most.
    if (m_iBitsPerComponent <= 0 || m_iBitsPerComponent > 8 || m_iComponents <= 0)
        return false;
    m_nRowBytes = m_nRowStride = (static_cast<size_t>(m_iComponents) * static_cast<size_t>(m_iWidth) *
                                      static_cast<size_t>(m_iBitsPerComponent) + 7) / 8;
    if (!CheckImageSize(m_iWidth, m_iHeight, static_cast<int64_t>(m_nRowBytes)))
        return false;
    m_nPixelStride = static_cast<size_t>(m_iComponents);
    // Filled with zeros, so a row that is never written is encoded as zeros.
    m_buffer.assign(m_nRowStride * static_cast<size_t>(m_iHeight), 0);
    return true;
}

// Rows may come in any order, as each has its fixed place; the data must hold a full row of
// m_nRowBytes.
bool CCodecJPEG2000::DoWriteRow(int iRow, const unsigned char* pData) {
    if (m_buffer.empty() || !m_bWriting || iRow < 0 || static_cast<size_t>(iRow + 1) * m_nRowStride > m_buffer.size())
        return false;
    std::memcpy(m_buffer.data() + static_cast<size_t>(iRow) * m_nRowStride, pData, m_nRowBytes);
    return true;
}

bool CCodecJPEG2000::DoEndImage() {
    if (m_buffer.empty() || !m_bWriting || !m_pOutput)
        return false;
    BSE::CJPXParameters params;
    params.m_iWidth = m_iWidth;
    params.m_iHeight = m_iHeight;
    params.m_iBitsPerComponent = m_iBitsPerComponent;
    params.m_iComponents = m_iComponents;
    switch (m_iColorType) {
    case eCodecGray:
    case eCodecGrayAlpha:
        params.m_iColorSpace = BSE::eJPXGray;
        break;
    case eCodecRGB:
    case eCodecRGBAlpha:
    case eCodecPalette:
        params.m_iColorSpace = BSE::eJPXRGB;
        break;
    case eCodecCMYK:
        params.m_iColorSpace = BSE::eJPXCMYK;
        break;
    default:
        params.m_iColorSpace = BSE::eJPXUnknown;
        break;
    }
    // Unlike the JPEG codec, the indexes are stored as they are and the palette goes along as
    // three columns.
    if (m_iColorType == eCodecPalette && m_pPalette != nullptr && m_iPaletteSize > 0) {
        params.m_palette.assign(m_pPalette, m_pPalette + 3 * static_cast<size_t>(m_iPaletteSize));
        params.m_iPaletteEntries = m_iPaletteSize;
        params.m_iPaletteComponents = 3;
    }
    params.m_iQuality = std::clamp(m_iQuality, 0, 100);
    params.m_bJPXBrand = m_bJPXForm;
    // Resolutions are cut to whole numbers: 299.72 is written as 299.
    params.m_dXResolution = static_cast<double>(static_cast<int64_t>(m_dResolutionX));
    params.m_dYResolution = static_cast<double>(static_cast<int64_t>(m_dResolutionY));
    bool bOK = false;
    {
        BSE::CObjectPtr<BSE::CJPXEncodeFilter> pEncoder(new BSE::CJPXEncodeFilter(m_pOutput.Get(), params, m_pErrorContext));
        if (pEncoder->IsValid()) {
            bOK = pEncoder->WriteAll(m_buffer.data(), m_buffer.size());
            // Close stands on the left of && so that it runs even after a failed write.
            bOK = pEncoder->Close() && bOK;
        }
    }
    // Released on failure too; the empty buffer makes further DoWriteRow calls return false.
    std::vector<unsigned char>().swap(m_buffer);
    // The encoder has been closed and released before the output is flushed, so its last bytes are
    // included.
    return bOK && m_pOutput->Flush();
}

} // namespace PDF
