// The content extractor's nested streams (forms, coloured tiling patterns, appearances) and
// the page's annotations.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/trace.h"
#include "colour/colorspace.h"
#include "colour/pdfcolorspace.h"
#include "pdf/content/contentextractor.h"
#include "pdf/document/document.h"
#include "pdf/objects/name.h"
#include "pdf/objects/pdffile.h"
#include "pdf/objects/streamdata.h"
#include "pdf/objects/textstring.h"

namespace PDF {

namespace {

// Bit values in an annotation's F entry. F = 4 shows on screen and in print, F = 36 (4 + 32) in
// print only, and F = 0 on screen only.
constexpr int kFlagHidden = 2, kFlagPrint = 4, kFlagNoView = 32;

// Gives null for a null or non-dictionary object, so lookups can be chained, as in Entry(Entry(p,
// "AP").Get(), "N"), without a test at each level.
CObjectPtr Entry(CObject* p, const char* szKey) {
    return p != nullptr && p->IsDictionary() ? (*p)[szKey] : CObjectPtr();
}

// Succeeds only for an array of exactly n finite numbers. After a failure pOut may already hold
// the elements before the bad one, so its content means nothing then.
bool ReadNumbers(CObject* pArray, double* pOut, int n) {
    if (pArray == nullptr || !pArray->IsArray() || pArray->GetSize() != n)
        return false;
    CObjectPtr a(pArray);
    for (int i = 0; i < n; ++i) {
        CObjectPtr e = a[i];
        if (e.IsNull() || !(e->IsInteger() || e->IsReal()) || !std::isfinite(e->GetRealValue()))
            return false;
        pOut[i] = e->GetRealValue();
    }
    return true;
}

// The order is the type numbering: DictType returns the index plus one, and NextAnnotation
// compares against those numbers (3 FreeText, 13 Stamp, 16 Popup, 20 Widget). Moving or inserting
// an entry changes them.
const char* const kTypes[] = {"Text",      "Link",     "FreeText", "Line",      "Square",         "Circle",
                              "Polygon",   "PolyLine", "Highlight", "Underline", "Squiggly",       "StrikeOut",
                              "Stamp",     "Caret",    "Ink",       "Popup",     "FileAttachment", "Sound",
                              "Movie",     "Widget"};

// Returns 1 to 20, or 0 for a missing or unlisted Subtype. The loop bound must follow the length
// of kTypes.
int DictType(CObject* p) {
    CObjectPtr s = Entry(p, "Subtype");
    for (int i = 0; i < 20; ++i)
        if (IsName(s, kTypes[i]))
            return i + 1;
    return 0;
}

int32_t DictFlags(CObject* p) {
    CObjectPtr f = Entry(p, "F");
    return !f.IsNull() && f->IsInteger() ? static_cast<int32_t>(f->GetIntegerValue()) : 0;
}

// Orders the corners, since Rect may name either diagonal: [300 500 100 450] becomes 100, 450,
// 300, 500. On failure rect is left untouched.
bool DictRect(CObject* p, BSE::CRect& rect) {
    double v[4];
    if (!ReadNumbers(Entry(p, "Rect").Get(), v, 4))
        return false;
    rect = BSE::CRect(std::min(v[0], v[2]), std::min(v[1], v[3]), std::max(v[0], v[2]), std::max(v[1], v[3]));
    return true;
}

CObjectPtr DictState(CObject* p) {
    CObjectPtr s = Entry(p, "AS");
    return !s.IsNull() && s->IsName() ? s : CObjectPtr();
}

// Looks up an inheritable field attribute: the node's own entry wins, then that of the nearest
// Parent having one. The bound on steps ends the walk when the Parent links form a loop.
CObjectPtr DictFieldAttribute(CObject* p, const char* szKey) {
    CObjectPtr node(p);
    for (int i = 0; i < kMaxParentChain && !node.IsNull() && node->IsDictionary(); ++i) {
        CObjectPtr v = (*node)[szKey];
        if (!v.IsNull())
            return v;
        node = (*node)["Parent"];
    }
    return CObjectPtr();
}

// Finds the normal appearance. N is either the stream itself or a dictionary with one entry per
// state; the stream test comes first because keys can be looked up in a stream too. The result
// need not be a stream, so the caller tests it again.
CObjectPtr DictAppearance(CObject* p) {
    CObjectPtr n = Entry(Entry(p, "AP").Get(), "N");
    if (n.IsNull())
        return n;
    if (n->GetStreamObject().IsNull() && n->IsDictionary()) {
        CObjectPtr s = DictState(p);
        CObjectPtr v = DictFieldAttribute(p, "V");
        // The chosen name may point into s or v, so both must stay alive until the lookup in N
        // below.
        const char* szState = ShownAppearanceState(n.Get(), s.IsNull() ? nullptr : s->GetName(),
                                                   !v.IsNull() && v->IsName() ? v->GetName() : nullptr);
        return szState == nullptr ? CObjectPtr() : (*n)[szState];
    }
    return n;
}

// Printing demands the Print bit, while viewing only demands that NoView is clear; Hidden rules
// out both. Optional content is asked last, and without an OC entry or a document it hides
// nothing.
bool DictVisible(CDocument* pDocument, CObject* p, bool bPrint) {
    const int32_t f = DictFlags(p);
    if ((f & kFlagHidden) != 0)
        return false;
    if (bPrint ? (f & kFlagPrint) == 0 : (f & kFlagNoView) != 0)
        return false;
    CObjectPtr oc = Entry(p, "OC");
    return oc.IsNull() || pDocument == nullptr || pDocument->IsContentVisible(oc);
}

// FT is read through the Parent chain because a widget often leaves it to its field.
bool DictTextOrChoice(CObject* p) {
    CObjectPtr ft = DictFieldAttribute(p, "FT");
    return IsName(ft, "Tx") || IsName(ft, "Ch");
}

// Makes nothing, so under the dictionary queries an annotation without an appearance stays without
// one.
bool NoAppearance(CDocument*, CObject*, const char*) {
    return false;
}

// The initialisers are positional: their order must match the members of SAnnotationQueries.
const SAnnotationQueries kDictionaryQueries = {DictType,         DictFlags,          DictRect,
                                               DictAppearance,   DictState,          DictVisible,
                                               DictTextOrChoice, DictFieldAttribute, NoAppearance};
// Shared by all extractors and never null, as SetAnnotationQueries puts the dictionary table back
// when given null.
const SAnnotationQueries* g_pQueries = &kDictionaryQueries;

// The inverse of an affine matrix; false when it has none.
bool Inverse(const double* m, double* out) {
    BSE::CTransformMatrix t(m[0], m[1], m[2], m[3], m[4], m[5]);
    // Leaves out unwritten when there is no inverse; EnterPattern then uses the pattern matrix
    // alone.
    if (!t.IsRegular() || !t.Invert())
        return false;
    const double r[6] = {t.a, t.b, t.c, t.d, t.e, t.f};
    std::memcpy(out, r, sizeof r);
    return true;
}

} // namespace

// The result is one of the two strings passed in or the literal "Off", so it lives no longer than
// the arguments. With states Yes and Off and no AS, a value of Yes gives Yes and a missing value
// gives Off; with AS naming On, the result is null although Off exists.
const char* ShownAppearanceState(CObject* pStates, const char* szAS, const char* szValue) {
    if (pStates == nullptr || !pStates->IsDictionary())
        return nullptr;
    // A state that AS names but the dictionary lacks shows nothing (as an off state often does).
    if (szAS != nullptr)
        return Entry(pStates, szAS).IsNull() ? nullptr : szAS;
    for (const char* sz : {szValue, "Off"})
        if (sz != nullptr && !Entry(pStates, sz).IsNull())
            return sz;
    return nullptr;
}

const SAnnotationQueries& GetAnnotationQueries() {
    return *g_pQueries;
}

// Only the pointer is kept, so the table must outlive its use here.
void SetAnnotationQueries(const SAnnotationQueries* pQueries) {
    g_pQueries = pQueries != nullptr ? pQueries : &kDictionaryQueries;
}

CContentExtractor::CContentExtractor(CDocument* pDocument, IByteStream* pStream, const BSE::CRect& box,
                                     int nRotation)
    : CContentParserEx(pDocument, pStream, box, nRotation) {}

// Unwinds the nested streams before the base destructor runs, which unlocks their objects and
// frees their scanners and contexts.
CContentExtractor::~CContentExtractor() {
    LeaveAll();
}

// Leaves every nested stream, innermost first. The restore after each pop undoes the save that
// PaintForm or EnterPattern made before entering; an annotation appearance is entered without one,
// so the count may be zero here. A stream prepared but not yet entered is dropped as well.
void CContentExtractor::LeaveAll() {
    while (m_nDepth > 0) {
        PopXObject();
        if (m_nStates + m_nUnstoredSaves > 0)
            CContentParser::RestoreGraphicsState();
    }
    m_pPendingContext.reset();
    m_pPendingStream = nullptr;
    m_pPendingXObject = CObjectPtr();
}

// The nested streams must go first: only then are the saves still open those of the page itself.
// The annotation list starts again from its first entry.
void CContentExtractor::Reset(bool bRotate) {
    LeaveAll();
    while (m_nStates + m_nUnstoredSaves > 0)
        CContentParser::RestoreGraphicsState();
    m_state.SetDefaults();
    m_nAnnotationIndex = 0;
    CContentParserEx::Reset(bRotate);
}

// Only prepares the form. NextOperator sees the pending stream after the current operator and
// enters it through PushXObject, so the operators that follow come from the form.
void CContentExtractor::PaintForm(const char* szName) {
    CObjectPtr p = FormToEnter(szName, m_nDepth, kMaxExtractorNesting);
    if (p.IsNull())
        return;
    BSE::CObjectPtr<IByteStream> pStream(GetDecodedStream(p));
    if (!pStream)
        return;
    // A form without its own Resources uses those of the stream that paints it.
    CObjectPtr pResources = p["Resources"];
    if (pResources.IsNull() && m_pContext != nullptr)
        pResources = m_pContext->m_resources;
    // The save precedes the form's Matrix, so the restore after the form ends also takes that
    // matrix off again.
    CContentParser::SaveGraphicsState();
    double m[6];
    if (!p["Matrix"].IsNull()) {
        if (!ReadNumbers(p["Matrix"].Get(), m, 6))
            SetIdentity(m);
        CContentParserEx::ConcatMatrix(m[0], m[1], m[2], m[3], m[4], m[5]);
    }
    auto* pParent = dynamic_cast<CExtractorContext*>(m_pContext);
    m_pPendingContext.reset(new CExtractorContext(m_pDocument, pResources, pParent ? pParent->m_page : CPage()));
    // Copied after the Matrix is applied: this is the form's starting state, and EnterPattern
    // takes the CTM in it as the base for patterns used inside the form.
    m_pPendingContext->m_state = m_state;
    m_pPendingContext->m_pOwner = p;
    m_pPendingStream = pStream;
    m_pPendingXObject = p;
}

// The base class runs first, because the tests read the colour space and pattern it has just
// stored. A pattern cell is thus read when the colour is set, not when something is painted with
// it.
void CContentExtractor::SetStrokeColor(const DOC::CColorValue& color, const char* szPattern) {
    CContentParserEx::SetStrokeColor(color, szPattern);
    if (m_state.m_pStrokeColorSpace != nullptr && m_state.m_pStrokeColorSpace->GetFamily() == DOC::eFamilyPattern)
        EnterPattern(m_state.m_pStrokePattern);
}

void CContentExtractor::SetFillColor(const DOC::CColorValue& color, const char* szPattern) {
    CContentParserEx::SetFillColor(color, szPattern);
    if (m_state.m_pFillColorSpace != nullptr && m_state.m_pFillColorSpace->GetFamily() == DOC::eFamilyPattern)
        EnterPattern(m_state.m_pFillPattern);
}

// Prepares the cell of a coloured tiling pattern (PatternType 1, PaintType 1) for PushXObject, as
// PaintForm does for a form. Other patterns are passed over.
void CContentExtractor::EnterPattern(const CObjectPtr& pPattern) {
    if (pPattern.IsNull() || !pPattern->IsDictionary() || m_pContext == nullptr || m_pPendingStream)
        return;
    CObjectPtr pType = pPattern["PatternType"], pPaint = pPattern["PaintType"];
    if (pType.IsNull() || pPaint.IsNull() || !pType->IsInteger() || !pPaint->IsInteger() ||
        pType->GetIntegerValue() != 1 || pPaint->GetIntegerValue() != 1)
        return;
    // A cell that selects its own pattern again is read once.
    if (pPattern->IsLocked() || m_nDepth + 1 >= kMaxExtractorNesting)
        return;
    // Entering a cell costs as much of the nested-content budget as entering a form.
    m_pFormBudget->m_nLeft -= kFormEntryCost;
    // The charge stays even if the cell is refused here or its stream cannot be decoded.
    if (m_pFormBudget->m_nLeft <= 0)
        return;
    BSE::CObjectPtr<IByteStream> pStream(GetDecodedStream(pPattern));
    if (!pStream)
        return;
    double p[6];
    if (!ReadNumbers(pPattern["Matrix"].Get(), p, 6))
        SetIdentity(p);
    double m[6];
    double inv[6];
    // A pattern's matrix counts from the starting CTM of the enclosing stream, not from the
    // current one, so the current CTM is cancelled: m = pattern * base * inverse(current). With an
    // identity base, a current scale of 2 and a pattern shift of 10, m scales by 0.5 and shifts by
    // 5; concatenated with the current CTM it gives the plain shift of 10. MultiplyMatrix must
    // allow its result to overwrite its first operand.
    if (Inverse(m_state.m_aCTM, inv)) {
        MultiplyMatrix(p, m_pContext->m_state.m_aCTM, m);
        MultiplyMatrix(m, inv, m);
    } else {
        std::memcpy(m, p, sizeof m);
    }
    CContentParser::SaveGraphicsState();
    CContentParserEx::ConcatMatrix(m[0], m[1], m[2], m[3], m[4], m[5]);
    CObjectPtr pResources = pPattern["Resources"];
    if (pResources.IsNull())
        pResources = m_pContext->m_resources;
    auto* pParent = dynamic_cast<CExtractorContext*>(m_pContext);
    m_pPendingContext.reset(new CExtractorContext(m_pDocument, pResources, pParent ? pParent->m_page : CPage()));
    // Unlike PaintForm, this takes the enclosing context's state and not m_state, so the current
    // colour and CTM do not become the cell's starting state.
    m_pPendingContext->m_state = m_pContext->m_state;
    m_pPendingContext->m_pOwner = pPattern;
    m_pPendingStream = pStream;
    m_pPendingXObject = pPattern;
}

// Enters the pending stream. The pending members are emptied before any test, so a refused stream
// is not tried again by the next NextOperator.
bool CContentExtractor::PushXObject() {
    std::unique_ptr<CExtractorContext> pContext(std::move(m_pPendingContext));
    BSE::CObjectPtr<IByteStream> pStream = m_pPendingStream;
    CObjectPtr pXObject = m_pPendingXObject;
    m_pPendingStream = nullptr;
    m_pPendingXObject = CObjectPtr();
    if (!pContext || !pStream)
        return false;
    if (m_nDepth >= kMaxExtractorNesting) {
        // Undoes the save made when the stream was prepared, since no PopXObject will follow for
        // it.
        if (m_nStates + m_nUnstoredSaves > 0)
            CContentParser::RestoreGraphicsState();
        return false;
    }
    if (static_cast<int>(m_stack.size()) <= m_nDepth)
        m_stack.resize(m_stack.empty() ? 102 : 2 * m_stack.size());
    // Taken after the resize, which may move the entries.
    SEntry& e = m_stack[m_nDepth];
    e.m_pContext = m_pContext;
    // This count includes the save made by PaintForm or EnterPattern. If the page has one save
    // open, the form's makes it 2; a form ending with two unmatched saves leaves 4, PopXObject
    // goes back to 2, and NextOperator's restore to 1.
    e.m_nStateDepth = m_nStates + m_nUnstoredSaves;
    e.m_nMarkedDepth = m_nMarkedDepth;
    e.m_pXObject = pXObject;
    // The lock marks the object as being read; EnterPattern and NextAnnotation refuse a locked
    // one, which stops content that contains itself. PopXObject unlocks it.
    if (!pXObject.IsNull())
        pXObject->Lock();
    BSE::CObjectPtr<BSE::CBufferedInputStream> pInput(new BSE::CBufferedInputStream(pStream, false, 8192));
    CFileImpl* pFile = GetFile();
    auto* pScanner = new CScanner(pInput, this, pFile != nullptr ? pFile->GetCompliance().GetCode() : 0);
    // The outer scanner waits in the stack entry, as does the outer context; the new scanner and
    // context belong to this level and are deleted by PopXObject.
    e.m_pScanner = ExchangeScanner(pScanner);
    m_pContext = pContext.release();
    pScanner->Rewind();
    pScanner->NextToken();
    ++m_nDepth;
    // The operator budget of nested content applies.
    m_nFormDepth = m_nDepth;
    return true;
}

// Leaves the innermost stream and puts back what PushXObject stored. The save made before entering
// is left for the caller to undo.
void CContentExtractor::PopXObject() {
    if (m_nDepth <= 0)
        return;
    // An unfinished path or text object is closed while the nested context and scanner are still
    // in place.
    if (m_bPathOpen) {
        EndPath();
        m_bPathOpen = false;
    }
    if (m_nState == 3) {
        EndText();
        m_nState = 0;
    }
    // Operands left at the end of the nested stream must not reach the next operator of the outer
    // one.
    ClearOperands();
    --m_nDepth;
    m_nFormDepth = m_nDepth;
    SEntry& e = m_stack[m_nDepth];
    // The exchange puts the outer scanner back and hands over the nested one for deletion.
    delete ExchangeScanner(e.m_pScanner);
    delete m_pContext;
    m_pContext = e.m_pContext;
    if (!e.m_pXObject.IsNull())
        e.m_pXObject->Unlock();
    e.m_pXObject = CObjectPtr();
    e.m_pScanner = nullptr;
    e.m_pContext = nullptr;
    const int64_t nDepth = m_nStates + m_nUnstoredSaves;
    if (nDepth != e.m_nStateDepth)
        BSE_TRACE("E", "PDF Extractor", "Unbalanced save/restore.");
    // Undoes the saves the stream left open, so its graphics state does not leak into the outer
    // stream. Marked content left open is ended likewise.
    while (m_nStates + m_nUnstoredSaves > e.m_nStateDepth)
        CContentParser::RestoreGraphicsState();
    while (m_nMarkedDepth > e.m_nMarkedDepth)
        CContentParserEx::EndMarkedContent();
}

// Reads across stream borders. The operator that prepared a nested stream is returned first, and
// the next call reads from that stream. The end of a nested stream is not reported: reading goes
// on in the outer one, and after the page come its annotations, one at a time.
int CContentExtractor::NextOperator() {
    for (;;) {
        const int c = CContentParserEx::NextOperator();
        if (m_pPendingStream) {
            PushXObject();
            return c;
        }
        if (c != eTokEnd && c != eTokInvalid)
            return c;
        if (m_nDepth > 0) {
            PopXObject();
            // Undoes the save that PaintForm or EnterPattern made before the stream was entered.
            if (m_nStates + m_nUnstoredSaves > 0)
                CContentParser::RestoreGraphicsState();
            continue;
        }
        if (m_bPathOpen) {
            EndPath();
            m_bPathOpen = false;
            if (m_queue.GetCount() > 0)
                continue;
        }
        if (!m_bExtractAnnotations)
            return c;
        if (!NextAnnotation())
            return eTokEnd;
    }
}

// Queues a text item placed at the lower left corner of the rectangle. The units are copied, so
// the caller's buffer may go afterwards; the item stays with the queue, and the caller may still
// set its font.
CContentItem* CContentExtractor::QueueAnnotationText(const unsigned short* pUnits, int nUnits, const BSE::CRect& r) {
    CContentItem* pItem = m_queue.Push();
    auto* pText = new CText();
    pText->SetCount(nUnits);
    std::memcpy(pText->m_pChars, pUnits, sizeof(unsigned short) * static_cast<size_t>(nUnits));
    pText->m_aTextMatrix[4] = r.x1;
    pText->m_aTextMatrix[5] = r.y1;
    pText->m_aReserved[0] = r.x1;
    pText->m_aReserved[1] = r.y1;
    pItem->m_pText.reset(pText);
    // No shown text continues it.
    m_bRunClosed = true;
    return pItem;
}

// Handles the next usable annotation: queues its state or value text and enters its appearance
// stream. True means one was handled, even if it gave nothing; false means none is left or the
// context has no page annotations.
bool CContentExtractor::NextAnnotation() {
    auto* pContext = dynamic_cast<CExtractorContext*>(m_pContext);
    if (pContext == nullptr || pContext->m_page.IsNull())
        return false;
    CObjectPtr pAnnots = Entry(pContext->m_page.GetObject(), "Annots");
    if (pAnnots.IsNull() || !pAnnots->IsArray())
        return false;
    const SAnnotationQueries& q = GetAnnotationQueries();
    while (m_nAnnotationIndex < pAnnots->GetSize()) {
        // The index moves on before any test, so an early return cannot bring the same annotation
        // back.
        CObjectPtr pAnnot = pAnnots[m_nAnnotationIndex++];
        if (pAnnot.IsNull() || !pAnnot->IsDictionary())
            continue;
        if (m_bIgnoreOptionalContent && !q.m_pfnIsVisible(m_pDocument, pAnnot, false))
            continue;
        CObjectPtr pState = q.m_pfnGetAppearanceState(pAnnot);
        const char* szState = pState.IsNull() ? nullptr : pState->GetName();
        CObjectPtr pCatalog = m_pDocument != nullptr ? m_pDocument->GetCatalog() : CObjectPtr();
        CObjectPtr pNeed = Entry(Entry(pCatalog.Get(), "AcroForm").Get(), "NeedAppearances");
        const bool bNeed = !pNeed.IsNull() && pNeed->IsBoolean() && pNeed->GetBooleanValue();
        const int nType = q.m_pfnGetType(pAnnot);
        CObjectPtr pAppearance = q.m_pfnGetAppearance(pAnnot);
        // With NeedAppearances set, text and choice widgets get a new appearance even when they
        // have one. If none can be made, the existing one is kept.
        if (pAppearance.IsNull() || (nType == 20 && bNeed && q.m_pfnIsTextOrChoiceField(pAnnot))) {
            bool bMake;
            // An appearance is made only if it can yield something asked for: paths or text for
            // FreeText, Stamp and Widget, paths for the other types up to 15. A Popup gets none;
            // the remaining types are always tried.
            if (nType == 3 || nType == 13 || nType == 20)
                bMake = m_bExtractPaths || m_bExtractText;
            else if (nType == 16)
                bMake = false;
            else if (nType >= 1 && nType <= 15)
                bMake = m_bExtractPaths;
            else
                bMake = true;
            if (bMake && q.m_pfnCreateAppearance(m_pDocument, pAnnot, szState))
                pAppearance = q.m_pfnGetAppearance(pAnnot);
        }
        BSE::CRect r;
        if (!q.m_pfnGetRect(pAnnot, r))
            r = BSE::CRect(0, 0, 0, 0);
        // The state text is queued before the items of the appearance.
        if (szState != nullptr && *szState != 0) {
            unsigned short units[256];
            DecodeName(units, 256, szState);
            int n = 0;
            while (n < 255 && units[n] != 0)
                ++n;
            CFont* pHelvetica = m_pDocument != nullptr ? m_pDocument->GetHelvetica() : nullptr;
            CContentItem* pItem = QueueAnnotationText(units, n, r);
            pItem->m_pText->m_pFont = pHelvetica;
            pItem->m_state.m_pFont = pHelvetica;
        }
        const bool bStream = !pAppearance.IsNull() && !pAppearance->GetStreamObject().IsNull();
        // A widget with neither a stream nor a state would show no text, so its string value is
        // queued instead.
        if (!bStream && szState == nullptr && nType == 20) {
            CObjectPtr v = q.m_pfnGetFieldAttribute(pAnnot, "V");
            if (!v.IsNull() && v->IsString()) {
                CTextString text;
                text.SetString(v->GetStringValue());
                const unsigned short* pUnits = text.GetUnicode();
                if (pUnits != nullptr && text.GetUnicodeLength() > 0)
                    QueueAnnotationText(pUnits, text.GetUnicodeLength(), r);
            }
        }
        if (!bStream)
            return true;
        if (pAppearance->IsLocked())
            return true;
        BSE::CObjectPtr<IByteStream> pStream(GetDecodedStream(pAppearance));
        if (!pStream)
            return true;
        // The appearance must not inherit the state in which the page or the previous annotation
        // ended.
        m_state.SetDefaults();
        m_nAnnotationFlags = q.m_pfnGetFlags(pAnnot);
        // Without a BBox the box has the size of Rect, which gives a scale of 1 under an identity
        // Matrix.
        double bbox[4] = {0, 0, r.x2 - r.x1, r.y2 - r.y1};
        ReadNumbers(pAppearance["BBox"].Get(), bbox, 4);
        double m[6];
        if (!ReadNumbers(pAppearance["Matrix"].Get(), m, 6))
            SetIdentity(m);
        // The box of the transformed BBox corners.
        double x1 = 1e300, y1 = 1e300, x2 = -1e300, y2 = -1e300;
        // The two bits of i pick the x and the y side, so the four rounds cover the four corners.
        // All are needed because Matrix may rotate the box.
        for (int i = 0; i < 4; ++i) {
            const double x = bbox[(i & 1) ? 2 : 0], y = bbox[(i & 2) ? 3 : 1];
            const double tx = m[0] * x + m[2] * y + m[4], ty = m[1] * x + m[3] * y + m[5];
            x1 = std::min(x1, tx), y1 = std::min(y1, ty), x2 = std::max(x2, tx), y2 = std::max(y2, ty);
        }
        // Fits the transformed box onto Rect. For a BBox of 0 0 100 40, an identity Matrix and a
        // Rect of 100 200 150 220, both scales are 0.5 and the shift is (100, 200), so corner
        // (100, 40) lands on (150, 220). An empty box gets scale 0, which avoids a division by
        // zero.
        const double sx = x2 - x1 > 0 ? (r.x2 - r.x1) / (x2 - x1) : 0;
        const double sy = y2 - y1 > 0 ? (r.y2 - r.y1) / (y2 - y1) : 0;
        const double a[6] = {sx, 0, 0, sy, r.x1 - x1 * sx, r.y1 - y1 * sy};
        // Matrix applies first and the fit second, as the fit was computed from the already
        // transformed box.
        MultiplyMatrix(m, a, m);
        CContentParserEx::ConcatMatrix(m[0], m[1], m[2], m[3], m[4], m[5]);
        m_pPendingContext.reset(new CExtractorContext(m_pDocument, pAppearance["Resources"], pContext->m_page));
        m_pPendingContext->m_state = m_state;
        m_pPendingContext->m_pOwner = pAppearance;
        m_pPendingStream = pStream;
        m_pPendingXObject = pAppearance;
        // Entered directly, so NextOperator's loop goes on with the first operator of the
        // appearance in the same call.
        PushXObject();
        return true;
    }
    return false;
}

} // namespace PDF
