// DeviceN spaces the copy cannot keep (more colorants than the level accepts, a colorant the
// analysis rejects by its name) painted in their alternate space through their tint transform:
// an image's space becomes the alternate (its samples are mapped in ReencodeStreamCopy), an
// Indexed space on one gets a lookup of the alternate's colours, a shading's function becomes a
// sampled function of the shading's function composed with the tint transform.
#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/messagecodes.h"
#include "colour/devicen.h"
#include "colour/function.h"
#include "colour/separation.h"
#include "converter/converter.h"
#include "converter/hooks/keytags.h"
#include "converter/hooks/linemap.h"
#include "converter/reporting.h"
#include "images/filters/colorfilters.h"
#include "images/filters/imageformat.h"
#include "pdf/document/document.h"
#include "pdf/objects/array.h"
#include "pdf/objects/dictionary.h"
#include "pdf/objects/utilities.h"
#include "pdf/objects/values.h"
#include "streams/memorystream.h"
#include "validator/sharedchecks.h"

namespace PDF {

namespace {

constexpr int kMax = DOC::CColorValue::kMaxComponents;

// Samples per input of the sampled function that stands in for a shading's function: 1024 for
// one input (a step of the input's domain shows as a ramp of a thousandth of it), 65 x 65 for two.
constexpr int kSamplesOneInput = 1024;
constexpr int kSamplesTwoInputs = 65;

CObjectPtr Pairs(const double* pPairs, int n) {
    CObjectPtr p(new CArrayObject());
    for (int i = 0; i < 2 * n; ++i)
        p->Add(CObjectPtr(new CRealObject(pPairs[i])));
    return p;
}

// The alternate's range pairs, [0 1] for those it does not give.
std::vector<double> AlternateRange(CColorSpace* pAlternate) {
    const int m = pAlternate->GetComponentCount();
    std::vector<double> range(static_cast<size_t>(2 * m));
    const double* pRange = pAlternate->GetRange();
    for (int j = 0; j < m; ++j) {
        const bool bGiven = pRange != nullptr && std::isfinite(pRange[2 * j]) && std::isfinite(pRange[2 * j + 1]) &&
                            pRange[2 * j] < pRange[2 * j + 1];
        range[static_cast<size_t>(2 * j)] = bGiven ? pRange[2 * j] : 0.0;
        range[static_cast<size_t>(2 * j + 1)] = bGiven ? pRange[2 * j + 1] : 1.0;
    }
    return range;
}

// The dictionary of a sampled function of nIn inputs (1 or 2) over the domain pairs given, and
// its samples in bytes: 16 bits a value over the range pairs, each sample the colour that
// evaluate gives for its inputs (the first input varies fastest).
template <typename Evaluate>
CObjectPtr SampledFunction(const double* pDomain, int nIn, const std::vector<double>& range,
                           std::vector<unsigned char>& bytes, Evaluate evaluate) {
    const int m = static_cast<int>(range.size() / 2);
    const int nSize = nIn == 1 ? kSamplesOneInput : kSamplesTwoInputs;
    const size_t nSamples = nIn == 1 ? static_cast<size_t>(nSize) : static_cast<size_t>(nSize) * nSize;
    bytes.clear();
    bytes.reserve(nSamples * static_cast<size_t>(m) * 2);
    double in[2] = {0, 0};
    for (size_t k = 0; k < nSamples; ++k) {
        const size_t k0 = k % static_cast<size_t>(nSize), k1 = k / static_cast<size_t>(nSize);
        in[0] = pDomain[0] + (pDomain[1] - pDomain[0]) * static_cast<double>(k0) / (nSize - 1);
        if (nIn > 1)
            in[1] = pDomain[2] + (pDomain[3] - pDomain[2]) * static_cast<double>(k1) / (nSize - 1);
        DOC::CColorValue colour;
        evaluate(in, colour);
        for (int j = 0; j < m; ++j) {
            const double lo = range[static_cast<size_t>(2 * j)], hi = range[static_cast<size_t>(2 * j + 1)];
            const double t = std::clamp((colour.m_aComponents[j] - lo) / (hi - lo), 0.0, 1.0);
            const unsigned v = static_cast<unsigned>(std::lround(t * 65535.0));
            bytes.push_back(static_cast<unsigned char>(v >> 8));
            bytes.push_back(static_cast<unsigned char>(v & 0xFF));
        }
    }
    CObjectPtr pDictionary(new CDictionaryObject());
    pDictionary->AddEntry("FunctionType", CObjectPtr(new CIntegerObject(0)));
    pDictionary->AddEntry("Domain", Pairs(pDomain, nIn));
    pDictionary->AddEntry("Range", Pairs(range.data(), m));
    CObjectPtr pSize(new CArrayObject());
    for (int i = 0; i < nIn; ++i)
        pSize->Add(CObjectPtr(new CIntegerObject(nSize)));
    pDictionary->AddEntry("Size", pSize);
    pDictionary->AddEntry("BitsPerSample", CObjectPtr(new CIntegerObject(16)));
    return pDictionary;
}

} // namespace

CObjectPtr CConverter::NewFlateStream(const CObjectPtr& pDictionary, const std::vector<unsigned char>& bytes) {
    CObjectPtr pStream = GetOutputFile()->CreateIndirectObject(0, 0, 3);
    if (pStream.IsNull())
        return pStream;
    pStream->SetValueObject(pDictionary);
    BSE::CObjectPtr<BSE::CMemoryStream> pData(new BSE::CMemoryStream(bytes.data(), bytes.size()));
    if (!pStream->Encode(pData.Get(), "FlateDecode", nullptr))
        return CObjectPtr();
    if (GetFlush())
        pStream->Flush();
    return pStream;
}

BSE::CObjectPtr<IByteStream> CConverter::TintMappedSamples(CDeviceNColorSpace* pThrough, IByteStream* pSamples,
                                                         CObject* pDecode, int nBits, int nWidth, int nHeight) {
    const int n = pThrough->GetComponentCount();
    // The Decode pairs of the image where it gives one for each colorant, else [0 1].
    std::vector<double> decode(static_cast<size_t>(2 * n));
    CObjectPtr pPairs = DirectValue(pDecode);
    const bool bDecode = !pPairs.IsNull() && pPairs->IsArray() && pPairs->GetSize() == 2 * n;
    for (int i = 0; i < 2 * n; ++i) {
        CObjectPtr v = bDecode ? DirectValue((*pPairs)[i].Get()) : CObjectPtr();
        decode[static_cast<size_t>(i)] = !v.IsNull() && (v->IsInteger() || v->IsReal()) ? v->GetRealValue() : i % 2;
    }
    BSE::CObjectPtr<IImageStream> pEight(pSamples);
    if (nBits != 8) {
        SImageFormat format;
        format.m_pColorSpace = pThrough;
        format.m_iBitsPerComponent = nBits;
        format.m_iWidth = nWidth;
        format.m_iHeight = nHeight;
        pEight = new CConvertTo8BPCFilter(pSamples, &format);
        if (!pEight->IsValid())
            return BSE::CObjectPtr<IByteStream>();
    }
    // (8-bit samples, whole lines of pixels, through the tint transform into 8-bit samples of the
    // alternate: the tints read through the Decode pairs, the alternate's components written
    // over its range.)
    const int m = pThrough->GetAlternate()->GetComponentCount();
    CFunction* pFunction = pThrough->GetFunction();
    BSE::CObjectPtr<IImageStream> pMapped(new CLineMapFilter(
        pEight.Get(), ImageLineLength(nWidth, n, 8), ImageLineLength(nWidth, m, 8), nHeight,
        [pFunction, n, m, nWidth, decode = std::move(decode), encode = AlternateRange(pThrough->GetAlternate())](
            const unsigned char* pIn, unsigned char* pOut) {
            EvaluateTintSamples(pFunction, pIn, n, decode.data(), pOut, m, encode.data(), static_cast<size_t>(nWidth));
        }));
    if (!pMapped->IsValid())
        return BSE::CObjectPtr<IByteStream>();
    return pMapped;
}

CDeviceNColorSpace* CConverter::ImageOrShadingThroughAlternate(CObject* pSpace, bool* pbIndexed, uint32_t* pnFault,
                                                               CColorSpace** ppRead) {
    if (pbIndexed != nullptr)
        *pbIndexed = false;
    if (pnFault != nullptr)
        *pnFault = 0;
    if (ppRead != nullptr)
        *ppRead = nullptr;
    CObjectPtr pValue = DirectValue(pSpace);
    if (pValue.IsNull() || GetInput() == nullptr)
        return nullptr;
    CObjectPtr pDefinition(pSpace);
    if (pValue->IsName()) {
        if (m_currentInputResources == nullptr)
            return nullptr;
        pDefinition = GetEntry(GetEntry(m_currentInputResources, "ColorSpace").Get(), pValue->GetName());
        if (DirectValue(pDefinition.Get()).IsNull())
            return nullptr;
    } else if (!pValue->IsArray()) {
        return nullptr;
    }
    CColorSpace* pCreated = CreateColorSpace(GetInput(), pDefinition.Get());
    if (pCreated != nullptr && pCreated->GetFamily() == DOC::eFamilyIndexed) {
        pCreated = pCreated->GetBase();
        if (pbIndexed != nullptr)
            *pbIndexed = true;
    }
    const uint32_t nFault = DeviceNKeptFault(pCreated);
    if (pnFault != nullptr)
        *pnFault = nFault;
    if (ppRead != nullptr)
        *ppRead = pCreated;
    return nFault != 0 ? PaintedThroughAlternate(pCreated) : nullptr;
}

bool CConverter::ReportDeviceNLeftOut(CObject* pSpace, bool bImage, bool bMesh) {
    bool bIndexed = false;
    uint32_t nFault = 0;
    CColorSpace* pRead = nullptr;
    CDeviceNColorSpace* pThrough = ImageOrShadingThroughAlternate(pSpace, &bIndexed, &nFault, &pRead);
    if (nFault == 0)
        return false;
    // (What the copy converts: an image's space, an Indexed one on it, and the function of a
    // shading given by a space of its own, not a resource's name. A mesh without function
    // gives the colorants' tints in its data, which the copy does not write anew.)
    const bool bName = DirectValue(pSpace)->IsName();
    if (pThrough != nullptr && (bImage || (!bIndexed && !bMesh && !bName)))
        return false;
    // (A fault is found on a space read.)
    ReportDeviceNNotKept(pRead, nFault, 2);
    return true;
}

CObjectPtr CConverter::ConvertImageSpaceThroughAlternate(CObject* pSpace) {
    bool bIndexed = false;
    uint32_t nFault = 0;
    CDeviceNColorSpace* pThrough = ImageOrShadingThroughAlternate(pSpace, &bIndexed, &nFault);
    if (pThrough == nullptr)
        return CObjectPtr();
    CObjectPtr pAlternate = TraverseEntry("ColorSpace", pThrough->GetAlternate()->GetObject());
    if (pAlternate.IsNull())
        return CObjectPtr();
    if (!bIndexed) {
        ReportDeviceNNotKept(pThrough, nFault, 1);
        return pAlternate;
    }
    // An Indexed space keeps its samples and hival: its lookup's entries go through the tint
    // transform.
    CObjectPtr pArray = DirectValue(pSpace);
    if (pArray->IsName())
        pArray = DirectValue(GetEntry(GetEntry(m_currentInputResources, "ColorSpace").Get(), pArray->GetName()).Get());
    CColorSpace* pIndexed = CreateColorSpace(GetInput(), pArray.Get());
    CObjectPtr pHival = pArray.IsNull() || pArray->GetSize() < 4 ? CObjectPtr() : DirectValue((*pArray)[2].Get());
    size_t nLength = 0;
    const unsigned char* pTable = pIndexed != nullptr ? pIndexed->GetLookupBytes(nLength) : nullptr;
    // (A hival that is a number but no integer from 0 to 255 is written as the index read.)
    if (CObjectPtr pRepaired = RepairedHival(pArray.Get()); !pRepaired.IsNull())
        pHival = pRepaired;
    if (pHival.IsNull() || pHival->GetType() != eInteger || pHival->GetIntegerValue() < 0 ||
        pHival->GetIntegerValue() > 255 || pTable == nullptr)
        return CObjectPtr();
    const size_t nEntries = static_cast<size_t>(pHival->GetIntegerValue()) + 1;
    const int n = pThrough->GetComponentCount(), m = pThrough->GetAlternate()->GetComponentCount();
    std::vector<unsigned char> tints(nEntries * static_cast<size_t>(n), 0);
    std::copy(pTable, pTable + std::min(nLength, tints.size()), tints.begin());
    std::vector<unsigned char> colours(nEntries * static_cast<size_t>(m), 0);
    const std::vector<double> range = AlternateRange(pThrough->GetAlternate());
    EvaluateTintSamples(pThrough->GetFunction(), tints.data(), n, pThrough->GetRange(), colours.data(), m, range.data(),
                        nEntries);
    CObjectPtr pLookup = NewFlateStream(CObjectPtr(new CDictionaryObject()), colours);
    if (pLookup.IsNull())
        return CObjectPtr();
    ReportDeviceNNotKept(pThrough, nFault, 1);
    CObjectPtr pNew(new CArrayObject());
    pNew->Add(CObjectPtr(new CNameObject("Indexed")));
    pNew->Add(pAlternate);
    pNew->Add(CObjectPtr(new CIntegerObject(pHival->GetIntegerValue())));
    pNew->Add(pLookup);
    return pNew;
}

int CConverter::ConvertShadingEntryThroughAlternate(const std::string& key, CObject* pValue, CObject* pShading,
                                                    CObjectPtr& pResult) {
    if (key != "ColorSpace" && key != "Function" && key != "Background")
        return 0;
    CObjectPtr pSpace = GetEntry(pShading, "ColorSpace");
    bool bIndexed = false;
    uint32_t nFault = 0;
    CDeviceNColorSpace* pThrough = ImageOrShadingThroughAlternate(pSpace.Get(), &bIndexed, &nFault);
    if (pThrough == nullptr || bIndexed || DirectValue(pSpace.Get())->IsName() ||
        DirectValue(GetEntry(pShading, "Function").Get()).IsNull())
        return 0;
    CColorSpace* pAlternate = pThrough->GetAlternate();
    const int n = pThrough->GetComponentCount(), m = pAlternate->GetComponentCount();
    if (key == "ColorSpace") {
        pResult = TraverseEntry("ColorSpace", pAlternate->GetObject());
        if (pResult.IsNull())
            return 1;
        ReportDeviceNNotKept(pThrough, nFault, 1);
        return 2;
    }
    if (key == "Background") {
        CObjectPtr pColour = DirectValue(pValue);
        if (pColour.IsNull() || !pColour->IsArray() || pColour->GetSize() != n)
            return 1;
        double tints[kMax] = {};
        for (int i = 0; i < n; ++i) {
            CObjectPtr v = DirectValue((*pColour)[i].Get());
            tints[i] = !v.IsNull() && (v->IsInteger() || v->IsReal()) ? v->GetRealValue() : 0.0;
        }
        DOC::CColorValue colour;
        EvaluateTint(pThrough->GetFunction(), tints, n, colour, m);
        pResult = new CArrayObject();
        for (int j = 0; j < m; ++j)
            pResult->Add(CObjectPtr(new CRealObject(colour.m_aComponents[j])));
        return 2;
    }
    // The function: sampled over its domain, each sample its tints through the tint transform,
    // 16 bits a value over the alternate's range.
    std::unique_ptr<CFunction> pFunction(CFunction::Create(pValue));
    const int nIn = pFunction ? pFunction->GetInputCount() : 0;
    if (nIn != 1 && nIn != 2)
        return 1;
    // (Over the inputs the shading gives it: its Domain, [0 1] for each input where a shading
    // of a function has none, a mesh's range of t in its Decode; and within the function's own
    // domain, to which it clips its inputs. A function array's domain is unbounded: sampled over
    // it, the shading's part of it fell between two samples.)
    double domain[4] = {0, 1, 0, 1};
    CObjectPtr pType = DirectValue(GetEntry(pShading, "ShadingType").Get());
    const bool bMesh = !pType.IsNull() && pType->GetType() == eInteger && pType->GetIntegerValue() >= 4;
    CObjectPtr pGiven = DirectValue(GetEntry(pShading, bMesh ? "Decode" : "Domain").Get());
    const int nFrom = bMesh ? 4 : 0;
    for (int i = 0; i < nIn; ++i) {
        double lo = pFunction->GetDomainMin(i), hi = pFunction->GetDomainMax(i);
        bool bGiven = !bMesh && pGiven.IsNull();
        double dLow = 0.0, dHigh = 1.0;
        if (!pGiven.IsNull() && pGiven->IsArray() && pGiven->GetSize() >= nFrom + 2 * nIn) {
            CObjectPtr a = DirectValue((*pGiven)[nFrom + 2 * i].Get()), b = DirectValue((*pGiven)[nFrom + 2 * i + 1].Get());
            if (!a.IsNull() && !b.IsNull() && (a->IsInteger() || a->IsReal()) && (b->IsInteger() || b->IsReal())) {
                dLow = std::min(a->GetRealValue(), b->GetRealValue());
                dHigh = std::max(a->GetRealValue(), b->GetRealValue());
                bGiven = true;
            }
        }
        if (bGiven && std::max(lo, dLow) < std::min(hi, dHigh)) {
            lo = std::max(lo, dLow);
            hi = std::min(hi, dHigh);
        }
        if (std::isfinite(lo) && std::isfinite(hi) && lo < hi) {
            domain[2 * i] = lo;
            domain[2 * i + 1] = hi;
        }
    }
    std::vector<unsigned char> bytes;
    CObjectPtr pDictionary = SampledFunction(domain, nIn, AlternateRange(pAlternate), bytes,
                                             [&](const double* pIn, DOC::CColorValue& colour) {
                                                 double outputs[kMax] = {}, tints[kMax] = {};
                                                 pFunction->Evaluate(pIn, outputs);
                                                 for (int i = 0; i < n && i < pFunction->GetOutputCount(); ++i)
                                                     tints[i] = outputs[i];
                                                 EvaluateTint(pThrough->GetFunction(), tints, n, colour, m);
                                             });
    pResult = NewFlateStream(pDictionary, bytes);
    return pResult.IsNull() ? 1 : 2;
}

CObjectPtr CConverter::SeparationThroughItsAlternates(CObject* pSeparation) {
    CObjectPtr pArray = DirectValue(pSeparation);
    if (pArray.IsNull() || !pArray->IsArray() || pArray->GetSize() < 4 || GetInput() == nullptr ||
        IsNameOneOf(DirectValue((*pArray)[1].Get()).Get(), {"All", "None"}))
        return CObjectPtr();
    // The tint transforms of the Separation and of each alternate after it that is a Separation
    // or DeviceN space, up to the first that is none; each one the analysis accepts for its
    // counts. (A chain that leads back to a space, and one that ends in no space, are faults of
    // their own: ColorSpaceFault.)
    std::vector<std::unique_ptr<CFunction>> functions;
    std::vector<int> inputs;
    CObjectPtr pAt = pArray, pEnd;
    for (int nStep = 0; pEnd.IsNull(); ++nStep) {
        const int nInputs = TintInputs(pAt);
        if (nStep == 8 || nInputs <= 0 || IsRejectedTintTransformOf(pAt) ||
            (nStep > 0 && IsNameOneOf(DirectValue((*pAt)[1].Get()).Get(), {"All", "None"})))
            return CObjectPtr();
        functions.emplace_back(CFunction::Create((*pAt)[3].Get()));
        inputs.push_back(nInputs);
        if (!functions.back())
            return CObjectPtr();
        CObjectPtr pNext = DirectValue((*pAt)[2].Get());
        if (!pNext.IsNull() && pNext->IsArray() && pNext->GetSize() > 3 &&
            IsNameOneOf(DirectValue((*pNext)[0].Get()).Get(), {"Separation", "DeviceN"}))
            pAt = pNext;
        else
            pEnd = (*pAt)[2];
    }
    CColorSpace* pAlternate = functions.size() > 1 ? CreateColorSpace(GetInput(), pEnd.Get()) : nullptr;
    const int m = pAlternate != nullptr ? pAlternate->GetComponentCount() : 0;
    if (m <= 0 || m > kMax || pAlternate->GetFamily() == DOC::eFamilyIndexed ||
        pAlternate->GetFamily() == DOC::eFamilyPattern)
        return CObjectPtr();
    // The tint through each tint transform in turn, sampled over [0 1].
    const double domain[2] = {0.0, 1.0};
    std::vector<unsigned char> bytes;
    CObjectPtr pDictionary =
        SampledFunction(domain, 1, AlternateRange(pAlternate), bytes, [&](const double* pIn, DOC::CColorValue& colour) {
            colour.m_nCount = 1;
            colour.m_aComponents[0] = pIn[0];
            for (size_t i = 0; i < functions.size(); ++i) {
                const int nOut = i + 1 < functions.size() ? inputs[i + 1] : m;
                double tints[kMax] = {};
                for (int k = 0; k < colour.m_nCount; ++k)
                    tints[k] = colour.m_aComponents[k];
                EvaluateTint(functions[i].get(), tints, inputs[i], colour, nOut);
            }
        });
    // (A function of the input, which the copy converts as it does the array's.)
    CObjectPtr pStream = GetInputFile()->CreateIndirectObject(0, 0, 3);
    if (pStream.IsNull())
        return CObjectPtr();
    pStream->SetValueObject(pDictionary);
    BSE::CObjectPtr<BSE::CMemoryStream> pData(new BSE::CMemoryStream(bytes.data(), bytes.size()));
    if (!pStream->Encode(pData.Get(), "FlateDecode", nullptr))
        return CObjectPtr();
    CObjectPtr pFlat(new CArrayObject());
    pFlat->Add(CObjectPtr(new CNameObject("Separation")));
    pFlat->Add((*pArray)[1]);
    pFlat->Add(pEnd);
    pFlat->Add(pStream);
    BSE::CError text(MSG::kValueOfTheKeyMustBeOfType_80410603, "key", "alternate color space");
    text.Add("type", "device or CIE-based color space");
    AddConversionEvent(2, 1, ErrorMessage(&text));
    return pFlat;
}

} // namespace PDF
