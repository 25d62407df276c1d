/*
 * Turns the operators of a content into elements, each hung under a tree of matrix and clip
 * states, and offers this for one page or page by page for a document. Reset opens the operator
 * source and GetNext reads on until an operator yields an element; matrices and clips merely move
 * the current state forward. Save and restore work through counters of pushed states. A group that
 * may be flattened is read by a nested extractor that starts at the outer one's current state. The
 * editor page collects the elements in Load, which has to come before Save.
 */
#include "pdf/edit/extractor.h"

#include "base/error.h"
#include "base/messagecodes.h"
#include "base/trace.h"
#include "pdf/document/document.h"
#include "pdf/document/page.h"

namespace PDF::Edit {

namespace {
const char* const kComponent = "PDF Edit";
// Reported both when a restore runs out of states to pop and when it has no matching save.
constexpr std::uint32_t kStackError = MSG::kGraphicsStateStackOverflowOccurred;
constexpr std::uint32_t kFeatureError = MSG::kFeatureIsNotImplemented;
constexpr std::uint32_t kNestingError = MSG::kFormXobjectIsNestedTooDeeply;

void Report(BSE::IErrorContext* context, BSE::IError* error) {
    BSE::ReportError(context, error);
}

FPageContentFactory g_pageContentFactory = nullptr;
} // namespace

// A given initial state lets a nested extractor continue below the outer one's matrices and clips.
// Without one an identity matrix becomes the root, so the states made later have a parent. The
// counters begin with one entry for the level outside any save, which keeps back() valid from the
// start.
CContentExtractor::CContentExtractor(DOC::IContentStream* content, bool flatten, CTextHelperCache* cache,
                                     BSE::IErrorContext* context, CElementState* initial)
    : m_pContent(content), m_pCache(cache), m_pContext(context), m_pInitial(initial), m_aSaveCounters(1, 0),
      m_bFlatten(flatten) {
    if (!m_pInitial)
        m_pInitial = new CElementStateCtm(nullptr, BSE::CTransformMatrix());
}

// The operator source is created once and rewound afterwards, so a content passed to SetContent
// has to arrive before the Reset that creates it. A half-read nested group is dropped.
void CContentExtractor::Reset() {
    if (!m_pSource && m_pContent != nullptr)
        m_pSource = m_pContent->CreateExtractor(m_pContext);
    if (m_pSource)
        m_pSource->Reset();
    m_pNested = nullptr;
    m_pCurrent = m_pInitial;
    m_aSaveCounters.assign(1, 0);
}

// Counts the state for the innermost save level. After save, matrix, clip path the counter is 2,
// and the restore pops twice.
void CContentExtractor::Push(CElementState* state) {
    ++m_aSaveCounters.back();
    m_pCurrent = state;
}

// The initial state is never popped: the states above it belong to whoever made it.
bool CContentExtractor::Pop() {
    CElementState* parent = m_pCurrent->GetParent();
    // The initial state of a nested extractor does have a parent, so the null test alone would let
    // a restore inside a group climb into the outer extractor's states.
    if (parent == nullptr || m_pCurrent.Get() == m_pInitial.Get())
        return false;
    m_pCurrent = parent;
    return true;
}

void CContentExtractor::Restore() {
    std::int32_t n = m_aSaveCounters.back();
    for (std::int32_t k = 0; k < n; ++k)
        if (!Pop()) {
            Report(m_pContext, new BSE::CError(kStackError));
            break;
        }
    // The bottom counter stays in place, because Push and Restore rely on back() of a vector that
    // is not empty.
    if (m_aSaveCounters.size() == 1)
        Report(m_pContext, new BSE::CError(kStackError));
    else
        m_aSaveCounters.pop_back();
}

// Decides whether a group may be replaced by its contents. Flags, a soft mask, an alpha other than
// 1 or a blend mode other than 0 act on the group as one picture: at half alpha, two overlapping
// shapes drawn singly would show through each other. On false, GetNext returns the group as one
// element.
bool CContentExtractor::CanFlatten(const DOC::CGroupPayload* g, DOC::ITransparencyGroup*& object) {
    object = g != nullptr ? g->m_pGroup.Get() : nullptr;
    if (!m_bFlatten || object == nullptr || object->GetGroupFlags() != 0 || g->m_pSoftMask ||
        g->m_dAlpha != 1.0 || g->m_nBlendMode != 0)
        return false;
    // Compares the group with the stream of this extractor and of those around it, which catches a
    // group that contains itself, directly or through others. Both sides have the same pointer
    // type, so equal addresses mean the same object.
    bool drawsItself = false;
    auto* content = static_cast<DOC::IContentStream*>(object);
    for (CContentExtractor* e = this; e != nullptr && !drawsItself; e = e->m_pOuter)
        drawsItself = e->m_pContent == content;
    // The top extractor has depth 0, so the one at depth 32 flattens no further: 32 + 1 > 32.
    if (drawsItself || m_nDepth + 1 > kMaxFlattenDepth) {
        Report(m_pContext, new BSE::CError(kNestingError, "name", "group"));
        return false;
    }
    return true;
}

// Splits a text operator into a clip state for what follows and an element for what is painted.
// With run A painted, B clip alone and C both, the clip gets copies of B and C, and the element
// keeps A and C. Without painted runs there is no element, though the current state may have moved
// on.
BSE::CObjectPtr<CElement> CContentExtractor::ReadText(DOC::COperator& op) {
    // Taken before the clip is pushed, so the text is not clipped by itself.
    BSE::CObjectPtr<CElementState> s = m_pCurrent;
    DOC::CTextPayload* p = op.GetText();
    if (p == nullptr)
        return BSE::CObjectPtr<CElement>();
    DOC::CTextPayload clip;
    clip.m_nLeading = 1;
    std::size_t kept = 0; // the runs that stay, moved down in one pass
    for (std::size_t i = 0; i < p->m_aRuns.size(); ++i) {
        DOC::CTextRun* run = p->m_aRuns[i];
        if (run->m_bClip != 0) {
            clip.m_aRuns.push_back(new DOC::CTextRun(*run));
            if (!run->IsPainted()) {
                // The array holds bare pointers, so a run that leaves it is deleted here; the
                // resize below just forgets the slots past kept.
                delete run;
                p->m_aRuns[i] = nullptr;
                continue;
            }
            // The clip now lives in its own state and must not stay in the element as well.
            run->m_bClip = 0;
        }
        p->m_aRuns[kept++] = run;
    }
    p->m_aRuns.resize(kept);
    if (!clip.m_aRuns.empty())
        Push(new CElementStateClipText(m_pCurrent, clip));
    if (p->m_aRuns.empty())
        return BSE::CObjectPtr<CElement>();
    auto* terminal = new CElementStateTerminal(s, BSE::CTransformMatrix());
    return BSE::CObjectPtr<CElement>(new CTextElement(terminal, std::move(op), m_pCache, m_pContext));
}

// While a nested extractor exists it goes first, so the elements of a flattened group appear
// exactly where the group stood in the drawing order.
BSE::CObjectPtr<CElement> CContentExtractor::GetNext() {
    for (;;) {
        if (m_pNested) {
            BSE::CObjectPtr<CElement> e = m_pNested->GetNext();
            if (e)
                return e;
            // Entering the group added two states, its matrix and its box clip, but counted one,
            // as the clip bypassed Push. Two steps up and one decrement therefore restore chain
            // and counter.
            for (int k = 0; k < 2; ++k) {
                CElementState* parent = m_pCurrent->GetParent();
                if (parent == nullptr)
                    BSE_TRACE("E", kComponent, "Element state stack underflow while ending group.");
                else
                    m_pCurrent = parent;
            }
            --m_aSaveCounters.back();
            m_pNested = nullptr;
        }
        if (!m_pSource)
            return BSE::CObjectPtr<CElement>();
        DOC::COperator op = m_pSource->GetNext();
        switch (op.m_nCode) {
        case DOC::COperator::eEnd:
            return BSE::CObjectPtr<CElement>();
        case DOC::COperator::eSave:
            // A save creates no state; it opens a counter for the pushes that follow.
            m_aSaveCounters.push_back(0);
            break;
        case DOC::COperator::eRestore:
            Restore();
            break;
        case DOC::COperator::eConcatMatrix: {
            DOC::CMatrixPayload* m = op.GetMatrix();
            Push(new CElementStateCtm(m_pCurrent, m != nullptr ? m->GetMatrix() : BSE::CTransformMatrix()));
            break;
        }
        case DOC::COperator::ePath: {
            // As with text, the painted path hangs under the state from before its own clip. A
            // path that clips without fill or stroke yields no element.
            BSE::CObjectPtr<CElementState> s = m_pCurrent;
            DOC::CPathPayload* p = op.GetPath();
            if (p == nullptr)
                break;
            if (p->m_bClip != 0) {
                Push(new CElementStateClipPath(m_pCurrent, *p));
                p->m_bClip = 0;
            }
            if (p->m_stroke.IsPainted() || p->m_fill.IsPainted())
                return BSE::CObjectPtr<CElement>(new CPathElement(
                    new CElementStateTerminal(s, BSE::CTransformMatrix()), std::move(op), m_pContext));
            break;
        }
        case DOC::COperator::eImage:
            return BSE::CObjectPtr<CElement>(new CImageElement(
                new CElementStateTerminal(m_pCurrent, BSE::CTransformMatrix()), std::move(op), m_pContext));
        case DOC::COperator::eImageMask:
            return BSE::CObjectPtr<CElement>(new CImageMaskElement(
                new CElementStateTerminal(m_pCurrent, BSE::CTransformMatrix()), std::move(op), m_pContext));
        case DOC::COperator::eShading:
            return BSE::CObjectPtr<CElement>(new CShadingElement(
                new CElementStateTerminal(m_pCurrent, BSE::CTransformMatrix()), std::move(op), m_pContext));
        case DOC::COperator::eGroup: {
            DOC::ITransparencyGroup* group = nullptr;
            if (!CanFlatten(op.GetGroup(), group))
                return BSE::CObjectPtr<CElement>(
                    new CGroupElement(new CElementStateTerminal(m_pCurrent, BSE::CTransformMatrix()),
                                      std::move(op), m_pContext));
            // The matrix comes first because the box is given in the group's own space and has to
            // be transformed by it.
            Push(new CElementStateCtm(m_pCurrent, group->GetMatrix()));
            BSE::CRect box;
            group->GetBBox(box);
            BSE::CObjectPtr<CPath> path(new CPath);
            path->GetVertices().AddRectangle(box);
            m_pCurrent = new CElementStateClipPath(m_pCurrent, DOC::eEvenOdd, path);
            m_pNested = new CContentExtractor(group, m_bFlatten, m_pCache, m_pContext, m_pCurrent);
            // A bare pointer is enough, since this extractor owns the nested one. CanFlatten
            // follows it outwards.
            m_pNested->m_pOuter = this;
            m_pNested->m_nDepth = m_nDepth + 1;
            m_pNested->m_pGroupHold = op.GetGroup()->m_pGroup; // the group lives while it is read
            // Creates the nested operator source; without it the group would end at once and its
            // contents would be missing.
            m_pNested->Reset();
            break;
        }
        case DOC::COperator::eText: {
            BSE::CObjectPtr<CElement> e = ReadText(op);
            if (e)
                return e;
            break;
        }
        default:
            Report(m_pContext, new BSE::CError(kFeatureError, "feature", "unknown operator"));
            break;
        }
    }
}

// Editor page

void SetPageContentFactory(FPageContentFactory factory) {
    g_pageContentFactory = factory;
}

FPageContentFactory GetPageContentFactory() {
    return g_pageContentFactory;
}

// The extractor keeps bare pointers to the content and to m_cache; m_cache is declared earlier and
// so is destroyed later. Without a content Load finds nothing and Save fails.
CEditorPage::CEditorPage(DOC::IContentStream* content, BSE::IErrorContext* context, bool flatten)
    : m_cache(context), m_pContext(context) {
    if (content != nullptr)
        m_pWriter = new CContent(content);
    m_pExtractor = new CContentExtractor(content, flatten, &m_cache, context);
}

BSE::CObjectPtr<CEditorPage> CEditorPage::Create(PDF::CDocument& document, BSE::IErrorContext* context,
                                                 bool flatten, int page) {
    PDF::CPage p = document.GetPage(page);
    return Create(document, context, flatten, p);
}

// A page object is returned even when there is no content, so callers test HasContent and not the
// pointer.
BSE::CObjectPtr<CEditorPage> CEditorPage::Create(PDF::CDocument& document, BSE::IErrorContext* context,
                                                 bool flatten, const PDF::CPage& page) {
    BSE::CObjectPtr<DOC::IContentStream> content;
    if (page.IsNull())
        ; // a page the document does not have: no content
    else if (g_pageContentFactory != nullptr)
        content = g_pageContentFactory(document, page, context);
    else
        BSE_TRACE("E", kComponent, "Page content for editing not available.");
    return BSE::CObjectPtr<CEditorPage>(new CEditorPage(content, context, flatten));
}

// Reads once, so that later calls neither append the elements again nor undo edits to the list.
// GetElements and Save do not call it.
void CEditorPage::Load() {
    if (m_bLoaded)
        return;
    m_bLoaded = true;
    m_pExtractor->Reset();
    for (BSE::CObjectPtr<CElement> e = m_pExtractor->GetNext(); e; e = m_pExtractor->GetNext())
        m_aElements.push_back(e);
}

int CEditorPage::GetCount() {
    Load();
    return static_cast<int>(m_aElements.size());
}

// The pointer is borrowed from the list; an index out of range gives null.
CElement* CEditorPage::GetElement(int i) {
    Load();
    return i >= 0 && i < static_cast<int>(m_aElements.size()) ? m_aElements[static_cast<std::size_t>(i)].Get()
                                                              : nullptr;
}

// Writes the list as it stands. Begin has to accept the generator before the first Put, and End
// gives the result.
bool CEditorPage::Save() {
    if (!m_pWriter) {
        BSE_TRACE("E", kComponent, "Page without content cannot be saved.");
        return false;
    }
    BSE::CObjectPtr<DOC::IGenerator<DOC::COperator>> generator =
        m_pWriter->GetContent()->CreateGenerator(m_pContext);
    if (!generator || !m_pWriter->Begin(generator))
        return false;
    for (const auto& e : m_aElements)
        m_pWriter->Put(e);
    return m_pWriter->End(true);
}

// Document extractor

void CExtractor::SetDocument(DOC::IDocument* document) {
    m_pDocument = document;
    // A null document clears the page extractor, after which GetNext returns none.
    m_pPages = document != nullptr ? document->CreatePageExtractor(m_pContext)
                                   : BSE::CObjectPtr<DOC::IExtractor<BSE::CObjectPtr<DOC::IPage>>>();
}

void CExtractor::Reset() {
    if (m_pPages)
        m_pPages->Reset();
}

BSE::CObjectPtr<CContent> CExtractor::GetNext() {
    if (!m_pPages)
        return BSE::CObjectPtr<CContent>();
    BSE::CObjectPtr<DOC::IPage> page = m_pPages->GetNext();
    if (!page)
        return BSE::CObjectPtr<CContent>();
    return BSE::CObjectPtr<CContent>(new CContent(page));
}

} // namespace PDF::Edit
