// The image layer's services to the stream filter factory: image properties read through the
// image object, and the encoders of image data set up from the image being written.
#include <cstring>

#include "images/object/image.h"
#include "pdf/objects/filterfactory.h"
#include "streams/ccittfax.h"
#include "streams/dct.h"
#include "streams/jbig2.h"
#include "streams/jpx.h"

namespace PDF {

namespace {

// Each of these three wraps the object in a temporary CImage, so the filter factory gets the image
// layer's rules: abbreviated keys are read after the full ones, values are clamped to int, and a
// missing depth counts as 1.
int Width(CObject* pImage) { return CImage(pImage).GetWidth(); }
int Height(CObject* pImage) { return CImage(pImage).GetHeight(); }
int Bits(CObject* pImage) { return CImage(pImage).GetBitsPerComponent(); }

// The default stands in for a parameter object that is null or no dictionary, and for a missing
// entry.
int IntParameter(CObject* pParameters, const char* szKey, int nDefault) {
    if (BSE::IsNull(pParameters) || !pParameters->IsDictionary())
        return nDefault;
    CObjectPtr p = (*pParameters)[szKey];
    if (p.IsNull())
        return nDefault;
    const int64_t v = p->GetIntegerValue();
    // Clamped, because a plain cast could wrap: 3000000000 becomes 2147483647 here, not a negative
    // number.
    return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : static_cast<int>(v);
}

bool BoolParameter(CObject* pParameters, const char* szKey, bool bDefault) {
    if (BSE::IsNull(pParameters) || !pParameters->IsDictionary())
        return bDefault;
    CObjectPtr p = (*pParameters)[szKey];
    return p.IsNull() ? bDefault : p->GetBooleanValue();
}

// The component count of the image's colour space: the colour space built in its document,
// else read from the dictionary alone.
int Components(CImage& image) {
    // Null when the object belongs to no file or document; the dictionary is then read directly,
    // and an image mask, which has no colour space of its own, counts as one component.
    CColorSpace* pCS = image.GetColorSpace();
    if (pCS != nullptr)
        return pCS->GetComponentCount();
    CObject* pObject = image.GetObject();
    CObjectPtr p = BSE::IsNull(pObject) ? CObjectPtr() : (*pObject)["ColorSpace"];
    return image.IsImageMask() ? 1 : GetColorSpaceComponents(p.Get());
}

// pParameters goes in and out: the DCT, JBIG2 and JPX branches set it to null, while the CCITT
// branch leaves the caller's dictionary in place. The result is null for a filter name that has no
// branch here.
IByteStream* CreateImageEncoder(IByteStream* pOutput, const char* szName, CObject* pStreamObject,
                                CObject*& pParameters) {
    BSE::IErrorContext* pContext = BSE::IsNull(pStreamObject) ? nullptr : pStreamObject;
    CImage image(pStreamObject);
    auto is = [szName](const char* a, const char* b) {
        return std::strcmp(szName, a) == 0 || (b != nullptr && std::strcmp(szName, b) == 0);
    };
    if (is("CCITTFaxDecode", "CCF")) {
        BSE::CCCITTFaxParameters settings;
        settings.m_iK = IntParameter(pParameters, "K", 0);
        // Columns falls back to the image's width, and to 1728, the standard default of the CCITT
        // filter, when the width is not positive.
        settings.m_iColumns = IntParameter(pParameters, "Columns", image.GetWidth() > 0 ? image.GetWidth() : 1728);
        settings.m_iRows = IntParameter(pParameters, "Rows", image.GetHeight());
        settings.m_bBlackIs1 = BoolParameter(pParameters, "BlackIs1", false);
        settings.m_bEncodedByteAlign = BoolParameter(pParameters, "EncodedByteAlign", false);
        settings.m_bEndOfLine = BoolParameter(pParameters, "EndOfLine", false);
        settings.m_bEndOfBlock = BoolParameter(pParameters, "EndOfBlock", true);
        return new BSE::CCCITTFaxEncodeFilter(pOutput, settings, pContext);
    }
    if (is("DCTDecode", "DCT")) {
        // A "Quality" parameter sets the encoder's quality, a true "FullColourResolution" keeps the
        // colour components at the image's resolution; nothing of them is stored.
        const int nQuality = IntParameter(pParameters, "Quality", 75);
        const bool bFullColour = BoolParameter(pParameters, "FullColourResolution", false);
        // Cleared only after both entries have been read from it; it stays null even when the next
        // check refuses the image.
        pParameters = nullptr;
        const int n = Components(image);
        if (image.GetBitsPerComponent() != 8 || (n != 1 && n != 3 && n != 4))
            return nullptr;
        BSE::CDCTParameters settings;
        settings.m_iWidth = image.GetWidth();
        settings.m_iHeight = image.GetHeight();
        settings.m_iComponents = n;
        settings.m_iColorSpace = n == 1 ? BSE::eDCTGray : n == 3 ? BSE::eDCTRGB : BSE::eDCTCMYK;
        // Only three components ask for the colour transform; grey and CMYK data go without it.
        settings.m_iColorTransform = n == 3 ? 1 : 0;
        settings.m_dXResolution = image.GetResolutionX();
        settings.m_dYResolution = image.GetResolutionY();
        // A quality outside 1 to 100 is replaced, not clamped: 0 and 150 both give 75.
        settings.m_iQuality = nQuality >= 1 && nQuality <= 100 ? nQuality : 75;
        settings.m_bFullColourResolution = bFullColour;
        return new BSE::CDCTEncodeFilter(pOutput, settings, pContext);
    }
    if (is("JBIG2Decode", nullptr)) {
        pParameters = nullptr;
        BSE::CJBIG2Parameters settings;
        settings.m_iWidth = image.GetWidth();
        settings.m_iHeight = image.GetHeight();
        return new BSE::CJBIG2EncodeFilter(pOutput, settings, pContext);
    }
    if (is("JPXDecode", nullptr)) {
        pParameters = nullptr;
        const int n = Components(image);
        BSE::CJPXParameters settings;
        settings.m_iWidth = image.GetWidth();
        settings.m_iHeight = image.GetHeight();
        settings.m_iBitsPerComponent = image.GetBitsPerComponent();
        settings.m_iComponents = n;
        // Other counts, such as 2, are still encoded, with the colour space given as unknown.
        settings.m_iColorSpace = n == 1 ? BSE::eJPXGray : n == 3 ? BSE::eJPXRGB : n == 4 ? BSE::eJPXCMYK : BSE::eJPXUnknown;
        return new BSE::CJPXEncodeFilter(pOutput, settings, pContext);
    }
    return nullptr;
}

// The order must match the members of SImageFilterServices. The table has static storage, so the
// address handed out by InstallFilterServices stays valid.
const SImageFilterServices kServices = {Width, Height, Bits, CreateImageEncoder};

} // namespace

void CImage::InstallFilterServices() { SetImageFilterServices(&kServices); }

} // namespace PDF
