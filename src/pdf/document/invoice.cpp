/*
 * Works out which invoice family and profile an XML attachment belongs to, then attaches it to a
 * PDF/A-3 document with matching file properties and XMP entries. CDocument::AddInvoice drives the
 * path: DetectInvoiceType parses the XML and answers a mask of candidate bits, the caller's
 * accepted types narrow that mask, NormalizeInvoiceType brings it down to one bit, and the
 * GetInvoice lookups turn the bit into names and texts. The lookups read constant tables and keep
 * no state between calls. Narrowing has to come before normalising, and the XMP properties are
 * written after the embedded file has been added.
 */
#include "pdf/document/invoice.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "base/lasterror.h"
#include "base/messagecodes.h"
#include "base/text.h"
#include "base/trace.h"
#include "pdf/document/document.h"
#include "pdf/document/embeddedfile.h"
#include "pdf/document/metadata.h"
#include "pdf/document/xmpenvironment.h"
#include "xmp/builtinschemas.h"
#include "xmp/extensionschema.h"
#include "xmp/xmpnode.h"

namespace PDF {

const char* const kInvoiceDomainCen = "cen.eu";
const char* const kInvoiceDomainFacturX = "factur-x.eu";
const char* const kInvoiceDomainZugferd = "zugferd.de";

namespace {

constexpr const char* kComponent = "eInvoice";
typedef BSE::CBasicString<unsigned short> U16;

// The library's UTF-16 texts are unsigned short, the literals here char16_t of the same width.
// Nothing is copied, so the result lives as long as the argument, which for a literal is the whole
// run.
const unsigned short* W(const char16_t* sz) {
    return reinterpret_cast<const unsigned short*>(sz);
}

// A null text becomes an empty string, so callers can compare or trace the result without testing
// first. The returned string owns its bytes.
std::string Utf8(const unsigned short* sz) {
    if (sz == nullptr)
        return std::string();
    BSE::CBasicString<char> s(sz);
    return std::string(s.GetData(), s.GetLength());
}

// One profile of one family: its bit in the type mask, its option word and the attributes looked
// up through that bit.
struct SProfile {
    uint32_t bit;
    const char* word;
    const char16_t* level;
    const char* relationship;
    const char16_t* version;
};

// Each row has a bit and a word of its own, so a search by either finds at most one row. The
// MINIMUM and BASIC WL rows carry the relationship Data, XRECHNUNG carries Source and the others
// Alternative.
constexpr SProfile kProfiles[] = {
    {0x1, "zf1bas", u"BASIC", "Alternative", u"1.0"},
    {0x2, "zf1com", u"COMFORT", "Alternative", u"1.0"},
    {0x4, "zf1ext", u"EXTENDED", "Alternative", u"1.0"},
    {0x8, "zf20min", u"MINIMUM", "Data", u"2p0"},
    {0x10, "zf20bwl", u"BASIC WL", "Data", u"2p0"},
    {0x20, "zf20bas", u"BASIC", "Alternative", u"2p0"},
    {0x40, "zf20en", u"EN 16931", "Alternative", u"2p0"},
    {0x80, "zf20ext", u"EXTENDED", "Alternative", u"2p0"},
    {0x100, "fx1min", u"MINIMUM", "Data", u"1.0"},
    {0x200, "fx1bwl", u"BASIC WL", "Data", u"1.0"},
    {0x400, "fx1bas", u"BASIC", "Alternative", u"1.0"},
    {0x800, "fx1en", u"EN 16931", "Alternative", u"1.0"},
    {0x1000, "fx1ext", u"EXTENDED", "Alternative", u"1.0"},
    {0x2000, "zf21min", u"MINIMUM", "Data", u"1.0"},
    {0x4000, "zf21bwl", u"BASIC WL", "Data", u"1.0"},
    {0x8000, "zf21bas", u"BASIC", "Alternative", u"1.0"},
    {0x10000, "zf21en", u"EN 16931", "Alternative", u"1.0"},
    {0x20000, "zf21ext", u"EXTENDED", "Alternative", u"1.0"},
    {0x40000, "zf21xr", u"XRECHNUNG", "Source", nullptr},
};

struct SWord {
    const char* word;
    uint32_t mask;
};

// Words that stand for several profiles at once. "zf2min" is 0x2008, the 2.1 bit 0x2000 with the
// 2.0 bit 0x8. The masks are written out by hand, so a row added to kProfiles has to be entered
// here too.
constexpr SWord kGroupWords[] = {{"zf2xr", 0x40000}, {"zf", 0x7E0FF},     {"fx", 0x1F00},
                                 {"zf2min", 0x2008}, {"zf2bwl", 0x4010},  {"zf2bas", 0x8020},
                                 {"zf2en", 0x10040}, {"zf2ext", 0x20080}};

// Compares the whole mask instead of testing bits, so a mask with two bits set, such as 0x2100,
// finds no row and gives null.
const SProfile* SingleProfile(uint32_t nType) {
    for (const SProfile& p : kProfiles)
        if (p.bit == nType)
            return &p;
    return nullptr;
}

// The family group that decides the attributes: 1.0, 2.0, then 2.1 with XRechnung, then
// Factur-X; 0 for none.
uint32_t FamilyGroup(uint32_t nType) {
    // The first group that shares a bit wins. For 0x8400 that is ZUGFeRD 2.1 through 0x8000,
    // although 0x400 is a Factur-X bit; a normalised type has one bit and no such tie.
    for (uint32_t group : {kInvoiceZugferd1, kInvoiceZugferd20, kInvoiceZugferd21, kInvoiceFacturX})
        if ((nType & group) != 0)
            return group;
    return 0;
}

// Namespaces of the XMP properties that AddInvoice writes. The closing # belongs to the name.
const char16_t kNsZugferd1[] = u"urn:ferd:pdfa:CrossIndustryDocument:invoice:1p0#";
const char16_t kNsZugferd2[] = u"urn:zugferd:pdfa:CrossIndustryDocument:invoice:2p0#";
const char16_t kNsFacturX[] = u"urn:factur-x:pdfa:CrossIndustryDocument:invoice:1p0#";

// Namespaces of the invoice XML itself. The root element's namespace must equal one of the first
// two, and that choice selects the branch in DetectInvoiceType.
const char kRootZugferd1[] = "urn:ferd:CrossIndustryDocument:invoice:1p0";
const char kRootCii[] = "urn:un:unece:uncefact:data:standard:CrossIndustryInvoice:100";
const char kNsRam[] = "urn:un:unece:uncefact:data:standard:ReusableAggregateBusinessInformationEntity:100";
const char kXRechnungStem[] = "#compliant#urn:xoev-de:kosit:standard:xrechnung_";

// Reads "%d.%d" at the text; false when either number is missing.
bool ReadTwoNumbers(const char* sz, int& a, int& b) {
    // Reading stops after the second number, so whatever follows is ignored: "2.3.1" gives 2 and
    // 3.
    return std::sscanf(sz, "%d.%d", &a, &b) == 2;
}

// Gives "urn:cen.eu:en16931:2017", which is a guideline ID by itself and also the beginning of the
// longer ones.
std::string CenPrefix() {
    return std::string("urn:") + kInvoiceDomainCen + ":en16931:2017";
}

// Records the reason as the last error and returns false, so that a failing step can be written as
// a single return.
bool Fail(const char* szReason) {
    BSE::SetLastError(new BSE::CError(MSG::kFailedToAddInvoiceFile, "reason", szReason));
    return false;
}

// Null for a missing element as well as for one without a namespace. Utf8 turns that into an empty
// string, which matches neither known root.
const unsigned short* ElementNamespace(XML::CElement* p) {
    XML::CUri* pUri = p != nullptr ? p->GetNamespaceUri() : nullptr;
    return pUri != nullptr ? pUri->GetText() : nullptr;
}

} // namespace

// Looks through the packet's extension schema descriptions for one whose namespaceURI is the given
// namespace. AddInvoice asks this first so that a packet which already describes the invoice
// schema doesn't receive a second description.
bool HoldsExtensionSchema(XMP::CMeta* pMeta, XML::CUri* pNamespace) {
    XML::CUriPool* pPool = pMeta->GetUriPool();
    XML::CUri* pNsExtension = pPool->Intern(U16(XMP::kNsPdfAExtension).GetData());
    XML::CUri* pNsSchema = pPool->Intern(U16(XMP::kNsPdfASchema).GetData());
    static const char16_t kSchemas[] = u"schemas";
    static const char16_t kNamespaceURI[] = u"namespaceURI";
    XMP::CNode* pSchemas = pMeta->GetProperty(pNsExtension, W(kSchemas));
    XMP::CArray* pArray = pSchemas != nullptr ? pSchemas->AsArray() : nullptr;
    // No schemas property, or one that is not an array, counts as not described.
    if (pArray == nullptr)
        return false;
    const unsigned short* szNamespace = pNamespace->GetText();
    for (int i = 0; i < pArray->GetCount(); ++i) {
        XMP::CNode* pItem = pArray->GetAt(i);
        XMP::CStructure* pStruct = pItem != nullptr ? pItem->AsStructure() : nullptr;
        XMP::CNode* pUri = pStruct != nullptr ? pStruct->GetProperty(pNsSchema, W(kNamespaceURI)) : nullptr;
        // The texts are compared, because the value is a literal in the packet and not an interned
        // namespace. Items that are no structure or hold no literal are passed over.
        if (pUri != nullptr && pUri->IsLiteral() && BSE::StrCmpU16(pUri->GetValue(), szNamespace) == 0)
            return true;
    }
    return false;
}

// Single profiles are tried before the group words; no word stands in both tables, so the order
// does not affect the answer.
uint32_t ParseInvoiceType(const char* szWord) {
    if (szWord == nullptr)
        return 0;
    for (const SProfile& p : kProfiles)
        if (std::strcmp(p.word, szWord) == 0)
            return p.bit;
    for (const SWord& w : kGroupWords)
        if (std::strcmp(w.word, szWord) == 0)
            return w.mask;
    return 0;
}

// An EN 16931 ID gives 0x10840. The Factur-X bit 0x800 is present, so the ZUGFeRD bits 0x10040 are
// cleared and 0x800 is returned. With Factur-X not accepted the input is 0x10040, and 2.1 wins
// with 0x10000.
uint32_t NormalizeInvoiceType(uint32_t nType) {
    if ((nType & kInvoiceFacturX) != 0)
        nType &= ~kInvoiceZugferdAll;
    // The low eight bits are the 1.0 and 2.0 families together.
    if ((nType & kInvoiceZugferd21) != 0)
        nType &= ~0xFFu;
    nType &= kInvoiceAll;
    // Clearing the lowest set bit must leave nothing, which holds for exactly one bit. 0x6 & 0x5
    // leaves 0x4, so two candidates give 0 instead of an arbitrary pick.
    return nType != 0 && (nType & (nType - 1)) == 0 ? nType : 0;
}

// An ID is matched as a whole and keeps each family it may stand for:
// "urn:factur-x.eu:1p0:minimum" gives 0x2100, the MINIMUM bits of ZUGFeRD 2.1 and Factur-X. A null
// ID is compared as empty text and ends as an unknown profile.
uint32_t GetGuidelineType(const unsigned short* szID) {
    const std::string id = Utf8(szID);
    const std::string f = kInvoiceDomainFacturX, z = kInvoiceDomainZugferd, c = CenPrefix();
    // Built at each call, because the texts are put together from the domain constants. Several
    // spellings of one profile have a row each with the same mask.
    const struct {
        std::string text;
        uint32_t mask;
    } kTable[] = {
        {"urn:" + f + ":1p0:minimum", 0x2100},
        {"urn:" + z + ":2p0:minimum", 0x8},
        {"urn:" + f + ":1p0:basicwl", 0x4200},
        {"urn:" + z + ":2p0:basicwl", 0x10},
        {c + "#compliant#urn:" + f + ":1p0:basic", 0x8400},
        {c + ":compliant:" + f + ":1p0:basic", 0x8400},
        {c + ":compliant:urn:" + f + ":1p0:basic", 0x8400},
        {c + "#compliant#urn:" + z + ":2p0:basic", 0x20},
        {c, 0x10840},
        {c + "#conformant#urn:" + f + ":1p0:extended", 0x21000},
        {c + ":conformant:" + f + ":1p0:extended", 0x21000},
        {c + ":conformant:urn:" + f + ":1p0:extended", 0x21000},
        {c + "#conformant#urn:" + z + ":2p0:extended", 0x80},
    };
    for (const auto& row : kTable)
        if (id == row.text)
            return row.mask;
    const std::string stem = c + kXRechnungStem;
    int a = 0, b = 0;
    // An ID shorter than the stem compares unequal, so the text behind the stem is read only after
    // the whole stem has matched. Two version numbers must follow it.
    if (id.compare(0, stem.size(), stem) == 0 && ReadTwoNumbers(id.c_str() + stem.size(), a, b))
        return kInvoiceXRechnung;
    // Not zero, so the caller can still decide: with 0x400 as the accepted type, 0x7FFF8 & 0x400
    // leaves that one profile.
    return kInvoiceUnknownProfile;
}

uint32_t DetectInvoiceType(CEmbeddedFile* pFile, CXMPEnvironment* pEnvironment, BSE::IErrorContext* pErrorContext,
                           BSE::CBasicString<unsigned short>& guidelineID) {
    // Cleared first, so that an early return hands back no ID from an earlier call.
    guidelineID.Assign(static_cast<const unsigned short*>(nullptr));
    if (pFile == nullptr || pFile->GetData() == nullptr)
        return 0;
    IByteStream* pData = pFile->GetData();
    pData->Reset();
    BSE::CObjectPtr<XML::CDocument> pXml(new XML::CDocument(
        pData, nullptr, false, pEnvironment != nullptr ? pEnvironment->GetUriPool() : nullptr, pErrorContext));
    // Rewound again because parsing has consumed the stream and the same data is embedded
    // afterwards.
    pData->Reset();
    // A document that does not parse goes on with a null root, has an empty namespace and ends at
    // the unknown namespace trace with 0.
    XML::CElement* pRoot = pXml->IsValid() ? pXml->GetDocumentElement() : nullptr;
    const std::string ns = Utf8(ElementNamespace(pRoot));
    if (ns == kRootZugferd1) {
        static const char16_t kContext[] = u"SpecifiedExchangedDocumentContext";
        XML::CElement* pContext = XML::FindChildElement(pRoot, ElementNamespace(pRoot), W(kContext));
        XML::CElement* pParameter = nullptr;
        XML::CElement* pID = nullptr;
        // In this branch the parameter and its ID are found by local name alone, whatever their
        // namespace; the context element above them must share the root's.
        for (XML::CElement* p = pContext != nullptr ? pContext->GetFirstChildElement() : nullptr; p != nullptr;
             p = p->GetNextSiblingElement())
            if (Utf8(p->GetLocalName()) == "GuidelineSpecifiedDocumentContextParameter") {
                pParameter = p;
                break;
            }
        for (XML::CElement* p = pParameter != nullptr ? pParameter->GetFirstChildElement() : nullptr; p != nullptr;
             p = p->GetNextSiblingElement())
            if (Utf8(p->GetLocalName()) == "ID") {
                pID = p;
                break;
            }
        if (pID == nullptr) {
            BSE_TRACE("E", kComponent,
                      "ID not found at CrossIndustryDocument/SpecifiedExchangedDocumentContext/"
                      "GuidelineSpecifiedDocumentContextParameter/ID.");
            return 0;
        }
        std::string id = Utf8(XML::GetNodeText(pID));
        const char* kBlanks = " \t\r\n";
        const size_t first = id.find_first_not_of(kBlanks);
        // Trims blanks at both ends: for " urn:a \n" the first kept index is 1 and the last 5,
        // which gives 5 characters. An all-blank text is handled apart, since there is no first
        // index to cut from.
        id = first == std::string::npos ? std::string() : id.substr(first, id.find_last_not_of(kBlanks) - first + 1);
        guidelineID = U16(id.c_str());
        std::vector<std::string> tokens;
        // Splits at each colon and keeps empty parts, so "a::b" gives three tokens and an empty ID
        // gives one empty token.
        for (size_t pos = 0;;) {
            const size_t colon = id.find(':', pos);
            tokens.push_back(id.substr(pos, colon == std::string::npos ? std::string::npos : colon - pos));
            if (colon == std::string::npos)
                break;
            pos = colon + 1;
        }
        static const char* const kHead[] = {"urn", "ferd", "CrossIndustryDocument", "invoice", "1p0"};
        // The size is tested before the token is read, so a short ID is refused without reading
        // past the end.
        for (int i = 0; i < 5; ++i)
            if (static_cast<int>(tokens.size()) <= i || tokens[static_cast<size_t>(i)] != kHead[i]) {
                BSE_TRACE("E", "ZUGFeRD", "Unsuported ID \"%s\".", id.c_str());
                return 0;
            }
        if (tokens.size() < 6) {
            BSE_TRACE("E", kComponent, "Unsuported ID \"%s\".", id.c_str());
            return 0;
        }
        // "urn:ferd:CrossIndustryDocument:invoice:1p0:comfort" has "comfort" as its sixth token
        // and gives 0x2. Tokens behind the sixth are not looked at.
        const std::string& profile = tokens[5];
        if (profile == "basic")
            return 0x1;
        if (profile == "comfort")
            return 0x2;
        if (profile == "extended")
            return 0x4;
        BSE_TRACE("E", kComponent, "Unknown profile ID \"%s\".", id.c_str());
        // The family is certain but the profile is not, so all three 1.0 bits are returned and the
        // accepted types may settle it.
        return kInvoiceZugferd1;
    }
    if (ns == kRootCii) {
        if (Utf8(pRoot->GetLocalName()) != "CrossIndustryInvoice") {
            BSE_TRACE("E", kComponent, "Root element must be rsm:CrossIndustryInvoice");
            return 0;
        }
        const U16 ram(kNsRam);
        static const char16_t kContext[] = u"ExchangedDocumentContext";
        static const char16_t kParameter[] = u"GuidelineSpecifiedDocumentContextParameter";
        static const char16_t kID[] = u"ID";
        // FindChildElement answers null for a null parent, so a gap anywhere in the chain arrives
        // at the single test of pID.
        XML::CElement* pContext = XML::FindChildElement(pRoot, ElementNamespace(pRoot), W(kContext));
        XML::CElement* pParameter = XML::FindChildElement(pContext, ram.GetData(), W(kParameter));
        XML::CElement* pID = XML::FindChildElement(pParameter, ram.GetData(), W(kID));
        if (pID == nullptr) {
            BSE_TRACE("E", kComponent,
                      "ID not found at rsm:CrossIndustryInvoice/rsm:ExchangedDocumentContext/"
                      "ram:GuidelineSpecifiedDocumentContextParameter/ram:ID.");
            return 0;
        }
        // Handed out before it is matched: GetInvoiceVersion later reads the XRechnung version
        // from this text.
        guidelineID.Assign(XML::GetNodeText(pID));
        const uint32_t nType = GetGuidelineType(guidelineID.GetData());
        if (nType == kInvoiceUnknownProfile)
            BSE_TRACE("E", kComponent, "Unknown profile ID \"%s\".", Utf8(guidelineID.GetData()).c_str());
        return nType;
    }
    BSE_TRACE("E", kComponent, "Unknown namespace \"%s\".", ns.c_str());
    return 0;
}

const unsigned short* GetInvoiceFileName(uint32_t nType) {
    if ((nType & kInvoiceZugferd1) != 0)
        return W(u"ZUGFeRD-invoice.xml");
    if ((nType & kInvoiceZugferd20) != 0)
        return W(u"zugferd-invoice.xml");
    // Must be tested before the 2.1 group, whose mask 0x7E000 contains the XRechnung bit 0x40000;
    // otherwise an XRechnung would be named factur-x.xml.
    if ((nType & kInvoiceXRechnung) != 0)
        return W(u"xrechnung.xml");
    if ((nType & (kInvoiceZugferd21 | kInvoiceFacturX)) != 0)
        return W(u"factur-x.xml");
    return nullptr;
}

const char* GetInvoiceRelationship(uint32_t nType) {
    const SProfile* p = SingleProfile(nType);
    return p != nullptr ? p->relationship : nullptr;
}

const unsigned short* GetInvoiceConformanceLevel(uint32_t nType) {
    const SProfile* p = SingleProfile(nType);
    return p != nullptr ? W(p->level) : nullptr;
}

const unsigned short* GetInvoiceNamespace(uint32_t nType) {
    switch (FamilyGroup(nType)) {
    case kInvoiceZugferd1: return W(kNsZugferd1);
    case kInvoiceZugferd20: return W(kNsZugferd2);
    // ZUGFeRD 2.1 and Factur-X share one namespace, and GetInvoicePrefix and
    // GetInvoiceSchemaDescription pair them in the same way.
    case kInvoiceZugferd21:
    case kInvoiceFacturX: return W(kNsFacturX);
    default: return nullptr;
    }
}

const unsigned short* GetInvoicePrefix(uint32_t nType) {
    if ((nType & 0xFF) != 0)
        return W(u"zf");
    return (nType & (kInvoiceZugferd21 | kInvoiceFacturX)) != 0 ? W(u"fx") : nullptr;
}

const unsigned short* GetInvoiceDescription(uint32_t nType) {
    switch (FamilyGroup(nType)) {
    case kInvoiceZugferd1: return W(u"ZUGFeRD 1.0 Rechnung");
    case kInvoiceZugferd20: return W(u"ZUGFeRD 2.0 Rechnung");
    case kInvoiceZugferd21:
        // FamilyGroup answers the 2.1 group for XRechnung too, so the bit itself has to be tested
        // here.
        return (nType & kInvoiceXRechnung) != 0 ? W(u"XRechnung Rechnung") : W(u"ZUGFeRD 2.1 Rechnung");
    case kInvoiceFacturX: return W(u"Factur-X 1.0 Invoice");
    default: return nullptr;
    }
}

// The numbers select a schema set of the environment, through the same call that CMetadata::Repair
// makes with other numbers. Null without an environment or a family.
XMP::CSchemaDescriptionPool* GetInvoiceSchemaDescription(uint32_t nType, CXMPEnvironment* pEnvironment) {
    if (pEnvironment == nullptr)
        return nullptr;
    switch (FamilyGroup(nType)) {
    case kInvoiceZugferd1: return pEnvironment->GetSchemaDescription(6);
    case kInvoiceZugferd20: return pEnvironment->GetSchemaDescription(7);
    case kInvoiceZugferd21:
    case kInvoiceFacturX: return pEnvironment->GetSchemaDescription(8);
    default: return nullptr;
    }
}

BSE::CBasicString<unsigned short> GetInvoiceVersion(uint32_t nType, const unsigned short* szGuidelineID) {
    if ((nType & kInvoiceXRechnung) != 0) {
        const std::string id = Utf8(szGuidelineID);
        const size_t pos = id.find("xrechnung_");
        int a = 0, b = 0;
        // The 10 is the length of "xrechnung_". An ID ending in "xrechnung_2.3" gives "2.3", and
        // text behind the second number is dropped.
        if (pos == std::string::npos || !ReadTwoNumbers(id.c_str() + pos + 10, a, b))
            return U16();
        // Two int values take at most 11 characters each, so with the dot and the terminator 24
        // are enough.
        char buffer[32];
        std::snprintf(buffer, sizeof buffer, "%d.%d", a, b);
        return U16(buffer);
    }
    if ((nType & kInvoiceZugferd1) != 0)
        return U16(W(u"1.0"));
    if ((nType & kInvoiceZugferd20) != 0)
        return U16(W(u"2p0"));
    if ((nType & (kInvoiceZugferd21 | kInvoiceFacturX)) != 0)
        return U16(W(u"1.0"));
    return U16();
}

bool CDocument::AddInvoice(uint32_t nAcceptedTypes, CEmbeddedFile* pFile, const char* szRelationship) {
    if (pFile == nullptr) {
        BSE::SetLastError(nullptr);
        return false;
    }
    BSE::CObjectPtr<CEmbeddedFile> pHold(pFile);
    const CCompliance* pCompliance = GetCompliance();
    // PDF/A-3 is the part that admits embedded files of any format, XML included.
    if (!pCompliance->IsPDFA() || pCompliance->GetPart() != 3) {
        BSE_TRACE("E", kComponent, "Unsupported compliance 0x%x.", static_cast<unsigned>(pCompliance->GetCode()));
        return Fail("XML invoices are only supported with PDF/A-3");
    }
    U16 guidelineID;
    uint32_t nType = DetectInvoiceType(pFile, GetXMPEnvironment(), m_pFile, guidelineID);
    if (nType == 0) {
        BSE_TRACE("E", kComponent, "The XML is not a valid invoice.");
        return Fail("The XML is not a valid invoice");
    }
    // Narrowed before normalising. For 0x10840 with "zf" accepted, 0x10040 is left and becomes
    // 0x10000; normalising first would choose the Factur-X bit 0x800, which the accepted mask then
    // removes.
    nType &= nAcceptedTypes;
    if (nType == 0) {
        BSE_TRACE("E", kComponent, "The chosen invoice type and/or profile conflicts with the information in the XML.");
        return Fail("The chosen invoice type and/or profile conflicts with the information in the XML.");
    }
    nType = NormalizeInvoiceType(nType);
    if (nType == 0) {
        BSE_TRACE("E", kComponent, "Unable to automatically determine the XML invoice type and/or profile.");
        return Fail("Unable to determine the XML invoice type and/or profile");
    }
    const unsigned short* szFileName = GetInvoiceFileName(nType);
    // The same pointer supplies DocumentFileName in the XMP below, so the attachment and the
    // metadata name one file.
    pFile->SetFileName(szFileName);
    pFile->SetMimeType("text/xml");
    pFile->SetAssociatedPage(0);
    // The caller's relationship takes precedence over the profile's own, for example Data for a
    // MINIMUM invoice.
    pFile->SetAFRelationship(szRelationship != nullptr ? szRelationship : GetInvoiceRelationship(nType));
    pFile->SetDescription(GetInvoiceDescription(nType));
    if (!AddEmbeddedFile(pFile, 0))
        return Fail("Unable to create associated file");
    CMetadata* pMetadata = GetMetadata();
    XMP::CPacket* pPacket = pMetadata != nullptr ? pMetadata->GetPacket(true) : nullptr;
    XMP::CMeta* pMeta = pPacket != nullptr ? pPacket->GetMeta() : nullptr;
    if (pMeta == nullptr || !pMeta->IsValid())
        return Fail("Unable to create XMP metadata");
    // Interned in the packet's own pool, which is also where HoldsExtensionSchema interns the
    // names it looks up.
    XML::CUri* pNamespace = pMeta->GetUriPool()->Intern(GetInvoiceNamespace(nType));
    if (pNamespace == nullptr)
        return Fail("Unable to create XMP metadata");
    pMeta->SetPrefix(pNamespace, GetInvoicePrefix(nType));
    const U16 version = GetInvoiceVersion(nType, guidelineID.GetData());
    pMeta->SetLiteral(pNamespace, W(u"DocumentType"), W(u"INVOICE"));
    pMeta->SetLiteral(pNamespace, W(u"DocumentFileName"), szFileName);
    pMeta->SetLiteral(pNamespace, W(u"Version"), version.GetData());
    pMeta->SetLiteral(pNamespace, W(u"ConformanceLevel"), GetInvoiceConformanceLevel(nType));
    // PDF/A asks for a description of each property outside the predefined schemas; it is
    // generated only when the packet has none for this namespace.
    if (!HoldsExtensionSchema(pMeta, pNamespace)) {
        if (XMP::CSchemaDescriptionPool* pSchemas = GetInvoiceSchemaDescription(nType, GetXMPEnvironment())) {
            XMP::CSchemaXMPGenerator generator;
            generator.Generate(pSchemas->GetSchemaMap(), pMeta);
        }
    }
    m_bChanged = true;
    BSE::SetLastError(nullptr);
    return true;
}

} // namespace PDF

namespace XML {

const unsigned short* GetNodeText(CNode* pNode) {
    return pNode != nullptr && pNode->IsValid() ? pNode->GetTextContent() : nullptr;
}

CElement* FindChildElement(CNode* pNode, const unsigned short* szNamespace, const unsigned short* szLocalName) {
    if (pNode == nullptr || !pNode->IsValid())
        return nullptr;
    // Looks at direct children only. The namespace text and the local name must both match; the
    // prefix used in the XML plays no part.
    for (CElement* p = pNode->GetFirstChildElement(); p != nullptr; p = p->GetNextSiblingElement()) {
        CUri* pUri = p->GetNamespaceUri();
        const unsigned short* szUri = pUri != nullptr ? pUri->GetText() : nullptr;
        if (BSE::StrCmpU16(szUri, szNamespace) == 0 && BSE::StrCmpU16(p->GetLocalName(), szLocalName) == 0)
            return p;
    }
    return nullptr;
}

} // namespace XML
