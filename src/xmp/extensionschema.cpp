/*
 * Converts PDF/A extension schema descriptions between XMP metadata and schema description
 * objects, in both directions. The reader walks the metadata tree as a visitor: arrays hand the
 * current mode on to their items, and that mode decides whether a structure is parsed as a schema,
 * value type, property or field. The schema and structured type being read are kept as members, so
 * nested entries attach to whatever was opened last. The writer traverses the schema objects and
 * appends one metadata structure per description to container members, which an enclosing visit
 * has to set before its children are visited.
 */
#include "xmp/extensionschema.h"

#include "base/error.h"
#include "base/text.h"
#include "xmp/builtinschemas.h"
#include "xmp/schemareport.h"

namespace XMP {

namespace {

// char16_t and unsigned short are distinct types, so the literal has to be cast. Nothing is
// copied; the result points at the literal itself.
const unsigned short* U(const char16_t* s) {
    return reinterpret_cast<const unsigned short*>(s);
}

XML::CUri* InternText(CMeta* pMeta, const char* szText) {
    CText text(szText);
    return pMeta->GetNamespacePool()->GetUri(text.GetData());
}

// A null text equals nothing, not even an empty one, so a missing value can be passed in
// unchecked.
bool Equals(const unsigned short* a, const char16_t* b) {
    return a && BSE::StrCmpU16(a, U(b)) == 0;
}

// The text of a field: a literal's value, null for anything else or a missing field.
const unsigned short* FieldText(CStructure* pNode, XML::CUri* pNs, const char16_t* szName) {
    // Without a namespace no field can be looked up, so every field of such a structure reads as
    // missing.
    if (!pNs)
        return nullptr;
    CNode* pField = pNode->GetProperty(pNs, U(szName));
    return pField ? pField->GetValue() : nullptr;
}

CNode* Field(CStructure* pNode, XML::CUri* pNs, const char16_t* szName) {
    return pNs ? pNode->GetProperty(pNs, U(szName)) : nullptr;
}

} // namespace

// ---------------------------------------------------------------------------------------
// Reading

void CSchemaParser::ParseMeta(CMeta* pMeta, CSchemaDescriptionPool* pPool) {
    if (BSE::IsNull(pMeta) || BSE::IsNull(pPool) || !pMeta->IsValid())
        return;
    // Both members have to be set before the walk starts: the parse methods look up qualifiers in
    // the custom namespace and add finished schemas to the pool.
    m_pPool = pPool;
    m_pCustomNamespace = InternText(pMeta, kNsSchemaCustom);
    pMeta->Accept(this);
    // The open schema and type are only meaningful during the walk. Clearing them lets the null
    // checks in the parse methods work again for the next one.
    m_pSchema = nullptr;
    m_pStructType = nullptr;
}

// Only the "schemas" property of the extension namespace is followed; all other metadata is
// ignored. If it is absent, nothing is parsed and nothing is reported.
int CSchemaParser::VisitMeta(CMeta* pNode) {
    XML::CUri* pNs = InternText(pNode, kNsPdfAExtension);
    if (CNode* pSchemas = pNode->GetProperty(pNs, U(u"schemas")))
        VisitWithMode(pSchemas, eModeSchema);
    return 0;
}

// The mode is restored afterwards because visits nest. After a schema's properties were read in
// eModeProperty, for example, the mode is eModeSchema again and the next schema in the array is
// parsed as one.
void CSchemaParser::VisitWithMode(CNode* pNode, int iMode) {
    if (!pNode)
        return;
    const int iSaved = m_iMode;
    m_iMode = iMode;
    pNode->Accept(this);
    m_iMode = iSaved;
}

// Items inherit the mode of their array whatever its kind, so a sequence, bag or alternative of
// descriptions reads the same.
void CSchemaParser::VisitItems(CArray* pArray) {
    const int iMode = m_iMode;
    for (int i = 0; i < pArray->GetCount(); ++i)
        if (CNode* pItem = pArray->GetAt(i))
            VisitWithMode(pItem, iMode);
}

int CSchemaParser::VisitSeq(CSeq* pNode) {
    VisitItems(pNode);
    return 0;
}
int CSchemaParser::VisitBag(CBag* pNode) {
    VisitItems(pNode);
    return 0;
}
int CSchemaParser::VisitAlt(CAlt* pNode) {
    VisitItems(pNode);
    return 0;
}

// Works for array items as well as for a structure that stands directly where an array is
// expected, since only the mode counts. The default case is eModeField.
int CSchemaParser::VisitStructure(CStructure* pNode) {
    switch (m_iMode) {
    case eModeSchema:
        ParseSchema(pNode);
        break;
    case eModeProperty:
        ParseProperty(pNode);
        break;
    case eModeValueType:
        ParseValueType(pNode);
        break;
    default:
        ParseField(pNode);
        break;
    }
    return 0;
}

// Gives findings an empty text instead of null when no schema is open.
const unsigned short* CSchemaParser::GetSchemaName() const {
    return m_pSchema ? m_pSchema->GetName() : U(u"");
}

// The entry is looked up in the node's own namespace, which lets schemas and value types share
// this method. A missing or non-literal prefix gives null and "not required"; only the qualifier
// text "True" sets the flag.
const unsigned short* CSchemaParser::GetPrefix(CStructure* pNode, bool* pbRequired) const {
    *pbRequired = false;
    CNode* pPrefix = Field(pNode, pNode->GetNamespace(), u"prefix");
    if (!pPrefix || !pPrefix->IsLiteral())
        return nullptr;
    if (CNode* pQualifier = pPrefix->GetQualifier(m_pCustomNamespace, U(u"required")))
        *pbRequired = Equals(pQualifier->GetValue(), u"True");
    return pPrefix->GetValue();
}

// A "validateAs" qualifier overrides the declared type: with valueType "Text" and validateAs
// "Integer" the result is "Integer". A qualifier without a value falls back to the declared text.
const unsigned short* CSchemaParser::GetValueTypeText(CStructure* pNode) const {
    CNode* pEntry = Field(pNode, pNode->GetNamespace(), u"valueType");
    if (!pEntry)
        return nullptr;
    if (CNode* pQualifier = pEntry->GetQualifier(m_pCustomNamespace, U(u"validateAs")))
        if (const unsigned short* szText = pQualifier->GetValue())
            return szText;
    return pEntry->GetValue();
}

void CSchemaParser::ParseSchema(CStructure* pNode) {
    XML::CUri* pNs = pNode->GetNamespace();
    const unsigned short* szName = FieldText(pNode, pNs, u"schema");
    CNode* pUriNode = Field(pNode, pNs, u"namespaceURI");
    XML::CUri* pUri = pUriNode ? pUriNode->GetUriValue() : nullptr;
    // The namespace identifies the schema in the pool, so without a valid one the whole
    // description is skipped, including its types and properties.
    if (!pUri || !pUri->IsValid()) {
        ReportFinding(pNode, kErrSchemaNamespaceMissing, {{"schema", szName}});
        return;
    }
    bool bRequired = false;
    const unsigned short* szPrefix = GetPrefix(pNode, &bRequired);
    m_pSchema = new CSchemaDescription(szName, pUri, szPrefix, bRequired);
    m_pStructType = nullptr;
    // Value types are read before properties, whatever their order in the metadata, because
    // property types are then parsed against the schema that already holds its own types.
    if (CNode* pTypes = Field(pNode, pNs, u"valueType"))
        VisitWithMode(pTypes, eModeValueType);
    if (CNode* pProperties = Field(pNode, pNs, u"property"))
        VisitWithMode(pProperties, eModeProperty);
    // The schema is handed over only once its types and properties are in. A refusal is reported
    // as information and parsing goes on.
    if (!m_pPool->AddSchema(pUri, m_pSchema))
        ReportFinding(pNode, kInfoSchemaMultiple, {{"uri", pUri->GetText()}});
}

void CSchemaParser::ParseValueType(CStructure* pNode) {
    if (!m_pSchema)
        return;
    XML::CUri* pNs = pNode->GetNamespace();
    const unsigned short* szType = FieldText(pNode, pNs, u"type");
    if (!szType) {
        ReportFinding(pNode, kErrValueTypeNameMissing, {{"schema", GetSchemaName()}});
        return;
    }
    CNode* pUriNode = Field(pNode, pNs, u"namespaceURI");
    XML::CUri* pUri = pUriNode ? pUriNode->GetUriValue() : nullptr;
    bool bRequired = false;
    const unsigned short* szPrefix = GetPrefix(pNode, &bRequired);
    const unsigned short* szDescription = FieldText(pNode, pNs, u"description");
    CNode* pFields = Field(pNode, pNs, u"field");
    // The presence of a "field" entry alone makes a type structured. For a simple type the
    // namespace and prefix read above are not used.
    if (!pFields) {
        m_pSchema->AddSimpleType(szType, szDescription);
        return;
    }
    // Stays set only while the fields are visited, as ParseField adds to it and ignores fields
    // when no type is open.
    m_pStructType = m_pSchema->AddStructType(szType, szDescription, pUri, szPrefix, bRequired);
    VisitWithMode(pFields, eModeField);
    m_pStructType = nullptr;
}

void CSchemaParser::ParseField(CStructure* pNode) {
    if (!m_pSchema || !m_pStructType)
        return;
    XML::CUri* pNs = pNode->GetNamespace();
    const unsigned short* szName = FieldText(pNode, pNs, u"name");
    if (!szName) {
        ReportFinding(pNode, kErrFieldNameMissing,
                      {{"type", m_pStructType->GetName()}, {"schema", GetSchemaName()}});
        return;
    }
    const unsigned short* szDescription = FieldText(pNode, pNs, u"description");
    int32_t iRequired = eNotRequired;
    // This qualifier sits on the field structure itself, unlike the one for prefixes, which sits
    // on the prefix entry. Any text other than the two below leaves the field not required.
    if (CNode* pQualifier = pNode->GetQualifier(m_pCustomNamespace, U(u"required"))) {
        const unsigned short* szValue = pQualifier->GetValue();
        if (Equals(szValue, u"True"))
            iRequired = eRequired;
        else if (Equals(szValue, u"TrueIfStrict"))
            iRequired = eRequiredIfStrict;
    }
    const unsigned short* szType = GetValueTypeText(pNode);
    // A field without a type is still added, and then reported as a warning, so the structured
    // type keeps knowing its name.
    m_pStructType->AddField(szName, m_pSchema->ParseValueType(szType), szDescription, iRequired);
    if (!szType)
        ReportFinding(pNode, kWarnFieldTypeMissing,
                      {{"field", szName}, {"type", m_pStructType->GetName()}, {"schema", GetSchemaName()}});
}

void CSchemaParser::ParseProperty(CStructure* pNode) {
    if (!m_pSchema)
        return;
    XML::CUri* pNs = pNode->GetNamespace();
    const unsigned short* szName = FieldText(pNode, pNs, u"name");
    if (!szName) {
        ReportFinding(pNode, kErrPropertyNameMissing, {{"schema", GetSchemaName()}});
        return;
    }
    const unsigned short* szCategory = FieldText(pNode, pNs, u"category");
    // Case is ignored here: "Internal" gives eInternal. A missing category or any other text
    // counts as external.
    const int32_t iCategory =
        szCategory && BSE::StrICmpU16(szCategory, U(u"internal")) == 0 ? eInternal : eExternal;
    const unsigned short* szDescription = FieldText(pNode, pNs, u"description");
    XML::CUri* pReplacementNs = nullptr;
    const unsigned short* szReplacementName = nullptr;
    bool bReplacementRequired = true;
    // The replacement is described by a structure whose entries are in the custom namespace, not
    // in that of the property.
    CNode* pUseInstead = pNode->GetQualifier(m_pCustomNamespace, U(u"useInstead"));
    if (pUseInstead && pUseInstead->IsStructure()) {
        CStructure* pStruct = pUseInstead->AsStructure();
        if (CNode* pUri = pStruct->GetProperty(m_pCustomNamespace, U(u"schemaURI")))
            pReplacementNs = pUri->GetUriValue();
        szReplacementName = FieldText(pStruct, m_pCustomNamespace, u"name");
        // Only the text "False" makes the replacement optional. If the entry is missing, Equals
        // answers false and the negation gives true, the same as the default without a qualifier.
        bReplacementRequired = !Equals(FieldText(pStruct, m_pCustomNamespace, u"required"), u"False");
    }
    const unsigned short* szType = GetValueTypeText(pNode);
    m_pSchema->AddProperty(szName, m_pSchema->ParseValueType(szType), iCategory, szDescription, 0,
                           pReplacementNs, szReplacementName, bReplacementRequired);
    if (!szType)
        ReportFinding(pNode, kWarnPropertyTypeMissing, {{"prop", szName}, {"schema", GetSchemaName()}});
}

// ---------------------------------------------------------------------------------------
// Writing

void CSchemaXMPGenerator::Generate(const CSchemaMap& schemas, CMeta* pMeta) {
    if (BSE::IsNull(pMeta) || !pMeta->IsValid())
        return;
    m_pMeta = pMeta;
    m_pNsExtension = InternText(pMeta, kNsPdfAExtension);
    m_pNsSchema = InternText(pMeta, kNsPdfASchema);
    m_pNsProperty = InternText(pMeta, kNsPdfAProperty);
    m_pNsType = InternText(pMeta, kNsPdfAType);
    m_pNsField = InternText(pMeta, kNsPdfAField);
    // PDF/A prescribes these prefixes for the extension schema namespaces.
    pMeta->SetPrefix(m_pNsExtension, U(u"pdfaExtension"));
    pMeta->SetPrefix(m_pNsSchema, U(u"pdfaSchema"));
    pMeta->SetPrefix(m_pNsProperty, U(u"pdfaProperty"));
    pMeta->SetPrefix(m_pNsType, U(u"pdfaType"));
    pMeta->SetPrefix(m_pNsField, U(u"pdfaField"));

    CNode* pExisting = pMeta->GetProperty(m_pNsExtension, U(u"schemas"));
    // An existing array is kept and the new schemas go behind its entries. A missing property, or
    // one that is not an array, is set to a new bag.
    if (pExisting && pExisting->IsArray()) {
        m_pSchemas = pExisting->AsArray();
    } else {
        BSE::CObjectPtr<CBag> pBag = pMeta->CreateBag();
        m_pSchemas = pBag.Get();
        pMeta->SetProperty(m_pNsExtension, U(u"schemas"), pBag);
    }
    for (int i = schemas.GetStartPosition(); i < schemas.GetEndPosition(); i = schemas.GetNextPosition(i))
        if (const CSchemaDescription* pSchema = schemas.GetValueAt(i))
            pSchema->Accept(*this);
    // The containers belong to this one run; dropping them keeps the generator from reaching into
    // the metadata afterwards.
    m_pFields = nullptr;
    m_pValueTypes = nullptr;
    m_pProperties = nullptr;
    m_pSchemas = nullptr;
    m_pMeta = nullptr;
}

void CSchemaXMPGenerator::VisitSchema(const CSchemaDescription& schema) {
    BSE::CObjectPtr<CStructure> pStruct = m_pMeta->CreateStructure();
    m_pSchemas->Append(pStruct);
    pStruct->SetNamespace(m_pNsSchema);
    pStruct->SetLiteral(m_pNsSchema, U(u"schema"), schema.GetName());
    const XML::CUri* pNs = schema.GetNamespaceURI();
    pStruct->SetLiteral(m_pNsSchema, U(u"namespaceURI"), pNs ? pNs->GetText() : U(u""));
    pStruct->SetLiteral(m_pNsSchema, U(u"prefix"), schema.GetPrefix());
    // Fresh sequences are needed for each schema, before the base class traversal, because the
    // visits it triggers append to them. Both are attached afterwards, even when empty.
    m_pProperties = m_pMeta->CreateSeq();
    m_pValueTypes = m_pMeta->CreateSeq();
    CSchemaConstTraverser::VisitSchema(schema);
    pStruct->SetProperty(m_pNsSchema, U(u"property"), m_pProperties);
    pStruct->SetProperty(m_pNsSchema, U(u"valueType"), m_pValueTypes);
}

void CSchemaXMPGenerator::VisitProperty(const CPropertyDescription& property) {
    BSE::CObjectPtr<CStructure> pStruct = m_pMeta->CreateStructure();
    m_pProperties->Append(pStruct);
    pStruct->SetNamespace(m_pNsProperty);
    pStruct->SetLiteral(m_pNsProperty, U(u"name"), property.GetName());
    CText type;
    // Only an ad hoc type can render itself as text. For another type, or none, the cast gives
    // null and an empty valueType is written.
    if (const CAdHocType* pType = dynamic_cast<const CAdHocType*>(property.GetType()))
        pType->AppendText(type);
    pStruct->SetLiteral(m_pNsProperty, U(u"valueType"), type.GetData());
    // Anything but eExternal is written as internal, whereas the reader treats unknown text as
    // external.
    pStruct->SetLiteral(m_pNsProperty, U(u"category"),
                        property.GetCategory() == eExternal ? U(u"external") : U(u"internal"));
    pStruct->SetLiteral(m_pNsProperty, U(u"description"), property.GetDescription());
}

// No "field" entry is written, which is what makes the reader take the type as simple again.
void CSchemaXMPGenerator::VisitSimpleType(const CSimpleTypeDescription& type) {
    BSE::CObjectPtr<CStructure> pStruct = m_pMeta->CreateStructure();
    m_pValueTypes->Append(pStruct);
    pStruct->SetNamespace(m_pNsType);
    pStruct->SetLiteral(m_pNsType, U(u"type"), type.GetName());
    pStruct->SetLiteral(m_pNsType, U(u"description"), type.GetDescription());
}

void CSchemaXMPGenerator::VisitStructType(const CStructTypeDescription& type) {
    BSE::CObjectPtr<CStructure> pStruct = m_pMeta->CreateStructure();
    m_pValueTypes->Append(pStruct);
    pStruct->SetNamespace(m_pNsType);
    pStruct->SetLiteral(m_pNsType, U(u"type"), type.GetName());
    const XML::CUri* pNs = type.GetNamespaceURI();
    pStruct->SetLiteral(m_pNsType, U(u"namespaceURI"), pNs ? pNs->GetText() : U(u""));
    pStruct->SetLiteral(m_pNsType, U(u"prefix"), type.GetPrefix() ? type.GetPrefix() : U(u""));
    pStruct->SetLiteral(m_pNsType, U(u"description"), type.GetDescription());
    // The sequence is attached even if the type has no fields, so that it is read back as
    // structured. It has to exist before the traversal, as VisitField appends to it.
    m_pFields = m_pMeta->CreateSeq();
    pStruct->SetProperty(m_pNsType, U(u"field"), m_pFields);
    CSchemaConstTraverser::VisitStructType(type);
    m_pFields = nullptr;
}

void CSchemaXMPGenerator::VisitField(const CFieldDescription& field) {
    // Fields are written only inside an open structured type; outside one there is no sequence to
    // take them.
    if (!m_pFields)
        return;
    BSE::CObjectPtr<CStructure> pStruct = m_pMeta->CreateStructure();
    m_pFields->Append(pStruct);
    pStruct->SetNamespace(m_pNsField);
    pStruct->SetLiteral(m_pNsField, U(u"name"), field.GetName());
    CText type;
    if (const CAdHocType* pType = dynamic_cast<const CAdHocType*>(field.GetType()))
        pType->AppendText(type);
    pStruct->SetLiteral(m_pNsField, U(u"valueType"), type.GetData());
    pStruct->SetLiteral(m_pNsField, U(u"description"), field.GetDescription());
}

} // namespace XMP
