// PDF/A extension schemas in XMP: reading the schema descriptions that a metadata tree
// carries under pdfaExtension:schemas into a pool, and writing the schemas of a pool into a
// tree in that form.
#pragma once

#include "base/messagecodes.h"
#include "xmp/schema.h"
#include "xmp/xmpnode.h"

namespace XMP {

// Error codes of the extension-schema reader.
constexpr uint32_t kErrSchemaNamespaceMissing = MSG::kNamespaceURIMissingInSchemaDescription;
constexpr uint32_t kInfoSchemaMultiple = MSG::kMultipleSchemaDescriptionsForSchemaNamespace;
constexpr uint32_t kErrPropertyNameMissing = MSG::kPropertyDescriptionWithoutNameFoundIn;
constexpr uint32_t kWarnPropertyTypeMissing = MSG::kValueTypeMissingInPropertyDescription;
constexpr uint32_t kErrValueTypeNameMissing = MSG::kValueTypeDescriptionWithoutNameFound;
constexpr uint32_t kErrFieldNameMissing = MSG::kFieldDescriptionWithoutNameFoundIn;
constexpr uint32_t kWarnFieldTypeMissing = MSG::kValueTypeMissingInFieldDescription;

// Reads the extension schemas of a tree. Besides the PDF/A form it reads the system's
// qualifiers (namespace kNsSchemaCustom): "required" on a prefix literal ("True": the
// prefix is required) and on a field structure ("True" 1, "TrueIfStrict" 2), "useInstead"
// on a property structure (a deprecated property's replacement: fields schemaURI, name,
// required), and "validateAs" on a valueType literal (the type text used instead).
// Problems are reported on the structure concerned; reading goes on with the next item.
class CSchemaParser : public IVisitor {
public:
    CSchemaParser() = default;
    ~CSchemaParser() override = default;

    // Reads every extension schema of the tree into the pool (which must intern its
    // namespaces in the tree's URI pool).
    void ParseMeta(CMeta* pMeta, CSchemaDescriptionPool* pPool);

    int VisitMeta(CMeta* pNode) override;
    int VisitStructure(CStructure* pNode) override;
    int VisitSeq(CSeq* pNode) override;
    int VisitBag(CBag* pNode) override;
    int VisitAlt(CAlt* pNode) override;
    int VisitLiteral(CLiteral*) override { return 0; }

    CSchemaParser(const CSchemaParser&) = delete;
    CSchemaParser& operator=(const CSchemaParser&) = delete;

private:
    enum EMode { eModeSchema = 0, eModeProperty = 1, eModeValueType = 2, eModeField = 3 };

    void VisitItems(CArray* pArray);
    void VisitWithMode(CNode* pNode, int iMode);
    void ParseSchema(CStructure* pNode);
    void ParseProperty(CStructure* pNode);
    void ParseValueType(CStructure* pNode);
    void ParseField(CStructure* pNode);
    // The value-type text of a property or field structure: the validateAs qualifier of
    // its valueType entry, else the entry's own text; null when there is none.
    const unsigned short* GetValueTypeText(CStructure* pNode) const;
    // The prefix of a schema or value-type structure and its required qualifier.
    const unsigned short* GetPrefix(CStructure* pNode, bool* pbRequired) const;
    const unsigned short* GetSchemaName() const;

    BSE::CObjectPtr<CSchemaDescription> m_pSchema;
    CStructTypeDescription* m_pStructType = nullptr;
    CSchemaDescriptionPool* m_pPool = nullptr;
    XML::CUri* m_pCustomNamespace = nullptr;
    int m_iMode = eModeSchema;
};

// Writes the schemas of a pool into a tree as extension schemas (no required, prefix or
// replacement information). Made on the caller's stack for one call.
class CSchemaXMPGenerator : public CSchemaConstTraverser {
public:
    CSchemaXMPGenerator() = default;

    void Generate(const CSchemaMap& schemas, CMeta* pMeta);

    void VisitSchema(const CSchemaDescription& schema) override;
    void VisitProperty(const CPropertyDescription& property) override;
    void VisitSimpleType(const CSimpleTypeDescription& type) override;
    void VisitStructType(const CStructTypeDescription& type) override;
    void VisitField(const CFieldDescription& field) override;

    CSchemaXMPGenerator(const CSchemaXMPGenerator&) = delete;
    CSchemaXMPGenerator& operator=(const CSchemaXMPGenerator&) = delete;

private:
    BSE::CObjectPtr<CMeta> m_pMeta;
    BSE::CObjectPtr<CArray> m_pSchemas;
    BSE::CObjectPtr<CSeq> m_pProperties;
    BSE::CObjectPtr<CSeq> m_pValueTypes;
    BSE::CObjectPtr<CSeq> m_pFields;
    XML::CUri* m_pNsExtension = nullptr;
    XML::CUri* m_pNsSchema = nullptr;
    XML::CUri* m_pNsProperty = nullptr;
    XML::CUri* m_pNsType = nullptr;
    XML::CUri* m_pNsField = nullptr;
};

} // namespace XMP
