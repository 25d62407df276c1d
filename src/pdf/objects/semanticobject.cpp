#include "pdf/objects/semanticobject.h"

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
