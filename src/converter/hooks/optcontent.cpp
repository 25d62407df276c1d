// Optional content in the copy: the properties of the catalog rebuilt for PDF/A-2 and later
// (named and unique configurations, no usage application dictionaries, every group listed in
// Order and Locked), and the searches through optional-content lists.
#include <cstring>
#include <functional>
#include <string>
#include <unordered_set>
#include <vector>

#include "base/error.h"
#include "base/messagecodes.h"
#include "converter/converter.h"
#include "pdf/document/ocg.h"
#include "pdf/document/visited.h"
#include "converter/hooks/catalog.h"
#include "converter/hooks/keytags.h"
#include "converter/reporting.h"
#include "pdf/objects/array.h"
#include "pdf/objects/dictionary.h"
#include "pdf/objects/textstring.h"
#include "pdf/objects/utilities.h"
#include "pdf/objects/values.h"

namespace PDF {

namespace {

// Visits every element of the array and of the arrays nested in it, each array once (by object
// number or identity), until the test answers true.
template <class TTest> bool SearchNestedArrays(CObject* pArray, TTest test) {
    CObjectPtr pStart = DirectValue(pArray);
    if (pStart.IsNull() || !pStart->IsArray())
        return false;
    std::vector<CObjectPtr> stack{pStart};
    std::unordered_set<const CObject*> seen{pStart.Get()};
    std::unordered_set<int> seenNumbers;
    if (pArray->GetType() == eIndirect && pArray->GetObjNumber() > 0)
        seenNumbers.insert(pArray->GetObjNumber());
    while (!stack.empty()) {
        CObjectPtr pCurrent = stack.back();
        stack.pop_back();
        const int n = pCurrent->GetSize();
        for (int i = 0; i < n; ++i) {
            CObjectPtr pElement = (*pCurrent)[i];
            if (pElement.IsNull())
                continue;
            if (test(pElement.Get()))
                return true;
            CObjectPtr pValue = DirectValue(pElement.Get());
            if (pValue.IsNull() || !pValue->IsArray())
                continue;
            const int nNumber = pElement->GetType() == eIndirect ? pElement->GetObjNumber() : 0;
            if (nNumber > 0 ? !seenNumbers.insert(nNumber).second : !seen.insert(pValue.Get()).second)
                continue;
            seen.insert(pValue.Get());
            stack.push_back(pValue);
        }
    }
    return false;
}

std::u16string TextOf(CObject* pObject) {
    CObjectPtr pValue = DirectValue(pObject);
    if (pValue.IsNull() || !pValue->IsString())
        return std::u16string();
    CTextString text(pValue->GetStringValue());
    const unsigned short* p = text.GetUnicode();
    return p == nullptr ? std::u16string() : std::u16string(reinterpret_cast<const char16_t*>(p));
}

// The array under the key, made (and stored) when missing or of another kind.
CObjectPtr ArrayEntry(CObject* pDictionary, const char* szKey) {
    CObjectPtr pArray = DirectValue(GetEntry(pDictionary, szKey).Get());
    if (pArray.IsNull() || !pArray->IsArray()) {
        pArray = new CArrayObject();
        pDictionary->AddEntry(szKey, pArray);
    }
    return pArray;
}

void AddToList(CObject* pConfiguration, const char* szKey, CObject* pGroup) {
    CObjectPtr pArray = ArrayEntry(pConfiguration, szKey);
    for (int i = 0; i < pArray->GetSize(); ++i)
        if (IsSameObject((*pArray)[i].Get(), pGroup))
            return;
    pArray->Add(CObjectPtr(pGroup));
}

void RemoveFromList(CObject* pConfiguration, const char* szKey, CObject* pGroup) {
    CObjectPtr pArray = DirectValue(GetEntry(pConfiguration, szKey).Get());
    if (pArray.IsNull() || !pArray->IsArray())
        return;
    for (int i = 0; i < pArray->GetSize(); ++i)
        if (IsSameObject((*pArray)[i].Get(), pGroup)) {
            pArray->Delete(i);
            return;
        }
}

} // namespace

bool ContainsObject(CObject* pArray, CObject* pObject) {
    if (pArray == nullptr || pObject == nullptr)
        return false;
    return SearchNestedArrays(pArray, [pObject](CObject* pElement) { return IsSameObject(pElement, pObject); });
}

bool ReferencesUsedOcg(CObject* pArray, const BSE::CPaletteVector& objectFlags) {
    if (pArray == nullptr)
        return false;
    return SearchNestedArrays(pArray, [&objectFlags](CObject* pElement) {
        if (pElement->GetType() != eIndirect)
            return false;
        const int n = pElement->GetObjNumber();
        return n >= 1 && (objectFlags.GetOr0(static_cast<size_t>(n)) & 0x80000) != 0;
    });
}

void SetOCGVisibility(CObject* pConfiguration, CObject* pGroup, bool bOn) {
    if (pConfiguration == nullptr || pGroup == nullptr)
        return;
    CObjectPtr pBase = DirectValue(GetEntry(pConfiguration, "BaseState").Get());
    const char* szBase = pBase.IsNull() ? nullptr : pBase->GetName();
    const std::string base = szBase == nullptr ? "ON" : szBase;
    if (base == "ON") {
        if (bOn)
            RemoveFromList(pConfiguration, "OFF", pGroup);
        else
            AddToList(pConfiguration, "OFF", pGroup);
    } else if (base == "OFF") {
        if (bOn)
            AddToList(pConfiguration, "ON", pGroup);
        else
            RemoveFromList(pConfiguration, "ON", pGroup);
    } else {
        AddToList(pConfiguration, bOn ? "ON" : "OFF", pGroup);
    }
}

// A list of the document's groups copied anew. An element stays where it is a group: an
// indirect dictionary that is no object of another kind (reported as such) and, in the
// document's list, one whose copy the content made (and was not listed before), in the other
// lists one the document's list kept. An Order keeps the label that begins a list too, and its
// nested lists, each indirect one once and no deeper than viewers read them. Elements of
// another kind (a damaged file's names and numbers) are left out, reported once; so are
// references to objects the file lost, groups of no document list and repeated ones, which
// viewers skip.
CObjectPtr CConverter::CopyGroupList(CObject* pList, const char* szKey, EGroupList kind) {
    CObjectPtr pTop = DirectValue(pList);
    if (pTop.IsNull() || !pTop->IsArray())
        return CObjectPtr();
    std::unordered_set<int> entered;
    if (pList->GetType() == eIndirect && pList->GetObjNumber() > 0)
        entered.insert(pList->GetObjNumber());
    std::unordered_set<int> listed;
    bool bReported = false;
    std::function<CObjectPtr(CObject*, int)> copyLevel = [&](CObject* pArray, int nDepth) {
        CObjectPtr pCopy(new CArrayObject());
        for (int i = 0, n = pArray->GetSize(); i < n; ++i) {
            CObjectPtr pElement = (*pArray)[i];
            CObjectPtr pValue = DirectValue(pElement.Get());
            if (pValue.IsNull() || pValue->GetType() == 0)
                continue;
            // (A stream's value reads as its dictionary: it is reported as of another kind.)
            if (pValue->IsDictionary()) {
                if (pElement->GetType() != eIndirect || IsReportedAsOfAnotherKindThanOcg(pElement.Get()))
                    continue;
                const int nNumber = pElement->GetObjNumber();
                if (kind != EGroupList::kDocument && m_keptOcgNumbers.count(nNumber) == 0)
                    continue;
                CObjectPtr pGroup = GetOutputFile()->GetCopiedObject(GetInputFile(), nNumber);
                if (pGroup.IsNull() || !listed.insert(nNumber).second)
                    continue;
                if (kind == EGroupList::kDocument)
                    m_keptOcgNumbers.insert(nNumber);
                pCopy->Add(pGroup);
                continue;
            }
            if (kind == EGroupList::kOrder && i == 0 && pValue->IsString()) {
                ScopedObjectAssignment<const void*> role(m_keyTag, nullptr);
                if (CObjectPtr pLabel = Traverse(pElement.Get()); !pLabel.IsNull())
                    pCopy->Add(pLabel);
                continue;
            }
            if (kind == EGroupList::kOrder && pValue->IsArray()) {
                const int nNumber = pElement->GetType() == eIndirect ? pElement->GetObjNumber() : 0;
                if (nDepth >= kMaxOrderDepth || (nNumber > 0 && !entered.insert(nNumber).second))
                    continue;
                if (CObjectPtr pNested = copyLevel(pValue.Get(), nDepth + 1); pNested->GetSize() > 0)
                    pCopy->Add(pNested);
                continue;
            }
            if (!bReported) {
                bReported = true;
                BSE::CError text(MSG::kValueOfTheKeyMustBeOfType_80410603, "key", szKey);
                text.Add("type", kind == EGroupList::kOrder ? "dictionary or array" : "dictionary");
                AddConversionEvent(2, 1, ErrorMessage(&text));
            }
        }
        return pCopy;
    };
    return copyLevel(pTop.Get(), 1);
}

// The optional content properties before their entry walk: the document's groups, the default
// configuration with a name and the other configurations with unique names.
void CConverter::PrepareOptionalContent(CObject* pProperties, CObject* pCopy) {
    // (The list is copied anew: an indirect list that another role copied before, reached
    // through a damaged reference, was written as that role found it.)
    m_keptOcgNumbers.clear();
    m_documentOcgs = CopyGroupList(GetEntry(pProperties, "OCGs").Get(), "OCGs", EGroupList::kDocument);
    if (!m_documentOcgs.IsNull())
        pCopy->AddEntry("OCGs", m_documentOcgs);
    CObjectPtr pDefault;
    {
        // The objects copied for D stay in memory, so that the configuration can still change.
        ScopedObjectAssignment<bool> flush(m_bFlush, false);
        ScopedObjectAssignment<const void*> role(m_keyTag, OptionalContentConfigKeys);
        pDefault = Traverse(OcConfigurationOfItsOwn(GetEntry(pProperties, "D").Get()).Get());
    }
    // A default configuration of another kind than a dictionary (a damaged file's number) sets
    // nothing a viewer applies: every group keeps its default state, as with an empty one.
    if (IsMistypedEntry("D", pDefault.Get(), {{"D", EEntryKind::kDictionary}}))
        pDefault = new CDictionaryObject();
    std::vector<std::u16string> names;
    CObjectPtr pDefaultValue = DirectValue(pDefault.Get());
    if (!pDefaultValue.IsNull() && pDefaultValue->IsDictionary()) {
        if (GetEntry(pDefaultValue.Get(), "Name").IsNull())
            pDefaultValue->AddEntry("Name", CObjectPtr(new CStringObject(CString("Default"))));
        names.push_back(TextOf(GetEntry(pDefaultValue.Get(), "Name").Get()));
    }
    if (!pDefault.IsNull())
        pCopy->AddEntry("D", pDefault);
    CObjectPtr pConfigs = DirectValue(GetEntry(pProperties, "Configs").Get());
    CObjectPtr pKept(new CArrayObject());
    const int n = !pConfigs.IsNull() && pConfigs->IsArray() ? pConfigs->GetSize() : 0;
    for (int i = 0; i < n; ++i) {
        CObjectPtr pElement = (*pConfigs)[i];
        const std::u16string name = TextOf(GetEntry(DirectValue(pElement.Get()).Get(), "Name").Get());
        bool bUnique = !name.empty();
        for (const std::u16string& other : names)
            bUnique = bUnique && other != name;
        if (!bUnique)
            continue;
        ScopedObjectAssignment<const void*> role(m_keyTag, OptionalContentConfigKeys);
        CObjectPtr pResult = Traverse(OcConfigurationOfItsOwn(pElement.Get()).Get());
        if (pResult.IsNull())
            continue;
        names.push_back(name);
        pKept->Add(pResult);
    }
    if (pKept->GetSize() > 0)
        pCopy->AddEntry("Configs", pKept);
}

// A configuration is completed in its copy (a name, every group in its order, the states of its
// usage applications). One that is an object of another kind (a damaged reference naming the
// page, the catalog, a group, an annotation) or that another role copied already (the optional
// content properties themselves) would be completed in that object's copy: a page, a font or the
// catalog gained a Name, and the configuration kept none where that copy was written first.
// Viewers read such an object by its configuration entries; those go into a dictionary of the
// configuration's own.
CObjectPtr CConverter::OcConfigurationOfItsOwn(CObject* pEntry) {
    if (pEntry == nullptr || pEntry->GetType() != eIndirect || pEntry->GetObjNumber() <= 0 ||
        pEntry->GetFile() != static_cast<CFile*>(GetInputFile()))
        return CObjectPtr(pEntry);
    CObjectPtr pValue = DirectValue(pEntry);
    if (pValue.IsNull() || pValue->GetType() != eDictionary)
        return CObjectPtr(pEntry);
    if (ClassifyObject(pValue.Get()) == nullptr && !IsInputPage(pEntry) &&
        !GetOutputFile()->GetCopyMaps().IsCopied(GetInputFile(), pEntry->GetObjNumber()))
        return CObjectPtr(pEntry);
    CObjectPtr pOwn(new CDictionaryObject());
    for (const char* szKey : {"Name", "Creator", "BaseState", "ON", "OFF", "Intent", "AS", "Order", "ListMode",
                              "RBGroups", "Locked"})
        if (CObjectPtr pEntryValue = GetEntry(pValue.Get(), szKey); !pEntryValue.IsNull())
            pOwn->AddEntry(szKey, pEntryValue);
    return pOwn;
}

bool CConverter::IsListedInputOcg(CObject* pObject) {
    if (pObject == nullptr || pObject->GetType() != eIndirect || GetInput() == nullptr ||
        pObject->GetFile() != static_cast<CFile*>(GetInputFile()))
        return false;
    if (!m_inputOcgsRead) {
        m_inputOcgsRead = true;
        CObjectPtr pGroups = DirectValue(
            GetEntry(DirectValue(GetEntry(GetInput()->GetCatalog().Get(), "OCProperties").Get()).Get(), "OCGs").Get());
        const int n = !pGroups.IsNull() && pGroups->IsArray() ? pGroups->GetSize() : 0;
        for (int i = 0; i < n; ++i) {
            // (An object of another kind, a membership dictionary say, that the list names is
            // no group: completed as one where content reaches it, it was a group in the copy.)
            CObjectPtr pElement = (*pGroups)[i];
            if (!pElement.IsNull() && pElement->GetType() == eIndirect && TypeOfAnotherKindThanOcg(pElement.Get()) == nullptr)
                m_inputOcgNumbers.insert(pElement->GetObjNumber());
        }
    }
    return m_inputOcgNumbers.count(pObject->GetObjNumber()) != 0;
}

void CConverter::CompleteOcg(CObject* pCopy) {
    CObjectPtr pType = DirectValue(GetEntry(pCopy, "Type").Get());
    if (pType.IsNull()) {
        const BSE::CError text(MSG::kKeyIsRequiredButMissing_80410604, "key", "Type");
        AddConversionEvent(2, 1, ErrorMessage(&text));
    } else if (!pType->IsName() || std::string(pType->GetName()) != "OCG") {
        ReportTypeOfAnotherName(pType->IsName() ? pType->GetName() : "", "OCG");
    }
    pCopy->AddEntry("Type", CObjectPtr(new CNameObject("OCG")));
    CObjectPtr pIntent = DirectValue(GetEntry(pCopy, "Intent").Get());
    if (pIntent.IsNull() || pIntent->IsName())
        return;
    bool bNames = pIntent->IsArray();
    for (int i = 0; bNames && i < pIntent->GetSize(); ++i) {
        CObjectPtr pElement = DirectValue((*pIntent)[i].Get());
        bNames = !pElement.IsNull() && pElement->IsName();
    }
    if (bNames)
        return;
    ReportValueOfAnotherKind("Intent", ValueKindName(pIntent.Get()));
    pCopy->DeleteEntry("Intent");
}

int CConverter::ConvertOptionalContentEntry(const void* pRole, const std::string& key, CObject* pValue,
                                            CObjectPtr& pResult) {
    if (m_compliance.GetPart() < 2)
        return 0;
    if (pRole == OptionalContentKeys)
        return key == "OCGs" || key == "D" || key == "Configs" ? 1 : 0;
    if (pRole != OptionalContentConfigKeys)
        return 0;
    // Entries of another kind (a damaged file's number for a name, a list or a text) are none a
    // viewer applies: left out, reported (a default configuration then gets a name of its own).
    if (IsMistypedEntry(key, pValue,
                        {{"Name", EEntryKind::kString},
                         {"Creator", EEntryKind::kString},
                         {"BaseState", EEntryKind::kName},
                         {"ON", EEntryKind::kArray},
                         {"OFF", EEntryKind::kArray},
                         {"ListMode", EEntryKind::kName},
                         {"RBGroups", EEntryKind::kArray},
                         {"Locked", EEntryKind::kArray},
                         {"Intent", EEntryKind::kNameOrArray}}))
        return 1;
    if (key == "AS") {
        CObjectPtr pArray = DirectValue(pValue);
        if (!pArray.IsNull() && pArray->IsArray() && pArray->GetSize() > 0) {
            const BSE::CError text(MSG::kRemoveUsageApplicationDictionaries);
            AddConversionEvent(0x400, 1, ErrorMessage(&text));
        }
        return 1;
    }
    // The lists of groups are copied anew (CopyGroupList); one left empty is none.
    if (key == "Order" || key == "ON" || key == "OFF" || key == "Locked") {
        pResult = CopyGroupList(pValue, key.c_str(), key == "Order" ? EGroupList::kOrder : EGroupList::kGroups);
        if (!pResult.IsNull() && pResult->GetSize() == 0)
            pResult = CObjectPtr();
        return 2;
    }
    if (key == "RBGroups") {
        CObjectPtr pGroups = DirectValue(pValue);
        CObjectPtr pCopy(new CArrayObject());
        bool bReported = false;
        for (int i = 0, n = pGroups.IsNull() ? 0 : pGroups->GetSize(); i < n; ++i) {
            CObjectPtr pElement = (*pGroups)[i];
            CObjectPtr pList = DirectValue(pElement.Get());
            if (pList.IsNull() || pList->GetType() == 0)
                continue;
            if (!pList->IsArray()) {
                if (!bReported) {
                    bReported = true;
                    BSE::CError text(MSG::kValueOfTheKeyMustBeOfType_80410603, "key", "RBGroups");
                    text.Add("type", "array");
                    AddConversionEvent(2, 1, ErrorMessage(&text));
                }
                continue;
            }
            if (CObjectPtr pMembers = CopyGroupList(pElement.Get(), "RBGroups", EGroupList::kGroups);
                pMembers->GetSize() > 0)
                pCopy->Add(pMembers);
        }
        if (pCopy->GetSize() > 0)
            pResult = pCopy;
        return 2;
    }
    return 0;
}

// A configuration after its entries: every group of the document in Order (and then Locked),
// and the view states of its usage application dictionaries applied.
void CConverter::CompleteOcConfiguration(CObject* pConfiguration, CObject* pCopy) {
    if (m_compliance.GetPart() < 2)
        return;
    CObjectPtr pOrder = DirectValue(GetEntry(pCopy, "Order").Get());
    CObjectPtr pGroups = DirectValue(m_documentOcgs.Get());
    if (!pOrder.IsNull() && pOrder->IsArray() && !pGroups.IsNull() && pGroups->IsArray()) {
        for (int i = 0; i < pGroups->GetSize(); ++i) {
            CObjectPtr pGroup = (*pGroups)[i];
            if (pGroup.IsNull() || ContainsObject(pOrder.Get(), pGroup.Get()))
                continue;
            pOrder->Add(pGroup);
            CObjectPtr pLocked = ArrayEntry(pCopy, "Locked");
            if (!ContainsObject(pLocked.Get(), pGroup.Get()))
                pLocked->Add(pGroup);
        }
    }
    CObjectPtr pUsages = DirectValue(GetEntry(pConfiguration, "AS").Get());
    const int nUsages = !pUsages.IsNull() && pUsages->IsArray() ? pUsages->GetSize() : 0;
    for (int i = 0; i < nUsages; ++i) {
        CObjectPtr pUsage = DirectValue((*pUsages)[i].Get());
        if (!IsName(DirectValue(GetEntry(pUsage.Get(), "Event").Get()).Get(), "View"))
            continue;
        CObjectPtr pList = DirectValue(GetEntry(pUsage.Get(), "OCGs").Get());
        const int nList = !pList.IsNull() && pList->IsArray() ? pList->GetSize() : 0;
        for (int j = 0; j < nList; ++j) {
            CObjectPtr pGroup = (*pList)[j];
            if (pGroup.IsNull() || pGroup->GetType() != eIndirect)
                continue;
            CObjectPtr pView = DirectValue(
                GetEntry(DirectValue(GetEntry(DirectValue(pGroup.Get()).Get(), "Usage").Get()).Get(), "View").Get());
            CObjectPtr pState = DirectValue(GetEntry(pView.Get(), "ViewState").Get());
            const bool bOn = IsName(pState.Get(), "ON");
            if (!bOn && !IsName(pState.Get(), "OFF"))
                continue;
            if (m_keptOcgNumbers.count(pGroup->GetObjNumber()) == 0)
                continue;
            CObjectPtr pGroupCopy = GetOutputFile()->GetCopiedObject(GetInputFile(), pGroup->GetObjNumber());
            if (!pGroupCopy.IsNull())
                SetOCGVisibility(pCopy, pGroupCopy.Get(), bOn);
        }
    }
}

bool CConverter::IsReportedAsOfAnotherKindThanOcg(CObject* pElement) {
    if (const char* szType = TypeOfAnotherKindThanOcg(pElement)) {
        ReportTypeOfAnotherName(szType, "OCG");
        return true;
    }
    CObjectPtr pValue = DirectValue(pElement);
    if (pValue.IsNull() || !pValue->IsDictionary())
        return false;
    // (A stream's value reads as its dictionary.) Its copy is the one its own role wrote, a form
    // or an image, which the list would name as a group.
    if (pElement->IsStream() || pValue->IsStream()) {
        BSE::CError text(MSG::kValueOfTheKeyMustBeOfType_80410603, "key", "OCGs");
        text.Add("type", "dictionary");
        AddConversionEvent(2, 1, ErrorMessage(&text));
        return true;
    }
    // Completed as a group, the copy of one without Type of another kind took the Type OCG, or
    // kept its own kind's (a font's Type) or none where it was written first.
    if (!GetEntry(pValue.Get(), "Type").IsNull() ||
        (ClassifyObject(pValue.Get()) == nullptr && !HasEntriesBeside(pValue.Get(), {"Name", "Intent", "Usage"})))
        return false;
    const BSE::CError text(MSG::kKeyIsRequiredButMissing_80410604, "key", "Type");
    AddConversionEvent(2, 1, ErrorMessage(&text));
    return true;
}

const char* CConverter::TypeOfAnotherKindThanOcg(CObject* pElement) {
    CObjectPtr pValue = DirectValue(pElement);
    if (pValue.IsNull() || !pValue->IsDictionary())
        return nullptr;
    if (pElement != nullptr && pElement->GetType() == eIndirect && pElement->GetFile() == static_cast<CFile*>(GetInputFile())) {
        CObjectPtr pRoot = GetInputFile()->GetRoot();
        if (!pRoot.IsNull() && pRoot->GetType() == eIndirect && pRoot->GetObjNumber() == pElement->GetObjNumber())
            return "Catalog";
        if (IsInputPage(pElement))
            return "Page";
    }
    // (A membership dictionary, which content names as it names a group, is of no kind the
    // classification knows. One without the groups or the expression that make its visibility
    // is a group whose Type a damaged file changed.)
    if (IsName(DirectValue(GetEntry(pValue.Get(), "Type").Get()).Get(), "OCMD") &&
        (!GetEntry(pValue.Get(), "OCGs").IsNull() || !GetEntry(pValue.Get(), "VE").IsNull()))
        return "OCMD";
    CObjectPtr pType = DirectValue(GetEntry(pValue.Get(), "Type").Get());
    const char* szType = !pType.IsNull() && pType->IsName() ? pType->GetName() : nullptr;
    if (szType == nullptr)
        return nullptr;
    const KeyTableEntry* pKind = ClassifyObject(pValue.Get());
    if (pKind != nullptr && pKind != OcgArrayTag)
        return szType;
    // A dictionary of a Type the classification does not know (a page's or a form's transparency
    // group that a damaged reference names) is no group either where it lacks a group's Name: a
    // group whose Type a damaged file changed keeps its Name.
    return std::strcmp(szType, "OCG") != 0 && GetEntry(pValue.Get(), "Name").IsNull() ? szType : nullptr;
}

} // namespace PDF
