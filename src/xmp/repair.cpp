/*
 * Builds a repaired copy of an XMP tree, steered by schema descriptions and a set of option bits.
 * The walk starts at the tree, finds the expected type of each property and hands value and type
 * to RepairNode, which calls the visitors. The type travels down in m_pType and the copy comes
 * back as the visitor's result; a null result means that the value cannot be kept, and in most
 * places whoever holds the value then reports it and leaves it out. New nodes are created by
 * m_pTarget, so VisitMeta has to set it before any value is visited. When extension schemas are
 * read, a quiet first pass supplies their descriptions, and the entries of the final tree can be
 * completed at the end.
 */
#include "xmp/repair.h"

#include <vector>

#include "base/errorcontext.h"
#include "base/text.h"
#include "xmp/builtinschemas.h"
#include "xmp/extensionschema.h"
#include "xmp/schemareport.h"
#include "xmp/schemavalues.h"

namespace XMP {

namespace {

using SchemaText::U;
using SchemaText::UriText;
using SchemaText::SameText;

// Null, empty and x-default count as one and the same here, so that two equal texts are still
// taken as duplicates when just one of them carries x-default.
bool IsDefaultOrNone(const unsigned short* szLanguage) {
    return !szLanguage || !*szLanguage || BSE::StrCmpU16(szLanguage, U(u"x-default")) == 0;
}

// Depth of arrays of one item followed by GetSingleLiteral.
constexpr int kMaxSingleDepth = 256;
// Bounds the loop in VisitWithType, which would otherwise not end for a choice type that leads
// back to itself.
constexpr int kMaxTypeSteps = 64;

const unsigned short* kXDefault = U(u"x-default");

} // namespace

// Looks through nested arrays for the one literal they hold. A Bag with one Seq with the one
// literal "a" gives that literal; a structure, or nesting deeper than the limit, gives null.
CLiteral* GetSingleLiteral(CNode* pNode) {
    for (int i = 0; pNode && i < kMaxSingleDepth; ++i) {
        if (pNode->IsLiteral())
            return pNode->AsLiteral();
        if (!pNode->IsArray())
            return nullptr;
        CArray* pArray = pNode->AsArray();
        // An empty array fails here just like one with two items, as neither stands for one single
        // value.
        if (pArray->GetCount() != 1)
            return nullptr;
        pNode = pArray->GetAt(0);
    }
    return nullptr;
}

// Gives null for a null pool and for a null or invalid tree. Otherwise the work is done by the
// visitors, with the members set here as their input, so one object can do only one repair at a
// time.
BSE::CObjectPtr<CMeta> CRepair::Repair(CMeta* pTree, CSchemaDescriptionPool* pPool, uint32_t uOptions,
                                       bool bReadExtensionSchemas) {
    if (BSE::IsNull(pPool) || BSE::IsNull(pTree) || !pTree->IsValid())
        return BSE::CObjectPtr<CMeta>();
    if (bReadExtensionSchemas) {
        // The extension schemas are read from a quietly repaired and completed copy, so
        // that the descriptions used are those that the repaired tree will carry.
        m_pSchemaPool = new CSchemaDescriptionPool(pPool, false);
        BSE::CObjectPtr<CMeta> pSchemas;
        {
            // The main pass visits the same nodes again, so without the suppressor the findings of
            // both passes would be reported. Its block ends before that pass begins.
            BSE::CErrorSuppressor quiet(pTree);
            // A separate object keeps the members of this one untouched, and the false flag in its
            // call stops the recursion after one level.
            CRepair first;
            pSchemas = first.Repair(pTree, pPool, uOptions, false);
            // Same condition as for the completion at the end, so that the descriptions are read
            // from entries completed in the same way. No reports are made here.
            if (pSchemas && (uOptions & kRepairRemoveWrong))
                CompleteExtensionSchemas(pSchemas, pPool, false);
            CSchemaParser parser;
            // If the first pass gave no tree, the descriptions are read from the source itself.
            parser.ParseMeta(pSchemas ? pSchemas.Get() : pTree, m_pSchemaPool);
        }
    } else {
        m_pSchemaPool = pPool;
    }
    m_uOptions = uOptions;
    // VisitMeta creates the target with these two, so the copy has the parent context and the URI
    // pool of the source.
    m_pContext = pTree->GetParent();
    m_pPool = pTree->GetUriPool();
    // Cleared so that a visit which never reaches VisitMeta gives null and not the tree of an
    // earlier call.
    m_pTarget = nullptr;
    VisitWithType(pTree, nullptr);
    // The caller's pool is passed, not the extended one: it is only asked which fields the entries
    // of an extension schema require.
    if (m_pTarget && bReadExtensionSchemas && (uOptions & kRepairRemoveWrong))
        CompleteExtensionSchemas(m_pTarget, pPool, true);
    m_pSchemaPool = nullptr;
    m_pType = nullptr;
    SetResult(nullptr);
    // The local pointer takes the tree before m_pTarget lets go of it.
    BSE::CObjectPtr<CMeta> pResult = m_pTarget;
    m_pTarget = nullptr;
    return pResult;
}

namespace {

// The namespaces of the extension schema entries, interned once per tree. They must come from the
// pool of the tree that is searched, because URIs are handled as pointers.
struct SExtensionNames {
    XML::CUri* pExtension;
    XML::CUri* pSchema;
    XML::CUri* pProperty;
    XML::CUri* pType;
    XML::CUri* pField;
};

XML::CUri* InternUtf8(CMeta* pMeta, const char* szText) {
    CText text(szText);
    return pMeta->GetNamespacePool()->GetUri(text.GetData());
}

// An unknown type, a type that is no structure and an unknown field all give false, so Fill then
// adds nothing. Fields marked eRequiredIfStrict do not count here.
bool IsRequiredField(CSchemaDescriptionPool* pPool, const char16_t* szType, const char16_t* szField) {
    const CStructTypeDescription* pStruct =
        dynamic_cast<const CStructTypeDescription*>(pPool->FindType(U(szType)));
    const CFieldDescription* pField = pStruct ? pStruct->GetField(U(szField)) : nullptr;
    return pField && pField->GetRequired() == eRequired;
}

// One entry of an extension schema: entries that the reader skips without their key field
// are removed; a missing required text that the reader takes as a default gets that default.
class CEntryCompleter {
public:
    CEntryCompleter(CMeta* pMeta, CSchemaDescriptionPool* pPool, bool bReport)
        : m_pMeta(pMeta), m_pPool(pPool), m_bReport(bReport) {}

    // False when the entry is to be removed.
    bool Has(CStructure* pEntry, XML::CUri* pNs, const char16_t* szField) const {
        // Only presence counts: a field that is there with an empty text passes.
        return pEntry->GetProperty(pNs, U(szField)) != nullptr;
    }
    // Adds a text only where the field is absent and its description marks it as required. A value
    // already present is never overwritten, even if it is empty.
    void Fill(CStructure* pEntry, XML::CUri* pNs, const char16_t* szType, const char16_t* szField,
              const unsigned short* szDefault) {
        if (Has(pEntry, pNs, szField) || !IsRequiredField(m_pPool, szType, szField))
            return;
        pEntry->SetLiteral(pNs, U(szField), szDefault);
        if (m_bReport) {
            // The node is fetched after it was set because the finding is attached to the new
            // node. It is reported only when that node's error handler has threshold 0; the
            // default is written in either case.
            CNode* pNew = pEntry->GetProperty(pNs, U(szField));
            BSE::CErrorHandler* pHandler = BSE::GetErrorHandler(pNew);
            if (pNew && pHandler && pHandler->GetThreshold() == 0)
                ReportFinding(pNew, kInfoLiteralChanged, {{"oldvalue", U(u"")}, {"newvalue", szDefault}});
        }
    }
    // Reports first, while the item is still in its array, then empties the slot. The caller must
    // run Compact on the array afterwards.
    void Remove(CArray* pArray, int i) {
        if (m_bReport)
            if (CNode* pItem = pArray->GetAt(i))
                ReportFinding(pItem, kWarnValueRemoved, {{"cause", U(u"because it cannot be repaired")}});
        // The slot is set to null and not taken out, so the indices of the other items stay valid
        // during the caller's loop.
        pArray->SetAt(i, nullptr);
    }
    // Closes the gaps that Remove left, in one pass.
    static void Compact(CArray* pArray) {
        // Looks for a gap first, so that an array without one is not rebuilt.
        bool bGap = false;
        for (int i = 0; i < pArray->GetCount() && !bGap; ++i)
            bGap = pArray->GetAt(i) == nullptr;
        if (!bGap)
            return;
        // These references keep the items alive while SetSize(0) drops those of the array. For
        // example [a, null, c] is collected as a and c, emptied, and refilled as [a, c]. Null
        // slots that were there before are closed too.
        std::vector<BSE::CObjectPtr<CNode>> kept;
        for (int i = 0; i < pArray->GetCount(); ++i)
            if (CNode* pItem = pArray->GetAt(i))
                kept.emplace_back(pItem);
        pArray->SetSize(0);
        for (const auto& pItem : kept)
            pArray->Append(pItem);
    }
    // The prefix that the tree already uses for the namespace named in the entry. Without a
    // literal namespaceURI, or without a prefix for it, the result is an empty text and never
    // null, so it can serve as a default value.
    const unsigned short* PrefixOf(CStructure* pEntry, XML::CUri* pNs) const {
        CNode* pUri = pEntry->GetProperty(pNs, U(u"namespaceURI"));
        const unsigned short* szPrefix =
            pUri && pUri->IsLiteral() ? m_pMeta->GetPrefix(pUri->GetUriValue()) : nullptr;
        return szPrefix ? szPrefix : U(u"");
    }

    CMeta* m_pMeta;
    CSchemaDescriptionPool* m_pPool;
    bool m_bReport;
};

// A missing field and one that is no array both give null; the callers then leave the field as it
// is.
CArray* ArrayField(CStructure* pEntry, XML::CUri* pNs, const char16_t* szField) {
    CNode* p = pEntry->GetProperty(pNs, U(szField));
    return p && p->IsArray() ? p->AsArray() : nullptr;
}

} // namespace

// Works from the outside in: schemas, then their properties, then their value types with the
// fields of each. In every entry the key fields are tested before anything is filled in, so no
// default is written or reported for an entry that is about to go.
void CRepair::CompleteExtensionSchemas(CMeta* pMeta, CSchemaDescriptionPool* pPool, bool bReport) {
    SExtensionNames ns{InternUtf8(pMeta, kNsPdfAExtension), InternUtf8(pMeta, kNsPdfASchema),
                       InternUtf8(pMeta, kNsPdfAProperty), InternUtf8(pMeta, kNsPdfAType),
                       InternUtf8(pMeta, kNsPdfAField)};
    CNode* pSchemasNode = pMeta->GetProperty(ns.pExtension, U(u"schemas"));
    if (!pSchemasNode || !pSchemasNode->IsArray())
        return;
    CEntryCompleter c(pMeta, pPool, bReport);
    CArray* pSchemas = pSchemasNode->AsArray();
    for (int i = pSchemas->GetCount() - 1; i >= 0; --i) {
        CNode* pItem = pSchemas->GetAt(i);
        // Items that are no structures are passed over, neither removed nor completed.
        if (!pItem || !pItem->IsStructure())
            continue;
        CStructure* pSchema = pItem->AsStructure();
        // A schema that goes here takes its properties and value types with it, without separate
        // reports for them.
        if (!c.Has(pSchema, ns.pSchema, u"namespaceURI")) {
            c.Remove(pSchemas, i);
            continue;
        }
        c.Fill(pSchema, ns.pSchema, u"Schema", u"schema", U(u""));
        c.Fill(pSchema, ns.pSchema, u"Schema", u"prefix", c.PrefixOf(pSchema, ns.pSchema));
        if (CArray* pProperties = ArrayField(pSchema, ns.pSchema, u"property")) {
            for (int j = pProperties->GetCount() - 1; j >= 0; --j) {
                CNode* pNode = pProperties->GetAt(j);
                if (!pNode || !pNode->IsStructure())
                    continue;
                CStructure* pProperty = pNode->AsStructure();
                // Both fields are needed: a property with a name but no valueType is removed.
                if (!c.Has(pProperty, ns.pProperty, u"name") ||
                    !c.Has(pProperty, ns.pProperty, u"valueType")) {
                    c.Remove(pProperties, j);
                    continue;
                }
                c.Fill(pProperty, ns.pProperty, u"Property", u"category", U(u"external"));
                c.Fill(pProperty, ns.pProperty, u"Property", u"description", U(u""));
            }
            c.Compact(pProperties);
        }
        if (CArray* pTypes = ArrayField(pSchema, ns.pSchema, u"valueType")) {
            for (int j = pTypes->GetCount() - 1; j >= 0; --j) {
                CNode* pNode = pTypes->GetAt(j);
                if (!pNode || !pNode->IsStructure())
                    continue;
                CStructure* pType = pNode->AsStructure();
                if (!c.Has(pType, ns.pType, u"type")) {
                    c.Remove(pTypes, j);
                    continue;
                }
                c.Fill(pType, ns.pType, u"ValueType", u"description", U(u""));
                c.Fill(pType, ns.pType, u"ValueType", u"prefix", c.PrefixOf(pType, ns.pType));
                CArray* pFields = ArrayField(pType, ns.pType, u"field");
                // A type without a field array has its own defaults by now; only the loop over the
                // fields is skipped.
                if (!pFields)
                    continue;
                for (int k = pFields->GetCount() - 1; k >= 0; --k) {
                    CNode* pFieldNode = pFields->GetAt(k);
                    if (!pFieldNode || !pFieldNode->IsStructure())
                        continue;
                    CStructure* pField = pFieldNode->AsStructure();
                    if (!c.Has(pField, ns.pField, u"name") || !c.Has(pField, ns.pField, u"valueType")) {
                        c.Remove(pFields, k);
                        continue;
                    }
                    c.Fill(pField, ns.pField, u"Field", u"description", U(u""));
                }
                c.Compact(pFields);
            }
            c.Compact(pTypes);
        }
    }
    c.Compact(pSchemas);
}

// Turns references and choices into a concrete type by turns, for example reference, choice,
// reference, structure. It then passes that type in m_pType, since the visitors have no argument
// for it.
void CRepair::VisitWithType(CNode* pNode, CType* pType) {
    for (int i = 0; i < kMaxTypeSteps; ++i) {
        pType = ResolveType(m_pSchemaPool, pType);
        if (CChoiceType* pChoice = dynamic_cast<CChoiceType*>(pType))
            pType = pChoice->GetElementType();
        else
            break;
    }
    // A type that nothing defines is no expectation: the value is copied as it is.
    if (dynamic_cast<CTypeReference*>(pType))
        pType = nullptr;
    m_pType = pType;
    // Cleared first, so that a visit which sets no result counts as failed and does not return the
    // copy of the value before.
    SetResult(nullptr);
    if (pNode)
        pNode->Accept(this);
}

// Repairs one value below the current one. It can be called in the middle of a visitor, because
// m_pType is put back afterwards. The visitor's result is cleared, however, so a caller has to set
// its own result after its last call.
BSE::CObjectPtr<CNode> CRepair::RepairNode(CNode* pNode, CType* pType) {
    CType* pSaved = m_pType;
    VisitWithType(pNode, pType);
    BSE::CObjectPtr<CNode> pCopy = GetResult();
    SetResult(nullptr);
    m_pType = pSaved;
    return pCopy;
}

// Only reports; leaving the value out is up to the caller. The information form is used where the
// same text is kept elsewhere.
void CRepair::ReportRemoval(CNode* pNode, const char16_t* szCause, bool bInformation) {
    ReportFinding(pNode, bInformation ? kInfoValueRemoved : kWarnValueRemoved, {{"cause", U(szCause)}});
}

// Every kind other than Bag and Alt becomes a Seq.
BSE::CObjectPtr<CArray> CRepair::CreateArray(int32_t iKind) {
    switch (iKind) {
    case eArrayBag:
        return BSE::CObjectPtr<CArray>(m_pTarget->CreateBag().Get());
    case eArrayAlt:
        return BSE::CObjectPtr<CArray>(m_pTarget->CreateAlt().Get());
    default:
        return BSE::CObjectPtr<CArray>(m_pTarget->CreateSeq().Get());
    }
}

void CRepair::ApplyPrefix(CNode* pContext, CMeta* pSource, XML::CUri* pSourceNamespace, XML::CUri* pNamespace,
                          const unsigned short* szPrefix, bool bRequired) {
    // The first use of a namespace decides its prefix; later calls for it change nothing and
    // report nothing.
    if (!pNamespace || m_pTarget->GetPrefix(pNamespace))
        return;
    const unsigned short* szOld = pSource ? pSource->GetPrefix(pSourceNamespace) : nullptr;
    bool bWanted =
        (m_uOptions & kRepairPreferredPrefix) || ((m_uOptions & kRepairRequiredPrefix) && bRequired);
    if (pSourceNamespace != pNamespace) {
        // A field moved into another namespace: the source's prefix of its old namespace
        // would name two namespaces. The source's prefix of the new one is taken, else the
        // description's.
        szOld = pSource ? pSource->GetPrefix(pNamespace) : nullptr;
        bWanted = bWanted || !szOld;
    }
    // With "d" in the source and "dc" in the description, the preferred-prefix option sets "dc"
    // and reports the change; without a matching option "d" is kept. Equal prefixes take the
    // second branch and give no report.
    if (szPrefix && *szPrefix && !SameText(szOld, szPrefix) && bWanted) {
        ReportFinding(pContext, kInfoPrefixChanged,
                      {{"schema", UriText(pNamespace)}, {"oldprefix", szOld}, {"newprefix", szPrefix}});
        m_pTarget->SetPrefix(pNamespace, szPrefix);
    } else if (szOld) {
        m_pTarget->SetPrefix(pNamespace, szOld);
    }
}

int CRepair::VisitMeta(CMeta* pNode) {
    // Has to come before the loop, as the copies of all values are created by this tree.
    m_pTarget = new CMeta(pNode->GetAbout(), m_pPool, m_pContext);
    RDF::CUriNamespacePool* pNames = m_pTarget->GetNamespacePool();
    for (int pos = pNode->GetFirstPosition(); pos < pNode->GetEndPosition();
         pos = pNode->GetNextPosition(pos)) {
        CNode* pValue = pNode->GetPropertyAt(pos);
        if (!pValue)
            continue;
        XML::CUri* pNs = pNames->ImportUri(pNode->GetPropertyNamespace(pos));
        const unsigned short* szName = pNode->GetPropertyName(pos);
        BSE::CObjectPtr<ISchemaDescription> pSchema = m_pSchemaPool->GetSchema(pNs);
        if (!pSchema) {
            if (m_uOptions & kRepairUnknownSchema) {
                ReportRemoval(pValue, u"because the schema description is missing");
                continue;
            }
            // Without a schema there is no expected type, so the value is copied with null as its
            // type.
            BSE::CObjectPtr<CNode> pCopy = RepairNode(pValue, nullptr);
            if (!pCopy) {
                ReportRemoval(pValue, u"because it cannot be repaired");
                continue;
            }
            m_pTarget->SetProperty(pNs, szName, pCopy);
            TakePrefix(pNode, pNs);
            continue;
        }
        BSE::CObjectPtr<IPropertyDescription> pProperty = pSchema->GetProperty(szName);
        if (!pProperty && (m_uOptions & kRepairUnknownProperty)) {
            ReportRemoval(pValue, u"because it is not defined in the schema description");
            continue;
        }
        XML::CUri* pTargetNs = pNs;
        CText targetName(szName);
        bool bRenamed = false;
        if (pProperty && pProperty->GetReplacementNamespace() && (m_uOptions & kRepairDeprecated)) {
            XML::CUri* pReplacementNs = pNames->ImportUri(pProperty->GetReplacementNamespace());
            const unsigned short* szReplacement = pProperty->GetReplacementName();
            BSE::CObjectPtr<ISchemaDescription> pReplacementSchema = m_pSchemaPool->GetSchema(pReplacementNs);
            BSE::CObjectPtr<IPropertyDescription> pReplacement =
                pReplacementSchema ? pReplacementSchema->GetProperty(szReplacement) : nullptr;
            // Without a description of the replacement the property is dropped and not moved to a
            // name that nothing defines.
            if (!pReplacement) {
                ReportRemoval(pValue, u"because of a schema error");
                continue;
            }
            // The source is searched for a replacement that may come later in the walk, the target
            // for one already written. If A and B are both replaced by C, A becomes C and B then
            // finds C in the target.
            CNode* pPresent = pNode->GetProperty(pReplacementNs, szReplacement);
            if (!pPresent)
                pPresent = m_pTarget->GetProperty(pReplacementNs, szReplacement);
            if (pPresent) {
                CLiteral* pA = GetSingleLiteral(pValue);
                CLiteral* pB = GetSingleLiteral(pPresent);
                bool bSame = pA && pB && SameText(pA->GetValue(), pB->GetValue());
                // The value already present wins in any case; this only decides between
                // information and warning. "Bob" without language and "Bob" in x-default are the
                // same, "Bob" in "de" and "Bob" in "en" are not.
                if (bSame) {
                    const unsigned short* la = pA->GetLanguage();
                    const unsigned short* lb = pB->GetLanguage();
                    bSame = (IsDefaultOrNone(la) && IsDefaultOrNone(lb)) || SameText(la, lb);
                }
                ReportRemoval(pValue, u"because another property with the same meaning is already present",
                              bSame);
                continue;
            }
            // From here on the schema and the property are those of the replacement, so type,
            // prefix and name below follow the new description.
            pTargetNs = pReplacementNs;
            targetName = szReplacement;
            pSchema = pReplacementSchema;
            pProperty = pReplacement;
            bRenamed = true;
        }
        BSE::CObjectPtr<CNode> pCopy = RepairNode(pValue, pProperty ? pProperty->GetType() : nullptr);
        if (!pCopy) {
            ReportRemoval(pValue, u"because it cannot be repaired");
            continue;
        }
        m_pTarget->SetProperty(pTargetNs, targetName.GetData(), pCopy);
        // The same namespace is passed twice, also for a renamed property, so the source's own
        // prefix for the target namespace is considered. This must precede the rename report,
        // which reads the prefix from the target.
        ApplyPrefix(pNode, pNode, pTargetNs, pTargetNs, pSchema->GetPrefix(), pSchema->IsPrefixRequired());
        if (bRenamed)
            ReportFinding(pValue, kInfoPropertyRenamed,
                          {{"prefix", m_pTarget->GetPrefix(pTargetNs)}, {"name", targetName.GetData()}});
    }
    SetResult(m_pTarget);
    return 0;
}

// Repairs the value as an item first, so that a value that fails leaves no empty array behind. The
// literal "Bob" where a Seq is expected becomes a Seq with the one item "Bob". If the item type is
// an array again, the inner array is made first.
void CRepair::WrapInArray(CNode* pNode, CArrayType* pArrayType) {
    BSE::CObjectPtr<CNode> pCopy = RepairNode(pNode, pArrayType->GetElementType());
    if (!pCopy) {
        SetResult(nullptr);
        return;
    }
    BSE::CObjectPtr<CArray> pArray = CreateArray(pArrayType->GetArrayKind());
    // Items of a language alternative are told apart by their language, so a sole item without one
    // becomes the default.
    if (pArrayType->IsLanguageAlternative() && pCopy->IsLiteral() && !pCopy->AsLiteral()->HasLanguage()) {
        pCopy->AsLiteral()->SetLanguage(kXDefault);
        ReportFinding(pNode, kInfoLanguageAdded);
    }
    pArray->Append(pCopy);
    ReportFinding(pNode, kInfoValueWrapped, {{"arrtype", GetArrayKindName(pArrayType->GetArrayKind())}});
    SetResult(pArray);
}

int CRepair::VisitStructure(CStructure* pNode) {
    CType* pType = m_pType;
    // Tested before the type mismatch below, which would drop the structure instead of wrapping
    // it.
    if (CArrayType* pArrayType = dynamic_cast<CArrayType*>(pType); pArrayType && (m_uOptions & kRepairWrap)) {
        WrapInArray(pNode, pArrayType);
        return 0;
    }
    CStructTypeDescription* pStruct = dynamic_cast<CStructTypeDescription*>(pType);
    // Without this option a structure of the wrong type goes on with pStruct null, and its fields
    // are copied without an expected type.
    if (pType && !pStruct && (m_uOptions & kRepairRemoveWrong)) {
        SetResult(nullptr);
        return 0;
    }
    CMeta* pSource = pNode->GetMeta();
    BSE::CObjectPtr<CStructure> pCopy = m_pTarget->CreateStructure();
    RDF::CUriNamespacePool* pNames = m_pTarget->GetNamespacePool();
    XML::CUri* pTypeNs =
        pStruct && pStruct->GetNamespaceURI() ? pNames->ImportUri(pStruct->GetNamespaceURI()) : nullptr;
    bool bFieldRemoved = false;
    for (int pos = pNode->GetFirstPosition(); pos < pNode->GetEndPosition();
         pos = pNode->GetNextPosition(pos)) {
        CNode* pValue = pNode->GetPropertyAt(pos);
        if (!pValue)
            continue;
        XML::CUri* pNs = pNames->ImportUri(pNode->GetPropertyNamespace(pos));
        const unsigned short* szName = pNode->GetPropertyName(pos);
        CType* pFieldType = nullptr;
        if (pStruct) {
            // The field is found by its name alone, so one written in another namespace is still
            // recognized and can be moved further down.
            CFieldDescription* pField = pStruct->GetField(szName);
            if (!pField && (m_uOptions & kRepairUnknownField)) {
                ReportRemoval(pValue, u"because it cannot be repaired");
                bFieldRemoved = true;
                continue;
            }
            pFieldType = pField ? pField->GetType() : nullptr;
        }
        BSE::CObjectPtr<CNode> pFieldCopy = RepairNode(pValue, pFieldType);
        if (!pFieldCopy) {
            ReportRemoval(pValue, u"because it cannot be repaired");
            bFieldRemoved = true;
            continue;
        }
        XML::CUri* pTargetNs = pNs;
        if (pTypeNs && pTypeNs != pNs && (m_uOptions & kRepairFieldNamespace)) {
            ReportFinding(pNode, kInfoFieldNamespaceChanged,
                          {{"oldns", UriText(pNs)}, {"newns", UriText(pTypeNs)}});
            pTargetNs = pTypeNs;
        }
        // Both namespaces are passed so that ApplyPrefix can tell a moved field from one that
        // stayed.
        if (pStruct)
            ApplyPrefix(pNode, pSource, pNs, pTargetNs, pStruct->GetPrefix(), pStruct->IsPrefixRequired());
        else
            TakePrefix(pNode, pTargetNs);
        pCopy->SetProperty(pTargetNs, szName, pFieldCopy);
    }
    if (pStruct) {
        XML::CUri* pFieldNs = pTypeNs ? pTypeNs : pCopy->GetNamespace();
        for (int i = pStruct->GetFieldStartPosition(); i < pStruct->GetFieldEndPosition();
             i = pStruct->GetFieldNextPosition(i)) {
            CFieldDescription* pField = pStruct->GetFieldAt(i);
            // Unlike in the completion of extension schemas, eRequiredIfStrict counts as required
            // here.
            if (!pField || (pField->GetRequired() != eRequired && pField->GetRequired() != eRequiredIfStrict))
                continue;
            if (!pFieldNs || pCopy->GetProperty(pFieldNs, pField->GetName()))
                continue;
            CType* pFieldType = ResolveType(m_pSchemaPool, pField->GetType());
            // Only a missing array can be supplied, as an empty one of the right kind. Other
            // required fields would need a value and stay absent.
            if (CArrayType* pArrayType = dynamic_cast<CArrayType*>(pFieldType))
                pCopy->SetProperty(pFieldNs, pField->GetName(), CreateArray(pArrayType->GetArrayKind()));
        }
    }
    // A structure whose every field was removed holds nothing any more: it goes too (the one
    // that holds it reports the removal). One that came without fields stays.
    if (bFieldRemoved && pCopy->GetPropertyCount() == 0) {
        SetResult(nullptr);
        return 0;
    }
    SetResult(pCopy);
    return 0;
}

void CRepair::VisitArray(CArray* pNode, int32_t iKind) {
    CType* pType = m_pType;
    CArrayType* pArrayType = dynamic_cast<CArrayType*>(pType);
    if (pType && !pArrayType && (m_uOptions & kRepairRemoveWrong)) {
        SetResult(nullptr);
        return;
    }
    // With this option a Bag where a Seq is expected becomes a Seq with its items in the same
    // order. The new kind replaces iKind, so the lines below work with the kind of the result.
    if (pArrayType && pArrayType->GetArrayKind() != iKind && (m_uOptions & kRepairArrayKind)) {
        ReportFinding(
            pNode, kInfoArrayKindChanged,
            {{"oldarr", GetArrayKindName(iKind)}, {"newarr", GetArrayKindName(pArrayType->GetArrayKind())}});
        iKind = pArrayType->GetArrayKind();
    }
    BSE::CObjectPtr<CArray> pCopy = CreateArray(iKind);
    CType* pElement = pArrayType ? pArrayType->GetElementType() : nullptr;
    const bool bLangAlt = pArrayType && pArrayType->IsLanguageAlternative();
    CLiteral* pDefaultSource = nullptr;
    const unsigned short* szDefaultValue = nullptr;
    CText defaultValue;
    // The x-default item is copied ahead of the loop and so becomes the first. This is done only
    // if source and result are both an Alt; otherwise the items keep their order.
    if (bLangAlt && iKind == eArrayAlt && pNode->GetKind() == eKindAlt) {
        pDefaultSource = pNode->FindLanguage(kXDefault);
        if (pDefaultSource) {
            BSE::CObjectPtr<CNode> pDefault = RepairNode(pDefaultSource, pElement);
            if (!pDefault) {
                ReportRemoval(pDefaultSource, u"because it cannot be repaired");
            } else {
                pCopy->Append(pDefault);
                if (pDefault->GetValue()) {
                    defaultValue = pDefault->GetValue();
                    szDefaultValue = defaultValue.GetData();
                }
                if (pNode->GetAt(0) != pDefaultSource)
                    ReportFinding(pNode, kInfoArrayReordered);
            }
        }
    }
    for (int i = 0; i < pNode->GetCount(); ++i) {
        CNode* pItem = pNode->GetAt(i);
        // The default item is skipped even if its repair failed, so it is not reported twice.
        if (!pItem || pItem == pDefaultSource)
            continue;
        BSE::CObjectPtr<CNode> pItemCopy = RepairNode(pItem, pElement);
        if (!pItemCopy) {
            ReportRemoval(pItem, u"because it cannot be repaired");
            continue;
        }
        if (bLangAlt && pItemCopy->IsLiteral() && !pItemCopy->AsLiteral()->HasLanguage()) {
            // With both options, the items "Hi", "Hi" and "Ho", all without language, end as one:
            // the first becomes x-default, the second is dropped with an information as its text
            // equals the default, and the third is dropped with a warning. With neither option
            // they stay as they are.
            if ((m_uOptions & kRepairDefaultLanguage) && i == 0 && !pNode->FindLanguage(kXDefault)) {
                pItemCopy->AsLiteral()->SetLanguage(kXDefault);
                ReportFinding(pItem, kInfoLanguageAdded);
            } else if (m_uOptions & kRepairRemoveWrong) {
                if (SameText(pItemCopy->GetValue(), szDefaultValue))
                    ReportRemoval(pItem, u"because the language (xml:lang) is missing", true);
                else
                    ReportRemoval(pItem, u"because the language is missing");
                continue;
            }
        }
        // Catches a default not found ahead of the loop, such as a first item that has just been
        // given x-default, so that later items can be compared with it.
        if (bLangAlt && !szDefaultValue && pItemCopy->IsLiteral() &&
            SameText(pItemCopy->AsLiteral()->GetLanguage(), kXDefault)) {
            defaultValue = pItemCopy->GetValue();
            szDefaultValue = defaultValue.GetData();
        }
        pCopy->Append(pItemCopy);
    }
    SetResult(pCopy);
}

int CRepair::VisitSeq(CSeq* pNode) {
    VisitArray(pNode, eArraySeq);
    return 0;
}
int CRepair::VisitBag(CBag* pNode) {
    VisitArray(pNode, eArrayBag);
    return 0;
}
int CRepair::VisitAlt(CAlt* pNode) {
    VisitArray(pNode, eArrayAlt);
    return 0;
}

int CRepair::VisitLiteral(CLiteral* pNode) {
    CType* pType = m_pType;
    if (CArrayType* pArrayType = dynamic_cast<CArrayType*>(pType); pArrayType && (m_uOptions & kRepairWrap)) {
        WrapInArray(pNode, pArrayType);
        return 0;
    }
    CBuiltinTypeDescription* pBuiltin = dynamic_cast<CBuiltinTypeDescription*>(pType);
    // A simple type accepts a literal as it is: the text is checked only for built-in types.
    if (pType && !pBuiltin && !dynamic_cast<CSimpleTypeDescription*>(pType) &&
        (m_uOptions & kRepairRemoveWrong)) {
        SetResult(nullptr);
        return 0;
    }
    const unsigned short* szValue = pNode->GetValue();
    // Declared outside the block below because szValue may point into it until the copy has been
    // created.
    CText canonical;
    if (pBuiltin) {
        const EValueCheck e = RepairBuiltinValue(pBuiltin->GetBuiltinType(), szValue,
                                                 (m_uOptions & kRepairUuid) != 0, &canonical);
        // eValueRemoved drops the value whatever the options are, while an invalid value is kept
        // unchanged unless wrong values are to be removed.
        if (e == eValueRemoved || (e == eValueInvalid && (m_uOptions & kRepairRemoveWrong))) {
            SetResult(nullptr);
            return 0;
        }
        if (e == eValueReplaced) {
            BSE::CErrorHandler* pHandler = BSE::GetErrorHandler(pNode);
            if (pHandler && pHandler->GetThreshold() == 0)
                ReportFinding(pNode, kInfoLiteralChanged,
                              {{"oldvalue", szValue}, {"newvalue", canonical.GetData()}});
            szValue = canonical.GetData();
        }
    }
    BSE::CObjectPtr<CLiteral> pCopy = m_pTarget->CreateLiteral(szValue, pNode->GetLanguage());
    CopyQualifiers(pNode, pCopy);
    // Must follow CopyQualifiers, whose calls of RepairNode clear the result.
    SetResult(pCopy);
    return 0;
}

// Qualifiers have no description here, so they are repaired without an expected type, and one that
// fails is left out without a report. A literal qualifier brings its own qualifiers along, since
// its copy passes through VisitLiteral again.
void CRepair::CopyQualifiers(CNode* pSource, CNode* pTarget) {
    if (BSE::IsNull(pSource) || BSE::IsNull(pTarget) || !m_pTarget)
        return;
    for (int p = pSource->GetFirstQualifierPosition(); p < pSource->GetEndQualifierPosition();
         p = pSource->GetNextQualifierPosition(p)) {
        CNode* pQualifier = pSource->GetQualifierAt(p);
        if (!pQualifier)
            continue;
        BSE::CObjectPtr<CNode> pCopy = RepairNode(pQualifier, nullptr);
        if (!pCopy)
            continue;
        XML::CUri* pNs = m_pTarget->GetNamespacePool()->ImportUri(pSource->GetQualifierNamespaceAt(p));
        pTarget->SetQualifier(pNs, pSource->GetQualifierNameAt(p), pCopy);
        TakePrefix(pSource, pNs);
    }
}

} // namespace XMP
