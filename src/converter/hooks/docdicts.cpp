// Document-level dictionaries in the copy: the Names dictionary and the nodes of name and number
// trees (with their Limits recomputed), the interactive form, permissions, signature references,
// mark information, collections, output intents and the document information.
#include <string>
#include <unordered_set>
#include <vector>

#include "base/error.h"
#include "base/limits.h"
#include "base/messagecodes.h"
#include "colour/lcms.h"
#include "converter/converter.h"
#include "converter/hooks/keytags.h"
#include "converter/reporting.h"
#include "pdf/objects/array.h"
#include "pdf/objects/dictionary.h"
#include "pdf/objects/textstring.h"
#include "pdf/objects/utilities.h"
#include "pdf/objects/values.h"

namespace PDF {

namespace {

bool IsEmptyText(CObject* pObject) {
    CObjectPtr pValue = DirectValue(pObject);
    return pValue.IsNull() || !pValue->IsString() || pValue->GetStringValue().GetLength() == 0;
}

bool IsTreeNodeRole(const void* pRole) {
    return pRole == NameTreeNodeKeys || pRole == DestsTreeNodeKeys || pRole == NumberTreeNodeKeys;
}

bool IsNumberTreeRole(const void* pRole) {
    return pRole == NumberTreeKeys || pRole == NumberTreeNodeKeys;
}

bool IsTreeRole(const void* pRole) {
    return IsTreeNodeRole(pRole) || IsNumberTreeRole(pRole) || pRole == NameTreeKeys || pRole == DestsTreeKeys ||
           pRole == IdTreeKeys;
}

// The low (bHigh false) or high limit of an output tree node: from its Names (Nums), else from
// the Limits of its first or last kid. Null when there is none.
CObjectPtr NodeLimit(CObject* pNode, bool bNumbers, bool bHigh) {
    CObjectPtr pEntries = DirectValue(GetEntry(pNode, bNumbers ? "Nums" : "Names").Get());
    if (!pEntries.IsNull() && pEntries->IsArray() && pEntries->GetSize() >= 2)
        return DirectValue((*pEntries)[bHigh ? pEntries->GetSize() - 2 : 0].Get());
    CObjectPtr pKids = DirectValue(GetEntry(pNode, "Kids").Get());
    if (pKids.IsNull() || !pKids->IsArray() || pKids->GetSize() == 0)
        return CObjectPtr();
    CObjectPtr pKid = DirectValue((*pKids)[bHigh ? pKids->GetSize() - 1 : 0].Get());
    CObjectPtr pLimits = DirectValue(GetEntry(pKid.Get(), "Limits").Get());
    if (pLimits.IsNull() || !pLimits->IsArray() || pLimits->GetSize() < 2)
        return CObjectPtr();
    return DirectValue((*pLimits)[bHigh ? 1 : 0].Get());
}

bool IsLimitKind(CObject* pValue, bool bNumbers) {
    return pValue != nullptr && (bNumbers ? pValue->GetType() == eInteger : pValue->IsString());
}

bool IsSameLimit(CObject* pA, CObject* pB) {
    if (pA == nullptr || pB == nullptr || pA->GetType() != pB->GetType())
        return false;
    if (pA->GetType() == eInteger)
        return pA->GetIntegerValue() == pB->GetIntegerValue();
    return pA->IsString() && pA->GetStringValue() == pB->GetStringValue();
}

void RecomputeLimits(CObject* pCopy, bool bNumbers) {
    CObjectPtr pLow = NodeLimit(pCopy, bNumbers, false);
    CObjectPtr pHigh = NodeLimit(pCopy, bNumbers, true);
    if (!IsLimitKind(pLow.Get(), bNumbers) || !IsLimitKind(pHigh.Get(), bNumbers))
        return;
    CObjectPtr pLimits = DirectValue(GetEntry(pCopy, "Limits").Get());
    if (pLimits.IsNull() || !pLimits->IsArray()) {
        pLimits = new CArrayObject();
        pCopy->AddEntry("Limits", pLimits);
    }
    pLimits->SetSize(2);
    if (!IsSameLimit(DirectValue((*pLimits)[0].Get()).Get(), pLow.Get()))
        pLimits->SetAt(0, pLow);
    if (!IsSameLimit(DirectValue((*pLimits)[1].Get()).Get(), pHigh.Get()))
        pLimits->SetAt(1, pHigh);
}

// The entries of a tree node's copy (Nums or Names) as pairs of a key and its value. A damaged
// file that lost a key (or has an element too many) shifts every pair after it; viewers then
// read the values as keys. An element met where a key stands that is no key (an integer, or
// a string) is left out, so that the pairs after it are read as they were written. Returns the
// index, in the input's array, of the first element left out, or -1.
int DropElementsWithoutKey(CObject* pCopy, bool bNumbers) {
    CObjectPtr pEntries = GetEntry(pCopy, bNumbers ? "Nums" : "Names");
    if (pEntries.IsNull() || !pEntries->IsArray())
        return -1;
    const int n = pEntries->GetSize();
    int iFirst = -1;
    CObjectPtr pKept(new CArrayObject());
    for (int i = 0; i < n; ++i) {
        CObjectPtr pKey = DirectValue((*pEntries)[i].Get());
        if (!IsLimitKind(pKey.Get(), bNumbers)) {
            if (iFirst < 0)
                iFirst = i;
            continue;
        }
        pKept->Add((*pEntries)[i]);
        if (i + 1 < n)
            pKept->Add((*pEntries)[++i]);
    }
    if (iFirst >= 0)
        pCopy->AddEntry(bNumbers ? "Nums" : "Names", pKept);
    return iFirst;
}

// The output intent's identifying texts after its entries; a profile's description that names
// the condition is cut at a whole character to the string limit (nLimit bytes).
void CompleteOutputIntent(CObject* pCopy, size_t nLimit) {
    CObjectPtr pIdentifier = DirectValue(GetEntry(pCopy, "OutputConditionIdentifier").Get());
    const bool bInfoEmpty = IsEmptyText(GetEntry(pCopy, "Info").Get());
    const bool bIdentifierEmpty = IsEmptyText(pIdentifier.Get());
    const bool bCustom = !bIdentifierEmpty && pIdentifier->GetStringValue() == CString("Custom");
    if (bIdentifierEmpty) {
        CString text;
        if (bInfoEmpty) {
            CObjectPtr pProfile = GetEntry(pCopy, "DestOutputProfile");
            CObjectPtr pStream = !pProfile.IsNull() && pProfile->IsStream() ? pProfile : CObjectPtr();
            BSE::CObjectPtr<IByteStream> pData(pStream.IsNull() ? nullptr : pStream->OnGetDecodedStream());
            if (pData) {
                DOC::ClcmsProfile profile(pData.Get());
                const char* szDescription = profile.IsValid() ? profile.GetDescription() : nullptr;
                if (szDescription != nullptr && *szDescription != 0)
                    text = ReencodeTextString(CTextString(szDescription), nLimit);
            }
        }
        if (text.GetLength() == 0)
            text = CString("Custom");
        pCopy->AddEntry("OutputConditionIdentifier", CObjectPtr(new CStringObject(text)));
    }
    if ((bIdentifierEmpty || bCustom) && bInfoEmpty)
        pCopy->AddEntry("Info", CObjectPtr(new CStringObject(CString(
                                    "No further information on intended target device or production condition known."))));
}

// The object numbers of the input fields reached through Fields and Kids (each once).
std::unordered_set<int> CollectInputFields(CObject* pFields) {
    std::unordered_set<int> seen;
    std::vector<CObjectPtr> stack{DirectValue(pFields)};
    while (!stack.empty()) {
        CObjectPtr pArray = stack.back();
        stack.pop_back();
        const int n = !pArray.IsNull() && pArray->IsArray() ? pArray->GetSize() : 0;
        for (int i = 0; i < n; ++i) {
            // (An entry whose object's value is a reference again stands for the object at the
            // chain's end, whose value its copy writes.)
            CObjectPtr pField = LastOfReferenceChain((*pArray)[i].Get());
            if (pField.IsNull() || pField->GetType() != eIndirect || !seen.insert(pField->GetObjNumber()).second)
                continue;
            CObjectPtr pKids = DirectValue(GetEntry(DirectValue(pField.Get()).Get(), "Kids").Get());
            if (!pKids.IsNull() && pKids->IsArray())
                stack.push_back(pKids);
        }
    }
    return seen;
}

} // namespace

int CConverter::ConvertDocumentEntry(const void* pRole, const std::string& key, CObject* pValue,
                                     CObjectPtr& pResult) {
    const int nPart = m_compliance.GetPart();
    if (pRole == OptionalContentKeys || pRole == OptionalContentConfigKeys)
        return ConvertOptionalContentEntry(pRole, key, pValue, pResult);
    if (pRole == NamesKeys) {
        if (key == "JavaScript" || key == "AlternatePresentations" || key == "Renditions")
            return 1;
        if (key == "EmbeddedFiles") {
            CopyEmbeddedFilesTree(pValue);
            return 1;
        }
        return 0;
    }
    if (pRole == NameTreeKeys || pRole == DestsTreeKeys || pRole == NumberTreeKeys)
        return key == "Limits" ? 1 : 0;
    if (pRole == AcroFormKeys) {
        if (key == "NeedAppearances" || key == "SigFlags" || key == "CO")
            return 1;
        // Resources, a default appearance or a quadding of another kind are none a viewer
        // reads: left out, reported.
        if (IsMistypedEntry(key, pValue,
                            {{"DR", EEntryKind::kDictionary}, {"DA", EEntryKind::kString}, {"Q", EEntryKind::kInteger}}))
            return 1;
        if (key == "Fields") {
            // Fields of another kind (a name, say) list no field: the form gets the fields of
            // its widgets instead, reported.
            if (CObjectPtr pGiven = DirectValue(pValue); !pGiven.IsNull() && pGiven->GetType() != 0 && !pGiven->IsArray()) {
                ReportValueOfAnotherKind("Fields", ValueKindName(pGiven.Get()));
                return 1;
            }
            CObjectPtr pFields = RepairedFields(pValue);
            pFields = FieldListOfItsOwn(pFields.Get(), "-Fields");
            pResult = TraverseEntry(key.c_str(), pFields.Get());
            return 2;
        }
        if (key == "XFA") {
            CObjectPtr pXfa = pValue == nullptr ? CObjectPtr() : CObjectPtr(pValue);
            if (!pXfa.IsNull() && pXfa->GetType() == eIndirect && !pXfa->IsStream())
                pXfa = DirectValue(pXfa.Get());
            if (!pXfa.IsNull() && (pXfa->IsStream() || pXfa->IsArray())) {
                const BSE::CError text(MSG::kRemoveXMLFormsArchitectureXFAData);
                AddConversionEvent(1, 0x1000000, ErrorMessage(&text));
            }
            return 1;
        }
        return 0;
    }
    if (pRole == PermsKeys)
        return nPart >= 2 && key != "UR3" && key != "DocMDP" ? 1 : 0;
    if (pRole == SignatureReferenceTag)
        return nPart >= 2 && (key == "DigestLocation" || key == "DigestMethod" || key == "DigestValue") ? 1 : 0;
    if (pRole == MarkInfoTag) {
        // Flags of another kind are none a reader takes: left out, reported.
        if (IsMistypedEntry(key, pValue,
                            {{"Marked", EEntryKind::kBoolean}, {"UserProperties", EEntryKind::kBoolean},
                             {"Suspects", EEntryKind::kBoolean}}))
            return 1;
        return nPart == 1 && m_compliance.GetLevel() == 3 && key != "Marked" ? 1 : 0;
    }
    if (pRole == CollectionTag) {
        if (key == "Navigator" || key == "Colors" || key == "Folders" || key == "Split")
            return 1;
        return key == "View" && IsName(DirectValue(pValue).Get(), "C") ? 1 : 0;
    }
    if (pRole == OutputIntentKeys) {
        // Texts of another kind (a damaged file's number) name no condition: they are left out,
        // reported (an identifier the intent needs is written anew after its entries).
        if (IsMistypedEntry(key, pValue,
                            {{"OutputCondition", EEntryKind::kString}, {"OutputConditionIdentifier", EEntryKind::kString},
                             {"RegistryName", EEntryKind::kString}, {"Info", EEntryKind::kString}}))
            return 1;
        // A Type of another name or kind says nothing viewers read: the copy says OutputIntent.
        if (key == "Type") {
            CObjectPtr pType = DirectValue(pValue);
            if (!pType.IsNull() && pType->GetType() != 0 && !IsName(pType.Get(), "OutputIntent")) {
                if (pType->IsName()) {
                    ReportTypeOfAnotherName(pType->GetName(), "OutputIntent");
                } else {
                    ReportValueOfAnotherKind("Type", ValueKindName(pType.Get()));
                }
                pResult = new CNameObject("OutputIntent");
                return 2;
            }
        }
    }
    if (pRole == OutputIntentKeys && nPart >= 2) {
        if (key == "DestOutputProfileRef")
            return 1;
        if (key == "DestOutputProfile" && m_outputIntentColorSpace != nullptr && m_outputIntentKind >= 0 &&
            static_cast<size_t>(m_outputIntentKind) < m_profileStreams.size() &&
            !m_profileStreams[static_cast<size_t>(m_outputIntentKind)].IsNull()) {
            pResult = m_profileStreams[static_cast<size_t>(m_outputIntentKind)];
            return 2;
        }
        return 0;
    }
    if (pRole == DocumentInfoTag) {
        CObjectPtr pEntry = DirectValue(pValue);
        if (pEntry.IsNull())
            return 1;
        return (key == "Trapped" ? pEntry->IsName() : pEntry->IsString()) ? 0 : 1;
    }
    return 0;
}

void CConverter::PrepareDocumentDictionary(const void* pRole, CObject* pDictionary, CObject* pCopy) {
    if (pRole == OptionalContentKeys && m_compliance.GetPart() >= 2)
        PrepareOptionalContent(pDictionary, pCopy);
}

void CConverter::CompleteDocumentDictionary(const void* pRole, CObject* pDictionary, CObject* pCopy) {
    if (IsTreeRole(pRole)) {
        const bool bNumbers = IsNumberTreeRole(pRole);
        const int iDropped = DropElementsWithoutKey(pCopy, bNumbers);
        if (iDropped >= 0) {
            const std::string key = (bNumbers ? "Nums[" : "Names[") + std::to_string(iDropped) + "]";
            BSE::CError text(MSG::kValueOfTheKeyMustBeOfType_80410603, "key", key.c_str());
            text.Add("type", bNumbers ? "integer" : "string");
            AddConversionEvent(2, 1, ErrorMessage(&text));
        }
        if (IsTreeNodeRole(pRole))
            RecomputeLimits(pCopy, bNumbers);
    } else if (pRole == OptionalContentConfigKeys) {
        CompleteOcConfiguration(pDictionary, pCopy);
    } else if (pRole == OutputIntentKeys) {
        CompleteOutputIntent(pCopy, MaxPdfAStringBytes(m_compliance.GetPart()));
    } else if (pRole == AcroFormKeys) {
        CObjectPtr pFields = DirectValue(GetEntry(pCopy, "Fields").Get());
        if (pFields.IsNull() || !pFields->IsArray()) {
            pCopy->AddEntry("Fields", CObjectPtr(new CArrayObject()));
            return;
        }
        ReleaseFieldCopies(GetEntry(pDictionary, "Fields").Get(), pFields.Get());
    }
}

// The fields of an AcroForm are written out once copied; the widgets among the fields reached
// through the input's Fields and Kids lose the lock that kept them for the catalog.
void CConverter::ReleaseFieldCopies(CObject* pInputFields, CObject* pOutputFields) {
    if (!m_pendingWidgets.empty()) {
        const std::unordered_set<int> reached = CollectInputFields(pInputFields);
        for (const CObjectPtr& pWidget : m_pendingWidgets) {
            if (reached.count(pWidget->GetObjNumber()) == 0)
                continue;
            CObjectPtr pCopy = GetOutputFile()->GetCopiedObject(GetInputFile(), pWidget->GetObjNumber());
            if (!pCopy.IsNull() && pCopy->IsLocked() && m_releasedWidgets.insert(pCopy->GetObjNumber()).second) {
                // A widget listed as a field out of a broken hierarchy is a top-level field.
                CObjectPtr pCopyValue = pCopy->GetValueObject();
                if (m_topLevelFields.count(pWidget->GetObjNumber()) == 0)
                    AdoptWidgetCopy(pWidget.Get(), pCopy.Get(), nullptr);
                else if (!pCopyValue.IsNull() &&
                    pCopyValue->IsDictionary()) {
                    MakeTopLevelField(pWidget.Get(), pCopyValue.Get());
                    pCopy->SetDirty(true);
                }
                pCopy->Unlock();
                pCopy->Flush(true);
            }
        }
    }
    for (int i = 0; i < pOutputFields->GetSize(); ++i) {
        CObjectPtr pField = (*pOutputFields)[i];
        if (!pField.IsNull() && pField->GetType() == eIndirect && !pField->IsLocked())
            pField->Flush(true);
    }
}

} // namespace PDF
