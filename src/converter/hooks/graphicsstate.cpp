// Graphics states, transparency groups, colorants, stitching functions and tiling patterns:
// the transparency PDF/A-1 has not removed, blend modes and constant alpha normalised for the
// later parts, device-dependent entries removed in every part.
#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/messagecodes.h"
#include "base/text.h"
#include "colour/pdfcolorspace.h"
#include "converter/converter.h"
#include "converter/hooks/keytags.h"
#include "converter/reporting.h"
#include "pdf/objects/array.h"
#include "pdf/objects/filterfactory.h"
#include "pdf/objects/dictionary.h"
#include "pdf/objects/utilities.h"
#include "pdf/objects/values.h"
#include "validator/sharedchecks.h"

namespace PDF {

namespace {

constexpr double kAlphaZero = 0.00196078431372549;
constexpr double kAlphaOne = 0.9980392156862745;

const char* const kBlendModes[] = {"Normal",     "Multiply",  "Screen",     "Overlay",    "Darken",   "Lighten",
                                   "ColorDodge", "ColorBurn", "HardLight",  "SoftLight",  "Difference",
                                   "Exclusion",  "Hue",       "Saturation", "Color",      "Luminosity"};

bool IsStandardBlendMode(const char* szName) {
    if (szName == nullptr)
        return false;
    for (const char* s : kBlendModes)
        if (std::string(szName) == s)
            return true;
    return false;
}

// A name, or an array made only of names, all of which are among the given ones.
bool IsNameOrNamesOf(CObject* pValue, std::initializer_list<const char*> names) {
    CObjectPtr p = DirectValue(pValue);
    if (p.IsNull())
        return false;
    if (p->IsName())
        return IsNameOneOf(p.Get(), names);
    if (!p->IsArray() || p->GetSize() == 0)
        return false;
    for (int i = 0; i < p->GetSize(); ++i)
        if (!IsNameOneOf(DirectValue((*p)[i].Get()).Get(), names))
            return false;
    return true;
}

bool IsNumber(CObject* p) { return p != nullptr && (p->GetType() == eInteger || p->GetType() == eReal); }

// The kind of a value as the analysis names it.
const char* TypeText(CObject* p) {
    if (p == nullptr)
        return "null";
    switch (p->GetType()) {
    case eInteger: return "integer";
    case eReal: return "real";
    case eBoolean: return "boolean";
    case eString: return "string";
    case eName: return "name";
    case eArray: return "array";
    default: return p->IsStream() ? "stream" : "dictionary";
    }
}

void Event(CConverter* pConverter, int32_t nCategory, uint32_t nMessage) {
    const BSE::CError text(nMessage);
    pConverter->AddConversionEvent(nCategory, 1, ErrorMessage(&text));
}

} // namespace

// Whether a transfer function entry stands for no change: "Identity", "Default" or an array
// of only those names.
bool IsIdentityTransfer(CObject* pValue) { return IsNameOrNamesOf(pValue, {"Identity", "Default"}); }

int ConvertExtGStateEntry(CConverter* pConverter, const std::string& key, CObject* pValue, CObjectPtr& pResult) {
    const int nPart = pConverter->m_compliance.GetPart();
    CObjectPtr pDirect = DirectValue(pValue);
    // A flag or a number of another kind (a damaged file's name in place of a boolean) is one
    // viewers pass over: it goes, reported.
    using EKind = CConverter::EEntryKind;
    if (pConverter->IsMistypedEntry(key, pValue,
                                    {{"OP", EKind::kBoolean}, {"op", EKind::kBoolean}, {"SA", EKind::kBoolean},
                                     {"AIS", EKind::kBoolean}, {"TK", EKind::kBoolean}, {"LW", EKind::kNumber},
                                     {"ML", EKind::kNumber}, {"FL", EKind::kNumber}, {"SM", EKind::kNumber},
                                     {"CA", EKind::kNumber}, {"ca", EKind::kNumber}, {"LC", EKind::kNumber},
                                     {"LJ", EKind::kNumber}, {"OPM", EKind::kNumber}, {"D", EKind::kArray}}))
        return 1;
    if (nPart == 1) {
        if (key == "BM") {
            bool bNormal = IsName(pDirect.Get(), "Normal") || IsName(pDirect.Get(), "Compatible");
            if (!pDirect.IsNull() && pDirect->IsArray())
                for (int i = 0; i < pDirect->GetSize(); ++i) {
                    CObjectPtr e = DirectValue((*pDirect)[i].Get());
                    bNormal = bNormal || IsName(e.Get(), "Normal") || IsName(e.Get(), "Compatible");
                }
            if (!bNormal)
                Event(pConverter, 0x80, MSG::kRemoveTransparencyBlendModeFromGraphics);
            return 1;
        }
        if (key == "CA" || key == "ca") {
            if (IsNumber(pDirect.Get())) {
                const double v = pDirect->GetRealValue();
                if (v >= kAlphaZero && v <= kAlphaOne)
                    Event(pConverter, 0x80, MSG::kRemoveTransparencyConstantAlphaValueFrom);
            }
            return 1;
        }
        if (key == "SMask") {
            if (!IsName(pDirect.Get(), "None"))
                Event(pConverter, 0x80, MSG::kRemoveTransparencySoftMaskFromGraphics);
            return 1;
        }
    } else if (key == "FL" || key == "OPM") {
        return 1;
    }
    if (BSE::IsOneOf(key.c_str(), {"HT", "HTP", "BG", "BG2", "UCR", "UCR2", "Font"}))
        return 1;
    // A dictionary of another type that serves as a graphics state (a halftone, say) loses its
    // type, which would contradict the role.
    if (key == "Type")
        return IsName(pDirect.Get(), "ExtGState") ? 0 : 1;
    if (key == "TR" || key == "TR2") {
        if (!pDirect.IsNull() && !IsIdentityTransfer(pDirect.Get()))
            Event(pConverter, 1, MSG::kRemovedTransferFunctionDeviceDependentColor);
        return 1;
    }
    if (key == "RI")
        return IsStandardRenderingIntent(pDirect.Get()) ? 0 : 1;
    // A blend mode of another kind (a damaged file's dictionary or number) is none viewers
    // apply: they blend normally, as the copy does without it, reported.
    if (nPart >= 2 && pConverter->IsMistypedEntry(key, pValue, {{"BM", EKind::kNameOrArray}}))
        return 1;
    if (nPart >= 2 && key == "BM" && !pDirect.IsNull() && (pDirect->IsName() || pDirect->IsArray())) {
        std::vector<std::string> modes;
        if (pDirect->IsName()) {
            modes.emplace_back(pDirect->GetName());
        } else {
            for (int i = 0; i < pDirect->GetSize(); ++i) {
                CObjectPtr e = DirectValue((*pDirect)[i].Get());
                modes.emplace_back(!e.IsNull() && e->IsName() ? e->GetName() : "");
            }
        }
        for (size_t i = modes.size(); i-- > 0;) {
            if (modes[i] == "Compatible")
                modes[i] = "Normal";
            else if (!IsStandardBlendMode(modes[i].c_str()))
                modes.erase(modes.begin() + static_cast<std::ptrdiff_t>(i));
        }
        if (modes.size() == 1 || modes.empty()) {
            pResult = new CNameObject(modes.empty() ? "Normal" : modes[0].c_str());
        } else {
            pResult = new CArrayObject();
            for (const std::string& m : modes)
                pResult->Add(CObjectPtr(new CNameObject(m.c_str())));
        }
        return 2;
    }
    if (nPart >= 2 && (key == "CA" || key == "ca")) {
        if (!pDirect.IsNull() && !IsNumber(pDirect.Get()))
            return 0;
        const double v = pDirect.IsNull() ? 1.0 : pDirect->GetRealValue();
        if (v >= kAlphaOne)
            pResult = new CIntegerObject(1);
        else if (v <= kAlphaZero)
            pResult = new CIntegerObject(0);
        else
            return 0;
        return 2;
    }
    return 0;
}

int ConvertTilingPatternEntry(const std::string& key) {
    return key == "Resources" ? 1 : 0;
}

// A stitching function's Bounds with one element fewer than its Functions.
void CompleteStitchingFunction(CObject* pCopy) {
    CObjectPtr pType = DirectValue(GetEntry(pCopy, "FunctionType").Get());
    if (pType.IsNull() || pType->GetType() != eInteger || pType->GetIntegerValue() != 3)
        return;
    CObjectPtr pFunctions = DirectValue(GetEntry(pCopy, "Functions").Get());
    if (pFunctions.IsNull() || !pFunctions->IsArray())
        return;
    const int k = pFunctions->GetSize();
    CObjectPtr pBounds = DirectValue(GetEntry(pCopy, "Bounds").Get());
    if (pBounds.IsNull() || !pBounds->IsArray() || k < 1)
        return;
    const int n = pBounds->GetSize();
    if (n == k - 1)
        return;
    CObjectPtr pNew(new CArrayObject());
    for (int i = 0; i < std::min(n, k - 1); ++i)
        pNew->Add((*pBounds)[i]);
    CObjectPtr pLast = n > 0 ? (*pBounds)[n - 1] : CObjectPtr(new CIntegerObject(0));
    while (pNew->GetSize() < k - 1)
        pNew->Add(pLast);
    pCopy->AddEntry("Bounds", pNew);
}

// Whether a Separation's tint transform can be evaluated (colorants.cpp).
bool HasUsableTintTransform(CObject* pSeparation);
// Whether a colour space is an ICC-based one whose profile, N and Alternate are lost (colorants.cpp).
bool HasProfileOfNoComponents(CObject* pSpace);

CObjectPtr CConverter::ConvertColorants(CObject* pDictionary) {
    CObjectPtr pResult(new CDictionaryObject());
    for (int nPos = pDictionary->GetBegin(); nPos != pDictionary->GetEnd(); nPos = pDictionary->GetNext(nPos)) {
        if (pDictionary->GetKey(nPos) == nullptr)
            continue;
        CObjectPtr pValue = pDictionary->GetValue(nPos);
        // A colorant whose tint transform cannot be evaluated (a damaged reference that leads
        // to an object of another kind) tells viewers nothing: they paint the colour space by
        // its own tint transform. The entry is left out.
        if (!HasUsableTintTransform(pValue.Get())) {
            const BSE::CError text(MSG::kFunctionIsInvalid);
            AddConversionEvent(2, 1, ErrorMessage(&text));
            continue;
        }
        // So does one that is no colour space viewers read (its family a damaged reference to
        // an object of another kind, say), which the analysis rejects. One whose alternate is no
        // space (a damaged name) is written over the device space of its tint transform's
        // outputs, which the analysis of the output reads it in (copied as it was, that space
        // stayed unconverted): the DeviceN space needs the entry.
        CObjectPtr pSeparation = ColorantSeparation(pValue.Get());
        if (pSeparation.IsNull())
            continue;
        CObjectPtr pCopy;
        {
            ScopedObjectAssignment<const void*> role(m_keyTag, ColorSpaceTag);
            pCopy = Traverse(pSeparation.Get());
        }
        CObjectPtr pArray = DirectValue(pCopy.Get());
        CObjectPtr pName = !pArray.IsNull() && pArray->IsArray() && pArray->GetSize() > 1
                               ? DirectValue((*pArray)[1].Get())
                               : CObjectPtr();
        if (pName.IsNull() || !pName->IsName()) {
            // An entry that is no Separation (another object's entry, a damaged one) names no
            // colorant: left out, reported as the analysis names it.
            BSE::CError text(MSG::kValueOfTheKeyIsButMustBe_80410607, "key", "Name");
            text.Add("v1", "");
            text.Add("v2", pDictionary->GetKey(nPos));
            AddConversionEvent(2, 1, ErrorMessage(&text));
            continue;
        }
        pResult->AddEntry(pName->GetName(), pCopy);
    }
    return pResult;
}

int ConvertImageEntry(CConverter* pConverter, const void* pRole, const std::string& key, CObject* pValue,
                      CObject* pDictionary, CObject* pReferring, CObject* pCopy, CObjectPtr& pResult);
void CompleteImageDictionary(CConverter* pConverter, const void* pRole, CObject* pCopy);

int CConverter::ConvertPaintingEntry(const void* pRole, const std::string& key, CObject* pValue, CObject* pDictionary,
                                     CObject* pReferring, CObject* pCopy, CObjectPtr& pResult) {
    if (pRole == ExtGStateKeys)
        return ConvertExtGStateEntry(this, key, pValue, pResult);
    if (pRole == ShadingKeys)
        return ConvertShadingEntryThroughAlternate(key, pValue, pDictionary, pResult);
    if (pRole == TransparencyGroupKeys && key == "CS") {
        // A group colour space that is no colour space (a reference to an object the file lost,
        // say) is one viewers do without: the group blends in the space of what it is painted on.
        // So is one that can be no blending space (a Pattern, Indexed or DeviceN space, an
        // ICCBased one without its profile).
        // (A luminosity soft mask needs its group's space: there DeviceRGB stands in for it, the
        // space viewers take the luminosity in.)
        uint32_t nFault = BlendingSpaceFault(pValue);
        if (nFault == 0 && HasProfileOfNoComponents(pValue))
            nFault = MSG::kColorSpaceIsInvalid;
        if (nFault != 0) {
            Event(this, 2, nFault);
            if (!m_copyingLuminosityMask)
                return 1;
            CObjectPtr pRGB(new CNameObject("DeviceRGB"));
            ScopedObjectAssignment<const void*> role(m_keyTag, ColorSpaceTag);
            pResult = Traverse(pRGB.Get());
            return 2;
        }
    }
    if (pRole == TilingPatternKeys)
        return ConvertTilingPatternEntry(key);
    // A shading pattern's graphics state of another kind (a damaged file's number) is none
    // viewers apply: it is left out, reported.
    if (pRole == ShadingPatternKeys && IsMistypedEntry(key, pValue, {{"ExtGState", EEntryKind::kDictionary}}))
        return 1;
    if (pRole == XObjectTag || pRole == ImageKeys || pRole == FormKeys || pRole == ImageMaskTag ||
        pRole == ImageSoftMaskTag || pRole == ThumbnailTag)
        return ConvertImageEntry(this, pRole, key, pValue, pDictionary, pReferring, pCopy, pResult);
    return 0;
}

namespace {

// The number in an entry of a dictionary, or NaN.
double NumberEntry(CObject* pDictionary, const char* szKey) {
    CObjectPtr p = DirectValue(GetEntry(pDictionary, szKey).Get());
    return IsNumber(p.Get()) ? p->GetRealValue() : std::nan("");
}

// A number written as an integer when it is one.
CObjectPtr NumberObject(double d) {
    if (d == std::trunc(d) && std::fabs(d) < 9007199254740992.0)
        return CObjectPtr(new CIntegerObject(static_cast<int64_t>(d)));
    return CObjectPtr(new CRealObject(d));
}

// The numbers of an array entry divided by the scale (an element that is no number as 0), from
// element nFrom on; the elements before it as the copy has them.
void DivideArrayEntry(double dScale, CObject* pSource, CObject* pCopy, const char* szKey, int nFrom, int nTo) {
    CObjectPtr pArray = DirectValue(GetEntry(pSource, szKey).Get());
    if (pArray.IsNull() || !pArray->IsArray())
        return;
    CObjectPtr pCopied = DirectValue(GetEntry(pCopy, szKey).Get());
    CObjectPtr pScaled(new CArrayObject());
    for (int i = 0; i < pArray->GetSize(); ++i) {
        CObjectPtr e = DirectValue((*pArray)[i].Get());
        if (i >= nFrom && i < nTo)
            pScaled->Add(NumberObject(IsNumber(e.Get()) ? e->GetRealValue() / dScale : 0.0));
        else if (!pCopied.IsNull() && pCopied->IsArray() && i < pCopied->GetSize())
            pScaled->Add((*pCopied)[i]);
        else
            pScaled->Add(e);
    }
    pCopy->AddEntry(szKey, pScaled);
}

// The numbers of an array entry of n elements into v; what is missing or no number keeps the
// value v has.
void ReadArrayEntry(CObject* pDictionary, const char* szKey, double* v, int n) {
    CObjectPtr pArray = DirectValue(GetEntry(pDictionary, szKey).Get());
    if (pArray.IsNull() || !pArray->IsArray() || pArray->GetSize() != n)
        return;
    for (int i = 0; i < n; ++i) {
        CObjectPtr e = DirectValue((*pArray)[i].Get());
        if (IsNumber(e.Get()))
            v[i] = e->GetRealValue();
    }
}

// A pattern's matrix (the identity when it has none) with its linear part multiplied by the
// scale: the pattern space it maps grows by the scale.
void ScalePatternMatrix(double dScale, CObject* pSource, CObject* pCopy) {
    double m[6] = {1, 0, 0, 1, 0, 0};
    ReadArrayEntry(pSource, "Matrix", m, 6);
    CObjectPtr pScaled(new CArrayObject());
    for (int i = 0; i < 6; ++i)
        pScaled->Add(NumberObject(i < 4 ? m[i] * dScale : m[i]));
    pCopy->AddEntry("Matrix", pScaled);
}

// The largest magnitude among the numbers of an array entry, elements nFrom to nTo (0 without).
double LargestInArray(CObject* pDictionary, const char* szKey, int nFrom, int nTo) {
    CObjectPtr pArray = DirectValue(GetEntry(pDictionary, szKey).Get());
    double dLargest = 0;
    if (pArray.IsNull() || !pArray->IsArray())
        return dLargest;
    for (int i = nFrom; i < std::min(nTo, pArray->GetSize()); ++i) {
        CObjectPtr e = DirectValue((*pArray)[i].Get());
        if (IsNumber(e.Get()) && std::isfinite(e->GetRealValue()))
            dLargest = std::max(dLargest, std::fabs(e->GetRealValue()));
    }
    return dLargest;
}

// The coordinates of a shading that give its geometry: Coords of axial and radial shadings, the
// x and y ranges of Decode of mesh shadings: the entry and the count of its first elements.
const char* ShadingCoordinates(CObject* pShading, int& nTo) {
    CObjectPtr pType = DirectValue(GetEntry(pShading, "ShadingType").Get());
    const int64_t nType = pType.IsNull() || pType->GetType() != eInteger ? 0 : pType->GetIntegerValue();
    nTo = nType == 2 || nType == 3 ? 6 : 4;
    return nType == 2 || nType == 3 ? "Coords" : nType >= 4 && nType <= 7 ? "Decode" : nullptr;
}

// A shading whose coordinates or box exceed the number limit of the target is written in a
// shading space shrunk by the scale (ShadingScale): coordinates and box divided by it; the
// patterns painting it and "sh" grow the space back.
void ScaleShading(CConverter* pConverter, CObject* pSource, CObject* pCopy) {
    const double dScale = pConverter->ShadingScale(pSource);
    if (dScale <= 1)
        return;
    int nTo = 0;
    if (const char* szKey = ShadingCoordinates(pSource, nTo))
        DivideArrayEntry(dScale, pSource, pCopy, szKey, 0, nTo);
    DivideArrayEntry(dScale, pSource, pCopy, "BBox", 0, 4);
}

// A tiling pattern whose box or steps exceed the number limit of the target is written in a
// pattern space shrunk by the scale: box and steps divided by it, the matrix's linear part
// multiplied by it (the content is drawn with the inverse scale, TilingPatternScale), so that
// the tiles lie where they lay.
void ScaleTilingPattern(double dScale, CObject* pSource, CObject* pCopy) {
    DivideArrayEntry(dScale, pSource, pCopy, "BBox", 0, 4);
    for (const char* szKey : {"XStep", "YStep"}) {
        const double d = NumberEntry(pSource, szKey);
        if (std::isfinite(d))
            pCopy->AddEntry(szKey, NumberObject(d / dScale));
    }
    ScalePatternMatrix(dScale, pSource, pCopy);
}

// The box that stands for a tiling pattern's missing or unusable one.
CObjectPtr UnitBox() { return CreateRectArray(BSE::CRect(0, 0, 1, 1)); }

// The first of the n first elements of an array that is no number (n when all are numbers,
// -1 when the array has fewer elements or is none).
int FirstNonNumber(CObject* pArray, int n) {
    if (pArray == nullptr || !pArray->IsArray() || pArray->GetSize() < n)
        return -1;
    for (int i = 0; i < n; ++i)
        if (!IsNumber(DirectValue((*pArray)[i].Get()).Get()))
            return i;
    return n;
}

void ReportArrayLength(CConverter* pConverter, const char* szKey, CObject* pArray, int nMust) {
    if (pArray == nullptr || !pArray->IsArray()) {
        BSE::CError text(MSG::kValueOfTheKeyMustBeOfType_80410603, "key", szKey);
        text.Add("type", "array");
        pConverter->AddConversionEvent(2, 1, ErrorMessage(&text));
        return;
    }
    BSE::CError text(MSG::kArrayHasButMustHaveElements, "name", szKey);
    text.Add("n1", pArray->GetSize());
    text.Add("n2", nMust);
    pConverter->AddConversionEvent(2, 1, ErrorMessage(&text));
}

void ReportArrayElement(CConverter* pConverter, const char* szKey, int nIndex) {
    const std::string key = std::string(szKey) + "[" + std::to_string(nIndex) + "]";
    BSE::CError text(MSG::kValueOfTheKeyMustBeOfType_80410603, "key", key.c_str());
    text.Add("type", "number");
    pConverter->AddConversionEvent(2, 1, ErrorMessage(&text));
}

} // namespace

// An array entry of the copy whose first nMust elements are numbers keeps only those when an
// element after them is no number (a damaged array that ran on over the entries after it), as
// viewers read it, reported as the analysis names that element. True when it was cut.
bool CutNumberArrayAfterItsCount(CConverter* pConverter, CObject* pCopy, const char* szKey, int nMust) {
    CObjectPtr pArray = DirectValue(GetEntry(pCopy, szKey).Get());
    if (FirstNonNumber(pArray.Get(), nMust) != nMust)
        return false;
    const int nExtra = FirstNonNumber(pArray.Get(), pArray->GetSize());
    if (nExtra == pArray->GetSize())
        return false;
    CObjectPtr pKept(new CArrayObject());
    for (int i = 0; i < nMust; ++i)
        pKept->Add((*pArray)[i]);
    pCopy->AddEntry(szKey, pKept);
    ReportArrayElement(pConverter, szKey, nExtra);
    return true;
}

namespace {

// The Matrix and BBox entries of a pattern's, a shading's or a form's copy as viewers read
// them, each repair reported: the first 6 (or 4) elements count, an array with fewer is none.
// A matrix that is none is the identity (the entry goes); an element of it that is no number is
// the identity's element. A form's matrix is read element by element as viewers draw forms: an
// element that is no number, or that a short array lacks, is 0. A box that is none
// goes from a shading and is the unit box of a tiling pattern, as a missing one (a form without
// a usable box became an empty form before). Elements after the counted ones that are no
// numbers go.
void RepairGeometryEntries(CConverter* pConverter, const void* pRole, CObject* pCopy) {
    static const double kIdentity[6] = {1, 0, 0, 1, 0, 0};
    for (const auto& [szKey, nMust] : {std::pair{"Matrix", 6}, std::pair{"BBox", 4}}) {
        if (nMust == 4 && pRole == ShadingPatternKeys)
            continue;
        CObjectPtr pArray = DirectValue(GetEntry(pCopy, szKey).Get());
        if (pArray.IsNull())
            continue;
        const int nFirst = FirstNonNumber(pArray.Get(), nMust);
        if (nFirst == nMust) {
            CutNumberArrayAfterItsCount(pConverter, pCopy, szKey, nMust);
            continue;
        }
        // A form's matrix array, also a short one, is read element by element.
        if (nMust == 6 && pArray->IsArray() && (nFirst >= 0 || pRole == FormKeys)) {
            if (nFirst >= 0)
                ReportArrayElement(pConverter, szKey, nFirst);
            else
                ReportArrayLength(pConverter, szKey, pArray.Get(), nMust);
            CObjectPtr pMatrix(new CArrayObject());
            for (int i = 0; i < 6; ++i) {
                CObjectPtr e = i < pArray->GetSize() ? DirectValue((*pArray)[i].Get()) : CObjectPtr();
                pMatrix->Add(IsNumber(e.Get()) ? e : NumberObject(pRole == FormKeys ? 0.0 : kIdentity[i]));
            }
            pCopy->AddEntry(szKey, pMatrix);
            continue;
        }
        if (nFirst >= 0)
            ReportArrayElement(pConverter, szKey, nFirst);
        else
            ReportArrayLength(pConverter, szKey, pArray.Get(), nMust);
        if (nMust == 4 && pRole == TilingPatternKeys)
            pCopy->AddEntry(szKey, UnitBox());
        else
            pCopy->DeleteEntry(szKey);
    }
}

} // namespace

namespace {

// The entries of a shading's copy that the shading does not need (its Domain, Extend,
// Background) and the analysis rejects, of another kind or too short: viewers read the shading
// without them (they take the default), as the copy does, each reported. (Its Matrix and BBox
// are repaired before; an entry it needs that is rejected makes the shading one not painted.)
void RemoveRejectedShadingEntries(CConverter* pConverter, CObject* pCopy) {
    for (int nLeft = 8; nLeft > 0; --nLeft) {
        int nLength = 0;
        const char* szKey = RejectedShadingEntry(pCopy, true, &nLength);
        if (szKey == nullptr || !BSE::IsOneOf(szKey, {"Domain", "Extend", "Background", "BBox", "Matrix"}))
            return;
        CObjectPtr pEntry = DirectValue(GetEntry(pCopy, szKey).Get());
        if (nLength > 0 || pEntry.IsNull() || !pEntry->IsArray()) {
            ReportArrayLength(pConverter, szKey, pEntry.Get(), nLength);
        } else {
            // An element of another kind than the entry takes.
            const bool bFlags = std::strcmp(szKey, "Extend") == 0;
            int nAt = 0;
            while (nAt < pEntry->GetSize()) {
                CObjectPtr e = DirectValue((*pEntry)[nAt].Get());
                if (e.IsNull() || !(bFlags ? e->GetType() == eBoolean : IsNumber(e.Get())))
                    break;
                ++nAt;
            }
            const std::string key = std::string(szKey) + "[" + std::to_string(nAt) + "]";
            BSE::CError text(MSG::kValueOfTheKeyMustBeOfType_80410603, "key", key.c_str());
            text.Add("type", bFlags ? "boolean" : "number");
            pConverter->AddConversionEvent(2, 1, ErrorMessage(&text));
        }
        pCopy->DeleteEntry(szKey);
    }
}

} // namespace

// Whether a form's BBox is one that viewers draw the form in: an array whose first four
// elements are numbers.
bool HasUsableFormBox(CObject* pForm) {
    CObjectPtr pBox = DirectValue(GetEntry(pForm, "BBox").Get());
    return FirstNonNumber(pBox.Get(), 4) == 4;
}

// Reports why a form's BBox is not usable (HasUsableFormBox): missing, of another kind, too
// short, or with an element that is no number.
void ReportUnusableFormBox(CConverter* pConverter, CObject* pForm) {
    CObjectPtr pBox = DirectValue(GetEntry(pForm, "BBox").Get());
    const int nFirst = FirstNonNumber(pBox.Get(), 4);
    if (pBox.IsNull()) {
        const BSE::CError text(MSG::kReplaceFormWithoutBoundingBoxBy);
        pConverter->AddConversionEvent(2, 1, ErrorMessage(&text));
    } else if (nFirst >= 0) {
        ReportArrayElement(pConverter, "BBox", nFirst);
    } else {
        ReportArrayLength(pConverter, "BBox", pBox.Get(), 4);
    }
}

// A tiling pattern without its paint type, tiling type, box or steps is drawn by viewers with
// the values they stand in (coloured, constant spacing, the unit box and steps of 1): the copy
// gets them written. A paint type that is a real number is written as content reads it
// (IsUncolouredTilingPattern): the painting operators that use the pattern were copied so.
void CompleteTilingPattern(CConverter* pConverter, CObject* pSource, CObject* pCopy) {
    const double dScale = pConverter->TilingPatternScale(pSource);
    if (dScale > 1)
        ScaleTilingPattern(dScale, pSource, pCopy);
    bool bCompleted = false;
    for (const char* szKey : {"PaintType", "TilingType", "XStep", "YStep"}) {
        CObjectPtr p = DirectValue(GetEntry(pCopy, szKey).Get());
        const bool bValid = szKey[0] == 'X' || szKey[0] == 'Y' ? IsNumber(p.Get())
                                                               : !p.IsNull() && p->GetType() == eInteger;
        if (bValid)
            continue;
        const bool bUncoloured = szKey[0] == 'P' && IsUncolouredTilingPattern(pCopy);
        pCopy->AddEntry(szKey, CObjectPtr(new CIntegerObject(static_cast<int64_t>(bUncoloured ? 2 : 1))));
        bCompleted = true;
    }
    CObjectPtr pBox = DirectValue(GetEntry(pCopy, "BBox").Get());
    if (pBox.IsNull() || !pBox->IsArray()) {
        pCopy->AddEntry("BBox", UnitBox());
        bCompleted = true;
    }
    if (bCompleted)
        Event(pConverter, 2, MSG::kCompleteTilingPatternWithTheValues);
}

double CConverter::TilingPatternScale(CObject* pPattern) const {
    const double dLimit = NumberLimit(m_compliance.GetPart() == 1);
    double v[4] = {0, 0, 0, 0};
    ReadArrayEntry(pPattern, "BBox", v, 4);
    // The corners, the box's sides and the steps within the limit.
    double dLargest = 0;
    for (double d : {v[0], v[1], v[2], v[3], v[2] - v[0], v[3] - v[1], NumberEntry(pPattern, "XStep"),
                     NumberEntry(pPattern, "YStep")})
        if (std::isfinite(d))
            dLargest = std::max(dLargest, std::fabs(d));
    return PowerOfTwoWithin(dLargest, dLimit);
}

double CConverter::ShadingScale(CObject* pShading) const {
    const double dLimit = NumberLimit(m_compliance.GetPart() == 1);
    int nTo = 0;
    const char* szKey = ShadingCoordinates(pShading, nTo);
    const double dLargest = std::max(szKey != nullptr ? LargestInArray(pShading, szKey, 0, nTo) : 0.0,
                                     LargestInArray(pShading, "BBox", 0, 4));
    return PowerOfTwoWithin(dLargest, dLimit);
}

bool CConverter::IsPaintableShading(CObject* pShading) {
    CObjectPtr pValue = DirectValue(pShading);
    CObjectPtr pType = DirectValue(GetEntry(pValue.Get(), "ShadingType").Get());
    if (pType.IsNull() || pType->GetType() != eInteger || pType->GetIntegerValue() < 1 ||
        pType->GetIntegerValue() > 7) {
        const BSE::CError text(MSG::kKeyIsRequiredButMissing_80410604, "key", "ShadingType");
        AddConversionEvent(2, 1, ErrorMessage(&text));
        return false;
    }
    // (The function and colour space are looked at below, each with its own report.)
    // (A required array too short, as the Coords of two points given by three numbers, is one
    // some viewers paint and others not: the shading goes.)
    int nLength = 0;
    if (const char* szKey = RejectedShadingEntry(pValue.Get(), false, &nLength);
        szKey != nullptr && std::strcmp(szKey, "Function") != 0 && std::strcmp(szKey, "ColorSpace") != 0) {
        CObjectPtr pEntry = DirectValue(GetEntry(pValue.Get(), szKey).Get());
        if (nLength > 0) {
            ReportArrayLength(this, szKey, pEntry.Get(), nLength);
            return false;
        }
        const bool bMissing = pEntry.IsNull();
        BSE::CError text(bMissing ? MSG::kKeyIsRequiredButMissing_80410604 : MSG::kValueOfTheKeyMustNot, "key", szKey);
        if (!bMissing)
            text.Add("type", TypeText(pEntry.Get()));
        AddConversionEvent(2, 1, ErrorMessage(&text));
        return false;
    }
    CObjectPtr pSpace = DirectValue(GetEntry(pValue.Get(), "ColorSpace").Get());
    if (pSpace.IsNull()) {
        const BSE::CError text(MSG::kKeyIsRequiredButMissing_80410604, "key", "ColorSpace");
        AddConversionEvent(2, 1, ErrorMessage(&text));
        return false;
    }
    CObjectPtr pFamily = pSpace->IsArray() && pSpace->GetSize() > 0 ? DirectValue((*pSpace)[0].Get()) : pSpace;
    // (A space given as a value of another kind, or an array that does not start with a name,
    // names no family.)
    const char* szFamily = NameOrNull(pFamily.Get());
    const bool bKnown = BSE::IsOneOf(szFamily, {"DeviceGray", "DeviceRGB", "DeviceCMYK", "G", "RGB", "CMYK"}) ||
                        (pSpace->IsArray() && BSE::IsOneOf(szFamily, {"CalGray", "CalRGB", "Lab", "ICCBased", "Indexed",
                                                                 "I", "Separation", "DeviceN"}));
    // (A name of a colour-space resource where the shading is painted, which some viewers
    // accept, is left to the copy.)
    CObjectPtr pResource = !bKnown && szFamily != nullptr && !pSpace->IsArray() && m_currentInputResources != nullptr
                               ? GetEntry(GetEntry(m_currentInputResources, "ColorSpace").Get(), szFamily)
                               : CObjectPtr();
    if (!bKnown && pResource.IsNull()) {
        Event(this, 2, MSG::kColorSpaceIsInvalid);
        return false;
    }
    // The function as the analysis asks for it: one of two inputs (function-based shadings) or
    // one, with an output for each component of the space; a mesh needs none. (It is read once
    // for a shading given as an object, which "sh" may paint many times.)
    const int nNumber =
        pShading != nullptr && pShading->IsIndirect() && pResource.IsNull() ? pShading->GetObjNumber() : 0;
    if (nNumber > 0 && m_paintableShadings.count(nNumber) > 0)
        return true;
    // So is a space viewers cannot read for how it is built (one named as its own base, a base
    // that is a number, an alternate that leads back to the space).
    // So is one in an ICC-based space whose profile, N and Alternate are all lost, as an image in
    // one (the copy wrote the space as it was).
    if (ColorSpaceFault(GetEntry(pValue.Get(), "ColorSpace").Get()) != 0 ||
        HasProfileOfNoComponents(GetEntry(pValue.Get(), "ColorSpace").Get())) {
        Event(this, 2, MSG::kColorSpaceIsInvalid);
        return false;
    }
    const int64_t nType = pType->GetIntegerValue();
    CObjectPtr pFunction = GetEntry(pValue.Get(), "Function");
    // And one in a DeviceN space the copy cannot keep (more colorants than the level accepts, a
    // colorant named All) nor paint through its alternate.
    if (ReportDeviceNLeftOut(GetEntry(pValue.Get(), "ColorSpace").Get(), false, DirectValue(pFunction.Get()).IsNull()))
        return false;
    // And one in a space whose tint transform cannot be evaluated (a damaged function, one the
    // space lost), as an image in one: poppler and MuPDF paint nothing for it, where the copy's
    // space would paint the black of its stand-in (RejectedTintTransformStandIn).
    if (HasRejectedTintTransform(pResource.IsNull() ? GetEntry(pValue.Get(), "ColorSpace").Get() : pResource.Get())) {
        Event(this, 2, MSG::kFunctionIsInvalid);
        return false;
    }
    if (DirectValue(pFunction.Get()).IsNull()) {
        if (nType >= 4)
            return true;
        const BSE::CError text(MSG::kKeyIsRequiredButMissing_80410604, "key", "Function");
        AddConversionEvent(2, 1, ErrorMessage(&text));
        return false;
    }
    const int nComponents =
        GetColorSpaceComponents(pResource.IsNull() ? pSpace.Get() : DirectValue(pResource.Get()).Get());
    if (!IsAcceptedFunction(pFunction.Get(), nType == 1 ? 2 : 1, nComponents > 0 ? nComponents : -1)) {
        Event(this, 2, MSG::kFunctionIsInvalid);
        return false;
    }
    if (nNumber > 0)
        m_paintableShadings.insert(nNumber);
    return true;
}

uint32_t CConverter::BlendingSpaceFault(CObject* pSpace) {
    CObjectPtr pValue = DirectValue(pSpace);
    CColorSpace* pCreated = !pValue.IsNull() && (pValue->IsName() || pValue->IsArray()) && GetInput() != nullptr
                                ? CreateColorSpace(GetInput(), pSpace)
                                : nullptr;
    if (pCreated == nullptr)
        return MSG::kColorSpaceIsInvalid;
    return IsBlendingColorSpace(pCreated) ? 0 : MSG::kBlendingColorSpaceIsOfAn;
}

bool CConverter::IsUnreadableGroupSpace(CObject* pSpace) {
    return BlendingSpaceFault(pSpace) == MSG::kColorSpaceIsInvalid || HasProfileOfNoComponents(pSpace);
}

bool CConverter::IsPaintableShadingPattern(CObject* pPattern) {
    CObjectPtr pShading = GetEntry(pPattern, "Shading");
    if (DirectValue(pShading.Get()).IsNull()) {
        const BSE::CError text(MSG::kKeyIsRequiredButMissing_80410604, "key", "Shading");
        AddConversionEvent(2, 1, ErrorMessage(&text));
        return false;
    }
    return IsPaintableShading(pShading.Get());
}

void CConverter::CompletePaintingDictionary(const void* pRole, CObject* pDictionary, CObject* pCopy) {
    // A pattern's Type of another value (a damaged file's lost name) says nothing viewers read:
    // the copy says Pattern, reported as the analysis names it.
    // (So does one naming an object whose copy is none yet, such as the pattern itself: the
    // input's value says what it is.)
    if (pRole == TilingPatternKeys || pRole == ShadingPatternKeys) {
        CObjectPtr pType = DirectValue(GetEntry(pCopy, "Type").Get());
        if (pType.IsNull() && !GetEntry(pCopy, "Type").IsNull())
            pType = DirectValue(GetEntry(pDictionary, "Type").Get());
        if (!GetEntry(pCopy, "Type").IsNull() && !IsName(pType.Get(), "Pattern")) {
            if (!pType.IsNull() && pType->IsName())
                ReportTypeOfAnotherName(pType->GetName(), "Pattern");
            else
                ReportValueOfAnotherKind("Type", pType.IsNull() ? "null" : TypeText(pType.Get()));
            pCopy->AddEntry("Type", CObjectPtr(new CNameObject("Pattern")));
        }
    }
    // A form's FormType of another value (a damaged file's lost 1) says nothing viewers read:
    // the copy says 1, reported as the analysis names it.
    // So does one that names an object the copy left out (a damaged reference naming an action
    // the level removes): the copy's entry names the null object.
    if (pRole == FormKeys) {
        CObjectPtr pFormType = DirectValue(GetEntry(pCopy, "FormType").Get());
        if (!GetEntry(pCopy, "FormType").IsNull() && (pFormType.IsNull() || pFormType->GetType() == 0)) {
            CObjectPtr pGiven = DirectValue(GetEntry(pDictionary, "FormType").Get());
            ReportValueOfAnotherKind("FormType", pGiven.IsNull() ? "null" : ValueKindName(pGiven.Get()));
            pCopy->AddEntry("FormType", CObjectPtr(new CIntegerObject(1)));
        } else if (!pFormType.IsNull() && pFormType->GetType() != 0 &&
                   !(IsNumber(pFormType.Get()) && pFormType->GetRealValue() == 1)) {
            if (pFormType->IsInteger()) {
                BSE::CError text(MSG::kValueOfTheKeyIsButMustBe_80410607, "key", "FormType");
                text.Add("v1", std::to_string(pFormType->GetIntegerValue()).c_str());
                text.Add("v2", "1");
                AddConversionEvent(2, 1, ErrorMessage(&text));
            } else {
                ReportValueOfAnotherKind("FormType", ValueKindName(pFormType.Get()));
            }
            pCopy->AddEntry("FormType", CObjectPtr(new CIntegerObject(1)));
        }
    }
    if (pRole == FunctionKeys)
        CompleteStitchingFunction(pCopy);
    else if (pRole == TilingPatternKeys)
        CompleteTilingPattern(this, pDictionary, pCopy);
    else if (pRole == ShadingKeys) {
        ScaleShading(this, pDictionary, pCopy);
        RemoveRejectedShadingEntries(this, pCopy);
    }
    else if (pRole == ShadingPatternKeys) {
        const double dScale = ShadingScale(DirectValue(GetEntry(pDictionary, "Shading").Get()).Get());
        if (dScale > 1)
            ScalePatternMatrix(dScale, pDictionary, pCopy);
    } else
        CompleteImageDictionary(this, pRole, pCopy);
    if (pRole == FormKeys || pRole == TilingPatternKeys || pRole == ShadingPatternKeys || pRole == ShadingKeys)
        RepairGeometryEntries(this, pRole, pCopy);
}

} // namespace PDF
