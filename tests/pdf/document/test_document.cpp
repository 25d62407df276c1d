// The document: creating, opening, saving and closing; the claimed conformance; optional
// content; signature fields; the registry, events and small queries; collections.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "../../common/cputime.h"
#include "document_test_util.h"
#include "pdf/document/document.h"
#include "pdf/objects/array.h"
#include "pdf/objects/dictionary.h"
#include "pdf/objects/filterfactory.h"
#include "pdf/objects/securityhandler.h"
#include "pdf/objects/values.h"

namespace {

using doctest::MakePdf;
using doctest::SCreated;
using doctest::SOpened;

// The version stands right after the five bytes of "%PDF-". Three characters replace three, so the
// byte offsets in the rest of the file stay right; a szVersion shorter than three characters must
// not be passed. The string comes in by value, so the caller's copy is untouched.
std::string Header(std::string pdf, const char* szVersion) {
    std::memcpy(&pdf[5], szVersion, 3);
    return pdf;
}

// A catalog with the extra entries, an empty page tree, and the further objects from 3 on.
std::string WithCatalog(const std::string& catalogExtra, const std::vector<std::string>& more = {},
                        const std::string& trailerExtra = "") {
    // An object's number follows from its place in this list: the catalog is 1 and the page tree
    // 2, which the reference 2 0 R relies on. The tests count on this when they write 3 0 R for
    // the first entry of more.
    std::vector<std::string> bodies = {"<< /Type /Catalog /Pages 2 0 R " + catalogExtra + " >>",
                                       "<< /Type /Pages /Kids [] /Count 0 >>"};
    bodies.insert(bodies.end(), more.begin(), more.end());
    return MakePdf(bodies, trailerExtra);
}

// Length counts the data alone, not the line break that is put before endstream.
std::string Stream(const std::string& dict, const std::string& data) {
    return "<< " + dict + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
}

// Each 16-bit unit is cut down to one char, so the result is right for ASCII text only, which is
// all that the tests compare. A null pointer gives an empty string.
std::string Utf8(const unsigned short* sz) {
    std::string s;
    for (; sz != nullptr && *sz != 0; ++sz)
        s += static_cast<char>(*sz);
    return s;
}

TEST(Document, CreateMakesAMinimalCatalog) {
    SCreated doc;
    ASSERT_TRUE(doc.m_bCreated);
    PDF::CObjectPtr pCatalog = doc->GetCatalog();
    // Type and Pages are the two entries. A creation step that adds a third makes this fail.
    EXPECT_EQ(pCatalog->GetSize(), 2);
    EXPECT_TRUE(PDF::IsName(pCatalog["Type"], "Catalog"));
    PDF::CObjectPtr pPages = pCatalog["Pages"];
    EXPECT_EQ(pPages->GetSize(), 3);
    EXPECT_TRUE(PDF::IsName(pPages["Type"], "Pages"));
    EXPECT_EQ(pPages["Kids"]->GetSize(), 0);
    EXPECT_EQ(pPages["Count"]->GetIntegerValue(), 0);
    EXPECT_TRUE(doc->IsChanged());
    const std::string written = doc.Finish();
    SOpened reopened(written);
    ASSERT_TRUE(reopened.m_bOpened);
    EXPECT_EQ(reopened->GetPageCount(), 0);
    doc->Close(); // closing twice is harmless
    EXPECT_FALSE(doc->HasCatalog());
}

TEST(Document, SaveWritesAndCloseFinishes) {
    SCreated doc;
    ASSERT_TRUE(doc.AppendPages(3));
    EXPECT_TRUE(doc->Save());
    // A successful Save clears the changed flag, so the second Save finds nothing to write and
    // must still report success.
    EXPECT_FALSE(doc->IsChanged());
    EXPECT_TRUE(doc->Save()) << "nothing changed";
    SOpened reopened(doc.Finish());
    ASSERT_TRUE(reopened.m_bOpened);
    EXPECT_EQ(reopened->GetPageCount(), 3);
    EXPECT_TRUE(reopened.m_recorder.m_codes.empty());
}

TEST(Document, CreateWithEncryption) {
    // One attempt to create a document: code 0 leaves the compliance unset, and m_nError 0 means
    // that no particular error is looked for. With permissions of -1 and no password the file is
    // not encrypted. The PDF/A rows show that a password, or permissions alone as in 0x0F3C, is
    // enough to be refused.
    struct SCase {
        PDF::TPDFCompliance m_nCode;
        const char* m_szUser;
        int m_nPermissions;
        bool m_bCreated;
        bool m_bEncrypted;
        uint32_t m_nError;
    } cases[] = {
        {0, "", -1, true, false, 0},
        {0, "user", -1, true, true, 0},
        {PDF::kCompliancePDFA2b, "user", -1, false, false, 0x0341860D},
        {PDF::kCompliancePDFA1b, "", 0x0F3C, false, false, 0x0341860D},
        {0, "user", -1, false, false, 0x8041011C}, // 7 bits are no key length
    };
    for (const SCase& c : cases) {
        doctest::CCodeRecorder recorder;
        BSE::CObjectPtr<BSE::CMemoryStream> pStream(new BSE::CMemoryStream());
        std::string written;
        {
            PDF::CDocument doc(&recorder);
            if (c.m_nCode != 0)
                doc.SetCompliance(c.m_nCode);
            // The expected error picks the arguments: the row with 0x8041011C passes a key length
            // of 7 and no cipher names, the others pass 128 and AESV2.
            const bool bBadKey = c.m_nError == 0x8041011C;
            const char* szCipher = bBadKey ? nullptr : "AESV2";
            EXPECT_EQ(doc.Create(pStream, PDF::CString(c.m_szUser), PDF::CString(), c.m_nPermissions,
                                 bBadKey ? 7 : 128, szCipher, szCipher, PDF::CString(), true, false),
                      c.m_bCreated)
                << c.m_szUser;
            // A refused Create must not leave a half-made catalog behind.
            EXPECT_EQ(doc.HasCatalog(), c.m_bCreated);
            if (c.m_nError != 0) {
                EXPECT_EQ(recorder.Count(c.m_nError), 1) << std::hex << c.m_nError;
            }
            // Closing comes before the stream is read below, so that the file is complete.
            doc.Close();
        }
        if (!c.m_bCreated)
            continue;
        written.resize(static_cast<size_t>(pStream->GetLength()));
        // Writing left the stream's position behind the data. Without going back to the start the
        // read would not deliver the file.
        pStream->Reset();
        pStream->Read(reinterpret_cast<unsigned char*>(written.data()), written.size());
        SOpened reopened(written, c.m_szUser);
        ASSERT_TRUE(reopened.m_bOpened);
        EXPECT_EQ(reopened->IsEncrypted(), c.m_bEncrypted);
        if (c.m_bEncrypted) {
            auto* pHandler =
                dynamic_cast<PDF::CStandardSecurityHandler*>(reopened->GetFile()->GetSecurityHandler());
            ASSERT_NE(pHandler, nullptr);
            // 3900 is 0x0F3C, so the mask asks that each of those permission bits is set when -1
            // was passed to Create.
            EXPECT_EQ(pHandler->GetP() & 3900, 3900) << "every permission";
            // The same bytes with another password: opening must fail, and the reason is reported
            // exactly once.
            SOpened wrong(written, "wrong");
            EXPECT_FALSE(wrong.m_bOpened);
            EXPECT_EQ(wrong.m_recorder.Count(0x80410112), 1);
        }
    }
}

std::string Xmp(const std::string& part, const std::string& conformance) {
    // An empty part or conformance leaves its whole element out, so the tests can tell a missing
    // claim from one with an unknown value.
    return "<?xpacket begin='' id='W5M0MpCehiHzreSzNTczkc9d'?><x:xmpmeta xmlns:x='adobe:ns:meta/'>"
           "<rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>"
           "<rdf:Description rdf:about='' xmlns:pdfaid='http://www.aiim.org/pdfa/ns/id/'>" +
           (part.empty() ? "" : "<pdfaid:part>" + part + "</pdfaid:part>") +
           (conformance.empty() ? "" : "<pdfaid:conformance>" + conformance + "</pdfaid:conformance>") +
           "</rdf:Description></rdf:RDF></x:xmpmeta><?xpacket end='w'?>";
}

// Part and conformance must form a known pair, compared exactly. "2" with "B" gives 0x1701, while
// "2" with "b", "22" with "B", "1" with "U" or a missing half falls back to the header, where
// version 1.4 gives 0x1400.
TEST(Document, ClaimedComplianceFromXmpElseHeader) {
    struct SCase {
        const char* m_szPart;
        const char* m_szConformance;
        PDF::TPDFCompliance m_nCode;
    } cases[] = {{"1", "A", 0x1402}, {"1", "B", 0x1401}, {"1", "U", 0x1400}, {"2", "A", 0x1703},
                 {"2", "U", 0x1702}, {"2", "B", 0x1701}, {"3", "A", 0x1713}, {"3", "U", 0x1712},
                 {"3", "B", 0x1711}, {"2", "b", 0x1400}, {"4", "B", 0x1400}, {"2", "", 0x1400},
                 {"", "B", 0x1400},  {"22", "B", 0x1400}};
    for (const SCase& c : cases) {
        SOpened doc(Header(WithCatalog("/Metadata 3 0 R", {Stream("/Type /Metadata /Subtype /XML",
                                                                  Xmp(c.m_szPart, c.m_szConformance))}),
                           "1.4"));
        ASSERT_TRUE(doc.m_bOpened);
        EXPECT_EQ(doc->GetComplianceCode(), c.m_nCode) << c.m_szPart << c.m_szConformance;
    }
    SOpened plain(Header(WithCatalog(""), "2.0"));
    EXPECT_EQ(plain->GetComplianceCode(), 0x2000);
    // A header version that is not known gives code 0 and not a number made from its digits: 2.0
    // becomes 0x2000, but 3.9 does not become 0x3900.
    SOpened odd(Header(WithCatalog(""), "3.9"));
    EXPECT_EQ(odd->GetComplianceCode(), 0);
}

TEST(Document, ComplianceSettersRaiseTheVersion) {
    SCreated doc;
    const PDF::CVersion before = doc->GetFile()->GetVersion();
    // Code 0 asks for nothing and must leave the version as it was.
    doc->SetCompliance(0);
    EXPECT_EQ(doc->GetFile()->GetVersion(), before);
    doc->SetCompliance(PDF::kCompliancePDFA2u);
    EXPECT_EQ(doc->GetFile()->GetVersion(), PDF::CVersion(1, 7));
    // Merging PDF/A-3b into PDF/A-2u ends in the newly given code, not in the earlier one.
    doc->MergeCompliance(PDF::kCompliancePDFA3b);
    EXPECT_EQ(doc->GetComplianceCode(), PDF::kCompliancePDFA3b);
    // PDF 2.0 lies beyond what the PDF/A claim made above permits, so requiring it drops the claim
    // and leaves plain PDF 2.0.
    doc->RequireVersion(2, 0);
    EXPECT_EQ(doc->GetComplianceCode(), PDF::kCompliancePDF20);
    EXPECT_FALSE(doc->GetCompliance()->IsPDFA());
}

// Groups 3 g1, 4 g2, 5 g3 and the default configuration.
std::string WithGroups(const std::string& configuration, const std::string& more = "") {
    // OCGs lists the groups backwards, 5 4 3, so a result in this order comes from the array and
    // not from the object numbers. The text in more goes into the dictionary of g3 alone.
    return WithCatalog("/OCProperties << /OCGs [5 0 R 4 0 R 3 0 R] /D << " + configuration + " >> >>",
                       {"<< /Type /OCG /Name (g1) >>", "<< /Type /OCG /Name (g2) >>",
                        "<< /Type /OCG /Name (g3) " + more + " >>"});
}

// Writes the groups as one line that can be compared: name, level, + for on or - for off, and L if
// locked. "g2:-1+L " is g2, not placed by Order, on and locked. Each entry ends with a space, the
// last one too.
std::string Groups(PDF::CDocument* pDoc) {
    std::string s;
    for (int i = 0; i < pDoc->GetOCGCount(); ++i) {
        PDF::COCG* p = pDoc->GetOCG(i);
        s += Utf8(p->GetName()) + ":" + std::to_string(p->GetLevel()) + (p->GetState() ? "+" : "-") +
             (p->IsLocked() ? "L" : "") + " ";
    }
    return s;
}

// Level -1 marks a group that Order does not place. OFF wins over ON, so g1, listed in both, ends
// off; an Unchanged base state reads as off. A group named twice in Order keeps its first place
// and level. Numbers and names in Order are skipped, and each nested array adds one level: four
// brackets around 4 0 R put g2 at level 4. A label counts as an entry of its own.
TEST(OptionalContent, StatesLocksAndOrder) {
    struct SCase {
        const char* m_szConfiguration;
        const char* m_szGroups;
    } cases[] = {
        {"", "g3:-1+ g2:-1+ g1:-1+ "},
        {"/BaseState /OFF /ON [3 0 R]", "g3:-1- g2:-1- g1:-1+ "},
        {"/ON [3 0 R] /OFF [3 0 R 4 0 R]", "g3:-1+ g2:-1- g1:-1- "},
        {"/BaseState /Unchanged", "g3:-1- g2:-1- g1:-1- "},
        {"/Locked [4 0 R]", "g3:-1+ g2:-1+L g1:-1+ "},
        {"/Order [3 0 R [4 0 R (Label) 5 0 R]]", "g1:0+ g2:1+ Label:1+ g3:1+ "},
        {"/Order [3 0 R [3 0 R 4 0 R]]", "g1:0+ g2:1+ g3:-1+ "},
        {"/Order [3 0 R 42 /Name [[[[4 0 R]]]]]", "g1:0+ g2:4+ g3:-1+ "},
    };
    for (const SCase& c : cases) {
        SOpened doc(WithGroups(c.m_szConfiguration));
        ASSERT_TRUE(doc.m_bOpened);
        EXPECT_EQ(Groups(doc.m_pDocument.get()), c.m_szGroups) << c.m_szConfiguration;
    }
}

TEST(OptionalContent, NestedOrderThatContainsItselfEnds) {
    // 6 is an Order array whose elements are itself twice and group g1: walked once.
    std::vector<std::string> more = {"<< /Type /OCG /Name (g1) >>", "<< /Type /OCG /Name (g2) >>",
                                     "<< /Type /OCG /Name (g3) >>", "[6 0 R 6 0 R 3 0 R (L)]"};
    // Order is object 6 itself, so its entries sit at level 0, and the two references back to it
    // add nothing. The groups left over follow at level -1 but need not keep their OCGs order: g2
    // comes before g3 here, although OCGs names g3 first.
    SOpened doc(WithCatalog("/OCProperties << /OCGs [5 0 R 4 0 R 3 0 R] /D << /Order 6 0 R >> >>", more));
    ASSERT_TRUE(doc.m_bOpened);
    EXPECT_EQ(Groups(doc.m_pDocument.get()), "g1:0+ L:0+ g2:-1+ g3:-1+ ");
}

TEST(OptionalContent, RadioButtonGroups) {
    // g1 is listed in two lists: it joins the first only; a one-group list makes nothing.
    SOpened doc(WithGroups("/RBGroups [[3 0 R 4 0 R] [3 0 R 5 0 R] [5 0 R]]"));
    ASSERT_TRUE(doc.m_bOpened);
    PDF::COCG *g1 = nullptr, *g2 = nullptr, *g3 = nullptr;
    for (int i = 0; i < doc->GetOCGCount(); ++i) {
        // The groups are found by name, because their index follows the reversed OCGs array and
        // not the object numbers.
        const std::string name = Utf8(doc->GetOCG(i)->GetName());
        (name == "g1" ? g1 : name == "g2" ? g2 : g3) = doc->GetOCG(i);
    }
    ASSERT_NE(g1->GetRadioGroup(), nullptr);
    EXPECT_EQ(g1->GetRadioGroup(), g2->GetRadioGroup());
    EXPECT_EQ(g1->GetRadioGroup()->m_members.size(), 2u);
    // Without g1, which the first list has taken, the second list is left with g3 alone. Like the
    // third list, it then makes no radio group.
    EXPECT_EQ(g3->GetRadioGroup(), nullptr);
    // Closing deletes the groups; the shared list goes with the last of them (ASan checks).
    EXPECT_TRUE(doc->Close());
    // From here on g1, g2 and g3 point to deleted groups and must not be used.
    EXPECT_EQ(doc->GetOCGCount(), 0);
}

// Order within OCGs counts under AllOn when a member is no group, as object 5 here: [4 5] is
// hidden because g2 is off, yet [5 4] is visible. An empty list is hidden under AnyOn and visible
// under AllOn. A policy that is not known still shows content whose group is on, and a membership
// without OCGs is visible.
TEST(OptionalContent, Visibility) {
    // g1 (3) on, g2 (4) off; 6 is a dictionary that is no group.
    SOpened doc(WithCatalog("/OCProperties << /OCGs [3 0 R 4 0 R] /D << /OFF [4 0 R] >> >>",
                            {"<< /Type /OCG /Name (g1) >>", "<< /Type /OCG /Name (g2) >>", "<< /Foo 1 >>"}));
    ASSERT_TRUE(doc.m_bOpened);
    struct SCase {
        const char* m_szMembership;
        bool m_bVisible;
    } cases[] = {
        {"<< /Type /OCMD /OCGs 4 0 R >>", false},
        {"<< /Type /OCMD /OCGs [3 0 R 4 0 R] /P /AllOn >>", false},
        {"<< /Type /OCMD /OCGs [4 0 R 5 0 R] /P /AllOn >>", false},
        {"<< /Type /OCMD /OCGs [5 0 R 4 0 R] /P /AllOn >>", true},
        {"<< /Type /OCMD /OCGs [] /P /AnyOn >>", false},
        {"<< /Type /OCMD /OCGs [] /P /AllOn >>", true},
        {"<< /Type /OCMD /OCGs [3 0 R 4 0 R] /P /AnyOff >>", true},
        {"<< /Type /OCMD /OCGs [3 0 R] /P /AllOff >>", false},
        {"<< /Type /OCMD /OCGs [3 0 R] /P /Odd >>", true},
        {"<< /Type /OCMD >>", true},
    };
    for (const SCase& c : cases) {
        // This second document serves as a parser for the membership text. The states that are
        // asked about belong to doc.
        SOpened parsed(
            WithCatalog("/X " + std::string(c.m_szMembership),
                        {"<< /Type /OCG /Name (g1) >>", "<< /Type /OCG /Name (g2) >>", "<< /Foo 1 >>"}));
        // The membership dictionary refers to the objects of the first document by number.
        PDF::CObjectPtr pMembership = parsed->GetCatalog()["X"];
        PDF::CObjectPtr pCopy(new PDF::CDictionaryObject());
        // Copies the membership entry by entry. P and Type are taken over as they are, while OCGs
        // is rebuilt from the objects of doc.
        for (int i = pMembership->GetBegin(); i != pMembership->GetEnd(); i = pMembership->GetNext(i)) {
            PDF::CObjectPtr pValue = pMembership->GetValue(i);
            if (std::strcmp(pMembership->GetKey(i), "OCGs") == 0) {
                // Swaps an object of the parsed document for the one with the same number in doc.
                // This works because both documents hold their groups under the same numbers, 3 to
                // 5.
                auto ref = [&](const PDF::CObjectPtr& p) {
                    return doc->GetFile()->GetObject(p->GetObjNumber(), 0);
                };
                // OCGs may be an array or a single group, and both forms must be translated.
                if (pValue->IsArray()) {
                    PDF::CObjectPtr pArray(new PDF::CArrayObject());
                    for (int k = 0; k < pValue->GetSize(); ++k)
                        pArray->Add(ref(pValue[k]));
                    pValue = pArray;
                } else {
                    pValue = ref(pValue);
                }
            }
            pCopy->AddEntry(pMembership->GetKey(i), pValue);
        }
        EXPECT_EQ(doc->IsContentVisible(pCopy), c.m_bVisible) << c.m_szMembership;
    }
    // A group can be asked about directly, without a membership dictionary around it. A dictionary
    // that is no group hides nothing, and neither does a document without optional content, as the
    // last check shows.
    EXPECT_TRUE(doc->IsContentVisible(doc->GetFile()->GetObject(3, 0)));
    EXPECT_FALSE(doc->IsContentVisible(doc->GetFile()->GetObject(4, 0)));
    EXPECT_TRUE(doc->IsContentVisible(doc->GetFile()->GetObject(5, 0)));
    SOpened none(WithCatalog(""));
    EXPECT_TRUE(none->IsContentVisible(none->GetFile()->GetObject(2, 0)));
}

// Opens a configuration of n groups, each listed in ON, OFF, Locked, Order, a usage entry and
// pairs of RBGroups, applies the usage and checks every group; answers the CPU seconds it took.
double OpenLargeConfiguration(int nGroups) {
    std::vector<std::string> groups;
    std::string all, pairs;
    for (int i = 0; i < nGroups; ++i) {
        // The groups all start in OFF, while their usage says ON. Finding them on at the end
        // therefore proves that the usage was applied.
        groups.push_back("<< /Type /OCG /Name (g) /Usage << /View << /ViewState /ON >> >> >>");
        all += std::to_string(3 + i) + " 0 R ";
        // Group i is object 3 + i, so an odd i closes a pair: i = 1 gives [3 0 R 4 0 R]. With an
        // odd nGroups the last group would have no partner and the check for a radio group would
        // fail.
        if (i % 2 == 1)
            pairs += "[" + std::to_string(2 + i) + " 0 R " + std::to_string(3 + i) + " 0 R] ";
    }
    // The group texts and reference lists are ready before the clock starts. Assembling the file,
    // opening it and checking the groups are included in the time.
    const double start = testtime::ProcessCpuSeconds();
    SOpened doc(WithCatalog("/OCProperties << /OCGs [" + all + "] /D << /OFF [" + all + "] /Locked [" + all +
                                "] /Order [" + all + "(end)] /RBGroups [" + pairs +
                                "] /AS [<< /Event /View "
                                "/Category [/View] /OCGs [" +
                                all + "] >>] >> >>",
                            groups));
    EXPECT_TRUE(doc.m_bOpened);
    if (!doc.m_bOpened)
        return 0;
    doc->ApplyUsageApplication(0);
    // One more than the groups, for the label (end) in Order. It comes last there, so its index is
    // nGroups.
    EXPECT_EQ(doc->GetOCGCount(), nGroups + 1);
    for (int i = 0; i < nGroups && i < doc->GetOCGCount(); ++i)
        EXPECT_TRUE(doc->GetOCG(i)->GetState() && doc->GetOCG(i)->IsLocked() && doc->GetOCG(i)->GetLevel() == 0 &&
                    doc->GetOCG(i)->GetRadioGroup() != nullptr);
    EXPECT_TRUE(doc->GetOCG(nGroups)->IsLabel());
    return testtime::ProcessCpuSeconds() - start;
}

TEST(OptionalContent, LargeConfigurationsStayLinear) {
    // Four times the groups take about four times as long; quadratic work would take sixteen.
    // The ratio of CPU times, not a fixed wall time, so that a loaded machine does not fail the test.
    const double dQuarter = OpenLargeConfiguration(5000);
    const double dWhole = OpenLargeConfiguration(20000);
    // The factor 9 lies between the 4 of linear and the 16 of quadratic work, and the half second
    // absorbs noise in short runs. If 5000 groups take 0.1 s, the limit is 1.4 s, where quadratic
    // work would take 1.6 s.
    EXPECT_LT(dWhole, 9.0 * dQuarter + 0.5) << dQuarter << " s for 5000 groups, " << dWhole << " s for 20000";
}

TEST(OptionalContent, UsageApplication) {
    const std::string usage = "/Usage << /View << /ViewState /OFF >> /Print << /PrintState /ON >> >>";
    // The usage belongs to g3, which starts off. The first entry names a category that its usage
    // lacks, the second applies to g1, which has no usage, and the third is for printing.
    SOpened doc(WithGroups("/OFF [5 0 R] /AS [<< /Event /View /Category [/Zoom] /OCGs [5 0 R] >> "
                           "<< /Event /View /Category [/View] /OCGs [3 0 R] >> "
                           "<< /Event /Print /Category [/Print] /OCGs [5 0 R] >>]",
                           usage));
    ASSERT_TRUE(doc.m_bOpened);
    // Argument 0 stands for the View event and 1 for Print. Viewing changes nothing here; printing
    // then finds PrintState ON and turns g3 on.
    doc->ApplyUsageApplication(0);
    EXPECT_EQ(Groups(doc.m_pDocument.get()), "g3:-1- g2:-1+ g1:-1+ ");
    doc->ApplyUsageApplication(1);
    EXPECT_EQ(Groups(doc.m_pDocument.get()), "g3:-1+ g2:-1+ g1:-1+ ");
    EXPECT_TRUE(PDF::ContainsName(doc->GetCatalog()["OCProperties"]["D"]["AS"][0]["Category"], "Zoom"));
    // A null object contains no name, so callers may pass an entry that is missing.
    EXPECT_FALSE(PDF::ContainsName(nullptr, "Zoom"));
}

TEST(SignatureFields, WalkCountsEachFieldOnce) {
    // 3 parent with FT /Sig and kids 4 (inherits FT: not counted) and 5 (a Sig whose kid refers
    // back to 3); a direct Sig field; 6 a plain text field.
    SOpened doc(WithCatalog("/AcroForm << /Fields [3 0 R << /FT /Sig /T (direct) >> 6 0 R 6 0 R] >>",
                            {"<< /FT /Sig /T (p) /Kids [4 0 R 5 0 R] >>", "<< /Parent 3 0 R /T (a) >>",
                             "<< /FT /Sig /Parent 3 0 R /T (b) /Kids [3 0 R] >>", "<< /FT /Tx /T (t) >>"}));
    ASSERT_TRUE(doc.m_bOpened);
    // The three are object 3, its kid 5 and the direct field, in the order in which the walk meets
    // them. The text field is listed twice and not counted.
    ASSERT_EQ(doc->GetFieldCount(), 3);
    EXPECT_EQ(doc->GetField(0)->GetObjNumber(), 3);
    EXPECT_EQ(doc->GetField(1)->GetObjNumber(), 5);
    EXPECT_TRUE(doc->GetField(2).IsNull()) << "a direct field has no object";
    // An index outside the range, above or below, gives a null object.
    EXPECT_TRUE(doc->GetField(3).IsNull());
    EXPECT_TRUE(doc->GetField(-1).IsNull());
}

TEST(SignatureFields, SharedKidsLevelByLevelEndQuickly) {
    std::vector<std::string> more;
    const int nLevels = 40;
    // Objects 3 to 42 each name the next object twice, and 43 ends the chain. A walk that does not
    // remember what it has seen would follow 2 to the power of 40 paths from object 3; one that
    // does meets 41 fields.
    for (int i = 0; i < nLevels; ++i) {
        const std::string next = std::to_string(4 + i) + " 0 R";
        more.push_back("<< /FT /Sig /Kids [" + next + " " + next + "] >>");
    }
    more.push_back("<< /FT /Sig >>");
    const auto start = std::chrono::steady_clock::now();
    SOpened doc(WithCatalog("/AcroForm << /Fields [3 0 R 3 0 R] >>", more));
    ASSERT_TRUE(doc.m_bOpened);
    EXPECT_EQ(doc->GetFieldCount(), nLevels + 1);
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 2.0);
}

// An array in the field list that lists itself (a damaged file's reference), once or twice, is
// walked once: the walk ends, and the fields beside it are found; arrays a few levels deep too.
TEST(SignatureFields, ArraysThatListThemselvesAreWalkedOnce) {
    // Object 4 is the array and 3 the signature field. The field stands after the self reference
    // in the first two arrays, so a walk that gives up there would miss it.
    for (const char* szArray : {"[4 0 R 3 0 R]", "[4 0 R 4 0 R 3 0 R]", "[[[3 0 R]] 4 0 R]"}) {
        SCOPED_TRACE(szArray);
        const auto start = std::chrono::steady_clock::now();
        SOpened doc(WithCatalog("/AcroForm << /Fields [4 0 R] >>", {"<< /FT /Sig /T (s) >>", szArray}));
        ASSERT_TRUE(doc.m_bOpened);
        EXPECT_EQ(doc->GetFieldCount(), 1);
        EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 2.0);
    }
}

TEST(SignatureFields, FingerprintText) {
    unsigned char bytes[20];
    for (int i = 0; i < 20; ++i)
        bytes[i] = static_cast<unsigned char>(i);
    unsigned short text[60];
    // Twenty bytes take two digits each, with 19 spaces between them and a closing zero: 40 + 19 +
    // 1 = 60. Without a buffer the call answers this size; with one that is too small, even by one
    // unit, it answers 0.
    EXPECT_EQ(PDF::GetFingerprintText(bytes, nullptr, 0), 60);
    EXPECT_EQ(PDF::GetFingerprintText(bytes, text, 59), 0);
    ASSERT_NE(PDF::GetFingerprintText(bytes, text, 60), 0);
    EXPECT_EQ(Utf8(text), "00 01 02 03 04 05 06 07 08 09 0a 0b 0c 0d 0e 0f 10 11 12 13");
    unsigned char back[20];
    PDF::SetFingerprint(back, text);
    EXPECT_EQ(std::memcmp(back, bytes, 20), 0);
    // Separators other than a space and upper-case digits are accepted too. Text that ends early
    // leaves the remaining bytes zero.
    const unsigned short colons[] = {'A', 'B', ':', 'c', 'd', 0};
    PDF::SetFingerprint(back, colons);
    EXPECT_EQ(back[0], 0xAB);
    EXPECT_EQ(back[1], 0xCD);
    for (int i = 2; i < 20; ++i)
        EXPECT_EQ(back[i], 0);
    // A single digit at the end becomes the high half of its byte: "123" gives 0x12 and then 0x30,
    // not 0x03.
    const unsigned short odd[] = {'1', '2', '3', 0};
    PDF::SetFingerprint(back, odd);
    EXPECT_EQ(back[1], 0x30);
}

// Counts the close events. With m_bLeave set it removes itself from within the event, so the
// document's list changes while it is being walked.
class CCountingListener : public PDF::CDocumentEventListener {
public:
    void OnClose(PDF::CDocument* pDocument) override {
        ++m_nClosed;
        if (m_bLeave)
            pDocument->RemoveListener(this);
    }
    int m_nClosed = 0;
    bool m_bLeave = false;
};

TEST(Document, RegistryAndEvents) {
    SOpened doc(WithCatalog(""));
    EXPECT_EQ(doc->FindSemanticObject(0), nullptr);
    BSE::CObjectPtr<PDF::CSemanticObject> a(new PDF::CSemanticObject()), b(new PDF::CSemanticObject());
    // Key 0 is no usable key: registering under it must have no effect that a lookup can see.
    doc->RegisterSemanticObject(0, a);
    EXPECT_EQ(doc->FindSemanticObject(0), nullptr);
    doc->RegisterSemanticObject(7, a);
    // A second registration under the same key replaces the first.
    doc->RegisterSemanticObject(7, b);
    EXPECT_EQ(doc->FindSemanticObject(7), b.Get());
    EXPECT_TRUE(doc->UnregisterSemanticObject(7));
    EXPECT_EQ(doc->FindSemanticObject(7), nullptr);
    EXPECT_FALSE(doc->UnregisterSemanticObject(7));

    CCountingListener stays, leaves;
    leaves.m_bLeave = true;
    // The one that leaves is added first, so that its removal during the event would shift the
    // next listener if the walk did not allow for it. That stays is still told once proves that it
    // does.
    doc->AddListener(&leaves);
    doc->AddListener(&stays);
    // Adding the same listener again does not enter it twice, otherwise it would be told twice of
    // one close.
    doc->AddListener(&stays);
    EXPECT_EQ(doc->GetListenerCount(), 2);
    doc->Close();
    EXPECT_EQ(stays.m_nClosed, 1);
    EXPECT_EQ(leaves.m_nClosed, 1);
    EXPECT_EQ(doc->GetListenerCount(), 1);
    {
        // A listener that goes out of scope takes itself off the document's list, so no pointer to
        // it is left behind.
        CCountingListener gone;
        doc->AddListener(&gone);
    }
    EXPECT_EQ(doc->GetListenerCount(), 1);
    // It works the other way round as well: a document that is destroyed removes itself from the
    // listeners that are still attached.
    doc.m_pDocument.reset();
    EXPECT_EQ(stays.GetCallerCount(), 0);
}

TEST(Document, SmallQueries) {
    SOpened doc(WithCatalog("/StructTreeRoot << /ParentTree << /Nums [5 (five) 9 (nine)] >> >> "
                            "/NeedsRendering true /AcroForm << /Fields [] /XFA 3 0 R >>",
                            {Stream("", "<xdp/>")}));
    ASSERT_TRUE(doc.m_bOpened);
    // The lookup wants the exact key: 7 lies between 5 and 9 and finds neither.
    EXPECT_TRUE(doc->GetParentTree(7).IsNull());
    EXPECT_FALSE(doc->GetParentTree(5).IsNull());
    EXPECT_FALSE(doc->GetParentTree(9).IsNull());
    EXPECT_TRUE(doc->NeedsRendering());
    EXPECT_FALSE(doc->IsEncrypted());
    EXPECT_FALSE(doc->IsPortfolio());
    // The flag alone does not suffice. A string as XFA, or no XFA at all, means that no rendering
    // is needed, while the stream above does count.
    SOpened string(WithCatalog("/NeedsRendering true /AcroForm << /XFA (x) >>"));
    EXPECT_FALSE(string->NeedsRendering());
    SOpened noXfa(WithCatalog("/NeedsRendering true"));
    EXPECT_FALSE(noXfa->NeedsRendering());
    SCreated created;
    EXPECT_FALSE(created->GetOrCreateStructTreeRoot().IsNull());
    EXPECT_EQ(created->GetOrCreateStructTreeRoot()["Type"]->GetName(), std::string("StructTreeRoot"));
    created->SetTagged(true);
    EXPECT_TRUE(created->GetCatalog()["MarkInfo"]["Marked"]->GetBooleanValue());
    created->SetTagged(false);
    // Clearing the mark removes the entry instead of writing false.
    EXPECT_TRUE(created->GetCatalog()["MarkInfo"]["Marked"].IsNull());
    EXPECT_EQ(created->GetFont(nullptr), nullptr);
    EXPECT_EQ(created->GetFormFieldRoot(true), nullptr);
    EXPECT_FALSE(created->HasFormFields());
}

TEST(Document, ColourSpacesOfTheDocument) {
    SOpened doc(WithCatalog("", {"[/ICCBased 4 0 R]", Stream("/N 3", "not a profile"),
                                 "[/Indexed /DeviceRGB 1 <00FF00FF00FF>]"}));
    ASSERT_TRUE(doc.m_bOpened);
    PDF::CColorSpace* pGray = doc->GetStandardColorSpace(0);
    ASSERT_NE(pGray, nullptr);
    // The same call must give the same object, and so must the name G. The cached DeviceGray is a
    // separate object and must not be taken for it.
    EXPECT_EQ(doc->GetStandardColorSpace(0), pGray);
    EXPECT_EQ(doc->GetColorSpaceByName("G"), pGray);
    EXPECT_NE(doc->GetCachedDeviceGray(), pGray);
    // The component count that the DCT decoder asks for comes from the document's spaces.
    PDF::CObjectPtr pImage = doc->GetFile()->GetObject(4, 0);
    // The profile's data is unusable, so the 3 comes from its N entry. The indexed space below has
    // 1 component, since a sample is an index into the table, whatever its base space has.
    EXPECT_EQ(PDF::GetImageColorSpaceComponents(pImage, doc->GetFile()->GetObject(3, 0)), 3);
    EXPECT_EQ(PDF::GetImageColorSpaceComponents(pImage, doc->GetFile()->GetObject(5, 0)), 1);
    PDF::CObjectPtr pCMYK(new PDF::CNameObject("DeviceCMYK"));
    EXPECT_EQ(PDF::GetImageColorSpaceComponents(pImage, pCMYK), 4);
    // Without a document (a direct stream object) a temporary one answers.
    PDF::CObjectPtr pDirect(new PDF::CDictionaryObject());
    EXPECT_EQ(PDF::GetImageColorSpaceComponents(pDirect, pCMYK), 4);
    // A page tree node named as colour space is none.
    EXPECT_EQ(PDF::GetImageColorSpaceComponents(pImage, doc->GetFile()->GetObject(2, 0)), 0);
}

TEST(Document, ImageThatIsItsOwnProfileDecodes) {
    // The DCT image 3 names itself as the ICC profile of its colour space.
    SOpened doc(
        WithCatalog("", {Stream("/Type /XObject /Subtype /Image /Width 1 /Height 1 /BitsPerComponent 8 "
                                "/ColorSpace [/ICCBased 3 0 R] /N 3 /Filter /DCTDecode",
                                "\xFF\xD8\xFF\xD9")}));
    ASSERT_TRUE(doc.m_bOpened);
    PDF::CObjectPtr pImage = doc->GetFile()->GetObject(3, 0);
    // Decoding needs the component count of the colour space, and the colour space needs its
    // profile, which is this same stream. The point is that this circle ends; a null stream is
    // accepted as well as data that can be read to its end.
    BSE::CObjectPtr<PDF::IByteStream> pData(pImage->OnGetDecodedStream());
    if (!pData.IsNull()) {
        unsigned char buffer[64];
        while (pData->Read(buffer, sizeof buffer) > 0) {
        }
    }
    EXPECT_EQ(PDF::GetImageColorSpaceComponents(pImage, pImage["ColorSpace"]), 3);
}

TEST(Collection, PortfolioFlagAndInitialDocument) {
    // The inner file has no Collection. The checks below use this to tell which document is open:
    // a null Collection means the embedded one.
    const std::string inner = WithCatalog("", {}, "");
    const std::string embedded = Stream("/Type /EmbeddedFile", inner);
    const std::string spec = "<< /Type /Filespec /F (in.pdf) /EF << /F 4 0 R >> >>";
    // Without View and initial document: a portfolio.
    SOpened plain(WithCatalog("/Collection << >>"));
    EXPECT_TRUE(plain->IsPortfolio());
    // With an initial document: opened in its place.
    SOpened initial(
        WithCatalog("/Collection << /D (in.pdf) >> /Names << /EmbeddedFiles << /Names [(in.pdf) 3 0 R] >> >>",
                    {spec, embedded}));
    ASSERT_TRUE(initial.m_bOpened);
    EXPECT_FALSE(initial->IsPortfolio());
    EXPECT_TRUE(initial->GetCatalog()["Collection"].IsNull()) << "the embedded document is open";
    EXPECT_EQ(initial->GetComplianceCode(), PDF::kCompliancePDF17);
    EXPECT_TRUE(initial->Close());
    // Not opened when the document is told not to.
    {
        doctest::CCodeRecorder recorder;
        PDF::CDocument doc(&recorder);
        // This has to be set before Open, which is where the choice between the outer and the
        // embedded document is made.
        doc.SetOpenInitialDocument(false);
        auto pStream = doctest::MemoryOf(WithCatalog(
            "/Collection << /D (in.pdf) >> /Names << /EmbeddedFiles << /Names [(in.pdf) 3 0 R] >> >>",
            {spec, embedded}));
        ASSERT_TRUE(doc.Open(pStream, PDF::CTextString(), false));
        EXPECT_TRUE(doc.IsPortfolio());
        EXPECT_FALSE(doc.GetCatalog()["Collection"].IsNull());
    }
    // A hidden wrapper's payload is opened even then, and one that is no PDF fails Open.
    const std::string wrapper = "/Collection << /View /H >> /AF [3 0 R]";
    const std::string payloadSpec =
        "<< /Type /Filespec /AFRelationship /EncryptedPayload /EF << /F 4 0 R >> >>";
    {
        doctest::CCodeRecorder recorder;
        PDF::CDocument doc(&recorder);
        doc.SetOpenInitialDocument(false);
        auto pStream = doctest::MemoryOf(WithCatalog(wrapper, {payloadSpec, embedded}));
        ASSERT_TRUE(doc.Open(pStream, PDF::CTextString(), false));
        EXPECT_FALSE(doc.IsPortfolio());
        EXPECT_TRUE(doc.GetCatalog()["Collection"].IsNull());
        // The XMP context made for the embedded file goes with it; the next open makes another.
        doc.GetXMPEnvironment();
        doc.Close();
        // The same document object is used again after Close. The code must now come from this
        // file's XMP, not from anything kept from the embedded document.
        auto pAgain =
            doctest::MemoryOf(WithCatalog("/Metadata 3 0 R", {Stream("/Type /Metadata", Xmp("2", "B"))}));
        ASSERT_TRUE(doc.Open(pAgain, PDF::CTextString(), false));
        EXPECT_EQ(doc.GetComplianceCode(), PDF::kCompliancePDFA2b);
    }
    SOpened broken(WithCatalog(wrapper, {payloadSpec, Stream("/Type /EmbeddedFile", "no PDF here")}));
    EXPECT_FALSE(broken.m_bOpened);
    // The failure is reported once, and Open does not fall back to the wrapper: no catalog is
    // left.
    EXPECT_EQ(broken.m_recorder.Count(0x8041011D), 1);
    EXPECT_FALSE(broken->HasCatalog());
}

TEST(Document, OpenOverAnOpenFileAndCloseWithoutOpen) {
    doctest::CCodeRecorder recorder;
    PDF::CFileImpl file(&recorder);
    auto pStream = doctest::MemoryOf(WithGroups("/BaseState /OFF"));
    ASSERT_TRUE(file.Open(pStream));
    {
        // Built over a file that is already open, the document has its catalog and groups at once,
        // with no call to Open. The file knows its document while that exists and forgets it
        // afterwards, but stays open until its owner closes it.
        PDF::CDocument doc(&file);
        EXPECT_TRUE(doc.HasCatalog());
        EXPECT_EQ(doc.GetOCGCount(), 3);
        EXPECT_EQ(file.GetDocument(), &doc);
        EXPECT_TRUE(doc.Close());
    }
    EXPECT_EQ(file.GetDocument(), nullptr);
    EXPECT_FALSE(file.GetRoot().IsNull()) << "the file stays open";
    file.Close();
    PDF::CDocument never(&recorder);
    // Close must be harmless without an earlier Open, more than once, and even for a document over
    // a null file.
    never.Close();
    never.Close();
    PDF::CDocument none(static_cast<PDF::CFileImpl*>(nullptr));
    EXPECT_TRUE(none.Close());
    EXPECT_FALSE(none.HasCatalog());
}

} // namespace
