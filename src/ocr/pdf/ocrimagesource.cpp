/*
 * Prepares the samples of a PDF image for an OCR engine. Init or InitWithSize must come first;
 * they record format, sample stream and resolution. The conversions then stack filters on the
 * stream through Take and update m_format to match, since the next filter and the final copy both
 * trust it. Compound steps work on a copy of the object and assign it back on success.
 * CopyToOcrImage finally pulls the samples through the filters into a buffer.
 */
#include "ocr/pdf/ocrimagesource.h"

#include <cmath>
#include <cstring>
#include <new>

#include "base/trace.h"
#include "colour/colorspace.h"
#include "images/filters/bitonal.h"
#include "images/filters/colorfilters.h"
#include "images/filters/sizefilters.h"
#include "images/object/image.h"
#include "ocr/ocrengine.h"
#include "pdf/document/document.h"
#include "base/limits.h"

namespace PDF {

namespace {
constexpr const char* kComponent = "OCR Image";
}

// Maps three corners of the unit square and measures the two sides. Translation cancels out and
// rotation does not matter: an image painted 200 x 100 points and turned by 90 degrees still gives
// 200 and 100.
bool COcrImageSource::Init(CImage& image, CDocument* pDocument, const BSE::CTransformMatrix& ctm) {
    double x0 = 0, y0 = 0, x1 = 1, y1 = 0, x2 = 0, y2 = 1;
    ctm.TransformPoint(x0, y0);
    ctm.TransformPoint(x1, y1);
    ctm.TransformPoint(x2, y2);
    return InitWithSize(image, pDocument, std::hypot(x1 - x0, y1 - y0), std::hypot(x2 - x0, y2 - y0));
}

bool COcrImageSource::InitWithSize(CImage& image, CDocument* pDocument, double dWidth, double dHeight) {
    m_pDocument = pDocument;
    m_bModified = false;
    // A mask is described as one bit without a colour space, which Components counts as one
    // component.
    const bool bMask = image.IsImageMask();
    m_format.m_pColorSpace = bMask ? nullptr : image.GetColorSpace();
    m_format.m_iBitsPerComponent = bMask ? 1 : image.GetBitsPerComponent();
    m_format.m_iWidth = image.GetWidth();
    m_format.m_iHeight = image.GetHeight();
    m_pSamples = image.GetSampleStream();
    // The members above are already overwritten at this point, so the object must not be used
    // after a false result.
    if (!std::isfinite(dWidth) || !std::isfinite(dHeight) || dWidth <= 0 || dHeight <= 0) {
        BSE_TRACE("D", kComponent, "Image not recognised: shown with the size %g x %g.", dWidth, dHeight);
        return false;
    }
    if (m_format.m_iWidth <= 0 || m_format.m_iHeight <= 0 || !m_pSamples || GetBytesPerRow() <= 0)
        return false;
    m_pSamples->Reset();
    // Pixels per inch at 72 points per inch: 1700 pixels shown 612 points wide give 200.
    m_dResX = m_format.m_iWidth * 72.0 / dWidth;
    m_dResY = m_format.m_iHeight * 72.0 / dHeight;
    return true;
}

int COcrImageSource::Family() const {
    // -1 stands for no colour space, so an image mask is neither gray nor indexed nor RGB.
    return m_format.m_pColorSpace != nullptr ? m_format.m_pColorSpace->GetFamily() : -1;
}

int COcrImageSource::Components() const {
    return m_format.m_pColorSpace != nullptr ? m_format.m_pColorSpace->GetComponentCount() : 1;
}

// Looks at depth and component count alone, so masks and 1-bit indexed images count as bitonal
// too.
bool COcrImageSource::IsBitonal() const { return m_format.m_iBitsPerComponent == 1 && Components() == 1; }
bool COcrImageSource::IsGray() const { return Family() == DOC::eFamilyDeviceGray || Family() == DOC::eFamilyCalGray; }
bool COcrImageSource::IsColored() const {
    return m_format.m_iBitsPerComponent > 1 && m_format.m_pColorSpace != nullptr && m_format.m_pColorSpace->IsColored();
}
bool COcrImageSource::IsIndexed() const { return Family() == DOC::eFamilyIndexed; }

int64_t COcrImageSource::GetBytesPerRow() const {
    // Rows are padded to whole bytes: 10 pixels of one bit take (10 + 7) / 8 = 2 bytes. The
    // product is formed in 64 bits so that large widths do not overflow.
    return (static_cast<int64_t>(m_format.m_iWidth) * Components() * m_format.m_iBitsPerComponent + 7) / 8;
}

// The current samples are replaced once the filter proves valid. The callers change m_format after
// this call, because the filter must be built with the format of its input.
bool COcrImageSource::Take(IImageStream* pFilter) {
    BSE::CObjectPtr<IImageStream> filter(pFilter);
    if (!filter || !filter->IsValid())
        return false;
    m_pSamples = filter;
    m_bModified = true;
    return true;
}

bool COcrImageSource::ConvertToGray() {
    // Any depth of gray passes, so 4-bit gray stays 4-bit here; MakeGray8 adds the step to 8 bits.
    if (IsGray())
        return true;
    if (m_format.m_pColorSpace == nullptr || m_pDocument == nullptr || !Take(new CConvertToGrayFilter(m_pSamples, &m_format)))
        return false;
    m_format.m_pColorSpace = m_pDocument->GetStandardColorSpace(DOC::eFamilyDeviceGray);
    m_format.m_iBitsPerComponent = 8;
    return true;
}

bool COcrImageSource::ConvertToRGB() {
    // Unlike the gray conversion this asks for 8 bits as well, so RGB of another depth goes
    // through the filter.
    if ((Family() == DOC::eFamilyDeviceRGB || Family() == DOC::eFamilyCalRGB) && m_format.m_iBitsPerComponent == 8)
        return true;
    if (m_format.m_pColorSpace == nullptr || m_pDocument == nullptr || !Take(new CConvertToRGBFilter(m_pSamples, &m_format)))
        return false;
    m_format.m_pColorSpace = m_pDocument->GetStandardColorSpace(DOC::eFamilyDeviceRGB);
    m_format.m_iBitsPerComponent = 8;
    return true;
}

bool COcrImageSource::ConvertToBitonal() {
    if (IsBitonal())
        return true;
    if (!Take(new CConvertToBitonalFilter(m_pSamples, &m_format, 0)))
        return false;
    // The colour space stays as it was, which is why MakeBitonal converts to gray first.
    m_format.m_iBitsPerComponent = 1;
    return true;
}

bool COcrImageSource::ConvertTo8Bpc() {
    if (m_format.m_iBitsPerComponent == 8)
        return true;
    if (!Take(new CConvertTo8BPCFilter(m_pSamples, &m_format)))
        return false;
    m_format.m_iBitsPerComponent = 8;
    return true;
}

bool COcrImageSource::Resample(double sx, double sy) {
    if (!std::isfinite(sx) || !std::isfinite(sy) || sx <= 0 || sy <= 0)
        return false;
    // The passes change the copy, so a failure in the second leaves this object without the first
    // one's filter.
    COcrImageSource copy(*this);
    // Reduction and enlargement are separate filters: a direction of each takes two passes.
    const double down[2] = {std::min(sx, 1.0), std::min(sy, 1.0)};
    // For factors 0.5 and 2 the reduction pass gets (0.5, 1) and the enlargement pass (1, 2). A
    // pass with both factors 1 is skipped.
    const double up[2] = {std::max(sx, 1.0), std::max(sy, 1.0)};
    for (int pass = 0; pass < 2; ++pass) {
        const double* f = pass == 0 ? down : up;
        if (f[0] == 1.0 && f[1] == 1.0)
            continue;
        SResampleFormat r;
        static_cast<SImageFormat&>(r) = copy.m_format;
        r.m_dScaleX = f[0];
        r.m_dScaleY = f[1];
        IImageStream* pFilter = pass == 0 ? static_cast<IImageStream*>(new CResampleFilter(copy.m_pSamples, &r))
                                          : static_cast<IImageStream*>(new CUpsampleFilter(copy.m_pSamples, &r));
        if (!copy.Take(pFilter))
            return false;
        // Size and scale are read back from r, which the filter received by address, so format and
        // resolution follow the values found there and not the requested factors.
        copy.m_format.m_iWidth = r.m_iWidth;
        copy.m_format.m_iHeight = r.m_iHeight;
        copy.m_dResX *= r.m_dScaleX;
        copy.m_dResY *= r.m_dScaleY;
    }
    *this = copy;
    return true;
}

bool COcrImageSource::MakeGray8() {
    if (IsGray() && m_format.m_iBitsPerComponent == 8)
        return true;
    // Two filters may be needed; the copy makes them succeed or fail together.
    COcrImageSource copy(*this);
    if (!copy.ConvertToGray() || !copy.ConvertTo8Bpc())
        return false;
    *this = copy;
    return true;
}

bool COcrImageSource::MakeBitonal() {
    // One bit is not enough: the bits of an indexed image are palette indexes, so it goes through
    // gray to get its real tones.
    if (IsBitonal() && IsGray())
        return true;
    COcrImageSource copy(*this);
    if (!copy.MakeGray8() || !copy.ConvertToBitonal())
        return false;
    *this = copy;
    return true;
}

bool COcrImageSource::LimitResolution(double dTarget, double dThreshold) {
    if (dThreshold < 0)
        return true;
    // One direction over the limit is enough to rescale both. At 600 x 200 with target 300 and
    // threshold 400, the factors are 0.5 and 1.5, so the coarser direction is enlarged.
    const bool bX = m_dResX >= dThreshold && m_dResX > dTarget;
    const bool bY = m_dResY >= dThreshold && m_dResY > dTarget;
    if (!bX && !bY)
        return true;
    COcrImageSource copy(*this);
    // Bitonal images are scaled as 8-bit gray and reduced to one bit afterwards. The flag is taken
    // first because MakeGray8 changes the answer.
    const bool bBitonal = copy.IsBitonal();
    if (bBitonal && !copy.MakeGray8())
        return false;
    if (!copy.Resample(dTarget / copy.m_dResX, dTarget / copy.m_dResY))
        return false;
    if (bBitonal && !copy.MakeBitonal())
        return false;
    *this = copy;
    return true;
}

// The order matters: forms that can be copied unchanged leave first, then colour goes to RGB, and
// the rest goes to gray.
bool COcrImageSource::PrepareForOcr() {
    if (IsBitonal() && !IsIndexed())
        return true;
    if (IsGray() && (m_format.m_iBitsPerComponent == 8 || m_format.m_iBitsPerComponent == 1))
        return true;
    if (IsColored())
        return ConvertToRGB();
    // Remembered before the gray conversion. A 1-bit indexed image passes through 8-bit gray and
    // ends as one bit again.
    const bool bWasBitonal = IsBitonal();
    if (!MakeGray8() || bWasBitonal)
        return MakeBitonal();
    return true;
}

bool COcrImageSource::CopyToOcrImage(TIFF::COCRImage& image) {
    image.m_iWidth = m_format.m_iWidth;
    image.m_iHeight = m_format.m_iHeight;
    image.m_dResX = m_dResX;
    image.m_dResY = m_dResY;
    // The depth is derived from the format, and 24 and 8 match the samples just when they have 8
    // bits per component, so PrepareForOcr belongs before this call.
    image.m_iBitsPerPixel = IsBitonal() ? 1 : IsColored() ? 24 : 8;
    const int64_t nRow = (static_cast<int64_t>(image.m_iBitsPerPixel) * m_format.m_iWidth + 7) / 8;
    const int64_t nBytes = nRow * m_format.m_iHeight;
    // The row length must fit the 32-bit field, and the total is checked against the limit before
    // allocating.
    if (nRow <= 0 || m_format.m_iHeight <= 0 || nRow > INT32_MAX ||
        nBytes > BSE::GetLimit(BSE::ELimit::DecodedBytes)) {
        image.m_iBytesPerRow = 0;
        return false;
    }
    image.m_iBytesPerRow = static_cast<int32_t>(nRow);
    image.FreeSamples();
    image.m_pSamples = new (std::nothrow) unsigned char[static_cast<size_t>(nBytes)];
    if (image.m_pSamples == nullptr)
        return false;
    if (!m_pSamples)
        return nBytes == 0;
    // Rewinds the stream, so the copy starts at the first row.
    m_pSamples->Reset();
    if (image.m_iBitsPerPixel != 1)
        return m_pSamples->ReadAll(image.m_pSamples, static_cast<size_t>(nBytes)) == static_cast<size_t>(nBytes);
    // One-bit images are read row by row, each row starting on a byte boundary of the target.
    for (int y = 0; y < m_format.m_iHeight; ++y)
        if (m_pSamples->ReadAll(image.m_pSamples + y * nRow, static_cast<size_t>(nRow)) != static_cast<size_t>(nRow))
            return false;
    return true;
}

} // namespace PDF
