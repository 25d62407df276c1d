#include "pdf/document/page.h"

#include <algorithm>

#include "pdf/document/document.h"
#include "pdf/objects/pdffile.h"
#include "pdf/objects/utilities.h"

namespace PDF {

CObjectPtr GetInheritedEntry(CObject* pNode, const char* szKey) {
    CObjectPtr p(pNode);
    for (int i = 0; i < kMaxParentChain && !p.IsNull() && p->IsDictionary(); ++i) {
        CObjectPtr pValue = p[szKey];
        if (!pValue.IsNull())
            return pValue;
        p = p["Parent"];
    }
    return CObjectPtr();
}

const BSE::CRect& GetDefaultMediaBox() {
    static const BSE::CRect box(0, 0, 612, 792);
    return box;
}

int CPage::GetRotate() const {
    CObjectPtr p = GetInheritedEntry("Rotate");
    return p.IsNull() || !(p->IsInteger() || p->IsReal()) ? 0 : static_cast<int>(p->GetIntegerValue());
}

void CPage::GetMediaBox(BSE::CRect& rect) const {
    CObjectPtr p = GetInheritedEntry("MediaBox");
    if (!p.IsNull() && p->IsArray() && p->GetSize() == 4)
        rect = ReadRect(p);
    else
        rect = GetDefaultMediaBox();
}

void CPage::GetCropBox(BSE::CRect& rect) const {
    BSE::CRect media;
    GetMediaBox(media);
    CObjectPtr p = GetInheritedEntry("CropBox");
    if (p.IsNull() || !p->IsArray() || p->GetSize() != 4) {
        rect = media;
        return;
    }
    BSE::CRect crop = ReadRect(p);
    rect.x1 = std::max(crop.x1, media.x1);
    rect.y1 = std::max(crop.y1, media.y1);
    rect.x2 = std::min(crop.x2, media.x2);
    rect.y2 = std::min(crop.y2, media.y2);
}

void CPage::Unload() {
    CObject* pPage = GetObject();
    if (pPage == nullptr || pPage->IsLocked() || pPage->IsDirty())
        return;
    auto* pFile = dynamic_cast<CFileImpl*>(pPage->GetFile());
    CDocument* pDocument = pFile != nullptr ? pFile->GetDocument() : nullptr;
    if (pDocument != nullptr)
        pDocument->ReleasePage(pPage->GetObjNumber());
    pPage->Unload();
}

bool CPage_new::LoadPage(PDF::CObject* pPage, CDocument* pDocument) {
    CSemanticObject::Load(pPage, pDocument);
    m_bModified = false;
    m_pDocument = pDocument;
    if (pDocument != nullptr && pPage != nullptr)
        pDocument->RegisterSemanticObject(pPage->GetObjNumber(), this);
    return true;
}

void CPage_new::Detach() {
    m_pDocument = nullptr;
}

CPage_new::~CPage_new() {
    if (m_pDocument != nullptr && m_pObject != nullptr &&
        m_pDocument->FindSemanticObject(m_pObject->GetObjNumber()) == this)
        m_pDocument->UnregisterSemanticObject(m_pObject->GetObjNumber());
}

} // namespace PDF
