/*
 * Connects a PDF page to the document model: its resources, content, boxes, rotation and place in
 * the document. Content and resources are exposed through extractors and generators created on
 * demand, which share the page's document. The box getters build on one another, with trim, bleed
 * and art boxes falling back to the crop box. CPageExtractor walks the document and wraps each
 * page it finds in a CPage.
 */
#include "docmodel/pdfpage.h"

#include <algorithm>

#include "base/error.h"
#include "base/messagecodes.h"
#include "base/trace.h"
#include "docmodel/contentextractor.h"
#include "docmodel/contentgenerator.h"
#include "docmodel/pdfdocument.h"
#include "docmodel/pdfmetadata.h"
#include "pdf/objects/dictionary.h"
#include "pdf/objects/utilities.h"
#include "pdf/objects/values.h"

namespace PDFDOC {

namespace {
constexpr const char* kComponent = "cnv pdf";

// A box of the page's own dictionary (not inherited), normalised; false when absent.
bool OwnBox(PDF::CObject* pPage, const char* szKey, BSE::CRect& box) {
    PDF::CObjectPtr p = PDF::GetEntry(pPage, szKey);
    // An array with fewer than four numbers counts as absent, so the caller falls back to its
    // default.
    if (p.IsNull() || !p->IsArray() || p->GetSize() < 4)
        return false;
    box = PDF::ReadRect(p.Get());
    return true;
}

// Intersects the two boxes edge by edge: a right edge of 700 on a media box ending at 612 becomes
// 612.
void ClipTo(BSE::CRect& box, const BSE::CRect& media) {
    box.x1 = std::max(box.x1, media.x1);
    box.y1 = std::max(box.y1, media.y1);
    box.x2 = std::min(box.x2, media.x2);
    box.y2 = std::min(box.y2, media.y2);
}
} // namespace

// Looks for the page's own dictionary first and keeps what it finds in m_resources for later
// calls. If there is none, bCreate decides: true attaches a new empty dictionary to the page, so
// that additions made through the returned object end up in the page; false takes what
// GetResourcesDict supplies and leaves the page unchanged.
PDF::CResources* CPage::GetResources(bool bCreate) {
    if (m_resources.IsNull()) {
        PDF::CObjectPtr pOwn = PDF::GetEntry(GetObject(), "Resources");
        if (!pOwn.IsNull() && pOwn->IsDictionary())
            m_resources.SetObject(pOwn);
    }
    if (m_resources.IsNull()) {
        if (bCreate) {
            PDF::CObjectPtr pNew(new PDF::CDictionaryObject());
            m_resources.SetObject(pNew);
            PDF::CPage::SetResources(pNew);
        } else {
            m_resources.SetObject(GetResourcesDict());
        }
    }
    return &m_resources;
}

bool CPage::SetContent(PDF::IByteStream* pData) { return PDF::CPage::SetContents(pData); }

// The flag is K in the page's Group dictionary; without it the page is not a knockout group.
bool CPage::IsKnockout() {
    PDF::CObjectPtr pGroup = PDF::GetEntry(GetObject(), "Group");
    PDF::CObjectPtr pK = PDF::GetEntry(pGroup.Get(), "K");
    return !pK.IsNull() && pK->GetBooleanValue();
}

BSE::CObjectPtr<DOC::IExtractor<DOC::COperator>> CPage::CreateExtractor(BSE::IErrorContext* pContext) {
    return BSE::CObjectPtr<DOC::IExtractor<DOC::COperator>>(
        new CContentExtractor(m_pDocument, this, nullptr, pContext));
}

BSE::CObjectPtr<DOC::IGenerator<DOC::COperator>> CPage::CreateGenerator(BSE::IErrorContext* pContext) {
    return BSE::CObjectPtr<DOC::IGenerator<DOC::COperator>>(
        new CContentGenerator(m_pDocument, this, static_cast<DOC::IPage*>(this), pContext));
}

BSE::CObjectPtr<DOC::IExtractor<BSE::CObjectPtr<DOC::IResource>>>
CPage::CreateResourceExtractor(BSE::IErrorContext* pContext) {
    // Passing false keeps the mere listing of resources from adding a dictionary to the page.
    return BSE::CObjectPtr<DOC::IExtractor<BSE::CObjectPtr<DOC::IResource>>>(
        new CResourceExtractor(m_pDocument, GetResources(false)->Get(), pContext));
}

BSE::CObjectPtr<DOC::IResourceContainer> CPage::GetResourceContainer() {
    return BSE::CObjectPtr<DOC::IResourceContainer>(m_pDocument);
}

// The boxes as viewers read them: the media box inherited; the crop box inherited and clipped to
// the media box; bleed, trim and art boxes from the page itself, defaulting to the crop box and
// clipped to the media box.
void CPage::GetMediaBox(BSE::CRect& box) {
    if (GetObject() == nullptr) {
        BSE_TRACE("E", kComponent, "Unknown error while getting the page media box.");
        throw BSE::CError(MSG::kUnknownFatalError);
    }
    PDF::CPage::GetMediaBox(box);
}

bool CPage::GetCropBox(BSE::CRect& box) {
    // Unlike GetMediaBox, which throws for a page without an object, this reports the case by its
    // result.
    if (GetObject() == nullptr)
        return false;
    PDF::CPage::GetCropBox(box);
    return true;
}

namespace {
bool ReadOwnOrCrop(CPage& page, const char* szKey, BSE::CRect& box) {
    BSE::CRect media, crop;
    page.GetMediaBox(media);
    if (!page.GetCropBox(crop))
        return false;
    // The crop box is returned as it is, being already limited to the media box; a box from the
    // page itself still has to be clipped.
    if (!OwnBox(page.GetObject(), szKey, box)) {
        box = crop;
        return true;
    }
    ClipTo(box, media);
    return true;
}
} // namespace

bool CPage::GetTrimBox(BSE::CRect& box) { return ReadOwnOrCrop(*this, "TrimBox", box); }
bool CPage::GetBleedBox(BSE::CRect& box) { return ReadOwnOrCrop(*this, "BleedBox", box); }
bool CPage::GetArtBox(BSE::CRect& box) { return ReadOwnOrCrop(*this, "ArtBox", box); }

void CPage::SetCropBox(const BSE::CRect& box) {
    if (GetObject() != nullptr)
        GetObject()->AddEntry("CropBox", PDF::CreateRectArray(box));
}

// Setting 0 on an unrotated page does nothing, which avoids a needless entry; going from 90 back
// to 0 is written.
void CPage::SetRotate(int nAngle) {
    if (nAngle != 0 || PDF::CPage::GetRotate() != 0)
        PDF::CPage::SetRotate(nAngle);
}

BSE::CObjectPtr<DOC::IExtractor<DOC::CMetadataEntry>> CPage::CreateMetadataExtractor(BSE::IErrorContext*) {
    // Metadata belongs to the document, so a page passes null and its extractor is empty.
    return BSE::CObjectPtr<DOC::IExtractor<DOC::CMetadataEntry>>(new CMetadataExtractor(nullptr));
}

BSE::CObjectPtr<DOC::IGenerator<DOC::CMetadataEntry>> CPage::CreateMetadataGenerator() {
    return BSE::CObjectPtr<DOC::IGenerator<DOC::CMetadataEntry>>(new CMetadataGenerator(nullptr));
}

// Returns true or throws; callers never see false.
bool CPage::AppendToDocument() {
    if (m_pDocument == nullptr || !m_pDocument->AppendPage(*this)) {
        BSE_TRACE("E", kComponent, "Unknown error while adding page to document (should not happen!)");
        throw BSE::CError(MSG::kUnknownFatalError);
    }
    return true;
}

BSE::CObjectPtr<DOC::IPage> CPageExtractor::GetNext() {
    // Past the end the position stays one after the last page.
    if (m_pDocument == nullptr || m_nPosition > m_pDocument->GetPageCount())
        return nullptr;
    // The position is raised before the fetch, so it is the number of the page being returned.
    // With 3 pages, a call at position 3 still passes the check, moves to 4 and relies on GetPage
    // giving a null page; later calls stop at the check.
    ++m_nPosition;
    if (m_pDocument == nullptr)
        return nullptr;
    PDF::CPage page = m_pDocument->GetPage(m_nPosition);
    if (page.IsNull())
        return nullptr;
    return BSE::CObjectPtr<DOC::IPage>(new CPage(page, m_pDocument));
}

} // namespace PDFDOC
