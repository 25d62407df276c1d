// Pages as the document hands them out: a holder of the page dictionary that reads inherited
// attributes and boxes, and the registry object of a fetched page.
#pragma once

#include "base/geometry.h"
#include "pdf/document/semantic.h"
#include "pdf/objects/semanticobject.h"

namespace PDF {

class CDocument;

// The value of the key in the node or the first node of its Parent chain that has it; null
// when none has. A chain longer than kMaxParentChain (which a chain that comes back to itself
// is) ends the search with null.
constexpr int kMaxParentChain = 1024;
CObjectPtr GetInheritedEntry(PDF::CObject* pNode, const char* szKey);
// US Letter, [0 0 612 792].
const BSE::CRect& GetDefaultMediaBox();

class CPage : public CTypedObject {
public:
    explicit CPage(const CObjectPtr& pPage = CObjectPtr()) : CTypedObject(pPage) {}
    ~CPage() override = default;
    CPage(const CPage&) = default;
    CPage& operator=(const CPage&) = default;

    CObjectPtr GetInheritedEntry(const char* szKey) const { return PDF::GetInheritedEntry(GetObject(), szKey); }
    // The inherited Rotate, 0 when absent.
    int GetRotate() const;
    // The inherited MediaBox when it is an array of 4 elements, else the default box.
    void GetMediaBox(BSE::CRect& rect) const;
    // The inherited CropBox of 4 elements intersected with the media box, else the media box.
    void GetCropBox(BSE::CRect& rect) const;
    // The inherited Resources, or null.
    CObjectPtr GetResourcesDict() const { return GetInheritedEntry("Resources"); }

    // Releases a processed page: unless its dictionary is locked or changed, the page's
    // registry object is dropped from its document and the dictionary unloaded.
    void Unload();
};

// The registry object of a page fetched through CDocument::GetPage. Registered in the
// document under the page's object number while it lives.
class CPage_new : public CSemanticObject {
public:
    CPage_new() = default;

    // Holds the page object and registers under its number in the document.
    bool LoadPage(PDF::CObject* pPage, CDocument* pDocument);
    int GetPageNumber() const { return m_nPageNumber; }
    void SetPageNumber(int n) { m_nPageNumber = n; }
    CDocument* GetDocument() const { return m_pDocument; }
    // Forgets the document (which then no longer knows this object).
    void Detach();

protected:
    ~CPage_new() override;

private:
    CDocument* m_pDocument = nullptr;
    int m_nPageNumber = 0;
};

} // namespace PDF
