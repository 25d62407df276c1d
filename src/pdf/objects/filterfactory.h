// The stream filter factory: decoders and encoders by PDF filter name and parameters.
//
// Streams answered here are new (count 0) or, for a Crypt filter that does nothing, the inner
// stream itself; the caller puts them into a BSE::CObjectPtr.
#pragma once

#include "pdf/objects/filtername.h"
#include "pdf/objects/object.h"

namespace PDF {

// The decoder reading from the inner stream, or null (null name, invalid inner stream, unknown
// name). The stream object is the error context of the filter and gives the image
// properties; pParameters may be null.
IByteStream* CreateDecodeFilter(IByteStream* pInner, const char* szName, CObject* pStreamObject,
                                CObject* pParameters);

// One stage of a decode chain: CreateDecodeFilter, reporting "The filter %name% is unknown."
// when it gives nothing, and the conformance findings on the filter name. A stage that fails
// releases the inner stream (a new one, with the count 0, is freed), so that a chain built
// stage by stage needs no clean-up.
IByteStream* CreateStreamDecodeFilter(CObject* pStreamObject, const char* szName, CObject* pParameters,
                                      IByteStream* pInner);

// The encoder writing to the output, or null. For the filters that need no decode parameters
// the caller's parameter pointer is set to null, which tells it to drop /DecodeParms. The image
// encoders (CCITT, DCT, JBIG2, JPX) come from the image layer's services; without them they
// give null. With bQuick a Flate encoder takes zlib's fastest level (other encoders are the
// same either way).
IByteStream* CreateEncodeFilter(IByteStream* pOutput, const char* szName, CObject* pStreamObject,
                                CObject*& pParameters, bool bQuick = false);

// What the image layer gives the factory: the image properties and the encoders of image data,
// set up from the image being written. The image layer installs them; a null table (and any
// null entry) falls back to the readers below and to no image encoder.
struct SImageFilterServices {
    int (*m_pfnWidth)(CObject* pImage);
    int (*m_pfnHeight)(CObject* pImage);
    int (*m_pfnBitsPerComponent)(CObject* pImage);
    IByteStream* (*m_pfnCreateEncoder)(IByteStream* pOutput, const char* szName, CObject* pStreamObject,
                                       CObject*& pParameters);
};
void SetImageFilterServices(const SImageFilterServices* pServices);
const SImageFilterServices* GetImageFilterServices();

// The image properties the factory needs: the image layer's when installed, else read from the
// dictionary alone: width (/Width, else /W, else 0), height (/Height, else /H, else 0), bits per
// component (/BitsPerComponent, else /BPC, else 1).
int GetImageWidth(CObject* pImage);
int GetImageHeight(CObject* pImage);
int GetImageBitsPerComponent(CObject* pImage);
// The colour space an image's dictionary gives (/ColorSpace, else /CS), none where it is absent
// or names an object the file lost (which readers take as absent: JPEG 2000 data then give
// their own).
CObjectPtr GetImageColorSpaceEntry(CObject* pImage);
// The component count of a colour space read from the object alone: the device names (and
// their inline-image abbreviations), ICCBased /N, CalGray, CalRGB, Lab, Indexed, Separation and
// DeviceN; 0 when unknown or absent.
int GetColorSpaceComponents(CObject* pColorSpace);

// The component count of the colour space of an image stream, asked by the DCT decoder. The
// document level installs its own (the colour space made in the document of the image's file,
// or in a temporary document); without one, and after SetColorSpaceComponentsHook(nullptr),
// GetColorSpaceComponents answers.
typedef int (*TColorSpaceComponentsHook)(CObject* pStreamObject, CObject* pColorSpace);
void SetColorSpaceComponentsHook(TColorSpaceComponentsHook pfnHook);
TColorSpaceComponentsHook GetColorSpaceComponentsHook();
int GetImageColorSpaceComponents(CObject* pStreamObject, CObject* pColorSpace);

} // namespace PDF
