/*
 * Builds the model-level objects over a PDF file and writes new resources into it. On the reading
 * side CResources turns PDF objects into functions, prepared colour spaces, shadings and image
 * compressions, and keeps finished functions, shadings and shading patterns in maps keyed by the
 * PDF object, so that a second request gets the same instance. On the writing side the Create
 * methods of CDocument fill an indirect object, mostly leaving out entries equal to the PDF
 * defaults, and wrap it in a model class. The functions and colour spaces made here are read back
 * through the PDF layer first, so an object that layer rejects gives null. The opening and
 * creating functions at the end run a document on an error context plug tied to the caller's
 * context.
 */
#include "docmodel/pdfdocument.h"
#include "docmodel/editcopier.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "base/messagecodes.h"
#include "base/trace.h"
#include "base/uuid.h"
#include "colour/devicen.h"
#include "colour/function.h"
#include "colour/iccbased.h"
#include "colour/indexed.h"
#include "colour/nchannel.h"
#include "colour/separation.h"
#include "docmodel/pdfcompressions.h"
#include "docmodel/pdfcontexts.h"
#include "docmodel/pdffonts.h"
#include "docmodel/pdfimages.h"
#include "docmodel/pdffunctions.h"
#include "docmodel/pdfmetadata.h"
#include "docmodel/pdfpage.h"
#include "docmodel/pdfshadings.h"
#include "pdf/objects/array.h"
#include "pdf/objects/dictionary.h"
#include "pdf/objects/error.h"
#include "pdf/objects/filterfactory.h"
#include "pdf/objects/utilities.h"
#include "pdf/objects/values.h"

namespace PDFDOC {

namespace {

// Colour spaces nest (Indexed bases, ICC alternates, colorants) at most this deep when prepared.
constexpr int kMaxPrepareDepth = 16;

// These four make a new direct object on each call, so the result can be put into one array or
// dictionary without being shared with another.
PDF::CObjectPtr Real(double d) { return PDF::CObjectPtr(new PDF::CRealObject(d)); }
PDF::CObjectPtr Integer(int n) { return PDF::CObjectPtr(new PDF::CIntegerObject(n)); }
PDF::CObjectPtr Name(const char* sz) { return PDF::CObjectPtr(new PDF::CNameObject(sz)); }
PDF::CObjectPtr Boolean(bool b) { return PDF::CObjectPtr(new PDF::CBooleanObject(b)); }

// An array of n reals. A null p gives an empty array, not n zeros, unlike Pairs below.
PDF::CObjectPtr Reals(const double* p, int n) {
    PDF::CObjectPtr pArray(new PDF::CArrayObject());
    for (int i = 0; p != nullptr && i < n; ++i)
        pArray->Add(Real(p[i]));
    return pArray;
}

// [lo0 hi0 lo1 hi1 ...] of n pairs (missing arrays give 0).
PDF::CObjectPtr Pairs(const double* pLo, const double* pHi, int n) {
    // Low and high values arrive in separate arrays but PDF wants them interleaved: lows {0, 2}
    // with highs {1, 5} become [0 1 2 5].
    PDF::CObjectPtr pArray(new PDF::CArrayObject());
    for (int i = 0; i < n; ++i) {
        pArray->Add(Real(pLo != nullptr ? pLo[i] : 0));
        pArray->Add(Real(pHi != nullptr ? pHi[i] : 0));
    }
    return pArray;
}

// A NaN compares as different from everything, itself included, so it is never mistaken for a
// default and left out of a dictionary.
bool Differs(double a, double b) { return !(a == b); }

// Null for a colour space that is not backed by the PDF layer, as for a null pointer. The Create
// methods rely on this to refuse colour spaces of another model.
PDF::CColorSpace* PdfSpace(DOC::IColorSpace* p) { return p != nullptr ? dynamic_cast<PDF::CColorSpace*>(p) : nullptr; }

// The PDF object behind a model colour space, or a null pointer. Callers test the result to decide
// whether the space can be written as an entry at all.
PDF::CObjectPtr SpaceObject(DOC::IColorSpace* p) {
    PDF::CColorSpace* pSpace = PdfSpace(p);
    return pSpace != nullptr ? pSpace->GetObjectPtr() : PDF::CObjectPtr();
}

// The same for functions: null when p is null, is not a function of this model, or has no PDF
// object of its own, as a built-in one may not.
PDF::CObjectPtr FunctionObject(DOC::IFunction* p) {
    CFunction* pFunction = p != nullptr ? CFunction::From(p) : nullptr;
    return PDF::CObjectPtr(pFunction != nullptr ? pFunction->GetPdfObject() : nullptr);
}

DOC::IColorSpace* AsInterface(PDF::CColorSpace* p) { return PDF::CColorSpace::AsInterface(p); }

// The PDF-level function of an object, of the expected kind, or null.
template <class K> K* MakeKind(PDF::CObject* pObject) {
    // PDF::CFunction::Create picks the class from the object's content, so the result may be of
    // another kind than K. Such a function is deleted here; a matching one belongs to the caller,
    // who passes it on to a model wrapper.
    PDF::CFunction* p = pObject != nullptr ? PDF::CFunction::Create(pObject) : nullptr;
    K* pKind = dynamic_cast<K*>(p);
    if (pKind == nullptr)
        delete p;
    return pKind;
}

} // namespace

// Reports a feature by name as not implemented. It does not throw, so the caller still has to
// return its own null result.
void ReportNotImplemented(BSE::IErrorContext* pContext, const char* szFeature) {
    PDF::CError* p = new PDF::CError(MSG::kFeatureIsNotImplemented);
    p->Add("feature", szFeature);
    BSE::ReportError(pContext, p);
}

// Caches ---------------------------------------------------------------------------------------

CResources::CResources(CDocument* pDocument) : m_pOwner(pDocument) {}

// For a CDocument the maps are already empty at this point, because its own destructor clears them
// before closing the file. The second pass then does nothing.
CResources::~CResources() { ClearCaches(); }

// Users go before what they use: images before the image colour spaces, shading patterns before
// shadings, and shadings before functions. The maps are keyed by plain object pointers, so they
// must not outlive the PDF objects they were filled from.
void CResources::ClearCaches() {
    m_images.clear();
    m_imageSpaces.clear();
    m_softMasksByDigest.clear();
    m_softMasksByNumber.clear();
    m_tilingPatterns.clear();
    m_forms.clear();
    m_charProcs.clear();
    m_type3Fonts.clear();
    m_fonts.clear();
    m_jbig2.clear();
    m_shadingPatterns.clear();
    m_shadings.clear();
    m_functions.clear();
}

// Looks the function up by its PDF object and builds it on the first request. Each failure is
// reported and gives null. Failures are not remembered, so asking again for a bad object tries and
// reports again.
BSE::CObjectPtr<CFunction> CResources::GetFunction(PDF::CObject* pObject, BSE::IErrorContext* pContext) {
    if (pObject == nullptr) {
        ReportNotImplemented(pContext, "unknown function type");
        return nullptr;
    }
    auto it = m_functions.find(pObject);
    if (it != m_functions.end())
        return it->second;
    // A function that contains itself is no function.
    if (!m_functionsUnderWay.insert(pObject).second) {
        // Reached when MakeFunction, working on the members of pObject, comes back to pObject
        // itself. The inner request gives null, which ends the recursion and leaves an empty place
        // in the member list.
        ReportNotImplemented(pContext, "unknown function type");
        return nullptr;
    }
    BSE::CObjectPtr<CFunction> pResult = MakeFunction(pObject, pContext);
    // The mark is taken off before the result is judged, so a failed object can be asked for again
    // and is not mistaken for a cycle.
    m_functionsUnderWay.erase(pObject);
    if (pResult.IsNull()) {
        ReportNotImplemented(pContext, "unknown function type");
        return nullptr;
    }
    // Entered only when complete, so a function still being built is found through
    // m_functionsUnderWay and not here.
    m_functions[pObject] = pResult;
    return pResult;
}

// Lets the PDF layer parse the object, then picks the model wrapper by the class it made. For
// stitching and array functions it calls back into GetFunction for each member, so members shared
// by several functions are also shared as model objects. It must be reached through GetFunction,
// which stops cycles.
BSE::CObjectPtr<CFunction> CResources::MakeFunction(PDF::CObject* pObject, BSE::IErrorContext* pContext) {
    std::unique_ptr<PDF::CFunction> pFunction(PDF::CFunction::Create(pObject));
    if (!pFunction)
        return nullptr;
    // Members of stitching and array functions are looked up by their own objects; a member
    // the PDF layer could not read stays an empty place.
    auto members = [&](auto* pKind, BSE::CIObjectArray& out) {
        // The list grows by one place per member, filled or not, so that index i here stays index
        // i in the PDF function. With three members of which the second is unreadable the list is
        // f0, null, f2.
        for (int i = 0; i < pKind->GetFunctionCount(); ++i) {
            PDF::CFunction* pMember = pKind->GetFunction(i);
            BSE::CObjectPtr<CFunction> p;
            if (pMember != nullptr && pMember->GetObject() != nullptr)
                p = GetFunction(pMember->GetObject(), pContext);
            out.SetSize(i + 1);
            out.SetAt(i, p.Get());
        }
    };
    PDF::CFunction* p = pFunction.get();
    // The unique_ptr lets go of the function before the wrapper is made from it, otherwise it
    // would be deleted on return while the wrapper still points to it. The branches below do the
    // same.
    if (auto* p0 = dynamic_cast<PDF::CType0Function*>(p))
        return (pFunction.release(), new CSampledFunction(p0));
    if (auto* p2 = dynamic_cast<PDF::CType2Function*>(p))
        return (pFunction.release(), new CExponentialFunction(p2));
    if (auto* p4 = dynamic_cast<PDF::CType4Function*>(p))
        return (pFunction.release(), new CPostScriptFunction(p4));
    if (auto* p3 = dynamic_cast<PDF::CType3Function*>(p)) {
        // The members are collected while pFunction still owns the parent; the release comes
        // afterwards, in the return.
        BSE::CIObjectArray list;
        members(p3, list);
        return (pFunction.release(), new CStitchingFunction(p3, std::move(list)));
    }
    if (auto* pa = dynamic_cast<PDF::CFunctionArray*>(p)) {
        BSE::CIObjectArray list;
        members(pa, list);
        return (pFunction.release(), new CArrayFunction(pa, std::move(list)));
    }
    // A kind without a wrapper: pFunction still owns the function and deletes it here, and
    // GetFunction does the reporting.
    return nullptr;
}

// Makes a colour space ready for use by the model: its tint transforms become model functions and
// its nested spaces are prepared in turn. Null means the space cannot be used. The result may be
// another space than the one passed in, so callers must go on with the result.
BSE::CObjectPtr<PDF::CColorSpace> CResources::PrepareColorSpace(PDF::CColorSpace* pColorSpace,
                                                                BSE::IErrorContext* pContext) {
    return Prepare(pColorSpace, pContext, 0);
}

// Prepares the separations listed for the colorants of a DeviceN or NChannel space and puts the
// results back under the same names. One that cannot be prepared, or is no separation, keeps its
// name with a null value and does not fail the whole space.
bool CResources::PrepareColorants(BSE::CIObjectMap<char*>& colorants, BSE::IErrorContext* pContext, int nDepth) {
    for (int pos = colorants.GetStartPosition(); pos < colorants.GetEndPosition();
         pos = colorants.GetNextPosition(pos)) {
        const char* szName = colorants.GetKeyAt(pos);
        auto* pSeparation = dynamic_cast<PDF::CSeparationColorSpace*>(colorants.GetValueAt(pos));
        BSE::CObjectPtr<PDF::CColorSpace> pPrepared = Prepare(pSeparation, pContext, nDepth + 1);
        auto* pResult = dynamic_cast<PDF::CSeparationColorSpace*>(pPrepared.Get());
        if (szName != nullptr)
            colorants.SetAt(szName, pResult != nullptr ? static_cast<BSE::IObject*>(pResult) : nullptr);
    }
    return true;
}

// Changes the space in place and returns it, with one exception: an ICC space without profile data
// is replaced by its prepared alternate. Kinds not named below, such as device spaces, come back
// unchanged. Depth starts at 0 and 16 is still accepted, so a chain of 17 nested spaces passes and
// an 18th level gives null, which also ends cycles.
BSE::CObjectPtr<PDF::CColorSpace> CResources::Prepare(PDF::CColorSpace* pColorSpace, BSE::IErrorContext* pContext,
                                                      int nDepth) {
    if (pColorSpace == nullptr || nDepth > kMaxPrepareDepth)
        return nullptr;
    if (auto* pICC = dynamic_cast<PDF::CICCBasedColorSpace*>(pColorSpace)) {
        BSE::CObjectPtr<PDF::IByteStream> pProfile(pICC->GetProfileData());
        // Without a profile the alternate stands in for the space. If there is no alternate
        // either, the recursive call gets null and returns null.
        if (pProfile.IsNull())
            return Prepare(pICC->GetAlternate(), pContext, nDepth + 1);
        // The profile was fetched just to see that it exists, so it is let go before the recursion
        // below.
        pProfile = nullptr;
        if (pICC->GetAlternate() != nullptr) {
            BSE::CObjectPtr<PDF::CColorSpace> pAlternate = Prepare(pICC->GetAlternate(), pContext, nDepth + 1);
            // An alternate that cannot be prepared makes the space unusable.
            if (pAlternate.IsNull())
                return nullptr;
            // Preparing may have swapped the alternate for its own alternate, so the pointers are
            // compared and the space is updated when they differ.
            if (pAlternate.Get() != pICC->GetAlternate())
                pICC->SetAlternate(pAlternate);
        }
    } else if (auto* pIndexed = dynamic_cast<PDF::CIndexedColorSpace*>(pColorSpace)) {
        BSE::CObjectPtr<PDF::CColorSpace> pBase = Prepare(pIndexed->GetBase(), pContext, nDepth + 1);
        // So does a base that cannot be prepared.
        if (pBase.IsNull())
            return nullptr;
        // As with the alternate: an Indexed space over an ICC base without profile ends up over
        // the alternate of that base.
        if (pBase.Get() != pIndexed->GetBase())
            pIndexed->SetBaseColorSpace(pBase);
    } else if (auto* pSeparation = dynamic_cast<PDF::CSeparationColorSpace*>(pColorSpace)) {
        // Three cases: a tint with an object is looked up through the function cache, a missing
        // tint is reported, and a tint without an object is built in and passes without a model
        // function.
        PDF::CFunction* pTint = pSeparation->GetFunction();
        BSE::CObjectPtr<CFunction> pFunction;
        if (pTint != nullptr && pTint->GetObject() != nullptr)
            pFunction = GetFunction(pTint->GetObject(), pContext);
        else if (pTint == nullptr)
            ReportNotImplemented(pContext, "unknown function type");
        // A built-in tint (All, None) has no object: the space keeps it and is usable.
        pSeparation->SetTintTransform(pFunction.Get());
        // A null model function is accepted just when the PDF-level tint exists and has no object.
        // For the colorant All, pTint is set and its object is null, so both parts in the brackets
        // are false and the space is kept.
        if (pFunction.IsNull() && (pTint == nullptr || pTint->GetObject() != nullptr))
            return nullptr;
    } else if (auto* pDeviceN = dynamic_cast<PDF::CDeviceNColorSpace*>(pColorSpace)) {
        // Unlike a separation, a DeviceN space has no built-in tint that would excuse a missing
        // function: no tint object means a report and null.
        PDF::CFunction* pTint = pDeviceN->GetFunction();
        BSE::CObjectPtr<CFunction> pFunction;
        if (pTint != nullptr && pTint->GetObject() != nullptr)
            pFunction = GetFunction(pTint->GetObject(), pContext);
        else
            ReportNotImplemented(pContext, "unknown function type");
        pDeviceN->SetTintTransform(pFunction.Get());
        if (pFunction.IsNull())
            return nullptr;
        PrepareColorants(pDeviceN->GetColorants(), pContext, nDepth);
    } else if (auto* pNChannel = dynamic_cast<PDF::CNChannelColorSpace*>(pColorSpace)) {
        // The tint is read straight from the colour space array, where element 3 follows the
        // family name, the colorant names and the alternate. A missing element reaches GetFunction
        // as null and is reported there.
        PDF::CObjectPtr pTint = PDF::GetElement(pNChannel->GetObject(), 3);
        BSE::CObjectPtr<CFunction> pFunction = GetFunction(pTint.Get(), pContext);
        pNChannel->SetTintTransform(pFunction.Get());
        // The process colour space is prepared too; one that cannot be is dropped.
        if (pNChannel->GetProcess() != nullptr) {
            BSE::CObjectPtr<PDF::CColorSpace> pProcess = Prepare(pNChannel->GetProcess(), pContext, nDepth + 1);
            pNChannel->SetProcess(pProcess.Get());
        }
        // The tint is checked after the process space has been handled, so a space that is refused
        // here has already had its process space replaced.
        if (pFunction.IsNull())
            return nullptr;
        PrepareColorants(pNChannel->GetColorants(), pContext, nDepth);
    }
    return BSE::CObjectPtr<PDF::CColorSpace>(pColorSpace);
}

// Looks up or builds the shading of a dictionary or stream. The colour space and the function have
// to be usable first, and just complete shadings are entered in the map, so a shading found there
// needs no further check.
BSE::CObjectPtr<CShading> CResources::GetShading(PDF::CObject* pObject, BSE::IErrorContext* pContext) {
    if (pObject == nullptr || !(pObject->IsDictionary() || pObject->IsStream()))
        return nullptr;
    auto it = m_shadings.find(pObject);
    if (it != m_shadings.end())
        return it->second;
    PDF::CObjectPtr pType = PDF::GetEntry(pObject, "ShadingType");
    // A missing ShadingType counts as 0, which falls in neither range below and ends as an unknown
    // shading type.
    const int nType = pType.IsNull() ? 0 : static_cast<int>(pType->GetIntegerValue());
    PDF::CObjectPtr pSpaceObject = PDF::GetEntry(pObject, "ColorSpace");
    PDF::CColorSpace* pMade = pSpaceObject.IsNull() ? nullptr : PDF::CreateColorSpace(m_pOwner, pSpaceObject.Get());
    // A missing ColorSpace gives null here too, so this one test covers both an absent space and
    // one that cannot be prepared. It comes before the type is looked at, so such a shading fails
    // without a report on its type.
    BSE::CObjectPtr<PDF::CColorSpace> pSpace = PrepareColorSpace(pMade, pContext);
    if (pSpace.IsNull())
        return nullptr;
    DOC::IColorSpace* pInterface = AsInterface(pSpace);
    PDF::CObjectPtr pFunctionObject = PDF::GetEntry(pObject, "Function");
    BSE::CObjectPtr<CShading> pShading;
    // Types 1 to 3 (function-based, axial, radial) take their colours from the function alone, so
    // here it is required.
    if (nType >= 1 && nType <= 3) {
        BSE::CObjectPtr<CFunction> pFunction = GetFunction(pFunctionObject.Get(), pContext);
        if (pFunction.IsNull())
            return nullptr;
        if (nType == 1)
            pShading = new CFunctionBasedShading(pObject, pInterface, pFunction);
        else
            pShading = new CGradientShading(pObject, pInterface, pFunction);
    } else if (nType >= 4 && nType <= 7) {
        // Types 4 to 7 keep their vertices in the stream data, so a plain dictionary of such a
        // type has nothing to draw.
        if (!pObject->IsStream())
            return nullptr;
        // A parametric mesh keeps its function; one that cannot be read leaves the mesh
        // without colours.
        BSE::CObjectPtr<CFunction> pFunction;
        // Without a Function entry the mesh is made with a null function and takes its colours
        // from the vertex data. With an entry that yields no function there is no shading at all.
        if (!pFunctionObject.IsNull()) {
            pFunction = GetFunction(pFunctionObject.Get(), pContext);
            if (pFunction.IsNull())
                return nullptr;
        }
        pShading = new CMeshShading(pObject, pInterface, pFunction);
    } else {
        ReportNotImplemented(pContext, "unknown shading type");
        return nullptr;
    }
    m_shadings[pObject] = pShading;
    return pShading;
}

// Accepts PatternType 2 alone; a tiling pattern (type 1) or a missing type gives null without a
// report. The shading goes through GetShading, so patterns that differ in their matrix but name
// the same shading object share one CShading.
BSE::CObjectPtr<CShadingPattern> CResources::GetShadingPattern(PDF::CObject* pObject, BSE::IErrorContext* pContext) {
    if (pObject == nullptr)
        return nullptr;
    auto it = m_shadingPatterns.find(pObject);
    if (it != m_shadingPatterns.end())
        return it->second;
    PDF::CObjectPtr pType = PDF::GetEntry(pObject, "PatternType");
    if (pType.IsNull() || pType->GetIntegerValue() != 2)
        return nullptr;
    PDF::CObjectPtr pShadingObject = PDF::GetEntry(pObject, "Shading");
    BSE::CObjectPtr<CShading> pShading = GetShading(pShadingObject.Get(), pContext);
    if (pShading.IsNull())
        return nullptr;
    BSE::CObjectPtr<CShadingPattern> pPattern(new CShadingPattern(pObject, pShading));
    m_shadingPatterns[pObject] = pPattern;
    return pPattern;
}

BSE::CObjectPtr<DOC::IImageCompression> CResources::CreateImageCompression(PDF::CObject* pFilter,
                                                                           PDF::CObject* pParameters,
                                                                           BSE::CObjectPtr<PDF::IByteStream>& pData) {
    // Deals with the last filter of an image. An image codec gives a compression object and leaves
    // pData as it is, still encoded. Any other filter is put on pData as a decoder and the result
    // is null. The short names are those allowed in inline images; JBIG2Decode and JPXDecode have
    // none.
    const char* szName = pFilter != nullptr ? pFilter->GetName() : nullptr;
    if (pParameters != nullptr && !pParameters->IsDictionary())
        pParameters = nullptr;
    auto is = [szName](const char* szFull, const char* szShort) {
        return szName != nullptr &&
               (std::strcmp(szName, szFull) == 0 || (szShort != nullptr && std::strcmp(szName, szShort) == 0));
    };
    if (szName == nullptr)
        return nullptr;
    if (is("DCTDecode", "DCT"))
        return BSE::CObjectPtr<DOC::IImageCompression>(new CJpegCompression(pParameters));
    if (is("FlateDecode", "Fl"))
        return BSE::CObjectPtr<DOC::IImageCompression>(
            new CGenericDataCompression(pParameters, DOC::IGenericDataCompression::eFlate));
    if (is("LZWDecode", "LZW"))
        return BSE::CObjectPtr<DOC::IImageCompression>(
            new CGenericDataCompression(pParameters, DOC::IGenericDataCompression::eLZW));
    if (is("CCITTFaxDecode", "CCF"))
        return BSE::CObjectPtr<DOC::IImageCompression>(new CCcittFaxCompression(pParameters));
    if (is("JBIG2Decode", nullptr)) {
        PDF::CObjectPtr pGlobals = PDF::GetEntry(pParameters, "JBIG2Globals");
        // One compression per globals object, so images that share their globals share the
        // instance; those for which no globals are found share the one under the null key. The
        // instance is made from the parameters of the first image that asks.
        BSE::CObjectPtr<CJbig2Compression>& slot = m_jbig2[pGlobals.Get()];
        if (slot.IsNull())
            slot = new CJbig2Compression(pParameters);
        return BSE::CObjectPtr<DOC::IImageCompression>(slot.Get());
    }
    if (is("JPXDecode", nullptr))
        return BSE::CObjectPtr<DOC::IImageCompression>(new CJpeg2000Compression());
    // Any other filter is decoded away.
    pData = pData.IsNull() ? nullptr : PDF::CreateDecodeFilter(pData, szName, nullptr, pParameters);
    // Null here means that pData now delivers decoded data, or is itself null when there was no
    // data or no decoder.
    return nullptr;
}

// Splits an image into its data and the compression it is still in. The result and pData must be
// read together: null with data means plain samples, null without data means that the image could
// not be read.
BSE::CObjectPtr<DOC::IImageCompression> CResources::GetImageCompression(PDF::CObject* pImage,
                                                                        BSE::CObjectPtr<PDF::IByteStream>& pData,
                                                                        BSE::IErrorContext*) {
    pData = nullptr;
    // The output is cleared first, so a caller that reuses its variable does not keep the data of
    // an earlier image.
    if (pImage == nullptr || !pImage->IsStream())
        return nullptr;
    PDF::CObjectPtr pFilter = PDF::GetEntry(pImage, "Filter");
    if (pFilter.IsNull())
        pFilter = PDF::GetEntry(pImage, "F");
    // F and DP are the abbreviated keys of inline images and are tried when the full key is
    // absent.
    PDF::CObjectPtr pParameters = PDF::GetEntry(pImage, "DecodeParms");
    if (pParameters.IsNull())
        pParameters = PDF::GetEntry(pImage, "DP");
    // From here on pData holds the stream as stored. It is also what the caller gets when there is
    // no filter, or an empty filter array.
    pData = pImage->GetStream();
    if (pFilter.IsNull())
        return nullptr;
    if (pFilter->IsName())
        return CreateImageCompression(pFilter, pParameters, pData);
    if (!pFilter->IsArray())
        return nullptr;
    const int n = pFilter->GetSize();
    if (n == 0)
        return nullptr;
    // A limit on the number of stacked decoders. Going over it counts as unreadable, so the data
    // is dropped as well.
    if (n > kMaxCompressionChain) {
        pData = nullptr;
        return nullptr;
    }
    // Element i of the DecodeParms array belongs to filter i. A null or non-dictionary element, or
    // a DecodeParms that is no array, means no parameters for that filter.
    auto parameters = [&](int i) {
        PDF::CObjectPtr p = pParameters.IsNull() || !pParameters->IsArray() ? PDF::CObjectPtr()
                                                                             : PDF::GetElement(pParameters, i);
        return !p.IsNull() && p->IsDictionary() ? p : PDF::CObjectPtr();
    };
    // All filters but the last are decoded away. For [ASCII85Decode DCTDecode] n is 2, so the loop
    // runs once and takes off ASCII85; the DCT step is left for CreateImageCompression and pData
    // still delivers the JPEG data.
    for (int i = 0; i + 1 < n; ++i) {
        PDF::CObjectPtr pName = PDF::GetElement(pFilter, i);
        const char* szName = pName.IsNull() ? nullptr : pName->GetName();
        PDF::IByteStream* pNext = pData.IsNull() || szName == nullptr
                                      ? nullptr
                                      : PDF::CreateDecodeFilter(pData, szName, pImage, parameters(i));
        // Each decoder is set on top of the one before. A missing name or an unsupported filter
        // breaks the chain, and then pData ends null.
        pData = pNext;
        if (pData.IsNull())
            return nullptr;
    }
    PDF::CObjectPtr pLast = PDF::GetElement(pFilter, n - 1);
    return CreateImageCompression(pLast, parameters(n - 1), pData);
}

// The document ------------------------------------------------------------------------------------

CDocument::CDocument(BSE::IErrorContext* pContext)
    : PDF::CCreator(pContext), CResources(this), m_pContext(pContext) {
    // A fresh identifier for each instance, made without looking at any file; opening the same
    // file twice gives two different values from GetId.
    BSE::GenerateUUID(m_id);
}

// The order matters: first the cached model objects, then the shared resources, which also refer
// to an object in the file, and last the file itself.
CDocument::~CDocument() {
    // The model objects go while the file is still open.
    ClearCaches();
    m_sharedResources.SetObject(PDF::CObjectPtr());
    Close();
}

// The starting point of nearly every Create method. Null while no file is open, which the callers
// pass on as a null result.
PDF::CObjectPtr CDocument::NewIndirectObject() {
    return GetFile() != nullptr ? GetFile()->CreateIndirectObject(0, 0, 3) : PDF::CObjectPtr();
}

// The resource dictionary shared within the document, made on first need. It is locked because
// content may go on adding entries to it; FlushSharedResources takes the lock off again before
// writing it.
PDF::CObjectPtr CDocument::GetSharedResources() {
    if (m_sharedResources.IsNull()) {
        PDF::CObjectPtr pObject = NewIndirectObject();
        if (pObject.IsNull())
            return pObject;
        pObject->SetValueObject(PDF::CObjectPtr(new PDF::CDictionaryObject()));
        pObject->Lock();
        m_sharedResources.SetObject(pObject);
    }
    return m_sharedResources;
}

// Writes the shared resources, to be called once nothing will be added to them any more. If they
// were never asked for there is nothing to write and the result is true.
bool CDocument::FlushSharedResources() {
    if (m_sharedResources.IsNull())
        return true;
    m_sharedResources->Unlock();
    return m_sharedResources->Flush(true);
}

BSE::CObjectPtr<DOC::IExtractor<BSE::CObjectPtr<DOC::IPage>>> CDocument::CreatePageExtractor(BSE::IErrorContext*) {
    return BSE::CObjectPtr<DOC::IExtractor<BSE::CObjectPtr<DOC::IPage>>>(new CPageExtractor(this));
}

BSE::CObjectPtr<DOC::IPage> CDocument::CreatePage(const BSE::CRect& mediaBox) {
    // The qualified name is needed because this method hides the one of the base class, which
    // makes the page itself; here it is wrapped and given its media box.
    PDF::CPage page = PDF::CDocument::CreatePage();
    if (page.IsNull())
        return nullptr;
    BSE::CObjectPtr<CPage> pPage(new CPage(page, this));
    pPage->SetMediaBox(mediaBox);
    return BSE::CObjectPtr<DOC::IPage>(pPage.Get());
}

BSE::CObjectPtr<DOC::IExtractor<DOC::CMetadataEntry>> CDocument::CreateMetadataExtractor(BSE::IErrorContext*) {
    return BSE::CObjectPtr<DOC::IExtractor<DOC::CMetadataEntry>>(new CMetadataExtractor(GetMetadata()));
}

BSE::CObjectPtr<DOC::IGenerator<DOC::CMetadataEntry>> CDocument::CreateMetadataGenerator() {
    return BSE::CObjectPtr<DOC::IGenerator<DOC::CMetadataEntry>>(new CMetadataGenerator(GetMetadata()));
}

// Widens the identifier from bytes to 16-bit units.
void CDocument::GetId(BSE::CBasicString<unsigned short>& id) {
    std::vector<unsigned short> text;
    // The cast to unsigned char keeps bytes above 127 from turning into large values through sign
    // extension.
    for (const char* p = m_id.GetData(); p != nullptr && *p != 0; ++p)
        text.push_back(static_cast<unsigned char>(*p));
    // The terminator also makes sure that data() points to a valid empty text when the identifier
    // is empty.
    text.push_back(0);
    id = text.data();
}

// A key by which a caller can recognise a resource it has met before. It is the object's address
// as text, so it holds just as long as that object lives: once freed, the address can come back
// for another resource. False means that the resource has no lasting identity and must be handled
// each time. A null resource does get a key.
bool CDocument::GetResourceKey(DOC::IResource* pResource, BSE::CBasicString<unsigned short>& key) {
    if (pResource != nullptr) {
        if (dynamic_cast<DOC::IPath*>(pResource) != nullptr)
            return false;
        // JBIG2 is let through because CResources hands out one instance per globals object; the
        // other compressions are made anew for each image, so their addresses would say nothing.
        if (dynamic_cast<DOC::IImageCompression*>(pResource) != nullptr &&
            dynamic_cast<DOC::IJbig2Compression*>(pResource) == nullptr)
            return false;
        // Made anew for every use: inline images, encodings, CMaps and ToUnicode maps.
        if (auto* pImage = dynamic_cast<CImageBase*>(pResource); pImage != nullptr && pImage->IsInline())
            return false;
        if (dynamic_cast<DOC::ISimpleEncoding*>(pResource) != nullptr ||
            dynamic_cast<DOC::ICmapEncoding*>(pResource) != nullptr ||
            dynamic_cast<DOC::IToUnicode*>(pResource) != nullptr)
            return false;
    }
    char sz[40];
    std::snprintf(sz, sizeof sz, "%p", static_cast<void*>(pResource));
    std::vector<unsigned short> text(sz, sz + std::strlen(sz));
    text.push_back(0);
    key = text.data();
    return true;
}

// Accepts kinds 0 to 2. The standard space is returned only if it really is a device space in the
// model, and null otherwise.
BSE::CObjectPtr<DOC::IColorSpace> CDocument::GetDeviceColorSpace(int nKind) {
    if (nKind < 0 || nKind > 2)
        return nullptr;
    PDF::CColorSpace* p = GetStandardColorSpace(nKind);
    DOC::IColorSpace* pInterface = AsInterface(p);
    if (pInterface == nullptr || dynamic_cast<DOC::IDeviceColorSpace*>(pInterface) == nullptr)
        return nullptr;
    return pInterface;
}

BSE::CObjectPtr<DOC::IColorSpace> CDocument::CreateICCBasedColorSpace(BSE::IBasicStream<unsigned char>* pProfile,
                                                                     DOC::IColorSpace* pAlternate) {
    return AsInterface(CreateICCBased(pProfile, PdfSpace(pAlternate)));
}

BSE::CObjectPtr<DOC::IColorSpace> CDocument::CreateCalGrayColorSpace(const double* pWhite, const double* pBlack,
                                                                    const double* pGamma) {
    // The white point used when the caller gives none. The black point is passed on as it is, null
    // included, while a missing gamma becomes 1.
    static const double kD65[3] = {0.9505, 1.0, 1.089};
    return AsInterface(CreateCalGray(pWhite != nullptr ? pWhite : kD65, pBlack, pGamma != nullptr ? *pGamma : 1.0));
}

BSE::CObjectPtr<DOC::IColorSpace> CDocument::CreateCalRGBColorSpace(const double* pMatrix, int, const double* pWhite,
                                                                   const double* pBlack, const double* pGamma) {
    static const double kD65[3] = {0.9505, 1.0, 1.089};
    // Without a matrix the linear components are taken as X, Y and Z directly; with the gammas of
    // kOnes they are not bent either. The unnamed length of the matrix is not looked at, so
    // pMatrix must hold nine values.
    static const double kIdentity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    static const double kOnes[3] = {1, 1, 1};
    return AsInterface(CreateCalRGB(pMatrix != nullptr ? pMatrix : kIdentity, pWhite != nullptr ? pWhite : kD65, pBlack,
                                    pGamma != nullptr ? pGamma : kOnes));
}

BSE::CObjectPtr<DOC::IColorSpace> CDocument::CreateLabColorSpace(const double* pWhite, const double* pBlack,
                                                                const double* pRange) {
    static const double kD65[3] = {0.9505, 1.0, 1.089};
    // The caller's ranges begin with the pair for L*, which a PDF Lab space does not store, so the
    // first two values are skipped. From {0, 100, -128, 127, -128, 127} the last four are passed
    // on.
    return AsInterface(CreateLab(pWhite != nullptr ? pWhite : kD65, pBlack, pRange != nullptr ? pRange + 2 : nullptr));
}

BSE::CObjectPtr<DOC::IColorSpace> CDocument::CreateIndexedColorSpace(const unsigned char* pLookup, int nLength,
                                                                    DOC::IColorSpace* pBase) {
    PDF::CColorSpace* pSpace = PdfSpace(pBase);
    // The base decides how many bytes make up one colour, so a base outside the PDF layer, which
    // counts as 0 components, is refused. So is a table shorter than one colour.
    const int nComponents = pSpace != nullptr ? pSpace->GetComponentCount() : 0;
    if (nComponents <= 0 || pLookup == nullptr || nLength < nComponents)
        return nullptr;
    // The second argument is a count of colours, not bytes: 768 bytes over a three-component base
    // give 256. Bytes left over after the last whole colour are not counted.
    return AsInterface(CreateIndexed(nLength / nComponents, pLookup, pSpace));
}

BSE::CObjectPtr<DOC::ISeparationColorSpace> CDocument::CreateSeparationColorSpace(const char* szColorant,
                                                                                  DOC::IColorSpace* pAlternate,
                                                                                  DOC::IFunction* pTintTransform) {
    // Alternate and tint must both have PDF objects, since the array below refers to them. This is
    // checked before an indirect object is made, so a refusal leaves no unused object in the file.
    PDF::CObjectPtr pAlternateObject = SpaceObject(pAlternate), pTint = FunctionObject(pTintTransform);
    if (pAlternateObject.IsNull() || pTint.IsNull())
        return nullptr;
    PDF::CObjectPtr pObject = NewIndirectObject();
    if (pObject.IsNull())
        return nullptr;
    pObject->SetSize(4);
    pObject->SetAt(0, Name("Separation"));
    pObject->SetAt(1, Name(szColorant != nullptr ? szColorant : ""));
    pObject->SetAt(2, pAlternateObject);
    pObject->SetAt(3, pTint);
    // The finished array is read back like one from a file, so the new space is the same kind of
    // object as an opened one. If the reader makes anything but a separation the cast gives null.
    auto* p = dynamic_cast<PDF::CSeparationColorSpace*>(PDF::CreateColorSpace(this, pObject.Get()));
    return BSE::CObjectPtr<DOC::ISeparationColorSpace>(p);
}

BSE::CObjectPtr<DOC::INChannelColorSpace>
CDocument::CreateNChannelColorSpace(const char* const* pColorants, int nColorants, DOC::IColorSpace* pAlternate,
                                    DOC::IFunction* pTintTransform, DOC::IColorSpace* pProcess,
                                    const char* const* pComponents, int nComponents) {
    // The same scheme as for a separation, with a list of names in place of one. The entries of
    // pColorants are used without a check, so nColorants must not exceed the real count.
    PDF::CObjectPtr pAlternateObject = SpaceObject(pAlternate), pTint = FunctionObject(pTintTransform);
    if (pAlternateObject.IsNull() || pTint.IsNull() || pColorants == nullptr || nColorants <= 0)
        return nullptr;
    PDF::CObjectPtr pObject = NewIndirectObject();
    if (pObject.IsNull())
        return nullptr;
    PDF::CObjectPtr pNames(new PDF::CArrayObject());
    for (int i = 0; i < nColorants; ++i)
        pNames->Add(Name(pColorants[i]));
    pObject->SetSize(4);
    pObject->SetAt(0, Name("DeviceN"));
    pObject->SetAt(1, pNames);
    pObject->SetAt(2, pAlternateObject);
    pObject->SetAt(3, pTint);
    PDF::CObjectPtr pProcessObject = SpaceObject(pProcess);
    // The attributes dictionary is written only along with a process space: it becomes the fifth
    // element, names the subtype NChannel and lists which components the process space stands for.
    // Without a process space the array stays at four elements.
    if (!pProcessObject.IsNull()) {
        PDF::CObjectPtr pAttributes(new PDF::CDictionaryObject());
        pAttributes->AddEntry("Subtype", Name("NChannel"));
        PDF::CObjectPtr pProcessDict(new PDF::CDictionaryObject());
        pProcessDict->AddEntry("ColorSpace", pProcessObject);
        PDF::CObjectPtr pNamesOfProcess(new PDF::CArrayObject());
        for (int i = 0; pComponents != nullptr && i < nComponents; ++i)
            pNamesOfProcess->Add(Name(pComponents[i]));
        pProcessDict->AddEntry("Components", pNamesOfProcess);
        pAttributes->AddEntry("Process", pProcessDict);
        pObject->Add(pAttributes);
    }
    PDF::CColorSpace* p = PDF::CreateColorSpace(this, pObject.Get());
    auto* pInterface = dynamic_cast<DOC::INChannelColorSpace*>(AsInterface(p));
    return BSE::CObjectPtr<DOC::INChannelColorSpace>(pInterface);
}

// A path has no PDF object of its own; it is purely a model object, and GetResourceKey gives it no
// key.
BSE::CObjectPtr<DOC::IPath> CDocument::CreatePath() { return BSE::CObjectPtr<DOC::IPath>(new CPath()); }

// Compressions ---------------------------------------------------------------------------------------

BSE::CObjectPtr<DOC::IJpegCompression> CDocument::CreateJpegCompression(int nTransform) {
    PDF::CObjectPtr pParameters;
    // The value 1 is not written; the compression is then made with null parameters. Any other
    // value goes into a new dictionary.
    if (nTransform != 1) {
        pParameters = new PDF::CDictionaryObject();
        pParameters->AddEntry("ColorTransform", Integer(nTransform));
    }
    return BSE::CObjectPtr<DOC::IJpegCompression>(new CJpegCompression(pParameters));
}

BSE::CObjectPtr<DOC::IGenericDataCompression> CDocument::CreateGenericDataCompression(int nKind, int nPredictor,
                                                                                     int nColors, int nBits,
                                                                                     int nColumns,
                                                                                     bool bEarlyChange) {
    PDF::CObjectPtr pParameters;
    // True when EarlyChange 0 has to be written, that is for LZW with early change switched off.
    // PDF assumes early change when the entry is absent, and Flate has no such setting.
    const bool bLzwEarly = nKind == DOC::IGenericDataCompression::eLZW && !bEarlyChange;
    if (nPredictor != 1 || bLzwEarly) {
        pParameters = new PDF::CDictionaryObject();
        // Colors, BitsPerComponent and Columns mean something just with a predictor, so they are
        // written inside this branch and left out at their defaults of 1, 8 and 1. Predictor 15
        // with 3 colours, 8 bits and 100 columns gives Predictor, Colors and Columns.
        if (nPredictor != 1) {
            pParameters->AddEntry("Predictor", Integer(nPredictor));
            if (nColors != 1)
                pParameters->AddEntry("Colors", Integer(nColors));
            if (nBits != 8)
                pParameters->AddEntry("BitsPerComponent", Integer(nBits));
            if (nColumns != 1)
                pParameters->AddEntry("Columns", Integer(nColumns));
        }
        if (bLzwEarly)
            pParameters->AddEntry("EarlyChange", Integer(0));
    }
    return BSE::CObjectPtr<DOC::IGenericDataCompression>(new CGenericDataCompression(pParameters, nKind));
}

BSE::CObjectPtr<DOC::ICcittFaxCompression> CDocument::CreateCcittFaxCompression(int nK, int nFlags, int nColumns) {
    using C = DOC::ICcittFaxCompression;
    PDF::CObjectPtr pParameters;
    // These are the PDF defaults: K 0, 1728 columns, end of block on and the other flags off. If
    // all of them hold, no dictionary is made.
    if (nK != 0 || nFlags != C::eEndOfBlock || nColumns != 1728) {
        pParameters = new PDF::CDictionaryObject();
        if (nK != 0)
            pParameters->AddEntry("K", Integer(nK));
        if (nColumns != 1728)
            pParameters->AddEntry("Columns", Integer(nColumns));
        if (nFlags & C::eEndOfLine)
            pParameters->AddEntry("EndOfLine", Boolean(true));
        if (nFlags & C::eEncodedByteAlign)
            pParameters->AddEntry("EncodedByteAlign", Boolean(true));
        // The one flag whose default is true, so it is written when it is missing from nFlags, the
        // reverse of the others. K -1 with eEndOfBlock and eBlackIs1 at 1728 columns gives just K
        // and BlackIs1.
        if (!(nFlags & C::eEndOfBlock))
            pParameters->AddEntry("EndOfBlock", Boolean(false));
        if (nFlags & C::eBlackIs1)
            pParameters->AddEntry("BlackIs1", Boolean(true));
    }
    return BSE::CObjectPtr<DOC::ICcittFaxCompression>(new CCcittFaxCompression(pParameters));
}

BSE::CObjectPtr<DOC::IJbig2Compression> CDocument::CreateJbig2Compression(BSE::IBasicStream<unsigned char>* pGlobals) {
    PDF::CObjectPtr pParameters;
    if (pGlobals != nullptr) {
        // The globals have to be a stream of their own that the parameters refer to, hence a
        // separate indirect object. If it cannot be made or filled there is no compression, since
        // the image data would be unreadable without its globals. Without pGlobals the parameters
        // stay null.
        PDF::CObjectPtr pStream = NewIndirectObject();
        if (pStream.IsNull() || !pStream->Encode(pGlobals, "FlateDecode", nullptr))
            return nullptr;
        pParameters = new PDF::CDictionaryObject();
        pParameters->AddEntry("JBIG2Globals", pStream);
    }
    return BSE::CObjectPtr<DOC::IJbig2Compression>(new CJbig2Compression(pParameters));
}

BSE::CObjectPtr<DOC::IJpeg2000Compression> CDocument::CreateJpeg2000Compression() {
    return BSE::CObjectPtr<DOC::IJpeg2000Compression>(new CJpeg2000Compression());
}

// Shadings -------------------------------------------------------------------------------------------

BSE::CObjectPtr<DOC::IShadingPattern> CDocument::CreateShadingPattern(DOC::IShading* pShading,
                                                                     const BSE::CTransformMatrix& matrix) {
    // The pattern keeps the model shading as well as a reference to its PDF object, so a shading
    // that does not belong to this model is refused.
    CShading* pModel = pShading != nullptr ? CShading::From(pShading) : nullptr;
    if (pModel == nullptr)
        return nullptr;
    PDF::CObjectPtr pObject = NewIndirectObject();
    if (pObject.IsNull())
        return nullptr;
    pObject->AddEntry("Type", Name("Pattern"));
    pObject->AddEntry("PatternType", Integer(2));
    // An absent Matrix means identity to a reader, so an identity matrix is not written.
    if (!matrix.IsIdentity())
        pObject->AddEntry("Matrix", PDF::CreateMatrixArray(matrix));
    pObject->AddEntry("Shading", PDF::CObjectPtr(pModel->GetPdfObject()));
    return BSE::CObjectPtr<DOC::IShadingPattern>(new CShadingPattern(pObject, pModel));
}

BSE::CObjectPtr<DOC::IMeshShading> CDocument::CreateMeshShading(int nType, DOC::IColorSpace* pColorSpace,
                                                                int nBitsPerCoordinate, int nBitsPerComponent,
                                                                int nBitsPerFlag,
                                                                BSE::IBasicStream<unsigned char>* pData,
                                                                DOC::IFunction* pFunction, int nVerticesPerRow) {
    PDF::CObjectPtr pSpaceObject = SpaceObject(pColorSpace);
    if (pSpaceObject.IsNull() || pData == nullptr)
        return nullptr;
    CFunction* pModelFunction = pFunction != nullptr ? CFunction::From(pFunction) : nullptr;
    PDF::CObjectPtr pObject = NewIndirectObject();
    if (pObject.IsNull())
        return nullptr;
    pObject->AddEntry("ShadingType", Integer(nType));
    pObject->AddEntry("ColorSpace", pSpaceObject);
    pObject->AddEntry("BitsPerCoordinate", Integer(nBitsPerCoordinate));
    pObject->AddEntry("BitsPerComponent", Integer(nBitsPerComponent));
    // Type 5 is a lattice, whose shape follows from the length of its rows, so it has no edge
    // flags. The other mesh types carry a flag with each vertex or patch and need its width. The
    // argument that does not apply to nType is ignored.
    if (nType == 5)
        pObject->AddEntry("VerticesPerRow", Integer(nVerticesPerRow));
    else
        pObject->AddEntry("BitsPerFlag", Integer(nBitsPerFlag));
    if (pModelFunction != nullptr && pModelFunction->GetPdfObject() != nullptr)
        pObject->AddEntry("Function", PDF::CObjectPtr(pModelFunction->GetPdfObject()));
    // The caller's data must already be packed with the bit widths given above; here it is just
    // compressed and stored.
    if (!pObject->Encode(pData, "FlateDecode", nullptr))
        return nullptr;
    return BSE::CObjectPtr<DOC::IMeshShading>(new CMeshShading(pObject, pColorSpace, pModelFunction));
}

BSE::CObjectPtr<DOC::IFunctionBasedShading> CDocument::CreateFunctionBasedShading(DOC::IColorSpace* pColorSpace,
                                                                                 const BSE::CRect& domain,
                                                                                 const BSE::CTransformMatrix& matrix,
                                                                                 DOC::IFunction* pFunction) {
    PDF::CObjectPtr pSpaceObject = SpaceObject(pColorSpace);
    CFunction* pModelFunction = pFunction != nullptr ? CFunction::From(pFunction) : nullptr;
    // The function is the only source of colour for this shading, so unlike the mesh it cannot do
    // without one.
    if (pSpaceObject.IsNull() || pModelFunction == nullptr || pModelFunction->GetPdfObject() == nullptr)
        return nullptr;
    PDF::CObjectPtr pObject = NewIndirectObject();
    if (pObject.IsNull())
        return nullptr;
    pObject->AddEntry("ShadingType", Integer(1));
    pObject->AddEntry("ColorSpace", pSpaceObject);
    if (Differs(domain.x1, 0) || Differs(domain.y1, 0) || Differs(domain.x2, 1) || Differs(domain.y2, 1)) {
        // The rectangle stores corners, but Domain wants the two x limits before the two y limits:
        // corners (0, 0) and (2, 3) become [0 2 0 3]. The unit square is the default and is not
        // written.
        const double d[4] = {domain.x1, domain.x2, domain.y1, domain.y2};
        pObject->AddEntry("Domain", Reals(d, 4));
    }
    if (!matrix.IsIdentity())
        pObject->AddEntry("Matrix", PDF::CreateMatrixArray(matrix));
    pObject->AddEntry("Function", PDF::CObjectPtr(pModelFunction->GetPdfObject()));
    return BSE::CObjectPtr<DOC::IFunctionBasedShading>(
        new CFunctionBasedShading(pObject, pColorSpace, pModelFunction));
}

BSE::CObjectPtr<DOC::IGradientShading> CDocument::CreateGradientShading(int nType, DOC::IColorSpace* pColorSpace,
                                                                       DOC::IFunction* pFunction, const double p0[2],
                                                                       double r0, double r1, double t0, double t1,
                                                                       const double p1[2], bool bExtendStart,
                                                                       bool bExtendEnd) {
    // Makes an axial or radial shading. p0 and p1 are read without a null check, so the caller
    // must pass two values in each.
    PDF::CObjectPtr pSpaceObject = SpaceObject(pColorSpace);
    CFunction* pModelFunction = pFunction != nullptr ? CFunction::From(pFunction) : nullptr;
    if (pSpaceObject.IsNull() || pModelFunction == nullptr || pModelFunction->GetPdfObject() == nullptr)
        return nullptr;
    PDF::CObjectPtr pObject = NewIndirectObject();
    if (pObject.IsNull())
        return nullptr;
    pObject->AddEntry("ShadingType", Integer(nType));
    pObject->AddEntry("ColorSpace", pSpaceObject);
    pObject->AddEntry("Function", PDF::CObjectPtr(pModelFunction->GetPdfObject()));
    // Radial shadings (type 3) store centre and radius for both circles: centre (10, 10) with
    // radii 0 and 50 gives [10 10 0 10 10 50]. For any other type just the two end points are
    // stored and r0 and r1 are ignored.
    if (nType == 3) {
        const double c[6] = {p0[0], p0[1], r0, p1[0], p1[1], r1};
        pObject->AddEntry("Coords", Reals(c, 6));
    } else {
        const double c[4] = {p0[0], p0[1], p1[0], p1[1]};
        pObject->AddEntry("Coords", Reals(c, 4));
    }
    // The default parameter range is 0 to 1. If one end differs both are written, as Domain has to
    // hold the full pair.
    if (Differs(t0, 0) || Differs(t1, 1)) {
        const double d[2] = {t0, t1};
        pObject->AddEntry("Domain", Reals(d, 2));
    }
    // Both values default to false, so the entry is needed as soon as one of them is true, and
    // then it holds both.
    if (bExtendStart || bExtendEnd) {
        PDF::CObjectPtr pExtend(new PDF::CArrayObject());
        pExtend->Add(Boolean(bExtendStart));
        pExtend->Add(Boolean(bExtendEnd));
        pObject->AddEntry("Extend", pExtend);
    }
    return BSE::CObjectPtr<DOC::IGradientShading>(new CGradientShading(pObject, pColorSpace, pModelFunction));
}

// Functions ------------------------------------------------------------------------------------------

namespace {
// Writes the entries that the function types share. m and n count pairs, not single numbers; a
// negative m is taken as 0.
void AddDomainAndRange(PDF::CObject* pObject, int nType, const double* pDomainLo, const double* pDomainHi, int m,
                       const double* pRangeLo, const double* pRangeHi, int n) {
    pObject->AddEntry("FunctionType", Integer(nType));
    pObject->AddEntry("Domain", Pairs(pDomainLo, pDomainHi, std::max(0, m)));
    // No Range at all rather than an empty one, which peers read as a function without outputs.
    if (n > 0)
        pObject->AddEntry("Range", Pairs(pRangeLo, pRangeHi, n));
}
} // namespace

BSE::CObjectPtr<DOC::ISampledFunction>
CDocument::CreateSampledFunction(const double* pDomainLo, int m, const double* pDomainHi, int, const double* pRangeLo,
                                 int n, const double* pRangeHi, int, const int* pSize, int nSize, int nBitsPerSample,
                                 int nOrder, const double* pEncodeLo, int nEncode, const double* pEncodeHi, int,
                                 const double* pDecodeLo, int nDecode, const double* pDecodeHi, int,
                                 BSE::IBasicStream<unsigned char>* pSamples) {
    // The unnamed lengths that follow the upper bounds are not read, here or in the function
    // makers below. Each upper array must therefore hold as many values as its lower one, or be
    // null, which Pairs writes as zeros.
    PDF::CObjectPtr pObject = NewIndirectObject();
    if (pObject.IsNull() || pSamples == nullptr)
        return nullptr;
    AddDomainAndRange(pObject, 0, pDomainLo, pDomainHi, m, pRangeLo, pRangeHi, n);
    PDF::CObjectPtr pSizes(new PDF::CArrayObject());
    for (int i = 0; pSize != nullptr && i < nSize; ++i)
        pSizes->Add(Integer(pSize[i]));
    pObject->AddEntry("Size", pSizes);
    pObject->AddEntry("BitsPerSample", Integer(nBitsPerSample));
    if (nOrder != 1)
        pObject->AddEntry("Order", Integer(nOrder));
    bool bEncode = false;
    for (int i = 0; i < nEncode; ++i) {
        // The default for Encode maps an input onto the whole sample row, from 0 to its size less
        // 1. With a size of 16 the pair 0 15 is the default, while 15 0, which reads the samples
        // backwards, has to be written.
        const double dSize = pSize != nullptr && i < nSize ? pSize[i] - 1.0 : 0.0;
        bEncode = bEncode || Differs(pEncodeLo ? pEncodeLo[i] : 0, 0) || Differs(pEncodeHi ? pEncodeHi[i] : 0, dSize);
    }
    // One pair that differs is enough to write all of them, since the array is matched to the
    // inputs by position.
    if (nEncode > 0 && bEncode)
        pObject->AddEntry("Encode", Pairs(pEncodeLo, pEncodeHi, nEncode));
    bool bDecode = false;
    for (int i = 0; i < nDecode; ++i) {
        // The default for Decode is the Range itself, so each pair is compared with the range of
        // the same output; a pair beyond the ranges is compared with 0 0.
        const double lo = pRangeLo != nullptr && i < n ? pRangeLo[i] : 0, hi = pRangeHi != nullptr && i < n ? pRangeHi[i] : 0;
        bDecode = bDecode || Differs(pDecodeLo ? pDecodeLo[i] : 0, lo) || Differs(pDecodeHi ? pDecodeHi[i] : 0, hi);
    }
    if (bDecode)
        pObject->AddEntry("Decode", Pairs(pDecodeLo, pDecodeHi, nDecode));
    if (!pObject->Encode(pSamples, "FlateDecode", nullptr))
        return nullptr;
    // The function is parsed from the finished object, so the model class works on what is in the
    // file and not on the arguments. If the object does not read as a sampled function, the result
    // is null.
    auto* p = MakeKind<PDF::CType0Function>(pObject);
    return p != nullptr ? BSE::CObjectPtr<DOC::ISampledFunction>(new CSampledFunction(p)) : nullptr;
}

BSE::CObjectPtr<DOC::IExponentialFunction>
CDocument::CreateExponentialFunction(const double* pDomainLo, int m, const double* pDomainHi, int,
                                     const double* pRangeLo, int n, const double* pRangeHi, int, const double* pC0,
                                     int nC0, const double* pC1, int nC1, double dN) {
    PDF::CObjectPtr pObject = NewIndirectObject();
    if (pObject.IsNull())
        return nullptr;
    AddDomainAndRange(pObject, 2, pDomainLo, pDomainHi, m, pRangeLo, pRangeHi, n);
    // The default for C0 is a single 0 and for C1 a single 1. The count is part of the test: {0,
    // 0, 0} must be written, because it also says that the function has three outputs.
    if (!(nC0 == 1 && pC0 != nullptr && pC0[0] == 0.0))
        pObject->AddEntry("C0", Reals(pC0, nC0));
    if (!(nC1 == 1 && pC1 != nullptr && pC1[0] == 1.0))
        pObject->AddEntry("C1", Reals(pC1, nC1));
    pObject->AddEntry("N", Real(dN));
    auto* p = MakeKind<PDF::CType2Function>(pObject);
    return p != nullptr ? BSE::CObjectPtr<DOC::IExponentialFunction>(new CExponentialFunction(p)) : nullptr;
}

BSE::CObjectPtr<DOC::IStitchingFunction>
CDocument::CreateStitchingFunction(const double* pDomainLo, int m, const double* pDomainHi, int,
                                   const double* pRangeLo, int n, const double* pRangeHi, int,
                                   const BSE::CIObjectArray& functions, const double* pBounds, int nBounds,
                                   const double* pEncodeLo, int nEncode, const double* pEncodeHi, int) {
    // The model functions and the references to their PDF objects are collected side by side, so
    // that index i means the same member in both lists. This happens before the indirect object is
    // made, so a foreign member is refused without leaving anything in the file.
    BSE::CIObjectArray members;
    PDF::CObjectPtr pList(new PDF::CArrayObject());
    for (int i = 0; i < functions.GetCount(); ++i) {
        CFunction* pMember = dynamic_cast<CFunction*>(functions.GetAt(i));
        if (pMember == nullptr || pMember->GetPdfObject() == nullptr)
            return nullptr;
        members.Add(pMember);
        pList->Add(PDF::CObjectPtr(pMember->GetPdfObject()));
    }
    PDF::CObjectPtr pObject = NewIndirectObject();
    if (pObject.IsNull())
        return nullptr;
    AddDomainAndRange(pObject, 3, pDomainLo, pDomainHi, m, pRangeLo, pRangeHi, n);
    // Bounds and Encode are written as given and not checked against the members. PDF expects one
    // bound fewer than there are members, and one Encode pair for each.
    pObject->AddEntry("Bounds", Reals(pBounds, nBounds));
    pObject->AddEntry("Functions", pList);
    pObject->AddEntry("Encode", Pairs(pEncodeLo, pEncodeHi, std::max(0, nEncode)));
    auto* p = MakeKind<PDF::CType3Function>(pObject);
    return p != nullptr ? BSE::CObjectPtr<DOC::IStitchingFunction>(new CStitchingFunction(p, std::move(members)))
                        : nullptr;
}

BSE::CObjectPtr<DOC::IPostScriptFunction>
CDocument::CreatePostScriptFunction(const double* pDomainLo, int m, const double* pDomainHi, int,
                                    const double* pRangeLo, int n, const double* pRangeHi, int,
                                    BSE::IBasicStream<unsigned char>* pProgram) {
    PDF::CObjectPtr pObject = NewIndirectObject();
    if (pObject.IsNull() || pProgram == nullptr)
        return nullptr;
    AddDomainAndRange(pObject, 4, pDomainLo, pDomainHi, m, pRangeLo, pRangeHi, n);
    // The program text is stored compressed and not looked at here; it is the parsing in MakeKind
    // that decides whether a function comes out.
    if (!pObject->Encode(pProgram, "FlateDecode", nullptr))
        return nullptr;
    auto* p = MakeKind<PDF::CType4Function>(pObject);
    return p != nullptr ? BSE::CObjectPtr<DOC::IPostScriptFunction>(new CPostScriptFunction(p)) : nullptr;
}

BSE::CObjectPtr<DOC::IArrayFunction> CDocument::CreateArrayFunction(const BSE::CIObjectArray& functions) {
    // Members that are no functions of this model, or that disagree in their inputs, make no
    // array: refused before anything is written.
    BSE::CIObjectArray members;
    int nInputs = -1;
    bool bAgree = functions.GetCount() > 0;
    for (int i = 0; i < functions.GetCount() && bAgree; ++i) {
        CFunction* pMember = dynamic_cast<CFunction*>(functions.GetAt(i));
        if (pMember == nullptr || pMember->GetPdfObject() == nullptr) {
            bAgree = false;
            break;
        }
        // Called without buffers just for its result, the number of inputs of the member.
        const int m = pMember->GetDomain(nullptr, 0, nullptr, 0);
        // The first member sets the number, as nInputs is still -1, and later ones must match it.
        // With inputs 1, 1, 2 the third makes bAgree false and ends the loop. An empty list never
        // agrees.
        bAgree = nInputs < 0 || m == nInputs;
        nInputs = m;
        members.Add(pMember);
    }
    PDF::CObjectPtr pObject = bAgree ? NewIndirectObject() : PDF::CObjectPtr();
    // Covers both a refused list and a document without a file. Either way the caller gets a
    // report and null.
    if (pObject.IsNull()) {
        ReportNotImplemented(m_pContext, "unknown function type");
        return nullptr;
    }
    // A function array is a bare array of its members with no dictionary around it, so each
    // reference is added straight to the object.
    for (int i = 0; i < members.GetCount(); ++i)
        pObject->Add(PDF::CObjectPtr(dynamic_cast<CFunction*>(members.GetAt(i))->GetPdfObject()));
    auto* p = MakeKind<PDF::CFunctionArray>(pObject);
    if (p == nullptr) {
        ReportNotImplemented(m_pContext, "unknown function type");
        return nullptr;
    }
    return BSE::CObjectPtr<DOC::IArrayFunction>(new CArrayFunction(p, std::move(members)));
}

// Creation functions ------------------------------------------------------------------------------------

namespace {
// The last error code recorded in the context, or 0 when there is no context or no handler to ask.
uint32_t LastCode(BSE::IErrorContext* pContext) {
    if (BSE::IsNull(pContext))
        return 0;
    BSE::CErrorHandler* pHandler = BSE::GetErrorHandler(pContext);
    return pHandler != nullptr ? pHandler->GetLastCode() : 0;
}

// Shared by both open functions. On failure it throws a PDF::CError and never returns null, unlike
// CreateDocument, so callers need a handler and not a null check.
BSE::CObjectPtr<CDocument> Open(PDF::IByteStream* pInput, PDF::IByteStream* pFdf, const PDF::CTextString& password,
                                BSE::IErrorContext* pContext, int nOption) {
    // The document is built on a plug of its own and not on the caller's context, because it may
    // live longer than that context. It adopts the plug, which keeps it alive for as long as the
    // document needs it.
    BSE::CObjectPtr<CErrorContextPlug> pPlug(new CErrorContextPlug());
    BSE::CObjectPtr<CDocument> pDocument(new CDocument(pPlug.Get()));
    pDocument->AdoptPlug(pPlug);
    bool bOpen;
    {
        // Ties the caller's context to the plug for this block, so errors met while opening reach
        // the caller. The tie ends with the block, before a failure is dealt with.
        CErrorContextPlugGuard guard(pPlug, pContext);
        bOpen = pFdf != nullptr ? pDocument->OpenFile(pInput, pFdf, password, nOption != 0)
                                : pDocument->Open(pInput, password, nOption != 0);
        if (bOpen)
            pDocument->SetModelCompliance(static_cast<int>(pDocument->PDF::CDocument::GetComplianceCode()));
    }
    if (!bOpen) {
        // The code is fetched before the document is let go, so that nothing reported while it
        // closes can take its place. Without a context the error is thrown with code 0.
        const uint32_t nCode = LastCode(pContext);
        pDocument = nullptr;
        throw PDF::CError(nCode);
    }
    return pDocument;
}
} // namespace

BSE::CObjectPtr<CDocument> OpenDocument(PDF::IByteStream* pInput, const PDF::CTextString& password,
                                        BSE::IErrorContext* pContext, int nOption) {
    return Open(pInput, nullptr, password, pContext, nOption);
}

BSE::CObjectPtr<CDocument> OpenDocumentWithFdf(PDF::IByteStream* pInput, PDF::IByteStream* pFdf,
                                               const PDF::CTextString& password, BSE::IErrorContext* pContext,
                                               int nOption) {
    return Open(pInput, pFdf, password, pContext, nOption);
}

// Starts a new document that writes to pOutput. It uses the same plug arrangement as Open, but the
// guard holds to the end of the function and a failure gives null instead of an exception.
BSE::CObjectPtr<CDocument> CreateDocument(PDF::IByteStream* pOutput, BSE::IErrorContext* pContext) {
    BSE::CObjectPtr<CErrorContextPlug> pPlug(new CErrorContextPlug());
    BSE::CObjectPtr<CDocument> pDocument(new CDocument(pPlug.Get()));
    pDocument->AdoptPlug(pPlug);
    CErrorContextPlugGuard guard(pPlug, pContext);
    if (!pDocument->Create(pOutput, PDF::CString(), PDF::CString(), -1, 128, nullptr, nullptr, PDF::CString(), true,
                           false))
        return nullptr;
    // The model's compliance is taken over from the PDF layer once the file exists. The qualified
    // name picks the base class method, as in Open.
    pDocument->SetModelCompliance(static_cast<int>(pDocument->PDF::CDocument::GetComplianceCode()));
    return pDocument;
}

} // namespace PDFDOC
