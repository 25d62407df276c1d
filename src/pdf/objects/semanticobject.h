// The holders of one PDF object on which the higher layers build: colour spaces, fonts,
// functions, images and the typed objects of the document level (pages).
//
// The user data of an indirect PDF object (PDF::CObject::SetUserData) holds, when set, a
// pointer to a PDF::CPtrSemanticObject built for it, so that the builders can recognise their
// objects again with a dynamic_cast. Nothing else is ever stored there: whatever a layer
// remembers of an object in any other way it keeps in its own tables.
#pragma once

#include "pdf/objects/object.h"

namespace PDF {

class CPtrSemanticObject {
public:
    // Takes a reference to the defining object (null allowed).
    explicit CPtrSemanticObject(CObject* pObject) : m_pObject(pObject) {}
    explicit CPtrSemanticObject(const CObjectPtr& pObject) : m_pObject(pObject) {}
    // A copy holds another reference to the same object.
    CPtrSemanticObject(const CPtrSemanticObject& other) = default;
    CPtrSemanticObject& operator=(const CPtrSemanticObject& other) = default;
    // Releases the reference.
    virtual ~CPtrSemanticObject() = default;

    CObject* GetObject() const { return m_pObject.Get(); }
    const CObjectPtr& GetObjectPtr() const { return m_pObject; }
    bool IsNull() const { return m_pObject.IsNull(); }

    // The semantic object kept as the user data of an object, or null.
    static CPtrSemanticObject* FromUserData(CObject* pObject) {
        return pObject ? static_cast<CPtrSemanticObject*>(pObject->GetUserData()) : nullptr;
    }

    // Page-piece data of the object's dictionary: the application's entry of PieceInfo (made
    // as a new indirect dictionary when missing, PieceInfo as a direct one) gets LastModified
    // = now and Private = the data. Nothing happens without an object or a name.
    void SetPieceInfo(const char* szApplication, const CObjectPtr& pPrivate);
    // PieceInfo, the application's entry, its Private; null when any of them is missing.
    CObjectPtr GetPieceInfoPrivate(const char* szApplication) const;

protected:
    CObjectPtr m_pObject;
};

// A holder with access to the "Type" and "Subtype" entries of its dictionary. Without an
// object the queries answer false or null and the setters do nothing.
class CTypedObject : public CPtrSemanticObject {
public:
    explicit CTypedObject(CObject* pObject = nullptr) : CPtrSemanticObject(pObject) {}
    explicit CTypedObject(const CObjectPtr& pObject) : CPtrSemanticObject(pObject) {}
    ~CTypedObject() override = default;

    // True when the entry is a name equal to the given one (a null name gives false).
    bool IsType(const char* szName) const;
    bool IsSubtype(const char* szName) const;
    // The entry's name, null when it is missing or no name. The text belongs to the entry's
    // object and lives as long as the dictionary holds it.
    const char* GetTypeName() const;
    const char* GetSubtypeName() const;
    // Sets the entry to a new name object.
    void SetType(const char* szName);
    void SetSubtype(const char* szName);
};

} // namespace PDF
