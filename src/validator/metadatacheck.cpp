// Descriptive metadata: the document information dictionary, the document's XMP packet (its
// schemas, the PDF/A identification and its agreement with the Info entries) and every other
// metadata stream (pages, images, fonts, forms, marked content), validated as XMP against the
// schemas of the target part and the extension schemas the document declares.
#include "base/messagecodes.h"
#include "pdf/document/document.h"
#include "pdf/document/xmpchecks.h"
#include "pdf/document/xmpenvironment.h"
#include "pdf/objects/streamdata.h"
#include "streams/encoding.h"
#include "validator/contentchecks.h"
#include "validator/validator.h"
#include "xmp/extensionschema.h"
#include "xmp/validate.h"

namespace PDF {

using namespace checkkinds;

namespace {

// Checks the information dictionary and XMP metadata streams and compares the two.
// OnDocumentMetadata and OnMetadata both check the stream's keys, get a parsed packet from
// ReadPacket and validate its tree against a pool of schema descriptions. For PDF/A parts other
// than 1, OnDocumentMetadata also stores the document's extension schemas in m_pCustomSchemas.
// OnMetadata uses that pool for parts 2 and 3, so the document's packet has to be handled first
// for its declared schemas to count elsewhere. The PDF/A identification and the agreement with
// Info are checked for the document's packet alone.
const CValidator::KeySpec kInfoKeys[] = {
    {"Title", kString, 0x1100, nullptr},   {"Author", kString, 0x1000, nullptr},
    {"Subject", kString, 0x1100, nullptr}, {"Keywords", kString, 0x1100, nullptr},
    {"Creator", kString, 0x1000, nullptr}, {"Producer", kString, 0x1000, nullptr},
    {"CreationDate", kString, 0x1000, nullptr}, {"ModDate", kString, 0x1100, nullptr},
    {"Trapped", kName, 0x1300, nullptr},
};
const CValidator::KeySpec kMetadataKeys[] = {{"Type", kName, 0, "Metadata"}, {"Subtype", kName, 0, "XML"}};

// char16_t and unsigned short are distinct types in C++, so u"" literals need this cast before
// they can be passed as the unsigned short strings used here.
const unsigned short* W(const char16_t* sz) { return reinterpret_cast<const unsigned short*>(sz); }

} // namespace

// The result is true on each path; findings go out as reported issues, not through the return
// value.
bool CValidator::OnInfo(const CObjectPtr& pInfo) {
    if (pInfo.IsNull() || !pInfo->IsDictionary())
        return true;
    CStaticContextDescription desc(&m_pContextDesc, "info dictionary");
    CObjectScope scope(this, pInfo.Get());
    CheckKeys(MakeKeyTable(kInfoKeys), pInfo.Get(), 0x2);
    if (m_pProfile) {
        // The organisation's lists of creators and producers that are not accepted.
        auto check = [&](const char* szKey, CStrList& list, uint32_t nCode, const char* szName) {
            CObjectPtr p = pInfo[szKey];
            // An empty list, a missing entry and a non-string entry all pass without a message.
            // The type itself is covered by CheckKeys through kInfoKeys.
            if (!list.HasEntries() || p.IsNull() || !p->IsString())
                return;
            CTextString text(p->GetStringValue());
            const unsigned short* sz = text.GetUnicode();
            if (sz != nullptr && list.Match(sz)) {
                BSE::CError* pError = NewIssue(nCode, 0x80000000);
                pError->Add(szName, sz);
                BSE::ReportError(this, pError);
            }
        };
        check("Creator", m_pProfile->m_NonCreators, MSG::kCreatorMustMeetTheOrganizationsStandard, "crea");
        check("Producer", m_pProfile->m_NonProducers, MSG::kProducerMustMeetTheOrganizationsStandard, "prod");
    }
    return true;
}

// At level a the languages of the metadata must be language identifiers.
static uint32_t LanguageTagOption(const CCompliance& compliance) {
    // Level 3 is level a, as the choice of kA in OnDocumentMetadata shows. Other levels give 0,
    // which leaves the caller's option word unchanged when ORed in.
    return compliance.IsPDFA() && compliance.GetLevel() == 3 ? XMP::kValidateLanguageTags : 0;
}

// Reads the packet of a metadata stream after the encoding rule; null when it yields no tree.
static BSE::CObjectPtr<XMP::CPacket> ReadPacket(CValidator* v, CDocument* pDocument, const CObjectPtr& pMetadata,
                                                 bool bStrict, int nMode) {
    BSE::CObjectPtr<XMP::CPacket> pPacket;
    CXMPEnvironment* pEnvironment = pDocument->GetXMPEnvironment();
    if (pEnvironment == nullptr)
        return pPacket;
    BSE::CObjectPtr<IByteStream> pData(GetDecodedStream(pMetadata.Get()));
    if (!pData || !pData->IsValid() || !pData->Reset())
        return pPacket;
    CXMPErrorContext& context = pEnvironment->GetXMPErrorContext();
    // The context belongs to the environment and outlives this call, so both fields are set anew
    // for each packet; otherwise the state of the previous packet would carry over.
    context.m_bStrict = bStrict;
    context.m_bValid = true;
    int nEncoding = BSE::DetectEncoding(pData.Get(), 1024);
    // Detection has read from the stream, so it is rewound for the parser to start at the
    // beginning of the packet.
    pData->Reset();
    // An undetected encoding is taken as UTF-8, both for the rule below and for the parser.
    if (nEncoding == 0)
        nEncoding = BSE::eEncodingUtf8;
    // Applies from version 1.5 upwards. A violation is reported but does not stop the reading: the
    // packet is still parsed in the encoding that was found.
    if (!(v->GetComplianceOfRun().GetVersion() < CVersion(1, 5)) &&
        BSE::GetEncodingKind(nEncoding) != BSE::eEncodingUtf8) {
        BSE::CError* p = v->NewIssue(MSG::kInvalidEncodingOfXMPPacketExpected_0341852F, 0x10000, "enc", BSE::GetEncodingName(nEncoding));
        p->Add("exp", "UTF-8");
        BSE::ReportError(pEnvironment->GetErrorContext(), p);
    }
    pPacket = pEnvironment->ParsePacket(pData.Get(), nEncoding, nMode, true, nullptr);
    // A packet without a metadata tree is dropped, so callers that get a packet can use GetMeta()
    // without testing it.
    if (pPacket && pPacket->GetMeta() == nullptr)
        pPacket = nullptr;
    // A PDF/A packet header carries neither of the deprecated attributes bytes and encoding.
    if (pPacket && bStrict)
        for (const char16_t* szAttribute : {u"bytes", u"encoding"})
            if (pPacket->GetHeaderAttribute(W(szAttribute)) != nullptr) {
                BSE::CError* p = new BSE::CError(MSG::kXMPPacketAttributeIsForbidden);
                p->Add("packet", "header");
                p->Add("attr", W(szAttribute));
                BSE::ReportError(pEnvironment->GetErrorContext(), p);
            }
    return pPacket;
}

bool CValidator::OnDocumentMetadata(const CObjectPtr& pMetadata) {
    if (pMetadata.IsNull())
        return true;
    CDocumentMetadataContextDescription desc(&m_pContextDesc);
    CObjectScope scope(this, pMetadata.Get());
    if (pMetadata->IsDictionary())
        CheckKeys(MakeKeyTable(kMetadataKeys), pMetadata.Get(), 0x2);
    // Outside PDF/A there is no identification to check, so the packet gets the same treatment as
    // other metadata streams.
    if (!m_Compliance.IsPDFA()) {
        if (m_Compliance.GetCode() >= 0x1400)
            OnMetadata(pMetadata);
        return true;
    }
    const int nPart = m_Compliance.GetPart();
    // The violation does not end the check: a filtered stream is still decoded by ReadPacket and
    // validated below.
    if (nPart == 1 && pMetadata->IsDictionary() && !pMetadata["Filter"].IsNull())
        Issue(MSG::kDictionaryMustNotContainTheKey, 0x10000, "key", "Filter");
    if (!pMetadata->IsStream())
        return true;
    // This may be null. ReadPacket then returns no packet, and the return after it comes before
    // the pointer is first used.
    CXMPEnvironment* pEnvironment = m_pDocument->GetXMPEnvironment();
    BSE::CObjectPtr<XMP::CPacket> pPacket = ReadPacket(this, m_pDocument, pMetadata, true, nPart == 1 ? 1 : 4);
    if (!pPacket)
        return true;
    XMP::CMeta* pMeta = pPacket->GetMeta();
    const uint32_t uOptions = 7 | (m_bConversionHints ? 8 : 0) | LanguageTagOption(m_Compliance);
    if (nPart == 1) {
        if (XMP::CSchemaDescriptionPool* pSet = pEnvironment->GetSchemaDescription(2)) {
            XMP::CValidator validator;
            validator.Validate(pMeta, pSet, uOptions, true, false);
        }
    } else if (XMP::CSchemaDescriptionPool* pSet = pEnvironment->GetSchemaDescription(3)) {
        // Extension schemas declared in the packet are parsed into a pool of the document's own,
        // built on the environment's pool, and not into the environment's pool itself. It is kept
        // in a member because OnMetadata needs it later.
        m_pCustomSchemas = new XMP::CSchemaDescriptionPool(pSet, false);
        XMP::CSchemaParser parser;
        parser.ParseMeta(pMeta, m_pCustomSchemas.Get());
        XMP::CSchemaValidator schemas;
        // The order matters: the declarations are parsed first, then checked themselves, and then
        // the packet is validated against the filled pool. Validating earlier would miss the
        // properties that the document declares.
        schemas.Validate(m_pCustomSchemas->GetSchemaMap(), m_pCustomSchemas.Get(), pEnvironment->GetErrorContext());
        XMP::CValidator validator;
        validator.Validate(pMeta, m_pCustomSchemas.Get(), uOptions, false, false);
    }
    static const struct {
        int m_nNamespace;
        const char16_t* m_szPrefix;
    } kPrefixes[] = {{XMP::CMeta::eNsDublinCore, u"dc"}, {XMP::CMeta::eNsXmpBasic, u"xmp"}, {XMP::CMeta::eNsPdf, u"pdf"}};
    for (const auto& prefix : kPrefixes) {
        XML::CUri* pNamespace = pMeta->GetStandardNamespace(prefix.m_nNamespace);
        // A prefix is set just where the namespace has none, so one already in place is kept.
        if (pNamespace != nullptr && pMeta->GetPrefix(pNamespace) == nullptr)
            pMeta->SetPrefix(pNamespace, W(prefix.m_szPrefix));
    }
    XML::CUri* pId = pMeta->GetStandardNamespace(XMP::CMeta::eNsPdfAId);
    // A missing namespace, a missing property and a property without a value all yield nullptr, so
    // the checks below see them as the same case.
    auto value = [&](const char16_t* szName) -> const unsigned short* {
        XMP::CNode* pNode = pId != nullptr ? pMeta->GetProperty(pId, W(szName)) : nullptr;
        return pNode != nullptr ? pNode->GetValue() : nullptr;
    };
    static const char16_t* const kParts[] = {u"1", u"2", u"3"};
    // Parts 1 to 3 are compared with their own digit; part 2, for instance, takes kParts[1], which
    // is "2". For another part, the check runs just when the value is missing.
    if (nPart >= 1 && nPart <= 3)
        CheckPdfaidPart(this, value(u"part"), W(kParts[nPart - 1]));
    else if (value(u"part") == nullptr)
        CheckPdfaidPart(this, nullptr, nullptr);
    static const unsigned short* const kA[] = {W(u"A"), nullptr};
    static const unsigned short* const kAB[] = {W(u"A"), W(u"B"), nullptr};
    static const unsigned short* const kAU[] = {W(u"A"), W(u"U"), nullptr};
    static const unsigned short* const kAUB[] = {W(u"A"), W(u"U"), W(u"B"), nullptr};
    const int nLevel = m_Compliance.GetLevel();
    // A packet may claim the target level or a higher one, and the lists end with nullptr. Level 1
    // accepts A or B in part 1, but A, U or B in later parts; level 2 accepts A or U from part 2
    // on; level 3 accepts A alone. Other combinations leave the pointer null.
    const unsigned short* const* pAllowed = nLevel == 3                 ? kA
                                            : nLevel == 2 && nPart >= 2 ? kAU
                                            : nLevel == 1               ? (nPart == 1 ? kAB : kAUB)
                                                                        : nullptr;
    CheckPdfaidConformance(this, value(u"conformance"), pAllowed);
    if (m_bConversionHints)
        CheckPdfaidAmd(this, value(u"amd"));
    CheckPdfaidCorr(this, value(u"corr"));
    CObjectPtr pInfo = m_pDocument->GetFile()->GetTrailer()["Info"];
    // Without an Info dictionary there is nothing to compare, and its absence raises no issue
    // here.
    if (!pInfo.IsNull() && pInfo->IsDictionary()) {
        const bool bPDFA1 = nPart == 1;
        for (const SInfoXmpPair& pair : kInfoXmpPairs)
            CheckInfoEntrySynchronized(this, pInfo.Get(), pair.m_szKey, pMeta,
                                       pMeta->GetStandardNamespace(pair.m_nNamespace), W(pair.m_szProperty),
                                       pair.m_nKind, bPDFA1, bPDFA1, m_bConversionHints);
    }
    return true;
}

bool CValidator::OnMetadata(const CObjectPtr& pMetadata) {
    if (pMetadata.IsNull())
        return true;
    CMetadataContextDescription desc(&m_pContextDesc);
    CObjectScope scope(this, pMetadata.Get());
    if (pMetadata->IsDictionary())
        CheckKeys(MakeKeyTable(kMetadataKeys), pMetadata.Get(), 0x2);
    const bool bPDFA = m_Compliance.IsPDFA();
    // Part 0 stands for a target outside PDF/A, so the comparisons with nPart below treat it like
    // part 1.
    const int nPart = bPDFA ? m_Compliance.GetPart() : 0;
    // Only the document's own metadata must be unfiltered in PDF/A-1 (OnDocumentMetadata); a
    // page's, image's or font's metadata stream may be compressed.
    const int nCode = m_Compliance.GetCode();
    // The key check above has already run for older targets and for dictionaries that are not
    // streams; just the packet itself is skipped.
    if (nCode < 0x1400 || !pMetadata->IsStream())
        return true;
    CXMPEnvironment* pEnvironment = m_pDocument->GetXMPEnvironment();
    if (pEnvironment == nullptr)
        return true;
    XMP::CSchemaDescriptionPool* pSet = nullptr;
    // The document's own pool is preferred because it includes its extension schemas. If none was
    // built, part 2 falls back to pool 3 and part 3 to pool 4.
    if (nPart == 2 || nPart == 3)
        pSet = m_pCustomSchemas ? m_pCustomSchemas.Get() : pEnvironment->GetSchemaDescription(nPart == 2 ? 3 : 4);
    else
        pSet = pEnvironment->GetSchemaDescription(nCode >= 0x1700 ? 1 : 0);
    // Reading is strict from part 2 on, so forbidden header attributes are reported there, but not
    // for part 1 or outside PDF/A.
    BSE::CObjectPtr<XMP::CPacket> pPacket =
        ReadPacket(this, m_pDocument, pMetadata, nPart >= 2, nCode < 0x1700 ? 1 : 4);
    // The pool is tested after the packet has been read, so encoding and header issues are
    // reported even when there is no schema to validate against.
    if (!pPacket || pSet == nullptr)
        return true;
    XMP::CValidator validator;
    const uint32_t uLanguage = LanguageTagOption(m_Compliance);
    // Later parts add the options 7 and set both trailing arguments; part 1 and targets outside
    // PDF/A run with just the hint and language options.
    if (nPart >= 2)
        validator.Validate(pPacket->GetMeta(), pSet, 7 | (m_bConversionHints ? 8 : 0) | uLanguage, true, true);
    else
        validator.Validate(pPacket->GetMeta(), pSet, (m_bConversionHints ? 8 : 0) | uLanguage, false, false);
    return true;
}

} // namespace PDF
