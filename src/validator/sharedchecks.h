// The checks of the validator that the converter uses too, so that what the copy writes as a
// function, a shading, a blending colour space or a measure is what the analysis accepts.
#pragma once

#include "base/error.h"
#include "base/errorcontext.h"
#include "colour/pdfcolorspace.h"
#include "pdf/objects/compliance.h"
#include "pdf/objects/object.h"

namespace PDF {

// Whether the analysis accepts the function (a dictionary, stream or array of functions, direct
// or indirect) where nIn inputs and, when nOut >= 0, nOut outputs are asked: the function layer
// makes it with those counts, and it and each function nested in it have the entries their type
// requires, of the kinds the check accepts, and the arrays whose length the check asks for have
// it (but for a stitching function's Bounds, which the copy writes at the length its functions
// ask for). Nothing is reported.
bool IsAcceptedFunction(CObject* pFunction, int nIn, int nOut);

// The first entry that the analysis requires of the shading (a dictionary or stream, by its
// ShadingType) that it lacks or has of a kind the check does not accept or as an array of fewer
// elements than the check asks (with bOptional, also among the entries it does not require),
// or null. *pnLength, when given, gets the elements asked of a too short array (else 0).
const char* RejectedShadingEntry(CObject* pShading, bool bOptional = false, int* pnLength = nullptr);

// Whether the analysis accepts the space as the blending colour space of a transparency group:
// a device, CalGray or CalRGB space, or an ICCBased one whose alternate is a device space.
bool IsBlendingColorSpace(CColorSpace* pSpace);

// The issue the analysis raises for the first entry of the measure dictionary (geospatial or
// rectilinear by its Subtype) or of a number format its X, Y, D, A, T and S arrays list that it
// rejects: a required entry missing (a reference to no object counts as missing, as the copy
// leaves it out), one of a kind the check does not accept, a name other than the one asked, or
// an array of another length than asked; null when it accepts them all. Nothing is reported:
// the caller owns the issue. (The bounds of numbers aside.)
BSE::CError* RejectedMeasureEntry(CObject* pMeasure);

// The same for the entries of a viewport and of its point data at the compliance code (its
// measure is looked at by RejectedMeasureEntry).
BSE::CError* RejectedViewportEntry(CObject* pViewport, TPDFCompliance nCode);

// The same for the entries of a collection (a portfolio's presentation), of its schema, of the
// schema's fields and of its sort dictionary at the compliance code.
BSE::CError* RejectedCollectionEntry(CObject* pCollection, TPDFCompliance nCode);

// The message of the first fault the analysis finds in how the space, its bases and its
// alternates are built, or 0: a space that could not be made (kColorSpaceIsInvalid), an Indexed
// space without a base (kValueOfTheKeyIsButMustBe_80410607) or whose base is an Indexed or
// Pattern space (kValueOfTheKeyMustBeOfType_80410603), a Separation or DeviceN space whose
// alternate could not be made or leads back to the space (kColorSpaceIsInvalid), an ICC-based
// space whose profile is no stream (kValueOfTheKeyMustBeOfType_80410603) or whose profile's
// Alternate is the space itself (kKeyHasAValueWhichIsProhibited_80410609). Nothing is reported;
// ppAt, when given, receives the space (the given one, a base or an alternate) the fault is in.
uint32_t ColorSpaceStructureFault(CColorSpace* pSpace, CColorSpace** ppAt = nullptr);

// The fault of an Indexed space's base (as ColorSpaceStructureFault gives it), or 0.
uint32_t IndexedBaseFault(CColorSpace* pIndexed);

// The alternate of a Separation or DeviceN space that the analysis follows: null where it could
// not be made or leads back to the space.
CColorSpace* FollowedAlternate(CColorSpace* pSpace);

// Whether the Alternate of the ICC-based space's profile is the space itself.
bool IsProfileAlternateTheSpace(CObject* pArray, CObject* pProfile);

// The family of the ICC profile stream as the analysis reads it (0 gray, 1 RGB, 2 CMYK, 3 Lab),
// or -1 where it raises that the profile could not be read: its data do not decode, Little CMS
// does not read them or cannot make a transform from them, or its colour space is none of these
// (nor Lab, for an output intent's profile). Nothing is reported.
int ReadableProfileFamily(CObject* pStream, bool bOutputIntent = false);

// The most colorants the analysis accepts in a DeviceN space at the compliance (its code), or
// 0 where it sets no limit.
int MaxDeviceNColorants(int nComplianceCode);

// The issue the analysis raises at PDF/A-2 and later for a colorant of a DeviceN space (an
// element of its names array; bNChannel for a space whose attributes' Subtype is NChannel): one
// that is no name (kNameObjectMustBeUTF8), the name All, or None in an NChannel space
// (kDictionaryMustNotContainTheKey); 0 for any other (of which the check asks more: a
// Separation in the Colorants of the attributes, a process colorant listed in the Process).
uint32_t RejectedColorantName(CObject* pColorant, bool bNChannel);

// The first issue RejectedColorantName gives for the colorants of the DeviceN array (direct or
// not), or 0; also 0 for any other value. With bAsDeviceN, an NChannel space is judged as a
// DeviceN space (as the copy writes one at PDF/A-2 and later).
uint32_t RejectedColorantNameOf(CObject* pDeviceN, bool bAsDeviceN = false);

// Whether the key is one of the parameters the analysis checks in a graphics state parameter
// dictionary (its Type is none).
bool IsGraphicsStateParameter(const char* szKey);

// Whether the name is a Subtype the analysis accepts for a font named as a resource (Type1,
// MMType1, TrueType, Type3, Type0).
bool IsFontResourceSubtype(const char* szSubtype);

// The object flags the analysis gives an image whose data it reads (CheckImageData, for an
// image nothing draws), its data read as it reads them: as far as the image's size, and data
// of only plain filters on past it to their end (within a bound). kObjectImageDataRead, and
// 0x100 where the data give fewer bytes than the size (or the image has none), 0x80 where their
// decoding reported an error or, at PDF/A, a warning the standard rejects, kObjectDecodesCleanly
// where data of only plain filters decoded to their end with nothing reported. The decoders'
// reports go to the handler (what lies past the samples is kept from it), whose reported codes
// gain those of the reading.
uint32_t ReadImageDataFlags(CObject* pImage, BSE::CErrorHandler* pHandler, bool bPDFA);

// Whether the name is one the analysis accepts as a simple font's Encoding or an encoding
// dictionary's BaseEncoding (WinAnsiEncoding, MacRomanEncoding, MacExpertEncoding).
bool IsSimpleEncodingName(const char* szName);

// The font dictionaries whose entries the analysis checks by a key table of their own: a font or
// a CIDFont (the table by its Subtype), a CIDFont's character collection (CIDSystemInfo), a
// simple font's encoding dictionary, a font descriptor, an embedded CMap's stream dictionary.
enum class EFontDictionary { kFont, kCIDSystemInfo, kEncoding, kFontDescriptor, kCMap };

// The issue the analysis raises for the value (direct or indirect) under the key of such a
// dictionary (for a font, of the table its Subtype names; none for another Subtype): of a kind
// the key's row does not accept, an array with an element of another kind or fewer elements than
// asked, a name other than the one asked; null where it raises none (a key none of its rows has,
// one of a later version than the compliance code). Nothing is reported: the caller owns the
// issue. (The bounds of numbers aside.) A font's table is that of szSubtype where given (the kind
// a copy writes a font whose Subtype was lost as), else of the dictionary's Subtype.
BSE::CError* RejectedFontEntry(EFontDictionary kind, CObject* pDictionary, const char* szKey, CObject* pValue,
                               TPDFCompliance nCode, const char* szSubtype = nullptr);

// The dictionary that the program of an embedded CMap (a stream) defines (its CMapName,
// CIDSystemInfo and WMode), as the analysis reads it to compare the stream's entries with it;
// null where the stream's data do not decode or read as a CMap.
CObjectPtr CMapProgramDictionary(CObject* pStream);

} // namespace PDF
