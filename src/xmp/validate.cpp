/*
 * Checks schema descriptions for references to undefined types, then checks an XMP tree against
 * the schemas of a pool. The tree check is a visitor that carries the expected type and a language
 * flag in members: VisitWithType sets both just before it sends a value to its visit method, and
 * structures and arrays call it again for their parts. Findings are reported as they are met and
 * the walk goes on, so one run can report many. The result starts from the schema check, if there
 * is one, and can then only fall to false.
 */
#include "xmp/validate.h"

#include "base/text.h"
#include "xmp/extensionschema.h"
#include "xmp/schemareport.h"
#include "xmp/schemavalues.h"

namespace XMP {

namespace {

using SchemaText::U;
using SchemaText::UriText;
using SchemaText::SameText;

// Choices and type references are looked through: a choice is checked as its base type.
constexpr int kMaxTypeSteps = 64;

} // namespace

// ---------------------------------------------------------------------------------------
// Schema check

int CSchemaValidator::Validate(const CSchemaMap& schemas, CSchemaDescriptionPool* pPool,
                               BSE::IErrorContext* pContext) {
    m_pPool = pPool;
    m_pContext = pContext;
    // Starts as passed and is set to 0 by an undefined type; the loop still goes on, so undefined
    // types in later schemas are reported too.
    m_iResult = 1;
    for (int i = schemas.GetStartPosition(); i < schemas.GetEndPosition(); i = schemas.GetNextPosition(i))
        if (const CSchemaDescription* pSchema = schemas.GetValueAt(i))
            pSchema->Accept(*this);
    m_pPool = nullptr;
    return m_iResult;
}

void CSchemaValidator::VisitTypeReference(const CTypeReference& type) {
    // Without a pool no name can be found, so each reference visited counts as undefined.
    if (m_pPool && m_pPool->FindType(type.GetName()))
        return;
    ReportFinding(m_pContext, kWarnUndefinedValueType, {{"type", type.GetName()}});
    m_iResult = 0;
}

// ---------------------------------------------------------------------------------------
// Tree check

bool CValidator::Validate(CMeta* pTree, CSchemaDescriptionPool* pPool, uint32_t uOptions,
                          bool bReadExtensionSchemas, bool bPoolUnsealed) {
    // These cases answer false without reporting a finding, so a caller can't tell them from a
    // failed check by the result alone.
    if (BSE::IsNull(pPool) || BSE::IsNull(pTree) || !pTree->IsValid())
        return false;
    m_bResult = true;
    m_uOptions = uOptions;
    if (bReadExtensionSchemas) {
        // The schemas described in the tree itself go into a new pool built on the caller's, and
        // the tree is then checked against that one.
        BSE::CObjectPtr<CSchemaDescriptionPool> pExtensions =
            new CSchemaDescriptionPool(pPool, bPoolUnsealed);
        m_pPool = pExtensions;
        CSchemaParser parser;
        parser.ParseMeta(pTree, pExtensions);
        CSchemaValidator schemaValidator;
        // The outcome is assigned here, before the tree is visited; the visits below set the
        // member only to false, so a schema error survives a tree without faults.
        m_bResult = schemaValidator.Validate(pExtensions->GetSchemaMap(), pExtensions, pTree) != 0;
    } else {
        m_pPool = pPool;
    }
    // The root has no expected type: VisitMeta looks up the type of each property by its namespace
    // and name.
    VisitWithType(pTree, nullptr, false);
    m_pPool = nullptr;
    m_pType = nullptr;
    return m_bResult;
}

void CValidator::VisitWithType(CNode* pNode, CType* pType, bool bLanguage) {
    // A choice may lead to a reference and that to another choice, so both are resolved in turn.
    // The bound ends the loop if choices refer to each other in a circle.
    for (int i = 0; i < kMaxTypeSteps; ++i) {
        pType = ResolveType(m_pPool, pType);
        CChoiceType* pChoice = dynamic_cast<CChoiceType*>(pType);
        if (!pChoice)
            break;
        pType = pChoice->GetElementType();
    }
    // Both members are overwritten by the next nested call, so a visit method must copy what it
    // needs before it visits parts of its own.
    m_pType = pType;
    m_bLanguage = bLanguage;
    if (pNode)
        pNode->Accept(this);
}

void CValidator::ReportPrefix(CNode* pContext, const unsigned short* szTreePrefix, XML::CUri* pNamespace,
                              const unsigned short* szPrefix, bool bRequired) {
    // Only a prefix that the schema or type requires makes the tree invalid; a merely preferred
    // one is reported as information.
    if (bRequired) {
        m_bResult = false;
        ReportFinding(pContext, kWarnWrongPrefix,
                      {{"prefix", szTreePrefix}, {"ns", UriText(pNamespace)}, {"req", szPrefix}});
    } else {
        ReportFinding(pContext, kInfoUnusualPrefix,
                      {{"prefix", szTreePrefix}, {"ns", UriText(pNamespace)}, {"pref", szPrefix}});
    }
}

int CValidator::VisitMeta(CMeta* pNode) {
    for (int pos = pNode->GetFirstPosition(); pos < pNode->GetEndPosition();
         pos = pNode->GetNextPosition(pos)) {
        CNode* pValue = pNode->GetPropertyAt(pos);
        if (!pValue)
            continue;
        XML::CUri* pNs = pNode->GetPropertyNamespace(pos);
        const unsigned short* szName = pNode->GetPropertyName(pos);
        const unsigned short* szTreePrefix = pNode->GetPrefix(pNs);
        BSE::CObjectPtr<ISchemaDescription> pSchema = m_pPool->GetSchema(pNs);
        if (!pSchema) {
            // Without this option a property of an unknown schema is passed over silently, its
            // value unchecked, since there is no type to check it against.
            if (m_uOptions & kValidateUnknownSchema) {
                m_bResult = false;
                ReportFinding(pNode, kWarnSchemaMissing,
                              {{"prefix", szTreePrefix}, {"schema", UriText(pNs)}});
            }
            continue;
        }
        const unsigned short* szPrefix = pSchema->GetPrefix();
        // A schema description with a null or empty prefix sets no rule, so whatever prefix the
        // tree uses is accepted.
        if (szPrefix && *szPrefix && !SameText(szTreePrefix, szPrefix))
            ReportPrefix(pNode, szTreePrefix, pNs, szPrefix, pSchema->IsPrefixRequired());

        BSE::CObjectPtr<IPropertyDescription> pProperty = pSchema->GetProperty(szName);
        if (!pProperty) {
            // As with unknown schemas, the value of an undefined property stays unchecked whether
            // or not the option reports it.
            if (m_uOptions & kValidateUnknownProperty) {
                m_bResult = false;
                ReportFinding(pNode, kWarnPropertyUndefined,
                              {{"prefix", szTreePrefix}, {"name", szName}, {"schema", pSchema->GetName()}});
            }
            continue;
        }
        const unsigned short* szReplacement = pProperty->GetReplacementName();
        // A replacement name marks the property as deprecated. The prefix to recommend comes from
        // the schema of the replacement namespace, so that the finding can name the new property
        // in full.
        if (szReplacement && *szReplacement) {
            XML::CUri* pReplacementNs = pProperty->GetReplacementNamespace();
            const unsigned short* szReqPrefix = nullptr;
            if (pReplacementNs) {
                BSE::CObjectPtr<ISchemaDescription> pReplacementSchema = m_pPool->GetSchema(pReplacementNs);
                if (pReplacementSchema)
                    szReqPrefix = pReplacementSchema->GetPrefix();
            }
            // Without a description of the replacement namespace the tree's prefix for it
            // is named, if it has one.
            if (!szReqPrefix || !*szReqPrefix)
                szReqPrefix = pNode->GetPrefix(pReplacementNs);
            CText reqPrefix(szReqPrefix);
            // A required replacement under this option makes the property forbidden, and its value
            // is skipped. Otherwise the property is just reported as deprecated, the result stays
            // as it is, and the value is checked like others.
            if ((m_uOptions & kValidateDeprecatedAndFields) && pProperty->IsReplacementRequired()) {
                m_bResult = false;
                ReportFinding(pNode, kWarnPropertyForbidden,
                              {{"prefix", szTreePrefix},
                               {"name", szName},
                               {"reqprefix", reqPrefix.GetData()},
                               {"reqname", szReplacement}});
                continue;
            }
            ReportFinding(pNode, kInfoPropertyDeprecated,
                          {{"prefix", szTreePrefix},
                           {"name", szName},
                           {"reqprefix", reqPrefix.GetData()},
                           {"reqname", szReplacement}});
        }
        VisitWithType(pValue, pProperty->GetType(), false);
    }
    return 0;
}

int CValidator::VisitStructure(CStructure* pNode) {
    // Copied first because visiting the fields changes m_pType. With no type, or a reference that
    // could not be resolved, there is nothing to check against, so the structure passes.
    CType* pType = m_pType;
    if (!pType || dynamic_cast<CTypeReference*>(pType))
        return 0;
    CStructTypeDescription* pStruct = dynamic_cast<CStructTypeDescription*>(pType);
    if (!pStruct) {
        m_bResult = false;
        ReportFinding(pNode, kWarnWrongValueType, {{"type", pType->GetName()}});
        return 0;
    }
    CMeta* pMeta = pNode->GetMeta();
    XML::CUri* pCommon = pNode->GetNamespace();
    // A structure without properties has no field namespace to compare, so it is left to the check
    // for required fields below.
    if (pNode->GetPropertyCount() > 0 && pStruct->GetNamespaceURI() && pMeta) {
        // URIs are equal by pointer only within one pool, so the expected namespace is first
        // brought into the pool of the tree. Comparing the type's own pointer could report a
        // mismatch for equal texts.
        XML::CUri* pExpected = pMeta->GetNamespacePool()->ImportUri(pStruct->GetNamespaceURI());
        if (pCommon != pExpected) {
            m_bResult = false;
            ReportFinding(pNode, kWarnWrongNamespace,
                          {{"exp", UriText(pStruct->GetNamespaceURI())},
                           {"found", UriText(pCommon)},
                           {"type", pStruct->GetName()}});
        }
    }
    if (pNode->GetPropertyCount() > 0 && pStruct->GetPrefix() && pMeta) {
        const unsigned short* szTreePrefix = pCommon ? pMeta->GetPrefix(pCommon) : nullptr;
        if (!SameText(szTreePrefix, pStruct->GetPrefix()))
            ReportPrefix(pNode, szTreePrefix, pCommon, pStruct->GetPrefix(), pStruct->IsPrefixRequired());
    }
    for (int i = pStruct->GetFieldStartPosition(); i < pStruct->GetFieldEndPosition();
         i = pStruct->GetFieldNextPosition(i)) {
        CFieldDescription* pField = pStruct->GetFieldAt(i);
        if (!pField)
            continue;
        // Fields required only under strict rules count when kValidateStrict is set, and their
        // absence is reported under a finding of its own.
        const int32_t iRequired = pField->GetRequired();
        if (iRequired != eRequired && !(iRequired == eRequiredIfStrict && (m_uOptions & kValidateStrict)))
            continue;
        // Fields are looked up in the structure's namespace. When that is null, each required
        // field is reported as missing.
        if (pCommon && pNode->GetProperty(pCommon, pField->GetName()))
            continue;
        m_bResult = false;
        ReportFinding(pNode, iRequired == eRequired ? kWarnRequiredFieldMissing : kPdfARequiredFieldMissing,
                      {{"field", pField->GetName()}, {"type", pStruct->GetName()}});
    }
    for (int pos = pNode->GetFirstPosition(); pos < pNode->GetEndPosition();
         pos = pNode->GetNextPosition(pos)) {
        CNode* pValue = pNode->GetPropertyAt(pos);
        if (!pValue)
            continue;
        const unsigned short* szName = pNode->GetPropertyName(pos);
        // The field is found by name alone, as a wrong namespace was already reported above; its
        // value is therefore still checked.
        CFieldDescription* pField = pStruct->GetField(szName);
        if (pField) {
            VisitWithType(pValue, pField->GetType(), false);
        } else if (m_uOptions & kValidateDeprecatedAndFields) {
            m_bResult = false;
            ReportFinding(pNode, kWarnFieldUndefined, {{"field", szName}, {"type", pStruct->GetName()}});
        }
    }
    return 0;
}

void CValidator::VisitArray(CArray* pNode, int32_t iKind) {
    // Kept in a local, as in VisitStructure, since each item visited below replaces m_pType.
    CType* pType = m_pType;
    if (!pType || dynamic_cast<CTypeReference*>(pType))
        return;
    CArrayType* pArray = dynamic_cast<CArrayType*>(pType);
    if (!pArray) {
        m_bResult = false;
        ReportFinding(pNode, kWarnWrongValueType, {{"type", pType->GetName()}});
        return;
    }
    // A wrong kind, such as a bag where a sequence is declared, doesn't end the check: the item
    // type is still known, so the items are visited too.
    if (pArray->GetArrayKind() != iKind) {
        m_bResult = false;
        ReportFinding(pNode, kWarnWrongValueType, {{"type", pArray->GetName()}});
    }
    // The language flag goes to the direct items of a language alternative; the other calls of
    // VisitWithType pass false, so it doesn't reach deeper values.
    for (int i = 0; i < pNode->GetCount(); ++i)
        if (CNode* pItem = pNode->GetAt(i))
            VisitWithType(pItem, pArray->GetElementType(), pArray->IsLanguageAlternative());
}

int CValidator::VisitSeq(CSeq* pNode) {
    VisitArray(pNode, eArraySeq);
    return 0;
}
int CValidator::VisitBag(CBag* pNode) {
    VisitArray(pNode, eArrayBag);
    return 0;
}
int CValidator::VisitAlt(CAlt* pNode) {
    VisitArray(pNode, eArrayAlt);
    return 0;
}

int CValidator::VisitLiteral(CLiteral* pNode) {
    // Done before the type is looked at, so that literals without a known type have their language
    // checked as well. An empty language passes as an unknown one.
    if ((m_uOptions & kValidateLanguageTags) && pNode->HasLanguage()) {
        const BSE::CBasicString<unsigned short> language(pNode->GetLanguage());
        if (!IsLanguageTag(language.GetData(), language.GetLength())) {
            m_bResult = false;
            ReportFinding(pNode, kPdfAWrongValueType, {{"type", U(u"Locale")}});
        }
    }
    CType* pType = m_pType;
    if (!pType || dynamic_cast<CTypeReference*>(pType))
        return 0;
    if (CBuiltinTypeDescription* pBuiltin = dynamic_cast<CBuiltinTypeDescription*>(pType)) {
        // For a number with white space around it the strict option gives eValueNonConforming,
        // which is reported as a PDF/A finding; without the option the white space is no fault.
        const EValueCheck e = CheckBuiltinValue(pBuiltin->GetBuiltinType(), pNode->GetValue(),
                                                (m_uOptions & kValidateStrict) != 0);
        if (e != eValueValid) {
            m_bResult = false;
            ReportFinding(pNode, e == eValueNonConforming ? kPdfAWrongValueType : kWarnWrongValueType,
                          {{"type", pType->GetName()}});
        }
    } else if (!dynamic_cast<CSimpleTypeDescription*>(pType)) {
        // The type is neither built-in nor simple, for example a structure or an array, so a plain
        // literal can't be a value of it. A simple type that isn't built-in accepts the text
        // unchecked.
        m_bResult = false;
        ReportFinding(pNode, kWarnWrongValueType, {{"type", pType->GetName()}});
    }
    // Items of a language alternative are told apart by their language, so one without it fails
    // even when its text fits the type.
    if (m_bLanguage && !pNode->HasLanguage()) {
        m_bResult = false;
        ReportFinding(pNode, kWarnLanguageMissing);
    }
    return 0;
}

} // namespace XMP
