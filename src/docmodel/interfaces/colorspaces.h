// The colour-space interfaces of the document model: every colour space, the device, calibrated
// and ICC-based families, and the special families (Indexed, Separation, NChannel). The colour
// spaces of the colour layer (colour/colorspace.h) implement them; they are declared here, low
// in the stack, so that the interface tree and its test doubles name them.
#pragma once

#include <cstddef>

#include "base/object.h"
#include "base/string.h"
#include "colour/values/colorvalue.h"
#include "docmodel/interfaces/extractor.h"
#include "docmodel/interfaces/interfaces.h"
#include "streams/stream.h"

namespace DOC {

class IColorSpace : public virtual IResource {
public:
    virtual int GetComponentCount() = 0;

protected:
    ~IColorSpace() override = default;
};

class IDeviceColorSpace : public virtual IColorSpace {
public:
    // The same number as GetFamily: 0 DeviceGray, 1 DeviceRGB, 2 DeviceCMYK.
    virtual int GetDeviceFamily() = 0;

protected:
    ~IDeviceColorSpace() override = default;
};

class ICalibratedColorSpace : public virtual IColorSpace {
public:
    // The three tristimulus values (count 3).
    virtual void GetWhitePoint(CColorValue& out) = 0;
    virtual void GetBlackPoint(CColorValue& out) = 0;

protected:
    ~ICalibratedColorSpace() override = default;
};

class ICalGrayColorSpace : public virtual ICalibratedColorSpace {
public:
    // The gamma (count 1).
    virtual void GetGamma(CColorValue& out) = 0;

protected:
    ~ICalGrayColorSpace() override = default;
};

class ICalRGBColorSpace : public virtual ICalibratedColorSpace {
public:
    // The three gammas (count 3).
    virtual void GetGamma(CColorValue& out) = 0;
    // The nine matrix values (count 9).
    virtual void GetMatrix(CColorValue& out) = 0;

protected:
    ~ICalRGBColorSpace() override = default;
};

class ILabColorSpace : public virtual ICalibratedColorSpace {
public:
    // Minimum and maximum per component (2 x GetComponentCount values).
    virtual const double* GetRange() = 0;

protected:
    ~ILabColorSpace() override = default;
};

class IICCBasedColorSpace : public virtual IColorSpace {
public:
    // A new stream holding the profile's ICC data (the caller takes the first reference), or
    // null.
    virtual BSE::IBasicStream<unsigned char>* GetProfileData() = 0;
    virtual IColorSpace* GetAlternateColorSpace() = 0;

protected:
    ~IICCBasedColorSpace() override = default;
};

// The interfaces of the special families.
class IIndexedColorSpace : public virtual IColorSpace {
public:
    // The base space (not counted), or null.
    virtual IColorSpace* GetBaseColorSpace() = 0;
    // The lookup table and its length in bytes.
    virtual const unsigned char* GetLookupBytes(size_t& nLength) = 0;

protected:
    ~IIndexedColorSpace() override = default;
};

class ITintColorSpace : public virtual IColorSpace {
public:
    // The alternate space (not counted), or null.
    virtual IColorSpace* GetAlternateColorSpace() = 0;
    // The tint transform as a function of the document model (set when the space is prepared
    // for the model; not counted), or null.
    virtual IFunction* GetTintTransform() = 0;

protected:
    ~ITintColorSpace() override = default;
};

class ISeparationColorSpace : public virtual ITintColorSpace {
public:
    virtual void GetColorantName(BSE::CBasicString<char>& sName) = 0;

protected:
    ~ISeparationColorSpace() override = default;
};

class INChannelColorSpace : public virtual ITintColorSpace {
public:
    // The colorant of a component; null outside 0 to count - 1.
    virtual const char* GetColorantName(int nIndex) = 0;
    // The process space of an NChannel space (not counted), or null.
    virtual IColorSpace* GetProcessColorSpace() = 0;
    virtual const char* GetProcessComponentName(int nIndex) = 0;
    // A new walk over the Separation spaces of the attributes' Colorants (the space must
    // outlive it).
    virtual BSE::CObjectPtr<IExtractor<BSE::CObjectPtr<ISeparationColorSpace>>> CreateColorantExtractor() = 0;
    // Enters a Separation space into the colorants (and the attributes' Colorants dictionary);
    // a space of another kind or null is ignored.
    virtual void AddColorant(ISeparationColorSpace* pSeparation) = 0;

protected:
    ~INChannelColorSpace() override = default;
};

} // namespace DOC
