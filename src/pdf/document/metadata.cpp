/*
 * Keeps the document properties in two stores, the Info dictionary and the XMP packet, and brings
 * both into the state in which they are saved. The row table ties each Info key to its XMP
 * property; getters ask XMP first and fall back to Info where the conformance lets them, while
 * setters update both. SyncInfo joins the stores: a value in XMP wins, and one that only Info
 * holds moves into XMP. It runs when a store is created or replaced and during Repair. Changes
 * call InvalidateStream, so that GetPacketStream writes the packet afresh. UpdateIdentification
 * and UpdateForSave alter the packet and therefore belong before GetMetadataStream.
 */
#include "pdf/document/metadata.h"

#include <cstring>

#include "base/errorcontext.h"
#include "base/library.h"
#include "base/messagecodes.h"
#include "base/text.h"
#include "base/version.h"
#include "pdf/document/document.h"
#include "pdf/objects/dictionary.h"
#include "pdf/objects/error.h"
#include "pdf/objects/name.h"
#include "pdf/objects/textstring.h"
#include "pdf/objects/utilities.h"
#include "pdf/objects/values.h"
#include "streams/memorystream.h"
#include "xmp/extensionschema.h"
#include "xmp/repair.h"
#include "xmp/validate.h"
#include "xmp/xmpcompare.h"
#include "xmp/xmprdf.h"

namespace PDF {

namespace {

using U16String = BSE::CBasicString<unsigned short>;

const unsigned short* W(const char16_t* s) {
    return reinterpret_cast<const unsigned short*>(s);
}

// Counts UTF-16 units without the terminator, so a surrogate pair counts as two. The text must not
// be null.
size_t Length(const unsigned short* s) {
    size_t n = 0;
    while (s[n] != 0)
        ++n;
    return n;
}

// Neither text may be null. The loop ends at the first difference or at the end of a, and the last
// comparison then decides: "True" against "Tru" stops with 'e' against the terminator and is
// unequal.
bool Equal(const unsigned short* a, const unsigned short* b) {
    while (*a != 0 && *a == *b) {
        ++a;
        ++b;
    }
    return *a == *b;
}

constexpr int kNsDc = XMP::CMeta::eNsDublinCore;
constexpr int kNsXmp = XMP::CMeta::eNsXmpBasic;
constexpr int kNsPdf = XMP::CMeta::eNsPdf;
constexpr int kNsPdfAId = XMP::CMeta::eNsPdfAId;

// The shape a property has in XMP: a plain literal, a language alternative, a date literal or an
// ordered array. It decides how a value is read, written and copied to Info.
enum EKind { eText = 0, eAlternative = 1, eDate = 2, eSequence = 3 };

const char16_t kXDefault[] = u"x-default";
// The empty u"" literal makes the joined version text a UTF-16 literal, which requires
// PDFA_VERSION to be a string literal.
const char16_t kProgramVersion[] = u"" PDFA_VERSION;
const char16_t kDefaultProductName[] = u"Tarnwell\u2122 PDF Producer";

// Replaces by a space each character that XML text may not hold: a control character other than
// tab, line feed and return, U+FFFE, U+FFFF, and a surrogate outside a pair. Written into the
// packet, one made the whole packet unreadable.
void ReplaceNonXmlCharacters(unsigned short* p, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        const unsigned short c = p[i];
        // A high surrogate followed by a low one is a complete character, so both units are
        // stepped over; tested singly, each would be replaced.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < n && p[i + 1] >= 0xDC00 && p[i + 1] <= 0xDFFF) {
            ++i;
            continue;
        }
        // One unit is replaced by one space, so the length stays the same and the text can be
        // changed in place. A lone 0xD83D before "a" becomes " a".
        if ((c < 0x20 && c != 9 && c != 10 && c != 13) || c == 0xFFFE || c == 0xFFFF || (c >= 0xD800 && c <= 0xDFFF))
            p[i] = 0x20;
    }
}

// The value of an Info string entry as text; empty for a value that is no string.
U16String InfoText(CObject* pValue) {
    if (pValue == nullptr || !pValue->IsString())
        return U16String();
    CTextString text(pValue->GetStringValue());
    return U16String(text.GetUnicode());
}

// A PDF date from the first 39 bytes of a string's raw bytes.
bool ParseInfoDate(CObject* pValue, BSE::CDate& date) {
    if (pValue == nullptr || !pValue->IsString())
        return false;
    const CString& raw = pValue->GetStringValue();
    // Room for 39 bytes and the terminator. A full PDF date such as D:20240131120000+01'00' takes
    // 23.
    char buffer[40];
    int n = raw.GetLength();
    if (n > 39)
        n = 39;
    // An empty string has no data to copy (its pointer is null).
    if (n > 0)
        std::memcpy(buffer, raw.GetData(), static_cast<size_t>(n));
    buffer[n] = 0;
    return date.Parse(buffer, BSE::CDate::eKindPdf);
}

// Serves both steps of a text query. "Abc" needs 4 units with its terminator: a null buffer gives
// 4, a buffer of 3 gives 0 and stays untouched, a buffer of 4 is filled. A null or empty text
// gives 0 as well, so 0 alone does not tell the cases apart.
int CopyOut(const unsigned short* szValue, unsigned short* pBuffer, int nSize) {
    if (szValue == nullptr || szValue[0] == 0)
        return 0;
    const int nNeeded = static_cast<int>(Length(szValue)) + 1;
    if (pBuffer == nullptr)
        return nNeeded;
    if (nSize < nNeeded)
        return 0;
    std::memcpy(pBuffer, szValue, sizeof(unsigned short) * static_cast<size_t>(nNeeded));
    return nNeeded;
}

} // namespace

// The rows of Info entries and their XMP counterparts.
struct CMetadata::SEntry {
    // The key in the Info dictionary.
    const char* m_szKey;
    // The namespace number and the property name below it give the current place in XMP.
    int m_nNamespace;
    const char16_t* m_szProperty;
    int m_nKind;
    // Older placements read for documents without PDF/A claim and removed by the setters.
    int m_nOldNamespace[2];
    // Runs parallel to m_nOldNamespace: where the number is -1 there is no older placement and the
    // name is null.
    const char16_t* m_szOldProperty[2];
    // Given to the namespace when a text is set and the packet has no prefix for it yet.
    const char16_t* m_szPrefix;
};

namespace {

// These values index the rows of Entries(), so both have to be kept in the same order.
enum EEntry {
    eTitle,
    eAuthor,
    eSubject,
    eCreator,
    eCreationDate,
    eKeywords,
    eModDate,
    eProducer,
    eEntryCount
};

} // namespace

static const CMetadata::SEntry* Entries();

// Both date rows need an older placement in their first slot, because GetDate and SetDate read
// that slot without testing for -1. Rows whose current place is the pdf namespace have no older
// one.
const CMetadata::SEntry* Entries() {
    static const CMetadata::SEntry kEntries[eEntryCount] = {
        {"Title", kNsDc, u"title", eAlternative, {kNsXmp, kNsPdf}, {u"Title", u"Title"}, u"dc"},
        {"Author", kNsDc, u"creator", eSequence, {kNsXmp, kNsPdf}, {u"Author", u"Author"}, u"dc"},
        {"Subject",
         kNsDc,
         u"description",
         eAlternative,
         {kNsXmp, kNsPdf},
         {u"Description", u"Subject"},
         u"dc"},
        {"Creator", kNsXmp, u"CreatorTool", eText, {kNsPdf, -1}, {u"Creator", nullptr}, u"xmp"},
        {"CreationDate", kNsXmp, u"CreateDate", eDate, {kNsPdf, -1}, {u"CreationDate", nullptr}, u"xmp"},
        {"Keywords", kNsPdf, u"Keywords", eText, {-1, -1}, {nullptr, nullptr}, u"pdf"},
        {"ModDate", kNsXmp, u"ModifyDate", eDate, {kNsPdf, -1}, {u"ModDate", nullptr}, u"xmp"},
        {"Producer", kNsPdf, u"Producer", eText, {-1, -1}, {nullptr, nullptr}, u"pdf"},
    };
    return kEntries;
}

// Construction -----------------------------------------------------------------------------------

CMetadata::CMetadata(CDocument* pDocument, PDF::CObject* pInfo, XMP::CPacket* pPacket)
    : m_pDocument(pDocument), m_pInfo(pInfo), m_pPacket(pPacket) {}

// The packet is parsed at once. A failure is kept in the flags for Repair and does not fail the
// construction.
CMetadata::CMetadata(CDocument* pDocument, PDF::CObject* pInfo, BSE::IBasicStream<unsigned char>* pStream)
    : m_pDocument(pDocument), m_pInfo(pInfo), m_pStream(pStream) {
    ReadPacket();
}

CMetadata::CMetadata(CDocument* pDocument, PDF::CObject* pInfo, const CObjectPtr& pMetadataObject)
    : m_pDocument(pDocument), m_pInfo(pInfo), m_pMetadataObject(pMetadataObject) {
    // Only an indirect stream object is kept for rewriting. For anything else the member is
    // cleared, and GetMetadataStream creates a new object when one is needed.
    if (!m_pMetadataObject.IsNull() && m_pMetadataObject->IsStream() && m_pMetadataObject->IsIndirect())
        m_pStream = m_pMetadataObject->OnGetDecodedStream();
    else
        m_pMetadataObject = nullptr;
    ReadPacket();
}

// Drops the cached bytes and marks the metadata as changed. Without the mark GetPacketStream would
// decode the old metadata object again and the change would not reach the saved file.
void CMetadata::InvalidateStream() {
    m_pStream = nullptr;
    m_bDirty = true;
}

void CMetadata::ReadPacket() {
    if (m_pStream.IsNull())
        return;
    if (!m_pStream->IsValid()) {
        BSE::ReportError(m_pDocument->GetFile(), new CError(MSG::kXMPDataIsInvalidAndCannot));
        m_bRepaired = true;
        InvalidateStream();
        return;
    }
    // An empty stream counts as having no packet: nothing is reported and no repair is noted, but
    // the old object is marked as outdated.
    if (m_pStream->GetLength() == 0 || !m_pStream->Reset()) {
        InvalidateStream();
        return;
    }
    BSE::CObjectPtr<XMP::CPacket> pPacket =
        m_pDocument->GetXMPEnvironment()->ParsePacket(m_pStream, 0, 1, false, nullptr);
    if (pPacket && pPacket->IsValid()) {
        m_pPacket = pPacket;
    } else {
        // The failure is remembered here and reported by Repair. The stream is not invalidated, so
        // GetPacketStream still returns the bytes as they came until something changes.
        m_bRepaired = true;
        m_bUnreadable = true;
    }
}

bool CMetadata::ClaimsPDFA() {
    return m_pDocument->GetCompliance()->IsPDFA();
}

// PDF 2.0 deprecates the Info entries other than the two dates, which is why text entries are
// removed from Info at this version.
bool CMetadata::IsVersion2() {
    return m_pDocument->GetCompliance()->GetVersion().m_nMajor >= 2;
}

// Info is read unless the document claims PDF/A-2 or PDF/A-3.
bool CMetadata::ReadsInfo() {
    const CCompliance* pCompliance = m_pDocument->GetCompliance();
    // False without an Info dictionary, so callers may index m_pInfo once this has answered true.
    return !m_pInfo.IsNull() && (!pCompliance->IsPDFA() || pCompliance->GetPart() == 1);
}

// The text as an Info string; a PDF/A document's string is cut at a whole character to the most
// bytes the conformance allows.
CTextString CMetadata::InfoString(const unsigned short* szText) {
    CTextString value;
    value.SetUnicode(szText);
    const CCompliance* pCompliance = m_pDocument->GetCompliance();
    if (!pCompliance->IsPDFA())
        return value;
    // Counted in bytes of the encoded string, not in characters: 65535 for part 1 and 32767 for
    // the later parts.
    const size_t nLimit = pCompliance->GetPart() == 1 ? 65535 : 32767;
    if (static_cast<size_t>(value.GetLength()) > nLimit)
        value = ReencodeTextString(value, nLimit);
    return value;
}

void CMetadata::RegisterPrefix(int nNamespace, const char16_t* szPrefix) {
    XMP::CMeta* pMeta = GetMeta();
    if (pMeta == nullptr)
        return;
    XML::CUri* pNamespace = pMeta->GetStandardNamespace(nNamespace);
    // A prefix that the packet already uses for the namespace is left alone.
    if (pMeta->GetPrefix(pNamespace) == nullptr)
        pMeta->SetPrefix(pNamespace, W(szPrefix));
}

// Stores -----------------------------------------------------------------------------------------

CObjectPtr CMetadata::GetInfo(bool bCreate) {
    // A new dictionary needs a file to create the object in; without one the result stays null,
    // and callers test for that.
    if (m_pInfo.IsNull() && bCreate && m_pDocument->GetFile() != nullptr) {
        m_pInfo = m_pDocument->GetFile()->CreateIndirectObject(0, 0, 3);
        if (!m_pInfo.IsNull()) {
            m_pInfo->SetValueObject(CObjectPtr(new CDictionaryObject()));
            // Fills the new dictionary from the packet. m_pInfo is set by then, which matters
            // because SetTrapped, called within the synchronisation, asks GetInfo again.
            SyncInfo();
        }
    }
    return m_pInfo;
}

// Creating a packet takes over the Info values at once, so a setter that calls this changes one
// property of a filled packet. The returned pointer stays owned by m_pPacket.
XMP::CPacket* CMetadata::GetPacket(bool bCreate) {
    if (!m_pPacket && bCreate) {
        m_pPacket = m_pDocument->GetXMPEnvironment()->CreatePacket();
        InvalidateStream();
        SyncInfo();
    }
    return m_pPacket.Get();
}

// A null packet drops the present one, and the synchronisation then has nothing to do.
bool CMetadata::SetPacket(XMP::CPacket* pPacket) {
    m_pPacket = pPacket;
    InvalidateStream();
    SyncInfo();
    return true;
}

// An unusable stream or packet leaves the present packet in place; only a valid one replaces it.
bool CMetadata::LoadPacket(BSE::IBasicStream<unsigned char>* pStream) {
    if (pStream == nullptr || !pStream->IsValid() || pStream->GetLength() == 0 || !pStream->Reset())
        return false;
    BSE::CObjectPtr<XMP::CPacket> pPacket =
        m_pDocument->GetXMPEnvironment()->ParsePacket(pStream, 0, 1, false, nullptr);
    const bool bValid = pPacket && pPacket->IsValid();
    // Set before SetPacket, because the synchronisation in there may itself remove an invalid date
    // and note a repair, which must not be overwritten.
    m_bRepaired = !bValid;
    if (bValid)
        SetPacket(pPacket);
    return bValid;
}

// Synchronisation --------------------------------------------------------------------------------

void CMetadata::WriteInfoFromNode(const SEntry& entry, XMP::CNode* pNode) {
    // Rewrites one Info entry from its XMP property. A property of the wrong shape leaves the text
    // empty, and the entry is deleted at the end.
    if (m_pInfo.IsNull())
        return;
    // At version 2 the text entries leave Info, while dates go on to be written.
    if (entry.m_nKind != eDate && IsVersion2()) {
        m_pInfo->DeleteEntry(entry.m_szKey);
        return;
    }
    U16String text;
    XMP::CLiteral* pSource = nullptr; // the literal the text is read from
    switch (entry.m_nKind) {
    case eText:
        if (pNode->IsLiteral()) {
            pSource = pNode->AsLiteral();
            text = pNode->GetValue();
        }
        break;
    case eAlternative:
        if (pNode->GetKind() == XMP::eKindAlt) {
            XMP::CArray* pAlt = pNode->AsArray();
            // Info takes the x-default text, so a missing one is made from the first item before
            // reading.
            if (pAlt->GetCount() > 0 && pAlt->FindLanguage(W(kXDefault)) == nullptr) {
                XMP::CNode* pFirst = pAlt->GetAt(0);
                BSE::CObjectPtr<XMP::CLiteral> pDefault =
                    pNode->CreateLiteral(pFirst != nullptr ? pFirst->GetValue() : nullptr, W(kXDefault));
                // A first item without a language is replaced by the x-default item with the same
                // text; one with a language keeps its place among the others.
                if (pFirst != nullptr && pFirst->IsLiteral() && !pFirst->AsLiteral()->HasLanguage()) {
                    pAlt->SetAt(0, pDefault);
                } else {
                    // Appended, then the older items are moved behind it.
                    pAlt->Append(pDefault);
                    // From en, de and the appended x-default, two turns give de, x-default, en and
                    // then x-default, en, de. The default comes first and the others keep their
                    // order.
                    for (int i = pAlt->GetCount() - 1; i > 0; --i) {
                        BSE::CObjectPtr<XMP::CNode> pItem = pAlt->RemoveAt(0);
                        pAlt->Append(pItem);
                    }
                }
            }
            // Looked up after the insertion, so that a cut to the string limit changes the very
            // item that Info is read from.
            pSource = pAlt->FindLanguage(W(kXDefault));
            text = pAlt->GetLanguageValue(W(kXDefault));
        }
        break;
    case eDate: {
        BSE::CDate date;
        if (pNode->GetDateValue(date)) {
            m_pInfo->AddEntry(entry.m_szKey, CreateDateObject(date));
            return;
        }
        // An invalid date is removed from XMP, and since text stays empty its Info entry goes as
        // well. The error is reported first because it refers to the node that RemoveProperty
        // takes out.
        m_bRepaired = true;
        auto* pError = new CError(MSG::kValueRemoved_0A09C8C1);
        pError->Add("cause", "because it is invalid");
        BSE::ReportError(pNode, pError);
        if (XMP::CMeta* pMeta = GetMeta())
            pMeta->RemoveProperty(pMeta->GetStandardNamespace(entry.m_nNamespace), W(entry.m_szProperty));
        break;
    }
    case eSequence:
        // Info receives the first item of the sequence only. For PDF/A documents Repair joins
        // several authors into one item, so that none is missing from Info.
        if (pNode->IsArray() && pNode->AsArray()->GetCount() > 0 && pNode->AsArray()->GetAt(0) != nullptr) {
            XMP::CNode* pFirst = pNode->AsArray()->GetAt(0);
            if (pFirst->IsLiteral())
                pSource = pFirst->AsLiteral();
            text = pFirst->GetValue();
        }
        break;
    default:
        break;
    }
    if (!text.IsEmpty()) {
        CTextString value = InfoString(text.GetData());
        // A value cut to the string limit is cut in XMP as well, so that both stay equal.
        if (pSource != nullptr && value != text.GetData())
            pSource->SetValue(value.GetUnicode());
        m_pInfo->AddEntry(entry.m_szKey, CObjectPtr(new CStringObject(value)));
    } else
        m_pInfo->DeleteEntry(entry.m_szKey);
}

// Settles one row. An existing XMP property overrides whatever Info holds; otherwise the Info
// value becomes the XMP property, and Info is then written back from it.
void CMetadata::SyncInfoEntry(const SEntry& entry) {
    XMP::CMeta* pMeta = GetMeta();
    if (pMeta == nullptr || m_pInfo.IsNull())
        return;
    XML::CUri* pNamespace = pMeta->GetStandardNamespace(entry.m_nNamespace);
    CObjectPtr pValue = m_pInfo[entry.m_szKey];
    XMP::CNode* pNode = pMeta->GetProperty(pNamespace, W(entry.m_szProperty));
    if (pNode != nullptr) {
        if (!pValue.IsNull())
            m_pInfo->DeleteEntry(entry.m_szKey);
        WriteInfoFromNode(entry, pNode);
        return;
    }
    if (pValue.IsNull())
        return;
    // An entry that only Info holds moves into XMP at every conformance level: dropping it at
    // the levels u and a would lose the value.
    BSE::CObjectPtr<XMP::CNode> pNew;
    if (entry.m_nKind == eDate) {
        BSE::CDate date;
        // A date that does not parse leaves pNew empty, so the entry is deleted below and nothing
        // enters XMP.
        if (ParseInfoDate(pValue, date))
            pNew = pMeta->CreateDateLiteral(date).Get();
    } else {
        U16String text = InfoText(pValue);
        if (!text.IsEmpty()) {
            // Done before any literal is made from the text, so that the packet stays readable
            // once it is written.
            ReplaceNonXmlCharacters(text.GetData(), text.GetLength());
            // Builds the shape that the row asks for; dates were handled above, so the last branch
            // is the sequence.
            if (entry.m_nKind == eText) {
                pNew = pMeta->CreateLiteral(text.GetData()).Get();
            } else if (entry.m_nKind == eAlternative) {
                BSE::CObjectPtr<XMP::CAlt> pAlt = pMeta->CreateAlt();
                BSE::CObjectPtr<XMP::CLiteral> pItem = pMeta->CreateLiteral(text.GetData(), W(kXDefault));
                pAlt->Append(pItem);
                pNew = pAlt.Get();
            } else {
                BSE::CObjectPtr<XMP::CSeq> pSeq = pMeta->CreateSeq();
                BSE::CObjectPtr<XMP::CLiteral> pItem = pMeta->CreateLiteral(text.GetData());
                pSeq->Append(pItem);
                pNew = pSeq.Get();
            }
        }
    }
    m_pInfo->DeleteEntry(entry.m_szKey);
    if (pNew) {
        pMeta->SetProperty(pNamespace, W(entry.m_szProperty), pNew);
        // Writes the entry back through the same path as for an existing property, so the version
        // rule and the string limit apply to moved values too.
        WriteInfoFromNode(entry, pNew);
    }
}

bool CMetadata::SyncInfo() {
    // Both stores are needed. With one missing there is nothing to bring together, and that counts
    // as success.
    if (m_pInfo.IsNull() || !m_pPacket || GetMeta() == nullptr)
        return true;
    InvalidateStream();
    const SEntry* pEntries = Entries();
    for (int i = 0; i < eEntryCount; ++i)
        SyncInfoEntry(pEntries[i]);
    bool bTrapped = false;
    // The value is read before SetTrapped runs, because for PDF/A that call removes the XMP
    // property and keeps the value in Info.
    if (GetTrapped(bTrapped))
        SetTrapped(&bTrapped, 0);
    XMP::CMeta* pMeta = GetMeta();
    XML::CUri* pPdf = pMeta->GetStandardNamespace(kNsPdf);
    XML::CUri* pDc = pMeta->GetStandardNamespace(kNsDc);
    // The single keywords in dc:subject are derived from pdf:Keywords only when there are none
    // yet; an existing list is not touched.
    XMP::CNode* pKeywords = pMeta->GetProperty(pPdf, W(u"Keywords"));
    if (pKeywords != nullptr && pKeywords->GetValue() != nullptr &&
        pMeta->GetProperty(pDc, W(u"subject")) == nullptr) {
        BSE::CObjectPtr<XMP::CBag> pBag = pMeta->CreateBag();
        SplitKeywords(pKeywords->GetValue(), pBag);
        pMeta->SetProperty(pDc, W(u"subject"), pBag);
    }
    RegisterPrefix(kNsXmp, u"xmp");
    RegisterPrefix(kNsPdf, u"pdf");
    RegisterPrefix(kNsDc, u"dc");
    return true;
}

// Keywords end at a tab, line break, comma, semicolon or double space, while a single space stays
// inside a keyword and quotes protect separators. The text a b, "c, d"; e  f gives four items: a
// b; then c, d; then e; then f.
void CMetadata::SplitKeywords(const unsigned short* szText, XMP::CBag* pBag) {
    if (szText == nullptr || pBag == nullptr)
        return;
    const unsigned short* p = szText;
    while (*p != 0) {
        while (*p == ' ')
            ++p;
        U16String keyword;
        if (*p == '"') {
            ++p;
            // A missing closing quote lets the keyword run to the end of the text.
            while (*p != 0 && *p != '"')
                keyword.Append(*p++);
            if (*p == '"')
                ++p;
        } else {
            while (*p != 0) {
                const unsigned short c = *p;
                if (c == 9 || c == 10 || c == 13 || c == ',' || c == ';') {
                    ++p;
                    break;
                }
                if (c == ' ') {
                    if (p[1] == ' ') {
                        p += 2;
                        break;
                    }
                    // A single space before a separator or the end is dropped, so "a ,b" gives "a"
                    // and "b" without a trailing blank. Reading p[1] is within the text, since *p
                    // is not the terminator.
                    if (p[1] == 0 || p[1] == 9 || p[1] == 10 || p[1] == 13 || p[1] == ',' || p[1] == ';') {
                        ++p;
                        continue;
                    }
                }
                keyword.Append(c);
                ++p;
            }
        }
        // Adjacent separators yield empty keywords, which are left out: "a;;b" gives two items.
        if (!keyword.IsEmpty()) {
            BSE::CObjectPtr<XMP::CLiteral> pItem = pBag->CreateLiteral(keyword.GetData());
            pBag->Append(pItem);
        }
    }
}

// Getters ----------------------------------------------------------------------------------------

int CMetadata::GetText(int nEntry, unsigned short* pBuffer, int nSize) {
    // The entry number is used as an index without a check, so it must be one of the EEntry rows.
    const SEntry& entry = Entries()[nEntry];
    XMP::CMeta* pMeta = GetMeta();
    if (pMeta != nullptr) {
        XMP::CNode* pNode =
            pMeta->GetProperty(pMeta->GetStandardNamespace(entry.m_nNamespace), W(entry.m_szProperty));
        // The older placements are tried in order, the first one found is used, and a PDF/A
        // document is read at the current place alone.
        for (int i = 0; pNode == nullptr && i < 2 && !ClaimsPDFA(); ++i)
            if (entry.m_nOldNamespace[i] >= 0)
                pNode = pMeta->GetProperty(pMeta->GetStandardNamespace(entry.m_nOldNamespace[i]),
                                           W(entry.m_szOldProperty[i]));
        if (pNode != nullptr) {
            const unsigned short* szValue = nullptr;
            // Each row's own shape is tried first; a plain literal is then accepted for any row,
            // so a title stored without language alternatives is still read.
            if (entry.m_nKind == eAlternative && pNode->GetKind() == XMP::eKindAlt) {
                szValue = pNode->AsArray()->GetLanguageValue(W(kXDefault));
            } else if (entry.m_nKind == eSequence && pNode->IsArray()) {
                XMP::CNode* pFirst = pNode->AsArray()->GetAt(0);
                szValue = pFirst != nullptr && pFirst->IsLiteral() ? pFirst->GetValue() : nullptr;
            } else if (pNode->IsLiteral()) {
                szValue = pNode->GetValue();
            }
            // A property that exists decides the result. If it holds no usable text the answer is
            // 0, and Info is not consulted.
            return CopyOut(szValue, pBuffer, nSize);
        }
    }
    if (!ReadsInfo())
        return 0;
    CObjectPtr pValue = m_pInfo[entry.m_szKey];
    if (pValue.IsNull() || !pValue->IsString())
        return 0;
    U16String text = InfoText(pValue);
    return CopyOut(text.GetData(), pBuffer, nSize);
}

// XMP and Info write dates differently, hence the two parse kinds. As with texts, an existing XMP
// property decides: if it does not parse, the answer is false without a look at Info.
bool CMetadata::GetDate(int nEntry, BSE::CDate& date) {
    const SEntry& entry = Entries()[nEntry];
    XMP::CMeta* pMeta = GetMeta();
    if (pMeta != nullptr) {
        XMP::CNode* pNode =
            pMeta->GetProperty(pMeta->GetStandardNamespace(entry.m_nNamespace), W(entry.m_szProperty));
        if (pNode == nullptr && !ClaimsPDFA())
            pNode = pMeta->GetProperty(pMeta->GetStandardNamespace(entry.m_nOldNamespace[0]),
                                       W(entry.m_szOldProperty[0]));
        if (pNode != nullptr)
            return pNode->GetValue() != nullptr && date.Parse(pNode->GetValue(), BSE::CDate::eKindXmp);
    }
    if (!ReadsInfo())
        return false;
    CObjectPtr pValue = m_pInfo[entry.m_szKey];
    if (pValue.IsNull() || !pValue->IsString())
        return false;
    U16String text = InfoText(pValue);
    return !text.IsEmpty() && date.Parse(text.GetData(), BSE::CDate::eKindPdf);
}

// The text getters choose a row for GetText. Call with a null buffer to learn the size in units,
// terminator included, then again with a buffer of that size.
int CMetadata::GetTitle(unsigned short* p, int n) {
    return GetText(eTitle, p, n);
}
int CMetadata::GetAuthor(unsigned short* p, int n) {
    return GetText(eAuthor, p, n);
}
int CMetadata::GetSubject(unsigned short* p, int n) {
    return GetText(eSubject, p, n);
}
int CMetadata::GetCreator(unsigned short* p, int n) {
    return GetText(eCreator, p, n);
}
int CMetadata::GetProducer(unsigned short* p, int n) {
    return GetText(eProducer, p, n);
}
int CMetadata::GetKeywords(unsigned short* p, int n) {
    return GetText(eKeywords, p, n);
}
bool CMetadata::GetCreationDate(BSE::CDate& date) {
    return GetDate(eCreationDate, date);
}
bool CMetadata::GetModDate(BSE::CDate& date) {
    return GetDate(eModDate, date);
}

// Reads the dictionary directly, whatever XMP holds and whatever conformance the document claims.
// Only string values are returned, so an entry that holds a name gives 0.
int CMetadata::GetInfoEntry(const unsigned short* szKey, unsigned short* pBuffer, int nSize) {
    if (szKey == nullptr || m_pInfo.IsNull())
        return 0;
    CTextString key(szKey);
    CObjectPtr pValue = m_pInfo[BSE::CBasicString<char>(key.GetMultiByte()).GetData()];
    if (pValue.IsNull() || !pValue->IsString())
        return 0;
    U16String text = InfoText(pValue);
    return CopyOut(text.GetData(), pBuffer, nSize);
}

bool CMetadata::GetTrapped(bool& bValue) {
    if (XMP::CMeta* pMeta = GetMeta()) {
        XMP::CNode* pNode = pMeta->GetProperty(pMeta->GetStandardNamespace(kNsPdf), W(u"Trapped"));
        const unsigned short* szValue = pNode != nullptr ? pNode->GetValue() : nullptr;
        // Only the exact words count. Any other value, "Unknown" for instance, falls through to
        // the Info entry.
        if (szValue != nullptr && Equal(szValue, W(u"True"))) {
            bValue = true;
            return true;
        }
        if (szValue != nullptr && Equal(szValue, W(u"False"))) {
            bValue = false;
            return true;
        }
    }
    if (!ReadsInfo())
        return false;
    CObjectPtr pValue = m_pInfo["Trapped"];
    // In Info the value is a name object, not a string. When neither word is found the out value
    // stays unchanged and the result is false.
    if (IsName(pValue, "True") || IsName(pValue, "False")) {
        bValue = IsName(pValue, "True");
        return true;
    }
    return false;
}

// Setters ----------------------------------------------------------------------------------------

void CMetadata::SetText(int nEntry, const unsigned short* szText, int nFlags) {
    const SEntry& entry = Entries()[nEntry];
    // A text beyond the string limit is set as cut, in XMP and Info alike; characters XML text
    // may not hold are set as spaces.
    CTextString fitted;
    // An empty text is a value to set and skips the fitting; a null text means removal.
    if (szText != nullptr && szText[0] != 0) {
        U16String text(szText);
        ReplaceNonXmlCharacters(text.GetData(), text.GetLength());
        fitted = InfoString(text.GetData());
        // szText now points into fitted, which is why that object is declared outside this block.
        szText = fitted.GetUnicode();
    }
    InvalidateStream();
    // Bit 1 of the flags asks for a packet. One is also created for PDF/A, for compliance code 0
    // and for version 2; in the other cases an existing packet is still updated.
    const bool bCreate =
        (nFlags & 1) != 0 || ClaimsPDFA() || m_pDocument->GetComplianceCode() == 0 || IsVersion2();
    // GetPacket comes first because it may create the packet and move the Info values into it; the
    // new text then replaces the one taken over.
    if (XMP::CMeta* pMeta = GetPacket(bCreate) != nullptr ? GetMeta() : nullptr) {
        XML::CUri* pNamespace = pMeta->GetStandardNamespace(entry.m_nNamespace);
        if (szText != nullptr) {
            switch (entry.m_nKind) {
            case eAlternative:
                pMeta->SetLangAlt(pNamespace, W(entry.m_szProperty), szText);
                break;
            case eSequence:
                pMeta->SetSeq(pNamespace, W(entry.m_szProperty), szText);
                break;
            default:
                pMeta->SetLiteral(pNamespace, W(entry.m_szProperty), szText);
                break;
            }
            RegisterPrefix(entry.m_nNamespace, entry.m_szPrefix);
        } else {
            pMeta->RemoveProperty(pNamespace, W(entry.m_szProperty));
        }
        // Left in place, an older placement would be found by GetText after the current property
        // has been removed.
        for (int i = 0; i < 2; ++i)
            if (entry.m_nOldNamespace[i] >= 0)
                pMeta->RemoveProperty(pMeta->GetStandardNamespace(entry.m_nOldNamespace[i]),
                                      W(entry.m_szOldProperty[i]));
        // dc:subject holds the same keywords one by one, so it is rebuilt or removed together with
        // the keyword text.
        if (nEntry == eKeywords) {
            XML::CUri* pDc = pMeta->GetStandardNamespace(kNsDc);
            if (szText != nullptr) {
                BSE::CObjectPtr<XMP::CBag> pBag = pMeta->CreateBag();
                SplitKeywords(szText, pBag);
                pMeta->SetProperty(pDc, W(u"subject"), pBag);
                RegisterPrefix(kNsDc, u"dc");
            } else {
                pMeta->RemoveProperty(pDc, W(u"subject"));
            }
        }
    }
    if (szText != nullptr) {
        // Bit 2 asks for the Info entry. Info is also created when there is no packet, since the
        // value would otherwise have no place to be kept.
        CObjectPtr pInfo = (nFlags & 2) != 0 ? GetInfo(true) : GetInfo(!m_pPacket);
        if (pInfo.IsNull())
            return;
        // At version 2 a text stays out of Info unless bit 2 asks for it, and Author is left out
        // even then.
        const bool bDelete = IsVersion2() && ((nFlags & 2) == 0 || nEntry == eAuthor);
        if (bDelete)
            pInfo->DeleteEntry(entry.m_szKey);
        else
            pInfo->AddEntry(entry.m_szKey, CObjectPtr(new CStringObject(InfoString(szText))));
    } else if (!m_pInfo.IsNull()) {
        m_pInfo->DeleteEntry(entry.m_szKey);
    }
}

// Takes the same flags as SetText. No version test guards the Info part, because both dates remain
// valid Info entries in PDF 2.0.
void CMetadata::SetDate(int nEntry, const BSE::CDate* pDate, int nFlags) {
    const SEntry& entry = Entries()[nEntry];
    InvalidateStream();
    const bool bCreate =
        (nFlags & 1) != 0 || ClaimsPDFA() || m_pDocument->GetComplianceCode() == 0 || IsVersion2();
    if (XMP::CMeta* pMeta = GetPacket(bCreate) != nullptr ? GetMeta() : nullptr) {
        XML::CUri* pNamespace = pMeta->GetStandardNamespace(entry.m_nNamespace);
        if (pDate != nullptr) {
            BSE::CObjectPtr<XMP::CLiteral> pLiteral = pMeta->CreateDateLiteral(*pDate);
            pMeta->SetProperty(pNamespace, W(entry.m_szProperty), pLiteral);
            RegisterPrefix(kNsXmp, u"xmp");
        } else {
            pMeta->RemoveProperty(pNamespace, W(entry.m_szProperty));
        }
        pMeta->RemoveProperty(pMeta->GetStandardNamespace(entry.m_nOldNamespace[0]),
                              W(entry.m_szOldProperty[0]));
    }
    if (pDate != nullptr) {
        CObjectPtr pInfo = GetInfo((nFlags & 2) != 0 || !m_pPacket);
        if (!pInfo.IsNull())
            pInfo->AddEntry(entry.m_szKey, CreateDateObject(*pDate));
    } else if (!m_pInfo.IsNull()) {
        m_pInfo->DeleteEntry(entry.m_szKey);
    }
}

// The setters choose a row and pass the flags on; a null value removes the property from XMP and
// the entry from Info.
void CMetadata::SetTitle(const unsigned short* s, int f) {
    SetText(eTitle, s, f);
}
void CMetadata::SetAuthor(const unsigned short* s, int f) {
    SetText(eAuthor, s, f);
}
void CMetadata::SetSubject(const unsigned short* s, int f) {
    SetText(eSubject, s, f);
}
void CMetadata::SetCreator(const unsigned short* s, int f) {
    SetText(eCreator, s, f);
}
void CMetadata::SetProducer(const unsigned short* s, int f) {
    SetText(eProducer, s, f);
}
void CMetadata::SetKeywords(const unsigned short* s, int f) {
    SetText(eKeywords, s, f);
}
void CMetadata::SetCreationDate(const BSE::CDate* p, int f) {
    SetDate(eCreationDate, p, f);
}
void CMetadata::SetModDate(const BSE::CDate* p, int f) {
    SetDate(eModDate, p, f);
}

void CMetadata::SetTrapped(const bool* pValue, int nFlags) {
    InvalidateStream();
    // A PDF/A claim is no reason to create a packet here, unlike in SetText, because the property
    // is not kept in the XMP of such documents.
    const bool bCreate = (nFlags & 1) != 0 || m_pDocument->GetComplianceCode() == 0 || IsVersion2();
    if (XMP::CMeta* pMeta = GetPacket(bCreate) != nullptr ? GetMeta() : nullptr) {
        XML::CUri* pPdf = pMeta->GetStandardNamespace(kNsPdf);
        // For PDF/A the property is removed even when a value is set; Info below then carries it.
        if (pValue == nullptr || ClaimsPDFA())
            pMeta->RemoveProperty(pPdf, W(u"Trapped"));
        else
            pMeta->SetLiteral(pPdf, W(u"Trapped"), W(*pValue ? u"True" : u"False"));
        if (pValue != nullptr)
            RegisterPrefix(kNsPdf, u"pdf");
    }
    if (pValue != nullptr) {
        CObjectPtr pInfo;
        if ((nFlags & 2) != 0) {
            pInfo = GetInfo(true);
        } else {
            // Info is created when XMP cannot hold the value: for a PDF/A document or when there
            // is no packet.
            pInfo = GetInfo(ClaimsPDFA() || !m_pPacket);
            // Without bit 2, version 2 keeps the value in XMP alone.
            if (!pInfo.IsNull() && IsVersion2()) {
                pInfo->DeleteEntry("Trapped");
                return;
            }
        }
        if (!pInfo.IsNull())
            pInfo->AddEntry("Trapped", CObjectPtr(new CNameObject(*pValue ? "True" : "False")));
    } else if (!m_pInfo.IsNull()) {
        m_pInfo->DeleteEntry("Trapped");
    }
}

// Sets an entry by its Info key. The standard keys go through their setters with bit 2, so XMP
// follows; any other key is written to Info alone. False means a null key, a date that does not
// parse or a Trapped word other than the three known ones.
bool CMetadata::SetInfoEntry(const unsigned short* szKey, const unsigned short* szValue) {
    if (szKey == nullptr)
        return false;
    static const int kTextEntries[] = {eTitle, eAuthor, eSubject, eCreator, eProducer, eKeywords};
    const SEntry* pEntries = Entries();
    CTextString keyText(szKey);
    const BSE::CBasicString<char> key(keyText.GetMultiByte());
    InvalidateStream();
    for (int n : kTextEntries)
        if (std::strcmp(key.GetData(), pEntries[n].m_szKey) == 0) {
            SetText(n, szValue, 2);
            return true;
        }
    if (std::strcmp(key.GetData(), "CreationDate") == 0 || std::strcmp(key.GetData(), "ModDate") == 0) {
        // Only the two date keys get here, so the first letter tells them apart.
        const int n = key.GetData()[0] == 'C' ? eCreationDate : eModDate;
        if (szValue == nullptr) {
            SetDate(n, nullptr, 0);
            return true;
        }
        BSE::CDate date;
        if (!date.Parse(szValue, BSE::CDate::eKindPdf))
            return false;
        SetDate(n, &date, 2);
        return true;
    }
    if (std::strcmp(key.GetData(), "Trapped") == 0) {
        // Unknown is the meaning of a missing Trapped entry in PDF, so the word removes the entry
        // as null does.
        if (szValue == nullptr || Equal(szValue, W(u"Unknown"))) {
            SetTrapped(nullptr, 0);
            return true;
        }
        const bool bTrue = Equal(szValue, W(u"True"));
        if (!bTrue && !Equal(szValue, W(u"False")))
            return false;
        SetTrapped(&bTrue, 2);
        return true;
    }
    // For a free key a null value writes an empty string and does not remove the entry.
    CObjectPtr pInfo = GetInfo(true);
    if (!pInfo.IsNull())
        pInfo->AddEntry(key.GetData(),
                        szValue != nullptr ? CObjectPtr(new CStringObject(InfoString(szValue)))
                                           : CObjectPtr(new CStringObject()));
    return true;
}

// History, identification, save ------------------------------------------------------------------

void CMetadata::AddHistoryEvent(const unsigned short* szAction, const unsigned short* szParameters) {
    // The event is only queued here; UpdateForSave writes it into the packet with the date and
    // producer of the save.
    InvalidateStream();
    m_historyEvents.Add(new CXMPHistoryEvent(szAction, szParameters));
}

void CMetadata::AddLateHistoryEvent(const unsigned short* szAction, const unsigned short* szParameters) {
    // Kept in a list of its own, so that at the save these events follow the ordinary ones
    // whatever the order of the calls.
    InvalidateStream();
    m_lateHistoryEvents.Add(new CXMPHistoryEvent(szAction, szParameters));
}

bool CMetadata::UpdateIdentification() {
    const CCompliance* pCompliance = m_pDocument->GetCompliance();
    // Called for its effect: it creates the packet for PDF/A and version 2. Elsewhere a document
    // without a packet has nothing to update, and that counts as success.
    GetPacket(pCompliance->IsPDFA() || IsVersion2());
    XMP::CMeta* pMeta = GetMeta();
    if (pMeta == nullptr)
        return true;
    InvalidateStream();
    RegisterPrefix(kNsPdf, u"pdf");
    RegisterPrefix(kNsDc, u"dc");
    pMeta->SetLiteral(pMeta->GetStandardNamespace(kNsDc), W(u"format"), W(u"application/pdf"));
    if (pCompliance->GetCode() != 0) {
        const CVersion version = pCompliance->GetVersion();
        // Exactly enough for two int values of up to 11 characters, the dot and the terminator.
        char szVersion[24];
        std::snprintf(szVersion, sizeof szVersion, "%d.%d", version.m_nMajor, version.m_nMinor);
        pMeta->SetLiteral(pMeta->GetStandardNamespace(kNsPdf), W(u"PDFVersion"),
                          CTextString(szVersion).GetUnicode());
    }
    XML::CUri* pId = pMeta->GetStandardNamespace(kNsPdfAId);
    // Amendment and corrigendum marks belong to the claim that was there before, so they are
    // cleared whichever claim is written next.
    pMeta->RemoveProperty(pId, W(u"amd"));
    pMeta->RemoveProperty(pId, W(u"corr"));
    if (pCompliance->IsPDFA()) {
        const char16_t* kParts[] = {u"1", u"2", u"3"};
        const char16_t* kLevels[] = {u"B", u"U", u"A"};
        const int nPart = pCompliance->GetPart();
        const int nLevel = pCompliance->GetLevel();
        // The range test guards the array index: part 2 takes kParts[1], which is "2", and level 1
        // takes "B".
        if (nPart >= 1 && nPart <= 3)
            pMeta->SetLiteral(pId, W(u"part"), W(kParts[nPart - 1]));
        if (nLevel >= 1 && nLevel <= 3)
            pMeta->SetLiteral(pId, W(u"conformance"), W(kLevels[nLevel - 1]));
        pMeta->SetPrefix(pId, W(u"pdfaid"));
    } else {
        // Without a PDF/A claim a part or conformance left in the packet would declare one
        // falsely.
        pMeta->RemoveProperty(pId, W(u"part"));
        pMeta->RemoveProperty(pId, W(u"conformance"));
    }
    return true;
}

BSE::CBasicString<unsigned short> CMetadata::GetDefaultProducer() {
    const unsigned short* szName = BSE::CLibrary::GetInstance()->GetDisplayName();
    // The library's display name is preferred, and the built-in name stands in when that is null
    // or empty. The version and the web address in parentheses follow.
    U16String text(szName != nullptr && szName[0] != 0 ? szName : W(kDefaultProductName));
    text.Append(' ');
    text.Append(W(kProgramVersion));
    text.Append(W(u" ("));
    text.Append(W(XMP::kMakerWebAddress));
    text.Append(')');
    return text;
}

bool CMetadata::UpdateForSave() {
    InvalidateStream();
    BSE::CDate saveDate;
    // An existing modification date is kept and used for this save; the current time is taken only
    // when there is none.
    if (!GetModDate(saveDate)) {
        saveDate.SetLocalTime(nullptr, BSE::CDate::eAll);
        SetModDate(&saveDate, 0);
    }
    U16String producer;
    const int nProducer = GetProducer(nullptr, 0);
    if (nProducer > 0) {
        // The size counts the terminator: for "Abc" it is 4, the string is made 4 long to receive
        // the copy and then cut to 3.
        producer.Resize(static_cast<size_t>(nProducer));
        GetProducer(producer.GetData(), nProducer);
        producer.Resize(static_cast<size_t>(nProducer - 1));
    } else {
        producer = GetDefaultProducer();
        SetProducer(producer.GetData(), 0);
    }
    const bool bPDFA = ClaimsPDFA();
    // Creates the packet where it is required even if neither the date nor the producer had to be
    // set above.
    GetPacket(bPDFA || IsVersion2());
    XMP::CMeta* pMeta = GetMeta();
    if (pMeta == nullptr)
        return true;
    RegisterPrefix(kNsXmp, u"xmp");
    // The same moment stands in ModDate, MetadataDate and the history entries of this save.
    BSE::CObjectPtr<XMP::CLiteral> pMetadataDate = pMeta->CreateDateLiteral(saveDate);
    pMeta->SetProperty(pMeta->GetStandardNamespace(kNsXmp), W(u"MetadataDate"), pMetadataDate);
    // The late events join the first list once, so that every event is written by one save
    // only.
    for (int i = 0; i < m_lateHistoryEvents.GetCount(); ++i)
        m_historyEvents.Add(m_lateHistoryEvents.GetAt(i));
    m_lateHistoryEvents.RemoveAll();
    const int nKind = bPDFA ? 2 : 1;
    const int nCount = m_historyEvents.GetCount();
    // With no new event the history is still updated once, without producer, action or parameters.
    if (m_nWrittenEvents >= nCount) {
        pMeta->UpdateHistory(nKind, false, nullptr, saveDate, nullptr, nullptr);
        return true;
    }
    // Starts behind the events of earlier saves. With 2 written and 3 in the list only index 2 is
    // handled, and i + 1 < nCount is false because no further event follows it.
    for (int i = m_nWrittenEvents; i < nCount; ++i) {
        auto* pEvent = dynamic_cast<CXMPHistoryEvent*>(m_historyEvents.GetAt(i));
        if (pEvent == nullptr)
            continue;
        // A PDF/A history entry gets a standard sentence when the event has no parameters;
        // elsewhere the parameters stay null.
        const unsigned short* szParameters =
            pEvent->m_parameters.IsEmpty() ? (bPDFA ? W(u"No additional information provided") : nullptr)
                                           : pEvent->m_parameters.GetData();
        pMeta->UpdateHistory(nKind, i + 1 < nCount, producer.GetData(), saveDate, pEvent->m_action.GetData(),
                             szParameters);
    }
    m_nWrittenEvents = nCount;
    return true;
}

// Returns the cached bytes while nothing has changed. The pointer is owned by m_pStream, so a
// caller that goes on to change the metadata needs a reference of its own.
BSE::IBasicStream<unsigned char>* CMetadata::GetPacketStream(bool bCreate) {
    if (!m_pStream.IsNull())
        return m_pStream.Get();
    // Without a metadata object, or after a change, the packet is written out; otherwise the
    // object's own stream is decoded, which leaves an untouched packet byte for byte as it was.
    if (m_pMetadataObject.IsNull() || m_bDirty) {
        if (GetPacket(bCreate) == nullptr)
            return nullptr;
        BSE::CObjectPtr<BSE::CMemoryStream> pMemory(new BSE::CMemoryStream(0, 8192));
        if (!m_pPacket->Write(pMemory))
            return nullptr;
        m_pStream = pMemory.Get();
        // Tells GetMetadataStream that these bytes still have to be stored in the object.
        m_bDirty = true;
        return m_pStream.Get();
    }
    m_pStream = m_pMetadataObject->OnGetDecodedStream();
    return m_pStream.Get();
}

CObjectPtr CMetadata::GetMetadataStream(bool bCreate) {
    // Holds its own reference, since m_pStream is cleared before this method ends.
    BSE::CObjectPtr<BSE::IBasicStream<unsigned char>> pStream(GetPacketStream(bCreate));
    if (pStream.IsNull())
        return CObjectPtr();
    if (m_pMetadataObject.IsNull()) {
        if (m_pDocument->GetFile() == nullptr)
            return CObjectPtr();
        m_pMetadataObject = m_pDocument->GetFile()->CreateIndirectObject(0, 0, 3);
        if (m_pMetadataObject.IsNull())
            return CObjectPtr();
        m_pMetadataObject->SetValueObject(CObjectPtr(new CDictionaryObject()));
        m_bDirty = true;
    } else if (!m_bDirty) {
        return m_pMetadataObject;
    }
    // These entries describe the old data and its encoding. They have to go before Encode, or the
    // new bytes could be read with an outdated filter or length.
    for (const char* szKey : {"Filter", "DecodeParms", "F", "DP", "Length"})
        m_pMetadataObject->DeleteEntry(szKey);
    // Writing has left the position at the end, so the stream is rewound before it is encoded.
    pStream->Reset();
    m_pMetadataObject->Encode(pStream, nullptr, nullptr);
    m_pMetadataObject->AddEntry("Type", CObjectPtr(new CNameObject("Metadata")));
    m_pMetadataObject->AddEntry("Subtype", CObjectPtr(new CNameObject("XML")));
    m_pMetadataObject->Flush();
    // The object now holds the bytes, so the next request decodes them from there and is no longer
    // dirty.
    m_pStream = nullptr;
    m_bDirty = false;
    return m_pMetadataObject;
}

void CMetadata::Repair() {
    // A packet that could not be read is dropped: that is a repair of the metadata, said once;
    // the Info entries then make the new packet's properties.
    if (m_bUnreadable) {
        m_bUnreadable = false;
        BSE::ReportError(m_pDocument->GetXMPEnvironment()->GetErrorContext(),
                         new CError(MSG::kXMPDataIsInvalidAndCannot));
    }
    // Brings Info values into the packet before the repair, so that they are checked and repaired
    // with the rest.
    SyncInfo();
    if (GetMeta() == nullptr) {
        SyncInfo();
        return;
    }
    InvalidateStream();
    CXMPEnvironment* pEnvironment = m_pDocument->GetXMPEnvironment();
    const CCompliance* pCompliance = m_pDocument->GetCompliance();
    const bool bPDFA = pCompliance->IsPDFA();
    pEnvironment->GetXMPErrorContext().m_bStrict = bPDFA;
    const int nPart = bPDFA ? pCompliance->GetPart() : 0;
    // Parts 1, 2 and 3 take the schema sets 2, 3 and 4; a document without a PDF/A claim takes set
    // 1.
    const int nSet = nPart == 1 ? 2 : nPart == 2 ? 3 : nPart == 3 ? 4 : 1;
    XMP::CSchemaDescriptionPool* pSet = pEnvironment->GetSchemaDescription(nSet);
    if (pSet == nullptr) {
        SyncInfo();
        return;
    }
    // Lays the extension schemas described in the packet over the chosen set. It is a function
    // because generating descriptions changes the packet, and the pool then has to be read again.
    auto makePool = [&]() {
        BSE::CObjectPtr<XMP::CSchemaDescriptionPool> pPool(new XMP::CSchemaDescriptionPool(pSet, false));
        XMP::CSchemaParser parser;
        parser.ParseMeta(GetMeta(), pPool);
        return pPool;
    };
    BSE::CObjectPtr<XMP::CSchemaDescriptionPool> pPool = makePool();
    if (bPDFA) {
        struct SExtra {
            const char16_t* m_szNamespace;
            const char16_t* m_szProperty;
            int m_nSet;
        };
        // Properties whose schema description can be supplied from a further set when the packet
        // uses them without describing them.
        static const SExtra kExtras[] = {{u"http://www.aiim.org/pdfua/ns/id/", u"part", 10},
                                         {u"http://ns.pdfa-converter.org/xmp/ns/ocr/1#", u"Barcode", 9}};
        for (const SExtra& extra : kExtras) {
            XML::CUri* pNamespace = GetMeta()->GetUriPool()->Intern(W(extra.m_szNamespace));
            // Skipped when the property is not used or its namespace is already described, so no
            // description is added twice.
            if (GetMeta()->GetProperty(pNamespace, W(extra.m_szProperty)) == nullptr ||
                pPool->GetSchema(pNamespace))
                continue;
            if (XMP::CSchemaDescriptionPool* pExtra = pEnvironment->GetSchemaDescription(extra.m_nSet)) {
                XMP::CSchemaXMPGenerator generator;
                generator.Generate(pExtra->GetSchemaMap(), GetMeta());
                pPool = makePool();
            }
        }
    }
    // The repair reads the extension schemas itself into a pool over the set: an extension
    // schema entry that it cannot complete (a value type without namespace, one used but not
    // defined) then defines nothing, so the properties that depend on it go as well and the
    // repaired packet validates.
    const uint32_t uOptions = bPDFA ? 0x17FF : 0x17F8;
    XMP::CRepair repair;
    BSE::CObjectPtr<XMP::CMeta> pRepaired = repair.Repair(GetMeta(), pSet, uOptions, true);
    if (pRepaired) {
        // Compared before SetMeta replaces the original, so that a repair is noted only when the
        // content has really changed. The suppressor is limited to this block, because the
        // differences found here are not errors to report.
        bool bSame = false;
        {
            BSE::CErrorSuppressor suppressor(GetMeta());
            XMP::CCompare compare(GetMeta()->GetUriPool());
            bSame = compare.Compare(GetMeta(), pRepaired);
        }
        m_pPacket->SetMeta(pRepaired);
        if (!bSame)
            m_bRepaired = true;
    }
    if (bPDFA && GetMeta() != nullptr) {
        CXMPErrorContext& context = pEnvironment->GetXMPErrorContext();
        // Set before the validation and read after it, so the answer reflects this run and not
        // messages from the repair.
        context.m_bValid = true;
        {
            BSE::CErrorSuppressor suppressor(GetMeta());
            XMP::CValidator validator;
            validator.Validate(GetMeta(), pSet, XMP::kValidateDefaultOptions, true, false);
        }
        if (!context.m_bValid) {
            // A packet that is still invalid after the repair is dropped as a whole instead of
            // being saved with a PDF/A claim.
            m_pPacket = nullptr;
            BSE::ReportError(pEnvironment->GetErrorContext(), new CError(MSG::kXMPDataIsInvalidAndCannot));
            m_bRepaired = true;
        }
    }
    if (bPDFA && GetMeta() != nullptr) {
        XMP::CMeta* pMeta = GetMeta();
        XML::CUri* pDc = pMeta->GetStandardNamespace(kNsDc);
        XMP::CNode* pCreator = pMeta->GetProperty(pDc, W(u"creator"));
        // WriteInfoFromNode copies the first author alone, so several are joined into one item:
        // "A" and "B" become "A, B", and both stores then hold the same text.
        if (pCreator != nullptr && pCreator->IsArray() && pCreator->AsArray()->GetCount() > 1) {
            XMP::CArray* pArray = pCreator->AsArray();
            U16String joined;
            for (int i = 0; i < pArray->GetCount(); ++i) {
                XMP::CNode* pItem = pArray->GetAt(i);
                if (i > 0)
                    joined.Append(W(u", "));
                if (pItem != nullptr && pItem->GetValue() != nullptr)
                    joined.Append(pItem->GetValue());
            }
            // The array is emptied only now, after all its items have been read into the joined
            // text.
            pArray->SetSize(0);
            BSE::CObjectPtr<XMP::CLiteral> pItem = pMeta->CreateLiteral(joined.GetData());
            pArray->Append(pItem);
        }
    }
    // Writes Info again from the repaired packet, including removed properties and joined authors.
    SyncInfo();
}

} // namespace PDF
