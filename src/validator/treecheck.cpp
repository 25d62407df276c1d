// Trees linked by "Kids": number trees (the structure's ParentTree), name trees and the
// interactive form's field hierarchy. A node is locked while its subtree is walked, so a kid
// that is locked lies on the path from the root (a cycle); the walks also end at a fixed depth,
// so a deep chain cannot exhaust the stack. Each walk enters a node's kids once: a node shared
// by two parents (or listed twice) is not walked again, so shared subtrees cost linear time.
#include <cstdio>

#include "base/messagecodes.h"
#include "pdf/objects/utilities.h"
#include "validator/annotservices.h"
#include "validator/contentchecks.h"
#include "validator/structurecheck.h"
#include "validator/validator.h"

namespace PDF {

using namespace checkkinds;

namespace {

const CValidator::KeySpec kNumberTreeKeys[] = {
    {"Kids", kArray, 0, nullptr}, {"Nums", kArray, 0, nullptr}, {"Limits", kArrayOfInt, 0, nullptr}};
const CValidator::KeySpec kNameTreeKeys[] = {
    {"Kids", kArray, 0, nullptr}, {"Names", kArray, 0, nullptr}, {"Limits", kArray, 0, nullptr}};
const CValidator::KeySpec kFieldKeys[] = {
    {"Kids", kArray, 0, nullptr}, {"Parent", kDict, 0, nullptr}, {"T", kString, 0, nullptr}, {"FT", kName, 0, nullptr}};

// Holds the node's lock and a depth level for the scope; at its end unloads a node that the
// walk loaded (bUnload: it had no value when the walk reached it). A node someone else holds
// keeps its value.
class CNodeScope {
public:
    CNodeScope(CObject* p, int& nDepth, bool bUnload) : m_p(p), m_nDepth(nDepth), m_bUnload(bUnload) {
        ++m_nDepth;
        m_bLocked = p->IsIndirect() && p->Lock();
    }
    ~CNodeScope() {
        --m_nDepth;
        if (m_bLocked)
            m_p->Unlock();
        if (m_bUnload && m_p->IsIndirect() && !m_p->IsLocked())
            m_p->Unload();
    }
    CNodeScope(const CNodeScope&) = delete;
    CNodeScope& operator=(const CNodeScope&) = delete;

private:
    CObject* m_p;
    int& m_nDepth;
    bool m_bUnload;
    bool m_bLocked;
};

bool IsRoot(const CObjectPtr& pNode, const CObjectPtr& pRoot) {
    return pNode.Get() == pRoot.Get() ||
           (pNode->IsIndirect() && !pRoot.IsNull() && pRoot->IsIndirect() && pNode->GetObjNumber() == pRoot->GetObjNumber());
}

void ReportType(CValidator* v, const char* szFormat, int i, const char* szType) {
    char szKey[40];
    std::snprintf(szKey, sizeof szKey, szFormat, i);
    BSE::CError* p = v->NewIssue(MSG::kValueOfTheKeyMustBeOfType_80410603, 0x2, "key", szKey);
    p->Add("type", szType);
    BSE::ReportError(v, p);
}

// The lowest (bHigh false) or highest key of a kid: from its Nums, else from its Limits.
CObjectPtr KidKey(const CObjectPtr& pKid, bool bHigh) {
    if (pKid.IsNull() || !pKid->IsDictionary())
        return CObjectPtr();
    CObjectPtr pNums = pKid["Nums"];
    if (!pNums.IsNull() && pNums->IsArray()) {
        const int n = pNums->GetSize();
        if (n < 2)
            return CObjectPtr();
        return pNums[bHigh ? n - 2 : 0];
    }
    CObjectPtr pLimits = pKid["Limits"];
    if (pLimits.IsNull() || !pLimits->IsArray() || pLimits->GetSize() < 2)
        return CObjectPtr();
    return pLimits[bHigh ? 1 : 0];
}

void CompareLimit(CValidator* v, const CObjectPtr& pLimit, const CObjectPtr& pActual, const char* szKey) {
    if (pLimit.IsNull() || pActual.IsNull() || !pLimit->IsInteger() || !pActual->IsInteger() ||
        pLimit->GetIntegerValue() == pActual->GetIntegerValue())
        return;
    BSE::CError* p = v->NewIssue(MSG::kValueOfTheKeyIsButMustBe_80410607, 0x2, "key", szKey);
    p->Add("v1", static_cast<int>(pLimit->GetIntegerValue()));
    p->Add("v2", static_cast<int>(pActual->GetIntegerValue()));
    BSE::ReportError(v, p);
}

} // namespace

bool CValidator::CheckNumberTreeNode(const CObjectPtr& pNode, const CObjectPtr& pRoot) {
    return CheckTreeNode(pNode, pRoot, true);
}

bool CValidator::OnNameTreeNode(const CObjectPtr& pNode, const CObjectPtr& pRoot) {
    return CheckTreeNode(pNode, pRoot, false);
}

bool CValidator::CheckTreeNode(const CObjectPtr& pNode, const CObjectPtr& pRoot, bool bNumbers) {
    const bool bLoadedHere = IsUnloadedIndirect(pNode.Get());
    if (pNode.IsNull() || !pNode->IsDictionary())
        return true;
    if (pNode->IsLocked() || m_iTreeNodeDepth >= kMaxTreeDepth) {
        BSE::CError* p = NewIssue(MSG::kKeyHasAValueWhichIsProhibited_80410609, 0x2, "key", "Kids");
        p->Add("val", ReferenceText(pNode.Get()).GetData());
        BSE::ReportError(this, p);
        return false;
    }
    // A node listed again in the tree was checked with its kids when first met.
    if (m_iTreeNodeDepth == 0)
        m_TreeNodesWalked.clear();
    if (pNode->IsIndirect() && !m_TreeNodesWalked.insert(pNode->GetObjNumber()).second)
        return true;
    CNodeScope node(pNode.Get(), m_iTreeNodeDepth, bLoadedHere);
    CObjectScope scope(this, pNode.Get());
    OnCheckpoint();
    const char* szEntries = bNumbers ? "Nums" : "Names";
    CheckKeys(bNumbers ? MakeKeyTable(kNumberTreeKeys) : MakeKeyTable(kNameTreeKeys), pNode.Get(), 0x2);
    CObjectPtr pKids = pNode["Kids"];
    CObjectPtr pEntries = pNode[szEntries];
    const bool bKids = !pKids.IsNull() && pKids->IsArray();
    const bool bEntries = !bKids && !pEntries.IsNull() && pEntries->IsArray();
    if (bKids) {
        if (!pEntries.IsNull())
            Issue(MSG::kDictionaryMustNotContainTheKey, 0x2, "key", szEntries);
        // Name trees go through the hook, which a derived validator may replace.
        for (int i = 0, n = pKids->GetSize(); i < n; ++i)
            if (!(bNumbers ? CheckNumberTreeNode(pKids[i], pRoot) : OnNameTreeNode(pKids[i], pRoot)))
                return false;
    } else if (bEntries) {
        for (int i = 0, n = pEntries->GetSize(); i < n; i += 2) {
            CObjectPtr pKey = pEntries[i];
            if (pKey.IsNull() || !(bNumbers ? pKey->IsInteger() : pKey->IsString()))
                ReportType(this, bNumbers ? "Nums[%d]" : "Names[%d]", i, bNumbers ? "integer" : "string");
        }
    }
    if (!bKids && !bEntries)
        return true;
    CObjectPtr pLimits = pNode["Limits"];
    if (pLimits.IsNull()) {
        if (!IsRoot(pNode, pRoot))
            Issue(MSG::kKeyIsRequiredButMissing_80410604, 0x2, "key", "Limits");
        return true;
    }
    // The limits of a name tree are not compared with its keys.
    if (!bNumbers || !pLimits->IsArray() || pLimits->GetSize() < 2)
        return true;
    CObjectPtr pLow, pHigh;
    if (bEntries) {
        const int n = pEntries->GetSize();
        if (n >= 2) {
            pLow = pEntries[0];
            pHigh = pEntries[n - 2];
        }
    } else if (pKids->GetSize() > 0) {
        pLow = KidKey(pKids[0], false);
        pHigh = KidKey(pKids[pKids->GetSize() - 1], true);
    }
    CompareLimit(this, pLimits[0], pLow, "Limits[0]");
    CompareLimit(this, pLimits[1], pHigh, "Limits[1]");
    return true;
}

void CValidator::CheckFields(const CObjectPtr& pFields) {
    m_FieldsWalked.clear();
    for (int i = 0, n = pFields->GetSize(); i < n; ++i)
        CheckFieldNode(pFields[i], CObjectPtr());
    m_FieldsWalked.clear();
}

bool CValidator::CheckFieldNode(const CObjectPtr& pField, const CObjectPtr& pParent) {
    const bool bLoadedHere = IsUnloadedIndirect(pField.Get());
    if (pField.IsNull() || !pField->IsDictionary())
        return true;
    CFormFieldContextDescription desc(&m_pContextDesc);
    CObjectScope scope(this, pField.Get());
    OnCheckpoint();
    CheckKeys(MakeKeyTable(kFieldKeys), pField.Get(), 0x2);
    CObjectPtr pP = pField["Parent"];
    if (pParent.IsNull()) {
        if (!pP.IsNull())
            Issue(MSG::kDictionaryMustNotContainTheKey, 0x2, "key", "Parent");
    } else if (pP.IsNull())
        Issue(MSG::kKeyIsRequiredButMissing_80410604, 0x2, "key", "Parent");
    else if (!(pP.Get() == pParent.Get() ||
               (pP->IsIndirect() && pParent->IsIndirect() && pP->GetObjNumber() == pParent->GetObjNumber()))) {
        BSE::CError* p = NewIssue(MSG::kValueOfTheKeyIsButMustBe_80410607, 0x2, "key", "Parent");
        p->Add("v1", ReferenceText(pP.Get()).GetData());
        p->Add("v2", ReferenceText(pParent.Get()).GetData());
        BSE::ReportError(this, p);
    }
    // A field listed again (by a second parent or twice by one) was checked with its kids
    // when first met: its kids are not walked again.
    if (pField->IsIndirect() && !m_FieldsWalked.insert(pField->GetObjNumber()).second)
        return true;
    CObjectPtr pKids = pField["Kids"];
    if (!pKids.IsNull() && pKids->IsArray()) {
        CNodeScope node(pField.Get(), m_iFieldDepth, bLoadedHere);
        for (int i = 0, n = pKids->GetSize(); i < n; ++i) {
            CObjectPtr pKid = pKids[i];
            if (pKid.IsNull())
                continue;
            if (pKid->IsLocked() || pKid.Get() == pField.Get() || m_iFieldDepth >= kMaxTreeDepth) {
                BSE::CError* p = NewIssue(MSG::kKeyHasAValueWhichIsProhibited_80410609, 0x2, "key", "Kids");
                p->Add("val", "<cyclic reference>");
                BSE::ReportError(this, p);
                continue;
            }
            CheckFieldNode(pKid, pField);
        }
        return true;
    }
    CObjectPtr pV = pField["V"];
    if (IsName(GetInheritableFieldAttribute(pField.Get(), "FT").Get(), "Sig") && !pV.IsNull() && pV->IsDictionary())
        m_bSignaturePresent = true;
    return true;
}

} // namespace PDF
