#include "converter/ocr/preparedimage.h"

#include <atomic>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "colour/colorspace.h"
#include "colour/pdfcolorspace.h"

namespace PDF {

namespace {

constexpr int64_t kDefaultEngineImageLimit = int64_t(1) << 30;
std::atomic<int64_t> g_nEngineImageLimit{kDefaultEngineImageLimit};

bool ReadFully(IImageStream* pStream, unsigned char* p, size_t n) {
    while (n > 0) {
        const size_t nRead = pStream->Read(p, n);
        if (nRead == 0)
            return false;
        p += nRead;
        n -= nRead;
    }
    return true;
}

} // namespace

void COcrPreparedImage::SetAllocationLimit(int64_t nBytes) {
    g_nEngineImageLimit = nBytes > 0 ? nBytes : kDefaultEngineImageLimit;
}

int64_t COcrPreparedImage::GetAllocationLimit() { return g_nEngineImageLimit.load(); }

bool COcrPreparedImage::Prepare(CImage& image, CDocument*, const double* pMatrix) {
    m_nWidth = image.GetWidth();
    m_nHeight = image.GetHeight();
    m_bImageMask = image.IsImageMask();
    m_nBitsPerComponent = m_bImageMask ? 1 : image.GetBitsPerComponent();
    m_pColorSpace = m_bImageMask ? nullptr : image.GetColorSpace();
    m_nComponents = m_bImageMask ? 1 : ColorSpaceComponents(m_pColorSpace);
    if (m_nWidth <= 0 || m_nHeight <= 0 || m_nComponents <= 0 || image.GetBytesPerRow() <= 0)
        return false;
    if (m_nBitsPerComponent != 1 && m_nBitsPerComponent != 2 && m_nBitsPerComponent != 4 &&
        m_nBitsPerComponent != 8 && m_nBitsPerComponent != 16)
        return false;
    m_pSamples = image.GetSampleStream();
    if (!m_pSamples || !m_pSamples->IsValid())
        return false;
    m_pSamples->Reset();
    const double sx = std::hypot(pMatrix[0], pMatrix[1]);
    const double sy = std::hypot(pMatrix[2], pMatrix[3]);
    m_dResolutionX = sx > 0 ? m_nWidth * 72.0 / sx : 0;
    m_dResolutionY = sy > 0 ? m_nHeight * 72.0 / sy : 0;
    m_nTargetWidth = m_nWidth;
    m_nTargetHeight = m_nHeight;
    return true;
}

bool COcrPreparedImage::IsBitonal() const {
    return m_bToBitonal || m_bImageMask || (m_nBitsPerComponent == 1 && m_nComponents == 1 && !IsIndexed());
}

bool COcrPreparedImage::IsIndexed() const {
    return m_pColorSpace != nullptr && m_pColorSpace->GetFamily() == DOC::eFamilyIndexed;
}

void COcrPreparedImage::ConvertToBitonal() {
    if (IsBitonal())
        return;
    m_bToBitonal = true;
    m_bModified = true;
}

bool COcrPreparedImage::Resample(double dResolution, double dThreshold) {
    if (dThreshold < 0 || dResolution <= 0)
        return false;
    const bool bX = m_dResolutionX >= dThreshold && m_dResolutionX > dResolution;
    const bool bY = m_dResolutionY >= dThreshold && m_dResolutionY > dResolution;
    if (!bX && !bY)
        return false;
    const double fx = m_dResolutionX > dResolution ? dResolution / m_dResolutionX : 1.0;
    const double fy = m_dResolutionY > dResolution ? dResolution / m_dResolutionY : 1.0;
    m_nTargetWidth = std::max(1, static_cast<int>(std::lround(m_nWidth * fx)));
    m_nTargetHeight = std::max(1, static_cast<int>(std::lround(m_nHeight * fy)));
    m_dResolutionX *= static_cast<double>(m_nTargetWidth) / m_nWidth;
    m_dResolutionY *= static_cast<double>(m_nTargetHeight) / m_nHeight;
    m_bModified = true;
    return true;
}

bool COcrPreparedImage::ConvertToEngineFormat() {
    if (IsBitonal())
        m_nEngineBits = 1;
    else if (m_pColorSpace != nullptr && !m_pColorSpace->IsGray())
        m_nEngineBits = 24;
    else
        m_nEngineBits = 8;
    return m_pSamples && (m_pColorSpace != nullptr || m_nComponents == 1);
}

// One source row into one engine row of the full source width: samples unpacked to 8-bit
// components, converted to gray or RGB, thresholded for one bit.
bool COcrPreparedImage::ConvertRow(const unsigned char* pSource, unsigned char* pComponents, unsigned char* pOut) {
    const int64_t n = static_cast<int64_t>(m_nWidth) * m_nComponents;
    const int bits = m_nBitsPerComponent;
    const bool bDirect1 = bits == 1 && m_nComponents == 1 && !IsIndexed();
    if (bDirect1 && m_nEngineBits == 1) {
        std::memcpy(pOut, pSource, static_cast<size_t>((m_nWidth + 7) / 8));
        return true;
    }
    const bool bScale = !IsIndexed();
    for (int64_t i = 0; i < n; ++i) {
        unsigned v;
        if (bits == 16) {
            v = pSource[2 * i];
        } else if (bits == 8) {
            v = pSource[i];
        } else {
            const int64_t bit = i * bits;
            v = (pSource[bit / 8] >> (8 - bits - bit % 8)) & ((1u << bits) - 1u);
            if (bScale)
                v = ScaleSampleTo8(v, bits);
        }
        pComponents[i] = static_cast<unsigned char>(v);
    }
    std::vector<unsigned char> converted;
    const unsigned char* pPixels = pComponents;
    const int nOutComponents = m_nEngineBits == 24 ? 3 : 1;
    if (m_pColorSpace != nullptr &&
        !(m_nComponents == nOutComponents && m_pColorSpace->GetFamily() == (nOutComponents == 3 ? DOC::eFamilyDeviceRGB
                                                                                                 : DOC::eFamilyDeviceGray))) {
        converted.resize(static_cast<size_t>(m_nWidth) * nOutComponents);
        const bool bOK = nOutComponents == 3
                             ? m_pColorSpace->ConvertToRGB(pComponents, converted.data(), m_nWidth, 2)
                             : m_pColorSpace->ConvertToGray(pComponents, converted.data(), m_nWidth);
        if (!bOK)
            return false;
        pPixels = converted.data();
    }
    if (m_nEngineBits == 1) {
        std::memset(pOut, 0, static_cast<size_t>((m_nWidth + 7) / 8));
        for (int x = 0; x < m_nWidth; ++x)
            if (pPixels[x] >= 128)
                pOut[x / 8] |= static_cast<unsigned char>(0x80 >> (x % 8));
    } else {
        std::memcpy(pOut, pPixels, static_cast<size_t>(m_nWidth) * nOutComponents);
    }
    return true;
}

bool COcrPreparedImage::FillEngineImage(TIFF::COCRImage& image) {
    if (!m_pSamples || m_nEngineBits == 0)
        return false;
    const int64_t nStride = (static_cast<int64_t>(m_nTargetWidth) * m_nEngineBits + 7) / 8;
    const int64_t nFullStride = (static_cast<int64_t>(m_nWidth) * m_nEngineBits + 7) / 8;
    const int64_t nSourceRow = (static_cast<int64_t>(m_nWidth) * m_nComponents * m_nBitsPerComponent + 7) / 8;
    const int64_t nLimit = GetAllocationLimit();
    m_bAllocationFailed = false;
    if (nStride <= 0 || nStride > INT32_MAX || m_nTargetHeight <= 0 || nStride > nLimit / m_nTargetHeight || nSourceRow > nLimit ||
        static_cast<int64_t>(m_nWidth) * m_nComponents > nLimit) {
        m_bAllocationFailed = true;
        return false;
    }
    try {
        image.FreeSamples();
        image.m_pSamples = new unsigned char[static_cast<size_t>(nStride * m_nTargetHeight)]();
        std::vector<unsigned char> source(static_cast<size_t>(nSourceRow));
        std::vector<unsigned char> components(static_cast<size_t>(m_nWidth) * m_nComponents);
        std::vector<unsigned char> row(static_cast<size_t>(nFullStride));
        m_pSamples->Reset();
        int nTarget = 0;
        for (int y = 0; y < m_nHeight && nTarget < m_nTargetHeight; ++y) {
            if (!ReadFully(m_pSamples.Get(), source.data(), source.size()))
                return false;
            // Nearest rows and columns: target row t takes source row t x h / th.
            const int nNeeded = static_cast<int>(static_cast<int64_t>(nTarget) * m_nHeight / m_nTargetHeight);
            if (y != nNeeded)
                continue;
            if (!ConvertRow(source.data(), components.data(), row.data()))
                return false;
            for (; nTarget < m_nTargetHeight &&
                   static_cast<int>(static_cast<int64_t>(nTarget) * m_nHeight / m_nTargetHeight) == y;
                 ++nTarget) {
                unsigned char* pOut = image.m_pSamples + nTarget * nStride;
                if (m_nTargetWidth == m_nWidth) {
                    std::memcpy(pOut, row.data(), static_cast<size_t>(nStride));
                    continue;
                }
                for (int x = 0; x < m_nTargetWidth; ++x) {
                    const int sx = static_cast<int>(static_cast<int64_t>(x) * m_nWidth / m_nTargetWidth);
                    if (m_nEngineBits == 1) {
                        if (row[sx / 8] & (0x80 >> (sx % 8)))
                            pOut[x / 8] |= static_cast<unsigned char>(0x80 >> (x % 8));
                    } else {
                        const int nBytes = m_nEngineBits / 8;
                        std::memcpy(pOut + x * nBytes, row.data() + sx * nBytes, static_cast<size_t>(nBytes));
                    }
                }
            }
        }
    } catch (const std::bad_alloc&) {
        image.FreeSamples();
        m_bAllocationFailed = true;
        return false;
    }
    image.m_iWidth = m_nTargetWidth;
    image.m_iHeight = m_nTargetHeight;
    image.m_iBitsPerPixel = m_nEngineBits;
    image.m_iBytesPerRow = static_cast<int32_t>(nStride);
    image.m_dResX = m_dResolutionX;
    image.m_dResY = m_dResolutionY;
    return true;
}

} // namespace PDF
