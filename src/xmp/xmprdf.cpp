/*
 * Converts between RDF graphs and XMP trees in both directions, each by a visitor whose Visit
 * methods hand their product back through m_pResult. A caller clears m_pResult, calls Accept on
 * the child and takes the node over before the next visit overwrites it. The reader also passes
 * the parent node, the qualifier flag and the property count down in members, so VisitProperty
 * copies them before it descends. Reading goes on after a deviation: the failed flag is set or a
 * report made, and what can be stored goes into the tree. The writer mirrors the reader, so arrays
 * become typed resources with numbered items and qualified literals become resources with
 * rdf:value.
 */
#include "xmp/xmprdf.h"

#include "base/error.h"
#include "base/format.h"
#include "base/messagecodes.h"
#include "base/text.h"
#include "base/version.h"
#include "xmp/rdfxml.h"
#include "xmp/xmlprivate.h"
#include "xmp/xmpcompare.h"
#include "base/limits.h"

namespace XMP {

using XML::U16;

namespace {

// One finding under two codes: VisitGraph takes this one for levels below 4 and the next one from
// level 4 on.
constexpr uint32_t kInvalidNamespaceInfo = MSG::kUseOfInvalidNamespaceURIDoesNotEndWithOr_0A09440B;
constexpr uint32_t kInvalidNamespaceWarning = MSG::kUseOfInvalidNamespaceURIDoesNotEndWithOr_0A09C40B;
constexpr uint32_t kOneResource = MSG::kThereIsOnlyOneRDFResource;
constexpr uint32_t kTopLevelTyped = MSG::kToplevelTypedNodesAreNotAllowed;
constexpr uint32_t kNodeType = MSG::kNodeTypeIsNotAllowedIn;
constexpr uint32_t kTypedLiteral = MSG::kTypedLiteralsWithRdfDatatypeAre;
constexpr uint32_t kAnonymous = MSG::kAnonymousRDFResourcesRdfDescriptionWithout;
constexpr uint32_t kMultiple = MSG::kMultipleOccurrencesOfProperty;
constexpr uint32_t kNotInArray = MSG::kIsNotAllowedInArraysThe;
constexpr uint32_t kCircular = MSG::kCircularReferencesInRDFResourcesAre;

} // namespace

// ---------------------------------------------------------------------------------------
// Reading

BSE::CObjectPtr<CMeta> CRdfParser::Parse(RDF::CGraph* pGraph, int nLevel, BSE::IErrorContext* pContext, bool bStrict) {
    // Stays null for a null or invalid graph, so a caller has to test the answer as well as
    // HasFailed.
    BSE::CObjectPtr<CMeta> result;
    if (BSE::IsNull(pGraph) || !pGraph->IsValid())
        return result;
    m_pGraph = pGraph;
    m_nLevel = nLevel;
    m_bStrict = bStrict;
    m_bFailed = false;
    m_bCircularReported = false;
    m_nDepth = 0;
    // The sum below bounds the work, since a resource shared by several properties is read again
    // for each. Three resources with five properties in all give 8 * kResourceVisitsPerNode + 64
    // visits; the constant leaves room for very small graphs.
    m_nVisits = 0;
    // The budget of resource visits: every property and resource of the graph a few times.
    long long nodes = pGraph->GetNamedResourceCount() + pGraph->GetBlankResourceCount();
    for (int p = pGraph->GetStartResourcePosition(); p < pGraph->GetEndResourcePosition();
         p = pGraph->GetNextResourcePosition(p))
        if (RDF::CResource* r = pGraph->GetResourceAt(p))
            nodes += r->GetPropertyCount();
    for (int i = 0; i < pGraph->GetBlankResourceCount(); ++i)
        nodes += pGraph->GetBlankResourceAt(i)->GetPropertyCount();
    m_nVisitBudget = nodes * kResourceVisitsPerNode + 64;
    // The tree shares the graph's URI pool, so URIs taken from the graph can be stored in it as
    // they are.
    m_pTree = new CMeta(nullptr, pGraph->GetNamespacePool()->GetUriPool(), pContext);
    pGraph->Accept(this);
    // The parser drops its references here, leaving the answer as its hold on the tree. Report,
    // ReportCircular and AddName use m_pGraph and so work only while Parse runs.
    m_pResult = nullptr;
    m_pParent = nullptr;
    result = m_pTree;
    m_pTree = nullptr;
    m_pGraph = nullptr;
    return result;
}

void CRdfParser::Report(BSE::IError* pError) { BSE::ReportError(m_pGraph, pError); }

// Sets the failed flag at every call but reports once per Parse. Once the visit budget is spent,
// each further resource ends up here and would otherwise repeat the message.
void CRdfParser::ReportCircular() {
    m_bFailed = true;
    if (!m_bCircularReported) {
        m_bCircularReported = true;
        Report(new BSE::CError(kCircular));
    }
}

// Falls back to the full URI text when the URI has no local name. pUri may be null, as when the
// object of rdf:type is not a resource; the name is then null too.
void CRdfParser::AddName(BSE::CError* pError, XML::CUri* pUri) {
    XML::CUri* ns = m_pGraph->GetNamespace(pUri);
    pError->Add("prefix", m_pGraph->GetPrefix(ns));
    const unsigned short* local = m_pGraph->GetLocalName(pUri);
    pError->Add("name", local ? local : (pUri ? pUri->GetText() : nullptr));
}

int CRdfParser::VisitGraph(RDF::CGraph* pGraph) {
    if (m_bStrict) {
        RDF::CUriNamespacePool* pool = pGraph->GetNamespacePool();
        for (int p = pool->GetFirstNamespacePosition(); p < pool->GetEndNamespacePosition();
             p = pool->GetNextNamespacePosition(p)) {
            XML::CUri* ns = pool->GetNamespaceAt(p);
            if (!ns)
                continue;
            const unsigned short* text = ns->GetText();
            size_t n = BSE::StrLenU16(text);
            // The empty text counts as a deviation, and testing n first keeps text[n - 1] from
            // reading before the start. A URI ending in "/a" is reported, one ending in "/a#" is
            // not. The failed flag stays untouched.
            if (n == 0 || (text[n - 1] != '/' && text[n - 1] != '#')) {
                auto* e = new BSE::CError(m_nLevel < 4 ? kInvalidNamespaceInfo : kInvalidNamespaceWarning);
                e->Add("uri", text);
                Report(e);
            }
        }
    }
    // The flag is set anew before each Accept because VisitResource clears it on entry. A resource
    // found here that is also the object of a property is read twice: as a subject now and as a
    // value when that property is visited.
    for (int p = pGraph->GetStartResourcePosition(); p < pGraph->GetEndResourcePosition();
         p = pGraph->GetNextResourcePosition(p)) {
        if (RDF::CResource* r = pGraph->GetResourceAt(p)) {
            m_bTopLevel = true;
            r->Accept(this);
        }
    }
    for (int i = 0; i < pGraph->GetUnreferencedResourceCount(); ++i) {
        if (RDF::CResource* r = pGraph->GetUnreferencedResourceAt(i)) {
            m_bTopLevel = true;
            r->Accept(this);
        }
    }
    return 0;
}

// Reads a resource as a subject, whose properties go straight into the tree, or as a value, which
// becomes a qualified node, an array or a structure. The node is left in m_pResult, and null there
// makes VisitProperty drop the property.
int CRdfParser::VisitResource(RDF::CResource* pResource) {
    // 1. Circular references, and the bounds of nesting and of shared resources.
    if (pResource->m_nVisits >= 2 || m_nDepth >= kMaxResourceDepth || ++m_nVisits > m_nVisitBudget) {
        m_pResult = nullptr;
        ReportCircular();
        return 0;
    }
    ++pResource->m_nVisits;
    ++m_nDepth;
    // Taken and cleared at once, so that resources reached through the properties are read as
    // values.
    const bool bTop = m_bTopLevel;
    m_bTopLevel = false;
    BSE::CObjectPtr<CNode> node;
    bool bQualifiers = false;
    int nSkip = -1;
    const int n = pResource->GetPropertyCount();
    if (bTop) {
        // 2. A subject of the graph: its properties go to the tree.
        node = m_pTree.Get();
        // A subject without properties adds nothing, so it neither sets the about URI nor raises a
        // finding.
        if (n > 0) {
            if (XML::CUri* uri = pResource->GetUri()) {
                // The about URI is taken while the tree is still empty. A later named subject with
                // properties is a failure, yet its properties are still merged into the same tree.
                if (m_pTree->GetPropertyCount() == 0) {
                    m_pTree->SetAbout(uri);
                } else {
                    m_bFailed = true;
                    Report(new BSE::CError(kOneResource));
                }
            } else if (m_bStrict) {
                Report(new BSE::CError(kAnonymous));
            }
        }
    } else {
        // 3. A property value.
        int value = pResource->FindProperty(m_pGraph->GetRdfUri(U16(u"value")));
        // An index of n or more means not found. With rdf:value "x" and a further property q "y",
        // the node is the literal x and q becomes its qualifier; VisitLiteral of the generator
        // writes the same shape.
        if (value < n) {
            m_pResult = nullptr;
            if (RDF::CNode* object = pResource->GetProperty(value)->GetObject())
                object->Accept(this);
            node = m_pResult;
            bQualifiers = true;
            nSkip = value;
        } else {
            int type = pResource->FindProperty(m_pGraph->GetRdfUri(U16(u"type")));
            auto* t = type < n ? dynamic_cast<RDF::CResource*>(pResource->GetProperty(type)->GetObject()) : nullptr;
            XML::CUri* typeUri = t ? t->GetUri() : nullptr;
            // URIs are compared by pointer, which relies on both coming from the graph's own pool.
            if (typeUri && typeUri == m_pGraph->GetRdfUri(U16(u"Bag"))) {
                node = m_pTree->CreateBag().Get();
            } else if (typeUri && typeUri == m_pGraph->GetRdfUri(U16(u"Seq"))) {
                node = m_pTree->CreateSeq().Get();
            } else if (typeUri && typeUri == m_pGraph->GetRdfUri(U16(u"Alt"))) {
                node = m_pTree->CreateAlt().Get();
            } else {
                // A type other than the three arrays is a failure, but the resource is still read
                // as a structure. A missing type gives a structure without a finding.
                if (typeUri) {
                    m_bFailed = true;
                    auto* e = new BSE::CError(kNodeType);
                    AddName(e, typeUri);
                    Report(e);
                }
                node = m_pTree->CreateStructure().Get();
            }
        }
    }
    // 4. The properties.
    if (node) {
        for (int i = 0; i < n; ++i) {
            if (i == nSkip)
                continue;
            // Set again in every round, because reading the previous property may have descended
            // and overwritten these members.
            m_pParent = node;
            m_nParentProperties = n;
            m_bQualifier = bQualifiers;
            pResource->GetProperty(i)->Accept(this);
        }
    }
    // 5.
    m_pResult = node;
    --m_nDepth;
    --pResource->m_nVisits;
    return 0;
}

int CRdfParser::VisitProperty(RDF::CProperty* pProperty) {
    m_bTopLevel = false;
    // Copies are needed because object->Accept below may replace all three members while it reads
    // nested resources.
    BSE::CObjectPtr<CNode> parent = m_pParent;
    const bool bQualifier = m_bQualifier;
    const int nParentProperties = m_nParentProperties;
    XML::CUri* uri = pProperty->GetUri();
    XML::CUri* ns = m_pGraph->GetNamespace(uri);
    const unsigned short* local = m_pGraph->GetLocalName(uri);
    const unsigned short* prefix = m_pGraph->GetPrefix(ns);
    // A property whose URI does not split into namespace and local name is dropped without a
    // report.
    if (!parent || !ns || !local)
        return 0;
    // 1. rdf:type stores nothing (its object needs no reading).
    if (uri == m_pGraph->GetRdfUri(U16(u"type"))) {
        if (m_bStrict && parent.Get() == m_pTree.Get()) {
            auto* type = dynamic_cast<RDF::CResource*>(pProperty->GetObject());
            auto* e = new BSE::CError(kTopLevelTyped);
            AddName(e, type ? type->GetUri() : nullptr);
            Report(e);
        }
        return 0;
    }
    // Cleared first, so that a missing object or a refused resource is seen as null and not as the
    // node of an earlier property.
    m_pResult = nullptr;
    if (RDF::CNode* object = pProperty->GetObject())
        object->Accept(this);
    BSE::CObjectPtr<CNode> result = m_pResult;
    m_pResult = nullptr;
    if (!result)
        return 0;
    // Has to be tested before the kind of the parent: the node under rdf:value can itself be a
    // structure or an array, and its qualifiers would then be stored as properties or items.
    if (bQualifier) {
        // 2.
        if (uri != m_pGraph->GetRdfUri(U16(u"value"))) {
            parent->SetQualifier(ns, local, result);
            if (prefix)
                m_pTree->SetPrefix(ns, prefix);
        }
    } else if (CStructure* s = parent->AsStructure()) {
        // 3.
        if (CNode* old = s->GetProperty(ns, local)) {
            bool bEqual;
            {
                // Keeps the comparison itself from adding reports.
                BSE::CErrorSuppressor quiet(result.Get());
                CCompare compare(m_pTree->GetUriPool());
                bEqual = compare.Compare(old, result);
            }
            if (!bEqual || m_bStrict) {
                if (!bEqual)
                    m_bFailed = true;
                auto* e = new BSE::CError(kMultiple);
                e->Add("prefix", prefix);
                e->Add("name", local);
                Report(e);
            }
        }
        s->SetProperty(ns, local, result);
        if (prefix)
            m_pTree->SetPrefix(ns, prefix);
    } else if (CArray* a = parent->AsArray()) {
        // 4.
        unsigned int index = 0;
        // rdf:_0 is refused, as numbering starts at 1. An array resource with 4 properties, its
        // rdf:type included, accepts indexes up to 4 + kMaxArrayGap. Without that bound a lone
        // rdf:_2000000000 would make SetSize ask for that many slots.
        bool bItem = ns == m_pGraph->GetRdfNamespace() && XML::ParseItemName(local, index) && index > 0 &&
                     index <= static_cast<unsigned int>(nParentProperties) + kMaxArrayGap;
        if (!bItem) {
            m_bFailed = true;
            auto* e = new BSE::CError(kNotInArray);
            e->Add("prefix", prefix);
            e->Add("name", local);
            Report(e);
            return 0;
        }
        // Items may come in any order, so the array grows but never shrinks here. If rdf:_3 comes
        // first, the size becomes 3 and slot 2 is filled; rdf:_1 later fills slot 0, and a number
        // that never comes leaves its slot empty.
        if (a->GetCount() < static_cast<int>(index))
            a->SetSize(static_cast<int>(index));
        a->SetAt(static_cast<int>(index) - 1, result);
    }
    return 0;
}

int CRdfParser::VisitPlainLiteral(RDF::CPlainLiteral* pLiteral) {
    m_pResult = m_pTree->CreateLiteral(pLiteral->GetText(), pLiteral->GetLanguage()).Get();
    return 0;
}

// The text is kept without its datatype, and the metadata counts as failed in strict and lenient
// mode alike.
int CRdfParser::VisitTypedLiteral(RDF::CTypedLiteral* pLiteral) {
    m_pResult = m_pTree->CreateLiteral(pLiteral->GetText(), nullptr).Get();
    m_bFailed = true;
    Report(new BSE::CError(kTypedLiteral));
    return 0;
}

// ---------------------------------------------------------------------------------------
// Writing

const char16_t kMakerWebAddress[] = u"https://www.tarnwell.com";

// Built on the first call and kept in a static, so the pointer stays valid after the return.
// PDFA_VERSION has to be a string literal, as it is joined to its neighbours at compile time.
const unsigned short* CRdfGenerator::GetToolkitText() {
    static const U16String text = U16String(U16(u"Tarnwell(TM) XMP Library " PDFA_VERSION " ("))
                                      .Append(U16(kMakerWebAddress))
                                      .Append(U16(u")"));
    return text.GetData();
}

// Null for a null or invalid tree. The generator keeps its own reference to the graph until the
// next call.
BSE::CObjectPtr<RDF::CGraph> CRdfGenerator::BuildGraph(CMeta* pTree) {
    m_pGraph = nullptr;
    if (BSE::IsNull(pTree) || !pTree->IsValid())
        return m_pGraph;
    m_pGraph = new RDF::CGraph(pTree->GetNamespacePool(), nullptr);
    m_pResult = nullptr;
    pTree->Accept(this);
    m_pResult = nullptr;
    return m_pGraph;
}

BSE::CObjectPtr<XML::CElement> CRdfGenerator::Generate(CMeta* pTree, XML::CDocument* pDocument, int nOptions) {
    BSE::CObjectPtr<XML::CElement> meta;
    if (BSE::IsNull(pDocument) || !pDocument->IsValid())
        return meta;
    BSE::CObjectPtr<RDF::CGraph> graph = BuildGraph(pTree);
    if (!graph)
        return meta;
    // Supplies the usual prefix before the writer runs, but leaves one that is already set.
    if (!graph->GetPrefix(graph->GetRdfNamespace()))
        graph->SetPrefix(graph->GetRdfNamespace(), U16(u"rdf"));
    meta = pDocument->CreateElementNS(pDocument->GetUri(U16(u"adobe:ns:meta/")), U16(u"x"), U16(u"xmpmeta"));
    if (!meta)
        return meta;
    meta->SetAttributeNS(meta->GetNamespaceDecl(), U16(u"xmptk"), GetToolkitText());
    RDF::CXmlGenerator writer;
    BSE::CObjectPtr<XML::CElement> rdf = writer.Generate(graph, pDocument, nOptions);
    // When the writer gives no element, the x:xmpmeta element is still answered, without RDF
    // content.
    if (rdf)
        meta->AppendChild(rdf);
    return meta;
}

void CRdfGenerator::FillResource(RDF::CResource* pResource, CStructure* pNode) {
    for (int p = pNode->GetFirstPosition(); p < pNode->GetEndPosition(); p = pNode->GetNextPosition(p)) {
        CNode* child = pNode->GetPropertyAt(p);
        if (!child)
            continue;
        // Cleared for each child, so that a child whose visit yields nothing is not given the
        // object of the one before it.
        m_pResult = nullptr;
        child->Accept(this);
        BSE::CObjectPtr<RDF::CNode> object = m_pResult;
        if (object)
            pResource->AddProperty(pNode->GetPropertyKeyAt(p), object);
    }
}

int CRdfGenerator::VisitMeta(CMeta* pNode) {
    RDF::CResource* r = m_pGraph->GetResource(pNode->GetAbout(), true);
    FillResource(r, pNode);
    // Assigned after FillResource, which overwrites m_pResult for every child; the other visitors
    // that fill a resource keep the same order.
    m_pResult = r;
    return 0;
}

int CRdfGenerator::VisitStructure(CStructure* pNode) {
    RDF::CResource* r = m_pGraph->GetResource(nullptr, true);
    FillResource(r, pNode);
    m_pResult = r;
    return 0;
}

void CRdfGenerator::FillArray(CArray* pNode, const unsigned short* szType) {
    RDF::CResource* r = m_pGraph->GetResource(nullptr, true);
    r->AddProperty(m_pGraph->GetRdfUri(U16(u"type")), m_pGraph->GetResource(m_pGraph->GetRdfUri(szType), true));
    // Empty slots are left out and the items numbered without gaps: the array is written
    // compacted.
    unsigned int nItem = 0;
    for (int i = 0; i < pNode->GetCount(); ++i) {
        CNode* item = pNode->GetAt(i);
        if (!item)
            continue;
        m_pResult = nullptr;
        item->Accept(this);
        BSE::CObjectPtr<RDF::CNode> object = m_pResult;
        // Sixteen units hold the longest name, "_4294967295", with its terminator.
        unsigned short name[16];
        BSE::SPrintfU16(name, 16, U16(u"_%u"), ++nItem);
        if (object)
            r->AddProperty(m_pGraph->GetRdfUri(name), object);
    }
    m_pResult = r;
}

int CRdfGenerator::VisitSeq(CSeq* pNode) {
    FillArray(pNode, U16(u"Seq"));
    return 0;
}

int CRdfGenerator::VisitBag(CBag* pNode) {
    FillArray(pNode, U16(u"Bag"));
    return 0;
}

int CRdfGenerator::VisitAlt(CAlt* pNode) {
    FillArray(pNode, U16(u"Alt"));
    return 0;
}

// A literal without qualifiers becomes a plain literal. With them it becomes a resource whose
// rdf:value is the literal, its language included, and whose other properties are the qualifiers.
// A missing language is passed as null, apart from an empty one.
int CRdfGenerator::VisitLiteral(CLiteral* pNode) {
    BSE::CObjectPtr<RDF::CNode> literal =
        m_pGraph->CreatePlainLiteral(pNode->GetValue(), pNode->HasLanguage() ? pNode->GetLanguage() : nullptr);
    if (!pNode->HasQualifiers()) {
        m_pResult = literal;
        return 0;
    }
    RDF::CResource* r = m_pGraph->GetResource(nullptr, true);
    r->AddProperty(m_pGraph->GetRdfUri(U16(u"value")), literal);
    for (int p = pNode->GetFirstQualifierPosition(); p < pNode->GetEndQualifierPosition();
         p = pNode->GetNextQualifierPosition(p)) {
        CNode* q = pNode->GetQualifierAt(p);
        if (!q)
            continue;
        XML::CUri* key = m_pGraph->GetPropertyUri(pNode->GetQualifierNamespaceAt(p), pNode->GetQualifierNameAt(p));
        m_pResult = nullptr;
        q->Accept(this);
        BSE::CObjectPtr<RDF::CNode> object = m_pResult;
        // A qualifier is left out when no property URI can be formed from its namespace and name,
        // or when its value yields no object.
        if (key && object)
            r->AddProperty(key, object);
    }
    m_pResult = r;
    return 0;
}

} // namespace XMP
