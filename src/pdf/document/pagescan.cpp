// The transparency scans of pages, resources, forms and images.
#include <cstring>

#include "pdf/document/page.h"
#include "pdf/objects/object.h"
#include "streams/bufferedstream.h"

namespace PDF {

namespace {

// Forms nested deeper than this are not examined (they count as not transparent), so a long
// chain of forms cannot exhaust the stack.
constexpr int kMaxFormDepth = 64;

// Marks an object as being scanned for as long as the guard lives. The destructor clears the mark
// on every way out, including the early returns on a hit. The guard takes no reference, so the
// object must outlive it.
struct SLockGuard {
    explicit SLockGuard(CObject* p) : m_p(p) { m_p->Lock(); }
    ~SLockGuard() { m_p->Unlock(); }
    CObject* m_p;
};

// A missing or non-numeric opacity counts as opaque, so callers can pass the entry without
// checking it.
bool BelowOne(const CObjectPtr& p) {
    return !p.IsNull() && (p->IsInteger() || p->IsReal()) && p->GetRealValue() < 1.0;
}

// Transparent means an opacity below one, a blend mode other than Normal or Compatible, or a soft
// mask dictionary. A soft mask given as the name None is not a dictionary and does not count.
bool ExtGStateIsTransparent(const CObjectPtr& pState) {
    if (pState.IsNull() || !pState->IsDictionary())
        return false;
    if (BelowOne(pState["ca"]) || BelowOne(pState["CA"]))
        return true;
    CObjectPtr pBM = pState["BM"];
    if (!pBM.IsNull()) {
        // An array with one blend mode is treated like the bare name, so [Normal] is not
        // transparent. A longer array stays an array, fails both name tests and counts as
        // transparent.
        if (pBM->IsArray() && pBM->GetSize() == 1)
            pBM = pBM[0];
        if (pBM.IsNull() || !(IsName(pBM, "Normal") || IsName(pBM, "Compatible")))
            return true;
    }
    CObjectPtr pSMask = pState["SMask"];
    return !pSMask.IsNull() && pSMask->IsDictionary();
}

bool FormScan(BSE::CBasicMap& memo, CObject* pForm, int nDepth);

bool ResourcesScan(BSE::CBasicMap& memo, CObject* pResources, int nDepth) {
    // A locked dictionary is already being scanned further up the call chain. Answering false ends
    // the cycle here, and the outer scan goes on with its remaining entries.
    if (BSE::IsNull(pResources) || !pResources->IsDictionary() || pResources->IsLocked())
        return false;
    SLockGuard lock(pResources);
    CObjectPtr pStates = (*pResources)["ExtGState"];
    if (!pStates.IsNull() && pStates->IsDictionary()) {
        for (int i = pStates->GetBegin(); i != pStates->GetEnd(); i = pStates->GetNext(i))
            if (ExtGStateIsTransparent(pStates->GetValue(i)))
                return true;
    }
    CObjectPtr pXObjects = (*pResources)["XObject"];
    if (!pXObjects.IsNull() && pXObjects->IsDictionary()) {
        for (int i = pXObjects->GetBegin(); i != pXObjects->GetEnd(); i = pXObjects->GetNext(i)) {
            CObjectPtr pX = pXObjects->GetValue(i);
            if (pX.IsNull() || !pX->IsDictionary())
                continue;
            CObjectPtr pSubtype = pX["Subtype"];
            // Forms lead back into FormScan one level deeper, while images are judged directly;
            // XObjects of other subtypes are passed over.
            if (IsName(pSubtype, "Form") ? FormScan(memo, pX, nDepth + 1)
                                         : IsName(pSubtype, "Image") && ImageUsesTransparency(pX))
                return true;
        }
    }
    return false;
}

// Judges a form by its own Resources entry and remembers the answer by object number, so a form
// used on many pages is scanned once. The numbers identify objects only within one document, so a
// memo must not be shared between documents.
bool FormScan(BSE::CBasicMap& memo, CObject* pForm, int nDepth) {
    if (BSE::IsNull(pForm) || !pForm->IsStream() || pForm->IsLocked() || nDepth > kMaxFormDepth)
        return false;
    SLockGuard lock(pForm);
    const int32_t nNumber = pForm->GetObjNumber();
    if (nNumber > 0) {
        // Lookup gives null for an unknown form, so "not transparent" is stored as 2 and
        // "transparent" as 1; a stored 0 would look like a missing entry.
        if (void* p = memo.Lookup(&nNumber, sizeof nNumber))
            return reinterpret_cast<uintptr_t>(p) == 1;
    }
    const bool b = ResourcesScan(memo, (*pForm)["Resources"], nDepth);
    // A form without an object number has no key to be found by, so it is scanned again each time
    // it is met.
    if (nNumber > 0)
        memo.SetAt(&nNumber, sizeof nNumber, reinterpret_cast<void*>(static_cast<uintptr_t>(b ? 1 : 2)));
    return b;
}

} // namespace

bool ResourcesUseTransparency(BSE::CBasicMap& memo, CObject* pResources) {
    return ResourcesScan(memo, pResources, 0);
}

bool FormUsesTransparency(BSE::CBasicMap& memo, CObject* pForm) {
    return FormScan(memo, pForm, 0);
}

bool ImageUsesTransparency(CObject* pImage) {
    if (BSE::IsNull(pImage) || !pImage->IsDictionary())
        return false;
    CObjectPtr pSMask = (*pImage)["SMask"];
    if (!pSMask.IsNull() && pSMask->IsStream()) {
        CObjectPtr pBits = pSMask["BitsPerComponent"];
        const int64_t nBits = !pBits.IsNull() && pBits->IsInteger() ? pBits->GetIntegerValue() : 0;
        // One-bit masks can only hide or show a pixel and do not count. Any other depth except 8,
        // or a missing one (taken as 0), counts as transparent without decoding the data.
        if (nBits != 1 && nBits != 8)
            return true;
        if (nBits == 8) {
            BSE::CObjectPtr<IByteStream> pData(pSMask->OnGetDecodedStream());
            if (!pData.IsNull() && pData->IsValid()) {
                BSE::CObjectPtr<BSE::CBufferedInputStream> pBuffered(
                    new BSE::CBufferedInputStream(pData, false, 8192));
                unsigned char buffer[8192];
                for (;;) {
                    const size_t n = pBuffered->Read(buffer, sizeof buffer);
                    if (n == 0)
                        break;
                    // Only partial opacity counts: samples 0, 255, 128 give true at the third,
                    // while a mask of just 0 and 255 falls through to the JPX test below.
                    for (size_t i = 0; i < n; ++i)
                        if (buffer[i] != 0 && buffer[i] != 255)
                            return true;
                }
            }
        }
    }
    CObjectPtr pFilter = (*pImage)["Filter"];
    bool bJPX = IsName(pFilter, "JPXDecode");
    // Filter may be a single name or an array of names, so JPXDecode is searched for in both
    // forms.
    if (!bJPX && !pFilter.IsNull() && pFilter->IsArray()) {
        const int n = pFilter->GetSize();
        for (int i = 0; i < n && !bJPX; ++i)
            bJPX = IsName(pFilter[i], "JPXDecode");
    }
    if (!bJPX)
        return false;
    // SMaskInData has a meaning only for JPX images, where a non-zero value says that the image
    // data carries its own opacity.
    CObjectPtr pInData = (*pImage)["SMaskInData"];
    return !pInData.IsNull() && pInData->IsInteger() && pInData->GetIntegerValue() != 0;
}

bool PageUsesTransparency(BSE::CBasicMap& memo, CObject* pPage) {
    if (BSE::IsNull(pPage))
        return false;
    // A page may take its Resources from an ancestor in the page tree, so the entry is looked up
    // with inheritance.
    if (ResourcesUseTransparency(memo, GetInheritedEntry(pPage, "Resources")))
        return true;
    CObjectPtr pAnnots = (*pPage)["Annots"];
    if (pAnnots.IsNull() || !pAnnots->IsArray())
        return false;
    const int n = pAnnots->GetSize();
    for (int i = 0; i < n; ++i) {
        CObjectPtr pAnnot = pAnnots[i];
        if (pAnnot.IsNull() || !pAnnot->IsDictionary())
            continue;
        CObjectPtr pAP = pAnnot["AP"];
        CObjectPtr pN = pAP.IsNull() ? CObjectPtr() : pAP["N"];
        CObjectPtr pAppearance;
        // The stream test comes first because a stream also passes as a dictionary, which the
        // XObject scan relies on. A plain dictionary holds one appearance per state, chosen by the
        // name in AS or else in V.
        if (!pN.IsNull() && pN->IsStream()) {
            pAppearance = pN;
        } else if (!pN.IsNull() && pN->IsDictionary()) {
            CObjectPtr pState = pAnnot["AS"];
            if (pState.IsNull() || !pState->IsName())
                pState = pAnnot["V"];
            if (!pState.IsNull() && pState->IsName())
                pAppearance = pN[pState->GetName()];
        }
        // An appearance that was found decides alone; the subtype rules below serve annotations
        // without one.
        if (!pAppearance.IsNull()) {
            if (FormUsesTransparency(memo, pAppearance))
                return true;
            continue;
        }
        CObjectPtr pSubtype = pAnnot["Subtype"];
        // A highlight without an appearance counts whatever its opacity, while the subtypes below
        // need a CA under one, such as 0.5.
        if (IsName(pSubtype, "Highlight"))
            return true;
        if ((IsName(pSubtype, "Text") || IsName(pSubtype, "FreeText") || IsName(pSubtype, "Underline") ||
             IsName(pSubtype, "StrikeOut")) &&
            BelowOne(pAnnot["CA"]))
            return true;
    }
    return false;
}

} // namespace PDF
