// Electronic invoices: the type words and masks, the normalisation, the detection of the
// family and profile from the XML (read as untrusted input), and the attachment to a PDF/A-3
// document with its XMP declaration, checked with pdfdetach, qpdf, xmllint and xmptool.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "../objects/tool_test_util.h"
#include "base/lasterror.h"
#include "document_test_util.h"
#include "pdf/document/embeddedfile.h"
#include "pdf/document/invoice.h"
#include "pdf/document/xmpenvironment.h"
#include "streams/memorystream.h"

namespace {

using tooltest::Quoted;
using tooltest::Shell;
typedef BSE::CBasicString<unsigned short> U16;

// Goes through the library's own conversion from UTF-16 units to char, so that results can be
// compared with plain literals in the checks below.
std::string Utf8(const unsigned short* sz) {
    BSE::CBasicString<char> s(sz);
    return std::string(s.GetData(), s.GetLength());
}

// Answers whether a command can be run and succeeds. A program that is not installed makes timeout
// exit non-zero, and so does one that hangs beyond 30 seconds, so both count as absent.
bool Has(const char* szCommand) {
    return Shell(std::string("timeout 30 ") + szCommand + " >/dev/null 2>&1").m_nExit == 0;
}

// DetectionOfOtherRoots also puts this namespace on a root with another local name, to show that
// the namespace alone does not make an invoice.
const char kCii[] = "urn:un:unece:uncefact:data:standard:CrossIndustryInvoice:100";
const char kRam[] = "urn:un:unece:uncefact:data:standard:ReusableAggregateBusinessInformationEntity:100";

// The id goes in unescaped and with no blanks around it. ExternalEntitiesAreNotRead relies on this
// to pass an entity reference as the id. The prolog lands between the XML declaration and the root
// element, the place where XML allows a DOCTYPE.
std::string CiiInvoice(const std::string& id, const std::string& prolog = "") {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + prolog + "<rsm:CrossIndustryInvoice xmlns:rsm=\"" +
           kCii + "\" xmlns:ram=\"" + kRam +
           "\">\n <rsm:ExchangedDocumentContext>\n  <ram:GuidelineSpecifiedDocumentContextParameter>\n   <ram:ID>" +
           id + "</ram:ID>\n  </ram:GuidelineSpecifiedDocumentContextParameter>\n </rsm:ExchangedDocumentContext>\n"
                "</rsm:CrossIndustryInvoice>\n";
}

// The older layout differs from CiiInvoice in the root element, both namespaces and the name of
// the context element, while the guideline ID sits under the same parameter element.
std::string Zugferd1Invoice(const std::string& id) {
    return "<?xml version=\"1.0\"?>\n<rsm:CrossIndustryDocument xmlns:rsm=\"urn:ferd:CrossIndustryDocument:invoice:1p0\" "
           "xmlns:ram=\"urn:un:unece:uncefact:data:standard:ReusableAggregateBusinessInformationEntity:12\">"
           "<rsm:SpecifiedExchangedDocumentContext><ram:GuidelineSpecifiedDocumentContextParameter><ram:ID>" +
           id + "</ram:ID></ram:GuidelineSpecifiedDocumentContextParameter></rsm:SpecifiedExchangedDocumentContext>"
                "</rsm:CrossIndustryDocument>";
}

// The length is passed explicitly, so the stream holds the text without its terminating zero.
// Callers keep the string alive while the file is in use; a temporary argument lasts to the end of
// the full expression.
BSE::CObjectPtr<PDF::CEmbeddedFile> FileOf(const std::string& xml) {
    BSE::CObjectPtr<BSE::CMemoryStream> pData(
        new BSE::CMemoryStream(reinterpret_cast<const unsigned char*>(xml.data()), xml.size()));
    return PDF::CEmbeddedFile::Create(pData, nullptr, U16("in.xml").GetData(), -1, nullptr, nullptr, nullptr,
                                      nullptr);
}

// Each call gets its own environment and recorder, so nothing carries over between cases. The
// guideline ID is handed out whatever the mask is, which lets a test look at the ID of an
// unmatched invoice too.
uint32_t Detect(const std::string& xml, std::string* pID = nullptr) {
    BSE::CObjectPtr<PDF::CXMPEnvironment> pEnvironment(new PDF::CXMPEnvironment(nullptr, nullptr));
    readertest::CCodeRecorder recorder;
    U16 id;
    const uint32_t n = PDF::DetectInvoiceType(FileOf(xml), pEnvironment, &recorder, id);
    if (pID != nullptr)
        *pID = Utf8(id.GetData());
    return n;
}

// A word that names a family or a version range yields the union of its bits: "zf2min" is 0x8 |
// 0x2000 = 0x2008, and "zf" is 0xFF | 0x7E000 = 0x7E0FF. Matching is exact: upper case, a trailing
// blank or the bare "zf21" gives 0.
TEST(Invoice, TypeWords) {
    const struct {
        const char* word;
        uint32_t mask;
    } cases[] = {{"zf1bas", 0x1},      {"zf20en", 0x40},   {"fx1ext", 0x1000}, {"zf21xr", 0x40000},
                 {"zf2xr", 0x40000},   {"zf", 0x7E0FF},    {"fx", 0x1F00},     {"zf2min", 0x2008},
                 {"zf2en", 0x10040},   {"zf2ext", 0x20080}, {"ZF", 0},         {"zf ", 0},
                 {"", 0},              {"zf21", 0}};
    for (const auto& c : cases)
        EXPECT_EQ(PDF::ParseInvoiceType(c.word), c.mask) << c.word;
    EXPECT_EQ(PDF::ParseInvoiceType(nullptr), 0u);
}

// A mask comes down to one bit or to 0. Where a profile is set for several families, the Factur-X
// bit wins over the ZUGFeRD 2.1 bit, and that one over the 2.0 bit: 0x10840 gives 0x800, 0x10040
// gives 0x10000. Bits of different profiles, as in 0x3 or 0x7FFF8, leave no single answer and give
// 0, as does the unknown bit 0x80000.
TEST(Invoice, Normalising) {
    const struct {
        uint32_t in, out;
    } cases[] = {{0x7FFF8, 0}, {0x2100, 0x100}, {0x2008, 0x2000}, {0x8, 0x8}, {0x3, 0},
                 {0x40000, 0x40000}, {0x10840, 0x800}, {0x10040, 0x10000}, {0, 0}, {0x80000, 0}};
    // The input is printed in hexadecimal so that a failing mask can be found in the table.
    for (const auto& c : cases)
        EXPECT_EQ(PDF::NormalizeInvoiceType(c.in), c.out) << std::hex << c.in;
}

// One ID may fit several families. A Factur-X minimum ID sets 0x100 and 0x2000, together 0x2100,
// and the bare EN 16931 ID sets 0x800, 0x10000 and 0x40, together 0x10840. An ID that fits nothing
// yields 0x7FFF8, which is all bits except the three of ZUGFeRD 1. XRechnung needs a minor
// version: "_2.3" matches, "_2" does not.
TEST(Invoice, DetectionByGuideline) {
    const std::string f = "factur-x.eu", z = "zugferd.de", c = "urn:cen.eu:en16931:2017";
    const struct {
        std::string id;
        uint32_t mask;
    } cases[] = {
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
        {c + "#compliant#urn:xoev-de:kosit:standard:xrechnung_2.3", 0x40000},
        {c + "#compliant#urn:xoev-de:kosit:standard:xrechnung_2.3#conformant#x", 0x40000},
        {c + "#compliant#urn:xoev-de:kosit:standard:xrechnung_2", 0x7FFF8},
        {"urn:" + f + ":1p0:minimum ", 0x7FFF8}, // a trailing blank: unmatched
        {"", 0x7FFF8},
    };
    for (const auto& k : cases) {
        std::string id;
        // Detection has to run first, since it fills the id compared on the next line. That id
        // must come back unchanged even when unmatched, including the trailing blank and the empty
        // string.
        EXPECT_EQ(Detect(CiiInvoice(k.id), &id), k.mask) << k.id;
        EXPECT_EQ(id, k.id);
    }
}

TEST(Invoice, DetectionOfOtherRoots) {
    std::string id;
    // Line breaks and blanks around a ZUGFeRD 1 ID are dropped before the match, and the ID handed
    // back is the trimmed one.
    EXPECT_EQ(Detect(Zugferd1Invoice("\n  urn:ferd:CrossIndustryDocument:invoice:1p0:comfort \t\r\n"), &id), 0x2u);
    EXPECT_EQ(id, "urn:ferd:CrossIndustryDocument:invoice:1p0:comfort");
    // Text after a known profile is ignored. An unknown profile leaves all three ZUGFeRD 1 bits
    // possible, 0x7, while an ID that stops before the profile or has another prefix gives 0.
    EXPECT_EQ(Detect(Zugferd1Invoice("urn:ferd:CrossIndustryDocument:invoice:1p0:basic:more")), 0x1u);
    EXPECT_EQ(Detect(Zugferd1Invoice("urn:ferd:CrossIndustryDocument:invoice:1p0:other")), 0x7u);
    EXPECT_EQ(Detect(Zugferd1Invoice("urn:ferd:CrossIndustryDocument:invoice:1p0")), 0u);
    EXPECT_EQ(Detect(Zugferd1Invoice("urn:ferd:Other:invoice:1p0:basic")), 0u);
    EXPECT_EQ(Detect("<Invoice xmlns=\"urn:oasis:names:specification:ubl:schema:xsd:Invoice-2\"/>"), 0u);
    EXPECT_EQ(Detect("<Invoice/>"), 0u);
    // Input that cannot be parsed gives 0, the same as well-formed XML that is no known invoice.
    EXPECT_EQ(Detect("not xml at all"), 0u);
    EXPECT_EQ(Detect(std::string("<rsm:Other xmlns:rsm=\"") + kCii + "\"/>"), 0u);
    // The right root without any guideline element gives 0, whereas an element that is present but
    // empty gives 0x7FFF8 in the table above.
    EXPECT_EQ(Detect(std::string("<rsm:CrossIndustryInvoice xmlns:rsm=\"") + kCii + "\"/>"), 0u);
}

TEST(Invoice, ExternalEntitiesAreNotRead) {
    const std::string secret = ::testing::TempDir() + "invoice_entity.txt";
    std::FILE* f = std::fopen(secret.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    // The file holds a valid ID on purpose: were the entity expanded, the detection would answer
    // 0x2100 instead of the mask for an unmatched ID.
    std::fputs("urn:factur-x.eu:1p0:minimum", f);
    // Closing flushes the text to disk before the detection runs; otherwise an empty file could
    // make the test pass for the wrong reason.
    std::fclose(f);
    std::string id;
    const std::string prolog = "<!DOCTYPE rsm:CrossIndustryInvoice [<!ENTITY x SYSTEM \"file://" + secret + "\">]>\n";
    EXPECT_EQ(Detect(CiiInvoice("&x;", prolog), &id), 0x7FFF8u);
    EXPECT_EQ(id.find("minimum"), std::string::npos);
    std::remove(secret.c_str());
}

// The lookups take a mask with a single bit, as NormalizeInvoiceType leaves it. With two bits,
// 0x3, there is no relationship, and with no bit there is no namespace.
TEST(Invoice, Lookups) {
    EXPECT_EQ(Utf8(PDF::GetInvoiceFileName(0x2000)), "factur-x.xml");
    EXPECT_EQ(Utf8(PDF::GetInvoiceFileName(0x40000)), "xrechnung.xml");
    EXPECT_EQ(Utf8(PDF::GetInvoiceFileName(0x4)), "ZUGFeRD-invoice.xml");
    EXPECT_EQ(Utf8(PDF::GetInvoiceFileName(0x10)), "zugferd-invoice.xml");
    EXPECT_STREQ(PDF::GetInvoiceRelationship(0x2000), "Data");
    EXPECT_STREQ(PDF::GetInvoiceRelationship(0x40000), "Source");
    EXPECT_EQ(PDF::GetInvoiceRelationship(0x3), nullptr);
    EXPECT_EQ(Utf8(PDF::GetInvoicePrefix(0x2000)), "fx");
    EXPECT_EQ(Utf8(PDF::GetInvoicePrefix(0x80)), "zf");
    EXPECT_EQ(Utf8(PDF::GetInvoiceDescription(0x2000)), "ZUGFeRD 2.1 Rechnung");
    EXPECT_EQ(Utf8(PDF::GetInvoiceDescription(0x100)), "Factur-X 1.0 Invoice");
    EXPECT_EQ(Utf8(PDF::GetInvoiceDescription(0x40000)), "XRechnung Rechnung");
    // For XRechnung the version is taken from the guideline ID, the part after "xrechnung_", and
    // is empty when that part is not found. The two ZUGFeRD types below have a fixed version and
    // need no ID.
    EXPECT_EQ(Utf8(PDF::GetInvoiceVersion(0x40000, U16("x:xrechnung_2.3").GetData()).GetData()), "2.3");
    EXPECT_EQ(Utf8(PDF::GetInvoiceVersion(0x40000, U16("unmatched").GetData()).GetData()), "");
    EXPECT_EQ(Utf8(PDF::GetInvoiceVersion(0x20, nullptr).GetData()), "2p0");
    EXPECT_EQ(Utf8(PDF::GetInvoiceVersion(0x1, nullptr).GetData()), "1.0");
    EXPECT_EQ(PDF::GetInvoiceNamespace(0), nullptr);
}

// The accepted mask limits what the XML may turn out to be. The minimum ID is detected as 0x2100,
// which shares no bit with 0x1, hence the conflict. An unknown ID leaves 0x7FFF8 open, too many to
// choose from with 0x7FFFF accepted, but accepting just 0x40000 settles it and the file is
// attached.
TEST(Invoice, AttachingNeedsPdfA3AndOneProfile) {
    const struct {
        PDF::TPDFCompliance compliance;
        std::string xml;
        uint32_t accepted;
        const char* reason; // null: attached
    } cases[] = {
        {0x1701, CiiInvoice("urn:factur-x.eu:1p0:minimum"), 0x7FFFF, "XML invoices are only supported with PDF/A-3"},
        {0, CiiInvoice("urn:factur-x.eu:1p0:minimum"), 0x7FFFF, "XML invoices are only supported with PDF/A-3"},
        {0x1711, "<x/>", 0x7FFFF, "The XML is not a valid invoice"},
        {0x1711, CiiInvoice("urn:factur-x.eu:1p0:minimum"), 0x1,
         "The chosen invoice type and/or profile conflicts with the information in the XML."},
        {0x1711, CiiInvoice("unknown"), 0x7FFFF, "Unable to determine the XML invoice type and/or profile"},
        {0x1711, CiiInvoice("unknown"), PDF::ParseInvoiceType("zf21xr"), nullptr},
        {0x1712, CiiInvoice("urn:factur-x.eu:1p0:minimum"), 0x7FFFF, nullptr},
    };
    for (const auto& c : cases) {
        doctest::SCreated created(c.compliance);
        ASSERT_TRUE(created.AppendPages(1));
        const bool bOK = created->AddInvoice(c.accepted, FileOf(c.xml), nullptr);
        EXPECT_EQ(bOK, c.reason == nullptr) << c.xml;
        // The last error is kept per thread, so it is read right after AddInvoice, before another
        // library call can change it.
        BSE::IError* pError = BSE::CTLSError::Get();
        if (c.reason != nullptr) {
            // The refusals share one code; only the message tells them apart.
            EXPECT_EQ(pError->GetCode(), 0x80410812u);
            unsigned short message[512];
            pError->GetMessage(message, 512);
            EXPECT_EQ(Utf8(message), std::string("Failed to add invoice file: ") + c.reason + ".");
        } else {
            EXPECT_EQ(pError->GetCode(), 0u);
        }
    }
    // A null file is turned down without an error being set, unlike the refusals in the table.
    EXPECT_FALSE(doctest::SCreated(0x1711)->AddInvoice(0x7FFFF, nullptr, nullptr));
    EXPECT_EQ(BSE::CTLSError::Get()->GetCode(), 0u);
}

// Through the tool, checked by the oracles --------------------------------------------------

std::string Temp(const std::string& name) {
    return ::testing::TempDir() + "pdfdoc_invoice_" + name;
}

// Returns void because ASSERT_NE needs that. A failed open therefore ends this function but not
// the calling test. Binary mode keeps the bytes as given, which the later comparison with cmp
// depends on.
void Write(const std::string& path, const std::string& text) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
}

// The arguments travel as a list, so paths are not wrapped in Quoted here as they are for Shell.
tooltest::SProcess RunTool(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {tooltest::ToolPath("pdfdoc")};
    argv.insert(argv.end(), args.begin(), args.end());
    return tooltest::RunProcess(argv);
}

// The Metadata stream of the file, through qpdf.
std::string MetadataOf(const std::string& pdf) {
    // Follows the references by object number: "/Root 12 0 R" in the trailer yields 12, and the
    // catalog then yields the number of the Metadata stream. The patterns match generation 0 only.
    const std::string n =
        Shell("qpdf --show-object=trailer " + Quoted(pdf) + " | sed -n 's/.*\\/Root \\([0-9]*\\) 0 R.*/\\1/p'").m_out;
    const std::string m = Shell("qpdf --show-object=" + n.substr(0, n.find('\n')) + " " + Quoted(pdf) +
                                " | sed -n 's/.*\\/Metadata \\([0-9]*\\) 0 R.*/\\1/p'")
                              .m_out;
    // The output of sed ends in a line break, which is cut off before the number goes into the
    // next command.
    return Shell("qpdf --show-object=" + m.substr(0, m.find('\n')) + " --filtered-stream-data " + Quoted(pdf)).m_out;
}

// Strips the line break that xmllint adds, so that results compare with plain strings. Error
// output is discarded, so a failed query comes back as an empty string.
std::string XPath(const std::string& file, const std::string& expr) {
    std::string s = Shell("xmllint --xpath " + Quoted(expr) + " " + Quoted(file) + " 2>/dev/null").m_out;
    while (!s.empty() && s.back() == '\n')
        s.pop_back();
    return s;
}

TEST(InvoiceTool, AttachedToPdfA3b) {
    if (!Has("qpdf --version") || !Has("which pdfdetach") || !Has("xmllint --version"))
        GTEST_SKIP() << "qpdf, pdfdetach or xmllint is not installed";
    const std::string xml = Temp("in.xml"), out = Temp("a3b.pdf"), again = Temp("a3b2.pdf");
    const std::string text = CiiInvoice("urn:cen.eu:en16931:2017#compliant#urn:xoev-de:kosit:standard:xrechnung_2.3");
    Write(xml, text);
    tooltest::SProcess run = RunTool({"attach", out, "--pdfa", "pdfa-3b", "--pages", "1", "--invoice", xml});
    ASSERT_EQ(run.m_nExit, 0) << run.m_err;
    // The name in the PDF follows from the detected type and not from the input, whose name on
    // disk ends in in.xml.
    EXPECT_EQ(Shell("pdfdetach -list " + Quoted(out)).m_out, "1 embedded files\n1: xrechnung.xml\n");
    const std::string saved = Temp("saved.xml");
    ASSERT_EQ(Shell("pdfdetach -save 1 -o " + Quoted(saved) + " " + Quoted(out)).m_nExit, 0);
    // The attachment must come back byte for byte as it went in.
    EXPECT_EQ(Shell("cmp " + Quoted(saved) + " " + Quoted(xml)).m_nExit, 0);
    const std::string verbose = Shell("qpdf --list-attachments --verbose " + Quoted(out)).m_out;
    EXPECT_NE(verbose.find("mime type: text/xml"), std::string::npos) << verbose;
    EXPECT_NE(verbose.find("description: XRechnung Rechnung"), std::string::npos) << verbose;
    // Blanks and line breaks are removed so that the searches do not depend on how the JSON is
    // laid out.
    const std::string json = Shell("qpdf --json " + Quoted(out) + " | tr -d ' \\n'").m_out;
    EXPECT_NE(json.find("\"/AFRelationship\":\"/Source\""), std::string::npos);
    EXPECT_NE(json.find("\"/AF\":\""), std::string::npos); // the catalog's indirect AF array

    const std::string packet = Temp("packet.xml");
    Write(packet, MetadataOf(out));
    const std::string ns = "urn:factur-x:pdfa:CrossIndustryDocument:invoice:1p0#";
    // Matches by local name and namespace URI, so no prefix has to be registered with xmllint. The
    // packet file is read anew on each call, which lets the same lambda serve the second document
    // below.
    auto property = [&](const std::string& name) {
        return XPath(packet, "string(//*[local-name()='" + name + "' and namespace-uri()='" + ns + "'])");
    };
    EXPECT_EQ(property("DocumentType"), "INVOICE");
    EXPECT_EQ(property("DocumentFileName"), "xrechnung.xml");
    EXPECT_EQ(property("Version"), "2.3");
    EXPECT_EQ(property("ConformanceLevel"), "XRECHNUNG");
    // Counts the schema descriptions in the packet that declare the invoice namespace; there has
    // to be exactly one, however many invoices are attached.
    const std::string count = "count(//*[local-name()='namespaceURI' and text()='" + ns + "'])";
    EXPECT_EQ(XPath(packet, count), "1");
    EXPECT_EQ(Shell(Quoted(tooltest::ToolPath("xmptool")) + " validate --part 3 --pdf " + Quoted(out)).m_out,
              "valid\n");

    // A second invoice of the family: the properties again, no second extension schema.
    run = RunTool({"attach", again, "--pdfa", "pdfa-3b", "--pages", "1", "--invoice", xml, "--invoice", xml});
    ASSERT_EQ(run.m_nExit, 0) << run.m_err;
    EXPECT_EQ(Shell("pdfdetach -list " + Quoted(again)).m_out,
              "2 embedded files\n1: xrechnung.xml\n2: xrechnung.xml\n");
    // Both attachments show the same file name, but their keys have to differ, so one of them
    // carries the suffix " (0)".
    EXPECT_NE(Shell("qpdf --list-attachments " + Quoted(again)).m_out.find("xrechnung.xml (0)"), std::string::npos);
    Write(packet, MetadataOf(again));
    EXPECT_EQ(property("DocumentFileName"), "xrechnung.xml");
    EXPECT_EQ(XPath(packet, count), "1");
    EXPECT_EQ(Shell(Quoted(tooltest::ToolPath("xmptool")) + " validate --part 3 --pdf " + Quoted(again)).m_out,
              "valid\n");
    std::remove(again.c_str());
    std::remove(saved.c_str());
    std::remove(packet.c_str());
    std::remove(out.c_str());
    std::remove(xml.c_str());
}

// The tool has to pass the library's refusal on, with code and message on its error output and
// exit code 3. No outside program is needed, so nothing is skipped here.
TEST(InvoiceTool, PdfA2bIsRefused) {
    const std::string xml = Temp("fx.xml"), out = Temp("a2b.pdf");
    Write(xml, CiiInvoice("urn:factur-x.eu:1p0:minimum"));
    const tooltest::SProcess run = RunTool({"attach", out, "--pdfa", "pdfa-2b", "--pages", "1", "--invoice", xml});
    EXPECT_EQ(run.m_nExit, 3);
    EXPECT_NE(run.m_err.find("0x80410812 Failed to add invoice file: XML invoices are only supported with PDF/A-3."),
              std::string::npos)
        << run.m_err;
    std::remove(out.c_str());
    std::remove(xml.c_str());
}

} // namespace
