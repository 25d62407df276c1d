// The graphics-state checks: parameter dictionaries, soft masks, transparency groups and
// rendering intents.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "base/messagecodes.h"
#include "colour/pdfcolorspace.h"
#include "pdf/document/document.h"
#include "validator/contentchecks.h"
#include "validator/sharedchecks.h"

namespace PDF {

using namespace checkkinds;

namespace {

// IsGraphicsStateParameter searches this table as well, so a row added or removed here also
// changes which keys that function recognises.
const CValidator::KeySpec kExtGStateKeys[] = {
    {"Type", kName, 0, "ExtGState"},
    {"LW", kReal, 0, nullptr},
    {"LC", kInteger, 0, nullptr},
    {"LJ", kInteger, 0, nullptr},
    {"ML", kReal, 0, nullptr},
    {"D", kArray, 0, nullptr},
    {"RI", kName, 0, nullptr},
    {"OP", kBoolean, 0x1100, nullptr},
    {"op", kBoolean, 0, nullptr},
    {"OPM", kInteger, 0x1300, nullptr},
    {"Font", kArray, 0, nullptr},
    {"BG", kDict | kStream, 0, nullptr},
    {"BG2", kName | kDict | kStream, 0x1300, nullptr},
    {"UCR", kDict | kStream, 0x1400, nullptr},
    {"UCR2", kName | kDict | kStream, 0x1500, nullptr},
    {"TR", kName | kDict | kArray | kStream, 0, nullptr},
    {"TR2", kName | kDict | kArray | kStream, 0x1300, nullptr},
    {"HT", kName | kDict | kStream, 0x1300, nullptr},
    {"FL", kReal, 0x1200, nullptr},
    {"SM", kReal, 0x1400, nullptr},
    {"SA", kBoolean, 0x1500, nullptr},
    {"BM", kName | kArray, 0x1500, nullptr},
    {"SMask", kName | kDict, 0x1500, nullptr},
    {"CA", kReal, 0x1500, nullptr},
    {"ca", kReal, 0x1500, nullptr},
    {"AIS", kBoolean, 0x1500, nullptr},
    {"TK", kBoolean, 0x1500, nullptr},
};

// G has to be a stream because CheckSoftMask runs it through OnForm.
const CValidator::KeySpec kSoftMaskKeys[] = {
    {"Type", kName, 0, "Mask"},
    {"S", kName | kRequired, 0, nullptr},
    {"G", kStream | kRequired, 0, nullptr},
    {"BC", kArrayOfReal, 0, nullptr},
};

// CS is left out here; OnTransparencyGroup reads it separately, and only for some compliance
// codes.
const CValidator::KeySpec kGroupKeys[] = {
    {"Type", kName, 0, "Group"},
    {"S", kName | kRequired, 0, nullptr},
    {"I", kBoolean, 0, nullptr},
    {"K", kBoolean, 0, nullptr},
};

// The issue text in OnExtGState spells out these same names, so a change here needs the same
// change there.
const char* const kBlendModes[] = {"Normal",     "Multiply",  "Screen",     "Overlay",   "Darken",
                                   "Lighten",    "ColorDodge", "ColorBurn", "HardLight", "SoftLight",
                                   "Difference", "Exclusion", "Hue",        "Saturation", "Color",
                                   "Luminosity", "Compatible"};

// The comparison is exact and case-sensitive. A null pointer, which is what an element that is no
// name gives, is not accepted.
bool AcceptedBlendMode(const char* sz) {
    if (sz == nullptr)
        return false;
    for (const char* b : kBlendModes)
        if (std::strcmp(sz, b) == 0)
            return true;
    return false;
}

// Used to hold back notices about ignored keys unless an error handler exists and its threshold is
// 0.
bool HandlerTakesInformation(BSE::IErrorContext* pContext) {
    BSE::CErrorHandler* pHandler = BSE::GetErrorHandler(pContext);
    return pHandler != nullptr && pHandler->GetThreshold() == 0;
}

// The primary colorants of the standard process colour spaces.
bool IsPrimaryColorant(const char* sz) {
    // The argument goes straight to strcmp and must not be null; CheckHalftoneTransfer skips null
    // keys before it calls this.
    for (const char* szPrimary : {"Cyan", "Magenta", "Yellow", "Black", "Red", "Green", "Blue", "Gray"})
        if (std::strcmp(sz, szPrimary) == 0)
            return true;
    return false;
}

} // namespace

// A halftone's TransferFunction only where it is required: in a component of a type 5 halftone
// for a colorant that is no primary one (the Default component is left as it is).
void CValidator::CheckHalftoneTransfer(const CObjectPtr& pHT) {
    // For another type than 5 there are no colorant components to look through, so the key itself
    // is the issue. A missing HalftoneType counts as 0 and is handled here too.
    if (IntegerOr(pHT["HalftoneType"], 0) != 5) {
        if (!pHT["TransferFunction"].IsNull())
            Issue(MSG::kDictionaryMustNotContainTheKey, 0x10, "key", "TransferFunction");
        return;
    }
    // In a type 5 halftone the keys are colorant names, apart from the few skipped here. Without
    // the skip, Type or HalftoneName would be taken for a colorant.
    for (int pos = pHT->GetBegin(); pos != pHT->GetEnd(); pos = pHT->GetNext(pos)) {
        const char* szColorant = pHT->GetKey(pos);
        if (szColorant == nullptr || std::strcmp(szColorant, "Type") == 0 || std::strcmp(szColorant, "HalftoneType") == 0 ||
            std::strcmp(szColorant, "HalftoneName") == 0 || std::strcmp(szColorant, "Default") == 0)
            continue;
        CObjectPtr pComponent = pHT->GetValue(pos);
        if (pComponent.IsNull() || !pComponent->IsDictionary())
            continue;
        // The rule works in both directions: Cyan with a TransferFunction is an issue, and so is a
        // spot colorant such as Orange without one. Cyan without and Orange with one pass.
        const bool bTransfer = !pComponent["TransferFunction"].IsNull();
        if (IsPrimaryColorant(szColorant) && bTransfer)
            Issue(MSG::kDictionaryMustNotContainTheKey, 0x10, "key", "TransferFunction");
        else if (!IsPrimaryColorant(szColorant) && !bTransfer)
            Issue(MSG::kKeyIsRequiredButMissing_00418604, 0x10, "key", "TransferFunction");
    }
}

// Works in stages: the kinds of the entries, the PDF/A limits on transfer functions and halftones,
// the signs of transparency, the rules from part 2 on, and last the soft mask. The transparency
// stage also runs when no PDF/A part is asked, because m_bTransparency is used by later checks.
bool CValidator::OnExtGState(const CObjectPtr& pGS) {
    OnCheckpoint();
    if (pGS.IsNull() || !pGS->IsDictionary())
        return true;
    CObjectScope scope(this, pGS.Get());
    CExtGStateContextDescription desc(&m_pContextDesc);
    const bool bPDFA = m_Compliance.IsPDFA();
    const int nPart = m_Compliance.GetPart();
    CheckKeys(MakeKeyTable(kExtGStateKeys), pGS.Get(), 0x2);
    if (bPDFA) {
        if (!pGS["TR"].IsNull())
            Issue(MSG::kDictionaryMustNotContainTheKey, 0x10, "key", "TR");
        CObjectPtr pTR2 = pGS["TR2"];
        // TR is reported whatever its value, while TR2 may stay if it is the name Default.
        if (!pTR2.IsNull() && !IsName(pTR2.Get(), "Default"))
            Issue(MSG::kDictionaryMustNotContainTheKey, 0x10, "key", "TR2");
        // This is only a notice that the key has no effect, so it depends on what the handler
        // takes, unlike the issues around it.
        if (!pGS["HT"].IsNull() && HandlerTakesInformation(this))
            Issue(MSG::kKeyWasIgnored, 0x10, "key", "HT");
        if (const char* szRI = NameOf(pGS["RI"]))
            OnRenderingIntent(szRI);
    }
    CObjectPtr pBM = pGS["BM"];
    const char* szFirst = NameOf(pBM);
    // BM may be an array of names, and this stage judges it by the first entry alone: Multiply
    // followed by Normal counts as Multiply. An empty array adds no name here.
    if (!pBM.IsNull() && pBM->IsArray() && pBM->GetSize() > 0)
        szFirst = NameOf(pBM[0]);
    if (szFirst != nullptr && std::strcmp(szFirst, "Normal") != 0 && std::strcmp(szFirst, "Compatible") != 0) {
        // Set before the part is tested, so the page check learns of the transparency even where
        // the blend mode itself is allowed.
        m_bTransparency = true;
        if (nPart == 1) {
            BSE::CError* p = NewIssue(MSG::kValueOfTheKeyIsButMustBe_00418607, 0x400, "key", "BM");
            p->Add("v1", szFirst);
            p->Add("v2", "Normal or Compatible");
            BSE::ReportError(this, p);
        }
    }
    for (const char* szKey : {"CA", "ca"}) {
        CObjectPtr pAlpha = pGS[szKey];
        // A missing key or a value that is not a number is passed over. The tolerance absorbs
        // rounding: 0.9999999 counts as opaque, 0.99 as transparent.
        if (!IsNumber(pAlpha) || std::fabs(pAlpha->GetRealValue() - 1.0) < 1e-6)
            continue;
        m_bTransparency = true;
        if (nPart == 1) {
            BSE::CError* p = NewIssue(MSG::kValueOfTheKeyIsButMustBe_00418607, 0x400, "key", szKey);
            p->Add("v1", pAlpha->GetRealValue());
            p->Add("v2", "1.0");
            BSE::ReportError(this, p);
        }
    }
    CObjectPtr pSMask = pGS["SMask"];
    // No entry and the name None both mean that there is no soft mask. Another name does count as
    // one and is reported for part 1 under that name.
    const bool bSoftMask = !pSMask.IsNull() && !IsName(pSMask.Get(), "None");
    if (bSoftMask) {
        // Only a dictionary marks the page as transparent; a stray name does not.
        if (pSMask->IsDictionary())
            m_bTransparency = true;
        if (nPart == 1) {
            UpdateUpgradeState(m_iVisualChange);
            BSE::CError* p = NewIssue(MSG::kValueOfTheKeyIsButMustBe_00418607, 0x400, "key", "SMask");
            p->Add("v1", pSMask->IsName() ? pSMask->GetName() : "a dictionary");
            p->Add("v2", "None");
            BSE::ReportError(this, p);
        }
    }
    if (nPart >= 2) {
        if (!pGS["HTP"].IsNull())
            Issue(MSG::kDictionaryMustNotContainTheKey, 0x10, "key", "HTP");
        CObjectPtr pHT = pGS["HT"];
        if (!pHT.IsNull() && pHT->IsDictionary() && !pHT->IsStream()) {
            const int64_t nType = IntegerOr(pHT["HalftoneType"], 0);
            // A missing HalftoneType is read as 0, so it is reported as well, with v1 as 0.
            if (nType != 1 && nType != 5) {
                BSE::CError* p = NewIssue(MSG::kValueOfTheKeyIsButMustBe_00418607, 0x10, "key", "HalftoneType");
                p->Add("v1", std::to_string(nType).c_str());
                p->Add("v2", "1 or 5");
                BSE::ReportError(this, p);
            }
            if (!pHT["HalftoneName"].IsNull())
                Issue(MSG::kDictionaryMustNotContainTheKey, 0x10, "key", "HalftoneName");
        }
        if (!pHT.IsNull() && pHT->IsDictionary())
            CheckHalftoneTransfer(pHT);
        if (HandlerTakesInformation(this))
            for (const char* szKey : {"FL", "BG", "BG2", "UCR", "UCR2"})
                if (!pGS[szKey].IsNull())
                    Issue(MSG::kKeyWasIgnored, 0x10, "key", szKey);
        if (!pBM.IsNull()) {
            // A single name is treated as a list of one. Unlike the transparency test above, this
            // loop looks at each element, so Multiply followed by an unknown name gives one issue,
            // for the second.
            const int n = pBM->IsArray() ? pBM->GetSize() : 1;
            for (int i = 0; i < n; ++i) {
                CObjectPtr pElement = pBM->IsArray() ? pBM[i] : pBM;
                const char* sz = NameOf(pElement);
                if (!AcceptedBlendMode(sz)) {
                    BSE::CError* p = NewIssue(MSG::kValueOfTheKeyIsButMustBe_80410607, 0x400, "key", "BM");
                    // An element that is not a name has no text to show, so an empty string stands
                    // in for the null pointer.
                    p->Add("v1", sz != nullptr ? sz : "");
                    p->Add("v2", "Normal or Compatible or Multiply or Screen or Overlay or Darken or Lighten or "
                                 "ColorDodge or ColorBurn or HardLight or SoftLight or Difference or Exclusion or "
                                 "Hue or Saturation or Color or Luminosity");
                    BSE::ReportError(this, p);
                }
            }
        }
    }
    // For part 1 the soft mask has already been reported as prohibited, so its content is not
    // checked further.
    if (m_Compliance.GetCode() > 0x13FF && nPart != 1 && bSoftMask)
        return CheckSoftMask(pSMask);
    return true;
}

// The mask's group is checked as a form, and the content of that form can set graphics states with
// soft masks again. The recursion can therefore come back here through OnExtGState.
bool CValidator::CheckSoftMask(const CObjectPtr& pSoftMask) {
    if (pSoftMask.IsNull() || !pSoftMask->IsDictionary())
        return true;
    CObjectScope scope(this, pSoftMask.Get());
    CSMaskContextDescription desc(&m_pContextDesc);
    CheckKeys(MakeKeyTable(kSoftMaskKeys), pSoftMask.Get(), 0x2);
    CObjectPtr pG = pSoftMask["G"];
    // A Luminosity mask is computed from the colours of its group, so the group has to name the
    // colour space they are composited in. An Alpha mask needs none.
    if (IsName(pSoftMask["S"].Get(), "Luminosity") && !pG.IsNull() && pG["Group"]["CS"].IsNull()) {
        BSE::CError* p = NewIssue(MSG::kKeyIsRequiredButMissing_80410604, 0x2, "key", "CS");
        // Object number 0 means a direct object, which has no number worth adding to the message.
        if (ObjectNumber(pG.Get()) != 0)
            p->Add("Object No.", ObjectNumber(pG.Get()));
        BSE::ReportError(this, p);
    }
    if (!pG.IsNull() && pG->IsStream()) {
        // A soft mask whose group draws the soft mask again ends at the lock.
        CScopedLock lock(pG.Get());
        // If the lock is already held, a check of the same group is under way further up and the
        // form is left to it. Without this test the recursion would go on until CNestingScope
        // throws and stops the analysis.
        if (lock.IsEntered())
            OnForm(pG);
    }
    return true;
}

// Type is refused although it is in the table, because it names the dictionary and sets no
// parameter. The comparison is case-sensitive, so OP and op are matched separately.
bool IsGraphicsStateParameter(const char* szKey) {
    if (szKey == nullptr || std::strcmp(szKey, "Type") == 0)
        return false;
    for (const CValidator::KeySpec& spec : kExtGStateKeys)
        if (std::strcmp(spec.m_szKey, szKey) == 0)
            return true;
    return false;
}

// Null is answered with false, so callers may pass the result of CreateColorSpace unchecked.
bool IsBlendingColorSpace(CColorSpace* pSpace) {
    if (pSpace == nullptr)
        return false;
    switch (pSpace->GetFamily()) {
    case DOC::eFamilyDeviceGray:
    case DOC::eFamilyDeviceRGB:
    case DOC::eFamilyDeviceCMYK:
    case DOC::eFamilyCalGray:
    case DOC::eFamilyCalRGB: return true;
    case DOC::eFamilyICCBased:
        // An ICC space qualifies through its alternate. The comparison with eFamilyDeviceCMYK
        // relies on the order of the enumeration, so reordering the families would change what is
        // accepted.
        return pSpace->GetAlternate() != nullptr && pSpace->GetAlternate()->GetFamily() <= DOC::eFamilyDeviceCMYK;
    default: return false;
    }
}

// Shared by forms and tiling patterns. Only a group whose S is Transparency goes past the key
// check.
bool CValidator::OnTransparencyGroup(const CObjectPtr& pGroup) {
    if (pGroup.IsNull() || !pGroup->IsDictionary())
        return true;
    CObjectScope scope(this, pGroup.Get());
    CheckKeys(MakeKeyTable(kGroupKeys), pGroup.Get(), 0x2);
    if (!IsName(pGroup["S"].Get(), "Transparency"))
        return true;
    // Must come before the return for part 1 and the one for a missing CS, since the group counts
    // as transparency in those cases too.
    m_bTransparency = true;
    if (m_Compliance.GetPart() == 1) {
        BSE::CError* p = NewIssue(MSG::kKeyHasAValueWhichIsProhibited_00418609, 0x400, "key", "S");
        p->Add("val", "Transparency");
        BSE::ReportError(this, p);
        return true;
    }
    CObjectPtr pCS = pGroup["CS"];
    if (m_Compliance.GetCode() < 0x1400 || pCS.IsNull())
        return true;
    CObjectScope csScope(this, pCS.Get());
    CColorSpace* pSpace = CreateColorSpace(m_pDocument, pCS.Get());
    if (pSpace == nullptr) {
        Issue(MSG::kColorSpaceIsInvalid, 0x2);
        return true;
    }
    // A space of the wrong family is reported and still goes through CheckColorSpace, so faults
    // inside it are found as well.
    if (!IsBlendingColorSpace(pSpace))
        Issue(MSG::kBlendingColorSpaceIsOfAn, 0x2);
    CheckColorSpace(pSpace, true, false);
    return true;
}

} // namespace PDF

namespace PDF {

// Reads m_bTransparency and m_pOutputIntentProfile, which the graphics-state, group and
// output-intent checks fill in. It gives the right answer only after those have run for the page
// and the document.
void CValidator::CheckPageBlendingSpace(const CObjectPtr& pPage) {
    if (!m_Compliance.IsPDFA() || m_Compliance.GetPart() < 2 || pPage.IsNull())
        return;
    // An output intent profile already settles the blending space. A page with a ca of 0.5 and no
    // such profile needs a CS in its own group.
    const bool bNeeded = m_bTransparency && m_pOutputIntentProfile.IsNull();
    CObjectPtr pGroup = pPage["Group"];
    // A CS counts only in a group whose S is Transparency; for another group it is treated as
    // missing.
    CObjectPtr pCS = !pGroup.IsNull() && IsName(pGroup["S"].Get(), "Transparency") ? pGroup["CS"] : CObjectPtr();
    if (!bNeeded)
        return;
    if (pCS.IsNull()) {
        Issue(MSG::kPageMustDefineADefaultBlending, 0x8);
        return;
    }
    CColorSpace* pSpace = CreateColorSpace(m_pDocument, pCS.Get());
    // A space that could not be created gets this issue and the next one, because
    // IsBlendingColorSpace is false for null.
    if (!IsBlendingColorSpace(pSpace))
        Issue(MSG::kBlendingColorSpaceIsOfAn, 0x8);
    if (pSpace == nullptr)
        Issue(MSG::kPageMustDefineADefaultBlending, 0x8);
}

} // namespace PDF
