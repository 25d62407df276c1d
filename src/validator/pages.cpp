// The page-tree, page and page-content checks.
#include <memory>

#include "base/messagecodes.h"
#include "colour/pdfcolorspace.h"
#include "pdf/content/contentextractor.h"
#include "pdf/document/document.h"
#include "pdf/document/page.h"
#include "pdf/objects/dictionary.h"
#include "pdf/objects/streamdata.h"
#include "pdf/objects/values.h"
#include "pdf/objects/utilities.h"
#include "streams/compoundstream.h"
#include "validator/annotservices.h"
#include "validator/contentvalidator.h"
#include "validator/validator.h"

namespace PDF {

namespace {

// Bits to be joined in one KeySpec row: several type bits allow alternatives, as in kStream |
// kArray for Contents, and the bits from kIndirect on add conditions to them.
constexpr uint32_t kInteger = 0x2, kReal = 0x4, kNumber = 0x8, kString = 0x10, kName = 0x20, kDict = 0x40,
                   kArray = 0x80, kArrayOfReal = 0x400, kStream = 0x4000, kIndirect = 0x10000,
                   kNotRecommended = 0x40000, kInheritable = 0x80000, kRequired = 0x100000;

// The root differs from the inner nodes below in Parent alone, which is not recommended here and
// required there.
const CValidator::KeySpec kRootKeys[] = {
    {"Type", kName | kRequired, 0, "Pages"},
    {"Kids", kArray | kRequired, 0, nullptr},
    {"Count", kInteger | kRequired, 0, nullptr},
    {"Parent", kDict | kIndirect | kNotRecommended, 0, nullptr},
};

const CValidator::KeySpec kNodeKeys[] = {
    {"Type", kName | kRequired, 0, "Pages"},
    {"Kids", kArray | kRequired, 0, nullptr},
    {"Count", kInteger | kRequired, 0, nullptr},
    {"Parent", kDict | kIndirect | kRequired, 0, nullptr},
};

// Resources, MediaBox, CropBox and Rotate are marked inheritable, and OnPage accordingly reads
// them through GetInheritedEntry and not from the page alone.
const CValidator::KeySpec kPageKeys[] = {
    {"Type", kName | kRequired, 0, "Page"},
    {"Parent", kDict | kRequired | kIndirect, 0, nullptr},
    {"LastModified", kString, 0x1300, nullptr},
    {"Resources", kDict | kRequired | kInheritable, 0, nullptr},
    {"MediaBox", kArrayOfReal | kRequired | kInheritable, 0, "4"},
    {"CropBox", kArrayOfReal | kInheritable, 0, "4"},
    {"BleedBox", kArrayOfReal, 0x1300, "4"},
    {"TrimBox", kArrayOfReal, 0x1300, "4"},
    {"ArtBox", kArrayOfReal, 0x1300, "4"},
    {"BoxColorInfo", kDict, 0x1400, nullptr},
    {"Contents", kStream | kArray, 0, nullptr},
    {"Rotate", kInteger | kInheritable, 0, nullptr},
    {"Group", kDict, 0x1400, nullptr},
    {"Thumb", kStream, 0, nullptr},
    {"B", kArray, 0x1100, nullptr},
    {"Dur", kNumber, 0x1100, nullptr},
    {"Trans", kDict, 0x1100, nullptr},
    {"Annots", kArray, 0, nullptr},
    {"AA", kDict, 0x1200, nullptr},
    {"Metadata", kStream, 0x1400, nullptr},
    {"PieceInfo", kDict, 0x1300, nullptr},
    {"StructParents", kInteger, 0x1300, nullptr},
    {"ID", kString, 0x1300, nullptr},
    {"PZ", kReal, 0x1300, nullptr},
    {"SeparationInfo", kDict, 0x1300, nullptr},
    {"Tabs", kName, 0x1500, nullptr},
    {"TemplateInstantiated", kName, 0x1500, nullptr},
    {"PresSteps", kDict, 0x1500, nullptr},
    {"UserUnit", kReal, 0x1600, nullptr},
    {"VP", kArray, 0x1600, nullptr},
};

const CValidator::KeySpec kContentStreamKeys[] = {
    {"Length", kInteger | kRequired, 0, nullptr},
    {"Filter", kName | kArray, 0, nullptr},
    {"DecodeParms", kDict | kArray, 0, nullptr},
    {"F", kString | kDict | kNotRecommended, 0, nullptr},
    {"FFilter", kName | kArray | kNotRecommended, 0, nullptr},
    {"FDecodeParms", kDict | kArray | kNotRecommended, 0, nullptr},
};

// The row count is deduced from the array, so a row added to a table needs no second change.
template <size_t N> CValidator::KeyTable Table(const CValidator::KeySpec (&rows)[N]) {
    return CValidator::KeyTable{rows, static_cast<int>(N)};
}

// A missing Count or one of another type reads as 0, so it is told as a wrong count once the node
// has pages; over an empty node it agrees with the sum.
int CountOf(const CObjectPtr& pNode) {
    CObjectPtr p = pNode["Count"];
    return !p.IsNull() && p->IsInteger() ? static_cast<int>(p->GetIntegerValue()) : 0;
}

// Two empty references are equal and one empty reference differs from any object. Otherwise the
// handles must name the same object; equal content is not enough.
bool SameObject(const CObjectPtr& a, const CObjectPtr& b) {
    if (a.IsNull() || b.IsNull())
        return a.IsNull() && b.IsNull();
    return a.Get() == b.Get() || (a->IsIndirect() && *a.Get() == b.Get());
}

} // namespace

// Starts the page walk and resets the page number and the record of walked nodes. A false result
// means that the walk was broken off; a document without pages is reported and still returns true.
bool CValidator::CheckPageTree(const CObjectPtr& pRoot) {
    OnCheckpoint();
    CStaticContextDescription desc(&m_pContextDesc, "pages");
    if (pRoot.IsNull() || !pRoot->IsDictionary())
        return true;
    CObjectScope scope(this, pRoot.Get());
    CheckKeys(Table(kRootKeys), pRoot.Get(), 0x2);
    m_iPageNo = 0;
    m_PageNodesWalked.clear();
    int nSum = 0;
    CObjectPtr pKids = pRoot["Kids"];
    if (!pKids.IsNull() && pKids->IsArray()) {
        // The root is on the path while its kids are walked. A walk that found pages unloads it,
        // whoever loaded it: loaded, its Kids would hold a handle of every page for the whole
        // run.
        const bool bLocked = pRoot->IsIndirect() && pRoot->Lock();
        // Its destructor covers both the early return of a broken walk and the normal end. The
        // unlock must come first, because a root that is still locked is not unloaded. m_bUnload
        // stays false when no page was found, and the root then gets its Count below.
        struct SUnlock {
            CObject* m_p;
            bool m_bLocked;
            bool m_bUnload = false;
            ~SUnlock() {
                if (m_bLocked)
                    m_p->Unlock();
                if (m_bUnload && m_p->IsIndirect() && !m_p->IsLocked())
                    m_p->Unload();
            }
        } unlock{pRoot.Get(), bLocked};
        for (int i = 0, n = pKids->GetSize(); i < n; ++i) {
            int nPages = 0;
            // A failure in one kid ends the whole walk, and the root's Count is not compared,
            // since the sum would be incomplete.
            if (!OnPageTreeNode(pKids[i], pRoot, nPages))
                return false;
            nSum += nPages;
        }
        if (CountOf(pRoot) != nSum)
            BSE::ReportError(this, NewIssue(MSG::kPageTreeNodeHasAMissingOrInvalidCount, 0x2));
        if (nSum != 0) {
            unlock.m_bUnload = true;
            return true;
        }
    } else if (pKids.IsNull() || IsName(pRoot["Type"], "Page")) {
        // A root without Kids is the document's one page, as the page tree reads it (and the
        // copy copies it): its annotations and content are those of that page.
        ++m_iPageNo;
        const bool bPage = OnPage(pRoot, CObjectPtr());
        ReleaseFontPrograms();
        return bPage;
    }
    // Reached when the Kids array led to no page, or when Kids is no array and the root is not of
    // type Page. Count becomes 0 in the loaded document, so code that reads the root after this
    // call sees the changed value.
    CObjectPtr pZero(new CIntegerObject(static_cast<int>(0)));
    pRoot->AddEntry("Count", pZero);
    BSE::ReportError(this, NewIssue(MSG::kDocumentContainsNoPages, 0x2));
    return true;
}

// Walks one entry of a Kids array and gives the number of pages below it in nPages, from which the
// caller checks its own Count. False passes up through all levels and stops the walk.
bool CValidator::OnPageTreeNode(const CObjectPtr& pNode, const CObjectPtr& pParent, int& nPages) {
    // Must be asked before anything touches the node: the first access may load it, and the walk
    // would then no longer know that it has to unload it.
    const bool bLoadedHere = IsUnloadedIndirect(pNode.Get());
    OnCheckpoint();
    CStaticContextDescription desc(&m_pContextDesc, "pages");
    nPages = 0;
    if (pNode.IsNull())
        return true;
    CObjectScope scope(this, pNode.Get());
    // This test has to precede the one for walked nodes. A node on the path is also marked as
    // walked, so a cycle would otherwise pass as a harmless repeat and return true.
    if (pNode->IsLocked() || m_iTreeDepth >= kMaxWalkDepth) {
        // On the path from the root already (a cycle), or deeper than any real tree.
        BSE::ReportError(this, NewIssue(MSG::kPageTreeNodeHasAMissingOrInvalidKids, 0x2));
        return false;
    }
    // A node or page listed again (under a second parent or twice in one Kids) was walked when
    // first met: the tree reaches it twice, which is told, and it is not walked again.
    if (pNode->IsIndirect() && pNode->GetObjNumber() >= -1) {
        // Index 0 stands for the number -1 (an object outside the file's table).
        const auto n = static_cast<size_t>(pNode->GetObjNumber() + 1);
        // Object 12 uses index 13, so the vector grows to 14 entries; the new ones start as not
        // walked.
        if (n >= m_PageNodesWalked.size())
            m_PageNodesWalked.resize(n + 1, false);
        // nPages is still 0 here, so a repeated page adds nothing: a Kids array that lists one
        // page twice sums to 1, and a Count of 2 is told as well.
        if (m_PageNodesWalked[n]) {
            BSE::ReportError(this, NewIssue(MSG::kPageTreeNodeHasAMissingOrInvalidKids, 0x2));
            return true;
        }
        m_PageNodesWalked[n] = true;
    }
    // The lock marks the node as on the path until this call returns, which is what the cycle test
    // above finds when a descendant lists the node again.
    const bool bLocked = pNode->IsIndirect() && pNode->Lock();
    struct SRelease {
        CObject* m_p;
        bool m_bLocked;
        bool m_bUnload;
        ~SRelease() {
            if (m_bLocked)
                m_p->Unlock();
            // Pages and nodes that the walk loaded are unloaded after their check, so memory
            // stays flat; one that someone else holds keeps its value.
            if (m_bUnload && m_p->IsIndirect() && !m_p->IsLocked())
                m_p->Unload();
        }
    } release{pNode.Get(), bLocked, bLoadedHere};
    if (!SameObject(pNode["Parent"], pParent))
        BSE::ReportError(this, NewIssue(MSG::kPageOrPageTreeNodeHas, 0x2));
    CObjectPtr pKids = pNode["Kids"];
    // The Kids array, not Type, makes an entry an inner node. One without it is taken as a page,
    // and the page key table in OnPage then expects its Type to be Page.
    if (!pKids.IsNull() && pKids->IsArray()) {
        CheckKeys(Table(kNodeKeys), pNode.Get(), 0x2);
        // Raised for the kids and lowered on both ways out, so that a sibling subtree starts from
        // the right depth.
        ++m_iTreeDepth;
        for (int i = 0, n = pKids->GetSize(); i < n; ++i) {
            int nKid = 0;
            if (!OnPageTreeNode(pKids[i], pNode, nKid)) {
                --m_iTreeDepth;
                return false;
            }
            nPages += nKid;
        }
        --m_iTreeDepth;
        // Count covers all pages below and not the direct kids: two pages beside a node with three
        // pages must give 5.
        if (CountOf(pNode) != nPages)
            BSE::ReportError(this, NewIssue(MSG::kPageTreeNodeHasAMissingOrInvalidCount, 0x2));
        return true;
    }
    // The entry counts as a page whatever OnPage finds. The page number must rise before the call,
    // as OnPage puts it in the context description of its issues.
    nPages = 1;
    ++m_iPageNo;
    const bool bPage = OnPage(pNode, pParent);
    // The result is kept in bPage so that fonts are released after a failed page too.
    ReleaseFontPrograms();
    ReleaseIdleFontObjects();
    return bPage;
}

// Checks one page: keys and boxes, then annotations, then content, and last the checks on the page
// as a whole. False comes from metadata, viewports or Contents that could not be handled, and it
// ends the walk of the whole tree. The parent is not used, since OnPageTreeNode has compared it
// already.
bool CValidator::OnPage(const CObjectPtr& pPage, const CObjectPtr&) {
    OnCheckpoint();
    if (pPage.IsNull() || !pPage->IsDictionary())
        return true;
    m_walkedContent.clear();
    CObjectScope scope(this, pPage.Get());
    CPageContextDescription desc(&m_pContextDesc, m_iPageNo);
    const bool bPDFA = m_Compliance.IsPDFA();
    CheckKeys(Table(kPageKeys), pPage.Get(), 0x2);
    for (const char* szBox : {"MediaBox", "CropBox", "BleedBox", "TrimBox", "ArtBox"})
        CheckPageBox(GetInheritedEntry(pPage.Get(), szBox).Get(), szBox);
    std::unique_ptr<CContentValidatorContext> pContext(
        new CContentValidatorContext(m_pDocument, GetInheritedEntry(pPage.Get(), "Resources").Get()));
    // The context was given resources that may come from a parent node, so whether the page has
    // its own must be noted separately.
    pContext->m_bOwnResources = !pPage["Resources"].IsNull();
    CParserContext* pSavedContext = m_pPageContext;
    m_pPageContext = pContext.get();
    // Declared after pContext and therefore destroyed before it: m_pPageContext is set back on
    // every return while the local context still exists, and never points to a freed one.
    struct SRestore {
        CParserContext*& m_p;
        CParserContext* m_pSaved;
        ~SRestore() { m_p = m_pSaved; }
    } restore{m_pPageContext, pSavedContext};
    // These describe a single page and must be reset before its annotations and content are
    // checked; a value left from the page before would count for this one.
    m_bTransparency = false;
    m_bBlankPage = true;
    m_bUnicodeText = false;
    // Without a custom-check profile nothing reads them as findings: they count as set.
    m_bScannedImage = m_bColored = !m_pProfile;
    if (m_pProfile)
        m_bScannedImage = false;
    CObjectPtr p;
    if (!(p = pPage["Thumb"]).IsNull()) {
        CObjectScope thumbScope(this, p.Get());
        CImageContextDescription thumb(&m_pContextDesc, p.Get(), 3);
        CheckImage(p, true, false, false);
    }
    if (!(p = pPage["SeparationInfo"]).IsNull() && !p["ColorSpace"].IsNull())
        OnColorSpace(p["ColorSpace"]);
    CObjectPtr pAnnots = pPage["Annots"];
    if (!pAnnots.IsNull() && pAnnots->IsArray()) {
        for (int i = 0, n = pAnnots->GetSize(); i < n; ++i) {
            CObjectPtr pAnnot = pAnnots[i];
            if (pAnnot.IsNull() || !pAnnot->IsDictionary())
                continue;
            // All annotations are analysed before MarkAnnotationsWithoutAppearance runs, because
            // that call may generate appearances and so change what the analysis would see.
            OnAnnotation(pAnnot);
        }
        if (m_bMarkErrorObjects)
            MarkAnnotationsWithoutAppearance(pPage, pAnnots);
    }
    if (!(p = pPage["AA"]).IsNull()) {
        // PDF/A forbids the key itself, but the actions in it are checked in either case.
        if (bPDFA)
            Issue(MSG::kDictionaryMustNotContainTheKey, 0x8000, "key", "AA");
        CheckAdditionalActions(p);
    }
    if (!(p = pPage["Metadata"]).IsNull()) {
        if (!OnMetadata(p))
            return false;
    }
    CObjectPtr pParentTreeEntry;
    CObjectPtr pStructParents = pPage["StructParents"];
    // Looked up before the content is parsed, since the content validator needs the entry to
    // relate the page's content to the structure tree. Without a usable tree the entry stays empty
    // and is not passed on.
    if (m_bStructTreeUsable && !pStructParents.IsNull() && pStructParents->IsInteger())
        pParentTreeEntry = LookupParentTree(static_cast<int>(pStructParents->GetIntegerValue()), pPage, true);
    CheckAssociatedFiles(pPage["AF"]);
    if (!(p = pPage["VP"]).IsNull() && !CheckViewports(p))
        return false;
    // Unlike the early returns above, a failure in Contents is remembered while the remaining
    // checks of the page still run.
    bool bResult = true;
    CObjectPtr pContents = pPage["Contents"];
    if (!pContents.IsNull()) {
        CContentContextDescription contentDesc(&m_pContextDesc);
        BSE::CObjectPtr<IByteStream> pStream;
        // Success does not promise a stream: OnContentStream returns true without one when the
        // object is no stream, hence the further tests of pStream.
        if (!OnContents(pContents, pStream))
            bResult = false;
        else if (pStream && pStream->IsValid()) {
            CObjectPtr pBox = GetInheritedEntry(pPage.Get(), "MediaBox");
            const BSE::CRect box = !pBox.IsNull() && pBox->IsArray() ? ReadRect(pBox) : BSE::CRect(0, 0, 0, 0);
            CObjectPtr pRotate = GetInheritedEntry(pPage.Get(), "Rotate");
            // Brings Rotate into 0 to 359: 450 gives 90, and -90 stays -90 after the remainder and
            // becomes 270 below. A missing Rotate or one that is no integer counts as 0.
            int nRotate = !pRotate.IsNull() && pRotate->IsInteger() ? static_cast<int>(pRotate->GetIntegerValue() % 360) : 0;
            if (nRotate < 0)
                nRotate += 360;
            std::unique_ptr<CContentParser> pParser(CreateContentParser(pStream.Get(), box, nRotate));
            auto* pContent = dynamic_cast<CContentValidator*>(pParser.get());
            if (pContent != nullptr)
                pContent->m_bPageContent = true;
            if (pContent != nullptr && !pParentTreeEntry.IsNull())
                pContent->SetParentTreeEntry(pParentTreeEntry, pPage, CObjectPtr(), CObjectPtr());
            // Content that could not be read to its end is reported where it stops; the run
            // goes on with the page's other parts and the next pages, so that the analysis
            // covers the whole document.
            pParser->Parse(m_pPageContext, false);
        }
    }
    // m_bUnicodeText is reset for the next page, so its result is gathered here for the whole
    // document.
    m_bAnyPageText = m_bAnyPageText || m_bUnicodeText;
    CheckCustomPage(pPage);
    if (!(p = pPage["Group"]).IsNull())
        OnTransparencyGroup(p);
    CheckPageBlendingSpace(pPage);
    if (bPDFA && m_Compliance.GetPart() >= 2 && !pPage["PresSteps"].IsNull())
        Issue(MSG::kDictionaryMustNotContainTheKey, 0x2, "key", "PresSteps");
    return bResult;
}

// Decides for each annotation whether it needs an appearance, has one generated where it is
// missing, and then validates what is there. An annotation for which none could be made is
// flagged.
void CValidator::MarkAnnotationsWithoutAppearance(const CObjectPtr& pPage, const CObjectPtr& pAnnots) {
    CObjectPtr pAcroForm = m_pDocument->GetCatalog()["AcroForm"];
    CObjectPtr pNeed = pAcroForm.IsNull() ? CObjectPtr() : pAcroForm["NeedAppearances"];
    // Only a boolean true counts. Text and choice fields then get a new appearance even if they
    // have one.
    const bool bNeedAppearances = !pNeed.IsNull() && pNeed->IsBoolean() && pNeed->GetBooleanValue();
    for (int i = 0, n = pAnnots->GetSize(); i < n; ++i) {
        CObjectPtr pAnnot = pAnnots[i];
        if (pAnnot.IsNull() || !pAnnot->IsDictionary())
            continue;
        CObjectPtr pSubtype = pAnnot["Subtype"];
        // Popups are never drawn on their own; links need no appearance.
        if (IsName(pSubtype, "Popup"))
            continue;
        if (IsName(pSubtype, "Link")) {
            CheckAnnotationAppearances(pAnnot, false);
            continue;
        }
        bool bVariableText = false;
        bool bButton = false;
        if (IsName(pSubtype, "Widget")) {
            // The field type may stand on a parent field, so the widget's own entries are not
            // enough.
            CObjectPtr pFT = GetInheritableFieldAttribute(pAnnot.Get(), "FT");
            bVariableText = IsName(pFT, "Tx") || IsName(pFT, "Ch");
            bButton = IsName(pFT, "Btn");
        }
        CObjectPtr pF = pAnnot["F"];
        const int64_t nFlags = !pF.IsNull() && pF->IsInteger() ? pF->GetIntegerValue() : 0;
        // The test below asks for both sides to be zero: a Rect 10 wide and 0 high, such as a
        // level line, still needs an appearance.
        const BSE::CRect rect = ReadRect(pAnnot["Rect"]);
        // Hidden, not viewed or without width and height: no appearance is needed, but one it
        // has is still validated.
        if ((nFlags & 0x22) || (rect.x1 == rect.x2 && rect.y1 == rect.y2)) {
            CheckAnnotationAppearances(pAnnot, bVariableText);
            continue;
        }
        // The normal appearance for the state first, then rollover, then down; a button shows
        // its normal appearance alone (a state that only its rollover or down appearance has is
        // made from its entries, as the copy makes it).
        CObjectPtr pAP = pAnnot["AP"];
        // Without AS a dictionary of states shows the state of the value, else its off state.
        CObjectPtr pState = pAnnot["AS"];
        // Only widgets have a field value, and it too may be inherited from a parent field.
        CObjectPtr pValue = IsName(pSubtype, "Widget") ? GetInheritableFieldAttribute(pAnnot.Get(), "V") : CObjectPtr();
        bool bHas = false;
        for (const char* szKind : {"N", "R", "D"}) {
            if (bButton && szKind[0] != 'N')
                break;
            CObjectPtr pAppearance = pAP.IsNull() ? CObjectPtr() : pAP[szKind];
            // A plain dictionary holds one appearance per state and must be narrowed to the state
            // shown; a stream is the appearance itself. If no state is found, the next kind is
            // tried.
            if (!pAppearance.IsNull() && !pAppearance->IsStream() && pAppearance->IsDictionary()) {
                const char* szState = ShownAppearanceState(
                    pAppearance.Get(), !pState.IsNull() && pState->IsName() ? pState->GetName() : nullptr,
                    !pValue.IsNull() && pValue->IsName() ? pValue->GetName() : nullptr);
                pAppearance = szState != nullptr ? pAppearance[szState] : CObjectPtr();
            }
            if (IsAppearanceForm(pAppearance.Get())) {
                bHas = true;
                break;
            }
        }
        if (!bHas || (bVariableText && bNeedAppearances)) {
            if (!GenerateAppearance(pAnnot.Get(), m_pDocument, pPage.Get())) {
                // The flag is kept by object number, which a direct annotation lacks; for that one
                // just a mark for the whole run can be set.
                if (pAnnot->IsIndirect())
                    SetObjectFlags(pAnnot->GetObjNumber(), 0x400000);
                else
                    m_bAppearanceUnfixable = true;
            }
            // A direct annotation lives in its container, which must be written again.
            if (!pAnnot->IsIndirect())
                (pAnnots->IsIndirect() ? pAnnots : pPage)->SetDirty(true);
        }
        // Comes after the generation, so that a new appearance is validated like one from the
        // file.
        CheckAnnotationAppearances(pAnnot, bVariableText);
    }
}

// Lends the page's context to the annotation: the variable text mark and the resources are changed
// for the check and put back at the end.
void CValidator::CheckAnnotationAppearances(const CObjectPtr& pAnnot, bool bVariableText) {
    CObjectPtr pAP = pAnnot["AP"];
    if (pAP.IsNull() || !pAP->IsDictionary() || pAP->IsStream())
        return;
    CObjectPtr pAppearance;
    // The first kind present is the one checked: an AP with N and D has just N validated.
    for (const char* szKind : {"N", "R", "D"})
        if (!(pAppearance = pAP[szKind]).IsNull())
            break;
    // An AP with none of the three names still has its first entry checked; an empty AP ends at
    // the test below.
    if (pAppearance.IsNull() && pAP->GetBegin() != pAP->GetEnd())
        pAppearance = pAP->GetValue(pAP->GetBegin());
    if (pAppearance.IsNull())
        return;
    CObjectScope scope(this, pAnnot.Get());
    CAnnotContextDescription desc(&m_pContextDesc, pAnnot.Get());
    auto* pContext = dynamic_cast<CContentValidatorContext*>(m_pPageContext);
    // The cast gives null for another kind of context, and the mark is then neither set nor
    // restored.
    const bool bSaved = pContext != nullptr && pContext->m_bVariableText;
    if (pContext != nullptr)
        pContext->m_bVariableText = bVariableText;
    // A widget's appearance without resources of its own reads the form's default resources
    // (where the analysis of the annotation reads them too).
    CObjectPtr pSavedResources = m_pPageContext != nullptr ? CObjectPtr(m_pPageContext->m_resources) : CObjectPtr();
    // The resources are put back by plain statements at the end, so a return added in between
    // would leave the form's resources in place for the page content, which OnPage parses later
    // with the same context.
    if (m_pPageContext != nullptr && IsName(pAnnot["Subtype"], "Widget"))
        m_pPageContext->m_resources.SetObject(m_pDocument->GetCatalog()["AcroForm"]["DR"]);
    // With a dictionary of states, each state that is a stream is checked, not just the one shown;
    // other entries are passed over.
    if (pAppearance->IsStream())
        CheckAppearanceStream(pAnnot, pAppearance);
    else if (pAppearance->IsDictionary())
        for (int k = pAppearance->GetBegin(); k != pAppearance->GetEnd(); k = pAppearance->GetNext(k)) {
            CObjectPtr pState = pAppearance->GetValue(k);
            if (!pState.IsNull() && pState->IsStream())
                CheckAppearanceStream(pAnnot, pState);
        }
    if (pContext != nullptr)
        pContext->m_bVariableText = bSaved;
    if (m_pPageContext != nullptr)
        m_pPageContext->m_resources.SetObject(pSavedResources);
}

bool CValidator::OnContents(const CObjectPtr& pContents, BSE::CObjectPtr<IByteStream>& pStream) {
    return CDocTraverser::OnContents(pContents, pStream);
}

// Checks the keys of one content stream and hands its decoded data back through pStream, from
// which OnPage builds the content parser.
bool CValidator::OnContentStream(const CObjectPtr& pContent, BSE::CObjectPtr<IByteStream>& pStream) {
    OnCheckpoint();
    if (pContent.IsNull() || !pContent->IsStream()) {
        // Returns true with pStream untouched, so a wrong type is told as an issue and does not
        // end the page walk.
        BSE::CError* p = NewIssue(MSG::kValueOfTheKeyMustBeOfType_80410603, 0x2, "key", "Contents");
        p->Add("type", "stream");
        BSE::ReportError(this, p);
        return true;
    }
    CObjectScope scope(this, pContent.Get());
    CheckKeys(Table(kContentStreamKeys), pContent.Get(), 0x2);
    pStream = GetDecodedStream(pContent.Get());
    return true;
}

} // namespace PDF
