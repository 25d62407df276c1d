/*
 * Builds model images from PDF image streams when reading, and image streams from model data when
 * writing. GetImage turns a stream into a CImage or CImageMask, following its masks one level down
 * and caching XObjects by their object. CreateImage and CreateImageMask first choose between
 * inline and XObject form, then fill the dictionary, the data and last the mask entries. A soft
 * mask's Matte ties the two ends together: CreateImage reserves a locked place for it,
 * GetSoftMaskObject fills or removes it, and the destructor or Save releases a place nobody used.
 */
#include "docmodel/pdfimages.h"

#include <algorithm>
#include <cstring>

#include "base/format.h"
#include "base/trace.h"
#include "colour/colorspace.h"
#include "colour/pdfcolorspace.h"
#include "docmodel/pdfcompressions.h"
#include "docmodel/pdfdocument.h"
#include "docmodel/pdfentries.h"
#include "docmodel/pdffonts.h"
#include "pdf/objects/array.h"
#include "pdf/objects/dictionary.h"
#include "pdf/objects/indirect.h"
#include "pdf/objects/utilities.h"
#include "pdf/objects/values.h"

namespace PDFDOC {

namespace {

PDF::CObjectPtr ImageName(const char* sz) { return PDF::CObjectPtr(new PDF::CNameObject(sz)); }
PDF::CObjectPtr ImageInteger(int64_t n) { return PDF::CObjectPtr(new PDF::CIntegerObject(n)); }

// Stops at kMaxComponents even if m_nCount is larger, so a bad count cannot read past
// m_aComponents.
PDF::CObjectPtr RealArray(const DOC::CColorValue& v) {
    PDF::CObjectPtr p(new PDF::CArrayObject());
    for (int i = 0; i < v.m_nCount && i < DOC::CColorValue::kMaxComponents; ++i)
        p->Add(PDF::CObjectPtr(new PDF::CRealObject(v.m_aComponents[i])));
    return p;
}

// The position in this table is the intent number that GetRenderingIntent returns and
// SetRenderingIntent accepts, so reordering the names changes the meaning of those numbers.
// Saturation, for example, is 2.
const char* const kIntentNames[4] = {"AbsoluteColorimetric", "RelativeColorimetric", "Saturation", "Perceptual"};

// The image or image mask of the model made by this document model, or null.
CImageBase* ModelImage(DOC::IImageBase* p) { return p != nullptr ? dynamic_cast<CImageBase*>(p) : nullptr; }

} // namespace

// Images ---------------------------------------------------------------------------------------

CImage::~CImage() {
    // A matte place never filled is left as null, written with the document.
    PDF::CObject* pMatte = EntryOf(m_image.GetObject(), "Matte");
    // The lock is taken in CreateImage and dropped by GetSoftMaskObject when the place is used; a
    // place still locked here was never filled.
    if (pMatte != nullptr && pMatte->IsIndirect() && pMatte->IsLocked())
        pMatte->Unlock();
    m_mattes.clear();
    m_pMask = nullptr;
}

// The matte is stored in the stream of the soft-mask image, not in this image's own dictionary, so
// the call goes through m_pMask to that stream. Without a soft mask, or with a mask image of
// another model, it returns false and leaves the argument untouched.
bool CImage::GetMatte(DOC::CColorValue& matte) {
    if (m_pMask.IsNull() || m_pMask->m_nKind != DOC::CMask::eSoftMask || m_pMask->m_pImage.IsNull())
        return false;
    CImageBase* pSoft = ModelImage(m_pMask->m_pImage.Get());
    PDF::CObject* pArray = pSoft != nullptr ? EntryOf(pSoft->GetPdfObject(), "Matte") : nullptr;
    if (pArray == nullptr || !pArray->IsArray())
        return false;
    const int n = std::min(pArray->GetSize(), static_cast<int>(DOC::CColorValue::kMaxComponents));
    for (int i = 0; i < n; ++i)
        matte.m_aComponents[i] = NumberAt(pArray, i);
    matte.m_nCount = n;
    return true;
}

// Decode holds one low/high pair per component in sequence, so component i is read from entries 2i
// and 2i + 1; component 1 of an RGB image uses entries 2 and 3. The number of pairs comes from the
// colour space, not from the array's length, which is why a missing colour space makes the call
// fail.
bool CImage::GetDecode(DOC::CColorValue& low, DOC::CColorValue& high) {
    PDF::CObjectPtr pDecode = m_image.GetDecode();
    if (pDecode.IsNull() || !pDecode->IsArray() || m_pColorSpace == nullptr)
        return false;
    const int n = std::min(m_pColorSpace->GetComponentCount(), static_cast<int>(DOC::CColorValue::kMaxComponents));
    low.m_nCount = std::max(n, 0);
    for (int i = 0; i < n; ++i) {
        low.m_aComponents[i] = NumberAt(pDecode.Get(), 2 * i);
        high.m_aComponents[i] = NumberAt(pDecode.Get(), 2 * i + 1);
    }
    return true;
}

// The number of pairs written is taken from low.m_nCount, so high must carry at least as many
// valid components. The result has the interleaved layout that GetDecode reads.
void CImage::SetDecode(const DOC::CColorValue& low, const DOC::CColorValue& high) {
    PDF::CObject* pImage = m_image.GetObject();
    if (pImage == nullptr)
        return;
    PDF::CObjectPtr pArray(new PDF::CArrayObject());
    for (int i = 0; i < low.m_nCount && i < DOC::CColorValue::kMaxComponents; ++i) {
        pArray->Add(PDF::CObjectPtr(new PDF::CRealObject(low.m_aComponents[i])));
        pArray->Add(PDF::CObjectPtr(new PDF::CRealObject(high.m_aComponents[i])));
    }
    // Inline images use the abbreviated key in their dictionary.
    pImage->AddEntry(m_bInline ? "D" : "Decode", pArray);
}

// An absent entry gives false silently, while a name outside the table is traced as well. In both
// cases nIntent keeps the caller's value.
bool CImage::GetRenderingIntent(int& nIntent) {
    PDF::CObject* p = EntryOf(m_image.GetObject(), "Intent");
    if (p == nullptr)
        return false;
    for (int i = 0; i < 4; ++i)
        if (PDF::IsName(p, kIntentNames[i])) {
            nIntent = i;
            return true;
        }
    BSE_TRACE("E", kDocComponent, "Invalid rendering intent");
    return false;
}

// A number outside 0 to 3 is ignored, which keeps the table access in range and the present entry
// unchanged.
void CImage::SetRenderingIntent(int nIntent) {
    if (nIntent < 0 || nIntent > 3 || m_image.GetObject() == nullptr)
        return;
    m_image.GetObject()->AddEntry("Intent", ImageName(kIntentNames[nIntent]));
}

// The first successful call settles the matte for the life of this object, and m_mattes records
// that choice under a key made from the formatted components. Later calls with the same key get
// the same stream back without touching it again. No matte is a choice too: after a first call
// with null, a call with a matte finds no entry and is refused, and the other way round.
PDF::CObjectPtr CImage::GetSoftMaskObject(const DOC::CColorValue* pMatte) {
    std::string key;
    for (int i = 0; pMatte != nullptr && i < pMatte->m_nCount && i < DOC::CColorValue::kMaxComponents; ++i) {
        char sz[64];
        BSE::FormatReal(sz, sizeof sz, pMatte->m_aComponents[i]);
        key += sz;
    }
    auto it = m_mattes.find(key);
    if (it != m_mattes.end())
        return it->second;
    // The Matte entry sits in the one stream that all users of this soft mask refer to, so
    // changing it now would also alter the images already made with the first matte.
    if (!m_mattes.empty()) {
        BSE_TRACE("E", kDocComponent, "SMask image used with different matte colors");
        return nullptr;
    }
    PDF::CObjectPtr pObject(m_image.GetObject());
    if (pObject.IsNull())
        return pObject;
    PDF::CObject* pPlace = EntryOf(pObject.Get(), "Matte");
    if (pMatte != nullptr && pMatte->m_nCount > 0) {
        PDF::CObjectPtr pArray = RealArray(*pMatte);
        if (pPlace != nullptr && pPlace->IsIndirect()) {
            // The array goes in before the unlock and the flush, so that the object is written
            // with the matte and not with the null it held as a placeholder.
            pPlace->SetValueObject(pArray);
            if (pPlace->IsLocked())
                pPlace->Unlock();
            pPlace->Flush(true);
        } else {
            // Reached when the stream has no indirect place, as with an image that is not gray;
            // the array then becomes a direct entry.
            pObject->AddEntry("Matte", pArray);
        }
    } else if (pPlace != nullptr) {
        // No matte is wanted, so the reserved place is unlocked before the entry that refers to it
        // is removed.
        if (pPlace->IsIndirect() && pPlace->IsLocked())
            pPlace->Unlock();
        pObject->DeleteEntry("Matte");
    }
    m_mattes[key] = pObject;
    return pObject;
}

// Compares the first two Decode entries instead of testing for exact values: [1 0] is inverted
// because 0 < 1, [0 1] is not, and a missing array counts as not inverted.
bool CImageMask::IsInverted() {
    PDF::CObjectPtr pDecode = m_image.GetDecode();
    return !pDecode.IsNull() && pDecode->IsArray() && NumberAt(pDecode.Get(), 1) < NumberAt(pDecode.Get(), 0);
}

// Lookups --------------------------------------------------------------------------------------

BSE::CObjectPtr<CImageBase> CResources::GetImage(PDF::CObject* pImage, BSE::IErrorContext* pContext, int nDepth,
                                             bool bInline) {
    if (pImage == nullptr || !pImage->IsStream())
        return nullptr;
    // Inline images bypass the cache both here and at the end, so each call builds a new model
    // object for them.
    if (!bInline) {
        auto it = m_images.find(pImage);
        if (it != m_images.end())
            return it->second;
    }
    PDF::CImage view(pImage);
    BSE::CObjectPtr<PDF::IByteStream> pData;
    // pData starts out empty and is filled by this call; the model image built below keeps it as
    // its data stream.
    BSE::CObjectPtr<DOC::IImageCompression> pCompression = GetImageCompression(pImage, pData, pContext);
    BSE::CObjectPtr<CImageBase> pResult;
    if (view.IsImageMask()) {
        pResult = new CImageMask(pImage, pData, pCompression, bInline);
    } else {
        // Image masks never get here, since they carry no colour space and no mask of their own.
        BSE::CObjectPtr<PDF::CColorSpace> pSpace = PrepareColorSpace(view.GetColorSpace(), pContext);
        BSE::CObjectPtr<DOC::CMask> pMask;
        PDF::CObject* pSMask = EntryOf(pImage, "SMask");
        PDF::CObject* pColorKey = EntryOf(pImage, "Mask");
        // Masks of masks are not followed.
        if (nDepth == 0 && pSMask != nullptr && pSMask->IsStream()) {
            // The raised depth ends the recursion after one level: at depth 1 stream masks are
            // skipped, so even an image that names itself as its soft mask does not loop. A soft
            // mask takes precedence over Mask, which is not examined once SMask is a stream.
            BSE::CObjectPtr<CImageBase> pSoft = GetImage(pSMask, pContext, nDepth + 1);
            if (auto* p = dynamic_cast<CImage*>(pSoft.Get())) {
                pMask = new DOC::CMask;
                pMask->m_nKind = DOC::CMask::eSoftMask;
                pMask->m_pImage = p;
            }
        } else if (nDepth == 0 && pColorKey != nullptr && pColorKey->IsStream()) {
            BSE::CObjectPtr<CImageBase> pStencil = GetImage(pColorKey, pContext, nDepth + 1);
            // The target has to be an image mask. If it turns out to be an ordinary image, pMask
            // stays null and the image is treated as unmasked.
            if (auto* p = dynamic_cast<CImageMask*>(pStencil.Get())) {
                pMask = new DOC::CMask;
                pMask->m_nKind = DOC::CMask::eStencil;
                pMask->m_pImageMask = p;
            }
        } else if (pColorKey != nullptr && pColorKey->IsArray()) {
            pMask = new DOC::CMask;
            const int n = std::min(pColorKey->GetSize(), 2 * DOC::CColorValue::kMaxComponents);
            // The array alternates lower and upper bounds. [10 20 30 40] gives lower {10, 30} and
            // upper {20, 40}; a last value without a partner is dropped by the i + 1 < n test.
            for (int i = 0; i + 1 < n; i += 2) {
                pMask->m_aLower.push_back(static_cast<int>(NumberAt(pColorKey, i)));
                pMask->m_aUpper.push_back(static_cast<int>(NumberAt(pColorKey, i + 1)));
            }
        }
        DOC::IColorSpace* pInterface = pSpace ? PDF::CColorSpace::AsInterface(pSpace.Get()) : nullptr;
        // CImage stores its colour space as a plain pointer, so this list is what keeps the space
        // alive for as long as the image may use it.
        if (pSpace)
            m_imageSpaces.push_back(pSpace);
        pResult = new CImage(pImage, pData, pInterface, pMask, pCompression, bInline);
    }
    // The entry keeps the image object (its key) alive with the model image.
    if (!bInline)
        m_images[pImage] = pResult;
    return pResult;
}

// Factories ------------------------------------------------------------------------------------

namespace {

// The image object (inline or XObject) with its dimensions; null when none can be made.
PDF::CObjectPtr NewImageObject(CDocument* pDocument, bool bInline, int nWidth, int nHeight) {
    // The inline object takes abbreviated keys directly, while the XObject is an indirect object
    // of the document filled through the PDF::CImage view. Creating the latter can fail, so
    // callers test the result for null.
    PDF::CObjectPtr pObject;
    if (bInline) {
        pObject = new PDF::CIndirectObject(-2, pDocument->GetFile(), -1);
        pObject->AddEntry("W", ImageInteger(nWidth));
        pObject->AddEntry("H", ImageInteger(nHeight));
    } else {
        pObject = pDocument->NewIndirectObject();
        if (pObject.IsNull())
            return pObject;
        PDF::CImage image(pObject.Get());
        image.SetType();
        image.SetWidth(nWidth);
        image.SetHeight(nHeight);
    }
    return pObject;
}

// Writes the data: the encoded bytes as they are with their filter entries, or the samples
// through the compression.
void WriteImageData(PDF::CObject* pObject, bool bInline, DOC::IImageCompression* pCompression,
                    PDF::IByteStream* pData, PDF::IByteStream* pSamples) {
    // A compression that is not a CImageCompression yields neither filter name nor parameters, so
    // the data is then written without them.
    auto* pModel = pCompression != nullptr ? dynamic_cast<CImageCompression*>(pCompression) : nullptr;
    const char* szFilter = pModel != nullptr ? pModel->GetFilterName(bInline) : nullptr;
    PDF::CObject* pParameters = pModel != nullptr ? pModel->GetParameters() : nullptr;
    if (pData != nullptr) {
        BSE::CObjectPtr<PDF::IByteStream> hold(pData);
        pData->Reset();
        // The bytes are already encoded, so Encode gets no filter; the entries added next merely
        // tell a reader how to decode them. Passing the filter here would compress the data twice.
        pObject->Encode(pData, nullptr, nullptr);
        if (szFilter != nullptr)
            pObject->AddEntry(bInline ? "F" : "Filter", ImageName(szFilter));
        if (pParameters != nullptr)
            pObject->AddEntry(bInline ? "DP" : "DecodeParms", PDF::CObjectPtr(pParameters));
    } else {
        PDF::CImage image(pObject);
        if (pSamples != nullptr)
            pSamples->Reset();
        // Here the samples are raw, and the filter is really applied. Inline images do not come
        // this way, because WrittenInline requires encoded data.
        image.SetSamples(pSamples, szFilter, pParameters);
    }
}

// Chooses inline form for small, unshared images whose encoded data is at hand: 255 bytes still go
// inline, 256 make an XObject. Shared images need an object that several places can refer to, and
// for raw samples the encoded length is not yet known.
bool WrittenInline(bool bShared, PDF::IByteStream* pData) {
    if (bShared || pData == nullptr)
        return false;
    const int64_t n = pData->GetLength();
    return n <= 255;
}

} // namespace

BSE::CObjectPtr<DOC::IImage> CDocument::CreateImage(int nWidth, int nHeight, int nBitsPerComponent,
                                                   DOC::IColorSpace* pColorSpace,
                                                   DOC::IImageCompression* pCompression, PDF::IByteStream* pData,
                                                   PDF::IByteStream* pSamples, DOC::CMask* pMask,
                                                   const DOC::CColorValue* pMatte, bool bShared) {
    // The colour space must already have an object of its own, as the image dictionary refers to
    // it. This is checked first, so a refusal leaves no half-made image object in the document.
    auto* pSpace = pColorSpace != nullptr ? dynamic_cast<PDF::CColorSpace*>(pColorSpace) : nullptr;
    if (pSpace == nullptr || pSpace->GetObjectPtr().IsNull()) {
        BSE_TRACE("E", kDocComponent, "Color space was not copied");
        return nullptr;
    }
    const bool bInline = WrittenInline(bShared, pData);
    PDF::CObjectPtr pObject = NewImageObject(this, bInline, nWidth, nHeight);
    if (pObject.IsNull())
        return nullptr;
    if (bInline) {
        pObject->AddEntry("BPC", ImageInteger(nBitsPerComponent));
        pObject->AddEntry("CS", pSpace->GetObjectPtr());
    } else {
        PDF::CImage(pObject.Get()).SetBitsPerComponent(nBitsPerComponent);
        auto* pDevice = dynamic_cast<DOC::IDeviceColorSpace*>(pColorSpace);
        if (pDevice != nullptr && pDevice->GetDeviceFamily() == 0) {
            // The place a matte is written into when this image serves as a soft-mask image; it
            // holds null until then and is released at the latest when the document is saved.
            PDF::CObjectPtr pPlace = NewIndirectObject();
            // Failing to get a place does not fail the image; GetSoftMaskObject then adds a direct
            // Matte instead.
            if (!pPlace.IsNull()) {
                pPlace->SetDirty(true);
                pPlace->Lock();
                // The document keeps its own reference so that ReleaseMattePlaces can find the
                // places still locked at save time.
                m_mattePlaces.push_back(pPlace);
                pObject->AddEntry("Matte", pPlace);
            }
        }
        PDF::CImage(pObject.Get()).SetColorSpace(pSpace->GetObjectPtr());
    }
    WriteImageData(pObject.Get(), bInline, pCompression, pData, pSamples);
    // Problems with the mask are traced but do not stop the creation: the image is then made
    // without the mask entry. The two ImageMask checks only trace, and the entry is still added.
    if (pMask != nullptr) {
        if (pMask->m_nKind == DOC::CMask::eStencil) {
            CImageBase* pStencil = ModelImage(pMask->m_pImageMask.Get());
            if (pStencil == nullptr) {
                BSE_TRACE("E", kDocComponent, "The stencil mask is no image of this document.");
            } else {
                if (!PDF::CImage(pStencil->GetPdfObject()).IsImageMask())
                    BSE_TRACE("E", kDocComponent, "ImageMask entry of image mask not sets.");
                pObject->AddEntry("Mask", PDF::CObjectPtr(pStencil->GetPdfObject()));
            }
        } else if (pMask->m_nKind == DOC::CMask::eSoftMask) {
            auto* pSoft = pMask->m_pImage ? dynamic_cast<CImage*>(pMask->m_pImage.Get()) : nullptr;
            if (pSoft == nullptr) {
                BSE_TRACE("E", kDocComponent, "The soft-mask image is no image of this document.");
            } else {
                if (PDF::CImage(pSoft->GetPdfObject()).IsImageMask())
                    BSE_TRACE("E", kDocComponent, "ImageMask entry of soft-mask image set.");
                // Null means that the soft mask already serves another matte, and SMask is then
                // left out.
                PDF::CObjectPtr pSoftObject = pSoft->GetSoftMaskObject(pMatte);
                if (!pSoftObject.IsNull())
                    pObject->AddEntry("SMask", pSoftObject);
            }
        } else {
            // One range per component is needed; surplus ranges are ignored. With three components
            // the array gets six integers: lower and upper of the first, then of the second, then
            // of the third.
            const size_t n = static_cast<size_t>(std::max(pSpace->GetComponentCount(), 0));
            if (pMask->m_aLower.size() >= n && pMask->m_aUpper.size() >= n) {
                PDF::CObjectPtr pArray(new PDF::CArrayObject());
                for (size_t i = 0; i < n; ++i) {
                    pArray->Add(ImageInteger(pMask->m_aLower[i]));
                    pArray->Add(ImageInteger(pMask->m_aUpper[i]));
                }
                pObject->AddEntry("Mask", pArray);
            } else {
                BSE_TRACE("E", kDocComponent, "Color key mask is invalid.");
            }
        }
    }
    // The new image holds pColorSpace as a plain pointer, so the caller must keep the colour space
    // alive as long as the image.
    return BSE::CObjectPtr<DOC::IImage>(new CImage(pObject, pData, pColorSpace, pMask, pCompression, bInline));
}

BSE::CObjectPtr<DOC::IImageMask> CDocument::CreateImageMask(int nWidth, int nHeight,
                                                           DOC::IImageCompression* pCompression,
                                                           PDF::IByteStream* pData, PDF::IByteStream* pSamples,
                                                           bool bInverted, bool bShared) {
    const bool bInline = WrittenInline(bShared, pData);
    PDF::CObjectPtr pObject = NewImageObject(this, bInline, nWidth, nHeight);
    if (pObject.IsNull())
        return nullptr;
    if (bInline)
        pObject->AddEntry("IM", PDF::CObjectPtr(new PDF::CBooleanObject(true)));
    else
        PDF::CImage(pObject.Get()).SetImageMask(true);
    WriteImageData(pObject.Get(), bInline, pCompression, pData, pSamples);
    // Writes the descending pair that IsInverted looks for; a mask that is not inverted gets no
    // Decode entry.
    if (bInverted) {
        PDF::CObjectPtr pDecode(new PDF::CArrayObject());
        pDecode->Add(ImageInteger(1));
        pDecode->Add(ImageInteger(0));
        pObject->AddEntry(bInline ? "D" : "Decode", pDecode);
    }
    return BSE::CObjectPtr<DOC::IImageMask>(new CImageMask(pObject, pData, pCompression, bInline));
}

// Places filled or dropped earlier are already unlocked and are passed over. Clearing the list
// makes a second call harmless.
void CDocument::ReleaseMattePlaces() {
    for (PDF::CObjectPtr& p : m_mattePlaces)
        if (p && p->IsLocked())
            p->Unlock();
    m_mattePlaces.clear();
}

// The places must be released before the base class writes the document, since they are locked
// objects that the images' dictionaries refer to.
bool CDocument::Save() {
    ReleaseMattePlaces();
    return PDF::CCreator::Save();
}

} // namespace PDFDOC
