// Validation of XMP trees against schema descriptions, the tree's own PDF/A extension
// schemas included.
//
// A missing required field (0x0A09C889, or 0x0342C889 for a field required under strict
// rules) makes the tree invalid: a PDF/A extension schema that lacks a required entry is
// not a valid one.
#pragma once

#include <cstdint>

#include "base/messagecodes.h"
#include "xmp/schema.h"
#include "xmp/xmpnode.h"

namespace XMP {

// Options of the validator.
constexpr uint32_t kValidateUnknownSchema = 0x1;       // property of a namespace without description
constexpr uint32_t kValidateUnknownProperty = 0x2;     // property that its schema does not define
constexpr uint32_t kValidateDeprecatedAndFields = 0x4; // forbidden deprecated properties, unknown fields
constexpr uint32_t kValidateStrict = 0x8;              // strict rules
constexpr uint32_t kValidateLanguageTags = 0x10;        // xml:lang must be a language identifier
// The process-wide setting other layers pass.
constexpr uint32_t kValidateDefaultOptions = 7;

// Codes of the validator.
constexpr uint32_t kWarnSchemaMissing = MSG::kSchemaDescriptionForNamespaceIsMissing;
constexpr uint32_t kWarnPropertyUndefined = MSG::kPropertyIsNotDefinedInSchema;
constexpr uint32_t kInfoPropertyDeprecated = MSG::kPropertyIsDeprecatedUseInstead;
constexpr uint32_t kWarnPropertyForbidden = MSG::kPropertyIsDeprecatedAndThusForbidden;
constexpr uint32_t kWarnWrongValueType = MSG::kWrongValueTypeExpectedType_0A09C884;
constexpr uint32_t kPdfAWrongValueType = MSG::kWrongValueTypeExpectedType_0342C884;
constexpr uint32_t kWarnUndefinedValueType = MSG::kValueTypeUsedInAnXMP;
constexpr uint32_t kWarnFieldUndefined = MSG::kFieldIsNotDefinedInValue;
constexpr uint32_t kInfoUnusualPrefix = MSG::kUnusualPrefixForNamespaceThePreferred;
constexpr uint32_t kWarnWrongPrefix = MSG::kWrongPrefixForNamespaceTheRequired;
constexpr uint32_t kWarnWrongNamespace = MSG::kWrongNamespaceForValueTypeThe;
constexpr uint32_t kWarnRequiredFieldMissing = MSG::kMissingRequiredFieldInValueType_0A09C889;
constexpr uint32_t kPdfARequiredFieldMissing = MSG::kMissingRequiredFieldInValueType_0342C889;
constexpr uint32_t kWarnLanguageMissing = MSG::kMissingLanguageQualifier;

// Checks that the type references of schema descriptions resolve in a pool.
class CSchemaValidator : public CSchemaConstTraverser {
public:
    // 1 when every type reference in the schemas of the map resolves, else 0; every
    // unresolved reference is reported (0x0A09C885) on the context.
    int Validate(const CSchemaMap& schemas, CSchemaDescriptionPool* pPool, BSE::IErrorContext* pContext);
    void VisitTypeReference(const CTypeReference& type) override;

private:
    BSE::CObjectPtr<CSchemaDescriptionPool> m_pPool;
    BSE::IErrorContext* m_pContext = nullptr;
    int32_t m_iResult = 1;
};

class CValidator : public IVisitor {
public:
    CValidator() = default;
    ~CValidator() override = default;

    // Validates the tree and answers whether it is valid (false without a pool). With
    // bReadExtensionSchemas the tree's extension schemas are read into a new pool over the
    // given one (bPoolUnsealed its flag) and checked first. Findings go to the error
    // contexts of the nodes concerned.
    bool Validate(CMeta* pTree, CSchemaDescriptionPool* pPool, uint32_t uOptions, bool bReadExtensionSchemas,
                  bool bPoolUnsealed);

    // Sets the expected type (references resolved, choices checked as their base type)
    // and the language flag, and lets the node accept the validator.
    void VisitWithType(CNode* pNode, CType* pType, bool bLanguage);

    int VisitMeta(CMeta* pNode) override;
    int VisitStructure(CStructure* pNode) override;
    int VisitSeq(CSeq* pNode) override;
    int VisitBag(CBag* pNode) override;
    int VisitAlt(CAlt* pNode) override;
    int VisitLiteral(CLiteral* pNode) override;

    CValidator(const CValidator&) = delete;
    CValidator& operator=(const CValidator&) = delete;

private:
    void VisitArray(CArray* pNode, int32_t iKind);
    void ReportPrefix(CNode* pContext, const unsigned short* szTreePrefix, XML::CUri* pNamespace,
                      const unsigned short* szPrefix, bool bRequired);

    bool m_bResult = true;
    BSE::CObjectPtr<CSchemaDescriptionPool> m_pPool;
    CType* m_pType = nullptr;
    uint32_t m_uOptions = 0;
    bool m_bLanguage = false;
};

} // namespace XMP
