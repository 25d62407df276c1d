// Repair of XMP trees: a copier that makes a tree fit its schema descriptions. It leaves out
// what cannot be made to fit, renames deprecated properties, corrects prefixes, field
// namespaces and array kinds, wraps single values into arrays, adds missing language
// qualifiers, reorders language alternatives and rewrites literals of the built-in value
// types into their canonical form. Every change is reported on the node concerned.
//
// With the extension schemas read, the repair also completes them (see
// CompleteExtensionSchemas), so that a repaired tree carries extension schemas that pass
// validation.
//
// Repair reads values by the same grammar as validation (xmp/schemavalues.h), and looks
// through choices and unresolved type references as validation does: a value that
// validation accepts is never removed.
#pragma once

#include <cstdint>

#include "base/messagecodes.h"
#include "xmp/schema.h"
#include "xmp/xmpcopier.h"
#include "xmp/xmpnode.h"

namespace XMP {

// Options of the repair.
constexpr uint32_t kRepairUnknownSchema = 0x001;   // remove properties of undescribed namespaces
constexpr uint32_t kRepairUnknownProperty = 0x002; // remove properties that their schema does not define
constexpr uint32_t kRepairUnknownField = 0x004;    // remove fields that their value type does not define
constexpr uint32_t kRepairWrap = 0x008;            // wrap single values into expected arrays
constexpr uint32_t kRepairRemoveWrong = 0x010;     // remove what cannot be put right
constexpr uint32_t kRepairDeprecated = 0x020;      // replace deprecated properties
constexpr uint32_t kRepairRequiredPrefix = 0x040;  // use required prefixes
constexpr uint32_t kRepairPreferredPrefix = 0x080; // use preferred prefixes
constexpr uint32_t kRepairDefaultLanguage = 0x100; // give a language alternative's first item "x-default"
constexpr uint32_t kRepairArrayKind = 0x200;       // change arrays to the expected kind
constexpr uint32_t kRepairFieldNamespace = 0x400;  // move fields into their value type's namespace
constexpr uint32_t kRepairUuid = 0x800;            // bare UUIDs given for URIs become "urn:uuid:" URIs
// What the converter passes (bit 12 asks its callers to read the extension schemas).
constexpr uint32_t kRepairConverterOptions = 0x17FF;

// Codes of the repair.
constexpr uint32_t kInfoValueRemoved = MSG::kValueRemoved_0A0948C1;
constexpr uint32_t kWarnValueRemoved = MSG::kValueRemoved_0A09C8C1;
constexpr uint32_t kInfoPropertyRenamed = MSG::kPropertyRenamedTo;
constexpr uint32_t kInfoPrefixChanged = MSG::kChangedPrefixForSchemaFromTo;
constexpr uint32_t kInfoFieldNamespaceChanged = MSG::kChangedFieldNamespaceFromTo;
constexpr uint32_t kInfoArrayKindChanged = MSG::kChangedArrayTypeFromTo;
constexpr uint32_t kInfoValueWrapped = MSG::kWrappedValueInArrayOfType;
constexpr uint32_t kInfoLanguageAdded = MSG::kAddedXmlLangQualifier;
constexpr uint32_t kInfoLiteralChanged = MSG::kChangedLiteralValueFromTo;
constexpr uint32_t kInfoArrayReordered = MSG::kReorderedArrayElements;

// Follows arrays of exactly one item down to their item; answers it when it is a literal.
CLiteral* GetSingleLiteral(CNode* pNode);

class CRepair : public CCopier {
public:
    CRepair() = default;
    ~CRepair() override = default;

    // A repaired copy of the tree (a new tree over the source's URI pool reporting to the
    // source's parent context), or null without a pool. The source is not changed.
    BSE::CObjectPtr<CMeta> Repair(CMeta* pTree, CSchemaDescriptionPool* pPool, uint32_t uOptions,
                                  bool bReadExtensionSchemas);

    // Makes the type (references resolved, choices looked through) the expected type and
    // lets the node accept the repair; the copy is then the result.
    void VisitWithType(CNode* pNode, CType* pType);
    // Wraps the repaired node into a new array of the array type.
    void WrapInArray(CNode* pNode, CArrayType* pArrayType);

    int VisitMeta(CMeta* pNode) override;
    int VisitStructure(CStructure* pNode) override;
    int VisitSeq(CSeq* pNode) override;
    int VisitBag(CBag* pNode) override;
    int VisitAlt(CAlt* pNode) override;
    int VisitLiteral(CLiteral* pNode) override;
    void CopyQualifiers(CNode* pSource, CNode* pTarget) override;

private:
    void VisitArray(CArray* pNode, int32_t iKind);
    BSE::CObjectPtr<CNode> RepairNode(CNode* pNode, CType* pType);
    BSE::CObjectPtr<CArray> CreateArray(int32_t iKind);
    // Gives the new tree a prefix for the namespace when it has none: the description's
    // prefix when the options ask for it (reported on the context), else the source's.
    void ApplyPrefix(CNode* pContext, CMeta* pSource, XML::CUri* pSourceNamespace, XML::CUri* pNamespace,
                     const unsigned short* szPrefix, bool bRequired);
    void ReportRemoval(CNode* pNode, const char16_t* szCause, bool bInformation = false);
    // Completes the PDF/A extension schemas of a repaired tree: an entry without the
    // field that names it (a schema's namespace URI, a property's or field's name or value
    // type, a value type's name) is removed, as the reader skips it or cannot resolve it; a
    // missing required description, category or prefix gets the value the reader assumes
    // for it ("", "external", the tree's prefix of the namespace).
    static void CompleteExtensionSchemas(CMeta* pMeta, CSchemaDescriptionPool* pPool, bool bReport);

    BSE::CObjectPtr<CSchemaDescriptionPool> m_pSchemaPool;
    uint32_t m_uOptions = 0;
    CType* m_pType = nullptr;
};

} // namespace XMP
