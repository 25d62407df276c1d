// The document extractor: walks a whole document (resources of the interactive form, the page
// tree, every page's resources and annotation appearances) and offers iterators over the fonts,
// image XObjects and form XObjects it met, and the page labels.
//
// The walk is bounded: resources nest (through forms, Type 3 fonts and tiling patterns) at most
// kMaxInventoryNesting deep, an object being visited further up is not entered again, and the
// images and forms seen are kept in a set of the extractor's own (object user data belongs to
// other layers). Page-label texts are at most kMaxPageLabelLength characters.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "pdf/document/traverser.h"
#include "pdf/objects/object.h"

namespace PDF {

class CDocument;
class CFont;
class CImage;

constexpr int kMaxInventoryNesting = 32;
constexpr int kMaxPageLabelLength = 1024;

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
    // Not available until the document layer offers outlines and embedded files: the iterators
    // end at once.
    CObjectPtr GetFirstOutline() { return CObjectPtr(); }
    CObjectPtr GetFirstEmbeddedFile() { return CObjectPtr(); }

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
};

} // namespace PDF
