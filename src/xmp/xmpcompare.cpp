/*
 * Walks two XMP trees in step and keeps going after a mismatch, so one run can report several
 * differences. Compare picks a routine by node kind; the routines pair up children and come back
 * to Compare through CompareNested. The outcome travels in m_bResult, which Difference clears and
 * Compare saves and restores around each level. Ignored names and the URI switch are read during
 * the walk, so set them before calling Compare.
 */
#include "xmp/xmpcompare.h"

#include <vector>

#include "base/messagecodes.h"
#include "base/text.h"
#include "xmp/xmlprivate.h"

namespace XMP {

namespace {

constexpr uint32_t kDifferentTypes = MSG::kNodesHaveDifferentTypesVs;
constexpr uint32_t kDifferentContent = MSG::kLiteralsHaveDifferentContentVs;
constexpr uint32_t kDifferentLanguage = MSG::kLiteralsHaveDifferentLanguageVs;
constexpr uint32_t kDifferentSize = MSG::kArraysHaveDifferentSizeVs;
constexpr uint32_t kMissingQualifier = MSG::kNodeMissingQualifier;
constexpr uint32_t kMissingProperty = MSG::kMetadataMissingProperty;
constexpr uint32_t kDifferentPrefix = MSG::kPropertiesFieldsHaveDifferentPrefixVs;
constexpr uint32_t kDifferentUris = MSG::kMetadataObjectsHaveDifferentURIsVs;
constexpr uint32_t kMissingField = MSG::kStructureMissingField;
constexpr uint32_t kDifferentNamespaces = MSG::kStructuresHaveDifferentFieldNamespacesVs;

const char* KindName(CNode* n) { return n ? n->GetKindName() : "empty"; }

// Prefixes are looked up through the node's root. A node without a root yields null, which
// TextsEqual treats as equal only to another null.
const unsigned short* PrefixIn(CNode* pNode, XML::CUri* pNamespace) {
    return pNode && pNode->GetMeta() ? pNode->GetMeta()->GetPrefix(pNamespace) : nullptr;
}

BSE::CError* TypesError(CNode* a, CNode* b) {
    auto* e = new BSE::CError(kDifferentTypes);
    e->Add("type1", KindName(a));
    e->Add("type2", KindName(b));
    return e;
}

BSE::CError* PrefixError(const unsigned short* p1, const unsigned short* p2) {
    auto* e = new BSE::CError(kDifferentPrefix);
    e->Add("prefix1", p1);
    e->Add("prefix2", p2);
    return e;
}

// The value lr names the side that lacks the item: 1 for the first tree, 2 for the second.
BSE::CError* MissingError(uint32_t code, const unsigned short* prefix, const unsigned short* name, int lr) {
    auto* e = new BSE::CError(code);
    e->Add("prefix", prefix);
    e->Add("name", name);
    e->Add("lr", lr);
    return e;
}

} // namespace

// The name pool is built from m_pPool, not from the argument, which may be null. This relies on
// m_pPool being declared before m_pNames, since members are initialized in declaration order.
CCompare::CCompare(XML::CUriPool* pPool)
    : m_pPool(BSE::IsNull(pPool) ? new XML::CUriPool() : pPool), m_pNames(new RDF::CUriNamespacePool(m_pPool)) {}

CCompare::~CCompare() = default;

// The map serves as a set: the interned name is both key and value, so a hit in IsIgnored is
// simply a non-null result. Both methods must get their names from m_pNames, because the keys are
// compared as pointers.
void CCompare::AddIgnoredProperty(XML::CUri* pNamespace, const unsigned short* szName) {
    if (XML::CUri* q = m_pNames->GetQualifiedName(pNamespace, szName))
        m_ignored.SetAt(q, q);
}

bool CCompare::IsIgnored(XML::CUri* pNamespace, const unsigned short* szName) {
    // With nothing ignored, the test ends before a qualified name is looked up for each field.
    if (m_ignored.IsEmpty())
        return false;
    XML::CUri* q = m_pNames->GetQualifiedName(pNamespace, szName);
    return q && m_ignored.Lookup(q);
}

void CCompare::Difference(CNode* pNode, BSE::CError* pError) {
    m_bResult = false;
    BSE::ReportError(pNode, pError);
}

// The flag is set to true for this pair and the caller's value is put back at the end. If an
// earlier sibling already cleared the flag, an equal pair returns true here, yet the parent's flag
// is false again afterwards.
bool CCompare::Compare(CNode* a, CNode* b) {
    bool saved = m_bResult;
    m_bResult = true;
    if (BSE::IsNull(a) || BSE::IsNull(b)) {
        // Two null nodes are equal. With one null, the report goes to the node that exists, and
        // the null side is passed as a plain nullptr, which KindName turns into "empty".
        if (!BSE::IsNull(a) || !BSE::IsNull(b))
            Difference(BSE::IsNull(a) ? b : a, TypesError(BSE::IsNull(a) ? nullptr : a, BSE::IsNull(b) ? nullptr : b));
    } else if (a->IsLiteral() && b->IsLiteral()) {
        CompareLiterals(a->AsLiteral(), b->AsLiteral());
    } else if (a->IsArray() && b->IsArray()) {
        // Arrays of different kinds, such as a Seq against a Bag, get a type difference and are
        // still compared item by item. This calls CompareArrays directly, so overrides of the
        // per-kind methods are not involved.
        if (a->GetKind() != b->GetKind()) {
            Difference(a, TypesError(a, b));
            CompareArrays(a->AsArray(), b->AsArray());
        } else if (a->GetKind() == eKindSeq) {
            CompareSeqs(static_cast<CSeq*>(a), static_cast<CSeq*>(b));
        } else if (a->GetKind() == eKindBag) {
            CompareBags(static_cast<CBag*>(a), static_cast<CBag*>(b));
        } else {
            // Any array kind other than Seq and Bag ends up in this cast, so a new kind needs its
            // own branch above.
            CompareAlts(static_cast<CAlt*>(a), static_cast<CAlt*>(b));
        }
    } else if (a->IsStructure() && b->IsStructure()) {
        if (a->IsMeta() && b->IsMeta()) {
            CompareMetas(static_cast<CMeta*>(a), static_cast<CMeta*>(b));
        } else {
            // When just one side is a root, the pair is compared as plain structures, without
            // looking at the about URIs.
            if (a->IsMeta() != b->IsMeta())
                Difference(a, TypesError(a, b));
            CompareStructures(a->AsStructure(), b->AsStructure());
        }
    } else {
        // Nodes of unlike categories, such as a literal and an array, have only their qualifiers
        // left to compare.
        Difference(a, TypesError(a, b));
        CompareQualifiers(a, b);
    }
    bool result = m_bResult;
    m_bResult = saved;
    return result;
}

// Qualifiers are matched by namespace and name, so their order does not matter. The first pass
// compares shared ones and finds those missing in b; the second only looks for those missing in a.
// A missing qualifier is reported on the node that has it.
void CCompare::CompareQualifiers(CNode* a, CNode* b) {
    for (int p = a->GetFirstQualifierPosition(); p < a->GetEndQualifierPosition(); p = a->GetNextQualifierPosition(p)) {
        XML::CUri* ns = a->GetQualifierNamespaceAt(p);
        const unsigned short* name = a->GetQualifierNameAt(p);
        const unsigned short* prefixA = PrefixIn(a, ns);
        CNode* other = b->GetQualifier(ns, name);
        if (!other) {
            Difference(a, MissingError(kMissingQualifier, prefixA, name, 2));
            continue;
        }
        const unsigned short* prefixB = PrefixIn(b, ns);
        if (!XML::TextsEqual(prefixA, prefixB))
            Difference(a, PrefixError(prefixA, prefixB));
        CompareNested(a->GetQualifierAt(p), other);
    }
    for (int p = b->GetFirstQualifierPosition(); p < b->GetEndQualifierPosition(); p = b->GetNextQualifierPosition(p)) {
        XML::CUri* ns = b->GetQualifierNamespaceAt(p);
        const unsigned short* name = b->GetQualifierNameAt(p);
        if (!a->GetQualifier(ns, name))
            Difference(b, MissingError(kMissingQualifier, PrefixIn(b, ns), name, 1));
    }
}

// Qualifiers, content and language are checked independently, so one pair of literals can give
// several reports.
void CCompare::CompareLiterals(CLiteral* a, CLiteral* b) {
    CompareQualifiers(a, b);
    if (BSE::StrCmpU16(a->GetValue(), b->GetValue()) != 0) {
        auto* e = new BSE::CError(kDifferentContent);
        e->Add("content1", a->GetValue());
        e->Add("content2", b->GetValue());
        Difference(a, e);
    }
    if (BSE::StrCmpU16(a->GetLanguage(), b->GetLanguage()) != 0) {
        auto* e = new BSE::CError(kDifferentLanguage);
        e->Add("language1", a->GetLanguage());
        e->Add("language2", b->GetLanguage());
        Difference(a, e);
    }
}

namespace {

// The items of an array without its empty slots, in order.
std::vector<CNode*> Compacted(CArray* pArray) {
    std::vector<CNode*> items;
    items.reserve(static_cast<size_t>(pArray->GetCount()));
    for (int i = 0; i < pArray->GetCount(); ++i)
        if (CNode* p = pArray->GetAt(i))
            items.push_back(p);
    return items;
}

} // namespace

void CCompare::CompareArrays(CArray* a, CArray* b) {
    CompareQualifiers(a, b);
    // Arrays are compared compacted: empty slots do not count.
    const std::vector<CNode*> itemsA = Compacted(a), itemsB = Compacted(b);
    const int na = static_cast<int>(itemsA.size()), nb = static_cast<int>(itemsB.size());
    if (na != nb) {
        auto* e = new BSE::CError(kDifferentSize);
        e->Add("size1", na);
        e->Add("size2", nb);
        Difference(a, e);
    }
    // Only the common length is paired, by position. For [p, q, r] against [q, r], sizes 3 and 2
    // are reported, then p is compared with q and q with r; the last r has no partner.
    const int n = na < nb ? na : nb;
    for (int i = 0; i < n; ++i)
        CompareNested(itemsA[static_cast<size_t>(i)], itemsB[static_cast<size_t>(i)]);
}

// These three are separate override points for a subclass; here even a Bag is compared in order.
void CCompare::CompareSeqs(CSeq* a, CSeq* b) { CompareArrays(a, b); }
void CCompare::CompareBags(CBag* a, CBag* b) { CompareArrays(a, b); }
void CCompare::CompareAlts(CAlt* a, CAlt* b) { CompareArrays(a, b); }

void CCompare::CompareStructures(CStructure* a, CStructure* b) {
    CompareQualifiers(a, b);
    XML::CUri* nsA = a->GetNamespace();
    XML::CUri* nsB = b->GetNamespace();
    // When both structures have a namespace of their own, fields are matched by local name across
    // the two. With namespaces X and Y, the mismatch is reported once and field w of a is then
    // looked up as w in Y, instead of counting as missing on both sides.
    const bool bCommon = nsA && nsB;
    const unsigned short* commonPrefixA = PrefixIn(a, nsA);
    const unsigned short* commonPrefixB = PrefixIn(b, nsB);
    if (bCommon && m_pNames->ImportUri(nsA) != m_pNames->ImportUri(nsB)) {
        auto* e = new BSE::CError(kDifferentNamespaces);
        e->Add("ns1", nsA->GetText());
        e->Add("ns2", nsB->GetText());
        Difference(a, e);
    }
    for (int p = a->GetFirstPosition(); p < a->GetEndPosition(); p = a->GetNextPosition(p)) {
        CNode* fieldA = a->GetPropertyAt(p);
        XML::CUri* ns = a->GetPropertyNamespace(p);
        const unsigned short* name = a->GetPropertyName(p);
        XML::CUri* lookupNs = bCommon ? nsB : ns;
        const unsigned short* prefixA = bCommon ? commonPrefixA : PrefixIn(a, ns);
        const unsigned short* prefixB = bCommon ? commonPrefixB : PrefixIn(b, ns);
        CNode* fieldB = b->GetProperty(lookupNs, name);
        if (!fieldB) {
            // Reported on the structure lacking the field. That side may have no prefix for the
            // namespace, so the other side's prefix stands in.
            Difference(b, MissingError(kMissingField, prefixB ? prefixB : prefixA, name, 2));
            continue;
        }
        // Must stay after the missing check, or an absent ignored field would go unreported. The
        // namespace tested is the one from a, even when b uses another.
        if (IsIgnored(ns, name))
            continue;
        if (!XML::TextsEqual(prefixA, prefixB))
            Difference(fieldA, PrefixError(prefixA, prefixB));
        CompareNested(fieldA, fieldB);
    }
    // Shared fields were compared above, so this pass only finds extras in b. For {w, h} against
    // {w, d}, the first pass reports h with lr 2 and this one d with lr 1.
    for (int p = b->GetFirstPosition(); p < b->GetEndPosition(); p = b->GetNextPosition(p)) {
        XML::CUri* ns = b->GetPropertyNamespace(p);
        const unsigned short* name = b->GetPropertyName(p);
        XML::CUri* lookupNs = bCommon ? nsA : ns;
        if (a->GetProperty(lookupNs, name))
            continue;
        const unsigned short* prefixA = bCommon ? commonPrefixA : PrefixIn(a, ns);
        const unsigned short* prefixB = bCommon ? commonPrefixB : PrefixIn(b, ns);
        Difference(a, MissingError(kMissingField, prefixA ? prefixA : prefixB, name, 1));
    }
}

// Unlike structure fields, properties are looked up on both sides under their own namespace, with
// no common one to substitute.
void CCompare::CompareMetas(CMeta* a, CMeta* b) {
    if (m_bCompareUris && m_pNames->ImportUri(a->GetAbout()) != m_pNames->ImportUri(b->GetAbout())) {
        auto* e = new BSE::CError(kDifferentUris);
        // A root may have no about URI, in which case a null text goes into the error.
        e->Add("uri1", a->GetAbout() ? a->GetAbout()->GetText() : nullptr);
        e->Add("uri2", b->GetAbout() ? b->GetAbout()->GetText() : nullptr);
        Difference(a, e);
    }
    for (int p = a->GetFirstPosition(); p < a->GetEndPosition(); p = a->GetNextPosition(p)) {
        CNode* propA = a->GetPropertyAt(p);
        XML::CUri* ns = a->GetPropertyNamespace(p);
        const unsigned short* name = a->GetPropertyName(p);
        const unsigned short* prefixA = a->GetPrefix(ns);
        CNode* propB = b->GetProperty(ns, name);
        if (!propB) {
            Difference(b, MissingError(kMissingProperty, prefixA, name, 2));
            continue;
        }
        if (IsIgnored(ns, name))
            continue;
        const unsigned short* prefixB = b->GetPrefix(ns);
        if (!XML::TextsEqual(prefixA, prefixB))
            Difference(propA, PrefixError(prefixA, prefixB));
        CompareNested(propA, propB);
    }
    for (int p = b->GetFirstPosition(); p < b->GetEndPosition(); p = b->GetNextPosition(p)) {
        XML::CUri* ns = b->GetPropertyNamespace(p);
        const unsigned short* name = b->GetPropertyName(p);
        if (!a->GetProperty(ns, name))
            Difference(a, MissingError(kMissingProperty, b->GetPrefix(ns), name, 1));
    }
}

} // namespace XMP
