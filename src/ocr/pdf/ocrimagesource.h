// An image XObject brought into a form every OCR engine accepts: 1-bit bitonal, 8-bit gray or
// 8-bit RGB samples at a resolution not above a limit, copied into a TIFF::COCRImage. Every
// conversion puts an image line filter over the current samples, so nothing is decoded until
// the samples are copied.
#pragma once

#include "base/geometry.h"
#include "images/filters/imageformat.h"

namespace TIFF {
class COCRImage;
}

namespace PDF {

class CDocument;
class CImage;

class COcrImageSource {
public:
    // From the image and the transformation it is painted under; false (traced) when the image
    // is unusable or placed with a zero or non-finite size.
    bool Init(CImage& image, CDocument* pDocument, const BSE::CTransformMatrix& ctm);
    // The same with the size in points at which the image is shown.
    bool InitWithSize(CImage& image, CDocument* pDocument, double dWidth, double dHeight);

    bool IsBitonal() const;
    bool IsGray() const;
    bool IsColored() const;
    bool IsIndexed() const;
    int64_t GetBytesPerRow() const;

    // Each returns success; a failure leaves the source as it was.
    bool ConvertToGray();
    bool ConvertToRGB();
    bool ConvertToBitonal();
    bool ConvertTo8Bpc();
    bool MakeGray8();
    bool MakeBitonal();
    bool Resample(double sx, double sy);
    // Both directions to the target when either resolution is above the target and not below
    // the threshold; a negative threshold: nothing.
    bool LimitResolution(double dTarget, double dThreshold);
    bool PrepareForOcr();
    // False when the buffer exceeds the decoded-bytes limit or cannot be allocated
    // ("Failed to allocate memory"), or the samples end early.
    bool CopyToOcrImage(TIFF::COCRImage& image);

    SImageFormat m_format;
    CDocument* m_pDocument = nullptr;
    BSE::CObjectPtr<IImageStream> m_pSamples;
    double m_dResX = 0;
    double m_dResY = 0;
    bool m_bModified = false;

private:
    int Family() const;
    int Components() const;
    // Makes the filter the sample stream when it is valid.
    bool Take(IImageStream* pFilter);
};

} // namespace PDF
