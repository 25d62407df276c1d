// Pages as the document hands them out: a holder of the page dictionary that reads inherited
// attributes and boxes, converts between page and visible coordinates, opens and extends the
// page content, and the registry object of a fetched page with its annotations.
#pragma once

#include <unordered_map>

#include "base/array.h"
#include "base/geometry.h"
#include "base/map.h"
#include "pdf/document/semantic.h"
#include "pdf/objects/semanticobject.h"
#include "pdf/objects/utilities.h"

namespace PDF {

class CAnnotation;
class CDocument;
class CPage_new;

// The value of the key in the node or the first node of its Parent chain that has it; null
// when none has. A chain longer than kMaxParentChain (which a chain that comes back to itself
// is) ends the search with null.
constexpr int kMaxParentChain = 1024;
CObjectPtr GetInheritedEntry(PDF::CObject* pNode, const char* szKey);
// A Rotate value as pages read it: its number (truncated toward zero), 0 for anything else.
int RotateOf(PDF::CObject* pRotate);

// GetInheritedEntry for the pages of a copy, without keeping the page-tree nodes in memory: what
// an indirect node above the start node holds of the inheritable keys (Resources, MediaBox,
// CropBox, Rotate) and its Parent are read once, by object number, and the node is unloaded
// again when the reading loaded it (a loaded root's Kids would hold a handle of every page).
// The start node, direct nodes and those of another file than the first are read as they are.
// The answers are those of GetInheritedEntry while the nodes read do not change.
class CInheritedEntries {
public:
    // GetInheritedEntry(pNode, szKey); other keys than the inheritable ones are walked by it.
    CObjectPtr Get(PDF::CObject* pNode, const char* szKey);
    // The number of nodes read.
    size_t GetNodeCount() const { return m_nodes.size(); }
    void Clear();

private:
    struct SNode {
        CObjectPtr m_values[4];
        // The Parent entry until the walk goes on to it; then the number of its record when it
        // has one (and the entry is dropped).
        CObjectPtr m_pParent;
        int m_nParent = 0;
        bool m_bDictionary = false;
    };
    // The record of an indirect node of the file, read when new; null for other nodes.
    SNode* Record(PDF::CObject* pNode);

    std::unordered_map<int, SNode> m_nodes;
    PDF::CFile* m_pFile = nullptr;
};
// US Letter, [0 0 612 792].
const BSE::CRect& GetDefaultMediaBox();

// Content arrays are opened at most this deep; an array met again inside itself adds nothing.
constexpr int kMaxContentsDepth = 64;
// The content as one stream: a stream's decoded data, an array's parts joined by single
// spaces; null for anything else.
BSE::CObjectPtr<IByteStream> OpenContents(PDF::CObject* pContents);

class CPage : public CTypedObject {
public:
    explicit CPage(const CObjectPtr& pPage = CObjectPtr()) : CTypedObject(pPage) {}
    ~CPage() override;
    CPage(const CPage& other) : CTypedObject(other) {}
    CPage& operator=(const CPage& other);

    CObjectPtr GetInheritedEntry(const char* szKey) const {
        return PDF::GetInheritedEntry(GetObject(), szKey);
    }
    // The inherited Rotate, 0 when absent.
    int GetRotate() const;
    // The inherited MediaBox when it is an array of 4 elements, else the default box.
    void GetMediaBox(BSE::CRect& rect) const;
    // The inherited CropBox of 4 elements intersected with the media box, else the media box.
    void GetCropBox(BSE::CRect& rect) const;
    // The inherited entry read as a rectangle whatever its length, else the crop box.
    void GetBleedBox(BSE::CRect& rect) const { GetBoxOrCrop("BleedBox", rect); }
    void GetTrimBox(BSE::CRect& rect) const { GetBoxOrCrop("TrimBox", rect); }
    void GetArtBox(BSE::CRect& rect) const { GetBoxOrCrop("ArtBox", rect); }
    // The inherited Resources, or null.
    CObjectPtr GetResourcesDict() const { return GetInheritedEntry("Resources"); }
    // The inherited Resources; when absent a new empty dictionary set as the page's own.
    CObjectPtr GetOrCreateResources();

    // Setters write the page's own entry; nothing happens without a page.
    void SetMediaBox(const BSE::CRect& rect) { SetEntry("MediaBox", CreateRectArray(rect)); }
    // CropBox, then MediaBox = the union of the current media box and the crop box.
    void SetCropBox(const BSE::CRect& rect);
    void SetBleedBox(const BSE::CRect& rect) { SetEntry("BleedBox", CreateRectArray(rect)); }
    void SetTrimBox(const BSE::CRect& rect) { SetEntry("TrimBox", CreateRectArray(rect)); }
    void SetArtBox(const BSE::CRect& rect) { SetEntry("ArtBox", CreateRectArray(rect)); }
    void SetRotate(int nRotate);
    bool SetResources(const CObjectPtr& pResources);
    void SetGroup(const CObjectPtr& pGroup) { SetEntry("Group", pGroup); }
    void SetThumb(const CObjectPtr& pThumb) { SetEntry("Thumb", pThumb); }
    void SetObject(const CObjectPtr& pPage);

    // The page dictionary's own Contents and Group entries as they stand; null when absent.
    CObjectPtr GetContentsEntry() const { return IsNull() ? CObjectPtr() : (*GetObject())["Contents"]; }
    CObjectPtr GetGroup() const { return IsNull() ? CObjectPtr() : (*GetObject())["Group"]; }
    // The page's own Contents as one stream (kept until the content changes), or null.
    BSE::CObjectPtr<IByteStream> GetContents();
    // A new Flate-encoded content stream after the existing ones; false without a page.
    bool AppendContents(IByteStream* pData);
    // A new Flate-encoded content stream in place of the existing ones; false without a page.
    bool SetContents(IByteStream* pData);

    // Between the page's coordinates and the visible page (the box, by default the crop box,
    // turned by Rotate + extra degrees clockwise and moved to the origin); the angle used.
    int TransformRect(const BSE::CRect& in, BSE::CRect& out, bool bToPage, const BSE::CRect* pBox = nullptr,
                      int nExtraRotation = 0) const;
    void TransformPoint(const BSE::CPoint& in, BSE::CPoint& out, bool bToPage,
                        const BSE::CRect* pBox = nullptr, int nExtraRotation = 0) const;

    // The annotations of the page's registry object (0, null or false without one).
    int GetAnnotationCount() const;
    CAnnotation* GetAnnotation(int nIndex) const;
    bool AddAnnotation(CAnnotation* pAnnotation);
    bool RemoveAnnotation(CAnnotation* pAnnotation);
    // The number the page's registry object was fetched under; 0 without one.
    int GetRegisteredPageNumber() const;

    // Whether the page's resources or annotation appearances use transparency.
    bool UsesTransparency() const;
    // SeparationInfo DeviceColorant into a buffer of nSize units, the terminator included (at
    // most nSize - 1 characters); false for no buffer, size 0 or no SeparationInfo dictionary.
    bool GetSeparationColorant(unsigned short* pBuffer, int nSize) const;

    // Releases a processed page: unless its dictionary is locked or changed, the page's
    // registry object is dropped from its document and the dictionary unloaded.
    void Unload();

private:
    void GetBoxOrCrop(const char* szKey, BSE::CRect& rect) const;
    void SetEntry(const char* szKey, const CObjectPtr& pValue);
    CPage_new* FindRegistered() const;
    CObjectPtr NewContentStream(IByteStream* pData);

    BSE::CObjectPtr<IByteStream> m_pContents;
};

// The registry object of a page fetched through CDocument::GetPage. Registered in the
// document under the page's object number while it lives; holds the page's annotations.
class CPage_new : public CSemanticObject {
public:
    CPage_new() = default;

    // Holds the page object and registers under its number in the document.
    virtual bool LoadPage(PDF::CObject* pPage, CDocument* pDocument);
    // Writes Annots back (deleted when empty) when modified; the page dictionary.
    PDF::CObject* Save(CDocument* pDocument) override;
    int GetPageNumber() const { return m_nPageNumber; }
    void SetPageNumber(int n) { m_nPageNumber = n; }
    CDocument* GetDocument() const { return m_pDocument; }
    // Forgets the document (which then no longer knows this object).
    void Detach();

    int GetAnnotationCount();
    CAnnotation* GetAnnotation(int nIndex);
    bool AddAnnotation(CAnnotation* pAnnotation);
    bool RemoveAnnotation(CAnnotation* pAnnotation);

    void GetMediaBox(BSE::CRect& rect) const { CPage(m_pObject).GetMediaBox(rect); }
    void GetCropBox(BSE::CRect& rect) const { CPage(m_pObject).GetCropBox(rect); }
    int GetRotate() const { return CPage(m_pObject).GetRotate(); }
    int TransformRect(const BSE::CRect& in, BSE::CRect& out, bool bToPage) const {
        return CPage(m_pObject).TransformRect(in, out, bToPage);
    }

protected:
    ~CPage_new() override;

private:
    void BuildList();

    int m_nPageNumber = 0;
    CDocument* m_pDocument = nullptr;
    CObjectPtr m_pAnnots;
    BSE::CObjectArray<CAnnotation*> m_annotations;
    bool m_bLoaded = false;
};

// The transparency scans. The memo maps the 4 bytes of a form's object number to 1 (uses
// transparency) or 2 (does not) for one scan; objects locked in memory (being scanned higher
// up) count as not transparent.
bool PageUsesTransparency(BSE::CBasicMap& memo, PDF::CObject* pPage);
bool ResourcesUseTransparency(BSE::CBasicMap& memo, PDF::CObject* pResources);
bool FormUsesTransparency(BSE::CBasicMap& memo, PDF::CObject* pForm);
bool ImageUsesTransparency(PDF::CObject* pImage);

} // namespace PDF
