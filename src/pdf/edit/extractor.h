// The element extractor: turns the operators of a content into elements under a tree of
// states; plain groups can be flattened into their elements. The editor page bundles an
// extractor, the element list and the writer for one page, and the document extractor
// yields one editable content per page.
#pragma once

#include <cstdint>
#include <vector>

#include "base/errorcontext.h"
#include "base/object.h"
#include "docmodel/interfaces/interfaces.h"
#include "docmodel/interfaces/operator.h"
#include "pdf/edit/content.h"
#include "pdf/edit/elements.h"
#include "pdf/edit/textfragment.h"

namespace PDF {
class CDocument;
class CPage;
} // namespace PDF

namespace PDF::Edit {

// How deep flattened groups may nest inside each other; a group met again inside its
// own flattening is never flattened either (both reported, 0x8041051B).
constexpr int kMaxFlattenDepth = 32;

class CContentExtractor : public BSE::CObject, public DOC::IExtractor<BSE::CObjectPtr<CElement>> {
public:
    CContentExtractor(DOC::IContentStream* content, bool flatten, CTextHelperCache* cache,
                      BSE::IErrorContext* context, CElementState* initial = nullptr);
    bool IsValid() const override { return true; }
    void Reset() override;
    // The next element, or none at the end (also without a Reset).
    BSE::CObjectPtr<CElement> GetNext() override;

    void SetContent(DOC::IContentStream* content) { m_pContent = content; }

private:
    void Push(CElementState* state);
    bool Pop();
    void Restore();
    bool CanFlatten(const DOC::CGroupPayload* group, DOC::ITransparencyGroup*& object);
    BSE::CObjectPtr<CElement> ReadText(DOC::COperator& op);

    DOC::IContentStream* m_pContent;
    CTextHelperCache* m_pCache;
    BSE::IErrorContext* m_pContext;
    BSE::CObjectPtr<CElementState> m_pInitial;
    BSE::CObjectPtr<DOC::IExtractor<DOC::COperator>> m_pSource;
    BSE::CObjectPtr<CContentExtractor> m_pNested;
    std::vector<std::int32_t> m_aSaveCounters;
    BSE::CObjectPtr<CElementState> m_pCurrent;
    bool m_bFlatten;
    // The extractor whose group this one flattens (none at the top) and the depth.
    CContentExtractor* m_pOuter = nullptr;
    int m_nDepth = 0;
    BSE::CObjectPtr<DOC::ITransparencyGroup> m_pGroupHold;
};

// The operator content of a PDF page for the editing model. Installed by the document
// model; until then none (traced), and an editor page over a PDF page has no content.
using FPageContentFactory = BSE::CObjectPtr<DOC::IContentStream> (*)(PDF::CDocument& document,
                                                                     const PDF::CPage& page,
                                                                     BSE::IErrorContext* context);
void SetPageContentFactory(FPageContentFactory factory);
FPageContentFactory GetPageContentFactory();

class CEditorPage : public BSE::CObject {
public:
    // The page n (from 1) of the document; a page the document does not have gives an
    // editor page without content.
    static BSE::CObjectPtr<CEditorPage> Create(PDF::CDocument& document, BSE::IErrorContext* context,
                                               bool flatten, int page);
    static BSE::CObjectPtr<CEditorPage> Create(PDF::CDocument& document, BSE::IErrorContext* context,
                                               bool flatten, const PDF::CPage& page);
    // Over a content of the document model (none: no content).
    CEditorPage(DOC::IContentStream* content, BSE::IErrorContext* context, bool flatten);
    bool IsValid() const override { return true; }

    void Load();
    int GetCount();
    CElement* GetElement(int i);
    std::vector<BSE::CObjectPtr<CElement>>& GetElements() { return m_aElements; }
    // Writes the element list back into the page's content; false without content.
    bool Save();
    bool HasContent() const { return m_pWriter; }
    CTextHelperCache& GetTextHelperCache() { return m_cache; }

private:
    CTextHelperCache m_cache;
    BSE::CObjectPtr<CContent> m_pWriter;
    BSE::CObjectPtr<CContentExtractor> m_pExtractor;
    BSE::IErrorContext* m_pContext;
    bool m_bLoaded = false;
    std::vector<BSE::CObjectPtr<CElement>> m_aElements;
};

class CExtractor : public BSE::CObject, public DOC::IExtractor<BSE::CObjectPtr<CContent>> {
public:
    explicit CExtractor(BSE::IErrorContext* context) : m_pContext(context) {}
    bool IsValid() const override { return true; }
    void SetDocument(DOC::IDocument* document);
    void Reset() override;
    // A writer over the next page, or none after the last page.
    BSE::CObjectPtr<CContent> GetNext() override;

private:
    BSE::IErrorContext* m_pContext;
    DOC::IDocument* m_pDocument = nullptr;
    BSE::CObjectPtr<DOC::IExtractor<BSE::CObjectPtr<DOC::IPage>>> m_pPages;
};

} // namespace PDF::Edit
