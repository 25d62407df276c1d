/*
 * Copies pages, contents and resources from one document to another through the DOC interfaces.
 * CopyDocument, CopyPages and CopyPage lead to CopyContentStream, which pulls operators from the
 * source, lets CopyOperator swap their resources for copies and hands them to the target's
 * generator. Those resources go through CopyResource, which asks the cache, guards against content
 * that leads back to itself and leaves the creation to CreateResourceCopy, whose helpers come back
 * to CopyResource for nested parts. The context carries the cache, the identities under way and
 * the error context; Bind has to tie the cache to the two containers before a content's resources
 * are copied.
 */
#include "docmodel/copier.h"

#include <cstdio>
#include <utility>
#include <vector>

#include "base/error.h"
#include "base/messagecodes.h"
#include "base/trace.h"
#include "colour/colorspace.h"
#include "docmodel/contentgenerator.h"
#include "docmodel/contentstreamparser.h"
#include "docmodel/interfaces/fontinterfaces.h"
#include "docmodel/pdfcontexts.h"
#include "docmodel/pdffonts.h"

namespace DOC {

namespace {

constexpr const char* kDriverComponent = "doc driver";

// The report is handed over and copying is not interrupted: callers return null themselves after
// it.
void ReportFeature(CCopyContext& ctx, const char* szFeature) {
    auto* p = new BSE::CContextError(MSG::kFeatureIsNotImplemented);
    p->Add("feature", szFeature);
    BSE::ReportError(ctx.GetErrorContext(), p);
}

// The name of a content-bearing resource in reports: its object number.
std::string NameOf(IResource* p) {
    PDF::CObject* pObject = PDFDOC::PdfObjectOf(p);
    char sz[32] = "";
    // An object without a positive number, or no object at all, leaves the text empty. Object 17
    // gives "17"; the buffer holds any int.
    if (pObject != nullptr && pObject->GetObjNumber() > 0)
        std::snprintf(sz, sizeof sz, "%d", pObject->GetObjNumber());
    return sz;
}

// A counted pointer of a derived interface into one of a base interface.
template <class T, class U> void Assign(BSE::CObjectPtr<T>& to, const BSE::CObjectPtr<U>& from) {
    // The cast is checked at compile time, so the two types must be related by inheritance. A null
    // result of a creator stays null, and that is why callers can test the pointer after the
    // assignment.
    to = static_cast<T*>(from.Get());
}

// A copy of another type than the one asked for comes out as null, so callers treat it just like a
// copy that failed.
template <class T> BSE::CObjectPtr<T> As(const BSE::CObjectPtr<IResource>& p) {
    return BSE::CObjectPtr<T>(p ? dynamic_cast<T*>(p.Get()) : nullptr);
}

// Nested parts are copied through here, so they share the cache and the recursion guard of
// CopyResource with the resources of operators.
template <class T>
BSE::CObjectPtr<T> Copy(CCopyContext& ctx, IResource* p, IResourceContainer* pSrc, IResourceContainer* pDst) {
    return As<T>(CopyResource(ctx, p, pSrc, pDst));
}

// Whether the resource carries content (its copy copies a content, which may lead back to it).
bool CarriesContent(IResource* p) {
    // Transparency groups and tiling patterns are caught by the first test, since
    // CopyContentStream takes them as content streams. A soft mask reaches content through its
    // group and a Type 3 font through its glyph procedures, so both need the same guard.
    return dynamic_cast<IContentStream*>(p) != nullptr || dynamic_cast<ISoftMask*>(p) != nullptr ||
           dynamic_cast<IType3Font*>(p) != nullptr;
}

} // namespace

// Cache and context --------------------------------------------------------------------------

void CResourceCache::Reset(IResourceContainer* pKeyProvider) {
    // Keys have a meaning only within the container that gave them. The entries therefore go
    // together with the old provider; otherwise an equal key of another container could find a
    // foreign entry.
    m_map.clear();
    m_pKeyProvider = pKeyProvider;
}

// False means that the resource cannot be cached: no provider is set, the source is null or the
// provider has no key for it. Insert then stores nothing and Lookup misses, so such a resource is
// copied again at each use.
bool CResourceCache::GetKey(IResource* pSource, std::u16string& key) {
    if (!m_pKeyProvider || pSource == nullptr)
        return false;
    BSE::CBasicString<unsigned short> text;
    if (!m_pKeyProvider->GetResourceKey(pSource, text))
        return false;
    const unsigned short* sz = text.GetData();
    key.clear();
    // The key ends at the first zero unit or, without data, stays empty; an empty key still counts
    // as a key.
    for (size_t i = 0; sz != nullptr && sz[i] != 0; ++i)
        key.push_back(static_cast<char16_t>(sz[i]));
    return true;
}

// A null copy is not stored. An equal key replaces the earlier entry, and the source is kept
// beside the copy because Lookup compares it.
void CResourceCache::Insert(IResource* pSource, IResource* pCopy) {
    std::u16string key;
    if (pCopy == nullptr || !GetKey(pSource, key))
        return;
    SEntry& e = m_map[key];
    e.m_pSource = pSource;
    e.m_pCopy = pCopy;
}

IResource* CResourceCache::Lookup(IResource* pSource) {
    std::u16string key;
    if (!GetKey(pSource, key))
        return nullptr;
    auto it = m_map.find(key);
    // An equal key is not enough for a hit, the entry must also come from this very source object.
    // If two objects share one key, the second misses, is copied and then takes over the entry.
    return it != m_map.end() && it->second.m_pSource.Get() == pSource ? it->second.m_pCopy.Get() : nullptr;
}

namespace {
// Lengths are compared first, so the loop stays inside both texts. Two empty texts are equal
// without any data being read.
bool SameText(const BSE::CBasicString<unsigned short>& a, const BSE::CBasicString<unsigned short>& b) {
    if (a.GetLength() != b.GetLength())
        return false;
    for (size_t i = 0; i < static_cast<size_t>(a.GetLength()); ++i)
        if (a.GetData()[i] != b.GetData()[i])
            return false;
    return true;
}
} // namespace

// Containers are compared by their ids and not by their addresses. A form inside a page whose
// containers answer the same ids as the page's thus keeps the cache, and a font used by both is
// copied once. A container that is null counts as one with an empty id.
void CCopyContext::Bind(IResourceContainer* pSource, IResourceContainer* pTarget) {
    BSE::CBasicString<unsigned short> id;
    if (pSource != nullptr)
        pSource->GetId(id);
    if (!SameText(id, m_sourceId)) {
        m_cache.Reset(pSource);
        m_sourceId = id;
    }
    BSE::CBasicString<unsigned short> target;
    if (pTarget != nullptr)
        pTarget->GetId(target);
    if (!SameText(target, m_targetId)) {
        // The cached copies belong to the previous target, so they must go even when the source
        // has stayed the same. The source remains the provider of keys.
        m_cache.Reset(pSource);
        m_targetId = target;
    }
}

// The insertion fails when the identity is already in the set, so false means that a copy of the
// same content is running further up the call chain. Each successful Enter needs one Leave.
bool CCopyContext::Enter(const void* pIdentity) { return m_underWay.insert(pIdentity).second; }

// Resources ----------------------------------------------------------------------------------

BSE::CObjectPtr<IResource> CopyResource(CCopyContext& ctx, IResource* pSource, IResourceContainer* pSrc,
                                        IResourceContainer* pDst) {
    // Null gives null without a report, which lets callers pass optional parts, such as an
    // alternate colour space or a soft mask's transfer function, without testing them first.
    if (pSource == nullptr)
        return nullptr;
    // The cache is asked before the guards, so a content already copied is reused even at the
    // greatest depth, where a new copy would be refused.
    if (IResource* pHit = ctx.GetCache().Lookup(pSource))
        return BSE::CObjectPtr<IResource>(pHit);
    const bool bContent = CarriesContent(pSource);
    // Instances of one PDF object (per context) are one content here.
    PDF::CObject* pObject = bContent ? PDFDOC::PdfObjectOf(pSource) : nullptr;
    // Without a PDF object behind it, the address of the resource itself serves as the identity.
    // The same value has to be given to Enter and Leave.
    const void* pUnderWay = pObject != nullptr ? static_cast<const void*>(pObject) : pSource;
    if (bContent) {
        // A content that leads back to itself, or nests deeper than content parses may, is
        // not copied: the operator painting it is dropped.
        if (ctx.GetDepth() >= PDFDOC::kMaxNestedContentDepth) {
            BSE::ReportError(ctx.GetErrorContext(), new BSE::CError(MSG::kFormXobjectIsNestedTooDeeply, "name", NameOf(pSource).c_str()));
            return nullptr;
        }
        // On a refusal there is no Leave here: the entry belongs to the outer copy, which removes
        // it when it ends. The depth is tested before Enter for the same reason, so that neither
        // early return leaves anything to undo.
        if (!ctx.Enter(pUnderWay)) {
            BSE::ReportError(ctx.GetErrorContext(), new BSE::CError(MSG::kFormXobjectContainsItself, "name", NameOf(pSource).c_str()));
            return nullptr;
        }
    }
    BSE::CObjectPtr<IResource> pCopy;
    try {
        pCopy = CreateResourceCopy(ctx, pSource, pSrc, pDst);
    } catch (...) {
        // The identity must be removed on this way out too. If it stayed in the set, a later use
        // of the same resource would be refused as containing itself. CreateResourceCopy handles
        // CContextError itself, so what arrives here is something else, such as a failed
        // allocation.
        if (bContent)
            ctx.Leave(pUnderWay);
        throw;
    }
    if (bContent)
        ctx.Leave(pUnderWay);
    // Only a complete copy is kept, so that a failed one is tried again.
    if (pCopy)
        ctx.GetCache().Insert(pSource, pCopy.Get());
    return pCopy;
}

namespace {

// Each kind reads its parameters through its interface, copies the spaces and functions it refers
// to and calls the matching creator of the target. The parts a kind cannot do without are tested
// before the creation; a null return leaves the caller without a colour space.
BSE::CObjectPtr<IColorSpace> CopyColorSpace(CCopyContext& ctx, IColorSpace* s, IResourceContainer* pSrc,
                                            IResourceContainer* pDst) {
    // A device space has nothing to copy: the target container is asked for its own one of the
    // same family.
    if (auto* p = dynamic_cast<IDeviceColorSpace*>(s)) {
        BSE::CObjectPtr<IColorSpace> c = pDst->GetDeviceColorSpace(p->GetDeviceFamily());
        if (c)
            c->Flush();
        return c;
    }
    BSE::CObjectPtr<IColorSpace> c;
    if (auto* p = dynamic_cast<ICalGrayColorSpace*>(s)) {
        CColorValue w, b, g;
        p->GetWhitePoint(w);
        p->GetBlackPoint(b);
        p->GetGamma(g);
        Assign(c, pDst->CreateCalGrayColorSpace(w.m_aComponents, b.m_aComponents, g.m_aComponents));
    } else if (auto* p = dynamic_cast<ICalRGBColorSpace*>(s)) {
        CColorValue w, b, g, m;
        p->GetWhitePoint(w);
        p->GetBlackPoint(b);
        p->GetGamma(g);
        p->GetMatrix(m);
        Assign(c, pDst->CreateCalRGBColorSpace(m.m_aComponents, m.m_nCount, w.m_aComponents, b.m_aComponents,
                                         g.m_aComponents));
    } else if (auto* p = dynamic_cast<ILabColorSpace*>(s)) {
        CColorValue w, b;
        p->GetWhitePoint(w);
        p->GetBlackPoint(b);
        Assign(c, pDst->CreateLabColorSpace(w.m_aComponents, b.m_aComponents, p->GetRange()));
    } else if (auto* p = dynamic_cast<IICCBasedColorSpace*>(s)) {
        BSE::CObjectPtr<BSE::IBasicStream<unsigned char>> pProfile(p->GetProfileData());
        // The alternate space may be missing or fail to copy. The profile is handed on all the
        // same, with null in place of the alternate.
        BSE::CObjectPtr<IColorSpace> pAlt = Copy<IColorSpace>(ctx, p->GetAlternateColorSpace(), pSrc, pDst);
        Assign(c, pDst->CreateICCBasedColorSpace(pProfile.Get(), pAlt.Get()));
    } else if (auto* p = dynamic_cast<IIndexedColorSpace*>(s)) {
        BSE::CObjectPtr<IColorSpace> pBase = Copy<IColorSpace>(ctx, p->GetBaseColorSpace(), pSrc, pDst);
        // Indexed entries are colours in the base space, so without the base the lookup bytes
        // would have no meaning and the copy is given up.
        if (!pBase)
            return nullptr;
        size_t n = 0;
        // GetLookupBytes sets n to the size of the table in bytes, and this byte count is what the
        // creator receives, not the number of entries. With an RGB base, 16 entries take 48 bytes.
        const unsigned char* pLookup = p->GetLookupBytes(n);
        Assign(c, pDst->CreateIndexedColorSpace(pLookup, static_cast<int>(n), pBase.Get()));
    } else if (auto* p = dynamic_cast<ISeparationColorSpace*>(s)) {
        BSE::CBasicString<char> name;
        p->GetColorantName(name);
        BSE::CObjectPtr<IColorSpace> pAlt = Copy<IColorSpace>(ctx, p->GetAlternateColorSpace(), pSrc, pDst);
        BSE::CObjectPtr<IFunction> pTint = Copy<IFunction>(ctx, p->GetTintTransform(), pSrc, pDst);
        // The tint transform turns the tint into a colour of the alternate space. The two belong
        // together, so one without the other ends the copy.
        if (!pAlt || !pTint)
            return nullptr;
        Assign(c, pDst->CreateSeparationColorSpace(name.GetData(), pAlt.Get(), pTint.Get()));
    } else if (auto* p = dynamic_cast<INChannelColorSpace*>(s)) {
        const int n = p->GetComponentCount();
        // The list holds the pointers GetColorantName answered, not copies of the names, so the
        // source space has to stay alive until the creator has returned. The order follows the
        // component index.
        std::vector<const char*> names;
        for (int i = 0; i < n; ++i)
            names.push_back(p->GetColorantName(i));
        BSE::CObjectPtr<IColorSpace> pAlt = Copy<IColorSpace>(ctx, p->GetAlternateColorSpace(), pSrc, pDst);
        BSE::CObjectPtr<IFunction> pTint = Copy<IFunction>(ctx, p->GetTintTransform(), pSrc, pDst);
        if (!pAlt || !pTint)
            return nullptr;
        IColorSpace* pProcessSource = p->GetProcessColorSpace();
        BSE::CObjectPtr<IColorSpace> pProcess = Copy<IColorSpace>(ctx, pProcessSource, pSrc, pDst);
        std::vector<const char*> components;
        // The count comes from the source's process space and is 0 when there is none; the list of
        // component names is then empty.
        const int nProcess = pProcessSource != nullptr ? pProcessSource->GetComponentCount() : 0;
        for (int i = 0; i < nProcess; ++i)
            components.push_back(p->GetProcessComponentName(i));
        Assign(c, pDst->CreateNChannelColorSpace(names.data(), n, pAlt.Get(), pTint.Get(), pProcess.Get(),
                                           components.data(), nProcess));
        // The spot colorants of the attributes, each copied through the cache.
        auto* pNew = dynamic_cast<INChannelColorSpace*>(c.Get());
        BSE::CObjectPtr<IExtractor<BSE::CObjectPtr<ISeparationColorSpace>>> pWalk;
        if (pNew != nullptr)
            pWalk = p->CreateColorantExtractor();
        // The walk ends at the first empty item. Without a new NChannel space to add to, no
        // extractor is made and the loop does not start.
        for (BSE::CObjectPtr<ISeparationColorSpace> pSpot = pWalk ? pWalk->GetNext() : nullptr; pSpot;
             pSpot = pWalk->GetNext()) {
            BSE::CObjectPtr<ISeparationColorSpace> pSpotCopy = Copy<ISeparationColorSpace>(ctx, pSpot.Get(), pSrc, pDst);
            // A spot colorant that cannot be copied is left out alone; the space and its other
            // colorants are kept.
            if (pSpotCopy)
                pNew->AddColorant(pSpotCopy.Get());
        }
    } else {
        ReportFeature(ctx, "unknown color space type");
        return nullptr;
    }
    // Flush comes after the colorants have been added, so the space is complete when it is
    // flushed.
    if (c)
        c->Flush();
    return c;
}

// No source container is needed here: the parameters are plain values, and the JBIG2 globals are
// passed on as a stream instead of being copied as a resource.
BSE::CObjectPtr<IResource> CopyCompression(CCopyContext& ctx, IImageCompression* s, IResourceContainer* pDst) {
    BSE::CObjectPtr<IResource> c;
    if (auto* p = dynamic_cast<IJpegCompression*>(s)) {
        Assign(c, pDst->CreateJpegCompression(p->GetTransform()));
    } else if (auto* p = dynamic_cast<IGenericDataCompression*>(s)) {
        Assign(c, pDst->CreateGenericDataCompression(p->GetKind(), p->GetPredictor(), p->GetColors(),
                                               p->GetBitsPerComponent(), p->GetColumns(), p->GetEarlyChange()));
    } else if (auto* p = dynamic_cast<ICcittFaxCompression*>(s)) {
        Assign(c, pDst->CreateCcittFaxCompression(p->GetK(), p->GetFlags(), p->GetColumns()));
    } else if (auto* p = dynamic_cast<IJbig2Compression*>(s)) {
        BSE::CObjectPtr<BSE::IBasicStream<unsigned char>> pGlobals(p->GetGlobals());
        Assign(c, pDst->CreateJbig2Compression(pGlobals.Get()));
    } else if (dynamic_cast<IJpeg2000Compression*>(s) != nullptr) {
        Assign(c, pDst->CreateJpeg2000Compression());
    } else {
        ReportFeature(ctx, "unknown image compression type");
        return nullptr;
    }
    if (c)
        c->Flush();
    return c;
}

// Domain and range as lower and upper arrays.
struct SBounds {
    std::vector<double> lo, hi;
};
// Each pair is read in two steps: a call with null arrays answers the count, a second one fills
// arrays of that size. A function with one input and three outputs gives d one entry and r three.
// A count of zero or less leaves the arrays empty.
void ReadDomain(IFunction* f, SBounds& d, SBounds& r) {
    const int m = f->GetDomain(nullptr, 0, nullptr, 0);
    d.lo.assign(static_cast<size_t>(m > 0 ? m : 0), 0.0);
    d.hi = d.lo;
    f->GetDomain(d.lo.data(), m, d.hi.data(), m);
    const int n = f->GetRange(nullptr, 0, nullptr, 0);
    r.lo.assign(static_cast<size_t>(n > 0 ? n : 0), 0.0);
    r.hi = r.lo;
    f->GetRange(r.lo.data(), n, r.hi.data(), n);
}

// Every member copied, or false at the first that cannot be.
bool CopyMembers(CCopyContext& ctx, BSE::CIObjectArray& members, BSE::CIObjectArray& out, IResourceContainer* pSrc,
                 IResourceContainer* pDst) {
    // Order and number of the members must stay as they are, because bounds and encode pairs of a
    // stitching function refer to members by position. One member that is null, not a function or
    // not copied therefore fails the whole list instead of being skipped.
    for (int i = 0; i < members.GetCount(); ++i) {
        auto* pMember = dynamic_cast<IResource*>(members.GetAt(i));
        BSE::CObjectPtr<IFunction> c = Copy<IFunction>(ctx, pMember, pSrc, pDst);
        if (!c)
            return false;
        out.Add(c.Get());
    }
    return true;
}

BSE::CObjectPtr<IResource> CopyFunction(CCopyContext& ctx, IFunction* s, IResourceContainer* pSrc,
                                        IResourceContainer* pDst) {
    BSE::CObjectPtr<IResource> c;
    // An array function is finished before domain and range are read, since its creator takes the
    // members alone.
    if (auto* p = dynamic_cast<IArrayFunction*>(s)) {
        BSE::CIObjectArray members, copies;
        p->GetFunctions(members);
        if (!CopyMembers(ctx, members, copies, pSrc, pDst))
            return nullptr;
        Assign(c, pDst->CreateArrayFunction(copies));
        if (c)
            c->Flush();
        return c;
    }
    SBounds d, r;
    ReadDomain(s, d, r);
    const int m = static_cast<int>(d.lo.size());
    const int n = static_cast<int>(r.lo.size());
    if (auto* p = dynamic_cast<ISampledFunction*>(s)) {
        // Size and encode have one entry for each of the m inputs, decode one for each of the n
        // outputs. With two inputs and three outputs, size and encode hold two entries and decode
        // three.
        std::vector<int> size(static_cast<size_t>(m), 0);
        p->GetSize(size.data(), m);
        SBounds e, dec;
        e.lo.assign(static_cast<size_t>(m), 0.0);
        e.hi = e.lo;
        p->GetEncode(e.lo.data(), m, e.hi.data(), m);
        dec.lo.assign(static_cast<size_t>(n), 0.0);
        dec.hi = dec.lo;
        p->GetDecode(dec.lo.data(), n, dec.hi.data(), n);
        BSE::CObjectPtr<BSE::IBasicStream<unsigned char>> pSamples(p->GetSampleStream());
        Assign(c, pDst->CreateSampledFunction(d.lo.data(), m, d.hi.data(), m, r.lo.data(), n, r.hi.data(), n, size.data(),
                                        m, p->GetBitsPerSample(), p->GetOrder(), e.lo.data(), m, e.hi.data(), m,
                                        dec.lo.data(), n, dec.hi.data(), n, pSamples.Get()));
    } else if (auto* p = dynamic_cast<IExponentialFunction*>(s)) {
        // The call with null arrays gives the number of output components. C0 and C1 are both
        // sized from it, so a function into a four-component space has k = 4 for both.
        const int k = p->GetC0C1(nullptr, 0, nullptr, 0);
        std::vector<double> c0(static_cast<size_t>(k > 0 ? k : 0)), c1(c0.size());
        p->GetC0C1(c0.data(), k, c1.data(), k);
        Assign(c, pDst->CreateExponentialFunction(d.lo.data(), m, d.hi.data(), m, r.lo.data(), n, r.hi.data(), n,
                                            c0.data(), k, c1.data(), k, p->GetN()));
    } else if (auto* p = dynamic_cast<IStitchingFunction*>(s)) {
        BSE::CIObjectArray members, copies;
        p->GetFunctions(members);
        if (!CopyMembers(ctx, members, copies, pSrc, pDst))
            return nullptr;
        // Bounds and encode pairs are counted by separate calls, as their numbers differ: three
        // members normally have two bounds between them but three encode pairs.
        const int nb = p->GetBounds(nullptr, 0);
        std::vector<double> bounds(static_cast<size_t>(nb > 0 ? nb : 0));
        p->GetBounds(bounds.data(), nb);
        const int k = p->GetEncode(nullptr, 0, nullptr, 0);
        SBounds e;
        e.lo.assign(static_cast<size_t>(k > 0 ? k : 0), 0.0);
        e.hi = e.lo;
        p->GetEncode(e.lo.data(), k, e.hi.data(), k);
        Assign(c, pDst->CreateStitchingFunction(d.lo.data(), m, d.hi.data(), m, r.lo.data(), n, r.hi.data(), n, copies,
                                          bounds.data(), nb, e.lo.data(), k, e.hi.data(), k));
    } else if (auto* p = dynamic_cast<IPostScriptFunction*>(s)) {
        BSE::CObjectPtr<BSE::IBasicStream<unsigned char>> pProgram(p->GetProgram());
        // The stream is reset before it is handed over, since it may have been read already.
        if (pProgram)
            pProgram->Reset();
        Assign(c, pDst->CreatePostScriptFunction(d.lo.data(), m, d.hi.data(), m, r.lo.data(), n, r.hi.data(), n,
                                           pProgram.Get()));
    } else {
        ReportFeature(ctx, "unknown function type");
        return nullptr;
    }
    if (c)
        c->Flush();
    return c;
}

// Colour space, mask and compression are copied first because the creator takes them all at once.
// A colour space, mask or compression that fails to copy is passed as null and the image is still
// created.
BSE::CObjectPtr<IResource> CopyImage(CCopyContext& ctx, IImage* s, IResourceContainer* pSrc,
                                     IResourceContainer* pDst) {
    BSE::CObjectPtr<IColorSpace> pSpace = Copy<IColorSpace>(ctx, s->GetColorSpace(), pSrc, pDst);
    BSE::CObjectPtr<CMask> pMask;
    if (CMask* m = s->GetMask()) {
        if (m->m_nKind == CMask::eColorKey) {
            pMask = new CMask;
            // The shorter array decides, so that each lower bound has its upper one and neither
            // array is read past its end. Four lower and three upper values give three ranges.
            const size_t n = std::min(m->m_aLower.size(), m->m_aUpper.size());
            pMask->m_aLower.assign(m->m_aLower.begin(), m->m_aLower.begin() + static_cast<std::ptrdiff_t>(n));
            pMask->m_aUpper.assign(m->m_aUpper.begin(), m->m_aUpper.begin() + static_cast<std::ptrdiff_t>(n));
        } else if (m->m_nKind == CMask::eStencil && m->m_pImageMask) {
            // The mask record is made only once its image is there. If the copy fails, pMask stays
            // null and the image goes on without a mask.
            BSE::CObjectPtr<IImageMask> c = Copy<IImageMask>(ctx, m->m_pImageMask.Get(), pSrc, pDst);
            if (c) {
                pMask = new CMask;
                pMask->m_nKind = CMask::eStencil;
                pMask->m_pImageMask = c;
            }
        } else if (m->m_nKind == CMask::eSoftMask && m->m_pImage) {
            BSE::CObjectPtr<IImage> c = Copy<IImage>(ctx, m->m_pImage.Get(), pSrc, pDst);
            if (c) {
                pMask = new CMask;
                pMask->m_nKind = CMask::eSoftMask;
                pMask->m_pImage = c;
            }
        }
    }
    CColorValue matte;
    // A matte belongs to a soft mask, so it is asked for only when the soft mask has really been
    // copied. Otherwise the creator gets null and does not see the value.
    const bool bMatte = pMask && pMask->m_nKind == CMask::eSoftMask && s->GetMatte(matte);
    BSE::CObjectPtr<IImageCompression> pCompression =
        Copy<IImageCompression>(ctx, s->GetCompression(), pSrc, pDst);
    BSE::CBasicString<unsigned short> key;
    // Just the answer counts here, the key is not used further: an image for which the source
    // container has a key is announced to the target as shared.
    const bool bShared = pSrc != nullptr && pSrc->GetResourceKey(s, key);
    BSE::CObjectPtr<IImage> c = pDst->CreateImage(s->GetWidth(), s->GetHeight(), s->GetBitsPerComponent(),
                                                  pSpace.Get(), pCompression.Get(), s->GetDataStream(),
                                                  s->GetSampleStream(), pMask.Get(), bMatte ? &matte : nullptr,
                                                  bShared);
    if (!c)
        return nullptr;
    // Decode and rendering intent are set only where the source has them, and before Flush.
    // Without them the new image keeps the state its creator gave it.
    CColorValue lo, hi;
    if (s->GetDecode(lo, hi))
        c->SetDecode(lo, hi);
    int nIntent = 0;
    if (s->GetRenderingIntent(nIntent))
        c->SetRenderingIntent(nIntent);
    c->Flush();
    return BSE::CObjectPtr<IResource>(static_cast<IImageBase*>(c.Get()));
}

// A mask has neither colour space nor mask of its own. Its inversion goes in at creation, where
// images get a decode afterwards.
BSE::CObjectPtr<IResource> CopyImageMask(CCopyContext& ctx, IImageMask* s, IResourceContainer* pSrc,
                                         IResourceContainer* pDst) {
    BSE::CObjectPtr<IImageCompression> pCompression =
        Copy<IImageCompression>(ctx, s->GetCompression(), pSrc, pDst);
    BSE::CBasicString<unsigned short> key;
    const bool bShared = pSrc != nullptr && pSrc->GetResourceKey(s, key);
    BSE::CObjectPtr<IImageMask> c = pDst->CreateImageMask(s->GetWidth(), s->GetHeight(), pCompression.Get(),
                                                          s->GetDataStream(), s->GetSampleStream(), s->IsInverted(),
                                                          bShared);
    if (c)
        c->Flush();
    return BSE::CObjectPtr<IResource>(c ? static_cast<IImageBase*>(c.Get()) : nullptr);
}

BSE::CObjectPtr<IResource> CopyGroup(CCopyContext& ctx, ITransparencyGroup* s, IResourceContainer* pSrc,
                                     IResourceContainer* pDst) {
    BSE::CRect box;
    s->GetBBox(box);
    BSE::CObjectPtr<BSE::IObject> pSourceSpace = s->GetColorSpace();
    // The group gives its space as a general object, hence the cast. A group without one passes
    // null on, which is no error and brings no report.
    BSE::CObjectPtr<IColorSpace> pSpace =
        Copy<IColorSpace>(ctx, dynamic_cast<IResource*>(pSourceSpace.Get()), pSrc, pDst);
    BSE::CObjectPtr<ITransparencyGroup> c =
        pDst->CreateTransparencyGroup(box, s->GetMatrix(), pSpace.Get(), s->GetGroupFlags());
    if (!c)
        return nullptr;
    // The content is copied by the same path as that of a page and may lead to further groups; the
    // guard in CopyResource bounds this recursion. The containers are taken from the two groups,
    // not from pSrc and pDst. Flush follows when the content is complete.
    CopyContentStream(ctx, s, c.Get());
    c->Flush();
    return BSE::CObjectPtr<IResource>(static_cast<IResource*>(c.Get()));
}

BSE::CObjectPtr<IResource> CopyPattern(CCopyContext& ctx, IPattern* s, IResourceContainer* pSrc,
                                       IResourceContainer* pDst) {
    // Only the cell's content is copied operator by operator; box, steps, matrix and colouring are
    // fixed at creation. As with groups, the content has to be in before Flush.
    if (auto* p = dynamic_cast<ITilingPattern*>(s)) {
        BSE::CRect box;
        p->GetBBox(box);
        double dx = 0, dy = 0;
        p->GetStep(dx, dy);
        BSE::CObjectPtr<ITilingPattern> c =
            pDst->CreateTilingPattern(p->IsColoured(), p->GetTilingType(), box, p->GetMatrix(), dx, dy);
        if (!c)
            return nullptr;
        CopyContentStream(ctx, p, c.Get());
        c->Flush();
        return BSE::CObjectPtr<IResource>(static_cast<IPattern*>(c.Get()));
    }
    if (auto* p = dynamic_cast<IShadingPattern*>(s)) {
        BSE::CObjectPtr<IShading> pSourceShading = p->GetShading();
        BSE::CObjectPtr<IShading> pShading = Copy<IShading>(ctx, pSourceShading.Get(), pSrc, pDst);
        // A shading pattern paints nothing but its shading, so it is given up without one.
        if (!pShading)
            return nullptr;
        BSE::CObjectPtr<IShadingPattern> c = pDst->CreateShadingPattern(pShading.Get(), p->GetMatrix());
        if (c)
            c->Flush();
        return BSE::CObjectPtr<IResource>(c ? static_cast<IPattern*>(c.Get()) : nullptr);
    }
    ReportFeature(ctx, "unknown pattern type");
    return nullptr;
}

// The three kinds differ in what they require. A mesh is still offered to the target when its
// colour space failed to copy, the other two are not. Box, background and anti-aliasing are common
// to them and are set at the end.
BSE::CObjectPtr<IResource> CopyShading(CCopyContext& ctx, IShading* s, IResourceContainer* pSrc,
                                       IResourceContainer* pDst) {
    BSE::CObjectPtr<IColorSpace> pSourceSpace = s->GetColorSpace();
    BSE::CObjectPtr<IShading> c;
    if (auto* p = dynamic_cast<IMeshShading*>(s)) {
        BSE::CObjectPtr<IColorSpace> pSpace = Copy<IColorSpace>(ctx, pSourceSpace.Get(), pSrc, pDst);
        IFunction* pSourceFunction = p->GetFunction();
        BSE::CObjectPtr<IFunction> pFunction = Copy<IFunction>(ctx, pSourceFunction, pSrc, pDst);
        if (pSourceFunction != nullptr && !pFunction)
            return nullptr; // the colours of a parametric mesh come from its function
        BSE::CObjectPtr<BSE::IBasicStream<unsigned char>> pData(p->GetStream());
        BSE::CObjectPtr<IMeshShading> m =
            pDst->CreateMeshShading(p->GetShadingType(), pSpace.Get(), p->GetBitsPerCoordinate(),
                                    p->GetBitsPerComponent(), p->GetBitsPerFlag(), pData.Get(), pFunction.Get(),
                                    p->GetVerticesPerRow());
        if (m) {
            double xyMin[2], xyMax[2];
            CColorValue cMin, cMax;
            // The four limits are filled by GetDecode and are used only when it answers true, as
            // the two arrays start without values.
            if (p->GetDecode(xyMin, xyMax, cMin, cMax))
                m->SetDecode(xyMin, xyMax, cMin, cMax);
        }
        c = m.Get();
    } else if (auto* p = dynamic_cast<IFunctionBasedShading*>(s)) {
        BSE::CObjectPtr<IColorSpace> pSpace = Copy<IColorSpace>(ctx, pSourceSpace.Get(), pSrc, pDst);
        BSE::CObjectPtr<IFunction> pFunction = Copy<IFunction>(ctx, p->GetFunction(), pSrc, pDst);
        // The function gives the colours: required, as for the gradients.
        if (!pSpace || !pFunction)
            return nullptr;
        BSE::CRect domain;
        p->GetDomain(domain);
        Assign(c, pDst->CreateFunctionBasedShading(pSpace.Get(), domain, p->GetMatrix(), pFunction.Get()));
    } else if (auto* p = dynamic_cast<IGradientShading*>(s)) {
        BSE::CObjectPtr<IColorSpace> pSpace = Copy<IColorSpace>(ctx, pSourceSpace.Get(), pSrc, pDst);
        BSE::CObjectPtr<IFunction> pFunction = Copy<IFunction>(ctx, p->GetFunction(), pSrc, pDst);
        if (!pSpace || !pFunction)
            return nullptr;
        // The starting values describe a parameter running from 0 to 1 without extension at either
        // end. They hold wherever a getter leaves its arguments alone.
        double p0[2] = {0, 0}, p1[2] = {0, 0}, r0 = 0, r1 = 0, t0 = 0, t1 = 1;
        bool b0 = false, b1 = false;
        p->GetCoords(p0, p1);
        p->GetRadii(r0, r1);
        p->GetDomain(t0, t1);
        p->GetExtend(b0, b1);
        // Mind the order of the arguments: the start point is followed by both radii and the
        // domain, and the end point comes only after them.
        Assign(c, pDst->CreateGradientShading(p->GetShadingType(), pSpace.Get(), pFunction.Get(), p0, r0, r1, t0, t1, p1,
                                        b0, b1));
    } else {
        ReportFeature(ctx, "shading other than mesh shading");
        return nullptr;
    }
    if (!c)
        return nullptr;
    // A missing box or background is left unset on the copy, so it stays distinguishable from one
    // that was given.
    BSE::CRect box;
    if (s->GetBBox(box))
        c->SetBBox(box);
    CColorValue background;
    if (s->GetBackground(background))
        c->SetBackground(background);
    c->SetAntiAlias(s->GetAntiAlias());
    c->Flush();
    return BSE::CObjectPtr<IResource>(static_cast<IShading*>(c.Get()));
}

// The parent chain is copied from its far end: if A uses B and B uses C, then C is created first,
// then B with C, then A with B. The depth limit also ends a chain that runs in a circle; the last
// map within the limit is then created with a null parent. The maps reached here do not pass
// through the cache.
BSE::CObjectPtr<IToUnicode> CopyToUnicode(CCopyContext& ctx, IToUnicode* s, IResourceContainer* pDst, int nDepth) {
    if (s == nullptr || nDepth >= kMaxToUnicodeChain)
        return nullptr;
    BSE::CObjectPtr<BSE::IBasicStream<unsigned char>> pProgram = s->GetStream();
    BSE::CObjectPtr<IToUnicode> pParentSource = s->GetUseCMap();
    BSE::CObjectPtr<IToUnicode> pParent = CopyToUnicode(ctx, pParentSource.Get(), pDst, nDepth + 1);
    BSE::CObjectPtr<IToUnicode> c = pDst->CreateToUnicode(pProgram.Get(), pParent.Get());
    if (c)
        c->Flush();
    return c;
}

BSE::CObjectPtr<IResource> CopySimpleEncoding(CCopyContext& ctx, ISimpleEncoding* s, IResourceContainer* pSrc,
                                              IResourceContainer* pDst) {
    BSE::CObjectPtr<IResource> c;
    if (auto* p = dynamic_cast<IPredefinedSimpleEncoding*>(s)) {
        Assign(c, pDst->CreatePredefinedSimpleEncoding(p->GetKind()));
    } else if (auto* p = dynamic_cast<IDifferenceEncoding*>(s)) {
        BSE::CObjectPtr<IPredefinedSimpleEncoding> pBaseSource = p->GetBaseEncoding();
        // A base encoding that is missing or cannot be copied is passed as null, and the
        // differences are still copied.
        BSE::CObjectPtr<IPredefinedSimpleEncoding> pBase =
            Copy<IPredefinedSimpleEncoding>(ctx, pBaseSource.Get(), pSrc, pDst);
        std::vector<std::string> names;
        p->GetDifferences(names);
        // The index is the character code, and null means that the code has no difference: a name
        // at index 65 changes code 65 alone. Names from index 256 on are ignored. The table points
        // into the strings of names, which must therefore outlive the creator's call.
        const char* table[256] = {};
        for (size_t i = 0; i < names.size() && i < 256; ++i)
            table[i] = names[i].empty() ? nullptr : names[i].c_str();
        Assign(c, pDst->CreateDifferenceEncoding(table, pBase.Get()));
    } else {
        ReportFeature(ctx, "unknown simple encoding type");
        return nullptr;
    }
    if (c)
        c->Flush();
    return c;
}

BSE::CObjectPtr<IResource> CopyCmapEncoding(CCopyContext& ctx, ICmapEncoding* s, IResourceContainer* pSrc,
                                            IResourceContainer* pDst, int nDepth = 0) {
    BSE::CObjectPtr<IResource> c;
    if (auto* p = dynamic_cast<IStandardCmapEncoding*>(s)) {
        Assign(c, pDst->CreateStandardCmapEncoding(p->GetName()));
    } else if (auto* p = dynamic_cast<ICustomCmapEncoding*>(s)) {
        BSE::CObjectPtr<ICmapEncoding> pUsedSource = p->GetUseCMap();
        BSE::CObjectPtr<ICmapEncoding> pUsed;
        // The used CMap is copied by a direct call so that the depth is carried along. Through
        // CopyResource the count would start at 0 again at each level, and a circle of CMaps would
        // not be stopped by it.
        if (pUsedSource && nDepth < kMaxToUnicodeChain)
            pUsed = As<ICmapEncoding>(CopyCmapEncoding(ctx, pUsedSource.Get(), pSrc, pDst, nDepth + 1));
        BSE::CObjectPtr<BSE::IBasicStream<unsigned char>> pProgram = p->GetStream();
        CCidSystemInfo info;
        p->GetCIDSystemInfo(info);
        // The name can be read only from the document model's own class. Any other implementation
        // of the interface gets an empty name.
        auto* pModel = dynamic_cast<PDFDOC::CCustomCmapEncoding*>(p);
        Assign(c, pDst->CreateCustomCmapEncoding(pModel != nullptr ? pModel->GetName() : "", pProgram.Get(), pUsed.Get(),
                                           p->GetWritingMode() == 1, info));
    } else {
        ReportFeature(ctx, "unknown CMap encoding type");
        return nullptr;
    }
    if (c)
        c->Flush();
    return c;
}

// A Type 3 font with its glyph procedures, each one's content copied into a new glyph
// procedure of the target font. A glyph procedure showing its own font meets the font's copy
// under way: that run is dropped with its report and the copy ends.
BSE::CObjectPtr<IResource> CopyType3Font(CCopyContext& ctx, IType3Font* s, IResourceContainer* pSrc,
                                         IResourceContainer* pDst, IToUnicode* pToUnicode) {
    BSE::CBasicString<unsigned short> name = s->GetName();
    CFontDescriptorInfo descriptor;
    // This stem width is set in advance and remains when the source's descriptor does not give
    // one.
    descriptor.m_dStemV = 88.0;
    s->GetDescriptor(descriptor);
    CWidthTable widths;
    s->GetWidths(widths);
    BSE::CObjectPtr<ISimpleEncoding> pEncodingSource = s->GetEncoding();
    BSE::CObjectPtr<ISimpleEncoding> pEncoding = Copy<ISimpleEncoding>(ctx, pEncodingSource.Get(), pSrc, pDst);
    // A font without an encoding is accepted, but one whose encoding is lost is not: the encoding
    // is what leads from character codes to glyph procedures by name.
    if (pEncodingSource && !pEncoding)
        return nullptr;
    BSE::CRect box;
    s->GetFontBBox(box);
    BSE::CObjectPtr<IType3Font> c =
        pDst->CreateType3Font(name.GetData(), descriptor, pEncoding.Get(), pToUnicode, widths, box, s->GetFontMatrix());
    if (!c) {
        ReportFeature(ctx, "unknown font type");
        return nullptr;
    }
    BSE::CObjectPtr<IExtractor<BSE::CObjectPtr<ICharProc>>> pProcs = s->CreateCharProcExtractor(ctx.GetErrorContext());
    if (pProcs) {
        // The model's extractor can tell an empty item from the end of the walk. With any other
        // extractor the first empty item has to count as the end.
        auto* pModel = dynamic_cast<PDFDOC::CCharProcExtractor*>(pProcs.Get());
        pProcs->Reset();
        // An entry that is no glyph procedure gives an empty item: the walk goes on to the end.
        for (;;) {
            BSE::CObjectPtr<ICharProc> pProc = pProcs->GetNext();
            if (!pProc) {
                if (pModel != nullptr && !pModel->AtEnd())
                    continue;
                break;
            }
            std::string glyph;
            pProc->GetName(glyph);
            BSE::CRect glyphBox;
            pProc->GetBBox(glyphBox);
            BSE::CObjectPtr<ICharProc> pNew = pDst->CreateCharProc(glyph.c_str(), pProc->IsColoured(), glyphBox,
                                                                   pProc->GetWidth());
            // A glyph the target does not create is passed over and the walk continues, so one bad
            // glyph does not cost the font.
            if (!pNew)
                continue;
            // The procedure gets its content before it is added to the font. The font itself is
            // flushed by CopyFont, after all glyphs are in.
            CopyContentStream(ctx, pProc.Get(), pNew.Get());
            c->AddCharProc(pNew.Get());
        }
    }
    return BSE::CObjectPtr<IResource>(static_cast<IResource*>(c.Get()));
}

BSE::CObjectPtr<IResource> CopyFont(CCopyContext& ctx, IFont* s, IResourceContainer* pSrc,
                                    IResourceContainer* pDst) {
    // Type 3 fonts take their own way because they have glyph procedures in place of a font
    // program.
    if (auto* p = dynamic_cast<IType3Font*>(s)) {
        BSE::CObjectPtr<IToUnicode> pToUnicodeSource = s->GetToUnicode();
        BSE::CObjectPtr<IToUnicode> pToUnicode = CopyToUnicode(ctx, pToUnicodeSource.Get(), pDst, 0);
        BSE::CObjectPtr<IResource> c = CopyType3Font(ctx, p, pSrc, pDst, pToUnicode.Get());
        if (c)
            c->Flush();
        return c;
    }
    BSE::CBasicString<unsigned short> name = s->GetName();
    BSE::CObjectPtr<IToUnicode> pToUnicodeSource = s->GetToUnicode();
    BSE::CObjectPtr<IToUnicode> pToUnicode = CopyToUnicode(ctx, pToUnicodeSource.Get(), pDst, 0);
    CFontDescriptorInfo descriptor;
    descriptor.m_dStemV = 88.0;
    s->GetDescriptor(descriptor);
    CWidthTable widths;
    s->GetWidths(widths);
    // The CID branch needs this second view of the same object, since it reads the program and its
    // type through IStreamFont. A CID-keyed font that does not offer it is reported as an unknown
    // font type.
    auto* pStream = dynamic_cast<IStreamFont*>(s);
    BSE::CObjectPtr<IResource> c;
    if (auto* p = dynamic_cast<ISimpleStreamFont*>(s)) {
        BSE::CObjectPtr<ISimpleEncoding> pEncodingSource = p->GetEncoding();
        BSE::CObjectPtr<ISimpleEncoding> pEncoding = Copy<ISimpleEncoding>(ctx, pEncodingSource.Get(), pSrc, pDst);
        if (pEncodingSource && !pEncoding)
            return nullptr;
        BSE::CObjectPtr<BSE::IBasicStream<unsigned char>> pProgram = p->GetFontFileStream();
        Assign(c, pDst->CreateSimpleFont(name.GetData(), descriptor, pEncoding.Get(), pToUnicode.Get(),
                                   p->GetFontFileType(), pProgram.Get(), widths, p->HasFontFile()));
    } else if (auto* p = dynamic_cast<ICidKeyedFont*>(s); p != nullptr && pStream != nullptr) {
        BSE::CObjectPtr<ICmapEncoding> pCmapSource = p->GetEncoding();
        BSE::CObjectPtr<ICmapEncoding> pCmap = Copy<ICmapEncoding>(ctx, pCmapSource.Get(), pSrc, pDst);
        // Without its CMap the codes of the text could not be turned into CIDs, so the font is
        // given up and the runs that use it are dropped.
        if (pCmapSource && !pCmap)
            return nullptr;
        CCidSystemInfo info;
        p->GetCIDSystemInfo(info);
        const int nFormat = pStream->GetFontFileType();
        // Every CIDFontType2 descendant keeps its glyph table, whatever the program's wrapper.
        std::vector<unsigned short> gids;
        // The map is read in two steps, the count first and then the entries. For other font file
        // types, and for fonts that are not the model's own class, the count stays at -1, and the
        // creator then receives a null table with length 0.
        int nGids = -1;
        if (auto* pModel = dynamic_cast<PDFDOC::CCidKeyedFont*>(p);
            pModel != nullptr && (nFormat == IStreamFont::eTrueType || nFormat == IStreamFont::eOpenTypeTrueType)) {
            nGids = pModel->GetCidToGidMap(nullptr);
            if (nGids > 0) {
                gids.resize(static_cast<size_t>(nGids));
                pModel->GetCidToGidMap(gids.data());
            }
        }
        CVerticalMetricsTable vertical;
        p->GetVerticalMetrics(vertical);
        BSE::CObjectPtr<BSE::IBasicStream<unsigned char>> pProgram = pStream->GetFontFileStream();
        Assign(c, pDst->CreateCidKeyedFont(name.GetData(), descriptor, pCmap.Get(), pToUnicode.Get(), nFormat,
                                     pProgram.Get(), widths, vertical, info, nGids > 0 ? gids.data() : nullptr,
                                     nGids > 0 ? nGids : 0, pStream->HasFontFile()));
    } else {
        ReportFeature(ctx, "unknown font type");
        return nullptr;
    }
    if (!c)
        return nullptr;
    c->Flush();
    return c;
}

} // namespace

// The source container is not used. If the generator or the extractor is missing, the result is an
// empty path and not null.
BSE::CObjectPtr<IPath> CopyPath(CCopyContext& ctx, IPath* s, IResourceContainer*, IResourceContainer* pDst) {
    if (s == nullptr)
        return nullptr;
    BSE::CObjectPtr<IPath> c = pDst->CreatePath();
    if (!c)
        return nullptr;
    BSE::CObjectPtr<IGenerator<BSE::CVertex>> pOut = c->CreateGenerator(ctx.GetErrorContext());
    BSE::CObjectPtr<IExtractor<BSE::CVertex>> pIn = s->CreateExtractor(ctx.GetErrorContext());
    if (pIn && pOut) {
        // The low four bits of the flags hold the kind of vertex, and the end is recognised by
        // them alone, whatever the higher bits say. The vertex is passed on whole, with all its
        // flags.
        for (BSE::CVertex v = pIn->GetNext(); (v.flags & 0x0F) != BSE::CVertex::eEnd; v = pIn->GetNext())
            pOut->Put(v);
    }
    c->Flush();
    return c;
}

// Group and transfer function are each passed on as null when they are missing or cannot be
// copied, and the target decides whether it makes a mask of them.
BSE::CObjectPtr<ISoftMask> CopySoftMask(CCopyContext& ctx, ISoftMask* s, IResourceContainer* pSrc,
                                        IResourceContainer* pDst) {
    if (s == nullptr)
        return nullptr;
    const BSE::CTransformMatrix m = s->GetMatrix();
    const double matrix[6] = {m.a, m.b, m.c, m.d, m.e, m.f};
    BSE::CObjectPtr<ITransparencyGroup> pGroup = Copy<ITransparencyGroup>(ctx, s->GetGroup(), pSrc, pDst);
    BSE::CObjectPtr<IFunction> pTransfer = Copy<IFunction>(ctx, s->GetTransferFunction(), pSrc, pDst);
    const int nSubtype = s->GetSubtype();
    BSE::CObjectPtr<ISoftMask> c = pDst->CreateSoftMask(matrix, pGroup.Get(), nSubtype, pTransfer.Get());
    if (!c)
        return nullptr;
    CColorValue backdrop;
    // The source is asked for a backdrop colour only with subtype 1; with any other value none is
    // set.
    if (nSubtype == 1 && s->GetBackdropColor(backdrop))
        c->SetBackdropColor(backdrop);
    c->Flush();
    return c;
}

BSE::CObjectPtr<IResource> CreateResourceCopy(CCopyContext& ctx, IResource* s, IResourceContainer* pSrc,
                                              IResourceContainer* pDst) {
    // CopyResource has already sorted out a null source, so on that way only a missing target
    // leads here.
    if (s == nullptr || pDst == nullptr) {
        ReportFeature(ctx, "unknown resource type");
        return nullptr;
    }
    // The first interface that matches decides, so the order of the tests matters for an object
    // that implements more than one of them. Just CContextError is caught below; other exceptions
    // pass on to CopyResource, which releases its guard and throws them again.
    try {
        if (auto* p = dynamic_cast<IColorSpace*>(s))
            return BSE::CObjectPtr<IResource>(CopyColorSpace(ctx, p, pSrc, pDst).Get());
        if (auto* p = dynamic_cast<IPath*>(s))
            return BSE::CObjectPtr<IResource>(CopyPath(ctx, p, pSrc, pDst).Get());
        if (auto* p = dynamic_cast<IImage*>(s))
            return CopyImage(ctx, p, pSrc, pDst);
        if (auto* p = dynamic_cast<IImageMask*>(s))
            return CopyImageMask(ctx, p, pSrc, pDst);
        if (auto* p = dynamic_cast<IImageCompression*>(s))
            return CopyCompression(ctx, p, pDst);
        if (auto* p = dynamic_cast<ITransparencyGroup*>(s))
            return CopyGroup(ctx, p, pSrc, pDst);
        if (auto* p = dynamic_cast<ISoftMask*>(s))
            return BSE::CObjectPtr<IResource>(CopySoftMask(ctx, p, pSrc, pDst).Get());
        if (auto* p = dynamic_cast<IPattern*>(s))
            return CopyPattern(ctx, p, pSrc, pDst);
        if (auto* p = dynamic_cast<IShading*>(s))
            return CopyShading(ctx, p, pSrc, pDst);
        if (auto* p = dynamic_cast<IFont*>(s))
            return CopyFont(ctx, p, pSrc, pDst);
        if (auto* p = dynamic_cast<IToUnicode*>(s))
            return BSE::CObjectPtr<IResource>(CopyToUnicode(ctx, p, pDst, 0).Get());
        if (auto* p = dynamic_cast<ISimpleEncoding*>(s))
            return CopySimpleEncoding(ctx, p, pSrc, pDst);
        if (auto* p = dynamic_cast<ICmapEncoding*>(s))
            return CopyCmapEncoding(ctx, p, pSrc, pDst);
        if (auto* p = dynamic_cast<IFunction*>(s))
            return CopyFunction(ctx, p, pSrc, pDst);
    } catch (const BSE::CContextError& e) {
        // Every copy, the shadings' included, catches what reading or creating one resource
        // throws: the resource is left out and the copy goes on.
        BSE::ReportError(ctx.GetErrorContext(), e.Clone());
        return nullptr;
    }
    ReportFeature(ctx, "unknown resource type");
    return nullptr;
}

// Operators ----------------------------------------------------------------------------------

namespace {

// The pointer is replaced in place, the rest of the record stays as it is. If the copy fails the
// pointer becomes null and the operator is kept.
void CopyTransparencyOf(CCopyContext& ctx, CAlpha& a, IResourceContainer* pSrc, IResourceContainer* pDst) {
    if (a.m_pSoftMask)
        a.m_pSoftMask = Copy<ISoftMask>(ctx, a.m_pSoftMask.Get(), pSrc, pDst);
}

// False when a soft mask that was there could not be copied.
void CopyPaint(CCopyContext& ctx, CPaint& p, IResourceContainer* pSrc, IResourceContainer* pDst) {
    if (p.m_pColorSpace) {
        // The colour space comes first because the colour values are meaningless without it. If it
        // fails, the pattern is cleared as well and the rest is not looked at; for an image mask
        // CopyOperator then checks whether anything is left to paint with.
        p.m_pColorSpace = Copy<IColorSpace>(ctx, dynamic_cast<IResource*>(p.m_pColorSpace.Get()), pSrc, pDst).Get();
        if (!p.m_pColorSpace) {
            p.m_pPaint = nullptr;
            return;
        }
    }
    if (p.m_pPaint)
        p.m_pPaint = Copy<IPattern>(ctx, dynamic_cast<IResource*>(p.m_pPaint.Get()), pSrc, pDst).Get();
    // This is asked after the space and the pattern have been replaced, so it judges the copy and
    // not the source. For a paint that is not used, no soft mask and thus no group content is
    // copied.
    if (p.IsPainted())
        CopyTransparencyOf(ctx, p.m_alpha, pSrc, pDst);
}

// Each function is replaced on its own. One that is no resource or cannot be copied becomes null,
// the others are not affected.
void CopyTransfer(CCopyContext& ctx, CTransfer& t, IResourceContainer* pSrc, IResourceContainer* pDst) {
    for (auto& f : t.m_ap)
        if (f)
            f = CopyResource(ctx, dynamic_cast<IResource*>(f.Get()), pSrc, pDst).Get();
}

} // namespace

// The operator is taken by value, its payload is rewritten in place and it is handed back. A
// default-constructed operator returned instead means that it is dropped; CopyContentStream
// recognises this by the code eEnd.
COperator CopyOperator(CCopyContext& ctx, COperator op, IResourceContainer* pSrc, IResourceContainer* pDst) {
    switch (op.m_nCode) {
    case COperator::ePath:
        if (CPathPayload* p = op.GetPath()) {
            // The path operator is kept even when one of its paints could not be copied, since
            // fill and stroke are independent of each other.
            CopyPaint(ctx, p->m_fill, pSrc, pDst);
            CopyPaint(ctx, p->m_stroke, pSrc, pDst);
            CopyTransfer(ctx, p->m_transfer, pSrc, pDst);
            p->m_pPath = Copy<IPath>(ctx, p->m_pPath.Get(), pSrc, pDst);
        }
        return op;
    case COperator::eImage:
    case COperator::eImageMask:
        if (CObjectPayload* p = op.GetObject()) {
            const bool bMask = op.m_nCode == COperator::eImageMask;
            auto* pSource = dynamic_cast<IResource*>(p->m_pObject.Get());
            BSE::CObjectPtr<IResource> c = CopyResource(ctx, pSource, pSrc, pDst);
            // The copy must be of the kind the code promises. An image behind an image mask's
            // code, or the reverse, gives null, and the operator is dropped.
            IImageBase* pImage = bMask ? static_cast<IImageBase*>(As<IImageMask>(c).Get())
                                       : static_cast<IImageBase*>(As<IImage>(c).Get());
            p->m_pObject = pImage;
            if (pImage == nullptr)
                return COperator();
            if (bMask) {
                CopyPaint(ctx, p->m_fill, pSrc, pDst);
                // An image mask has no colours of its own and shows only through its fill. Without
                // a usable fill there is nothing to paint.
                if (!p->m_fill.IsPainted())
                    return COperator();
            } else {
                CopyTransparencyOf(ctx, p->m_alpha, pSrc, pDst);
            }
            CopyTransfer(ctx, p->m_transfer, pSrc, pDst);
        }
        return op;
    case COperator::eGroup:
        if (CGroupPayload* p = op.GetGroup()) {
            p->m_pGroup = Copy<ITransparencyGroup>(ctx, p->m_pGroup.Get(), pSrc, pDst);
            // The group is what the operator paints, so it is required. Its soft mask is not: when
            // that cannot be copied, the group remains.
            if (!p->m_pGroup)
                return COperator();
            if (p->m_pSoftMask)
                p->m_pSoftMask = Copy<ISoftMask>(ctx, p->m_pSoftMask.Get(), pSrc, pDst);
        }
        return op;
    case COperator::eShading:
        if (CObjectPayload* p = op.GetObject()) {
            p->m_pObject = As<IShading>(CopyResource(ctx, dynamic_cast<IResource*>(p->m_pObject.Get()), pSrc, pDst))
                               .Get();
            // The shading is tested before soft mask and transfer functions are copied, so no work
            // is done for an operator that is dropped.
            if (!p->m_pObject)
                return COperator();
            CopyTransparencyOf(ctx, p->m_alpha, pSrc, pDst);
            CopyTransfer(ctx, p->m_transfer, pSrc, pDst);
        }
        return op;
    case COperator::eText:
        if (CTextPayload* p = op.GetText()) {
            // The runs are held by plain pointers, and each one ends either in kept or deleted. If
            // the font of the second of three runs fails, that run is deleted and kept holds the
            // first and the third, in order.
            std::vector<CTextRun*> kept;
            kept.reserve(p->m_aRuns.size());
            for (CTextRun* r : p->m_aRuns) {
                CopyPaint(ctx, r->m_fill, pSrc, pDst);
                CopyPaint(ctx, r->m_stroke, pSrc, pDst);
                CopyTransfer(ctx, r->m_transfer, pSrc, pDst);
                r->m_pFont = Copy<IFont>(ctx, dynamic_cast<IResource*>(r->m_pFont.Get()), pSrc, pDst).Get();
                if (r->m_pFont)
                    kept.push_back(r);
                else
                    delete r;
            }
            // After the swap the payload holds the surviving runs. The old list goes away with
            // kept, which frees its pointers but not the runs behind them. If no run survives, the
            // operator is still returned, with an empty list.
            p->m_aRuns.swap(kept);
        }
        return op;
    // Operators of other codes are passed on with their payload as it is.
    default:
        return op;
    }
}

// Contents, pages and documents ----------------------------------------------------------------

void CopyContentStream(CCopyContext& ctx, IContentStream* pSource, IContentStream* pTarget) {
    if (pSource == nullptr || pTarget == nullptr)
        return;
    BSE::CObjectPtr<IResourceContainer> pSrc = pSource->GetResourceContainer();
    BSE::CObjectPtr<IResourceContainer> pDst = pTarget->GetResourceContainer();
    // This must come before the first operator is copied, since the lookups below rely on a cache
    // that belongs to these two containers.
    ctx.Bind(pSrc.Get(), pDst.Get());
    BSE::CObjectPtr<IGenerator<COperator>> pGenerator = pTarget->CreateGenerator(ctx.GetErrorContext());
    BSE::CObjectPtr<IExtractor<COperator>> pExtractor = pSource->CreateExtractor(ctx.GetErrorContext());
    // A target without a generator takes nothing.
    if (!pExtractor || !pGenerator)
        return;
    auto* pModelGenerator = dynamic_cast<PDFDOC::CContentGenerator*>(pGenerator.Get());
    pExtractor->Reset();
    for (COperator op = pExtractor->GetNext(); op.m_nCode != COperator::eEnd; op = pExtractor->GetNext()) {
        // The operator is moved into the call and is not read again before the loop assigns the
        // next one.
        COperator copy = CopyOperator(ctx, std::move(op), pSrc.Get(), pDst.Get());
        // The same code that ends the source's walk marks a dropped operator here, so it must be
        // filtered out and not reach the generator as an end.
        if (copy.m_nCode == COperator::eEnd)
            continue;
        // A record the target cannot take is reported and left out; the content goes on.
        try {
            // The document model's own generator takes the record through Add, any other one
            // through Put of the interface.
            if (pModelGenerator != nullptr)
                pModelGenerator->Add(copy);
            else
                pGenerator->Put(copy);
        } catch (const BSE::CContextError& e) {
            // The exception ends with this handler, so the report gets a clone of it.
            BSE::ReportError(ctx.GetErrorContext(), e.Clone());
        }
    }
}

namespace {
// Every entry up to the first empty one into the target's generator.
template <class T> void CopyMetadata(const BSE::CObjectPtr<IExtractor<CMetadataEntry>>& pMeta, T& target) {
    if (!pMeta)
        return;
    // Pages and documents both offer this generator, which is why the target is a template
    // parameter. A target that gives none loses the entries without a report.
    BSE::CObjectPtr<IGenerator<CMetadataEntry>> pOut = target.CreateMetadataGenerator();
    if (pOut)
        for (CMetadataEntry e = pMeta->GetNext(); e.m_nKind != CMetadataEntry::eNone; e = pMeta->GetNext())
            pOut->Put(e);
}
} // namespace

// Both pages must be there, they are not tested. The media box is not handled here because
// CopyPages has already given it to CreatePage.
bool CopyPage(CCopyContext& ctx, IPage* pSource, IPage* pTarget) {
    BSE::CRect box;
    // One variable serves all four boxes, so each is used only when its getter answers true;
    // otherwise the box read before it would be set again. A box missing in the source stays unset
    // in the target.
    if (pSource->GetCropBox(box))
        pTarget->SetCropBox(box);
    if (pSource->GetTrimBox(box))
        pTarget->SetTrimBox(box);
    if (pSource->GetBleedBox(box))
        pTarget->SetBleedBox(box);
    if (pSource->GetArtBox(box))
        pTarget->SetArtBox(box);
    pTarget->SetRotate(pSource->GetRotate());
    CopyContentStream(ctx, pSource, pTarget);
    CopyMetadata(pSource->CreateMetadataExtractor(ctx.GetErrorContext()), *pTarget);
    // The page is appended last, when boxes, content and metadata are in place, and the target's
    // answer is the result. Operators left out on the way do not turn it into false.
    return pTarget->AppendToDocument();
}

// The walk starts wherever the extractor stands and ends at its first empty page. The result of
// CopyPage is not looked at, so a page that fails does not keep the following ones from being
// copied.
void CopyPages(CCopyContext& ctx, IExtractor<BSE::CObjectPtr<IPage>>* pPages, IDocument* pTarget) {
    if (pPages == nullptr || pTarget == nullptr)
        return;
    int nPage = 1;
    for (BSE::CObjectPtr<IPage> pPage = pPages->GetNext(); pPage; pPage = pPages->GetNext()) {
        BSE_TRACE("D", kDriverComponent, "Copy page %d", nPage);
        BSE::CRect media;
        pPage->GetMediaBox(media);
        BSE::CObjectPtr<IPage> pNew = pTarget->CreatePage(media);
        if (pNew)
            CopyPage(ctx, pPage.Get(), pNew.Get());
        // The number serves the trace alone and follows the source: it also counts a page the
        // target did not create.
        ++nPage;
    }
}

// Both documents are required. The result tells only whether the shared resources were flushed,
// not whether each page was copied.
bool CopyDocument(CCopyContext& ctx, IDocument* pSource, IDocument* pTarget) {
    BSE::CObjectPtr<IExtractor<BSE::CObjectPtr<IPage>>> pPages = pSource->CreatePageExtractor(ctx.GetErrorContext());
    CopyPages(ctx, pPages.Get(), pTarget);
    CopyMetadata(pSource->CreateMetadataExtractor(ctx.GetErrorContext()), *pTarget);
    // This comes last because the pages copied before it may still add shared resources to the
    // target.
    return pTarget->FlushSharedResources();
}

} // namespace DOC
