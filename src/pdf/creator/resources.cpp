// The creator's functions, masks, XObjects, shadings, groups, images and outline items.
#include <cstring>

#include "base/trace.h"
#include "images/codecs/codec.h"
#include "images/filters/bitonal.h"
#include "pdf/creator/creator.h"
#include "pdf/objects/array.h"
#include "pdf/objects/dictionary.h"
#include "pdf/objects/textstring.h"
#include "pdf/objects/utilities.h"
#include "pdf/objects/values.h"
#include "streams/bufferedstream.h"
#include "streams/invert.h"
#include "streams/memorystream.h"

namespace PDF {

namespace {

// Builds the PDF dictionaries and streams a page's content refers to, and hands them back for the
// caller to place where they are used. The small helpers wrap plain values as PDF objects. Parts
// that live inside another object are made as direct dictionaries, while functions, XObjects and
// images start from NewObject, whose null result is passed on as a null object or an empty image.
// Only the two function builders flush what they make; the other objects can still take entries
// after they are returned. Annotations are delegated to a builder installed at run time.
CObjectPtr Name(const char* sz) { return CObjectPtr(new CNameObject(sz)); }
CObjectPtr Integer(int n) { return CObjectPtr(new CIntegerObject(n)); }
CObjectPtr Real(double d) { return CObjectPtr(new CRealObject(d)); }
CObjectPtr Boolean(bool b) { return CObjectPtr(new CBooleanObject(b)); }

// 2n reals: the caller's, or 0 1 0 1 ...
CObjectPtr Intervals(const double* p, int n) {
    // Each interval is a lower and an upper bound, so a non-null p must hold 2 * n values; for n =
    // 3 six are read.
    CObjectPtr pArray(new CArrayObject());
    for (int i = 0; i < 2 * n; ++i)
        pArray->Add(Real(p != nullptr ? p[i] : (i % 2 == 0 ? 0.0 : 1.0)));
    return pArray;
}

// A stream whose data is one space, stored without a filter.
void SetSpaceData(const CObjectPtr& pObject) {
    BSE::CObjectPtr<BSE::CMemoryStream> pData(new BSE::CMemoryStream(0, 8192));
    const unsigned char space = ' ';
    pData->Write(&space, 1);
    // Goes back to the start after the write, so that the byte just written is there for Encode to
    // read.
    pData->Reset();
    pObject->Encode(pData.Get(), nullptr, nullptr);
}

// One pointer for all creators: installing a builder through one of them changes what each of them
// does. Null means that no annotation can be made.
CCreator::TAnnotationBuilder g_pfnAnnotationBuilder = nullptr;

} // namespace

// Compares two array elements that are themselves pointers to the keys, hence the double
// dereference. The keys are compared, not subtracted, because a difference can overflow: for
// -2147483648 and 1 it does not fit 32 bits, while the comparison gives -1 as it should.
int CompareIntKeys(const void* pFirst, const void* pSecond) {
    const int32_t a = **static_cast<const int32_t* const*>(pFirst);
    const int32_t b = **static_cast<const int32_t* const*>(pSecond);
    return a < b ? -1 : a > b ? 1 : 0;
}

// Makes a type 0 function, a table of samples with m inputs and n outputs. The caller must supply
// m sizes and as many samples as the sizes multiplied together times n: sizes 4 and 4 with three
// outputs at 8 bits take 4 * 4 * 3 = 48 bytes. A null domain or range becomes 0 to 1 for each
// input or output.
CObjectPtr CCreator::CreateSampledFunction(int m, int n, const double* pDomain, const double* pRange, const int* pSize,
                                           int nBitsPerSample, BSE::IBasicStream<unsigned char>* pSamples) {
    // Checked before NewObject, so that a refused call adds no object to the file.
    if (m < 1 || n < 1 || pSize == nullptr || BSE::IsNull(pSamples))
        return CObjectPtr();
    CObjectPtr pDomainArray = Intervals(pDomain, m), pRangeArray = Intervals(pRange, n);
    CObjectPtr pFunction = NewObject();
    if (pFunction.IsNull())
        return pFunction;
    pFunction->AddEntry("Type", Name("Function"));
    pFunction->AddEntry("FunctionType", Integer(0));
    pFunction->AddEntry("Domain", pDomainArray);
    pFunction->AddEntry("Range", pRangeArray);
    CObjectPtr pSizeArray(new CArrayObject());
    for (int i = 0; i < m; ++i)
        pSizeArray->Add(Integer(pSize[i]));
    pFunction->AddEntry("Size", pSizeArray);
    pFunction->AddEntry("BitsPerSample", Integer(nBitsPerSample));
    pFunction->Encode(pSamples, "FlateDecode", nullptr);
    // Comes last because the object is written out here; entries and data have to be complete by
    // then.
    pFunction->Flush(true);
    return pFunction;
}

// Makes a type 4 function, whose stream is the calculator program itself. This type requires a
// Range and readers clip the results to it, so with a null pRange each output is limited to 0 to
// 1.
CObjectPtr CCreator::CreatePostScriptFunction(int m, int n, const double* pDomain, const double* pRange,
                                              BSE::IBasicStream<unsigned char>* pProgram) {
    if (m < 1 || n < 1 || BSE::IsNull(pProgram))
        return CObjectPtr();
    CObjectPtr pDomainArray = Intervals(pDomain, m), pRangeArray = Intervals(pRange, n);
    CObjectPtr pFunction = NewObject();
    if (pFunction.IsNull())
        return pFunction;
    pFunction->AddEntry("Type", Name("Function"));
    pFunction->AddEntry("FunctionType", Integer(4));
    pFunction->AddEntry("Domain", pDomainArray);
    pFunction->AddEntry("Range", pRangeArray);
    pFunction->Encode(pProgram, "FlateDecode", nullptr);
    pFunction->Flush(true);
    return pFunction;
}

// The group supplies the mask values, from its alpha or from the luminosity of its colours. No
// backdrop colour or transfer function is written, so readers use their defaults: a black backdrop
// and unchanged values.
CObjectPtr CCreator::CreateSoftMask(bool bAlpha, const CObjectPtr& pGroup) {
    CObjectPtr pMask(new CDictionaryObject());
    pMask->AddEntry("Type", Name("Mask"));
    pMask->AddEntry("S", Name(bAlpha ? "Alpha" : "Luminosity"));
    pMask->AddEntry("G", pGroup);
    return pMask;
}

// Makes one element for an image's Alternates array. OC is left out when there is no optional
// content, which leaves the alternate's visibility unrestricted.
CObjectPtr CCreator::CreateAlternateImage(bool bDefaultForPrinting, const CObjectPtr& pImage,
                                          const CObjectPtr& pOptionalContent) {
    CObjectPtr pDict(new CDictionaryObject());
    pDict->AddEntry("Image", pImage);
    pDict->AddEntry("DefaultForPrinting", Boolean(bDefaultForPrinting));
    if (!pOptionalContent.IsNull())
        pDict->AddEntry("OC", pOptionalContent);
    return pDict;
}

// Makes a form that stands for a page of another file. Readers that do not import the page draw
// the form's own content instead, which is a single space and so leaves no marks. The page index
// is written as given.
CObjectPtr CCreator::CreateReferenceXObject(const BSE::CRect& bbox, const CObjectPtr& pFileSpec, int nPage) {
    CObjectPtr pRef(new CDictionaryObject());
    pRef->AddEntry("F", pFileSpec);
    pRef->AddEntry("Page", Integer(nPage));
    CObjectPtr pForm = NewObject();
    if (pForm.IsNull())
        return pForm;
    pForm->AddEntry("Type", Name("XObject"));
    pForm->AddEntry("Subtype", Name("Form"));
    pForm->AddEntry("FormType", Integer(1));
    pForm->AddEntry("BBox", CreateRectArray(bbox));
    pForm->AddEntry("Ref", pRef);
    SetSpaceData(pForm);
    return pForm;
}

// PostScript can be embedded as an XObject of subtype PS or as a form marked by Subtype2; bForm
// selects the second. The object is returned unflushed, and with a null pData it has its entries
// but no data yet.
CObjectPtr CCreator::CreatePostScriptXObject(const BSE::CRect& bbox, BSE::IBasicStream<unsigned char>* pData,
                                             const CObjectPtr& pLevel1, bool bForm) {
    CObjectPtr pObject = NewObject();
    if (pObject.IsNull())
        return pObject;
    pObject->AddEntry("Type", Name("XObject"));
    pObject->AddEntry("Subtype", Name(bForm ? "Form" : "PS"));
    if (bForm)
        pObject->AddEntry("Subtype2", Name("PS"));
    pObject->AddEntry("FormType", Integer(1));
    pObject->AddEntry("BBox", CreateRectArray(bbox));
    if (!pLevel1.IsNull())
        pObject->AddEntry("Level1", pLevel1);
    if (!BSE::IsNull(pData))
        pObject->Encode(pData, "FlateDecode", nullptr);
    return pObject;
}

// Makes a form whose content is in another file. The filter and its parameters go under FFilter
// and FDecodeParms because they describe the external data; Filter and DecodeParms would apply to
// the bytes stored here.
CObjectPtr CCreator::CreateExternalFormXObject(const BSE::CRect& bbox, const CObjectPtr& pFileSpec,
                                               const char* szFilter, const CObjectPtr& pDecodeParms) {
    CObjectPtr pForm = NewObject();
    if (pForm.IsNull())
        return pForm;
    pForm->AddEntry("Type", Name("XObject"));
    pForm->AddEntry("Subtype", Name("Form"));
    pForm->AddEntry("FormType", Integer(1));
    pForm->AddEntry("BBox", CreateRectArray(bbox));
    // A stream object needs data of its own even here; once F is present, readers ignore these
    // bytes and read the file.
    SetSpaceData(pForm);
    pForm->AddEntry("F", pFileSpec);
    if (szFilter != nullptr)
        pForm->AddEntry("FFilter", Name(szFilter));
    if (!pDecodeParms.IsNull())
        pForm->AddEntry("FDecodeParms", pDecodeParms);
    return pForm;
}

// Makes a type 1 shading, where the function maps a point x, y to a colour, so pFunction needs two
// inputs. No Domain or Matrix is written, so the defaults hold and the shading covers the unit
// square: a bbox of 100 by 100 clips but does not enlarge it, and scaling has to come from the
// pattern matrix or the current transformation.
CObjectPtr CCreator::CreateFunctionShading(const BSE::CRect& bbox, CColorSpace* pColorSpace,
                                           const DOC::CColorValue& background, const CObjectPtr& pFunction) {
    CObjectPtr pShading(new CDictionaryObject());
    pShading->AddEntry("Type", Name("Shading"));
    pShading->AddEntry("ShadingType", Integer(1));
    pShading->AddEntry("ColorSpace", ColorSpaceObject(pColorSpace));
    // A colour without components means no background. Readers use this entry for shading
    // patterns, not when the shading is painted directly by the sh operator.
    if (background.m_nCount > 0)
        pShading->AddEntry("Background", CreateColorArray(background));
    pShading->AddEntry("BBox", CreateRectArray(bbox));
    pShading->AddEntry("Function", pFunction);
    return pShading;
}

CObjectPtr CCreator::CreateTransparencyGroup(CColorSpace* pColorSpace, bool bIsolated, bool bKnockout) {
    CObjectPtr pGroup(new CDictionaryObject());
    pGroup->AddEntry("Type", Name("Group"));
    pGroup->AddEntry("S", Name("Transparency"));
    pGroup->AddEntry("CS", ColorSpaceObject(pColorSpace));
    pGroup->AddEntry("I", Boolean(bIsolated));
    pGroup->AddEntry("K", Boolean(bKnockout));
    return pGroup;
}

// Makes an OPI 1.3 dictionary inside an outer one keyed by version, the form the OPI entry of an
// XObject takes. The position is four corner points as x, y pairs; a null position gives eight
// zeros and a null file name an empty string.
CObjectPtr CCreator::CreateOPI(const char* szFileName, int nWidth, int nHeight, const double position[8]) {
    CObjectPtr pOPI(new CDictionaryObject());
    pOPI->AddEntry("Type", Name("OPI"));
    // The same version appears again as the key of the outer dictionary below, so the two have to
    // change together.
    pOPI->AddEntry("Version", Real(1.3));
    pOPI->AddEntry("F", CObjectPtr(new CStringObject(CTextString(szFileName != nullptr ? szFileName : ""))));
    CObjectPtr pSize(new CArrayObject());
    pSize->Add(Integer(nWidth));
    pSize->Add(Integer(nHeight));
    pOPI->AddEntry("Size", pSize);
    CObjectPtr pPosition(new CArrayObject());
    for (int i = 0; i < 8; ++i)
        pPosition->Add(Real(position != nullptr ? position[i] : 0.0));
    pOPI->AddEntry("Position", pPosition);
    CObjectPtr pDict(new CDictionaryObject());
    pDict->AddEntry("1.3", pOPI);
    return pDict;
}

// Accepts only what can serve as a stencil mask without conversion: one gray component of one bit,
// with no mask or alpha of its own. An 8-bit gray image, for example, is refused with an empty
// image, not reduced to one bit.
CImage CCreator::CreateImageMask(BSE::IBasicStream<unsigned char>* pStream) {
    CObjectPtr pObject = NewObject();
    if (pObject.IsNull() || BSE::IsNull(pStream))
        return CImage();
    CImage image(pObject);
    BSE::CObjectPtr<BSE::CBufferedInputStream> pInput(new BSE::CBufferedInputStream(pStream, false, 8192));
    CCodec* pCodec = CreateCodecForStream(GetFile(), pInput.Get());
    if (pCodec == nullptr)
        return CImage();
    bool bAccepted = false;
    // The order matters: the properties are asked for only after the stream was opened and an
    // image read, since each failing test stops the chain.
    if (pCodec->Open(pInput.Get()) && pCodec->ReadImage(1) && pCodec->GetComponents() == 1 &&
        pCodec->GetBitsPerComponent() == 1 && pCodec->GetColorType() == eCodecGray &&
        BSE::IsNull(pCodec->GetMaskStream()) && BSE::IsNull(pCodec->GetAlphaStream()))
        bAccepted = image.ImportFromCodec(pCodec);
    // Reached whether or not the image was accepted, so the codec, which this method owns, is
    // released in both cases.
    pCodec->Close();
    delete pCodec;
    if (!bAccepted)
        return CImage();
    image.SetImageMask(true);
    return image;
}

// Outside PDF/A the image is returned as imported. For PDF/A its device colour spaces are
// replaced, and for part 1, which forbids soft masks, the soft mask becomes a one-bit explicit
// mask as well.
CImage CCreator::CreateSignatureImage(BSE::IBasicStream<unsigned char>* pStream) {
    CObjectPtr pObject = NewObject();
    if (pObject.IsNull() || BSE::IsNull(pStream))
        return CImage();
    CImage image(pObject);
    if (!image.ImportFromStream(pStream))
        return CImage();
    const CCompliance* pCompliance = GetCompliance();
    if (!pCompliance->IsPDFA())
        return image;
    // The image works on this same object, so the entries made by the import can be read from it
    // directly.
    CObjectPtr pColorSpace = pObject["ColorSpace"];
    CObjectPtr pReplaced = ReplaceDeviceColorSpaces(pColorSpace);
    image.SetColorSpace(pReplaced);
    CObjectPtr pSMask = pObject["SMask"];
    if (pCompliance->GetPart() != 1 || pSMask.IsNull())
        return image;
    BSE_TRACE("D", "Vellumar", "Convert SMask of signature image to Mask for PDF/A-1 compliance.");
    CImage mask(pSMask);
    // Taken while the mask's dictionary still describes the soft mask; the calls further down
    // change that dictionary to one bit per sample.
    IImageStream* pSamples = mask.GetSampleStream();
    if (pSamples == nullptr)
        return image;
    SImageFormat format;
    format.m_pColorSpace = GetStandardColorSpace(0);
    format.m_iBitsPerComponent = 8;
    // A dimension that is missing or not an integer is taken as 0.
    CObjectPtr pWidth = pSMask["Width"], pHeight = pSMask["Height"];
    format.m_iWidth = !pWidth.IsNull() && pWidth->IsInteger() ? static_cast<int32_t>(pWidth->GetIntegerValue()) : 0;
    format.m_iHeight = !pHeight.IsNull() && pHeight->IsInteger() ? static_cast<int32_t>(pHeight->GetIntegerValue()) : 0;
    // The two kinds of mask have opposite senses: in a soft mask 255 is opaque, whereas in an
    // explicit mask a 0 bit paints and a 1 bit masks out. Inverting first turns opaque 255 into 0,
    // before the samples are reduced to bits.
    BSE::CObjectPtr<IImageStream> pInverted(new BSE::CInvertDecodeFilter(pSamples));
    BSE::CObjectPtr<IImageStream> pBitonal(new CConvertToBitonalFilter(pInverted.Get(), &format, 1));
    mask.SetImageMask(true);
    mask.SetBitsPerComponent(1);
    mask.SetSamples(pBitonal.Get(), nullptr, nullptr);
    // The same object moves from SMask to Mask, kept alive by pSMask in between. SMask has to go,
    // as readers would prefer it to Mask and PDF/A-1 does not allow it.
    pObject->DeleteEntry("SMask");
    image.SetMask(pSMask);
    return image;
}

// Can be called repeatedly: an outline that is already set is returned, not replaced. The pointer
// carries no reference of its own, and the local handle ends here, so a new outline depends on the
// one held through SetOutlines.
COutline* CCreator::CreateOutline() {
    COutline* pOutlines = GetOutlinesSet();
    if (pOutlines != nullptr)
        return pOutlines;
    BSE::CObjectPtr<COutline> pNew(new COutline());
    SetOutlines(pNew.Get());
    return pNew.Get();
}

// The item belongs to no outline until it is appended. Without a destination it is a plain heading
// that leads nowhere.
BSE::CObjectPtr<COutlineItem> CCreator::CreateOutlineItem(const CString& title, const CObjectPtr& pDestination) {
    BSE::CObjectPtr<COutlineItem> pItem(new COutlineItem());
    pItem->SetTitle(title);
    if (!pDestination.IsNull())
        pItem->SetDestination(pDestination);
    return pItem;
}

// A null parent is refused before an item is made. The pointer returned is borrowed: the local
// handle is released on return, so the item lives on through the parent it was appended to.
COutlineItem* CCreator::AddOutlineItem(COutline* pParent, const CString& title, const CObjectPtr& pDestination) {
    if (pParent == nullptr)
        return nullptr;
    BSE::CObjectPtr<COutlineItem> pItem = CreateOutlineItem(title, pDestination);
    pParent->AppendChild(pItem.Get());
    return pItem.Get();
}

// Passing null removes the builder, after which CreateAnnotation returns null again.
void CCreator::SetAnnotationBuilder(TAnnotationBuilder pfnBuilder) {
    g_pfnAnnotationBuilder = pfnBuilder;
}

CCreator::TAnnotationBuilder CCreator::GetAnnotationBuilder() { return g_pfnAnnotationBuilder; }

// Returns null without a trace for a null subtype, and with one while no builder is installed, so
// callers have to check the result. Otherwise the arguments go to the builder unchanged.
CAnnotation* CCreator::CreateAnnotation(const char* szSubtype, const BSE::CRect& rect, const CObjectPtr& pAppearance) {
    if (szSubtype == nullptr)
        return nullptr;
    if (g_pfnAnnotationBuilder == nullptr) {
        BSE_TRACE("I", "PDF Document", "Creating annotations is not available.");
        return nullptr;
    }
    return g_pfnAnnotationBuilder(this, szSubtype, rect, pAppearance);
}

} // namespace PDF
