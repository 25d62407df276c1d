/*
 * Presents one PDF image through the TIFF document and page interfaces. The document holds the
 * CImage, and its pages reach that image through a plain pointer back to the document. Size, depth
 * and resolution are therefore looked up at each call, while a page's validity and image kind are
 * settled in its constructor. Pixel data leaves by two routes: decoded from the sample stream, or
 * still filtered from the PDF stream object.
 */
#include "images/object/tiffpage.h"

#include "base/trace.h"
#include "colour/pdfcolorspace.h"
#include "images/filters/imageformat.h"
#include "pdf/objects/object.h"

namespace PDF {

namespace {

// A missing colour space counts as DeviceGray, so callers need no null test.
int Family(PDF::CImage& image) {
    CColorSpace* space = image.GetColorSpace();
    return space != nullptr ? space->GetFamily() : DOC::eFamilyDeviceGray;
}

} // namespace

CTiffDocument::CTiffDocument(const CImage& image) : TIFF::CDocument(nullptr, nullptr, false), m_image(image) {
    if (IImageStream* samples = m_image.GetSampleStream())
        samples->Reset();
}

bool CTiffDocument::IsValid() const {
    CObject* object = m_image.GetObject();
    return object != nullptr && !BSE::IsNull(object);
}

TIFF::CPage* CTiffDocument::GetPage(int /*n*/) {
    if (!IsValid())
        return nullptr;
    return new CTiffPage(this);
}

CTiffPage::CTiffPage(CTiffDocument* pDocument)
    : TIFF::CPage(pDocument), m_pTiffDocument(pDocument), m_bValid(pDocument != nullptr && pDocument->GetImage().GetObject() != nullptr) {
    // Image() dereferences the document pointer, so it may run only after m_bValid has ruled out
    // null.
    if (m_bValid) {
        const int family = Family(Image());
        if (family == DOC::eFamilyDeviceRGB || family == DOC::eFamilyCalRGB)
            SetImageKind(8);
    }
}

double CTiffPage::GetXResolution() const { return Image().GetResolutionX(); }
double CTiffPage::GetYResolution() const { return Image().GetResolutionY(); }
int CTiffPage::GetWidth() const { return Image().GetWidth(); }
int CTiffPage::GetHeight() const { return Image().GetHeight(); }
int CTiffPage::GetBitsPerSample() const { return Image().GetBitsPerComponent(); }

int CTiffPage::GetSamplesPerPixel() const { return ColorSpaceComponents(Image().GetColorSpace()); }

int CTiffPage::GetPhotometric() const {
    const int family = Family(Image());
    switch (family) {
    case DOC::eFamilyDeviceGray:
        return TIFF::ePhotometricBlackIsZero;
    case DOC::eFamilyDeviceRGB:
    case DOC::eFamilyCalRGB: // three RGB samples: BlackIsZero would make an invalid page
        return TIFF::ePhotometricRGB;
    // Separated samples in TIFF are ink amounts, so a Separation image belongs with CMYK and not
    // with gray.
    case DOC::eFamilyDeviceCMYK:
    case DOC::eFamilySeparation:
        return TIFF::ePhotometricSeparated;
    default:
        BSE_TRACE("I", "PDF Image",
                  "GetPhotometric() doesn't implement case %d. Default PhotometricInterpretation BlackIsZero used.", family);
        return TIFF::ePhotometricBlackIsZero;
    }
}

BSE::IBasicStream<unsigned char>* CTiffPage::GetSamplesStream() {
    IImageStream* samples = Image().GetSampleStream();
    if (samples == nullptr)
        return nullptr;
    // The stream is shared between calls and may stand wherever the last reader left it.
    samples->Reset();
    // The holder takes a reference and Detach gives it up without releasing it, which leaves that
    // reference to the caller.
    BSE::CObjectPtr<BSE::IBasicStream<unsigned char>> held(samples);
    return held.Detach();
}

BSE::IBasicStream<unsigned char>* CTiffPage::GetEncodedStream() {
    PDF::CObject* object = Image().GetObject();
    if (object == nullptr)
        return nullptr;
    PDF::CObjectPtr stream = object->GetStreamObject();
    if (stream.IsNull())
        return nullptr;
    BSE::CObjectPtr<BSE::IBasicStream<unsigned char>> held(stream->GetStream());
    return held.Detach();
}

} // namespace PDF
