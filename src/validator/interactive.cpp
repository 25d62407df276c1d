// The checks of the interactive parts of a document: annotations (types, flags, appearances),
// actions, the interactive form with the custom signature checks, and explicit destinations.
#include <cstring>
#include <string>
#include <unordered_set>

#include "base/messagecodes.h"
#include "base/text.h"
#include "base/trace.h"
#include "signature/settings/signaturesettings.h"
#include "colour/colorspace.h"
#include "pdf/content/graphicsstate.h"
#include "pdf/document/btree.h"
#include "pdf/document/document.h"
#include "pdf/objects/utilities.h"
#include "validator/annotservices.h"
#include "validator/contentchecks.h"
#include "validator/contentvalidator.h"

namespace PDF {

using namespace checkkinds;

namespace {

// An extra bit joined to the kinds in a table's second column, used for P. It must not coincide
// with any of the checkkinds bits it is combined with.
constexpr uint32_t kIndirectKind = 0x10000;

// Only entries common to annotations are listed. Those of particular types, such as FS, IC and V,
// are read directly by OnAnnotation, so a key missing here is not necessarily unchecked.
const CValidator::KeySpec kAnnotKeys[] = {
    {"Type", kName, 0, "Annot"},
    {"Subtype", kName | kRequired, 0, nullptr},
    {"Contents", kString, 0, nullptr},
    {"P", kDict | kIndirectKind, 0, nullptr},
    {"Rect", kArrayOfReal | kRequired, 0, "4"},
    {"NM", kString, 0, nullptr},
    {"M", kString, 0, nullptr},
    {"F", kInteger, 0, nullptr},
    {"BS", kDict, 0, nullptr},
    {"Border", kArray, 0, nullptr},
    {"AP", kDict, 0, nullptr},
    {"AS", kName, 0, nullptr},
    {"C", kArrayOfReal, 0, nullptr},
    {"CA", kReal, 0, nullptr},
    {"T", kString, 0, nullptr},
    {"Popup", kDict, 0, nullptr},
    {"A", kDict, 0, nullptr},
    {"AA", kDict, 0, nullptr},
    {"StructParent", kInteger, 0, nullptr},
};

// Covers what all actions share. The entries that depend on the type (D, F, SD, N) are tested in
// OnAction once S is known.
const CValidator::KeySpec kActionKeys[] = {
    {"Type", kName, 0, "Action"},
    {"S", kName | kRequired, 0, nullptr},
    {"Next", kDict | kArray, 0, nullptr},
};

// XFA is accepted here by kind alone; that it is prohibited from part 2 on is decided in
// OnAcroForm.
const CValidator::KeySpec kAcroFormKeys[] = {
    {"Fields", kArray | kRequired, 0, nullptr},
    {"NeedAppearances", kBoolean, 0, nullptr},
    {"SigFlags", kInteger, 0, nullptr},
    {"CO", kArray, 0, nullptr},
    {"DR", kDict, 0, nullptr},
    {"DA", kString, 0, nullptr},
    {"Q", kInteger, 0, nullptr},
    {"XFA", kArray | kStream, 0, nullptr},
};

// The list has to end with nullptr, as its length is not passed. A null name is in no list, so
// callers may hand over the result of NameOf directly.
bool InList(const char* szName, const char* const* list) {
    for (; szName != nullptr && *list != nullptr; ++list)
        if (std::strcmp(szName, *list) == 0)
            return true;
    return false;
}

// A list of what is allowed, so an unknown type is refused. Polygon and FileAttachment are refused
// at part 1 and allowed from part 2; Movie is in neither list and is refused at each part.
bool AnnotationAllowed(const char* szSubtype, int nPart) {
    static const char* const kAll[] = {"Text",      "Link",      "FreeText", "Line",  "Square",    "Circle",
                                       "Highlight", "Underline", "Squiggly", "Stamp", "Ink",       "Popup",
                                       "Widget",    "StrikeOut", "PrinterMark", "TrapNet", nullptr};
    static const char* const kLater[] = {"Polygon", "PolyLine", "Caret", "Watermark", "Redact", "FileAttachment", nullptr};
    return InList(szSubtype, kAll) || (nPart >= 2 && InList(szSubtype, kLater));
}

// The reverse of AnnotationAllowed: this lists what is prohibited, so an unknown action type
// passes. The later list adds prohibitions: Trans passes at part 1 and is refused from part 2.
bool ActionProhibited(const char* szType, int nPart) {
    static const char* const kAll[] = {"SetState", "NOP",   "ImportData", "JavaScript", "Launch",
                                       "Movie",    "ResetForm", "Sound",  "Hide",       nullptr};
    static const char* const kLater[] = {"SetOCGState", "Rendition", "Trans", "GoTo3DView", nullptr};
    return InList(szType, kAll) || (nPart >= 2 && InList(szType, kLater));
}

// True only when the handler's threshold is 0. OnAnnotation uses it to give mere recommendations
// only to callers that want every message.
bool WantsAll(BSE::IErrorContext* pContext) {
    BSE::CErrorHandler* pHandler = BSE::GetErrorHandler(pContext);
    return pHandler != nullptr && pHandler->GetThreshold() == 0;
}

// With bBoth the rectangle needs width and height, otherwise one of them is enough. [10 10 50 10]
// has width 40 and height 0: it is empty for the test of visible signatures but not for the test
// whether an appearance is needed.
bool RectHasArea(const CObjectPtr& pRect, bool bBoth) {
    const BSE::CRect r = ReadRect(pRect.Get());
    const bool bWidth = r.x2 - r.x1 != 0, bHeight = r.y2 - r.y1 != 0;
    return bBoth ? bWidth && bHeight : bWidth || bHeight;
}

} // namespace

// Annotations ----------------------------------------------------------------------------------

bool CValidator::OnAnnotation(const CObjectPtr& pAnnot) {
    // The order is: keys, PDF/A rules, entries of particular types, action and destination,
    // appearances, then the profile. Problems are reported as issues and the method goes on, so
    // one annotation can give several; the result is true in each case.
    OnCheckpoint();
    if (pAnnot.IsNull() || !pAnnot->IsDictionary())
        return true;
    CObjectScope scope(this, pAnnot.Get());
    CAnnotContextDescription desc(&m_pContextDesc, pAnnot.Get());
    CheckKeys(MakeKeyTable(kAnnotKeys), pAnnot.Get(), 0x2);
    if (pAnnot->IsIndirect())
        SetObjectFlags(pAnnot->GetObjNumber(), 0x1000000);
    // Kept so that whatever the checks of a Highlight do to m_iVisualChange can be undone near the
    // end; for other types the change stands.
    const int nSavedVisualChange = m_iVisualChange;
    const bool bPDFA = m_Compliance.IsPDFA();
    const int nPart = m_Compliance.GetPart();
    const char* szSubtype = NameOf(pAnnot["Subtype"]);
    const std::string subtype = szSubtype != nullptr ? szSubtype : "";
    const bool bHighlight = subtype == "Highlight";
    const bool bWidget = subtype == "Widget";
    // A widget may be only one of several for a field, with FT on the parent, so the type is
    // looked up through the field's ancestors. For other annotations pFT stays null and the
    // comparisons with it are false.
    CObjectPtr pFT = bWidget ? GetInheritableFieldAttribute(pAnnot.Get(), "FT") : CObjectPtr();
    const bool bButton = bWidget && IsName(pFT.Get(), "Btn");

    if (bPDFA) {
        // A missing Subtype is left to the key table, which requires it. FileAttachment gets a
        // category of its own, and it arrives here only at part 1, since later parts allow it.
        if (szSubtype != nullptr && !AnnotationAllowed(szSubtype, nPart)) {
            const uint32_t nCategory = subtype == "FileAttachment"                  ? 0x80
                                       : subtype == "Movie" || subtype == "Sound" ? 0x1000
                                                                                  : 0x800;
            BSE::CError* p = NewIssue(MSG::kKeyHasAValueWhichIsProhibited_00418609, nCategory, "key", "Subtype");
            p->Add("val", szSubtype);
            BSE::ReportError(this, p);
        }
        if (nPart == 1) {
            CObjectPtr pCA = pAnnot["CA"];
            if (IsNumber(pCA) && pCA->GetRealValue() != 1.0) {
                UpdateUpgradeState(m_iVisualChange);
                BSE::CError* p = NewIssue(MSG::kValueOfTheKeyIsButMustBe_00418607, 0x400, "key", "CA");
                p->Add("v1", pCA->GetRealValue());
                p->Add("v2", "1.0");
                BSE::ReportError(this, p);
            }
            // C and IC are given without a colour space, so at part 1 they are accepted only when
            // the output intent's space is DeviceRGB. No output intent at all counts as a
            // mismatch.
            if (!pAnnot["C"].IsNull() || !pAnnot["IC"].IsNull()) {
                const char* szIntent = m_pOutputIntentColorSpace != nullptr ? m_pOutputIntentColorSpace->GetName() : nullptr;
                if (szIntent == nullptr || std::strcmp(szIntent, "DeviceRGB") != 0)
                    Issue(MSG::kDeviceSpecificColorSpaceWithoutAn, 0x8, "cs", "Annotation C or IC");
            }
        }
        CObjectPtr pF = pAnnot["F"];
        if (pF.IsNull() || !pF->IsInteger()) {
            if (!(subtype == "Popup" && nPart >= 2))
                Issue(MSG::kKeyIsRequiredButMissing_00418604, 0x2000, "key", "F");
        } else {
            // Print (0x4) must be set, and Invisible, Hidden and NoView (0x1, 0x2 and 0x20,
            // together 0x23) must be clear; from part 2 on ToggleNoView (0x100) must be clear too.
            // F = 4 passes, F = 6 reports Hidden, F = 0 reports the missing Print, and F = 260
            // passes at part 1 only.
            const int64_t f = pF->GetIntegerValue();
            const bool bToggle = nPart >= 2 && (f & 0x100);
            if (!(f & 0x4) || (f & 0x23) || bToggle) {
                // Each wrong bit gets an issue of its own, so F = 3 gives three: Invisible, Hidden
                // and not Print.
                auto flag = [&](const char* v1, const char* v2) {
                    BSE::CError* p = NewIssue(MSG::kValueOfTheKeyIsButMustBe_00418607, 0x2000, "key", "F");
                    p->Add("v1", v1);
                    p->Add("v2", v2);
                    BSE::ReportError(this, p);
                };
                if (f & 0x1)
                    flag("'Invisible'", "'Not Invisible'");
                if (f & 0x2)
                    flag("'Hidden'", "'Not Hidden'");
                if (!(f & 0x4))
                    flag("'Not Print'", "'Print'");
                if (f & 0x20)
                    flag("'NoView'", "'Not NoView'");
                if (bToggle)
                    flag("'ToggleNoView'", "'Not ToggleNoView'");
            }
        }
        if (m_Compliance.GetLevel() == 3 && pAnnot["Contents"].IsNull() && WantsAll(this))
            Issue(MSG::kKeyIsRecommended, 0x2, "key", "Contents");
    }
    CObjectPtr pStructParent = pAnnot["StructParent"];
    if (m_bStructTreeUsable && !pStructParent.IsNull() && pStructParent->IsInteger())
        LookupParentTree(static_cast<int>(pStructParent->GetIntegerValue()), pAnnot, false);
    if (bWidget) {
        if (bPDFA) {
            if (!pAnnot["A"].IsNull())
                Issue(MSG::kDictionaryMustNotContainTheKey, 0x8000, "key", "A");
            if (!pAnnot["AA"].IsNull())
                Issue(MSG::kDictionaryMustNotContainTheKey, 0x8000, "key", "AA");
        }
        // Runs outside PDF/A as well. At PDF/A the mere presence of AA was reported just before,
        // and its actions are still examined.
        CheckAdditionalActions(pAnnot["AA"]);
        CObjectPtr pV = pAnnot["V"];
        // Set only for a signature field that has a value dictionary; an empty signature field
        // leaves it alone.
        if (IsName(pFT.Get(), "Sig") && !pV.IsNull() && pV->IsDictionary())
            m_bSignaturePresent = true;
    } else if (subtype == "FileAttachment" && (bPDFA ? nPart >= 2 : m_Compliance.GetCode() >= 0x1300)) {
        CObjectPtr pFS = pAnnot["FS"];
        if (pFS.IsNull())
            Issue(MSG::kKeyIsRequiredButMissing_80410604, 0x2, "key", "FS");
        else
            CheckFileSpec(pFS, false, false);
    }
    CheckDestinationAndAction(pAnnot);

    // Appearances.
    int nAppearances = 0;
    // A stream is a dictionary too, hence the extra test that AP is not one. The same overlap is
    // why the entries below are tested for being a stream first.
    CObjectPtr pAP = pAnnot["AP"];
    if (!pAP.IsNull() && pAP->IsDictionary() && !pAP->IsStream()) {
        auto* pContext = dynamic_cast<CContentValidatorContext*>(m_pPageContext);
        // Saved before anything is changed, because for a widget the shared page context gets the
        // form's DR as resources, and a flag for text and choice fields, while its appearances are
        // checked.
        CObjectPtr pSavedResources = m_pPageContext != nullptr ? CObjectPtr(m_pPageContext->m_resources) : CObjectPtr();
        const bool bSavedVariable = pContext != nullptr && pContext->m_bVariableText;
        if (bWidget && m_pPageContext != nullptr) {
            CObjectPtr pCatalog = m_pDocument->GetCatalog();
            m_pPageContext->m_resources.SetObject(pCatalog["AcroForm"]["DR"]);
            if (pContext != nullptr)
                pContext->m_bVariableText = IsName(pFT.Get(), "Tx") || IsName(pFT.Get(), "Ch");
        }
        // Puts the page context back when this block is left, also if a check throws. Without it
        // the rest of the page would be validated with the form's resources.
        struct SRestore {
            CParserContext* m_p;
            CContentValidatorContext* m_pContext;
            CObjectPtr m_pResources;
            bool m_bVariable;
            ~SRestore() {
                if (m_p != nullptr)
                    m_p->m_resources.SetObject(m_pResources);
                if (m_pContext != nullptr)
                    m_pContext->m_bVariableText = m_bVariable;
            }
        } restore{m_pPageContext, pContext, pSavedResources, bSavedVariable};
        // Counts every appearance stream, even when its validation is left to another pass; the
        // test for a missing appearance after this block relies on the count.
        auto check = [&](const CObjectPtr& pStream) {
            ++nAppearances;
            // The converter's analysis validates the appearances in the page's appearance pass.
            if (m_bMarkErrorObjects)
                return;
            CheckAppearanceStream(pAnnot, pStream);
        };
        for (int pos = pAP->GetBegin(); pos != pAP->GetEnd(); pos = pAP->GetNext(pos)) {
            const char* szKey = pAP->GetKey(pos);
            const bool bNormal = szKey != nullptr && std::strcmp(szKey, "N") == 0;
            // At PDF/A entries other than N are reported and skipped without being counted. An AP
            // that holds only D therefore also runs into the test for a missing appearance.
            if (bPDFA && !bNormal) {
                Issue(MSG::kDictionaryMustNotContainTheKey, 0x4000, "key", szKey != nullptr ? szKey : "");
                continue;
            }
            CObjectPtr pValue = pAP->GetValue(pos);
            if (pValue.IsNull())
                continue;
            if (pValue->IsStream()) {
                // Buttons have one appearance per state, other annotations a single stream. The
                // wrong form is reported, but its streams are still checked and counted: a check
                // box with Yes and Off under N gives two.
                if (bButton)
                    Issue(MSG::kAppearanceMustHaveStateDictionariesSubdictionaries, 0x4000);
                check(pValue);
            } else if (pValue->IsDictionary()) {
                if (!bButton)
                    Issue(MSG::kAppearanceHasStateDictionariesSubdictionariesTo, 0x4000);
                // With several states AS has to say which one is shown, so it is demanded as soon
                // as N is a dictionary, for buttons and others alike.
                if (pAnnot["AS"].IsNull())
                    Issue(MSG::kKeyIsRequiredButMissing_80410604, 0x4000, "key", "AS");
                for (int k = pValue->GetBegin(); k != pValue->GetEnd(); k = pValue->GetNext(k)) {
                    CObjectPtr pState = pValue->GetValue(k);
                    if (!pState.IsNull() && pState->IsStream())
                        check(pState);
                }
            }
        }
    }
    // At part 1 an appearance is demanded only of widgets and of annotations that have an AP at
    // all. Later parts demand one of everything but Popup, Link and a rectangle with neither width
    // nor height: [0 0 0 0] is excused, [10 10 50 10] is not.
    if (nAppearances == 0 && bPDFA) {
        bool bNeeded;
        if (nPart == 1)
            bNeeded = !pAP.IsNull() || bWidget;
        else
            bNeeded = subtype != "Popup" && subtype != "Link" && RectHasArea(pAnnot["Rect"], false);
        if (bNeeded)
            Issue(MSG::kAppearanceDictionaryDoesntContainAnEntry, 0x4000);
    }
    if (bHighlight)
        m_iVisualChange = nSavedVisualChange;
    CheckAssociatedFiles(pAnnot["AF"]);
    CObjectPtr pOC = pAnnot["OC"];
    if (!pOC.IsNull())
        MarkOCUsage(pOC);
    // The profile's list says which types are allowed, so the absence of a match is the problem
    // here; an empty list restricts nothing. For actions it is the other way round.
    if (m_pProfile && m_pProfile->m_Annotations.HasEntries() && szSubtype != nullptr) {
        const std::u16string name = LocalTextToUtf16(szSubtype);
        if (!m_pProfile->m_Annotations.Match(name.c_str())) {
            const std::string text = subtype + " annotations";
            Issue(MSG::kPageNoAgeNoUstNotContain, 0x80000000, "annot", text.c_str());
        }
    }
    return true;
}

// Validates an appearance as an XObject in a graphics state of its own, whose matrix places it on
// the page. The page's graphics state stays untouched.
void CValidator::CheckAppearanceStream(const CObjectPtr& pAnnot, const CObjectPtr& pStream) {
    double m[6] = {1, 0, 0, 1, 0, 0};
    GetAppearancePlacement(pAnnot.Get(), pStream.Get(), m);
    CGraphicsState state(m_pDocument);
    for (int i = 0; i < 6; ++i)
        state.m_aCTM[i] = m[i];
    // Declared after state, so it is destroyed first: m_pGraphicsState points back to the former
    // state before the local one goes away. Moving it above state would leave the pointer dangling
    // for a moment.
    struct SRestore {
        CValidator* m_v;
        CGraphicsState* m_pState;
        CObjectPtr m_pAnnot;
        ~SRestore() {
            m_v->m_pGraphicsState = m_pState;
            m_v->m_pCurrentAnnotation = m_pAnnot;
        }
    } restore{this, m_pGraphicsState, m_pCurrentAnnotation};
    m_pGraphicsState = &state;
    m_pCurrentAnnotation = pAnnot;
    OnXObject(pStream);
}

// Actions --------------------------------------------------------------------------------------

bool CValidator::OnAction(const CObjectPtr& pAction) {
    // Checks an action and then, by calling itself, what its Next leads to. Three members steer
    // the walk: m_iActionDepth bounds the nesting, m_actionsOnPath holds the actions still open,
    // and m_actionsWalked those already done since the walk began.
    OnCheckpoint();
    if (pAction.IsNull())
        return true;
    // The actions (object numbers) checked by this walk from its first action: an action that
    // Next arrays list again is not walked again.
    if (m_iActionDepth == 0)
        m_actionsWalked.clear();
    if (pAction->IsArray()) {
        // A Next array: each action in turn (an array inside itself is not entered).
        CScopedLock lock(pAction.Get());
        if (!lock.IsEntered() || m_iActionDepth >= kMaxActionDepth)
            return true;
        // An array takes up a level of depth like an action does. This also keeps the depth above
        // 0 for its elements, without which each one would clear m_actionsWalked and shared
        // actions would be walked repeatedly.
        ++m_iActionDepth;
        for (int i = 0, n = pAction->GetSize(); i < n; ++i)
            OnAction(pAction[i]);
        --m_iActionDepth;
        return true;
    }
    if (!pAction->IsDictionary())
        return true;
    // A Next chain that comes back to an action on it, or that runs on too long, ends here.
    const int nObj = ObjectNumber(pAction.Get());
    if (m_iActionDepth >= kMaxActionDepth || (nObj != 0 && m_actionsOnPath.count(nObj) != 0)) {
        BSE_TRACE("I", "PDF Validator", "The chain of actions (Next) ends at action %d: %s.", nObj,
                  m_iActionDepth >= kMaxActionDepth ? "too long" : "met before");
        return true;
    }
    // An action met again off the current path was checked earlier in this walk and is skipped
    // without a trace. With Next [B C] where B also leads to C, C is checked under B and skipped
    // in the array; a true loop such as A, B, A is caught by the test before. Actions without an
    // object number are bounded by depth alone.
    if (nObj != 0 && !m_actionsWalked.insert(nObj).second)
        return true;
    if (nObj != 0)
        m_actionsOnPath.insert(nObj);
    ++m_iActionDepth;
    // Closes the action on every way out. It leaves the current path here but stays in
    // m_actionsWalked until the next walk starts.
    struct SLeave {
        CValidator* m_v;
        int m_n;
        ~SLeave() {
            --m_v->m_iActionDepth;
            if (m_n != 0)
                m_v->m_actionsOnPath.erase(m_n);
        }
    } leave{this, nObj};
    CObjectScope scope(this, pAction.Get());
    CActionContextDescription desc(&m_pContextDesc);
    CheckKeys(MakeKeyTable(kActionKeys), pAction.Get(), 0x2);
    const char* szType = NameOf(pAction["S"]);
    const std::string type = szType != nullptr ? szType : "";
    CObjectPtr pD = pAction["D"];
    if (type == "GoTo") {
        if (pD.IsNull())
            Issue(MSG::kKeyIsRequiredButMissing_80410604, 0x2, "key", "D");
        else
            CheckDestination(pD, false);
        CObjectPtr pSD = pAction["SD"];
        // Only a conversion asks for this hint: the structure destination is reported unless the
        // object it names already carries flag 0x20000, so the result depends on that flag having
        // been set earlier.
        if (m_bConversionHints && !pSD.IsNull() && !(GetObjectFlags(ObjectNumber(pSD.Get())) & 0x20000)) {
            BSE::CError* p = NewIssue(MSG::kKeyHasAValue, 0x20000, "key", "SD");
            p->Add("val", "that is not a structure element");
            BSE::ReportError(this, p);
        }
    } else if (type == "GoToR") {
        // The destination lies in another document, so it is checked as remote: its page has to be
        // a number, not a reference into this file. F may be absent here without an issue from
        // this branch.
        if (pD.IsNull())
            Issue(MSG::kKeyIsRequiredButMissing_80410604, 0x2, "key", "D");
        else
            CheckDestination(pD, true);
        CObjectPtr pF = pAction["F"];
        if (!pF.IsNull())
            CheckFileSpec(pF, false, false);
    } else if (type == "GoToE") {
        // Below 0x1600 the entries of this type are not examined at all; only the common keys, the
        // profile and Next apply.
        if (m_Compliance.GetCode() >= 0x1600) {
            CObjectPtr pF = pAction["F"];
            if (!pF.IsNull())
                CheckFileSpec(pF, false, false);
            if (pD.IsNull())
                Issue(MSG::kKeyIsRequiredButMissing_80410604, 0x2, "key", "D");
            else
                CheckDestination(pD, true);
        }
    } else if (m_Compliance.IsPDFA() && szType != nullptr) {
        if (type == "Named") {
            const char* szN = NameOf(pAction["N"]);
            // Named actions are limited to these four at PDF/A. A missing N is reported as well,
            // with an empty value.
            static const char* const kNamed[] = {"FirstPage", "NextPage", "PrevPage", "LastPage", nullptr};
            if (!InList(szN, kNamed)) {
                BSE::CError* p = NewIssue(MSG::kValueOfTheKeyIsButMustBe_00418607, 0x8000, "key", "N");
                p->Add("v1", szN != nullptr ? szN : "");
                p->Add("v2", "FirstPage or NextPage or PrevPage or LastPage");
                BSE::ReportError(this, p);
            }
        } else if (ActionProhibited(szType, m_Compliance.GetPart())) {
            BSE::CError* p = NewIssue(MSG::kKeyHasAValueWhichIsProhibited_00418609, 0x8000, "key", "S");
            p->Add("val", szType);
            BSE::ReportError(this, p);
        }
    }
    // Here a match is the problem, since the list names the action types a document must not
    // contain. It applies to every type, including those treated in the branches above.
    if (m_pProfile && m_pProfile->m_NonActions.HasEntries() && szType != nullptr) {
        const std::u16string name = LocalTextToUtf16(szType);
        if (m_pProfile->m_NonActions.Match(name.c_str())) {
            const std::string text = type + " actions";
            Issue(MSG::kDocumentMustNotContain, 0x80000000, "action", text.c_str());
        }
    }
    // Followed while this action is still open, which is what lets a chain that leads back to it
    // be recognised.
    CObjectPtr pNext = pAction["Next"];
    if (!pNext.IsNull())
        OnAction(pNext);
    return true;
}

// The interactive form -------------------------------------------------------------------------

bool CValidator::OnAcroForm(const CObjectPtr& pForm) {
    // Checks the form's dictionary and its fields, then whatever the profile asks of the newest
    // signature. The field list used for signatures comes from the document, not from the Fields
    // array walked by CheckFields.
    OnCheckpoint();
    if (pForm.IsNull() || !pForm->IsDictionary())
        return true;
    CStaticContextDescription desc(&m_pContextDesc, "form fields");
    CObjectScope scope(this, pForm.Get());
    CheckKeys(MakeKeyTable(kAcroFormKeys), pForm.Get(), 0x2);
    if (m_Compliance.IsPDFA()) {
        if (IsTrue(pForm["NeedAppearances"])) {
            BSE::CError* p = NewIssue(MSG::kValueOfTheKeyIsButMustBe_00418607, 0x4000, "key", "NeedAppearances");
            p->Add("v1", "True");
            p->Add("v2", "False");
            BSE::ReportError(this, p);
        }
        if (m_Compliance.GetPart() >= 2 && !pForm["XFA"].IsNull())
            Issue(MSG::kDictionaryMustNotContainTheKey, 0x4000, "key", "XFA");
    }
    // The default resources are examined by themselves only when error objects are being marked.
    if (m_bMarkErrorObjects && !pForm["DR"].IsNull())
        OnResources(pForm["DR"]);
    CObjectPtr pFields = pForm["Fields"];
    if (!pFields.IsNull() && pFields->IsArray())
        CheckFields(pFields);
    // One field whose V is a dictionary is enough for the issue, and the loop stops there: the
    // finding concerns the file's cross-reference table and is reported once, not per field.
    CFileImpl* pFile = m_pDocument->GetFile();
    const int nFields = m_pDocument->GetFieldCount();
    if (pFile != nullptr && pFile->IsSplitOriginalTable())
        for (int i = 0; i < nFields; ++i) {
            CObjectPtr pV = m_pDocument->GetField(i)["V"];
            if (!pV.IsNull() && pV->IsDictionary()) {
                Issue(MSG::kInitialCrossReferenceTableOfA, 0x1);
                break;
            }
        }
    if (m_pProfile && m_pProfile->m_bValidateNewest && nFields > 0) {
        int nNewest = -1;
        int64_t nRevision = 0;
        for (int i = 0; i < nFields; ++i) {
            CObjectPtr pField = m_pDocument->GetField(i);
            if (pField.IsNull())
                continue;
            // The signed range is a pair of offset and length twice over, so its end is the third
            // value plus the fourth: [0 1000 3000 500] ends at 3500. A range that is incomplete,
            // negative or too large to add up counts as ending at 0.
            CSignatureSettings settings(m_pDocument, pField.Get());
            // The newest signature ends its signed range last.
            const int64_t nEnd = settings.m_byteRange.size() == 4 && settings.m_byteRange[2] >= 0 &&
                                         settings.m_byteRange[3] >= 0 &&
                                         settings.m_byteRange[3] <= INT64_MAX - settings.m_byteRange[2]
                                     ? settings.m_byteRange[2] + settings.m_byteRange[3]
                                     : 0;
            // The first readable field is taken whatever its end, so nNewest stays -1 only when
            // there is none. After that only a strictly later end replaces it, and on a tie the
            // earlier field stays.
            if (nNewest < 0 || nEnd > nRevision) {
                nNewest = i;
                nRevision = nEnd;
            }
        }
        CObjectPtr pField = nNewest >= 0 ? m_pDocument->GetField(nNewest) : CObjectPtr();
        if (!pField.IsNull() && !pField["V"].IsNull()) {
            CSignatureSettings settings(m_pDocument, pField.Get());
            // One UTF-16 unit gives at most three bytes of UTF-8, and a surrogate pair four for
            // its two units, so three bytes per unit plus one are enough: 10 units get 31 bytes.
            // The string is then cut to the size the conversion returns.
            std::string name(settings.m_fieldName.size() * 3 + 1, '\0');
            name.resize(BSE::Utf16ToUtf8(reinterpret_cast<const unsigned short*>(settings.m_fieldName.c_str()),
                                         settings.m_fieldName.size(), &name[0], name.size()));
            // The criteria below are tested independently and share this message, so one signature
            // can be reported several times with different reasons.
            auto invalid = [&](const std::u16string& msg) {
                BSE::CError* p = NewIssue(MSG::kDigitalSignatureOfIsInvalid, 0x80000000, "name", name.c_str());
                p->Add("msg", reinterpret_cast<const unsigned short*>(msg.c_str()));
                BSE::ReportError(this, p);
            };
            if (m_pProfile->m_bCriterionVerification) {
                std::u16string msg;
                if (!CheckSignature(settings, msg))
                    invalid(msg);
            }
            if (m_pProfile->m_bCriterionEntireDoc) {
                // The signature covers the whole document only if its range ends exactly where the
                // file does: a range ending at 3500 in a file of 3600 bytes means something was
                // appended. When there is no input stream to measure, the criterion counts as
                // failed.
                const int64_t nEnd = settings.m_byteRange.size() >= 4 ? settings.m_byteRange[2] + settings.m_byteRange[3] : 0;
                IByteStream* pInput = pFile != nullptr ? pFile->GetInputStream() : nullptr;
                if (pInput == nullptr || nEnd != pInput->GetLength())
                    invalid(u"The document was updated after it has been signed.");
            }
            if (m_pProfile->m_bCriterionVisible) {
                bool bVisible = false;
                CObjectPtr pKids = pField["Kids"];
                const bool bKids = !pKids.IsNull() && pKids->IsArray();
                // A field without Kids is its own widget, so the loop runs once over the field
                // itself. One visible widget is enough and ends the search.
                for (int i = 0, n = bKids ? pKids->GetSize() : 1; i < n && !bVisible; ++i) {
                    CObjectPtr pWidget = bKids ? pKids[i] : pField;
                    // The mask 0x27 takes Invisible, Hidden, Print and NoView together, and only
                    // Print may be set: 4 passes and so does 132, while 6 fails for Hidden and 0
                    // for the missing Print.
                    const int64_t f = IntegerOr(pWidget["F"], 0);
                    bVisible = (f & 0x27) == 0x4 && RectHasArea(pWidget["Rect"], true);
                }
                if (!bVisible)
                    invalid(u"The signature is invisible.");
            }
        }
    }
    if (m_pProfile)
        CheckTriState(m_pProfile->m_nXfaNeedsRendering, m_pDocument->NeedsRendering(), MSG::kFileMustContainUnrenderedXFAFields);
    return true;
}

// Destinations ---------------------------------------------------------------------------------

void CValidator::CheckDestinationAndAction(const CObjectPtr& pObject) {
    // Both entries together are reported, yet each is still checked, so errors inside either one
    // are not hidden by the conflict.
    CObjectPtr pDest = pObject["Dest"];
    CObjectPtr pA = pObject["A"];
    if (!pDest.IsNull() && !pA.IsNull()) {
        BSE::CError* p = NewIssue(MSG::kKeyIsInconsistentWithTheKey, 0x2, "key1", "Dest");
        p->Add("key2", "A");
        BSE::ReportError(this, p);
    }
    if (!pDest.IsNull())
        CheckDestination(pDest, false);
    if (!pA.IsNull())
        OnAction(pA);
}

bool CValidator::OnDestination(const CObjectPtr& pDest) { return CheckDestination(pDest, false); }

// Checks an explicit destination: page, type, and the number and kind of operands. Anything that
// is not an array, such as a destination given by name, passes unexamined. Findings are issues
// only; the result is true in each case.
bool CValidator::CheckDestination(const CObjectPtr& pDest, bool bRemote) {
    if (pDest.IsNull() || !pDest->IsArray())
        return true;
    // A remote destination gives its page as an integer. A local one has to be a reference to an
    // object of type Page that the page tree also finds, with an index above 0; a page object that
    // is no longer in the tree fails. A wrong page does not stop the remaining checks.
    CObjectPtr pPage = pDest[0];
    bool bPageOk;
    if (bRemote)
        bPageOk = !pPage.IsNull() && pPage->IsInteger();
    else
        bPageOk = !pPage.IsNull() && pPage->IsIndirect() && IsName(pPage["Type"].Get(), "Page") &&
                  m_pDocument->GetPageTree() != nullptr && m_pDocument->GetPageTree()->GetIndexOf(pPage) > 0;
    if (!bPageOk)
        Issue(MSG::kPageReferenceInADestinationIs, 0x2);
    const char* szType = NameOf(pDest[1]);
    if (szType == nullptr) {
        Issue(MSG::kTypeOfADestinationIsUnknown, 0x2);
        return true;
    }
    const int nOperands = DestinationOperandCount(szType);
    if (nOperands < 0)
        Issue(MSG::kTypeOfADestinationIsUnknown, 0x2);
    // For a type with three operands the array needs 5 entries: page, type and operands. An
    // unknown type has a negative count, so the expected size is below 2 and this test fails as
    // well, which keeps its operands from being looked at.
    if (pDest->GetSize() != 2 + nOperands) {
        Issue(MSG::kNumberOrTheTypeOfThe, 0x2);
        return true;
    }
    // The numbers of a destination are checked with limit tracking off. The loop leaves by break
    // and not by return, so that the former setting is put back in every case.
    const bool bSaved = m_bLimitTracking;
    m_bLimitTracking = false;
    for (int i = 2; i < pDest->GetSize(); ++i) {
        CObjectPtr p = pDest[i];
        // A null operand is permitted and simply means that the current value is kept.
        if (p.IsNull())
            continue;
        if (!p->IsInteger() && !p->IsReal()) {
            Issue(MSG::kNumberOrTheTypeOfThe, 0x2);
            break;
        }
        CheckNumber(p->IsInteger(), false, p->GetRealValue());
    }
    m_bLimitTracking = bSaved;
    return true;
}

} // namespace PDF
