/*
 * Builds optional content groups and labels from PDF objects and ties them into radio-button
 * groups. A radio-button group lists its members by raw pointer while the members share its
 * ownership, so joining and destruction keep both sides in step.
 */
#include "pdf/document/ocg.h"

#include <algorithm>

namespace PDF {

COCG::COCG(const CObjectPtr& pObject) : m_pObject(pObject) {
    if (pObject.IsNull() || !pObject->IsDictionary()) {
        m_bLabel = true;
        m_bState = true;
        if (!pObject.IsNull() && pObject->IsString())
            m_name = pObject->GetStringValue();
    } else {
        CObjectPtr pName = pObject["Name"];
        if (!pName.IsNull() && pName->IsString())
            m_name = pName->GetStringValue();
    }
}

COCG::~COCG() {
    if (m_pRadioGroup) {
        auto& members = m_pRadioGroup->m_members;
        // The list is still alive here, as the shared reference is released only after this body
        // has run.
        members.erase(std::remove(members.begin(), members.end(), this), members.end());
    }
}

bool COCG::JoinRadioGroup(const std::shared_ptr<COCGRadioGroup>& pGroup) {
    if (m_pRadioGroup || !pGroup)
        return false;
    m_pRadioGroup = pGroup;
    pGroup->m_members.push_back(this);
    return true;
}

bool ContainsName(CObject* pArray, const char* szName) {
    if (BSE::IsNull(pArray) || !pArray->IsArray())
        return false;
    const int n = pArray->GetSize();
    for (int i = 0; i < n; ++i) {
        CObjectPtr p = (*pArray)[i];
        if (IsName(p, szName))
            return true;
    }
    return false;
}

} // namespace PDF
