#include "pdf/objects/semanticobject.h"

#include "base/date.h"
#include "pdf/objects/dictionary.h"
#include "pdf/objects/file.h"
#include "pdf/objects/utilities.h"
#include "pdf/objects/values.h"

namespace PDF {

namespace {

bool IsEntryName(CObject* pObject, const char* szKey, const char* szName) {
    if (pObject == nullptr || szName == nullptr)
        return false;
    CObjectPtr pEntry = (*pObject)[szKey];
    return IsName(pEntry, szName);
}

const char* GetEntryName(CObject* pObject, const char* szKey) {
    if (pObject == nullptr)
        return nullptr;
    CObjectPtr pEntry = (*pObject)[szKey];
    return pEntry.IsNull() ? nullptr : pEntry->GetName();
}

void SetEntryName(CObject* pObject, const char* szKey, const char* szName) {
    if (pObject != nullptr && szName != nullptr)
        pObject->AddEntry(szKey, CObjectPtr(new CNameObject(szName)));
}

} // namespace

void CPtrSemanticObject::SetPieceInfo(const char* szApplication, const CObjectPtr& pPrivate) {
    if (m_pObject.IsNull() || szApplication == nullptr || !m_pObject->IsDictionary())
        return;
    CObjectPtr pPieceInfo = m_pObject["PieceInfo"];
    if (pPieceInfo.IsNull() || !pPieceInfo->IsDictionary()) {
        pPieceInfo = new CDictionaryObject();
        m_pObject->AddEntry("PieceInfo", pPieceInfo);
    }
    CObjectPtr pEntry = pPieceInfo[szApplication];
    if (pEntry.IsNull() || !pEntry->IsDictionary()) {
        CFile* pFile = m_pObject->GetFile();
        pEntry = pFile != nullptr ? pFile->CreateIndirectObject(0, 0, 3) : CObjectPtr();
        if (pEntry.IsNull())
            pEntry = new CDictionaryObject();
        pPieceInfo->AddEntry(szApplication, pEntry);
    }
    BSE::CDate now;
    now.SetLocalTime(nullptr, BSE::CDate::eAll);
    pEntry->AddEntry("LastModified", CreateDateObject(now));
    pEntry->AddEntry("Private", pPrivate);
}

CObjectPtr CPtrSemanticObject::GetPieceInfoPrivate(const char* szApplication) const {
    if (m_pObject.IsNull() || szApplication == nullptr)
        return CObjectPtr();
    CObjectPtr pPieceInfo = m_pObject["PieceInfo"];
    CObjectPtr pEntry = pPieceInfo.IsNull() ? CObjectPtr() : pPieceInfo[szApplication];
    return pEntry.IsNull() ? CObjectPtr() : pEntry["Private"];
}

bool CTypedObject::IsType(const char* szName) const {
    return IsEntryName(GetObject(), "Type", szName);
}

bool CTypedObject::IsSubtype(const char* szName) const {
    return IsEntryName(GetObject(), "Subtype", szName);
}

const char* CTypedObject::GetTypeName() const {
    return GetEntryName(GetObject(), "Type");
}

const char* CTypedObject::GetSubtypeName() const {
    return GetEntryName(GetObject(), "Subtype");
}

void CTypedObject::SetType(const char* szName) {
    SetEntryName(GetObject(), "Type", szName);
}

void CTypedObject::SetSubtype(const char* szName) {
    SetEntryName(GetObject(), "Subtype", szName);
}

} // namespace PDF
