// PDF colour spaces: a colour space bound to the PDF object that defines it (a name such as
// /DeviceRGB, an array such as [/ICCBased 12 0 R], or a stream) and to the document that owns
// it; the factory that turns PDF objects into colour spaces; the reuse keys under which a
// document remembers the spaces it has built, so that equal definitions share one object; and
// the PDF device spaces.
//
// Inside the colour-space classes, CObject alone names BSE::CObject (a base of DOC::CColorSpace);
// the PDF object class is written PDF::CObject there.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/map.h"
#include "base/messagecodes.h"
#include "base/string.h"
#include "colour/colorspace.h"
#include "colour/devicespaces.h"
#include "pdf/objects/semanticobject.h"
#include "pdf/objects/file.h"
#include "pdf/objects/object.h"

namespace PDF {

class CColorSpace;

// What a document gives its colour spaces. The document (PDF::CDocument) implements it: the
// colour layer sits below the document level and reaches the document only through this.
class IColorSpaceOwner {
public:
    // The colour-management system every colour space of the document converts through, made
    // on first use and owned by the document; colour spaces ask with false.
    virtual DOC::CCMS* GetCMS(bool bFlag) = 0;
    // The document's cached colour space of kind 0 DeviceGray, 1 DeviceRGB, 2 DeviceCMYK, 5 Lab
    // or 9 Pattern (made on first use and kept in its list of created colour spaces); none for
    // any other kind.
    virtual CColorSpace* GetStandardColorSpace(int nKind) = 0;
    // Appends to the list of created colour spaces, which holds one reference per entry until
    // the document is closed.
    virtual void AddCreatedColorSpace(CColorSpace* pColorSpace) = 0;
    // The file whose error context the factory reports to; may be null.
    virtual CFile* GetFile() = 0;
    // The colour-space map from reuse keys (with their terminating zero) to colour spaces,
    // holding no references. Without a map (the default) definitions are not shared by key.
    virtual BSE::CBasicMap* GetColorSpaceMap() { return nullptr; }

    // The standard colour space for an exact name: "DeviceGray" or "G" kind 0, "DeviceRGB" or
    // "RGB" kind 1, "DeviceCMYK" or "CMYK" kind 2, "Pattern" kind 9; none otherwise.
    CColorSpace* GetColorSpaceByName(const char* szName);

protected:
    ~IColorSpaceOwner() = default;
};

// The code of "The color space is invalid.", reported for repaired definitions.
constexpr uint32_t kInvalidColorSpace = MSG::kColorSpaceIsInvalid;
// Reuse keys are at most 255 characters.
constexpr size_t kColorSpaceKeySize = 256;

// The PDF colour-space base. Its PDF-side operations come first in every family class: the
// alternate and base spaces (none here) and Flush, which writes the defining object back to its
// file and drops its loaded value.
class CColorSpace : public CPtrSemanticObject, public virtual DOC::CColorSpace {
public:
    // The DOC base with the document's CMS; a reference to the defining object.
    CColorSpace(IColorSpaceOwner* pDocument, PDF::CObject* pObject);

    virtual CColorSpace* GetAlternate() { return nullptr; }
    virtual CColorSpace* GetBase() { return nullptr; }
    bool Flush() override;
    DOC::IColorSpace* GetAlternateColorSpace() override { return AsInterface(GetAlternate()); }
    DOC::IColorSpace* GetBaseColorSpace() override { return AsInterface(GetBase()); }

    // Set by the PDF/A validator once it has checked the space; no colour-space operation
    // reads it.
    bool IsChecked() const { return m_bChecked; }
    void SetChecked(bool bChecked) { m_bChecked = bChecked; }
    IColorSpaceOwner* GetDocument() const { return m_pDocument; }

    static DOC::IColorSpace* AsInterface(CColorSpace* p) { return p ? static_cast<DOC::IColorSpace*>(p) : nullptr; }

    // The reuse key under which the factory stored the space in the document's map.
    void SetReuseKey(const char* szKey);

protected:
    // Clears the defining object's user data when it points to this space, and removes the
    // space's reuse key from the document's map when it still maps to this space.
    ~CColorSpace() override;

    void SetObject(PDF::CObject* pObject) { m_pObject = pObject; }

    bool m_bChecked = false;
    IColorSpaceOwner* m_pDocument;
    BSE::CBasicString<char> m_sReuseKey;
};

// The PDF device spaces; only the document makes them, for its standard colour spaces. Their
// PDF object is a new name object holding the family name.
class CDeviceGrayColorSpace : public CColorSpace, public DOC::CDeviceGrayColorSpace {
public:
    explicit CDeviceGrayColorSpace(IColorSpaceOwner* pDocument);
    CColorSpace* GetAlternate() override { return nullptr; }
    CColorSpace* GetBase() override { return nullptr; }
    bool Flush() override { return CColorSpace::Flush(); }
    DOC::IColorSpace* GetAlternateColorSpace() override { return AsInterface(GetAlternate()); }
    DOC::IColorSpace* GetBaseColorSpace() override { return AsInterface(GetBase()); }

protected:
    ~CDeviceGrayColorSpace() override = default;
};

class CDeviceRGBColorSpace : public CColorSpace, public DOC::CDeviceRGBColorSpace {
public:
    explicit CDeviceRGBColorSpace(IColorSpaceOwner* pDocument);
    CColorSpace* GetAlternate() override { return nullptr; }
    CColorSpace* GetBase() override { return nullptr; }
    bool Flush() override { return CColorSpace::Flush(); }
    DOC::IColorSpace* GetAlternateColorSpace() override { return AsInterface(GetAlternate()); }
    DOC::IColorSpace* GetBaseColorSpace() override { return AsInterface(GetBase()); }

protected:
    ~CDeviceRGBColorSpace() override = default;
};

class CDeviceCMYKColorSpace : public CColorSpace, public DOC::CDeviceCMYKColorSpace {
public:
    explicit CDeviceCMYKColorSpace(IColorSpaceOwner* pDocument);
    CColorSpace* GetAlternate() override { return nullptr; }
    CColorSpace* GetBase() override { return nullptr; }
    bool Flush() override { return CColorSpace::Flush(); }
    DOC::IColorSpace* GetAlternateColorSpace() override { return AsInterface(GetAlternate()); }
    DOC::IColorSpace* GetBaseColorSpace() override { return AsInterface(GetBase()); }

protected:
    ~CDeviceCMYKColorSpace() override = default;
};

// The constructors of the colour-space families that the factory dispatches to, each given the
// document and the defining array. DeviceN arrays whose attributes have the subtype NChannel
// go to the NChannel constructor.
enum EColorSpaceFactory {
    eCalGraySpace,
    eCalRGBSpace,
    eLabSpace,
    eICCBasedSpace,
    eIndexedSpace,
    ePatternSpace,
    eSeparationSpace,
    eDeviceNSpace,
    eNChannelSpace,
    eColorSpaceFactoryCount
};
typedef CColorSpace* (*TColorSpaceFamilyFactory)(IColorSpaceOwner* pDocument, CObject* pArray);
// Installs the constructor of a family (null removes it). A family without one gives none.
void SetColorSpaceFamilyFactory(EColorSpaceFactory eFactory, TColorSpaceFamilyFactory pfn);
TColorSpaceFamilyFactory GetColorSpaceFamilyFactory(EColorSpaceFactory eFactory);

// The colour space for a defining object, or none. The result belongs to the document (its
// list of created colour spaces or its standard spaces); a caller that stores it takes its own
// reference. Equal definitions give one object: by user data for an indirect definition, by
// reuse key for a direct one. Without a document nothing can be built (none). Definitions
// nested deeper than a fixed depth (also through indirect objects that contain themselves)
// give none.
CColorSpace* CreateColorSpace(IColorSpaceOwner* pDocument, const CObjectPtr* pObject);
CColorSpace* CreateColorSpace(IColorSpaceOwner* pDocument, CObject* pObject);

// Takes each component of a colour operand of the space to the nearest end of the range that
// readers hold it to, as they take it (255 0 0 rg is red): 0..1 for device, calibrated,
// Separation and DeviceN components, L*a*b* by its Range, ICCBased by its Range (else its
// alternate's), an index to 0..hival, a Pattern's colour by its underlying space. A value that
// is no number becomes the low end. Without a space nothing changes.
void ClampColorToRange(CColorSpace* pSpace, DOC::CColorValue& color);

// Writes the reuse key of a definition; true when the key's length n satisfies 0 < n < size.
bool GetColorSpaceKey(CObject* pObject, char* szBuffer, size_t nSize);

// Lowercase hexadecimal digits of n bytes and a terminating zero into a buffer of at least
// 2n + 1 bytes; false (nothing written) when it is smaller.
bool EncodeHex(const unsigned char* pBytes, size_t n, char* szBuffer, size_t nSize);

} // namespace PDF
