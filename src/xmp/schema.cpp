/*
 * Holds the descriptions of XMP schemas, their properties and value types, and looks them up by
 * namespace and name. A value-type text such as "bag Text" is parsed into array and choice objects
 * shared within one schema description, while type names become references that may precede the
 * type's definition. Descriptions are then added to pools, which can have a parent; a lookup
 * starts in the pool itself and moves outward, and GetSchema joins what it finds into chains where
 * the nearer description wins attribute by attribute. ResolveType turns a reference into a type by
 * the names that AddSchema entered in the pool, so a description needs its value types before it
 * is added. Visitors and traversers walk the finished structure.
 */
#include "xmp/schema.h"

#include "base/text.h"
#include "base/trace.h"

namespace XMP {

namespace {

// The literals here are char16_t while the text functions take unsigned short. The cast changes
// the pointer type and copies nothing, so the result lives as long as the literal.
const unsigned short* U(const char16_t* s) {
    return reinterpret_cast<const unsigned short*>(s);
}

// Answered in place of null by the getters here that have no text to give, so that callers can
// read the first character without a null test.
const unsigned short* const kEmpty = U(u"");

// Nested containers in one value-type text ("bag seq bag ..."); deeper nesting is taken
// as a type name.
constexpr int kMaxTypeNesting = 32;

// Covers tab, line feed, vertical tab, form feed and carriage return (9 to 13) and the space (32).
// Other Unicode spaces, such as U+00A0, count as part of a name.
bool IsSpace(unsigned short c) {
    return (c >= 9 && c <= 13) || c == 32;
}

// Needs a non-null text. The terminating zero is not a space, so the loop ends there at the
// latest.
const unsigned short* SkipSpace(const unsigned short* p) {
    while (IsSpace(*p))
        ++p;
    return p;
}

// The loop first makes sure that n characters exist before the terminator, so a short text is
// refused before the comparison. "ba" against the four characters of "bag " ends at p[2]. A true
// result also tells the caller that p + n is still within the text or at its terminator.
bool StartsWithNoCase(const unsigned short* p, const char16_t* szKeyword, size_t n) {
    for (size_t i = 0; i < n; ++i)
        if (p[i] == 0)
            return false;
    return BSE::StrNICmpU16(p, U(szKeyword), n) == 0;
}

// The rule by which chains merge text attributes: null and "" both count as not given, so the
// second description fills the gap. The result is not null even if both are missing.
const unsigned short* NonEmptyOr(const unsigned short* a, const unsigned short* b) {
    if (a && *a)
        return a;
    if (b && *b)
        return b;
    return kEmpty;
}

} // namespace

// The position in the table is the type's index, so entries must not be moved or dropped: index 7
// is "Text" and index 12 "Rational". Index 11 has an empty name and keeps the later ones in place;
// an index below 0 or from 14 on gives "" as well.
const unsigned short* GetBuiltinTypeName(int32_t iIndex) {
    static const char16_t* const kNames[] = {u"Boolean",  u"Date",       u"Integer",  u"Locale", u"Real",
                                             u"MIMEType", u"ProperName", u"Text",     u"URI",    u"URL",
                                             u"XPath",    u"",           u"Rational", u"Point"};
    if (iIndex < 0 || iIndex >= static_cast<int32_t>(sizeof kNames / sizeof kNames[0]))
        return kEmpty;
    return U(kNames[iIndex]);
}

// A kind other than bag or alt is named "seq", unlike in CArrayType::GetName, which answers "" for
// a kind it does not know.
const unsigned short* GetArrayKindName(int32_t iKind) {
    switch (iKind) {
    case eArrayBag:
        return U(u"bag");
    case eArrayAlt:
        return U(u"alt");
    default:
        return U(u"seq");
    }
}

// ---------------------------------------------------------------------------------------
// Types

const unsigned short* CBuiltinTypeDescription::GetDescription() const {
    return kEmpty;
}
// Accept passes the object on under its own class, so the visitor learns the concrete type without
// a cast. The const overload does the same for visitors that must not change the descriptions. The
// other Accept methods work alike.
void CBuiltinTypeDescription::Accept(ISchemaVisitor& visitor) {
    visitor.VisitBuiltinType(*this);
}
void CBuiltinTypeDescription::Accept(ISchemaConstVisitor& visitor) const {
    visitor.VisitBuiltinType(*this);
}

void CSimpleTypeDescription::Accept(ISchemaVisitor& visitor) {
    visitor.VisitSimpleType(*this);
}
void CSimpleTypeDescription::Accept(ISchemaConstVisitor& visitor) const {
    visitor.VisitSimpleType(*this);
}

CStructTypeDescription::CStructTypeDescription(const unsigned short* szName,
                                               const unsigned short* szDescription, XML::CUri* pNamespace,
                                               const unsigned short* szPrefix, bool bPrefixRequired)
    : m_name(szName), m_description(szDescription), m_pNamespace(pNamespace), m_prefix(szPrefix),
      m_bPrefixRequired(bPrefixRequired) {}

void CStructTypeDescription::Accept(ISchemaVisitor& visitor) {
    visitor.VisitStructType(*this);
}
void CStructTypeDescription::Accept(ISchemaConstVisitor& visitor) const {
    visitor.VisitStructType(*this);
}

// A null name is filed as "", so the map key and the name in the description agree. The local
// pointer holds the new field until the map has it; the caller gets a plain pointer and no
// reference of its own.
CFieldDescription* CStructTypeDescription::AddField(const unsigned short* szName, CType* pType,
                                                    const unsigned short* szDescription, int32_t iRequired) {
    if (!szName)
        szName = kEmpty;
    BSE::CObjectPtr<CFieldDescription> pField =
        new CFieldDescription(szDescription, szName, pType, iRequired);
    m_fields.SetAt(szName, pField.Get());
    return pField.Get();
}

CFieldDescription* CStructTypeDescription::GetField(const unsigned short* szName) const {
    return m_fields.Lookup(szName);
}

void CTypeReference::Accept(ISchemaVisitor& visitor) {
    visitor.VisitTypeReference(*this);
}
void CTypeReference::Accept(ISchemaConstVisitor& visitor) const {
    visitor.VisitTypeReference(*this);
}

// Writes the type in the syntax that ParseValueType reads. The text also serves as the key under
// which CreateArrayType and CreateChoiceType share types, so types that differ must give different
// texts.
void CContainerType::AppendText(CText& text) const {
    text += GetName();
    text += static_cast<unsigned short>(' ');
    // A nested array or choice has to write its full text, since its name leaves out its own
    // element: with the name alone, a bag of "seq Text" and a bag of "seq Integer" would both
    // become "bag seq" and be taken for one type. A named type is complete with its name.
    if (const CAdHocType* pElement = dynamic_cast<const CAdHocType*>(m_pElement))
        pElement->AppendText(text);
    else if (m_pElement)
        text += m_pElement->GetName();
}

// The language flag counts only together with the alt kind; on a bag or seq it does not show in
// the name.
const unsigned short* CArrayType::GetName() const {
    if (m_iKind == eArrayAlt && m_bLanguageAlternative)
        return U(u"lang alt");
    switch (m_iKind) {
    case eArraySeq:
        return U(u"seq");
    case eArrayBag:
        return U(u"bag");
    case eArrayAlt:
        return U(u"alt");
    default:
        return kEmpty;
    }
}

// A language alternative ends with its name, since its element is implied: the parser gives it
// "Text" without reading one. Other arrays add their element, as in "seq Date".
void CArrayType::AppendText(CText& text) const {
    if (m_iKind == eArrayAlt && m_bLanguageAlternative)
        text += GetName();
    else
        CContainerType::AppendText(text);
}

void CArrayType::Accept(ISchemaVisitor& visitor) {
    visitor.VisitArrayType(*this);
}
void CArrayType::Accept(ISchemaConstVisitor& visitor) const {
    visitor.VisitArrayType(*this);
}

// The name ends in "of", so that AppendText yields for example "open choice of Integer". The
// parser skips that "of " when it reads the text back.
const unsigned short* CChoiceType::GetName() const {
    return m_bOpen ? U(u"open choice of") : U(u"closed choice of");
}
void CChoiceType::Accept(ISchemaVisitor& visitor) {
    visitor.VisitChoiceType(*this);
}
void CChoiceType::Accept(ISchemaConstVisitor& visitor) const {
    visitor.VisitChoiceType(*this);
}

// ---------------------------------------------------------------------------------------
// Fields and properties

void CFieldDescription::Accept(ISchemaVisitor& visitor) {
    visitor.VisitField(*this);
}
void CFieldDescription::Accept(ISchemaConstVisitor& visitor) const {
    visitor.VisitField(*this);
}

// Whatever BSE::IsNull regards as null is stored as a plain null pointer.
// CPropertyDescriptionChain::GetReplacementNamespace depends on this, as it tests the pointer
// itself to decide whether to ask the second description.
CPropertyDescription::CPropertyDescription(const unsigned short* szName, CType* pType, int32_t iCategory,
                                           const unsigned short* szDescription, int32_t iRequired,
                                           XML::CUri* pReplacementNamespace,
                                           const unsigned short* szReplacementName, bool bReplacementRequired)
    : CFieldDescription(szDescription, szName, pType, iRequired), m_iCategory(iCategory),
      m_pReplacementNamespace(BSE::IsNull(pReplacementNamespace) ? nullptr : pReplacementNamespace),
      m_replacementName(szReplacementName), m_bReplacementRequired(bReplacementRequired) {}

void CPropertyDescription::Accept(ISchemaVisitor& visitor) {
    visitor.VisitProperty(*this);
}
void CPropertyDescription::Accept(ISchemaConstVisitor& visitor) const {
    visitor.VisitProperty(*this);
}

// ---------------------------------------------------------------------------------------
// Schemas

CSchemaDescription::CSchemaDescription(const unsigned short* szName, XML::CUri* pNamespace,
                                       const unsigned short* szPrefix, bool bPrefixRequired)
    : m_name(szName), m_pNamespace(pNamespace), m_prefix(szPrefix), m_bPrefixRequired(bPrefixRequired) {}

BSE::CObjectPtr<IPropertyDescription> CSchemaDescription::GetProperty(const unsigned short* szName) {
    return BSE::CObjectPtr<IPropertyDescription>(m_properties.Lookup(szName));
}

BSE::CObjectPtr<IPropertyDescription> CSchemaDescription::GetProperty(const unsigned short* szName) const {
    return BSE::CObjectPtr<IPropertyDescription>(m_properties.Lookup(szName));
}

CTypeDescription* CSchemaDescription::GetTypeDescription(const unsigned short* szName) {
    return m_valueTypes.Lookup(szName);
}

const CTypeDescription* CSchemaDescription::GetTypeDescription(const unsigned short* szName) const {
    return m_valueTypes.Lookup(szName);
}

void CSchemaDescription::Accept(ISchemaVisitor& visitor) {
    visitor.VisitSchema(*this);
}
void CSchemaDescription::Accept(ISchemaConstVisitor& visitor) const {
    visitor.VisitSchema(*this);
}

// Gives one shared reference per name and creates it on first use. Whether a type of that name
// exists is not checked, so a property may name a type that is defined later or in another schema
// of the pool; ResolveType does the lookup.
CTypeReference* CSchemaDescription::GetType(const unsigned short* szName) {
    if (!szName)
        szName = kEmpty;
    if (CTypeReference* pFound = m_references.Lookup(szName))
        return pFound;
    BSE::CObjectPtr<CTypeReference> pNew = new CTypeReference(szName);
    m_references.SetAt(szName, pNew.Get());
    return pNew.Get();
}

// The new object is built first because its text is the lookup key. If the schema already has a
// type of that text, that one is returned and the new one is dropped with its local pointer. Equal
// texts within a schema therefore lead to the same object.
CArrayType* CSchemaDescription::CreateArrayType(int32_t iKind, bool bLanguageAlternative, CType* pElement) {
    BSE::CObjectPtr<CArrayType> pNew = new CArrayType(iKind, bLanguageAlternative, pElement);
    CText text;
    pNew->AppendText(text);
    if (CArrayType* pFound = dynamic_cast<CArrayType*>(m_containers.Lookup(text.GetData())))
        return pFound;
    m_containers.SetAt(text.GetData(), pNew.Get());
    return pNew.Get();
}

// Shares the map with the arrays. The keys do not clash, since a choice's text begins with "open
// choice of" or "closed choice of".
CChoiceType* CSchemaDescription::CreateChoiceType(bool bOpen, CType* pElement) {
    BSE::CObjectPtr<CChoiceType> pNew = new CChoiceType(bOpen, pElement);
    CText text;
    pNew->AppendText(text);
    if (CChoiceType* pFound = dynamic_cast<CChoiceType*>(m_containers.Lookup(text.GetData())))
        return pFound;
    m_containers.SetAt(text.GetData(), pNew.Get());
    return pNew.Get();
}

CType* CSchemaDescription::ParseValueType(const unsigned short* szText) {
    return ParseValueType(szText, 0);
}

// Reads one container keyword and calls itself for the element. For "Bag of Text", "bag " matches
// without regard to case, "of " is skipped, "Text" becomes a reference, and the result is the
// array with the key "bag Text". Null is read as empty text, which gives a reference with the name
// "".
CType* CSchemaDescription::ParseValueType(const unsigned short* szText, int nDepth) {
    if (!szText)
        szText = kEmpty;
    const unsigned short* p = SkipSpace(szText);
    struct SKeyword {
        const char16_t* szText;
        size_t nLength;
        int kind; // 0..2 array kinds, 3 lang alt, 4 open choice, 5 closed choice
    };
    // The trailing space belongs to the keyword, so a type called "bagged", or "bag" alone, is
    // read as a type name. "lang alt" has none because no element follows it. The lengths must
    // match the texts, and the kinds 3 to 5 must stay clear of the array kinds.
    static const SKeyword kKeywords[] = {
        {u"bag ", 4, eArrayBag}, {u"seq ", 4, eArraySeq},  {u"alt ", 4, eArrayAlt},
        {u"lang alt", 8, 3},     {u"open choice ", 12, 4}, {u"closed choice ", 14, 5},
    };
    const SKeyword* pKeyword = nullptr;
    // Limits the recursion, so that a long text from a document cannot exhaust the stack. Depths 0
    // to 31 may each take a keyword; at depth 32 the whole rest, keywords included, becomes a
    // name.
    if (nDepth < kMaxTypeNesting) {
        for (const SKeyword& k : kKeywords)
            if (StartsWithNoCase(p, k.szText, k.nLength)) {
                pKeyword = &k;
                break;
            }
    }
    // The name is the whole rest of the text after leading space; trailing space is not cut off
    // and would be part of the name looked up later.
    if (!pKeyword)
        return GetType(p);
    // Text after "lang alt" is not read. The element name must be spelled as in GetBuiltinTypeName
    // for the reference to find the built-in type.
    if (pKeyword->kind == 3)
        return CreateArrayType(eArrayAlt, true, GetType(U(u"Text")));
    p = SkipSpace(p + pKeyword->nLength);
    // The "of" is optional: "bag Text" and "bag of Text" give the same type. Further space after
    // it is skipped by the nested call.
    if (StartsWithNoCase(p, u"of ", 3))
        p += 3;
    // The element comes first because its text is part of the key of the container around it.
    CType* pElement = ParseValueType(p, nDepth + 1);
    switch (pKeyword->kind) {
    case 4:
        return CreateChoiceType(true, pElement);
    case 5:
        return CreateChoiceType(false, pElement);
    default:
        return CreateArrayType(pKeyword->kind, false, pElement);
    }
}

// The type is stored as given, so it may still be an unresolved reference. A null name is filed as
// "", as in AddField.
CPropertyDescription* CSchemaDescription::AddProperty(const unsigned short* szName, CType* pType,
                                                      int32_t iCategory, const unsigned short* szDescription,
                                                      int32_t iRequired, XML::CUri* pReplacementNamespace,
                                                      const unsigned short* szReplacementName,
                                                      bool bReplacementRequired) {
    if (!szName)
        szName = kEmpty;
    BSE::CObjectPtr<CPropertyDescription> pNew =
        new CPropertyDescription(szName, pType, iCategory, szDescription, iRequired, pReplacementNamespace,
                                 szReplacementName, bReplacementRequired);
    m_properties.SetAt(szName, pNew.Get());
    return pNew.Get();
}

CSimpleTypeDescription* CSchemaDescription::AddSimpleType(const unsigned short* szName,
                                                          const unsigned short* szDescription) {
    if (!szName)
        szName = kEmpty;
    BSE::CObjectPtr<CSimpleTypeDescription> pNew = new CSimpleTypeDescription(szName, szDescription);
    m_valueTypes.SetAt(szName, pNew.Get());
    return pNew.Get();
}

CStructTypeDescription* CSchemaDescription::AddStructType(const unsigned short* szName,
                                                          const unsigned short* szDescription,
                                                          XML::CUri* pNamespace,
                                                          const unsigned short* szPrefix,
                                                          bool bPrefixRequired) {
    if (!szName)
        szName = kEmpty;
    BSE::CObjectPtr<CStructTypeDescription> pNew =
        new CStructTypeDescription(szName, szDescription, pNamespace, szPrefix, bPrefixRequired);
    m_valueTypes.SetAt(szName, pNew.Get());
    return pNew.Get();
}

// Filed under the name that the new object reports, which is the name a reference must carry to
// find it.
CBuiltinTypeDescription* CSchemaDescription::AddBuiltinType(int32_t iIndex) {
    BSE::CObjectPtr<CBuiltinTypeDescription> pNew = new CBuiltinTypeDescription(iIndex);
    m_valueTypes.SetAt(pNew->GetName(), pNew.Get());
    return pNew.Get();
}

// The result holds the removed description, so the caller can go on using it or, as AddSchema
// does, let it go by ignoring the result.
BSE::CObjectPtr<CPropertyDescription> CSchemaDescription::RemoveProperty(const unsigned short* szName) {
    return m_properties.RemoveKey(szName);
}

// ---------------------------------------------------------------------------------------
// Traversers

void CSchemaConstTraverser::VisitSchema(const CSchemaDescription& schema) {
    // Properties are visited before value types. Positions come from the map's own stepping, and
    // one without a value is skipped. A subclass that overrides a Visit method must call the
    // inherited one if it still wants to reach what lies below.
    for (int i = schema.GetPropertyStartPosition(); i < schema.GetPropertyEndPosition();
         i = schema.GetPropertyNextPosition(i))
        if (const CPropertyDescription* p = schema.GetPropertyAt(i))
            p->Accept(*this);
    for (int i = schema.GetValueTypeStartPosition(); i < schema.GetValueTypeEndPosition();
         i = schema.GetValueTypeNextPosition(i))
        if (const CTypeDescription* p = schema.GetValueTypeAt(i))
            p->Accept(*this);
}

// The type is visited as the property holds it. A reference thus arrives at VisitTypeReference and
// is not replaced here by the type it names.
void CSchemaConstTraverser::VisitProperty(const CPropertyDescription& property) {
    if (const CType* p = property.GetType())
        p->Accept(*this);
}

void CSchemaConstTraverser::VisitArrayType(const CArrayType& type) {
    if (const CType* p = type.GetElementType())
        p->Accept(*this);
}

void CSchemaConstTraverser::VisitChoiceType(const CChoiceType& type) {
    if (const CType* p = type.GetElementType())
        p->Accept(*this);
}

void CSchemaConstTraverser::VisitStructType(const CStructTypeDescription& type) {
    for (int i = type.GetFieldStartPosition(); i < type.GetFieldEndPosition();
         i = type.GetFieldNextPosition(i))
        if (const CFieldDescription* p = type.GetFieldAt(i))
            p->Accept(*this);
}

void CSchemaConstTraverser::VisitField(const CFieldDescription& field) {
    if (const CType* p = field.GetType())
        p->Accept(*this);
}

// The counterpart for visitors that may change the descriptions; it takes the same path in the
// same order.
void CSchemaTraverser::VisitSchema(CSchemaDescription& schema) {
    for (int i = schema.GetPropertyStartPosition(); i < schema.GetPropertyEndPosition();
         i = schema.GetPropertyNextPosition(i))
        if (CPropertyDescription* p = schema.GetPropertyAt(i))
            p->Accept(*this);
    for (int i = schema.GetValueTypeStartPosition(); i < schema.GetValueTypeEndPosition();
         i = schema.GetValueTypeNextPosition(i))
        if (CTypeDescription* p = schema.GetValueTypeAt(i))
            p->Accept(*this);
}

void CSchemaTraverser::VisitProperty(CPropertyDescription& property) {
    if (CType* p = property.GetType())
        p->Accept(*this);
}

void CSchemaTraverser::VisitArrayType(CArrayType& type) {
    if (CType* p = type.GetElementType())
        p->Accept(*this);
}

void CSchemaTraverser::VisitChoiceType(CChoiceType& type) {
    if (CType* p = type.GetElementType())
        p->Accept(*this);
}

void CSchemaTraverser::VisitStructType(CStructTypeDescription& type) {
    for (int i = type.GetFieldStartPosition(); i < type.GetFieldEndPosition();
         i = type.GetFieldNextPosition(i))
        if (CFieldDescription* p = type.GetFieldAt(i))
            p->Accept(*this);
}

void CSchemaTraverser::VisitField(CFieldDescription& field) {
    if (CType* p = field.GetType())
        p->Accept(*this);
}

// ---------------------------------------------------------------------------------------
// Chains

XML::CUri* CSchemaDescriptionChain::GetNamespaceURI() {
    XML::CUri* p = m_pFirst->GetNamespaceURI();
    return p ? p : m_pSecond->GetNamespaceURI();
}

// The constness of the chain does not extend to the objects its pointers refer to, so the casts
// are needed to select the const overloads.
const XML::CUri* CSchemaDescriptionChain::GetNamespaceURI() const {
    const XML::CUri* p = static_cast<const ISchemaDescription&>(*m_pFirst).GetNamespaceURI();
    return p ? p : static_cast<const ISchemaDescription&>(*m_pSecond).GetNamespaceURI();
}

const unsigned short* CSchemaDescriptionChain::GetPrefix() const {
    return NonEmptyOr(m_pFirst->GetPrefix(), m_pSecond->GetPrefix());
}

// The flag is taken from the description that supplies the prefix in GetPrefix. If the first has
// no prefix and the second has a required "pdf", the answer is true, whatever the first one's flag
// says. Without a prefix nothing can be required.
bool CSchemaDescriptionChain::IsPrefixRequired() const {
    const unsigned short* p = m_pFirst->GetPrefix();
    if (p && *p)
        return m_pFirst->IsPrefixRequired();
    p = m_pSecond->GetPrefix();
    if (p && *p)
        return m_pSecond->IsPrefixRequired();
    return false;
}

const unsigned short* CSchemaDescriptionChain::GetName() const {
    return NonEmptyOr(m_pFirst->GetName(), m_pSecond->GetName());
}

// Two matches are joined in a new chain, so attributes missing in the first are filled from the
// second. A single match is returned as it is, and the result is empty if neither description
// knows the name.
BSE::CObjectPtr<IPropertyDescription> CSchemaDescriptionChain::GetProperty(const unsigned short* szName) {
    BSE::CObjectPtr<IPropertyDescription> pFirst = m_pFirst->GetProperty(szName);
    BSE::CObjectPtr<IPropertyDescription> pSecond = m_pSecond->GetProperty(szName);
    if (pFirst && pSecond)
        return BSE::CObjectPtr<IPropertyDescription>(new CPropertyDescriptionChain(pFirst, pSecond));
    return pFirst ? pFirst : pSecond;
}

// The cast is harmless to the chain, since the other overload reads the two links and changes
// neither.
BSE::CObjectPtr<IPropertyDescription>
CSchemaDescriptionChain::GetProperty(const unsigned short* szName) const {
    return const_cast<CSchemaDescriptionChain*>(this)->GetProperty(szName);
}

CTypeDescription* CSchemaDescriptionChain::GetTypeDescription(const unsigned short* szName) {
    CTypeDescription* p = m_pFirst->GetTypeDescription(szName);
    return p ? p : m_pSecond->GetTypeDescription(szName);
}

const CTypeDescription* CSchemaDescriptionChain::GetTypeDescription(const unsigned short* szName) const {
    return const_cast<CSchemaDescriptionChain*>(this)->GetTypeDescription(szName);
}

const unsigned short* CPropertyDescriptionChain::GetDescription() const {
    return NonEmptyOr(m_pFirst->GetDescription(), m_pSecond->GetDescription());
}

const unsigned short* CPropertyDescriptionChain::GetName() const {
    return NonEmptyOr(m_pFirst->GetName(), m_pSecond->GetName());
}

CType* CPropertyDescriptionChain::GetType() {
    CType* p = m_pFirst->GetType();
    return p ? p : m_pSecond->GetType();
}

const CType* CPropertyDescriptionChain::GetType() const {
    return const_cast<CPropertyDescriptionChain*>(this)->GetType();
}

XML::CUri* CPropertyDescriptionChain::GetReplacementNamespace() {
    XML::CUri* p = m_pFirst->GetReplacementNamespace();
    return p ? p : m_pSecond->GetReplacementNamespace();
}

const XML::CUri* CPropertyDescriptionChain::GetReplacementNamespace() const {
    return const_cast<CPropertyDescriptionChain*>(this)->GetReplacementNamespace();
}

const unsigned short* CPropertyDescriptionChain::GetReplacementName() const {
    return NonEmptyOr(m_pFirst->GetReplacementName(), m_pSecond->GetReplacementName());
}

// Follows the description that supplies the replacement name, as IsPrefixRequired does for the
// prefix. If neither names a replacement, the answer is true.
bool CPropertyDescriptionChain::IsReplacementRequired() const {
    const unsigned short* p = m_pFirst->GetReplacementName();
    if (p && *p)
        return m_pFirst->IsReplacementRequired();
    p = m_pSecond->GetReplacementName();
    if (p && *p)
        return m_pSecond->IsReplacementRequired();
    return true;
}

// ---------------------------------------------------------------------------------------
// Pools

CSchemaMap::~CSchemaMap() {
    for (int i = GetStartPosition(); i < GetEndPosition(); i = GetNextPosition(i))
        if (CSchemaDescription* p = GetValueAt(i))
            p->Release();
    RemoveAll();
}

// Takes a reference that the destructor gives back. The namespace must be new to the map, as
// AddSchema ensures, because the reference of an entry replaced here would not be released.
void CSchemaMap::Add(XML::CUri* pNamespace, CSchemaDescription* pSchema) {
    pSchema->AddRef();
    SetAt(pNamespace, pSchema);
}

// A child uses its parent's URI pool, so that the same namespace is the same CUri in both and can
// serve as a key across the chain. Without a parent it has no URI pool.
CSchemaDescriptionPool::CSchemaDescriptionPool(CSchemaDescriptionPool* pParent, bool bUnsealed)
    : m_pParent(pParent), m_bUnsealed(bUnsealed), m_pUriPool(pParent ? pParent->GetUriPool() : nullptr) {}

// Makes a root pool. Having no parent, it finds no namespace sealed when schemas are added to it.
CSchemaDescriptionPool::CSchemaDescriptionPool(XML::CUriPool* pUriPool, bool bUnsealed)
    : m_bUnsealed(bUnsealed), m_pUriPool(pUriPool) {}

// Starts with this pool itself, so IsSealed calls it on the parent to leave the asking pool out.
bool CSchemaDescriptionPool::HoldsInChain(XML::CUri* pNamespace) const {
    for (const CSchemaDescriptionPool* p = this; p; p = p->m_pParent.Get())
        if (p->m_schemas.Lookup(pNamespace))
            return true;
    return false;
}

// Skips unsealed pools outward up to the first sealed one that has a parent, and asks whether the
// pools above it hold the namespace. With root A, sealed B below it and unsealed C below B, a
// question to C skips C and is answered by A alone; what only B holds is not sealed for C. If the
// walk reaches the root, nothing is sealed.
bool CSchemaDescriptionPool::IsSealed(XML::CUri* pNamespace) const {
    const CSchemaDescriptionPool* pCurrent = this;
    while (pCurrent->m_pParent) {
        if (pCurrent->m_bUnsealed) {
            pCurrent = pCurrent->m_pParent.Get();
            continue;
        }
        return pCurrent->m_pParent->HoldsInChain(pNamespace);
    }
    return false;
}

// Adds a description to this pool and answers false if it is null or the pool itself already has
// one for the namespace. One in an ancestor is no obstacle: GetSchema then chains the two. The
// description passed in may lose properties here.
bool CSchemaDescriptionPool::AddSchema(XML::CUri* pNamespace, CSchemaDescription* pSchema) {
    if (BSE::IsNull(pSchema) || m_schemas.Lookup(pNamespace))
        return false;
    BSE::CObjectPtr<CSchemaDescription> pHold = pSchema;
    if (IsSealed(pNamespace)) {
        // m_pParent is set at this point, since IsSealed answers true only for a pool with a
        // parent.
        BSE::CObjectPtr<ISchemaDescription> pAncestors = m_pParent->GetSchema(pNamespace);
        if (pAncestors) {
            for (int i = pSchema->GetPropertyStartPosition(); i < pSchema->GetPropertyEndPosition();
                 i = pSchema->GetPropertyNextPosition(i)) {
                const unsigned short* szName = pSchema->GetPropertyNameAt(i);
                // Only names that the ancestors define too are removed. Left in, they would take
                // precedence over the sealed definitions, because GetSchema puts a pool's own
                // description first. New properties in the namespace stay.
                if (!szName || !pAncestors->GetProperty(szName))
                    continue;
                if (BSE::CTracer::IsEnabled()) {
                    BSE::CBasicString<char> prefix(pSchema->GetPrefix());
                    BSE::CBasicString<char> name(szName);
                    BSE::CTracer::Global().Trace("E", "XMP Schema",
                                                 "Property %s:%s already defined and sealed, deleting.",
                                                 prefix.GetData(), name.GetData());
                }
                // The name belongs to the entry about to be removed, so the removal works with a
                // copy. The loop then steps on from the same position.
                CText copy(szName);
                pSchema->RemoveProperty(copy.GetData());
            }
        }
    }
    // Type names are shared by all namespaces of a pool, which lets a schema use the value types
    // of another. They are entered at this moment, so a type added to the description afterwards
    // is not entered by this loop.
    for (int i = pSchema->GetValueTypeStartPosition(); i < pSchema->GetValueTypeEndPosition();
         i = pSchema->GetValueTypeNextPosition(i)) {
        const unsigned short* szName = pSchema->GetValueTypeNameAt(i);
        if (!szName)
            continue;
        if (m_valueTypes.Lookup(szName))
            BSE_TRACE("E", "XMP Schema", "Value Type already defined");
        m_valueTypes.SetAt(szName, pSchema->GetValueTypeAt(i));
    }
    m_schemas.Add(pNamespace, pSchema);
    return true;
}

// Asks the parent first and puts the pool's own description in front. For pools C, B and A, from
// child to root, that all have the namespace, the result is C chained with the chain of B and A.
// Chains are created anew by the call, so the caller must hold the result while it uses anything
// that depends on it.
BSE::CObjectPtr<ISchemaDescription> CSchemaDescriptionPool::GetSchema(XML::CUri* pNamespace) const {
    BSE::CObjectPtr<ISchemaDescription> pAncestors;
    if (m_pParent)
        pAncestors = m_pParent->GetSchema(pNamespace);
    CSchemaDescription* pOwn = m_schemas.Lookup(pNamespace);
    if (pOwn && pAncestors)
        return BSE::CObjectPtr<ISchemaDescription>(new CSchemaDescriptionChain(pOwn, pAncestors));
    if (pOwn)
        return BSE::CObjectPtr<ISchemaDescription>(pOwn);
    return pAncestors;
}

// The nearest pool wins, so a type in a child pool hides one of the same name in its ancestors.
CTypeDescription* CSchemaDescriptionPool::FindType(const unsigned short* szName) const {
    if (!szName)
        return nullptr;
    for (const CSchemaDescriptionPool* p = this; p; p = p->m_pParent.Get())
        if (CTypeDescription* pType = p->m_valueTypes.Lookup(szName))
            return pType;
    return nullptr;
}

// Does a single lookup and looks neither into arrays nor choices: for "bag Text" the array comes
// back with its element still a reference. A reference that is not found, or any reference without
// a pool, is returned unchanged, so callers must expect a CTypeReference as the result. Null gives
// null.
CType* ResolveType(const CSchemaDescriptionPool* pPool, CType* pType) {
    if (CTypeReference* pRef = dynamic_cast<CTypeReference*>(pType)) {
        if (pPool)
            if (CTypeDescription* pFound = pPool->FindType(pRef->GetName()))
                return pFound;
    }
    return pType;
}

} // namespace XMP
