// The base of the objects that the library builds over one PDF object (colour spaces, and the
// typed objects of the document level).
//
// The user data of an indirect PDF object (PDF::CObject::SetUserData) holds, when set, a
// pointer to the PDF::CPtrSemanticObject built for it, so that the builders can recognise
// their objects again with a dynamic_cast.
#pragma once

#include "pdf/objects/object.h"

namespace PDF {

class CPtrSemanticObject {
public:
    // Takes a reference to the defining object (null allowed).
    explicit CPtrSemanticObject(CObject* pObject) : m_pObject(pObject) {}
    // Releases the reference.
    virtual ~CPtrSemanticObject() = default;
    CPtrSemanticObject(const CPtrSemanticObject&) = delete;
    CPtrSemanticObject& operator=(const CPtrSemanticObject&) = delete;

    CObject* GetObject() const { return m_pObject.Get(); }

    // The semantic object kept as the user data of an object, or null.
    static CPtrSemanticObject* FromUserData(CObject* pObject) {
        return pObject ? static_cast<CPtrSemanticObject*>(pObject->GetUserData()) : nullptr;
    }

protected:
    CObjectPtr m_pObject;
};

} // namespace PDF
