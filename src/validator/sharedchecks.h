// The checks of the validator that the converter uses too, so that what the copy writes as a
// function, a shading, a blending colour space or a measure is what the analysis accepts.
#pragma once

#include "base/error.h"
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

// Whether the key is one of the parameters the analysis checks in a graphics state parameter
// dictionary (its Type is none).
bool IsGraphicsStateParameter(const char* szKey);

} // namespace PDF
