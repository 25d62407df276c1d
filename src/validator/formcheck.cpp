// The form XObject and pattern checks, with nested content validation.
#include <memory>

#include "base/messagecodes.h"
#include "base/trace.h"
#include "pdf/document/document.h"
#include "pdf/objects/streamdata.h"
#include "pdf/objects/utilities.h"
#include "validator/contentchecks.h"
#include "validator/contentvalidator.h"

namespace PDF {

using namespace checkkinds;

namespace {

// The number and text columns are handed on to CheckKeys. Group, OPI and Ref are listed although
// OnForm looks at them again: the rows only declare their kinds, while the PDF/A rules on their
// presence are applied there.
const CValidator::KeySpec kFormKeys[] = {
    {"Type", kName, 0, "XObject"},
    {"Subtype", kName | kRequired, 0, "Form"},
    {"FormType", kInteger, 0, "1"},
    {"BBox", kArrayOfReal | kRequired, 0, "4"},
    {"Matrix", kArrayOfReal, 0, "6"},
    {"Resources", kDict, 0x1200, nullptr},
    {"Group", kDict, 0x1400, nullptr},
    {"Ref", kDict, 0x1400, nullptr},
    {"Metadata", kStream, 0x1400, nullptr},
    {"PieceInfo", kDict, 0x1300, nullptr},
    {"LastModified", kString, 0x1300, nullptr},
    {"StructParent", kInteger, 0x1300, nullptr},
    {"StructParents", kInteger, 0x1300, nullptr},
    {"OPI", kDict, 0x1200, nullptr},
    {"OC", kDict, 0x1500, nullptr},
    {"Name", kName, 0, nullptr},
};

// Resources is required here, unlike in the form table, and OnPattern has no fallback for it.
// Group is not listed because OnPattern reads it separately.
const CValidator::KeySpec kTilingPatternKeys[] = {
    {"Type", kName, 0, "Pattern"},
    {"PatternType", kInteger | kRequired, 0, nullptr},
    {"PaintType", kInteger | kRequired, 0, nullptr},
    {"TilingType", kInteger | kRequired, 0, nullptr},
    {"BBox", kArrayOfReal | kRequired, 0, "4"},
    {"XStep", kReal | kRequired, 0, nullptr},
    {"YStep", kReal | kRequired, 0, nullptr},
    {"Matrix", kArrayOfReal, 0, "6"},
    {"Resources", kDict | kRequired, 0x1200, nullptr},
};

// Shading takes both a dictionary and a stream because the mesh types of shading carry their data
// in a stream.
const CValidator::KeySpec kShadingPatternKeys[] = {
    {"Type", kName, 0, "Pattern"},
    {"PatternType", kInteger | kRequired, 0, nullptr},
    {"Shading", kDict | kStream | kRequired, 0, nullptr},
    {"Matrix", kArrayOfReal, 0, "6"},
    {"ExtGState", kDict, 0, nullptr},
};

// Forms and tiling patterns validated inside each other.
constexpr int kMaxNesting = 50;
// Nested form and pattern parses per page; beyond it the dictionaries are still checked but
// their content is not parsed again (content that draws a form or pattern many times over
// many levels would otherwise take exponential time).
constexpr long long kMaxNestedParsesPerPage = 20000;

// A missing box, one that is not an array or one with fewer than four elements becomes an empty
// rectangle, so the content parser gets a defined box in each case.
BSE::CRect BoxOf(const CObjectPtr& p) {
    return !p.IsNull() && p->IsArray() && p->GetSize() >= 4 ? ReadRect(p.Get()) : BSE::CRect(0, 0, 0, 0);
}

// Applies a Matrix entry to the state's CTM in place. An absent or short array leaves the CTM as
// it is, which equals the identity matrix that PDF takes as the default.
void ConcatMatrix(CGraphicsState& state, const CObjectPtr& pMatrix) {
    if (pMatrix.IsNull() || !pMatrix->IsArray() || pMatrix->GetSize() < 6)
        return;
    double m[6];
    for (int i = 0; i < 6; ++i) {
        CObjectPtr e = pMatrix[i];
        // An element that is not a number takes its value from the identity matrix. With a name at
        // index 3, the array 2 0 0 name 10 20 is read as 2 0 0 1 10 20.
        m[i] = IsNumber(e) ? e->GetRealValue() : (i == 0 || i == 3 ? 1 : 0);
    }
    // The CTM is both an operand and the destination, so MultiplyMatrix has to cope with the
    // overlap.
    MultiplyMatrix(m, state.m_aCTM, state.m_aCTM);
}

// Raises the nesting count for a scope; beyond the limit the analysis stops.
class CNestingScope {
public:
    // The count lives in the validator, so forms and tiling patterns add to the same depth. Fifty
    // levels may be open at once; the fifty-first throws.
    explicit CNestingScope(CValidator* v) : m_v(v) {
        if (++m_v->m_iFormDepth > kMaxNesting) {
            // A constructor that throws gets no destructor call, so the count is taken back by
            // hand. Otherwise it would stay one too high after the exception is caught.
            --m_v->m_iFormDepth;
            throw m_v->NewIssue(MSG::kAnalysisHasBeenStopped, 0x1);
        }
    }
    ~CNestingScope() { --m_v->m_iFormDepth; }
    CNestingScope(const CNestingScope&) = delete;
    CNestingScope& operator=(const CNestingScope&) = delete;

private:
    CValidator* m_v;
};

} // namespace

// Checks the dictionary first and its content second, so a form whose content is not parsed still
// has its entries checked. The result is true on each early exit; only the nested parse at the end
// can make it false.
bool CValidator::OnForm(const CObjectPtr& pForm) {
    OnCheckpoint();
    if (pForm.IsNull() || !pForm->IsDictionary())
        return true;
    CObjectScope scope(this, pForm.Get());
    CFormContextDescription desc(&m_pContextDesc);
    CheckKeys(MakeKeyTable(kFormKeys), pForm.Get(), 0x2);
    CObjectPtr pGroup = pForm["Group"];
    if (!pGroup.IsNull())
        OnTransparencyGroup(pGroup);
    if (m_Compliance.IsPDFA()) {
        if (!pForm["OPI"].IsNull())
            Issue(MSG::kDictionaryMustNotContainTheKey, 0x80, "key", "OPI");
        // PS and Subtype2 are alternatives in one chain, so a form that has both gets a single
        // issue, the one for PS.
        if (!pForm["PS"].IsNull())
            Issue(MSG::kDictionaryMustNotContainTheKey, 0x40, "key", "PS");
        else if (IsName(pForm["Subtype2"].Get(), "PS"))
            Issue(MSG::kDictionaryMustNotContainTheKey, 0x40, "key", "Subtype2 with PS");
        if (!pForm["Ref"].IsNull())
            Issue(MSG::kDictionaryMustNotContainTheKey, 0x80, "key", "Ref");
    }
    // Held until the method returns, so the depth covers the nested parse below and is given back
    // on each early return too.
    CNestingScope nesting(this);
    CObjectPtr pParentTreeEntry, pStructParent;
    // StructParents belongs to a form whose marked content is tagged piece by piece, StructParent
    // to a form tagged as a whole. If both are integers only StructParents is looked up, so at
    // most one of the two entries is filled.
    if (m_bStructTreeUsable) {
        CObjectPtr pParents = pForm["StructParents"];
        CObjectPtr pParent = pForm["StructParent"];
        if (!pParents.IsNull() && pParents->IsInteger())
            pParentTreeEntry = LookupParentTree(static_cast<int>(pParents->GetIntegerValue()), pForm, true);
        else if (!pParent.IsNull() && pParent->IsInteger())
            pStructParent = LookupParentTree(static_cast<int>(pParent->GetIntegerValue()), pForm, false);
    }
    // The budget starts anew at the first form or tiling pattern met on another page. OnPattern
    // does the same with the same two fields, so both draw on one count.
    if (m_iNestedParsesPage != m_iPageNo) {
        m_iNestedParsesPage = m_iPageNo;
        m_nNestedParses = 0;
    }
    // Counting comes before the comparison: the 20000th parse on a page still runs, and the next
    // one returns here without an issue.
    if (++m_nNestedParses > kMaxNestedParsesPerPage)
        return true;
    BSE::CObjectPtr<IByteStream> pData(GetDecodedStream(pForm.Get()));
    if (!pData || !pData->IsValid())
        return true;
    std::unique_ptr<CContentParser> pParser(CreateContentParser(pData.Get(), BoxOf(pForm["BBox"]), 0));
    // The structure entries can be handed over only to a parser that is a CContentValidator; with
    // another kind of parser they are dropped.
    if (auto* pContent = dynamic_cast<CContentValidator*>(pParser.get())) {
        if (!pParentTreeEntry.IsNull())
            pContent->SetParentTreeEntry(pParentTreeEntry, CurrentPage(), pForm, CObjectPtr());
        if (!pStructParent.IsNull())
            pContent->SetStructParent(pStructParent);
    }
    CObjectPtr pResources = pForm["Resources"];
    // Remembers whether the form had its own Resources before the page's are put in their place,
    // since the context is told the difference below.
    const bool bOwn = !pResources.IsNull();
    if (!bOwn && m_pPageContext != nullptr)
        pResources = m_pPageContext->m_resources;
    CContentValidatorContext context(m_pDocument, pResources.Get());
    context.m_bOwnResources = bOwn;
    // A name the form's resources lack is looked up in those of the content painting it.
    if (m_pPaintingResources != nullptr)
        context.m_resources.InheritFrom(*m_pPaintingResources);
    // The pointer applies to this form alone. It is cleared before parsing so that content nested
    // deeper does not pick up the resources of this form's painter.
    const CResources* pPainting = m_pPaintingResources;
    m_pPaintingResources = nullptr;
    // Puts the pointer back through a reference to the field when the method is left. This also
    // works when a deeper CNestingScope throws and the stack unwinds through here.
    struct SRestore {
        const CResources*& m_p;
        const CResources* m_pSaved;
        ~SRestore() { m_p = m_pSaved; }
    } restore{m_pPaintingResources, pPainting};
    if (auto* pCurrent = dynamic_cast<CContentValidatorContext*>(m_pPageContext))
        context.m_bVariableText = pCurrent->m_bVariableText;
    // The form's content starts from the state of the content painting it, with the form's Matrix
    // applied on top. Without such a state the context keeps its initial one and Matrix is not
    // used.
    if (m_pGraphicsState != nullptr) {
        context.m_state = *m_pGraphicsState;
        ConcatMatrix(context.m_state, pForm["Matrix"]);
    }
    return pParser->Parse(&context, false);
}

// PatternType decides the path: 1 parses the pattern's content much as OnForm does, 2 passes the
// shading and the graphics state on to their own checks, and another value is reported.
bool CValidator::OnPattern(const CObjectPtr& pPattern) {
    OnCheckpoint();
    if (pPattern.IsNull() || !pPattern->IsDictionary())
        return true;
    CObjectScope scope(this, pPattern.Get());
    const int64_t nType = IntegerOr(pPattern["PatternType"], 0);
    if (nType == 1) {
        CTilingPatternContextDescription desc(&m_pContextDesc);
        CheckKeys(MakeKeyTable(kTilingPatternKeys), pPattern.Get(), 0x2);
        CObjectPtr pGroup = pPattern["Group"];
        if (!pGroup.IsNull())
            OnTransparencyGroup(pGroup);
        // Tiling patterns count with the forms, so a pattern that paints itself (directly or
        // through forms) ends at the same limit.
        CNestingScope nesting(this);
        if (m_iNestedParsesPage != m_iPageNo) {
            m_iNestedParsesPage = m_iPageNo;
            m_nNestedParses = 0;
        }
        // The count is raised before the stream test, so a tiling pattern without a stream also
        // uses up one of the page's parses.
        if (++m_nNestedParses > kMaxNestedParsesPerPage || !pPattern->IsStream())
            return true;
        BSE::CObjectPtr<IByteStream> pData(GetDecodedStream(pPattern.Get()));
        if (!pData || !pData->IsValid())
            return true;
        std::unique_ptr<CContentParser> pParser(CreateContentParser(pData.Get(), BoxOf(pPattern["BBox"]), 0));
        CObjectPtr pResources = pPattern["Resources"];
        CContentValidatorContext context(m_pDocument, pResources.Get());
        context.m_bOwnResources = !pResources.IsNull();
        // The starting state comes from the page context, not from m_pGraphicsState as in OnForm.
        // Matrix is applied even when there is no page context.
        if (m_pPageContext != nullptr)
            context.m_state = m_pPageContext->m_state;
        ConcatMatrix(context.m_state, pPattern["Matrix"]);
        const bool bUncoloured = IntegerOr(pPattern["PaintType"], 0) == 2;
        // PaintType 2 is an uncoloured tiling pattern, which takes its colour from the content
        // that paints with it. The flag tells the nested parse so.
        if (bUncoloured)
            context.m_state.m_bUncolouredGlyph = true;
        // Parsing can change m_bColored. For an uncoloured pattern the earlier value is put back
        // afterwards, so its content has no say in it; for a coloured pattern the change is kept.
        const bool bSavedColored = m_bColored;
        pParser->Parse(&context, false);
        if (bUncoloured)
            m_bColored = bSavedColored;
        return true;
    }
    if (nType == 2) {
        CStaticContextDescription desc(&m_pContextDesc, "shading pattern");
        CheckKeys(MakeKeyTable(kShadingPatternKeys), pPattern.Get(), 0x2);
        CObjectPtr p = pPattern["Shading"];
        // A shading check that returns false ends the method at once, and ExtGState is then not
        // looked at.
        if (!p.IsNull() && !OnShading(p))
            return false;
        p = pPattern["ExtGState"];
        if (!p.IsNull() && !OnExtGState(p))
            return false;
        return true;
    }
    // A PatternType of 3 is reported with v1 as 3 and v2 as 1 or 2. The result is still true, so
    // the caller goes on.
    BSE::CError* p = NewIssue(MSG::kValueOfTheKeyIsButMustBe_80410607, 0x2, "key", "PatternType");
    p->Add("v1", std::to_string(nType).c_str());
    p->Add("v2", "1 or 2");
    BSE::ReportError(this, p);
    return true;
}

} // namespace PDF
