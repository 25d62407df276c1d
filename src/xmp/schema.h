// XMP schema descriptions: schemas, their properties and the value types they use, the
// visitors over them, and the pools that collect schemas and chain to parent pools.
//
// Namespaces are interned XML::CUri objects; two descriptions name the same namespace
// exactly when they hold the same object. Types and descriptions that a schema hands out
// belong to the schema: the caller takes no reference and uses them while the schema lives.
#pragma once

#include <cstdint>

#include "base/map.h"
#include "base/object.h"
#include "base/string.h"
#include "xmp/uri.h"

namespace XMP {

using CText = BSE::CBasicString<unsigned short>;

class ISchemaVisitor;
class ISchemaConstVisitor;
class CSchemaDescription;

// Built-in value types by index; indexes 11 and above 13 have an empty name.
enum EBuiltinType : int32_t {
    eBuiltinBoolean = 0,
    eBuiltinDate = 1,
    eBuiltinInteger = 2,
    eBuiltinLocale = 3,
    eBuiltinReal = 4,
    eBuiltinMIMEType = 5,
    eBuiltinProperName = 6,
    eBuiltinText = 7,
    eBuiltinURI = 8,
    eBuiltinURL = 9,
    eBuiltinXPath = 10,
    eBuiltinRational = 12,
    eBuiltinPoint = 13,
};

// The name of a built-in index ("" for an unnamed one); never null.
const unsigned short* GetBuiltinTypeName(int32_t iIndex);

// Array kinds.
enum EArrayKind : int32_t { eArraySeq = 0, eArrayBag = 1, eArrayAlt = 2 };

// "seq", "bag" or "alt" for a kind (other kinds: "seq").
const unsigned short* GetArrayKindName(int32_t iKind);

// ---------------------------------------------------------------------------------------
// Value types

class CType : public BSE::CObject {
public:
    bool IsValid() const override { return true; }
    virtual const unsigned short* GetName() const = 0;
    virtual void Accept(ISchemaVisitor& visitor) = 0;
    virtual void Accept(ISchemaConstVisitor& visitor) const = 0;

protected:
    ~CType() override = default;
};

// A type that a schema defines under a name.
class CTypeDescription : public CType {
public:
    virtual const unsigned short* GetDescription() const = 0;

protected:
    ~CTypeDescription() override = default;
};

class CBuiltinTypeDescription : public CTypeDescription {
public:
    explicit CBuiltinTypeDescription(int32_t iIndex) : m_iIndex(iIndex) {}
    const unsigned short* GetName() const override { return GetBuiltinTypeName(m_iIndex); }
    // A built-in type has no description: the empty text.
    const unsigned short* GetDescription() const override;
    void Accept(ISchemaVisitor& visitor) override;
    void Accept(ISchemaConstVisitor& visitor) const override;
    int32_t GetBuiltinType() const { return m_iIndex; }

private:
    int32_t m_iIndex;
};

class CSimpleTypeDescription : public CTypeDescription {
public:
    CSimpleTypeDescription(const unsigned short* szName, const unsigned short* szDescription)
        : m_name(szName), m_description(szDescription) {}
    const unsigned short* GetName() const override { return m_name.GetData(); }
    const unsigned short* GetDescription() const override { return m_description.GetData(); }
    void Accept(ISchemaVisitor& visitor) override;
    void Accept(ISchemaConstVisitor& visitor) const override;

private:
    CText m_name;
    CText m_description;
};

class CFieldDescription;

class CStructTypeDescription : public CTypeDescription {
public:
    CStructTypeDescription(const unsigned short* szName, const unsigned short* szDescription,
                           XML::CUri* pNamespace, const unsigned short* szPrefix, bool bPrefixRequired);
    const unsigned short* GetName() const override { return m_name.GetData(); }
    const unsigned short* GetDescription() const override { return m_description.GetData(); }
    void Accept(ISchemaVisitor& visitor) override;
    void Accept(ISchemaConstVisitor& visitor) const override;

    // Stores a new field under its name, replacing one of that name; answers it.
    CFieldDescription* AddField(const unsigned short* szName, CType* pType,
                                const unsigned short* szDescription, int32_t iRequired);
    CFieldDescription* GetField(const unsigned short* szName) const;
    XML::CUri* GetNamespaceURI() const { return m_pNamespace.Get(); }
    // Null when the prefix is empty.
    const unsigned short* GetPrefix() const { return m_prefix.IsEmpty() ? nullptr : m_prefix.GetData(); }
    bool IsPrefixRequired() const { return m_bPrefixRequired; }

    // The fields in map order.
    int GetFieldCount() const { return m_fields.GetCount(); }
    int GetFieldStartPosition() const { return m_fields.GetStartPosition(); }
    int GetFieldNextPosition(int nPos) const { return m_fields.GetNextPosition(nPos); }
    int GetFieldEndPosition() const { return m_fields.GetEndPosition(); }
    const unsigned short* GetFieldNameAt(int nPos) const { return m_fields.GetKeyAt(nPos); }
    CFieldDescription* GetFieldAt(int nPos) const { return m_fields.GetValueAt(nPos); }

private:
    CText m_name;
    CText m_description;
    BSE::CObjectPtr<XML::CUri> m_pNamespace;
    CText m_prefix;
    bool m_bPrefixRequired;
    BSE::CObjectMap<unsigned short*, CFieldDescription*> m_fields;
};

// The types that properties and fields hold: references by name and containers over them.
class CAdHocType : public CType {
public:
    // Appends the type text (the value-type notation of extension schemas).
    virtual void AppendText(CText& text) const { text += GetName(); }

protected:
    ~CAdHocType() override = default;
};

class CTypeReference : public CAdHocType {
public:
    explicit CTypeReference(const unsigned short* szName) : m_name(szName) {}
    const unsigned short* GetName() const override { return m_name.GetData(); }
    void Accept(ISchemaVisitor& visitor) override;
    void Accept(ISchemaConstVisitor& visitor) const override;

private:
    CText m_name;
};

class CContainerType : public CAdHocType {
public:
    // The element type is not counted: the schema that made it keeps it.
    explicit CContainerType(CType* pElement) : m_pElement(pElement) {}
    void AppendText(CText& text) const override;
    CType* GetElementType() const { return m_pElement; }

protected:
    ~CContainerType() override = default;

private:
    CType* m_pElement;
};

class CArrayType : public CContainerType {
public:
    CArrayType(int32_t iKind, bool bLanguageAlternative, CType* pElement)
        : CContainerType(pElement), m_iKind(iKind), m_bLanguageAlternative(bLanguageAlternative) {}
    // "seq", "bag", "alt", or "lang alt" for an alt with the language flag.
    const unsigned short* GetName() const override;
    void AppendText(CText& text) const override;
    void Accept(ISchemaVisitor& visitor) override;
    void Accept(ISchemaConstVisitor& visitor) const override;
    int32_t GetArrayKind() const { return m_iKind; }
    bool IsLanguageAlternative() const { return m_bLanguageAlternative; }

private:
    int32_t m_iKind;
    bool m_bLanguageAlternative;
};

class CChoiceType : public CContainerType {
public:
    CChoiceType(bool bOpen, CType* pElement) : CContainerType(pElement), m_bOpen(bOpen) {}
    // "open choice of" or "closed choice of".
    const unsigned short* GetName() const override;
    void Accept(ISchemaVisitor& visitor) override;
    void Accept(ISchemaConstVisitor& visitor) const override;
    bool IsOpen() const { return m_bOpen; }

private:
    bool m_bOpen;
};

// ---------------------------------------------------------------------------------------
// Field and property descriptions

// Field requirements.
enum ERequired : int32_t { eNotRequired = 0, eRequired = 1, eRequiredIfStrict = 2 };

class IFieldDescription : public virtual BSE::IObject {
public:
    virtual const unsigned short* GetDescription() const = 0;
    virtual const unsigned short* GetName() const = 0;
    virtual CType* GetType() = 0;
    virtual const CType* GetType() const = 0;
    virtual int32_t GetRequired() const = 0;
};

class CFieldDescription : public virtual IFieldDescription, public BSE::CObject {
public:
    CFieldDescription(const unsigned short* szDescription, const unsigned short* szName, CType* pType,
                      int32_t iRequired)
        : m_description(szDescription), m_name(szName), m_pType(pType), m_iRequired(iRequired) {}
    bool IsValid() const override { return true; }
    const unsigned short* GetDescription() const override { return m_description.GetData(); }
    const unsigned short* GetName() const override { return m_name.GetData(); }
    CType* GetType() override { return m_pType; }
    const CType* GetType() const override { return m_pType; }
    int32_t GetRequired() const override { return m_iRequired; }
    virtual void Accept(ISchemaVisitor& visitor);
    virtual void Accept(ISchemaConstVisitor& visitor) const;

protected:
    ~CFieldDescription() override = default;

private:
    CText m_description;
    CText m_name;
    CType* m_pType; // not counted: the schema keeps it
    int32_t m_iRequired;
};

// Categories of properties.
enum ECategory : int32_t { eInternal = 0, eExternal = 1 };

class IPropertyDescription : public virtual IFieldDescription {
public:
    virtual int32_t GetCategory() const = 0;
    virtual XML::CUri* GetReplacementNamespace() = 0;
    virtual const XML::CUri* GetReplacementNamespace() const = 0;
    virtual const unsigned short* GetReplacementName() const = 0;
    virtual bool IsReplacementRequired() const = 0;
};

// A property is deprecated when its replacement name is not empty.
class CPropertyDescription : public IPropertyDescription, public CFieldDescription {
public:
    CPropertyDescription(const unsigned short* szName, CType* pType, int32_t iCategory,
                         const unsigned short* szDescription, int32_t iRequired,
                         XML::CUri* pReplacementNamespace, const unsigned short* szReplacementName,
                         bool bReplacementRequired);
    int32_t GetCategory() const override { return m_iCategory; }
    XML::CUri* GetReplacementNamespace() override { return m_pReplacementNamespace; }
    const XML::CUri* GetReplacementNamespace() const override { return m_pReplacementNamespace; }
    const unsigned short* GetReplacementName() const override { return m_replacementName.GetData(); }
    bool IsReplacementRequired() const override { return m_bReplacementRequired; }
    void Accept(ISchemaVisitor& visitor) override;
    void Accept(ISchemaConstVisitor& visitor) const override;

protected:
    ~CPropertyDescription() override = default;

private:
    int32_t m_iCategory;
    XML::CUri* m_pReplacementNamespace; // interned, not counted
    CText m_replacementName;
    bool m_bReplacementRequired;
};

// ---------------------------------------------------------------------------------------
// Schema descriptions

class ISchemaDescription : public virtual BSE::IObject {
public:
    virtual XML::CUri* GetNamespaceURI() = 0;
    virtual const XML::CUri* GetNamespaceURI() const = 0;
    virtual const unsigned short* GetPrefix() const = 0;
    virtual bool IsPrefixRequired() const = 0;
    virtual const unsigned short* GetName() const = 0;
    virtual BSE::CObjectPtr<IPropertyDescription> GetProperty(const unsigned short* szName) = 0;
    virtual BSE::CObjectPtr<IPropertyDescription> GetProperty(const unsigned short* szName) const = 0;
    virtual CTypeDescription* GetTypeDescription(const unsigned short* szName) = 0;
    virtual const CTypeDescription* GetTypeDescription(const unsigned short* szName) const = 0;
};

class CSchemaDescription : public ISchemaDescription, public BSE::CObject {
public:
    // The namespace is not counted: the pool keeps the URI pool alive.
    CSchemaDescription(const unsigned short* szName, XML::CUri* pNamespace, const unsigned short* szPrefix,
                       bool bPrefixRequired);
    bool IsValid() const override { return true; }

    XML::CUri* GetNamespaceURI() override { return m_pNamespace; }
    const XML::CUri* GetNamespaceURI() const override { return m_pNamespace; }
    const unsigned short* GetPrefix() const override { return m_prefix.GetData(); }
    bool IsPrefixRequired() const override { return m_bPrefixRequired; }
    const unsigned short* GetName() const override { return m_name.GetData(); }
    BSE::CObjectPtr<IPropertyDescription> GetProperty(const unsigned short* szName) override;
    BSE::CObjectPtr<IPropertyDescription> GetProperty(const unsigned short* szName) const override;
    CTypeDescription* GetTypeDescription(const unsigned short* szName) override;
    const CTypeDescription* GetTypeDescription(const unsigned short* szName) const override;

    virtual void Accept(ISchemaVisitor& visitor);
    virtual void Accept(ISchemaConstVisitor& visitor) const;

    // The type reference of that name, made the first time it is asked for.
    CTypeReference* GetType(const unsigned short* szName);
    // The schema's container of that type text, shared by equal texts.
    CArrayType* CreateArrayType(int32_t iKind, bool bLanguageAlternative, CType* pElement);
    CChoiceType* CreateChoiceType(bool bOpen, CType* pElement);
    // The type that a value-type text denotes, e.g. "bag ProperName", "closed choice of Text".
    CType* ParseValueType(const unsigned short* szText);

    CPropertyDescription* AddProperty(const unsigned short* szName, CType* pType, int32_t iCategory,
                                      const unsigned short* szDescription, int32_t iRequired,
                                      XML::CUri* pReplacementNamespace,
                                      const unsigned short* szReplacementName, bool bReplacementRequired);
    CSimpleTypeDescription* AddSimpleType(const unsigned short* szName, const unsigned short* szDescription);
    CStructTypeDescription* AddStructType(const unsigned short* szName, const unsigned short* szDescription,
                                          XML::CUri* pNamespace, const unsigned short* szPrefix,
                                          bool bPrefixRequired);
    CBuiltinTypeDescription* AddBuiltinType(int32_t iIndex);
    // Takes the property out and hands its reference to the caller; null when absent.
    BSE::CObjectPtr<CPropertyDescription> RemoveProperty(const unsigned short* szName);

    // The property map and the value-type map, walked by position.
    int GetPropertyCount() const { return m_properties.GetCount(); }
    int GetPropertyStartPosition() const { return m_properties.GetStartPosition(); }
    int GetPropertyNextPosition(int nPos) const { return m_properties.GetNextPosition(nPos); }
    int GetPropertyEndPosition() const { return m_properties.GetEndPosition(); }
    const unsigned short* GetPropertyNameAt(int nPos) const { return m_properties.GetKeyAt(nPos); }
    CPropertyDescription* GetPropertyAt(int nPos) const { return m_properties.GetValueAt(nPos); }

    int GetValueTypeCount() const { return m_valueTypes.GetCount(); }
    int GetValueTypeStartPosition() const { return m_valueTypes.GetStartPosition(); }
    int GetValueTypeNextPosition(int nPos) const { return m_valueTypes.GetNextPosition(nPos); }
    int GetValueTypeEndPosition() const { return m_valueTypes.GetEndPosition(); }
    const unsigned short* GetValueTypeNameAt(int nPos) const { return m_valueTypes.GetKeyAt(nPos); }
    CTypeDescription* GetValueTypeAt(int nPos) const { return m_valueTypes.GetValueAt(nPos); }

protected:
    ~CSchemaDescription() override = default;

private:
    CType* ParseValueType(const unsigned short* szText, int nDepth);

    CText m_name;
    XML::CUri* m_pNamespace;
    CText m_prefix;
    bool m_bPrefixRequired;
    BSE::CObjectMap<unsigned short*, CPropertyDescription*> m_properties;
    BSE::CObjectMap<unsigned short*, CTypeDescription*> m_valueTypes;
    BSE::CObjectMap<unsigned short*, CContainerType*> m_containers;
    BSE::CObjectMap<unsigned short*, CTypeReference*> m_references;
};

// ---------------------------------------------------------------------------------------
// Visitors and traversers

class ISchemaVisitor {
public:
    virtual ~ISchemaVisitor() = default;
    virtual void VisitSchema(CSchemaDescription& schema) = 0;
    virtual void VisitProperty(CPropertyDescription& property) = 0;
    virtual void VisitBuiltinType(CBuiltinTypeDescription& type) = 0;
    virtual void VisitSimpleType(CSimpleTypeDescription& type) = 0;
    virtual void VisitArrayType(CArrayType& type) = 0;
    virtual void VisitChoiceType(CChoiceType& type) = 0;
    virtual void VisitStructType(CStructTypeDescription& type) = 0;
    virtual void VisitTypeReference(CTypeReference& type) = 0;
    virtual void VisitField(CFieldDescription& field) = 0;
};

class ISchemaConstVisitor {
public:
    virtual ~ISchemaConstVisitor() = default;
    virtual void VisitSchema(const CSchemaDescription& schema) = 0;
    virtual void VisitProperty(const CPropertyDescription& property) = 0;
    virtual void VisitBuiltinType(const CBuiltinTypeDescription& type) = 0;
    virtual void VisitSimpleType(const CSimpleTypeDescription& type) = 0;
    virtual void VisitArrayType(const CArrayType& type) = 0;
    virtual void VisitChoiceType(const CChoiceType& type) = 0;
    virtual void VisitStructType(const CStructTypeDescription& type) = 0;
    virtual void VisitTypeReference(const CTypeReference& type) = 0;
    virtual void VisitField(const CFieldDescription& field) = 0;
};

// Walks a whole description: a schema's properties then its value types, a property's or
// field's type, a container's element, a structure's fields.
class CSchemaConstTraverser : public ISchemaConstVisitor {
public:
    void VisitSchema(const CSchemaDescription& schema) override;
    void VisitProperty(const CPropertyDescription& property) override;
    void VisitBuiltinType(const CBuiltinTypeDescription&) override {}
    void VisitSimpleType(const CSimpleTypeDescription&) override {}
    void VisitArrayType(const CArrayType& type) override;
    void VisitChoiceType(const CChoiceType& type) override;
    void VisitStructType(const CStructTypeDescription& type) override;
    void VisitTypeReference(const CTypeReference&) override {}
    void VisitField(const CFieldDescription& field) override;
};

class CSchemaTraverser : public ISchemaVisitor {
public:
    void VisitSchema(CSchemaDescription& schema) override;
    void VisitProperty(CPropertyDescription& property) override;
    void VisitBuiltinType(CBuiltinTypeDescription&) override {}
    void VisitSimpleType(CSimpleTypeDescription&) override {}
    void VisitArrayType(CArrayType& type) override;
    void VisitChoiceType(CChoiceType& type) override;
    void VisitStructType(CStructTypeDescription& type) override;
    void VisitTypeReference(CTypeReference&) override {}
    void VisitField(CFieldDescription& field) override;
};

// ---------------------------------------------------------------------------------------
// Chains: one view of the descriptions that several pools hold for one namespace; the
// first (nearer) description takes precedence.

class CSchemaDescriptionChain : public ISchemaDescription, public BSE::CObject {
public:
    CSchemaDescriptionChain(ISchemaDescription* pFirst, ISchemaDescription* pSecond)
        : m_pFirst(pFirst), m_pSecond(pSecond) {}
    bool IsValid() const override { return true; }
    XML::CUri* GetNamespaceURI() override;
    const XML::CUri* GetNamespaceURI() const override;
    const unsigned short* GetPrefix() const override;
    bool IsPrefixRequired() const override;
    const unsigned short* GetName() const override;
    BSE::CObjectPtr<IPropertyDescription> GetProperty(const unsigned short* szName) override;
    BSE::CObjectPtr<IPropertyDescription> GetProperty(const unsigned short* szName) const override;
    CTypeDescription* GetTypeDescription(const unsigned short* szName) override;
    const CTypeDescription* GetTypeDescription(const unsigned short* szName) const override;

protected:
    ~CSchemaDescriptionChain() override = default;

private:
    BSE::CObjectPtr<ISchemaDescription> m_pFirst;
    BSE::CObjectPtr<ISchemaDescription> m_pSecond;
};

class CPropertyDescriptionChain : public IPropertyDescription, public BSE::CObject {
public:
    CPropertyDescriptionChain(IPropertyDescription* pFirst, IPropertyDescription* pSecond)
        : m_pFirst(pFirst), m_pSecond(pSecond) {}
    bool IsValid() const override { return true; }
    const unsigned short* GetDescription() const override;
    const unsigned short* GetName() const override;
    CType* GetType() override;
    const CType* GetType() const override;
    int32_t GetRequired() const override { return m_pFirst->GetRequired(); }
    int32_t GetCategory() const override { return m_pFirst->GetCategory(); }
    XML::CUri* GetReplacementNamespace() override;
    const XML::CUri* GetReplacementNamespace() const override;
    const unsigned short* GetReplacementName() const override;
    bool IsReplacementRequired() const override;

protected:
    ~CPropertyDescriptionChain() override = default;

private:
    BSE::CObjectPtr<IPropertyDescription> m_pFirst;
    BSE::CObjectPtr<IPropertyDescription> m_pSecond;
};

// ---------------------------------------------------------------------------------------
// Pools

// Namespace (the interned URI's pointer) to schema; the map holds one reference per value.
class CSchemaMap : public BSE::CValueKeyPtrMap<XML::CUri*, CSchemaDescription*> {
public:
    CSchemaMap() = default;
    CSchemaMap(const CSchemaMap&) = delete;
    CSchemaMap& operator=(const CSchemaMap&) = delete;
    ~CSchemaMap();
    // Stores the schema with a reference (the key must be new).
    void Add(XML::CUri* pNamespace, CSchemaDescription* pSchema);
};

class CSchemaDescriptionPool : public BSE::CObject {
public:
    // A pool over a parent (not null); it shares the parent's URI pool.
    CSchemaDescriptionPool(CSchemaDescriptionPool* pParent, bool bUnsealed);
    // A root pool over a URI pool.
    CSchemaDescriptionPool(XML::CUriPool* pUriPool, bool bUnsealed);
    bool IsValid() const override { return true; }

    // False when this pool already holds a schema of the namespace (nothing changes then).
    // Unless unsealed, properties that an ancestor already defines for the namespace are
    // removed from the schema first.
    bool AddSchema(XML::CUri* pNamespace, CSchemaDescription* pSchema);
    // The merged view of the namespace over this pool and its ancestors, or null.
    BSE::CObjectPtr<ISchemaDescription> GetSchema(XML::CUri* pNamespace) const;
    // The type description of that name from the nearest pool that defines it, or null.
    CTypeDescription* FindType(const unsigned short* szName) const;
    const CSchemaMap& GetSchemaMap() const { return m_schemas; }
    XML::CUriPool* GetUriPool() const { return m_pUriPool.Get(); }
    CSchemaDescriptionPool* GetParent() const { return m_pParent.Get(); }
    bool IsUnsealed() const { return m_bUnsealed; }

protected:
    ~CSchemaDescriptionPool() override = default;

private:
    bool IsSealed(XML::CUri* pNamespace) const;
    bool HoldsInChain(XML::CUri* pNamespace) const;

    BSE::CObjectPtr<CSchemaDescriptionPool> m_pParent;
    CSchemaMap m_schemas;
    BSE::CObjectMap<unsigned short*, CTypeDescription*> m_valueTypes;
    bool m_bUnsealed;
    BSE::CObjectPtr<XML::CUriPool> m_pUriPool;
};

// A type reference resolved through the pool (the type itself when it is no reference or
// the name is not found).
CType* ResolveType(const CSchemaDescriptionPool* pPool, CType* pType);

} // namespace XMP
