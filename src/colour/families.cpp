/*
 * Registers a maker function for nine colour-space families, so that the factory can build a space
 * from its array through a plain function pointer.
 */
#include "colour/families.h"

#include "colour/cie.h"
#include "colour/devicen.h"
#include "colour/iccbased.h"
#include "colour/indexed.h"
#include "colour/nchannel.h"
#include "colour/pattern.h"
#include "colour/separation.h"

namespace PDF {

namespace {

// Wraps a constructor, whose address cannot be taken, in a function with the signature that the
// factory accepts; each family gets its own instance of the template.
template <class T> CColorSpace* Make(IColorSpaceOwner* pDocument, CObject* pArray) {
    return new T(pDocument, pArray);
}

} // namespace

void InstallColorSpaceFamilies() {
    SetColorSpaceFamilyFactory(eCalGraySpace, &Make<CCalGrayColorSpace>);
    SetColorSpaceFamilyFactory(eCalRGBSpace, &Make<CCalRGBColorSpace>);
    SetColorSpaceFamilyFactory(eLabSpace, &Make<CLabColorSpace>);
    SetColorSpaceFamilyFactory(eICCBasedSpace, &Make<CICCBasedColorSpace>);
    SetColorSpaceFamilyFactory(eIndexedSpace, &Make<CIndexedColorSpace>);
    SetColorSpaceFamilyFactory(ePatternSpace, &Make<CPatternColorSpace>);
    SetColorSpaceFamilyFactory(eSeparationSpace, &Make<CSeparationColorSpace>);
    SetColorSpaceFamilyFactory(eDeviceNSpace, &Make<CDeviceNColorSpace>);
    // An NChannel array that cannot be classified gives none.
    SetColorSpaceFamilyFactory(eNChannelSpace, &CNChannelColorSpace::Create);
}

} // namespace PDF
