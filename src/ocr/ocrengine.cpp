#include "ocr/ocrengine.h"

#include <cstring>
#include <new>

#include "base/error.h"
#include "base/lasterror.h"
#include "base/messagecodes.h"
#include "images/tiff/document.h"
#include "images/tiff/image.h"
#include "ocr/ocrimageinfo.h"
#include "ocr/ocrsamples.h"
#include "base/limits.h"

namespace TIFF {

namespace {

constexpr uint32_t kOcrErrorCode = MSG::kOCRError_8A0E0002;

void SetEngineError(COCREngine* engine) {
    auto* error = new BSE::CError(kOcrErrorCode);
    const unsigned short* text = engine->GetErrorText();
    static const unsigned short kEmpty[1] = {0};
    error->Add("msg", text != nullptr ? text : kEmpty);
    BSE::SetLastError(error);
}

unsigned char* AllocateSamples(int64_t bytes) {
    if (bytes < 0 || static_cast<uint64_t>(bytes) > SIZE_MAX)
        return nullptr;
    return new (std::nothrow) unsigned char[bytes > 0 ? static_cast<size_t>(bytes) : 1];
}

} // namespace

COCRImage::~COCRImage() { FreeSamples(); }

void COCRImage::FreeSamples() {
    delete[] m_pSamples;
    m_pSamples = nullptr;
}

bool COCRImage::ApplyOrientation(int o) {
    if (o == 1)
        return true;
    if (m_iWidth <= 0 || m_iHeight <= 0 || m_pSamples == nullptr)
        return true;
    const int W = m_iWidth, H = m_iHeight;
    const bool bBitonal = m_iBitsPerPixel == 1;
    if (bBitonal) {
        // Expanded to a byte a pixel.
        unsigned char* pBytes = AllocateSamples(static_cast<int64_t>(W) * H);
        if (pBytes == nullptr)
            return false;
        for (int y = 0; y < H; ++y) {
            const unsigned char* pRow = m_pSamples + static_cast<int64_t>(y) * m_iBytesPerRow;
            unsigned char* pOut = pBytes + static_cast<int64_t>(y) * W;
            for (int x = 0; x < W; ++x)
                pOut[x] = (pRow[x >> 3] & (0x80 >> (x & 7))) != 0 ? 0xFF : 0;
        }
        delete[] m_pSamples;
        m_pSamples = pBytes;
        m_iBitsPerPixel = 8;
        m_iBytesPerRow = W;
    }
    const int nPixel = m_iBitsPerPixel / 8 > 0 ? m_iBitsPerPixel / 8 : 1;
    const bool bSwap = o >= 5 && o <= 8;
    const int W2 = bSwap ? H : W, H2 = bSwap ? W : H;
    const int64_t nRow2 = static_cast<int64_t>(W2) * nPixel;
    unsigned char* pOut = AllocateSamples(nRow2 * H2);
    if (pOut == nullptr)
        return false;
    for (int j = 0; j < H2; ++j) {
        unsigned char* pDst = pOut + j * nRow2;
        for (int k = 0; k < W2; ++k) {
            int r = j, c = k;
            switch (o) {
            case 2: r = j; c = W - 1 - k; break;
            case 3: r = H - 1 - j; c = W - 1 - k; break;
            case 4: r = H - 1 - j; c = k; break;
            case 5: r = k; c = j; break;
            case 6: r = H - 1 - k; c = j; break;
            case 7: r = H - 1 - k; c = W - 1 - j; break;
            case 8: r = k; c = W - 1 - j; break;
            default: break;
            }
            std::memcpy(pDst + static_cast<int64_t>(k) * nPixel,
                        m_pSamples + static_cast<int64_t>(r) * m_iBytesPerRow + static_cast<int64_t>(c) * nPixel,
                        static_cast<size_t>(nPixel));
        }
    }
    delete[] m_pSamples;
    m_pSamples = pOut;
    m_iWidth = W2;
    m_iHeight = H2;
    m_iBytesPerRow = static_cast<int32_t>(nRow2);
    if (bSwap) {
        const double d = m_dResX;
        m_dResX = m_dResY;
        m_dResY = d;
    }
    if (bBitonal) {
        const int64_t nPacked = (static_cast<int64_t>(W2) + 7) / 8;
        unsigned char* pBits = AllocateSamples(nPacked * H2);
        if (pBits == nullptr)
            return false;
        std::memset(pBits, 0, static_cast<size_t>(nPacked * H2));
        for (int y = 0; y < H2; ++y) {
            const unsigned char* pRow = m_pSamples + static_cast<int64_t>(y) * W2;
            unsigned char* pDst = pBits + y * nPacked;
            for (int x = 0; x < W2; ++x)
                if (pRow[x] != 0)
                    pDst[x >> 3] |= static_cast<unsigned char>(0x80 >> (x & 7));
        }
        delete[] m_pSamples;
        m_pSamples = pBits;
        m_iBitsPerPixel = 1;
        m_iBytesPerRow = static_cast<int32_t>(nPacked);
    }
    return true;
}

bool COCRImage::SaveAsTiff(BSE::IBasicStream<unsigned char>* stream, bool compress) {
    if (stream == nullptr || m_iWidth <= 0 || m_iHeight <= 0 || m_pSamples == nullptr)
        return false;
    BSE::CObjectPtr<CDocument> document(new CDocument(stream, nullptr, true));
    BSE::CObjectPtr<CPage> page(document->CreatePage());
    if (page == nullptr)
        return false;
    page->SetSize(m_iWidth, m_iHeight);
    page->SetResolution(m_dResX, m_dResY);
    page->SetNewSubfileType(2);
    page->SetPageNumber(0, 1);
    if (m_iBitsPerPixel == 24) {
        page->SetSamples(3, 8);
        page->SetPhotometric(ePhotometricRGB);
    } else {
        page->SetSamples(1, m_iBitsPerPixel == 1 ? 1 : 8);
        page->SetPhotometric(ePhotometricBlackIsZero);
    }
    page->SetCompression(compress ? eCompressionDeflate : eCompressionNone);
    page->m_nJPEGQuality = 50;
    BSE::CObjectPtr<BSE::IBasicStream<unsigned char>> samples(new COcrImageSamplesStream(*this));
    page->SetDataStream(samples, true);
    bool ok = page->Write();
    ok = document->GetOutputStream()->Flush() && ok;
    return ok && document->GetOutputStream()->IsValid();
}

bool COCRImage::LoadFromTiff(BSE::IBasicStream<unsigned char>* stream) {
    if (stream == nullptr)
        return false;
    BSE::CObjectPtr<CDocument> document(new CDocument(stream, nullptr, false));
    if (!document->IsValid())
        return false;
    CPage* page = document->GetPage(1);
    if (page == nullptr)
        return false;
    const int spp = page->GetSamplesPerPixel(), bps = page->GetBitsPerSample();
    const int photometric = page->GetPhotometric();
    const bool bBitonal = photometric == ePhotometricBlackIsZero && spp == 1 && bps == 1;
    const bool bGray = photometric == ePhotometricBlackIsZero && spp == 1 && bps == 8;
    const bool bRGB = photometric == ePhotometricRGB && spp == 3 && bps == 8;
    const int orientation = page->GetOrientation();
    if (!(bBitonal || bGray || bRGB) || page->GetExtraSamplesCount() != 0 || (orientation != 0 && orientation != 1))
        return false;
    const int64_t w = page->GetWidth(), h = page->GetHeight();
    if (w <= 0 || h <= 0 || w > BSE::GetLimit(BSE::ELimit::ImageWidth) ||
        h > BSE::GetLimit(BSE::ELimit::ImageHeight) || w * h > BSE::GetLimit(BSE::ELimit::ImagePixels))
        return false;
    const int bpp = spp * bps;
    const int64_t nRow = (w * bpp + 7) / 8;
    if (nRow * h > BSE::GetLimit(BSE::ELimit::DecodedBytes) || nRow > INT32_MAX)
        return false;
    BSE::CObjectPtr<BSE::IBasicStream<unsigned char>> samples;
    samples.Attach(page->GetSamplesStream());
    if (samples == nullptr)
        return false;
    unsigned char* pBuffer = AllocateSamples(nRow * h);
    if (pBuffer == nullptr)
        return false;
    const size_t nWant = static_cast<size_t>(nRow * h);
    if (samples->ReadAll(pBuffer, nWant) != nWant) {
        delete[] pBuffer;
        return false;
    }
    FreeSamples();
    m_pSamples = pBuffer;
    m_iWidth = static_cast<int32_t>(w);
    m_iHeight = static_cast<int32_t>(h);
    m_iBitsPerPixel = bpp;
    m_iBytesPerRow = static_cast<int32_t>(nRow);
    m_dResX = page->GetXResolution();
    m_dResY = page->GetYResolution();
    m_bWantProcessedImage = true;
    return true;
}

COcrImageInfo::COcrImageInfo(const COCRImage& image, const unsigned short* name)
    : m_iWidth(image.m_iWidth), m_iHeight(image.m_iHeight), m_dResX(image.m_dResX), m_dResY(image.m_dResY),
      m_iRotation(image.m_iRotation), m_dSkew(image.m_dSkew) {
    for (int i = 0; name != nullptr && i < kNameUnits - 1 && name[i] != 0; ++i)
        m_szName[i] = name[i];
}

// The samples stream --------------------------------------------------------------------------

COcrImageSamplesStream::COcrImageSamplesStream(const COCRImage& image)
    : m_pStart(image.m_pSamples), m_pPos(image.m_pSamples), m_pEnd(image.m_pSamples) {
    if (m_pStart != nullptr && image.m_iBytesPerRow > 0 && image.m_iHeight > 0)
        m_pEnd = m_pStart + static_cast<int64_t>(image.m_iBytesPerRow) * image.m_iHeight;
}

void COcrImageSamplesStream::MoveTo(std::int64_t offset) {
    const std::int64_t length = m_pEnd - m_pStart;
    if (offset < 0)
        offset = 0;
    if (offset > length)
        offset = length;
    m_pPos = m_pStart + offset;
}

bool COcrImageSamplesStream::Reset() {
    m_pPos = m_pStart;
    return true;
}

bool COcrImageSamplesStream::Skip(std::int64_t n) {
    if (n == -1)
        m_pPos = m_pEnd;
    else
        MoveTo(Tell() + n);
    return true;
}

bool COcrImageSamplesStream::Seek(std::int64_t position) {
    MoveTo(position < 0 ? (m_pEnd - m_pStart) + position : position);
    return true;
}

std::size_t COcrImageSamplesStream::Read(unsigned char* buffer, std::size_t n) {
    const std::size_t left = static_cast<std::size_t>(m_pEnd - m_pPos);
    if (n > left)
        n = left;
    if (n > 0 && buffer != nullptr) {
        std::memcpy(buffer, m_pPos, n);
        m_pPos += n;
    }
    return buffer != nullptr ? n : 0;
}

// Jobs -------------------------------------------------------------------------------------------

bool COcrJob::Start(COCREngine* engine, COCRImage* image, bool option) {
    Release();
    m_pEngine = engine;
    if (engine == nullptr)
        return false;
    m_iJob = engine->StartJob(image, option);
    if (m_iJob == 0) {
        SetEngineError(engine);
        return false;
    }
    BSE::SetLastError(new BSE::CError(0));
    return true;
}

int COcrJob::Wait(bool wait) {
    if (m_pEngine == nullptr || m_iJob == 0)
        return -1;
    const int status = m_pEngine->WaitJob(m_iJob, wait);
    if (status == 2)
        SetEngineError(m_pEngine);
    else
        BSE::SetLastError(new BSE::CError(0));
    return status;
}

COCRResult* COcrJob::GetResult() const {
    return m_pEngine != nullptr && m_iJob != 0 ? m_pEngine->GetResult(m_iJob) : nullptr;
}

COCRImage* COcrJob::GetImage() const {
    return m_pEngine != nullptr && m_iJob != 0 ? m_pEngine->GetImage(m_iJob) : nullptr;
}

void COcrJob::Release() {
    if (m_pEngine != nullptr && m_iJob != 0)
        m_pEngine->ReleaseJob(m_iJob);
    m_pEngine = nullptr;
    m_iJob = 0;
}

} // namespace TIFF
