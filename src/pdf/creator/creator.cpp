// The creator's lifecycle and its colour spaces.
#include "pdf/creator/creator.h"

#include <cstring>

#include "base/trace.h"
#include "colour/cie.h"
#include "colour/devicen.h"
#include "colour/iccbased.h"
#include "colour/indexed.h"
#include "colour/lcms.h"
#include "colour/separation.h"
#include "pdf/objects/array.h"
#include "pdf/objects/dictionary.h"
#include "pdf/objects/library.h"
#include "pdf/objects/utilities.h"
#include "pdf/objects/values.h"
#include "streams/memorystream.h"

namespace PDF {

namespace {

constexpr const char* kComponent = "PDF Document";

CObjectPtr Name(const char* sz) { return CObjectPtr(new CNameObject(sz)); }
CObjectPtr Real(double d) { return CObjectPtr(new CRealObject(d)); }
CObjectPtr Integer(int n) { return CObjectPtr(new CIntegerObject(n)); }

CObjectPtr Reals(const double* p, int n) {
    CObjectPtr pArray(new CArrayObject());
    for (int i = 0; i < n; ++i)
        pArray->Add(Real(p[i]));
    return pArray;
}

// Answers null both for a null colour space and for one of another class, so callers need no
// separate check.
template <class T> T* As(CColorSpace* p) { return dynamic_cast<T*>(p); }

// The XYZ white point shared by the default CalGray and CalRGB spaces; Y is 1, as PDF requires of
// a WhitePoint.
constexpr double kD65[3] = {0.9505, 1.0, 1.089};

} // namespace

CCreator::CCreator(BSE::IErrorContext* pErrorContext) : CDocument(pErrorContext) {}

// The containers hold plain pointers, so clearing them drops the entries without deleting fonts or
// descriptors.
CCreator::~CCreator() {
    m_descriptorCache.clear();
    m_fontCache.clear();
    m_pendingFonts.clear();
}

bool CCreator::Save() {
    // Completion has to come first, because it produces objects that the saved file must contain.
    // Its result is kept aside so that a failure there still lets the document be saved, though
    // the answer is then false.
    const bool bCompleted = CompletePendingObjects();
    const bool bSaved = CDocument::Save();
    return bSaved && bCompleted;
}

bool CCreator::Close() {
    // The document owns these spaces, so the cached pointers must not outlive it; a later
    // GetColorSpace chooses afresh.
    m_pGrayColorSpace = nullptr;
    m_pRGBColorSpace = nullptr;
    m_pCMYKColorSpace = nullptr;
    const bool bCompleted = CompletePendingObjects();
    m_nextFieldOrder = 0;
    const bool bClosed = CDocument::Close();
    return bCompleted && bClosed;
}

CObjectPtr CCreator::NewObject() {
    return GetFile() != nullptr ? GetFile()->CreateIndirectObject(0, 0, 3) : CObjectPtr();
}

// The PDF:: qualifier is needed to reach the free function, since the member CreateColorSpace
// would otherwise hide it.
CColorSpace* CCreator::MakeColorSpace(const CObjectPtr& pObject) {
    if (pObject.IsNull())
        return nullptr;
    return PDF::CreateColorSpace(static_cast<IColorSpaceOwner*>(this), pObject.Get());
}

// A space that has an object is referred to by that same object, so several users share one
// definition. A space without one is written as a new name.
CObjectPtr CCreator::ColorSpaceObject(CColorSpace* pColorSpace) {
    if (pColorSpace == nullptr)
        return CObjectPtr();
    if (pColorSpace->GetObject() != nullptr)
        return CObjectPtr(pColorSpace->GetObject());
    return Name(pColorSpace->GetName());
}

CColorSpace* CCreator::CreateColorSpace(const char* szName) {
    if (szName == nullptr)
        return nullptr;
    if (std::strcmp(szName, "DeviceGray") == 0)
        return GetStandardColorSpace(0);
    if (std::strcmp(szName, "DeviceRGB") == 0)
        return GetStandardColorSpace(1);
    if (std::strcmp(szName, "DeviceCMYK") == 0)
        return GetStandardColorSpace(2);
    // Other names, such as Pattern, get an indirect object whose value is the name, and the colour
    // space is made from that.
    CObjectPtr pObject = NewObject();
    if (pObject.IsNull())
        return nullptr;
    pObject->SetValueObject(Name(szName));
    return MakeColorSpace(pObject);
}

CCalGrayColorSpace* CCreator::CreateCalGray(const double whitePoint[3], const double* pBlackPoint, double dGamma) {
    CObjectPtr pDict(new CDictionaryObject());
    pDict->AddEntry("WhitePoint", Reals(whitePoint, 3));
    if (pBlackPoint != nullptr && pBlackPoint[0] != 0 && pBlackPoint[1] != 0 && pBlackPoint[2] != 0)
        pDict->AddEntry("BlackPoint", Reals(pBlackPoint, 3));
    pDict->AddEntry("Gamma", Real(dGamma));
    CObjectPtr pObject = NewObject();
    if (pObject.IsNull())
        return nullptr;
    pObject->Add(Name("CalGray"));
    pObject->Add(pDict);
    return As<CCalGrayColorSpace>(MakeColorSpace(pObject));
}

CCalGrayColorSpace* CCreator::CreateDefaultCalGray() {
    return CreateCalGray(kD65, nullptr, 2.2);
}

CCalRGBColorSpace* CCreator::CreateCalRGB(const double matrix[9], const double whitePoint[3], const double* pBlackPoint,
                                          const double gamma[3]) {
    CObjectPtr pDict(new CDictionaryObject());
    pDict->AddEntry("WhitePoint", Reals(whitePoint, 3));
    // A black point of 0 0 0 is the PDF default and is left out; one component other than zero is
    // enough to write all three.
    if (pBlackPoint != nullptr && (pBlackPoint[0] != 0 || pBlackPoint[1] != 0 || pBlackPoint[2] != 0))
        pDict->AddEntry("BlackPoint", Reals(pBlackPoint, 3));
    pDict->AddEntry("Matrix", Reals(matrix, 9));
    pDict->AddEntry("Gamma", Reals(gamma, 3));
    CObjectPtr pObject = NewObject();
    if (pObject.IsNull())
        return nullptr;
    pObject->Add(Name("CalRGB"));
    pObject->Add(pDict);
    return As<CCalRGBColorSpace>(MakeColorSpace(pObject));
}

CCalRGBColorSpace* CCreator::CreateDefaultCalRGB() {
    // Three XYZ triples in the order red, green, blue. Together they give the white point: X is
    // 0.4124 + 0.3576 + 0.1805 = 0.9505, Y sums to 1 and Z to 1.089. Changing kD65 therefore means
    // changing this matrix too.
    static const double kMatrix[9] = {0.4124, 0.2126, 0.0193, 0.3576, 0.7152, 0.1192, 0.1805, 0.0722, 0.9505};
    static const double kGamma[3] = {2.2, 2.2, 2.2};
    return CreateCalRGB(kMatrix, kD65, nullptr, kGamma);
}

CLabColorSpace* CCreator::CreateLab(const double whitePoint[3], const double* pBlackPoint, const double* pRange) {
    CObjectPtr pDict(new CDictionaryObject());
    pDict->AddEntry("WhitePoint", Reals(whitePoint, 3));
    if (pBlackPoint != nullptr && (pBlackPoint[0] != 0 || pBlackPoint[1] != 0 || pBlackPoint[2] != 0))
        pDict->AddEntry("BlackPoint", Reals(pBlackPoint, 3));
    // The range holds a minimum, a* maximum, b* minimum and b* maximum; -100 to 100 for both is
    // the PDF default and is omitted.
    if (pRange != nullptr && !(pRange[0] == -100 && pRange[1] == 100 && pRange[2] == -100 && pRange[3] == 100))
        pDict->AddEntry("Range", Reals(pRange, 4));
    CObjectPtr pObject = NewObject();
    if (pObject.IsNull())
        return nullptr;
    pObject->Add(Name("Lab"));
    pObject->Add(pDict);
    return As<CLabColorSpace>(MakeColorSpace(pObject));
}

// With an alternate given, its component count becomes N without a look at the profile's colour
// model, so the caller must pass one that matches the profile. Without one, the model read from
// the profile selects device RGB or CMYK, and another model gives null.
CICCBasedColorSpace* CCreator::CreateICCBased(BSE::IBasicStream<unsigned char>* pProfile, CColorSpace* pAlternate) {
    if (BSE::IsNull(pProfile) || !pProfile->IsValid())
        return nullptr;
    if (pAlternate == nullptr) {
        DOC::ClcmsProfile profile(pProfile);
        if (!profile.IsValid())
            return nullptr;
        const int nModel = profile.GetColorSpace();
        if (nModel == 2)
            pAlternate = GetStandardColorSpace(1);
        else if (nModel == 3)
            pAlternate = GetStandardColorSpace(2);
        else
            return nullptr;
        if (pAlternate == nullptr)
            return nullptr;
    }
    CObjectPtr pStream = NewObject();
    if (pStream.IsNull())
        return nullptr;
    {
        // The encoder lives only inside this block; its reference is released before the
        // dictionary entries are added and the stream is used.
        BSE::CObjectPtr<IByteStream> pOutput(pStream->OnGetEncodeFilter("FlateDecode", nullptr));
        if (pOutput.IsNull())
            return nullptr;
        // Reading the profile above may have moved the position, and the whole profile has to be
        // copied.
        pProfile->Reset();
        pOutput->CopyFrom(pProfile, INT64_MAX);
    }
    pStream->AddEntry("N", Integer(pAlternate->GetComponentCount()));
    pStream->AddEntry("Alternate", Name(pAlternate->GetName()));
    CObjectPtr pArray = NewObject();
    if (pArray.IsNull())
        return nullptr;
    pArray->SetSize(2);
    pArray->SetAt(0, Name("ICCBased"));
    pArray->SetAt(1, pStream);
    return As<CICCBasedColorSpace>(MakeColorSpace(pArray));
}

// The table must hold the entries one after another, each with one byte per component of the base.
// For 16 entries over an RGB base, 48 bytes are read from pLookup and the highest index written is
// 15. The limit of 256 entries follows from PDF's highest index of 255.
CIndexedColorSpace* CCreator::CreateIndexed(int nEntries, const unsigned char* pLookup, CColorSpace* pBase) {
    if (pBase == nullptr || pLookup == nullptr || nEntries < 1 || nEntries > 256)
        return nullptr;
    CObjectPtr pStream = NewObject();
    if (pStream.IsNull())
        return nullptr;
    {
        BSE::CObjectPtr<IByteStream> pOutput(pStream->OnGetEncodeFilter("FlateDecode", nullptr));
        if (pOutput.IsNull())
            return nullptr;
        pOutput->Write(pLookup, static_cast<size_t>(nEntries) * static_cast<size_t>(pBase->GetComponentCount()));
    }
    CObjectPtr pArray(new CArrayObject());
    pArray->Add(Name("Indexed"));
    pArray->Add(ColorSpaceObject(pBase));
    pArray->Add(Integer(nEntries - 1));
    pArray->Add(pStream);
    return As<CIndexedColorSpace>(MakeColorSpace(pArray));
}

// Writes the four elements PDF expects: family, colorant, alternate space and tint transform. The
// transform must take one input and give as many outputs as the alternate has components; this is
// not checked here.
CSeparationColorSpace* CCreator::CreateSeparation(const unsigned short* szColorant, CColorSpace* pAlternate,
                                                  const CObjectPtr& pTintTransform) {
    if (pAlternate == nullptr || szColorant == nullptr)
        return nullptr;
    CObjectPtr pObject = NewObject();
    if (pObject.IsNull())
        return nullptr;
    pObject->SetSize(4);
    pObject->SetAt(0, Name("Separation"));
    pObject->SetAt(1, CObjectPtr(new CNameObject(szColorant)));
    pObject->SetAt(2, ColorSpaceObject(pAlternate));
    pObject->SetAt(3, pTintTransform);
    return As<CSeparationColorSpace>(MakeColorSpace(pObject));
}

// The tint transform is an exponential function with exponent 1, a straight line from C0 (no ink)
// to C1 (the full colour). For the colour 0, 1, 0.5, 0 a tint of 0.4 gives 0, 0.4, 0.2, 0.
CSeparationColorSpace* CCreator::CreateCMYKSeparation(const unsigned short* szColorant, const DOC::CColorValue& color) {
    if (color.m_nCount != 4)
        return nullptr;
    CObjectPtr pTint(new CDictionaryObject());
    pTint->AddEntry("FunctionType", Integer(2));
    CObjectPtr pDomain(new CArrayObject());
    pDomain->Add(Integer(0));
    pDomain->Add(Integer(1));
    pTint->AddEntry("Domain", pDomain);
    CObjectPtr pRange(new CArrayObject());
    // One pair of 0 and 1 for each of the four CMYK outputs.
    for (int i = 0; i < 4; ++i) {
        pRange->Add(Integer(0));
        pRange->Add(Integer(1));
    }
    pTint->AddEntry("Range", pRange);
    CObjectPtr pC0(new CArrayObject());
    for (int i = 0; i < 4; ++i)
        pC0->Add(Integer(0));
    pTint->AddEntry("C0", pC0);
    pTint->AddEntry("C1", Reals(color.m_aComponents, 4));
    pTint->AddEntry("N", Integer(1));
    return CreateSeparation(szColorant, GetStandardColorSpace(2), pTint);
}

// The tint transform takes nCount inputs, one per colorant in the order of pColorants, and its
// outputs are components of the alternate space.
CColorSpace* CCreator::CreateDeviceN(int nCount, const unsigned short* const* pColorants, CColorSpace* pAlternate,
                                     const CObjectPtr& pTintTransform) {
    if (nCount < 1 || pColorants == nullptr || pAlternate == nullptr)
        return nullptr;
    CObjectPtr pNames(new CArrayObject());
    for (int i = 0; i < nCount; ++i)
        pNames->Add(CObjectPtr(new CNameObject(pColorants[i])));
    CObjectPtr pObject = NewObject();
    if (pObject.IsNull())
        return nullptr;
    pObject->SetSize(4);
    pObject->SetAt(0, Name("DeviceN"));
    pObject->SetAt(1, pNames);
    pObject->SetAt(2, ColorSpaceObject(pAlternate));
    pObject->SetAt(3, pTintTransform);
    return MakeColorSpace(pObject);
}

// Each kind is decided once and then answered from its member until Close. Compliance and output
// intent should therefore be in place before the first call, as a later change does not affect a
// space already chosen. A null result is not remembered as final: the next call tries again.
CColorSpace* CCreator::GetColorSpace(int nKind) {
    CColorSpace** ppMember = nKind == 0 ? &m_pGrayColorSpace
                             : nKind == 1 ? &m_pRGBColorSpace
                             : nKind == 2 ? &m_pCMYKColorSpace
                                          : nullptr;
    if (ppMember == nullptr)
        return nullptr;
    if (*ppMember != nullptr)
        return *ppMember;
    CColorSpace* pResult = nullptr;
    if (GetCompliance()->IsPDFA()) {
        const int nModel = GetOutputIntentModel();
        if (nKind == 0) {
            pResult = nModel == 11 ? static_cast<CColorSpace*>(CreateDefaultCalGray()) : GetStandardColorSpace(0);
        } else if (nKind == 1) {
            // Device RGB is allowed only when the output intent describes it; otherwise the
            // calibrated default stands in, which needs no output intent.
            pResult = nModel == 2 ? GetStandardColorSpace(1) : static_cast<CColorSpace*>(CreateDefaultCalRGB());
        } else if (nModel == 4) {
            pResult = GetStandardColorSpace(2);
        } else {
            // CMYK has no calibrated form to fall back on, so an ICC-based space is built from the
            // library's default profile. If that profile cannot be written, the result stays null.
            BSE::CObjectPtr<BSE::CMemoryStream> pProfile(new BSE::CMemoryStream(0, 8192));
            if (CLibrary::GetInstance()->WriteDefaultProfile(pProfile.Get())) {
                pProfile->Reset();
                pResult = CreateICCBased(pProfile.Get(), nullptr);
            }
        }
    } else {
        pResult = CreateColorSpace(nKind == 0 ? "DeviceGray" : nKind == 1 ? "DeviceRGB" : "DeviceCMYK");
    }
    *ppMember = pResult;
    return pResult;
}

CObjectPtr CCreator::ReplaceDeviceColorSpaces(const CObjectPtr& pColorSpace) {
    return Replace(pColorSpace, 0);
}

// Answers the object to use in place of the argument. A name may come back as a different object,
// while a recognised array is edited in place and returned itself, so callers must store the
// result. Whatever cannot be replaced comes back unchanged.
CObjectPtr CCreator::Replace(const CObjectPtr& pColorSpace, int nDepth) {
    if (pColorSpace.IsNull())
        return pColorSpace;
    // Bounds the recursion, also for arrays that contain themselves. The outermost call has depth
    // 0, so depths 0 to 16 are processed and depth 17 is returned untouched.
    if (nDepth > kMaxReplaceDepth) {
        BSE_TRACE("E", kComponent, "Colour space nested too deeply.");
        return pColorSpace;
    }
    if (pColorSpace->IsName()) {
        CColorSpace* pSpace = MakeColorSpace(pColorSpace);
        if (pSpace == nullptr)
            return pColorSpace;
        const int nFamily = pSpace->GetFamily();
        // Families 0, 1 and 2 are the device spaces and match the kinds of GetColorSpace; other
        // names, such as Pattern, stay as they are.
        if (nFamily < 0 || nFamily > 2)
            return pColorSpace;
        CColorSpace* pReplacement = GetColorSpace(nFamily);
        if (pReplacement == nullptr)
            return pColorSpace;
        CObjectPtr pObject = ColorSpaceObject(pReplacement);
        return pObject.IsNull() ? pColorSpace : pObject;
    }
    if (!pColorSpace->IsArray())
        return pColorSpace;
    CObjectPtr pFirst = pColorSpace[0];
    const char* szFamily = !pFirst.IsNull() && pFirst->IsName() ? pFirst->GetName() : "";
    // Replaces one element through a recursive call one level deeper and stores the answer back;
    // an absent element is skipped.
    auto replaceAt = [&](int nIndex) {
        CObjectPtr pElement = pColorSpace[nIndex];
        if (!pElement.IsNull())
            pColorSpace->SetAt(nIndex, Replace(pElement, nDepth + 1));
    };
    if (std::strcmp(szFamily, "Indexed") == 0 || std::strcmp(szFamily, "I") == 0) {
        replaceAt(1);
    } else if (std::strcmp(szFamily, "Separation") == 0) {
        replaceAt(2);
    } else if (std::strcmp(szFamily, "DeviceN") == 0) {
        replaceAt(2);
        // Element 4 is the optional attributes dictionary. Its Colorants entry maps colorant names
        // to colour spaces of their own, whose alternates may be device spaces as well.
        CObjectPtr pColorants = GetEntry(pColorSpace[4], "Colorants");
        if (!pColorants.IsNull() && pColorants->IsDictionary()) {
            for (int pos = pColorants->GetBegin(); pos != pColorants->GetEnd(); pos = pColorants->GetNext(pos)) {
                const char* szKey = pColorants->GetKey(pos);
                CObjectPtr pValue = pColorants->GetValue(pos);
                if (szKey == nullptr || pValue.IsNull())
                    continue;
                // The key is copied because AddEntry changes the dictionary that owns the
                // characters.
                const std::string key(szKey);
                pColorants->AddEntry(key.c_str(), Replace(pValue, nDepth + 1));
            }
        }
    } else if (std::strcmp(szFamily, "Pattern") == 0) {
        // Only a Pattern array with a second element has an underlying space, used by uncoloured
        // tiling patterns.
        if (pColorSpace->GetSize() > 1)
            replaceAt(1);
    } else if (std::strcmp(szFamily, "CalGray") == 0 || std::strcmp(szFamily, "CalRGB") == 0 ||
               std::strcmp(szFamily, "CalCMYK") == 0 || std::strcmp(szFamily, "Lab") == 0 ||
               std::strcmp(szFamily, "ICCBased") == 0) {
        // Device-independent already.
    } else {
        // An array of no listed family is unwrapped to its first element, so an array holding just
        // DeviceRGB yields the replacement for that name and the array itself is dropped.
        return Replace(pFirst, nDepth + 1);
    }
    return pColorSpace;
}

} // namespace PDF
