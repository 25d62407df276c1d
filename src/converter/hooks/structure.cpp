// The logical structure in the copy: the structure-tree copier that rebuilds the kids of every
// element, the steps of the dictionary hook for the structure tree root and its elements, and
// the role-map repair of the accessible levels.
#include "converter/hooks/structure.h"

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/messagecodes.h"
#include "base/trace.h"
#include "converter/converter.h"
#include "pdf/document/visited.h"
#include "converter/hooks/keytags.h"
#include "converter/reporting.h"
#include "pdf/objects/array.h"
#include "pdf/objects/dictionary.h"
#include "pdf/objects/utilities.h"
#include "pdf/objects/values.h"
#include "validator/doctraverser.h"
#include "validator/structurecheck.h"

namespace PDF {

namespace {

void TraceDroppedStructKid() {
    BSE_TRACE("D", "CNV", "Removed invalid element from StructTree.");
}

// Whether the output holds a copy of the input object that has a value.
bool HasFilledCopy(CFileImpl* pTarget, CObject* pObject) {
    if (pObject == nullptr || pObject->GetType() != eIndirect || pTarget == nullptr)
        return false;
    auto* pSource = dynamic_cast<CFileImpl*>(pObject->GetFile());
    if (pSource == nullptr || pObject->GetObjNumber() <= 0)
        return false;
    CObjectPtr pCopy = pTarget->GetCopiedObject(pSource, pObject->GetObjNumber());
    if (pCopy.IsNull())
        return false;
    // A copy written out had a value; one not written yet must hold one.
    return !pCopy->IsDirty() || !pCopy->GetValueObject().IsNull();
}

// Role-map chains followed at most this far.
constexpr size_t kMaxRoleMapChain = 4096;

struct SStructTypeRow {
    const char* type;
    const char* standard;
};

const SStructTypeRow kCustomStructTypes[] = {
    {"Footnote", "Note"},  {"InlineShape", "Figure"}, {"PDFDocument", "Document"}, {"Rectangle", "Figure"},
    {"Artifact", "Div"},   {"Slide", "Sect"},         {"Textbox", "Div"},          {"Workbook", "Part"},
    {"Worksheet", "Part"}, {"Divison", "Div"},        {"Lbody", "LBody"},          {"Article", "Art"},
    {"Image", "Figure"},   {"Label", "Caption"},      {"Section", "Sect"},
};

} // namespace

const char* MapStructureTypeToStandard(const char* szType) {
    if (szType == nullptr)
        return nullptr;
    for (const SStructTypeRow& row : kCustomStructTypes)
        if (std::strcmp(row.type, szType) == 0)
            return row.standard;
    return nullptr;
}

CObjectPtr GetOrCreateOutputCopy(CFileImpl* pTarget, CObject* pObject, int nFlags, bool& bCreated) {
    bCreated = false;
    if (pTarget == nullptr || pObject == nullptr || pObject->GetType() != eIndirect || pObject->GetObjNumber() <= 0)
        return CObjectPtr();
    auto* pSource = dynamic_cast<CFileImpl*>(pObject->GetFile());
    if (pSource == nullptr)
        return CObjectPtr();
    return pTarget->GetOrCreateCopiedObject(pSource, pObject->GetObjNumber(), bCreated, nFlags);
}

// The structure-tree copier --------------------------------------------------------------------

CCNVStructTreeCopier::CCNVStructTreeCopier(CConverter* pConverter, CFileImpl* pSourceFile, CFileImpl* pTargetFile)
    : CObjectCopier(pSourceFile, pTargetFile), m_pConverter(pConverter) {}

CObjectPtr CCNVStructTreeCopier::HandToConverter(CObject* pValue, const void* pRole) {
    ScopedObjectAssignment<const void*> role(m_pConverter->m_keyTag, pRole);
    return m_pConverter->Traverse(pValue);
}

CObjectPtr CCNVStructTreeCopier::CopyKids(CObject* pKids, CObject* pParent, CObject* pInputParent) {
    if (pKids == nullptr)
        return CObjectPtr();
    ScopedObjectAssignment<CObjectPtr> inputParent(m_pInputParent, CObjectPtr(pInputParent));
    CObjectPtr pParentPtr(pParent);
    CObjectPtr pOut(new CArrayObject());
    CopyKidList(pKids, pParentPtr, pOut.Get(), nullptr);
    if (pOut->GetSize() == 0)
        return CObjectPtr();
    CObjectPtr pList = DirectValue(pKids);
    if ((pList.IsNull() || !pList->IsArray()) && pOut->GetSize() == 1)
        return (*pOut)[0];
    return pOut;
}

void CCNVStructTreeCopier::CopyKidList(CObject* pKids, CObjectPtr& pParent, CObject* pOut, CObject* pOwner) {
    CObjectPtr pList = DirectValue(pKids);
    std::vector<CObjectPtr> kids;
    if (!pList.IsNull() && pList->IsArray()) {
        for (int i = 0, n = pList->GetSize(); i < n; ++i)
            kids.push_back((*pList)[i]);
    } else {
        kids.emplace_back(pKids);
    }
    for (const CObjectPtr& pKid : kids) {
        CObjectPtr pKept;
        CObjectPtr pValue = DirectValue(pKid.Get());
        if (pValue.IsNull()) {
            // null, or a chain of references: nothing to list.
        } else if (pValue->GetType() == eInteger) {
            pKept = Traverse(pKid.Get());
        } else if (pValue->IsDictionary()) {
            CObjectPtr pType = DirectValue(GetEntry(pValue.Get(), "Type").Get());
            const char* szType = pType.IsNull() ? nullptr : pType->GetName();
            if (szType != nullptr && std::strcmp(szType, "OBJR") == 0) {
                if (HasFilledCopy(m_pTargetFile, GetEntry(pValue.Get(), "Obj").Get()))
                    pKept = HandToConverter(pKid.Get(), ObjectReferenceKeys);
            } else if (szType != nullptr && std::strcmp(szType, "MCR") == 0) {
                CObjectPtr pStream = GetEntry(pValue.Get(), "Stm");
                if (pStream.IsNull() || HasFilledCopy(m_pTargetFile, pStream.Get()))
                    pKept = HandToConverter(pKid.Get(), MarkedContentReferenceKeys);
            } else if (szType == nullptr || std::strcmp(szType, "StructElem") == 0) {
                pKept = CopyElementKid(pKid.Get(), pParent, pOwner);
            }
        }
        if (pKept.IsNull())
            TraceDroppedStructKid();
        else
            pOut->Add(pKept);
    }
}

CObjectPtr CCNVStructTreeCopier::CopyElementKid(CObject* pKid, CObjectPtr& pParent, CObject* pOwner) {
    if (m_nElementDepth >= kMaxStructTreeDepth) {
        BSE_TRACE("E", "CNV", "Structure tree nested deeper than %d levels: element dropped.", kMaxStructTreeDepth);
        return CObjectPtr();
    }
    // The kid is written out only once its parent is set.
    ScopedObjectAssignment<bool> flush(m_bFlush, false);
    m_pCreatedNow = nullptr;
    CObjectPtr pResult = Traverse(pKid);
    if (pResult.IsNull())
        return pResult;
    if (pResult->GetType() == eIndirect && pResult.Get() == m_pCreatedNow && pResult->IsDirty()) {
        m_pCreatedNow = nullptr;
        ReportParentRepaired(pKid);
        if (pParent.IsNull() && pOwner != nullptr) {
            // A direct element gets an object of its own, so that its kids can point at it.
            CObjectPtr pIndirect = m_pTargetFile->CreateIndirectObject(0, 0, 2);
            if (!pIndirect.IsNull()) {
                pIndirect->SetValueObject(CObjectPtr(pOwner));
                pParent = pIndirect;
            }
        }
        if (!pParent.IsNull())
            pResult->AddEntry("P", pParent);
        pResult->Flush(true);
        return pResult;
    }
    // Placed under another element before, or a direct dictionary (which has no P here).
    CObjectPtr pP = GetEntry(pResult.Get(), "P");
    if (!pParent.IsNull() && IsSameObject(pP.Get(), pParent.Get()))
        return pResult;
    return CObjectPtr();
}

void CCNVStructTreeCopier::ReportParentRepaired(CObject* pKid) {
    if (m_pInputParent.IsNull())
        return;
    CObjectPtr pP = GetEntry(DirectValue(pKid).Get(), "P");
    CObjectPtr pNamed = DirectValue(pP.Get());
    if (!pNamed.IsNull() && pNamed->IsDictionary() && IsSameObject(pP.Get(), m_pInputParent.Get()))
        return;
    // (A P that names no dictionary, such as an object the file lost, is none.)
    if (pNamed.IsNull() || !pNamed->IsDictionary()) {
        const BSE::CError text(MSG::kKeyIsRequiredButMissing_80410604, "key", "P");
        m_pConverter->AddConversionEvent(2, 1, ErrorMessage(&text));
        return;
    }
    BSE::CError text(MSG::kValueOfTheKeyIsButMustBe_80410607, "key", "P");
    text.Add("v1", ReferenceText(pP.Get()).GetData());
    text.Add("v2", ReferenceText(m_pInputParent.Get()).GetData());
    m_pConverter->AddConversionEvent(2, 1, ErrorMessage(&text));
}

CObjectPtr CCNVStructTreeCopier::TraverseDictionary(CObject* pObject) {
    if (pObject == nullptr)
        return CObjectPtr();
    CObjectPtr pParent = m_pCurrentElement;
    m_pCurrentElement = CObjectPtr();
    // (The kids of a direct dictionary have no input parent they could name.)
    ScopedObjectAssignment<CObjectPtr> inputParent(m_pInputParent, m_pCurrentInput);
    m_pCurrentInput = CObjectPtr();
    CObjectPtr pResult(new CDictionaryObject());
    const bool bHadParent = !pParent.IsNull();

    CObjectPtr pKids = (*pObject)["K"];
    if (!pKids.IsNull()) {
        CObjectPtr pOut(new CArrayObject());
        ++m_nElementDepth;
        struct SDepth {
            int& n;
            ~SDepth() { --n; }
        } depth{m_nElementDepth};
        CopyKidList(pKids.Get(), pParent, pOut.Get(), pResult.Get());
        CObjectPtr pList = DirectValue(pKids.Get());
        if (pOut->GetSize() == 1 && (pList.IsNull() || !pList->IsArray()))
            pResult->AddEntry("K", (*pOut)[0]);
        else if (pOut->GetSize() > 0)
            pResult->AddEntry("K", pOut);
    }

    const bool bPart2 = m_pConverter->m_compliance.GetPart() >= 2;
    for (int nPos = pObject->GetBegin(); nPos != pObject->GetEnd(); nPos = pObject->GetNext(nPos)) {
        const char* szKey = pObject->GetKey(nPos);
        if (szKey == nullptr)
            continue;
        const std::string key(szKey);
        if (key == "K" || key == "Ref")
            continue;
        if (key == "P" && !m_bFlush)
            continue;
        CObjectPtr pValue = pObject->GetValue(nPos);
        // Associated files as for every other owner: their embedded files kept or removed as
        // the embedded-file conversion decided (moved to the EmbeddedFiles tree below PDF/A-3).
        if (m_pConverter->ConvertAssociatedFilesEntry(StructElemKeys, key, pValue.Get(), pResult.Get()))
            continue;
        CObjectPtr pCopy;
        if (key == "Metadata") {
            pCopy = m_pConverter->ConvertObjectMetadata(pValue.Get());
        } else {
            const KeyTableEntry* pLink = FindKeyTag(StructElemKeys, szKey);
            pCopy = pLink == StructElemKeys ? Traverse(pValue.Get()) : HandToConverter(pValue.Get(), pLink);
        }
        if (pCopy.IsNull())
            continue;
        std::string repaired;
        if (bPart2 && RepairNameText(key, repaired))
            pResult->AddEntry(repaired.c_str(), pCopy);
        else
            pResult->AddEntry(szKey, pCopy);
    }
    if ((*pResult)["Type"].IsNull())
        pResult->AddEntry("Type", CObjectPtr(new CNameObject("StructElem")));
    // The object made for a direct element stands in its place.
    if (!bHadParent && !pParent.IsNull())
        return pParent;
    return pResult;
}

CObjectPtr CCNVStructTreeCopier::TraverseIndirectObject(CObject* pObject) {
    if (pObject == nullptr)
        return CObjectPtr();
    int nFlags = pObject->GetFlags();
    if (nFlags == 3)
        nFlags = 2;
    bool bCreated = false;
    CObjectPtr pCopy = GetOrCreateOutputCopy(m_pTargetFile, pObject, nFlags, bCreated);
    if (pCopy.IsNull())
        return pCopy;
    if (bCreated && !pCopy->IsLocked()) {
        pCopy->Lock();
        struct SUnlock {
            CObject* p;
            ~SUnlock() { p->Unlock(); }
        } unlock{pCopy.Get()};
        {
            ScopedObjectAssignment<CObjectPtr> current(m_pCurrentElement, pCopy);
            ScopedObjectAssignment<CObjectPtr> currentInput(m_pCurrentInput, CObjectPtr(pObject));
            CObjectPtr pValue = pObject->GetValueObject();
            pCopy->SetValueObject(Traverse(pValue.Get()));
        }
        CObjectPtr pStream = pObject->GetStreamObject();
        if (!pStream.IsNull())
            pCopy->SetStreamObject(Traverse(pStream.Get()));
    }
    if (bCreated) {
        if (m_bFlush)
            pCopy->Flush(true);
        m_pCreatedNow = pCopy.Get();
    }
    pObject->Unload();
    return pCopy;
}

// The dictionary hook's steps for the structure tree root and elements ------------------------

bool CConverter::CopyStructureKids(const void* pRole, CObject* pDictionary, CObject* pReferring, CObject* pCopy,
                                   CObjectPtr& pStandIn) {
    if (pRole != StructTreeRootKeys && pRole != StructElemKeys)
        return false;
    CObjectPtr pKids = (*pDictionary)["K"];
    if (pKids.IsNull())
        return true;
    CObjectPtr pParent;
    if (pReferring != nullptr && pReferring->GetObjNumber() > 0)
        pParent = GetOutputFile()->GetCopiedObject(GetInputFile(), pReferring->GetObjNumber());
    if (pParent.IsNull() && pRole == StructTreeRootKeys) {
        // A root given directly: its kids point at an object made for it.
        pStandIn = GetOutputFile()->CreateIndirectObject(0, 0, 2);
        if (!pStandIn.IsNull()) {
            // Locked until the root's copy is complete, so that writing a kid (with the
            // objects it refers to) does not write the root before it is.
            pStandIn->SetValueObject(CObjectPtr(pCopy));
            pStandIn->Lock();
            pParent = pStandIn;
        }
    }
    ScopedObjectAssignment<const void*> role(m_keyTag, m_keyTag);
    CCNVStructTreeCopier copier(this, GetInputFile(), GetOutputFile());
    CObjectPtr pResult = copier.CopyKids(pKids.Get(), pParent.Get(), pReferring);
    if (!pResult.IsNull())
        pCopy->AddEntry("K", pResult);
    return true;
}

void CConverter::CompleteStructureDictionary(const void* pRole, CObject* pDictionary, CObject* pCopy) {
    if (pRole == StructElemKeys) {
        if ((*pDictionary)["Type"].IsNull() && !(*pDictionary)["S"].IsNull())
            pCopy->AddEntry("Type", CObjectPtr(new CNameObject("StructElem")));
        return;
    }
    if (pRole != StructTreeRootKeys)
        return;
    if (!IsName(DirectValue((*pDictionary)["Type"].Get()).Get(), "StructTreeRoot"))
        pCopy->AddEntry("Type", CObjectPtr(new CNameObject("StructTreeRoot")));
    if (m_compliance.GetLevel() == 3)
        RepairRoleMap(pCopy);
}

void CConverter::RepairRoleMap(CObject* pRoot) {
    CObjectPtr pRoleMap;
    bool bChanged = false;
    for (const auto& entry : m_analysisList) {
        if (entry.second != 2)
            continue;
        if (pRoleMap.IsNull()) {
            pRoleMap = DirectValue((*pRoot)["RoleMap"].Get());
            if (pRoleMap.IsNull() || !pRoleMap->IsDictionary()) {
                pRoleMap = new CDictionaryObject();
                pRoot->AddEntry("RoleMap", pRoleMap);
            }
        }
        // Follow the chain through the role map; a type without a mapping or a chain that
        // comes back to a name it passed is repaired.
        std::set<std::string> chain{entry.first};
        std::string current = entry.first;
        bool bRepair = false;
        for (;;) {
            CObjectPtr pMapped = DirectValue((*pRoleMap)[current.c_str()].Get());
            const char* szMapped = pMapped.IsNull() ? nullptr : pMapped->GetName();
            if (szMapped == nullptr) {
                bRepair = chain.size() == 1;
                break;
            }
            // A name met again closes a cycle; a chain beyond the bound counts as one.
            if (!chain.insert(szMapped).second || chain.size() > kMaxRoleMapChain) {
                bRepair = true;
                break;
            }
            current = szMapped;
        }
        if (!bRepair)
            continue;
        const char* szType = entry.first.c_str();
        const CStandardStructTypes::SRow* pRow = CStandardStructTypes::Find(szType);
        const char* szStandard = pRow != nullptr && pRow->m_szSubstitute != nullptr ? pRow->m_szSubstitute
                                                                                      : MapStructureTypeToStandard(szType);
        pRoleMap->AddEntry(szType, CObjectPtr(new CNameObject(szStandard != nullptr ? szStandard : "Span")));
        bChanged = true;
    }
    // A role map of its own object was written out already and may be unloaded since: it is
    // given the changed map to write again, and left alone when nothing changed.
    CObjectPtr pStored = (*pRoot)["RoleMap"];
    if (bChanged && !pStored.IsNull() && pStored->GetType() == eIndirect)
        pStored->SetValueObject(pRoleMap);
}

} // namespace PDF
