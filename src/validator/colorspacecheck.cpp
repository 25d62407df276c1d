// The colour-space check: device colour against the output intent and Default colour spaces,
// and the structure of Indexed, ICCBased, Separation, DeviceN and NChannel spaces; with the
// helpers the content checks share.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "base/messagecodes.h"
#include "base/text.h"
#include "colour/function.h"
#include "pdf/content/graphicsstate.h"
#include "pdf/document/document.h"
#include "pdf/objects/dictionary.h"
#include "pdf/objects/streamdata.h"
#include "pdf/objects/utilities.h"
#include "pdf/objects/string.h"
#include "validator/contentchecks.h"
#include "validator/contentvalidator.h"
#include "validator/sharedchecks.h"

namespace PDF {

using namespace checkkinds;

namespace {

// Rows for the stream that may hold an Indexed lookup table, used by CheckColorSpace. Length is
// the one required key; the three keys that would place the data in an external file are accepted
// by type but marked as not recommended.
const CValidator::KeySpec kLookupStreamKeys[] = {
    {"Length", kInteger | kRequired, 0, nullptr},
    {"Filter", kName | kArray, 0, nullptr},
    {"DecodeParms", kDict | kArray, 0, nullptr},
    {"F", kString | kDict | kNotRecommended, 0, nullptr},
    {"FFilter", kName | kArray | kNotRecommended, 0, nullptr},
    {"FDecodeParms", kDict | kArray | kNotRecommended, 0, nullptr},
};

// Doubles as the test for a device family: CheckColorSpace looks for a Default space just when
// this gives a name, so a null result also means "not a device space".
const char* DefaultName(int nFamily) {
    switch (nFamily) {
    case DOC::eFamilyDeviceGray: return "DefaultGray";
    case DOC::eFamilyDeviceRGB: return "DefaultRGB";
    case DOC::eFamilyDeviceCMYK: return "DefaultCMYK";
    default: return nullptr;
    }
}

// Looks one level deep: DeviceCMYK itself, or an ICCBased space whose alternate is DeviceCMYK. An
// ICCBased space without an alternate gives false, even with four components. The Separation check
// uses it to choose which of two conflicting definitions stays registered.
bool IsCMYKBased(CColorSpace* p) {
    if (p == nullptr)
        return false;
    if (p->GetFamily() == DOC::eFamilyDeviceCMYK)
        return true;
    return p->GetFamily() == DOC::eFamilyICCBased && p->GetAlternate() != nullptr &&
           p->GetAlternate()->GetFamily() == DOC::eFamilyDeviceCMYK;
}

// Whether the alternate spaces of a Separation or DeviceN array lead back to an array met
// before (the colour layer then repairs the definition, so the loop shows only here).
bool AlternateLoops(CObject* pArray) {
    // Holds the object numbers of the indirect arrays passed so far. If object 12 is [/Separation
    // /X 12 0 R f], the first turn stores 12, element 2 leads back to 12, and the second turn
    // finds it and returns true.
    std::vector<int> seen;
    CObjectPtr p(pArray);
    // Direct arrays have no number to compare, so the bound of 64 steps ends the walk where the
    // number test cannot. Running out of steps counts as no loop.
    for (int nSteps = 0; nSteps < 64 && !p.IsNull() && p->IsArray(); ++nSteps) {
        if (p->IsIndirect()) {
            for (int n : seen)
                if (n == p->GetObjNumber())
                    return true;
            seen.push_back(p->GetObjNumber());
        }
        const char* szFamily = NameOf(p[0]);
        // An array of another family ends the chain, because the walk follows just the alternates
        // of Separation and DeviceN, which stand at element 2 in both.
        if (szFamily == nullptr || (std::strcmp(szFamily, "Separation") != 0 && std::strcmp(szFamily, "DeviceN") != 0))
            return false;
        p = p[2];
    }
    return false;
}

} // namespace

// Drops the low byte of the code before comparing, so 0x1402 counts as 0x1400 and gives 8, while
// 0x1602 gives 32. A result of 0 means that no limit applies, and the caller must test for it
// before comparing.
int MaxDeviceNColorants(int nComplianceCode) {
    const int nVersion = nComplianceCode & 0xFF00;
    return nVersion == 0x1300 || nVersion == 0x1400 ? 8 : nVersion >= 0x1500 && nVersion <= 0x1700 ? 32 : 0;
}

// Gives the message code of the fault, or 0 for an accepted name. A missing object or one that is
// no name gives the UTF-8 code, so after a different result the caller may use the name's text
// without a null test. None is refused just for NChannel, All in both kinds.
uint32_t RejectedColorantName(CObject* pColorant, bool bNChannel) {
    const char* sz = pColorant != nullptr && pColorant->IsName() ? pColorant->GetName() : nullptr;
    if (sz == nullptr)
        return MSG::kNameObjectMustBeUTF8;
    if (std::strcmp(sz, "All") == 0 || (bNChannel && std::strcmp(sz, "None") == 0))
        return MSG::kDictionaryMustNotContainTheKey;
    return 0;
}

// Stops at the first colorant refused and raises no issue itself. With bAsDeviceN set, the
// NChannel subtype is ignored, so [/None /Spot] passes where the same NChannel array would fail.
// An object that is no DeviceN array gives 0.
uint32_t RejectedColorantNameOf(CObject* pDeviceN, bool bAsDeviceN) {
    CObjectPtr pArray(pDeviceN);
    if (pArray.IsNull() || !pArray->IsArray() || !IsName(GetElement(pArray.Get(), 0).Get(), "DeviceN"))
        return 0;
    CObjectPtr pNames = GetElement(pArray.Get(), 1);
    const bool bNChannel = !bAsDeviceN && IsName(GetElement(pArray.Get(), 4)["Subtype"].Get(), "NChannel");
    const int nNames = !pNames.IsNull() && pNames->IsArray() ? pNames->GetSize() : 0;
    for (int i = 0; i < nNames; ++i)
        if (const uint32_t nFault = RejectedColorantName(pNames[i].Get(), bNChannel))
            return nFault;
    return 0;
}

// The two codes tell a missing base from one of a forbidden family, and CheckColorSpace picks the
// wording of its issue by them. A null argument is treated like a missing base.
uint32_t IndexedBaseFault(CColorSpace* pIndexed) {
    CColorSpace* pBase = pIndexed == nullptr ? nullptr : pIndexed->GetBase();
    if (pBase == nullptr)
        return MSG::kValueOfTheKeyIsButMustBe_80410607;
    if (pBase->GetFamily() == DOC::eFamilyIndexed || pBase->GetFamily() == DOC::eFamilyPattern)
        return MSG::kValueOfTheKeyMustBeOfType_80410603;
    return 0;
}

// Gives null when the alternate is missing, is the space itself or leads back into the chain, so
// callers can recurse on the result without following a loop.
CColorSpace* FollowedAlternate(CColorSpace* pSpace) {
    CColorSpace* pAlternate = pSpace == nullptr ? nullptr : pSpace->GetAlternate();
    // The order of the two tests matters: for a null pSpace the alternate is null too, the
    // comparison holds, and pSpace is never dereferenced on the right-hand side.
    if (pAlternate == pSpace || AlternateLoops(pSpace->GetObject()))
        return nullptr;
    return pAlternate;
}

// Compares object numbers, so a direct array gives false: no reference can lead back to it. With
// array 7 as [/ICCBased 8 0 R] and stream 8 holding /Alternate 7 0 R, the result is true.
bool IsProfileAlternateTheSpace(CObject* pArray, CObject* pProfile) {
    if (pArray == nullptr || pProfile == nullptr || !pArray->IsIndirect())
        return false;
    CObjectPtr pAlternate = (*pProfile)["Alternate"];
    return !pAlternate.IsNull() && pAlternate->IsIndirect() && pAlternate->GetObjNumber() == pArray->GetObjNumber();
}

// Finds the first structural fault along the chain without raising an issue, and gives 0 when
// there is none. *ppAt follows the walk and ends on the space where it stopped. For an Indexed
// space over a Separation without a usable alternate, the third turn meets null, so the result is
// the invalid code and *ppAt is null.
uint32_t ColorSpaceStructureFault(CColorSpace* pSpace, CColorSpace** ppAt) {
    // Each step moves to a base or an alternate; the colour layer builds no deeper chain.
    for (int nSteps = 0; nSteps < 32; ++nSteps) {
        if (ppAt != nullptr)
            *ppAt = pSpace;
        if (pSpace == nullptr)
            return MSG::kColorSpaceIsInvalid;
        switch (pSpace->GetFamily()) {
        case DOC::eFamilyIndexed:
            if (const uint32_t nFault = IndexedBaseFault(pSpace))
                return nFault;
            pSpace = pSpace->GetBase();
            break;
        case DOC::eFamilyPattern:
            // A Pattern space without an underlying space is complete, whereas an Indexed space
            // without a base is a fault.
            if (pSpace->GetBase() == nullptr)
                return 0;
            pSpace = pSpace->GetBase();
            break;
        case DOC::eFamilySeparation:
        case DOC::eFamilyDeviceN: pSpace = FollowedAlternate(pSpace); break;
        case DOC::eFamilyICCBased: {
            CObjectPtr pArray(pSpace->GetObject());
            // The space's object may be the profile stream itself instead of an array, and both
            // forms are accepted. CheckColorSpace finds the profile in the same way, so the two
            // must stay in step.
            CObjectPtr pProfile = pArray.IsNull() ? CObjectPtr() : pArray->IsStream() ? pArray : GetElement(pArray.Get(), 1);
            if (pProfile.IsNull() || !pProfile->IsStream())
                return MSG::kValueOfTheKeyMustBeOfType_80410603;
            return IsProfileAlternateTheSpace(pArray.Get(), pProfile.Get()) ? MSG::kKeyHasAValueWhichIsProhibited_80410609
                                                                             : 0;
        }
        default: return 0;
        }
    }
    // Reached when 32 steps did not reach an end, which counts as a fault and not as a sound
    // space.
    return MSG::kColorSpaceIsInvalid;
}

// Shared helpers --------------------------------------------------------------------------------

bool IsTrue(const CObjectPtr& p) { return !p.IsNull() && p->IsBoolean() && p->GetBooleanValue(); }
bool IsNumber(const CObjectPtr& p) { return !p.IsNull() && (p->IsInteger() || p->IsReal()); }
int64_t IntegerOr(const CObjectPtr& p, int64_t nDefault) {
    return !p.IsNull() && p->IsInteger() ? p->GetIntegerValue() : nDefault;
}
const char* NameOf(const CObjectPtr& p) { return !p.IsNull() && p->IsName() ? p->GetName() : nullptr; }
// Since 0 stands for both null and a direct object, two results of 0 do not show that two objects
// are the same.
int ObjectNumber(CObject* p) { return p != nullptr && p->IsIndirect() ? p->GetObjNumber() : 0; }

// A null or direct object needs no lock: m_bEntered keeps its default of true and m_p stays null.
// An indirect object that is locked already leaves m_bEntered false, which tells the caller that
// it is inside that object.
CScopedLock::CScopedLock(CObject* p) {
    if (p != nullptr && p->IsIndirect()) {
        m_bEntered = !p->IsLocked() && p->Lock();
        if (m_bEntered)
            m_p = p;
    }
}

CScopedLock::~CScopedLock() {
    // m_p is set just when this instance took the lock, so an inner scope that was refused does
    // not release the lock of the outer one.
    if (m_p != nullptr)
        m_p->Unlock();
}

bool ObjectsEqual(const CObjectPtr& a, const CObjectPtr& b) { return ObjectsEqual(a.Get(), b.Get()); }

// Decides by following the space to what is really painted. DeviceCMYK alone gives false, but with
// a DefaultCMYK resource that is ICCBased with four components it gives true. Null resources or a
// null document switch the Default lookup off.
bool IsICCBasedCMYK(CColorSpace* pSpace, CDocument* pDocument, CResources* pResources) {
    // Each step moves to a base or a Default space; a chain of them is short in any real file.
    for (int nSteps = 0; pSpace != nullptr && nSteps < 16; ++nSteps) {
        switch (pSpace->GetFamily()) {
        case DOC::eFamilyDeviceCMYK:
            if (pResources == nullptr || pDocument == nullptr ||
                pResources->GetResource("ColorSpace", "DefaultCMYK").IsNull())
                return false;
            pSpace = pResources->GetColorSpace(pDocument, "DefaultCMYK");
            // A DefaultCMYK that is DeviceCMYK again would lead to the same lookup on each turn,
            // so the walk ends here.
            if (pSpace != nullptr && pSpace->GetFamily() == DOC::eFamilyDeviceCMYK)
                return false;
            break;
        // The family is judged by the number of components alone; the profile's data is not read
        // here.
        case DOC::eFamilyICCBased: return pSpace->GetComponentCount() == 4;
        case DOC::eFamilyIndexed:
        case DOC::eFamilyPattern: pSpace = pSpace->GetBase(); break;
        default: return false;
        }
    }
    return false;
}

// The check ---------------------------------------------------------------------------------------

bool CValidator::OnColorSpace(const CObjectPtr& p) { return CheckColorSpaceObject(p, true, false); }

// Entry for a space given as a PDF object: it tests the spelling, builds the space and hands it to
// CheckColorSpace. An abbreviated name raises an issue but does not stop the check. A null object
// becomes a null space, which CheckColorSpace reports as invalid.
bool CValidator::CheckColorSpaceObject(const CObjectPtr& pObject, bool bReportDevice, bool bInline) {
    if (!bInline && !pObject.IsNull()) {
        const char* szAbbreviation = nullptr;
        if (pObject->IsArray()) {
            // For an array the abbreviation of Indexed is looked for, for a plain name those of
            // the device spaces. The base inside an Indexed array is not looked at here.
            if (IsName(pObject[0].Get(), "I"))
                szAbbreviation = "I";
        } else if (const char* sz = NameOf(pObject)) {
            if (std::strcmp(sz, "G") == 0 || std::strcmp(sz, "RGB") == 0 || std::strcmp(sz, "CMYK") == 0)
                szAbbreviation = sz;
        }
        if (szAbbreviation != nullptr)
            Issue(MSG::kAbbreviationNotAllowedOutsideOfInline, 0, "name", szAbbreviation);
    }
    CColorSpace* pSpace = pObject.IsNull() ? nullptr : CreateColorSpace(m_pDocument, pObject.Get());
    return CheckColorSpace(pSpace, bReportDevice, bInline);
}

// Returns false just for a null space; findings on an existing space are raised as issues and the
// result is still true. bReport asks for the test of device colour against the output intent. The
// function calls itself for Default spaces, bases and alternates.
bool CValidator::CheckColorSpace(CColorSpace* cs, bool bReport, bool bInline) {
    OnCheckpoint();
    if (cs == nullptr) {
        Issue(MSG::kColorSpaceIsInvalid, 0x1);
        return false;
    }
    const bool bPDFA = m_Compliance.IsPDFA();
    const int nPart = m_Compliance.GetPart();
    const int nFamily = cs->GetFamily();
    if (const char* szDefault = DefaultName(nFamily)) {
        // The check goes on with the document's own gray space when there is one, so the
        // comparison with the Default space and the checked flag below apply to that object.
        // nFamily was read before and stays DeviceGray.
        if (nFamily == DOC::eFamilyDeviceGray && m_pDocument->GetStandardColorSpace(0) != nullptr)
            cs = m_pDocument->GetStandardColorSpace(0);
        CParserContext* pContext = m_pPageContext;
        if (pContext != nullptr && !pContext->m_resources.IsNull() &&
            !pContext->m_resources.GetResource("ColorSpace", szDefault).IsNull()) {
            CColorSpace* pDefault = pContext->m_resources.GetColorSpace(m_pDocument, szDefault);
            // When the Default entry yields this very space it replaces nothing, and the device
            // space is checked as such below.
            if (pDefault != cs) {
                // No Default space is looked up inside the Default space itself.
                m_pPageContext = nullptr;
                // Puts the page context back if an exception leaves the nested check; without it,
                // later checks would find no resources.
                struct SRestore {
                    CParserContext*& m_p;
                    CParserContext* m_pSaved;
                    ~SRestore() { m_p = m_pSaved; }
                } restore{m_pPageContext, pContext};
                CheckColorSpace(pDefault, bReport, false);
                // Restored before the end of the scope so that the issue below is raised with the
                // page context in place. The guard then writes the same value again.
                m_pPageContext = pContext;
                if (bPDFA && nPart >= 2) {
                    auto* pOwn = dynamic_cast<CContentValidatorContext*>(pContext);
                    // The Default space was found through resources that the content stream does
                    // not hold itself, which from part 2 on is a finding of its own. A context of
                    // another class cannot tell and raises nothing.
                    if (pOwn != nullptr && !pOwn->m_bOwnResources)
                        Issue(MSG::kContentStreamMustHaveAnExplicitly, 0x2);
                }
                // Leaves before the device space is marked as checked. Content whose resources
                // lack this Default space therefore still gets the device space tested against the
                // output intent.
                return true;
            }
        }
    }
    if (cs->IsChecked())
        return true;
    // In a PDF/A run without bReport the device test below is skipped, so the space must stay
    // unmarked; otherwise a later call with bReport would return early and miss it. The mark is
    // set before the nested checks, so a marked space met again inside itself returns at once.
    if (bReport || !bPDFA) {
        cs->SetChecked(true);
        m_CheckedColorSpaces.push_back(cs);
    }
    // The comparison relies on the device families having the lowest values of the enumeration.
    if (bPDFA && bReport && nFamily <= DOC::eFamilyDeviceCMYK) {
        CColorSpace* pIntent = m_pOutputIntentColorSpace;
        // DeviceGray is covered by an output intent of whatever family, the other two just by one
        // of their own. With a CMYK intent, DeviceGray passes and DeviceRGB raises the issue.
        const bool bCovered = pIntent != nullptr && (nFamily == DOC::eFamilyDeviceGray || pIntent->GetFamily() == nFamily);
        if (!bCovered)
            Issue(MSG::kDeviceSpecificColorSpaceWithoutAn, 0x8, "cs", cs->GetName());
    }
    CColorSpaceContextDescription desc(&m_pContextDesc, cs);
    CObjectPtr pArray(cs->GetObject());
    switch (nFamily) {
    case DOC::eFamilyIndexed: {
        CColorSpace* pBase = cs->GetBase();
        const uint32_t nBaseFault = IndexedBaseFault(cs);
        if (nBaseFault == MSG::kValueOfTheKeyIsButMustBe_80410607) {
            BSE::CError* p = NewIssue(MSG::kValueOfTheKeyIsButMustBe_80410607, 0x2, "key", "base color space");
            p->Add("v1", "null");
            p->Add("v2", "valid color space");
            BSE::ReportError(this, p);
        } else if (nBaseFault != 0) {
            BSE::CError* p = NewIssue(MSG::kValueOfTheKeyMustBeOfType_80410603, 0x2, "key", "base color space");
            p->Add("type", "device or CIE-based color space or a Separation or DeviceN space");
            BSE::ReportError(this, p);
        } else
            CheckColorSpace(pBase, bReport, bInline);
        CObjectPtr pLookup = GetElement(pArray.Get(), 3);
        if (!pLookup.IsNull() && pLookup->IsStream())
            CheckKeys(MakeKeyTable(kLookupStreamKeys), pLookup.Get(), 0x2);
        // Runs on request of the profile and needs a base for its component count. For [/Indexed
        // /DeviceRGB 255 ...] it passes 3 components and the highest index 255; an index that is
        // no integer counts as 0.
        if (m_pProfile && m_pProfile->m_bIndexedColorSpaceSize && pBase != nullptr)
            CheckLookupSize(pLookup, pBase->GetComponentCount(), IntegerOr(GetElement(pArray.Get(), 2), 0));
        break;
    }
    case DOC::eFamilyPattern:
        if (cs->GetBase() != nullptr)
            CheckColorSpace(cs->GetBase(), bReport, false);
        break;
    case DOC::eFamilyICCBased: {
        CObjectPtr pProfile = pArray.IsNull() ? CObjectPtr() : pArray->IsStream() ? pArray : GetElement(pArray.Get(), 1);
        if (pProfile.IsNull() || !pProfile->IsStream()) {
            BSE::CError* p = NewIssue(MSG::kValueOfTheKeyMustBeOfType_80410603, 0x2, "key", "ICC Profile");
            p->Add("type", "stream");
            BSE::ReportError(this, p);
            break;
        }
        // Tested before the profile itself; a space that is its own alternate gets this one issue
        // and the profile is left unread.
        if (IsProfileAlternateTheSpace(pArray.Get(), pProfile.Get())) {
            BSE::CError* p = NewIssue(MSG::kKeyHasAValueWhichIsProhibited_80410609, 0x2, "key", "Alternate");
            p->Add("val", ReferenceText(pArray.Get()).GetData());
            BSE::ReportError(this, p);
            break;
        }
        int nModel = 0;
        CheckIccProfile(pProfile, nModel, false);
        break;
    }
    case DOC::eFamilySeparation: {
        CObjectScope scope(this, pArray.Get());
        CObjectPtr pName = GetElement(pArray.Get(), 1);
        if (bPDFA && nPart >= 2) {
            if (pName.IsNull() || !pName->IsName())
                Issue(MSG::kNameObjectMustBeUTF8, 0x2, "name", "separation color space");
            else {
                // The document keeps one dictionary from colorant name to the Separation array
                // that defines it. It is made at the first Separation and stored on the document,
                // so that definitions met in different places can be compared.
                CObjectPtr pRegistry = m_pDocument->GetColorants();
                if (pRegistry.IsNull()) {
                    pRegistry = new CDictionaryObject();
                    m_pDocument->SetColorants(pRegistry);
                }
                CObjectPtr pRegistered = pRegistry[pName->GetName()];
                // The first definition of a name is registered without comparison. A later one
                // that is the same indirect object needs none either; otherwise alternate and tint
                // function must be equal in structure, wherever the two arrays stand in the file.
                if (pRegistered.IsNull())
                    pRegistry->AddEntry(pName->GetName(), pArray);
                else if (!(pRegistered->IsIndirect() && pArray->IsIndirect() &&
                           pRegistered->GetObjNumber() == pArray->GetObjNumber())) {
                    CObjectPtr a1 = GetElement(pRegistered.Get(), 2), a2 = GetElement(pArray.Get(), 2);
                    CObjectPtr f1 = GetElement(pRegistered.Get(), 3), f2 = GetElement(pArray.Get(), 3);
                    if (!ObjectsEqual(a1, a2) || !ObjectsEqual(f1, f2)) {
                        unsigned short buffer[256];
                        const size_t n = BSE::LocalToUtf16(buffer, 256, pName->GetName());
                        if (n > 0 && n <= 256)
                            m_InconsistentColorants.emplace_back(reinterpret_cast<const char16_t*>(buffer));
                        Issue(MSG::kAllColorantsMustHaveTheSame, 0x2, "name", pName->GetName());
                        CColorSpace* pOld = CreateColorSpace(m_pDocument, pRegistered.Get());
                        // The registered definition gives way when the new one has an alternate or
                        // a function that the old one lacks, or when the new one is CMYK based and
                        // the old one is not. Later Separations of this name are then compared
                        // with the new array. In other cases the earlier one stays, though the
                        // issue has been raised.
                        const bool bReplace = (a1.IsNull() && !a2.IsNull()) || (f1.IsNull() && !f2.IsNull()) ||
                                              (IsCMYKBased(cs->GetAlternate()) &&
                                               !(pOld != nullptr && IsCMYKBased(pOld->GetAlternate())));
                        if (bReplace)
                            pRegistry->AddEntry(pName->GetName(), pArray);
                    }
                }
            }
        }
        // An alternate that could not be made (also one that names the space itself) is
        // invalid; it is never followed into the space again.
        CColorSpace* pAlternate = FollowedAlternate(cs);
        // Called even for a null alternate, because CheckColorSpace then raises the issue of an
        // invalid space.
        CheckColorSpace(pAlternate, bReport, false);
        // The colorants All and None are drawn in CMYK whatever the array names, but their tint
        // function still maps to the alternate that the array names.
        CColorSpace* pNamedAlternate = pAlternate;
        if (IsName(pName.Get(), "All") || IsName(pName.Get(), "None")) {
            CObjectPtr pNamed = GetElement(pArray.Get(), 2);
            // The named alternate is built from element 2 afresh, but not when the chain loops. It
            // serves just to count the outputs of the tint function.
            pNamedAlternate = pNamed.IsNull() || AlternateLoops(pArray.Get()) ? nullptr
                                                                              : CreateColorSpace(m_pDocument, pNamed.Get());
        }
        // The function must take as many inputs as the space has components and give as many
        // outputs as the alternate has; -1 is passed when there is no alternate to count.
        // OnFunction sees just a function that fits.
        if (CFunction::Fits(GetElement(pArray.Get(), 3).Get(), cs->GetComponentCount(),
                            pNamedAlternate == nullptr ? -1 : pNamedAlternate->GetComponentCount()))
            OnFunction(GetElement(pArray.Get(), 3));
        else
            Issue(MSG::kFunctionIsInvalid, 0x2);
        break;
    }
    case DOC::eFamilyDeviceN: {
        CObjectScope scope(this, pArray.Get());
        CObjectPtr pNames = GetElement(pArray.Get(), 1);
        CObjectPtr pAttributes = GetElement(pArray.Get(), 4);
        const bool bNChannel = IsName(pAttributes["Subtype"].Get(), "NChannel");
        CObjectPtr pColorants = pAttributes["Colorants"];
        // Attributes, Process and Components are each optional; the chained lookups rely on a
        // missing entry giving a null object instead of failing.
        CObjectPtr pComponents = pAttributes["Process"]["Components"];
        const int nNames = !pNames.IsNull() && pNames->IsArray() ? pNames->GetSize() : 0;
        if (bPDFA && nPart >= 2)
            for (int i = 0; i < nNames; ++i) {
                CObjectPtr pN = pNames[i];
                const uint32_t nRejected = RejectedColorantName(pN.Get(), bNChannel);
                if (nRejected == MSG::kNameObjectMustBeUTF8) {
                    char szWhat[48];
                    // The number in the message counts from 0, as the array index does.
                    std::snprintf(szWhat, sizeof szWhat, "colorant no. %d", i);
                    Issue(MSG::kNameObjectMustBeUTF8, 0x2, "name", szWhat);
                    continue;
                }
                const char* sz = NameOf(pN);
                if (nRejected == MSG::kDictionaryMustNotContainTheKey) {
                    Issue(MSG::kDictionaryMustNotContainTheKey, 0x2, "key", sz);
                    continue;
                }
                // The four process colorants need no entry in Colorants. In an NChannel space they
                // must appear among the components of the Process dictionary; in a plain DeviceN
                // space nothing more is asked of them.
                if (std::strcmp(sz, "Cyan") == 0 || std::strcmp(sz, "Magenta") == 0 || std::strcmp(sz, "Yellow") == 0 ||
                    std::strcmp(sz, "Black") == 0) {
                    if (bNChannel) {
                        bool bListed = false;
                        if (!pComponents.IsNull() && pComponents->IsArray())
                            for (int k = 0, n = pComponents->GetSize(); k < n && !bListed; ++k)
                                bListed = IsName(pComponents[k].Get(), sz);
                        if (!bListed)
                            Issue(MSG::kKeyIsRequiredButMissing_80410604, 0x2, "key", sz);
                    }
                } else if (std::strcmp(sz, "None") == 0) {
                    // (Outside an NChannel space None is a colorant that paints nothing.)
                } else {
                    // A spot colorant needs an entry in Colorants that is a Separation of the same
                    // name. For the name /Spot1 whose entry is [/Separation /Spot2 ...], the issue
                    // carries Spot2 as the value found and Spot1 as the value wanted.
                    CObjectPtr pSep = pColorants.IsNull() ? CObjectPtr() : pColorants[sz];
                    if (pSep.IsNull())
                        Issue(MSG::kKeyIsRequiredButMissing_80410604, 0x2, "key", sz);
                    else {
                        const char* szSep = NameOf(GetElement(pSep.Get(), 1));
                        if (szSep == nullptr || std::strcmp(szSep, sz) != 0) {
                            BSE::CError* p = NewIssue(MSG::kValueOfTheKeyIsButMustBe_00418607, 0x2, "key", "colorant name");
                            p->Add("v1", szSep != nullptr ? szSep : "");
                            p->Add("v2", sz);
                            BSE::ReportError(this, p);
                        }
                    }
                }
            }
        const int nMax = MaxDeviceNColorants(m_Compliance.GetCode());
        if (nMax > 0 && nNames > nMax) {
            BSE::CError* p = NewIssue(MSG::kNumberOfColorantsExceedsMaximumOf, 0x2);
            p->Add("n", nNames);
            p->Add("nmax", nMax);
            BSE::ReportError(this, p);
            // Holds just under the limit of 8, since under a limit of 32 the count is already
            // above it. Ten colorants against 8 raise the issue and update the upgrade state;
            // forty raise the issue alone.
            if (nNames <= 32)
                UpdateUpgradeState(m_iVisualChange);
        }
        // Goes over the dictionary itself, not over the names of the array, so entries that the
        // array does not use are checked too, and in files that are not PDF/A as well.
        if (!pColorants.IsNull() && pColorants->IsDictionary())
            for (int pos = pColorants->GetBegin(); pos != pColorants->GetEnd(); pos = pColorants->GetNext(pos)) {
                const char* szKey = pColorants->GetKey(pos);
                CObjectPtr pValue = pColorants->GetValue(pos);
                const char* szSep = NameOf(GetElement(pValue.Get(), 1));
                if (szKey == nullptr || szSep == nullptr || std::strcmp(szSep, szKey) != 0) {
                    BSE::CError* p = NewIssue(MSG::kValueOfTheKeyIsButMustBe_80410607, 0x2, "key", "Name");
                    p->Add("v1", szSep != nullptr ? szSep : "");
                    p->Add("v2", szKey != nullptr ? szKey : "");
                    BSE::ReportError(this, p);
                }
                // The entry is checked as a colour space of its own, even after a wrong name; a
                // value that yields no space is reported as invalid there.
                CheckColorSpaceObject(pValue, bReport, false);
            }
        CColorSpace* pAlternate = FollowedAlternate(cs);
        // FollowedAlternate just decides whether the alternate can be entered. The check then
        // starts from the object in the array, so that an abbreviated name is found too; the null
        // call reports the alternate as invalid.
        if (pAlternate != nullptr)
            CheckColorSpaceObject(GetElement(pArray.Get(), 2), bReport, false);
        else
            CheckColorSpace(nullptr, bReport, false);
        // The inputs are counted from the names array, so a missing or wrong array counts as 0
        // inputs.
        if (CFunction::Fits(GetElement(pArray.Get(), 3).Get(), nNames,
                            pAlternate == nullptr ? -1 : pAlternate->GetComponentCount()))
            OnFunction(GetElement(pArray.Get(), 3));
        else
            Issue(MSG::kFunctionIsInvalid, 0x2);
        break;
    }
    default: break;
    }
    return true;
}

} // namespace PDF
