// The document extractor: walks a whole document (resources of the interactive form, the page
// tree, every page's resources and annotation appearances) and offers iterators over the fonts,
// colour spaces, image XObjects and form XObjects it met; over the form fields with a value, the
// outline items, and the page labels. CPageExtractor lists the annotations of one page.
//
// The walk is bounded: resources nest (through forms, Type 3 fonts and tiling patterns) at most
// kMaxInventoryNesting deep, an object being visited further up is not entered again, and the
// images and forms seen are kept in a set of the extractor's own (object user data belongs to
// other layers). Page-label texts are at most kMaxPageLabelLength characters. The field and
// outline walks never meet an item twice, fields nest at most kMaxInventoryNesting deep and the
// outline path at most kMaxExtractorOutlineDepth.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "pdf/document/page.h"
#include "pdf/document/traverser.h"
#include "pdf/objects/object.h"

namespace PDF {

class CAnnotation;
class CColorSpace;
class CDocument;
class CFont;
class CImage;

constexpr int kMaxInventoryNesting = 32;
constexpr int kMaxPageLabelLength = 1024;
// Outline items below this level are not returned.
constexpr int kMaxExtractorOutlineDepth = 20;

// The document's outline root: the catalog's Outlines dictionary, or null.
CObjectPtr GetOutlineRoot(CDocument* pDocument);

class CExtractor : public CDocumentTraverser {
public:
    CExtractor() = default;
    ~CExtractor() override;

    void SetDocument(CDocument* pDocument) override;
    void Reset();
    // An image or form met again ends its visit at once.
    void SetSkipSeenObjects(bool b) { m_bSkipSeen = b; }

    // Fonts: the font dictionaries met (descendant fonts aside), in the order first met; the
    // document's font object for each (null while fonts are not available).
    CObjectPtr GetFirstFontDictionary();
    CObjectPtr GetNextFontDictionary();
    CFont* GetFont(CObject* pDictionary) const;
    // Images: a new image over each recorded object (owned by the extractor until the next call).
    CImage* GetFirstImage();
    CImage* GetNextImage();
    // Forms: each recorded form XObject.
    CObjectPtr GetFirstForm();
    CObjectPtr GetNextForm();
    // Colour spaces: those the walk made (resources, shadings, images, transparency groups),
    // once each, in the order first met; they belong to the document.
    CColorSpace* GetFirstColorSpace();
    CColorSpace* GetNextColorSpace();
    // Form fields with a V entry, in the order of the AcroForm's field tree.
    CObjectPtr GetFirstField();
    CObjectPtr GetNextField();
    // Outline items: the first top-level item; then, depth first, the next item down to
    // nMaxDepth levels (never below kMaxExtractorOutlineDepth), into the children of open items only
    // when bOpenOnly. Null at the end.
    CObjectPtr GetFirstOutline();
    CObjectPtr GetNextOutline(int nMaxDepth, bool bOpenOnly);
    int GetOutlineDepth() const { return static_cast<int>(m_outlines.size()); }
    // The document's embedded file specifications (its EmbeddedFiles tree and the file
    // attachment annotations of its pages), in the document's order.
    CObjectPtr GetFirstEmbeddedFile();
    CObjectPtr GetNextEmbeddedFile();

    // The label of page n (1-based) as UTF-8 text; empty without a label.
    std::string GetPageLabel(int nPage);
    // A number written in a page-label style (D, R, r, A, a), at most nMaxLength characters;
    // empty for another style or a number below 1 in a letter or Roman style.
    static std::string FormatLabelNumber(int64_t nNumber, const char* szStyle, size_t nMaxLength);

    const std::vector<int>& GetImageNumbers() const { return m_images; }
    const std::vector<int>& GetFormNumbers() const { return m_forms; }
    const std::vector<int>& GetFontNumbers() const { return m_fonts; }

    bool TraverseResources(CObject* pResources) override;

private:
    bool Walk();
    void VisitFont(CObject* pFont);
    void VisitXObject(CObject* pXObject);
    void VisitPattern(CObject* pPattern);
    void VisitColorSpace(CObject* pColorSpace);
    void VisitShading(CObject* pShading);
    void VisitGroup(CObject* pGroup);
    void CollectFields();
    // The outline item to step to (First or Next of the item), unless met before.
    CObjectPtr OutlineLink(CObject* pItem, const char* szKey);
    // Records an object in the set and list; false when it was seen before.
    static bool Record(CObject* p, std::unordered_set<uintptr_t>& seen, std::vector<int>& numbers);

    CDocument* m_pDocument = nullptr;
    bool m_bSkipSeen = false;
    bool m_bWalked = false;
    int m_nDepth = 0;
    std::vector<int> m_images;
    std::vector<int> m_forms;
    std::vector<int> m_fonts;
    std::unordered_set<uintptr_t> m_seenImages;
    std::unordered_set<uintptr_t> m_seenForms;
    std::unordered_set<uintptr_t> m_seenFonts;
    std::unique_ptr<CImage> m_pImage;
    size_t m_nFont = 0;
    size_t m_nImage = 0;
    size_t m_nForm = 0;
    std::vector<CColorSpace*> m_colorSpaces;
    std::unordered_set<uintptr_t> m_seenColorSpaces;
    size_t m_nColorSpace = 0;
    std::vector<CObjectPtr> m_fields;
    bool m_bFieldsCollected = false;
    size_t m_nField = 0;
    int m_nEmbeddedFile = 0;
    // The path from the top level to the current outline item, and the items met.
    std::vector<CObjectPtr> m_outlines;
    std::unordered_set<uintptr_t> m_seenOutlines;
};

// A page with an iterator over its annotations (the annotation objects of the page's
// registry; none while no annotation factory is installed).
class CPageExtractor : public CPage {
public:
    explicit CPageExtractor(const CObjectPtr& pPage);
    ~CPageExtractor() override;
    CAnnotation* GetFirstAnnotation();
    CAnnotation* GetNextAnnotation();

private:
    int m_nAnnotation = 0;
    BSE::CObjectPtr<CAnnotation> m_pAnnotation;
};

} // namespace PDF
