// The document metadata: Info and XMP kept in step, the getters and setters, the identification,
// the history and the Metadata stream written at save, the repair; the identification and
// synchronisation checks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/date.h"
#include "document_test_util.h"
#include "pdf/document/metadata.h"
#include "pdf/document/xmpchecks.h"
#include "pdf/objects/dictionary.h"
#include "pdf/objects/textstring.h"
#include "pdf/objects/values.h"

namespace {

using doctest::SCreated;
using U16String = BSE::CBasicString<unsigned short>;

// Reinterprets the units without copying, so the result is valid only as long as the string passed
// in.
const unsigned short* W(const char16_t* s) {
    return reinterpret_cast<const unsigned short*>(s);
}

// Null becomes a visible marker, because building a string from a null pointer is undefined and a
// failed comparison should show what came back. Otherwise the text is read up to its first zero
// unit.
std::u16string Text(const unsigned short* s) {
    return s == nullptr ? std::u16string(u"<null>") : std::u16string(reinterpret_cast<const char16_t*>(s));
}

// A created document of the conformance with metadata over an Info dictionary (the entries
// given, raw bytes) and a packet (or none).
struct SMetadata {
    // Declared first and therefore destroyed last, after the metadata object that was given a raw
    // pointer to this document.
    SCreated m_doc;
    BSE::CObjectPtr<PDF::CMetadata> m_pMetadata;
    // The same Info object the metadata works on, so tests see its changes directly and can also
    // alter entries behind its back.
    PDF::CObjectPtr m_pInfo;

    SMetadata(PDF::TPDFCompliance nCode, const std::vector<std::pair<const char*, std::string>>& info,
              bool bPacket)
        : m_doc(nCode) {
        m_pInfo = m_doc->GetFile()->CreateIndirectObject(0, 0, 3);
        // The indirect object needs a dictionary as its value before entries can be added.
        m_pInfo->SetValueObject(PDF::CObjectPtr(new PDF::CDictionaryObject()));
        // The explicit size keeps zero bytes, which the UTF-16 strings of some tests contain; as a
        // C string they would end at the first one.
        for (const auto& entry : info)
            m_pInfo->AddEntry(entry.first, PDF::CObjectPtr(new PDF::CStringObject(
                                               entry.second.data(), static_cast<int>(entry.second.size()))));
        // Stays null without bPacket, so the metadata starts from Info alone, as for a document
        // that has no XMP.
        BSE::CObjectPtr<XMP::CPacket> pPacket;
        if (bPacket)
            pPacket = m_doc->GetXMPEnvironment()->CreatePacket();
        m_pMetadata = new PDF::CMetadata(m_doc.m_pDocument.get(), m_pInfo, pPacket.Get());
        m_doc->SetMetadata(m_pMetadata);
    }
    // Lets m->X reach the metadata under test, while m.X reaches the helpers of this struct.
    PDF::CMetadata* operator->() { return m_pMetadata.Get(); }
    // Asks for the packet without creating one, so looking at the metadata does not change what is
    // tested. Null when there is no packet.
    XMP::CMeta* Meta() {
        return m_pMetadata->GetPacket(false) ? m_pMetadata->GetPacket(false)->GetMeta() : nullptr;
    }
    // Null stands for a missing packet as well as for a missing property, so a test that needs the
    // value asserts on the result before using it.
    XMP::CNode* Property(int nNamespace, const char16_t* szName) {
        XMP::CMeta* pMeta = Meta();
        return pMeta ? pMeta->GetProperty(pMeta->GetStandardNamespace(nNamespace), W(szName)) : nullptr;
    }
    std::u16string AltDefault(int nNamespace, const char16_t* szName) {
        XMP::CNode* p = Property(nNamespace, szName);
        return p && p->IsArray() ? Text(p->AsArray()->GetLanguageValue(W(u"x-default"))) : u"<none>";
    }
    std::string Info(const char* szKey) {
        PDF::CObjectPtr p = m_pInfo[szKey];
        if (p.IsNull())
            return "<none>";
        if (p->IsName())
            return std::string("/") + p->GetName();
        const PDF::CString& s = p->GetStringValue();
        return std::string(reinterpret_cast<const char*>(s.GetData()), static_cast<size_t>(s.GetLength()));
    }
};

constexpr int kDc = XMP::CMeta::eNsDublinCore;
constexpr int kXmp = XMP::CMeta::eNsXmpBasic;
constexpr int kPdf = XMP::CMeta::eNsPdf;
constexpr int kPdfAId = XMP::CMeta::eNsPdfAId;
constexpr int kMM = XMP::CMeta::eNsMediaManagement;

// Commas, semicolons, tabs, line breaks and two blanks in a row separate keywords, while a single
// blank belongs to the keyword. A quote at the start protects separators up to the closing quote,
// or to the end if there is none; inside a word it is an ordinary character. Runs of separators
// give no empty keywords.
TEST(Metadata, SplitKeywords) {
    const struct {
        const char16_t* m_szText;
        std::vector<std::u16string> m_expected;
    } kCases[] = {
        {u"alpha, beta;gamma", {u"alpha", u"beta", u"gamma"}},
        {u"one two", {u"one two"}},
        {u"one  two", {u"one", u"two"}},
        {u"\"a, b\" c", {u"a, b", u"c"}},
        {u"  lead\ttab\nline ", {u"lead", u"tab", u"line"}},
        {u",,;", {}},
        {u"x\"y", {u"x\"y"}},
        {u"\"open", {u"open"}},
    };
    SCreated doc;
    BSE::CObjectPtr<XMP::CPacket> pPacket = doc->GetXMPEnvironment()->CreatePacket();
    for (const auto& c : kCases) {
        // A fresh bag for each case, since the bag's items are compared as a whole with the
        // expected list.
        BSE::CObjectPtr<XMP::CBag> pBag = pPacket->GetMeta()->CreateBag();
        PDF::CMetadata::SplitKeywords(W(c.m_szText), pBag);
        std::vector<std::u16string> got;
        for (int i = 0; i < pBag->GetCount(); ++i)
            got.push_back(Text(pBag->GetAt(i)->GetValue()));
        // Narrows the units one by one for the failure message, which works because the inputs are
        // plain ASCII.
        EXPECT_EQ(got, c.m_expected) << std::string(
            c.m_szText, c.m_szText + std::char_traits<char16_t>::length(c.m_szText));
    }
}

// The getters count the terminating zero: "Hello" needs 5 + 1 = 6 units. A null buffer asks for
// that size. A missing entry gives 0 and not 1, so it can be told from an empty text.
TEST(Metadata, GetterBufferSizes) {
    SMetadata m(PDF::kCompliancePDF17, {{"Title", "Hello"}}, false);
    EXPECT_EQ(m->GetTitle(nullptr, 0), 6);
    // Filled beforehand and ended by a zero, so the next checks can show that a buffer of 5 units,
    // one too few, is left untouched rather than filled with a cut text.
    unsigned short buffer[8] = {'x', 'x', 'x', 'x', 'x', 'x', 'x', 0};
    EXPECT_EQ(m->GetTitle(buffer, 5), 0);
    EXPECT_EQ(Text(buffer), u"xxxxxxx");
    EXPECT_EQ(m->GetTitle(buffer, 6), 6);
    EXPECT_EQ(Text(buffer), u"Hello");
    EXPECT_EQ(m->GetAuthor(nullptr, 0), 0);
    EXPECT_EQ(m->GetInfoEntry(W(u"Title"), nullptr, 0), 6);
}

// Info and XMP disagree here from the start; the synchronisation settles it in favour of XMP and
// overwrites the Info entry.
TEST(Metadata, XmpWinsOverInfo) {
    SMetadata m(PDF::kCompliancePDF17, {{"Title", "Info title"}}, true);
    m.Meta()->SetLangAlt(m.Meta()->GetStandardNamespace(kDc), W(u"title"), W(u"XMP title"));
    m->SyncInfo();
    EXPECT_EQ(m.Info("Title"), "XMP title");
}

TEST(Metadata, InfoOnlyEntriesMoveIntoXmpAtEveryLevel) {
    for (PDF::TPDFCompliance nCode :
         {PDF::kCompliancePDFA1b, PDF::kCompliancePDFA2u, PDF::kCompliancePDFA1a}) {
        // The literal is broken after \x07 because a hexadecimal escape takes in all digits that
        // follow, and the c would become part of it. The tab is a character XML allows and stays,
        // while \x07 becomes a space.
        SMetadata m(nCode,
                    {{"Title", "a\tb\x07"
                               "c"},
                     {"Creator", "Tool"}},
                    true);
        m->SyncInfo();
        EXPECT_EQ(m.AltDefault(kDc, u"title"), u"a\tb c") << nCode;
        // Decoded through CTextString, since the comparison is about the text and not about the
        // encoding the Info string was written in.
        PDF::CTextString title(m.m_pInfo["Title"]->GetStringValue());
        EXPECT_EQ(Text(title.GetUnicode()), u"a\tb c") << nCode;
        ASSERT_NE(m.Property(kXmp, u"CreatorTool"), nullptr);
        EXPECT_EQ(Text(m.Property(kXmp, u"CreatorTool")->GetValue()), u"Tool");
    }
}

// Characters that XML text may not hold become spaces in XMP and Info alike, as the entry moves
// into XMP or is set; written as they were, one made the whole packet unreadable. A pair of
// surrogates stays.
TEST(Metadata, CharactersXmlTextRejectsBecomeSpaces) {
    const struct {
        const char* what;
        // The literals in the table come with a length because they contain zero bytes; without it
        // "\0a" would be an empty string.
        std::string info;  // UTF-16BE after the byte-order mark
        // The same text in native units for the setter. A surrogate on its own cannot be written
        // as a universal character name in a literal, so it is put in as a char16_t.
        std::u16string text;
        std::u16string expected;
    } kCases[] = {
        {"U+FFFF", std::string("\0a\xFF\xFF\0b", 6), u"a\uFFFFb", u"a b"},
        {"U+FFFE", std::string("\0a\xFF\xFE\0b", 6), u"a\uFFFEb", u"a b"},
        {"a high surrogate alone", std::string("\0a\xD8\x3D\0b", 6),
         std::u16string(u"a") + char16_t(0xD83D) + u"b", u"a b"},
        {"a low surrogate alone", std::string("\xDE\x00\0b", 4), std::u16string(1, char16_t(0xDE00)) + u"b", u" b"},
        {"a control character", std::string("\0\x01\0b", 4), u"\u0001b", u" b"},
        {"a pair", std::string("\xD8\x3D\xDE\x00", 4), u"\U0001F600", u"\U0001F600"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        // The byte-order mark in front makes the Info string UTF-16BE. This is the first of the
        // two ways in, moving an entry from Info; the setter further down is the second.
        SMetadata moved(PDF::kCompliancePDFA2b, {{"Title", "\xFE\xFF" + c.info}}, true);
        moved->SyncInfo();
        EXPECT_EQ(moved.AltDefault(kDc, u"title"), c.expected);
        PDF::CTextString title(moved.m_pInfo["Title"]->GetStringValue());
        EXPECT_EQ(Text(title.GetUnicode()), c.expected);
        SMetadata set(PDF::kCompliancePDFA2b, {}, true);
        set->SetTitle(W(c.text.c_str()), 0);
        EXPECT_EQ(set.AltDefault(kDc, u"title"), c.expected);
    }
}

// The Author leaves Info, but its value has to arrive in dc:creator, or the synchronisation would
// lose it. ModDate is kept in both places.
TEST(Metadata, Pdf20KeepsOnlyTheDatesInInfo) {
    SMetadata m(PDF::kCompliancePDF20, {{"Author", "Ann"}, {"ModDate", "D:20240102030405Z"}}, true);
    m->SyncInfo();
    XMP::CNode* pCreator = m.Property(kDc, u"creator");
    ASSERT_NE(pCreator, nullptr);
    EXPECT_EQ(Text(pCreator->AsArray()->GetAt(0)->GetValue()), u"Ann");
    EXPECT_NE(m.Property(kXmp, u"ModifyDate"), nullptr);
    EXPECT_EQ(m.Info("Author"), "<none>");
    EXPECT_NE(m.Info("ModDate"), "<none>");
}

TEST(Metadata, AlternativeWithoutDefaultGetsOne) {
    SMetadata m(PDF::kCompliancePDF17, {}, true);
    // An alternative with a German item and no x-default item, which is the one the getter looks
    // for.
    BSE::CObjectPtr<XMP::CAlt> pAlt = m.Meta()->CreateAlt();
    BSE::CObjectPtr<XMP::CLiteral> pItem = m.Meta()->CreateLiteral(W(u"Titel"), W(u"de"));
    pAlt->Append(pItem);
    m.Meta()->SetProperty(m.Meta()->GetStandardNamespace(kDc), W(u"title"), pAlt);
    // The getter finds no x-default item and reads no further.
    EXPECT_EQ(m->GetTitle(nullptr, 0), 0);
    // The synchronisation puts an x-default item in front, so the count goes from 1 to 2 and the
    // German item stays. The property shares pAlt with this test, which is why the change shows in
    // it.
    m->SyncInfo();
    EXPECT_EQ(pAlt->GetCount(), 2);
    EXPECT_EQ(Text(static_cast<XMP::CLiteral*>(pAlt->GetAt(0))->GetLanguage()), u"x-default");
    EXPECT_EQ(m.Info("Title"), "Titel");
}

// A date that is no date, also an empty string (no data at all), is dropped by the synchronisation
// and by the repair of a PDF/A document; the other entries stay.
TEST(Metadata, InvalidInfoDateIsDropped) {
    // Three bad dates, each taken once through SyncInfo on a plain document and once through
    // Repair on a PDF/A document, six runs in all.
    for (const char* szDate : {"yesterday", "", "D:"}) {
        for (const bool bRepair : {false, true}) {
            SMetadata m(bRepair ? PDF::kCompliancePDFA2b : PDF::kCompliancePDF17,
                        {{"CreationDate", szDate}, {"Title", "Kept"}}, true);
            if (bRepair)
                m->Repair();
            else
                m->SyncInfo();
            EXPECT_EQ(m.Info("CreationDate"), "<none>") << szDate << " " << bRepair;
            // The bad value must not reach XMP on its way out of Info either.
            EXPECT_EQ(m.Property(kXmp, u"CreateDate"), nullptr) << szDate << " " << bRepair;
            EXPECT_EQ(m.AltDefault(kDc, u"title"), u"Kept") << szDate << " " << bRepair;
        }
    }
}

TEST(Metadata, SetInfoEntry) {
    SMetadata m(PDF::kCompliancePDF17, {{"ModDate", "D:20200101000000Z"}}, true);
    m->SyncInfo();
    // Taken after the synchronisation, so that the comparison below shows the effect of the
    // refused call alone.
    const std::string before = m.Info("ModDate");
    // Text that cannot be read as a date is refused, and the old date stays as it was.
    EXPECT_FALSE(m->SetInfoEntry(W(u"ModDate"), W(u"not a date")));
    EXPECT_EQ(m.Info("ModDate"), before);
    EXPECT_TRUE(m->SetInfoEntry(W(u"ModDate"), W(u"D:20240506070809+02'00'")));
    BSE::CDate date;
    ASSERT_TRUE(m->GetModDate(date));
    EXPECT_EQ(date.GetYear(), 2024);
    // The offset is in minutes: +02'00' is 2 * 60 = 120.
    EXPECT_EQ(date.GetOffset(), 120);

    // Trapped is stored as a name in Info and mirrored in XMP. Values other than the known ones
    // are refused without a change, and Unknown is expressed by removing the entry from both
    // places.
    EXPECT_TRUE(m->SetInfoEntry(W(u"Trapped"), W(u"True")));
    EXPECT_EQ(m.Info("Trapped"), "/True");
    ASSERT_NE(m.Property(kPdf, u"Trapped"), nullptr);
    EXPECT_FALSE(m->SetInfoEntry(W(u"Trapped"), W(u"Maybe")));
    EXPECT_EQ(m.Info("Trapped"), "/True");
    EXPECT_TRUE(m->SetInfoEntry(W(u"Trapped"), W(u"Unknown")));
    EXPECT_EQ(m.Info("Trapped"), "<none>");
    EXPECT_EQ(m.Property(kPdf, u"Trapped"), nullptr);

    // A key without a special meaning is stored in Info as given. With a null value the entry is
    // created as an empty string and not removed.
    EXPECT_TRUE(m->SetInfoEntry(W(u"Company"), W(u"ACME")));
    EXPECT_EQ(m.Info("Company"), "ACME");
    EXPECT_TRUE(m->SetInfoEntry(W(u"Empty"), nullptr));
    EXPECT_EQ(m.Info("Empty"), "");
    EXPECT_TRUE(m->SetInfoEntry(W(u"Title"), W(u"T")));
    EXPECT_EQ(m.AltDefault(kDc, u"title"), u"T");
    EXPECT_EQ(m.Info("Title"), "T");
}

// On PDF/A the value goes to Info alone and XMP gets no pdf:Trapped, unlike the PDF 1.7 case
// above. The setter takes a pointer so that null can stand for unknown, which removes the entry.
TEST(Metadata, TrappedOnPdfA) {
    SMetadata m(PDF::kCompliancePDFA2b, {}, true);
    const bool bTrue = true;
    m->SetTrapped(&bTrue, 0);
    EXPECT_EQ(m.Property(kPdf, u"Trapped"), nullptr);
    EXPECT_EQ(m.Info("Trapped"), "/True");
    m->SetTrapped(nullptr, 0);
    EXPECT_EQ(m.Info("Trapped"), "<none>");
}

TEST(Metadata, OlderPlacementsReadAndReplaced) {
    SMetadata m(PDF::kCompliancePDF17, {}, true);
    m.Meta()->SetLiteral(m.Meta()->GetStandardNamespace(kPdf), W(u"Title"), W(u"Old"));
    // The getter falls back to the older place, pdf:Title; 4 is the length of "Old" plus the
    // terminating zero.
    EXPECT_EQ(m->GetTitle(nullptr, 0), 4);
    // Setting the title writes dc:title and removes the older property, so that two different
    // titles cannot stand side by side.
    m->SetTitle(W(u"New"), 0);
    EXPECT_EQ(m.Property(kPdf, u"Title"), nullptr);
    EXPECT_EQ(m.AltDefault(kDc, u"title"), u"New");
}

// Strings beyond the limit of a PDF/A conformance are cut at a whole character, in Info and XMP
// alike; other documents keep them whole.
TEST(Metadata, LongValuesAreCutToTheStringLimitInInfoAndXmp) {
    const std::u16string latin(70000, u'A');
    // U+4E2D, then pairs of U+1F600: a high surrogate ends the first 32766 units, so that a cut at
    // 65534 bytes would split a pair.
    std::u16string pairs(u"\u4E2D");
    // Begins with one single unit, so the pairs start at odd offsets, and ends at 1 + 2 * 20000 =
    // 40001 units, well beyond what the limit allows.
    while (pairs.size() < 40000)
        pairs += u"\U0001F600";
    struct SCase {
        PDF::TPDFCompliance m_nCode;
        int m_nNamespace;
        const char16_t* m_szProperty;
        const char* m_szKey;
        const std::u16string* m_pText;
        bool m_bSetter; // set by SetKeywords rather than read from the packet
        int m_nBytes;   // the bytes of the Info string
    };
    // The Latin text takes one byte per character, so it is cut exactly at the limit. In UTF-16
    // the byte-order mark takes 2 bytes and 32766 units would make 65534, but the last unit would
    // be half a pair. One unit less gives 2 + 2 * 32765 = 65532.
    const SCase cases[] = {
        {PDF::kCompliancePDFA1b, kPdf, u"Keywords", "Keywords", &latin, false, 65535},
        {PDF::kCompliancePDFA1b, kDc, u"title", "Title", &pairs, false, 65532},
        {PDF::kCompliancePDFA2b, kDc, u"creator", "Author", &latin, false, 32767},
        {PDF::kCompliancePDFA1b, kPdf, u"Keywords", "Keywords", &latin, true, 65535},
        {PDF::kCompliancePDF17, kPdf, u"Keywords", "Keywords", &latin, false, 70000},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(std::string(c.m_szKey) + " " + std::to_string(c.m_nCode));
        SMetadata m(c.m_nCode, {}, true);
        XML::CUri* pNamespace = m.Meta()->GetStandardNamespace(c.m_nNamespace);
        const unsigned short* szText = W(c.m_pText->c_str());
        // The value goes into the packet in the form its property needs: a language alternative
        // for the title, a sequence for the creator, a plain literal for the keywords. The setter
        // case shows that a value set through the API is cut as well.
        if (c.m_bSetter)
            m->SetKeywords(szText, 0);
        else if (c.m_nNamespace == kDc && c.m_szKey[0] == 'T')
            m.Meta()->SetLangAlt(pNamespace, W(c.m_szProperty), szText);
        else if (c.m_nNamespace == kDc)
            m.Meta()->SetSeq(pNamespace, W(c.m_szProperty), szText);
        else
            m.Meta()->SetLiteral(pNamespace, W(c.m_szProperty), szText);
        m->SyncInfo();
        ASSERT_FALSE(m.m_pInfo[c.m_szKey].IsNull());
        PDF::CTextString info(m.m_pInfo[c.m_szKey]->GetStringValue());
        EXPECT_EQ(info.GetLength(), c.m_nBytes);
        // What remains has to be an unchanged beginning of the source text and must not end in a
        // high surrogate, which would be half a character.
        const std::u16string infoText = Text(info.GetUnicode());
        EXPECT_EQ(infoText, c.m_pText->substr(0, infoText.size()));
        // The empty case is caught first, because back() on an empty string is undefined.
        const char16_t last = infoText.empty() ? 0 : infoText.back();
        EXPECT_FALSE(last >= 0xD800 && last <= 0xDBFF);
        XMP::CNode* pNode = m.Property(c.m_nNamespace, c.m_szProperty);
        ASSERT_NE(pNode, nullptr);
        // Reads the value back in the form it was stored: by language for the title, as first item
        // for an array, directly otherwise.
        const std::u16string xmpText = c.m_szKey[0] == 'T'   ? m.AltDefault(kDc, u"title")
                                       : pNode->IsArray() ? Text(pNode->AsArray()->GetAt(0)->GetValue())
                                                          : Text(pNode->GetValue());
        // Cutting only the Info string would leave the two out of step.
        EXPECT_EQ(xmpText, infoText);
    }
}

// The keywords are also split into dc:subject, and the earlier content, "other", is replaced
// rather than extended. "a; b" gives two items, the second without its leading blank.
TEST(Metadata, KeywordsReplaceSubject) {
    SMetadata m(PDF::kCompliancePDF17, {}, true);
    m.Meta()->SetBag(m.Meta()->GetStandardNamespace(kDc), W(u"subject"), W(u"other"));
    m->SetKeywords(W(u"a; b"), 0);
    XMP::CNode* pSubject = m.Property(kDc, u"subject");
    ASSERT_NE(pSubject, nullptr);
    ASSERT_EQ(pSubject->AsArray()->GetCount(), 2);
    EXPECT_EQ(Text(pSubject->AsArray()->GetAt(1)->GetValue()), u"b");
}

TEST(Metadata, IdentificationOfPdfA3u) {
    SMetadata m(PDF::kCompliancePDFA3u, {}, false);
    // This metadata was built without a packet, so one is created here; Meta would return null on
    // the next line otherwise.
    m.m_pMetadata->GetPacket(true);
    // An amendment left over from an earlier identification, which the update for PDF/A-3u has to
    // remove.
    m.Meta()->SetLiteral(m.Meta()->GetStandardNamespace(kPdfAId), W(u"amd"), W(u"2005"));
    m->UpdateIdentification();
    EXPECT_EQ(Text(m.Property(kPdfAId, u"part")->GetValue()), u"3");
    EXPECT_EQ(Text(m.Property(kPdfAId, u"conformance")->GetValue()), u"U");
    EXPECT_EQ(m.Property(kPdfAId, u"amd"), nullptr);
    EXPECT_EQ(Text(m.Property(kPdf, u"PDFVersion")->GetValue()), u"1.7");
    EXPECT_EQ(Text(m.Property(kDc, u"format")->GetValue()), u"application/pdf");

    // For a document that is not PDF/A, the update removes all four identification properties,
    // since a claim left behind would be false.
    SMetadata plain(PDF::kCompliancePDF17, {}, true);
    for (const char16_t* szName : {u"part", u"conformance", u"amd", u"corr"})
        plain.Meta()->SetLiteral(plain.Meta()->GetStandardNamespace(kPdfAId), W(szName), W(u"1"));
    plain->UpdateIdentification();
    for (const char16_t* szName : {u"part", u"conformance", u"amd", u"corr"})
        EXPECT_EQ(plain.Property(kPdfAId, szName), nullptr);
}

// A missing history and a property that is no array both count as 0.
int HistoryCount(SMetadata& m) {
    XMP::CNode* p = m.Property(kMM, u"History");
    return p != nullptr && p->IsArray() ? p->AsArray()->GetCount() : 0;
}

TEST(Metadata, SaveSetsDatesProducerAndHistoryOnce) {
    SMetadata m(PDF::kCompliancePDFA2b, {{"Title", "T"}}, false);
    // Both events are added while there is no packet yet; they reach the history when the document
    // is prepared for saving.
    m->AddHistoryEvent(W(u"converted"), nullptr);
    m->AddLateHistoryEvent(W(u"signed"), W(u"by me"));
    m->UpdateIdentification();
    m->UpdateForSave();
    EXPECT_EQ(HistoryCount(m), 2);
    XMP::CArray* pHistory = m.Property(kMM, u"History")->AsArray();
    XMP::CStructure* pFirst = pHistory->GetAt(0)->AsStructure();
    XML::CUri* pEvt = m.Meta()->GetStandardNamespace(XMP::CMeta::eNsResourceEvent);
    EXPECT_EQ(Text(pFirst->GetProperty(pEvt, W(u"action"))->GetValue()), u"converted");
    // An event without parameters gets a standard sentence instead of an empty or missing field.
    EXPECT_EQ(Text(pFirst->GetProperty(pEvt, W(u"parameters"))->GetValue()),
              u"No additional information provided");
    EXPECT_EQ(pFirst->GetProperty(pEvt, W(u"instanceID")), nullptr);
    XMP::CStructure* pLast = pHistory->GetAt(1)->AsStructure();
    EXPECT_EQ(Text(pLast->GetProperty(pEvt, W(u"action"))->GetValue()), u"signed");
    // The late event carries the instance ID the document has after this save, while the earlier
    // event has none.
    EXPECT_EQ(Text(pLast->GetProperty(pEvt, W(u"instanceID"))->GetValue()),
              Text(m.Property(kMM, u"InstanceID")->GetValue()));
    const std::u16string producer = Text(PDF::CMetadata::GetDefaultProducer().GetData());
    EXPECT_EQ(Text(pLast->GetProperty(pEvt, W(u"softwareAgent"))->GetValue()), producer);
    EXPECT_EQ(Text(m.Property(kPdf, u"Producer")->GetValue()), producer);
    // One save uses one point in time: the metadata date and the modification date are the same
    // text.
    EXPECT_EQ(Text(m.Property(kXmp, u"MetadataDate")->GetValue()),
              Text(m.Property(kXmp, u"ModifyDate")->GetValue()));
    BSE::CDate xmpDate;
    BSE::CDate infoDate;
    // Info and XMP write dates in different formats, so both are parsed and compared as times
    // instead of as text.
    ASSERT_TRUE(xmpDate.Parse(m.Property(kXmp, u"ModifyDate")->GetValue(), BSE::CDate::eKindXmp));
    ASSERT_TRUE(infoDate.Parse(m.Info("ModDate").c_str(), BSE::CDate::eKindPdf));
    EXPECT_EQ(xmpDate.GetTime(), infoDate.GetTime());
    // A second save writes no event again.
    m->UpdateForSave();
    EXPECT_EQ(HistoryCount(m), 2);
    // The history counts 2 events after two saves; a newly added one brings it to 3, so later
    // events are still taken up.
    m->AddHistoryEvent(W(u"stamped"), W(u"Created new stamps"));
    m->UpdateForSave();
    EXPECT_EQ(HistoryCount(m), 3);
}

// On a plain document that has no history, the event is dropped at save, and no instance ID is
// created for its sake.
TEST(Metadata, PlainDocumentWithoutHistoryGetsNoEntries) {
    SMetadata m(PDF::kCompliancePDF17, {}, true);
    m->AddHistoryEvent(W(u"stamped"), nullptr);
    m->UpdateForSave();
    EXPECT_EQ(m.Property(kMM, u"History"), nullptr);
    EXPECT_EQ(m.Property(kMM, u"InstanceID"), nullptr);
}

TEST(Metadata, UserProducerIsKept) {
    SMetadata m(PDF::kCompliancePDFA2b, {}, true);
    // Set explicitly, so the save must not put the default producer in its place, as it does in
    // SaveSetsDatesProducerAndHistoryOnce where none is given.
    EXPECT_TRUE(m->SetInfoEntry(W(u"Producer"), W(u"Mine")));
    m->AddHistoryEvent(W(u"converted"), W(u"x"));
    m->UpdateForSave();
    EXPECT_EQ(Text(m.Property(kPdf, u"Producer")->GetValue()), u"Mine");
    EXPECT_EQ(m.Info("Producer"), "Mine");
}

TEST(Metadata, MetadataStreamIsWrittenPlain) {
    SMetadata m(PDF::kCompliancePDFA2b, {}, true);
    PDF::CObjectPtr pStream = m->GetMetadataStream(true);
    ASSERT_FALSE(pStream.IsNull());
    EXPECT_TRUE(PDF::IsName(pStream["Type"], "Metadata"));
    EXPECT_TRUE(PDF::IsName(pStream["Subtype"], "XML"));
    // Without a Filter entry the packet stands in the file as readable text.
    EXPECT_TRUE(pStream["Filter"].IsNull());
    // Unchanged: the same object again.
    EXPECT_EQ(m->GetMetadataStream(true).Get(), pStream.Get());
}

// Two creators become a single item joined by a comma and a blank, and Info receives the same
// text. This leaves one value on each side, which can then be compared; InfoSynchronisation below
// shows that a list of two is reported.
TEST(Metadata, RepairJoinsCreatorsForPdfA) {
    SMetadata m(PDF::kCompliancePDFA1b, {}, true);
    BSE::CObjectPtr<XMP::CSeq> pSeq = m.Meta()->CreateSeq();
    for (const char16_t* szName : {u"Ann", u"Bob"}) {
        BSE::CObjectPtr<XMP::CLiteral> pItem = m.Meta()->CreateLiteral(W(szName));
        pSeq->Append(pItem);
    }
    m.Meta()->SetProperty(m.Meta()->GetStandardNamespace(kDc), W(u"creator"), pSeq);
    m->Repair();
    XMP::CNode* pCreator = m.Property(kDc, u"creator");
    ASSERT_NE(pCreator, nullptr);
    ASSERT_EQ(pCreator->AsArray()->GetCount(), 1);
    EXPECT_EQ(Text(pCreator->AsArray()->GetAt(0)->GetValue()), u"Ann, Bob");
    EXPECT_EQ(m.Info("Author"), "Ann, Bob");
}

// Saves a document to which this test gives neither Info nor a packet, then opens the result
// again. The Info dictionary has to exist with a Producer, and the conformance has to be
// recognised from the saved file.
TEST(Metadata, DocumentWithoutInfoGetsOneAtSave) {
    SCreated doc(PDF::kCompliancePDFA2b);
    ASSERT_TRUE(doc.AppendPages(1));
    const std::string pdf = doc.Finish();
    doctest::SOpened opened(pdf);
    ASSERT_TRUE(opened.m_bOpened);
    PDF::CObjectPtr pInfo = opened->GetFile()->GetInfo();
    ASSERT_FALSE(pInfo.IsNull());
    EXPECT_FALSE(pInfo["Producer"].IsNull());
    EXPECT_EQ(opened->GetComplianceCode(), PDF::kCompliancePDFA2b);
}

// The identification and synchronisation checks -------------------------------------------------

TEST(XmpChecks, Identification) {
    // One recorder serves all the calls, and the codes are counted at the end. Six checks fail,
    // and the expected counts add up to the same: 4 + 1 + 1.
    doctest::CCodeRecorder recorder;
    EXPECT_TRUE(PDF::CheckPdfaidPart(&recorder, W(u"1"), W(u"1")));
    EXPECT_FALSE(PDF::CheckPdfaidPart(&recorder, W(u"2"), W(u"1")));
    EXPECT_FALSE(PDF::CheckPdfaidPart(&recorder, nullptr, W(u"1")));
    // The list of allowed letters ends with a null pointer. Passing null in place of the list, as
    // two calls further down, makes the check fail.
    const unsigned short* kAU[] = {W(u"A"), W(u"U"), nullptr};
    EXPECT_TRUE(PDF::CheckPdfaidConformance(&recorder, W(u"U"), kAU));
    EXPECT_FALSE(PDF::CheckPdfaidConformance(&recorder, W(u"B"), kAU));
    EXPECT_FALSE(PDF::CheckPdfaidConformance(&recorder, W(u"B"), nullptr));
    // For the amendment a missing property is the good case, and a value is reported.
    EXPECT_TRUE(PDF::CheckPdfaidAmd(&recorder, nullptr));
    EXPECT_FALSE(PDF::CheckPdfaidAmd(&recorder, W(u"2005")));
    EXPECT_FALSE(PDF::CheckPdfaidCorr(&recorder, W(u"1")));
    EXPECT_EQ(recorder.Count(0x8341052E), 4);
    EXPECT_EQ(recorder.Count(0x8341052B), 1);
    EXPECT_EQ(recorder.Count(0x8342052E), 1);
}

// A recorder that keeps the messages.
class CMessages : public BSE::CErrorHandler {
public:
    // At threshold 0 the reports whose top bit is clear, such as 0x0341053E, are recorded too;
    // InfoSynchronisation expects them.
    CMessages() { SetThreshold(0); }
    void OnReport(uint32_t, va_list) override {}
    bool OnHandleError(BSE::IError* pError) override {
        unsigned short buffer[512] = {0};
        pError->GetMessage(buffer, 512);
        m_messages.push_back(Text(buffer));
        m_codes.push_back(pError->GetCode());
        return false;
    }
    // Filled together with m_codes, so the same index in both belongs to the same report.
    std::vector<std::u16string> m_messages;
    std::vector<uint32_t> m_codes;
};

TEST(XmpChecks, ConformanceMessageNamesTheAllowedLetters) {
    CMessages messages;
    // The message joins the letters of this list with "or", so their order here is the order in
    // the expected text.
    const unsigned short* kAU[] = {W(u"A"), W(u"U"), nullptr};
    PDF::CheckPdfaidConformance(&messages, W(u"B"), kAU);
    ASSERT_EQ(messages.m_messages.size(), 1u);
    EXPECT_EQ(messages.m_messages[0],
              u"The XMP property 'pdfaid:conformance' has the invalid value 'B'. Required is 'A or U'.");
}

// Info holds "Ann, Bob" as one string and XMP two separate items, which counts as not synchronised
// in all rows, although joining the items would give the same text. The date is varied from row to
// row and compared with 03:04:05Z.
TEST(XmpChecks, InfoSynchronisation) {
    SMetadata m(PDF::kCompliancePDF17, {{"Author", "Ann, Bob"}, {"ModDate", "D:20240102030405Z"}}, true);
    XMP::CMeta* pMeta = m.Meta();
    BSE::CObjectPtr<XMP::CSeq> pSeq = pMeta->CreateSeq();
    for (const char16_t* szName : {u"Ann", u"Bob"}) {
        BSE::CObjectPtr<XMP::CLiteral> pItem = pMeta->CreateLiteral(W(szName));
        pSeq->Append(pItem);
    }
    XML::CUri* pDc = pMeta->GetStandardNamespace(kDc);
    XML::CUri* pXmp = pMeta->GetStandardNamespace(kXmp);
    // The message names the property with its prefix, so the prefix is fixed here for the text
    // expected below to match.
    pMeta->SetPrefix(pDc, W(u"dc"));
    pMeta->SetProperty(pDc, W(u"creator"), pSeq);
    PDF::CObject* pInfo = m.m_pInfo;
    const struct {
        // Against Info's 03:04:05Z, a value without a zone fails, and so does one without seconds,
        // which reads as 03:04:00. A missing property has a code of its own, ending in 53D instead
        // of 53E.
        const char16_t* m_szModify; // xmp:ModifyDate, null: absent
        // Decides the weight of a report: the same finding is 0x8341053E with the flag and
        // 0x0341053E without it, differing in the top bit.
        bool m_bPDFA1;
        bool m_bCompareFields;
        uint32_t m_nAuthorCode;
        uint32_t m_nDateCode; // 0: passes
    } kCases[] = {
        {u"2024-01-02T03:04:05Z", true, false, 0x8341053E, 0},
        {u"2024-01-02T03:04:05Z", false, false, 0x0341053E, 0},
        {u"2024-01-02T03:04:05", true, false, 0x8341053E, 0x8341053E},
        {u"2024-01-02T03:04Z", true, false, 0x8341053E, 0x8341053E},
        {nullptr, true, false, 0x8341053E, 0x8341053D},
        {nullptr, false, false, 0x0341053E, 0x0341053D},
    };
    for (const auto& c : kCases) {
        // The packet is shared by all rows, so the property is set or removed each time and
        // nothing is left from the row before.
        if (c.m_szModify != nullptr)
            pMeta->SetLiteral(pXmp, W(u"ModifyDate"), W(c.m_szModify));
        else
            pMeta->RemoveProperty(pXmp, W(u"ModifyDate"));
        CMessages messages;
        EXPECT_FALSE(PDF::CheckInfoEntrySynchronized(&messages, pInfo, "Author", pMeta, pDc, W(u"creator"), 3,
                                                     c.m_bPDFA1, c.m_bPDFA1, c.m_bCompareFields));
        const bool bDate =
            PDF::CheckInfoEntrySynchronized(&messages, pInfo, "ModDate", pMeta, pXmp, W(u"ModifyDate"), 2,
                                            false, c.m_bPDFA1, c.m_bCompareFields);
        EXPECT_EQ(bDate, c.m_nDateCode == 0);
        // The creator always adds one report and comes first; a date that fails adds the second.
        // The size is asserted because the lines below index into the list.
        ASSERT_EQ(messages.m_codes.size(), c.m_nDateCode == 0 ? 1u : 2u);
        EXPECT_EQ(messages.m_codes[0], c.m_nAuthorCode);
        if (c.m_nDateCode != 0)
            EXPECT_EQ(messages.m_codes[1], c.m_nDateCode);
    }
    EXPECT_EQ(
        std::u16string(u"The XMP property 'dc:creator' is not synchronized with the document information "
                       u"entry 'Author'."),
        [&] {
            // Runs in a lambda called on the spot, so the collector stays local and an empty list
            // gives an empty string instead of an index out of range.
            CMessages messages;
            PDF::CheckInfoEntrySynchronized(&messages, pInfo, "Author", pMeta, pDc, W(u"creator"), 3, true,
                                            true, false);
            return messages.m_messages.empty() ? std::u16string() : messages.m_messages[0];
        }());
    // Same instant, both with zone, one without seconds: passes unless the fields are compared.
    pMeta->SetLiteral(pXmp, W(u"ModifyDate"), W(u"2024-01-02T03:04:00Z"));
    // Takes the place of the earlier date. Without seconds it means 03:04:00, the same instant as
    // the XMP value.
    m.m_pInfo->AddEntry("ModDate", PDF::CObjectPtr(new PDF::CStringObject(PDF::CString("D:202401020304Z"))));
    // Shared by the next two calls: the single report expected after them also proves that the
    // first call reported nothing.
    CMessages fields;
    EXPECT_TRUE(PDF::CheckInfoEntrySynchronized(&fields, pInfo, "ModDate", pMeta, pXmp, W(u"ModifyDate"), 2,
                                                false, true, false));
    // With fields compared, the seconds present in XMP but absent from Info count as a difference,
    // and the code differs from that of an unequal time: 0x8342053E instead of 0x8341053E.
    EXPECT_FALSE(PDF::CheckInfoEntrySynchronized(&fields, pInfo, "ModDate", pMeta, pXmp, W(u"ModifyDate"), 2,
                                                 false, true, true));
    ASSERT_EQ(fields.m_codes.size(), 1u);
    EXPECT_EQ(fields.m_codes[0], 0x8342053Eu);
    // A Title that is a name is not checked.
    m.m_pInfo->AddEntry("Title", PDF::CObjectPtr(new PDF::CNameObject("T")));
    EXPECT_TRUE(PDF::CheckInfoEntrySynchronized(nullptr, pInfo, "Title", pMeta, pDc, W(u"title"), 1, false,
                                                true, false));
}

} // namespace
