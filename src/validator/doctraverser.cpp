/*
 * Walks a PDF document from its trailer through catalog, page tree, content streams, annotations,
 * actions and outlines, and calls an On... hook for what it meets. Most hooks defined here simply
 * accept, and a false result from one generally ends the walk that called it. Content is run
 * through a parser that looks up the resources an operator names and hands them back to the
 * traverser, which may start a nested parse for forms and tiling patterns. Object locks, sets of
 * object numbers and depth counters keep cyclic or shared objects from being walked without end.
 * While a page is walked, m_pPageContext holds its resources, and annotations and forms depend on
 * it.
 */
#include "validator/doctraverser.h"

#include <cstdio>
#include <cstring>

#include "base/messagecodes.h"
#include "pdf/document/document.h"
#include "pdf/document/page.h"
#include "pdf/objects/error.h"
#include "pdf/objects/pdffile.h"
#include "pdf/objects/streamdata.h"
#include "pdf/objects/utilities.h"
#include "streams/compoundstream.h"

namespace PDF {

namespace {

bool IsPresent(const CObjectPtr& p) { return !p.IsNull(); }

// A missing, non-array or too short box becomes an empty one, so callers need no test before they
// start a parser.
BSE::CRect BoxOf(const CObjectPtr& p) {
    if (p.IsNull() || !p->IsArray() || p->GetSize() < 4)
        return BSE::CRect(0, 0, 0, 0);
    return ReadRect(p);
}

// Zero stands for a null or direct object. Callers must leave it out of their sets, or the first
// direct object would make the later ones look visited.
int ObjectNumberOf(CObject* p) { return p != nullptr && p->IsIndirect() ? p->GetObjNumber() : 0; }

// Locks an indirect object while it lives; IsEntered is false when it was locked already.
class CLockGuard {
public:
    // Null and direct objects are not locked, yet count as entered, so for them the callers rely
    // on their depth limits.
    explicit CLockGuard(CObject* p) : m_p(p != nullptr && p->IsIndirect() ? p : nullptr) {
        if (m_p != nullptr) {
            m_bEntered = !m_p->IsLocked() && m_p->Lock();
            // Forgetting the object matters here: the lock belongs to an outer guard, and the
            // destructor must not release it early.
            if (!m_bEntered)
                m_p = nullptr;
        }
    }
    ~CLockGuard() {
        if (m_p != nullptr)
            m_p->Unlock();
    }
    bool IsEntered() const { return m_bEntered; }
    // A copy would unlock the same object a second time.
    CLockGuard(const CLockGuard&) = delete;
    CLockGuard& operator=(const CLockGuard&) = delete;

private:
    CObject* m_p;
    bool m_bEntered = true;
};

} // namespace

// Gives text such as "12 0 R" for messages. Null and direct objects share "0 0 R", as they have no
// number to show.
BSE::CBasicString<char> ReferenceText(CObject* pObject) {
    char sz[48];
    if (pObject != nullptr && pObject->IsIndirect())
        std::snprintf(sz, sizeof sz, "%d %d R", pObject->GetObjNumber(), pObject->GetGenNumber());
    else
        std::snprintf(sz, sizeof sz, "0 0 R");
    return BSE::CBasicString<char>(sz);
}

// Content traverser --------------------------------------------------------------------------

CContentTraverser::CContentTraverser(CDocTraverser* pTraverser, IByteStream* pStream, const BSE::CRect& box,
                                     int nRotation)
    : CContentParser(pTraverser->GetDocument(), pStream, box, nRotation), m_pTraverser(pTraverser) {}

// Searches the resources of the context being parsed, so inside a form or pattern the names
// resolve against that object's resources and not the page's.
CObjectPtr CContentTraverser::Lookup(const char* szCategory, const char* szName) const {
    CParserContext* pContext = GetContext();
    return pContext != nullptr ? pContext->m_resources.GetResource(szCategory, szName) : CObjectPtr();
}

// The pattern for the overrides below: the hook sees the resource before the base class handles
// the operator, and its result is dropped, so a false from a hook does not stop the parsing. A
// name that is not found skips the hook but still reaches the base class.
void CContentTraverser::SetExtGState(const char* szName) {
    m_pTraverser->OnCheckpoint();
    CObjectPtr p = Lookup("ExtGState", szName);
    if (IsPresent(p))
        m_pTraverser->OnExtGState(p);
    CContentParser::SetExtGState(szName);
}

// A device space named directly, such as DeviceRGB, usually has no resource entry and then causes
// no hook call.
void CContentTraverser::SetStrokeColorSpace(const char* szName) {
    m_pTraverser->OnCheckpoint();
    CObjectPtr p = Lookup("ColorSpace", szName);
    if (IsPresent(p))
        m_pTraverser->OnColorSpace(p);
    CContentParser::SetStrokeColorSpace(szName);
}

void CContentTraverser::SetFillColorSpace(const char* szName) {
    m_pTraverser->OnCheckpoint();
    CObjectPtr p = Lookup("ColorSpace", szName);
    if (IsPresent(p))
        m_pTraverser->OnColorSpace(p);
    CContentParser::SetFillColorSpace(szName);
}

void CContentTraverser::SetStrokeColor(const DOC::CColorValue& color, const char* szPattern) {
    m_pTraverser->OnCheckpoint();
    // The pattern name is null when a plain colour is set, and then there is nothing to look up.
    if (szPattern != nullptr) {
        CObjectPtr p = Lookup("Pattern", szPattern);
        if (IsPresent(p))
            m_pTraverser->OnPattern(p);
    }
    CContentParser::SetStrokeColor(color, szPattern);
}

void CContentTraverser::SetFillColor(const DOC::CColorValue& color, const char* szPattern) {
    m_pTraverser->OnCheckpoint();
    if (szPattern != nullptr) {
        CObjectPtr p = Lookup("Pattern", szPattern);
        if (IsPresent(p))
            m_pTraverser->OnPattern(p);
    }
    CContentParser::SetFillColor(color, szPattern);
}

void CContentTraverser::PaintShading(const char* szName) {
    m_pTraverser->OnCheckpoint();
    CObjectPtr p = Lookup("Shading", szName);
    if (IsPresent(p))
        m_pTraverser->OnShading(p);
    CContentParser::PaintShading(szName);
}

void CContentTraverser::PaintXObject(const char* szName) {
    m_pTraverser->OnCheckpoint();
    // For a form the hook runs a whole nested parse before this method goes on; for an image it
    // visits masks and colour space.
    CObjectPtr p = Lookup("XObject", szName);
    if (IsPresent(p))
        m_pTraverser->OnXObject(p);
    CContentParser::PaintXObject(szName);
}

void CContentTraverser::PaintForm(const char*) {
    // The form's content was walked by the traverser's form hook.
}

void CContentTraverser::SetFont(const char* szName, double dSize) {
    m_pTraverser->OnCheckpoint();
    CObjectPtr p = Lookup("Font", szName);
    if (IsPresent(p))
        m_pTraverser->OnFont(p);
    CContentParser::SetFont(szName, dSize);
}

// Document traverser -------------------------------------------------------------------------

CDocTraverser::CDocTraverser(CDocument* pDocument)
    : BSE::CBasicErrorContext(pDocument != nullptr ? pDocument->GetFile() : nullptr), m_pDocument(pDocument) {}

CDocTraverser::~CDocTraverser() = default;

// Takes up to three name and value pairs. A null name leaves its pair out, while a null value is
// added as empty text. The new error is handed to ReportError and not deleted here.
void CDocTraverser::ReportIssue(uint32_t nCode, const char* szName1, const char* szValue1, const char* szName2,
                                const char* szValue2, const char* szName3, const char* szValue3) {
    auto* pError = new BSE::CError(nCode);
    if (szName1 != nullptr)
        pError->Add(szName1, szValue1 != nullptr ? szValue1 : "");
    if (szName2 != nullptr)
        pError->Add(szName2, szValue2 != nullptr ? szValue2 : "");
    if (szName3 != nullptr)
        pError->Add(szName3, szValue3 != nullptr ? szValue3 : "");
    BSE::ReportError(this, pError);
}

void CDocTraverser::OnAddContextInfo(BSE::IError* pError) {
    auto* p = dynamic_cast<BSE::CContextError*>(pError);
    // Zero means that no page has been reached, and then no number is added. OnPageTreeNode raises
    // the number before it calls OnPage, so issues found in a page carry that page's own number.
    if (p != nullptr && m_iPageNo != 0)
        p->Add("Page No.", m_iPageNo);
}

// Goes through encryption, catalog and document information in this order. A false from a hook
// ends the walk with false but without an error of its own, so a hook that wants a message must
// report it itself.
bool CDocTraverser::Traverse() {
    if (m_pDocument == nullptr || m_pDocument->GetFile() == nullptr)
        return false;
    // Error codes may be thrown as int or as uint32_t, and a handler matches the exact type, so
    // both are needed. Either one becomes a reported error and a false result; other exceptions
    // pass through.
    try {
        CFileImpl* pFile = m_pDocument->GetFile();
        CObjectPtr pTrailer = pFile->GetTrailer();
        CObjectPtr pEncrypt = pTrailer["Encrypt"];
        if (IsPresent(pEncrypt) && !OnEncrypt(pEncrypt))
            return false;
        if (!OnCatalog(pTrailer["Root"]))
            return false;
        CObjectPtr pInfo = pTrailer["Info"];
        if (IsPresent(pInfo) && !OnInfo(pInfo))
            return false;
        return true;
    } catch (int nCode) {
        BSE::ReportError(this, new CError(static_cast<uint32_t>(nCode)));
    } catch (uint32_t nCode) {
        BSE::ReportError(this, new CError(nCode));
    }
    return false;
}

// The caller owns the parser; both callers here put it into a unique_ptr at once.
CContentParser* CDocTraverser::CreateContentParser(IByteStream* pStream, const BSE::CRect& box, int nRotation) {
    return new CContentTraverser(this, pStream, box, nRotation);
}

bool CDocTraverser::ParseContent(IByteStream* pData, const BSE::CRect& box, int nRotation, CObject* pResources) {
    std::unique_ptr<CContentParser> pParser(CreateContentParser(pData, box, nRotation));
    // Nested content gets a context of its own, so the page's context keeps its resources and
    // state while a form or pattern is parsed.
    CParserContext context(m_pDocument, pResources);
    return pParser->Parse(&context, false);
}

bool CDocTraverser::OnCatalog(const CObjectPtr& pCatalog) {
    if (pCatalog.IsNull() || !pCatalog->IsDictionary())
        return true;
    CObjectPtr p;
    // Output intents are visited ahead of the pages, so whatever their hook gathers is ready when
    // page content is walked. Absent entries are skipped, and the first hook that returns false
    // ends the catalog.
    if (IsPresent(p = pCatalog["OutputIntents"]) && !OnOutputIntents(p))
        return false;
    if (IsPresent(p = pCatalog["Pages"])) {
        // The braces limit the guard to the page tree; it is gone before labels, names and
        // outlines are visited.
        BSE::CDynamicContextGuard guard(this);
        int nPages = 0;
        if (!OnPageTreeNode(p, CObjectPtr(), nPages))
            return false;
    }
    if (IsPresent(p = pCatalog["PageLabels"]) && !OnPageLabels(p))
        return false;
    if (IsPresent(p = pCatalog["Names"]) && !OnNames(p))
        return false;
    if (IsPresent(p = pCatalog["Dests"]) && !OnDests(p))
        return false;
    if (IsPresent(p = pCatalog["ViewerPreferences"]) && !OnViewerPreferences(p))
        return false;
    if (IsPresent(p = pCatalog["Outlines"]) && !OnOutlines(p))
        return false;
    if (IsPresent(p = pCatalog["Threads"]) && !OnThreads(p))
        return false;
    if (IsPresent(p = pCatalog["OpenAction"]) && !OnOpenAction(p))
        return false;
    if (IsPresent(p = pCatalog["AA"]) && !OnAdditionalActions(p))
        return false;
    if (IsPresent(p = pCatalog["URI"]) && !OnAction(p))
        return false;
    if (IsPresent(p = pCatalog["AcroForm"]) && !OnAcroForm(p))
        return false;
    if (IsPresent(p = pCatalog["StructTreeRoot"]) && !OnStructTreeRoot(p))
        return false;
    if (IsPresent(p = pCatalog["MarkInfo"]) && !OnMarkInfo(p))
        return false;
    if (IsPresent(p = pCatalog["SpiderInfo"]) && !OnSpiderInfo(p))
        return false;
    return true;
}

// A node with a Kids array is an inner node, and whatever else turns up counts as a page. nPages
// returns the pages walked below: a root holding one page and a node with two pages gives 3, and
// the pages are numbered 1, 2 and 3. A node that is skipped adds 0.
bool CDocTraverser::OnPageTreeNode(const CObjectPtr& pNode, const CObjectPtr& pParent, int& nPages) {
    OnCheckpoint();
    nPages = 0;
    CObjectPtr pKids = pNode["Kids"];
    if (!pKids.IsNull() && pKids->IsArray()) {
        // The default ends cycles and over-deep trees instead of recursing without end.
        CLockGuard lock(pNode.Get());
        if (!lock.IsEntered() || m_iTreeDepth >= kMaxWalkDepth)
            return true;
        // A node listed again (a shared subtree) is walked once.
        if (m_iTreeDepth == 0)
            m_treeNodesWalked.clear();
        // The lock ends cycles, while this set catches a subtree listed in two places. Page leaves
        // are not recorded, so a page listed twice is walked and numbered twice. The outline walk
        // uses the same set, hence the clearing at depth 0.
        const int nNode = ObjectNumberOf(pNode.Get());
        if (nNode != 0 && !m_treeNodesWalked.insert(nNode).second)
            return true;
        ++m_iTreeDepth;
        bool bResult = true;
        const int nKids = pKids->GetSize();
        for (int i = 0; i < nKids && bResult; ++i) {
            int n = 0;
            bResult = OnPageTreeNode(pKids[i], pNode, n);
            nPages += n;
        }
        --m_iTreeDepth;
        return bResult;
    }
    // Raised before OnPage so that issues found there already carry the new number.
    ++m_iPageNo;
    nPages = 1;
    return OnPage(pNode, pParent);
}

bool CDocTraverser::OnPage(const CObjectPtr& pPage, const CObjectPtr&) {
    OnCheckpoint();
    // Forgotten for each page, so a form used on two pages is walked on both, but just once on
    // either.
    m_walkedContent.clear();
    CObjectPtr pResources = GetInheritedEntry(pPage.Get(), "Resources");
    std::unique_ptr<CParserContext> pContext(new CParserContext(m_pDocument, pResources));
    // The member only borrows the context, which pContext owns.
    m_pPageContext = pContext.get();
    // Declared after pContext and therefore destroyed before it: the borrowed pointer is reset on
    // each way out, early returns included, before the context is freed.
    struct SClear {
        CParserContext*& m_p;
        ~SClear() { m_p = nullptr; }
    } clear{m_pPageContext};
    CObjectPtr pContents = pPage["Contents"];
    if (IsPresent(pContents)) {
        BSE::CObjectPtr<IByteStream> pStream;
        // The parts of Contents are joined into one stream, since operators and graphics state
        // carry on from one part to the next.
        if (!OnContents(pContents, pStream))
            return false;
        const BSE::CRect box = BoxOf(GetInheritedEntry(pPage.Get(), "MediaBox"));
        CObjectPtr pRotate = GetInheritedEntry(pPage.Get(), "Rotate");
        const int nRotate = !pRotate.IsNull() && pRotate->IsInteger() ? static_cast<int>(pRotate->GetIntegerValue()) : 0;
        if (pStream && pStream->IsValid()) {
            std::unique_ptr<CContentParser> pParser(CreateContentParser(pStream.Get(), box, nRotate));
            // A false from the parser ends the page and, through the page tree, the whole walk.
            if (!pParser->Parse(m_pPageContext, false))
                return false;
        }
    }
    // From here on the hooks' results are dropped, so one bad annotation or entry does not cost
    // the remaining pages. The page context is still set, because OnAnnotation and OnForm need its
    // resources.
    CObjectPtr p = pPage["Annots"];
    if (!p.IsNull() && p->IsArray())
        for (int i = 0, n = p->GetSize(); i < n; ++i) {
            CObjectPtr pAnnot = p[i];
            if (IsPresent(pAnnot))
                OnAnnotation(pAnnot);
        }
    if (IsPresent(p = pPage["BoxColorInfo"]))
        OnBoxColorInfo(p);
    if (IsPresent(p = pPage["Group"]))
        OnTransparencyGroup(p);
    if (IsPresent(p = pPage["Thumb"]))
        OnImage(p);
    if (IsPresent(p = pPage["B"]))
        OnBeads(p);
    if (IsPresent(p = pPage["AA"]))
        OnAdditionalActions(p);
    if (IsPresent(p = pPage["SeparationInfo"]))
        OnSeparationInfo(p);
    return true;
}

// The defaults that follow accept their entry without looking inside. True means carry on, so a
// hook that is not replaced does not disturb the walk.
bool CDocTraverser::OnBoxColorInfo(const CObjectPtr&) { return true; }
bool CDocTraverser::OnBeads(const CObjectPtr&) { return true; }
bool CDocTraverser::OnSeparationInfo(const CObjectPtr&) { return true; }
bool CDocTraverser::OnResources(const CObjectPtr&) { return true; }
bool CDocTraverser::OnPageLabels(const CObjectPtr&) { return true; }
bool CDocTraverser::OnNames(const CObjectPtr&) { return true; }
bool CDocTraverser::OnDests(const CObjectPtr&) { return true; }
bool CDocTraverser::OnViewerPreferences(const CObjectPtr&) { return true; }
bool CDocTraverser::OnThreads(const CObjectPtr&) { return true; }
bool CDocTraverser::OnAcroForm(const CObjectPtr&) { return true; }
bool CDocTraverser::OnStructTreeRoot(const CObjectPtr&) { return true; }
bool CDocTraverser::OnMarkInfo(const CObjectPtr&) { return true; }
bool CDocTraverser::OnSpiderInfo(const CObjectPtr&) { return true; }
bool CDocTraverser::OnOutputIntent(const CObjectPtr&) { return true; }
bool CDocTraverser::OnFontFile(const CObjectPtr&) { return true; }
bool CDocTraverser::OnFontFile2(const CObjectPtr&) { return true; }
bool CDocTraverser::OnFontFile3(const CObjectPtr&) { return true; }
bool CDocTraverser::OnColorSpace(const CObjectPtr&) { return true; }
bool CDocTraverser::OnFunction(const CObjectPtr&) { return true; }
bool CDocTraverser::OnExtGState(const CObjectPtr&) { return true; }
bool CDocTraverser::OnTransparencyGroup(const CObjectPtr&) { return true; }
bool CDocTraverser::OnInfo(const CObjectPtr&) { return true; }
bool CDocTraverser::OnEncrypt(const CObjectPtr&) { return true; }
bool CDocTraverser::OnMetadata(const CObjectPtr&) { return true; }
bool CDocTraverser::OnEncoding(const CObjectPtr&, int) { return true; }
// Unlike the defaults above, a null name is refused.
bool CDocTraverser::OnRenderingIntent(const char* szIntent) { return szIntent != nullptr; }
// Goes through OnMetadata, so replacing that one hook covers document metadata too.
bool CDocTraverser::OnDocumentMetadata(const CObjectPtr& p) { return OnMetadata(p); }

// Visits masks, colour space and alternates in turn and takes no lock itself; chains of masks are
// ended by the lock in OnMask.
bool CDocTraverser::OnImage(const CObjectPtr& pImage) {
    OnCheckpoint();
    CObjectPtr p;
    // Mask may also be an array of colour ranges instead of a stream; OnMask accepts that without
    // a visit.
    if (IsPresent(p = pImage["Mask"]) && !OnMask(p))
        return false;
    if (IsPresent(p = pImage["SMask"]) && !OnMask(p))
        return false;
    if (IsPresent(p = pImage["ColorSpace"]) && !OnColorSpace(p))
        return false;
    p = pImage["Alternates"];
    if (!p.IsNull() && p->IsArray())
        for (int i = 0, n = p->GetSize(); i < n; ++i)
            if (!OnAlternateImage(p[i]))
                return false;
    return true;
}

// An entry without an Image is accepted, as there is nothing to walk.
bool CDocTraverser::OnAlternateImage(const CObjectPtr& pEntry) {
    CObjectPtr p = pEntry["Image"];
    return p.IsNull() || OnImage(p);
}

bool CDocTraverser::OnMask(const CObjectPtr& pMask) {
    if (!pMask.IsNull() && pMask->IsStream()) {
        // A mask that names itself (directly or through its own mask) is walked once.
        CLockGuard lock(pMask.Get());
        if (!lock.IsEntered())
            return true;
        return OnImage(pMask);
    }
    return true;
}

bool CDocTraverser::OnAdditionalActions(const CObjectPtr& pAA) {
    // Absent keys are skipped, so one list can serve pages and the catalog alike.
    static const char* const kKeys[] = {"E", "X", "D", "U", "Fo", "Bl", "O", "C",
                                        "K", "F", "V", "DC", "WS", "DS", "WP", "DP"};
    if (pAA.IsNull() || !pAA->IsDictionary())
        return true;
    for (const char* szKey : kKeys) {
        CObjectPtr p = pAA[szKey];
        if (IsPresent(p) && !OnAction(p))
            return false;
    }
    return true;
}

bool CDocTraverser::OnContents(const CObjectPtr& pContents, BSE::CObjectPtr<IByteStream>& pStream) {
    if (!pContents.IsNull() && pContents->IsArray()) {
        // The blank separates the parts, so that "RG" at the end of one and "5 w" at the start of
        // the next do not run together as "RG5 w".
        BSE::CObjectPtr<BSE::CCompoundStream> pCompound(new BSE::CCompoundStream(" "));
        // A damaged stream of the array gives what it can; the streams after it are read all the same.
        pCompound->SetPassOverFailedParts(true);
        // Set before the lock is tested, so a refused array yields an empty stream and not a null
        // one.
        pStream = pCompound.Get();
        // An array inside itself, or nested too deep, adds nothing.
        CLockGuard lock(pContents.Get());
        if (!lock.IsEntered() || m_iContentDepth >= kMaxContentsDepth)
            return true;
        ++m_iContentDepth;
        bool bResult = true;
        for (int i = 0, n = pContents->GetSize(); i < n && bResult; ++i) {
            BSE::CObjectPtr<IByteStream> pPart;
            bResult = OnContents(pContents[i], pPart);
            // A part that is missing or invalid is left out, and the parts after it are still
            // joined.
            if (bResult && pPart && pPart->IsValid())
                pCompound->SetStream(pPart.Get(), -1);
        }
        --m_iContentDepth;
        return bResult;
    }
    return OnContentStream(pContents, pStream);
}

// Leaves pStream untouched when the entry is not a stream; the callers test for null before they
// use it.
bool CDocTraverser::OnContentStream(const CObjectPtr& pContent, BSE::CObjectPtr<IByteStream>& pStream) {
    OnCheckpoint();
    if (!pContent.IsNull() && pContent->IsStream())
        pStream = GetDecodedStream(pContent.Get());
    return true;
}

bool CDocTraverser::OnAnnotation(const CObjectPtr& pAnnot) {
    OnCheckpoint();
    if (pAnnot.IsNull() || !pAnnot->IsDictionary())
        return true;
    CObjectPtr pDest = pAnnot["Dest"];
    CObjectPtr pA = pAnnot["A"];
    // The two keys exclude each other. After the report both are still followed, so errors inside
    // either one are found as well.
    if (IsPresent(pDest) && IsPresent(pA))
        ReportIssue(MSG::kKeyIsInconsistentWithTheKey, "key1", "Dest", "key2", "A");
    if (IsPresent(pDest))
        OnDestination(pDest);
    if (IsPresent(pA))
        OnAction(pA);
    CObjectPtr pAP = pAnnot["AP"];
    // The stream test is needed in addition because a stream can also answer as a dictionary.
    if (pAP.IsNull() || !pAP->IsDictionary() || pAP->IsStream())
        return true;
    // Kept for the restore at the end: the context belongs to the page and is used again by the
    // annotations that follow.
    CObjectPtr pSaved = m_pPageContext != nullptr ? CObjectPtr(m_pPageContext->m_resources) : CObjectPtr();
    // Field appearances often leave out their own Resources and count on the form's default ones.
    // OnForm falls back on the page context, so placing DR there makes font names in such
    // appearances resolve.
    if (m_pPageContext != nullptr && IsName(pAnnot["Subtype"], "Widget")) {
        CObjectPtr pCatalog = m_pDocument != nullptr ? m_pDocument->GetCatalog() : CObjectPtr();
        m_pPageContext->m_resources.SetObject(pCatalog["AcroForm"]["DR"]);
    }
    bool bReported = false;
    for (int pos = pAP->GetBegin(); pos != pAP->GetEnd(); pos = pAP->GetNext(pos)) {
        CObjectPtr pValue = pAP->GetValue(pos);
        if (pValue.IsNull())
            continue;
        // An appearance entry is either one stream or a dictionary of streams keyed by state, such
        // as On and Off.
        if (pValue->IsStream()) {
            OnXObject(pValue);
            continue;
        }
        if (!pValue->IsDictionary())
            continue;
        // AS picks the state and is needed once there are states to pick from. The flag limits
        // this to one report, even if both N and D hold states.
        if (!bReported && pAnnot["AS"].IsNull()) {
            bReported = true;
            ReportIssue(MSG::kKeyIsRequiredButMissing_80410604, "key", "AS");
        }
        // The states are all visited, not just the one AS selects, since a viewer may show the
        // others later.
        for (int k = pValue->GetBegin(); k != pValue->GetEnd(); k = pValue->GetNext(k)) {
            CObjectPtr pState = pValue->GetValue(k);
            if (!pState.IsNull() && pState->IsStream())
                OnXObject(pState);
        }
    }
    // Must be reached after the swap above, or later annotations and forms without resources would
    // resolve names in the wrong dictionary.
    if (m_pPageContext != nullptr)
        m_pPageContext->m_resources.SetObject(pSaved);
    return true;
}

bool CDocTraverser::OnAction(const CObjectPtr& pAction) {
    OnCheckpoint();
    return WalkActionChain(pAction, 0);
}

// Follows Next depth first. The count covers the actions of all branches together, while
// m_actionsOnPath holds just those between the start and the current action. An action shared by
// two branches is therefore visited in both, but a loop back to an earlier one ends.
bool CDocTraverser::WalkActionChain(const CObjectPtr& pAction, int nDepth) {
    if (pAction.IsNull() || !pAction->IsDictionary())
        return true;
    // The Next chain ends at an action met before on it, or after kMaxActionChain actions.
    const int nObj = ObjectNumberOf(pAction.Get());
    if (nDepth == 0)
        m_nActionsInChain = 0;
    if (++m_nActionsInChain > kMaxActionChain || (nObj != 0 && !m_actionsOnPath.insert(nObj).second))
        return true;
    // Takes the action off the path on each return. It is created after a successful insert, so
    // meeting a repeated action cannot remove the entry its earlier visit still needs.
    struct SLeave {
        std::unordered_set<int>& m_set;
        int m_n;
        ~SLeave() {
            if (m_n != 0)
                m_set.erase(m_n);
        }
    } leave{m_actionsOnPath, nObj};
    CObjectPtr pS = pAction["S"];
    if ((IsName(pS, "GoTo") || IsName(pS, "GoToR"))) {
        // D may also be a name or string for a named destination, which OnDestination accepts
        // unexamined.
        CObjectPtr pD = pAction["D"];
        if (IsPresent(pD) && !OnDestination(pD))
            return false;
    }
    CObjectPtr pNext = pAction["Next"];
    if (pNext.IsNull())
        return true;
    // Next is one action or an array of them. The array is locked too, as it may be an indirect
    // object reached again from one of its own actions.
    if (pNext->IsArray()) {
        CLockGuard lock(pNext.Get());
        if (!lock.IsEntered())
            return true;
        for (int i = 0, n = pNext->GetSize(); i < n; ++i)
            if (!(nDepth + 1 < kMaxWalkDepth ? WalkActionChain(pNext[i], nDepth + 1) : true))
                return false;
        return true;
    }
    // At the depth limit the rest of the chain is dropped and counts as accepted, so a long chain
    // does not stop the document.
    return nDepth + 1 < kMaxWalkDepth ? WalkActionChain(pNext, nDepth + 1) : true;
}

bool CDocTraverser::OnOpenAction(const CObjectPtr& p) {
    if (p.IsNull())
        return true;
    // An array is a destination and a dictionary an action; other kinds are accepted unexamined.
    if (p->IsArray())
        return OnDestination(p);
    if (p->IsDictionary())
        return OnAction(p);
    return true;
}

// Checks an explicit destination such as [page /XYZ left top zoom]. Problems are reported, but the
// result is true on each path, so a bad destination does not end the walk.
bool CDocTraverser::OnDestination(const CObjectPtr& pDest) {
    if (pDest.IsNull() || !pDest->IsArray())
        return true;
    CObjectPtr pPage = pDest[0];
    // A wrong page entry is reported without returning, so the type and its operands are still
    // checked.
    if (pPage.IsNull() || !pPage->IsIndirect() || !IsName(pPage["Type"], "Page"))
        ReportIssue(MSG::kPageReferenceInADestinationIs);
    CObjectPtr pType = pDest[1];
    if (pType.IsNull() || !pType->IsName()) {
        ReportIssue(MSG::kTypeOfADestinationIsUnknown);
        return true;
    }
    const int nOperands = DestinationOperandCount(pType->GetName());
    if (nOperands < 0) {
        ReportIssue(MSG::kTypeOfADestinationIsUnknown);
        return true;
    }
    // The array holds the page, the type and exactly the operands of that type: XYZ needs 2 + 3 =
    // 5 entries, Fit needs 2.
    if (pDest->GetSize() != 2 + nOperands) {
        ReportIssue(MSG::kNumberOrTheTypeOfThe);
        return true;
    }
    for (int i = 2; i < 2 + nOperands; ++i) {
        CObjectPtr p = pDest[i];
        // A null operand is allowed, as it means keep the current value. The first wrong operand
        // ends the loop, so one report stands for the whole array.
        if (!p.IsNull() && !p->IsInteger() && !p->IsReal()) {
            ReportIssue(MSG::kNumberOrTheTypeOfThe);
            break;
        }
    }
    return true;
}

// Returns -1 for null and for names not in the table. Zero is a valid count, as for Fit, so
// callers must test for a negative result. The comparison is case-sensitive.
int DestinationOperandCount(const char* szType) {
    static const struct {
        const char* m_szName;
        int m_nOperands;
    } kTypes[] = {{"XYZ", 3}, {"Fit", 0}, {"FitH", 1}, {"FitV", 1}, {"FitR", 4}, {"FitB", 0}, {"FitBH", 1}, {"FitBV", 1}};
    for (const auto& t : kTypes)
        if (szType != nullptr && std::strcmp(szType, t.m_szName) == 0)
            return t.m_nOperands;
    return -1;
}

bool CDocTraverser::OnOutlines(const CObjectPtr& pOutlines) {
    if (pOutlines.IsNull() || !pOutlines->IsDictionary())
        return true;
    CLockGuard lock(pOutlines.Get());
    if (!lock.IsEntered())
        return true;
    // The page tree walk leaves its object numbers in this set, so it has to be emptied before
    // outline items are recorded.
    m_treeNodesWalked.clear();
    // Ends a Next chain that leads back to an earlier sibling. Direct items have no number and are
    // not recorded.
    std::unordered_set<int> seen;
    for (CObjectPtr pItem = pOutlines["First"]; !pItem.IsNull(); pItem = pItem["Next"]) {
        const int n = ObjectNumberOf(pItem.Get());
        if (n != 0 && !seen.insert(n).second)
            break;
        if (!OnOutlineItem(pItem, pOutlines))
            return false;
    }
    return true;
}

bool CDocTraverser::OnOutlineItem(const CObjectPtr& pItem, const CObjectPtr& pParent) {
    OnCheckpoint();
    if (pItem.IsNull() || !pItem->IsDictionary())
        return true;
    // An item met again on its own path (a cycle) or too deep is not walked again.
    CLockGuard lock(pItem.Get());
    if (!lock.IsEntered() || m_iTreeDepth >= kMaxWalkDepth)
        return true;
    // An item shared by two chains is walked once.
    const int nItem = ObjectNumberOf(pItem.Get());
    if (nItem != 0 && !m_treeNodesWalked.insert(nItem).second)
        return true;
    CObjectPtr pItemParent = pItem["Parent"];
    // Two missing entries are equal and one missing entry differs from a present one. Otherwise
    // either the pointers match, or, for an indirect object, its own comparison decides, since
    // pointers alone may not tell.
    auto same = [](const CObjectPtr& a, const CObjectPtr& b) {
        if (a.IsNull() || b.IsNull())
            return a.IsNull() && b.IsNull();
        return a.Get() == b.Get() || (a->IsIndirect() && *a.Get() == b.Get());
    };
    // Parent must name the item this one was reached from. If 5 0 R is stored but the walk came
    // from 7 0 R, both references go into the message and the walk goes on.
    if (!same(pItemParent, pParent))
        ReportIssue(MSG::kValueOfTheKeyIsButMustBe_80410607, "key", "Parent", "v1", ReferenceText(pItemParent.Get()).GetData(), "v2",
                    ReferenceText(pParent.Get()).GetData());
    CObjectPtr pDest = pItem["Dest"];
    CObjectPtr pA = pItem["A"];
    if (IsPresent(pDest) && IsPresent(pA))
        ReportIssue(MSG::kKeyIsInconsistentWithTheKey, "key1", "Dest", "key2", "A");
    if (IsPresent(pDest) && !OnDestination(pDest))
        return false;
    if (IsPresent(pA) && !OnAction(pA))
        return false;
    // Raised around the children alone; no return lies between here and the decrease, so the
    // counter stays balanced.
    ++m_iTreeDepth;
    // Starts out null, so the first child must have no Prev. After that each child's Prev must
    // name the sibling walked just before it.
    CObjectPtr pPrevious;
    std::unordered_set<int> seen;
    for (CObjectPtr pChild = pItem["First"]; !pChild.IsNull(); pChild = pChild["Next"]) {
        const int n = ObjectNumberOf(pChild.Get());
        if (n != 0 && !seen.insert(n).second)
            break;
        OnOutlineItem(pChild, pItem);
        CObjectPtr pPrev = pChild["Prev"];
        if (!same(pPrev, pPrevious))
            ReportIssue(MSG::kValueOfTheKeyIsButMustBe_80410607, "key", "Prev", "v1", ReferenceText(pPrev.Get()).GetData(), "v2",
                        ReferenceText(pPrevious.Get()).GetData());
        pPrevious = pChild;
    }
    --m_iTreeDepth;
    CObjectPtr pLast = pItem["Last"];
    // Last must name the final child walked. For an item without children both are null and
    // therefore agree.
    if (!same(pLast, pPrevious))
        ReportIssue(MSG::kValueOfTheKeyIsButMustBe_80410607, "key", "Last", "v1", ReferenceText(pLast.Get()).GetData(), "v2",
                    ReferenceText(pPrevious.Get()).GetData());
    return true;
}

bool CDocTraverser::OnOutputIntents(const CObjectPtr& p) {
    if (p.IsNull() || !p->IsArray())
        return true;
    for (int i = 0, n = p->GetSize(); i < n; ++i)
        if (!OnOutputIntent(p[i]))
            return false;
    return true;
}

// Settles the kind of font and sends it to the matching method: 0 for composite fonts, 1 for Type
// 1, 2 for TrueType and 3 for Type 3. Encoding is visited first and gets the same number.
bool CDocTraverser::OnFont(const CObjectPtr& pFont) {
    OnCheckpoint();
    if (pFont.IsNull() || !pFont->IsDictionary())
        return true;
    CObjectPtr pSubtype = pFont["Subtype"];
    int nKind;
    if (IsName(pSubtype, "Type1") || IsName(pSubtype, "MMType1"))
        nKind = 1;
    else if (IsName(pSubtype, "TrueType"))
        nKind = 2;
    else if (IsName(pSubtype, "Type3"))
        nKind = 3;
    else if (IsName(pSubtype, "Type0"))
        nKind = 0;
    else if (IsPresent(pFont["DescendantFonts"]))
        nKind = 0;
    else {
        // With no usable Subtype the embedded program decides. FontFile2 means TrueType unless
        // FontFile is present too, and a font without descriptor or known program is treated as
        // Type 1.
        CObjectPtr pFD = pFont["FontDescriptor"];
        nKind = pFD.IsNull() || IsPresent(pFD["FontFile"]) ? 1 : IsPresent(pFD["FontFile2"]) ? 2 : 1;
    }
    CObjectPtr pEncoding = pFont["Encoding"];
    if (IsPresent(pEncoding) && !OnEncoding(pEncoding, nKind))
        return false;
    switch (nKind) {
    case 2: return OnTrueTypeFont(pFont);
    case 3: return OnType3Font(pFont);
    case 1: return OnType1Font(pFont);
    default: return OnType0Font(pFont);
    }
}

bool CDocTraverser::OnType1Font(const CObjectPtr& pFont) {
    CObjectPtr p = pFont["FontDescriptor"];
    // A missing descriptor is accepted, which the standard 14 fonts make use of. The arguments
    // tell the descriptor hook that this is a simple font of kind 1.
    return p.IsNull() || OnFontDescriptor(p, false, 1);
}

bool CDocTraverser::OnTrueTypeFont(const CObjectPtr& pFont) {
    CObjectPtr p = pFont["FontDescriptor"];
    return p.IsNull() || OnFontDescriptor(p, false, 2);
}

bool CDocTraverser::OnType3Font(const CObjectPtr& pFont) {
    CObjectPtr p = pFont["FontDescriptor"];
    return p.IsNull() || OnFontDescriptor(p, false, 3);
}

bool CDocTraverser::OnType0Font(const CObjectPtr& pFont) {
    // A composite font has a single descendant, which holds the descriptor, so the first array
    // entry is enough.
    CObjectPtr pDescendant = pFont["DescendantFonts"][0];
    if (pDescendant.IsNull() || !pDescendant->IsDictionary())
        return true;
    CObjectPtr pSubtype = pDescendant["Subtype"];
    if (IsName(pSubtype, "CIDFontType0"))
        return OnCIDFontType0(pDescendant);
    if (IsName(pSubtype, "CIDFontType2"))
        return OnCIDFontType2(pDescendant);
    return true;
}

bool CDocTraverser::OnCIDFontType0(const CObjectPtr& pFont) {
    CObjectPtr p = pFont["FontDescriptor"];
    // True marks a CID font, and the number again tells the program kinds apart: 0 here and 2 for
    // the TrueType-based one.
    return p.IsNull() || OnFontDescriptor(p, true, 0);
}

bool CDocTraverser::OnCIDFontType2(const CObjectPtr& pFont) {
    CObjectPtr p = pFont["FontDescriptor"];
    return p.IsNull() || OnFontDescriptor(p, true, 2);
}

// Visits the first program found, in the order FontFile, FontFile2, FontFile3, and ignores the two
// flags, which are there for hooks that replace it.
bool CDocTraverser::OnFontDescriptor(const CObjectPtr& pDescriptor, bool, int) {
    CObjectPtr p;
    if (IsPresent(p = pDescriptor["FontFile"]))
        return OnFontFile(p);
    if (IsPresent(p = pDescriptor["FontFile2"]))
        return OnFontFile2(p);
    if (IsPresent(p = pDescriptor["FontFile3"]))
        return OnFontFile3(p);
    return true;
}

// Decides whether a form or pattern may be walked now. Depth is tested before the number is
// recorded, so an object refused for depth can still be walked on the same page from a shallower
// place. Direct objects pass whenever the depth allows. The caller must raise and lower
// m_iContentDepth itself.
bool CDocTraverser::EnterContentObject(CObject* pObject) {
    const int n = ObjectNumberOf(pObject);
    if (m_iContentDepth >= kMaxFormDepth)
        return false;
    return n == 0 || m_walkedContent.insert(n).second;
}

bool CDocTraverser::OnPattern(const CObjectPtr& pPattern) {
    OnCheckpoint();
    if (pPattern.IsNull() || !pPattern->IsDictionary())
        return true;
    CObjectPtr pType = pPattern["PatternType"];
    const int64_t nType = !pType.IsNull() && pType->IsInteger() ? pType->GetIntegerValue() : 0;
    // Type 1 is a tiling pattern with a content stream of its own and is parsed; type 2 is a
    // shading pattern and just refers to other objects. Other types are accepted unexamined.
    if (nType == 1) {
        CLockGuard lock(pPattern.Get());
        if (!lock.IsEntered() || !EnterContentObject(pPattern.Get()))
            return true;
        BSE::CObjectPtr<IByteStream> pData(GetDecodedStream(pPattern.Get()));
        if (pData && pData->IsValid()) {
            // Raised around the nested parse, so that EnterContentObject sees how deep the
            // patterns and forms inside are.
            ++m_iContentDepth;
            ParseContent(pData.Get(), BoxOf(pPattern["BBox"]), 0, pPattern["Resources"].Get());
            --m_iContentDepth;
        }
    } else if (nType == 2) {
        CObjectPtr p;
        if (IsPresent(p = pPattern["Shading"]) && !OnShading(p))
            return false;
        if (IsPresent(p = pPattern["ExtGState"]) && !OnExtGState(p))
            return false;
    }
    return true;
}

bool CDocTraverser::OnShading(const CObjectPtr& pShading) {
    CObjectPtr p;
    if (IsPresent(p = pShading["ColorSpace"]) && !OnColorSpace(p))
        return false;
    // Passed on as it stands, so the hook has to cope with a single function as well as an array
    // of them.
    if (IsPresent(p = pShading["Function"]))
        return OnFunction(p);
    return true;
}

bool CDocTraverser::OnXObject(const CObjectPtr& pXObject) {
    CObjectPtr pSubtype = pXObject["Subtype"];
    // Subtypes other than Form and Image are accepted without a visit.
    if (IsName(pSubtype, "Form"))
        return OnForm(pXObject);
    if (IsName(pSubtype, "Image"))
        return OnImage(pXObject);
    return true;
}

bool CDocTraverser::OnForm(const CObjectPtr& pForm) {
    OnCheckpoint();
    CObjectPtr pGroup = pForm["Group"];
    // Comes before the lock and the once-per-page test, so the group hook runs on each use of the
    // form, even when its content is not walked again.
    if (IsPresent(pGroup) && !OnTransparencyGroup(pGroup))
        return false;
    CLockGuard lock(pForm.Get());
    if (!lock.IsEntered() || !EnterContentObject(pForm.Get()))
        return true;
    BSE::CObjectPtr<IByteStream> pData(GetDecodedStream(pForm.Get()));
    if (!pData || !pData->IsValid())
        return true;
    CObjectPtr pResources = pForm["Resources"];
    // A form may omit Resources and then uses those of the page, or the AcroForm's DR while
    // OnAnnotation handles a widget.
    if (pResources.IsNull() && m_pPageContext != nullptr)
        pResources = m_pPageContext->m_resources;
    ++m_iContentDepth;
    // The parser's result is dropped, so damaged content in one form does not stop the page that
    // uses it.
    ParseContent(pData.Get(), BoxOf(pForm["BBox"]), 0, pResources.Get());
    --m_iContentDepth;
    return true;
}

} // namespace PDF
