// Stamp instances (the form XObjects that draw a stamp) and the placement of stamps on pages.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "base/messagecodes.h"
#include "base/trace.h"
#include "colour/pdfcolorspace.h"
#include "converter/stamper/stamper.h"
#include "converter/stamper/stampformat.h"
#include "converter/stamper/stampvisitors.h"
#include "pdf/document/page.h"
#include "pdf/objects/array.h"
#include "pdf/objects/dictionary.h"
#include "pdf/objects/textstring.h"
#include "pdf/objects/utilities.h"
#include "pdf/objects/values.h"
#include "streams/memorystream.h"

namespace PDF {

namespace {

// Looks up an entry and follows a reference to its value; null when the dictionary or the entry is
// missing. The result has lost the reference, so code that compares object numbers reads the raw
// entry instead.
CObjectPtr ResolvedEntry(const CObjectPtr& p, const char* szKey) {
    if (p.IsNull())
        return CObjectPtr();
    CObjectPtr v = p[szKey];
    if (!v.IsNull() && v->IsIndirect())
        v = GetReferencedObject(v.Get());
    return v;
}

// A null object or one of another type gives false, so callers can pass a missing entry straight
// in.
bool IsNameValue(const CObjectPtr& p, const char* sz) {
    return !p.IsNull() && p->IsName() && std::strcmp(p->GetName(), sz) == 0;
}

// Two separate reference objects count as the same when they carry the same object number. Number
// 0 does not identify an object and is excluded, and null equals nothing, not even null.
bool SameObject(const CObjectPtr& a, const CObjectPtr& b) {
    if (a.IsNull() || b.IsNull())
        return false;
    if (a.Get() == b.Get())
        return true;
    return a->IsIndirect() && b->IsIndirect() && a->GetObjNumber() == b->GetObjNumber() && a->GetObjNumber() != 0;
}

// A direct copy of a dictionary's entries (the same values).
CObjectPtr ShallowDictionary(const CObjectPtr& pSource) {
    // Null or a value of another type gives an empty dictionary, so the caller gets something it
    // can add to. Entries added to the copy do not show in the source, but a change made inside a
    // value would.
    CObjectPtr pCopy(new CDictionaryObject());
    if (!pSource.IsNull() && pSource->IsDictionary())
        for (int n = pSource->GetBegin(); n != pSource->GetEnd(); n = pSource->GetNext(n))
            pCopy->AddEntry(pSource->GetKey(n), pSource->GetValue(n));
    return pCopy;
}

// Same contract as ShallowDictionary: a new container around the same elements, and an empty one
// when the source is null or not an array.
CObjectPtr ShallowArray(const CObjectPtr& pSource) {
    CObjectPtr pCopy(new CArrayObject());
    if (!pSource.IsNull() && pSource->IsArray())
        for (int i = 0; i < pSource->GetSize(); ++i)
            pCopy->Add((*pSource)[i]);
    return pCopy;
}

CObjectPtr Real(double d) { return CObjectPtr(new CRealObject(d)); }
CObjectPtr Int(int n) { return CObjectPtr(new CIntegerObject(n)); }
CObjectPtr Name(const char* sz) { return CObjectPtr(new CNameObject(sz)); }

CObjectPtr LocalDate() {
    BSE::CDate now;
    now.SetLocalTime(nullptr, BSE::CDate::eAll);
    return CreateDateObject(now);
}

// TransformRect works in place, so the caller's rectangle is copied first.
BSE::CRect TransformedBox(const BSE::CTransformMatrix& m, const BSE::CRect& r) {
    BSE::CRect out = r;
    m.TransformRect(out);
    return out;
}

// Stores content in a stream object: through FlateDecode when longer than 32 bytes.
void StoreContent(const CObjectPtr& pStream, BSE::CMemoryStream* pData) {
    // Rewinds the data just written before it is read for encoding. Content of exactly 32 bytes is
    // stored plain, and 33 bytes are compressed.
    pData->Reset();
    pStream->Encode(pData, pData->GetLength() > 32 ? "FlateDecode" : nullptr, nullptr);
}

// Falls back to the device space when there is no colour space or it has no PDF object of its own.
CObjectPtr ColorSpaceObject(CColorSpace* pSpace) {
    if (pSpace != nullptr && pSpace->GetObject() != nullptr)
        return CObjectPtr(pSpace->GetObject());
    return Name("DeviceRGB");
}

} // namespace

// Instances ------------------------------------------------------------------------------------

BSE::CObjectPtr<CXOStampInstance> CXOStamp::CreateInstance(int nPage, CStamper* pStamper) {
    // An ordinary stamp is realised once: a call for the second page returns the form made for the
    // first. Page-specific stamps differ from page to page and modified ones replace several old
    // forms, so neither takes this way out.
    if (!m_bPageSpecific && !m_bModifiesExisting && !m_instances.empty())
        return m_instances.front();
    BSE::CObjectPtr<CXOStampInstance> pInstance(new CXOStampInstance(nPage, this));
    // The key of the form in the stamp's entry: page 0 gives "X" and page 7 gives "X7". A later
    // run finds the form to modify under the same key.
    const std::string key = nPage == 0 ? std::string("X") : "X" + std::to_string(nPage);
    CFileImpl* pOut = pStamper->GetOutputFile();
    const bool bInPlace = pStamper->IsInPlace();
    if (m_bModifiesExisting) {
        pInstance->m_pExistingForm = m_pExistingEntry[key.c_str()];
        // The shared form is also looked up under a second key, "XObject", when "X" is absent. The
        // form has to be indirect, because its object number is needed below to stand in for it.
        if (pInstance->m_pExistingForm.IsNull() && nPage == 0)
            pInstance->m_pExistingForm = m_pExistingEntry["XObject"];
        if (pInstance->m_pExistingForm.IsNull() || !pInstance->m_pExistingForm->IsIndirect()) {
            BSE_TRACE("E", "PDF Stamper", "Required stamp %s missing in input document.", m_nameUtf8.c_str());
            return nullptr;
        }
        // The size of the old form replaces the one copied from the stamp, so the new content is
        // laid out for the area the old form had.
        const BSE::CRect box = ReadRect(pInstance->m_pExistingForm["BBox"].Get());
        pInstance->m_dWidth = box.GetWidth();
        pInstance->m_dHeight = box.GetHeight();
    }
    CObjectPtr pForm;
    // When modifying in place, the form object itself is refilled, so pages that refer to it show
    // the new content without being edited. In the other cases a new object is made; for a
    // modified stamp its number is paired with that of the old form in the input.
    if (bInPlace && m_bModifiesExisting) {
        pForm = m_pEntry.IsNull() ? CObjectPtr() : m_pEntry[key.c_str()];
        if (pForm.IsNull())
            pForm = pInstance->m_pExistingForm;
        pForm->Lock();
    } else {
        pForm = pOut->CreateIndirectObject(0, 0, 3);
        if (pForm.IsNull())
            return nullptr;
        pForm->Lock();
        pForm->SetValueObject(CObjectPtr(new CDictionaryObject()));
        if (!pInstance->m_pExistingForm) {
            if (!m_pOptionalContent.IsNull())
                pForm->AddEntry("OC", m_pOptionalContent);
        } else {
            pOut->MapCopiedObject(pStamper->GetInputFile(), pInstance->m_pExistingForm->GetObjNumber(),
                                  pForm->GetObjNumber());
            // The replacement keeps the optional content of the old form, copied to the output,
            // and does not take the stamp's own.
            CObjectPtr pOC = pInstance->m_pExistingForm["OC"];
            if (!pOC.IsNull()) {
                CObjectPtr pCopy = pStamper->CopyObject(pOC.Get());
                if (!pCopy.IsNull())
                    pForm->AddEntry("OC", pCopy);
            }
        }
    }
    // Releases the form's lock on the early returns below. The normal way out empties the guard
    // first and then unlocks by hand, so the lock is not released twice.
    struct SUnlock {
        CObjectPtr m_p;
        ~SUnlock() {
            if (!m_p.IsNull())
                m_p->Unlock();
        }
    } unlock{pForm};
    CObjectPtr pResources = bInPlace && m_bModifiesExisting ? CObjectPtr() : CObjectPtr(new CDictionaryObject());
    if (pResources.IsNull()) {
        // The form is written anew: its old resources are replaced.
        pResources = new CDictionaryObject();
    }
    // A stamp without a name has no key to be found by, so nothing is recorded for it. An in-place
    // form needs no new entry, because the object behind the existing reference is the one
    // refilled.
    if (!m_nameUtf8.empty() && !m_pEntry.IsNull()) {
        if (!(bInPlace && m_bModifiesExisting))
            m_pEntry->AddEntry(key.c_str(), pForm);
        // The modification date follows the same three cases as the form. In place, the existing
        // date object gets a new value; for a copied file a new date object is paired with the old
        // one; for a new annotation stamp one is made by the first instance, and later instances
        // find it and leave it alone. StampPage lets the annotations share this object.
        CObjectPtr pExistingM = m_pExistingEntry.IsNull() ? CObjectPtr() : m_pExistingEntry["M"];
        if (pInstance->m_pExistingForm && !pExistingM.IsNull()) {
            if (bInPlace) {
                CObjectPtr pM = m_pEntry["M"];
                if (!pM.IsNull() && pM->IsIndirect()) {
                    pM->SetValueObject(LocalDate());
                    pM->Flush();
                }
            } else if (pExistingM->IsIndirect()) {
                CObjectPtr pM = pOut->CreateIndirectObject(0, 0, 3);
                pM->SetValueObject(LocalDate());
                pOut->MapCopiedObject(pStamper->GetInputFile(), pExistingM->GetObjNumber(), pM->GetObjNumber());
                m_pEntry->AddEntry("M", pM);
            }
        } else if (!pInstance->m_pExistingForm && m_nType == 0 && m_pEntry["M"].IsNull()) {
            CObjectPtr pM = pOut->CreateIndirectObject(0, 0, 3);
            pM->SetValueObject(LocalDate());
            m_pEntry->AddEntry("M", pM);
        }
    }
    // Formatting has to come first: the plain text, the measured size and the content below are
    // all taken from the same operators, and a page number, for example, changes the width of its
    // line.
    if (m_bPageSpecific) {
        CTextFormater formater(pStamper->GetInput(), this, nPage);
        if (!VisitStampOperators(formater, m_operators)) {
            BSE_TRACE("E", "PDF Stamper", "Failed to format text for page %d: %s", nPage,
                      StampTextToUtf8(formater.GetMessage()).c_str());
            return nullptr;
        }
    }
    CContentTextGenerator text;
    VisitStampOperators(text, m_operators);
    pInstance->m_plainText = text.m_text;
    CStampSizeCalculator calculator(pStamper, pInstance.Get());
    BSE::CRect extent;
    if (!calculator.Calculate(extent, m_operators)) {
        BSE_TRACE("E", "PDF Stamper", "Failed to layout stamp and calculate its size: %s",
                  StampTextToUtf8(calculator.GetMessage()).c_str());
        return nullptr;
    }
    // A size of 0 means that the content decides: with a measured extent of 120 the width becomes
    // 120. A given width of 100 stays 100 and is only traced as too small; the form's BBox then
    // clips what lies beyond it.
    if (pInstance->m_dWidth == 0)
        pInstance->m_dWidth = extent.x2;
    else if (pInstance->m_dWidth < extent.x2)
        BSE_TRACE("I", "PDF Stamper", "Stamp size too small for content");
    if (pInstance->m_dHeight == 0)
        pInstance->m_dHeight = extent.y2;
    else if (pInstance->m_dHeight < extent.y2)
        BSE_TRACE("I", "PDF Stamper", "Stamp size too small for content");
    BSE::CObjectPtr<BSE::CMemoryStream> pContent(new BSE::CMemoryStream(0, 8192));
    CStampContentGenerator generator(pStamper, pInstance.Get());
    // The generator fills the resource dictionary along with the stream, which is why the
    // resources are attached to the form after this call.
    if (!generator.Generate(pResources.Get(), pContent.Get())) {
        BSE_TRACE("E", "PDF Stamper", "Unable to generate stamp content for page %d: %s", nPage,
                  StampTextToUtf8(generator.GetMessage()).c_str());
        return nullptr;
    }
    StoreContent(pForm, pContent.Get());
    pForm->AddEntry("Subtype", Name("Form"));
    // A form refilled in place still carries its old BBox, so it is written again there, now
    // starting at the origin.
    if (pForm["BBox"].IsNull() || (bInPlace && m_bModifiesExisting))
        pForm->AddEntry("BBox", CreateRectArray(BSE::CRect(0, 0, pInstance->m_dWidth, pInstance->m_dHeight)));
    pForm->AddEntry("Resources", pResources);
    // Builds one area per link from the boxes of its spans. The results are in the coordinates of
    // the stamp; StampPage moves them onto the page.
    for (auto& pLink : m_links) {
        BSE::CObjectPtr<CStampLink> pArea(new CStampLink(pLink->m_uri.c_str()));
        std::vector<double> quads;
        bool bFirst = true;
        bool bAllRectangles = true;
        for (auto& pSpan : pLink->m_spans) {
            const BSE::CRect& b = pSpan->m_box;
            // The corners run round the box, starting at (x1, y1) and going along the side to (x2,
            // y1). The text's matrix may turn them, so the extremes are searched afterwards and
            // not taken from fixed positions.
            double q[8] = {b.x1, b.y1, b.x2, b.y1, b.x2, b.y2, b.x1, b.y2};
            pLink->m_pText->m_matrix.TransformPoints(q, 4);
            double minX = q[0], maxX = q[0], minY = q[1], maxY = q[1];
            for (int k = 1; k < 4; ++k) {
                minX = std::fmin(minX, q[2 * k]), maxX = std::fmax(maxX, q[2 * k]);
                minY = std::fmin(minY, q[2 * k + 1]), maxY = std::fmax(maxY, q[2 * k + 1]);
            }
            // True when the sides are parallel to the axes: the first form holds with the starting
            // side horizontal, the second with it vertical, as after a quarter turn. The test has
            // to precede the rounding below, which could make a slightly slanted box look
            // straight.
            const bool bRect = (q[1] == q[3] && q[2] == q[4] && q[5] == q[7] && q[6] == q[0]) ||
                               (q[0] == q[2] && q[3] == q[5] && q[4] == q[6] && q[7] == q[1]);
            bAllRectangles = bAllRectangles && bRect;
            // Corners at the extremes are rounded outwards and those between to the nearest
            // integer, so the area does not shrink: x values of 10.3 and 50.2 become 10 and 51.
            // The limits were copied out before, so changing q here does not disturb them.
            for (int k = 0; k < 4; ++k) {
                double& x = q[2 * k];
                double& y = q[2 * k + 1];
                x = x == minX ? std::floor(x) : x == maxX ? std::ceil(x) : std::round(x);
                y = y == minY ? std::floor(y) : y == maxY ? std::ceil(y) : std::round(y);
            }
            const BSE::CRect r(std::floor(minX), std::floor(minY), std::ceil(maxX), std::ceil(maxY));
            if (bFirst) {
                pArea->m_rect = r;
                bFirst = false;
            } else {
                // Later spans widen the rectangle, so that it encloses the whole link even when
                // the text runs over several lines.
                pArea->m_rect.x1 = std::fmin(pArea->m_rect.x1, r.x1);
                pArea->m_rect.y1 = std::fmin(pArea->m_rect.y1, r.y1);
                pArea->m_rect.x2 = std::fmax(pArea->m_rect.x2, r.x2);
                pArea->m_rect.y2 = std::fmax(pArea->m_rect.y2, r.y2);
            }
            quads.insert(quads.end(), q, q + 8);
        }
        // A single upright span is described by its rectangle alone. With two spans the rectangle
        // would also cover the space between them, so the 16 numbers of both quadrilaterals are
        // kept.
        if (!(pLink->m_spans.size() == 1 && bAllRectangles))
            pArea->m_quadPoints = quads;
        pInstance->m_links.push_back(pArea);
    }
    // As a transparency group the form is composited as one object, so the alpha set in
    // PaintStampForm applies to the finished stamp and overlapping parts do not show through each
    // other.
    if (pInstance->m_bTransparency) {
        CObjectPtr pGroup(new CDictionaryObject());
        pGroup->AddEntry("S", Name("Transparency"));
        CDocument* pInput = pStamper->GetInput();
        // The output intents of the input are those the output gets (its catalog is copied
        // after the pages, so the output's own are not known yet).
        if (pInput->GetCompliance()->IsPDFA() && pInput->GetOutputIntentModel() == 11)
            pGroup->AddEntry("CS", ColorSpaceObject(pStamper->GetColorSpace(1)));
        pForm->AddEntry("Group", pGroup);
    }
    // From here on m_pForm identifies the instance; the searches for existing instances compare
    // against it.
    pInstance->m_pExistingForm = nullptr;
    pInstance->m_pForm = pForm;
    unlock.m_p = CObjectPtr();
    pForm->SetDirty(true);
    pForm->Unlock();
    pForm->Flush();
    // Added at the very end, so an instance that failed on the way is neither reused nor found on
    // a page.
    m_instances.push_back(pInstance);
    return pInstance;
}

// Searches the XObject resources for a form of this stamp. Depth 0 looks at the given dictionary
// alone and depth 1 also into the resources of the forms it names. The limit also ends the search
// when a form refers back to itself.
BSE::CObjectPtr<CXOStampInstance> CXOStamp::FindInstanceInResources(PDF::CObject* pResources, int nDepth) {
    CObjectPtr pXObjects = ResolvedEntry(CObjectPtr(pResources), "XObject");
    if (pXObjects.IsNull() || !pXObjects->IsDictionary())
        return nullptr;
    for (int n = pXObjects->GetBegin(); n != pXObjects->GetEnd(); n = pXObjects->GetNext(n)) {
        // Kept as the raw reference, because SameObject needs its object number. The value is
        // fetched below just to descend into it.
        CObjectPtr pXObject = pXObjects->GetValue(n);
        for (auto& pInstance : m_instances)
            if (SameObject(pInstance->m_pForm, pXObject))
                return pInstance;
        if (nDepth > 0) {
            CObjectPtr pValue = pXObject.IsNull() || !pXObject->IsIndirect() ? pXObject : GetReferencedObject(pXObject.Get());
            auto pFound = FindInstanceInResources(ResolvedEntry(pValue, "Resources").Get(), nDepth - 1);
            if (pFound)
                return pFound;
        }
    }
    return nullptr;
}

// Tells which instance, if there is one, already stands on the page; the first match wins.
// Annotation stamps are sought in the appearances of the page's annotations, foreground and
// background stamps in the page's resources. Other types give null.
BSE::CObjectPtr<CXOStampInstance> CXOStamp::FindExistingInstance(PDF::CObject* pPage) {
    CObjectPtr page(pPage);
    if (m_nType == 0) {
        CObjectPtr pAnnots = ResolvedEntry(page, "Annots");
        if (pAnnots.IsNull() || !pAnnots->IsArray())
            return nullptr;
        for (int i = 0; i < pAnnots->GetSize(); ++i) {
            CObjectPtr pAnnot = (*pAnnots)[i];
            CObjectPtr pN = ResolvedEntry(ResolvedEntry(pAnnot, "AP"), "N");
            CObjectPtr pRaw = pAnnot.IsNull() ? CObjectPtr() : ResolvedEntry(pAnnot, "AP");
            CObjectPtr pNRef = pRaw.IsNull() ? CObjectPtr() : pRaw["N"];
            // An appearance can be the stamp's form itself, or a wrapper form that paints it. The
            // wrapper is the kind StampPage makes for opacity, placement or tagging, and it names
            // the stamp's form in its own resources, so a search of depth 0 is enough.
            for (auto& pInstance : m_instances)
                if (SameObject(pInstance->m_pForm, pNRef))
                    return pInstance;
            if (!pN.IsNull()) {
                auto pFound = FindInstanceInResources(ResolvedEntry(pN, "Resources").Get(), 0);
                if (pFound)
                    return pFound;
            }
        }
        return nullptr;
    }
    // Depth 1 also finds a stamp that sits inside a form painted by the page.
    if (m_nType == 1 || m_nType == 2)
        return FindInstanceInResources(ResolvedEntry(page, "Resources").Get(), 1);
    return nullptr;
}

// Placement on pages ---------------------------------------------------------------------------

bool CStamper::DrawStamp(CContentGeneratorEx& generator, CXOStamp& stamp, CXOStampInstance& instance,
                         const BSE::CTransformMatrix& m) {
    // Several stamps can share one layer stream, so the alpha and matrix set for this one are
    // undone before the next is drawn.
    generator.SaveGraphicsState();
    PaintStampForm(generator, stamp, instance, m);
    generator.RestoreGraphicsState();
    return true;
}

void CStamper::PaintStampForm(CContentGeneratorEx& generator, const CXOStamp& stamp, CXOStampInstance& instance,
                              const BSE::CTransformMatrix& m) {
    // In a tagged document the stamp is not part of the logical structure, so it is marked as an
    // artifact. The same flag guards the end mark, which keeps the pair balanced.
    const bool bArtifact = HasStructTree();
    if (bArtifact)
        generator.BeginMarkedContent("Artifact", nullptr, 0);
    // Alpha and matrix act on what follows them, so both have to be set before the form is
    // painted. The caller is responsible for restoring the state.
    if (stamp.m_dAlpha < 1.0) {
        generator.SetFillAlpha(stamp.m_dAlpha);
        generator.SetStrokeAlpha(stamp.m_dAlpha);
    }
    generator.ConcatMatrix(m.a, m.b, m.c, m.d, m.e, m.f);
    generator.PaintXObject(instance.m_pForm.Get());
    if (bArtifact)
        generator.EndMarkedContent();
}

namespace {

// One page's new content stream (foreground or background) with its writer.
struct SPageLayer {
    CObjectPtr m_pStream;
    BSE::CObjectPtr<BSE::CMemoryStream> m_pData;
    std::unique_ptr<CContentGeneratorEx> m_pWriter;

    // Does nothing for a layer that was not opened or is already closed. The writer has to finish
    // before the buffer is rewound and encoded, or the stream could miss its last output.
    void Close() {
        if (!m_pWriter)
            return;
        m_pWriter->Close();
        m_pWriter.reset();
        m_pData->Reset();
        m_pStream->Encode(m_pData.Get(), "FlateDecode", nullptr);
        m_pStream->Flush();
    }
};

// Whether the link's NM was made by an earlier run of the stamp: the name, "-" and a number.
bool IsStampLinkName(const StampText& nm, const StampText& name) {
    // For the name "Draft" this accepts "Draft-0" and "Draft-12" but not "Draft-" or "Draft-a".
    // The length test comes first and asks for at least one digit; it also keeps the index of the
    // dash in range. Since digits alone may follow, "A-1-0" does not match the name "A".
    if (nm.size() <= name.size() + 1 || nm.compare(0, name.size(), name) != 0 || nm[name.size()] != u'-')
        return false;
    for (std::size_t i = name.size() + 1; i < nm.size(); ++i)
        if (nm[i] < u'0' || nm[i] > u'9')
            return false;
    return true;
}

} // namespace

// Puts the stamps that apply to this page on it. For each one it removes the links of an earlier
// run, works out the visible page box, obtains the instance and its matrix, adds the annotation or
// paints into a layer, and finally adds the links. The lambdas below prepare the page's arrays,
// resources and layers on first use, so a page that needs none of them keeps its entries. A page
// without stamps to apply counts as success.
bool CStamper::StampPage(int nPage, CObject* pPageObject) {
    if (m_stamps.empty() || pPageObject == nullptr)
        return true;
    CObjectPtr pPage(pPageObject);
    CFileImpl* pOut = m_pOutput->GetFile();
    // The page is changed only when a stamp goes on it (a page object that was written and
    // unloaded must not be marked changed without its value).
    bool bTouched = false;
    pPage->Load();
    CObjectPtr pAnnots;
    // Replaces the annotation array by a copy on first use, so an array shared with other pages is
    // not changed. With bCreate false the result is null when the page has no array; the later
    // calls use the copy already made.
    auto annots = [&](bool bCreate) {
        if (pAnnots.IsNull()) {
            CObjectPtr pOld = ResolvedEntry(pPage, "Annots");
            if (!pOld.IsNull() && pOld->IsArray()) {
                pAnnots = ShallowArray(pOld);
                pPage->AddEntry("Annots", pAnnots);
            } else if (bCreate) {
                pAnnots = new CArrayObject();
                pPage->AddEntry("Annots", pAnnots);
            }
        }
        return pAnnots;
    };
    SPageLayer foreground, background;
    CObjectPtr pResources;
    CObjectPtr pContents;
    auto contents = [&]() {
        // Contents can be one stream or an array; either way the page gets an array of its own
        // that streams can be added to. A single stream goes in as the original reference and not
        // as the resolved value, because array elements have to refer to the stream.
        if (pContents.IsNull()) {
            CObjectPtr pOld = pPage["Contents"];
            CObjectPtr pValue = !pOld.IsNull() && pOld->IsIndirect() ? GetReferencedObject(pOld.Get()) : pOld;
            pContents = new CArrayObject();
            if (!pValue.IsNull() && pValue->IsArray()) {
                pContents = ShallowArray(pValue);
            } else if (!pOld.IsNull()) {
                pContents->Add(pOld);
            }
            pPage->AddEntry("Contents", pContents);
        }
        return pContents;
    };
    auto resources = [&]() {
        if (pResources.IsNull()) {
            // A page of its own resources: shared dictionaries stay untouched.
            CObjectPtr pOld = ResolvedEntry(pPage, "Resources");
            // Resources may come from a node above the page in the page tree. The copy is stored
            // on the page itself, where it takes precedence over the inherited one.
            if (pOld.IsNull())
                pOld = GetInheritedEntry(pPage.Get(), "Resources");
            if (!pOld.IsNull() && pOld->IsIndirect())
                pOld = GetReferencedObject(pOld.Get());
            pResources = ShallowDictionary(pOld);
            CObjectPtr pXObjects = ResolvedEntry(pResources, "XObject");
            // The shallow copy still shares its inner dictionaries, so the one that receives the
            // stamps' forms is copied as well.
            pResources->AddEntry("XObject", ShallowDictionary(pXObjects));
            pPage->AddEntry("Resources", pResources);
        }
        return pResources;
    };
    auto openLayer = [&](SPageLayer& layer, bool bForeground) {
        CObjectPtr pArray = contents();
        layer.m_pStream = pOut->CreateIndirectObject(0, 0, 3);
        layer.m_pData = new BSE::CMemoryStream(0, 8192);
        if (bForeground) {
            // The page's own content is always enclosed in q ... Q, so that whatever state it
            // leaves cannot move the stamp.
            CObjectPtr pSave = GetSaveStateStream();
            bool bHasSave = pArray->GetSize() > 0 && SameObject((*pArray)[0], pSave);
            if (!bHasSave && !pSave.IsNull()) {
                pArray->Insert(0);
                pArray->SetAt(0, pSave);
            }
            // Content streams are drawn in array order: the foreground goes last and covers the
            // page, while the background is inserted at the front and lies beneath it. With both
            // present a page may read background, q, page content, foreground.
            pArray->Add(layer.m_pStream);
        } else {
            pArray->Insert(0);
            pArray->SetAt(0, layer.m_pStream);
        }
        layer.m_pWriter.reset(new CContentGeneratorEx(m_pOutput, resources().Get(), layer.m_pData.Get()));
        layer.m_pWriter->m_nPrecision = 5;
        // Closes the state saved at the front of the array, so it has to be the first output of
        // this layer, before a stamp is drawn.
        if (bForeground)
            layer.m_pWriter->WriteRawLine("Q");
    };
    bool bNeedsGroup = false;
    bool bResult = true;
    const int nPageCount = m_pInput->GetPageCount();
    // Stamps of the same type are handled in list order, so a later one covers an earlier one.
    for (auto& pStampPtr : m_stamps) {
        CXOStamp& stamp = *pStampPtr;
        const bool bSelected = stamp.m_pages.Contains(nPage, nPageCount);
        // A modified stamp without pages of its own goes where its earlier instances are.
        if (!bSelected && !(stamp.m_bModifiesExisting && stamp.FindExistingInstance(pPage.Get())))
            continue;
        bTouched = true;
        if (stamp.m_bModifiesExisting)
            m_bModifiedExistingStamps = true;
        else
            m_bCreatedNewStamps = true;
        // Links of an earlier run are removed before new ones are added, because the new ones get
        // the same names. Links of a stamp without a name cannot be recognised and stay.
        if (!stamp.m_name.empty()) {
            CObjectPtr pArray = annots(false);
            // Runs backwards, so that deleting an element does not shift those still to be looked
            // at.
            for (int i = pArray.IsNull() ? -1 : pArray->GetSize() - 1; i >= 0; --i) {
                CObjectPtr pAnnot = (*pArray)[i];
                if (!IsNameValue(ResolvedEntry(pAnnot, "Subtype"), "Link"))
                    continue;
                CObjectPtr pNM = ResolvedEntry(pAnnot, "NM");
                if (pNM.IsNull() || !pNM->IsString())
                    continue;
                if (IsStampLinkName(ToStampText(CTextString(pNM->GetStringValue()).GetUnicode()), stamp.m_name))
                    pArray->Delete(i);
            }
        }
        // The stamp is placed in the crop box as far as the media box allows. Four zeros count as
        // a missing box, in which case the other is used. Otherwise the media box is limited to
        // the crop box: media 0 0 612 792 with crop 0 0 600 900 gives 0 0 600 792.
        BSE::CRect crop = ReadRect(GetInheritedEntry(pPage.Get(), "CropBox").Get());
        BSE::CRect media = ReadRect(GetInheritedEntry(pPage.Get(), "MediaBox").Get());
        BSE::CRect box;
        const bool bCropZero = crop.x1 == 0 && crop.y1 == 0 && crop.x2 == 0 && crop.y2 == 0;
        const bool bMediaZero = media.x1 == 0 && media.y1 == 0 && media.x2 == 0 && media.y2 == 0;
        if (bCropZero)
            box = media;
        else if (bMediaZero)
            box = crop;
        else
            box = BSE::CRect(std::fmin(std::fmax(media.x1, crop.x1), crop.x2), std::fmin(std::fmax(media.y1, crop.y1), crop.y2),
                             std::fmin(std::fmax(media.x2, crop.x1), crop.x2), std::fmin(std::fmax(media.y2, crop.y1), crop.y2));
        CObjectPtr pRotate = GetInheritedEntry(pPage.Get(), "Rotate");
        // The remainder keeps the sign: 450 becomes 90, while -90 stays -90. A missing entry or
        // one that is not a number counts as 0.
        const int nRotate = !pRotate.IsNull() && (pRotate->IsInteger() || pRotate->IsReal()) ? static_cast<int>(pRotate->GetIntegerValue() % 360) : 0;
        BSE::CTransformMatrix placement;
        BSE::CObjectPtr<CXOStampInstance> pInstance;
        if (!stamp.m_bModifiesExisting) {
            // Page 0 asks for the form shared by all pages. On failure the loop ends but the
            // function goes on, so that layers already opened are still closed.
            pInstance = stamp.CreateInstance(stamp.m_bPageSpecific ? nPage : 0, this);
            if (!pInstance) {
                char szMessage[64];
                std::snprintf(szMessage, sizeof szMessage, "Unable to create stamp instance on page %d.", nPage);
                BSE::ReportError(m_pErrorContext, new BSE::CError(MSG::kStampingError, "msg", szMessage));
                bResult = false;
                break;
            }
        } else {
            // A modified stamp is already drawn on the page through its form, so it is looked up
            // and not painted again. Its matrix is still needed, because its links are added anew
            // below. On a page without an instance the result is null and neither happens.
            pInstance = stamp.FindExistingInstance(pPage.Get());
        }
        if (pInstance) {
            BSE::CRect bbox;
            if (pInstance->GetBBox(bbox))
                stamp.ComputePlacement(bbox, box, nRotate, placement);
        }
        if (pInstance && !stamp.m_bModifiesExisting) {
            BSE::CRect bbox;
            pInstance->GetBBox(bbox);
            if (stamp.m_nType == 0) {
                const BSE::CRect rect = TransformedBox(placement, bbox);
                CObjectPtr pAppearance = pInstance->m_pForm;
                // The stamp's form can serve directly as the appearance when it needs no opacity,
                // matrix or artifact mark. Otherwise a wrapper form is written for this page,
                // since a viewer merely fits the appearance's box into the annotation's rectangle.
                // The wrapper's BBox equals that rectangle, so the fit changes nothing.
                if (stamp.m_dAlpha < 1.0 || !placement.IsIdentity() || HasStructTree()) {
                    pAppearance = pOut->CreateIndirectObject(0, 0, 3);
                    CObjectPtr pFormResources(new CDictionaryObject());
                    BSE::CObjectPtr<BSE::CMemoryStream> pData(new BSE::CMemoryStream(0, 8192));
                    {
                        CContentGeneratorEx writer(m_pOutput, pFormResources.Get(), pData.Get());
                        writer.m_nPrecision = 5;
                        // Painted without saving the state, since the wrapper holds nothing else
                        // and a form's state ends with the form.
                        PaintStampForm(writer, stamp, *pInstance, placement);
                        writer.Close();
                    }
                    StoreContent(pAppearance, pData.Get());
                    pAppearance->AddEntry("Subtype", Name("Form"));
                    pAppearance->AddEntry("BBox", CreateRectArray(rect));
                    pAppearance->AddEntry("Resources", pFormResources);
                    pAppearance->Flush();
                }
                CObjectPtr pAnnot = pOut->CreateIndirectObject(0, 0, 3);
                pAnnot->SetValueObject(CObjectPtr(new CDictionaryObject()));
                pAnnot->AddEntry("Type", Name("Annot"));
                pAnnot->AddEntry("Subtype", Name("Stamp"));
                pAnnot->AddEntry("Rect", CreateRectArray(rect));
                pAnnot->AddEntry("P", pPage);
                StampText nm = stamp.m_name;
                // A stamp without a name is labelled by the object number of its form in
                // hexadecimal: number 26 gives "stamp-1A". Pages that share the form therefore
                // share the label.
                if (nm.empty()) {
                    char sz[32];
                    std::snprintf(sz, sizeof sz, "stamp-%X", pInstance->m_pForm.IsNull() ? 0 : pInstance->m_pForm->GetObjNumber());
                    nm = StampTextFromUtf8(sz);
                }
                pAnnot->AddEntry("NM", CObjectPtr(new CStringObject(CTextString(U16(nm)))));
                // Refers to the date object of the stamp's entry when there is one, so an in-place
                // change to that object in a later run reaches the annotations without touching
                // them.
                CObjectPtr pM = stamp.m_pEntry.IsNull() ? CObjectPtr() : stamp.m_pEntry["M"];
                pAnnot->AddEntry("M", !pM.IsNull() ? pM : LocalDate());
                pAnnot->AddEntry("F", Int(stamp.m_nAnnotationFlags));
                CObjectPtr pAP(new CDictionaryObject());
                pAP->AddEntry("N", pAppearance);
                pAnnot->AddEntry("AP", pAP);
                if (!stamp.m_pOptionalContent.IsNull())
                    pAnnot->AddEntry("OC", stamp.m_pOptionalContent);
                pAnnot->AddEntry("CreationDate", LocalDate());
                annots(true)->Add(pAnnot);
                pAnnot->Flush();
            } else if (stamp.m_nType == 1 || stamp.m_nType == 2) {
                SPageLayer& layer = stamp.m_nType == 1 ? foreground : background;
                // A layer is opened by the first stamp that needs it, and later stamps of the same
                // type write to the same stream.
                if (!layer.m_pWriter)
                    openLayer(layer, stamp.m_nType == 1);
                DrawStamp(*layer.m_pWriter, stamp, *pInstance, placement);
            }
        }
        if (pInstance) {
            if (pInstance->m_bTransparency || stamp.m_dAlpha < 1.0)
                bNeedsGroup = true;
            // Links become annotations of their own for every stamp type, modified stamps
            // included. The counter starts again at 0 for each stamp and supplies the number in
            // the link's name.
            int k = 0;
            for (auto& pLink : pInstance->m_links) {
                CObjectPtr pAnnot = pOut->CreateIndirectObject(0, 0, 3);
                pAnnot->SetValueObject(CObjectPtr(new CDictionaryObject()));
                pAnnot->AddEntry("Type", Name("Annot"));
                pAnnot->AddEntry("Subtype", Name("Link"));
                pAnnot->AddEntry("F", Int(132));
                pAnnot->AddEntry("Rect", CreateRectArray(TransformedBox(placement, pLink->m_rect)));
                CObjectPtr pBorder(new CArrayObject());
                // A width of 0 suppresses the border, which a viewer would otherwise draw with a
                // width of 1.
                for (int b = 0; b < 3; ++b)
                    pBorder->Add(Int(0));
                pAnnot->AddEntry("Border", pBorder);
                if (!pLink->m_quadPoints.empty()) {
                    CObjectPtr pQuads(new CArrayObject());
                    // The numbers are x and y pairs, so each step moves one corner from stamp to
                    // page coordinates.
                    for (std::size_t q = 0; q + 1 < pLink->m_quadPoints.size(); q += 2) {
                        double x = pLink->m_quadPoints[q], y = pLink->m_quadPoints[q + 1];
                        placement.TransformPoint(x, y);
                        pQuads->Add(Real(x));
                        pQuads->Add(Real(y));
                    }
                    pAnnot->AddEntry("QuadPoints", pQuads);
                }
                CObjectPtr pAction(new CDictionaryObject());
                pAction->AddEntry("S", Name("URI"));
                pAction->AddEntry("URI", CObjectPtr(new CStringObject(CString(pLink->m_uri.c_str()))));
                pAnnot->AddEntry("A", pAction);
                if (!stamp.m_name.empty()) {
                    const StampText nm = stamp.m_name + u"-" + StampTextFromUtf8(std::to_string(k));
                    // The name has to stay below 128 UTF-16 units. A stamp name of 125 units with
                    // "-9" makes 127 and is written; with "-10" it makes 128, and the link goes
                    // without a name that a later run could match.
                    if (nm.size() < 128)
                        pAnnot->AddEntry("NM", CObjectPtr(new CStringObject(CTextString(U16(nm)))));
                }
                annots(true)->Add(pAnnot);
                pAnnot->Flush();
                ++k;
            }
        }
    }
    // The page needs a blending colour space when something transparent was put on it under these
    // output conditions. A transparency group the page already has is kept as it is.
    if (bNeedsGroup && m_pOutput->GetCompliance()->IsPDFA() && m_pInput->GetOutputIntentModel() == 11) {
        CObjectPtr pGroup = ResolvedEntry(pPage, "Group");
        if (!IsNameValue(ResolvedEntry(pGroup, "S"), "Transparency")) {
            CObjectPtr pNew(new CDictionaryObject());
            pNew->AddEntry("S", Name("Transparency"));
            pNew->AddEntry("CS", ColorSpaceObject(GetColorSpace(1)));
            pPage->AddEntry("Group", pNew);
        }
    }
    // Streams are closed on every path, so that a failed page still leaves a valid file.
    foreground.Close();
    background.Close();
    if (bTouched)
        pPage->SetDirty(true);
    return bResult;
}

// Pages are numbered from 1, and a page that cannot be fetched is skipped. Each page is written
// and unloaded before the next is fetched, so a long document does not have to be held in memory
// as a whole.
bool CStamper::StampAllPages() {
    if (m_stamps.empty())
        return true;
    const int nCount = m_pOutput->GetPageCount();
    for (int i = 1; i <= nCount; ++i) {
        CObjectPtr pPage = m_pOutput->GetPageTree()->GetPage(i);
        if (pPage.IsNull())
            continue;
        StampPage(i, pPage.Get());
        pPage->Flush();
        pPage->Unload();
    }
    return true;
}

} // namespace PDF
