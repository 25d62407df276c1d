// Colorant resolution before the copy: the CMYK substitute when the input paints in DeviceCMYK
// without output intent, and, for PDF/A-2 and later, one Separation per colorant name (spot
// colorants of DeviceN spaces without one get a synthesised Separation) under valid UTF-8
// names.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/hash.h"
#include "base/messagecodes.h"
#include "colour/function.h"
#include "colour/pdfcolorspace.h"
#include "colour/devicen.h"
#include "colour/separation.h"
#include "converter/converter.h"
#include "converter/hooks/keytags.h"
#include "converter/reporting.h"
#include "pdf/document/document.h"
#include "pdf/objects/array.h"
#include "pdf/objects/dictionary.h"
#include "pdf/objects/filterfactory.h"
#include "pdf/objects/utilities.h"
#include "pdf/objects/values.h"
#include "streams/memorystream.h"
#include "validator/sharedchecks.h"

namespace PDF {

namespace {

bool IsProcessColorant(const std::string& name) {
    return name == "None" || name == "Cyan" || name == "Magenta" || name == "Yellow" || name == "Black";
}

CObjectPtr RealArray(std::initializer_list<double> values) {
    CObjectPtr p(new CArrayObject());
    for (double v : values)
        p->Add(CObjectPtr(new CRealObject(v)));
    return p;
}

// The byte of a tint-transform output; values outside [0, 1] are clamped first.
unsigned char SampleByte(double v) {
    if (!(v >= 0.0))
        v = 0.0;
    if (v > 1.0)
        v = 1.0;
    return static_cast<unsigned char>(std::floor(v * 255.0 + 0.5));
}

} // namespace

// A Separation for the colorant of a DeviceN space: a sampled function of 256 samples taken
// from the DeviceN's tint transform with the other colorants at 0.
CObjectPtr SynthesiseSeparation(CFile* pFile, CObject* pName, CObject* pAlternate, CFunction* pFunction, int nColorant,
                                int nColorants, int nOutputs) {
    std::vector<double> inputs(static_cast<size_t>(std::max(nColorants, pFunction->GetInputCount())), 0.0);
    std::vector<double> outputs(static_cast<size_t>(std::max(nOutputs, pFunction->GetOutputCount())), 0.0);
    std::vector<unsigned char> samples(static_cast<size_t>(256 * nOutputs));
    for (int t = 0; t < 256; ++t) {
        inputs[static_cast<size_t>(nColorant)] = t / 255.0;
        pFunction->Evaluate(inputs.data(), outputs.data());
        for (int j = 0; j < nOutputs; ++j)
            samples[static_cast<size_t>(t * nOutputs + j)] = SampleByte(outputs[static_cast<size_t>(j)]);
    }
    CObjectPtr pStream = pFile->CreateIndirectObject(0, 0, 3);
    if (pStream.IsNull())
        return pStream;
    CObjectPtr pValue(new CDictionaryObject());
    pValue->AddEntry("FunctionType", CObjectPtr(new CIntegerObject(0)));
    pValue->AddEntry("Domain", RealArray({0.0, 1.0}));
    CObjectPtr pRange(new CArrayObject());
    for (int j = 0; j < nOutputs; ++j) {
        pRange->Add(CObjectPtr(new CRealObject(0.0)));
        pRange->Add(CObjectPtr(new CRealObject(1.0)));
    }
    pValue->AddEntry("Range", pRange);
    pValue->AddEntry("BitsPerSample", CObjectPtr(new CIntegerObject(8)));
    CObjectPtr pSize(new CArrayObject());
    pSize->Add(CObjectPtr(new CIntegerObject(256)));
    pValue->AddEntry("Size", pSize);
    pStream->SetValueObject(pValue);
    BSE::CObjectPtr<BSE::CMemoryStream> pData(new BSE::CMemoryStream(samples.data(), samples.size()));
    pStream->Encode(pData.Get(), "FlateDecode", nullptr);
    CObjectPtr pArray = pFile->CreateIndirectObject(0, 0, 3);
    if (pArray.IsNull())
        return pArray;
    CObjectPtr pSeparation(new CArrayObject());
    pSeparation->Add(CObjectPtr(new CNameObject("Separation")));
    pSeparation->Add(CObjectPtr(pName));
    pSeparation->Add(CObjectPtr(pAlternate));
    pSeparation->Add(pStream);
    pArray->SetValueObject(pSeparation);
    return pArray;
}

CObjectPtr CConverter::GenerateColorantName(CObject* pSeparation) {
    // The identification text of the referring indirect object when there is one.
    CObject* pIdentified = !m_referringObject.IsNull() ? m_referringObject.Get() : pSeparation;
    char szText[128];
    if (pIdentified == nullptr)
        return CObjectPtr();
    if (!GetColorSpaceKey(pIdentified, szText, sizeof szText))
        std::snprintf(szText, sizeof szText, "S_unidentified_%d", ++m_nUnidentifiedColorants);
    unsigned char digest[BSE::CHashMD5::eDigestSize];
    if (!BSE::CHashMD5().Compute(szText, std::strlen(szText), digest))
        return CObjectPtr();
    char szName[2 * BSE::CHashMD5::eDigestSize + 1];
    if (!EncodeHex(digest, sizeof digest, szName, sizeof szName))
        return CObjectPtr();
    return CObjectPtr(new CNameObject(szName));
}

namespace {

// The number of outputs a tint transform of the Separation or DeviceN array needs (the
// components of its alternate space), or -1 where that is not known.
int TintOutputs(CObject* pArray) {
    CObjectPtr pAlternate = pArray->GetSize() > 2 ? DirectValue((*pArray)[2].Get()) : CObjectPtr();
    const int nComponents = pAlternate.IsNull() ? 0 : GetColorSpaceComponents(pAlternate.Get());
    return nComponents > 0 ? nComponents : -1;
}

// A function of one input that gives the black of DeviceGray.
CObjectPtr BlackFunction() {
    CObjectPtr pBlack(new CArrayObject());
    pBlack->Add(CObjectPtr(new CIntegerObject(0)));
    CObjectPtr pFunction(new CDictionaryObject());
    pFunction->AddEntry("FunctionType", CObjectPtr(new CIntegerObject(2)));
    pFunction->AddEntry("Domain", RealArray({0.0, 1.0}));
    pFunction->AddEntry("C0", pBlack);
    pFunction->AddEntry("C1", pBlack);
    pFunction->AddEntry("N", CObjectPtr(new CIntegerObject(1)));
    return pFunction;
}

// Whether the analysis accepts the tint transform of the Separation or DeviceN array of nInputs
// colorants.
bool IsAcceptedTintTransform(CObject* pArray, int nInputs) {
    return pArray->GetSize() > 3 && IsAcceptedFunction((*pArray)[3].Get(), nInputs, TintOutputs(pArray));
}

} // namespace

int TintInputs(const CObjectPtr& pArray) {
    if (pArray.IsNull() || !pArray->IsArray() || pArray->GetSize() < 1)
        return 0;
    if (IsName(DirectValue((*pArray)[0].Get()).Get(), "Separation"))
        return 1;
    if (pArray->GetSize() < 2)
        return 0;
    CObjectPtr pNames = DirectValue((*pArray)[1].Get());
    const bool bDeviceN = IsName(DirectValue((*pArray)[0].Get()).Get(), "DeviceN");
    const int n = bDeviceN && !pNames.IsNull() && pNames->IsArray() ? pNames->GetSize() : 0;
    return n < CFunction::kMaxPairs ? n : 0;
}

// Whether a Separation's tint transform is a function viewers can evaluate for it as the
// analysis accepts it: one input, as many outputs as its alternate space has components (where
// that is known), the entries of its type.
bool HasUsableTintTransform(CObject* pSeparation) {
    CObjectPtr pArray = DirectValue(pSeparation);
    if (pArray.IsNull() || !pArray->IsArray() || pArray->GetSize() < 4 ||
        !IsName(DirectValue((*pArray)[0].Get()).Get(), "Separation"))
        return true;
    return IsAcceptedTintTransform(pArray.Get(), 1);
}

CObjectPtr CConverter::SeparationOverItsReadAlternate(CObject* pSeparation, bool bReport) {
    CObjectPtr pArray = DirectValue(pSeparation);
    if (pArray.IsNull() || !pArray->IsArray() || pArray->GetSize() < 3 || GetInput() == nullptr ||
        !IsName(DirectValue((*pArray)[0].Get()).Get(), "Separation") ||
        IsNameOneOf(DirectValue((*pArray)[1].Get()).Get(), {"All", "None"}) || (*pArray)[2].IsNull() ||
        CreateColorSpace(GetInput(), (*pArray)[2].Get()) != nullptr)
        return CObjectPtr(pSeparation);
    const std::unique_ptr<CFunction> pTint(pArray->GetSize() > 3 ? CFunction::Create((*pArray)[3].Get()) : nullptr);
    static const char* const kDevices[3] = {"DeviceGray", "DeviceRGB", "DeviceCMYK"};
    const int nFamily = pTint != nullptr ? DeviceFamilyOf(pTint->GetOutputCount()) : -1;
    if (nFamily < 0)
        return CObjectPtr();
    const char* szAlternate = kDevices[nFamily];
    CObjectPtr pRepaired(new CArrayObject());
    for (int i = 0; i < pArray->GetSize(); ++i)
        pRepaired->Add(i == 2 ? CObjectPtr(new CNameObject(szAlternate)) : (*pArray)[i]);
    if (bReport) {
        const BSE::CError text(MSG::kColorSpaceIsInvalid);
        AddConversionEvent(2, 1, ErrorMessage(&text));
    }
    return pRepaired;
}

CObjectPtr CConverter::ColorantSeparation(CObject* pSeparation, bool bReport) {
    CObjectPtr pRepaired = SeparationOverItsReadAlternate(pSeparation, bReport);
    if (!pRepaired.IsNull() && ColorSpaceFault(pRepaired.Get()) == 0)
        return pRepaired;
    if (bReport) {
        const BSE::CError text(MSG::kColorSpaceIsInvalid);
        AddConversionEvent(2, 1, ErrorMessage(&text));
    }
    return CObjectPtr();
}

bool CConverter::HasRejectedTintTransform(CObject* pSpace) {
    // The space is looked at through the bases of Indexed and Pattern spaces (a Pattern space of
    // an Indexed base) and the alternates of Separation and DeviceN spaces (a damaged file's
    // DeviceN alternate): viewers read none of them where one of the spaces they lead to is one
    // they cannot read. (A few steps: a chain that leads back to a space is a fault of its own,
    // ColorSpaceFault.)
    CObjectPtr pArray = DirectValue(pSpace);
    for (int nStep = 0; nStep < 8 && !pArray.IsNull() && pArray->IsArray() && pArray->GetSize() > 0; ++nStep) {
        if (pArray->GetSize() > 1 && IsNameOneOf(DirectValue((*pArray)[0].Get()).Get(), {"Indexed", "I", "Pattern"})) {
            pArray = DirectValue((*pArray)[1].Get());
            continue;
        }
        if (TintInputs(pArray) <= 0)
            return false;
        if (IsRejectedTintTransformOf(pArray))
            return true;
        pArray = pArray->GetSize() > 2 ? DirectValue((*pArray)[2].Get()) : CObjectPtr();
    }
    return false;
}

bool CConverter::IsRejectedTintTransformOf(const CObjectPtr& pArray) {
    const int nInputs = TintInputs(pArray);
    if (nInputs <= 0)
        return false;
    // A tint transform given as an object is judged once for its counts: content sets its space
    // again and again.
    CObject* pTint = pArray->GetSize() > 3 ? (*pArray)[3].Get() : nullptr;
    const int64_t nKey = pTint != nullptr && pTint->IsIndirect()
                             ? (int64_t(pTint->GetObjNumber()) << 12) | (nInputs << 6) | (TintOutputs(pArray.Get()) + 1)
                             : -1;
    if (nKey >= 0)
        if (auto it = m_tintTransformsJudged.find(nKey); it != m_tintTransformsJudged.end())
            return !it->second;
    const bool bAccepted = IsAcceptedTintTransform(pArray.Get(), nInputs);
    if (nKey >= 0)
        m_tintTransformsJudged.emplace(nKey, bAccepted);
    return !bAccepted;
}

// Whether an ICC profile stream's N is lost, of another kind or a count of no device family
// (0, 2, 5): poppler, Ghostscript and pdf.js read no space from such a stream, whatever its
// profile holds (MuPDF alone takes the profile's count), and paint nothing in it. (A real
// of such a count, 3.0, is read by all but poppler.)
bool HasProfileStreamOfNoCount(CObject* pProfile) {
    if (pProfile == nullptr || !pProfile->IsStream())
        return false;
    CObjectPtr pN = DirectValue(GetEntry(pProfile, "N").Get());
    if (pN.IsNull() || (pN->GetType() != eInteger && pN->GetType() != eReal))
        return true;
    const double dN = pN->GetRealValue();
    return !(dN == 1.0 || dN == 3.0 || dN == 4.0);
}

// Whether a colour space (or the base of its Indexed space) is an ICC-based space whose profile
// is none or no stream (a name, a dictionary, an object the file lost) with neither N nor
// Alternate, or a stream whose N is no count (HasProfileStreamOfNoCount): a space of no
// components that viewers cannot read.
bool HasProfileOfNoComponents(CObject* pSpace) {
    CObjectPtr pArray = DirectValue(pSpace);
    if (!pArray.IsNull() && pArray->IsArray() && pArray->GetSize() > 1 &&
        IsNameOneOf(DirectValue((*pArray)[0].Get()).Get(), {"Indexed", "I"}))
        pArray = DirectValue((*pArray)[1].Get());
    if (pArray.IsNull() || !pArray->IsArray() || pArray->GetSize() < 1 ||
        !IsNameOneOf(DirectValue((*pArray)[0].Get()).Get(), {"ICCBased"}))
        return false;
    CObjectPtr pProfile = pArray->GetSize() > 1 ? (*pArray)[1] : CObjectPtr();
    if (!pProfile.IsNull() && pProfile->IsStream())
        return HasProfileStreamOfNoCount(pProfile.Get());
    CObjectPtr pDictionary = DirectValue(pProfile.Get());
    if (!pDictionary.IsNull() && pDictionary->IsStream())
        return HasProfileStreamOfNoCount(pDictionary.Get());
    CObjectPtr pN = DirectValue(GetEntry(pDictionary.Get(), "N").Get());
    const int nFamily = !pN.IsNull() && pN->GetType() == eInteger ? CConverter::DeviceFamilyOf(pN->GetIntegerValue()) : -1;
    return nFamily < 0 && DeviceFamilyOfName(DirectValue(GetEntry(pDictionary.Get(), "Alternate").Get()).Get()) < 0;
}

uint32_t CConverter::ColorSpaceFault(CObject* pSpace) {
    CObjectPtr pValue = DirectValue(pSpace);
    if (pValue.IsNull() || GetInput() == nullptr)
        return 0;
    CObjectPtr pDefinition(pSpace);
    if (pValue->IsName()) {
        if (DeviceFamilyOfName(pValue.Get()) >= 0 || IsName(pValue.Get(), "Pattern") || m_currentInputResources == nullptr)
            return 0;
        pDefinition = GetEntry(GetEntry(m_currentInputResources, "ColorSpace").Get(), pValue->GetName());
        CObjectPtr pResolved = DirectValue(pDefinition.Get());
        if (pResolved.IsNull() || (pResolved->IsName() && DeviceFamilyOfName(pResolved.Get()) >= 0))
            return 0;
    }
    return ColorSpaceFault(CreateColorSpace(GetInput(), pDefinition.Get()));
}

bool CConverter::IsUnusableDefaultSpace(CObject* pDefault, int nFamily) {
    if (pDefault == nullptr || GetInput() == nullptr)
        return false;
    // A name of no colour space family (a damaged one, a key of an object the file lost, the
    // name of another colour space resource) is one too: the entry's value is read as a space
    // of its own, never looked up among the resources, and none is made from it.
    CColorSpace* pSpace = CreateColorSpace(GetInput(), pDefault);
    CObjectPtr pValue = DirectValue(pDefault);
    if (pSpace == nullptr && !pValue.IsNull() && pValue->IsName())
        return true;
    // (So is one whose tint transform cannot be evaluated: poppler and MuPDF paint in the device
    // space, where the copy's space would paint the black of its stand-in.)
    if (ColorSpaceFault(pDefault) != 0 || HasRejectedTintTransform(pDefault))
        return true;
    const int nComponents = pSpace != nullptr ? pSpace->GetComponentCount() : 0;
    return nComponents > 0 && nFamily >= 0 && DeviceFamilyOf(nComponents) != nFamily;
}

bool CConverter::IsDefaultSpaceNotKept(CObject* pDefault) {
    if (pDefault == nullptr || GetInput() == nullptr)
        return false;
    CColorSpace* pSpace = CreateColorSpace(GetInput(), pDefault);
    const uint32_t nFault = DeviceNKeptFault(pSpace);
    if (nFault == 0)
        return false;
    ReportDeviceNNotKept(pSpace, nFault, 1);
    return true;
}

bool CConverter::HasNoComponents(CColorSpace* pSpace) {
    if (pSpace == nullptr)
        return false;
    // A space other than a pattern space of no components; so is an ICC-based space whose
    // profile is no stream and whose N is no count and Alternate no device space (a damaged
    // stream that kept only its dictionary, "/N 30"): the colour layer counts the N's
    // components, but no viewer reads a space from it, and the copy can neither keep the
    // dictionary as a profile nor stand a device profile in. (A profile named through a chain of
    // references is the stream at its end: the copy takes it.)
    auto noComponents = [](CColorSpace* p) {
        if (p == nullptr || p->GetFamily() == DOC::eFamilyPattern)
            return false;
        if (p->GetComponentCount() <= 0)
            return true;
        if (p->GetFamily() != DOC::eFamilyICCBased)
            return false;
        CObjectPtr pArray = DirectValue(p->GetObject());
        CObjectPtr pProfile = pArray.IsNull() || !pArray->IsArray() ? CObjectPtr()
                                                                     : DirectValue(GetElement(pArray.Get(), 1).Get());
        return !pProfile.IsNull() && pProfile->GetType() == eDictionary && !pProfile->IsStream() &&
               HasProfileOfNoComponents(pArray.Get());
    };
    // (Also as an Indexed or Pattern space's base.)
    const int nFamily = pSpace->GetFamily();
    return noComponents(pSpace) ||
           ((nFamily == DOC::eFamilyIndexed || nFamily == DOC::eFamilyPattern) && noComponents(pSpace->GetBase()));
}

uint32_t CConverter::ColorSpaceFault(CColorSpace* pSpace) {
    CColorSpace* pAt = nullptr;
    const uint32_t nFault = ColorSpaceStructureFault(pSpace, &pAt);
    // A DeviceN space (also an Indexed or Pattern space's base) of a colorant that is no name
    // (a damaged file's number, string or dictionary) is one poppler and Ghostscript cannot
    // read: they paint nothing in it. (MuPDF paints through the alternate.)
    if (nFault == 0 && pSpace != nullptr) {
        CColorSpace* pDeviceN =
            pSpace->GetFamily() == DOC::eFamilyIndexed || pSpace->GetFamily() == DOC::eFamilyPattern ? pSpace->GetBase()
                                                                                                   : pSpace;
        if (pDeviceN != nullptr && pDeviceN->GetFamily() == DOC::eFamilyDeviceN &&
            RejectedColorantNameOf(pDeviceN->GetObject(), true) == MSG::kNameObjectMustBeUTF8)
            return MSG::kColorSpaceIsInvalid;
    }
    // So is a Separation space of the colorant All or None that the output intent does not cover
    // (IsEveryPlateUncovered), also as an Indexed or Pattern space's base, whose alternate is no
    // space (a damaged name, null): poppler and Ghostscript paint nothing in it, and the copy can
    // neither keep it nor paint it through its alternate.
    if (nFault == 0 && pSpace != nullptr && GetInput() != nullptr) {
        CColorSpace* pSeparation =
            pSpace->GetFamily() == DOC::eFamilyIndexed || pSpace->GetFamily() == DOC::eFamilyPattern
                ? pSpace->GetBase()
                : pSpace;
        if (pSeparation != nullptr && pSeparation->GetFamily() == DOC::eFamilySeparation &&
            IsEveryPlateUncovered(pSeparation->GetObject())) {
            CObjectPtr pAlternate = GetElement(DirectValue(pSeparation->GetObject()).Get(), 2);
            CColorSpace* pRead = DirectValue(pAlternate.Get()).IsNull()
                                     ? nullptr
                                     : CreateColorSpace(GetInput(), pAlternate.Get());
            if (pRead == nullptr || pRead->GetComponentCount() <= 0)
                return MSG::kColorSpaceIsInvalid;
        }
    }
    // So is one whose base or alternate has no components, or any ICC-based space on the way
    // whose profile the copy leaves out (a profile that cannot be read, with neither a usable N
    // nor Alternate): viewers paint nothing in it, as in such a space of its own.
    if (nFault == 0 && pSpace != nullptr) {
        CColorSpace* p = pSpace;
        for (int nSteps = 0; p != nullptr && nSteps < 32; ++nSteps) {
            const int nFamily = p->GetFamily();
            if (nFamily == DOC::eFamilyICCBased) {
                CObjectPtr pArray(p->GetObject());
                // (An array that ran on into stream data names its profile as any array does.)
                CObjectPtr pProfile = pArray.IsNull()                             ? CObjectPtr()
                                      : pArray->IsStream() && !pArray->IsArray() ? pArray
                                                                                  : GetElement(pArray.Get(), 1);
                if (IsProfileLeftOut(pProfile.Get()) || HasProfileStreamOfNoCount(pProfile.Get()))
                    return MSG::kColorSpaceIsInvalid;
            }
            // A Separation or DeviceN space whose alternate is neither a name nor an array (a
            // damaged reference naming a dictionary, a number, a profile's stream) is one poppler
            // and Ghostscript cannot read (MuPDF takes a stream as a profile), though the colour
            // layer takes the device space of its tint transform's outputs.
            // So is a Separation space whose colorant is an array or dictionary (a damaged
            // reference naming one). (One of a number or string the copy names by the digest of
            // the space: GenerateColorantName.)
            // And so is one whose alternate is an object the file lost or a name of no device
            // space (a damaged one), which none of them reads (they paint nothing in it).
            if (nFamily == DOC::eFamilySeparation || nFamily == DOC::eFamilyDeviceN) {
                CObjectPtr pAlternate = DirectValue(GetElement(p->GetObject(), 2).Get());
                if (!pAlternate.IsNull() && !pAlternate->IsName() && !pAlternate->IsArray())
                    return MSG::kColorSpaceIsInvalid;
                CObjectPtr pArray = DirectValue(p->GetObject());
                if (pAlternate.IsNull() && !pArray.IsNull() && pArray->IsArray() && pArray->GetSize() > 3)
                    return MSG::kColorSpaceIsInvalid;
                if (!pAlternate.IsNull() && pAlternate->IsName() && DeviceFamilyOfName(pAlternate.Get()) < 0)
                    return MSG::kColorSpaceIsInvalid;
                // So is one whose alternate is an array of no space (a family no viewer knows, a
                // damaged family name, none at all) or of a space of no components, also by a
                // reference: as with such a name, viewers paint nothing in it, while the colour
                // layer takes the device space of the tint transform's outputs for it. (The
                // colorants All and None are painted in DeviceCMYK, not through the alternate the
                // array names: one of no components, such as an ICC-based space of a profile the
                // file lost, is judged the same.)
                CObjectPtr pColorant = DirectValue(GetElement(p->GetObject(), 1).Get());
                if (!pAlternate.IsNull() && pAlternate->IsArray() && GetInput() != nullptr) {
                    CColorSpace* pNamedAlternate = CreateColorSpace(GetInput(), GetElement(p->GetObject(), 2).Get());
                    if (pNamedAlternate == nullptr || pNamedAlternate->GetComponentCount() <= 0)
                        return MSG::kColorSpaceIsInvalid;
                }
                if (nFamily == DOC::eFamilySeparation && !pColorant.IsNull() &&
                    (pColorant->IsArray() || pColorant->IsDictionary()))
                    return MSG::kColorSpaceIsInvalid;
            }
            // An Indexed space whose lookup is neither a string nor a stream (an array of
            // numbers, a name, none at all: a space of three elements that lost its hival, whose
            // lookup then stands where the hival belongs) is one poppler, MuPDF and Ghostscript
            // cannot read: they paint nothing in it, while the colour layer reads a lookup of
            // black entries. The copy wrote the array as it was.
            if (nFamily == DOC::eFamilyIndexed) {
                // (A reference answers for the object it names; a stream's value is its dictionary.)
                CObjectPtr pLookup = GetElement(p->GetObject(), 3);
                if (pLookup.IsNull() || (!pLookup->IsString() && !pLookup->IsStream()))
                    return MSG::kColorSpaceIsInvalid;
            }
            CColorSpace* pNext = nFamily == DOC::eFamilyIndexed || nFamily == DOC::eFamilyPattern ? p->GetBase()
                                 : nFamily == DOC::eFamilySeparation || nFamily == DOC::eFamilyDeviceN
                                     ? FollowedAlternate(p)
                                     : nullptr;
            if (pNext != nullptr && pNext->GetFamily() != DOC::eFamilyPattern && pNext->GetComponentCount() <= 0)
                return MSG::kColorSpaceIsInvalid;
            p = pNext;
        }
    }
    // (The copy repairs an ICC-based space whose profile is no stream from its N or Alternate,
    // and one whose profile's Alternate is the space from its N; ConvertColorSpaceArray. One of
    // neither as a Separation or DeviceN space's alternate is none it can repair; of the space
    // itself or an Indexed space's base, the image's copy reports it, HasProfileOfNoComponents.)
    if (pAt != nullptr && pAt->GetFamily() == DOC::eFamilyICCBased &&
        (nFault == MSG::kValueOfTheKeyMustBeOfType_80410603 || DeviceFamilyOf(pAt->GetComponentCount()) >= 0)) {
        const bool bOfBase = pAt == pSpace || (pSpace != nullptr && pAt == pSpace->GetBase());
        return !bOfBase && HasProfileOfNoComponents(pAt->GetObject()) ? MSG::kColorSpaceIsInvalid : 0;
    }
    return nFault;
}

bool CConverter::IsEveryPlateUncovered(CObject* pArray, bool* pbAll) {
    if (pbAll != nullptr)
        *pbAll = false;
    CObjectPtr pValue = DirectValue(pArray);
    if (pValue.IsNull() || !pValue->IsArray() ||
        !IsName(DirectValue(GetElement(pValue.Get(), 0).Get()).Get(), "Separation"))
        return false;
    CObjectPtr pColorant = DirectValue(GetElement(pValue.Get(), 1).Get());
    const bool bAll = IsName(pColorant.Get(), "All");
    if (!bAll && !IsName(pColorant.Get(), "None"))
        return false;
    if (pbAll != nullptr)
        *pbAll = bAll;
    return m_outputIntentColorSpace != nullptr && !IsDeviceFamilyCovered(2);
}

uint32_t CConverter::DeviceNKeptFault(CColorSpace* pSpace) {
    if (pSpace == nullptr)
        return 0;
    if (auto it = m_everyPlateStandIns.find(pSpace); it != m_everyPlateStandIns.end() && it->second == pSpace)
        return MSG::kDeviceSpecificColorSpaceWithoutAn;
    if (bool bAll = false; pSpace->GetFamily() == DOC::eFamilySeparation &&
                           IsEveryPlateUncovered(pSpace->GetObject(), &bAll) &&
                           (bAll || m_bNoneThroughAlternate))
        return MSG::kDeviceSpecificColorSpaceWithoutAn;
    if (pSpace->GetFamily() != DOC::eFamilyDeviceN)
        return 0;
    const int nMax = MaxDeviceNColorants(static_cast<int>(m_compliance.GetCode()));
    if (nMax > 0 && pSpace->GetComponentCount() > nMax)
        return MSG::kNumberOfColorantsExceedsMaximumOf;
    if (m_compliance.GetPart() >= 2 &&
        RejectedColorantNameOf(pSpace->GetObject(), true) == MSG::kDictionaryMustNotContainTheKey)
        return MSG::kDictionaryMustNotContainTheKey;
    return 0;
}

void CConverter::ReportDeviceNNotKept(CColorSpace* pSpace, uint32_t nFault, int32_t nCategory) {
    if (nFault == MSG::kNumberOfColorantsExceedsMaximumOf) {
        BSE::CError text(MSG::kNumberOfColorantsExceedsMaximumOf);
        text.Add("n", pSpace->GetComponentCount());
        text.Add("nmax", MaxDeviceNColorants(static_cast<int>(m_compliance.GetCode())));
        AddConversionEvent(nCategory, 1, ErrorMessage(&text));
        return;
    }
    if (nFault == MSG::kDeviceSpecificColorSpaceWithoutAn) {
        const BSE::CError text(MSG::kDeviceSpecificColorSpaceWithoutAn, "cs", "DeviceCMYK");
        AddConversionEvent(nCategory, 1, ErrorMessage(&text));
        return;
    }
    // (The colorant the analysis rejects by its name: All.)
    const BSE::CError text(MSG::kDictionaryMustNotContainTheKey, "key", "All");
    AddConversionEvent(nCategory, 1, ErrorMessage(&text));
}

CDeviceNColorSpace* CConverter::BaseThroughAlternate(CColorSpace* pSpace) {
    if (pSpace == nullptr || (pSpace->GetFamily() != DOC::eFamilyIndexed && pSpace->GetFamily() != DOC::eFamilyPattern))
        return nullptr;
    return PaintedThroughAlternate(pSpace->GetBase());
}

CDeviceNColorSpace* CConverter::PaintedThroughAlternate(CColorSpace* pSpace) {
    if (DeviceNKeptFault(pSpace) == 0)
        return nullptr;
    if (pSpace->GetFamily() == DOC::eFamilySeparation) {
        // (The colour layer paints All as the black of DeviceCMYK: the stand-in reads the
        // array's own alternate and tint transform.)
        if (auto it = m_everyPlateStandIns.find(pSpace); it != m_everyPlateStandIns.end())
            return it->second;
        CDeviceNColorSpace* pStandIn = nullptr;
        CObjectPtr pArray = DirectValue(pSpace->GetObject());
        if (GetInput() != nullptr && !pArray.IsNull() && pArray->IsArray() && pArray->GetSize() >= 4) {
            CObjectPtr pNames(new CArrayObject());
            pNames->Add(DirectValue((*pArray)[1].Get()));
            CObjectPtr pDeviceN(new CArrayObject());
            pDeviceN->Add(CObjectPtr(new CNameObject("DeviceN")));
            pDeviceN->Add(pNames);
            pDeviceN->Add((*pArray)[2]);
            pDeviceN->Add((*pArray)[3]);
            pStandIn = new CDeviceNColorSpace(GetInput(), pDeviceN.Get());
            GetInput()->AddCreatedColorSpace(pStandIn);
            if (pStandIn->GetFunction() == nullptr || FollowedAlternate(pStandIn) == nullptr)
                pStandIn = nullptr;
        }
        m_everyPlateStandIns.emplace(pSpace, pStandIn);
        if (pStandIn != nullptr)
            m_everyPlateStandIns.emplace(pStandIn, pStandIn);
        return pStandIn;
    }
    auto* pDeviceN = dynamic_cast<CDeviceNColorSpace*>(pSpace);
    if (pDeviceN == nullptr || pDeviceN->GetFunction() == nullptr || FollowedAlternate(pDeviceN) == nullptr)
        return nullptr;
    return pDeviceN;
}

CObjectPtr CConverter::RejectedTintTransformStandIn(CObject* pSpace) {
    CObjectPtr pArray = DirectValue(pSpace);
    const int nInputs = TintInputs(pArray);
    if (nInputs <= 0 || IsAcceptedTintTransform(pArray.Get(), nInputs))
        return CObjectPtr();
    // A calculator function that takes the tints and gives the black of DeviceGray.
    std::string program = "{";
    for (int i = 0; i < nInputs; ++i)
        program += "pop ";
    program += "0}";
    CObjectPtr pStream = GetOutputFile()->CreateIndirectObject(0, 0, 3);
    if (pStream.IsNull())
        return pStream;
    auto unitPairs = [](int n) {
        CObjectPtr p(new CArrayObject());
        for (int i = 0; i < n; ++i) {
            p->Add(CObjectPtr(new CIntegerObject(0)));
            p->Add(CObjectPtr(new CIntegerObject(1)));
        }
        return p;
    };
    CObjectPtr pValue(new CDictionaryObject());
    pValue->AddEntry("FunctionType", CObjectPtr(new CIntegerObject(4)));
    pValue->AddEntry("Domain", unitPairs(nInputs));
    pValue->AddEntry("Range", unitPairs(1));
    pStream->SetValueObject(pValue);
    BSE::CObjectPtr<BSE::CMemoryStream> pData(new BSE::CMemoryStream(program.data(), program.size()));
    pStream->Encode(pData.Get(), nullptr, nullptr);
    const BSE::CError text(MSG::kFunctionIsInvalid);
    AddConversionEvent(2, 1, ErrorMessage(&text));
    return pStream;
}

void CConverter::ResolveColorants() {
    CDocument* pInput = GetInput();
    if (pInput == nullptr)
        return;
    // Step A: painting in DeviceCMYK without an output intent asks for the CMYK substitute.
    if (m_outputIntentColorSpace == nullptr) {
        for (int i = 0; i < pInput->GetCreatedColorSpaceCount(); ++i) {
            CColorSpace* pSpace = pInput->GetCreatedColorSpace(i);
            if (pSpace != nullptr && pSpace->IsChecked() && pSpace->GetFamily() == DOC::eFamilyDeviceCMYK) {
                GetSubstituteColorSpace(2);
                break;
            }
        }
    }
    if (m_compliance.GetPart() < 2)
        return;
    CObjectPtr pColorants = pInput->GetColorants();
    if (pColorants.IsNull() || !pColorants->IsDictionary()) {
        pColorants = new CDictionaryObject();
        pInput->SetColorants(pColorants);
    }
    // A Separation whose tint transform cannot be evaluated defines no colorant (where it is a
    // colorant of a DeviceN space, it is left out); nor does one the copy writes none for
    // (ColorantSeparation: one over an alternate that is no space and outputs of no device
    // space's count, say), so that a DeviceN space naming the colorant gets one of its own.
    auto isUsable = [this](CObject* pSeparation) {
        return HasUsableTintTransform(pSeparation) && !ColorantSeparation(pSeparation, false).IsNull();
    };
    std::vector<std::string> unusable;
    for (int nPos = pColorants->GetBegin(); nPos != pColorants->GetEnd(); nPos = pColorants->GetNext(nPos))
        if (const char* szKey = pColorants->GetKey(nPos); szKey != nullptr && !isUsable(pColorants->GetValue(nPos).Get()))
            unusable.emplace_back(szKey);
    for (const std::string& name : unusable)
        pColorants->DeleteEntry(name.c_str());
    // B1: the first Separation of each name defines it.
    const int nSpaces = pInput->GetCreatedColorSpaceCount();
    for (int i = 0; i < nSpaces; ++i) {
        auto* pSeparation = dynamic_cast<CSeparationColorSpace*>(pInput->GetCreatedColorSpace(i));
        if (pSeparation == nullptr)
            continue;
        CObjectPtr pArray = DirectValue(pSeparation->GetObject());
        const char* szName = pSeparation->GetComponentName(0);
        if (pArray.IsNull() || !pArray->IsArray() || pArray->GetSize() != 4 || szName == nullptr)
            continue;
        if (!isUsable(pArray.Get()))
            continue;
        if (GetEntry(pColorants.Get(), szName).IsNull())
            pColorants->AddEntry(szName, CObjectPtr(pSeparation->GetObject()));
    }
    // B2: spot colorants of DeviceN spaces without a Separation.
    for (int i = 0; i < nSpaces; ++i) {
        CColorSpace* pSpace = pInput->GetCreatedColorSpace(i);
        if (pSpace == nullptr || pSpace->GetFamily() != DOC::eFamilyDeviceN)
            continue;
        CObjectPtr pArray = DirectValue(pSpace->GetObject());
        if (pArray.IsNull() || !pArray->IsArray() || pArray->GetSize() < 2)
            continue;
        CObjectPtr pNames = DirectValue((*pArray)[1].Get());
        const int k = !pNames.IsNull() && pNames->IsArray() ? pNames->GetSize() : 0;
        // Where the analysis rejects the tint transform, the copy paints the space in the black
        // of DeviceGray (RejectedTintTransformStandIn): so do its colorants. (So it does for an
        // array that lost its alternate and tint transform, which the copy writes with them.)
        const bool bStandIn = !IsAcceptedTintTransform(pArray.Get(), k);
        CObjectPtr pAlternateObject = bStandIn ? CObjectPtr(new CNameObject("DeviceGray")) : (*pArray)[2];
        std::unique_ptr<CFunction> pFunction;
        bool bTried = false;
        for (int c = 0; c < k; ++c) {
            CObjectPtr pName = DirectValue((*pNames)[c].Get());
            if (pName.IsNull() || !pName->IsName())
                continue;
            const std::string name(pName->GetName());
            // (A space of a colorant the analysis rejects by its name is painted through its
            // alternate: that colorant is none.)
            if (IsProcessColorant(name) || RejectedColorantName(pName.Get(), false) != 0 ||
                !GetEntry(pColorants.Get(), name.c_str()).IsNull())
                continue;
            CColorSpace* pAlternate = pSpace->GetAlternate();
            const int m = bStandIn ? 1 : pAlternate != nullptr ? pAlternate->GetComponentCount() : 0;
            if (m <= 0)
                continue;
            if (!bTried) {
                bTried = true;
                pFunction.reset(CFunction::Create(bStandIn ? BlackFunction().Get() : (*pArray)[3].Get()));
            }
            if (!pFunction || pFunction->GetOutputCount() < m)
                continue;
            CObjectPtr pSeparation = SynthesiseSeparation(GetInputFile(), (*pNames)[c].Get(), pAlternateObject.Get(),
                                                          pFunction.get(), c, k, m);
            if (pSeparation.IsNull())
                continue;
            CColorSpace* pCreated = CreateColorSpace(pInput, pSeparation.Get());
            pColorants->AddEntry(name.c_str(),
                                 pCreated != nullptr ? CObjectPtr(pCreated->GetObject()) : pSeparation);
        }
    }
    // B3: valid names, one entry each.
    CObjectPtr pValid(new CDictionaryObject());
    for (int nPos = pColorants->GetBegin(); nPos != pColorants->GetEnd(); nPos = pColorants->GetNext(nPos)) {
        const char* szKey = pColorants->GetKey(nPos);
        if (szKey == nullptr)
            continue;
        std::string repaired(szKey);
        std::string text;
        if (RepairNameText(szKey, text)) {
            repaired = text;
            ReportEvent(8, 0x04000000, MSG::kRenameColorantToValidUTF8, "name", ToUtf16(repaired.c_str()));
        }
        if (GetEntry(pValid.Get(), repaired.c_str()).IsNull())
            pValid->AddEntry(repaired.c_str(), pColorants->GetValue(nPos));
        else
            ReportEvent(8, 0x04000001, MSG::kUnifyMultipleIncompatibleColorants, "name", ToUtf16(repaired.c_str()));
    }
    pInput->SetColorants(pValid);
}

} // namespace PDF
